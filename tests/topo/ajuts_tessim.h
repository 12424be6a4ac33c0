// Helpers of the arc-list tests: an invariant checker written from the pool rules alone (dense stretches,
// block counts and block envelopes recomputed by brute force), a plain model of the rows, rows built the way
// the reading phase builds them, and a counting allocation hook that fails one chosen allocation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "topo/memoria_tessim.h"
#include "topo/tessimf.h"

namespace tessimtest {

// ---- The allocation hook: counts allocations and fails the n-th (0 = none) ----
inline uint64_t &ComptadorAssignacions()
{
    // A static inside an inline function is one object for the whole program, so every source file
    // that includes these helpers shares this count.
    static uint64_t n = 0;
    return n;
}
inline uint64_t &AssignacioQueFalla()
{
    // Zero fails nothing, because the count is incremented before it is compared and so the first
    // allocation is already number 1.
    static uint64_t n = 0;
    return n;
}
inline bool ControlComptador(size_t)
{
    // True lets the allocation go ahead. Only the chosen one is refused and the later ones pass
    // again, so a test also exercises what the code does after the failure. With 3 chosen,
    // allocations 1 and 2 pass, 3 fails, and 4 onwards pass.
    const uint64_t n = ++ComptadorAssignacions();
    return n != AssignacioQueFalla();
}
// Keeps the hook installed for the life of the object. The counters and the hook are global, so
// two of these must not overlap: the second would restart the count, and whichever ends first
// would remove the hook for both.
class FallaAssignacio {
  public:
    explicit FallaAssignacio(uint64_t n)
    {
        ComptadorAssignacions() = 0;
        AssignacioQueFalla() = n;
        EstableixControlAssignacioTessim(ControlComptador);
    }
    ~FallaAssignacio() { EstableixControlAssignacioTessim(nullptr); }
    // Includes the refused allocation. A run with n = 0 gives the total, which tells how many
    // values of n are worth trying.
    uint64_t Fetes() const { return ComptadorAssignacions(); }
    FallaAssignacio(const FallaAssignacio &) = delete;
    FallaAssignacio &operator=(const FallaAssignacio &) = delete;
};

// ---- A plain model of one row ----
struct Fila {
    std::vector<PUNT_2D> v;
    // Z values per vertex; 0 when the row has none.
    int32_t nz = 0;
    std::vector<double> z; // v.size() x nz
    std::vector<ENLLAC_ATRIBUT> enllacos;
};

// Copies a row out of the pools by value, so the result still holds after an operation moves,
// compacts or frees them.
inline Fila LlegeixFila(const CONTEXT_TESSIM &c, uint32_t i)
{
    Fila f;
    const ARC_TESSIM &a = c.Arc[i];
    const PUNT_2D *v = VertexsArc(&c, &a);
    if (v) f.v.assign(v, v + a.NVertexs);
    // A row without vertices reads as having no Z, whatever width its record still carries, so
    // that two empty rows compare equal.
    f.nz = a.NVertexs ? a.NValorsZ : 0;
    const double *z = ValorsZArc(&c, &a);
    if (z) f.z.assign(z, z + size_t(a.NVertexs) * a.NValorsZ);
    const ENLLAC_ATRIBUT *l = EnllacosArc(&c, &a);
    if (l) f.enllacos.assign(l, l + a.NEnllacos);
    return f;
}

inline std::vector<Fila> LlegeixFiles(const CONTEXT_TESSIM &c)
{
    std::vector<Fila> f;
    for (uint32_t i = 0; i < c.NArcs; i++) f.push_back(LlegeixFila(c, i));
    return f;
}

// Returns an empty string when both models agree, else the first difference found. Each length is
// compared before the elements, since the loops index both sides by the length of the first.
inline std::string DiferenciaFiles(const std::vector<Fila> &a, const std::vector<Fila> &b)
{
    if (a.size() != b.size()) return "row count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); i++) {
        const Fila &x = a[i], &y = b[i];
        if (x.v.size() != y.v.size()) return "row " + std::to_string(i) + ": vertex count";
        for (size_t k = 0; k < x.v.size(); k++)
            if (x.v[k].x != y.v[k].x || x.v[k].y != y.v[k].y)
                return "row " + std::to_string(i) + ": vertex " + std::to_string(k);
        if (x.nz != y.nz) return "row " + std::to_string(i) + ": Z width";
        // Vertices must match exactly, but Z has a tolerance: 1e-9 for magnitudes up to 1,
        // relative above that, so 5000 allows 5e-6. The negated comparison makes a NaN on either
        // side count as a difference.
        for (size_t k = 0; k < x.z.size(); k++)
            if (!(std::fabs(x.z[k] - y.z[k]) <= 1e-9 * std::max(1.0, std::fabs(x.z[k]))))
                return "row " + std::to_string(i) + ": Z value " + std::to_string(k);
        if (x.enllacos.size() != y.enllacos.size()) return "row " + std::to_string(i) + ": link count";
        for (size_t k = 0; k < x.enllacos.size(); k++)
            if (x.enllacos[k].Registre != y.enllacos[k].Registre || x.enllacos[k].Entrada != y.enllacos[k].Entrada)
                return "row " + std::to_string(i) + ": link " + std::to_string(k);
    }
    return "";
}

// ---- The invariants of the arc list ----
inline ENVOLUPANT EnvolupantBruta(const PUNT_2D *v, uint32_t primer, uint32_t darrer)
{
    // Both ends of the range are included, and vertex `primer` must exist because it seeds the
    // envelope.
    ENVOLUPANT e{v[primer].x, v[primer].x, v[primer].y, v[primer].y};
    for (uint32_t i = primer + 1; i <= darrer; i++) {
        e.MinX = std::min(e.MinX, v[i].x);
        e.MaxX = std::max(e.MaxX, v[i].x);
        e.MinY = std::min(e.MinY, v[i].y);
        e.MaxY = std::max(e.MaxY, v[i].y);
    }
    return e;
}

// Exact comparison is right here: minima and maxima pick one of the input coordinates and do no
// arithmetic, so there is no rounding to allow for.
inline bool IgualsEnv(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    return a.MinX == b.MinX && a.MaxX == b.MaxX && a.MinY == b.MinY && a.MaxY == b.MaxY;
}

// Empty when the list is consistent; else what is wrong.
inline std::string ComprovaInvariants(const CONTEXT_TESSIM &c)
{
    if (c.NArcs > c.NArcsReservats) return "more rows than allocated";
    if (c.NVertexs > c.NVertexsReservats || c.NValorsZ > c.NValorsZReservats || c.NEnllacos > c.NEnllacosReservats)
        return "a pool uses more than its capacity";
    struct Tram {
        uint64_t off, n;
    };
    // The rows' stretches of a pool never overlap and lie inside its used part; what they leave between them
    // is exactly the pool's count of gaps given back and not yet closed up.
    auto Dens = [](std::vector<Tram> t, uint64_t usats, uint64_t lliures, const char *que) -> std::string {
        // Sorted by offset, each stretch has to start at or after the end of the one before. With
        // 9 elements used and 2 given back, stretches {0, 4} and {6, 3} pass: they end at 9, and 4
        // + 3 + 2 = 9.
        std::sort(t.begin(), t.end(), [](const Tram &a, const Tram &b) { return a.off < b.off; });
        uint64_t seguent = 0, suma = 0;
        for (const Tram &x : t) {
            if (x.off < seguent) return std::string(que) + ": overlap at " + std::to_string(x.off);
            seguent = x.off + x.n;
            suma += x.n;
        }
        if (seguent > usats) return std::string(que) + ": a row beyond the used part";
        if (suma + lliures != usats)
            return std::string(que) + ": rows hold " + std::to_string(suma) + " and gaps " + std::to_string(lliures) +
                   ", pool uses " + std::to_string(usats);
        return "";
    };
    std::vector<Tram> tv, tz, tl, tb[3];
    for (uint32_t i = 0; i < c.NArcs; i++) {
        const ARC_TESSIM &a = c.Arc[i];
        // Rows that hold nothing in a pool are left out, as their offset has no meaning and could
        // fall inside another row's stretch.
        if (a.NVertexs) tv.push_back({a.Vertex, a.NVertexs});
        if (a.NVertexs && a.NValorsZ > 0) tz.push_back({a.ValorZ, uint64_t(a.NVertexs) * a.NValorsZ});
        if (a.NEnllacos) tl.push_back({a.Enllac, a.NEnllacos});
        const uint32_t n = a.NVertexs;
        uint32_t l[3] = {0, 0, 0};
        if (n >= 2) {
            // Blocks count segments, not vertices, hence n - 1, and each level groups 20 blocks of
            // the one below, rounding up. For n = 402 there are 401 segments: 21 blocks, then 2,
            // then 1. A row with fewer than two vertices has no blocks at all.
            l[0] = (n - 1 + 19) / 20;
            l[1] = (l[0] + 19) / 20;
            l[2] = (l[1] + 19) / 20;
        }
        const ENVOLUPANTS_BLOCS_TESSIM &e = a.EnvBlocs;
        const uint32_t comptes[3] = {e.NMaxEnv20, e.NMaxEnv400, e.NMaxEnv8000};
        const uint32_t offs[3] = {e.Env20, e.Env400, e.Env8000};
        for (int k = 0; k < 3; k++) {
            if (comptes[k] != l[k])
                return "row " + std::to_string(i) + ": level " + std::to_string(k + 1) + " count " +
                       std::to_string(comptes[k]) + ", expected " + std::to_string(l[k]);
            // A level with a single block takes no room in the block pool, so only levels with two
            // or more blocks enter the density check.
            if (comptes[k] >= 2) tb[k].push_back({offs[k], comptes[k]});
        }
        if (n >= 1) {
            const PUNT_2D *v = VertexsArc(&c, &a);
            if (!IgualsEnv(e.EnvTotal, EnvolupantBruta(v, 0, n - 1))) return "row " + std::to_string(i) + ": envelope";
            const uint32_t mida[3] = {20, 400, 8000};
            for (int k = 0; k < 3; k++)
                for (uint32_t b = 0; b < l[k]; b++) {
                    const ENVOLUPANT *eb = EnvBlocArc(&c, &a, k, b);
                    // The last vertex of a block is also the first of the next, so the segment
                    // joining them is covered. With n = 50 the first level spans vertices 0 to 20,
                    // 20 to 40 and 40 to 49.
                    const uint32_t primer = b * mida[k], darrer = std::min(n - 1, primer + mida[k]);
                    if (!eb || !IgualsEnv(*eb, EnvolupantBruta(v, primer, darrer)))
                        return "row " + std::to_string(i) + ": level " + std::to_string(k + 1) + " block " + std::to_string(b);
                }
        }
    }
    // The first problem found is the one reported; the later pools are checked only while the
    // result is still empty.
    std::string r = Dens(tv, c.NVertexs, c.NVertexsLliures, "vertex pool");
    if (r.empty()) r = Dens(tz, c.NValorsZ, c.NValorsZLliures, "Z pool");
    if (r.empty()) r = Dens(tl, c.NEnllacos, c.NEnllacosLliures, "link pool");
    for (int k = 0; k < 3 && r.empty(); k++) {
        if (c.EnvBlocs.NUsats[k] > c.EnvBlocs.NReservats[k]) return "block pool over capacity";
        r = Dens(tb[k], c.EnvBlocs.NUsats[k], c.EnvBlocs.NLliures[k], "block pool");
    }
    // The module's own check runs last, so a fault that the independent recomputation can see is
    // reported with its detail first.
    if (r.empty() && ComprovaMagatzemEnvBlocs(&c.EnvBlocs, c.Arc, c.NArcs)) r = "block pool check";
    return r;
}

// ---- Building rows as the reading phase does ----
inline void AfegeixFila(CONTEXT_TESSIM &c, const Fila &f)
{
    // The row is appended at the end. A failed ASSERT returns from this helper only, so the caller
    // goes on with a partly built row.
    const uint32_t p = c.NArcs;
    ASSERT_EQ(InsereixArc(&c, p), 0);
    ARC_TESSIM &a = c.Arc[p];
    // The start of the row is the pool's used count, so it has to be read before the reservation
    // adds to it. The Z values and links below follow the same order.
    a.Vertex = c.NVertexs;
    ASSERT_NE(ReservaVertexs(&c, uint32_t(f.v.size()), f.v.data()), nullptr);
    c.Arc[p].NVertexs = uint32_t(f.v.size());
    if (f.nz > 0) {
        c.Arc[p].ValorZ = c.NValorsZ;
        ASSERT_NE(ReservaValorsZ(&c, uint32_t(f.z.size()), f.z.data()), nullptr);
        c.Arc[p].NValorsZ = f.nz;
    }
    if (!f.enllacos.empty()) {
        c.Arc[p].Enllac = c.NEnllacos;
        ASSERT_NE(ReservaEnllacosAtribut(&c, uint32_t(f.enllacos.size()), f.enllacos.data()), nullptr);
        c.Arc[p].NEnllacos = uint32_t(f.enllacos.size());
    }
    // Comes last because the block envelopes are computed from the row's vertices and their count,
    // which must be in place by then.
    ASSERT_EQ(CalculaEnvBlocsArc(&c, p), 0);
}

// A deep copy whose every pool holds exactly what it uses, so that the next operation that needs room
// must allocate.
inline CONTEXT_TESSIM CopiaAjustada(const CONTEXT_TESSIM &c)
{
    CONTEXT_TESSIM d{};
    d.Opcions = c.Opcions;
    d.Tolerancies = c.Tolerancies;
    // At least one element is allocated, so an empty pool gets a real pointer although its
    // capacity says 0; the copy is skipped then, since the source may be null.
    auto Copia = [](const void *p, size_t n, size_t mida) {
        void *q = calloc(std::max<size_t>(n, 1), mida);
        if (n) memcpy(q, p, n * mida);
        return q;
    };
    d.NArcs = d.NArcsReservats = c.NArcs;
    d.Arc = static_cast<ARC_TESSIM *>(Copia(c.Arc, c.NArcs, sizeof(ARC_TESSIM)));
    d.NVertexs = d.NVertexsReservats = c.NVertexs;
    // The used part is copied whole, gaps included, so the rows' offsets stay valid and the gap
    // counts must go with it.
    d.NVertexsLliures = c.NVertexsLliures;
    d.NValorsZLliures = c.NValorsZLliures;
    d.NEnllacosLliures = c.NEnllacosLliures;
    d.Vertex = static_cast<PUNT_2D *>(Copia(c.Vertex, c.NVertexs, sizeof(PUNT_2D)));
    d.NValorsZ = d.NValorsZReservats = c.NValorsZ;
    d.ValorZ = static_cast<double *>(Copia(c.ValorZ, c.NValorsZ, sizeof(double)));
    d.NEnllacos = d.NEnllacosReservats = c.NEnllacos;
    d.Enllac = static_cast<ENLLAC_ATRIBUT *>(Copia(c.Enllac, c.NEnllacos, sizeof(ENLLAC_ATRIBUT)));
    for (int k = 0; k < 3; k++) {
        d.EnvBlocs.NUsats[k] = d.EnvBlocs.NReservats[k] = c.EnvBlocs.NUsats[k];
        d.EnvBlocs.Pas[k] = c.EnvBlocs.Pas[k];
        d.EnvBlocs.NLliures[k] = c.EnvBlocs.NLliures[k];
        d.EnvBlocs.Env[k] = static_cast<ENVOLUPANT *>(Copia(c.EnvBlocs.Env[k], c.EnvBlocs.NUsats[k], sizeof(ENVOLUPANT)));
    }
    // The point list is not copied: the new context starts with a fresh one.
    InicialitzaLlistaPuntsOrdenada(&d.Punts);
    return d;
}

} // namespace tessimtest

#include <filesystem>

#include "general/fitxer.h"
#include "metadata/docdvc.h"
#include "testenv.h"
#include "topo/tessim2.h"
#include "topo/tessim_directe.h"

namespace tessimtest {

// A folder of its own for each test, removed after it.
class CarpetaTessim : public ::testing::Test {
  protected:
    // Only the pointer is kept, so the name must outlive the fixture, as a string literal does.
    explicit CarpetaTessim(const char *nom) : nom_(nom) {}
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder(nom_);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // test.
    tvtest::ResWorkFolder res; // the product's own tables (reference systems) are found there
    std::string Caixes()
    {
        // Joins the texts of the message boxes recorded for the test user, to be shown when an
        // assertion fails.
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    // An ASCII vector file of lines with its documentation file, in a local plane system in metres unless
    // told otherwise.
    void EscriuVec(const std::string &base, const std::string &contingut, const char *objecte = "line",
                   const char *resolucio = "unknown", const char *sistema = "plane", const char *unitats = "m")
    {
        tvtest::WriteFile(base + ".vec", contingut);
        DOC_VECTOR doc{};
        snprintf(doc.titol, sizeof doc.titol, "%s", "prova");
        snprintf(doc.TipusId, sizeof doc.TipusId, "%s", "real");
        doc.CodiTipusId = 4;
        doc.TipusFitxer = FITXER_DOC_ASCII;
        snprintf(doc.TipusObjecte, sizeof doc.TipusObjecte, "%s", objecte);
        snprintf(doc.SistemaReferencia, sizeof doc.SistemaReferencia, "%s", sistema);
        snprintf(doc.UnitatsReferencia, sizeof doc.UnitatsReferencia, "%s", unitats);
        doc.UnitatDistancia = 1;
        // The documented bounds are fixed at 0 to 100 on both axes and are not computed from
        // `contingut`.
        doc.MinX = 0;
        doc.MaxX = 100;
        doc.MinY = 0;
        doc.MaxY = 100;
        snprintf(doc.ErrorPosicio, sizeof doc.ErrorPosicio, "%s", "unknown");
        snprintf(doc.resolucio, sizeof doc.resolucio, "%s", resolucio);
        const int r = EscriuDocVector(&doc, (base + ".vec").c_str(), ".vec");
        // Released before the assertion, which returns from the function when it fails.
        free(doc.comentaris);
        ASSERT_EQ(r, 0);
    }
    std::string dir;

  private:
    const char *nom_;
};

// A fresh job context as structuring sets one up: the options, the arc result `sortida` (the whole bounds
// replaced by the inputs'), and room for the inputs, not yet initialised.
inline void PreparaContextFeina(CONTEXT_TESSIM *c, uint32_t opcions, const std::string &sortida, size_t n_entrades)
{
    *c = CONTEXT_TESSIM{};
    // The assignment above overwrites the context without releasing it, so one that was already in
    // use must be freed by the caller first.
    c->Opcions = opcions;
    c->ReemplacaAmbit = 1;
    // The context gets its own copy of the name, so `sortida` may go away while the job runs.
    c->NomSortida = strdup(sortida.c_str());
    c->ExtensioSortida = ExtensioArcTessim;
    c->NEntrades = uint32_t(n_entrades);
    // Zeroed, so that inputs never reached because an earlier one failed hold zeros and not
    // garbage when the context is released.
    c->Entrada = static_cast<ENTRADA_TESSIM *>(calloc(n_entrades, sizeof(ENTRADA_TESSIM)));
}

// One direct job, as its callers run it: 0 when it ended well, else the number of the step that failed
// (1 inputs, 2 input check, 3 output, 4 direct stage, 5 writer).
inline int FeinaDirecta(const std::vector<std::string> &entrades, const std::string &sortida, float precisio,
                        CONTEXT_TESSIM *sortida_context = nullptr)
{
    CONTEXT_TESSIM c;
    PreparaContextFeina(&c, TESSIM_ARCS, sortida, entrades.size());
    int pas = 0;
    // Stops at the first input that fails; from here on each step runs only while `pas` is still
    // 0.
    for (size_t i = 0; i < entrades.size() && !pas; i++)
        if (InicialitzaEntradaTessim(&c.Entrada[i], entrades[i].c_str(), 1)) pas = 1;
    if (!pas && ComprovaSistemaReferenciaEntrades(&c, 2, 0)) pas = 2;
    c.Tolerancies.Precisio = precisio;
    // Opened only after the inputs pass their checks, since this mode creates or truncates the
    // file: a rejected input leaves an existing output untouched.
    if (!pas && !(c.FitxerSortida = ObreFitxer((sortida + ".arc").c_str(), "w+b"))) pas = 3;
    if (!pas && LlegeixEntradesTessimDirecte(&c)) pas = 4;
    if (!pas && EscriuArcsNodesTessim(&c, 0)) pas = 5;
    // A plain structure copy hands every pointer and the open file to the caller, who must then
    // release the context, also when a step failed. Without a destination it is released here.
    if (sortida_context) *sortida_context = c;
    else AlliberaContextTessim(&c);
    return pas;
}

} // namespace tessimtest
