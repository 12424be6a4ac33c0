// Selections of arc layers saved as structured layers: the saved arcs hold exactly the selected
// geometry and records, their nodes pass the independent topology check, and an append keeps the old
// arcs under their numbers, numbers the new ones after them, and leaves the layer as it was when it fails.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_seleccio.h"
#include "escriptors_morts.h"
#include "../topo/ajuts_ciclar.h"
#include "sdo/vecsele2.h"
#include "testenv.h"
#include "validador_topologia.h"

namespace {

using ciclartest::Linia;

// A small network: a chain, a branch meeting it at a node of three ends, and a closed loop.
std::vector<Linia> XarxaSeleccio()
{
    return {{{0, 0}, {10, 0}},          {{10, 0}, {20, 0.5}, {30, 0}}, {{30, 0}, {40, 0}},
            {{10, 0}, {10, 10}},        {{50, 0}, {60, 0}, {60, 10}, {50, 0}}, {{40, 0}, {45, 5}}};
}

struct ArcDesatSel {
    std::vector<std::pair<double, double>> v;
    std::vector<std::string> camps; // the record's fields other than the identifier and the nodes
};

// The arcs of a layer read byte by byte, and their records through shapelib's DBF reader.
std::vector<ArcDesatSel> LlegeixCapaSel(const std::string &base)
{
    std::string b;
    EXPECT_TRUE(tvtest::validador::LlegeixTot(base + ".arc", &b));
    using tvtest::validador::U32;
    using tvtest::validador::F64;
    const uint32_t n = U32(b, 40);
    std::vector<ArcDesatSel> r(n);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t nv = U32(b, 48 + 56ull * i + 32), off = U32(b, 48 + 56ull * i + 36);
        for (uint32_t k = 0; k < nv; k++) r[i].v.emplace_back(F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8));
    }
    DBFHandle h = DBFOpen((base + "A.dbf").c_str(), "rb");
    EXPECT_NE(h, nullptr);
    if (!h) return r;
    EXPECT_EQ(DBFGetRecordCount(h), int(n));
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC");
    for (int k = 0; k < DBFGetRecordCount(h) && k < int(n); k++) {
        EXPECT_EQ(DBFReadIntegerAttribute(h, k, id), k);
        for (int c = 0; c < DBFGetFieldCount(h); c++) {
            char nom[12];
            DBFGetFieldInfo(h, c, nom, nullptr, nullptr);
            if (strcmp(nom, "ID_GRAFIC") && strcmp(nom, "NODE_INI") && strcmp(nom, "NODE_FI"))
                r[size_t(k)].camps.push_back(DBFReadStringAttribute(h, k, c));
        }
    }
    DBFClose(h);
    return r;
}

class SeleccioArcs : public ciclartest::CarpetaCiclar {
  protected:
    SeleccioArcs() : CarpetaCiclar("vecsele2_arcs") {}
    std::string origen;
    void SetUp() override
    {
        CarpetaCiclar::SetUp();
        origen = FesArcs("xarxa", XarxaSeleccio());
    }
    // The names in the folder, other than the other writers' own marks.
    std::set<std::string> NomsCarpeta() const
    {
        std::set<std::string> v;
        for (const auto &e : std::filesystem::directory_iterator(dir)) v.insert(e.path().filename().string());
        return v;
    }
    // Saves the arcs whose ID_GRAFIC is one of the comma-separated list.
    int Desa(const std::string &desti, const std::string &ids)
    {
        std::vector<std::string> valors;
        for (size_t p = 0; p <= ids.size();) {
            const size_t q = std::min(ids.find(',', p), ids.size());
            valors.push_back(ids.substr(p, q - p));
            p = q + 1;
        }
        return seleccioprova::DesaSeleccio(desti + ".arc", origen + ".arc", seleccioprova::SeleccioValors(0, valors));
    }
};

TEST_F(SeleccioArcs, SavedArcsHoldTheSelectionAndPassTheTopologyCheck)
{
    const std::vector<ArcDesatSel> tots = LlegeixCapaSel(origen);
    ASSERT_EQ(tots.size(), 6u);
    const struct {
        const char *ids;
        std::vector<int> esperats;
        uint32_t nodes;
    } casos[] = {{"1", {1}, 2}, {"0,1,3", {0, 1, 3}, 4}, {"4", {4}, 1}, {"0,1,2,3,4,5", {0, 1, 2, 3, 4, 5}, 7}};
    int k = 0;
    for (const auto &cas : casos) {
        const std::string desti = dir + "/sel" + std::to_string(k++);
        ASSERT_EQ(Desa(desti, cas.ids), 0) << cas.ids << " " << Caixes();
        const std::vector<ArcDesatSel> desats = LlegeixCapaSel(desti);
        ASSERT_EQ(desats.size(), cas.esperats.size()) << cas.ids;
        for (size_t i = 0; i < desats.size(); i++) {
            EXPECT_EQ(desats[i].v, tots[size_t(cas.esperats[i])].v) << cas.ids;
            EXPECT_EQ(desats[i].camps, tots[size_t(cas.esperats[i])].camps) << cas.ids;
        }
        const tvtest::ResultatValidacio v = tvtest::ValidaTopologia(desti, "");
        EXPECT_EQ(v.errors, "") << cas.ids;
        std::string nod;
        ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".nod", &nod));
        EXPECT_EQ(tvtest::validador::U32(nod, 40), cas.nodes) << cas.ids;
        // Every node of the source has its record: each saved node carries one, renumbered.
        DBFHandle hn = DBFOpen((desti + "N.dbf").c_str(), "rb");
        ASSERT_NE(hn, nullptr);
        EXPECT_EQ(DBFGetRecordCount(hn), int(cas.nodes)) << cas.ids;
        for (int k = 0; k < DBFGetRecordCount(hn); k++) EXPECT_EQ(DBFReadIntegerAttribute(hn, k, DBFGetFieldIndex(hn, "ID_GRAFIC")), k);
        DBFClose(hn);
        for (const char *rel : {"A.rel", "N.rel"})
            EXPECT_NE(tvtest::ReadFile(desti + rel).find("DatasetTitle=Selection of -> "), std::string::npos) << rel;
        // Each arc's first vertex is where its initial node lies, its last where its final node lies, as
        // the node's position is read back from the saved files; a node beyond the file has none.
        std::string arc;
        ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".arc", &arc));
        FILE *fn = fopen((desti + ".nod").c_str(), "rb"), *fa = fopen((desti + ".arc").c_str(), "rb");
        ASSERT_TRUE(fn && fa);
        using tvtest::validador::F64;
        using tvtest::validador::U32;
        for (uint32_t i = 0; i < U32(arc, 40); i++) {
            const uint64_t r = 48 + 56ull * i;
            const uint32_t nv = U32(arc, r + 32), ov = U32(arc, r + 36);
            for (const auto &[node, vertex] : {std::make_pair(U32(arc, r + 40), 0u), std::make_pair(U32(arc, r + 44), nv - 1)}) {
                PUNT_2D p{};
                ASSERT_NE(DonaCoordenadesNodeNou(&p, node, fn, fa), nullptr) << cas.ids << " " << node;
                EXPECT_EQ(p.x, F64(arc, ov + 16ull * vertex)) << cas.ids << " " << node;
                EXPECT_EQ(p.y, F64(arc, ov + 16ull * vertex + 8)) << cas.ids << " " << node;
            }
        }
        PUNT_2D p{};
        EXPECT_EQ(DonaCoordenadesNodeNou(&p, cas.nodes, fn, fa), nullptr);
        // The arc ends read from the arc file, sorted by position, find each arc's nodes at its ends, and
        // no node where no arc ends.
        uint32_t n_extrems = 0;
        EXTREM_ARC *extrems = LlegeixExtremsArcs(fa, &n_extrems);
        ASSERT_NE(extrems, nullptr) << Caixes();
        EXPECT_EQ(n_extrems, 2 * U32(arc, 40));
        qsort(extrems, n_extrems, sizeof(EXTREM_ARC), ComparaExtremsArcXY);
        for (uint32_t i = 0; i < U32(arc, 40); i++) {
            const uint64_t r = 48 + 56ull * i;
            const uint32_t nv = U32(arc, r + 32), ov = U32(arc, r + 36);
            EXPECT_EQ(CercaExtremArcPerCoordenades(PUNT_2D{F64(arc, ov), F64(arc, ov + 8)}, extrems, n_extrems), int32_t(U32(arc, r + 40)));
            EXPECT_EQ(CercaExtremArcPerCoordenades(PUNT_2D{F64(arc, ov + 16ull * (nv - 1)), F64(arc, ov + 16ull * (nv - 1) + 8)}, extrems, n_extrems),
                      int32_t(U32(arc, r + 44)));
        }
        EXPECT_EQ(CercaExtremArcPerCoordenades(PUNT_2D{-12345.5, 0.25}, extrems, n_extrems), -1);
        free(extrems);
        fclose(fn);
        fclose(fa);
    }
    // An arc file cut short gives no ends.
    std::string arc;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/sel3.arc", &arc));
    tvtest::WriteFile(dir + "/curt.arc", arc.substr(0, arc.size() - 20));
    FILE *f = fopen((dir + "/curt.arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint32_t n = 7;
    EXPECT_EQ(LlegeixExtremsArcs(f, &n), nullptr);
    EXPECT_EQ(n, 0u);
    fclose(f);
}

TEST_F(SeleccioArcs, ClosedArcGivesOneRingNodeAndSingleArcTwoEndNodes)
{
    ASSERT_EQ(Desa(dir + "/anell", "4"), 0) << Caixes();
    std::string nod;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/anell.nod", &nod));
    ASSERT_EQ(tvtest::validador::U32(nod, 40), 1u);
    EXPECT_EQ(uint8_t(nod[48 + 2]), NODE_ANELL);
    EXPECT_EQ(tvtest::validador::U16(nod, 48), 1u);
    ASSERT_EQ(Desa(dir + "/sol", "1"), 0) << Caixes();
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/sol.nod", &nod));
    ASSERT_EQ(tvtest::validador::U32(nod, 40), 2u);
    EXPECT_EQ(uint8_t(nod[48 + 2]), NODE_FINAL);
    EXPECT_EQ(uint8_t(nod[56 + 2]), NODE_FINAL);
}

// Nodes are renumbered in ascending order of their old numbers: the relative order of the surviving source
// nodes is kept, and the node table carries each one's records with the new number.
TEST_F(SeleccioArcs, NodesKeepTheOrderOfTheirOldNumbers)
{
    ASSERT_EQ(Desa(dir + "/ordre", "1,2,5"), 0) << Caixes();
    std::string bo, bd;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(origen + ".arc", &bo));
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/ordre.arc", &bd));
    using tvtest::validador::U32;
    std::map<uint32_t, uint32_t> nou_de_vell;
    const uint32_t seleccionats[] = {1, 2, 5};
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t e = 40; e <= 44; e += 4) {
            const uint32_t vell = U32(bo, 48 + 56ull * seleccionats[i] + e), nou = U32(bd, 48 + 56ull * i + e);
            auto it = nou_de_vell.emplace(vell, nou).first;
            EXPECT_EQ(it->second, nou) << "old node " << vell;
        }
    uint32_t esperat = 0;
    for (const auto &p : nou_de_vell) EXPECT_EQ(p.second, esperat++) << "old node " << p.first;
    EXPECT_EQ(tvtest::ValidaTopologia(dir + "/ordre", "").errors, "");
}

// An append keeps the old arcs under their numbers and numbers the new ones after them; an arc saved
// again is recognised by its geometry and not repeated; nodes where old and new arcs meet are shared.
TEST_F(SeleccioArcs, AppendKeepsOldArcsAndNumbersNewOnesAfter)
{
    const std::vector<ArcDesatSel> tots = LlegeixCapaSel(origen);
    const std::string desti = dir + "/afegit";
    ASSERT_EQ(Desa(desti, "2,3"), 0) << Caixes();
    ASSERT_EQ(Desa(desti, "0,1,3"), 0) << Caixes();
    const std::vector<ArcDesatSel> desats = LlegeixCapaSel(desti);
    const std::vector<int> esperats = {2, 3, 0, 1};
    ASSERT_EQ(desats.size(), esperats.size());
    for (size_t i = 0; i < desats.size(); i++) {
        EXPECT_EQ(desats[i].v, tots[size_t(esperats[i])].v);
        EXPECT_EQ(desats[i].camps, tots[size_t(esperats[i])].camps);
    }
    EXPECT_EQ(tvtest::ValidaTopologia(desti, "").errors, "");
    // One node per distinct end position, old and new arcs meeting at one node; the layer's previous nodes,
    // all still reached, keep their numbers (they come first), the source's nodes follow.
    std::set<std::pair<double, double>> posicions;
    for (const ArcDesatSel &a : desats) {
        posicions.insert(a.v.front());
        posicions.insert(a.v.back());
    }
    std::string nod, arc, arc_vell;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".nod", &nod));
    EXPECT_EQ(tvtest::validador::U32(nod, 40), posicions.size());
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".arc", &arc));
    ASSERT_EQ(Desa(dir + "/nomes_vells", "2,3"), 0) << Caixes();
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/nomes_vells.arc", &arc_vell));
    using tvtest::validador::U32;
    uint32_t max_vell = 0;
    for (uint32_t i = 0; i < 2; i++)
        for (uint32_t e = 40; e <= 44; e += 4) {
            EXPECT_EQ(U32(arc, 48 + 56ull * i + e), U32(arc_vell, 48 + 56ull * i + e)) << i;
            max_vell = std::max(max_vell, U32(arc_vell, 48 + 56ull * i + e));
        }
    for (uint32_t i = 2; i < 4; i++)
        for (uint32_t e = 40; e <= 44; e += 4) {
            const uint32_t n = U32(arc, 48 + 56ull * i + e);
            // A new arc's end takes an old node exactly where it lies at an old arc's end.
            const std::pair<double, double> p = e == 40 ? desats[i].v.front() : desats[i].v.back();
            bool en_vell = false;
            for (uint32_t j = 0; j < 2; j++) en_vell = en_vell || desats[j].v.front() == p || desats[j].v.back() == p;
            EXPECT_EQ(n <= max_vell, en_vell) << i;
        }
}

// A failed append (here: a table of another structure) leaves every file of the layer as it was.
TEST_F(SeleccioArcs, FailedAppendLeavesTheLayerAsItWas)
{
    const std::string desti = dir + "/intacte";
    ASSERT_EQ(Desa(desti, "2,3"), 0) << Caixes();
    // Another structure: one more field in the destination's table.
    DBFHandle h = DBFOpen((desti + "A.dbf").c_str(), "r+b");
    ASSERT_NE(h, nullptr);
    DBFClose(h);
    std::string taula;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + "A.dbf", &taula));
    taula[10] = char(uint8_t(taula[10]) + 0); // same record size, other descriptor byte
    taula[32 + 31] = 'X';
    tvtest::WriteFile(desti + "A.dbf", taula);
    std::map<std::string, std::string> abans;
    for (const char *s : {".arc", ".nod", "A.dbf", "N.dbf"}) ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + s, &abans[s]));
    EXPECT_EQ(Desa(desti, "0,1"), 1);
    for (const char *s : {".arc", ".nod", "A.dbf", "N.dbf"}) {
        std::string ara;
        ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + s, &ara));
        EXPECT_EQ(ara, abans[s]) << s;
    }
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find(".tmpsel"), std::string::npos) << e.path();
}

// An append that fails at its very end, when arcs, nodes, both tables and the documentation are written
// beside and only their putting in place is left (the layer's lock cannot be made), leaves the six files as
// they were, and nothing of the work.
TEST_F(SeleccioArcs, AppendFailingAtTheEndLeavesTheLayerAsItWas)
{
    const std::string desti = dir + "/tard";
    ASSERT_EQ(Desa(desti, "2,3"), 0) << Caixes();
    std::map<std::string, std::string> abans;
    for (const char *s : {".arc", ".nod", "A.dbf", "N.dbf", "A.rel", "N.rel"}) ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + s, &abans[s]));
    const std::set<std::string> fitxers_abans = NomsCarpeta();
    std::filesystem::create_directory(desti + ".arc.jrn");
    EXPECT_EQ(Desa(desti, "0,1"), 1);
    EXPECT_NE(Caixes().find("tard.arc.jrn"), std::string::npos) << Caixes();
    std::filesystem::remove(desti + ".arc.jrn");
    for (const char *s : {".arc", ".nod", "A.dbf", "N.dbf", "A.rel", "N.rel"}) {
        std::string ara;
        ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + s, &ara));
        EXPECT_EQ(ara, abans[s]) << s;
    }
    EXPECT_EQ(NomsCarpeta(), fitxers_abans);
}

// An append killed at every step of putting its files in place: the next writer in the folder leaves the
// six files of the layer all as they were, or all as a whole append makes them, and no working file.
TEST_F(SeleccioArcs, AKilledAppendLeavesTheLayerBeforeOrAfter)
{
    const std::string desti = dir + "/mort";
    const std::vector<std::string> sufixos = {".arc", ".nod", "A.dbf", "N.dbf", "A.rel", "N.rel"};
    ASSERT_EQ(Desa(desti, "2,3"), 0) << Caixes();
    // The files' bytes; of the documentation, all but the times it and its lineage were written.
    auto Capa = [&] {
        std::map<std::string, std::string> m;
        for (const std::string &s : sufixos) EXPECT_TRUE(tvtest::validador::LlegeixTot(desti + s, &m[s])) << s;
        return m;
    };
    auto SenseHora = [&](std::map<std::string, std::string> m) {
        for (const char *s : {"A.rel", "N.rel"}) {
            std::string t, linia;
            std::istringstream l(m[s]);
            while (std::getline(l, linia))
                if (linia.rfind("dateStamp=", 0) != 0 && linia.rfind("date=", 0) != 0) t += linia + "\n";
            m[s] = t;
        }
        return m;
    };
    auto Posa = [&](const std::map<std::string, std::string> &m) {
        for (const auto &f : m) tvtest::WriteFile(desti + f.first, f.second);
    };
    const std::map<std::string, std::string> abans = Capa();
    const std::set<std::string> fitxers_abans = NomsCarpeta();
    ASSERT_EQ(Desa(desti, "0,1"), 0) << Caixes();
    const std::map<std::string, std::string> despres = SenseHora(Capa());
    ASSERT_NE(despres, abans);
    Posa(abans);
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(3), size_t(5)}) {
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : int(pas));
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(pas, [&] { return Desa(desti, "0,1"); }));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        const std::map<std::string, std::string> ara = Capa();
        EXPECT_TRUE(ara == abans || SenseHora(ara) == despres);
        // Killed once every file was written beside, the old layer stays; once the record was written, the
        // new one is finished.
        EXPECT_TRUE(pas == kAbansDeSubstituir ? ara == abans : SenseHora(ara) == despres);
        EXPECT_EQ(NomsCarpeta(), fitxers_abans);
        Posa(abans);
    }
}

TEST_F(SeleccioArcs, EmptySelectionWritesNothingAndWrongDestinationIsRefused)
{
    EXPECT_EQ(Desa(dir + "/buida", "99"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/buida.arc"));
    SELECCIO_REGISTRES *s = seltest::Crea({{0, EQ, "1"}});
    SELECCIO_OBJECTES sel{};
    sel.seleccio = s;
    EXPECT_EQ(PreparaVectorEstructuratTemporal((dir + "/x.pnt").c_str(), (origen + ".arc").c_str(), &sel, 1, nullptr, 0, 0), 1);
    EXPECT_EQ(PreparaVectorEstructuratTemporal((dir + "/x.arc").c_str(), (origen + ".vec").c_str(), &sel, 1, nullptr, 0, 0), 1);
    AlliberaLlistaObjectesSeleccionats(&sel);
    seltest::Allibera(s);
}

} // namespace
