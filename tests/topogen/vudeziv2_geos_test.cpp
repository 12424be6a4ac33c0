// The relations of the attribute transfer against GEOS on generated layers: points and arcs inside the
// polygons built from a grid of lines (GEOS polygonizes the same lines; each face is matched with our polygon
// through the independent Python decoder of polygon files), polygons sharing an arc, and the nearest points.
#include <gtest/gtest.h>

#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topogen/vudeziv2.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

using ciclartest::Linia;
using ciclartest::Quadrat;
using Parella = std::pair<uint32_t, uint32_t>; // donor, receptor

// The coordinate sequence passes to the line string, so only the returned geometry has to be
// destroyed, by the caller and with the same context.
GEOSGeometry *LiniaGeos(GEOSContextHandle_t h, const Linia &l)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
    for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
    return GEOSGeom_createLineString_r(h, s);
}

// The points must form a closed ring, the last equal to the first, because GEOS refuses an open
// linear ring. The caller owns the result until it gives it to a polygon.
GEOSGeometry *AnellGeosTransf(GEOSContextHandle_t h, const Linia &l)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
    for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
    return GEOSGeom_createLinearRing_r(h, s);
}

GEOSGeometry *PuntGeos(GEOSContextHandle_t h, const PUNT_2D &p) { return GEOSGeom_createPointFromXY_r(h, p.x, p.y); }

// A ring is known by its envelope and its area, rounded well below the coordinates' grid.
using ClauAnellTransf = std::tuple<long long, long long, long long, long long, long long>;
// Builds the key that pairs a GEOS ring with one of ours. Values are rounded to thousandths so
// that small arithmetic differences do not matter, and the area loses its sign because the two
// sides may run round the ring in opposite directions. A ring over 0..10 in both axes gives (0, 0,
// 10000, 10000, 100000).
ClauAnellTransf ClauTransf(const ENVOLUPANT &e, double area)
{
    auto r = [](double v) { return std::llround(v * 1000); };
    return {r(e.MinX), r(e.MinY), r(e.MaxX), r(e.MaxY), r(std::fabs(area))};
}

// GEOS's faces of the lines, each with our polygon number.
struct CaresGeos {
    // Created with the struct and finished last in the destructor, since destroying the geometries
    // still needs the context.
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> cares;  // owned
    std::vector<uint32_t> poligon;      // our number of each face
    GEOSGeometry *vora_unio = nullptr;  // the boundary of all faces together (polygon 0's side)
    ~CaresGeos()
    {
        for (GEOSGeometry *g : cares) GEOSGeom_destroy_r(h, g);
        if (vora_unio) GEOSGeom_destroy_r(h, vora_unio);
        GEOS_finish_r(h);
    }
};

// Fills c with GEOS's faces and finds our polygon number for each through the ring keys, then
// builds the outer boundary of them all. It returns void because the ASSERT macros need that. c
// must arrive empty, as the faces are appended.
void PoligonitzaIAparella(CaresGeos *c, const std::vector<Linia> &linies, const ciclartest::CapaLlegida &capa)
{
    ASSERT_EQ(capa.estat, "ok");
    std::map<ClauAnellTransf, uint32_t> nostres;
    // Polygon 0 is the outside and has no face in GEOS, so the numbering starts at 1.
    for (size_t i = 1; i < capa.poligons.size(); i++) {
        ASSERT_EQ(capa.poligons[i].exteriors.size(), 1u);
        // Only the exterior ring makes the key, so a polygon with an island is found by its
        // outline alone.
        nostres[ClauTransf(capa.poligons[i].exteriors[0].env, capa.poligons[i].exteriors[0].area)] = uint32_t(i);
    }
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : linies) g.push_back(LiniaGeos(c->h, l));
    GEOSGeometry *r = GEOSPolygonize_r(c->h, g.data(), unsigned(g.size()));
    // GEOSPolygonize only borrows the lines, so they are still ours to destroy, whether or not it
    // succeeded.
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(c->h, x);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < GEOSGetNumGeometries_r(c->h, r); i++) {
        // The collection keeps ownership of its members, so each face is cloned to outlive r.
        GEOSGeometry *cara = GEOSGeom_clone_r(c->h, GEOSGetGeometryN_r(c->h, r, i));
        const GEOSGeometry *ext = GEOSGetExteriorRing_r(c->h, cara);
        ENVOLUPANT e{};
        GEOSGeom_getXMin_r(c->h, ext, &e.MinX);
        GEOSGeom_getXMax_r(c->h, ext, &e.MaxX);
        GEOSGeom_getYMin_r(c->h, ext, &e.MinY);
        GEOSGeom_getYMax_r(c->h, ext, &e.MaxY);
        // The area is taken from a polygon rebuilt from the exterior ring without holes, to agree
        // with the key on our side. For a 10 m cell around the 6 m island that is 100, whereas the
        // area of the face itself would be 64.
        GEOSGeometry *ple = GEOSGeom_createPolygon_r(c->h, GEOSGeom_clone_r(c->h, ext), nullptr, 0);
        double area = 0;
        GEOSArea_r(c->h, ple, &area);
        GEOSGeom_destroy_r(c->h, ple);
        auto it = nostres.find(ClauTransf(e, area));
        ASSERT_NE(it, nostres.end()) << "GEOS face at " << e.MinX << "," << e.MinY << " is none of our polygons";
        c->cares.push_back(cara);
        c->poligon.push_back(it->second);
    }
    GEOSGeom_destroy_r(c->h, r);
    // Together with the search above, this makes sure that no polygon of ours is left without a
    // face; the extra one is polygon 0.
    ASSERT_EQ(c->cares.size() + 1, capa.poligons.size());
    GEOSGeometry *col = GEOSGeom_createCollection_r(c->h, GEOS_GEOMETRYCOLLECTION, nullptr, 0);
    std::vector<GEOSGeometry *> copies;
    // The multipolygon takes ownership of its members, so it gets clones and c->cares keeps the
    // originals.
    for (GEOSGeometry *x : c->cares) copies.push_back(GEOSGeom_clone_r(c->h, x));
    GEOSGeom_destroy_r(c->h, col);
    col = GEOSGeom_createCollection_r(c->h, GEOS_MULTIPOLYGON, copies.data(), unsigned(copies.size()));
    // The union dissolves the sides that faces share, so its boundary is only the line where the
    // faces meet polygon 0.
    GEOSGeometry *unio = GEOSUnaryUnion_r(c->h, col);
    c->vora_unio = GEOSBoundary_r(c->h, unio);
    GEOSGeom_destroy_r(c->h, unio);
    GEOSGeom_destroy_r(c->h, col);
}

// Where a point lies against a face, as GEOS tells: 1 interior, 2 within tol of the boundary, 0 outside.
int LlocGeos(GEOSContextHandle_t h, const GEOSGeometry *cara, const PUNT_2D &p, double tol)
{
    // The distance to the boundary is looked at before containment, so a point inside the face but
    // within tol of its edge counts as 2. The boundary of a face includes the rings of its holes.
    // With tol 0 only a distance of exactly 0 counts as touching.
    GEOSGeometry *q = PuntGeos(h, p);
    GEOSGeometry *vora = GEOSBoundary_r(h, cara);
    double d = 1e300;
    GEOSDistance_r(h, q, vora, &d);
    int r = d <= tol ? 2 : (GEOSContains_r(h, cara, q) == 1 ? 1 : 0);
    GEOSGeom_destroy_r(h, vora);
    GEOSGeom_destroy_r(h, q);
    return r;
}

// Keeps the order in which the transfer left the relations, so comparing the result with a sorted
// vector checks the order as well as the pairs.
std::vector<Parella> Parelles(const PARAMETRES_TRANSFERENCIA &p)
{
    std::vector<Parella> v;
    for (uint32_t i = 0; i < p.NRelacions; i++) v.emplace_back(p.Relacions[i].Emissor, p.Relacions[i].Receptor);
    return v;
}

// The order required of the relations is by receptor first and then by donor.
bool OrdenadesPerReceptor(const std::vector<Parella> &v)
{
    return std::is_sorted(v.begin(), v.end(), [](const Parella &a, const Parella &b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
}

// Sorts a copy by the same rule as OrdenadesPerReceptor. Repeated pairs are kept, so a relation
// reported twice makes a comparison fail.
std::vector<Parella> OrdenaPerReceptor(std::vector<Parella> v)
{
    std::sort(v.begin(), v.end(), [](const Parella &a, const Parella &b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return v;
}

// Writes the layers of each test in its own folder and computes the relations expected from GEOS.
// The usual order is to make the polygons, pair them with GEOS's faces, write the other layer, run
// the transfer and compare.
class TransferenciaGeos : public ciclartest::CarpetaCiclar {
  protected:
    TransferenciaGeos() : CarpetaCiclar("transferencia_geos") {}

    // A 3 x 3 grid of 10 m cells with an island in the middle cell and a notch of two cells on the right.
    std::vector<Linia> LiniesQuadricula()
    {
        std::vector<Linia> l;
        // Each pass adds one horizontal and one vertical line of 30 m; k = 2 gives y = 20 and x =
        // 20.
        for (int k = 0; k <= 3; k++) {
            l.push_back({{0, 10.0 * k}, {30, 10.0 * k}});
            l.push_back({{10.0 * k, 0}, {10.0 * k, 30}});
        }
        l.push_back(Quadrat(12, 12, 6));
        // An open line: the grid's side at x = 30 closes the notch.
        l.push_back({{30, 10}, {35, 10}, {35, 20}, {30, 20}});
        return l;
    }

    // The arc-polygon pairs by GEOS: the first vertex off the boundary decides, or with vora an inner vertex
    // on it; an arc wholly on the boundary goes by the midpoints of its segments. Arcs in none go to 0.
    std::vector<Parella> ArcsEsperats(const CaresGeos &g, const std::vector<Linia> &arcs, bool vora)
    {
        std::vector<Parella> esperat;
        for (uint32_t a = 0; a < arcs.size(); a++) {
            const Linia &l = arcs[a];
            // Tells whether some face took the arc; if none did, the arc goes to polygon 0 below.
            bool algun = false;
            for (size_t k = 0; k < g.cares.size(); k++) {
                bool relaciona = false, decidit = false;
                // The first vertex that is off the boundary settles the face for good, so an arc
                // that starts outside a face and enters it later is not related to it. Take {10,
                // 0}, {10, 10}, {10, 20} with vora: for the cell from (0, 0) to (10, 10) the inner
                // vertex lies on the boundary and relates it, while for the cell above that one
                // the first vertex is already outside.
                for (size_t i = 0; i < l.size() && !decidit; i++) {
                    // Here a small tolerance is used, so that rounding in the coordinates does not
                    // move a vertex off the boundary.
                    const int lloc = LlocGeos(g.h, g.cares[k], l[i], 1e-5);
                    if (lloc == 0) decidit = true;
                    else if (lloc == 1) decidit = relaciona = true;
                    else if (vora && i != 0 && i + 1 != l.size()) decidit = relaciona = true;
                }
                // Reached undecided only when the vertices all lie on the boundary. For {12, 12},
                // {18, 18} the midpoint (15, 15) is inside the island, which takes the arc; for
                // the cell around it the midpoint falls in the hole and relates nothing. A
                // midpoint outside does not end the search, as a later segment may still be
                // inside.
                for (size_t i = 1; i < l.size() && !decidit; i++) {
                    const int lloc = LlocGeos(g.h, g.cares[k], PUNT_2D{(l[i - 1].x + l[i].x) / 2, (l[i - 1].y + l[i].y) / 2}, 1e-5);
                    if (lloc == 1 || (lloc == 2 && vora)) decidit = relaciona = true;
                }
                if (relaciona) {
                    algun = true;
                    esperat.push_back({g.poligon[k], a});
                }
            }
            if (!algun) esperat.push_back({0, a});
        }
        return esperat;
    }

    // The polygon layer of the lines; its stem ("dir/nom").
    std::string FesPoligons(const std::string &nom, const std::vector<Linia> &linies, std::string *arcs_out = nullptr)
    {
        // FesArcs gives back a stem without extension, which the Python decoder also needs;
        // arcs_out passes it on to callers that read the layer back.
        const std::string arcs = FesArcs(nom, linies);
        const std::string pol = dir + "/" + nom;
        EXPECT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        if (arcs_out) *arcs_out = arcs;
        return pol;
    }

    // A point layer "dir/nom.pnt" holding the points, documented in the same plane system as the lines.
    std::string FesPunts(const std::string &nom, const std::vector<PUNT_2D> &punts)
    {
        // The model layer is there only so that the conversion produces a documented point layer.
        // Its points are then replaced by writing the .pnt file again.
        const std::string model = FesArcs(nom + "_model", {{{0, 0}, {1, 0}}});
        const std::string pnt = dir + "/" + nom + ".pnt";
        EXPECT_EQ(ConverteixNodesAPunts(pnt.c_str(), model.c_str(), NODES_A_PUNTS_SENSE_TAULA), 0) << Caixes();
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        // Four bytes, so that the terminating zero is copied with the three letters.
        memcpy(cap.tipus, "PNT", 4);
        cap.VersioMajor = 1;
        cap.VersioMinor = 1;
        // An inverted envelope, so that the first point sets both ends of each axis.
        cap.envolupant = ENVOLUPANT{1e300, -1e300, 1e300, -1e300};
        // The order of the arguments matters for coordinates that are not numbers: std::min and
        // std::max return their first argument when the comparison with NaN is false, so such
        // points leave the envelope as it was.
        for (const PUNT_2D &p : punts) {
            cap.envolupant.MinX = std::min(cap.envolupant.MinX, p.x);
            cap.envolupant.MaxX = std::max(cap.envolupant.MaxX, p.x);
            cap.envolupant.MinY = std::min(cap.envolupant.MinY, p.y);
            cap.envolupant.MaxY = std::max(cap.envolupant.MaxY, p.y);
        }
        // Has to equal the number of 16-byte points written after the header.
        cap.nElements = uint32_t(punts.size());
        FILE *f = fopen(pnt.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        for (const PUNT_2D &p : punts) fwrite(&p, 16, 1, f); // little-endian doubles, as the file keeps them
        fclose(f);
        return dir + "/" + nom;
    }

    // The strings come by non-const reference because the parameters keep pointers into them. They
    // must outlive p and must not be changed while it is in use, so a temporary will not do.
    static PARAMETRES_TRANSFERENCIA Parametres(int mode, std::string &emissor, const char *ext_e, std::string &receptor,
                                               const char *ext_r, uint32_t opcions = 0)
    {
        // Fields not set here stay zero, among them DistanciaMaxima, GuiatPerReceptor and
        // NProxims, which the proximity tests set afterwards.
        PARAMETRES_TRANSFERENCIA p{};
        p.Mode = mode;
        p.ArrelEmissor = emissor.data();
        snprintf(p.ExtensioEmissor, sizeof p.ExtensioEmissor, "%s", ext_e);
        p.ArrelReceptor = receptor.data();
        snprintf(p.ExtensioReceptor, sizeof p.ExtensioReceptor, "%s", ext_r);
        p.Opcions = opcions;
        return p;
    }
};

std::vector<PUNT_2D> PuntsEnQuadricula(unsigned llavor, int n)
{
    // On a half-metre grid, so that many fall exactly on boundaries and vertices.
    std::mt19937 g(llavor);
    // Halved, these run from -5 to 40 m, past the 30 m grid and its notch up to 35 m, so some
    // points lie outside them. The vector returned holds n + 4 points.
    std::uniform_int_distribution<int> u(-10, 80);
    std::vector<PUNT_2D> v;
    for (int i = 0; i < n; i++) v.push_back(PUNT_2D{u(g) * 0.5, u(g) * 0.5});
    v.push_back(PUNT_2D{10, 10});   // a vertex shared by four cells
    v.push_back(PUNT_2D{20, 15});   // on the edge between two cells
    v.push_back(PUNT_2D{15, 15});   // inside the island
    v.push_back(PUNT_2D{32.5, 15}); // inside the notch
    return v;
}

} // namespace

TEST_F(TransferenciaGeos, PointsInPolygonsAsGeosContainsAndTouches)
{
    const std::vector<Linia> linies = LiniesQuadricula();
    std::string arcs;
    std::string pol = FesPoligons("quad", linies, &arcs);
    CaresGeos g;
    PoligonitzaIAparella(&g, linies, ciclartest::LlegeixCapaPython(pol, arcs));
    const std::vector<PUNT_2D> punts = PuntsEnQuadricula(7, 400);
    std::string pnt = FesPunts("punts", punts);

    // poligon_emissor swaps the roles of the two layers, and with them the order of each expected
    // pair.
    struct Cas {
        uint32_t opcions;
        bool poligon_emissor;
    };
    for (const Cas &cas : {Cas{0, false}, Cas{TRANSFERENCIA_VORA_ES_DINS, false}, Cas{TRANSFERENCIA_SENSE_POLIGON_0, false},
                           Cas{0, true}, Cas{TRANSFERENCIA_VORA_ES_DINS, true}}) {
        SCOPED_TRACE("options " + std::to_string(cas.opcions) + (cas.poligon_emissor ? ", polygon donor" : ", point donor"));
        std::vector<Parella> esperat;
        for (uint32_t i = 0; i < punts.size(); i++) {
            bool algun = false;
            for (size_t k = 0; k < g.cares.size(); k++) {
                // Tolerance 0 works here because multiples of half a metre are exact in binary, so
                // a point on an edge is at distance exactly 0.
                const int lloc = LlocGeos(g.h, g.cares[k], punts[i], 0);
                if (lloc == 1 || (lloc == 2 && (cas.opcions & TRANSFERENCIA_VORA_ES_DINS))) {
                    algun = true;
                    // With the boundary counted as inside, a point may appear several times: (10,
                    // 10) touches the four cells that meet there and gives a pair with each.
                    esperat.push_back(cas.poligon_emissor ? Parella{g.poligon[k], i} : Parella{i, g.poligon[k]});
                }
            }
            // A point that no face takes goes to polygon 0, unless the option leaves that polygon
            // out. Without TRANSFERENCIA_VORA_ES_DINS this includes points lying exactly on an
            // edge.
            if (!algun && !(cas.opcions & TRANSFERENCIA_SENSE_POLIGON_0))
                esperat.push_back(cas.poligon_emissor ? Parella{0, i} : Parella{i, 0});
        }
        PARAMETRES_TRANSFERENCIA p = cas.poligon_emissor
                                         ? Parametres(TRANSFERENCIA_INCLUSIO, pol, "pol", pnt, "pnt", cas.opcions)
                                         : Parametres(TRANSFERENCIA_INCLUSIO, pnt, "pnt", pol, "pol", cas.opcions);
        ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
        const std::vector<Parella> nostres = Parelles(p);
        // Checked apart from the comparison below, so that a failure tells a wrong order from
        // wrong pairs.
        EXPECT_TRUE(OrdenadesPerReceptor(nostres));
        EXPECT_EQ(nostres, OrdenaPerReceptor(esperat));
        // The polygon count includes polygon 0, hence the extra one; the point count is the plain
        // number of points.
        EXPECT_EQ(cas.poligon_emissor ? p.NElementsReceptor : p.NElementsEmissor, punts.size());
        EXPECT_EQ(cas.poligon_emissor ? p.NElementsEmissor : p.NElementsReceptor, g.cares.size() + 1);
        // The relations belong to the caller, and each case starts with a new parameter struct.
        free(p.Relacions);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
}

// A point with no number for a coordinate lies in no polygon: it goes to polygon 0 and does not disturb the
// search for the points around it (many share an X with it, so that it would sit among them).
TEST_F(TransferenciaGeos, PointsWithoutNumberGoToTheOuterPolygon)
{
    const std::vector<Linia> linies = LiniesQuadricula();
    std::string arcs;
    std::string pol = FesPoligons("quad", linies, &arcs);
    CaresGeos g;
    PoligonitzaIAparella(&g, linies, ciclartest::LlegeixCapaPython(pol, arcs));
    std::vector<PUNT_2D> punts = PuntsEnQuadricula(11, 300);
    // Runs parallel to punts: each point added later must add its flag too.
    std::vector<bool> sense_nombre(punts.size(), false);
    for (int i = 0; i < 40; i++) {
        // Even i gives a good X from 0 to 19 m and no Y, odd i a good Y and no X, so either
        // coordinate is tested alone; the point after the loop lacks both.
        punts.push_back(i % 2 ? PUNT_2D{NAN, i * 0.5} : PUNT_2D{i * 0.5, NAN});
        sense_nombre.push_back(true);
    }
    punts.push_back(PUNT_2D{NAN, NAN});
    sense_nombre.push_back(true);
    std::string pnt = FesPunts("punts_nan", punts);
    std::vector<Parella> esperat;
    for (uint32_t i = 0; i < punts.size(); i++) {
        bool algun = false;
        // The flag stops the loop at once, so GEOS is never asked about a point without numbers,
        // and algun stays false.
        for (size_t k = 0; k < g.cares.size() && !sense_nombre[i]; k++)
            if (LlocGeos(g.h, g.cares[k], punts[i], 0) == 1) {
                algun = true;
                esperat.push_back(Parella{i, g.poligon[k]});
            }
        if (!algun) esperat.push_back(Parella{i, 0});
    }
    PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_INCLUSIO, pnt, "pnt", pol, "pol", 0);
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    EXPECT_EQ(Parelles(p), OrdenaPerReceptor(esperat));
    free(p.Relacions);
}

TEST_F(TransferenciaGeos, ArcsInPolygonsByGeosLocationOfTheirVertices)
{
    const std::vector<Linia> linies = LiniesQuadricula();
    std::string arcs_pol;
    std::string pol = FesPoligons("quad", linies, &arcs_pol);
    CaresGeos g;
    PoligonitzaIAparella(&g, linies, ciclartest::LlegeixCapaPython(pol, arcs_pol));

    // One arc per column of half a metre: each runs upwards and strays a quarter metre to the right now and
    // then, so that arcs on the grid lines have vertices on the boundary and off it, and no two arcs meet.
    std::mt19937 gen(11);
    // In half metres: arcs start between -5 and 30 m and climb 0.5 to 3 m at each of their 2 to 5
    // vertices. desvia is 0 one time in three, which moves that vertex sideways.
    std::uniform_int_distribution<int> inici(-10, 60), pas(1, 6), n_vertexs(2, 5), desvia(0, 2);
    std::vector<Linia> arcs;
    // Columns run from x = -4.5 to 34.5 m. Column 20 lies on the grid line x = 10, and its
    // displaced vertices at 10.25 fall off it.
    for (int c = -9; c <= 69; c++) {
        Linia l;
        double y = inici(gen) * 0.5;
        const int n = n_vertexs(gen);
        for (int k = 0; k < n; k++) {
            l.push_back(PUNT_2D{c * 0.5 + (desvia(gen) == 0 ? 0.25 : 0.0), y});
            y += pas(gen) * 0.5;
        }
        arcs.push_back(l);
    }
    arcs.push_back({{10, 0}, {10, 10}, {10, 20}}); // wholly on a boundary
    arcs.push_back({{12, 12}, {18, 18}});           // both ends on the island's ring, its middle on the island
    std::string arc = EscriuArcs("linies", arcs);

    // The same arcs are tried with both readings of the boundary, and the expected pairs are
    // worked out again for each.
    for (uint32_t opcions : {0u, uint32_t(TRANSFERENCIA_VORA_ES_DINS)}) {
        SCOPED_TRACE("options " + std::to_string(opcions));
        const bool vora = opcions != 0;
        const std::vector<Parella> esperat = ArcsEsperats(g, arcs, vora);
        // The polygons are the donors here, which matches the {polygon, arc} pairs of
        // ArcsEsperats.
        PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_INCLUSIO, pol, "pol", arc, "arc", opcions);
        ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
        EXPECT_EQ(Parelles(p), OrdenaPerReceptor(esperat));
        free(p.Relacions);
    }
}

TEST_F(TransferenciaGeos, ManyArcsInAGridOfManyPolygons)
{
    // 12 x 12 cells of 5 m, one arc per cell side, with an island in one of them.
    std::vector<Linia> linies;
    // 13 lines of 12 sides in each direction make 312 arcs. For k = 3, j = 2 they are (10,
    // 15)-(15, 15) and (15, 10)-(15, 15).
    for (int k = 0; k <= 12; k++)
        for (int j = 0; j < 12; j++) {
            linies.push_back({{5.0 * j, 5.0 * k}, {5.0 * (j + 1), 5.0 * k}});
            linies.push_back({{5.0 * k, 5.0 * j}, {5.0 * k, 5.0 * (j + 1)}});
        }
    // The island spans 21 to 24 m in both axes, inside the cell from 20 to 25 m, and touches none
    // of its sides.
    linies.push_back(Quadrat(21, 21, 3));
    std::string arcs_pol;
    std::string pol = FesPoligons("graella", linies, &arcs_pol);
    CaresGeos g;
    PoligonitzaIAparella(&g, linies, ciclartest::LlegeixCapaPython(pol, arcs_pol));

    // Vertices on a quarter metre grid, so that many fall on cell sides; short arcs inside one cell, long ones
    // across many, some beyond the grid.
    std::mt19937 gen(23);
    // In quarter metres: arcs start between -5 and 65 m around a 60 m grid, short steps reach 2 m
    // and long ones 30 m in each axis.
    std::uniform_int_distribution<int> coord(-20, 260), n_vertexs(2, 6), llarg(0, 9), pas_curt(-8, 8),
        pas_llarg(-120, 120);
    std::vector<Linia> arcs;
    for (int a = 0; a < 1500; a++) {
        Linia l;
        int x = coord(gen), y = coord(gen);
        // Drawn once per arc, so about one arc in ten is long in all its steps.
        const bool llarga = llarg(gen) == 0;
        const int n = n_vertexs(gen);
        for (int k = 0; k < n; k++) {
            l.push_back(PUNT_2D{x * 0.25, y * 0.25});
            // Both steps may be 0, so an arc can repeat a vertex.
            x += llarga ? pas_llarg(gen) : pas_curt(gen);
            y += llarga ? pas_llarg(gen) : pas_curt(gen);
        }
        arcs.push_back(l);
    }
    std::string arc = EscriuArcs("moltes", arcs);

    for (uint32_t opcions : {0u, uint32_t(TRANSFERENCIA_VORA_ES_DINS)}) {
        SCOPED_TRACE("options " + std::to_string(opcions));
        const std::vector<Parella> esperat = ArcsEsperats(g, arcs, opcions != 0);
        PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_INCLUSIO, pol, "pol", arc, "arc", opcions);
        ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
        EXPECT_EQ(Parelles(p), OrdenaPerReceptor(esperat));
        free(p.Relacions);
    }
}

TEST_F(TransferenciaGeos, AdjacentPolygonsAsGeosSharedBoundaries)
{
    const std::vector<Linia> linies = LiniesQuadricula();
    std::string arcs;
    std::string pol = FesPoligons("quad", linies, &arcs);
    CaresGeos g;
    PoligonitzaIAparella(&g, linies, ciclartest::LlegeixCapaPython(pol, arcs));
    std::vector<Parella> esperat;
    for (size_t a = 0; a < g.cares.size(); a++) {
        // The pattern asks for interiors that do not meet and boundaries that meet along a line,
        // so cells touching only at a corner, where the dimension is 0, are not adjacent. Both
        // loops run over all faces, so each pair comes out in both directions.
        for (size_t b = 0; b < g.cares.size(); b++)
            if (a != b && GEOSRelatePattern_r(g.h, g.cares[a], g.cares[b], "F***1****") == 1)
                esperat.push_back({g.poligon[a], g.poligon[b]});
        GEOSGeometry *vora = GEOSBoundary_r(g.h, g.cares[a]);
        // Compares two lines: their interiors must share a stretch of dimension 1. A face that
        // only touches the outer boundary at a point is not next to polygon 0.
        if (GEOSRelatePattern_r(g.h, vora, g.vora_unio, "1********") == 1) {
            esperat.push_back({g.poligon[a], 0});
            esperat.push_back({0, g.poligon[a]});
        }
        GEOSGeom_destroy_r(g.h, vora);
    }
    // The layer is donor and receptor at once, and both roots point to the same string.
    PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_ADJACENCIA, pol, "pol", pol, "pol");
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    EXPECT_EQ(Parelles(p), OrdenaPerReceptor(esperat));
    EXPECT_EQ(p.NElementsEmissor, g.cares.size() + 1);
    EXPECT_EQ(p.NElementsReceptor, g.cares.size() + 1);
    free(p.Relacions);
}

TEST_F(TransferenciaGeos, NearestPointsAsGeosDistances)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<PUNT_2D> donants, receptors;
    // Real coordinates without a grid make equal distances very unlikely, so the nearest point
    // does not depend on how ties are broken.
    for (int i = 0; i < 220; i++) donants.push_back({u(gen), u(gen)});
    for (int i = 0; i < 160; i++) receptors.push_back({u(gen), u(gen)});
    std::string em = FesPunts("donants", donants), re = FesPunts("receptors", receptors);
    const double maxima = 6;
    GEOSContextHandle_t h = GEOS_init_r();
    // d[i][k] is the distance from donor i to receptor k. The three blocks below take their
    // expected results from it.
    std::vector<std::vector<double>> d(donants.size(), std::vector<double>(receptors.size()));
    for (size_t i = 0; i < donants.size(); i++)
        for (size_t k = 0; k < receptors.size(); k++) {
            GEOSGeometry *a = PuntGeos(h, donants[i]), *b = PuntGeos(h, receptors[k]);
            GEOSDistance_r(h, a, b, &d[i][k]);
            GEOSGeom_destroy_r(h, a);
            GEOSGeom_destroy_r(h, b);
        }
    GEOS_finish_r(h);

    {
        SCOPED_TRACE("each donor to its nearest receptor");
        std::vector<Parella> esperat;
        for (uint32_t i = 0; i < donants.size(); i++) {
            // The nearest receptor is found first and the limit applied afterwards, so a donor
            // with nothing within 6 gives no pair. Several donors may share a receptor.
            const auto it = std::min_element(d[i].begin(), d[i].end());
            if (*it <= maxima) esperat.push_back({i, uint32_t(it - d[i].begin())});
        }
        // GuiatPerReceptor stays 0, which makes the donors choose; the next block sets it to 1 to
        // turn the search round.
        PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_PROXIMITAT, em, "pnt", re, "pnt");
        p.DistanciaMaxima = maxima;
        ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
        EXPECT_EQ(Parelles(p), OrdenaPerReceptor(esperat));
        for (uint32_t r = 0; r < p.NRelacions; r++) {
            EXPECT_NEAR(p.Relacions[r].Distancia, d[p.Relacions[r].Emissor][p.Relacions[r].Receptor], 1e-9);
            EXPECT_EQ(p.Relacions[r].OrigenNode, ORIGEN_NODE_EXISTENT);
        }
        free(p.Relacions);
    }
    {
        SCOPED_TRACE("each receptor takes its nearest donor");
        std::vector<Parella> esperat;
        for (uint32_t k = 0; k < receptors.size(); k++) {
            uint32_t millor = 0;
            for (uint32_t i = 1; i < donants.size(); i++)
                if (d[i][k] < d[millor][k]) millor = i;
            if (d[millor][k] <= maxima) esperat.push_back({millor, k});
        }
        PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_PROXIMITAT, em, "pnt", re, "pnt");
        p.DistanciaMaxima = maxima;
        p.GuiatPerReceptor = 1;
        ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
        // No sorting is needed: there is at most one pair for each receptor, added in receptor
        // order.
        EXPECT_EQ(Parelles(p), esperat);
        free(p.Relacions);
    }
    {
        SCOPED_TRACE("each receptor takes its three nearest donors");
        PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_PROXIMITAT, em, "pnt", re, "pnt");
        p.DistanciaMaxima = maxima;
        p.GuiatPerReceptor = 1;
        // Asking for more than one neighbour gives the answer in LlistesProxims, with one list of
        // three slots for each receptor.
        p.NProxims = 3;
        ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
        ASSERT_NE(p.LlistesProxims, nullptr);
        EXPECT_EQ(p.NReceptorsInicials, receptors.size());
        size_t amb_menys = 0;
        for (uint32_t k = 0; k < receptors.size(); k++) {
            std::vector<std::pair<double, uint32_t>> dins;
            for (uint32_t i = 0; i < donants.size(); i++)
                if (d[i][k] <= maxima) dins.push_back({d[i][k], i});
            // Pairs compare by distance first, so the resize below keeps the nearest three, or
            // fewer when fewer lie within range.
            std::sort(dins.begin(), dins.end());
            dins.resize(std::min<size_t>(dins.size(), 3));
            std::vector<uint32_t> esperat;
            for (const auto &x : dins) esperat.push_back(x.second);
            // The slots are expected by donor number and not by distance. If donors 40, 7 and 19
            // are the nearest in that order, the list reads 7, 19, 40.
            std::sort(esperat.begin(), esperat.end());
            amb_menys += esperat.size() < 3;
            // The slots that no donor within the distance fills say so, after the filled ones.
            while (esperat.size() < 3) esperat.push_back(ELEMENT_TRANSFERENCIA_CAP);
            std::vector<uint32_t> nostres;
            for (uint32_t s = 0; s < 3; s++) {
                const VEI_PROXIM &v = p.LlistesProxims[k][s];
                nostres.push_back(v.Emissor);
                // Empty slots must also carry the mark for an unmeasured distance, so that they
                // cannot be taken for a neighbour at some distance.
                if (v.Emissor != ELEMENT_TRANSFERENCIA_CAP) EXPECT_NEAR(v.Distancia, d[v.Emissor][k], 1e-9);
                else EXPECT_EQ(v.Distancia, DISTANCIA_NO_MESURADA);
            }
            EXPECT_EQ(nostres, esperat) << "receptor " << k;
        }
        EXPECT_GT(amb_menys, 0u); // the case of fewer donors in range than asked is met
        // Sets the pointer to null as well as releasing the lists; the relations are still
        // released separately below.
        AlliberaLlistesProxims(&p);
        EXPECT_EQ(p.LlistesProxims, nullptr);
        free(p.Relacions);
    }
}

TEST_F(TransferenciaGeos, PolygonShapefileDonorAsGeosContains)
{
    // Record 0: a square with a hole; 1: no shape; 2: a triangle with a repeated vertex; 3: a square over
    // part of the first.
    const std::vector<std::vector<Linia>> formes = {
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}},
        {},
        {{{20, 0}, {25, 10}, {30, 0}, {30, 0}, {20, 0}}},
        {{{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}}},
    };
    const std::string shp = dir + "/poligons";
    {
        SHPHandle h = SHPCreate(shp.c_str(), SHPT_POLYGON);
        ASSERT_NE(h, nullptr);
        for (const auto &f : formes) {
            SHPObject *o = nullptr;
            // The null shape still takes up a record, so the shapes after it keep their numbers.
            if (f.empty()) o = SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
            else {
                // Index of the first vertex of each ring in x and y. The square with a hole gives
                // {0, 5}, as each of its rings has five vertices.
                std::vector<int> inicis;
                std::vector<double> x, y;
                for (const Linia &anell : f) {
                    inicis.push_back(int(x.size()));
                    for (const PUNT_2D &p : anell) x.push_back(p.x), y.push_back(p.y);
                }
                o = SHPCreateObject(SHPT_POLYGON, -1, int(inicis.size()), inicis.data(), nullptr, int(x.size()), x.data(),
                                    y.data(), nullptr, nullptr);
            }
            // An index of -1 appends, so records follow the order of formes.
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
        }
        // The files must be closed before the transfer opens them, so that what was written is on
        // disk.
        SHPClose(h);
        DBFHandle d = DBFCreate(shp.c_str());
        ASSERT_NE(d, nullptr);
        DBFAddField(d, "NOM", FTString, 8, 0);
        // One attribute record per shape, the null one included, keeps the table in step with the
        // shapes.
        for (int k = 0; k < int(formes.size()); k++) DBFWriteStringAttribute(d, k, 0, ("p" + std::to_string(k)).c_str());
        DBFClose(d);
    }
    std::vector<PUNT_2D> punts;
    for (int i = -4; i <= 64; i++)
        for (int j = -4; j <= 32; j += 3) punts.push_back({i * 0.5, j * 0.5});
    std::string pnt = FesPunts("punts", punts);

    GEOSContextHandle_t h = GEOS_init_r();
    // A null entry marks the record without shape; the loops below must skip it.
    std::vector<GEOSGeometry *> g(formes.size(), nullptr);
    for (size_t k = 0; k < formes.size(); k++) {
        if (formes[k].empty()) continue;
        std::vector<GEOSGeometry *> forats;
        for (size_t a = 1; a < formes[k].size(); a++) forats.push_back(AnellGeosTransf(h, formes[k][a]));
        GEOSGeometry *ext = AnellGeosTransf(h, formes[k][0]);
        // The polygon takes ownership of the exterior ring and the holes, so only the polygon is
        // destroyed at the end.
        g[k] = GEOSGeom_createPolygon_r(h, ext, forats.data(), unsigned(forats.size()));
    }
    for (uint32_t opcions : {0u, uint32_t(TRANSFERENCIA_VORA_ES_DINS)}) {
        SCOPED_TRACE("options " + std::to_string(opcions));
        std::vector<Parella> esperat;
        for (uint32_t i = 0; i < punts.size(); i++)
            for (uint32_t k = 0; k < formes.size(); k++) {
                if (!g[k]) continue;
                const int lloc = LlocGeos(h, g[k], punts[i], 0);
                // Record k is element k + 1, as number 0 is kept for the outside. The squares
                // overlap, so (7.5, 7) is expected with donors 1 and 4, and a point in no shape
                // gives no pair at all.
                if (lloc == 1 || (lloc == 2 && opcions)) esperat.push_back({k + 1, i}); // no polygon 0 from a shapefile
            }
        // A fresh copy, because the parameters need a string they can point into for writing.
        std::string arrel_shp = shp;
        PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_INCLUSIO, arrel_shp, "shp", pnt, "pnt", opcions);
        ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
        EXPECT_EQ(Parelles(p), OrdenaPerReceptor(esperat));
        // Four records, the null one among them, plus element 0.
        EXPECT_EQ(p.NElementsEmissor, formes.size() + 1);
        free(p.Relacions);
    }
    for (GEOSGeometry *x : g)
        if (x) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
}

TEST_F(TransferenciaGeos, NodesInPolygonsAndNearestNodes)
{
    const std::vector<Linia> linies = LiniesQuadricula();
    std::string arcs_pol;
    std::string pol = FesPoligons("quad", linies, &arcs_pol);
    CaresGeos g;
    PoligonitzaIAparella(&g, linies, ciclartest::LlegeixCapaPython(pol, arcs_pol));

    // Short lines on a half-metre grid: line k has nodes 2k (its start) and 2k + 1 (its end).
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> u(-6, 74);
    std::vector<Linia> trams;
    // Starts already used. Two equal starts would put two nodes on the same spot, and the nearest
    // node would then be ambiguous.
    std::set<std::pair<int, int>> usats;
    while (trams.size() < 150) {
        const int i = u(gen), j = u(gen);
        if (!usats.insert({i, j}).second) continue;
        // Lines are 0.3 m long while starts in a row are at least 0.5 m apart, so no two lines
        // touch and each keeps two nodes of its own.
        trams.push_back({{i * 0.5, j * 0.5}, {i * 0.5 + 0.3, j * 0.5}});
    }
    std::string xarxa = EscriuArcs("trams", trams);
    // The network is read below through its nodes, with extension "nod", so the node file is put
    // beside the arcs under the same stem. The copy throws if the source does not exist or the
    // target already does.
    std::filesystem::copy_file(dir + "/trams_model_arcsN.rel", xarxa + "N.rel");
    std::vector<PUNT_2D> nodes;
    // The start goes in before the end, which gives the node numbers 2k and 2k + 1 that the
    // expected pairs rely on.
    for (const Linia &l : trams) nodes.push_back(l.front()), nodes.push_back(l.back());

    for (uint32_t opcions : {0u, uint32_t(TRANSFERENCIA_VORA_ES_DINS)}) {
        SCOPED_TRACE("options " + std::to_string(opcions));
        std::vector<Parella> esperat;
        for (uint32_t n = 0; n < nodes.size(); n++) {
            bool algun = false;
            for (size_t k = 0; k < g.cares.size(); k++) {
                const int lloc = LlocGeos(g.h, g.cares[k], nodes[n], 0);
                if (lloc == 1 || (lloc == 2 && opcions)) {
                    // The nodes are the donors here, so the node number comes first in the pair.
                    esperat.push_back({n, g.poligon[k]});
                    algun = true;
                }
            }
            if (!algun) esperat.push_back({n, 0});
        }
        PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_INCLUSIO, xarxa, "nod", pol, "pol", opcions);
        ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
        EXPECT_EQ(Parelles(p), OrdenaPerReceptor(esperat));
        EXPECT_EQ(p.NElementsEmissor, nodes.size());
        free(p.Relacions);
    }

    // The same nodes as receptors of the nearest of some points.
    std::uniform_real_distribution<double> r(-3, 37);
    std::vector<PUNT_2D> punts;
    for (int i = 0; i < 120; i++) punts.push_back({r(gen), r(gen)});
    std::string pnt = FesPunts("punts", punts);
    std::vector<Parella> esperat;
    GEOSContextHandle_t h = GEOS_init_r();
    for (uint32_t i = 0; i < punts.size(); i++) {
        // Larger than any distance in the test, so the first node is always accepted; after that
        // only a strictly nearer node replaces it.
        double millor = 1e300;
        uint32_t node = 0;
        for (uint32_t n = 0; n < nodes.size(); n++) {
            GEOSGeometry *a = PuntGeos(h, punts[i]), *b = PuntGeos(h, nodes[n]);
            double d = 0;
            GEOSDistance_r(h, a, b, &d);
            GEOSGeom_destroy_r(h, a);
            GEOSGeom_destroy_r(h, b);
            if (d < millor) millor = d, node = n;
        }
        // The points reach 3 m beyond the grid's edges, and one farther than 1.5 m from its
        // nearest node has no relation.
        if (millor <= 1.5) esperat.push_back({i, node});
    }
    GEOS_finish_r(h);
    // GuiatPerReceptor is left at 0, so each point looks for its node, and a node may receive
    // several points or none.
    PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_PROXIMITAT, pnt, "pnt", xarxa, "nod");
    p.DistanciaMaxima = 1.5;
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    // The pairs were gathered by point, which is the donor, so they have to be sorted by node
    // before comparing.
    EXPECT_EQ(Parelles(p), OrdenaPerReceptor(esperat));
    // Nodes without relations count too: 150 lines make 300 receptors.
    EXPECT_EQ(p.NElementsReceptor, nodes.size());
    free(p.Relacions);
}
