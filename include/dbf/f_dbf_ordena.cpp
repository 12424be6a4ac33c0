// Sorting a DBF table and the distinct values of a field.
//
// The sort reads the keys once: records sharing few keys are grouped as they are read, keeping no row per
// record; otherwise it holds one compact row per record (its keys and its index). Then each chunk of the
// output is gathered from a reading of the table in large blocks. The output is written beside its
// destination and renamed over it, so the table is never copied over itself. Cells that are no number
// sort before every number by a key of their own (0), which no number's key takes.
#include "dbf/f_dbf_ordena.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_taula_nova.h"
#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/substfitx.h"

uint64_t g_comparacions_ordena = 0;

namespace {

// A cell read as a number ("%lf": leading blanks, then a number; what follows is ignored).
bool LlegeixDouble(const char *cella, double *v)
{
    char *fi;
    while (*cella == ' ') cella++;
    *v = strtod(cella, &fi);
    return fi != cella;
}

// Eight bytes as a word whose first byte is the most significant.
uint64_t ParaulaMesSignificativaPrimer(const unsigned char *p)
{
    uint64_t x;
    memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
}

struct Clau {
    uint32_t offset_registre, amplada, offset_fila;
    bool numerica, descendent;
};

// A cell of `amplada` bytes read as LlegeixDouble reads it. A decimal of at most 15 significant digits and
// 22 decimals with no exponent, the common case, is read here: its digits and the power of ten are exact
// doubles and one division rounds correctly, so the value is strtod's. Anything else goes to strtod.
bool LlegeixCellaDouble(const char *cella, uint32_t amplada, double *v)
{
    static const double potencies_cella_ordena[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint32_t i = 0;
    while (i < amplada && cella[i] == ' ') i++;
    const bool negatiu = i < amplada && cella[i] == '-';
    if (i < amplada && (cella[i] == '-' || cella[i] == '+')) i++;
    uint64_t m = 0;
    int xifres = 0, decimals = 0;
    bool punt = false, alguna = false, exacte = true;
    for (; i < amplada; i++) {
        const char c = cella[i];
        if (c >= '0' && c <= '9') {
            alguna = true;
            if (punt) decimals++;
            if (m == 0 && c == '0') continue;
            if (++xifres > 15) {
                exacte = false;
                break;
            }
            m = m * 10 + (uint64_t)(c - '0');
        } else if (c == '.' && !punt) {
            punt = true;
        } else {
            // An exponent or a hexadecimal number goes on past here.
            exacte = !strchr("eExX", c) || !c;
            break;
        }
    }
    if (exacte && alguna && decimals <= 22) {
        const double d = (double)m / potencies_cella_ordena[decimals];
        *v = negatiu ? -d : d;
        return true;
    }
    char t[64];
    std::string llarg;
    const char *text = t;
    if (amplada < sizeof t) {
        memcpy(t, cella, amplada);
        t[amplada] = '\0';
    } else {
        llarg.assign(cella, amplada);
        text = llarg.c_str();
    }
    *v = 0;
    return LlegeixDouble(text, v);
}

// Sorts rows of `paraules` key words and their record number, as they lie, and gives the record order.
const uint32_t kParaulesMaximes = 4;
template <uint32_t N> void OrdenaFilesN(uint64_t *dades, uint64_t n, uint32_t *ordre)
{
    struct Fila {
        uint64_t w[N + 1];
    };
    static_assert(sizeof(Fila) == (N + 1) * sizeof(uint64_t));
    Fila *v = reinterpret_cast<Fila *>(dades);
    std::sort(v, v + n, [](const Fila &a, const Fila &b) {
        g_comparacions_ordena++;
        for (uint32_t i = 0; i < N; i++)
            if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
        return a.w[N] < b.w[N];
    });
    for (uint64_t i = 0; i < n; i++) ordre[(size_t)i] = (uint32_t)v[i].w[N];
}

// The same order by least-significant-byte radix passes, one per key byte that is not the same in every
// row; stable, so equal keys keep their record order. Worth it only for few such bytes (short number keys):
// false, and nothing done, when there are too many or no memory for the second copy of the rows.
template <uint32_t N>
bool OrdenaFilesRadixN(uint64_t *dades, uint32_t bytes, uint64_t n, uint32_t *ordre)
{
    struct Fila {
        uint64_t w[N + 1];
    };
    Fila *v = reinterpret_cast<Fila *>(dades);
    std::vector<uint32_t> comptes((size_t)bytes * 256, 0);
    for (uint64_t r = 0; r < n; r++)
        for (uint32_t b = 0; b < bytes; b++) comptes[(size_t)b * 256 + ((v[r].w[b / 8] >> (56 - 8 * (b % 8))) & 0xff)]++;
    std::vector<uint32_t> passos;
    for (uint32_t b = bytes; b-- > 0;)
        if (std::find(&comptes[(size_t)b * 256], &comptes[(size_t)b * 256] + 256, (uint32_t)n) ==
            &comptes[(size_t)b * 256] + 256)
            passos.push_back(b);
    if (passos.size() > 8) return false;
    std::unique_ptr<Fila[]> altre;
    if (!passos.empty()) {
        altre.reset(new (std::nothrow) Fila[(size_t)n]);
        if (!altre) return false;
    }
    Fila *de = v, *a = altre.get();
    for (uint32_t b : passos) {
        uint32_t *c = &comptes[(size_t)b * 256];
        uint64_t suma = 0;
        for (int i = 0; i < 256; i++) {
            const uint64_t t = c[i];
            c[i] = (uint32_t)suma;
            suma += t;
        }
        const uint32_t w = b / 8, despl = 56 - 8 * (b % 8);
        for (uint64_t r = 0; r < n; r++) a[c[(de[r].w[w] >> despl) & 0xff]++] = de[r];
        std::swap(de, a);
    }
    for (uint64_t i = 0; i < n; i++) ordre[(size_t)i] = (uint32_t)de[i].w[N];
    return true;
}

bool OrdenaFilesRadix(uint64_t *dades, uint32_t paraules, uint32_t bytes, uint64_t n, uint32_t *ordre)
{
    if (n >= ((uint64_t)1 << 32)) return false;
    switch (paraules) {
    case 1: return OrdenaFilesRadixN<1>(dades, bytes, n, ordre);
    case 2: return OrdenaFilesRadixN<2>(dades, bytes, n, ordre);
    default: return false;
    }
}

void OrdenaFilesDirectes(uint64_t *dades, uint32_t paraules, uint64_t n, uint32_t *ordre)
{
    switch (paraules) {
    case 1: OrdenaFilesN<1>(dades, n, ordre); break;
    case 2: OrdenaFilesN<2>(dades, n, ordre); break;
    case 3: OrdenaFilesN<3>(dades, n, ordre); break;
    default: OrdenaFilesN<4>(dades, n, ordre); break;
    }
}

// Bytes of an output chunk of a table of n records of l bytes: at least `minim` (memory met for the first
// time costs more than a reading of the table), and large enough that the table is read at most 16 times to
// gather the chunks, up to 64 MB; never more than the table.
uint64_t BytesTrosOrdena(uint64_t n, uint64_t l, uint64_t minim)
{
    return std::min(n * l, std::max({l, minim, std::min<uint64_t>((uint64_t)64 << 20, n * l / 16)}));
}

// Every bit of the word moves the low bits the table is indexed by: number keys differ in their high bits
// only (a whole number as a double ends in zeros).
uint64_t BarrejaHash(uint64_t h, uint64_t x)
{
    h ^= x;
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// What the steps of a sort share: the table, the layout of its key rows, its reading in blocks and, once
// sorted, each record's place in the output. Owns the table's stream.
struct EstatOrdena {
    BDXP *b = nullptr;
    FILE *f = nullptr;
    std::vector<Clau> claus;
    uint32_t fila = 0, paraules = 0; // bytes of the keys of a row; words of a row's keys
    bool directe = false;
    uint64_t l = 0, off = 0, n = 0; // bytes per record, offset of the first one, records
    uint64_t bloc_max = 0, per_bloc_claus = 0;
    static constexpr uint64_t salt_max = 16384;
    std::unique_ptr<char[]> bloc;
    std::vector<unsigned char> capcalera, clau;
    // lloc[record]: its place in the output. `tros` holds a chunk of the output, `per_tros` records.
    uint32_t *lloc = nullptr;
    char *tros = nullptr;
    uint64_t per_tros = 0;
    std::unique_ptr<uint32_t[]> grups;
    std::unique_ptr<char[]> tros_propi;
    std::unique_ptr<uint64_t[]> directes;
    std::unique_ptr<unsigned char[]> files;
    ~EstatOrdena()
    {
        if (f) fclose(f);
    }
};

// The arguments as the caller gave them; `sortida` becomes null when the output is the table itself.
bool ComprovaArgumentsOrdena(const BDXP *b, uint32_t n_claus, const uint32_t *camps, const uint8_t *descendent,
                             const char *&sortida, int opcions, int mateix_fitxer)
{
    if (sortida && !*sortida) sortida = nullptr;
    if (sortida && mateix_fitxer && EsMateixFitxer(b->NomFitxer, sortida, 0, nullptr) == 1) sortida = nullptr;
    if (opcions & ORDENA_DBF_COMPROVA) {
        if (sortida && EsMateixFitxer(b->NomFitxer, sortida, 0, nullptr) == 1) {
            MostraMissatgeError((FormataMissatge(9142, b->NomFitxer, sortida) + FormataMissatge(9143)).c_str());
            return false;
        }
        if (!sortida && MostraCaixaMissatge(nullptr, FormataMissatge(9133, b->NomFitxer).c_str(), DonaBannerPrograma(),
                                            MB_OKCANCEL | MB_ICONQUESTION, IDOK) != IDOK)
            return false;
        if (n_claus == 0 || n_claus > b->ncamps) return MostraMissatgeErrorId(9132), false;
        if (b->nRegistres <= 1) return MostraMissatgeErrorId(9129), false;
        if (!descendent || !camps) return MostraMissatgeErrorId(9060), false;
        for (uint32_t k = 0; k < n_claus; k++) {
            if (camps[k] >= b->ncamps) return MostraMissatgeErrorId(9123), false;
            if (!strchr("CDLN", b->Camp[camps[k]].tipus) || !b->Camp[camps[k]].tipus)
                return MostraMissatgeErrorId(327, b->Camp[camps[k]].tipus), false;
        }
    } else if (!camps || !descendent || n_claus > b->ncamps) {
        MostraMissatgeErrorId(9060);
        return false;
    }
    for (uint32_t k = 0; k < n_claus; k++)
        if (camps[k] >= b->ncamps) return MostraMissatgeErrorId(9123), false;
    return true;
}

// Every key becomes bytes that compare as the key does, byte by byte: a text key its cell, a number key
// eight bytes, 0 for a cell that is no number (first, in both directions) and otherwise its value in an
// order-kept form, complemented for a descending key, and never 0. The record number ends each row, so
// equal keys keep their order.
bool PreparaClausOrdena(EstatOrdena &e, uint32_t n_claus, const uint32_t *camps, const uint8_t *descendent,
                        int opcions)
{
    const BDXP *b = e.b;
    for (uint32_t k = 0; k < n_claus; k++) {
        const CAMP_BDXP &c = b->Camp[camps[k]];
        // Cells are read from blocks of whole records: a field past the record's end is none of its bytes.
        if ((uint64_t)c.BytesAcumulats + c.BytesPerCamp > b->BytesPerRegistre) return MostraMissatgeErrorId(19), false;
        bool num = c.tipus == 'N' && !(opcions & ORDENA_DBF_N_COM_TEXT);
        e.claus.push_back({c.BytesAcumulats, c.BytesPerCamp, e.fila, num, descendent[k] != 0});
        e.fila += num ? (uint32_t)sizeof(uint64_t) : c.BytesPerCamp;
    }
    e.l = b->BytesPerRegistre;
    e.off = b->OffsetPrimerRegistre;
    e.n = b->nRegistres;
    // Rows of up to four words are sorted as they are, with no pointer to follow per comparison; wider ones
    // through their record numbers.
    e.paraules = std::max<uint32_t>(1, (e.fila + 7) / 8);
    e.directe = e.paraules <= kParaulesMaximes;
    return true;
}

// Opens the table, checks it holds the records of its header and reads the header.
bool ObreTaulaOrdena(EstatOrdena &e)
{
    e.f = ObreFitxer(e.b->NomFitxer, "rb");
    if (!e.f) {
        MostraMissatgeErrorId(19);
        return false;
    }
    // Rows are sized from the header's count: only once the file holds those records.
    if (!RegistresCabenAlFitxer(e.b, e.f)) return false;
    // Memory met for the first time costs more than the sort itself (more than reading the table again), so
    // the sort meets little, and fills none of it first, as each byte is written before it is read.
    e.bloc_max = std::max(e.l, std::min<uint64_t>(e.n * e.l, (uint64_t)1 << 18));
    e.per_bloc_claus = std::max<uint64_t>(1, e.bloc_max / std::max<uint64_t>(e.l, 1));
    try {
        e.bloc = std::make_unique_for_overwrite<char[]>((size_t)e.bloc_max);
        e.capcalera.resize((size_t)e.off);
        e.clau.assign((size_t)e.paraules * 8, 0); // the bytes past the keys stay 0
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)e.bloc_max);
        return false;
    }
    if (fread(e.capcalera.data(), 1, (size_t)e.off, e.f) != e.off) {
        MostraMissatgeErrorId(19);
        return false;
    }
    return true;
}

// The key row of the record at `reg` into `clau`.
inline void FesFilaClausOrdena(const std::vector<Clau> &claus, const char *reg, unsigned char *clau)
{
    for (const Clau &k : claus) {
        const char *cella = reg + k.offset_registre;
        unsigned char *d = clau + k.offset_fila;
        if (!k.numerica) {
            memcpy(d, cella, k.amplada);
            if (k.descendent)
                for (uint32_t i = 0; i < k.amplada; i++) d[i] = (unsigned char)~d[i];
            continue;
        }
        double v = 0;
        uint64_t t = 0;
        if (LlegeixCellaDouble(cella, k.amplada, &v)) {
            if (v == 0) v = 0; // -0 sorts with 0
            uint64_t bits;
            memcpy(&bits, &v, sizeof bits);
            t = (bits >> 63) ? ~bits : bits | ((uint64_t)1 << 63);
            if (k.descendent) t = ~t;
            // 0 only for a not-a-number of every payload bit, next to the other ones.
            if (t == 0) t = 1;
        }
        if constexpr (std::endian::native == std::endian::little) t = __builtin_bswap64(t);
        memcpy(d, &t, sizeof t);
    }
}

// Every record's key row in turn into `e.clau`, handed to fes(r): 1 when all are, -1 when fes says stop,
// 0 when the table cannot be read.
template <typename Fes> int LlegeixClausOrdena(EstatOrdena &e, Fes fes)
{
    if (_fseeki64(e.f, (int64_t)e.off, SEEK_SET) != 0) return 0;
    for (uint64_t r0 = 0; r0 < e.n; r0 += e.per_bloc_claus) {
        const uint64_t m = std::min(e.per_bloc_claus, e.n - r0);
        if (fread(e.bloc.get(), 1, (size_t)(m * e.l), e.f) != m * e.l) return 0;
        for (uint64_t q = 0; q < m; q++) {
            FesFilaClausOrdena(e.claus, e.bloc.get() + q * e.l, e.clau.data());
            if (!fes(r0 + q)) return -1;
        }
    }
    return 1;
}

// Each record's group of equal keys into e.grups, the distinct keys `amplada` bytes each into `reps`: 1 when
// all are, -1 once they are more than `limit`, 0 when the table cannot be read.
int AgrupaClausOrdena(EstatOrdena &e, uint32_t amplada, uint64_t limit, std::vector<unsigned char> &reps, uint64_t &d)
{
    std::vector<uint32_t> taula(64, UINT32_MAX);
    auto iguals = [&](const unsigned char *a, const unsigned char *c) {
        for (uint32_t j = 0; j < amplada; j += 8) {
            uint64_t x, y;
            memcpy(&x, a + j, 8);
            memcpy(&y, c + j, 8);
            if (x != y) return false;
        }
        return true;
    };
    const uint32_t paraules = e.paraules;
    auto hash = [&](const unsigned char *p) {
        uint64_t h = 0;
        for (uint32_t j = 0; j < paraules; j++) h = BarrejaHash(h, ParaulaMesSignificativaPrimer(p + j * 8));
        return h;
    };
    d = 0;
    uint32_t *grups = e.grups.get();
    const std::vector<unsigned char> &clau = e.clau;
    return LlegeixClausOrdena(e, [&](uint64_t r) {
        const uint64_t mascara = taula.size() - 1;
        uint64_t i = hash(clau.data()) & mascara;
        while (taula[(size_t)i] != UINT32_MAX && !iguals(&reps[(size_t)taula[(size_t)i] * amplada], clau.data()))
            i = (i + 1) & mascara;
        if (taula[(size_t)i] == UINT32_MAX) {
            if (d >= limit) return false;
            grups[(size_t)r] = taula[(size_t)i] = (uint32_t)d++;
            reps.insert(reps.end(), clau.begin(), clau.end());
            if (2 * d > taula.size()) {
                // Half full: twice the size, the distinct keys placed again.
                taula.assign(taula.size() * 2, UINT32_MAX);
                for (uint64_t g = 0; g < d; g++) {
                    uint64_t j = hash(&reps[(size_t)g * amplada]) & (taula.size() - 1);
                    while (taula[(size_t)j] != UINT32_MAX) j = (j + 1) & (taula.size() - 1);
                    taula[(size_t)j] = (uint32_t)g;
                }
            }
            return true;
        }
        grups[(size_t)r] = taula[(size_t)i];
        return true;
    });
}

// The `d` distinct keys sorted; each record's group in e.grups becomes its place, counted out in record order.
void PosaLlocsPerGrupsOrdena(EstatOrdena &e, uint32_t amplada, const std::vector<unsigned char> &reps, uint64_t d)
{
    std::vector<uint32_t> per_ordre((size_t)d), rang((size_t)d), inici((size_t)d + 1, 0);
    for (uint64_t g = 0; g < d; g++) per_ordre[(size_t)g] = (uint32_t)g;
    std::sort(per_ordre.begin(), per_ordre.end(), [&](uint32_t a, uint32_t c) {
        g_comparacions_ordena++;
        return memcmp(&reps[(size_t)a * amplada], &reps[(size_t)c * amplada], amplada) < 0;
    });
    for (uint64_t k = 0; k < d; k++) rang[per_ordre[(size_t)k]] = (uint32_t)k;
    uint32_t *grups = e.grups.get();
    for (uint64_t r = 0; r < e.n; r++) inici[rang[grups[(size_t)r]] + 1]++;
    for (uint64_t k = 0; k < d; k++) inici[(size_t)k + 1] += inici[(size_t)k];
    assert(inici[(size_t)d] == e.n);
    // Each record's group becomes its place, in the same entry.
    for (uint64_t r = 0; r < e.n; r++) grups[(size_t)r] = inici[rang[grups[(size_t)r]]]++;
}

// Many records often share few keys (a class, a code, a skewed measure): while the keys are read, each
// record gets the group of its key through a hash of the distinct keys, which alone are sorted; each
// record's place is then counted out in record order, so the order is the stable one at a cost linear in
// the records, with no row kept per record. Given up for the plain sort once the distinct keys are more
// than a quarter of the records. 1 when sorted so, 0 when given up, -1 when the table cannot be read.
int OrdenaPerGrupsOrdena(EstatOrdena &e)
{
    if (e.n < 64 || e.n >= ((uint64_t)1 << 32)) return 0;
    int resultat = 0;
    try {
        const uint32_t amplada = e.paraules * 8;
        const uint64_t limit = e.n / 4;
        e.grups = std::make_unique_for_overwrite<uint32_t[]>((size_t)e.n);
        std::vector<unsigned char> reps; // the distinct keys, `amplada` bytes each
        reps.reserve((size_t)(limit * amplada)); // met only as far as it is used, and never copied
        uint64_t d = 0;
        const int llegit = AgrupaClausOrdena(e, amplada, limit, reps, d);
        if (llegit == 0) {
            MostraMissatgeErrorId(19);
            return -1;
        }
        if (llegit == 1) {
            assert(d <= limit && reps.size() == d * amplada);
            PosaLlocsPerGrupsOrdena(e, amplada, reps, d);
            // The output by chunks of a few megabytes: each costs a read of the table, cheaper than more
            // memory met for the first time.
            const uint64_t bytes_tros = BytesTrosOrdena(e.n, e.l, (uint64_t)4 << 20);
            e.tros_propi = std::make_unique_for_overwrite<char[]>((size_t)bytes_tros);
            e.tros = e.tros_propi.get();
            e.per_tros = e.l ? std::max<uint64_t>(1, bytes_tros / e.l) : e.n;
            e.lloc = e.grups.get();
            resultat = 1;
        }
    } catch (const std::bad_alloc &) {
        resultat = 0;
    }
    if (resultat == 0) e.grups.reset();
    return resultat;
}

// One row per record, sorted. One block holds the rows, then each record's place at its end (written once
// the rows are sorted: it may lie over them) and the output by chunks before it (a small table whole).
bool OrdenaPerFilesOrdena(EstatOrdena &e)
{
    const uint64_t n = e.n, l = e.l;
    const uint32_t paraules = e.paraules, fila = e.fila;
    const bool directe = e.directe;
    const uint64_t bytes_files = n * (directe ? 8 * (paraules + 1) : fila);
    const uint64_t bytes_llocs = 4 * n;
    const uint64_t bytes_bloc =
        (std::max(bytes_files, BytesTrosOrdena(n, l, (uint64_t)1 << 20) + bytes_llocs) + 7) / 8 * 8;
    std::unique_ptr<uint32_t[]> ordre;
    try {
        if (directe) e.directes = std::make_unique_for_overwrite<uint64_t[]>((size_t)(bytes_bloc / 8));
        else e.files = std::make_unique_for_overwrite<unsigned char[]>((size_t)bytes_bloc);
        ordre = std::make_unique_for_overwrite<uint32_t[]>((size_t)n);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)(bytes_bloc + 4 * n));
        return false;
    }
    uint64_t *directes = e.directes.get();
    unsigned char *files = e.files.get();
    const unsigned char *clau = e.clau.data();
    const int llegit = LlegeixClausOrdena(e, [&](uint64_t r) {
        if (directe) {
            uint64_t *w = directes + r * (paraules + 1);
            for (uint32_t j = 0; j < paraules; j++) w[j] = ParaulaMesSignificativaPrimer(clau + j * 8);
            w[paraules] = r;
        } else {
            memcpy(files + r * fila, clau, fila);
        }
        ordre[(size_t)r] = (uint32_t)r;
        return true;
    });
    if (llegit != 1) {
        MostraMissatgeErrorId(19);
        return false;
    }
    if (directe) {
        if (!OrdenaFilesRadix(directes, paraules, fila, n, ordre.get()))
            OrdenaFilesDirectes(directes, paraules, n, ordre.get());
    } else {
        const unsigned char *v = files;
        std::sort(ordre.get(), ordre.get() + n, [&](uint32_t x, uint32_t y) {
            g_comparacions_ordena++;
            int d = memcmp(v + (size_t)x * fila, v + (size_t)y * fila, fila);
            return d != 0 ? d < 0 : x < y;
        });
    }
    // Each record's place, written in the order's order, with no chain of reads that wait on each other.
    e.tros = directe ? reinterpret_cast<char *>(directes) : reinterpret_cast<char *>(files);
    e.lloc = reinterpret_cast<uint32_t *>(e.tros + (bytes_bloc - bytes_llocs));
    for (uint64_t j = 0; j < n; j++) e.lloc[ordre[(size_t)j]] = (uint32_t)j;
    e.per_tros = std::min({n, (bytes_bloc - bytes_llocs) / std::max<uint64_t>(l, 1),
                           std::max<uint64_t>(1, ((uint64_t)64 << 20) / std::max<uint64_t>(l, 1))});
    assert(e.per_tros >= 1 || n == 0);
    return true;
}

// Records are gathered in sorted order by chunks of the output: each chunk's records, taken in file order,
// are read in large sequential blocks, so no record costs a seek of its own. The chunk has a bounded size;
// a table that fits it is read once. False, with the message given, when the table cannot be read; `be`
// false when the output cannot be written.
bool ReuneixTrossosOrdena(EstatOrdena &e, FILE *out, bool &be)
{
    const uint64_t n = e.n, l = e.l;
    const uint32_t *lloc = e.lloc;
    for (uint64_t s = 0; be && s < n; s += e.per_tros) {
        const uint64_t k = std::min(e.per_tros, n - s);
        auto del_tros = [&](uint64_t r) { return (uint64_t)lloc[(size_t)r] - s < k; };
        for (uint64_t r = 0;;) {
            while (r < n && !del_tros(r)) r++;
            if (r >= n) break;
            // One read from the first record still wanted up to the last one near enough to the one before it:
            // the bytes skipped over per record stay bounded, so a sparse chunk costs no more than single reads.
            const uint64_t primer = r;
            uint64_t fi = r + 1;
            for (uint64_t q = r + 1; q < n && (q + 1 - primer) * l <= e.bloc_max && (q - fi) * l <= e.salt_max; q++)
                if (del_tros(q)) fi = q + 1;
            if (_fseeki64(e.f, (int64_t)(e.off + primer * l), SEEK_SET) != 0 ||
                fread(e.bloc.get(), 1, (size_t)((fi - primer) * l), e.f) != (fi - primer) * l) {
                MostraMissatgeErrorId(19);
                return false;
            }
            for (uint64_t q = primer; q < fi; q++)
                if (del_tros(q)) memcpy(e.tros + (lloc[(size_t)q] - s) * l, e.bloc.get() + (q - primer) * l, (size_t)l);
            r = fi;
        }
        be = fwrite(e.tros, 1, (size_t)(k * l), out) == k * l;
    }
    return true;
}

// The sorted table beside `desti`, then renamed over it: the header with today's date, the records in
// their places and what followed them.
bool EscriuTaulaOrdenada(EstatOrdena &e, const char *desti)
{
    FitxerAlCostat out(68, 0);
    if (!out.Obre(desti)) return false;
    setvbuf(out.f, nullptr, _IOFBF, 1 << 16);
    int dia, mes, any;
    DonaDataAvui(&dia, &mes, &any);
    if (e.off >= 4) {
        e.capcalera[1] = (char)(any % 100 + (any >= 2000 ? 100 : 0));
        e.capcalera[2] = (char)mes;
        e.capcalera[3] = (char)dia;
    }
    bool be = fwrite(e.capcalera.data(), 1, (size_t)e.off, out.f) == e.off;
    // The blocks go straight to the stream's caller: a stream without a buffer, opened afresh to set it.
    fclose(e.f);
    e.f = ObreFitxer(e.b->NomFitxer, "rb");
    if (!e.f) {
        MostraMissatgeErrorId(19);
        return false;
    }
    setvbuf(e.f, nullptr, _IONBF, 0);
    if (!ReuneixTrossosOrdena(e, out.f, be)) return false;
    // What followed the records (the end-of-file mark) goes along.
    if (be && _fseeki64(e.f, (int64_t)(e.off + e.n * e.l), SEEK_SET) == 0) {
        char cua[64];
        size_t q;
        while (be && (q = fread(cua, 1, sizeof cua, e.f)) > 0) be = fwrite(cua, 1, q, out.f) == q;
    }
    be = be && fflush(out.f) == 0;
    be = fclose(out.f) == 0 && be;
    out.f = nullptr;
    if (!be) {
        MostraMissatgeErrorId(68, desti);
        return false;
    }
    fclose(e.f);
    e.f = nullptr;
    const std::string temporal = out.Temporal();
    if (out.Desa()) {
        MostraMissatgeErrorId(66, temporal.c_str(), desti);
        return false;
    }
    return true;
}

} // namespace

bool OrdenaDBF(const char *cami, uint32_t n_claus, const uint32_t *camps, const uint8_t *descendent,
               const char *sortida, int opcions, int mateix_fitxer)
{
    // The table replaced is held from before the table is read: a sort in place waits for an append and
    // an append for the sort, so that neither loses the other's records.
    const char *substituida = sortida && *sortida ? sortida : cami;
    if (substituida != cami && mateix_fitxer && EsMateixFitxer(cami, sortida, 0, nullptr) == 1) substituida = cami;
    BloqueigFitxer bloqueig;
    if (!BloquejaTaulaASubstituir(bloqueig, substituida)) return false;
    BDXP *b = LlegeixCapcaleraBDXP(cami, 0);
    if (!b) return false;
    struct Allibera {
        BDXP *b;
        ~Allibera() { TancaIAlliberaBDXP(b); }
    } allibera{b};
    if (!ComprovaArgumentsOrdena(b, n_claus, camps, descendent, sortida, opcions, mateix_fitxer)) return false;
    EstatOrdena e;
    e.b = b;
    if (!PreparaClausOrdena(e, n_claus, camps, descendent, opcions) || !ObreTaulaOrdena(e)) return false;
    const int agrupat = OrdenaPerGrupsOrdena(e);
    if (agrupat < 0 || (agrupat == 0 && !OrdenaPerFilesOrdena(e))) return false;
    assert(e.lloc && e.tros);
    return EscriuTaulaOrdenada(e, sortida ? sortida : b->NomFitxer);
}

// ---- Distinct values ---------------------------------------------------------------------------------------

namespace {

template <typename Llegeix, typename Salta>
int ValorsDiferents(Llegeix llegeix, Salta salta, uint32_t longitud, uint32_t n, char tipus, uint32_t amplada,
                    void **valors, uint32_t *n_valors, uint8_t *buit)
{
    *valors = nullptr;
    *n_valors = 0;
    if (buit) *buit = 0;
    if (!tipus || !strchr("CDLN", tipus)) {
        MostraMissatgeErrorId(327, tipus);
        return 0;
    }
    if (n == 0) return 1;
    if (amplada > longitud) {
        MostraMissatgeErrorId(19);
        return 0;
    }
    std::vector<char> cella((size_t)amplada + 1);
    std::vector<std::string> textos;
    std::vector<double> nombres;
    for (uint32_t r = 0; r < n; r++) {
        if (r > 0 && !salta((int64_t)longitud - amplada)) return MostraMissatgeErrorId(19), 0;
        if (!llegeix(cella.data(), amplada)) return MostraMissatgeErrorId(19), 0;
        cella[amplada] = '\0';
        if (tipus == 'N') {
            double v;
            if (LlegeixDouble(cella.data(), &v)) nombres.push_back(v);
            else if (buit) *buit = 1;
        } else {
            if (buit && EsCadenaBuida(cella.data())) *buit = 1;
            textos.emplace_back(cella.data(), amplada);
        }
    }
    if (tipus == 'N') {
        std::sort(nombres.begin(), nombres.end());
        nombres.erase(std::unique(nombres.begin(), nombres.end()), nombres.end());
        if (nombres.empty()) return 1;
        double *d = (double *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, nombres.size() * sizeof(double)));
        if (!d) return MostraMissatgeErrorId(256, (unsigned long long)(nombres.size() * sizeof(double))), 0;
        memcpy(d, nombres.data(), nombres.size() * sizeof(double));
        *valors = d;
        *n_valors = (uint32_t)nombres.size();
        return 1;
    }
    std::sort(textos.begin(), textos.end());
    textos.erase(std::unique(textos.begin(), textos.end()), textos.end());
    char **t = (char **)CreaMatriu2DGlobal((uint32_t)textos.size(), amplada + 1);
    if (!t) return 0;
    for (size_t k = 0; k < textos.size(); k++) {
        memcpy(t[k], textos[k].data(), amplada);
        t[k][amplada] = '\0';
    }
    *valors = t;
    *n_valors = (uint32_t)textos.size();
    return 1;
}

} // namespace

int LlegeixValorsDiferentsCampFitxer(FILE *f, uint32_t offset_primer, uint32_t longitud, uint32_t n, char tipus,
                                     uint32_t amplada, uint32_t offset_camp, void **valors, uint32_t *n_valors,
                                     uint8_t *buit)
{
    if (!f || !valors || !n_valors) return 0;
    if (_fseeki64(f, (int64_t)offset_primer + offset_camp, SEEK_SET) != 0) {
        *valors = nullptr;
        *n_valors = 0;
        MostraMissatgeErrorId(19);
        return 0;
    }
    return ValorsDiferents([&](char *p, uint32_t w) { return fread(p, 1, w, f) == w; },
                           [&](int64_t d) { return _fseeki64(f, d, SEEK_CUR) == 0; }, longitud, n, tipus, amplada, valors,
                           n_valors, buit);
}

int LlegeixValorsDiferentsCampMemoria(FITXER_MEMORIA *fm, uint32_t offset_primer, uint32_t longitud, uint32_t n,
                                      char tipus, uint32_t amplada, uint32_t offset_camp, void **valors,
                                      uint32_t *n_valors, uint8_t *buit)
{
    if (!fm || !valors || !n_valors) return 0;
    if (PosicionaFitxerMemoria(fm, (int32_t)(offset_primer + offset_camp), SEEK_SET) != 0) {
        *valors = nullptr;
        *n_valors = 0;
        MostraMissatgeErrorId(19);
        return 0;
    }
    return ValorsDiferents([&](char *p, uint32_t w) { return LlegeixFitxerMemoria(p, 1, w, fm) == w; },
                           [&](int64_t d) { return PosicionaFitxerMemoria(fm, (int32_t)d, SEEK_CUR) == 0; }, longitud, n,
                           tipus, amplada, valors, n_valors, buit);
}
