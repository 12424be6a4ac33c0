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
    // The driver installs the routines and the kernel's window; the nearest cell reads a window of one row.
    if (RasteritzaCapa(ct) || (!ct->finestra && PreparaFinestraTirafila(ct))) return Acaba(1);
    const DOC_RASTER *d = ct->doc;
    const size_t C = (size_t)d->columnes;
    double *llegida = (double *)malloc(C * sizeof(double));
    if (!llegida) {
        MostraMissatgeErrorId(kMemoriaBytesOvr, (unsigned long long)(C * sizeof(double)));
        return Acaba(1);
    }
    // The row of values is the middle row of a window of 2h + 1 rows, which moves a row down before each row.
    const int32_t h = ct->semi_finestra;
    int r = 0;
    auto Llegeix = [&](int32_t fila) -> int {
        if (fila >= d->files) return 2;
        if (LlegeixFilaIMGADouble(0, ct->fitxer_raster, nullptr, llegida, d->columnes, d->CodiTipus, (uint32_t)d->BytesFila)) {
            MostraMissatgeErrorId(kErrorLecturaOvr, (std::string(ct->raster_existent ? ct->raster_existent : "") + ".img").c_str());
            return 1;
        }
        SubstitueixNoDataFilaDesDeText(d, llegida);
        return 0;
    };
    for (int32_t k = 0; r == 0 && k < h; k++) {
        const int l = Llegeix(k);
        if (l == 1) r = 1;
        else AvancaFinestraTirafila(ct, l == 0 ? llegida : nullptr);
    }
    for (int32_t fila = 0; r == 0 && fila < d->files; fila++) {
        const int l = Llegeix(fila + h);
        if (l == 1) {
            r = 1;
            break;
        }
        AvancaFinestraTirafila(ct, l == 0 ? llegida : nullptr);
        if (ProcessaFilaTirafila(ct, fila)) r = 1;
    }
    free(llegida);
    return Acaba(r);
}
