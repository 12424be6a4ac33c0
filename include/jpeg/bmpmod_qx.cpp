// BMP reading and writing modules: see bmpmod_qx.h. Every size read from a header is checked against the
// bytes the file holds before anything is allocated for it.
#include "compat/octets.h"
#include "general/fitxer.h"
#include "jpeg/bmpmod_qx.h"

#include <cstdint>
#include <cstring>

#include <jerror.h>

namespace {

// ---------------------------------------------------------------------------------------------- reading

struct LECTURA_BMP {
    // Must stay the first member: callers hold a pointer to it, and the module casts that pointer
    // back to the whole structure.
    MODUL_LECTURA_IMATGE pub;
    j_compress_ptr cinfo;
    // Three rows of 256 samples, indexed first by component (R, G, B) and then by the pixel's
    // value.
    JSAMPARRAY mapa;
    int entrades_mapa;
    jvirt_sarray_ptr imatge;
    // Length of a row as stored in the file, padding included.
    JDIMENSION bytes_fila;
    int bits;
    bool de_dalt; // rows stored from the top (a negative height)
    JDIMENSION fila_actual;
};

LECTURA_BMP *LecturaBmpmodQx(MODUL_LECTURA_IMATGE *m)
{
    return reinterpret_cast<LECTURA_BMP *>(m);
}

// Delivers the next row from the top as R, G, B in the module's buffer, taking it from the array
// that the loader filled. The caller must not ask for more rows than the image has.
JDIMENSION DonaFilaBMP(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *m)
{
    LECTURA_BMP *s = LecturaBmpmodQx(m);
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    // With 10 rows stored bottom-up, the first call (fila 0) takes stored row 9 and the last (fila
    // 9) takes stored row 0.
    JDIMENSION fila = s->fila_actual++;
    // The array keeps the file's order: bottom-up unless the height was negative.
    JDIMENSION font = s->de_dalt ? fila : cinfo->image_height - 1 - fila;
    JSAMPARRAY a = (*cinfo->mem->access_virt_sarray)(c, s->imatge, font, 1, FALSE);
    JSAMPROW org = a[0], desti = s->pub.buffer[0];
    if (s->bits == 8) {
        // Each byte is an index into the colour map. The map has 256 zeroed entries before it is
        // read, so an index beyond the file's own colours gives black.
        for (JDIMENSION x = 0; x < cinfo->image_width; x++) {
            int v = org[x];
            *desti++ = s->mapa[0][v];
            *desti++ = s->mapa[1][v];
            *desti++ = s->mapa[2][v];
        }
    } else if (s->bits == 24) {
        // The file stores blue, green, red; the buffer gets red, green, blue.
        for (JDIMENSION x = 0; x < cinfo->image_width; x++, org += 3) {
            *desti++ = org[2];
            *desti++ = org[1];
            *desti++ = org[0];
        }
    } else
        ErrorJPEGQX(c, JERR_BMP_BADDEPTH);
    return 1;
}

// Serves as get_pixel_rows for the first call only. The top row usually comes last in the file, so
// all rows are read into the array before the first can be delivered.
JDIMENSION CarregaImatgeBMP(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *m)
{
    LECTURA_BMP *s = LecturaBmpmodQx(m);
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    jpeg_progress_mgr *progres = cinfo->progress;
    for (JDIMENSION fila = 0; fila < cinfo->image_height; fila++) {
        if (progres) {
            progres->pass_counter = long(fila);
            progres->pass_limit = long(cinfo->image_height);
            (*progres->progress_monitor)(c);
        }
        // TRUE asks for the row to be writable, so that the memory manager keeps what is read into
        // it.
        JSAMPARRAY a = (*cinfo->mem->access_virt_sarray)(c, s->imatge, fila, 1, TRUE);
        LlegeixOFallaJPEG(c, s->pub.input_file, a[0], s->bytes_fila);
    }
    if (progres) progres->completed_passes++;
    // From here on calls go straight to the row function. The first row is returned at once, so
    // the caller sees no difference between the first call and the others.
    s->pub.get_pixel_rows = DonaFilaBMP;
    s->fila_actual = 0;
    return DonaFilaBMP(cinfo, m);
}

// Reads the headers and the colour map, leaves the file at the first pixel byte and requests the
// image array. The arrays must be realized after this and before the first row is asked for.
void IniciaLecturaBMP(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *m)
{
    LECTURA_BMP *s = LecturaBmpmodQx(m);
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    FILE *f = s->pub.input_file;
    uint8_t cap_fitxer[14], cap[64];
    LlegeixOFallaJPEG(c, f, cap_fitxer, 14);
    if (cap_fitxer[0] != 'B' || cap_fitxer[1] != 'M') ErrorJPEGQX(c, JERR_BMP_NOT);
    // Position of the pixels counted from the start of the file; used further down to skip
    // whatever lies between the colour map and them.
    uint32_t offset_bits = octets::U32(cap_fitxer + 10);
    LlegeixOFallaJPEG(c, f, cap, 4);
    uint32_t longitud = octets::U32(cap);
    // The length is checked before the rest of the header is read, because cap holds 64 bytes. Of
    // the lengths that pass, only 12, 40 and 64 are accepted below.
    if (longitud < 12 || longitud > 64) ErrorJPEGQX(c, JERR_BMP_BADHEADER);
    LlegeixOFallaJPEG(c, f, cap + 4, longitud - 4);

    int64_t amplada = 0, alcada = 0;
    int bytes_entrada = 0;
    unsigned plans = 0;
    uint32_t colors_usats = 0;
    // The short OS/2 header has unsigned 16-bit sides and three-byte colour map entries.
    // bytes_entrada stays 0 for 24 bits, which later means that there is no map to read.
    if (longitud == 12) {
        amplada = octets::U16(cap + 4);
        alcada = octets::U16(cap + 6);
        plans = octets::U16(cap + 8);
        s->bits = int(octets::U16(cap + 10));
        if (s->bits == 8) {
            bytes_entrada = 3;
            TracaJPEGQX(c, 1, JTRC_BMP_OS2_MAPPED, int(amplada), int(alcada));
        } else if (s->bits == 24)
            TracaJPEGQX(c, 1, JTRC_BMP_OS2, int(amplada), int(alcada));
        else
            ErrorJPEGQX(c, JERR_BMP_BADDEPTH);
        if (plans != 1) ErrorJPEGQX(c, JERR_BMP_BADPLANES);
    } else if (longitud == 40 || longitud == 64) {
        // The sides are signed here, since a negative height has a meaning of its own.
        amplada = int32_t(octets::U32(cap + 4));
        alcada = int32_t(octets::U32(cap + 8));
        plans = octets::U16(cap + 12);
        s->bits = int(octets::U16(cap + 14));
        uint32_t compressio = octets::U32(cap + 16);
        int32_t ppm_x = int32_t(octets::U32(cap + 24)), ppm_y = int32_t(octets::U32(cap + 28));
        colors_usats = octets::U32(cap + 32);
        if (s->bits == 8) {
            // Entries have a fourth byte, which is read but not used.
            bytes_entrada = 4;
            TracaJPEGQX(c, 1, JTRC_BMP_MAPPED, int(amplada), int(alcada));
        } else if (s->bits == 24)
            TracaJPEGQX(c, 1, JTRC_BMP, int(amplada), int(alcada));
        else
            ErrorJPEGQX(c, JERR_BMP_BADDEPTH);
        if (plans != 1) ErrorJPEGQX(c, JERR_BMP_BADPLANES);
        if (compressio != 0) ErrorJPEGQX(c, JERR_BMP_COMPRESSED);
        // The header gives pixels per metre and density unit 2 is dots per centimetre: 2835
        // becomes 28. Without two positive values the density is left as it was.
        if (ppm_x > 0 && ppm_y > 0) {
            cinfo->density_unit = 2;
            cinfo->X_density = UINT16(ppm_x / 100);
            cinfo->Y_density = UINT16(ppm_y / 100);
        }
    } else
        ErrorJPEGQX(c, JERR_BMP_BADHEADER);
    // A negative height stores the rows from the top; no side may be empty or negative otherwise.
    if (alcada < 0) {
        s->de_dalt = true;
        // The height is held in 64 bits, so even the lowest 32-bit value can be negated without
        // overflow.
        alcada = -alcada;
    }
    if (amplada <= 0 || alcada <= 0 || amplada > JPEG_MAX_DIMENSION || alcada > JPEG_MAX_DIMENSION)
        ErrorJPEGQX(c, JERR_BMP_BADHEADER);

    // Bytes consumed so far, counted by hand to compare with the pixel offset.
    long long llegits = 14 + longitud;
    s->mapa = (*cinfo->mem->alloc_sarray)(c, JPOOL_IMAGE, 256, 3);
    for (int k = 0; k < 3; k++) memset(s->mapa[k], 0, 256);
    if (bytes_entrada) {
        // A count of 0 stands for the full 256 entries of an 8-bit map.
        if (colors_usats == 0) colors_usats = 256;
        if (colors_usats > 256) ErrorJPEGQX(c, JERR_BMP_COLORMAP);
        s->entrades_mapa = int(colors_usats);
        for (uint32_t i = 0; i < colors_usats; i++) {
            uint8_t e[4];
            LlegeixOFallaJPEG(c, f, e, size_t(bytes_entrada));
            // Entries are stored blue, green, red, so the first byte goes to component 2.
            s->mapa[2][i] = e[0];
            s->mapa[1][i] = e[1];
            s->mapa[0][i] = e[2];
        }
        llegits += (long long)colors_usats * bytes_entrada;
    }
    // The pixels cannot begin inside what has already been read. For a 40-byte header with 256
    // entries, 14 + 40 + 1024 = 1078: an offset of 1078 skips nothing and one of 1080 skips two
    // bytes.
    if (offset_bits < llegits) ErrorJPEGQX(c, JERR_BMP_BADHEADER);
    for (long long salt = offset_bits - llegits; salt > 0; salt--) LlegeixByteOFallaJPEG(c, f);

    int64_t per_pixel = s->bits == 24 ? 3 : 1;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3)
    // & ~3 gives 16.
    s->bytes_fila = JDIMENSION(((amplada * per_pixel) + 3) & ~int64_t(3));
    // The rows must be in the file before they are given memory.
    long long queden = BytesFinsAlFinal(f);
    // A negative count of remaining bytes skips this test. The product is made in 64 bits so that
    // it cannot wrap.
    if (queden >= 0 && (long long)s->bytes_fila * alcada > queden) ErrorJPEGLlibreria(c, JERR_INPUT_EOF);
    s->imatge = (*cinfo->mem->request_virt_sarray)(c, JPOOL_IMAGE, FALSE, s->bytes_fila, JDIMENSION(alcada), 1);
    s->pub.get_pixel_rows = CarregaImatgeBMP;
    if (cinfo->progress) cinfo->progress->total_passes++;
    // Three samples per pixel even for 8-bit files, since mapped pixels are delivered as full
    // colours.
    s->pub.buffer = (*cinfo->mem->alloc_sarray)(c, JPOOL_IMAGE, JDIMENSION(amplada) * 3, 1);
    s->pub.buffer_height = 1;
    cinfo->in_color_space = JCS_RGB;
    cinfo->input_components = 3;
    cinfo->data_precision = 8;
    // The frame gets its size only now, after the checks; the row functions and the callers take
    // it from here.
    cinfo->image_width = JDIMENSION(amplada);
    cinfo->image_height = JDIMENSION(alcada);
}

// Nothing to release: the structure and its arrays belong to the library's image pool and go with
// it.
void AcabaLecturaBMP(j_compress_ptr, MODUL_LECTURA_IMATGE *) {}

// ---------------------------------------------------------------------------------------------- writing

struct ESCRIPTURA_BMP {
    // First member for the same reason as in the reading structure: the pointer to it is cast
    // back.
    MODUL_ESCRIPTURA_IMATGE pub;
    bool os2;
    jvirt_sarray_ptr imatge;
    JDIMENSION bytes_fila;
    JDIMENSION fila_actual;
};

ESCRIPTURA_BMP *EscripturaBmpmodQx(MODUL_ESCRIPTURA_IMATGE *m)
{
    return reinterpret_cast<ESCRIPTURA_BMP *>(m);
}

// Nothing is written at the start; the headers and the rows go out together at the end.
void IniciaEscripturaBMP(j_decompress_ptr, MODUL_ESCRIPTURA_IMATGE *) {}

// Stores one row per call, whatever row count is passed, in the order received from the top. The
// file itself is not touched here.
void PosaFilesBMP(j_decompress_ptr cinfo, MODUL_ESCRIPTURA_IMATGE *m, JDIMENSION)
{
    ESCRIPTURA_BMP *d = EscripturaBmpmodQx(m);
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    // Stops a caller that sends more rows than the height announced, before the array is accessed
    // out of range.
    if (d->fila_actual >= cinfo->output_height) ErrorJPEGQX(c, JERR_GIF_BUG);
    JSAMPARRAY a = (*cinfo->mem->access_virt_sarray)(c, d->imatge, d->fila_actual++, 1, TRUE);
    JSAMPROW org = d->pub.buffer[0], desti = a[0];
    JDIMENSION n;
    // Full colour is swapped to the file's blue, green, red. Grey and quantized images have one
    // byte per pixel and are copied as they are.
    if (cinfo->out_color_space == JCS_RGB && !cinfo->quantize_colors) {
        for (JDIMENSION x = 0; x < cinfo->output_width; x++, org += 3) {
            *desti++ = org[2];
            *desti++ = org[1];
            *desti++ = org[0];
        }
        n = cinfo->output_width * 3;
    } else {
        memcpy(desti, org, cinfo->output_width);
        desti += cinfo->output_width;
        n = cinfo->output_width;
    }
    // Fills the padding with zeros, so that no leftover memory reaches the file: for 5 full-colour
    // pixels n is 15 and one byte is added to reach 16.
    for (; n < d->bytes_fila; n++) *desti++ = 0;
}

// Low byte first, as BMP requires, whatever the machine's own order: 0x1234 goes out as 0x34,
// 0x12.
void EscriuParaulaBmpmodQx(FILE *f, unsigned v)
{
    putc(int(v & 0xFF), f);
    putc(int((v >> 8) & 0xFF), f);
}

void EscriuDoble(FILE *f, uint32_t v)
{
    EscriuParaulaBmpmodQx(f, v & 0xFFFF);
    EscriuParaulaBmpmodQx(f, v >> 16);
}

// Writes the whole file: headers, colour map if there is one, and the stored rows. It must run
// after the last row has been put.
void AcabaEscripturaBMP(j_decompress_ptr cinfo, MODUL_ESCRIPTURA_IMATGE *m)
{
    ESCRIPTURA_BMP *d = EscripturaBmpmodQx(m);
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    FILE *f = d->pub.output_file;
    bool mapa = cinfo->out_color_space == JCS_GRAYSCALE || cinfo->quantize_colors;
    int bits = mapa ? 8 : 24;
    uint32_t entrades = mapa ? 256 : 0;
    // Fits in 32 bits because the module's constructor rejected larger images.
    uint32_t mida_bits = d->bytes_fila * cinfo->output_height;
    if (d->os2) {
        putc('B', f);
        putc('M', f);
        // 26 is the 14-byte file header plus the 12-byte OS/2 one. With a map, 3 * 256 more bytes
        // put the pixels at 794.
        EscriuDoble(f, mida_bits + 26 + 3 * entrades);
        EscriuDoble(f, 0);
        EscriuDoble(f, 26 + 3 * entrades);
        EscriuDoble(f, 12);
        EscriuParaulaBmpmodQx(f, cinfo->output_width);
        EscriuParaulaBmpmodQx(f, cinfo->output_height);
        EscriuParaulaBmpmodQx(f, 1);
        EscriuParaulaBmpmodQx(f, unsigned(bits));
    } else {
        putc('B', f);
        putc('M', f);
        // 54 is 14 + 40. With a map of four-byte entries the pixels start at 54 + 1024 = 1078,
        // without one at 54.
        EscriuDoble(f, mida_bits + 54 + 4 * entrades);
        EscriuDoble(f, 0);
        EscriuDoble(f, 54 + 4 * entrades);
        EscriuDoble(f, 40);
        EscriuDoble(f, cinfo->output_width);
        // A positive height declares bottom-up rows, which is how the last loop writes them.
        EscriuDoble(f, cinfo->output_height);
        EscriuParaulaBmpmodQx(f, 1);
        EscriuParaulaBmpmodQx(f, unsigned(bits));
        EscriuDoble(f, 0);
        EscriuDoble(f, 0);
        uint32_t ppm_x = 0, ppm_y = 0;
        // Dots per centimetre become pixels per metre: 28 is written as 2800. With another unit
        // both fields stay 0.
        if (cinfo->density_unit == 2) {
            ppm_x = uint32_t(cinfo->X_density) * 100;
            ppm_y = uint32_t(cinfo->Y_density) * 100;
        }
        EscriuDoble(f, ppm_x);
        EscriuDoble(f, ppm_y);
        EscriuDoble(f, entrades);
        EscriuDoble(f, 0);
    }
    if (ferror(f)) ErrorJPEGLlibreria(c, JERR_FILE_WRITE);
    if (mapa) {
        int n = 0;
        if (cinfo->colormap) {
            n = cinfo->actual_number_of_colors;
            if (n > int(entrades)) ErrorJPEGQX1(c, JERR_TOO_MANY_COLORS, n);
            for (int i = 0; i < n; i++) {
                // A grey map has a single component, repeated for blue, green and red; a colour
                // map is written from component 2 down to 0.
                bool gris = cinfo->out_color_components == 1;
                putc(cinfo->colormap[gris ? 0 : 2][i], f);
                putc(cinfo->colormap[gris ? 0 : 1][i], f);
                putc(cinfo->colormap[0][i], f);
                if (!d->os2) putc(0, f);
            }
        } else {
            // Grey without a map gets a ramp in which each value stands for itself.
            for (n = 0; n < 256; n++) {
                for (int k = 0; k < 3; k++) putc(n, f);
                if (!d->os2) putc(0, f);
            }
        }
        // The headers have already announced 256 entries, so the rest is filled with zeros: after
        // 16 colours, 240 more. Otherwise the pixels would not start at the offset written.
        for (; n < int(entrades); n++)
            for (int k = 0; k < (d->os2 ? 3 : 4); k++) putc(0, f);
    }
    // Rows were stored from the top and go out from the last to the first. The counter stops at 0
    // and the row is fila - 1 because an unsigned index could not go below 0 to end the loop.
    for (JDIMENSION fila = cinfo->output_height; fila > 0; fila--) {
        JSAMPARRAY a = (*cinfo->mem->access_virt_sarray)(c, d->imatge, fila - 1, 1, FALSE);
        fwrite(a[0], 1, d->bytes_fila, f);
    }
    // Buffered bytes are pushed out first, so that a full disk shows up in the test below and not
    // after success has been reported.
    fflush(f);
    if (ferror(f)) ErrorJPEGLlibreria(c, JERR_FILE_WRITE);
}

} // namespace

MODUL_LECTURA_IMATGE *jinit_read_bmp_qx(j_compress_ptr cinfo)
{
    auto *s = static_cast<LECTURA_BMP *>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(LECTURA_BMP)));
    // The pool's memory is not cleared, and the zeros matter: de_dalt must start false, as the
    // header reader only ever sets it to true.
    memset(s, 0, sizeof *s);
    s->cinfo = cinfo;
    s->pub.start_input = IniciaLecturaBMP;
    s->pub.finish_input = AcabaLecturaBMP;
    return &s->pub;
}

// Builds the writer from a frame whose colour space, quantizing and, with BMP_QX_MIDES_FIXADES,
// output size are already set. It only requests the image array; the caller must realize it before
// putting rows.
MODUL_ESCRIPTURA_IMATGE *jinit_write_bmp_qx(j_decompress_ptr cinfo, bool os2, int opcions)
{
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    auto *d = static_cast<ESCRIPTURA_BMP *>((*cinfo->mem->alloc_small)(c, JPOOL_IMAGE, sizeof(ESCRIPTURA_BMP)));
    memset(d, 0, sizeof *d);
    d->os2 = os2;
    d->pub.start_output = IniciaEscripturaBMP;
    d->pub.put_pixel_rows = PosaFilesBMP;
    d->pub.finish_output = AcabaEscripturaBMP;
    int components;
    // Samples per pixel in the buffer: grey has one, and quantized colour also has one because its
    // samples are map indices.
    if (cinfo->out_color_space == JCS_GRAYSCALE)
        components = 1;
    else if (cinfo->out_color_space == JCS_RGB)
        components = cinfo->quantize_colors ? 1 : 3;
    else
        ErrorJPEGQX(c, JERR_BMP_COLORSPACE);
    // With the flag the output size is the caller's own; without it the library derives it from
    // the decompression settings.
    if (!(opcions & BMP_QX_MIDES_FIXADES)) jpeg_calc_output_dimensions(cinfo);
    // The OS/2 header keeps 16 bits per side.
    if (os2 && (cinfo->output_width > 65535 || cinfo->output_height > 65535))
        ErrorJPEGLlibreria(c, JERR_IMAGE_TOO_BIG, 65535);
    if (cinfo->output_width == 0 || cinfo->output_height == 0) ErrorJPEGLlibreria(c, JERR_EMPTY_IMAGE);
    // Sizes in the header are 32-bit: a larger file would say a wrapped size.
    uint64_t bytes_fila = (uint64_t(cinfo->output_width) * uint64_t(components) + 3) & ~uint64_t(3);
    // The allowance of 54 + 1024 covers the Windows headers and a full map, the largest prefix
    // written, so the file size field cannot wrap.
    if (bytes_fila * cinfo->output_height + 54 + 1024 > UINT32_MAX) ErrorJPEGLlibreria(c, JERR_IMAGE_TOO_BIG, 65500);
    d->bytes_fila = JDIMENSION(bytes_fila);
    d->imatge = (*cinfo->mem->request_virt_sarray)(c, JPOOL_IMAGE, FALSE, d->bytes_fila, cinfo->output_height, 1);
    if (cinfo->progress) cinfo->progress->total_passes++;
    // The buffer holds one row without padding; the padding is added when the row is stored.
    d->pub.buffer = (*cinfo->mem->alloc_sarray)(c, JPOOL_IMAGE, cinfo->output_width * JDIMENSION(components), 1);
    d->pub.buffer_height = 1;
    return &d->pub;
}
