// The reference-system catalogue: finding and loading master and user tables, field lookups through the
// master table, the REL file and the user table, descriptions by language, "STB#" texts, prefix searches,
// and tables whose header promises more than the file holds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "cataleg_prova.h"
#include "compat/target.h"
#include "general/codipag.h"
#include "general/ini.h"
#include "general/stb.h"

using namespace tvcat;

namespace {

const Taula kGeodesMestra = {
    {{"ID_GEODES", 40}, {"DESCGEODES", 60}, {"DESCGEOENG", 60}, {"ID_PRJ", 40}, {"UNITATS", 20}},
    {
        {"UTM-31N-ETRS89", "UTM 31N ETRS89 (cat)", "UTM 31N ETRS89 (eng)", "UTM", "m"},
        {"lat/long-WGS84", "Lat/long WGS84", "", "lat/long", ""},
        {"DOBLE", "primer", "first", "UTM", "m"},
        {"DOBLE", "segon", "second", "UTM", "m"},
        {"ESBORRAT", "esborrat", "deleted", "UTM", "m"},
    },
    {false, false, false, false, true},
};

const Taula kGeodesUsuari = {
    {{"ID_GEODES", 40}, {"DESCGEODES", 60}, {"UNITATS", 20}},
    {
        {"UTM-31N-ETRS89", "overridden", "km"},
        {"MEU", "STB#1073", "ft"},
        {"DOBLE", "tercer", "m"},
        {"DOBLE", "quart", "m"},
        {"DOBLE", "cinque", "m"},
    },
};

class CatalegSistemes : public CatalegProva {};

// A case hook that counts the characters it folds.
uint64_t g_plegats = 0;
char PlegaComptant(char c)
{
    g_plegats++;
    return (char)toupper((unsigned char)c);
}

} // namespace

TEST_F(CatalegSistemes, MasterAndUserTablesLoadAndAnswer)
{
    Escriu("M_Geodes.dbf", kGeodesMestra);
    EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 2); // no user table yet
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty()); // the user table is looked for silently
    Escriu("U_Geodes.dbf", kGeodesUsuari);
    // A missing user table is looked for once: one added later is found once the tables are released.
    EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 2);
    AlliberaTaulesCatalegSR();
    EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 0);
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA), 1);
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_GEODES, TAULA_CATALEG_SR_USUARI), 1);
    EXPECT_EQ(DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA), 5u);
    EXPECT_EQ(DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_USUARI), 5u);

    struct Cas {
        const char *camp, *clau;
        int ocurrencia;
        uint32_t flags;
        const char *esperat;
    } casos[] = {
        {"UNITATS", "UTM-31N-ETRS89", -1, 3, "m"},             // the master table wins over the user one
        {"UNITATS", "UTM-31N-ETRS89", -1, 2, "km"},            // only the user table asked
        {"UNITATS", "MEU", -1, 3, "ft"},                       // only in the user table
        {"UNITATS", "MEU", -1, 1, "<none>"},
        {"UNITATS", "utm-31n-etrs89", -1, 3, "<none>"},        // case counts without 0x40
        {"UNITATS", "utm-31n-etrs89  ", -1, 0x41, "m"},        // 0x40: case and trailing blanks ignored
        {"DESCGEODES", "DOBLE", -1, 3, "<none>"},              // duplicates stop the search
        {"DESCGEODES", "DOBLE", 1, 3, "segon"},
        {"DESCGEODES", "DOBLE", 2, 3, "<none>"},               // past the master's matches: not the user's
        {"DESCGEODES", "DOBLE", 2, 2, "cinque"},
        {"DESCGEODES", "ESBORRAT", -1, 1, "esborrat"},         // deleted records still match
        {"NO_HI_ES", "UTM-31N-ETRS89", -1, 3, "<none>"},       // a field the table lacks
        {"UNITATS", "UTM-31N-ETRS89", -1, 0, "<none>"},        // no source asked
        {"DESCGEODES", "lat/long-WGS84", -1, 1, "Lat/long WGS84"},
        {"UNITATS", "lat/long-WGS84", -1, 1, ""},              // found, blank
        {"UNITATS", "UTM", -1, 1, "<none>"},                   // a key is never a prefix
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        EXPECT_EQ(Valor(c.camp, c.clau, c.ocurrencia, CATALEG_SR_GEODES, nullptr, nullptr, c.flags), c.esperat)
            << c.camp << " " << c.clau << " " << c.ocurrencia << " " << c.flags;
    }
    // Only the unique lookup of a duplicated key complains, naming the key and the master table.
    tvtest::ResetUser();
    Valor("DESCGEODES", "DOBLE", -1, CATALEG_SR_GEODES, nullptr, nullptr, 3);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("'DOBLE'"), std::string::npos);
    EXPECT_NE(tvtest::User().boxes[0].text.find("M_Geodes.dbf"), std::string::npos);
}

TEST_F(CatalegSistemes, RelFileCompletesTheCatalogueFromVersion4On)
{
    Escriu("M_Geodes.dbf", kGeodesMestra);
    Escriu("U_Geodes.dbf", kGeodesUsuari);
    Escriu("M_ValPrj.ini", "[UTM:31N]\r\nzone=31\r\nc_tissot=0.9996\r\n");
    Escriu("M_Ellip.dbf", Taula{{{"ID_ELLIP", 20}, {"SMAJORAXIS", -15}}, {{"Hayford", "6378388"}}});
    Escriu("rel4.rel", "[VERSIO]\nVers=4\nSubVers=3\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                       "Geodes.UNITATS=yd\nGeodes.ID_PRJ=Mercator\nEllip.SMAJORAXIS=6378137\n"
                       "Ellip_alt.SMAJORAXIS=6371000\nValPrj.Parameter0_zone=30\nValPrj.Parameter2_zone=29\n");
    Escriu("rel3.rel", "[VERSIO]\nVers=3\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nGeodes.UNITATS=yd\n");
    std::string rel4 = Cami("rel4.rel"), rel3 = Cami("rel3.rel");
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 0);
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_VALPRJ), 2);
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_ELLIP), 2);

    struct Cas {
        const char *camp, *clau;
        int ocurrencia, entrada;
        const std::string *rel;
        uint32_t flags;
        const char *esperat;
    } casos[] = {
        {"UNITATS", "UTM-31N-ETRS89", -1, CATALEG_SR_GEODES, &rel4, 3, "m"},  // the master table first
        {"UNITATS", "ALTRE", -1, CATALEG_SR_GEODES, &rel4, 3, "yd"},          // any key once the master lacks it
        {"UNITATS", "MEU", -1, CATALEG_SR_GEODES, &rel4, 3, "yd"},            // the REL before the user table
        {"UNITATS", "ALTRE", -1, CATALEG_SR_GEODES, &rel4, 0, "yd"},          // whatever the flags
        {"UNITATS", "ALTRE", -1, CATALEG_SR_GEODES, &rel3, 3, "<none>"},      // a REL below version 4 is not read
        {"UNITATS", "MEU", -1, CATALEG_SR_GEODES, &rel3, 3, "ft"},
        {"ID_DATUM", "ALTRE", -1, CATALEG_SR_GEODES, &rel4, 3, "<none>"},     // a key the REL lacks
        {"SMAJORAXIS", "X", -1, CATALEG_SR_ELLIP, &rel4, 3, "6378137"},
        {"SMAJORAXIS", "X", -1, CATALEG_SR_ELLIP, &rel4, 0x83, "6371000"},    // the alternative keys
        {"SMAJORAXIS", "Hayford", -1, CATALEG_SR_ELLIP, &rel4, 0x83, "6378388"},
        // The profile entry: section named by the key, key named by the field.
        {"zone", "UTM:31N", -1, CATALEG_SR_VALPRJ, nullptr, 1, "31"},
        {"zone", "utm:31n", -1, CATALEG_SR_VALPRJ, nullptr, 1, "31"},         // profile sections ignore case
        {"zone", "UTM:30N", -1, CATALEG_SR_VALPRJ, nullptr, 1, "<none>"},
        {"zone", "UTM:30N", -1, CATALEG_SR_VALPRJ, &rel4, 1, "30"},           // occurrence -1 reads Parameter0
        {"zone", "UTM:30N", 2, CATALEG_SR_VALPRJ, &rel4, 1, "29"},
        {"zone", "UTM:30N", 1, CATALEG_SR_VALPRJ, &rel4, 1, "<none>"},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(Valor(c.camp, c.clau, c.ocurrencia, c.entrada, nullptr, c.rel ? c.rel->c_str() : nullptr, c.flags),
                  c.esperat)
            << c.camp << " " << c.clau << " " << c.ocurrencia << " " << std::hex << c.flags;
    }
    // A duplicated key stops the search before the REL file is read.
    EXPECT_EQ(Valor("UNITATS", "DOBLE", -1, CATALEG_SR_GEODES, nullptr, rel4.c_str(), 3), "<none>");
    // A profile value keeps size - 1 characters; a table value size.
    EXPECT_EQ(Valor("c_tissot", "UTM:31N", -1, CATALEG_SR_VALPRJ, nullptr, nullptr, 1, 3), "0.");
    EXPECT_EQ(Valor("DESCGEODES", "UTM-31N-ETRS89", -1, CATALEG_SR_GEODES, nullptr, nullptr, 1, 3), "UTM");
}

TEST_F(CatalegSistemes, DescriptionsInTheCurrentLanguage)
{
    Escriu("M_Geodes.dbf", kGeodesMestra);
    Escriu("U_Geodes.dbf", kGeodesUsuari);
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 0);
    int idioma = TaulesStb.IdiomaActual;
    struct Cas {
        int idioma;
        const char *clau;
        const char *esperat;
        int quina;
    } casos[] = {
        {IDIOMA_ANGLES, "UTM-31N-ETRS89", "UTM 31N ETRS89 (eng)", 1},
        {IDIOMA_CATALA, "UTM-31N-ETRS89", "UTM 31N ETRS89 (cat)", 1},
        {IDIOMA_CASTELLA, "UTM-31N-ETRS89", "UTM 31N ETRS89 (cat)", 1}, // no Spanish column: the base one
        {IDIOMA_ANGLES, "lat/long-WGS84", "", 1},                       // the English column, blank
        {IDIOMA_ANGLES, "MEU", "STB#1073", 2},                          // the user table has no English column
        {IDIOMA_ANGLES, "meu", "STB#1073", 2},
        {IDIOMA_ANGLES, "CAP", "<none>", 3},
    };
    for (const Cas &c : casos) {
        TaulesStb.IdiomaActual = c.idioma;
        char out[81];
        int quina = 0;
        char *r = LlegeixDescripcioCatalegSR(out, 80, c.clau, -1, CATALEG_SR_GEODES, nullptr, nullptr,
                                             CATALEG_SR_SENSE_MAJUSCULES, &quina);
        EXPECT_EQ(r ? std::string(r) : "<none>", c.esperat) << c.idioma << " " << c.clau;
        EXPECT_EQ(quina, c.quina) << c.clau;
        EXPECT_EQ(DonaTaulaDescripcioSR(c.clau), c.quina) << c.clau;
    }
    TaulesStb.IdiomaActual = IDIOMA_CASTELLA;
    EXPECT_STREQ(DonaCampNotaIdOficialSR(), "NOTA_SPA");
    TaulesStb.IdiomaActual = IDIOMA_ANGLES;
    EXPECT_STREQ(DonaCampNotaIdOficialSR(), "NOTA_ENG");
    TaulesStb.IdiomaActual = IDIOMA_CATALA;
    EXPECT_STREQ(DonaCampNotaIdOficialSR(), "NOTA_CAT");
    TaulesStb.IdiomaActual = idioma;
    char m[11], u[11];
    EXPECT_EQ(DonaCampsDescripcioCatalegSR(CATALEG_SR_IDOFIC, m, u), 1);
}

TEST(CatalegSRText, StbTextsBecomeMessagesInTheCurrentLanguage)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string o = stb(0, 1073, IDIOMA_ACTUAL);
    struct Cas {
        const char *text;
        std::string esperat;
        int16_t numero;
    } casos[] = {
        {"STB#1073", o, 1073},
        {"stb#1073", o, 1073},
        {"Stb#3", stb(0, 3, IDIOMA_ACTUAL), 3},
        {"STB#", "STB#", 0},
        {"STB#12x", "STB#12x", 0},          // not a whole number
        {"STB#65535", "STB#65535", 0},      // beyond identifiers
        {"STB#99999999999", "STB#99999999999", 0},
        {"STB#64999", "STB#64999", 0},      // no such message
        {"Text STB#1073", "Text STB#1073", 0},
        {"", "", 0},
    };
    for (const Cas &c : casos) {
        int16_t n = -1;
        char *t = DuplicaTextAmbSTB(c.text, &n);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::string(t), c.esperat) << c.text;
        EXPECT_EQ(n, c.numero) << c.text;
        free(t);
    }
    char *t = DuplicaTextAmbSTB("STB#1073", nullptr);
    EXPECT_EQ(std::string(t), o);
    free(t);
}

TEST_F(CatalegSistemes, PrefixSearchIgnoresCaseAndTrailingBlanks)
{
    Escriu("M_IdOfic.dbf", Taula{{{"PSIDGEODES", 20}, {"ID_GEODES", 30}},
                                 {{"EPSG:25831", "UTM-31N-ETRS89"},
                                  {"EPSG:3043", "UTM-31N-ETRS89"},
                                  {"epsg:23031", "UTM-31N-ED50"},
                                  {"CRS:84", "lat/long-WGS84"}}});
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_IDOFIC), 2);
    struct Cas {
        const char *camp, *prefix;
        std::vector<uint32_t> esperat;
    } casos[] = {
        {"PSIDGEODES", "EPSG", {0, 1, 2}},
        {"PSIDGEODES", "epsg:2  \t", {0, 2}},
        {"ID_GEODES", "UTM-31N-ETRS89", {0, 1}},
        {"ID_GEODES", "UTM-31N-ETRS89-X", {}},
        {"PSIDGEODES", "", {0, 1, 2, 3}},
        {"NO_HI_ES", "E", {}},
    };
    for (const Cas &c : casos) {
        uint32_t *indexs = nullptr, n = 99;
        ASSERT_EQ(CercaPrefixCatalegSR(CATALEG_SR_IDOFIC, TAULA_CATALEG_SR_MESTRA, c.camp, c.prefix, &indexs, &n), 0);
        EXPECT_EQ(std::vector<uint32_t>(indexs, indexs + n), c.esperat) << c.camp << " " << c.prefix;
        free(indexs);
    }
    // Enough matches to grow the list several times.
    Taula gran{{{"PSIDGEODES", 20}, {"ID_GEODES", 30}}, {}};
    for (int i = 0; i < 35; i++) gran.registres.push_back({"EPSG:" + std::to_string(i), "X"});
    Escriu("U_IdOfic.dbf", gran);
    AlliberaTaulesCatalegSR(); // the user table was looked for once already
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_IDOFIC), 0);
    uint32_t *indexs = nullptr, n = 0;
    ASSERT_EQ(CercaPrefixCatalegSR(CATALEG_SR_IDOFIC, TAULA_CATALEG_SR_USUARI, "ID_GEODES", "x", &indexs, &n), 0);
    EXPECT_EQ(n, 35u);
    EXPECT_EQ(indexs[34], 34u);
    free(indexs);
    char out[41];
    EXPECT_STREQ(LlegeixCampRegistreCatalegSR(out, 40, CATALEG_SR_IDOFIC, TAULA_CATALEG_SR_USUARI, 34, "PSIDGEODES"),
                 "EPSG:34");
    EXPECT_EQ(LlegeixCampRegistreCatalegSR(out, 40, CATALEG_SR_IDOFIC, TAULA_CATALEG_SR_USUARI, 35, "PSIDGEODES"),
              nullptr);
}

TEST_F(CatalegSistemes, MissingOrDamagedMasterTablesAreReportedAndTriedAgain)
{
    // Missing: message 3 naming the last candidate path; nothing loaded.
    EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_DATUM), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("M_Datum.dbf"), std::string::npos);
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_DATUM, TAULA_CATALEG_SR_MESTRA), 0);
    EXPECT_EQ(Valor("ID_ELLIP", "ED50", -1, CATALEG_SR_DATUM, nullptr, nullptr, 3), "<none>");

    // A header that promises more records than the file holds: message 20, not loaded.
    Taula t{{{"ID_GRUP", 20}, {"ID_ELLIP", 20}}, {{"ED50", "Hayford"}, {"WGS84", "WGS 84"}}};
    std::string bytes = FesTaula(t);
    struct Cas {
        std::string bytes;
        bool carrega;
    } casos[] = {
        {bytes.substr(0, bytes.size() - 5), false},               // the last record cut short
        {bytes.substr(0, 4) + std::string("\xFF\xFF\xFF\x7F", 4) + bytes.substr(8), false}, // a huge count
        {bytes, true},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        Escriu("M_Datum.dbf", c.bytes);
        EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_DATUM), c.carrega ? 2 : 1);
        EXPECT_EQ(Valor("ID_ELLIP", "ED50", -1, CATALEG_SR_DATUM, nullptr, nullptr, 3), c.carrega ? "Hayford" : "<none>");
        if (!c.carrega) {
            ASSERT_FALSE(tvtest::User().boxes.empty());
            EXPECT_EQ(::CatalegSR[CATALEG_SR_DATUM].Mestra.Cami, nullptr);
            EXPECT_EQ(::CatalegSR[CATALEG_SR_DATUM].Mestra.Taula, nullptr);
        }
    }
    // Once loaded, a table stays as read even when the file changes.
    Escriu("M_Datum.dbf", Taula{{{"ID_GRUP", 20}, {"ID_ELLIP", 20}}, {{"ED50", "Altre"}}});
    EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_DATUM), 2);
    EXPECT_EQ(Valor("ID_ELLIP", "ED50", -1, CATALEG_SR_DATUM, nullptr, nullptr, 3), "Hayford");
    // An entry without user tables answers 0 with its master alone.
    Escriu("M_Prj.dbf", Taula{{{"ID_PRJ", 20}, {"UNITATS", 5}}, {{"UTM", "m"}}});
    EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_PRJ), 0);
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_PRJ, TAULA_CATALEG_SR_MESTRA), 1);
    EXPECT_EQ(TaulaCatalegSRDisponible(CATALEG_SR_PRJ, TAULA_CATALEG_SR_USUARI), 0);
    EXPECT_EQ(ObreTaulesCatalegSR(-1), 1);
    EXPECT_EQ(ObreTaulesCatalegSR(N_ENTRADES_CATALEG_SR), 1);
}

TEST_F(CatalegSistemes, NumericKeysAreMatchedAsFormattedValues)
{
    Escriu("M_Geo_KW.dbf", Taula{{{"ID_GEODES", 20}, {"ID_KEYWORD", -6}},
                                 {{"UTM-31N-ETRS89", "12"}, {"UTM-31N-ETRS89", "7"}, {"ALTRE", "12"}}});
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEO_KW), 2);
    EXPECT_EQ(Valor("ID_GEODES", "12", 0, CATALEG_SR_GEO_KW, "ID_KEYWORD", nullptr, 1), "UTM-31N-ETRS89");
    EXPECT_EQ(Valor("ID_GEODES", " 12 ", 1, CATALEG_SR_GEO_KW, "ID_KEYWORD", nullptr, 1), "ALTRE");
    EXPECT_EQ(Valor("ID_GEODES", "1234567", 0, CATALEG_SR_GEO_KW, "ID_KEYWORD", nullptr, 1), "<none>"); // too wide
    EXPECT_EQ(Valor("ID_KEYWORD", "UTM-31N-ETRS89", 1, CATALEG_SR_GEO_KW, nullptr, nullptr, 1), "7");
    EXPECT_EQ(Valor("ID_KEYWORD", "UTM-31N-ETRS89", 0, CATALEG_SR_GEO_KW, "NO_HI_ES", nullptr, 1), "<none>");
}

TEST_F(CatalegSistemes, FilesAreLookedForInTheWorkingDataFolderFirst)
{
    Escriu("m_kw.dbf", Taula{{{"ID_KEYWORD", -10}}, {{"1"}}});
    char *cami = CercaFitxerCatalegSR("m_kw.dbf");
    ASSERT_NE(cami, nullptr);
    EXPECT_EQ(std::string(cami), Cami("m_kw.dbf"));
    free(cami);
    // Without the file, the last candidate: never the data folder.
    cami = CercaFitxerCatalegSR("u_kw.dbf");
    ASSERT_NE(cami, nullptr);
    EXPECT_EQ(std::string(cami).find(Cami("")), std::string::npos);
    free(cami);
}

// Searches go through an index of the key field made on the first search: a table of a thousand systems
// searched two hundred times without regard to case folds each stored value once, and each key searched
// once. Counted through the case hook: scanning the whole table on every search (past the first match, to
// tell duplicates) folded about 200 x 1,000 values. The answers are the table's own values.
TEST_F(CatalegSistemes, SearchesFoldEachStoredValueOnce)
{
    const int n = 1000, cerques = 200;
    Taula t{{{"ID_GEODES", 20}, {"UNITATS", 10}}, {}};
    for (int i = 0; i < n; i++) t.registres.push_back({"SISTEMA-" + std::to_string(1000 + i), "u" + std::to_string(i)});
    t.registres.push_back({"sistema-1500", "repetit"}); // the same key as record 500, without regard to case
    Escriu("M_Geodes.dbf", t);
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 2);
    GANXO_CAS desat = GanxoMajuscula;
    GanxoMajuscula = PlegaComptant;
    g_plegats = 0;
    uint64_t llargada = 0;
    for (int k = 0; k < cerques; k++) {
        const int i = (k * 7 + 3) % n;
        const std::string clau = "sistema-" + std::to_string(1000 + i) + "  ";
        llargada += clau.size();
        const std::string esperat = i == 500 ? "<none>" : "u" + std::to_string(i);
        EXPECT_EQ(Valor("UNITATS", clau.c_str(), -1, CATALEG_SR_GEODES, nullptr, nullptr, 0x41), esperat) << clau;
    }
    const uint64_t plegats = g_plegats;
    // The two records of a repeated key come in file order, and the case of the key still counts without 0x40.
    EXPECT_EQ(Valor("UNITATS", "SISTEMA-1500", 0, CATALEG_SR_GEODES, nullptr, nullptr, 0x41), "u500");
    EXPECT_EQ(Valor("UNITATS", "SISTEMA-1500", 1, CATALEG_SR_GEODES, nullptr, nullptr, 0x41), "repetit");
    EXPECT_EQ(Valor("UNITATS", "sistema-1500", -1, CATALEG_SR_GEODES, nullptr, nullptr, 1), "repetit");
    EXPECT_EQ(Valor("UNITATS", "sistema-1501", -1, CATALEG_SR_GEODES, nullptr, nullptr, 1), "<none>");
    GanxoMajuscula = desat;
    EXPECT_LE(plegats, uint64_t(n + 1) * 20 + llargada) << "characters folded by " << cerques << " searches";
}

// A user table that is not there is looked for once: the lookups that follow search no folder for it.
TEST_F(CatalegSistemes, AMissingUserTableIsLookedForOnce)
{
    Escriu("M_Geodes.dbf", kGeodesMestra);
    Escriu("M_IdOfic.dbf", Taula{{{"PSIDGEODES", 40}, {"ID_GEODES", 40}}, {{"EPSG:25831", "UTM-31N-ETRS89"}}});
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 2);
    ASSERT_EQ(ObreTaulesCatalegSR(CATALEG_SR_IDOFIC), 2);
    const compat::NameLookups abans = compat::CountedNameLookups();
    for (int k = 0; k < 20; k++) {
        EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 2);
        EXPECT_EQ(ObreTaulesCatalegSR(CATALEG_SR_IDOFIC), 2);
        EXPECT_EQ(Valor("UNITATS", "UTM-31N-ETRS89", -1, CATALEG_SR_GEODES, nullptr, nullptr, 3), "m");
        EXPECT_EQ(Valor("ID_GEODES", "EPSG:25831", -1, CATALEG_SR_IDOFIC, nullptr, nullptr, 3), "UTM-31N-ETRS89");
    }
    const compat::NameLookups despres = compat::CountedNameLookups();
    EXPECT_EQ(despres.lookups, abans.lookups);
    EXPECT_EQ(despres.listings, abans.listings);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
