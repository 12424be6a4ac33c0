// Ring tracing: the rings round every face of an arc-node set, the holes given to the polygons that
// surround them, and the removal of dangling arcs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "geometry/env.h"
#include "metadata/metadades.h"
#include "topo/ciclarX.h"

namespace {

uint32_t SeguentCostat(const CONTEXT_CICLAR *c, uint32_t costat)
{
    const uint32_t a = costat / 2;
    const int32_t v = c->SeguentExtrem[a][(costat & 1) ? 0 : 1];
    return v >= 0 ? 2 * uint32_t(v) : 2 * uint32_t(~v) + 1;
}

// A set of arc numbers below a bound, as bits with a summary bit per word of them: adding and removing cost
// no memory of their own, and the next member from a position is found a word at a time.
class ConjuntArcs {
  public:
    void Inicia(uint32_t n)
    {
        bits_.assign((size_t(n) + 63) / 64, 0);
        resum_.assign((bits_.size() + 63) / 64, 0);
        n_ = 0;
    }
    void Afegeix(uint32_t a)
    {
        uint64_t &w = bits_[a / 64];
        const uint64_t b = uint64_t(1) << (a % 64);
        if (w & b) return;
        w |= b;
        resum_[a / 4096] |= uint64_t(1) << ((a / 64) % 64);
        n_++;
    }
    void Treu(uint32_t a)
    {
        uint64_t &w = bits_[a / 64];
        const uint64_t b = uint64_t(1) << (a % 64);
        if (!(w & b)) return;
        w &= ~b;
        if (!w) resum_[a / 4096] &= ~(uint64_t(1) << ((a / 64) % 64));
        n_--;
    }
    bool Buit() const { return n_ == 0; }
    // The first member at or after `a`, else the first of all (the set must not be empty).
    uint32_t Seguent(uint32_t a) const
    {
        const size_t w = a / 64;
        if (w < bits_.size()) {
            const uint64_t resta = bits_[w] & (~uint64_t(0) << (a % 64));
            if (resta) return uint32_t(w * 64 + size_t(__builtin_ctzll(resta)));
            // The words after w in its summary word, then the summary words after it.
            const size_t r = w / 64;
            const uint64_t mes = (w % 64 == 63) ? 0 : resum_[r] & (~uint64_t(0) << (w % 64 + 1));
            if (mes) return Primer(r * 64 + size_t(__builtin_ctzll(mes)));
            for (size_t q = r + 1; q < resum_.size(); q++)
                if (resum_[q]) return Primer(q * 64 + size_t(__builtin_ctzll(resum_[q])));
        }
        for (size_t q = 0; q < resum_.size(); q++)
            if (resum_[q]) return Primer(q * 64 + size_t(__builtin_ctzll(resum_[q])));
        return 0;
    }

  private:
    uint32_t Primer(size_t w) const { return uint32_t(w * 64 + size_t(__builtin_ctzll(bits_[w]))); }
    std::vector<uint64_t> bits_, resum_;
    uint32_t n_ = 0;
};

// The arcs of the component being traced that have exactly one untraced side, in arc order: the passes
// over the arcs in order visit them as the pass position moves, without rereading every arc.
struct Candidats {
    ConjuntArcs arcs;
    // The arcs by falling MaxY (then by number), each arc's place in that order, and the place before which
    // every arc has been traced: the highest untraced arc is found without rereading every arc.
    std::vector<uint32_t> ordre, rang;
    uint32_t cursor = 0;
    void Torna(uint32_t a)
    {
        if (rang[a] < cursor) cursor = rang[a];
    }
    void Actualitza(const CONTEXT_CICLAR *c, uint32_t a)
    {
        const int32_t p0 = c->CostatsArcs[2 * a].Poligon, p1 = c->CostatsArcs[2 * a + 1].Poligon;
        if (p0 != POLIGON_TRET && ((p0 == POLIGON_PENDENT) != (p1 == POLIGON_PENDENT))) arcs.Afegeix(a);
        else arcs.Treu(a);
    }
};

void MissatgeDosPoligons(uint32_t arc, int32_t pol, int32_t altre)
{
    const std::string a = FormataMissatge(7100), b = FormataMissatge(7101, long(arc), (unsigned long)pol, (unsigned long)altre);
    MostraMissatgeError((a + b).c_str());
}

void MissatgeMateixPoligon(uint32_t arc, int32_t pol)
{
    const std::string a = FormataMissatge(7123), b = FormataMissatge(7124, (unsigned long)arc, (unsigned long)pol);
    MostraMissatgeError((a + b).c_str());
}

void Afegeix(CONTEXT_CICLAR *c, uint32_t costat, int32_t pol, bool exterior, Candidats &cand)
{
    ENTRADA_ARC_CICLAR &s = c->CostatsArcs[costat];
    s.Poligon = pol;
    s.Indicadors = uint8_t((s.Indicadors & ~LLISTA_ARC_EXTERIOR) | (exterior ? LLISTA_ARC_EXTERIOR : 0));
    c->LlistaArcsPoligons[c->NEntradesLlista++] = s;
    const REGISTRE_ARC &ra = c->Arcs[s.Arc];
    REGISTRE_POLIGON &rp = c->Poligons[pol];
    rp.PERIMETRE += ra.LONG_ARC;
    rp.N_ARCS++;
    c->DadesPoligons[pol].NVertexs += ra.N_VERTEXS - 1;
    cand.Actualitza(c, s.Arc);
}

// The first vertex of an entry in its walking order.
const PUNT_2D &PrimerVertexEntrada(const CONTEXT_CICLAR *c, const ENTRADA_ARC_CICLAR &x)
{
    const REGISTRE_ARC &ra = c->Arcs[x.Arc];
    const PUNT_2D *v = c->LectorVertexs.Vertexs + (ra.OffsetPrimerVertex - c->LectorVertexs.DesplacamentBase) / sizeof(PUNT_2D);
    return (x.Indicadors & LLISTA_ARC_INVERTIT) ? v[ra.N_VERTEXS - 1] : v[0];
}

// The closed walk [inici, end of the list) of pol made its rings. A walk that passes a node twice (a
// loop touching the face's boundary at one node, or two holes touching) is no simple ring: it is cut at
// those nodes into the simple rings that it is made of, as the merge and the split cut theirs, the rings
// GEOS reads as valid; of a face's walk, those that run clockwise are outer rings (first) and the others
// its holes. The outside's walks stay whole: each is the outline of one part of the arc network. Each
// ring's last side closes it, in the list and among the sides. 0, or 1 (reported).
int TancaAnellsSimples(CONTEXT_CICLAR *c, uint32_t inici, int32_t pol, bool exterior)
{
    const uint32_t fi = c->NEntradesLlista;
    // The rings cut from the walk; none when the walk is one simple ring, which stays where it is.
    std::vector<std::vector<ENTRADA_ARC_CICLAR>> anells;
    if (pol != 0) {
        // The stack of the walk's entries not yet in a ring, with their first points, kept between calls.
        thread_local std::vector<uint32_t> pila;
        thread_local std::vector<PUNT_2D> punts;
        pila.clear();
        punts.clear();
        // Where each point of the walk stands in the stack (the points there are distinct): looked for one
        // by one along a short walk, through a map along a long one.
        const bool llarg = fi - inici > 64;
        std::map<std::pair<double, double>, size_t> on;
        for (uint32_t k = inici; k < fi; k++) {
            const PUNT_2D &p = PrimerVertexEntrada(c, c->LlistaArcsPoligons[k]);
            const auto clau = std::make_pair(p.x, p.y);
            size_t trobat = SIZE_MAX;
            if (llarg) {
                const auto it = on.find(clau);
                if (it != on.end()) trobat = it->second;
            } else {
                for (size_t j = 0; j < punts.size() && trobat == SIZE_MAX; j++)
                    if (punts[j].x == p.x && punts[j].y == p.y) trobat = j;
            }
            if (trobat != SIZE_MAX) {
                std::vector<ENTRADA_ARC_CICLAR> a;
                for (size_t j = trobat; j < pila.size(); j++) {
                    if (llarg) on.erase(std::make_pair(punts[j].x, punts[j].y));
                    a.push_back(c->LlistaArcsPoligons[pila[j]]);
                }
                pila.resize(trobat);
                punts.resize(trobat);
                anells.push_back(std::move(a));
            }
            if (llarg) on[clau] = pila.size();
            pila.push_back(k);
            punts.push_back(p);
        }
        if (!anells.empty()) {
            std::vector<ENTRADA_ARC_CICLAR> darrer;
            for (uint32_t k : pila) darrer.push_back(c->LlistaArcsPoligons[k]);
            anells.push_back(std::move(darrer));
        }
    }
    if (anells.size() > 1) {
        // Twice the signed area of each ring: positive when it runs clockwise.
        std::vector<std::pair<bool, size_t>> ordre;
        for (size_t i = 0; i < anells.size(); i++) {
            double s = 0;
            for (const ENTRADA_ARC_CICLAR &x : anells[i]) {
                const REGISTRE_ARC &ra = c->Arcs[x.Arc];
                const PUNT_2D *v = c->LectorVertexs.Vertexs + (ra.OffsetPrimerVertex - c->LectorVertexs.DesplacamentBase) / sizeof(PUNT_2D);
                const bool inv = (x.Indicadors & LLISTA_ARC_INVERTIT) != 0;
                for (uint32_t q = 0; q + 1 < ra.N_VERTEXS; q++) {
                    const PUNT_2D &a = inv ? v[ra.N_VERTEXS - 1 - q] : v[q], &b = inv ? v[ra.N_VERTEXS - 2 - q] : v[q + 1];
                    s += b.x * a.y - a.x * b.y;
                }
            }
            ordre.emplace_back(exterior && s > 0, i);
        }
        std::stable_sort(ordre.begin(), ordre.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
        uint32_t k = inici;
        for (const auto &[ext, i] : ordre)
            for (ENTRADA_ARC_CICLAR x : anells[i]) {
                x.Indicadors = uint8_t((x.Indicadors & ~(LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_EXTERIOR)) | (ext ? LLISTA_ARC_EXTERIOR : 0));
                c->LlistaArcsPoligons[k++] = x;
            }
        std::vector<std::vector<ENTRADA_ARC_CICLAR>> ordenats;
        for (const auto &o : ordre) ordenats.push_back(std::move(anells[o.second]));
        anells = std::move(ordenats);
    }
    std::vector<uint32_t> mides;
    for (const std::vector<ENTRADA_ARC_CICLAR> &a : anells) mides.push_back(uint32_t(a.size()));
    if (anells.empty()) mides.push_back(fi - inici);
    uint32_t k = inici;
    for (const uint32_t mida : mides) {
        const uint32_t primer = k;
        k += mida;
        c->LlistaArcsPoligons[k - 1].Indicadors |= LLISTA_ARC_TANCA_ANELL;
        // The sides keep the flags of their entries.
        for (uint32_t j = primer; j < k; j++) {
            const ENTRADA_ARC_CICLAR &x = c->LlistaArcsPoligons[j];
            ENTRADA_ARC_CICLAR &costat = c->CostatsArcs[2 * x.Arc + ((x.Indicadors & LLISTA_ARC_INVERTIT) ? 0 : 1)];
            costat.Indicadors = uint8_t((costat.Indicadors & ~(LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_EXTERIOR)) |
                                        (x.Indicadors & (LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_EXTERIOR)));
        }
        c->DadesPoligons[pol].NVertexs++;
        c->Poligons[pol].N_POLIG++;
        if (AfegeixAnellPoligon(&c->AnellsPoligons[pol], &c->ReservaAnells, &c->LectorVertexs, c->LlistaArcsPoligons + primer, mida,
                                c->Arcs, &c->Poligons[pol]))
            return 1;
    }
    return 0;
}

// Walks one ring of pol from the side just appended. 0 closed; 1 failure (reported); 2 an arc with pol on
// both sides was taken out (the ring undone) and the caller starts again.
int TracaAnell(CONTEXT_CICLAR *c, uint32_t inici_anell, int32_t pol, bool exterior, Candidats &cand)
{
    uint32_t costat = c->LlistaArcsPoligons[c->NEntradesLlista - 1].Arc * 2 +
                      ((c->LlistaArcsPoligons[c->NEntradesLlista - 1].Indicadors & LLISTA_ARC_INVERTIT) ? 0 : 1);
    for (;;) {
        if (c->NEntradesLlista > c->NCostats) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
            return 1;
        }
        const uint32_t seguent = SeguentCostat(c, costat);
        const ENTRADA_ARC_CICLAR &s = c->CostatsArcs[seguent];
        if (s.Poligon == pol) break;
        if (s.Poligon == POLIGON_PENDENT) {
            if (c->CostatsArcs[seguent ^ 1].Poligon == pol) {
                if (c->TractamentPenjants != 2) {
                    MissatgeMateixPoligon(s.Arc, pol);
                    return 1;
                }
                const uint32_t arc = s.Arc, fi = c->NEntradesLlista;
                std::vector<uint32_t> tocats;
                for (uint32_t k = inici_anell; k < fi; k++) {
                    const uint32_t a = c->LlistaArcsPoligons[k].Arc;
                    tocats.push_back(a);
                }
                DesfaAnell(c, fi, inici_anell);
                TreuArcDeNodes(c, arc);
                for (uint32_t a : tocats) {
                    cand.Actualitza(c, a);
                    cand.Torna(a);
                }
                cand.Actualitza(c, arc);
                return 2;
            }
            if (c->NEntradesLlista >= c->NCostats) {
                MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
                return 1;
            }
            Afegeix(c, seguent, pol, exterior, cand);
            costat = seguent;
            continue;
        }
        MissatgeDosPoligons(s.Arc, pol, s.Poligon);
        return 1;
    }
    (void)costat;
    return TancaAnellsSimples(c, inici_anell, pol, exterior);
}

int CreixPoligons(CONTEXT_CICLAR *c)
{
    const uint64_t nova = uint64_t(c->CapacitatPoligons) + c->IncrementPoligons;
    if (nova > UINT32_MAX / sizeof(REGISTRE_POLIGON)) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return CanviaCapacitatPoligonsCiclar(c, uint32_t(nova), true);
}

// The entries of each polygon together, polygons in ascending order, each in the order traced (its outer
// ring first, then its holes): one stable pass instead of moving every hole into place as it is found.
// The entries are moved in place along the cycles of their permutation: the list is not copied whole at the
// moment every ring is held.
int AgrupaLlista(CONTEXT_CICLAR *c)
{
    const uint32_t n = c->NEntradesLlista;
    ENTRADA_ARC_CICLAR *llista = c->LlistaArcsPoligons;
    std::vector<uint32_t> desti(size_t(c->NPoligons) + 1, 0);
    for (uint32_t k = 0; k < n; k++) {
        const int32_t p = llista[k].Poligon;
        if (p < 0 || uint32_t(p) >= c->NPoligons) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
            return 1;
        }
        desti[size_t(p) + 1]++;
    }
    for (uint32_t p = 0; p < c->NPoligons; p++) desti[p + 1] += desti[p];
    // Each entry's place in the grouped list; then the inverse walk puts each cycle in place.
    std::vector<uint32_t> lloc(n);
    for (uint32_t k = 0; k < n; k++) lloc[k] = desti[size_t(llista[k].Poligon)]++;
    std::vector<uint32_t>().swap(desti);
    for (uint32_t k = 0; k < n; k++) {
        while (lloc[k] != k) {
            const uint32_t j = lloc[k];
            std::swap(llista[k], llista[j]);
            std::swap(lloc[k], lloc[j]);
        }
    }
    return 0;
}

// The start of a component's outer boundary: the side facing up at the highest vertex of the highest arc.
// 0 found; 1 failure (reported).
int CostatInicial(CONTEXT_CICLAR *c, uint32_t arc, uint32_t *costat)
{
    uint8_t superior = 0;
    const int16_t r = CostatSuperiorArc(&c->LectorVertexs, arc, &superior, c->Arcs);
    if (r < 0) return 1;
    if (r == 0) {
        *costat = 2 * arc + superior;
        return 0;
    }
    // The highest vertex is a node: leave it along the outermost end there.
    const uint32_t node = superior ? c->Arcs[arc].NODE_FI : c->Arcs[arc].NODE_INI;
    uint8_t inicial = 0;
    const int32_t a = DonaExtremVeiNode(c, node, arc, superior, &inicial, 3);
    if (a < 0) return 1;
    *costat = 2 * uint32_t(a) + (inicial ? 1 : 0);
    return 0;
}

// Where to look for the polygon that holds a point: the traced polygons' envelopes in a grid over the
// arcs' extent, so that placing each new component tests the few polygons near its start instead of all
// of them (many small islands would make that quadratic). Polygons whose envelope covers a quarter of the
// grid or more are kept apart and always tested.
struct IndexPoligons {
    ENVOLUPANT env{};
    uint32_t g = 1;
    double cx = 1, cy = 1;
    // Each cell's polygons as a chain through one table (a vector per cell costs its own block and slack; a
    // deque grows without copying itself).
    std::vector<uint32_t> cap;
    std::deque<std::pair<uint32_t, uint32_t>> baula; // {polygon, next link or kSenseBaula}
    static constexpr uint32_t kSenseBaula = UINT32_MAX;
    std::vector<uint32_t> grans, candidats;
    void Inicia(const CONTEXT_CICLAR *c)
    {
        env = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
        for (uint32_t i = 0; i < c->NArcs; i++) {
            const ENVOLUPANT &e = c->Arcs[i].envolupant;
            UneixEnvolupants(&env, &e);
        }
        g = uint32_t(std::ceil(std::sqrt(c->NArcs / 4.0)));
        g = std::max<uint32_t>(1, std::min<uint32_t>(g, 2048));
        cx = (env.MaxX - env.MinX) / g;
        cy = (env.MaxY - env.MinY) / g;
        if (!(cx > 0)) cx = 1;
        if (!(cy > 0)) cy = 1;
        cap.assign(size_t(g) * g, kSenseBaula);
    }
    uint32_t Col(double x) const
    {
        const double k = std::floor((x - env.MinX) / cx);
        return k < 0 ? 0 : (k >= g ? g - 1 : uint32_t(k));
    }
    uint32_t Fila(double y) const
    {
        const double k = std::floor((y - env.MinY) / cy);
        return k < 0 ? 0 : (k >= g ? g - 1 : uint32_t(k));
    }
    void Afegeix(uint32_t p, const ENVOLUPANT &e)
    {
        const uint32_t x0 = Col(e.MinX), x1 = Col(e.MaxX), y0 = Fila(e.MinY), y1 = Fila(e.MaxY);
        if (uint64_t(x1 - x0 + 1) * (y1 - y0 + 1) * 4 >= uint64_t(g) * g && g > 1) {
            grans.push_back(p);
            return;
        }
        for (uint32_t y = y0; y <= y1; y++)
            for (uint32_t x = x0; x <= x1; x++) {
                uint32_t &primer = cap[size_t(y) * g + x];
                baula.emplace_back(p, primer);
                primer = uint32_t(baula.size() - 1);
            }
    }
    // As CercaPoligonDelPunt over the polygons near the point, lowest number first.
    uint32_t Cerca(const CONTEXT_CICLAR *c, const PUNT_2D &p, float tol)
    {
        candidats = grans;
        for (uint32_t k = cap[size_t(Fila(p.y)) * g + Col(p.x)]; k != kSenseBaula; k = baula[k].second)
            candidats.push_back(baula[k].first);
        std::sort(candidats.begin(), candidats.end());
        uint32_t vora = 0;
        for (uint32_t i : candidats) {
            ProvesPoligonsCiclar++;
            const ANELLS_POLIGON &ap = c->AnellsPoligons[i];
            const ENVOLUPANT_PUNTERS &e = ap.Extrems;
            if (!ap.NAnells || p.x < *e.MinX || p.x > *e.MaxX || p.y < *e.MinY || p.y > *e.MaxY) continue;
            const int r = PuntDinsAnellsPoligon(&ap, &p, tol);
            if (r == 1) return i;
            if (r == 2 && !vora) vora = i;
        }
        return vora;
    }
};

} // namespace

uint64_t ProvesPoligonsCiclar = 0;

int CanviaCapacitatPoligonsCiclar(CONTEXT_CICLAR *c, uint32_t n, bool conserva)
{
    auto *p = static_cast<REGISTRE_POLIGON *>(AssignaZerosCiclar(n, sizeof(REGISTRE_POLIGON)));
    auto *d = static_cast<DADES_POLIGON_CICLAR *>(AssignaZerosCiclar(n, sizeof(DADES_POLIGON_CICLAR)));
    auto *a = static_cast<ANELLS_POLIGON *>(AssignaZerosCiclar(n, sizeof(ANELLS_POLIGON)));
    if (!p || !d || !a) {
        free(p);
        free(d);
        free(a);
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (conserva) {
        const size_t k = std::min(c->NPoligons, n);
        memcpy(p, c->Poligons, k * sizeof(REGISTRE_POLIGON));
        memcpy(d, c->DadesPoligons, k * sizeof(DADES_POLIGON_CICLAR));
        memcpy(a, c->AnellsPoligons, k * sizeof(ANELLS_POLIGON));
    }
    free(c->Poligons);
    free(c->DadesPoligons);
    free(c->AnellsPoligons);
    c->Poligons = p;
    c->DadesPoligons = d;
    c->AnellsPoligons = a;
    c->CapacitatPoligons = n;
    return 0;
}

namespace {

// Every component: its outer boundary (a hole of the polygon that holds it) and then its faces. The search
// tables live only as long as the tracing.
int TracaComponents(CONTEXT_CICLAR *c)
{
    const char *unitats = c->Metadades ? c->Metadades->SRH.unitats : nullptr;
    Candidats cand;
    cand.arcs.Inicia(c->NArcs);
    cand.ordre.resize(c->NArcs);
    cand.rang.resize(c->NArcs);
    for (uint32_t i = 0; i < c->NArcs; i++) cand.ordre[i] = i;
    std::stable_sort(cand.ordre.begin(), cand.ordre.end(), [c](uint32_t a, uint32_t b) {
        return c->Arcs[a].envolupant.MaxY > c->Arcs[b].envolupant.MaxY;
    });
    for (uint32_t i = 0; i < c->NArcs; i++) cand.rang[cand.ordre[i]] = i;
    uint32_t primer_component = 1;
    IndexPoligons index;
    index.Inicia(c);
    const float tol = ToleranciaCiclar(unitats);
    for (;;) {
        while (cand.cursor < c->NArcs && c->CostatsArcs[2 * cand.ordre[cand.cursor]].Poligon != POLIGON_PENDENT) cand.cursor++;
        if (cand.cursor >= c->NArcs) break;
        const uint32_t arc = cand.ordre[cand.cursor];
        uint32_t inici = 0;
        if (CostatInicial(c, arc, &inici)) return 1;
        const REGISTRE_ARC &ra = c->Arcs[inici / 2];
        const PUNT_2D primer = c->LectorVertexs.Vertexs[(ra.OffsetPrimerVertex - c->LectorVertexs.DesplacamentBase) / sizeof(PUNT_2D)];
        const uint32_t pol = index.Cerca(c, primer, tol);
        // The outer boundary of the component, a hole of pol.
        const REGISTRE_POLIGON desat = c->Poligons[pol];
        const uint32_t vertexs_desats = c->DadesPoligons[pol].NVertexs;
        const uint32_t inici_anell = c->NEntradesLlista;
        Afegeix(c, inici, int32_t(pol), false, cand);
        const int r = TracaAnell(c, inici_anell, int32_t(pol), false, cand);
        if (r == 1) return 1;
        if (r == 2) {
            c->Poligons[pol] = desat;
            c->DadesPoligons[pol].NVertexs = vertexs_desats;
            continue;
        }
        // The faces of the component, found by passes over its arcs in order.
        uint32_t posicio = 0;
        while (!cand.arcs.Buit()) {
            const uint32_t a = cand.arcs.Seguent(posicio);
            posicio = a + 1;
            if (c->NPoligons >= c->CapacitatPoligons && CreixPoligons(c)) return 1;
            const uint32_t n = c->NPoligons;
            c->Poligons[n] = REGISTRE_POLIGON{};
            c->DadesPoligons[n] = DADES_POLIGON_CICLAR{};
            c->AnellsPoligons[n] = ANELLS_POLIGON{};
            const uint32_t costat = c->CostatsArcs[2 * a].Poligon == POLIGON_PENDENT ? 2 * a : 2 * a + 1;
            const uint32_t inici_cara = c->NEntradesLlista;
            Afegeix(c, costat, int32_t(n), true, cand);
            const int rc = TracaAnell(c, inici_cara, int32_t(n), true, cand);
            if (rc == 1) return 1;
            if (rc == 2) {
                posicio = 0;
                continue;
            }
            int32_t exteriors = 0;
            for (uint32_t k = inici_cara; k < c->NEntradesLlista; k++)
                if (c->LlistaArcsPoligons[k].Indicadors & LLISTA_ARC_EXTERIOR) exteriors++;
            c->Poligons[n].NArcsExterior = exteriors;
            c->DadesPoligons[n].Nivell = c->DadesPoligons[pol].Nivell + 1;
            if (uint32_t(c->DadesPoligons[n].Nivell) > c->NivellMaxim) c->NivellMaxim = uint32_t(c->DadesPoligons[n].Nivell);
            c->NPoligons++;
        }
        for (uint32_t p = primer_component; p < c->NPoligons; p++) {
            const ENVOLUPANT_PUNTERS &x = c->AnellsPoligons[p].Extrems;
            const ENVOLUPANT anell{*x.MinX, *x.MaxX, *x.MinY, *x.MaxY};
            ENVOLUPANT e{2.9e301, -2.9e301, 2.9e301, -2.9e301};
            UneixEnvolupants(&e, &anell);
            c->Poligons[p].envolupant = e;
            index.Afegeix(p, e);
            UneixEnvolupants(&c->Envolupant, &e);
        }
        primer_component = c->NPoligons;
    }
    return 0;
}

} // namespace

int ConstrueixAnells(CONTEXT_CICLAR *c)
{
    if (!c->SeguentExtrem && ReservaTaulesNodes(c)) return 1;
    if (OrdenaExtremsNodes(c)) return 1;
    c->NPoligons = 1;
    c->NivellMaxim = 0;
    c->Poligons[0] = REGISTRE_POLIGON{};
    c->DadesPoligons[0] = DADES_POLIGON_CICLAR{};
    c->AnellsPoligons[0] = ANELLS_POLIGON{};
    c->NEntradesLlista = 0;
    if (TracaComponents(c)) return 1;
    // The node tables serve the tracing only: gone before the list is grouped while every ring is held (the
    // group build traces once per value and keeps them).
    if (c->ModeCiclat != MODE_CICLAT_GRUPS) AlliberaTaulesNodes(c);
    // Every live side must be in the lists once: a different count is a broken build, not a warning.
    if (uint64_t(c->NEntradesLlista) != 2 * uint64_t(c->NArcsActius)) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
        return 1;
    }
    if (AgrupaLlista(c)) return 1;
    for (uint32_t k = c->NEntradesLlista; k < c->NCostats; k++) c->LlistaArcsPoligons[k].Poligon = POLIGON_TRET;
    c->Poligons[0].envolupant = c->Envolupant;
    c->Poligons[0].NArcsExterior = 0;
    if (!(c->Opcions & CICLAR_SENSE_AREES) && CalculaMesuresPoligons(c)) return 1;
    return 0;
}

int EsArcPenjantANode(FILE *fnod, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs, const REGISTRE_NODE *nodes,
                      const ENTRADA_ARC_CICLAR *costats, uint32_t arc, int extrem)
{
    const uint32_t node = extrem ? arcs[arc].NODE_FI : arcs[arc].NODE_INI;
    if (node >= n_nodes) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
        return 1;
    }
    std::vector<uint32_t> llista(nodes[node].ARCS_A_NOD);
    if (_fseeki64(fnod, nodes[node].OffsetLlistaArcs, SEEK_SET) ||
        fread(llista.data(), sizeof(uint32_t), llista.size(), fnod) != llista.size()) {
        MostraMissatgeErrorId(101);
        return 1;
    }
    uint32_t vius = 0, darrer = 0;
    for (uint32_t a : llista) {
        if (a >= n_arcs) {
            MostraMissatgeErrorId(101);
            return 1;
        }
        if (costats[2 * a].Poligon == POLIGON_TRET) continue;
        vius++;
        darrer = a;
    }
    return vius == 1 && arcs[darrer].NODE_INI != arcs[darrer].NODE_FI ? 1 : 0;
}

// A work list instead of repeated passes: a removal puts only the arcs at its two nodes back to be checked,
// so a long chain of dangling arcs costs its length, not its length squared.
void EliminaArcsPenjants(FILE *fnod, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs, const REGISTRE_NODE *nodes,
                         ENTRADA_ARC_CICLAR *costats, uint32_t *n_actius, int)
{
    std::vector<uint32_t> pendents;
    pendents.reserve(n_arcs);
    for (uint32_t i = n_arcs; i-- > 0;) pendents.push_back(i);
    while (!pendents.empty()) {
        const uint32_t i = pendents.back();
        pendents.pop_back();
        if (costats[2 * i].Poligon == POLIGON_TRET) continue;
        if (!EsArcPenjantANode(fnod, n_arcs, n_nodes, arcs, nodes, costats, i, 0) &&
            !EsArcPenjantANode(fnod, n_arcs, n_nodes, arcs, nodes, costats, i, 1))
            continue;
        costats[2 * i].Poligon = costats[2 * i + 1].Poligon = POLIGON_TRET;
        (*n_actius)--;
        for (uint32_t node : {arcs[i].NODE_INI, arcs[i].NODE_FI}) {
            if (node >= n_nodes) continue;
            std::vector<uint32_t> llista(nodes[node].ARCS_A_NOD);
            if (_fseeki64(fnod, nodes[node].OffsetLlistaArcs, SEEK_SET) ||
                fread(llista.data(), sizeof(uint32_t), llista.size(), fnod) != llista.size())
                continue;
            for (uint32_t a : llista)
                if (a < n_arcs && costats[2 * a].Poligon != POLIGON_TRET) pendents.push_back(a);
        }
    }
}

int ComptaArcsPenjants(FILE *farc, FILE *fnod, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs,
                       const REGISTRE_NODE *nodes, const ENTRADA_ARC_CICLAR *costats)
{
    int n = 0;
    if (costats) {
        // The side table says which arcs still take part; their records are needed to find their nodes.
        if (!arcs || !nodes) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
            return -1;
        }
        for (uint32_t i = 0; i < n_arcs; i++)
            if (costats[2 * i].Poligon != POLIGON_TRET &&
                (EsArcPenjantANode(fnod, n_arcs, n_nodes, arcs, nodes, costats, i, 0) ||
                 EsArcPenjantANode(fnod, n_arcs, n_nodes, arcs, nodes, costats, i, 1)))
                n++;
        return n;
    }
    auto Llegeix = [](FILE *f, uint64_t offset, void *desti, size_t mida) {
        return _fseeki64(f, int64_t(offset), SEEK_SET) == 0 && fread(desti, 1, mida, f) == mida;
    };
    for (uint32_t j = 0; j < n_nodes; j++) {
        uint16_t n_arcs_node = 0;
        uint32_t llista = 0;
        if (nodes) {
            n_arcs_node = nodes[j].ARCS_A_NOD;
            llista = nodes[j].OffsetLlistaArcs;
        } else if (!Llegeix(fnod, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * j, &n_arcs_node, 2)) {
            MostraMissatgeErrorId(101);
            return -1;
        }
        if (n_arcs_node != 1) continue;
        uint32_t a = 0;
        if ((!nodes && !Llegeix(fnod, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * j + 4, &llista, 4)) ||
            !Llegeix(fnod, llista, &a, 4)) {
            MostraMissatgeErrorId(101);
            return -1;
        }
        if (a >= n_arcs) break;
        uint32_t extrems[2];
        if (arcs) {
            extrems[0] = arcs[a].NODE_INI;
            extrems[1] = arcs[a].NODE_FI;
        } else if (!Llegeix(farc, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * a + 40, extrems, 8)) {
            MostraMissatgeErrorId(101);
            return -1;
        }
        if (extrems[0] != extrems[1]) n++;
    }
    return n;
}
