// The graphic identifier of a table record as the editing code reads it, and an element's records taken
// out of a table with the higher numbers lowered.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/diarirev.h"
#include "general/missatge.h"
#include "testenv.h"
#include "topo/GiraArc_es.h"

namespace {

// A table description in memory with one numeric field of 5 bytes after the deletion flag.
struct TaulaMemoria {
    std::vector<CAMP_BDXP> camps = std::vector<CAMP_BDXP>(1);
    BDXP t{};
    TaulaEdicioGiraArc o;
    explicit TaulaMemoria(bool amb_id)
    {
        camps[0].BytesAcumulats = 1;
        camps[0].BytesPerCamp = 5;
        t.ncamps = 1;
        t.Camp = camps.data();
        t.IdGrafic = amb_id ? 0 : 1;
        o.t = &t;
    }
    ~TaulaMemoria() { o.t = nullptr; } // nothing opened: nothing for the editing table to close
};

} // namespace

TEST(TaulaEdicioGiraArcId, TheIdentifierOrNoneWhenTheTableHasNoSuchField)
{
    TaulaMemoria amb(true), sense(false);
    EXPECT_EQ(amb.o.Id("    42"), 42);
    EXPECT_EQ(amb.o.Id("      "), -1);
    EXPECT_EQ(amb.o.Id(" "), -1); // a record shorter than its fields
    EXPECT_EQ(sense.o.Id("    42"), -1);
}

// Whether a number written as "%*llu" in the field (its last digits when wider) would leave a record as it
// is.
TEST(TaulaEdicioGiraArcId, ANumberIsFoundAsPrintfWritesIt)
{
    TaulaMemoria amb(true);
    amb.t.BytesPerRegistre = 6;
    const struct {
        const char *registre;
        uint64_t x;
        bool igual;
    } casos[] = {
        {"    42", 42, true},   {"    42", 43, false}, {"   042", 42, false}, {" 42   ", 42, false}, {"     0", 0, true},
        {" 00000", 0, false},   {"      ", 0, false},  {"  4 2 ", 42, false}, {" 12345", 12345, true}, {" 23456", 123456, true},
        {" 03456", 103456, true}, {" 12345", 123456, false},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.registre);
        EXPECT_EQ(amb.o.TeEnter(reinterpret_cast<const uint8_t *>(c.registre), 0, c.x), c.igual);
        std::string r = c.registre;
        amb.o.PosaEnter(r, 0, c.x);
        EXPECT_EQ(r == c.registre, c.igual);
    }
}

namespace {

// A DBF file of fields ID_GRAFIC N(3) and NOM C(2), its records given as their 5 bytes.
std::string TaulaIdNom(const std::vector<std::string> &registres)
{
    std::string b(32, '\0');
    b[0] = 3;
    const uint32_t n = uint32_t(registres.size());
    for (int i = 0; i < 4; i++) b[4 + i] = char(n >> (8 * i));
    b[8] = char(32 * 2 + 33);
    b[10] = 6;
    for (const auto &[nom, tipus, amplada] : {std::tuple<const char *, char, int>{"ID_GRAFIC", 'N', 3}, {"NOM", 'C', 2}}) {
        std::string d(32, '\0');
        memcpy(&d[0], nom, strlen(nom));
        d[11] = tipus;
        d[16] = char(amplada);
        b += d;
    }
    b += '\x0D';
    for (const std::string &r : registres) b += " " + r;
    return b + '\x1A';
}

} // namespace

// Element k's records go wherever they lie and every number above k is lowered, read as "%u" reads it
// (a number padded with zeros or set to the left) and written back right-aligned; the others keep their
// bytes. The last element's records at the end of the table leave the rest as it was.
TEST(TaulaEdicioGiraArcEsborra, TheElementsRecordsGoAndTheHigherNumbersAreLowered)
{
    struct Cas {
        const char *nom;
        uint32_t k;
        std::vector<std::string> abans, despres;
        uint32_t esborrats;
    };
    const std::vector<Cas> casos = {
        {"the last element, two records", 2, {"  0a ", "  1b ", "  1c ", "  2d ", "  2e "}, {"  0a ", "  1b ", "  1c "}, 2},
        {"out of order", 1, {"  2a ", "  0b ", "  3c ", "  1d ", "  2e "}, {"  1a ", "  0b ", "  2c ", "  1e "}, 1},
        {"an element without records", 1, {"  0a ", "  2b ", "  3c "}, {"  0a ", "  1b ", "  2c "}, 0},
        {"cells as %u reads them", 2, {"007a ", "001b ", "3  c ", "   d ", "02 e "}, {"  6a ", "001b ", "  2c ", "   d "}, 1},
        {"the first element", 0, {"  0a ", "  0b ", "  1c ", "999d "}, {"  0c ", "998d "}, 2},
    };
    const std::string dir = tvtest::NewFolder("taula_esborra"), nom = dir + "/t.dbf";
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::WriteFile(nom, TaulaIdNom(c.abans));
        BDXP *t = LlegeixCapcaleraBDXP(compat::WindowsPath(nom).c_str(), 0);
        ASSERT_NE(t, nullptr);
        t->IdGrafic = 0;
        uint32_t esborrats = 99;
        {
            TaulaEdicioGiraArc o;
            o.t = o.donada = t;
            o.mode_acces = t->ModeAcces;
            ASSERT_TRUE(o.ObreFitxer());
            EXPECT_TRUE(EsborraRegistresElementGiraArc(&o, c.k, &esborrats));
            EXPECT_EQ(t->nRegistres, uint32_t(c.despres.size()));
        }
        TancaIAlliberaBDXP(t);
        EXPECT_EQ(esborrats, c.esborrats);
        EXPECT_EQ(tvtest::ReadFile(nom), TaulaIdNom(c.despres));
    }
    std::filesystem::remove_all(dir);
}

namespace {

// The ranges a journal holds, as offset and original bytes (its 'R' records).
std::vector<std::pair<uint64_t, std::string>> RangsDiari(const std::string &j)
{
    std::vector<std::pair<uint64_t, std::string>> r;
    for (size_t p = 32; p + 28 <= j.size();) {
        uint64_t a = 0;
        uint32_t n = 0;
        for (int i = 7; i >= 0; i--) a = a << 8 | uint8_t(j[p + 8 + size_t(i)]);
        for (int i = 3; i >= 0; i--) n = n << 8 | uint8_t(j[p + 20 + size_t(i)]);
        if (j[p] == 'R') r.push_back({a, j.substr(p + 24, n)});
        p += 28 + n;
    }
    return r;
}

} // namespace

// Records rewritten where they lie (some changed, two appended) and the last element's records taken out
// write what writing the whole new image of the file writes, and journal the same original bytes.
TEST(TaulaEdicioGiraArcEsborra, RecordsChangedInPlaceWriteWhatTheWholeImageWrites)
{
    const std::string dir = tvtest::NewFolder("taula_pedacos");
    std::vector<std::string> abans;
    for (int i = 0; i < 300; i++) abans.push_back(FormataText("%3d%c ", i, 'a' + i % 26));
    std::vector<std::string> canviats = abans;
    canviats[3] = "  3A ";
    canviats[4] = "  4B ";
    canviats[100] = "100C ";
    canviats[250] = "250D ";
    canviats.push_back("300x ");
    canviats.push_back("300y ");
    const std::vector<std::string> sense_darrer(abans.begin(), abans.end() - 1);
    for (const auto &despres : {canviats, sense_darrer}) {
        std::vector<std::vector<std::pair<uint64_t, std::string>>> diaris;
        for (const bool sencer : {false, true}) {
            SCOPED_TRACE(sencer);
            const std::string nom = dir + (sencer ? "/sencer.dbf" : "/taula.dbf"), w = compat::WindowsPath(nom);
            tvtest::WriteFile(nom, TaulaIdNom(abans));
            DiariReversio d(w.c_str());
            d.Registra(w.c_str());
            {
                ActivaDiariReversio actiu(&d);
                if (sencer) {
                    const std::string b = TaulaIdNom(despres);
                    FILE *f = fopen(nom.c_str(), "r+b");
                    ASSERT_NE(f, nullptr);
                    EXPECT_TRUE(EscriuSencerGiraArc(f, w.c_str(), std::vector<uint8_t>(b.begin(), b.end())));
                    fclose(f);
                } else {
                    BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
                    ASSERT_NE(t, nullptr);
                    t->IdGrafic = 0;
                    {
                        TaulaEdicioGiraArc o;
                        o.t = o.donada = t;
                        o.mode_acces = t->ModeAcces;
                        ASSERT_TRUE(o.ObreFitxer());
                        if (despres.size() < abans.size()) {
                            EXPECT_TRUE(EsborraRegistresElementGiraArc(&o, 299));
                        } else {
                            std::vector<std::string> r;
                            for (const std::string &x : despres) r.push_back(" " + x);
                            EXPECT_TRUE(ReescriuRegistresGiraArc(t, r));
                        }
                    }
                    TancaIAlliberaBDXP(t);
                }
            }
            diaris.push_back(RangsDiari(tvtest::ReadFile(nom + ".rev")));
            EXPECT_TRUE(d.Confirma());
            EXPECT_EQ(tvtest::ReadFile(nom), TaulaIdNom(despres));
        }
        EXPECT_FALSE(diaris[0].empty());
        EXPECT_TRUE(diaris[0] == diaris[1]);
    }
    std::filesystem::remove_all(dir);
}
