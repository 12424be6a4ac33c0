// Statements with bound parameters, their rows read column by column as text.
#include "odbc/odbc_parametres.h"

#include <cstring>
#include <vector>

#include "general/codipag.h"
#include "odbc/odbc_c.h"

namespace {

// One column of the current row, read in pieces so that no length is assumed.
bool LlegeixColumna(SQLHSTMT s, SQLUSMALLINT columna, std::string *valor)
{
    valor->clear();
    char bloc[4096];
    for (;;) {
        SQLLEN longitud = 0;
        // Repeated calls for one column continue where the last one stopped. A 5000-byte value
        // gives 4095 bytes first, then the remaining 905 with SQL_SUCCESS, which ends the loop.
        SQLRETURN r = SQLGetData(s, columna, SQL_C_CHAR, bloc, sizeof bloc, &longitud);
        if (r == SQL_NO_DATA) break;
        if (!CorrecteODBC(r)) return false;
        // A null column becomes an empty string, so callers cannot tell the two apart.
        if (longitud == SQL_NULL_DATA) break;
        // A piece that filled the buffer leaves its last byte to the terminator.
        size_t n = longitud == SQL_NO_TOTAL || longitud >= (SQLLEN)sizeof bloc ? sizeof bloc - 1 : (size_t)longitud;
        // The pieces are joined as they come and converted once at the end, because a multibyte
        // character may be split between two of them.
        valor->append(bloc, n);
        if (r == SQL_SUCCESS) break;
    }
    *valor = TextDelDriver(*valor);
    return true;
}

} // namespace

// Returns true with the rows in files, or false with files empty. A statement that yields no
// columns succeeds with no rows.
bool ExecutaConsultaAmbParametresODBC(BDODBC *bd, uint16_t i, const std::string &sql,
                                      const std::vector<std::string> &valors,
                                      std::vector<std::vector<std::string>> *files)
{
    files->clear();
    if (!bd || i >= bd->Num_Connec) return false;
    SQLHSTMT s = SQL_NULL_HSTMT;
    if (!CorrecteODBC(SQLAllocHandle(SQL_HANDLE_STMT, bd->connexions[i].connexio, &s))) {
        MostraDiagnosticODBC(nullptr, bd->connexions[i].connexio, nullptr);
        return false;
    }
    std::string text = TextAlDriver(sql);
    std::vector<std::string> enviats;
    // All the values are stored before any is bound: SQLBindParameter keeps the addresses, which
    // must stay valid and unmoved until SQLExecute reads them.
    for (const std::string &v : valors) enviats.push_back(TextAlDriver(v));
    std::vector<SQLLEN> indicadors(enviats.size(), SQL_NTS);
    bool ok = CorrecteODBC(SQLPrepare(s, (SQLCHAR *)text.c_str(), (SQLINTEGER)text.size()));
    for (size_t k = 0; ok && k < enviats.size(); k++)
        ok = CorrecteODBC(SQLBindParameter(s, (SQLUSMALLINT)(k + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                       enviats[k].empty() ? 1 : enviats[k].size(), 0, enviats[k].data(),
                                       (SQLLEN)enviats[k].size() + 1, &indicadors[k]));
    SQLSMALLINT columnes = 0;
    if (ok) {
        SQLRETURN r = SQLExecute(s);
        // SQL_NO_DATA is what an UPDATE or DELETE that touches no row returns, so it is not a
        // failure.
        ok = CorrecteODBC(r) || r == SQL_NO_DATA;
    }
    if (ok) ok = CorrecteODBC(SQLNumResultCols(s, &columnes));
    while (ok && columnes > 0) {
        SQLRETURN r = SQLFetch(s);
        if (r == SQL_NO_DATA) break;
        if (!CorrecteODBC(r)) {
            ok = false;
            break;
        }
        std::vector<std::string> fila((size_t)columnes);
        // Columns are read from left to right, the order many drivers require of SQLGetData.
        for (SQLSMALLINT c = 0; ok && c < columnes; c++) ok = LlegeixColumna(s, (SQLUSMALLINT)(c + 1), &fila[(size_t)c]);
        if (ok) files->push_back(std::move(fila));
    }
    if (!ok) {
        // The diagnostics belong to the statement, so they are shown before it is freed.
        MostraDiagnosticODBC(nullptr, nullptr, s);
        files->clear();
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
}

// Strips the outer quotes and turns doubled inner quotes into one: 'it''s' gives it's. Text
// without both outer quotes is returned as it is.
std::string ValorDeLiteralSQL(const char *literal)
{
    size_t n = strlen(literal);
    if (n < 2 || literal[0] != '\'' || literal[n - 1] != '\'') return literal;
    std::string v;
    for (size_t k = 1; k + 1 < n; k++) {
        v += literal[k];
        // The k + 2 < n test keeps the closing quote from being taken as the second of a pair.
        if (literal[k] == '\'' && k + 2 < n && literal[k + 1] == '\'') k++;
    }
    return v;
}
