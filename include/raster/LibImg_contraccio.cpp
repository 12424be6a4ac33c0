// Contraction and expansion of a raster band, row by row.
#include "raster/LibImg_contraccio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/ordestad.h"
#include "metadata/Fmetadata.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/rasterrel.h"
#include "raster/LibImg.h"
#include "rel/BDGneric.h"
#include "rel/nomrel.h"
#include "rel/tipusdada.h"

#include "jpeg/jpeg_qx.h"

namespace {

const unsigned kNoObreLibImgContraccio = 3;
const unsigned kErrorLecturaLibImgContraccio = 19;
const unsigned kErrorEscripturaLibImgContraccio = 24;
const unsigned kNoCreaLibImgContraccio = 51;
const unsigned kTipusNoSuportatLibImgContraccio = 251;
const unsigned kSenseMemoriaLibImgContraccio = 264;
const unsigned kImatgeUnSolValor = 476;
const unsigned kEsborraraFitxerLibImgContraccio = 55;
const unsigned kCriteriDesconegut = 7595;
const unsigned kFactorMassaGran = 7600;
const unsigned kRangSolapaNoData = 7602;
// Running minima start at this value and maxima at its negative, so the first real cell replaces
// both. A minimum still above the maximum therefore means that no cell was counted.
const double kIndefinitLibImgContraccio = 2.9e301;

// The plain type of a supported code (the RLE forms included), or 0.
uint8_t TipusPla(uint8_t tipus)
{
    if (tipus >= 1 && tipus <= 5) return tipus;
    // Packed types are the negatives of the plain ones, seen here as unsigned bytes: -1 arrives as
    // 255 and gives 1, -5 arrives as 251 and gives 5. Bit and double rows fall through to 0 and
    // are refused by the callers.
    if (tipus >= 251) return (uint8_t)(256 - tipus);
    return 0;
}

// Expects a code already reduced by TipusPla; both long and real fall in the last case, with 4
// bytes.
int32_t BytesValor(uint8_t pla)
{
    return pla == 1 ? 1 : (pla == 2 || pla == 5) ? 2 : 4;
}

// Writes the target rows in the plain type or its packed form. When `compactat` is set,
// `desplacaments` must be sized before the first row, because Escriu stores by index and does not
// grow it.
struct EscriptorLibImgContraccio {
    FILE *f;
    uint8_t pla;
    bool compactat;
    std::vector<int32_t> desplacaments;

    bool Escriu(const double *fila, int32_t columnes, int32_t index)
    {
        if (compactat) {
            // The position is taken before the row is written, so the entry holds where that row
            // starts. The index stores 32-bit offsets, so a position that does not fit, or a
            // failed ftell, fails the row.
            long pos = ftell(f);
            if (pos < 0 || pos > INT32_MAX) return false;
            desplacaments[(size_t)index] = (int32_t)pos;
            // The packed code is the negated plain one (256 - 2 = 254, which is -2 as a signed
            // byte). The row length is 0 because packed rows have no fixed length.
            return EscriuFilaIMGDesDeDouble(f, fila, MODE_RLE_AMB_LITERALS, columnes, (int8_t)(256 - pla), 0) == 0;
        }
        return EscriuFilaIMGDesDeDouble(f, fila, 0, columnes, (int8_t)pla, (uint32_t)(columnes * BytesValor(pla))) == 0;
    }
};

// Finds the most frequent value of a block. The vectors are members so that their memory is reused
// from block to block; nothing in them carries over, as Calcula clears what it uses.
struct Moda {
    int32_t n;
    double nodata;
    uint32_t flags;
    double puresa;  // the count the mode must reach, or 0
    // Chooses counting over sorting. It needs `comptes` to have 256 entries already, and cells
    // that are byte values.
    bool byte;
    std::vector<uint64_t> comptes;
    std::vector<double> valors;
    // The values sharing the highest count, in ascending order in both branches; the choice of the
    // minimum at the end relies on that order.
    std::vector<double> empats;

    // NODATA when no value wins.
    double Calcula(const double *bloc, int64_t index_empat)
    {
        empats.clear();
        if (byte) {
            std::fill(comptes.begin(), comptes.end(), 0);
            for (int32_t k = 0; k < n; k++) comptes[(uint8_t)(int32_t)bloc[k]]++;
            // A NODATA outside the byte range, such as the internal one, gives -1, which matches
            // no class, so all 256 can win.
            int32_t classe_nd = (nodata >= 0 && nodata <= 255) ? (int32_t)nodata : -1;
            // NODATA wins here only with more than half of the block: with 9 cells it needs 5.
            // Below that its class is skipped in the search, so 4 NODATA, 3 sevens and 2 fives
            // give 7.
            if ((flags & CONTRACCIO_MAJORIA_NODATA) && classe_nd >= 0 && comptes[(size_t)classe_nd] > (uint64_t)(n / 2))
                return nodata;
            uint64_t millor = 0;
            for (int32_t c = 0; c < 256; c++) {
                uint64_t k = comptes[(size_t)c];
                if (k == 0 || c == classe_nd || (puresa > 0 && (double)k < puresa)) continue;
                // A higher count empties the list, and the next test then adds this same class as
                // its first entry; an equal count only adds to the list.
                if (k > millor) {
                    millor = k;
                    empats.clear();
                }
                if (k == millor) empats.push_back(c);
            }
        } else {
            valors.clear();
            // With the flag set, NODATA cells enter the list and compete as one more value, by run
            // length; without it they are dropped before sorting.
            for (int32_t k = 0; k < n; k++)
                if ((flags & CONTRACCIO_MAJORIA_NODATA) || !SonIgualsDoubleIMG(bloc[k], nodata))
                    valors.push_back(bloc[k]);
            // Sorting puts equal values side by side, so each run can be measured in one pass.
            // Each cell is compared with the one before it, and the run is represented by its
            // smallest value.
            std::sort(valors.begin(), valors.end());
            size_t millor = 0;
            for (size_t i = 0; i < valors.size();) {
                size_t j = i + 1;
                while (j < valors.size() && SonIgualsDoubleIMG(valors[j], valors[j - 1])) j++;
                size_t llarg = j - i;
                if (llarg > millor) {
                    millor = llarg;
                    empats.clear();
                }
                if (llarg == millor) empats.push_back(valors[i]);
                i = j;
            }
            if (puresa > 0 && (double)millor < puresa) return nodata;
        }
        // Reached with no candidate when the block held only NODATA or, for bytes, when no class
        // reached the required count.
        if (empats.empty()) return nodata;
        if (empats.size() == 1) return empats[0];
        if (flags & CONTRACCIO_EMPAT_NODATA) return nodata;
        if (flags & CONTRACCIO_EMPAT_MINIM) return empats[0];
        // The tie is broken by the position of the target cell, which spreads the choice over the
        // raster and gives the same result on each run. With ties 3, 8 and 9, cell 7 takes entry 7
        // % 3 = 1, the 8.
        return empats[(size_t)(index_empat % (int64_t)empats.size())];
    }
};

// What the row loop needs of the source: its grid, the factor and criterion, and how its cells are told.
struct NucliContraccio {
    int32_t C, R;
    // Two or more repeats each cell that many times along both axes; a negative one merges square
    // blocks, so -3 turns 3 by 3 cells into one.
    int32_t factor;
    char criteri;
    // The percentage of the block that the mode must reach, or CONTRACCIO_SENSE_PURESA for no
    // demand.
    double puresa;
    uint32_t opcions_mediana;
    uint32_t flags;
    double nodata;
    bool real;     // values are not rounded to integers
    bool comptat;  // the mode counts bytes instead of sorting
    bool colors;   // cells are packed colours R + 256 G + 65536 B, merged channel by channel
};

// What the row loop hands back. An expansion does not touch the range, so its callers fill it from
// the source band beforehand.
struct EstatContraccio {
    double minim = kIndefinitLibImgContraccio, maxim = -kIndefinitLibImgContraccio;
    // Set once the mode has left at least one target cell as NODATA; the layer's metadata may then
    // have to declare that value.
    bool nodata_moda = false;
    bool esborra = false;
};

// The byte of channel k of a packed colour cell.
int32_t CanalColorContraccio(double v, int k) { return ((int32_t)v >> (8 * k)) & 0xFF; }

// A block of packed colours merged channel by channel by the mean, maximum, minimum or median.
double ColorBlocContraccio(const NucliContraccio &k, const std::vector<double> &bloc, std::vector<double> &canal)
{
    int32_t resultat = 0;
    const int32_t n = (int32_t)bloc.size();
    for (int c = 0; c < 3; c++) {
        double v = 0;
        if (k.criteri == 'd') {
            canal.clear();
            for (double b : bloc) {
                const double x = CanalColorContraccio(b, c);
                // Only the median leaves out NODATA, and it does so per channel, so one cell can
                // count in one channel and not in another. A channel left with no values stays 0.
                if (!SonIgualsFloatIMG(x, k.nodata)) canal.push_back(x);
            }
            double m = 0;
            if (!canal.empty() && CalculaMediana((uint32_t)canal.size(), canal.data(), &m, k.opcions_mediana) == 0) v = m;
        } else {
            // The maximum can start at 0 because channel values are bytes and cannot be lower.
            double acc = k.criteri == 'm' ? 0 : k.criteri == 'X' ? 0 : kIndefinitLibImgContraccio;
            for (double b : bloc) {
                const double x = CanalColorContraccio(b, c);
                if (k.criteri == 'm') acc += x;
                else if (k.criteri == 'X') { if (x > acc) acc = x; }
                else if (x < acc) acc = x;
            }
            v = k.criteri == 'm' ? acc / n : acc;
        }
        // Each channel goes back to its own byte: 10, 20 and 30 give 10 + 20 * 256 + 30 * 65536 =
        // 1971210.
        resultat |= ((int32_t)std::round(v) & 0xFF) << (8 * c);
    }
    return resultat;
}

// The row loop of contraction and expansion: source rows read in order, target rows written in order.
int ContreuExpandeixFiles(const NucliContraccio &k, const std::function<bool(double *)> &llegeix,
                          const std::function<bool(const double *, int32_t)> &escriu, EstatContraccio &e)
{
    const int32_t C = k.C, R = k.R;
    const bool expansio = k.factor >= 2;
    const int32_t h = expansio ? 1 : -k.factor;
    // The division drops what does not fill a block: 10 columns by 3 give 3 target columns, and
    // the tenth source column takes no part. Leftover rows at the end are not even read.
    const int32_t TC = expansio ? C * k.factor : C / h;
    const int32_t TR = expansio ? R * k.factor : R / h;
    const int32_t n = h * h;
    const uint32_t flags = k.flags;
    const double nodata = k.nodata;
    Moda moda{n, nodata, flags, 0, k.comptat, {}, {}, {}};
    if (k.criteri == 'M') {
        moda.comptes.assign(256, 0);
        // The percentage becomes a whole number of cells: 60 with 3 by 3 blocks is 5.4, rounded to
        // 5.
        if (k.puresa != CONTRACCIO_SENSE_PURESA) moda.puresa = std::round((double)h * h * k.puresa * 0.01);
    }
    // `bloc_files` holds the h source rows that one target row needs, one after another; an
    // expansion needs just one.
    std::vector<double> bloc_files((size_t)h * C), fila((size_t)TC), bloc((size_t)n), canal;
    if (expansio) {
        int32_t index = 0;
        for (int32_t r = 0; r < R; r++) {
            if (!llegeix(bloc_files.data())) return 1;
            // Integer division repeats each source cell: with factor 3, targets 0 to 2 take cell 0
            // and 3 to 5 take cell 1. The finished row is then written `factor` times.
            for (int32_t u = 0; u < TC; u++) fila[(size_t)u] = bloc_files[(size_t)(u / k.factor)];
            for (int32_t j = 0; j < k.factor; j++)
                if (!escriu(fila.data(), index++)) return 1;
        }
        return 0;
    }
    for (int32_t r = 0; r < TR; r++) {
        for (int32_t j = 0; j < h; j++)
            if (!llegeix(bloc_files.data() + (size_t)j * C)) return 1;
        for (int32_t u = 0; u < TC; u++) {
            // Copies the block row by row, so that cell (i, j) is at i * h + j; the central
            // criterion depends on this layout.
            for (int32_t i = 0; i < h; i++)
                for (int32_t j = 0; j < h; j++)
                    bloc[(size_t)(i * h + j)] = bloc_files[(size_t)i * C + (size_t)(u * h + j)];
            double v = nodata;
            // The count of valid cells must exceed this. With the flag, 9 cells give 4, so 5 valid
            // ones are needed, and 4 cells give 1, so 2 are enough. Without it, a single valid
            // cell gives a result.
            const int32_t llindar = (flags & CONTRACCIO_MAJORIA_NODATA) ? (n + 1) / 2 - 1 : 0;
            bool valid = false;
            if (k.colors && k.criteri != 'C' && k.criteri != 'M') {
                // Colour cells carry no range: the running minimum and maximum stay as they are.
                fila[(size_t)u] = ColorBlocContraccio(k, bloc, canal);
                continue;
            }
            switch (k.criteri) {
            case 'C':
                // The middle cell for odd sides: h = 3 gives index 4. Even sides have no middle,
                // and the lower left of the four central cells is taken: h = 2 gives index 2, h =
                // 4 gives index 9.
                v = bloc[(size_t)((h / 2) * h + (h % 2 ? h / 2 : h / 2 - 1))];
                valid = !SonIgualsFloatIMG(v, nodata);
                break;
            case 'm':
            case 'X':
            case 'i': {
                double acc = k.criteri == 'm' ? 0 : k.criteri == 'X' ? -kIndefinitLibImgContraccio : kIndefinitLibImgContraccio;
                int32_t valids = n;
                for (double b : bloc) {
                    if (SonIgualsFloatIMG(b, nodata)) {
                        valids--;
                        continue;
                    }
                    if (k.criteri == 'm') acc += b;
                    else if (k.criteri == 'X') { if (acc < b) acc = b; }
                    else if (acc > b) acc = b;
                }
                if (valids > llindar) {
                    v = k.criteri == 'm' ? acc / valids : acc;
                    valid = true;
                }
                break;
            }
            case 'd': {
                int32_t valids = 0;
                // The valid cells are moved to the front of the same vector. The write position
                // never passes the read one, and the block is refilled for the next target cell,
                // so nothing needed is lost.
                for (double b : bloc)
                    if (!SonIgualsFloatIMG(b, nodata)) bloc[(size_t)valids++] = b;
                double m = 0;
                if (valids > llindar && valids > 0 &&
                    CalculaMediana((uint32_t)valids, bloc.data(), &m, k.opcions_mediana) == 0) {
                    v = k.real ? m : std::round(m);
                    valid = true;
                }
                break;
            }
            case 'M':
                // The running number of the target cell, widened to 64 bits before the product,
                // serves to break ties.
                v = moda.Calcula(bloc.data(), (int64_t)r * TC + u);
                valid = !SonIgualsDoubleIMG(v, nodata);
                if (!valid) e.nodata_moda = true;
                break;
            }
            // The mode and the central cell return a value that is already in the source, so only
            // the computed results are rounded before they enter the range.
            if (valid && !k.real && k.criteri != 'M' && k.criteri != 'C') v = std::round(v);
            if (valid && !k.colors) {
                e.minim = std::min(e.minim, v);
                e.maxim = std::max(e.maxim, v);
            }
            fila[(size_t)u] = v;
        }
        // The row writer truncates toward zero, so without this a cell of 6.9999 would be stored
        // as 6. It covers the cells that skipped the rounding above, NODATA included.
        if (!k.real)
            for (double &v : fila) v = std::round(v);
        if (!escriu(fila.data(), r)) return 1;
    }
    // The range is still in its starting state, so no target cell got a value. The output is given
    // up, not treated as an error: the caller sees `esborra` and removes the files.
    if (k.criteri == 'M' && e.minim > e.maxim && !k.colors && !(flags & CONTRACCIO_MANTE_BUIDA)) {
        MostraMissatgeInformacio(FormataText("%s (NODATA). %s", FormataMissatge(kImatgeUnSolValor).c_str(),
                                             FormataMissatge(kEsborraraFitxerLibImgContraccio).c_str())
                                     .c_str());
        e.esborra = true;
    }
    return 0;
}

// The checks shared by every source: the factor, and the criterion of a contraction. 0, 1 after a message.
int ComprovaFactorContraccio(int32_t C, int32_t R, int32_t factor, char criteri)
{
    // An expansion only repeats cells, so its criterion is not looked at.
    if (factor >= 2) return 0;
    const int32_t h = -factor;
    // Factors 0 and 1 neither expand nor contract.
    if (h < 1 || h > C || h > R) {
        MostraMissatgeErrorId(kFactorMassaGran);
        return 1;
    }
    // strchr also finds the terminating zero of the string, so a zero criterion would pass without
    // the second test.
    if (!strchr("CMmdXi", criteri) || criteri == '\0') {
        MostraMissatgeErrorId(kCriteriDesconegut);
        return 1;
    }
    return 0;
}

}  // namespace

// Processes a band file from start to end: checks, a working file beside the destination, the row
// loop, and the exchange at the end. `resultat` may be null and is filled only on success, also
// when the output was removed.
int ContreuExpandeixFitxerIMG(const char *font, const BANDA_CONTRACCIO *banda, const char *desti, int32_t factor,
                              char criteri, double puresa, uint32_t opcions_mediana, uint32_t flags,
                              RESULTAT_CONTRACCIO *resultat)
{
    if (EsMateixFitxer(font, desti, 1, nullptr) != 0) return 1;
    const uint8_t pla = TipusPla(banda->tipus);
    if (pla == 0) {
        MostraMissatgeError(
            FormataText("%s (%u) -> %s", FormataMissatge(kTipusNoSuportatLibImgContraccio).c_str(), (unsigned)banda->tipus, font).c_str());
        return 1;
    }
    const int32_t C = banda->columnes, R = banda->files;
    if (ComprovaFactorContraccio(C, R, factor, criteri) != 0) return 1;
    const bool expansio = factor >= 2;
    const int32_t h = expansio ? 1 : -factor;
    const int32_t TC = expansio ? C * factor : C / h;
    const int32_t TR = expansio ? R * factor : R / h;

    double nodata = banda->te_nodata ? banda->nodata : NODATA_INTERN_IMG;
    // The internal NODATA does not fit the integer types, and the mode may have to write a NODATA
    // cell, so a value is chosen from the band's range and type.
    if (!expansio && criteri == 'M' && !banda->te_nodata) {
        double proposat = 0;
        int8_t tipus_sortida = (int8_t)pla;
        nodata = TriaValorNoData(banda->minim, banda->maxim, (int8_t)pla, &proposat, &tipus_sortida);
        // The output keeps the source's type, so a NODATA value that calls for another type ends
        // the work before any file is opened.
        if ((uint8_t)tipus_sortida != pla) {
            MostraMissatgeErrorId(kRangSolapaNoData, banda->minim, banda->maxim, nodata);
            return 1;
        }
    }

    FILE *fe = ObreFitxer(font, "rb");
    if (!fe) {
        MostraMissatgeErrorId(kNoObreLibImgContraccio, font);
        return 1;
    }
    char temporal[MAX_PATH + 64];
    FILE *fs = ObreFitxerAlCostat(desti, temporal, sizeof temporal);
    if (!fs) {
        fclose(fe);
        MostraMissatgeErrorId(kNoCreaLibImgContraccio, desti);
        return 1;
    }
    int ret = 1;
    // Output is packed when the source is packed, since its code then differs from the plain one,
    // or when the flag asks for it.
    EscriptorLibImgContraccio escriptor{fs, pla, pla != banda->tipus || (flags & CONTRACCIO_FORCA_RLE) != 0, {}};
    EstatContraccio estat;
    // Repeating cells creates no new values, so the source's range stays valid.
    if (expansio) {
        estat.minim = banda->minim;
        estat.maxim = banda->maxim;
    }
    // The length describes the source rows: 0 for a packed source, and the full width for a plain
    // one even when its output is going to be packed.
    const uint32_t bytes_fila = escriptor.compactat && pla != banda->tipus ? 0u : (uint32_t)(C * BytesValor(pla));
    auto llegeix = [&](double *fila) {
        if (LlegeixFilaIMGADouble(0, fe, nullptr, fila, C, (int8_t)banda->tipus, bytes_fila) != 0) {
            MostraMissatgeErrorId(kErrorLecturaLibImgContraccio);
            return false;
        }
        return true;
    };
    auto escriu = [&](const double *fila, int32_t index) {
        if (!escriptor.Escriu(fila, TC, index)) {
            MostraMissatgeErrorId(kErrorEscripturaLibImgContraccio);
            return false;
        }
        return true;
    };
    const NucliContraccio nucli = {C, R, factor, criteri, puresa, opcions_mediana, flags, nodata, pla == 4, pla == 1, false};
    try {
        // Inside the try because it can run out of memory, and before the loop because rows store
        // their offsets from the first one on.
        if (escriptor.compactat) escriptor.desplacaments.assign((size_t)TR + 1, 0);
        // The index goes after the last row, and only for a packed output that is going to be
        // kept. A failure in either step leaves `ret` at 1.
        if (ContreuExpandeixFiles(nucli, llegeix, escriu, estat) == 0 &&
            !(escriptor.compactat && !estat.esborra &&
              DesaIndexFilesIMG(0, fs, nullptr, TR, 0, escriptor.desplacaments.data()) != 0))
            ret = 0;
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoriaLibImgContraccio);
    }
    const bool esborra = estat.esborra;
    double minim = estat.minim, maxim = estat.maxim;
    fclose(fe);
    // Rows may still be in the stream's buffer, so a full disk can show up only here. The message
    // is held back when an earlier failure was already shown.
    if (fflush(fs) != 0 || ferror(fs)) {
        if (ret == 0) MostraMissatgeErrorId(kErrorEscripturaLibImgContraccio);
        ret = 1;
    }
    fclose(fs);
    // A failed or empty output leaves whatever the destination held before.
    if (ret != 0) {
        EsborraFitxer(temporal);
    } else if (esborra) {
        // An output without any value is not kept, nor what the destination held before.
        EsborraFitxer(temporal);
        EsborraFitxer(desti);
    } else if (SubstitueixFitxer(desti, temporal) != 0) {
        MostraMissatgeErrorId(kNoCreaLibImgContraccio, desti);
        ret = 1;
    }
    if (ret == 0 && resultat) {
        resultat->columnes = TC;
        resultat->files = TR;
        resultat->tipus = escriptor.compactat ? (uint8_t)(256 - pla) : pla;
        // Rounds the range of integer types, but not the starting values that stand for no range.
        if (!(pla == 4) && minim <= maxim) {
            minim = std::round(minim);
            maxim = std::round(maxim);
        }
        resultat->minim = minim;
        resultat->maxim = maxim;
        resultat->nodata_moda = estat.nodata_moda;
        resultat->nodata = nodata;
        resultat->esborrada = esborra;
    }
    return ret;
}

namespace {

const unsigned kErrorMetadadesOriginalsLibImgContraccio = 63;
const unsigned kNoPotContinuarLibImgContraccio = 494;
const unsigned kNoImplementatLibImgContraccio = 508;
const unsigned kContraccioFitxer = 7596;
const unsigned kExpansioFitxer = 7597;
const unsigned kCriteriGeneralitzacio = 7598;
const unsigned kCriteriDuplicacio = 7599;

// Gives the number of the text that names the criterion in the lineage; 'i' takes the default
// case, as the others are listed.
unsigned NomCriteri(char criteri)
{
    switch (criteri) {
    case 'C': return 638;
    case 'M': return 625;
    case 'm': return 624;
    case 'd': return 656;
    case 'X': return 630;
    default: return 629;
    }
}

std::string ExtensioLibImgContraccio(const char *nom)
{
    const char *barra = strrchr(nom, '\\');
    const char *punt = strrchr(nom, '.');
    // A dot before the last backslash belongs to a folder: "a.b\c" has no extension.
    if (!punt || (barra && punt < barra)) return std::string();
    // At most 8 characters are taken, enough to tell apart the extensions compared by the caller.
    std::string e(punt + 1, strnlen(punt + 1, 8));
    // The cast is needed because tolower is undefined for negative values, which accented letters
    // can have in a signed char.
    for (char &c : e) c = (char)tolower((unsigned char)c);
    return e;
}

// Frees the metadata on each way out of the function that owns it, early returns included.
struct MetadadesPropies {
    METADADES_CAPA *md = nullptr;
    ~MetadadesPropies() { AlliberaMetadades(md); }
};

}  // namespace

namespace {

const unsigned kErrorLecturaFitxerContraccio = 20;
const unsigned kErrorEscripturaFitxerContraccio = 40;

// A JPEG source contracted or expanded into a JPEG of as many components: grey cells are the byte, colour
// cells R + 256 G + 65536 B. The output is written beside the destination and renamed over it whole.
// 0 done (also when the output was removed), 1 after a message.
int ContreuExpandeixJPEG(const char *font, const char *desti, const DESCRIPCIO_BANDA &b, bool colors, int32_t factor,
                         char criteri, int16_t qualitat, int32_t files_tira, double puresa, uint32_t opcions_mediana,
                         uint32_t flags, RESULTAT_CONTRACCIO *resultat)
{
    const int32_t C = b.columnes, R = b.files;
    FILE *fe = ObreFitxer(font, "rb");
    if (!fe) {
        MostraMissatgeErrorId(kNoObreLibImgContraccio, font);
        return 1;
    }
    char temporal[MAX_PATH + 64];
    FILE *fs = ObreFitxerAlCostat(desti, temporal, sizeof temporal);
    if (!fs) {
        fclose(fe);
        MostraMissatgeErrorId(kNoCreaLibImgContraccio, desti);
        return 1;
    }
    const bool expansio = factor >= 2;
    const int32_t h = expansio ? 1 : -factor;
    const int32_t TC = expansio ? C * factor : C / h;
    const int32_t TR = expansio ? R * factor : R / h;
    const int components = colors ? 3 : 1;
    int ret = 1;
    EstatContraccio estat;
    LECTOR_JPEG *lector = nullptr;
    ESCRIPTOR_JPEG *escriptor = nullptr;
    // The factor is checked with both files already open, so a refusal leaves through the common
    // path below, which closes them and deletes the working file.
    if (ComprovaFactorContraccio(C, R, factor, criteri) == 0 && (lector = ObreLecturaJPEG(fe, font)) != nullptr) {
        // The caller's strip height goes first, then the one of the source; when neither is
        // positive, 0 is passed on.
        int32_t franja = files_tira >= 1 ? files_tira : DonaFilesFranjaLectorJPEG(lector);
        if (franja < 1) franja = 0;
        escriptor = ObreEscripturaJPEG(fs, desti, components, (uint16_t)qualitat, TC, TR, franja, nullptr);
    }
    if (escriptor) {
        // The mode needs a value that no cell holds; the other criteria take every cell as valid.
        double nodata = b.HiHaNoData ? b.NoData : NODATA_INTERN_IMG;
        // Picks a value outside the band's range: 0 to 200 gives 255, 10 to 255 gives 0, and 0 to
        // 255 gives 256, which no byte cell can hold.
        if (!expansio && criteri == 'M' && !b.HiHaNoData)
            nodata = b.estadistics.Maxim < 255 ? 255 : b.estadistics.Minim > 0 ? 0 : 256;
        if (expansio) {
            estat.minim = b.estadistics.Minim;
            estat.maxim = b.estadistics.Maxim;
        }
        // The mode sorts here instead of counting, grey images included, because a packed colour
        // does not fit in the 256 classes.
        const NucliContraccio nucli = {C, R, factor, criteri, puresa, opcions_mediana, flags, nodata, false, false, colors};
        try {
            // One buffer per direction, divided into one plane of a row's width for each
            // component; the pointers below mark where each plane starts.
            std::vector<unsigned char> lectura((size_t)C * components), escriptura((size_t)TC * components);
            unsigned char *plans_lectura[3], *plans_escriptura[3];
            for (int k = 0; k < components; k++) {
                plans_lectura[k] = lectura.data() + (size_t)k * C;
                plans_escriptura[k] = escriptura.data() + (size_t)k * TC;
            }
            auto llegeix = [&](double *fila) {
                if (LlegeixFilaJPEG(lector, plans_lectura, -1) != 0) {
                    MostraMissatgeErrorId(kErrorLecturaLibImgContraccio);
                    return false;
                }
                for (int32_t u = 0; u < C; u++)
                    fila[u] = colors ? plans_lectura[0][u] + 256.0 * plans_lectura[1][u] + 65536.0 * plans_lectura[2][u]
                                     : plans_lectura[0][u];
                return true;
            };
            auto escriu = [&](const double *fila, int32_t) {
                for (int32_t u = 0; u < TC; u++) {
                    // Undoes the packing done on reading: byte k of the number goes to plane k, so
                    // grey uses just the lowest one.
                    const int64_t v = (int64_t)fila[u];
                    for (int k = 0; k < components; k++) plans_escriptura[k][u] = (unsigned char)((v >> (8 * k)) & 0xFF);
                }
                if (EscriuFilaJPEG(escriptor, plans_escriptura) != 0) {
                    MostraMissatgeErrorId(kErrorEscripturaLibImgContraccio);
                    return false;
                }
                return true;
            };
            if (ContreuExpandeixFiles(nucli, llegeix, escriu, estat) == 0) ret = 0;
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(kSenseMemoriaLibImgContraccio);
        }
        if (resultat) resultat->nodata = nodata;
    }
    // A writer stopped early has rows missing: it still ends, and its output is not kept.
    if (escriptor && TancaEscripturaJPEG(escriptor) != 0) ret = 1;
    // The reader and writer work on the open streams, so both are ended before those are flushed
    // and closed.
    if (lector) TancaLecturaJPEG(lector);
    if (ret == 0 && ferror(fe)) {
        MostraMissatgeErrorId(kErrorLecturaFitxerContraccio, font);
        ret = 1;
    }
    fclose(fe);
    if (fflush(fs) != 0 || ferror(fs)) {
        if (ret == 0) MostraMissatgeErrorId(kErrorEscripturaFitxerContraccio, desti);
        ret = 1;
    }
    fclose(fs);
    if (ret != 0) {
        EsborraFitxer(temporal);
    } else if (estat.esborra) {
        EsborraFitxer(temporal);
        EsborraFitxer(desti);
    } else if (SubstitueixFitxer(desti, temporal) != 0) {
        MostraMissatgeErrorId(kNoCreaLibImgContraccio, desti);
        ret = 1;
    }
    if (ret == 0 && resultat) {
        resultat->columnes = TC;
        resultat->files = TR;
        // The type does not change in a JPEG; the caller replaces this 0 with the band's own code.
        resultat->tipus = 0;
        if (estat.minim <= estat.maxim) {
            estat.minim = std::round(estat.minim);
            estat.maxim = std::round(estat.maxim);
        }
        resultat->minim = estat.minim;
        resultat->maxim = estat.maxim;
        resultat->nodata_moda = estat.nodata_moda;
        resultat->esborrada = estat.esborra;
    }
    return ret;
}

}  // namespace

// Resamples the raster first and then turns the source's metadata, in memory, into those of the
// target, which are written beside it. The source's own files are not modified. Returns 0 on
// success, also when the output was removed for having no value.
int RemostrejaCapaRaster(const char *font, const char *desti, int32_t factor, char criteri, int16_t qualitat,
                         const char *raster_desempat, int32_t files_tira, double puresa, uint32_t opcions_mediana,
                         uint32_t flags)
{
    if (EsMateixFitxer(font, desti, 1, nullptr) != 0) return 1;
    const std::string ext = ExtensioLibImgContraccio(font);
    const bool jpeg = ext == "jpg" || ext == "jpeg";
    // The tie-break raster is still to come.
    if (ext == "gif" || ext == "png" || raster_desempat) {
        MostraMissatgeErrorId(kNoImplementatLibImgContraccio);
        return 1;
    }
    MetadadesPropies m;
    if (LlegeixMetadades(font, &m.md, nullptr, 0) & MD_ERROR) return 1;
    BD_GENERICA *bd = m.md && m.md->taula.TipusBD == BD_BANDES ? static_cast<BD_GENERICA *>(m.md->taula.descriptor)
                                                                : nullptr;
    const int32_t i = bd ? DonaBandaDeFitxer(bd, font, 0) : -1;
    if (i < 0) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(kErrorMetadadesOriginalsLibImgContraccio).c_str(),
                                        FormataMissatge(kNoPotContinuarLibImgContraccio).c_str())
                                .c_str());
        return 1;
    }
    // A JPEG whose file also holds the bands of channels 1 and 2 is a colour one.
    const int32_t verd = jpeg ? DonaBandaDeFitxer(bd, font, 1) : -1, blau = jpeg ? DonaBandaDeFitxer(bd, font, 2) : -1;
    const bool colors = verd >= 0 && blau >= 0;
    // A reference into the metadata: the changes below are what EscriuMetadades saves for the
    // target.
    DESCRIPCIO_BANDA &b = bd->banda[i];
    const uint8_t codi = b.TipusDada ? (uint8_t)b.TipusDada->codi : 0;
    if (!jpeg && TipusPla(codi) == 0) {
        MostraMissatgeError(FormataText("%s (%s) -> %s", FormataMissatge(kTipusNoSuportatLibImgContraccio).c_str(),
                                        b.TipusDada ? b.TipusDada->nom : "", font)
                                .c_str());
        return 1;
    }
    RESULTAT_CONTRACCIO res = {};
    if (jpeg) {
        if (ContreuExpandeixJPEG(font, desti, b, colors, factor, criteri, qualitat, files_tira, puresa, opcions_mediana,
                                 flags, &res) != 0)
            return 1;
        res.tipus = codi;
    } else {
        BANDA_CONTRACCIO banda = {b.columnes, b.files, codi, b.HiHaNoData, b.NoData, b.estadistics.Minim,
                                  b.estadistics.Maxim};
        if (ContreuExpandeixFitxerIMG(font, &banda, desti, factor, criteri, puresa, opcions_mediana, flags, &res) != 0)
            return 1;
    }
    // With no raster left there is nothing to describe, so no metadata is written.
    if (res.esborrada) return 0;

    const bool expansio = factor >= 2;
    const int32_t h = expansio ? 1 : -factor;
    // The cell size comes from the source's extent and counts, so it must be worked out before the
    // counts are replaced just below. An empty dimension gives 0 instead of a division by zero.
    const double cela_x = b.columnes > 0 ? (b.DescEspacial.env.MaxX - b.DescEspacial.env.MinX) / b.columnes : 0;
    const double cela_y = b.files > 0 ? (b.DescEspacial.env.MaxY - b.DescEspacial.env.MinY) / b.files : 0;
    b.columnes = res.columnes;
    b.files = res.files;
    // Colour cells have no range of their own.
    if (!colors) {
        b.estadistics.Minim = res.minim;
        b.estadistics.Maxim = res.maxim;
    }
    // Happens when a plain source is written packed. The table's general type follows only if it
    // was the same as this band's.
    if (res.tipus != codi) {
        const TIPUS_DADA *tipus = nullptr;
        if (DonaTipusDada(&tipus, (int8_t)res.tipus) && tipus) {
            if (bd->TipusDada == b.TipusDada) bd->TipusDada = tipus;
            b.TipusDada = tipus;
        }
    }
    // The mode left NODATA cells in a band that declared none, so the value chosen for them is
    // recorded; otherwise they would read as ordinary data.
    if (!jpeg && res.nodata_moda && !b.HiHaNoData) EstableixNoDataBandaDeValor(m.md, (uint32_t)i, 1, res.nodata, "NODATA");
    std::string primer, segon;
    if (expansio) {
        // The grid keeps its extent: the cells shrink with the factor.
        if (b.AmpladaCella > 0) b.AmpladaCella /= factor;
        if (b.AlcadaCella > 0) b.AlcadaCella /= factor;
        primer = FormataMissatge(kExpansioFitxer, font);
        segon = FormataText("%s (%dx%d)\n", FormataMissatge(kCriteriDuplicacio).c_str(), factor, factor);
    } else {
        // The upper left corner stays, and the other two sides move in to cover whole blocks only.
        // With 10 columns of 30 units and h = 3, 3 columns of 90 remain and the width goes from
        // 300 to 270.
        b.DescEspacial.env.MaxX = b.DescEspacial.env.MinX + h * cela_x * res.columnes;
        b.DescEspacial.env.MinY = b.DescEspacial.env.MaxY - h * cela_y * res.files;
        // The resolution is never made finer: a recorded value coarser than the new cell is kept.
        b.resolucio = std::max(h * cela_x, b.resolucio);
        b.resolucioY = std::max(h * cela_y, b.resolucioY);
        if (b.AmpladaCella > 0) b.AmpladaCella *= h;
        if (b.AlcadaCella > 0) b.AlcadaCella *= h;
        primer = FormataMissatge(kContraccioFitxer, font);
        segon = FormataMissatge(kCriteriGeneralitzacio) + ": " + FormataMissatge(NomCriteri(criteri)) +
                FormataText(" (%dx%d)", h, h);
    }
    // The other two bands of a colour JPEG take the grid of the first.
    for (int32_t altra : {verd, blau}) {
        if (!colors) break;
        DESCRIPCIO_BANDA &a = bd->banda[altra];
        a.columnes = b.columnes;
        a.files = b.files;
        a.DescEspacial.env.MaxX = b.DescEspacial.env.MaxX;
        a.DescEspacial.env.MinY = b.DescEspacial.env.MinY;
        a.resolucio = b.resolucio;
        a.resolucioY = b.resolucioY;
        a.AmpladaCella = b.AmpladaCella;
        a.AlcadaCella = b.AlcadaCella;
    }
    ConcatenaText4Llengues(&m.md->VisioGeneral.AspectesTecnics.comentari, primer.c_str(), "\r\n", 0);
    ConcatenaText4Llengues(&m.md->VisioGeneral.AspectesTecnics.comentari, segon.c_str(), "\r\n", 0);
    const std::string proces = primer + ". " + segon;
    // The bands are restricted after the index `i` and the references into the band list have
    // served their purpose; the global metadata are then brought up to date from what remains.
    if (AfegeixProcesActualLlinatge(&m.md->llinatge, nullptr, nullptr, proces.c_str(), nullptr, desti) != 0 ||
        RestringeixBandesAUnFitxer(m.md, desti, (uint32_t)i) != 0)
        return 1;
    ActualitzaMetadadesGlobalsDeBandes(m.md);
    const std::string rel = DonaNomFitxerREL(desti, nullptr, 1);
    // The raster is already in place by now, so a failure here returns 1 but does not remove it.
    if (rel.empty() || EscriuMetadades(rel.c_str(), m.md, 0x1800) != 0) return 1;
    return 0;
}
