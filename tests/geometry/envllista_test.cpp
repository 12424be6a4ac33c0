// The envelopes of a list of files and the index file kept beside the list: its layout, the window of a
// query, staleness by the list's time, and damaged indexes read as outside input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ajuts_envfitxer.h"
#include "general/datfitx.h"
#include "vector/envllista.h"

namespace {

using envtest::Env4;
using envtest::EsperaEnvolupant;
using envtest::kV4;

class EnvolupantLlista : public envtest::EnvolupantFitxer {
protected:
    // A raster t<i>.img whose REL gives the envelope.
    void Raster(int i, const Env4 &e)
    {
        const std::string b = "t" + std::to_string(i);
        tvtest::WriteFile(dir + "/" + b + ".img", "x");
        Rel(b + "I.rel", std::string(kV4) + "[EXTENT]\r\nMinX=" + Num(e.MinX) + "\r\nMaxX=" + Num(e.MaxX) +
                             "\r\nMinY=" + Num(e.MinY) + "\r\nMaxY=" + Num(e.MaxY) + "\r\n");
    }
    static std::string Num(double v)
    {
        char b[64];
        snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
    // A list of the rasters 0 .. n-1 (relative names, one per line) with a fixed last-write time.
    void Llista(const std::string &nom, int n)
    {
        std::string text;
        for (int i = 0; i < n; i++) text += "t" + std::to_string(i) + ".img\r\n";
        tvtest::WriteFile(dir + "/" + nom, text);
        ASSERT_EQ(PosaDataModificacioFitxer(P(nom).c_str(), 2024, 3, 1, 12, 0, 0), 0);
    }
    std::vector<uint8_t> Bytes(const std::string &nom)
    {
        std::string s = tvtest::ReadFile(dir + "/" + nom);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    // Puts damaged bytes in the index and gives it the list's time again, so that only its content is wrong.
    void EscriuIndex(const std::string &llista, const std::string &index, const std::vector<uint8_t> &b)
    {
        tvtest::WriteFile(dir + "/" + index, std::string(b.begin(), b.end()));
        ASSERT_EQ(CopiaDatesFitxer(P(llista).c_str(), P(index).c_str()), 0);
    }
};

struct Resultat {
    ENVOLUPANT *e = nullptr;
    char **noms = nullptr;
    uint32_t n = 0;
    ~Resultat() { Buida(); }
    void Buida()
    {
        free(e);
        if (noms) free(noms[0]);
        free(noms);
        e = nullptr;
        noms = nullptr;
        n = 0;
    }
};

uint32_t U32(const std::vector<uint8_t> &b, size_t o) { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | (uint32_t)b[o + 3] << 24; }
double F64(const std::vector<uint8_t> &b, size_t o)
{
    uint64_t u = 0;
    for (int i = 7; i >= 0; i--) u = u << 8 | b[o + i];
    double d;
    memcpy(&d, &u, 8);
    return d;
}

// The number i of a name ending in "t<i>.img".
int Numero(const std::string &nom) { return atoi(nom.c_str() + nom.rfind('t') + 1); }

TEST(NomIndexEnv, LastCharacterBecomesBrace)
{
    struct Cas {
        const char *llista, *index;
    } casos[] = {{"mosaic.txt", "mosaic.tx{"}, {"C:\\d\\a", "C:\\d\\{"}, {"x{", nullptr}, {"", nullptr}};
    for (const Cas &c : casos) {
        char *n = DonaNomFitxerIndexEnv(c.llista);
        if (c.index) {
            EXPECT_STREQ(n, c.index) << c.llista;
        }
        else EXPECT_EQ(n, nullptr) << c.llista;
        free(n);
    }
    EXPECT_EQ(DonaNomFitxerIndexEnv(nullptr), nullptr);
}

TEST_F(EnvolupantLlista, IndexOfTwoFilesHasTheDocumentedLayout)
{
    Raster(0, {10, 20, 5, 8});
    Raster(1, {0, 4, 1, 3});
    Llista("a.txt", 2);
    Resultat r;
    r.e = DonaEnvolupantsLlistaFitxers(P("a.txt").c_str(), &r.noms, &r.n, nullptr, 1, 1);
    ASSERT_NE(r.e, nullptr) << geotest::DarreraCaixa();
    ASSERT_EQ(r.n, 2u);
    // List order in the result.
    EsperaEnvolupant(r.e[0], {10, 20, 5, 8}, "first listed");
    EsperaEnvolupant(r.e[1], {0, 4, 1, 3}, "second listed");
    EXPECT_EQ(std::string(r.noms[0]), P("t0.img"));
    EXPECT_EQ(std::string(r.noms[1]), P("t1.img"));

    const std::vector<uint8_t> b = Bytes("a.tx{");
    // "t0.img" relative to the index's folder: m = 7.
    const uint32_t m = 7;
    ASSERT_EQ(b.size(), 48u + 2 * 40 + 4 + 2 * m + 8);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("ENV 2.1\0", 8));
    EXPECT_EQ(U32(b, 40), 2u);
    EXPECT_EQ(F64(b, 8), 0);
    EXPECT_EQ(F64(b, 16), 20);
    EXPECT_EQ(F64(b, 24), 1);
    EXPECT_EQ(F64(b, 32), 8);
    // Stored by MinY: t1 first.
    EXPECT_EQ(F64(b, 48 + 16), 1);
    EXPECT_EQ(F64(b, 48 + 32 + 16), 5);
    EXPECT_EQ(F64(b, 112), 3); // running maximum
    EXPECT_EQ(F64(b, 120), 8);
    EXPECT_EQ(U32(b, 128), m);
    EXPECT_EQ(std::string((const char *)&b[132]), "t1.img");
    EXPECT_EQ(std::string((const char *)&b[132 + m]), "t0.img");
    EXPECT_EQ(U32(b, 132 + 2 * m), 1u);
    EXPECT_EQ(U32(b, 136 + 2 * m), 0u);
    // The index carries the list's last-write time.
    EXPECT_EQ(DiferenciaDatesFitxersExacta(P("a.txt").c_str(), P("a.tx{").c_str()), 0);

    // Read back from the index, the same entries in list order, and its header gives the union.
    Resultat l;
    l.e = LlegeixIndexEnv(P("a.txt").c_str(), &l.noms, &l.n, nullptr);
    ASSERT_NE(l.e, nullptr);
    ASSERT_EQ(l.n, 2u);
    EsperaEnvolupant(l.e[0], {10, 20, 5, 8}, "index, first");
    EXPECT_EQ(std::string(l.noms[1]), P("t1.img"));
    ENVOLUPANT u;
    EXPECT_EQ(LlegeixEnvolupantIndexEnv(&u, P("a.txt").c_str()), 0);
    EsperaEnvolupant(u, {0, 20, 1, 8}, "header");
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
}

TEST_F(EnvolupantLlista, StaleIndexIsRebuiltAndCurrentOneKeptEvenWhenADataFileChanged)
{
    Raster(0, {0, 1, 0, 1});
    Llista("s.txt", 1);
    ASSERT_EQ(ActualitzaIndexEnv(P("s.txt").c_str()), 0);
    const uint64_t calculats = DonaNombreEnvolupantsCalculatsLlista();

    // The data file changes, the list does not: the index still answers, with the old envelope.
    Raster(0, {0, 9, 0, 9});
    Resultat r;
    r.e = DonaEnvolupantsLlistaFitxers(P("s.txt").c_str(), &r.noms, &r.n, nullptr, 1, 1);
    ASSERT_NE(r.e, nullptr);
    EsperaEnvolupant(r.e[0], {0, 1, 0, 1}, "current index");
    EXPECT_EQ(DonaNombreEnvolupantsCalculatsLlista(), calculats);

    // Within a minute of the index the list still counts as unchanged; a minute or more makes it stale.
    struct Cas {
        int minut, segon;
        Env4 esperat;
    } casos[] = {{0, 59, {0, 1, 0, 1}}, {1, 0, {0, 9, 0, 9}}};
    for (const Cas &c : casos) {
        ASSERT_EQ(PosaDataModificacioFitxer(P("s.txt").c_str(), 2024, 3, 1, 12, c.minut, c.segon), 0);
        r.Buida();
        r.e = DonaEnvolupantsLlistaFitxers(P("s.txt").c_str(), &r.noms, &r.n, nullptr, 1, 1);
        ASSERT_NE(r.e, nullptr);
        EsperaEnvolupant(r.e[0], c.esperat, std::to_string(c.segon));
    }
    // The rebuilt index took the list's new time.
    EXPECT_EQ(DiferenciaDatesFitxersExacta(P("s.txt").c_str(), P("s.tx{").c_str()), 0);
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
}

TEST_F(EnvolupantLlista, QueryWindowHoldsEveryMeetingFile)
{
    // File i spans Y from i to i + 3; in the list w2.txt a last file spans nearly everything, so that the
    // running maximum has to keep the window right.
    const int n = 150;
    std::vector<Env4> envs;
    for (int i = 0; i < n; i++) envs.push_back({0, 1, (double)i, i + 3.0});
    envs.push_back({0, 1, 20, 1000});
    for (int i = 0; i <= n; i++) Raster(i, envs[i]);
    Llista("w.txt", n);
    Llista("w2.txt", n + 1);
    ASSERT_EQ(ActualitzaIndexEnv(P("w.txt").c_str()), 0);
    ASSERT_EQ(ActualitzaIndexEnv(P("w2.txt").c_str()), 0);

    struct Cas {
        const char *llista;
        double miny, maxy;
        uint32_t maxim; // the window stays this small
    } casos[] = {{"w.txt", 50, 60, 20},      {"w.txt", 0, 2, 10},       {"w.txt", 140, 145, 20},
                 {"w.txt", 70.5, 70.6, 10},  {"w2.txt", 50, 60, n + 1}, {"w2.txt", 500, 600, n + 1},
                 {"w2.txt", 10, 12, n + 1}};
    for (const Cas &c : casos) {
        const std::string cas = std::string(c.llista) + " " + std::to_string(c.miny);
        ENVOLUPANT q{0, 1, c.miny, c.maxy};
        Resultat r;
        r.e = LlegeixIndexEnv(P(c.llista).c_str(), &r.noms, &r.n, &q);
        ASSERT_NE(r.e, nullptr) << cas;
        EXPECT_LE(r.n, c.maxim) << cas;
        // Every file that meets the query is in the window, in list order.
        std::vector<std::string> rebuts(r.noms, r.noms + r.n);
        const int llistats = std::string(c.llista) == "w.txt" ? n : n + 1;
        for (int i = 0; i < llistats; i++) {
            if (envs[i].MinY <= c.maxy && envs[i].MaxY >= c.miny) {
                EXPECT_NE(std::find(rebuts.begin(), rebuts.end(), P("t" + std::to_string(i) + ".img")), rebuts.end())
                    << cas << " misses file " << i;
            }
        }
        for (uint32_t k = 1; k < r.n; k++) EXPECT_LT(Numero(rebuts[k - 1]), Numero(rebuts[k])) << "list order";
    }
    // Wholly above or below every file: the single last or first stored entry.
    ENVOLUPANT amunt{0, 1, 5000, 6000}, avall{0, 1, -100, -50};
    Resultat a, b;
    a.e = LlegeixIndexEnv(P("w.txt").c_str(), &a.noms, &a.n, &amunt);
    b.e = LlegeixIndexEnv(P("w.txt").c_str(), &b.noms, &b.n, &avall);
    ASSERT_NE(a.e, nullptr);
    ASSERT_NE(b.e, nullptr);
    EXPECT_EQ(a.n, 1u);
    EsperaEnvolupant(a.e[0], {0, 1, 149, 152}, "above");
    EXPECT_EQ(b.n, 1u);
    EsperaEnvolupant(b.e[0], {0, 1, 0, 3}, "below");
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
}

TEST_F(EnvolupantLlista, HundredFilesAreReturnedWholeWhateverTheQuery)
{
    for (int i = 0; i < 100; i++) Raster(i, {0, 1, (double)i, i + 1.0});
    Llista("c.txt", 100);
    ASSERT_EQ(ActualitzaIndexEnv(P("c.txt").c_str()), 0);
    ENVOLUPANT q{0, 1, 10, 11};
    Resultat r;
    r.e = LlegeixIndexEnv(P("c.txt").c_str(), &r.noms, &r.n, &q);
    ASSERT_NE(r.e, nullptr);
    EXPECT_EQ(r.n, 100u);
}

TEST_F(EnvolupantLlista, DamagedIndexIsRefusedAndRebuilt)
{
    Raster(0, {10, 20, 5, 8});
    Raster(1, {0, 4, 1, 3});
    Llista("d.txt", 2);
    ASSERT_EQ(ActualitzaIndexEnv(P("d.txt").c_str()), 0);
    const std::vector<uint8_t> bo = Bytes("d.tx{");
    const size_t m = 7, noms = 132, posicions = 132 + 2 * m;
    struct Cas {
        const char *que;
        std::vector<uint8_t> b;
    };
    std::vector<Cas> casos;
    auto canvia = [&](const char *que, size_t o, std::vector<uint8_t> nous) {
        std::vector<uint8_t> b = bo;
        std::copy(nous.begin(), nous.end(), b.begin() + o);
        casos.push_back({que, b});
    };
    canvia("count beyond the file", 40, {0xff, 0xff, 0xff, 0x0f});
    canvia("count of three", 40, {3, 0, 0, 0});
    canvia("slot size beyond a path", 128, {0x00, 0x10, 0, 0});
    canvia("slot size of one", 128, {1, 0, 0, 0});
    canvia("name without terminator", noms, {'a', 'b', 'c', 'd', 'e', 'f', 'g'});
    canvia("position beyond the list", posicions, {2, 0, 0, 0});
    canvia("position named twice", posicions, {0, 0, 0, 0});
    canvia("major version 3", 4, {'3'});
    canvia("undefined header bound", 8, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf8, 0x7f});
    casos.push_back({"cut short", std::vector<uint8_t>(bo.begin(), bo.end() - 3)});
    {
        std::vector<uint8_t> b = bo;
        b.push_back(0);
        casos.push_back({"a byte too many", b});
    }
    for (const Cas &c : casos) {
        EscriuIndex("d.txt", "d.tx{", c.b);
        Resultat r;
        r.e = LlegeixIndexEnv(P("d.txt").c_str(), &r.noms, &r.n, nullptr);
        EXPECT_EQ(r.e, nullptr) << c.que;
        // The caller then builds it anew and gets every file right.
        r.Buida();
        EscriuIndex("d.txt", "d.tx{", c.b);
        r.e = DonaEnvolupantsLlistaFitxers(P("d.txt").c_str(), &r.noms, &r.n, nullptr, 1, 1);
        ASSERT_NE(r.e, nullptr) << c.que;
        ASSERT_EQ(r.n, 2u) << c.que;
        EsperaEnvolupant(r.e[1], {0, 4, 1, 3}, c.que);
        EXPECT_EQ(Bytes("d.tx{"), bo) << c.que;
    }
}

TEST_F(EnvolupantLlista, ListWithoutIndexOrWithEmptyEnvelopeIsComputedFileByFile)
{
    Raster(0, {10, 20, 5, 8});
    Raster(1, {0, 4, 1, 3});
    // A name ending in '{' has no index: the builder fails without a message, the envelope is still found.
    Llista("l.tx{", 2);
    EXPECT_EQ(ActualitzaIndexEnv(P("l.tx{").c_str()), 1);
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantLlistaFitxers(&e, P("l.tx{").c_str()), 0);
    EsperaEnvolupant(e, {0, 20, 1, 8}, "file by file");
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();

    // One file without an envelope: the index is written with an empty header envelope, which no reader
    // takes.
    tvtest::WriteFile(dir + "/u.txt", "nothing.img\r\n");
    tvtest::WriteFile(dir + "/nothingI.rel", std::string(kV4) + "[EXTENT]\r\nMinX=1\r\n");
    OblidaFitxerINI(P("nothingI.rel").c_str());
    EXPECT_EQ(ActualitzaIndexEnv(P("u.txt").c_str()), 0);
    EXPECT_EQ(LlegeixEnvolupantIndexEnv(&e, P("u.txt").c_str()), 1);
    Resultat r;
    r.e = LlegeixIndexEnv(P("u.txt").c_str(), &r.noms, &r.n, nullptr);
    EXPECT_EQ(r.e, nullptr);

    // An empty list gives nothing, without a message.
    tvtest::WriteFile(dir + "/buida.txt", "");
    EXPECT_EQ(ActualitzaIndexEnv(P("buida.txt").c_str()), 1);
    EXPECT_EQ(CalculaEnvolupantLlistaFitxers(&e, P("buida.txt").c_str()), 1);
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
}

TEST(UneixVectorEnvolupants, TakesTheOuterBounds)
{
    const ENVOLUPANT v[] = {{0, 1, 0, 1}, {-2, 0.5, 3, 4}, {0, 7, -1, 0}};
    ENVOLUPANT e;
    UneixVectorEnvolupants(&e, v, 3);
    EsperaEnvolupant(e, {-2, 7, -1, 4}, "union");
    UneixVectorEnvolupants(&e, v, 1);
    EsperaEnvolupant(e, {0, 1, 0, 1}, "one");
}

} // namespace
