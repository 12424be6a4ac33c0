// MrSID decode windows: a map envelope and an output size fitted to the image's pyramid of magnifications,
// the window decoded, a displayable bitmap of it, and the values of every band at one map point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "general/missatge.h"
#include "jpeg/dib_qx.h"
#include "tiff/ecw2img.h"
#include "tiff/mrsid.h"

namespace {

// Turns a requested map envelope and size into whole cells of one magnification level, then has
// the library decode that block. CalculaFinestraMrSID does the fitting and rewrites the caller's
// envelope and size; DonaDIBMrSID runs it first, sizes its buffers from the result, decodes, and
// copies the samples into the bitmap. DonaValorsPuntMrSID skips the fitting and decodes one cell
// at magnification 1. Both get band buffers from ConstrueixFinestraBandesMrSID and release them
// with AlliberaFilesBandes on success and failure alike.
const unsigned kMsgLecturaFinestra = 19, kMsgMemoriaFitxerFinestra = 257, kMsgMemoriaFinestra = 264,
               kMsgNoImplementatFinestra = 508;

// Equal doubles: both zero or within 5.551115e-15 of it, or apart by at most 25 ulps of the larger.
bool IgualsFinestra(double a, double b)
{
    if (a == b) return true;
    if (fabs(a) < 5.551115e-15 && fabs(b) < 5.551115e-15) return true;
    // The margin is relative, about 5.55e-15 of the larger value: near 500000 two coordinates may
    // differ by about 2.8e-9.
    return fabs(a - b) <= 25 * 2.220446e-16 * std::max(fabs(a), fabs(b));
}

bool EsEnter(double x) { return x == floor(x); }

// Magnification along one axis: cells spanned from l to r (in image cells from its lower edge), with the
// doubling while the request holds more cells than reach x (a function of the magnification).
template <class F> double MagnificacioEix(uint32_t demanades, double l, double r, bool fins_vora, F abast)
{
    // Whole cells touched at full size. A whole r short of the image edge also counts the cell
    // that starts there: l = 10 and r = 20 give 11 cells, so 5 requested columns give 5/11 = 0.45,
    // rounded up to the power of two 0.5.
    double n = ceil(r) - floor(l);
    if (EsEnter(r) && !fins_vora) n += 1;
    if (n <= 0) n = 1;
    double m = demanades / n;
    if (!EsEnter(log2(m))) m = pow(2.0, ceil(log2(m)));
    // The turn limit ends the doubling when x cannot catch up, as when abast stays at zero or
    // below.
    for (int i = 0; i < 64; i++) {
        const double x = abast(m);
        const double e = EsEnter(x) ? 1 : 0;
        if (!(demanades > ceil(x) + e)) break;
        m *= 2;
    }
    return m;
}

} // namespace

void **ConstrueixFinestraBandesMrSID(IMATGE_MRSID *imatge, uint32_t columnes, uint32_t files)
{
    if (!imatge) return nullptr;
    const uint64_t bytes = uint64_t(columnes) * files * DonaMidaMostraMrSID(imatge->TipusDada);
    // The division keeps the total for all bands within size_t, with 1 standing in for zero bands.
    // A size refused here ends in the same message as a failed allocation.
    void **f = bytes <= SIZE_MAX / (imatge->n_bandes ? imatge->n_bandes : 1) ? ReservaFilesBandes(imatge->n_bandes, size_t(bytes)) : nullptr;
    if (!f) MostraMissatgeErrorId(kMsgMemoriaFinestra);
    return f;
}

// Returns 1 for null arguments or an envelope without width or height. A request outside the image
// is no error: it returns 0 with a zero count, so callers must test the counts as well as the
// result.
int CalculaFinestraMrSID(IMATGE_MRSID *im, double *magnificacio, ENVOLUPANT *env, uint32_t *columnes, uint32_t *files,
                         uint32_t *primera_columna, uint32_t *primera_fila)
{
    if (!im || !magnificacio || !env || !columnes || !files || !primera_columna || !primera_fila) return 1;
    if ((env->MinX == 0 && env->MaxX == 0) || IgualsFinestra(env->MinX, env->MaxX)) return 1;
    if ((env->MinY == 0 && env->MaxY == 0) || IgualsFinestra(env->MinY, env->MaxY)) return 1;
    const ENVOLUPANT &i = im->env;
    // An envelope that only touches the image's edge counts as outside.
    if (env->MaxX <= i.MinX || env->MinX >= i.MaxX) *columnes = 0;
    if (env->MaxY <= i.MinY || env->MinY >= i.MaxY) *files = 0;
    if (*columnes == 0 || *files == 0) return 0;

    const double rx = im->ResolucioX, ry = -im->ResolucioY;
    const double mx = MagnificacioEix(*columnes, (env->MinX - i.MinX) / rx, (env->MaxX - i.MinX) / rx,
                                      IgualsFinestra(env->MaxX, i.MaxX),
                                      [&](double m) { return (env->MaxX - i.MinX) / (rx / m); });
    const double my = MagnificacioEix(*files, (env->MinY - i.MinY) / ry, (env->MaxY - i.MinY) / ry,
                                      IgualsFinestra(env->MaxY, i.MaxY),
                                      [&](double m) { return (env->MaxY - env->MinY) / (ry / m); });
    // One magnification serves both axes, so the axis that needs more detail decides and the other
    // may come out with more cells than requested.
    double m = std::max(mx, my);
    const double minim = FuncionsMrSID.ltic_getMinMagnification(im->imatge);
    // A nonzero MagnificacioMaxima takes the place of the library's own upper limit.
    const double maxim = im->MagnificacioMaxima != 0 ? im->MagnificacioMaxima : FuncionsMrSID.ltic_getMaxMagnification(im->imatge);
    if (m < minim) m = minim;
    if (m > maxim) m = maxim;

    const double cw = rx / m, ch = ry / m;
    const double W = im->amplada * m * cw, cols_m = im->amplada * m, files_m = im->alcada * m;
    const double d = std::max(env->MinX, i.MinX) - i.MinX;
    // An offset equal to the full width would index one column past the end, so it is drawn back
    // to the last column.
    const uint32_t primera = IgualsFinestra(d, W) ? uint32_t(cols_m - 1) : uint32_t(d / cw);
    const double e = std::min(env->MaxX, i.MaxX) - i.MinX;
    // The last column is inclusive and is the cell that starts at the border when the edge falls
    // on one: with cw = 20, e = 40 gives column 2, so a window from column 0 has three columns.
    const uint32_t darrera = IgualsFinestra(e, W) ? uint32_t(cols_m - 1) : uint32_t(e / cw);
    const double dy = std::max(env->MinY, i.MinY) - i.MinY;
    // Rows count down from the top while dy is measured up from the bottom. With 100 rows of
    // height 1, dy = 30 gives bottom row 70 and ey = 60 gives top row 40, hence 31 rows.
    const uint32_t baix = IgualsFinestra(dy, 0) ? uint32_t(files_m - 1) : uint32_t(files_m - dy / ch);
    const double ey = std::min(env->MaxY, i.MaxY) - i.MinY;
    const uint32_t dalt = IgualsFinestra(ey, 0) ? uint32_t(files_m - 1) : uint32_t(files_m - ey / ch);
    if (darrera < primera || baix < dalt) {
        *columnes = *files = 0;
        return 0;
    }
    // The envelope is moved out to the borders of the chosen cells, so that it describes exactly
    // what will be decoded; in the example of rows 40 to 70 it spans heights 29 to 60.
    env->MinX = i.MinX + primera * cw;
    env->MaxX = i.MinX + (darrera + 1) * cw;
    env->MinY = i.MinY + (files_m - (baix + 1)) * ch;
    env->MaxY = i.MinY + (files_m - dalt) * ch;
    *columnes = darrera - primera + 1;
    *files = baix - dalt + 1;
    *primera_columna = primera;
    *primera_fila = dalt;
    *magnificacio = m;
    return 0;
}

int DescodificaFinestraMrSID(IMATGE_MRSID *im, uint32_t x, uint32_t y, uint32_t columnes, uint32_t files, double escala,
                             void **bandes)
{
    // Null arguments are reported with the same message as a failed decode, and the test order
    // keeps a null im from being read.
    if (!im || !bandes || FuncionsMrSID.ltic_decode(im->imatge, x, y, columnes, files, escala / im->ResolucioX, bandes)) {
        MostraMissatgeErrorId(kMsgLecturaFinestra);
        return 1;
    }
    return 0;
}

int DescodificaEnvolupantMrSID(IMATGE_MRSID *im, void **bandes, const ENVOLUPANT *env, uint32_t columnes, uint32_t files)
{
    if (!im || !bandes || !env || env->MaxX <= env->MinX || env->MaxY <= env->MinY) return 1;
    const double sx = columnes / (env->MaxX - env->MinX), sy = files / (env->MaxY - env->MinY);
    const double x = trunc((env->MinX - im->OrigenX) / im->ResolucioX * sx);
    // The lower edge is OrigenY plus the height times the negative ResolucioY. With 100 rows,
    // ResolucioY -1 and OrigenY 500 it is 400, so MaxY 480 lies 80 rows up, which is 20 rows from
    // the top.
    const double y = trunc((im->alcada - (env->MaxY - (im->alcada * im->ResolucioY + im->OrigenY)) / (-im->ResolucioY)) * sy);
    if (FuncionsMrSID.ltic_decode(im->imatge, x, y, columnes, files, sx, bandes)) {
        MostraMissatgeErrorId(kMsgLecturaFinestra);
        return 1;
    }
    return 0;
}

// Returns one global memory block with header, palette if grey, and pixels, which the caller
// frees; null on failure. The envelope and counts may have been rewritten even when null comes
// back.
void *DonaDIBMrSID(IMATGE_MRSID *im, ENVOLUPANT *env, uint32_t *columnes, uint32_t *files, int *flag, uint32_t banda)
{
    if (!im || !env || !columnes || !files || im->TipusDada == LTI_DATATYPE_INVALID) return nullptr;
    if (!EsEspaiColorLlegibleMrSID(im->EspaiColor)) {
        MostraMissatgeErrorId(kMsgNoImplementatFinestra);
        *columnes = 0;
        return nullptr;
    }
    // Bitmaps of samples wider than a byte are not made.
    if (DonaMidaMostraMrSID(im->TipusDada) != 1 || banda >= im->n_bandes) return nullptr;
    // Band 0 of an RGB or RGBK image stands for the colour composite; other bands are shown in
    // grey.
    const bool color = banda == 0 && (im->EspaiColor == LTI_COLORSPACE_RGB || im->EspaiColor == LTI_COLORSPACE_RGBK) &&
                       im->n_bandes >= 3;
    double m = 0;
    uint32_t x = 0, y = 0;
    if (CalculaFinestraMrSID(im, &m, env, columnes, files, &x, &y) || *columnes == 0 || *files == 0) return nullptr;
    void **bandes = ConstrueixFinestraBandesMrSID(im, *columnes, *files);
    if (!bandes) return nullptr;
    const uint32_t fila_dib = DonaAmpladaFilaDIB(int32_t(*columnes), color ? 24 : 8);
    // The header takes 40 bytes and the grey palette 256 entries of 4, hence 1064. The sum is made
    // in 64 bits and refused above UINT32_MAX, so biSizeImage cannot be truncated.
    const uint64_t total = uint64_t(*files) * fila_dib + (color ? 40 : 1064);
    auto *dib = total <= UINT32_MAX ? static_cast<unsigned char *>(GlobalAlloc(GPTR, SIZE_T(total))) : nullptr;
    if (!dib) {
        AlliberaFilesBandes(bandes);
        MostraMissatgeErrorId(kMsgMemoriaFitxerFinestra, (unsigned long)total);
        return nullptr;
    }
    BITMAPINFOHEADER cap{};
    cap.biSize = 40;
    cap.biWidth = LONG(*columnes);
    cap.biHeight = LONG(*files);
    cap.biPlanes = 1;
    cap.biBitCount = WORD(color ? 24 : 8);
    cap.biCompression = BI_RGB;
    cap.biSizeImage = DWORD(uint64_t(*files) * fila_dib);
    memcpy(dib, &cap, 40);
    if (flag) *flag = 0;
    unsigned char *pixels = dib + 40;
    if (!color) {
        // Equal blue, green and red make entry i the grey of level i; the fourth byte stays zero
        // from GPTR.
        for (int i = 0; i < 256; i++) pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = uint8_t(i);
        pixels += 1024;
    }
    if (FuncionsMrSID.ltic_decode(im->imatge, x, y, *columnes, *files, m, bandes)) {
        GlobalFree(dib);
        AlliberaFilesBandes(bandes);
        return nullptr;
    }
    for (uint32_t r = 0; r < *files; r++) {
        // A positive biHeight means the bottom row is stored first: with 3 rows, decoded row 0
        // goes to stored row 2. The bitmap advances by fila_dib, the band buffers by the bare
        // column count.
        unsigned char *desti = pixels + size_t(*files - 1 - r) * fila_dib;
        const size_t o = size_t(r) * *columnes;
        for (uint32_t c = 0; c < *columnes; c++) {
            if (color) {
                // Bitmap pixels are stored blue, green, red, the reverse of the band order.
                desti[3 * c] = static_cast<unsigned char *>(bandes[2])[o + c];
                desti[3 * c + 1] = static_cast<unsigned char *>(bandes[1])[o + c];
                desti[3 * c + 2] = static_cast<unsigned char *>(bandes[0])[o + c];
            } else
                desti[c] = static_cast<unsigned char *>(bandes[banda])[o + c];
        }
    }
    AlliberaFilesBandes(bandes);
    return dib;
}

// Returns the band count with a global memory array that the caller frees, 0 for a point outside
// the image, or -1 on failure. Only the first case sets *valors.
int DonaValorsPuntMrSID(IMATGE_MRSID *im, double x, double y, double **valors)
{
    if (!im || !valors) return -1;
    // This also keeps the column and row from being negative before they are converted to
    // unsigned.
    if (x < im->env.MinX || y >= im->env.MaxY) return 0;
    // The cell under the point, decoded at full size: a window fitted around one cell's envelope would
    // span two cells and be read at half size, giving a neighbour's value.
    const double columna = floor((x - im->env.MinX) / im->ResolucioX), fila = floor((im->env.MaxY - y) / -im->ResolucioY);
    if (columna >= im->amplada || fila >= im->alcada) return 0;
    const uint32_t c0 = uint32_t(columna), f0 = uint32_t(fila);
    const double m = 1;
    const uint32_t mida = DonaMidaMostraMrSID(im->TipusDada);
    void **bandes = ConstrueixFinestraBandesMrSID(im, 1, 1);
    if (!bandes) return -1;
    if (FuncionsMrSID.ltic_decode(im->imatge, c0, f0, 1, 1, m, bandes)) {
        AlliberaFilesBandes(bandes);
        return -1;
    }
    auto *v = static_cast<double *>(GlobalAlloc(GPTR, sizeof(double) * (im->n_bandes ? im->n_bandes : 1)));
    if (!v) {
        AlliberaFilesBandes(bandes);
        MostraMissatgeErrorId(kMsgMemoriaFinestra);
        return -1;
    }
    for (uint16_t b = 0; b < im->n_bandes; b++) {
        // Cleared for each band, because a sample narrower than 8 bytes leaves the upper bytes
        // untouched.
        uint64_t s = 0;
        memcpy(&s, bandes[b], std::min<uint32_t>(mida, 8));
        v[b] = double(s);
    }
    AlliberaFilesBandes(bandes);
    *valors = v;
    return im->n_bandes;
}
