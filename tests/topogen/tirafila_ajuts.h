// Shared by the row-machinery tests and its bench: features held in memory run through the rows of a grid,
// and the same features written as GeoJSON for GDAL's tools.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/catgoria.h"
#include "topogen/tirafila.h"

namespace tirafilatest {

struct Entitat {
    std::vector<std::vector<PUNT_2D>> parts;  // rings, line parts or points
    double valor = 1;
};

struct Graella {
    double MinX, MinY;
    int32_t C, R;
    double c;
    int8_t codi_tipus = 4;  // as DOC_RASTER's CodiTipus: 1 byte, 2 integer, 3 long, 4 real, 5 uinteger, 8 double
    double MaxX() const { return MinX + C * c; }
    double MaxY() const { return MinY + R * c; }
};

inline DOC_RASTER *FesDocTirafila(const Graella &g)
{
    DOC_RASTER *d = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
    d->columnes = g.C;
    d->files = g.R;
    d->MinX = g.MinX;
    d->MaxX = g.MaxX();
    d->MinY = g.MinY;
    d->MaxY = g.MaxY();
    d->AmpladaCella = d->AlcadaCella = g.c;
    d->CodiTipus = g.codi_tipus;
    return d;
}

// The features copied into the context's table, geometry loaded as the row step would.
inline void CarregaEntitatsTirafila(CONTEXT_TIRAFILA &ct, const std::vector<Entitat> &es)
{
    ct.entitats = (ENTITAT_TIRAFILA *)calloc(es.size() + 1, sizeof(ENTITAT_TIRAFILA));
    ct.n_entitats = (uint32_t)es.size();
    for (size_t i = 0; i < es.size(); i++) {
        ENTITAT_TIRAFILA &e = ct.entitats[i];
        size_t n = 0;
        for (const auto &p : es[i].parts) n += p.size();
        e.vertexs = (PUNT_2D *)malloc((n + 1) * sizeof(PUNT_2D));
        e.n_vertexs_anell = (int32_t *)malloc((es[i].parts.size() + 1) * sizeof(int32_t));
        e.n_anells = (uint32_t)es[i].parts.size();
        e.env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
        size_t k = 0;
        for (size_t a = 0; a < es[i].parts.size(); a++) {
            e.n_vertexs_anell[a] = (int32_t)es[i].parts[a].size();
            for (const PUNT_2D &p : es[i].parts[a]) {
                e.vertexs[k++] = p;
                e.env = {std::min(e.env.MinX, p.x), std::max(e.env.MaxX, p.x), std::min(e.env.MinY, p.y),
                         std::max(e.env.MaxY, p.y)};
            }
        }
        e.posicio = (uint32_t)i + 1;
        e.valor = es[i].valor;
        e.valor2 = es[i].valor;
    }
}

// A writing run over the whole grid: the rows one after the other, -2.9e301 where nothing was written.
inline std::vector<double> Rasteritza(const std::vector<Entitat> &es, const Graella &g, int32_t mode, uint32_t flags,
                                      double mida_punt = 0, double angle = 0)
{
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = mode;
    ct.flags = flags;
    ct.tipus_capa = mode == MODE_TIRAFILA_PUNTS ? 3 : mode == MODE_TIRAFILA_LINIES ? 1 : 0;
    ct.doc = FesDocTirafila(g);
    ct.mida_punt = mida_punt;
    ct.angle = angle;
    std::vector<double> fila((size_t)g.C + 64), v;
    ct.fila = fila.data();
    CarregaEntitatsTirafila(ct, es);
    // Points become squares of the half size: their envelopes grow by it, as the driver does.
    for (uint32_t i = 0; i < ct.n_entitats && mida_punt != 0; i++) {
        ENVOLUPANT &e = ct.entitats[i].env;
        e = {e.MinX - mida_punt, e.MaxX + mida_punt, e.MinY - mida_punt, e.MaxY + mida_punt};
    }
    if (InstallaRutinesTirafila(&ct) == 0) {
        for (int32_t r = 0; r < ct.doc->files; r++) {
            std::fill(fila.begin(), fila.end(), NODATA_TIRAFILA);
            if (ProcessaFilaTirafila(&ct, r) != 0) break;
            v.insert(v.end(), fila.begin(), fila.begin() + ct.doc->columnes);
        }
    }
    FinalitzaTirafila(&ct);
    AlliberaContextTirafila(&ct);
    return v;
}

// The features as a GeoJSON file of one geometry type, each with its value in the property "v".
inline std::string GeoJsonTirafila(const std::vector<Entitat> &es, const char *tipus)
{
    std::string s = "{\"type\":\"FeatureCollection\",\"features\":[\n";
    char b[96];
    auto Punt = [&](const PUNT_2D &p) {
        snprintf(b, sizeof b, "[%.17g,%.17g]", p.x, p.y);
        return std::string(b);
    };
    for (size_t i = 0; i < es.size(); i++) {
        std::string g;
        const std::string t = tipus;
        if (t == "Point") {
            g = Punt(es[i].parts[0][0]);
        } else if (t == "LineString") {
            g = "[";
            for (size_t k = 0; k < es[i].parts[0].size(); k++) g += (k ? "," : "") + Punt(es[i].parts[0][k]);
            g += "]";
        } else {
            g = "[";
            for (size_t a = 0; a < es[i].parts.size(); a++) {
                g += a ? ",[" : "[";
                for (size_t k = 0; k < es[i].parts[a].size(); k++) g += (k ? "," : "") + Punt(es[i].parts[a][k]);
                g += "]";
            }
            g += "]";
        }
        snprintf(b, sizeof b, "%.17g", es[i].valor);
        s += std::string(i ? ",\n" : "") + "{\"type\":\"Feature\",\"properties\":{\"v\":" + b + "},\"geometry\":{\"type\":\"" +
             tipus + "\",\"coordinates\":" + g + "}}";
    }
    return s + "\n]}\n";
}

// Points read through the rows of a raster (rows from the top), the window moved down as a caller reading the
// file would; the feature table after the last row, and the window's half-height. False when a step failed.
inline bool LlegeixPuntsAmbFinestraTirafila(const Graella &g, const std::vector<double> &raster,
                                            const std::vector<Entitat> &es, uint32_t flags,
                                            std::vector<ENTITAT_TIRAFILA> *r, int32_t *h)
{
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
    ct.tipus_capa = 3;
    ct.flags = flags;
    ct.doc = FesDocTirafila(g);
    CarregaEntitatsTirafila(ct, es);
    for (uint32_t i = 0; i < ct.n_entitats; i++) ct.entitats[i].valor = NODATA_TIRAFILA;
    bool ok = InstallaRutinesTirafila(&ct) == 0 && PreparaFinestraTirafila(&ct) == 0;
    *h = ct.semi_finestra;
    // Each raster row in turn through the row of values, as a caller reads them.
    std::vector<double> fila((size_t)g.C);
    ct.fila = fila.data();
    for (int32_t f = 0; ok && f < g.R; f++) {
        std::copy(raster.begin() + (ptrdiff_t)f * g.C, raster.begin() + (ptrdiff_t)(f + 1) * g.C, fila.begin());
        ok = ProcessaFilaTirafila(&ct, f) == 0;
    }
    r->assign(ct.entitats, ct.entitats + ct.n_entitats);
    FinalitzaTirafila(&ct);
    ok = ok && ct.finestra == nullptr;
    ct.fila = nullptr;
    AlliberaContextTirafila(&ct);
    return ok;
}

// A closed ring of a rectangle.
inline std::vector<PUNT_2D> Rectangle(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

}  // namespace tirafilatest
