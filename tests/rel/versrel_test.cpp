/*
 * Writes small REL texts into a folder of each test's own and checks what the rel functions make
 * of them: version numbers, hierarchy level, kind of REL, and the version to give new ones. Most
 * tests walk a table of cases, giving each case a file name of its own and comparing both the
 * return value and the output parameters. The message boxes the program shows are captured, so a
 * test can demand one exact text or demand silence. The fixture renews that capture before a test
 * and releases the INI cache after it. What stands beside a REL on disk matters as well, so some
 * tests create layer and table files before the RELs.
 */
#include <gtest/gtest.h>
#include <cstdio>

#include <cstring>
#include <string>

#include "general/ini.h"
#include "relfix.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"

namespace {

class Versions : public ::testing::Test {
protected:
    // The message tables have to be open before any test runs, because expected box texts are
    // compared word for word. Resetting the user brings the box count back to zero, which the
    // checks on Caixes() rely on.
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
    // Releases what the INI reader kept, so that texts read by one test do not reach the next.
    void TearDown() override { AlliberaCacheINI(); }
    // Gives an empty string when no box was shown; the hierarchy cases that expect silence depend
    // on that.
    static std::string Caixa() { return tvtest::DarreraCaixa(); }
    static size_t Caixes() { return tvtest::User().boxes.size(); }
};

TEST_F(Versions, VersionKeysOfTheRel)
{
    relfix::Carpeta c("vers");
    // The cases sit on the edges: Vers=4 already counts as REL4 and 3 does not; a SubVers that is
    // missing or not a number reads as 0; 4294967296, one past the 32-bit range, stops at
    // 4294967295 instead of wrapping to 0; and a file with no [VERSIO] section is version 1, not
    // 0.
    struct Cas {
        const char *text;
        int rel4;
        unsigned vers, subvers;
    } casos[] = {
        {"[VERSIO]\nVers=5\nSubVers=1\n", 1, 5, 1},
        {"[VERSIO]\nVers=4\n", 1, 4, 0},
        {"[VERSIO]\nVers=3\nSubVers=x\n", 0, 3, 0},
        {"[VERSIO]\nVers=abc\n", 0, 0, 0},
        {"[VERSIO]\nVers=4294967296\n", 1, 4294967295u, 0},
        {"[PRINCIPAL]\nk=1\n", 0, 1, 0},
    };
    int i = 0;
    for (const Cas &k : casos) {
        // The counter gives v0T.rel, v1T.rel and so on; with one shared name, a case could be
        // answered from the text cached for the case before it.
        std::string rel = c.Fitxer("v" + std::to_string(i++) + "T.rel", k.text);
        EXPECT_EQ(EsVersioREL4(rel.c_str()), k.rel4) << k.text;
        EXPECT_EQ(DonaVersREL(rel.c_str()), k.vers) << k.text;
        EXPECT_EQ(DonaSubVersREL(rel.c_str()), k.subvers) << k.text;
    }
    // This path is never written: a missing file reads as version 1, like a REL without [VERSIO],
    // and raises no box.
    std::string cap = c.Cami("capT.rel");
    EXPECT_EQ(EsVersioREL4(cap.c_str()), 0);
    EXPECT_EQ(DonaVersREL(cap.c_str()), 1u);
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(Versions, SectionVersionsReadWriteAndOrder)
{
    relfix::Carpeta c("versec");
    std::string f = c.Fitxer("a.rel", "[COLOR_TEXT]\nSimb_Vers=3\nSimb_SubVers=2\nSimb_variant=bx\n");
    // The starting values differ from the ones in the file, so a member the function failed to set
    // would show up.
    VERSIO_SECCIO v{9, 9, 'z'};
    // The prefix goes in front of each key name, so Simb_Vers is read and not Vers. Of the variant
    // "bx" only the first character is kept.
    LlegeixVersioDeSeccio(f.c_str(), "COLOR_TEXT", "Simb_", &v);
    EXPECT_EQ(v.Vers, 3);
    EXPECT_EQ(v.SubVers, 2);
    EXPECT_EQ(v.variant, 'b');
    // There is no section ALTRA, so what the structure held before the call acts as the default: 7
    // and 1 must come back untouched.
    VERSIO_SECCIO d{7, 1, 0};
    LlegeixVersioDeSeccio(f.c_str(), "ALTRA", "", &d); // defaults stay
    EXPECT_EQ(d.Vers, 7);
    EXPECT_EQ(d.SubVers, 1);
    EXPECT_EQ(d.variant, 0);

    VERSIO_SECCIO w{5, 0, 0};
    ASSERT_EQ(EscriuVersioASeccio(f.c_str(), "VERSIO", "", &w), 1);
    char b[16];
    LlegeixCadenaINI("VERSIO", "Vers", "", b, sizeof b, f.c_str());
    EXPECT_STREQ(b, "5");
    // Reading with an empty default tells a written 0 from an absent key. SubVers=0 is written
    // out, whereas a variant of 0 means there is none and leaves no key behind.
    LlegeixCadenaINI("VERSIO", "SubVers", "", b, sizeof b, f.c_str());
    EXPECT_STREQ(b, "0");
    EXPECT_EQ(HiHaClauINI("VERSIO", "variant", f.c_str()), 0);

    // Vers decides first, then SubVers, then the variant: 4.3 comes before 5.0 although its
    // SubVers is larger, and no variant comes before 'a'. As a signed char 0xE9 would be negative
    // and sort before 'a'; as an unsigned byte it is 233 and sorts after 97.
    VERSIO_SECCIO a{4, 3, 0}, m{5, 0, 0}, z{5, 0, 'a'}, h{5, 0, char(0xE9)};
    EXPECT_EQ(ComparaVersions(&a, &m), -1);
    EXPECT_EQ(ComparaVersions(&m, &z), -1);
    EXPECT_EQ(ComparaVersions(&z, &m), 1);
    EXPECT_EQ(ComparaVersions(&z, &h), -1); // variants compare as unsigned bytes
    EXPECT_EQ(ComparaVersions(&m, &m), 0);
}

TEST_F(Versions, HierarchyLevels)
{
    relfix::Carpeta c("nivell");
    // A result of 1 means the level and its name cannot go together or the name is unknown; both
    // outputs then keep their -1. Without hierarchyLevel the scope is 2, while 006 gives 3. Names
    // are matched with their case, so ##serie## is refused where ##Serie## is accepted. A
    // malformed level such as "xx" only warns and falls back to scope 2.
    struct Cas {
        const char *metadades;
        int resultat, scope, nom;
        const char *caixa;
    } casos[] = {
        {"", 0, 2, 0, ""},
        {"hierarchyLevel=006\nhierarchyLevelName=##Serie##\n", 0, 3, 5, ""},
        {"hierarchyLevelName=##CapaFullPntDeTaula##\n", 0, 2, 2, ""},
        {"hierarchyLevel=006\nhierarchyLevelName=##CapaFull##\n", 1, -1, -1,
         "The Hierarchical Level Name defined on metadata (Layer-sheet) is not allowed in this Hierarchical Level "
         "(series). Cannot continue."},
        {"hierarchyLevel=005\nhierarchyLevelName=##Serie##\n", 1, -1, -1,
         "The Hierarchical Level Name defined on metadata (Series) is not allowed in this Hierarchical Level "
         "(dataset). Cannot continue."},
        {"hierarchyLevelName=##serie##\n", 1, -1, -1,
         "The Hierarchical Level Name defined on metadata (##serie##) is not recognized. Cannot continue."},
        {"hierarchyLevel=xx\n", 0, 2, 0, "*"},
    };
    int i = 0;
    for (const Cas &k : casos) {
        // Clears the box of the previous case, which Caixa() would otherwise return for a case
        // that shows none.
        tvtest::ResetUser();
        std::string rel = c.Fitxer("n" + std::to_string(i++) + "I.rel", std::string("[METADADES]\n") + k.metadades);
        int s = -1, n = -1;
        EXPECT_EQ(DonaNivellJerarquic(rel.c_str(), &s, &n), k.resultat) << k.metadades;
        EXPECT_EQ(s, k.scope) << k.metadades;
        EXPECT_EQ(n, k.nom) << k.metadades;
        // The star marks the case whose message contains the path of the file, known only at run
        // time, so the text is put together here.
        if (std::string(k.caixa) == "*") {
            EXPECT_EQ(Caixa(), "Parameter \"hierarchyLevel\" in section [METADADES] from " + rel +
                                   " file is wrong.\nIt will be ignored.");
        } else {
            EXPECT_EQ(Caixa(), k.caixa);
        }
    }
    int s;
    EXPECT_EQ(DonaNivellJerarquic(c.Cami("x.rel").c_str(), &s, nullptr), 1);
}

// A hierarchy level is a whole number in decimals with nothing after it, as the C library's scan of
// "%ld%c" takes it (the peer here); 6 is the series level.
TEST_F(Versions, HierarchyLevelNumbersReadAsTheCLibraryScansThem)
{
    relfix::Carpeta c("nivell_enter");
    // The long run of zeros ending in 6 is still 6, so many digits alone must not count as
    // overflow, while the row of nines must not be taken for the series level.
    const char *textos[] = {"006", "6", " 6", "+6", "-6", "6x", "0x6", "6.0", "06 6", "-", "+", "x6",
                            "99999999999999999999", "000000000000000000000006"};
    int i = 0;
    for (const char *t : textos) {
        std::string rel = c.Fitxer("e" + std::to_string(i++) + "I.rel", std::string("[METADADES]\nhierarchyLevel=") + t + "\n");
        long n = 0;
        char sobra;
        // A result of exactly 1 means a number was read and %c found nothing after it. For "06 6"
        // the scan returns 2, because the space lands in sobra; for "-" it returns 0.
        const bool serie = std::sscanf(t, "%ld%c", &n, &sobra) == 1 && n == 6;
        EXPECT_EQ(EsRELDeDocumentSerie(rel.c_str()), serie ? 1 : 0) << t;
    }
    // This function stays silent on malformed levels, unlike DonaNivellJerarquic, which warns
    // about them.
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(Versions, KindsOfRel)
{
    relfix::Carpeta c("kinds");
    // These files must exist before the RELs are examined: roads.arc is what makes roadsA.rel a
    // layer, while goneA.rel, with the same text and no such neighbour, is not one.
    c.Fitxer("roads.arc", "x");
    c.Fitxer("taula.dbf", "x");
    c.Fitxer("serie.pnt", "x");
    // Name and content both count. The same [VERSIO] text gives different answers under different
    // names, and an [ATTRIBUTE_DATA] section makes imatgeI.rel a layer only when it holds
    // something, as the empty one of buitI.rel shows.
    struct Cas {
        const char *nom, *text;
        int capa, tipus;
    } casos[] = {
        {"serieT.rel", "[DOCUMENT]\nTitolSerie=\n", 0, REL_DOCUMENT_SERIE}, // a layer beside it: still a series
        {"capa1.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nNomFitxer=taula.dbf\n", 0, REL_NOMES_TAULA},
        {"capa2.rel", "[VERSIO]\nVers=4\n", 0, REL_NO_DE_CAPA},
        {"capaP.rel", "[VERSIO]\nVers=4\n", 0, REL_NO_DE_CAPA},
        {"rastreg.rel", "[ATTRIBUTE_DATA]\nx=1\n", 1, REL_DE_CAPA},
        {"roadsA.rel", "[VERSIO]\nVers=4\n", 1, REL_DE_CAPA},
        {"goneA.rel", "[VERSIO]\nVers=4\n", 0, REL_NO_DE_CAPA},
        {"pntX.rel", "[METADADES]\nhierarchyLevelName=##CapaFullPntDeTaula##\n", 1, REL_DE_CAPA},
        {"serieI.rel", "[DOCUMENT]\nTitolSerie=\n", 0, REL_DOCUMENT_SERIE},
        {"taula.rel", "[TAULA_PRINCIPAL]\nTipusRelacio=RELACIO_N_N\n", 0, REL_NOMES_TAULA},
        {"propiT.rel", "[METADADES]\nFitxerRELPropi=altre.rel\n", 1, REL_AMB_FITXER_PROPI},
        {"imatgeI.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\n", 1, REL_DE_CAPA},
        {"buitI.rel", "[ATTRIBUTE_DATA]\n", 0, REL_NO_DE_CAPA},
        {"vectorV.rel", "[VERSIO]\nVers=4\n", 0, REL_NO_DE_CAPA},
        {"fitxer.txt", "[VERSIO]\nVers=4\n", 0, REL_NO_DE_CAPA},
    };
    for (const Cas &k : casos) {
        std::string rel = c.Fitxer(k.nom, k.text);
        int t = -1;
        EXPECT_EQ(EsRELDeCapa(rel.c_str(), &t), k.capa) << k.nom;
        EXPECT_EQ(t, k.tipus) << k.nom;
        // This test is narrower than EsRELDeCapa: propiT.rel counts as a layer there, but its kind
        // is REL_AMB_FITXER_PROPI, so the answer here is 0.
        EXPECT_EQ(EsRELDeCapaPerLesSevesDades(rel.c_str()), k.tipus == REL_DE_CAPA ? 1 : 0) << k.nom;
    }
    int t = -1;
    // A missing file has a kind of its own, distinct from a file that exists and is not a layer's.
    EXPECT_EQ(EsRELDeCapa(c.Cami("capA.rel").c_str(), &t), 0);
    EXPECT_EQ(t, REL_NO_EXISTEIX);
    EXPECT_EQ(EsRELDeCapaPerLesSevesDades(c.Cami("capA.rel").c_str()), 0);
    EXPECT_EQ(EsRELDeCapaPerLesSevesDades(nullptr), 0);
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(Versions, TablesSeriesAndGeodatabaseTests)
{
    relfix::Carpeta c("taules");
    c.Fitxer("t.dbf", "x");
    c.Fitxer("roads.arc", "x");
    c.Fitxer("roadsA.dbf", "x");
    std::string t = c.Fitxer("t.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=\n");
    std::string roads = c.Fitxer("roadsA.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nTipusRelacio=RELACIO_1_N_DICC\n");
    // This REL names another table's file and has an AssociatRel, and is not counted as a table's
    // REL; it still belongs to t.dbf, as checked further down.
    std::string assoc = c.Fitxer("a.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nNomFitxer=t.dbf\nAssociatRel=CODI\n");
    std::string falta = c.Fitxer("f.rel", "[TAULA_PRINCIPAL]\nk=1\n");
    std::string rel1 = c.Fitxer("r1.rel", "[PRINCIPAL]\nk=1\n");
    EXPECT_EQ(EsRELDeTaula(t.c_str()), 1);
    EXPECT_EQ(EsRELNomesDeTaula(t.c_str()), 1);
    EXPECT_EQ(EsRELDeTaula(roads.c_str()), 1);
    EXPECT_EQ(EsRELNomesDeTaula(roads.c_str()), 0); // roads.arc stands beside it
    EXPECT_EQ(EsRELDeTaula(assoc.c_str()), 0);
    EXPECT_EQ(EsRELDeTaula(falta.c_str()), 0);
    // A REL without NomFitxer goes with the table of its own base name, t.rel with t.dbf. Where
    // NomFitxer is given it decides, so a.rel belongs to t.dbf and not to a.dbf.
    EXPECT_EQ(EsRELDeTaulaDBF(t.c_str(), c.Cami("t.dbf").c_str()), 1);
    EXPECT_EQ(EsRELDeTaulaDBF(assoc.c_str(), c.Cami("t.dbf").c_str()), 1);
    EXPECT_EQ(EsRELDeTaulaDBF(assoc.c_str(), c.Cami("a.dbf").c_str()), 0);
    // A REL of version 1 is accepted with a table of another name, even one that is not on disk.
    EXPECT_EQ(EsRELDeTaulaDBF(rel1.c_str(), c.Cami("qualsevol.dbf").c_str()), 1);
    EXPECT_EQ(EsRELDeTaulaDBF(c.Cami("no.rel").c_str(), c.Cami("no.dbf").c_str()), 0);

    std::string s = c.Fitxer("sI.rel", "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n");
    EXPECT_EQ(EsRELDeDocumentSerie(s.c_str()), 1);
    EXPECT_EQ(EsRELDeMultiserie(s.c_str()), 1);
    std::string p = c.Fitxer("pT.rel", "[METADADES]\nhierarchyLevelName=##CapaFullPntDeTaula##\nparentIdentifierFile1=pare.rel\n"
                                       "[GEOMETRIA_I_TOPOLOGIA]\nNomCampCoordX=X\nNomCampCoordY=Y\n");
    EXPECT_EQ(EsCapaFullPntDeTaula(p.c_str()), 1);
    int capa = -1, pare = -1, tipus = -1;
    // Room for seven characters and the terminator, one too few for "pare.rel", so the last letter
    // is cut.
    char nom[8];
    LlegeixFitxerPareDeREL(p.c_str(), &capa, &pare, &tipus, nom, sizeof nom);
    EXPECT_EQ(capa, 1);
    EXPECT_EQ(pare, 1);
    EXPECT_STREQ(nom, "pare.re"); // bounded by the size
    // The key via is looked up in a different section for each kind of name: [ATTRIBUTE_DATA] for
    // this I.rel and [TAULA_PRINCIPAL] for the T.rel below.
    std::string g = c.Fitxer("gI.rel", "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                                       "[ATTRIBUTE_DATA]\nvia=sde\n");
    EXPECT_EQ(EsCapaDeGeoDatabaseSDE(g.c_str()), 1);
    EXPECT_EQ(EsCapaDeGeoDatabaseODBC_SDO(g.c_str()), 0);
    std::string o = c.Fitxer("oT.rel", "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                                       "[TAULA_PRINCIPAL]\nvia=ODBC_SDO\n");
    EXPECT_EQ(EsCapaDeGeoDatabaseODBC_SDO(o.c_str()), 1);
    EXPECT_EQ(EsCapaDeGeoDatabaseSDE(o.c_str()), 0);
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(Versions, VersionOfNewRels)
{
    relfix::Carpeta c("config");
    // "4+DOC" is a valid value that yields 3. Values outside the accepted ones yield 4, with a
    // message that quotes the value and the file.
    struct Cas {
        const char *valor;
        int versio;
        bool missatge;
    } casos[] = {{"4+DOC", 3, false}, {"1", 1, false}, {"4", 4, false}, {"2", 4, true}, {"x", 4, true}};
    int i = 0;
    for (const Cas &k : casos) {
        tvtest::ResetUser();
        std::string par = c.Fitxer("p" + std::to_string(i++) + ".par", std::string("[KVT]\nVersioEnCrearREL=") + k.valor + "\n");
        // The configuration stays in memory between calls, so it is released before each file is
        // read.
        AlliberaConfiguracioREL();
        LlegeixConfiguracioREL(par.c_str());
        EXPECT_EQ(DonaVersioRELACrear(), k.versio) << k.valor;
        if (k.missatge) {
            EXPECT_EQ(Caixa(), std::string("Wrong value ") + k.valor + " in key VersioEnCrearREL in section [KVT] in file " + par + ".");
        } else {
            EXPECT_EQ(Caixes(), 0u);
        }
    }
    // Leaves no configuration from the last case behind for later tests.
    AlliberaConfiguracioREL();
}

} // namespace
