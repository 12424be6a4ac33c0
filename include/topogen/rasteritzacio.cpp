// Rasterisation of polygon layers by rows: the crossings of each polygon's edges with the row's centre
// line, filled between pairs (even-odd, so that holes stay out).
#include "topogen/rasteritzacio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "geometry/env.h"
#include "raster/LibImg.h"
#include "rel/relcomu.h"
#include "vector/LibTop_anells.h"

namespace {

const unsigned kNomNoValid = 41;
const unsigned kSenseMemoria = 264;
const unsigned kNoImplementat = 508;

struct Aresta {
    double x0, y0, x1, y1;
};

struct Poligon {
    std::vector<Aresta> arestes;
    ENVOLUPANT env;
};

struct Intern {
    std::string fitxer;
    std::vector<Poligon> poligons;
    std::vector<double> talls;
    int32_t columnes_fila = 0;
};

Intern *DonaIntern(DADES_RASTERITZACIO *d) { return static_cast<Intern *>(d->intern); }

}  // namespace

int ObreRasteritzacio(DADES_RASTERITZACIO *d, const char *fitxer, METADADES_CAPA *md, uint32_t banda)
{
    (void)md;
    (void)banda;
    std::string e = relcomu::Extensio(fitxer ? fitxer : "");
    for (char &c : e) c = (char)tolower((unsigned char)c);
    if (e == "pnt" || e == "nod" || e == "arc" || e == "vec") {
        MostraMissatgeErrorId(kNoImplementat);
        return 1;
    }
    if (e != "pol") {
        MostraMissatgeErrorId(kNomNoValid, fitxer ? fitxer : "");
        return 1;
    }
    AlliberaRasteritzacio(d);
    try {
        Intern *i = new Intern;
        i->fitxer = fitxer;
        d->intern = i;
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        return 1;
    }
    return 0;
}

int RasteritzaCapa(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    if (!in) return 1;
    ANELLS_CAPA_POLIGONS capa = {};
    if (!LlegeixAnellsCapaPoligons(in->fitxer.c_str(), &capa, false)) return 1;
    int ret = 0;
    try {
        in->poligons.clear();
        // Polygon 0 is the outside of the layer.
        for (uint32_t p = 1; p < capa.NPoligons; p++) {
            const ANELLS_POLIGON_CAPA &pc = capa.Poligons[p];
            Poligon pol;
            pol.env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
            const PUNT_2D *v = pc.Vertexs;
            for (uint32_t a = 0; a < pc.NAnells; a++) {
                const uint32_t n = pc.NVertexsAnell[a];
                for (uint32_t k = 0; k < n; k++) {
                    const PUNT_2D &p0 = v[k], &p1 = v[(k + 1) % n];
                    pol.env.MinX = std::min(pol.env.MinX, p0.x);
                    pol.env.MaxX = std::max(pol.env.MaxX, p0.x);
                    pol.env.MinY = std::min(pol.env.MinY, p0.y);
                    pol.env.MaxY = std::max(pol.env.MaxY, p0.y);
                    if (p0.y != p1.y) pol.arestes.push_back({p0.x, p0.y, p1.x, p1.y});
                }
                v += n;
            }
            if (!pol.arestes.empty()) in->poligons.push_back(std::move(pol));
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        ret = 1;
    }
    AlliberaAnellsCapaPoligons(&capa);
    return ret;
}

int CalculaAmbitRasteritzacio(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    if (!in || in->poligons.empty()) {
        MostraMissatgeErrorId(kNoImplementat);
        return 1;
    }
    ENVOLUPANT u = in->poligons[0].env;
    for (const Poligon &p : in->poligons) {
        u.MinX = std::min(u.MinX, p.env.MinX);
        u.MaxX = std::max(u.MaxX, p.env.MaxX);
        u.MinY = std::min(u.MinY, p.env.MinY);
        u.MaxY = std::max(u.MaxY, p.env.MaxY);
    }
    d->env = u;
    return 0;
}

int RasteritzaFila(DADES_RASTERITZACIO *d, int32_t fila)
{
    Intern *in = DonaIntern(d);
    if (!in || d->columnes <= 0 || !(d->cela > 0)) return 1;
    if (!d->fila || in->columnes_fila != d->columnes) {
        free(d->fila);
        d->fila = (double *)malloc((size_t)d->columnes * sizeof(double));
        if (!d->fila) {
            in->columnes_fila = 0;
            MostraMissatgeErrorId(kSenseMemoria);
            return 1;
        }
        in->columnes_fila = d->columnes;
    }
    const int32_t C = d->columnes;
    std::fill(d->fila, d->fila + C, NODATA_INTERN_IMG);
    const double c = d->cela;
    const double y = d->env.MaxY - (fila + 0.5) * c;
    try {
        for (const Poligon &p : in->poligons) {
            if (y < p.env.MinY || y >= p.env.MaxY) continue;
            std::vector<double> &t = in->talls;
            t.clear();
            for (const Aresta &a : p.arestes)
                // Half-open in y, so that a vertex on the line counts once.
                if ((a.y0 <= y && y < a.y1) || (a.y1 <= y && y < a.y0))
                    t.push_back(a.x0 + (y - a.y0) * (a.x1 - a.x0) / (a.y1 - a.y0));
            std::sort(t.begin(), t.end());
            for (size_t k = 0; k + 1 < t.size(); k += 2) {
                // The cells whose centre lies in [t[k], t[k + 1]).
                const double primer = std::ceil((t[k] - d->env.MinX) / c - 0.5);
                const double darrer = std::ceil((t[k + 1] - d->env.MinX) / c - 0.5) - 1;
                const int32_t i0 = (int32_t)std::max(0.0, primer);
                const int32_t i1 = (int32_t)std::min((double)C - 1, darrer);
                for (int32_t i = i0; i <= i1; i++) d->fila[i] = 1;
            }
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        return 1;
    }
    return 0;
}

void AcabaRasteritzacio(DADES_RASTERITZACIO *d) { (void)d; }

void AlliberaRasteritzacio(DADES_RASTERITZACIO *d)
{
    delete DonaIntern(d);
    d->intern = nullptr;
    free(d->fila);
    d->fila = nullptr;
}

void EnllacaRasteritzacio(void)
{
    static const FUNCIONS_RASTERITZACIO funcions = {ObreRasteritzacio, RasteritzaCapa, CalculaAmbitRasteritzacio,
                                                    RasteritzaFila,    AcabaRasteritzacio, AlliberaRasteritzacio};
    EstableixFuncionsRasteritzacio(&funcions);
}
