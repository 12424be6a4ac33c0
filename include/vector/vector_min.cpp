// The header of the vector element files, the graphic-identifier index of DBF tables and lists of
// record buffers.
#include "vector/vector_min.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// Builds the bits from little-endian bytes, highest first from p[7], whatever the machine's byte
// order; memcpy then moves them into the double without an aliasing cast.
double Double(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    double d;
    memcpy(&d, &v, sizeof d);
    return d;
}

// The top byte is widened to unsigned before its shift, since 128 or more shifted by 24 would not
// fit a signed int.
uint32_t U32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// A decimal number as "%d" reads it: leading blanks, an optional sign, at least one digit; what follows
// the digits is ignored. False when there is none or it does not fit.
bool LlegeixEnter(const char *s, int64_t *valor)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') s++;
    bool negatiu = false;
    if (*s == '+' || *s == '-') negatiu = *s++ == '-';
    if (!isdigit((unsigned char)*s)) return false;
    int64_t v = 0;
    for (; isdigit((unsigned char)*s); s++) {
        v = v * 10 + (*s - '0');
        // Stops long before v can overflow. 2147483648 is still let through here, because with a
        // minus sign it is a valid 32-bit value; the check after the sign is applied refuses it
        // when positive.
        if (v > INT32_MAX + (int64_t)1) return false;
    }
    v = negatiu ? -v : v;
    if (v > INT32_MAX) return false;
    *valor = v;
    return true;
}

// The reads of the index builder over either kind of file.
struct Lector {
    // One of the two is set and the other null; fm, when set, decides which read functions are
    // used.
    FILE *f;
    FITXER_MEMORIA *fm;
    bool Posiciona(uint64_t p)
    {
        // The memory file takes a 32-bit position, so a larger offset fails here instead of being
        // cut by the cast.
        if (fm) return p <= 0x7FFFFFFF && PosicionaFitxerMemoria(fm, (int32_t)p, SEEK_SET) == 0;
        return _fseeki64(f, (int64_t)p, SEEK_SET) == 0;
    }
    bool Llegeix(char *b, size_t n) { return fm ? LlegeixFitxerMemoria(b, 1, n, fm) == n : fread(b, 1, n, f) == n; }
};

// Walks the records once and opens an entry at the first record of each run of equal identifiers.
// With identifiers 0, 0, 2, first offset 100 and 10-byte records, entry 0 becomes {100, 2}, entry
// 1 stays {0, 0} and entry 2 becomes {120, 1}. On success the array passes to the caller.
INDEX_ID_GRAFIC *CreaIndex(Lector lector, uint32_t n_ids, uint32_t n_registres, uint32_t offset_primer,
                           uint32_t bytes_registre, uint32_t offset_camp, uint32_t amplada)
{
    // At least one entry is asked for, because calloc of zero bytes may return null and would look
    // like lack of memory. The zero fill is what marks an identifier without records.
    INDEX_ID_GRAFIC *index = (INDEX_ID_GRAFIC *)calloc(n_ids ? n_ids : 1, sizeof(INDEX_ID_GRAFIC));
    char *camp = (char *)malloc((size_t)amplada + 1);
    if (!index || !camp) {
        free(index);
        free(camp);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    camp[amplada] = 0;
    // Each failure after the allocation leaves through here, so both blocks are freed and the
    // caller gets null, never a half-built index.
    auto error = [&](int id) -> INDEX_ID_GRAFIC * {
        if (id == 324) {
            std::string nom = stb(0, 371, IDIOMA_ACTUAL);
            std::string amb_cometes(nom.size() + 3, '\0');
            strcpy(amb_cometes.data(), nom.c_str());
            PosaCometesSiTeEspais(amb_cometes.data());
            MostraMissatgeErrorId(324, amb_cometes.c_str());
        } else {
            MostraMissatgeErrorId((uint16_t)id);
        }
        free(index);
        free(camp);
        return nullptr;
    };
    auto acaba = [&]() {
        free(camp);
        return index;
    };
    // Offsets are 32-bit in the index: a record beyond that cannot be indexed.
    auto offset = [&](uint32_t r) { return (uint64_t)offset_primer + (uint64_t)bytes_registre * r; };
    // The sum is made in 64 bits so that a large field offset cannot wrap round and pass as lying
    // inside the record.
    if (amplada == 0 || offset_camp + (uint64_t)amplada > bytes_registre) return error(101);
    uint32_t r = 0;
    int64_t id = -1;
    for (; r < n_registres; r++) {
        if (!lector.Posiciona(offset(r) + offset_camp) || !lector.Llegeix(camp, amplada)) return error(101);
        // Leading records whose field is blank, not a number or negative are passed over and
        // belong to no entry.
        if (LlegeixEnter(camp, &id) && id >= 0) break;
    }
    if (r == n_registres) return error(101);
    int64_t anterior = 0;
    for (;;) {
        // Identifiers must not go down: 3 followed by 2 ends with message 324. A negative
        // identifier after the first valid one also ends here, since anterior is at least 0.
        if (id < anterior) return error(324);
        // Not an error: in a sorted table nothing after this identifier can be below n_ids, so the
        // index is complete.
        if (id >= n_ids) return acaba();
        if (offset(r) > UINT32_MAX) return error(101);
        INDEX_ID_GRAFIC &e = index[id];
        e.OffsetPrimerRegistre = (uint32_t)offset(r);
        anterior = id;
        for (;;) {
            e.NRegistresId++;
            if (r + 1 >= n_registres) return acaba();
            r++;
            if (!lector.Posiciona(offset(r) + offset_camp) || !lector.Llegeix(camp, amplada)) return error(101);
            int64_t seguent;
            // An unreadable identifier after the first valid one ends the pass, and what has been
            // indexed so far is returned as the result.
            if (!LlegeixEnter(camp, &seguent) || seguent >= n_ids) return acaba();
            if (seguent != id) {
                id = seguent;
                break;
            }
        }
    }
}

} // namespace

// The extension is judged before the stream is touched, so result 1 leaves the file position
// alone. On results 3 and 4 the structure is already partly filled, so its contents count only
// when the result is 0.
int LlegeixCapcaleraVector(FILE *f, const char *extensio, CAPCALERA_VECTOR *c)
{
    char esperat[4] = {0};
    if (extensio) {
        if (*extensio == '.') extensio++;
        for (int i = 0; i < 3 && extensio[i]; i++) esperat[i] = (char)toupper((unsigned char)extensio[i]);
    }
    if (strcmp(esperat, "PNT") && strcmp(esperat, "ARC") && strcmp(esperat, "NOD") && strcmp(esperat, "POL"))
        return 1;
    uint8_t h[MIDA_CAPCALERA_VECTOR];
    // Only 8 bytes are read at first, enough to judge type and version; the other 40 follow once
    // those are accepted.
    if (!f || _fseeki64(f, 0, SEEK_SET) != 0 || fread(h, 1, 8, f) != 8) {
        MostraMissatgeErrorId(19);
        return 2;
    }
    if (memcmp(h, esperat, 3) != 0) {
        MostraMissatgeErrorId(166);
        return 2;
    }
    memcpy(c->tipus, esperat, 4);
    c->tipus[4] = 0;
    // The version: a number of 1 to 99 (blanks before it), a dot at byte 5, one digit at byte 6.
    int major = 0, k = 3;
    while (k < 5 && h[k] == ' ') k++;
    int xifres = 0;
    for (; k < 5 && isdigit(h[k]); k++, xifres++) major = major * 10 + (h[k] - '0');
    // The digits must run right up to the dot: bytes 3 to 6 holding " 2.0" give 2 and 0, while "2
    // .0" stops with k = 4 and is refused.
    if (xifres == 0 || k != 5 || major < 1 || major > 99 || h[5] != '.' || !isdigit(h[6])) {
        MostraMissatgeErrorId(167);
        return 3;
    }
    c->VersioMajor = (uint8_t)major;
    c->VersioMinor = (uint8_t)(h[6] - '0');
    c->flags = h[7];
    if (fread(h + 8, 1, MIDA_CAPCALERA_VECTOR - 8, f) != MIDA_CAPCALERA_VECTOR - 8) return 4;
    c->envolupant.MinX = Double(h + 8);
    // On disk each axis keeps its minimum and maximum together: MinX, MaxX, MinY, MaxY.
    c->envolupant.MaxX = Double(h + 16);
    c->envolupant.MinY = Double(h + 24);
    c->envolupant.MaxY = Double(h + 32);
    c->nElements = U32(h + 40);
    return 0;
}

INDEX_ID_GRAFIC *CreaIndexIdGrafic_DBF(FILE *f, uint32_t n_ids, uint32_t n_registres, uint32_t offset_primer,
                                      uint32_t bytes_registre, uint32_t offset_camp, uint32_t amplada)
{
    return CreaIndex({f, nullptr}, n_ids, n_registres, offset_primer, bytes_registre, offset_camp, amplada);
}

INDEX_ID_GRAFIC *CreaIndexIdGrafic_DBFMemoria(FITXER_MEMORIA *fm, uint32_t n_ids, uint32_t n_registres,
                                             uint32_t offset_primer, uint32_t bytes_registre, uint32_t offset_camp,
                                             uint32_t amplada)
{
    return CreaIndex({nullptr, fm}, n_ids, n_registres, offset_primer, bytes_registre, offset_camp, amplada);
}

// A null index gives 0, so the result of a failed build can be passed in directly.
uint32_t DonaMaxRegistresPerIdGrafic(const INDEX_ID_GRAFIC *index, uint32_t n)
{
    uint32_t maxim = 0;
    for (uint32_t i = 0; index && i < n; i++)
        if (index[i].NRegistresId > maxim) maxim = index[i].NRegistresId;
    return maxim;
}

char **CreaLlistaBuffers(uint32_t n, size_t mida, int flags)
{
    if (n == 0) return nullptr;
    char **llista = (char **)calloc(n, sizeof(char *));
    if (!llista) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++) {
        // A zero size still asks for one byte, so that null can only mean lack of memory.
        llista[i] = (char *)malloc(mida ? mida : 1);
        if (!llista[i]) {
            // All or nothing: the i buffers made so far are freed before the array that holds
            // their addresses.
            uint32_t fets = i;
            for (uint32_t k = 0; k < fets; k++) free(llista[k]);
            free(llista);
            MostraErrorMancaMemoria();
            return nullptr;
        }
        // The blanks fill the whole buffer and no terminator is added.
        if (flags & LLISTA_BUFFERS_EN_BLANC) memset(llista[i], ' ', mida);
    }
    return llista;
}

void AlliberaLlistaBuffers(uint32_t *n, char ***llista)
{
    // The count must be the one the list was created with, since it says how many buffers are
    // freed. After a first call both values are cleared, so a second call does nothing.
    if (!n || !llista || !*llista || !*n) return;
    for (uint32_t i = 0; i < *n; i++) free((*llista)[i]);
    free(*llista);
    *llista = nullptr;
    *n = 0;
}
