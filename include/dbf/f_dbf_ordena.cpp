// Sorting a DBF table and the distinct values of a field.
//
// The sort holds one compact row per record (its keys and its index) and a bounded chunk of records, and
// reads the table twice: once for the keys, then in blocks to gather each chunk of the output. The output is written beside its
// destination and renamed over it, so the table is never copied over itself. Cells that are no number
// sort before every number by a flag of their own, not by a value that a real cell could also hold.
#include "dbf/f_dbf_ordena.h"

#include <algorithm>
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
#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"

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

struct Clau {
    uint32_t camp, amplada, offset_fila;
    bool numerica, descendent;
};

// A cell of `amplada` bytes read as LlegeixDouble reads it. Plain integers, the common case, are read here
// exactly as strtod would read them; anything else goes to strtod.
bool LlegeixCellaDouble(const char *cella, uint32_t amplada, double *v)
{
    uint32_t i = 0;
    while (i < amplada && cella[i] == ' ') i++;
    bool negatiu = i < amplada && cella[i] == '-';
    uint32_t d = i + (negatiu ? 1 : 0), j = d;
    uint64_t x = 0;
    while (j < amplada && j - d < 16 && cella[j] >= '0' && cella[j] <= '9') x = x * 10 + (uint64_t)(cella[j++] - '0');
    if (j > d && j - d < 16 &&
        (j == amplada || !(strchr(".eExXpP", cella[j]) || (cella[j] >= '0' && cella[j] <= '9')) || !cella[j])) {
        *v = negatiu ? -(double)x : (double)x;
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
template <uint32_t N> void OrdenaFilesN(std::vector<uint64_t> &dades, uint64_t n, std::vector<uint32_t> &ordre)
{
    struct Fila {
        uint64_t w[N + 1];
    };
    static_assert(sizeof(Fila) == (N + 1) * sizeof(uint64_t));
    Fila *v = reinterpret_cast<Fila *>(dades.data());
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
bool OrdenaFilesRadixN(std::vector<uint64_t> &dades, uint32_t bytes, uint64_t n, std::vector<uint32_t> &ordre)
{
    struct Fila {
        uint64_t w[N + 1];
    };
    Fila *v = reinterpret_cast<Fila *>(dades.data());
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

bool OrdenaFilesRadix(std::vector<uint64_t> &dades, uint32_t paraules, uint32_t bytes, uint64_t n,
                      std::vector<uint32_t> &ordre)
{
    if (n >= ((uint64_t)1 << 32)) return false;
    switch (paraules) {
    case 1: return OrdenaFilesRadixN<1>(dades, bytes, n, ordre);
    case 2: return OrdenaFilesRadixN<2>(dades, bytes, n, ordre);
    default: return false;
    }
}

void OrdenaFilesDirectes(std::vector<uint64_t> &dades, uint32_t paraules, uint64_t n, std::vector<uint32_t> &ordre)
{
    switch (paraules) {
    case 1: OrdenaFilesN<1>(dades, n, ordre); break;
    case 2: OrdenaFilesN<2>(dades, n, ordre); break;
    case 3: OrdenaFilesN<3>(dades, n, ordre); break;
    default: OrdenaFilesN<4>(dades, n, ordre); break;
    }
}

// Many records often share few keys (a class, a code, a skewed measure): those are grouped through a hash
// of their key bytes, only the distinct keys are sorted, and the records are placed by a counting pass in
// record order, so the order is the stable one at a cost linear in the records. False, and nothing done, when
// the distinct keys are more than a quarter of the records: a plain sort is as good then.
template <typename Hash, typename Igual, typename Menor>
bool OrdenaPerClausDiferents(uint64_t n, Hash hash, Igual igual, Menor menor, std::vector<uint32_t> &ordre)
{
    if (n < 64 || n >= ((uint64_t)1 << 32)) return false;
    const uint64_t limit = n / 4;
    uint64_t mida = 64;
    while (mida < 2 * limit) mida <<= 1;
    const uint32_t buit = UINT32_MAX;
    std::vector<uint32_t> taula, reps, grup;
    try {
        taula.assign((size_t)mida, buit);
        grup.resize((size_t)n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (uint64_t r = 0; r < n; r++) {
        uint64_t i = hash(r) & (mida - 1);
        while (taula[(size_t)i] != buit && !igual(reps[taula[(size_t)i]], r)) i = (i + 1) & (mida - 1);
        if (taula[(size_t)i] == buit) {
            if (reps.size() >= limit) return false;
            taula[(size_t)i] = (uint32_t)reps.size();
            reps.push_back((uint32_t)r);
        }
        grup[(size_t)r] = taula[(size_t)i];
    }
    std::vector<uint32_t>().swap(taula);
    const size_t d = reps.size();
    std::vector<uint32_t> per_ordre(d), lloc(d + 1, 0);
    for (size_t g = 0; g < d; g++) per_ordre[g] = (uint32_t)g;
    std::sort(per_ordre.begin(), per_ordre.end(), [&](uint32_t a, uint32_t b) { return menor(reps[a], reps[b]); });
    // lloc: where each group starts in the output, by group.
    std::vector<uint32_t> rang(d);
    for (size_t k = 0; k < d; k++) rang[per_ordre[k]] = (uint32_t)k;
    for (uint64_t r = 0; r < n; r++) lloc[rang[grup[(size_t)r]] + 1]++;
    for (size_t k = 0; k < d; k++) lloc[k + 1] += lloc[k];
    for (uint64_t r = 0; r < n; r++) ordre[lloc[rang[grup[(size_t)r]]]++] = (uint32_t)r;
    return true;
}

uint64_t BarrejaHash(uint64_t h, uint64_t x)
{
    h = (h ^ x) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

struct FitxerSortida {
    FILE *f = nullptr;
    char temporal[MAX_PATH + 64] = {0};
    ~FitxerSortida()
    {
        if (f) fclose(f);
        if (temporal[0]) EsborraFitxer(temporal);
    }
};

} // namespace

bool OrdenaDBF(const char *cami, uint32_t n_claus, const uint32_t *camps, const uint8_t *descendent,
               const char *sortida, int opcions, int mateix_fitxer)
{
    BDXP *b = LlegeixCapcaleraBDXP(cami, 0);
    if (!b) return false;
    struct Allibera {
        BDXP *b;
        ~Allibera() { TancaIAlliberaBDXP(b); }
    } allibera{b};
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

    // Every key becomes bytes that compare as the key does, byte by byte: a text key its cell, a number key
    // a flag (no number first, in both directions) and its value in an order-kept form; a descending key's
    // bytes (not its flag) are complemented. The record number ends each row, so equal keys keep their order.
    std::vector<Clau> claus;
    uint32_t fila = 0;
    for (uint32_t k = 0; k < n_claus; k++) {
        const CAMP_BDXP &c = b->Camp[camps[k]];
        // Cells are read from blocks of whole records: a field past the record's end is none of its bytes.
        if ((uint64_t)c.BytesAcumulats + c.BytesPerCamp > b->BytesPerRegistre) return MostraMissatgeErrorId(19), false;
        bool num = c.tipus == 'N' && !(opcions & ORDENA_DBF_N_COM_TEXT);
        claus.push_back({camps[k], c.BytesPerCamp, fila, num, descendent[k] != 0});
        fila += num ? 1 + sizeof(double) : c.BytesPerCamp;
    }
    const uint64_t l = b->BytesPerRegistre, off = b->OffsetPrimerRegistre, n = b->nRegistres;
    // Rows of up to four words are sorted as they are, with no pointer to follow per comparison; wider ones
    // through their record numbers.
    const uint32_t paraules = std::max<uint32_t>(1, (fila + 7) / 8);
    const bool directe = paraules <= kParaulesMaximes;
    FILE *f = ObreFitxer(b->NomFitxer, "rb");
    if (!f) {
        MostraMissatgeErrorId(19);
        return false;
    }
    struct Tanca {
        FILE *f;
        ~Tanca()
        {
            if (f) fclose(f);
        }
    } tanca{f};
    // Rows are sized from the header's count: only once the file holds those records.
    if (!RegistresCabenAlFitxer(b, f)) return false;
    // The output is gathered by chunks of a bounded size. The key rows and the chunk share one block, the
    // rows first: memory met for the first time costs more than the sort itself, so it is met once.
    uint64_t per_tros = std::max<uint64_t>(1, ((uint64_t)64 << 20) / std::max<uint64_t>(l, 1));
    per_tros = std::min(per_tros, n);
    const uint64_t bytes_files = std::max(n * (directe ? 8 * (paraules + 1) : fila), per_tros * l);
    std::vector<unsigned char> files, capcalera;
    std::vector<uint32_t> ordre;
    std::vector<uint64_t> directes;
    try {
        if (directe) directes.resize((size_t)((bytes_files + 7) / 8));
        else files.resize((size_t)bytes_files);
        ordre.resize((size_t)n);
        capcalera.resize((size_t)off);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)bytes_files);
        return false;
    }
    // The records are read in blocks of many at once.
    const uint64_t per_bloc_claus = std::max<uint64_t>(1, ((uint64_t)1 << 20) / std::max<uint64_t>(l, 1));
    std::vector<char> regs;
    std::vector<unsigned char> clau_fila((size_t)paraules * 8);
    try {
        regs.resize((size_t)(std::min(per_bloc_claus, std::max<uint64_t>(n, 1)) * l));
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)(per_bloc_claus * l));
        return false;
    }
    bool be = fread(capcalera.data(), 1, (size_t)off, f) == off;
    for (uint64_t r0 = 0; be && r0 < n; r0 += per_bloc_claus) {
        const uint64_t m = std::min(per_bloc_claus, n - r0);
        if (fread(regs.data(), 1, (size_t)(m * l), f) != m * l) {
            be = false;
            break;
        }
        for (uint64_t q = 0; q < m; q++) {
            const uint64_t r = r0 + q;
            const char *reg = regs.data() + q * l;
            unsigned char *p = directe ? clau_fila.data() : files.data() + r * fila;
            for (const Clau &k : claus) {
                const char *cella = reg + b->Camp[k.camp].BytesAcumulats;
                unsigned char *d = p + k.offset_fila;
                if (!k.numerica) {
                    memcpy(d, cella, k.amplada);
                    if (k.descendent)
                        for (uint32_t i = 0; i < k.amplada; i++) d[i] = (unsigned char)~d[i];
                    continue;
                }
                double v = 0;
                d[0] = LlegeixCellaDouble(cella, k.amplada, &v) ? 1 : 0;
                if (v == 0) v = 0; // -0 sorts with 0
                uint64_t bits;
                memcpy(&bits, &v, sizeof bits);
                bits = (bits >> 63) ? ~bits : bits | ((uint64_t)1 << 63);
                if (k.descendent) bits = ~bits;
                for (int i = 0; i < 8; i++) d[1 + i] = (unsigned char)(bits >> (56 - 8 * i));
            }
            if (directe) {
                uint64_t *w = directes.data() + r * (paraules + 1);
                for (uint32_t i = fila; i < paraules * 8; i++) clau_fila[i] = 0;
                for (uint32_t j = 0; j < paraules; j++) {
                    uint64_t x = 0;
                    for (int i = 0; i < 8; i++) x = x << 8 | clau_fila[j * 8 + i];
                    w[j] = x;
                }
                w[paraules] = r;
            }
            ordre[(size_t)r] = (uint32_t)r;
        }
    }
    if (!be) {
        MostraMissatgeErrorId(19);
        return false;
    }
    std::vector<char>().swap(regs);
    if (directe) {
        const uint64_t *w = directes.data();
        const uint32_t pas = paraules + 1;
        auto hash = [&](uint64_t r) {
            uint64_t h = 0;
            for (uint32_t j = 0; j < paraules; j++) h = BarrejaHash(h, w[r * pas + j]);
            return h;
        };
        auto igual = [&](uint64_t x, uint64_t y) { return memcmp(w + x * pas, w + y * pas, paraules * 8) == 0; };
        auto menor = [&](uint64_t x, uint64_t y) {
            g_comparacions_ordena++;
            for (uint32_t j = 0; j < paraules; j++)
                if (w[x * pas + j] != w[y * pas + j]) return w[x * pas + j] < w[y * pas + j];
            return false;
        };
        // Grouping first: it needs no second copy of the rows, as the radix passes do.
        if (!OrdenaPerClausDiferents(n, hash, igual, menor, ordre) &&
            !OrdenaFilesRadix(directes, paraules, fila, n, ordre))
            OrdenaFilesDirectes(directes, paraules, n, ordre);
    } else {
        const unsigned char *v = files.data();
        auto hash = [&](uint64_t r) {
            uint64_t h = 0, x;
            const unsigned char *p = v + r * fila;
            uint32_t i = 0;
            for (; i + 8 <= fila; i += 8) memcpy(&x, p + i, 8), h = BarrejaHash(h, x);
            for (; i < fila; i++) h = BarrejaHash(h, p[i]);
            return h;
        };
        auto igual = [&](uint64_t x, uint64_t y) { return memcmp(v + x * fila, v + y * fila, fila) == 0; };
        auto menor = [&](uint64_t x, uint64_t y) {
            g_comparacions_ordena++;
            return memcmp(v + x * fila, v + y * fila, fila) < 0;
        };
        if (!OrdenaPerClausDiferents(n, hash, igual, menor, ordre))
            std::sort(ordre.begin(), ordre.end(), [&](uint32_t x, uint32_t y) {
                g_comparacions_ordena++;
                int d = memcmp(files.data() + (size_t)x * fila, files.data() + (size_t)y * fila, fila);
                return d != 0 ? d < 0 : x < y;
            });
    }

    const char *desti = sortida ? sortida : b->NomFitxer;
    FitxerSortida out;
    out.f = ObreFitxerAlCostat(desti, out.temporal, sizeof out.temporal);
    if (!out.f) {
        out.temporal[0] = '\0';
        MostraMissatgeErrorId(68, desti);
        return false;
    }
    setvbuf(out.f, nullptr, _IOFBF, 1 << 16);
    // The header as it stands, with today's date.
    int dia, mes, any;
    DonaDataAvui(&dia, &mes, &any);
    if (off >= 4) {
        capcalera[1] = (char)(any % 100 + (any >= 2000 ? 100 : 0));
        capcalera[2] = (char)mes;
        capcalera[3] = (char)dia;
    }
    be = fwrite(capcalera.data(), 1, (size_t)off, out.f) == off;
    // Records are gathered in sorted order by chunks of the output: each chunk's sources, taken in file order,
    // are read in large sequential blocks, so no record costs a seek of its own. The chunk has a bounded size;
    // a table that fits it is read once.
    const uint64_t bloc_max = std::max<uint64_t>(l, (uint64_t)1 << 20), salt_max = 16384;
    char *tros = directe ? reinterpret_cast<char *>(directes.data()) : reinterpret_cast<char *>(files.data());
    std::vector<char> bloc;
    std::vector<uint64_t> fonts; // source record << 32 | slot in the chunk
    try {
        bloc.resize((size_t)bloc_max);
        fonts.reserve((size_t)per_tros);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)(per_tros * 8 + bloc_max));
        return false;
    }
    // The blocks go straight to the stream's caller: a stream without a buffer, opened afresh to set it.
    fclose(f);
    f = tanca.f = ObreFitxer(b->NomFitxer, "rb");
    if (!f) {
        MostraMissatgeErrorId(19);
        return false;
    }
    setvbuf(f, nullptr, _IONBF, 0);
    for (uint64_t s = 0; be && s < n; s += per_tros) {
        const uint64_t k = std::min(per_tros, n - s);
        fonts.clear();
        if (k == n) {
            // The whole table in one chunk: its sources in file order, with no sort.
            fonts.resize((size_t)n);
            for (uint64_t j = 0; j < n; j++) fonts[ordre[(size_t)j]] = (uint64_t)ordre[(size_t)j] << 32 | j;
        } else {
            for (uint64_t j = 0; j < k; j++) fonts.push_back((uint64_t)ordre[(size_t)(s + j)] << 32 | j);
            std::sort(fonts.begin(), fonts.end());
        }
        for (size_t i = 0; i < fonts.size();) {
            // One read from the first source still wanted up to the last one near enough to the one before it:
            // the bytes skipped over per record stay bounded, so a sparse chunk costs no more than single reads.
            const uint64_t primer = fonts[i] >> 32;
            uint64_t fi = primer + 1;
            size_t j = i + 1;
            for (; j < fonts.size(); j++) {
                const uint64_t font = fonts[j] >> 32;
                if ((font + 1 - primer) * l > bloc_max || (font - fi) * l > salt_max) break;
                fi = font + 1;
            }
            if (_fseeki64(f, (int64_t)(off + primer * l), SEEK_SET) != 0 ||
                fread(bloc.data(), 1, (size_t)((fi - primer) * l), f) != (fi - primer) * l) {
                MostraMissatgeErrorId(19);
                return false;
            }
            for (; i < j; i++)
                memcpy(tros + (fonts[i] & 0xffffffffu) * l, bloc.data() + ((fonts[i] >> 32) - primer) * l,
                       (size_t)l);
        }
        be = fwrite(tros, 1, (size_t)(k * l), out.f) == k * l;
    }
    // What followed the records (the end-of-file mark) goes along.
    if (be && _fseeki64(f, (int64_t)(off + n * l), SEEK_SET) == 0) {
        char cua[64];
        size_t q;
        while (be && (q = fread(cua, 1, sizeof cua, f)) > 0) be = fwrite(cua, 1, q, out.f) == q;
    }
    be = be && fflush(out.f) == 0;
    be = fclose(out.f) == 0 && be;
    out.f = nullptr;
    if (!be) {
        MostraMissatgeErrorId(68, desti);
        return false;
    }
    fclose(f);
    tanca.f = nullptr;
    if (SubstitueixFitxer(desti, out.temporal) != 0) {
        MostraMissatgeErrorId(66, out.temporal, desti);
        out.temporal[0] = '\0'; // removed by the replacement
        return false;
    }
    out.temporal[0] = '\0';
    return true;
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
