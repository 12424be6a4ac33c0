/*
 * Exercises in-memory array routines: binary searches with and without a starting hint, three-way
 * compares, k-th smallest selection, reversal, releases, re-placing one changed element, repeated
 * neighbours and intersections. Hand-worked cases pin down the edges, while random arrays are
 * compared with results computed by the standard library. The searches take untyped pointers plus
 * an element count and size, so a test must pass the compare that fits both the element type and
 * the order of the array. The generators have fixed seeds, so each run sees the same values and a
 * failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "general/cerca.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// Passed as the hint when the caller has no starting index; a real index is never negative.
const int32_t kSensePista = -1;

// Checks a result of the hinted search against std::upper_bound / equal_range: an element equal to the
// key when there is one, otherwise the last element smaller than it.
void ComprovaResultat(const std::vector<int32_t> &v, int32_t key, int32_t r, const std::string &what)
{
    auto range = std::equal_range(v.begin(), v.end(), key);
    if (range.first != range.second) {
        // Inside a run of equal elements the hint may decide which one is hit, so any index of the
        // run is accepted. For {1, 7, 7, 7, 9} and key 7, results 1, 2 and 3 all pass.
        EXPECT_GE(r, range.first - v.begin()) << what;
        EXPECT_LT(r, range.second - v.begin()) << what;
    } else {
        // upper_bound gives the first larger element, so one less is the last smaller one. In {10,
        // 20, 30}, key 25 gives 2 - 1 = 1, and key 5 gives 0 - 1 = -1, the answer for a key below
        // the whole array. An empty vector gives -1 too.
        EXPECT_EQ(r, int32_t(std::upper_bound(v.begin(), v.end(), key) - v.begin()) - 1) << what;
    }
}

// Returns n sorted values from -spread/4 up to spread - spread/4 - 1, so negative numbers take
// part in the compares. A spread of 20 gives -5 to 14. The spread must be positive, as it is the
// divisor of the remainder.
std::vector<int32_t> VectorOrdenat(std::mt19937 &rng, size_t n, int32_t spread)
{
    std::vector<int32_t> v(n);
    // The remainder is taken unsigned and converted before the subtraction; subtracting while
    // still unsigned would wrap instead of going below zero.
    for (auto &x : v) x = int32_t(rng() % uint32_t(spread)) - spread / 4;
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Cerca, SmallArrayWithEveryHint)
{
    const int32_t v[] = {10, 20, 30};
    struct Cas {
        // Covers a key between elements, below the first, above the last, and equal to each
        // element. The values are distinct, so every hint must lead to the same index, including 7
        // and -5, which lie outside the array.
        int32_t key, index;
    } casos[] = {{25, 1}, {5, -1}, {35, 2}, {10, 0}, {20, 1}, {30, 2}};
    for (const Cas &c : casos)
        for (int32_t hint : {-1, 0, 1, 2, 7, -5}) {
            EXPECT_EQ(CercaBinariaAmbPista(&c.key, v, 3, sizeof v[0], ComparaEnter, hint), c.index)
                << c.key << " hint " << hint;
            EXPECT_EQ(CercaPosicioInsercio(&c.key, v, 3, sizeof v[0], ComparaEnter), c.index) << c.key;
        }
    int32_t key = 25;
    // The exact search reports an absent key as -1, where the hinted search above gave 1, the
    // place of 20, for the same key 25.
    EXPECT_EQ(CercaBinariaExacta(&key, v, 3, sizeof v[0], ComparaEnter, kSensePista), -1);
    key = 20;
    EXPECT_EQ(CercaBinariaExacta(&key, v, 3, sizeof v[0], ComparaEnter, kSensePista), 1);
    // This variant hands back the address of the element instead of its index.
    EXPECT_EQ(CercaElementOrdenat(&key, v, 3, sizeof v[0], ComparaEnter, 2), &v[1]);
    // With a count of zero the result is -1 whatever the hint, even 0, which would be a valid
    // index in a filled array.
    for (int32_t hint : {-1, 0, 3})
        EXPECT_EQ(CercaBinariaAmbPista(&key, v, 0, sizeof v[0], ComparaEnter, hint), -1);
    EXPECT_EQ(CercaPosicioInsercio(&key, v, 0, sizeof v[0], ComparaEnter), -1);

    const int32_t run[] = {1, 7, 7, 7, 9};
    // Starts at a value no call should leave behind, so the checks prove that the count is written
    // both on success and, as 0, on failure.
    uint32_t n = 99;
    key = 7;
    EXPECT_EQ(CercaRangIguals(&key, run, 5, sizeof run[0], ComparaEnter, kSensePista, &n), 1);
    EXPECT_EQ(n, 3u);
    key = 8;
    // Key 8 falls between the last 7 and the 9 at the hinted index 4: having neighbours on both
    // sides must not count as a match.
    EXPECT_EQ(CercaRangIguals(&key, run, 5, sizeof run[0], ComparaEnter, 4, &n), -1);
    EXPECT_EQ(n, 0u);
}

TEST(Cerca, RandomArraysAgainstStandardAlgorithms)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; round++) {
        // Sizes run from 0 to 69, so empty arrays are searched as well.
        size_t n = rng() % 70;
        // Narrow spreads give many runs of equal elements, wide ones none.
        int32_t spread = round % 2 ? 20 : 100000;
        std::vector<int32_t> v = VectorOrdenat(rng, n, spread);
        for (int k = 0; k < 30; k++) {
            // Keys reach five beyond the values on each side. With spread 20 the values are -5 to
            // 14 and the keys -10 to 19, so answers of -1 and n - 1 for absent keys both turn up.
            int32_t key = int32_t(rng() % uint32_t(spread + 10)) - spread / 4 - 5;
            // Hints run from -2 to n + 1, which takes in invalid ones on both sides of the array.
            int32_t hint = int32_t(rng() % (n + 4)) - 2;
            std::string what = "n=" + std::to_string(n) + " key=" + std::to_string(key) + " hint=" + std::to_string(hint);
            int32_t r = CercaBinariaAmbPista(&key, v.data(), uint32_t(n), sizeof(int32_t), ComparaEnter, hint);
            ComprovaResultat(v, key, r, what);
            // The array is sorted, so equal elements are adjacent and finding no equal pair means
            // that all values differ. Only then is the index unique and comparable between two
            // hints.
            if (std::adjacent_find(v.begin(), v.end()) == v.end()) {
                // Without repeated elements the hint changes nothing.
                EXPECT_EQ(r, CercaBinariaAmbPista(&key, v.data(), uint32_t(n), sizeof(int32_t), ComparaEnter, -1))
                    << what;
            }
            ComprovaResultat(v, key, CercaPosicioInsercio(&key, v.data(), uint32_t(n), sizeof(int32_t), ComparaEnter),
                             what);

            auto range = std::equal_range(v.begin(), v.end(), key);
            bool present = range.first != range.second;
            int32_t exact = CercaBinariaExacta(&key, v.data(), uint32_t(n), sizeof(int32_t), ComparaEnter, hint);
            // Only presence and the value found are compared, since the exact search may land
            // anywhere in a run. The range search below is held to the first index of the run.
            EXPECT_EQ(exact >= 0, present) << what;
            if (exact >= 0) { EXPECT_EQ(v[size_t(exact)], key); }
            uint32_t count = 0;
            int32_t first = CercaRangIguals(&key, v.data(), uint32_t(n), sizeof(int32_t), ComparaEnter, hint, &count);
            EXPECT_EQ(first, present ? int32_t(range.first - v.begin()) : -1) << what;
            EXPECT_EQ(count, uint32_t(range.second - range.first)) << what;
            void *found = CercaBinaria(&key, v.data(), uint32_t(n), sizeof(int32_t), ComparaEnter);
            EXPECT_EQ(found != nullptr, present) << what;
            if (found) { EXPECT_EQ(*(int32_t *)found, key); }
        }
    }
}

// A reverse compare swaps the sign of the result, so a descending array looks ascending to the
// search. The same search code then works unchanged, provided array and compare agree.
TEST(Cerca, DescendingArraysWithTheReverseCompares)
{
    std::mt19937 rng(7);
    std::vector<double> v(50);
    for (auto &x : v) x = double(rng() % 1000) / 7;
    std::sort(v.begin(), v.end(), std::greater<double>());
    // Repeats are dropped so that each value has one possible index, which lets the loop demand
    // exactly i.
    v.erase(std::unique(v.begin(), v.end()), v.end());
    for (size_t i = 0; i < v.size(); i++) {
        EXPECT_EQ(CercaBinariaExacta(&v[i], v.data(), uint32_t(v.size()), sizeof(double), ComparaDoubleInvers, 3),
                  int32_t(i));
    }
    // The two large values do not fit in a signed 32-bit integer. Read as signed they would be
    // negative and the array would no longer be in descending order, so this case needs the
    // unsigned compare.
    std::vector<uint32_t> u = {4000000000u, 3000000000u, 5u, 1u};
    uint32_t key = 3000000000u;
    EXPECT_EQ(CercaBinariaExacta(&key, u.data(), 4, sizeof(uint32_t), ComparaEnterSenseSigneInvers, -1), 1);
    std::vector<int32_t> s = {9, 3, -2};
    int32_t k = -2;
    EXPECT_EQ(CercaBinariaExacta(&k, s.data(), 3, sizeof(int32_t), ComparaEnterInvers, -1), 2);
}

TEST(Cerca, SearchOnAFieldOfRecords)
{
    tvtest::ObreTaulesMissatges();
    struct Registre {
        int32_t id;
        char nom[6]; // no room for a NUL when full: the search copies the field and ends it
        char resta[2];
    };
    std::vector<Registre> r(5);
    const char *noms[] = {"alfa", "beta", "delta", "gamma", "sigma"};
    for (size_t i = 0; i < r.size(); i++) {
        r[i].id = int32_t(i);
        // Zero filling ends the shorter names inside their six bytes, as the memcpy below copies
        // no terminator.
        memset(r[i].nom, 0, sizeof r[i].nom);
        memcpy(r[i].nom, noms[i], strlen(noms[i]));
        // Non-zero bytes right after the name make an overrun visible: reading past a full field
        // would give "sigmasZZ" and the match would fail.
        memcpy(r[i].resta, "ZZ", 2);
    }
    // Fills all six bytes, leaving no terminator, and still sorts last, so the array stays in
    // order.
    memcpy(r[4].nom, "sigmas", 6);
    for (int32_t hint : {-1, 0, 4}) {
        EXPECT_EQ(CercaBinariaCampAmbPista("delta", r.data(), 5, sizeof(Registre), offsetof(Registre, nom), 6,
                                           ComparaCadena, hint),
                  2);
        EXPECT_EQ(CercaBinariaCampAmbPista("sigmas", r.data(), 5, sizeof(Registre), offsetof(Registre, nom), 6,
                                           ComparaCadena, hint),
                  4);
        // An absent key follows the same rule as in whole-element searches: "c" falls between
        // "beta" and "delta", so the answer is index 1.
        EXPECT_EQ(CercaBinariaCampAmbPista("c", r.data(), 5, sizeof(Registre), offsetof(Registre, nom), 6,
                                           ComparaCadena, hint),
                  1);
    }
}

TEST(Cerca, CompareRoutines)
{
    // Each row gives two texts and the expected sign. In the prefix rows the first text is the
    // prefix and must be used up: "ab" against "abc" is 0, but "abcd" against "abc" is 1. The
    // numeric rows compare by value, so "1e3" exceeds "999" and " 2.50" equals "2.5"; "abc" is
    // placed after "5" rather than being read as zero.
    struct Cas {
        FUNCIO_COMPARACIO compara;
        const char *a, *b;
        int signe;
    } casos[] = {
        {ComparaCadena, "abc", "abd", -1},
        {ComparaCadena, "ab\xE9", "abz", 1}, // byte order: 0xE9 after 'z'
        {ComparaCadenaInvers, "abc", "abd", 1},
        {ComparaCadenaSenseCas, "ABC", "abc", 0},
        {ComparaCadenaSenseCas, "a_", "AB", -1}, // '_' sorts before 'b' once folded to lower case
        {ComparaCadenaSenseCasInvers, "a", "B", 1},
        {ComparaCadenaSenseCasANSI, "\xE9s", "\xC9S", 0},
        {ComparaCadenaSenseCasANSI, "\xC1rbre", "Arbre", -1}, // signed bytes: accented first
        {ComparaCadenaSenseCasANSI, "abc", "abc\xE9", -1},    // the shorter text first
        {ComparaCadenaSenseCasANSI, "abc\xE9", "abc", 1},
        {ComparaCadenaSenseCasANSIInvers, "\xC1rbre", "Arbre", 1},
        {ComparaCadenaSenseCasOEM, "\x82s", "\x90S", 0},
        {ComparaCadenaSenseCasOEMInvers, "a", "b", 1},
        {ComparaCadenaSenseCasIntern, "\xF1", "\xD1", 0},
        {ComparaCadenaSenseCasInternInvers, "a", "b", 1},
        {ComparaPrefixCadena, "ab", "abc", 0},
        {ComparaPrefixCadena, "abd", "abc", 1},
        {ComparaPrefixCadena, "", "x", 0},
        {ComparaPrefixCadenaInvers, "abd", "abc", -1},
        {ComparaPrefixSenseCas, "AB", "abc", 0},
        {ComparaPrefixSenseCasInvers, "AC", "abc", -1},
        {ComparaPrefixSenseCasANSI, "\xC0", "\xE0rea", 0},
        {ComparaPrefixSenseCasANSI, "abcd", "abc", 1},
        {ComparaPrefixSenseCasANSIInvers, "b", "abc", -1},
        {ComparaPrefixSenseCasOEM, "\xB7", "\x85rea", 0},
        {ComparaPrefixSenseCasOEMInvers, "b", "a", -1},
        {ComparaPrefixSenseCasIntern, "CA", "cam\xED", 0},
        {ComparaPrefixSenseCasInternInvers, "b", "a", -1},
        {ComparaTextNumeric, "abc", "5", 1},
        {ComparaTextNumeric, "1e3", "999", 1},
        {ComparaTextNumeric, " 2.50", "2.5", 0},
        {ComparaTextNumeric, "-3", "2", -1},
    };
    for (const Cas &c : casos) {
        int r = c.compara(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because a compare promises only a sign and not a
        // particular magnitude.
        EXPECT_EQ((r > 0) - (r < 0), c.signe) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
    const char *pa = "beta", *pb = "ALFA";
    // These compares receive the address of each text pointer, as they would when sorting or
    // searching an array of char *. Passing the texts themselves would make them read characters
    // as an address.
    EXPECT_GT(ComparaPunterCadena(&pa, &pb), 0);
    EXPECT_GT(ComparaPunterCadenaSenseCas(&pa, &pb), 0);
    double d1 = 1.5, d2 = 2.5;
    EXPECT_LT(ComparaDouble(&d1, &d2), 0);
    EXPECT_GT(ComparaDoubleInvers(&d1, &d2), 0);
    int32_t i1 = -1, i2 = 1;
    EXPECT_LT(ComparaEnter(&i1, &i2), 0);
    EXPECT_GT(ComparaEnterSenseSigne(&i1, &i2), 0); // 0xFFFFFFFF as unsigned

    // strcmp and strcasecmp as references on random ASCII texts.
    std::mt19937 rng(3);
    for (int i = 0; i < 500; i++) {
        std::string a, b;
        // Up to four characters from 'A' to 'h': capitals, some small letters and the six signs
        // between them. Those signs sort differently depending on whether letters are folded to
        // upper or lower case, so the folding direction is tested too. Short texts make equal
        // pairs and prefixes likely.
        for (int k = int(rng() % 5); k > 0; k--) a += char('A' + rng() % 40);
        for (int k = int(rng() % 5); k > 0; k--) b += char('A' + rng() % 40);
        auto signe = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(signe(ComparaCadena(a.c_str(), b.c_str())), signe(strcmp(a.c_str(), b.c_str())));
        EXPECT_EQ(signe(ComparaCadenaSenseCas(a.c_str(), b.c_str())), signe(strcasecmp(a.c_str(), b.c_str())));
    }
}

TEST(Cerca, KthSmallestAgainstSorting)
{
    struct Cas {
        std::vector<double> v;
        // k counts from zero, so 0 asks for the minimum and 2 for the maximum of three values. A k
        // at or past the end, which includes any k for an empty array, yields 2.9e301.
        uint32_t k;
        double valor;
    } casos[] = {{{3, 1, 2}, 0, 1}, {{3, 1, 2}, 2, 3}, {{3, 1, 2}, 3, 2.9e301}, {{}, 0, 2.9e301}, {{4}, 0, 4}};
    // Taken by copy because the selection rearranges the array it is given.
    for (Cas c : casos) {
        std::vector<double> before = c.v;
        EXPECT_EQ(SeleccionaKEsim(uint32_t(c.v.size()), c.v.data(), c.k), c.valor);
        // An out-of-range k must also leave the order of the elements untouched.
        if (c.k >= before.size()) { EXPECT_EQ(c.v, before); }
    }
    std::mt19937 rng(11);
    for (int round = 0; round < 300; round++) {
        size_t n = 1 + rng() % 60;
        std::vector<double> v(n);
        for (auto &x : v) x = double(int(rng() % 30)) - 10; // with repeated values
        uint32_t k = uint32_t(rng() % n);
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        std::vector<double> work = v;
        EXPECT_EQ(SeleccionaKEsim(uint32_t(n), work.data(), k), sorted[k]);
        // The selection may leave any order behind, so sorting its output and comparing shows that
        // it is still a permutation of the input.
        std::sort(work.begin(), work.end());
        EXPECT_EQ(work, sorted); // reordered, nothing lost
    }
}

TEST(Cerca, ReverseAndReleases)
{
    // Covers empty and single-element arrays, then odd and even lengths; with 5 the middle element
    // stays where it is, with 6 all of them move.
    for (uint32_t n : {0u, 1u, 2u, 5u, 6u}) {
        std::vector<int32_t> v(n), expected(n);
        for (uint32_t i = 0; i < n; i++) v[i] = expected[i] = int32_t(i * 3);
        std::reverse(expected.begin(), expected.end());
        // The caller supplies room for one element, since the routine knows the elements only by
        // their size.
        int32_t scratch;
        InverteixVector(v.data(), sizeof(int32_t), n, &scratch);
        EXPECT_EQ(v, expected);
    }
    uint32_t count = 3;
    // Array and texts come from malloc and strdup because the release routine takes ownership of
    // them. The null entry in the middle checks that a gap does not stop the release.
    char **texts = (char **)malloc(3 * sizeof(char *));
    texts[0] = strdup("a");
    texts[1] = nullptr;
    texts[2] = strdup("c");
    // Array and count are passed by address so that both can be cleared, leaving the caller no
    // dangling pointer.
    AlliberaVectorCadenes(&texts, &count);
    EXPECT_EQ(texts, nullptr);
    EXPECT_EQ(count, 0u);
    AlliberaVectorCadenes(&texts, &count); // null: nothing

    char *block = (char *)malloc(4);
    memcpy(block, "x\0y", 4);
    char **fields = (char **)malloc(2 * sizeof(char *));
    fields[0] = block;
    // Points into the middle of the block, so it cannot be freed on its own: only the first entry
    // is an address that malloc returned. This layout therefore needs its own release routine.
    fields[1] = block + 2;
    count = 2;
    AlliberaVectorBlocUnic(&fields, &count);
    EXPECT_EQ(fields, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(RetornaIndex(42), 42);
}

TEST(Cerca, PlacingAChangedElement)
{
    // Each row holds an array sorted except at index at, the array after placing, and the index
    // where the element ends up. In the first row 15 moves from index 3 to 1, and 20 and 30 shift
    // one place right.
    struct Cas {
        std::vector<int32_t> v;
        size_t at;
        std::vector<int32_t> resultat;
        size_t nou;
    } casos[] = {
        {{10, 20, 30, 15}, 3, {10, 15, 20, 30}, 1},
        {{25, 10, 20, 30}, 0, {10, 20, 25, 30}, 2},
        {{10, 20, 30, 5}, 3, {5, 10, 20, 30}, 0},
        {{10, 20, 30, 40}, 3, {10, 20, 30, 40}, 3},
        {{50, 10, 20}, 0, {10, 20, 50}, 2},
        {{7}, 0, {7}, 0},
    };
    for (Cas c : casos) {
        int32_t scratch;
        void *p = ColocaElementOrdenat(&c.v[c.at], &scratch, c.v.data(), uint32_t(c.v.size()), sizeof(int32_t),
                                       ComparaEnter);
        EXPECT_EQ(c.v, c.resultat);
        // The returned pointer gives the new place of the element, which callers need because the
        // old address may now hold a neighbour.
        EXPECT_EQ(p, &c.v[c.nou]);
    }
    std::mt19937 rng(5);
    for (int round = 0; round < 300; round++) {
        size_t n = 1 + rng() % 40;
        std::vector<int32_t> v = VectorOrdenat(rng, n, 50);
        size_t at = rng() % n;
        // Replacement values span -15 to 44 while the array spans -12 to 37, so the element can
        // have to travel to either end.
        int32_t value = int32_t(rng() % 60) - 15;
        v[at] = value;
        // Taken after the value is replaced, so it holds what the array must still contain after
        // the move. Comparing multisets catches an element lost or duplicated while shifting.
        std::multiset<int32_t> before(v.begin(), v.end());
        int32_t scratch;
        int32_t *p = (int32_t *)ColocaElementOrdenat(&v[at], &scratch, v.data(), uint32_t(n), sizeof(int32_t),
                                                    ComparaEnter);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        EXPECT_EQ(std::multiset<int32_t>(v.begin(), v.end()), before);
        EXPECT_EQ(*p, value);
    }
}

TEST(Cerca, RepeatedNeighbours)
{
    const char v[][2] = {"A", "B", "B", "B", "C"};
    const void *first = nullptr;
    uint32_t run = 0;
    EXPECT_EQ(TeRepetitsConsecutius(v, 5, 2, ComparaCadena), 1);
    EXPECT_EQ(TeRepetitsConsecutius(v + 2, 3, 2, ComparaCadena), 1);
    EXPECT_EQ(TeRepetitsConsecutius(v + 3, 2, 2, ComparaCadena), 0);
    EXPECT_EQ(CercaRepetitsConsecutius(v, 5, 2, ComparaCadena, nullptr, &first, &run), 1);
    // The run of B covers indices 1 to 3, and the address reported is that of its second element,
    // the first one that repeats its predecessor. The length still counts the whole run.
    EXPECT_EQ(first, v[2]);
    EXPECT_EQ(run, 3u);
    // Repeats of the text passed here are not reported. B is the only repeated value, so nothing
    // is found and both outputs are cleared.
    EXPECT_EQ(CercaRepetitsConsecutius(v, 5, 2, ComparaCadena, "B", &first, &run), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(run, 0u);
    const char w[][2] = {"A", "A", "B", "C", "C"};
    EXPECT_EQ(CercaRepetitsConsecutius(w, 5, 2, ComparaCadena, "A", &first, &run), 1);
    // The pair of A is passed over, leaving C at indices 3 and 4; again the second of the two is
    // returned.
    EXPECT_EQ(first, w[4]);
    EXPECT_EQ(run, 2u);
    EXPECT_EQ(CercaPrimerRepetit(w, 5, 2, ComparaCadena, nullptr, &first), 1);
    EXPECT_EQ(first, w[1]);

    struct Cas {
        std::vector<int32_t> v, resultat;
    } casos[] = {{{1, 1, 2, 3, 3, 3}, {1, 2, 3}}, {{1, 1}, {1}}, {{1, 2}, {1, 2}}, {{}, {}}, {{4}, {4}}};
    for (Cas c : casos) {
        uint32_t n = uint32_t(c.v.size());
        EliminaRepetitsConsecutius(c.v.data(), &n, sizeof(int32_t), ComparaEnter);
        // The routine compacts in place and lowers n, but the vector does not know its new length.
        // For {1, 1, 2, 3, 3, 3} n drops from 6 to 3, and the tail must be cut before comparing.
        c.v.resize(n);
        EXPECT_EQ(c.v, c.resultat);
    }
    std::mt19937 rng(9);
    for (int round = 0; round < 200; round++) {
        std::vector<int32_t> v(rng() % 50);
        // Only neighbours are merged, so 1, 2, 1 stays whole; std::unique follows the same rule
        // and can serve as reference.
        for (auto &x : v) x = int32_t(rng() % 4); // unsorted, with runs
        std::vector<int32_t> expected = v;
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        uint32_t n = uint32_t(v.size());
        EliminaRepetitsConsecutius(v.data(), &n, sizeof(int32_t), ComparaEnter);
        v.resize(n);
        EXPECT_EQ(v, expected);
    }
}

TEST(Cerca, Intersections)
{
    int32_t a[] = {3, 1, 2}, b[] = {2, 4, 3}, out[3];
    // The inputs are unsorted here, unlike those of the variant tested below, and the result still
    // comes out in ascending order.
    EXPECT_EQ(InterseccioOrdenant(out, sizeof(int32_t), a, 3, b, 3, ComparaEnter), 2u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);

    std::mt19937 rng(13);
    for (int round = 0; round < 200; round++) {
        std::vector<int32_t> va = VectorOrdenat(rng, rng() % 30, 40), vb = VectorOrdenat(rng, rng() % 30, 40);
        // Reference: each element of B found in A, in B's order, until A's count is reached.
        std::vector<int32_t> expected;
        // Repeats in B are not paired off against A: with A = {1, 5} and B = {5, 5, 5} the result
        // is {5, 5}, cut short by the size of A.
        for (int32_t x : vb)
            if (expected.size() < va.size() && std::binary_search(va.begin(), va.end(), x)) expected.push_back(x);
        // The extra element keeps the buffer non-empty even when both inputs are empty.
        std::vector<int32_t> got(std::max(va.size(), vb.size()) + 1);
        uint32_t n = InterseccioOrdenada(got.data(), sizeof(int32_t), va.data(), uint32_t(va.size()), vb.data(),
                                         uint32_t(vb.size()), ComparaEnter);
        got.resize(n);
        EXPECT_EQ(got, expected);
    }
}
