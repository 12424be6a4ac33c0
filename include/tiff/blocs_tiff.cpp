// Strip and tile decoding of the program's TIFF reader. The decoders share one byte source, either the
// stream of the open file or a block already read into memory; LlegeixBlocTIFF reads a block whole (its
// offset and byte count checked against the file first) and decodes it from memory, so that a byte count
// that lies can neither make a decoder read another block's bytes nor size an allocation beyond the file.
#include "tiff/blocs_tiff.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "jpeg/libtif.h"

namespace {

const char kModulBlocsTIFF[] = "..\\..\\..\\..\\..\\include\\tiff\\libtif";
const unsigned kMsgNoPotObrirBlocTIFF = 3, kMsgLlegintBlocTIFF = 20, kMsgDadesComprimidesTIFF = 199, kMsgTipusRasterTIFF = 251,
               kMsgInesperatBlocsTIFF = 486, kMsgCompressioTIFF = 1009, kMsgCompressioIllegibleTIFF = 9453,
               kMsgBitsIllegiblesTIFF = 9454;
const int kLiniaPackBitsTIFF = 6058, kLiniaDeflateTIFF = 6226;
const uint32_t kTrosDeflateTIFF = 16384;

// Bytes from a stream or from memory; -1 (or a short count) at the end.
struct FontBytesTIFF {
    FILE *f;
    const uint8_t *p;
    size_t n, pos;
    int Byte()
    {
        if (f) return fgetc(f);
        return pos < n ? p[pos++] : -1;
    }
    size_t Bytes(uint8_t *desti, size_t k)
    {
        if (f) return fread(desti, 1, k, f);
        size_t m = std::min(k, n - pos);
        memcpy(desti, p + pos, m);
        pos += m;
        return m;
    }
};

// Writes up to the limit, reads (and drops) what lies beyond it.
bool CopiaLiteralTIFF(FontBytesTIFF &font, uint8_t *sortida, uint32_t pos, uint32_t k, uint32_t limit)
{
    for (uint32_t i = 0; i < k; i++) {
        int c = font.Byte();
        if (c < 0) return false;
        if (pos + i < limit) sortida[pos + i] = (uint8_t)c;
    }
    return true;
}

void OmpleRepeticioTIFF(uint8_t *sortida, uint32_t pos, uint32_t k, uint32_t limit, uint8_t b)
{
    if (pos < limit) memset(sortida + pos, b, std::min<uint64_t>(k, limit - pos));
}

int PackBitsTIFF(FontBytesTIFF &font, uint8_t *sortida, uint32_t n_entrada, uint32_t limit)
{
    if (n_entrada == 0) return 0;
    uint32_t compte = 0;
    uint64_t pos = 0;
    for (;;) {
        int c = font.Byte();
        if (c < 0) break;
        if (++compte >= n_entrada) break;
        int8_t n = (int8_t)c;
        if (n >= 0) {
            if (!CopiaLiteralTIFF(font, sortida, (uint32_t)std::min<uint64_t>(pos, limit), uint32_t(n) + 1, limit)) break;
            compte++;
            pos += uint32_t(n) + 1;
        } else if (n != -128) {
            int b = font.Byte();
            if (b < 0) break;
            OmpleRepeticioTIFF(sortida, (uint32_t)std::min<uint64_t>(pos, limit), uint32_t(1 - n), limit, (uint8_t)b);
            compte++;
            pos += uint32_t(1 - n);
        }
        if (compte >= n_entrada || pos >= limit) break;
    }
    return 0;
}

// To exactly `mida` bytes; false when the runs end elsewhere (or the bytes run out).
bool PackBitsExacteTIFF(FontBytesTIFF &font, uint8_t *sortida, uint32_t mida, uint32_t *llegits)
{
    uint64_t pos = 0;
    while (pos < mida) {
        int c = font.Byte();
        if (c < 0) break;
        if (llegits) ++*llegits;
        int8_t n = (int8_t)c;
        if (n >= 0) {
            if (!CopiaLiteralTIFF(font, sortida, (uint32_t)pos, uint32_t(n) + 1, mida)) break;
            pos += uint32_t(n) + 1;
        } else if (n != -128) {
            int b = font.Byte();
            if (b < 0) break;
            OmpleRepeticioTIFF(sortida, (uint32_t)pos, uint32_t(1 - n), mida, (uint8_t)b);
            pos += uint32_t(1 - n);
        } else
            continue;
        if (llegits) ++*llegits;
    }
    return pos == mida;
}

// Inflates into `desti` exactly `esperat` bytes; 0, or the codes of DescomprimeixDeflateTIFF (`mida_erronia`
// set when the only fault is the size).
int DeflateTIFF(FontBytesTIFF &font, uint8_t *desti, uint32_t esperat, uint32_t comprimit, bool *mida_erronia)
{
    *mida_erronia = false;
    z_stream zs{};
    int r = inflateInit(&zs);
    if (r != Z_OK) return r;
    if (!font.f) {
        // A block in memory inflates straight into its place; a byte more than expected is a size mismatch.
        uint8_t sobrant[1];
        zs.next_in = const_cast<uint8_t *>(font.p + font.pos);
        zs.avail_in = (uInt)std::min<size_t>(comprimit, font.n - font.pos);
        zs.next_out = desti;
        zs.avail_out = esperat;
        r = inflate(&zs, Z_FINISH);
        bool ple = false, sobra = false;
        if ((r == Z_OK || r == Z_BUF_ERROR) && zs.avail_out == 0) {
            ple = true;
            zs.next_out = sobrant;
            zs.avail_out = 1;
            r = inflate(&zs, Z_FINISH);
            sobra = zs.avail_out == 0;
        }
        const uint64_t fet = ple ? esperat : uint64_t(esperat) - zs.avail_out;
        inflateEnd(&zs);
        if (r == Z_STREAM_ERROR) return -1;
        if (r == Z_MEM_ERROR) return -4;
        if (r == Z_NEED_DICT || r == Z_DATA_ERROR) return -3;
        if (sobra || fet != esperat) {
            *mida_erronia = true;
            return -3;
        }
        return r == Z_STREAM_END ? 0 : -3;
    }
    const uint32_t tros = std::min(comprimit, kTrosDeflateTIFF);
    std::vector<uint8_t> entrada(kTrosDeflateTIFF), sortida(kTrosDeflateTIFF);
    uint64_t consumit = 0, produit = 0;
    r = Z_OK;
    while (consumit < comprimit && r != Z_STREAM_END) {
        size_t llegit = font.Bytes(entrada.data(), (size_t)std::min<uint64_t>(tros, comprimit - consumit));
        if (!llegit) break;
        zs.next_in = entrada.data();
        zs.avail_in = (uInt)llegit;
        do {
            zs.next_out = sortida.data();
            zs.avail_out = tros;
            r = inflate(&zs, Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR || r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR) {
                inflateEnd(&zs);
                return r == Z_STREAM_ERROR ? -1 : r == Z_MEM_ERROR ? -4 : -3;
            }
            uint64_t fet = tros - zs.avail_out;
            if (produit < esperat) memcpy(desti + produit, sortida.data(), (size_t)std::min<uint64_t>(fet, esperat - produit));
            produit += fet;
        } while (zs.avail_out == 0 && r != Z_STREAM_END);
        consumit += tros;
    }
    inflateEnd(&zs);
    if (produit != esperat) {
        *mida_erronia = true;
        return -3;
    }
    return r == Z_STREAM_END ? 0 : -3;
}

// Adds the B-byte sample at `a` to the one at `b` (wrapping), both in the file's byte order.
void SumaMostraTIFF(uint8_t *a, const uint8_t *b, uint32_t bytes, bool big)
{
    unsigned carry = 0;
    for (uint32_t i = 0; i < bytes; i++) {
        uint32_t k = big ? bytes - 1 - i : i;
        unsigned s = unsigned(a[k]) + b[k] + carry;
        a[k] = (uint8_t)s;
        carry = s >> 8;
    }
}

// Horizontal differencing undone over one row of samples of type T in the platform's order.
template <typename T>
void AcumulaFilaTIFF(uint8_t *fila, size_t n, size_t s)
{
    for (size_t i = s; i < n; i++) {
        T a, b;
        memcpy(&a, fila + i * sizeof(T), sizeof(T));
        memcpy(&b, fila + (i - s) * sizeof(T), sizeof(T));
        a = T(a + b);
        memcpy(fila + i * sizeof(T), &a, sizeof(T));
    }
}

// Undoes the predictor over every row of a block in place.
void DesfesPredictorBlocTIFF(uint8_t *bloc, size_t mida, const PARAMETRES_PREDICTOR_TIFF *p)
{
    const size_t fila = size_t(p->mostres_fila) * p->bytes_mostra;
    if (!fila) return;
    // Predictor 2 on samples in the platform's order, a whole row at a time: the same sums as the byte walk.
    if (p->predictor == 2 && p->mostres_pixel && (p->bytes_mostra == 1 || p->ordre_bytes == TIFF_LITTLE_ENDIAN) &&
        (p->bytes_mostra == 1 || p->bytes_mostra == 2 || p->bytes_mostra == 4 || p->bytes_mostra == 8)) {
        for (size_t inici = 0; inici + fila <= mida; inici += fila) {
            uint8_t *f = bloc + inici;
            const size_t n = p->mostres_fila, s = p->mostres_pixel;
            switch (p->bytes_mostra) {
            case 1: AcumulaFilaTIFF<uint8_t>(f, n, s); break;
            case 2: AcumulaFilaTIFF<uint16_t>(f, n, s); break;
            case 4: AcumulaFilaTIFF<uint32_t>(f, n, s); break;
            default: AcumulaFilaTIFF<uint64_t>(f, n, s); break;
            }
        }
        return;
    }
    PARAMETRES_PREDICTOR_TIFF q = *p;
    std::vector<uint8_t> treball;
    if (p->predictor == 3 && !q.treball) {
        treball.resize(fila);
        q.treball = treball.data();
    }
    for (size_t inici = 0; inici + fila <= mida; inici += fila) DesfesPredictorHoritzontal(bloc + inici, bloc + inici, (uint32_t)fila, &q);
}

} // namespace

int DescomprimeixPackBits(FILE *f, uint8_t *sortida, uint32_t n_entrada, uint32_t limit)
{
    FontBytesTIFF font{f, nullptr, 0, 0};
    return PackBitsTIFF(font, sortida, n_entrada, limit);
}

int DescomprimeixPackBitsExacte(FILE *f, uint8_t *sortida, uint32_t mida, uint32_t *llegits)
{
    FontBytesTIFF font{f, nullptr, 0, 0};
    if (PackBitsExacteTIFF(font, sortida, mida, llegits)) return 0;
    MostraMissatgeErrorId(kMsgInesperatBlocsTIFF, (long)kLiniaPackBitsTIFF, kModulBlocsTIFF);
    return 1;
}

int DescomprimeixDeflateTIFF(FILE *f, uint8_t *sortida, uint32_t esperat, uint32_t comprimit,
                             const PARAMETRES_PREDICTOR_TIFF *p)
{
    FontBytesTIFF font{f, nullptr, 0, 0};
    const bool predictor = p && (p->predictor == 2 || p->predictor == 3);
    bool mida_erronia = false;
    int r = DeflateTIFF(font, sortida, esperat, comprimit, &mida_erronia);
    if (mida_erronia) MostraMissatgeErrorId(kMsgInesperatBlocsTIFF, (long)kLiniaDeflateTIFF, kModulBlocsTIFF);
    if (r) return r;
    // Every row of the block, not only the first, has its predictor undone.
    if (predictor) DesfesPredictorBlocTIFF(sortida, esperat, p);
    return 0;
}

void AcumulaDiferenciesBytes(uint8_t *buffer, uint32_t grups, uint32_t pas)
{
    for (uint64_t g = 1; g < grups; g++)
        for (uint32_t j = 0; j < pas; j++) buffer[g * pas + j] = uint8_t(buffer[g * pas + j] + buffer[(g - 1) * pas + j]);
}

void DesfesPredictorComaFlotant(const uint8_t *origen, uint8_t *sortida, uint32_t n, uint32_t s, uint32_t b,
                                uint16_t ordre)
{
    const size_t valors = size_t(n) * s;
    std::vector<uint8_t> t(origen, origen + valors * b);
    AcumulaDiferenciesBytes(t.data(), n * b, s);
    for (size_t i = 0; i < valors; i++)
        for (uint32_t j = 0; j < b; j++)
            sortida[i * b + j] = ordre == TIFF_BIG_ENDIAN ? t[j * valors + i] : t[(b - 1 - j) * valors + i];
}

int DesfesPredictorHoritzontal(uint8_t *sortida, const uint8_t *origen, uint32_t n, const PARAMETRES_PREDICTOR_TIFF *p)
{
    const uint32_t B = p->bytes_mostra, S = p->mostres_pixel;
    const uint64_t fila = uint64_t(p->mostres_fila) * B;
    const bool big = p->ordre_bytes == TIFF_BIG_ENDIAN;
    for (uint64_t k = 1; k <= n; k++) {
        sortida[k - 1] = origen[k - 1];
        if (p->predictor == 2 && B && k % B == 0 && k > uint64_t(S) * B)
            SumaMostraTIFF(sortida + k - B, sortida + k - B - uint64_t(S) * B, B, big);
        if (k == fila) {
            if (p->predictor == 3 && S && B) {
                std::vector<uint8_t> propi;
                uint8_t *desti = p->treball;
                if (!desti) {
                    propi.resize((size_t)fila);
                    desti = propi.data();
                }
                DesfesPredictorComaFlotant(sortida, desti, p->mostres_fila / S, S, B, p->ordre_bytes);
                memcpy(sortida, desti, (size_t)fila);
            }
            return 1;
        }
    }
    return 0;
}

namespace {

// What a block is: its place in the tables, its rows and the bytes of one of its rows.
struct FormaBlocTIFF {
    uint32_t offset, bytes;
    uint64_t files, bytes_fila, mostres_fila, bytes_mostra, mostres_pixel;
};

bool DonaFormaBlocTIFF(const DIRECTORI_TIFF *d, uint32_t index, FormaBlocTIFF *f)
{
    if (!d || !d->nBitsPerSample || !d->BitsPerSample || !d->SamplesPerPixel || !d->ImageWidth || !d->ImageLength)
        return false;
    const uint32_t bits = d->BitsPerSample[0];
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64) return false;
    for (uint32_t i = 1; i < d->nBitsPerSample; i++)
        if (d->BitsPerSample[i] != bits) return false;
    const bool plans = d->PlanarConfiguration == 2;
    const uint64_t mostres = plans ? 1 : d->SamplesPerPixel, per_pla = plans ? d->SamplesPerPixel : 1;
    f->bytes_mostra = bits / 8;
    f->mostres_pixel = mostres;
    uint64_t amplada;
    if (d->Tiled) {
        if (index >= uint64_t(d->TilesPerImage) * per_pla || index >= d->nTileOffsets || index >= d->nTileByteCounts)
            return false;
        f->offset = d->TileOffsets[index];
        f->bytes = d->TileByteCounts[index];
        amplada = d->TileWidth;
        f->files = d->TileLength;
    } else {
        const uint64_t tires = d->StripsPerImage;
        if (!tires || index >= tires * per_pla || index >= d->nStripOffsets || index >= d->nStripByteCounts)
            return false;
        const uint64_t rps = d->RowsPerStrip == 0xFFFFFFFF || d->RowsPerStrip == 0 ? d->ImageLength : d->RowsPerStrip;
        const uint64_t primera = (index % tires) * rps;
        if (primera >= d->ImageLength) return false;
        f->offset = d->StripOffsets[index];
        f->bytes = d->StripByteCounts[index];
        amplada = d->ImageWidth;
        f->files = std::min<uint64_t>(rps, d->ImageLength - primera);
    }
    f->mostres_fila = amplada * mostres;
    f->bytes_fila = f->mostres_fila * f->bytes_mostra;
    return true;
}

// The most a compression can make of n bytes: a bound on a block's size that a directory cannot lie past.
uint64_t MaximDescomprimitTIFF(int16_t compressio, uint64_t n)
{
    switch ((uint16_t)compressio) {
    case 1: return n;
    case 32773: return n * 64;              // 2 bytes give at most 128
    case 8: case 32946: return n * 1032 + 1024; // deflate's largest ratio
    default: return 0;
    }
}

uint64_t MidaBlocTIFF(const FormaBlocTIFF &f)
{
    if (f.bytes_fila && f.files > UINT64_MAX / f.bytes_fila) return 0;
    uint64_t mida = f.files * f.bytes_fila;
    if (mida > 0xFFFFFFFFu) return 0;
    return mida;
}

void GiraOrdreTIFF(uint8_t *bloc, size_t mida, uint64_t bytes)
{
    for (size_t i = 0; i + bytes <= mida; i += bytes) std::reverse(bloc + i, bloc + i + bytes);
}

} // namespace

namespace {

bool CompressioDescodificadaTIFF(uint16_t c) { return c == 1 || c == 8 || c == 32946 || c == 32773; }

// The usual name of a TIFF compression code, for messages.
const char *NomCompressioTIFF(uint16_t c)
{
    switch (c) {
    case 2: return "CCITT RLE";
    case 3: return "CCITT Group 3";
    case 4: return "CCITT Group 4";
    case 5: return "LZW";
    case 6: return "old JPEG";
    case 7: return "JPEG";
    case 32771: return "NeXT";
    case 32809: return "ThunderScan";
    case 34661: return "JBIG";
    case 34676: return "SGI LogLuv";
    case 34712: return "JPEG 2000";
    case 34887: return "LERC";
    case 34925: return "LZMA";
    case 50000: return "Zstandard";
    case 50001: return "WebP";
    case 50002: return "JPEG XL";
    default: return "";
    }
}

} // namespace

int AvisaCellesIllegiblesTIFF(const char *nom, const DIRECTORI_TIFF *d)
{
    if (!d) return 0;
    if (!nom) nom = "";
    const uint16_t c = (uint16_t)d->Compression;
    if (!CompressioDescodificadaTIFF(c)) {
        const char *n = NomCompressioTIFF(c);
        const std::string text = *n ? std::string(n) + " (" + std::to_string(c) + ")" : std::to_string(c);
        MostraMissatgeErrorId(kMsgCompressioIllegibleTIFF, nom, text.c_str());
        return 1;
    }
    // Whole bytes a sample, the same in every sample: what the block decoder takes.
    const uint32_t n = d->nBitsPerSample && d->BitsPerSample ? d->nBitsPerSample : 0;
    const unsigned bits = n ? d->BitsPerSample[0] : 1;
    bool iguals = true;
    for (uint32_t i = 1; i < n; i++) iguals &= d->BitsPerSample[i] == bits;
    if (!iguals || (bits != 8 && bits != 16 && bits != 32 && bits != 64)) {
        std::string text;
        for (uint32_t i = 0; i < (n ? n : 1); i++) text += (i ? ", " : "") + std::to_string(n ? d->BitsPerSample[i] : 1);
        MostraMissatgeErrorId(kMsgBitsIllegiblesTIFF, nom, text.c_str());
        return 1;
    }
    return 0;
}

size_t DonaMidaBlocTIFF(const DIRECTORI_TIFF *d, uint32_t index)
{
    FormaBlocTIFF f;
    if (!DonaFormaBlocTIFF(d, index, &f)) return 0;
    const uint64_t mida = MidaBlocTIFF(f);
    return mida <= MaximDescomprimitTIFF(d->Compression, f.bytes) ? (size_t)mida : 0;
}

int LlegeixBlocTIFF(const char *nom, const DIRECTORI_TIFF *d, uint32_t index, uint8_t *sortida, size_t mida)
{
    FormaBlocTIFF f;
    if (!nom || !d) return 1;
    if (!DonaFormaBlocTIFF(d, index, &f) || d->BlocsMesEnllaDe4GB) {
        MostraMissatgeErrorId(kMsgTipusRasterTIFF);
        return 1;
    }
    const uint64_t esperat = MidaBlocTIFF(f);
    const uint16_t compressio = (uint16_t)d->Compression;
    if (!CompressioDescodificadaTIFF(compressio)) {
        MostraMissatgeErrorId(kMsgCompressioTIFF, (int)compressio);
        return 1;
    }
    // A byte count that could not hold the block, or that runs past the end of the file, is a lie: the
    // file is damaged (checked first, as DonaMidaBlocTIFF gives such a block no size).
    if (esperat && esperat > MaximDescomprimitTIFF(d->Compression, f.bytes)) {
        MostraMissatgeErrorId(kMsgLlegintBlocTIFF, nom);
        return 1;
    }
    if (!sortida || !esperat || esperat > mida) {
        MostraMissatgeErrorId(kMsgTipusRasterTIFF);
        return 1;
    }
    FILE *fitxer = ObreFitxer(nom, "rb");
    if (!fitxer) {
        MostraMissatgeErrorId(kMsgNoPotObrirBlocTIFF, nom);
        return 1;
    }
    std::vector<uint8_t> bloc;
    bool llegit = _fseeki64(fitxer, 0, SEEK_END) == 0;
    const int64_t mida_fitxer = llegit ? _ftelli64(fitxer) : -1;
    llegit = mida_fitxer >= 0 && uint64_t(f.offset) + f.bytes <= uint64_t(mida_fitxer) &&
             _fseeki64(fitxer, f.offset, SEEK_SET) == 0;
    if (llegit) {
        bloc.resize(f.bytes);
        llegit = fread(bloc.data(), 1, f.bytes, fitxer) == f.bytes;
    }
    fclose(fitxer);
    if (!llegit) {
        MostraMissatgeErrorId(kMsgLlegintBlocTIFF, nom);
        return 1;
    }
    FontBytesTIFF font{nullptr, bloc.data(), bloc.size(), 0};
    bool ok = true;
    if (compressio == 1)
        memcpy(sortida, bloc.data(), (size_t)esperat);
    else if (compressio == 32773)
        ok = PackBitsExacteTIFF(font, sortida, (uint32_t)esperat, nullptr);
    else {
        bool mida_erronia;
        ok = DeflateTIFF(font, sortida, (uint32_t)esperat, f.bytes, &mida_erronia) == 0;
    }
    if (!ok) {
        MostraMissatgeErrorId(kMsgDadesComprimidesTIFF);
        return 1;
    }
    if ((compressio == 8 || compressio == 32946) && (d->Predictor == 2 || d->Predictor == 3)) {
        PARAMETRES_PREDICTOR_TIFF p{d->Predictor, (uint32_t)f.mostres_fila, (uint32_t)f.bytes_mostra,
                                    (uint32_t)f.mostres_pixel, nullptr, d->OrdreBytes};
        DesfesPredictorBlocTIFF(sortida, (size_t)esperat, &p);
    }
    // Values in the order of the platform, as the rest of the program reads them.
    if (d->OrdreBytes == TIFF_BIG_ENDIAN && f.bytes_mostra > 1) GiraOrdreTIFF(sortida, (size_t)esperat, f.bytes_mostra);
    return 0;
}
