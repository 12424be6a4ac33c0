// Features of outside vector files loaded for reading a raster under them: the same bytes are read as a
// point, arc and polygon file (polygons over the arc file of the same bytes) against a fixed grid. Every
// feature kept has geometry within the file's counts and an envelope that meets the grid, in element order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carpeta_fuzz.h"
#include "metadata/catgoria.h"
#include "topogen/ovrasvec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_lectura_tirafila");
    const std::string base = carpetafuzz::g_carpeta + "/input";
    for (const char *ext : {".pnt", ".arc", ".pol"}) carpetafuzz::EscriuFitxer(base + ext, (const char *)data, size);
    const struct {
        const char *ext;
        int32_t tipus;
    } capes[] = {{".pnt", 3}, {".arc", 1}, {".pol", 0}};
    for (const auto &c : capes) {
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ct.tipus_capa = c.tipus;
        ct.extensio = c.ext;
        ct.nom_base = strdup(base.c_str());
        DOC_RASTER *d = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
        if (!ct.nom_base || !d) abort();
        d->columnes = d->files = 64;
        d->MinX = d->MinY = -100;
        d->MaxX = d->MaxY = 100;
        d->AmpladaCella = d->AlcadaCella = 200.0 / 64;
        ct.doc = d;
        if (CarregaEntitatsLecturaTirafila(&ct) == 0) {
            uint32_t anterior = 0;
            for (uint32_t i = 0; i < ct.n_entitats; i++) {
                const ENTITAT_TIRAFILA &e = ct.entitats[i];
                if (!e.vertexs || !e.n_vertexs_anell || e.n_anells == 0 || (i && e.posicio <= anterior)) abort();
                if (!(e.env.MinX <= d->MaxX + 0.001 && e.env.MaxX >= d->MinX - 0.001 && e.env.MinY <= d->MaxY + 0.001 &&
                      e.env.MaxY >= d->MinY - 0.001))
                    abort();
                anterior = e.posicio;
            }
        }
        AlliberaContextTirafila(&ct);
    }
    return 0;
}
