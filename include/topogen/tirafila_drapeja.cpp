// The raster values read under a layer written onto a copy of it: an ASCII ".vec" gets them as the Z of the
// vertices read; the data file of a binary layer is copied.
#include "topogen/tirafila.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "vector/lectvec.h"

namespace {

const unsigned kNoPotObrirDrapeja = 3;
const unsigned kFitxerMalmesDrapeja = 20;
const unsigned kErrorEscripturaDrapeja = 40;
const unsigned kNoPotCrearDrapeja = 51;
const unsigned kNoImplementatDrapeja = 508;
const int kMidaCapcaleraDrapeja = 277;
const int kMidaVertexDrapeja = 161;

// A value to write: not the missing Z, not infinite; the undefined values refused too for points.
bool EsValorValidDrapeja(double v, bool punt)
{
    if (!std::isfinite(v)) return false;
    if (std::fabs(v - Z_SENSE_VALOR_TIRAFILA) <= 25 * 1.1920929e-7 * std::fabs(Z_SENSE_VALOR_TIRAFILA)) return false;
    return !(punt && (EsNoDataTirafila(v) || EsNoDataTirafila(-v)));
}

void TreuFinalLiniaDrapeja(char *b)
{
    size_t n = strlen(b);
    while (n > 0 && (b[n - 1] == '\n' || b[n - 1] == '\r')) b[--n] = 0;
}

// The ".vec" copy with the values of the features read; f the input from its start.
int DrapejaVecTirafila(CONTEXT_TIRAFILA *ct, FILE *f, const std::string &entrada)
{
    const bool amb_z = EsVector3D(entrada.c_str(), false) != 0;
    const std::string sortida = std::string(ct->nom_sortida) + ct->extensio_sortida;
    int decimals = ct->decimals_sortida;
    if (decimals == -1) {
        decimals = DonaDecimalsFitxerVec(f);
        if (decimals == -1) {
            MostraMissatgeErrorId(kFitxerMalmesDrapeja, entrada.c_str());
            return 1;
        }
    }
    if (fseek(f, 0, SEEK_SET) != 0) {
        MostraMissatgeErrorId(kFitxerMalmesDrapeja, entrada.c_str());
        return 1;
    }
    FitxerAlCostat out(kNoPotCrearDrapeja, kErrorEscripturaDrapeja);
    if (!out.Obre(sortida.c_str())) return 1;
    const bool punts = ct->mode == MODE_TIRAFILA_VALOR_PUNTS;
    uint32_t seguent = 0;
    bool escrit = true;
    char b[kMidaCapcaleraDrapeja + 2], v[kMidaVertexDrapeja + 2];
    for (;;) {
        const long posicio = ftell(f);
        if (!fgets(b, sizeof b, f)) {
            MostraMissatgeErrorId(kFitxerMalmesDrapeja, entrada.c_str());
            return 1;
        }
        TreuFinalLiniaDrapeja(b);
        char capcalera[kMidaCapcaleraDrapeja + 2];
        memcpy(capcalera, b, sizeof capcalera);
        const uint32_t n = LlegeixCapcaleraElementVec(capcalera, false);
        if (n == 0) {
            escrit = escrit && fputs("0 0\r\n", out.f) >= 0;
            break;
        }
        escrit = escrit && fprintf(out.f, "%s\r\n", b) >= 0;
        // Entries are in file order: those of features before this one (or withdrawn) are passed, and the
        // entry of this feature is used up whether or not it read anything.
        while (seguent < ct->n_entitats && (ct->entitats[seguent].posicio == ENTITAT_RETIRADA_TIRAFILA ||
                                            (long)ct->entitats[seguent].posicio < posicio))
            seguent++;
        const ENTITAT_TIRAFILA *e = nullptr;
        if (seguent < ct->n_entitats && (long)ct->entitats[seguent].posicio == posicio) {
            if (ct->entitats[seguent].n_celles > 0) e = &ct->entitats[seguent];
            seguent++;
        }
        for (uint32_t u = 0; u < n; u++) {
            if (!fgets(v, sizeof v, f)) {
                MostraMissatgeErrorId(kFitxerMalmesDrapeja, entrada.c_str());
                return 1;
            }
            TreuFinalLiniaDrapeja(v);
            double valor = Z_SENSE_VALOR_TIRAFILA;
            if (e) {
                const double *vertexs = (const double *)e->acumulador;
                valor = punts ? e->valor : vertexs && u < e->capacitat_acumulador ? vertexs[u] : Z_SENSE_VALOR_TIRAFILA;
            }
            const bool valid = e && EsValorValidDrapeja(valor, punts);
            if (amb_z) {
                char x[kMidaVertexDrapeja + 2], y[kMidaVertexDrapeja + 2];
                if (valid && sscanf(v, "%161s %161s", x, y) == 2)
                    escrit = escrit && fprintf(out.f, "%s %s %.*f\r\n", x, y, decimals, valor) >= 0;
                else
                    escrit = escrit && fprintf(out.f, "%s\r\n", v) >= 0;
            } else if (valid) {
                escrit = escrit && fprintf(out.f, "%s %.*f\r\n", v, decimals, valor) >= 0;
            } else {
                escrit = escrit && fprintf(out.f, "%s NODATA\r\n", v) >= 0;
            }
        }
        if (!escrit) break;
    }
    if (!escrit || fflush(out.f) != 0 || ferror(out.f)) {
        MostraMissatgeErrorId(kErrorEscripturaDrapeja, sortida.c_str());
        return 1;
    }
    return out.Desa();
}

}  // namespace

int DrapejaRasterSobreVector(CONTEXT_TIRAFILA *ct, int drapeja)
{
    const std::string entrada = std::string(ct->nom_base) + ct->extensio;
    FILE *f = ObreFitxer(entrada.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoPotObrirDrapeja, entrada.c_str());
        return 1;
    }
    const bool binari = !strcmp(ct->extensio, ".pnt") || !strcmp(ct->extensio, ".arc");
    int r = 0;
    if (!binari) {
        if (drapeja) r = DrapejaVecTirafila(ct, f, entrada);
    } else {
        const std::string sortida = std::string(ct->nom_sortida) + ct->extensio_sortida;
        if (CopiaFitxer(entrada.c_str(), sortida.c_str(), 1) != 0) r = 1;
        else if (drapeja) {
            // The Z section of binary layers is not written yet.
            MostraMissatgeErrorId(kNoImplementatDrapeja);
            r = 1;
        }
    }
    fclose(f);
    return r;
}
