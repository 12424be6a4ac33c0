// The package compressor: raw deflate (RFC 1951) at levels 1 to 9, hash chains over a 32 KiB window with
// lazy matching, blocks coded with optimal length-limited Huffman codes (package-merge) or stored, and the
// copier and CRC of stretches of files that the package writers use beside it.
#include "qxz/deflate.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "compat/cpu.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "qxz/crc32.h"
#include "qxz/deflate_taules.h"
#include "qxz/fluxos.h"

namespace {

using namespace deflate_taules;

constexpr unsigned MIDA_W = 32768;  // half the window; farthest distance of a match
constexpr unsigned MASCARA_W = MIDA_W - 1;
constexpr unsigned MIDA_FINESTRA_DEFLATE = 2 * MIDA_W;
// Chains link positions whose next four bytes hash alike: a three-byte hash puts many positions that share
// only three bytes on one chain, and walking past them is where a deflater spends its time. Three-byte
// matches, worth taking only when near, come from a table of the last position of each three-byte hash.
constexpr unsigned BITS_HASH = 15;
constexpr unsigned MIDA_HASH = 1u << BITS_HASH;
constexpr unsigned BITS_HASH3 = 14;
constexpr unsigned MIDA_HASH3 = 1u << BITS_HASH3;
constexpr unsigned MIN_COINC = 3;
constexpr unsigned MAX_COINC = 258;
constexpr unsigned MIN_AVANC = MAX_COINC + MIN_COINC + 1;  // bytes ahead needed to find a full match
constexpr unsigned MAX_DIST = MIDA_W - MIN_AVANC;
constexpr unsigned MASSA_LLUNY = 4096;  // a length-3 match farther than this costs more than its literals
// After this many positions in a row without a match, the lazy levels search one position in PAS_SALT: on
// data that does not compress the searches were most of the time, and they find nothing; on the bench's
// data the output changes by a few bytes at most.
constexpr unsigned LLINDAR_SALT = 256;
constexpr unsigned PAS_SALT = 8;
constexpr unsigned MIDA_ITEMS = 16384;
constexpr unsigned MAX_ITEMS = MIDA_ITEMS - 1;
constexpr unsigned MIDA_SORTIDA_DEFLATE = 16384;
constexpr unsigned MIDA_COPIA = 32768;
// Matching reads whole words up to 264 bytes past the current position, which may lie near the window's end.
constexpr unsigned MARGE_FINESTRA = 320;

constexpr unsigned N_LITLEN = 286;
constexpr unsigned N_DIST = 30;
constexpr unsigned N_BITLEN = 19;
constexpr unsigned FI_BLOC = 256;

struct Configuracio {
    uint16_t bona;        // good length: quarter the chain when the previous match is this long
    uint16_t mandra;      // max lazy (levels 1-3: max insert length)
    uint16_t prou;        // nice length: stop searching at a match this long
    uint16_t cadena;      // max chain
};

// Level 6 quarters the chain of the lazy look one byte ahead once the match in hand has 4 bytes, not 8: that
// look seldom finds a longer match, and it cost a third of the chain steps on binary data and programs; the
// output grows 0.1-0.5% and stays at or below zlib's level 6.
constexpr Configuracio TaulaNivells[10] = {
    {0, 0, 0, 0},         {4, 4, 8, 4},       {4, 5, 16, 8},      {4, 6, 32, 32},      {4, 4, 16, 16},
    {8, 16, 32, 32},      {4, 16, 128, 128},  {8, 32, 128, 256},  {32, 128, 258, 1024}, {32, 258, 258, 4096}};


unsigned InverteixBitsDeflate(unsigned codi, unsigned n)
{
    unsigned r = 0;
    for (unsigned i = 0; i < n; i++, codi >>= 1) r = (r << 1) | (codi & 1);
    return r;
}

// Canonical codes, bit-reversed for least-significant-bit-first output.
void AssignaCodis(const uint8_t *longituds, unsigned n, uint16_t *codis)
{
    unsigned compte[16] = {}, seguent[16] = {};
    for (unsigned i = 0; i < n; i++) compte[longituds[i]]++;
    compte[0] = 0;
    for (unsigned l = 1; l < 16; l++) seguent[l] = (seguent[l - 1] + compte[l - 1]) << 1;
    for (unsigned i = 0; i < n; i++)
        codis[i] = longituds[i] ? uint16_t(InverteixBitsDeflate(seguent[longituds[i]]++, longituds[i])) : 0;
}

struct TaulesFixesDeflate {
    uint8_t codi_longitud[256];  // match length - 3 -> length code (0-28)
    uint8_t llarg_litlen[288];
    uint16_t codi_litlen[288];
    uint8_t llarg_dist[N_DIST];
    uint16_t codi_dist[N_DIST];
};

const TaulesFixesDeflate &DonaTaulesFixesDeflate()
{
    static const TaulesFixesDeflate taules = [] {
        TaulesFixesDeflate t{};
        for (unsigned c = 0; c < 29; c++) {
            unsigned fi = c == 28 ? 256 : unsigned(BaseLongitud[c]) - 3 + (1u << ExtraLongitud[c]);
            for (unsigned lm = BaseLongitud[c] - 3u; lm < fi && lm < 256; lm++) t.codi_longitud[lm] = uint8_t(c);
        }
        // 258 has a code of its own, though 284 with all extra bits set would reach it too.
        t.codi_longitud[255] = 28;
        for (unsigned s = 0; s < 288; s++) t.llarg_litlen[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        AssignaCodis(t.llarg_litlen, 288, t.codi_litlen);
        std::memset(t.llarg_dist, 5, sizeof t.llarg_dist);
        AssignaCodis(t.llarg_dist, N_DIST, t.codi_dist);
        return t;
    }();
    return taules;
}

inline unsigned CodiDistancia(unsigned d)  // d = distance - 1
{
    if (d < 4) return d;
    unsigned log = 31u - unsigned(__builtin_clz(d));
    return 2 * log + ((d >> (log - 1)) & 1);
}

// Optimal code lengths of at most `maxim` bits (package-merge) for the symbols that occur. At least two
// symbols always get a code, so that every code is complete.
void CalculaLongituds(const uint32_t *freq, unsigned n, unsigned maxim, uint8_t *longituds)
{
    struct Fulla {
        uint32_t pes;
        uint16_t simbol;
    };
    Fulla fulles[288];
    unsigned nf = 0;
    std::memset(longituds, 0, n);
    for (unsigned s = 0; s < n; s++)
        if (freq[s]) fulles[nf++] = {freq[s], uint16_t(s)};
    for (unsigned s = 0; nf < 2 && s < n; s++)
        if (!freq[s]) fulles[nf++] = {0, uint16_t(s)};
    if (nf <= 2) {
        for (unsigned i = 0; i < nf; i++) longituds[fulles[i].simbol] = 1;
        return;
    }
    std::sort(fulles, fulles + nf, [](const Fulla &a, const Fulla &b) {
        return a.pes != b.pes ? a.pes < b.pes : a.simbol < b.simbol;
    });

    // Level k's list merges the leaves with the pairs of level k-1's list; for each level keep how many
    // leaves lie among its first m items.
    constexpr unsigned MAX_ITEMS_NIVELL = 2 * 288;
    static thread_local uint16_t fulles_prefix[16][MAX_ITEMS_NIVELL + 1];
    uint32_t pesos_a[MAX_ITEMS_NIVELL], pesos_b[MAX_ITEMS_NIVELL];
    uint32_t *anterior = pesos_a, *actual = pesos_b;
    unsigned n_anterior = nf;
    for (unsigned i = 0; i < nf; i++) {
        anterior[i] = fulles[i].pes;
        fulles_prefix[1][i] = uint16_t(i);
    }
    fulles_prefix[1][nf] = uint16_t(nf);
    for (unsigned k = 2; k <= maxim; k++) {
        unsigned paquets = n_anterior / 2, i = 0, j = 0, m = 0;
        fulles_prefix[k][0] = 0;
        while (i < nf || j < paquets) {
            uint32_t paquet = j < paquets ? anterior[2 * j] + anterior[2 * j + 1] : 0;
            if (i < nf && (j >= paquets || fulles[i].pes <= paquet)) {
                actual[m] = fulles[i++].pes;
            } else {
                actual[m] = paquet;
                j++;
            }
            m++;
            fulles_prefix[k][m] = uint16_t(i);
        }
        n_anterior = m;
        std::swap(anterior, actual);
    }
    unsigned m = 2 * nf - 2;
    for (unsigned k = maxim; k >= 1 && m > 0; k--) {
        unsigned c = fulles_prefix[k][m];
        for (unsigned i = 0; i < c; i++) longituds[fulles[i].simbol]++;
        m = 2 * (m - c);
    }
}

struct Compressor {
    // Window and matching.
    uint8_t finestra[MIDA_FINESTRA_DEFLATE + MARGE_FINESTRA];
    uint16_t caps[MIDA_HASH];
    uint16_t caps3[MIDA_HASH3];
    // A chain walk waits on each link it loads before it can load the next, and those loads were most of
    // level 6's time: at the lazy levels a position's entry holds the next four positions of its chain (16
    // bits each, nearest first), so that a walk loads one entry per four candidates. A lane at or below the
    // walk's limit ends the chain; the lanes past it mean nothing. Levels 1-5, whose chains are short and
    // whose time goes to insertions (the four lanes made them up to a fifth slower on runs), keep the next
    // position only, one lane a position in the table's first quarter. Kept as lanes, read and written as
    // words.
    uint16_t enllacos[4 * MIDA_W];
    unsigned cand3;          // the last position before the current one with its three bytes' hash (0 = none)
    unsigned pos;            // current position in the window
    int64_t inici_bloc;      // negative once the block's first bytes have left the window
    unsigned endavant;       // bytes ahead of pos
    unsigned llarg_coinc, inici_coinc;
    unsigned llarg_previ, coinc_previa;
    bool pendent;            // a byte waits for the lazy decision
    bool font_esgotada;
    Configuracio cfg;
    int nivell;

    // Recorded items of the current block.
    uint8_t items_lc[MIDA_ITEMS];    // literal, or match length - 3
    uint16_t items_dist[MIDA_ITEMS]; // 0 for a literal, else the distance
    unsigned n_items, n_coinc;
    uint32_t freq_litlen[288];
    uint32_t freq_dist[N_DIST];

    // Output.
    uint8_t sortida[MIDA_SORTIDA_DEFLATE + 16];
    unsigned n_sortida;
    uint64_t bits;
    unsigned nbits;
    int64_t escrits;
    bool avortat;  // the destination refused data: stop working

    // Where the input comes from and the output goes.
    size_t (*llegeix)(uint8_t *, size_t);
    bool (*escriu)(const uint8_t *, size_t);
};

// Per thread: compressions in different threads never share a window or a block. Made on the thread's first
// compression: in thread-local storage its 300 KB were cleared at the start of every program and of every
// thread, compressing or not.
Compressor &CompressorDelFil()
{
    thread_local std::unique_ptr<Compressor> c;
    if (!c) c = std::make_unique<Compressor>(); // cleared, as thread-local storage was
    return *c;
}

inline uint32_t Llegeix32Deflate(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t Llegeix64Deflate(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// ---- Output ----

void BuidaSortida(Compressor &c)
{
    if (c.n_sortida && !c.avortat && !c.escriu(c.sortida, c.n_sortida)) c.avortat = true;
    c.escrits += c.n_sortida;
    c.n_sortida = 0;
}

inline void PosaBits(Compressor &c, uint64_t valor, unsigned n)
{
    c.bits |= valor << c.nbits;
    c.nbits += n;
    if (c.nbits >= 32) {
        uint32_t w = uint32_t(c.bits);
        uint8_t *p = c.sortida + c.n_sortida;
        p[0] = uint8_t(w);
        p[1] = uint8_t(w >> 8);
        p[2] = uint8_t(w >> 16);
        p[3] = uint8_t(w >> 24);
        c.n_sortida += 4;
        c.bits >>= 32;
        c.nbits -= 32;
        if (c.n_sortida >= MIDA_SORTIDA_DEFLATE) BuidaSortida(c);
    }
}

void AlineaByte(Compressor &c)
{
    while (c.nbits > 0) {
        c.sortida[c.n_sortida++] = uint8_t(c.bits);
        c.bits >>= 8;
        c.nbits = c.nbits > 8 ? c.nbits - 8 : 0;
        if (c.n_sortida >= MIDA_SORTIDA_DEFLATE) BuidaSortida(c);
    }
    c.bits = 0;
}

void PosaBytes(Compressor &c, const uint8_t *p, size_t n)
{
    while (n) {
        size_t k = std::min<size_t>(n, MIDA_SORTIDA_DEFLATE - c.n_sortida);
        std::memcpy(c.sortida + c.n_sortida, p, k);
        c.n_sortida += unsigned(k);
        p += k;
        n -= k;
        if (c.n_sortida >= MIDA_SORTIDA_DEFLATE) BuidaSortida(c);
    }
}

// ---- Blocks ----

struct Arbres {
    uint8_t llarg_litlen[288];
    uint16_t codi_litlen[288];
    uint8_t llarg_dist[N_DIST];
    uint16_t codi_dist[N_DIST];
    uint8_t llarg_bitlen[N_BITLEN];
    uint16_t codi_bitlen[N_BITLEN];
    uint8_t simbols[N_LITLEN + N_DIST];  // run-length description of the code lengths
    uint8_t extres[N_LITLEN + N_DIST];
    unsigned n_simbols;
    unsigned hlit, hdist, hclen;
};

// Describes the literal/length and distance code lengths, as one sequence, with the repeat codes.
void DescriuLongituds(Arbres &a, uint32_t *freq_bitlen)
{
    uint8_t l[N_LITLEN + N_DIST];
    std::memcpy(l, a.llarg_litlen, a.hlit);
    std::memcpy(l + a.hlit, a.llarg_dist, a.hdist);
    const unsigned n = a.hlit + a.hdist;
    a.n_simbols = 0;
    auto posa = [&](unsigned simbol, unsigned extra) {
        a.simbols[a.n_simbols] = uint8_t(simbol);
        a.extres[a.n_simbols++] = uint8_t(extra);
        freq_bitlen[simbol]++;
    };
    for (unsigned i = 0; i < n;) {
        unsigned v = l[i], tira = 1;
        while (i + tira < n && l[i + tira] == v) tira++;
        i += tira;
        if (v == 0) {
            while (tira >= 11) {
                unsigned r = std::min(tira, 138u);
                posa(18, r - 11);
                tira -= r;
            }
            if (tira >= 3) {
                posa(17, tira - 3);
                tira = 0;
            }
            while (tira--) posa(0, 0);
        } else {
            posa(v, 0);
            tira--;
            while (tira >= 3) {
                unsigned r = std::min(tira, 6u);
                posa(16, r - 3);
                tira -= r;
            }
            while (tira--) posa(v, 0);
        }
    }
}

void EscriuItems(Compressor &c, const uint8_t *llarg_l, const uint16_t *codi_l, const uint8_t *llarg_d,
                 const uint16_t *codi_d)
{
    const TaulesFixesDeflate &t = DonaTaulesFixesDeflate();
    // The bit buffer and the output position in locals (the byte stores could alias the compressor's
    // fields), and a whole word stored after each item: an item adds at most 48 bits to the 7 or fewer left
    // over, and the output buffer has a word of room past its end.
    uint64_t bits = c.bits;
    unsigned nbits = c.nbits;
    uint8_t *p = c.sortida + c.n_sortida;
    uint8_t *const fi = c.sortida + MIDA_SORTIDA_DEFLATE;
    auto desa_paraula = [&] {
        std::memcpy(p, &bits, 8);  // little-endian, as the output's bit order needs
        p += nbits >> 3;
        bits >>= nbits & ~7u;
        nbits &= 7;
        if (p >= fi) {
            c.n_sortida = unsigned(p - c.sortida);
            BuidaSortida(c);
            p = c.sortida + c.n_sortida;
        }
    };
    desa_paraula();
    for (unsigned i = 0; i < c.n_items; i++) {
        const unsigned lc = c.items_lc[i], dist = c.items_dist[i];
        if (dist == 0) {
            bits |= uint64_t(codi_l[lc]) << nbits;
            nbits += llarg_l[lc];
        } else {
            const unsigned codi = t.codi_longitud[lc];
            const unsigned s = 257 + codi;
            bits |= (codi_l[s] | (uint64_t(lc + 3 - BaseLongitud[codi]) << llarg_l[s])) << nbits;
            nbits += llarg_l[s] + ExtraLongitud[codi];
            const unsigned d = dist - 1, cd = CodiDistancia(d);
            bits |= (codi_d[cd] | (uint64_t(d + 1 - BaseDistancia[cd]) << llarg_d[cd])) << nbits;
            nbits += llarg_d[cd] + ExtraDistancia[cd];
        }
        desa_paraula();
    }
    c.bits = bits;
    c.nbits = nbits;
    c.n_sortida = unsigned(p - c.sortida);
    PosaBits(c, codi_l[FI_BLOC], llarg_l[FI_BLOC]);
}

// Bits of the recorded items with the given code lengths, the end-of-block code included.
uint64_t CostItems(const Compressor &c, const uint8_t *llarg_l, const uint8_t *llarg_d)
{
    uint64_t b = 0;
    for (unsigned s = 0; s < 257; s++) b += uint64_t(c.freq_litlen[s]) * llarg_l[s];
    for (unsigned k = 0; k < 29; k++) b += uint64_t(c.freq_litlen[257 + k]) * (llarg_l[257 + k] + ExtraLongitud[k]);
    for (unsigned k = 0; k < N_DIST; k++) b += uint64_t(c.freq_dist[k]) * (llarg_d[k] + ExtraDistancia[k]);
    return b;
}

void EscriuEmmagatzemat(Compressor &c, const uint8_t *dades, size_t n, bool darrer)
{
    // A stored block holds at most 65,535 bytes.
    do {
        size_t k = std::min<size_t>(n, 65535);
        bool fi = darrer && k == n;
        PosaBits(c, fi ? 1 : 0, 3);
        AlineaByte(c);
        uint8_t cap[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(~k), uint8_t(~k >> 8)};
        PosaBytes(c, cap, 4);
        PosaBytes(c, dades, k);
        dades += k;
        n -= k;
    } while (n);
}

void BuidaBloc(Compressor &c, bool darrer)
{
    const TaulesFixesDeflate &t = DonaTaulesFixesDeflate();
    c.freq_litlen[FI_BLOC] = 1;
    static thread_local Arbres a;
    CalculaLongituds(c.freq_litlen, N_LITLEN, 15, a.llarg_litlen);
    a.llarg_litlen[286] = a.llarg_litlen[287] = 0;
    CalculaLongituds(c.freq_dist, N_DIST, 15, a.llarg_dist);
    a.hlit = N_LITLEN;
    while (a.hlit > 257 && a.llarg_litlen[a.hlit - 1] == 0) a.hlit--;
    a.hdist = N_DIST;
    while (a.hdist > 1 && a.llarg_dist[a.hdist - 1] == 0) a.hdist--;
    uint32_t freq_bitlen[N_BITLEN] = {};
    DescriuLongituds(a, freq_bitlen);
    CalculaLongituds(freq_bitlen, N_BITLEN, 7, a.llarg_bitlen);
    a.hclen = N_BITLEN;
    while (a.hclen > 4 && a.llarg_bitlen[OrdreLongitudsCodi[a.hclen - 1]] == 0) a.hclen--;

    uint64_t bits_dinamic = 14 + 3 * uint64_t(a.hclen);
    for (unsigned i = 0; i < a.n_simbols; i++) {
        unsigned s = a.simbols[i];
        bits_dinamic += a.llarg_bitlen[s] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
    }
    bits_dinamic += CostItems(c, a.llarg_litlen, a.llarg_dist);
    uint64_t bits_fix = CostItems(c, t.llarg_litlen, t.llarg_dist);

    uint64_t bytes_optim = (bits_dinamic + 3 + 7) >> 3;
    uint64_t bytes_fix = (bits_fix + 3 + 7) >> 3;
    if (bytes_fix <= bytes_optim) bytes_optim = bytes_fix;
    uint64_t llargada = uint64_t(int64_t(c.pos) - c.inici_bloc);

    if (c.inici_bloc >= 0 && llargada + 4 <= bytes_optim) {
        EscriuEmmagatzemat(c, c.finestra + c.inici_bloc, size_t(llargada), darrer);
    } else if (bytes_fix == bytes_optim) {
        PosaBits(c, (darrer ? 1 : 0) | (1 << 1), 3);
        EscriuItems(c, t.llarg_litlen, t.codi_litlen, t.llarg_dist, t.codi_dist);
    } else {
        AssignaCodis(a.llarg_litlen, 288, a.codi_litlen);
        AssignaCodis(a.llarg_dist, N_DIST, a.codi_dist);
        AssignaCodis(a.llarg_bitlen, N_BITLEN, a.codi_bitlen);
        PosaBits(c, (darrer ? 1 : 0) | (2 << 1), 3);
        PosaBits(c, (a.hlit - 257) | ((a.hdist - 1) << 5) | ((a.hclen - 4) << 10), 14);
        for (unsigned i = 0; i < a.hclen; i++) PosaBits(c, a.llarg_bitlen[OrdreLongitudsCodi[i]], 3);
        for (unsigned i = 0; i < a.n_simbols; i++) {
            unsigned s = a.simbols[i];
            unsigned extra = s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0;
            PosaBits(c, a.codi_bitlen[s] | (uint64_t(a.extres[i]) << a.llarg_bitlen[s]), a.llarg_bitlen[s] + extra);
        }
        EscriuItems(c, a.llarg_litlen, a.codi_litlen, a.llarg_dist, a.codi_dist);
    }
    std::memset(c.freq_litlen, 0, sizeof c.freq_litlen);
    std::memset(c.freq_dist, 0, sizeof c.freq_dist);
    c.n_items = c.n_coinc = 0;
    if (darrer) AlineaByte(c);
    c.inici_bloc = int64_t(c.pos);
}

// Whether the block should end after this item: the buffers are full. Blocks of 16,383 items, as zlib's
// at its default memory level, keep the sizes with zlib's: a guess from the first items of where the
// statistics change made them larger on rasters.
bool CalTancarBloc(const Compressor &c) { return c.n_items == MAX_ITEMS; }

inline bool AnotaLiteral(Compressor &c, unsigned byte)
{
    c.items_lc[c.n_items] = uint8_t(byte);
    c.items_dist[c.n_items++] = 0;
    c.freq_litlen[byte]++;
    return CalTancarBloc(c);
}

inline bool AnotaCoincidencia(Compressor &c, unsigned dist, unsigned llarg)
{
    const unsigned lm = llarg - MIN_COINC;
    c.items_lc[c.n_items] = uint8_t(lm);
    c.items_dist[c.n_items++] = uint16_t(dist);
    c.n_coinc++;
    c.freq_litlen[257 + DonaTaulesFixesDeflate().codi_longitud[lm]]++;
    c.freq_dist[CodiDistancia(dist - 1)]++;
    return CalTancarBloc(c);
}

// ---- Window and matching ----

// Multiplicative hashes of the four and the three bytes at p (read as one little-endian word; the bytes
// past the data are only ever the window's margin, and every match is checked byte by byte).
inline unsigned Hash4(const uint8_t *p) { return (Llegeix32Deflate(p) * 0x9E3779B1u) >> (32 - BITS_HASH); }
inline unsigned Hash3(const uint8_t *p) { return ((Llegeix32Deflate(p) << 8) * 0x9E3779B1u) >> (32 - BITS_HASH3); }

// Lanes of a chain entry at a level.
constexpr unsigned CarrilsNivell(int nivell) { return nivell >= 6 ? 4 : 1; }

// The chain entry of position p, of 4 lanes or 1.
template <unsigned CARRILS> inline uint64_t EntradaDe(const Compressor &c, unsigned p)
{
    if constexpr (CARRILS == 1) return c.enllacos[p & MASCARA_W];
    else return Llegeix64Deflate(reinterpret_cast<const uint8_t *>(c.enllacos + 4 * (p & MASCARA_W)));
}

inline void DesaEntrada(Compressor &c, unsigned p, uint64_t e)
{
    std::memcpy(c.enllacos + 4 * (p & MASCARA_W), &e, 8);
}

// The chain entry of a position whose chain goes on at `cap`: cap, then the first three lanes of cap's entry.
inline uint64_t EntradaCadena(const Compressor &c, unsigned cap) { return (EntradaDe<4>(c, cap) << 16) | cap; }

// Inserts the position, with the next position of its chain only, and returns the previous head of its hash
// chain (0 = none).
inline unsigned InsereixPosicio(Compressor &c, unsigned p)
{
    const uint8_t *q = c.finestra + p;
    const unsigned h = Hash4(q);
    unsigned cap = c.caps[h];
    c.enllacos[p & MASCARA_W] = uint16_t(cap);
    c.caps[h] = uint16_t(p);
    uint16_t &c3 = c.caps3[Hash3(q)];
    c.cand3 = c3;
    c3 = uint16_t(p);
    return cap;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen at a time, on a processor with AVX2 (most x86-64 in use): a tenth of the time on rasters of
// large patches went to moving the 200,000 positions back at every 32 KiB.
__attribute__((target("avx2"))) void RebaixaPosicionsAVX2(uint16_t *p, unsigned n)
{
    unsigned i = 0;
    const __m256i w = _mm256_set1_epi16(short(MIDA_W));
    for (; i + 16 <= n; i += 16) {
        __m256i *q = reinterpret_cast<__m256i *>(p + i);
        _mm256_storeu_si256(q, _mm256_subs_epu16(_mm256_loadu_si256(q), w));
    }
    for (; i < n; i++) p[i] = uint16_t(p[i] >= MIDA_W ? p[i] - MIDA_W : 0);
}
#endif

// Positions moved back by half the window as the window slides; those that fall out of it become 0 (none).
// A saturating subtraction of eight at a time where the processor has it: this ran at one position a
// cycle, a tenth of the time on data of long runs.
void RebaixaPosicions(uint16_t *p, unsigned n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (compat::CpuTeAvx2()) return RebaixaPosicionsAVX2(p, n);
#endif
    unsigned i = 0;
#ifdef __SSE2__
    const __m128i w = _mm_set1_epi16(short(MIDA_W));
    for (; i + 8 <= n; i += 8) {
        __m128i *q = reinterpret_cast<__m128i *>(p + i);
        _mm_storeu_si128(q, _mm_subs_epu16(_mm_loadu_si128(q), w));
    }
#endif
    for (; i < n; i++) p[i] = uint16_t(p[i] >= MIDA_W ? p[i] - MIDA_W : 0);
}

void OmpleFinestra(Compressor &c)
{
    do {
        unsigned lliure = MIDA_FINESTRA_DEFLATE - c.endavant - c.pos;
        if (c.pos >= MIDA_W + MAX_DIST) {
            std::memcpy(c.finestra, c.finestra + MIDA_W, MIDA_W);
            c.inici_coinc -= MIDA_W;
            c.pos -= MIDA_W;
            c.inici_bloc -= int64_t(MIDA_W);
            RebaixaPosicions(c.caps, MIDA_HASH);
            RebaixaPosicions(c.caps3, MIDA_HASH3);
            RebaixaPosicions(c.enllacos, CarrilsNivell(c.nivell) * MIDA_W);
            lliure += MIDA_W;
        }
        if (c.font_esgotada || lliure == 0) return;
        size_t n = c.llegeix(c.finestra + c.pos + c.endavant, lliure);
        if (n == 0) {
            c.font_esgotada = true;
            return;
        }
        c.endavant += unsigned(n);
    } while (c.endavant < MIN_AVANC);
}

// Sixteen bytes compared at a time where the processor has the instructions (every x86-64 has): runs and
// long repeats spend their time here.
inline unsigned LlargadaComuna(const uint8_t *a, const uint8_t *b, unsigned maxim)
{
    unsigned n = 0;
#ifdef __SSE2__
    while (n < maxim) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + n));
        const unsigned diferents = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
        if (diferents) {
            n += unsigned(__builtin_ctz(diferents));
            break;
        }
        n += 16;
    }
#else
    while (n < maxim) {
        uint64_t x = Llegeix64Deflate(a + n) ^ Llegeix64Deflate(b + n);
        if (x) {
            n += unsigned(__builtin_ctzll(x)) >> 3;
            break;
        }
        n += 8;
    }
#endif
    return n < maxim ? n : maxim;
}

// The longest match for position `pos`, just inserted, along its chain, longer than `previ`; returns its
// length (`previ` when none is longer) and leaves its start in `inici_coinc`. Chain candidates share four
// bytes; a three-byte match comes from the three-byte table's candidate `cand3`. `CARRILS`: the lanes of a
// chain entry, CarrilsNivell of the level.
template <unsigned CARRILS>
__attribute__((always_inline)) inline unsigned CercaCoincidenciaDes(const Compressor &c, unsigned pos,
                                                                    unsigned endavant, unsigned cand3,
                                                                    unsigned previ, unsigned &inici_coinc)
{
    unsigned cadena = c.cfg.cadena;
    const uint8_t *actual = c.finestra + pos;
    unsigned millor = previ;
    unsigned prou = std::min<unsigned>(c.cfg.prou, endavant);
    const unsigned limit = pos > MAX_DIST ? pos - MAX_DIST : 0;
    if (previ >= c.cfg.bona) cadena >>= 2;
    const uint32_t inici = Llegeix32Deflate(actual);
    // The four bytes that end one past the best length: a longer match must have them too.
    unsigned marca = millor >= 3 ? millor - 3 : 0;
    uint32_t final = Llegeix32Deflate(actual + marca);
    // Whether the walk stops at candidate cd.
    auto prova = [&](unsigned cd) {
        const uint8_t *cand = c.finestra + cd;
        if (Llegeix32Deflate(cand + marca) == final && Llegeix32Deflate(cand) == inici) {
            unsigned llarg = 4 + LlargadaComuna(actual + 4, cand + 4, MAX_COINC - 4);
            if (llarg > millor) {
                inici_coinc = cd;
                millor = llarg;
                if (llarg >= prou) return true;
                marca = millor - 3;
                final = Llegeix32Deflate(actual + marca);
            }
        }
        return --cadena == 0;
    };
    uint64_t e = EntradaDe<CARRILS>(c, pos);
    if constexpr (CARRILS == 1) {
        for (unsigned cd = unsigned(e); cd > limit && !prova(cd);) cd = c.enllacos[cd & MASCARA_W];
    } else {
        // The entry of the fourth lane is loaded before the four are tried.
        for (bool segueix = true; segueix;) {
            const uint64_t seguent = EntradaDe<4>(c, unsigned(e >> 48));
#pragma GCC unroll 4
            for (unsigned k = 0; k < 4; k++, e >>= 16) {
                const unsigned cd = unsigned(e) & 0xFFFFu;
                if (cd <= limit || prova(cd)) {
                    segueix = false;
                    break;
                }
            }
            e = seguent;
        }
    }
    if (millor < MIN_COINC) {
        if (cand3 > limit && cand3 < pos && pos - cand3 <= MASSA_LLUNY &&
            ((Llegeix32Deflate(c.finestra + cand3) ^ inici) & 0xFFFFFFu) == 0) {
            inici_coinc = cand3;
            millor = MIN_COINC;
        }
    }
    return std::min(millor, endavant);
}

unsigned CercaCoincidencia(Compressor &c)
{
    return CercaCoincidenciaDes<1>(c, c.pos, c.endavant, c.cand3, c.llarg_previ, c.inici_coinc);
}

void ComprimeixRapid(Compressor &c)
{
    for (;;) {
        if (c.endavant < MIN_AVANC) {
            OmpleFinestra(c);
            if (c.endavant == 0) break;
        }
        unsigned cap = 0;
        if (c.endavant >= MIN_COINC) cap = InsereixPosicio(c, c.pos);
        if (c.endavant >= MIN_COINC && (cap | c.cand3) != 0) c.llarg_coinc = CercaCoincidencia(c);
        bool tanca;
        if (c.llarg_coinc >= MIN_COINC) {
            tanca = AnotaCoincidencia(c, c.pos - c.inici_coinc, c.llarg_coinc);
            c.endavant -= c.llarg_coinc;
            if (c.llarg_coinc <= c.cfg.mandra && c.endavant >= MIN_COINC) {
                c.llarg_coinc--;
                do {
                    c.pos++;
                    InsereixPosicio(c, c.pos);
                } while (--c.llarg_coinc != 0);
                c.pos++;
            } else {
                c.pos += c.llarg_coinc;
                c.llarg_coinc = 0;
            }
        } else {
            tanca = AnotaLiteral(c, c.finestra[c.pos]);
            c.endavant--;
            c.pos++;
        }
        if (tanca) {
            BuidaBloc(c, false);
            if (c.avortat) return;
        }
    }
    BuidaBloc(c, true);
}

// Entries of positions q to fi (inclusive) along a run of one byte, from its fourth position on: each holds
// the four positions before it, whatever came before the run, so no entry waits for the one before.
// Returns the entry of fi.
uint64_t EscriuEntradesTira(Compressor &c, unsigned q, unsigned fi)
{
    constexpr uint64_t uns = 0x0001000100010001u, menys = 0x0004000300020001u;
#ifdef __SSE2__
    // Two entries a store, eight a turn of the loop, along each stretch where the entries of consecutive
    // positions lie side by side (the ring of entries wraps between two): one store an entry, then two a
    // turn, held the loop to a position a cycle.
    const __m128i mes_vuit = _mm_set1_epi16(8);
    while (q < fi) {
        if (((q + 1) & MASCARA_W) == 0) {
            DesaEntrada(c, q, q * uns - menys);
            q++;
            continue;
        }
        const unsigned fi_tram = std::min(fi, q | MASCARA_W);
        const unsigned parells = (fi_tram - q + 1) / 2;
        __m128i *desti = reinterpret_cast<__m128i *>(c.enllacos + 4 * (q & MASCARA_W));
        __m128i d0 = _mm_set_epi64x(int64_t((q + 1) * uns - menys), int64_t(q * uns - menys));
        __m128i d1 = _mm_add_epi16(d0, _mm_set1_epi16(2));
        __m128i d2 = _mm_add_epi16(d0, _mm_set1_epi16(4));
        __m128i d3 = _mm_add_epi16(d0, _mm_set1_epi16(6));
        unsigned k = 0;
        for (; k + 4 <= parells; k += 4) {
            _mm_storeu_si128(desti + k, d0);
            _mm_storeu_si128(desti + k + 1, d1);
            _mm_storeu_si128(desti + k + 2, d2);
            _mm_storeu_si128(desti + k + 3, d3);
            d0 = _mm_add_epi16(d0, mes_vuit);
            d1 = _mm_add_epi16(d1, mes_vuit);
            d2 = _mm_add_epi16(d2, mes_vuit);
            d3 = _mm_add_epi16(d3, mes_vuit);
        }
        if (k < parells) _mm_storeu_si128(desti + k++, d0);
        if (k < parells) _mm_storeu_si128(desti + k++, d1);
        if (k < parells) _mm_storeu_si128(desti + k++, d2);
        q += 2 * parells;
    }
#endif
    for (; q <= fi; q++) DesaEntrada(c, q, q * uns - menys);
    return fi * uns - menys;
}

// The lazy matcher (levels 4-9) over the window: its steps share this state. The loop's counters are the
// record's own copies, not the compressor's fields: the bytes it stores (items, hash links) could alias
// those fields, which would then be read again and again at every position. They are written back around
// the calls that use them. Every step is inlined, so that the counters stay in registers.
template <unsigned CARRILS> struct Mandros {
    // No position: neither it nor the one after is one.
    static constexpr unsigned CAP_POSICIO = 1u << 30;

    Compressor &c;
    const uint8_t *const finestra;
    const uint8_t *const codi_longitud;
    const unsigned mandra;
    unsigned pos, endavant, n_items;
    unsigned llarg_coinc, inici_coinc;
    unsigned llarg_previ, coinc_previa;
    bool pendent;
    unsigned sense_coinc = 0; // positions in a row that found no match
    // The last insertion: the three-byte candidate it found, its four bytes, its position and its entry.
    unsigned cand3 = 0;
    uint32_t ult_v = 0;
    unsigned ult_p = CAP_POSICIO;
    uint64_t ult_e = 0;

    explicit Mandros(Compressor &co)
        : c(co), finestra(co.finestra), codi_longitud(DonaTaulesFixesDeflate().codi_longitud), mandra(co.cfg.mandra),
          pos(co.pos), endavant(co.endavant), n_items(co.n_items), llarg_coinc(co.llarg_coinc),
          inici_coinc(co.inici_coinc), llarg_previ(co.llarg_previ), coinc_previa(co.coinc_previa), pendent(co.pendent)
    {
    }

    __attribute__((always_inline)) void Desa()
    {
        c.pos = pos;
        c.endavant = endavant;
        c.n_items = n_items;
        c.inici_coinc = inici_coinc;
    }

    // Inserts position p and returns the previous head of its chain; `cand3` gets the three-byte candidate.
    // Past a long stretch without matches an entry keeps only its first lane: loading the next one's entry
    // was most of an insertion's time on data that does not compress. A walk through such positions ends a
    // few candidates later, among positions that matched nothing; on the bench's data the output changed by
    // a few bytes at most.
    // In a run (the four bytes at p those at p - 1) both heads are p - 1, just inserted, and p's entry follows
    // from p - 1's kept in a register: reading back what was just stored made every position of a long match
    // wait for the one before (the most of the time on rasters of large patches).
    __attribute__((always_inline)) unsigned Insereix(unsigned p, bool sols_primer = false)
    {
        const uint32_t v = Llegeix32Deflate(finestra + p);
        if (v == ult_v && p == ult_p + 1) return InsereixEnTira(p, v, sols_primer);
        const unsigned h = (v * 0x9E3779B1u) >> (32 - BITS_HASH);
        const unsigned cap = c.caps[h];
        if constexpr (CARRILS == 4) {
            // The entry that the insertion two positions on will read, asked for now: on data that seldom
            // matches, waiting for it at each position was most of the time.
            const unsigned h2 = (Llegeix32Deflate(finestra + p + 2) * 0x9E3779B1u) >> (32 - BITS_HASH);
            __builtin_prefetch(c.enllacos + 4 * (c.caps[h2] & MASCARA_W));
        }
        uint64_t e;
        if constexpr (CARRILS == 1) {
            e = cap;
            c.enllacos[p & MASCARA_W] = uint16_t(cap);
        } else {
            e = sols_primer ? cap : cap == ult_p ? (ult_e << 16) | cap : EntradaCadena(c, cap);
            DesaEntrada(c, p, e);
        }
        c.caps[h] = uint16_t(p);
        uint16_t &c3 = c.caps3[((v << 8) * 0x9E3779B1u) >> (32 - BITS_HASH3)];
        cand3 = c3;
        c3 = uint16_t(p);
        ult_v = v;
        ult_p = p;
        ult_e = e;
        return cap;
    }

    // Insereix at a position whose four bytes are those of the one before, just inserted.
    __attribute__((always_inline)) unsigned InsereixEnTira(unsigned p, uint32_t v, bool sols_primer)
    {
        const unsigned cap = ult_p;
        uint64_t e;
        if constexpr (CARRILS == 1) {
            e = cap;
            c.enllacos[p & MASCARA_W] = uint16_t(cap);
        } else {
            e = sols_primer ? cap : (ult_e << 16) | cap;
            DesaEntrada(c, p, e);
        }
        c.caps[(v * 0x9E3779B1u) >> (32 - BITS_HASH)] = uint16_t(p);
        c.caps3[((v << 8) * 0x9E3779B1u) >> (32 - BITS_HASH3)] = uint16_t(p);
        cand3 = cap;
        ult_p = p;
        ult_e = e;
        return cap;
    }

    // Inserts the positions a to b of a match taken. Along a run of one byte repeated, each entry follows
    // from the positions alone and only the last position of the run becomes the head of both tables: the
    // heads are read at the next search, after the match, as inserting one position at a time leaves them.
    __attribute__((always_inline)) void InsereixTram(unsigned a, unsigned b)
    {
        for (unsigned p = a; p <= b;) {
            const uint32_t v = Llegeix32Deflate(finestra + p);
            if (v != ult_v || p != ult_p + 1) {
                Insereix(p++);
                continue;
            }
            // The four bytes at p equal those at p - 1: one byte repeated, for as long as it goes on.
            const unsigned iguals = LlargadaComuna(finestra + p, finestra + p - 1, b - p + 4);
            p = InsereixTira(p, std::min(b, p + iguals - 4), v);
        }
    }

    // The positions p to fi of a run of one byte; returns the position after it.
    __attribute__((always_inline)) unsigned InsereixTira(unsigned p, unsigned fi, uint32_t v)
    {
        uint64_t e = ult_e;
        unsigned q = p;
        if constexpr (CARRILS == 1) {
            for (; q <= fi; q++) c.enllacos[q & MASCARA_W] = uint16_t(q - 1);
            e = fi - 1;
        } else {
            for (; q <= fi && q < p + 3; q++) {
                e = (e << 16) | (q - 1);
                DesaEntrada(c, q, e);
            }
            if (q <= fi) e = EscriuEntradesTira(c, q, fi);
        }
        c.caps[(v * 0x9E3779B1u) >> (32 - BITS_HASH)] = uint16_t(fi);
        c.caps3[((v << 8) * 0x9E3779B1u) >> (32 - BITS_HASH3)] = uint16_t(fi);
        cand3 = fi - 1;
        ult_p = fi;
        ult_e = e;
        return fi + 1;
    }

    // Records a literal or a match; true when the block is full.
    __attribute__((always_inline)) bool AnotaLiteral(unsigned byte)
    {
        c.items_lc[n_items] = uint8_t(byte);
        c.items_dist[n_items++] = 0;
        c.freq_litlen[byte]++;
        return n_items == MAX_ITEMS;
    }

    __attribute__((always_inline)) bool AnotaCoincidencia(unsigned dist, unsigned llarg)
    {
        const unsigned lm = llarg - MIN_COINC;
        c.items_lc[n_items] = uint8_t(lm);
        c.items_dist[n_items++] = uint16_t(dist);
        c.freq_litlen[257 + codi_longitud[lm]]++;
        c.freq_dist[CodiDistancia(dist - 1)]++;
        return n_items == MAX_ITEMS;
    }

    // Writes out the full block; false when the destination refused data.
    bool BuidaBlocPle()
    {
        Desa();
        BuidaBloc(c, false);
        n_items = 0;
        return !c.avortat;
    }

    // Keeps enough bytes ahead to find a whole match; false at the end of the data.
    __attribute__((always_inline)) bool MantenAvancada()
    {
        if (endavant >= MIN_AVANC) return true;
        Desa();
        OmpleFinestra(c);
        ult_p = CAP_POSICIO; // the window may have moved
        pos = c.pos;
        endavant = c.endavant;
        inici_coinc = c.inici_coinc;
        return endavant != 0;
    }

    // Inserts the position and looks for its match, unless the previous one is long enough to be taken as it
    // is. Past a long stretch without matches (data that does not compress) only one position in PAS_SALT
    // is searched, until a match turns up; every position is still inserted.
    __attribute__((always_inline)) void CercaALaPosicio()
    {
        unsigned cap = 0;
        cand3 = 0;
        if (endavant >= MIN_COINC) cap = Insereix(pos, sense_coinc >= LLINDAR_SALT);
        llarg_previ = llarg_coinc;
        coinc_previa = inici_coinc;
        llarg_coinc = MIN_COINC - 1;
        if (endavant >= MIN_COINC && (cap | cand3) != 0 && llarg_previ < mandra &&
            (sense_coinc < LLINDAR_SALT || (pos & (PAS_SALT - 1)) == 0)) {
            llarg_coinc = CercaCoincidenciaDes<CARRILS>(c, pos, endavant, cand3, llarg_previ, inici_coinc);
            if (llarg_coinc == MIN_COINC && pos - inici_coinc > MASSA_LLUNY) llarg_coinc = MIN_COINC - 1;
        }
        sense_coinc = llarg_coinc >= MIN_COINC || llarg_previ >= MIN_COINC ? 0 : sense_coinc + 1;
    }

    // The previous position's match, at least as good as this one's, recorded and its positions inserted;
    // the walk goes on after it with nothing pending. False when the destination refused data.
    __attribute__((always_inline)) bool PrenCoincidenciaPrevia()
    {
        const unsigned max_insercio = pos + endavant - MIN_COINC;
        const bool tanca = AnotaCoincidencia(pos - 1 - coinc_previa, llarg_previ);
        endavant -= llarg_previ - 1;
        llarg_previ -= 2;
        InsereixTram(pos + 1, std::min(pos + llarg_previ, max_insercio));
        pos += llarg_previ + 1;
        llarg_previ = 0;
        pendent = false;
        llarg_coinc = MIN_COINC - 1;
        return !tanca || BuidaBlocPle();
    }

    // No match taken here: the byte before, when it waited, is a literal (a full block then ends before this
    // byte); this one waits for the next position's search. False when the destination refused data.
    __attribute__((always_inline)) bool AvancaUnByte()
    {
        if (pendent && AnotaLiteral(finestra[pos - 1]) && !BuidaBlocPle()) return false;
        pendent = true;
        pos++;
        endavant--;
        return true;
    }

    // The byte still waiting, the state written back, and the last block.
    void Acaba()
    {
        if (pendent) {
            AnotaLiteral(finestra[pos - 1]);
            pendent = false;
        }
        Desa();
        c.llarg_coinc = llarg_coinc;
        c.llarg_previ = llarg_previ;
        c.coinc_previa = coinc_previa;
        c.pendent = pendent;
        c.cand3 = cand3;
        BuidaBloc(c, true);
    }
};

// At each position: search, then take the previous position's match when it is at least as good, or move on
// by one byte (the lazy decision).
template <unsigned CARRILS> void ComprimeixMandros(Compressor &c)
{
    Mandros<CARRILS> m(c);
    while (m.MantenAvancada()) {
        m.CercaALaPosicio();
        const bool segueix = m.llarg_previ >= MIN_COINC && m.llarg_coinc <= m.llarg_previ ? m.PrenCoincidenciaPrevia()
                                                                                          : m.AvancaUnByte();
        if (!segueix) return;
    }
    m.Acaba();
}

// Compresses from the reader to the writer; false for a bad level.
bool Comprimeix(Compressor &c, int nivell)
{
    if (nivell < 1 || nivell > 9) return false;
    c.nivell = nivell;
    c.cfg = TaulaNivells[nivell];
    std::memset(c.caps, 0, sizeof c.caps);
    std::memset(c.caps3, 0, sizeof c.caps3);
    // The chain entries need no clearing: a walk uses only entries of positions inserted in this compression,
    // and an entry made from a stale one (head 0) ends at its first lane.
    std::memset(c.freq_litlen, 0, sizeof c.freq_litlen);
    std::memset(c.freq_dist, 0, sizeof c.freq_dist);
    c.n_items = c.n_coinc = 0;
    c.n_sortida = 0;
    c.bits = 0;
    c.nbits = 0;
    c.escrits = 0;
    c.avortat = false;
    c.pos = 0;
    c.inici_bloc = 0;
    c.endavant = 0;
    c.llarg_coinc = c.llarg_previ = MIN_COINC - 1;
    c.inici_coinc = c.coinc_previa = 0;
    c.pendent = false;
    c.font_esgotada = false;
    c.cand3 = 0;
    OmpleFinestra(c);
    if (nivell <= 3)
        ComprimeixRapid(c);
    else if (CarrilsNivell(nivell) == 4)
        ComprimeixMandros<4>(c);
    else
        ComprimeixMandros<1>(c);
    BuidaSortida(c);
    return true;
}

// ---- Memory and file streams ----

struct Memoria {
    const uint8_t *font;
    size_t resta_font;
    uint8_t *desti;
    size_t capacitat, escrits;
};
thread_local Memoria Mem;

size_t LlegeixMemoria(uint8_t *p, size_t n)
{
    n = std::min(n, Mem.resta_font);
    if (n) std::memcpy(p, Mem.font, n);
    Mem.font += n;
    Mem.resta_font -= n;
    return n;
}

bool EscriuMemoria(const uint8_t *p, size_t n)
{
    if (Mem.capacitat - Mem.escrits < n) return false;
    std::memcpy(Mem.desti + Mem.escrits, p, n);
    Mem.escrits += n;
    return true;
}

struct FluxosDeflate {
    FLUXOS_QXZ fluxos;
    int64_t llegits;
    int64_t escrits;  // bytes the copier has written
    uint8_t buffer[MIDA_COPIA];
};
thread_local FluxosDeflate Flux;

int32_t Acota32(int64_t v) { return v > INT32_MAX ? INT32_MAX : int32_t(v); }

void ArmaFluxos(FILE *font, FILE *desti, int32_t esperada, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio)
{
    ArmaFluxosQXZ(&Flux.fluxos, font, desti, esperada, progres, funcio);
    Flux.llegits = 0;
    Flux.escrits = 0;
}

size_t LlegeixFlux(uint8_t *p, size_t n)
{
    FLUXOS_QXZ &f = Flux.fluxos;
    size_t llegits = std::fread(p, 1, n, f.font);
    if (llegits) {
        ActualitzaCRC32(p, llegits);
        Flux.llegits += int64_t(llegits);
        f.funcio_progres(nullptr, Acota32(Flux.llegits), f.esperada, f.progres);
    }
    return llegits;
}

bool EscriuFlux(const uint8_t *p, size_t n)
{
    if (!EscriuTotFluxQXZ(&Flux.fluxos, p, n, Flux.escrits)) return false;
    Flux.escrits += int64_t(n);
    return true;
}

} // namespace

int ComprimeixMemoria(const uint8_t *font, size_t mida, uint8_t *desti, size_t capacitat, int nivell, size_t *escrits)
{
    static const uint8_t buit[1] = {0};
    uint8_t desti_buit[1];
    Mem.font = font ? font : buit;
    Mem.resta_font = font ? mida : 0;
    Mem.desti = desti ? desti : desti_buit;
    Mem.capacitat = desti ? capacitat : 0;
    Mem.escrits = 0;
    Compressor &C = CompressorDelFil();
    C.llegeix = LlegeixMemoria;
    C.escriu = EscriuMemoria;
    bool nivell_correcte = Comprimeix(C, nivell);
    if (escrits) *escrits = Mem.escrits;
    if (!nivell_correcte) return DEFLAT_NIVELL_INVALID;
    return C.avortat ? DEFLAT_SORTIDA_PLENA : DEFLAT_CORRECTE;
}

int32_t ComprimeixDeflate(FILE *font, FILE *desti, int nivell, int32_t mida_esperada, PROGRES_DESCOMPRESSIO *progres,
                          FUNCIO_PROGRES_QXZ funcio_progres)
{
    ArmaFluxos(font, desti, mida_esperada, progres, funcio_progres);
    ActualitzaCRC32(nullptr, 0);
    if (nivell < 1 || nivell > 9) {
        MostraMissatgeError(stb(0, 197, IDIOMA_DESCONEGUT));
        return -1;
    }
    Compressor &C = CompressorDelFil();
    C.llegeix = LlegeixFlux;
    C.escriu = EscriuFlux;
    Comprimeix(C, nivell);
    if (C.avortat || C.escrits > INT32_MAX) return -1;
    return int32_t(C.escrits);
}

int32_t CopiaDadesAmbCRC(FILE *font, FILE *desti, int32_t n, PROGRES_DESCOMPRESSIO *progres,
                         FUNCIO_PROGRES_QXZ funcio_progres)
{
    ArmaFluxos(font, desti, n, progres, funcio_progres);
    ActualitzaCRC32(nullptr, 0);
    int32_t copiats = 0;
    while (copiats < n) {
        size_t demanats = std::min<size_t>(MIDA_COPIA, size_t(n - copiats));
        size_t llegits = std::fread(Flux.buffer, 1, demanats, font);
        if (llegits == 0) break;
        ActualitzaCRC32(Flux.buffer, llegits);
        // A copy that lost bytes must not look like a shorter, successful one.
        if (!EscriuFlux(Flux.buffer, llegits)) return -1;
        copiats += int32_t(llegits);
        Flux.fluxos.funcio_progres(nullptr, copiats, n, progres);
    }
    return copiats;
}

uint32_t CalculaCRCFlux(FILE *flux, int32_t n, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres)
{
    ArmaFluxos(flux, nullptr, n, progres, funcio_progres);
    uint32_t crc = ActualitzaCRC32(nullptr, 0);
    int32_t llegits = 0;
    while (llegits < n) {
        size_t demanats = std::min<size_t>(MIDA_COPIA, size_t(n - llegits));
        size_t k = std::fread(Flux.buffer, 1, demanats, flux);
        if (k == 0) break;
        crc = ActualitzaCRC32(Flux.buffer, k);
        llegits += int32_t(k);
        Flux.fluxos.funcio_progres(nullptr, llegits, n, progres);
    }
    return crc;
}
