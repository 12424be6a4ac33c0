// Split of an arc at a vertex, or at a new point after a vertex: the arc keeps its number and its first
// part, a new arc (numbered after the last) takes the second, and a new node of two arcs lies at the cut.
// The arc, node and polygon files are laid out again from what they held: their new images are built from
// ranges of the old ones (the cost of moving their tails, linear in the file, with only the records and
// lists that change decoded), and the tables (only the records that change or are added), the caller's
// structure and copies follow.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "geometry/env.h"
#include "geometry/mesurpla.h"
#include "refsys/transf_sr.h"
#include "rel/L_REL_qx.h"
#include "rel/odbc_dbf.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_es.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/taula_capa.h"

namespace {

using OctetsParteix = std::vector<uint8_t>;

// What the split gives, decided before the tables are touched.
struct ParticioArc {
    // The cut lies at vertex v when amb_punt is false, and on the segment from v to v + 1 when it
    // is true. As numbers start at 0, n_nodes is also the new node's number. These counts keep
    // their old values while the set's headers in memory go up by one.
    uint32_t a = 0, v = 0, n_arcs = 0, n_nodes = 0; // N and M before the split
    bool insereix = false; // the new arc numbered a + 1, the arcs above a one higher
    // With 10 arcs and a = 3 this is 4 when inserting and 10 otherwise.
    uint32_t nou = 0;      // the new arc's number
    bool amb_punt = false;
    // The caller's point, or vertex v's coordinates filled in by ParteixFitxerArcs. The node file
    // widens its header with it, so it must be known before ParteixFitxerNodes runs.
    PUNT_2D punt{};
    // Both are decoded from the finished image, so the arc table gets the same vertex counts and
    // lengths as the arc file.
    REGISTRE_ARC arc_a{}, arc_nou{};
    // The final node of arc a before the cut. The new arc now ends there, so this is the one old
    // node whose list of arcs has to change.
    uint32_t node_fi_vell = 0;
    // Arc a started and ended at one node. That node then keeps arc a for its start and gains the
    // new arc for its end, instead of exchanging one for the other.
    bool tancat = false;
    // Set only when a transformation is given. Without it the two geodesic lengths stay 0 and must
    // not reach the table.
    bool amb_e = false;
    double long_e_a = 0, long_e_nou = 0;
    bool node_fi_canviat = false; // the closed-arc case changed the old final node
    // The count and type for the old final node's table record, meaningful only while
    // node_fi_canviat is true.
    uint16_t arcs_node_fi = 0;
    uint8_t tipus_node_fi = 0;
    bool vol_n_vertexs = false;      // the polygon table's vertex counts want every arc's
    // Indexed by the arc numbers after the split, so ParteixTaulaPoligons can look up the entries
    // of the new lists directly.
    std::vector<uint32_t> n_vertexs; // the arcs' vertex counts after the split
};

void Posa64Parteix(OctetsParteix &b, size_t o, double x)
{
    libtop::PosaF64(&b[o], x);
}

ENVOLUPANT EnvolupantParteix(const std::vector<PUNT_2D> &v)
{
    ENVOLUPANT e{};
    CalculaEnvolupantPunts(v.data(), uint32_t(v.size()), &e);
    return e;
}

double LongitudParteix(const std::vector<PUNT_2D> &v)
{
    double l = 0;
    LongitudPolilinia(v.data(), uint32_t(v.size()), &l);
    return l;
}

void EixamplaCapcaleraParteix(OctetsParteix &b, const PUNT_2D &p)
{
    // The header keeps minimum X, maximum X, minimum Y and maximum Y from byte 8 on. The box only
    // grows: with a maximum X of 10, a point at 10.5 makes it 10.5 and a point at 7 leaves it. A
    // point given by the caller need not lie exactly on the old segment, so it can fall outside
    // the old box.
    Posa64Parteix(b, 8, std::fmin(libtop::F64(&b[8]), p.x));
    Posa64Parteix(b, 16, std::fmax(libtop::F64(&b[16]), p.x));
    Posa64Parteix(b, 24, std::fmin(libtop::F64(&b[24]), p.y));
    Posa64Parteix(b, 32, std::fmax(libtop::F64(&b[32]), p.y));
}

// A file's new image built from ranges of its old one: each range waits so that the next one, when it
// follows it in the old image, joins it, and the two go in with one copy.
class ImatgeParteix {
  public:
    // Both images are held by reference and must outlive the object. New bytes go after whatever
    // the target already holds, which lets the node and polygon code write their records first and
    // then append the lists.
    ImatgeParteix(const OctetsParteix &font, OctetsParteix &desti) : font_(font), desti_(desti) {}
    void Copia(uint64_t o, uint64_t n)
    {
        // Nothing is written yet for the newest range. Copia(100, 40) and then Copia(140, 60)
        // leave one waiting range from 100 to 200, and a following Copia(300, 8) writes those 100
        // bytes before it starts to wait itself. The range is not checked here: the callers
        // compare their offsets with the image's size beforehand.
        if (n == 0) return;
        if (fi_ > ini_ && o == fi_) {
            fi_ += n;
            return;
        }
        Buida();
        ini_ = o;
        fi_ = o + n;
    }
    void Afegeix(const void *p, size_t n)
    {
        // The waiting range comes earlier in the new image than these bytes, so it has to go in
        // first.
        Buida();
        const uint8_t *q = static_cast<const uint8_t *>(p);
        desti_.insert(desti_.end(), q, q + n);
    }
    void Zeros(size_t n)
    {
        Buida();
        desti_.insert(desti_.end(), n, uint8_t(0));
    }
    // The n bytes of padding at o: copied when they are zero, as a new file holds them; zeros otherwise.
    void Farciment(uint64_t o, size_t n)
    {
        if (n == 0) return;
        // The last list of an old file may end without its padding. A range that runs past the
        // image counts as not zero, so zeros are added and nothing is read beyond the end.
        bool zeros = o + n <= font_.size();
        for (size_t k = 0; zeros && k < n; k++) zeros = font_[o + k] == 0;
        if (zeros) Copia(o, n);
        else Zeros(n);
    }
    void Buida()
    {
        // Until this runs the target lacks the last range. It must be called before the target is
        // indexed directly to correct a record, and once more when the image is complete.
        if (fi_ > ini_) desti_.insert(desti_.end(), font_.begin() + int64_t(ini_), font_.begin() + int64_t(fi_));
        ini_ = fi_ = 0;
    }

  private:
    const OctetsParteix &font_;
    OctetsParteix &desti_;
    uint64_t ini_ = 0, fi_ = 0;
};

void AfegeixPuntParteix(ImatgeParteix &im, const PUNT_2D &p)
{
    uint8_t x[16];
    libtop::PosaF64(x, p.x);
    libtop::PosaF64(x + 8, p.y);
    im.Afegeix(x, sizeof x);
}

void AfegeixValorsParteix(ImatgeParteix &im, const std::vector<double> &z)
{
    for (double x : z) {
        uint8_t b[8];
        libtop::PosaF64(b, x);
        im.Afegeix(b, sizeof b);
    }
}

// The arc file: records, vertices and Z section laid out again with the new arc after the last (or after
// arc a when inserting), from ranges of the old image; only arc a's vertices and values are decoded.
int ParteixFitxerArcs(CONJUNT_FITXERS_VECTOR *c, ParticioArc *s, const TRANSFORMACIO_COORD *t, ESTRUCTURA_TOPOLOGICA *e)
{
    const char *nom = c->Arc.NomFitxer;
    OctetsParteix b;
    if (!LlegeixSencerGiraArc(c->Arc.Fitxer, nom, &b)) return 1;
    const uint32_t n = s->n_arcs, a = s->a, v = s->v;
    // The record table has to fit in the file before the lambdas below index it. The ranges of
    // vertices and values that the records point to are checked one by one after that.
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    const auto Registre = [&](uint32_t i) { return &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i]; };
    const auto Offset = [&](uint32_t i) { return uint64_t(libtop::U32(Registre(i) + 36)); };
    const auto NVertexs = [&](uint32_t i) { return libtop::U32(Registre(i) + 32); };
    // The total of all vertices gives the new file's size. The same pass proves that each arc's
    // vertices lie inside the image, so the later copies need no check of their own.
    uint64_t vertexs_vells = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (Offset(i) + 16ull * NVertexs(i) > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        vertexs_vells += NVertexs(i);
    }
    const bool es_3d = (c->Arc.Capcalera.flags & VEC_3D) != 0;
    uint64_t zoff = 0;
    const auto RegistreZ = [&](uint32_t i) { return &b[zoff + 32 + size_t(MIDA_REGISTRE_Z) * i]; };
    // Read as signed, because the sign matters below: above 0 it is the number of values per
    // vertex, which are shared out between the two parts; below 0 the stored block goes whole to
    // both parts; at 0 nothing is stored.
    const auto NValors = [&](uint32_t i) { return int32_t(libtop::U32(RegistreZ(i) + 16)); };
    const auto OffsetValors = [&](uint32_t i) { return uint64_t(libtop::U32(RegistreZ(i) + 20)); };
    // The values an arc keeps in the file (none: its record keeps its offset).
    const auto QValors = [&](uint32_t i) { return NValors(i) == 0 ? 0 : NombreValorsZEmmagatzemats(NValors(i), NVertexs(i)); };
    uint64_t valors_vells = 0;
    if (es_3d) {
        // The Z section is looked for right after the last arc's vertices, so this relies on the
        // last record's vertices also being the last in the file. The caller has checked a < n, so
        // n is at least 1 and n - 1 does not wrap.
        zoff = Offset(n - 1) + 16ull * NVertexs(n - 1);
        if (zoff + 32 + uint64_t(MIDA_REGISTRE_Z) * n > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        for (uint32_t i = 0; i < n; i++) {
            if (NValors(i) == 0) continue;
            if (OffsetValors(i) + 8 * QValors(i) > b.size()) {
                MostraMissatgeErrorId(20, nom);
                return 1;
            }
            // Arc a is left out of the sum because its two parts are counted apart in q_a and
            // q_nou, which together can exceed what it held before.
            if (i != a) valors_vells += QValors(i);
        }
    }
    // The two parts of arc a.
    REGISTRE_ARC arc_vell{};
    DescodificaRegistreArc(&arc_vell, Registre(a));
    const uint32_t nv = arc_vell.N_VERTEXS;
    const uint64_t off_a = arc_vell.OffsetPrimerVertex;
    std::vector<PUNT_2D> va;
    va.reserve(nv);
    for (uint32_t k = 0; k < nv; k++) va.push_back({libtop::F64(&b[off_a + 16ull * k]), libtop::F64(&b[off_a + 16ull * k + 8])});
    // With 5 vertices and v = 2, a cut at the vertex gives 0, 1, 2 and 2, 3, 4, while a cut at a
    // new point P gives 0, 1, 2, P and P, 3, 4. Either way the cut point ends the first part and
    // starts the second, so the parts still meet.
    std::vector<PUNT_2D> primera(va.begin(), va.begin() + v + 1), segona;
    if (s->amb_punt) primera.push_back(s->punt);
    else s->punt = va[v];
    segona.push_back(s->punt);
    segona.insert(segona.end(), va.begin() + v + 1, va.end());
    REGISTRE_Z rz_a{}, rz_nou{};
    int32_t cz = 0;
    uint64_t q_a = 0, q_nou = 0; // the values the two parts keep
    std::vector<double> al_punt, za, zn;
    if (es_3d) {
        const uint8_t *r = RegistreZ(a);
        rz_a = REGISTRE_Z{libtop::F64(r), libtop::F64(r + 8), int32_t(libtop::U32(r + 16)), libtop::U32(r + 20)};
        rz_nou = rz_a;
        cz = rz_a.nValors;
        // This value stands for cz of 0 or below, where each part keeps as much as the whole arc
        // did. With values per vertex both are replaced below by the sizes of the two shares.
        q_a = q_nou = QValors(a);
        if (cz > 0) {
            const size_t c_ = size_t(cz);
            std::vector<double> z;
            z.reserve(size_t(QValors(a)));
            for (size_t k = 0; k < size_t(QValors(a)); k++) z.push_back(libtop::F64(&b[rz_a.OffsetValors + 8 * k]));
            // A new point has no values of its own, so each of its cz values is interpolated
            // between the same value at vertices v and v + 1. Both parts use the result, and so
            // they agree at the new node.
            if (s->amb_punt)
                for (size_t k = 0; k < c_; k++) al_punt.push_back(InterpolaZ(z[v * c_ + k], z[(v + 1) * c_ + k], &va[v], &s->punt, &va[v + 1]));
            // Values are stored vertex by vertex, cz at a time. With cz = 2, 5 vertices and v = 2,
            // a cut at the vertex gives za the first 6 of the 10 values and zn the last 6, the
            // middle pair in both. With a point za has 6 + 2 = 8 and zn has 2 + 4 = 6.
            za.assign(z.begin(), z.begin() + (v + 1) * c_);
            za.insert(za.end(), al_punt.begin(), al_punt.end());
            if (s->amb_punt) zn = al_punt;
            else zn.assign(z.begin() + v * c_, z.begin() + (v + 1) * c_);
            zn.insert(zn.end(), z.begin() + (v + 1) * c_, z.end());
            q_a = za.size();
            q_nou = zn.size();
            ActualitzaRangZ(&rz_a.zMinim, &rz_a.zMaxim, za.data(), cz, uint32_t(primera.size()), false);
            ActualitzaRangZ(&rz_nou.zMinim, &rz_nou.zMaxim, zn.data(), cz, uint32_t(segona.size()), false);
        }
    }
    s->node_fi_vell = arc_vell.NODE_FI;
    s->tancat = arc_vell.NODE_INI == arc_vell.NODE_FI;
    // Both parts start as copies of the old record, so each field not set below passes to both.
    // Arc a keeps its first node and the new arc keeps the old last one: in a layer of 12 nodes,
    // an arc from 4 to 9 becomes 4 to 12 and 12 to 9.
    REGISTRE_ARC arc_a = arc_vell, arc_nou = arc_vell;
    arc_a.NODE_FI = s->n_nodes;
    arc_nou.NODE_INI = s->n_nodes;
    arc_a.N_VERTEXS = uint32_t(primera.size());
    arc_nou.N_VERTEXS = uint32_t(segona.size());
    arc_a.envolupant = EnvolupantParteix(primera);
    arc_nou.envolupant = EnvolupantParteix(segona);
    arc_a.LONG_ARC = LongitudParteix(primera);
    arc_nou.LONG_ARC = LongitudParteix(segona);
    if (t) {
        // The transformation works on copies, because the vertices written to the file and the
        // planar lengths stay in the layer's own coordinates.
        std::vector<PUNT_2D> g1 = primera, g2 = segona;
        const uint32_t n1 = uint32_t(g1.size()), n2 = uint32_t(g2.size());
        TransformaPuntsPerParts(t, g1.data(), &n1, 1);
        TransformaPuntsPerParts(t, g2.data(), &n2, 1);
        s->amb_e = true;
        s->long_e_a = LongitudGeodesica(g1.data(), n1);
        s->long_e_nou = LongitudGeodesica(g2.data(), n2);
    }
    // The arc at each place of the new file: an old one, arc a (kept part) or the new arc. Inserting, the
    // new arc's record, vertices and Z values come right after arc a's.
    constexpr int64_t kNou = -1;
    // Maps a place in the new file to the old arc that fills it. With n = 4 and a = 1, places 0 to
    // 4 hold 0, 1, 2, 3, new when appending and 0, 1, new, 2, 3 when inserting. The records,
    // vertices, Z records and Z values are all laid out through it, so their orders cannot differ.
    const auto Vell = [&](uint32_t k) -> int64_t {
        if (!s->insereix) return k < n ? int64_t(k) : kNou;
        return k <= a ? int64_t(k) : k == a + 1 ? kNou : int64_t(k) - 1;
    };
    // The record table is one record longer, so the vertices of every arc move, even those of arcs
    // that do not change.
    const uint64_t inici_vertexs = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * (n + 1);
    // A cut at a vertex adds one vertex to the file, since that vertex is now stored twice, and a
    // cut at a new point adds two. With 100 vertices in all and 5 in arc a, the count is 100 - 5 +
    // 3 + 3 = 101 or 100 - 5 + 4 + 3 = 102.
    const uint64_t fi_vertexs = inici_vertexs + 16 * (vertexs_vells - nv + primera.size() + segona.size());
    // Vertex offsets are stored in 32 bits. A layout whose vertices would end beyond that range is
    // refused here, while the file is still as it was.
    if (fi_vertexs + 32 + 24ull * (n + 1) > UINT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return 1;
    }
    const uint64_t mida = fi_vertexs + (es_3d ? 32 + uint64_t(MIDA_REGISTRE_Z) * (n + 1) + 8 * (valors_vells + q_a + q_nou) : 0);
    OctetsParteix nou;
    if (!ReservaImatgeCapaGiraArc(&nou, mida)) return 1;
    ImatgeParteix im(b, nou);
    im.Copia(0, MIDA_CAPCALERA_VECTOR);
    uint64_t off = inici_vertexs;
    for (uint32_t k = 0; k <= n; k++) {
        const int64_t i = Vell(k);
        REGISTRE_ARC *r = i == kNou ? &arc_nou : i == a ? &arc_a : nullptr;
        const uint32_t nv_k = r ? r->N_VERTEXS : NVertexs(uint32_t(i));
        if (r) {
            // Only the two changed records get their offset here. The others go in with their old
            // offsets so that neighbouring records can be copied as one range, and the next loop
            // corrects them.
            r->OffsetPrimerVertex = uint32_t(off);
            uint8_t x[MIDA_REGISTRE_ARC];
            CodificaRegistreArc(x, r);
            im.Afegeix(x, sizeof x);
        } else
            im.Copia(MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * uint64_t(i), MIDA_REGISTRE_ARC);
        off += 16ull * nv_k;
    }
    // The loop below writes straight into the image, so the range still waiting must be in it
    // first.
    im.Buida();
    // The offsets of the copied records, moved.
    off = inici_vertexs;
    if (s->vol_n_vertexs) s->n_vertexs.reserve(n + 1);
    for (uint32_t k = 0; k <= n; k++) {
        uint8_t *r = &nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * k];
        // Offsets follow from the running sum of vertex counts, which is right only because the
        // vertices are appended further down in this same order.
        libtop::PosaU32(r + 36, uint32_t(off));
        const uint32_t nv_k = libtop::U32(r + 32);
        // Taken from the new records, so the position in the list is the arc's number after the
        // split.
        if (s->vol_n_vertexs) s->n_vertexs.push_back(nv_k);
        off += 16ull * nv_k;
    }
    libtop::PosaU32(&nou[40], n + 1);
    EixamplaCapcaleraParteix(nou, s->punt);
    for (uint32_t k = 0; k <= n; k++) {
        const int64_t i = Vell(k);
        if (i == kNou) {
            // At a new point, the new arc starts with that point and goes on with the nv - v - 1
            // old vertices after v. At a vertex it starts with vertex v itself, which arc a's
            // range also includes: the shared vertex is written twice on purpose.
            if (s->amb_punt) {
                AfegeixPuntParteix(im, s->punt);
                im.Copia(off_a + 16ull * (v + 1), 16ull * (nv - v - 1));
            } else
                im.Copia(off_a + 16ull * v, 16ull * (nv - v));
        } else if (i == a) {
            im.Copia(off_a, 16ull * (v + 1));
            if (s->amb_punt) AfegeixPuntParteix(im, s->punt);
        } else
            im.Copia(Offset(uint32_t(i)), 16ull * NVertexs(uint32_t(i)));
    }
    if (es_3d) {
        // The first 16 bytes of the Z section's header are written as zeros and the other 16 are
        // kept from the old file.
        im.Zeros(16);
        im.Copia(zoff + 16, 16);
        const uint64_t inici_z = fi_vertexs + 32;
        for (uint32_t k = 0; k <= n; k++) {
            const int64_t i = Vell(k);
            const REGISTRE_Z *r = i == kNou ? &rz_nou : i == a ? &rz_a : nullptr;
            if (r) {
                uint8_t x[MIDA_REGISTRE_Z];
                libtop::PosaF64(x, r->zMinim);
                libtop::PosaF64(x + 8, r->zMaxim);
                libtop::PosaU32(x + 16, uint32_t(r->nValors));
                libtop::PosaU32(x + 20, r->OffsetValors);
                im.Afegeix(x, sizeof x);
            } else
                im.Copia(zoff + 32 + uint64_t(MIDA_REGISTRE_Z) * uint64_t(i), MIDA_REGISTRE_Z);
        }
        // The value offsets are corrected directly in the image below, so all the Z records have
        // to be in it by now.
        im.Buida();
        // The value offsets: after the records, in arc order; a record without values keeps its own.
        uint64_t o = inici_z + uint64_t(MIDA_REGISTRE_Z) * (n + 1);
        for (uint32_t k = 0; k <= n; k++) {
            const int64_t i = Vell(k);
            const uint64_t q = i == kNou ? q_nou : i == a ? q_a : QValors(uint32_t(i));
            if (q == 0) continue;
            libtop::PosaU32(&nou[inici_z + size_t(MIDA_REGISTRE_Z) * k + 20], uint32_t(o));
            o += 8 * q;
        }
        // The blocks must come in the order and sizes that the offsets above were counted with.
        // For cz = 2, 5 vertices, v = 2 and a new point, the new arc gets 2 interpolated values
        // and 4 copied ones, which is its q_nou of 6.
        for (uint32_t k = 0; k <= n; k++) {
            const int64_t i = Vell(k);
            if (i == kNou) {
                // A block that does not go by vertices cannot be divided, so the new arc gets a
                // full copy of it.
                if (cz < 0) im.Copia(rz_a.OffsetValors, 8 * q_nou);
                else if (cz > 0) {
                    if (s->amb_punt) {
                        AfegeixValorsParteix(im, al_punt);
                        im.Copia(rz_a.OffsetValors + 8ull * (v + 1) * uint64_t(cz), 8 * (q_nou - uint64_t(cz)));
                    } else
                        im.Copia(rz_a.OffsetValors + 8ull * v * uint64_t(cz), 8 * q_nou);
                }
            } else if (i == a) {
                if (cz < 0) im.Copia(rz_a.OffsetValors, 8 * q_a);
                else if (cz > 0) {
                    im.Copia(rz_a.OffsetValors, 8ull * (v + 1) * uint64_t(cz));
                    if (s->amb_punt) AfegeixValorsParteix(im, al_punt);
                }
            } else if (const uint64_t q = QValors(uint32_t(i)))
                im.Copia(OffsetValors(uint32_t(i)), 8 * q);
        }
    }
    im.Buida();
    // Until here all the work was in memory, so the checks above can fail without changing the
    // file.
    if (!EscriuSencerGiraArc(c->Arc.Fitxer, nom, nou, &b)) return 1;
    // Only the set's header in memory is raised. s->n_arcs keeps the old count, which
    // ParteixFitxerPoligons needs because its file still has one side record per old arc.
    c->Arc.Capcalera.nElements = n + 1;
    DescodificaRegistreArc(&s->arc_a, &nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * a]);
    DescodificaRegistreArc(&s->arc_nou, &nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * s->nou]);
    if (e) {
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid and still owned by e. NArcs rises only at the end, once the arrays have room for n
        // + 1 records.
        REGISTRE_ARC *na = static_cast<REGISTRE_ARC *>(realloc(e->Arcs, sizeof(REGISTRE_ARC) * (n + 1)));
        if (!na) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        e->Arcs = na;
        for (uint32_t k = 0; k <= n; k++) DescodificaRegistreArc(&e->Arcs[k], &nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * k]);
        if (e->ZArcs || es_3d) {
            REGISTRE_Z *nz = static_cast<REGISTRE_Z *>(realloc(e->ZArcs, sizeof(REGISTRE_Z) * (n + 1)));
            if (!nz) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            e->ZArcs = nz;
            if (es_3d)
                for (uint32_t k = 0; k <= n; k++) {
                    const uint8_t *r = &nou[fi_vertexs + 32 + size_t(MIDA_REGISTRE_Z) * k];
                    e->ZArcs[k] = REGISTRE_Z{libtop::F64(r), libtop::F64(r + 8), int32_t(libtop::U32(r + 16)), libtop::U32(r + 20)};
                }
            else {
                // The structure can hold Z records for a layer whose file has no Z section, so
                // there is nothing to decode. The records from the new arc's place on move up and
                // the new one copies arc a's. When appending, s->nou equals n and nothing moves.
                memmove(&e->ZArcs[s->nou + 1], &e->ZArcs[s->nou], sizeof(REGISTRE_Z) * (n - s->nou));
                e->ZArcs[s->nou] = e->ZArcs[a];
            }
        }
        e->NArcs = n + 1;
    }
    return 0;
}

// The node file: the new node's record and list, the old final node's list; the other lists copied as
// ranges of the old image (renumbered in place when inserting).
int ParteixFitxerNodes(CONJUNT_FITXERS_VECTOR *c, ParticioArc *s, ESTRUCTURA_TOPOLOGICA *e)
{
    const char *nom = c->Nod.NomFitxer;
    OctetsParteix b;
    if (!LlegeixSencerGiraArc(c->Nod.Fitxer, nom, &b)) return 1;
    const uint32_t m = s->n_nodes, a = s->a, nou_arc = s->nou;
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    const auto Registre = [&](uint32_t j) { return &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j]; };
    const auto NArcs = [&](uint32_t j) { return libtop::U16(Registre(j)); };
    const auto Offset = [&](uint32_t j) { return uint64_t(libtop::U32(Registre(j) + 4)); };
    // A list and its padding to 8 bytes.
    const auto Mida = [](uint64_t n_arcs) { return (4 * n_arcs + 7) / 8 * 8; };
    // The lists are counted with their padding: 3 arcs take 12 bytes and occupy 16, and 2 arcs
    // occupy exactly 8.
    uint64_t mida_llistes = 0;
    for (uint32_t j = 0; j < m; j++) {
        if (Offset(j) + 4ull * NArcs(j) > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        mida_llistes += Mida(NArcs(j));
    }
    // This number comes from the arc file, so it is compared with the node count before it is used
    // to index the node records.
    const uint32_t f = s->node_fi_vell;
    if (f >= m) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    // The old final node's list.
    std::vector<uint32_t> llista_f(NArcs(f));
    for (size_t k = 0; k < llista_f.size(); k++) {
        uint32_t x = libtop::U32(&b[Offset(f) + 4 * k]);
        // Inserting: every arc above a one higher in every list.
        if (s->insereix && x > a) x++;
        llista_f[k] = x;
    }
    uint8_t tipus_f = Registre(f)[2];
    uint16_t arcs_f = NArcs(f);
    // On a closed arc the old node is both ends, so arc a stays in its list and the new arc joins
    // it. A ring node that held only arc a goes from [a] to [a, new] and becomes a NODE_LINIA of
    // two arcs. If a ring node held another number of arcs, a message is shown, its list is kept
    // as it is and the split goes on.
    if (s->tancat) {
        if (tipus_f == NODE_ANELL) {
            tipus_f = NODE_LINIA;
            if (arcs_f == 1) llista_f.push_back(nou_arc);
            else
                MostraMissatgeError((FormataMissatge(7109) + FormataMissatge(7110, (unsigned long)a, (unsigned long)f) + "\n" +
                                     FormataMissatge(527))
                                        .c_str());
        } else
            llista_f.push_back(nou_arc);
        arcs_f = uint16_t(llista_f.size());
        s->node_fi_canviat = true;
        s->arcs_node_fi = arcs_f;
        s->tipus_node_fi = tipus_f;
    } else {
        // On an open arc the new arc takes arc a's entry, as arc a no longer reaches this node.
        // The count and type stay the same, so the node table's record needs no change. A list
        // without arc a disagrees with the arc file, and the node file is then left unwritten.
        auto it = std::find(llista_f.begin(), llista_f.end(), a);
        if (it == llista_f.end()) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
            return 1;
        }
        *it = nou_arc;
    }
    // The final node's list may have grown, and the new node's list of two arcs takes 8 bytes. For
    // a ring node, going from 1 arc to 2 still occupies 8 bytes, so the lists grow by just the new
    // node's 8.
    mida_llistes += Mida(llista_f.size()) - Mida(NArcs(f)) + 8;
    const uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * (m + 1);
    OctetsParteix nou;
    if (!ReservaImatgeCapaGiraArc(&nou, inici_llistes + mida_llistes)) return 1;
    // The header and the records as they were, then each record's list offset moved (and its fourth byte
    // zero, as a new file has it).
    nou.insert(nou.end(), b.begin(), b.begin() + int64_t(MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * m));
    libtop::PosaU32(&nou[40], m + 1);
    EixamplaCapcaleraParteix(nou, s->punt);
    uint64_t off = inici_llistes;
    for (uint32_t j = 0; j < m; j++) {
        uint8_t *r = &nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j];
        if (j == f) {
            libtop::PosaU16(r, arcs_f);
            r[2] = tipus_f;
        }
        r[3] = 0;
        libtop::PosaU32(r + 4, uint32_t(off));
        off += Mida(j == f ? llista_f.size() : NArcs(j));
    }
    // After the loop off is the place just past all the old nodes' lists. The new node's list is
    // appended last for that reason, and its record comes after the others as number m.
    const REGISTRE_NODE node_nou{2, NODE_LINIA, 0, uint32_t(off)};
    uint8_t x[MIDA_REGISTRE_NODE];
    CodificaRegistreNode(x, &node_nou);
    nou.insert(nou.end(), x, x + sizeof x);
    // The records are already in place, so from here the image only receives lists. They must
    // follow the order of the nodes, as the offsets were counted that way.
    ImatgeParteix im(b, nou);
    for (uint32_t j = 0; j < m; j++) {
        if (j == f) {
            for (uint32_t x : llista_f) {
                uint8_t y[4];
                libtop::PosaU32(y, x);
                im.Afegeix(y, 4);
            }
            im.Zeros(size_t(Mida(llista_f.size()) - 4 * llista_f.size()));
            continue;
        }
        const uint64_t o = Offset(j), bytes = 4ull * NArcs(j);
        im.Copia(o, bytes);
        im.Farciment(o + bytes, size_t(Mida(NArcs(j)) - bytes));
    }
    // Written byte by byte, lowest first, so the result does not depend on the machine's byte
    // order. Two arcs fill the 8 bytes and need no padding.
    const uint8_t llista_nou[8] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24),
                                   uint8_t(nou_arc), uint8_t(nou_arc >> 8), uint8_t(nou_arc >> 16), uint8_t(nou_arc >> 24)};
    im.Afegeix(llista_nou, sizeof llista_nou);
    im.Buida();
    // When inserting with a = 3, a list 2, 3, 7 becomes 2, 3, 8. The old final node is skipped
    // because its entries were raised when they were read, and a second pass would raise them
    // twice. The new node lies outside the loop and already has its final numbers.
    if (s->insereix)
        for (uint32_t j = 0; j < m; j++) {
            if (j == f) continue;
            uint8_t *l = &nou[libtop::U32(&nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j + 4])];
            for (uint32_t k = 0; k < NArcs(j); k++)
                if (const uint32_t x = libtop::U32(l + 4 * k); x > a) libtop::PosaU32(l + 4 * k, x + 1);
        }
    if (!EscriuSencerGiraArc(c->Nod.Fitxer, nom, nou, &b)) return 1;
    c->Nod.Capcalera.nElements = m + 1;
    if (e) {
        REGISTRE_NODE *nn = static_cast<REGISTRE_NODE *>(realloc(e->Nodes, sizeof(REGISTRE_NODE) * (m + 1)));
        if (!nn) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        e->Nodes = nn;
        // As read, the fourth byte too (the file gets a zero there).
        for (uint32_t j = 0; j <= m; j++) {
            const uint8_t *r = &nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j];
            e->Nodes[j] = REGISTRE_NODE{libtop::U16(r), r[2], j < m ? Registre(j)[3] : uint8_t(0), libtop::U32(r + 4)};
        }
        // Raised only after the array has m + 1 records.
        e->NNodes = m + 1;
    }
    return 0;
}

// ---- Tables ----

uint64_t PosicioRegistreParteix(const BDXP *t, uint32_t r)
{
    return t->OffsetPrimerRegistre + uint64_t(r) * t->BytesPerRegistre;
}

int ParteixTaulaArcs(const char *arc, const ParticioArc &s, BDXP *donada, uint32_t n_registres, char **registres)
{
    TaulaEdicioGiraArc o;
    if (!o.Obre(arc, donada)) return 1;
    uint32_t iv, ini, fi, la, lae;
    if (DonaIndexsCampsArcs(&o.bd, &iv, &ini, &fi, &la, &lae)) return 1;
    BDXP *t = o.t;
    TancaFitxerBDXP(t, -1);
    // The highest arc number after the split is n_arcs and the highest node number is n_nodes,
    // inserting or not, so these two values decide the widths. This comes before any record is
    // read, since a wider column changes the record's size and the places of its fields.
    if (!AsseguraAmpladaCamp(t, t->IdGrafic, s.n_arcs, n_registres, registres, nullptr, 0) ||
        !AsseguraAmpladaCamp(t, fi, s.n_nodes, n_registres, registres, nullptr, 0) ||
        !AsseguraAmpladaCamp(t, ini, s.n_nodes, n_registres, registres, nullptr, 0))
        return 1;
    if (!o.ObreFitxer()) return 1;
    auto Actualitza = [&](std::string &im, std::string &copia) {
        // The copy is taken before the record changes, so it keeps the old final node, while the
        // record gets the new node there. The record in turn keeps its first node. All the other
        // fields of the arc's record pass to both parts.
        copia = im;
        o.PosaEnter(im, fi, s.n_nodes);
        o.PosaEnter(im, iv, s.arc_a.N_VERTEXS);
        o.PosaReal(im, la, s.arc_a.LONG_ARC);
        if (s.amb_e) o.PosaReal(im, lae, s.long_e_a);
        o.PosaEnter(copia, t->IdGrafic, s.nou);
        o.PosaEnter(copia, ini, s.n_nodes);
        o.PosaEnter(copia, iv, s.arc_nou.N_VERTEXS);
        o.PosaReal(copia, la, s.arc_nou.LONG_ARC);
        if (s.amb_e) o.PosaReal(copia, lae, s.long_e_nou);
    };
    if (s.insereix) {
        // The copies go in before the first record of a higher arc, whose number, with every later one,
        // rises: the table, sorted by ID_GRAFIC, changes from the first record of arc a or above on.
        const CAMP_BDXP &cid = t->Camp[t->IdGrafic];
        std::string text(cid.BytesPerCamp, ' ');
        const auto IdText = [&]() -> long long { return text.find_first_not_of(' ') == std::string::npos ? -1 : atoll(text.c_str()); };
        // A binary search that reads only the ID field and stops at the first record with a number
        // of a or above. For numbers 0, 1, 1, 2, 3 and a = 1 it ends at record 1. A blank number
        // counts as -1 and so sorts before every arc.
        uint32_t primer = 0, darrer = t->nRegistres;
        while (primer < darrer) {
            const uint32_t mig = primer + (darrer - primer) / 2;
            if (!LlegeixAGiraArc(t->pfBD, PosicioRegistreParteix(t, mig) + cid.BytesAcumulats, text.data(), text.size(), t->NomFitxer)) return 1;
            if (IdText() < (long long)s.a) primer = mig + 1;
            else darrer = mig;
        }
        const size_t bpr = t->BytesPerRegistre;
        // A table out of order is renumbered by value from its first record, as it always was: a record of
        // arc a or above before the point found sends the rewrite back to the start.
        if (primer) {
            std::unique_ptr<char[]> cap(new (std::nothrow) char[size_t(primer) * bpr]);
            if (!cap) {
                MostraMissatgeErrorId(256, (unsigned long long)(size_t(primer) * bpr));
                return 1;
            }
            if (!LlegeixAGiraArc(t->pfBD, PosicioRegistreParteix(t, 0), cap.get(), size_t(primer) * bpr, t->NomFitxer)) return 1;
            for (uint32_t r = 0; r < primer; r++) {
                text.assign(&cap[size_t(r) * bpr + cid.BytesAcumulats], cid.BytesPerCamp);
                if (IdText() >= (long long)s.a) {
                    primer = 0;
                    break;
                }
            }
        }
        const size_t n_cua = t->nRegistres - primer;
        const int64_t mida = MidaFitxerGiraArc(t->pfBD, t->NomFitxer);
        if (mida < 0) return 1;
        std::unique_ptr<char[]> cua(new (std::nothrow) char[n_cua * bpr + 1]);
        std::string nous;
        try {
            nous.reserve((n_cua + 8) * bpr + 1);
        } catch (...) {
            // A failed reserve is made to look like a failed allocation, so one test covers both
            // and returns before any record is written.
            cua.reset();
        }
        if (!cua) {
            MostraMissatgeErrorId(256, (unsigned long long)(n_cua * bpr));
            return 1;
        }
        if (!LlegeixAGiraArc(t->pfBD, PosicioRegistreParteix(t, primer), cua.get(), n_cua * bpr, t->NomFitxer)) return 1;
        std::string im, copia, pendents;
        // Arc a can have several records, so their copies wait in pendents until a higher arc
        // appears. With a = 3, a tail of 3, 3, 4, 5 becomes 3, 3, 4, 4, 5, 6: the two changed
        // records, their two copies, and the old 4 and 5 one higher. Records below a, possible in
        // an unsorted table, pass unchanged.
        for (size_t r = 0; r < n_cua; r++) {
            im.assign(&cua[r * bpr], bpr);
            text.assign(im, cid.BytesAcumulats, cid.BytesPerCamp);
            const long long id = IdText();
            if (id == s.a) {
                Actualitza(im, copia);
                pendents += copia;
            } else if (id > s.a) {
                nous += pendents;
                pendents.clear();
                o.PosaEnter(im, t->IdGrafic, uint64_t(id) + 1);
            }
            nous += im;
        }
        // When arc a is the last one in the table no higher arc follows, so its copies are added
        // here.
        nous += pendents;
        nous += '\x1A';
        // The end mark was added to the text above, hence the 1 taken off before dividing by the
        // record size.
        const uint32_t n_registres_nou = uint32_t(primer + (nous.size() - 1) / bpr);
        const uint64_t fi = PosicioRegistreParteix(t, primer) + nous.size();
        // The count, the records from the first changed one on with the end mark, and a tail after them cut.
        std::vector<RangGiraArc> rangs = {{4, 4}, {PosicioRegistreParteix(t, primer), nous.size()}};
        if (uint64_t(mida) > fi) rangs.push_back({fi, UINT64_MAX});
        if (!NotaRangsGiraArc(t->NomFitxer, rangs)) return 1;
        const uint8_t compte[4] = {uint8_t(n_registres_nou), uint8_t(n_registres_nou >> 8), uint8_t(n_registres_nou >> 16),
                                   uint8_t(n_registres_nou >> 24)};
        if (!EscriuAGiraArc(t->pfBD, 4, compte, 4, t->NomFitxer) ||
            !EscriuAGiraArc(t->pfBD, PosicioRegistreParteix(t, primer), nous.data(), nous.size(), t->NomFitxer) ||
            !BuidaGiraArc(t->pfBD, t->NomFitxer))
            return 1;
        // Anything left beyond the new end is cut, so no old bytes remain after the end mark. The
        // write hook, when one is set, can refuse this step too, and the refusal is treated as a
        // failed write.
        if (uint64_t(mida) > fi &&
            ((GanxoEscripturaGiraArc && !GanxoEscripturaGiraArc()) || CanviaMidaFitxer(t->pfBD, int32_t(fi)) != 0)) {
            MostraMissatgeErrorId(68, t->NomFitxer);
            return 1;
        }
        t->nRegistres = n_registres_nou;
        return 0;
    }
    std::vector<uint32_t> del_arc;
    // The third argument is kept inside the table: with 10 records it is 9 for arc 40 and 4 for
    // arc 4, and in an empty table it is 0.
    AfegeixRegistresElementGiraArc(t, s.a, int32_t(std::min(s.a, t->nRegistres ? t->nRegistres - 1 : 0)), &del_arc);
    // The records changed and the copies appended, noted with one sync.
    if (!NotaRegistresIAfegitsGiraArc(t, del_arc, uint32_t(del_arc.size()))) return 1;
    std::vector<std::string> copies;
    // Each record of arc a is rewritten in place and yields its own copy, so a table with several
    // records per arc keeps them all for both parts. The copies are gathered first and go in at
    // the end with one call.
    for (const uint32_t r : del_arc) {
        std::string im(t->BytesPerRegistre, ' ');
        if (!LlegeixAGiraArc(t->pfBD, PosicioRegistreParteix(t, r), im.data(), im.size(), t->NomFitxer)) return 1;
        std::string copia;
        Actualitza(im, copia);
        if (!EscriuAGiraArc(t->pfBD, PosicioRegistreParteix(t, r), im.data(), im.size(), t->NomFitxer)) return 1;
        copies.push_back(copia);
    }
    return AfegeixRegistresTaulaGiraArc(t, copies) ? 0 : 1;
}

int ParteixTaulaNodes(const char *arc, const ParticioArc &s)
{
    TaulaEdicioGiraArc o;
    if (!ObreTaulaNodesGiraArc(arc, &o)) return 1;
    BDXP *t = o.t;
    uint32_t arcs_a_nod, tipus;
    if (DonaIndexsCampsNodes(t, &arcs_a_nod, &tipus)) return 1;
    TancaFitxerBDXP(t, -1);
    if (!AsseguraAmpladaCamp(t, t->IdGrafic, s.n_nodes, 0, nullptr, nullptr, 0)) return 1;
    if (s.node_fi_canviat && !AsseguraAmpladaCamp(t, arcs_a_nod, s.arcs_node_fi, 0, nullptr, nullptr, 0)) return 1;
    if (!o.ObreFitxer()) return 1;
    // Starts as spaces, so the columns that are not set below stay blank in the new node's record.
    std::string nou(t->BytesPerRegistre, ' ');
    o.PosaEnter(nou, t->IdGrafic, s.n_nodes);
    o.PosaEnter(nou, arcs_a_nod, 2);
    o.PosaEnter(nou, tipus, NODE_LINIA);
    std::vector<uint32_t> registres;
    // Only a closed arc changes the old final node's count or type. In the open case one arc took
    // another's place, so the list of records stays empty and only the new node is added.
    if (s.node_fi_canviat) AfegeixRegistresElementGiraArc(t, s.node_fi_vell, int32_t(s.node_fi_vell), &registres);
    if (!NotaRegistresIAfegitsGiraArc(t, registres, 1)) return 1;
    for (uint32_t r : registres) {
        // An index at or above ncamps means that the table lacks the column, which is then passed
        // over without an error.
        if (arcs_a_nod < t->ncamps && !EscriuEnterCellaGiraArc(t, arcs_a_nod, r, s.arcs_node_fi)) return 1;
        if (tipus < t->ncamps && !EscriuEnterCellaGiraArc(t, tipus, r, s.tipus_node_fi)) return 1;
    }
    return AfegeixRegistresTaulaGiraArc(t, {nou}) ? 0 : 1;
}

// The polygon file: a side record for the new arc, and every entry of arc a in its side polygons' lists
// made a pair with the new arc; the other lists copied as ranges of the old image. The polygons whose lists
// changed, with their new lists, go to *canviats.
int ParteixFitxerPoligons(CONJUNT_FITXERS_VECTOR *c, const ParticioArc &s, ESTRUCTURA_TOPOLOGICA *e,
                          std::vector<std::pair<uint32_t, std::vector<ENTRADA_LLISTA_ARCS>>> *canviats)
{
    const char *nom = c->Pol.NomFitxer;
    const uint8_t flags = c->Pol.Capcalera.flags;
    if ((flags & VEC_POL_GRUPS) && !(flags & VEC_ESTRUCTURAT)) {
        MostraMissatgeErrorId(7305);
        return 1;
    }
    OctetsParteix b;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, nom, &b)) return 1;
    // This has to be the old arc count. The arc header in memory already says one more, but the
    // polygon file still has a side record for each old arc, and the polygon records start right
    // after those.
    const uint32_t n = s.n_arcs, p = c->Pol.Capcalera.nElements;
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n;
    if (b.size() < inici + uint64_t(MIDA_REGISTRE_POLIGON) * p) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    const auto Registre = [&](uint32_t k) { return &b[inici + size_t(MIDA_REGISTRE_POLIGON) * k]; };
    const auto NArcs = [&](uint32_t k) { return libtop::U32(Registre(k) + 32); };
    const auto Offset = [&](uint32_t k) { return uint64_t(libtop::U32(Registre(k) + 44)); };
    // A list and its padding to 8 bytes.
    const auto Mida = [](uint64_t n_arcs) { return (uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * n_arcs + 7) / 8 * 8; };
    uint64_t mida_llistes = 0;
    for (uint32_t k = 0; k < p; k++) {
        if (Offset(k) + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * NArcs(k) > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        mida_llistes += Mida(NArcs(k));
    }
    const uint8_t *costats = &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_COSTATS_ARC) * s.a];
    const int32_t esquerre = int32_t(libtop::U32(costats)), dret = int32_t(libtop::U32(costats + 4));
    // The values -1 and -2 are not polygon numbers and are passed over. A polygon on both sides of
    // the arc is kept once, because the loop below replaces every entry of arc a in its list and a
    // second turn would work from the old list again.
    std::vector<uint32_t> side;
    for (int32_t q : {esquerre, dret})
        if (q != -1 && q != -2) {
            if (q < 0 || uint32_t(q) >= p) {
                MostraMissatgeErrorId(20, nom);
                return 1;
            }
            if (std::find(side.begin(), side.end(), uint32_t(q)) == side.end()) side.push_back(uint32_t(q));
        }
    // The changed polygons' records, with their new counts.
    std::vector<REGISTRE_POLIGON> canviats_pol;
    for (uint32_t q : side) {
        REGISTRE_POLIGON pol{};
        DescodificaRegistrePoligon(&pol, Registre(q));
        std::vector<ENTRADA_LLISTA_ARCS> nova;
        bool trobat = false;
        for (uint32_t i = 0; i < NArcs(q); i++) {
            ENTRADA_LLISTA_ARCS x;
            DescodificaEntradaLlistaArcs(&x, &b[Offset(q) + size_t(MIDA_ENTRADA_LLISTA_ARCS) * i]);
            if (x.arc != s.a) {
                nova.push_back(x);
                continue;
            }
            trobat = true;
            // The pair must follow the ring's direction. If the new arc is 9, the list 2, 5, 7 cut
            // at arc 5 becomes 2, 5, 9, 7, or 2, 9, 5, 7 when arc 5 is walked in reverse. The mark
            // that closes a ring stays only on the second of the pair, or the ring would end
            // halfway.
            ENTRADA_LLISTA_ARCS u = x, d = x;
            u.flags &= uint8_t(~LLISTA_ARC_TANCA_ANELL);
            if (x.flags & LLISTA_ARC_INVERTIT) u.arc = s.nou;
            else d.arc = s.nou;
            nova.push_back(u);
            nova.push_back(d);
            pol.N_ARCS++;
            // The count of exterior arcs rises only for an exterior entry, and a count of -1 is
            // left as it is.
            if ((x.flags & LLISTA_ARC_EXTERIOR) && pol.NArcsExterior != -1) pol.NArcsExterior++;
        }
        // The side record names this polygon, yet its list lacks the arc. The two disagree, so
        // nothing is written to the polygon file.
        if (!trobat) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
            return 1;
        }
        mida_llistes += Mida(nova.size()) - Mida(NArcs(q));
        canviats_pol.push_back(pol);
        canviats->emplace_back(q, std::move(nova));
    }
    const auto Canviat = [&](uint32_t k) -> int {
        // At most two polygons can be here, one per side of the arc, so a plain search is enough.
        for (size_t i = 0; i < canviats->size(); i++)
            if ((*canviats)[i].first == k) return int(i);
        return -1;
    };
    // The header and the side records, then the new arc's (a copy of the cut arc's); the polygon records
    // with their list offsets moved, and the lists.
    const uint64_t inici_nou = inici + MIDA_COSTATS_ARC, inici_llistes = inici_nou + uint64_t(MIDA_REGISTRE_POLIGON) * p;
    if (inici_llistes + mida_llistes > UINT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return 1;
    }
    OctetsParteix nou;
    if (!ReservaImatgeCapaGiraArc(&nou, inici_llistes + mida_llistes)) return 1;
    nou.insert(nou.end(), b.begin(), b.begin() + int64_t(inici));
    // The new arc runs the same way as arc a and so has the same polygons on each side. Its record
    // goes after all the others, which is right only for an arc numbered last: ParteixArcConjunt
    // refuses to insert in a layer with polygons.
    nou.insert(nou.end(), costats, costats + MIDA_COSTATS_ARC);
    nou.insert(nou.end(), b.begin() + int64_t(inici), b.begin() + int64_t(inici + uint64_t(MIDA_REGISTRE_POLIGON) * p));
    uint64_t off = inici_llistes;
    for (uint32_t k = 0; k < p; k++) {
        uint8_t *r = &nou[inici_nou + size_t(MIDA_REGISTRE_POLIGON) * k];
        const int i = Canviat(k);
        // A changed polygon's record is encoded again with its new counts, while the others only
        // need their list offset moved. The lists appended below must keep this order.
        if (i >= 0) {
            canviats_pol[size_t(i)].OffsetLlistaArcs = uint32_t(off);
            CodificaRegistrePoligon(r, &canviats_pol[size_t(i)]);
            off += Mida((*canviats)[size_t(i)].second.size());
        } else {
            libtop::PosaU32(r + 44, uint32_t(off));
            off += Mida(NArcs(k));
        }
    }
    ImatgeParteix im(b, nou);
    for (uint32_t k = 0; k < p; k++) {
        if (const int i = Canviat(k); i >= 0) {
            const std::vector<ENTRADA_LLISTA_ARCS> &l = (*canviats)[size_t(i)].second;
            for (const ENTRADA_LLISTA_ARCS &x : l) {
                uint8_t y[MIDA_ENTRADA_LLISTA_ARCS];
                CodificaEntradaLlistaArcs(y, &x);
                im.Afegeix(y, sizeof y);
            }
            im.Zeros(size_t(Mida(l.size()) - uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * l.size()));
            continue;
        }
        const uint64_t o = Offset(k), bytes = uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * NArcs(k);
        im.Copia(o, bytes);
        im.Farciment(o + bytes, size_t(Mida(NArcs(k)) - bytes));
    }
    im.Buida();
    if (!EscriuSencerGiraArc(c->Pol.Fitxer, nom, nou, &b)) return 1;
    // The caller's polygons are refreshed only when the structure holds as many as the file, since
    // a split never changes their number.
    if (e && e->Poligons && e->NPoligons == p)
        for (uint32_t k = 0; k < p; k++) DescodificaRegistrePoligon(&e->Poligons[k], &nou[inici_nou + size_t(MIDA_REGISTRE_POLIGON) * k]);
    return 0;
}

// n_vertexs: every arc's vertex count after the split.
int ParteixTaulaPoligons(const char *pol, BDXP *donada, const std::vector<uint32_t> &n_vertexs,
                         const std::vector<std::pair<uint32_t, std::vector<ENTRADA_LLISTA_ARCS>>> &canviats)
{
    TaulaEdicioGiraArc o;
    if (!o.Obre(pol, donada)) return 1;
    uint32_t iv, n_arcs;
    if (DonaIndexsCampsPoligons(&o.bd, &iv, nullptr, nullptr, nullptr, nullptr, &n_arcs, nullptr)) return 1;
    BDXP *t = o.t;
    if (iv >= t->ncamps && n_arcs >= t->ncamps) return 0;
    std::vector<std::pair<uint32_t, uint32_t>> valors; // N_ARCS, N_VERTEXS per changed polygon
    for (const auto &[q, llista] : canviats) {
        uint64_t v = 0;
        for (const ENTRADA_LLISTA_ARCS &x : llista) {
            // Each arc counts one vertex less than it has, as its last is the next arc's first,
            // and each ring adds one for its closing vertex. A ring of one arc with 5 vertices
            // gives 4 + 1 = 5. Cut at vertex 2 it gives 2 + 2 + 1 = 5, and at a new point after it
            // 3 + 2 + 1 = 6.
            v += x.arc < n_vertexs.size() && n_vertexs[x.arc] ? n_vertexs[x.arc] - 1 : 0;
            if (x.flags & LLISTA_ARC_TANCA_ANELL) v++;
        }
        valors.emplace_back(uint32_t(llista.size()), uint32_t(v));
        TancaFitxerBDXP(t, -1);
        if (!AsseguraAmpladaCamp(t, n_arcs, valors.back().first, 0, nullptr, nullptr, 0) ||
            !AsseguraAmpladaCamp(t, iv, valors.back().second, 0, nullptr, nullptr, 0))
            return 1;
    }
    // Opened again only after all the widening, so the cells below are written at their final
    // places.
    if (!o.ObreFitxer()) return 1;
    // Every polygon's records found and noted with one sync before the first is written.
    std::vector<std::vector<uint32_t>> registres(canviats.size());
    std::vector<uint32_t> tots;
    for (size_t i = 0; i < canviats.size(); i++) {
        const uint32_t q = canviats[i].first;
        AfegeixRegistresElementGiraArc(t, q, int32_t(q), &registres[i]);
        tots.insert(tots.end(), registres[i].begin(), registres[i].end());
    }
    if (!NotaRegistresGiraArc(t, tots)) return 1;
    for (size_t i = 0; i < canviats.size(); i++)
        for (uint32_t r : registres[i]) {
            if (n_arcs < t->ncamps && !EscriuEnterCellaGiraArc(t, n_arcs, r, valors[i].first)) return 1;
            if (iv < t->ncamps && !EscriuEnterCellaGiraArc(t, iv, r, valors[i].second)) return 1;
        }
    return BuidaGiraArc(t->pfBD, t->NomFitxer) ? 0 : 1;
}

} // namespace

int ParteixArcConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
                      BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs,
                      uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                      const uint8_t *opcions)
{
    (void)primer_registre;
    // The polygon file stays out of this first opening, which serves the arc and node files. It is
    // opened alone later, after the arc and node tables are done.
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    p.Obre[SLOT_CONJUNT_POL] = 0;
    p.ExigeixEstructura = 0;
    if (ObreConjuntFitxersVector(c, e, &p)) return 1;
    // Valid only while this opening lasts: after the set is closed further down, failures return 1
    // directly.
    auto Falla = [&] {
        TancaConjuntFitxersVector(c, &p);
        return 1;
    };
    // Inserting the new arc after the cut one renumbers the arcs above it: not done in a layer with polygons.
    const bool insereix = opcions && (opcions[1] & OPCIO2_INSEREIX_ARC);
    if (insereix && c->TePoligons && !EsCadenaBuida(c->Pol.NomFitxer)) {
        MostraMissatgeErrorId(508);
        return Falla();
    }
    if (a >= c->Arc.Capcalera.nElements) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return Falla();
    }
    uint8_t r[MIDA_REGISTRE_ARC];
    REGISTRE_ARC arc{};
    if (!LlegeixAGiraArc(c->Arc.Fitxer, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * a, r, sizeof r, c->Arc.NomFitxer))
        return Falla();
    DescodificaRegistreArc(&arc, r);
    // The test for fewer than 2 vertices comes first so that the unsigned subtraction cannot wrap.
    // With 5 vertices v may go up to 3, which leaves at least vertex 4 for the second part.
    if (arc.N_VERTEXS < 2 || v > arc.N_VERTEXS - 2) {
        MostraMissatgeError(FormataText("i_vrt > %s-2", FormataMissatge(383).c_str()).c_str());
        return Falla();
    }
    // A cut at vertex 0 would leave the first part with a single vertex. With a point, v = 0 is
    // allowed, because the point then becomes that part's second vertex.
    if (!punt && v == 0) {
        MostraMissatgeError("i_vrt < 1");
        return Falla();
    }
    ParticioArc s;
    s.a = a;
    s.v = v;
    s.n_arcs = c->Arc.Capcalera.nElements;
    s.n_nodes = c->Nod.Capcalera.nElements;
    s.insereix = insereix;
    s.nou = insereix ? a + 1 : s.n_arcs;
    s.amb_punt = punt != nullptr;
    if (punt) s.punt = *punt;
    const bool amb_poligons = c->TePoligons && c->Pol.NomFitxer[0];
    s.vol_n_vertexs = amb_poligons;
    // Without a point, the cut vertex (the new arc's first) is found there.
    if (ParteixFitxerArcs(c, &s, transformacio, e)) return Falla();
    // This must follow the arc file, which supplies the old final node, whether the arc was
    // closed, and the cut point. If it fails, the arc file has already been written and is not put
    // back here.
    if (ParteixFitxerNodes(c, &s, e)) return Falla();
    TancaConjuntFitxersVector(c, &p);
    if (ParteixTaulaArcs(c->Arc.NomFitxer, s, taula_arcs, n_registres, registres)) return 1;
    if (ParteixTaulaNodes(c->Arc.NomFitxer, s)) return 1;
    if (amb_poligons) {
        PETICIO_OBERTURA pp;
        memset(&pp, 0, sizeof pp);
        pp.Obre[SLOT_CONJUNT_POL] = 1;
        strcpy(pp.Mode[SLOT_CONJUNT_POL], "r+b");
        if (ObreConjuntFitxersVector(c, nullptr, &pp)) return 1;
        std::vector<std::pair<uint32_t, std::vector<ENTRADA_LLISTA_ARCS>>> canviats;
        // canviats carries the new lists on to the polygon table, which needs them together with
        // the vertex counts collected from the arc file.
        const int rp = ParteixFitxerPoligons(c, s, e, &canviats);
        TancaConjuntFitxersVector(c, &pp);
        if (rp) return 1;
        if (ParteixTaulaPoligons(c->Pol.NomFitxer, taula_pol, s.n_vertexs, canviats)) return 1;
    }
    // The caller's copies are brought up to date last, when the files, the tables and the
    // structure already hold the split.
    return ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, nullptr, e);
}

int ParteixArcFitxers(const char *pol, const char *arc, uint32_t a, uint32_t v, const OPCIONS_PARTEIX_ARC *o)
{
    const OPCIONS_PARTEIX_ARC per_defecte;
    // A null options record means a split at vertex v with the default options.
    if (!o) o = &per_defecte;
    EdicioCapaGiraArc edicio(pol, arc);
    uint32_t mida_registre = 0;
    if (!edicio.Prepara(EDICIO_ARC | EDICIO_NOD | EDICIO_TAULA_ARCS | EDICIO_TAULA_NODES | EDICIO_POL | EDICIO_TAULA_POLIGONS) ||
        !edicio.Acompanya(o->TaulaArcs) || !edicio.Acompanya(o->TaulaPoligons) || !edicio.GuardaEstructura(o->Estructura) ||
        !edicio.TaulesSonCopies(true, &mida_registre))
        return 1;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    // The caller's record images follow a widened column only once the edit is made.
    CopiesRegistresGiraArc copies_registres;
    std::vector<char *> &copies = copies_registres.v;
    // Filled with nulls first, so that if an allocation fails midway the entries not yet made are
    // null and not stray pointers.
    copies.assign(o->NRegistres, nullptr);
    for (uint32_t i = 0; i < o->NRegistres; i++) {
        // At least one byte is asked for, so a null result can only mean that memory ran out, not
        // that the size was zero.
        copies[i] = static_cast<char *>(malloc(mida_registre ? mida_registre : 1));
        if (!copies[i]) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        memcpy(copies[i], o->Registres[i], mida_registre);
    }
    // The tables and the copies to refresh are passed as null because they belong to the caller:
    // the tables were handed to the edit with Acompanya, and the copies are refreshed only after
    // Confirma succeeds.
    if (ParteixArcConjunt(&c, a, v, o->Punt, nullptr, nullptr, o->NRegistres, copies.data(), o->PrimerRegistre,
                          o->Transformacio, nullptr, nullptr, nullptr, o->Estructura, o->Opcions))
        return 1;
    if (edicio.Confirma()) return 1;
    // The caller gets the images that match any widened column, and its old ones stay in
    // copies_registres. Before Confirma a failure returns with the caller's own images untouched.
    for (uint32_t i = 0; i < o->NRegistres; i++) std::swap(o->Registres[i], copies[i]);
    return ActualitzaCopiesArcsIPoligons(o->CopiesArcs, o->NCopiesArcs, o->CopiesPoligons, nullptr, o->Estructura);
}

// The arguments of a split in the options record.
static OPCIONS_PARTEIX_ARC OpcionsParteixArcDeArguments(const PUNT_2D *punt, BDXP *taula_pol, BDXP *taula_arcs,
                                                       uint32_t n_registres, char **registres,
                                                       int32_t primer_registre,
                                                       const TRANSFORMACIO_COORD *transformacio,
                                                       COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                                                       COPIA_REGISTRE_POLIGON **copies_pol,
                                                       ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    OPCIONS_PARTEIX_ARC o;
    // Only pointers are stored, so what they point to must last as long as the options record is
    // used.
    o.Punt = punt;
    o.TaulaPoligons = taula_pol;
    o.TaulaArcs = taula_arcs;
    o.NRegistres = n_registres;
    o.Registres = registres;
    o.PrimerRegistre = primer_registre;
    o.Transformacio = transformacio;
    o.CopiesArcs = copies_arcs;
    o.NCopiesArcs = n_copies_arcs;
    o.CopiesPoligons = copies_pol;
    o.Estructura = e;
    o.Opcions = opcions;
    return o;
}

int ParteixArcFitxers(const char *pol, const char *arc, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
                      BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs,
                      uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                      const uint8_t *opcions)
{
    const OPCIONS_PARTEIX_ARC o = OpcionsParteixArcDeArguments(punt, taula_pol, taula_arcs, n_registres, registres,
                                                               primer_registre, transformacio, copies_arcs,
                                                               n_copies_arcs, copies_pol, e, opcions);
    return ParteixArcFitxers(pol, arc, a, v, &o);
}

int ParteixArc(const char *pol, const char *arc, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
               BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
               const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
               COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(arc, false);
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_PARTEIX_ARC, pol);
        par.Cos.Element = a;
        par.Cos.Valor1 = v;
        // Tells the two kinds of cut apart: 0 when there is a point, 1 when the cut is at vertex
        // v.
        par.Cos.Valor2 = punt ? 0 : 1;
        par.Cos.PuntTall = const_cast<PUNT_2D *>(punt);
        par.Cos.TaulaPoligons = taula_pol;
        par.Cos.TaulaArcs = taula_arcs;
        par.Cos.NRegistres = n_registres;
        par.Cos.Registres = registres;
        // The field is unsigned, so a negative record number is stored wrapped: -1 becomes
        // 4294967295.
        par.Cos.Valor11 = uint32_t(primer_registre);
        par.Cos.NCopiesArcs = n_copies_arcs;
        par.Cos.CopiesArcs = copies_arcs;
        par.Cos.CopiesPoligons = copies_pol;
        desat = DesaPasOperacio(&par, opcions);
    }
    const OPCIONS_PARTEIX_ARC o = OpcionsParteixArcDeArguments(punt, taula_pol, taula_arcs, n_registres, registres,
                                                               primer_registre, transformacio, copies_arcs,
                                                               n_copies_arcs, copies_pol, e, opcions);
    const int r = ParteixArcFitxers(pol, arc, a, v, &o);
    // Runs after a failed split as well as a successful one, and before the step is marked as
    // discarded.
    AcabaPasDesferPendent();
    if (r) {
        // Only a step saved by this call may be discarded. Without this test, a failure with
        // nothing saved would mark the step of an earlier operation.
        if (desat) MarcaDarrerPasDescartat();
        // TractaErrorOperacio decides from the options how the failure is reported, so a return of
        // 0 does not by itself prove that the arc was split.
        return TractaErrorOperacio(opcions) ? 0 : 1;
    }
    return 0;
}
