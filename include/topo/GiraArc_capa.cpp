// An arc-node set read whole into memory and written back laid out again (see GiraArc_capa.h).
#include "topo/GiraArc_capa.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"

namespace {

// Keeps an arc file and its node file in memory as whole images with decoded records, and writes
// them back with their blocks laid out afresh. A record's offset counts through the image first
// and then through the bytes added since the read, so an edit appends data and leaves what is
// there in place. Arcs have to be read before nodes, because the node reader checks the arcs' end
// nodes. A successful write makes the written buffer the new image. The rest checks a layer's
// files, or compares a caller's structure with them, remembering good results by file state under
// one mutex.
bool MalmesCapa(const char *nom)
{
    MostraMissatgeErrorId(20, nom);
    return false;
}

// Brings the open file's decoded header into line with its raw header bytes: the element count at
// byte 40 and the envelope at bytes 8 to 39. The writers call it last, once the bytes are in the
// file.
void SincronitzaCapcaleraCapa(CAPCALERA_VECTOR *c, const std::vector<uint8_t> &cap)
{
    c->nElements = libtop::U32(&cap[40]);
    c->envolupant = EnvolupantCapcaleraCapaGiraArc(cap);
}

} // namespace

// The four doubles fill ENVOLUPANT by position, in the order MinX, MaxX, MinY, MaxY.
// EixamplaCapcaleraCapaGiraArc stores them at the same places, so both must change together.
ENVOLUPANT EnvolupantCapcaleraCapaGiraArc(const std::vector<uint8_t> &cap)
{
    return ENVOLUPANT{libtop::F64(&cap[8]), libtop::F64(&cap[16]), libtop::F64(&cap[24]), libtop::F64(&cap[32])};
}

// Returns true only when the header bytes were changed. With buit the stored envelope is ignored
// and env replaces it; otherwise the two are joined: a stored X range of 0 to 10 and a new one of
// 5 to 12 give 0 to 12.
bool EixamplaCapcaleraCapaGiraArc(std::vector<uint8_t> &cap, const ENVOLUPANT &env, bool buit)
{
    const ENVOLUPANT v = EnvolupantCapcaleraCapaGiraArc(cap);
    const ENVOLUPANT n = buit ? env
                              : ENVOLUPANT{std::fmin(v.MinX, env.MinX), std::fmax(v.MaxX, env.MaxX), std::fmin(v.MinY, env.MinY),
                                           std::fmax(v.MaxY, env.MaxY)};
    // The comparison is of bits, not of values: 0.0 against -0.0 counts as a change, while a NaN
    // with the same bits does not.
    if (memcmp(&n, &v, sizeof n) == 0) return false;
    libtop::PosaF64(&cap[8], n.MinX);
    libtop::PosaF64(&cap[16], n.MaxX);
    libtop::PosaF64(&cap[24], n.MinY);
    libtop::PosaF64(&cap[32], n.MaxY);
    return true;
}

namespace {

// The files' records are laid out as the structures are in memory on a little-endian machine.
constexpr bool kMemoriaComFitxer = std::endian::native == std::endian::little;
// The direct memory copies below depend on these positions, so a change to the structure stops the
// build instead of altering what is written to the file.
static_assert(offsetof(REGISTRE_ARC, N_VERTEXS) == 32 && offsetof(REGISTRE_ARC, OffsetPrimerVertex) == 36 &&
              offsetof(REGISTRE_ARC, NODE_INI) == 40 && offsetof(REGISTRE_ARC, NODE_FI) == 44 && offsetof(REGISTRE_ARC, LONG_ARC) == 48);
// These are the positions DescodificaZCapa reads from and AfegeixRegistresZCapaGiraArc writes to.
static_assert(offsetof(REGISTRE_Z, nValors) == 16 && offsetof(REGISTRE_Z, OffsetValors) == 20);
// The 16 bytes of PUNT_2D are the vertex stride used in all the offset arithmetic here, x at 0 and
// y at 8.
static_assert(offsetof(REGISTRE_NODE, OffsetLlistaArcs) == 4 && sizeof(PUNT_2D) == 16);

// Copies the record out instead of casting the pointer, since p points into a byte buffer that
// promises no alignment for the structure.
REGISTRE_ARC DescodificaArcCapa(const uint8_t *p)
{
    REGISTRE_ARC r;
    if constexpr (kMemoriaComFitxer) memcpy(&r, p, sizeof r);
    else DescodificaRegistreArc(&r, p);
    return r;
}

// The value count is stored as 32 bits and taken as signed, so a negative count reaches
// NombreValorsZEmmagatzemats as negative.
REGISTRE_Z DescodificaZCapa(const uint8_t *r)
{
    return REGISTRE_Z{libtop::F64(r), libtop::F64(r + 8), int32_t(libtop::U32(r + 16)), libtop::U32(r + 20)};
}

// The count of values an arc stores.
uint64_t ValorsArcCapa(const REGISTRE_Z &z, uint32_t nv)
{
    // A count of zero means no stored values, whatever the number of vertices. Any other count is
    // turned into a number of doubles together with the arc's vertex count.
    return z.nValors ? NombreValorsZEmmagatzemats(z.nValors, nv) : 0;
}

// Rounds up to a multiple of 8: 0 stays 0, 4 gives 8, 8 stays 8 and 12 gives 16.
uint64_t Arrodoneix8Capa(uint64_t x)
{
    return (x + 7) / 8 * 8;
}

} // namespace

// Leaves b empty with room for n bytes, so a writer that has worked out its total first can append
// without the buffer being moved. A failed allocation becomes message 256 and false instead of an
// exception.
bool ReservaImatgeCapaGiraArc(std::vector<uint8_t> *b, uint64_t n)
{
    try {
        b->clear();
        b->reserve(size_t(n));
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)n);
        return false;
    }
    return true;
}

// The zeros go straight to the end of the buffer, so Buida has to run first: the order of the
// output must be the order of the calls.
void TramsCapaGiraArc::Zeros(size_t n)
{
    Buida();
    b_->insert(b_->end(), n, uint8_t(0));
}

// Appends the records as they stand, in one copy where memory and file agree and one by one
// through the encoder elsewhere. No offset is adjusted here, so the caller must have put the final
// ones in r beforehand.
void AfegeixRegistresArcsCapaGiraArc(std::vector<uint8_t> *b, const REGISTRE_ARC *r, size_t n)
{
    if constexpr (kMemoriaComFitxer) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(r);
        b->insert(b->end(), p, p + n * sizeof *r);
    } else {
        uint8_t x[MIDA_REGISTRE_ARC];
        for (size_t i = 0; i < n; i++) {
            CodificaRegistreArc(x, &r[i]);
            b->insert(b->end(), x, x + MIDA_REGISTRE_ARC);
        }
    }
}

// Both paths must give the same bytes: minimum at 0, maximum at 8, count at 16 and values offset
// at 20, as DescodificaZCapa expects.
void AfegeixRegistresZCapaGiraArc(std::vector<uint8_t> *b, const REGISTRE_Z *r, size_t n)
{
    if constexpr (kMemoriaComFitxer) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(r);
        b->insert(b->end(), p, p + n * sizeof *r);
    } else {
        uint8_t x[MIDA_REGISTRE_Z];
        for (size_t i = 0; i < n; i++) {
            libtop::PosaF64(x, r[i].zMinim);
            libtop::PosaF64(x + 8, r[i].zMaxim);
            libtop::PosaU32(x + 16, uint32_t(r[i].nValors));
            libtop::PosaU32(x + 20, r[i].OffsetValors);
            b->insert(b->end(), x, x + MIDA_REGISTRE_Z);
        }
    }
}

void AfegeixRegistresNodesCapaGiraArc(std::vector<uint8_t> *b, const REGISTRE_NODE *r, size_t n)
{
    // Encoded a block at a time: the byte after the type is written 0 whatever the record held.
    uint8_t x[MIDA_REGISTRE_NODE * 512];
    // The inner loop advances i, so the outer one has no step of its own. For 1000 nodes it
    // appends blocks of 512 and 488; for none it appends nothing.
    for (size_t i = 0; i < n;) {
        size_t q = 0;
        for (; q < 512 && i < n; q++, i++) CodificaRegistreNode(x + MIDA_REGISTRE_NODE * q, &r[i]);
        b->insert(b->end(), x, x + MIDA_REGISTRE_NODE * q);
    }
}

void AfegeixRegistresPoligonsCapaGiraArc(std::vector<uint8_t> *b, const REGISTRE_POLIGON *r, size_t n)
{
    // The checks further down read the list count at byte 32 and the list offset at byte 44
    // directly from the file, so these positions tie the structure to them.
    static_assert(offsetof(REGISTRE_POLIGON, N_ARCS) == 32 && offsetof(REGISTRE_POLIGON, OffsetLlistaArcs) == 44 &&
                  offsetof(REGISTRE_POLIGON, AREA) == 56);
    if constexpr (kMemoriaComFitxer) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(r);
        b->insert(b->end(), p, p + n * sizeof *r);
    } else {
        for (size_t i = 0; i < n; i++) {
            uint8_t x[MIDA_REGISTRE_POLIGON];
            CodificaRegistrePoligon(x, &r[i]);
            b->insert(b->end(), x, x + MIDA_REGISTRE_POLIGON);
        }
    }
}

// Coordinates are interleaved in the file, x then y for each vertex. The encoding path therefore
// alternates between the two members, vertex by vertex.
void AfegeixVertexsCapaGiraArc(std::vector<uint8_t> *b, const PUNT_2D *v, size_t n)
{
    if constexpr (kMemoriaComFitxer) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(v);
        b->insert(b->end(), p, p + 16 * n);
    } else {
        for (size_t i = 0; i < n; i++) AfegeixDoublesCapaGiraArc(b, &v[i].x, 1), AfegeixDoublesCapaGiraArc(b, &v[i].y, 1);
    }
}

void AfegeixDoublesCapaGiraArc(std::vector<uint8_t> *b, const double *v, size_t n)
{
    if constexpr (kMemoriaComFitxer) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(v);
        b->insert(b->end(), p, p + 8 * n);
    } else {
        for (size_t i = 0; i < n; i++) {
            uint8_t x[8];
            libtop::PosaF64(x, v[i]);
            b->insert(b->end(), x, x + 8);
        }
    }
}

// Returns a copy, so the result stays valid after later edits. The arc's vertices are read as one
// run from a single pointer, which works because a block lies whole in the image or whole in the
// added bytes. The index i is not checked.
std::vector<PUNT_2D> CapaArcsGiraArc::Vertexs(uint32_t i) const
{
    const REGISTRE_ARC &r = arcs[i];
    std::vector<PUNT_2D> v;
    v.reserve(r.N_VERTEXS);
    const uint8_t *p = OctetsArcs(r.OffsetPrimerVertex);
    for (uint32_t q = 0; q < r.N_VERTEXS; q++) v.push_back({libtop::F64(p + 16ull * q), libtop::F64(p + 16ull * q + 8)});
    return v;
}

// Gives an empty vector for a layer without z records and for an arc without values. In the second
// case the offset is never followed, so its content does not matter.
std::vector<double> CapaArcsGiraArc::ValorsZ(uint32_t i) const
{
    if (i >= rz.size()) return {};
    const uint64_t q = ValorsArcCapa(rz[i], arcs[i].N_VERTEXS);
    std::vector<double> z;
    z.reserve(size_t(q));
    const uint8_t *p = q ? OctetsArcs(rz[i].OffsetValors) : nullptr;
    for (uint64_t x = 0; x < q; x++) z.push_back(libtop::F64(p + 8 * x));
    return z;
}

// Applies the renumbering left pending by RebaixaArcsLlistesCapaGiraArc. With arc 5 removed, a
// stored 7 reads as 6 and a stored 3 stays 3. A stored 5 would also stay 5 and so name the
// following arc, which is why lists must have dropped the removed arc. UINT32_MAX means nothing is
// pending, as no entry exceeds it.
uint32_t CapaArcsGiraArc::ArcLlista(uint32_t j, uint32_t q) const
{
    const uint32_t x = libtop::U32(OctetsNodes(nodes[j].OffsetLlistaArcs + 4 * q));
    return x > arc_tret_llistes ? x - 1 : x;
}

// Goes through ArcLlista, so the numbers returned already allow for a pending removal and may
// differ from the stored bytes.
std::vector<uint32_t> CapaArcsGiraArc::Llista(uint32_t j) const
{
    std::vector<uint32_t> l;
    l.reserve(nodes[j].ARCS_A_NOD);
    for (uint32_t q = 0; q < nodes[j].ARCS_A_NOD; q++) l.push_back(ArcLlista(j, q));
    return l;
}

namespace {

// The offset the next added bytes take behind the image, or false after message 256 when the model's
// offsets cannot reach them.
bool OffsetAfegitCapa(const std::vector<uint8_t> &imatge, const std::vector<uint8_t> &afegits, uint64_t n, uint32_t *offset)
{
    // Worked out in 64 bits so that the sum cannot wrap. The end of the new bytes is tested, not
    // just their start: with an image of 1000 bytes and 48 added, the next block gets offset 1048
    // provided that 1048 + n fits in 32 bits.
    const uint64_t o = uint64_t(imatge.size()) + afegits.size();
    if (o + n > UINT32_MAX) {
        MostraMissatgeErrorId(256, (unsigned long long)(o + n));
        return false;
    }
    *offset = uint32_t(o);
    return true;
}

} // namespace

// Appends an arc as the last one, its vertices followed directly by its z values. The vertex count
// and the offsets in r and z are replaced; the other fields are kept. valors must hold as many
// doubles as the z count and nv imply. When it returns false, nothing has been added.
bool CapaArcsGiraArc::AfegeixArc(const REGISTRE_ARC &r, const PUNT_2D *v, uint32_t nv, const REGISTRE_Z *z, const double *valors)
{
    REGISTRE_ARC x = r;
    REGISTRE_Z y = z ? *z : REGISTRE_Z{VALOR_Z_NUL, VALOR_Z_NUL, 0, 0};
    const uint64_t q = es_3d ? ValorsArcCapa(y, nv) : 0;
    // Vertices and values are tested together before anything is appended, so the values offset
    // computed below cannot overflow either.
    if (!OffsetAfegitCapa(imatge_arcs, afegits_arcs, 16ull * nv + 8 * q, &x.OffsetPrimerVertex)) return false;
    x.N_VERTEXS = nv;
    AfegeixVertexsCapaGiraArc(&afegits_arcs, v, nv);
    if (es_3d) {
        if (q) {
            // The values start right behind the vertices: with the vertices at 1000 and 3 of them,
            // at 1048.
            y.OffsetValors = x.OffsetPrimerVertex + 16 * nv;
            AfegeixDoublesCapaGiraArc(&afegits_arcs, valors, size_t(q));
        }
        // In a 3D layer a z record is added even for an arc without values, because rz and arcs
        // are read with the same index.
        rz.push_back(y);
    }
    arcs.push_back(x);
    return true;
}

// Arcs after i move down one place. The bytes of the removed arc stay in the buffers until the
// next write, which copies just what the remaining records point at. Node lists are not touched
// here; RebaixaArcsLlistesCapaGiraArc handles their numbering.
void CapaArcsGiraArc::TreuArc(uint32_t i)
{
    arcs.erase(arcs.begin() + i);
    // rz is empty in a 2D layer, where there is no parallel record to remove.
    if (!rz.empty()) rz.erase(rz.begin() + i);
}

// The node is pushed first because PosaLlista works by index, and is taken off again if the list
// is refused, so a failure leaves the nodes as they were. The list count and offset in r are
// overwritten.
bool CapaArcsGiraArc::AfegeixNode(const REGISTRE_NODE &r, const std::vector<uint32_t> &llista, const char *nom)
{
    nodes.push_back(r);
    if (PosaLlista(uint32_t(nodes.size() - 1), llista, nom)) return true;
    nodes.pop_back();
    return false;
}

// Puts the new list behind the added bytes and points the node at it; the old list is left
// unreferenced until the next write. Entries are stored as given. While a removal is pending,
// ArcLlista and the writer lower those above the removed arc, so a list set at that time has to
// use the numbering from before the removal.
bool CapaArcsGiraArc::PosaLlista(uint32_t j, const std::vector<uint32_t> &llista, const char *nom)
{
    // The node record holds its count in 16 bits: 65535 entries fit, 65536 are refused with
    // message 68.
    if (llista.size() > UINT16_MAX) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    uint32_t o;
    if (!OffsetAfegitCapa(imatge_nodes, afegits_nodes, 4ull * llista.size(), &o)) return false;
    for (uint32_t x : llista) {
        uint8_t e[4];
        libtop::PosaU32(e, x);
        afegits_nodes.insert(afegits_nodes.end(), e, e + 4);
    }
    // Count and offset change only after the entries are stored, so a refused list leaves the node
    // with its previous one.
    nodes[j].ARCS_A_NOD = uint16_t(llista.size());
    nodes[j].OffsetLlistaArcs = o;
    return true;
}

// Nodes after j move down one place, but the NODE_INI and NODE_FI numbers in the arcs are not
// adjusted here.
void CapaArcsGiraArc::TreuNode(uint32_t j)
{
    nodes.erase(nodes.begin() + j);
}

// Records the removal of arc a as a threshold instead of rewriting the lists: with a = 5 and a
// list 2, 9, the 9 is found and from then on reads as 8. False means no entry lies above a and
// nothing was recorded. There is room for one threshold, so a pending one has to be written out by
// EscriuNodesCapaGiraArc before another arc is removed.
bool RebaixaArcsLlistesCapaGiraArc(CapaArcsGiraArc *k, uint32_t a)
{
    for (uint32_t j = 0; j < k->nodes.size(); j++)
        for (uint32_t q = 0; q < k->nodes[j].ARCS_A_NOD; q++)
            if (k->ArcLlista(j, q) > a) {
                k->arc_tret_llistes = a;
                return true;
            }
    return false;
}

// Fills the image, header, arc records and z records, checking offsets and counts against the
// file's length so that later accessors can follow them without tests. The model is overwritten as
// the reading goes on, so after false it may be half filled and must not be used.
bool LlegeixArcsCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k)
{
    std::vector<uint8_t> &b = k->imatge_arcs;
    const char *nom = c->Arc.NomFitxer;
    k->afegits_arcs.clear();
    if (!LlegeixSencerGiraArc(c->Arc.Fitxer, nom, &b)) return false;
    if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesCapa(nom);
    const uint32_t n = libtop::U32(&b[40]);
    // In 64 bits, because the count comes from the file and the product could exceed 32.
    const uint64_t fi_registres = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
    if (b.size() < fi_registres) return MalmesCapa(nom);
    k->cap_arcs.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    k->es_3d = (b[7] & VEC_3D) != 0;
    k->arcs.clear();
    k->rz.clear();
    try {
        // One more for an edit that appends an arc.
        k->arcs.reserve(size_t(n) + 1);
        if (k->es_3d) k->rz.reserve(size_t(n) + 1);
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)fi_registres);
        return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        const REGISTRE_ARC r = DescodificaArcCapa(&b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i]);
        // Vertices lie after the records: an offset into the header or the records would have an edit that
        // rewrites vertices in place overwrite them.
        if (r.OffsetPrimerVertex < fi_registres || uint64_t(r.OffsetPrimerVertex) + 16ull * r.N_VERTEXS > b.size() || r.N_VERTEXS == 0)
            return MalmesCapa(nom);
        k->arcs.push_back(r);
    }
    if (k->es_3d && n) {
        // The z section has no offset of its own in the header: it is taken to start where the
        // last record's vertices end. With the last arc at 2000 and 5 vertices, it starts at 2080,
        // and its z records at 2112, after a 32-byte head.
        const uint64_t zoff = uint64_t(k->arcs[n - 1].OffsetPrimerVertex) + 16ull * k->arcs[n - 1].N_VERTEXS;
        // Covers the head as well as the records, so the two doubles read next are within the
        // image.
        if (zoff + 32 + uint64_t(MIDA_REGISTRE_Z) * n > b.size()) return MalmesCapa(nom);
        k->z_seccio[0] = libtop::F64(&b[zoff + 16]);
        k->z_seccio[1] = libtop::F64(&b[zoff + 24]);
        for (uint32_t i = 0; i < n; i++) {
            const REGISTRE_Z z = DescodificaZCapa(&b[zoff + 32 + size_t(MIDA_REGISTRE_Z) * i]);
            // A record without values is accepted with any offset, since that offset is never
            // followed.
            if (z.nValors && uint64_t(z.OffsetValors) + 8 * ValorsArcCapa(z, k->arcs[i].N_VERTEXS) > b.size()) return MalmesCapa(nom);
            k->rz.push_back(z);
        }
    }
    return true;
}

namespace {

// The arc file's header and records, with every offset and count checked against the file's length as
// LlegeixArcsCapaGiraArc checks them, without reading the vertices (which no check needs): false after
// message 20.
bool LlegeixRegistresArcsCapa(FILE *f, const char *nom, CapaArcsGiraArc *k)
{
    const int64_t mida = MidaFitxerGiraArc(f, nom);
    if (mida < 0) return false;
    if (uint64_t(mida) < MIDA_CAPCALERA_VECTOR) return MalmesCapa(nom);
    // Fills cap_arcs, arcs and es_3d but neither the image nor rz, so Vertexs and ValorsZ cannot
    // be used on a model loaded this way.
    k->cap_arcs.resize(MIDA_CAPCALERA_VECTOR);
    if (!LlegeixAGiraArc(f, 0, k->cap_arcs.data(), MIDA_CAPCALERA_VECTOR, nom)) return false;
    const uint32_t n = libtop::U32(&k->cap_arcs[40]);
    const uint64_t fi_registres = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
    if (uint64_t(mida) < fi_registres) return MalmesCapa(nom);
    std::vector<uint8_t> b;
    try {
        b.resize(size_t(fi_registres - MIDA_CAPCALERA_VECTOR));
        k->arcs.assign(n, REGISTRE_ARC{});
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)fi_registres);
        return false;
    }
    if (!LlegeixAGiraArc(f, MIDA_CAPCALERA_VECTOR, b.data(), b.size(), nom)) return false;
    for (uint32_t i = 0; i < n; i++) {
        DescodificaRegistreArc(&k->arcs[i], &b[size_t(MIDA_REGISTRE_ARC) * i]);
        const REGISTRE_ARC &r = k->arcs[i];
        if (r.OffsetPrimerVertex < fi_registres || uint64_t(r.OffsetPrimerVertex) + 16ull * r.N_VERTEXS > uint64_t(mida) || r.N_VERTEXS == 0)
            return MalmesCapa(nom);
    }
    k->es_3d = (k->cap_arcs[7] & VEC_3D) != 0;
    if (k->es_3d && n) {
        const uint64_t zoff = uint64_t(k->arcs[n - 1].OffsetPrimerVertex) + 16ull * k->arcs[n - 1].N_VERTEXS;
        if (zoff + 32 + uint64_t(MIDA_REGISTRE_Z) * n > uint64_t(mida)) return MalmesCapa(nom);
        // The z records are read just to be checked and are dropped afterwards; nothing of them
        // reaches the model.
        std::vector<uint8_t> z(size_t(MIDA_REGISTRE_Z) * n);
        if (!LlegeixAGiraArc(f, zoff + 32, z.data(), z.size(), nom)) return false;
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *r = &z[size_t(MIDA_REGISTRE_Z) * i];
            const int32_t n_valors = int32_t(libtop::U32(r + 16));
            if (!n_valors) continue;
            const uint64_t q = NombreValorsZEmmagatzemats(n_valors, k->arcs[i].N_VERTEXS);
            if (uint64_t(libtop::U32(r + 20)) + 8 * q > uint64_t(mida)) return MalmesCapa(nom);
        }
    }
    return true;
}

} // namespace

// Needs the arcs of the same layer already in k, from either arc reader, for the check at the end.
// As with the arcs, a false return may leave the model partly replaced.
bool LlegeixNodesCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k)
{
    std::vector<uint8_t> &b = k->imatge_nodes;
    const char *nom = c->Nod.NomFitxer;
    k->afegits_nodes.clear();
    // Freshly read lists carry their final numbers, so a removal pending from earlier must not be
    // applied to them.
    k->arc_tret_llistes = UINT32_MAX;
    if (!LlegeixSencerGiraArc(c->Nod.Fitxer, nom, &b)) return false;
    if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesCapa(nom);
    const uint32_t m = libtop::U32(&b[40]);
    const uint64_t fi_registres = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m;
    if (b.size() < fi_registres) return MalmesCapa(nom);
    k->cap_nodes.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    k->nodes.clear();
    try {
        k->nodes.reserve(size_t(m) + 1);
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)fi_registres);
        return false;
    }
    for (uint32_t j = 0; j < m; j++) {
        const uint8_t *r = &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j];
        // Fields are the 16-bit list count, two single bytes and the list offset at 4. A node
        // without arcs may have an offset that falls before the lists, but not one past the end of
        // the file.
        const REGISTRE_NODE x{libtop::U16(r), r[2], r[3], libtop::U32(r + 4)};
        if ((x.ARCS_A_NOD && x.OffsetLlistaArcs < fi_registres) || uint64_t(x.OffsetLlistaArcs) + 4ull * x.ARCS_A_NOD > b.size())
            return MalmesCapa(nom);
        k->nodes.push_back(x);
    }
    // Node numbers must be below the node count. The message names the arc file, because that is
    // where the wrong number is stored.
    for (const REGISTRE_ARC &r : k->arcs)
        if (r.NODE_INI >= m || r.NODE_FI >= m) return MalmesCapa(c->Arc.NomFitxer);
    return true;
}

// Lays the file out as header, arc records, vertices in record order and, for a 3D layer with
// arcs, the z head, z records and values. The total size is settled first, then the buffer is
// built and written. The model takes the new offsets only after the write succeeds, so until then
// its records still lead to the old bytes.
bool EscriuArcsCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k)
{
    const char *nom = c->Arc.NomFitxer;
    const uint32_t n = uint32_t(k->arcs.size());
    const bool seccio = k->es_3d && n;
    uint64_t fi_vertexs = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
    for (const REGISTRE_ARC &r : k->arcs) fi_vertexs += 16ull * r.N_VERTEXS;
    uint64_t total = fi_vertexs;
    if (seccio) {
        total += 32 + uint64_t(MIDA_REGISTRE_Z) * n;
        for (uint32_t i = 0; i < n; i++) total += 8 * ValorsArcCapa(k->rz[i], k->arcs[i].N_VERTEXS);
    }
    // Offsets are 32-bit fields, so a larger file could not be addressed by its own records.
    if (total > UINT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    std::vector<uint8_t> b;
    if (!ReservaImatgeCapaGiraArc(&b, total)) return false;
    b.insert(b.end(), k->cap_arcs.begin(), k->cap_arcs.end());
    // Only the count is set here. The envelope goes out as cap_arcs holds it, so any widening has
    // to be done before the write.
    libtop::PosaU32(&b[40], n);
    // The records with their new offsets, a block at a time.
    {
        REGISTRE_ARC bloc[256];
        // The first vertex block starts right behind the records. If that is at F and the arcs
        // have 3 and 2 vertices, they get F and F + 48, and the vertices end at F + 80.
        uint32_t off = uint32_t(MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n);
        for (uint32_t i = 0; i < n;) {
            uint32_t q = 0;
            for (; q < 256 && i < n; q++, i++) {
                // The offset is changed in a copy, because the model's own offset is still needed
                // below to find the vertices to be copied.
                bloc[q] = k->arcs[i];
                bloc[q].OffsetPrimerVertex = off;
                off += 16 * k->arcs[i].N_VERTEXS;
            }
            AfegeixRegistresArcsCapaGiraArc(&b, bloc, q);
        }
    }
    {
        // The block ends the life of t before the z section is inserted into b directly, so the
        // two ways of appending do not mix.
        TramsCapaGiraArc t(&b);
        for (const REGISTRE_ARC &r : k->arcs)
            t.Afegeix(k->OctetsArcs(r.OffsetPrimerVertex), 16 * size_t(r.N_VERTEXS), k->FontArcs(r.OffsetPrimerVertex));
    }
    std::vector<REGISTRE_Z> rz_nous;
    if (seccio) {
        uint8_t s[32] = {};
        libtop::PosaF64(s + 16, k->z_seccio[0]);
        libtop::PosaF64(s + 24, k->z_seccio[1]);
        b.insert(b.end(), s, s + 32);
        // Every record's offset where its values start (also where it has none).
        rz_nous = k->rz;
        // b ends just after the 32-byte head at this point, so the values begin one table of z
        // records further on.
        uint64_t off = b.size() + uint64_t(MIDA_REGISTRE_Z) * n;
        for (uint32_t i = 0; i < n; i++) {
            rz_nous[i].OffsetValors = uint32_t(off);
            off += 8 * ValorsArcCapa(rz_nous[i], k->arcs[i].N_VERTEXS);
        }
        AfegeixRegistresZCapaGiraArc(&b, rz_nous.data(), n);
        // Values are fetched through the old offsets in k->rz. They must be appended in the same
        // arc order in which the new offsets were handed out above.
        TramsCapaGiraArc t(&b);
        for (uint32_t i = 0; i < n; i++)
            if (const uint64_t q = ValorsArcCapa(k->rz[i], k->arcs[i].N_VERTEXS))
                t.Afegeix(k->OctetsArcs(k->rz[i].OffsetValors), size_t(8 * q), k->FontArcs(k->rz[i].OffsetValors));
    }
    if (!EscriuSencerGiraArc(c->Arc.Fitxer, nom, b, &k->imatge_arcs)) return false;
    // Repeats the walk that gave the written records their offsets, so the model matches the new
    // image. The two must stay identical.
    uint32_t off = uint32_t(MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n);
    for (REGISTRE_ARC &r : k->arcs) {
        r.OffsetPrimerVertex = off;
        off += 16 * r.N_VERTEXS;
    }
    if (seccio) k->rz.swap(rz_nous);
    k->imatge_arcs.swap(b);
    // The added bytes are now part of the new image, and no record points behind it any longer.
    k->afegits_arcs.clear();
    k->cap_arcs.assign(k->imatge_arcs.begin(), k->imatge_arcs.begin() + MIDA_CAPCALERA_VECTOR);
    SincronitzaCapcaleraCapa(&c->Arc.Capcalera, k->cap_arcs);
    return true;
}

// Writes header, node records and arc lists, with each list padded to a multiple of 8 bytes: 3
// arcs take 12 bytes and 4 of padding, 4 arcs take 16 and none. As with the arcs, the model's
// records change only after a successful write.
bool EscriuNodesCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k)
{
    const char *nom = c->Nod.NomFitxer;
    const uint32_t m = uint32_t(k->nodes.size());
    uint64_t total = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m;
    for (const REGISTRE_NODE &r : k->nodes) total += Arrodoneix8Capa(4ull * r.ARCS_A_NOD);
    if (total > UINT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    std::vector<uint8_t> b;
    if (!ReservaImatgeCapaGiraArc(&b, total)) return false;
    b.insert(b.end(), k->cap_nodes.begin(), k->cap_nodes.end());
    libtop::PosaU32(&b[40], m);
    // New offsets go into a copy, since the lists are still to be fetched through the old ones.
    std::vector<REGISTRE_NODE> nous(k->nodes);
    uint32_t off = uint32_t(MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m);
    for (REGISTRE_NODE &r : nous) {
        r.OffsetLlistaArcs = off;
        off += uint32_t(Arrodoneix8Capa(4ull * r.ARCS_A_NOD));
    }
    AfegeixRegistresNodesCapaGiraArc(&b, nous.data(), m);
    {
        TramsCapaGiraArc t(&b);
        for (const REGISTRE_NODE &r : k->nodes) {
            if (!r.ARCS_A_NOD) continue;
            const uint8_t *p = k->OctetsNodes(r.OffsetLlistaArcs);
            const int font = k->FontNodes(r.OffsetLlistaArcs);
            t.Afegeix(p, 4 * size_t(r.ARCS_A_NOD), font);
            // An even number of 4-byte entries already fills a multiple of 8.
            if (r.ARCS_A_NOD % 2 == 0) continue;
            // The list's padding: the source's own when it is zero there.
            const uint64_t fi = uint64_t(r.OffsetLlistaArcs) + 4ull * r.ARCS_A_NOD;
            // Offsets into the added bytes continue after the image, so their limit is the length
            // of both together; a list in the image may not look past the image's end.
            const uint64_t lim = font ? k->imatge_nodes.size() + k->afegits_nodes.size() : k->imatge_nodes.size();
            // The limit is tested before the four bytes are read. Anything there other than zero
            // belongs to something else and is replaced by zeros.
            if (fi + 4 <= lim && libtop::U32(p + 4ull * r.ARCS_A_NOD) == 0) t.Afegeix(p + 4ull * r.ARCS_A_NOD, 4, font);
            else t.Zeros(4);
        }
    }
    // The pending renumbering is done on the new buffer, found through the new offsets, and before
    // the write so that the file gets the final numbers. It must lower the same entries as
    // ArcLlista does.
    if (k->arc_tret_llistes != UINT32_MAX)
        for (uint32_t j = 0; j < m; j++)
            for (uint32_t q = 0; q < k->nodes[j].ARCS_A_NOD; q++) {
                uint8_t *p = &b[nous[j].OffsetLlistaArcs + 4ull * q];
                const uint32_t x = libtop::U32(p);
                if (x > k->arc_tret_llistes) libtop::PosaU32(p, x - 1);
            }
    if (!EscriuSencerGiraArc(c->Nod.Fitxer, nom, b, &k->imatge_nodes)) return false;
    for (uint32_t j = 0; j < m; j++) k->nodes[j].OffsetLlistaArcs = nous[j].OffsetLlistaArcs;
    k->imatge_nodes.swap(b);
    k->afegits_nodes.clear();
    // The new image holds the lowered numbers; leaving the threshold set would have ArcLlista
    // lower them a second time.
    k->arc_tret_llistes = UINT32_MAX;
    k->cap_nodes.assign(k->imatge_nodes.begin(), k->imatge_nodes.begin() + MIDA_CAPCALERA_VECTOR);
    SincronitzaCapcaleraCapa(&c->Nod.Capcalera, k->cap_nodes);
    return true;
}

// Replaces the arrays of e with copies of the model's. All new arrays are made before any old one
// is freed, so a failure leaves e as it was. A null e counts as success, and the flags choose
// which of the two groups is replaced.
bool PosaEstructuraCapaGiraArc(ESTRUCTURA_TOPOLOGICA *e, const CapaArcsGiraArc &k, bool arcs, bool nodes)
{
    if (!e) return true;
    // Starts with null pointers, which lets the failure paths free arrays that were never made.
    ESTRUCTURA_TOPOLOGICA nova{};
    if (arcs) {
        if (!SubstitueixArrayGiraArc(&nova.Arcs, k.arcs)) return false;
        // Without z records nova.ZArcs stays null, and the exchange below then leaves e without a
        // z array.
        if (k.es_3d && !k.arcs.empty()) {
            if (!SubstitueixArrayGiraArc(&nova.ZArcs, k.rz)) {
                free(nova.Arcs);
                return false;
            }
        }
    }
    if (nodes && !SubstitueixArrayGiraArc(&nova.Nodes, k.nodes)) {
        free(nova.Arcs);
        free(nova.ZArcs);
        return false;
    }
    if (arcs) {
        free(e->Arcs);
        free(e->ZArcs);
        // From here e owns the new arrays, and they are released with free like the ones they
        // replace.
        e->Arcs = nova.Arcs;
        e->ZArcs = nova.ZArcs;
        e->NArcs = uint32_t(k.arcs.size());
    }
    if (nodes) {
        free(e->Nodes);
        e->Nodes = nova.Nodes;
        e->NNodes = uint32_t(k.nodes.size());
    }
    return true;
}

void MostraSenseMemoriaCapaGiraArc(void)
{
    MostraMissatgeErrorId(264);
}

namespace {

// Closes the file on any way out of a check, including the many early returns. The same handle is
// also placed in a CONJUNT_FITXERS_VECTOR for the readers, which must not lead to a second close.
struct FitxerComprovacio {
    FILE *f = nullptr;
    ~FitxerComprovacio()
    {
        if (f) fclose(f);
    }
};

// The polygon file's counts and offsets against its length and the arc count: sides naming polygons that
// exist (or none), records and lists within the file, list entries naming arcs that exist.
bool ComprovaPoligonsCapa(const char *nom, uint32_t n_arcs)
{
    FitxerComprovacio fp;
    fp.f = ObreFitxer(nom, "rb");
    if (!fp.f) {
        MostraMissatgeErrorId(3, nom);
        return false;
    }
    std::vector<uint8_t> b;
    if (!LlegeixSencerGiraArc(fp.f, nom, &b)) return false;
    if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesCapa(nom);
    const uint32_t n = libtop::U32(&b[40]);
    // After the header come the two sides of each arc, then the polygon records, then the lists,
    // so the place of the records depends on the arc count.
    const uint64_t ini = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n_arcs;
    if (ini + uint64_t(MIDA_REGISTRE_POLIGON) * n > b.size()) return MalmesCapa(nom);
    for (uint32_t a = 0; a < n_arcs; a++)
        for (int k = 0; k < 2; k++) {
            // A side is a signed number. With 4 polygons, 0 to 3 name one, -1 and -2 are accepted
            // as none, and 4 or -3 is refused.
            const int32_t s = int32_t(libtop::U32(&b[MIDA_CAPCALERA_VECTOR + 8ull * a + 4 * k]));
            if (s < -2 || (s >= 0 && uint32_t(s) >= n)) return MalmesCapa(nom);
        }
    for (uint32_t q = 0; q < n; q++) {
        const uint8_t *r = &b[ini + uint64_t(MIDA_REGISTRE_POLIGON) * q];
        const uint32_t n_llista = libtop::U32(r + 32), offset = libtop::U32(r + 44);
        if ((n_llista && offset < ini + uint64_t(MIDA_REGISTRE_POLIGON) * n) ||
            uint64_t(offset) + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * n_llista > b.size())
            return MalmesCapa(nom);
        // The arc number starts at byte 1 of an entry, after a single byte that is not checked
        // here. The whole list was found to lie within the file just above.
        for (uint32_t k = 0; k < n_llista; k++)
            if (libtop::U32(&b[offset + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * k + 1]) >= n_arcs) return MalmesCapa(nom);
    }
    return true;
}

} // namespace

namespace {

// The states of a layer's element files (arc, node and polygon file) that were last found sound here,
// checked or as an edit made them, by layer: files still in those states need no check again.
struct EstatsComprovats {
    // Ordered arc, node, polygon, and compared by position. The flag tells whether the file's
    // state could be obtained.
    std::vector<std::pair<bool, ESTAT_IDENTITAT_FITXER>> estats;
};
// Guards both this map and the one of compared structures. It is held for lookups and stores, not
// while files are read.
std::mutex g_mutex_comprovats;
// Created on first use and never deleted, so it remains usable while the program is shutting down.
// Callers must hold g_mutex_comprovats.
std::map<std::string, EstatsComprovats> &Comprovats()
{
    static auto *m = new std::map<std::string, EstatsComprovats>;
    return *m;
}

// A null and an empty polygon path give the same key. Paths are taken as written, so two spellings
// of one path have separate entries.
std::string ClauComprovacio(const char *pol, const char *arc)
{
    return std::string(arc) + '\n' + (pol ? pol : "");
}

// The node file's name is derived from the arc path. A file whose state cannot be obtained keeps
// its place with a false flag, so its later appearance shows up as a change.
EstatsComprovats EstatsCapaComprovacio(const char *pol, const char *arc)
{
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, arc, nullptr);
    EstatsComprovats r;
    for (const char *f : {arc, static_cast<const char *>(c.Nod.NomFitxer), pol && pol[0] ? pol : nullptr}) {
        if (!f) continue;
        std::pair<bool, ESTAT_IDENTITAT_FITXER> x{false, {}};
        x.first = DonaEstatIdentitatFitxer(f, &x.second);
        r.estats.push_back(x);
    }
    return r;
}

// Two files that both had no state count as equal; the states themselves are compared only when
// both were obtained.
bool EstatsIguals(const EstatsComprovats &a, const EstatsComprovats &b)
{
    if (a.estats.size() != b.estats.size()) return false;
    for (size_t i = 0; i < a.estats.size(); i++)
        if (a.estats[i].first != b.estats[i].first || (a.estats[i].first && !EstatsIdentitatIguals(a.estats[i].second, b.estats[i].second)))
            return false;
    return true;
}

bool ComprovaFitxersCapaSencera(const char *pol, const char *arc);

} // namespace

// Records the files as sound without checking them, so it is for a caller that has just left them
// in a good state. The states are taken before locking, which keeps file access outside the mutex.
void RecordaFitxersComprovatsGiraArc(const char *pol, const char *arc)
{
    if (!arc || !arc[0]) return;
    const EstatsComprovats ara = EstatsCapaComprovacio(pol, arc);
    std::lock_guard<std::mutex> l(g_mutex_comprovats);
    Comprovats()[ClauComprovacio(pol, arc)] = ara;
}

// Returns true when there is nothing to check: no arc path, an extension other than arc in any
// case, or no such file. Otherwise a remembered state that still matches settles it, and if not
// the files are checked in full.
bool ComprovaFitxersCapaGiraArc(const char *pol, const char *arc)
{
    if (!arc || !arc[0]) return true;
    char ext[16];
    DonaExtensioFitxer(ext, sizeof ext, arc);
    if (_stricmp(ext, "arc") != 0 || AccesFitxer(arc, 0) != 0) return true;
    const std::string clau = ClauComprovacio(pol, arc);
    const EstatsComprovats abans = EstatsCapaComprovacio(pol, arc);
    {
        // The lock ends with this block, so a long check does not hold up other layers. Two
        // threads may then check the same layer at once, each storing its own result.
        std::lock_guard<std::mutex> l(g_mutex_comprovats);
        auto it = Comprovats().find(clau);
        if (it != Comprovats().end() && EstatsIguals(it->second, abans)) return true;
    }
    if (!ComprovaFitxersCapaSencera(pol, arc)) return false;
    // Remembered only when no writer changed the files while they were checked.
    if (EstatsIguals(EstatsCapaComprovacio(pol, arc), abans)) {
        std::lock_guard<std::mutex> l(g_mutex_comprovats);
        Comprovats()[clau] = abans;
    }
    return true;
}

namespace {

// The arc file must open, while a node or polygon file that does not exist is passed over. The
// arcs come first because the other two checks depend on their count.
bool ComprovaFitxersCapaSencera(const char *pol, const char *arc)
{
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, arc, nullptr);
    FitxerComprovacio fa, fn;
    fa.f = c.Arc.Fitxer = ObreFitxer(arc, "rb");
    if (!fa.f) {
        MostraMissatgeErrorId(3, arc);
        return false;
    }
    CapaArcsGiraArc k;
    if (!LlegeixRegistresArcsCapa(c.Arc.Fitxer, arc, &k)) return false;
    const uint32_t n_arcs = uint32_t(k.arcs.size());
    if (AccesFitxer(c.Nod.NomFitxer, 0) == 0) {
        fn.f = c.Nod.Fitxer = ObreFitxer(c.Nod.NomFitxer, "rb");
        if (!fn.f) {
            MostraMissatgeErrorId(3, c.Nod.NomFitxer);
            return false;
        }
        if (!LlegeixNodesCapaGiraArc(&c, &k)) return false;
        // Entries are read directly from the image: the node reader has checked the lists against
        // its length, and this model has neither added bytes nor a pending removal.
        for (const REGISTRE_NODE &r : k.nodes)
            for (uint32_t q = 0; q < r.ARCS_A_NOD; q++)
                if (libtop::U32(&k.imatge_nodes[r.OffsetLlistaArcs + 4ull * q]) >= n_arcs) return MalmesCapa(c.Nod.NomFitxer);
    }
    if (pol && pol[0] && AccesFitxer(pol, 0) == 0 && !ComprovaPoligonsCapa(pol, n_arcs)) return false;
    return true;
}

} // namespace

namespace {

// What the comparison below reads of a structure, folded into one number: its counts, which arrays it has,
// and each arc's, node's and polygon's compared fields.
uint64_t EmpremtaEstructura(const ESTRUCTURA_TOPOLOGICA *e)
{
    uint64_t h = 0x9e3779b97f4a7c15ull;
    // Each value is mixed into the result so far, so order counts and exchanging two different
    // arcs alters the number.
    auto Afegeix = [&h](uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    };
    // The lowest bit tells whether the array exists: 3 arcs give 13 with an array and 12 without,
    // so the two cases are kept apart.
    Afegeix(uint64_t(e->NArcs) << 2 | (e->Arcs ? 1 : 0));
    for (uint32_t i = 0; e->Arcs && i < e->NArcs; i++) {
        const REGISTRE_ARC &x = e->Arcs[i];
        Afegeix(uint64_t(x.N_VERTEXS) << 32 | x.NODE_INI);
        Afegeix(uint64_t(x.NODE_FI) << 32 | x.OffsetPrimerVertex);
    }
    Afegeix(uint64_t(e->NNodes) << 2 | (e->Nodes ? 1 : 0));
    for (uint32_t j = 0; e->Nodes && j < e->NNodes; j++)
        Afegeix(uint64_t(e->Nodes[j].ARCS_A_NOD) << 32 | e->Nodes[j].OffsetLlistaArcs);
    Afegeix(uint64_t(e->NPoligons) << 2 | (e->Poligons ? 1 : 0));
    for (uint32_t q = 0; e->Poligons && q < e->NPoligons; q++)
        Afegeix(uint64_t(e->Poligons[q].N_ARCS) << 32 | e->Poligons[q].OffsetLlistaArcs);
    return h;
}

// By layer, the states of its element files and the structure last found to match them here (compared,
// or as an edit of this process left both): the same structure against files still in those states
// matches again without reading them.
struct EstructuraComparada {
    EstatsComprovats estats;
    uint64_t empremta = 0;
};
// Kept for the life of the program and guarded by g_mutex_comprovats, like the map of checked
// files.
std::map<std::string, EstructuraComparada> &Comparades()
{
    static auto *m = new std::map<std::string, EstructuraComparada>;
    return *m;
}

bool EstructuraEsDeFitxersSencers(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc);

} // namespace

// Stores the match without comparing, so it belongs after an edit has brought both the files and
// the structure to their final state.
void RecordaEstructuraGiraArc(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc)
{
    if (!e || !arc || !arc[0]) return;
    EstructuraComparada x{EstatsCapaComprovacio(pol, arc), EmpremtaEstructura(e)};
    std::lock_guard<std::mutex> l(g_mutex_comprovats);
    Comparades()[ClauComprovacio(pol, arc)] = std::move(x);
}

// Returns true when there is nothing to compare. A remembered match needs both the same structure
// number and unchanged files; if either differs, the full comparison runs and reports any
// difference.
bool EstructuraEsDeFitxersGiraArc(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc)
{
    if (!e || !arc || !arc[0] || AccesFitxer(arc, 0) != 0) return true;
    char ext[16];
    DonaExtensioFitxer(ext, sizeof ext, arc);
    if (_stricmp(ext, "arc") != 0) return true;
    const std::string clau = ClauComprovacio(pol, arc);
    const EstatsComprovats abans = EstatsCapaComprovacio(pol, arc);
    const uint64_t empremta = EmpremtaEstructura(e);
    {
        std::lock_guard<std::mutex> l(g_mutex_comprovats);
        auto it = Comparades().find(clau);
        if (it != Comparades().end() && it->second.empremta == empremta && EstatsIguals(it->second.estats, abans)) return true;
    }
    if (!EstructuraEsDeFitxersSencers(e, pol, arc)) return false;
    // Remembered only when no writer changed the files while they were compared.
    if (EstatsIguals(EstatsCapaComprovacio(pol, arc), abans)) {
        std::lock_guard<std::mutex> l(g_mutex_comprovats);
        Comparades()[clau] = EstructuraComparada{abans, empremta};
    }
    return true;
}

namespace {

bool EstructuraEsDeFitxersSencers(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc)
{
    // Reports that the structure and the named file differ, and returns false so that callers can
    // return its result directly. Damage within a file goes through MalmesCapa instead.
    auto Difereix = [](const char *nom) {
        MostraMissatgeError((FormataMissatge(125, nom) + "\n" + FormataMissatge(494)).c_str());
        return false;
    };
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, arc, nullptr);
    FitxerComprovacio fa, fn, fp;
    fa.f = c.Arc.Fitxer = ObreFitxer(arc, "rb");
    if (!fa.f) {
        MostraMissatgeErrorId(3, arc);
        return false;
    }
    CapaArcsGiraArc k;
    if (!LlegeixRegistresArcsCapa(c.Arc.Fitxer, arc, &k)) return false;
    // A part with neither array nor count is not compared. A count without its array, or a
    // different count, is a difference.
    if (e->Arcs || e->NArcs) {
        if (!e->Arcs || e->NArcs != k.arcs.size()) return Difereix(arc);
        for (uint32_t i = 0; i < e->NArcs; i++) {
            // These are the arc fields folded by EmpremtaEstructura. A field added to the
            // comparison must be added there too, or a remembered match would hide a change in it.
            const REGISTRE_ARC &x = e->Arcs[i], &y = k.arcs[i];
            if (x.N_VERTEXS != y.N_VERTEXS || x.OffsetPrimerVertex != y.OffsetPrimerVertex || x.NODE_INI != y.NODE_INI ||
                x.NODE_FI != y.NODE_FI)
                return Difereix(arc);
        }
    }
    if ((e->Nodes || e->NNodes) && AccesFitxer(c.Nod.NomFitxer, 0) == 0) {
        fn.f = c.Nod.Fitxer = ObreFitxer(c.Nod.NomFitxer, "rb");
        if (!fn.f) {
            MostraMissatgeErrorId(3, c.Nod.NomFitxer);
            return false;
        }
        // Uses the arc records already in k, so arcs that name nodes missing from this file are
        // found here as well.
        if (!LlegeixNodesCapaGiraArc(&c, &k)) return false;
        if (!e->Nodes || e->NNodes != k.nodes.size()) return Difereix(c.Nod.NomFitxer);
        for (uint32_t j = 0; j < e->NNodes; j++)
            if (e->Nodes[j].ARCS_A_NOD != k.nodes[j].ARCS_A_NOD || e->Nodes[j].OffsetLlistaArcs != k.nodes[j].OffsetLlistaArcs)
                return Difereix(c.Nod.NomFitxer);
    }
    if ((e->Poligons || e->NPoligons) && pol && pol[0] && AccesFitxer(pol, 0) == 0) {
        fp.f = ObreFitxer(pol, "rb");
        if (!fp.f) {
            MostraMissatgeErrorId(3, pol);
            return false;
        }
        std::vector<uint8_t> b;
        if (!LlegeixSencerGiraArc(fp.f, pol, &b)) return false;
        if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesCapa(pol);
        const uint32_t n = libtop::U32(&b[40]);
        // The polygon records are located with the arc count of the file, not that of the
        // structure, which may hold no arcs at all.
        const uint64_t ini = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * k.arcs.size();
        if (ini + uint64_t(MIDA_REGISTRE_POLIGON) * n > b.size()) return MalmesCapa(pol);
        if (!e->Poligons || e->NPoligons != n) return Difereix(pol);
        for (uint32_t q = 0; q < n; q++) {
            const uint8_t *r = &b[ini + uint64_t(MIDA_REGISTRE_POLIGON) * q];
            if (e->Poligons[q].N_ARCS != libtop::U32(r + 32) || e->Poligons[q].OffsetLlistaArcs != libtop::U32(r + 44)) return Difereix(pol);
        }
    }
    return true;
}

} // namespace
