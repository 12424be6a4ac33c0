// The arc ends round every node in angle order, the removal of arcs from that order, and the small helpers
// of ring tracing: the arc that starts each outer ring, the side of it that faces up, and undoing a ring.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/missatge.h"
#include "topo/ciclarX.h"

namespace {

// Stands in for a zero dx, so that the slope dy / dx of a vertical direction stays a huge finite
// number instead of a division by zero.
const double kVertical = std::ldexp(1.0, -126);

// OffsetPrimerVertex counts bytes in the file, so the base offset of the loaded vertices comes off
// first and the division turns the rest into an index. The arc's vertices must already be in that
// buffer.
const PUNT_2D *VertexsArc(const CONTEXT_CICLAR *c, uint32_t arc)
{
    const LECTOR_VERTEXS &l = c->LectorVertexs;
    return l.Vertexs + (c->Arcs[arc].OffsetPrimerVertex - l.DesplacamentBase) / sizeof(PUNT_2D);
}

bool Tret(const CONTEXT_CICLAR *c, uint32_t arc)
{
    return c->CostatsArcs[2 * arc].Poligon == POLIGON_TRET && c->CostatsArcs[2 * arc + 1].Poligon == POLIGON_TRET;
}

void MissatgesInconsistencia(unsigned primer, unsigned segon, unsigned long arc, unsigned long node)
{
    const std::string a = FormataMissatge(primer), b = FormataMissatge(segon, arc, node);
    MostraMissatgeError((a + b).c_str());
}

// Quadrants run counterclockwise from east, and the slope grows from start to end within each one.
// A vertical direction gets the sign of dx that puts it first in its quadrant: (0, 5) becomes a
// tiny negative dx in quadrant 2 and (0, -5) a tiny positive one in quadrant 4, both with a hugely
// negative slope. A null vector has no angle and returns false.
bool OmpleDireccio(EXTREM_NODE &e, double dx, double dy)
{
    if (dx == 0 && dy == 0) return false;
    if (dx == 0) dx = dy > 0 ? -kVertical : kVertical;
    e.Dx = dx;
    e.Dy = dy;
    if (dx > 0 && dy >= 0) e.Quadrant = 1;
    else if (dx <= 0 && dy > 0) e.Quadrant = 2;
    else if (dx <= 0 && dy <= 0) e.Quadrant = 3;
    else e.Quadrant = 4;
    return true;
}

// Slopes are comparable only inside one quadrant: directions (1, 1) and (-1, -1) both have slope
// 1, so the quadrant must decide first.
bool AbansAngle(const EXTREM_NODE &a, const EXTREM_NODE &b)
{
    if (a.Quadrant != b.Quadrant) return a.Quadrant < b.Quadrant;
    return a.Dy / a.Dx < b.Dy / b.Dx;
}

// The live arc ends of one node, sorted by angle; their count, or -1 after a reported failure. The node's
// list comes from the lists block read at once (bloc, from file offset inici), or else from the stream.
int64_t LlegeixExtremsNode(CONTEXT_CICLAR *c, uint32_t node, const std::vector<uint8_t> *bloc = nullptr, uint64_t inici = 0)
{
    const REGISTRE_NODE &rn = c->Nodes[node];
    // Kept between calls to reuse its memory, which makes the function non-reentrant. The result
    // in c->ExtremsNode is likewise overwritten by the next call.
    static std::vector<uint32_t> llista;
    llista.resize(rn.ARCS_A_NOD);
    if (bloc) {
        const uint64_t bytes = 4 * uint64_t(rn.ARCS_A_NOD);
        // The offset is compared with inici first, because the unsigned subtraction after it would
        // wrap round for a smaller value.
        if (rn.OffsetLlistaArcs < inici || rn.OffsetLlistaArcs - inici + bytes > bloc->size()) {
            MostraMissatgeErrorId(101);
            return -1;
        }
        if (bytes) memcpy(llista.data(), bloc->data() + (rn.OffsetLlistaArcs - inici), size_t(bytes));
    } else if (_fseeki64(c->FitxerNodes, rn.OffsetLlistaArcs, SEEK_SET) ||
               fread(llista.data(), sizeof(uint32_t), llista.size(), c->FitxerNodes) != llista.size()) {
        MostraMissatgeErrorId(101);
        return -1;
    }
    uint32_t n = 0;
    PUNT_2D punt_node{};
    for (uint32_t arc : llista) {
        if (arc >= c->NArcs) {
            MostraMissatgeErrorId(101);
            return -1;
        }
        if (Tret(c, arc)) continue;
        const REGISTRE_ARC &ra = c->Arcs[arc];
        const PUNT_2D *v = VertexsArc(c, arc);
        const uint32_t nv = ra.N_VERTEXS;
        const bool inicial = ra.NODE_INI == node, final = ra.NODE_FI == node;
        if (!inicial && !final) {
            MissatgesInconsistencia(7109, 7110, arc, node);
            return -1;
        }
        // An arc that starts and finishes at this node contributes two ends, one for each value of
        // k; hence the table's room for twice the longest list.
        for (int k = 0; k < 2; k++) {
            if ((k == 0 && !inicial) || (k == 1 && !final)) continue;
            if (n + 1 > c->CapacitatExtremsNode) {
                MostraMissatgeErrorId(101);
                return -1;
            }
            const PUNT_2D &p = k == 0 ? v[0] : v[nv - 1];
            const PUNT_2D &q = k == 0 ? v[1] : v[nv - 2];
            // The first live end fixes the node's position, and the others must match it exactly,
            // with no tolerance.
            if (n == 0) punt_node = p;
            else if (p.x != punt_node.x || p.y != punt_node.y) {
                MissatgesInconsistencia(7111, 7112, arc, node);
                return -1;
            }
            EXTREM_NODE &e = c->ExtremsNode[n++];
            e.Arc = int32_t(arc);
            e.ExtremFinal = uint8_t(k);
            // The direction goes from the node to the next vertex along the arc, so only the first
            // segment counts. If those two vertices coincide there is no angle to sort by, and the
            // node fails.
            if (!OmpleDireccio(e, q.x - p.x, q.y - p.y)) {
                const std::string a = FormataMissatge(7113), b = FormataMissatge(7114, (unsigned long)arc);
                MostraMissatgeError((a + b).c_str());
                return -1;
            }
        }
    }
    std::sort(c->ExtremsNode, c->ExtremsNode + n, AbansAngle);
    return n;
}

// One integer holds both arc and end: arc 5 gives 5 for its final end and -6 for its initial one.
// The complement is used rather than a minus sign so that arc 0 also has two codes, 0 and -1.
int32_t Codifica(const EXTREM_NODE &e) { return e.ExtremFinal ? e.Arc : ~e.Arc; }

} // namespace

// Must run before the ends are sorted. The previous-end table exists only when TractamentPenjants
// is 2, and TreuArcDeNodes depends on it. After a failure, whatever was allocated stays in the
// context for AlliberaTaulesNodes.
int ReservaTaulesNodes(CONTEXT_CICLAR *c)
{
    uint32_t max = 1;
    for (uint32_t i = 0; i < c->NNodes; i++) max = std::max<uint32_t>(max, c->Nodes[i].ARCS_A_NOD);
    c->CapacitatExtremsNode = 2 * max;
    c->ExtremsNode = static_cast<EXTREM_NODE *>(AssignaZerosCiclar(c->CapacitatExtremsNode, sizeof(EXTREM_NODE)));
    c->SeguentExtrem = static_cast<int32_t(*)[2]>(AssignaZerosCiclar(c->NArcs, 2 * sizeof(int32_t)));
    if (c->TractamentPenjants == 2)
        c->AnteriorExtrem = static_cast<int32_t(*)[2]>(AssignaZerosCiclar(c->NArcs, 2 * sizeof(int32_t)));
    if (!c->ExtremsNode || !c->SeguentExtrem || (c->TractamentPenjants == 2 && !c->AnteriorExtrem)) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

void AlliberaTaulesNodes(CONTEXT_CICLAR *c)
{
    free(c->ExtremsNode);
    free(c->SeguentExtrem);
    free(c->AnteriorExtrem);
    c->ExtremsNode = nullptr;
    c->SeguentExtrem = nullptr;
    c->AnteriorExtrem = nullptr;
    c->CapacitatExtremsNode = 0;
}

// Links the live ends of each node into a circular list in counterclockwise order, held in
// SeguentExtrem and, if allocated, AnteriorExtrem. Arcs already removed are left out.
int OrdenaExtremsNodes(CONTEXT_CICLAR *c)
{
    // Every node's list in one read: one seek per node would cost a system call each.
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * c->NNodes;
    std::vector<uint8_t> bloc;
    if (_fseeki64(c->FitxerNodes, 0, SEEK_END)) {
        MostraMissatgeErrorId(101);
        return 1;
    }
    const int64_t mida = _ftelli64(c->FitxerNodes);
    if (mida < int64_t(inici) || _fseeki64(c->FitxerNodes, int64_t(inici), SEEK_SET)) {
        MostraMissatgeErrorId(101);
        return 1;
    }
    bloc.resize(size_t(uint64_t(mida) - inici));
    if (!bloc.empty() && fread(bloc.data(), 1, bloc.size(), c->FitxerNodes) != bloc.size()) {
        MostraMissatgeErrorId(101);
        return 1;
    }
    for (uint32_t node = 0; node < c->NNodes; node++) {
        const int64_t n = LlegeixExtremsNode(c, node, &bloc, inici);
        if (n < 0) return 1;
        for (int64_t k = 0; k < n; k++) {
            const EXTREM_NODE &e = c->ExtremsNode[k];
            // The modulo closes the circle; an end alone at its node becomes its own next and
            // previous. Adding n before subtracting 1 keeps the index from going negative at k =
            // 0.
            const EXTREM_NODE &s = c->ExtremsNode[(k + 1) % n];
            const EXTREM_NODE &a = c->ExtremsNode[(k + n - 1) % n];
            // The second index of both tables is 0 for the arc's final end and 1 for its initial
            // end.
            const int j = e.ExtremFinal ? 0 : 1;
            c->SeguentExtrem[e.Arc][j] = Codifica(s);
            if (c->AnteriorExtrem) c->AnteriorExtrem[e.Arc][j] = Codifica(a);
        }
    }
    return 0;
}

// Rereads and sorts the node on every call, so arcs removed since then are skipped. Returns the
// neighbouring arc and sets *inicial to 1 if it touches the node with its initial end; on -1,
// *inicial is not written.
int32_t DonaExtremVeiNode(CONTEXT_CICLAR *c, uint32_t node, uint32_t arc, uint8_t extrem_final, uint8_t *inicial,
                          int tipus)
{
    if (node >= c->NNodes) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
        return -1;
    }
    const int64_t n = LlegeixExtremsNode(c, node);
    if (n < 0) return -1;
    if (n == 0) {
        MissatgesInconsistencia(7109, 7110, arc, node);
        return -1;
    }
    const EXTREM_NODE *e = c->ExtremsNode;
    int64_t k = 0;
    if (tipus == 0 || tipus == 1) {
        int64_t trobat = -1;
        for (int64_t i = 0; i < n && trobat < 0; i++)
            if (uint32_t(e[i].Arc) == arc && e[i].ExtremFinal == extrem_final) trobat = i;
        if (trobat < 0) {
            const std::string a = FormataMissatge(7109), b = FormataMissatge(7110, (unsigned long)arc, (unsigned long)node),
                              d = FormataMissatge(7115);
            MostraMissatgeError((a + b + "\n" + d).c_str());
            return -1;
        }
        // Type 0 takes the previous end, clockwise, and type 1 the next one, counterclockwise; a
        // lone end is its own neighbour.
        k = tipus == 0 ? (trobat + n - 1) % n : (trobat + 1) % n;
    } else {
        // The other types start from due east instead of from a given end. With ends at 0, 90 and
        // 200 degrees, type 2 gives the one at 0 and any other type the one at 90; with ends at
        // 30, 90 and 200, they give 200 and 30.
        const bool est = e[0].Dy == 0 && e[0].Dx > 0;
        if (tipus == 2) k = est ? 0 : n - 1;
        else k = est && n > 1 ? 1 : 0;
    }
    *inicial = e[k].ExtremFinal ? 0 : 1;
    return e[k].Arc;
}

// Iterative: a chain of dangling arcs of any length is taken out without deep recursion.
void TreuArcDeNodes(CONTEXT_CICLAR *c, uint32_t arc)
{
    std::vector<uint32_t> pendents{arc};
    while (!pendents.empty()) {
        const uint32_t a = pendents.back();
        pendents.pop_back();
        // An arc can be queued from both of its ends, as when two arcs join the same two nodes;
        // this check keeps NArcsActius from being decremented twice.
        if (Tret(c, a)) continue;
        c->CostatsArcs[2 * a].Poligon = c->CostatsArcs[2 * a + 1].Poligon = POLIGON_TRET;
        c->NArcsActius--;
        for (int j = 0; j < 2; j++) {
            const int32_t aquest = j == 0 ? int32_t(a) : ~int32_t(a);
            // Read afresh for each end, because when the arc is a loop, relinking its final end
            // may have changed the neighbours of its initial end.
            const int32_t p = c->AnteriorExtrem[a][j], s = c->SeguentExtrem[a][j];
            const uint32_t arc_p = uint32_t(p >= 0 ? p : ~p), arc_s = uint32_t(s >= 0 ? s : ~s);
            const int jp = p >= 0 ? 0 : 1, js = s >= 0 ? 0 : 1;
            // Arc a is already marked here, so this also covers an end whose only neighbours are
            // its own. In a dangling chain it skips the node through which the removal arrived,
            // and the other end carries it on.
            if (Tret(c, arc_p) && Tret(c, arc_s)) continue;
            if (p == aquest) continue; // alone at its node
            if (c->AnteriorExtrem[arc_p][jp] == aquest) {
                // The node held only this end and P: P's arc now dangles there.
                if (arc_p != a) pendents.push_back(arc_p);
                continue;
            }
            // Closes the gap by joining P and S directly, so the circle stays in angle order
            // without sorting the node again.
            c->SeguentExtrem[arc_p][jp] = s;
            c->AnteriorExtrem[arc_s][js] = p;
        }
    }
}

int CercaArcMesAlt(const CONTEXT_CICLAR *c, uint32_t *arc)
{
    double millor = -2.9e301;
    bool trobat = false;
    for (uint32_t i = 0; i < c->NArcs; i++) {
        if (c->CostatsArcs[2 * i].Poligon != POLIGON_PENDENT) continue;
        // The strict comparison keeps the lowest arc number among equal heights. When no arc is
        // pending, *arc is left untouched and 0 is returned.
        if (!trobat || c->Arcs[i].envolupant.MaxY > millor) {
            millor = c->Arcs[i].envolupant.MaxY;
            *arc = i;
            trobat = true;
        }
    }
    return trobat ? 1 : 0;
}

// Returns 1 when the ends of the arc settle the answer, 0 when an interior vertex does, and -1 on
// failure.
int16_t CostatSuperiorArc(LECTOR_VERTEXS *l, uint32_t arc, uint8_t *costat, const REGISTRE_ARC *arcs)
{
    const REGISTRE_ARC &ra = arcs[arc];
    const uint32_t n = ra.N_VERTEXS;
    if (n < 2 || l->Posiciona(l, ra.OffsetPrimerVertex)) {
        MostraMissatgeErrorId(101);
        return -1;
    }
    const PUNT_2D *v = l->Cursor;
    uint32_t h = 0;
    // The first of several equally high vertices wins, so an interior H always has its previous
    // vertex strictly below it.
    for (uint32_t i = 1; i < n; i++)
        if (v[i].y > v[h].y) h = i;
    const PUNT_2D &F = v[0], &L = v[n - 1], &H = v[h];
    if (L.y == H.y && F.y == H.y) {
        *costat = L.x >= F.x ? 1 : 0;
        return 1;
    }
    if (h == 0) {
        *costat = 0;
        return 1;
    }
    if (h == n - 1) {
        *costat = 1;
        return 1;
    }
    const PUNT_2D &P = v[h - 1], &N = v[h + 1];
    const double dxP = P.x - H.x, dyP = P.y - H.y, dxN = N.x - H.x, dyN = N.y - H.y;
    bool igual = false;
    // Coming from the west and leaving to the east gives 0, the reverse gives 1. If both
    // neighbours lie on the same side, slopes decide: with P at (-1, -2) and N at (-1, -1) from H,
    // a = 2 exceeds b = 1 and the side is 1.
    if (dxP < 0) {
        if (dxN >= 0) *costat = 0;
        else {
            const double a = dyP / dxP, b = dyN / dxN;
            if (a == b) igual = true;
            else *costat = a > b ? 1 : 0;
        }
    } else if (dxP > 0) {
        if (dxN <= 0) *costat = 1;
        else {
            const double a = dyP / dxP, b = dyN / dxN;
            if (a == b) igual = true;
            else *costat = a > b ? 1 : 0;
        }
    } else {
        if (dxN > 0) *costat = 0;
        else if (dxN < 0) *costat = 1;
        else igual = true;
    }
    // Both segments leave H in the same direction, so the arc folds back on itself and neither
    // side can be chosen.
    if (igual) {
        MostraMissatgeErrorId(7108, H.x, H.y);
        return -1;
    }
    return 0;
}

// Gives back the arc sides taken by entries inici_anell up to, but not including, final_llista, so
// that they can be traced again.
void DesfaAnell(CONTEXT_CICLAR *c, uint32_t final_llista, uint32_t inici_anell)
{
    for (uint32_t k = inici_anell; k < final_llista; k++) {
        const ENTRADA_ARC_CICLAR &e = c->LlistaArcsPoligons[k];
        // An inverted entry used side 0 of its arc and a direct one side 1; the other side may
        // belong to another ring and is not touched.
        ENTRADA_ARC_CICLAR &s = c->CostatsArcs[2 * e.Arc + ((e.Indicadors & LLISTA_ARC_INVERTIT) ? 0 : 1)];
        s.Poligon = POLIGON_PENDENT;
        s.Indicadors &= uint8_t(~LLISTA_ARC_TANCA_ANELL);
        c->LlistaArcsPoligons[k].Poligon = POLIGON_PENDENT;
    }
    // Cutting the count drops the ring's entries, and later ones are written over them.
    c->NEntradesLlista = inici_anell;
}
