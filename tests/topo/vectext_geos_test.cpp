// Vector text files through the topology: polygon layers written as IDRISI text files, text files rebuilt
// (lines cleaned and joined, polygons dissolved into the regions of their union) and imported into
// arc-node sets and polygon layers. The files written are read back by the independent reader of
// tests/support (GDAL reads only the binary IDRISI form); regions, areas and holes are GEOS's; the imported
// layers pass the topology validator.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/lect_dbf.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "lector_vec.h"
#include "testenv.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_buida.h"
#include "topo/vectext.h"
#include "validador_topologia.h"

namespace {

using Linia = std::vector<PUNT_2D>;
using tvtest::validador::U32;

// The region that rings enclose, by GEOS: each ring toggles the area it covers (a hole inside an outer
// ring takes away, a ring written twice cancels), whatever the rings' direction.
struct RegioGeos {
    double area = 0;
    int parts = 0, forats = 0;
};

GEOSGeometry *PoligonGeos(GEOSContextHandle_t h, const std::vector<std::pair<double, double>> &anell)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(anell.size()), 2);
    for (size_t i = 0; i < anell.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), anell[i].first, anell[i].second);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

RegioGeos Regio(GEOSContextHandle_t h, GEOSGeometry *g)
{
    RegioGeos r;
    GEOSArea_r(h, g, &r.area);
    const int n = GEOSGetNumGeometries_r(h, g);
    for (int i = 0; i < n; i++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(h, g, i);
        if (GEOSGeomTypeId_r(h, p) != GEOS_POLYGON || GEOSisEmpty_r(h, p)) continue;
        r.parts++;
        r.forats += GEOSGetNumInteriorRings_r(h, p);
    }
    return r;
}

// The rings of the features, each toggling what it covers.
RegioGeos RegioAnells(const std::vector<std::vector<std::pair<double, double>>> &anells)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry *acc = GEOSGeom_createEmptyPolygon_r(h);
    for (const auto &a : anells) {
        GEOSGeometry *p = PoligonGeos(h, a);
        GEOSGeometry *x = GEOSSymDifference_r(h, acc, p);
        GEOSGeom_destroy_r(h, acc);
        GEOSGeom_destroy_r(h, p);
        acc = x;
    }
    const RegioGeos r = Regio(h, acc);
    GEOSGeom_destroy_r(h, acc);
    GEOS_finish_r(h);
    return r;
}

// The union of the rings as polygons of their own (what a dissolve must give).
RegioGeos UnioAnells(const std::vector<Linia> &anells)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : anells) {
        std::vector<std::pair<double, double>> a;
        for (const PUNT_2D &p : l) a.emplace_back(p.x, p.y);
        g.push_back(PoligonGeos(h, a));
    }
    GEOSGeometry *c = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, g.data(), unsigned(g.size()));
    GEOSGeometry *u = GEOSUnaryUnion_r(h, c);
    const RegioGeos r = Regio(h, u);
    GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, c);
    GEOS_finish_r(h);
    return r;
}

std::vector<std::vector<std::pair<double, double>>> AnellsDe(const tvtest::FitxerVecLlegit &f)
{
    std::vector<std::vector<std::pair<double, double>>> r;
    for (const auto &e : f.elements) {
        r.emplace_back();
        for (const auto &v : e.v) r.back().emplace_back(v.x, v.y);
    }
    return r;
}

double AreaSignada(const std::vector<std::pair<double, double>> &a)
{
    double s = 0;
    for (size_t i = 0; i + 1 < a.size(); i++) s += a[i].first * a[i + 1].second - a[i + 1].first * a[i].second;
    return s / 2;
}

// The lines or rings as a vector text file: identifier k + 1 for the k-th unless given.
std::string Text(const std::vector<Linia> &l, const std::vector<std::string> &ids = {})
{
    std::string s;
    char b[96];
    for (size_t i = 0; i < l.size(); i++) {
        s += (i < ids.size() ? ids[i] : std::to_string(i + 1)) + " " + std::to_string(l[i].size()) + "\n";
        for (const PUNT_2D &p : l[i]) {
            snprintf(b, sizeof b, "%.17g %.17g\n", p.x, p.y);
            s += b;
        }
    }
    return s + "0 0\n";
}

class VecText : public giratest::CarpetaGira {
  protected:
    VecText() : CarpetaGira("vectext_topo") {}
    void TearDown() override
    {
        GanxoEscripturaConjunta = nullptr;
        CarpetaGira::TearDown();
    }
    tvtest::FitxerVecLlegit Llegeix(const std::string &vec)
    {
        tvtest::FitxerVecLlegit f = tvtest::LlegeixFitxerVec(tvtest::ReadFile(vec));
        EXPECT_EQ(f.errors, "") << vec;
        return f;
    }
    std::map<std::string, std::string> Doc(const std::string &dvc) { return tvtest::LlegeixDocVec(tvtest::ReadFile(dvc)); }
    // A character or numeric field after the last one of a layer's P.dbf, with the values of the records
    // from record 1 on (record 0 is polygon 0's).
    void AfegeixCamp(const std::string &pol, const char *nom, char tipus, uint32_t amplada, uint8_t decimals,
                     const std::vector<std::string> &valors)
    {
        const std::string dbf = pol + "P.dbf";
        BDXP *t = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
        ASSERT_NE(t, nullptr);
        const uint32_t n = t->ncamps;
        TancaIAlliberaBDXP(t);
        CAMP_BDXP c;
        InicialitzaCampBDXP(&c);
        ASSERT_TRUE(OmpleCampBDXP(&c, nom, nom, tipus, amplada, decimals, 1));
        ASSERT_TRUE(CreaCamp(dbf.c_str(), 1, int32_t(n) - 1, &c, 1, 1, 1, 0, 0)) << Caixes();
        AlliberaExtresCampBDXP(&c);
        t = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
        ASSERT_NE(t, nullptr);
        strcpy(t->ModeLectura, "r+b");
        ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
        for (size_t r = 0; r < valors.size(); r++) {
            std::string v = valors[r];
            ASSERT_EQ(EscriuCellaBDXP(t, n, uint32_t(r + 1), v.data(), 1), 1);
        }
        TancaIAlliberaBDXP(t);
    }
    // Three squares: 0-10 with a hole 2-4 that holds a square polygon of its own, and 20-25.
    void TresPoligons(std::string *arcs, std::string *pol)
    {
        FesCapa("t", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(2, 2, 2), ciclartest::Quadrat(20, 0, 5)}, arcs, pol);
    }
    // The polygon whose envelope starts at x0, from the layer's own polygon file.
    uint32_t PoligonAX(const std::string &pol, const std::string &arcs, double x0)
    {
        const std::string b = tvtest::ReadFile(pol + ".pol");
        const uint32_t n = U32(b, 40), n_arcs = U32(tvtest::ReadFile(arcs + ".arc"), 40);
        for (uint32_t p = 1; p < n; p++)
            if (tvtest::validador::F64(b, 48 + 8ull * n_arcs + 64ull * p) == x0) return p;
        return 0;
    }
};

} // namespace

// ---- Writing a polygon layer ----

// Every ring of every polygon, its vertices last to first (outer rings come out counterclockwise, holes
// clockwise), the region they enclose GEOS's region of the layer, the end "0 0" without a line end, and the
// documentation of an ASCII polygon file with a string identifier.
TEST_F(VecText, PolygonLayerWrittenRingByRing)
{
    std::string arcs, pol;
    TresPoligons(&arcs, &pol);
    const std::string out = dir + "/o.vec";
    ASSERT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, "A", 0, 2, 0, 1, 0), 0)
        << Caixes();
    const std::string text = tvtest::ReadFile(out);
    ASSERT_GT(text.size(), 5u);
    EXPECT_EQ(text.substr(text.size() - 5), "\r\n0 0");
    const tvtest::FitxerVecLlegit f = Llegeix(out);
    ASSERT_EQ(f.elements.size(), 4u);
    int antihoraris = 0;
    for (const auto &e : f.elements) {
        EXPECT_EQ(e.id, "A");
        ASSERT_EQ(e.v.size(), 5u);
        EXPECT_EQ(e.v.front().x, e.v.back().x);
        EXPECT_EQ(e.v.front().y, e.v.back().y);
        std::vector<std::pair<double, double>> a;
        for (const auto &v : e.v) a.emplace_back(v.x, v.y);
        if (AreaSignada(a) > 0) antihoraris++;
    }
    // Three outer rings and the big polygon's hole.
    EXPECT_EQ(antihoraris, 3);
    // The hole and the square inside it cancel: GEOS sees two squares, 10 by 10 and 5 by 5.
    const RegioGeos r = RegioAnells(AnellsDe(f));
    EXPECT_NEAR(r.area, 125, 1e-9);
    EXPECT_EQ(r.parts, 2);
    const auto d = Doc(dir + "/o.dvc");
    EXPECT_EQ(d.at("id type"), "string");
    EXPECT_EQ(d.at("file type"), "ascii");
    EXPECT_EQ(d.at("object type"), "polygon");
    EXPECT_EQ(d.at("ref. system"), "plane");
}

// Identifiers through an access path (the layer's P.rel is a REL4 file): a text field gives "string", a
// numeric one "long" (its values written after one blank); an empty value follows the rule; a polygon with
// three records is written three times. A plain field index on a REL4 layer is refused, naming the REL.
TEST_F(VecText, IdentifiersFromTheTable)
{
    std::string arcs, pol;
    TresPoligons(&arcs, &pol);
    const uint32_t gran = PoligonAX(pol, arcs, 0), petit = PoligonAX(pol, arcs, 2), dreta = PoligonAX(pol, arcs, 20);
    ASSERT_EQ(std::set<uint32_t>({gran, petit, dreta}), std::set<uint32_t>({1, 2, 3}));
    std::vector<std::string> noms(3), nombres(3);
    noms[gran - 1] = "Gran";
    noms[dreta - 1] = "Dreta";
    nombres[gran - 1] = "12";
    nombres[dreta - 1] = "7";
    AfegeixCamp(pol, "NOM", 'C', 10, 0, noms);
    AfegeixCamp(pol, "NUM", 'N', 6, 0, nombres);
    const std::string out = dir + "/i.vec";
    // The header lines of a file, each as written (a leading blank shows), with their counts of rings.
    auto Capcaleres = [&]() {
        std::map<std::string, int> vistos;
        const tvtest::FitxerVecLlegit f = Llegeix(out);
        const std::string text = tvtest::ReadFile(out);
        size_t on = 0;
        for (const auto &e : f.elements) {
            const size_t fi = text.find(' ' + std::to_string(e.v.size()) + "\r\n", on + 1);
            EXPECT_NE(fi, std::string::npos);
            if (fi == std::string::npos) break;
            vistos[text.substr(on, fi - on)]++;
            on = text.find("\r\n", fi) + 2;
            for (size_t k = 0; k < e.v.size(); k++) on = text.find("\r\n", on) + 2;
        }
        return vistos;
    };
    struct Cas {
        const char *nom;
        const char *acces;
        uint8_t regla;
        std::string tipus;
        std::map<std::string, int> capcaleres;
    } casos[] = {
        // Rule 0: the empty value's polygon is left out.
        {"text, empty left out", "NOM", 0, "string", {{"Gran", 2}, {"Dreta", 1}}},
        {"text, empty from the constant", "NOM", REGLA_ID_VEC_CONSTANT, "string", {{"Gran", 2}, {"K", 1}, {"Dreta", 1}}},
        {"text, empty from the number", "NOM", REGLA_ID_VEC_NUMERO, "string",
         {{"Gran", 2}, {"_Id_" + std::to_string(petit) + "_", 1}, {"Dreta", 1}}},
        {"number, empty from the number", "NUM", REGLA_ID_VEC_NUMERO, "long", {{" 12", 2}, {std::to_string(petit), 1}, {" 7", 1}}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        ASSERT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_TAULA, -1, c.acces, "K", c.regla, 1, 0, 1, 0), 0)
            << Caixes();
        EXPECT_EQ(Capcaleres(), c.capcaleres);
        EXPECT_EQ(Doc(dir + "/i.dvc").at("id type"), c.tipus);
    }
    tvtest::ResetUser();
    EXPECT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_TAULA, 0, nullptr, "K", 0, 1, 0, 1, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("REL4"), std::string::npos) << Caixes();
    // Two more records of polygon 3 (the table's last): its rings written once for each record.
    {
        BDXP *tt = LlegeixCapcaleraBDXP((pol + "P.dbf").c_str(), 0);
        ASSERT_NE(tt, nullptr);
        strcpy(tt->ModeLectura, "r+b");
        ASSERT_EQ(ObreFitxerBDXP(tt, -1), 0);
        std::vector<char> r(tt->BytesPerRegistre + 1, '\0');
        ASSERT_TRUE(LlegeixRegistreBDXP(tt, tt->nRegistres - 1, r.data()));
        const CAMP_BDXP &cn = tt->Camp[tt->ncamps - 2];
        for (const char *v : {"Tres", "Quatre"}) {
            memset(r.data() + cn.BytesAcumulats, ' ', cn.BytesPerCamp);
            memcpy(r.data() + cn.BytesAcumulats, v, strlen(v));
            ASSERT_TRUE(EscriuRegistreBDXP(tt, tt->nRegistres, r.data()));
            tt->nRegistres++;
        }
        ASSERT_TRUE(DesaNRegistresBDXP(tt));
        TancaIAlliberaBDXP(tt);
    }
    tvtest::ResetUser();
    ASSERT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_TAULA, -1, "NOM", "K", REGLA_ID_VEC_CONSTANT, 1, 0, 1, 0),
              0)
        << Caixes();
    std::map<std::string, int> esperat;
    for (uint32_t p = 1; p <= 3; p++) esperat[p == petit ? "K" : noms[p - 1]] += p == gran ? 2 : 1;
    const int anells_3 = gran == 3 ? 2 : 1;
    esperat["Tres"] += anells_3;
    esperat["Quatre"] += anells_3;
    EXPECT_EQ(Capcaleres(), esperat);
}

// A value that would break the file's lines (a line break, a tab) or make two words of the identifier (a
// blank inside) is refused, naming it, and an output written before stays as it was.
TEST_F(VecText, IdentifiersThatBreakTheLinesAreRefused)
{
    std::string arcs, pol;
    TresPoligons(&arcs, &pol);
    const std::string out = dir + "/b.vec";
    ASSERT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, "Abans", 0, 2, 0, 1, 0), 0);
    const std::string vec_abans = tvtest::ReadFile(out), dvc_abans = tvtest::ReadFile(dir + "/b.dvc");
    const std::string dolents[] = {"Sant Cugat", "Nord\nSud", "A\tB", "X\r"};
    for (const std::string &v : dolents) {
        SCOPED_TRACE(v);
        tvtest::ResetUser();
        // As the constant of every polygon, and as a field value of one.
        EXPECT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, v.c_str(), 0, 2, 0, 1, 0), 1);
        EXPECT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::ReadFile(out), vec_abans);
        EXPECT_EQ(tvtest::ReadFile(dir + "/b.dvc"), dvc_abans);
    }
    AfegeixCamp(pol, "NOM", 'C', 12, 0, {"Be", "Sant Cugat", "Be"});
    tvtest::ResetUser();
    EXPECT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_TAULA, -1, "NOM", "", 0, 2, 0, 1, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Sant Cugat"), std::string::npos) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(out), vec_abans);
    // Trailing blanks of a text field are read past and accepted.
    tvtest::ResetUser();
    EXPECT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, "Z  ", 0, 2, 0, 1, 0), 0)
        << Caixes();
    for (const auto &e : Llegeix(out).elements) EXPECT_EQ(e.id, "Z");
}

// The extent flag: a layer without any polygon but polygon 0 keeps the undefined extent; with polygons it is
// theirs. An input that is not a polygon file gives 1 without a message.
TEST_F(VecText, ExtentAndRefusedInput)
{
    std::string arcs, pol;
    TresPoligons(&arcs, &pol);
    const std::string out = dir + "/e.vec";
    ASSERT_EQ(EscriuPoligonsVec(out.c_str(), (pol + ".pol").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, "A", 0, 2, 1, 1, 0), 0);
    auto d = Doc(dir + "/e.dvc");
    EXPECT_EQ(std::stod(d.at("min. X")), 0);
    EXPECT_EQ(std::stod(d.at("max. X")), 25);
    EXPECT_EQ(std::stod(d.at("max. Y")), 10);
    const std::string buida = dir + "/buida";
    ASSERT_EQ(CreaConjuntArcNodBuit((buida + ".arc").c_str(), "", 3, 0, CONJUNT_BUIT_TOT), 0) << Caixes();
    ASSERT_EQ(CreaCapaPoligonsBuida((buida + ".pol").c_str(), (buida + ".arc").c_str(), "", 3, 0), 0) << Caixes();
    ASSERT_EQ(EscriuPoligonsVec(out.c_str(), (buida + ".pol").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, "A", 0, 2, 1, 1, 0), 0)
        << Caixes();
    EXPECT_EQ(tvtest::ReadFile(out), "0 0");
    d = Doc(dir + "/e.dvc");
    EXPECT_EQ(std::stod(d.at("min. X")), 2.9e301);
    EXPECT_EQ(std::stod(d.at("max. Y")), -2.9e301);
    tvtest::ResetUser();
    EXPECT_EQ(EscriuPoligonsVec(out.c_str(), (arcs + ".arc").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, "A", 0, 2, 1, 1, 0), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
}

// ---- Rebuilding vector text files ----

// Polygons dissolved: the result is GEOS's union of the input rings, part for part and hole for hole, every
// feature with the identifier; the documentation says string identifiers in an ASCII polygon file.
TEST_F(VecText, PolygonsDissolveIntoTheirUnion)
{
    auto Rect = [](double x0, double y0, double x1, double y1) {
        return Linia{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    };
    const struct {
        const char *nom;
        std::vector<Linia> anells;
        int parts, forats;
    } casos[] = {
        {"two overlapping", {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)}, 1, 0},
        {"two apart", {Rect(0, 0, 10, 10), Rect(20, 0, 25, 5)}, 2, 0},
        {"one inside another", {Rect(0, 0, 10, 10), Rect(2, 2, 4, 4)}, 1, 0},
        {"four round a hole", {Rect(0, 0, 10, 3), Rect(0, 7, 10, 10), Rect(0, 0, 3, 10), Rect(7, 0, 10, 10)}, 1, 1},
        {"touching at an edge", {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), Rect(30, 30, 31, 31)}, 2, 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        const std::string in = dir + "/p";
        EscriuVec(in, Text(c.anells), "polygon");
        const std::string out = dir + "/po.vec";
        ASSERT_EQ(ReconstrueixVec(out.c_str(), (in + ".vec").c_str(), nullptr, "U", 3, 1), 0) << Caixes();
        const tvtest::FitxerVecLlegit f = Llegeix(out);
        for (const auto &e : f.elements) EXPECT_EQ(e.id, "U");
        const RegioGeos r = RegioAnells(AnellsDe(f)), u = UnioAnells(c.anells);
        EXPECT_NEAR(r.area, u.area, 1e-9);
        EXPECT_EQ(r.parts, u.parts);
        EXPECT_EQ(r.forats, u.forats);
        EXPECT_EQ(u.parts, c.parts);
        EXPECT_EQ(u.forats, c.forats);
        // One outer ring per part, and one ring per hole: nothing inside is left over.
        EXPECT_EQ(f.elements.size(), size_t(c.parts + c.forats));
        const auto d = Doc(dir + "/po.dvc");
        EXPECT_EQ(d.at("id type"), "string");
        EXPECT_EQ(d.at("file type"), "ascii");
        EXPECT_EQ(d.at("object type"), "polygon");
    }
}

// In place, the polygon rebuild keeps the input whole until the result is: at the moment the new files are
// put in place the old .vec and .dvc are still there as they were; after it both are the result's.
TEST_F(VecText, PolygonRebuildInPlaceReplacesAsOne)
{
    const std::string in = dir + "/q";
    EscriuVec(in, Text({ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(5, 5, 10)}), "polygon");
    static std::string vec_abans, dvc_abans, nom;
    static int vist;
    vec_abans = tvtest::ReadFile(in + ".vec");
    dvc_abans = tvtest::ReadFile(in + ".dvc");
    nom = in;
    vist = 0;
    GanxoEscripturaConjunta = [](size_t posats) {
        if (posats != kAbansDeSubstituir) return;
        EXPECT_EQ(tvtest::ReadFile(nom + ".vec"), vec_abans);
        EXPECT_EQ(tvtest::ReadFile(nom + ".dvc"), dvc_abans);
        // The work arc set in the temporary folder is put in place too: the input's own replacement is the
        // one whose journal lies beside it.
        const std::filesystem::path cami(nom + ".vec");
        for (const auto &e : std::filesystem::directory_iterator(cami.parent_path())) {
            const std::string n = e.path().filename().string(), prefix = cami.filename().string() + ".";
            if (n.rfind(prefix, 0) == 0 && n.size() > prefix.size() + 4 && n.compare(n.size() - 4, 4, ".jrn") == 0) vist++;
        }
    };
    // "Polygon" as other programs write it.
    ASSERT_EQ(ReconstrueixVec(nullptr, (in + ".vec").c_str(), "Polygon", "Z", 2, 1), 0) << Caixes();
    GanxoEscripturaConjunta = nullptr;
    EXPECT_EQ(vist, 1);
    const tvtest::FitxerVecLlegit f = Llegeix(in + ".vec");
    ASSERT_EQ(f.elements.size(), 1u);
    EXPECT_NEAR(RegioAnells(AnellsDe(f)).area, 175, 1e-9);
    const auto d = Doc(in + ".dvc");
    EXPECT_EQ(d.at("id type"), "string");
    EXPECT_EQ(d.at("file type"), "ascii");
}

// Boundaries that enclose no area: 1, and no work folder is left in the temporary folder.
TEST_F(VecText, PolygonRebuildWithoutAreaLeavesNoWorkFolder)
{
    char temporal[MAX_PATH] = "";
    ASSERT_NE(DonaDirectoriTemporal(temporal), nullptr);
    auto Carpetes = [&]() {
        std::set<std::string> s;
        std::string t = temporal;
        if (t.size() > 1 && t[1] == ':') t = t.substr(2);
        std::replace(t.begin(), t.end(), '\\', '/');
        for (const auto &e : std::filesystem::directory_iterator(t))
            if (e.is_directory()) s.insert(e.path().filename().string());
        return s;
    };
    const std::set<std::string> abans = Carpetes();
    const std::string in = dir + "/z";
    EscriuVec(in, "1 4\n0 0\n5 0\n10 0\n0 0\n0 0\n", "polygon");
    const std::string text = tvtest::ReadFile(in + ".vec");
    EXPECT_EQ(ReconstrueixVec(nullptr, (in + ".vec").c_str(), "polygon", "Z", 2, 0), 1);
    EXPECT_EQ(Carpetes(), abans);
    EXPECT_EQ(tvtest::ReadFile(in + ".vec"), text);
}

// Lines: joined where exactly two ends meet, a repeated line dropped, a one-vertex row left out, every
// feature with the identifier; "arc" is a line type; another type is refused.
TEST_F(VecText, LinesCleanedAndJoined)
{
    // A-B and B-C join; C-D and C-E meet B-C's end at a node of three lines, which stays; A-B repeated.
    const std::vector<Linia> l = {{{0, 0}, {10, 0}}, {{10, 0}, {20, 5}}, {{20, 5}, {30, 5}}, {{20, 5}, {20, 15}}, {{10, 0}, {0, 0}}};
    const std::string in = dir + "/l";
    // And a line shorter than the tolerance, which collapses to one vertex and is not written.
    std::vector<Linia> amb_curta = l;
    amb_curta.push_back({{40, 40}, {40.000001, 40}});
    EscriuVec(in, Text(amb_curta));
    const std::string out = dir + "/lo.vec";
    for (const char *tipus : {"line", "arc"}) {
        SCOPED_TRACE(tipus);
        ASSERT_EQ(ReconstrueixVec(out.c_str(), (in + ".vec").c_str(), tipus, "L", 1, 1), 0) << Caixes();
        const tvtest::FitxerVecLlegit f = Llegeix(out);
        std::multiset<size_t> mides;
        for (const auto &e : f.elements) {
            EXPECT_EQ(e.id, "L");
            mides.insert(e.v.size());
            for (const auto &v : e.v) EXPECT_FALSE(v.te_z);
        }
        EXPECT_EQ(mides, (std::multiset<size_t>{2, 2, 3}));
        // GEOS: the same lines, as a whole, as the input's.
        GEOSContextHandle_t h = GEOS_init_r();
        auto Multi = [&](const std::vector<std::vector<std::pair<double, double>>> &ls) {
            std::vector<GEOSGeometry *> g;
            for (const auto &a : ls) {
                GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(a.size()), 2);
                for (size_t i = 0; i < a.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), a[i].first, a[i].second);
                g.push_back(GEOSGeom_createLineString_r(h, s));
            }
            GEOSGeometry *m = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
            GEOSGeometry *u = GEOSUnaryUnion_r(h, m);
            GEOSGeom_destroy_r(h, m);
            return u;
        };
        std::vector<std::vector<std::pair<double, double>>> entrada;
        for (const Linia &x : l) {
            entrada.emplace_back();
            for (const PUNT_2D &p : x) entrada.back().emplace_back(p.x, p.y);
        }
        GEOSGeometry *a = Multi(entrada), *b = Multi(AnellsDe(f));
        EXPECT_EQ(GEOSEquals_r(h, a, b), 1);
        GEOSGeom_destroy_r(h, a);
        GEOSGeom_destroy_r(h, b);
        GEOS_finish_r(h);
        EXPECT_EQ(Doc(dir + "/lo.dvc").at("object type"), "line");
        // The input documents real identifiers; the output's are all "L".
        EXPECT_EQ(Doc(dir + "/lo.dvc").at("id type"), "string");
    }
    tvtest::ResetUser();
    EXPECT_EQ(ReconstrueixVec(out.c_str(), (in + ".vec").c_str(), "point", "L", 1, 0), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

// The heights of a three-dimensional line file go on with their vertices, a missing one as NODATA; the
// decimals of the first vertex line are taken when none are given.
TEST_F(VecText, LineRebuildCarriesZAndTakesTheDecimals)
{
    const std::string in = dir + "/z3";
    EscriuVec(in, "1 2\n431.25 4582.5 10\n432.25 4582.5 NODATA\n2 2\n432.25 4582.5 NODATA\n433.25 4590.5 30\n0 0\n");
    const std::string out = dir + "/z3o.vec";
    ASSERT_EQ(ReconstrueixVec(out.c_str(), (in + ".vec").c_str(), nullptr, "A", -1, 1), 0) << Caixes();
    const std::string text = tvtest::ReadFile(out);
    const tvtest::FitxerVecLlegit f = Llegeix(out);
    ASSERT_EQ(f.elements.size(), 1u);
    const auto &v = f.elements[0].v;
    ASSERT_EQ(v.size(), 3u);
    // Joined in either direction: the heights follow their vertices.
    const bool directe = v[0].x == 431.25;
    const auto &a = directe ? v[0] : v[2], &c = directe ? v[2] : v[0];
    EXPECT_TRUE(a.te_z && !a.nodata);
    EXPECT_EQ(a.z, 10);
    EXPECT_TRUE(v[1].nodata);
    EXPECT_EQ(c.z, 30);
    EXPECT_NE(text.find("431.25 4582.50"), std::string::npos) << text;
}

// In place the line rebuild keeps the input's name and documentation file, and the input stays whole until
// the result is; a rebuild that fails (here the identifier) leaves it as it was.
TEST_F(VecText, LineRebuildInPlace)
{
    const std::string in = dir + "/ip";
    EscriuVec(in, Text({{{0, 0}, {1, 0}}, {{1, 0}, {2, 1}}}));
    static std::string vec_abans, nom;
    static int vist;
    vec_abans = tvtest::ReadFile(in + ".vec");
    const std::string dvc = tvtest::ReadFile(in + ".dvc");
    nom = in;
    vist = 0;
    tvtest::ResetUser();
    EXPECT_EQ(ReconstrueixVec(nullptr, (in + ".vec").c_str(), "line", "A B", 2, 1), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::ReadFile(in + ".vec"), vec_abans);
    GanxoEscripturaConjunta = [](size_t posats) {
        if (posats != kAbansDeSubstituir) return;
        vist++;
        EXPECT_EQ(tvtest::ReadFile(nom + ".vec"), vec_abans);
    };
    ASSERT_EQ(ReconstrueixVec(nullptr, (in + ".vec").c_str(), "line", "A", 2, 1), 0) << Caixes();
    GanxoEscripturaConjunta = nullptr;
    EXPECT_EQ(vist, 1);
    EXPECT_EQ(tvtest::ReadFile(in + ".dvc"), dvc);
    const tvtest::FitxerVecLlegit f = Llegeix(in + ".vec");
    ASSERT_EQ(f.elements.size(), 1u);
    EXPECT_EQ(f.elements[0].v.size(), 3u);
    // Nothing of the work is left beside it.
    std::set<std::string> noms;
    for (const auto &e : std::filesystem::directory_iterator(dir)) noms.insert(e.path().filename().string());
    EXPECT_EQ(noms, (std::set<std::string>{"ip.vec", "ip.dvc"}));
}

// The line rebuild's reading fails (no row is left): message 7000 even when messages are off.
TEST_F(VecText, LineRebuildWithNothingLoaded)
{
    const std::string in = dir + "/b";
    EscriuVec(in, "0 0\n");
    tvtest::ResetUser();
    EXPECT_EQ(ReconstrueixLiniesVec(nullptr, (in + ".vec").c_str(), "A", 2, 0), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(in + ".vec"), "0 0\n");
}

// ---- Importing IDRISI files ----

namespace {

// The validator's findings but those about polygon 0 on the sides of the arcs: polygons added from rings
// share no arc and polygon 0 does not list them (the layer is not topologically structured).
std::string ErrorsImportats(const std::string &arcs, const std::string &pol)
{
    const std::string e = tvtest::ValidaTopologia(arcs, pol).errors;
    std::string r;
    size_t i = 0;
    while (i < e.size()) {
        const size_t j = e.find(';', i);
        const std::string m = e.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
        i = j == std::string::npos ? e.size() : j + 1;
        if (m.find("has polygon 0 on a side whose list lacks it") == std::string::npos) r += m;
    }
    return r;
}

// Polygon p's area and count of rings from the layer's polygon file.
std::pair<double, uint32_t> AreaPoligon(const std::string &pol, const std::string &arcs, uint32_t p)
{
    const std::string b = tvtest::ReadFile(pol + ".pol");
    const uint32_t n_arcs = U32(tvtest::ReadFile(arcs + ".arc"), 40);
    const uint64_t o = 48 + 8ull * n_arcs + 64ull * p;
    return {tvtest::validador::F64(b, o + 56), U32(b, o + 40)};
}

// The number of lines GEOS's noding cuts the lines into (crossing lines cut where they cross).
uint32_t TramsNodatsGeos(const std::vector<Linia> &l)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &x : l) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(x.size()), 2);
        for (size_t i = 0; i < x.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), x[i].x, x[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *m = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
    GEOSGeometry *nodat = GEOSNode_r(h, m);
    const uint32_t n = uint32_t(GEOSGetNumGeometries_r(h, nodat));
    GEOSGeom_destroy_r(h, nodat);
    GEOSGeom_destroy_r(h, m);
    GEOS_finish_r(h);
    return n;
}

} // namespace

// Features 5, 5, 7: by identifier two polygons, the first with the second feature as a hole (GEOS's area
// of the ring with its hole); feature by feature three. ATRIBUT holds each identifier; the layer is sound.
TEST_F(VecText, PolygonImportByIdentifier)
{
    const std::string in = dir + "/imp";
    EscriuVec(in, Text({ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(2, 2, 2), ciclartest::Quadrat(20, 0, 5)}, {"5", "5", "7"}),
              "polygon");
    const struct {
        const char *nom;
        bool per_id;
        std::vector<std::pair<double, uint32_t>> poligons; // area, rings
        std::vector<double> atributs;
    } casos[] = {
        {"by identifier", true, {{96, 2}, {25, 1}}, {5, 7}},
        {"feature by feature", false, {{100, 1}, {4, 1}, {25, 1}}, {5, 5, 7}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        const std::string base = dir + "/" + (c.per_id ? "pi" : "pf");
        const int r = c.per_id ? ImportaPoligonsVecPerIdentificador((in + ".vec").c_str(), (base + ".pol").c_str(), nullptr)
                               : ImportaPoligonsVec((in + ".vec").c_str(), (base + ".pol").c_str(), nullptr);
        ASSERT_EQ(r, 0) << Caixes();
        EXPECT_EQ(ErrorsImportats(base, base), "");
        const uint32_t n = U32(tvtest::ReadFile(base + ".pol"), 40);
        ASSERT_EQ(n, c.poligons.size() + 1);
        for (uint32_t p = 1; p < n; p++) {
            const auto a = AreaPoligon(base, base, p);
            EXPECT_NEAR(a.first, c.poligons[p - 1].first, 1e-9) << p;
            EXPECT_EQ(a.second, c.poligons[p - 1].second) << p;
        }
        tvtest::validador::Taula t;
        std::string e;
        ASSERT_TRUE(tvtest::validador::LlegeixTaula(base + "P.dbf", &t, &e)) << e;
        // The documentation says "real": without a point in the first identifier, 10 decimals.
        std::vector<double> atributs;
        for (uint32_t k = 0; k < t.n; k++) {
            long long id;
            ASSERT_TRUE(t.Valor(k, "ID_GRAFIC", &id));
            if (id == 0) continue;
            const std::string v = t.Cella(k, "ATRIBUT");
            EXPECT_EQ(v.size() - v.find('.') - 1, 10u) << v;
            atributs.push_back(std::stod(v));
        }
        EXPECT_EQ(atributs, c.atributs);
    }
    // GEOS's area of the first polygon: the square with its hole.
    EXPECT_NEAR(RegioAnells({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}}).area, 96, 1e-12);
}

// The identifier type decides ATRIBUT: "real" with a first identifier of three decimals gives 3 decimals,
// "string" a text field of 254; a three-dimensional file gives arcs with Z.
TEST_F(VecText, PolygonImportFieldAndHeights)
{
    const std::string in = dir + "/r";
    EscriuVec(in, "1.125 4\n0 0\n1 0\n1 1\n0 0\n2.5 4\n5 5\n6 5\n6 6\n5 5\n0 0\n", "polygon");
    ASSERT_EQ(ImportaPoligonsVec((in + ".vec").c_str(), (dir + "/r1.pol").c_str(), nullptr), 0) << Caixes();
    const std::string b = tvtest::ReadFile(dir + "/r1P.dbf");
    auto Camp = [&](const std::string &dbf, const char *nom) -> std::pair<char, std::pair<int, int>> {
        for (size_t o = 32; o + 32 <= dbf.size() && dbf[o] != 0x0D; o += 32)
            if (std::string(dbf.data() + o, strnlen(dbf.data() + o, 11)) == nom) return {dbf[o + 11], {uint8_t(dbf[o + 16]), uint8_t(dbf[o + 17])}};
        return {0, {0, 0}};
    };
    EXPECT_EQ(Camp(b, "ATRIBUT"), std::make_pair('N', std::make_pair(21, 3)));
    const std::string s = dir + "/s";
    EscriuVec(s, "Nord 4\n0 0 1\n1 0 2\n1 1 NODATA\n0 0 1\n0 0\n", "polygon");
    // The helper writes "real"; the documentation says string here.
    std::string doc = tvtest::ReadFile(s + ".dvc");
    doc.replace(doc.find("real"), 4, "string");
    tvtest::WriteFile(s + ".dvc", doc);
    ASSERT_EQ(ImportaPoligonsVec((s + ".vec").c_str(), (dir + "/s1.pol").c_str(), nullptr), 0) << Caixes();
    const auto c = Camp(tvtest::ReadFile(dir + "/s1P.dbf"), "ATRIBUT");
    EXPECT_EQ(c.first, 'C');
    EXPECT_EQ(tvtest::ReadFile(dir + "/s1.arc")[7] & 0x10, 0x10);
    EXPECT_EQ(ErrorsImportats(dir + "/s1", dir + "/s1"), "");
    // Written back: each vertex with its height, a missing one as NODATA; without heights on request.
    const std::string out = dir + "/s2.vec";
    ASSERT_EQ(EscriuPoligonsVec(out.c_str(), (dir + "/s1.pol").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, "N", 0, 1, 0, 1, 0), 0)
        << Caixes();
    const tvtest::FitxerVecLlegit f = Llegeix(out);
    ASSERT_EQ(f.elements.size(), 1u);
    ASSERT_EQ(f.elements[0].v.size(), 4u);
    for (const auto &v : f.elements[0].v) {
        ASSERT_TRUE(v.te_z);
        if (v.x == 1 && v.y == 1) EXPECT_TRUE(v.nodata);
        else EXPECT_EQ(v.z, v.x == 1 ? 2 : 1) << v.x << " " << v.y;
    }
    ASSERT_EQ(EscriuPoligonsVec(out.c_str(), (dir + "/s1.pol").c_str(), PROPIETARI_VEC_SENSE_TAULA, -1, nullptr, "N", 0, 1, 0, 1,
                                ESCRIU_VEC_SENSE_Z),
              0);
    for (const auto &v : Llegeix(out).elements[0].v) EXPECT_FALSE(v.te_z);
}

// A line file given to a polygon import is refused (128); a triangle written with three vertices too (175).
TEST_F(VecText, PolygonImportRefusals)
{
    const std::string l = dir + "/lin";
    EscriuVec(l, "1 2\n0 0\n1 1\n0 0\n", "line");
    tvtest::ResetUser();
    EXPECT_EQ(ImportaPoligonsVec((l + ".vec").c_str(), (dir + "/x.pol").c_str(), nullptr), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("lin.vec"), std::string::npos) << Caixes();
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.arc"));
    const std::string t = dir + "/tri";
    EscriuVec(t, "1 3\n0 0\n1 0\n1 1\n0 0\n", "polygon");
    tvtest::ResetUser();
    EXPECT_EQ(ImportaPoligonsVecPerIdentificador((t + ".vec").c_str(), (dir + "/y.pol").c_str(), nullptr), 1);
    ASSERT_FALSE(tvtest::User().boxes.empty());
    EXPECT_NE(Caixes().find("4 vertices"), std::string::npos) << Caixes();
}

// Lines: the arc-node set GEOS's noding gives (crossing lines cut where they cross), the arc table with the
// caller's field holding each line's identifier; a field name that is not one is refused.
TEST_F(VecText, LineImportNodesTheCrossings)
{
    const std::vector<Linia> l = {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, {{20, 0}, {30, 0}, {30, 5}}};
    const std::string in = dir + "/li";
    EscriuVec(in, Text(l, {"11", "22", "33"}));
    const std::string arc = dir + "/lia";
    ASSERT_EQ(ImportaLiniesVec((in + ".vec").c_str(), (arc + ".arc").c_str(), "CODI", "Road code"), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arc, "").errors, "");
    EXPECT_EQ(U32(tvtest::ReadFile(arc + ".arc"), 40), TramsNodatsGeos(l));
    tvtest::validador::Taula t;
    std::string e;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(arc + "A.dbf", &t, &e)) << e;
    std::multiset<long long> codis;
    for (uint32_t k = 0; k < t.n; k++) {
        long long v;
        ASSERT_TRUE(t.Valor(k, "CODI", &v)) << k;
        codis.insert(v);
    }
    EXPECT_EQ(codis, (std::multiset<long long>{11, 11, 22, 22, 33}));
    tvtest::ResetUser();
    EXPECT_EQ(ImportaLiniesVec((in + ".vec").c_str(), (dir + "/lib.arc").c_str(), "", "x"), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

// An arc-node set made from a text file, by the polygon rebuild's first step or by the line import, takes
// the place of an older set of its name only when whole: a build that loads nothing leaves every file of the
// older set byte for byte as it was, with nothing beside it; a good build replaces the set (GEOS's noding of
// the new lines) and leaves no work file behind.
TEST_F(VecText, ArcSetFromTextReplacesAnOlderOneOnlyWhenWhole)
{
    const std::vector<Linia> primeres = {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}};
    const std::vector<Linia> noves = {{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}, {{0, 3}, {10, 3}}, {{20, 0}, {30, 0}}};
    const std::string a = dir + "/va", b = dir + "/vb", buit = dir + "/vz";
    EscriuVec(a, Text(primeres));
    EscriuVec(b, Text(noves));
    EscriuVec(buit, "0 0\n");
    const struct {
        const char *nom, *capa;
        std::function<int(const std::string &arc, const std::string &vec)> construeix;
    } casos[] = {
        {"arc set of a text file", "xa", [](const std::string &arc, const std::string &vec) {
             return ConstrueixArcsDeVec((arc + ".arc").c_str(), (vec + ".vec").c_str(), 1);
         }},
        {"line import", "xb", [](const std::string &arc, const std::string &vec) {
             return ImportaLiniesVec((vec + ".vec").c_str(), (arc + ".arc").c_str(), "CODI", "code");
         }},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string arc = dir + "/" + c.capa;
        auto Fitxers = [&]() {
            std::map<std::string, std::string> m;
            for (const auto &e : std::filesystem::directory_iterator(dir)) {
                const std::string nom = e.path().filename().string();
                if (nom.rfind(c.capa, 0) == 0 || nom.find(".tmp") != std::string::npos || nom.find(".jrn") != std::string::npos)
                    m[nom] = e.is_regular_file() ? tvtest::ReadFile(e.path().string()) : "(folder)";
            }
            return m;
        };
        tvtest::ResetUser();
        ASSERT_EQ(c.construeix(arc, a), 0) << Caixes();
        ASSERT_EQ(U32(tvtest::ReadFile(arc + ".arc"), 40), TramsNodatsGeos(primeres));
        const std::map<std::string, std::string> abans = Fitxers();
        ASSERT_TRUE(abans.count(c.capa + std::string(".nod")) && abans.count(c.capa + std::string("A.dbf"))) << abans.size();
        // Nothing to load: one message, the older set untouched.
        tvtest::ResetUser();
        EXPECT_EQ(c.construeix(arc, buit), 1);
        EXPECT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
        EXPECT_EQ(Fitxers(), abans);
        tvtest::ResetUser();
        ASSERT_EQ(c.construeix(arc, b), 0) << Caixes();
        EXPECT_EQ(tvtest::ValidaTopologia(arc, "").errors, "");
        EXPECT_EQ(U32(tvtest::ReadFile(arc + ".arc"), 40), TramsNodatsGeos(noves));
        std::set<std::string> noms, noms_abans;
        for (const auto &f : Fitxers()) noms.insert(f.first);
        for (const auto &f : abans) noms_abans.insert(f.first);
        EXPECT_EQ(noms, noms_abans);
        EXPECT_NE(Fitxers(), abans);
    }
}
