// The tests' stand-in for an Oracle ODBC driver: a driver library that unixODBC loads like any other. Every
// call but the two that take SQL texts is psqlODBC's own (this library links it, so the driver manager finds
// its functions behind these two); SQLExecDirect and SQLPrepare rewrite the few Oracle-only forms of the
// texts (object methods and attributes of SDO_GEOMETRY, TABLE() over a collection, ROWNUM, ROWID) into calls
// of the functions and views that oracle_pg.sql makes in the PostGIS database, and hand the result on.
// Everything else of Oracle's SQL that the texts use (dictionary views, DUAL, MDSYS constructors,
// SDO_FILTER) exists under the same names in that database. A file named by TALVERA_ORACLE_PG_LOG gets
// each text received, so that a test can see which statements ran.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

using ExecDirectFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER);

void *Real(const char *name)
{
    static void *psql = dlopen(TALVERA_PSQLODBC, RTLD_LAZY | RTLD_NOLOAD);
    return psql ? dlsym(psql, name) : nullptr;
}

const char kIdent[] = R"((?:"(?:[^"]|"")*"|[A-Za-z_][A-Za-z0-9_$#]*))";

std::string Tradueix(const std::string &oracle)
{
    static const std::string id = kIdent;
    static const std::string col = "(KK\\." + id + ")";
    static const std::regex dims(col + "\\.Get_Dims\\(\\)", std::regex::icase);
    static const std::regex gtype(col + "\\.Get_GType\\(\\)", std::regex::icase);
    static const std::regex punt_ple(col + "\\.sdo_point IS NOT NULL", std::regex::icase);
    static const std::regex punt_xyz(col + "\\.sdo_point\\.([XYZ])\\b", std::regex::icase);
    static const std::regex elem(col + "\\.SDO_ELEM_INFO\\b", std::regex::icase);
    static const std::regex taula_fn("\\bTABLE\\(", std::regex::icase);
    static const std::regex taula_parentesi("from \\((" + id + "(?:\\." + id + ")?)\\) KK", std::regex::icase);
    static const std::regex rownum(" KK WHERE rownum<=1$", std::regex::icase);
    static const std::regex rowid_kk("KK\\.\"ROWID\"");
    static const std::regex rowid_ordre("ORDER BY \"ROWID\"");
    static const std::regex rowid_compte("COUNT\\(\"ROWID\"\\)");
    std::string s = oracle;
    s = std::regex_replace(s, dims, "sdo_get_dims($1)");
    s = std::regex_replace(s, gtype, "sdo_get_gtype($1)");
    s = std::regex_replace(s, punt_ple, "sdo_te_punt($1)");
    s = std::regex_replace(s, punt_xyz, "sdo_punt_$2($1)");
    s = std::regex_replace(s, elem, "sdo_elem_info($1)");
    s = std::regex_replace(s, taula_fn, "unnest(");
    s = std::regex_replace(s, taula_parentesi, "FROM $1 KK");
    s = std::regex_replace(s, rownum, " KK LIMIT 1");
    s = std::regex_replace(s, rowid_kk, "(KK.ctid::text)");
    s = std::regex_replace(s, rowid_ordre, "ORDER BY ctid");
    s = std::regex_replace(s, rowid_compte, "COUNT(*)");
    return s;
}

std::string Text(SQLCHAR *sql, SQLINTEGER n)
{
    if (!sql) return {};
    return n == SQL_NTS ? std::string((const char *)sql) : std::string((const char *)sql, (size_t)n);
}

void Registra(const std::string &rebut)
{
    const char *log = getenv("TALVERA_ORACLE_PG_LOG");
    if (!log || !*log) return;
    if (FILE *f = fopen(log, "a")) {
        fprintf(f, "%s\n", rebut.c_str());
        fclose(f);
    }
}

SQLRETURN Passa(const char *nom, SQLHSTMT s, SQLCHAR *sql, SQLINTEGER n)
{
    auto real = (ExecDirectFn)Real(nom);
    if (!real) return SQL_ERROR;
    std::string oracle = Text(sql, n);
    Registra(oracle);
    std::string pg = Tradueix(oracle);
    return real(s, (SQLCHAR *)pg.c_str(), SQL_NTS);
}

} // namespace

extern "C" __attribute__((visibility("default"))) SQLRETURN SQLExecDirect(SQLHSTMT s, SQLCHAR *sql, SQLINTEGER n)
{
    return Passa("SQLExecDirect", s, sql, n);
}

extern "C" __attribute__((visibility("default"))) SQLRETURN SQLPrepare(SQLHSTMT s, SQLCHAR *sql, SQLINTEGER n)
{
    return Passa("SQLPrepare", s, sql, n);
}
