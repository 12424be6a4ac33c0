// The topology of a layer in memory and the geometry of its nodes.
#include "vector/LibTop_topologia.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/diarirev.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"

using namespace libtop;

namespace {

// The callers pass __LINE__, so the number in the message tells which consistency check failed.
void ErrorInternTopo(long linia) { MostraMissatgeErrorId(486, linia, "LibTop"); }

// Vertex k of an arc, or false.
bool Vertex(FILE *farc, const REGISTRE_ARC &arc, uint32_t k, PUNT_2D *p)
{
    // A vertex is two consecutive doubles, 16 bytes, so vertex 3 starts 48 bytes after
    // OffsetPrimerVertex. The index is widened first because 16 * k would wrap in 32 bits from k =
    // 2^28. An arc without vertices fails here even for k = 0, and callers count on that.
    uint8_t b[16];
    if (k >= arc.N_VERTEXS || !LlegeixAPosicio(farc, arc.OffsetPrimerVertex + 16 * (uint64_t)k, b, 16)) return false;
    p->x = F64(b);
    p->y = F64(b + 8);
    return true;
}

// The list of arcs of a node, or false.
bool LlistaNode(FILE *fnod, const REGISTRE_NODE &node, std::vector<uint32_t> *llista)
{
    // The list is ARCS_A_NOD numbers of 4 bytes each. A node with no arcs succeeds with an empty
    // list and no read, so a caller that wants the first arc must rule that case out itself.
    std::vector<uint8_t> b(4 * (size_t)node.ARCS_A_NOD);
    if (!b.empty() && !LlegeixAPosicio(fnod, node.OffsetLlistaArcs, b.data(), b.size())) return false;
    llista->resize(node.ARCS_A_NOD);
    for (size_t k = 0; k < llista->size(); k++) (*llista)[k] = U32(&b[4 * k]);
    return true;
}

// The direction in radians, counterclockwise from the positive X axis. atan2 gives negative values
// below the axis and a full turn is added to them: (0, -1) gives -π/2 and becomes 3π/2, so
// directions can be ordered with a plain <.
double Angle(double dx, double dy)
{
    double a = std::atan2(dy, dx);
    return a < 0 ? a + 2 * M_PI : a;
}

} // namespace

bool LlegeixCapcaleraTopologia(FILE *f, const char *extensio, CAPCALERA_VECTOR *c)
{
    int r = LlegeixCapcaleraVector(f, extensio, c);
    if (r == 3) return false; // its message shown
    if (r != 0) {
        MostraMissatgeErrorId(62);
        return false;
    }
    // Versions 1.0 and 1.1 pass; every other one is refused with a message.
    if (c->VersioMajor != 1 || c->VersioMinor > 1) {
        MostraMissatgeErrorId(167);
        return false;
    }
    return true;
}

// Returns 0, or the file that failed: 1 arcs, 2 nodes, 3 polygons. The arcs go first because the
// polygon reader takes their count. After a failure the arrays already loaded stay in e, to be
// released with AlliberaEstructuraTopologica.
int LlegeixEstructuraTopologica(FILE *fpol, FILE *farc, FILE *fnod, ESTRUCTURA_TOPOLOGICA *e)
{
    // Whatever e pointed to is forgotten, not freed, so a structure in use has to be released
    // before it is read again. An empty file leaves its array null and its count 0.
    memset(e, 0, sizeof *e);
    CAPCALERA_VECTOR c;
    if (!LlegeixCapcaleraTopologia(farc, "arc", &c)) return 1;
    if (c.nElements) {
        e->Arcs = LlegeixArcsVector(farc, c.nElements, nullptr, false);
        if (!e->Arcs) return 1;
        // The count is set only once its array exists, so a failed load never leaves a count over
        // a null pointer.
        e->NArcs = c.nElements;
        if (c.flags & VEC_3D) {
            double zmin, zmax;
            e->ZArcs = LlegeixSeccio3DArcs(farc, e->Arcs, e->NArcs, &zmin, &zmax);
            if (!e->ZArcs) return 1;
        }
    }
    if (!LlegeixCapcaleraTopologia(fnod, "nod", &c)) return 2;
    if (c.nElements) {
        e->Nodes = LlegeixNodesVector(fnod, c.nElements, nullptr, false);
        if (!e->Nodes) return 2;
        e->NNodes = c.nElements;
    }
    // Without a polygon stream the arcs and nodes are a complete result.
    if (!fpol) return 0;
    if (!LlegeixCapcaleraTopologia(fpol, "pol", &c)) return 3;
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
    // Zeroed before the first check, so that e can be released even when an extension is refused.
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
    auto Llegeix = [&]() {
        // Only the streams opened here go into propis, and Tanca closes just those; the caller's
        // stay open.
        FILE *propis[3] = {nullptr, nullptr, nullptr};
        FILE *f[3] = {farc, fnod, fpol};
        auto Tanca = [&](int r) {
            for (FILE *p : propis)
                if (p) fclose(p);
            return r;
        };
        const char *noms[3] = {nom_arc, nom_nod.c_str(), nom_pol};
        for (int i = 0; i < 3; i++) {
            if (f[i] || !noms[i]) continue;
            f[i] = propis[i] = ObreFitxer(noms[i], "rb");
            if (!propis[i]) {
                MostraMissatgeErrorId(3, noms[i]);
                return Tanca(1);
            }
        }
        // The polygon stream counts only when nom_pol is given too; without the name the polygons
        // are not read.
        int r = LlegeixEstructuraTopologica(nom_pol ? f[2] : nullptr, f[0], f[1], e);
        // Codes 1, 2 and 3 pick the arc, node and polygon names, in the order of noms.
        if (r >= 1 && r <= 3) MostraMissatgeErrorId(20, noms[r == 1 ? 0 : r == 2 ? 1 : 2]);
        return Tanca(r);
    };
    // The caller's own streams are read as they stand.
    if (farc) return Llegeix();
    // An edit may be writing the files in place: they are read as they are before or after it (an edit
    // killed halfway is rolled back first).
    std::vector<std::string> fitxers = {nom_arc, nom_nod};
    if (nom_pol) fitxers.push_back(nom_pol);
    // Reading zeroes e without freeing it, so the last argument supplies the release of what an
    // earlier read had loaded.
    return LlegeixCapaSenseEdicio(nom_arc, fitxers, Llegeix, [&] { AlliberaEstructuraTopologica(e); });
}

// Expects a structure that was zeroed or filled by the readers. The final zeroing makes a second
// call harmless, since free accepts null.
void AlliberaEstructuraTopologica(ESTRUCTURA_TOPOLOGICA *e)
{
    free(e->Nodes);
    free(e->Arcs);
    free(e->ZArcs);
    free(e->Poligons);
    memset(e, 0, sizeof *e);
}

// The position comes from the first arc of the node's list, at whichever end names the node; the
// other arcs serve only for the height. 0 when done, 1 after a message.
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
    // All the numbers are checked before use because the height loop indexes both arcs and zarcs
    // with them.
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
    // For an arc without vertices k stays 0, which Vertex refuses, instead of 0 - 1 wrapping to
    // 4294967295.
    uint32_t k = primer.NODE_INI == node ? 0 : (primer.N_VERTEXS ? primer.N_VERTEXS - 1 : 0);
    if (!Vertex(farc, primer, k, p)) {
        MostraMissatgeErrorId(0);
        return 1;
    }
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) {
        MostraMissatgeErrorId(7096, (unsigned long)node, (unsigned long)k, (unsigned long)llista[0]);
        return 1;
    }
    if (z) {
        std::vector<double> valors;
        for (uint32_t a : llista) {
            const REGISTRE_ARC &r = arcs[a];
            if (!zarcs) break;
            // Both ends are tested separately, so a closed arc contributes the heights of its
            // first and last vertices. With no zarcs the list stays empty and CombinaValorZ
            // receives a count of 0.
            if (r.NODE_INI == node) valors.push_back(DonaValorZVertex(farc, 0, r.N_VERTEXS, &zarcs[a], mode));
            if (r.NODE_FI == node && r.N_VERTEXS)
                valors.push_back(DonaValorZVertex(farc, r.N_VERTEXS - 1, r.N_VERTEXS, &zarcs[a], mode));
        }
        *z = CombinaValorZ(valors.data(), (uint32_t)valors.size(), mode);
    }
    return 0;
}

// The direction in which an arc leaves its node, from the end vertex towards its neighbour. The
// initial end is taken when a and b differ: (true, false) uses vertices 0 and 1, while (false,
// false) on a 5-vertex arc uses 4 and 3. Returns 0 after a message on failure.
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

// Places a direction among the arc ends around a node by counting those with a smaller angle. With
// p the direction runs from the node to that point; without it, it is that of one end of arc_ref,
// and the node argument is replaced by the node at that end.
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
        // Without p the reference end itself is left out of the count, but the opposite end of the
        // same arc still counts if it closes on this node.
        if (r.NODE_INI == node && (p || !(a == arc_ref && ref_inicial))) {
            extrems++;
            if (DireccioArcANode(farc, arcs, a, true, false) < ref) menors++;
        }
        if (r.NODE_FI == node && (p || !(a == arc_ref && !ref_inicial))) {
            extrems++;
            if (DireccioArcANode(farc, arcs, a, false, false) < ref) menors++;
        }
    }
    // Past the last end the position wraps to the first. With ends at 0.5, 2 and 4, a reference of
    // 3 gives 2, while 5 has all three below it and gives 0. A node with no other end also gives
    // 0.
    return menors == extrems ? 0 : menors;
}

// Writes one point per node, in node order, then copies the node table and the metadata unless
// opcions leaves them out. A failure in those later steps returns 1 with the new point file
// already in place.
int ConverteixNodesAPunts(const char *fitxer_pnt, const char *capa, int opcions)
{
    const std::string base = DonaNomSenseExtensio(capa), desti = DonaNomSenseExtensio(fitxer_pnt);
    const std::string nod = base + ".nod", arc = base + ".arc", pnt = desti + ".pnt";
    FILE *fnod = ObreFitxer(nod.c_str(), "rb"), *farc = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_NODE *nodes = nullptr;
    char temporal[MAX_PATH] = "";
    FILE *fp = nullptr;
    // Common exit: it closes what is open, frees the arrays and deletes the temporary file while
    // its name is not empty.
    auto Acaba = [&](int r) {
        if (fnod) fclose(fnod);
        if (farc) fclose(farc);
        if (fp) fclose(fp);
        if (temporal[0]) EsborraFitxer(temporal);
        free(arcs);
        free(nodes);
        return r;
    };
    if (!fnod) {
        MostraMissatgeErrorId(3, nod.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cn, ca;
    if (!LlegeixCapcaleraTopologia(fnod, "nod", &cn)) return Acaba(1);
    farc = ObreFitxer(arc.c_str(), "rb");
    if (!farc) {
        MostraMissatgeErrorId(3, arc.c_str());
        return Acaba(1);
    }
    if (!LlegeixCapcaleraTopologia(farc, "arc", &ca)) return Acaba(1);
    if (ca.nElements && !(arcs = LlegeixArcsVector(farc, ca.nElements, arc.c_str(), true))) return Acaba(1);
    if (cn.nElements && !(nodes = LlegeixNodesVector(fnod, cn.nElements, nod.c_str(), true))) return Acaba(1);

    fp = ObreFitxerAlCostat(pnt.c_str(), temporal, sizeof temporal);
    if (!fp) {
        MostraMissatgeErrorId(51, pnt.c_str());
        return Acaba(1);
    }
    CAPCALERA_VECTOR cp;
    InicialitzaCapcaleraVector(&cp);
    strcpy(cp.tipus, ".pnt");
    // Only the structured flag is inherited from the nodes. VEC_3D is not passed on, in keeping
    // with records that hold just X and Y.
    cp.flags = (uint8_t)(VEC_DECIDIT_ESTRUCTURA | (cn.flags & VEC_ESTRUCTURAT));
    cp.envolupant = cn.envolupant;
    cp.nElements = cn.nElements;
    bool be = EscriuCapcaleraVector(fp, &cp) == 0;
    for (uint32_t j = 0; be && j < cn.nElements; j++) {
        PUNT_2D p;
        if (DonaCoordenadesNode(&p, nullptr, j, nodes, cn.nElements, fnod, arcs, nullptr, ca.nElements, farc, 0) != 0)
            return Acaba(1);
        uint8_t b[16];
        PosaF64(b, p.x);
        PosaF64(b + 8, p.y);
        be = fwrite(b, 1, 16, fp) == 16;
    }
    // fclose comes first in the expression so that it runs even after a failed write, and its
    // result counts because buffered data may fail to reach the disk only then. Clearing fp keeps
    // Acaba from closing it again.
    be = fclose(fp) == 0 && be;
    fp = nullptr;
    if (!be || SubstitueixFitxer(pnt.c_str(), temporal) != 0) {
        MostraMissatgeErrorId(24);
        return Acaba(1);
    }
    // The temporary file has become the point file, so its name is cleared before Acaba could
    // delete it.
    temporal[0] = 0;
    Acaba(0);
    if (!(opcions & NODES_A_PUNTS_SENSE_TAULA) &&
        CopiaFitxer((base + "N.dbf").c_str(), (desti + "T.dbf").c_str(), 1) != 0) {
        MostraMissatgeErrorId(40, (desti + "T.dbf").c_str());
        return 1;
    }
    if (opcions & NODES_A_PUNTS_SENSE_METADADES) return 0;
    METADADES_CAPA *md = nullptr;
    // Only these three bits count as failure; other bits in the result do not stop the copy.
    int r = LlegeixMetadades((base + "N.rel").c_str(), &md, nullptr, 0) & (MD_SENSE_MEMORIA | MD_ERROR | MD_NO_LLEGIT);
    METADADES_CAPA *copia = !r && md ? CopiaMetadades(md, COPIA_MD_DESVINCULA_PARE) : nullptr;
    if (md) AlliberaMetadades(md);
    // One test covers metadata that could not be read, that came back null or that could not be
    // copied.
    if (!copia) return 1;
    r = AfegeixProcesActualLlinatge(&copia->llinatge, nullptr, nullptr, nullptr, nullptr, pnt.c_str());
    const std::string rel = desti + "T.rel";
    if (!r && EscriuMetadades(rel.c_str(), copia, 1) != 0) r = 1;
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    AlliberaMetadades(copia);
    return r ? 1 : 0;
}
