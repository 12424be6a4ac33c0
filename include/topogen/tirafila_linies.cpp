// Lines and points on one grid row. A row's band is [bottom, top) and a column's [left, right). A flat
// segment marks, in each column, the row whose band holds it at the column's centre; a steep one (45 degrees
// included) marks, in each row, the column where it crosses the row's centre line; the cells of a segment's
// ends are marked once, by the vertex pass. Points mark the cell that holds them, or squares of cells.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "metadata/catgoria.h"

namespace {

int32_t ColumnaTirafila(const DOC_RASTER *d, double x)
{
    const double k = std::trunc((x - d->MinX) / d->AmpladaCella);
    return (int32_t)std::clamp(k, 0.0, (double)d->columnes - 1);
}

bool DinsBandaTirafila(double y, double B, double T) { return !MenorTirafila(y, B) && MenorTirafila(y, T); }
bool DinsColumnesTirafila(const DOC_RASTER *d, double x) { return !MenorTirafila(x, d->MinX) && MenorTirafila(x, d->MaxX); }

// Marks column j with the value of the mode: the boundary value in mode 0, the raster value for the
// accumulator along arcs, the Z given in Z mode, else the feature's value. Along arcs the row worker gathers
// the columns first (`columnes`), so that a cell the arc meets twice (a closed arc, a repeated vertex, a
// sharp turn) feeds its accumulator once, as it appears once in the arc's mask.
void MarcaCellaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int32_t j, const double *z,
                        std::vector<int32_t> *columnes)
{
    if (ct->mode == MODE_TIRAFILA_ZONAL_ARCS) {
        if (columnes) columnes->push_back(j);
        else AcumulaCellaZonalTirafila(ct, e, j, ct->AcumulaCategoria, ct->EscriuCella);
        return;
    }
    if (ct->mode == MODE_TIRAFILA_POLIGONS_VORES) {
        e->n_celles2 += ct->EscriuCella(&ct->fila[j], e->valor2);
        return;
    }
    if (z) {
        if (IgualsTirafila(*z, Z_SENSE_VALOR_TIRAFILA)) return;
        if (e->valor < *z || EsNoDataTirafila(e->valor)) e->valor = *z;
        if (e->valor2 > *z) e->valor2 = *z;
        e->n_celles += ct->EscriuCella(&ct->fila[j], *z);
        return;
    }
    e->n_celles += ct->EscriuCella(&ct->fila[j], e->valor);
}

void CentraVertexTirafila(const DOC_RASTER *d, PUNT_2D *p)
{
    const double c = d->AmpladaCella;
    p->x = d->MinX + (std::trunc((p->x - d->MinX) / c) + 0.5) * c;
    p->y = d->MinY + (d->files - std::trunc(d->files - (p->y - d->MinY) / c) - 0.5) * c;
}

int DibuixaSegmentTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, PUNT_2D *p1, const double *z1, PUNT_2D *p2,
                           const double *z2, double B, double Y, double T, std::vector<int32_t> *columnes);

}  // namespace

int CellaSenseExtremTirafila(int32_t columna, double B, double T, const DOC_RASTER *doc, const PUNT_2D *p1,
                             const PUNT_2D *p2)
{
    for (const PUNT_2D *p : {p1, p2})
        if (DinsBandaTirafila(p->y, B, T) && DinsColumnesTirafila(doc, p->x) &&
            (int32_t)std::trunc((p->x - doc->MinX) / doc->AmpladaCella) == columna)
            return 0;
    return 1;
}

int DibuixaSegmentFilaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, PUNT_2D *p1, const double *z1, PUNT_2D *p2,
                               const double *z2, double B, double Y, double T)
{
    return DibuixaSegmentTirafila(ct, e, p1, z1, p2, z2, B, Y, T, nullptr);
}

namespace {

int DibuixaSegmentTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, PUNT_2D *p1, const double *z1, PUNT_2D *p2,
                           const double *z2, double B, double Y, double T, std::vector<int32_t> *columnes)
{
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    const int32_t C = d->columnes;
    // Snapped on copies: the polygon fill of mode 0 goes on with the feature's own vertices, and every row
    // snaps them alike.
    PUNT_2D a = *p1, b = *p2;
    if (ct->flags & TIRAFILA_CENTRE) {
        CentraVertexTirafila(d, &a);
        CentraVertexTirafila(d, &b);
    }
    p1 = &a;
    p2 = &b;
    // Left end first; on equal X the second end.
    const bool primer_esquerra = p1->x < p2->x;
    const PUNT_2D &l = primer_esquerra ? *p1 : *p2, &r = primer_esquerra ? *p2 : *p1;
    const double *zl = primer_esquerra ? z1 : z2, *zr = primer_esquerra ? z2 : z1;
    const bool amb_z = (ct->flags & TIRAFILA_VALORS_Z) && zl && zr;
    if (MenorTirafila(r.x, d->MinX) || !MenorTirafila(l.x, d->MaxX)) return 0;
    const double dx = r.x - l.x, dy = r.y - l.y;
    const bool dy_zero = IgualsTirafila(dy, 0);
    if (!dy_zero && !(std::fabs(dy) < dx) && !(ct->flags & TIRAFILA_TOTES_CELLES)) {
        // A steep segment that does not reach the centre line marks nothing here: the cell its line would
        // cross there lies beyond its end.
        if (MenorTirafila(Y, std::min(l.y, r.y)) || MajorTirafila(Y, std::max(l.y, r.y))) return 0;
        double xc = r.x;
        if (!IgualsTirafila(dx, 0)) {
            const double m = dy / dx;
            xc = (Y - (r.y - m * r.x)) / m;
        }
        if (MenorTirafila(xc, d->MinX) || !MenorTirafila(xc, d->MaxX)) return 0;
        const int32_t j = ColumnaTirafila(d, xc);
        if (!CellaSenseExtremTirafila(j, B, T, d, p1, p2)) return 0;
        if (amb_z) {
            const double z = InterpolaValorTirafila(*zl, l.y, *zr, r.y, Y);
            MarcaCellaTirafila(ct, e, j, &z, columnes);
        } else {
            MarcaCellaTirafila(ct, e, j, nullptr, columnes);
        }
        return 0;
    }
    double xa = l.x, xb = r.x;
    if (!dy_zero && !IgualsTirafila(dx, 0)) {
        const double m = dy / dx, b = r.y - m * r.x;
        xa = (B - b) / m;
        xb = (T - b) / m;
        if (xa > xb) std::swap(xa, xb);
        xa = std::clamp(xa, l.x, r.x);
        xb = std::clamp(xb, l.x, r.x);
    }
    // Floor, not truncation: a stretch left of the grid has a negative column and marks nothing.
    double c1 = std::floor((xa - d->MinX) / c), c2 = std::floor((xb - d->MinX) / c);
    if (!(ct->flags & TIRAFILA_TOTES_CELLES)) {
        if (MenorTirafila(d->MinX + (c1 + 0.5) * c, xa)) c1 += 1;
        if (!MenorTirafila(d->MinX + (c2 + 0.5) * c, xb)) c2 -= 1;
    }
    if (!(c1 <= c2 && c2 >= 0 && c1 <= C - 1)) return 0;
    int32_t j1 = (int32_t)std::max(0.0, c1), j2 = (int32_t)std::min((double)C - 1, c2);
    if (!CellaSenseExtremTirafila(j1, B, T, d, p1, p2)) j1++;
    if (j2 >= j1 && !CellaSenseExtremTirafila(j2, B, T, d, p1, p2)) j2--;
    for (int32_t j = j1; j <= j2; j++) {
        if (amb_z) {
            const double z = InterpolaValorTirafila(*zl, l.x, *zr, r.x, d->MinX + (j + 0.5) * c);
            MarcaCellaTirafila(ct, e, j, &z, columnes);
        } else {
            MarcaCellaTirafila(ct, e, j, nullptr, columnes);
        }
    }
    return 0;
}

}  // namespace

int DibuixaLiniesFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    const double B = d->MinY + (d->files - fila - 1) * c, Y = B + c / 2, T = B + c;
    const bool zonal = ct->mode == MODE_TIRAFILA_ZONAL_ARCS;
    const bool centra = (ct->flags & TIRAFILA_CENTRE) != 0;
    std::vector<int32_t> columnes;
    std::vector<PUNT_2D> centrats;
    for (uint32_t f = 0; f < NombreEntitatsFilaTirafila(ct); f++) {
        ENTITAT_TIRAFILA *e = EntitatFilaTirafila(ct, f);
        if (!e->vertexs || e->posicio == ENTITAT_RETIRADA_TIRAFILA) continue;
        // A vertex snaps into the row whose (bottom, top] holds it, which its envelope also meets.
        if (e->env.MinY > T + 0.00001 || e->env.MaxY + 0.00001 < B) continue;
        const bool amb_z = (ct->flags & TIRAFILA_VALORS_Z) && e->z;
        columnes.clear();
        std::vector<int32_t> *cols = zonal ? &columnes : nullptr;
        size_t s = 0;
        for (uint32_t a = 0; a < e->n_anells; s += (size_t)std::max(e->n_vertexs_anell[a], 0), a++) {
            const int32_t n = e->n_vertexs_anell[a];
            PUNT_2D *v = e->vertexs + s;
            double *z = amb_z ? e->z + s : nullptr;
            // With snapping, the walk, the segments and the vertex pass all see the snapped vertices, so a
            // vertex on a row's edge moves with its cell's centre and its cell is marked where the segments
            // leave it out. On a copy: the polygon fill of mode 0 goes on with the feature's own vertices.
            if (centra && n > 0) {
                centrats.assign(v, v + n);
                for (PUNT_2D &p : centrats) CentraVertexTirafila(d, &p);
                v = centrats.data();
            }
            auto Segment = [&](int32_t u) {
                DibuixaSegmentTirafila(ct, e, &v[u], z ? &z[u] : nullptr, &v[u + 1], z ? &z[u + 1] : nullptr, B, Y, T,
                                       cols);
            };
            // Runs of vertices below or above the band are passed in one walk; every segment meeting the band
            // is drawn once.
            for (int32_t u = 0; u < n;) {
                if (!MajorTirafila(v[u].y, B)) {
                    while (u + 1 < n && MenorTirafila(v[u + 1].y, B)) u++;
                    if (u + 1 >= n) break;
                    Segment(u);
                    u++;
                } else if (!MenorTirafila(v[u].y, T)) {
                    while (u + 1 < n && !MenorTirafila(v[u + 1].y, T)) u++;
                    if (u + 1 >= n) break;
                    Segment(u);
                    u++;
                } else {
                    if (u + 1 < n) Segment(u);
                    u++;
                }
            }
            for (int32_t u = 0; u < n; u++) {
                if (ct->mode == MODE_TIRAFILA_LINIES_TANCADES && u == n - 1) continue;
                if (DinsBandaTirafila(v[u].y, B, T) && DinsColumnesTirafila(d, v[u].x))
                    MarcaCellaTirafila(ct, e, ColumnaTirafila(d, v[u].x), z ? &z[u] : nullptr, cols);
            }
        }
        if (zonal) {
            // Every cell of the arc's mask once, its first vertex's included.
            std::sort(columnes.begin(), columnes.end());
            columnes.erase(std::unique(columnes.begin(), columnes.end()), columnes.end());
            for (int32_t j : columnes) AcumulaCellaZonalTirafila(ct, e, j, ct->AcumulaCategoria, ct->EscriuCella);
        }
    }
    return 0;
}

int OmplePoligonsIVoresFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    const int r = OmplePoligonsFilaTirafila(ct, fila);
    if (r == 0) DibuixaLiniesFilaTirafila(ct, fila);
    return r;
}

int DibuixaPuntsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    const double B = d->MinY + (d->files - fila - 1) * c, T = B + c;
    const double h = std::fabs(ct->mida_punt) <= 2.9802322e-06 ? 0 : ct->mida_punt;
    for (uint32_t f = 0; f < NombreEntitatsFilaTirafila(ct); f++) {
        ENTITAT_TIRAFILA *e = EntitatFilaTirafila(ct, f);
        if (!e->vertexs || e->posicio == ENTITAT_RETIRADA_TIRAFILA) continue;
        size_t s = 0;
        for (uint32_t a = 0; a < e->n_anells; s += (size_t)std::max(e->n_vertexs_anell[a], 0), a++) {
            int32_t n = e->n_vertexs_anell[a];
            if (ct->mode == MODE_TIRAFILA_PUNTS_VEC && n > 1) n--;
            for (int32_t u = 0; u < n; u++) {
                const PUNT_2D &p = e->vertexs[s + (size_t)u];
                if (h == 0) {
                    if (DinsBandaTirafila(p.y, B, T) && DinsColumnesTirafila(d, p.x))
                        e->n_celles += ct->EscriuCella(&ct->fila[ColumnaTirafila(d, p.x)], e->valor);
                    continue;
                }
                if (MenorTirafila(p.y + h, B) || !MenorTirafila(p.y - h, T)) continue;
                if (!MajorTirafila(p.x + h, d->MinX) || !MenorTirafila(p.x - h, d->MaxX)) continue;
                for (int32_t j = (int32_t)std::max(0.0, std::trunc((p.x - h - d->MinX) / c));
                     j < d->columnes && MenorTirafila(d->MinX + j * c, p.x + h); j++)
                    e->n_celles += ct->EscriuCella(&ct->fila[j], e->valor);
            }
        }
    }
    return 0;
}
