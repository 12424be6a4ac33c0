// Two editors of one layer: an added line and a polygon merge in two processes at once, each started while
// the other holds the layer (held and let go through pipes, no waiting on the clock). The second waits for
// the first: the line, given by file names, is then added to the merged layer, and the merge's caller reads
// its structure once the line is in, both kept, as the two edits one after the other make them; a merge
// whose caller read its structure before the line's edit began is refused, the line kept. A reader that
// does not hold the layer, started while an edit writes it, reads the layer before or after the edit. An
// editor killed while it holds the layer holds nothing; a writer that does not hold the layer and changes
// it during an edit has the edit refused with a message, its own files kept.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ajuts_gira.h"
#include "escriptors_morts.h"
#include "general/diarirev.h"
#include "general/substfitx.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol_fusio.h"
#include "validador_topologia.h"
#include "vector/LibTop_topologia.h"

namespace {

using giratest::Fitxers;

int avis_espera_editor = -1;
void AvisaEsperaEditor()
{
    if (write(avis_espera_editor, "w", 1) != 1) _exit(9);
}

// A child that runs the edit; it says on *avis when it finds the layer held and is about to wait for it.
pid_t EngegaEditorQueEspera(const std::function<int()> &edita, int *avis)
{
    int a[2];
    if (pipe(a) != 0) return -1;
    const pid_t fill = fork();
    if (fill == 0) {
        close(a[0]);
        avis_espera_editor = a[1];
        GanxoEsperaEdicioGiraArc = AvisaEsperaEditor;
        GanxoEsperaLecturaCapa = AvisaEsperaEditor;
        _exit(edita() == 0 ? 0 : 1);
    }
    close(a[1]);
    *avis = a[0];
    return fill;
}

// The child's exit status (-1 when it did not exit).
int Acaba(pid_t p)
{
    int estat = 0;
    return p > 0 && waitpid(p, &estat, 0) == p && WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
}

class DosEditors : public giratest::CarpetaGira {
  protected:
    DosEditors() : CarpetaGira("dos_editors") {}
    void TearDown() override
    {
        GanxoEscripturaConjunta = nullptr;
        GanxoEscripturaGiraArc = nullptr;
        CarpetaGira::TearDown();
    }
    int AfegeixLinia()
    {
        const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
        PUNT_2D l[3] = {{12, 3}, {13, 6}, {17, 4}};
        return AfegeixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), l, 3, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, opcions);
    }
    // The merge with the structure its caller reads first (or read before, given).
    int Uneix(const ESTRUCTURA_TOPOLOGICA *llegida = nullptr)
    {
        ESTRUCTURA_TOPOLOGICA e{};
        if (llegida) {
            if (!CopiaEstructuraTopologicaGiraArc(&e, llegida)) return 1;
        } else if (ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e))
            return 1;
        const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
        const int r = UneixPoligons((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, b, nullptr, 9999, 9999, -1, nullptr, 0, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, &e, opcions);
        AlliberaEstructuraTopologica(&e);
        return r;
    }
    // Two cells of the top row, away from the added line.
    void TriaPoligons()
    {
        ESTRUCTURA_TOPOLOGICA e{};
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
        for (uint32_t q = 1; q < e.NPoligons; q++) {
            const ENVOLUPANT &v = e.Poligons[q].envolupant;
            if (e.Poligons[q].NArcsExterior <= 0) continue;
            if (v.MinX < 5 && v.MaxX > 5 && v.MinY < 25 && v.MaxY > 25) a = q;
            if (v.MinX < 15 && v.MaxX > 15 && v.MinY < 25 && v.MaxY > 25) b = q;
        }
        AlliberaEstructuraTopologica(&e);
        ASSERT_GT(a, 0u);
        ASSERT_GT(b, 0u);
    }
    std::string arcs, pol;
    uint32_t a = 0, b = 0;
};

} // namespace

TEST_F(DosEditors, BothEditsOfTwoProcessesAtOnceAreKept)
{
    FesCapa("de", giratest::Xarxa(31, 3), &arcs, &pol);
    TriaPoligons();
    const std::string model = dir + "_model";
    std::filesystem::remove_all(model);
    std::filesystem::copy(dir, model);
    auto Restaura = [&] {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(model, dir);
    };
    // The structure the merge's caller read before the line's edit began (the edit changes the files in
    // place: a caller reading while it runs reads what it writes).
    ESTRUCTURA_TOPOLOGICA antiga{};
    const struct {
        const char *nom;
        std::function<int()> primer, segon, segon_sol; // segon_sol: the second run alone, after the first
        bool dues; // both made; otherwise the second refused
    } ordres[] = {{"merge, then line", [&] { return Uneix(); }, [&] { return AfegeixLinia(); }, [&] { return AfegeixLinia(); }, true},
                  {"line, then merge", [&] { return AfegeixLinia(); }, [&] { return Uneix(&antiga); }, [&] { return Uneix(); }, false}};
    for (const auto &o : ordres) {
        SCOPED_TRACE(o.nom);
        // The edits one after the other in this process.
        Restaura();
        AlliberaEstructuraTopologica(&antiga);
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &antiga), 0);
        ASSERT_EQ(o.primer(), 0) << Caixes();
        const auto primer_sol = Fitxers(dir);
        ASSERT_EQ(o.segon_sol(), 0) << Caixes();
        const auto esperat = o.dues ? Fitxers(dir) : primer_sol;
        ASSERT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
        // The first stops with every file of its written, not yet committed; the second starts (its caller
        // reading what it reads) and finds the layer held; then the first goes on.
        Restaura();
        int avis_a = -1, espera_a = -1, avis_b = -1;
        const pid_t pa = tvtest::escriptors_morts::Engega(kAbansDeSubstituir, o.primer, &avis_a, &espera_a);
        ASSERT_GT(pa, 0);
        char c;
        ASSERT_EQ(read(avis_a, &c, 1), 1);
        const pid_t pb = EngegaEditorQueEspera(o.segon, &avis_b);
        const bool espera = pb > 0 && read(avis_b, &c, 1) == 1;
        EXPECT_TRUE(espera);
        EXPECT_EQ(write(espera_a, "g", 1), 1);
        EXPECT_EQ(Acaba(pa), 0);
        EXPECT_EQ(Acaba(pb), o.dues ? 0 : 1);
        for (int f : {avis_a, espera_a, avis_b})
            if (f >= 0) close(f);
        const auto ara = Fitxers(dir);
        for (const char *f : {"de_arcs.arc", "de_arcs.nod", "de_arcsA.dbf", "de.pol", "deP.dbf"}) EXPECT_EQ(ara.at(f), esperat.at(f)) << f;
        EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    }
    AlliberaEstructuraTopologica(&antiga);
    std::filesystem::remove_all(model);
}

namespace {

// The structure's records as the files hold them, to be compared whole.
std::string ImatgeEstructura(const ESTRUCTURA_TOPOLOGICA &e)
{
    std::string s;
    uint8_t r[256];
    for (uint32_t i = 0; i < e.NArcs; i++) {
        CodificaRegistreArc(r, &e.Arcs[i]);
        s.append(reinterpret_cast<char *>(r), MIDA_REGISTRE_ARC);
    }
    for (uint32_t i = 0; i < e.NNodes; i++) {
        CodificaRegistreNode(r, &e.Nodes[i]);
        s.append(reinterpret_cast<char *>(r), MIDA_REGISTRE_NODE);
    }
    for (uint32_t i = 0; i < e.NPoligons; i++) {
        CodificaRegistrePoligon(r, &e.Poligons[i]);
        s.append(reinterpret_cast<char *>(r), MIDA_REGISTRE_POLIGON);
    }
    return std::to_string(e.NArcs) + "/" + std::to_string(e.NNodes) + "/" + std::to_string(e.NPoligons) + ":" + s;
}

size_t escriptures_lector = 0;
bool AturaEscripturaLector()
{
    tvtest::escriptors_morts::Atura(++escriptures_lector);
    return true;
}
bool ComptaEscripturaLector()
{
    ++escriptures_lector;
    return true;
}

} // namespace

TEST_F(DosEditors, AReaderStartedDuringAnEditReadsTheLayerBeforeOrAfterIt)
{
    // A larger layer: the line crosses several of its arcs, each written in place.
    FesCapa("dl", giratest::Xarxa(34, 12), &arcs, &pol);
    const std::string model = dir + "_model";
    std::filesystem::remove_all(model);
    std::filesystem::copy(dir, model);
    auto Restaura = [&] {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(model, dir);
    };
    auto Llegeix = [&](std::string *imatge) {
        ESTRUCTURA_TOPOLOGICA e{};
        const int r = ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e);
        if (r == 0) *imatge = ImatgeEstructura(e);
        AlliberaEstructuraTopologica(&e);
        return r;
    };
    auto Linia = [&] {
        const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
        PUNT_2D l[3] = {{3, 2}, {50, 57}, {117, 8}};
        return AfegeixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), l, 3, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, opcions);
    };
    std::string abans, despres;
    ASSERT_EQ(Llegeix(&abans), 0);
    const auto fitxers_abans = Fitxers(dir);
    GanxoEscripturaGiraArc = ComptaEscripturaLector;
    escriptures_lector = 0;
    ASSERT_EQ(Linia(), 0) << Caixes();
    GanxoEscripturaGiraArc = nullptr;
    const size_t escriptures = escriptures_lector;
    ASSERT_GT(escriptures, 4u);
    ASSERT_EQ(Llegeix(&despres), 0);
    ASSERT_NE(abans, despres);
    const auto fitxers_despres = Fitxers(dir);
    for (size_t k : {size_t(1), escriptures / 2, escriptures, kAbansDeSubstituir})
        for (bool mata : {false, true}) {
            SCOPED_TRACE(std::to_string(k) + (mata ? " killed" : " going on"));
            Restaura();
            int avis_a = -1, espera_a = -1;
            const pid_t pa = tvtest::escriptors_morts::Engega(k, [&] {
                escriptures_lector = 0;
                GanxoEscripturaGiraArc = k == kAbansDeSubstituir ? nullptr : AturaEscripturaLector;
                return Linia();
            }, &avis_a, &espera_a);
            ASSERT_GT(pa, 0);
            char c;
            ASSERT_EQ(read(avis_a, &c, 1), 1);
            // The reader, in a process of its own, says when it waits and then gives what it read.
            int avis_b[2], imatge_b[2];
            ASSERT_EQ(pipe(avis_b), 0);
            ASSERT_EQ(pipe(imatge_b), 0);
            const pid_t pb = fork();
            if (pb == 0) {
                close(avis_b[0]);
                close(imatge_b[0]);
                avis_espera_editor = avis_b[1];
                GanxoEsperaLecturaCapa = AvisaEsperaEditor;
                std::string imatge;
                if (Llegeix(&imatge) != 0) _exit(1);
                for (size_t fet = 0; fet < imatge.size();) {
                    const ssize_t n = write(imatge_b[1], imatge.data() + fet, imatge.size() - fet);
                    if (n <= 0) _exit(2);
                    fet += size_t(n);
                }
                _exit(0);
            }
            close(avis_b[1]);
            close(imatge_b[1]);
            EXPECT_EQ(read(avis_b[0], &c, 1), 1) << "the reader did not wait for the edit";
            if (mata) {
                kill(pa, SIGKILL);
                waitpid(pa, nullptr, 0);
            } else {
                EXPECT_EQ(write(espera_a, "g", 1), 1);
                EXPECT_EQ(Acaba(pa), 0);
            }
            std::string llegida;
            char b[65536];
            for (ssize_t n; (n = read(imatge_b[0], b, sizeof b)) > 0;) llegida.append(b, size_t(n));
            EXPECT_EQ(Acaba(pb), 0);
            for (int f : {avis_a, espera_a, avis_b[0], imatge_b[0]}) close(f);
            EXPECT_TRUE(llegida == (mata ? abans : despres)) << "read neither the layer before nor after the edit";
            // The reader rolled back what the killed edit left; the edit going on made its files.
            EXPECT_TRUE(Fitxers(dir) == (mata ? fitxers_abans : fitxers_despres));
        }
    std::filesystem::remove_all(model);
}

TEST_F(DosEditors, AKilledEditorHoldsNothing)
{
    FesCapa("dm", giratest::Xarxa(32, 3), &arcs, &pol);
    TriaPoligons();
    const auto abans = Fitxers(dir);
    // Killed while it holds the layer, its files written and none in place.
    ASSERT_TRUE(tvtest::MataEscriptorAlPas(kAbansDeSubstituir, [&] { return AfegeixLinia(); }));
    int avis = -1;
    const pid_t p = EngegaEditorQueEspera([&] { return Uneix(); }, &avis);
    ASSERT_GT(p, 0);
    EXPECT_EQ(Acaba(p), 0);
    // It found the layer free: it said nothing on the pipe before its end closed it.
    char c;
    EXPECT_EQ(read(avis, &c, 1), 0);
    close(avis);
    EXPECT_FALSE(Fitxers(dir) == abans);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

namespace {

std::string fitxer_alie;
bool alie_fet = false;
// Another program's writer, which does not hold the layer: the polygon file written again (the same bytes,
// a new file) while the edit writes its own.
bool EscriptorAlie()
{
    if (alie_fet) return true;
    alie_fet = true;
    const std::string b = tvtest::ReadFile(fitxer_alie);
    tvtest::WriteFile(fitxer_alie + ".alie", b);
    std::filesystem::rename(fitxer_alie + ".alie", fitxer_alie);
    return true;
}

} // namespace

TEST_F(DosEditors, AnEditOfALayerChangedMeanwhileIsRefused)
{
    FesCapa("da", giratest::Xarxa(33, 3), &arcs, &pol);
    TriaPoligons();
    const struct {
        const char *nom;
        std::function<int()> edita;
    } edicions[] = {{"line", [&] { return AfegeixLinia(); }}, {"merge", [&] { return Uneix(); }}};
    for (const auto &ed : edicions) {
        SCOPED_TRACE(ed.nom);
        const auto abans = Fitxers(dir);
        fitxer_alie = pol + ".pol";
        alie_fet = false;
        GanxoEscripturaGiraArc = EscriptorAlie;
        tvtest::ResetUser();
        const int r = ed.edita();
        GanxoEscripturaGiraArc = nullptr;
        EXPECT_TRUE(alie_fet);
        EXPECT_NE(r, 0);
        EXPECT_NE(Caixes().find("changed by another program"), std::string::npos) << Caixes();
        EXPECT_TRUE(Fitxers(dir) == abans);
    }
}

// A structure that matched the layer once (its own merge left both so) is compared whole again when the
// files or the structure changed since: another process's edit of the layer, or the caller's own change,
// has the next edit with it refused, the layer as it was; a structure read afresh then makes the edit.
TEST_F(DosEditors, AStructureMatchedOnceIsRefusedAfterTheLayerOrItChanged)
{
    FesCapa("dm", giratest::Xarxa(31, 3), &arcs, &pol);
    TriaPoligons();
    const std::string model = dir + "_model";
    std::filesystem::remove_all(model);
    std::filesystem::copy(dir, model);
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    auto Uneix2 = [&](ESTRUCTURA_TOPOLOGICA *e, uint32_t p, uint32_t q) {
        return UneixPoligons((pol + ".pol").c_str(), (arcs + ".arc").c_str(), p, q, nullptr, 9999, 9999, -1, nullptr, 0, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, e, opcions);
    };
    // The cell of the middle row around x (away from the added line and the first merge).
    auto Cella = [](const ESTRUCTURA_TOPOLOGICA &e, double x) {
        for (uint32_t q = 1; q < e.NPoligons; q++) {
            const ENVOLUPANT &v = e.Poligons[q].envolupant;
            if (e.Poligons[q].NArcsExterior > 0 && v.MinX < x && v.MaxX > x && v.MinY < 15 && v.MaxY > 15) return q;
        }
        return 0u;
    };
    const struct {
        const char *nom;
        bool altre_proces; // otherwise the caller changes a polygon's arc count in its structure
    } casos[] = {{"another process added a line", true}, {"the caller changed its structure", false}};
    for (const auto &cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::filesystem::remove_all(dir);
        std::filesystem::copy(model, dir);
        ESTRUCTURA_TOPOLOGICA e{};
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
        ASSERT_EQ(Uneix2(&e, a, b), 0) << Caixes();
        const uint32_t p = Cella(e, 5), q = Cella(e, 15);
        ASSERT_GT(p, 0u);
        ASSERT_GT(q, 0u);
        if (cas.altre_proces) {
            const pid_t fill = fork();
            if (fill == 0) _exit(AfegeixLinia() == 0 ? 0 : 1);
            ASSERT_EQ(Acaba(fill), 0);
        } else
            e.Poligons[p].N_ARCS++;
        const auto abans = Fitxers(dir);
        tvtest::ResetUser();
        EXPECT_NE(Uneix2(&e, p, q), 0);
        EXPECT_NE(Caixes().find("Disk file"), std::string::npos) << Caixes();
        EXPECT_TRUE(Fitxers(dir) == abans);
        AlliberaEstructuraTopologica(&e);
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
        EXPECT_EQ(Uneix2(&e, Cella(e, 5), Cella(e, 15)), 0) << Caixes();
        EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
        AlliberaEstructuraTopologica(&e);
    }
    std::filesystem::remove_all(model);
}
