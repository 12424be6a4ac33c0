// Rebuilds of a polygon layer from its arcs: polygons whose records are equal merge, the others stay, and the
// new table carries the old records. The geometry is checked against GEOS (the faces of polygonize united by
// value), the table is read by shapelib's DBF reader, and a rebuild that fails leaves the old layer whole.
#include <gtest/gtest.h>

#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/ini.h"
#include "escriptors_morts.h"
#include "general/substfitx.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"

namespace {

using ciclartest::Linia;
using ciclartest::Quadrat;

// A polygon as compared: the envelope's lower left corner, area, perimeter and the value of its record.
struct Peca {
    long long x, y, area, perimetre;
    std::string valor;
    bool operator<(const Peca &o) const
    {
        return std::tie(x, y, area, perimetre, valor) < std::tie(o.x, o.y, o.area, o.perimetre, o.valor);
    }
    bool operator==(const Peca &o) const
    {
        return std::tie(x, y, area, perimetre, valor) == std::tie(o.x, o.y, o.area, o.perimetre, o.valor);
    }
};
std::ostream &operator<<(std::ostream &o, const Peca &p)
{
    return o << "{" << p.x << "," << p.y << " a" << p.area << " p" << p.perimetre << " " << p.valor << "}";
}
long long Arrodoneix(double v) { return std::llround(v * 1000); }

// GEOS: the faces of the lines, each given the value of the first entry of `valors` whose point it holds;
// faces of one value united, and united parts that do not touch kept apart unless `grups`.
std::vector<Peca> PecesGeos(const std::vector<Linia> &linies, const std::vector<std::pair<PUNT_2D, std::string>> &valors,
                            bool grups)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : linies) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *cares = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    std::map<std::string, std::vector<GEOSGeometry *>> per_valor;
    for (int i = 0; i < GEOSGetNumGeometries_r(h, cares); i++) {
        const GEOSGeometry *c = GEOSGetGeometryN_r(h, cares, i);
        for (const auto &[p, v] : valors) {
            GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
            const bool dins = GEOSContains_r(h, c, pt) == 1;
            GEOSGeom_destroy_r(h, pt);
            if (dins) {
                per_valor[v].push_back(GEOSGeom_clone_r(h, c));
                break;
            }
        }
    }
    std::vector<Peca> peces;
    auto Afegeix = [&](const GEOSGeometry *p, const std::string &v) {
        double area = 0, perimetre = 0, x = 0, y = 0;
        GEOSArea_r(h, p, &area);
        GEOSLength_r(h, p, &perimetre);
        GEOSGeom_getXMin_r(h, p, &x);
        GEOSGeom_getYMin_r(h, p, &y);
        peces.push_back({Arrodoneix(x), Arrodoneix(y), Arrodoneix(area), Arrodoneix(perimetre), v});
    };
    for (auto &[v, llista] : per_valor) {
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, llista.data(), unsigned(llista.size()));
        GEOSGeometry *u = GEOSUnaryUnion_r(h, col);
        if (grups)
            Afegeix(u, v);
        else
            for (int i = 0; i < GEOSGetNumGeometries_r(h, u); i++) Afegeix(GEOSGetGeometryN_r(h, u, i), v);
        GEOSGeom_destroy_r(h, u);
        GEOSGeom_destroy_r(h, col);
    }
    GEOSGeom_destroy_r(h, cares);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    std::sort(peces.begin(), peces.end());
    return peces;
}

class RefaPoligons : public ciclartest::CarpetaCiclar {
  protected:
    RefaPoligons() : CarpetaCiclar("ciclar_refa") {}
    // The polygon layer of the lines, its table given a text field NOM: the polygon holding a point of
    // `valors` takes its value, the others (polygon 0 too) are blank.
    std::string FesCapa(const std::string &nom, const std::vector<Linia> &linies,
                        const std::vector<std::pair<PUNT_2D, std::string>> &valors)
    {
        const std::string arcs = EscriuArcs(nom, linies), pol = dir + "/" + nom;
        EXPECT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        // The value of each polygon: the innermost polygon (smallest area) whose envelope holds the point.
        FILE *f = fopen((pol + ".pol").c_str(), "rb");
        CAPCALERA_VECTOR cap;
        EXPECT_EQ(LlegeixCapcaleraVector(f, ".pol", &cap), 0);
        CAPCALERA_VECTOR ca;
        FILE *fa = fopen((arcs + ".arc").c_str(), "rb");
        EXPECT_EQ(LlegeixCapcaleraVector(fa, ".arc", &ca), 0);
        fclose(fa);
        REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, cap.nElements, ca.nElements, nullptr, false);
        fclose(f);
        std::vector<std::string> valor(cap.nElements, "");
        for (const auto &[pt, v] : valors) {
            int millor = -1;
            for (uint32_t i = 1; i < cap.nElements; i++) {
                const ENVOLUPANT &e = p[i].envolupant;
                if (pt.x > e.MinX && pt.x < e.MaxX && pt.y > e.MinY && pt.y < e.MaxY &&
                    (millor < 0 || p[i].AREA < p[millor].AREA))
                    millor = int(i);
            }
            EXPECT_GE(millor, 0);
            if (millor >= 0) valor[millor] = v;
        }
        free(p);
        AfegeixCampNom(pol + "P.dbf", valor);
        return pol;
    }
    // The table rewritten with a field NOM after its fields, record i (polygon i) holding valor[i].
    void AfegeixCampNom(const std::string &dbf, const std::vector<std::string> &valor)
    {
        BDXP *vell = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
        ASSERT_NE(vell, nullptr);
        strcpy(vell->ModeLectura, "rb");
        ASSERT_EQ(ObreFitxerBDXP(vell, -1), 0);
        BDXP *nou = CreaBDXP(vell->ncamps + 1);
        for (uint32_t i = 0; i < vell->ncamps; i++) ASSERT_EQ(CopiaCampBDXP(&nou->Camp[i], &vell->Camp[i]), 0);
        ASSERT_TRUE(OmpleCampBDXP(&nou->Camp[vell->ncamps], "NOM", nullptr, 'C', 8, 0, 1));
        nou->IdGrafic = vell->IdGrafic;
        PreparaCapcaleraBDXP(nou);
        const std::string temporal = dbf + ".nou";
        strcpy(nou->ModeLectura, "w+b");
        ASSERT_TRUE(CreaDBFDeBDXP(nou, temporal.c_str(), 1));
        TancaFitxerBDXP(nou, -1);
        strcpy(nou->ModeLectura, "r+b");
        ASSERT_EQ(ObreFitxerBDXP(nou, -1), 0);
        std::vector<char> r(vell->BytesPerRegistre), s(nou->BytesPerRegistre);
        ASSERT_EQ(vell->nRegistres, valor.size());
        for (uint32_t k = 0; k < vell->nRegistres; k++) {
            ASSERT_TRUE(LlegeixRegistreBDXP(vell, k, r.data()));
            memcpy(s.data(), r.data(), r.size());
            char v[16];
            snprintf(v, sizeof v, "%-8s", valor[k].c_str());
            memcpy(&s[r.size()], v, 8);
            ASSERT_TRUE(EscriuRegistreBDXP(nou, k, s.data()));
        }
        nou->nRegistres = vell->nRegistres;
        ASSERT_TRUE(DesaNRegistresBDXP(nou));
        TancaIAlliberaBDXP(nou);
        TancaIAlliberaBDXP(vell);
        std::filesystem::rename(temporal, dbf);
    }
    // Our polygons 1.. as the polygon file holds them, with the NOM of each one's first record as
    // shapelib reads the table.
    std::vector<Peca> PecesNostres(const std::string &pol, const std::string &arcs, std::string *estat)
    {
        *estat = "ok";
        FILE *f = fopen((pol + ".pol").c_str(), "rb"), *fa = fopen((arcs + ".arc").c_str(), "rb");
        CAPCALERA_VECTOR cap, ca;
        REGISTRE_POLIGON *p = nullptr;
        if (f && fa && !LlegeixCapcaleraVector(f, ".pol", &cap) && !LlegeixCapcaleraVector(fa, ".arc", &ca))
            p = LlegeixPoligonsVector(f, cap.nElements, ca.nElements, nullptr, false);
        if (f) fclose(f);
        if (fa) fclose(fa);
        if (!p) {
            *estat = "polygon file unreadable";
            return {};
        }
        std::map<int, std::string> nom;
        DBFHandle h = DBFOpen((pol + "P.dbf").c_str(), "rb");
        if (h) {
            const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), camp = DBFGetFieldIndex(h, "NOM");
            for (int i = 0; i < DBFGetRecordCount(h); i++) {
                const int q = DBFReadIntegerAttribute(h, i, id);
                if (!nom.count(q)) nom[q] = camp >= 0 ? DBFReadStringAttribute(h, i, camp) : "?";
            }
            DBFClose(h);
        } else
            *estat = "table unreadable";
        std::vector<Peca> peces;
        for (uint32_t i = 1; i < cap.nElements; i++)
            peces.push_back({Arrodoneix(p[i].envolupant.MinX), Arrodoneix(p[i].envolupant.MinY), Arrodoneix(p[i].AREA),
                             Arrodoneix(p[i].PERIMETRE), nom[int(i)]});
        free(p);
        std::sort(peces.begin(), peces.end());
        return peces;
    }
    // The layer's arc-node set replaced by the lines plus one more line (the last arc, between existing
    // nodes), and its polygon file given that arc with the old polygon `o` on both sides, as an edit that
    // adds an arc inside a polygon leaves it.
    void AfegeixArc(const std::string &pol, const std::string &arcs, std::vector<Linia> linies, const Linia &nova, int32_t o)
    {
        linies.push_back(nova);
        const std::string noves = EscriuArcs("amb_" + std::filesystem::path(pol).filename().string(), linies);
        for (const char *ext : {".arc", ".nod"}) std::filesystem::copy_file(noves + ext, arcs + ext, std::filesystem::copy_options::overwrite_existing);
        const std::string vell = LlegeixTot(pol + ".pol");
        const uint32_t n_arcs = uint32_t(linies.size() - 1);
        FILE *f = fopen((pol + ".pol").c_str(), "rb");
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, ".pol", &cap), 0);
        REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, cap.nElements, n_arcs, nullptr, false);
        fclose(f);
        ASSERT_NE(p, nullptr);
        std::string nou = vell.substr(0, MIDA_CAPCALERA_VECTOR + size_t(MIDA_COSTATS_ARC) * n_arcs);
        uint8_t b[MIDA_REGISTRE_POLIGON];
        const COSTATS_ARC costats{o, o};
        CodificaCostatsArc(b, &costats);
        nou.append(reinterpret_cast<char *>(b), MIDA_COSTATS_ARC);
        for (uint32_t i = 0; i < cap.nElements; i++) {
            p[i].OffsetLlistaArcs += MIDA_COSTATS_ARC;
            CodificaRegistrePoligon(b, &p[i]);
            nou.append(reinterpret_cast<char *>(b), MIDA_REGISTRE_POLIGON);
        }
        free(p);
        nou += vell.substr(MIDA_CAPCALERA_VECTOR + size_t(MIDA_COSTATS_ARC) * n_arcs + size_t(MIDA_REGISTRE_POLIGON) * cap.nElements);
        tvtest::WriteFile(pol + ".pol", nou);
    }
    // The number of the polygon whose envelope starts at x.
    int32_t PoligonDeX(const std::string &pol, const std::string &arcs, double x)
    {
        FILE *f = fopen((pol + ".pol").c_str(), "rb"), *fa = fopen((arcs + ".arc").c_str(), "rb");
        CAPCALERA_VECTOR cap, ca;
        EXPECT_EQ(LlegeixCapcaleraVector(f, ".pol", &cap), 0);
        EXPECT_EQ(LlegeixCapcaleraVector(fa, ".arc", &ca), 0);
        REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, cap.nElements, ca.nElements, nullptr, false);
        fclose(f);
        fclose(fa);
        int32_t r = -1;
        for (uint32_t i = 1; p && i < cap.nElements; i++)
            if (p[i].envolupant.MinX == x) r = int32_t(i);
        free(p);
        return r;
    }
    std::string LlegeixTot(const std::string &f)
    {
        std::string s;
        FILE *fp = fopen(f.c_str(), "rb");
        if (!fp) return "(missing)";
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, fp)) > 0) s.append(b, n);
        fclose(fp);
        return s;
    }
    std::vector<std::string> Fitxers()
    {
        std::vector<std::string> v;
        for (const auto &e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    int registres = 0;
};

// Fails the allocation of polygon building whose turn it is (counted down from the number set).
int &AssignacionsAbansDeFallar()
{
    static int n = 0;
    return n;
}
bool FallaLaDarrera(size_t) { return --AssignacionsAbansDeFallar() != 0; }

// Four squares in a row, the fourth apart: A (0,0), B (10,0) and C (20,0) side by side, D at (40,0). The
// arcs meet only at their ends: B's sides are their own arcs.
std::vector<Linia> Fila()
{
    return {{{10, 0}, {0, 0}, {0, 10}, {10, 10}}, {{10, 0}, {10, 10}},           {{10, 0}, {20, 0}},
            {{10, 10}, {20, 10}},                 {{20, 0}, {20, 10}},           {{20, 0}, {30, 0}, {30, 10}, {20, 10}},
            Quadrat(40, 0, 10)};
}

std::vector<std::pair<PUNT_2D, std::string>> Valors(const char *a, const char *b, const char *c, const char *d)
{
    return {{{5, 5}, a}, {{15, 5}, b}, {{25, 5}, c}, {{45, 5}, d}};
}

} // namespace

TEST_F(RefaPoligons, MergedSplitAndUnchangedPolygonsAgainstGeos)
{
    struct Cas {
        const char *nom;
        int opcions;
        std::vector<std::pair<PUNT_2D, std::string>> valors;
        bool grups; // GEOS unites every face of one value, touching or not
        int poligons;
    };
    const std::vector<Cas> casos = {
        // Equal neighbours merge; the equal square apart stays apart without groups.
        {"fusio", REFA_POL_SENSE_GRUPS, Valors("ROURE", "ROURE", "PI", "ROURE"), false, 3},
        {"tres", REFA_POL_SENSE_GRUPS, Valors("ROURE", "ROURE", "ROURE", "PI"), false, 2},
        // Nothing equal: every polygon stays as it was, with its own record.
        {"iguals", REFA_POL_SENSE_GRUPS, Valors("ROURE", "PI", "ALZINA", "FAIG"), false, 4},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        const std::string pol = FesCapa(k.nom, Fila(), k.valors);
        ASSERT_EQ(ReconstrueixPoligons(nullptr, (pol + ".pol").c_str(), k.opcions), 0) << Caixes();
        std::string estat;
        const std::vector<Peca> nostres = PecesNostres(pol, dir + "/" + k.nom + "_arcs", &estat);
        EXPECT_EQ(estat, "ok");
        EXPECT_EQ(nostres, PecesGeos(Fila(), k.valors, k.grups));
        EXPECT_EQ(int(nostres.size()), k.poligons);
        // No working file is left beside the layer.
        for (const std::string &f : Fitxers()) EXPECT_EQ(f.rfind("TMP", 0), std::string::npos) << f;
    }
}

// A rebuild killed with its new layer written and nothing in place yet: the next writer in the folder
// removes what it made, whatever its name, and the old layer stays as it was.
TEST_F(RefaPoligons, AKilledRebuildLeavesNothingOfItsOwn)
{
    const std::string pol = FesCapa("mort", Fila(), Valors("ROURE", "ROURE", "PI", "ROURE"));
    std::map<std::string, std::string> abans;
    for (const std::string &f : Fitxers()) abans[f] = tvtest::ReadFile(dir + "/" + f);
    ASSERT_TRUE(tvtest::MataEscriptorAlPas(
        kAbansDeSubstituir, [&] { return ReconstrueixPoligons(nullptr, (pol + ".pol").c_str(), REFA_POL_SENSE_GRUPS); }));
    ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
    std::map<std::string, std::string> despres;
    for (const std::string &f : Fitxers()) despres[f] = tvtest::ReadFile(dir + "/" + f);
    EXPECT_EQ(despres, abans);
    std::vector<std::string> noms;
    for (auto &e : std::filesystem::directory_iterator(dir)) noms.push_back(e.path().filename().string());
    EXPECT_EQ(noms.size(), abans.size());
}

TEST_F(RefaPoligons, FailedRebuildLeavesTheOldLayerWhole)
{
    const std::string pol = FesCapa("vell", Fila(), Valors("ROURE", "ROURE", "PI", "ROURE"));
    const std::vector<std::string> fitxers = {pol + ".pol", pol + "P.dbf", pol + "P.rel"};
    std::vector<std::string> abans;
    for (const std::string &f : fitxers) abans.push_back(LlegeixTot(f));
    const std::vector<std::string> carpeta = Fitxers();
    // Every allocation of the rebuild fails in turn, until the rebuild has none left to fail: each failure
    // is reported, leaves the layer's files as they were and no working file beside them.
    int fallades = 0;
    for (int k = 1; k < 1000; k++) {
        SCOPED_TRACE(k);
        tvtest::ResetUser();
        AssignacionsAbansDeFallar() = k;
        EstableixControlAssignacioCiclar(FallaLaDarrera);
        const int r = ReconstrueixPoligons(nullptr, (pol + ".pol").c_str(), REFA_POL_SENSE_GRUPS);
        EstableixControlAssignacioCiclar(nullptr);
        if (AssignacionsAbansDeFallar() > 0) {
            EXPECT_EQ(r, 0) << Caixes();
            break;
        }
        if (r == 0) {
            // An allocation with a smaller fallback: the rebuild went through; the old layer is put back.
            for (size_t i = 0; i < fitxers.size(); i++) tvtest::WriteFile(fitxers[i], abans[i]);
            EXPECT_EQ(Fitxers(), carpeta);
            continue;
        }
        fallades++;
        EXPECT_EQ(r, 1);
        EXPECT_NE(Caixes(), "");
        for (size_t i = 0; i < fitxers.size(); i++) EXPECT_TRUE(LlegeixTot(fitxers[i]) == abans[i]) << fitxers[i];
        EXPECT_EQ(Fitxers(), carpeta);
    }
    EXPECT_GT(fallades, 3);
    // The rebuild that ran through replaced the layer: A and B are one polygon now.
    std::string estat;
    EXPECT_EQ(PecesNostres(pol, dir + "/vell_arcs", &estat).size(), 3u);
    EXPECT_EQ(estat, "ok");
    EXPECT_EQ(LlegeixTot(pol + "P.rel"), abans[2]);
    EXPECT_EQ(Fitxers(), carpeta);
}

TEST_F(RefaPoligons, ArcAddedInsideAPolygonSplitsItOrNot)
{
    // Square C gets a line from its corner (20,0) through (25,5) to its corner (20,10). The edit leaves the
    // polygon file with C on both sides of the new arc.
    const Linia diagonal = {{20, 0}, {25, 5}, {20, 10}};
    std::vector<Linia> amb = Fila();
    amb.push_back(diagonal);
    struct Cas {
        const char *nom;
        int opcions;
        int poligons; // -1: the rebuild fails
    };
    const std::vector<Cas> casos = {
        // Without groups the arc has the same records on both sides: dropped, C stays whole.
        {"sencer", REFA_POL_SENSE_GRUPS, 4},
        // Keeping every arc that has old polygons on both sides, C is cut in two: both parts keep C's record.
        {"partit", 0, 5},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        const auto valors = Valors("ROURE", "PI", "ALZINA", "FAIG");
        const std::string pol = FesCapa(k.nom, Fila(), valors), arcs = dir + "/" + k.nom + "_arcs";
        const int32_t c = PoligonDeX(pol, arcs, 20);
        ASSERT_GT(c, 0);
        AfegeixArc(pol, arcs, Fila(), diagonal, c);
        if (k.poligons < 0) {
            const std::string abans = LlegeixTot(pol + ".pol"), taula = LlegeixTot(pol + "P.dbf");
            const std::vector<std::string> carpeta = Fitxers();
            tvtest::ResetUser();
            EXPECT_EQ(ReconstrueixPoligons(nullptr, (pol + ".pol").c_str(), k.opcions), 1);
            EXPECT_NE(Caixes().find("Unexpected error in line"), std::string::npos) << Caixes();
            EXPECT_TRUE(LlegeixTot(pol + ".pol") == abans);
            EXPECT_TRUE(LlegeixTot(pol + "P.dbf") == taula);
            EXPECT_EQ(Fitxers(), carpeta);
            continue;
        }
        ASSERT_EQ(ReconstrueixPoligons(nullptr, (pol + ".pol").c_str(), k.opcions), 0) << Caixes();
        std::string estat;
        const std::vector<Peca> nostres = PecesNostres(pol, arcs, &estat);
        EXPECT_EQ(estat, "ok");
        // GEOS polygonizes the lines with the new one and unites C's two halves by their value, unless they
        // stay apart (told apart for the union only).
        auto valors_geos = valors;
        const bool apart = k.poligons == 5;
        valors_geos.push_back({{21, 5}, apart ? "ALZINA#1" : "ALZINA"});
        valors_geos.push_back({{27, 5}, apart ? "ALZINA#2" : "ALZINA"});
        std::vector<Peca> geos = PecesGeos(amb, valors_geos, false);
        for (Peca &p : geos) p.valor = p.valor.substr(0, p.valor.find('#'));
        std::sort(geos.begin(), geos.end());
        EXPECT_EQ(int(nostres.size()), k.poligons);
        EXPECT_EQ(nostres, geos);
    }
}

TEST_F(RefaPoligons, PointLocatedThroughTheArcsAsGeosPlacesIt)
{
    // A square with a hole holding an island, and a square apart; points inside each face, in the hole's
    // ring, on boundaries and outside everything.
    const std::vector<Linia> l = {Quadrat(0, 0, 100), Quadrat(10, 10, 80), Quadrat(20, 20, 60), Quadrat(200, 0, 50)};
    const std::string arcs = EscriuArcs("punts", l);
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_NOU;
    c.NomArcs = strdup(arcs.c_str());
    c.TractamentPenjants = 2;
    c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
    c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
    c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
    ASSERT_TRUE(c.Arcs && c.Nodes && IniciaCiclar(&c) == 0 && PreparaCiclar(&c) == 0 && ConstrueixAnells(&c) == 0) << Caixes();

    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &x : l) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(x.size()), 2);
        for (size_t i = 0; i < x.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), x[i].x, x[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *cares = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    int dins = 0, vores = 0, fora = 0;
    for (double x : {-5.0, 0.0, 5.0, 10.0, 15.0, 50.0, 95.0, 100.0, 150.0, 200.0, 225.0}) {
        for (double y : {0.0, 5.0, 15.0, 50.0, 60.0}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const PUNT_2D p{x, y};
            GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, x, y);
            double area = -1;
            bool vora = false;
            for (int i = 0; i < GEOSGetNumGeometries_r(h, cares); i++) {
                const GEOSGeometry *f = GEOSGetGeometryN_r(h, cares, i);
                if (GEOSContains_r(h, f, pt) == 1) GEOSArea_r(h, f, &area);
                else if (GEOSIntersects_r(h, f, pt) == 1) vora = true;
            }
            GEOSGeom_destroy_r(h, pt);
            uint32_t poligon = 99;
            const int r = CercaPoligonDelPuntPerArcs(&poligon, &c.LectorVertexs, c.LlistaArcsPoligons, c.NArcs, c.Poligons, &p,
                                                     c.Arcs, "m");
            if (area >= 0) {
                dins++;
                EXPECT_EQ(r, 1);
                ASSERT_LT(poligon, c.NPoligons);
                EXPECT_NEAR(c.Poligons[poligon].AREA, area, 1e-9);
            } else if (vora) {
                vores++;
                EXPECT_EQ(r, 2);
                EXPECT_NE(poligon, 0u);
            } else {
                fora++;
                EXPECT_EQ(r, 0);
                EXPECT_EQ(poligon, 0u);
            }
        }
    }
    EXPECT_GT(dins, 5);
    EXPECT_GT(vores, 3);
    EXPECT_GT(fora, 5);
    // The rings of the square with a hole, read from its arcs in a list grouped by polygon (as renumbering
    // leaves it): its outer ring and its hole, 5 points each.
    uint32_t amb_forat = 0;
    for (uint32_t p = 1; p < c.NPoligons; p++)
        if (c.Poligons[p].envolupant.MinX == 0) amb_forat = p;
    ASSERT_NE(amb_forat, 0u);
    PUNT_2D *punts = nullptr;
    uint32_t *n_vertexs = nullptr, n_anells = 0;
    std::vector<ENTRADA_ARC_CICLAR> llista(c.LlistaArcsPoligons, c.LlistaArcsPoligons + c.NCostats);
    std::stable_sort(llista.begin(), llista.end(), [](const ENTRADA_ARC_CICLAR &a, const ENTRADA_ARC_CICLAR &b) {
        return uint32_t(a.Poligon) < uint32_t(b.Poligon);
    });
    ASSERT_EQ(LlegeixAnellsPoligonCiclat(&punts, &n_vertexs, &n_anells, nullptr, nullptr, &c.LectorVertexs, llista.data(), c.Arcs,
                                         c.NCostats, amb_forat),
              0);
    EXPECT_EQ(n_anells, 2u);
    EXPECT_EQ(n_anells > 0 ? n_vertexs[0] : 0, 5u);
    EXPECT_EQ(n_anells > 1 ? n_vertexs[1] : 0, 5u);
    free(punts);
    free(n_vertexs);
    GEOSGeom_destroy_r(h, cares);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    AlliberaCiclar(&c);
    fclose(c.FitxerArcs);
    fclose(c.FitxerNodes);
    free(c.Arcs);
    free(c.Nodes);
    free(c.Poligons);
    free(c.NomArcs);
}

TEST_F(RefaPoligons, RebuildUnderAnotherNameLeavesTheSourceAsItWas)
{
    const auto valors = Valors("ROURE", "ROURE", "PI", "ROURE");
    const std::string pol = FesCapa("font", Fila(), valors);
    const std::vector<std::string> fitxers = {pol + ".pol", pol + "P.dbf", pol + "P.rel"};
    std::vector<std::string> abans;
    for (const std::string &f : fitxers) abans.push_back(LlegeixTot(f));
    const std::string nou = dir + "/refet";
    ASSERT_EQ(ReconstrueixPoligons((nou + ".pol").c_str(), (pol + ".pol").c_str(), REFA_POL_SENSE_GRUPS), 0) << Caixes();
    for (size_t i = 0; i < fitxers.size(); i++) EXPECT_TRUE(LlegeixTot(fitxers[i]) == abans[i]) << fitxers[i];
    std::string estat;
    EXPECT_EQ(PecesNostres(nou, dir + "/font_arcs", &estat), PecesGeos(Fila(), valors, false));
    EXPECT_EQ(estat, "ok");
    EXPECT_TRUE(std::filesystem::exists(nou + "P.rel"));
    // A source that is not there is named.
    tvtest::ResetUser();
    EXPECT_EQ(ReconstrueixPoligons(nullptr, (dir + "/cap.pol").c_str(), 0), 1);
    EXPECT_NE(Caixes().find("Cannot open " + dir + "/cap.pol file."), std::string::npos) << Caixes();
}

TEST_F(RefaPoligons, GroupingByAFieldMergesTouchingEqualValuesAndLeavesTheFieldOut)
{
    // The stages of a rebuild run by hand in the merging mode, comparing the field NOM of the main table.
    const auto valors = Valors("ROURE", "ROURE", "PI", "ROURE");
    const std::string pol = FesCapa("camp", Fila(), valors), arcs = dir + "/camp_arcs", nou = dir + "/agrupat";
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_REFA_FUSIONANT;
    c.NomArcs = strdup(arcs.c_str());
    c.NomPoligons = strdup(nou.c_str());
    c.NomPoligonsOrigen = strdup(pol.c_str());
    c.IndexTaulaAgrupacio = -1;
    c.IndexCampAgrupacio = 6; // NOM, after the six standard fields
    c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
    c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
    c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
    ASSERT_EQ(ObrePoligonsExistents(&c, 0), 0) << Caixes();
    ASSERT_EQ(IniciaCiclar(&c), 0) << Caixes();
    ASSERT_EQ(PreparaCiclar(&c), 0) << Caixes();
    // The arc between A and B, of equal values, is dropped.
    EXPECT_LT(c.NArcsActius, c.NArcs);
    ASSERT_EQ(ConstrueixAnells(&c), 0) << Caixes();
    ASSERT_EQ(RenumeraPoligons(&c), 0) << Caixes();
    c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
    ASSERT_EQ(FinalitzaCiclar(&c), 0) << Caixes();
    fclose(c.FitxerArcs);
    fclose(c.FitxerNodes);
    free(c.Arcs);
    free(c.Nodes);
    free(c.Poligons);
    free(c.NomArcs);
    free(c.NomPoligons);
    free(c.NomPoligonsOrigen);
    // A and B are one polygon, D apart keeps its own; the compared field is not in the new table.
    std::string estat;
    std::vector<Peca> nostres = PecesNostres(nou, arcs, &estat);
    EXPECT_EQ(estat, "ok");
    std::vector<Peca> geos = PecesGeos(Fila(), valors, false);
    for (Peca &p : geos) p.valor = "?";
    EXPECT_EQ(nostres, geos);
    DBFHandle h = DBFOpen((nou + "P.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetFieldIndex(h, "NOM"), -1);
    EXPECT_GE(DBFGetFieldIndex(h, "AREA"), 0);
    EXPECT_EQ(DBFGetRecordCount(h), 4);
    DBFClose(h);
}

TEST_F(RefaPoligons, VersionsAndGroupsFilesRefused)
{
    auto Capcalera = [](const std::string &fitxer, const char *ext, auto canvi) {
        FILE *f = fopen(fitxer.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, ext, &cap), 0);
        canvi(cap);
        ASSERT_EQ(fseek(f, 0, SEEK_SET), 0);
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        fclose(f);
    };
    const auto valors = Valors("ROURE", "ROURE", "PI", "ROURE");
    struct Cas {
        const char *nom, *fitxer, *ext;
        void (*canvi)(CAPCALERA_VECTOR &);
        int opcions;
        const char *missatge; // null: accepted
    };
    const std::vector<Cas> casos = {
        {"v12", "", ".pol", [](CAPCALERA_VECTOR &c) { c.VersioMinor = 2; }, REFA_POL_SENSE_GRUPS, "Unsupported version for vectori file."},
        {"arc20", "_arcs", ".arc", [](CAPCALERA_VECTOR &c) { c.VersioMajor = 2, c.VersioMinor = 0; }, 0, "Unsupported version for vectori file."},
        {"grups12", "", ".pol", [](CAPCALERA_VECTOR &c) { c.flags |= 0x08; }, REFA_POL_SENSE_GRUPS,
         "Generating groups is not allowed from a file that is already a groups file."},
        {"grups4", "", ".pol", [](CAPCALERA_VECTOR &c) { c.flags |= 0x08; }, 0, nullptr},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        const std::string pol = FesCapa(k.nom, Fila(), valors);
        Capcalera(pol + k.fitxer + k.ext, k.ext, k.canvi);
        const std::string abans = LlegeixTot(pol + ".pol");
        tvtest::ResetUser();
        const int r = ReconstrueixPoligons(nullptr, (pol + ".pol").c_str(), k.opcions);
        if (!k.missatge) {
            EXPECT_EQ(r, 0) << Caixes();
            continue;
        }
        EXPECT_EQ(r, 1);
        EXPECT_NE(Caixes().find(k.missatge), std::string::npos) << Caixes();
        EXPECT_TRUE(LlegeixTot(pol + ".pol") == abans);
    }
}

namespace {

// The stages of a removal of micropolygons run over the layer pol (arcs: its arc-node set) into nou, as the
// structuring driver runs them. 0 when every stage went through.
int Micropoligons(const std::string &pol, const std::string &arcs, const std::string &nou, const OPCIONS_ESTRUCTURACIO &o)
{
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_MICROPOLIGONS;
    c.NomArcs = strdup(arcs.c_str());
    c.NomPoligons = strdup(nou.c_str());
    c.NomPoligonsOrigen = strdup(pol.c_str());
    c.TractamentPenjants = 2;
    c.OpcionsEstructuracio = o;
    c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
    c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    EXPECT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
    EXPECT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
    c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
    int r = 1;
    if (ObrePoligonsExistents(&c, 0) == 0) {
        bool viu = true;
        if (IniciaCiclar(&c) == 0 && PreparaCiclar(&c) == 0 && c.NArcsActius && ConstrueixAnells(&c) == 0) {
            c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
            r = FinalitzaCiclar(&c);
            viu = r != 0;
        }
        if (viu) AlliberaCiclar(&c);
    }
    fclose(c.FitxerArcs);
    fclose(c.FitxerNodes);
    free(c.Arcs);
    free(c.Nodes);
    free(c.Poligons);
    free(c.NomArcs);
    free(c.NomPoligons);
    free(c.NomPoligonsOrigen);
    return r;
}

// The NOM of every record of each polygon 1.. (sorted), by the lower left corner of the polygon's envelope,
// with the polygon's ID_GRAFIC as shapelib reads the table.
std::map<std::pair<long long, long long>, std::vector<std::string>> NomsPerPoligon(const std::string &pol, const std::string &arcs)
{
    std::map<std::pair<long long, long long>, std::vector<std::string>> r;
    FILE *f = fopen((pol + ".pol").c_str(), "rb"), *fa = fopen((arcs + ".arc").c_str(), "rb");
    CAPCALERA_VECTOR cap, ca;
    REGISTRE_POLIGON *p = nullptr;
    if (f && fa && !LlegeixCapcaleraVector(f, ".pol", &cap) && !LlegeixCapcaleraVector(fa, ".arc", &ca))
        p = LlegeixPoligonsVector(f, cap.nElements, ca.nElements, nullptr, false);
    if (f) fclose(f);
    if (fa) fclose(fa);
    DBFHandle h = DBFOpen((pol + "P.dbf").c_str(), "rb");
    if (!p || !h) {
        free(p);
        if (h) DBFClose(h);
        r[{-1, -1}] = {"unreadable"};
        return r;
    }
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), camp = DBFGetFieldIndex(h, "NOM");
    for (int i = 0; i < DBFGetRecordCount(h); i++) {
        const int q = DBFReadIntegerAttribute(h, i, id);
        if (q <= 0 || uint32_t(q) >= cap.nElements) continue;
        r[{Arrodoneix(p[q].envolupant.MinX), Arrodoneix(p[q].envolupant.MinY)}].push_back(DBFReadStringAttribute(h, i, camp));
    }
    for (auto &[k, v] : r) std::sort(v.begin(), v.end());
    DBFClose(h);
    free(p);
    return r;
}

// A, S and B side by side: A (0,0)-(10,10), the strip S (10,0)-(11,10), B (11,0)-(41,5); S shares 10 units
// of boundary with A and 5 with B. E, a unit square at (50,0), has only the outside around it.
std::vector<Linia> FilaMicro()
{
    return {{{10, 0}, {0, 0}, {0, 10}, {10, 10}},  {{10, 0}, {10, 10}}, {{10, 0}, {11, 0}},
            {{10, 10}, {11, 10}, {11, 5}},          {{11, 0}, {11, 5}},  {{11, 0}, {41, 0}, {41, 5}, {11, 5}},
            Quadrat(50, 0, 1)};
}

OPCIONS_ESTRUCTURACIO OpcionsMicro(uint8_t criteris, uint8_t opcions, double area, double rao, uint8_t taula = 0)
{
    OPCIONS_ESTRUCTURACIO o{};
    o.CriterisEliminacio = criteris;
    o.OpcionsEliminacio = opcions;
    o.OpcionsTaulaEliminacio = taula;
    o.AreaMinima = area;
    o.RaoAreaPerimetreMinima = rao;
    o.IndexTaulaLogic = -1;
    o.IndexCampLogic = 6; // NOM, after the six standard fields
    o.IndexTaulaArcsAdmesos = o.IndexCampArcsAdmesos = -1;
    return o;
}

} // namespace

TEST_F(RefaPoligons, MicropolygonsMergeIntoTheChosenNeighbourAgainstGeos)
{
    // A ROURE, S SALZE (a true logical value: S...), B FAIG, E without a value.
    const PUNT_2D a{5, 5}, s{10.5, 5}, b{20, 2}, e{50.5, 0.5};
    const std::vector<std::pair<PUNT_2D, std::string>> valors = {{a, "ROURE"}, {s, "SALZE"}, {b, "FAIG"}};
    struct Cas {
        const char *nom;
        OPCIONS_ESTRUCTURACIO opcions;
        // The value of each face in GEOS after the merge: the absorbing polygon's; E absent when it goes.
        std::vector<std::pair<PUNT_2D, std::string>> geos;
        std::map<std::pair<long long, long long>, std::vector<std::string>> registres;
    };
    using R = std::map<std::pair<long long, long long>, std::vector<std::string>>;
    const std::vector<Cas> casos = {
        // Area below 20: S goes to its largest neighbour B, E (only the outside around) to polygon 0.
        {"area", OpcionsMicro(0x01, 0, 20, 0), {{a, "ROURE"}, {s, "FAIG"}, {b, "FAIG"}}, R{{{0, 0}, {"ROURE"}}, {{10000, 0}, {"FAIG"}}}},
        // The same keeping the removed polygons' records with the absorbing one.
        {"registres", OpcionsMicro(0x01, 0, 20, 0, 0x01), {{a, "ROURE"}, {s, "FAIG"}, {b, "FAIG"}},
         R{{{0, 0}, {"ROURE"}}, {{10000, 0}, {"FAIG", "SALZE"}}}},
        // The longest shared boundary: S goes to A.
        {"frontera", OpcionsMicro(0x01, 0x02, 20, 0), {{a, "ROURE"}, {s, "ROURE"}, {b, "FAIG"}},
         R{{{0, 0}, {"ROURE"}}, {{11000, 0}, {"FAIG"}}}},
        // Both criteria must hold: S (area 10, area/perimeter 0.45) stays; E (1, 0.25) goes.
        {"tots", OpcionsMicro(0x01 | 0x02, 0, 20, 0.3), {{a, "ROURE"}, {s, "SALZE"}, {b, "FAIG"}},
         R{{{0, 0}, {"ROURE"}}, {{10000, 0}, {"SALZE"}}, {{11000, 0}, {"FAIG"}}}},
        // One criterion suffices: S goes too.
        {"qualsevol", OpcionsMicro(0x01 | 0x02 | 0x80, 0, 20, 0.3), {{a, "ROURE"}, {s, "FAIG"}, {b, "FAIG"}},
         R{{{0, 0}, {"ROURE"}}, {{10000, 0}, {"FAIG"}}}},
        // The logical field: only S holds a true value.
        {"logic", OpcionsMicro(0x08, 0, 0, 0), {{a, "ROURE"}, {s, "FAIG"}, {b, "FAIG"}, {e, ""}},
         R{{{0, 0}, {"ROURE"}}, {{10000, 0}, {"FAIG"}}, {{50000, 0}, {""}}}},
        // The same logical field reached through an access path.
        {"logic_cami", [] {
             static char cami[] = "NOM";
             OPCIONS_ESTRUCTURACIO o = OpcionsMicro(0x08, 0, 0, 0);
             o.AccesLogic = cami;
             o.IndexCampLogic = -1;
             return o;
         }(),
         {{a, "ROURE"}, {s, "FAIG"}, {b, "FAIG"}, {e, ""}}, R{{{0, 0}, {"ROURE"}}, {{10000, 0}, {"FAIG"}}, {{50000, 0}, {""}}}},
        // Without attributes: only E.
        {"sense_atributs", OpcionsMicro(0x04, 0, 0, 0), {{a, "ROURE"}, {s, "SALZE"}, {b, "FAIG"}},
         R{{{0, 0}, {"ROURE"}}, {{10000, 0}, {"SALZE"}}, {{11000, 0}, {"FAIG"}}}},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        const std::string pol = FesCapa(k.nom, FilaMicro(), valors), arcs = dir + "/" + k.nom + "_arcs", nou = pol + "_net";
        tvtest::ResetUser();
        ASSERT_EQ(Micropoligons(pol, arcs, nou, k.opcions), 0) << Caixes();
        // The geometry against GEOS's faces united by value; the records of each polygon below.
        std::string estat;
        std::vector<Peca> nostres = PecesNostres(nou, arcs, &estat), geos = PecesGeos(FilaMicro(), k.geos, false);
        for (Peca &p : nostres) p.valor.clear();
        for (Peca &p : geos) p.valor.clear();
        EXPECT_EQ(nostres, geos);
        EXPECT_EQ(estat, "ok");
        EXPECT_EQ(NomsPerPoligon(nou, arcs), k.registres);
    }
}

TEST_F(RefaPoligons, RemovedPolygonTakesWhatLiesInItsHoleAgainstGeos)
{
    // G (0,0)-(100,100) holds R (10,10)-(30,30), whose hole holds I and J side by side. R and I hold true
    // logical values; J does not, but it lies in R's hole touching I.
    const std::vector<Linia> l = {Quadrat(0, 0, 100), Quadrat(10, 10, 20), {{20, 15}, {20, 25}},
                                  {{20, 15}, {15, 15}, {15, 25}, {20, 25}}, {{20, 15}, {25, 15}, {25, 25}, {20, 25}}};
    const std::vector<std::pair<PUNT_2D, std::string>> valors = {
        {{5, 5}, "ROURE"}, {{12, 12}, "SALZE"}, {{17, 20}, "SAUC"}, {{22, 20}, "PI"}};
    struct Cas {
        const char *nom;
        uint8_t taula;
        std::vector<std::string> registres;
    };
    for (const Cas &k : {Cas{"illa", 0, {"ROURE"}}, Cas{"illa_registres", 0x01, {"PI", "ROURE", "SALZE", "SAUC"}}}) {
        SCOPED_TRACE(k.nom);
        const std::string pol = FesCapa(k.nom, l, valors), arcs = dir + "/" + k.nom + "_arcs", nou = pol + "_net";
        tvtest::ResetUser();
        ASSERT_EQ(Micropoligons(pol, arcs, nou, OpcionsMicro(0x08, 0, 0, 0, k.taula)), 0) << Caixes();
        // Everything becomes G: one square without holes, as GEOS unites the four faces.
        std::vector<std::pair<PUNT_2D, std::string>> geos;
        for (const auto &v : valors) geos.push_back({v.first, "ROURE"});
        std::string estat;
        EXPECT_EQ(PecesNostres(nou, arcs, &estat), PecesGeos(l, geos, false));
        EXPECT_EQ(estat, "ok");
        using R = std::map<std::pair<long long, long long>, std::vector<std::string>>;
        EXPECT_EQ(NomsPerPoligon(nou, arcs), (R{{{0, 0}, k.registres}}));
    }
}

TEST_F(RefaPoligons, MicropolygonsWithoutCriteriaRefused)
{
    const std::string pol = FesCapa("cap", FilaMicro(), {{{5, 5}, "ROURE"}});
    tvtest::ResetUser();
    EXPECT_EQ(Micropoligons(pol, dir + "/cap_arcs", pol + "_net", OpcionsMicro(0x80, 0x02, 20, 1)), 1);
    EXPECT_NE(Caixes().find("You didn't set any criteria to remove micropolygons."), std::string::npos) << Caixes();
    EXPECT_FALSE(std::filesystem::exists(pol + "_net.pol"));
}

namespace {

// The arc table of the set replaced by one with ID_GRAFIC and ACTIU (C 1): arc i's record holds actiu[i].
void EscriuActiusArcs(const std::string &arcs, const std::string &actiu)
{
    BDXP *a = CreaBDXP(2);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(OmpleCampBDXP(&a->Camp[0], "ID_GRAFIC", nullptr, 'N', 5, 0, 1));
    ASSERT_TRUE(OmpleCampBDXP(&a->Camp[1], "ACTIU", nullptr, 'C', 1, 0, 1));
    a->IdGrafic = 0;
    PreparaCapcaleraBDXP(a);
    strcpy(a->ModeLectura, "w+b");
    ASSERT_TRUE(CreaDBFDeBDXP(a, (arcs + "A.dbf").c_str(), 1));
    TancaFitxerBDXP(a, -1);
    strcpy(a->ModeLectura, "r+b");
    ASSERT_EQ(ObreFitxerBDXP(a, -1), 0);
    for (size_t i = 0; i < actiu.size(); i++) {
        char b[32];
        snprintf(b, sizeof b, " %5zu%c", i, actiu[i]);
        ASSERT_TRUE(EscriuRegistreBDXP(a, uint32_t(i), b));
    }
    a->nRegistres = uint32_t(actiu.size());
    ASSERT_TRUE(DesaNRegistresBDXP(a));
    TancaIAlliberaBDXP(a);
}

} // namespace

TEST_F(RefaPoligons, ArcsSelectedByTheirRecordsAgainstGeos)
{
    // The arcs whose ACTIU is true bound the polygons: without the arc between A and B (arc 1) the two are
    // one face; without D's ring (arc 6) D is gone.
    struct Cas {
        const char *nom, *actiu, *triats; // triats: the arcs that bound polygons
    };
    for (const Cas &k : {Cas{"sense_ab", "SNSSSSS", "+-+++++"}, Cas{"sense_d", "1111110", "++++++-"},
                         Cas{"fals", "YFyfntT", "+-+--++"}, Cas{"tots", "TYyoOst", "+++++++"}}) {
        SCOPED_TRACE(k.nom);
        const std::string arcs = EscriuArcs(k.nom, Fila()), nou = dir + "/" + k.nom;
        EscriuActiusArcs(arcs, k.actiu);
        CONTEXT_CICLAR c{};
        c.ModeCiclat = MODE_CICLAT_SELECCIO;
        c.NomArcs = strdup(arcs.c_str());
        c.NomPoligons = strdup(nou.c_str());
        c.TractamentPenjants = 2;
        c.IndexTaulaSeleccio = -1;
        c.IndexCampSeleccio = 1;
        c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
        c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn;
        ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
        ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
        c.NArcs = ca.nElements;
        c.NNodes = cn.nElements;
        c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
        c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
        ASSERT_EQ(IniciaCiclar(&c), 0) << Caixes();
        ASSERT_EQ(PreparaCiclar(&c), 0) << Caixes();
        ASSERT_EQ(ConstrueixAnells(&c), 0) << Caixes();
        c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
        ASSERT_EQ(FinalitzaCiclar(&c), 0) << Caixes();
        fclose(c.FitxerArcs);
        fclose(c.FitxerNodes);
        free(c.Arcs);
        free(c.Nodes);
        free(c.Poligons);
        free(c.NomArcs);
        free(c.NomPoligons);
        std::vector<Linia> triades;
        for (size_t i = 0; i < Fila().size(); i++)
            if (k.triats[i] == '+') triades.push_back(Fila()[i]);
        std::string estat;
        std::vector<Peca> nostres = PecesNostres(nou, arcs, &estat);
        std::vector<Peca> geos = PecesGeos(triades, {{{5, 5}, "1"}, {{25, 5}, "2"}, {{15, 5}, "3"}, {{45, 5}, "4"}}, false);
        for (Peca &p : nostres) p.valor.clear();
        for (Peca &p : geos) p.valor.clear();
        EXPECT_EQ(nostres, geos);
        EXPECT_EQ(estat, "ok");
    }
}

TEST_F(RefaPoligons, PartialAreasAndTheirSharesOfMergedPolygons)
{
    // A, S and B all ROURE merge into one polygon of area 260 that carries three records, one per old
    // polygon, each with its old area as partial area; E, PI, keeps its single record.
    const std::string pol = FesCapa("parcial", FilaMicro(), {{{5, 5}, "ROURE"}, {{10.5, 5}, "ROURE"}, {{20, 2}, "ROURE"}, {{50.5, 0.5}, "PI"}});
    const std::string arcs = dir + "/parcial_arcs", nou = dir + "/parcial_nou";
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_REFA_FUSIONANT;
    c.NomArcs = strdup(arcs.c_str());
    c.NomPoligons = strdup(nou.c_str());
    c.NomPoligonsOrigen = strdup(pol.c_str());
    c.IndexTaulaAgrupacio = -1;
    c.IndexCampAgrupacio = 6; // NOM
    c.NomCampAreaParcial = "AREA_PARC";
    c.NomCampPercentatgeArea = "PERCENT";
    c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
    c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
    c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
    ASSERT_EQ(ObrePoligonsExistents(&c, 0), 0) << Caixes();
    ASSERT_EQ(IniciaCiclar(&c), 0) << Caixes();
    ASSERT_EQ(PreparaCiclar(&c), 0) << Caixes();
    ASSERT_EQ(ConstrueixAnells(&c), 0) << Caixes();
    ASSERT_EQ(RenumeraPoligons(&c), 0) << Caixes();
    c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
    ASSERT_EQ(FinalitzaCiclar(&c), 0) << Caixes();
    fclose(c.FitxerArcs);
    fclose(c.FitxerNodes);
    free(c.Arcs);
    free(c.Nodes);
    free(c.Poligons);
    free(c.NomArcs);
    free(c.NomPoligons);
    free(c.NomPoligonsOrigen);
    // Each polygon's records as shapelib reads them, in table order: partial area and share.
    DBFHandle h = DBFOpen((nou + "P.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), area = DBFGetFieldIndex(h, "AREA"), parcial = DBFGetFieldIndex(h, "AREA_PARC"),
              percent = DBFGetFieldIndex(h, "PERCENT");
    ASSERT_GE(parcial, 0);
    ASSERT_GE(percent, 0);
    int amplada = 0, decimals = 0;
    EXPECT_EQ(DBFGetFieldInfo(h, percent, nullptr, &amplada, &decimals), FTDouble);
    EXPECT_EQ(amplada, 6);
    EXPECT_EQ(decimals, 2);
    std::map<long long, std::vector<std::pair<double, double>>> per_area;
    for (int i = 0; i < DBFGetRecordCount(h); i++) {
        if (DBFReadIntegerAttribute(h, i, id) == 0) continue;
        per_area[std::llround(DBFReadDoubleAttribute(h, i, area))].push_back(
            {DBFReadDoubleAttribute(h, i, parcial), DBFReadDoubleAttribute(h, i, percent)});
    }
    DBFClose(h);
    using V = std::vector<std::pair<double, double>>;
    EXPECT_EQ(per_area, (std::map<long long, V>{{260, V{{150, 57.69}, {100, 38.46}, {10, 3.85}}}, {1, V{{1, 100}}}}));
}

TEST_F(RefaPoligons, GroupTableTakesTheValuesByRankAndQuota)
{
    // The grouping field is ACTIU of the arc table: values A, B and C; the order section puts C before A, so
    // the ranks are B 0, C 1, A 2. A has one polygon, B two, C one; a fifth group polygon finds no value left.
    const std::string arcs = EscriuArcs("grups", Fila()), nou = dir + "/grups";
    EscriuActiusArcs(arcs, "CABCA B");
    const std::string ini = dir + "/ordre.ini";
    tvtest::WriteFile(ini, "[ORDRE_GRUP]\nAtribut1=C\nAtribut2=A\n");
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_GRUPS;
    c.NomArcs = strdup(arcs.c_str());
    c.NomPoligons = strdup(nou.c_str());
    c.TractamentPenjants = 2;
    c.IndexTaulaSeleccio = -1;
    c.IndexCampSeleccio = 1;
    c.FitxerOrdreGrups = ini.c_str();
    c.Opcions = CICLAR_SENSE_CICLAT_A_ARC;
    c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
    c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
    c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
    ASSERT_EQ(IniciaCiclar(&c), 0) << Caixes();
    ASSERT_EQ(PreparaCiclar(&c), 0) << Caixes();
    EXPECT_EQ(c.NArcsActius, c.NArcs);
    ASSERT_EQ(c.NValorsGrup, 3u);
    c.NPoligonsGrups = 6;
    c.PoligonsGrups = static_cast<REGISTRE_POLIGON *>(calloc(6, sizeof(REGISTRE_POLIGON)));
    c.DadesPoligonsGrups = static_cast<DADES_POLIGON_CICLAR *>(calloc(6, sizeof(DADES_POLIGON_CICLAR)));
    c.NPoligonsPerValor = static_cast<uint32_t *>(calloc(3, sizeof(uint32_t)));
    c.NPoligonsPerValor[0] = 1; // A
    c.NPoligonsPerValor[1] = 2; // B
    c.NPoligonsPerValor[2] = 1; // C
    for (uint32_t j = 0; j < 6; j++) {
        c.PoligonsGrups[j].AREA = 10.5 * j;
        c.PoligonsGrups[j].PERIMETRE = j;
        c.PoligonsGrups[j].N_ARCS = j;
        c.PoligonsGrups[j].N_POLIG = 1;
        c.DadesPoligonsGrups[j].NVertexs = j + 3;
    }
    ASSERT_EQ(EscriuTaulaGrups(&c), 0) << Caixes();
    AlliberaCiclar(&c);
    fclose(c.FitxerArcs);
    fclose(c.FitxerNodes);
    free(c.Arcs);
    free(c.Nodes);
    free(c.Poligons);
    free(c.NomArcs);
    free(c.NomPoligons);
    DBFHandle h = DBFOpen((nou + "P.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), valor = DBFGetFieldIndex(h, "ACTIU"), area = DBFGetFieldIndex(h, "AREA"),
              n_arcs = DBFGetFieldIndex(h, "N_ARCS"), n_vertexs = DBFGetFieldIndex(h, "N_VERTEXS");
    ASSERT_GE(valor, 0);
    EXPECT_EQ(valor, DBFGetFieldCount(h) - 1);
    std::vector<std::string> files;
    for (int i = 0; i < DBFGetRecordCount(h); i++) {
        char b[96];
        // shapelib's text is in a buffer that its next read reuses.
        const std::string v = DBFReadStringAttribute(h, i, valor);
        snprintf(b, sizeof b, "%d %s %.1f %d %d", DBFReadIntegerAttribute(h, i, id), v.c_str(),
                 DBFReadDoubleAttribute(h, i, area), DBFReadIntegerAttribute(h, i, n_arcs), DBFReadIntegerAttribute(h, i, n_vertexs));
        files.push_back(b);
    }
    DBFClose(h);
    EXPECT_EQ(files, (std::vector<std::string>{"0  0.0 0 0", "1 B 10.5 1 4", "2 B 21.0 2 5", "3 C 31.5 3 6", "4 A 42.0 4 7"}));
}

TEST_F(RefaPoligons, GroupingThroughAnAccessPathMergesEqualValues)
{
    // The merging mode comparing the values reached by the access path "NOM" of the main table.
    const auto valors = Valors("ROURE", "ROURE", "PI", "ROURE");
    const std::string pol = FesCapa("acces", Fila(), valors), arcs = dir + "/acces_arcs", nou = dir + "/acces_nou";
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_REFA_FUSIONANT;
    c.NomArcs = strdup(arcs.c_str());
    c.NomPoligons = strdup(nou.c_str());
    c.NomPoligonsOrigen = strdup(pol.c_str());
    c.IndexTaulaAgrupacio = c.IndexCampAgrupacio = -1;
    c.AccesAgrupacio = "NOM";
    c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
    c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
    ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
    c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
    ASSERT_EQ(ObrePoligonsExistents(&c, 0), 0) << Caixes();
    ASSERT_NE(c.ResolucioAgrupacio, nullptr);
    ASSERT_EQ(IniciaCiclar(&c), 0) << Caixes();
    ASSERT_EQ(PreparaCiclar(&c), 0) << Caixes();
    // Only the arc between A and B, of equal values, is dropped.
    EXPECT_EQ(c.NArcsActius, c.NArcs - 1);
    ASSERT_EQ(ConstrueixAnells(&c), 0) << Caixes();
    ASSERT_EQ(RenumeraPoligons(&c), 0) << Caixes();
    c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
    ASSERT_EQ(FinalitzaCiclar(&c), 0) << Caixes();
    fclose(c.FitxerArcs);
    fclose(c.FitxerNodes);
    free(c.Arcs);
    free(c.Nodes);
    free(c.Poligons);
    free(c.NomArcs);
    free(c.NomPoligons);
    free(c.NomPoligonsOrigen);
    // A and B are one polygon with one ROURE record; D apart keeps its own.
    std::string estat;
    EXPECT_EQ(PecesNostres(nou, arcs, &estat), PecesGeos(Fila(), valors, false));
    EXPECT_EQ(estat, "ok");
    DBFHandle h = DBFOpen((nou + "P.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 4);
    DBFClose(h);
}

TEST_F(RefaPoligons, MicropolygonsMergeOnlyAcrossAdmittedArcs)
{
    // Only the arc between A and S (arc 1) is admitted: S, below the area, goes to A although B is larger;
    // E, whose only arc is not admitted, has nowhere to go and stays.
    const PUNT_2D a{5, 5}, s{10.5, 5}, b{20, 2}, e{50.5, 0.5};
    const std::string pol = FesCapa("admesos", FilaMicro(), {{a, "ROURE"}, {s, "SALZE"}, {b, "FAIG"}});
    const std::string arcs = dir + "/admesos_arcs", nou = pol + "_net";
    EscriuActiusArcs(arcs, "NYNNNNN");
    OPCIONS_ESTRUCTURACIO o = OpcionsMicro(0x01, 0x04, 20, 0);
    o.IndexTaulaArcsAdmesos = -1;
    o.IndexCampArcsAdmesos = 1; // ACTIU
    tvtest::ResetUser();
    ASSERT_EQ(Micropoligons(pol, arcs, nou, o), 0) << Caixes();
    std::string estat;
    std::vector<Peca> nostres = PecesNostres(nou, arcs, &estat),
                      geos = PecesGeos(FilaMicro(), {{a, "ROURE"}, {s, "ROURE"}, {b, "FAIG"}, {e, ""}}, false);
    for (Peca &p : nostres) p.valor.clear();
    for (Peca &p : geos) p.valor.clear();
    EXPECT_EQ(nostres, geos);
    EXPECT_EQ(estat, "ok");
    using R = std::map<std::pair<long long, long long>, std::vector<std::string>>;
    EXPECT_EQ(NomsPerPoligon(nou, arcs), (R{{{0, 0}, {"ROURE"}}, {{11000, 0}, {"FAIG"}}, {{50000, 0}, {""}}}));
}

namespace {

// The lines of the technical comment of a documentation file, in key order, as Python's configparser reads
// the file.
std::vector<std::string> ComentarisRel(const std::string &rel)
{
    static const char script[] = "import configparser, re, sys\n"
                                 "p = configparser.RawConfigParser(strict=False)\n"
                                 "p.optionxform = str\n"
                                 "p.read(sys.argv[1], encoding='latin-1')\n"
                                 "s = 'OVERVIEW:ASPECTES_TECNICS'\n"
                                 "k = [o for o in p.options(s) if re.match(r'comment\\D*\\d+$', o)] if p.has_section(s) else []\n"
                                 "k.sort(key=lambda o: (re.sub(r'\\d+$', '', o), int(re.search(r'\\d+$', o).group())))\n"
                                 "for o in k: print(p.get(s, o))\n";
    return tvtest::CommandOutputLines("/usr/bin/python3 -c " + tvtest::QuoteForCommand(script) + " " + tvtest::QuoteForCommand(rel) +
                                      " 2>&1");
}

// A rebuild of pol into nou run stage by stage, as the structuring drivers run them, in the mode given,
// comparing field `camp` of the old table (-1: whole records). 0 when every stage went through.
// The field is one of the associated table that field `taula` of the old table links, when given; the
// partial-area and percentage fields are asked for by name when given.
int RefaPerEtapes(const std::string &pol, const std::string &arcs, const std::string &nou, int32_t mode, int32_t camp,
                  const OPCIONS_ESTRUCTURACIO *micro = nullptr, int32_t taula = -1, const char *parcial = nullptr,
                  const char *percentatge = nullptr)
{
    CONTEXT_CICLAR c{};
    c.ModeCiclat = mode;
    c.NomCampAreaParcial = parcial;
    c.NomCampPercentatgeArea = percentatge;
    c.NomArcs = strdup(arcs.c_str());
    c.NomPoligons = strdup(nou.c_str());
    c.NomPoligonsOrigen = strdup(pol.c_str());
    c.IndexTaulaAgrupacio = taula;
    c.IndexCampAgrupacio = camp;
    if (micro) c.OpcionsEstructuracio = *micro;
    c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
    c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    EXPECT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
    EXPECT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
    c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
    const bool renumera = mode == MODE_CICLAT_REFA_PER_VALOR || mode == MODE_CICLAT_REFA || mode == MODE_CICLAT_REFA_FUSIONANT ||
                          mode == MODE_CICLAT_REFA_SENSE_GRUPS;
    int r = 1;
    if (ObrePoligonsExistents(&c, 0) == 0) {
        bool viu = true;
        if (IniciaCiclar(&c) == 0 && PreparaCiclar(&c) == 0 && c.NArcsActius && ConstrueixAnells(&c) == 0 &&
            (!renumera || RenumeraPoligons(&c) == 0)) {
            c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
            r = FinalitzaCiclar(&c);
            viu = r != 0;
        }
        if (viu) AlliberaCiclar(&c);
    } else
        AlliberaPoligonsExistents(&c);
    fclose(c.FitxerArcs);
    fclose(c.FitxerNodes);
    free(c.Arcs);
    free(c.Nodes);
    free(c.Poligons);
    free(c.NomArcs);
    free(c.NomPoligons);
    free(c.NomPoligonsOrigen);
    return r;
}

// Polygons of the arcs selected by the field ACTIU of the arc table (conditions: ACTIU equal to S instead).
int SeleccionaPerEtapes(const std::string &arcs, const std::string &nou, bool condicions)
{
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_SELECCIO;
    c.NomArcs = strdup(arcs.c_str());
    c.NomPoligons = strdup(nou.c_str());
    c.TractamentPenjants = 2;
    c.IndexTaulaSeleccio = -1;
    c.IndexCampSeleccio = 1;
    char s[] = "S";
    if (condicions) {
        c.NCondicionsSeleccio = 1;
        c.CondicionsSeleccio.actiu = 1;
        CONDICIO_SELECCIO &q = c.CondicionsSeleccio.condicio[0];
        q.taula = TAULA_CONDICIO_PRINCIPAL;
        q.camp = 1;
        q.operador = EQ;
        q.valor = s;
    }
    c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
    c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    EXPECT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
    EXPECT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
    c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
    int r = 1;
    if (IniciaCiclar(&c) == 0 && PreparaCiclar(&c) == 0 && ConstrueixAnells(&c) == 0) {
        c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
        r = FinalitzaCiclar(&c);
    }
    if (r) AlliberaCiclar(&c);
    c.CondicionsSeleccio.condicio[0].valor = nullptr;
    fclose(c.FitxerArcs);
    fclose(c.FitxerNodes);
    free(c.Arcs);
    free(c.Nodes);
    free(c.Poligons);
    free(c.NomArcs);
    free(c.NomPoligons);
    return r;
}

} // namespace

TEST_F(RefaPoligons, CommentLineSaysHowTheLayerWasMade)
{
    // A built layer says after its arcs' lines that it was cycled from them; a rebuild keeps what the old
    // documentation file said (that line included, which the arcs' file lacks) and adds its own line, or none
    // in the copying rebuild.
    const auto valors = Valors("ROURE", "ROURE", "PI", "ROURE");
    const std::string pol = FesCapa("comentat", Fila(), valors), arcs = dir + "/comentat_arcs";
    auto Mes = [](std::vector<std::string> v, const std::string &linia) {
        if (!linia.empty()) v.push_back(linia);
        return v;
    };
    const std::vector<std::string> construit = Mes(ComentarisRel(arcs + "A.rel"), "Totally cycled of file " + arcs + ".arc.");
    EXPECT_EQ(ComentarisRel(pol + "P.rel"), construit);
    const OPCIONS_ESTRUCTURACIO micro = OpcionsMicro(CRITERI_ELIMINA_AREA, 0, 50, 0);
    struct Cas {
        const char *nom;
        int32_t mode, camp;
        std::string linia; // empty: none added
    };
    const std::vector<Cas> casos = {
        {"per_valor", MODE_CICLAT_REFA_PER_VALOR, 6, "Selectively re-cycled with the field 'NOM' of file " + pol + ".pol"},
        {"fusionant", MODE_CICLAT_REFA_FUSIONANT, 6, "Group generated with the field 'NOM' of file " + pol + ".pol"},
        {"sense_grups", MODE_CICLAT_REFA_SENSE_GRUPS, -1, "Group generated with the field '*' of file " + pol + ".pol"},
        {"registres", MODE_CICLAT_REFA, -4, "Group generated with the field '*' of file " + pol + ".pol"},
        {"micro", MODE_CICLAT_MICROPOLIGONS, -1, "Removing micropolygons of file " + pol + ".pol"},
        {"copia", MODE_CICLAT_REFA_COPIANT_TAULA, -1, ""},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        const std::string nou = dir + "/" + k.nom;
        ASSERT_EQ(RefaPerEtapes(pol, arcs, nou, k.mode, k.camp, &micro), 0) << Caixes();
        EXPECT_EQ(ComentarisRel(nou + "P.rel"), Mes(construit, k.linia));
    }
    // The driver's rebuild under another name: the source named without its extension.
    const std::string refet = dir + "/refet";
    ASSERT_EQ(ReconstrueixPoligons((refet + ".pol").c_str(), (pol + ".pol").c_str(), REFA_POL_SENSE_GRUPS), 0) << Caixes();
    EXPECT_EQ(ComentarisRel(refet + "P.rel"), Mes(construit, "Group generated with the field '*' of file " + pol + ".pol"));
    // Arcs selected by a field, and by a query.
    const std::string triats = EscriuArcs("triats", Fila());
    EscriuActiusArcs(triats, "SNSSSSS");
    ASSERT_EQ(SeleccionaPerEtapes(triats, dir + "/per_camp", false), 0) << Caixes();
    const std::vector<std::string> de_triats = ComentarisRel(triats + "A.rel");
    EXPECT_EQ(ComentarisRel(dir + "/per_campP.rel"), Mes(de_triats, "Selectively cycled with the field 'ACTIU' of file " + triats + ".arc."));
    ASSERT_EQ(SeleccionaPerEtapes(triats, dir + "/per_consulta", true), 0) << Caixes();
    EXPECT_EQ(ComentarisRel(dir + "/per_consultaP.rel"), Mes(de_triats, "Selectively cycled with a query on file " + triats + ".arc."));
}

namespace {

// The NOM of every record of each polygon 1.., sorted, by the lower left corner of the polygon's envelope
// and its area (in thousandths), as shapelib reads the table.
std::map<std::tuple<long long, long long, long long>, std::vector<std::string>> NomsPerPeca(const std::string &pol,
                                                                                          const std::string &arcs)
{
    std::map<std::tuple<long long, long long, long long>, std::vector<std::string>> r;
    FILE *f = fopen((pol + ".pol").c_str(), "rb"), *fa = fopen((arcs + ".arc").c_str(), "rb");
    CAPCALERA_VECTOR cap, ca;
    REGISTRE_POLIGON *p = nullptr;
    if (f && fa && !LlegeixCapcaleraVector(f, ".pol", &cap) && !LlegeixCapcaleraVector(fa, ".arc", &ca))
        p = LlegeixPoligonsVector(f, cap.nElements, ca.nElements, nullptr, false);
    if (f) fclose(f);
    if (fa) fclose(fa);
    DBFHandle h = DBFOpen((pol + "P.dbf").c_str(), "rb");
    if (!p || !h) {
        free(p);
        if (h) DBFClose(h);
        r[{-1, -1, -1}] = {"unreadable"};
        return r;
    }
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), camp = DBFGetFieldIndex(h, "NOM");
    for (int i = 0; i < DBFGetRecordCount(h); i++) {
        const int q = DBFReadIntegerAttribute(h, i, id);
        if (q <= 0 || uint32_t(q) >= cap.nElements) continue;
        r[{Arrodoneix(p[q].envolupant.MinX), Arrodoneix(p[q].envolupant.MinY), Arrodoneix(p[q].AREA)}].push_back(
            DBFReadStringAttribute(h, i, camp));
    }
    for (auto &[k, v] : r) std::sort(v.begin(), v.end());
    DBFClose(h);
    free(p);
    return r;
}

// The sides of an arc in the polygon file made {-1, -1}, as an edit that takes the arc out of the polygons
// leaves it.
void TreuArcDelsPoligons(const std::string &pol, uint32_t arc)
{
    FILE *f = fopen((pol + ".pol").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    uint8_t b[MIDA_COSTATS_ARC];
    const COSTATS_ARC cap{-1, -1};
    CodificaCostatsArc(b, &cap);
    ASSERT_EQ(fseek(f, long(MIDA_CAPCALERA_VECTOR + size_t(MIDA_COSTATS_ARC) * arc), SEEK_SET), 0);
    ASSERT_EQ(fwrite(b, 1, sizeof b, f), sizeof b);
    fclose(f);
}

} // namespace

TEST_F(RefaPoligons, CopyingRebuildsSplitMergeAndKeepPolygonsWithTheirRecords)
{
    // A ROURE, B PI, C ALZINA, D FAIG. The edit cuts C by a line from (20,0) through (25,5) to (20,10) (a part
    // of area 25 and one of 75) and takes the arc between A and B (arc 1) out of the polygons.
    const Linia diagonal = {{20, 0}, {25, 5}, {20, 10}};
    using R = std::map<std::tuple<long long, long long, long long>, std::vector<std::string>>;
    const R sense_canvis = {{{0, 0, 100000}, {"ROURE"}}, {{10000, 0, 100000}, {"PI"}}, {{20000, 0, 100000}, {"ALZINA"}},
                            {{40000, 0, 100000}, {"FAIG"}}};
    // Merged: both records; split: each part the old polygon's record; unchanged: its own.
    const R editat = {{{0, 0, 200000}, {"PI", "ROURE"}}, {{20000, 0, 25000}, {"ALZINA"}}, {{20000, 0, 75000}, {"ALZINA"}},
                      {{40000, 0, 100000}, {"FAIG"}}};
    const OPCIONS_ESTRUCTURACIO cap_micro = OpcionsMicro(CRITERI_ELIMINA_AREA, 0, 0.5, 0);
    struct Cas {
        const char *nom;
        int32_t mode;
        bool edita;
        const R *registres;
    };
    for (const Cas &k : {Cas{"copia", MODE_CICLAT_REFA_COPIANT_TAULA, false, &sense_canvis},
                         Cas{"copia_editada", MODE_CICLAT_REFA_COPIANT_TAULA, true, &editat},
                         Cas{"micro", MODE_CICLAT_MICROPOLIGONS, false, &sense_canvis},
                         Cas{"micro_editada", MODE_CICLAT_MICROPOLIGONS, true, &editat}}) {
        SCOPED_TRACE(k.nom);
        const auto valors = Valors("ROURE", "PI", "ALZINA", "FAIG");
        const std::string pol = FesCapa(k.nom, Fila(), valors), arcs = dir + "/" + k.nom + "_arcs", nou = pol + "_nou";
        std::vector<Linia> linies = Fila();
        if (k.edita) {
            const int32_t c = PoligonDeX(pol, arcs, 20);
            ASSERT_GT(c, 0);
            AfegeixArc(pol, arcs, Fila(), diagonal, c);
            TreuArcDelsPoligons(pol, 1);
            linies.erase(linies.begin() + 1);
            linies.push_back(diagonal);
        }
        ASSERT_EQ(RefaPerEtapes(pol, arcs, nou, k.mode, -1, &cap_micro), 0) << Caixes();
        EXPECT_EQ(NomsPerPeca(nou, arcs), *k.registres);
        // The geometry: GEOS's faces of the arcs that still bound polygons.
        std::string estat;
        const std::vector<std::pair<PUNT_2D, std::string>> punts = {{{5, 5}, "1"}, {{15, 5}, "2"}, {{21, 5}, "3"}, {{27, 5}, "4"}, {{45, 5}, "5"}};
        std::vector<Peca> nostres = PecesNostres(nou, arcs, &estat), geos = PecesGeos(linies, punts, false);
        for (Peca &p : nostres) p.valor.clear();
        for (Peca &p : geos) p.valor.clear();
        EXPECT_EQ(nostres, geos);
        EXPECT_EQ(estat, "ok");
    }
}

namespace {

// Each record of a table as dbfread (Python) reads it: the named fields, separated by '|'.
std::vector<std::string> RegistresDbfread(const std::string &dbf, const std::string &camps)
{
    static const char script[] = "import sys, dbfread\n"
                                 "for r in dbfread.DBF(sys.argv[1], load=True):\n"
                                 "    print('|'.join(str(r[c]).strip() for c in sys.argv[2].split(',')))\n";
    return tvtest::CommandOutputLines("/usr/bin/python3 -c " + tvtest::QuoteForCommand(script) + " " + tvtest::QuoteForCommand(dbf) +
                                      " " + camps + " 2>&1");
}

// GEOS: the faces of each value's lines polygonized on their own, with the value.
std::vector<Peca> PecesGeosPerValor(const std::map<std::string, std::vector<Linia>> &linies)
{
    std::vector<Peca> peces;
    GEOSContextHandle_t h = GEOS_init_r();
    for (const auto &[valor, ls] : linies) {
        std::vector<GEOSGeometry *> g;
        for (const Linia &l : ls) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
            for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
            g.push_back(GEOSGeom_createLineString_r(h, s));
        }
        GEOSGeometry *cares = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
        for (int i = 0; i < GEOSGetNumGeometries_r(h, cares); i++) {
            const GEOSGeometry *p = GEOSGetGeometryN_r(h, cares, i);
            double area = 0, perimetre = 0, x = 0, y = 0;
            GEOSArea_r(h, p, &area);
            GEOSLength_r(h, p, &perimetre);
            GEOSGeom_getXMin_r(h, p, &x);
            GEOSGeom_getYMin_r(h, p, &y);
            peces.push_back({Arrodoneix(x), Arrodoneix(y), Arrodoneix(area), Arrodoneix(perimetre), valor});
        }
        GEOSGeom_destroy_r(h, cares);
        for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    }
    GEOS_finish_r(h);
    std::sort(peces.begin(), peces.end());
    return peces;
}

} // namespace

TEST_F(RefaPoligons, GroupPolygonsOfEachValueAgainstGeos)
{
    // The arc table's ACTIU groups the arcs: A's squares at (0,0) and (30,0), with a loose line from (0,0); B's
    // square at (5,5) crosses A's first one, and B's small square lies inside A's second one; the square at
    // (60,0) has no value. Each value's arcs are polygonized alone: the groups overlap.
    const std::vector<Linia> linies = {Quadrat(0, 0, 10), Quadrat(5, 5, 10), Quadrat(30, 0, 10), Quadrat(32, 2, 2),
                                       Quadrat(60, 0, 5), {{0, 0}, {-5, -5}}};
    const std::string actiu = "ABAB A";
    std::map<std::string, std::vector<Linia>> per_valor;
    for (size_t i = 0; i < linies.size(); i++)
        if (actiu[i] != ' ') per_valor[std::string(1, actiu[i])].push_back(linies[i]);
    const std::vector<Peca> geos = PecesGeosPerValor(per_valor);
    ASSERT_EQ(geos.size(), 4u);
    struct Cas {
        const char *nom;
        const char *ordre;                 // the [ORDRE_GRUP] section, or none
        std::vector<std::string> valors;   // ACTIU of records 0.. as dbfread reads them
    };
    for (const Cas &k : {Cas{"grups_columna", nullptr, {"", "A", "A", "B", "B"}},
                         Cas{"grups_ordre", "[ORDRE_GRUP]\nAtribut1=B\nAtribut2=A\n", {"", "B", "B", "A", "A"}}}) {
        SCOPED_TRACE(k.nom);
        const std::string arcs = EscriuArcs(k.nom, linies), nou = dir + "/" + k.nom;
        EscriuActiusArcs(arcs, actiu);
        const std::string ini = dir + "/" + k.nom + ".ini";
        if (k.ordre) tvtest::WriteFile(ini, k.ordre);
        tvtest::ResetUser();
        ASSERT_EQ(ConstrueixGrupsDesDArcs((nou + ".pol").c_str(), (arcs + ".arc").c_str(), -1, 1, nullptr,
                                          k.ordre ? ini.c_str() : nullptr, 0),
                  0)
            << Caixes();
        // The table: one record per group polygon, the values by rank, as dbfread reads it.
        std::vector<std::string> ids, valors;
        for (const std::string &r : RegistresDbfread(nou + "P.dbf", "ID_GRAFIC,ACTIU")) {
            ids.push_back(r.substr(0, r.find('|')));
            valors.push_back(r.substr(r.find('|') + 1));
        }
        EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
        EXPECT_EQ(valors, k.valors);
        // The polygons with their values against GEOS's faces of each value.
        std::string estat;
        std::vector<Peca> nostres = PecesNostres(nou, arcs, &estat);
        EXPECT_EQ(estat, "ok");
        for (Peca &p : nostres) p.valor = "?";
        std::vector<Peca> amb_valors;
        {
            FILE *f = fopen((nou + ".pol").c_str(), "rb"), *fa = fopen((arcs + ".arc").c_str(), "rb");
            CAPCALERA_VECTOR cap, ca;
            ASSERT_EQ(LlegeixCapcaleraVector(f, ".pol", &cap), 0);
            ASSERT_EQ(LlegeixCapcaleraVector(fa, ".arc", &ca), 0);
            REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, cap.nElements, ca.nElements, nullptr, false);
            fclose(f);
            fclose(fa);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(cap.nElements, 5u);
            for (uint32_t i = 1; i < cap.nElements; i++)
                amb_valors.push_back({Arrodoneix(p[i].envolupant.MinX), Arrodoneix(p[i].envolupant.MinY), Arrodoneix(p[i].AREA),
                                      Arrodoneix(p[i].PERIMETRE), k.valors[i]});
            free(p);
        }
        std::sort(amb_valors.begin(), amb_valors.end());
        EXPECT_EQ(amb_valors, geos);
        // The polygon file as the independent decoder reads it: every group polygon with GEOS's area.
        const ciclartest::CapaLlegida capa = ciclartest::LlegeixCapaPython(nou, arcs);
        EXPECT_EQ(capa.estat, "ok");
        std::vector<long long> arees, arees_geos;
        for (size_t i = 1; i < capa.poligons.size(); i++) arees.push_back(Arrodoneix(capa.poligons[i].area));
        for (const Peca &p : geos) arees_geos.push_back(p.area);
        std::sort(arees.begin(), arees.end());
        std::sort(arees_geos.begin(), arees_geos.end());
        EXPECT_EQ(arees, arees_geos);
        // How the layer was made.
        std::vector<std::string> comentaris = ComentarisRel(arcs + "A.rel");
        comentaris.push_back("Non-topological group cycling of file " + arcs + ".arc.");
        EXPECT_EQ(ComentarisRel(nou + "P.rel"), comentaris);
    }
    // Arcs without any value: nothing to group, said as such.
    const std::string arcs = EscriuArcs("sense_valors", linies);
    EscriuActiusArcs(arcs, "      ");
    tvtest::ResetUser();
    EXPECT_EQ(ConstrueixGrupsDesDArcs((dir + "/sense_valors.pol").c_str(), (arcs + ".arc").c_str(), -1, 1, nullptr, nullptr, 0), 1);
    EXPECT_NE(Caixes().find("No arc has been selected. Nothing to do."), std::string::npos) << Caixes();
    EXPECT_FALSE(std::filesystem::exists(dir + "/sense_valors.pol"));
}

TEST_F(RefaPoligons, GroupingThroughAnAssociatedTableOfAnOldDocumentationFile)
{
    // The old layer is documented by an old REL1 file whose NOM links the table zones.dbf (CLAU, DESCR): A
    // B01 and B B02 are both Bosc, C P01 is Prat, D B01 Bosc again but apart. Grouping by DESCR merges A and B
    // only; the linking field stays in the new table, each polygon with the distinct records of its old ones.
    const auto valors = Valors("B01", "B02", "P01", "B01");
    const std::string pol = FesCapa("associada", Fila(), valors), arcs = dir + "/associada_arcs";
    {
        BDXP *z = CreaBDXP(2);
        ASSERT_NE(z, nullptr);
        ASSERT_TRUE(OmpleCampBDXP(&z->Camp[0], "CLAU", nullptr, 'C', 8, 0, 1));
        ASSERT_TRUE(OmpleCampBDXP(&z->Camp[1], "DESCR", nullptr, 'C', 8, 0, 1));
        PreparaCapcaleraBDXP(z);
        strcpy(z->ModeLectura, "w+b");
        ASSERT_TRUE(CreaDBFDeBDXP(z, (dir + "/zones.dbf").c_str(), 1));
        TancaFitxerBDXP(z, -1);
        strcpy(z->ModeLectura, "r+b");
        ASSERT_EQ(ObreFitxerBDXP(z, -1), 0);
        const char *files[] = {" B01     Bosc    ", " B02     Bosc    ", " P01     Prat    "};
        for (uint32_t i = 0; i < 3; i++) ASSERT_TRUE(EscriuRegistreBDXP(z, i, files[i]));
        z->nRegistres = 3;
        ASSERT_TRUE(DesaNRegistresBDXP(z));
        TancaIAlliberaBDXP(z);
    }
    // The profile cache lets the old file go before it is replaced behind its back.
    DesaTotsFitxersINI();
    OblidaFitxerINI((pol + "P.rel").c_str());
    tvtest::WriteFile(pol + "P.rel", "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nNOM=Zona\n"
                                     "[ASSOCIAT]\nNomFitxer=zones.dbf\nAssociatRel=CLAU\nPrincipalRel=NOM\nDESCR=Descripcio\n");
    const int32_t nom = 6, descr = 1; // NOM after the six standard fields; DESCR after CLAU
    const std::string nou = dir + "/per_zona";
    tvtest::ResetUser();
    ASSERT_EQ(RefaPerEtapes(pol, arcs, nou, MODE_CICLAT_REFA_SENSE_GRUPS, descr, nullptr, nom), 0) << Caixes();
    std::string estat;
    std::vector<Peca> nostres = PecesNostres(nou, arcs, &estat), geos = PecesGeos(Fila(), Valors("Bosc", "Bosc", "Prat", "Bosc"), false);
    EXPECT_EQ(estat, "ok");
    for (Peca &p : nostres) p.valor.clear();
    for (Peca &p : geos) p.valor.clear();
    EXPECT_EQ(nostres, geos);
    using R = std::map<std::tuple<long long, long long, long long>, std::vector<std::string>>;
    EXPECT_EQ(NomsPerPeca(nou, arcs), (R{{{0, 0, 200000}, {"B01", "B02"}}, {{20000, 0, 100000}, {"P01"}}, {{40000, 0, 100000}, {"B01"}}}));
    EXPECT_EQ(ComentarisRel(nou + "P.rel").back(), "Group generated with the field 'DESCR' of file " + pol + ".pol");
    // A table index that links no table, and a field beyond the associated table, are refused by name.
    struct Cas {
        int32_t taula, camp;
        const char *missatge;
    };
    for (const Cas &k : {Cas{0, 1, "The field of the main base indicated as 'table index' has no associated thesaurus."},
                         Cas{nom, 2, "The field index is greater than the number of fields of the associated table."},
                         Cas{40, 1, "The table index exceeds the number of fields of the main table."}}) {
        SCOPED_TRACE(k.taula);
        tvtest::ResetUser();
        EXPECT_EQ(RefaPerEtapes(pol, arcs, dir + "/refusat", MODE_CICLAT_REFA_SENSE_GRUPS, k.camp, nullptr, k.taula), 1);
        EXPECT_NE(Caixes().find(k.missatge), std::string::npos) << Caixes();
        EXPECT_FALSE(std::filesystem::exists(dir + "/refusat.pol"));
    }
}

TEST_F(RefaPoligons, ModesNotBuiltAreRefusedAsInternalErrors)
{
    // The work modes are 1 to 6 and 10 to 12: any other is refused by the preparation, which says where.
    const std::string arcs = EscriuArcs("modes", Fila());
    for (int32_t mode : {0, 7, 8, 9, 13}) {
        SCOPED_TRACE(mode);
        CONTEXT_CICLAR c{};
        c.ModeCiclat = mode;
        c.NomArcs = strdup(arcs.c_str());
        c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
        c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn;
        ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca), 0);
        ASSERT_EQ(LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn), 0);
        c.NArcs = ca.nElements;
        c.NNodes = cn.nElements;
        c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
        c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
        tvtest::ResetUser();
        ASSERT_EQ(IniciaCiclar(&c), 0) << Caixes();
        EXPECT_EQ(PreparaCiclar(&c), 1);
        EXPECT_NE(Caixes().find("Unexpected error in line"), std::string::npos) << Caixes();
        EXPECT_NE(Caixes().find("ciclarX"), std::string::npos) << Caixes();
        AlliberaCiclar(&c);
        fclose(c.FitxerArcs);
        fclose(c.FitxerNodes);
        free(c.Arcs);
        free(c.Nodes);
        free(c.Poligons);
        free(c.NomArcs);
    }
}

TEST_F(RefaPoligons, PartialAreasOfAnOldTableCarriedByTheNextRebuild)
{
    // The first rebuild merges A, S and B (ROURE) into one polygon of area 260 with one record per old
    // polygon and its old area as partial area. A rebuild of that layer keeps its polygons; its table already
    // has the partial area and percentage fields, so each record keeps its own partial area (not the whole
    // 260) and the shares are those of the first rebuild.
    const std::string pol = FesCapa("parcial2", FilaMicro(), {{{5, 5}, "ROURE"}, {{10.5, 5}, "ROURE"}, {{20, 2}, "ROURE"}, {{50.5, 0.5}, "PI"}});
    const std::string arcs = dir + "/parcial2_arcs";
    using V = std::vector<std::pair<double, double>>;
    const std::map<long long, V> esperat{{260, V{{150, 57.69}, {100, 38.46}, {10, 3.85}}}, {1, V{{1, 100}}}};
    const struct {
        const char *nom, *origen, *desti;
        int32_t mode, camp;
    } casos[] = {
        {"grouped by NOM", "parcial2", "parcial2_nou", MODE_CICLAT_REFA_FUSIONANT, 6},
        {"rebuilt again by records", "parcial2_nou", "parcial2_nou2", MODE_CICLAT_REFA, -1},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nom);
        ASSERT_EQ(RefaPerEtapes(dir + "/" + k.origen, arcs, dir + "/" + k.desti, k.mode, k.camp, nullptr, -1, "AREA_PARC", "PERCENT"), 0)
            << Caixes();
        DBFHandle h = DBFOpen((dir + "/" + k.desti + "P.dbf").c_str(), "rb");
        ASSERT_NE(h, nullptr);
        const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), area = DBFGetFieldIndex(h, "AREA"),
                  parcial = DBFGetFieldIndex(h, "AREA_PARC"), percent = DBFGetFieldIndex(h, "PERCENT");
        EXPECT_GE(parcial, 0);
        EXPECT_GE(percent, 0);
        std::map<long long, V> per_area;
        for (int i = 0; parcial >= 0 && percent >= 0 && i < DBFGetRecordCount(h); i++) {
            if (DBFReadIntegerAttribute(h, i, id) == 0) continue;
            per_area[std::llround(DBFReadDoubleAttribute(h, i, area))].push_back(
                {DBFReadDoubleAttribute(h, i, parcial), DBFReadDoubleAttribute(h, i, percent)});
        }
        DBFClose(h);
        EXPECT_EQ(per_area, esperat);
    }
}
