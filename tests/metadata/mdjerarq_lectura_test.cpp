// Reading a Layer-sheet of a map series from its RELs: what each level's REL documents reaches the record
// with its level, and a level that leads back to the file being read ends with a message.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "general/ini.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdjerarq.h"
#include "refsys/cataleg_sr.h"
#include "testenv.h"

namespace {

// Every REL that Rel writes starts with this header. It states metadata version 5.0, the only pair
// for which MetadataVersionTests expects EsVersioMetadades50 to answer 1.
const char *const kVersioJerarquia = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";

// Gives each test its own folder and the helpers that fill it with REL files. A test writes its
// files through Rel, Jerarquia or WriteFile, passes the returned or built path to the library, and
// reads back both the record and the message boxes the library raised.
class LecturaJerarquia : public ::testing::Test {
  protected:
    tvtest::ResWorkFolder res;
    // The same folder in two spellings: carpeta is joined with "/" for the test's own file
    // helpers, and w with a backslash for the paths handed to the library and expected in its
    // messages.
    std::string carpeta, w;
    void SetUp() override
    {
        // The tests compare whole message texts, so they need the tables. A failed ASSERT here
        // makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        // The folder carries the running test's name because several tests write files with the
        // same names, such as multi.rel and capaP.rel.
        carpeta = tvtest::NewFolder(std::string("jerarquia_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        w = tvtest::W(carpeta);
    }
    void TearDown() override { AlliberaTaulesCatalegSR(); }
    // Writes one REL and returns its library path. The text in mes follows the [METADADES] keys
    // directly, so it may begin with further keys of that section before it opens another. It must
    // end with a newline, since a section may be appended: "capaP.rel" ends in "P.rel", leaving
    // the stem "capa" and giving ArcSource=capa.arc. A bare "P.rel" has no stem and gets none.
    std::string Rel(const std::string &nom, const char *codi_nivell, const char *nom_nivell, const std::string &mes)
    {
        std::string text = std::string(kVersioJerarquia) + "[METADADES]\nFileIdentifier=" + nom +
                           "_id\nMDIdiom=cat,eng\nhierarchyLevel=" + codi_nivell + "\nhierarchyLevelName=" + nom_nivell +
                           "\n" + mes;
        // A polygon layer names the arcs it was built from.
        if (nom.size() > 5 && nom.compare(nom.size() - 5, 5, "P.rel") == 0)
            text += "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=" + nom.substr(0, nom.size() - 5) + ".arc\n";
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        // The file was written without going through the INI functions, so whatever they hold for
        // this path must be dropped. Otherwise a test that reuses a name could read the previous
        // content.
        OblidaFitxerINI(r.c_str());
        return r;
    }
    // Joins the boxes shown so far, one per line. An empty result means that no message was
    // raised; elsewhere the text serves to explain a failed check.
    std::string Texts()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
    // The four levels; each REL adds its own text after its [METADADES] keys.
    std::string Jerarquia(const std::string &multi, const std::string &serie, const std::string &full,
                          const std::string &capa)
    {
        Rel("multi.rel", "006", "##Multiserie##", multi);
        // The text for the Series and the Full is still inside [METADADES] when it begins, just
        // after the parent key.
        Rel("serie.rel", "006", "##Serie##", "parentIdentifierFile1=multi.rel\n" + serie);
        Rel("full.rel", "006", "##Full##", "parentIdentifierFile1=multi.rel\n" + full);
        // Only this path is returned, because the sheet leads to the other three: multi.rel as its
        // parent, serie.rel and full.rel through the two aggregations. Unlike the other texts,
        // capa lands inside AGGREGATION_INFO2, so it has to open its own section first.
        return Rel("capaP.rel", "005", "##CapaFull##",
                   "parentIdentifierFile1=multi.rel\n"
                   "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=serie.rel\nassociationType=003\n"
                   "EsRelDeSerie=1\n"
                   "[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=full.rel\nassociationType=002\n"
                   "EsRelDeSerie=1\n" +
                       capa);
    }
};

// Checks which level wins when several document the same element. The summary is in the
// Multiseries and the Series, and the Series gives it; the purpose is in all three, and the Full
// gives it.
TEST_F(LecturaJerarquia, EachLevelsRelReachesTheRecord)
{
    // The sheet's [OVERVIEW] is left empty so that both elements have to be inherited.
    std::string capa = Jerarquia("[OVERVIEW]\nsummary=resum multi\npurpose=proposit multi\n",
                                 "[OVERVIEW]\nsummary=resum serie\nsummary_eng=series summary\npurpose=proposit serie\n",
                                 "[OVERVIEW]\npurpose=proposit full\n", "[OVERVIEW]\n");
    // The reader hands back a new record through this pointer, and the test releases it with
    // AlliberaMetadades.
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(capa.c_str(), &md, nullptr, 0), 0) << Texts();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(Texts(), "");
    EXPECT_STREQ(md->FileIdentifier, "capaP.rel_id");
    ASSERT_NE(md->VisioGeneral.summary.text[0], nullptr);
    EXPECT_STREQ(md->VisioGeneral.summary.text[0], "resum serie");
    // Rel declares MDIdiom=cat,eng, so the key without a suffix fills slot 0 and summary_eng fills
    // slot 1.
    EXPECT_STREQ(md->VisioGeneral.summary.text[1], "series summary");
    // The mark records the level that supplied the value, which the text alone would not tell to
    // later code.
    EXPECT_EQ(md->VisioGeneral.MarcaSummary, NIVELL_HERENCIA_SERIE);
    ASSERT_NE(md->VisioGeneral.purpose.text[0], nullptr);
    EXPECT_STREQ(md->VisioGeneral.purpose.text[0], "proposit full");
    EXPECT_EQ(md->VisioGeneral.MarcaPurpose, NIVELL_HERENCIA_FULL);
    // The level records are released after the merge; their names stay.
    EXPECT_STREQ(md->Components[COMPONENT_SERIE].FileIdentifier, "");
    EXPECT_STREQ(md->NomsComponents[COMPONENT_SERIE], (w + "\\serie.rel").c_str());
    AlliberaMetadades(md);
}

// A Series whose REL hands its metadata back to the Layer-sheet being read: the loop is reported, the Series
// is left out, and the other levels still give what they document.
TEST_F(LecturaJerarquia, ALevelThatLeadsBackEndsWithAMessage)
{
    // The loop runs from capaP.rel to serie.rel through the aggregation, and back to capaP.rel
    // through DONA_METADADES.
    std::string capa = Jerarquia("[OVERVIEW]\nsummary=resum multi\n", "[DONA_METADADES]\nNomFitxer=capaP.rel\n",
                                 "[OVERVIEW]\npurpose=proposit full\n", "");
    METADADES_CAPA *md = nullptr;
    // Losing one level does not fail the read: the result is still 0 and a record is returned.
    ASSERT_EQ(LlegeixMetadades(capa.c_str(), &md, nullptr, 0), 0) << Texts();
    ASSERT_NE(md, nullptr);
    // An ASSERT, because the two boxes are indexed just below. The first names the file the loop
    // came back to, not serie.rel; the second names the level that is dropped.
    ASSERT_EQ(tvtest::User().boxes.size(), 2u) << Texts();
    EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong file format found in " + w + "\\capaP.rel\nDONA_METADADES\n" +
                                                 "Cannot continue.")
        << Texts();
    EXPECT_EQ(tvtest::User().boxes[1].text, "Hierarchical level \"Series\" REL file cannot be correctly read. It will be ignored.")
        << Texts();
    // The name of a dropped level is cleared, whereas a level that was merged keeps its name after
    // its record is released.
    EXPECT_STREQ(md->NomsComponents[COMPONENT_SERIE], "");
    ASSERT_NE(md->VisioGeneral.summary.text[0], nullptr);
    EXPECT_STREQ(md->VisioGeneral.summary.text[0], "resum multi");
    // With the Series out, the summary falls back to the next level that documents it.
    EXPECT_EQ(md->VisioGeneral.MarcaSummary, NIVELL_HERENCIA_MULTISERIE);
    ASSERT_NE(md->VisioGeneral.purpose.text[0], nullptr);
    EXPECT_EQ(md->VisioGeneral.MarcaPurpose, NIVELL_HERENCIA_FULL);
    AlliberaMetadades(md);
}

// A Series and a Layer-sheet that document a resolution but take their reference system from the
// Multiseries: the resolution is in the Multiseries' units ("m", not "?"). Read, written (date kept) and
// read again, the record is the same, the REL holds no "ResolutionUnits", and a second save leaves the REL
// as the first left it.
TEST_F(LecturaJerarquia, ResolutionOfALevelWithoutASystemIsInTheInheritedUnits)
{
    // Only the Multiseries states units, and it has no resolution. The Series and the sheet state
    // a resolution and nothing else, so the "m" expected below can only be inherited.
    std::string capa = Jerarquia("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemDefinition=Local\nunitats=m\n",
                                 "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nresolution=5\n", "",
                                 "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nresolution=2\n");
    // Each case holds one file in both spellings, rel for the library and fitxer for ReadFile,
    // with the resolution that file documents itself.
    struct Cas {
        std::string rel, fitxer;
        const char *resolucio;
    } casos[] = {{w + "\\serie.rel", carpeta + "/serie.rel", "5"}, {capa, carpeta + "/capaP.rel", "2"}};
    // The order matters a little: when the sheet is read, serie.rel has already been saved twice,
    // so the second case also reads a hierarchy that contains a REL produced by the writer.
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.rel);
        // Starts each case with no boxes, so that the empty Texts() expected at its end speaks for
        // this case alone.
        tvtest::ResetUser();
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(c.rel.c_str(), &md, nullptr, 0), 0) << Texts();
        ASSERT_NE(md, nullptr);
        EXPECT_STREQ(md->SRH.unitats, "m");
        EXPECT_STREQ(md->SRH.ResolutionUnits, "m");
        // The result is a set of bits and only the write error is tested; other bits may be set
        // without failing. Both saves pass the same flag, which keeps the date, since a changed
        // date would break the comparison of the two files.
        EXPECT_EQ(EscriuMetadades(c.rel.c_str(), md, 0x0080) & ESCRIU_MD_ERROR_ESCRIPTURA, 0) << Texts();
        // Kept both for the text checks and for the comparison after the second save. The line end
        // in the search closes the value, so "resolution=50" would not pass for 5.
        std::string primer = tvtest::ReadFile(c.fitxer);
        // The file's own text: the resolution, and no resolution units of its own.
        EXPECT_NE(primer.find(std::string("resolution=") + c.resolucio + "\r\n"), std::string::npos) << primer;
        EXPECT_EQ(primer.find("ResolutionUnits"), std::string::npos) << primer;
        // Makes the second read start from the saved file and not from content held since the
        // first read or the save.
        OblidaFitxerINI(c.rel.c_str());
        METADADES_CAPA *altre = nullptr;
        ASSERT_EQ(LlegeixMetadades(c.rel.c_str(), &altre, nullptr, 0), 0) << Texts();
        ASSERT_NE(altre, nullptr);
        EXPECT_STREQ(altre->SRH.ResolutionUnits, "m");
        EXPECT_EQ(ComparaMetadades(md, altre, 0), 0);
        EXPECT_EQ(EscriuMetadades(c.rel.c_str(), altre, 0x0080) & ESCRIU_MD_ERROR_ESCRIPTURA, 0) << Texts();
        // The second save starts from the reread record, so equal text shows that reading and
        // writing settle after one round and that inherited units do not creep into the REL.
        EXPECT_EQ(tvtest::ReadFile(c.fitxer), primer);
        AlliberaMetadades(altre);
        AlliberaMetadades(md);
        EXPECT_EQ(Texts(), "");
    }
}

// Arc and node files without a parent take the reference system of the sibling that belongs to the series.
TEST_F(LecturaJerarquia, ArcAndNodeFilesTakeTheirSiblingsSystem)
{
    // States a system but no units. Read alone it gives "?", so "m" in the record proves that the
    // reader reached multi.rel by way of a sibling.
    const std::string local = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemDefinition=Local\n";
    Rel("multi.rel", "006", "##Multiserie##", local + "unitats=m\n");
    const std::string amb_pare = "parentIdentifierFile1=multi.rel\n" + local;
    struct Cas {
        const char *nom;
        // The siblings written beside it: "P" names the Multiseries, "p" names none; the same for "A" and "a".
        const char *germans;
        // Expected units. With "aP", nodA.rel names no parent but nodP.rel does, and the node file
        // still gets "m"; with "P" alone it gets "?".
        const char *unitats;
    } casos[] = {
        {"arcA.rel", "P", "m"},
        {"arcA.rel", "p", "?"},
        {"nodN.rel", "aP", "m"},
        {"nodN.rel", "AP", "m"},
        {"nodN.rel", "P", "?"}, // without its arc REL the polygon sibling is not tried
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string base = std::string(c.nom).substr(0, 3);
        // Siblings left from an earlier case would change the result: the fourth case writes
        // nodA.rel, and if it stayed, the fifth would no longer test a missing arc REL. The INI
        // functions must forget the paths too, because a removed file could still be answered from
        // memory.
        for (char g : std::string("PAN")) {
            std::string f = carpeta + "/" + base + g + ".rel";
            std::remove(f.c_str());
            OblidaFitxerINI((w + "\\" + base + g + ".rel").c_str());
        }
        for (const char *g = c.germans; *g; g++) {
            bool pare = isupper((unsigned char)*g);
            // The letter is upper-cased for the file name in both cases; its original case only
            // decides whether the text begins with the parent key.
            Rel(base + (char)toupper((unsigned char)*g) + ".rel", "005", "##CapaFull##", pare ? amb_pare : local);
        }
        // Written after the clean-up, which also removes this name. It never names a parent
        // itself.
        std::string rel = Rel(c.nom, "005", "##CapaFull##", local);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULA), 0) << c.nom << c.germans << Texts();
        ASSERT_NE(md, nullptr);
        EXPECT_STREQ(md->SRH.unitats, c.unitats) << c.nom << " " << c.germans;
        AlliberaMetadades(md);
    }
}

// Version 5.1 is the case that separates the two functions: it is at least 5 but not 5.0. A REL
// without a [VERSIO] section satisfies neither.
TEST_F(LecturaJerarquia, MetadataVersionTests)
{
    struct Cas {
        const char *versio;
        int es50, almenys5;
    } casos[] = {
        {"[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n", 1, 1},
        {"[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=1\n", 0, 1},
        {"[VERSIO]\nVersMetaDades=4\n", 0, 0},
        {"[METADADES]\nFileIdentifier=x\n", 0, 0},
    };
    for (const Cas &c : casos) {
        tvtest::WriteFile(carpeta + "/versio.rel", c.versio);
        std::string r = w + "\\versio.rel";
        // Each round rewrites the same versio.rel, so the previous version must be forgotten
        // before asking.
        OblidaFitxerINI(r.c_str());
        EXPECT_EQ(EsVersioMetadades50(r.c_str()), c.es50) << c.versio;
        EXPECT_EQ(EsVersioMetadadesAlMenys5(r.c_str()), c.almenys5) << c.versio;
    }
}

// The tables are found by following joins. In the first case ID_FULL joins FULLS, whose section
// names fulls.dbf; there ID_TALL joins A, which stands for TT, and that section names t.dbf. No
// main table file is named, so the main table is m.dbf, after m.rel itself.
TEST_F(LecturaJerarquia, TablesOfTheSeries)
{
    // Used by the two cases whose sheets table is a REL: its main table is fulls_dades.dbf, and
    // its ID_TALL join leads to talls.dbf.
    tvtest::WriteFile(carpeta + "/fulls.rel", "[TAULA_PRINCIPAL]\nNomFitxer=fulls_dades.dbf\n"
                                              "[TAULA_PRINCIPAL:ID_TALL]\nIndexsJoinTaula=T\nJoinTaula_T=TALLS\n"
                                              "[TAULA_TALLS]\nNomFitxer=talls.dbf\n");
    struct Cas {
        const char *nom, *rel;
        // With 1, a sheets table given as a REL is replaced by that REL's main table,
        // fulls_dades.dbf; with 0 the answer is fulls.rel itself. The reported section differs as
        // well, but the cuts table is found through the REL either way.
        int segueix;
        // Expected files, relative to the folder of m.rel; an empty string means that no such
        // table is found. In the last case the blanks around "A" and "B" are ignored, and SA names
        // no file, so SB supplies the themes table.
        const char *fulls, *seccio, *temes, *talls, *principal;
    } casos[] = {
        {"joined by name", "[TAULA_PRINCIPAL:ID_FULL]\nIndexsJoinTaula=FULLS\nJoinTaula_FULLS=FULLS\n"
                           "[TAULA_FULLS]\nNomFitxer=fulls.dbf\n[TAULA_FULLS:ID_TALL]\nIndexsJoinTaula=A\nJoinTaula_A=TT\n"
                           "[TAULA_TT]\nNomFitxer=t.dbf\n",
         0, "fulls.dbf", "TAULA_FULLS", "", "t.dbf", "m.dbf"},
        {"a REL, followed", "[TAULA_PRINCIPAL]\nNomFitxer=multi.dbf\n[TAULA_PRINCIPAL:ID_FULL]\nIndexsJoinTaula=F\n"
                            "JoinTaula_F=FULLS\n[TAULA_FULLS]\nNomFitxer=fulls.rel\n",
         1, "fulls_dades.dbf", "TAULA_FULLS", "", "talls.dbf", "multi.dbf"},
        {"a REL, not followed", "[TAULA_PRINCIPAL:ID_FULL]\nIndexsJoinTaula=F\nJoinTaula_F=FULLS\n"
                                "[TAULA_FULLS]\nNomFitxer=fulls.rel\n",
         0, "fulls.rel", "TAULA_PRINCIPAL", "", "talls.dbf", "m.dbf"},
        {"first name without a file", "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula= A , B\nJoinTaula_A=SA\n"
                                      "JoinTaula_B=SB\n[TAULA_SA]\n[TAULA_SB]\nNomFitxer=..\\temes.dbf\n",
         0, "", "", "..\\temes.dbf", "", "m.dbf"},
    };
    for (const Cas &c : casos) {
        tvtest::WriteFile(carpeta + "/m.rel", c.rel);
        std::string rel = w + "\\m.rel";
        OblidaFitxerINI(rel.c_str());
        // Builds the full path expected from the library. An empty name stays empty, and
        // "..\temes.dbf" becomes temes.dbf in the folder above w, because the result is expected
        // with the ".." already resolved.
        auto a = [&](const char *nom) -> std::string {
            if (!nom[0]) return "";
            if (!strncmp(nom, "..\\", 3)) return w.substr(0, w.rfind('\\')) + "\\" + (nom + 3);
            return w + "\\" + nom;
        };
        // Starts with a value no case expects, so the last case, which wants an empty section,
        // shows that the buffer is written even when no sheets table is found.
        char seccio[64] = "x";
        EXPECT_EQ(std::string(DonaFitxerTaulaFulls(rel.c_str(), c.segueix, seccio, sizeof seccio)), a(c.fulls)) << c.nom;
        EXPECT_STREQ(seccio, c.seccio) << c.nom;
        EXPECT_EQ(std::string(DonaFitxerTaulaTemes(rel.c_str(), c.segueix)), a(c.temes)) << c.nom;
        EXPECT_EQ(std::string(DonaFitxerTaulaTalls(rel.c_str(), c.segueix)), a(c.talls)) << c.nom;
        EXPECT_EQ(std::string(DonaFitxerTaulaPrincipal(rel.c_str())), a(c.principal)) << c.nom;
    }
}

// Languages of a record by code, in slot order.
void PosaIdiomesAlternatiu(METADADES_CAPA *md, std::initializer_list<const char *> codis)
{
    IDIOMES_METADADES &i = md->metadades.idiomes;
    // All four are cleared first, so a language missing from the list reads as absent. For {"cat",
    // "eng"} the Catalan slot becomes 0, the English one 1, and the other two stay absent.
    i.slot_catala = i.slot_castella = i.slot_angles = i.slot_altre = SLOT_IDIOMA_ABSENT;
    int s = 0;
    for (const char *c : codis) {
        strcpy(i.idioma[s].codi, c);
        // Any code other than these three shares slot_altre, which holds one index, so a list
        // should have at most one such code.
        int32_t *slot = !strcmp(c, "cat") ? &i.slot_catala : !strcmp(c, "spa") ? &i.slot_castella
                        : !strcmp(c, "eng")                 ? &i.slot_angles
                                                            : &i.slot_altre;
        *slot = s++;
    }
    for (; s < N_IDIOMES_MD; s++) i.idioma[s].codi[0] = '\0';
}

// In the second case both records have two languages and both use slot_altre, but for "deu" and
// "fra". The refusal shows that the codes themselves are compared, not just which slots are taken.
TEST_F(LecturaJerarquia, AlternativeRelLanguagesMustBeASubset)
{
    struct Cas {
        std::initializer_list<const char *> propi, alternatiu;
        int resultat;
    } casos[] = {
        {{"cat", "spa", "eng"}, {"cat", "eng"}, 0},
        {{"cat", "deu"}, {"cat", "fra"}, 1},
        {{"cat"}, {"cat", "eng"}, 1},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        METADADES_CAPA *o = CreaMetadades(), *a = CreaMetadades();
        PosaIdiomesAlternatiu(o, c.propi);
        PosaIdiomesAlternatiu(a, c.alternatiu);
        // The merge leaves the alternative record with the caller whether it succeeds or refuses,
        // so both are released below.
        EXPECT_EQ(FusionaMetadadesAlternatives(o, a), c.resultat);
        EXPECT_EQ(Texts(), c.resultat ? "The metadata languages in alternative REL should be the same set of languages "
                                        "in own REL or a subset of them.\n"
                                      : "");
        AlliberaMetadades(o);
        AlliberaMetadades(a);
    }
}

// What the own record takes from the alternative one is its own copy, marked 7, and never written to the
// own REL.
TEST_F(LecturaJerarquia, AlternativeRelPartsAreOwnedAndNotWritten)
{
    // The languages are placed so that English is slot 1 in the own record and slot 0 in the
    // alternative one. A merge that copied slot by slot would put English text under Catalan.
    METADADES_CAPA *o = CreaMetadades(), *a = CreaMetadades();
    PosaIdiomesAlternatiu(o, {"cat", "eng"});
    PosaIdiomesAlternatiu(a, {"eng"});
    strcpy(o->FileIdentifier, "propi_id");
    a->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(a->SRH.HorizontalSystemIdentifier, "EPSG:32631");
    a->DescEspacial.env = {1, 2, 3, 4};
    strcpy(a->DescEspacial.geographicIdentifier[0], "alt_geo");
    a->DescEspacial.DescripcioExtensio.text[0] = strdup("alt_desc");
    strcpy(a->DescEspacial.CentreEscenaNominal, "alt_centre");
    strcpy(a->VisioGeneral.AspectesTecnics.ArcSource, "alt_arcs.arc");
    // One party both hold, one only the alternative record holds.
    auto party = [](METADADES_CAPA *m, const char *nom, uint8_t rol) {
        // Appends one party to the list. realloc leaves the added bytes undefined, so they are
        // zeroed before the name and role are set; the inheritance level of 0 checked later for
        // "comu" depends on that.
        VISIO_GENERAL &v = m->VisioGeneral;
        v.Organismes = (DADES_ORGANISME *)realloc(v.Organismes, sizeof(DADES_ORGANISME) * (v.nOrganismes + 1));
        memset(&v.Organismes[v.nOrganismes], 0, sizeof(DADES_ORGANISME));
        strcpy(v.Organismes[v.nOrganismes].OrganisationName, nom);
        v.Organismes[v.nOrganismes++].role = rol;
    };
    party(o, "comu", 8);
    party(a, "comu", 8);
    party(a, "alt", 8);
    ASSERT_EQ(FusionaMetadadesAlternatives(o, a), 0) << Texts();
    // Released before the checks on purpose: a text or party list merely shared with the
    // alternative record would now point to freed memory.
    AlliberaMetadades(a);

    EXPECT_STREQ(o->SRH.HorizontalSystemIdentifier, "EPSG:32631");
    EXPECT_EQ(o->SRH.MarcaDefinicio, NIVELL_HERENCIA_REL_ALTERNATIU);
    EXPECT_EQ(o->DescEspacial.env.MaxY, 4);
    EXPECT_EQ(o->DescEspacial.FlagEnv, NIVELL_HERENCIA_REL_ALTERNATIU);
    // English sits in slot 1 of the own record: the text moves there, and Catalan stays empty.
    EXPECT_STREQ(o->DescEspacial.geographicIdentifier[0], "");
    EXPECT_STREQ(o->DescEspacial.geographicIdentifier[1], "alt_geo");
    EXPECT_EQ(o->DescEspacial.DescripcioExtensio.text[0], nullptr);
    ASSERT_NE(o->DescEspacial.DescripcioExtensio.text[1], nullptr);
    EXPECT_STREQ(o->DescEspacial.DescripcioExtensio.text[1], "alt_desc");
    // Two and not three: "comu" has the same name and role in both records and is kept once.
    ASSERT_EQ(o->VisioGeneral.nOrganismes, 2u);
    // One role: sorted by the organisation's name.
    EXPECT_STREQ(o->VisioGeneral.Organismes[0].OrganisationName, "alt");
    EXPECT_EQ(o->VisioGeneral.Organismes[0].NivellHerencia, NIVELL_HERENCIA_REL_ALTERNATIU);
    EXPECT_STREQ(o->VisioGeneral.Organismes[1].OrganisationName, "comu");
    // The shared party stays the own record's, so it does not get the alternative mark.
    EXPECT_EQ(o->VisioGeneral.Organismes[1].NivellHerencia, 0);

    std::string rel = Rel("propiP.rel", "005", "##CapaFull##", "");
    ASSERT_EQ(EscriuMetadades(rel.c_str(), o, 0), 0) << Texts();
    // The file is read directly from disk next, so nothing of it should remain in the INI cache.
    AlliberaCacheINI();
    std::string text = tvtest::ReadFile(carpeta + "/propiP.rel");
    for (const char *pres : {"EPSG:32631", "alt_geo", "alt_desc", "alt_centre", "alt_arcs", "alt\n"})
        EXPECT_EQ(text.find(pres), std::string::npos) << pres << "\n" << text;
    // Without this check an empty or unwritten file would pass all the searches above, which only
    // look for absent text.
    EXPECT_NE(text.find("propi_id"), std::string::npos) << text;
    AlliberaMetadades(o);
}

} // namespace
