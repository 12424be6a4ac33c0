// Generalisation of an arc layer, its files read back by the independent decoder of vector files and by
// dbfread, its topology checked with GEOS: a winding arc whose simplified chord would cross a short line
// beside it keeps clear of it when topology is preserved (and crosses it when not); every arc keeps its ends;
// the table's vertex counts and lengths match the arcs; the source layer is never written.
#include <gtest/gtest.h>

#include <geos_c.h>
#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "general/missatge.h"
#include "testenv.h"
#include "topogen/gen_lin_capa.h"
#include "vector/LibTop.h"
#include "vector/importshp.h"

namespace {

using ciclartest::Linia;

class GeneralitzacioCapa : public ciclartest::CarpetaCiclar {
  protected:
    GeneralitzacioCapa() : CarpetaCiclar("generalitzacio_capa") {}

    // The arcs as the independent decoder reads them.
    std::vector<Linia> Arcs(const std::string &arc)
    {
        const std::string script = "import json, subprocess, sys\n"
                                   "sys.path.insert(0, sys.argv[2])\n"
                                   "import vecdec\n"
                                   "for a in vecdec.decode(sys.argv[1])['arcs']:\n"
                                   "    print(' '.join('%.17g %.17g' % (x, y) for x, y in a['vertices']))\n";
        tvtest::WriteFile(dir + "/arcs.py", script);
        std::vector<Linia> v;
        for (const std::string &l : tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/arcs.py") + " " +
                                                               tvtest::QuoteForCommand(arc) + " " +
                                                               tvtest::QuoteForCommand(std::string(TALVERA_SOURCE_DIR) + "/tests/vector") + " 2>&1")) {
            std::istringstream s(l);
            Linia a;
            PUNT_2D p;
            while (s >> p.x >> p.y) a.push_back(p);
            v.push_back(a);
        }
        return v;
    }
    // A grid of 3 x 3 cells whose every edge is one arc from node to node, zigzagging inside the grid and
    // straight on its outline, made a polygon layer; its stem (and its arcs' in *arcs).
    std::string GraellaSinuosa(std::string *arcs_out)
    {
        std::vector<Linia> linies;
        for (int k = 0; k <= 3; k++)
            for (int c = 0; c < 3; c++) {
                Linia h, v;
                for (int i = 0; i <= 20; i++) {
                    const double w = (i == 0 || i == 20 || k % 3 == 0) ? 0 : (i % 2 ? 0.3 : -0.3);
                    h.push_back({10.0 * c + i * 0.5, 10.0 * k + w});
                    v.push_back({10.0 * k + w, 10.0 * c + i * 0.5});
                }
                linies.push_back(h);
                linies.push_back(v);
            }
        const std::string arcs = EscriuArcs("graella", linies);
        // The set written here has no tables: those of the one-arc model stand in for them.
        for (const char *t : {"A.dbf", "N.dbf", "N.rel"}) std::filesystem::copy_file(dir + "/graella_model_arcs" + t, arcs + t);
        const std::string pol = dir + "/graella";
        EXPECT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        *arcs_out = arcs;
        return pol;
    }
    // The table's vertex counts and lengths, one "n length" line per record.
    std::vector<std::string> CellesTaula(const std::string &dbf)
    {
        tvtest::WriteFile(dir + "/taula.py", "from dbfread import DBF\nimport sys\n"
                                             "for r in DBF(sys.argv[1]): print(r['N_VERTEXS'], '%.3f' % r['LONG_ARC'])\n");
        return tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/taula.py") + " " + tvtest::QuoteForCommand(dbf) +
                                          " 2>&1");
    }
};

GEOSGeometry *LiniaGeosGenLin(GEOSContextHandle_t h, const Linia &l)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
    for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
    return GEOSGeom_createLineString_r(h, s);
}

// Pairs of arcs that meet anywhere but at an end both share.
int Creuaments(const std::vector<Linia> &arcs)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : arcs) g.push_back(LiniaGeosGenLin(h, l));
    int n = 0;
    for (size_t i = 0; i < g.size(); i++)
        for (size_t j = i + 1; j < g.size(); j++) {
            if (!GEOSIntersects_r(h, g[i], g[j])) continue;
            GEOSGeometry *x = GEOSIntersection_r(h, g[i], g[j]);
            // Contacts at shared ends only.
            bool nomes_extrems = GEOSGeomTypeId_r(h, x) == GEOS_POINT || GEOSGeomTypeId_r(h, x) == GEOS_MULTIPOINT;
            for (int k = 0; nomes_extrems && k < GEOSGetNumGeometries_r(h, x); k++) {
                double px, py;
                GEOSGeomGetX_r(h, GEOSGetGeometryN_r(h, x, k), &px);
                GEOSGeomGetY_r(h, GEOSGetGeometryN_r(h, x, k), &py);
                auto Extrem = [&](const Linia &l) {
                    return (l.front().x == px && l.front().y == py) || (l.back().x == px && l.back().y == py);
                };
                nomes_extrems = Extrem(arcs[i]) && Extrem(arcs[j]);
            }
            GEOSGeom_destroy_r(h, x);
            n += !nomes_extrems;
        }
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    return n;
}

double LongitudGeosGenLin(const Linia &l)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry *g = LiniaGeosGenLin(h, l);
    double d = 0;
    GEOSLength_r(h, g, &d);
    GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    return d;
}

} // namespace

TEST_F(GeneralitzacioCapa, TopologyPreservedAgainstGeos)
{
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import dbfread' > /dev/null 2>&1"), 0) << "python3-dbfread is missing";
    // A winding arc up to (50, 20) and back, a short line across its chord below the top, a two-vertex arc.
    Linia sinuosa;
    for (int i = 0; i <= 100; i += 2) sinuosa.push_back({double(i), 20 - std::fabs(50 - i) * 0.4 + (i % 4 ? 0.7 : -0.7)});
    const std::vector<Linia> linies = {sinuosa, {{50, -5}, {50, 10}}, {{0, 30}, {100, 30}}};
    const std::string origen = FesArcs("xarxa", linies);
    {
        // The layer declared topologically structured in its header.
        FILE *f = fopen((origen + ".arc").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
        cap.flags |= 0x01;
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        fclose(f);
    }
    const std::string arc_origen = tvtest::ReadFile(origen + ".arc"), taula_origen = tvtest::ReadFile(origen + "A.dbf");
    const std::vector<Linia> abans = Arcs(origen + ".arc");
    ASSERT_EQ(Creuaments(abans), 0);

    OPCIONS_GENERALITZACIO o{};
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = 25;
    for (uint32_t opcions : {0u, uint32_t(GENERALITZACIO_CAPA_SENSE_TOPOLOGIA)}) {
        SCOPED_TRACE(opcions ? "topology not preserved" : "topology preserved");
        o.Opcions = opcions;
        tvtest::ResetUser();
        const std::string desti = dir + (opcions ? "/lliure" : "/preservat");
        ASSERT_EQ(GeneralitzaCapa((origen + ".arc").c_str(), (desti + ".arc").c_str(), &o, GENERALITZA_SEGONS_ORIGEN, 1), 0) << Caixes();
        EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
        const std::vector<Linia> despres = Arcs(desti + ".arc");
        ASSERT_EQ(despres.size(), abans.size());
        size_t vertexs_abans = 0, vertexs_despres = 0;
        for (size_t i = 0; i < abans.size(); i++) {
            ASSERT_GE(despres[i].size(), 2u);
            EXPECT_EQ(despres[i].front().x, abans[i].front().x);
            EXPECT_EQ(despres[i].front().y, abans[i].front().y);
            EXPECT_EQ(despres[i].back().x, abans[i].back().x);
            EXPECT_EQ(despres[i].back().y, abans[i].back().y);
            vertexs_abans += abans[i].size();
            vertexs_despres += despres[i].size();
        }
        EXPECT_LT(vertexs_despres, vertexs_abans);
        if (opcions) EXPECT_GT(Creuaments(despres), 0); // the chord crosses the short line
        else EXPECT_EQ(Creuaments(despres), 0);
        // The table follows the arcs.
        std::vector<std::string> esperat;
        for (const Linia &l : despres) esperat.push_back(std::to_string(l.size()) + " " + FormataText("%.3f", LongitudGeosGenLin(l)));
        EXPECT_EQ(CellesTaula(desti + "A.dbf"), esperat);
    }
    // The source is as it was.
    EXPECT_EQ(tvtest::ReadFile(origen + ".arc"), arc_origen);
    EXPECT_EQ(tvtest::ReadFile(origen + "A.dbf"), taula_origen);
}

TEST_F(GeneralitzacioCapa, RefusedRuns)
{
    const std::string origen = FesArcs("xarxa", {{{0, 0}, {1, 1}, {2, 0}, {3, 1}}});
    OPCIONS_GENERALITZACIO o{};
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = 5;
    struct Cas {
        const char *nom;
        std::string origen, desti;
        int tipus;
        std::string caixa;
    };
    EscriuVec(dir + "/punts", "1 1\n5 5\n0 0\n", "point");
    const std::vector<Cas> casos = {
        {"the source as its own destination", origen + ".arc", origen + ".arc", GENERALITZA_ARCS_COPIA,
         "Input and output file names must be different."},
        {"an IDRISI vector file of points", dir + "/punts.vec", dir + "/p.arc", GENERALITZA_SEGONS_ORIGEN,
         "Wrong file format found in " + dir + "/punts.vec"},
        {"a polygon layer that is not there", origen + ".pol", dir + "/p.pol", GENERALITZA_SEGONS_ORIGEN,
         "Cannot open " + origen + ".pol file."},
        {"an unknown extension", origen + ".xyz", dir + "/p.xyz", GENERALITZA_SEGONS_ORIGEN, "Invalid option."},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        EXPECT_EQ(GeneralitzaCapa(c.origen.c_str(), c.desti.c_str(), &o, c.tipus, 1), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, c.caixa);
    }
    // Smoothing with a window of 0 is an internal error.
    o.Suavitza = 1;
    tvtest::ResetUser();
    EXPECT_EQ(GeneralitzaArcs(nullptr, (origen + ".arc").c_str(), &o), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

TEST_F(GeneralitzacioCapa, PreservingTheTopologyOfALayerThatHasNoneSaysSoOnce)
{
    // The arc-node job's files carry no topological mark.
    const std::string origen = FesArcs("xarxa", {{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}, {{0, 5}, {4, 5}}});
    OPCIONS_GENERALITZACIO o{};
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = 5;
    tvtest::ResetUser();
    const std::string desti = dir + "/sense.arc";
    EXPECT_EQ(GeneralitzaCapa((origen + ".arc").c_str(), desti.c_str(), &o, GENERALITZA_ARCS_COPIA, 1), 0) << Caixes();
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text,
              "Preserving topology has been requested, but the original layer is not topological. \n"
              "Therefore, the resulting layer will not be topological.");
    const std::vector<Linia> arcs = Arcs(desti);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].size(), 2u); // within 5 of its chord
    EXPECT_EQ(arcs[1].size(), 2u);
}

namespace {

// Each polygon's area from its rings as the decoder walks them: outer rings less holes.
std::vector<double> AreesAnells(const ciclartest::CapaLlegida &c)
{
    std::vector<double> v;
    for (const ciclartest::PoligonLlegit &p : c.poligons) {
        double a = 0;
        for (const ciclartest::AnellLlegit &r : p.exteriors) a += std::fabs(r.area);
        for (const ciclartest::AnellLlegit &r : p.forats) a -= std::fabs(r.area);
        v.push_back(a);
    }
    return v;
}

} // namespace

// A grid of wiggly lines made into polygons and generalised into a copy: the copy's arcs meet only at their
// nodes (GEOS), every ring still closes (the decoder), and each polygon's stored area and perimeter, and its
// table's AREA, are those of its new rings.
TEST_F(GeneralitzacioCapa, PolygonLayerStaysValid)
{
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import dbfread' > /dev/null 2>&1"), 0) << "python3-dbfread is missing";
    std::string arcs;
    const std::string pol = GraellaSinuosa(&arcs);
    const ciclartest::CapaLlegida abans = ciclartest::LlegeixCapaPython(pol, arcs);
    ASSERT_EQ(abans.estat, "ok");
    ASSERT_EQ(abans.poligons.size(), 10u);
    // The decoder's rings give the areas the polygon file holds.
    const std::vector<double> arees_abans = AreesAnells(abans);
    for (size_t i = 1; i < abans.poligons.size(); i++) EXPECT_NEAR(abans.poligons[i].area, arees_abans[i], 1e-6);

    const std::string pol_abans = tvtest::ReadFile(pol + ".pol"), arc_abans = tvtest::ReadFile(arcs + ".arc");
    OPCIONS_GENERALITZACIO o{};
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = 1;
    const std::string desti = dir + "/simple";
    tvtest::ResetUser();
    ASSERT_EQ(GeneralitzaCapa((pol + ".pol").c_str(), (desti + ".pol").c_str(), &o, GENERALITZA_SEGONS_ORIGEN, 1), 0) << Caixes();
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes(); // a topological layer, its topology kept
    EXPECT_EQ(tvtest::ReadFile(pol + ".pol"), pol_abans);
    EXPECT_EQ(tvtest::ReadFile(arcs + ".arc"), arc_abans);
    const std::vector<Linia> nous = Arcs(desti + ".arc"), vells = Arcs(arcs + ".arc");
    ASSERT_EQ(nous.size(), vells.size());
    size_t n_nous = 0, n_vells = 0;
    for (size_t i = 0; i < nous.size(); i++) n_nous += nous[i].size(), n_vells += vells[i].size();
    EXPECT_LT(n_nous, n_vells / 2);
    EXPECT_EQ(Creuaments(nous), 0);
    const ciclartest::CapaLlegida despres = ciclartest::LlegeixCapaPython(desti, desti);
    ASSERT_EQ(despres.estat, "ok");
    ASSERT_EQ(despres.poligons.size(), abans.poligons.size());
    const std::vector<double> arees = AreesAnells(despres);
    std::vector<std::string> esperat;
    for (size_t i = 1; i < despres.poligons.size(); i++) {
        EXPECT_NEAR(despres.poligons[i].area, arees[i], 1e-6) << "polygon " << i;
        double perimetre = 0;
        for (const auto *anells : {&despres.poligons[i].exteriors, &despres.poligons[i].forats})
            for (const ciclartest::AnellLlegit &r : *anells) perimetre += r.longitud;
        EXPECT_NEAR(despres.poligons[i].perimetre, perimetre, 1e-6) << "polygon " << i;
        esperat.push_back(FormataText("%.3f", arees[i]));
    }
    tvtest::WriteFile(dir + "/arees.py", "from dbfread import DBF\nimport sys\n"
                                         "for r in DBF(sys.argv[1]):\n"
                                         "    if r['ID_GRAFIC']: print('%.3f' % r['AREA'])\n");
    EXPECT_EQ(tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/arees.py") + " " +
                                         tvtest::QuoteForCommand(desti + "P.dbf") + " 2>&1"),
              esperat);
}

// A line layer in UTM imported from a shapefile: its generalised arcs' ellipsoidal lengths are those that
// PROJ's cs2cs and geod give for the new vertices.
TEST_F(GeneralitzacioCapa, EllipsoidalLengthsOfTheNewArcsAgreeWithGeod)
{
    ASSERT_EQ(tvtest::CommandOutput("command -v cs2cs >/dev/null && command -v geod >/dev/null && echo si"), "si\n")
        << "cs2cs and geod (proj-bin) are needed for the geodesic lengths";
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import dbfread' > /dev/null 2>&1"), 0) << "python3-dbfread is missing";
    // A zigzag of 41 vertices a few metres either side of its line, and a line of two vertices.
    std::vector<Linia> linies(2);
    for (int i = 0; i <= 40; i++) linies[0].push_back({430000.0 + 100 * i, 4580000.0 + (i % 2 ? 3 : -3)});
    linies[1] = {{300000, 4700000}, {300000, 4720000}};
    {
        SHPHandle h = SHPCreate((dir + "/utm").c_str(), SHPT_ARC);
        ASSERT_NE(h, nullptr);
        for (const Linia &l : linies) {
            std::vector<double> x, y;
            for (const PUNT_2D &p : l) x.push_back(p.x), y.push_back(p.y);
            SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, int(l.size()), x.data(), y.data(), nullptr);
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
        }
        SHPClose(h);
        DBFHandle d = DBFCreate((dir + "/utm").c_str());
        DBFAddField(d, "NOM", FTString, 4, 0);
        for (int i = 0; i < 2; i++) DBFWriteStringAttribute(d, i, 0, i ? "b" : "a");
        DBFClose(d);
        tvtest::WriteFile(dir + "/utm.prj", "PROJCS[\"ETRS_1989_UTM_Zone_31N\",GEOGCS[\"GCS_ETRS_1989\",DATUM[\"D_ETRS_1989\"]],"
                                            "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Northing\",0.0]]");
    }
    PETICIO_IMPORTACIO_SHP p{};
    p.Escala = 1.0;
    const std::string shp = tvtest::W(dir + "/utm");
    std::string sortida = tvtest::W(dir + "/u");
    p.NomShp = shp.c_str();
    p.NomSortida = sortida.data();
    ASSERT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << Caixes();

    OPCIONS_GENERALITZACIO o{};
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = 10;
    o.Opcions = GENERALITZACIO_CAPA_SENSE_TOPOLOGIA;
    ASSERT_EQ(GeneralitzaCapa((dir + "/u.arc").c_str(), (dir + "/g.arc").c_str(), &o, GENERALITZA_ARCS_COPIA, 1), 0) << Caixes();
    const std::vector<Linia> arcs = Arcs(dir + "/g.arc");
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].size(), 2u);
    tvtest::WriteFile(dir + "/longe.py", "from dbfread import DBF\nimport sys\nfor r in DBF(sys.argv[1]): print('%.3f' % r['LONG_ARCE'])\n");
    const std::vector<std::string> llegit =
        tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/longe.py") + " " + tvtest::QuoteForCommand(dir + "/gA.dbf") + " 2>&1");
    ASSERT_EQ(llegit.size(), 2u) << (llegit.empty() ? "" : llegit[0]);
    for (size_t i = 0; i < arcs.size(); i++) {
        std::string entrada;
        for (const PUNT_2D &q : arcs[i]) entrada += FormataText("%.6f %.6f\\n", q.x, q.y);
        const std::string geo = tvtest::CommandOutput("printf '" + entrada + "' | cs2cs -f %.12f +proj=utm +zone=31 +ellps=GRS80 +to +proj=longlat +ellps=GRS80");
        std::vector<std::pair<double, double>> ll;
        std::istringstream s(geo);
        double lon, lat, z;
        while (s >> lon >> lat >> z) ll.push_back({lon, lat});
        ASSERT_EQ(ll.size(), arcs[i].size()) << geo;
        double esperat = 0;
        for (size_t k = 1; k < ll.size(); k++)
            esperat += atof(tvtest::CommandOutput(FormataText("echo '%.12f %.12f %.12f %.12f' | geod -I -f %%.12f +ellps=GRS80 | awk '{print $3}'",
                                                              ll[k - 1].second, ll[k - 1].first, ll[k].second, ll[k].first))
                                .c_str());
        EXPECT_NEAR(atof(llegit[i].c_str()), esperat, 0.01) << "arc " << i;
    }
}

// The decoder's hand-made 3-D layer: the vertex that goes takes its elevation along, the others keep theirs.
TEST_F(GeneralitzacioCapa, KeptVerticesKeepTheirElevations)
{
    const std::string vecdec = std::string(TALVERA_SOURCE_DIR) + "/tests/vector/vecdec.py";
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 " + tvtest::QuoteForCommand(vecdec) + " write " + tvtest::QuoteForCommand(dir) +
                                 " tres > /dev/null"),
              0);
    // Its documentation and tables: those of a one-arc set made by the arc-node job.
    const std::string model = FesArcs("model", {{{0, 0}, {1, 0}}});
    for (const char *r : {"A.rel", "N.rel", "A.dbf", "N.dbf"}) std::filesystem::copy_file(model + r, dir + "/tres" + r);
    OPCIONS_GENERALITZACIO o{};
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = 1;
    tvtest::ResetUser();
    ASSERT_EQ(GeneralitzaCapa(nullptr, (dir + "/tres.arc").c_str(), &o, GENERALITZA_ARCS_MATEIXA, 1), 0) << Caixes();
    tvtest::WriteFile(dir + "/z.py", "import sys\nsys.path.insert(0, sys.argv[2])\nimport vecdec\n"
                                     "d = vecdec.decode(sys.argv[1])\n"
                                     "print('F %g %g' % (d['z']['min'], d['z']['max']))\n"
                                     "for a, z in zip(d['arcs'], d['z']['records']):\n"
                                     "    print(len(a['vertices']), z['count'], z['values'], z['min'], z['max'])\n");
    EXPECT_EQ(tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/z.py") + " " + tvtest::QuoteForCommand(dir + "/tres.arc") +
                                         " " + tvtest::QuoteForCommand(std::string(TALVERA_SOURCE_DIR) + "/tests/vector") + " 2>&1"),
              (std::vector<std::string>{"F 1 4", "2 1 [1.0, 2.0] 1.0 2.0", "2 1 [3.0, 4.0] 3.0 4.0", "2 0 [] 0.0 0.0"}));
}

// An IDRISI line file made an arc layer at the destination and generalised there.
TEST_F(GeneralitzacioCapa, IdrisiLinesBecomeAGeneralisedArcLayer)
{
    Linia zigzag;
    for (int i = 0; i <= 20; i++) zigzag.push_back({double(i), i % 2 ? 0.2 : -0.2});
    EscriuVec(dir + "/linies", ciclartest::TextVec({zigzag, {{0, 10}, {20, 10}}}));
    OPCIONS_GENERALITZACIO o{};
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = 1;
    o.Opcions = GENERALITZACIO_CAPA_SENSE_TOPOLOGIA;
    tvtest::ResetUser();
    ASSERT_EQ(GeneralitzaCapa((dir + "/linies.vec").c_str(), (dir + "/sortida").c_str(), &o, GENERALITZA_SEGONS_ORIGEN, 1), 0) << Caixes();
    const std::vector<Linia> arcs = Arcs(dir + "/sortida.arc");
    ASSERT_EQ(arcs.size(), 2u);
    for (const Linia &a : arcs) EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(CellesTaula(dir + "/sortidaA.dbf"), (std::vector<std::string>{"2 20.000", "2 20.000"}));
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
}

// An arc whose simplified first segment would swing past another arc at their common node keeps its first
// segment, the rest simplified from its second vertex on.
TEST_F(GeneralitzacioCapa, TheOrderOfArcsAtANodeStays)
{
    // At the origin: the zigzag leaves at 45 degrees, the short line at about 29.5; the zigzag's chord would
    // leave at about 10.8, below the short line.
    Linia a = {{0, 0}, {1, 1}};
    for (int i = 2; i <= 10; i++) a.push_back({double(i), 1 + 0.1 * i + (i % 2 ? 0.1 : -0.1)});
    const std::string origen = FesArcs("node", {a, {{0, 0}, {1.5, 0.85}}});
    {
        FILE *f = fopen((origen + ".arc").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &cap), 0);
        cap.flags |= 0x01;
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        fclose(f);
    }
    const std::vector<Linia> abans = Arcs(origen + ".arc");
    ASSERT_EQ(abans.size(), 2u);
    const size_t k = abans[0].size() > abans[1].size() ? 0 : 1; // the zigzag
    OPCIONS_GENERALITZACIO o{};
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = 1.5;
    for (uint32_t opcions : {0u, uint32_t(GENERALITZACIO_CAPA_SENSE_TOPOLOGIA)}) {
        SCOPED_TRACE(opcions ? "topology not preserved" : "topology preserved");
        o.Opcions = opcions;
        const std::string desti = dir + (opcions ? "/lliure.arc" : "/preservat.arc");
        tvtest::ResetUser();
        ASSERT_EQ(GeneralitzaCapa((origen + ".arc").c_str(), desti.c_str(), &o, GENERALITZA_ARCS_COPIA, 1), 0) << Caixes();
        const Linia zigzag = Arcs(desti)[k];
        ASSERT_GE(zigzag.size(), 2u);
        const PUNT_2D &inici = zigzag.front().x == 0 && zigzag.front().y == 0 ? zigzag[1] : zigzag[zigzag.size() - 2];
        if (opcions) EXPECT_FALSE(inici.x == 1 && inici.y == 1); // straight to the far end
        else {
            EXPECT_EQ(inici.x, 1); // the first segment kept
            EXPECT_EQ(inici.y, 1);
            EXPECT_LT(zigzag.size(), abans[k].size());
        }
    }
}

// The preset generalises a polygon layer in place: its arcs still meet only at their nodes and its rings close.
TEST_F(GeneralitzacioCapa, PolygonsInPlaceWithATolerance)
{
    std::string arcs;
    const std::string pol = GraellaSinuosa(&arcs);
    const size_t abans = Arcs(arcs + ".arc").size();
    tvtest::ResetUser();
    ASSERT_EQ(GeneralitzaPoligonsAmbTolerancia((pol + ".pol").c_str(), 1, 0), 0) << Caixes();
    const std::vector<Linia> nous = Arcs(arcs + ".arc");
    ASSERT_EQ(nous.size(), abans);
    size_t vertexs = 0;
    for (const Linia &l : nous) vertexs += l.size();
    EXPECT_LT(vertexs, abans * 21);
    EXPECT_EQ(Creuaments(nous), 0);
    EXPECT_EQ(ciclartest::LlegeixCapaPython(pol, arcs).estat, "ok");
}
