// The boundary tracer of raster vectorisation. Each grid line lies between two rows of cells; at every corner
// of it the four cells around decide which of the four edges are boundaries, and so whether an arc turns,
// starts, ends or meets another there. An arc that leaves a new corner in two directions is traced as two
// twin arcs, joined again where they meet or at the first node either reaches.
//
// The arcs crossing the line downwards are kept by the column boundary they cross (an index of columns + 1
// slots), so a corner finds the arc above it in one step; only those arcs and the current horizontal one are
// open. Vertices are stored only at turns; a finished arc goes to the arc file at once.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "refsys/transf_sr.h"
#include "raster/LibImg.h"
#include "topogen/rastop2.h"

namespace {

constexpr uint32_t kCreixementArcsEscrits = 150000, kCreixementMapa = 37500, kCreixementNodes = 50000;

} // namespace

// An open arc: the record below holds them, so it has the file's own linkage rather than none.
struct ArcObertRastop2 {
    std::deque<PUNT_2D> v;
    uint32_t seq = 0;
    int64_t inici = 0; // >= 0: its initial node; otherwise the complement of its twin's sequence number
    int32_t col = -1;  // the column boundary it waits at, going down
};

struct ESTAT_TRACAT_VECTORITZACIO {
    std::vector<std::unique_ptr<ArcObertRastop2>> arcs; // slots
    std::vector<int32_t> lliures;
    std::vector<int32_t> sobre;       // per column boundary, the slot of the arc going down, or -1
    std::vector<int32_t> slot_de_seq; // per sequence number, its slot while open
    uint32_t oberts = 0;
};

namespace {

int ErrorTracat(long linia)
{
    MostraMissatgeErrorId(486, linia, MODUL_VECTORITZACIO);
    return 1;
}

inline double CelaTracat(const PARAMETRES_VECTORITZACIO *p, uint32_t i, int fila, int32_t cela)
{
    return (fila ? p->FilaActual : p->FilaAnterior)[i][cela];
}

inline bool EsNoDataTracat(double v)
{
    return SonCelesIgualsVectoritzacio(v, NODATA_INTERN_IMG);
}

bool CreixMapaTracat(PARAMETRES_VECTORITZACIO *p)
{
    if (p->NArcsSequencia < p->CapacitatMapa) return true;
    const uint32_t nova = p->CapacitatMapa + kCreixementMapa;
    int32_t *m = static_cast<int32_t *>(realloc(p->MapaArcs, size_t(nova) * sizeof(int32_t)));
    if (m) p->MapaArcs = m;
    int32_t *a = m ? static_cast<int32_t *>(realloc(p->AliesArcs, size_t(nova) * sizeof(int32_t))) : nullptr;
    if (a) p->AliesArcs = a;
    if (!m || !a) {
        MostraMissatgeErrorId(264);
        return false;
    }
    p->CapacitatMapa = nova;
    return true;
}

// A new open arc at a point: from a node (its number joins the node's list) or, with node -1, the twin of the
// given sequence number. Its slot, or -1 after a message.
int32_t ObreArcTracat(PARAMETRES_VECTORITZACIO *p, const PUNT_2D &punt, int32_t node, uint32_t bessona);

bool AfegeixANodeTracat(PARAMETRES_VECTORITZACIO *p, uint32_t node, uint32_t seq)
{
    NODE_TRACAT &n = p->Nodes[node];
    for (uint8_t k = 0; k < n.NArcs; k++)
        if (uint32_t(n.Arcs[k]) == seq) return true;
    if (n.NArcs >= 4) return ErrorTracat(__LINE__), false;
    n.Arcs[n.NArcs++] = int32_t(seq);
    // Kept ascending: a new number smaller than the last is put in its place.
    for (int k = n.NArcs - 1; k > 0 && n.Arcs[k] < n.Arcs[k - 1]; k--) std::swap(n.Arcs[k], n.Arcs[k - 1]);
    return true;
}

int32_t NouSlotTracat(ESTAT_TRACAT_VECTORITZACIO *e)
{
    int32_t s;
    if (!e->lliures.empty()) {
        s = e->lliures.back();
        e->lliures.pop_back();
        e->arcs[size_t(s)] = std::make_unique<ArcObertRastop2>();
    } else {
        s = int32_t(e->arcs.size());
        e->arcs.push_back(std::make_unique<ArcObertRastop2>());
    }
    e->oberts++;
    return s;
}

void TreuSlotTracat(ESTAT_TRACAT_VECTORITZACIO *e, int32_t s)
{
    e->arcs[size_t(s)].reset();
    e->lliures.push_back(s);
    e->oberts--;
}

int32_t ObreArcTracat(PARAMETRES_VECTORITZACIO *p, const PUNT_2D &punt, int32_t node, uint32_t bessona)
{
    ESTAT_TRACAT_VECTORITZACIO *e = p->Tracat;
    if (!CreixMapaTracat(p)) return -1;
    const uint32_t seq = p->NArcsSequencia++;
    p->MapaArcs[seq] = -2;
    p->AliesArcs[seq] = -1;
    const int32_t s = NouSlotTracat(e);
    ArcObertRastop2 &a = *e->arcs[size_t(s)];
    a.v.push_back(punt);
    a.seq = seq;
    a.inici = node >= 0 ? int64_t(node) : ~int64_t(bessona);
    if (e->slot_de_seq.size() <= seq) e->slot_de_seq.resize(size_t(seq) + 1 + kCreixementMapa, -1);
    e->slot_de_seq[seq] = s;
    if (node >= 0 && !AfegeixANodeTracat(p, uint32_t(node), seq)) return -1;
    return s;
}

int32_t AfegeixNodeTracat(PARAMETRES_VECTORITZACIO *p, const PUNT_2D &punt)
{
    if (p->NNodes >= p->CapacitatNodes) {
        const uint32_t nova = p->CapacitatNodes + kCreixementNodes;
        NODE_TRACAT *n = static_cast<NODE_TRACAT *>(realloc(p->Nodes, size_t(nova) * sizeof(NODE_TRACAT)));
        if (!n) {
            MostraMissatgeErrorId(264);
            return -1;
        }
        p->Nodes = n;
        p->CapacitatNodes = nova;
    }
    p->Nodes[p->NNodes] = NODE_TRACAT{{-1, -1, -1, -1}, 0};
    ENVOLUPANT &env = p->EnvolupantNodes;
    if (punt.x < env.MinX) env.MinX = punt.x;
    if (punt.x > env.MaxX) env.MaxX = punt.x;
    if (punt.y < env.MinY) env.MinY = punt.y;
    if (punt.y > env.MaxY) env.MaxY = punt.y;
    return int32_t(p->NNodes++);
}

// The side cells of an edge: the cell on the arc's left and the one on its right, per input.
struct CostatsTracat {
    int fila_e;
    int32_t cela_e;
    int fila_d;
    int32_t cela_d;
};

// Writes a finished arc ending at a node, and retires it.
int EscriuArcTracat(PARAMETRES_VECTORITZACIO *p, int32_t s, uint32_t node_final, const CostatsTracat &k)
{
    ESTAT_TRACAT_VECTORITZACIO *e = p->Tracat;
    ArcObertRastop2 &a = *e->arcs[size_t(s)];
    if (a.inici < 0) return ErrorTracat(__LINE__);
    if (p->NArcsEscrits >= p->CapacitatArcsEscrits) {
        const uint32_t nova = p->CapacitatArcsEscrits + kCreixementArcsEscrits;
        REGISTRE_ARC *r = static_cast<REGISTRE_ARC *>(realloc(p->RegistresArcs, size_t(nova) * sizeof(REGISTRE_ARC)));
        if (r) p->RegistresArcs = r;
        double *v = r ? static_cast<double *>(realloc(p->ValorsArcs, size_t(nova) * 2 * p->NImatges * sizeof(double))) : nullptr;
        if (v) p->ValorsArcs = v;
        double *l = v && p->PropietatProjeccio <= 2
                        ? static_cast<double *>(realloc(p->LongitudsEllipsoidals, size_t(nova) * sizeof(double)))
                        : nullptr;
        if (l) p->LongitudsEllipsoidals = l;
        if (!r || !v || (p->PropietatProjeccio <= 2 && !l)) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        p->CapacitatArcsEscrits = nova;
    }
    const size_t n = a.v.size();
    // Arc files address their vertices with 32-bit offsets.
    if (uint64_t(p->DesplacamentVertexs) + uint64_t(n) * 16 > UINT32_MAX) {
        MostraMissatgeErrorId(40, (std::string(p->NomTreball) + ".arc").c_str());
        return 1;
    }
    REGISTRE_ARC &r = p->RegistresArcs[p->NArcsEscrits];
    r.envolupant = ENVOLUPANT{a.v[0].x, a.v[0].x, a.v[0].y, a.v[0].y};
    double longitud = 0;
    uint8_t bloc[16 * 256];
    size_t ple = 0;
    bool be = true;
    for (size_t i = 0; i < n; i++) {
        const PUNT_2D &q = a.v[i];
        if (q.x < r.envolupant.MinX) r.envolupant.MinX = q.x;
        if (q.x > r.envolupant.MaxX) r.envolupant.MaxX = q.x;
        if (q.y < r.envolupant.MinY) r.envolupant.MinY = q.y;
        if (q.y > r.envolupant.MaxY) r.envolupant.MaxY = q.y;
        if (i) longitud += std::hypot(q.x - a.v[i - 1].x, q.y - a.v[i - 1].y);
        for (int c = 0; c < 2; c++) {
            uint64_t bits;
            const double d = c ? q.y : q.x;
            memcpy(&bits, &d, 8);
            for (int b = 0; b < 8; b++) bloc[ple++] = uint8_t(bits >> (8 * b));
        }
        if (ple == sizeof bloc) {
            be = be && fwrite(bloc, 1, ple, p->FitxerArcs) == ple;
            ple = 0;
        }
    }
    if (ple) be = be && fwrite(bloc, 1, ple, p->FitxerArcs) == ple;
    if (!be) {
        MostraMissatgeErrorId(40, (std::string(p->NomTreball) + ".arc").c_str());
        return 1;
    }
    r.N_VERTEXS = uint32_t(n);
    r.OffsetPrimerVertex = p->DesplacamentVertexs;
    p->DesplacamentVertexs += uint32_t(n * 16);
    r.NODE_INI = uint32_t(a.inici);
    r.NODE_FI = node_final;
    r.LONG_ARC = longitud;
    if (p->PropietatProjeccio <= 2 && p->Transformacio) {
        std::vector<PUNT_2D> g(a.v.begin(), a.v.end());
        const uint32_t ng = uint32_t(g.size());
        TransformaPuntsPerParts(p->Transformacio, g.data(), &ng, 1);
        p->LongitudsEllipsoidals[p->NArcsEscrits] = LongitudGeodesica(g.data(), ng);
    }
    double *valors = p->ValorsArcs + size_t(p->NArcsEscrits) * 2 * p->NImatges;
    const bool mascara = (p->Indicadors & VECTORITZA_MASCARA) != 0;
    for (uint32_t i = 0; i < p->NImatges; i++) {
        double esq = CelaTracat(p, i, k.fila_e, k.cela_e), dre = CelaTracat(p, i, k.fila_d, k.cela_d);
        if (mascara) {
            esq = EsNoDataTracat(esq) ? NODATA_INTERN_IMG : 1.0;
            dre = EsNoDataTracat(dre) ? NODATA_INTERN_IMG : 1.0;
        }
        valors[2 * i] = esq;
        valors[2 * i + 1] = dre;
    }
    p->MapaArcs[a.seq] = int32_t(p->NArcsEscrits++);
    e->slot_de_seq[a.seq] = -1;
    TreuSlotTracat(e, s);
    return 0;
}

// Puts an arc without a node, reversed, in front of its twin, which then starts at `inici`. The twin's slot,
// or -1 after the internal error.
int32_t FusionaArcAmbBessona(PARAMETRES_VECTORITZACIO *p, int32_t s, int64_t inici)
{
    ESTAT_TRACAT_VECTORITZACIO *e = p->Tracat;
    ArcObertRastop2 &a = *e->arcs[size_t(s)];
    if (a.inici >= 0) return ErrorTracat(__LINE__), -1;
    const uint64_t seq_b = uint64_t(~a.inici);
    const int32_t t = seq_b < e->slot_de_seq.size() ? e->slot_de_seq[size_t(seq_b)] : -1;
    if (t < 0 || t == s) return ErrorTracat(__LINE__), -1;
    ArcObertRastop2 &b = *e->arcs[size_t(t)];
    if (b.v.front().x != a.v.front().x || b.v.front().y != a.v.front().y) return ErrorTracat(__LINE__), -1;
    for (size_t i = 1; i < a.v.size(); i++) b.v.push_front(a.v[i]);
    b.inici = inici;
    p->MapaArcs[a.seq] = -1;
    e->slot_de_seq[a.seq] = -1;
    TreuSlotTracat(e, s);
    return t;
}

// Ends an arc at the node just created at the point.
int TancaArcANode(PARAMETRES_VECTORITZACIO *p, int32_t s, uint32_t node, const PUNT_2D &punt, const CostatsTracat &k)
{
    ESTAT_TRACAT_VECTORITZACIO *e = p->Tracat;
    ArcObertRastop2 &a = *e->arcs[size_t(s)];
    a.v.push_back(punt);
    if (a.inici >= 0) {
        if (!AfegeixANodeTracat(p, node, a.seq)) return 1;
        return EscriuArcTracat(p, s, node, k);
    }
    // Without a node of its own it becomes the start of its twin, which now leaves this node.
    const int32_t t = FusionaArcAmbBessona(p, s, int64_t(node));
    if (t < 0) return 1;
    return AfegeixANodeTracat(p, node, e->arcs[size_t(t)]->seq) ? 0 : 1;
}

// The current arc (from the left) and the arc above meet at an up + left corner.
int UneixALaTrobada(PARAMETRES_VECTORITZACIO *p, int32_t actual, int32_t sobre, const PUNT_2D &punt,
                    const CostatsTracat &k_actual)
{
    ESTAT_TRACAT_VECTORITZACIO *e = p->Tracat;
    ArcObertRastop2 &a = *e->arcs[size_t(actual)];
    ArcObertRastop2 &b = *e->arcs[size_t(sobre)];
    const bool bessones_a = a.inici < 0 && uint64_t(~a.inici) == b.seq;
    const bool bessones_b = b.inici < 0 && uint64_t(~b.inici) == a.seq;
    if (bessones_a != bessones_b) return ErrorTracat(__LINE__);
    if (bessones_a) {
        // A closed ring: its node at the first vertex, where the two twins left.
        const int32_t n = AfegeixNodeTracat(p, a.v.front());
        if (n < 0) return 1;
        a.inici = n;
        if (!AfegeixANodeTracat(p, uint32_t(n), a.seq)) return 1;
        a.v.push_back(punt);
        for (size_t i = b.v.size(); i-- > 0;) a.v.push_back(b.v[i]);
        p->MapaArcs[b.seq] = -1;
        e->slot_de_seq[b.seq] = -1;
        TreuSlotTracat(e, sobre);
        return EscriuArcTracat(p, actual, uint32_t(n), k_actual);
    }
    if (a.inici >= 0 && b.inici >= 0) {
        const uint32_t final = uint32_t(b.inici);
        a.v.push_back(punt);
        for (size_t i = b.v.size(); i-- > 0;) a.v.push_back(b.v[i]);
        // The node lists that name the arc above name the joined arc.
        p->AliesArcs[b.seq] = int32_t(a.seq);
        p->MapaArcs[b.seq] = -1;
        e->slot_de_seq[b.seq] = -1;
        TreuSlotTracat(e, sobre);
        return EscriuArcTracat(p, actual, final, k_actual);
    }
    if (a.inici < 0) {
        // The current arc goes, reversed, in front of its twin; the arc above takes the corner and the twin,
        // and waits where the twin waited.
        const int32_t t = FusionaArcAmbBessona(p, actual, 0);
        if (t < 0) return 1;
        ArcObertRastop2 &w = *e->arcs[size_t(t)];
        w.v.push_front(punt);
        for (size_t i = b.v.size(); i-- > 0;) w.v.push_front(b.v[i]);
        p->MapaArcs[w.seq] = -1;
        e->slot_de_seq[w.seq] = -1;
        w.seq = b.seq;
        w.inici = b.inici;
        e->slot_de_seq[b.seq] = t;
        TreuSlotTracat(e, sobre);
        return 0;
    }
    // The current arc has a node and the arc above none: the arc above goes, reversed, in front of its twin,
    // and the current arc takes the corner and that twin.
    const int32_t t = FusionaArcAmbBessona(p, sobre, 0);
    if (t < 0) return 1;
    ArcObertRastop2 &w = *e->arcs[size_t(t)];
    w.v.push_front(punt);
    for (size_t i = a.v.size(); i-- > 0;) w.v.push_front(a.v[i]);
    p->MapaArcs[w.seq] = -1;
    e->slot_de_seq[w.seq] = -1;
    w.seq = a.seq;
    w.inici = a.inici;
    e->slot_de_seq[a.seq] = t;
    TreuSlotTracat(e, actual);
    return 0;
}

} // namespace

bool SonCelesIgualsVectoritzacio(double a, double b)
{
    const bool fa = std::isfinite(a), fb = std::isfinite(b);
    if (!fa || !fb) return !fa && !fb;
    const double ma = std::fabs(a), mb = std::fabs(b);
    return std::fabs(a - b) <= 25 * 2.220446e-16 * (ma > mb ? ma : mb);
}

int ComparaCelesImatge(const PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a, int fila_b, int32_t cela_b)
{
    return !SonCelesIgualsVectoritzacio(CelaTracat(p, 0, fila_a, cela_a), CelaTracat(p, 0, fila_b, cela_b));
}

int ComparaCelesImatges(const PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a, int fila_b, int32_t cela_b)
{
    for (uint32_t i = 0; i < p->NImatges; i++)
        if (!SonCelesIgualsVectoritzacio(CelaTracat(p, i, fila_a, cela_a), CelaTracat(p, i, fila_b, cela_b))) return 1;
    return 0;
}

int ComparaMascaraImatge(const PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a, int fila_b, int32_t cela_b)
{
    return EsNoDataTracat(CelaTracat(p, 0, fila_a, cela_a)) != EsNoDataTracat(CelaTracat(p, 0, fila_b, cela_b));
}

int ComparaMascaraImatges(const PARAMETRES_VECTORITZACIO *p, int fila_a, int32_t cela_a, int fila_b, int32_t cela_b)
{
    for (uint32_t i = 0; i < p->NImatges; i++)
        if (EsNoDataTracat(CelaTracat(p, i, fila_a, cela_a)) != EsNoDataTracat(CelaTracat(p, i, fila_b, cela_b))) return 1;
    return 0;
}

int IniciaTracatVectoritzacio(PARAMETRES_VECTORITZACIO *p)
{
    p->Tracat = new (std::nothrow) ESTAT_TRACAT_VECTORITZACIO;
    if (!p->Tracat) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    try {
        p->Tracat->sobre.assign(size_t(p->Columnes) + 1, -1);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    p->EnvolupantNodes = ENVOLUPANT{INFINITY, -INFINITY, INFINITY, -INFINITY};
    return 0;
}

int FinalitzaTracatVectoritzacio(PARAMETRES_VECTORITZACIO *p)
{
    const bool oberts = p->Tracat && p->Tracat->oberts;
    AlliberaTracatVectoritzacio(p);
    return oberts ? ErrorTracat(__LINE__) : 0;
}

void AlliberaTracatVectoritzacio(PARAMETRES_VECTORITZACIO *p)
{
    delete p->Tracat;
    p->Tracat = nullptr;
}

int SegueixVoresRaster(PARAMETRES_VECTORITZACIO *p, int32_t linia)
{
    ESTAT_TRACAT_VECTORITZACIO *e = p->Tracat;
    try {
        const double y = double(p->Files - linia) * p->AlcadaCela + p->MinY;
        int32_t actual = -1;
        const COMPARA_CELES_VECTORITZACIO difereix = p->Compara;
        const bool una = p->Compara == ComparaCelesImatge;
        const double *sup = p->FilaAnterior[0], *inf = p->FilaActual[0];
        for (int32_t c = 0; c <= p->Columnes; c++) {
            // A = above-left, B = above-right, C = below-left, D = below-right.
            bool amunt, esquerra, avall, dreta;
            if (una) {
                const double A = sup[c], B = sup[c + 1], C = inf[c], D = inf[c + 1];
                // Runs of equal cells on both rows: the commonest corner, decided with exact equality first.
                if (A == B && C == D && A == C) {
                    if (actual >= 0) return ErrorTracat(__LINE__);
                    continue;
                }
                amunt = !SonCelesIgualsVectoritzacio(A, B);
                esquerra = !SonCelesIgualsVectoritzacio(A, C);
                avall = !SonCelesIgualsVectoritzacio(C, D);
                dreta = !SonCelesIgualsVectoritzacio(B, D);
            } else {
                amunt = difereix(p, 0, c, 0, c + 1) != 0;
                esquerra = difereix(p, 0, c, 1, c) != 0;
                avall = difereix(p, 1, c, 1, c + 1) != 0;
                dreta = difereix(p, 0, c + 1, 1, c + 1) != 0;
            }
            if (esquerra != (actual >= 0)) return ErrorTracat(__LINE__);
            const int32_t sobre = amunt ? e->sobre[size_t(c)] : -1;
            if (amunt && sobre < 0) return ErrorTracat(__LINE__);
            if (!amunt && !esquerra && !avall && !dreta) continue;
            if ((esquerra && dreta && !amunt && !avall) || (amunt && avall && !esquerra && !dreta)) continue;
            const PUNT_2D punt{double(c) * p->AmpladaCela + p->MinX, y};
            const CostatsTracat k_actual{0, c, 1, c};      // cells A and C
            const CostatsTracat k_sobre{0, c + 1, 0, c};   // cells B and A
            if (amunt) e->sobre[size_t(c)] = -1;
            const unsigned casos = (amunt ? 8u : 0u) | (esquerra ? 4u : 0u) | (avall ? 2u : 0u) | (dreta ? 1u : 0u);
            auto Baixa = [&](int32_t s) {
                e->sobre[size_t(c)] = s;
                e->arcs[size_t(s)]->col = c;
            };
            switch (casos) {
            case 0x3: { // down + right: a new boundary turns here
                const uint32_t seq = p->NArcsSequencia;
                const int32_t d = ObreArcTracat(p, punt, -1, seq + 1);
                if (d < 0) return 1;
                const int32_t r = ObreArcTracat(p, punt, -1, seq);
                if (r < 0) return 1;
                Baixa(d);
                actual = r;
                break;
            }
            case 0x6: // left + down
                e->arcs[size_t(actual)]->v.push_back(punt);
                Baixa(actual);
                actual = -1;
                break;
            case 0x9: // up + right
                e->arcs[size_t(sobre)]->v.push_back(punt);
                actual = sobre;
                break;
            case 0xC: { // up + left
                const int32_t a = actual;
                actual = -1;
                if (UneixALaTrobada(p, a, sobre, punt, k_actual)) return 1;
                break;
            }
            default: {
                // Three or four boundaries: a node.
                const int32_t n = AfegeixNodeTracat(p, punt);
                if (n < 0) return 1;
                if (esquerra) {
                    const int32_t a = actual;
                    actual = -1;
                    if (TancaArcANode(p, a, uint32_t(n), punt, k_actual)) return 1;
                }
                if (amunt && TancaArcANode(p, sobre, uint32_t(n), punt, k_sobre)) return 1;
                if (avall) {
                    const int32_t d = ObreArcTracat(p, punt, n, 0);
                    if (d < 0) return 1;
                    Baixa(d);
                }
                if (dreta) {
                    const int32_t r = ObreArcTracat(p, punt, n, 0);
                    if (r < 0) return 1;
                    actual = r;
                }
                break;
            }
            }
        }
        if (actual >= 0) return ErrorTracat(__LINE__);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}
