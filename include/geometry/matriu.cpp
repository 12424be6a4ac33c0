// Dense matrices of doubles: one block of elements under a table of row pointers.
#include "geometry/matriu.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/cerca.h"
#include "general/codipag.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "geometry/algebra.h"
#include "geometry/avisgeo.h"
#include "geometry/env.h"

namespace {

// Creates and releases dense matrices and runs their arithmetic, text output, inversion,
// determinants and correlations. The arithmetic checks shapes before writing, so a refused call
// leaves its destination as it was. Inverses and determinants rest on DescomposicioLU, which works
// in place: the ordinary entry points give it a copy from CopiaNova, while the destructive ones
// use up the caller's matrix. The decomposition also fills a row index, needed by SubstitucioLU,
// and a parity, needed for the sign of a determinant.
MATRIU *NovaMatriu(int32_t files, int32_t columnes, bool zero)
{
    if (files < 0 || columnes < 0) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    MATRIU *m = (MATRIU *)calloc(1, sizeof(MATRIU));
    if (!m) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // The base library reports its own failure.
    m->Valors = zero ? CreaMatriu2DDoubleZeros(uint32_t(files), uint32_t(columnes))
                     : CreaMatriu2DDouble(uint32_t(files), uint32_t(columnes));
    // A null row table counts as a failure only when rows were asked for. A matrix of 0 rows is
    // kept even with null Valors, which is why AlliberaMatriu tests that pointer before releasing
    // it.
    if (!m->Valors && files > 0) {
        free(m);
        return nullptr;
    }
    m->NFiles = files;
    m->NColumnes = columnes;
    return m;
}

} // namespace

MATRIU *CreaMatriu(int32_t files, int32_t columnes) { return NovaMatriu(files, columnes, false); }
MATRIU *CreaMatriuZero(int32_t files, int32_t columnes) { return NovaMatriu(files, columnes, true); }

void AlliberaMatriu(MATRIU *m)
{
    // Accepting null lets clean-up code release matrices that were never created.
    if (!m) return;
    if (m->Valors) AlliberaMatriu2DDouble(m->Valors);
    free(m);
}

// Operations.

namespace {

void MissatgeMatriu(uint16_t id) { MostraMissatgeError(stb(0, id, IDIOMA_ACTUAL)); }

// A '%' anywhere selects the printf route; null or a plain number such as "6" selects significant
// digits.
bool EsFormatPrintf(const char *format) { return format && strchr(format, '%'); }

// The count is held within 1 to 17: "25" gives 17, while null or text without a leading number
// gives 1. 17 significant digits are enough to read an IEEE double back unchanged.
int XifresFormat(const char *format)
{
    int d = format ? atoi(format) : 0;
    return d > 17 ? 17 : (d < 1 ? 1 : d);
}

// One value as the listing writes it: through the caller's format, or with d significant digits.
void EscriuValor(FILE *flux, const char *format, double v, bool blanc)
{
    // The format must consume exactly one double. No separator is added on this route, so the
    // format has to carry its own spacing.
    if (EsFormatPrintf(format)) {
        fprintf(flux, format, v);
        return;
    }
    char buf[64];
    RealACadenaXifresSignificatives(buf, XifresFormat(format), v);
    fprintf(flux, blanc ? "%s " : "%s", buf);
}

// Rows are compared first, so matrices that differ in both sizes report only the rows. The flag
// passed to the message tells rows (true) from columns (false).
bool MateixaMida(const MATRIU *a, const MATRIU *b)
{
    if (a->NFiles != b->NFiles) {
        MostraErrorMidaMatrius(true);
        return false;
    }
    if (a->NColumnes != b->NColumnes) {
        MostraErrorMidaMatrius(false);
        return false;
    }
    return true;
}

struct PARELL_CORRELACIO {
    int32_t columna, fila;
    double valor;
};

// Sorts by falling magnitude, so -0.9 comes before 0.5. The first sort and the later insertions
// share this comparison and must keep agreeing on the order.
int ComparaCorrelacioAbsoluta(const void *a, const void *b)
{
    double va = std::fabs(((const PARELL_CORRELACIO *)a)->valor), vb = std::fabs(((const PARELL_CORRELACIO *)b)->valor);
    return va > vb ? -1 : (va < vb ? 1 : 0);
}

// The LU decomposition of a (in place) and the product of its diagonal with the parity, in extended
// precision; false after the decomposition's failure.
bool ProducteDiagonalLU(MATRIU *a, int informar, long double *det)
{
    int32_t n = a->NFiles;
    // At least one element is requested, because calloc of 0 bytes may return null and an empty
    // matrix would then look like a memory failure.
    int32_t *index = (int32_t *)calloc(size_t(n > 0 ? n : 1), sizeof(int32_t));
    if (!index) {
        MostraErrorMancaMemoria();
        return false;
    }
    double paritat;
    if (!DescomposicioLU(a->Valors, n, index, &paritat, informar)) {
        free(index);
        return false;
    }
    // The product starts from the parity because each row exchange of the decomposition flips the
    // sign: a diagonal of 2 and 3 with parity -1 gives -6.
    long double p = paritat;
    for (int32_t i = 0; i < n; i++) p *= a->Valors[i][i];
    free(index);
    *det = p;
    return true;
}

MATRIU *CopiaNova(const MATRIU *a)
{
    // The elements start undefined here, which is harmless because the loop below writes each of
    // them.
    MATRIU *c = CreaMatriu(a->NFiles, a->NColumnes);
    if (!c) return nullptr;
    for (int32_t i = 0; i < a->NFiles; i++)
        for (int32_t j = 0; j < a->NColumnes; j++) c->Valors[i][j] = a->Valors[i][j];
    return c;
}

// Inverse from an LU decomposition of a itself: one solve per unit vector.
int InverteixLU(MATRIU *a, MATRIU *resultat, int informar)
{
    int32_t n = a->NFiles;
    int32_t *index = (int32_t *)calloc(size_t(n > 0 ? n : 1), sizeof(int32_t));
    double *col = (double *)calloc(size_t(n > 0 ? n : 1), sizeof(double));
    // Either allocation may have failed alone; free accepts null, so both can be released without
    // separate tests.
    if (!index || !col) {
        free(index);
        free(col);
        MostraErrorMancaMemoria();
        return 0;
    }
    double paritat;
    int r = DescomposicioLU(a->Valors, n, index, &paritat, informar);
    if (r) {
        // Column j of the inverse solves a·x = e_j. SubstitucioLU replaces col with the solution,
        // so the unit vector must be rebuilt on each pass. After a failed decomposition the loop
        // is skipped and resultat stays untouched.
        for (int32_t j = 0; j < n; j++) {
            for (int32_t i = 0; i < n; i++) col[i] = 0;
            col[j] = 1;
            SubstitucioLU(a->Valors, n, index, col);
            for (int32_t i = 0; i < n; i++) resultat->Valors[i][j] = col[i];
        }
    }
    free(index);
    free(col);
    return r;
}

} // namespace

void EscriuMatriu(const MATRIU *m, FILE *flux, const char *format)
{
    for (int32_t i = 0; i < m->NFiles; i++) {
        for (int32_t j = 0; j < m->NColumnes; j++) EscriuValor(flux, format, m->Valors[i][j], j < m->NColumnes - 1);
        fputs("\n", flux);
    }
}

int EscriuCorrelacionsMaximes(const MATRIU *m, FILE *flux, const char *format, uint32_t n)
{
    if (m->NFiles != m->NColumnes) {
        MissatgeMatriu(6703);
        return 1;
    }
    // Number of pairs above the diagonal: a 4 x 4 matrix has (16 - 4) / 2 = 6. The 64-bit product
    // cannot overflow for 32-bit sizes.
    uint64_t parells = (uint64_t(m->NFiles) * uint64_t(m->NColumnes) - uint64_t(m->NFiles)) / 2;
    uint64_t k = n ? n : 300;
    if (k > parells) k = parells;
    // A matrix without pairs above its diagonal has nothing to list; it is refused without blaming memory.
    if (k == 0) return 1;
    PARELL_CORRELACIO *llista = (PARELL_CORRELACIO *)calloc(size_t(k), sizeof(PARELL_CORRELACIO));
    if (!llista) {
        MostraErrorMancaMemoria();
        return 1;
    }
    uint64_t omplerts = 0;
    PARELL_CORRELACIO candidat, temporal;
    for (int32_t i = 0; i < m->NFiles; i++) {
        // Starting at i + 1 skips the diagonal and visits each symmetric pair once; the lower
        // triangle is not read.
        for (int32_t j = i + 1; j < m->NColumnes; j++) {
            candidat = {j, i, m->Valors[i][j]};
            if (omplerts < k) {
                llista[omplerts++] = candidat;
                // The list stays unsorted until it is full and is sorted once at that moment. As k
                // never exceeds the number of pairs, it always fills, so from here on the weakest
                // kept value sits at k - 1.
                if (omplerts == k) qsort(llista, size_t(k), sizeof *llista, ComparaCorrelacioAbsoluta);
            } else if (std::fabs(candidat.valor) > std::fabs(llista[k - 1].valor)) {
                // The new value replaces the weakest and moves up to its place: with 0.9, -0.7,
                // 0.4 kept, -0.8 drops 0.4 and ends second. Order must be restored before the next
                // candidate, since only the last entry is tested. Equal magnitudes keep the
                // earlier entry.
                llista[k - 1] = candidat;
                ColocaElementOrdenat(&llista[k - 1], &temporal, llista, uint32_t(k), sizeof *llista,
                                     ComparaCorrelacioAbsoluta);
            }
        }
    }
    // The hook receives writable characters, so it works on this private copy of the title rather
    // than on the text returned by stb.
    std::string titol = stb(0, 675, IDIOMA_ACTUAL);
    if (GanxoTextAFitxer) GanxoTextAFitxer(titol.data());
    for (uint64_t p = 0; p < k; p++) {
        // Indices are printed from 1: row 0 with column 2 appears as " 1- 3".
        fprintf(flux, "%s\t%2d-%2d\t", titol.c_str(), llista[p].fila + 1, llista[p].columna + 1);
        EscriuValor(flux, format, llista[p].valor, p + 1 < k);
        fputs("\n", flux);
    }
    free(llista);
    return 0;
}

int CopiaMatriu(const MATRIU *origen, MATRIU *desti)
{
    // Copying a matrix onto itself counts as done.
    if (origen == desti) return 1;
    if (!MateixaMida(origen, desti)) return 0;
    for (int32_t i = 0; i < origen->NFiles; i++)
        for (int32_t j = 0; j < origen->NColumnes; j++) desti->Valors[i][j] = origen->Valors[i][j];
    return 1;
}

int TransposaMatriu(const MATRIU *origen, MATRIU *desti)
{
    if (desti->NFiles != origen->NColumnes || desti->NColumnes != origen->NFiles) {
        MissatgeMatriu(6701);
        return 0;
    }
    // Only a square matrix can get here as its own destination. In place, element (0, 1) would
    // overwrite (1, 0) before that one had been read.
    if (origen == desti) {
        MissatgeMatriu(6702);
        return 0;
    }
    for (int32_t i = 0; i < origen->NFiles; i++)
        for (int32_t j = 0; j < origen->NColumnes; j++) desti->Valors[j][i] = origen->Valors[i][j];
    return 1;
}

double TracaMatriu(const MATRIU *m)
{
    // A refused matrix returns 0, which a real trace can also be; only the message tells the two
    // apart.
    if (m->NFiles != m->NColumnes) {
        MissatgeMatriu(6703);
        return 0;
    }
    double t = 0;
    for (int32_t i = 0; i < m->NFiles; i++) t += m->Valors[i][i];
    return t;
}

namespace {

// Only the sign of signe matters: above 0 adds, anything else subtracts b from a. Both other
// matrices are measured against a.
int OperaElements(const MATRIU *a, const MATRIU *b, MATRIU *c, double signe)
{
    if (a->NFiles != b->NFiles || a->NFiles != c->NFiles) {
        MostraErrorMidaMatrius(true);
        return 0;
    }
    if (a->NColumnes != b->NColumnes || a->NColumnes != c->NColumnes) {
        MostraErrorMidaMatrius(false);
        return 0;
    }
    // The destination must be a separate matrix, but a and b may be the same one, so adding a
    // matrix to itself works.
    if (c == a || c == b) {
        MissatgeMatriu(6702);
        return 0;
    }
    for (int32_t i = 0; i < a->NFiles; i++)
        for (int32_t j = 0; j < a->NColumnes; j++)
            c->Valors[i][j] = signe > 0 ? a->Valors[i][j] + b->Valors[i][j] : a->Valors[i][j] - b->Valors[i][j];
    return 1;
}

} // namespace

int SumaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c) { return OperaElements(a, b, c, 1); }
int RestaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c) { return OperaElements(a, b, c, -1); }

int MultiplicaMatriuPerEscalar(double factor, const MATRIU *a, MATRIU *c)
{
    if (!MateixaMida(a, c)) return 0;
    // Scaling in place is refused as well; the caller needs a second matrix for the result.
    if (c == a) {
        MissatgeMatriu(6702);
        return 0;
    }
    for (int32_t i = 0; i < a->NFiles; i++)
        for (int32_t j = 0; j < a->NColumnes; j++) c->Valors[i][j] = factor * a->Valors[i][j];
    return 1;
}

int MultiplicaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c)
{
    // The inner sizes must agree and c takes the outer ones: 2 x 3 times 3 x 4 needs a c of 2 x 4.
    // Each mismatch has its own message.
    if (a->NColumnes != b->NFiles) {
        MissatgeMatriu(6704);
        return 0;
    }
    if (a->NFiles != c->NFiles) {
        MissatgeMatriu(6705);
        return 0;
    }
    if (b->NColumnes != c->NColumnes) {
        MissatgeMatriu(6706);
        return 0;
    }
    // A product written over one of its factors would read elements it has already overwritten.
    if (c == a || c == b) {
        MissatgeMatriu(6702);
        return 0;
    }
    for (int32_t i = 0; i < c->NFiles; i++)
        for (int32_t j = 0; j < c->NColumnes; j++) {
            // The sum is built in a local, so c may come straight from CreaMatriu with undefined
            // elements.
            double s = 0;
            for (int32_t k = 0; k < a->NColumnes; k++) s += a->Valors[i][k] * b->Valors[k][j];
            c->Valors[i][j] = s;
        }
    return 1;
}

int InverteixMatriu(const MATRIU *a, MATRIU *resultat)
{
    if (a->NFiles != a->NColumnes || resultat->NFiles != resultat->NColumnes) {
        MissatgeMatriu(6703);
        return 0;
    }
    if (a->NColumnes != resultat->NColumnes) {
        MostraErrorMidaMatrius(false);
        return 0;
    }
    // The decomposition destroys its input, so it gets a copy. Since a is no longer read
    // afterwards, resultat may even be a itself.
    MATRIU *copia = CopiaNova(a);
    if (!copia) return 0;
    int r = InverteixLU(copia, resultat, 1);
    AlliberaMatriu(copia);
    return r;
}

int InverteixMatriuDestructiva(MATRIU *a, MATRIU *resultat, int informar)
{
    // Callers pass a square matrix and a result of its size; anything else would be written out of bounds.
    if (a->NFiles != a->NColumnes || resultat->NFiles != a->NFiles || resultat->NColumnes != a->NFiles) {
        MissatgeMatriu(6703);
        return 0;
    }
    // Here a and resultat must be different matrices: the factors in a are still read for later
    // columns while earlier ones are being written to resultat.
    return InverteixLU(a, resultat, informar);
}

double DeterminantMatriu(const MATRIU *a, int informar)
{
    if (a->NFiles != a->NColumnes) {
        if (informar) MissatgeMatriu(6703);
        return VALOR_INDEFINIT;
    }
    MATRIU *copia = CopiaNova(a);
    if (!copia) return VALOR_INDEFINIT;
    long double det;
    bool fet = ProducteDiagonalLU(copia, informar, &det);
    AlliberaMatriu(copia);
    if (!fet) return VALOR_INDEFINIT;
    // The range is tested in extended precision, before narrowing to double. A value too large in
    // either direction returns positive 1e299, so its sign is not kept.
    if (det > (long double)VALOR_INDEFINIT || det < -(long double)VALOR_INDEFINIT) {
        // Built step by step: the texts of stb live in a shared slot until the next lookup.
        std::string text = "\n" + FormataMissatge(6717, det) + "\n";
        text += stb(0, 6718, IDIOMA_ACTUAL);
        text += FormataMissatge(6719, 1e299) + "\n";
        text += stb(0, 6720, IDIOMA_ACTUAL);
        MostraMissatgeError(text.c_str());
        return 1e299;
    }
    return double(det);
}

long double DeterminantMatriuEstesa(const MATRIU *a, int informar)
{
    // The failure value is far outside the range of double, so callers must test it as long double
    // before narrowing.
    const long double kFallada = 1e4930L;
    if (a->NFiles != a->NColumnes) {
        if (informar) MissatgeMatriu(6703);
        return kFallada;
    }
    MATRIU *copia = CopiaNova(a);
    if (!copia) return kFallada;
    long double det;
    bool fet = ProducteDiagonalLU(copia, informar, &det);
    AlliberaMatriu(copia);
    return fet ? det : kFallada;
}

// Works without a copy: after a successful call a holds its LU factors, not its old elements. The
// product runs in plain double and has no range test.
double DeterminantMatriuDestructiu(MATRIU *a)
{
    if (a->NFiles != a->NColumnes) {
        MissatgeMatriu(6703);
        return VALOR_INDEFINIT;
    }
    int32_t n = a->NFiles;
    int32_t *index = (int32_t *)calloc(size_t(n > 0 ? n : 1), sizeof(int32_t));
    if (!index) {
        MostraErrorMancaMemoria();
        return VALOR_INDEFINIT;
    }
    double paritat;
    if (!DescomposicioLU(a->Valors, n, index, &paritat, 1)) {
        free(index);
        return VALOR_INDEFINIT;
    }
    double det = paritat;
    for (int32_t i = 0; i < n; i++) det *= a->Valors[i][i];
    free(index);
    return det;
}

int MatriuCorrelacioDeCovariancies(const MATRIU *c, MATRIU **correlacions)
{
    *correlacions = nullptr;
    // Refusals in this function show no message of their own; the caller sees only 0 and a null
    // pointer.
    if (c->NFiles != c->NColumnes) return 0;
    int32_t n = c->NFiles;
    MATRIU *r = CreaMatriu(n, n);
    if (!r) return 0;
    MATRIU *s = CreaMatriu(n, n);
    if (!s) {
        AlliberaMatriu(r);
        return 0;
    }
    // Each variance is tested alone because two negative ones have a positive product and would
    // pass the square root below unnoticed.
    for (int32_t j = 0; j < n; j++)
        if (c->Valors[j][j] < 0) {
            AlliberaMatriu(r);
            AlliberaMatriu(s);
            return 0;
        }
    int resultat = 1;
    for (int32_t j = 0; j < n; j++)
        for (int32_t k = 0; k < n; k++) {
            // The mirrored element lies in an earlier row, so it is already filled; rows must
            // therefore be processed in rising order.
            if (k < j)
                s->Valors[j][k] = s->Valors[k][j];
            else if (k == j)
                s->Valors[j][k] = 1.0;
            else {
                // Denominator of the correlation: variances 4 and 9 give 6, so a covariance of 3
                // becomes 0.5 in the next pass.
                s->Valors[j][k] = std::sqrt(c->Valors[j][j] * c->Valors[k][k]);
                // A denominator this close to 0 cannot be divided by. It is marked -1.0, a value
                // no square root gives, and the return code becomes 2.
                if (std::fabs(s->Valors[j][k]) <= FACTOR_TOLERANCIA * DBL_EPSILON) {
                    s->Valors[j][k] = -1.0;
                    resultat = 2;
                }
            }
        }
    for (int32_t j = 0; j < n; j++)
        for (int32_t k = 0; k < n; k++) {
            if (k < j)
                r->Valors[j][k] = r->Valors[k][j];
            else if (k == j)
                r->Valors[j][k] = 1.0;
            else
                r->Valors[j][k] = s->Valors[j][k] == -1.0 ? -9.99 : c->Valors[j][k] / s->Valors[j][k];
        }
    AlliberaMatriu(s);
    *correlacions = r;
    return resultat;
}
