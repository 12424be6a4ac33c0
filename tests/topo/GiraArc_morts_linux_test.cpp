// Editors killed (kill -9) at chosen moments of a reversal: at each write of the edit and at each step of
// putting its files in place. Once the next writer has cleaned the folder, the layer's files are those
// before the edit or those after it, never a mix, and the validator finds them sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <zlib.h>

#include "ajuts_gira.h"
#include "capa_quadricula.h"
#include "escriptors_morts.h"
#include "general/camins.h"
#include "general/diarirev.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "validador_apart.h"
#include "validador_topologia.h"

namespace {

using giratest::Fitxers;

size_t escriptures_mortes = 0;
bool AturaAEscripturaMorts()
{
    tvtest::escriptors_morts::Atura(++escriptures_mortes);
    return true;
}
bool ComptaEscripturaMorts()
{
    ++escriptures_mortes;
    return true;
}

class GiraArcMorts : public giratest::CarpetaGira {
  protected:
    GiraArcMorts() : CarpetaGira("giraarc_morts") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        // The copies and the other folder that the tests make beside theirs, also when one stopped early.
        std::error_code ec;
        for (const char *s : {"_model", "_poligons", "_poligons_model"}) std::filesystem::remove_all(dir + s, ec);
        CarpetaGira::TearDown();
    }
    // The edit killed at each of its writes and at each step of putting its files in place: the layer
    // before or after it, whole.
    void MataAlsPassos(const std::function<int()> &edita_capa, size_t *escriptures_fetes)
    {
        const std::string model = dir + "_model";
        std::filesystem::remove_all(model);
        std::filesystem::copy(dir, model);
        const auto abans = Fitxers(dir);
        GanxoEscripturaGiraArc = ComptaEscripturaMorts;
        escriptures_mortes = 0;
        ASSERT_EQ(edita_capa(), 0) << Caixes();
        const size_t escriptures = escriptures_mortes;
        *escriptures_fetes = escriptures;
        const auto despres = Fitxers(dir);
        ASSERT_FALSE(despres == abans);
        auto Restaura = [&] {
            std::filesystem::remove_all(dir);
            std::filesystem::copy(model, dir);
        };
        auto Edita = [&] {
            escriptures_mortes = 0;
            GanxoEscripturaGiraArc = AturaAEscripturaMorts;
            return edita_capa();
        };
        for (size_t k = 1; k <= escriptures; k++) {
            SCOPED_TRACE(k);
            Restaura();
            ASSERT_TRUE(tvtest::MataEscriptorAlPas(k, Edita));
            ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
            EXPECT_TRUE(Fitxers(dir) == abans);
        }
        GanxoEscripturaGiraArc = nullptr;
        for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(2), size_t(4), size_t(6)}) {
            SCOPED_TRACE(pas);
            Restaura();
            if (!tvtest::MataEscriptorAlPas(pas, edita_capa)) continue; // fewer files than the step
            ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
            const auto ara = Fitxers(dir);
            EXPECT_TRUE(ara == (pas == kAbansDeSubstituir ? abans : despres));
        }
        std::filesystem::remove_all(model);
    }
};

} // namespace

TEST_F(GiraArcMorts, AKilledReversalLeavesTheLayerBeforeOrAfter)
{
    std::string arcs, pol;
    FesCapa("m", giratest::Xarxa(11, 2), &arcs, &pol);
    const std::string model = dir + "_model";
    std::filesystem::remove_all(model);
    std::filesystem::copy(dir, model);
    const auto abans = Fitxers(dir);
    // The edit once through, counting its writes, gives the files after it.
    GanxoEscripturaGiraArc = ComptaEscripturaMorts;
    escriptures_mortes = 0;
    ASSERT_EQ(InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 2, nullptr, nullptr, nullptr, nullptr), 0) << Caixes();
    const size_t escriptures = escriptures_mortes;
    const auto despres = Fitxers(dir);
    ASSERT_FALSE(despres == abans);
    ASSERT_GT(escriptures, 2u);
    auto Restaura = [&] {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(model, dir);
    };
    auto Edita = [&] {
        escriptures_mortes = 0;
        GanxoEscripturaGiraArc = AturaAEscripturaMorts;
        return InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 2, nullptr, nullptr, nullptr, nullptr);
    };
    // Killed at each write of the edit: the layer as before.
    for (size_t k = 1; k <= escriptures; k++) {
        SCOPED_TRACE(k);
        Restaura();
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(k, Edita));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        EXPECT_TRUE(Fitxers(dir) == abans);
    }
    // Killed while the files are put in place: before or after, whole.
    GanxoEscripturaGiraArc = nullptr;
    auto EditaSenseGanxo = [&] {
        return InverteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 2, nullptr, nullptr, nullptr, nullptr);
    };
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(2), size_t(3)}) {
        SCOPED_TRACE(pas);
        Restaura();
        if (!tvtest::MataEscriptorAlPas(pas, EditaSenseGanxo)) continue; // fewer files than the step
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        const auto ara = Fitxers(dir);
        EXPECT_TRUE(ara == abans || ara == despres);
        if (pas == kAbansDeSubstituir) {
            EXPECT_TRUE(ara == abans);
        }
        if (pas != kAbansDeSubstituir) {
            EXPECT_TRUE(ara == despres);
        }
        EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    }
    std::filesystem::remove_all(model);
}

TEST_F(GiraArcMorts, AKilledSplitOrJoinLeavesTheLayerBeforeOrAfter)
{
    std::string arcs, pol;
    FesCapa("pj", giratest::Xarxa(12, 2), &arcs, &pol);
    const uint32_t n = tvtest::validador::U32(tvtest::ReadFile(arcs + ".arc"), 40);
    size_t escriptures = 0;
    MataAlsPassos([&] {
        return ParteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, 1, nullptr, nullptr, nullptr, 0, nullptr, -1,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }, &escriptures);
    EXPECT_GT(escriptures, 5u);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    // The layer is split now: its two parts joined again.
    MataAlsPassos([&] {
        return UneixArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, n, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
    }, &escriptures);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

TEST_F(GiraArcMorts, AKilledAdditionOrDeletionLeavesTheLayerBeforeOrAfter)
{
    const std::string arcs = FesArcs("ad", {{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}});
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS | OPCIO0_UNEIX_PSEUDONODES, OPCIO2_SENSE_DIARI, 0};
    size_t escriptures = 0;
    MataAlsPassos([&] {
        PUNT_2D l[3] = {{2, -3}, {2, 3}, {8, 3}};
        return AfegeixArc(nullptr, (arcs + ".arc").c_str(), l, 3, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, opcions);
    }, &escriptures);
    EXPECT_GT(escriptures, 5u);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    MataAlsPassos([&] {
        return EsborraArc(nullptr, (arcs + ".arc").c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, opcions);
    }, &escriptures);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
}

// A large layer (a grid of 200 x 200 cells, about 80,000 arcs: its building under the sanitizers is what
// bounds the size, 200,000 arcs took near a minute of CPU, a million would take several) split with the
// editor killed at its first, middle and last write, with its files written and the journal not yet gone,
// and once the journal is gone.
TEST_F(GiraArcMorts, AKilledSplitOfALargeLayerLeavesItBeforeOrAfter)
{
    std::string arcs, pol;
    FesCapa("gran", giratest::Xarxa(21, 200), &arcs, &pol);
    ASSERT_GT(tvtest::validador::U32(tvtest::ReadFile(arcs + ".arc"), 40), 75000u);
    const std::string model = dir + "_model";
    std::filesystem::remove_all(model);
    std::filesystem::copy(dir, model);
    const auto abans = Fitxers(dir);
    auto Parteix = [&] {
        return ParteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 7, 1, nullptr, nullptr, nullptr, 0, nullptr, -1, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    GanxoEscripturaGiraArc = ComptaEscripturaMorts;
    escriptures_mortes = 0;
    ASSERT_EQ(Parteix(), 0) << Caixes();
    GanxoEscripturaGiraArc = nullptr;
    const size_t escriptures = escriptures_mortes;
    ASSERT_GT(escriptures, 2u);
    const auto despres = Fitxers(dir);
    auto Restaura = [&] {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(model, dir);
    };
    for (size_t k : {size_t(1), escriptures / 2, escriptures}) {
        SCOPED_TRACE(k);
        Restaura();
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(k, [&] {
            escriptures_mortes = 0;
            GanxoEscripturaGiraArc = AturaAEscripturaMorts;
            return Parteix();
        }));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        EXPECT_TRUE(Fitxers(dir) == abans);
    }
    GanxoEscripturaGiraArc = nullptr;
    for (size_t pas : {kAbansDeSubstituir, size_t(0)}) {
        SCOPED_TRACE(pas);
        Restaura();
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(pas, Parteix));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        EXPECT_TRUE(Fitxers(dir) == (pas == kAbansDeSubstituir ? abans : despres));
    }
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    std::filesystem::remove_all(model);
}

namespace {

// Each file of a folder by name: its size and CRC-32. A layer of a million arcs is some 180 MB: its states
// are compared by these rather than held in memory.
using EmpremtesFitxers = std::map<std::string, std::pair<uint64_t, uLong>>;
EmpremtesFitxers Empremtes(const std::string &dir)
{
    EmpremtesFitxers r;
    std::vector<Bytef> b(1 << 20);
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string nom = e.path().filename().string();
        if (e.is_directory()) {
            r[nom + "/"] = {0, 0};
            continue;
        }
        FILE *f = fopen(e.path().c_str(), "rb");
        uint64_t mida = f ? 0 : UINT64_MAX;
        uLong crc = crc32(0, nullptr, 0);
        for (size_t n; f && (n = fread(b.data(), 1, b.size(), f)) > 0; mida += n) crc = crc32(crc, b.data(), uInt(n));
        if (f) fclose(f);
        r[nom] = {mida, crc};
    }
    return r;
}

// The 48-byte header of a vector file (its element count at 40).
std::string CapcaleraVector(const std::string &fitxer)
{
    std::string b(48, '\0');
    FILE *f = fopen(fitxer.c_str(), "rb");
    if (!f || fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
    if (f) fclose(f);
    return b;
}

} // namespace

// A layer of a million arcs (a grid of 500 x 400 cells whose edges are split into 3 and 2 arcs: 1,002,300
// arcs, 200,000 polygons, written directly rather than built), split in its middle with the editor killed
// at its first, middle and last write, with its files written and the journal not yet gone, and once the
// journal is gone. The model of the layer is a copy of its files, put back only when a run left it changed.
TEST_F(GiraArcMorts, AKilledSplitOfAMillionArcLayerLeavesItBeforeOrAfter)
{
    tvtest::CapaQuadricula g;
    ASSERT_EQ(tvtest::EscriuCapaQuadricula(&g, dir + "/milio", 500, 400), "") << Caixes();
    const std::string base = g.base, arc = base + ".arc", pol = base + ".pol";
    ASSERT_EQ(tvtest::validador::U32(CapcaleraVector(arc), 40), 1002300u);
    // The middle piece of a horizontal edge in the middle of the grid, cut at the middle of its one segment.
    const uint32_t a = g.ArcHoritzontal(250, 200) + 1;
    const PUNT_2D *v = &g.vertexs[g.inici_arc[a]];
    const PUNT_2D mig{(v[0].x + v[1].x) / 2, (v[0].y + v[1].y) / 2};
    g = tvtest::CapaQuadricula{}; // its vertices are not needed any more
    const std::string model = dir + "_model"; // removed by TearDown
    std::filesystem::remove_all(model);
    std::filesystem::copy(dir, model);
    const auto abans = Empremtes(dir);
    auto Parteix = [&] {
        return ParteixArc(pol.c_str(), arc.c_str(), a, 0, &mig, nullptr, nullptr, 0, nullptr, -1, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
    };
    GanxoEscripturaGiraArc = ComptaEscripturaMorts;
    escriptures_mortes = 0;
    ASSERT_EQ(Parteix(), 0) << Caixes();
    GanxoEscripturaGiraArc = nullptr;
    const size_t escriptures = escriptures_mortes;
    ASSERT_GT(escriptures, 2u);
    ASSERT_EQ(tvtest::validador::U32(CapcaleraVector(arc), 40), 1002301u);
    const auto despres = Empremtes(dir);
    ASSERT_FALSE(despres == abans);
    auto Restaura = [&] {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(model, dir);
    };
    Restaura();
    for (size_t k : {size_t(1), escriptures / 2, escriptures}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(k, [&] {
            escriptures_mortes = 0;
            GanxoEscripturaGiraArc = AturaAEscripturaMorts;
            return Parteix();
        }));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        const bool be = Empremtes(dir) == abans;
        EXPECT_TRUE(be);
        if (!be) Restaura();
    }
    GanxoEscripturaGiraArc = nullptr;
    for (size_t pas : {kAbansDeSubstituir, size_t(0)}) {
        SCOPED_TRACE(pas);
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(pas, Parteix));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        const auto ara = Empremtes(dir);
        EXPECT_TRUE(ara == (pas == kAbansDeSubstituir ? abans : despres));
        if (pas == kAbansDeSubstituir && ara != abans) Restaura();
    }
    // Sound after the split, with the cells' whole area (the grid's 5,000 x 4,000 units).
    const tvtest::ResultatValidacio r = tvtest::ValidaTopologiaAPart(base, base);
    EXPECT_EQ(r.errors, "");
    EXPECT_NEAR(r.area, 5000.0 * 4000.0, 1e-3);
}

namespace {

void PosaLE(std::string *s, uint64_t v, int n)
{
    for (int i = 0; i < n; i++) s->push_back(char(uint8_t(v >> (8 * i))));
}

// A journal of the documented layout, as one planted by another: a file named (a whole path or a bare
// name) and its first bytes to be put back.
std::string DiariPlantat(const std::string &nom, uint64_t mida, const std::string &bytes)
{
    const uint64_t sal = 0x1234567890abcdefull;
    std::string d = "TVREVJ01";
    PosaLE(&d, 1, 4);
    PosaLE(&d, 0, 4);
    PosaLE(&d, sal, 8);
    PosaLE(&d, crc32(0, reinterpret_cast<const Bytef *>(d.data()), 24), 4);
    PosaLE(&d, 0, 4);
    auto Registre = [&](char tipus, uint64_t a, const std::string &dades) {
        std::string r(1, tipus);
        r.append(3, '\0');
        PosaLE(&r, 0, 4);
        PosaLE(&r, a, 8);
        PosaLE(&r, 0, 4);
        PosaLE(&r, dades.size(), 4);
        r += dades;
        std::string s;
        PosaLE(&s, sal, 8);
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(s.data()), 8);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(r.data()), uInt(r.size()));
        PosaLE(&r, crc, 4);
        d += r;
    };
    Registre('F', mida, nom);
    Registre('R', 0, bytes);
    return d;
}

} // namespace

// A layer whose polygon file and its table lie in another folder than the arcs: a split is made, and one
// killed at each of its writes is rolled back in both folders by the next writer of the arcs' folder. A
// journal planted beside the arcs naming a file that is not the layer's (of the other folder by its path,
// or of the arcs' own folder) is refused with a message naming it, and that file and the layer untouched.
TEST_F(GiraArcMorts, ALayerOverTwoFoldersIsEditedWhole)
{
    const std::string arcs = FesArcs("dues", giratest::Xarxa(36, 3));
    const std::string altra = dir + "_poligons";
    std::filesystem::remove_all(altra);
    std::filesystem::create_directories(altra);
    const std::string pol = altra + "/dues";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    for (const char *s : {".vec", ".dvc"}) std::filesystem::remove(dir + "/dues" + s);
    ASSERT_TRUE(std::filesystem::exists(pol + "P.dbf"));
    const std::string model = dir + "_model", model_altra = altra + "_model";
    for (const auto &[de, a] : {std::pair{dir, model}, std::pair{altra, model_altra}}) {
        std::filesystem::remove_all(a);
        std::filesystem::copy(de, a);
    }
    auto Restaura = [&] {
        for (const auto &[de, a] : {std::pair{model, dir}, std::pair{model_altra, altra}}) {
            std::filesystem::remove_all(a);
            std::filesystem::copy(de, a);
        }
    };
    const auto abans = Fitxers(dir), abans_altra = Fitxers(altra);
    auto Parteix = [&] {
        return ParteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 7, 1, nullptr, nullptr, nullptr, 0, nullptr, -1, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    GanxoEscripturaGiraArc = ComptaEscripturaMorts;
    escriptures_mortes = 0;
    ASSERT_EQ(Parteix(), 0) << Caixes();
    GanxoEscripturaGiraArc = nullptr;
    const size_t escriptures = escriptures_mortes;
    const auto despres = Fitxers(dir), despres_altra = Fitxers(altra);
    ASSERT_FALSE(despres_altra == abans_altra);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    for (size_t k = 1; k <= escriptures; k++) {
        SCOPED_TRACE(k);
        Restaura();
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(k, [&] {
            escriptures_mortes = 0;
            GanxoEscripturaGiraArc = AturaAEscripturaMorts;
            return Parteix();
        }));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        EXPECT_TRUE(Fitxers(dir) == abans);
        EXPECT_TRUE(Fitxers(altra) == abans_altra);
    }
    GanxoEscripturaGiraArc = nullptr;
    for (const std::string &victima : {altra + "/victima.txt", dir + "/victima.txt"}) {
        SCOPED_TRACE(victima);
        Restaura();
        tvtest::WriteFile(victima, "intacte");
        // The other folder's file by its whole path as the library spells it (as an editor's journal names it).
        char absolut[MAX_PATH + 1];
        ASSERT_TRUE(DonaCamiAbsolut(absolut, victima.c_str()));
        const std::string nom = victima.substr(0, dir.size() + 1) == dir + "/" ? std::string("victima.txt") : std::string(absolut);
        const std::string diari = arcs + ".arc.rev";
        tvtest::WriteFile(diari, DiariPlantat(nom, 7, "PLANTAT"));
        const auto plantat = Fitxers(dir), plantat_altra = Fitxers(altra);
        tvtest::ResetUser();
        EXPECT_NE(Parteix(), 0);
        EXPECT_NE(Caixes().find(".arc.rev"), std::string::npos) << Caixes();
        EXPECT_EQ(tvtest::ReadFile(victima), "intacte");
        EXPECT_TRUE(Fitxers(dir) == plantat);
        EXPECT_TRUE(Fitxers(altra) == plantat_altra);
        std::filesystem::remove(diari);
        std::filesystem::remove(victima);
    }
    for (const std::string &d : {model, model_altra, altra}) std::filesystem::remove_all(d);
}

namespace {

size_t g_objectiu_desfer = 0, g_sincronitzats_desfer = 0;
int g_avis_desfer = -1, g_espera_desfer = -1;
// The child's hook: at the chosen sync of the journal (or before its removal) says so and waits.
void AturaDesferMorts(size_t registres)
{
    const bool es = registres == kDiariReversioConfirma ? g_objectiu_desfer == kDiariReversioConfirma
                                                        : ++g_sincronitzats_desfer == g_objectiu_desfer;
    if (!es) return;
    if (write(g_avis_desfer, "r", 1) != 1) _exit(7);
    char c;
    if (read(g_espera_desfer, &c, 1) != 1) _exit(8);
}

} // namespace

// The undo of a split kept as the split's journal, killed after its own journal is synced (nothing written
// yet) and with every file written back but its journal not yet removed: the next writer finds the layer as
// the split left it, byte for byte.
TEST_F(GiraArcMorts, AKilledUndoOfASplitLeavesTheLayerAsTheSplitLeftIt)
{
    for (size_t objectiu : {size_t(1), kDiariReversioConfirma}) {
        SCOPED_TRACE(objectiu);
        std::string arcs, pol;
        FesCapa("ud" + std::to_string(objectiu % 100), giratest::Xarxa(12, 2), &arcs, &pol);
        const auto abans = Fitxers(dir);
        DIARI_DESFER diari{};
        AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
        const uint8_t opcions[3] = {0, 0, 0};
        ASSERT_EQ(ParteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 1, 1, nullptr, nullptr, nullptr, 0, nullptr, -1,
                             nullptr, nullptr, nullptr, nullptr, nullptr, opcions),
                  0)
            << Caixes();
        const auto despres = Fitxers(dir);
        ASSERT_FALSE(despres == abans);
        int a[2], e[2];
        ASSERT_EQ(pipe(a), 0);
        ASSERT_EQ(pipe(e), 0);
        const pid_t fill = fork();
        if (fill == 0) {
            close(a[0]);
            close(e[1]);
            g_avis_desfer = a[1];
            g_espera_desfer = e[0];
            g_objectiu_desfer = objectiu;
            GanxoDiariReversio = AturaDesferMorts;
            _exit(DesfesDarrerPasDesfer(&diari) == 0 ? 0 : 1);
        }
        close(a[1]);
        close(e[0]);
        char c;
        EXPECT_EQ(read(a[0], &c, 1), 1);
        kill(fill, SIGKILL);
        waitpid(fill, nullptr, 0);
        close(a[0]);
        close(e[1]);
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        EXPECT_TRUE(Fitxers(dir) == despres);
        AlliberaDiariDesfer(&diari);
    }
}
