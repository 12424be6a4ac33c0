// Raster values under features: the value at each point of a row's band (a point on a row's top edge is read
// with that row, one on its bottom edge with the row below, as a pixel lookup does), and the cells under a
// polygon (by cell centre) or along an arc (the cells the line drawer marks) collected per feature, counted
// by value for categorical rasters or kept as a list of values otherwise.
#include "topogen/tirafila.h"

#include <cmath>

#include "metadata/catgoria.h"

namespace {

// The cell-centre walk of the polygon fill, with the raster values of the cells inside going to the feature.
void RecorreCentresTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat, FUNCIO_CATEGORIA_TIRAFILA acumula,
                            FUNCIO_CELLA_TIRAFILA escriu)
{
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    uint32_t i = 0;
    bool dins = paritat != 0;
    for (int32_t j = 0; j < d->columnes; j++) {
        const double M = d->MinX + (j + 0.5) * c;
        while (i < ct->n_talls && !MajorTirafila(ct->talls[i].x, M)) {
            dins = !dins;
            i++;
        }
        if (!dins && i >= ct->n_talls) break;
        if (dins) AcumulaCellaZonalTirafila(ct, e, j, acumula, escriu);
    }
}

}  // namespace

int LlegeixValorPuntsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    const double B = d->MinY + (d->files - fila - 1) * c, T = B + c;
    // The window is the current row alone.
    MALLA_RASTER m;
    const double nodata = NODATA_TIRAFILA;
    OmpleMallaRaster(&m, ct->fila, d->columnes, 1, 1, &nodata, c, c, d->MinX, B, REMOSTREIG_VEI_PROPER, 0, 0, 0);
    const bool punts = ct->tipus_capa == 3 || ct->tipus_capa == 6;
    for (uint32_t f = punts ? (uint32_t)std::max(ct->primera_entitat, 0) : 0; f < ct->n_entitats; f++) {
        ENTITAT_TIRAFILA *e = &ct->entitats[f];
        if (!e->vertexs || e->n_anells == 0 || e->n_vertexs_anell[0] <= 0) continue;
        const PUNT_2D &p = e->vertexs[0];
        // Sorted from the top down: the first point below the band ends the row.
        if (punts && (ct->flags & TIRAFILA_PUNTS_ORDENATS) && MenorTirafila(p.y, B)) break;
        if (!(MajorTirafila(p.y, B) && !MajorTirafila(p.y, T) && !MenorTirafila(p.x, d->MinX) && MenorTirafila(p.x, d->MaxX)))
            continue;
        const double punt[2] = {p.x, p.y};
        double cf[2];
        if (CoordenadaAColumnaFila(cf, punt, &m) != 0) {
            // A point on the row's top edge, or a hair beyond the grid's edges, reads the cell it touches.
            if (std::fabs(cf[1]) < 1e-5) cf[1] = 0;
            if (cf[1] >= 1 && cf[1] < 1 + 1e-5) cf[1] = 0.999999;
            if (cf[0] < 0 && cf[0] > -1e-5) cf[0] = 0;
        }
        e->valor = ct->Interpola(cf, &m);
        e->n_celles++;
    }
    return 0;
}

void AcumulaCellaZonalTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int32_t j, FUNCIO_CATEGORIA_TIRAFILA acumula,
                               FUNCIO_CELLA_TIRAFILA escriu)
{
    // A full accumulator takes nothing more: a categorical table has room for every value of its type, a
    // list for every cell of the feature's envelope.
    if (!e->acumulador || e->n_celles < 0 || (uint32_t)e->n_celles >= e->capacitat_acumulador) return;
    if (acumula) acumula((CATEGORIA_ZONAL *)e->acumulador, &e->n_celles, ct->fila[j]);
    else e->n_celles += escriu((double *)e->acumulador + e->n_celles, ct->fila[j]);
}

void AcumulaCategoriaTirafila(CATEGORIA_ZONAL *taula, int32_t *n, double valor)
{
    if (EsNoDataTirafila(valor)) return;
    for (int32_t i = 0; i < *n; i++)
        if (IgualsTirafila(taula[i].valor, valor)) {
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
