// The clip rings of an arc-node building job: the polygons of the clip inputs gathered as one list of rings
// with block envelopes, which the point-in-polygon tests of the job use.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <windows.h>

#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/env.h"
#include "geometry/geometri.h"
#include "metadata/taula_capa.h"
#include "rel/f_dbf_seleccio.h"
#include "topo/tessim2.h"
#include "topo/tessim2_shp.h"
#include "topo/tessimf.h"
#include "topo/tessimf_extrems.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/importshp.h"
#include "vector/lectvec.h"

#include <shapefil.h>

namespace {

constexpr char kModulRetallTessim[] = "include/topo/tessim2_retall.cpp";

// The polygons of a clip layer (p of them) that its selection chooses, ascending and without repeats, in
// PoligonsSeleccio. The numbers come from the layer's table: only those of polygons the file holds count, and
// polygon 0 of a structured layer (the outside of the layer) is never a clip region. 0, or 1 after its
// message (7053 when no polygon is left).
int PoligonsSeleccionatsRetall(ENTRADA_TESSIM *e, uint32_t p, bool estructurat)
{
    const std::string rel = std::string(e->NomPoligons) + "P.rel";
    uint32_t n_ids = 0;
    int32_t *ids = nullptr;
    if (SeleccionaRegistresDeFitxer(rel.c_str(), int32_t(std::min<uint32_t>(p, INT32_MAX)),
                                    static_cast<SELECCIO_REGISTRES *>(e->Seleccio), &n_ids, &ids))
        return 1;
    std::vector<uint32_t> triats;
    for (uint32_t i = 0; i < n_ids; i++)
        if (ids[i] >= 0 && uint32_t(ids[i]) < p && !(estructurat && ids[i] == 0)) triats.push_back(uint32_t(ids[i]));
    free(ids);
    std::sort(triats.begin(), triats.end());
    triats.erase(std::unique(triats.begin(), triats.end()), triats.end());
    if (triats.empty()) {
        MostraMissatgeErrorId(7053, rel.c_str());
        return 1;
    }
    e->PoligonsSeleccio = static_cast<uint32_t *>(malloc(triats.size() * sizeof(uint32_t)));
    if (!e->PoligonsSeleccio) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    memcpy(e->PoligonsSeleccio, triats.data(), triats.size() * sizeof(uint32_t));
    e->NPoligonsSeleccio = uint32_t(triats.size());
    return 0;
}

// The rings of the polygons of one polygon layer appended to the clip rings. 0, or 1 after its message.
int AfegeixCapaRetall(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e)
{
    const std::string nom_pol = std::string(e->NomPoligons) + ".pol";
    FILE *fpol = ObreFitxer(nom_pol.c_str(), "rb");
    if (!fpol) {
        MostraMissatgeErrorId(3, nom_pol.c_str());
        return 1;
    }
    int r = 1;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_POLIGON *poligons = nullptr;
    CAPCALERA_VECTOR cap_pol{}, cap_arc{};
    const std::string nom_arc = std::string(e->Nom) + e->Extensio;
    uint32_t p = 0;
    if (LlegeixCapcaleraVector(fpol, ".pol", &cap_pol)) {
        MostraMissatgeErrorId(62);
        goto fi;
    }
    p = cap_pol.nElements;
    if (p == 0) {
        MostraMissatgeErrorId(62);
        goto fi;
    }
    e->NPoligonsSeleccio = 0;
    if (e->Seleccio) {
        if (PoligonsSeleccionatsRetall(e, p, (cap_pol.flags & VEC_ESTRUCTURAT) != 0)) goto fi;
    } else {
        e->PoligonsSeleccio = static_cast<uint32_t *>(calloc(p, sizeof(uint32_t)));
        if (!e->PoligonsSeleccio) {
            MostraMissatgeErrorId(264);
            goto fi;
        }
    }
    e->Fitxer = ObreFitxer(nom_arc.c_str(), "rb");
    if (!e->Fitxer) {
        MostraMissatgeErrorId(3, nom_arc.c_str());
        goto fi;
    }
    if (LlegeixCapcaleraVector(e->Fitxer, e->Extensio, &cap_arc)) {
        MostraMissatgeErrorId(62);
        goto fi;
    }
    arcs = LlegeixArcsVector(e->Fitxer, cap_arc.nElements, nom_arc.c_str(), c->MostraMissatges != 0);
    if (!arcs && cap_arc.nElements) goto fi;
    poligons = LlegeixPoligonsVector(fpol, p, cap_arc.nElements, nom_pol.c_str(), c->MostraMissatges != 0);
    if (!poligons) goto fi;
    if (e->Seleccio) {
        // The chosen polygons, each with its holes; the reading phase then reads only the arcs that bound them.
        for (uint32_t k = 0; k < e->NPoligonsSeleccio; k++)
            if (LlegeixAnellsPoligon(&c->VertexRetall, &c->NVertexsAnellRetall, &c->NAnellsRetall, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, fpol, e->Fitxer, arcs, nullptr, poligons,
                                     e->PoligonsSeleccio[k], c->NAnellsRetall != 0, COMBINA_Z_PRIMER, &c->CapacitatRetall))
                goto fi;
        if (LlegeixArcsPoligonsSeleccionats(&e->NArcsSeleccio, &e->ArcsSeleccio, fpol, poligons, e->NPoligonsSeleccio,
                                            e->PoligonsSeleccio, p, cap_arc.nElements))
            goto fi;
        if (!e->NArcsSeleccio) {
            MostraMissatgeErrorId(486, long(__LINE__), kModulRetallTessim);
            goto fi;
        }
    } else {
        // Polygon 0 is the outer polygon: only the outline of the layer, when asked and built, or else every
        // other polygon.
        const bool contorn = (cap_pol.flags & VEC_ESTRUCTURAT) && (c->Opcions & TESSIM_RETALL_CONTORN);
        const uint32_t primer = contorn ? 0 : 1, darrer = contorn ? 1 : p;
        for (uint32_t i = primer; i < darrer; i++) {
            if (LlegeixAnellsPoligon(&c->VertexRetall, &c->NVertexsAnellRetall, &c->NAnellsRetall, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, fpol, e->Fitxer, arcs, nullptr, poligons, i,
                                     c->NAnellsRetall != 0, COMBINA_Z_PRIMER, &c->CapacitatRetall))
                goto fi;
            e->PoligonsSeleccio[e->NPoligonsSeleccio++] = i;
        }
    }
    r = 0;
fi:
    if (e->Fitxer) fclose(e->Fitxer);
    e->Fitxer = nullptr;
    free(arcs);
    free(poligons);
    fclose(fpol);
    return r;
}

// The first element of an ASCII vector file, read as a polygon, appended to the clip rings. 0, or 1 after its
// message.
int AfegeixVecRetall(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e)
{
    const std::string nom = std::string(e->Nom) + ".vec";
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom.c_str());
        return 1;
    }
    const uint32_t abans = c->NAnellsRetall;
    uint32_t cap_vertexs = c->CapacitatRetall.NVertexs, cap_anells = c->CapacitatRetall.NAnells;
    char id[MAX_LINIA_CAPCALERA_VEC + 2];
    const int r = LlegeixElementVec(&c->VertexRetall, nullptr, &c->NVertexsAnellRetall, &c->NAnellsRetall, &cap_vertexs,
                                    &cap_anells, f, "*", id, 0);
    fclose(f);
    // The reader sizes the blocks itself; the ring reader that may append after it goes on from their size.
    c->CapacitatRetall.NVertexs = cap_vertexs;
    c->CapacitatRetall.NAnells = cap_anells;
    // Out of memory also ends the reader with 0 (after its message), but with no ring added.
    if (r || c->NAnellsRetall == abans) {
        if (r == 1 && c->NAnellsRetall == abans) MostraMissatgeErrorId(20, nom.c_str());
        return 1;
    }
    // The reader goes on to the end line; the first element alone is the clip region.
    c->NAnellsRetall = abans + 1;
    return 0;
}

// The clip ring buffers grown to hold n vertices and r rings. false, the buffers as they were, when they
// cannot.
bool AmpliaAnellsRetallShp(CONTEXT_TESSIM *c, uint64_t n, uint64_t r)
{
    auto Amplia = [](auto **p, uint64_t nou, uint32_t *capacitat) {
        using T = std::remove_reference_t<decltype(**p)>;
        if (nou <= *capacitat && *p) return true;
        nou = std::max<uint64_t>({nou, uint64_t(*capacitat) * 2, 1024});
        if (nou > UINT32_MAX || nou > SIZE_MAX / sizeof(T)) return false;
        void *q;
        if (*p) q = ReassignaMemoriaGlobal(*p, size_t(nou) * sizeof(T), GMEM_MOVEABLE | GMEM_ZEROINIT);
        else {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(nou) * sizeof(T));
            q = h ? GlobalLock(h) : nullptr;
            if (h && !q) GlobalFree(h);
        }
        if (!q) return false;
        *p = static_cast<T *>(q);
        *capacitat = uint32_t(nou);
        return true;
    };
    return Amplia(&c->VertexRetall, n, &c->CapacitatRetall.NVertexs) &&
           Amplia(&c->NVertexsAnellRetall, r, &c->CapacitatRetall.NAnells);
}

// Every ring of every polygon shape of a shapefile appended to the clip rings (closed where the file leaves
// one open). A selection needs a polygon layer's table and is not provided for. 0, or 1 after its message.
int AfegeixShpRetall(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e)
{
    const std::string nom_shp = std::string(e->Nom) + ".shp";
    if (e->Seleccio) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(480).c_str(), nom_shp.c_str()).c_str());
        return 1;
    }
    SHPHandle h = static_cast<SHPHandle>(ObreShpLectura(e->Nom));
    if (!h) {
        MostraMissatgeErrorId(3, nom_shp.c_str());
        return 1;
    }
    std::unique_ptr<SHPInfo, decltype(&SHPClose)> guard_shp(h, SHPClose);
    int n = 0, tipus = 0;
    double minim[4], maxim[4];
    SHPGetInfo(h, &n, &tipus, minim, maxim);
    if (tipus != SHPT_POLYGON && tipus != SHPT_POLYGONZ && tipus != SHPT_POLYGONM) {
        MostraMissatgeErrorId(7038, e->Nom, e->Extensio);
        return 1;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < c->NAnellsRetall; i++) total += c->NVertexsAnellRetall[i];
    for (int k = 0; k < n; k++) {
        SHPObject *o = LlegeixObjecteShpTessim(h, k, nom_shp);
        if (!o) return 1;
        std::unique_ptr<SHPObject, decltype(&SHPDestroyObject)> guard_o(o, SHPDestroyObject);
        if (o->nSHPType == SHPT_NULL || o->nParts <= 0) continue;
        if (o->nSHPType != tipus) {
            MostraMissatgeError(FormataText("%s.\n%s", FormataMissatge(7882).c_str(), FormataMissatge(480).c_str()).c_str());
            return 1;
        }
        for (int j = 0; j < o->nParts; j++) {
            const int inici = o->panPartStart[j], fi = j + 1 < o->nParts ? o->panPartStart[j + 1] : o->nVertices;
            const uint32_t m = uint32_t(fi - inici);
            if (m < 3) continue; // no ring encloses anything
            const PUNT_2D primer{o->padfX[inici], o->padfY[inici]}, darrer{o->padfX[fi - 1], o->padfY[fi - 1]};
            const bool tancat = primer.x == darrer.x && primer.y == darrer.y;
            const uint32_t mr = m + (tancat ? 0 : 1);
            if (!AmpliaAnellsRetallShp(c, total + mr, uint64_t(c->NAnellsRetall) + 1)) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            PUNT_2D *v = c->VertexRetall + total;
            for (uint32_t i = 0; i < m; i++) v[i] = PUNT_2D{o->padfX[inici + i], o->padfY[inici + i]};
            if (!tancat) v[m] = primer;
            c->NVertexsAnellRetall[c->NAnellsRetall++] = mr;
            total += mr;
        }
    }
    return 0;
}

} // namespace

int ConstrueixRetallTessim(CONTEXT_TESSIM *c)
{
    c->VertexRetall = nullptr;
    c->NVertexsAnellRetall = nullptr;
    c->NAnellsRetall = 0;
    c->CapacitatRetall = CAPACITAT_ANELLS{};
    for (uint32_t i = 0; i < c->NEntrades; i++) {
        ENTRADA_TESSIM *e = &c->Entrada[i];
        if (e->EsRetall != 1) continue;
        e->NPoligonsSeleccio = 0;
        e->PoligonsSeleccio = nullptr;
        const uint32_t anells_abans = c->NAnellsRetall;
        if (e->Extensio == ExtensioVecTessim) {
            if (AfegeixVecRetall(c, e)) return 1;
        }
        else if (e->Extensio == ExtensioShpTessim) {
            if (AfegeixShpRetall(c, e)) return 1;
        }
        // A clip input that is no polygon layer (nor a shapefile) is not provided
        // for: the job fails rather than clipping to something else than asked.
        else if (!e->NomPoligons || e->Extensio != ExtensioArcTessim) {
            const std::string cami = std::string(e->Nom ? e->Nom : "") + (e->Extensio ? e->Extensio : "");
            MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(480).c_str(), cami.c_str()).c_str());
            return 1;
        } else if (AfegeixCapaRetall(c, e))
            return 1;
        // The rings this input gave, each named by its place among them.
        uint64_t vertex = 0;
        for (uint32_t k = 0; k < anells_abans; k++) vertex += c->NVertexsAnellRetall[k];
        const std::string cami = e->NomPoligons ? std::string(e->NomPoligons) + ".pol"
                                                : std::string(e->Nom ? e->Nom : "") + (e->Extensio ? e->Extensio : "");
        for (uint32_t k = anells_abans; k < c->NAnellsRetall; k++) {
            if (ComprovaCoordenadesTessim(c->VertexRetall + vertex, c->NVertexsAnellRetall[k], cami.c_str(), k - anells_abans))
                return 1;
            vertex += c->NVertexsAnellRetall[k];
        }
    }
    if (c->NAnellsRetall) {
        memset(&c->EnvBlocsRetall, 0, sizeof c->EnvBlocsRetall);
        if (!CreaEnvolupantsPerBlocs(&c->EnvBlocsRetall, c->VertexRetall, c->NVertexsAnellRetall, c->NAnellsRetall))
            return 1;
    }
    return 0;
}

void AlliberaRetallTessim(CONTEXT_TESSIM *c)
{
    AlliberaAnellsPoligon(&c->VertexRetall, &c->NVertexsAnellRetall, nullptr, nullptr, nullptr, &c->NAnellsRetall,
                          nullptr, nullptr, &c->CapacitatRetall);
    c->NAnellsRetall = 0;
    AlliberaEnvolupantsPerBlocs(&c->EnvBlocsRetall);
    for (uint32_t i = 0; i < c->NEntrades && c->Entrada; i++) {
        ENTRADA_TESSIM &e = c->Entrada[i];
        // Without a selection the polygon list stays for the caller (the input's release frees it).
        if (e.EsRetall != 1 || !e.Seleccio) continue;
        free(e.PoligonsSeleccio);
        free(e.ArcsSeleccio);
        e.PoligonsSeleccio = nullptr;
        e.ArcsSeleccio = nullptr;
        e.NPoligonsSeleccio = e.NArcsSeleccio = 0;
    }
}

namespace {

bool PassaEnvolupantRetall(const CONTEXT_TESSIM *c, const ENVOLUPANT &e)
{
    const ENVOLUPANT &r = c->EnvBlocsRetall.EnvTotal;
    const double p = c->Tolerancies.Precisio;
    return r.MaxX + p > e.MinX && e.MaxX + p > r.MinX && r.MaxY + p > e.MinY && e.MaxY + p > r.MinY;
}

int DinsRetall(const CONTEXT_TESSIM *c, const PUNT_2D &q)
{
    return PuntDinsPoligon(c->VertexRetall, c->NVertexsAnellRetall, c->NAnellsRetall, &q, &c->EnvBlocsRetall,
                           c->Tolerancies.Precisio * 1.4142135623730951);
}

// The middle of a segment, taken on the segment at the mean height so that a nearly level one is not moved
// off it by rounding.
PUNT_2D MigSegment(const PUNT_2D &a, const PUNT_2D &b)
{
    PUNT_2D m;
    m.y = (a.y + b.y) * 0.5;
    if (std::fabs(a.y - b.y) <= 25 * 2.220446e-16 * std::max(std::fabs(a.y), std::fabs(b.y))) m.x = (a.x + b.x) * 0.5;
    else m.x = (b.x - a.x) / (b.y - a.y) * (m.y - a.y) + a.x;
    return m;
}

bool ManteFila(const CONTEXT_TESSIM *c, const ARC_TESSIM &a)
{
    if (!PassaEnvolupantRetall(c, a.EnvBlocs.EnvTotal)) return false;
    if (c->Opcions & TESSIM_PUNTS) {
        const PUNT_2D q{a.EnvBlocs.EnvTotal.MinX, a.EnvBlocs.EnvTotal.MinY};
        return DinsRetall(c, q) != 0;
    }
    const ENLLAC_ATRIBUT *l = EnllacosArc(c, &a);
    for (uint32_t k = 0; k < a.NEnllacos; k++)
        if (l[k].Entrada && l[k].Entrada->EsRetall == 1) return true;
    const PUNT_2D *v = VertexsArc(c, &a);
    if (a.NVertexs == 1) return DinsRetall(c, v[0]) != 0;
    for (uint32_t k = 0; k < a.NVertexs; k++)
        if (DinsRetall(c, v[k]) == 1) return true;
    for (uint32_t k = 0; k + 1 < a.NVertexs; k++)
        if (DinsRetall(c, MigSegment(v[k], v[k + 1])) == 1) return true;
    return false;
}

// Whether every clip row lies on the clip rings: its vertices and the middles of its segments on their
// boundary, exactly.
bool FilesRetallSobreAnells(const CONTEXT_TESSIM *c)
{
    for (uint32_t i = 0; i < c->NArcs; i++) {
        const ARC_TESSIM &a = c->Arc[i];
        const ENLLAC_ATRIBUT *l = EnllacosArc(c, &a);
        bool retall = false;
        for (uint32_t k = 0; k < a.NEnllacos && !retall; k++) retall = l[k].Entrada && l[k].Entrada->EsRetall == 1;
        if (!retall || a.NVertexs < 2) continue;
        const PUNT_2D *v = VertexsArc(c, &a);
        auto Sobre = [c](const PUNT_2D &q) {
            return PuntDinsPoligon(c->VertexRetall, c->NVertexsAnellRetall, c->NAnellsRetall, &q, &c->EnvBlocsRetall, 0) == 2;
        };
        for (uint32_t k = 0; k < a.NVertexs; k++)
            if (!Sobre(v[k]) || (k + 1 < a.NVertexs && !Sobre(MigSegment(v[k], v[k + 1])))) return false;
    }
    return true;
}

int EliminaFilesForaRetall(CONTEXT_TESSIM *c);

} // namespace

int RetallaArcsTessim(CONTEXT_TESSIM *c)
{
    if (!c->NAnellsRetall) return 0;
    // The rings rebuilt from the clip rows as the crossing search left them, so that rows cut or snapped onto
    // the clip boundary are measured against that boundary; without a temporary name they stay as read. Clip
    // rows that still lie on the rings as read (every vertex and segment middle exactly on them) would rebuild
    // the same region, and the rebuild, which writes and structures a layer, is passed over.
    if (FilesRetallSobreAnells(c)) return EliminaFilesForaRetall(c);
    if (char *nom = DonaNomFitxerTemporal("ARC_RETALLA", ".arc")) {
        c->Opcions |= TESSIM_RETALLANT;
        if (EscriuArcsRetallTessim(c, nom)) RefaRetallAmbPoligons(c, nom);
        c->Opcions &= ~uint32_t(TESSIM_RETALLANT);
        free(nom);
    }
    return EliminaFilesForaRetall(c);
}

namespace {

int EliminaFilesForaRetall(CONTEXT_TESSIM *c)
{
    // In one pass (each removal moved the rows after it).
    TreuFilesTessim(c, [c](uint32_t r) { return !ManteFila(c, c->Arc[r]); });
    return 0;
}

} // namespace
