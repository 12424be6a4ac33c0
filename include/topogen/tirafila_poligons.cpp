// Polygon fill of one grid row: the crossings of a polygon's rings with the row's centre line (a horizontal
// boundary on the line belongs to the polygon below it, as if the line ran an infinitesimal distance lower),
// the parity of the crossings left of the grid, and the rules that turn crossings into cells: cell centre
// (a crossing exactly at a centre counts as passed), majority of the cell's centre line, or both.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "metadata/catgoria.h"

namespace {

const unsigned kSenseMemoriaTalls = 264;
const unsigned kMatriuSingularTirafila = 6714;

// Side of a vertex from the line: -1 below, 0 on it, 1 above.
int CostatTirafila(double y, double Y) { return IgualsTirafila(y, Y) ? 0 : (y < Y ? -1 : 1); }

// The value a cell of the feature receives at x: the Z between the crossings around it, or the feature's.
// False when there is none to write.
bool ValorCellaPoligonTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, uint32_t i, double x, double *v)
{
    if (ct->flags & TIRAFILA_VALORS_Z) {
        if (i == 0 || i >= ct->n_talls) return false;
        const TALL_FILA &a = ct->talls[i - 1], &b = ct->talls[i];
        *v = InterpolaValorTirafila(a.z, a.x, b.z, b.x, x);
    } else if (ct->mode == MODE_TIRAFILA_TRIANGLES) {
        *v = Z_SENSE_VALOR_TIRAFILA;
        if (e->z && e->n_anells > 0 && e->n_vertexs_anell[0] >= 3) {
            double p[3][3];
            bool amb_z = true;
            for (int k = 0; k < 3; k++) {
                p[k][0] = e->vertexs[k].x;
                p[k][1] = e->vertexs[k].y;
                p[k][2] = e->z[k];
                amb_z = amb_z && !IgualsTirafila(e->z[k], Z_SENSE_VALOR_TIRAFILA);
            }
            if (amb_z) CalculaZPlaTriangleTirafila(p, &x, &ct->y_fila, v);
        }
    } else {
        *v = e->valor;
        return true;
    }
    if (!IgualsTirafila(*v, Z_SENSE_VALOR_TIRAFILA)) {
        // The feature keeps the highest and the lowest Z it wrote.
        if (e->valor < *v || EsNoDataTirafila(e->valor)) e->valor = *v;
        if (e->valor2 > *v) e->valor2 = *v;
    }
    return true;
}

void EscriuCellaPoligonTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int32_t j, uint32_t i, double x,
                                FUNCIO_CELLA_TIRAFILA escriu)
{
    double v;
    if (ValorCellaPoligonTirafila(ct, e, i, x, &v)) e->n_celles += escriu(&ct->fila[j], v);
}

}  // namespace

int32_t PrimeraColumnaCentreTirafila(const DOC_RASTER *d, double x)
{
    const double c = d->AmpladaCella;
    double k = std::ceil((x - d->MinX) / c - 0.5);
    // A crossing that is not a number has no column (features with such vertices are left out at loading).
    if (std::isnan(k)) return d->columnes;
    k = std::clamp(k, 0.0, (double)d->columnes);
    int32_t j = (int32_t)k;
    while (j > 0 && !MenorTirafila(d->MinX + (j - 0.5) * c, x)) j--;
    while (j < d->columnes && MenorTirafila(d->MinX + (j + 0.5) * c, x)) j++;
    return j;
}

int EscriuCellaSempreTirafila(double *cella, double valor)
{
    *cella = valor;
    return 1;
}

int EscriuCellaBuidaTirafila(double *cella, double valor)
{
    if (!EsNoDataTirafila(*cella)) return 0;
    *cella = valor;
    return 1;
}

double InterpolaValorTirafila(double a1, double t1, double a2, double t2, double t)
{
    if (IgualsTirafila(a1, Z_SENSE_VALOR_TIRAFILA)) return a1;
    if (IgualsTirafila(a2, Z_SENSE_VALOR_TIRAFILA)) return a2;
    if (IgualsTirafila(t1, t2) || IgualsTirafila(a1, a2)) return a1;
    return ((a1 - a2) * t - a1 * t2 + a2 * t1) / (t1 - t2);
}

int AfegeixTallTirafila(const double *punt, const double *z, CONTEXT_TIRAFILA *ct, int32_t parella)
{
    const double x = punt[0];
    if (parella == 0 && MenorTirafila(x, ct->doc->MinX)) {
        ct->n_talls_esquerra++;
        return 0;
    }
    if (parella == 0 && MajorTirafila(x, ct->doc->MaxX)) return 0;
    if (ct->n_talls >= ct->capacitat_talls) {
        const uint32_t nova = ct->capacitat_talls == 0 ? 1024 : ct->capacitat_talls + 256;
        TALL_FILA *t = (TALL_FILA *)realloc(ct->talls, (size_t)nova * sizeof(TALL_FILA));
        if (!t) return 1;
        memset(t + ct->capacitat_talls, 0, (size_t)(nova - ct->capacitat_talls) * sizeof(TALL_FILA));
        ct->talls = t;
        ct->capacitat_talls = nova;
    }
    TALL_FILA &t = ct->talls[ct->n_talls++];
    t.x = x;
    t.z = z && (ct->flags & TIRAFILA_VALORS_Z) ? *z : 0;
    t.parella = parella;
    return 0;
}

int AfegeixTallArestaTirafila(const PUNT_2D *v, const double *z, int32_t i, int32_t i1, double Y, CONTEXT_TIRAFILA *ct)
{
    const double x = v[i].x + (v[i1].x - v[i].x) * (Y - v[i].y) / (v[i1].y - v[i].y);
    double zt = 0;
    if (z) zt = InterpolaValorTirafila(z[i], v[i].y, z[i1], v[i1].y, Y);
    if (z && IgualsTirafila(zt, Z_SENSE_VALOR_TIRAFILA)) return 0;
    const double p[2] = {x, Y};
    return AfegeixTallTirafila(p, z ? &zt : nullptr, ct, 0);
}

int ComparaTallsTirafila(const void *a, const void *b)
{
    const TALL_FILA *p = (const TALL_FILA *)a, *q = (const TALL_FILA *)b;
    if (!IgualsTirafila(p->x, q->x)) return p->x < q->x ? -1 : 1;
    const int32_t u = std::abs(p->parella), v = std::abs(q->parella);
    return u < v ? -1 : u > v ? 1 : 0;
}

int CalculaTallsPoligonFilaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, double Y)
{
    if (!e->vertexs || e->n_anells == 0) return 1;
    ct->n_talls = 0;
    ct->n_talls_esquerra = 0;
    const bool amb_z = (ct->flags & TIRAFILA_VALORS_Z) && e->z;
    int32_t k = 1;
    size_t inici = 0;
    for (uint32_t a = 0; a < e->n_anells; inici += (size_t)std::max(e->n_vertexs_anell[a], 0), a++) {
        const int32_t n_anell = e->n_vertexs_anell[a];
        if (n_anell <= 0) continue;
        const PUNT_2D *v = e->vertexs + inici;
        const double *z = amb_z ? e->z + inici : nullptr;
        // A closed ring repeats its first vertex: the walk goes round the others.
        int32_t n = n_anell;
        if (n > 1 && v[0].x == v[n - 1].x && v[0].y == v[n - 1].y) n--;
        int32_t primer = -1;
        for (int32_t i = 0; i < n && primer < 0; i++)
            if (CostatTirafila(v[i].y, Y) != 0) primer = i;
        if (primer < 0) return 1;  // the whole ring lies on the line
        auto Afegeix = [&](int32_t i, int32_t parella) {
            const double p[2] = {v[i].x, v[i].y};
            return AfegeixTallTirafila(p, z ? &z[i] : nullptr, ct, parella);
        };
        for (int32_t pas = 0; pas < n;) {
            const int32_t i = (primer + pas) % n, i1 = (i + 1) % n;
            const int s0 = CostatTirafila(v[i].y, Y), s1 = CostatTirafila(v[i1].y, Y);
            if (s1 != 0) {
                // An edge leaving a run on the line was counted with the run.
                if (s0 != 0 && s0 != s1 && AfegeixTallArestaTirafila(v, z, i, i1, Y, ct)) return 2;
                pas++;
                continue;
            }
            // A run of vertices on the line, from i1 to its last vertex; s0 is the side before it.
            int32_t darrer = i1, passos = 1;
            while (CostatTirafila(v[(darrer + 1) % n].y, Y) == 0) {
                darrer = (darrer + 1) % n;
                passos++;
            }
            const int despres = CostatTirafila(v[(darrer + 1) % n].y, Y);
            int r = 0;
            if (s0 < 0 && despres > 0) {
                r = Afegeix(i1, -k) || Afegeix(darrer, k);
                k++;
            } else if (s0 > 0 && despres < 0) {
                r = Afegeix(i1, k) || Afegeix(darrer, -k);
                k++;
            } else if (s0 < 0 && despres < 0) {
                r = Afegeix(i1, 0) || Afegeix(darrer, 0);
            }
            if (r) return 2;
            pas += passos;
        }
    }
    if (ct->n_talls == 0) return 0;
    qsort(ct->talls, ct->n_talls, sizeof(TALL_FILA), ComparaTallsTirafila);
    // The two ends of a horizontal run between opposite sides count once, where the run meets the part below.
    uint32_t n = ct->n_talls;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t p = ct->talls[i].parella;
        if (p == 0) continue;
        for (uint32_t j = i + 1; j < n; j++) {
            if (ct->talls[j].parella != -p) continue;
            const uint32_t treu = p < 0 ? j : i;
            (p < 0 ? ct->talls[i] : ct->talls[j]).parella = 0;
            memmove(&ct->talls[treu], &ct->talls[treu + 1], (size_t)(n - treu - 1) * sizeof(TALL_FILA));
            n--;
            if (treu == i) i--;
            break;
        }
    }
    uint32_t s = 0;
    while (s < n && MenorTirafila(ct->talls[s].x, ct->doc->MinX)) s++;
    ct->n_talls_esquerra += s;
    while (n > s && !MenorTirafila(ct->talls[n - 1].x, ct->doc->MaxX)) n--;
    if (s) memmove(ct->talls, ct->talls + s, (size_t)(n - s) * sizeof(TALL_FILA));
    ct->n_talls = n - s;
    return 0;
}

int OmpleCellesCentreTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat, FUNCIO_CELLA_TIRAFILA escriu)
{
    // A cell is inside when an odd number of crossings (with the parity) lie at or before its centre: the
    // columns between two crossings' first columns share one state.
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    int32_t j = 0;
    bool dins = paritat != 0;
    for (uint32_t i = 0; i <= ct->n_talls; i++) {
        const int32_t fins = i < ct->n_talls ? PrimeraColumnaCentreTirafila(d, ct->talls[i].x) : d->columnes;
        if (dins)
            for (; j < fins; j++) EscriuCellaPoligonTirafila(ct, e, j, i, d->MinX + (j + 0.5) * c, escriu);
        j = std::max(j, fins);
        dins = !dins;
    }
    return 0;
}

int OmpleCellesMajoriaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat, FUNCIO_CELLA_TIRAFILA escriu)
{
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella, mig = c / 2;
    const int32_t C = d->columnes;
    bool dins = paritat != 0, pendent = false;
    uint32_t i = 0;
    for (int32_t j = 0; j < C; j++) {
        if (pendent) {
            dins = !dins;
            pendent = false;
        }
        const double L = d->MinX + j * c, E = L + c;
        if (i >= ct->n_talls && !dins) break;
        // Columns without crossings up to the next crossing keep the state: written (or passed) at once.
        if (i >= ct->n_talls || !MenorTirafila(ct->talls[i].x, E)) {
            const int32_t fins = i >= ct->n_talls ? C : std::min(C, (int32_t)std::floor((ct->talls[i].x - d->MinX) / c));
            const int32_t darrera = std::max(fins, j + 1);
            if (dins)
                for (int32_t k = j; k < darrera; k++) EscriuCellaPoligonTirafila(ct, e, k, i, d->MinX + (k + 0.5) * c, escriu);
            j = darrera - 1;
            continue;
        }
        double cobert = 0, x_ant = L;
        bool amb_talls = false;
        while (i < ct->n_talls && !MenorTirafila(ct->talls[i].x, L) && MenorTirafila(ct->talls[i].x, E)) {
            if (dins) cobert += ct->talls[i].x - x_ant;
            x_ant = ct->talls[i].x;
            dins = !dins;
            i++;
            amb_talls = true;
        }
        if (amb_talls) {
            if (dins) cobert += E - x_ant;
            bool decisio = MajorTirafila(cobert, mig) ? true : MenorTirafila(cobert, mig) ? false : !dins;
            if (decisio != dins) {
                dins = decisio;
                pendent = true;
            }
        }
        if (dins) EscriuCellaPoligonTirafila(ct, e, j, i, L + mig, escriu);
    }
    return 0;
}

int OmpleCellesMajoriaICentreTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, int paritat,
                                      FUNCIO_CELLA_TIRAFILA escriu)
{
    OmpleCellesMajoriaTirafila(ct, e, paritat, escriu);
    return OmpleCellesCentreTirafila(ct, e, paritat, EscriuCellaBuidaTirafila);
}

int OmplePoligonsFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    ct->y_fila = d->MinY + (d->files - fila - 0.5) * c;
    const double B = d->MinY + (d->files - fila - 1) * c, T = B + c;
    for (uint32_t f = 0; f < NombreEntitatsFilaTirafila(ct); f++) {
        ENTITAT_TIRAFILA *e = EntitatFilaTirafila(ct, f);
        if (e->posicio == ENTITAT_RETIRADA_TIRAFILA || e->env.MinY > T + 0.00001 || e->env.MaxY + 0.00001 < B) continue;
        const int r = CalculaTallsPoligonFilaTirafila(ct, e, ct->y_fila);
        if (r == 2) {
            MostraMissatgeErrorId(kSenseMemoriaTalls);
            return 1;
        }
        if (r == 1) continue;
        const int paritat = (int)(ct->n_talls_esquerra % 2);
        if (ct->n_talls > 0 || (ct->flags & TIRAFILA_VALORS_Z) || ct->mode == MODE_TIRAFILA_TRIANGLES) {
            if (ct->mode == MODE_TIRAFILA_ZONAL_POLIGONS && ct->AcumulaCategoria)
                ct->FuncioEntitatCategories(ct, e, paritat, ct->AcumulaCategoria);
            else
                ct->FuncioEntitat(ct, e, paritat, ct->EscriuCella);
        } else if (paritat) {
            // The whole row lies inside the feature.
            if (ct->mode == MODE_TIRAFILA_ZONAL_POLIGONS && ct->AcumulaCategoria)
                ct->FuncioEntitatCategories(ct, e, 1, ct->AcumulaCategoria);
            else if (ct->mode == MODE_TIRAFILA_ZONAL_POLIGONS)
                ct->FuncioEntitat(ct, e, 1, ct->EscriuCella);
            else
                for (int32_t j = 0; j < d->columnes; j++) e->n_celles += ct->EscriuCella(&ct->fila[j], e->valor);
        }
    }
    return 0;
}

int OmpleTrianglesFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila) { return OmplePoligonsFilaTirafila(ct, fila); }

int CalculaZPlaTriangleTirafila(const double (*p)[3], const double *x, const double *y, double *z)
{
    // z = a + b X + d Y through the three points, by Cramer's rule on the differences from the first point.
    const double x1 = p[1][0] - p[0][0], y1 = p[1][1] - p[0][1], z1 = p[1][2] - p[0][2];
    const double x2 = p[2][0] - p[0][0], y2 = p[2][1] - p[0][1], z2 = p[2][2] - p[0][2];
    const double det = x1 * y2 - x2 * y1;
    const double escala = std::max(std::fabs(x1 * y2), std::fabs(x2 * y1));
    if (!(std::fabs(det) > 25 * 2.220446049250313e-16 * escala)) {
        MostraMissatgeErrorId(kMatriuSingularTirafila);
        *z = Z_SENSE_VALOR_TIRAFILA;
        return 0;
    }
    const double b = (z1 * y2 - z2 * y1) / det, d = (x1 * z2 - x2 * z1) / det;
    *z = p[0][2] + b * (*x - p[0][0]) + d * (*y - p[0][1]);
    return 1;
}
