// Edits of damaged layers: a count or an offset of the arc, node or polygon file that the file does not
// hold (a header count a thousand times too large or all ones, an arc's vertex count of 0x7FFFFFFF, a vertex
// offset past the end or into the header, a polygon file cut short) makes the reversal of an arc and the merge of two polygons
// fail with "File corrupted?" before anything is written, the layer's files left byte for byte, with and
// without the caller's structure read before the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraPol_fusio.h"
#include "validador_topologia.h"
#include "vector/LibTop_topologia.h"

namespace {

using tvtest::validador::U32;

void PosaU32Malmesa(std::string &b, size_t o, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[o + i] = char((v >> (8 * i)) & 0xFF);
}

class CapaMalmesa : public giratest::CarpetaGira {
  protected:
    CapaMalmesa() : CarpetaGira("capa_malmesa") {}
    void TearDown() override
    {
        AlliberaEstructuraTopologica(&e);
        CarpetaGira::TearDown();
    }
    std::string arcs, pol;
    ESTRUCTURA_TOPOLOGICA e{};
};

} // namespace

TEST_F(CapaMalmesa, EditsRefuseCountsAndOffsetsTheFilesDoNotHold)
{
    struct Dany {
        const char *nom;
        std::function<void(const std::string &arcs, const std::string &pol)> fes;
    };
    auto Modifica = [](const std::string &f, const std::function<void(std::string &)> &canvi) {
        std::string b = tvtest::ReadFile(f);
        canvi(b);
        tvtest::WriteFile(f, b);
    };
    const Dany danys[] = {
        {"arc count x1000", [&](const std::string &a, const std::string &) {
             Modifica(a + ".arc", [](std::string &b) { PosaU32Malmesa(b, 40, U32(b, 40) * 1000); });
         }},
        {"arc count all ones", [&](const std::string &a, const std::string &) {
             Modifica(a + ".arc", [](std::string &b) { PosaU32Malmesa(b, 40, 0xFFFFFFFFu); });
         }},
        {"first arc's vertex count 0x7FFFFFFF", [&](const std::string &a, const std::string &) {
             Modifica(a + ".arc", [](std::string &b) { PosaU32Malmesa(b, 48 + 32, 0x7FFFFFFFu); });
         }},
        {"last arc's vertex offset past the end", [&](const std::string &a, const std::string &) {
             Modifica(a + ".arc", [](std::string &b) { PosaU32Malmesa(b, 48 + 56ull * (U32(b, 40) - 1) + 36, uint32_t(b.size()) + 64); });
         }},
        // Inside the file, but over the header and the records, which an edit rewriting the vertices in
        // place would overwrite.
        {"second arc's vertex offset into the header", [&](const std::string &a, const std::string &) {
             Modifica(a + ".arc", [](std::string &b) { PosaU32Malmesa(b, 48 + 56 + 36, 40); });
         }},
        {"node count x1000", [&](const std::string &a, const std::string &) {
             Modifica(a + ".nod", [](std::string &b) { PosaU32Malmesa(b, 40, U32(b, 40) * 1000); });
         }},
        {"polygon file cut to 208 bytes", [&](const std::string &, const std::string &p) {
             Modifica(p + ".pol", [](std::string &b) { b.resize(208); });
         }},
    };
    const char *edicions[] = {"reversal", "merge"};
    int k = 0;
    for (const Dany &d : danys)
        for (const char *edicio : edicions)
            for (bool amb_estructura : {false, true}) {
                SCOPED_TRACE(std::string(d.nom) + ", " + edicio + (amb_estructura ? ", with a structure" : ""));
                const std::string nom = "d" + std::to_string(k++);
                FesCapa(nom, giratest::Xarxa(21, 3), &arcs, &pol);
                AlliberaEstructuraTopologica(&e);
                e = ESTRUCTURA_TOPOLOGICA{};
                ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
                // Two neighbouring cells to merge, found before the damage.
                uint32_t a = 0, b = 0;
                for (uint32_t q = 1; q < e.NPoligons; q++) {
                    const ENVOLUPANT &v = e.Poligons[q].envolupant;
                    if (v.MinX < 5 && v.MaxX > 5 && v.MinY < 15 && v.MaxY > 15) a = q;
                    if (v.MinX < 15 && v.MaxX > 15 && v.MinY < 15 && v.MaxY > 15 && e.Poligons[q].NArcsExterior > 0) b = q;
                }
                ASSERT_GT(a, 0u);
                ASSERT_GT(b, 0u);
                d.fes(arcs, pol);
                const auto abans = giratest::Fitxers(dir);
                tvtest::ResetUser();
                ESTRUCTURA_TOPOLOGICA *es = amb_estructura ? &e : nullptr;
                const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
                int r = 0;
                if (std::string(edicio) == "reversal")
                    r = InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, nullptr, nullptr, es, opcions);
                else
                    r = UneixPoligons((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, b, nullptr, 9999, 9999, -1, nullptr, 0, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, es, opcions);
                EXPECT_NE(r, 0);
                EXPECT_NE(Caixes(), "");
                EXPECT_TRUE(giratest::Fitxers(dir) == abans);
            }
}

// A layer edited here and damaged afterwards by another writer (the last arc's vertex offset past the end of
// its file, or the node count a thousand times too large, the file then a second newer): the next reversal
// reads the damaged file whole and refuses it, nothing written.
TEST_F(CapaMalmesa, DamageAfterAnEditIsFoundByTheNextEdit)
{
    struct Dany {
        const char *nom, *extensio;
        size_t (*on)(const std::string &b);
        uint32_t (*valor)(const std::string &b);
    };
    const Dany danys[] = {
        {"last arc's vertex offset past the end", ".arc", [](const std::string &b) { return size_t(48 + 56ull * (U32(b, 40) - 1) + 36); },
         [](const std::string &b) { return uint32_t(b.size()) + 64; }},
        {"node count x1000", ".nod", [](const std::string &) { return size_t(40); }, [](const std::string &b) { return U32(b, 40) * 1000; }},
    };
    int k = 0;
    for (const Dany &d : danys) {
        SCOPED_TRACE(d.nom);
        FesCapa("e" + std::to_string(k++), giratest::Xarxa(21, 3), &arcs, &pol);
        const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
        ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, nullptr, nullptr, nullptr, opcions), 0) << Caixes();
        const std::string f = arcs + d.extensio;
        std::string b = tvtest::ReadFile(f);
        PosaU32Malmesa(b, d.on(b), d.valor(b));
        const auto quan = std::filesystem::last_write_time(f);
        tvtest::WriteFile(f, b);
        std::filesystem::last_write_time(f, quan + std::chrono::seconds(1));
        const auto abans = giratest::Fitxers(dir);
        tvtest::ResetUser();
        EXPECT_NE(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, nullptr, nullptr, nullptr, opcions), 0);
        EXPECT_NE(Caixes(), "");
        EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    }
}
