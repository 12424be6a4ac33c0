/*
 * Exercises binary searches over fixed-size records in a file, running each test once on a disk
 * file and once on a file held in memory. A test writes its keys into a temporary file, and a
 * searcher object opens it and turns integer keys into the text the records hold. The compare
 * callback counts its calls, which lets the tests check the cost of a search as well as its
 * result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/cercfitx.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "testenv.h"

namespace {

// Shared by all searches; only AmbPista resets it, so read it straight after that call.
int g_lectures = 0;

// Keys are 4-digit texts; the comparison counts the keys read.
int ComparaText(const void *clau, const void *llegida)
{
    g_lectures++;
    // In the file the key is followed directly by '>', so strcmp relies on the search handing over
    // a terminated copy of the four bytes.
    return strcmp((const char *)clau, (const char *)llegida);
}

// Record i starts at 5 + 9 * i and its key two bytes later, so the key of record 2 is at byte 25.
const uint32_t kCapcalera = 5, kRegistre = 9, kOffset = 2, kClau = 4;

// A file of a 5-byte header and 9-byte records holding their key at byte 2.
std::string FitxerRegistres(const std::vector<int> &claus)
{
    std::string dir = tvtest::NewFolder("records");
    std::string dades = "HEADR";
    for (int c : claus) {
        char reg[16];
        // Zero padding makes text order match numeric order; without it "10" would sort before
        // "9".
        snprintf(reg, sizeof reg, "<<%04d>>|", c);
        dades.append(reg, kRegistre);
    }
    tvtest::WriteFile(dir + "/r.bin", dades);
    return compat::WindowsPath(dir + "/r.bin");
}

// The six searches, on disk or in memory.
struct Cercador {
    // Selects which of the two handles is opened and used; the other stays null.
    bool memoria;
    FILE *f = nullptr;
    FITXER_MEMORIA *fm = nullptr;
    int32_t n = 0;
    Cercador(bool en_memoria, const std::string &cami, int32_t registres) : memoria(en_memoria), n(registres)
    {
        if (memoria) fm = ObreFitxerMemoria(cami.c_str(), "rb");
        else f = ObreFitxer(cami.c_str(), "rb");
    }
    // The object owns the handle it opened, so it must not be copied.
    ~Cercador()
    {
        if (f) fclose(f);
        TancaFitxerMemoria(fm);
    }
    int32_t AmbPista(int clau, int32_t pista)
    {
        char k[8];
        snprintf(k, sizeof k, "%04d", clau);
        g_lectures = 0;
        return memoria ? CercaBinariaFitxerMemoriaAmbPista(k, fm, kOffset, n, kRegistre, kClau, kCapcalera, ComparaText, pista)
                       : CercaBinariaFitxerAmbPista(k, f, kOffset, n, kRegistre, kClau, kCapcalera, ComparaText, pista);
    }
    int32_t Exacta(int clau, int32_t pista)
    {
        char k[8];
        snprintf(k, sizeof k, "%04d", clau);
        return memoria ? CercaBinariaExactaFitxerMemoria(k, fm, kOffset, n, kRegistre, kClau, kCapcalera, ComparaText, pista)
                       : CercaBinariaExactaFitxer(k, f, kOffset, n, kRegistre, kClau, kCapcalera, ComparaText, pista);
    }
    int32_t Iguals(int clau, int32_t pista, int32_t *compte)
    {
        char k[8];
        snprintf(k, sizeof k, "%04d", clau);
        return memoria ? CercaBinariaRegistresIgualsFitxerMemoria(k, fm, kOffset, n, kRegistre, kClau, kCapcalera,
                                                                  ComparaText, pista, compte)
                       : CercaBinariaRegistresIgualsFitxer(k, f, kOffset, n, kRegistre, kClau, kCapcalera, ComparaText,
                                                           pista, compte);
    }
};

} // namespace

class CercaFitxer : public ::testing::TestWithParam<bool> {};

TEST_P(CercaFitxer, SmallFileCases)
{
    std::string cami = FitxerRegistres({10, 20, 20, 20, 30});
    Cercador c(GetParam(), cami, 5);
    // Without a hint the first probe is the middle record, index 2, so key 20 costs one read. Key
    // 5 with hint 0 and key 35 with hint 4 also need one, as there is nothing beyond those ends.
    struct Cas {
        int clau;
        int32_t pista, resultat;
        int lectures; // -1: not checked
    } casos[] = {
        {20, -1, 2, 1}, {25, -1, 3, -1}, {5, -1, -1, -1}, {35, -1, 4, -1},
        {5, 0, -1, 1},  {35, 4, 4, 1},   {10, 4, 0, 4},   {20, 7, 2, 1}, // a hint beyond the end is no hint
        {25, 1, 3, -1}, {15, 3, 0, -1},  {30, 0, 4, -1},
    };
    for (const Cas &k : casos) {
        EXPECT_EQ(c.AmbPista(k.clau, k.pista), k.resultat) << k.clau << " hint " << k.pista;
        if (k.lectures >= 0) {
            EXPECT_EQ(g_lectures, k.lectures) << k.clau << " hint " << k.pista;
        }
    }
    EXPECT_EQ(c.Exacta(25, -1), -1);
    EXPECT_EQ(c.Exacta(30, 2), 4);
    int32_t compte = -5;
    // The first record of the run is wanted here, index 1, although the plain search above stops
    // at 2.
    EXPECT_EQ(c.Iguals(20, -1, &compte), 1);
    EXPECT_EQ(compte, 3);
    EXPECT_EQ(c.Iguals(30, 0, &compte), 4);
    EXPECT_EQ(compte, 1);
    EXPECT_EQ(c.Iguals(21, -1, &compte), -1);
    EXPECT_EQ(compte, 0);

    Cercador buit(GetParam(), cami, 0);
    EXPECT_EQ(buit.AmbPista(20, -1), -1);
    // With no records the search must answer without reading a key, even though the file holds
    // five.
    EXPECT_EQ(g_lectures, 0);
}

TEST_P(CercaFitxer, AgreesWithTheStandardSearchFromAnyHint)
{
    std::mt19937 rng(7);
    for (int prova = 0; prova < 30; prova++) {
        std::vector<int> claus(rng() % 60);
        // Stored keys are even, so every odd key searched for is absent and falls in a gap or
        // outside.
        for (int &k : claus) k = (int)(rng() % 100) * 2;
        std::sort(claus.begin(), claus.end());
        std::string cami = FitxerRegistres(claus);
        Cercador c(GetParam(), cami, (int32_t)claus.size());
        for (int i = 0; i < 40; i++) {
            // Ranges from -2 to 202, past both ends of the stored 0 to 198. A negative key becomes
            // "-002", which still sorts first because '-' precedes the digits.
            int clau = (int)(rng() % 205) - 2;
            int32_t pista = (int32_t)(rng() % (claus.size() + 3)) - 1;
            int32_t r = c.AmbPista(clau, pista);
            auto alt = std::upper_bound(claus.begin(), claus.end(), clau);
            bool hi_es = std::binary_search(claus.begin(), claus.end(), clau);
            if (hi_es) {
                // Stops the test here, since a negative r would index outside the vector below.
                ASSERT_GE(r, 0);
                EXPECT_EQ(claus[r], clau);
                int32_t compte = 0;
                int32_t primer = c.Iguals(clau, pista, &compte);
                EXPECT_EQ(primer, std::lower_bound(claus.begin(), claus.end(), clau) - claus.begin());
                EXPECT_EQ(compte, std::count(claus.begin(), claus.end(), clau));
            } else {
                EXPECT_EQ(r, (int32_t)(alt - claus.begin()) - 1) << clau << " hint " << pista;
                EXPECT_EQ(c.Exacta(clau, pista), -1);
            }
        }
    }
}

TEST_P(CercaFitxer, HintNextToTheAnswerCostsFewReads)
{
    std::vector<int> claus;
    for (int i = 0; i < 1000; i++) claus.push_back(i * 3);
    std::string cami = FitxerRegistres(claus);
    Cercador c(GetParam(), cami, 1000);
    EXPECT_EQ(c.AmbPista(501 * 3, 500), 501);
    // An unhinted search of 1000 records can take ten reads, so this bound shows that the hint is
    // used.
    EXPECT_LE(g_lectures, 4);
    EXPECT_EQ(c.AmbPista(499 * 3 + 1, 500), 499);
    // Key 1498 lies between 1497 at index 499 and 1500 at index 500. Reading those two neighbours
    // settles the answer, so no further read is allowed.
    EXPECT_EQ(g_lectures, 2);
}

INSTANTIATE_TEST_SUITE_P(DiscIMemoria, CercaFitxer, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Memory") : std::string("Disk"); });
