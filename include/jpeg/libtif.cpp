// The program's own TIFF and BigTIFF directory reader. Only the first image directory is read, and the
// Exif and GPS sub-directories it points to; the next directory is never followed, so a file cannot make
// the reader loop. Every offset, count and size taken from the file is checked against the file's size
// before anything is read at it or allocated for it: a hostile file costs at most its own size.
#include "jpeg/libtif.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/numeric.h"

namespace {

// Goes with kLiniaEntradaTIFF into message 486, which RefusaEntradaTIFF shows when an entry's head
// is refused. Both are plain arguments of that text and no path is ever opened from it.
const char kModulLibtif[] = "..\\..\\..\\..\\..\\include\\tiff\\libtif";
const unsigned kMsgNoPotObrirTIFF = 3, kMsgErrorLlegintTIFF = 20, kMsgErrorTancantTIFF = 26,
               kMsgCorromputTIFF = 101, kMsgMemoriaBytesTIFF = 256, kMsgMancaMemoriaTIFF = 264,
               kMsgInesperatTIFF = 486, kMsgPaletaGranTIFF = 1007, kMsgTextNoValidTIFF = 7650,
               kMsgColorImageTypeMidaTIFF = 7656, kMsgColorImageTypeValorTIFF = 7657,
               kMsgPaletaNoMultipleTIFF = 7659, kMsgCapcaleraTIFF = 7660, kMsgMidaExcessivaTIFF = 9442;
const int kLiniaEntradaTIFF = 2115;
// The fallback answer of DonaTipusDadaBandaTIFF and DonaTipusDadaTIFF: it comes back for a null
// name, an unreadable file, a band with no bit depth, or a depth and format pair that has no code.
// A caller cannot tell it from a real 15.
const int8_t kTipusByteTIFF = 15;

// The numbers are the type codes stored in the file, so the order of the names matters: counting
// on from T_BYTE = 1 gives T_SSHORT 8 and T_DOUBLE 12. The codes 13 to 15 are left out, and
// MidaTipusTIFF gives them size 0.
enum TipusCampTIFF : uint16_t {
    T_BYTE = 1, T_ASCII, T_SHORT, T_LONG, T_RATIONAL, T_SBYTE, T_UNDEFINED, T_SSHORT, T_SLONG, T_SRATIONAL,
    T_FLOAT, T_DOUBLE, T_LONG8 = 16, T_SLONG8, T_IFD8
};

// The open stream, its size and byte order, and whether a read fell short or an offset lay past the end.
struct LectorTIFF {
    FILE *f;
    // Measured once when the reader is built; each bounds check compares against it, so the file
    // must not shrink while it is being read.
    uint64_t mida;
    // TIFF_LITTLE_ENDIAN or TIFF_BIG_ENDIAN, taken from the first two bytes. It must be set before
    // any number is read, since AjuntaBytesTIFF depends on it.
    uint16_t ordre;
    // Set for version 43. It widens counts, offsets and the entry's value field from 4 to 8 bytes
    // and admits the 64-bit types for block tables and sub-directory pointers.
    bool big;
    // Sticky: once set it stays set through later successful reads, so a run of reads can be
    // checked once at its end. Only LlegeixSubdirectoriTIFF puts back the earlier value.
    bool curt;
};

// Bytes of one value of a type (CapValorEnEntradaTIFF); 0 for a type the reader does not know.
unsigned MidaTipusTIFF(uint16_t tipus)
{
    // The 0 for an unknown type matters: LlegeixCapEntradaTIFF refuses such an entry before it
    // divides by this size.
    switch (tipus) {
    case T_BYTE: case T_ASCII: case T_SBYTE: case T_UNDEFINED: return 1;
    case T_SHORT: case T_SSHORT: return 2;
    case T_LONG: case T_SLONG: case T_FLOAT: return 4;
    case T_RATIONAL: case T_SRATIONAL: case T_DOUBLE: case T_LONG8: case T_SLONG8: case T_IFD8: return 8;
    default: return 0;
    }
}

// n bytes at a position, which must lie wholly inside the file; false (and the read marked short) if not.
bool LlegeixBytesTIFF(LectorTIFF &l, uint64_t pos, void *desti, uint64_t n)
{
    // The order of the tests keeps the unsigned subtraction from wrapping: pos is known to be at
    // most the size before it is taken away. In a file of 100 bytes, 8 bytes at 96 fail because 8
    // > 4, while 4 bytes at 96 pass. Each read seeks for itself, so callers need not care where
    // the stream was left.
    if (pos > l.mida || n > l.mida - pos || _fseeki64(l.f, (int64_t)pos, SEEK_SET) != 0 ||
        fread(desti, 1, (size_t)n, l.f) != n) {
        l.curt = true;
        return false;
    }
    return true;
}

// Builds the number arithmetically, so the result does not depend on the byte order of the
// machine. The bytes 01 02 give 513 in a little-endian file and 258 in a big-endian one. n may be
// at most 8, the width of the result.
uint64_t AjuntaBytesTIFF(const LectorTIFF &l, const unsigned char *b, unsigned n)
{
    uint64_t v = 0;
    for (unsigned i = 0; i < n; i++) v = l.ordre == TIFF_BIG_ENDIAN ? (v << 8) | b[i] : v | (uint64_t)b[i] << (8 * i);
    return v;
}

// The scalar readers advance the position and give their failure value when the bytes are not there.
uint64_t LlegeixEnterTIFF(LectorTIFF &l, uint64_t &pos, unsigned n, uint64_t fallada)
{
    // The buffer limits n to 8. The position moves on even after a failed read, so callers must
    // look at l.curt, or recognise the failure value, and not infer success from the position.
    unsigned char b[8];
    bool ok = LlegeixBytesTIFF(l, pos, b, n);
    pos += n;
    return ok ? AjuntaBytesTIFF(l, b, n) : fallada;
}
// A failed 16-bit read gives 0xFFFF, which a file may also hold as a real value; l.curt is what
// tells the two apart.
uint16_t Llegeix16TIFF(LectorTIFF &l, uint64_t &pos) { return (uint16_t)LlegeixEnterTIFF(l, pos, 2, 0xFFFF); }
uint32_t Llegeix32TIFF(LectorTIFF &l, uint64_t &pos) { return (uint32_t)LlegeixEnterTIFF(l, pos, 4, 0xFFFFFFFF); }
uint64_t Llegeix64TIFF(LectorTIFF &l, uint64_t &pos) { return LlegeixEnterTIFF(l, pos, 8, 0xFFFFFFFF); }
double LlegeixDobleTIFF(LectorTIFF &l, uint64_t &pos)
{
    // The bytes are first put in order as an integer and then copied bit for bit into the double;
    // a numeric cast would convert the value instead of reinterpreting it. The infinity given on
    // failure is what the pixel scale and tie point readers test for with isinf.
    unsigned char b[8];
    bool ok = LlegeixBytesTIFF(l, pos, b, 8);
    pos += 8;
    if (!ok) return std::numeric_limits<double>::infinity();
    uint64_t v = AjuntaBytesTIFF(l, b, 8);
    double d;
    memcpy(&d, &v, 8);
    return d;
}
float LlegeixRealTIFF(LectorTIFF &l, uint64_t &pos)
{
    unsigned char b[4];
    bool ok = LlegeixBytesTIFF(l, pos, b, 4);
    pos += 4;
    // The largest finite float stands for a failed read, so here a test for infinity would not
    // notice it; the caller shown checks l.curt instead.
    if (!ok) return 3.4028235e38f;
    uint32_t v = (uint32_t)AjuntaBytesTIFF(l, b, 4);
    float r;
    memcpy(&r, &v, 4);
    return r;
}

// One directory entry: its tag, type and count, and where its values lie (the value field itself when they
// fit in it). `dins` is false when the values would lie past the end of the file.
struct EntradaTIFF {
    uint16_t tag, tipus;
    uint64_t n;
    uint64_t pos;
    uint32_t camp; // the value field as read, low 32 bits
    bool dins;
};

// n values of `mida` bytes each from a position, read as one block and assembled in the file's byte order.
template <typename T>
bool LlegeixVectorTIFF(LectorTIFF &l, uint64_t pos, uint64_t n, unsigned mida, T *desti)
{
    // Dividing the file size, not multiplying the count, keeps n * mida from overflowing before
    // the block is allocated. With a file of 1,000 bytes and 4-byte values, a count above 250 is
    // refused here. mida must not be 0.
    if (n > l.mida / mida) {
        l.curt = true;
        return false;
    }
    std::string bloc((size_t)(n * mida), '\0');
    if (!LlegeixBytesTIFF(l, pos, bloc.data(), n * mida)) return false;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(bloc.data());
    // Each value is widened or cut to T. SHORT values of 2 bytes can thus fill an array of 32-bit
    // offsets, which is how tables given as SHORT or LONG end up in the same field.
    for (uint64_t i = 0; i < n; i++) desti[i] = (T)AjuntaBytesTIFF(l, b + i * mida, mida);
    return true;
}

// The array is zeroed and belongs to the caller, who releases it with free. A count of 0 still
// allocates one element, so a null result means that memory ran out and never that the array was
// empty.
template <typename T>
T *NouVectorTIFF(uint64_t n)
{
    return static_cast<T *>(calloc((size_t)(n ? n : 1), sizeof(T)));
}

// Shows the message and gives the code in one step, so that the readers can return it directly
// from a failed allocation.
int16_t RefusaMemoriaTIFF()
{
    MostraMissatgeErrorId(kMsgMancaMemoriaTIFF);
    return ERROR_ENTRADA_TIFF;
}

// count values of the entry's integer type (each kept as its low bits) into a new array of T, replacing
// the slot's old one. 0, ERROR_POSICIO_TIFF (past the end) or ERROR_ENTRADA_TIFF (memory).
template <typename T>
int16_t LlegeixArrayTIFF(LectorTIFF &l, const EntradaTIFF &e, uint32_t *n_slot, T **slot)
{
    // The slot is emptied before anything can fail: a tag that appears twice replaces its array
    // without a leak, and a failed read leaves null with a count of 0. The new array is stored
    // only once it is completely read.
    free(*slot);
    *slot = nullptr;
    *n_slot = 0;
    // The bounds test comes before the allocation, so a false count cannot ask for more elements
    // than the file has room for.
    if (!e.dins) {
        l.curt = true;
        return ERROR_POSICIO_TIFF;
    }
    T *v = NouVectorTIFF<T>(e.n);
    if (!v) return RefusaMemoriaTIFF();
    if (!LlegeixVectorTIFF(l, e.pos, e.n, MidaTipusTIFF(e.tipus), v)) {
        free(v);
        return ERROR_POSICIO_TIFF;
    }
    *slot = v;
    *n_slot = (uint32_t)e.n;
    return 0;
}

// LlegeixTextTIFF: an ASCII entry into a new text, with room for twice its length when asked.
int16_t LlegeixTextTIFF(LectorTIFF &l, const EntradaTIFF &e, char **slot, bool doble)
{
    // This refusal comes before the old text is freed, so an entry of another type leaves the text
    // already read in place. Failures further down leave the slot null.
    if (e.tipus != T_ASCII || e.n == 0) return ERROR_ENTRADA_TIFF;
    free(*slot);
    *slot = nullptr;
    if (!e.dins) {
        l.curt = true;
        MostraMissatgeErrorId(kMsgTextNoValidTIFF);
        return ERROR_POSICIO_TIFF;
    }
    // The extra byte holds a terminator of our own, since the n bytes of the file need not end in
    // one. For a count of 10 this allocates 11 bytes, or 21 when doubled. The sums cannot
    // overflow, because `dins` already holds the count to the file's size.
    char *t = static_cast<char *>(malloc((size_t)(doble ? 2 * e.n + 1 : e.n + 1)));
    if (!t) return RefusaMemoriaTIFF();
    if (!LlegeixBytesTIFF(l, e.pos, t, e.n)) {
        free(t);
        MostraMissatgeErrorId(kMsgTextNoValidTIFF);
        return ERROR_POSICIO_TIFF;
    }
    t[e.n] = 0;
    *slot = t;
    return 0;
}

// LlegeixValorsMostraTIFF: SHORT, LONG, SSHORT, SLONG, FLOAT or DOUBLE values into a new array of doubles.
int16_t LlegeixValorsMostraTIFF(LectorTIFF &l, const EntradaTIFF &e, uint32_t *n_slot, double **slot)
{
    // Only the integer branch uses this size; floats and doubles have readers of their own because
    // their bits must be reinterpreted.
    unsigned mida = MidaTipusTIFF(e.tipus);
    // libtiff writes the values of 8-bit samples as BYTE (SBYTE): refusing them would refuse its files.
    bool enter = e.tipus == T_SHORT || e.tipus == T_LONG || e.tipus == T_SSHORT || e.tipus == T_SLONG ||
                 e.tipus == T_BYTE || e.tipus == T_SBYTE;
    // A refused type leaves the old array alone, as the slot is only emptied after this test.
    if (e.n == 0 || (!enter && e.tipus != T_FLOAT && e.tipus != T_DOUBLE)) return ERROR_ENTRADA_TIFF;
    free(*slot);
    *slot = nullptr;
    *n_slot = 0;
    if (!e.dins) {
        l.curt = true;
        return ERROR_POSICIO_TIFF;
    }
    double *v = NouVectorTIFF<double>(e.n);
    if (!v) return RefusaMemoriaTIFF();
    uint64_t pos = e.pos;
    // The loop stops at the first short read, and the check after it discards the whole array, so
    // the failure values never reach the record.
    for (uint64_t i = 0; i < e.n && !l.curt; i++) {
        if (e.tipus == T_FLOAT) v[i] = LlegeixRealTIFF(l, pos);
        else if (e.tipus == T_DOUBLE) v[i] = LlegeixDobleTIFF(l, pos);
        else {
            uint64_t x = LlegeixEnterTIFF(l, pos, mida, 0);
            // LlegeixEnterTIFF gives unsigned bits, so the signed types must pass through a signed
            // type of their own width to recover the sign. The byte 0xFF becomes 255 as BYTE and
            // -1 as SBYTE; the two bytes of 0xFFFE become -2 as SSHORT.
            v[i] = e.tipus == T_SHORT || e.tipus == T_LONG || e.tipus == T_BYTE ? (double)x
                   : mida == 1                                                ? (double)(int8_t)x
                   : mida == 2                                                ? (double)(int16_t)x
                                                                              : (double)(int32_t)x;
        }
    }
    if (l.curt) {
        free(v);
        return ERROR_POSICIO_TIFF;
    }
    *slot = v;
    *n_slot = (uint32_t)e.n;
    return 0;
}

// The single value of a count-1 integer entry.
uint64_t ValorUnicTIFF(LectorTIFF &l, const EntradaTIFF &e)
{
    // Reads from a copy of the position, so the entry stays unchanged. `dins` need not be checked
    // first: LlegeixBytesTIFF tests the bounds again, and a failure gives 0 with l.curt set.
    uint64_t pos = e.pos;
    return LlegeixEnterTIFF(l, pos, MidaTipusTIFF(e.tipus), 0);
}

// LlegeixRacionalCurtTIFF: one RATIONAL as the truncated integer quotient; a zero denominator gives 0.
int16_t LlegeixRacionalCurtTIFF(LectorTIFF &l, const EntradaTIFF &e, uint16_t *slot)
{
    // The fraction is lost: 3000000/10000 gives 300, but 727/10 gives 72. The slot is written only
    // when the type and count are right, so otherwise a default stays in place.
    if (e.tipus != T_RATIONAL || e.n != 1) return ERROR_ENTRADA_TIFF;
    uint64_t pos = e.pos;
    // The two initialisers run in the order written, numerator first, as the file stores them.
    uint32_t num = Llegeix32TIFF(l, pos), den = Llegeix32TIFF(l, pos);
    *slot = den ? (uint16_t)(num / den) : 0;
    return 0;
}

// A RATIONAL numerator and denominator at a position.
void LlegeixRacionalTIFF(LectorTIFF &l, uint64_t pos, uint32_t *r, int n)
{
    // r must have room for 2 * n numbers, numerators and denominators alternating. The three
    // rationals of a latitude fill r[0] to r[5].
    for (int i = 0; i < 2 * n; i++) r[i] = Llegeix32TIFF(l, pos);
}

// The Exif or GPS sub-directory, in the classic layout in every file. What it holds is an extra: a broken
// sub-directory ends its own walk and never the main directory's read.
int16_t LlegeixSubdirectoriTIFF(LectorTIFF &l, DIRECTORI_TIFF *d, uint64_t offset, bool gps)
{
    // The mark of short reads is shared with the main directory, so its value is kept here and put
    // back at the end. Without that, a bad Exif or GPS offset would make the whole file count as
    // unreadable.
    const bool curt_abans = l.curt;
    uint64_t pos = offset;
    uint16_t n = Llegeix16TIFF(l, pos);
    int16_t r = 0;
    // An unreadable count, or one of 32768 or more, becomes an empty directory: the loop does not
    // run and the main read goes on.
    if (l.curt || n >= 32768) n = 0;
    for (uint16_t i = 0; i < n && !l.curt; i++) {
        // Each entry's place is worked out from its index and not from where the last read ended,
        // because the cases move p or leave it as they need. Entry 3 begins at offset + 38.
        uint64_t p = offset + 2 + 12ull * i;
        uint16_t tag = Llegeix16TIFF(l, p), tipus = Llegeix16TIFF(l, p);
        uint32_t compte = Llegeix32TIFF(l, p);
        // The last four bytes of the entry have two readings: `camp` is where they lie, for values
        // small enough to be stored there, and `desp` is their content taken as an offset to
        // larger values. Each case has to pick the one that suits its size.
        uint64_t camp = p;
        uint64_t desp = Llegeix32TIFF(l, p);
        if (l.curt) break;
        // Checks the type and count that a tag must have before anything is copied into a field of
        // fixed size. A mismatch sets r, which ends this walk after the switch; fields already
        // filled keep their values.
        auto exigeix = [&](uint16_t t, uint32_t c) {
            if (tipus == t && compte == c) return true;
            r = ERROR_ENTRADA_TIFF;
            return false;
        };
        if (!gps) {
            switch (tag) {
            case 33434:
                if (exigeix(T_RATIONAL, 1)) LlegeixRacionalTIFF(l, desp, d->ExposureTime, 1);
                break;
            case 33437:
                if (exigeix(T_RATIONAL, 1)) LlegeixRacionalTIFF(l, desp, d->FNumber, 1);
                break;
            case 37386:
                if (exigeix(T_RATIONAL, 1)) LlegeixRacionalTIFF(l, desp, d->FocalLength, 1);
                break;
            case 36864:
                // The four characters lie in the entry itself and carry no terminator, so one is
                // added and the field needs at least five bytes. It is added only when the read
                // succeeded.
                if (exigeix(T_UNDEFINED, 4) && LlegeixBytesTIFF(l, camp, d->ExifVersion, 4)) d->ExifVersion[4] = 0;
                break;
            case 36867:
                // Twenty characters do not fit in the value field, so they are read at the offset.
                // The terminator put at index 20 makes the field 21 bytes or longer.
                if (exigeix(T_ASCII, 20) && LlegeixBytesTIFF(l, desp, d->DateTimeOriginal, 20)) d->DateTimeOriginal[20] = 0;
                break;
            case 37383:
                if (exigeix(T_SHORT, 1)) {
                    uint64_t q = camp;
                    d->MeteringMode = (int16_t)Llegeix16TIFF(l, q);
                }
                break;
            default: break;
            }
        } else {
            switch (tag) {
            case 0:
                if (exigeix(T_BYTE, 4) && LlegeixBytesTIFF(l, camp, d->GPSVersionID, 4)) d->GPSVersionID[4] = 0;
                break;
            case 1:
                // Two bytes, a letter and its terminator, fit in the value field. When this tag is
                // absent the field keeps the "X" that IniciaDirectoriTIFF put there.
                if (exigeix(T_ASCII, 2) && LlegeixBytesTIFF(l, camp, d->GPSLatitudeRef, 2)) d->GPSLatitudeRef[2] = 0;
                break;
            case 3:
                if (exigeix(T_ASCII, 2) && LlegeixBytesTIFF(l, camp, d->GPSLongitudeRef, 2)) d->GPSLongitudeRef[2] = 0;
                break;
            case 2:
                if (exigeix(T_RATIONAL, 3)) LlegeixRacionalTIFF(l, desp, d->GPSLatitude, 3);
                break;
            case 4:
                if (exigeix(T_RATIONAL, 3)) LlegeixRacionalTIFF(l, desp, d->GPSLongitude, 3);
                break;
            case 5:
                if (exigeix(T_BYTE, 1)) LlegeixBytesTIFF(l, camp, &d->GPSAltitudeRef, 1);
                break;
            case 6:
                if (exigeix(T_RATIONAL, 1)) LlegeixRacionalTIFF(l, desp, d->GPSAltitude, 1);
                break;
            default: break;
            }
        }
        if (r) break;
    }
    // A short read outranks a mismatch in the result. The saved mark has to be restored after this
    // test, as the test needs the mark of this walk.
    if (l.curt) r = ERROR_POSICIO_TIFF;
    l.curt = curt_abans;
    return r;
}

// The GeoKeyDirectoryTag: every value as a 16-bit number; the keys the library uses.
int16_t LlegeixClausGeoTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    if (e.tipus != T_SHORT && e.tipus != T_LONG) return ERROR_ENTRADA_TIFF;
    if (!e.dins || e.n > l.mida / 2) {
        l.curt = true;
        return ERROR_POSICIO_TIFF;
    }
    std::basic_string<uint16_t> v((size_t)e.n, 0);
    if (!LlegeixVectorTIFF(l, e.pos, e.n, 2, v.data())) return ERROR_POSICIO_TIFF;
    // The first four numbers are a header: v[0] must be 1 and v[3] is the number of keys. v[0]
    // exists because LlegeixCapEntradaTIFF refuses a count of 0.
    if (v[0] != 1) return ERROR_ENTRADA_TIFF;
    uint32_t claus = e.n > 3 ? v[3] : 0;
    // Key k fills the four numbers from index 4 * k, with its id first and its value last. The
    // second condition protects against a header that promises more keys than there are numbers:
    // with 8 numbers, k = 1 reads up to v[7], and k = 2 would need v[11] and stops the loop.
    for (uint32_t k = 1; k <= claus && 4ull * k + 3 < e.n; k++) {
        uint16_t id = v[4 * k], valor = v[4 * k + 3];
        switch (id) {
        case 1024:
            // A value outside the accepted ones refuses the entry, which ends the walk of the main
            // directory too. Keys handled before it in this loop stay recorded.
            if (valor > 3 && valor != 32767) return ERROR_ENTRADA_TIFF;
            d->GTModelType = (int16_t)valor;
            break;
        case 1025:
            if (valor != 1 && valor != 2) return ERROR_ENTRADA_TIFF;
            d->GTRasterType = (int16_t)valor;
            break;
        case 2048: d->GeographicType = valor; break;
        case 3072: d->ProjectedCSType = valor; break;
        case 3076: d->ProjLinearUnits = valor; break;
        // The `continue` goes to the next key and skips the line after the switch, so a file
        // holding only other keys is not flagged as georeferenced by them.
        default: continue;
        }
        d->FlagsGeoTIFF |= GEOTIFF_CLAU_O_ESCALA;
    }
    return 0;
}

bool EsTipusTIFF(uint16_t t, std::initializer_list<uint16_t> tipus)
{
    for (uint16_t x : tipus)
        if (t == x) return true;
    return false;
}

// An offset table (strips or tiles): LONG8 only in a BigTIFF, where a value beyond 32 bits marks the record.
int16_t LlegeixTaulaBlocsTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d, uint32_t *n_slot,
                              uint32_t **slot, bool curt_admes)
{
    if (!(e.tipus == T_LONG || (curt_admes && e.tipus == T_SHORT) || (l.big && e.tipus == T_LONG8)))
        return ERROR_ENTRADA_TIFF;
    // SHORT and LONG values fit the 32-bit table directly. Only LONG8 needs the longer way below,
    // through a 64-bit array that is then narrowed.
    if (e.tipus != T_LONG8) return LlegeixArrayTIFF(l, e, n_slot, slot);
    uint64_t *v64 = nullptr;
    uint32_t n = 0;
    int16_t r = LlegeixArrayTIFF(l, e, &n, &v64);
    // The old table is dropped before the result is looked at, so a failed read leaves the slot
    // empty, as LlegeixArrayTIFF does. On failure v64 is still null and there is nothing more to
    // free.
    free(*slot);
    *slot = nullptr;
    *n_slot = 0;
    if (r) return r;
    uint32_t *v = NouVectorTIFF<uint32_t>(n);
    if (!v) {
        free(v64);
        return RefusaMemoriaTIFF();
    }
    for (uint32_t i = 0; i < n; i++) {
        // The table keeps just the low half of each value, so the mark is the only trace of the
        // loss: 0x100000010 is stored as 0x10 with BlocsMesEnllaDe4GB set to 1. Check the mark
        // before using these offsets to reach pixels.
        if (v64[i] >> 32) d->BlocsMesEnllaDe4GB = 1;
        v[i] = (uint32_t)v64[i];
    }
    free(v64);
    *slot = v;
    *n_slot = n;
    return 0;
}

void RefusaEntradaTIFF()
{
    MostraMissatgeErrorId(kMsgInesperatTIFF, (long)kLiniaEntradaTIFF, kModulLibtif);
}

// The entry's tag, type and count, and where its values lie: in the value field when they fit in it, else at
// the offset it holds (`dins` says whether they lie inside the file). A count of 0, a tag below 254 or a type
// the reader does not know refuses the entry.
int16_t LlegeixCapEntradaTIFF(LectorTIFF &l, uint64_t pos_entrada, EntradaTIFF &e)
{
    uint64_t p = pos_entrada;
    e.tag = Llegeix16TIFF(l, p);
    e.tipus = Llegeix16TIFF(l, p);
    // The count is 8 bytes wide in a BigTIFF and 4 otherwise, which with the value field makes
    // entries of 20 and 12 bytes.
    e.n = l.big ? Llegeix64TIFF(l, p) : Llegeix32TIFF(l, p);
    // This test comes before the checks of content, so that a cut file is reported as a position
    // error and its failure values are not judged as a strange entry.
    if (l.curt) return ERROR_POSICIO_TIFF;
    const unsigned mida = MidaTipusTIFF(e.tipus);
    // The record keeps counts in 32 bits. A BigTIFF count such as 0x100000000 is not zero but
    // would be stored as 0, so it is refused together with a true zero.
    if (e.n == 0 || (uint32_t)e.n == 0 || e.tag < 254 || mida == 0) {
        RefusaEntradaTIFF();
        return ERROR_ENTRADA_TIFF;
    }
    const unsigned camp = l.big ? 8 : 4;
    // A second position is advanced here because p must go on pointing at the value field for
    // values stored inside it.
    uint64_t q = p;
    const uint64_t desp = l.big ? Llegeix64TIFF(l, q) : Llegeix32TIFF(l, q);
    e.camp = (uint32_t)desp;
    // The integer division decides where the values are. In a classic file, 4 / 2 lets two SHORTs
    // lie in the field and sends three to the offset; for a DOUBLE, 4 / 8 is 0, so it is always at
    // the offset. A BigTIFF field holds four SHORTs or one DOUBLE.
    if (e.n <= camp / mida) {
        e.pos = p;
        e.dins = true;
    } else {
        e.pos = desp;
        // The first comparison bounds the count so that the product in the last one cannot
        // overflow, and the second keeps the subtraction from going below zero. An offset past the
        // end is no error yet: the reader of the tag decides, and ignored tags do no harm.
        e.dins = e.n <= l.mida / mida && desp <= l.mida && e.n * mida <= l.mida - desp;
    }
    return 0;
}

bool EsValorUnicTIFF(const EntradaTIFF &e, std::initializer_list<uint16_t> tipus)
{
    return e.n == 1 && EsTipusTIFF(e.tipus, tipus);
}

// The SHORT fields of one value that the record keeps as they are; null for another tag.
int16_t *CampCurtTIFF(DIRECTORI_TIFF *d, uint16_t tag)
{
    // Gives the address of the field so that one piece of code in LlegeixEntradaTIFF can check and
    // store all these tags. A tag added here must have a 16-bit field, and is never seen by the
    // switch that follows there.
    switch (tag) {
    case 255: return &d->SubfileType;
    case 259: return &d->Compression;
    case 262: return &d->PhotometricInterpretation;
    case 263: return &d->Threshholding;
    case 264: return &d->CellWidth;
    case 265: return &d->CellLength;
    case 266: return &d->FillOrder;
    case 274: return &d->Orientation;
    case 284: return &d->PlanarConfiguration;
    case 290: return &d->GrayResponseUnit;
    case 296: return &d->ResolutionUnit;
    case 317: return &d->Predictor;
    default: return nullptr;
    }
}

// The single SHORT or LONG of the image's sizes, its samples a pixel, and the other count-1 integers.
int16_t LlegeixEnterUnicTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    // These three must be LONG, while the sizes and the samples per pixel may be SHORT or LONG, as
    // writers use both.
    const bool llarg = e.tag == 254 || e.tag == 292 || e.tag == 293;
    if (!(llarg ? EsValorUnicTIFF(e, {T_LONG}) : EsValorUnicTIFF(e, {T_SHORT, T_LONG}))) return ERROR_ENTRADA_TIFF;
    const uint64_t v = ValorUnicTIFF(l, e);
    switch (e.tag) {
    // Only the low 16 bits are kept, though the entry is a LONG.
    case 254: d->NewSubfileType = (uint32_t)v & 0xFFFF; break;
    case 256: d->ImageWidth = (uint32_t)v; break;
    case 257: d->ImageLength = (uint32_t)v; break;
    case 278: d->RowsPerStrip = (uint32_t)v; break;
    case 322: d->TileWidth = (uint32_t)v; break;
    case 323: d->TileLength = (uint32_t)v; break;
    case 277: d->SamplesPerPixel = (uint16_t)v; break;
    case 292: d->T4Options = (uint32_t)v; break;
    // Tag 293. The default is safe to use because LlegeixEntradaTIFF sends only the tags it lists
    // to this function; a new tag there needs its own case here.
    default: d->T6Options = (uint32_t)v; break;
    }
    return 0;
}

// The arrays of SHORT or LONG values, and the strip and tile tables.
int16_t LlegeixTaulaEntradaTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    switch (e.tag) {
    case 273:
        // The raw value field is kept beside the table. With a single LONG it is the strip's
        // offset itself; with more values it is the position of the table in the file. It is
        // stored before the table is read and so survives a failure.
        d->ValorStripOffsets = e.camp;
        return LlegeixTaulaBlocsTIFF(l, e, d, &d->nStripOffsets, &d->StripOffsets, true);
    case 279:
        // A BigTIFF writer may give byte counts as LONG8 as well: refusing them would refuse a sound file.
        d->ValorStripByteCounts = e.camp;
        return LlegeixTaulaBlocsTIFF(l, e, d, &d->nStripByteCounts, &d->StripByteCounts, true);
    case 324: return LlegeixTaulaBlocsTIFF(l, e, d, &d->nTileOffsets, &d->TileOffsets, false);
    case 325: return LlegeixTaulaBlocsTIFF(l, e, d, &d->nTileByteCounts, &d->TileByteCounts, true);
    case 288: case 289:
        if (e.tipus != T_LONG) return ERROR_ENTRADA_TIFF;
        if (e.tag == 288) return LlegeixArrayTIFF(l, e, &d->nFreeOffsets, &d->FreeOffsets);
        return LlegeixArrayTIFF(l, e, &d->nFreeByteCounts, &d->FreeByteCounts);
    default: break;
    }
    // All the tags that reach this point share the rule of SHORT values, so it is checked once.
    // The block and free-space tables have already returned above.
    if (e.tipus != T_SHORT) return ERROR_ENTRADA_TIFF;
    switch (e.tag) {
    case 258: return LlegeixArrayTIFF(l, e, &d->nBitsPerSample, &d->BitsPerSample);
    case 280: return LlegeixArrayTIFF(l, e, &d->nMinSampleValue, &d->MinSampleValue);
    case 281: return LlegeixArrayTIFF(l, e, &d->nMaxSampleValue, &d->MaxSampleValue);
    case 291: return LlegeixArrayTIFF(l, e, &d->nGrayResponseCurve, &d->GrayResponseCurve);
    case 301: return LlegeixArrayTIFF(l, e, &d->nTransferFunction, &d->TransferFunction);
    default: return LlegeixArrayTIFF(l, e, &d->nSampleFormat, &d->SampleFormat);
    }
}

// The texts; the GDAL metadata may hold a text of several lines.
int16_t LlegeixTextEntradaTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    // The slot is set on every path, the default being GDALNoData (tag 42113). LlegeixTextTIFF
    // frees what the slot held, so a repeated tag does not leak.
    char **slot;
    switch (e.tag) {
    case 269: slot = &d->DocumentName; break;
    case 270: slot = &d->ImageDescription; break;
    case 271: slot = &d->Make; break;
    case 272: slot = &d->Model; break;
    case 285: slot = &d->PageName; break;
    case 305: slot = &d->Software; break;
    case 306: slot = &d->DateTime; break;
    case 42112: slot = &d->GDALMetadata; break;
    default: slot = &d->GDALNoData; break;
    }
    return LlegeixTextTIFF(l, e, slot, e.tag == 42112);
}

// The resolutions and positions, as the truncated quotients of their RATIONALs.
int16_t LlegeixRacionalEntradaTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    switch (e.tag) {
    case 282:
        // One bit for each axis, 1 for X and 2 for Y. They let DonaMidesIResolucioTIFF tell a
        // resolution found in the file from the 300 that IniciaDirectoriTIFF sets.
        d->ResolucionsLlegides |= 1;
        return LlegeixRacionalCurtTIFF(l, e, &d->XResolution);
    case 283:
        d->ResolucionsLlegides |= 2;
        return LlegeixRacionalCurtTIFF(l, e, &d->YResolution);
    // The positions are signed 16-bit fields written through an unsigned pointer of the same
    // width, which the language allows for matching signed and unsigned types.
    case 286: return LlegeixRacionalCurtTIFF(l, e, reinterpret_cast<uint16_t *>(&d->XPosition));
    default: return LlegeixRacionalCurtTIFF(l, e, reinterpret_cast<uint16_t *>(&d->YPosition));
    }
}

// The page number and the page count, two SHORTs.
int16_t LlegeixNumeroPaginaTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    if (e.tipus != T_SHORT || e.n != 2) return ERROR_ENTRADA_TIFF;
    // In a classic file the two numbers fill the value field exactly; e.pos already points at the
    // right place in either layout.
    uint64_t r = e.pos;
    d->PageNumber = (int16_t)Llegeix16TIFF(l, r);
    d->NumberOfPages = (int16_t)Llegeix16TIFF(l, r);
    return 0;
}

// ColorImageType: one SHORT, 1 or 2; anything else is told with its own message.
int16_t ComprovaTipusImatgeColorTIFF(LectorTIFF &l, const EntradaTIFF &e)
{
    if (e.tipus != T_SHORT) return ERROR_ENTRADA_TIFF;
    if (e.n != 1) {
        // The message is given the count, and the one below the value, so each refusal shows the
        // number that caused it.
        MostraMissatgeErrorId(kMsgColorImageTypeMidaTIFF, (long)(uint32_t)e.n);
        return ERROR_ENTRADA_TIFF;
    }
    const uint64_t v = ValorUnicTIFF(l, e);
    if (v != 1 && v != 2) {
        MostraMissatgeErrorId(kMsgColorImageTypeValorTIFF, (long)v);
        return ERROR_ENTRADA_TIFF;
    }
    // The value is checked and not stored: no record is passed to this function.
    return 0;
}

// The colour map: three planes of SHORTs (red, green, blue) of at most 65,536 colours.
int16_t LlegeixPaletaTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    if (e.tipus != T_SHORT) return ERROR_ENTRADA_TIFF;
    // The number of colours is limited before anything is freed or allocated, so an entry refused
    // here or by the next test leaves an earlier palette intact.
    if (e.n / 3 > 65536) {
        MostraMissatgeErrorId(kMsgPaletaGranTIFF, (long)(e.n / 3));
        return ERROR_ENTRADA_TIFF;
    }
    if (e.n % 3) {
        MostraMissatgeErrorId(kMsgPaletaNoMultipleTIFF, (long)e.n);
        return ERROR_ENTRADA_TIFF;
    }
    uint16_t **colors[3] = {&d->ColorMapVermell, &d->ColorMapVerd, &d->ColorMapBlau};
    // All three planes are emptied before the new ones are read, so the record never mixes the
    // colours of two entries.
    for (uint16_t **c : colors) {
        free(*c);
        *c = nullptr;
    }
    d->nColors = 0;
    if (!e.dins) {
        l.curt = true;
        return ERROR_POSICIO_TIFF;
    }
    const uint64_t n = e.n / 3;
    for (int i = 0; i < 3; i++) {
        uint16_t *v = NouVectorTIFF<uint16_t>(n);
        if (!v) {
            MostraMissatgeErrorId(kMsgMemoriaBytesTIFF, (unsigned long long)(n * 2));
            return ERROR_ENTRADA_TIFF;
        }
        *colors[i] = v;
        // The planes follow one another, each of n two-byte values. With 256 colours the entry
        // counts 768 values, red starts at 0 bytes, green at 512 and blue at 1024.
        if (!LlegeixVectorTIFF(l, e.pos + 2 * n * i, n, 2, v)) return ERROR_POSICIO_TIFF;
    }
    // Set last, so after a failure the count is 0 even if some planes are already allocated. Those
    // stay in the record, and AlliberaDirectoriTIFF frees them.
    d->nColors = (uint32_t)n;
    return 0;
}

// ModelPixelScale: three DOUBLEs, of which X and Y are kept; an infinite one drops the georeference.
int16_t LlegeixEscalaPixelTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    if (e.tipus != T_DOUBLE || e.n != 3) return ERROR_ENTRADA_TIFF;
    uint64_t r = e.pos;
    d->PixelScaleX = LlegeixDobleTIFF(l, r);
    d->PixelScaleY = LlegeixDobleTIFF(l, r);
    // Infinity comes either from the file or from a failed read, as LlegeixDobleTIFF gives it when
    // the bytes are missing. In both cases all the georeference flags are cleared, including those
    // set by earlier tags.
    if (std::isinf(d->PixelScaleX) || std::isinf(d->PixelScaleY)) {
        d->FlagsGeoTIFF = 0;
        return ERROR_ENTRADA_TIFF;
    }
    d->FlagsGeoTIFF |= GEOTIFF_CLAU_O_ESCALA;
    return 0;
}

// ModelTiepoint: one tie point (6 DOUBLEs, or 6 for each sample) kept in the record's fields, several in
// its table; an infinite coordinate of a single one drops the georeference.
int16_t LlegeixPuntsLligamTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    if (e.tipus != T_DOUBLE) return ERROR_ENTRADA_TIFF;
    if (!e.dins) {
        l.curt = true;
        return ERROR_POSICIO_TIFF;
    }
    uint64_t r = e.pos;
    // With three samples a pixel, 18 numbers count as one tie point and the first six are used.
    // The comparison needs SamplesPerPixel to be read already; until tag 277 is met it is the
    // default 1.
    if (e.n == 6 || e.n == 6ull * d->SamplesPerPixel) {
        double v[6];
        for (double &x : v) x = LlegeixDobleTIFF(l, r);
        // v[2] and v[5], the K and Z of the point, are not kept and so are not tested.
        if (std::isinf(v[0]) || std::isinf(v[1]) || std::isinf(v[3]) || std::isinf(v[4])) {
            d->FlagsGeoTIFF = 0;
            return ERROR_ENTRADA_TIFF;
        }
        d->TiePointI = v[0], d->TiePointJ = v[1], d->TiePointX = v[3], d->TiePointY = v[4];
        d->nTiePoints = 1;
        d->FlagsGeoTIFF |= GEOTIFF_PUNT_LLIGAM;
        return 0;
    }
    free(d->TiePoints);
    d->TiePoints = nullptr;
    d->nTiePoints = 0;
    // A remainder is dropped: 13 numbers give two points.
    const uint64_t n = e.n / 6;
    PUNT_LLIGAM_TIFF *t = NouVectorTIFF<PUNT_LLIGAM_TIFF>(n);
    if (!t) return RefusaMemoriaTIFF();
    for (uint64_t i = 0; i < n; i++) {
        PUNT_LLIGAM_TIFF &x = t[i];
        // The order I, J, K, X, Y, Z is the order in the file. The comma operator guarantees that
        // the calls run from left to right, and each one advances the shared position r.
        x.I = LlegeixDobleTIFF(l, r), x.J = LlegeixDobleTIFF(l, r), x.K = LlegeixDobleTIFF(l, r);
        x.X = LlegeixDobleTIFF(l, r), x.Y = LlegeixDobleTIFF(l, r), x.Z = LlegeixDobleTIFF(l, r);
    }
    // One check is enough for all the points because the mark is sticky. The table is handed to
    // the record only after it, and until then the record shows no points.
    if (l.curt) {
        free(t);
        return ERROR_POSICIO_TIFF;
    }
    d->TiePoints = t;
    d->nTiePoints = (uint32_t)n;
    return 0;
}

// ModelTransformation: 16 DOUBLEs, all zero when they cannot be read; another form is ignored.
int16_t LlegeixTransformacioModelTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    // Another type or count gives 0 and not an error, so the walk goes on to the next entry.
    if (e.tipus != T_DOUBLE || e.n != 16) return 0;
    uint64_t r = e.pos;
    for (double &m : d->ModelTransformation) m = LlegeixDobleTIFF(l, r);
    // Clears the infinities left by the failed reads. The mark stays set, so the header read as a
    // whole still ends in a read error.
    if (l.curt) memset(d->ModelTransformation, 0, sizeof d->ModelTransformation);
    return 0;
}

// The Exif or GPS pointer, followed at once. In a BigTIFF the pointer may be 64 bits wide, as its writers
// give it.
int16_t SegueixSubdirectoriTIFF(LectorTIFF &l, const EntradaTIFF &e, DIRECTORI_TIFF *d)
{
    if (!(EsValorUnicTIFF(e, {T_LONG}) || (l.big && EsValorUnicTIFF(e, {T_LONG8, T_IFD8})))) return ERROR_ENTRADA_TIFF;
    // The result is dropped on purpose, so that a fault in the sub-directory does not stop the
    // main walk. Tag 34853 is the GPS pointer; the only other tag sent here, 34665, is the Exif
    // one.
    LlegeixSubdirectoriTIFF(l, d, ValorUnicTIFF(l, e), e.tag == 34853);
    return 0;
}

// LlegeixEntradaTIFF: one entry at its place in the directory, handed to the step that reads its tag.
int16_t LlegeixEntradaTIFF(LectorTIFF &l, DIRECTORI_TIFF *d, uint64_t pos_entrada)
{
    EntradaTIFF e{};
    // Any result other than 0 ends the loop over the directory, so an entry with a malformed head
    // stops the reading of all those after it.
    if (int16_t r = LlegeixCapEntradaTIFF(l, pos_entrada, e)) return r;
    if (int16_t *curt = CampCurtTIFF(d, e.tag)) {
        if (!EsValorUnicTIFF(e, {T_SHORT})) return ERROR_ENTRADA_TIFF;
        *curt = (int16_t)ValorUnicTIFF(l, e);
        return 0;
    }
    switch (e.tag) {
    case 254: case 256: case 257: case 277: case 278: case 292: case 293: case 322: case 323:
        return LlegeixEnterUnicTIFF(l, e, d);
    case 258: case 273: case 279: case 280: case 281: case 288: case 289: case 291: case 301: case 324: case 325:
    case 339:
        return LlegeixTaulaEntradaTIFF(l, e, d);
    case 269: case 270: case 271: case 272: case 285: case 305: case 306: case 42112: case 42113:
        return LlegeixTextEntradaTIFF(l, e, d);
    case 282: case 283: case 286: case 287: return LlegeixRacionalEntradaTIFF(l, e, d);
    case 297: return LlegeixNumeroPaginaTIFF(l, e, d);
    case 300:
        // Unlike the other single SHORT fields, this one keeps its default when the type or count
        // is different, and the walk continues.
        if (EsValorUnicTIFF(e, {T_SHORT})) d->ColorResponseUnit = (int16_t)ValorUnicTIFF(l, e);
        return 0;
    case 318: return ComprovaTipusImatgeColorTIFF(l, e);
    // Only the type is checked; the values are neither read nor kept.
    case 319: return e.tipus == T_SHORT || e.tipus == T_BYTE ? 0 : ERROR_ENTRADA_TIFF;
    case 320: return LlegeixPaletaTIFF(l, e, d);
    case 340: return LlegeixValorsMostraTIFF(l, e, &d->nSMinSampleValue, &d->SMinSampleValue);
    case 341: return LlegeixValorsMostraTIFF(l, e, &d->nSMaxSampleValue, &d->SMaxSampleValue);
    case 33550: return LlegeixEscalaPixelTIFF(l, e, d);
    case 33922: return LlegeixPuntsLligamTIFF(l, e, d);
    case 34264: return LlegeixTransformacioModelTIFF(l, e, d);
    case 34735: return LlegeixClausGeoTIFF(l, e, d);
    case 34665: case 34853: return SegueixSubdirectoriTIFF(l, e, d);
    // A tag that is not known is skipped without an error, once its head has passed the checks.
    default: return 0;
    }
}

// Division rounded up: 1000 columns in tiles of 256 give (1000 + 255) / 256 = 4. b must not be 0,
// which the caller tests first.
uint64_t DivideixAmuntTIFF(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The fields worked out from the tags once the directory is read.
void CompletaDirectoriTIFF(DIRECTORI_TIFF *d)
{
    // Without a bit depth one bit a sample is assumed. Only the first sample's depth is used.
    uint64_t bits = d->nBitsPerSample && d->BitsPerSample ? d->BitsPerSample[0] : 1;
    // Adding 7 rounds up to whole bytes: the default width of 100 at one bit gives 107 / 8 = 13.
    d->BytesPerFila = (uint16_t)((bits * d->ImageWidth + 7) / 8);
    // A RowsPerStrip of 0 says as little as none: one strip when byte counts were given.
    if (d->RowsPerStrip == 0xFFFFFFFF || d->RowsPerStrip == 0) d->StripsPerImage = d->StripByteCounts ? 1 : 0;
    else d->StripsPerImage = (uint32_t)(d->ImageLength ? (d->ImageLength - 1) / d->RowsPerStrip + 1 : 1);
    // Both sizes must be present: this decides that the image is tiled and also keeps the
    // divisions below from dividing by zero.
    if (d->TileWidth && d->TileLength) {
        d->Tiled = 1;
        uint64_t across = DivideixAmuntTIFF(d->ImageWidth, d->TileWidth),
                 down = DivideixAmuntTIFF(d->ImageLength, d->TileLength);
        d->TilesAcross = (uint32_t)across;
        d->TilesDown = (uint32_t)down;
        // Both factors are at most 32 bits wide, so the product fits in 64. It is then held at
        // 0xFFFFFFFF instead of wrapping to a small, believable number of tiles.
        uint64_t tots = across * down;
        d->TilesPerImage = tots > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)tots;
    } else
        d->Tiled = 0;
}

// Leaves the stream at its end, which does no harm as every read seeks first. A failure gives size
// 0, and then the first read of the header already falls outside the file.
uint64_t MidaFluxTIFF(FILE *f)
{
    if (_fseeki64(f, 0, SEEK_END) != 0) return 0;
    int64_t m = _ftelli64(f);
    return m < 0 ? 0 : (uint64_t)m;
}

void MostraNoPotObrirTIFF(const char *nom)
{
    char text[1024];
    // The finished message is copied through "%s", so a percent sign in the file name is not taken
    // for a format. Text that does not fit is cut and still terminated.
    snprintf(text, sizeof text, "%s", FormataMissatge(kMsgNoPotObrirTIFF, nom).c_str());
    AfegeixAvisCamiLlarg(nom, text, sizeof text);
    MostraMissatgeError(text);
}

// A null source is copied as null and counts as success; false means that memory ran out. A source
// that is present but has a count of 0 gets a block as well, so the copy compares equal to it in
// DifereixenArraysTIFF.
template <typename T>
bool CopiaArrayTIFF(T **desti, const T *origen, uint64_t n)
{
    *desti = nullptr;
    if (!origen) return true;
    T *v = NouVectorTIFF<T>(n);
    if (!v) return false;
    if (n) memcpy(v, origen, (size_t)n * sizeof(T));
    *desti = v;
    return true;
}

// With `doble` the copy keeps the same spare room that LlegeixTextTIFF gives the GDAL metadata, so
// a text of 10 characters has 21 bytes in both records.
bool CopiaTextTIFF(char **desti, const char *origen, bool doble)
{
    *desti = nullptr;
    if (!origen) return true;
    size_t n = strlen(origen);
    char *t = static_cast<char *>(malloc(doble ? 2 * n + 1 : n + 1));
    if (!t) return false;
    memcpy(t, origen, n + 1);
    *desti = t;
    return true;
}

// One count serves both arrays, so the caller must have found the two counts equal first. An array
// present on one side only is a difference; two absent ones are equal.
template <typename T>
bool DifereixenArraysTIFF(const T *a, const T *b, uint64_t n)
{
    if (!a != !b) return true;
    if (!a) return false;
    for (uint64_t i = 0; i < n; i++)
        if (a[i] != b[i]) return true;
    return false;
}

// As DifereixenArraysTIFF, but the values go through DoublesIguals and not through the !=
// operator.
bool DifereixenDoublesTIFF(const double *a, const double *b, uint64_t n)
{
    if (!a != !b) return true;
    for (uint64_t i = 0; a && i < n; i++)
        if (!DoublesIguals(a[i], b[i])) return true;
    return false;
}

bool DifereixenTextsTIFF(const char *a, const char *b)
{
    if (!a != !b) return true;
    return a && strcmp(a, b) != 0;
}

// SonDiferentsRacionals: a rational differs from another when their cross products do.
bool SonDiferentsRacionals(const uint32_t *a, const uint32_t *b)
{
    // Compares without dividing: 1/2 and 2/4 are equal because 1 * 4 = 2 * 2. The products are
    // taken in 64 bits, as two 32-bit factors may overflow 32.
    return (uint64_t)a[0] * b[1] != (uint64_t)b[0] * a[1];
}

} // namespace

// Overwrites the record without freeing anything, so it suits a new record or one already
// released; on a record that still owns arrays they would be lost. Afterwards every pointer is
// null, which is what lets the readers and AlliberaDirectoriTIFF call free without a check.
void IniciaDirectoriTIFF(DIRECTORI_TIFF *d)
{
    if (!d) return;
    memset(d, 0, sizeof *d);
    d->OrdreBytes = TIFF_LITTLE_ENDIAN;
    d->SubfileType = 1;
    d->ImageWidth = d->ImageLength = 100;
    d->Compression = 1;
    // Means that the file gave no RowsPerStrip; CompletaDirectoriTIFF looks for this value when it
    // works out the number of strips.
    d->RowsPerStrip = 0xFFFFFFFF;
    d->Threshholding = 1;
    d->FillOrder = 1;
    // A default for users of the record only. ResolucionsLlegides stays 0, so
    // DonaMidesIResolucioTIFF reports 0 for a resolution that was not in the file.
    d->XResolution = d->YResolution = 300;
    d->ColorResponseUnit = 2;
    d->Orientation = 1;
    d->SamplesPerPixel = 1;
    d->PlanarConfiguration = 1;
    d->GrayResponseUnit = 2;
    d->BytesPerFila = 1;
    d->ResolutionUnit = 2;
    d->Predictor = 1;
    d->GTRasterType = 1;
    // A mark for no hemisphere read; the GPS sub-directory replaces it when it holds the tag.
    strcpy(d->GPSLatitudeRef, "X");
    strcpy(d->GPSLongitudeRef, "X");
}

// Frees what the record owns and not the record itself. Pointers and counts go back to null and 0,
// so a second call does nothing; the plain fields keep their values. A new owned field has to be
// added here, in CopiaDirectoriTIFF and in ComparaDirectorisTIFF.
void AlliberaDirectoriTIFF(DIRECTORI_TIFF *d)
{
    if (!d) return;
    void *blocs[] = {d->BitsPerSample, d->StripOffsets, d->StripByteCounts, d->TileOffsets, d->TileByteCounts,
                     d->MinSampleValue, d->MaxSampleValue, d->SMinSampleValue, d->SMaxSampleValue,
                     d->TransferFunction, d->ColorMapVermell, d->ColorMapVerd, d->ColorMapBlau, d->FreeOffsets,
                     d->FreeByteCounts, d->GrayResponseCurve, d->DocumentName, d->ImageDescription, d->Make,
                     d->Model, d->Software, d->DateTime, d->PageName, d->TiePoints, d->SampleFormat,
                     d->GDALMetadata, d->GDALNoData};
    for (void *b : blocs) free(b);
    d->BitsPerSample = nullptr, d->nBitsPerSample = 0;
    d->StripOffsets = d->StripByteCounts = d->TileOffsets = d->TileByteCounts = nullptr;
    d->nStripOffsets = d->nStripByteCounts = d->nTileOffsets = d->nTileByteCounts = 0;
    d->MinSampleValue = d->MaxSampleValue = nullptr, d->nMinSampleValue = d->nMaxSampleValue = 0;
    d->SMinSampleValue = d->SMaxSampleValue = nullptr, d->nSMinSampleValue = d->nSMaxSampleValue = 0;
    d->TransferFunction = nullptr, d->nTransferFunction = 0;
    d->ColorMapVermell = d->ColorMapVerd = d->ColorMapBlau = nullptr, d->nColors = 0;
    d->FreeOffsets = d->FreeByteCounts = nullptr, d->nFreeOffsets = d->nFreeByteCounts = 0;
    d->GrayResponseCurve = nullptr, d->nGrayResponseCurve = 0;
    d->DocumentName = d->ImageDescription = d->Make = d->Model = d->Software = d->DateTime = d->PageName = nullptr;
    d->TiePoints = nullptr, d->nTiePoints = 0;
    d->SampleFormat = nullptr, d->nSampleFormat = 0;
    d->GDALMetadata = d->GDALNoData = nullptr;
}

// Gives 0 when done and 1 when memory ran out; a null argument does nothing and gives 0. What
// `desti` owned before is overwritten and not freed, so release it first.
int CopiaDirectoriTIFF(DIRECTORI_TIFF *desti, const DIRECTORI_TIFF *o)
{
    if (!desti || !o) return 0;
    *desti = *o;
    // Every owned block is null until its own copy is made, so a failure leaves nothing shared.
    DIRECTORI_TIFF &d = *desti;
    d.BitsPerSample = nullptr, d.StripOffsets = d.StripByteCounts = d.TileOffsets = d.TileByteCounts = nullptr;
    d.MinSampleValue = d.MaxSampleValue = nullptr, d.SMinSampleValue = d.SMaxSampleValue = nullptr;
    d.TransferFunction = d.ColorMapVermell = d.ColorMapVerd = d.ColorMapBlau = nullptr;
    d.FreeOffsets = d.FreeByteCounts = nullptr, d.GrayResponseCurve = nullptr;
    d.DocumentName = d.ImageDescription = d.Make = d.Model = d.Software = d.DateTime = d.PageName = nullptr;
    d.TiePoints = nullptr, d.SampleFormat = nullptr, d.GDALMetadata = d.GDALNoData = nullptr;
    // The chain stops at the first failure. The blocks copied up to then belong to `desti` and the
    // rest are null, so AlliberaDirectoriTIFF can be called on it in either case. The tie point
    // table is copied only from two points up, because a single one lives in the plain fields.
    bool ok = CopiaArrayTIFF(&d.BitsPerSample, o->BitsPerSample, o->nBitsPerSample) &&
              CopiaArrayTIFF(&d.StripOffsets, o->StripOffsets, o->nStripOffsets) &&
              CopiaArrayTIFF(&d.StripByteCounts, o->StripByteCounts, o->nStripByteCounts) &&
              CopiaArrayTIFF(&d.TileOffsets, o->TileOffsets, o->nTileOffsets) &&
              CopiaArrayTIFF(&d.TileByteCounts, o->TileByteCounts, o->nTileByteCounts) &&
              CopiaArrayTIFF(&d.MinSampleValue, o->MinSampleValue, o->nMinSampleValue) &&
              CopiaArrayTIFF(&d.MaxSampleValue, o->MaxSampleValue, o->nMaxSampleValue) &&
              CopiaArrayTIFF(&d.SMinSampleValue, o->SMinSampleValue, o->nSMinSampleValue) &&
              CopiaArrayTIFF(&d.SMaxSampleValue, o->SMaxSampleValue, o->nSMaxSampleValue) &&
              CopiaArrayTIFF(&d.TransferFunction, o->TransferFunction, o->nTransferFunction) &&
              CopiaArrayTIFF(&d.ColorMapVermell, o->ColorMapVermell, o->nColors) &&
              CopiaArrayTIFF(&d.ColorMapVerd, o->ColorMapVerd, o->nColors) &&
              CopiaArrayTIFF(&d.ColorMapBlau, o->ColorMapBlau, o->nColors) &&
              CopiaArrayTIFF(&d.FreeOffsets, o->FreeOffsets, o->nFreeOffsets) &&
              CopiaArrayTIFF(&d.FreeByteCounts, o->FreeByteCounts, o->nFreeByteCounts) &&
              CopiaArrayTIFF(&d.GrayResponseCurve, o->GrayResponseCurve, o->nGrayResponseCurve) &&
              CopiaTextTIFF(&d.DocumentName, o->DocumentName, false) &&
              CopiaTextTIFF(&d.ImageDescription, o->ImageDescription, false) &&
              CopiaTextTIFF(&d.Make, o->Make, false) && CopiaTextTIFF(&d.Model, o->Model, false) &&
              CopiaTextTIFF(&d.Software, o->Software, false) && CopiaTextTIFF(&d.DateTime, o->DateTime, false) &&
              CopiaTextTIFF(&d.PageName, o->PageName, false) &&
              (o->nTiePoints < 2 || CopiaArrayTIFF(&d.TiePoints, o->TiePoints, o->nTiePoints)) &&
              CopiaArrayTIFF(&d.SampleFormat, o->SampleFormat, o->nSampleFormat) &&
              CopiaTextTIFF(&d.GDALMetadata, o->GDALMetadata, true) &&
              CopiaTextTIFF(&d.GDALNoData, o->GDALNoData, false);
    // Keeps the count from announcing a table that the copy does not have.
    if (!d.TiePoints && o->nTiePoints >= 2) d.nTiePoints = 0;
    if (ok) return 0;
    MostraMissatgeErrorId(kMsgMancaMemoriaTIFF);
    return 1;
}

// Gives 0 when equal and 1 when different; two null records are equal. The cheap fields go first
// and the arrays and texts after them.
int ComparaDirectorisTIFF(const DIRECTORI_TIFF *a, const DIRECTORI_TIFF *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // The counts of the arrays are part of this test, and the array comparisons below rely on it:
    // they use the count of `a` for both sides.
    const bool escalars =
        a->OrdreBytes == b->OrdreBytes && a->NewSubfileType == b->NewSubfileType && a->SubfileType == b->SubfileType &&
        a->ImageWidth == b->ImageWidth && a->ImageLength == b->ImageLength && a->nBitsPerSample == b->nBitsPerSample &&
        a->Compression == b->Compression && a->Tiled == b->Tiled && a->StripsPerImage == b->StripsPerImage &&
        a->ValorStripOffsets == b->ValorStripOffsets && a->nStripOffsets == b->nStripOffsets &&
        a->RowsPerStrip == b->RowsPerStrip && a->ValorStripByteCounts == b->ValorStripByteCounts &&
        a->nStripByteCounts == b->nStripByteCounts && a->TileWidth == b->TileWidth && a->TileLength == b->TileLength &&
        a->nTileOffsets == b->nTileOffsets && a->nTileByteCounts == b->nTileByteCounts &&
        a->TilesAcross == b->TilesAcross && a->TilesDown == b->TilesDown && a->TilesPerImage == b->TilesPerImage &&
        a->PhotometricInterpretation == b->PhotometricInterpretation && a->nMinSampleValue == b->nMinSampleValue &&
        a->nMaxSampleValue == b->nMaxSampleValue && a->nSMinSampleValue == b->nSMinSampleValue &&
        a->nSMaxSampleValue == b->nSMaxSampleValue && a->Threshholding == b->Threshholding &&
        a->CellWidth == b->CellWidth && a->CellLength == b->CellLength && a->FillOrder == b->FillOrder &&
        a->XResolution == b->XResolution && a->YResolution == b->YResolution && a->XPosition == b->XPosition &&
        a->YPosition == b->YPosition && a->nTransferFunction == b->nTransferFunction && a->nColors == b->nColors &&
        a->ColorResponseUnit == b->ColorResponseUnit && a->nFreeOffsets == b->nFreeOffsets &&
        a->nFreeByteCounts == b->nFreeByteCounts && a->Orientation == b->Orientation &&
        a->SamplesPerPixel == b->SamplesPerPixel && a->PlanarConfiguration == b->PlanarConfiguration &&
        a->nGrayResponseCurve == b->nGrayResponseCurve && a->GrayResponseUnit == b->GrayResponseUnit &&
        a->BytesPerFila == b->BytesPerFila && a->ResolutionUnit == b->ResolutionUnit &&
        a->PageNumber == b->PageNumber && a->NumberOfPages == b->NumberOfPages && a->Predictor == b->Predictor &&
        a->T4Options == b->T4Options && a->T6Options == b->T6Options && a->FlagsGeoTIFF == b->FlagsGeoTIFF &&
        a->GTModelType == b->GTModelType && a->GTRasterType == b->GTRasterType &&
        a->ProjectedCSType == b->ProjectedCSType && a->GeographicType == b->GeographicType &&
        a->ProjLinearUnits == b->ProjLinearUnits && a->nSampleFormat == b->nSampleFormat &&
        a->MeteringMode == b->MeteringMode && a->GPSAltitudeRef == b->GPSAltitudeRef &&
        a->BlocsMesEnllaDe4GB == b->BlocsMesEnllaDe4GB && a->ResolucionsLlegides == b->ResolucionsLlegides && !strcmp(a->ExifVersion, b->ExifVersion) &&
        !memcmp(a->DateTimeOriginal, b->DateTimeOriginal, sizeof a->DateTimeOriginal) &&
        !memcmp(a->GPSVersionID, b->GPSVersionID, sizeof a->GPSVersionID) &&
        !strcmp(a->GPSLatitudeRef, b->GPSLatitudeRef) && !strcmp(a->GPSLongitudeRef, b->GPSLongitudeRef);
    if (!escalars) return 1;
    if (DifereixenArraysTIFF(a->BitsPerSample, b->BitsPerSample, a->nBitsPerSample) ||
        DifereixenArraysTIFF(a->StripOffsets, b->StripOffsets, a->nStripOffsets) ||
        DifereixenArraysTIFF(a->StripByteCounts, b->StripByteCounts, a->nStripByteCounts) ||
        DifereixenArraysTIFF(a->TileOffsets, b->TileOffsets, a->nTileOffsets) ||
        DifereixenArraysTIFF(a->TileByteCounts, b->TileByteCounts, a->nTileByteCounts) ||
        DifereixenArraysTIFF(a->MinSampleValue, b->MinSampleValue, a->nMinSampleValue) ||
        DifereixenArraysTIFF(a->MaxSampleValue, b->MaxSampleValue, a->nMaxSampleValue) ||
        DifereixenDoublesTIFF(a->SMinSampleValue, b->SMinSampleValue, a->nSMinSampleValue) ||
        DifereixenDoublesTIFF(a->SMaxSampleValue, b->SMaxSampleValue, a->nSMaxSampleValue) ||
        DifereixenArraysTIFF(a->TransferFunction, b->TransferFunction, a->nTransferFunction) ||
        DifereixenArraysTIFF(a->ColorMapVermell, b->ColorMapVermell, a->nColors) ||
        DifereixenArraysTIFF(a->ColorMapVerd, b->ColorMapVerd, a->nColors) ||
        DifereixenArraysTIFF(a->ColorMapBlau, b->ColorMapBlau, a->nColors) ||
        DifereixenArraysTIFF(a->FreeOffsets, b->FreeOffsets, a->nFreeOffsets) ||
        DifereixenArraysTIFF(a->FreeByteCounts, b->FreeByteCounts, a->nFreeByteCounts) ||
        DifereixenArraysTIFF(a->GrayResponseCurve, b->GrayResponseCurve, a->nGrayResponseCurve) ||
        DifereixenArraysTIFF(a->SampleFormat, b->SampleFormat, a->nSampleFormat))
        return 1;
    // The two lists are compared by index and must name the same fields in the same order.
    const char *ta[] = {a->DocumentName, a->ImageDescription, a->Make, a->Model, a->Software, a->DateTime,
                        a->PageName, a->GDALMetadata, a->GDALNoData};
    const char *tb[] = {b->DocumentName, b->ImageDescription, b->Make, b->Model, b->Software, b->DateTime,
                        b->PageName, b->GDALMetadata, b->GDALNoData};
    for (size_t i = 0; i < sizeof ta / sizeof ta[0]; i++)
        if (DifereixenTextsTIFF(ta[i], tb[i])) return 1;
    const double ga[] = {a->PixelScaleX, a->PixelScaleY}, gb[] = {b->PixelScaleX, b->PixelScaleY};
    if (DifereixenDoublesTIFF(ga, gb, 2)) return 1;
    // Below two points the coordinates are in the plain fields. From two up the table is compared
    // as a flat run of doubles, six for each point, which relies on PUNT_LLIGAM_TIFF being just
    // six doubles with no gaps.
    if (a->nTiePoints < 2) {
        const double pa[] = {a->TiePointI, a->TiePointJ, a->TiePointX, a->TiePointY},
                     pb[] = {b->TiePointI, b->TiePointJ, b->TiePointX, b->TiePointY};
        if (DifereixenDoublesTIFF(pa, pb, 4)) return 1;
    } else if (DifereixenDoublesTIFF(reinterpret_cast<const double *>(a->TiePoints),
                                     reinterpret_cast<const double *>(b->TiePoints), 6ull * a->nTiePoints))
        return 1;
    if (DifereixenDoublesTIFF(a->ModelTransformation, b->ModelTransformation, 16)) return 1;
    if (SonDiferentsRacionals(a->ExposureTime, b->ExposureTime) || SonDiferentsRacionals(a->FNumber, b->FNumber) ||
        SonDiferentsRacionals(a->FocalLength, b->FocalLength) || SonDiferentsRacionals(a->GPSAltitude, b->GPSAltitude))
        return 1;
    // Each coordinate is three rationals in six numbers, so the pair for i starts at 2 * i.
    for (int i = 0; i < 3; i++)
        if (SonDiferentsRacionals(a->GPSLatitude + 2 * i, b->GPSLatitude + 2 * i) ||
            SonDiferentsRacionals(a->GPSLongitude + 2 * i, b->GPSLongitude + 2 * i))
            return 1;
    return 0;
}

namespace {

// The header and the first directory; `curt` says whether a read fell short of what the file holds.
int16_t LlegeixCapcaleraLectorTIFF(FILE *f, DIRECTORI_TIFF *d, bool *curt)
{
    // Done before anything can fail, so whatever the result the caller has a record that can be
    // released.
    IniciaDirectoriTIFF(d);
    LectorTIFF l{f, MidaFluxTIFF(f), TIFF_LITTLE_ENDIAN, false, false};
    // Its destructor copies the mark to the caller at every return below, so no early exit can
    // forget it.
    struct Sortida {
        LectorTIFF &l;
        bool *curt;
        ~Sortida() { *curt = l.curt; }
    } sortida{l, curt};
    unsigned char marca[2];
    if (!LlegeixBytesTIFF(l, 0, marca, 2)) return ERROR_LECTURA_TIFF;
    // Both bytes must be the same: 0x49 twice for little-endian or 0x4D twice for big-endian. The
    // order is not known yet, so they are read as bytes and not as a number.
    if (marca[0] != marca[1] || (marca[0] != 0x49 && marca[0] != 0x4D)) return ERROR_NO_ES_TIFF;
    l.ordre = d->OrdreBytes = marca[0] == 0x49 ? TIFF_LITTLE_ENDIAN : TIFF_BIG_ENDIAN;
    uint64_t pos = 2;
    uint16_t versio = Llegeix16TIFF(l, pos);
    if (l.curt) return ERROR_LECTURA_TIFF;
    // Such a number becomes negative as a signed 16-bit result, and callers take negative results
    // as errors: 40000 comes back as -25536. The entry count of a classic file is treated in the
    // same way below.
    if (versio >= 32768) return (int16_t)versio;
    int16_t r = 0;
    uint64_t inici, n;
    unsigned mida_entrada;
    // 43 selects the BigTIFF layout; other numbers that get here are read with the classic one.
    if (versio == 43) {
        l.big = true;
        uint16_t mida_desp = Llegeix16TIFF(l, pos), zero = Llegeix16TIFF(l, pos);
        if (l.curt) return ERROR_LECTURA_TIFF;
        if (mida_desp != 8 || zero != 0) {
            // A BigTIFF header that is not one: the file is unreadable, never a default directory.
            MostraMissatgeErrorId(kMsgCorromputTIFF);
            return ERROR_LECTURA_TIFF;
        }
        inici = Llegeix64TIFF(l, pos);
        // The count is read through a copy, and `inici` is then moved past it by the count's own
        // width, 8 bytes here and 2 in the classic layout, so that it ends up at the first entry.
        uint64_t p = inici;
        n = Llegeix64TIFF(l, p);
        inici += 8;
        mida_entrada = 20;
    } else {
        inici = Llegeix32TIFF(l, pos);
        uint64_t p = inici;
        n = Llegeix16TIFF(l, p);
        inici += 2;
        if (!l.curt && n >= 32768) return (int16_t)n;
        mida_entrada = 12;
    }
    if (l.curt) return ERROR_LECTURA_TIFF;
    // The entries must lie inside the file before any is walked: no count can make the walk outlast it.
    if (n > l.mida / mida_entrada || inici > l.mida - n * mida_entrada) {
        // Setting the mark makes LlegeixDirectoriTIFF report this as an error of reading, like
        // bytes that are missing.
        l.curt = true;
        return ERROR_LECTURA_TIFF;
    }
    // Stops at the first entry that gives an error. Places are computed from the index, so it does
    // not matter where an entry's reader left its position.
    for (uint64_t i = 0; i < n && r == 0; i++) r = LlegeixEntradaTIFF(l, d, inici + mida_entrada * i);
    // Runs even when the walk stopped early, so the derived fields agree with whatever was read.
    CompletaDirectoriTIFF(d);
    if (l.curt) return ERROR_LECTURA_TIFF;
    return r;
}

} // namespace

// The file stays open and belongs to the caller. The short-read mark is not passed on, as it has
// already turned into ERROR_LECTURA_TIFF. The record is initialised without freeing its old
// contents.
int16_t LlegeixCapcaleraTIFF(FILE *f, DIRECTORI_TIFF *d)
{
    bool curt = false;
    return LlegeixCapcaleraLectorTIFF(f, d, &curt);
}

// The record is initialised on every path, also when the file does not open, and may own arrays
// after a failure; callers release it whatever the result.
int16_t LlegeixDirectoriTIFF(const char *nom, DIRECTORI_TIFF *d, int mostrar_missatges)
{
    FILE *f = nom ? ObreFitxer(nom, "rb") : nullptr;
    if (!f) {
        IniciaDirectoriTIFF(d);
        if (mostrar_missatges) MostraNoPotObrirTIFF(nom ? nom : "");
        return ERROR_OBRIR_TIFF;
    }
    bool curt = false;
    int16_t r = LlegeixCapcaleraLectorTIFF(f, d, &curt);
    // A read past the end of the file is the stream's error as much as one it reported itself.
    bool error = ferror(f) != 0 || curt;
    // The stream's error state has to be asked for before closing, since f cannot be used
    // afterwards. The file is closed once, before any of the returns below.
    bool tancat = fclose(f) == 0;
    if (error) {
        if (mostrar_missatges) MostraMissatgeErrorId(kMsgErrorLlegintTIFF, nom);
        return ERROR_LECTURA_TIFF;
    }
    if (!tancat) {
        if (mostrar_missatges) MostraMissatgeErrorId(kMsgErrorTancantTIFF, nom);
        return ERROR_LECTURA_TIFF;
    }
    // Only negative codes leave this function as errors; anything else becomes 0.
    return r < 0 ? r : 0;
}

int8_t DonaTipusDadaBandaTIFF(const DIRECTORI_TIFF *d, uint16_t banda)
{
    if (!d || banda >= d->nBitsPerSample || !d->BitsPerSample) return kTipusByteTIFF;
    unsigned bytes = d->BitsPerSample[banda] / 8u;
    // A missing format, or one that does not cover this band, counts as 0 and is then treated like
    // 1, the unsigned integers.
    uint16_t format = d->SampleFormat && banda < d->nSampleFormat ? d->SampleFormat[banda] : 0;
    // Whole-byte samples that no code of their own size holds take the smallest kind that holds every
    // value: signed bytes the integers, unsigned 32-bit and 64-bit integers the doubles.
    switch (format) {
    // With no format, 8 bits give 15, 16 bits give 55 and 32 bits give 85. One-bit samples have 0
    // whole bytes, match nothing and end at the fallback.
    case 0:
    case 1:
        if (bytes == 1) return 15;
        if (bytes == 2) return 55;
        if (bytes == 4 || bytes == 8) return 85;
        break;
    case 2:
        if (bytes == 1 || bytes == 2) return 25;
        if (bytes == 4) return 35;
        if (bytes == 8) return 85;
        break;
    // Format 3 is floating point: 32 bits give 45 and 64 bits give 85. Other widths take the
    // fallback.
    case 3:
        if (bytes == 4) return 45;
        if (bytes == 8) return 85;
        break;
    default: break;
    }
    return kTipusByteTIFF;
}

void MostraErrorCapcaleraTIFF(int codi)
{
    char text[256];
    snprintf(text, sizeof text, "%s= %d\n", FormataMissatge(kMsgCapcaleraTIFF).c_str(), codi);
    MostraMissatgeError(text);
}

int8_t DonaTipusDadaTIFF(const char *nom, uint16_t banda, int mostrar_missatges)
{
    if (!nom) return kTipusByteTIFF;
    DIRECTORI_TIFF d;
    int16_t r = LlegeixDirectoriTIFF(nom, &d, mostrar_missatges);
    int8_t codi = kTipusByteTIFF;
    if (r < 0) {
        if (r != ERROR_OBRIR_TIFF) MostraErrorCapcaleraTIFF(r);
    } else if (banda < d.SamplesPerPixel)
        codi = DonaTipusDadaBandaTIFF(&d, banda);
    // Needed after a failure too, because entries read before the error may have allocated arrays.
    AlliberaDirectoriTIFF(&d);
    return codi;
}

// The outputs may be null but the record may not. It reads fields only, so the arrays of the
// record can already have been released.
int DonaMidesIResolucioTIFF(const DIRECTORI_TIFF *d, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                            double *res_x, double *res_y)
{
    if (columnes) *columnes = d->ImageWidth;
    if (files) *files = d->ImageLength;
    if (bandes) *bandes = d->SamplesPerPixel;
    // Unit 3 is dots per centimetre, so 118 becomes 299.72 dots per inch; unit 2 is already in
    // inches. For any other unit the factor 0 reports the resolution as unknown.
    double factor = d->ResolutionUnit == 3 ? 2.54 : d->ResolutionUnit == 2 ? 1.0 : 0.0;
    if (res_x) *res_x = d->ResolucionsLlegides & 1 ? d->XResolution * factor : 0;
    if (res_y) *res_y = d->ResolucionsLlegides & 2 ? d->YResolution * factor : 0;
    return 0;
}

// Gives 0 when done and 1 on any error, and then none of the outputs has been written. Every
// output may be null.
int DonaInfoImatgeTIFF(const char *nom, int32_t *columnes, int32_t *files, int32_t *bandes, double *res_x,
                       double *res_y, int mostrar_missatges)
{
    if (!nom) return 1;
    DIRECTORI_TIFF d;
    int16_t r = LlegeixDirectoriTIFF(nom, &d, mostrar_missatges);
    if (r < 0) {
        // A file that did not open has already had its message from LlegeixDirectoriTIFF, so a
        // second one is avoided.
        if (r != ERROR_OBRIR_TIFF && mostrar_missatges) MostraErrorCapcaleraTIFF(r);
        AlliberaDirectoriTIFF(&d);
        return 1;
    }
    // Local copies are filled first, so the sizes can be checked before the caller's variables are
    // touched.
    uint32_t c, f, b;
    double rx, ry;
    DonaMidesIResolucioTIFF(&d, &c, &f, &b, &rx, &ry);
    // Released before the size check, so that its early return leaks nothing.
    AlliberaDirectoriTIFF(&d);
    // Sizes are handed back as 32-bit signed values: a larger one would read as a negative size.
    if (c > (uint32_t)INT32_MAX || f > (uint32_t)INT32_MAX) {
        if (mostrar_missatges)
            MostraMissatgeErrorId(kMsgMidaExcessivaTIFF, nom, std::to_string(c).c_str(), std::to_string(f).c_str());
        return 1;
    }
    if (columnes) *columnes = (int32_t)c;
    if (files) *files = (int32_t)f;
    if (bandes) *bandes = (int32_t)b;
    if (res_x) *res_x = rx;
    if (res_y) *res_y = ry;
    return 0;
}
