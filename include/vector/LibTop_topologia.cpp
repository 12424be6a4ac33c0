// The topology of a layer in memory and the geometry of its nodes.
#include "vector/LibTop_topologia.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "vector/LibTop_bytes.h"

using namespace libtop;

namespace {

void ErrorInternTopo(long linia) { MostraMissatgeErrorId(486, linia, "LibTop"); }

bool CapcaleraTopo(FILE *f, const char *extensio, CAPCALERA_VECTOR *c)
{
    int r = LlegeixCapcaleraVector(f, extensio, c);
    if (r == 3) return false;
    if (r != 0) {
        MostraMissatgeErrorId(62);
        return false;
    }
    if (c->VersioMajor != 1 || c->VersioMinor > 1) {
        MostraMissatgeErrorId(167);
        return false;
    }
    return true;
}

bool LlegeixA(FILE *f, uint64_t offset, void *buffer, size_t n)
{
    return offset <= INT64_MAX && _fseeki64(f, (int64_t)offset, SEEK_SET) == 0 && fread(buffer, 1, n, f) == n;
}

// Vertex k of an arc, or false.
bool Vertex(FILE *farc, const REGISTRE_ARC &arc, uint32_t k, PUNT_2D *p)
{
    uint8_t b[16];
    if (k >= arc.N_VERTEXS || !LlegeixA(farc, arc.OffsetPrimerVertex + 16 * (uint64_t)k, b, 16)) return false;
    p->x = F64(b);
    p->y = F64(b + 8);
    return true;
}

// The list of arcs of a node, or false.
bool LlistaNode(FILE *fnod, const REGISTRE_NODE &node, std::vector<uint32_t> *llista)
{
    std::vector<uint8_t> b(4 * (size_t)node.ARCS_A_NOD);
    if (!b.empty() && !LlegeixA(fnod, node.OffsetLlistaArcs, b.data(), b.size())) return false;
    llista->resize(node.ARCS_A_NOD);
    for (size_t k = 0; k < llista->size(); k++) (*llista)[k] = U32(&b[4 * k]);
    return true;
}

double Angle(double dx, double dy)
{
    double a = std::atan2(dy, dx);
    return a < 0 ? a + 2 * M_PI : a;
}

} // namespace

int LlegeixEstructuraTopologica(FILE *fpol, FILE *farc, FILE *fnod, ESTRUCTURA_TOPOLOGICA *e)
{
    memset(e, 0, sizeof *e);
    CAPCALERA_VECTOR c;
    if (!CapcaleraTopo(farc, "arc", &c)) return 1;
    if (c.nElements) {
        e->Arcs = LlegeixArcsVector(farc, c.nElements, nullptr, false);
        if (!e->Arcs) return 1;
        e->NArcs = c.nElements;
        if (c.flags & VEC_3D) {
            double zmin, zmax;
            e->ZArcs = LlegeixSeccio3DArcs(farc, e->Arcs, e->NArcs, &zmin, &zmax);
            if (!e->ZArcs) return 1;
        }
    }
    if (!CapcaleraTopo(fnod, "nod", &c)) return 2;
    if (c.nElements) {
        e->Nodes = LlegeixNodesVector(fnod, c.nElements, nullptr, false);
        if (!e->Nodes) return 2;
        e->NNodes = c.nElements;
    }
    if (!fpol) return 0;
    if (!CapcaleraTopo(fpol, "pol", &c)) return 3;
    if (c.nElements) {
        e->Poligons = LlegeixPoligonsVector(fpol, c.nElements, e->NArcs, nullptr, false);
        if (!e->Poligons) return 3;
        e->NPoligons = c.nElements;
    }
    return 0;
}

int ObreILlegeixEstructuraTopologica(const char *nom_pol, FILE *fpol, const char *nom_arc, FILE *farc, FILE *fnod,
                                     ESTRUCTURA_TOPOLOGICA *e)
{
    memset(e, 0, sizeof *e);
    char ext[16];
    DonaExtensioFitxer(ext, sizeof ext, nom_arc);
    if (_stricmp(ext, "arc") != 0) {
        MostraMissatgeErrorId(49, ext);
        return 1;
    }
    if (nom_pol) {
        DonaExtensioFitxer(ext, sizeof ext, nom_pol);
        if (_stricmp(ext, "pol") != 0) {
            MostraMissatgeErrorId(49, ext);
            return 1;
        }
    }
    const std::string nom_nod = std::string(DonaNomSenseExtensio(nom_arc)) + ".nod";
    FILE *propis[3] = {nullptr, nullptr, nullptr};
    auto Tanca = [&](int r) {
        for (FILE *f : propis)
            if (f) fclose(f);
        return r;
    };
    struct {
        FILE **f;
        const char *nom;
    } fitxers[3] = {{&farc, nom_arc}, {&fnod, nom_nod.c_str()}, {&fpol, nom_pol}};
    for (int i = 0; i < 3; i++) {
        if (*fitxers[i].f || !fitxers[i].nom) continue;
        *fitxers[i].f = propis[i] = ObreFitxer(fitxers[i].nom, "rb");
        if (!propis[i]) {
            MostraMissatgeErrorId(3, fitxers[i].nom);
            return Tanca(1);
        }
    }
    int r = LlegeixEstructuraTopologica(nom_pol ? fpol : nullptr, farc, fnod, e);
    if (r >= 1 && r <= 3) MostraMissatgeErrorId(20, fitxers[r == 1 ? 0 : r == 2 ? 1 : 2].nom);
    return Tanca(r);
}

void AlliberaEstructuraTopologica(ESTRUCTURA_TOPOLOGICA *e)
{
    free(e->Nodes);
    free(e->Arcs);
    free(e->ZArcs);
    free(e->Poligons);
    memset(e, 0, sizeof *e);
}

int DonaCoordenadesNode(PUNT_2D *p, double *z, uint32_t node, const REGISTRE_NODE *nodes, uint32_t n_nodes,
                        FILE *fnod, const REGISTRE_ARC *arcs, const REGISTRE_Z *zarcs, uint32_t n_arcs, FILE *farc,
                        int mode)
{
    if (node >= n_nodes || nodes[node].ARCS_A_NOD == 0) {
        ErrorInternTopo(__LINE__);
        return 1;
    }
    std::vector<uint32_t> llista;
    if (!LlistaNode(fnod, nodes[node], &llista)) {
        MostraMissatgeErrorId(0);
        return 1;
    }
    for (uint32_t a : llista)
        if (a >= n_arcs) {
            ErrorInternTopo(__LINE__);
            return 1;
        }
    const REGISTRE_ARC &primer = arcs[llista[0]];
    if (primer.NODE_INI != node && primer.NODE_FI != node) {
        ErrorInternTopo(__LINE__);
        return 1;
    }
    uint32_t k = primer.NODE_INI == node ? 0 : (primer.N_VERTEXS ? primer.N_VERTEXS - 1 : 0);
    if (!Vertex(farc, primer, k, p)) {
        MostraMissatgeErrorId(0);
        return 1;
    }
    if (z) {
        std::vector<double> valors;
        for (uint32_t a : llista) {
            const REGISTRE_ARC &r = arcs[a];
            if (!zarcs) break;
            if (r.NODE_INI == node) valors.push_back(DonaValorZVertex(farc, 0, r.N_VERTEXS, &zarcs[a], mode));
            if (r.NODE_FI == node && r.N_VERTEXS)
                valors.push_back(DonaValorZVertex(farc, r.N_VERTEXS - 1, r.N_VERTEXS, &zarcs[a], mode));
        }
        *z = CombinaValorZ(valors.data(), (uint32_t)valors.size(), mode);
    }
    return 0;
}

double DireccioArcANode(FILE *farc, const REGISTRE_ARC *arcs, uint32_t arc, bool a, bool b)
{
    const REGISTRE_ARC &r = arcs[arc];
    PUNT_2D p0, p1;
    if (r.N_VERTEXS < 2) {
        ErrorInternTopo(__LINE__);
        return 0;
    }
    bool inicial = a != b;
    if (inicial ? !(Vertex(farc, r, 0, &p0) && Vertex(farc, r, 1, &p1))
                : !(Vertex(farc, r, r.N_VERTEXS - 1, &p0) && Vertex(farc, r, r.N_VERTEXS - 2, &p1))) {
        MostraMissatgeErrorId(0);
        return 0;
    }
    return Angle(p1.x - p0.x, p1.y - p0.y);
}

uint32_t PosicioDireccioANode(const PUNT_2D *p, uint32_t node, uint32_t arc_ref, bool ref_inicial, FILE *fnod,
                              const REGISTRE_NODE *nodes, FILE *farc, const REGISTRE_ARC *arcs, uint32_t n_nodes,
                              uint32_t n_arcs)
{
    if (!p) {
        if (arc_ref >= n_arcs) return 0;
        node = ref_inicial ? arcs[arc_ref].NODE_INI : arcs[arc_ref].NODE_FI;
    }
    std::vector<uint32_t> llista;
    if (node >= n_nodes || !LlistaNode(fnod, nodes[node], &llista) || llista.empty()) {
        MostraMissatgeErrorId(0);
        return 0;
    }
    for (uint32_t a : llista)
        if (a >= n_arcs) {
            ErrorInternTopo(__LINE__);
            return 0;
        }
    double ref;
    if (p) {
        const REGISTRE_ARC &primer = arcs[llista[0]];
        uint32_t k = primer.NODE_INI == node ? 0 : (primer.N_VERTEXS ? primer.N_VERTEXS - 1 : 0);
        PUNT_2D n;
        if (!Vertex(farc, primer, k, &n)) {
            MostraMissatgeErrorId(0);
            return 0;
        }
        ref = Angle(p->x - n.x, p->y - n.y);
    } else {
        ref = DireccioArcANode(farc, arcs, arc_ref, ref_inicial, false);
    }
    uint32_t extrems = 0, menors = 0;
    for (uint32_t a : llista) {
        const REGISTRE_ARC &r = arcs[a];
        if (r.NODE_INI == node && (p || !(a == arc_ref && ref_inicial))) {
            extrems++;
            if (DireccioArcANode(farc, arcs, a, true, false) < ref) menors++;
        }
        if (r.NODE_FI == node && (p || !(a == arc_ref && !ref_inicial))) {
            extrems++;
            if (DireccioArcANode(farc, arcs, a, false, false) < ref) menors++;
        }
    }
    return menors == extrems ? 0 : menors;
}

int ComparaPunts(const PUNT_2D *a, const PUNT_2D *b)
{
    const double tx = std::fmax(std::fabs(a->x), std::fabs(b->x)) * (25 * DBL_EPSILON);
    const double ty = std::fmax(std::fabs(a->y), std::fabs(b->y)) * (25 * DBL_EPSILON);
    if (a->x > b->x + tx) return 1;
    if (a->x < b->x - tx) return -1;
    if (a->y > b->y + ty) return a->x < b->x ? -1 : 1;
    if (a->y < b->y - ty) return a->x > b->x ? 1 : -1;
    return 0;
}
