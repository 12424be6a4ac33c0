// Point layers edited in place: the empty layer, the editor's sorted copy, adding (2-D and 3-D, with the
// coincidence check), deleting and moving points (merging into a point met), the table kept sorted by
// ID_GRAFIC, a failed write leaving the layer as it was, and a layer of a million points.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "validador_topologia.h"

namespace {

using giratest::Fitxers;
using tvtest::validador::F64;
using tvtest::validador::U32;

int comptador_punts = 0, fallida_punts = 0;
bool FallaEscripturaPunts()
{
    return ++comptador_punts != fallida_punts;
}

class PuntsGira : public giratest::CarpetaGira {
  protected:
    PuntsGira() : CarpetaGira("punts_gira") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        AlliberaEstructuraPunts(&e);
        CarpetaGira::TearDown();
    }
    void Crea(const char *nom = "p")
    {
        base = dir + "/" + nom;
        ASSERT_EQ(CreaCapaPuntsBuida((base + ".xyz").c_str(), "NOM", 10), 0) << Caixes();
        pnt = base + ".pnt";
        AlliberaEstructuraPunts(&e);
        ASSERT_EQ(LlegeixEstructuraPunts(pnt.c_str(), &e), 0) << Caixes();
    }
    int Afegeix(double x, double y, const uint8_t *opcions = kSenseDiari, const double *z = nullptr, int32_t nz = 0)
    {
        const PUNT_2D p{x, y};
        return AfegeixPunt(pnt.c_str(), &p, z, nz, nullptr, 0, nullptr, &e, opcions);
    }
    // Every record's ID_GRAFIC in table order.
    std::vector<long long> Ids()
    {
        tvtest::validador::Taula t;
        std::string err;
        EXPECT_TRUE(tvtest::validador::LlegeixTaula(base + "T.dbf", &t, &err)) << err;
        std::vector<long long> r;
        for (uint32_t i = 0; i < t.n; i++) {
            long long v = -1;
            t.Valor(i, "ID_GRAFIC", &v);
            r.push_back(v);
        }
        return r;
    }
    // The sorted list against the file: every number once, at the file's place, in order.
    void ComprovaEstructura()
    {
        const std::string b = tvtest::ReadFile(pnt);
        const uint32_t n = U32(b, 40);
        ASSERT_EQ(e.NPunts, n);
        std::vector<int> vistos(n, 0);
        for (uint32_t i = 0; i < n; i++) {
            const PUNT_NUMERAT &q = e.Punts[i];
            ASSERT_LT(q.numero, n);
            vistos[q.numero]++;
            EXPECT_EQ(q.punt.x, F64(b, 48 + 16ull * q.numero));
            EXPECT_EQ(q.punt.y, F64(b, 48 + 16ull * q.numero + 8));
            if (i) {
                EXPECT_LE(ComparaPunts(&e.Punts[i - 1].punt, &q.punt), 0);
            }
        }
        for (int v : vistos) EXPECT_EQ(v, 1);
    }
    static constexpr uint8_t kSenseDiari[3] = {0, OPCIO2_SENSE_DIARI, 0};
    static constexpr uint8_t kComprova[3] = {0x01, OPCIO2_SENSE_DIARI, 0};
    std::string base, pnt;
    ESTRUCTURA_PUNTS e{};
};

} // namespace

TEST_F(PuntsGira, AnEmptyLayerHasAHeaderOnlyAndATableOfIdGrafic)
{
    Crea();
    const std::string b = tvtest::ReadFile(pnt);
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(b.substr(0, 3), "PNT");
    EXPECT_EQ(U32(b, 40), 0u);
    EXPECT_EQ(F64(b, 8), 2.9e301);
    EXPECT_EQ(e.NPunts, 0u);
    EXPECT_EQ(e.Punts, nullptr);
    EXPECT_TRUE(Ids().empty());
    // An arc file is refused; capitals are accepted.
    ESTRUCTURA_PUNTS x{};
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixEstructuraPunts((base + ".arc").c_str(), &x), 1);
    EXPECT_NE(Caixes(), "");
    std::filesystem::copy_file(pnt, base + "2.PNT");
    EXPECT_EQ(LlegeixEstructuraPunts((base + "2.PNT").c_str(), &x), 0) << Caixes();
    AlliberaEstructuraPunts(&x);
}

TEST_F(PuntsGira, AnEmptyLayerDocumentsItsReferenceSystemAndUnits)
{
    Crea();
    // The program's default reference system and units (UTM 31N ETRS89, metres).
    const std::string rel = tvtest::ReadFile(base + "T.rel");
    const size_t s = rel.find("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]");
    ASSERT_NE(s, std::string::npos) << rel;
    const std::string seccio = rel.substr(s, rel.find("\n[", s + 1) - s);
    EXPECT_NE(seccio.find("HorizontalSystemIdentifier=UTM-31N-ETRS89"), std::string::npos) << seccio;
    EXPECT_NE(seccio.find("unitats=m"), std::string::npos) << seccio;
}

TEST_F(PuntsGira, AddingPointsWritesTheFileTheListAndTheTable)
{
    Crea();
    ASSERT_EQ(Afegeix(5, 7), AFEGEIX_PUNT_FET) << Caixes();
    std::string b = tvtest::ReadFile(pnt);
    EXPECT_EQ(F64(b, 8), 5);
    EXPECT_EQ(F64(b, 16), 5);
    EXPECT_EQ(F64(b, 24), 7);
    ASSERT_EQ(Afegeix(1, 9), AFEGEIX_PUNT_FET) << Caixes();
    ASSERT_EQ(Afegeix(1, 9), AFEGEIX_PUNT_FET) << Caixes(); // without the check a point may repeat one
    ComprovaEstructura();
    EXPECT_EQ(Ids(), (std::vector<long long>{0, 1, 2}));
    // With the check a coincident point is refused, nothing changed and no message.
    const auto abans = Fitxers(dir);
    tvtest::ResetUser();
    EXPECT_EQ(Afegeix(5, 7, kComprova), AFEGEIX_PUNT_COINCIDENT);
    EXPECT_EQ(Caixes(), "");
    EXPECT_TRUE(Fitxers(dir) == abans);
    ComprovaEstructura();
}

TEST_F(PuntsGira, ThreeDimensionalPointsKeepTheirValueBlocks)
{
    Crea();
    std::string b = tvtest::ReadFile(pnt);
    b[7] = char(b[7] | 0x10);
    tvtest::WriteFile(pnt, b);
    const double z1[2] = {3, 8}, z2[1] = {-4};
    ASSERT_EQ(Afegeix(1, 1, kSenseDiari, z1, 2), AFEGEIX_PUNT_FET) << Caixes();
    b = tvtest::ReadFile(pnt);
    ASSERT_EQ(b.size(), 120u + 8 * 2);
    EXPECT_EQ(F64(b, 80), 3);
    EXPECT_EQ(F64(b, 88), 8);
    EXPECT_EQ(int32_t(U32(b, 96 + 16)), -2);
    EXPECT_EQ(U32(b, 96 + 20), 120u);
    EXPECT_EQ(F64(b, 120), 3);
    ASSERT_EQ(Afegeix(2, 2, kSenseDiari, z2, 1), AFEGEIX_PUNT_FET) << Caixes();
    b = tvtest::ReadFile(pnt);
    // The first block 40 bytes on (16 for the point, 24 for the record), the new one behind it.
    EXPECT_EQ(U32(b, 112 + 20), 160u);
    EXPECT_EQ(F64(b, 160), 3);
    EXPECT_EQ(U32(b, 112 + 24 + 20), 176u);
    EXPECT_EQ(F64(b, 176), -4);
    EXPECT_EQ(F64(b, 48 + 32 + 16), -4); // the file's lowest Z
    ASSERT_NE(e.RegistresZ, nullptr);
    EXPECT_EQ(e.RegistresZ[1].nValors, -1);
    // Deleting the last one and then the only one.
    ASSERT_EQ(EsborraPunt(pnt.c_str(), 1, nullptr, &e, kSenseDiari), 0) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(pnt).size(), 120u + 16);
    ASSERT_EQ(EsborraPunt(pnt.c_str(), 0, nullptr, &e, kSenseDiari), 0) << Caixes();
    b = tvtest::ReadFile(pnt);
    EXPECT_EQ(b.size(), 48u);
    EXPECT_TRUE(b[7] & 0x10);
    EXPECT_EQ(e.RegistresZ, nullptr);
}

TEST_F(PuntsGira, DeletingRenumbersThePointsAboveAndTheirRecords)
{
    Crea();
    for (int i = 0; i < 5; i++) ASSERT_EQ(Afegeix(i, 10 - i), AFEGEIX_PUNT_FET) << Caixes();
    ASSERT_EQ(EsborraPunt(pnt.c_str(), 1, nullptr, &e, kSenseDiari), 0) << Caixes();
    ComprovaEstructura();
    EXPECT_EQ(Ids(), (std::vector<long long>{0, 1, 2, 3}));
    EXPECT_EQ(F64(tvtest::ReadFile(pnt), 48 + 16), 2);
    // A point beyond the count: a message, nothing changed.
    const auto abans = Fitxers(dir);
    tvtest::ResetUser();
    EXPECT_EQ(EsborraPunt(pnt.c_str(), 4, nullptr, &e, kSenseDiari), 1);
    EXPECT_NE(Caixes(), "");
    EXPECT_TRUE(Fitxers(dir) == abans);
    // A structure out of step with the file is refused.
    e.NPunts--;
    tvtest::ResetUser();
    EXPECT_EQ(EsborraPunt(pnt.c_str(), 0, nullptr, &e, kSenseDiari), 1);
    EXPECT_NE(Caixes(), "");
    e.NPunts++;
    EXPECT_TRUE(Fitxers(dir) == abans);
}

TEST_F(PuntsGira, MovingAPointAndMergingItIntoAnother)
{
    Crea();
    for (int i = 0; i < 4; i++) ASSERT_EQ(Afegeix(i * 10, 0), AFEGEIX_PUNT_FET) << Caixes();
    // A plain move out of the extent widens it and clears the no-coincidence flag.
    const PUNT_2D fora{50, 50};
    ASSERT_EQ(MouPunt(pnt.c_str(), 1, &fora, nullptr, 0, nullptr, &e, kSenseDiari), MOU_PUNT_MOGUT) << Caixes();
    std::string b = tvtest::ReadFile(pnt);
    EXPECT_EQ(F64(b, 48 + 16), 50);
    EXPECT_EQ(F64(b, 32), 50);
    EXPECT_FALSE(b[7] & 0x01);
    ComprovaEstructura();
    // Merge mode meeting no point: a move, and the list keeps one entry per point.
    const PUNT_2D lliure{70, 70};
    ASSERT_EQ(MouPunt(pnt.c_str(), 2, &lliure, nullptr, 0, nullptr, &e, kComprova), MOU_PUNT_MOGUT) << Caixes();
    ComprovaEstructura();
    // Merge mode onto point 3: point 2 goes, its record becomes 3's (now 2).
    const PUNT_2D sobre{30, 0};
    ASSERT_EQ(MouPunt(pnt.c_str(), 2, &sobre, nullptr, 0, nullptr, &e, kComprova), MOU_PUNT_FUSIONAT) << Caixes();
    ComprovaEstructura();
    EXPECT_EQ(U32(tvtest::ReadFile(pnt), 40), 3u);
    // The two records were byte for byte alike once relabelled: one stays.
    EXPECT_EQ(Ids(), (std::vector<long long>{0, 1, 2}));
}

TEST_F(PuntsGira, MergingKeepsTheRecordsWhenOneSideHasNone)
{
    Crea();
    for (int i = 0; i < 4; i++) ASSERT_EQ(Afegeix(i * 10, 0), AFEGEIX_PUNT_FET) << Caixes();
    // Point 3 loses its record (the table written by hand), then point 1 is merged into it.
    {
        tvtest::validador::Taula t;
        std::string err;
        ASSERT_TRUE(tvtest::validador::LlegeixTaula(base + "T.dbf", &t, &err)) << err;
        std::string b = t.b;
        b.resize(t.capcalera + 3ull * t.registre);
        b += '\x1A';
        b[4] = 3;
        tvtest::WriteFile(base + "T.dbf", b);
    }
    const PUNT_2D sobre{30, 0};
    ASSERT_EQ(MouPunt(pnt.c_str(), 1, &sobre, nullptr, 0, nullptr, &e, kComprova), MOU_PUNT_FUSIONAT) << Caixes();
    ComprovaEstructura();
    // Point 1's record is 3's now (numbered 2), after point 2's (numbered 1).
    EXPECT_EQ(Ids(), (std::vector<long long>{0, 1, 2}));
}

TEST_F(PuntsGira, AFailedWriteAtEachStepLeavesTheLayerAsItWas)
{
    Crea();
    for (int i = 0; i < 3; i++) ASSERT_EQ(Afegeix(i, i), AFEGEIX_PUNT_FET) << Caixes();
    const auto abans = Fitxers(dir);
    GanxoEscripturaGiraArc = FallaEscripturaPunts;
    for (int op = 0; op < 3; op++) {
        bool fet = false;
        for (int k = 1; k < 50 && !fet; k++) {
            SCOPED_TRACE(std::to_string(op) + " " + std::to_string(k));
            comptador_punts = 0;
            fallida_punts = k;
            tvtest::ResetUser();
            const PUNT_2D p{9, 9};
            const int r = op == 0 ? AfegeixPunt(pnt.c_str(), &p, nullptr, 0, nullptr, 0, nullptr, &e, kSenseDiari)
                          : op == 1 ? EsborraPunt(pnt.c_str(), 0, nullptr, &e, kSenseDiari)
                                    : MouPunt(pnt.c_str(), 0, &p, nullptr, 0, nullptr, &e, kSenseDiari);
            if (comptador_punts < k) {
                fet = true;
                GanxoEscripturaGiraArc = nullptr;
                tvtest::WriteFile(pnt, abans.at("p.pnt"));
                tvtest::WriteFile(base + "T.dbf", abans.at("pT.dbf"));
                AlliberaEstructuraPunts(&e);
                ASSERT_EQ(LlegeixEstructuraPunts(pnt.c_str(), &e), 0);
                GanxoEscripturaGiraArc = FallaEscripturaPunts;
                EXPECT_EQ(r, 0);
                break;
            }
            EXPECT_NE(r, 0);
            EXPECT_TRUE(Fitxers(dir) == abans);
            ComprovaEstructura();
        }
        EXPECT_TRUE(fet);
    }
}

// A million points with their table: an addition, a deletion and a move, the table sorted after each.
TEST_F(PuntsGira, AMillionPointLayerIsEditedInPlace)
{
    Crea("m");
    const uint32_t n = 1000000;
    {
        std::string b = tvtest::ReadFile(pnt);
        b.resize(48 + 16ull * n);
        for (uint32_t i = 0; i < n; i++) {
            const double x = double(i % 1000), y = double(i / 1000);
            memcpy(&b[48 + 16ull * i], &x, 8);
            memcpy(&b[48 + 16ull * i + 8], &y, 8);
        }
        const double env[4] = {0, 999, 0, 999};
        memcpy(&b[8], env, 32);
        memcpy(&b[40], &n, 4);
        tvtest::WriteFile(pnt, b);
        tvtest::validador::Taula t;
        std::string err;
        ASSERT_TRUE(tvtest::validador::LlegeixTaula(base + "T.dbf", &t, &err)) << err;
        std::string d = t.b.substr(0, t.capcalera);
        const auto [off, ample] = t.camps.at("ID_GRAFIC");
        std::string r(t.registre, ' ');
        d.reserve(d.size() + size_t(n) * t.registre + 1);
        for (uint32_t i = 0; i < n; i++) {
            const std::string v = std::to_string(i);
            std::fill(r.begin() + off, r.begin() + off + ample, ' ');
            r.replace(off + ample - v.size(), v.size(), v);
            d += r;
        }
        d += '\x1A';
        memcpy(&d[4], &n, 4);
        tvtest::WriteFile(base + "T.dbf", d);
        AlliberaEstructuraPunts(&e);
        ASSERT_EQ(LlegeixEstructuraPunts(pnt.c_str(), &e), 0) << Caixes();
    }
    auto Ordenada = [&] {
        const std::vector<long long> ids = Ids();
        return std::is_sorted(ids.begin(), ids.end()) && ids.front() == 0 && ids.back() == int64_t(e.NPunts) - 1;
    };
    ASSERT_EQ(Afegeix(0.5, 0.5, kComprova), AFEGEIX_PUNT_FET) << Caixes();
    EXPECT_EQ(Afegeix(3, 4, kComprova), AFEGEIX_PUNT_COINCIDENT);
    EXPECT_TRUE(Ordenada());
    ASSERT_EQ(EsborraPunt(pnt.c_str(), 4321, nullptr, &e, kSenseDiari), 0) << Caixes();
    EXPECT_TRUE(Ordenada());
    const PUNT_2D sobre{7, 7};
    ASSERT_EQ(MouPunt(pnt.c_str(), 10, &sobre, nullptr, 0, nullptr, &e, kComprova), MOU_PUNT_FUSIONAT) << Caixes();
    EXPECT_TRUE(Ordenada());
    EXPECT_EQ(e.NPunts, n - 1);
    EXPECT_EQ(U32(tvtest::ReadFile(pnt), 40), n - 1);
}

TEST_F(PuntsGira, UndoingAnAddedOrMovedPointGivesBackTheFiles)
{
    Crea();
    for (int i = 0; i < 3; i++) ASSERT_EQ(Afegeix(i, i), AFEGEIX_PUNT_FET) << Caixes();
    DIARI_DESFER diari{};
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_PUNTS, pnt.c_str(), nullptr, &diari, 1);
    const uint8_t opcions[3] = {0, 0, 0};
    auto abans = Fitxers(dir);
    ASSERT_EQ(Afegeix(7, 7, opcions), AFEGEIX_PUNT_FET) << Caixes();
    EXPECT_FALSE(Fitxers(dir) == abans);
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == abans);
    AlliberaEstructuraPunts(&e);
    ASSERT_EQ(LlegeixEstructuraPunts(pnt.c_str(), &e), 0);
    const PUNT_2D p{9, 1};
    ASSERT_EQ(MouPunt(pnt.c_str(), 1, &p, nullptr, 0, nullptr, &e, opcions), MOU_PUNT_MOGUT) << Caixes();
    EXPECT_FALSE(Fitxers(dir) == abans);
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == abans);
    AlliberaDiariDesfer(&diari);
}

// A record image holds its texts in the program's code page (Windows-1252); a table marked with another code
// page by its language-driver byte gets them converted: "Àé" is C0 E9 in Windows-1252 and B7 82 in code page
// 850 (dBase driver 0x02), and stays as it is in a table marked Windows-1252 (driver 0x03).
TEST_F(PuntsGira, TextFieldsOfRecordImagesTakeTheTablesCodePage)
{
    struct Cas {
        const char *nom;
        uint8_t driver;
        const char *esperat;
    };
    for (const Cas &cas : {Cas{"cp850", 0x02, "\xB7\x82"}, Cas{"cp1252", 0x03, "\xC0\xE9"}}) {
        SCOPED_TRACE(cas.nom);
        Crea(cas.nom);
        {
            std::string t = tvtest::ReadFile(base + "T.dbf");
            t[29] = char(cas.driver);
            tvtest::WriteFile(base + "T.dbf", t);
        }
        tvtest::validador::Taula t;
        std::string err;
        ASSERT_TRUE(tvtest::validador::LlegeixTaula(base + "T.dbf", &t, &err)) << err;
        const auto camp = t.camps.at("NOM");
        char *imatge = static_cast<char *>(malloc(t.registre));
        memset(imatge, ' ', t.registre);
        memcpy(imatge + camp.first, "\xC0\xE9", 2);
        const PUNT_2D p{1, 2};
        ASSERT_EQ(AfegeixPunt(pnt.c_str(), &p, nullptr, 0, nullptr, 1, &imatge, &e, kSenseDiari), 0) << Caixes();
        free(imatge);
        ASSERT_TRUE(tvtest::validador::LlegeixTaula(base + "T.dbf", &t, &err)) << err;
        ASSERT_EQ(t.n, 1u);
        EXPECT_EQ(t.b.substr(t.capcalera + camp.first, 2), cas.esperat);
        long long id = -1;
        EXPECT_TRUE(t.Valor(0, "ID_GRAFIC", &id));
        EXPECT_EQ(id, 0);
    }
}
