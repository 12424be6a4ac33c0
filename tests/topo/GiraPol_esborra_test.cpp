// Deleting a polygon: the polygons that stay keep their rings, areas and table records under their new
// numbers (read back by the independent decoder and DBF reader of the tests), the sides of the removed one
// name no polygon, a failed write leaves the layer as it was, and a number out of range is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraPol_buida.h"
#include "topo/GiraPol_esborra.h"
#include "validador_topologia.h"

namespace {

using tvtest::validador::U32;

// Builds a small layer in the fixture's folder, runs EsborraPoligon on its polygon file and
// compares what is then on disk with what was read before. The tests share arcs and pol, base
// paths without extension that must be filled before Registres or Costats is called, since those
// append ".arc", ".pol" or "P.dbf". Both helpers read the files afresh at each call, so a baseline
// has to be taken before the deletion. One test also follows a structure already in memory through
// the deletion.
class EsborraPoligonTest : public giratest::CarpetaGira {
  protected:
    EsborraPoligonTest() : CarpetaGira("esborra_pol") {}
    void TearDown() override
    {
        // The hook is a global, so one left set would act on the writes of the tests that run
        // afterwards.
        GanxoEscripturaGiraArc = nullptr;
        CarpetaGira::TearDown();
    }
    // The AREA of each record, by ID_GRAFIC in record order.
    std::vector<std::pair<long long, long long>> Registres()
    {
        // Each pair holds ID_GRAFIC and N_VERTEXS, so a record that got the wrong number shows up
        // as a number beside another polygon's vertex count.
        tvtest::validador::Taula t;
        std::string errors;
        EXPECT_TRUE(tvtest::validador::LlegeixTaula(pol + "P.dbf", &t, &errors)) << errors;
        std::vector<std::pair<long long, long long>> r;
        for (uint32_t i = 0; i < t.n; i++) {
            long long id = -1, nv = -1;
            t.Valor(i, "ID_GRAFIC", &id);
            t.Valor(i, "N_VERTEXS", &nv);
            r.push_back({id, nv});
        }
        return r;
    }
    std::vector<int32_t> Costats()
    {
        // Two signed 32-bit polygon numbers per arc, starting at byte 48 of the polygon file; the
        // arc count comes from byte 40 of the arc file. Reading stops at the end of a short file,
        // which then gives fewer entries and fails the caller's size check.
        const std::string b = tvtest::ReadFile(pol + ".pol"), a = tvtest::ReadFile(arcs + ".arc");
        std::vector<int32_t> r;
        for (uint32_t k = 0; k < 2 * U32(a, 40) && 48 + 4ull * k + 4 <= b.size(); k++) r.push_back(int32_t(U32(b, 48 + 4ull * k)));
        return r;
    }
    std::string arcs, pol;
};

} // namespace

TEST_F(EsborraPoligonTest, PolygonsThatStayKeepTheirRingsAndRecordsUnderNewNumbers)
{
    FesCapa("g", giratest::Xarxa(7, 3), &arcs, &pol);
    const ciclartest::CapaLlegida abans = ciclartest::LlegeixCapaPython(pol, arcs);
    ASSERT_EQ(abans.estat, "ok");
    const auto registres = Registres();
    const auto costats = Costats();
    const uint32_t n = uint32_t(abans.poligons.size());
    // With at least 6 polygons, number 3 has others after it that must shift, and n - 1 is a
    // different case where nothing shifts.
    ASSERT_GE(n, 6u);
    for (uint32_t i : {3u, n - 1}) {
        SCOPED_TRACE(i);
        const std::string copia = dir + "/copia";
        std::filesystem::remove_all(copia);
        std::filesystem::create_directory(copia);
        // The copy lies inside the folder being listed; taking regular files only keeps it from
        // being copied into itself.
        for (const auto &f : std::filesystem::directory_iterator(dir))
            if (f.is_regular_file()) std::filesystem::copy_file(f.path(), copia + "/" + f.path().filename().string());
        ASSERT_EQ(EsborraPoligon((pol + ".pol").c_str(), i, nullptr, nullptr), 0) << Caixes();
        const ciclartest::CapaLlegida despres = ciclartest::LlegeixCapaPython(pol, arcs);
        ASSERT_EQ(despres.poligons.size(), n - 1);
        for (uint32_t q = 0; q + 1 < n; q++) {
            // New number q was q before the removed polygon and q + 1 from there on: with i = 3,
            // new 2 is old 2 and new 3 is old 4.
            const ciclartest::PoligonLlegit &a = abans.poligons[q < i ? q : q + 1], &d = despres.poligons[q];
            EXPECT_DOUBLE_EQ(d.area, a.area) << q;
            EXPECT_DOUBLE_EQ(d.perimetre, a.perimetre) << q;
            EXPECT_EQ(d.entrades, a.entrades) << q;
        }
        const auto c = Costats();
        ASSERT_EQ(c.size(), costats.size());
        for (size_t k = 0; k < c.size(); k++) {
            const int32_t v = costats[k];
            // With i = 3, a side naming 3 becomes -1, 5 becomes 4, and 2 or -1 stays. The casts
            // keep the comparison signed; unsigned, -1 would count as greater than i and be
            // expected as -2.
            EXPECT_EQ(c[k], v == int32_t(i) ? -1 : v > int32_t(i) ? v - 1 : v) << k;
        }
        std::vector<std::pair<long long, long long>> esperats;
        // Every record of the removed polygon is dropped, however many it has, and the rest keep
        // their order, so the comparison also checks record order.
        for (const auto &r : registres)
            if (r.first != i) esperats.push_back({r.first > i ? r.first - 1 : r.first, r.second});
        EXPECT_EQ(Registres(), esperats);
        // Back to the layer as it was for the next case.
        for (const auto &f : std::filesystem::directory_iterator(copia))
            std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(copia);
    }
}

TEST_F(EsborraPoligonTest, StructureFollowsTheFiles)
{
    FesCapa("s", giratest::Xarxa(3, 2), &arcs, &pol);
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    const uint32_t n = e.NPoligons;
    // Given e, the deletion must bring the structure up to date along with the files; f, read anew
    // from disk, is the reference. Both are released separately at the end.
    ASSERT_EQ(EsborraPoligon((pol + ".pol").c_str(), 1, nullptr, &e), 0) << Caixes();
    ESTRUCTURA_TOPOLOGICA f{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &f), 0);
    ASSERT_EQ(e.NPoligons, n - 1);
    ASSERT_EQ(f.NPoligons, n - 1);
    for (uint32_t q = 0; q < f.NPoligons; q++) {
        EXPECT_EQ(e.Poligons[q].OffsetLlistaArcs, f.Poligons[q].OffsetLlistaArcs) << q;
        EXPECT_EQ(e.Poligons[q].N_ARCS, f.Poligons[q].N_ARCS) << q;
        EXPECT_EQ(e.Poligons[q].AREA, f.Poligons[q].AREA) << q;
    }
    AlliberaEstructuraTopologica(&e);
    AlliberaEstructuraTopologica(&f);
}

TEST_F(EsborraPoligonTest, AFailedWriteLeavesTheLayerAsItWas)
{
    FesCapa("f", giratest::Xarxa(5, 2), &arcs, &pol);
    giratest::FallaACadaEscriptura(dir, [&] { return EsborraPoligon((pol + ".pol").c_str(), 2, nullptr, nullptr); }, 1);
}

TEST_F(EsborraPoligonTest, ANumberOutOfRangeIsRefusedAndChangesNothing)
{
    FesCapa("r", giratest::Xarxa(5, 2), &arcs, &pol);
    const auto abans = giratest::Fitxers(dir);
    // Byte 40 of the polygon file holds the polygon count. Numbers run from 0 to n - 1, so n is
    // the smallest one to be refused.
    const uint32_t n = U32(tvtest::ReadFile(pol + ".pol"), 40);
    EXPECT_EQ(EsborraPoligon((pol + ".pol").c_str(), n, nullptr, nullptr), 1);
    EXPECT_NE(Caixes().find(">="), std::string::npos) << Caixes();
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
}

TEST_F(EsborraPoligonTest, TheOnlyPolygonLeavesTheHeaderAlone)
{
    arcs = FesArcs("u", giratest::Xarxa(2, 2));
    pol = dir + "/u";
    ASSERT_EQ(CreaCapaPoligonsBuida((pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr, 2, 0x1000), 0) << Caixes();
    ASSERT_EQ(EsborraPoligon((pol + ".pol").c_str(), 0, nullptr, nullptr), 0) << Caixes();
    const std::string b = tvtest::ReadFile(pol + ".pol");
    // Sides would start at byte 48, so a file of exactly 48 bytes has none left after its header.
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(U32(b, 40), 0u);
    // Bytes 4 to 7 of a DBF header hold the record count, so the table must be empty too.
    EXPECT_EQ(U32(tvtest::ReadFile(pol + "P.dbf"), 4), 0u);
}
