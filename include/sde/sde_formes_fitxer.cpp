// Filter shapes of an ArcSDE import from the program's own files: the points of a point file, the arcs of an
// arc file, the rings of a polygon layer or the lines of an IDRISI vector file, or the polygons a raster's
// cells make, as one ArcSDE shape with its points and part offsets kept in global memory for the caller. The files come from outside: every count and offset is checked against the
// file before anything is sized or read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/elements_vector.h"
#include "sde/sde_intern.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"
#include "topogen/rastop2.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"

namespace {

// Global memory for n items of size bytes (at least one byte), or null after message 264.
void *ReservaFormaSDE(uint64_t n, size_t mida)
{
    if (n > SIZE_MAX / mida / 2) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    void *p = ReservaMemoriaGlobalZeros((size_t)n * mida);
    if (!p) MostraMissatgeErrorId(264);
    return p;
}

// The part offsets and the points of a shape, handed to the caller as soon as each is made (it frees them
// on every return). False after message 264.
bool ReservaPartsFormaSDE(uint64_t anells, uint64_t vertexs, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                          SE_POINT **punts, int32_t **off, SE_POINT **p)
{
    if (anells > INT32_MAX || vertexs > INT32_MAX) {
        MostraMissatgeErrorId(264);
        return false;
    }
    if (!(*off = (int32_t *)ReservaFormaSDE(anells, sizeof(int32_t)))) return false;
    *parts = *off;
    *n_parts = (int32_t)anells;
    if (!(*p = (SE_POINT *)ReservaFormaSDE(vertexs, sizeof(SE_POINT)))) return false;
    *punts = *p;
    *n_punts = (int32_t)vertexs;
    return true;
}

// One ring's vertices after those copied so far, its first index as the next part offset.
void AfegeixAnellFormaSDE(int32_t *off, uint32_t *anell, SE_POINT *p, size_t *copiats, const PUNT_2D *v, uint32_t n)
{
    off[(*anell)++] = (int32_t)*copiats;
    for (uint32_t j = 0; j < n; j++, (*copiats)++) {
        p[*copiats].x = v[j].x;
        p[*copiats].y = v[j].y;
    }
}

struct FitxerFormaSDE {
    FILE *f = nullptr;
    ~FitxerFormaSDE()
    {
        if (f) fclose(f);
    }
};

// The rectangle of the points when ArcSDE refuses their polygon as not simple (-154, -155).
int PoligonORectangleSDE(SE_SHAPE forma, int32_t n_punts, int32_t n_parts, const int32_t *parts, const SE_POINT *p)
{
    int32_t r = FnSDE.SE_shape_generate_polygon(n_punts, n_parts, parts, p, nullptr, nullptr, forma);
    if (r == -154 || r == -155) {
        SE_ENVELOPE e{p[0].x, p[0].y, p[0].x, p[0].y};
        for (int32_t i = 1; i < n_punts; i++) {
            if (p[i].x < e.minx) e.minx = p[i].x;
            if (p[i].y < e.miny) e.miny = p[i].y;
            if (p[i].x > e.maxx) e.maxx = p[i].x;
            if (p[i].y > e.maxy) e.maxy = p[i].y;
        }
        r = FnSDE.SE_shape_generate_rectangle(&e, forma);
    }
    if (r) {
        InformaErrorSDE(r);
        return 0;
    }
    return 1;
}

} // namespace

int FormaSDEDesDePunts(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *, int32_t **,
                       SE_POINT **punts)
{
    if (!fitxer || !forma || !n_punts || !punts) return 0;
    FitxerFormaSDE fx;
    fx.f = ObreFitxer(fitxer, "rb");
    CAPCALERA_VECTOR c;
    if (!fx.f || LlegeixCapcaleraVector(fx.f, ".pnt", &c) != 0) {
        MostraMissatgeErrorId(3, fitxer);
        return 0;
    }
    if (c.nElements == 0) return 0;
    const int64_t mida = DonaMidaFitxerObert(fx.f);
    if (mida < 0 || (uint64_t)c.nElements > ((uint64_t)mida - MIDA_CAPCALERA_VECTOR) / 16 ||
        c.nElements > INT32_MAX) {
        MostraMissatgeErrorId(20, fitxer);
        return 0;
    }
    SE_POINT *p = (SE_POINT *)ReservaFormaSDE(c.nElements, sizeof(SE_POINT));
    if (!p) return 0;
    *punts = p;
    *n_punts = (int32_t)c.nElements;
    if (fseek(fx.f, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0 || fread(p, 16, c.nElements, fx.f) != c.nElements) {
        MostraMissatgeErrorId(20, fitxer);
        return 0;
    }
    int32_t r = FnSDE.SE_shape_generate_point(*n_punts, p, nullptr, nullptr, forma);
    if (r) {
        InformaErrorSDE(r);
        return 0;
    }
    return 1;
}

int FormaSDEDesDArcs(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                     SE_POINT **punts)
{
    if (!fitxer || !forma || !n_punts || !n_parts || !parts || !punts) return 0;
    FitxerFormaSDE fx;
    fx.f = ObreFitxer(fitxer, "rb");
    CAPCALERA_VECTOR c;
    if (!fx.f || LlegeixCapcaleraVector(fx.f, ".arc", &c) != 0) {
        MostraMissatgeErrorId(3, fitxer);
        return 0;
    }
    if (c.nElements == 0) return 0;
    const int64_t mida = DonaMidaFitxerObert(fx.f);
    if (c.nElements > INT32_MAX || fseek(fx.f, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) {
        MostraMissatgeErrorId(20, fitxer);
        return 0;
    }
    REGISTRE_ARC *arcs = LlegeixArcsVector(fx.f, c.nElements, fitxer, true);
    if (!arcs) return 0;
    struct Allibera {
        REGISTRE_ARC *a;
        ~Allibera() { free(a); }
    } allibera{arcs};
    // Every arc's vertices lie inside the file, so the sum is bounded by it.
    uint64_t total = 0;
    for (uint32_t i = 0; i < c.nElements; i++) {
        const uint64_t fi = (uint64_t)arcs[i].OffsetPrimerVertex + 16ull * arcs[i].N_VERTEXS;
        if (arcs[i].N_VERTEXS == 0 || fi > (uint64_t)mida) {
            MostraMissatgeErrorId(20, fitxer);
            return 0;
        }
        total += arcs[i].N_VERTEXS;
    }
    if (total > INT32_MAX) {
        MostraMissatgeErrorId(20, fitxer);
        return 0;
    }
    int32_t *off;
    SE_POINT *p;
    if (!ReservaPartsFormaSDE(c.nElements, total, n_punts, n_parts, parts, punts, &off, &p)) return 0;
    uint64_t copiats = 0;
    for (uint32_t i = 0; i < c.nElements; i++) {
        off[i] = (int32_t)copiats;
        if (fseek(fx.f, (long)arcs[i].OffsetPrimerVertex, SEEK_SET) != 0 ||
            fread(p + copiats, 16, arcs[i].N_VERTEXS, fx.f) != arcs[i].N_VERTEXS) {
            MostraMissatgeErrorId(20, fitxer);
            return 0;
        }
        copiats += arcs[i].N_VERTEXS;
    }
    int32_t r = FnSDE.SE_shape_generate_line(*n_punts, *n_parts, off, p, nullptr, nullptr, forma);
    if (r) {
        InformaErrorSDE(r);
        return 0;
    }
    return 1;
}

int FormaSDEDesDePoligons(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                          SE_POINT **punts)
{
    if (!fitxer || !forma || !n_punts || !n_parts || !parts || !punts) return 0;
    // The rings of every polygon but polygon 0 (the outside), through the arc file the layer names.
    ANELLS_CAPA_POLIGONS capa{};
    if (!LlegeixAnellsCapaPoligons(fitxer, &capa, false)) return 0;
    struct Allibera {
        ANELLS_CAPA_POLIGONS *c;
        ~Allibera() { AlliberaAnellsCapaPoligons(c); }
    } allibera{&capa};
    uint64_t anells = 0, vertexs = 0;
    for (uint32_t i = 1; i < capa.NPoligons; i++) {
        anells += capa.Poligons[i].NAnells;
        for (uint32_t k = 0; k < capa.Poligons[i].NAnells; k++) vertexs += capa.Poligons[i].NVertexsAnell[k];
    }
    if (anells == 0 || vertexs == 0) return 0;
    int32_t *off;
    SE_POINT *p;
    if (!ReservaPartsFormaSDE(anells, vertexs, n_punts, n_parts, parts, punts, &off, &p)) return 0;
    uint32_t anell = 0;
    size_t copiats = 0;
    for (uint32_t i = 1; i < capa.NPoligons; i++) {
        const ANELLS_POLIGON_CAPA &pc = capa.Poligons[i];
        const PUNT_2D *v = pc.Vertexs;
        for (uint32_t k = 0; k < pc.NAnells; k++) {
            AfegeixAnellFormaSDE(off, &anell, p, &copiats, v, pc.NVertexsAnell[k]);
            v += pc.NVertexsAnell[k];
        }
    }
    return PoligonORectangleSDE(forma, *n_punts, *n_parts, off, p);
}

int FormaSDEDesDeVec(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                     SE_POINT **punts)
{
    if (!fitxer || !forma || !n_punts || !n_parts || !parts || !punts) return 0;
    // The file is read by the line-building context as its only input, with no tolerance: each line as
    // the file gives it.
    CONTEXT_TESSIM c{};
    struct Allibera {
        CONTEXT_TESSIM *c;
        ~Allibera() { AlliberaContextTessim(c); }
    } allibera{&c};
    c.MostraMissatges = 0;
    c.Opcions = TESSIM_ARCS;
    c.ExtensioSortida = ExtensioArcTessim;
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    if (!c.Entrada) {
        MostraMissatgeErrorId(264);
        return 0;
    }
    c.NEntrades = 1;
    if (InicialitzaEntradaTessim(&c.Entrada[0], fitxer, 1) || ComprovaSistemaReferenciaEntrades(&c, 4, 0)) return 0;
    c.Tolerancies = TOLERANCIES_TOPOLOGIA{};
    c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
    if (LlegeixEntradesTessim(&c, 0)) return 0;
    uint64_t anells = 0, vertexs = 0;
    for (uint32_t i = 0; i < c.NArcs; i++)
        if (c.Arc[i].NVertexs) {
            anells++;
            vertexs += c.Arc[i].NVertexs;
        }
    if (anells == 0) return 0;
    int32_t *off;
    SE_POINT *p;
    if (!ReservaPartsFormaSDE(anells, vertexs, n_punts, n_parts, parts, punts, &off, &p)) return 0;
    uint32_t anell = 0;
    size_t copiats = 0;
    for (uint32_t i = 0; i < c.NArcs; i++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[i]);
        if (!c.Arc[i].NVertexs || !v) continue;
        AfegeixAnellFormaSDE(off, &anell, p, &copiats, v, c.Arc[i].NVertexs);
    }
    return PoligonORectangleSDE(forma, *n_punts, *n_parts, off, p);
}

int FormaSDEDesDeRaster(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                        SE_POINT **punts)
{
    if (!fitxer || !forma || !n_punts || !n_parts || !parts || !punts) return 0;
    // The raster's cells become a polygon layer of a free name beside it, which goes after the call.
    const std::string carpeta = DonaDirectoriFitxer(fitxer);
    char *nom = DonaNomFitxerUnicNumerat(carpeta.c_str(), "MRC.pol");
    if (!nom) {
        MostraMissatgeErrorId(42, "MRC????.POL");
        return 0;
    }
    const std::string pol = nom, arrel = NomSenseExtensio(nom);
    free(nom);
    if (VectoritzaRasterIMG(arrel.c_str(), fitxer, nullptr, 0, nullptr, 0)) {
        EsborraFitxersArcNod((arrel + ".arc").c_str(), 0);
        EsborraFitxersPol(pol.c_str());
        return 0;
    }
    const int r = FormaSDEDesDePoligons(pol.c_str(), forma, n_punts, n_parts, parts, punts);
    EsborraFitxersArcNod((arrel + ".arc").c_str(), 0);
    EsborraFitxersPol(pol.c_str());
    return r;
}

int FormaSDEDesDeFitxer(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                        SE_POINT **punts)
{
    if (!fitxer) return 0;
    char ext[16] = "";
    DonaExtensioFitxer(ext, sizeof ext, fitxer);
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    if (!e[0]) return 0;
    if (!_stricmp(e, "pnt")) return FormaSDEDesDePunts(fitxer, forma, n_punts, n_parts, parts, punts);
    if (!_stricmp(e, "arc")) return FormaSDEDesDArcs(fitxer, forma, n_punts, n_parts, parts, punts);
    if (!_stricmp(e, "pol")) return FormaSDEDesDePoligons(fitxer, forma, n_punts, n_parts, parts, punts);
    if (!_stricmp(e, "vec")) return FormaSDEDesDeVec(fitxer, forma, n_punts, n_parts, parts, punts);
    if (!_stricmp(e, "img")) return FormaSDEDesDeRaster(fitxer, forma, n_punts, n_parts, parts, punts);
    MostraMissatgeErrorId(496);
    return 0;
}
