// The unmarked polygons of a layer merged all at once into the partners the merge worker chooses: the same
// polygon file and table, byte for byte, as the worker's merges one after another (from the last record
// down, each record looked at again after a merge, as the structuring of layer lists does), on grids whose
// neighbours tie, grids of uneven boundaries, and islands inside islands; the layer stays sound for the
// validator and for the independent decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/lect_dbf.h"
#include "testenv.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_fusio.h"
#include "validador_topologia.h"
#include "vector/LibTop_topologia.h"

namespace {

using Linia = std::vector<PUNT_2D>;

// A grid of g x g cells of side 10 from the lines of its cell sides, which meet only at their ends.
std::vector<Linia> GraellaRegular(int g)
{
    std::vector<Linia> l;
    for (int i = 0; i <= g; i++)
        for (int k = 0; k < g; k++) {
            l.push_back({{k * 10.0, i * 10.0}, {k * 10.0 + 10, i * 10.0}});
            l.push_back({{i * 10.0, k * 10.0}, {i * 10.0, k * 10.0 + 10}});
        }
    return l;
}

// A square of 100 holding a row of four squares, each holding a smaller one, and a lone square beside.
std::vector<Linia> IllesDinsIlles()
{
    std::vector<Linia> l = {ciclartest::Quadrat(0, 0, 100), ciclartest::Quadrat(120, 0, 20)};
    for (int i = 0; i < 4; i++) {
        l.push_back(ciclartest::Quadrat(5 + 24.0 * i, 30, 20));
        l.push_back(ciclartest::Quadrat(10 + 24.0 * i, 35, 6 + i));
    }
    return l;
}

const char *const kMarcaNoMarcats = "X$$$1";

class FusioNoMarcats : public giratest::CarpetaGira {
  protected:
    FusioNoMarcats() : CarpetaGira("fusio_no_marcats") {}
    // The layer, its table given the marker field: records that `marcat` takes carry "X".
    void FesCapaMarcada(const std::string &nom, const std::vector<Linia> &linies, const std::function<bool(int)> &marcat, std::string *arcs,
                        std::string *pol)
    {
        FesCapa(nom, linies, arcs, pol);
        // The field appended as the structuring appends its marks; the marks written by shapelib.
        CAMP_BDXP camp_marca;
        InicialitzaCampBDXP(&camp_marca);
        ASSERT_TRUE(OmpleCampBDXP(&camp_marca, kMarcaNoMarcats, kMarcaNoMarcats, 'C', 1, 0, 1));
        const bool creat = CreaCamp((*pol + "P.dbf").c_str(), 1, DARRER_CAMP_DBF, &camp_marca, 0, 1, 0, 0, 0);
        AlliberaExtresCampBDXP(&camp_marca);
        ASSERT_TRUE(creat) << Caixes();
        BDXP *t = LlegeixBDXPAmbREL((*pol + "P.dbf").c_str());
        ASSERT_NE(t, nullptr);
        const int32_t camp = CercaIndexCamp(t, -1, kMarcaNoMarcats);
        strcpy(t->ModeLectura, "r+b");
        const bool obert = camp >= 0 && ObreFitxerBDXP(t, -1) == 0;
        for (uint32_t r = 0; obert && r < t->nRegistres; r++) EXPECT_EQ(EscriuValorCella(t, uint32_t(camp), r, marcat(int(r)) ? "X" : " ", 1), 1);
        if (obert) TancaFitxerBDXP(t, -1);
        DestrueixBDXP(t);
        ASSERT_TRUE(obert);
    }
    // A real field appended to the table, record r given valor(r).
    static void AfegeixReal(const std::string &dbf, const char *nom, const std::function<double(uint32_t)> &valor)
    {
        CAMP_BDXP camp;
        InicialitzaCampBDXP(&camp);
        ASSERT_TRUE(OmpleCampBDXP(&camp, nom, nom, 'N', 14, 3, 1));
        const bool creat = CreaCamp(dbf.c_str(), 1, DARRER_CAMP_DBF, &camp, 0, 1, 0, 0, 0);
        AlliberaExtresCampBDXP(&camp);
        ASSERT_TRUE(creat);
        BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
        ASSERT_NE(t, nullptr);
        const int32_t i = CercaIndexCamp(t, -1, nom);
        strcpy(t->ModeLectura, "r+b");
        const bool obert = i >= 0 && ObreFitxerBDXP(t, -1) == 0;
        for (uint32_t r = 0; obert && r < t->nRegistres; r++)
            EXPECT_EQ(EscriuValorCella(t, uint32_t(i), r, std::to_string(valor(r)).c_str(), 1), 1);
        if (obert) TancaFitxerBDXP(t, -1);
        DestrueixBDXP(t);
        ASSERT_TRUE(obert);
    }
    // The record at position r, read as the structuring reads it: whether marked, and its number.
    static bool LlegeixMarca(BDXP *t, uint32_t r, int32_t marca, int32_t id, long *poligon)
    {
        std::vector<char> x(t->BytesPerRegistre + 1);
        if (LlegeixRegistreBDXP(t, r, x.data()) == 0) return false;
        *poligon = x[t->Camp[marca].BytesAcumulats] == 'X'
                       ? -1
                       : strtol(std::string(x.data() + t->Camp[id].BytesAcumulats, t->Camp[id].BytesPerCamp).c_str(), nullptr, 10);
        return true;
    }
    static void Llegeix(const std::string &arcs, const std::string &pol, ESTRUCTURA_TOPOLOGICA *e)
    {
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, e), 0);
    }
    // The worker's merges one by one, as the structuring runs them: 0, or the worker's failure.
    int UnPerUn(const std::string &arcs, const std::string &pol, const void *projeccio = nullptr)
    {
        ESTRUCTURA_TOPOLOGICA e{};
        Llegeix(arcs, pol, &e);
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
        const uint8_t opcions[3] = {OPCIO0_TREU_REGISTRES_BUITS, OPCIO1_AGRUPA_SENSE_ARCS, 0};
        int64_t r = INT64_MAX;
        int resultat = 0;
        for (;;) {
            BDXP *t = LlegeixBDXPAmbREL((pol + "P.dbf").c_str());
            if (!t) {
                resultat = -1;
                break;
            }
            const int32_t marca = CercaIndexCamp(t, -1, kMarcaNoMarcats), id = CercaIndexCamp(t, -1, "ID_GRAFIC");
            const uint32_t camps = t->ncamps;
            strcpy(t->ModeLectura, "rb");
            const bool obert = marca >= 0 && id >= 0 && ObreFitxerBDXP(t, -1) == 0;
            r = std::min<int64_t>(r, int64_t(t->nRegistres) - 1);
            long p = -1;
            for (; obert && r >= 1 && p < 0; r--) {
                long v = -1;
                if (!LlegeixMarca(t, uint32_t(r), marca, id, &v)) break;
                if (v > 0 && uint32_t(v) < e.NPoligons) p = v;
            }
            if (obert) TancaFitxerBDXP(t, -1);
            DestrueixBDXP(t);
            if (!obert) {
                resultat = -1;
                break;
            }
            if (p < 0) break;
            const uint32_t abans = e.NPoligons;
            const int fet = UneixPoligonsConjunt(&c, uint32_t(p), UNEIX_POL_VEI, nullptr, camps, camps, -1, nullptr, 0, nullptr, projeccio,
                                                 nullptr, nullptr, nullptr, nullptr, &e, opcions, 0, 1);
            if (fet != UNEIX_POL_FET && fet != UNEIX_POL_RES) {
                resultat = fet;
                break;
            }
            if (e.NPoligons != abans) r++;
        }
        AlliberaEstructuraTopologica(&e);
        return resultat;
    }
    int TotAlhora(const std::string &arcs, const std::string &pol, const void *projeccio = nullptr)
    {
        ESTRUCTURA_TOPOLOGICA e{};
        Llegeix(arcs, pol, &e);
        BDXP *t = LlegeixBDXPAmbREL((pol + "P.dbf").c_str());
        EXPECT_NE(t, nullptr);
        const uint32_t marca = t ? uint32_t(CercaIndexCamp(t, -1, kMarcaNoMarcats)) : 0;
        if (t) DestrueixBDXP(t);
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
        const uint8_t opcions[3] = {OPCIO0_TREU_REGISTRES_BUITS, OPCIO1_AGRUPA_SENSE_ARCS, 0};
        const uint32_t abans = e.NPoligons;
        const int r = UneixPoligonsNoMarcatsConjunt(&c, &e, &marca, 1, 'X', projeccio, opcions, 1);
        // The structure follows the files.
        ESTRUCTURA_TOPOLOGICA f{};
        Llegeix(arcs, pol, &f);
        EXPECT_EQ(e.NPoligons, f.NPoligons);
        EXPECT_LE(e.NPoligons, abans);
        for (uint32_t q = 0; q < std::min(e.NPoligons, f.NPoligons); q++) {
            EXPECT_EQ(e.Poligons[q].N_ARCS, f.Poligons[q].N_ARCS) << q;
            EXPECT_EQ(e.Poligons[q].OffsetLlistaArcs, f.Poligons[q].OffsetLlistaArcs) << q;
            EXPECT_EQ(e.Poligons[q].AREA, f.Poligons[q].AREA) << q;
        }
        AlliberaEstructuraTopologica(&f);
        AlliberaEstructuraTopologica(&e);
        return r;
    }
    // Both ways on two copies of one layer: equal polygon files and tables; the count of polygons left.
    void Compara(const std::string &nom, const std::vector<Linia> &linies, const std::function<bool(int)> &marcat)
    {
        SCOPED_TRACE(nom);
        std::string arcs_u, pol_u, arcs_t, pol_t;
        FesCapaMarcada(nom + "_u", linies, marcat, &arcs_u, &pol_u);
        FesCapaMarcada(nom + "_t", linies, marcat, &arcs_t, &pol_t);
        ASSERT_EQ(tvtest::ReadFile(pol_u + ".pol"), tvtest::ReadFile(pol_t + ".pol"));
        const std::string abans = tvtest::ReadFile(pol_t + ".pol");
        ASSERT_EQ(UnPerUn(arcs_u, pol_u), 0) << Caixes();
        ASSERT_EQ(TotAlhora(arcs_t, pol_t), 0) << Caixes();
        EXPECT_NE(tvtest::ReadFile(pol_t + ".pol"), abans); // something was merged
        EXPECT_TRUE(tvtest::ReadFile(pol_u + ".pol") == tvtest::ReadFile(pol_t + ".pol"));
        EXPECT_TRUE(tvtest::ReadFile(pol_u + "P.dbf") == tvtest::ReadFile(pol_t + "P.dbf"));
        EXPECT_TRUE(tvtest::ReadFile(arcs_u + ".arc") == tvtest::ReadFile(arcs_t + ".arc"));
        EXPECT_EQ(tvtest::ValidaTopologia(arcs_t, pol_t).errors, "");
        EXPECT_EQ(ciclartest::LlegeixCapaPython(pol_t, arcs_t).estat, "ok");
    }
};

// A reproducible choice of some of the records.
std::function<bool(int)> MarcaAtzar(unsigned llavor, int percent_sense)
{
    auto taula = std::make_shared<std::vector<bool>>();
    std::mt19937 gen(llavor);
    for (int i = 0; i < 5000; i++) taula->push_back(int(gen() % 100) >= percent_sense);
    return [taula](int r) { return r < int(taula->size()) ? (*taula)[size_t(r)] : true; };
}

} // namespace

TEST_F(FusioNoMarcats, EqualNeighboursOnARegularGrid)
{
    // Every cell's sides of one length: each unmarked cell's partner is decided by the lower number, or it
    // goes to the outside along the border. Runs of unmarked cells merge in turn.
    Compara("regular", GraellaRegular(9), MarcaAtzar(7, 35));
    Compara("regular_escacs", GraellaRegular(8), [](int r) { return r % 2 == 0; });
}

TEST_F(FusioNoMarcats, UnevenBoundariesOfAJitteredGrid)
{
    // The grid's sides carry jittered vertices: the longest neighbour decides.
    for (unsigned llavor : {3u, 11u}) Compara("xarxa" + std::to_string(llavor), giratest::Xarxa(llavor, 8), MarcaAtzar(llavor, 40));
    // Most cells unmarked: a merged pair of unmarked cells is looked at again and merged on.
    for (unsigned llavor : {2u, 9u}) Compara("xarxa_buida" + std::to_string(llavor), giratest::Xarxa(llavor, 8), MarcaAtzar(llavor, 75));
}

TEST_F(FusioNoMarcats, IslandsInsideIslands)
{
    // Unmarked islands fill their containers' holes; an unmarked container takes its islands' neighbour.
    Compara("illes", IllesDinsIlles(), [](int r) { return r % 3 != 1; });
    Compara("illes_totes", IllesDinsIlles(), [](int r) { return r == 1; });
}

TEST_F(FusioNoMarcats, EllipsoidalMeasuresKeptAsOneByOne)
{
    // With a projection the merged polygons' PERIMETREE sums their arcs' LONG_ARCE and their AREAE the two
    // polygons' own: the same table as the merges one by one, which differs from the table without them.
    const std::vector<Linia> linies = giratest::Xarxa(5, 7);
    const std::function<bool(int)> marcat = MarcaAtzar(5, 40);
    std::string arcs[3], pol[3];
    for (int k = 0; k < 3; k++) {
        FesCapaMarcada("el_lipsoidal" + std::to_string(k), linies, marcat, &arcs[k], &pol[k]);
        AfegeixReal(arcs[k] + "A.dbf", "LONG_ARCE", [](uint32_t r) { return 3.25 + 1.5 * r; });
        AfegeixReal(pol[k] + "P.dbf", "PERIMETREE", [](uint32_t r) { return 10.0 + r; });
        AfegeixReal(pol[k] + "P.dbf", "AREAE", [](uint32_t r) { return 100.5 + r; });
    }
    const int projeccio = 1; // only whether it is given matters
    ASSERT_EQ(UnPerUn(arcs[0], pol[0], &projeccio), 0) << Caixes();
    ASSERT_EQ(TotAlhora(arcs[1], pol[1], &projeccio), 0) << Caixes();
    ASSERT_EQ(UnPerUn(arcs[2], pol[2]), 0) << Caixes();
    EXPECT_TRUE(tvtest::ReadFile(pol[0] + ".pol") == tvtest::ReadFile(pol[1] + ".pol"));
    EXPECT_TRUE(tvtest::ReadFile(pol[0] + "P.dbf") == tvtest::ReadFile(pol[1] + "P.dbf"));
    EXPECT_FALSE(tvtest::ReadFile(pol[0] + "P.dbf") == tvtest::ReadFile(pol[2] + "P.dbf"));
    EXPECT_EQ(tvtest::ValidaTopologia(arcs[1], pol[1]).errors, "");
}
