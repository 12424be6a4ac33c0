// The package inflater: one state machine over raw deflate streams (RFC 1951) with two-level decoding
// tables, a fast loop where input and output have room and a careful one near their ends; every bound is
// checked where the byte is read, and the CRC-32 of the output is computed as it is written.
#include "qxz/inflate.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "compat/cpu.h"

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "qxz/crc32.h"
#include "qxz/deflate_taules.h"
#include "qxz/fluxos.h"

namespace {

using namespace deflate_taules;

void MostraMissatgeDeflate(uint16_t id)
{
    if (id == 264)
        MostraErrorMancaMemoria();
    else
        MostraMissatgeError(stb(0, id, IDIOMA_DESCONEGUT));
}

constexpr unsigned MIDA_FINESTRA_INFLATE = 32768;  // farthest distance of a back-reference
constexpr unsigned MIDA_ENTRADA = 32768;   // input read in pieces of this size
constexpr unsigned MIDA_PECA = 32768;      // output written in pieces of this size

// Room the fast loop needs: a refill reads 8 bytes and moves on by at most 7, and a step refills twice
// (15 bytes); a match writes at most 258 bytes plus 37 of over-copy.
constexpr ptrdiff_t MARGE_ENTRADA = 16;
constexpr ptrdiff_t MARGE_SORTIDA = 320;

// A decoding table entry:
//   bits 16-31  value: literal byte, base length or distance, precode
//               symbol, or sub-table offset; for an exception that is no sub-table, 1 for the end of block
//               and 0 for an invalid code
//   bit 15      literal
//   bit 13      exception: sub-table, end of block or invalid code
//   bit 12      sub-table (with bit 13)
//   bits 8-11   bits of the code itself (for a sub-table pointer: the sub-table's index width)
//   bits 0-7    bits to consume in all: code and extra bits (for a sub-table pointer: the first-level
//               width)
// A length or distance takes its extra bits as (bits & mask(total)) >> code bits, so one shift consumes
// the code and its extra bits together. The low byte is the count alone and bits 12-15 of a length or
// distance are clear, so that the fast loop shifts by the entry itself, or by the entry shifted by 8,
// without masking.
constexpr uint32_t E_LITERAL = 0x8000u;
constexpr uint32_t E_EXCEPCIO = 0x2000u;
constexpr uint32_t E_SUBTAULA = 0x1000u;
constexpr uint32_t E_FI_BLOC = 0x10000u;  // with E_EXCEPCIO only
constexpr uint32_t E_INVALID = E_EXCEPCIO;

__attribute__((always_inline)) inline uint32_t ValorEntrada(uint32_t e) { return e >> 16; }
__attribute__((always_inline)) inline unsigned CodiEntrada(uint32_t e) { return (e >> 8) & 0xF; }
__attribute__((always_inline)) inline unsigned TotalEntrada(uint32_t e) { return e & 0xFF; }

constexpr unsigned BITS_LITLEN = 11;
constexpr unsigned BITS_DIST = 8;
constexpr unsigned BITS_PRECODI = 7;
// A complete code of at most 288 symbols and 15 bits needs at most 922 sub-table entries behind an 11-bit
// first level (a sub-table of 2^d entries holds at least d + 1 codes); 30 distance codes behind 8 bits need
// at most 480. The builder still checks the room.
constexpr unsigned MIDA_TAULA_LITLEN = (1u << BITS_LITLEN) + 1024;
constexpr unsigned MIDA_TAULA_DIST = (1u << BITS_DIST) + 512;
constexpr unsigned MIDA_TAULA_PRECODI = 1u << BITS_PRECODI;


// What each symbol decodes to, without the code's own bits (the total holds the extra bits alone).
struct Plantilles {
    uint32_t litlen[288];
    uint32_t dist[32];
    uint32_t precodi[19];
};

constexpr Plantilles FesPlantilles()
{
    Plantilles p{};
    for (unsigned s = 0; s < 256; s++) p.litlen[s] = E_LITERAL | (s << 16);
    p.litlen[256] = E_EXCEPCIO | E_FI_BLOC;
    for (unsigned s = 257; s < 286; s++) p.litlen[s] = (uint32_t(BaseLongitud[s - 257]) << 16) | ExtraLongitud[s - 257];
    p.litlen[286] = p.litlen[287] = E_INVALID;
    for (unsigned s = 0; s < 30; s++) p.dist[s] = (uint32_t(BaseDistancia[s]) << 16) | ExtraDistancia[s];
    p.dist[30] = p.dist[31] = E_INVALID;
    for (unsigned s = 0; s < 19; s++) p.precodi[s] = s << 16;
    return p;
}

constexpr Plantilles PlantillesCodis = FesPlantilles();

// Builds the decoding table of a canonical Huffman code from its code lengths. Result: 0 complete (also
// an empty code, and a single code of length 1), 1 incomplete (the table still works: the missing codes
// decode as invalid), 2 over-subscribed or no room. The first level is always bits_maxims wide, shorter
// codes repeated, so that the fast decoder's masks are constants; `bits_taula` gets the bits a look-up
// needs (the longest code, up to bits_maxims), which the bit-by-bit decoder goes by.
// Codes go out in canonical order, bit-reversed as they are read, their reversed value stepped from one code
// to the next: each first-level length fills the table at its own width, which is then doubled by a copy,
// so every first-level entry is written once or twice, whatever the lengths.
int ConstrueixTaula(const uint8_t *longituds, unsigned n, const uint32_t *plantilles, unsigned bits_maxims,
                    uint32_t *taula, unsigned capacitat, unsigned *bits_taula)
{
    // Counted in two halves: runs of one length would otherwise wait on the same counter's store.
    unsigned compte[16] = {}, compte_senars[16] = {};
    unsigned i = 0;
    for (; i + 1 < n; i += 2) {
        compte[longituds[i]]++;
        compte_senars[longituds[i + 1]]++;
    }
    if (i < n) compte[longituds[i]]++;
    for (unsigned l = 0; l < 16; l++) compte[l] += compte_senars[l];
    unsigned llarg = 15;
    while (llarg > 0 && compte[llarg] == 0) llarg--;
    if (llarg == 0) {
        // No codes at all: any lookup is an invalid code.
        *bits_taula = 1;
        for (unsigned i = 0; i < (1u << bits_maxims); i++) taula[i] = E_INVALID;
        return 0;
    }
    int32_t lliures = 1;
    for (unsigned l = 1; l <= 15; l++) {
        lliures = (lliures << 1) - int32_t(compte[l]);
        if (lliures < 0) return 2;
    }
    int resultat = 0;
    if (lliures > 0 && !(llarg == 1 && compte[1] == 1)) resultat = 1;

    const unsigned bits = bits_maxims;
    const unsigned mida = 1u << bits;
    *bits_taula = llarg < bits_maxims ? llarg : bits_maxims;

    // The symbols in the order of their codes: unused ones first, then by length, then by value. Unused
    // symbols are sorted too, so that the loop has no test that a predictor could not learn.
    unsigned fi[16];
    fi[0] = 0;
    for (unsigned l = 1; l <= 15; l++) fi[l] = fi[l - 1] + compte[l - 1];
    const unsigned n_codis = n;
    uint16_t ordenats[288];
    for (unsigned s = 0; s < n; s++) ordenats[fi[longituds[s]]++] = uint16_t(s);
    // fi[l] now ends length l's run; the codes begin after the unused symbols.
    unsigned curt = 1;
    while (compte[curt] == 0) curt++;

    // A reversed code of l bits, stepped to the next code: the highest zero bit below l is set and the
    // bits above it cleared. Across a change of length the value stays: the longer code is the next one
    // shifted left, a zero added at its far end once reversed. Only the last code of a complete set is all
    // ones, and it has no next.
    auto seguent = [](unsigned invers, unsigned l) {
        const unsigned bit = 1u << (31 - __builtin_clz(invers ^ ((1u << l) - 1)));
        return (invers & (bit - 1)) | bit;
    };

    if (lliures > 0)
        for (unsigned i = 0; i < mida; i++) taula[i] = E_INVALID;
    // The first code is all zeros whatever its length: the table starts at the width of the shortest one.
    unsigned invers = 0, k = compte[0], l = curt < bits ? curt : bits;
    for (;;) {
        const uint32_t afegit = (l << 8) + l;
        for (; k < fi[l]; k++) {
            taula[invers] = plantilles[ordenats[k]] + afegit;
            if (k + 1 < n_codis) invers = seguent(invers, l);
        }
        if (l == bits) break;
        std::memcpy(taula + (1u << l), taula, sizeof(uint32_t) << l);
        l++;
    }

    // Codes longer than the first level: those that begin with the same first-level slot come one after
    // the other, the longest last, and share a sub-table wide enough for it.
    unsigned ocupat = mida;
    while (k < n_codis) {
        unsigned invers_grup[288], llarg_grup[288];
        const unsigned prefix = invers & (mida - 1);
        unsigned m = 0;
        while (k < n_codis) {
            while (k >= fi[l]) l++;
            if (m && (invers & (mida - 1)) != prefix) break;
            invers_grup[m] = invers;
            llarg_grup[m++] = l;
            if (++k < n_codis) invers = seguent(invers, l);
        }
        const unsigned sub = llarg_grup[m - 1] - bits;
        if (ocupat + (1u << sub) > capacitat) return 2;
        taula[prefix] = E_EXCEPCIO | E_SUBTAULA | (ocupat << 16) | (sub << 8) | bits;
        if (lliures > 0)
            for (unsigned i = 0; i < (1u << sub); i++) taula[ocupat + i] = E_INVALID;
        const unsigned primer = k - m;
        for (unsigned j = 0; j < m; j++) {
            const unsigned lj = llarg_grup[j] - bits;
            const uint32_t e = plantilles[ordenats[primer + j]] + (lj << 8) + lj;
            for (unsigned i = invers_grup[j] >> bits; i < (1u << sub); i += 1u << lj) taula[ocupat + i] = e;
        }
        ocupat += 1u << sub;
    }
    return resultat;
}

struct TaulesFixesInflate {
    uint32_t litlen[1u << BITS_LITLEN];
    uint32_t dist[1u << BITS_DIST];
    unsigned bits_litlen, bits_dist;
};

const TaulesFixesInflate &DonaTaulesFixesInflate()
{
    static const TaulesFixesInflate taules = [] {
        TaulesFixesInflate t{};
        uint8_t l[288];
        for (unsigned s = 0; s < 288; s++) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        ConstrueixTaula(l, 288, PlantillesCodis.litlen, BITS_LITLEN, t.litlen, 1u << BITS_LITLEN, &t.bits_litlen);
        uint8_t d[30];
        std::memset(d, 5, sizeof d);
        // Thirty codes of five bits leave two unused: an incomplete code, accepted here.
        ConstrueixTaula(d, 30, PlantillesCodis.dist, BITS_DIST, t.dist, 1u << BITS_DIST, &t.bits_dist);
        return t;
    }();
    return taules;
}

__attribute__((always_inline)) inline uint64_t Llegeix64Inflate(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

__attribute__((always_inline)) constexpr uint64_t Mascara(unsigned n) { return (uint64_t(1) << n) - 1; }

// The state of one expansion. The input is [seg, fi), refilled through `omple`; the output goes to
// [inici, out_fi), the bytes before `out` being the history that back-references read; `buida` makes room.
// Bits of `bits` above `nbits` are either zero or the bits of the bytes at `seg`, so refills may OR the
// same bytes in again.
struct Inflador;

// The state of an expansion without its tables, so that starting one clears a few words, not 15 KB.
struct EstatInflador {
    const uint8_t *seg = nullptr, *fi = nullptr;
    uint64_t bits = 0;
    unsigned nbits = 0;
    bool esgotada = false;
    bool (*omple)(Inflador &) = nullptr;

    uint8_t *inici = nullptr, *out = nullptr, *out_fi = nullptr;
    bool pot_buidar = false;
    bool (*buida)(Inflador &) = nullptr;
    int codi_buida = INFLAT_SORTIDA_PLENA;

    int arbre_incomplet = 0;  // 1 literal/length code, 2 distance code

    const uint32_t *tl = nullptr, *td = nullptr;
    uint64_t ml = 0, md = 0;  // the bits a look-up needs, for the bit-by-bit decoder
};

struct Inflador : EstatInflador {
    uint32_t taula_litlen[MIDA_TAULA_LITLEN];
    uint32_t taula_dist[MIDA_TAULA_DIST];
};

inline void Consumeix(Inflador &s, unsigned n)
{
    s.bits >>= n;
    s.nbits -= n;
}

bool OmpleBitsInflate(Inflador &s, unsigned n);

// Makes n bits available (n <= 56); false when the input ends first.
__attribute__((always_inline)) inline bool Necessita(Inflador &s, unsigned n)
{
    return s.nbits >= n || OmpleBitsInflate(s, n);
}

bool OmpleBitsInflate(Inflador &s, unsigned n)
{
    if (s.fi - s.seg >= 8) {
        // A whole word at once, as the fast loop refills (block headers are decoded here).
        s.bits |= Llegeix64Inflate(s.seg) << s.nbits;
        s.seg += (63 - s.nbits) >> 3;
        s.nbits |= 56;
        return true;
    }
    while (s.nbits < n) {
        if (s.seg == s.fi && (s.esgotada || !s.omple(s))) return false;
        s.bits |= uint64_t(*s.seg++) << s.nbits;
        s.nbits += 8;
    }
    return true;
}

// Decodes one symbol bit by bit from the buffered input, consuming its code but not its extra bits: 0 with
// the entry, or a result code.
int DescodificaLent(Inflador &s, const uint32_t *taula, uint64_t mascara, uint32_t &e)
{
    Necessita(s, 15);  // at the very end of a stream fewer bits may remain
    e = taula[s.bits & mascara];
    unsigned mirats = 64u - unsigned(__builtin_clzll(mascara));  // the mask is never empty
    if ((e & (E_EXCEPCIO | E_SUBTAULA)) == (E_EXCEPCIO | E_SUBTAULA)) {
        if (s.nbits < TotalEntrada(e)) return INFLAT_ENTRADA_CURTA;
        unsigned sub = CodiEntrada(e);
        Consumeix(s, TotalEntrada(e));
        e = taula[ValorEntrada(e) + (s.bits & Mascara(sub))];
        mirats = sub;
    }
    if ((e & (E_EXCEPCIO | E_FI_BLOC)) == E_EXCEPCIO) return s.nbits < mirats ? INFLAT_ENTRADA_CURTA : INFLAT_CODI_INVALID;
    if (s.nbits < CodiEntrada(e)) return INFLAT_ENTRADA_CURTA;
    Consumeix(s, CodiEntrada(e));
    return 0;
}

inline bool PosaByte(Inflador &s, uint8_t b)
{
    if (s.out == s.out_fi && (!s.pot_buidar || !s.buida(s))) return false;
    *s.out++ = b;
    return true;
}

__attribute__((always_inline)) inline void Copia8(uint8_t *desti, const uint8_t *font)
{
    uint64_t v;
    std::memcpy(&v, font, 8);
    std::memcpy(desti, &v, 8);
}

// Copies a back-reference with room for over-copy: at least len + 37 bytes are free after out.
__attribute__((always_inline)) inline uint8_t *CopiaRapida(uint8_t *out, unsigned dist, unsigned len)
{
    const uint8_t *src = out - dist;
    uint8_t *fi = out + len;
    if (dist >= 8) {
        // Word after word, each load after the store before it, so that a source that overlaps the
        // destination reads bytes already copied. Most matches end within the first five words, which
        // go without a test.
        Copia8(out, src);
        Copia8(out + 8, src + 8);
        Copia8(out + 16, src + 16);
        Copia8(out + 24, src + 24);
        Copia8(out + 32, src + 32);
        if (len > 40) {
            out += 40;
            src += 40;
            do {
                Copia8(out, src);
                Copia8(out + 8, src + 8);
                out += 16;
                src += 16;
            } while (out < fi);
        }
    } else if (dist == 1) {
        // A run of one byte: the byte in every lane of a word, stored like the copies above (a call to
        // memset costs more than most runs).
        const uint64_t v = 0x0101010101010101ull * *src;
        std::memcpy(out, &v, 8);
        std::memcpy(out + 8, &v, 8);
        std::memcpy(out + 16, &v, 8);
        std::memcpy(out + 24, &v, 8);
        std::memcpy(out + 32, &v, 8);
        if (len > 40) {
            out += 40;
            do {
                std::memcpy(out, &v, 8);
                std::memcpy(out + 8, &v, 8);
                out += 16;
            } while (out < fi);
        }
    } else {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        // Each 8-byte store repeats the pattern; advancing by the distance keeps the next load inside what
        // is already written.
        do {
            Copia8(out, src);
            out += dist;
            src += dist;
        } while (out < fi);
#else
        // A short period: the pattern fills a word once, and each next word is that word turned by 8 mod
        // dist bytes, so that no load waits on a store that overlaps it in part.
        uint64_t v;
        std::memcpy(&v, src, 8);
        v &= Mascara(8 * dist);
        for (unsigned w = dist; w < 8; w *= 2) v |= v << (8 * w);
        const unsigned gir = 8 % dist;
        const unsigned dreta = 8 * gir, esquerra = 8 * (dist - gir);
        do {
            std::memcpy(out, &v, 8);
            out += 8;
            v = (v >> dreta) | (v << esquerra);
        } while (out < fi);
#endif
    }
    return fi;
}

enum { FI_DE_BLOC = -1 };

// Decodes literals and matches while the input and the output have room for a whole step. Returns 0 when
// a margin runs out, FI_DE_BLOC at the end of the block, or a result code. The caller makes sure both
// margins hold on entry. Compiled twice (below): plainly, and for processors with BMI2, whose shifts by a
// variable count and bit extraction take one instruction each.
__attribute__((always_inline)) inline int CosBuclRapid(Inflador &s)
{
    const uint32_t *const tl = s.tl, *const td = s.td;
    constexpr uint64_t ml = Mascara(BITS_LITLEN), md = Mascara(BITS_DIST);
    const uint8_t *seg = s.seg;
    // The limits and the start of the history, in registers: the stores through `out` could otherwise
    // alias the state and force them to be read again at every step.
    const uint8_t *const seg_limit = s.fi - MARGE_ENTRADA;
    uint8_t *const out_limit = s.out_fi - MARGE_SORTIDA;
    const uint8_t *const inici = s.inici;
    uint8_t *out = s.out;
    uint64_t bits = s.bits;
    unsigned nbits = s.nbits;
    int resultat = 0;

    // Only the low byte of nbits counts: an entry is subtracted whole, its higher bits falling above it.
#define OMPLE()                                            \
    do {                                                   \
        bits |= Llegeix64Inflate(seg) << uint8_t(nbits);   \
        seg += 7 - ((nbits >> 3) & 7);                     \
        nbits |= 56;                                       \
    } while (0)
#define CONSUMEIX(e_)            \
    do {                         \
        bits >>= uint8_t(e_);    \
        nbits -= (e_);           \
    } while (0)

    // The next literal/length entry is looked up ahead, and the buffer refilled only after that look-up,
    // from the bits still left: the refill stays off the chain from one entry to the next. At the top of
    // the loop at least 56 bits are buffered, the entry's own among them.
    OMPLE();
    uint32_t e = tl[bits & ml];
    while (seg <= seg_limit && out <= out_limit) {
        if (e & E_LITERAL) {
            // Up to three literals, one byte stored each (entries of two literals made the output pointer
            // wait on the entry and cost a pass over the table per block: slower). Each takes at most 11
            // bits, so that after three at least 23 remain for the look-up ahead.
            CONSUMEIX(e);
            *out++ = uint8_t(e >> 16);
            e = tl[bits & ml];
            if (e & E_LITERAL) {
                CONSUMEIX(e);
                *out++ = uint8_t(e >> 16);
                e = tl[bits & ml];
                if (e & E_LITERAL) {
                    CONSUMEIX(e);
                    *out++ = uint8_t(e >> 16);
                    e = tl[bits & ml];
                    OMPLE();
                    continue;
                }
            }
        }
        if (__builtin_expect((e & E_EXCEPCIO) != 0, 0)) {
            if (e & E_SUBTAULA) {
                CONSUMEIX(e);
                e = tl[ValorEntrada(e) + (bits & Mascara(CodiEntrada(e)))];
                if (e & E_LITERAL) {
                    CONSUMEIX(e);
                    *out++ = uint8_t(e >> 16);
                    e = tl[bits & ml];
                    OMPLE();
                    continue;
                }
            }
            if (e & E_EXCEPCIO) {
                if (e & E_FI_BLOC) {
                    CONSUMEIX(e);
                    resultat = FI_DE_BLOC;
                } else {
                    resultat = INFLAT_CODI_INVALID;
                }
                break;
            }
        }
        // A length: its code and extra bits in one go. At most 42 bits are gone since the refill (two
        // first-level literal entries, then a sub-table's length), so that the distance's first level is
        // looked up before the refill.
        uint64_t desats = bits;
        CONSUMEIX(e);
        unsigned len = ValorEntrada(e) + unsigned((desats & Mascara(uint8_t(e))) >> uint8_t(e >> 8));
        e = td[bits & md];
        OMPLE();
        if (__builtin_expect((e & E_EXCEPCIO) != 0, 0)) {
            if (!(e & E_SUBTAULA)) {
                resultat = INFLAT_CODI_INVALID;
                break;
            }
            CONSUMEIX(e);
            e = td[ValorEntrada(e) + (bits & Mascara(CodiEntrada(e)))];
            if (e & E_EXCEPCIO) {
                resultat = INFLAT_CODI_INVALID;
                break;
            }
        }
        desats = bits;
        CONSUMEIX(e);
        unsigned dist = ValorEntrada(e) + unsigned((desats & Mascara(uint8_t(e))) >> uint8_t(e >> 8));
        // At least 28 bits remain for the look-up ahead.
        e = tl[bits & ml];
        OMPLE();
        if (dist > size_t(out - inici)) {
            resultat = INFLAT_CODI_INVALID;
            break;
        }
        out = CopiaRapida(out, dist, len);
    }
#undef OMPLE
#undef CONSUMEIX

    // Peeked bits above nbits stay valid: they belong to the bytes at seg.
    s.seg = seg;
    s.out = out;
    s.bits = bits;
    s.nbits = uint8_t(nbits);
    return resultat;
}

int BuclRapidPla(Inflador &s) { return CosBuclRapid(s); }

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
__attribute__((target("bmi,bmi2"))) int BuclRapidBmi2(Inflador &s) { return CosBuclRapid(s); }

int BuclRapid(Inflador &s)
{
    static const bool bmi2 = compat::CpuTeBmi2();
    return bmi2 ? BuclRapidBmi2(s) : BuclRapidPla(s);
}
#else
int BuclRapid(Inflador &s) { return BuclRapidPla(s); }
#endif

// One literal, match or end of block, bit by bit and byte by byte.
int PasLent(Inflador &s)
{
    uint32_t e;
    int r = DescodificaLent(s, s.tl, s.ml, e);
    if (r) return r;
    if (e & E_LITERAL) return PosaByte(s, uint8_t(e >> 16)) ? 0 : s.codi_buida;
    if (e & E_EXCEPCIO) return FI_DE_BLOC;
    unsigned extra = TotalEntrada(e) - CodiEntrada(e);
    if (!Necessita(s, extra)) return INFLAT_ENTRADA_CURTA;
    unsigned len = ValorEntrada(e) + unsigned(s.bits & Mascara(extra));
    Consumeix(s, extra);
    r = DescodificaLent(s, s.td, s.md, e);
    if (r) return r;
    extra = TotalEntrada(e) - CodiEntrada(e);
    if (!Necessita(s, extra)) return INFLAT_ENTRADA_CURTA;
    unsigned dist = ValorEntrada(e) + unsigned(s.bits & Mascara(extra));
    Consumeix(s, extra);
    if (dist > size_t(s.out - s.inici)) return INFLAT_CODI_INVALID;
    while (len--) {
        // Making room keeps a whole window of history, so out - dist stays inside the buffer.
        if (!PosaByte(s, s.out[-ptrdiff_t(dist)])) return s.codi_buida;
    }
    return 0;
}

int InflaBlocHuffman(Inflador &s)
{
    for (;;) {
        if (s.out_fi - s.out < MARGE_SORTIDA && s.pot_buidar && !s.buida(s)) return s.codi_buida;
        if (s.fi - s.seg < MARGE_ENTRADA && !s.esgotada) s.omple(s);
        int r;
        if (s.fi - s.seg >= MARGE_ENTRADA && s.out_fi - s.out >= MARGE_SORTIDA) {
            r = BuclRapid(s);
            if (r == 0) continue;
        } else {
            r = PasLent(s);
            if (r == 0) continue;
        }
        return r == FI_DE_BLOC ? INFLAT_CORRECTE : r;
    }
}

int InflaBlocEmmagatzemat(Inflador &s)
{
    Consumeix(s, s.nbits & 7);
    if (!Necessita(s, 32)) return INFLAT_ENTRADA_CURTA;
    unsigned len = unsigned(s.bits & 0xFFFF);
    unsigned nlen = unsigned((s.bits >> 16) & 0xFFFF);
    Consumeix(s, 32);
    if (len != (~nlen & 0xFFFFu)) return INFLAT_CODI_INVALID;
    // Whole bytes still in the bit buffer come first.
    while (len && s.nbits >= 8) {
        if (!PosaByte(s, uint8_t(s.bits))) return s.codi_buida;
        Consumeix(s, 8);
        len--;
    }
    // From here the input is copied past the bit buffer: forget the bytes it had peeked.
    s.bits &= Mascara(s.nbits);
    while (len) {
        if (s.seg == s.fi && (s.esgotada || !s.omple(s))) return INFLAT_ENTRADA_CURTA;
        if (s.out == s.out_fi && (!s.pot_buidar || !s.buida(s))) return s.codi_buida;
        size_t n = len;
        if (size_t(s.fi - s.seg) < n) n = size_t(s.fi - s.seg);
        if (size_t(s.out_fi - s.out) < n) n = size_t(s.out_fi - s.out);
        std::memcpy(s.out, s.seg, n);
        s.out += n;
        s.seg += n;
        len -= unsigned(n);
    }
    return INFLAT_CORRECTE;
}

int InflaBlocFix(Inflador &s)
{
    const TaulesFixesInflate &t = DonaTaulesFixesInflate();
    s.tl = t.litlen;
    s.ml = Mascara(t.bits_litlen);
    s.td = t.dist;
    s.md = Mascara(t.bits_dist);
    return InflaBlocHuffman(s);
}

int InflaBlocDinamic(Inflador &s)
{
    if (!Necessita(s, 14)) return INFLAT_ENTRADA_CURTA;
    unsigned hlit = unsigned(s.bits & 31) + 257;
    unsigned hdist = unsigned((s.bits >> 5) & 31) + 1;
    unsigned hclen = unsigned((s.bits >> 10) & 15) + 4;
    Consumeix(s, 14);
    if (hlit > 286 || hdist > 30) return INFLAT_CODI_INVALID;

    uint8_t lprecodi[19] = {};
    for (unsigned i = 0; i < hclen; i++) {
        if (!Necessita(s, 3)) return INFLAT_ENTRADA_CURTA;
        lprecodi[OrdreLongitudsCodi[i]] = uint8_t(s.bits & 7);
        Consumeix(s, 3);
    }
    uint32_t tprecodi[MIDA_TAULA_PRECODI];
    unsigned bits_precodi;
    int r = ConstrueixTaula(lprecodi, 19, PlantillesCodis.precodi, BITS_PRECODI, tprecodi, MIDA_TAULA_PRECODI,
                            &bits_precodi);
    if (r) return r;

    uint8_t longituds[286 + 30];
    const unsigned total = hlit + hdist;
    unsigned n = 0, anterior = 0;
    while (n < total) {
        // A code and its extra bits take at most 14 bits: one refill serves several lengths. The first
        // level covers every code; at the very end of a stream fewer bits may remain.
        Necessita(s, 14);
        const uint32_t e = tprecodi[s.bits & Mascara(BITS_PRECODI)];
        if (e & E_EXCEPCIO) return s.nbits < bits_precodi ? INFLAT_ENTRADA_CURTA : INFLAT_CODI_INVALID;
        if (s.nbits < CodiEntrada(e)) return INFLAT_ENTRADA_CURTA;
        Consumeix(s, CodiEntrada(e));
        unsigned simbol = ValorEntrada(e);
        if (simbol < 16) {
            longituds[n++] = uint8_t(simbol);
            anterior = simbol;
            continue;
        }
        // A repeat of the previous length needs one: a stream that opens with it is damaged.
        if (simbol == 16 && n == 0) return INFLAT_CODI_INVALID;
        unsigned extra = simbol == 16 ? 2 : simbol == 17 ? 3 : 7;
        if (!Necessita(s, extra)) return INFLAT_ENTRADA_CURTA;
        unsigned repeticions = (simbol == 18 ? 11 : 3) + unsigned(s.bits & Mascara(extra));
        Consumeix(s, extra);
        if (simbol != 16) anterior = 0;
        if (n + repeticions > total) return INFLAT_CODI_INVALID;
        std::memset(longituds + n, int(anterior), repeticions);
        n += repeticions;
    }

    unsigned bits;
    r = ConstrueixTaula(longituds, hlit, PlantillesCodis.litlen, BITS_LITLEN, s.taula_litlen, MIDA_TAULA_LITLEN,
                        &bits);
    if (r == 1) s.arbre_incomplet = 1;
    if (r) return r;
    s.tl = s.taula_litlen;
    s.ml = Mascara(bits);
    r = ConstrueixTaula(longituds + hlit, hdist, PlantillesCodis.dist, BITS_DIST, s.taula_dist, MIDA_TAULA_DIST,
                        &bits);
    if (r == 1) s.arbre_incomplet = 2;
    if (r) return r;
    s.td = s.taula_dist;
    s.md = Mascara(bits);
    return InflaBlocHuffman(s);
}

int Infla(Inflador &s)
{
    for (;;) {
        if (!Necessita(s, 3)) return INFLAT_ENTRADA_CURTA;
        unsigned final = unsigned(s.bits & 1);
        unsigned tipus = unsigned((s.bits >> 1) & 3);
        Consumeix(s, 3);
        int r;
        switch (tipus) {
        case 0: r = InflaBlocEmmagatzemat(s); break;
        case 1: r = InflaBlocFix(s); break;
        case 2: r = InflaBlocDinamic(s); break;
        default: r = INFLAT_BLOC_INVALID; break;
        }
        if (r) return r;
        if (final) return INFLAT_CORRECTE;
    }
}

// ---- Expansion between file streams --------------------------------------------------------------------

// The history window plus room to decode ahead, so that the window slides only now and then.
constexpr size_t MIDA_SORTIDA_INFLATE = MIDA_FINESTRA_INFLATE + 8 * MIDA_PECA;

struct EstatFluxos {
    FLUXOS_QXZ fluxos;     // the input stream is `font`, the output (or null: check only) `desti`
    uint8_t *pendent;      // first byte not yet written out
    int64_t escrits;
    bool massa_gran;
    uint8_t buffer_entrada[MIDA_ENTRADA];
    uint8_t finestra[MIDA_SORTIDA_INFLATE];
};

EstatFluxos FluxosInflate;

bool OmpleDeFlux(Inflador &s)
{
    EstatFluxos &f = FluxosInflate;
    size_t resta = size_t(s.fi - s.seg);
    if (resta) std::memmove(f.buffer_entrada, s.seg, resta);
    size_t n = resta;
    while (n < MIDA_ENTRADA) {
        size_t llegits = std::fread(f.buffer_entrada + n, 1, MIDA_ENTRADA - n, f.fluxos.font);
        if (llegits == 0) {
            s.esgotada = true;
            break;
        }
        n += llegits;
    }
    s.seg = f.buffer_entrada;
    s.fi = f.buffer_entrada + n;
    return n > resta;
}

// Writes out the pending bytes in pieces of 32 KiB (with `tot`, the last short piece too).
bool EscriuPeces(Inflador &s, bool tot)
{
    EstatFluxos &f = FluxosInflate;
    for (;;) {
        size_t n = size_t(s.out - f.pendent);
        if (n == 0 || (n < MIDA_PECA && !tot)) return true;
        if (n > MIDA_PECA) n = MIDA_PECA;
        const FLUXOS_QXZ &x = f.fluxos;
        if (f.escrits + int64_t(n) > INT32_MAX || (x.desti && x.esperada >= 0 && f.escrits + int64_t(n) > x.esperada)) {
            // Members are smaller than 2 GiB: a stream that expands further is not one of them.
            f.massa_gran = true;
            return false;
        }
        ActualitzaCRC32(f.pendent, n);
        if (x.desti && !EscriuTotFluxQXZ(&f.fluxos, f.pendent, n, f.escrits)) return false;
        f.pendent += n;
        f.escrits += int64_t(n);
        x.funcio_progres(nullptr, int32_t(f.escrits), x.esperada, x.progres);
    }
}

bool BuidaAFlux(Inflador &s)
{
    EstatFluxos &f = FluxosInflate;
    if (!EscriuPeces(s, false)) {
        s.codi_buida = f.massa_gran ? INFLAT_CODI_INVALID : INFLAT_ERROR_ESCRIPTURA;
        return false;
    }
    // Keep one window of history (the pending bytes are fewer than a piece, so they lie inside it).
    uint8_t *guarda = s.out - s.inici > ptrdiff_t(MIDA_FINESTRA_INFLATE) ? s.out - MIDA_FINESTRA_INFLATE : s.inici;
    if (f.pendent < guarda) guarda = f.pendent;
    if (guarda > s.inici) {
        size_t n = size_t(s.out - guarda);
        std::memmove(s.inici, guarda, n);
        f.pendent -= guarda - s.inici;
        s.out = s.inici + n;
    }
    return s.out < s.out_fi;
}

} // namespace

int InflaMemoria(const uint8_t *entrada, size_t mida_entrada, uint8_t *sortida, size_t capacitat, size_t *escrits,
                 size_t *consumits)
{
    static const uint8_t buit_entrada[1] = {0};
    uint8_t buit_sortida[1];
    Inflador s;
    s.seg = entrada ? entrada : buit_entrada;
    s.fi = s.seg + (entrada ? mida_entrada : 0);
    s.esgotada = true;
    s.inici = s.out = sortida ? sortida : buit_sortida;
    s.out_fi = s.out + (sortida ? capacitat : 0);
    int r = Infla(s);
    if (escrits) *escrits = size_t(s.out - s.inici);
    if (consumits) *consumits = size_t(s.seg - (entrada ? entrada : buit_entrada)) - s.nbits / 8;
    return r;
}

int32_t DescomprimeixDeflate(FILE *entrada, FILE *sortida, int32_t mida_esperada, PROGRES_DESCOMPRESSIO *progres,
                             FUNCIO_PROGRES_QXZ funcio_progres)
{
    EstatFluxos &f = FluxosInflate;
    ArmaFluxosQXZ(&f.fluxos, entrada, sortida, mida_esperada, progres, funcio_progres);
    f.escrits = 0;
    f.massa_gran = false;
    ActualitzaCRC32(nullptr, 0);

    // The decoder's tables are large; they live with the module's buffers, as one expansion runs at a time.
    static Inflador s;
    static_cast<EstatInflador &>(s) = EstatInflador();
    s.seg = s.fi = f.buffer_entrada;
    s.omple = OmpleDeFlux;
    s.inici = s.out = f.finestra;
    s.out_fi = f.finestra + MIDA_SORTIDA_INFLATE;
    s.pot_buidar = true;
    s.buida = BuidaAFlux;
    f.pendent = f.finestra;

    int r = Infla(s);
    if (r == INFLAT_CORRECTE && !EscriuPeces(s, true))
        r = f.massa_gran ? INFLAT_CODI_INVALID : INFLAT_ERROR_ESCRIPTURA;
    switch (r) {
    case INFLAT_CORRECTE: return int32_t(f.escrits);
    case INFLAT_SENSE_MEMORIA: MostraMissatgeDeflate(264); break;
    case INFLAT_ENTRADA_CURTA: MostraMissatgeDeflate(89); break;
    case INFLAT_ERROR_ESCRIPTURA: break;  // reported by the writer
    default:
        if (s.arbre_incomplet == 1) MostraMissatgeError("incomplete literal tree\n");
        if (s.arbre_incomplet == 2) MostraMissatgeError("incomplete distance tree\n");
        MostraMissatgeDeflate(199);
        break;
    }
    return -1;
}
