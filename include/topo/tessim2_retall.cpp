// The clip rings of an arc-node building job: the polygons of the clip inputs gathered as one list of rings
// with block envelopes, which the point-in-polygon tests of the job use.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/env.h"
#include "geometry/geometri.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/lectvec.h"

namespace {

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
    e->PoligonsSeleccio = static_cast<uint32_t *>(calloc(p, sizeof(uint32_t)));
    if (!e->PoligonsSeleccio) {
        MostraMissatgeErrorId(264);
        goto fi;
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
    {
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
        if (e->Extensio == ExtensioVecTessim) {
            if (AfegeixVecRetall(c, e)) return 1;
            continue;
        }
        // A selection on the layer's table and a shapefile clip input (it has no polygon file) are not provided
        // for: the job fails rather than clipping to something else than asked.
        if (!e->NomPoligons || e->Seleccio || e->Extensio != ExtensioArcTessim) {
            const std::string cami = std::string(e->Nom ? e->Nom : "") + (e->Extensio ? e->Extensio : "");
            MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(480).c_str(), cami.c_str()).c_str());
            return 1;
        }
        if (AfegeixCapaRetall(c, e)) return 1;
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
    for (uint32_t i = 0; i < c->NArcs;) {
        if (ManteFila(c, c->Arc[i])) {
            i++;
            continue;
        }
        EliminaArc(c, i);
        c->NArcsEliminats++;
    }
    return 0;
}

} // namespace
