// System identifiers: the conversions between catalogue identifiers, short official forms, URNs and
// definition-service addresses (with texts that do not fit or are not what they seem), the lists of
// official identifiers with the user table's precedence, summaries, and the fixed identifiers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crea_prova.h"
#include "refsys/ids_sr.h"

using namespace tvcrea;

namespace {

// The shape shared by the conversions under test: the identifier is rewritten in place within the
// given number of bytes, and the result is 1 if it was converted or 0 if not.
typedef int (*Conversio)(char *, size_t);

struct CasConversio {
    const char *entrada;
    int resultat;
    const char *sortida; // null: unchanged
};

// Runs one conversion over a table of inputs, checking both the result and the text left in the
// buffer. A null sortida makes the input itself the expected text, so a refused conversion that
// altered its argument would fail.
void ProvaConversio(Conversio f, const char *nom, std::initializer_list<CasConversio> casos, size_t mida = 80)
{
    for (const CasConversio &c : casos) {
        // The buffer has at least 300 bytes even when the conversion is told of fewer, so an input
        // longer than mida still fits whole. As it is zero-filled and strncpy leaves the last byte
        // alone, the text is terminated.
        std::vector<char> id(mida > 300 ? mida : 300, '\0');
        strncpy(id.data(), c.entrada, id.size() - 1);
        EXPECT_EQ(f(id.data(), mida), c.resultat) << nom << ": " << c.entrada;
        EXPECT_STREQ(id.data(), c.sortida ? c.sortida : c.entrada) << nom << ": " << c.entrada;
    }
}

// These two wrappers fix the flags so that ConverteixURLAIdOficial fits the common signature:
// without flags for addresses alone, and with the flag that also accepts identifiers of the
// catalogue.
int URL(char *id, size_t mida) { return ConverteixURLAIdOficial(id, mida, 0); }
int URLAmbCataleg(char *id, size_t mida) { return ConverteixURLAIdOficial(id, mida, ID_GEODES_ACCEPTA_CATALEG); }

// Fixture for the cases that need catalogue tables. The IdsSRSenseCataleg cases do without it,
// which shows that those conversions work on the text alone.
class IdsSR : public Cataleg {
  protected:
    void SetUp() override
    {
        // The override hides the base version, so that one is called explicitly, and before the
        // catalogue is written.
        Cataleg::SetUp();
        EscriuCataleg();
    }
};

} // namespace

TEST(IdsSRSenseCataleg, URNsAndShortForms)
{
    // Upper and lower case are accepted and the result is normalised, the version is dropped, and
    // OGC's CRS84 becomes CRS:84.
    ProvaConversio(ConverteixURNAIdOficial, "URN",
                   {
                       {"urn:ogc:def:crs:EPSG::4326", 1, "EPSG:4326"},
                       {"urn:ogc:def:crs:EPSG:9.8:4326", 1, "EPSG:4326"},
                       {"URN:OGC:DEF:CRS:epsg::25831", 1, "EPSG:25831"},
                       {"urn:ogc:def:crs:OGC:1.3:CRS84", 1, "CRS:84"},
                       {"urn:ogc:def:crs:IGNF::LAMB93", 0, nullptr},   // neither EPSG nor OGC
                       {"urn:ogc:def:crs:EPSGX::4326", 0, nullptr},    // authority over four characters
                       {"urn:ogc:def:crsx:EPSG::4326", 0, nullptr},    // object type not crs
                       {"urn:ogc:def:crs", 0, nullptr},                // shorter than 15 characters
                       {"urn:ogc:def:crs:EPSG", 0, nullptr},           // runs out before the version
                       {"urn:ogc:def:crs:EPSG:4326", 0, nullptr},      // no separator before the code
                       {"http://x/urn:ogc:def:crs:EPSG::1", 0, nullptr},
                   });
    ProvaConversio(ConverteixIdOficialAURN, "to URN",
                   {
                       {"EPSG:25831", 1, "urn:ogc:def:crs:EPSG::25831"},
                       {"epsg:4326", 1, "urn:ogc:def:crs:EPSG::4326"},
                       {"CRS:84", 1, "urn:ogc:def:crs:OGC:1.3:CRS84"},
                       {"IGNF:LAMB93", 0, nullptr},
                       {"EPSG4326", 0, nullptr},
                   });
    // Results are cut to the room given, never beyond it.
    ProvaConversio(ConverteixIdOficialAURN, "to URN, short room", {{"EPSG:25831", 1, "urn:ogc:def:crs:EP"}}, 19);
    // Seven bytes hold six characters and the terminator. The result is still 1, so the return
    // value does not tell a caller that the code was cut; the room of 19 above behaves alike, with
    // 18 characters kept.
    ProvaConversio(ConverteixURNAIdOficial, "URN, short room", {{"urn:ogc:def:crs:EPSG::25831", 1, "EPSG:2"}}, 7);

    // The suffix goes from the hyphen to the end, trailing blanks included. Blanks before the
    // hyphen go too, as the second text shows, and a text without a suffix gives 0 and stays as it
    // was.
    char id[80] = "EPSG:25831-2 \t";
    EXPECT_EQ(TreuSufixIdOficial(id), 1);
    EXPECT_STREQ(id, "EPSG:25831");
    strcpy(id, "EPSG:25831 -2");
    EXPECT_EQ(TreuSufixIdOficial(id), 1);
    EXPECT_STREQ(id, "EPSG:25831");
    strcpy(id, "EPSG:25831");
    EXPECT_EQ(TreuSufixIdOficial(id), 0);
    EXPECT_STREQ(id, "EPSG:25831");
}

TEST(IdsSRSenseCataleg, DefinitionServiceAddresses)
{
    // For EPSG the digits after the prefix are read up to the first other character, so "4326abc"
    // gives EPSG:4326, but at least one digit is needed. CRS84 has to match to its end, so
    // "CRS84x" is refused.
    ProvaConversio(URL, "address",
                   {
                       {"http://www.opengis.net/def/crs/EPSG/0/25831", 1, "EPSG:25831"},
                       {"https://www.opengis.net/def/crs/EPSG/0/25831", 1, "EPSG:25831"},
                       {"HTTP://WWW.OPENGIS.NET/DEF/CRS/EPSG/0/4326abc", 1, "EPSG:4326"},
                       {"http://opengis.net/def/crs/EPSG/0/3043", 1, "EPSG:3043"},
                       {"http://www.opengis.net/def/crs/OGC/1.3/CRS84", 1, "CRS:84"},
                       {"https://www.opengis.net/def/crs/ogc/1.3/crs84", 1, "CRS:84"},
                       {"http://www.opengis.net/def/crs/EPSG/0/", 0, nullptr},     // nothing after the prefix
                       {"http://www.opengis.net/def/crs/EPSG/0/abc", 0, nullptr},  // no digit
                       {"http://www.opengis.net/def/crs/OGC/1.3/CRS84x", 0, nullptr},
                       {"http://example.com/def/crs/EPSG/0/4326", 0, nullptr},     // another host
                       {"ftp://www.opengis.net/def/crs/EPSG/0/4326", 0, nullptr},
                       {"EPSG:4326", 0, nullptr},
                   });
    // Digits that no longer fit are dropped.
    ProvaConversio(URL, "short room", {{"http://www.opengis.net/def/crs/EPSG/0/25831", 1, "EPSG:25"}}, 8);
    // A suffix or trailing blank is removed first and the authority's case is normalised. These
    // inputs are already official identifiers, so no catalogue is consulted for them.
    ProvaConversio(ConverteixIdAURL, "to address",
                   {
                       {"EPSG:25831-2", 1, "http://www.opengis.net/def/crs/EPSG/0/25831"},
                       {"epsg:4326 ", 1, "http://www.opengis.net/def/crs/EPSG/0/4326"},
                       {"crs:84", 1, "http://www.opengis.net/def/crs/OGC/1.3/CRS84"},
                   });
}

TEST(IdsSRSenseCataleg, FixedIdentifiers)
{
    // fus and familia are -1 where the identifier has none. In this table family 0 goes with
    // WGS84, 1 with ETRS89 and 2 with ED50 and its variants.
    struct Cas {
        const char *id;
        int fus, predefinit, familia;
    } casos[] = {
        {"UTM-28N-PicoDeLasNieves", 28, 0, -1},
        {"utm-28n-wgs84", 28, 1, 0},
        {"UTM-29N-ED50-PS", 29, 1, 2},
        {"UTM-29N-ETRS89", 29, 1, 1},
        {"UTM-30N-PS", 30, 1, 2},
        {"UTM-30N-S/IGN", 30, 1, 2},
        {"UTM-31N-UB/ICC", 31, 1, 2},
        {"UTM-31N-ETRS89", 31, 1, 1},
        {"UTM-32N-ETRS89", -1, 0, -1},
        {"lat/long-WGS84", -1, 1, -1},
        {"Lambert_Conformal_Conic-AND01", -1, 1, 3},
        {"Lambert_Azimuthal_Equal_Area-ETRS89", -1, 1, 1},
        {"Lambert_Azimuthal_Equal_Area-WGS84", -1, 1, -1},
        {"Mercator-ED50", -1, 1, 2},
        {"mercator-wgs84", -1, 1, 0},
        {"Transverse_Mercator-ETRS89", -1, 1, 1},
        {"", -1, 0, -1},
    };
    // The three answers are independent: UTM-28N-PicoDeLasNieves has a zone but is not predefined,
    // and lat/long-WGS84 is predefined without a family. The zone is not simply read from the
    // digits either, as UTM-32N-ETRS89 gives -1.
    for (const Cas &c : casos) {
        EXPECT_EQ(DonaFusUTMDeIdGeodes(c.id), c.fus) << c.id;
        EXPECT_EQ(EsSistemaReferenciaPredefinit(c.id), c.predefinit) << c.id;
        EXPECT_EQ(DonaFamiliaDatumDeIdGeodes(c.id), c.familia) << c.id;
    }
}

TEST_F(IdsSR, CatalogueIdentifiersFromOfficialOnes)
{
    // Without the flag a catalogue identifier is left alone with result 0; with it the same
    // identifier is accepted and rewritten in the catalogue's own case. An identifier not found
    // comes back untouched, percent signs included.
    struct Cas {
        const char *entrada;
        int flags;
        int resultat;
        const char *sortida;
    } casos[] = {
        {"EPSG:25831", 0, 1, "UTM-31N-ETRS89"},
        {"epsg:25831", 0, 1, "UTM-31N-ETRS89"},
        {"UTM-31N-ETRS89", 0, 0, "UTM-31N-ETRS89"},           // not an official identifier
        {"utm-31n-etrs89", ID_GEODES_ACCEPTA_CATALEG, 1, "UTM-31N-ETRS89"}, // the catalogue's own form
        {"EPSG:4326", ID_GEODES_ACCEPTA_CATALEG, 1, "lat/long-WGS84"},
        {"EPSG:1", ID_GEODES_ACCEPTA_CATALEG, 0, "EPSG:1"},
        {"EPSG:%s%n", ID_GEODES_ACCEPTA_CATALEG, 0, "EPSG:%s%n"},
    };
    for (const Cas &c : casos) {
        char id[80];
        strcpy(id, c.entrada);
        EXPECT_EQ(ConverteixAIdGeodes(id, sizeof id, nullptr, c.flags), c.resultat) << c.entrada;
        EXPECT_STREQ(id, c.sortida) << c.entrada;
    }
    // A long identifier read from a file: the answer is bounded by the room given.
    char corta[6] = "EPSG:";
    std::string llarg(400, '9');
    std::vector<char> gran(llarg.begin(), llarg.end());
    // The vector was filled from the characters of a string and has no terminator until this zero
    // is added.
    gran.push_back(0);
    EXPECT_EQ(ConverteixAIdGeodes(gran.data(), gran.size(), nullptr, ID_GEODES_ACCEPTA_CATALEG), 0);
    strcpy(corta, "EPSG");
    // Without its colon "EPSG" is no official identifier, so it is not converted.
    EXPECT_EQ(ConverteixAIdGeodes(corta, sizeof corta, nullptr, 0), 0);

    // With 1 as the last argument the two must name the same system, whatever their case or form,
    // so EPSG:25831 matches UTM-31N-ETRS89. With 0 it is enough that both belong to the same
    // group, as ED50 and its T variant do.
    EXPECT_EQ(SonMateixSistemaReferencia("UTM-31N-ETRS89", "utm-31n-etrs89", 1), 1);
    EXPECT_EQ(SonMateixSistemaReferencia("EPSG:25831", "UTM-31N-ETRS89", 1), 1);
    EXPECT_EQ(SonMateixSistemaReferencia("UTM-31N-ED50", "UTM-31N-ED50-T", 1), 0);
    EXPECT_EQ(SonMateixSistemaReferencia("UTM-31N-ED50", "UTM-31N-ED50-T", 0), 1); // same group
    EXPECT_EQ(SonMateixSistemaReferencia("UTM-31N-ED50", "UTM-31N-ETRS89", 0), 0);
    EXPECT_EQ(SonMateixSistemaReferencia("UTM-ZONA0", "UTM-31N-KM", 0), 0);       // blank groups are no group
    // None of the refusals above may show a message: not finding an identifier is an ordinary
    // answer.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IdsSR, OfficialIdentifiersOfASystem)
{
    // The prefix selects among the official identifiers of one system: UTM-31N-ETRS89 answers
    // EPSG:25831 to "EPSG:" and the address ending in 3043 to "http". Where none begins with it,
    // the result is 0 and the identifier stays.
    struct Cas {
        const char *id;
        const char *prefix;
        int resultat;
        const char *sortida;
    } casos[] = {
        {"UTM-31N-ETRS89", "EPSG:", 1, "EPSG:25831"},
        {"UTM-31N-ETRS89", "http", 1, "http://www.opengis.net/def/crs/EPSG/0/3043"},
        {"lat/long-WGS84", "CRS:", 1, "CRS:84"},
        {"lat/long-WGS84", "crs:", 0, "lat/long-WGS84"},   // the prefix's case is exact
        {"UTM-30N-ETRS89", "EPSG:", 1, "EPSG:25830"},
        {"SENSE-PRJ", "EPSG:", 0, "SENSE-PRJ"},
    };
    for (const Cas &c : casos) {
        char id[80];
        strcpy(id, c.id);
        EXPECT_EQ(DonaIdOficialDeIdGeodes(id, sizeof id, c.prefix), c.resultat) << c.id << " " << c.prefix;
        EXPECT_STREQ(id, c.sortida);
    }
    ProvaConversio(DonaCodiEPSGDeIdGeodes, "EPSG code",
                   {{"UTM-31N-ETRS89", 1, "EPSG:25831"}, {"SENSE-PRJ", 0, nullptr}});
    // Catalogue identifiers go through their official one first; lat/long-WGS84 yields the CRS84
    // address and not that of EPSG:4326. A system without an official identifier cannot be
    // converted.
    ProvaConversio(ConverteixIdAURL, "to address",
                   {
                       {"UTM-31N-ETRS89", 1, "http://www.opengis.net/def/crs/EPSG/0/25831"},
                       {"lat/long-WGS84", 1, "http://www.opengis.net/def/crs/OGC/1.3/CRS84"},
                       {"SENSE-PRJ", 0, nullptr},
                   });
    // Blanks around the brackets are ignored, but both brackets must be present. The content may
    // be official or from the catalogue, and the answer is the official identifier of the system
    // it names.
    ProvaConversio(ConverteixIdEntreClaudators, "brackets",
                   {
                       {" [OGC:CRS84] ", 1, "CRS:84"},
                       {"[lat/long-WGS84]", 1, "CRS:84"},
                       {"[EPSG:4326]", 1, "CRS:84"},       // EPSG:4326 names lat/long-WGS84
                       {"[EPSG:25831]", 1, "EPSG:25831"},
                       {"[UTM-31N-ETRS89]", 1, "EPSG:25831"},
                       {"[SENSE-PRJ]", 0, nullptr},
                       {"EPSG:25831", 0, nullptr},
                       {"[EPSG:25831", 0, nullptr},
                   });
    // Unlike the bracketed form, an official identifier that the catalogue knows is kept as
    // written, so EPSG:4326 does not turn into CRS:84. EPSG:1 has the right form but is refused,
    // as no system there has it.
    ProvaConversio(URLAmbCataleg, "address or catalogue",
                   {
                       {"EPSG:25831", 1, "EPSG:25831"},
                       {"EPSG:4326", 1, "EPSG:4326"},      // begins with EPSG: so stays EPSG
                       {"CRS:84", 1, "CRS:84"},
                       {"UTM-31N-ETRS89", 1, "EPSG:25831"},
                       {"lat/long-WGS84", 1, "CRS:84"},
                       {"EPSG:1", 0, nullptr},
                   });
}

TEST_F(IdsSR, ListsOfOfficialIdentifiers)
{
    // The list and its count start empty and are passed together to the reading and releasing
    // functions. Releasing sets them back to null and 0, so the same pair serves for the next
    // reading.
    ID_OFICIAL_SR *llista = nullptr;
    uint32_t n = 0;
    // A prefix of identifiers gathers every system it begins; the URN is normalised and, being the same
    // identifier as one already listed, listed once.
    ASSERT_EQ(LlegeixIdsOficials(&llista, &n, "UTM-31N"), 0);
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < n; i++) ids.push_back(llista[i].IdOficial);
    // The order is checked too. The note read below belongs to the third entry, EPSG:23031.
    EXPECT_EQ(ids, (std::vector<std::string>{"EPSG:25831", "EPSG:3043", "EPSG:23031"}));
    EXPECT_EQ(std::string(llista[2].Nota), "Old code");
    AlliberaLlistaIdsOficials(&llista, &n);
    EXPECT_EQ(llista, nullptr);
    EXPECT_EQ(n, 0u);

    // An output-only system's identifiers are refused with its summary.
    ASSERT_EQ(LlegeixIdsOficials(&llista, &n, "NOMES-SORTIDA"), 0);
    EXPECT_EQ(n, 0u);

    ASSERT_EQ(CreaLlistaIdsOficialsEPSG(&llista, &n), 0);
    ids.clear();
    // Each identifier is joined to the system in its summary, so one comparison checks the pairing
    // and the order. EPSG:3043 is absent from this list, though the reading by prefix gave it,
    // while CRS:84 is included.
    for (uint32_t i = 0; i < n; i++) ids.push_back(std::string(llista[i].IdOficial) + "=" + llista[i].Resum.IdGeodes);
    EXPECT_EQ(ids, (std::vector<std::string>{"EPSG:25831=UTM-31N-ETRS89", "EPSG:23031=UTM-31N-ED50",
                                             "EPSG:25830=UTM-30N-ETRS89", "EPSG:4326=lat/long-WGS84",
                                             "CRS:84=lat/long-WGS84"}));
    AlliberaLlistaIdsOficials(&llista, &n);
}

TEST_F(IdsSR, UserTableSuppliesTheIdentifiersItHolds)
{
    // The user table gives EPSG:25831 to another system and adds EPSG:7777 to UTM-31N-ETRS89. The
    // first must hide the master's entry and the second must appear after the master's remaining
    // one.
    Escriu("U_IdOfic.dbf", tvcat::Taula{{{"PSIDGEODES", 60}, {"ID_GEODES", 40}, {"NOTA_ENG", 30}},
                                        {{"EPSG:25831", "UTM-31N-KM", "mine"}, {"EPSG:7777", "UTM-31N-ETRS89", ""}}});
    ID_OFICIAL_SR *llista = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(LlegeixIdsOficials(&llista, &n, "UTM-31N-ETRS89"), 0);
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < n; i++) ids.push_back(llista[i].IdOficial);
    // EPSG:25831 is the user table's (for another system): the master's is not taken.
    EXPECT_EQ(ids, (std::vector<std::string>{"EPSG:3043", "EPSG:7777"}));
    AlliberaLlistaIdsOficials(&llista, &n);

    // A user table without ID_GEODES is reported and ends the lists.
    AlliberaTaulesCatalegSR();
    // The column that should name the system is called SISTEMA here, so ID_GEODES is missing.
    Escriu("U_IdOfic.dbf", tvcat::Taula{{{"PSIDGEODES", 60}, {"SISTEMA", 40}}, {{"EPSG:1", "x"}}});
    EXPECT_EQ(LlegeixIdsOficials(&llista, &n, "UTM-31N-ETRS89"), 1);
    EXPECT_EQ(llista, nullptr);
    std::vector<std::string> c = Caixes();
    // One failed reading shows exactly one message, which gives the missing field and the path of
    // the table.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], "Field ID_GEODES cannot be found in the receptor database. -> " + Cami("U_IdOfic.dbf"));
    // The list of EPSG identifiers depends on the same user table and fails as well, leaving the
    // count at 0.
    EXPECT_EQ(CreaLlistaIdsOficialsEPSG(&llista, &n), 1);
    EXPECT_EQ(n, 0u);
    Caixes();
}

TEST_F(IdsSR, Summaries)
{
    // An unknown system is not an error: the summary takes the identifier as description and "?"
    // as units. An output-only system is refused with flags 0x1 but accepted with 0x11, and then
    // 0x10 shows in the summary's flags.
    struct Cas {
        const char *id;
        uint32_t flags;
        int resultat;
        const char *descripcio, *unitats;
        uint32_t flags_resum;
    } casos[] = {
        {"UTM-31N-ETRS89", 0x1, 0, "UTM zone 31 North, ETRS89", "m", 0},
        {"UTM-31S-ED50-T", 0x1, 0, "UTM-31S-ED50-T", "m", 0},   // blank description: the identifier
        {"NO-EXISTEIX", 0x1, 0, "NO-EXISTEIX", "?", 0},
        {"NOMES-SORTIDA", 0x1, 1, nullptr, nullptr, 0},
        {"NOMES-SORTIDA", 0x11, 0, "Output only", "m", 0x10},
    };
    for (const Cas &c : casos) {
        RESUM_SISTEMA_REFERENCIA r{};
        EXPECT_EQ(OmpleResumSistemaReferencia(&r, c.id, nullptr, c.flags), c.resultat) << c.id;
        // A refused summary stays empty, with no description to free, so the remaining checks are
        // skipped for that row.
        if (c.resultat) {
            EXPECT_EQ(r.Descripcio, nullptr);
            EXPECT_STREQ(r.IdGeodes, "");
            continue;
        }
        EXPECT_STREQ(r.IdGeodes, c.id);
        ASSERT_NE(r.Descripcio, nullptr);
        EXPECT_STREQ(r.Descripcio, c.descripcio) << c.id;
        EXPECT_STREQ(r.Unitats, c.unitats) << c.id;
        EXPECT_EQ(r.Flags, c.flags_resum);
        // The description is allocated for the caller, who has to free it; the units are not freed
        // here.
        free(r.Descripcio);
    }
}
