// JPEG files through libjpeg, read and written row by row as byte planes; and the header information of
// JPEG, GIF and BMP pictures.
//
// Every operation that calls the library arms the jump point of the object's error manager (jpeg_error.h)
// in a function that holds plain values only, so that a corrupt or truncated file ends as that operation's
// failure, after the library's message with the file name, without skipping a destructor. A reader whose
// decoding failed restarts it on its next read.
#include "jpeg/jpeg_qx.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include <gif_lib.h>
#include <jpeglib.h>

#include <windows.h>

#include "compat/octets.h"
#include "compat/cpu.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "jpeg/indeximg.h"
#include "jpeg/infoimg.h"
#include "jpeg/jpeg_error.h"

struct LECTOR_JPEG {
    jpeg_decompress_struct descompressio;
    ERROR_JPEG error;
    JSAMPARRAY fila;          // one row of output samples, from the library's pool of the current stream
    JSAMPROW fila_desalineada[1];
    int32_t files_per_crida;  // always 1
    FILE *fitxer;             // the caller's
    int32_t fila_actual;      // row of the whole image that the decoding delivers next
    int32_t n_files;          // rows of the whole image
    int32_t files_per_franja; // 0: one stream
    int32_t franja_actual;
    int32_t *despl_franges;   // file offset of each strip, or null
    int32_t n_franges;
    int32_t amplada, components; // of the first stream: every strip must match them
    bool creada, activa;         // the decompression object exists; it is started and may deliver rows
};

struct ESCRIPTOR_JPEG {
    jpeg_compress_struct compressio;
    ERROR_JPEG error;
    JSAMPARRAY fila; // one interleaved row
    int32_t files_per_crida;
    FILE *fitxer;
    uint16_t qualitat;
    int32_t files_escrites;
    int32_t n_files;
    int32_t files_per_franja;
    int32_t franja_actual;
    int32_t *despl_franges;
    int32_t n_franges;
    const char *nom;
    int32_t bandes, amplada;
    bool creada, fallit; // a failed writer refuses further rows and its close reports the failure
    uint32_t opcions; // JPEG_OPTIMITZAT, JPEG_PROGRESSIU: one stream only
    uint16_t densitat_x, densitat_y; // dots per centimetre; 0: none written
};

namespace {

// Messages of the general table.
const unsigned kNoPotObrirJpegQx = 3, kFitxerCorromput = 20, kErrorEscriptura = 24, kFormatIncorrecteJpegQx = 128,
               kMancaMemoriaJpegQx = 264, kPatroJPEG = 415, kErrorInesperat = 486, kMidesMassaGrans = 2047,
               kFitxerMes2GBJpegQx = 8962;
// Sides above this do not fit one stream: libjpeg's own limit.
const int32_t kMaximJPEG = 65499;

void MostraNoPotObrir(const char *nom)
{
    char text[1024];
    snprintf(text, sizeof text, "%s", FormataMissatge(kNoPotObrirJpegQx, nom).c_str());
    AfegeixAvisCamiLlarg(nom, text, sizeof text);
    MostraMissatgeError(text);
}

void MostraMidesMassaGrans()
{
    // Copied: the message's own text comes through the same table buffer.
    const std::string patro = stb(0, uint16_t(kPatroJPEG), IDIOMA_ACTUAL);
    MostraMissatgeErrorId(kMidesMassaGrans, (unsigned long long)(kMaximJPEG + 1), patro.c_str());
}

int64_t MidaFitxerObert(FILE *f)
{
    if (_fseeki64(f, 0, SEEK_END)) return -1;
    return _ftelli64(f);
}

// ---- Reading ----

void AcabaDescompressioJPEG(LECTOR_JPEG *l)
{
    // Destroying an object that still has rows to deliver is no error of the library's.
    if (l->creada) jpeg_destroy_decompress(&l->descompressio);
    l->creada = l->activa = false;
    l->fila = nullptr;
}

// Starts the stream at the file's current position. Called with the error manager's jump point armed;
// 0 done, 1 a stream the reader cannot deliver (message shown).
int IniciaDescompressioJPEG(LECTOR_JPEG *l)
{
    jpeg_decompress_struct *d = &l->descompressio;
    d->err = IniciaErrorJPEG(&l->error, l->error.nom_fitxer);
    l->creada = true;
    jpeg_create_decompress(d);
    jpeg_stdio_src(d, l->fitxer);
    jpeg_read_header(d, TRUE);
    d->scale_num = d->scale_denom = 1;
    d->dither_mode = JDITHER_NONE;
    // Four-component streams are decoded as CMYK (YCCK converted by the library) and brought to RGB here.
    switch (d->jpeg_color_space) {
    case JCS_GRAYSCALE: d->out_color_space = JCS_GRAYSCALE; break;
    case JCS_RGB:
    case JCS_YCbCr: d->out_color_space = JCS_RGB; break;
    case JCS_CMYK:
    case JCS_YCCK: d->out_color_space = JCS_CMYK; break;
    default: MostraMissatgeErrorId(kFormatIncorrecteJpegQx, l->error.nom_fitxer); return 1;
    }
    jpeg_calc_output_dimensions(d);
    const int32_t components = DonaComponentsJPEG(d);
    // The caller's planes were sized by the first stream: a strip of another size would overrun them.
    // A stream shorter than its strip only fails the reads of its missing rows.
    if (l->amplada && (int32_t(d->output_width) != l->amplada || components != l->components)) {
        MostraMissatgeErrorId(kFitxerCorromput, l->error.nom_fitxer);
        return 1;
    }
    l->amplada = int32_t(d->output_width);
    l->components = components;
    // The row starts off a 16-byte boundary: into an aligned row the library's colour conversion stores
    // past the cache, and splitting the row into planes then waited on memory for a quarter of the decode.
    JSAMPLE *bloc = static_cast<JSAMPLE *>((*d->mem->alloc_large)(
        reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE, size_t(d->output_width) * size_t(d->output_components) + 64));
    const uintptr_t adreca = reinterpret_cast<uintptr_t>(bloc);
    l->fila_desalineada[0] = bloc + (32 - adreca % 32) + 1;
    l->fila = l->fila_desalineada;
    l->files_per_crida = 1;
    jpeg_start_decompress(d);
    l->activa = true;
    return 0;
}

// Rows of strip s that its stream must hold.
int32_t FilesFranja(int32_t n_files, int32_t per_franja, int32_t s)
{
    int64_t resta = int64_t(n_files) - int64_t(s) * per_franja;
    return int32_t(resta < per_franja ? resta : per_franja);
}

// Reads and drops rows until the decoding stands at row n. Armed as above.
int PosaAFilaJPEG(LECTOR_JPEG *l, int32_t n)
{
    if (l->files_per_franja > 0) {
        const int32_t s = n / l->files_per_franja;
        if (!l->activa || s != l->franja_actual || n < l->fila_actual) {
            AcabaDescompressioJPEG(l);
            l->franja_actual = s;
            if (_fseeki64(l->fitxer, l->despl_franges[s], SEEK_SET)) {
                MostraMissatgeErrorId(kFitxerCorromput, l->error.nom_fitxer);
                return 1;
            }
            if (IniciaDescompressioJPEG(l)) return 1;
            l->fila_actual = s * l->files_per_franja;
        }
    } else if (!l->activa || n < l->fila_actual) {
        AcabaDescompressioJPEG(l);
        if (_fseeki64(l->fitxer, 0, SEEK_SET)) {
            MostraMissatgeErrorId(kFitxerCorromput, l->error.nom_fitxer);
            return 1;
        }
        if (IniciaDescompressioJPEG(l)) return 1;
        l->fila_actual = 0;
    }
    while (l->fila_actual < n) {
        if (jpeg_read_scanlines(&l->descompressio, l->fila, 1) != 1) return 1;
        l->fila_actual++;
    }
    return 0;
}

// Interleaved RGB into three planes. Distinct rows: without saying so every store would reload the source.
void SeparaRGBSimple(const JSAMPLE *__restrict s, unsigned char *__restrict r, unsigned char *__restrict g,
                     unsigned char *__restrict b, size_t w)
{
    for (size_t i = 0; i < w; i++) {
        r[i] = s[3 * i];
        g[i] = s[3 * i + 1];
        b[i] = s[3 * i + 2];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time with byte shuffles: the plain loop, of stride 3, is not vectorised, and took a
// quarter of a baseline decode.
__attribute__((target("ssse3"))) void SeparaRGBSSSE3(const JSAMPLE *s, unsigned char *r, unsigned char *g,
                                                      unsigned char *b, size_t w)
{
    const __m128i r0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i b0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    size_t i = 0;
    for (; i + 16 <= w; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 3 * i));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 3 * i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 3 * i + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r + i),
                         _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, r0), _mm_shuffle_epi8(m, r1)), _mm_shuffle_epi8(c, r2)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + i),
                         _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, g0), _mm_shuffle_epi8(m, g1)), _mm_shuffle_epi8(c, g2)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i),
                         _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, b0), _mm_shuffle_epi8(m, b1)), _mm_shuffle_epi8(c, b2)));
    }
    SeparaRGBSimple(s + 3 * i, r + i, g + i, b + i, w - i);
}
#endif

void SeparaRGB(const JSAMPLE *s, unsigned char *r, unsigned char *g, unsigned char *b, size_t w)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = compat::CpuTeSsse3();
    if (ssse3) return SeparaRGBSSSE3(s, r, g, b, w);
#endif
    SeparaRGBSimple(s, r, g, b, w);
}

// The decoded row into 1 or 3 planes. CMYK as the library stores it (Adobe's inverted samples) becomes
// RGB as each ink times the black over 255, rounded.
void SeparaComponentsFila(const LECTOR_JPEG *l, unsigned char **plans)
{
    const JSAMPLE *f = l->fila[0];
    const size_t w = size_t(l->amplada);
    switch (l->descompressio.output_components) {
    case 1: memcpy(plans[0], f, w); break;
    case 3: SeparaRGB(f, plans[0], plans[1], plans[2], w); break;
    default: {
        unsigned char *__restrict r = plans[0], *__restrict g = plans[1], *__restrict b = plans[2];
        const JSAMPLE *__restrict s = f;
        for (size_t i = 0; i < w; i++) {
            const unsigned k = s[4 * i + 3];
            r[i] = (unsigned char)((2 * s[4 * i] * k + 255) / 510);
            g[i] = (unsigned char)((2 * s[4 * i + 1] * k + 255) / 510);
            b[i] = (unsigned char)((2 * s[4 * i + 2] * k + 255) / 510);
        }
        break;
    }
    }
}

// The strip table of the row index at the end of the file, when there is one. 0 done (no index leaves
// rows per strip at 0), 1 an index that does not fit the file (message shown).
int LlegeixIndexFrangesJPEG(LECTOR_JPEG *l)
{
    int32_t files = 0, per_franja = 0;
    const int element = CercaIndexFilesIMG(0, l->fitxer, nullptr, 0, &files, &per_franja);
    if (!element) return 0;
    const int64_t taula = _ftelli64(l->fitxer), mida = MidaFitxerObert(l->fitxer);
    // Entries that fit between the table's start and the trailer: what the counts are checked against.
    const int64_t cabuts = taula < 0 || mida < taula + 32 ? -1 : (mida - 32 - taula) / element;
    // Strips of one row are written ungrouped, without a row count: one offset per row up to the trailer.
    if (per_franja <= 1) {
        per_franja = 1;
        if (files <= 0) files = int32_t(cabuts < INT32_MAX ? cabuts : INT32_MAX);
    }
    const int64_t n_franges = files > 0 ? (int64_t(files) + per_franja - 1) / per_franja : 0;
    if (n_franges < 1 || n_franges > cabuts || _fseeki64(l->fitxer, taula, SEEK_SET)) {
        MostraMissatgeErrorId(kFitxerCorromput, l->error.nom_fitxer);
        return 1;
    }
    l->despl_franges = static_cast<int32_t *>(calloc(size_t(n_franges), sizeof(int32_t)));
    if (!l->despl_franges) {
        MostraMissatgeErrorId(kMancaMemoriaJpegQx);
        return 1;
    }
    for (int64_t i = 0; i < n_franges; i++) {
        unsigned char b[8];
        if (fread(b, 1, size_t(element), l->fitxer) != size_t(element)) {
            MostraMissatgeErrorId(kFitxerCorromput, l->error.nom_fitxer);
            return 1;
        }
        uint64_t v = 0;
        for (int k = element - 1; k >= 0; k--) v = v << 8 | b[k];
        if (v >= uint64_t(taula)) { // a strip starts before the index
            MostraMissatgeErrorId(kFitxerCorromput, l->error.nom_fitxer);
            return 1;
        }
        l->despl_franges[i] = int32_t(v);
    }
    l->n_files = files;
    l->files_per_franja = per_franja;
    l->n_franges = int32_t(n_franges);
    return 0;
}

void AlliberaLectorJPEG(LECTOR_JPEG *l)
{
    AcabaDescompressioJPEG(l);
    free(l->despl_franges);
    free(l);
}

// The jump point for the opening's first stream; plain values only.
int IniciaPrimeraFranjaJPEG(LECTOR_JPEG *l)
{
    if (setjmp(l->error.salt)) return 1;
    return IniciaDescompressioJPEG(l);
}

// ---- Writing ----

void AcabaCompressioJPEG(ESCRIPTOR_JPEG *e)
{
    if (e->creada) jpeg_destroy_compress(&e->compressio);
    e->creada = false;
}

// Starts a stream of `files` rows at the file's current position. Armed as the reader's; 0 done, 1 refused.
int IniciaCompressioJPEG(ESCRIPTOR_JPEG *e, int32_t files)
{
    if (e->amplada > kMaximJPEG || files > kMaximJPEG) {
        MostraMidesMassaGrans();
        return 1;
    }
    jpeg_compress_struct *c = &e->compressio;
    c->err = IniciaErrorJPEG(&e->error, e->nom);
    e->creada = true;
    jpeg_create_compress(c);
    c->in_color_space = JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, e->qualitat, FALSE);
    c->image_width = JDIMENSION(e->amplada > 0 ? e->amplada : 0);
    c->image_height = JDIMENSION(files > 0 ? files : 0);
    e->fila = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_PERMANENT,
                                      JDIMENSION(e->amplada > 0 ? e->amplada : 1) * 3, 1);
    e->files_per_crida = 1;
    if (e->bandes == 1) {
        c->in_color_space = JCS_GRAYSCALE;
        c->input_components = 1;
    } else {
        c->in_color_space = JCS_RGB;
        c->input_components = 3;
    }
    c->data_precision = 8;
    jpeg_default_colorspace(c);
    if (e->bandes == 1) jpeg_set_colorspace(c, JCS_GRAYSCALE);
    if (e->files_per_franja <= 0) {
        c->optimize_coding = (e->opcions & JPEG_OPTIMITZAT) ? TRUE : FALSE;
        if (e->opcions & JPEG_PROGRESSIU) jpeg_simple_progression(c);
        if (e->densitat_x || e->densitat_y) {
            c->density_unit = 2;
            c->X_density = e->densitat_x;
            c->Y_density = e->densitat_y;
        }
    }
    jpeg_stdio_dest(c, e->fitxer);
    jpeg_start_compress(c, TRUE);
    return 0;
}

int IniciaPrimeraFranjaEscripturaJPEG(ESCRIPTOR_JPEG *e, int32_t files)
{
    if (setjmp(e->error.salt)) return 1;
    return IniciaCompressioJPEG(e, files);
}

void AjuntaComponentsFila(ESCRIPTOR_JPEG *e, unsigned char **plans)
{
    JSAMPLE *f = e->fila[0];
    const size_t w = size_t(e->amplada);
    if (e->compressio.input_components == 1) {
        memcpy(f, plans[0], w);
        return;
    }
    for (size_t i = 0; i < w; i++) {
        f[3 * i] = plans[0][i];
        f[3 * i + 1] = plans[1][i];
        f[3 * i + 2] = plans[2][i];
    }
}

void PosaEnter(std::vector<unsigned char> &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) b.push_back((unsigned char)(v >> (8 * i)));
}

// The "IMG 1.0" row index of the strips, appended as one kind-2 block and the 32-byte trailer that points to
// it. Strips of one row are written ungrouped (row-count and group fields 0). 0 done, 1 failed (message).
int DesaIndexFrangesJPEG(ESCRIPTOR_JPEG *e)
{
    const int64_t bloc = MidaFitxerObert(e->fitxer);
    if (bloc < 0 || bloc > INT32_MAX) {
        MostraMissatgeErrorId(bloc < 0 ? kErrorEscriptura : kFitxerMes2GBJpegQx);
        return 1;
    }
    const int32_t darrer = e->despl_franges[e->n_franges - 1];
    const int element = darrer < 255 ? 1 : darrer < 65535 ? 2 : 4;
    const bool agrupat = e->files_per_franja > 1;
    std::vector<unsigned char> b(reinterpret_cast<const unsigned char *>("IMG 1.0"),
                                 reinterpret_cast<const unsigned char *>("IMG 1.0") + 8);
    PosaEnter(b, 2, 4);
    PosaEnter(b, uint32_t(element), 4);
    PosaEnter(b, agrupat ? uint32_t(e->n_files) : 0, 4);
    PosaEnter(b, agrupat ? uint32_t(e->files_per_franja) : 0, 4);
    PosaEnter(b, 0, 4); // the last block of the chain
    PosaEnter(b, agrupat ? 2 : 0, 4);
    for (int32_t i = 0; i < e->n_franges; i++) PosaEnter(b, uint32_t(e->despl_franges[i]), element);
    b.insert(b.end(), 16, 0);
    b.insert(b.end(), reinterpret_cast<const unsigned char *>("IMG 1.0"),
             reinterpret_cast<const unsigned char *>("IMG 1.0") + 8);
    PosaEnter(b, uint32_t(bloc), 4);
    PosaEnter(b, 0, 4);
    if (fwrite(b.data(), 1, b.size(), e->fitxer) != b.size() || fflush(e->fitxer) || ferror(e->fitxer)) {
        MostraMissatgeErrorId(kErrorEscriptura);
        return 1;
    }
    return 0;
}

// ---- Header information of GIF and BMP ----

int LlegeixGIF(GifFileType *gif, GifByteType *buffer, int n)
{
    return int(fread(buffer, 1, size_t(n), static_cast<FILE *>(gif->UserData)));
}
// The size of the first image of the file, as its descriptor gives it.
int MidesPrimeraImatgeGIF(FILE *f, int32_t *amplada, int32_t *alcada)
{
    int error = 0;
    GifFileType *gif = DGifOpen(f, LlegeixGIF, &error);
    if (!gif) return 1;
    int resultat = 1;
    for (;;) {
        GifRecordType tipus;
        if (DGifGetRecordType(gif, &tipus) == GIF_ERROR) break;
        if (tipus == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) break;
            *amplada = gif->Image.Width;
            *alcada = gif->Image.Height;
            resultat = 0;
            break;
        }
        if (tipus == EXTENSION_RECORD_TYPE) {
            int codi;
            GifByteType *bloc = nullptr;
            if (DGifGetExtension(gif, &codi, &bloc) == GIF_ERROR) break;
            while (bloc)
                if (DGifGetExtensionNext(gif, &bloc) == GIF_ERROR) goto fi;
            continue;
        }
        break; // the terminator before any image, or an unknown record
    }
fi:
    DGifCloseFile(gif, &error);
    return resultat;
}

double ArrodoneixDPI(int32_t pixels_per_metre)
{
    double dpi = pixels_per_metre * 0.0254;
    return dpi < 0 ? -double(int64_t(-dpi + 0.5)) : double(int64_t(dpi + 0.5));
}

} // namespace

int DonaComponentsJPEG(const jpeg_decompress_struct *d)
{
    if (!d) return 0;
    switch (d->jpeg_color_space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_CMYK:
    case JCS_YCCK: return 3;
    default: return 0;
    }
}

int DonaResolucioJPEG(const jpeg_decompress_struct *d, double *res_x, double *res_y)
{
    const double factor = !d ? 0.0 : d->density_unit == 1 ? 1.0 : d->density_unit == 2 ? 2.54 : 0.0;
    if (res_x) *res_x = factor ? d->X_density * factor : 0.0;
    if (res_y) *res_y = factor ? d->Y_density * factor : 0.0;
    return factor ? 0 : 1;
}

LECTOR_JPEG *ObreLecturaJPEG(FILE *f, const char *nom)
{
    if (!f) return nullptr;
    LECTOR_JPEG *l = static_cast<LECTOR_JPEG *>(calloc(1, sizeof(LECTOR_JPEG)));
    if (!l) {
        MostraMissatgeErrorId(kMancaMemoriaJpegQx);
        return nullptr;
    }
    l->fitxer = f;
    l->error.nom_fitxer = nom;
    l->files_per_crida = 1;
    if (LlegeixIndexFrangesJPEG(l) ||
        _fseeki64(f, l->files_per_franja ? l->despl_franges[0] : 0, SEEK_SET) ||
        IniciaPrimeraFranjaJPEG(l)) {
        AlliberaLectorJPEG(l);
        return nullptr;
    }
    if (!l->files_per_franja) l->n_files = int32_t(l->descompressio.output_height);
    return l;
}

int32_t DonaAmpladaLectorJPEG(const LECTOR_JPEG *l) { return l ? l->amplada : 0; }
int32_t DonaNFilesLectorJPEG(const LECTOR_JPEG *l) { return l ? l->n_files : 0; }
int32_t DonaComponentsLectorJPEG(const LECTOR_JPEG *l) { return l ? l->components : 0; }
int32_t DonaFilesFranjaLectorJPEG(const LECTOR_JPEG *l) { return l ? l->files_per_franja : 0; }

namespace {

// The jump point of a row's reading; plain values only, none changed after it is armed.
int LlegeixFilaArmadaJPEG(LECTOR_JPEG *l, unsigned char **plans, const int32_t fila)
{
    if (setjmp(l->error.salt)) {
        AcabaDescompressioJPEG(l);
        return 1;
    }
    if (PosaAFilaJPEG(l, fila)) {
        AcabaDescompressioJPEG(l);
        return 1;
    }
    if (jpeg_read_scanlines(&l->descompressio, l->fila, JDIMENSION(l->files_per_crida)) != 1) {
        AcabaDescompressioJPEG(l);
        return 1;
    }
    l->fila_actual = fila + 1;
    SeparaComponentsFila(l, plans);
    return 0;
}

} // namespace

int LlegeixFilaJPEG(LECTOR_JPEG *l, unsigned char **plans, int32_t fila)
{
    if (!l || !plans) return 1;
    const int32_t n = fila < 0 ? l->fila_actual : fila;
    if (n >= l->n_files) return 1;
    return LlegeixFilaArmadaJPEG(l, plans, n);
}

void TancaLecturaJPEG(LECTOR_JPEG *l)
{
    if (l) AlliberaLectorJPEG(l);
}

unsigned char *LlegeixImatgeJPEGEnMemoria(FILE *f, const char *nom, LECTOR_JPEG *l)
{
    LECTOR_JPEG *propi = l ? nullptr : ObreLecturaJPEG(f, nom);
    if (!l) l = propi;
    if (!l) return nullptr;
    unsigned char *imatge = nullptr;
    const size_t w = size_t(l->amplada), h = size_t(l->n_files), c = size_t(l->components);
    if (c == 0) {
        MostraMissatgeErrorId(kErrorInesperat, long(__LINE__), "jpeg_qx");
    } else if (w && h && w * h > SIZE_MAX / c) {
        MostraMissatgeErrorId(kMancaMemoriaJpegQx);
    } else if (!(imatge = static_cast<unsigned char *>(malloc(std::max<size_t>(w * h * c, 1))))) {
        MostraMissatgeErrorId(kMancaMemoriaJpegQx);
    } else {
        for (size_t y = 0; y < h; y++) {
            unsigned char *plans[3];
            for (size_t k = 0; k < 3; k++) plans[k] = imatge + (k < c ? k : 0) * w * h + y * w;
            if (LlegeixFilaJPEG(l, plans, int32_t(y))) {
                free(imatge);
                imatge = nullptr;
                break;
            }
        }
    }
    if (propi) TancaLecturaJPEG(propi);
    return imatge;
}

ESCRIPTOR_JPEG *ObreEscripturaJPEG(FILE *f, const char *nom, int bandes, uint16_t qualitat, int32_t amplada,
                                   int32_t n_files, int32_t files_per_franja, const char *copia_davant)
{
    return ObreEscripturaJPEGAmbOpcions(f, nom, bandes, qualitat, amplada, n_files, files_per_franja, copia_davant, 0, 0,
                                        0);
}

ESCRIPTOR_JPEG *ObreEscripturaJPEGAmbOpcions(FILE *f, const char *nom, int bandes, uint16_t qualitat, int32_t amplada,
                                             int32_t n_files, int32_t files_per_franja, const char *copia_davant,
                                             uint32_t opcions, uint16_t densitat_x, uint16_t densitat_y)
{
    if (!f) return nullptr;
    ESCRIPTOR_JPEG *e = static_cast<ESCRIPTOR_JPEG *>(calloc(1, sizeof(ESCRIPTOR_JPEG)));
    if (!e) {
        MostraMissatgeErrorId(kMancaMemoriaJpegQx);
        return nullptr;
    }
    e->fitxer = f;
    e->nom = nom;
    e->qualitat = qualitat;
    e->n_files = n_files;
    e->bandes = bandes;
    e->amplada = amplada;
    e->files_per_crida = 1;
    e->opcions = opcions;
    e->densitat_x = densitat_x;
    e->densitat_y = densitat_y;
    int32_t files_primera = n_files;
    if (files_per_franja > 0) {
        if (copia_davant) {
            FILE *davant = ObreFitxer(copia_davant, "rb");
            if (!davant) {
                MostraMissatgeErrorId(kNoPotObrirJpegQx, copia_davant);
                free(e);
                return nullptr;
            }
            int r = AfegeixFitxerAFitxer(f, davant, nom, copia_davant);
            fclose(davant);
            if (r) {
                free(e);
                return nullptr;
            }
        }
        e->files_per_franja = files_per_franja;
        // An empty image still gets one stream, which the library refuses with its own message.
        e->n_franges = n_files > 0 ? int32_t((int64_t(n_files) + files_per_franja - 1) / files_per_franja) : 1;
        e->despl_franges = static_cast<int32_t *>(calloc(size_t(e->n_franges), sizeof(int32_t)));
        if (!e->despl_franges) {
            free(e);
            MostraMissatgeErrorId(kMancaMemoriaJpegQx);
            return nullptr;
        }
        const int64_t inici = _ftelli64(f);
        if (inici < 0 || inici > INT32_MAX) {
            MostraMissatgeErrorId(inici < 0 ? kErrorEscriptura : kFitxerMes2GBJpegQx);
            free(e->despl_franges);
            free(e);
            return nullptr;
        }
        e->despl_franges[0] = int32_t(inici);
        files_primera = FilesFranja(n_files, files_per_franja, 0);
    }
    if (IniciaPrimeraFranjaEscripturaJPEG(e, files_primera)) {
        AcabaCompressioJPEG(e);
        free(e->despl_franges);
        free(e);
        return nullptr;
    }
    return e;
}

int EscriuFilaJPEG(ESCRIPTOR_JPEG *e, unsigned char **plans)
{
    if (!e || !plans || e->fallit || e->files_escrites >= e->n_files) return 1;
    if (setjmp(e->error.salt)) {
        AcabaCompressioJPEG(e);
        e->fallit = true;
        return 1;
    }
    if (e->files_per_franja > 0) {
        const int32_t s = e->files_escrites / e->files_per_franja;
        if (s != e->franja_actual) {
            jpeg_finish_compress(&e->compressio);
            AcabaCompressioJPEG(e);
            e->franja_actual = s;
            const int64_t inici = _ftelli64(e->fitxer);
            if (inici < 0 || inici > INT32_MAX) {
                MostraMissatgeErrorId(inici < 0 ? kErrorEscriptura : kFitxerMes2GBJpegQx);
                e->fallit = true;
                return 1;
            }
            e->despl_franges[s] = int32_t(inici);
            if (IniciaCompressioJPEG(e, FilesFranja(e->n_files, e->files_per_franja, s))) {
                AcabaCompressioJPEG(e);
                e->fallit = true;
                return 1;
            }
        }
    }
    AjuntaComponentsFila(e, plans);
    jpeg_write_scanlines(&e->compressio, e->fila, JDIMENSION(e->files_per_crida));
    e->files_escrites++;
    return 0;
}

// The jump point of the last stream's end; plain values only.
int AcabaDarreraFranjaJPEG(ESCRIPTOR_JPEG *e)
{
    if (setjmp(e->error.salt)) return 1;
    jpeg_finish_compress(&e->compressio);
    return 0;
}

int TancaEscripturaJPEG(ESCRIPTOR_JPEG *e)
{
    if (!e) return 1;
    // Too few rows is the library's error, shown with the file name.
    int resultat = e->fallit || !e->creada || AcabaDarreraFranjaJPEG(e) ? 1 : 0;
    AcabaCompressioJPEG(e);
    if (!resultat && e->files_per_franja > 0) resultat = DesaIndexFrangesJPEG(e);
    free(e->despl_franges);
    free(e);
    return resultat;
}

void AnullaEscripturaJPEG(ESCRIPTOR_JPEG *e)
{
    if (!e) return;
    AcabaCompressioJPEG(e);
    free(e->despl_franges);
    free(e);
}

int EsborraFitxerJPEG(const char *nom)
{
    if (!nom) return 0;
    if (AccesFitxer(nom, 0) == 0) EsborraFitxer(nom);
    std::string rel = std::string(DonaNomSenseExtensio(nom)) + "J.rel";
    if (AccesFitxer(rel.c_str(), 0) == 0) EsborraFitxer(rel.c_str());
    return 0;
}

int DonaInfoImatgeJPEG(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                       double *res_y)
{
    if (!nom) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraNoPotObrir(nom);
        return 1;
    }
    LECTOR_JPEG *l = ObreLecturaJPEG(f, nom);
    if (!l) {
        fclose(f);
        return 1;
    }
    INFO_IMATGE c{l->amplada, l->n_files, l->components, 0, 0};
    DonaResolucioJPEG(&l->descompressio, &c.res_x, &c.res_y);
    TancaLecturaJPEG(l);
    fclose(f);
    DonaInfoImatge(c, amplada, alcada, components, res_x, res_y);
    return 0;
}

int DonaBitsPerPixelJPEG(const char *nom)
{
    int32_t components = 0;
    if (DonaInfoImatgeJPEG(nom, nullptr, nullptr, &components, nullptr, nullptr)) return 0;
    return components == 1 ? 8 : components == 3 ? 24 : 0;
}

int DonaInfoImatgeGIF(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                      double *res_y)
{
    if (!nom) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    int32_t w = 0, h = 0;
    int resultat = MidesPrimeraImatgeGIF(f, &w, &h);
    fclose(f);
    if (resultat) {
        // A damaged GIF is reported and refused; it never ends the program.
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    DonaInfoImatge(INFO_IMATGE{w, h, 1, 0, 0}, amplada, alcada, components, res_x, res_y);
    return 0;
}

int DonaMidesGIF(const char *nom, int32_t *amplada, int32_t *alcada)
{
    if (!nom) return 1;
    const char *punt = strrchr(nom, '.');
    if (!punt || strpbrk(punt, "\\/") || strcasecmp(punt + 1, "gif")) {
        MostraMissatgeErrorId(128, nom);
        return 1;
    }
    return DonaInfoImatgeGIF(nom, amplada, alcada, nullptr, nullptr, nullptr);
}

int DonaInfoImatgeBMP(const char *nom, int32_t *amplada, int32_t *alcada, double *res_x, double *res_y)
{
    if (!nom) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    unsigned char b[14 + 40];
    size_t llegits = fread(b, 1, sizeof b, f);
    fclose(f);
    if (llegits < 14) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    if (b[0] != 'B' || b[1] != 'M') {
        MostraMissatgeErrorId(128, nom);
        return 1;
    }
    uint32_t mida_capcalera = llegits >= 18 ? octets::U32(b + 14) : 0;
    // Only the two header forms that the format defines, and only as far as the file holds them.
    if (!((mida_capcalera == 12 && llegits >= 26) || (mida_capcalera >= 40 && llegits >= 54))) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    const unsigned char *h = b + 14;
    INFO_IMATGE info{};
    if (mida_capcalera == 12) {
        info.amplada = octets::U16(h + 4);
        info.alcada = octets::U16(h + 6);
    } else {
        info.amplada = int32_t(octets::U32(h + 4));
        info.alcada = int32_t(octets::U32(h + 8));
        info.res_x = ArrodoneixDPI(int32_t(octets::U32(h + 24)));
        info.res_y = ArrodoneixDPI(int32_t(octets::U32(h + 28)));
    }
    DonaInfoImatge(info, amplada, alcada, nullptr, res_x, res_y);
    return 0;
}
