// Sorted-array search, selection and utilities.
#include "general/cerca.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <windows.h>

#include "compat/cnumbers.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/memoria.h"
#include "general/nombtext.h"

namespace {

// Doubles as a failure result and as a sort value: the selection returns it for a bad k, and a
// text with no readable number gets it, so such texts sort after ordinary numbers.
const double kValorIndefinit = 2.9e301;

inline const void *Element(const void *array, size_t size, int64_t index)
{
    return (const unsigned char *)array + size_t(index) * size;
}

inline void *Element(void *array, size_t size, int64_t index) { return (unsigned char *)array + size_t(index) * size; }

} // namespace

int32_t CercaBinariaAmbPista(const void *key, const void *array, uint32_t count, size_t size,
                             FUNCIO_COMPARACIO compare, int32_t hint)
{
    // The template numbers elements from 1 and keeps 0 and count + 1 as bounds it never probes,
    // hence j - 1. With 10, 20, 30, 40, 50, key 35 and hint 1, it probes 20, 30, 50 and 40 and
    // returns index 2.
    return CercaAmbPistaPosicions(count, hint, [&](int64_t j) { return compare(key, Element(array, size, j - 1)); });
}

int32_t CercaBinariaCampAmbPista(const void *key, const void *records, uint32_t count, size_t record_size,
                                 size_t field_offset, size_t field_size, FUNCIO_COMPARACIO compare, int32_t hint)
{
    // The extra byte holds the NUL that a fixed-width field may lack. A failed allocation gives a
    // null lock, so a single test covers both calls.
    char *field = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, field_size + 1));
    if (!field) {
        MostraErrorMancaMemoria();
        // The same value also means that the key sorts before every record, so the caller cannot
        // tell the two apart by the result.
        return -1;
    }
    int32_t result = CercaAmbPistaPosicions(count, hint, [&](int64_t j) {
        // Each probe overwrites the same buffer, so the compare routine must not keep the pointer
        // it receives.
        memcpy(field, (const char *)Element(records, record_size, j - 1) + field_offset, field_size);
        field[field_size] = '\0';
        return compare(key, field);
    });
    AlliberaMemoriaGlobal(field);
    return result;
}

int32_t CercaBinariaExacta(const void *key, const void *array, uint32_t count, size_t size,
                           FUNCIO_COMPARACIO compare, int32_t hint)
{
    int32_t i = CercaBinariaAmbPista(key, array, count, size, compare, hint);
    // The hinted search also answers for absent keys, with the last smaller element. If an equal
    // element exists, the index it returns is that of an equal one, so one more comparison settles
    // it.
    if (i < 0 || compare(key, Element(array, size, i)) != 0) return -1;
    return i;
}

void *CercaElementOrdenat(const void *key, const void *array, uint32_t count, size_t size,
                          FUNCIO_COMPARACIO compare, int32_t hint)
{
    int32_t i = CercaBinariaExacta(key, array, count, size, compare, hint);
    // The cast drops const because the result points into the caller's own array; it is valid only
    // as long as that array is.
    return i < 0 ? nullptr : (void *)Element(array, size, i);
}

int32_t CercaRangIguals(const void *key, const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare,
                        int32_t hint, uint32_t *run_count)
{
    int32_t i = CercaBinariaExacta(key, array, count, size, compare, hint);
    if (i < 0) {
        if (run_count) *run_count = 0;
        return -1;
    }
    // The search may land anywhere inside a run, so both ends are walked outward one element at a
    // time. In 1, 3, 3, 3, 7 the key 3 gives first 1 and length 3 whichever 3 was hit. The cost
    // grows with the length of the run.
    int64_t first = i, last = i;
    while (first > 0 && compare(key, Element(array, size, first - 1)) == 0) first--;
    while (last + 1 < int64_t(count) && compare(key, Element(array, size, last + 1)) == 0) last++;
    if (run_count) *run_count = uint32_t(last - first + 1);
    return int32_t(first);
}

void *CercaBinaria(const void *key, const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare)
{
    // The candidates are the half-open range from lo up to, but not including, hi; an empty array
    // skips the loop.
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const void *e = Element(array, size, int64_t(mid));
        int c = compare(key, e);
        // With duplicates this is whichever equal element the halving meets, not necessarily the
        // first.
        if (c == 0) return (void *)e;
        if (c > 0) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

void InverteixVector(void *array, size_t size, uint32_t count, void *scratch)
{
    // The test on count keeps count - 1 from wrapping when the array is empty. With an odd count
    // the middle element stays put. scratch needs room for one element and must lie outside the
    // array.
    for (uint32_t i = 0, j = count ? count - 1 : 0; i < count / 2; i++, j--) {
        void *a = Element(array, size, i), *b = Element(array, size, j);
        memcpy(scratch, a, size);
        memcpy(a, b, size);
        memcpy(b, scratch, size);
    }
}

double SeleccionaKEsim(uint32_t count, double *arr, uint32_t k)
{
    // This also covers an empty array, since k is then never below the count.
    if (k >= count) return kValorIndefinit;
    auto swap = [&](int64_t a, int64_t b) {
        double t = arr[a];
        arr[a] = arr[b];
        arr[b] = t;
    };
    // The inclusive window l to r always contains position k; each partition narrows it, leaving
    // smaller or equal values to its left and greater or equal ones to its right.
    int64_t l = 0, r = int64_t(count) - 1;
    for (;;) {
        if (r <= l + 1) {
            if (r == l + 1 && arr[r] < arr[l]) swap(l, r);
            return arr[k];
        }
        // The middle value goes to l + 1, and the three tests then order the values at l, l + 1
        // and r. The pivot becomes their median, and the ends act as sentinels: the two inner
        // scans have no bounds test and rely on them to stop.
        swap((l + r) / 2, l + 1);
        if (arr[l] > arr[r]) swap(l, r);
        if (arr[l + 1] > arr[r]) swap(l + 1, r);
        if (arr[l] > arr[l + 1]) swap(l, l + 1);
        int64_t i = l + 1, j = r;
        double a = arr[l + 1];
        for (;;) {
            do i++;
            while (arr[i] < a);
            do j--;
            while (arr[j] > a);
            if (j < i) break;
            swap(i, j);
        }
        // The pivot moves to j, its final sorted position. For 5, 1, 4, 2, 3 and k = 2 the first
        // pass leaves 3, 2, 1, 4, 5 with j = 3, so the window shrinks to 0 to 2; the next pass
        // ends with 3 at index 2.
        arr[l + 1] = arr[j];
        arr[j] = a;
        // When j equals k both assignments run, the window becomes empty and the next turn returns
        // the pivot.
        if (j >= int64_t(k)) r = j - 1;
        if (j <= int64_t(k)) l = i;
    }
}

void AlliberaVectorCadenes(char ***array, uint32_t *count)
{
    // An already released array is left alone, and so is its count; clearing both below makes a
    // repeated call harmless.
    if (!*array) return;
    // Every text must be its own heap block; null entries are allowed.
    for (uint32_t i = 0; i < *count; i++) free((*array)[i]);
    free(*array);
    *array = nullptr;
    *count = 0;
}

void AlliberaVectorBlocUnic(char ***array, uint32_t *count)
{
    if (!*array) return;
    // All the texts share one heap block that starts at entry 0, so that entry must still hold the
    // block's start: sorting the pointers before the release would break this. The entry is read
    // whatever the count, so the array needs at least one slot.
    if ((*array)[0]) free((*array)[0]);
    free(*array);
    *array = nullptr;
    *count = 0;
}

// ---------------------------------------------------------------------------------------------------
// Compare routines.

namespace {

// Texts compared character by character after a case conversion, as signed bytes; the shorter first.
// With prefix, only as many characters as the key has count.
template <class Cas> int ComparaAmbCas(const char *a, const char *b, bool prefix, Cas cas)
{
    for (;; a++, b++) {
        // This must come before the end test below, which would otherwise rank a key shorter than
        // the element as smaller. An empty key matches everything.
        if (prefix && *a == '\0') return 0;
        if (*a == '\0' || *b == '\0') return *a == *b ? 0 : (*a == '\0' ? -1 : 1);
        // Signed order puts bytes from 128 up before ASCII: 0xC9 counts as -55, ahead of 'A' at
        // 65. An array must be sorted and searched under the same convention.
        signed char ca = (signed char)cas(*a), cb = (signed char)cas(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

// strcmp and stricmp order: unsigned bytes, the case of ASCII letters folded to lower case for stricmp.
int ComparaSenseSigne(const char *a, const char *b, size_t limit, bool fold)
{
    // The limit is SIZE_MAX for whole texts and the key's length for prefixes. An element shorter
    // than the prefix still differs at its NUL, so the scan does not run past it.
    for (size_t i = 0; i < limit; i++) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (fold) {
            // The direction of folding affects the order, not just equality: '_' (95) sorts before
            // all folded letters, which start at 97.
            if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca - 'A' + 'a');
            if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb - 'A' + 'a');
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

const char *T(const void *p) { return (const char *)p; }
// The key goes through this as well, so a pointer search needs the address of a pointer to the
// text, not the text itself.
const char *PT(const void *p) { return *(const char *const *)p; }

// The hook is consulted for each character; changing it after an array was sorted can invalidate
// that order.
char MajusculaIntern(char c) { return GanxoMajuscula ? GanxoMajuscula(c) : MajusculaAmbAccents(c); }

double ValorTextNumeric(const char *text)
{
    const char *completed = DonaNumeroCompletatPrecisioDouble(text);
    char *end = nullptr;
    double v = compat::StrtodC(completed, &end);
    // No characters consumed means no number was read. All such texts compare equal to one
    // another.
    return end == completed ? kValorIndefinit : v;
}

// Comparing instead of subtracting avoids overflow with values such as -2147483648 and 1. Doubles
// must not be NaN, which would come out equal to everything.
template <class T> int ComparaValors(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

int ComparaCadena(const void *k, const void *e) { return ComparaSenseSigne(T(k), T(e), SIZE_MAX, false); }
// The underlying results are only -1, 0 and 1, so negating them in the inverse routines cannot
// overflow.
int ComparaCadenaInvers(const void *k, const void *e) { return -ComparaCadena(k, e); }
int ComparaCadenaSenseCas(const void *k, const void *e) { return ComparaSenseSigne(T(k), T(e), SIZE_MAX, true); }
int ComparaCadenaSenseCasInvers(const void *k, const void *e) { return -ComparaCadenaSenseCas(k, e); }
int ComparaCadenaSenseCasANSI(const void *k, const void *e) { return ComparaAmbCas(T(k), T(e), false, MajusculaAmbAccents); }
int ComparaCadenaSenseCasANSIInvers(const void *k, const void *e) { return -ComparaCadenaSenseCasANSI(k, e); }
int ComparaCadenaSenseCasOEM(const void *k, const void *e) { return ComparaAmbCas(T(k), T(e), false, MajusculaOEM); }
int ComparaCadenaSenseCasOEMInvers(const void *k, const void *e) { return -ComparaCadenaSenseCasOEM(k, e); }
int ComparaCadenaSenseCasIntern(const void *k, const void *e) { return ComparaAmbCas(T(k), T(e), false, MajusculaIntern); }
int ComparaCadenaSenseCasInternInvers(const void *k, const void *e) { return -ComparaCadenaSenseCasIntern(k, e); }
// The arguments are not interchangeable: the key supplies the length, so key "Bar" equals element
// "Barcelona" but not the reverse. These prefix routines suit searching, not sorting.
int ComparaPrefixCadena(const void *k, const void *e) { return ComparaSenseSigne(T(k), T(e), strlen(T(k)), false); }
int ComparaPrefixCadenaInvers(const void *k, const void *e) { return -ComparaPrefixCadena(k, e); }
int ComparaPrefixSenseCas(const void *k, const void *e) { return ComparaSenseSigne(T(k), T(e), strlen(T(k)), true); }
int ComparaPrefixSenseCasInvers(const void *k, const void *e) { return -ComparaPrefixSenseCas(k, e); }
int ComparaPrefixSenseCasANSI(const void *k, const void *e) { return ComparaAmbCas(T(k), T(e), true, MajusculaAmbAccents); }
int ComparaPrefixSenseCasANSIInvers(const void *k, const void *e) { return -ComparaPrefixSenseCasANSI(k, e); }
int ComparaPrefixSenseCasOEM(const void *k, const void *e) { return ComparaAmbCas(T(k), T(e), true, MajusculaOEM); }
int ComparaPrefixSenseCasOEMInvers(const void *k, const void *e) { return -ComparaPrefixSenseCasOEM(k, e); }
int ComparaPrefixSenseCasIntern(const void *k, const void *e) { return ComparaAmbCas(T(k), T(e), true, MajusculaIntern); }
int ComparaPrefixSenseCasInternInvers(const void *k, const void *e) { return -ComparaPrefixSenseCasIntern(k, e); }
int ComparaPunterCadena(const void *k, const void *e) { return ComparaSenseSigne(PT(k), PT(e), SIZE_MAX, false); }
int ComparaPunterCadenaSenseCas(const void *k, const void *e) { return ComparaSenseSigne(PT(k), PT(e), SIZE_MAX, true); }
int ComparaDouble(const void *k, const void *e) { return ComparaValors(*(const double *)k, *(const double *)e); }
int ComparaDoubleInvers(const void *k, const void *e) { return -ComparaDouble(k, e); }

int ComparaTextNumeric(const void *k, const void *e)
{
    double a = ValorTextNumeric(T(k));
    double b = ValorTextNumeric(T(e));
    return ComparaValors(a, b);
}

int ComparaEnter(const void *k, const void *e) { return ComparaValors(*(const int32_t *)k, *(const int32_t *)e); }
int ComparaEnterInvers(const void *k, const void *e) { return -ComparaEnter(k, e); }
// The same bits order differently here: 0xFFFFFFFF is the largest value, while the signed routine
// reads it as -1.
int ComparaEnterSenseSigne(const void *k, const void *e) { return ComparaValors(*(const uint32_t *)k, *(const uint32_t *)e); }
int ComparaEnterSenseSigneInvers(const void *k, const void *e) { return -ComparaEnterSenseSigne(k, e); }

// ---------------------------------------------------------------------------------------------------
// Utilities over sorted arrays.

int32_t CercaPosicioInsercio(const void *key, const void *array, uint32_t count, size_t size,
                             FUNCIO_COMPARACIO compare)
{
    // Positions are 1-based, with 0 and count + 1 as bounds that are never read. For 10, 20, 40
    // and key 30 the search ends with low 2 and returns 1, so the insertion point is index 2.
    int64_t low = 0, high = int64_t(count) + 1;
    while (high - low > 1) {
        int64_t m = (low + high) / 2;
        int c = compare(key, Element(array, size, m - 1));
        if (c == 0) return int32_t(m - 1);
        if (c < 0) high = m;
        else low = m;
    }
    return int32_t(low - 1);
}

void *ColocaElementOrdenat(void *element, void *scratch, void *array, uint32_t count, size_t size,
                           FUNCIO_COMPARACIO compare)
{
    unsigned char *base = (unsigned char *)array;
    // The element must lie inside the array, since its index comes from the distance to the base.
    int64_t k = ((unsigned char *)element - base) / int64_t(size);
    if (k > 0) {
        // Only the elements to the left are searched, as they are sorted among themselves. A
        // result of k - 1 means the left side is already in order, and the right side decides.
        int32_t j = CercaPosicioInsercio(element, array, uint32_t(k), size, compare);
        if (j != k - 1) {
            int64_t to = int64_t(j) + 1; // -1 moves it to the front
            // The shift below overwrites the element's slot, so it is saved first. In 10, 20, 40,
            // 50, 30 the search gives 1, 40 and 50 move up one slot, and 30 lands at index 2.
            memcpy(scratch, element, size);
            memmove(base + size_t(to + 1) * size, base + size_t(to) * size, size_t(k - to) * size);
            memcpy(base + size_t(to) * size, scratch, size);
            return base + size_t(to) * size;
        }
    }
    // The result is relative to the element after k. If k is last, the count is 0 and nothing is
    // read.
    int32_t j = CercaPosicioInsercio(element, base + size_t(k + 1) * size, uint32_t(int64_t(count) - k - 1), size,
                                     compare);
    if (j < 0) return element;
    memcpy(scratch, element, size);
    // The j + 1 smaller or equal elements close the gap downward. In 50, 10, 20, 60 the first
    // element gets j = 1, so 10 and 20 move down and 50 lands at index 2.
    memmove(base + size_t(k) * size, base + size_t(k + 1) * size, size_t(j + 1) * size);
    void *place = base + size_t(k + j + 1) * size;
    memcpy(place, scratch, size);
    return place;
}

int TeRepetitsConsecutius(const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare)
{
    // Only neighbours are compared, so the array must be sorted for this to find every duplicate;
    // fewer than two elements give 0.
    for (uint32_t i = 1; i < count; i++)
        if (compare(Element(array, size, i - 1), Element(array, size, i)) == 0) return 1;
    return 0;
}

int CercaRepetitsConsecutius(const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare,
                             const void *excluded, const void **first, uint32_t *run)
{
    for (uint32_t i = 1; i < count; i++) {
        const void *e = Element(array, size, i);
        if (compare(Element(array, size, i - 1), e) != 0) continue;
        // An excluded run is passed over one element at a time, and the scan goes on to later
        // runs.
        if (excluded && compare(excluded, e) == 0) continue;
        // The count starts at 2 for the left neighbour and e itself. In 1, 3, 3, 3, 7 the match
        // occurs at index 2 and the length grows to 3.
        uint32_t length = 2;
        while (i + length - 1 < count && compare(e, Element(array, size, i + length - 1)) == 0) length++;
        if (first) *first = e;
        if (run) *run = length;
        return 1;
    }
    if (first) *first = nullptr;
    if (run) *run = 0;
    return 0;
}

int CercaPrimerRepetit(const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare,
                       const void *excluded, const void **first)
{
    return CercaRepetitsConsecutius(array, count, size, compare, excluded, first, nullptr);
}

void *EliminaRepetitsConsecutius(void *array, uint32_t *count, size_t size, FUNCIO_COMPARACIO compare)
{
    uint32_t n = *count;
    if (n < 2) return array;
    unsigned char *base = (unsigned char *)array;
    // From the end: each run of elements equal to their left neighbours goes in one move of the tail.
    int64_t i = int64_t(n) - 1;
    // i is the last element of a run and j its first, the one that is kept. For 1, 1, 2, 3, 3, 3
    // the run of 3s cuts n to 4, then the run of 1s moves 2 and 3 down and leaves n at 3.
    while (i > 0) {
        int64_t j = i;
        while (j > 0 && compare(base + size_t(j - 1) * size, base + size_t(j) * size) == 0) j--;
        if (j < i) {
            // Because n already excludes the duplicates removed further right, only surviving
            // elements are moved.
            memmove(base + size_t(j + 1) * size, base + size_t(i + 1) * size, size_t(int64_t(n) - i - 1) * size);
            n -= uint32_t(i - j);
        }
        i = j - 1;
    }
    *count = n;
    // The address is unchanged and the memory is not shrunk; slots past the new count hold
    // leftovers.
    return array;
}

uint32_t InterseccioOrdenada(void *out, size_t size, const void *a, uint32_t count_a, const void *b,
                             uint32_t count_b, FUNCIO_COMPARACIO compare)
{
    uint32_t written = 0;
    // Repeated elements of B can each match the same element of A, so the test on written keeps
    // the output within the smaller of the two counts.
    for (uint32_t i = 0; i < count_b && written < count_a; i++) {
        const void *key = Element(b, size, i);
        // The number of matches so far is a cheap starting guess that moves forward as B does. It
        // affects the number of comparisons, not whether a match is found.
        int32_t hint = int32_t(i < written ? i : written);
        const void *found = CercaElementOrdenat(key, a, count_a, size, compare, hint);
        // The copy comes from A, which matters when the compare routine looks at only part of the
        // element.
        if (found) memcpy(Element(out, size, written++), found, size);
    }
    return written;
}

uint32_t InterseccioOrdenant(void *out, size_t size, void *a, uint32_t count_a, void *b, uint32_t count_b,
                             FUNCIO_COMPARACIO compare)
{
    // qsort passes two elements, so the routine must accept an element in the key's place. Both
    // caller arrays stay reordered, and duplicates are not removed.
    qsort(a, count_a, size, compare);
    qsort(b, count_b, size, compare);
    return InterseccioOrdenada(out, size, a, count_a, b, count_b, compare);
}

// No range check is made, so -1 passes through as -1.
int32_t RetornaIndex(int32_t index) { return index; }
