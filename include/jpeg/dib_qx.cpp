// Device-independent bitmaps and their ".bmp" files: see dib_qx.h. Every size taken from a header is checked
// against the block that holds it before a byte is read through it.
#include "jpeg/dib_qx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "general/aleator.h"
#include "general/copiafit.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"

namespace {

constexpr uint32_t kCapcaleraOS2 = 12;
constexpr uint32_t kCapcaleraWindows = 40;
constexpr uint32_t kCapcaleraFitxer = 14;
constexpr size_t kTrosLectura = 32768;

// Both header forms start with their own 32-bit size, so this field can be read before the form is
// known. The three accessors below depend on it, because the OS/2 form keeps its sizes in 16-bit
// fields at other offsets.
bool EsOS2(const BITMAPINFOHEADER *c) { return c->biSize == kCapcaleraOS2; }

int32_t Amplada(const BITMAPINFOHEADER *c)
{
    return EsOS2(c) ? reinterpret_cast<const BITMAPCOREHEADER *>(c)->bcWidth : c->biWidth;
}
int32_t Alcada(const BITMAPINFOHEADER *c)
{
    return EsOS2(c) ? reinterpret_cast<const BITMAPCOREHEADER *>(c)->bcHeight : c->biHeight;
}
int Bits(const BITMAPINFOHEADER *c)
{
    return EsOS2(c) ? reinterpret_cast<const BITMAPCOREHEADER *>(c)->bcBitCount : c->biBitCount;
}

// Bytes of the block that holds a DIB of these operations or of the caller (0 when unknown).
size_t MidaBloc(const void *dib)
{
    HGLOBAL h = GlobalHandle(dib);
    return h ? size_t(GlobalSize(h)) : 0;
}

// Returns the locked address and drops the handle; MidaBloc and AlliberaDIB get it back through
// GlobalHandle. Null means that the size does not fit or that the allocation or the lock failed,
// and the caller gives the message.
BITMAPINFOHEADER *Reserva(UINT flags, uint64_t bytes)
{
    if (bytes > SIZE_MAX) return nullptr;
    HGLOBAL h = GlobalAlloc(flags, SIZE_T(bytes));
    if (!h) return nullptr;
    auto *p = static_cast<BITMAPINFOHEADER *>(GlobalLock(h));
    if (!p) GlobalFree(h);
    return p;
}

void PosaU32(unsigned char *b, uint32_t v)
{
    // Lowest byte first, as the file format wants, whatever the byte order or alignment in memory.
    for (int i = 0; i < 4; i++) b[i] = uint8_t(v >> (8 * i));
}

// The 14-byte file header.
void CapcaleraFitxer(unsigned char *b, uint32_t mida, uint32_t desplacament)
{
    b[0] = 'B';
    b[1] = 'M';
    PosaU32(b + 2, mida);
    PosaU32(b + 6, 0);
    PosaU32(b + 10, desplacament);
}

// A new 24-bit DIB of the header of dib with another size; rows of the new width, zeroed.
BITMAPINFOHEADER *Nou24Bits(const BITMAPINFOHEADER *dib, UINT flags, int32_t amplada, int32_t alcada, uint32_t *fila)
{
    *fila = DonaAmpladaFilaDIB(amplada, 24);
    const uint64_t imatge = uint64_t(*fila) * uint64_t(alcada);
    // The zeroed block also leaves the padding at the end of the rows at 0, since the callers
    // write pixels and not padding.
    BITMAPINFOHEADER *nou = Reserva(flags | GMEM_ZEROINIT, kCapcaleraWindows + imatge);
    if (!nou) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    // The copy carries over fields such as the resolution; those that describe size, depth,
    // compression and colours are then set again. The size goes back to 40 because no more than
    // that is copied from a longer header, and the pixels start right after it.
    memcpy(nou, dib, kCapcaleraWindows);
    nou->biSize = kCapcaleraWindows;
    nou->biWidth = amplada;
    nou->biHeight = alcada;
    nou->biBitCount = 24;
    nou->biCompression = 0;
    nou->biClrUsed = 0;
    // Left from a palette picture, colours important would count a table that a 24-bit DIB does not have,
    // and the file written from it would place its bits after that table.
    nou->biClrImportant = 0;
    // An image of 4 GB or more cannot be expressed in the field, which then holds 0.
    nou->biSizeImage = imatge > UINT32_MAX ? 0 : uint32_t(imatge);
    return nou;
}

// The pixels of a Windows-form 24-bit DIB, when its rows are within its block (a block of unknown size is
// the caller's word).
const unsigned char *Pixels24(const BITMAPINFOHEADER *dib, uint32_t *fila)
{
    // These cases return null without a message, while a negative height or rows beyond the block
    // are reported with message 251.
    if (!dib || EsOS2(dib) || dib->biBitCount != 24 || dib->biWidth <= 0) return nullptr;
    if (dib->biHeight < 0) {
        MostraMissatgeErrorId(251);
        return nullptr;
    }
    *fila = DonaAmpladaFilaDIB(dib->biWidth, 24);
    // Computed in 64 bits, so a large width and height cannot wrap round to a size that seems to
    // fit.
    const uint64_t necessari = uint64_t(dib->biSize) + uint64_t(*fila) * uint64_t(dib->biHeight);
    const size_t bloc = MidaBloc(dib);
    if (bloc && necessari > bloc) {
        MostraMissatgeErrorId(251);
        return nullptr;
    }
    return reinterpret_cast<const unsigned char *>(dib) + dib->biSize;
}

} // namespace

// Bytes of a row padded to a multiple of 4. A 24-bit row of 5 pixels has 15 bytes and takes 16; a
// 1-bit row of 33 pixels has 5 and takes 8. The result is 0 for a negative width, another depth or
// a row that does not fit in 32 bits.
uint32_t DonaAmpladaFilaDIB(int32_t amplada, int bits)
{
    if (amplada < 0) return 0;
    uint64_t w = uint64_t(amplada), bytes;
    switch (bits) {
    case 1: bytes = (w + 7) / 8; break;
    case 4: bytes = (w + 1) / 2; break;
    case 8: bytes = w; break;
    case 24: bytes = 3 * w; break;
    default: return 0;
    }
    bytes = (bytes + 3) & ~uint64_t(3);
    return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

// Rows here are padded to 2 bytes instead of 4: 17 pixels need 3 bytes and take 4. A width of 0 or
// less gives 0.
uint32_t DonaAmpladaFilaMonocrom(int32_t amplada)
{
    uint32_t b = amplada > 0 ? (uint32_t(amplada) + 7) / 8 : 0;
    return (b + 1) & ~1u;
}

// Integer division drops the remainder towards zero, so 15 gives 8 and 7 gives 0.
int32_t ArrodoneixAMultipleDe8(int32_t n) { return n / 8 * 8; }

// Entries of the colour table. The larger of colours used and colours important counts, the latter
// limited to what the depth can index; 0 stands for the full table. An 8-bit DIB with 16 colours
// used has 16 entries, with both fields 0 it has 256. Colours used is not limited here, so callers
// compare the resulting offset with the block before reading through it.
uint32_t DonaNombreColorsDIB(const BITMAPINFOHEADER *c)
{
    const int bits = Bits(c);
    const uint64_t potencia = bits < 32 ? uint64_t(1) << bits : 0;
    uint64_t n = 0;
    if (EsOS2(c)) n = bits == 24 ? 0 : potencia;
    else if (c->biSize >= 36) n = std::max<uint64_t>(c->biClrUsed, std::min<uint64_t>(potencia, c->biClrImportant));
    if (n == 0 && bits != 24) n = potencia;
    if (bits == 24 && !(c->biSize >= 36)) n = 0;
    return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

// OS/2 entries take 3 bytes and Windows entries 4, so 256 colours make 768 or 1024 bytes.
uint32_t DonaMidaPaletaDIB(const BITMAPINFOHEADER *c)
{
    const uint64_t m = uint64_t(DonaNombreColorsDIB(c)) * (EsOS2(c) ? 3 : 4);
    return m > UINT32_MAX ? UINT32_MAX : uint32_t(m);
}

// Loads what follows the 14-byte file header into one global block: information header, colour
// table and pixels. The caller owns the block and releases it with AlliberaDIB. The offset of the
// bits in the file header is not used; the other functions here work it out from the header and
// the table size.
BITMAPINFOHEADER *LlegeixBMPEnMemoria(const char *nom, UINT flags)
{
    if (!nom) return nullptr;
    ConnectaRecursXarxa(nom);
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return nullptr;
    }
    unsigned char capcalera[kCapcaleraFitxer];
    if (fread(capcalera, 1, sizeof capcalera, f) != sizeof capcalera || capcalera[0] != 'B' || capcalera[1] != 'M') {
        fclose(f);
        MostraMissatgeErrorId(141);
        return nullptr;
    }
    // A file with nothing after its header gives 0 here, so nothing is allocated and the question
    // below is asked with size 0.
    int64_t mida = DonaMidaFitxerObert(f) - int64_t(kCapcaleraFitxer);
    BITMAPINFOHEADER *dib = mida > 0 ? Reserva(flags, uint64_t(mida)) : nullptr;
    // Measured again on a Yes; with the boxes silenced the question counts as Yes, so a size that the new
    // measure does not change is not tried again.
    while (!dib) {
        const std::string text = FormataMissatge(144, (unsigned long)(mida > 0 ? mida : 0));
        if (MostraCaixaMissatge(GetActiveWindow(), text.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONQUESTION, IDYES) !=
            IDYES) {
            fclose(f);
            return nullptr;
        }
        const int64_t nova = DonaMidaFitxerObert(f) - int64_t(kCapcaleraFitxer);
        if (nova == mida || nova <= 0) {
            fclose(f);
            MostraMissatgeErrorId(264);
            return nullptr;
        }
        mida = nova;
        dib = Reserva(flags, uint64_t(mida));
    }
    HCURSOR anterior = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    unsigned char *p = reinterpret_cast<unsigned char *>(dib);
    uint64_t resta = uint64_t(mida);
    // Read in pieces of 32768 bytes; on a short read, message 23 receives the bytes still missing,
    // counted from the start of the failed piece.
    while (resta > 0) {
        const size_t n = size_t(std::min<uint64_t>(resta, kTrosLectura));
        if (fread(p, 1, n, f) != n) {
            SetCursor(anterior);
            fclose(f);
            MostraMissatgeErrorId(23, (unsigned long)resta);
            AlliberaDIB(dib);
            return nullptr;
        }
        p += n;
        resta -= n;
    }
    fclose(f);
    SetCursor(anterior);
    // A header that does not fit the block is no DIB either.
    if (uint64_t(mida) < 4 || (dib->biSize < 16 && dib->biSize != kCapcaleraOS2) || dib->biSize > uint64_t(mida)) {
        AlliberaDIB(dib);
        return nullptr;
    }
    return dib;
}

HBITMAP CreaBitmapDesDeBMP(HDC hdc, const char *nom, UINT flags)
{
    BITMAPINFOHEADER *dib = LlegeixBMPEnMemoria(nom, flags);
    if (!dib) return nullptr;
    // The pixels follow the header and the colour table. The offset is compared with the block
    // before a pointer is made from it, because the colour count comes from the file.
    const uint64_t desplacament = uint64_t(dib->biSize) + DonaMidaPaletaDIB(dib);
    HBITMAP b = nullptr;
    if (desplacament <= MidaBloc(dib))
        b = CreateDIBitmap(hdc, dib, CBM_INIT, reinterpret_cast<const unsigned char *>(dib) + desplacament,
                           reinterpret_cast<const BITMAPINFO *>(dib), DIB_RGB_COLORS);
    // CreateDIBitmap has copied the pixels into the bitmap, so the block can go; the caller owns
    // the bitmap.
    AlliberaDIB(dib);
    return b;
}

namespace {

// Writes the file header, the information header with its table and the bits; 0 done, 1 after the message.
int Escriu(const char *nom, const unsigned char *capcalera_fitxer, const void *capcalera, size_t mida_capcalera,
           const void *bits, uint64_t bytes_bits)
{
    FILE *f = ObreFitxer(nom, "wb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    // The && stops at the first failed write, and the loop below does not start once be is false.
    bool be = fwrite(capcalera_fitxer, 1, kCapcaleraFitxer, f) == kCapcaleraFitxer &&
              fwrite(capcalera, 1, mida_capcalera, f) == mida_capcalera;
    const unsigned char *p = static_cast<const unsigned char *>(bits);
    for (uint64_t resta = bytes_bits; be && resta > 0;) {
        const size_t n = size_t(std::min<uint64_t>(resta, 1u << 20));
        be = fwrite(p, 1, n, f) == n;
        p += n;
        resta -= n;
    }
    // Buffered bytes may reach the disk only at the close, so its result counts as a write too.
    // After a failure the partial file stays on disk.
    if (fclose(f) != 0) be = false;
    if (!be) {
        MostraMissatgeErrorId(40, nom);
        return 1;
    }
    return 0;
}

} // namespace

// Here the header with its table and the bits are separate: the table must follow c directly in
// memory, while bits may be anywhere. In the Windows form biSizeImage decides how many bytes are
// written, so the caller must have set it; 0 writes a file without pixels.
int EscriuBMP(const char *nom, const BITMAPINFOHEADER *c, const void *bits)
{
    const uint32_t entrades = DonaNombreColorsDIB(c);
    unsigned char capcalera[kCapcaleraFitxer];
    if (EsOS2(c)) {
        // 26 is the file header of 14 bytes plus the OS/2 header of 12. The file header is written
        // from its own array, so the piece taken from c is the offset less 14.
        const uint64_t desplacament = 26 + 3 * uint64_t(entrades);
        const uint64_t imatge = uint64_t(DonaAmpladaFilaDIB(Amplada(c), Bits(c))) * uint64_t(uint16_t(Alcada(c)));
        const uint64_t mida = desplacament + imatge;
        CapcaleraFitxer(capcalera, mida > UINT32_MAX ? 0 : uint32_t(mida), uint32_t(desplacament));
        return Escriu(nom, capcalera, c, size_t(desplacament - kCapcaleraFitxer), bits, imatge);
    }
    // 54 is 14 plus 40; with 256 colours the bits start at 54 + 1024 = 1078. A total that does not
    // fit in 32 bits is written as 0.
    const uint64_t desplacament = 54 + 4 * uint64_t(entrades);
    const uint64_t mida = desplacament + c->biSizeImage;
    CapcaleraFitxer(capcalera, mida > UINT32_MAX ? 0 : uint32_t(mida), uint32_t(desplacament));
    return Escriu(nom, capcalera, c, size_t(desplacament - kCapcaleraFitxer), bits, c->biSizeImage);
}

// Unlike EscriuBMP, this takes a DIB whose header, table and pixels are one block. In the Windows
// form bytes_imatge counts only when biSizeImage is 0, and the size in the file header is then
// left at 0.
int EscriuDIBComBMP(const char *nom, const BITMAPINFOHEADER *dib, uint64_t bytes_imatge)
{
    const uint32_t entrades = DonaNombreColorsDIB(dib);
    unsigned char capcalera[kCapcaleraFitxer];
    uint64_t desplacament, imatge, mida;
    if (EsOS2(dib)) {
        desplacament = 26 + 3 * uint64_t(entrades);
        imatge = uint64_t(DonaAmpladaFilaDIB(Amplada(dib), Bits(dib))) * uint64_t(uint16_t(Alcada(dib)));
        mida = desplacament + imatge;
        if (mida > UINT32_MAX) mida = 0;
    } else {
        desplacament = 54 + 4 * uint64_t(entrades);
        imatge = dib->biSizeImage ? dib->biSizeImage : bytes_imatge;
        mida = dib->biSizeImage ? desplacament + imatge : 0;
        if (mida > UINT32_MAX) mida = 0;
    }
    // The DIB is one block: what is written of it must be inside it.
    const size_t bloc = MidaBloc(dib);
    // Bytes of the block to be written. An 8-bit picture of 100 x 50 with a full table gives 1078
    // - 14 + 5000 = 6064. The check comes before Escriu opens the file for writing, so a refused
    // DIB does not touch it.
    const uint64_t total = desplacament - kCapcaleraFitxer + imatge;
    if (bloc && total > bloc) {
        MostraMissatgeErrorId(40, nom);
        return 1;
    }
    CapcaleraFitxer(capcalera, uint32_t(mida), desplacament > UINT32_MAX ? 0 : uint32_t(desplacament));
    // The whole DIB goes as the bits, with an empty header piece, since its parts are already
    // contiguous.
    return Escriu(nom, capcalera, dib, 0, dib, total);
}

// Turns a 1-bit or 8-bit Windows DIB, the latter plain or run-length coded, into a new 24-bit one;
// the source is left as it was. A DIB that already has 24 bits gives null, so callers must test
// the depth first, as GiraDIB does. Other depths and compressions give message 508.
BITMAPINFOHEADER *ConverteixDIBA24Bits(const BITMAPINFOHEADER *dib, UINT flags)
{
    if (!dib || EsOS2(dib) || dib->biBitCount == 24) return nullptr;
    if (dib->biHeight < 0 || dib->biWidth < 0) {
        MostraMissatgeErrorId(251);
        return nullptr;
    }
    if (dib->biCompression != 0 && dib->biCompression != 1) {
        MostraMissatgeErrorId(508);
        return nullptr;
    }
    if (dib->biBitCount == 4 || (dib->biBitCount != 1 && dib->biBitCount != 8)) {
        MostraMissatgeErrorId(508);
        return nullptr;
    }
    const int32_t w = dib->biWidth, h = dib->biHeight;
    const bool rle = dib->biCompression == 1;
    if (rle && dib->biBitCount != 8) {
        MostraMissatgeErrorId(508);
        return nullptr;
    }
    // The table and the rows are read only within the block: a count of colours used or an image size
    // beyond it is a corrupt DIB, not a licence to read past it.
    const uint32_t colors = DonaNombreColorsDIB(dib);
    const uint64_t inici = uint64_t(dib->biSize) + 4 * uint64_t(colors);
    const size_t bloc = MidaBloc(dib);
    const uint32_t fila_origen = DonaAmpladaFilaDIB(w, dib->biBitCount);
    // Coded rows have no fixed length, so their extent is biSizeImage. With 0 there, the first
    // code read finds no bytes and the picture is refused.
    const uint64_t bits = rle ? dib->biSizeImage : uint64_t(fila_origen) * uint64_t(h);
    if (bloc && inici + bits > bloc) {
        MostraMissatgeErrorId(251);
        return nullptr;
    }
    uint32_t fila;
    BITMAPINFOHEADER *nou = Nou24Bits(dib, flags, w, h, &fila);
    if (!nou) return nullptr;
    const unsigned char *taula = reinterpret_cast<const unsigned char *>(dib) + dib->biSize;
    const unsigned char *origen = reinterpret_cast<const unsigned char *>(dib) + inici;
    unsigned char *desti = reinterpret_cast<unsigned char *>(nou) + kCapcaleraWindows;
    // A table entry is blue, green, red and a spare byte, so its first three bytes are already a
    // 24-bit pixel. An index beyond the table gives white instead of a read past it.
    auto color = [&](uint32_t index, unsigned char *p) {
        if (index < colors) memcpy(p, taula + 4 * size_t(index), 3);
        else memset(p, 255, 3);
    };
    if (dib->biBitCount == 1) {
        for (int32_t y = 0; y < h; y++) {
            const unsigned char *s = origen + size_t(y) * fila_origen;
            unsigned char *d = desti + size_t(y) * fila;
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
            for (int32_t x = 0; x < w; x++) color((s[x / 8] >> (7 - x % 8)) & 1, d + 3 * size_t(x));
        }
        return nou;
    }
    // Holds the indices of one decoded row. The extra element keeps the vector non-empty when the
    // width is 0.
    std::vector<unsigned char> escrit(size_t(w) + 1);
    const unsigned char *s = origen, *fi = origen + bits;
    bool fi_imatge = false;
    for (int32_t y = 0; y < h; y++) {
        // A plain row is read in place; a coded one is decoded into escrit, and index then points
        // there.
        const unsigned char *index = s;
        if (rle) {
            // A row is complete once it has its width of pixels; the end-of-line mark that follows it is
            // skipped. A mark before the width fills the row with index 0, the end-of-bitmap mark every row
            // left; a run that would go past the row, or past the bits, is refused.
            memset(escrit.data(), 0, escrit.size());
            if (y > 0 && fi - s >= 2 && s[0] == 0 && s[1] == 0) s += 2;
            int32_t x = 0;
            bool be = true;
            while (be && !fi_imatge && x < w) {
                if (fi - s < 2) {
                    be = false;
                    break;
                }
                // Codes are pairs of bytes. With the first above 0, the second is an index to
                // repeat that many times; with the first 0, the second is a mark (0 to 2) or the
                // count of indices that follow as they are.
                const unsigned n = s[0], v = s[1];
                s += 2;
                if (n > 0) {
                    if (int64_t(n) > int64_t(w - x)) be = false;
                    else {
                        memset(&escrit[size_t(x)], int(v), n);
                        x += int32_t(n);
                    }
                } else if (v == 0) {
                    break;
                } else if (v == 1) {
                    // The flag outlives the row: later rows skip the decoding and keep the zeros
                    // put in by memset, so they take colour 0 of the table.
                    fi_imatge = true;
                } else if (v == 2) {
                    be = false; // a delta: no writer we read makes one
                } else {
                    if (int64_t(v) > int64_t(w - x) || fi - s < int64_t(v)) be = false;
                    else {
                        memcpy(&escrit[size_t(x)], s, v);
                        x += int32_t(v);
                        // Literal indices are padded to an even count: 3 of them advance s by 4.
                        // The minimum keeps s from passing fi when the last padding byte is
                        // absent.
                        s += std::min<int64_t>(v + (v & 1), fi - s);
                    }
                }
            }
            if (!be) {
                MostraMissatgeErrorId(251);
                AlliberaDIB(nou);
                return nullptr;
            }
            index = escrit.data();
        } else {
            s += fila_origen;
        }
        unsigned char *d = desti + size_t(y) * fila;
        for (int32_t x = 0; x < w; x++) color(index[x], d + 3 * size_t(x));
    }
    return nou;
}

// Copies columns x0 to x1 - 1 and rows y0 to y1 - 1, the rows counted in stored order, from the
// bottom. Upper limits beyond the picture are cut back: x0 = 2 and x1 = 10 on a width of 8 give 6
// columns. An empty area returns null without a message.
BITMAPINFOHEADER *RetallaDIB(const BITMAPINFOHEADER *dib, UINT flags, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    uint32_t fila_origen;
    const unsigned char *origen = Pixels24(dib, &fila_origen);
    if (!origen) return nullptr;
    x1 = std::min<int32_t>(x1, dib->biWidth);
    y1 = std::min<int32_t>(y1, dib->biHeight);
    // An origin before the first column or row would read before the pixels.
    if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0) return nullptr;
    uint32_t fila;
    BITMAPINFOHEADER *nou = Nou24Bits(dib, flags, x1 - x0, y1 - y0, &fila);
    if (!nou) return nullptr;
    unsigned char *desti = reinterpret_cast<unsigned char *>(nou) + kCapcaleraWindows;
    for (int32_t r = 0; r < y1 - y0; r++)
        memcpy(desti + size_t(r) * fila, origen + size_t(y0 + r) * fila_origen + 3 * size_t(x0), 3 * size_t(x1 - x0));
    return nou;
}

BITMAPINFOHEADER *AmpliaDIB(const BITMAPINFOHEADER *dib, UINT flags, int32_t k)
{
    if (k < 1) return nullptr;
    uint32_t fila_origen;
    const unsigned char *origen = Pixels24(dib, &fila_origen);
    if (!origen) return nullptr;
    // Multiplied in 64 bits, so that the comparison with INT32_MAX sees the true product.
    const int64_t w = int64_t(dib->biWidth) * k, h = int64_t(dib->biHeight) * k;
    if (w > INT32_MAX || h > INT32_MAX) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    uint32_t fila;
    BITMAPINFOHEADER *nou = Nou24Bits(dib, flags, int32_t(w), int32_t(h), &fila);
    if (!nou) return nullptr;
    unsigned char *desti = reinterpret_cast<unsigned char *>(nou) + kCapcaleraWindows;
    // Each source row is widened once, repeating its pixels k times, and the finished row is then
    // copied k - 1 times below it in memory.
    for (int32_t y = 0; y < dib->biHeight; y++) {
        unsigned char *d = desti + size_t(y) * size_t(k) * fila;
        const unsigned char *s = origen + size_t(y) * fila_origen;
        for (int32_t x = 0; x < dib->biWidth; x++)
            for (int32_t c = 0; c < k; c++) memcpy(d + 3 * (size_t(x) * size_t(k) + size_t(c)), s + 3 * size_t(x), 3);
        for (int32_t c = 1; c < k; c++) memcpy(d + size_t(c) * fila, d, fila);
    }
    // With k times the pixels and the resolution divided by k, the printed size stays about the
    // same; the division drops the remainder.
    nou->biXPelsPerMeter = dib->biXPelsPerMeter / k;
    nou->biYPelsPerMeter = dib->biYPelsPerMeter / k;
    return nou;
}

// Takes null, which lets callers release an optional DIB without a test. The unlock pairs with the
// GlobalLock in Reserva and comes before the free.
void AlliberaDIB(BITMAPINFOHEADER *dib)
{
    if (!dib) return;
    HGLOBAL h = GlobalHandle(dib);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

namespace {

// Rounds to nine decimals, so the cosine of a right angle, about 6e-17 in floating point, becomes
// exactly 0 and quarter turns do not drift across pixel limits.
double Arrodoneix9(double v) { return ArrodoneixMeitatsEnfora(v * 1e9) * 1e-9; }

} // namespace

// Makes a strip as long as the line by repeating the pattern, not by scaling it; the height does
// not change. It also hands back the line's angle, which GiraDIBAngle needs afterwards. angle must
// not be null, and it is left unset when the arguments or the DIB are refused first.
BITMAPINFOHEADER *EstiraDIBAlLlargDeLinia(const BITMAPINFOHEADER *dib, const POINT *p1, const POINT *p2, double *angle,
                                         UINT flags, uint16_t opcions)
{
    if (!p1 || !p2 || !dib) return nullptr;
    uint32_t fila_origen;
    const unsigned char *origen = Pixels24(dib, &fila_origen);
    if (!origen) return nullptr;
    const int32_t w = dib->biWidth;
    if (w < 1) return nullptr;
    // Screen y grows downwards, so it is subtracted the other way round and a line that rises on
    // screen has a positive angle.
    const double dx = double(p2->x) - double(p1->x), dy = double(p1->y) - double(p2->y);
    // Bits 4 to 7 ask for a fixed number of repetitions, which overrides the line's length.
    // Otherwise bits 8 and 9 multiply that length: 2 doubles it, 3 makes it 2.5 times, and 0 or 1
    // leave it.
    const int k = (opcions >> 4) & 0xF;
    const int f = (opcions >> 8) & 3;
    const double factor = f == 3 ? 2.5 : f == 2 ? 2 : 1;
    const double longitud = k ? double(w) * k : std::sqrt(dx * dx + dy * dy) * factor;
    double escala = 1;
    *angle = 0;
    // With both points equal there is no direction: the angle stays 0 and the result is one copy
    // of the pattern, whatever the repetitions asked for.
    if (dx != 0 || dy != 0) {
        *angle = std::atan2(dy, dx);
        escala = longitud / double(w);
    }
    // A pattern 30 wide on a line from (0, 0) to (30, 40) has length 50 and scale 50 / 30, so t is
    // 50. The upper limit keeps three bytes per pixel within 32 bits.
    const double t = ArrodoneixMeitatsEnfora(double(w) * escala);
    if (t < 1 || t > INT32_MAX / 3) return nullptr;
    uint32_t fila;
    BITMAPINFOHEADER *nou = Nou24Bits(dib, flags, int32_t(t), dib->biHeight, &fila);
    if (!nou) return nullptr;
    unsigned char *desti = reinterpret_cast<unsigned char *>(nou) + kCapcaleraWindows;
    // Whole copies of the pattern, then the head of one more.
    const size_t bytes_patro = 3 * size_t(w), total = 3 * size_t(t);
    for (int32_t y = 0; y < dib->biHeight; y++) {
        unsigned char *d = desti + size_t(y) * fila;
        const unsigned char *s = origen + size_t(y) * fila_origen;
        // For that example the row takes 150 bytes: a full copy of 90, then the first 60 of the
        // next.
        for (size_t fet = 0; fet < total;) {
            const size_t n = std::min(bytes_patro, total - fet);
            memcpy(d + fet, s, n);
            fet += n;
        }
    }
    return nou;
}

// Bilinear mix of the four pixels around (x, y), with y measured from the bottom and pixel centres
// at halves. The picture must have at least one column and one row.
void InterpolaPixelDIB(unsigned char *pixel, const unsigned char *bits, double x, double y, int32_t amplada,
                       int32_t alcada, uint32_t fila)
{
    const double yd = double(alcada) - y; // from the top
    // Gives the pixel whose centre lies just before v: 3.7 gives 3 and 3.2 gives 2. The weight is
    // the distance from that centre, 0.2 and 0.7 here.
    auto referencia = [](double v) { return v - std::floor(v) > 0.5 ? std::floor(v) : std::floor(v) - 1; };
    double o = referencia(x), g = referencia(yd);
    const double u = x - o - 0.5, v = yd - g - 0.5;
    // Keeps the pair of columns and the pair of rows inside the picture; the minimums below cover
    // a side of a single pixel, where both fall on the same one.
    o = std::clamp(o, 0.0, double(std::max(amplada - 2, 0)));
    g = std::clamp(g, 0.0, double(std::max(alcada - 2, 0)));
    const int32_t c0 = int32_t(o), c1 = std::min(c0 + 1, amplada - 1);
    const int32_t f0 = int32_t(g), f1 = std::min(f0 + 1, alcada - 1);
    // Rows from the top, stored from the bottom.
    auto a = [&](int32_t c, int32_t f) { return bits + size_t(alcada - 1 - f) * fila + 3 * size_t(c); };
    for (int b = 0; b < 3; b++) {
        const double r = a(c0, f0)[b], t = a(c1, f0)[b], d = a(c0, f1)[b], e = a(c1, f1)[b];
        // Four equal values pass unchanged, with no arithmetic. Otherwise 10, 20, 30 and 40 with
        // both weights 0.5 give 10 + 5 + 10 + 0 = 25.
        if (r == t && r == d && r == e) pixel[b] = uint8_t(r);
        else pixel[b] = uint8_t(std::clamp(ArrodoneixMeitatsEnfora(r + u * (t - r) + v * (d - r) + u * v * (r + e - t - d)), 0.0, 255.0));
    }
}

// Rotates about the origin, counter-clockwise as displayed because rows are stored from the
// bottom. The size of the result is found by rotating the outline forwards; its pixels are then
// filled by rotating each one back into the source, which leaves no holes.
BITMAPINFOHEADER *GiraDIBAngle(const BITMAPINFOHEADER *dib, double angle, UINT flags, uint16_t opcions)
{
    uint32_t fila_origen;
    const unsigned char *origen = Pixels24(dib, &fila_origen);
    if (!origen) return nullptr;
    const int32_t W = dib->biWidth, H = dib->biHeight;
    const double c = Arrodoneix9(std::cos(angle)), s = Arrodoneix9(std::sin(angle));
    auto X = [&](double x, double y) { return x * c - y * s; };
    auto Y = [&](double x, double y) { return x * s + y * c; };
    double x0 = 0, x1 = W;
    // For a pattern at least three times as wide as high, the result is measured from one height
    // inside each end, unless bit 0x400 asks for the full width: 300 x 20 is measured from 20 to
    // 280.
    if (!(opcions & 0x400) && !(double(W) < 3.0 * H)) {
        x0 = H;
        x1 = double(W) - H;
    }
    double min_x, max_x, min_y, max_y;
    int64_t nova_w, nova_h;
    // Bit 2 sizes the result to hold the four rotated corners. Without it, just the middle line is
    // measured and corners may be cut off.
    if (opcions & 2) {
        const double px[4] = {X(x0, 0), X(x0, H), X(x1, H), X(x1, 0)}, py[4] = {Y(x0, 0), Y(x0, H), Y(x1, H), Y(x1, 0)};
        min_x = *std::min_element(px, px + 4);
        max_x = *std::max_element(px, px + 4);
        min_y = *std::min_element(py, py + 4);
        max_y = *std::max_element(py, py + 4);
        nova_w = int64_t(max_x - min_x);
        nova_h = int64_t(max_y - min_y);
    } else {
        const double mig = double(H / 2);
        const double ax = X(x0, mig), bx = X(x1, mig), ay = Y(x0, mig), by = Y(x1, mig);
        min_x = std::min(ax, bx);
        max_x = std::max(ax, bx);
        min_y = std::min(ay, by);
        max_y = std::max(ay, by);
        nova_w = int64_t(max_x - min_x);
        nova_h = int64_t(max_y - min_y);
        // A span narrower than the pattern's height is widened to it about its centre.
        if (nova_w < H) {
            min_x -= double((H - nova_w) / 2);
            nova_w = H;
        }
        // At angle 0 with H = 20 the middle line has no vertical span: min_y is 10, becomes 0, and
        // the height becomes 20.
        if (nova_h < H) {
            min_y -= double((H - nova_h) / 2);
            nova_h = H;
        }
    }
    if (nova_w < 1 || nova_h < 1 || nova_w > INT32_MAX / 3 || nova_h > INT32_MAX) return nullptr;
    uint32_t fila;
    BITMAPINFOHEADER *nou = Nou24Bits(dib, flags, int32_t(nova_w), int32_t(nova_h), &fila);
    if (!nou) return nullptr;
    unsigned char *desti = reinterpret_cast<unsigned char *>(nou) + kCapcaleraWindows;
    // Bits 4 or 8 choose the nearest pixel instead of the bilinear mix, and so does a side of less
    // than 2 pixels, which has no neighbours to mix.
    const bool proper = (opcions & 0xC) || W < 2 || H < 2;
    for (int64_t j = 0; j < nova_h; j++)
        for (int64_t i = 0; i < nova_w; i++) {
            // The centre of the destination pixel, moved to where the rotated outline lies. The
            // next line applies the inverse rotation, which is the same matrix with the sign of s
            // changed.
            const double PX = double(i) + min_x + 0.5, PY = double(j) + min_y + 0.5;
            double x = PX * c + PY * s, y = PY * c - PX * s;
            if (opcions & 1) {
                x = std::trunc(x);
                y = std::trunc(y);
            }
            unsigned char *d = desti + size_t(j) * fila + 3 * size_t(i);
            // What falls outside the source is painted white; the test also protects the two reads
            // below, which index the source with x and y.
            if (!(x >= 0 && x < W && y >= 0 && y < H)) memset(d, 255, 3);
            else if (proper) memcpy(d, origen + size_t(y) * fila_origen + 3 * size_t(x), 3);
            else InterpolaPixelDIB(d, origen, x, y, W, H, fila_origen);
        }
    return nou;
}

// Converts to 24 bits if needed, lays the pattern along the line and rotates the strip to the
// line's angle. Both steps take the same opcions without conflict: the strip uses bits 4 to 9, the
// rotation bits 0 to 3 and 10. The caller keeps dib and owns the result.
BITMAPINFOHEADER *GiraDIB(const BITMAPINFOHEADER *dib, const POINT *p1, const POINT *p2, UINT flags, uint16_t opcions)
{
    if (!dib || !p1 || !p2) return nullptr;
    BITMAPINFOHEADER *convertit = nullptr;
    if (dib->biBitCount != 24) {
        convertit = ConverteixDIBA24Bits(dib, flags);
        if (!convertit) return nullptr;
        dib = convertit;
    }
    double angle = 0;
    BITMAPINFOHEADER *estirat = EstiraDIBAlLlargDeLinia(dib, p1, p2, &angle, flags, opcions);
    // The strip holds its own copy of the pixels, so the converted DIB is released before the
    // result is tested and does not leak on failure; it is null if dib already had 24 bits.
    AlliberaDIB(convertit);
    if (!estirat) return nullptr;
    BITMAPINFOHEADER *girat = GiraDIBAngle(estirat, angle, flags, opcions);
    AlliberaDIB(estirat);
    return girat;
}
