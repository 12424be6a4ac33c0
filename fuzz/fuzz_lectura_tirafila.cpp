// Features of outside vector files read under a raster: the same bytes are read as a point, arc and polygon
// file (polygons over the arc file of the same bytes) by the rasterisation's driver in the reading modes
// (values at points, zonal statistics along arcs and over polygons) against a fixed grid, and every row of
// the grid is handed to the row step. Every feature kept is in element order, meets the grid, and holds no
// more values than the cells of the grid (and a few spare).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "metadata/catgoria.h"
#include "topogen/tirafila.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_lectura_tirafila");
    const std::string base = carpetafuzz::g_carpeta + "/input";
    for (const char *ext : {".pnt", ".arc", ".pol"}) carpetafuzz::EscriuFitxer(base + ext, (const char *)data, size);
    const struct {
        const char *ext;
        int32_t tipus, mode;
    } capes[] = {{".pnt", 3, MODE_TIRAFILA_VALOR_PUNTS}, {".arc", 1, MODE_TIRAFILA_ZONAL_ARCS}, {".pol", 0, MODE_TIRAFILA_ZONAL_POLIGONS}};
    const int32_t C = 64;
    std::vector<double> fila((size_t)C);
    for (int32_t j = 0; j < C; j++) fila[(size_t)j] = j % 5 == 0 ? NODATA_TIRAFILA : (double)(j % 7);
    for (const auto &c : capes) {
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ct.tipus_capa = c.tipus;
        ct.mode = c.mode;
        ct.flags = TIRAFILA_CENTRE;
        ct.extensio = c.ext;
        ct.nom_base = strdup(base.c_str());
        DOC_RASTER *d = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
        if (!ct.nom_base || !d) abort();
        d->columnes = d->files = C;
        d->MinX = d->MinY = -100;
        d->MaxX = d->MaxY = 100;
        d->AmpladaCella = d->AlcadaCella = 200.0 / C;
        d->CodiTipus = 1;  // byte cells: the categorical accumulator
        d->BytesFila = C;
        ct.doc = d;
        ct.fila = fila.data();
        if (RasteritzaCapa(&ct) == 0) {
            uint32_t anterior = 0;
            for (uint32_t i = 0; i < ct.n_entitats; i++) {
                const ENTITAT_TIRAFILA &e = ct.entitats[i];
                if (i && e.posicio <= anterior) abort();
                if (!(e.env.MinX <= d->MaxX + 0.001 && e.env.MaxX >= d->MinX - 0.001 && e.env.MinY <= d->MaxY + 0.001 &&
                      e.env.MaxY >= d->MinY - 0.001))
                    abort();
                anterior = e.posicio;
            }
            for (int32_t f = 0; f < C; f++)
                if (ProcessaFilaTirafila(&ct, f)) break;
            for (uint32_t i = 0; i < ct.n_entitats; i++)
                if (ct.entitats[i].n_celles > C * C + 4) abort();
        }
        FinalitzaTirafila(&ct);
        AlliberaContextTirafila(&ct);
    }
    return 0;
}
