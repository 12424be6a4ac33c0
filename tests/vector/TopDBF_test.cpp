// Lists of record buffers (growing, resizing, widening one field, copying) and the records of one graphic
// identifier read from a table sorted by it; the ordering and nearest-point helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../dbf/dbf_util.h"
#include "dbf/CapcaDBF.h"
#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/TopDBF.h"
#include "vector/ordvec.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> TextsLlista(char **llista, uint32_t n, size_t mida)
{
    std::vector<std::string> s;
    for (uint32_t i = 0; i < n; i++) s.emplace_back(llista[i] ? std::string(llista[i], mida) : "(null)");
    return s;
}

class TopDBF : public vectest::Carpeta {
protected:
    TopDBF() : Carpeta("topdbf") {}
};

TEST_F(TopDBF, WideningAFieldInEveryBuffer)
{
    // Records of a flag byte, a numeric field of width 5, a text field of width 5 and a text field of width 2.
    CAMP_BDXP camps[3] = {};
    camps[0].tipus = 'N';
    camps[0].BytesPerCamp = 5;
    camps[0].BytesAcumulats = 1;
    camps[1].tipus = 'C';
    camps[1].BytesPerCamp = 5;
    camps[1].BytesAcumulats = 6;
    camps[2].tipus = 'C';
    camps[2].BytesPerCamp = 2;
    camps[2].BytesAcumulats = 11;
    BDXP *t = (BDXP *)calloc(1, sizeof(BDXP));
    ASSERT_NE(t, nullptr);
    t->ncamps = 3;
    t->Camp = camps;
    t->BytesPerRegistre = 13;
    struct Cas {
        uint32_t camp, amplada;
        std::vector<std::string> esperat;
    } casos[] = {
        // A number stays right-aligned: the blanks go before it.
        {0, 8, {"       12AB   zz", "      345CDE  yy"}},
        // A text keeps its start: the blanks go after it.
        {1, 8, {"    12AB      zz", "   345CDE     yy"}},
        {2, 3, {"    12AB   zz ", "   345CDE  yy "}},
        // Narrower or the same: nothing changes.
        {0, 4, {"    12AB   zz", "   345CDE  yy"}},
        {1, 5, {"    12AB   zz", "   345CDE  yy"}},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(std::to_string(c.camp) + " to " + std::to_string(c.amplada));
        uint32_t n = 2;
        char **llista = CreaLlistaBuffers(n, 13, 0);
        ASSERT_NE(llista, nullptr);
        memcpy(llista[0], "    12AB   zz", 13);
        memcpy(llista[1], "   345CDE  yy", 13);
        ASSERT_EQ(EixamplaCampLlistaBuffers(&llista, n, t, c.camp, c.amplada), 0);
        EXPECT_EQ(TextsLlista(llista, n, c.esperat[0].size()), c.esperat);
        AlliberaLlistaBuffers(&n, &llista);
    }
    EXPECT_EQ(EixamplaCampLlistaBuffers(nullptr, 0, t, 0, 9), 0); // an empty list
    EXPECT_TRUE(tvtest::User().boxes.empty());
    free(t);
}

} // namespace

namespace {

TEST_F(TopDBF, GrowingResizingAndCopyingLists)
{
    uint32_t n = 2;
    char **llista = CreaLlistaBuffers(n, 4, LLISTA_BUFFERS_EN_BLANC);
    ASSERT_NE(llista, nullptr);
    memcpy(llista[0], "abcd", 4);
    ASSERT_EQ(AmpliaLlistaBuffers(&llista, 2, 4, 4, LLISTA_BUFFERS_EN_BLANC), 0);
    n = 4;
    EXPECT_EQ(TextsLlista(llista, n, 4), (std::vector<std::string>{"abcd", "    ", "    ", "    "}));
    ASSERT_EQ(ReassignaLlistaBuffersAmbZeros(&llista, n, 4, 6), 0);
    EXPECT_EQ(TextsLlista(llista, 1, 6)[0], std::string("abcd\0\0", 6));
    ASSERT_EQ(ReassignaLlistaBuffers(&llista, n, 2), 0);
    EXPECT_EQ(TextsLlista(llista, 1, 2)[0], "ab");
    char **copia = nullptr;
    uint32_t n_copies = 9;
    ASSERT_EQ(CopiaLlistaBuffers(llista, n, &copia, &n_copies, 2), 0);
    EXPECT_EQ(n_copies, 4u);
    EXPECT_EQ(TextsLlista(copia, n_copies, 2), (std::vector<std::string>{"ab", "  ", "  ", "  "}));
    EXPECT_NE(copia[0], llista[0]);
    EXPECT_EQ(CopiaLlistaBuffers(llista, n, nullptr, &n_copies, 2), 1);
    AlliberaLlistaBuffers(&n_copies, &copia);
    AlliberaLlistaBuffers(&n, &llista);
    EXPECT_EQ(llista, nullptr);
    // A count of 0 leaves the array alone.
    char *sol = nullptr;
    char **buida = &sol;
    uint32_t zero = 0;
    AlliberaLlistaBuffers(&zero, &buida);
    EXPECT_EQ(buida, &sol);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(TopDBF, RecordsOfOneGraphicIdentifier)
{
    // Identifiers 0, 0, 1, 3 in a table sorted by them, with a name beside each.
    std::string cami = dir + "/t.dbf";
    tvtest::WriteFile(cami, dbftest::FesDBF({{"ID_GRAFIC", 'N', 5}, {"NOM", 'C', 4}},
                                            {"    0alfa", "    0beta", "    1gama", "    3delt"}) +
                                "\x1A");
    BDXP *t = LlegeixCapcaleraBDXP(tvtest::W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    t->IdGrafic = 0;
    struct Cas {
        uint32_t id;
        std::vector<std::string> registres;
    } casos[] = {
        {0, {"     0alfa", "     0beta"}}, {1, {"     1gama"}}, {2, {}}, {3, {"     3delt"}}, {7, {}},
    };
    // Whole records, their flag byte first. Without a capacity a new list each time; with one, a list grown only when it must.
    char **llista = nullptr;
    uint32_t capacitat = 0;
    for (bool amb_capacitat : {false, true}) {
        for (auto &c : casos) {
            SCOPED_TRACE(std::to_string(c.id) + (amb_capacitat ? " with a capacity" : ""));
            uint32_t n = 99;
            char **propia = nullptr;
            char ***desti = amb_capacitat ? &llista : &propia;
            ASSERT_EQ(LlegeixRegistresIdGraficBDXP(t, c.id, desti, &n, amb_capacitat ? &capacitat : nullptr), 0);
            ASSERT_EQ(n, c.registres.size());
            EXPECT_EQ(TextsLlista(*desti, n, 10), c.registres);
            if (!amb_capacitat) AlliberaLlistaBuffers(&n, &propia);
        }
    }
    EXPECT_EQ(capacitat, 2u);
    AlliberaLlistaBuffers(&capacitat, &llista);
    // The table was opened for each call and left closed, as it was found.
    EXPECT_EQ(t->pfBD, nullptr);
    EXPECT_EQ(t->pfmBD, nullptr);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaBDXP(t);
}

// The index of an open table by its own identifier field, not the first one, through either way it is open.
TEST_F(TopDBF, GraphicIdentifierIndexOfAnOpenTable)
{
    std::string cami = dir + "/t.dbf";
    tvtest::WriteFile(cami, dbftest::FesDBF({{"NOM", 'C', 4}, {"ID_GRAFIC", 'N', 5}},
                                            {"alfa    0", "beta    0", "gama    1", "delt    3"}) +
                                "\x1A");
    // A header of 32 bytes, 32 a field and its closing byte; records of a flag byte, 4 and 5.
    const uint32_t capcalera = 32 + 2 * 32 + 1, registre = 10;
    const std::vector<std::pair<uint32_t, uint32_t>> esperat = {
        {capcalera, 2}, {capcalera + 2 * registre, 1}, {0, 0}, {capcalera + 3 * registre, 1}, {0, 0}};
    struct Cas {
        const char *nom, *mode;
        uint32_t acces;
        bool memoria;
    } casos[] = {{"stream", "rb", MODE_ACCES_FLUX, false}, {"memory", "r+b", MODE_ACCES_MEMORIA, true}};
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        BDXP *t = LlegeixCapcaleraBDXP(tvtest::W(cami).c_str(), 0);
        ASSERT_NE(t, nullptr);
        t->IdGrafic = 1;
        strcpy(t->ModeLectura, c.mode);
        t->ModeAcces = c.acces;
        ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
        ASSERT_EQ(t->pfmBD != nullptr, c.memoria);
        INDEX_ID_GRAFIC *index = CreaIndexIdGrafic_BDXP(t, uint32_t(esperat.size()));
        ASSERT_NE(index, nullptr) << Caixes();
        std::vector<std::pair<uint32_t, uint32_t>> llegit;
        for (size_t i = 0; i < esperat.size(); i++) llegit.emplace_back(index[i].OffsetPrimerRegistre, index[i].NRegistresId);
        EXPECT_EQ(llegit, esperat);
        free(index);
        TancaFitxerBDXP(t, -1);
        AlliberaBDXP(t);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(TopDBF, OrderingAndNearestPoint)
{
    struct Parell {
        uint32_t a, b;
        char resta[16];
    };
    std::vector<Parell> parells = {{1, 3, {}}, {5, 2, {}}, {2, 3, {}}, {0xFFFFFFFF, 0xFFFFFFFF, {}}, {1, 3, {}}};
    std::sort(parells.begin(), parells.end(),
              [](const Parell &x, const Parell &y) { return ComparaSegonIPrimerEnter(&x, &y) < 0; });
    std::vector<std::pair<uint32_t, uint32_t>> ordre;
    for (auto &p : parells) ordre.emplace_back(p.a, p.b);
    EXPECT_EQ(ordre, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {5, 2}, {1, 3}, {1, 3}, {2, 3}, {0xFFFFFFFF, 0xFFFFFFFF}}));
    Parell x = {7, 1, {}}, y = {7, 9, {}}, z = {0x80000000u, 0, {}};
    EXPECT_EQ(ComparaPrimerEnter(&x, &y), 0);
    EXPECT_EQ(ComparaSegonEnter(&x, &y), -1);
    EXPECT_EQ(ComparaPrimerEnter(&z, &x), 1); // unsigned
    EXPECT_EQ(ComparaPrimerEnter2(&x, &z), -1);
    EXPECT_EQ(ComparaSegonIPrimerEnter(&x, &x), 0);
    // Near records: a u32 and a double, packed in 12 bytes.
    uint8_t a[12], b[12];
    uint32_t ea = 4, eb = 2;
    double da = 1.5, db = 0.25;
    memcpy(a, &ea, 4);
    memcpy(a + 4, &da, 8);
    memcpy(b, &eb, 4);
    memcpy(b + 4, &db, 8);
    EXPECT_EQ(ComparaDistanciaElement(a, b), 1);
    EXPECT_EQ(ComparaDistanciaElement(b, a), -1);
    EXPECT_EQ(ComparaDistanciaElement(a, a), 0);
    EXPECT_EQ(ComparaPrimerEnter2(a, b), 1);

    struct Cas {
        PUNT_2D p, q;
        double distancia;
        int resultat;
        double despres;
    } casos[] = {
        {{0, 0}, {0, 0}, 5, 1, 0},
        {{0, 0}, {3, 4}, 5, 1, 5}, // at exactly the distance
        {{0, 0}, {3, 4}, 4.99, 0, 4.99},
        {{0, 0}, {6, 0}, 5, 0, 5},
        {{0, 0}, {4, 4}, 5, 0, 5}, // within in X and in Y, beyond on the diagonal
        {{1e300, 0}, {-1e300, 0}, 1, 0, 1}, // farther in X alone: no square root (its square would overflow)
    };
    for (auto &c : casos) {
        double d = c.distancia;
        EXPECT_EQ(PuntDinsDistancia(&c.p, &c.q, &d), c.resultat) << c.q.x << " " << c.q.y;
        EXPECT_EQ(d, c.despres);
    }
}

} // namespace
