// Row fetching: rows of a described result as fixed-length text rows, bound row-wise, in one block per
// query; the real width of every field measured from what was fetched.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/carac.h"
#include "general/llistcad.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"

namespace {

// Columns whose DBF type is '-' are not fetched: they get no binding, no indicator and no width.
// Vincula and PostProcessa must both apply this same test, or they would disagree on where each
// indicator lies.
bool PrenPartOdbcFiles(const CAMP_ODBC &c) { return TipusDBFDeTipusSQL(&c) != '-'; }

// Only these types can be fetched as UTF-16; numbers, dates and the rest are always asked for as
// narrow text.
bool EsColumnaTextOdbcFiles(const CAMP_ODBC &c)
{
    switch (c.TipusDadesSQL) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return true;
    default: return false;
    }
}

// Layout of one row in memory: narrow texts, padding, one indicator per fetched column, then the
// wide texts. All fields are in bytes.
struct Disposicio {
    uint32_t text = 0, indicadors = 0;
    size_t ample = 0;
    // The indicators start on an SQLLEN boundary, and so does every row; the wide texts follow them.
    size_t inici_indicadors() const { return (text + sizeof(SQLLEN) - 1) / sizeof(SQLLEN) * sizeof(SQLLEN); }
    // With 13 bytes of text, two 8-byte indicators and 22 bytes of wide text, the indicators start
    // at 16, the wide texts at 32, and the row takes 32 + 24 = 56 bytes. This length is also the
    // binding step given to the driver, so both must come from here.
    size_t fila() const { return inici_indicadors() + indicadors + (ample + sizeof(SQLLEN) - 1) / sizeof(SQLLEN) * sizeof(SQLLEN); }
};

// Places the wide texts of a table that fetches its text columns so, after the indicators.
bool DisposaAmple(TAULA_ODBC *t, Disposicio *d)
{
    // The sums are kept in 64 bits so that an oversized row is seen as such before its offsets are
    // narrowed to 32.
    uint64_t desp = (uint64_t)d->inici_indicadors() + d->indicadors, ample = 0;
    for (int32_t i = 0; i < t->ncamps; i++) {
        CAMP_ODBC &c = t->camp[i];
        // Zero marks a column fetched as narrow text, and later code tests exactly that, so
        // offsets from an earlier layout are cleared first.
        c.DesplacamentAmple = 0;
        if (!t->JocTextAmple || !PrenPartOdbcFiles(c) || !EsColumnaTextOdbcFiles(c)) continue;
        // Leaving early is enough: the sum is already over the limit, so the test after the loop
        // refuses the row.
        if (desp + ample > UINT32_MAX) break;
        c.DesplacamentAmple = (uint32_t)(desp + ample);
        // One more character is reserved for the terminator: a Display_Size of 10 takes 22 bytes
        // with 2-byte characters.
        ample += ((uint64_t)c.Display_Size + 1) * sizeof(SQLWCHAR);
    }
    // A row is addressed with 32-bit offsets: one that would not fit is refused, not wrapped.
    if (desp + ample + sizeof(SQLLEN) > UINT32_MAX) {
        MostraMissatgeError(FormataText("A row of %llu bytes is too large to be read.", (unsigned long long)(desp + ample)).c_str());
        return false;
    }
    d->ample = (size_t)ample;
    return true;
}

// Common steps 1 to 3: 1 go on, 0 stop with success (not a SELECT), -1 failure.
int Prepara(TAULA_ODBC *t, bool tipus_opcional, Disposicio *d, uint32_t *bytes_dades)
{
    if (!t) {
        MostraMissatgeErrorId(8040);
        return -1;
    }
    // The statement type must begin with SELECT, in any case. Callers passing tipus_opcional also
    // accept a table whose type was never set.
    if (!(tipus_opcional && !t->TipusTaula) && !(t->TipusTaula && _strnicmp(t->TipusTaula, "SELECT", 6) == 0)) {
        MostraMissatgeErrorId(9515, t->TipusTaula ? t->TipusTaula : "");
        return 0;
    }
    if (!t->camp) {
        MostraMissatgeErrorId(8040);
        return -1;
    }
    if (CalculaDesplacamentsFilaODBC(t, &d->text, &d->indicadors)) return -1;
    if (!DisposaAmple(t, d)) return -1;
    // The caller gets the width of the narrow texts alone, without padding, indicators or wide
    // texts, so it is not the distance between rows.
    if (bytes_dades) *bytes_dades = d->text;
    return 1;
}

// A refused attribute is shown and the work goes on; code that must stop on a refusal calls
// SQLSetStmtAttr itself.
void Atribut(SQLHSTMT s, SQLINTEGER atribut, SQLPOINTER valor)
{
    if (!CorrecteODBC(SQLSetStmtAttr(s, atribut, valor, 0))) MostraDiagnosticODBC(nullptr, nullptr, s);
}

// Binds every taking-part field into a row at base: false on a failure (a warning passes when allowed).
bool Vincula(SQLHSTMT s, TAULA_ODBC *t, char *base, const Disposicio &d, bool avis_acceptat)
{
    // Indicators are packed by fetched column, not by position: if the second of three columns is
    // skipped, the third uses the second slot. The column number given to the driver is still i +
    // 1, its place in the result.
    size_t indicador = d.inici_indicadors();
    for (int32_t i = 0; i < t->ncamps; i++) {
        CAMP_ODBC &c = t->camp[i];
        if (!PrenPartOdbcFiles(c)) continue;
        // Buffer lengths are in bytes and include the terminator, also for wide texts. The
        // addresses are those of the first row; with row-wise binding the driver adds the row
        // length for each following one.
        SQLRETURN r = c.DesplacamentAmple
                          ? SQLBindCol(s, (SQLUSMALLINT)(i + 1), SQL_C_WCHAR, base + c.DesplacamentAmple,
                                       (SQLLEN)(((size_t)c.Display_Size + 1) * sizeof(SQLWCHAR)), (SQLLEN *)(base + indicador))
                          : SQLBindCol(s, (SQLUSMALLINT)(i + 1), SQL_C_CHAR,
                                       base + c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles,
                                       (SQLLEN)c.Display_Size + 1, (SQLLEN *)(base + indicador));
        indicador += sizeof(SQLLEN);
        if (r == SQL_SUCCESS) continue;
        MostraDiagnosticODBC(nullptr, nullptr, s);
        if (!(r == SQL_SUCCESS_WITH_INFO && avis_acceptat)) return false;
    }
    return true;
}

// Common step 6 over n rows: nulls emptied, real widths grown and capped, accumulations set again.
void PostProcessa(TAULA_ODBC *t, char **files, size_t n, const Disposicio &d)
{
    for (size_t f = 0; f < n; f++) {
        size_t indicador = d.inici_indicadors();
        for (int32_t i = 0; i < t->ncamps; i++) {
            CAMP_ODBC &c = t->camp[i];
            if (!PrenPartOdbcFiles(c)) continue;
            SQLLEN l;
            // The indicator holds the value's length in bytes, or a negative code for a null or an
            // unknown length.
            memcpy(&l, files[f] + indicador, sizeof l);
            indicador += sizeof(SQLLEN);
            char *v = files[f] + c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
            if (c.DesplacamentAmple) {
                SQLWCHAR *w = (SQLWCHAR *)(files[f] + c.DesplacamentAmple);
                // The last reserved character is forced to zero, so the conversion below stops
                // inside the column whatever the driver wrote.
                w[c.Display_Size] = 0;
                if (l == SQL_NULL_DATA) w[0] = 0;
                // The row's text in the table's code page too; the wide text stays for whoever counts losses.
                std::string t8 = TextDeAmpleAJoc((const WCHAR *)w, t->JocTextAmple, nullptr);
                CopiaCadenaAcotada(v, t8.c_str(), (size_t)c.Display_Size + 1);
                // The wide length counted UTF-16 bytes; from here on the width that matters is
                // that of the converted text in the row. A null keeps its code so that the test
                // below still sees it.
                l = l == SQL_NULL_DATA ? l : (SQLLEN)strlen(v);
            }
            if (l == SQL_NULL_DATA || l == SQL_NO_TOTAL) v[0] = 0;
            else if (l > 0 && (uint64_t)l > c.AmpladaReal) c.AmpladaReal = l > (SQLLEN)UINT32_MAX ? UINT32_MAX : (uint32_t)l;
        }
    }
    // For a value that was cut, the driver reports the full length, so the measured width can
    // exceed the buffer: 35 in a column with a Display_Size of 20 is brought back to 20.
    for (int32_t i = 0; i < t->ncamps; i++)
        if (PrenPartOdbcFiles(t->camp[i]) && t->camp[i].AmpladaReal > t->camp[i].Display_Size)
            t->camp[i].AmpladaReal = t->camp[i].Display_Size;
    // Each field starts where the previous one ends, by real widths. From a first field at 0 with
    // widths 5 and 8, the third starts at 13, or at 15 counting terminators. Skipped columns add
    // nothing, and the first field keeps its own values.
    for (int32_t i = 1; i < t->ncamps; i++) {
        CAMP_ODBC &c = t->camp[i];
        const CAMP_ODBC &p = t->camp[i - 1];
        c.BytesAcumulats = p.BytesAcumulats;
        c.BytesAcumulatsAmbBarra0 = p.BytesAcumulatsAmbBarra0;
        if (PrenPartOdbcFiles(p)) {
            c.BytesAcumulats += p.AmpladaReal;
            c.BytesAcumulatsAmbBarra0 += p.AmpladaReal + 1;
        }
    }
}

// n rows of a row length, checked against the address space before anything is allocated.
bool MidaBloc(size_t n, size_t fila, size_t *mida)
{
    // Dividing instead of multiplying detects the overflow before it happens; a zero row length is
    // left out to avoid a division by zero.
    if (fila && n > SIZE_MAX / fila) {
        MostraErrorMancaMemoria();
        return false;
    }
    *mida = n * fila;
    return true;
}

// The stored message carries a %I64u mark, which is replaced by hand with the number instead of
// being passed through a formatting function.
void MostraNombreFilesInvalid(uint64_t n)
{
    std::string text = stb(0, 9533, IDIOMA_ACTUAL);
    size_t p = text.find("%I64u");
    if (p != std::string::npos) text.replace(p, 5, std::to_string(n));
    MostraMissatgeError(text.c_str());
}

} // namespace

void AlliberaFilesODBC(char **files) { AlliberaLlistaCadenesCompacta(files); }

// Gives a pointer into the row itself, valid only while the rows are; null when the column was
// fetched as narrow text or the arguments are out of range.
const SQLWCHAR *TextAmpleFilaODBC(const TAULA_ODBC *t, const char *fila, int32_t columna)
{
    if (!t || !fila || columna < 0 || columna >= t->ncamps || !t->camp[columna].DesplacamentAmple) return nullptr;
    return (const SQLWCHAR *)(fila + t->camp[columna].DesplacamentAmple);
}

// Reads one block of up to n rows and returns 1 on success, 0 on failure. Mode 99 reads the next
// block and 98 the first, both accepting an empty result; any other mode is passed on as an ODBC
// fetch orientation, where finding no rows is a failure.
int LlegeixBlocFilesODBC(SQLHSTMT s, TAULA_ODBC *t, char ***files, uint32_t n, uint16_t mode, SQLLEN offset,
                         uint32_t *n_llegides, uint16_t **estat_files, uint32_t *bytes_dades, uint8_t reutilitza,
                         size_t *mida_bloc)
{
    bool final_permes = mode == 98 || mode == 99, relectura = mode != 99;
    SQLSMALLINT orientacio = mode == 99 ? SQL_FETCH_NEXT : mode == 98 ? SQL_FETCH_FIRST : (SQLSMALLINT)mode;
    *n_llegides = 0;
    if (n == 0) {
        MostraNombreFilesInvalid(0);
        return 0;
    }
    Disposicio d;
    int p = Prepara(t, false, &d, bytes_dades);
    // A statement that is not a SELECT counts as success with no rows.
    if (p <= 0) return p == 0 ? 1 : 0;
    size_t mida = 0;
    if (!MidaBloc(n, d.fila(), &mida)) return 0;
    char *bloc = nullptr;
    bool propi = false;
    // A new block is reserved unless the caller asks for reuse and already has one; propi records
    // which case applies, and so who must free it on a failure.
    if (!reutilitza || !*files || !(*files)[0]) {
        bloc = (char *)calloc(mida ? mida : 1, 1);
        propi = true;
        if (reutilitza && mida_bloc) *mida_bloc = mida;
    } else if (mida_bloc && *mida_bloc < mida) {
        // If growing fails, the old block is still valid and stays in the caller's table.
        bloc = (char *)realloc((*files)[0], mida);
        if (bloc) {
            memset(bloc, 0, mida);
            (*files)[0] = bloc;
            *mida_bloc = mida;
        }
    } else {
        bloc = (*files)[0];
        memset(bloc, 0, mida_bloc ? *mida_bloc : mida);
    }
    if (!bloc) {
        MostraErrorMancaMemoria();
        return 0;
    }
    // Frees only a block reserved by this call: a reused one belongs to the caller, whose table
    // still points to it.
    auto allibera_propi = [&]() {
        if (propi) free(bloc);
    };
    Atribut(s, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)n);
    // Giving the row length here selects row-wise binding, where the same column of consecutive
    // rows lies that many bytes apart.
    Atribut(s, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(uintptr_t)d.fila());
    if (estat_files) {
        // The previous status array is released on each call, so the caller must pass null or an
        // array obtained from here.
        free(*estat_files);
        *estat_files = (uint16_t *)calloc(n, sizeof(uint16_t));
        if (!*estat_files) {
            allibera_propi();
            MostraErrorMancaMemoria();
            return 0;
        }
        Atribut(s, SQL_ATTR_ROW_STATUS_PTR, *estat_files);
    } else {
        Atribut(s, SQL_ATTR_ROW_STATUS_PTR, nullptr);
    }
    SQLULEN llegides = 0;
    Atribut(s, SQL_ATTR_ROWS_FETCHED_PTR, &llegides);
    if (!Vincula(s, t, bloc, d, true)) {
        allibera_propi();
        return 0;
    }
    SQLRETURN r = SQLFetchScroll(s, orientacio, offset);
    // The failure's diagnostic is taken before the next call on the statement clears it.
    const bool correcte = CorrecteODBC(r);
    if (!correcte && !(final_permes && r == SQL_NO_DATA)) MostraDiagnosticODBC(nullptr, nullptr, s);
    // The driver keeps the address of the local counter: forgotten before it goes out of scope.
    Atribut(s, SQL_ATTR_ROWS_FETCHED_PTR, nullptr);
    if (!correcte) {
        allibera_propi();
        return final_permes && r == SQL_NO_DATA ? 1 : 0;
    }
    if (llegides > n) llegides = n;
    if (llegides < n) {
        // A short block at either end is read again so that a full one is shown. With 25 rows in
        // blocks of 10, the third fetch brings only rows 21 to 25, so SQL_FETCH_LAST is asked for
        // and brings 16 to 25. The second call uses neither next nor prior, so this happens once
        // at most.
        if (relectura && (orientacio == SQL_FETCH_NEXT || orientacio == SQL_FETCH_PRIOR)) {
            if (propi) {
                free(bloc);
                if (estat_files) {
                    free(*estat_files);
                    *estat_files = nullptr;
                }
            }
            size_t nova_mida = 0;
            return LlegeixBlocFilesODBC(s, t, files, n, orientacio == SQL_FETCH_NEXT ? SQL_FETCH_LAST : SQL_FETCH_FIRST,
                                        0, n_llegides, estat_files, bytes_dades, reutilitza, &nova_mida);
        }
        if (estat_files && *estat_files && llegides) {
            uint16_t *curt = (uint16_t *)realloc(*estat_files, llegides * sizeof(uint16_t));
            if (curt) *estat_files = curt;
        }
    }
    if (propi) {
        size_t entrades = reutilitza ? std::max<size_t>(mida, 1) : std::max<size_t>(llegides, 1);
        char **taula = (char **)calloc(entrades, sizeof(char *));
        if (!taula) {
            free(bloc);
            MostraErrorMancaMemoria();
            return 0;
        }
        // The old table is always replaced, but its block is freed only without reuse; under
        // reuse, getting here means there was no block.
        if (*files) {
            if (!reutilitza) free((*files)[0]);
            free(*files);
        }
        *files = taula;
    }
    for (size_t f = 0; f < llegides; f++) (*files)[f] = bloc + f * d.fila();
    // Even without rows the first entry keeps the block, because that is where later calls and the
    // release look for it.
    if (!llegides) (*files)[0] = bloc;
    *n_llegides = (uint32_t)llegides;
    PostProcessa(t, *files, llegides, d);
    return 1;
}

int LlegeixFilesODBC(SQLHSTMT s, TAULA_ODBC *t, char ***files, uint32_t n, uint16_t mode, SQLLEN offset,
                     uint32_t *n_llegides, uint16_t **estat_files, uint32_t *bytes_dades)
{
    return LlegeixBlocFilesODBC(s, t, files, n, mode, offset, n_llegides, estat_files, bytes_dades, 0, nullptr);
}

// Reads the whole result and returns 0 on success, 1 on failure, the reverse of the block readers.
// With tolerant set, warnings are shown and accepted; otherwise a warning while preparing or
// binding stops the reading. *files must be null on entry.
int LlegeixTotesFilesODBC(SQLHSTMT s, TAULA_ODBC *t, char ***files, uint32_t *n_llegides, uint32_t *bytes_dades,
                          uint8_t tolerant)
{
    *n_llegides = 0;
    if (!files || *files) {
        MostraMissatgeErrorId(8040);
        return 1;
    }
    Disposicio d;
    int p = Prepara(t, true, &d, bytes_dades);
    if (p <= 0) return p == 0 ? 0 : 1;
    SQLRETURN r = SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
    if (!CorrecteODBC(r) || (r == SQL_SUCCESS_WITH_INFO && !tolerant)) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        if (!(r == SQL_SUCCESS_WITH_INFO && tolerant)) return 1;
    }
    // The driver writes every row at this fixed address, so the vector must not change size while
    // it is bound.
    std::vector<char> fila(d.fila());
    r = SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(uintptr_t)d.fila(), 0);
    if (r != SQL_SUCCESS) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        if (!(r == SQL_SUCCESS_WITH_INFO && tolerant)) return 1;
    }
    // An earlier block reading on the same statement may have left these pointers set; the driver
    // would write through them on each fetch.
    Atribut(s, SQL_ATTR_ROWS_FETCHED_PTR, nullptr);
    Atribut(s, SQL_ATTR_ROW_STATUS_PTR, nullptr);
    if (!Vincula(s, t, fila.data(), d, tolerant)) return 1;
    char *bloc = nullptr;
    char **taula = nullptr;
    size_t n = 0, capacitat = 0;
    auto allibera = [&]() {
        free(bloc);
        free(taula);
        *n_llegides = 0;
    };
    int resultat = 0;
    for (;;) {
        // Clearing the row first keeps the remains of a longer previous value from being copied
        // after a shorter one.
        std::fill(fila.begin(), fila.end(), 0);
        r = SQLFetchScroll(s, SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA) break;
        if (!CorrecteODBC(r)) {
            // A fetch that failed ends the reading as a failure: the rows read so far are not the table.
            MostraDiagnosticODBC(nullptr, nullptr, s);
            resultat = 1;
            break;
        }
        if (r == SQL_SUCCESS_WITH_INFO && tolerant) MostraDiagnosticODBC(nullptr, nullptr, s);
        if (n == capacitat) {
            // Grown geometrically: reading n rows costs time in proportion to n.
            size_t nova = capacitat ? capacitat * 2 : 16, mida = 0;
            if (!MidaBloc(nova, d.fila(), &mida)) {
                allibera();
                return 1;
            }
            char *b = (char *)realloc(bloc, mida);
            char **tb = b ? (char **)realloc(taula, nova * sizeof(char *)) : nullptr;
            // Each pointer is updated as soon as its own realloc succeeds: if the second one
            // fails, the first block has already moved, and allibera must free its new address.
            if (b) bloc = b;
            if (tb) taula = tb;
            if (!b || !tb) {
                allibera();
                MostraErrorMancaMemoria();
                return 1;
            }
            capacitat = nova;
        }
        // Rows are copied out of the bound buffer, so the destination can grow and move without
        // binding the columns again.
        memcpy(bloc + n * d.fila(), fila.data(), d.fila());
        n++;
        if (n > UINT32_MAX) break;
    }
    r = SQLFreeStmt(s, SQL_CLOSE);
    if (r != SQL_SUCCESS && (r != SQL_SUCCESS_WITH_INFO || tolerant)) MostraDiagnosticODBC(nullptr, nullptr, s);
    // The bound buffer is local to this function, so the statement has to forget it before
    // returning.
    SQLFreeStmt(s, SQL_UNBIND);
    if (resultat) {
        allibera();
        return 1;
    }
    if (n) {
        // The row pointers are set only now because each growth of the block could have moved it.
        // PostProcessa needs them, so it runs after.
        for (size_t f = 0; f < n; f++) taula[f] = bloc + f * d.fila();
        PostProcessa(t, taula, n, d);
        *files = taula;
    } else {
        // With no rows *files stays null and the call is still a success, so callers must go by
        // the count.
        free(bloc);
        free(taula);
    }
    *n_llegides = (uint32_t)n;
    return 0;
}

// Fetches mida_bloc rows at a time into a work area and gathers them in one block sized for total
// rows. Returns 1 on success and 0 on failure; *files must be null on entry, and total limits how
// many rows are stored.
int LlegeixFilesODBCPerBlocs(SQLHSTMT s, TAULA_ODBC *t, char ***files, uint32_t total, uint32_t mida_bloc,
                             uint32_t *n_llegides, uint32_t *bytes_dades)
{
    *n_llegides = 0;
    if (mida_bloc == 0) {
        MostraNombreFilesInvalid(0);
        return 0;
    }
    if (!files || *files) {
        MostraMissatgeErrorId(8040);
        return 0;
    }
    Disposicio d;
    int p = Prepara(t, true, &d, bytes_dades);
    if (p <= 0) return p == 0 ? 1 : 0;
    size_t mida_zona = 0, mida_total = 0;
    if (!MidaBloc(mida_bloc, d.fila(), &mida_zona) || !MidaBloc(total, d.fila(), &mida_total)) return 0;
    std::vector<char> zona;
    char *bloc = nullptr;
    char **taula = nullptr;
    try {
        zona.assign(mida_zona, 0);
    } catch (const std::bad_alloc &) {
    }
    // The counts are raised to at least 1 so that a total of zero still gets valid memory and a
    // first entry that holds the block.
    bloc = (char *)calloc(mida_total ? mida_total : 1, 1);
    taula = (char **)calloc(total ? total : 1, sizeof(char *));
    // When the work area could not be reserved the exception was swallowed and its size stayed at
    // zero, so comparing sizes is what reveals it.
    if (zona.size() != mida_zona || !bloc || !taula) {
        free(bloc);
        free(taula);
        MostraErrorMancaMemoria();
        return 0;
    }
    // All total entries get an address, including rows never reached, which stay zeroed; only the
    // first *n_llegides hold data.
    for (size_t f = 0; f < total; f++) taula[f] = bloc + f * d.fila();
    taula[0] = bloc;
    SQLULEN comptador = 0;
    Atribut(s, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)mida_bloc);
    Atribut(s, SQL_ATTR_ROWS_FETCHED_PTR, &comptador);
    Atribut(s, SQL_ATTR_ROW_STATUS_PTR, nullptr);
    Atribut(s, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(uintptr_t)d.fila());
    if (!Vincula(s, t, zona.data(), d, true)) {
        Atribut(s, SQL_ATTR_ROWS_FETCHED_PTR, nullptr);
        free(bloc);
        free(taula);
        return 0;
    }
    size_t llegides = 0;
    for (;;) {
        memset(zona.data(), 0, d.fila());
        SQLRETURN r = SQLFetchScroll(s, SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA) break;
        if (!CorrecteODBC(r)) {
            MostraDiagnosticODBC(nullptr, nullptr, s);
            break;
        }
        if (r == SQL_SUCCESS_WITH_INFO) MostraDiagnosticODBC(nullptr, nullptr, s);
        // The block holds the rows counted before: rows beyond them are not stored.
        size_t n = std::min<size_t>(comptador, total - llegides);
        memcpy(bloc + llegides * d.fila(), zona.data(), n * d.fila());
        llegides += n;
        // Stops once the promised rows are in, without another fetch: for a total of 25 and blocks
        // of 10, the copies are of 10, 10 and 5 rows.
        if (llegides == total) break;
    }
    // Both the counter and the work area are local, so the statement must drop their addresses
    // before they disappear.
    Atribut(s, SQL_ATTR_ROWS_FETCHED_PTR, nullptr);
    SQLFreeStmt(s, SQL_UNBIND);
    *files = taula;
    *n_llegides = (uint32_t)llegides;
    PostProcessa(t, taula, llegides, d);
    return 1;
}
