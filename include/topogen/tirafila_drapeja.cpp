// The raster values read under a layer written onto a copy of it, as the Z of its vertices: an ASCII ".vec"
// as a third number on each vertex line, a ".pnt" or ".arc" in its 3-D section. Each copy is written beside
// its name and put in place once whole.
#include "topogen/tirafila.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/unitats.h"
#include "metadata/catgoria.h"
#include "vector/LibTop.h"
#include "vector/lectvec.h"

namespace {

const unsigned kNoPotObrirDrapeja = 3;
const unsigned kFitxerMalmesDrapeja = 20;
const unsigned kErrorEscripturaDrapeja = 40;
const unsigned kNoPotCrearDrapeja = 51;
const unsigned kLecturaOriginalDrapeja = 62;
const unsigned kEscripturaDrapeja = 24;
// The buffers add 2 to these lengths, for one line-end character and the terminator. The vertex
// length is repeated as the width in the "%161s" of the sscanf below, so the two must change
// together.
const int kMidaCapcaleraDrapeja = 277;
const int kMidaVertexDrapeja = 161;

// A value to write: not the missing Z, not infinite; the undefined values refused too for points.
bool EsValorValidDrapeja(double v, bool punt)
{
    // Infinities and NaN go first, because the comparison below is meaningless for them.
    if (!std::isfinite(v)) return false;
    // The tolerance is relative, about 3e-6 of the missing Z's own size, so a missing Z that lost
    // digits in single precision is still recognised.
    if (std::fabs(v - Z_SENSE_VALOR_TIRAFILA) <= 25 * 1.1920929e-7 * std::fabs(Z_SENSE_VALOR_TIRAFILA)) return false;
    return !(punt && (EsNoDataTirafila(v) || EsNoDataTirafila(-v)));
}

// Removes CR and LF in any mix, so that the lines can be written again with "\r\n" without
// doubling the ending. An empty string stays empty.
void TreuFinalLiniaDrapeja(char *b)
{
    size_t n = strlen(b);
    while (n > 0 && (b[n - 1] == '\n' || b[n - 1] == '\r')) b[--n] = 0;
}

// The ".vec" copy with the values of the features read; f the input from its start.
int DrapejaVecTirafila(CONTEXT_TIRAFILA *ct, FILE *f, const std::string &entrada, double factor)
{
    const bool amb_z = EsVector3D(entrada.c_str(), false) != 0;
    const std::string sortida = std::string(ct->nom_sortida) + ct->extensio_sortida;
    int decimals = ct->decimals_sortida;
    // A setting of -1 asks for the decimals of the input itself; -1 coming back from the count
    // means they could not be found.
    if (decimals == -1) {
        decimals = DonaDecimalsFitxerVec(f);
        if (decimals == -1) {
            MostraMissatgeErrorId(kFitxerMalmesDrapeja, entrada.c_str());
            return 1;
        }
    }
    // Elements are matched by file offset, so the copy must begin at the first byte whatever was
    // read before.
    if (fseek(f, 0, SEEK_SET) != 0) {
        MostraMissatgeErrorId(kFitxerMalmesDrapeja, entrada.c_str());
        return 1;
    }
    // Only Desa at the end gives the copy its final name; each earlier return leaves without
    // calling it.
    FitxerAlCostat out(kNoPotCrearDrapeja, kErrorEscripturaDrapeja);
    if (!out.Obre(sortida.c_str())) return 1;
    const bool punts = ct->mode == MODE_TIRAFILA_VALOR_PUNTS;
    uint32_t seguent = 0;
    // Once this turns false, the && chains skip every later write, and the single check after the
    // loop reports the failure.
    bool escrit = true;
    char b[kMidaCapcaleraDrapeja + 2], v[kMidaVertexDrapeja + 2];
    for (;;) {
        // The offset is taken before the header is read, since for a ".vec" an entry's posicio is
        // the offset of its header line.
        const long posicio = ftell(f);
        if (!fgets(b, sizeof b, f)) {
            MostraMissatgeErrorId(kFitxerMalmesDrapeja, entrada.c_str());
            return 1;
        }
        TreuFinalLiniaDrapeja(b);
        char capcalera[kMidaCapcaleraDrapeja + 2];
        // The header is parsed from a duplicate, so that b can be written out exactly as it was
        // read.
        memcpy(capcalera, b, sizeof capcalera);
        const uint32_t n = LlegeixCapcaleraElementVec(capcalera, false);
        // A header with no vertices closes the file. Reaching the end of the input without one is
        // reported as a damaged file.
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
        // With entries at offsets 0 and 120, an element at 60 matches neither: the entry for 120
        // waits and e stays null. It also stays null for an entry that read no cells.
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
                // Points have one value for the element; otherwise the accumulator is read as an
                // array of doubles, one per vertex. A vertex beyond its capacity gets the missing
                // Z.
                valor = punts ? e->valor : vertexs && u < e->capacitat_acumulador ? vertexs[u] : Z_SENSE_VALOR_TIRAFILA;
            }
            const bool valid = e && EsValorValidDrapeja(valor, punts);
            // Scaling comes after the validity test, because a scaled missing Z would no longer be
            // recognised.
            if (valid) valor *= factor;
            if (amb_z) {
                char x[kMidaVertexDrapeja + 2], y[kMidaVertexDrapeja + 2];
                // X and Y are copied as text, so they lose no digits: "10.5 20.25 3" with the
                // value 7.126 and 2 decimals becomes "10.5 20.25 7.13". Without a valid value the
                // line keeps its old Z.
                if (valid && sscanf(v, "%161s %161s", x, y) == 2)
                    escrit = escrit && fprintf(out.f, "%s %s %.*f\r\n", x, y, decimals, valor) >= 0;
                else
                    escrit = escrit && fprintf(out.f, "%s\r\n", v) >= 0;
            } else if (valid) {
                escrit = escrit && fprintf(out.f, "%s %.*f\r\n", v, decimals, valor) >= 0;
            } else {
                // A 2-D vertex without a value still gets a third field, so that every vertex line
                // of the copy has one.
                escrit = escrit && fprintf(out.f, "%s NODATA\r\n", v) >= 0;
            }
        }
        if (!escrit) break;
    }
    // The flush brings out errors of data still in the buffer before the copy is put in place.
    if (!escrit || fflush(out.f) != 0 || ferror(out.f)) {
        MostraMissatgeErrorId(kErrorEscripturaDrapeja, sortida.c_str());
        return 1;
    }
    return out.Desa();
}

// Z is written in the units of X and Y: the grid's value units turned into its reference units, unless those
// are degrees.
double FactorZDrapeja(const CONTEXT_TIRAFILA *ct)
{
    const DOC_RASTER *d = ct->doc;
    // Without a raster document there are no units to compare, so the values go through unscaled,
    // as they do for degrees.
    if (!d || SonUnitatsEquivalents(d->UnitatsReferencia, "deg")) return 1;
    double f = 1;
    DonaFactorConversioUnitats(d->UnitatsValor, &f, d->UnitatsReferencia);
    return f;
}

// The 3-D section of the copy of a ".pnt" or ".arc" (its working file `copia`), from the values read: each
// element the table names and that read cells takes them, the others keep their Z (or none). 0, 1 after a
// message.
int DrapejaBinariTirafila(CONTEXT_TIRAFILA *ct, const std::string &entrada, const char *copia,
                          const std::string &sortida, double factor)
{
    const bool punts = !strcmp(ct->extensio, ".pnt");
    // The old Z values are read from the original, while the new section goes into the copy.
    FILE *fin = ObreFitxer(entrada.c_str(), "rb");
    if (!fin) {
        MostraMissatgeErrorId(kNoPotObrirDrapeja, entrada.c_str());
        return 1;
    }
    FILE *fz = nullptr, *f = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_Z *zin = nullptr;
    std::vector<REGISTRE_Z> rz;
    const std::string nom_z = std::string(copia) + ".z";
    // Common exit: closes what is open, removes the temporary Z file and frees the tables. Once it
    // exists, every return must go through it, and a file closed earlier must have its pointer set
    // to null.
    auto Acaba = [&](int r) {
        if (fin) fclose(fin);
        if (f) fclose(f);
        if (fz) fclose(fz);
        remove(nom_z.c_str());
        free(arcs);
        free(zin);
        return r;
    };
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVector(fin, ct->extensio, &cap) != 0) {
        MostraMissatgeErrorId(kLecturaOriginalDrapeja);
        return Acaba(1);
    }
    const uint32_t n = cap.nElements;
    // A null table is an error only when there are elements; an empty layer goes on.
    if (!punts && !(arcs = LlegeixArcsVector(fin, n, entrada.c_str(), true)) && n > 0) return Acaba(1);
    const bool amb_z = (cap.flags & VEC_3D) != 0;
    if (amb_z) {
        double zmin, zmax;
        // Points need the file positioned at the 3-D section first, while the arcs' reader is
        // given the arc table.
        zin = punts ? (PosicionaSeccio3DPunts(fin, n) == 0 ? LlegeixSeccio3DPunts(fin, n, &zmin, &zmax) : nullptr)
                    : LlegeixSeccio3DArcs(fin, arcs, n, &zmin, &zmax);
        if (!zin && n > 0) {
            MostraMissatgeErrorId(kLecturaOriginalDrapeja);
            return Acaba(1);
        }
    }
    uint32_t offset = 0;
    double zmin = 2.9e301, zmax = -2.9e301;
    if (!ObreFitxerTemporalZ(&fz, nom_z.c_str(), &offset, &zmin, &zmax)) return Acaba(1);
    try {
        // A failed allocation is caught here so that the cleanup in Acaba still runs.
        rz.resize(n);
    } catch (...) {
        MostraMissatgeErrorId(264);
        return Acaba(1);
    }
    const bool mode7 = ct->mode == MODE_TIRAFILA_VALOR_PUNTS;
    uint32_t seguent = 0;
    std::vector<double> vells, nous;
    for (uint32_t u = 0; u < n; u++) {
        const uint32_t nv = punts ? 1 : arcs[u].N_VERTEXS;
        // In these formats posicio is compared with the element's index, not with a file offset as
        // for ".vec". Entries must be in ascending order, as the search never goes back.
        while (seguent < ct->n_entitats && (ct->entitats[seguent].posicio == ENTITAT_RETIRADA_TIRAFILA ||
                                            ct->entitats[seguent].posicio < u))
            seguent++;
        const ENTITAT_TIRAFILA *e = nullptr;
        if (seguent < ct->n_entitats && ct->entitats[seguent].posicio == u) {
            if (ct->entitats[seguent].n_celles > 0) e = &ct->entitats[seguent];
            seguent++;
        }
        vells.assign(nv, Z_SENSE_VALOR_TIRAFILA);
        if (amb_z && nv > 0 && LlegeixZVertexs(vells.data(), fin, nv, &zin[u], 0) != 0) {
            MostraMissatgeErrorId(kLecturaOriginalDrapeja);
            return Acaba(1);
        }
        // A 3-D file can hold elements with no Z of their own, marked by zero values; they have
        // nothing to fall back on.
        const bool tenia_z = amb_z && zin[u].nValors != 0;
        nous.assign(nv, Z_SENSE_VALOR_TIRAFILA);
        int32_t c = 0;
        if (e) {
            const double *vertexs = (const double *)e->acumulador;
            bool algun = false;
            for (uint32_t i = 0; i < nv; i++) {
                double v = mode7 ? e->valor : vertexs && i < e->capacitat_acumulador ? vertexs[i] : Z_SENSE_VALOR_TIRAFILA;
                const bool valid = EsValorValidDrapeja(v, punts);
                algun = algun || valid;
                // Each vertex chooses for itself: old Z of 10 and 11, with 5 read for the first
                // and nothing for the second, give 5 and 11 at factor 1. The old Z is not scaled.
                nous[i] = valid ? v * factor : amb_z && tenia_z ? vells[i] : Z_SENSE_VALOR_TIRAFILA;
            }
            // In a 3-D input an element that read cells gets a Z record even if all its values are
            // missing; in a 2-D input it needs at least one valid value.
            c = amb_z || algun ? 1 : 0;
        } else if (tenia_z) {
            nous = vells;
            c = 1;
        }
        if (nv == 0) c = 0;
        // Adds the element's Z to the temporary file and fills its record in rz. Elements without
        // Z pass through here too, with a null pointer, so that rz has one record per element.
        if (EscriuZElement(&rz[u], c ? nous.data() : nullptr, c, nv, fz) != 0) return Acaba(1);
        if (c) {
            zmin = std::min(zmin, rz[u].zMinim);
            zmax = std::max(zmax, rz[u].zMaxim);
        }
    }
    fclose(fin);
    fin = nullptr;
    // Opened with "r+b" so that the copied contents stay and only the Z section and the header are
    // written.
    if (!(f = ObreFitxer(copia, "r+b"))) {
        MostraMissatgeErrorId(kNoPotObrirDrapeja, sortida.c_str());
        return Acaba(1);
    }
    // Size in bytes of the arcs' vertices, at 16 bytes for each X and Y pair: the end of the last
    // arc's vertices less the header and the arc table. Two arcs of 3 and 5 vertices, stored one
    // after the other, give 128. It relies on the last arc's vertices being the last in the file.
    const int64_t on = punts || n == 0 ? 0
                                       : (int64_t)arcs[n - 1].OffsetPrimerVertex + 16ll * arcs[n - 1].N_VERTEXS -
                                             (int64_t)MIDA_REGISTRE_ARC * n - MIDA_CAPCALERA_VECTOR;
    // The temporary file is flushed before its contents are taken into the copy.
    if (fflush(fz) != 0 || EscriuSeccio3D(f, fz, sortida.c_str(), nullptr, rz.data(), on, n) != 0) return Acaba(1);
    // The 3-D flag goes into the header only after the section has been written, so the header
    // does not announce a section that failed.
    cap.flags |= VEC_3D;
    if (EscriuCapcaleraVector(f, &cap) != 0 || fflush(f) != 0) {
        MostraMissatgeErrorId(kEscripturaDrapeja);
        return Acaba(1);
    }
    return Acaba(0);
}

}  // namespace

// Chooses the path by extension: a ".pnt" or ".arc" is copied whole and then draped in place, any
// other layer is rewritten line by line. With drapeja zero the binary layers are still copied, and
// the others return 0 with nothing written. Returns 0, or 1 on failure.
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
        if (drapeja) r = DrapejaVecTirafila(ct, f, entrada, FactorZDrapeja(ct));
        fclose(f);
        return r;
    }
    fclose(f);
    const std::string sortida = std::string(ct->nom_sortida) + ct->extensio_sortida;
    if (!drapeja) return CopiaFitxer(entrada.c_str(), sortida.c_str(), 1) != 0 ? 1 : 0;
    // The copy is made and draped beside its name, and takes it only when whole.
    FitxerAlCostat copia(kNoPotCrearDrapeja, kErrorEscripturaDrapeja);
    if (!copia.Obre(sortida.c_str())) return 1;
    // The working file is closed because the copy and the draping both open it by name; the null
    // pointer leaves no stale handle in the object.
    fclose(copia.f);
    copia.f = nullptr;
    if (CopiaFitxer(entrada.c_str(), copia.Temporal(), 1) != 0) return 1;
    if (DrapejaBinariTirafila(ct, entrada, copia.Temporal(), sortida, FactorZDrapeja(ct))) return 1;
    return copia.Desa();
}
