// The lineage section tree of a REL: reading the cases the format allows, the golden layout written for
// a process whose input is a source with a process of its own, no stale section or list left by a
// rewrite, and untrusted trees (cycles, depth, repeated references) that end with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/ini.h"
#include "metadata/qualitat.h"
#include "testenv.h"

namespace {

const std::string &DirLlinatgeRel()
{
    static std::string dir = tvtest::NewFolder("llinatge_rel");
    return dir;
}

// A REL with the given text; its Windows path, out of the profile cache.
std::string RelLlinatge(const std::string &nom, const std::string &text)
{
    std::string linux_path = DirLlinatgeRel() + "/" + nom;
    tvtest::WriteFile(linux_path, text);
    std::string w = tvtest::W(linux_path);
    OblidaFitxerINI(w.c_str());
    return w;
}

// The file text after the cache wrote it back.
std::string TextRelLlinatge(const std::string &nom)
{
    std::string w = tvtest::W(DirLlinatgeRel() + "/" + nom);
    EscriuCadenaINI(nullptr, nullptr, nullptr, w.c_str());
    return tvtest::ReadFile(DirLlinatgeRel() + "/" + nom);
}

struct LlinatgeProva {
    LLINATGE ll{};
    ~LlinatgeProva() { AlliberaLlinatge(&ll); }
};

std::vector<std::string> TextsCaixesLlinatge()
{
    std::vector<std::string> t;
    for (const auto &b : tvtest::User().boxes) t.push_back(b.text);
    return t;
}

char *TextLlinatge(const char *t) { return strdup(t); }

} // namespace

TEST(LlinatgeRel, AbsentSectionGivesAnEmptyLineage)
{
    std::string rel = RelLlinatge("buit.rel", "[VERSIO]\nVersMetaDades=5\n");
    LlinatgeProva l;
    LlegeixLlinatge(&l.ll, rel.c_str(), nullptr, 0);
    EXPECT_EQ(l.ll.statement.text[0], nullptr);
    EXPECT_EQ(l.ll.DescripcioFonts.text[0], nullptr);
    EXPECT_EQ(l.ll.nProcessos, 0u);
    EXPECT_EQ(l.ll.Processos, nullptr);
    EXPECT_EQ(l.ll.nFonts, 0u);
}

TEST(LlinatgeRel, TopProcessListsAndIdentifiers)
{
    struct Cas {
        const char *nom;
        const char *text;
        std::vector<std::string> historia; // the history of each top process, in order
    } casos[] = {
        // Without a list: consecutive sections, up to a gap.
        {"consecutius.rel",
         "[QUALITY:LINEAGE]\nLineageStatement=x\n[QUALITY:LINEAGE:PROCESS1]\nhistory=a\n"
         "[QUALITY:LINEAGE:PROCESS2]\nhistory=b\n",
         {"a", "b"}},
        {"forat.rel",
         "[QUALITY:LINEAGE]\nLineageStatement=x\n[QUALITY:LINEAGE:PROCESS1]\nhistory=a\n"
         "[QUALITY:LINEAGE:PROCESS3]\nhistory=c\n",
         {"a"}},
        // A list in its own order, blanks after commas and empty items skipped.
        {"llista.rel",
         "[QUALITY:LINEAGE]\nprocesses=2, 1,,\n[QUALITY:LINEAGE:PROCESS1]\nhistory=a\n"
         "[QUALITY:LINEAGE:PROCESS2]\nhistory=b\n",
         {"b", "a"}},
        // An identifier of 12 characters is cut to 10.
        {"llarg.rel",
         "[QUALITY:LINEAGE]\nprocesses=abcdefghijKL\n[QUALITY:LINEAGE:PROCESSabcdefghij]\nhistory=tallat\n",
         {"tallat"}},
    };
    for (const Cas &c : casos) {
        std::string rel = RelLlinatge(c.nom, c.text);
        LlinatgeProva l;
        LlegeixLlinatge(&l.ll, rel.c_str(), nullptr, 0);
        ASSERT_EQ(l.ll.nProcessos, c.historia.size()) << c.nom;
        for (size_t i = 0; i < c.historia.size(); i++)
            EXPECT_STREQ(l.ll.Processos[i].history, c.historia[i].c_str()) << c.nom << " " << i;
    }
}

TEST(LlinatgeRel, ParametersSourcesAndTolerances)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string rel = RelLlinatge(
        "parametres.rel",
        "[VERSIO]\nVersMetaDades=5\n"
        "[QUALITY:LINEAGE]\nprocesses=1\nsources=9\n"
        "[QUALITY:LINEAGE:PROCESS1]\nnOrganismes=1\nrunTimeParameters=prog.exe a b\n"
        "[QUALITY:LINEAGE:PROCESS1:ORGANISME_1]\nOrganisationName=ICGC\n"
        "[QUALITY:LINEAGE:PROCESS1:TOLERANCE]\nname1=Node snap\nvalue1=0.5\n"
        "[QUALITY:LINEAGE:PROCESS1:INOUT1]\nidentifier=in\nTypeValues=S\nsource=<Parent>\n"
        "[QUALITY:LINEAGE:PROCESS1:INOUT2]\nidentifier=logic\nsentit=12\nTypeValues=L\nResultValue=V\nResultUnits=\n"
        "[QUALITY:LINEAGE:PROCESS1:INOUT3]\nidentifier=word\nTypeValues=L\nResultValue=Vertader\nResultUnits=\n"
        "[QUALITY:LINEAGE:PROCESS1:INOUT4]\nidentifier=font\nsentit=1\nTypeValues=S\nsource=7\n"
        "[QUALITY:LINEAGE:SOURCE7]\nNomFitxer=rius.shp\n"
        "[QUALITY:LINEAGE:SOURCE9]\nNomFitxer=sub\\base.shp\n");
    LlinatgeProva l;
    LlegeixLlinatge(&l.ll, rel.c_str(), nullptr, 0);
    ASSERT_EQ(l.ll.nProcessos, 1u);
    const PROCES_LLINATGE &p = l.ll.Processos[0];
    ASSERT_EQ(p.nOrganismes, 1u);
    EXPECT_STREQ(p.Organismes[0].OrganisationName, "ICGC");
    EXPECT_EQ(p.Organismes[0].role, ROL_PROCESSADOR_LLINATGE);
    EXPECT_STREQ(p.runTimeParameters, "prog.exe a b");
    ASSERT_EQ(p.nTolerancies, 1u);
    EXPECT_STREQ(p.Tolerancies[0].nom, "Node snap");
    EXPECT_EQ(p.Tolerancies[0].valor, 0.5);
    ASSERT_EQ(p.nParametres, 4u);
    EXPECT_EQ(p.Parametres[0].TypeValues, 'S');
    EXPECT_EQ(p.Parametres[0].font, nullptr);
    EXPECT_EQ(p.Parametres[0].sentit, 0);
    EXPECT_EQ(p.Parametres[1].TypeValues, 'L');
    EXPECT_STREQ(p.Parametres[1].ResultValue, "1");
    EXPECT_EQ(p.Parametres[1].sentit, 2);
    EXPECT_EQ(p.Parametres[2].TypeValues, 'C');
    EXPECT_STREQ(p.Parametres[2].ResultValue, "Vertader");
    ASSERT_NE(p.Parametres[3].font, nullptr);
    EXPECT_EQ(std::string(p.Parametres[3].font->NomFitxer), tvtest::W(DirLlinatgeRel() + "/rius.shp"));
    ASSERT_EQ(l.ll.nFonts, 1u);
    EXPECT_EQ(std::string(l.ll.Fonts[0].NomFitxer), tvtest::W(DirLlinatgeRel() + "/sub/base.shp"));
    std::string seccio = "[QUALITY:LINEAGE:PROCESS1:INOUT";
    EXPECT_EQ(TextsCaixesLlinatge(),
              (std::vector<std::string>{
                  "Wrong value 12 in key sentit in section " + seccio + "2] in file " + rel +
                      ".\r\n\r\nA default value will be used. (2)",
                  "Wrong value Vertader in key ResultValue in section " + seccio + "3] in file " + rel +
                      ".\r\n\r\nType values of this quality parameter will be changed from \"Logic\" to \"Character\".",
              }));
}

TEST(LlinatgeRel, NegativeToleranceFailsTheProcess)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string rel = RelLlinatge("tolerancia.rel", "[QUALITY:LINEAGE]\nprocesses=1,2\n"
                                                     "[QUALITY:LINEAGE:PROCESS1]\nhistory=a\n"
                                                     "[QUALITY:LINEAGE:PROCESS1:TOLERANCE]\nname1=x\nvalue1=-1\n"
                                                     "[QUALITY:LINEAGE:PROCESS2]\nhistory=b\n");
    LlinatgeProva l;
    LlegeixLlinatge(&l.ll, rel.c_str(), nullptr, 0);
    // The failing process is dropped and the next one takes its place.
    ASSERT_EQ(l.ll.nProcessos, 1u);
    EXPECT_STREQ(l.ll.Processos[0].history, "b");
    EXPECT_EQ(TextsCaixesLlinatge(),
              (std::vector<std::string>{"Wrong value -1 in key value in section [QUALITY:LINEAGE:PROCESS1:TOLERANCE] "
                                        "in file " + rel + "."}));
}

// Without a list of processes the reading stops at a process that fails and keeps the list at full length,
// the processes after it empty: written and read again they are the same empty processes.
TEST(LlinatgeRel, EmptyProcessesAfterAFailingOneReadBackTheSame)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string rel = RelLlinatge("tolerancia_sense_valor.rel", "[VERSIO]\nVersMetaDades=5\n"
                                                                "[QUALITY:LINEAGE:PROCESS1]\nhistory=a\n"
                                                                "[QUALITY:LINEAGE:PROCESS1:TOLERANCE]\nname1=x\n"
                                                                "[QUALITY:LINEAGE:PROCESS2]\nhistory=b\n");
    LlinatgeProva a;
    LlegeixLlinatge(&a.ll, rel.c_str(), nullptr, 0);
    ASSERT_EQ(a.ll.nProcessos, 2u);
    EXPECT_STREQ(a.ll.Processos[0].history, "a");
    EXPECT_EQ(a.ll.Processos[0].nTolerancies, 0u);
    EXPECT_EQ(a.ll.Processos[1].history, nullptr) << "the process after the failing one is empty";
    EXPECT_EQ(TextsCaixesLlinatge(),
              (std::vector<std::string>{"Wrong value  in key value in section [QUALITY:LINEAGE:PROCESS1:TOLERANCE] "
                                        "in file " + rel + "."}));
    std::string sortida = RelLlinatge("sortida_tolerancia_sense_valor.rel", "[VERSIO]\nVersMetaDades=5\n");
    ASSERT_EQ(EscriuLlinatge(&a.ll, sortida.c_str(), nullptr, 0), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
    LlinatgeProva b;
    LlegeixLlinatge(&b.ll, sortida.c_str(), nullptr, 0);
    ASSERT_EQ(b.ll.nProcessos, 2u);
    EXPECT_EQ(ComparaLlinatge(&a.ll, &b.ll, 0), 0) << TextRelLlinatge("sortida_tolerancia_sense_valor.rel");
}

TEST(LlinatgeRel, UntrustedTreesEndWithAMessage)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string cadena = "[QUALITY:LINEAGE]\nsources=1\n";
    for (int i = 1; i <= 150; i++)
        cadena += "[QUALITY:LINEAGE:SOURCE" + std::to_string(i) + "]\nNomFitxer=f" + std::to_string(i) +
                  ".shp\nsources=" + std::to_string(i + 1) + "\n";
    std::string cadena_processos = "[QUALITY:LINEAGE]\nprocesses=1\n";
    for (int i = 1; i <= 60; i++)
        cadena_processos += "[QUALITY:LINEAGE:PROCESS" + std::to_string(i) + "]\nhistory=h" + std::to_string(i) +
                            "\n[QUALITY:LINEAGE:PROCESS" + std::to_string(i) + ":INOUT1]\nTypeValues=S\nsource=" +
                            std::to_string(i) + "\n[QUALITY:LINEAGE:SOURCE" + std::to_string(i) + "]\nNomFitxer=f" +
                            std::to_string(i) + ".shp\nprocesses=" + std::to_string(i + 1) + "\n";
    struct Cas {
        const char *nom;
        std::string text;
        uint32_t fonts_arrel;
        const char *missatge; // the start of the one message shown
    } casos[] = {
        {"cicle_font.rel", "[QUALITY:LINEAGE]\nsources=1\n[QUALITY:LINEAGE:SOURCE1]\nNomFitxer=a.shp\nsources=1\n", 1,
         "Wrong value 1 in key sources in section [QUALITY:LINEAGE:SOURCE1]"},
        {"cicle_proces.rel",
         "[QUALITY:LINEAGE]\nprocesses=1\n[QUALITY:LINEAGE:PROCESS1]\nhistory=a\n"
         "[QUALITY:LINEAGE:PROCESS1:INOUT1]\nTypeValues=S\nsource=1\n"
         "[QUALITY:LINEAGE:SOURCE1]\nNomFitxer=a.shp\nprocesses=1\n",
         0, "Wrong value 1 in key processes in section [QUALITY:LINEAGE:SOURCE1]"},
        // A valid identifier beyond the depth bound: the message names the limit, not a wrong value.
        {"profund.rel", cadena, 1,
         "Lineage nested more than 100 records deep: record 101 of key sources in section [QUALITY:LINEAGE:SOURCE100] "
         "in file "},
        // Processes whose input sources hold the next process: 51 processes and 50 sources fill the bound.
        {"profund_proces.rel", cadena_processos, 0,
         "Lineage nested more than 100 records deep: record 51 of key processes in section "
         "[QUALITY:LINEAGE:SOURCE50] in file "},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string rel = RelLlinatge(c.nom, c.text);
        LlinatgeProva l;
        LlegeixLlinatge(&l.ll, rel.c_str(), nullptr, 0);
        EXPECT_EQ(l.ll.nFonts, c.fonts_arrel) << c.nom;
        std::vector<std::string> t = TextsCaixesLlinatge();
        ASSERT_EQ(t.size(), 1u) << c.nom;
        EXPECT_EQ(t[0].rfind(c.missatge, 0), 0u) << t[0];
    }
}

TEST(LlinatgeRel, AssociatedRelsThatLoopAreNotReadAgain)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    // a names b as the REL of a source, b names a and itself: a's reading takes b's source of a without
    // its lineage, silently, and drops b's source of b (a source in its own REL).
    std::string a = RelLlinatge("anellaA.rel", "[QUALITY:LINEAGE]\nsources=1\n"
                                                "[QUALITY:LINEAGE:SOURCE1]\nAssociatRel=anellaB.rel\nNomFitxer=b.shp\n");
    std::string b = RelLlinatge("anellaB.rel", "[QUALITY:LINEAGE]\nsources=1,2\nprocesses=1\n"
                                                "[QUALITY:LINEAGE:PROCESS1]\nhistory=de b\n"
                                                "[QUALITY:LINEAGE:SOURCE1]\nAssociatRel=anellaA.rel\nNomFitxer=a.shp\n"
                                                "[QUALITY:LINEAGE:SOURCE2]\nAssociatRel=anellaB.rel\nNomFitxer=b.shp\n");
    LlinatgeProva l;
    LlegeixLlinatge(&l.ll, a.c_str(), nullptr, 0);
    ASSERT_EQ(l.ll.nFonts, 1u);
    const FONT_LLINATGE &fb = l.ll.Fonts[0];
    EXPECT_EQ(std::string(fb.AssociatRel), b);
    ASSERT_EQ(fb.nProcessos, 1u);
    EXPECT_STREQ(fb.Processos[0].history, "de b");
    ASSERT_EQ(fb.nFonts, 1u);
    EXPECT_EQ(std::string(fb.Fonts[0].AssociatRel), a);
    EXPECT_EQ(fb.Fonts[0].nProcessos + fb.Fonts[0].nFonts, 0u);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// A process whose input is a source without REL that holds one process of its own.
TEST(LlinatgeRel, GoldenLayoutOfAProcessWithASource)
{
    std::string rel = RelLlinatge("golden.rel", "[VERSIO]\nVersMetaDades=5\n");
    LlinatgeProva l;
    l.ll.statement.text[0] = TextLlinatge("Digitised and reprojected");
    l.ll.nProcessos = 2;
    l.ll.Processos = (PROCES_LLINATGE *)calloc(2, sizeof(PROCES_LLINATGE));
    PROCES_LLINATGE &p = l.ll.Processos[0];
    IniciaPeriode(&p.date);
    p.runTimeParameters = TextLlinatge("reproj.exe rius.shp");
    p.nParametres = 1;
    p.Parametres = (PARAMETRE_PROCES *)calloc(1, sizeof(PARAMETRE_PROCES));
    strcpy(p.Parametres[0].identifier, "input");
    p.Parametres[0].TypeValues = 'S';
    strcpy(p.Parametres[0].ResultUnits, "?");
    FONT_LLINATGE *f = p.Parametres[0].font = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
    strcpy(f->NomFitxer, tvtest::W(DirLlinatgeRel() + "/rius.shp").c_str());
    f->nProcessos = 1;
    f->Processos = (PROCES_LLINATGE *)calloc(1, sizeof(PROCES_LLINATGE));
    IniciaPeriode(&f->Processos[0].date);
    f->Processos[0].history = TextLlinatge("Digitised");
    // A process of a higher level is not written, and the numbering skips it.
    IniciaPeriode(&l.ll.Processos[1].date);
    l.ll.Processos[1].history = TextLlinatge("inherited");
    l.ll.Processos[1].Marca = 3;
    ASSERT_EQ(EscriuLlinatge(&l.ll, rel.c_str(), nullptr, 0), 0);
    EXPECT_EQ(TextRelLlinatge("golden.rel"), "[VERSIO]\r\n"
                                             "VersMetaDades=5\r\n"
                                             "\r\n"
                                             "[QUALITY:LINEAGE]\r\n"
                                             "LineageStatement=Digitised and reprojected\r\n"
                                             "processes=1\r\n"
                                             "\r\n"
                                             "[QUALITY:LINEAGE:PROCESS1]\r\n"
                                             "runTimeParameters=reproj.exe rius.shp\r\n"
                                             "\r\n"
                                             "[QUALITY:LINEAGE:PROCESS1:INOUT1]\r\n"
                                             "identifier=input\r\n"
                                             "TypeValues=S\r\n"
                                             "source=1\r\n"
                                             "\r\n"
                                             "[QUALITY:LINEAGE:SOURCE1]\r\n"
                                             "NomFitxer=rius.shp\r\n"
                                             "processes=2\r\n"
                                             "\r\n"
                                             "[QUALITY:LINEAGE:PROCESS2]\r\n"
                                             "history=Digitised\r\n");
    // Read back, the own part of the lineage is the same.
    LlinatgeProva llegit;
    OblidaFitxerINI(rel.c_str());
    LlegeixLlinatge(&llegit.ll, rel.c_str(), nullptr, 0);
    AlliberaProcesLlinatge(&l.ll.Processos[1]);
    l.ll.nProcessos = 1;
    EXPECT_EQ(ComparaLlinatge(&l.ll, &llegit.ll, 0), 0);
}

TEST(LlinatgeRel, RewritingLeavesNoStaleSectionOrList)
{
    std::string text = "[QUALITY:LINEAGE]\nprocesses=1,2,3,4,5\nsources=1\n";
    for (int i = 1; i <= 5; i++)
        text += "[QUALITY:LINEAGE:PROCESS" + std::to_string(i) + "]\nhistory=old\n[QUALITY:LINEAGE:PROCESS" +
                std::to_string(i) + ":INOUT1]\nidentifier=x\n";
    text += "[QUALITY:LINEAGE:SOURCE1]\nNomFitxer=vell.shp\nprocesses=3,4\n";
    std::string rel = RelLlinatge("vell.rel", text);
    LlinatgeProva l;
    l.ll.nProcessos = 2;
    l.ll.Processos = (PROCES_LLINATGE *)calloc(2, sizeof(PROCES_LLINATGE));
    for (int i = 0; i < 2; i++) {
        IniciaPeriode(&l.ll.Processos[i].date);
        l.ll.Processos[i].history = TextLlinatge(i ? "second" : "first");
    }
    l.ll.nFonts = 1;
    l.ll.Fonts = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
    strcpy(l.ll.Fonts[0].NomFitxer, tvtest::W(DirLlinatgeRel() + "/nou.shp").c_str());
    ASSERT_EQ(EscriuLlinatge(&l.ll, rel.c_str(), nullptr, 0), 0);
    std::string escrit = TextRelLlinatge("vell.rel");
    for (const char *vell : {"PROCESS3", "PROCESS4", "PROCESS5", "INOUT1", "old", "processes=3,4"})
        EXPECT_EQ(escrit.find(vell), std::string::npos) << vell << "\n" << escrit;
    LlinatgeProva llegit;
    LlegeixLlinatge(&llegit.ll, rel.c_str(), nullptr, 0);
    EXPECT_EQ(ComparaLlinatge(&l.ll, &llegit.ll, 0), 0);
}

// read -> write -> read gives the same lineage, for the cases above, for a root whose processes all lie
// inside its sources (without a list, the root would take them as its own) and for a first parameter of
// nothing but defaults (without a key, its section would vanish and the rest of the list with it).
TEST(LlinatgeRel, ReadWriteReadGivesTheSameLineage)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *nom;
        const char *text;
    } casos[] = {
        {"rt_fonts.rel", "[QUALITY:LINEAGE]\nsources=1\n[QUALITY:LINEAGE:SOURCE1]\nNomFitxer=a.shp\nprocesses=1\n"
                         "[QUALITY:LINEAGE:PROCESS1]\nhistory=inside the source\n"},
        {"rt_parametres.rel",
         "[VERSIO]\nVersMetaDades=5\n[QUALITY:LINEAGE]\nLineageStatement=\nDescripcioFonts=Scanned maps\n"
         "processes=1\nsources=9\n"
         "[QUALITY:LINEAGE:PROCESS1]\nnOrganismes=2\nhistory=h\npurpose=p\ndate=20240305\n"
         "runTimeParameters=prog.exe a b\nNomFitxer=bin\\prog.exe\n"
         "[QUALITY:LINEAGE:PROCESS1:ORGANISME_1]\nOrganisationName=ICGC\n"
         "[QUALITY:LINEAGE:PROCESS1:ORGANISME_2]\nIndividualName=Anna\nphoneVoice1=+34 900\n"
         "[QUALITY:LINEAGE:PROCESS1:SOFTWARE_REFERENCE]\nTitle=Converter\nEdition=2\n"
         "[QUALITY:LINEAGE:PROCESS1:TOLERANCE]\nname1=Node snap\nvalue1=0.5\nname2=Dangle\nvalue2=2\n"
         "[QUALITY:LINEAGE:PROCESS1:INOUT1]\nsentit=0\n"
         "[QUALITY:LINEAGE:PROCESS1:INOUT2]\nidentifier=in\nTypeValues=S\nsource=<Parent>\n"
         "[QUALITY:LINEAGE:PROCESS1:INOUT3]\nidentifier=logic\nsentit=1\nTypeValues=L\nResultValue=T\n"
         "[QUALITY:LINEAGE:PROCESS1:INOUT4]\nidentifier=long\nsentit=2\nTypeValues=C\nResultValue="
         "a value longer than the forty-eight bytes of the short field\nResultUnits=\n"
         "[QUALITY:LINEAGE:PROCESS1:INOUT5]\nidentifier=font\nTypeValues=S\nsource=7\nResultUnits=m\n"
         "[QUALITY:LINEAGE:SOURCE7]\nNomFitxer=rius.shp\nsources=8\n"
         "[QUALITY:LINEAGE:SOURCE8]\nNomFitxer=sub\\fulls.shp\n"
         "[QUALITY:LINEAGE:SOURCE9]\nNomFitxer=base.shp\n"},
        // A source whose associated REL cannot be read keeps its own data file: the reader needs it.
        // A data file relative to a drive's current folder is written as it was read.
        {"rt_unitat_relativa.rel", "[QUALITY:LINEAGE]\nsources=1\n[QUALITY:LINEAGE:SOURCE1]\nNomFitxer=E:rius.shp\n"},
        {"rt_associat_absent.rel",
         "[QUALITY:LINEAGE]\nsources=1\n[QUALITY:LINEAGE:SOURCE1]\nAssociatRel=absent.rel\nNomFitxer=rius.shp\n"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string rel = RelLlinatge(c.nom, c.text);
        LlinatgeProva a;
        LlegeixLlinatge(&a.ll, rel.c_str(), nullptr, 0);
        std::string sortida = RelLlinatge(std::string("sortida_") + c.nom, "[VERSIO]\nVersMetaDades=5\n");
        ASSERT_EQ(EscriuLlinatge(&a.ll, sortida.c_str(), nullptr, 0), 0) << c.nom;
        EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
        LlinatgeProva b;
        LlegeixLlinatge(&b.ll, sortida.c_str(), nullptr, 0);
        EXPECT_EQ(ComparaLlinatge(&a.ll, &b.ll, 0), 0) << c.nom << "\n" << TextRelLlinatge(std::string("sortida_") + c.nom);
        EXPECT_EQ(a.ll.nProcessos + a.ll.nFonts, b.ll.nProcessos + b.ll.nFonts) << c.nom;
        EXPECT_EQ(TextsCaixesLlinatge(), std::vector<std::string>{}) << c.nom;
    }
}

// A process party whose section holds only keys this reader does not know is the party an absent section
// gives (the processor role and nothing else): it is not kept, so a save and a second reading give the
// same lineage. A party beside it with a name stays.
TEST(LlinatgeRel, APartyOfUnknownKeysOnlyReadsBackTheSame)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const char *const kProces = "[VERSIO]\nVersMetaDades=5\n[QUALITY:LINEAGE]\nprocesses=1\n"
                                "[QUALITY:LINEAGE:PROCESS1]\nhistory=h\n";
    struct Cas {
        const char *nom;
        std::string text;
        const char *noms; // the organisation names of the parties kept, separated by commas
    } casos[] = {
        {"desconegudes1.rel", std::string(kProces) + "nOrganismes=1\n[QUALITY:LINEAGE:PROCESS1:ORGANISME_1]\nx=1\n", ""},
        {"desconegudes2.rel",
         std::string(kProces) + "nOrganismes=2\n[QUALITY:LINEAGE:PROCESS1:ORGANISME_1]\ndesconeguda=x\n"
                                "[QUALITY:LINEAGE:PROCESS1:ORGANISME_2]\nOrganisationName=B\n",
         "B,"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string rel = RelLlinatge(c.nom, c.text);
        std::string sortida = RelLlinatge(std::string("sortida_") + c.nom, "[VERSIO]\nVersMetaDades=5\n");
        LlinatgeProva l, altre;
        LlegeixLlinatge(&l.ll, rel.c_str(), nullptr, 0);
        ASSERT_EQ(l.ll.nProcessos, 1u);
        std::string noms;
        for (uint32_t i = 0; i < l.ll.Processos[0].nOrganismes; i++)
            noms += std::string(l.ll.Processos[0].Organismes[i].OrganisationName) + ",";
        EXPECT_EQ(noms, c.noms);
        ASSERT_EQ(EscriuLlinatge(&l.ll, sortida.c_str(), nullptr, 0), 0);
        EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
        LlegeixLlinatge(&altre.ll, sortida.c_str(), nullptr, 0);
        EXPECT_EQ(ComparaLlinatge(&l.ll, &altre.ll, 0), 0);
        EXPECT_TRUE(tvtest::User().boxes.empty());
    }
}
