// Helpers shared by the arc, node and polygon editing operations: a layer's tables and their standard
// fields, the caller's copies of records, node list buffers, and the widening of a column before a number
// is written into it.
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "dbf/f_dbf_tipus.h"
#include "general/camins.h"
#include "general/canvifit.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "rel/L_REL_qx.h"
#include "rel/nomrel.h"
#include "rel/odbc_dbf.h"
#include "metadata/taula_capa.h"

// Returns zeroed memory as a locked pointer and not as a handle. A size of 0 becomes 1 because a
// movable block of no bytes has nothing to lock.
void *ReservaGlobalGiraArc(size_t mida)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, mida ? mida : 1);
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        MostraMissatgeErrorId(264);
    }
    return p;
}

// Fills bd around the table given, or opens the one related to the file when taula is null. Null
// means failure; bd is cleared first, so it never keeps old contents.
BDXP *ObreTaulaDBFDeCapa(const char *fitxer, BDXP *taula, BD_TAULA *bd)
{
    memset(bd, 0, sizeof *bd);
    if (taula) {
        InicialitzaBD(bd, BD_DBF, taula, RELACIO_1_N_DICC);
        return taula;
    }
    const std::string rel = DonaNomFitxerREL(fitxer, nullptr, 1);
    if (rel.empty()) return nullptr;
    char absolut[MAX_PATH];
    if (!DonaCamiAbsolut(absolut, rel.c_str())) return nullptr;
    if (ObreTaulaDeCapa(absolut, bd, nullptr, 1) != 0) return nullptr;
    // The callers work on a DBF table directly, so a relation that leads to another kind of source
    // is released and refused.
    if (bd->TipusBD != BD_DBF || !DonaBDXPDeBD(bd)) {
        AlliberaBD(bd);
        MostraMissatgeErrorId(9074);
        return nullptr;
    }
    return DonaBDXPDeBD(bd);
}

namespace {

// Role first, then name; the field count when neither is there.
uint32_t IndexCampEstandard(const BDXP *t, const BD_TAULA *bd, uint8_t rol, const char *nom)
{
    int32_t i = bd ? CercaCampGeoTopoBD(rol, t, bd) : CercaCampGeoTopo(t, rol);
    if (i < 0) i = CercaIndexCamp(t, -1, nom);
    // The field count serves as the mark of an absent column. AsseguraAmpladaCamp accepts such an
    // index as nothing to do, and other code must compare it with ncamps before using it.
    return i < 0 ? t->ncamps : uint32_t(i);
}

bool TeIdGraficGiraArc(const BDXP *t)
{
    // The graphic identifier ties records to elements, so a table without a valid one is refused
    // before any of the column indices are written.
    if (!t || t->IdGrafic >= t->ncamps) {
        MostraMissatgeErrorId(359);
        return false;
    }
    return true;
}

void PosaIndexGiraArc(uint32_t *sortida, const BDXP *t, const BD_TAULA *bd, uint8_t rol, const char *nom)
{
    if (sortida) *sortida = IndexCampEstandard(t, bd, rol, nom);
}

} // namespace

// Each output may be null if the caller does not need that column. A column that is missing is not
// an error: its output receives the field count.
int DonaIndexsCampsArcs(const BD_TAULA *bd, uint32_t *n_vertexs, uint32_t *node_ini, uint32_t *node_fi,
                        uint32_t *long_arc, uint32_t *long_arce)
{
    const BDXP *t = DonaBDXPDeBD(bd);
    if (!TeIdGraficGiraArc(t)) return 1;
    PosaIndexGiraArc(n_vertexs, t, bd, 4, "N_VERTEXS");
    PosaIndexGiraArc(long_arc, t, bd, 5, "LONG_ARC");
    PosaIndexGiraArc(long_arce, t, bd, 6, "LONG_ARCE");
    PosaIndexGiraArc(node_ini, t, bd, 7, "NODE_INI");
    PosaIndexGiraArc(node_fi, t, bd, 8, "NODE_FI");
    return 0;
}

int DonaIndexsCampsPoligons(const BD_TAULA *bd, uint32_t *n_vertexs, uint32_t *perimetre, uint32_t *perimetree,
                            uint32_t *area, uint32_t *areae, uint32_t *n_arcs, uint32_t *n_polig)
{
    const BDXP *t = DonaBDXPDeBD(bd);
    if (!TeIdGraficGiraArc(t)) return 1;
    PosaIndexGiraArc(n_vertexs, t, bd, 4, "N_VERTEXS");
    PosaIndexGiraArc(perimetre, t, bd, 11, "PERIMETRE");
    PosaIndexGiraArc(perimetree, t, bd, 12, "PERIMETREE");
    PosaIndexGiraArc(area, t, bd, 13, "AREA");
    PosaIndexGiraArc(areae, t, bd, 14, "AREAE");
    PosaIndexGiraArc(n_arcs, t, bd, 15, "N_ARCS");
    PosaIndexGiraArc(n_polig, t, bd, 16, "N_POLIG");
    return 0;
}

int DonaIndexsCampsNodes(const BDXP *taula, uint32_t *arcs_a_nod, uint32_t *tipus_node)
{
    if (!TeIdGraficGiraArc(taula)) return 1;
    PosaIndexGiraArc(arcs_a_nod, taula, nullptr, 9, "ARCS_A_NOD");
    PosaIndexGiraArc(tipus_node, taula, nullptr, 10, "TIPUS_NODE");
    return 0;
}

namespace {

// The copy array resized to n entries (freed for 0); false after message 264, the old array kept.
template <class T> bool RedimensionaCopiesGiraArc(T **copies, uint32_t n)
{
    // A hook that is null unless set elsewhere; when it returns false the resize fails in the same
    // way as a lack of memory.
    if (GanxoCopiesGiraArc && !GanxoCopiesGiraArc()) {
        MostraMissatgeErrorId(264);
        return false;
    }
    if (n == 0) {
        AlliberaMemoriaGlobal(*copies);
        *copies = nullptr;
        return true;
    }
    T *nou = *copies ? static_cast<T *>(ReassignaMemoriaGlobal(*copies, size_t(n) * sizeof(T), GMEM_MOVEABLE))
                     : static_cast<T *>(ReservaGlobalGiraArc(size_t(n) * sizeof(T)));
    if (!nou) {
        // Message 264 is shown here just for a failed resize, because ReservaGlobalGiraArc has
        // already shown it for a first allocation.
        if (*copies) MostraMissatgeErrorId(264);
        return false;
    }
    *copies = nou;
    return true;
}

} // namespace

bool (*GanxoCopiesGiraArc)(void) = nullptr;

// Makes the caller's arrays match the structure, resizing them to its current counts. Either array
// may be null to leave it out, and a null e changes nothing and succeeds. If the polygon resize
// fails, the arc copies have already been updated.
int ActualitzaCopiesArcsIPoligons(COPIA_REGISTRE_ARC **arcs, uint32_t *n_arcs, COPIA_REGISTRE_POLIGON **poligons,
                                  uint32_t *n_poligons, const ESTRUCTURA_TOPOLOGICA *e)
{
    if (!e) return 0;
    if (arcs) {
        if (!RedimensionaCopiesGiraArc(arcs, e->NArcs)) return 1;
        for (uint32_t i = 0; i < e->NArcs; i++) {
            (*arcs)[i].envolupant = e->Arcs[i].envolupant;
            (*arcs)[i].N_VERTEXS = e->Arcs[i].N_VERTEXS;
            (*arcs)[i].OffsetPrimerVertex = e->Arcs[i].OffsetPrimerVertex;
        }
        if (n_arcs) *n_arcs = e->NArcs;
    }
    if (poligons) {
        // Without polygon records in the structure the count is 0, which frees the caller's array
        // and sets its pointer to null.
        const uint32_t n = e->Poligons ? e->NPoligons : 0;
        if (!RedimensionaCopiesGiraArc(poligons, n)) return 1;
        for (uint32_t i = 0; i < n; i++) {
            const REGISTRE_POLIGON &p = e->Poligons[i];
            (*poligons)[i] = COPIA_REGISTRE_POLIGON{p.envolupant, p.N_ARCS, p.NArcsExterior, p.N_POLIG, p.OffsetLlistaArcs};
        }
        if (n_poligons) *n_poligons = n;
    }
    return 0;
}

// One buffer large enough for the longest arc list among the nodes, to be reused from node to
// node: counts of 1, 3 and 2 give room for 3 numbers, 12 bytes. With no nodes it returns null
// without a message.
uint32_t *ReservaLlistaArcsNode(const REGISTRE_NODE *nodes, uint32_t n)
{
    uint32_t maxim = 0;
    for (uint32_t i = 0; i < n; i++) maxim = std::max<uint32_t>(maxim, nodes[i].ARCS_A_NOD);
    if (n == 0) return nullptr;
    HGLOBAL h = maxim ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(maxim) * 4) : nullptr;
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        MostraMissatgeErrorId(256, (unsigned long long)maxim * 4);
    }
    return static_cast<uint32_t *>(p);
}

// Returns 1 on success and 0 on failure, the reverse of most functions here. The column grows if
// the number needs it, and the caller's record images, if given, are resized to match; escriu also
// asks for the value to be written into them.
int AsseguraAmpladaCamp(BDXP *taula, uint32_t camp, uint32_t valor, uint32_t n_registres, char **registres,
                        uint32_t *eixamplat, uint8_t escriu)
{
    if (camp >= taula->ncamps) return 1;
    char text[32];
    const int llarg = snprintf(text, sizeof text, "%u", valor);
    const uint32_t amplada = taula->Camp[camp].BytesPerCamp;
    // Width still lacking: 12345 in a column of 3 characters needs 2 more. A column that is
    // already wide enough is left alone.
    const uint32_t extra = uint32_t(llarg) > amplada ? uint32_t(llarg) - amplada : 0;
    const uint32_t bytes_vells = taula->BytesPerRegistre;
    snprintf(text, sizeof text, "%*u", int(std::max<uint32_t>(uint32_t(llarg), amplada)), valor);
    text[21] = '\0';
    if (extra > 0) {
        if (eixamplat) *eixamplat = 1;
        if (CanviaAmpladaIDecimalsCamp(taula, camp, uint32_t(llarg), 0, 1, MODE_AMPLADA_ALINEA_DRETA) != 0) return 0;
        // The rewrite is ours: the table's own change check must not take it for another program's.
        if (!DonaEstatFitxer(taula->NomFitxer, &taula->EstatFitxer, 1)) return 0;
    }
    if (!registres) return 1;
    const uint32_t offset = taula->Camp[camp].BytesAcumulats;
    for (uint32_t r = 0; r < n_registres; r++) {
        // The images must come from malloc, since they are reallocated here. Each new pointer is
        // stored at once, so after a failure the array still holds valid blocks, some resized and
        // some not.
        char *nou = static_cast<char *>(realloc(registres[r], taula->BytesPerRegistre));
        if (!nou) {
            MostraMissatgeErrorId(264);
            return 0;
        }
        registres[r] = nou;
        if (extra > 0 && offset < bytes_vells) {
            // Opens the gap at the front of the column, which keeps the old digits aligned to the
            // right. With the column at offset 4 of a 10-byte record and 2 extra characters, bytes
            // 4 to 9 move to 6 to 11, and 4 and 5 become blanks.
            memmove(nou + offset + extra, nou + offset, bytes_vells - offset);
            memset(nou + offset, ' ', extra);
        }
        if (escriu) {
            const uint32_t w = taula->Camp[camp].BytesPerCamp;
            const size_t n = std::min<size_t>(strlen(text), w);
            memcpy(nou + offset + (w - n), text + strlen(text) - n, n);
            if (w > n) memset(nou + offset, ' ', w - n);
        }
    }
    return 1;
}

// Returns 0 whatever the options are, so AfegeixArc, which turns 0 into a result of 1, reports the
// failure to its caller.
uint8_t TractaErrorOperacio(const uint8_t *)
{
    return 0;
}
