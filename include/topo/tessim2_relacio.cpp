// How a rectangle lies with respect to the polygons of a layer, answered with an arc-node building job: the
// layer's polygons are the clip rings, the rectangle's ring is cut at their boundaries and clipped, and what
// is left of it says whether the boundaries meet.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/geometri.h"
#include "metadata/docdvc.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"
#include "vector/lectvec.h"

namespace {

constexpr char kModulTessim2Relacio[] = "include/topo/tessim2_relacio.cpp";

void CopiaAcotada(char *desti, const char *origen, size_t mida)
{
    if (!mida) return;
    strncpy(desti, origen ? origen : "", mida - 1);
    desti[mida - 1] = '\0';
}

int DinsRetallPunt(const CONTEXT_TESSIM *c, double x, double y)
{
    const PUNT_2D p{x, y};
    return PuntDinsPoligon(c->VertexRetall, c->NVertexsAnellRetall, c->NAnellsRetall, &p, &c->EnvBlocsRetall,
                           c->Tolerancies.Precisio * 1.4142135623730951);
}

// The job of both relations up to the end of its reading phase; the shape is written to *nom_temporal, which
// the caller deletes and frees. 0, or 9 after its message.
int PreparaRelacio(CONTEXT_TESSIM *c, const char *capa, void *seleccio, const PUNT_2D *vertexs, uint32_t n,
                   const char *prefix, const char *tipus_objecte, int index, char **nom_temporal)
{
    c->MostraMissatges = 0;
    c->ReemplacaAmbit = 1;
    c->Entrada = static_cast<ENTRADA_TESSIM *>(calloc(2, sizeof(ENTRADA_TESSIM)));
    if (!c->Entrada) {
        MostraMissatgeErrorId(264);
        return 9;
    }
    *nom_temporal = DonaNomFitxerTemporal(prefix, ".vec");
    if (!*nom_temporal) return 9;
    METADADES_CAPA *md = nullptr;
    const int r = LlegeixMetadades(capa, &md, nullptr, 0);
    if ((r & MD_ERROR) || !md) {
        if (md) AlliberaMetadades(md);
        return 9;
    }
    const std::string sistema = md->SRH.HorizontalSystemIdentifier, unitats = md->SRH.unitats;
    AlliberaMetadades(md);
    if (EscriuAnellVec(*nom_temporal, vertexs, n, nullptr, tipus_objecte, sistema.c_str(), unitats.c_str()))
        return 9;
    c->NEntrades = 2;
    if (InicialitzaEntradaTessim(&c->Entrada[0], *nom_temporal, 1)) return 9;
    if (index >= 0 && index < 2) c->Entrada[index].TipusElements = 3;
    if (InicialitzaEntradaTessim(&c->Entrada[1], capa, 0)) return 9;
    c->Entrada[1].EsRetall = 1;
    c->Entrada[1].Seleccio = seleccio;
    c->Entrada[1].TipusElements = 3;
    c->Tolerancies.SnapArcs = 0;
    c->Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
    c->Opcions = TESSIM_ARCS;
    c->ExtensioSortida = ExtensioArcTessim;
    if (ComprovaTolerancies(&c->Tolerancies, unitats.c_str())) return 9;
    if (LlegeixEntradesTessim(c, 0)) return 9;
    return 0;
}

// Whether a segment reaches the rectangle widened by p (Liang-Barsky clipping).
bool SegmentTocaRectangle(const PUNT_2D &a, const PUNT_2D &b, const ENVOLUPANT &e, double p)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t0 = 0, t1 = 1;
    const double q[4][2] = {
        {-dx, a.x - (e.MinX - p)}, {dx, (e.MaxX + p) - a.x}, {-dy, a.y - (e.MinY - p)}, {dy, (e.MaxY + p) - a.y}};
    for (const auto &k : q) {
        if (k[0] == 0) {
            if (k[1] < 0) return false;
            continue;
        }
        const double t = k[1] / k[0];
        if (k[0] < 0) t0 = std::fmax(t0, t);
        else t1 = std::fmin(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

bool DinsRectangleReduit(const PUNT_2D &a, const ENVOLUPANT &e, double p)
{
    return e.MinX + p < a.x && a.x < e.MaxX - p && e.MinY + p < a.y && a.y < e.MaxY - p;
}

// Whether a side of the clip rings comes within the tolerance of the rectangle's boundary.
bool VoraTocaRectangle(const CONTEXT_TESSIM *c, const ENVOLUPANT &e)
{
    const double p = c->Tolerancies.Precisio;
    uint32_t k = 0;
    for (uint32_t r = 0; r < c->NAnellsRetall; r++) {
        const PUNT_2D *v = c->VertexRetall + k;
        for (uint32_t i = 0; i + 1 < c->NVertexsAnellRetall[r]; i++)
            if (SegmentTocaRectangle(v[i], v[i + 1], e, p) &&
                !(DinsRectangleReduit(v[i], e, p) && DinsRectangleReduit(v[i + 1], e, p)))
                return true;
        k += c->NVertexsAnellRetall[r];
    }
    return false;
}

// The intersection phase keeping the clip rings and the rows in memory. 0, or 9.
int TallaIRetalla(CONTEXT_TESSIM *c)
{
    c->Opcions |= TESSIM_CONSERVA_RETALL | TESSIM_SENSE_ESCRIPTURA;
    return CalculaInterseccionsTessim(c) ? 9 : 0;
}

void AcabaRelacio(CONTEXT_TESSIM *c, char *nom_temporal)
{
    AlliberaContextTessim(c);
    if (nom_temporal) {
        EsborraFitxersVec(nom_temporal);
        free(nom_temporal);
    }
}

} // namespace

int EscriuAnellVec(const char *fitxer, const PUNT_2D *vertexs, uint32_t n, const char *identificador,
                   const char *tipus_objecte, const char *sistema, const char *unitats)
{
    FILE *f = ObreFitxer(fitxer, "wt");
    if (!f) {
        MostraMissatgeErrorId(51, fitxer);
        return 1;
    }
    ENVOLUPANT env{INFINITY, -INFINITY, INFINITY, -INFINITY};
    bool be = fprintf(f, "%s %u\n", identificador ? identificador : "POL", n) > 0;
    for (uint32_t i = 0; i < n && be; i++) {
        be = fprintf(f, "%f %f", vertexs[i].x, vertexs[i].y) > 0 && fputs("\n", f) >= 0;
        env.MinX = std::fmin(env.MinX, vertexs[i].x);
        env.MaxX = std::fmax(env.MaxX, vertexs[i].x);
        env.MinY = std::fmin(env.MinY, vertexs[i].y);
        env.MaxY = std::fmax(env.MaxY, vertexs[i].y);
    }
    be = be && fputs("0 0\n", f) >= 0;
    if (fclose(f) || !be) {
        MostraMissatgeErrorId(51, fitxer);
        return 1;
    }
    DOC_VECTOR doc{};
    CopiaAcotada(doc.TipusId, "string", sizeof doc.TipusId);
    doc.CodiTipusId = 0;
    doc.TipusFitxer = FITXER_DOC_ASCII;
    CopiaAcotada(doc.TipusObjecte, tipus_objecte ? tipus_objecte : "polygon", sizeof doc.TipusObjecte);
    CopiaAcotada(doc.SistemaReferencia, sistema, sizeof doc.SistemaReferencia);
    CopiaAcotada(doc.UnitatsReferencia, unitats, sizeof doc.UnitatsReferencia);
    doc.UnitatDistancia = 1;
    doc.MinX = env.MinX;
    doc.MaxX = env.MaxX;
    doc.MinY = env.MinY;
    doc.MaxY = env.MaxY;
    CopiaAcotada(doc.ErrorPosicio, "unknown", sizeof doc.ErrorPosicio);
    CopiaAcotada(doc.resolucio, "unknown", sizeof doc.resolucio);
    const int r = EscriuDocVector(&doc, fitxer, ".vec");
    free(doc.comentaris);
    if (r) {
        std::string base = fitxer;
        const size_t punt = base.find_last_of('.');
        const size_t barra = base.find_last_of("/\\");
        if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) base.erase(punt);
        MostraMissatgeErrorId(51, (base + ".dvc").c_str());
        return 1;
    }
    return 0;
}

int RelacioCapaRectangle(const char *capa, void *seleccio, const ENVOLUPANT *env, int index)
{
    CONTEXT_TESSIM c{};
    char *nom = nullptr;
    const PUNT_2D anell[5] = {
        {env->MinX, env->MinY}, {env->MaxX, env->MinY}, {env->MaxX, env->MaxY}, {env->MinX, env->MaxY}, {env->MinX, env->MinY}};
    int resposta = PreparaRelacio(&c, capa, seleccio, anell, 5, "RECT", "line", index, &nom);
    if (resposta) {
        AcabaRelacio(&c, nom);
        return resposta;
    }
    const PUNT_2D minim{env->MinX, env->MinY}, maxim{env->MaxX, env->MaxY};
    if (SonPuntsIguals(&minim, &maxim)) resposta = DinsRetallPunt(&c, env->MinX, env->MinY);
    else if (TallaIRetalla(&c)) resposta = 9;
    else if (!c.NArcs) {
        // A stretch of the rectangle that runs along a polygon side leaves with the clip rows: boundaries that
        // only touch leave no row either, and are told apart here.
        const double p = c.Tolerancies.Precisio;
        const PUNT_2D &q = c.VertexRetall[0];
        if (VoraTocaRectangle(&c, *env)) resposta = 2;
        else resposta = env->MinX - p < q.x && q.x < env->MaxX + p && env->MinY - p < q.y && q.y < env->MaxY + p ? 3 : 0;
    } else if (c.Arc[0].NVertexs < 2) {
        MostraMissatgeErrorId(486, long(__LINE__), kModulTessim2Relacio);
        resposta = 9;
    } else {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[0]);
        resposta = SonPuntsIguals(&v[0], &v[c.Arc[0].NVertexs - 1]) ? DinsRetallPunt(&c, env->MinX, env->MinY) : 2;
    }
    AcabaRelacio(&c, nom);
    return resposta;
}

int RelacioCapaPoligon(const char *capa, void *seleccio, const PUNT_2D *vertexs, uint32_t n, int index)
{
    CONTEXT_TESSIM c{};
    char *nom = nullptr;
    int resposta = PreparaRelacio(&c, capa, seleccio, vertexs, n, "POLIGON", "line", index, &nom);
    if (!resposta) resposta = TallaIRetalla(&c);
    if (!resposta) {
        const int a = DinsRetallPunt(&c, vertexs[0].x, vertexs[0].y);
        if (!c.NArcs) resposta = a;
        else if (c.Arc[0].NVertexs < 2) {
            MostraMissatgeErrorId(486, long(__LINE__), kModulTessim2Relacio);
            resposta = 9;
        } else {
            const PUNT_2D *v = VertexsArc(&c, &c.Arc[0]);
            resposta = 2;
            if (SonPuntsIguals(&v[0], &v[c.Arc[0].NVertexs - 1])) {
                resposta = a;
                for (uint32_t i = 1; i < n && resposta != 2; i++)
                    if (DinsRetallPunt(&c, vertexs[i].x, vertexs[i].y) == 2) resposta = 2;
            }
        }
        // Inside a polygon, the chosen polygon's holes decide; they are found through the selection, which
        // the clip rings do not take yet, so without one the answer is a failure.
        if (resposta == 1) resposta = 9;
    }
    AcabaRelacio(&c, nom);
    return resposta;
}
