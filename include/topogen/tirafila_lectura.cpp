// Raster values under features: the value at each point of a row's band (a point on a row's top edge is read
// with that row, one on its bottom edge with the row below, as a pixel lookup does), and the cells under a
// polygon (by cell centre) or along an arc (the cells the line drawer marks) collected per feature, counted
// by value for categorical rasters or kept as a list of values otherwise.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "metadata/catgoria.h"

namespace {

const unsigned kSenseMemoriaLectura = 256;

// The cell-centre walk of the polygon fill, with the raster values of the cells inside going to the feature:
// the columns between two crossings' first columns share one state, so a row costs the feature's own cells.
void RecorreCentresTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat, FUNCIO_CATEGORIA_TIRAFILA acumula,
                            FUNCIO_CELLA_TIRAFILA escriu)
{
    const DOC_RASTER *d = ct->doc;
    int32_t j = 0;
    bool dins = paritat != 0;
    for (uint32_t i = 0; i <= ct->n_talls; i++) {
        const int32_t fins = i < ct->n_talls ? PrimeraColumnaCentreTirafila(d, ct->talls[i].x) : d->columnes;
        if (dins)
            for (; j < fins; j++) AcumulaCellaZonalTirafila(ct, e, j, acumula, escriu);
        j = std::max(j, fins);
        dins = !dins;
    }
}

// The internal no-data value the kernels' grids point at.
const double kNoDataLectura = NODATA_TIRAFILA;

// The band (B, T] of row `fila` for reading, and the kernel's grid: the window of rows around it, or that row
// alone.
void MallaFinestraTirafila(CONTEXT_TIRAFILA *ct, int32_t fila, double *B, double *T, MALLA_RASTER *m)
{
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    *B = d->MinY + (d->files - fila - 1) * c;
    *T = *B + c;
    const int32_t h = ct->finestra ? ct->semi_finestra : 0;
    const int32_t metode = ct->Interpola == InterpolaVeiProperDouble   ? REMOSTREIG_VEI_PROPER
                           : ct->Interpola == InterpolaMajoritariDouble ? REMOSTREIG_MAJORITARI
                           : h == 1                                     ? REMOSTREIG_BILINEAL
                                                                        : REMOSTREIG_BICUBIC;
    OmpleMallaRaster(m, ct->finestra ? ct->finestra : ct->fila, d->columnes, 2 * h + 1, 1, &kNoDataLectura, c, c,
                     d->MinX, *B - h * c, metode, 0, 0, 0);
}

// The band of a row for reading: B < Y <= T and MinX <= X < MaxX.
bool DinsBandaLecturaTirafila(const DOC_RASTER *d, const PUNT_2D &p, double B, double T)
{
    return MajorTirafila(p.y, B) && !MajorTirafila(p.y, T) && !MenorTirafila(p.x, d->MinX) && MenorTirafila(p.x, d->MaxX);
}

// The kernel's value at a point of the band into *v; false when the point lies beyond the window. Only the
// nearest cell is read a hair beyond it: a point on the row's top edge, or a hair beyond the grid's edges,
// reads the cell it touches.
bool LlegeixPuntTirafila(CONTEXT_TIRAFILA *ct, const MALLA_RASTER &m, const PUNT_2D &p, double *v)
{
    const double punt[2] = {p.x, p.y};
    double cf[2];
    if (CoordenadaAColumnaFila(cf, punt, &m) != 0) {
        if (ct->Interpola != InterpolaVeiProperDouble) return false;
        if (std::fabs(cf[1]) < 1e-5) cf[1] = 0;
        if (cf[1] >= m.files && cf[1] < m.files + 1e-5) cf[1] = m.files - 0.000001;
        if (cf[0] < 0 && cf[0] > -1e-5) cf[0] = 0;
    }
    *v = ct->Interpola(cf, &m);
    return true;
}

// The internal no-data value by the double tolerance (both finite).
bool EsNoDataDobleTirafila(double v)
{
    return std::isfinite(v) && IgualsTirafila(v, NODATA_TIRAFILA);
}

}  // namespace

int LlegeixValorPuntsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    const DOC_RASTER *d = ct->doc;
    double B, T;
    MALLA_RASTER m;
    MallaFinestraTirafila(ct, fila, &B, &T, &m);
    const bool punts = ct->tipus_capa == 3 || ct->tipus_capa == 6;
    for (uint32_t f = punts ? (uint32_t)std::max(ct->primera_entitat, 0) : 0; f < ct->n_entitats; f++) {
        ENTITAT_TIRAFILA *e = &ct->entitats[f];
        // Sorted from the top down: the first point below the band ends the row (its envelope tells, loaded
        // or not).
        if (punts && (ct->flags & TIRAFILA_PUNTS_ORDENATS) && MenorTirafila(e->env.MaxY, B)) break;
        if (!e->vertexs || e->n_anells == 0 || e->n_vertexs_anell[0] <= 0) continue;
        const PUNT_2D &p = e->vertexs[0];
        if (punts && (ct->flags & TIRAFILA_PUNTS_ORDENATS) && MenorTirafila(p.y, B)) break;
        if (!DinsBandaLecturaTirafila(d, p, B, T)) continue;
        if (LlegeixPuntTirafila(ct, m, p, &e->valor)) e->n_celles++;
    }
    return 0;
}

int LlegeixValorVertexsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    const DOC_RASTER *d = ct->doc;
    double B, T;
    MALLA_RASTER m;
    MallaFinestraTirafila(ct, fila, &B, &T, &m);
    const bool poligons = ct->tipus_capa == 0 || ct->tipus_capa == 4;
    for (uint32_t k = 0; k < NombreEntitatsFilaTirafila(ct); k++) {
        ENTITAT_TIRAFILA *e = EntitatFilaTirafila(ct, k);
        double *valors = (double *)e->acumulador;
        if (!e->vertexs || !valors) continue;
        uint32_t primer = 0;
        for (uint32_t a = 0; a < e->n_anells; primer += (uint32_t)std::max(e->n_vertexs_anell[a], 0), a++) {
            const uint32_t n = (uint32_t)std::max(e->n_vertexs_anell[a], 0);
            if (primer + n > e->capacitat_acumulador) break;
            for (uint32_t u = 0; u < n; u++) {
                const PUNT_2D &p = e->vertexs[primer + u];
                if (!DinsBandaLecturaTirafila(d, p, B, T)) continue;
                // A ring's closing vertex is its first one: it takes the value already read there.
                if (poligons && u == n - 1 && n > 1) {
                    valors[primer + u] = valors[primer];
                    e->n_celles++;
                    break;
                }
                double v = NODATA_TIRAFILA;
                LlegeixPuntTirafila(ct, m, p, &v);
                valors[primer + u] = EsNoDataDobleTirafila(v) ? Z_SENSE_VALOR_TIRAFILA : v;
                e->n_celles++;
            }
        }
    }
    return 0;
}

int CreaValorsVertexsTirafila(ENTITAT_TIRAFILA *e)
{
    free(e->acumulador);
    e->acumulador = nullptr;
    e->capacitat_acumulador = 0;
    uint32_t n = 0;
    for (uint32_t a = 0; a < e->n_anells; a++) n += (uint32_t)std::max(e->n_vertexs_anell[a], 0);
    double *v = (double *)malloc((n + 1) * sizeof(double));
    if (!v) {
        MostraMissatgeErrorId(kSenseMemoriaLectura, (unsigned long long)((n + 1) * sizeof(double)));
        return 1;
    }
    for (uint32_t i = 0; i < n; i++) v[i] = Z_SENSE_VALOR_TIRAFILA;
    e->acumulador = v;
    e->capacitat_acumulador = n;
    return 0;
}

int PreparaFinestraTirafila(CONTEXT_TIRAFILA *ct)
{
    free(ct->finestra);
    ct->finestra = nullptr;
    // The nearest cell reads the row of values itself.
    if (ct->semi_finestra <= 0) return 0;
    const size_t n = (size_t)(2 * ct->semi_finestra + 1) * (size_t)ct->doc->columnes;
    ct->finestra = (double *)malloc(n * sizeof(double));
    if (!ct->finestra) {
        MostraMissatgeErrorId(kSenseMemoriaLectura, (unsigned long long)(n * sizeof(double)));
        return 1;
    }
    for (size_t i = 0; i < n; i++) ct->finestra[i] = NODATA_TIRAFILA;
    return 0;
}

void AvancaFinestraTirafila(CONTEXT_TIRAFILA *ct, const double *fila)
{
    const size_t C = (size_t)ct->doc->columnes, h2 = (size_t)(2 * ct->semi_finestra);
    memmove(ct->finestra, ct->finestra + C, h2 * C * sizeof(double));
    double *darrera = ct->finestra + h2 * C;
    if (fila) memcpy(darrera, fila, C * sizeof(double));
    else
        for (size_t j = 0; j < C; j++) darrera[j] = NODATA_TIRAFILA;
}

void AcumulaCellaZonalTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int32_t j, FUNCIO_CATEGORIA_TIRAFILA acumula,
                               FUNCIO_CELLA_TIRAFILA escriu)
{
    // A full accumulator takes nothing more: a categorical table has room for every value of its type, a
    // list for every cell of the feature's envelope.
    if (!e->acumulador || e->n_celles < 0 || (uint32_t)e->n_celles >= e->capacitat_acumulador) return;
    // The row being processed: the window's middle row when there is a window.
    const double *fila = ct->finestra ? ct->finestra + (size_t)ct->semi_finestra * ct->doc->columnes : ct->fila;
    if (acumula) acumula((CATEGORIA_ZONAL *)e->acumulador, &e->n_celles, fila[j]);
    else e->n_celles += escriu((double *)e->acumulador + e->n_celles, fila[j]);
}

void AcumulaCategoriaTirafila(CATEGORIA_ZONAL *taula, int32_t *n, double valor)
{
    if (EsNoDataTirafila(valor)) return;
    // The categorical types hold whole numbers, and two whole numbers this small are equal by the tolerance
    // only when they are the same: the plain comparison finds them at a fraction of its cost.
    int32_t i = 0;
    if (valor == std::trunc(valor) && std::fabs(valor) < 1e12)
        while (i < *n && taula[i].valor != valor) i++;
    else
        while (i < *n && !IgualsTirafila(taula[i].valor, valor)) i++;
    if (i < *n) {
        taula[i].n++;
        return;
    }
    taula[*n].valor = valor;
    taula[*n].n = 1;
    (*n)++;
}

int DesaValorNoBuitTirafila(double *cella, double valor)
{
    if (EsNoDataTirafila(valor)) return 0;
    *cella = valor;
    return 1;
}

int AcumulaCategoriesCentreTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat,
                                    FUNCIO_CATEGORIA_TIRAFILA acumula)
{
    RecorreCentresTirafila(ct, e, paritat, acumula, nullptr);
    return 0;
}

int AcumulaValorsCentreTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat, FUNCIO_CELLA_TIRAFILA escriu)
{
    RecorreCentresTirafila(ct, e, paritat, nullptr, escriu);
    return 0;
}
