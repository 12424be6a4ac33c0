// The graphic-identifier index of DBF tables and lists of record buffers.
#include "vector/TopDBF.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/cerca.h"
#include "general/cercfitx.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// A decimal number as "%d" reads it: leading blanks, an optional sign, at least one digit; what follows
// the digits is ignored. False when there is none or it does not fit.
bool LlegeixEnter(const char *s, int64_t *valor)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') s++;
    // Example: "  -42abc" gives -42, while "   ", "-" and "+x" give false because no digit follows
    // the blanks and the sign.
    bool negatiu = false;
    if (*s == '+' || *s == '-') negatiu = *s++ == '-';
    if (!isdigit((unsigned char)*s)) return false;
    int64_t v = 0;
    for (; isdigit((unsigned char)*s); s++) {
        v = v * 10 + (*s - '0');
        // Tested after each digit, so v cannot overflow 64 bits however long the text is.
        // 2147483648 still passes here because it may turn out to be -2147483648, the lowest
        // 32-bit value; once the sign is known, the test below rejects it when positive.
        if (v > INT32_MAX + (int64_t)1) return false;
    }
    v = negatiu ? -v : v;
    if (v > INT32_MAX) return false;
    *valor = v;
    return true;
}

// The reads of the index builder over either kind of file. From a disk file the fields are taken from
// blocks of whole records read in turn: a seek and a read per record cost a system call each. The file is
// left where reading each field in place would leave it.
struct Lector {
    // Camp looks at fm first and uses f only when fm is null, so a reader needs one of the two.
    FILE *f;
    FITXER_MEMORIA *fm;
    std::vector<char> bloc{};
    // bloc holds the n_bloc file bytes that start at offset inici_bloc. At the end of the file
    // n_bloc may be less than bloc.size(), and the bytes beyond it are stale.
    uint64_t inici_bloc = 0;
    size_t n_bloc = 0;
    uint64_t posicio = 0; // where reading each field in place would leave the file
    bool llegit = false;  // a block was read: the file is elsewhere
    // The n bytes at p into b.
    bool Camp(uint64_t p, char *b, size_t n)
    {
        if (fm) {
            // The memory file is positioned with a signed 32-bit offset, so a larger p is refused
            // before the cast could turn it negative.
            if (p > 0x7FFFFFFF || PosicionaFitxerMemoria(fm, (int32_t)p, SEEK_SET) != 0) return false;
            return LlegeixFitxerMemoria(b, 1, n, fm) == n;
        }
        // The whole field must lie inside the block. With a block of 65536 bytes read at 100, a
        // 10-byte field at 65630 would end at 65540 within it, so it is not taken from here: a new
        // block is read starting at 65630.
        if (p >= inici_bloc && p - inici_bloc + n <= n_bloc) {
            memcpy(b, bloc.data() + (p - inici_bloc), n);
            posicio = p + n;
            return true;
        }
        if (bloc.size() < n) bloc.resize(std::max<size_t>(n, 1 << 16));
        llegit = true;
        // The block is emptied before the seek, so that a failed seek or read cannot leave old
        // bytes to be served as if they came from p.
        n_bloc = 0;
        inici_bloc = p;
        posicio = p;
        if (_fseeki64(f, (int64_t)p, SEEK_SET) != 0) return false;
        n_bloc = fread(bloc.data(), 1, bloc.size(), f);
        // A read in place would have advanced by n bytes, or by fewer at the end of the file; the
        // rest of the block is read ahead and does not count.
        posicio = p + std::min(n_bloc, n);
        // A block cut short by the end of the file is good as long as the field itself is
        // complete.
        if (n_bloc < n) return false;
        memcpy(b, bloc.data(), n);
        return true;
    }
    // Puts the file where reading each field in place would have left it.
    void Acaba()
    {
        // A memory file needs nothing here: Camp reads exactly the field from it, so its position
        // is already right.
        if (!fm && llegit) _fseeki64(f, (int64_t)posicio, SEEK_SET);
    }
};

// Walks the records once, in file order, and fills one entry per run of equal identifiers. Example
// with n_ids 4, first record at 100, 20 bytes per record and fields blank, 0, 0, 2: the blank is
// skipped, entry 0 gets offset 120 and count 2, entry 2 gets offset 160 and count 1, and entries 1
// and 3 stay at zero. The index belongs to the caller; the field buffer is released on each way
// out.
INDEX_ID_GRAFIC *CreaIndex(Lector &lector, uint32_t n_ids, uint32_t n_registres, uint32_t offset_primer,
                           uint32_t bytes_registre, uint32_t offset_camp, uint32_t amplada)
{
    // The zeros from calloc are what marks an identifier without records. With n_ids 0 one entry
    // is still allocated, so a null result keeps meaning failure.
    INDEX_ID_GRAFIC *index = (INDEX_ID_GRAFIC *)calloc(n_ids ? n_ids : 1, sizeof(INDEX_ID_GRAFIC));
    char *camp = (char *)malloc((size_t)amplada + 1);
    if (!index || !camp) {
        free(index);
        free(camp);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // LlegeixEnter stops at the first character that is not a digit, and a field filled to its
    // last byte has none of its own.
    camp[amplada] = 0;
    auto error = [&](int id) -> INDEX_ID_GRAFIC * {
        lector.Acaba();
        if (id == 324) {
            std::string nom = stb(0, 371, IDIOMA_ACTUAL);
            // The text is edited in place by the next call, so the buffer is three bytes longer
            // than the name and its terminator can move.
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
        lector.Acaba();
        free(camp);
        return index;
    };
    // Offsets are 32-bit in the index: a record beyond that cannot be indexed.
    auto offset = [&](uint32_t r) { return (uint64_t)offset_primer + (uint64_t)bytes_registre * r; };
    // A field of no width, or one that ends beyond the record, is refused. The sum is made in 64
    // bits so that a large offset cannot wrap round and pass.
    if (amplada == 0 || offset_camp + (uint64_t)amplada > bytes_registre) return error(101);
    uint32_t r = 0;
    int64_t id = -1;
    // Leading records whose field is blank, unreadable or negative are skipped; if no record has a
    // usable identifier the table is refused.
    for (; r < n_registres; r++) {
        if (!lector.Camp(offset(r) + offset_camp, camp, amplada)) return error(101);
        if (LlegeixEnter(camp, &id) && id >= 0) break;
    }
    if (r == n_registres) return error(101);
    int64_t anterior = 0;
    for (;;) {
        // The identifiers must not go down: 0, 2, 1 ends here with message 324. A negative one
        // after the first run ends here too, since anterior is at least 0.
        if (id < anterior) return error(324);
        if (id >= n_ids) return acaba();
        if (offset(r) > UINT32_MAX) return error(101);
        // Past the tests above, id lies between 0 and n_ids - 1. As it only grows from run to run,
        // an entry is filled once and its records are contiguous.
        INDEX_ID_GRAFIC &e = index[id];
        e.OffsetPrimerRegistre = (uint32_t)offset(r);
        anterior = id;
        for (;;) {
            // The current record is counted before the next one is read, so the last record of the
            // table is included.
            e.NRegistresId++;
            if (r + 1 >= n_registres) return acaba();
            r++;
            if (!lector.Camp(offset(r) + offset_camp, camp, amplada)) return error(101);
            int64_t seguent;
            // After the first run, an unreadable field or an identifier of n_ids or more closes
            // the index as a success, and the records from there on stay out of it.
            if (!LlegeixEnter(camp, &seguent) || seguent >= n_ids) return acaba();
            if (seguent != id) {
                id = seguent;
                break;
            }
        }
    }
}

} // namespace

INDEX_ID_GRAFIC *CreaIndexIdGrafic_DBF(FILE *f, uint32_t n_ids, uint32_t n_registres, uint32_t offset_primer,
                                      uint32_t bytes_registre, uint32_t offset_camp, uint32_t amplada)
{
    Lector l{f, nullptr};
    return CreaIndex(l, n_ids, n_registres, offset_primer, bytes_registre, offset_camp, amplada);
}

INDEX_ID_GRAFIC *CreaIndexIdGrafic_DBFMemoria(FITXER_MEMORIA *fm, uint32_t n_ids, uint32_t n_registres,
                                             uint32_t offset_primer, uint32_t bytes_registre, uint32_t offset_camp,
                                             uint32_t amplada)
{
    Lector l{nullptr, fm};
    return CreaIndex(l, n_ids, n_registres, offset_primer, bytes_registre, offset_camp, amplada);
}

INDEX_ID_GRAFIC *CreaIndexIdGrafic_BDXP(BDXP *bd_xp, uint32_t n_ids)
{
    // A table without the identifier field has no index: the callers check first, and a release build too.
    if (bd_xp->IdGrafic >= bd_xp->ncamps) {
        MostraMissatgeErrorId(486, (long)__LINE__, "TopDBF");
        return nullptr;
    }
    const CAMP_BDXP &id = bd_xp->Camp[bd_xp->IdGrafic];
    Lector l{bd_xp->pfmBD ? nullptr : bd_xp->pfBD, bd_xp->pfmBD};
    return CreaIndex(l, n_ids, bd_xp->nRegistres, bd_xp->OffsetPrimerRegistre, bd_xp->BytesPerRegistre,
                     id.BytesAcumulats, id.BytesPerCamp);
}

// Gives the length of the longest run, which is 0 for a null index or one without records.
uint32_t DonaMaxRegistresPerIdGrafic(const INDEX_ID_GRAFIC *index, uint32_t n)
{
    uint32_t maxim = 0;
    for (uint32_t i = 0; index && i < n; i++)
        if (index[i].NRegistresId > maxim) maxim = index[i].NRegistresId;
    return maxim;
}


// All or nothing: if one allocation fails, the earlier buffers and the array are freed before null
// is returned. Without the blank flag the contents are uninitialised. The caller must remember n,
// which the list does not hold.
char **CreaLlistaBuffers(uint32_t n, size_t mida, int flags)
{
    if (n == 0) return nullptr;
    char **llista = (char **)calloc(n, sizeof(char *));
    if (!llista) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++) {
        // malloc(0) may return null, which would look like lack of memory, so a size of 0 asks for
        // one byte.
        llista[i] = (char *)malloc(mida ? mida : 1);
        if (!llista[i]) {
            for (uint32_t k = 0; k < i; k++) free(llista[k]);
            free(llista);
            MostraErrorMancaMemoria();
            return nullptr;
        }
        if (flags & LLISTA_BUFFERS_EN_BLANC) memset(llista[i], ' ', mida);
    }
    return llista;
}

void AlliberaLlistaBuffers(uint32_t *n, char ***llista)
{
    if (!n || !llista || !*llista || !*n) return;
    for (uint32_t i = 0; i < *n; i++) free((*llista)[i]);
    free(*llista);
    *llista = nullptr;
    *n = 0;
}

// Never shrinks: with n_nou not above n_vell the list is left alone and the result is 0. On
// failure the first n_vell buffers stay valid and the added slots are null, so the caller can go
// on with the old count.
int AmpliaLlistaBuffers(char ***llista, uint32_t n_vell, uint32_t n_nou, size_t mida, int flags)
{
    if (!llista) return 1;
    if (n_nou <= n_vell) return 0;
    char **nova = (char **)realloc(*llista, (size_t)n_nou * sizeof(char *));
    if (!nova) {
        MostraErrorMancaMemoria();
        return 1;
    }
    *llista = nova;
    // The new slots are cleared before any buffer is requested, so a failure halfway leaves no
    // wild pointer in them.
    for (uint32_t i = n_vell; i < n_nou; i++) nova[i] = nullptr;
    for (uint32_t i = n_vell; i < n_nou; i++) {
        nova[i] = (char *)malloc(mida ? mida : 1);
        if (!nova[i]) {
            for (uint32_t k = n_vell; k < i; k++) {
                free(nova[k]);
                nova[k] = nullptr;
            }
            MostraErrorMancaMemoria();
            return 1;
        }
        if (flags & LLISTA_BUFFERS_EN_BLANC) memset(nova[i], ' ', mida);
    }
    return 0;
}

// mida_vella must be the real size of the buffers, as zeroing starts there: from 10 to 16 bytes,
// bytes 10 to 15 are cleared. After a failure the buffers before the failed one have the new size,
// those after it the old one, and its own slot is null.
int ReassignaLlistaBuffersAmbZeros(char ***llista, uint32_t n, size_t mida_vella, size_t mida_nova)
{
    if (!llista || (n && !*llista)) return 1;
    for (uint32_t i = 0; i < n; i++) {
        char *nou = (char *)realloc((*llista)[i], mida_nova ? mida_nova : 1);
        if (!nou) {
            free((*llista)[i]);
            (*llista)[i] = nullptr;
            MostraErrorMancaMemoria();
            return 1;
        }
        if (mida_nova > mida_vella) memset(nou + mida_vella, 0, mida_nova - mida_vella);
        (*llista)[i] = nou;
    }
    return 0;
}

int ReassignaLlistaBuffers(char ***llista, uint32_t n, size_t mida_nova)
{
    // Nothing is zeroed: the old size is taken as the new one.
    return ReassignaLlistaBuffersAmbZeros(llista, n, mida_nova, mida_nova);
}

// Example: a 30-byte record whose field starts at 10 and widens from 5 to 8. For type 'N' bytes 10
// to 29 move to 13 and blanks fill 10 to 12; for other types bytes 15 to 29 move to 18 and blanks
// fill 15 to 17. The buffers must hold whole records laid out as bd_xp still describes them, so
// the description may change only afterwards.
int EixamplaCampLlistaBuffers(char ***llista, uint32_t n, const BDXP *bd_xp, uint32_t camp, uint32_t amplada_nova)
{
    if (!bd_xp || camp >= bd_xp->ncamps) return 1;
    const CAMP_BDXP &c = bd_xp->Camp[camp];
    if (amplada_nova < c.BytesPerCamp || n == 0) return 0;
    if (!llista || !*llista) return 1;
    size_t d = amplada_nova - c.BytesPerCamp, registre = bd_xp->BytesPerRegistre;
    // Numbers stay right-aligned: the blanks go in front of them; other values keep their start.
    size_t punt = c.BytesAcumulats + (c.tipus == 'N' ? 0 : c.BytesPerCamp);
    if (punt > registre) return 1;
    for (uint32_t i = n; i-- > 0;) {
        char *nou = (char *)realloc((*llista)[i], registre + d);
        if (!nou) {
            MostraErrorMancaMemoria();
            return 1;
        }
        // The tail moves before the blanks are written, or they would overwrite it; the two ranges
        // can overlap, hence memmove.
        memmove(nou + punt + d, nou + punt, registre - punt);
        memset(nou + punt, ' ', d);
        (*llista)[i] = nou;
    }
    return 0;
}

// A list already in *desti is overwritten, not freed. With n 0 the copy is a non-null array with
// count 0, which AlliberaLlistaBuffers does not release.
int CopiaLlistaBuffers(char **origen, uint32_t n, char ***desti, uint32_t *n_copies, size_t mida)
{
    if (!desti || !n_copies) return 1;
    char **copia = (char **)calloc(n ? n : 1, sizeof(char *));
    if (!copia) {
        MostraErrorMancaMemoria();
        return 1;
    }
    *desti = copia;
    *n_copies = 0;
    for (uint32_t i = 0; i < n; i++) {
        copia[i] = (char *)malloc(mida ? mida : 1);
        if (!copia[i]) {
            // n_copies has counted the buffers finished so far, so exactly those are freed here.
            AlliberaLlistaBuffers(n_copies, desti);
            if (*desti) { // nothing copied yet: the array alone
                free(*desti);
                *desti = nullptr;
            }
            MostraErrorMancaMemoria();
            return 1;
        }
        memcpy(copia[i], origen[i], mida);
        (*n_copies)++;
    }
    return 0;
}

int LlegeixRegistresIdGraficBDXP(BDXP *bd_xp, uint32_t id, char ***llista, uint32_t *n_registres,
                                 uint32_t *capacitat)
{
    if (!bd_xp || !llista || !n_registres) return 1;
    *n_registres = 0;
    if (bd_xp->IdGrafic >= bd_xp->ncamps) return 1;
    // A table that is not open is opened for this call alone, and left as it was found.
    bool obert_aqui = false;
    // The mode and the access kind are saved before they are changed for the temporary opening;
    // both the failed opening and acaba put them back.
    char mode_vell[sizeof bd_xp->ModeLectura];
    uint32_t acces_vell = bd_xp->ModeAcces;
    memcpy(mode_vell, bd_xp->ModeLectura, sizeof mode_vell);
    if (!bd_xp->pfBD && !bd_xp->pfmBD) {
        strcpy(bd_xp->ModeLectura, "rb");
        EstableixModeAccesBDXP(bd_xp);
        if (ObreFitxerBDXP(bd_xp, -1) != 0) {
            memcpy(bd_xp->ModeLectura, mode_vell, sizeof mode_vell);
            bd_xp->ModeAcces = acces_vell;
            return 1;
        }
        obert_aqui = true;
    }
    // Past this point the function must return through acaba, or a table opened here would stay
    // open with its modes changed.
    auto acaba = [&](int resultat) {
        if (obert_aqui) {
            TancaFitxerBDXP(bd_xp, -1);
            memcpy(bd_xp->ModeLectura, mode_vell, sizeof mode_vell);
            bd_xp->ModeAcces = acces_vell;
        }
        return resultat;
    };
    const CAMP_BDXP &camp = bd_xp->Camp[bd_xp->IdGrafic];
    // The key is right-aligned to the field's width, as the numbers are stored: 42 in a field of 6
    // becomes four blanks and "42".
    std::string clau = FormataText("%*lu", (int)camp.BytesPerCamp, (unsigned long)id);
    if (bd_xp->nRegistres == 0 || bd_xp->nRegistres > INT32_MAX) return acaba(0);
    // The search gets the record number equal to id as its hint, which is exact when each
    // identifier from 0 has one record. It is limited to the last record: id 7 in a table of 5
    // gives 4.
    int32_t pista = (int32_t)(id < bd_xp->nRegistres - 1 ? id : bd_xp->nRegistres - 1);
    int32_t iguals = 0, primer;
    if (bd_xp->pfmBD)
        primer = CercaBinariaRegistresIgualsFitxerMemoria(clau.c_str(), bd_xp->pfmBD, camp.BytesAcumulats,
                                                          (int32_t)bd_xp->nRegistres, bd_xp->BytesPerRegistre,
                                                          camp.BytesPerCamp, bd_xp->OffsetPrimerRegistre,
                                                          ComparaPrefixCadena, pista, &iguals);
    else
        primer = CercaBinariaRegistresIgualsFitxer(clau.c_str(), bd_xp->pfBD, camp.BytesAcumulats,
                                                   (int32_t)bd_xp->nRegistres, bd_xp->BytesPerRegistre,
                                                   camp.BytesPerCamp, bd_xp->OffsetPrimerRegistre, ComparaPrefixCadena,
                                                   pista, &iguals);
    if (primer < 0 || iguals <= 0) return acaba(0);
    uint32_t c = (uint32_t)iguals;
    // A list is reused only when its capacity is given too; otherwise a new one replaces the
    // pointer. Reused buffers are not resized, so they must already hold BytesPerRegistre bytes.
    // The capacity can stay above the count returned.
    if (capacitat && *llista) {
        if (*capacitat < c) {
            if (AmpliaLlistaBuffers(llista, *capacitat, c, bd_xp->BytesPerRegistre, 0)) return acaba(1);
            *capacitat = c;
        }
    } else {
        char **nova = CreaLlistaBuffers(c, bd_xp->BytesPerRegistre, 0);
        if (!nova) return acaba(1);
        *llista = nova;
        if (capacitat) *capacitat = c;
    }
    // The matches are consecutive, so they are read from primer onwards. The count is set only
    // after the last one, and a failed read leaves it at 0.
    for (uint32_t i = 0; i < c; i++)
        if (!LlegeixRegistreBDXP(bd_xp, (uint32_t)primer + i, (*llista)[i])) return acaba(1);
    *n_registres = c;
    return acaba(0);
}
