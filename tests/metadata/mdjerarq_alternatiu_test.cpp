// A REL that names another one under "FitxerRELPropi": the reader completes its record from the named REL
// with the level 7, and writing the record back leaves those parts out; the merge takes keywords of type 2
// and the file-format code, and refuses two DBF main tables that disagree.
#include <gtest/gtest.h>

#include <string>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_paraules_clau.h"
#include "refsys/f_snyder.h"
#include "metadata/mdjerarq.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

// Put before each REL text of these tests, so the named REL and the one read declare the same
// versions and differ only in the sections that a test writes after it.
const char *const kVersioAlternatiu = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";

// Gives the tests a way to write a REL and get back the name that the library calls take, and a
// way to see what was reported to the user. The tests write the named REL first and then the one
// that points to it, although only the reading needs both to be there.
class RelAlternatiu : public ProvaMetadadesRes {
  protected:
    RelAlternatiu() : ProvaMetadadesRes("relalt_") {}
    // The text is written through a path with a slash, while the name returned joins its parts
    // with a backslash; LlegeixMetadades and EscriuMetadades get that second form, and ReadFile
    // gets the first.
    std::string EscriuRelAlt(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        // Done after the write and with the same string that is returned, so that contents held
        // earlier for this name do not stand in for the text just written.
        OblidaFitxerINI(r.c_str());
        return r;
    }
    // Joins the boxes shown since the last ResetUser, with a line end after each one. An empty
    // string therefore means that nothing was reported, and a comparison with one line also proves
    // that no second message followed.
    std::string TextsAlt()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

// Holds one value for each part that the reading test looks for: system, resolution, envelope and
// arc file. Its language, cat, is one of the two in the REL that names it, as the merge demands,
// and its FileIdentifier differs so that taking it by mistake would show.
const char *const kRelNomenat =
    "[METADADES]\nFileIdentifier=nomenat_id\nMDIdiom=cat\n"
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:25831\nresolution=7\n"
    "[EXTENT]\nMinX=400000\nMaxX=400400\nMinY=4600000\nMaxY=4600200\n"
    "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=nomenat_rius.arc\n";

// Goes through the full cycle: read with the named REL, check values and their level marks, write
// the record over its own file, look for leaks in the text, and read once more. The marks checked
// first are what tell borrowed parts from own ones.
TEST_F(RelAlternatiu, ReadRecordTakesTheNamedRelWithLevel7AndWritesNoneOfIt)
{
    // Kept in a variable because the file is compared with it whole at the end, to prove that
    // writing the record did not touch the named REL.
    std::string nomenat = std::string(kVersioAlternatiu) + kRelNomenat;
    EscriuRelAlt("nomenatP.rel", nomenat);
    // This REL has no system, extent or arc section, so any such value found in the record can
    // have come only from the named REL. The two things it does document must stay its own.
    std::string rel = EscriuRelAlt("llegitP.rel", std::string(kVersioAlternatiu) +
                                                       "[METADADES]\nFileIdentifier=llegit_id\nMDIdiom=cat,eng\n"
                                                       "FitxerRELPropi=nomenatP.rel\n");
    // The reader gets the address of a null pointer and leaves a new record there; the test owns
    // that record and releases it with AlliberaMetadades.
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextsAlt();
    ASSERT_NE(md, nullptr);
    EXPECT_STREQ(md->FileIdentifier, "llegit_id");
    EXPECT_STREQ(md->FitxerRELPropi, "nomenatP.rel");
    // The REL says EPSG:25831 and the record holds the system under another identifier. Because of
    // this change, the search in the written text below has to look for both spellings.
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_EQ(md->SRH.resolution, 7.0);
    // The definition of the system has its own mark, as the envelope and the arc file do, so a
    // part can be left out of the written REL without touching the others.
    EXPECT_EQ(md->SRH.MarcaDefinicio, NIVELL_HERENCIA_REL_ALTERNATIU);
    EXPECT_EQ(md->DescEspacial.env.MinX, 400000.0);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 4600200.0);
    EXPECT_EQ(md->DescEspacial.FlagEnv, NIVELL_HERENCIA_REL_ALTERNATIU);
    // The arc file named in a REL is read joined to that REL's folder.
    EXPECT_EQ(std::string(md->VisioGeneral.AspectesTecnics.ArcSource), w + "\\nomenat_rius.arc");
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.MarcaArcSource, NIVELL_HERENCIA_REL_ALTERNATIU);

    // The target is the same file that was read, so an inherited part that was written would
    // appear in llegitP.rel as if it were its own.
    ASSERT_EQ(EscriuMetadades(rel.c_str(), md, 0), 0) << TextsAlt();
    AlliberaMetadades(md);
    // Cached INI contents are dropped before the checks, so that the second reading further down
    // starts from what is on disk.
    AlliberaCacheINI();
    std::string text = tvtest::ReadFile(carpeta + "/llegitP.rel");
    // The list mixes key names with values: a key written with a changed number is caught by its
    // name, and a value written under another key is caught by its digits.
    for (const char *pres : {"25831", "UTM-31N", "resolution", "400000", "4600200", "nomenat_rius", "MinX"})
        EXPECT_EQ(text.find(pres), std::string::npos) << pres << "\n" << text;
    // The link itself must survive the writing, since without it the next reading would have
    // nowhere to take the missing parts from.
    EXPECT_NE(text.find("FitxerRELPropi=nomenatP.rel"), std::string::npos) << text;
    EXPECT_NE(text.find("llegit_id"), std::string::npos) << text;
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/nomenatP.rel"), nomenat);

    // Read again, the written REL gives the same parts from the named REL.
    md = nullptr;
    // The first record was already released and the pointer set to null, so what is checked here
    // comes from the new reading alone.
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextsAlt();
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_EQ(md->DescEspacial.env.MinX, 400000.0);
    AlliberaMetadades(md);
}

// The named REL's languages must be among the REL read's: otherwise the merge is refused and the reading
// fails; the flag that reads one REL alone leaves the named REL out.
TEST_F(RelAlternatiu, NamedRelLanguagesOutsideTheReadOnesFailTheReading)
{
    // The shared language cat is not enough: spa is not among cat and eng, and one language
    // outside the set makes the merge refuse the REL.
    EscriuRelAlt("nomenatP.rel", std::string(kVersioAlternatiu) + "[METADADES]\nMDIdiom=cat,spa\n"
                                 "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:25831\n"
                                 "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=nomenat_rius.arc\n");
    std::string rel = EscriuRelAlt("llegitP.rel", std::string(kVersioAlternatiu) +
                                                       "[METADADES]\nMDIdiom=cat,eng\nFitxerRELPropi=nomenatP.rel\n"
                                                       "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=llegit_rius.arc\n");
    METADADES_CAPA *md = nullptr;
    // The return value is masked because it may carry other bits; the test asks only that those of
    // MD_ERROR are set.
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0) & MD_ERROR, MD_ERROR);
    // The test releases whatever the failed reading left in the pointer, and makes no claim about
    // what that is.
    AlliberaMetadades(md);
    EXPECT_EQ(TextsAlt(), "The metadata languages in alternative REL should be the same set of languages in own REL "
                          "or a subset of them.\n");

    // Clears the message of the refused merge, so that texts printed with a failure below belong
    // to the second reading.
    tvtest::ResetUser();
    md = nullptr;
    // The files on disk are the same two that failed above. Success here shows that with this flag
    // the languages of the named REL are not even compared.
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, LLEGEIX_MD_NOMES_AQUEST_REL), 0) << TextsAlt();
    ASSERT_NE(md, nullptr);
    // The REL read has no system of its own, so the check is only that the one of the named REL
    // did not arrive, not which value stands in its place.
    EXPECT_STRNE(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    AlliberaMetadades(md);
}

// Languages of a record by code, in slot order.
void PosaIdiomesRA(METADADES_CAPA *md, std::initializer_list<const char *> codis)
{
    IDIOMES_METADADES &i = md->metadades.idiomes;
    // Every slot starts as absent, so a language missing from the list stays absent whatever the
    // new record had there.
    i.slot_catala = i.slot_castella = i.slot_angles = i.slot_altre = SLOT_IDIOMA_ABSENT;
    int s = 0;
    for (const char *c : codis) {
        strcpy(i.idioma[s].codi, c);
        // The position in the list becomes the slot number. With cat and eng, slot_catala is 0,
        // slot_angles is 1 and slot_castella stays absent. A code other than cat, spa or eng is
        // recorded in slot_altre.
        int32_t *slot = !strcmp(c, "cat") ? &i.slot_catala : !strcmp(c, "spa") ? &i.slot_castella
                        : !strcmp(c, "eng")                 ? &i.slot_angles
                                                            : &i.slot_altre;
        *slot = s++;
    }
}

// Appends one keyword with its text in the given language slot. The concept and Origen are the
// same for every keyword, so the tests tell them apart by text, type and keyword_id.
void AfegeixParaulaRA(METADADES_CAPA *md, const char *text, int slot, int32_t tipus, uint32_t id)
{
    IDENTIFICACIO_MD &d = md->identificacio;
    if (d.nParaulesClau == d.nMaxParaulesClau) {
        // The list grows in steps of seven. From an empty list, seven keywords fill it exactly,
        // which is the state the keyword test needs so that the merge must enlarge it.
        d.nMaxParaulesClau += 7;
        d.ParaulesClau = (PARAULA_CLAU *)realloc(d.ParaulesClau, sizeof(PARAULA_CLAU) * d.nMaxParaulesClau);
    }
    PARAULA_CLAU &p = d.ParaulesClau[d.nParaulesClau++];
    // realloc leaves the new places undefined; zeroing the entry gives empty texts in the other
    // slots and a mark of 0, which the checks on the keywords rely on.
    memset(&p, 0, sizeof p);
    strcpy(p.keyword[slot], text);
    strcpy(p.Concepte, "http://example.org/concept");
    p.keyword_type = tipus;
    p.Origen = 3;
    p.keyword_id = id;
}

// Keywords of type 2 are appended (even when the own record has the same one), their texts moved to the
// own record's slot of their language, with the level 7; the file-format code comes with the level 7.
TEST_F(RelAlternatiu, KeywordsOfType2AndTheFileFormatCodeAreTaken)
{
    // o plays the record read and a the alternative one. English is in slot 1 of the first and in
    // slot 0 of the second, so a text copied slot by slot would land under Catalan.
    METADADES_CAPA *o = CreaMetadades(), *a = CreaMetadades();
    PosaIdiomesRA(o, {"cat", "eng"});
    PosaIdiomesRA(a, {"eng"});
    // A full list of seven: the first one appended makes it grow.
    for (uint32_t i = 0; i < 7; i++) AfegeixParaulaRA(o, "riu", 0, 2, 10 + i);
    // Guards the premise of the test: count and capacity are both seven, so the next keyword
    // cannot fit without a larger list.
    ASSERT_EQ(o->identificacio.nMaxParaulesClau, 7u);
    // Identifier 10 is also that of the first own keyword, so this entry shows that no duplicate
    // is dropped. The next one has type 1 and must be left behind.
    AfegeixParaulaRA(a, "river", 0, 2, 10);
    AfegeixParaulaRA(a, "theme", 0, 1, 20);
    AfegeixParaulaRA(a, "lake", 0, 2, 30);
    // Both records have a file-format code and they differ, so finding 2 at the end proves that
    // the alternative one replaces the own one and does not just fill a gap.
    o->VisioGeneral.AspectesTecnics.representacio = 1;
    a->VisioGeneral.AspectesTecnics.representacio = 2;
    ASSERT_EQ(FusionaMetadadesAlternatives(o, a), 0) << TextsAlt();
    // Released before the checks, so the keywords that o has taken must live in memory of its own
    // and not in the list of a.
    AlliberaMetadades(a);

    const IDENTIFICACIO_MD &id = o->identificacio;
    // Seven own keywords plus river and lake make nine, in a list enlarged from 7 to 14. The count
    // is asserted because the loop below reads positions 7 and 8.
    ASSERT_EQ(id.nParaulesClau, 9u);
    EXPECT_EQ(id.nMaxParaulesClau, 14u);
    struct Esperada {
        const char *eng;
        uint32_t id;
    } esperades[] = {{"river", 10}, {"lake", 30}};
    for (int k = 0; k < 2; k++) {
        const PARAULA_CLAU &p = id.ParaulesClau[7 + k];
        // Slot 0 is Catalan in the own record. The alternative has no Catalan text, so the slot
        // stays empty while the English text sits in slot 1.
        EXPECT_STREQ(p.keyword[0], "") << k;
        EXPECT_STREQ(p.keyword[1], esperades[k].eng) << k;
        EXPECT_EQ(p.keyword_id, esperades[k].id) << k;
        EXPECT_EQ(p.keyword_type, 2) << k;
        EXPECT_EQ(p.Origen, 3) << k;
        EXPECT_EQ(p.Marca, NIVELL_HERENCIA_REL_ALTERNATIU) << k;
    }
    // The own keywords keep the mark 0, which is what separates them from the borrowed ones in the
    // same list.
    EXPECT_EQ(id.ParaulesClau[0].Marca, 0);
    EXPECT_EQ(o->VisioGeneral.AspectesTecnics.representacio, 2);
    EXPECT_EQ(o->VisioGeneral.AspectesTecnics.MarcaRepresentacio, NIVELL_HERENCIA_REL_ALTERNATIU);

    // A whole record marked: its keywords of type 2 and its file-format code.
    METADADES_CAPA *m = CreaMetadades();
    AfegeixParaulaRA(m, "river", 0, 2, 10);
    AfegeixParaulaRA(m, "theme", 0, 1, 20);
    // Marks a record in place with no merge. The same selection applies: the keyword of type 2
    // gets the level and the one of type 1 keeps 0.
    MarcaMetadadesHeretades(m, 0);
    EXPECT_EQ(m->identificacio.ParaulesClau[0].Marca, NIVELL_HERENCIA_REL_ALTERNATIU);
    EXPECT_EQ(m->identificacio.ParaulesClau[1].Marca, 0);
    EXPECT_EQ(m->VisioGeneral.AspectesTecnics.MarcaRepresentacio, NIVELL_HERENCIA_REL_ALTERNATIU);
    AlliberaMetadades(m);
    AlliberaMetadades(o);
}

// One field of a test table: its name and its DBF type letter. Width and decimals are not listed,
// because PosaTaulaRA gives every field the same ones.
struct CampRA {
    const char *nom;
    char tipus;
};

// Builds a DBF main table for a record. The two identifiers are field positions counted from 0. An
// assertion that fails here ends this function only, not the test that called it.
void PosaTaulaRA(METADADES_CAPA *m, const std::vector<CampRA> &camps, uint32_t id_grafic, int32_t id_entitat)
{
    BDXP *bd = CreaBDXP((uint32_t)camps.size());
    ASSERT_NE(bd, nullptr);
    for (size_t i = 0; i < camps.size(); i++)
        ASSERT_TRUE(OmpleCampBDXP(&bd->Camp[i], camps[i].nom, "", camps[i].tipus, 10, 0, 1));
    bd->IdGrafic = id_grafic;
    bd->IdEntitat = id_entitat;
    // The description is handed to the record's table and is not released here; the tests reach it
    // again through DonaBDXPDeBD.
    InicialitzaBD(&m->taula, BD_DBF, bd, RELACIO_1_1);
}

// Two DBF main tables must agree on the identifier fields' positions and on every field's name and type.
TEST_F(RelAlternatiu, TwoDbfMainTablesMustAgree)
{
    const std::string mal = "Wrong definition of main table in REL file.";
    const std::string index = "Field index \"%s\" of main table in alternative REL should be the same as the index of "
                              "main table in the own REL .";
    // Builds the text expected when an identifier is misplaced: the general line first, then the
    // index line with %s replaced by the field name. amb("ID_GRAFIC") gives two lines, each with
    // its line end.
    auto amb = [&](const char *camp) {
        std::string t = index;
        return mal + "\n" + t.replace(t.find("%s"), 2, camp) + "\n";
    };
    // The own table in every case, always with 0 and -1 as identifier positions. Each refused case
    // changes one thing against it, so its message can be put down to that change.
    const std::vector<CampRA> propis = {{"ID_GRAFIC", 'N'}, {"NOM", 'C'}, {"AREA", 'N'}};
    struct Cas {
        const char *nom;
        std::vector<CampRA> camps;
        uint32_t id_grafic;
        int32_t id_entitat;
        bool bandes;
        // Also decides the expected result: an empty text means that the merge accepts the tables
        // and returns 0, any other that it returns 1.
        std::string missatge;
    } casos[] = {
        {"same fields, names in another case", {{"id_grafic", 'N'}, {"Nom", 'C'}, {"AREA", 'N'}}, 0, -1, false, ""},
        {"not a DBF", propis, 0, -1, true, "Main table has to be a DBF file\n"},
        {"graphic identifier beyond the fields", propis, 4, -1, false, mal + "\n"},
        {"graphic identifier elsewhere", propis, 1, -1, false, amb("ID_GRAFIC")},
        {"entity identifier elsewhere", propis, 0, 1, false, amb("ID_ENTITAT")},
        {"another field count", {{"ID_GRAFIC", 'N'}, {"NOM", 'C'}}, 0, -1, false, mal + "\n"},
        {"another field name", {{"ID_GRAFIC", 'N'}, {"NOM2", 'C'}, {"AREA", 'N'}}, 0, -1, false, mal + "\n"},
        {"another field type", {{"ID_GRAFIC", 'N'}, {"NOM", 'N'}, {"AREA", 'N'}}, 0, -1, false, mal + "\n"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        METADADES_CAPA *o = CreaMetadades(), *a = CreaMetadades();
        PosaTaulaRA(o, propis, 0, -1);
        PosaTaulaRA(a, c.camps, c.id_grafic, c.id_entitat);
        BDXP *ba = DonaBDXPDeBD(&a->taula);
        // The units go only into the alternative table. One case has just two fields, so position
        // 2 is written only when it exists.
        if (ba->ncamps > 2) {
            strcpy(ba->Camp[2].unitats, "m2");
            ba->Camp[2].MostrarUnitats = 1;
        }
        // The table is built as a DBF and only its type is changed afterwards, so this case
        // differs from the own table in the type alone.
        if (c.bandes) a->taula.TipusBD = BD_BANDES;
        EXPECT_EQ(FusionaMetadadesAlternatives(o, a), c.missatge.empty() ? 0 : 1) << c.nom;
        EXPECT_EQ(TextsAlt(), c.missatge) << c.nom;
        // An accepted merge also brings field units across: the third field gets m2 and its
        // display flag, while the second stays empty because the alternative has none for it.
        if (c.missatge.empty()) {
            const CAMP_BDXP &area = DonaBDXPDeBD(&o->taula)->Camp[2];
            EXPECT_STREQ(area.unitats, "m2") << c.nom;
            EXPECT_EQ(area.MostrarUnitats, 1) << c.nom;
            EXPECT_STREQ(DonaBDXPDeBD(&o->taula)->Camp[1].unitats, "") << c.nom;
        }
        // The table still holds the description built for a DBF, so its type is put back before
        // the record is released.
        a->taula.TipusBD = BD_DBF;
        AlliberaMetadades(o);
        AlliberaMetadades(a);
    }
}

} // namespace
