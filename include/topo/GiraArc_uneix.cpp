// Joining a chain of arcs through pseudo-nodes (nodes where exactly two different arcs meet) into its first
// arc: the other arcs and the pseudo-nodes go, and every file and table that numbers arcs or nodes is
// renumbered. The files are laid out again from what they held (the cost of moving their tails, linear in
// the file); the caller's structure and copies follow.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "geometry/env.h"
#include "refsys/transf_sr.h"
#include "rel/L_REL_qx.h"
#include "rel/odbc_dbf.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/taula_capa.h"

namespace {

using OctetsUneix = std::vector<uint8_t>;

void FormatIncorrecteUneix(const char *nom, const std::string &afegit)
{
    MostraMissatgeError((FormataMissatge(128, nom) + afegit).c_str());
}

std::string NomNodesUneix(const char *arc)
{
    char b[MAX_PATH];
    TreuExtensio(b, sizeof b - 4, arc);
    return std::string(b) + ".nod";
}

// The first arc is added with a null node and each later one with the node that links it to the
// arc before, so NNodes stays at NArcs - 1. The arrays grow by ten entries and may start null, as
// realloc then allocates.
bool AfegeixCadenaUneix(CADENA_ARCS *c, uint32_t arc, uint32_t invers, const uint32_t *node)
{
    if (c->NArcs == c->MaxArcs) {
        ARC_CADENA *a = static_cast<ARC_CADENA *>(realloc(c->Arcs, sizeof(ARC_CADENA) * (c->MaxArcs + 10)));
        if (!a) {
            MostraMissatgeErrorId(256, (unsigned long long)sizeof(ARC_CADENA) * (c->MaxArcs + 10));
            return false;
        }
        c->Arcs = a;
        c->MaxArcs += 10;
    }
    c->Arcs[c->NArcs++] = ARC_CADENA{arc, invers};
    if (node) {
        if (c->NNodes == c->MaxNodes) {
            uint32_t *n = static_cast<uint32_t *>(realloc(c->Nodes, 4 * (c->MaxNodes + 10)));
            if (!n) {
                MostraMissatgeErrorId(256, (unsigned long long)4 * (c->MaxNodes + 10));
                return false;
            }
            c->Nodes = n;
            c->MaxNodes += 10;
        }
        c->Nodes[c->NNodes++] = *node;
    }
    return true;
}

// Only the counts go back to zero; the buffers are kept for the next walk.
void ReiniciaCadenaUneix(CADENA_ARCS *c, uint32_t primer, uint32_t invers)
{
    c->NArcs = c->NNodes = 0;
    AfegeixCadenaUneix(c, primer, invers, nullptr);
}

// The number of entries of the sorted list below x.
uint32_t TretsSotaUneix(const std::vector<uint32_t> &trets, uint32_t x)
{
    // This count is what renumbers everything after the join: with 3 and 7 removed, 5 has one
    // entry below it and becomes 4, and 9 has two and becomes 7.
    return uint32_t(std::lower_bound(trets.begin(), trets.end(), x) - trets.begin());
}

// The tolerance comes from FLT_EPSILON although the values are doubles: about 3e-6 of the larger
// one, or 0.003 at a height of 1000.
bool IgualsZUneix(double a, double b)
{
    return std::fabs(a - b) <= 25 * double(FLT_EPSILON) * std::max(std::fabs(a), std::fabs(b));
}

// A missing value is either not finite or equal, within tolerance, to VALOR_Z_NUL.
bool TeValorZUneix(double z)
{
    return std::isfinite(z) && !IgualsZUneix(z, VALOR_Z_NUL);
}

// The layer as read: arc records, vertices and Z (es_3d only with arcs); node records and lists.
using CapaUneix = CapaArcsGiraArc;

bool LlegeixCapaUneix(CONJUNT_FITXERS_VECTOR *c, CapaUneix *k)
{
    if (!LlegeixArcsCapaGiraArc(c, k) || !LlegeixNodesCapaGiraArc(c, k)) return false;
    k->es_3d = k->es_3d && !k->arcs.empty();
    return true;
}

// The values of one vertex per set of K, from an arc's stored values, walked in the chain's direction.
std::vector<double> ValorsVertexsUneix(const CapaUneix &k, const ARC_CADENA &ac, uint32_t kz)
{
    const uint32_t nv = k.arcs[ac.Arc].N_VERTEXS;
    // Slots that the arc cannot fill stay missing: an arc with 2 values per vertex read with kz =
    // 3 leaves the third slot of each vertex at VALOR_Z_NUL.
    std::vector<double> r(size_t(nv) * kz, VALOR_Z_NUL);
    const int32_t c = k.rz[ac.Arc].nValors;
    const std::vector<double> z = k.ValorsZ(ac.Arc);
    const uint32_t ca = uint32_t(c < 0 ? -int64_t(c) : c);
    // A negative count means one set of values shared by the whole arc, which is repeated here at
    // each vertex; a positive count means that many values per vertex.
    for (uint32_t i = 0; i < nv; i++)
        for (uint32_t q = 0; q < std::min(ca, kz); q++) r[size_t(i) * kz + q] = c < 0 ? z[q] : z[size_t(i) * ca + q];
    // Whole groups of kz values change places, so the order of the values within a vertex is kept.
    // A shared set is the same at each vertex and needs no reversal.
    if (ac.Invers && c > 0)
        for (uint32_t i = 0, j = nv - 1; i < j; i++, j--)
            std::swap_ranges(r.begin() + size_t(i) * kz, r.begin() + size_t(i + 1) * kz, r.begin() + size_t(j) * kz);
    return r;
}


} // namespace

// The bytes are copied, so the pointers need no alignment, and the numbers are compared rather
// than subtracted, since an unsigned difference could wrap and give the wrong sign.
int ComparaNumeroArc(const void *a, const void *b)
{
    uint32_t x, y;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Extends the chain arc by arc until segon has been added, which is the one successful end. The
// chain must already hold its first arc, whose Invers sets the direction of the walk. The other
// results tell why the walk stopped, and the chain then keeps the arcs gathered so far. No file is
// written.
int RecorreCadenaPseudonodes(CADENA_ARCS *cadena, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t segon,
                             const char *nom_arcs, const REGISTRE_NODE *nodes, uint32_t n_nodes, FILE *fnod,
                             const uint8_t *opcions, BDXP *taula_arcs)
{
    const std::string nom_nod = NomNodesUneix(nom_arcs);
    for (;;) {
        const ARC_CADENA darrer = cadena->Arcs[cadena->NArcs - 1];
        // The walk leaves an arc by its final node, or by its initial node when the arc is
        // travelled backwards.
        const uint32_t node = darrer.Invers ? arcs[darrer.Arc].NODE_INI : arcs[darrer.Arc].NODE_FI;
        if (node >= n_nodes) {
            FormatIncorrecteUneix(nom_arcs, FormataText("\ni_nod >= n_nod %s", FormataMissatge(1051).c_str()));
            return UNIO_ARCS_ERROR;
        }
        switch (nodes[node].TIPUS_NODE) {
        case NODE_TIPIC: return nodes[node].ARCS_A_NOD == 2 ? UNIO_ARCS_PENJANT_I_NODE_BUCLE : UNIO_ARCS_PENJANT_I_NODE_MULTIPLE;
        // A loop node is acceptable only if the first arc closes on itself; reaching one from
        // another arc contradicts its type, so the file is rejected.
        case NODE_ANELL:
            if (cadena->NArcs == 1) return UNIO_ARCS_BUCLE;
            FormatIncorrecteUneix(nom_arcs, "");
            return UNIO_ARCS_ERROR;
        case NODE_FINAL: return UNIO_ARCS_PENJANT_ENRERE;
        case NODE_LINIA: break;
        default: MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC); return UNIO_ARCS_ERROR;
        }
        // A chain longer than the arcs goes round a cycle that misses its first arc: not a sound file.
        if (nodes[node].ARCS_A_NOD != 2 || cadena->NArcs > n_arcs) {
            FormatIncorrecteUneix(nom_nod.c_str(), FormataText("\n%s & n_arc!=2", FormataMissatge(1051).c_str()));
            return UNIO_ARCS_ERROR;
        }
        uint8_t b[8];
        if (!LlegeixAGiraArc(fnod, nodes[node].OffsetLlistaArcs, b, 8, nom_nod.c_str())) return UNIO_ARCS_ERROR;
        // A pseudo-node's list is two 4-byte arc numbers: one must be the arc just travelled, and
        // the other is where the walk goes on.
        const uint32_t l0 = libtop::U32(b), l1 = libtop::U32(b + 4);
        uint32_t seguent;
        if (l0 == darrer.Arc) seguent = l1;
        else if (l1 == darrer.Arc) seguent = l0;
        else {
            FormatIncorrecteUneix(nom_nod.c_str(), "");
            return UNIO_ARCS_ERROR;
        }
        // A list that names the same arc twice would send the walk back over the arc it came from.
        if (seguent >= n_arcs || seguent == darrer.Arc) {
            FormatIncorrecteUneix(nom_nod.c_str(), "");
            return UNIO_ARCS_ERROR;
        }
        // The walk has come back to its first arc without meeting segon. This also covers primer
        // equal to segon, since the first arc is never added a second time.
        if (seguent == cadena->Arcs[0].Arc) return UNIO_ARCS_PENJANT_ENRERE;
        // The records are compared before the arc joins the chain. The demand for equal records
        // has effect only together with the comparison option.
        if (opcions && (opcions[0] & OPCIO0_COMPARA_REGISTRES)) {
            const int r = ComparaRegistresElements(nom_arcs, taula_arcs, l0, l1, 1);
            if (r == COMPARACIO_REGISTRES_ERROR) return UNIO_ARCS_ERROR;
            if ((opcions[0] & OPCIO0_EXIGEIX_REGISTRES_IGUALS) && r >= COMPARACIO_REGISTRES_DIFERENTS) return UNIO_ARCS_REGISTRES_DIFERENTS;
        }
        uint32_t invers;
        // An arc that starts at the shared node is travelled forwards; one that ends there is
        // reversed.
        if (arcs[seguent].NODE_INI == node) invers = 0;
        else if (arcs[seguent].NODE_FI == node) invers = 1;
        else {
            FormatIncorrecteUneix(nom_arcs, "");
            return UNIO_ARCS_ERROR;
        }
        if (!AfegeixCadenaUneix(cadena, seguent, invers, &node)) return UNIO_ARCS_ERROR;
        // Tested after the arc is added, so that segon is the last arc of a finished chain.
        if (seguent == segon) return UNIO_ARCS_FETA;
    }
}

namespace {

// Step after step of a join decided by the walk: files, tables, structure. 0 or UNIO_ARCS_ERROR.
struct UnioArcs {
    CONJUNT_FITXERS_VECTOR *c;
    CapaUneix k;
    // The chain's two arrays are owned here and freed by the destructor, so the struct must not be
    // copied.
    CADENA_ARCS cadena{};
    // Arc and node counts before the join, then the kept arc's old number and its number after the
    // join.
    uint32_t n = 0, m = 0, a = 0, a_nou = 0;
    // Old numbers in ascending order. The binary searches below depend on that order, so both
    // lists are sorted before any other step.
    std::vector<uint32_t> arcs_trets, nodes_trets;
    REGISTRE_ARC unit{};
    std::vector<PUNT_2D> vertexs;
    REGISTRE_Z rz_unit{};
    std::vector<double> z_unit;
    double long_e = 0;
    bool amb_e = false;
    // The node that became a loop node, or lost a duplicate entry (old numbers), and its new count.
    int64_t node_bucle = -1, node_sense_duplicat = -1;
    uint16_t arcs_node_sense_duplicat = 0;
    // The two side values of the highest numbered removed arc, read from the polygon file; -1
    // while unknown.
    int32_t costats_darrer[2] = {-1, -1};
    // The new records, filled by the methods that write each file. The table steps and the update
    // of the caller's structure read them, so the files have to be written first.
    std::vector<REGISTRE_ARC> arcs_nous;
    std::vector<REGISTRE_Z> rz_nous;
    std::vector<REGISTRE_NODE> nodes_nous;
    std::vector<REGISTRE_POLIGON> pols_nous;

    ~UnioArcs()
    {
        free(cadena.Arcs);
        free(cadena.Nodes);
    }
    // Meaningful for a kept number only: a removed one would get the number of the next arc or
    // node kept.
    uint32_t NouArc(uint32_t x) const { return x - TretsSotaUneix(arcs_trets, x); }
    uint32_t NouNode(uint32_t x) const { return x - TretsSotaUneix(nodes_trets, x); }
    bool EsArcTret(uint32_t x) const { return std::binary_search(arcs_trets.begin(), arcs_trets.end(), x); }
    bool EsNodeTret(uint32_t x) const { return std::binary_search(nodes_trets.begin(), nodes_trets.end(), x); }

    // Builds the joined arc in memory: vertices, record, ellipsoidal length and Z values. It
    // writes no file, and the node numbers it leaves in unit are still the old ones.
    void Uneix(const TRANSFORMACIO_COORD *t)
    {
        const ARC_CADENA &p = cadena.Arcs[0];
        for (uint32_t i = 0; i < cadena.NArcs; i++) {
            const ARC_CADENA &ac = cadena.Arcs[i];
            std::vector<PUNT_2D> v = k.Vertexs(ac.Arc);
            if (ac.Invers) std::reverse(v.begin(), v.end());
            // Each arc after the first starts at the vertex where the previous one ended, so that
            // vertex is left out: arcs of 5 and 4 vertices give 8.
            vertexs.insert(vertexs.end(), v.begin() + (i ? 1 : 0), v.end());
        }
        unit = k.arcs[a];
        unit.N_VERTEXS = uint32_t(vertexs.size());
        // The ends of the joined arc are the outer ends of the chain. When the chain leaves the
        // first arc backwards, that arc's final node becomes the start.
        unit.NODE_INI = p.Invers ? k.arcs[a].NODE_FI : k.arcs[a].NODE_INI;
        const ARC_CADENA &u = cadena.Arcs[cadena.NArcs - 1];
        unit.NODE_FI = u.Invers ? k.arcs[u.Arc].NODE_INI : k.arcs[u.Arc].NODE_FI;
        unit.LONG_ARC = 0;
        for (uint32_t i = 0; i < cadena.NArcs; i++) {
            const REGISTRE_ARC &r = k.arcs[cadena.Arcs[i].Arc];
            // The length is the sum of the stored lengths and the envelope the union of the stored
            // ones; neither is computed again from the vertices.
            unit.LONG_ARC += r.LONG_ARC;
            unit.envolupant.MinX = std::min(unit.envolupant.MinX, r.envolupant.MinX);
            unit.envolupant.MaxX = std::max(unit.envolupant.MaxX, r.envolupant.MaxX);
            unit.envolupant.MinY = std::min(unit.envolupant.MinY, r.envolupant.MinY);
            unit.envolupant.MaxY = std::max(unit.envolupant.MaxY, r.envolupant.MaxY);
        }
        if (t) {
            // The points are transformed in a copy, because vertexs keeps the layer's own
            // coordinates for the file.
            std::vector<PUNT_2D> g = vertexs;
            const uint32_t ng = uint32_t(g.size());
            TransformaPuntsPerParts(t, g.data(), &ng, 1);
            long_e = LongitudGeodesica(g.data(), ng);
            amb_e = true;
        }
        if (!k.es_3d) return;
        bool algun = false;
        for (uint32_t i = 0; i < cadena.NArcs; i++) algun = algun || k.rz[cadena.Arcs[i].Arc].nValors != 0;
        rz_unit = k.rz[a];
        // If no arc of the chain has Z values, the record stays with a count of zero and z_unit
        // stays empty.
        rz_unit.nValors = 0;
        if (!algun) return;
        // Values per vertex: the first arc's; an arc with another count gives what fits, missing values elsewhere.
        const int32_t c0 = k.rz[a].nValors;
        // The number of slots per vertex is the first arc's count without its sign, or 1 when that
        // arc has no values but another one does.
        const uint32_t kz = uint32_t(c0 < 0 ? -int64_t(c0) : c0) ? uint32_t(c0 < 0 ? -int64_t(c0) : c0) : 1;
        std::vector<double> tots;
        for (uint32_t i = 0; i < cadena.NArcs; i++) {
            const std::vector<double> v = ValorsVertexsUneix(k, cadena.Arcs[i], kz);
            if (i == 0) {
                tots = v;
                continue;
            }
            // The shared node: the values of the arc's first vertex merged into the last vertex's slots.
            double *darrer = &tots[tots.size() - kz];
            // Each value of the arriving arc's first vertex goes into the shared vertex unless it
            // is missing or already there: into the first empty slot, or else averaged into the
            // last one. With one slot, 10 and 12 give 11; with slots 10 and 20, an arriving 30
            // leaves 10 and 25.
            for (uint32_t q = 0; q < kz; q++) {
                const double x = v[q];
                if (!TeValorZUneix(x)) continue;
                bool hi_es = false;
                for (uint32_t s = 0; s < kz && !hi_es; s++) hi_es = TeValorZUneix(darrer[s]) && IgualsZUneix(darrer[s], x);
                if (hi_es) continue;
                bool posat = false;
                for (uint32_t s = 0; s < kz && !posat; s++)
                    if (!TeValorZUneix(darrer[s])) {
                        darrer[s] = x;
                        posat = true;
                    }
                if (!posat) darrer[kz - 1] = (darrer[kz - 1] + x) / 2;
            }
            // The first kz values belong to the shared vertex just merged, which matches the
            // vertex left out of vertexs.
            tots.insert(tots.end(), v.begin() + kz, v.end());
        }
        z_unit.resize(tots.size());
        rz_unit.nValors = CopiaValorsZ(z_unit.data(), tots.data(), int32_t(kz), unit.N_VERTEXS);
        // The buffer was given room for a full set at each vertex and is now cut to what is stored
        // for the count CopiaValorsZ returned. EscriuArcs takes its size as the number of values
        // to write.
        z_unit.resize(size_t(NombreValorsZEmmagatzemats(rz_unit.nValors, unit.N_VERTEXS)));
        rz_unit.zMinim = k.rz[a].zMinim;
        rz_unit.zMaxim = k.rz[a].zMaxim;
        for (uint32_t i = 0; i < cadena.NArcs; i++) {
            rz_unit.zMinim = std::min(rz_unit.zMinim, k.rz[cadena.Arcs[i].Arc].zMinim);
            rz_unit.zMaxim = std::max(rz_unit.zMaxim, k.rz[cadena.Arcs[i].Arc].zMaxim);
        }
    }

    // The new arc file from runs of the old one: the kept arcs' records renumbered, the joined arc's
    // vertices and Z values in place of the first arc's, the removed arcs' left out.
    int EscriuArcs()
    {
        arcs_nous.reserve(n - arcs_trets.size());
        if (k.es_3d) rz_nous.reserve(n - arcs_trets.size());
        for (uint32_t i = 0; i < n; i++) {
            if (EsArcTret(i)) continue;
            // The renumbering is done on a copy: unit keeps the old node numbers, which
            // EscriuTaulaArcs converts again for itself.
            REGISTRE_ARC r = i == a ? unit : k.arcs[i];
            r.NODE_INI = NouNode(r.NODE_INI);
            r.NODE_FI = NouNode(r.NODE_FI);
            arcs_nous.push_back(r);
            if (k.es_3d) rz_nous.push_back(i == a ? rz_unit : k.rz[i]);
        }
        const uint32_t nn = uint32_t(arcs_nous.size());
        // The vertices follow the header and all the arc records, 16 bytes each. The offsets are
        // worked out with the new arc count, since fewer records bring every vertex list forward.
        uint64_t off = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * nn;
        for (REGISTRE_ARC &r : arcs_nous) {
            r.OffsetPrimerVertex = uint32_t(off);
            off += 16ull * r.N_VERTEXS;
        }
        // The stored values of kept arc i (old number).
        auto ValorsZ = [&](uint32_t i) -> uint64_t {
            if (i == a) return z_unit.size();
            return k.rz[i].nValors ? NombreValorsZEmmagatzemats(k.rz[i].nValors, k.arcs[i].N_VERTEXS) : 0;
        };
        uint64_t total = off;
        if (k.es_3d) {
            total += 32 + uint64_t(MIDA_REGISTRE_Z) * nn;
            for (uint32_t i = 0; i < n; i++)
                if (!EsArcTret(i)) total += 8 * ValorsZ(i);
        }
        OctetsUneix b;
        if (!ReservaImatgeCapaGiraArc(&b, total)) return UNIO_ARCS_ERROR;
        b.insert(b.end(), k.cap_arcs.begin(), k.cap_arcs.end());
        libtop::PosaU32(&b[40], nn);
        AfegeixRegistresArcsCapaGiraArc(&b, arcs_nous.data(), nn);
        {
            TramsCapaGiraArc t(&b);
            for (uint32_t i = 0; i < n; i++) {
                if (EsArcTret(i)) continue;
                if (i == a) {
                    // The runs held by t have to reach the image before the joined vertices are
                    // appended directly, or the arcs would end up out of step with their offsets.
                    t.Buida();
                    AfegeixVertexsCapaGiraArc(&b, vertexs.data(), vertexs.size());
                } else
                    t.Afegeix(k.OctetsArcs(k.arcs[i].OffsetPrimerVertex), 16 * size_t(k.arcs[i].N_VERTEXS));
            }
        }
        if (k.es_3d) {
            // The Z section opens with 32 bytes: 16 zeros and the two doubles kept from the old
            // section.
            uint8_t s[32] = {};
            libtop::PosaF64(s + 16, k.z_seccio[0]);
            libtop::PosaF64(s + 24, k.z_seccio[1]);
            b.insert(b.end(), s, s + 32);
            // A record without values keeps its offset.
            uint64_t offz = b.size() + uint64_t(MIDA_REGISTRE_Z) * nn;
            for (uint32_t j = 0, i = 0; i < n; i++) {
                if (EsArcTret(i)) continue;
                REGISTRE_Z &r = rz_nous[j++];
                // Here i is the old arc number and j the place in rz_nous; j advances only for
                // kept arcs, so the two lists stay paired.
                if (const uint64_t q = ValorsZ(i)) {
                    r.OffsetValors = uint32_t(offz);
                    offz += 8 * q;
                }
            }
            AfegeixRegistresZCapaGiraArc(&b, rz_nous.data(), nn);
            TramsCapaGiraArc t(&b);
            for (uint32_t i = 0; i < n; i++) {
                if (EsArcTret(i)) continue;
                if (i == a) {
                    t.Buida();
                    AfegeixDoublesCapaGiraArc(&b, z_unit.data(), z_unit.size());
                } else if (const uint64_t q = ValorsZ(i))
                    t.Afegeix(k.OctetsArcs(k.rz[i].OffsetValors), size_t(8 * q));
            }
        }
        if (!EscriuSencerGiraArc(c->Arc.Fitxer, c->Arc.NomFitxer, b, &k.imatge_arcs)) return UNIO_ARCS_ERROR;
        // The count in memory changes only once the file has been written.
        c->Arc.Capcalera.nElements = nn;
        return 0;
    }

    // An old list entry renumbered (the chain's last arc is the kept one now); false for an entry of a
    // removed arc.
    bool EntradaNova(uint32_t x, uint32_t u, uint32_t *y) const
    {
        // The last arc's outer node must now point to the kept arc. With a = 2, last arc 5 and
        // only 5 removed, entry 5 becomes 2, entry 4 stays and entry 7 becomes 6. The arcs between
        // the first and the last touch only pseudo-nodes that go away, so finding one in a kept
        // list means the file is inconsistent.
        if (x == u) x = a;
        if (x == a) *y = a_nou;
        else if (arcs_trets.empty() || x < arcs_trets.front()) *y = x;
        else if (EsArcTret(x)) return false;
        else *y = NouArc(x);
        return true;
    }

    // The new node file from runs of the old one: the removed nodes out, every list renumbered, a node
    // closed by the join made a loop node, a node left with the joined arc twice losing one entry.
    int EscriuNodes()
    {
        const uint32_t u = cadena.Arcs[cadena.NArcs - 1].Arc;
        // The lists whose length changes, with their new entries (by new node number).
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> canviades;
        nodes_nous.reserve(m - nodes_trets.size());
        for (uint32_t j = 0; j < m; j++) {
            if (EsNodeTret(j)) continue;
            REGISTRE_NODE r = k.nodes[j];
            const uint8_t *p = r.ARCS_A_NOD ? k.OctetsNodes(r.OffsetLlistaArcs) : nullptr;
            long iguals = 0;
            uint32_t l0 = 0, l1 = 0;
            // A first pass over the list checks the entries and counts those of the joined arc,
            // without building a list for the many nodes that do not change in length.
            for (uint32_t q = 0; q < r.ARCS_A_NOD; q++) {
                uint32_t y;
                if (!EntradaNova(libtop::U32(p + 4ull * q), u, &y)) {
                    FormatIncorrecteUneix(c->Nod.NomFitxer, "");
                    return UNIO_ARCS_ERROR;
                }
                if (y == a_nou) iguals++;
                if (q == 0) l0 = y;
                if (q == 1) l1 = y;
            }
            auto Nova = [&] {
                std::vector<uint32_t> l;
                for (uint32_t q = 0; q < r.ARCS_A_NOD; q++) {
                    uint32_t y = 0;
                    EntradaNova(libtop::U32(p + 4ull * q), u, &y);
                    l.push_back(y);
                }
                return l;
            };
            // Both entries of this pseudo-node have become the same arc: the chain closed on
            // itself here, so the node becomes a loop node with a single entry.
            if (r.TIPUS_NODE == NODE_LINIA && r.ARCS_A_NOD == 2 && l0 == l1) {
                r.TIPUS_NODE = NODE_ANELL;
                node_bucle = j;
                canviades.emplace_back(uint32_t(nodes_nous.size()), std::vector<uint32_t>{l0});
            } else if (node_sense_duplicat < 0 && r.ARCS_A_NOD >= 3 && iguals >= 2) {
                if (iguals > 2) {
                    MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
                    return UNIO_ARCS_ERROR;
                }
                std::vector<uint32_t> l = Nova();
                // The first occurrence stays and the second goes: with a_nou = 2, the list 2 5 2
                // becomes 2 5.
                l.erase(std::find(std::find(l.begin(), l.end(), a_nou) + 1, l.end(), a_nou));
                node_sense_duplicat = j;
                arcs_node_sense_duplicat = uint16_t(l.size());
                canviades.emplace_back(uint32_t(nodes_nous.size()), std::move(l));
            }
            // The record is not in nodes_nous yet, so the size of that vector is this node's new
            // number, the same key used when its changed list was stored.
            if (!canviades.empty() && canviades.back().first == nodes_nous.size()) r.ARCS_A_NOD = uint16_t(canviades.back().second.size());
            nodes_nous.push_back(r);
        }
        const uint32_t mm = uint32_t(nodes_nous.size());
        uint64_t total = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * mm;
        // Each list is padded to a multiple of 8 bytes: 3 arcs take 12 bytes and occupy 16.
        for (const REGISTRE_NODE &r : nodes_nous) total += (4ull * r.ARCS_A_NOD + 7) / 8 * 8;
        OctetsUneix b;
        if (!ReservaImatgeCapaGiraArc(&b, total)) return UNIO_ARCS_ERROR;
        b.insert(b.end(), k.cap_nodes.begin(), k.cap_nodes.end());
        libtop::PosaU32(&b[40], mm);
        {
            uint64_t off = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * mm;
            for (REGISTRE_NODE &r : nodes_nous) {
                r.OffsetLlistaArcs = uint32_t(off);
                off += (4ull * r.ARCS_A_NOD + 7) / 8 * 8;
            }
            AfegeixRegistresNodesCapaGiraArc(&b, nodes_nous.data(), mm);
        }
        // The lists as they were (renumbered below), the changed ones written anew.
        {
            TramsCapaGiraArc t(&b);
            size_t x = 0;
            for (uint32_t jn = 0, j = 0; j < m; j++) {
                if (EsNodeTret(j)) continue;
                const REGISTRE_NODE &r = k.nodes[j];
                // One cursor is enough, because canviades was filled in ascending order of new
                // node number.
                if (x < canviades.size() && canviades[x].first == jn) {
                    t.Buida();
                    for (uint32_t e : canviades[x].second) {
                        uint8_t q[4];
                        libtop::PosaU32(q, e);
                        b.insert(b.end(), q, q + 4);
                    }
                    if (canviades[x].second.size() % 2) b.insert(b.end(), 4, uint8_t(0));
                    x++;
                } else if (r.ARCS_A_NOD) {
                    const uint8_t *p = k.OctetsNodes(r.OffsetLlistaArcs);
                    t.Afegeix(p, 4 * size_t(r.ARCS_A_NOD));
                    if (r.ARCS_A_NOD % 2) {
                        const uint64_t fi = uint64_t(r.OffsetLlistaArcs) + 4ull * r.ARCS_A_NOD;
                        // The old padding is copied when it lies inside the old image and is zero,
                        // which lets the run go on into the next list; otherwise zeros are
                        // written.
                        if (fi + 4 <= k.imatge_nodes.size() && libtop::U32(p + 4ull * r.ARCS_A_NOD) == 0) t.Afegeix(p + 4ull * r.ARCS_A_NOD, 4);
                        else t.Zeros(4);
                    }
                }
                jn++;
            }
        }
        // The copied lists still hold old numbers and are renumbered in place. The changed ones
        // were written with new numbers and must be skipped, or they would be shifted a second
        // time.
        for (uint32_t jn = 0, x = 0; jn < mm; jn++) {
            if (x < canviades.size() && canviades[x].first == jn) {
                x++;
                continue;
            }
            uint8_t *p = &b[nodes_nous[jn].OffsetLlistaArcs];
            for (uint32_t q = 0; q < nodes_nous[jn].ARCS_A_NOD; q++) {
                const uint32_t e = libtop::U32(p + 4ull * q);
                uint32_t y = e;
                EntradaNova(e, u, &y);
                if (y != e) libtop::PosaU32(p + 4ull * q, y);
            }
        }
        if (!EscriuSencerGiraArc(c->Nod.Fitxer, c->Nod.NomFitxer, b, &k.imatge_nodes)) return UNIO_ARCS_ERROR;
        c->Nod.Capcalera.nElements = mm;
        return 0;
    }

    // Rewrites the arc table: the joined arc's records go together where the kept arc's first one
    // stood, and the removed arcs' records are dropped or carried over to it as the options say.
    // EscriuArcs must have run before, because arcs_nous supplies the node numbers of the other
    // arcs.
    int EscriuTaulaArcs(BDXP *donada, const uint8_t *opcions)
    {
        TaulaEdicioGiraArc o;
        if (!o.Obre(c->Arc.NomFitxer, donada)) return UNIO_ARCS_ERROR;
        BDXP *t = o.t;
        uint32_t iv, ini, fi, la, lae;
        if (DonaIndexsCampsArcs(&o.bd, &iv, &ini, &fi, &la, &lae)) return UNIO_ARCS_ERROR;
        if (!amb_e) lae = t->ncamps;
        TancaFitxerBDXP(t, -1);
        // The vertex count may need a wider column than any arc had before. The widening is done
        // with the table closed, and the image is read only afterwards, as the record length may
        // have changed.
        if (!AsseguraAmpladaCamp(t, iv, unit.N_VERTEXS, 0, nullptr, nullptr, 0)) return UNIO_ARCS_ERROR;
        if (!o.ObreFitxer()) return UNIO_ARCS_ERROR;
        std::vector<uint8_t> ara;
        if (!o.Imatge(&ara)) return UNIO_ARCS_ERROR;
        // Over one image of the file: the kept arc's records and those carried over are changed in copies
        // of their own (with the record of the image each came from), every other record is kept as it is
        // unless its numbers change.
        NousRegistresGiraArc nous(t, ara);
        const size_t mida = t->BytesPerRegistre;
        std::vector<uint8_t> guardats, portats;
        std::vector<uint32_t> vells_guardats, vells_portats;
        // Without options the removed arcs' records are not carried over.
        const bool porta = opcions && !(opcions[0] & OPCIO0_SENSE_REGISTRES_TRETS);
        // Both places are counted in kept records other than the joined arc's, which is how the
        // insertion at the end expects them.
        int64_t posicio = -1, darrer_menor = -1, n_nous = 0;
        // Copies one old record and gives it the joined arc's number, nodes, vertex count and
        // lengths; its other fields stay. The pointer r is valid only until the list grows again.
        auto Estandard = [&](std::vector<uint8_t> &llista, std::vector<uint32_t> &vells, uint32_t i) {
            llista.insert(llista.end(), nous.Vell(i), nous.Vell(i) + mida);
            vells.push_back(i);
            uint8_t *r = &llista[llista.size() - mida];
            o.PosaEnter(r, t->IdGrafic, a_nou);
            o.PosaEnter(r, ini, NouNode(unit.NODE_INI));
            o.PosaEnter(r, fi, NouNode(unit.NODE_FI));
            o.PosaEnter(r, iv, unit.N_VERTEXS);
            o.PosaReal(r, la, unit.LONG_ARC);
            if (amb_e) o.PosaReal(r, lae, long_e);
        };
        for (uint32_t i = 0; i < t->nRegistres; i++) {
            const uint8_t *r = nous.Vell(i);
            const int64_t id = o.Id(r);
            if (id == a) {
                if (posicio < 0) posicio = n_nous;
                Estandard(guardats, vells_guardats, i);
                continue;
            }
            if (id >= 0 && id < n && EsArcTret(uint32_t(id))) {
                if (porta) Estandard(portats, vells_portats, i);
                continue;
            }
            if (id >= 0 && id < n) {
                const uint32_t nou = NouArc(uint32_t(id));
                // The record is copied only if its number or one of its nodes changes; the rest of
                // the file is carried over as it is.
                if (o.TeEnter(r, t->IdGrafic, nou) && o.TeEnter(r, ini, arcs_nous[nou].NODE_INI) &&
                    o.TeEnter(r, fi, arcs_nous[nou].NODE_FI)) {
                    nous.Mante(i);
                } else {
                    uint8_t *x = nous.Copia(i);
                    o.PosaEnter(x, t->IdGrafic, nou);
                    o.PosaEnter(x, ini, arcs_nous[nou].NODE_INI);
                    o.PosaEnter(x, fi, arcs_nous[nou].NODE_FI);
                }
            } else {
                // A record whose number belongs to no arc is kept unchanged and in its place.
                nous.Mante(i);
            }
            n_nous++;
            if (id >= 0 && id < a) darrer_menor = n_nous - 1;
        }
        // A carried record equal, byte for byte, to one already kept is not kept twice.
        for (size_t j = 0; j < vells_portats.size(); j++) {
            const uint8_t *r = &portats[j * mida];
            bool hi_es = false;
            // Both sides already have the same standard fields, so a difference can only lie in
            // the other columns. Accepted records join guardats, so the next ones are compared
            // with them too.
            for (size_t g = 0; g < vells_guardats.size() && !hi_es; g++) hi_es = memcmp(&guardats[g * mida], r, mida) == 0;
            if (hi_es) continue;
            guardats.insert(guardats.end(), r, r + mida);
            vells_guardats.push_back(vells_portats[j]);
        }
        // If the kept arc had no record, the group goes after the last record with a lower number,
        // or at the start when there is none (-1 + 1 = 0).
        if (posicio < 0) posicio = darrer_menor + 1;
        nous.Insereix(uint32_t(posicio), guardats.data(), vells_guardats);
        return nous.Escriu(t) ? 0 : UNIO_ARCS_ERROR;
    }

    // Drops the removed nodes' records and renumbers the rest. It depends on EscriuNodes having
    // noted which node became a loop and which lost an entry.
    int EscriuTaulaNodes()
    {
        TaulaEdicioGiraArc o;
        if (!ObreTaulaNodesGiraArc(c->Arc.NomFitxer, &o)) return UNIO_ARCS_ERROR;
        BDXP *t = o.t;
        uint32_t arcs_a_nod, tipus;
        if (DonaIndexsCampsNodes(t, &arcs_a_nod, &tipus)) return UNIO_ARCS_ERROR;
        if (!o.ObreFitxer()) return UNIO_ARCS_ERROR;
        std::vector<uint8_t> ara;
        if (!o.Imatge(&ara)) return UNIO_ARCS_ERROR;
        // By value over one image of the file: a record whose numbers stay as they are keeps its bytes.
        NousRegistresGiraArc nous(t, ara);
        for (uint32_t i = 0; i < t->nRegistres; i++) {
            const uint8_t *r = nous.Vell(i);
            const int64_t id = o.Id(r);
            if (id < 0 || id >= m) {
                nous.Mante(i);
                continue;
            }
            if (EsNodeTret(uint32_t(id))) continue;
            const uint32_t nou = NouNode(uint32_t(id));
            // The two noted nodes need new contents even if their number stays the same. They are
            // compared by old number, as id is.
            if (id != node_bucle && id != node_sense_duplicat && o.TeEnter(r, t->IdGrafic, nou)) {
                nous.Mante(i);
                continue;
            }
            uint8_t *x = nous.Copia(i);
            if (id == node_bucle) {
                o.PosaEnter(x, arcs_a_nod, 1);
                o.PosaEnter(x, tipus, NODE_ANELL);
            }
            if (id == node_sense_duplicat) o.PosaEnter(x, arcs_a_nod, arcs_node_sense_duplicat);
            o.PosaEnter(x, t->IdGrafic, nou);
        }
        return nous.Escriu(t) ? 0 : UNIO_ARCS_ERROR;
    }

    // The polygon file: the removed arcs' sides and entries out, the kept arc's turned when the chain runs
    // against it, every arc number renumbered.
    int EscriuPoligons(std::vector<std::pair<uint32_t, uint32_t>> *n_arcs_pols)
    {
        const char *nom = c->Pol.NomFitxer;
        const uint8_t flags = c->Pol.Capcalera.flags;
        if ((flags & VEC_POL_GRUPS) && !(flags & VEC_ESTRUCTURAT)) {
            MostraMissatgeErrorId(7305);
            return UNIO_ARCS_ERROR;
        }
        OctetsUneix b;
        if (!LlegeixSencerGiraArc(c->Pol.Fitxer, nom, &b)) return UNIO_ARCS_ERROR;
        const uint32_t p = c->Pol.Capcalera.nElements;
        // The file holds the header, the sides of each arc, the polygon records and then the
        // lists. The sizes are checked before anything is decoded from them.
        const uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n;
        if (b.size() < inici + uint64_t(MIDA_REGISTRE_POLIGON) * p) {
            MostraMissatgeErrorId(20, nom);
            return UNIO_ARCS_ERROR;
        }
        pols_nous.reserve(p);
        for (uint32_t q = 0; q < p; q++) {
            REGISTRE_POLIGON x;
            DescodificaRegistrePoligon(&x, &b[inici + size_t(MIDA_REGISTRE_POLIGON) * q]);
            if (uint64_t(x.OffsetLlistaArcs) + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * x.N_ARCS > b.size()) {
                MostraMissatgeErrorId(20, nom);
                return UNIO_ARCS_ERROR;
            }
            pols_nous.push_back(x);
        }
        // The lists that lose entries, written anew (by polygon); the others are copied and renumbered.
        const bool gira = cadena.Arcs[0].Invers != 0;
        // Reads through the offsets in pols_nous, which are the old file's until the new layout is
        // worked out below; after that this must not be called.
        auto Entrada = [&](uint32_t q, uint32_t i) {
            ENTRADA_LLISTA_ARCS x;
            DescodificaEntradaLlistaArcs(&x, &b[pols_nous[q].OffsetLlistaArcs + size_t(MIDA_ENTRADA_LLISTA_ARCS) * i]);
            return x;
        };
        std::vector<std::pair<uint32_t, std::vector<ENTRADA_LLISTA_ARCS>>> canviades;
        for (uint32_t q = 0; q < p; q++) {
            bool tret = false;
            for (uint32_t i = 0; i < pols_nous[q].N_ARCS; i++) {
                // The arc number follows the flags byte of the entry, hence the + 1. Each number
                // is checked against n, because it later indexes the renumbering.
                const uint32_t x = libtop::U32(&b[pols_nous[q].OffsetLlistaArcs + size_t(MIDA_ENTRADA_LLISTA_ARCS) * i + 1]);
                if (x >= n) {
                    MostraMissatgeErrorId(20, nom);
                    return UNIO_ARCS_ERROR;
                }
                tret = tret || EsArcTret(x);
            }
            if (!tret) continue;
            std::vector<ENTRADA_LLISTA_ARCS> nova;
            REGISTRE_POLIGON &pn = pols_nous[q];
            const uint32_t n_arcs = pn.N_ARCS;
            for (uint32_t i = 0; i < n_arcs; i++) {
                ENTRADA_LLISTA_ARCS x = Entrada(q, i);
                if (EsArcTret(x.arc)) {
                    // Its ring now closes with the entry before it.
                    if ((x.flags & LLISTA_ARC_TANCA_ANELL) && !nova.empty()) nova.back().flags |= LLISTA_ARC_TANCA_ANELL;
                    pn.N_ARCS--;
                    // The count of outer arcs falls only when it is in use: -1 and 0 are left as
                    // they are.
                    if (pn.NArcsExterior != -1 && pn.NArcsExterior != 0 && (x.flags & LLISTA_ARC_EXTERIOR)) pn.NArcsExterior--;
                    continue;
                }
                // The comparison uses the old number, so it has to come before the renumbering on
                // the next line.
                if (gira && x.arc == a) x.flags ^= LLISTA_ARC_INVERTIT;
                x.arc = NouArc(x.arc);
                nova.push_back(x);
            }
            canviades.emplace_back(q, std::move(nova));
        }
        // Must be read from the old image before it is replaced; these sides name the polygons
        // whose arc count is written to the table.
        if (!arcs_trets.empty()) {
            const uint8_t *s = &b[MIDA_CAPCALERA_VECTOR + 8ull * arcs_trets.back()];
            costats_darrer[0] = int32_t(libtop::U32(s));
            costats_darrer[1] = int32_t(libtop::U32(s + 4));
        }
        // The old list offsets, for the copies.
        std::vector<uint32_t> font;
        // The next loop overwrites the offsets in pols_nous, and the copies still need to know
        // where each list stood in the old image.
        font.reserve(p);
        for (const REGISTRE_POLIGON &r : pols_nous) font.push_back(r.OffsetLlistaArcs);
        const uint32_t nn = n - uint32_t(arcs_trets.size());
        const uint64_t inici_nou = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * nn;
        // The lists start on a multiple of 8 and each one is padded to it: 15 bytes occupy 16 and
        // 17 bytes occupy 24.
        uint64_t off = (inici_nou + uint64_t(MIDA_REGISTRE_POLIGON) * p + 7) / 8 * 8;
        for (REGISTRE_POLIGON &r : pols_nous) {
            r.OffsetLlistaArcs = uint32_t(off);
            off += (uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * r.N_ARCS + 7) / 8 * 8;
        }
        OctetsUneix nou;
        if (!ReservaImatgeCapaGiraArc(&nou, off)) return UNIO_ARCS_ERROR;
        nou.insert(nou.end(), b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
        {
            // The kept arcs' side records, the kept arc's sides swapped when the chain runs against it.
            TramsCapaGiraArc t(&nou);
            for (uint32_t i = 0; i < n; i++)
                if (!EsArcTret(i)) t.Afegeix(&b[MIDA_CAPCALERA_VECTOR + 8ull * i], MIDA_COSTATS_ARC);
        }
        if (gira) {
            // The new image has no side records of removed arcs, so the place is found with the
            // new number a_nou.
            uint8_t *s = &nou[MIDA_CAPCALERA_VECTOR + 8ull * a_nou];
            uint8_t x[4];
            memcpy(x, s, 4);
            memcpy(s, s + 4, 4);
            memcpy(s + 4, x, 4);
        }
        AfegeixRegistresPoligonsCapaGiraArc(&nou, pols_nous.data(), p);
        // Fills the gap between the last polygon record and the first aligned list, so that the
        // image's size meets the first offset.
        nou.insert(nou.end(), size_t(pols_nous.empty() ? off : pols_nous[0].OffsetLlistaArcs) - nou.size(), uint8_t(0));
        {
            TramsCapaGiraArc t(&nou);
            size_t x = 0;
            for (uint32_t q = 0; q < p; q++) {
                const uint64_t mida = uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * pols_nous[q].N_ARCS, farciment = (mida + 7) / 8 * 8 - mida;
                if (x < canviades.size() && canviades[x].first == q) {
                    t.Buida();
                    for (const ENTRADA_LLISTA_ARCS &e : canviades[x].second) {
                        uint8_t y[MIDA_ENTRADA_LLISTA_ARCS];
                        CodificaEntradaLlistaArcs(y, &e);
                        nou.insert(nou.end(), y, y + MIDA_ENTRADA_LLISTA_ARCS);
                    }
                    nou.insert(nou.end(), size_t(farciment), uint8_t(0));
                    x++;
                    continue;
                }
                const uint8_t *l = &b[font[q]];
                t.Afegeix(l, size_t(mida));
                // The padding: the old file's own when it is zero there.
                bool zeros = font[q] + mida + farciment <= b.size();
                for (uint64_t i = 0; zeros && i < farciment; i++) zeros = l[mida + i] == 0;
                if (zeros) t.Afegeix(l + mida, size_t(farciment));
                else t.Zeros(size_t(farciment));
            }
        }
        // Every copied entry renumbered, the kept arc's turned when the chain runs against it.
        const uint32_t primer_tret = arcs_trets.empty() ? n : arcs_trets.front();
        // Polygons that lost entries were written with new numbers and turned flags, so they are
        // skipped; doing them again would undo the turn and shift the numbers twice.
        for (uint32_t q = 0, x = 0; q < p; q++) {
            if (x < canviades.size() && canviades[x].first == q) {
                x++;
                continue;
            }
            uint8_t *l = &nou[pols_nous[q].OffsetLlistaArcs];
            for (uint32_t i = 0; i < pols_nous[q].N_ARCS; i++) {
                uint8_t *e = l + size_t(MIDA_ENTRADA_LLISTA_ARCS) * i;
                const uint32_t arc = libtop::U32(e + 1);
                if (gira && arc == a) e[0] ^= LLISTA_ARC_INVERTIT;
                // Numbers below the first removed arc do not change: with 4 as the first removed,
                // arc 3 stays 3 and arc 5 becomes 4 if no other lies between.
                if (arc > primer_tret) libtop::PosaU32(e + 1, NouArc(arc));
            }
        }
        if (!EscriuSencerGiraArc(c->Pol.Fitxer, nom, nou, &b)) return UNIO_ARCS_ERROR;
        // Each side polygon is noted once with its new arc count, even if it lies on both sides;
        // values outside the polygon range are ignored.
        for (int32_t q : costats_darrer)
            if (q >= 0 && uint32_t(q) < p &&
                std::find_if(n_arcs_pols->begin(), n_arcs_pols->end(), [&](auto &x) { return x.first == uint32_t(q); }) == n_arcs_pols->end())
                n_arcs_pols->emplace_back(uint32_t(q), pols_nous[uint32_t(q)].N_ARCS);
        return 0;
    }
};

// Writes only the arc count cells of the given polygons, in place. A table without that column, or
// an empty list, is a success with nothing written.
int EscriuTaulaPoligonsUneix(const char *pol, BDXP *donada, const std::vector<std::pair<uint32_t, uint32_t>> &n_arcs_pols)
{
    TaulaEdicioGiraArc o;
    if (!o.Obre(pol, donada)) return UNIO_ARCS_ERROR;
    uint32_t n_arcs;
    if (DonaIndexsCampsPoligons(&o.bd, nullptr, nullptr, nullptr, nullptr, nullptr, &n_arcs, nullptr)) return UNIO_ARCS_ERROR;
    if (n_arcs >= o.t->ncamps || n_arcs_pols.empty()) return 0;
    if (!o.ObreFitxer()) return UNIO_ARCS_ERROR;
    // Every polygon's records found and noted with one sync before the first is written.
    std::vector<std::vector<uint32_t>> registres(n_arcs_pols.size());
    std::vector<uint32_t> tots;
    for (size_t i = 0; i < n_arcs_pols.size(); i++) {
        // A polygon may have several records in the table, and each one gets the new count.
        AfegeixRegistresElementGiraArc(o.t, n_arcs_pols[i].first, int32_t(n_arcs_pols[i].first), &registres[i]);
        tots.insert(tots.end(), registres[i].begin(), registres[i].end());
    }
    if (!NotaRegistresGiraArc(o.t, tots)) return UNIO_ARCS_ERROR;
    for (size_t i = 0; i < n_arcs_pols.size(); i++)
        for (uint32_t r : registres[i])
            if (!EscriuEnterCellaGiraArc(o.t, n_arcs, r, n_arcs_pols[i].second)) return UNIO_ARCS_ERROR;
    return BuidaGiraArc(o.t->pfBD, o.t->NomFitxer) ? 0 : UNIO_ARCS_ERROR;
}

} // namespace

// Decides the join, then writes arcs, nodes, their tables, the polygon file and its table in that
// order, and updates the caller's structure and copies last. Returns 0, UNIO_ARCS_ERROR or the
// reason why the arcs cannot be joined; in that last case nothing has been written. An error after
// the first write leaves the files already done changed, which is why UneixArcsFitxers runs it on
// copies.
int UneixArcsConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t primer, uint32_t segon, BDXP *taula_pol, BDXP *taula_arcs,
                     const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                     COPIA_REGISTRE_POLIGON **copies_pol, VERTEXS_ARC_UNIT *vertexs, ESTRUCTURA_TOPOLOGICA *e,
                     const uint8_t *opcions)
{
    // Cleared before any exit, so the caller can free the pointer whatever the result.
    if (vertexs) *vertexs = VERTEXS_ARC_UNIT{0, nullptr};
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    p.ExigeixEstructura = 0;
    if (ObreConjuntFitxersVector(c, e, &p)) return UNIO_ARCS_ERROR;
    auto Acaba = [&](int r) {
        TancaConjuntFitxersVector(c, &p);
        return r;
    };
    UnioArcs u;
    u.c = c;
    u.n = c->Arc.Capcalera.nElements;
    u.m = c->Nod.Capcalera.nElements;
    // Checked before the walk, which uses both numbers as indexes into the arc records.
    if (primer >= u.n || segon >= u.n) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return Acaba(UNIO_ARCS_ERROR);
    }
    if (!LlegeixCapaUneix(c, &u.k)) return Acaba(UNIO_ARCS_ERROR);
    // The walk: forward from the first arc, then backward.
    ReiniciaCadenaUneix(&u.cadena, primer, 0);
    const int davant = RecorreCadenaPseudonodes(&u.cadena, u.k.arcs.data(), u.n, segon, c->Arc.NomFitxer, u.k.nodes.data(),
                                                u.m, c->Nod.Fitxer, opcions, taula_arcs);
    // A loop, differing records or an error settle the matter, and the backward walk is not tried.
    if (davant == UNIO_ARCS_BUCLE || davant == UNIO_ARCS_REGISTRES_DIFERENTS || davant == UNIO_ARCS_ERROR) return Acaba(davant);
    if (davant != 0) {
        // The same walk again, leaving the first arc by its initial node. If it succeeds, the
        // joined arc runs against the old direction of primer.
        ReiniciaCadenaUneix(&u.cadena, primer, 1);
        const int enrere = RecorreCadenaPseudonodes(&u.cadena, u.k.arcs.data(), u.n, segon, c->Arc.NomFitxer, u.k.nodes.data(),
                                                    u.m, c->Nod.Fitxer, opcions, taula_arcs);
        if (enrere != 0) {
            int r = enrere;
            // Two failures are merged into one result that does not depend on the direction: 2
            // with 2 or 5 with 5 gives 6, and 2 with 5 in either order gives 7. With 8 forwards,
            // the backward result stands.
            if (enrere == 2) r = davant == 5 ? 7 : davant == 2 ? 6 : davant == 8 ? 2 : enrere;
            else if (enrere == 5) r = davant == 5 ? 6 : davant == 2 ? 7 : davant == 8 ? 5 : enrere;
            return Acaba(r);
        }
    }
    if (opcions && (opcions[1] & OPCIO1_NOMES_COMPROVA)) return Acaba(0);
    u.a = primer;
    // Everything but the first arc is removed, so the joined arc takes over the number of primer,
    // lowered by the removed arcs below it: 6 becomes 5 when 2 and 9 go.
    for (uint32_t i = 1; i < u.cadena.NArcs; i++) u.arcs_trets.push_back(u.cadena.Arcs[i].Arc);
    u.nodes_trets.assign(u.cadena.Nodes, u.cadena.Nodes + u.cadena.NNodes);
    std::sort(u.arcs_trets.begin(), u.arcs_trets.end());
    std::sort(u.nodes_trets.begin(), u.nodes_trets.end());
    u.a_nou = u.NouArc(u.a);
    u.Uneix(transformacio);
    if (u.EscriuArcs() || u.EscriuNodes()) return Acaba(UNIO_ARCS_ERROR);
    TancaConjuntFitxersVector(c, &p);
    // The files of the set are closed before the tables are edited. The arc table comes after
    // EscriuArcs and the node table after EscriuNodes, because each uses what that step worked
    // out.
    if (u.EscriuTaulaArcs(taula_arcs, opcions) || u.EscriuTaulaNodes()) return UNIO_ARCS_ERROR;
    if (c->TePoligons && c->Pol.NomFitxer[0]) {
        PETICIO_OBERTURA pp;
        memset(&pp, 0, sizeof pp);
        pp.Obre[SLOT_CONJUNT_POL] = 1;
        strcpy(pp.Mode[SLOT_CONJUNT_POL], "r+b");
        if (ObreConjuntFitxersVector(c, nullptr, &pp)) return UNIO_ARCS_ERROR;
        // The caller's polygon array must match the file in number, because it is overwritten in
        // place at the end.
        if (e && e->Poligons && e->NPoligons != c->Pol.Capcalera.nElements) {
            TancaConjuntFitxersVector(c, &pp);
            MostraMissatgeError((FormataMissatge(125, c->Pol.NomFitxer) + "\n" + FormataMissatge(494)).c_str());
            return UNIO_ARCS_ERROR;
        }
        std::vector<std::pair<uint32_t, uint32_t>> n_arcs_pols;
        const int r = u.EscriuPoligons(&n_arcs_pols);
        TancaConjuntFitxersVector(c, &pp);
        if (r || EscriuTaulaPoligonsUneix(c->Pol.NomFitxer, taula_pol, n_arcs_pols)) return UNIO_ARCS_ERROR;
    }
    if (vertexs) {
        // Allocated with malloc and handed over to the caller, who releases it with free.
        vertexs->Vertexs = static_cast<PUNT_2D *>(malloc(u.vertexs.size() * sizeof(PUNT_2D)));
        if (!vertexs->Vertexs) {
            MostraMissatgeErrorId(264);
            return UNIO_ARCS_ERROR;
        }
        memcpy(vertexs->Vertexs, u.vertexs.data(), u.vertexs.size() * sizeof(PUNT_2D));
        vertexs->NVertexs = uint32_t(u.vertexs.size());
    }
    // A view over the vectors of u, which owns nothing and is valid only while u lives; it gives
    // the copies the new records even when the caller has no structure.
    ESTRUCTURA_TOPOLOGICA vista{};
    vista.NArcs = uint32_t(u.arcs_nous.size());
    vista.Arcs = u.arcs_nous.data();
    vista.NPoligons = uint32_t(u.pols_nous.size());
    vista.Poligons = u.pols_nous.empty() ? nullptr : u.pols_nous.data();
    if (e) {
        // A structure with Z records still gets one per arc when the layer has none: zeroed
        // records, so that the array keeps the length of Arcs.
        if (!SubstitueixArrayGiraArc(&e->Arcs, u.arcs_nous) || !SubstitueixArrayGiraArc(&e->Nodes, u.nodes_nous) ||
            (e->ZArcs && !SubstitueixArrayGiraArc(&e->ZArcs, u.rz_nous.empty() ? std::vector<REGISTRE_Z>(u.arcs_nous.size()) : u.rz_nous)))
            return UNIO_ARCS_ERROR;
        // A join removes no polygon, so the array keeps its size and is only overwritten.
        if (e->Poligons && !u.pols_nous.empty()) memcpy(e->Poligons, u.pols_nous.data(), sizeof(REGISTRE_POLIGON) * u.pols_nous.size());
        e->NArcs = uint32_t(u.arcs_nous.size());
        e->NNodes = uint32_t(u.nodes_nous.size());
    }
    return ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, nullptr, &vista) ? UNIO_ARCS_ERROR : 0;
}

// Runs the join on copies of the layer's files and confirms them only when it succeeded, so a
// refusal or an error leaves the caller's files as they were.
int UneixArcsFitxers(const char *pol, const char *arc, uint32_t primer, uint32_t segon, BDXP *taula_pol, BDXP *taula_arcs,
                     const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                     COPIA_REGISTRE_POLIGON **copies_pol, VERTEXS_ARC_UNIT *vertexs, ESTRUCTURA_TOPOLOGICA *e,
                     const uint8_t *opcions)
{
    EdicioCapaGiraArc edicio(pol, arc);
    if (!edicio.Prepara(EDICIO_ARC | EDICIO_NOD | EDICIO_TAULA_ARCS | EDICIO_TAULA_NODES | EDICIO_POL | EDICIO_TAULA_POLIGONS) ||
        !edicio.Acompanya(taula_arcs) || !edicio.Acompanya(taula_pol) || !edicio.GuardaEstructura(e) ||
        !edicio.TaulesSonCopies(true))
        return UNIO_ARCS_ERROR;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    VERTEXS_ARC_UNIT v{0, nullptr};
    // The copies' tables through descriptors of the edit's own (see GiraArc_edicio.h).
    const int r = UneixArcsConjunt(&c, primer, segon, nullptr, nullptr, transformacio, nullptr, nullptr, nullptr,
                                   vertexs ? &v : nullptr, e, opcions);
    // Leaves without confirming; this is also the way out of a mere check, which changed nothing.
    // Freeing a null v is harmless.
    if (r != 0 || (opcions && (opcions[1] & OPCIO1_NOMES_COMPROVA))) {
        free(v.Vertexs);
        return r;
    }
    if (edicio.Confirma()) {
        free(v.Vertexs);
        return UNIO_ARCS_ERROR;
    }
    // From here the vertices belong to the caller.
    if (vertexs) *vertexs = v;
    return ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, nullptr, e) ? UNIO_ARCS_ERROR : 0;
}

// Wraps the join with its undo step, saved before anything changes and discarded afterwards if no
// join was made. The result is that of the join, except that an error handled by
// TractaErrorOperacio becomes 0.
int UneixArcs(const char *pol, const char *arc, uint32_t primer, uint32_t segon, BDXP *taula_pol, BDXP *taula_arcs,
              const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
              COPIA_REGISTRE_POLIGON **copies_pol, VERTEXS_ARC_UNIT *vertexs, ESTRUCTURA_TOPOLOGICA *e,
              const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(arc, false);
        // The step records both arc numbers along with the caller's table and copies, all still in
        // the state before the join.
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_UNEIX_ARCS, pol);
        par.Cos.Valor1 = primer;
        par.Cos.Valor2 = segon;
        par.Cos.TaulaArcs = taula_arcs;
        par.Cos.CopiesArcs = copies_arcs;
        par.Cos.NCopiesArcs = n_copies_arcs;
        par.Cos.CopiesPoligons = copies_pol;
        desat = DesaPasOperacio(&par, opcions);
    }
    int r = UneixArcsFitxers(pol, arc, primer, segon, taula_pol, taula_arcs, transformacio, copies_arcs, n_copies_arcs,
                             copies_pol, vertexs, e, opcions);
    AcabaPasDesferPendent();
    // The layer is as it was after any result but a join made: its step changed nothing.
    if (r != 0 && desat) MarcaDarrerPasDescartat();
    // This comes after the step has been discarded, because clearing r earlier would make the
    // failed join look like one that was made.
    if (r == UNIO_ARCS_ERROR && TractaErrorOperacio(opcions)) r = 0;
    return r;
}
