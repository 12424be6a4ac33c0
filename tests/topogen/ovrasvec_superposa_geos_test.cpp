// Overlays of rasters with vector layers against GEOS and GDAL: two rasters vectorised together give the
// polygons that gdal_polygonize.py finds in the raster of their value pairs; a raster structured with line
// layers gives GEOS's noding of the raster's boundaries and the lines (arcs) and its polygonize (faces), the
// faces keeping the raster's classes; the raster polygons as the frame of lines or points give arcs that take
// the class of the polygon GEOS finds around them, or the raster polygons with the points' attributes and
// arcs of their own. Nothing of a run's work is left beside its output, and a failed run leaves an older
// output whole.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../topo/ajuts_geos_estructura.h"
#include "ajuts_transferencia.h"
#include "general/datfitx.h"
#include "metadata/catgoria.h"
#include "metadata/docmetadades.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "rastop2_ajuts.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topogen/ovrasvec.h"
#include "validador_topologia.h"

namespace ovrasvec_superposa_prova {
namespace {

namespace fs = std::filesystem;
using ciclartest::Linia;
using geosestructura::GeosEstructura;

// Raster A (6 x 4 cells of 1 from (0, 0)): classes 1 and 3 on the west half (a 2 x 2 block of 3 in 1, against
// the middle line), 2 on the east half. Its polygons' boundaries as lines: the frame, the middle line and the block.
rastop2test::Raster RasterA()
{
    rastop2test::Raster r;
    r.C = 6, r.R = 4, r.nodata = false;
    r.cel = {1, 1, 1, 2, 2, 2, 1, 3, 3, 2, 2, 2, 1, 3, 3, 2, 2, 2, 1, 1, 1, 2, 2, 2};
    return r;
}
std::vector<Linia> LimitsA()
{
    return {{{0, 0}, {6, 0}, {6, 4}, {0, 4}, {0, 0}}, {{3, 0}, {3, 4}}, ciclartest::Quadrat(1, 1, 2)};
}
// Raster B on the same grid.
rastop2test::Raster RasterB()
{
    rastop2test::Raster r = RasterA();
    r.cel = {5, 5, 5, 5, 6, 6, 5, 5, 5, 5, 6, 6, 7, 7, 5, 5, 6, 6, 7, 7, 5, 5, 6, 6};
    return r;
}
// A line across the raster and beyond it, and a diagonal.
std::vector<Linia> Linies() { return {{{-1, 2.5}, {7, 2.5}}, {{0.5, -1}, {5.5, 5}}}; }

// Our arc file's arcs, read from its bytes: their lengths sorted, and each arc's middle point.
std::vector<std::vector<std::pair<double, double>>> ArcsSuperposats(const std::string &arc)
{
    using namespace tvtest::validador;
    std::string b;
    std::vector<std::vector<std::pair<double, double>>> arcs;
    if (!LlegeixTot(arc, &b) || b.size() < 48) return arcs;
    const uint32_t n = U32(b, 40);
    for (uint32_t i = 0; i < n && 48 + 56ull * (i + 1) <= b.size(); i++) {
        const uint64_t o = 48 + 56ull * i;
        const uint32_t nv = U32(b, o + 32), off = U32(b, o + 36);
        std::vector<std::pair<double, double>> v;
        for (uint32_t k = 0; k < nv && uint64_t(off) + 16ull * (k + 1) <= b.size(); k++)
            v.emplace_back(F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8));
        arcs.push_back(v);
    }
    return arcs;
}
std::vector<double> LongitudsSuperposades(const std::string &arc)
{
    std::vector<double> v;
    for (const auto &a : ArcsSuperposats(arc)) {
        double s = 0;
        for (size_t k = 1; k < a.size(); k++) s += std::hypot(a[k].first - a[k - 1].first, a[k].second - a[k - 1].second);
        v.push_back(s);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// Our polygons (polygon 0 left out): {net area, holes}, sorted, from the independent decoder.
std::vector<std::pair<double, int>> CaresSuperposades(const std::string &base)
{
    const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(base, base);
    EXPECT_EQ(c.estat, "ok");
    std::vector<std::pair<double, int>> v;
    for (size_t i = 1; i < c.poligons.size(); i++) {
        const auto &p = c.poligons[i];
        double a = 0;
        for (const auto &e : p.exteriors) a += std::fabs(e.area);
        for (const auto &f : p.forats) a -= std::fabs(f.area);
        v.emplace_back(a, int(p.forats.size()));
    }
    std::sort(v.begin(), v.end());
    return v;
}

// The values of a row's raster fields (each named after its band, or "ATR_..." when that name is taken), in
// the order of their names; "None" (no value) left out.
std::vector<std::string> ValorsRaster(const std::map<std::string, std::string> &f)
{
    std::vector<std::string> v;
    for (auto &[k, x] : f)
        if ((k.rfind("ATR_", 0) == 0 || k.find_first_not_of("0123456789") == std::string::npos) && x != "None") v.push_back(x);
    return v;
}

void EsperaCaresIguals(const std::vector<std::pair<double, int>> &a, const std::vector<std::pair<double, int>> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_NEAR(a[i].first, b[i].first, 1e-6) << i;
        EXPECT_EQ(a[i].second, b[i].second) << i;
    }
}

class Superposicio : public transftest::CarpetaTransferencia {
  protected:
    Superposicio() : CarpetaTransferencia("superposicio") {}
    // A raster written in the folder; its ".img" path.
    std::string Raster(const std::string &nom, const rastop2test::Raster &r)
    {
        rastop2test::EscriuRaster(dir + "/" + nom, r);
        return tvtest::W(dir + "/" + nom + ".img");
    }
    // The rows of a table as dbfread reads them: each row's fields as name -> text.
    std::vector<std::map<std::string, std::string>> Files(const std::string &dbf)
    {
        tvtest::WriteFile(dir + "/files.py", "from dbfread import DBF\nimport sys\n"
                                             "for r in DBF(sys.argv[1]):\n"
                                             "    print('\\t'.join('%s=%s' % (k, v) for k, v in r.items()))\n");
        std::vector<std::map<std::string, std::string>> v;
        for (const std::string &l : tvtest::CommandOutputLines("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/files.py") +
                                                               " " + tvtest::QuoteForCommand(dbf) + " 2>&1")) {
            std::map<std::string, std::string> f;
            size_t i = 0;
            while (i <= l.size()) {
                const size_t j = std::min(l.find('\t', i), l.size());
                const std::string camp = l.substr(i, j - i);
                const size_t igual = camp.find('=');
                if (igual != std::string::npos) f[camp.substr(0, igual)] = camp.substr(igual + 1);
                i = j + 1;
            }
            v.push_back(f);
        }
        return v;
    }
    // Nothing of the runs' work beside the outputs.
    void SenseTreball()
    {
        for (const auto &e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            EXPECT_TRUE(n.rfind("MCP", 0) != 0 && n.rfind("MAR", 0) != 0 && n.find(".jrn") == std::string::npos &&
                        !e.is_directory())
                << n;
        }
    }
    void EscriuLinies() { EscriuVec(dir + "/linies", ciclartest::TextVec(Linies())); }
};

}  // namespace

// Two rasters vectorised together: one field per raster, and the polygons of one pair of values are those
// that gdal_polygonize.py (8-connected, as the polygons are rebuilt) finds in the raster of the pairs.
TEST_F(Superposicio, TwoRastersGiveThePolygonsOfTheirValuePairsAsGdal)
{
    if (!rastop2test::HiHaGdalPolygonize()) return;
    const std::string a = Raster("a", RasterA()), b = Raster("b", RasterB());
    rastop2test::Raster parelles = RasterA();
    for (size_t i = 0; i < parelles.cel.size(); i++) parelles.cel[i] = RasterA().cel[i] * 10 + RasterB().cel[i];
    rastop2test::EscriuRaster(dir + "/parelles", parelles);
    std::string errors;
    const rastop2test::Peces gdal = rastop2test::PecesGdal(dir, dir + "/parelles.vrt", true, &errors);
    const char *rasters[] = {a.c_str(), b.c_str()};
    OPCIONS_ESTRUCTURACIO res{};
    res.CriterisEliminacio = CRITERI_ELIMINA_QUALSEVOL;  // no criterion of the first four: no pass
    res.AreaMinima = 100;
    for (const OPCIONS_ESTRUCTURACIO *o : {(const OPCIONS_ESTRUCTURACIO *)nullptr, (const OPCIONS_ESTRUCTURACIO *)&res}) {
        SCOPED_TRACE(o ? "options selecting nothing" : "no options");
        const std::string sortida = dir + (o ? "/amb" : "/sense");
        ASSERT_EQ(VectoritzaISuperposa(tvtest::W(sortida + ".pol").c_str(), rasters, nullptr, nullptr, 2, o), 0) << Caixes();
        rastop2test::Peces nostres;
        for (auto &f : Files(sortida + "P.dbf")) {
            const std::vector<std::string> camps = ValorsRaster(f);
            if (camps.size() != 2) continue;  // the outside
            nostres.push_back({std::stoll(camps[0]) * 10 + std::stoll(camps[1]), llround(std::stod(f["AREA"]) * 1000)});
        }
        std::sort(nostres.begin(), nostres.end());
        EXPECT_EQ(nostres, gdal);
        EXPECT_EQ(rastop2test::ErrorsTopologia(sortida), "");
    }
    // An area criterion: the pieces smaller than 2.5 go into their neighbours, the area stays whole.
    res.CriterisEliminacio = CRITERI_ELIMINA_AREA;
    res.AreaMinima = 2.5;
    ASSERT_EQ(VectoritzaISuperposa(tvtest::W(dir + "/elim.pol").c_str(), rasters, nullptr, nullptr, 2, &res), 0) << Caixes();
    const auto cares = CaresSuperposades(dir + "/elim");
    double total = 0;
    for (auto &c : cares) {
        EXPECT_GE(c.first, 2.5);
        total += c.first;
    }
    EXPECT_NEAR(total, 24, 1e-9);
    EXPECT_LT(cares.size(), gdal.size());
    SenseTreball();
}

// A raster structured with line layers: arcs are GEOS's noding of the raster's boundaries and the lines,
// polygons its polygonize, whichever comes first in the list; each class keeps its area.
TEST_F(Superposicio, RasterAndLinesStructuredAsGeosNodingAndPolygonize)
{
    const std::string a = Raster("a", RasterA());
    EscriuLinies();
    const std::string l = dir + "/linies.vec";
    const char *rasters[] = {a.c_str()};
    const char *vectors[] = {l.c_str()};
    std::vector<Linia> tot = LimitsA();
    for (const Linia &x : Linies()) tot.push_back(x);
    GeosEstructura g;

    ASSERT_EQ(SuperposaRastersILinies((dir + "/xarxa.arc").c_str(), rasters, nullptr, nullptr, 1, vectors, 1, nullptr, 0), 0)
        << Caixes();
    const std::vector<double> nostres = LongitudsSuperposades(dir + "/xarxa.arc"), geos = g.Noding(tot);
    ASSERT_EQ(nostres.size(), geos.size());
    for (size_t i = 0; i < geos.size(); i++) EXPECT_NEAR(nostres[i], geos[i], 1e-6) << i;
    EXPECT_EQ(tvtest::ValidaTopologia(dir + "/xarxa", "").errors, "");

    for (const int primer : {0, 1}) {
        SCOPED_TRACE(primer);
        const std::string sortida = dir + "/cares" + std::to_string(primer);
        ASSERT_EQ(SuperposaRastersILinies((sortida + ".pol").c_str(), rasters, nullptr, nullptr, 1, vectors, 1, nullptr, primer), 0)
            << Caixes();
        EsperaCaresIguals(CaresSuperposades(sortida), g.Cares(tot));
        EXPECT_EQ(tvtest::ValidaTopologia(sortida, sortida).errors, "");
        // The faces keep the raster's classes: class 1 covers 8 cells, 2 twelve and 3 four.
        std::map<std::string, double> per_classe;
        for (auto &f : Files(sortida + "P.dbf"))
            for (const std::string &v : ValorsRaster(f)) per_classe[v] += std::stod(f["AREA"]);
        ASSERT_EQ(per_classe.size(), 3u);
        EXPECT_NEAR(per_classe["1"], 8, 1e-6);
        EXPECT_NEAR(per_classe["2"], 12, 1e-6);
        EXPECT_NEAR(per_classe["3"], 4, 1e-6);
    }

    // The dispatcher's overlay: one raster, one vector layer.
    METADADES_CAPA *md = nullptr;
    ASSERT_FALSE(LlegeixMetadades(a.c_str(), &md, nullptr, 0) & MD_ERROR);
    PETICIO_SUPERPOSICIO p = {};
    const std::string sortida = tvtest::W(dir + "/peticio.pol");
    p.sortida = sortida.c_str();
    p.raster = a.c_str();
    p.md_raster = md;
    p.vector = l.c_str();
    p.operacio = SUPERPOSICIO_RASTER_VECTOR;
    EXPECT_EQ(SuperposaRasterVector(&p), 0) << Caixes();
    AlliberaMetadades(md);
    EsperaCaresIguals(CaresSuperposades(dir + "/peticio"), g.Cares(tot));
    SenseTreball();
}

// Lines over the raster's polygons as their frame: each arc inside a raster polygon takes its class (GEOS
// finds the polygon around the arc's middle); a polygon output is the raster's polygons with arcs of their own.
TEST_F(Superposicio, LinesTakeTheClassOfTheRasterPolygonAroundThem)
{
    const std::string a = Raster("a", RasterA());
    EscriuLinies();
    const std::string l = dir + "/linies.vec";
    const char *rasters[] = {a.c_str()};
    const char *vectors[] = {l.c_str()};
    GeosEstructura g;
    ASSERT_EQ(SuperposaLiniesARasters((dir + "/trams.arc").c_str(), rasters, nullptr, nullptr, 1, vectors, 1, nullptr, 0), 0)
        << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(dir + "/trams", "").errors, "");
    std::vector<Linia> tot = LimitsA();
    for (const Linia &x : Linies()) tot.push_back(x);
    const std::vector<double> nostres = LongitudsSuperposades(dir + "/trams.arc"), geos = g.Noding(tot);
    ASSERT_EQ(nostres.size(), geos.size());
    for (size_t i = 0; i < geos.size(); i++) EXPECT_NEAR(nostres[i], geos[i], 1e-6) << i;
    // The classes' polygons for GEOS.
    GEOSGeometry *quadrat = g.Poligon(ciclartest::Quadrat(1, 1, 2)), *oest = g.Poligon({{0, 0}, {3, 0}, {3, 4}, {0, 4}, {0, 0}});
    GEOSGeometry *classes[] = {GEOSDifference_r(g.h, oest, quadrat), g.Poligon({{3, 0}, {6, 0}, {6, 4}, {3, 4}, {3, 0}}), quadrat};
    const auto arcs = ArcsSuperposats(dir + "/trams.arc");
    const auto files = Files(dir + "/tramsA.dbf");
    int dins = 0;
    for (size_t i = 0; i < arcs.size(); i++) {
        const auto &v = arcs[i];
        const size_t k = (v.size() - 1) / 2;
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.h, 1, 2);
        GEOSCoordSeq_setXY_r(g.h, s, 0, (v[k].first + v[k + 1].first) / 2, (v[k].second + v[k + 1].second) / 2);
        GEOSGeometry *punt = GEOSGeom_createPoint_r(g.h, s);
        int classe = 0;
        for (int c = 0; c < 3; c++)
            if (GEOSContains_r(g.h, classes[c], punt) == 1) classe = c + 1;
        GEOSGeom_destroy_r(g.h, punt);
        // Arcs on the polygons' own boundaries lie inside none.
        if (!classe) continue;
        dins++;
        std::map<std::string, std::string> fila;
        for (auto &f : files)
            if (f.count("ID_GRAFIC") && f.at("ID_GRAFIC") == std::to_string(i)) fila = f;
        EXPECT_EQ(ValorsRaster(fila), std::vector<std::string>{std::to_string(classe)}) << "arc " << i;
    }
    EXPECT_GE(dins, 6);
    GEOSGeom_destroy_r(g.h, oest);
    for (GEOSGeometry *c : classes) GEOSGeom_destroy_r(g.h, c);

    // A polygon output: the raster's three polygons, naming their own arcs where they were put in place.
    const std::string pol = dir + "/classes";
    ASSERT_EQ(SuperposaLiniesARasters((pol + ".pol").c_str(), rasters, nullptr, nullptr, 1, vectors, 1, nullptr, 0), 0) << Caixes();
    EsperaCaresIguals(CaresSuperposades(pol), {{4, 0}, {8, 0}, {12, 0}});
    EXPECT_EQ(tvtest::ValidaTopologia(pol, pol).errors, "");
    char font[MAX_PATH] = "";
    ASSERT_NE(DonaArcSourceDePol(font, (pol + ".pol").c_str()), nullptr);
    EXPECT_EQ(EsMateixFitxer(font, (pol + ".arc").c_str(), 0, nullptr), 1) << font;
    SenseTreball();
}

// Points over the raster's polygons: each polygon takes the attributes of the point GEOS finds inside it.
TEST_F(Superposicio, RasterPolygonsTakeTheAttributesOfThePointsInside)
{
    const std::string a = Raster("a", RasterA());
    const std::vector<PUNT_2D> punts = {{0.5, 0.5}, {2, 2}, {5, 1}};
    const std::string pnt = PuntsAmbTaula("pous", punts, {{"alfa", 1}, {"beta", 2}, {"gamma", 3}}) + ".pnt";
    const char *rasters[] = {a.c_str()};
    const char *vectors[] = {pnt.c_str()};
    const std::string pol = dir + "/amb_punts";
    ASSERT_EQ(SuperposaPuntsARasters((pol + ".pol").c_str(), rasters, nullptr, nullptr, nullptr, 1, vectors, 1, nullptr), 0)
        << Caixes();
    EsperaCaresIguals(CaresSuperposades(pol), {{4, 0}, {8, 0}, {12, 0}});
    EXPECT_EQ(tvtest::ValidaTopologia(pol, pol).errors, "");
    // By area: the block of 3 (4) holds beta, the west ring (8) alfa, the east half (12) gamma.
    std::map<long long, std::string> per_area;
    for (auto &f : Files(pol + "P.dbf")) {
        std::string t;
        for (auto &[k, v] : f) t += v + "|";
        per_area[llround(std::stod(f["AREA"]))] += t;
    }
    GeosEstructura g;
    const struct {
        long long area;
        Linia anell;
    } casos[] = {{4, ciclartest::Quadrat(1, 1, 2)}, {12, {{3, 0}, {6, 0}, {6, 4}, {3, 4}, {3, 0}}}};
    const char *noms[] = {"alfa", "beta", "gamma"};
    for (const auto &c : casos) {
        GEOSGeometry *q = g.Poligon(c.anell);
        for (size_t i = 0; i < punts.size(); i++) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.h, 1, 2);
            GEOSCoordSeq_setXY_r(g.h, s, 0, punts[i].x, punts[i].y);
            GEOSGeometry *p = GEOSGeom_createPoint_r(g.h, s);
            EXPECT_EQ(per_area[c.area].find(noms[i]) != std::string::npos, GEOSContains_r(g.h, q, p) == 1)
                << c.area << " " << noms[i] << ": " << per_area[c.area];
            GEOSGeom_destroy_r(g.h, p);
        }
        GEOSGeom_destroy_r(g.h, q);
    }
    EXPECT_NE(per_area[8].find("alfa"), std::string::npos) << per_area[8];
    SenseTreball();
}

// Raster values at the nodes of an arc-node set: the output is a point layer of the nodes, in their order, whose
// table is the node table with the field "ATR_RAS" holding what gdallocationinfo reads at each node.
TEST_F(Superposicio, ValuesAtNodesAsGdallocationinfo)
{
    if (tvtest::CommandOutput("gdallocationinfo --version 2>/dev/null").rfind("GDAL", 0) != 0) {
        ADD_FAILURE() << "gdallocationinfo (gdal-bin) is missing: nothing to compare with";
        return;
    }
    const std::string a = Raster("a", RasterA());
    // Nodes inside cells, on cell edges, on the raster's west edge and beyond it.
    const std::string xarxa = FesArcs("xarxa", {{{0.5, 0.5}, {2.5, 3.5}}, {{2.5, 3.5}, {4, 2}}, {{4, 2}, {0, 1.5}},
                                                {{5.5, 0.5}, {8, 1}}});
    METADADES_CAPA *md = nullptr;
    ASSERT_FALSE(LlegeixMetadades(a.c_str(), &md, nullptr, 0) & MD_ERROR);
    uint32_t n = 0;
    char lletra = 0;
    DOC_RASTER *b = (DOC_RASTER *)ConverteixMetadadesADoc(md, tvtest::W(dir + "/aI.rel").c_str(), &n, &lletra);
    ASSERT_TRUE(b && n == 1 && lletra == 'I');
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.doc = CopiaDocRaster(&b[0]);
    AlliberaDocsDeMetadades(b, n, lletra);
    ct.flags = TIRAFILA_CENTRE;
    ct.decimals_sortida = -1;
    ct.md_raster = md;
    const int r = ValorsRasterEnPunts(tvtest::W(dir + "/nodes.pnt").c_str(), tvtest::W(xarxa + ".nod").c_str(), a.c_str(), &ct);
    AlliberaContextTirafila(&ct);
    AlliberaMetadades(md);
    ASSERT_EQ(r, 0) << Caixes();
    std::string pnt;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/nodes.pnt", &pnt));
    ASSERT_GE(pnt.size(), 48u);
    const uint32_t n_punts = tvtest::validador::U32(pnt, 40);
    EXPECT_EQ(n_punts, 6u);  // the five ends, and where the first and third lines cross
    const auto files = Files(dir + "/nodesT.dbf");
    ASSERT_EQ(files.size(), n_punts);
    for (const auto &f : files) {
        const uint32_t id = (uint32_t)std::stoul(f.at("ID_GRAFIC"));
        ASSERT_LT(id, n_punts);
        const double x = tvtest::validador::F64(pnt, 48 + 16ull * id), y = tvtest::validador::F64(pnt, 48 + 16ull * id + 8);
        char ordre[600];
        snprintf(ordre, sizeof ordre, "gdallocationinfo -valonly -geoloc '%s' %.17g %.17g 2>/dev/null", (dir + "/a.vrt").c_str(), x, y);
        std::string gdal = tvtest::CommandOutput(ordre);
        while (!gdal.empty() && (gdal.back() == '\n' || gdal.back() == '\r')) gdal.pop_back();
        SCOPED_TRACE("node " + std::to_string(id) + " at " + std::to_string(x) + " " + std::to_string(y) + ": gdal '" + gdal + "'");
        const std::string nostre = f.at("ATR_RAS");
        if (gdal.empty()) EXPECT_EQ(nostre, "None");
        else EXPECT_EQ(nostre, gdal);
    }
}

// Outputs of another kind are refused, and a run that fails (a raster without a boundary) leaves the older
// output whole and nothing of its work behind.
TEST_F(Superposicio, RefusalsAndFailuresLeaveTheOlderOutputWhole)
{
    const std::string a = Raster("a", RasterA());
    EscriuLinies();
    const std::string l = dir + "/linies.vec";
    const char *rasters[] = {a.c_str()};
    const char *vectors[] = {l.c_str()};
    tvtest::ResetUser();
    EXPECT_EQ(SuperposaLiniesARasters((dir + "/x.shp").c_str(), rasters, nullptr, nullptr, 1, vectors, 1, nullptr, 0), 1);
    ASSERT_FALSE(tvtest::User().boxes.empty());
    EXPECT_EQ(tvtest::User().boxes.back().text, "Wrong file extension. The file cannot be opened.");

    const std::string pol = dir + "/antiga";
    ASSERT_EQ(SuperposaLiniesARasters((pol + ".pol").c_str(), rasters, nullptr, nullptr, 1, vectors, 1, nullptr, 0), 0) << Caixes();
    const std::string abans = tvtest::ReadFile(pol + ".pol"), taula = tvtest::ReadFile(pol + "P.dbf"),
                      arcs = tvtest::ReadFile(pol + ".arc");
    rastop2test::Raster buit = RasterA();
    buit.nodata = true;
    std::fill(buit.cel.begin(), buit.cel.end(), 0);
    const std::string b = Raster("buit", buit);
    const char *buits[] = {b.c_str()};
    for (int k = 0; k < 2; k++) {
        tvtest::ResetUser();
        EXPECT_EQ(k ? SuperposaRastersILinies((pol + ".pol").c_str(), buits, nullptr, nullptr, 1, vectors, 1, nullptr, 0)
                    : SuperposaLiniesARasters((pol + ".pol").c_str(), buits, nullptr, nullptr, 1, vectors, 1, nullptr, 0),
                  1);
        EXPECT_FALSE(tvtest::User().boxes.empty());
        EXPECT_EQ(tvtest::ReadFile(pol + ".pol"), abans);
        EXPECT_EQ(tvtest::ReadFile(pol + "P.dbf"), taula);
        EXPECT_EQ(tvtest::ReadFile(pol + ".arc"), arcs);
    }
    SenseTreball();
}

}  // namespace ovrasvec_superposa_prova
