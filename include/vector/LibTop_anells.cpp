// Rings of polygons: a polygon's arc list walked into closed rings, a layer's rings in shared blocks, and the
// summary of a polygon file.
#include "vector/LibTop_anells.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <windows.h>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/elements_vector_bytes.h"
#include "geometry/env.h"
#include "geometry/geometri.h"
#include "metadata/srhciclat.h"
#include "vector/LibTop_topologia.h"

using namespace libtop;

namespace {

const uint32_t kVertexsInicials = 2000;
const uint32_t kAnellsInicials = 500;
const uint32_t kCreixementAnells = 20;
// Above this many vertices an outer ring gets block envelopes before its holes are placed in it.
const uint32_t kVertexsAmbBlocs = 1000;
// Arcs of a polygon that do not meet (polygon, arc), and a vertex that is not finite (polygon, vertex, arc).
const unsigned MSG_ANELL_POLIGON_OBERT = 7094;
const unsigned MSG_COORDENADA_NO_FINITA_POLIGON = 7095;

int64_t MidaFitxerLibTopAnells(FILE *f) { return _fseeki64(f, 0, SEEK_END) == 0 ? (int64_t)_ftelli64(f) : -1; }

// Reads of one stream through a few aligned blocks, so that walking a layer polygon after polygon makes a
// system call every few hundred polygons instead of several per polygon. The blocks and the file's length
// are kept from one call to the next while the stream is the same one and stands where the last call left
// it; a walk that starts with fresh buffers, and AlliberaAnellsPoligon, forget them. Reads as long as a
// block go straight to the stream. Every read is checked against the length measured when the stream was
// taken up.
class LectorBlocs {
  public:
    static const uint32_t kMidaBloc = 16 * 1024;
    static const int kBlocs = 16;

    // Takes the stream up, keeping what is held when it was left as it stands. False when it cannot be measured.
    bool Pren(FILE *f)
    {
        if (f != f_ || posicio_ < 0 || _ftelli64(f) != posicio_) {
            Oblida();
            f_ = f;
            mida_ = f ? MidaFitxerLibTopAnells(f) : 0;
        }
        return mida_ >= 0;
    }
    // Records where the stream stands, for the next call.
    void Deixa()
    {
        if (f_) posicio_ = _ftelli64(f_);
    }
    void Oblida()
    {
        f_ = nullptr;
        mida_ = posicio_ = -1;
        for (Bloc &b : blocs_) b.inici = -1;
    }
    int64_t Mida() const { return mida_; }
    bool Llegeix(uint64_t offset, void *buffer, size_t n)
    {
        if (!f_ || mida_ < 0 || offset > (uint64_t)mida_ || n > (uint64_t)mida_ - offset) return false;
        if (n >= kMidaBloc) return LlegeixAPosicio(f_, offset, buffer, n);
        uint8_t *desti = (uint8_t *)buffer;
        while (n) {
            const Bloc *b = DonaBloc(offset - offset % kMidaBloc);
            if (!b) return false;
            size_t dins = (size_t)(offset - (uint64_t)b->inici), k = std::min(n, (size_t)b->n - dins);
            if (dins >= b->n) return false;
            memcpy(desti, b->dades.data() + dins, k);
            desti += k;
            offset += k;
            n -= k;
        }
        return true;
    }

  private:
    struct Bloc {
        int64_t inici = -1;
        uint32_t n = 0;
        uint64_t us = 0;
        std::vector<uint8_t> dades;
    };
    const Bloc *DonaBloc(uint64_t inici)
    {
        Bloc *vell = &blocs_[0];
        for (Bloc &b : blocs_) {
            if (b.inici == (int64_t)inici) {
                b.us = ++rellotge_;
                return &b;
            }
            if (b.us < vell->us) vell = &b;
        }
        vell->inici = -1;
        vell->n = (uint32_t)std::min<uint64_t>(kMidaBloc, (uint64_t)mida_ - inici);
        vell->dades.resize(kMidaBloc);
        if (!LlegeixAPosicio(f_, inici, vell->dades.data(), vell->n)) return nullptr;
        vell->inici = (int64_t)inici;
        vell->us = ++rellotge_;
        return vell;
    }
    FILE *f_ = nullptr;
    int64_t mida_ = -1, posicio_ = -1;
    uint64_t rellotge_ = 0;
    Bloc blocs_[kBlocs];
};

// The readers of the polygon and arc streams of the walks of this thread.
struct LectorsAnells {
    LectorBlocs pol, arc;
    void Oblida()
    {
        pol.Oblida();
        arc.Oblida();
    }
};
thread_local LectorsAnells g_lectors;

// An entry of the arc list with what the walk needs of its arc.
struct EntradaAnell {
    uint8_t flags;
    uint32_t arc;
    uint32_t nv;
    uint32_t offset;
};

// What a polygon's arc list makes of the files, checked before anything is sized or read.
struct LlistaPoligon {
    std::vector<uint8_t> bytes;
    std::vector<EntradaAnell> entrades;
    uint64_t NVertexs = 0; // in rings, closing vertices included
    uint32_t NAnells = 0;
    uint32_t NExteriors = 0;
    uint32_t NPolig = 0;
};

// Where a polygon's vertices may come from: the arc count and the arc file's length. A legitimate polygon
// walks each arc at most twice, so it gathers fewer vertices than the arc file holds bytes / 8. Every list,
// record and vertex is read within the files' lengths.
struct Fitxers {
    LectorBlocs &pol;
    LectorBlocs &arc;
    const REGISTRE_ARC *arcs;
    const REGISTRE_POLIGON *poligons;
    uint32_t NArcs = 0;
    int64_t MidaPol = -1;
    int64_t MidaArc = -1;
    bool Prepara(FILE *fpol, FILE *farc)
    {
        uint8_t b[4];
        if (!pol.Pren(fpol) || !arc.Pren(farc) || !arc.Llegeix(40, b, 4)) return false;
        MidaPol = pol.Mida();
        MidaArc = arc.Mida();
        NArcs = U32(b);
        return true;
    }
    void Deixa()
    {
        pol.Deixa();
        arc.Deixa();
    }
    uint64_t MaxVertexs() const { return (uint64_t)MidaArc / 8; }
};

// The polygon's record fields that the walk needs, and its list decoded and checked. False when the files
// do not hold what it names.
bool LlegeixLlistaPoligon(const Fitxers &fx, uint32_t poligon, LlistaPoligon *l)
{
    uint32_t n_arcs, offset;
    if (fx.poligons) {
        n_arcs = fx.poligons[poligon].N_ARCS;
        offset = fx.poligons[poligon].OffsetLlistaArcs;
        l->NPolig = fx.poligons[poligon].N_POLIG;
    } else {
        uint8_t b[MIDA_REGISTRE_POLIGON];
        uint64_t on = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_COSTATS_ARC * fx.NArcs +
                      (uint64_t)MIDA_REGISTRE_POLIGON * poligon;
        if (!fx.pol.Llegeix(on, b, sizeof b)) return false;
        n_arcs = U32(b + 32);
        l->NPolig = U32(b + 40);
        offset = U32(b + 44);
    }
    l->entrades.clear();
    l->NVertexs = 0;
    l->NAnells = l->NExteriors = 0;
    if (n_arcs == 0) return true;
    // A count that the file cannot hold sizes nothing.
    const uint64_t mida = (uint64_t)MIDA_ENTRADA_LLISTA_ARCS * n_arcs;
    if (offset > (uint64_t)fx.MidaPol || mida > (uint64_t)fx.MidaPol - offset) return false;
    l->bytes.resize((size_t)mida);
    if (!fx.pol.Llegeix(offset, l->bytes.data(), (size_t)mida)) return false;
    l->entrades.resize(n_arcs);
    for (uint32_t k = 0; k < n_arcs; k++) {
        EntradaAnell &e = l->entrades[k];
        const uint8_t *p = &l->bytes[(size_t)k * MIDA_ENTRADA_LLISTA_ARCS];
        e.flags = p[0];
        e.arc = U32(p + 1);
        if (e.arc >= fx.NArcs) return false;
        if (fx.arcs) {
            e.nv = fx.arcs[e.arc].N_VERTEXS;
            e.offset = fx.arcs[e.arc].OffsetPrimerVertex;
        } else {
            uint8_t b[8];
            if (!fx.arc.Llegeix(MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_ARC * e.arc + 32, b, 8))
                return false;
            e.nv = U32(b);
            e.offset = U32(b + 4);
        }
        if (e.nv == 0 || (uint64_t)fx.MidaArc < e.offset || ((uint64_t)fx.MidaArc - e.offset) / 16 < e.nv)
            return false;
        if (e.flags & LLISTA_ARC_TANCA_ANELL) {
            l->NVertexs += e.nv;
            l->NAnells++;
            if (e.flags & LLISTA_ARC_EXTERIOR) l->NExteriors++;
        } else {
            l->NVertexs += e.nv - 1;
        }
        if (l->NVertexs > fx.MaxVertexs()) return false;
    }
    // Every ring closes: a list that ends inside a ring is not a polygon.
    return (l->entrades.back().flags & LLISTA_ARC_TANCA_ANELL) != 0;
}

uint32_t CapacitatReal(const void *p, size_t mida)
{
    if (!p) return 0;
    HGLOBAL h = GlobalHandle(p);
    uint64_t n = h ? GlobalSize(h) / mida : 0;
    return n > UINT32_MAX ? UINT32_MAX : (uint32_t)n;
}

// The buffer at n elements (new ones zeroed), its content kept; false with the old buffer kept.
template <class T> bool Dimensiona(T **p, uint64_t n, uint32_t *capacitat)
{
    if (n == 0) n = 1;
    if (n > UINT32_MAX || n > SIZE_MAX / sizeof(T)) return false;
    void *q;
    if (*p) {
        q = ReassignaMemoriaGlobal(*p, (size_t)n * sizeof(T), GMEM_MOVEABLE | GMEM_ZEROINIT);
    } else {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (size_t)n * sizeof(T));
        q = h ? GlobalLock(h) : nullptr;
        if (h && !q) GlobalFree(h);
    }
    if (!q) return false;
    *p = (T *)q;
    *capacitat = (uint32_t)n;
    return true;
}

template <class T> void Allibera(T **p)
{
    if (p && *p) AlliberaMemoriaGlobal(*p);
    if (p) *p = nullptr;
}

// The vertices already held in the ring-count buffer, kept from the last call so that appending polygon
// after polygon does not add up every earlier ring again.
struct SumaAnells {
    const uint32_t *bloc = nullptr;
    uint32_t n = 0;
    uint64_t vertexs = 0;
};
thread_local SumaAnells g_suma;

uint64_t VertexsDeAnells(const uint32_t *n_vertexs_anell, uint32_t n)
{
    uint32_t i = 0;
    uint64_t s = 0;
    if (g_suma.bloc == n_vertexs_anell && g_suma.n <= n) {
        i = g_suma.n;
        s = g_suma.vertexs;
    }
    for (; i < n; i++) s += n_vertexs_anell[i];
    return s;
}

void RecordaAnells(const uint32_t *n_vertexs_anell, uint32_t n, uint64_t vertexs)
{
    g_suma.bloc = n_vertexs_anell;
    g_suma.n = n;
    g_suma.vertexs = vertexs;
}

// Reads nv vertices at the file offset into v, decoded from little-endian in place.
bool LlegeixVertexs(LectorBlocs &farc, uint32_t offset, uint32_t nv, PUNT_2D *v)
{
    if (!farc.Llegeix(offset, v, (size_t)nv * 16)) return false;
    if constexpr (std::endian::native == std::endian::little) return true; // already in the machine's order
    uint8_t *b = (uint8_t *)v;
    for (size_t k = 0; k < (size_t)nv * 2; k++) {
        double d = F64(b + 8 * k);
        memcpy(b + 8 * k, &d, 8);
    }
    return true;
}

int32_t IndexPropi(const EntradaAnell &e, uint32_t k)
{
    return (int32_t)((e.flags & LLISTA_ARC_INVERTIT) ? e.nv - 1 - k : k);
}

ENVOLUPANT EnvolupantAnell(const PUNT_2D *v, uint32_t n)
{
    ENVOLUPANT e{v[0].x, v[0].x, v[0].y, v[0].y};
    for (uint32_t k = 1; k < n; k++) {
        AmpliaEnvolupantAmbPunt(&v[k], &e);
    }
    return e;
}

// Gives every hole among the rings from `primer` on the first outer ring, in ring order, that holds its first
// vertex inside or on its boundary. Envelopes pass over the outer rings far from a hole, and block envelopes
// keep large outer rings from being walked whole for every hole.
bool AssignaForats(const PUNT_2D *v, const uint32_t *nva, INDICADOR_ANELL *ind, uint32_t primer, uint32_t n,
                   uint64_t vertex_primer)
{
    std::vector<uint64_t> inici(n - primer);
    std::vector<uint32_t> exteriors;
    bool hi_ha_forats = false;
    uint64_t s = vertex_primer;
    for (uint32_t r = primer; r < n; r++) {
        inici[r - primer] = s;
        s += nva[r];
        if (ind[r].exterior)
            exteriors.push_back(r);
        else
            hi_ha_forats = true;
    }
    if (!hi_ha_forats || exteriors.empty()) return true;
    std::vector<ENVOLUPANT> env(exteriors.size());
    for (size_t k = 0; k < exteriors.size(); k++)
        env[k] = EnvolupantAnell(v + inici[exteriors[k] - primer], nva[exteriors[k]]);
    std::vector<ENVOLUPANTS_BLOCS> blocs(exteriors.size());
    std::vector<bool> amb_blocs(exteriors.size(), false);
    bool ok = true;
    const double t = TOLERANCIA_ANELL_EXTERIOR;
    for (uint32_t r = primer; r < n && ok; r++) {
        if (ind[r].exterior || nva[r] == 0) continue;
        const PUNT_2D &p = v[inici[r - primer]];
        for (size_t k = 0; k < exteriors.size(); k++) {
            const ENVOLUPANT &e = env[k];
            if (!(e.MinX - t <= p.x && p.x <= e.MaxX + t && e.MinY - t <= p.y && p.y <= e.MaxY + t)) continue;
            uint32_t x = exteriors[k];
            const PUNT_2D *vx = v + inici[x - primer];
            if (nva[x] > kVertexsAmbBlocs && !amb_blocs[k]) {
                memset(&blocs[k], 0, sizeof blocs[k]);
                amb_blocs[k] = true;
                if (!CreaEnvolupantsPerBlocs(&blocs[k], vx, &nva[x], 1)) {
                    ok = false;
                    break;
                }
            }
            int dins = PuntDinsPoligon(vx, &nva[x], 1, &p, amb_blocs[k] ? &blocs[k] : nullptr, t);
            if (dins == DINS_POLIGON || dins == SOBRE_VORA_POLIGON) {
                ind[r].AnellExterior = (int32_t)x;
                break;
            }
        }
    }
    for (size_t k = 0; k < exteriors.size(); k++)
        if (amb_blocs[k]) AlliberaEnvolupantsPerBlocs(&blocs[k]);
    return ok;
}

// The caller's buffers of a walk, and their capacities.
struct BuffersAnells {
    PUNT_2D **vertexs;
    uint32_t **n_vertexs_anell;
    double **z;                   // null: not asked for
    INDICADOR_ANELL **indicadors; // null: not asked for
    ORIGEN_VERTEX_ANELL **origens; // null: not asked for
    CAPACITAT_ANELLS &cap;
};

// The capacities, seeded from the caller's; none is trusted beyond the block it describes.
void LimitaCapacitatsAnells(BuffersAnells &b, const uint32_t *capacitat_vertexs, const uint32_t *capacitat_anells)
{
    CAPACITAT_ANELLS &cap = b.cap;
    cap.CreixementMinim = CREIXEMENT_MINIM_ANELLS;
    if (capacitat_vertexs) {
        cap.NVertexs = cap.NZ = *capacitat_vertexs;
        if (b.origens) cap.NOrigens = *capacitat_vertexs;
    }
    if (capacitat_anells) {
        cap.NAnells = *capacitat_anells;
        if (b.indicadors) cap.NIndicadors = *capacitat_anells;
    }
    cap.NVertexs = std::min(cap.NVertexs, CapacitatReal(*b.vertexs, sizeof(PUNT_2D)));
    cap.NAnells = std::min(cap.NAnells, CapacitatReal(*b.n_vertexs_anell, sizeof(uint32_t)));
    if (b.z) cap.NZ = std::min(cap.NZ, CapacitatReal(*b.z, sizeof(double)));
    if (b.origens) cap.NOrigens = std::min(cap.NOrigens, CapacitatReal(*b.origens, sizeof(ORIGEN_VERTEX_ANELL)));
    if (b.indicadors) cap.NIndicadors = std::min(cap.NIndicadors, CapacitatReal(*b.indicadors, sizeof(INDICADOR_ANELL)));
}

// Allocates the buffers that the caller has none of (the vertex buffer sized for the polygon when the arcs'
// records are given); *fresc tells that one was. False when memory runs out.
bool DimensionaBuffersNousAnells(BuffersAnells &b, const LlistaPoligon &l, bool amb_arcs, bool *fresc)
{
    CAPACITAT_ANELLS &cap = b.cap;
    *fresc = false;
    if (!*b.vertexs) {
        uint64_t c = kVertexsInicials;
        if (amb_arcs) {
            uint64_t total = 0;
            for (const EntradaAnell &e : l.entrades) {
                uint64_t afegeix_e = (e.flags & LLISTA_ARC_TANCA_ANELL) ? e.nv : e.nv - 1;
                if (total + afegeix_e > c) c = total + std::max<uint64_t>(e.nv, cap.CreixementMinim);
                total += afegeix_e;
            }
        }
        if (!Dimensiona(b.vertexs, c, &cap.NVertexs)) return false;
        *fresc = true;
    }
    if (!*b.n_vertexs_anell) {
        if (!Dimensiona(b.n_vertexs_anell, kAnellsInicials, &cap.NAnells)) return false;
        *fresc = true;
    }
    if (b.indicadors && !*b.indicadors) {
        if (!Dimensiona(b.indicadors, cap.NAnells, &cap.NIndicadors)) return false;
        *fresc = true;
    }
    if (b.z && !*b.z) {
        if (!Dimensiona(b.z, cap.NVertexs, &cap.NZ)) return false;
        *fresc = true;
    }
    if (b.origens && !*b.origens) {
        if (!Dimensiona(b.origens, cap.NVertexs, &cap.NOrigens)) return false;
        *fresc = true;
    }
    return true;
}

// Where the walk of a polygon's arcs stands.
struct RecorregutAnells {
    BuffersAnells &b;
    LectorBlocs &arc; // the arc file's reader
    FILE *farc;
    const REGISTRE_Z *zarcs;
    int mode_z;
    uint32_t poligon;
    uint64_t pos;          // the next vertex
    uint64_t inici_anell;  // the current ring's first vertex
    uint32_t anells, exteriors;
    bool dins_anell = false; // an arc of the current ring has been walked
    int32_t arc_arribada = -1, vertex_arribada = -1;
};

// Ends the ring that arc entry e closes: closed, counted, flagged outer or hole, and its closing vertex's
// origins those of its first. False after its message (*missatge, or 0 when shown).
bool TancaAnellRecorregut(RecorregutAnells &r, const EntradaAnell &e, unsigned *missatge)
{
    BuffersAnells &b = r.b;
    CAPACITAT_ANELLS &cap = b.cap;
    // Every ring handed back is closed: a ring that ends away from its start is no polygon's.
    if (!SonPuntsIguals(&(*b.vertexs)[r.inici_anell], &(*b.vertexs)[r.pos - 1])) {
        MostraMissatgeErrorId(MSG_ANELL_POLIGON_OBERT, (unsigned long)r.poligon, (unsigned long)e.arc);
        return *missatge = 0, false;
    }
    if (r.anells >= cap.NAnells && !Dimensiona(b.n_vertexs_anell, (uint64_t)cap.NAnells + kCreixementAnells, &cap.NAnells))
        return *missatge = 264, false;
    if (b.indicadors && r.anells >= cap.NIndicadors &&
        !Dimensiona(b.indicadors, (uint64_t)cap.NIndicadors + kCreixementAnells, &cap.NIndicadors))
        return *missatge = 264, false;
    const bool exterior = (e.flags & LLISTA_ARC_EXTERIOR) != 0;
    (*b.n_vertexs_anell)[r.anells] = (uint32_t)(r.pos - r.inici_anell);
    if (b.indicadors) {
        (*b.indicadors)[r.anells].exterior = exterior ? 1 : 0;
        (*b.indicadors)[r.anells].AnellExterior = -1;
    }
    if (b.origens) {
        // The closing vertex leaves as the first one does; the first one is arrived at as the closing one.
        ORIGEN_VERTEX_ANELL *o = *b.origens;
        const uint64_t inici = r.inici_anell, darrer = r.pos - 1;
        o[inici].ArcArribada = o[darrer].ArcArribada = (int32_t)e.arc;
        o[inici].VertexArribada = o[darrer].VertexArribada = IndexPropi(e, e.nv - 1);
        o[darrer].ArcSortida = o[inici].ArcSortida;
        o[darrer].VertexSortida = o[inici].VertexSortida;
        o[darrer].flags = o[inici].flags;
        if (exterior)
            for (uint64_t k = inici; k <= darrer; k++) o[k].flags |= ORIGEN_ANELL_EXTERIOR;
    }
    r.anells++;
    if (exterior) r.exteriors++;
    r.inici_anell = r.pos;
    r.dins_anell = false;
    r.arc_arribada = r.vertex_arribada = -1;
    return true;
}

// Appends the vertices of arc entry e (in the list's direction, each finite and the first on the previous
// arc's last), with their Z and origins when asked; a closing arc ends its ring. False after its message
// (*missatge, or 0 when shown).
bool AfegeixArcRecorregut(RecorregutAnells &r, const EntradaAnell &e, unsigned *missatge)
{
    BuffersAnells &b = r.b;
    CAPACITAT_ANELLS &cap = b.cap;
    const uint64_t pos = r.pos, cal = pos + e.nv;
    if (cal > cap.NVertexs && !Dimensiona(b.vertexs, pos + std::max<uint64_t>(e.nv, cap.CreixementMinim), &cap.NVertexs))
        return *missatge = 264, false;
    if (b.z && cal > cap.NZ && !Dimensiona(b.z, cal, &cap.NZ)) return *missatge = 264, false;
    if (b.origens && cal > cap.NOrigens && !Dimensiona(b.origens, cal, &cap.NOrigens)) return *missatge = 264, false;
    PUNT_2D *v = *b.vertexs + pos;
    // The previous arc's last vertex, which this arc's first one takes the place of.
    const bool continua = r.dins_anell;
    const PUNT_2D junt = continua ? v[0] : PUNT_2D{0, 0};
    if (!LlegeixVertexs(r.arc, e.offset, e.nv, v)) return *missatge = 101, false;
    const bool invertit = (e.flags & LLISTA_ARC_INVERTIT) != 0;
    if (invertit) std::reverse(v, v + e.nv);
    for (uint32_t k = 0; k < e.nv; k++)
        if (!std::isfinite(v[k].x) || !std::isfinite(v[k].y)) {
            MostraMissatgeErrorId(MSG_COORDENADA_NO_FINITA_POLIGON, (unsigned long)r.poligon,
                                  (unsigned long)IndexPropi(e, k), (unsigned long)e.arc);
            return *missatge = 0, false;
        }
    if (continua && !SonPuntsIguals(&junt, &v[0])) {
        MostraMissatgeErrorId(MSG_ANELL_POLIGON_OBERT, (unsigned long)r.poligon, (unsigned long)e.arc);
        return *missatge = 0, false;
    }
    if (b.z) {
        double *zv = *b.z + pos;
        if (r.zarcs) {
            if (LlegeixZVertexs(zv, r.farc, e.nv, &r.zarcs[e.arc], r.mode_z) != 0) return *missatge = 101, false;
            if (invertit) std::reverse(zv, zv + e.nv);
        } else {
            std::fill(zv, zv + e.nv, VALOR_Z_NUL);
        }
    }
    if (b.origens) {
        ORIGEN_VERTEX_ANELL *o = *b.origens + pos;
        for (uint32_t k = 0; k < e.nv; k++) {
            o[k].ArcSortida = (int32_t)e.arc;
            o[k].VertexSortida = IndexPropi(e, k);
            o[k].ArcArribada = k == 0 ? r.arc_arribada : -1;
            o[k].VertexArribada = k == 0 ? r.vertex_arribada : -1;
            o[k].flags = invertit ? ORIGEN_ARC_INVERTIT : 0;
        }
    }
    if (!(e.flags & LLISTA_ARC_TANCA_ANELL)) {
        // The next arc starts on this arc's last vertex.
        r.arc_arribada = (int32_t)e.arc;
        r.vertex_arribada = IndexPropi(e, e.nv - 1);
        r.pos += e.nv - 1;
        r.dins_anell = true;
        return true;
    }
    r.pos += e.nv;
    return TancaAnellRecorregut(r, e, missatge);
}

} // namespace

int LlegeixAnellsPoligon(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells, uint32_t *n_exteriors,
                         double **z, INDICADOR_ANELL **indicadors, ORIGEN_VERTEX_ANELL **origens,
                         uint32_t *capacitat_vertexs, uint32_t *capacitat_anells, FILE *fpol, FILE *farc,
                         const REGISTRE_ARC *arcs, const REGISTRE_Z *zarcs, const REGISTRE_POLIGON *poligons,
                         uint32_t poligon, bool afegeix, int mode_z, CAPACITAT_ANELLS *capacitat)
{
    CAPACITAT_ANELLS propia{};
    CAPACITAT_ANELLS &cap = capacitat ? *capacitat : propia;
    uint32_t exteriors_propis = 0;
    if (!n_exteriors) n_exteriors = &exteriors_propis;

    // 1. The capacities.
    BuffersAnells b{vertexs, n_vertexs_anell, z, indicadors, origens, cap};
    LimitaCapacitatsAnells(b, capacitat_vertexs, capacitat_anells);

    const uint32_t anells_abans = *n_anells, exteriors_abans = *n_exteriors;
    auto Retorna = [&](int r, unsigned missatge) {
        if (r) {
            *n_anells = anells_abans;
            *n_exteriors = exteriors_abans;
            if (missatge) MostraMissatgeErrorId(missatge);
        }
        if (capacitat_vertexs) *capacitat_vertexs = cap.NVertexs;
        if (capacitat_anells) *capacitat_anells = cap.NAnells;
        return r;
    };

    // 2, 3. The polygon's record and arc list, checked against the files.
    thread_local LlistaPoligon l;
    if (!*vertexs || !*n_vertexs_anell) g_lectors.Oblida(); // a new walk
    Fitxers fx{g_lectors.pol, g_lectors.arc, arcs, poligons};
    struct Deixa {
        Fitxers &fx;
        ~Deixa() { fx.Deixa(); }
    } deixa{fx};
    if (!fx.Prepara(fpol, farc) || !LlegeixLlistaPoligon(fx, poligon, &l)) return Retorna(1, 101);

    // 4. Fresh buffers.
    bool fresc = false;
    if (!DimensionaBuffersNousAnells(b, l, arcs != nullptr, &fresc)) return Retorna(1, 264);

    // 5. Appending keeps the rings held; a count beyond the ring buffer is not trusted.
    uint32_t anells = 0, exteriors = 0;
    if (afegeix && !fresc && *n_anells <= cap.NAnells && (!indicadors || *n_anells <= cap.NIndicadors)) {
        anells = *n_anells;
        exteriors = *n_exteriors;
    }
    uint64_t pos = VertexsDeAnells(*n_vertexs_anell, anells);
    if (pos > cap.NVertexs || pos + l.NVertexs > UINT32_MAX) {
        anells = exteriors = 0;
        pos = 0;
    }
    const uint32_t primer_anell = anells;
    const uint64_t primer_vertex = pos;
    *n_anells = anells;
    *n_exteriors = exteriors;

    // 6, 7, 8. The walk.
    RecorregutAnells r{b, fx.arc, farc, zarcs, mode_z, poligon, pos, pos, anells, exteriors, false, -1, -1};
    for (const EntradaAnell &e : l.entrades) {
        unsigned missatge = 0;
        if (!AfegeixArcRecorregut(r, e, &missatge)) return Retorna(1, missatge);
    }
    *n_anells = r.anells;
    *n_exteriors = r.exteriors;
    RecordaAnells(*n_vertexs_anell, r.anells, r.pos);

    // 9. The outer ring of every hole.
    if (indicadors && !AssignaForats(*vertexs, *n_vertexs_anell, *indicadors, primer_anell, r.anells, primer_vertex))
        return Retorna(1, 0); // its message shown
    return Retorna(0, 0);
}

void AlliberaAnellsPoligon(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, double **z, INDICADOR_ANELL **indicadors,
                           ORIGEN_VERTEX_ANELL **origens, uint32_t *n_anells, uint32_t *capacitat_vertexs,
                           uint32_t *capacitat_anells, CAPACITAT_ANELLS *capacitat)
{
    if (n_vertexs_anell && *n_vertexs_anell == g_suma.bloc) g_suma = SumaAnells{};
    g_lectors.Oblida();
    Allibera(vertexs);
    Allibera(n_vertexs_anell);
    Allibera(z);
    Allibera(indicadors);
    Allibera(origens);
    if (n_anells) *n_anells = 0;
    if (capacitat_vertexs) *capacitat_vertexs = 0;
    if (capacitat_anells) *capacitat_anells = 0;
    if (capacitat) memset(capacitat, 0, sizeof *capacitat);
}

void AlliberaAnellsCapaPoligons(ANELLS_CAPA_POLIGONS *capa)
{
    free(capa->Poligons);
    free(capa->NVertexsAnells);
    free(capa->Llistes);
    free(capa->Vertexs);
    memset(capa, 0, sizeof *capa);
}

int LlegeixAnellsCapaPoligons(const char *fitxer_pol, ANELLS_CAPA_POLIGONS *capa, bool nomes_comptes)
{
    memset(capa, 0, sizeof *capa);
    if (!fitxer_pol) return 0;
    char ext[16];
    DonaExtensioFitxer(ext, sizeof ext, fitxer_pol);
    if (_stricmp(ext, "pol") != 0) {
        MostraMissatgeErrorId(49, fitxer_pol);
        return 0;
    }
    char fitxer_arc[MAX_PATH];
    if (!DonaArcSourceDePol(fitxer_arc, fitxer_pol)[0]) return 0;

    ESTRUCTURA_TOPOLOGICA t;
    FILE *fpol = nullptr, *farc = nullptr;
    PUNT_2D *v = nullptr;
    uint32_t *nva = nullptr, n_anells = 0, n_ext = 0;
    CAPACITAT_ANELLS cap{};
    auto Acaba = [&](int r) {
        if (fpol) fclose(fpol);
        if (farc) fclose(farc);
        AlliberaEstructuraTopologica(&t);
        AlliberaAnellsPoligon(&v, &nva, nullptr, nullptr, nullptr, &n_anells, nullptr, nullptr, &cap);
        if (!r) AlliberaAnellsCapaPoligons(capa);
        return r;
    };
    if (ObreILlegeixEstructuraTopologica(fitxer_pol, nullptr, fitxer_arc, nullptr, nullptr, &t) != 0) return Acaba(0);
    fpol = ObreFitxer(fitxer_pol, "rb");
    if (!fpol) {
        MostraMissatgeErrorId(3, fitxer_pol);
        return Acaba(0);
    }
    CAPCALERA_VECTOR c;
    if (!LlegeixCapcaleraTopologia(fpol, "pol", &c)) return Acaba(0);
    farc = ObreFitxer(fitxer_arc, "rb");
    if (!farc) {
        MostraMissatgeErrorId(3, fitxer_arc);
        return Acaba(0);
    }
    g_lectors.Oblida();
    Fitxers fx{g_lectors.pol, g_lectors.arc, t.Arcs, t.Poligons};
    if (!fx.Prepara(fpol, farc) || fx.NArcs != t.NArcs) {
        MostraMissatgeErrorId(20, fitxer_arc);
        return Acaba(0);
    }
    auto Corromput = [&]() {
        MostraMissatgeErrorId(20, fitxer_pol);
        return Acaba(0);
    };

    // First pass: the counts, from the lists and the arc records alone.
    const uint32_t p = t.NPoligons;
    uint64_t total_anells = 0, total_entrades = 0, total_vertexs = 0;
    LlistaPoligon l;
    for (uint32_t i = 0; i < p; i++) {
        if (!LlegeixLlistaPoligon(fx, i, &l)) return Corromput();
        total_anells += l.NAnells;
        total_entrades += l.entrades.size();
        total_vertexs += l.NVertexs;
        if (i == 0) continue;
        if (l.NExteriors == 1) capa->NUnExterior++;
        if (l.NPolig != l.NExteriors) capa->NPoligDiferentExteriors++;
        if (l.NExteriors == 1 && l.NPolig != 1) capa->NUnExteriorNPoligNoU++;
    }
    // Lists of a sound file do not overlap, and its polygons walk each arc at most twice.
    if (total_entrades > (uint64_t)fx.MidaPol / MIDA_ENTRADA_LLISTA_ARCS || total_vertexs > fx.MaxVertexs())
        return Corromput();
    capa->NPoligons = p;
    if (nomes_comptes) return Acaba(1);

    capa->Poligons = (ANELLS_POLIGON_CAPA *)calloc(p ? p : 1, sizeof(ANELLS_POLIGON_CAPA));
    capa->NVertexsAnells = (uint32_t *)malloc((size_t)(total_anells ? total_anells : 1) * sizeof(uint32_t));
    capa->Llistes = (ENTRADA_LLISTA_ARCS *)malloc((size_t)(total_entrades ? total_entrades : 1) *
                                                  sizeof(ENTRADA_LLISTA_ARCS));
    capa->Vertexs = (PUNT_2D *)malloc((size_t)(total_vertexs ? total_vertexs : 1) * sizeof(PUNT_2D));
    if (!capa->Poligons || !capa->NVertexsAnells || !capa->Llistes || !capa->Vertexs) {
        MostraMissatgeErrorId(264);
        return Acaba(0);
    }

    // Second pass: every polygon's rings and list, copied into the blocks.
    uint64_t a = 0, e = 0, vx = 0;
    for (uint32_t i = 0; i < p; i++) {
        if (LlegeixAnellsPoligon(&v, &nva, &n_anells, &n_ext, nullptr, nullptr, nullptr, nullptr, nullptr, fpol, farc, t.Arcs,
                                 nullptr, t.Poligons, i, false, COMBINA_Z_PRIMER, &cap) != 0)
            return Acaba(0);
        bool llista = LlegeixLlistaPoligon(fx, i, &l);
        fx.Deixa();
        if (!llista) return Corromput();
        // The files may have changed since the first pass: nothing goes past the blocks.
        uint64_t nv = 0;
        for (uint32_t r = 0; r < n_anells; r++) nv += nva[r];
        if (a + n_anells > total_anells || e + l.entrades.size() > total_entrades || vx + nv > total_vertexs)
            return Corromput();
        ANELLS_POLIGON_CAPA &pc = capa->Poligons[i];
        pc.NAnells = n_anells;
        pc.NArcs = (uint32_t)l.entrades.size();
        pc.NVertexsAnell = capa->NVertexsAnells + a;
        pc.Llista = capa->Llistes + e;
        pc.Vertexs = capa->Vertexs + vx;
        if (n_anells) memcpy(pc.NVertexsAnell, nva, (size_t)n_anells * sizeof(uint32_t));
        for (size_t k = 0; k < l.entrades.size(); k++) {
            pc.Llista[k].flags = l.entrades[k].flags;
            pc.Llista[k].arc = l.entrades[k].arc;
        }
        if (nv) memcpy((void *)pc.Vertexs, v, (size_t)nv * sizeof(PUNT_2D));
        a += n_anells;
        e += l.entrades.size();
        vx += nv;
    }
    return Acaba(1);
}

int ResumFitxerPoligons(const char *fitxer, RESUM_FITXER_POLIGONS *resum)
{
    memset(resum, 0, sizeof *resum);
    char ext[16];
    DonaExtensioFitxer(ext, sizeof ext, fitxer ? fitxer : "");
    if (!fitxer || _stricmp(ext, "pol") != 0) return 1;
    FILE *f = ObreFitxer(fitxer, "rb");
    CAPCALERA_VECTOR c;
    int r = f ? LlegeixCapcaleraVector(f, "pol", &c) : 1;
    if (f) fclose(f);
    if (r != 0) {
        MostraMissatgeErrorId(3, fitxer);
        return 0;
    }
    ANELLS_CAPA_POLIGONS capa;
    if (!LlegeixAnellsCapaPoligons(fitxer, &capa, true)) return 0;
    resum->grups = (c.flags & VEC_POL_GRUPS) ? 1 : 0;
    resum->NPoligons = capa.NPoligons ? capa.NPoligons - 1 : 0;
    resum->NPoligDiferentExteriors = capa.NPoligDiferentExteriors;
    resum->NUnExterior = capa.NUnExterior;
    resum->NUnExteriorNPoligNoU = capa.NUnExteriorNPoligNoU;
    AlliberaAnellsCapaPoligons(&capa);
    return 1;
}
