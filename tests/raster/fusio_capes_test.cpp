// Merging point, arc and polygon layers against GDAL: layers imported from shapefiles written with shapelib
// are merged, and the merged elements, their tables and their references are compared with what
// `ogr2ogr -append` makes of the same shapefiles (both read back with shapelib). Also the shifts of
// the numbers that point at elements, the layouts the format asks, and the faults a merge must not make.
// The vector mosaic, which joins such layers through the structuring of spatial analysis, is driven here
// too, with its structuring replaced by a recorder.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "metadata/docdvc.h"
#include "metadata/qualitat_procesactual.h"
#include "raster/funcions_estructuracio.h"
#include "raster/mosaic2.h"
#include "topogen/enllac_analisi.h"
#include "escriptors_morts.h"
#include "testenv.h"
#include "vector/LibTop.h"
#include "vector/importshp.h"
#include "img_util.h"

namespace fusio_capes_prova {
namespace {

namespace fs = std::filesystem;

// One source shape and its table record. Capa writes parts as the shape's geometry, nom and n as
// its two attributes, and z, when not empty, as the height of every vertex in the order the parts
// list them.
struct Element {
    std::vector<std::vector<PUNT_2D>> parts;
    std::string nom;
    int n;
    std::vector<double> z; // one per vertex: a 3-D shape
};

// An arc read back from a layer: its fixed record plus the vertices found at the record's
// OffsetPrimerVertex.
struct Arc {
    REGISTRE_ARC r;
    std::vector<PUNT_2D> v;
};
// A node read back: its record plus the numbers of the arcs that meet there, taken from the list
// at OffsetLlistaArcs.
struct Node {
    REGISTRE_NODE r;
    std::vector<uint32_t> arcs;
};
// A polygon read back: its record plus the decoded entries of its arc list. Index 0 of a layer is
// the outer polygon, so the first real one is at 1.
struct Poligon {
    REGISTRE_POLIGON r;
    std::vector<ENTRADA_LLISTA_ARCS> llista;
};

// Each test works in a fresh folder. It builds inputs with Capa, merges them, and reads the result
// back through the readers below, which go to the files themselves, so every offset and count in a
// record is followed and not only compared. MergePeer and PartsPeer give the GDAL side of the
// comparison.
class FusioCapes : public ::testing::Test {
  protected:
    // The initializer list runs before the body, so llinatge_ holds the value EnregistraLlinatge
    // had before it is zeroed, and the destructor can put it back.
    FusioCapes() : llinatge_(EnregistraLlinatge)
    {
        HistoriaProcesAfegida = true;
        EnregistraLlinatge = 0;
    }
    ~FusioCapes() override { EnregistraLlinatge = llinatge_; }
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("fusio_capes");
    }
    void TearDown() override { fs::remove_all(dir); }

    // The path in the form that the merge functions take and repeat in their messages. Shapelib,
    // ogr2ogr and std::filesystem get the plain dir + "/" + nom instead.
    std::string P(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }

    // A shapefile written with shapelib (fields "nom" and "n"), imported as our layer "nom" + extension.
    void Capa(const std::string &nom, const std::string &ext, const std::vector<Element> &elements)
    {
        // Any extension other than .pnt and .arc is written as a polygon shapefile.
        int tipus = ext == ".pnt" ? SHPT_POINT : ext == ".arc" ? SHPT_ARC : SHPT_POLYGON;
        // The first element decides for the whole file, so a 3-D layer needs z on it. Only points
        // switch to a Z shape type; lines and polygons keep their 2-D type.
        if (!elements.empty() && !elements[0].z.empty()) tipus = tipus == SHPT_POINT ? SHPT_POINTZ : tipus;
        // The "s_" prefix keeps the source apart from the layer made from it: s_a.dbf is the
        // source's table, while the layer "a" gets aT.dbf, aA.dbf or aP.dbf. It also keeps sources
        // out of Fitxers("o").
        std::string base = dir + "/s_" + nom;
        SHPHandle h = SHPCreate(base.c_str(), tipus);
        DBFHandle d = DBFCreate(base.c_str());
        // An ASSERT_ macro returns from the function it stands in, so it can be used only in
        // functions that return void, as Capa does.
        ASSERT_TRUE(h && d);
        DBFAddField(d, "nom", FTString, 20, 0);
        DBFAddField(d, "n", FTInteger, 10, 0);
        for (size_t i = 0; i < elements.size(); i++) {
            // Shapelib wants all vertices in flat arrays plus the index where each part begins:
            // two parts of 3 and 4 vertices give 7 vertices and the starts 0 and 3.
            std::vector<double> x, y;
            std::vector<int> inicis;
            for (const auto &part : elements[i].parts) {
                inicis.push_back((int)x.size());
                for (const PUNT_2D &v : part) x.push_back(v.x), y.push_back(v.y);
            }
            // Points are passed with no parts, although the element holds its vertex in one.
            // PartsPeer meets the same case when it reads points back.
            bool punt = tipus == SHPT_POINT || tipus == SHPT_POINTZ;
            SHPObject *o = SHPCreateObject(tipus, -1, punt ? 0 : (int)inicis.size(), inicis.data(), nullptr,
                                           (int)x.size(), x.data(), y.data(),
                                           elements[i].z.empty() ? nullptr : elements[i].z.data(), nullptr);
            // Shape number -1 appends, so shape i goes with table record i, written just below.
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
            DBFWriteStringAttribute(d, (int)i, 0, elements[i].nom.c_str());
            DBFWriteIntegerAttribute(d, (int)i, 1, elements[i].n);
        }
        // Both handles must be closed before the import: shapelib brings the headers, with the
        // final counts, up to date on closing.
        SHPClose(h);
        DBFClose(d);
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        // The request holds raw pointers, so both strings must outlive the call to
        // ImportaShapefile.
        std::string shp = P("s_" + nom), sortida = P(nom);
        p.NomShp = shp.c_str();
        p.NomSortida = sortida.data();
        p.ExtensioSortida = ext.c_str();
        ASSERT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << imgtest::Caixa();
    }
    // The peer's merge: the shapefiles appended in order by ogr2ogr.
    void MergePeer(const std::vector<std::string> &noms)
    {
        // The shell prints "si" only when ogr2ogr runs. Without the tool the test fails here
        // instead of passing with nothing compared.
        ASSERT_EQ(tvtest::CommandOutput("ogr2ogr --version >/dev/null 2>&1 && echo si"), "si\n")
            << "ogr2ogr (gdal-bin) is needed to merge the shapefiles";
        // The first file creates peer.shp and the following ones are appended to it, all under the
        // layer name "peer". The order of noms must be that of the inputs given to the merge,
        // since the results are compared position by position.
        for (size_t i = 0; i < noms.size(); i++)
            ASSERT_EQ(tvtest::RunCommand("ogr2ogr -q " + std::string(i ? "-append " : "") + "-f 'ESRI Shapefile' '" +
                                         dir + "/peer.shp' '" + dir + "/s_" + noms[i] + ".shp' -nln peer"),
                      0);
    }
    // The parts of the peer's shapes, in order.
    std::vector<std::vector<PUNT_2D>> PartsPeer()
    {
        // The result has one entry per part, not per shape. The two coincide here because every
        // element the tests build has a single part.
        std::vector<std::vector<PUNT_2D>> v;
        SHPHandle h = SHPOpen((dir + "/peer.shp").c_str(), "rb");
        // A fatal ASSERT_ cannot be used in a function that returns a value, so the failure is
        // recorded with EXPECT_ and the function returns by hand. The readers below do the same.
        EXPECT_NE(h, nullptr);
        if (!h) return v;
        int n = 0;
        SHPGetInfo(h, &n, nullptr, nullptr, nullptr);
        for (int i = 0; i < n; i++) {
            SHPObject *o = SHPReadObject(h, i);
            for (int p = 0; p < o->nParts; p++) {
                // A part ends where the next one starts, and the last one at the shape's vertex
                // count.
                int fi = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
                std::vector<PUNT_2D> part;
                for (int k = o->panPartStart[p]; k < fi; k++) part.push_back({o->padfX[k], o->padfY[k]});
                v.push_back(part);
            }
            // Point shapes have no parts. Their vertex is stored as a part of one vertex, the form
            // the point test also gives to our own points before comparing.
            if (o->nParts == 0) v.push_back({{o->padfX[0], o->padfY[0]}});
            SHPDestroyObject(o);
        }
        SHPClose(h);
        return v;
    }
    // The values of a field of a table as shapelib reads them, record by record.
    std::vector<std::string> Atributs(const std::string &dbf, const std::string &camp)
    {
        std::vector<std::string> v;
        DBFHandle d = DBFOpen((dir + "/" + dbf).c_str(), "rb");
        EXPECT_NE(d, nullptr) << dbf;
        if (!d) return v;
        // DBFGetFieldIndex gives -1 for a field the table lacks. The loop condition then keeps any
        // record from being read and the result is empty.
        int k = DBFGetFieldIndex(d, camp.c_str());
        EXPECT_GE(k, 0) << camp;
        for (int r = 0; k >= 0 && r < DBFGetRecordCount(d); r++) {
            std::string t = DBFReadStringAttribute(d, r, k);
            // Blanks at both ends are dropped, so two tables that give a field different widths
            // still compare equal. A value made only of blanks becomes an empty string.
            size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
            v.push_back(a == std::string::npos ? "" : t.substr(a, b - a + 1));
        }
        DBFClose(d);
        return v;
    }
    // The width and decimals of a field as shapelib reads them.
    std::pair<int, int> DefinicioCamp(const std::string &dbf, const std::string &camp)
    {
        DBFHandle d = DBFOpen((dir + "/" + dbf).c_str(), "rb");
        EXPECT_NE(d, nullptr) << dbf;
        if (!d) return {-1, -1};
        // Both stay at -1 if the field does not exist, because DBFGetFieldInfo leaves its outputs
        // alone for a bad index. No real definition can match that pair.
        int amplada = -1, decimals = -1;
        DBFGetFieldInfo(d, DBFGetFieldIndex(d, camp.c_str()), nullptr, &amplada, &decimals);
        DBFClose(d);
        return {amplada, decimals};
    }
    // Files whose name starts with the prefix, and also any that starts with "TMP" whatever the
    // prefix. A working file left behind therefore breaks every exact comparison with this list.
    // An empty prefix lists the whole folder.
    std::vector<std::string> Fitxers(const std::string &prefix)
    {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            // Searching backwards from position 0 can only match at the start, so this tests for a
            // prefix.
            if (n.rfind(prefix, 0) == 0 || n.rfind("TMP", 0) == 0) v.push_back(n);
        }
        // A directory iterator promises no order, and the tests compare with fixed lists.
        std::sort(v.begin(), v.end());
        return v;
    }

    // Opens a layer file and reads its header into c, leaving the stream just past it, where Punts
    // goes on reading. The caller closes the stream. If the file cannot be opened the result is
    // null and c is not filled.
    FILE *Obre(const std::string &nom, const char *ext, CAPCALERA_VECTOR *c)
    {
        FILE *f = fopen((dir + "/" + nom).c_str(), "rb");
        EXPECT_NE(f, nullptr) << nom;
        if (f) {
            EXPECT_EQ(LlegeixCapcaleraVector(f, ext, c), 0) << nom;
        }
        return f;
    }
    std::vector<PUNT_2D> Punts(const std::string &nom, CAPCALERA_VECTOR *c)
    {
        std::vector<PUNT_2D> v;
        FILE *f = Obre(nom, "pnt", c);
        if (!f) return v;
        v.resize(c->nElements);
        // Points have no records in front: they follow the header directly, 16 bytes each, as two
        // doubles. A layer of two points thus takes 48 + 32 = 80 bytes, the size the overwrite
        // test checks.
        EXPECT_EQ(fread(v.data(), 16, v.size(), f), v.size());
        fclose(f);
        return v;
    }
    std::vector<Arc> Arcs(const std::string &nom, CAPCALERA_VECTOR *c)
    {
        std::vector<Arc> v;
        FILE *f = Obre(nom, "arc", c);
        if (!f) return v;
        // The records arrive in one block that must be released with free(). A null block makes
        // the loop below do nothing, so the caller gets an empty vector and fails on its size.
        REGISTRE_ARC *a = LlegeixArcsVector(f, c->nElements, nom.c_str(), true);
        for (uint32_t i = 0; a && i < c->nElements; i++) {
            Arc l{a[i], std::vector<PUNT_2D>(a[i].N_VERTEXS)};
            // Each arc is sought through its own offset, so a wrong offset in a merged file shows
            // up as wrong vertices.
            fseek(f, a[i].OffsetPrimerVertex, SEEK_SET);
            EXPECT_EQ(fread(l.v.data(), 16, l.v.size(), f), l.v.size());
            v.push_back(l);
        }
        free(a);
        fclose(f);
        return v;
    }
    std::vector<Node> Nodes(const std::string &nom, CAPCALERA_VECTOR *c)
    {
        std::vector<Node> v;
        FILE *f = Obre(nom, "nod", c);
        if (!f) return v;
        REGISTRE_NODE *a = LlegeixNodesVector(f, c->nElements, nom.c_str(), true);
        for (uint32_t i = 0; a && i < c->nElements; i++) {
            // ARCS_A_NOD is the length of the node's list, and the list is an array of 4-byte arc
            // numbers.
            Node l{a[i], std::vector<uint32_t>(a[i].ARCS_A_NOD)};
            fseek(f, a[i].OffsetLlistaArcs, SEEK_SET);
            EXPECT_EQ(fread(l.arcs.data(), 4, l.arcs.size(), f), l.arcs.size());
            v.push_back(l);
        }
        free(a);
        fclose(f);
        return v;
    }
    // n_arcs must be the element count of the arc file that goes with this layer, because the
    // table of arc sides, 8 bytes per arc, lies between the header and the polygon records. With a
    // wrong count the records would be looked for in the wrong place.
    std::vector<Poligon> Poligons(const std::string &nom, uint32_t n_arcs, CAPCALERA_VECTOR *c,
                                  std::vector<COSTATS_ARC> *costats)
    {
        std::vector<Poligon> v;
        FILE *f = Obre(nom, "pol", c);
        if (!f) return v;
        COSTATS_ARC *co = LlegeixCostatsArcsPol(f, n_arcs, nom.c_str(), true);
        if (co) costats->assign(co, co + n_arcs);
        free(co);
        REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, c->nElements, n_arcs, nom.c_str(), true);
        for (uint32_t i = 0; p && i < c->nElements; i++) {
            Poligon l{p[i], {}};
            fseek(f, p[i].OffsetLlistaArcs, SEEK_SET);
            for (uint32_t k = 0; k < p[i].N_ARCS; k++) {
                // A list entry takes 5 bytes on disk, so entries are read one at a time and
                // decoded instead of being read straight into the struct.
                uint8_t b[5];
                EXPECT_EQ(fread(b, 1, 5, f), 5u);
                ENTRADA_LLISTA_ARCS e;
                DescodificaEntradaLlistaArcs(&e, b);
                l.llista.push_back(e);
            }
            v.push_back(l);
        }
        free(p);
        fclose(f);
        return v;
    }

    // The test's own folder, created in SetUp and deleted with all its contents in TearDown.
    std::string dir;
    tvtest::ResWorkFolder res_;
    int llinatge_;
};

// One part with one vertex and no z, which makes a 2-D point.
Element Punt(double x, double y, const std::string &nom, int n) { return {{{{x, y}}}, nom, n, {}}; }

Element Linia(const std::vector<PUNT_2D> &v, const std::string &nom) { return {{v}, nom, 0, {}}; }

// A closed square ring with the first corner repeated at the end, running clockwise as shapefiles
// want outer rings. Quadrat(10, 0, 3, ...) spans x from 10 to 13 and has a perimeter of 12.
Element Quadrat(double x, double y, double c, const std::string &nom)
{
    return {{{{x, y}, {x, y + c}, {x + c, y + c}, {x + c, y}, {x, y}}}, nom, 0, {}};
}

// Coordinates are compared exactly, without tolerance: a merge moves vertices to another file and
// must not change a bit of them. Sizes are asserted first so that the indexing stays in range.
void EsperaParts(const std::vector<std::vector<PUNT_2D>> &nostres, const std::vector<std::vector<PUNT_2D>> &peer)
{
    ASSERT_EQ(nostres.size(), peer.size());
    for (size_t i = 0; i < peer.size(); i++) {
        ASSERT_EQ(nostres[i].size(), peer[i].size()) << i;
        for (size_t k = 0; k < peer[i].size(); k++) {
            EXPECT_EQ(nostres[i][k].x, peer[i][k].x) << i << " " << k;
            EXPECT_EQ(nostres[i][k].y, peer[i][k].y) << i << " " << k;
        }
    }
}

}  // namespace

// The basic case: geometry, envelope, attributes, identifiers and the exact set of files made, for
// two point layers of 3 and 2 elements.
TEST_F(FusioCapes, PointsAgainstOgr)
{
    Capa("a", ".pnt", {Punt(1, 2, "u", 10), Punt(3, 4, "dos", 20), Punt(-5, 6, "tres", 30)});
    Capa("b", ".pnt", {Punt(100, -7, "quatre", 40), Punt(8, 9, "cinc", 50)});
    MergePeer({"a", "b"});
    std::string a = P("a.pnt"), b = P("b.pnt");
    const char *entrades[] = {a.c_str(), b.c_str()};
    ASSERT_EQ(FusionaCapesVectorials(entrades, 2, P("o.pnt").c_str(), 0), 0) << imgtest::Caixa();

    CAPCALERA_VECTOR c;
    std::vector<std::vector<PUNT_2D>> nostres;
    // This call also fills c, so it must come before the checks on the header below.
    for (const PUNT_2D &p : Punts("o.pnt", &c)) nostres.push_back({p});
    EsperaParts(nostres, PartsPeer());
    EXPECT_EQ(c.nElements, 5u);
    EXPECT_EQ(c.flags & VEC_ESTRUCTURAT, 0);
    // The extremes come from different inputs, so the envelope must be the union of both: -5 is
    // from the third point of a, while 100, -7 and 9 are from b.
    EXPECT_EQ(c.envolupant.MinX, -5);
    EXPECT_EQ(c.envolupant.MaxX, 100);
    EXPECT_EQ(c.envolupant.MinY, -7);
    EXPECT_EQ(c.envolupant.MaxY, 9);
    EXPECT_EQ(Atributs("oT.dbf", "nom"), Atributs("peer.dbf", "nom"));
    EXPECT_EQ(Atributs("oT.dbf", "n"), Atributs("peer.dbf", "n"));
    // The identifiers are renumbered across the inputs: the two points of b follow the three of a
    // as 3 and 4.
    EXPECT_EQ(Atributs("oT.dbf", "ID_GRAFIC"), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(Fitxers("o"), (std::vector<std::string>{"o.pnt", "oT.dbf", "oT.rel"}));
    // The layer record names the output's own files, never the working ones.
    EXPECT_EQ(tvtest::ReadFile(dir + "/oT.rel").find("TMPFUSIO"), std::string::npos) << tvtest::ReadFile(dir + "/oT.rel");
}

// A merge killed with its files written beside, and again after the first of them took its name: the next
// writer in the folder leaves the older output whole, or the new one whole, and no working file.
TEST_F(FusioCapes, AKilledMergeLeavesOneWholeOutput)
{
    Capa("a", ".pnt", {Punt(1, 2, "u", 10), Punt(3, 4, "dos", 20), Punt(-5, 6, "tres", 30)});
    Capa("b", ".pnt", {Punt(100, -7, "quatre", 40), Punt(8, 9, "cinc", 50)});
    std::string a = P("a.pnt"), b = P("b.pnt");
    const char *entrades[] = {a.c_str(), b.c_str()};
    // The older output is made from the first input alone and so has 3 points, against 5 in the
    // new one. The count tells which of the two survived.
    ASSERT_EQ(FusionaCapesVectorials(entrades, 1, P("o.pnt").c_str(), 0), 0) << imgtest::Caixa();
    // Name and bytes of every file in the folder, inputs included, used both for comparing and for
    // restoring.
    std::map<std::string, std::string> abans;
    for (auto &e : fs::directory_iterator(dir)) abans[e.path().filename().string()] = tvtest::ReadFile(e.path().string());
    // The two moments of death: with every working file written but none renamed, and after one
    // replacement has been done.
    for (size_t pas : {kAbansDeSubstituir, size_t(1)}) {
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : (int)pas);
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(pas, [&] { return FusionaCapesVectorials(entrades, 2, P("o.pnt").c_str(), 0); }));
        // The cleaning is done from another process, playing the part of the next writer that
        // finds the leftovers of a dead one.
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        std::map<std::string, std::string> despres;
        for (auto &e : fs::directory_iterator(dir))
            despres[e.path().filename().string()] = tvtest::ReadFile(e.path().string());
        if (pas == kAbansDeSubstituir) {
            // Nothing had been replaced yet, so the folder must be as it was, byte for byte, with
            // the older output whole.
            EXPECT_EQ(despres, abans);
        } else {
            CAPCALERA_VECTOR c;
            // One file already had its final name, so the older output can no longer be whole and
            // the replacement must be completed: 3 + 2 points and as many records.
            EXPECT_EQ(Punts("o.pnt", &c).size(), 5u);
            EXPECT_EQ(Atributs("oT.dbf", "nom").size(), 5u);
            // The new files took the names of the older ones, so the number of files does not
            // change.
            EXPECT_EQ(despres.size(), abans.size());
            for (const auto &e : despres) EXPECT_EQ(e.first.find("TMPFUSIO"), std::string::npos) << e.first;
        }
        // Puts every file back as it was, so that the second death also starts from the older
        // output.
        for (const auto &e : abans) tvtest::WriteFile(dir + "/" + e.first, e.second);
    }
}

// Two merges into different outputs of one folder at once, three times: both start together, both hold
// every working file at the same time before either puts its own in place, and each output then holds its
// own merge, with nothing of the work left.
TEST_F(FusioCapes, TwoMergesInOneFolderAtOnceMakeEachItsOwnOutput)
{
    Capa("a", ".pnt", {Punt(1, 2, "u", 10), Punt(3, 4, "dos", 20), Punt(-5, 6, "tres", 30)});
    Capa("b", ".pnt", {Punt(100, -7, "quatre", 40), Punt(8, 9, "cinc", 50)});
    std::string a = P("a.pnt"), b = P("b.pnt");
    const char *ab[] = {a.c_str(), b.c_str()};
    // This merge has b alone, so its output of 2 points cannot be mistaken for the other's 5.
    const char *ba[] = {b.c_str()};
    // Taken before any merge and valid in each round, because every round ends by deleting the six
    // files it made.
    const std::vector<std::string> abans = Fitxers("");
    for (int vegada = 0; vegada < 3; vegada++) {
        SCOPED_TRACE(vegada);
        // For each child, avis is the descriptor on which it reports that it has reached the
        // stopping point, and espera the one through which it is told to go on.
        int avis[2] = {-1, -1}, espera[2] = {-1, -1};
        const pid_t u = tvtest::escriptors_morts::Engega(
            kAbansDeSubstituir, [&] { return FusionaCapesVectorials(ab, 2, P("u.pnt").c_str(), 0); }, &avis[0], &espera[0]);
        const pid_t d = tvtest::escriptors_morts::Engega(
            kAbansDeSubstituir, [&] { return FusionaCapesVectorials(ba, 1, P("d.pnt").c_str(), 0); }, &avis[1], &espera[1]);
        ASSERT_GT(u, 0);
        ASSERT_GT(d, 0);
        char c;
        // Both reports are awaited before either child is released. This is what guarantees that
        // the two sets of working files exist at the same time; releasing the first child earlier
        // could let it finish alone.
        const bool hi_son = read(avis[0], &c, 1) == 1 && read(avis[1], &c, 1) == 1;
        EXPECT_TRUE(hi_son);
        int estat_u = 0, estat_d = 0;
        // One byte lets each child go on to put its files in place. These checks are not fatal, so
        // the children are still waited for and the descriptors closed if one fails.
        EXPECT_EQ(write(espera[0], "g", 1), 1);
        EXPECT_EQ(write(espera[1], "g", 1), 1);
        // The outputs may be read only after both children have ended.
        waitpid(u, &estat_u, 0);
        waitpid(d, &estat_d, 0);
        for (int f : {avis[0], avis[1], espera[0], espera[1]}) close(f);
        // The exit code has a meaning only if the process ended by itself, hence the WIFEXITED
        // test first.
        EXPECT_TRUE(WIFEXITED(estat_u) && WEXITSTATUS(estat_u) == 0);
        EXPECT_TRUE(WIFEXITED(estat_d) && WEXITSTATUS(estat_d) == 0);
        CAPCALERA_VECTOR cu, cd;
        EXPECT_EQ(Punts("u.pnt", &cu).size(), 5u);
        EXPECT_EQ(Punts("d.pnt", &cd).size(), 2u);
        EXPECT_EQ(Atributs("uT.dbf", "nom"), (std::vector<std::string>{"u", "dos", "tres", "quatre", "cinc"}));
        EXPECT_EQ(Atributs("dT.dbf", "nom"), (std::vector<std::string>{"quatre", "cinc"}));
        // The whole folder is compared, so a working file under any name would be noticed, not
        // only those starting with "TMP".
        std::vector<std::string> esperats = abans;
        for (const char *f : {"d.pnt", "dT.dbf", "dT.rel", "u.pnt", "uT.dbf", "uT.rel"}) esperats.push_back(f);
        std::sort(esperats.begin(), esperats.end());
        EXPECT_EQ(Fitxers(""), esperats);
        // Without this the next round would start with older outputs in place and the list in
        // abans would no longer describe the folder.
        for (const char *f : {"d.pnt", "dT.dbf", "dT.rel", "u.pnt", "uT.dbf", "uT.rel"}) fs::remove(dir + "/" + f);
    }
}

// The merged layer has 60 + 50 = 110 points, so its largest identifier is 109 and needs three
// digits, while neither input goes beyond 59. The field must be widened to 3, or the identifiers
// from 100 on would not fit.
TEST_F(FusioCapes, IdentifierFieldTakesTheDigitsOfTheLargest)
{
    std::vector<Element> a, b;
    for (int i = 0; i < 60; i++) a.push_back(Punt(i, 0, "a", i));
    for (int i = 0; i < 50; i++) b.push_back(Punt(i, 1, "b", i));
    Capa("a", ".pnt", a);
    Capa("b", ".pnt", b);
    std::string na = P("a.pnt"), nb = P("b.pnt");
    const char *entrades[] = {na.c_str(), nb.c_str()};
    ASSERT_EQ(FusionaCapesVectorials(entrades, 2, P("o.pnt").c_str(), 0), 0) << imgtest::Caixa();
    EXPECT_EQ(DefinicioCamp("oT.dbf", "ID_GRAFIC"), std::make_pair(3, 0));
    std::vector<std::string> ids = Atributs("oT.dbf", "ID_GRAFIC");
    ASSERT_EQ(ids.size(), 110u);
    // Record 60 is the first of b, and it must go on from the 59 of a.
    EXPECT_EQ(ids[60], "60");
    EXPECT_EQ(ids[109], "109");
    // Only identifiers are renumbered. The ordinary field n of the first record of b keeps its 0.
    EXPECT_EQ(Atributs("oT.dbf", "n")[60], "0");
}

// Arcs and nodes point at each other by number, so each reference of the second layer has to be
// shifted: arc to node by the nodes of the first layer, node to arc by its arcs.
TEST_F(FusioCapes, ArcsAndNodesAgainstOgr)
{
    // The first two arcs meet at (10, 5) and the third stands apart, so nodes with one arc and
    // nodes with more can both occur. Node counts are read from the imported layers below, not
    // assumed.
    Capa("a", ".arc",
         {Linia({{0, 0}, {10, 0}, {10, 5}}, "u"), Linia({{10, 5}, {20, 5}}, "dos"),
          Linia({{30, 30}, {31, 31}, {32, 30}, {33, 31}}, "tres")});
    Capa("b", ".arc", {Linia({{-1, -1}, {-2, -3}}, "quatre"), Linia({{-2, -3}, {-1, -1}, {0, 7}}, "cinc")});
    MergePeer({"a", "b"});
    CAPCALERA_VECTOR ca, cb, cna, cnb;
    // The inputs are read before merging and serve as the reference for the numbers before the
    // shift.
    std::vector<Arc> arcs_a = Arcs("a.arc", &ca), arcs_b = Arcs("b.arc", &cb);
    std::vector<Node> nodes_a = Nodes("a.nod", &cna), nodes_b = Nodes("b.nod", &cnb);
    std::string a = P("a.arc"), b = P("b.arc");
    const char *entrades[] = {a.c_str(), b.c_str()};
    ASSERT_EQ(FusionaCapesVectorials(entrades, 2, P("o.arc").c_str(), 0), 0) << imgtest::Caixa();

    CAPCALERA_VECTOR c, cn;
    std::vector<Arc> arcs = Arcs("o.arc", &c);
    std::vector<Node> nodes = Nodes("o.nod", &cn);
    std::vector<std::vector<PUNT_2D>> nostres;
    for (const Arc &arc : arcs) nostres.push_back(arc.v);
    EsperaParts(nostres, PartsPeer());
    ASSERT_EQ(c.nElements, 5u);
    ASSERT_EQ(cn.nElements, cna.nElements + cnb.nElements);
    // The second layer's arcs point at its nodes after the first layer's, and its nodes at its arcs after
    // the first layer's arcs.
    for (uint32_t i = 0; i < 2; i++) {
        // Arcs 3 and 4 of the output are arcs 0 and 1 of b, since a has three.
        EXPECT_EQ(arcs[3 + i].r.NODE_INI, arcs_b[i].r.NODE_INI + cna.nElements);
        EXPECT_EQ(arcs[3 + i].r.NODE_FI, arcs_b[i].r.NODE_FI + cna.nElements);
        // The length is a measure and not a reference, so it must come through without any shift.
        EXPECT_EQ(arcs[3 + i].r.LONG_ARC, arcs_b[i].r.LONG_ARC);
    }
    // The first layer keeps its numbers, as nothing precedes it.
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(arcs[i].r.NODE_INI, arcs_a[i].r.NODE_INI);
    for (uint32_t k = 0; k < cnb.nElements; k++) {
        std::vector<uint32_t> esperat = nodes_b[k].arcs;
        // The shift is the number of arcs in a: a node of b that listed arcs 0 and 1 must now list
        // 3 and 4.
        for (uint32_t &x : esperat) x += 3;
        EXPECT_EQ(nodes[cna.nElements + k].arcs, esperat) << k;
        EXPECT_EQ(nodes[cna.nElements + k].r.TIPUS_NODE, nodes_b[k].r.TIPUS_NODE);
    }
    for (uint32_t k = 0; k < cna.nElements; k++) EXPECT_EQ(nodes[k].arcs, nodes_a[k].arcs);
    // Every node's list sits where the layout puts it: after the records, each list of odd length padded.
    uint64_t on = 48 + 8 * (uint64_t)cn.nElements;
    for (const Node &n : nodes) {
        EXPECT_EQ(n.r.OffsetLlistaArcs, on);
        // Entries take 4 bytes and every list must end on a multiple of 8: a list of 3 takes 12 +
        // 4 = 16 bytes, one of 2 takes exactly 8. The start, 48 + 8 per node, is already a
        // multiple of 8.
        on += 4 * n.arcs.size() + (n.arcs.size() % 2 ? 4 : 0);
    }
    // The last node list is padded too, unlike the last polygon list in the test below.
    EXPECT_EQ(fs::file_size(dir + "/o.nod"), on);
    EXPECT_EQ(Atributs("oA.dbf", "nom"), Atributs("peer.dbf", "nom"));
    // The arc table repeats the node numbers of the records, so its columns need the same shift.
    // If only the binary file were changed, the two would disagree.
    std::vector<std::string> ini = Atributs("oA.dbf", "NODE_INI"), fi = Atributs("oA.dbf", "NODE_FI");
    ASSERT_EQ(ini.size(), 5u);
    ASSERT_EQ(fi.size(), 5u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(ini[i], std::to_string(arcs_a[i].r.NODE_INI));
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(ini[3 + i], std::to_string(arcs_b[i].r.NODE_INI + cna.nElements));
        EXPECT_EQ(fi[3 + i], std::to_string(arcs_b[i].r.NODE_FI + cna.nElements));
    }
    std::vector<std::string> ids_nodes = Atributs("oN.dbf", "ID_GRAFIC");
    ASSERT_EQ(ids_nodes.size(), cn.nElements);
    for (uint32_t k = 0; k < cn.nElements; k++) EXPECT_EQ(ids_nodes[k], std::to_string(k));
    EXPECT_EQ(Fitxers("o"),
              (std::vector<std::string>{"o.arc", "o.nod", "oA.dbf", "oA.rel", "oN.dbf", "oN.rel"}));
}

// A polygon layer brings its arc and node files along, and the polygon numbers held in the arc
// sides have to be shifted as well. Each layer has its own outer polygon 0, but the output must
// have just one, so the polygons of b come after those of a without a gap.
TEST_F(FusioCapes, PolygonsAgainstOgr)
{
    Capa("a", ".pol", {Quadrat(0, 0, 2, "u"), Quadrat(10, 0, 3, "dos")});
    Capa("b", ".pol", {Quadrat(20, 20, 4, "tres"), Quadrat(30, 20, 1, "quatre"), Quadrat(40, 20, 5, "cinc")});
    MergePeer({"a", "b"});
    CAPCALERA_VECTOR ca, cb;
    // Called only for the headers: the arc counts give the expected total and, later, the place of
    // the polygon records.
    Arcs("a.arc", &ca);
    Arcs("b.arc", &cb);
    std::string a = P("a.pol"), b = P("b.pol");
    const char *entrades[] = {a.c_str(), b.c_str()};
    ASSERT_EQ(FusionaCapesVectorials(entrades, 2, P("o.pol").c_str(), 0), 0) << imgtest::Caixa();

    CAPCALERA_VECTOR c, cp;
    std::vector<Arc> arcs = Arcs("o.arc", &c);
    ASSERT_EQ(c.nElements, ca.nElements + cb.nElements);
    std::vector<COSTATS_ARC> costats;
    std::vector<Poligon> pols = Poligons("o.pol", c.nElements, &cp, &costats);
    // The inputs hold 3 and 4 records counting their outer polygons. Only one outer polygon stays,
    // which makes 6 and not 7.
    ASSERT_EQ(cp.nElements, 6u); // 1 + 2 + 3
    ASSERT_EQ(pols.size(), 6u);
    REGISTRE_POLIGON zero{};
    // The record of polygon 0 must be zero in every byte, offset and arc count included.
    EXPECT_EQ(memcmp(&pols[0].r, &zero, sizeof zero), 0);
    EXPECT_TRUE(pols[0].llista.empty());
    // Each merged polygon's arcs, followed through its list, draw the ring of the peer's shape: the same
    // length and the same corners.
    std::vector<std::vector<PUNT_2D>> peer = PartsPeer();
    ASSERT_EQ(peer.size(), 5u);
    for (size_t p = 1; p < pols.size(); p++) {
        // Starting values far beyond any coordinate, so that the first vertex replaces both.
        double llargada = 0, minx = 1e300, maxx = -1e300;
        for (const ENTRADA_LLISTA_ARCS &e : pols[p].llista) {
            // Asserted before indexing, since an arc number shifted wrongly could run past the end
            // of the arcs.
            ASSERT_LT(e.arc, arcs.size());
            const Arc &arc = arcs[e.arc];
            for (size_t k = 1; k < arc.v.size(); k++)
                llargada += std::hypot(arc.v[k].x - arc.v[k - 1].x, arc.v[k].y - arc.v[k - 1].y);
            for (const PUNT_2D &v : arc.v) minx = std::min(minx, v.x), maxx = std::max(maxx, v.x);
            // The arc's side facing the polygon names it.
            EXPECT_TRUE(costats[e.arc].PolEsquerre == (int32_t)p || costats[e.arc].PolDret == (int32_t)p) << p;
        }
        double llargada_peer = 0, minx_peer = 1e300, maxx_peer = -1e300;
        // The shapefile has no outer polygon, so polygon p corresponds to shape p - 1.
        const std::vector<PUNT_2D> &r = peer[p - 1];
        for (size_t k = 1; k < r.size(); k++) llargada_peer += std::hypot(r[k].x - r[k - 1].x, r[k].y - r[k - 1].y);
        for (const PUNT_2D &v : r) minx_peer = std::min(minx_peer, v.x), maxx_peer = std::max(maxx_peer, v.x);
        // The two lengths may be summed from different starting corners, so they are allowed to
        // differ in the last few bits. The extremes are plain coordinates and must match exactly.
        EXPECT_DOUBLE_EQ(llargada, llargada_peer) << p;
        EXPECT_EQ(minx, minx_peer) << p;
        EXPECT_EQ(maxx, maxx_peer) << p;
        // The perimeter stored in the record has to agree with the one measured along the arcs.
        EXPECT_DOUBLE_EQ(pols[p].r.PERIMETRE, llargada_peer) << p;
    }
    // The lists follow the records, each padded to 8 bytes but the last.
    uint64_t on = 48 + 8 * (uint64_t)c.nElements + 64 * 6;
    for (size_t p = 1; p < pols.size(); p++) {
        EXPECT_EQ(pols[p].r.OffsetLlistaArcs, on) << p;
        // Entries take 5 bytes: a list of one entry fills 5 and gets 3 of padding, unless it is
        // the last, which ends the file without any. Polygon 0 has no list and takes no room.
        uint64_t mida = 5 * pols[p].llista.size();
        on += mida + (p + 1 < pols.size() && mida % 8 ? 8 - mida % 8 : 0);
    }
    EXPECT_EQ(fs::file_size(dir + "/o.pol"), on);
    // The table: the outer polygon's record of the second layer is gone, the identifiers run on.
    std::vector<std::string> noms = Atributs("oP.dbf", "nom");
    std::vector<std::string> noms_peer = Atributs("peer.dbf", "nom");
    ASSERT_EQ(noms.size(), 6u) << ::testing::PrintToString(noms);
    // Record 0 belongs to the outer polygon and has no counterpart in the shapefile, so the
    // comparison starts at the second record.
    EXPECT_EQ(std::vector<std::string>(noms.begin() + 1, noms.end()), noms_peer);
    EXPECT_EQ(Atributs("oP.dbf", "ID_GRAFIC"), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(Fitxers("o"), (std::vector<std::string>{"o.arc", "o.nod", "o.pol", "oA.dbf", "oA.rel", "oN.dbf",
                                                       "oN.rel", "oP.dbf", "oP.rel"}));
    for (const char *rel : {"oA.rel", "oN.rel", "oP.rel"}) {
        const std::string text = tvtest::ReadFile(dir + "/" + rel);
        EXPECT_EQ(text.find("TMPFUSIO"), std::string::npos) << rel << "\n" << text;
    }
    // The polygon layer names the merged arc file as its source, and the arc layer the polygon file.
    EXPECT_NE(tvtest::ReadFile(dir + "/oP.rel").find("o.arc"), std::string::npos) << tvtest::ReadFile(dir + "/oP.rel");
    EXPECT_NE(tvtest::ReadFile(dir + "/oA.rel").find("o.pol"), std::string::npos) << tvtest::ReadFile(dir + "/oA.rel");
}

// One polygon layer alone: the same arcs, nodes and polygons, laid out afresh, the structured mark cleared,
// polygon 0 zeroed and its table's values as they were.
TEST_F(FusioCapes, SinglePolygonLayer)
{
    // The same first layer as in the test above, now with no second layer, so no number has to
    // shift and input and output can be compared field by field.
    Capa("a", ".pol", {Quadrat(0, 0, 2, "u"), Quadrat(10, 0, 3, "dos")});
    std::string a = P("a.pol");
    const char *entrades[] = {a.c_str()};
    ASSERT_EQ(FusionaCapesVectorials(entrades, 1, P("o.pol").c_str(), 0), 0) << imgtest::Caixa();
    CAPCALERA_VECTOR ca, c, cpa, cp;
    std::vector<Arc> arcs_a = Arcs("a.arc", &ca), arcs = Arcs("o.arc", &c);
    ASSERT_EQ(arcs.size(), arcs_a.size());
    EXPECT_EQ(c.flags & VEC_ESTRUCTURAT, 0);
    // Every flag but the structured one must pass from the input to the output unchanged.
    EXPECT_EQ(c.flags & ~VEC_ESTRUCTURAT, ca.flags & ~VEC_ESTRUCTURAT);
    for (size_t i = 0; i < arcs.size(); i++) {
        EXPECT_EQ(arcs[i].r.NODE_INI, arcs_a[i].r.NODE_INI);
        EXPECT_EQ(arcs[i].r.NODE_FI, arcs_a[i].r.NODE_FI);
        ASSERT_EQ(arcs[i].v.size(), arcs_a[i].v.size());
        for (size_t k = 0; k < arcs[i].v.size(); k++) {
            EXPECT_EQ(arcs[i].v[k].x, arcs_a[i].v[k].x);
            EXPECT_EQ(arcs[i].v[k].y, arcs_a[i].v[k].y);
        }
    }
    std::vector<COSTATS_ARC> costats_a, costats;
    // Each file is read with the arc count of its own layer, which Poligons needs in order to find
    // the records.
    std::vector<Poligon> pols_a = Poligons("a.pol", ca.nElements, &cpa, &costats_a);
    std::vector<Poligon> pols = Poligons("o.pol", c.nElements, &cp, &costats);
    ASSERT_EQ(pols.size(), pols_a.size());
    REGISTRE_POLIGON zero{};
    EXPECT_EQ(memcmp(&pols[0].r, &zero, sizeof zero), 0);
    EXPECT_TRUE(pols[0].llista.empty());
    for (size_t p = 1; p < pols.size(); p++) {
        EXPECT_EQ(pols[p].r.AREA, pols_a[p].r.AREA);
        ASSERT_EQ(pols[p].llista.size(), pols_a[p].llista.size());
        for (size_t k = 0; k < pols[p].llista.size(); k++) EXPECT_EQ(pols[p].llista[k].arc, pols_a[p].llista[k].arc);
    }
    // With a single input the polygon numbers on both sides of every arc stay as they were.
    for (size_t k = 0; k < costats.size(); k++) {
        EXPECT_EQ(costats[k].PolEsquerre, costats_a[k].PolEsquerre);
        EXPECT_EQ(costats[k].PolDret, costats_a[k].PolDret);
    }
    for (const char *camp : {"ID_GRAFIC", "nom"}) EXPECT_EQ(Atributs("oP.dbf", camp), Atributs("aP.dbf", camp)) << camp;
    // The number of elements has not grown, so the identifier field keeps its width.
    EXPECT_EQ(DefinicioCamp("oP.dbf", "ID_GRAFIC"), DefinicioCamp("aP.dbf", "ID_GRAFIC"));
}

// A 2-D layer merged after a 3-D one: its points get Z records without values, and the range of the
// output is the 3-D layer's.
TEST_F(FusioCapes, ZSectionOfPoints)
{
    // The lowest value is in the third point and the highest in the second, so a range taken just
    // from the first or the last value would not pass.
    Capa("a", ".pnt", {{{{{1, 1}}}, "u", 1, {5}}, {{{{2, 2}}}, "dos", 2, {9.5}}, {{{{3, 3}}}, "tres", 3, {-2.25}}});
    Capa("b", ".pnt", {Punt(4, 4, "quatre", 4), Punt(5, 5, "cinc", 5)});
    std::string a = P("a.pnt"), b = P("b.pnt");
    const char *entrades[] = {a.c_str(), b.c_str()};
    ASSERT_EQ(FusionaCapesVectorials(entrades, 2, P("o.pnt").c_str(), 0), 0) << imgtest::Caixa();
    CAPCALERA_VECTOR c;
    FILE *f = Obre("o.pnt", "pnt", &c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c.nElements, 5u);
    EXPECT_NE(c.flags & VEC_3D, 0);
    double minim = 0, maxim = 0;
    // Returns one Z record per point, in a block released with free() below, and the range of the
    // whole section through the two pointers.
    REGISTRE_Z *rz = LlegeixSeccio3DPunts(f, 5, &minim, &maxim);
    ASSERT_NE(rz, nullptr) << imgtest::Caixa();
    EXPECT_EQ(minim, -2.25);
    EXPECT_EQ(maxim, 9.5);
    const double z[] = {5, 9.5, -2.25};
    for (int i = 0; i < 3; i++) {
        // A record without values would leave nothing to read, so this is asserted before the
        // count and the offset are used.
        ASSERT_NE(rz[i].nValors, 0) << i;
        double v = 0;
        ASSERT_EQ(LlegeixValorsZAPosicio(&v, rz[i].nValors, 1, rz[i].OffsetValors, f), 0) << i;
        EXPECT_EQ(v, z[i]) << i;
    }
    for (int i = 3; i < 5; i++) {
        // A point without height is marked twice: no values, and an offset with all its bits set.
        // Zero as a height would be a real value and could not tell the two apart.
        EXPECT_EQ(rz[i].nValors, 0) << i;
        EXPECT_EQ(rz[i].OffsetValors, 0xFFFFFFFFu) << i;
    }
    free(rz);
    fclose(f);
}

// Each refusal must report its reason and leave the folder as it was. The calls run in sequence
// over the same two inputs, and the last part replaces the table of b, so it has to stay at the
// end.
TEST_F(FusioCapes, RefusalsLeaveNothingBehind)
{
    Capa("a", ".pnt", {Punt(1, 2, "u", 10)});
    Capa("b", ".pnt", {Punt(3, 4, "dos", 20)});
    std::string a = P("a.pnt"), b = P("b.pnt");
    const char *entrades[] = {a.c_str(), b.c_str()};
    const std::string a_abans = tvtest::ReadFile(dir + "/a.pnt");
    // Nothing to merge.
    EXPECT_EQ(FusionaCapesVectorials(entrades, 0, P("o.pnt").c_str(), 0), 0);
    // Zero inputs count as success, yet no output is made.
    EXPECT_EQ(Fitxers("o"), std::vector<std::string>());
    // An extension that is not written in lower case, and an unknown one given to the dispatcher.
    EXPECT_EQ(FusionaCapesVectorials(entrades, 2, P("o.PNT").c_str(), 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Wrong file extension 'PNT'.");
    EXPECT_EQ(FusionaFitxersPerTipus(entrades, 2, nullptr, 0, P("o.shp").c_str(), 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Wrong file extension 'shp'.");
    // The output over an input.
    EXPECT_EQ(FusionaCapesVectorials(entrades, 2, a.c_str(), 0), 1);
    // The message names both files. They have the same path here, so it appears twice.
    EXPECT_EQ(imgtest::Caixa(), a + " and " + a + " files are the same file.");
    EXPECT_EQ(tvtest::ReadFile(dir + "/a.pnt"), a_abans);
    // A table that cannot join the first: an older output stays whole and no working file is left.
    tvtest::WriteFile(dir + "/o.pnt", "older");
    Capa("c", ".arc", {Linia({{0, 0}, {1, 1}}, "x")});
    // The table of an arc layer takes the place of the table of b, whose fields then do not match
    // those of the point table of a.
    fs::copy_file(dir + "/cA.dbf", dir + "/bT.dbf", fs::copy_options::overwrite_existing);
    EXPECT_EQ(FusionaCapesVectorials(entrades, 2, P("o.pnt").c_str(), 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Tables " + P("aT.dbf") + " and " + P("bT.dbf") + " cannot be merged");
    EXPECT_EQ(tvtest::ReadFile(dir + "/o.pnt"), "older");
    // Only the older o.pnt is left: no table, no layer record and no working file, though the
    // merge failed after the inputs had been accepted by name.
    EXPECT_EQ(Fitxers("o"), std::vector<std::string>{"o.pnt"});
}

// Elements whose table holds no record are kept, and the user is told which, input by input.
TEST_F(FusioCapes, PointsWithoutARecordAreNamed)
{
    std::vector<Element> a, b;
    // Six points per layer on two different rows, the layers differing only in y and in the name.
    for (int i = 0; i < 6; i++) a.push_back(Punt(i, 0, "a", i)), b.push_back(Punt(i, 1, "b", i));
    Capa("a", ".pnt", a);
    Capa("b", ".pnt", b);
    // b's table loses its last three records.
    std::string t = tvtest::ReadFile(dir + "/bT.dbf");
    // A DBF header holds the length of the header in bytes 8 and 9 and that of a record in bytes
    // 10 and 11, low byte first. The casts to uint8_t stop a signed char from spreading its sign
    // into the high bits.
    const uint16_t cap = uint8_t(t[8]) | uint16_t(uint8_t(t[9]) << 8), llarg = uint8_t(t[10]) | uint16_t(uint8_t(t[11]) << 8);
    // The record count starts at byte 4. With six records the low byte is enough, so changing that
    // byte alone is a complete edit.
    ASSERT_EQ(uint8_t(t[4]), 6);
    t[4] = 3;
    // Keeps the header and the first three records, then the end-of-file mark 0x1A is put back
    // after them.
    t.resize(cap + 3u * llarg);
    t.push_back('\x1a');
    tvtest::WriteFile(dir + "/bT.dbf", t);
    std::string na = P("a.pnt"), nb = P("b.pnt");
    const char *entrades[] = {na.c_str(), nb.c_str()};
    ASSERT_EQ(FusionaCapesVectorials(entrades, 2, P("o.pnt").c_str(), 0), 0) << imgtest::Caixa();
    // The range is given in the numbering of b itself, 3 to 5, and not as 9 to 11 in the output,
    // so the user can find the points in the input.
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{P("bT.dbf") + "\nNo associated record: ID_GRAFIC 3-5"});
    CAPCALERA_VECTOR c;
    // The points are all kept, 6 + 6, but the table below has only 6 + 3 records: 0 to 5 from a
    // and 6 to 8 from b.
    EXPECT_EQ(Punts("o.pnt", &c).size(), 12u);
    EXPECT_EQ(Atributs("oT.dbf", "ID_GRAFIC"), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
}

// A count that its file cannot hold names the damaged input, and nothing is written; outputs of no kind the
// merge writes are refused saying so.
TEST_F(FusioCapes, ADamagedCountNamesItsInput)
{
    Capa("a", ".pnt", {Punt(1, 2, "u", 10)});
    Capa("b", ".pnt", {Punt(3, 4, "dos", 20)});
    Capa("c", ".arc", {Linia({{0, 0}, {1, 1}}, "x")});
    Capa("d", ".arc", {Linia({{2, 0}, {3, 1}}, "y")});
    // Rewrites the header of a layer in place with the largest possible element count, leaving the
    // rest of the file as it is. Opening with "r+b" is what keeps the contents.
    auto Danya = [&](const std::string &nom, const char *ext) {
        FILE *f = fopen((dir + "/" + nom).c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR c;
        ASSERT_EQ(LlegeixCapcaleraVector(f, ext, &c), 0);
        c.nElements = 0xFFFFFFFFu;
        // Reading the header moved the stream past it. Going back to the start is needed for
        // overwriting it, and C also asks for a seek between reading and writing on one stream.
        fseek(f, 0, SEEK_SET);
        ASSERT_EQ(EscriuCapcaleraVector(f, &c), 0);
        fclose(f);
    };
    // danyat is the file to spoil and ext its kind, while a, b and sortida are the names given to
    // the merge. In the third case the spoiled file is d.nod although the inputs are arc layers:
    // the message must name the node file, not d.arc.
    struct Cas {
        std::string danyat;
        const char *ext;
        std::string a, b, sortida;
    } casos[] = {
        {"b.pnt", "pnt", "a.pnt", "b.pnt", "o.pnt"},
        {"d.arc", "arc", "c.arc", "d.arc", "o.arc"},
        {"d.nod", "nod", "c.arc", "d.arc", "o.arc"},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.danyat);
        // Kept to repair the file at the end of the round, since d.arc is an input of the third
        // case too.
        const std::string copia = tvtest::ReadFile(dir + "/" + cas.danyat);
        Danya(cas.danyat, cas.ext);
        // The check below expects exactly one message, so each round has to start without those of
        // the round before.
        imgtest::Prepara();
        std::string na = P(cas.a), nb = P(cas.b);
        const char *entrades[] = {na.c_str(), nb.c_str()};
        EXPECT_EQ(FusionaCapesVectorials(entrades, 2, P(cas.sortida).c_str(), 0), 1);
        EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{"Error reading " + P(cas.danyat) + ". File corrupted?"});
        EXPECT_EQ(Fitxers("o"), std::vector<std::string>());
        tvtest::WriteFile(dir + "/" + cas.danyat, copia);
    }
    std::string na = P("a.pnt"), nb = P("b.pnt");
    const char *entrades[] = {na.c_str(), nb.c_str()};
    // Two extensions in capitals, and "nod", which is in lower case but names a file the merge
    // writes only as a companion of an arc layer.
    for (const char *sortida : {"M.PNT", "A.VEC", "la.nod"}) {
        imgtest::Prepara();
        EXPECT_EQ(FusionaCapesVectorials(entrades, 2, P(sortida).c_str(), 0), 1) << sortida;
        const std::string ext = std::string(sortida).substr(std::string(sortida).find('.') + 1);
        EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{"Wrong file extension '" + ext + "'."}) << sortida;
    }
    EXPECT_EQ(Fitxers("M"), std::vector<std::string>());
}

// The last argument set to 1 makes the merge ask before replacing an output. With 0, as in the
// other tests, an existing output is replaced without a question.
TEST_F(FusioCapes, OverwriteRefusedByTheUser)
{
    Capa("a", ".pnt", {Punt(1, 2, "u", 10)});
    Capa("b", ".pnt", {Punt(3, 4, "dos", 20)});
    tvtest::WriteFile(dir + "/o.pnt", "older");
    std::string a = P("a.pnt"), b = P("b.pnt");
    const char *entrades[] = {a.c_str(), b.c_str()};
    // The answer has to be queued before the call that asks. A refusal returns 1, as an error
    // does, and the older file stays.
    tvtest::User().answers.push_back(IDNO);
    EXPECT_EQ(FusionaCapesVectorials(entrades, 2, P("o.pnt").c_str(), 1), 1);
    EXPECT_EQ(tvtest::ReadFile(dir + "/o.pnt"), "older");
    tvtest::User().answers.push_back(IDYES);
    EXPECT_EQ(FusionaCapesVectorials(entrades, 2, P("o.pnt").c_str(), 1), 0) << imgtest::Caixa();
    // A header of 48 bytes and two points of 16 bytes: the older text has been replaced by the
    // full merge.
    EXPECT_EQ(fs::file_size(dir + "/o.pnt"), 48u + 32u);
}

namespace {

// What the structuring was asked, and the layer it then makes: a copy of the arc layer "font".
struct CridaEstructuracio {
    int n = 0;
    std::string sortida, marc, text_marc, dvc_marc, seleccio, entrades;
    // Neither 0 nor 1, the two values the tests expect, so a call that never happened cannot pass
    // for a recorded one.
    int marca = -1;
    uint32_t paraula = 0;
    float tolerancia = 0;
    // What the recorder returns. Any value other than 0 makes it fail after recording and before
    // producing a layer.
    int resultat = 0;
    std::string font, dir;
} Crida;

// Stands in for the structuring. It is installed as a plain function and cannot capture the
// fixture, so it shares the global Crida with the tests: they set dir, font and resultat before
// the call and read the rest afterwards.
int EstructuracioEnregistrada(const char *sortida, const char *const *entrades, uint32_t n, const char *marc,
                              const char *seleccio, const OPCIONS_ESTRUCTURACIO *opcions, int marca, uint32_t paraula,
                              float tolerancia)
{
    OPCIONS_ESTRUCTURACIO zero = {};
    EXPECT_EQ(memcmp(opcions, &zero, sizeof zero), 0);
    Crida.n++;
    Crida.sortida = sortida;
    Crida.marc = marc ? marc : "<none>";
    if (marc) {
        std::string m = marc;
        // The name arrives in the form P gives, so only its last component is kept, after either
        // kind of slash, and looked up in the test's folder.
        std::string linux_nom = Crida.dir + "/" + m.substr(m.find_last_of("\\/") + 1);
        // The frame has to be read now: the mosaic deletes it when the structuring returns, and
        // the test could no longer see it.
        Crida.text_marc = tvtest::ReadFile(linux_nom);
        // Takes the four characters of ".VEC" off the name to reach the metadata file beside it.
        Crida.dvc_marc = tvtest::ReadFile(linux_nom.substr(0, linux_nom.size() - 4) + ".dvc");
    }
    Crida.seleccio = seleccio ? seleccio : "<none>";
    // One test makes several calls, and the list is built by appending.
    Crida.entrades.clear();
    for (uint32_t i = 0; i < n; i++) Crida.entrades += std::string(entrades[i]) + ";";
    Crida.marca = marca;
    Crida.paraula = paraula;
    Crida.tolerancia = tolerancia;
    // Leaves before the copy, so a failed structuring has no output, as the test of the failure
    // expects.
    if (Crida.resultat) return Crida.resultat;
    // Makes the arc layer "o" with its node file, tables and layer records out of the layer font,
    // so that the mosaic finds a complete output to finish.
    for (const char *sufix : {".arc", ".nod", "A.dbf", "A.rel", "N.dbf", "N.rel"})
        std::filesystem::copy_file(Crida.dir + "/" + Crida.font + sufix, Crida.dir + "/o" + sufix,
                                   std::filesystem::copy_options::overwrite_existing);
    return 0;
}

// Adds to the merge fixture a mosaic request over two small arc layers with the recorder in place.
// A test changes only the fields it is about and then calls FesMosaicVectorial.
class MosaicVectorial : public FusioCapes {
  protected:
    void SetUp() override
    {
        // Must run first, because it creates the folder that Crida.dir, Capa and P depend on.
        FusioCapes::SetUp();
        // Crida is global, so this clears what the previous test recorded and any failure it asked
        // for.
        Crida = CridaEstructuracio();
        Crida.dir = dir;
        Crida.font = "a";
        FUNCIONS_ESTRUCTURACIO f = {EstructuracioEnregistrada};
        EstableixFuncionsEstructuracio(&f);
        // The defaults go in before the individual fields are set below, or they would overwrite
        // them.
        InicialitzaParametresMosaic(&p);
        Capa("a", ".arc", {Linia({{0, 0}, {10, 0}, {10, 5}}, "u")});
        Capa("b", ".arc", {Linia({{-1, -1}, {-2, -3}}, "dos")});
        a = P("a.arc"), b = P("b.arc"), sortida = P("o.arc");
        // The request keeps raw pointers to these strings and arrays. They are members so that
        // they last as long as the request, and a test must not assign to them after this point.
        entrades[0] = a.data(), entrades[1] = b.data();
        p.noms_entrades = entrades;
        p.n_entrades = 2;
        p.nom_sortida = sortida.data();
        p.extensio_sortida = extensio;
        // 0.25 is exact in binary, so it survives the conversion to float and can be compared for
        // equality.
        p.tolerancia = 0.25;
        p.descripcio_sortida = descripcio;
    }
    void TearDown() override
    {
        EnllacaCapesAnalisi();
        FusioCapes::TearDown();
    }
    PARAMETRES_MOSAIC p;
    std::string a, b, sortida;
    char *entrades[2];
    char extensio[5] = ".arc";
    char descripcio[32] = "Joined roads";
};

}  // namespace

// With a requested envelope and no clip layer, the mosaic must write its own polygon frame, pass
// it to the structuring as the clip, and delete it afterwards.
TEST_F(MosaicVectorial, FrameOfTheRequestedEnvelope)
{
    p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
    // The order is lowest x, highest x, lowest y, highest y: the corners looked for below have x
    // of 1 or 9 and y of 2 or 4.
    p.env_sortida = {1, 9, 2, 4};
    ASSERT_EQ(FesMosaicVectorial(&p), 0) << imgtest::Caixa();
    EXPECT_EQ(Crida.n, 1);
    EXPECT_EQ(Crida.sortida, P("o.arc"));
    EXPECT_EQ(Crida.entrades, a + ";" + b + ";");
    // "MARC", four digits and ".VEC", beside the output.
    ASSERT_EQ(Crida.marc.size(), P("MARC0000.VEC").size()) << Crida.marc;
    EXPECT_EQ(Crida.marc.substr(0, P("MARC").size()), P("MARC"));
    // The first character after "MARC" that is not a digit must come exactly four places on.
    // Together with the length check this fixes the whole name, whatever the number is.
    EXPECT_EQ(Crida.marc.find_first_not_of("0123456789", P("MARC").size()), P("MARC0000").size()) << Crida.marc;
    EXPECT_EQ(Crida.marc.substr(Crida.marc.size() - 4), ".VEC");
    EXPECT_EQ(Crida.seleccio, "<none>");
    EXPECT_EQ(Crida.marca, 1);
    EXPECT_EQ(Crida.paraula, 64u);
    EXPECT_EQ(Crida.tolerancia, 0.25f);
    // One closed ring of the envelope, identifier 0, a polygon in the first input's system.
    std::vector<std::string> linies;
    // Splits the text into lines, accepting both line endings and a last line with no ending.
    for (size_t i = 0, j; i < Crida.text_marc.size(); i = j + 1) {
        j = Crida.text_marc.find('\n', i);
        if (j == std::string::npos) j = Crida.text_marc.size();
        std::string l = Crida.text_marc.substr(i, j - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        linies.push_back(l);
    }
    // One line with the identifier and the vertex count, five vertices and one closing line.
    ASSERT_EQ(linies.size(), 7u) << Crida.text_marc;
    EXPECT_EQ(linies[0], "0 5");
    std::vector<std::pair<double, double>> v;
    for (int i = 1; i <= 5; i++) {
        double x, y;
        ASSERT_EQ(sscanf(linies[i].c_str(), "%lf %lf", &x, &y), 2) << linies[i];
        v.push_back({x, y});
    }
    // Five vertices for four corners: the last repeats the first, which closes the ring.
    EXPECT_EQ(v.front(), v.back());
    for (auto [x, y] : v) {
        EXPECT_TRUE(x == 1 || x == 9) << x;
        EXPECT_TRUE(y == 2 || y == 4) << y;
    }
    EXPECT_EQ(linies[6], "0 0");
    EXPECT_NE(Crida.dvc_marc.find("object type : polygon"), std::string::npos) << Crida.dvc_marc;
    // Nothing of the frame stays; the structured layer has the description as its title.
    EXPECT_EQ(Fitxers("MARC"), std::vector<std::string>());
    EXPECT_NE(tvtest::ReadFile(dir + "/oA.rel").find("Joined roads"), std::string::npos);
}

// The frame must be deleted on the error path as well, and the error of the structuring must reach
// the caller.
TEST_F(MosaicVectorial, FailedStructuringLeavesNoFrame)
{
    p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
    p.env_sortida = {1, 9, 2, 4};
    Crida.resultat = 1;
    EXPECT_EQ(FesMosaicVectorial(&p), 1);
    EXPECT_EQ(Crida.n, 1);
    // Shows that a frame had really been made, so that its absence below means it was deleted.
    EXPECT_FALSE(Crida.marc.empty());
    EXPECT_EQ(Fitxers("MARC"), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(dir + "/oA.rel"));
}

// Checks how the clip mode, the selection and the vector options become the arguments of the
// structuring. The cases share one request, so each sets every field it depends on.
TEST_F(MosaicVectorial, ClipLayerAndOptions)
{
    struct Cas {
        // The options set in the request, followed by what the recorder must then have received.
        // The one case with its first option set is also the only one expecting marca 0.
        OPCIONS_MOSAIC_VECTORIAL o;
        uint32_t mode;
        const char *atribut;
        std::string marc;
        int marca;
        uint32_t paraula;
    } casos[] = {
        {{0, 1, 1, 1, 0, 0}, AMBIT_MOSAIC_RETALL, "TIPUS=3", "retall.pol", 1, 0x48000},
        {{1, 0, 0, 0, 0, 1}, AMBIT_MOSAIC_RETALL, "", "retall.pol", 0, 0x1000040},
        {{0, 0, 0, 0, 0, 0}, AMBIT_MOSAIC_UNIO, "", "<none>", 1, 64},
    };
    // The file is never created: the recorder only notes the name it is given, and here nothing
    // more is checked.
    std::string retall = P("retall.pol");
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.paraula);
        p.mode_ambit = c.mode;
        p.opcions_vectorials = c.o;
        p.capa_retall = retall.data();
        strcpy(p.atribut_retall, c.atribut);
        // The length does not include the terminating zero. It is 7 for "TIPUS=3" and 0 when there
        // is no selection.
        p.llarg_atribut_retall = (int16_t)strlen(c.atribut);
        ASSERT_EQ(FesMosaicVectorial(&p), 0) << imgtest::Caixa();
        EXPECT_EQ(Crida.marc, c.marc == "<none>" ? c.marc : P(c.marc));
        // An empty selection must reach the structuring as a null pointer and not as an empty
        // string, which the recorder would store differently.
        EXPECT_EQ(Crida.seleccio, *c.atribut ? c.atribut : "<none>");
        EXPECT_EQ(Crida.marca, c.marca);
        EXPECT_EQ(Crida.paraula, c.paraula);
    }
}

}  // namespace fusio_capes_prova
