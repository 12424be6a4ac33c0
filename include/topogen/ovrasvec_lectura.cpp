// Reading a raster under a vector layer: the rasterisation's driver builds the feature table of the context's
// reading mode (its geometry loaded by the row step as rows meet it), then every raster row is read, its
// NODATA cells made the internal no-data value and handed to the row step.
#include "topogen/ovrasvec.h"

#include <cstdlib>
#include <string>

#include "general/missatge.h"
#include "metadata/catgoria.h"
#include "raster/LibImg.h"

namespace {

const unsigned kErrorLecturaOvr = 20;
const unsigned kMemoriaBytesOvr = 256;

}  // namespace

int LlegeixFilesRasterTirafila(CONTEXT_TIRAFILA *ct)
{
    if (!ct->fitxer_raster || !ct->doc || ct->doc->columnes <= 0 || ct->doc->files < 0) {
        MostraMissatgeErrorId(486, (long)__LINE__, "..\\..\\..\\..\\..\\include\\topo\\ovrasvec");
        return 1;
    }
    double *fila_caller = ct->fila;
    auto Acaba = [&](int r) {
        FinalitzaTirafila(ct);
        ct->fila = fila_caller;
        return r;
    };
    // The driver installs the routines and the kernel's window (none for the nearest cell).
    if (RasteritzaCapa(ct) || (!ct->finestra && PreparaFinestraTirafila(ct))) return Acaba(1);
    const DOC_RASTER *d = ct->doc;
    const size_t C = (size_t)d->columnes;
    double *llegida = (double *)malloc(C * sizeof(double));
    if (!llegida) {
        MostraMissatgeErrorId(kMemoriaBytesOvr, (unsigned long long)(C * sizeof(double)));
        return Acaba(1);
    }
    // Each row handed to the row step as it is read: the step keeps the kernel's window of rows itself and
    // processes the last rows after the final call.
    int r = 0;
    ct->fila = llegida;
    for (int32_t fila = 0; r == 0 && fila < d->files; fila++) {
        if (LlegeixFilaIMGADouble(0, ct->fitxer_raster, nullptr, llegida, d->columnes, d->CodiTipus, (uint32_t)d->BytesFila)) {
            MostraMissatgeErrorId(kErrorLecturaOvr, (std::string(ct->raster_existent ? ct->raster_existent : "") + ".img").c_str());
            r = 1;
            break;
        }
        SubstitueixNoDataFilaDesDeText(d, llegida);
        if (ProcessaFilaTirafila(ct, fila)) r = 1;
    }
    const int fet = Acaba(r);
    free(llegida);
    return fet;
}
