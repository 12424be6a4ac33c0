// The resampling kernels: nearest neighbour, majority, median, bilinear and bicubic, one per cell type and
// set, and the selector that hands them out. Every kernel reads the cells through the grid record only.
//
// NaN is not a value here: a NaN cell counts as a cell without value in every kernel of real and double
// cells (whatever the NODATA flag says), and a NaN or infinite point is outside the grid.
#include "raster/LibImg_remostreig.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "geometry/ordestad.h"
#include "raster/LibImg.h"

namespace {

// This marker is what the kernels return for an empty cell or a point they cannot serve. It is a
// double outside the cell types' own rules, so a caller tests the result against it and not
// against the raster's NODATA value.
const double kSenseValor = NODATA_INTERN_IMG;
const double kLimitDouble = 2.9e301;

// The comparison rule is a template argument of its own because it does not follow from the cell
// type: the nearest-neighbour kernel of double cells takes Float, and the set B kernels of float
// cells take Double.
enum class Regla { Enter, Float, Double };

// SonIgualsFloatIMG, but a NaN equals a NaN: a NaN cell matches a NaN no-data value and its own kind.
bool IgualsFloatIMGAmbNaNIguals(double a, double b)
{
    // Infinities are settled before the tolerance test. Against a finite number both the
    // difference and the tolerance would be infinite, and the test below would call them equal.
    // Two infinities match whatever their sign.
    const bool ia = std::isinf(a), ib = std::isinf(b);
    if (ia && ib) return true;
    if (ia || ib) return false;
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na && nb;
    // The tolerance is relative, about 2.98e-6 of the larger magnitude. Near 1000 it is about
    // 0.00298, so 1000 and 1000.002 match but 1000 and 1000.004 do not. Zero matches only zero, as
    // the tolerance shrinks with the other operand.
    return std::fabs(a - b) <= 25 * 1.1920928955078125e-07 * std::fmax(std::fabs(a), std::fabs(b));
}

template <Regla R, class T> bool Iguals(T a, T b)
{
    if constexpr (R == Regla::Enter) return a == b;
    else if constexpr (R == Regla::Float) return IgualsFloatIMGAmbNaNIguals((double)a, (double)b);
    else return SonIgualsDoubleIMG((double)a, (double)b);
}

// The NODATA value in the cell type; the caller's value need not be aligned.
template <class T> T NoData(const MALLA_RASTER *m)
{
    // Exactly sizeof(T) bytes are read, so m->nodata must be non-null and point to a value already
    // stored in the cell type, not to a double. SenseValor tests the pointer before it calls this.
    T v;
    memcpy(&v, m->nodata, sizeof v);
    return v;
}

// A cell without value: equal to NODATA by the kernel's rule, or NaN.
template <Regla R, class T> bool SenseValor(T v, const MALLA_RASTER *m)
{
    if constexpr (R != Regla::Enter) {
        if (std::isnan(v)) return true;
    }
    // Both the flag and the pointer are needed for a NODATA value to count; with either missing,
    // an integer cell is never empty.
    return m->te_nodata && m->nodata && Iguals<R>(v, NoData<T>(m));
}

// Cells are stored row after row without padding. The product is made in size_t because 50000 x
// 50000 cells already exceed 32 bits. There is no bounds check, so callers clamp or test the
// indices first.
template <class T> T Cela(const MALLA_RASTER *m, int32_t c, int32_t r)
{
    return static_cast<const T *>(m->dades)[(size_t)r * (size_t)m->columnes + (size_t)c];
}

// The range is half open: a coordinate equal to columnes or files is outside. NaN fails the
// comparisons, so a point that passes can be cast to int32_t, and truncation then equals floor.
bool Dins(const double *p, const MALLA_RASTER *m)
{
    return p[0] >= 0 && p[1] >= 0 && p[0] < m->columnes && p[1] < m->files;
}

// The first column (or row) of the pair of centres around the coordinate, kept within the grid.
int32_t Origen(double x, int32_t n)
{
    // Centres lie at k + 0.5. With n = 10, x = 3.7 gives 3 (centres 3.5 and 4.5), x = 3.2 gives 2,
    // and x = 3.5 also gives 2, with the point on the second centre. x = 9.9 is pulled back from 9
    // to 8. The limits are applied in double, before the cast, so a huge finite coordinate cannot
    // overflow it.
    double f = std::floor(x);
    double c = x - f > 0.5 ? f : f - 1;
    if (c < 0 || n < 2) return 0;
    if (c > n - 2) return n - 2;
    return (int32_t)c;
}

// Round half away from zero, in double so that no value wraps.
double ArrodoneixLibImgNuclis(double v)
{
    // Adding or subtracting a half before truncating sends 2.5 to 3 and -2.5 to -3. The result can
    // still exceed the cell type's range, so the bicubic kernels clamp after this call.
    return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
}

// --- Nearest neighbour ---

template <class T, Regla R> double VeiProper(const double *p, const MALLA_RASTER *m)
{
    if (!Dins(p, m)) return kSenseValor;
    T v = Cela<T>(m, (int32_t)p[0], (int32_t)p[1]);
    if (SenseValor<R>(v, m)) return kSenseValor;
    return (double)v;
}

// --- Majority ---

// Ties between two, three and four values: one set of counters per kernel and thread.
struct Empats {
    // The index is the number of tied values and the content is whose turn comes next, so entries
    // 0 and 1 stay unused.
    uint8_t n[5];
};

// Each instantiation has its own thread_local counters, which need no lock. The price is that a
// tie is resolved by the calls made earlier on the same thread, so the same point can give
// different values in two calls.
template <class T, Regla R> Empats &EmpatsDe()
{
    thread_local Empats e = {};
    return e;
}

bool Centrat(double x)
{
    // A centred coordinate is at distance 0 from its own centre along that axis. Majoritari then
    // looks at a single column or row there instead of a pair.
    return std::fabs(x - std::floor(x) - 0.5) < 2.220446049250313e-16;
}

template <class T, Regla R> double Majoritari(const double *p, const MALLA_RASTER *m)
{
    // The nearest cells vote with the inverse of their distance to the point, cells of equal value
    // add up their weights, and the heaviest value wins. Only values present in the raster come
    // out; nothing is blended.
    const double x = p[0], y = p[1];
    if (!std::isfinite(x) || !std::isfinite(y) || m->columnes <= 0 || m->files <= 0) return kSenseValor;
    const bool cx = Centrat(x), cy = Centrat(y);
    // On an exact centre the distance is 0 and its inverse would be infinite, so the cell is
    // returned directly. This branch is also the only one that rejects a finite point outside the
    // grid; the others clamp to the edge cells.
    if (cx && cy) {
        if (!Dins(p, m)) return kSenseValor;
        T v = Cela<T>(m, (int32_t)x, (int32_t)y);
        return SenseValor<R>(v, m) ? kSenseValor : (double)v;
    }
    // On a centred axis the origin is the cell that holds the coordinate, clamped to the grid;
    // Origen would give the cell before it, since it takes a fraction of exactly 0.5 as belonging
    // to the previous pair.
    auto origen = [](double v, bool centrat, int32_t n) -> int32_t {
        if (!centrat) return Origen(v, n);
        double f = std::floor(v);
        if (f < 0) return 0;
        if (f > n - 1) return n - 1;
        return (int32_t)f;
    };
    const int32_t c0 = origen(x, cx, m->columnes), r0 = origen(y, cy, m->files);
    if (c0 >= m->columnes || r0 >= m->files) return kSenseValor;
    // In a grid one cell wide or high the second index repeats the first, which keeps the reads
    // below inside the data.
    const int32_t c1 = c0 + 1 < m->columnes ? c0 + 1 : c0, r1 = r0 + 1 < m->files ? r0 + 1 : r0;
    const T cel[2][2] = {{Cela<T>(m, c0, r0), Cela<T>(m, c1, r0)}, {Cela<T>(m, c0, r1), Cela<T>(m, c1, r1)}};

    T valors[4];
    double pes[4];
    int n = 0;
    for (int i = 0; i < (cy ? 1 : 2); i++) {
        for (int j = 0; j < (cx ? 1 : 2); j++) {
            T v = cel[i][j];
            if (SenseValor<R>(v, m)) continue;
            // Values are grouped by the type's rule, and the first one seen stands for its group.
            // With tolerant rules the value returned is therefore that first member, not an
            // average.
            int k = 0;
            while (k < n && !Iguals<R>(valors[k], v)) k++;
            if (k == n) {
                valors[n] = v;
                pes[n++] = 0;
            }
            // At (3.9, 2.9) the origin is cell (3, 2). Its weight is 1 / 0.566 = 1.77, and the
            // other three weigh 1.39, 1.39 and 1.18. If those three share a value they add up to
            // 3.95 and beat the nearest cell.
            const double dx = x - (c0 + j + 0.5), dy = y - (r0 + i + 0.5);
            pes[k] += 1 / std::sqrt(dx * dx + dy * dy);
        }
    }
    // Weights are compared by the type's rule for real and double cells, exactly for the integer ones.
    auto pesos_iguals = [](double a, double b) {
        if constexpr (R == Regla::Enter) return a == b;
        else return Iguals<R>(a, b);
    };
    Empats &e = EmpatsDe<T, R>();
    if (n == 0) return kSenseValor;
    if (n == 1) return (double)valors[0];
    if (n == 2) {
        // Tied pairs take turns: the first tie returns valors[0], the next valors[1]. The counter
        // only ever holds 0 or 1, so it can index the array directly.
        if (pesos_iguals(pes[0], pes[1])) {
            int tria = e.n[2];
            e.n[2] = (uint8_t)(1 - e.n[2]);
            return (double)valors[tria];
        }
        return (double)(pes[0] > pes[1] ? valors[0] : valors[1]);
    }
    // The leader is the first value that no other strictly outweighs. It is found by exact
    // comparison, and only afterwards do the values whose weight matches it by the type's rule
    // join the tie.
    int cap = 0;
    for (int k = 0; k < n; k++) {
        bool superat = false;
        for (int q = 0; q < n; q++)
            if (pes[q] > pes[k]) superat = true;
        if (!superat) {
            cap = k;
            break;
        }
    }
    int empatats[4], ne = 0;
    for (int k = 0; k < n; k++)
        if (k == cap || pesos_iguals(pes[k], pes[cap])) empatats[ne++] = k;
    if (ne == 1) return (double)valors[cap];
    // The turn runs over positions in empatats, not over valors: three tied values are served as
    // 0, 1, 2, 0. A two-way tie among three or four values shares its counter with the n == 2
    // branch above.
    uint8_t &comptador = e.n[ne];
    if (comptador >= ne) comptador = 0;
    const int tria = empatats[comptador];
    comptador = (uint8_t)(comptador + 1 == ne ? 0 : comptador + 1);
    return (double)valors[tria];
}

// --- Bilinear ---

template <class T, Regla R, bool JocA, bool Arrodonit> double Bilineal(const double *p, const MALLA_RASTER *m)
{
    // JocA enables the out-of-range handling driven by fora_rang, minim and maxim. Arrodonit
    // rounds the result, which the set A kernels of integer cells ask for.
    const double x = p[0], y = p[1];
    if (!std::isfinite(x) || !std::isfinite(y) || m->columnes <= 0 || m->files <= 0) return kSenseValor;
    const int32_t c0 = Origen(x, m->columnes), r0 = Origen(y, m->files);
    // The fractions are measured from the centre of the origin cell: x = 3.7 gives c0 = 3 and fx =
    // 0.2. They are not clamped, so near an edge the outer pair is extrapolated: x = 0.2 gives c0
    // = 0 and fx = -0.3, and cells 10 and 20 yield 7.
    const double fx = x - c0 - 0.5, fy = y - r0 - 0.5;
    if (c0 >= m->columnes || r0 >= m->files) return kSenseValor;
    const int32_t c1 = c0 + 1 < m->columnes ? c0 + 1 : c0, r1 = r0 + 1 < m->files ? r0 + 1 : r0;
    T tl = Cela<T>(m, c0, r0), tr = Cela<T>(m, c1, r0), bl = Cela<T>(m, c0, r1), br = Cela<T>(m, c1, r1);
    bool ntl = SenseValor<R>(tl, m), ntr = SenseValor<R>(tr, m), nbl = SenseValor<R>(bl, m),
         nbr = SenseValor<R>(br, m);
    if (ntl || ntr || nbl || nbr) {
        // This exit must come before the filling: with at least one valid corner, the third
        // substitute, taken without a test, is sure to hold a value.
        if (ntl && ntr && nbl && nbr) return kSenseValor;
        // Each missing corner borrows from its substitutes in order; a corner filled before counts as valid.
        auto omple = [](T &v, bool &n, T a, bool na, T b, bool nb, T c, bool nc) {
            if (!n) return;
            if (!na) v = a;
            else if (!nb) v = b;
            else v = c;
            // Clearing the flag lets later corners borrow from this one, so the order of the four
            // calls matters. If only the bottom right is valid, the top left takes it as its third
            // choice, the top right takes it directly, and the bottom left copies the top left.
            n = false;
            (void)nc;
        };
        omple(tl, ntl, bl, nbl, tr, ntr, br, nbr);
        omple(tr, ntr, br, nbr, tl, ntl, bl, nbl);
        omple(br, nbr, bl, nbl, tr, ntr, tl, ntl);
        omple(bl, nbl, tl, ntl, br, nbr, tr, ntr);
    }
    // The corners go to double first because differences of int32_t cells could overflow. With 10,
    // 20, 30, 40, fx = 0.25 and fy = 0.5 the sum is 10 + 0 + 2.5 + 10 = 22.5, which the rounding
    // kernels return as 23.
    const double a = (double)tl, b = (double)tr, c = (double)bl, d = (double)br;
    double v = a + (a - b - c + d) * fx * fy + (b - a) * fx + (c - a) * fy;
    if (std::isnan(v)) return kSenseValor;
    if (Arrodonit) v = ArrodoneixLibImgNuclis(v);
    // The limits are tested after rounding, on the value that will be delivered. Mode 2 with a
    // NODATA pointer replaces an out-of-range value by the raster's own NODATA value, not by
    // kSenseValor; other non-zero modes clamp to the bound.
    if (JocA && m->fora_rang != 0) {
        if (v < m->minim) v = m->fora_rang == 2 && m->nodata ? (double)NoData<T>(m) : m->minim;
        else if (v > m->maxim)
            v = m->fora_rang == 2 && m->nodata ? (double)NoData<T>(m) : m->maxim;
    }
    return v;
}

// --- Bicubic ---

template <class T> struct Limits {
    // These zeros only complete the template. The bicubic code reads the limits for integer cells
    // alone, and each of those types has its own specialisation below; a new integer type without
    // one would clamp everything to 0.
    static constexpr double minim = 0, maxim = 0;
};
template <> struct Limits<uint8_t> {
    static constexpr double minim = 0, maxim = 255;
};
template <> struct Limits<int16_t> {
    static constexpr double minim = -32768, maxim = 32767;
};
template <> struct Limits<uint16_t> {
    static constexpr double minim = 0, maxim = 65535;
};
template <> struct Limits<int32_t> {
    static constexpr double minim = -2147483648.0, maxim = 2147483647.0;
};

// Weighted sum of four values; a term of weight 0 is left out, so that an infinite cell away from the
// point does not turn the sum into NaN.
inline double Suma4(const double *w, const double *v)
{
    double s = 0;
    for (int k = 0; k < 4; k++)
        if (w[k] != 0) s += w[k] * v[k];
    return s;
}

// The same sum over finite values (integer cells), where a term of weight 0 adds a zero and changes
// nothing: no test per term.
inline double Suma4Finits(const double *w, const double *v)
{
    double s = 0;
    s += w[0] * v[0];
    s += w[1] * v[1];
    s += w[2] * v[2];
    s += w[3] * v[3];
    return s;
}

inline double PesBicubicIntern(double t)
{
    // This is the cubic convolution weight with parameter -0.5. Halfway between two centres the
    // distances 1.5, 0.5, 0.5, 1.5 give -0.0625, 0.5625, 0.5625, -0.0625, which add up to 1. The
    // negative lobes let a result overshoot the cells it comes from.
    const double d = std::fabs(t);
    if (std::isnan(d)) return 0;
    if (d == 0) return 1;
    if (d <= 1) return 1 - (5 * d * d - 3 * d * d * d) * 0.5;
    if (d < 2) return ((4 - 8 * d) + 5 * d * d - d * d * d) * 0.5;
    return 0;
}

// B: set B. For real cells set A the float rule, set B the double rule; for integer cells exact equality.
template <class T, Regla R, bool JocB> double Bicubic(const double *p, const MALLA_RASTER *m)
{
    const double x = p[0], y = p[1];
    if (!Dins(p, m)) return kSenseValor;
    const double fx = std::floor(x), fy = std::floor(y);
    const int32_t c0 = (int32_t)(x - fx > 0.5 ? fx : fx - 1), r0 = (int32_t)(y - fy > 0.5 ? fy : fy - 1);
    // The window covers columns c0 - 1 to c0 + 2 and the matching rows, so c0 must lie between 1
    // and columnes - 3. With 10 columns that means x above 1.5 and up to 8.5. Elsewhere, and in
    // grids under four cells on a side, the cell under the point is returned instead.
    if (c0 < 1 || c0 > m->columnes - 3 || r0 < 1 || r0 > m->files - 3) {
        T v = Cela<T>(m, (int32_t)fx, (int32_t)fy);
        if constexpr (R != Regla::Enter) {
            if (std::isnan(v)) return kSenseValor;
        }
        // At the border set A turns a NODATA cell into kSenseValor, while set B hands out the
        // cell's NODATA value as it is.
        if (!JocB && SenseValor<R>(v, m)) return kSenseValor;
        return (double)v;
    }
    // The window is copied because empty cells are overwritten below, and the raster itself must
    // stay untouched.
    T bloc[4][4];
    const T *origen = static_cast<const T *>(m->dades) + (size_t)(r0 - 1) * (size_t)m->columnes + (size_t)(c0 - 1);
    for (int i = 0; i < 4; i++, origen += m->columnes)
        for (int j = 0; j < 4; j++) bloc[i][j] = origen[j];

    // Integer cells without a NODATA value have no empty cell to fill.
    const bool pot_haver_buits = R != Regla::Enter || (m->te_nodata && m->nodata);
    bool buits[4][4] = {};
    bool algun = false;
    if (pot_haver_buits)
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) algun |= buits[i][j] = SenseValor<R>(bloc[i][j], m);
    if (algun) {
        double suma = 0;
        int n = 0;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                if (!buits[i][j]) {
                    suma += (double)bloc[i][j];
                    n++;
                }
        if (n == 0) return kSenseValor;
        // Empty cells take the mean of the valid ones in the window, so a point over an empty cell
        // still gets a value if any of the sixteen is valid. For integer cells the mean is
        // truncated: 10, 11 and 11 give 10.
        const double mitjana = suma / n;
        T substitut;
        if constexpr (R == Regla::Enter) substitut = (T)std::trunc(mitjana);
        else substitut = (T)mitjana;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                if (buits[i][j]) bloc[i][j] = substitut;
    }
    // The distances to the four column centres are non-negative by the choice of c0. For x = 3.7,
    // c0 is 3 and they are 1.2, 0.2, 0.8 and 1.8, with weights -0.064, 0.912, 0.168 and -0.016.
    const double wx[4] = {PesBicubicIntern(x - (c0 - 0.5)), PesBicubicIntern(x - (c0 + 0.5)),
                          PesBicubicIntern((c0 + 1.5) - x), PesBicubicIntern((c0 + 2.5) - x)};
    const double wy[4] = {PesBicubicIntern(y - (r0 - 0.5)), PesBicubicIntern(y - (r0 + 0.5)),
                          PesBicubicIntern((r0 + 1.5) - y), PesBicubicIntern((r0 + 2.5) - y)};
    // The kernel is separable: each row is first reduced with the column weights, then the four
    // sums are combined with the row weights.
    double s[4];
    for (int i = 0; i < 4; i++) {
        const double fila[4] = {(double)bloc[i][0], (double)bloc[i][1], (double)bloc[i][2], (double)bloc[i][3]};
        s[i] = R == Regla::Enter ? Suma4Finits(wx, fila) : Suma4(wx, fila);
    }
    double S = R == Regla::Enter ? Suma4Finits(wy, s) : Suma4(wy, s);
    // Opposite infinities left after the NODATA step leave no value.
    if (std::isnan(S)) return kSenseValor;
    if constexpr (R == Regla::Enter) {
        if (JocB) return S;
        // Overshoot makes the clamp necessary: bytes 0, 255, 255, 0 sampled halfway give 286.875,
        // rounded to 287 and limited to 255. Set B returns the raw 286.875.
        S = ArrodoneixLibImgNuclis(S);
        if (S < Limits<T>::minim) return Limits<T>::minim;
        if (S > Limits<T>::maxim) return Limits<T>::maxim;
        return S;
    } else if constexpr (sizeof(T) == 4) {
        if (JocB) return S;
        const double L = (double)5.3e37f;
        return S < -L ? -L : S > L ? L : S;
    } else {
        return S < -kLimitDouble ? -kLimitDouble : S > kLimitDouble ? kLimitDouble : S;
    }
}

// The bicubic sum of an interior cell of integer cells without NODATA, with its weights already made: the
// kernel's own last steps.
template <class T, bool JocB>
double SumaBicubicaInterior(const MALLA_RASTER *m, int32_t c0, int32_t r0, const double *wx, const double *wy)
{
    // The caller guarantees that c0 and r0 leave room for the whole window, as nothing is tested
    // here. Rounding and limits must stay in step with Bicubic, or cells served by the shortcut
    // would differ from their neighbours served by the kernel.
    const T *origen = static_cast<const T *>(m->dades) + (size_t)(r0 - 1) * (size_t)m->columnes + (size_t)(c0 - 1);
    double s[4];
    for (int i = 0; i < 4; i++, origen += m->columnes) {
        const double fila[4] = {(double)origen[0], (double)origen[1], (double)origen[2], (double)origen[3]};
        s[i] = Suma4Finits(wx, fila);
    }
    double S = Suma4Finits(wy, s);
    if (std::isnan(S)) return kSenseValor;
    if (JocB) return S;
    S = ArrodoneixLibImgNuclis(S);
    if (S < Limits<T>::minim) return Limits<T>::minim;
    if (S > Limits<T>::maxim) return Limits<T>::maxim;
    return S;
}

// The first of the four centres around a coordinate, as the kernel takes it.
int32_t OrigenBicubic(double v)
{
    const double f = std::floor(v);
    return (int32_t)(v - f > 0.5 ? f : f - 1);
}

} // namespace

// Decides whether the row shortcut can stand in for a kernel. It accepts only the integer bicubic
// ones on a grid without NODATA; on false the caller must not use Calcula and calls the kernel
// point by point.
bool FilaBicubicaRemostreig::Prepara(FUNCIO_REMOSTREIG nucli, const MALLA_RASTER *malla, int32_t columnes)
{
    // The position in this table becomes tipus_ and joc_b_, and the switch in Calcula picks the
    // cell type from them, so the two orders must change together.
    static const FUNCIO_REMOSTREIG servits[2][4] = {
        {InterpolaBicubicByte, InterpolaBicubicInteger, InterpolaBicubicUInteger, InterpolaBicubicLong},
        {InterpolaBicubicByteB, InterpolaBicubicIntegerB, InterpolaBicubicUIntegerB, InterpolaBicubicLongB},
    };
    tipus_ = -1;
    // Cells may be empty only with a NODATA value: the kernel fills them itself.
    if (!nucli || !malla || (malla->te_nodata && malla->nodata) || columnes <= 0) return false;
    for (int b = 0; b < 2; b++)
        for (int t = 0; t < 4; t++)
            if (nucli == servits[b][t]) {
                tipus_ = t;
                joc_b_ = b != 0;
            }
    if (tipus_ < 0) return false;
    nucli_ = nucli;
    // NaN differs from every coordinate, itself included, so the first use of each column is
    // forced to compute its weights.
    columnes_.assign((size_t)columnes, Columna{std::nan(""), -1, {0, 0, 0, 0}});
    return true;
}

namespace {

// One row of FilaBicubicaRemostreig::Calcula for one cell type and set: the column records, the kernel for
// the cells the shortcut does not serve.
template <class T, bool JocB, class Columna>
void FilaBicubicaTipus(const MALLA_RASTER *m, const double *cf, const uint8_t *ok, double desplacament, double *fila,
                       Columna *columnes, size_t n, FUNCIO_REMOSTREIG nucli)
{
    // The row weights last for one call, whereas the column records belong to the object and
    // survive from row to row. Both are reused only while the coordinate stays exactly the same,
    // so the gain comes from grids aligned with the raster.
    double y_fila = std::nan("");
    int32_t r0 = -1;
    double wy[4] = {0, 0, 0, 0};
    for (size_t c = 0; c < n; c++) {
        // A cell not marked ok is left as it was in fila; the caller gives it its value.
        if (!ok[c]) continue;
        const double p[2] = {cf[2 * c], cf[2 * c + 1] - desplacament};
        Columna &k = columnes[c];
        // Written as a negated equality so that a stored NaN, or a NaN coordinate, leads to a new
        // computation. A hit does not look at m->columnes again, so later rows must use a grid of
        // the same width until Prepara is called anew.
        if (!(p[0] == k.x)) {
            k.x = p[0];
            k.c0 = -1;
            if (p[0] >= 0 && p[0] < m->columnes) {
                const int32_t c0 = OrigenBicubic(p[0]);
                if (c0 >= 1 && c0 <= m->columnes - 3) {
                    k.c0 = c0;
                    k.w[0] = PesBicubicIntern(p[0] - (c0 - 0.5));
                    k.w[1] = PesBicubicIntern(p[0] - (c0 + 0.5));
                    k.w[2] = PesBicubicIntern((c0 + 1.5) - p[0]);
                    k.w[3] = PesBicubicIntern((c0 + 2.5) - p[0]);
                }
            }
        }
        if (!(p[1] == y_fila)) {
            y_fila = p[1];
            r0 = -1;
            if (p[1] >= 0 && p[1] < m->files) {
                const int32_t r = OrigenBicubic(p[1]);
                if (r >= 1 && r <= m->files - 3) {
                    r0 = r;
                    wy[0] = PesBicubicIntern(p[1] - (r - 0.5));
                    wy[1] = PesBicubicIntern(p[1] - (r + 0.5));
                    wy[2] = PesBicubicIntern((r + 1.5) - p[1]);
                    wy[3] = PesBicubicIntern((r + 2.5) - p[1]);
                }
            }
        }
        // A negative origin means the coordinate is outside the grid or too near its edge for the
        // window. The full kernel then decides between no value and the cell under the point.
        fila[c] = k.c0 < 0 || r0 < 0 ? nucli(p, m) : SumaBicubicaInterior<T, JocB>(m, k.c0, r0, k.w, wy);
    }
}

} // namespace

void FilaBicubicaRemostreig::Calcula(const MALLA_RASTER *m, const double *cf, const uint8_t *ok, double desplacament,
                                     double *fila)
{
    Columna *k = columnes_.data();
    const size_t n = columnes_.size();
    // Even cases are set A and odd ones set B: int16_t cells of set B give 1 * 2 + 1 = 3. The
    // default takes the remaining pair, int32_t with set B.
    switch (tipus_ * 2 + (joc_b_ ? 1 : 0)) {
    case 0: FilaBicubicaTipus<uint8_t, false>(m, cf, ok, desplacament, fila, k, n, nucli_); break;
    case 1: FilaBicubicaTipus<uint8_t, true>(m, cf, ok, desplacament, fila, k, n, nucli_); break;
    case 2: FilaBicubicaTipus<int16_t, false>(m, cf, ok, desplacament, fila, k, n, nucli_); break;
    case 3: FilaBicubicaTipus<int16_t, true>(m, cf, ok, desplacament, fila, k, n, nucli_); break;
    case 4: FilaBicubicaTipus<uint16_t, false>(m, cf, ok, desplacament, fila, k, n, nucli_); break;
    case 5: FilaBicubicaTipus<uint16_t, true>(m, cf, ok, desplacament, fila, k, n, nucli_); break;
    case 6: FilaBicubicaTipus<int32_t, false>(m, cf, ok, desplacament, fila, k, n, nucli_); break;
    default: FilaBicubicaTipus<int32_t, true>(m, cf, ok, desplacament, fila, k, n, nucli_); break;
    }
}

double PesBicubic(double t) { return PesBicubicIntern(t); }

double InterpolaVeiProperByte(const double *p, const MALLA_RASTER *m) { return VeiProper<uint8_t, Regla::Enter>(p, m); }
double InterpolaVeiProperInteger(const double *p, const MALLA_RASTER *m) { return VeiProper<int16_t, Regla::Enter>(p, m); }
double InterpolaVeiProperUInteger(const double *p, const MALLA_RASTER *m) { return VeiProper<uint16_t, Regla::Enter>(p, m); }
double InterpolaVeiProperLong(const double *p, const MALLA_RASTER *m) { return VeiProper<int32_t, Regla::Enter>(p, m); }
double InterpolaVeiProperReal(const double *p, const MALLA_RASTER *m) { return VeiProper<float, Regla::Float>(p, m); }
// Double cells keep the float rule here, as the other nearest-neighbour kernels of real data do.
double InterpolaVeiProperDouble(const double *p, const MALLA_RASTER *m) { return VeiProper<double, Regla::Float>(p, m); }

double InterpolaMajoritariByte(const double *p, const MALLA_RASTER *m) { return Majoritari<uint8_t, Regla::Enter>(p, m); }
double InterpolaMajoritariInteger(const double *p, const MALLA_RASTER *m) { return Majoritari<int16_t, Regla::Enter>(p, m); }
double InterpolaMajoritariUInteger(const double *p, const MALLA_RASTER *m) { return Majoritari<uint16_t, Regla::Enter>(p, m); }
double InterpolaMajoritariLong(const double *p, const MALLA_RASTER *m) { return Majoritari<int32_t, Regla::Enter>(p, m); }
double InterpolaMajoritariReal(const double *p, const MALLA_RASTER *m) { return Majoritari<float, Regla::Float>(p, m); }
double InterpolaMajoritariDouble(const double *p, const MALLA_RASTER *m) { return Majoritari<double, Regla::Double>(p, m); }

double InterpolaMedianaByte(const double *p, const MALLA_RASTER *m)
{
    // The median is taken over a fixed block of the raster, not a window centred on the point;
    // cela_x and cela_y act here as the block size in cells. OmpleMallaRaster clears
    // mediana_treball, so the caller must set it afterwards or the kernel returns no value.
    const double x = p[0], y = p[1], W = m->cela_x, H = m->cela_y;
    if (!std::isfinite(x) || !std::isfinite(y) || !(W > 0) || !(H > 0) || !m->mediana_treball) return kSenseValor;
    const int32_t c0 = Origen(x, m->columnes), r0 = Origen(y, m->files);
    // With W = 4 and c0 = 6 the block index is 1 and the columns read are 4 to 7. A block that
    // does not fit whole is refused: with 10 columns, c0 = 8 would need 12.
    const double bx = std::floor(c0 / W), by = std::floor(r0 / H);
    if (m->columnes < (bx + 1) * W || m->files < (by + 1) * H) return kSenseValor;
    // The work buffer needs room for a whole block. It belongs to the grid record, so threads that
    // share a record would overwrite each other's cells. NODATA cells are gathered like the rest.
    uint32_t n = 0;
    for (int32_t c = (int32_t)(bx * W); c < (bx + 1) * W; c++)
        for (int32_t r = (int32_t)(by * H); r < (by + 1) * H; r++) m->mediana_treball[n++] = Cela<uint8_t>(m, c, r);
    double mediana = kSenseValor;
    if (CalculaMediana(n, m->mediana_treball, &mediana, m->mediana_opcions)) return kSenseValor;
    return mediana;
}

double InterpolaBilinealByte(const double *p, const MALLA_RASTER *m) { return Bilineal<uint8_t, Regla::Enter, true, true>(p, m); }
double InterpolaBilinealInteger(const double *p, const MALLA_RASTER *m) { return Bilineal<int16_t, Regla::Enter, true, true>(p, m); }
double InterpolaBilinealUInteger(const double *p, const MALLA_RASTER *m) { return Bilineal<uint16_t, Regla::Enter, true, true>(p, m); }
double InterpolaBilinealLong(const double *p, const MALLA_RASTER *m) { return Bilineal<int32_t, Regla::Enter, true, true>(p, m); }
double InterpolaBilinealReal(const double *p, const MALLA_RASTER *m) { return Bilineal<float, Regla::Float, true, false>(p, m); }
double InterpolaBilinealDouble(const double *p, const MALLA_RASTER *m) { return Bilineal<double, Regla::Double, true, false>(p, m); }
double InterpolaBilinealByteB(const double *p, const MALLA_RASTER *m) { return Bilineal<uint8_t, Regla::Enter, false, false>(p, m); }
double InterpolaBilinealIntegerB(const double *p, const MALLA_RASTER *m) { return Bilineal<int16_t, Regla::Enter, false, false>(p, m); }
double InterpolaBilinealUIntegerB(const double *p, const MALLA_RASTER *m) { return Bilineal<uint16_t, Regla::Enter, false, false>(p, m); }
double InterpolaBilinealLongB(const double *p, const MALLA_RASTER *m) { return Bilineal<int32_t, Regla::Enter, false, false>(p, m); }
// Set B for float cells differs from set A in two ways: the stricter-typed Double rule decides
// which cells are empty, and fora_rang is ignored.
double InterpolaBilinealRealB(const double *p, const MALLA_RASTER *m) { return Bilineal<float, Regla::Double, false, false>(p, m); }

double InterpolaBicubicByte(const double *p, const MALLA_RASTER *m) { return Bicubic<uint8_t, Regla::Enter, false>(p, m); }
double InterpolaBicubicInteger(const double *p, const MALLA_RASTER *m) { return Bicubic<int16_t, Regla::Enter, false>(p, m); }
double InterpolaBicubicUInteger(const double *p, const MALLA_RASTER *m) { return Bicubic<uint16_t, Regla::Enter, false>(p, m); }
double InterpolaBicubicLong(const double *p, const MALLA_RASTER *m) { return Bicubic<int32_t, Regla::Enter, false>(p, m); }
double InterpolaBicubicByteB(const double *p, const MALLA_RASTER *m) { return Bicubic<uint8_t, Regla::Enter, true>(p, m); }
double InterpolaBicubicIntegerB(const double *p, const MALLA_RASTER *m) { return Bicubic<int16_t, Regla::Enter, true>(p, m); }
double InterpolaBicubicUIntegerB(const double *p, const MALLA_RASTER *m) { return Bicubic<uint16_t, Regla::Enter, true>(p, m); }
double InterpolaBicubicLongB(const double *p, const MALLA_RASTER *m) { return Bicubic<int32_t, Regla::Enter, true>(p, m); }
double InterpolaBicubicReal(const double *p, const MALLA_RASTER *m) { return Bicubic<float, Regla::Float, false>(p, m); }
double InterpolaBicubicRealB(const double *p, const MALLA_RASTER *m) { return Bicubic<float, Regla::Double, true>(p, m); }
double InterpolaBicubicDouble(const double *p, const MALLA_RASTER *m) { return Bicubic<double, Regla::Double, false>(p, m); }

int32_t TriaFuncioRemostreig(FUNCIO_REMOSTREIG *funcio, int32_t tipus, int32_t metode, uint32_t flags)
{
    // Rows: nearest, bilinear A, bilinear B, bicubic A, bicubic B, majority.
    static const FUNCIO_REMOSTREIG taula[6][6] = {
        {InterpolaVeiProperByte, InterpolaBilinealByte, InterpolaBilinealByteB, InterpolaBicubicByte,
         InterpolaBicubicByteB, InterpolaMajoritariByte},
        {InterpolaVeiProperInteger, InterpolaBilinealInteger, InterpolaBilinealIntegerB, InterpolaBicubicInteger,
         InterpolaBicubicIntegerB, InterpolaMajoritariInteger},
        {InterpolaVeiProperUInteger, InterpolaBilinealUInteger, InterpolaBilinealUIntegerB, InterpolaBicubicUInteger,
         InterpolaBicubicUIntegerB, InterpolaMajoritariUInteger},
        {InterpolaVeiProperLong, InterpolaBilinealLong, InterpolaBilinealLongB, InterpolaBicubicLong,
         InterpolaBicubicLongB, InterpolaMajoritariLong},
        {InterpolaVeiProperReal, InterpolaBilinealReal, InterpolaBilinealRealB, InterpolaBicubicReal,
         InterpolaBicubicRealB, InterpolaMajoritariReal},
        {InterpolaVeiProperDouble, InterpolaBilinealDouble, InterpolaBilinealDouble, InterpolaBicubicDouble,
         InterpolaBicubicDouble, InterpolaMajoritariDouble},
    };
    // Only the low byte counts, read as signed, so that packed types come out negative: 255
    // becomes -1 and belongs to the byte group.
    const int8_t codi = (int8_t)(tipus & 0xFF);
    // The plain code, its packed form, and the picture codes whose tens digit names the cell type (11 to 15
    // for bytes, x2 to x5 for the others).
    auto grup = [](int8_t c, int b) {
        return c == b || c == -b || (c >= b * 10 + (b == 1 ? 1 : 2) && c <= b * 10 + 5);
    };
    int t;
    // t is the row of taula, which does not follow the numeric order of the codes: code 5 selects
    // the uint16_t row and code 3 the int32_t one. For example, 23 falls in 22 to 25 and selects
    // int16_t.
    if (grup(codi, 1)) t = 0;
    else if (grup(codi, 2)) t = 1;
    else if (grup(codi, 5)) t = 2;
    else if (grup(codi, 3)) t = 3;
    else if (grup(codi, 4)) t = 4;
    else if (grup(codi, 8)) t = 5;
    else return 1;
    const bool b = (flags & REMOSTREIG_JOC_B) != 0;
    // A return of 1 leaves *funcio untouched, so the caller must check it before calling the
    // pointer. Set B matters only for bilinear and bicubic, and for double cells both sets lead to
    // the same kernel.
    switch (metode) {
    case REMOSTREIG_VEI_PROPER: *funcio = taula[t][0]; return 0;
    case REMOSTREIG_BILINEAL: *funcio = taula[t][b ? 2 : 1]; return 0;
    case REMOSTREIG_BICUBIC: *funcio = taula[t][b ? 4 : 3]; return 0;
    case REMOSTREIG_MAJORITARI: *funcio = taula[t][5]; return 0;
    case REMOSTREIG_MEDIANA:
        if (t != 0) return 1;
        *funcio = InterpolaMedianaByte;
        return 0;
    default: return 1;
    }
}
