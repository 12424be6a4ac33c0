// Lists of reference systems: the order and origin of the items (default system, a layer's own system,
// user systems, master systems), repeats, output-only systems, the messages of an empty list, the
// operations on a list, and the default system and units of the parameter file.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crea_prova.h"
#include "general/LecQXPar.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "refsys/llistes_sr.h"

using namespace tvcrea;

namespace {

// The user's own systems: one with the identifier of a master system, one of its own.
const Taula kGeodesLlista = {
    {{"ID_GEODES", 40}, {"ID_GEOGRUP", 20}, {"DESCGEODES", 50}, {"DESCGEOENG", 50}, {"ID_PRJ", 40},
     {"ID_VALPRJ", 20}, {"UNITATS", 10}, {"ID_DATUM", 30}, {"ID_ELL_ALT", 30}, {"NOMESORTID", 1}},
    {
        {"UTM-31N-ETRS89", "", "Meu UTM 31N", "My UTM 31N", "UTM", "31N", "m", "ETRS89"},
        {"MEU-GEO", "", "Meves geogràfiques", "My geographic", "lat/long", "", "deg", "WGS 1984"},
        {"", "", "Buit", "Blank", "UTM", "31N", "m", "ETRS89"},
    },
};

// Adds to Cataleg the care of the global NomFitxerParametres: each test starts with it null, may
// point it at a file of its own through Parametres, and leaves it as it was found.
class LlistesSR : public Cataleg {
  protected:
    void SetUp() override
    {
        Cataleg::SetUp();
        anterior = NomFitxerParametres;
        // With no parameter file a list asked with flag 8 has no default item, so a test gets one
        // only after calling Parametres.
        NomFitxerParametres = nullptr;
    }
    void TearDown() override
    {
        // Must run before the free below: the global usually points at the string that propi owns.
        if (NomFitxerParametres) OblidaFitxerINI(NomFitxerParametres);
        free(propi);
        NomFitxerParametres = anterior;
        Cataleg::TearDown();
    }
    // Makes text the current parameter file. It may be called several times in a test: the path is
    // the same each time, so what is remembered of the former text has to be forgotten before the
    // next read. The global only borrows propi, so both change together.
    void Parametres(const std::string &text)
    {
        Escriu("Talvera.par", text);
        free(propi);
        propi = strdup(Cami("Talvera.par").c_str());
        OblidaFitxerINI(propi);
        NomFitxerParametres = propi;
    }
    // Identifiers in list order, so that one comparison checks content, order and repeats. A null
    // list gives an empty vector.
    static std::vector<std::string> Ids(const LLISTA_SISTEMES_REFERENCIA *l)
    {
        std::vector<std::string> v;
        for (uint32_t i = 0; l && i < l->n; i++) v.push_back(l->Items[i].IdGeodes);
        return v;
    }
    // The master systems EscriuCataleg writes: named in full, since the test files of a folder build as one
    // unit and another file may have a table of the same name.
    static std::vector<std::string> Master()
    {
        std::vector<std::string> v;
        // The first column is the identifier. The output-only record is left out because lists
        // made without flag 0x10 do not carry it.
        for (const auto &r : tvcrea::kGeodes.registres)
            if (r[0] != "NOMES-SORTIDA") v.push_back(r[0]);
        return v;
    }

    // anterior is borrowed and only put back; propi comes from strdup and belongs to the fixture.
    char *anterior = nullptr, *propi = nullptr;
};

// Flag 1 asks for the master table, 2 for the user's, 0x10 admits output-only systems and 0x100
// keeps repeats. User items go first, so when both tables hold an identifier it is the user's copy
// that stays.
TEST_F(LlistesSR, UserSystemsBeforeMasterOnesEachOnce)
{
    EscriuCataleg();
    // The third record of this table has a blank identifier and appears in none of the expected
    // lists: such records are skipped.
    Escriu("U_Geodes.dbf", kGeodesLlista);
    struct Cas {
        const char *nom;
        uint32_t flags;
        std::vector<std::string> ids;
        std::vector<uint32_t> origen; // of the first items
    };
    std::vector<std::string> mestra = Master(), usuari_i_mestra = {"UTM-31N-ETRS89", "MEU-GEO"}, dues_vegades;
    // UTM-31N-ETRS89 is in both tables; without 0x100 the master copy is dropped and the other
    // master systems keep their order.
    for (const std::string &id : mestra)
        if (id != "UTM-31N-ETRS89") usuari_i_mestra.push_back(id);
    dues_vegades = {"UTM-31N-ETRS89", "MEU-GEO"};
    dues_vegades.insert(dues_vegades.end(), mestra.begin(), mestra.end());
    std::vector<std::string> amb_sortida = mestra;
    amb_sortida.push_back("NOMES-SORTIDA");
    const Cas casos[] = {
        {"master only", 1, mestra, {1}},
        {"user only", 2, {"UTM-31N-ETRS89", "MEU-GEO"}, {2, 2}},
        {"both: the user's copy only", 1 | 2, usuari_i_mestra, {2, 2, 1}},
        {"both, repeats kept", 1 | 2 | 0x100, dues_vegades, {2, 2, 1}},
        {"output-only systems admitted", 1 | 0x10, amb_sortida, {1}},
    };
    for (const Cas &c : casos) {
        LLISTA_SISTEMES_REFERENCIA *l = CreaLlistaSistemesReferencia(c.flags, nullptr);
        ASSERT_NE(l, nullptr) << c.nom;
        EXPECT_EQ(Ids(l), c.ids) << c.nom;
        // The low four bits of Flags tell the origin; the output-only mark lies outside them. For
        // flags 1 | 2 the values 2, 2, 1 mean two user items and then the first master one. The
        // test on l->n matters because a wrong length does not stop the case.
        for (size_t i = 0; i < c.origen.size() && i < l->n; i++)
            EXPECT_EQ(l->Items[i].Flags & 0xF, c.origen[i]) << c.nom << " item " << i;
        AlliberaLlistaSistemesReferencia(l);
    }
    // The summaries carry the catalogue's descriptions and units.
    LLISTA_SISTEMES_REFERENCIA *l = CreaLlistaSistemesReferencia(1 | 2 | 0x10, nullptr);
    ASSERT_NE(l, nullptr);
    // The search ignores case, and the text expected is the one in DESCGEOENG, not the one in
    // DESCGEODES.
    EXPECT_STREQ(DonaDescripcioDeLlistaSistemes(l, "meu-geo"), "My geographic");
    EXPECT_STREQ(DonaDescripcioDeLlistaSistemes(l, "UTM-31N-ED50"), "UTM zone 31 North, ED50");
    // An unknown identifier gives an empty string, not a null pointer: EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(DonaDescripcioDeLlistaSistemes(l, "NO-HI-ES"), "");
    // Index 0 is the user's copy, the first item of the list.
    EXPECT_EQ(CercaEnLlistaSistemes(l, "utm-31n-etrs89"), 0);
    EXPECT_EQ(CercaEnLlistaSistemes(l, "NO-HI-ES"), -1);
    EXPECT_EQ(CercaEnLlistaSistemes(nullptr, "MEU-GEO"), -1);
    int i = CercaEnLlistaSistemes(l, "NOMES-SORTIDA");
    ASSERT_GE(i, 0);
    // The whole value is compared here, so no bit other than the master origin and the output-only
    // mark may be set.
    EXPECT_EQ(l->Items[i].Flags, (uint32_t)(RESUM_SR_NOMES_SORTIDA | RESUM_SR_MESTRA));
    EXPECT_STREQ(l->Items[CercaEnLlistaSistemes(l, "UTM-31N-KM")].Unitats, "km");
    AlliberaLlistaSistemesReferencia(l);
    AlliberaLlistaSistemesReferencia(nullptr);
    EXPECT_TRUE(Caixes().empty());
}

// Flag 8 asks for the default system and the second argument names the layer's metadata file. The
// default goes first, then the layer's, then the tables, and each later repeat is dropped.
TEST_F(LlistesSR, DefaultAndLayerSystemsComeFirst)
{
    EscriuCataleg();
    Parametres("[Metrica]\r\nRefSystem=EPSG:25831\r\nRefUnits=km\r\n");
    Escriu("capa.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=EPSG:23031\r\n");
    Escriu("mateix.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=EPSG:25831\r\n");
    const std::string capa = Cami("capa.rel"), mateix = Cami("mateix.rel");

    LLISTA_SISTEMES_REFERENCIA *l = CreaLlistaSistemesReferencia(8 | 1, capa.c_str());
    ASSERT_NE(l, nullptr);
    std::vector<std::string> ids = Ids(l);
    ASSERT_GE(ids.size(), 3u);
    // EPSG:25831 in the parameter file comes out as the catalogue's own identifier, which is what
    // lets it be matched against the master items.
    EXPECT_EQ(ids[0], "UTM-31N-ETRS89");
    EXPECT_EQ(l->Items[0].Flags & 0xF, (uint32_t)RESUM_SR_PER_DEFECTE);
    // The units come from RefUnits; the catalogue gives this system in metres.
    EXPECT_STREQ(l->Items[0].Unitats, "km");
    EXPECT_EQ(std::string(l->Items[0].Descripcio), "Default RefSystem: UTM zone 31 North, ETRS89");
    // The layer's official identifier names a catalogue system.
    EXPECT_EQ(ids[1], "UTM-31N-ED50");
    EXPECT_EQ(l->Items[1].Flags & 0xF, (uint32_t)RESUM_SR_REL);
    // Neither appears again among the master systems.
    std::vector<std::string> resta(ids.begin() + 2, ids.end()), esperat;
    for (const std::string &id : Master())
        if (id != "UTM-31N-ETRS89" && id != "UTM-31N-ED50") esperat.push_back(id);
    EXPECT_EQ(resta, esperat);
    AlliberaLlistaSistemesReferencia(l);

    // The layer's system equal to the default one is skipped, unless repeats are kept.
    l = CreaLlistaSistemesReferencia(8, mateix.c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Ids(l), std::vector<std::string>{"UTM-31N-ETRS89"});
    AlliberaLlistaSistemesReferencia(l);
    // With 0x100 the same system is listed twice, and the second item keeps the layer as its
    // origin.
    l = CreaLlistaSistemesReferencia(8 | 0x100, mateix.c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Ids(l), (std::vector<std::string>{"UTM-31N-ETRS89", "UTM-31N-ETRS89"}));
    EXPECT_EQ(l->Items[1].Flags & 0xF, (uint32_t)RESUM_SR_REL);
    AlliberaLlistaSistemesReferencia(l);

    // Without a parameter file there is no default item.
    NomFitxerParametres = nullptr;
    l = CreaLlistaSistemesReferencia(8, capa.c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Ids(l), std::vector<std::string>{"UTM-31N-ED50"});
    AlliberaLlistaSistemesReferencia(l);
    EXPECT_TRUE(Caixes().empty());
}

// DeixaNomesSistemesEnGraus filters the list in place, and returns 0 while items remain and 1 when
// none is left.
TEST_F(LlistesSR, OnlySystemsInDegrees)
{
    EscriuCataleg();
    Escriu("capa.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=CRS:84\r\n");
    LLISTA_SISTEMES_REFERENCIA *l = CreaLlistaSistemesReferencia(1, Cami("capa.rel").c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(DeixaNomesSistemesEnGraus(l), 0);
    // CRS:84 resolves to lat/long-WGS84, so the layer's item takes the place of the master one;
    // the filter keeps it with its origin intact.
    EXPECT_EQ(Ids(l), std::vector<std::string>{"lat/long-WGS84"});
    EXPECT_EQ(l->Items[0].Flags & 0xF, (uint32_t)RESUM_SR_REL);
    AlliberaLlistaSistemesReferencia(l);

    l = CreaLlistaSistemesReferencia(1, nullptr);
    ASSERT_NE(l, nullptr);
    // The master table holds one system in degrees, in the middle.
    EXPECT_EQ(DeixaNomesSistemesEnGraus(l), 0);
    EXPECT_EQ(Ids(l), std::vector<std::string>{"lat/long-WGS84"});
    // A second pass over a list already filtered changes nothing.
    EXPECT_EQ(DeixaNomesSistemesEnGraus(l), 0);
    // Spoils the unit text so that the only item no longer counts as one in degrees.
    l->Items[0].Unitats[0] = 'x';
    EXPECT_EQ(DeixaNomesSistemesEnGraus(l), 1);
    EXPECT_EQ(l->n, 0u);
    // A list emptied by the filter is still allocated and has to be released by the caller.
    AlliberaLlistaSistemesReferencia(l);
}

// A list with no items is returned as null, after a message that tells a table that cannot be
// opened from one that opens but has no records.
TEST_F(LlistesSR, EmptyListsSayWhy)
{
    struct Cas {
        const char *nom;
        bool mestra, usuari; // tables written (with no records)
        uint32_t flags;
        const char *missatge;
    };
    const Cas casos[] = {
        {"no tables, master asked", false, false, 1, "Cannot open m_Geodes.dbf file."},
        {"no tables, user asked", false, false, 2, "Cannot open u_Geodes.dbf file."},
        {"nothing asked", false, false, 0, "No records to show."},
        {"empty user table", true, true, 2, "No records to show. u_Geodes.dbf"},
        {"empty master table", true, false, 1, "No records to show. m_Geodes.dbf"},
        {"both empty", true, true, 1 | 2, "No records to show. m_Geodes.dbf and u_Geodes.dbf"},
    };
    // Keeps the columns, so the file is a valid table that merely has no records.
    Taula buida = tvcrea::kGeodes;
    buida.registres.clear();
    for (const Cas &c : casos) {
        // The tables of the previous case are released before their files are removed and written
        // anew, so that each case starts from what is on disk.
        AlliberaTaulesCatalegSR();
        std::remove((carpeta + "/M_Geodes.dbf").c_str());
        std::remove((carpeta + "/U_Geodes.dbf").c_str());
        if (c.mestra) Escriu("M_Geodes.dbf", buida);
        if (c.usuari) Escriu("U_Geodes.dbf", buida);
        // Called only to discard the messages gathered so far, so that those read below belong to
        // this case.
        Caixes();
        EXPECT_EQ(CreaLlistaSistemesReferencia(c.flags, nullptr), nullptr) << c.nom;
        std::vector<std::string> caixes = Caixes();
        ASSERT_FALSE(caixes.empty()) << c.nom;
        // Other messages may come before it; the reason for the empty list must be the last.
        EXPECT_EQ(caixes.back(), c.missatge) << c.nom;
    }
}

TEST_F(LlistesSR, ControlGetsEveryDescription)
{
    HINSTANCE instancia = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instancia;
    wc.lpszClassName = "ProvaLlistesSR";
    RegisterClassA(&wc);
    HWND pare =
        CreateWindowExA(0, "ProvaLlistesSR", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, instancia, nullptr);
    ASSERT_NE(pare, nullptr);
    // Without LBS_SORT the box keeps the order of insertion, so the indexes below match those of
    // items. The parent is never made visible.
    HWND llista = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 200, 200, pare, nullptr, instancia, nullptr);
    ASSERT_NE(llista, nullptr);
    std::string llarga(300, 'd');
    RESUM_SISTEMA_REFERENCIA items[2] = {};
    std::strcpy(items[0].IdGeodes, "A");
    items[0].Descripcio = strdup("First");
    std::strcpy(items[1].IdGeodes, "B");
    items[1].Descripcio = strdup(llarga.c_str());
    // The list lives on the stack, so it is not passed to AlliberaLlistaSistemesReferencia; the
    // two descriptions are freed by hand below.
    LLISTA_SISTEMES_REFERENCIA l{2, items};
    OmpleControlAmbSistemes(llista, LB_ADDSTRING, &l);
    ASSERT_EQ(SendMessageA(llista, LB_GETCOUNT, 0, 0), 2);
    // LB_GETTEXT takes no buffer size: 512 bytes would hold even the 300 characters uncut.
    char text[512];
    SendMessageA(llista, LB_GETTEXT, 0, (LPARAM)text);
    EXPECT_STREQ(text, "First");
    SendMessageA(llista, LB_GETTEXT, 1, (LPARAM)text);
    // A description of 300 characters reaches the control cut to its first 255.
    EXPECT_EQ(std::string(text), llarga.substr(0, 255));
    free(items[0].Descripcio);
    free(items[1].Descripcio);
    DestroyWindow(pare);
}

TEST_F(LlistesSR, DefaultSystemAndUnitsOfTheParameterFile)
{
    EscriuCataleg();
    char id[80], unitats[66];
    // No parameter file is set yet, so this is the built-in default; a file that exists but names
    // no system gives "plane" instead, as the first case below shows.
    DonaSistemaReferenciaPerDefecte(id, unitats);
    EXPECT_STREQ(id, "UTM-31N-ETRS89");
    EXPECT_STREQ(unitats, "m");

    struct Cas {
        const char *nom;
        std::string par;
        const char *sistema, *unitats;
    };
    const Cas casos[] = {
        {"nothing set", "[Metrica]\r\n", "plane", "?"},
        {"a catalogue system without units", "[Metrica]\r\nRefSystem=UTM-30N-ETRS89\r\n", "UTM-30N-ETRS89", "m"},
        {"units given", "[Metrica]\r\nRefSystem=lat/long-WGS84\r\nRefUnits=deg\r\n", "lat/long-WGS84", "deg"},
        {"long units cut", "[Metrica]\r\nRefUnits=" + std::string(80, 'u') + "\r\n", "plane",
         nullptr},
    };
    for (const Cas &c : casos) {
        Parametres(c.par);
        // Zeroed in every case, so no value can be left over from the one before.
        PARAMETRES_APLICACIO p{};
        LlegeixSistemaReferenciaPerDefecte(nullptr, &p);
        EXPECT_STREQ(p.RefSystem, c.sistema) << c.nom;
        EXPECT_STREQ(p.RefUnits, c.unitats ? c.unitats : std::string(65, 'u').c_str()) << c.nom;
    }
    Parametres("[Metrica]\r\nRefSystem=UTM-31N-ED50\r\nRefUnits=km\r\n");
    DonaSistemaReferenciaPerDefecte(id, unitats);
    EXPECT_STREQ(id, "UTM-31N-ED50");
    EXPECT_STREQ(unitats, "km");
    EXPECT_TRUE(Caixes().empty());

    // Without any Geodes table: "pixels" (the catalogue reports the missing tables).
    AlliberaTaulesCatalegSR();
    std::remove((carpeta + "/M_Geodes.dbf").c_str());
    // The same "plane" gave "?" as its units above, while the tables were there.
    Parametres("[Metrica]\r\nRefSystem=plane\r\n");
    PARAMETRES_APLICACIO p{};
    LlegeixSistemaReferenciaPerDefecte(nullptr, &p);
    EXPECT_STREQ(p.RefUnits, "pixels");
    EXPECT_FALSE(Caixes().empty());
}

} // namespace
