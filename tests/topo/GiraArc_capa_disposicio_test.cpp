// Edits of a layer whose arc and node files are sound but laid out otherwise than an edit writes them: the
// vertex blocks in reverse arc order, the node lists in reverse node order with non-zero bytes in their
// padding. An edit that rewrites the files (appending an arc, joining two arcs) writes them laid out again:
// vertices in arc order right behind the records, each arc's where the one before ends; node lists in node
// order right behind the records, each padded with zero bytes to a multiple of 8, and every arc keeps its
// vertices and every node its arcs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "validador_topologia.h"

namespace {

using tvtest::validador::U16;
using tvtest::validador::U32;

void PosaU32Disposicio(std::string &b, size_t o, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[o + i] = char((v >> (8 * i)) & 0xFF);
}

class DisposicioCapa : public giratest::CarpetaGira {
  protected:
    DisposicioCapa() : CarpetaGira("capa_disposicio") {}
    std::string arcs;
    std::string Arc() { return tvtest::ReadFile(arcs + ".arc"); }
    std::string Nod() { return tvtest::ReadFile(arcs + ".nod"); }
    // Each arc's vertex bytes, through its record.
    std::vector<std::string> Vertexs()
    {
        const std::string b = Arc();
        std::vector<std::string> v;
        for (uint32_t i = 0; i < U32(b, 40); i++) v.push_back(b.substr(U32(b, 48 + 56 * i + 36), 16 * size_t(U32(b, 48 + 56 * i + 32))));
        return v;
    }
    // Each node's list of arcs.
    std::vector<std::vector<uint32_t>> Llistes()
    {
        const std::string b = Nod();
        std::vector<std::vector<uint32_t>> l(U32(b, 40));
        for (uint32_t j = 0; j < l.size(); j++)
            for (uint32_t q = 0; q < U16(b, 48 + 8 * j); q++) l[j].push_back(U32(b, U32(b, 48 + 8 * j + 4) + 4 * q));
        return l;
    }
    // The vertex blocks and the lists rewritten in reverse order, the lists' padding filled with 0xAB.
    void Desordena()
    {
        std::string a = Arc();
        const uint32_t n = U32(a, 40);
        std::string cos;
        const size_t ini = 48 + 56 * size_t(n);
        for (uint32_t i = n; i-- > 0;) {
            const uint32_t nv = U32(a, 48 + 56 * i + 32), o = U32(a, 48 + 56 * i + 36);
            const std::string v = a.substr(o, 16 * size_t(nv));
            PosaU32Disposicio(a, 48 + 56 * i + 36, uint32_t(ini + cos.size()));
            cos += v;
        }
        ASSERT_EQ(a.size(), ini + cos.size()) << "a 2-D file without a Z section";
        tvtest::WriteFile(arcs + ".arc", a.substr(0, ini) + cos);
        std::string b = Nod();
        const uint32_t m = U32(b, 40);
        const size_t inl = 48 + 8 * size_t(m);
        std::string ll;
        for (uint32_t j = m; j-- > 0;) {
            const uint32_t k = U16(b, 48 + 8 * j), o = U32(b, 48 + 8 * j + 4);
            std::string l = b.substr(o, 4 * size_t(k));
            l.resize((l.size() + 7) / 8 * 8, char(0xAB));
            PosaU32Disposicio(b, 48 + 8 * j + 4, uint32_t(inl + ll.size()));
            ll += l;
        }
        tvtest::WriteFile(arcs + ".nod", b.substr(0, inl) + ll);
    }
    // The layout an edit writes.
    void ComprovaDisposicio()
    {
        const std::string a = Arc();
        const uint32_t n = U32(a, 40);
        size_t o = 48 + 56 * size_t(n);
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(U32(a, 48 + 56 * i + 36), o) << "arc " << i;
            o += 16 * size_t(U32(a, 48 + 56 * i + 32));
        }
        EXPECT_EQ(a.size(), o);
        const std::string b = Nod();
        const uint32_t m = U32(b, 40);
        o = 48 + 8 * size_t(m);
        for (uint32_t j = 0; j < m; j++) {
            EXPECT_EQ(U32(b, 48 + 8 * j + 4), o) << "node " << j;
            const size_t fi = o + 4 * size_t(U16(b, 48 + 8 * j));
            o = (fi + 7) / 8 * 8;
            EXPECT_EQ(b.substr(fi, o - fi), std::string(o - fi, '\0')) << "node " << j;
        }
        EXPECT_EQ(b.size(), o);
        EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    }
};

} // namespace

TEST_F(DisposicioCapa, AnAppendedArcLaysTheFilesOutAgain)
{
    arcs = FesArcs("a", giratest::Xarxa(91, 2));
    Desordena();
    std::vector<std::string> v = Vertexs();
    std::vector<std::vector<uint32_t>> l = Llistes();
    // A free line inside a cell: a new arc and two new end nodes.
    std::vector<PUNT_2D> p{{1, 1}, {2, 2}, {3, 1}};
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(AfegeixArc(nullptr, (arcs + ".arc").c_str(), p.data(), uint32_t(p.size()), nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, opcions),
              0)
        << Caixes();
    ComprovaDisposicio();
    const uint32_t n = uint32_t(v.size());
    v.push_back(std::string(reinterpret_cast<const char *>(p.data()), 16 * p.size()));
    EXPECT_TRUE(Vertexs() == v);
    l.push_back({n});
    l.push_back({n});
    EXPECT_TRUE(Llistes() == l);
}

TEST_F(DisposicioCapa, AJoinLaysTheFilesOutAgain)
{
    arcs = FesArcs("u", giratest::Xarxa(92, 2));
    // Two free lines meeting end to end: a pseudo-node between them.
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    std::vector<PUNT_2D> p{{1, 1}, {2, 2}}, q{{2, 2}, {3, 1}, {4, 1.5}};
    for (std::vector<PUNT_2D> *x : {&p, &q})
        ASSERT_EQ(AfegeixArc(nullptr, (arcs + ".arc").c_str(), x->data(), uint32_t(x->size()), nullptr, 0, nullptr, nullptr, 0, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, opcions),
                  0)
            << Caixes();
    Desordena();
    std::vector<std::string> v = Vertexs();
    std::vector<std::vector<uint32_t>> l = Llistes();
    const uint32_t n = uint32_t(v.size());
    ASSERT_EQ(UneixArcs(nullptr, (arcs + ".arc").c_str(), n - 2, n - 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, opcions),
              0)
        << Caixes();
    ComprovaDisposicio();
    // The last arc and the pseudo-node (the second last node, the lines' shared end) go; the kept arc runs
    // through the shared vertex once.
    const std::vector<PUNT_2D> unit{{1, 1}, {2, 2}, {3, 1}, {4, 1.5}};
    v.pop_back();
    v.back() = std::string(reinterpret_cast<const char *>(unit.data()), 16 * unit.size());
    EXPECT_TRUE(Vertexs() == v);
    ASSERT_EQ(l.size() >= 3, true);
    ASSERT_EQ(l[l.size() - 2], (std::vector<uint32_t>{n - 2, n - 1}));
    l.erase(l.end() - 2);
    l.back() = {n - 2};
    EXPECT_TRUE(Llistes() == l);
}
