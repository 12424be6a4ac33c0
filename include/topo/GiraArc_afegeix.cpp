// Adding a line to a layer's arcs and nodes: the elementary appends (a new arc, a new node, an arc added to
// a node), the plain insertion of one arc, the noding path through the existing arcs, and the joins
// through the nodes left with two arcs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/elements_vector_bytes.h"
#include "geometry/ellipsoi.h"
#include "geometry/env.h"
#include "geometry/mesurpla.h"
#include "refsys/transf_sr.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "vector/envfitxer.h"

namespace {

// Holds the set open for one scope: the constructor asks for just the files flagged in pol, arc
// and nod, and the destructor closes with the same request. After construction ok must be tested,
// because a failed opening leaves nothing for the destructor to close.
struct ConjuntObertAfegeix {
    CONJUNT_FITXERS_VECTOR *c;
    PETICIO_OBERTURA p;
    bool ok;
    ConjuntObertAfegeix(CONJUNT_FITXERS_VECTOR *cj, const ESTRUCTURA_TOPOLOGICA *e, bool pol, bool arc, bool nod) : c(cj)
    {
        InicialitzaPeticioObertura(&p);
        p.Obre[SLOT_CONJUNT_POL] = pol;
        p.Obre[SLOT_CONJUNT_ARC] = arc;
        p.Obre[SLOT_CONJUNT_NOD] = nod;
        p.ExigeixEstructura = e != nullptr;
        ok = ObreConjuntFitxersVector(c, e, &p) == 0;
    }
    ~ConjuntObertAfegeix()
    {
        if (ok) TancaConjuntFitxersVector(c, &p);
    }
};

// The handle is part of the test, so the answer depends on the set being open with its polygon
// file at the time of the call. Callers ask while their own ConjuntObertAfegeix is still in scope.
bool TePoligonsAfegeix(const CONJUNT_FITXERS_VECTOR *c)
{
    return c->TePoligons && c->Pol.NomFitxer[0] && c->Pol.Fitxer;
}

// The node table's record of node j given its arc count and type (a new record when nou).
int EscriuTaulaNodeAfegeix(const char *arc, uint32_t j, uint32_t n_arcs, uint8_t tipus, bool nou)
{
    TaulaEdicioGiraArc o;
    if (!ObreTaulaNodesGiraArc(arc, &o)) return 1;
    BDXP *t = o.t;
    uint32_t arcs_a_nod, tipus_node;
    if (DonaIndexsCampsNodes(t, &arcs_a_nod, &tipus_node)) return 1;
    // Closed before the widths are checked, since a widening rewrites the table on disk; it is
    // opened again below, when the record length and column offsets are final.
    TancaFitxerBDXP(t, -1);
    // A number with more digits than its column needs the column widened first: node 100 does not
    // fit a two-character identifier. An absent count column passes, because AsseguraAmpladaCamp
    // returns 1 for an index at or past the field count.
    if ((nou && !AsseguraAmpladaCamp(t, t->IdGrafic, j, 0, nullptr, nullptr, 0)) ||
        !AsseguraAmpladaCamp(t, arcs_a_nod, n_arcs, 0, nullptr, nullptr, 0))
        return 1;
    if (!o.ObreFitxer()) return 1;
    if (nou) {
        // The blank record takes its length from the table after any widening, so this must stay
        // below the two width checks.
        std::string r(t->BytesPerRegistre, ' ');
        o.PosaEnter(r, t->IdGrafic, j);
        o.PosaEnter(r, arcs_a_nod, n_arcs);
        o.PosaEnter(r, tipus_node, tipus);
        return AfegeixRegistresTaulaGiraArc(t, {r}) ? 0 : 1;
    }
    std::vector<uint32_t> registres;
    // The third argument is j held within the table's records: node 7 in a table of 5 records
    // gives 4, and an empty table gives 0. The node may have several records, and the loop below
    // rewrites the count and type in each one found.
    AfegeixRegistresElementGiraArc(t, j, int32_t(std::min(j, t->nRegistres ? t->nRegistres - 1 : 0)), &registres);
    if (!NotaRegistresGiraArc(t, registres)) return 1;
    for (uint32_t r : registres) {
        if (arcs_a_nod < t->ncamps && !EscriuEnterCellaGiraArc(t, arcs_a_nod, r, n_arcs)) return 1;
        if (tipus_node < t->ncamps && !EscriuEnterCellaGiraArc(t, tipus_node, r, tipus)) return 1;
    }
    return BuidaGiraArc(t->pfBD, t->NomFitxer) ? 0 : 1;
}

} // namespace

// Appends one arc to the arc file and then its record to the arc table. The node numbers are
// stored as given and not checked against the node file, so the caller must create or update those
// nodes itself. Fewer than two vertices is an error, and e may be null.
int EscriuArcNou(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *vertexs, uint32_t nv, int32_t n_z, const double *z, uint32_t node_ini,
                 uint32_t node_fi, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                 const TRANSFORMACIO_COORD *transformacio, ESTRUCTURA_TOPOLOGICA *e, CAMPS_EIXAMPLATS *eixamplats)
{
    if (nv < 2) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    REGISTRE_ARC r{};
    double long_e = 0;
    {
        // The inner scope closes the layer files before the table record is appended at the end,
        // and by then e already counts the new arc.
        ConjuntObertAfegeix o(c, e, c->TePoligons != 0, true, false);
        if (!o.ok) return 1;
        CapaArcsGiraArc k;
        if (!LlegeixArcsCapaGiraArc(c, &k)) return 1;
        // Taken before the arc is added. An empty layer has no earlier extent or z range to merge
        // with, so both start from this arc alone.
        const bool buit = k.arcs.empty();
        r.N_VERTEXS = nv;
        r.NODE_INI = node_ini;
        r.NODE_FI = node_fi;
        CalculaEnvolupantPunts(vertexs, nv, &r.envolupant);
        LongitudPolilinia(vertexs, nv, &r.LONG_ARC);
        REGISTRE_Z rz{VALOR_Z_NUL, VALOR_Z_NUL, 0, 0};
        std::vector<double> valors;
        if (k.es_3d) {
            if (z && n_z) {
                // Sized first for what the caller offers, then cut to the count that CopiaValorsZ
                // says it stored, so that the array and rz.nValors agree when the arc is added.
                valors.resize(size_t(NombreValorsZEmmagatzemats(n_z, nv)));
                rz.nValors = CopiaValorsZ(valors.data(), z, n_z, nv);
                valors.resize(size_t(NombreValorsZEmmagatzemats(rz.nValors, nv)));
                ActualitzaRangZ(&rz.zMinim, &rz.zMaxim, valors.data(), rz.nValors, nv, false);
                // The file's range holds every arc's.
                double zmin = buit ? VALOR_Z_NUL : k.z_seccio[0], zmax = buit ? VALOR_Z_NUL : k.z_seccio[1];
                // VALOR_Z_NUL is a marker and must not take part in the comparison as if it were a
                // height. A section of 120 to 340 that receives an arc of 95 to 200 becomes 95 to
                // 340; an arc with no heights leaves it alone.
                if (rz.zMinim != VALOR_Z_NUL && (zmin == VALOR_Z_NUL || rz.zMinim < zmin)) zmin = rz.zMinim;
                if (rz.zMaxim != VALOR_Z_NUL && (zmax == VALOR_Z_NUL || rz.zMaxim > zmax)) zmax = rz.zMaxim;
                k.z_seccio[0] = zmin;
                k.z_seccio[1] = zmax;
            } else if (buit)
                k.z_seccio[0] = k.z_seccio[1] = VALOR_Z_NUL;
        }
        if (!k.AfegeixArc(r, vertexs, nv, &rz, valors.data())) return 1;
        if (transformacio) {
            // The transformation works in place, so it gets a copy: the vertices stored in the
            // layer stay in its own reference system and the transformed ones serve just for the
            // geodesic length.
            std::vector<PUNT_2D> g(vertexs, vertexs + nv);
            const uint32_t n = nv;
            TransformaPuntsPerParts(transformacio, g.data(), &n, 1);
            long_e = LongitudGeodesica(g.data(), nv);
        }
        const bool canvi = EixamplaCapcaleraCapaGiraArc(k.cap_arcs, r.envolupant, buit);
        if (!EscriuArcsCapaGiraArc(c, &k)) return 1;
        // The record is taken back from the layer after writing, so the table receives it as the
        // layer now holds it and not as it was first filled in above.
        r = k.arcs.back();
        // The polygon file's extent is its polygons': a new arc bounds none yet (a split that makes a polygon
        // of it widens it then).
        if (canvi) EscriuExtentAREL(&c->Arc.Capcalera.envolupant, c->Arc.NomFitxer);
        if (!PosaEstructuraCapaGiraArc(e, k, true, false)) return 1;
    }
    return AfegeixRegistresElement(c->Arc.NomFitxer, taula_arcs, n_registres, registres, transformacio != nullptr, uint32_t(e ? e->NArcs : 0),
                                   &r, nullptr, long_e, 0, 0, eixamplats, 1);
}

// Adds a node whose list holds the single arc given. Its number is the node count before the
// addition, which is what lets InsercioPlanaAfegeix write that number into the arc beforehand. A
// null p leaves the layer's extent as it is.
int EscriuNodeNou(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *p, uint8_t tipus, uint32_t arc, ESTRUCTURA_TOPOLOGICA *e)
{
    uint32_t j;
    {
        ConjuntObertAfegeix o(c, e, false, false, true);
        if (!o.ok) return 1;
        CapaArcsGiraArc k;
        if (!LlegeixNodesCapaGiraArc(c, &k)) return 1;
        // The file and the structure in memory must hold the same number of nodes; otherwise the
        // new node's number would mean different things in each.
        if (e && k.nodes.size() != e->NNodes) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
            return 1;
        }
        j = uint32_t(k.nodes.size());
        if (!k.AfegeixNode(REGISTRE_NODE{1, tipus, 0, 0}, {arc}, c->Nod.NomFitxer)) return 1;
        bool canvi = false;
        // The point serves as an envelope of no size, in the order minimum x, maximum x, minimum
        // y, maximum y. With j at 0 this is the first node, so there is no earlier extent to keep.
        if (p) canvi = EixamplaCapcaleraCapaGiraArc(k.cap_nodes, ENVOLUPANT{p->x, p->x, p->y, p->y}, j == 0);
        if (!EscriuNodesCapaGiraArc(c, &k)) return 1;
        if (canvi) EscriuExtentAREL(&c->Nod.Capcalera.envolupant, c->Nod.NomFitxer);
        if (!PosaEstructuraCapaGiraArc(e, k, false, true)) return 1;
    }
    return EscriuTaulaNodeAfegeix(c->Arc.NomFitxer, j, 1, tipus, true);
}

// Puts the arc at the end of an existing node's list, then brings the node's record, the structure
// and the node table into line with the new count. The node must already exist; a number past the
// end is an error.
int AfegeixArcANode(CONJUNT_FITXERS_VECTOR *c, uint32_t node, uint8_t tipus, uint32_t arc, ESTRUCTURA_TOPOLOGICA *e)
{
    uint32_t n_arcs;
    uint8_t nou_tipus;
    {
        ConjuntObertAfegeix o(c, e, false, false, true);
        if (!o.ok) return 1;
        CapaArcsGiraArc k;
        if (!LlegeixNodesCapaGiraArc(c, &k)) return 1;
        if ((e && k.nodes.size() != e->NNodes) || node >= k.nodes.size()) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
            return 1;
        }
        std::vector<uint32_t> l = k.Llista(node);
        l.push_back(arc);
        if (!k.PosaLlista(node, l, c->Nod.NomFitxer)) return 1;
        REGISTRE_NODE &n = k.nodes[node];
        // The caller's type counts just when the node was a line end. An end that gains a second
        // arc becomes NODE_LINIA if that is what was passed, while a node of another type, such as
        // one with two arcs gaining a third, becomes NODE_TIPIC.
        n.TIPUS_NODE = n.TIPUS_NODE == NODE_FINAL ? tipus : uint8_t(NODE_TIPIC);
        nou_tipus = n.TIPUS_NODE;
        n_arcs = uint32_t(l.size());
        if (!EscriuNodesCapaGiraArc(c, &k)) return 1;
        if (!PosaEstructuraCapaGiraArc(e, k, false, true)) return 1;
    }
    return EscriuTaulaNodeAfegeix(c->Arc.NomFitxer, node, n_arcs, nou_tipus, false);
}

// ---- Joins ----

int UneixArcsPerPseudonodes(CONJUNT_FITXERS_VECTOR *c, BDXP *taula_pol, BDXP *taula_arcs, const TRANSFORMACIO_COORD *transformacio,
                            COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol,
                            ESTRUCTURA_TOPOLOGICA *e, LLISTA_ENTERS *nodes, const uint8_t *opcions, uint32_t extra)
{
    (void)extra;
    if (!nodes || !nodes->NValors) return 0;
    std::sort(nodes->Valors, nodes->Valors + nodes->NValors);
    if (!e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    ConjuntObertAfegeix o(c, e, c->TePoligons != 0, true, true);
    if (!o.ok) return 1;
    // Highest number first, so that renumbering above the node just handled cannot disturb the
    // lower ones still waiting. The node is looked up again in e on each turn because an earlier
    // join may have changed it.
    for (uint32_t i = nodes->NValors; i-- > 0;) {
        const uint32_t j = nodes->Valors[i];
        // Candidates are not filtered by the callers: a node with one arc, or with three, simply
        // fails this test and is passed over. A NODE_LINIA whose count is not 2 contradicts itself
        // and stops the work.
        if (j >= e->NNodes || e->Nodes[j].TIPUS_NODE != NODE_LINIA) continue;
        if (e->Nodes[j].ARCS_A_NOD != 2) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
            return 1;
        }
        uint8_t b[8];
        // With exactly two arcs the node's list is two 4-byte numbers, hence 8 bytes. Both are
        // checked against NArcs before they index e->Arcs.
        if (!LlegeixAGiraArc(c->Nod.Fitxer, e->Nodes[j].OffsetLlistaArcs, b, 8, c->Nod.NomFitxer)) return 1;
        const uint32_t a1 = libtop::U32(b), a2 = libtop::U32(b + 4);
        if (a1 >= e->NArcs || a2 >= e->NArcs) {
            MostraMissatgeErrorId(20, c->Nod.NomFitxer);
            return 1;
        }
        // The arc that runs into the node goes first. For node 5 with a1 going from 5 to 8 and a2
        // from 2 to 5, a2 ends where a1 starts, so the call receives a2, a1 and the line reads 2,
        // 5, 8.
        const bool invers = e->Arcs[a2].NODE_FI == e->Arcs[a1].NODE_INI;
        const int r = UneixArcsConjunt(c, invers ? a2 : a1, invers ? a1 : a2, taula_pol, taula_arcs, transformacio, copies_arcs,
                                       n_copies_arcs, copies_pol, nullptr, e, opcions);
        // Results other than UNIO_ARCS_ERROR do not stop the loop, so a pair that is left unjoined
        // does not fail the operation.
        if (r == UNIO_ARCS_ERROR) return 1;
    }
    return 0;
}

// ---- Line geometry ----

int ClassificaRetrocesVertexs(const PUNT_2D *v, uint32_t n, uint32_t j)
{
    // Widened to 64 bits so that adding 2 to a very large j cannot wrap round and pass the test.
    if (uint64_t(j) + 2 >= n) return 0;
    const PUNT_2D &p0 = v[j], &p1 = v[j + 1], &p2 = v[j + 2];
    bool colineals;
    // For a line that is not vertical, p2.y is compared with the line's height at p2.x. The
    // division needs the difference in x, so a near-vertical pair is judged by x alone.
    if (std::fabs(p0.x - p1.x) > 1e-5)
        colineals = std::fabs(p2.y - (p1.y * (p0.x - p2.x) + p0.y * (p2.x - p1.x)) / (p0.x - p1.x)) <= 1e-8;
    else
        colineals = std::fabs(p1.x - p2.x) <= 1e-5;
    if (!colineals) return 0;
    bool puja;
    double c0, c1, c2;
    // One coordinate is enough to order collinear points. It is y, unless the first two points
    // share the same y and differ in x, where y could not tell them apart.
    if (p0.y != p1.y || p0.x == p1.x) {
        puja = p0.y < p1.y;
        c0 = p0.y, c1 = p1.y, c2 = p2.y;
    } else {
        puja = p0.x < p1.x;
        c0 = p0.x, c1 = p1.x, c2 = p2.x;
    }
    if (puja) return c2 > c1 ? 3 : c2 >= c0 ? 2 : 1;
    return c2 > c0 ? 1 : c2 >= c1 ? 2 : 3;
}

// Returns 1 if the segments starting at vertices j and k meet or nearly meet, and 0 otherwise.
// Both j+1 and k+1 must be valid indices. Consecutive segments share a vertex and therefore count
// as touching.
int ToquenSegmentsLinia(const PUNT_2D *v, uint32_t j, uint32_t k)
{
    const PUNT_2D &a0 = v[j], &a1 = v[j + 1], &b0 = v[k], &b1 = v[k + 1];
    const double amnx = std::fmin(a0.x, a1.x), amxx = std::fmax(a0.x, a1.x), amny = std::fmin(a0.y, a1.y), amxy = std::fmax(a0.y, a1.y);
    const double bmnx = std::fmin(b0.x, b1.x), bmxx = std::fmax(b0.x, b1.x), bmny = std::fmin(b0.y, b1.y), bmxy = std::fmax(b0.y, b1.y);
    // Cheap rejection by bounding boxes, each enlarged by 1e-5 so that boxes that just touch, or
    // have no width or height, still go on to the full test.
    if (!(amxx + 1e-5 > bmnx && bmxx + 1e-5 > amnx && amxy + 1e-5 > bmny && bmxy + 1e-5 > amny)) return 0;
    const double dax = a1.x - a0.x, day = a1.y - a0.y, dbx = b1.x - b0.x, dby = b1.y - b0.y;
    const double d = dax * dby - dbx * day;
    if (std::fabs(d) > 1e-8) {
        // s and t are the positions of the crossing along each segment, 0 at its start and 1 at
        // its end. For (0,0)-(10,0) and (5,-5)-(5,5), d is 100 and both come out as 0.5. The slack
        // of 0.001 is a fraction of the segment's length, not a distance.
        const double s = (-dby * a0.x + dbx * a0.y + dby * b0.x - dbx * b0.y) / d;
        const double t = (-day * a0.x + dax * a0.y + day * b0.x - dax * b0.y) / d;
        return s >= -0.001 && s <= 1.001 && t >= -0.001 && t <= 1.001;
    }
    double alo, ahi, blo, bhi;
    // Parallel segments can meet only if they lie on the same line. Vertical ones compare x; the
    // others compare where their lines cross the y axis, and then the question is whether their
    // ranges overlap.
    if (std::fabs(dax) <= 1e-5) {
        if (std::fabs(a0.x - b0.x) > 0.001) return 0;
        alo = amny, ahi = amxy, blo = bmny, bhi = bmxy;
    } else {
        if (std::fabs(dbx) <= 1e-5) return 0;
        if (std::fabs((a0.y - day / dax * a0.x) - (b0.y - dby / dbx * b0.x)) > 0.001) return 0;
        alo = amnx, ahi = amxx, blo = bmnx, bhi = bmxx;
    }
    if (alo - bhi > 0.001) return 0;
    if (std::fabs(ahi - blo) <= 0.001) return 1;
    if (ahi < blo) return 0;
    return 1;
}

// Applies the first change listed for this arc and vertex and returns its index in the list, or -1
// if there is none or the vertex is out of range. A null list means no changes.
int AplicaCanviVertex(PUNT_2D *v, uint32_t arc, uint32_t nv, uint32_t vertex, const LLISTA_CANVIS_VERTEX *canvis)
{
    if (!canvis) return -1;
    for (uint32_t i = 0; i < canvis->NCanvis; i++) {
        const CANVI_VERTEX &k = canvis->Canvis[i];
        if (k.Arc != arc || k.Vertex != vertex) continue;
        if (vertex >= nv) return -1;
        // Removal closes the gap: taking vertex 1 out of 5 moves the last 3 down one place. nv is
        // passed by value, so the caller must lower its own count when the entry returned has Treu
        // set.
        if (k.Treu) memmove(&v[vertex], &v[vertex + 1], sizeof(PUNT_2D) * (nv - vertex - 1));
        else v[vertex] = k.Punt;
        return int(i);
    }
    return -1;
}

// ---- The worker ----

namespace {

// The plain insertion of one arc, its ends attached to the nodes lying there or to new ones.
int InsercioPlanaAfegeix(CONJUNT_FITXERS_VECTOR *c, PUNT_2D *v, uint32_t nv, double *z, int32_t n_z, BDXP *taula_arcs,
                         uint32_t n_registres, char **registres, const TRANSFORMACIO_COORD *transformacio, ESTRUCTURA_TOPOLOGICA *e,
                         uint8_t crida_interna, CAMPS_EIXAMPLATS *eixamplats, uint32_t *m_sortida, uint32_t *o_sortida)
{
    const uint32_t nn = e->NNodes;
    // A result at or past the node count means no node there, and it is brought down to nn, the
    // number the next new node will get. With 10 nodes, an open line that finds none uses 10 and
    // 11, a closed one uses 10 twice, and one that finds just its start at 4 uses 4 and 10.
    uint32_t m = DonaNodeEnPunt(c, &v[0], e), o = DonaNodeEnPunt(c, &v[nv - 1], e);
    if (m > nn) m = nn;
    if (o > nn) o = nn;
    const bool tancat = SonPuntsIguals(&v[0], &v[nv - 1]) != 0;
    if (m == nn && o == nn) o = tancat ? m : m + 1;
    // The arc is written with node numbers that may not exist yet. The start node must then be
    // created before the end node, or the two new nodes would receive each other's numbers.
    if (EscriuArcNou(c, v, nv, n_z, z, m, o, taula_arcs, n_registres, registres, transformacio, e, eixamplats)) return 1;
    const uint32_t a = e->NArcs - 1;
    // When both ends fall on one node the arc enters that node's list a single time, and a new
    // node for it is a NODE_ANELL.
    if (m == o) {
        if (m < nn ? AfegeixArcANode(c, m, NODE_TIPIC, a, e) : EscriuNodeNou(c, &v[0], NODE_ANELL, a, e)) return 1;
    } else {
        if (m < nn ? AfegeixArcANode(c, m, NODE_LINIA, a, e) : EscriuNodeNou(c, &v[0], NODE_FINAL, a, e)) return 1;
        if (o < nn ? AfegeixArcANode(c, o, NODE_LINIA, a, e) : EscriuNodeNou(c, &v[nv - 1], NODE_FINAL, a, e)) return 1;
    }
    if (!crida_interna) {
        // Edited by hand: the set is no longer known to be structured.
        ConjuntObertAfegeix ob(c, e, false, true, true);
        if (!ob.ok) return 1;
        for (FITXER_CONJUNT_VECTOR *f : {&c->Arc, &c->Nod}) {
            uint8_t flags;
            if (!LlegeixAGiraArc(f->Fitxer, 7, &flags, 1, f->NomFitxer)) return 1;
            flags &= uint8_t(~VEC_ESTRUCTURAT);
            if (!EscriuAGiraArc(f->Fitxer, 7, &flags, 1, f->NomFitxer)) return 1;
            // The header in memory follows the byte on disk, so later code that looks at c sees
            // the same flags.
            f->Capcalera.flags = flags;
        }
    }
    if (TePoligonsAfegeix(c)) {
        const uint8_t f = c->Pol.Capcalera.flags;
        if ((f & VEC_POL_GRUPS) && !(f & VEC_ESTRUCTURAT)) {
            MostraMissatgeErrorId(7305);
            return 1;
        }
        // The new arc's side record (-2, -2): the polygon records and lists move 8 bytes on.
        std::vector<uint8_t> b;
        if (!LlegeixSencerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer, &b)) return 1;
        const uint32_t n_arcs = e->NArcs, p = c->Pol.Capcalera.nElements;
        // e->NArcs already counts the new arc, so its side record goes after those of the n_arcs -
        // 1 earlier ones, just ahead of the polygon records. The size check below makes sure that
        // all those records are there before they are patched.
        const uint64_t on = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * (n_arcs - 1);
        if (b.size() < on + uint64_t(MIDA_REGISTRE_POLIGON) * p) {
            MostraMissatgeErrorId(20, c->Pol.NomFitxer);
            return 1;
        }
        uint8_t costats[8];
        libtop::PosaU32(costats, uint32_t(-2));
        libtop::PosaU32(costats + 4, uint32_t(-2));
        b.insert(b.begin() + int64_t(on), costats, costats + 8);
        for (uint32_t q = 0; q < p; q++) {
            uint8_t *r = &b[on + 8 + uint64_t(MIDA_REGISTRE_POLIGON) * q];
            // Each polygon's list offset is a position in the file, and the lists lie beyond the
            // insertion point, so it grows by the 8 bytes inserted. The structure in memory gets
            // the same shift.
            libtop::PosaU32(r + 44, libtop::U32(r + 44) + 8);
            if (e->Poligons && q < e->NPoligons) e->Poligons[q].OffsetLlistaArcs += 8;
        }
        if (!EscriuSencerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer, b)) return 1;
    }
    if (m_sortida) *m_sortida = m;
    if (o_sortida) *o_sortida = o;
    return 0;
}

} // namespace

// Cleans the line, cuts it at the stretch, and inserts the parts either as they are or through the
// noding, as the options say; joins come after the last part. It writes straight into the set's
// files, whereas AfegeixArcFitxers gives it the names held by an edit that is confirmed later.
int AfegeixArcConjunt(CONJUNT_FITXERS_VECTOR *c, PUNT_2D *vertexs, uint32_t n_vertexs, int32_t primer_tram, int32_t darrer_tram,
                      double *z, int32_t n_z, BDXP *taula_pol, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                      COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions,
                      uint8_t crida_interna, LLISTA_ENTERS *exclosos, CAMPS_EIXAMPLATS *eixamplats, uint32_t extra)
{
    if (!e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    // A stretch (vertex indices of the caller's line, -1 for none) must lie within the line and in order.
    const bool amb_tram = primer_tram != -1 || darrer_tram != -1;
    // Signed 64-bit values let an empty line give a last index of -1, which the check below
    // rejects when a stretch was asked for.
    const int64_t tram_ini = primer_tram == -1 ? 0 : primer_tram, tram_fi = darrer_tram == -1 ? int64_t(n_vertexs) - 1 : darrer_tram;
    if (amb_tram && (tram_ini < 0 || tram_fi < tram_ini || tram_fi >= int64_t(n_vertexs))) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    // Vertices within 1e-5 of the one before them in the caller's line are dropped.
    std::vector<PUNT_2D> v;
    std::vector<double> zv;
    // Turns the caller's indices into those of the cleaned line. For vertices A, A, B, C the kept
    // line is A, B, C and cap_on holds 0, 0, 1, 2.
    std::vector<uint32_t> cap_on; // the kept vertex that stands for each of the caller's
    const uint32_t cz = n_z > 0 && z ? uint32_t(n_z) : 0;
    for (uint32_t i = 0; i < n_vertexs; i++) {
        const bool repetit = i && std::fabs(vertexs[i].x - vertexs[i - 1].x) <= 1e-5 && std::fabs(vertexs[i].y - vertexs[i - 1].y) <= 1e-5;
        if (!repetit) {
            v.push_back(vertexs[i]);
            for (uint32_t q = 0; q < cz; q++) zv.push_back(z[size_t(i) * cz + q]);
        }
        cap_on.push_back(uint32_t(v.size() - 1));
    }
    // A line that shrinks to a single point is not an error: nothing is inserted and the call
    // succeeds.
    if (v.size() < 2) return 0;
    // The line in up to three parts, before, within and after the stretch: each part's ends become nodes.
    std::vector<uint32_t> talls{0};
    // A cut is added just if it lies beyond the last one and before the end, so each part has at
    // least two vertices. With 10 kept vertices a stretch from 3 to 6 gives cuts 0, 3, 6, 9, and
    // one from 0 to 6 gives 0, 6, 9. Neighbouring parts share the cut vertex.
    if (amb_tram)
        for (int64_t t : {tram_ini, tram_fi})
            if (cap_on[size_t(t)] > talls.back() && cap_on[size_t(t)] < v.size() - 1) talls.push_back(cap_on[size_t(t)]);
    talls.push_back(uint32_t(v.size() - 1));
    // With cz values per vertex, a part that starts at kept vertex 3 reads from 3 * cz onwards.
    // When cz is 0 the caller's pointer is passed on unchanged.
    double *zu = cz ? zv.data() : z;
    ConjuntObertAfegeix o(c, e, c->TePoligons != 0, true, true);
    if (!o.ok) return 1;
    LLISTA_ENTERS candidats;
    InicialitzaLlistaEnters(&candidats);
    struct AlliberaCandidats {
        LLISTA_ENTERS *l;
        ~AlliberaCandidats() { AlliberaLlistaEnters(l); }
    } allibera{&candidats};
    const bool uneix = opcions && (opcions[0] & OPCIO0_UNEIX_PSEUDONODES) && !(opcions[1] & OPCIO2_INSEREIX_ARC);
    if (!opcions || !(opcions[0] & OPCIO0_INTERSECCIONS)) {
        std::vector<uint32_t> extrems;
        for (size_t t = 0; t + 1 < talls.size(); t++) {
            uint32_t m = 0, f = 0;
            if (InsercioPlanaAfegeix(c, &v[talls[t]], talls[t + 1] - talls[t] + 1, cz ? zu + size_t(talls[t]) * cz : zu, n_z, taula_arcs,
                                     n_registres, registres, transformacio, e, crida_interna, eixamplats, &m, &f))
                return 1;
            // The end nodes are gathered and joined after the last part. The numbers stay good
            // meanwhile, because new nodes go at the end, while a join in between could change
            // them.
            extrems.push_back(m);
            extrems.push_back(f);
        }
        if (uneix) {
            for (uint32_t x : extrems)
                if (AfegeixEnterLlistaEnters(&candidats, x)) return 1;
            // The node at a cut is the end of one part and the start of the next, so it is listed
            // twice. A repeated number would be tried again after its join, when it might stand
            // for a different node.
            if (EliminaRepetitsLlistaEnters(&candidats)) return 1;
            if (exclosos)
                for (uint32_t i = 0; i < exclosos->NValors; i++) TreuEnterLlistaEnters(&candidats, exclosos->Valors[i]);
            if (UneixArcsPerPseudonodes(c, taula_pol, taula_arcs, transformacio, copies_arcs, n_copies_arcs, copies_pol, e, &candidats,
                                        opcions, extra))
                return 1;
        }
        if (vertexs != v.data() && v.size() == n_vertexs) {
            // The ends take the nodes' exact places.
            vertexs[0] = v.front();
            vertexs[n_vertexs - 1] = v.back();
        }
        return ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, TePoligonsAfegeix(c) ? copies_pol : nullptr, nullptr, e);
    }
    // Noding: each part through the existing arcs, the line's own earlier segments included.
    for (size_t t = 0; t + 1 < talls.size(); t++) {
        // Released whatever the end, also what a failed set-up made of it.
        LLISTA_VERTEXS_LINIA linia{};
        struct AlliberaLinia {
            LLISTA_VERTEXS_LINIA *l;
            ~AlliberaLinia() { AlliberaLlistaVertexsLinia(l); }
        } allibera_linia{&linia};
        if (InicialitzaLlistaVertexsLinia(&linia, talls[t + 1] - talls[t] + 1, &v[talls[t]])) return 1;
        // Values per vertex go with the part's own vertices; a set for the whole line with every piece.
        if (AfegeixLiniaAmbInterseccions(c, cz ? zu + size_t(talls[t]) * cz : z, z ? n_z : 0, taula_pol, taula_arcs, n_registres, registres,
                                         transformacio, copies_arcs, n_copies_arcs, copies_pol, e, &linia, &candidats, opcions, extra))
            return 1;
    }
    if (uneix) {
        if (EliminaRepetitsLlistaEnters(&candidats)) return 1;
        if (exclosos)
            for (uint32_t i = 0; i < exclosos->NValors; i++) TreuEnterLlistaEnters(&candidats, exclosos->Valors[i]);
        if (UneixArcsPerPseudonodes(c, taula_pol, taula_arcs, transformacio, copies_arcs, n_copies_arcs, copies_pol, e, &candidats,
                                    opcions, extra))
            return 1;
    }
    return ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, TePoligonsAfegeix(c) ? copies_pol : nullptr, nullptr, e);
}

int AfegeixArcFitxers(const char *pol, const char *arc, PUNT_2D *vertexs, uint32_t n_vertexs, double *z, int32_t n_z,
                      BDXP *taula_pol, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                      COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions,
                      uint8_t crida_interna, LLISTA_ENTERS *exclosos, CAMPS_EIXAMPLATS *eixamplats, uint32_t extra)
{
    // The set is built on the names that edicio gives, and the results reach the caller's records,
    // width notes and copies after Confirma succeeds. An earlier return leaves those as they were.
    EdicioCapaGiraArc edicio(pol, arc);
    if (!edicio.Prepara(EDICIO_ARC | EDICIO_NOD | EDICIO_TAULA_ARCS | EDICIO_TAULA_NODES | EDICIO_POL | EDICIO_TAULA_POLIGONS) ||
        !edicio.Acompanya(taula_arcs) || !edicio.Acompanya(taula_pol) || !edicio.GuardaEstructura(e) ||
        !edicio.TaulesSonCopies(pol && *pol))
        return 1;
    ESTRUCTURA_TOPOLOGICA *es = edicio.Estructura(e);
    if (!es) return 1;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    // The caller's record images follow a widened column only once the edit is made.
    uint32_t mida_registre = 0;
    if (n_registres && registres && !edicio.TaulesSonCopies(false, &mida_registre)) return 1;
    CopiesRegistresGiraArc copies_registres;
    std::vector<char *> &copies = copies_registres.v;
    for (uint32_t i = 0; registres && i < n_registres; i++) {
        // At least one byte is asked for, since malloc of 0 may return null and would look like a
        // lack of memory.
        copies.push_back(static_cast<char *>(malloc(mida_registre ? mida_registre : 1)));
        if (!copies.back()) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        memcpy(copies.back(), registres[i], mida_registre);
    }
    CAMPS_EIXAMPLATS eix{};
    // The tables and the copy arrays go in as null: the edit object has charge of the tables, and
    // the copies are refreshed from e at the end.
    if (AfegeixArcConjunt(&c, vertexs, n_vertexs, -1, -1, z, n_z, nullptr, nullptr, uint32_t(copies.size()), copies.empty() ? nullptr : copies.data(),
                          transformacio, nullptr, nullptr, nullptr, es, opcions, crida_interna, exclosos, &eix, extra))
        return 1;
    if (edicio.Confirma()) return 1;
    // The swap hands the caller the record images the worker may have enlarged, and leaves the old
    // buffers in copies.
    for (size_t i = 0; i < copies.size(); i++) std::swap(registres[i], copies[i]);
    if (eixamplats) *eixamplats = eix;
    return ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, nullptr, e);
}

int AfegeixArc(const char *pol, const char *arc, PUNT_2D *vertexs, uint32_t n_vertexs, double *z, int32_t n_z, BDXP *taula_pol,
               BDXP *taula_arcs, uint32_t n_registres, char **registres, const TRANSFORMACIO_COORD *transformacio,
               COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol,
               ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    // The undo step is stored before the layer is touched, as it has to describe the state to go
    // back to.
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(arc, false);
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_AFEGEIX_ARC, pol);
        par.Cos.NPunts = n_vertexs;
        par.Cos.Punts = vertexs;
        par.Cos.ValorsZ = z;
        par.Cos.NValorsZ = n_z;
        par.Cos.TaulaPoligons = taula_pol;
        par.Cos.TaulaArcs = taula_arcs;
        par.Cos.NRegistres = n_registres;
        par.Cos.Registres = registres;
        par.Cos.NCopiesArcs = n_copies_arcs;
        par.Cos.CopiesArcs = copies_arcs;
        par.Cos.CopiesPoligons = copies_pol;
        desat = DesaPasOperacio(&par, opcions);
    }
    if (AfegeixArcFitxers(pol, arc, vertexs, n_vertexs, z, n_z, taula_pol, taula_arcs, n_registres, registres, transformacio,
                          copies_arcs, n_copies_arcs, copies_pol, e, opcions, 0, nullptr, nullptr, 0)) {
        // The step belongs to an operation that did not happen, so it is marked as discarded, but
        // not when none was stored: the last step would then be some earlier operation's.
        if (desat) MarcaDarrerPasDescartat();
        return TractaErrorOperacio(opcions) ? 0 : 1;
    }
    return 0;
}
