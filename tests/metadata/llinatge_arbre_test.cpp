// The lineage tree in memory and through a REL: a generated tree of 1,000 processes and 5,000 sources read
// back equal; copies, the comparison flags and levels; the searches by address; the content tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/ini.h"
#include "llinatge_generat.h"
#include "metadata/qualitat.h"
#include "testenv.h"

namespace {

// Owns one tree for the length of a scope, so it is released even when a failed ASSERT returns
// from the test early. Whatever hangs from it here comes from calloc or strdup; ContentTests,
// whose texts live on the stack, uses a bare LLINATGE instead.
struct ArbreProva {
    LLINATGE ll{};
    ~ArbreProva() { AlliberaLlinatge(&ll); }
};

// Counts the processes and sources of a subtree, through parameters and source lists.
void CompteArbre(const PROCES_LLINATGE *p, uint32_t np, const FONT_LLINATGE *f, uint32_t nf, uint32_t *procs,
                 uint32_t *fonts);

// Counts the source itself, then hands its two lists back to CompteArbre; the two functions
// recurse into each other until the lists run out.
void CompteFontArbre(const FONT_LLINATGE &f, uint32_t *procs, uint32_t *fonts)
{
    ++*fonts;
    CompteArbre(f.Processos, f.nProcessos, f.Fonts, f.nFonts, procs, fonts);
}

// The counters are added to and not reset, so the caller starts them at zero. Nothing remembers
// visited nodes: a source reachable by two paths would count twice, and a cycle would not end.
void CompteArbre(const PROCES_LLINATGE *p, uint32_t np, const FONT_LLINATGE *f, uint32_t nf, uint32_t *procs,
                 uint32_t *fonts)
{
    for (uint32_t i = 0; i < np; i++) {
        ++*procs;
        // A parameter need not have a source; the null pointer is skipped.
        for (uint32_t j = 0; j < p[i].nParametres; j++)
            if (p[i].Parametres[j].font) CompteFontArbre(*p[i].Parametres[j].font, procs, fonts);
    }
    for (uint32_t i = 0; i < nf; i++) CompteFontArbre(f[i], procs, fonts);
}

// Overwrites the list pointer and count without releasing what was there, so it is meant for an
// empty list. calloc leaves each process with null lists and level 0.
PROCES_LLINATGE *NouProcesArbre(PROCES_LLINATGE **llista, uint32_t *n, uint32_t quants)
{
    *llista = (PROCES_LLINATGE *)calloc(quants, sizeof(PROCES_LLINATGE));
    *n = quants;
    // The zero bytes from calloc are not relied on as an empty period; each date goes through
    // IniciaPeriode.
    for (uint32_t i = 0; i < quants; i++) IniciaPeriode(&(*llista)[i].date);
    return *llista;
}

// Replaces the parameter list with a single parameter, so a second call on the same process would
// lose the first. Both texts are copied with strcpy into the zeroed source and must fit its
// fields; an empty text leaves the field blank.
FONT_LLINATGE *NovaFontParametre(PROCES_LLINATGE *p, const char *associat, const char *fitxer)
{
    p->nParametres = 1;
    p->Parametres = (PARAMETRE_PROCES *)calloc(1, sizeof(PARAMETRE_PROCES));
    p->Parametres[0].TypeValues = 'S';
    FONT_LLINATGE *f = p->Parametres[0].font = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
    strcpy(f->AssociatRel, associat);
    strcpy(f->NomFitxer, fitxer);
    return f;
}

} // namespace

TEST(LlinatgeArbre, GeneratedTreeRoundTripsThroughARel)
{
    std::string dir = tvtest::NewFolder("llinatge_generat");
    std::string rel = tvtest::W(dir + "/generat.rel");
    tvtest::WriteFile(dir + "/generat.rel", "[VERSIO]\nVersMetaDades=5\n");
    // The file has just been written directly, so a copy held by the profile cache must not be
    // used in its place.
    OblidaFitxerINI(rel.c_str());
    ArbreProva a;
    llinatge_generat::GeneraLlinatge(&a.ll, 1000, tvtest::W(dir));
    uint32_t procs = 0, fonts = 0;
    CompteArbre(a.ll.Processos, a.ll.nProcessos, a.ll.Fonts, a.ll.nFonts, &procs, &fonts);
    // Checked before writing, because a tree that came out smaller would still compare equal after
    // the round trip and prove much less.
    ASSERT_EQ(procs, 1000u);
    ASSERT_EQ(fonts, 5000u);
    ASSERT_EQ(EscriuLlinatge(&a.ll, rel.c_str(), nullptr, 0), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str()); // to the file and out of the cache
    ArbreProva b;
    LlegeixLlinatge(&b.ll, rel.c_str(), nullptr, 0);
    EXPECT_EQ(ComparaLlinatge(&a.ll, &b.ll, 0), 0);
    // The writer numbers depth-first: the last source of the tree is the 5,000th section.
    EXPECT_NE(tvtest::ReadFile(dir + "/generat.rel").find("[QUALITY:LINEAGE:SOURCE5000]"), std::string::npos);
    // And the copy of the whole tree is equal too.
    ArbreProva c;
    // The copy is made from the tree that was read but compared with the generated one, so it ties
    // all three together.
    ASSERT_EQ(CopiaLlinatge(&c.ll, &b.ll, LLINATGE_COPIA_ARBRE), 0);
    EXPECT_EQ(ComparaLlinatge(&c.ll, &a.ll, 0), 0);
    OblidaFitxerINI(rel.c_str());
}

TEST(LlinatgeArbre, CopiesComparisonsAndLevels)
{
    ArbreProva a;
    a.ll.statement.text[0] = strdup("Statement");
    NouProcesArbre(&a.ll.Processos, &a.ll.nProcessos, 3);
    FONT_LLINATGE *f = NovaFontParametre(&a.ll.Processos[0], "", "C:\\d\\font.shp");
    NouProcesArbre(&f->Processos, &f->nProcessos, 1);
    a.ll.Processos[1].nTolerancies = 1;
    a.ll.Processos[1].Tolerancies = (TOLERANCIA_PROCES *)calloc(1, sizeof(TOLERANCIA_PROCES));
    a.ll.Processos[1].Tolerancies[0].valor = 0.5;
    a.ll.Processos[2].nOrganismes = 1;
    a.ll.Processos[2].Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));

    ArbreProva textos;
    // With flags 0 the texts are copied but the lists are not: three processes in the original,
    // none and a null pointer in the copy.
    ASSERT_EQ(CopiaLlinatge(&textos.ll, &a.ll, 0), 0);
    EXPECT_STREQ(textos.ll.statement.text[0], "Statement");
    EXPECT_EQ(textos.ll.nProcessos, 0u);
    EXPECT_EQ(textos.ll.Processos, nullptr);

    struct Cas {
        const char *canvi;
        void (*fes)(LLINATGE *);
        int diferent_sense_flags, diferent_sense_nivells;
    } casos[] = {
        {"level of a process", [](LLINATGE *l) { l->Processos[0].Marca = 2; }, 1, 0},
        {"level of a party", [](LLINATGE *l) { l->Processos[2].Organismes[0].NivellHerencia = 2; }, 1, 1},
        {"first tolerance", [](LLINATGE *l) { l->Processos[1].Tolerancies[0].valor = 0.25; }, 1, 1},
        {"level of a source", [](LLINATGE *l) { l->Processos[0].Parametres[0].font->Marca = 1; }, 1, 0},
    };
    // Each case changes a fresh copy that has first compared equal, so the difference can come
    // only from that change. LLINATGE_SENSE_NIVELLS hides a changed Marca in a process or source,
    // but not a party's NivellHerencia: going from 0 to 2 there still gives 1.
    for (const Cas &c : casos) {
        ArbreProva b;
        ASSERT_EQ(CopiaLlinatge(&b.ll, &a.ll, LLINATGE_COPIA_ARBRE), 0);
        EXPECT_EQ(ComparaLlinatge(&a.ll, &b.ll, 0), 0) << c.canvi;
        c.fes(&b.ll);
        EXPECT_EQ(ComparaLlinatge(&a.ll, &b.ll, 0), c.diferent_sense_flags) << c.canvi;
        EXPECT_EQ(ComparaLlinatge(&a.ll, &b.ll, LLINATGE_SENSE_NIVELLS), c.diferent_sense_nivells) << c.canvi;
    }

    // Level 6 reaches the source of a top process's parameter and the processes inside it.
    MarcaNivellLlinatge(&a.ll, 6);
    EXPECT_EQ(a.ll.Processos[2].Marca, 6);
    EXPECT_EQ(f->Marca, 6);
    EXPECT_EQ(f->Processos[0].Marca, 6);
    // The statement has a level of its own, which this call leaves alone.
    EXPECT_EQ(a.ll.MarcaStatement, 0);

    // The destructor will release the same tree once more, so the first release has to leave null
    // pointers and zero counts behind.
    AlliberaLlinatge(&a.ll);
    EXPECT_EQ(a.ll.Processos, nullptr);
    EXPECT_EQ(a.ll.nProcessos, 0u);
    AlliberaLlinatge(&a.ll); // a second time does nothing
}

TEST(LlinatgeArbre, SearchesByAddress)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    // Message boxes are counted further down, so the test starts with none.
    tvtest::ResetUser();
    // Top: P0 (parameter -> source A, referenced REL, with process PA), P1 (parameter -> source B, this REL,
    // with process PB and blank data file). Top sources: C (referenced REL) holding source D and process PC.
    ArbreProva a;
    NouProcesArbre(&a.ll.Processos, &a.ll.nProcessos, 2);
    FONT_LLINATGE *fa = NovaFontParametre(&a.ll.Processos[0], "C:\\d\\a.rel", "C:\\d\\a.shp");
    NouProcesArbre(&fa->Processos, &fa->nProcessos, 1);
    NovaFontParametre(&fa->Processos[0], "", "C:\\d\\aa.shp");
    FONT_LLINATGE *fb = NovaFontParametre(&a.ll.Processos[1], "", "");
    NouProcesArbre(&fb->Processos, &fb->nProcessos, 1);
    NovaFontParametre(&fb->Processos[0], "", "C:\\d\\bb.shp");
    a.ll.nFonts = 1;
    a.ll.Fonts = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
    FONT_LLINATGE *fc = &a.ll.Fonts[0];
    strcpy(fc->AssociatRel, "C:\\d\\c.rel");
    strcpy(fc->NomFitxer, "C:\\d\\c.shp");
    NouProcesArbre(&fc->Processos, &fc->nProcessos, 1);
    NovaFontParametre(&fc->Processos[0], "", "C:\\d\\cc.shp");
    fc->nFonts = 1;
    fc->Fonts = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
    FONT_LLINATGE *fd = &fc->Fonts[0];
    strcpy(fd->NomFitxer, "C:\\d\\d.shp");

    PROCES_LLINATGE *p1 = &a.ll.Processos[1], *pa = &fa->Processos[0], *pc = &fc->Processos[0];
    // A value no search here can return, so a 1 afterwards proves that the index was written.
    uint32_t index = 99;
    NODE_LLINATGE n = CercaProcesLlinatge(&a.ll, p1, &index);
    // The node holds the address of the owner's list pointer, not of the first process, which
    // tells whose list it is.
    EXPECT_EQ(n.Processos, &a.ll.Processos);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(EsProcesPropi(&a.ll, p1), 1);
    index = 99;
    // Null with the index written means a top process, which no source owns; for an unknown
    // process the index stays as it was.
    EXPECT_EQ(DonaFontPropietariaProces(&a.ll, p1, &index), nullptr);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(DonaFontPropietariaProces(&a.ll, pa, &index), fa);
    n = CercaProcesLlinatge(&a.ll, pa, &index);
    EXPECT_EQ(n.Processos, &fa->Processos);
    // Under a parameter's source with a REL: not own; under a source list's source with a REL: own.
    EXPECT_EQ(EsProcesPropi(&a.ll, pa), 0);
    EXPECT_EQ(EsProcesPropi(&a.ll, pc), 1);
    // Unlike process PC beside it, a source held by a source with a REL is not own.
    EXPECT_EQ(EsFontPropia(&a.ll, fd), 0);
    EXPECT_EQ(EsFontPropia(&a.ll, fc), 1);
    n = CercaFontLlinatge(&a.ll, fd, &index);
    EXPECT_EQ(n.Fonts, &fc->Fonts);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(CercaParametreDeFont(&a.ll, fa), &a.ll.Processos[0].Parametres[0]);
    EXPECT_EQ(CercaParametreProces(&a.ll, &pa->Parametres[0], &index), pa);
    EXPECT_EQ(DonaIndexParametreProces(pa, &pa->Parametres[0]), 0);
    EXPECT_EQ(EsParametrePropi(&a.ll, &pa->Parametres[0]), 0);

    // The file a parameter belongs to.
    EXPECT_STREQ(DonaFitxerParametre(&a.ll, &a.ll.Processos[0].Parametres[0], "C:\\d\\propi.shp"), "C:\\d\\propi.shp");
    // The data file of the source that owns the process is returned; the last argument served only
    // for the parameter of a top process.
    EXPECT_STREQ(DonaFitxerParametre(&a.ll, &pa->Parametres[0], "x"), "C:\\d\\a.shp");
    EXPECT_STREQ(DonaFitxerParametre(&a.ll, &pc->Parametres[0], "x"), "C:\\d\\c.shp");
    EXPECT_TRUE(tvtest::User().boxes.empty());
    // Source B has a blank data file, so there is no name to give: the result is null and one
    // message appears.
    EXPECT_EQ(DonaFitxerParametre(&a.ll, &fb->Processos[0].Parametres[0], "x"), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("5473"), std::string::npos);

    // Not in the tree: null, -1 or 2, and the index untouched.
    PROCES_LLINATGE fora{};
    PARAMETRE_PROCES fora_par{};
    FONT_LLINATGE fora_font{};
    index = 77;
    EXPECT_EQ(CercaProcesLlinatge(&a.ll, &fora, &index).Processos, nullptr);
    EXPECT_EQ(CercaFontLlinatge(&a.ll, &fora_font, &index).Fonts, nullptr);
    EXPECT_EQ(DonaFontPropietariaProces(&a.ll, &fora, &index), nullptr);
    EXPECT_EQ(CercaParametreProces(&a.ll, &fora_par, &index), nullptr);
    EXPECT_EQ(index, 77u);
    EXPECT_EQ(DonaIndexParametreProces(pa, &fora_par), -1);
    // 2 keeps "not found" apart from the answers 0 and 1.
    EXPECT_EQ(EsProcesPropi(&a.ll, &fora), 2);
    EXPECT_EQ(EsFontPropia(&a.ll, &fora_font), 2);
    EXPECT_EQ(EsParametrePropi(&a.ll, &fora_par), 2);

    // Reading a REL again for a source: the described file, one named above it, or one only elsewhere.
    EXPECT_EQ(FontJaEnLlinatge("C:\\d\\propi.rel", fd, &a.ll, "C:\\d\\propi.rel"), 1);
    // D lies inside C, whose REL is c.rel, so that file is already on the path above it; a.rel
    // belongs to source A on another branch and gives 0.
    EXPECT_EQ(FontJaEnLlinatge("C:\\d\\c.rel", fd, &a.ll, "C:\\d\\propi.rel"), 1);
    EXPECT_EQ(FontJaEnLlinatge("C:\\d\\a.rel", fd, &a.ll, "C:\\d\\propi.rel"), 0);
}

TEST(LlinatgeArbre, ContentTests)
{
    DADES_ORGANISME o{};
    o.role = 13;
    // Role 13 alone does not count as data, while role 6 does.
    EXPECT_EQ(HiHaDadesOrganisme(&o, 0), 0);
    o.role = 6;
    EXPECT_EQ(HiHaDadesOrganisme(&o, 0), 1);
    char telefon[1][MIDA_TELEFON] = {"+34 900"};
    o.role = 13;
    o.nPhoneVoice = 1;
    o.phoneVoice = telefon;
    EXPECT_EQ(HiHaDadesContacte(&o, 4, 0), 0);
    EXPECT_EQ(HiHaDadesContacte(&o, 2, 0), 1);
    // 6 combines the 4 and 2 tried above and gives 0 as 4 does, although 2 alone finds the phone.
    EXPECT_EQ(HiHaDadesContacte(&o, 6, 0), 0);

    PROCES_LLINATGE p{};
    IniciaPeriode(&p.date);
    char ordre[] = "prog.exe a";
    p.runTimeParameters = ordre;
    // A command line alone does not make a process count as filled in.
    EXPECT_EQ(HiHaDadesProcesLlinatge(&p, 0), 0);

    PARAMETRE_PROCES par{};
    strcpy(par.ResultUnits, "?");
    // Units of "?" are enough to count as data.
    EXPECT_EQ(HiHaDadesParametreProces(&par, 0), 1);

    LLINATGE ll{};
    char declaracio[] = "Only in slot 2";
    ll.statement.text[2] = declaracio;
    struct Cas {
        int llengua, esperat;
    } casos[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {7, 1}};
    // Slots 0, 1 and 3 are empty and give 0; 4 and 7, which are not the slot holding the text,
    // still find it.
    for (const Cas &c : casos) EXPECT_EQ(HiHaDadesLlinatge(&ll, c.llengua), c.esperat) << c.llengua;
    // A null tree is accepted and counts as empty.
    EXPECT_EQ(HiHaDadesLlinatge(nullptr, 4), 0);
}
