// GIF reading and writing modules: see gifmod_qx.h. The LZW decoder keeps every table walk inside its 4096
// entries and its expansion stack; bad codes are warned about and decoding goes on with zeros.
#include "general/fitxer.h"
#include "jpeg/gifmod_qx.h"

#include <cstring>

#include <jerror.h>

namespace {

// Decodes and encodes GIF streams inside libjpeg compression and decompression objects. For
// reading, start_input parses the file up to the image data and prepares the LZW tables;
// get_pixel_rows then decodes sequential images row by row, while an interlaced one is decoded
// whole at the first request and handed out in display order. For writing, start_output emits the
// header and a clear code, put_pixel_rows feeds indices to a hash-based LZW coder, and
// finish_output flushes what is pending. The stream must be set in the module before its start
// call. Records and tables live in the library's image pool, so nothing is freed here.
constexpr int kMaxBitsLZW = 12;
constexpr int kMidaTaulaLZW = 1 << kMaxBitsLZW;
// Fewer than 4096 slots are filled before the table is cleared, so a probe always meets an empty
// one, and the prime length lets any fixed step reach every slot.
constexpr int kMidaHash = 5003; // prime, above 4096 by a fifth

// ---------------------------------------------------------------------------------------------- reading

struct LECTURA_GIF {
    // Must stay the first member: the interface pointer is cast back to the whole record.
    MODUL_LECTURA_IMATGE pub;
    j_compress_ptr cinfo;
    // Each receiver may be null. A non-null receptor_mapa also makes the rows come out as indices
    // rather than RGB.
    JSAMPARRAY *receptor_mapa;
    int32_t *receptor_nombre;
    int32_t *receptor_transparencia;
    uint8_t *receptor_index;
    JSAMPARRAY mapa;
    int components;

    // LZW: the last 2 bytes of the previous sub-block, then up to 255 new ones (and slack for a 3-byte read).
    uint8_t code_buf[2 + 255 + 3];
    // last_byte counts the valid bytes of code_buf, the two carried ones included; last_bit and
    // cur_bit are bit positions from its start.
    int last_byte, last_bit, cur_bit;
    // The data has ended and its terminator has been read, so no further sub-block may be taken
    // from the stream.
    bool sense_blocs;
    // max_code is the next table entry to define; limit_code is the first code that needs one bit
    // more than code_size.
    int input_code_size, clear_code, end_code, code_size, limit_code, max_code;
    int oldcode, firstcode;
    bool primer_cop;
    bool acabada; // the end code was met: every pixel still asked for is 0
    // For a code c, symbol_head[c] is the code of its prefix and symbol_tail[c] its last byte. The
    // stack turns the bytes round, since a walk finds them last to first.
    uint16_t *symbol_head;
    uint8_t *symbol_tail, *symbol_stack, *sp;

    bool entrellacada;
    // One index per pixel, with the rows in file order.
    jvirt_sarray_ptr imatge;
    JDIMENSION fila_actual, pass2, pass3, pass4;
};

LECTURA_GIF *LecturaGifmodQx(MODUL_LECTURA_IMATGE *m)
{
    return reinterpret_cast<LECTURA_GIF *>(m);
}

int LlegeixByte(LECTURA_GIF *s)
{
    return LlegeixByteOFallaJPEG(reinterpret_cast<j_common_ptr>(s->cinfo), s->pub.input_file);
}

int LlegeixBlocDades(LECTURA_GIF *s, uint8_t *buf)
{
    int n = LlegeixByte(s);
    if (n > 0) LlegeixOFallaJPEG(reinterpret_cast<j_common_ptr>(s->cinfo), s->pub.input_file, buf, size_t(n));
    return n;
}

void SaltaBlocsDades(LECTURA_GIF *s)
{
    uint8_t buf[256];
    while (LlegeixBlocDades(s, buf) > 0) {
    }
}

// Old table entries are not cleared: codes at or above max_code are never looked up, so they
// cannot be reached. For an initial size of 8, clear_code is 256, code_size becomes 9, limit_code
// 512 and max_code 258.
void ReiniciaLZW(LECTURA_GIF *s)
{
    s->code_size = s->input_code_size + 1;
    s->limit_code = s->clear_code << 1;
    s->max_code = s->clear_code + 2;
    s->sp = s->symbol_stack;
}

void IniciaCodisLZW(LECTURA_GIF *s)
{
    memset(s->code_buf, 0, sizeof s->code_buf);
    // Makes the first refill carry two zero bytes. With both bit positions at 0, that refill puts
    // cur_bit at 16, the first bit of the new data.
    s->last_byte = 2;
    s->last_bit = 0;
    s->cur_bit = 0;
    s->sense_blocs = false;
}

// Gives the next code, low bits first, or end_code once the data has run out.
int DonaCodi(LECTURA_GIF *s)
{
    // A sub-block of one byte may not complete a code of 12 bits: reload until it is (or the data ends).
    while (s->cur_bit + s->code_size > s->last_bit) {
        // Reading on would consume bytes that follow the image.
        if (s->sense_blocs) return s->end_code;
        // Fewer than 12 bits can be left unread here, so two bytes carry them all. The order of
        // the copies matters when last_byte is 3, as code_buf[1] is then both a source and a
        // target.
        s->code_buf[0] = s->code_buf[s->last_byte - 2];
        s->code_buf[1] = s->code_buf[s->last_byte - 1];
        int n = LlegeixBlocDades(s, &s->code_buf[2]);
        if (n == 0) {
            s->sense_blocs = true;
            AvisJPEGQX(reinterpret_cast<j_common_ptr>(s->cinfo), JWRN_GIF_NOMOREDATA);
            return s->end_code;
        }
        // Moves the position to the carried bytes. With last_bit 2056 and cur_bit 2050, 6 bits are
        // left, and cur_bit becomes 10: the last 6 bits of the second carried byte.
        s->cur_bit = (s->cur_bit - s->last_bit) + 16;
        s->last_byte = 2 + n;
        s->last_bit = s->last_byte * 8;
        memset(&s->code_buf[s->last_byte], 0, sizeof s->code_buf - size_t(s->last_byte));
    }
    int offs = s->cur_bit >> 3;
    // Three bytes suffice, as a shift of up to 7 bits plus a code of 12 makes 19. For cur_bit 10
    // and 9 bits, offs is 1, the shift 2 and the mask 511.
    uint32_t accum = uint32_t(s->code_buf[offs]) | uint32_t(s->code_buf[offs + 1]) << 8 |
                     uint32_t(s->code_buf[offs + 2]) << 16;
    int codi = int(accum >> (s->cur_bit & 7)) & ((1 << s->code_size) - 1);
    s->cur_bit += s->code_size;
    return codi;
}

// Gives one pixel value per call. A code that stands for several pixels returns the first and
// leaves the others on the stack for the next calls.
int LlegeixByteLZW(LECTURA_GIF *s)
{
    j_common_ptr c = reinterpret_cast<j_common_ptr>(s->cinfo);
    if (s->acabada) return 0;
    int codi;
    if (s->primer_cop) {
        s->primer_cop = false;
        codi = s->clear_code; // the first read starts as after a clear code
    } else {
        if (s->sp > s->symbol_stack) return *--s->sp;
        codi = DonaCodi(s);
    }
    if (codi == s->clear_code) {
        ReiniciaLZW(s);
        do {
            codi = DonaCodi(s);
        } while (codi == s->clear_code);
        // Only a plain value can follow a clear code. Anything above, the end code included, is
        // read as 0, so that oldcode starts as a value where every walk ends.
        if (codi > s->clear_code) {
            AvisJPEGQX(c, JWRN_GIF_BADDATA);
            codi = 0;
        }
        s->firstcode = s->oldcode = codi;
        return codi;
    }
    if (codi == s->end_code) {
        // When the terminator has already been read, skipping again would eat into what follows
        // the image.
        if (!s->sense_blocs) {
            SaltaBlocsDades(s);
            s->sense_blocs = true;
        }
        s->acabada = true;
        AvisJPEGQX(c, JWRN_GIF_ENDCODE);
        return 0;
    }
    int entrant = codi;
    // With an initial size of 2 (clear 4, end 5), the pixels 1 1 1 may arrive as the codes 1 and 6
    // while max_code is still 6. The second code pushes firstcode 1, walks from oldcode 1 and
    // returns 1, and the pushed 1 comes out at the next call.
    if (codi >= s->max_code) {
        // Not yet defined: the previous string and its own first byte. A code beyond that is corrupt; it
        // is read the same way, and defines nothing that could lead back to itself.
        if (codi > s->max_code) {
            AvisJPEGQX(c, JWRN_GIF_BADDATA);
            entrant = 0;
        }
        *s->sp++ = uint8_t(s->firstcode);
        codi = s->oldcode;
    }
    uint8_t *fi_pila = s->symbol_stack + kMidaTaulaLZW;
    // Follows the prefixes from the last byte of the string to its first, which is the plain value
    // below clear_code that ends the loop.
    while (codi >= s->clear_code) {
        if (s->sp >= fi_pila || codi >= kMidaTaulaLZW) {
            AvisJPEGQX(c, JWRN_GIF_BADDATA);
            codi = 0;
            break;
        }
        *s->sp++ = s->symbol_tail[codi];
        codi = s->symbol_head[codi];
    }
    s->firstcode = codi;
    // Defines the previous string plus the first byte of this one. Once all 4096 entries are in
    // use nothing more is added, and codes stay at 12 bits until a clear code.
    if (s->max_code < kMidaTaulaLZW) {
        s->symbol_head[s->max_code] = uint16_t(s->oldcode);
        s->symbol_tail[s->max_code] = uint8_t(s->firstcode);
        s->max_code++;
        // The width grows as soon as the next entry would not fit: when max_code reaches 512,
        // codes pass from 9 to 10 bits and the limit to 1024.
        if (s->max_code >= s->limit_code && s->code_size < kMaxBitsLZW) {
            s->code_size++;
            s->limit_code <<= 1;
        }
    }
    s->oldcode = entrant;
    return s->firstcode;
}

void OmpleFila(LECTURA_GIF *s, JSAMPROW desti, JDIMENSION amplada)
{
    JSAMPROW mapa_r = s->mapa[0], mapa_g = s->mapa[1], mapa_b = s->mapa[2];
    for (JDIMENSION x = 0; x < amplada; x++) {
        int v = LlegeixByteLZW(s);
        if (s->components == 1)
            *desti++ = JSAMPLE(v);
        else {
            *desti++ = mapa_r[v];
            *desti++ = mapa_g[v];
            *desti++ = mapa_b[v];
        }
    }
}

JDIMENSION DonaFilaDirecta(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *m)
{
    LECTURA_GIF *s = LecturaGifmodQx(m);
    OmpleFila(s, s->pub.buffer[0], cinfo->image_width);
    return 1;
}

JDIMENSION DonaFilaEntrellacada(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *m)
{
    LECTURA_GIF *s = LecturaGifmodQx(m);
    JDIMENSION r = s->fila_actual++;
    JDIMENSION font;
    // Finds where display row r lies in the file: multiples of 8 come first, then rows 4, 12 and
    // so on, then the remaining even rows, then the odd ones.
    switch (r & 7) {
    case 0: font = r >> 3; break;
    case 4: font = (r >> 3) + s->pass2; break;
    case 2:
    case 6: font = (r >> 2) + s->pass3; break;
    default: font = (r >> 1) + s->pass4; break;
    }
    JSAMPARRAY fila = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), s->imatge, font, 1, FALSE);
    JSAMPROW org = fila[0], desti = s->pub.buffer[0];
    for (JDIMENSION x = 0; x < cinfo->image_width; x++) {
        int v = org[x];
        if (s->components == 1)
            *desti++ = JSAMPLE(v);
        else {
            *desti++ = s->mapa[0][v];
            *desti++ = s->mapa[1][v];
            *desti++ = s->mapa[2][v];
        }
    }
    return 1;
}

// The whole image decodes into the array in file order at the first request.
JDIMENSION CarregaImatgeEntrellacada(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *m)
{
    LECTURA_GIF *s = LecturaGifmodQx(m);
    jpeg_progress_mgr *progres = cinfo->progress;
    for (JDIMENSION fila = 0; fila < cinfo->image_height; fila++) {
        if (progres) {
            progres->pass_counter = long(fila);
            progres->pass_limit = long(cinfo->image_height);
            (*progres->progress_monitor)(reinterpret_cast<j_common_ptr>(cinfo));
        }
        JSAMPARRAY desti = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), s->imatge, fila, 1, TRUE);
        JSAMPROW p = desti[0];
        for (JDIMENSION x = 0; x < cinfo->image_width; x++) *p++ = JSAMPLE(LlegeixByteLZW(s));
    }
    // Balances the pass that IniciaLecturaGIF added to total_passes.
    if (progres) progres->completed_passes++;
    // Replacing the pointer makes this decoding happen once; later requests go straight to the
    // stored array.
    s->pub.get_pixel_rows = DonaFilaEntrellacada;
    s->fila_actual = 0;
    // Each value is the array row where a pass begins. For a height of 10 they are 2, 3 and 5, so
    // display row 6 is array row 1 + 3 = 4 and display row 9 is 4 + 5 = 9, the last one.
    s->pass2 = (cinfo->image_height + 7) / 8;
    s->pass3 = s->pass2 + (cinfo->image_height + 3) / 8;
    s->pass4 = s->pass3 + (cinfo->image_height + 1) / 4;
    return DonaFilaEntrellacada(cinfo, m);
}

void LlegeixTaulaColors(LECTURA_GIF *s, int n)
{
    uint8_t rgb[3];
    for (int i = 0; i < n; i++) {
        LlegeixOFallaJPEG(reinterpret_cast<j_common_ptr>(s->cinfo), s->pub.input_file, rgb, 3);
        s->mapa[0][i] = rgb[0];
        s->mapa[1][i] = rgb[1];
        s->mapa[2][i] = rgb[2];
    }
}

unsigned ParaulaGifmodQx(const uint8_t *p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

void IniciaLecturaGIF(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *m)
{
    LECTURA_GIF *s = LecturaGifmodQx(m);
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    FILE *f = s->pub.input_file;
    s->mapa = (*cinfo->mem->alloc_sarray)(c, JPOOL_IMAGE, 256, 3);
    // Entries that no colour table sets stay black, as the allocated rows are not cleared by the
    // library.
    for (int i = 0; i < 3; i++) memset(s->mapa[i], 0, 256);
    if (s->receptor_transparencia) *s->receptor_transparencia = 0;

    uint8_t cap[9];
    // Read without the premature-end helper, so that a very short file is reported as not being a
    // GIF.
    if (fread(cap, 1, 6, f) != 6 || cap[0] != 'G' || cap[1] != 'I' || cap[2] != 'F') ErrorJPEGQX(c, JERR_GIF_NOT);
    // An unknown version is only traced, and reading goes on.
    if ((cap[3] != '8' || cap[4] != '7' || cap[5] != 'a') && (cap[3] != '8' || cap[4] != '9' || cap[5] != 'a'))
        TracaJPEGQX(c, 1, JTRC_GIF_BADVERSION, cap[3], cap[4], cap[5]);

    LlegeixOFallaJPEG(c, f, cap, 7);
    // The low three bits give the table size: 0 means 2 colours and 7 means 256.
    int nombre_colors = 2 << (cap[4] & 7);
    if (cap[6] != 0 && cap[6] != 49) TracaJPEGQX(c, 1, JTRC_GIF_NONSQUARE);
    if (cap[4] & 0x80) {
        LlegeixTaulaColors(s, nombre_colors);
        if (s->receptor_mapa) *s->receptor_mapa = s->mapa;
        if (s->receptor_nombre) *s->receptor_nombre = nombre_colors;
    }

    // Skips extensions and stray bytes until an image descriptor. The loop cannot run past the end
    // of the file, because LlegeixByte raises an error there.
    for (;;) {
        int c_bloc = LlegeixByte(s);
        if (c_bloc == ';') ErrorJPEGQX(c, JERR_GIF_IMAGENOTFOUND);
        if (c_bloc == '!') {
            int etiqueta = LlegeixByte(s);
            TracaJPEGQX(c, 1, JTRC_GIF_EXTENSION, etiqueta);
            if (etiqueta == 0xF9) {
                if (LlegeixByte(s) != 4) ErrorJPEGQX(c, JERR_GIF_NOT);
                uint8_t control[4];
                LlegeixOFallaJPEG(c, f, control, 4);
                // Bit 0 tells that a transparent index is given; the last byte of the block holds
                // it.
                if (control[0] & 1) {
                    if (s->receptor_transparencia) *s->receptor_transparencia = 1;
                    if (s->receptor_index) *s->receptor_index = control[3];
                }
                LlegeixByte(s); // the block terminator, whatever it holds
            } else
                SaltaBlocsDades(s);
            continue;
        }
        if (c_bloc != ',') {
            AvisJPEGQX1(c, JWRN_GIF_CHAR, c_bloc);
            continue;
        }
        break;
    }

    LlegeixOFallaJPEG(c, f, cap, 9);
    // The size comes from the image descriptor, not from the logical screen read earlier; the
    // image's left and top offsets are not used.
    unsigned amplada = ParaulaGifmodQx(cap + 4), alcada = ParaulaGifmodQx(cap + 6);
    s->entrellacada = (cap[8] & 0x40) != 0;
    // A local table goes into the same rows and so replaces global colours from entry 0; the count
    // already reported is left alone.
    if (cap[8] & 0x80) LlegeixTaulaColors(s, 2 << (cap[8] & 7));

    s->input_code_size = LlegeixByte(s);
    // The upper bound of 11 keeps the first code width at 12 bits and clear_code at 2048, inside
    // the table of 4096.
    if (s->input_code_size < 2 || s->input_code_size > 11) ErrorJPEGQX1(c, JERR_GIF_CODESIZE, s->input_code_size);
    s->symbol_head = static_cast<uint16_t *>((*cinfo->mem->alloc_large)(c, JPOOL_IMAGE, kMidaTaulaLZW * sizeof(uint16_t)));
    s->symbol_tail = static_cast<uint8_t *>((*cinfo->mem->alloc_large)(c, JPOOL_IMAGE, kMidaTaulaLZW));
    s->symbol_stack = static_cast<uint8_t *>((*cinfo->mem->alloc_large)(c, JPOOL_IMAGE, kMidaTaulaLZW));
    memset(s->symbol_head, 0, kMidaTaulaLZW * sizeof(uint16_t));
    memset(s->symbol_tail, 0, kMidaTaulaLZW);
    s->clear_code = 1 << s->input_code_size;
    s->end_code = s->clear_code + 1;
    s->primer_cop = true;
    IniciaCodisLZW(s);
    // Must follow the settings above, since it derives its limits from clear_code and points sp at
    // the allocated stack.
    ReiniciaLZW(s);

    if (amplada == 0 || alcada == 0) ErrorJPEGLlibreria(c, JERR_EMPTY_IMAGE);
    if (s->entrellacada) {
        // The whole image is held in memory: its sides must be within what the data left could decode to,
        // each code of at least initial + 1 bits giving at most one string of the table.
        long long queden = BytesFinsAlFinal(f);
        // A negative count skips the test. With 100 bytes left and an initial size of 8, there are
        // at most 800 / 9 + 1 = 89 codes, or 364544 pixels, so an image of 1000 x 1000 is refused.
        if (queden >= 0 &&
            (long long)amplada * alcada > (queden * 8 / (s->input_code_size + 1) + 1) * kMidaTaulaLZW)
            ErrorJPEGLlibreria(c, JERR_INPUT_EOF);
        // This only requests the array; it must be realised after start_input and before the first
        // row is asked for, as ObreLecturaModul does.
        s->imatge = (*cinfo->mem->request_virt_sarray)(c, JPOOL_IMAGE, FALSE, amplada, alcada, 1);
        if (cinfo->progress) cinfo->progress->total_passes++;
        s->pub.get_pixel_rows = CarregaImatgeEntrellacada;
    } else
        s->pub.get_pixel_rows = DonaFilaDirecta;

    s->components = s->receptor_mapa ? 1 : 3;
    s->pub.buffer = (*cinfo->mem->alloc_sarray)(c, JPOOL_IMAGE, amplada * JDIMENSION(s->components), 1);
    s->pub.buffer_height = 1;
    cinfo->in_color_space = JCS_RGB;
    cinfo->input_components = s->components;
    cinfo->data_precision = 8;
    cinfo->image_width = amplada;
    cinfo->image_height = alcada;
    TracaJPEGQX(c, 1, JTRC_GIF, int(amplada), int(alcada), nombre_colors);
}

// Nothing to release: the tables go with the image pool.
void AcabaLecturaGIF(j_compress_ptr, MODUL_LECTURA_IMATGE *) {}

// ---------------------------------------------------------------------------------------------- writing

struct ESCRIPTURA_GIF {
    // Must stay the first member, for the same cast as in the reader.
    MODUL_ESCRIPTURA_IMATGE pub;
    j_decompress_ptr cinfo;
    int versio; // '7' or '9'
    uint8_t index_transparent;

    // free_code is the next entry to define, and maxcode the value it must exceed before codes get
    // one bit wider.
    int init_bits, n_bits, maxcode, clear_code, eof_code, free_code;
    // The code of the longest known string that matches the pixels not yet emitted.
    int waiting_code;
    bool primer_byte;
    uint32_t acumulador;
    int bits_acumulats;
    uint8_t paquet[256];
    int bytes_paquet;
    // 0 marks an empty slot, which is unambiguous because entries are numbered from clear_code +
    // 2.
    uint16_t *hash_code;
    uint32_t *hash_value;
};

ESCRIPTURA_GIF *EscripturaGifmodQx(MODUL_ESCRIPTURA_IMATGE *m)
{
    return reinterpret_cast<ESCRIPTURA_GIF *>(m);
}

void EscriuByte(ESCRIPTURA_GIF *d, int v)
{
    putc(v, d->pub.output_file);
}

void EscriuParaulaGifmodQx(ESCRIPTURA_GIF *d, unsigned v)
{
    putc(int(v & 0xFF), d->pub.output_file);
    putc(int((v >> 8) & 0xFF), d->pub.output_file);
}

// An empty packet is not written, because a length byte of 0 would end the image data.
void BuidaPaquet(ESCRIPTURA_GIF *d)
{
    if (d->bytes_paquet > 0) {
        putc(d->bytes_paquet, d->pub.output_file);
        fwrite(d->paquet, 1, size_t(d->bytes_paquet), d->pub.output_file);
        d->bytes_paquet = 0;
    }
}

void AfegeixAlPaquet(ESCRIPTURA_GIF *d, int v)
{
    d->paquet[d->bytes_paquet++] = uint8_t(v);
    // The length is stored in one byte, so a packet is sent at 255 bytes.
    if (d->bytes_paquet >= 255) BuidaPaquet(d);
}

void EmetCodi(ESCRIPTURA_GIF *d, int codi)
{
    // Fewer than 8 bits are pending between calls, so with a code of 12 the 32-bit accumulator has
    // room to spare.
    d->acumulador |= uint32_t(codi) << d->bits_acumulats;
    d->bits_acumulats += d->n_bits;
    while (d->bits_acumulats >= 8) {
        AfegeixAlPaquet(d, int(d->acumulador & 0xFF));
        d->acumulador >>= 8;
        d->bits_acumulats -= 8;
    }
    // The code just emitted keeps the old width; the next one is wider. With 9 bits, maxcode is
    // 511 and the change comes when free_code is 512. At 12 bits maxcode is 4096, which free_code
    // never exceeds, so codes do not reach 13 bits.
    if (d->free_code > d->maxcode) {
        d->n_bits++;
        d->maxcode = d->n_bits == kMaxBitsLZW ? kMidaTaulaLZW : (1 << d->n_bits) - 1;
    }
}

void BuidaHash(ESCRIPTURA_GIF *d)
{
    // Clearing the codes is enough, as hash_value is only read where the code is not 0.
    memset(d->hash_code, 0, kMidaHash * sizeof(uint16_t));
}

// Extends the waiting string by one index. If the longer string is known, its code becomes the
// waiting one and nothing is emitted; otherwise the waiting code goes out and the longer string is
// added to the table.
void ComprimeixByte(ESCRIPTURA_GIF *d, int c)
{
    if (d->primer_byte) {
        d->waiting_code = c;
        d->primer_byte = false;
        return;
    }
    // The sum is at most 255 * 16 + 4095 = 8175, so one subtraction brings it inside the table.
    int i = (c << 4) + d->waiting_code;
    if (i >= kMidaHash) i -= kMidaHash;
    uint32_t valor = uint32_t(d->waiting_code) << 8 | uint32_t(c);
    if (d->hash_code[i] != 0) {
        if (d->hash_value[i] == valor) {
            d->waiting_code = d->hash_code[i];
            return;
        }
        // From slot 0 the formula would give a step of the whole table and return to the same
        // slot, hence the 1.
        int pas = i == 0 ? 1 : kMidaHash - i;
        for (;;) {
            i -= pas;
            if (i < 0) i += kMidaHash;
            // Leaves i at the empty slot where the new string is stored below.
            if (d->hash_code[i] == 0) break;
            if (d->hash_value[i] == valor) {
                d->waiting_code = d->hash_code[i];
                return;
            }
        }
    }
    EmetCodi(d, d->waiting_code);
    if (d->free_code < kMidaTaulaLZW) {
        d->hash_code[i] = uint16_t(d->free_code++);
        d->hash_value[i] = valor;
    } else {
        BuidaHash(d);
        d->free_code = d->clear_code + 2;
        // The clear code must go out at the current width, since the reader changes width only
        // after decoding it; n_bits is reset afterwards.
        EmetCodi(d, d->clear_code);
        d->n_bits = d->init_bits;
        d->maxcode = (1 << d->n_bits) - 1;
    }
    // The index that broke the match begins the next string.
    d->waiting_code = c;
}

void IniciaEscripturaGIF(j_decompress_ptr cinfo, MODUL_ESCRIPTURA_IMATGE *m)
{
    ESCRIPTURA_GIF *d = EscripturaGifmodQx(m);
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    int n = 256;
    JSAMPARRAY mapa = nullptr;
    if (cinfo->quantize_colors) {
        n = cinfo->actual_number_of_colors;
        mapa = cinfo->colormap;
    }
    if (n > 256) ErrorJPEGQX1(c, JERR_TOO_MANY_COLORS, n);
    // b is the bit depth of the colour table: 100 colours give 7, a table of 128. The LZW size
    // starts at 2 at least, so two colours give b = 1 but inicial = 2.
    int b = 1;
    while ((1 << b) < n) b++;
    int inicial = b < 2 ? 2 : b;

    const uint8_t capcalera[6] = {'G', 'I', 'F', '8', uint8_t(d->versio), 'a'};
    fwrite(capcalera, 1, 6, d->pub.output_file);
    EscriuParaulaGifmodQx(d, cinfo->output_width);
    EscriuParaulaGifmodQx(d, cinfo->output_height);
    // Marks a global table and stores b - 1 twice, as colour resolution and as table size: 0xE6
    // for b = 7.
    EscriuByte(d, 0x80 | (b - 1) << 4 | (b - 1));
    EscriuByte(d, 0);
    EscriuByte(d, 0);
    int desplacament = cinfo->data_precision > 8 ? cinfo->data_precision - 8 : 0;
    // The flag byte promises 1 << b entries, so those past the real colours are filled with black.
    for (int i = 0; i < (1 << b); i++) {
        if (i < n) {
            if (mapa) {
                if (cinfo->out_color_space == JCS_RGB) {
                    EscriuByte(d, mapa[0][i] >> desplacament);
                    EscriuByte(d, mapa[1][i] >> desplacament);
                    EscriuByte(d, mapa[2][i] >> desplacament);
                } else {
                    for (int k = 0; k < 3; k++) EscriuByte(d, mapa[0][i] >> desplacament);
                }
            } else {
                // An even grey ramp, rounded to nearest; with 256 levels each value is its own
                // index.
                int gris = (255 * i + (n - 1) / 2) / (n - 1);
                for (int k = 0; k < 3; k++) EscriuByte(d, gris);
            }
        } else
            for (int k = 0; k < 3; k++) EscriuByte(d, 0);
    }
    if (d->versio == '9') {
        const uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0, 0, d->index_transparent, 0x00};
        fwrite(control, 1, sizeof control, d->pub.output_file);
    }
    EscriuByte(d, ',');
    EscriuParaulaGifmodQx(d, 0);
    EscriuParaulaGifmodQx(d, 0);
    EscriuParaulaGifmodQx(d, cinfo->output_width);
    EscriuParaulaGifmodQx(d, cinfo->output_height);
    EscriuByte(d, 0);
    EscriuByte(d, inicial);

    // Codes start one bit wider than the data, as the clear and end codes lie above the values:
    // for 8 bits they are 256 and 257, the first free code is 258 and the width 9.
    d->init_bits = inicial + 1;
    d->n_bits = d->init_bits;
    d->maxcode = (1 << d->n_bits) - 1;
    d->clear_code = 1 << inicial;
    d->eof_code = d->clear_code + 1;
    d->free_code = d->clear_code + 2;
    d->primer_byte = true;
    d->acumulador = 0;
    d->bits_acumulats = 0;
    d->bytes_paquet = 0;
    BuidaHash(d);
    // Comes last because it already uses the width and the accumulator set above.
    EmetCodi(d, d->clear_code);
}

// Handles the single buffered row whatever row count is passed.
void PosaFilesGIF(j_decompress_ptr cinfo, MODUL_ESCRIPTURA_IMATGE *m, JDIMENSION)
{
    ESCRIPTURA_GIF *d = EscripturaGifmodQx(m);
    JSAMPROW p = d->pub.buffer[0];
    for (JDIMENSION x = 0; x < cinfo->output_width; x++) {
        // A value the code size cannot carry would write a stream no reader decodes as meant.
        if (int(p[x]) >= d->clear_code) ErrorJPEGQX(reinterpret_cast<j_common_ptr>(cinfo), JERR_GIF_BUG);
        ComprimeixByte(d, p[x]);
    }
}

void AcabaEscripturaGIF(j_decompress_ptr cinfo, MODUL_ESCRIPTURA_IMATGE *m)
{
    ESCRIPTURA_GIF *d = EscripturaGifmodQx(m);
    // Without any pixel there is no waiting code to send.
    if (!d->primer_byte) EmetCodi(d, d->waiting_code);
    EmetCodi(d, d->eof_code);
    // The bits left over, fewer than 8, go out as one last byte padded with zeros; only then can
    // the packet be flushed and closed by its zero length.
    if (d->bits_acumulats > 0) AfegeixAlPaquet(d, int(d->acumulador & 0xFF));
    BuidaPaquet(d);
    EscriuByte(d, 0);
    EscriuByte(d, ';');
    fflush(d->pub.output_file);
    // The writes above are not checked one by one. The stream keeps its error flag, so one test
    // after the flush covers them all.
    if (ferror(d->pub.output_file)) ErrorJPEGLlibreria(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE);
}

} // namespace

// Only builds the record. get_pixel_rows stays null until start_input chooses the sequential or
// the interlaced routine.
MODUL_LECTURA_IMATGE *jinit_read_gif_qx(j_compress_ptr cinfo, JSAMPARRAY *receptor_mapa, int32_t *receptor_nombre,
                                        int32_t *receptor_transparencia, uint8_t *receptor_index)
{
    auto *s = static_cast<LECTURA_GIF *>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(LECTURA_GIF)));
    memset(s, 0, sizeof *s);
    s->cinfo = cinfo;
    s->receptor_mapa = receptor_mapa;
    s->receptor_nombre = receptor_nombre;
    s->receptor_transparencia = receptor_transparencia;
    s->receptor_index = receptor_index;
    s->pub.start_input = IniciaLecturaGIF;
    s->pub.finish_input = AcabaLecturaGIF;
    return &s->pub;
}

MODUL_ESCRIPTURA_IMATGE *jinit_write_gif_qx(j_decompress_ptr cinfo, int opcions, uint8_t index_transparent,
                                            JSAMPARRAY buffer)
{
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    auto *d = static_cast<ESCRIPTURA_GIF *>((*cinfo->mem->alloc_small)(c, JPOOL_IMAGE, sizeof(ESCRIPTURA_GIF)));
    memset(d, 0, sizeof *d);
    d->cinfo = cinfo;
    d->versio = (opcions & GIF_QX_89A_TRANSPARENT) ? '9' : '7';
    d->index_transparent = index_transparent;
    d->pub.start_output = IniciaEscripturaGIF;
    d->pub.put_pixel_rows = PosaFilesGIF;
    d->pub.finish_output = AcabaEscripturaGIF;
    if (cinfo->out_color_space != JCS_GRAYSCALE && cinfo->out_color_space != JCS_RGB)
        ErrorJPEGQX(c, JERR_GIF_COLORSPACE);
    // Only 8-bit grey goes out without a colour map; other input is marked as quantized, and
    // IniciaEscripturaGIF then takes the map and the count from cinfo.
    if (cinfo->out_color_space != JCS_GRAYSCALE || cinfo->data_precision > 8) {
        cinfo->quantize_colors = TRUE;
        if (cinfo->desired_number_of_colors > 256) cinfo->desired_number_of_colors = 256;
    }
    if (!(opcions & GIF_QX_MIDES_FIXADES)) jpeg_calc_output_dimensions(cinfo);
    // Tested after the dimensions are worked out, as that call may set output_components; the
    // coder takes one index per pixel.
    if (cinfo->output_components != 1) ErrorJPEGQX(c, JERR_GIF_BUG);
    if (buffer)
        d->pub.buffer = buffer;
    else
        d->pub.buffer = (*cinfo->mem->alloc_sarray)(c, JPOOL_IMAGE, cinfo->output_width, 1);
    d->pub.buffer_height = 1;
    // Left uncleared here; IniciaEscripturaGIF empties it before the first code.
    d->hash_code = static_cast<uint16_t *>((*cinfo->mem->alloc_small)(c, JPOOL_IMAGE, kMidaHash * sizeof(uint16_t)));
    d->hash_value = static_cast<uint32_t *>((*cinfo->mem->alloc_large)(c, JPOOL_IMAGE, kMidaHash * sizeof(uint32_t)));
    return &d->pub;
}
