// The ODBC base: environment, connections through file DSNs, statements, query slots and error reports.
#include "odbc/odbc_c.h"

#include <cstdlib>
#include <cstring>
#include <cctype>
#include <string>
#include <vector>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "odbc/odbc_cursor.h"
#ifndef _WIN32
#include "compat/paths.h"
#endif

// Process-wide hooks that TextAlDriver and TextDelDriver run texts through, outgoing and incoming.
// While one is null its texts pass unchanged; setting it affects every base, since neither is kept
// per connection.
GANXO_TEXT GanxoTextSortida = nullptr;
GANXO_TEXT GanxoTextEntrada = nullptr;

namespace {

const char kModulOdbcC[] = "..\\..\\..\\..\\..\\include\\odbc\\odbc_c";
// ConnectaFitxerDSN refuses a connection text of this many characters or more, so the longest one
// sent has 511. kMidaCompleta is the first size tried for the completed text, its terminator
// included.
const size_t kMidaConnexio = 512;
const size_t kMidaCompleta = 513;

// A connection-text value in braces, a closing brace doubled: it stays one value whatever it holds.
std::string ValorConnexio(const std::string &valor)
{
    // For example, a}b becomes {a}}b}: the doubled brace is read back as one, and the single one
    // at the end closes the value.
    std::string r = "{";
    for (char ch : valor) {
        r += ch;
        if (ch == '}') r += ch;
    }
    return r + "}";
}

// A value in braces only when it needs them: some drivers take the braces of a number as part of it.
std::string ValorConnexioSiCal(const std::string &valor)
{
    // Besides the separators, a blank at either end calls for braces, since it could be trimmed
    // from a bare value. "5432" stays as it is, while "a;b" becomes "{a;b}".
    bool cal = valor.find_first_of(";{}") != std::string::npos ||
               (!valor.empty() && (valor.front() == ' ' || valor.back() == ' '));
    return cal ? ValorConnexio(valor) : valor;
}

// The driver of a file DSN, its name and library in lower case ("name|library").
std::string DriverFitxerDSN(const char *dsn)
{
    // Both the name and the library are kept because the callers search for a fragment: a driver
    // registered under a name of the user's choosing is still recognised by its library. A name
    // without an entry in ODBCINST.INI gives "name|", and a DSN without a DRIVER key gives just
    // "|".
    char driver[512] = "";
    LlegeixCadenaINI("ODBC", "DRIVER", "", driver, sizeof driver, dsn);
    std::string nom = driver;
    if (nom.size() >= 2 && nom.front() == '{' && nom.back() == '}') nom = nom.substr(1, nom.size() - 2);
    char biblioteca[MAX_PATH] = "";
    if (!nom.empty())
        SQLGetPrivateProfileString(nom.c_str(), "Driver", "", biblioteca, sizeof biblioteca, "ODBCINST.INI");
    std::string tot = nom + "|" + biblioteca;
    for (char &ch : tot) ch = (char)tolower((unsigned char)ch);
    return tot;
}

// Whether the driver of a file DSN keeps a braced value whole. The SQLite driver splits its connection text
// on every ';', braces or not: a value holding one would add keys of its own there.
bool DriverRespectaClaus(const char *dsn) { return DriverFitxerDSN(dsn).find("sqlite") == std::string::npos; }

// psqlODBC keeps the braces of a user name as part of the name; it takes the name whole as a libpq
// option instead.
bool DriverPsqlODBC(const char *dsn) { return DriverFitxerDSN(dsn).find("psqlodbc") != std::string::npos; }

// The user as psqlODBC's libpq options: "pqopt={user='...'}", quoted for libpq, a closing brace doubled.
std::string UsuariOpcioLibpq(const std::string &usuari)
{
    // Two quotings are nested here: a backslash escapes for libpq, and a doubled brace for the
    // connection text. The user a}'b gives pqopt={user='a}}\'b'}; with the brace doubled and the
    // quote escaped.
    std::string r = "pqopt={user='";
    for (char ch : usuari) {
        if (ch == '\\' || ch == '\'') r += '\\';
        r += ch;
        if (ch == '}') r += ch;
    }
    return r + "'};";
}

// The keys of a file DSN's [ODBC] section as a connection text, values in braces where needed; the keys
// that name the user or the password are left out when the caller gives them. False when the file cannot
// be read.
bool ClausFitxerDSN(const char *dsn, bool usuari, bool contrasenya, std::string *text)
{
    std::vector<char> seccio(32768);
    DWORD necessaria = 0;
    DWORD n = LlegeixSeccioINI("ODBC", seccio.data(), (DWORD)seccio.size(), dsn, &necessaria);
    if (n == 0) return false;
    // The section comes as "key=value" strings, each ended by a zero byte, with an empty string
    // after the last. The test against n also stops the walk at the end of what was read.
    for (const char *p = seccio.data(); *p && p < seccio.data() + n; p += strlen(p) + 1) {
        std::string linia = p;
        size_t igual = linia.find('=');
        if (igual == std::string::npos || igual == 0) continue;
        std::string clau = linia.substr(0, igual), valor = linia.substr(igual + 1);
        std::string majuscules = clau;
        for (char &ch : majuscules) ch = (char)toupper((unsigned char)ch);
        // These two keys are directives about DSN files and not settings of the source: FILEDSN
        // would send the driver manager back to a file, which passing the keys is meant to avoid,
        // and SAVEFILE would have it write one.
        if (majuscules == "FILEDSN" || majuscules == "SAVEFILE") continue;
        // A user or password given by the caller replaces the file's, so the file's key is dropped
        // under each of its spellings. Otherwise the text would carry two values for the same
        // setting.
        if (usuari && (majuscules == "UID" || majuscules == "USER" || majuscules == "USERNAME")) continue;
        if (contrasenya && (majuscules == "PWD" || majuscules == "PASSWORD")) continue;
        // The file's own braces are taken off before the value is quoted again, so that "{a;b}"
        // ends as "{a;b}" and not as a braced value with braces inside.
        if (valor.size() >= 2 && valor.front() == '{' && valor.back() == '}') valor = valor.substr(1, valor.size() - 2);
        *text += clau + "=" + ValorConnexioSiCal(TextAlDriver(valor.c_str())) + ";";
    }
    // A section that was read but left no usable key also counts as a failure, because there would
    // be nothing to connect with.
    return !text->empty();
}

// Whether the DSN file keeps a password holding ';' or a brace: the driver manager hands a file's value on as
// it stands, unbraced, and the ';' ends it early. Such a file is passed by its keys, the password braced.
bool ContrasenyaFitxerDSNNoPortable(const char *dsn)
{
    // Only a password key decides the answer; the walk stops at the first one whose value, without
    // its outer braces, holds a separator. A missing or unreadable section gives false, and the
    // file is then passed by its name.
    std::vector<char> seccio(32768);
    DWORD necessaria = 0;
    DWORD n = LlegeixSeccioINI("ODBC", seccio.data(), (DWORD)seccio.size(), dsn, &necessaria);
    bool r = false;
    for (const char *p = seccio.data(); n && *p && p < seccio.data() + n && !r; p += strlen(p) + 1) {
        std::string linia = p;
        size_t igual = linia.find('=');
        if (igual == std::string::npos || igual == 0) continue;
        std::string clau = linia.substr(0, igual), valor = linia.substr(igual + 1);
        for (char &ch : clau) ch = (char)toupper((unsigned char)ch);
        while (!clau.empty() && clau.back() == ' ') clau.pop_back();
        if (clau != "PWD" && clau != "PASSWORD") continue;
        if (valor.size() >= 2 && valor.front() == '{' && valor.back() == '}') valor = valor.substr(1, valor.size() - 2);
        r = valor.find_first_of(";{}") != std::string::npos;
    }
    // The section was read whole and may hold the password, so the buffer is zeroed before its
    // memory is released. The pointer is volatile because plain writes to memory about to be freed
    // could be optimised away.
    volatile char *b = seccio.data();
    for (size_t k = 0; k < seccio.size(); k++) b[k] = 0;
    return r;
}

// Overwrites a text that held a password before its memory goes back to the heap.
struct EsborraEnSortir {
    // A reference, so the text must be declared before its eraser: locals are destroyed in reverse
    // order, and the erasing then runs while the string still exists. Only the buffer held at that
    // moment is zeroed; one abandoned earlier by a growing string is not reached.
    std::string &text;
    ~EsborraEnSortir()
    {
        volatile char *p = text.data();
        for (size_t k = 0; k < text.size(); k++) p[k] = 0;
    }
};

// Null and empty texts both give null without touching the flag. The flag is only ever set, so
// several calls can share it and be checked once at the end.
char *DuplicaSiNoBuit(const char *text, bool *error)
{
    if (!text || !*text) return nullptr;
    char *c = strdup(text);
    if (!c) *error = true;
    return c;
}

// Two nulls are equal, but a null and an empty text are not.
bool IgualsNull(const char *a, const char *b)
{
    if (!a || !b) return a == b;
    return strcmp(a, b) == 0;
}

char PrimerCaracter(const char *text) { return text ? text[0] : 0; }

// Gives the slot of connection i, or null after reporting a missing base or an index out of range.
// The pointer holds only until ConnectaFitxerDSN next grows the array, which may move it. The
// slot's own handle may still be null.
CONNEXIO_ODBC *Connexio(BDODBC *bd, uint16_t i)
{
    if (!bd) {
        MostraMissatgeErrorId(8040);
        return nullptr;
    }
    if (i >= bd->Num_Connec) {
        MostraMissatgeErrorId(9505);
        return nullptr;
    }
    return &bd->connexions[i];
}

// The driver's texts are walked as an array that starts at descripcio, as CopiaDriverODBC and
// ComparaDriverODBC also do. The struct must therefore keep its N_TEXTS_DRIVER_ODBC text pointers
// together, with descripcio first.
void AlliberaDriverODBC(DRIVER_ODBC *d)
{
    char **t = &d->descripcio;
    for (int k = 0; k < N_TEXTS_DRIVER_ODBC; k++) free(t[k]);
    memset(d, 0, sizeof *d);
}

// Frees what the slot owns apart from its ODBC handles and statement array. The pointers are left
// dangling, so the caller must clear the slot afterwards, as TancaConnexioODBC does.
void AlliberaTextsConnexio(CONNEXIO_ODBC *c)
{
    for (uint16_t t = 0; c->taules && t < c->NTaules; t++) AlliberaTaulaODBC(&c->taules[t]);
    free(c->taules);
    AlliberaTipusDadesODBC(c->TipusDades, c->NTipusDades);
    free(c->TipusDades);
    free(c->DB_Nom);
    free(c->DBMS_Nom);
    free(c->Usuari);
    free(c->SeparadorDecimal);
    free(c->SeparadorMilers);
}

// Reads one text of SQLGetInfo into a buffer of the given size; empty when the call fails.
std::string InfoTextOdbcC(BDODBC *bd, uint16_t i, SQLUSMALLINT tipus, size_t mida, bool *memoria)
{
    char *b = (char *)calloc(mida, 1);
    if (!b) {
        *memoria = true;
        return {};
    }
    SQLSMALLINT l = 0;
    std::string s;
    // SQLGetInfo takes the size as a signed 16-bit number, so a larger buffer is announced as
    // 32767 bytes instead of wrapping round to a negative size.
    if (DonaInfoConnexioODBC(bd, i, tipus, b, (SQLSMALLINT)(mida > 32767 ? 32767 : mida), &l))
        s = TextDelDriver(b);
    free(b);
    return s;
}

int CopiaConnexioODBC(CONNEXIO_ODBC *d, const CONNEXIO_ODBC *o)
{
    *d = *o;
    // The plain struct copy left the source's pointers here. They are cleared before anything can
    // fail, so the copy never owns the source's handles, statements or texts. A copied connection
    // is a description only: it is not connected.
    d->connexio = nullptr;
    d->NSentencies = 0;
    d->sentencies = nullptr;
    d->NTipusDades = 0;
    d->TipusDades = nullptr;
    d->taules = nullptr;
    d->NTaules = 0;
    d->DB_Nom = d->DBMS_Nom = d->Usuari = d->SeparadorDecimal = d->SeparadorMilers = nullptr;
    bool error = false;
    auto dup = [&](const char *t) -> char * {
        if (!t) return nullptr;
        char *c = strdup(t);
        if (!c) error = true;
        return c;
    };
    d->DB_Nom = dup(o->DB_Nom);
    d->DBMS_Nom = dup(o->DBMS_Nom);
    d->Usuari = dup(o->Usuari);
    d->SeparadorDecimal = dup(o->SeparadorDecimal);
    d->SeparadorMilers = dup(o->SeparadorMilers);
    if (error) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (o->NTaules && o->taules) {
        d->taules = (TAULA_ODBC *)calloc(o->NTaules, sizeof(TAULA_ODBC));
        if (!d->taules) {
            MostraErrorMancaMemoria();
            return 1;
        }
        for (uint16_t t = 0; t < o->NTaules; t++) {
            // The count goes up before the copy is made, so that a table whose copy stops halfway
            // is already counted and gets released with the connection.
            d->NTaules = (uint16_t)(t + 1);
            if (CopiaTaulaODBC(&d->taules[t], &o->taules[t])) return 1;
        }
    }
    return 0;
}

// Only the table description is copied. The rows read, the work buffer and the TaulaOrigen pointer
// stay null in the copy, which can describe its query but holds no results.
int CopiaConsultaSQL(CONSULTA_SQL *d, const CONSULTA_SQL *o)
{
    memset(d, 0, sizeof *d);
    if (!o->descripcio) return 0;
    d->descripcio = (TAULA_ODBC *)calloc(1, sizeof(TAULA_ODBC));
    if (!d->descripcio) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return CopiaTaulaODBC(d->descripcio, o->descripcio);
}

int CopiaDriverODBC(DRIVER_ODBC *d, const DRIVER_ODBC *o)
{
    memset(d, 0, sizeof *d);
    const char *const *src = &o->descripcio;
    char **dst = &d->descripcio;
    for (int k = 0; k < N_TEXTS_DRIVER_ODBC; k++) {
        if (!src[k]) continue;
        dst[k] = strdup(src[k]);
        if (!dst[k]) {
            MostraErrorMancaMemoria();
            return 1;
        }
    }
    return 0;
}

// Copies an array element by element into a new zeroed one; on a failure the count is what was copied.
template <typename T, typename N, typename F>
int CopiaVector(T **desti, N *n_desti, const T *origen, N n_origen, F copia)
{
    *desti = nullptr;
    *n_desti = 0;
    // The "<=" matters for the drivers, whose count is a signed number; with none, or without a
    // source array, the result is a null array and a zero count.
    if (n_origen <= 0 || !origen) return 0;
    *desti = (T *)calloc((size_t)n_origen, sizeof(T));
    if (!*desti) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (N k = 0; k < n_origen; k++) {
        *n_desti = (N)(k + 1);
        if (copia(&(*desti)[k], &origen[k])) {
            *n_desti = k;
            // the failed element still owns what it got
            return 1;
        }
    }
    return 0;
}

// Gives 0 for equal and 1 for different. Live handles, statements and the list of data types are
// not looked at, so an open connection can equal its unconnected copy.
int ComparaConnexioODBC(const CONNEXIO_ODBC *a, const CONNEXIO_ODBC *b, int flags)
{
    if (a->UsFitxer != b->UsFitxer || a->NTaules != b->NTaules || (!a->taules) != (!b->taules)) return 1;
    for (uint16_t t = 0; a->taules && t < a->NTaules; t++)
        if (ComparaTaulaODBC(&a->taules[t], &b->taules[t], flags)) return 1;
    if (strcmp(a->szNomFitxerDSN, b->szNomFitxerDSN) != 0 || !IgualsNull(a->DB_Nom, b->DB_Nom) ||
        !IgualsNull(a->DBMS_Nom, b->DBMS_Nom) || !IgualsNull(a->Usuari, b->Usuari))
        return 1;
    if (a->Versio_ODBC_suportada != b->Versio_ODBC_suportada || a->DelimitadorCampSQL != b->DelimitadorCampSQL)
        return 1;
    // Separators are compared by their first character, after checking that both are present or
    // both absent: "," and ", " count as equal, while a null and an empty one do not.
    if ((!a->SeparadorDecimal) != (!b->SeparadorDecimal) ||
        PrimerCaracter(a->SeparadorDecimal) != PrimerCaracter(b->SeparadorDecimal))
        return 1;
    if ((!a->SeparadorMilers) != (!b->SeparadorMilers) ||
        PrimerCaracter(a->SeparadorMilers) != PrimerCaracter(b->SeparadorMilers))
        return 1;
    return a->TipusCursor != b->TipusCursor ? 1 : 0;
}

int ComparaConsultaSQL(const CONSULTA_SQL *a, const CONSULTA_SQL *b, int flags)
{
    return ComparaTaulaODBC(a->descripcio, b->descripcio, flags);
}

// An environment for ODBC 3: its handle, or null after its diagnostics were shown.
SQLHENV CreaEntornODBC()
{
    SQLHENV entorn = nullptr;
    SQLRETURN r = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &entorn);
    // The version has to be declared before a connection is allocated on the environment; the
    // driver manager refuses the allocation otherwise.
    if (CorrecteODBC(r)) r = SQLSetEnvAttr(entorn, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(uintptr_t)SQL_OV_ODBC3, 0);
    if (CorrecteODBC(r)) return entorn;
    // The diagnostics belong to the handle, so they are read before it is freed.
    MostraDiagnosticODBC(entorn, nullptr, nullptr);
    if (entorn) SQLFreeHandle(SQL_HANDLE_ENV, entorn);
    return nullptr;
}

int ComparaDriverODBC(const DRIVER_ODBC *a, const DRIVER_ODBC *b)
{
    const char *const *p = &a->descripcio;
    const char *const *q = &b->descripcio;
    for (int k = 0; k < N_TEXTS_DRIVER_ODBC; k++)
        if (!IgualsNull(p[k], q[k])) return 1;
    return 0;
}

// One connection attempt on slot i (allocation to SQLDriverConnect); the driver's return code, or
// SQL_ERROR after a report.
SQLRETURN IntentaConnexio(BDODBC *bd, uint16_t i, const std::string &text, HWND propietari, char *completa,
                          SQLSMALLINT mida, SQLSMALLINT *necessaria)
{
    // On failure the slot tells the caller who reports. A null connexio means that the allocation
    // failed and was already reported here; a handle still in place means that the driver refused
    // the connection and its diagnostics can still be read from it.
    CONNEXIO_ODBC *c = &bd->connexions[i];
    SQLRETURN r = SQLAllocHandle(SQL_HANDLE_DBC, bd->entorn, &c->connexio);
    if (r == SQL_SUCCESS_WITH_INFO) MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
    else if (r != SQL_SUCCESS) {
        MostraCodiRetornODBC(r);
        MostraDiagnosticODBC(bd->entorn, nullptr, nullptr);
        c->connexio = nullptr;
        return SQL_ERROR;
    }
    // This comes before SQLDriverConnect because ODBC accepts the choice of cursor library only on
    // a handle that is not yet connected.
    EstableixBibliotecaCursorsODBC(bd, i);
    return SQLDriverConnect(c->connexio, (SQLHWND)propietari, (SQLCHAR *)text.c_str(), SQL_NTS,
                            (SQLCHAR *)completa, mida, necessaria, SQL_DRIVER_COMPLETE);
}

} // namespace

// The driver manager opens files itself, without the platform layer that translates paths for the
// rest of the program, so on Linux the path is converted here. Null gives an empty text.
std::string CamiPerAODBC(const char *cami)
{
#ifdef _WIN32
    return cami ? cami : "";
#else
    return cami ? compat::LinuxPath(cami) : "";
#endif
}

// ---- Base ----------------------------------------------------------------------------------------------

BOOL CreaBDODBC(BDODBC **bd)
{
    // The caller's pointer must be null on entry: a base already there is reported and left
    // untouched. On success the caller owns the new one and releases it with AlliberaBDODBC.
    if (*bd) {
        MostraMissatgeErrorId(9507);
        return FALSE;
    }
    BDODBC *b = (BDODBC *)calloc(1, sizeof(BDODBC));
    if (!b) {
        MostraErrorMancaMemoria();
        return FALSE;
    }
    b->entorn = CreaEntornODBC();
    if (!b->entorn) {
        free(b);
        return FALSE;
    }
    DeclaraDescriptorODBC();
    *bd = b;
    return TRUE;
}

int ObreConnexioODBC(BDODBC **bd, const char *dsn, const char *usuari, const char *contrasenya, char **completa,
                     uint8_t flag, HWND propietari, const char *atributs)
{
    // Returns 0 when connected and 1 on failure. A failure at this point leaves the caller's base
    // as it was; any later one releases the new base and sets the pointer back to null.
    if (!CreaBDODBC(bd)) return 1;
    std::string absolut = dsn ? dsn : "";
    char cami[MAX_PATH] = "";
    if (dsn && DonaCamiAbsolut(cami, dsn) && *cami) absolut = cami;

    // The connection is made from the DSN's own folder, so that relative paths inside the file are
    // resolved against it. The DSN path was made absolute beforehand, since a relative one would
    // no longer lead to the file after the change.
    char actual[MAX_PATH] = "";
    bool restaura = DonaDirectoriActual(sizeof actual, actual) > 0;
    const char *carpeta = DonaDirectoriFitxer(absolut.c_str()); // a static buffer
    if (carpeta && *carpeta) CanviaDirectoriActual(carpeta);

    BOOL connectat = ConnectaFitxerDSN(*bd, absolut.c_str(), usuari, contrasenya, completa, flag, propietari, atributs);
    // The directory belongs to the whole process, so it is put back whether or not the connection
    // succeeded, and before the steps that may return.
    if (restaura) CanviaDirectoriActual(actual);

    // An opened base is one that is connected, passes the version check and has a first statement:
    // 0xFFFF asks for a slot at the end, which in a new connection is slot 0.
    if (connectat && ComprovaVersionsODBC((*bd)->connexions[0].connexio) && ReservaSentenciaODBC(*bd, 0, 0xFFFF, nullptr))
        return 0;
    AlliberaBDODBC(*bd);
    *bd = nullptr;
    return 1;
}

void AlliberaBDODBC(BDODBC *bd)
{
    if (!bd) return;
    // Connections go before the environment because ODBC does not free an environment that still
    // has connection handles. The count drops only after the close, since Connexio refuses an
    // index that is not below it.
    while (bd->Num_Connec > 0) {
        TancaConnexioODBC(bd, (uint16_t)(bd->Num_Connec - 1));
        bd->Num_Connec--;
    }
    free(bd->connexions);
    if (bd->entorn && !CorrecteODBC(SQLFreeHandle(SQL_HANDLE_ENV, bd->entorn)))
        MostraDiagnosticODBC(bd->entorn, nullptr, nullptr);
    AlliberaConsultesSQL(bd);
    for (int16_t d = 0; bd->drivers && d < bd->NDrivers; d++) AlliberaDriverODBC(&bd->drivers[d]);
    free(bd->drivers);
    free(bd);
}

int CopiaBDODBC(BDODBC *desti, const BDODBC *origen)
{
    *desti = *origen;
    // The environment stays with the source. A copy has none, so ConnectaFitxerDSN refuses to
    // connect it (9502) and AlliberaBDODBC has no handle to free for it.
    desti->entorn = nullptr;
    uint16_t nc = 0;
    int r = CopiaVector(&desti->connexions, &nc, origen->connexions, origen->Num_Connec, CopiaConnexioODBC);
    desti->Num_Connec = nc;
    if (r) return 1;
    uint32_t nq = 0;
    r = CopiaVector(&desti->consultes, &nq, origen->consultes, origen->NConsultesSQL, CopiaConsultaSQL);
    desti->NConsultesSQL = nq;
    if (r) return 1;
    int16_t nd = 0;
    r = CopiaVector(&desti->drivers, &nd, origen->drivers, origen->NDrivers, CopiaDriverODBC);
    desti->NDrivers = nd;
    return r;
}

// Gives 0 for equal and 1 for different; two null bases are equal. Elements are compared by
// position, so the same connections or queries in another order count as different. The
// environment handle takes no part.
int ComparaBDODBC(const BDODBC *a, const BDODBC *b, int flags)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (a->Num_Connec != b->Num_Connec || (!a->connexions) != (!b->connexions)) return 1;
    for (uint16_t i = 0; a->connexions && i < a->Num_Connec; i++)
        if (ComparaConnexioODBC(&a->connexions[i], &b->connexions[i], flags)) return 1;
    if (a->NConsultesSQL != b->NConsultesSQL || (!a->consultes) != (!b->consultes)) return 1;
    for (uint32_t k = 0; a->consultes && k < a->NConsultesSQL; k++)
        if (ComparaConsultaSQL(&a->consultes[k], &b->consultes[k], flags)) return 1;
    if (a->NDrivers != b->NDrivers || (!a->drivers) != (!b->drivers)) return 1;
    for (int16_t d = 0; a->drivers && d < a->NDrivers; d++)
        if (ComparaDriverODBC(&a->drivers[d], &b->drivers[d])) return 1;
    return 0;
}

// ---- ODBC sources as a kind of table -------------------------------------------------------------------

void DeclaraDescriptorODBC(void)
{
    using Operacions = OperacionsDescriptorDe<BDODBC, AlliberaBDODBC, CopiaBDODBC, ComparaBDODBC, 0xFF>;
    DeclaraOperacionsDescriptorBD(BD_ODBC, &Operacions::operacions);
}

// ---- Connections ---------------------------------------------------------------------------------------

BOOL ConnectaFitxerDSN(BDODBC *bd, const char *dsn, const char *usuari, const char *contrasenya, char **completa,
                       uint8_t flag, HWND propietari, const char *atributs)
{
    if (!bd) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    if (!bd->entorn) {
        MostraMissatgeErrorId(9502);
        return FALSE;
    }
    SQLSMALLINT mida = 0;
    // With flag 1 the caller receives the completed connection text in *completa, a block to be
    // released with free. The pointer must come in null, or the text it already held would be
    // lost.
    if (flag == 1) {
        if (!completa || *completa) {
            MostraMissatgeErrorId(486, 2695L, kModulOdbcC);
            return FALSE;
        }
        *completa = (char *)calloc(kMidaCompleta, 1);
        if (!*completa) {
            MostraErrorMancaMemoria();
            return FALSE;
        }
        mida = (SQLSMALLINT)kMidaCompleta;
    }
    std::string cami = dsn ? dsn : "";
    // The path is later copied with its terminator into the slot, so it must be shorter than
    // MAX_PATH. It is refused before a slot is added.
    if (cami.size() >= MAX_PATH) {
        MostraMissatgeErrorId(486, (long)__LINE__, kModulOdbcC);
        return FALSE;
    }
    // A path, user or password goes into the text as one braced value, a closing brace doubled. The driver
    // manager rebuilds the text of a file DSN for the driver without the braces (the SQLite driver, besides,
    // splits its part on ';' whatever the braces say): a path holding ';' or a brace is refused, and a user or
    // password holding one is passed with the DSN's own keys instead of the DSN (no brace is lost then);
    // psqlODBC keeps the braces of a user name as part of it, so there the user goes as a libpq option. The
    // checks are made on the values as the driver gets them.
    std::string cami_driver = TextAlDriver(CamiPerAODBC(cami.c_str()).c_str());
    std::string usuari_driver = TextAlDriver(usuari), contrasenya_driver = TextAlDriver(contrasenya);
    EsborraEnSortir esborra_contrasenya{contrasenya_driver};
    auto Portable = [](const std::string &v) { return v.find_first_of(";{}") == std::string::npos; };
    if (!Portable(cami_driver)) {
        MostraMissatgeError(FormataText("The path '%s' holds a ';' or a brace, which cannot be passed to the "
                                        "driver.", cami.c_str()).c_str());
        return FALSE;
    }
    bool claus_usuari = (usuari && !Portable(usuari_driver)) || (contrasenya && !Portable(contrasenya_driver));
#ifdef _WIN32
    bool extensio_dsn = true;
#else
    // unixODBC reads a file DSN only under a name that ends in ".dsn" exactly (it appends one to any other):
    // a file whose extension is ".DSN" in another case is passed by its keys.
    bool extensio_dsn = cami_driver.size() >= 4 && cami_driver.compare(cami_driver.size() - 4, 4, ".dsn") == 0;
#endif
    // The file is replaced by its keys in three cases: a given user or password with a separator
    // in it, an extension that unixODBC would not accept, or such a password inside the file. The
    // last is looked for only when the caller gives no password, because a given one replaces it.
    bool claus_dsn = claus_usuari || !extensio_dsn || (!contrasenya && ContrasenyaFitxerDSNNoPortable(cami.c_str()));
    std::string claus;
    EsborraEnSortir esborra_claus{claus}; // may hold the file's password
    if (claus_dsn && !ClausFitxerDSN(cami.c_str(), usuari != nullptr, contrasenya != nullptr, &claus)) {
        MostraMissatgeErrorId(3, cami.c_str());
        return FALSE;
    }
    // Only the caller's own values are checked here. Sending the keys rescues them only if the
    // driver honours braces, so with a driver that does not the connection is refused.
    if (claus_usuari && !DriverRespectaClaus(cami.c_str())) {
        MostraMissatgeError("The user name or the password holds a ';' or a brace, which cannot be passed to "
                            "the driver.");
        return FALSE;
    }
    // Reserved whole, and the password appended in place: no copy of it is left in freed memory.
    std::string text;
    text.reserve(kMidaConnexio + claus.size() + cami_driver.size() + 2 * usuari_driver.size() +
                 2 * contrasenya_driver.size() + (atributs ? strlen(atributs) : 0));
    EsborraEnSortir esborra_text{text};
    text += claus_dsn ? claus : "FILEDSN=" + ValorConnexio(cami_driver) + ";";
    // There are three forms for the user. Next to a FILEDSN it is always braced; next to the
    // file's keys only when needed, so "anna" goes as UID=anna; and for psqlODBC a name with a
    // separator goes through pqopt.
    if (usuari && claus_dsn && !Portable(usuari_driver) && DriverPsqlODBC(cami.c_str()))
        text += UsuariOpcioLibpq(usuari_driver);
    else if (usuari)
        text += "UID=" + (claus_dsn ? ValorConnexioSiCal(usuari_driver) : ValorConnexio(usuari_driver)) + ";";
    if (contrasenya) {
        text += "PWD={";
        for (char ch : contrasenya_driver) {
            text += ch;
            if (ch == '}') text += ch;
        }
        text += "};";
    }
    if (atributs) text += atributs;
    // The limit applies to the finished text, so added braces, doubled characters, the file's keys
    // and the extra attributes all count towards it.
    if (text.size() >= kMidaConnexio) {
        // Nothing of the text is shown: it holds the password.
        MostraMissatgeErrorId(486, (long)__LINE__, kModulOdbcC);
        return FALSE;
    }

    // Growing the array may move it, so pointers to earlier slots taken before this call must not
    // be used after it.
    CONNEXIO_ODBC *nou = (CONNEXIO_ODBC *)realloc(bd->connexions, (bd->Num_Connec + 1u) * sizeof(CONNEXIO_ODBC));
    if (!nou) {
        MostraErrorMancaMemoria();
        return FALSE;
    }
    bd->connexions = nou;
    // The slot is counted from here on, before the attempt. If the connection fails it stays in
    // the array, cleared or partly filled, until AlliberaBDODBC releases it with the others.
    uint16_t i = bd->Num_Connec++;
    CONNEXIO_ODBC *c = &bd->connexions[i];
    memset(c, 0, sizeof *c);
    memcpy(c->szNomFitxerDSN, cami.c_str(), cami.size() + 1);
    if (!propietari) propietari = GetForegroundWindow();

    SQLSMALLINT necessaria = 0;
    SQLRETURN r = IntentaConnexio(bd, i, text, propietari, flag == 1 ? *completa : nullptr, mida, &necessaria);
    // The driver gives the full length without the terminator, so a length equal to the buffer
    // size already means a cut text. In 513 bytes a text of 512 fits; one of 600 gets a buffer of
    // 601 and a second connection that fills it.
    if (CorrecteODBC(r) && flag == 1 && necessaria >= mida) {
        char *gran = (char *)realloc(*completa, (size_t)necessaria + 1);
        if (!gran) {
            free(*completa);
            *completa = nullptr;
            MostraErrorMancaMemoria();
            return FALSE;
        }
        *completa = gran;
        // TancaConnexioODBC clears the whole slot, the DSN path included, so the path is set aside
        // and put back before connecting again in the same slot.
        char desa[MAX_PATH];
        memcpy(desa, c->szNomFitxerDSN, sizeof desa);
        if (!TancaConnexioODBC(bd, i)) {
            free(*completa);
            *completa = nullptr;
            return FALSE;
        }
        memcpy(c->szNomFitxerDSN, desa, sizeof desa);
        mida = (SQLSMALLINT)(necessaria + 1);
        r = IntentaConnexio(bd, i, text, propietari, *completa, mida, &necessaria);
    }
    if (!CorrecteODBC(r)) {
        // A null handle means that IntentaConnexio has already reported the failure. Otherwise the
        // diagnostics are read before the handle that holds them is freed.
        if (c->connexio) {
            MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
            SQLFreeHandle(SQL_HANDLE_DBC, c->connexio);
            c->connexio = nullptr;
        }
        return FALSE;
    }
    if (!LlegeixInfoConnexioODBC(bd, i)) return FALSE;
    char quote[70] = "";
    SQLSMALLINT l = 0;
    // The double quote of standard SQL stays when the driver gives no answer or an empty one.
    c->DelimitadorCampSQL = '"';
    if (CorrecteODBC(SQLGetInfo(c->connexio, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &l)) && quote[0] != 0)
        c->DelimitadorCampSQL = quote[0];
    return TRUE;
}

BOOL DonaInfoConnexioODBC(BDODBC *bd, uint16_t i, SQLUSMALLINT tipus, SQLPOINTER buffer, SQLSMALLINT mida,
                          SQLSMALLINT *longitud)
{
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return FALSE;
    // For this item only the first character is written, without a terminator, so the caller may
    // pass the address of a single char. The driver's answer goes to a local buffer first, since
    // it is a text and would overrun that char.
    if (tipus == SQL_IDENTIFIER_QUOTE_CHAR) {
        char q[70] = "";
        if (!CorrecteODBC(SQLGetInfo(c->connexio, tipus, q, sizeof q, longitud))) return FALSE;
        if (buffer && mida > 0) *(char *)buffer = q[0];
        return TRUE;
    }
    SQLRETURN r = SQLGetInfo(c->connexio, tipus, buffer, mida, longitud);
    // A success with information, such as a text cut to fit the buffer, is reported and still
    // returns TRUE: the buffer then holds what fitted.
    if (r == SQL_SUCCESS) return TRUE;
    MostraCodiRetornODBC(r);
    MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
    return r == SQL_SUCCESS_WITH_INFO;
}

BOOL LlegeixInfoConnexioODBC(BDODBC *bd, uint16_t i)
{
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return FALSE;
    // One flag gathers the memory failures of all three texts. A text that the driver does not
    // give leaves its field null and is no failure; only lack of memory makes the call return
    // FALSE.
    bool memoria = false;
    std::string dbms = InfoTextOdbcC(bd, i, SQL_DBMS_NAME, MAX_PATH, &memoria);
    if (!dbms.empty()) c->DBMS_Nom = DuplicaSiNoBuit(dbms.c_str(), &memoria);

    SQLUSMALLINT n = 0;
    SQLSMALLINT l = 0;
    size_t mida = MAX_PATH;
    // The driver states the longest name it allows, without the terminator: 63 gives a buffer of
    // 64. Zero means no limit or an unknown one, and MAX_PATH is kept.
    if (DonaInfoConnexioODBC(bd, i, SQL_MAX_CATALOG_NAME_LEN, &n, sizeof n, &l) && n) mida = n + 1u;
    std::string db = InfoTextOdbcC(bd, i, SQL_DATABASE_NAME, mida, &memoria);
    if (!db.empty()) c->DB_Nom = DuplicaSiNoBuit(db.c_str(), &memoria);

    n = 0;
    mida = MAX_PATH;
    if (DonaInfoConnexioODBC(bd, i, SQL_MAX_USER_NAME_LEN, &n, sizeof n, &l) && n) mida = n + 1u;
    std::string usuari = InfoTextOdbcC(bd, i, SQL_USER_NAME, mida, &memoria);
    if (!usuari.empty()) c->Usuari = DuplicaSiNoBuit(usuari.c_str(), &memoria);
    if (memoria) {
        MostraErrorMancaMemoria();
        return FALSE;
    }
    return TRUE;
}

int IniciaTransaccioODBC(BDODBC *bd, uint16_t i)
{
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return 1;
    // ODBC has no call to begin a transaction: with autocommit off, the next statement opens one.
    // It lasts until AcabaTransaccioODBC, which also turns autocommit on again.
    if (!CorrecteODBC(SQLSetConnectAttr(c->connexio, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0))) {
        MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
        return 1;
    }
    return 0;
}

// Connection keys in the form the atributs argument takes, each ended by ';' because that text is
// appended as it stands. UseDeclareFetch and Fetch are psqlODBC's, to bring rows through a cursor
// 1000 at a time; StepAPI is the SQLite driver's, to step through them.
const char AtributsCursorContinuODBC[] = "UseDeclareFetch=1;Fetch=1000;StepAPI=1;";

namespace {

// How a consistent read was begun. IniciaLecturaConsistentODBC returns one of these, and the
// caller hands it back to AcabaLecturaConsistentODBC, which must end the transaction by the same
// means.
enum { kSenseTransaccio = 0, kTransaccioODBC = 1, kTransaccioSQLite = 2 };

// Runs on a statement of its own, freed at once and never entered in c->sentencies, so the slots
// reserved by the callers keep their indexes.
bool ExecutaSQLOdbcC(CONNEXIO_ODBC *c, const char *sql)
{
    SQLHSTMT s = nullptr;
    if (!CorrecteODBC(SQLAllocHandle(SQL_HANDLE_STMT, c->connexio, &s))) return false;
    bool ok = CorrecteODBC(SQLExecDirect(s, (SQLCHAR *)sql, SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
}

} // namespace

int IniciaLecturaConsistentODBC(BDODBC *bd, uint16_t i)
{
    // Failing to begin is not an error for the caller: the result is then kSenseTransaccio, and
    // the rows can still be read, only without a transaction around them.
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return kSenseTransaccio;
    // The SQLite driver gathers a whole result in memory while its own transaction is open; SQLite's
    // transaction begun in SQL leaves it stepping through the rows.
    if (EsDBMSODBC(c, "SQLite")) return ExecutaSQLOdbcC(c, "BEGIN") ? kTransaccioSQLite : kSenseTransaccio;
    SQLUSMALLINT capacitat = SQL_TC_NONE;
    SQLUINTEGER opcions = 0;
    if (!CorrecteODBC(SQLGetInfo(c->connexio, SQL_TXN_CAPABLE, &capacitat, sizeof capacitat, nullptr)) ||
        capacitat == SQL_TC_NONE)
        return kSenseTransaccio;
    // The isolation is set before the transaction begins; a driver that refuses it keeps its own, which a
    // transaction of its still holds together.
    if (CorrecteODBC(SQLGetInfo(c->connexio, SQL_TXN_ISOLATION_OPTION, &opcions, sizeof opcions, nullptr))) {
        // Repeatable read is preferred, and serializable is taken only when it is missing. Options
        // 15 (all four levels) choose repeatable read, 10 (read committed and serializable) choose
        // serializable, and 2 leaves the driver's own level.
        SQLUINTEGER nivell = (opcions & SQL_TXN_REPEATABLE_READ) ? SQL_TXN_REPEATABLE_READ
                             : (opcions & SQL_TXN_SERIALIZABLE) ? SQL_TXN_SERIALIZABLE
                                                                 : 0;
        if (nivell) SQLSetConnectAttr(c->connexio, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)(uintptr_t)nivell, 0);
    }
    return CorrecteODBC(SQLSetConnectAttr(c->connexio, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0))
               ? kTransaccioODBC
               : kSenseTransaccio;
}

void AcabaLecturaConsistentODBC(BDODBC *bd, uint16_t i, int manera)
{
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return;
    // What was read is committed, as the statements would have been one by one.
    if (manera == kTransaccioSQLite && !ExecutaSQLOdbcC(c, "COMMIT")) MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
    if (manera == kTransaccioODBC) AcabaTransaccioODBC(bd, i, SQL_COMMIT);
}

int AcabaTransaccioODBC(BDODBC *bd, uint16_t i, SQLSMALLINT final)
{
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return 1;
    // The transaction is ended before autocommit returns, because turning autocommit on commits
    // whatever is open and would defeat a rollback. If ending it fails, the second call is not
    // made and autocommit stays off.
    if (!CorrecteODBC(SQLEndTran(SQL_HANDLE_DBC, c->connexio, final)) ||
        !CorrecteODBC(SQLSetConnectAttr(c->connexio, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0))) {
        MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
        return 1;
    }
    return 0;
}

BOOL TancaConnexioODBC(BDODBC *bd, uint16_t i)
{
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return FALSE;
    // Statements are freed before the disconnection, from last to first, lowering the count as
    // they go. If one fails, the function returns with the connection still open and the count
    // covering just the statements that remain. Slots already emptied by AlliberaSentenciaODBC are
    // passed over.
    while (c->NSentencies > 0) {
        SQLHSTMT s = c->sentencies[c->NSentencies - 1];
        if (s && !CorrecteODBC(SQLFreeHandle(SQL_HANDLE_STMT, s))) {
            MostraDiagnosticODBC(nullptr, nullptr, s);
            return FALSE;
        }
        c->NSentencies--;
    }
    free(c->sentencies);
    c->sentencies = nullptr;
    if (c->connexio) {
        if (!CorrecteODBC(SQLDisconnect(c->connexio))) MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
        if (!CorrecteODBC(SQLFreeHandle(SQL_HANDLE_DBC, c->connexio))) MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
        c->connexio = nullptr;
    }
    AlliberaTextsConnexio(c);
    // The slot stays in the array, zeroed, and Num_Connec does not change: AlliberaBDODBC lowers
    // it itself, and ConnectaFitxerDSN reuses the slot for its second attempt.
    memset(c, 0, sizeof *c);
    return TRUE;
}

// ---- Statements ----------------------------------------------------------------------------------------

BOOL ReservaSentenciaODBC(BDODBC *bd, uint16_t i, uint16_t j, uint16_t *j_out)
{
    if (!bd) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    if (i >= bd->Num_Connec || !bd->connexions[i].connexio) {
        MostraMissatgeErrorId(9503);
        return FALSE;
    }
    CONNEXIO_ODBC *c = &bd->connexions[i];
    // With 3 slots, an index of 3 or 0xFFFF adds slot 3; an index of 1 refills slot 1, but only if
    // its statement was dropped (9504 otherwise); and 5 is refused with 9506, since it would leave
    // a gap.
    if (j == 0xFFFF || j == c->NSentencies) {
        // The count stops at 0xFFFE, so the last index is 0xFFFD and 0xFFFF can never be a real
        // slot: it stays free to mean "at the end".
        if (c->NSentencies == 0xFFFE) {
            MostraMissatgeErrorId(9509);
            return FALSE;
        }
        SQLHSTMT *nou = (SQLHSTMT *)realloc(c->sentencies, (c->NSentencies + 1u) * sizeof(SQLHSTMT));
        if (!nou) {
            MostraErrorMancaMemoria();
            return FALSE;
        }
        c->sentencies = nou;
        j = c->NSentencies;
        c->sentencies[j] = nullptr;
        if (!CorrecteODBC(SQLAllocHandle(SQL_HANDLE_STMT, c->connexio, &c->sentencies[j]))) {
            MostraMissatgeErrorId(9509);
            MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
            return FALSE; // the array keeps its count: the new slot was never counted
        }
        c->NSentencies++;
        EstableixAtributsCursorODBC(c->connexio, c->sentencies[j], c);
    } else if (j < c->NSentencies) {
        if (c->sentencies[j]) {
            MostraMissatgeErrorId(9504);
            return FALSE;
        }
        if (!CorrecteODBC(SQLAllocHandle(SQL_HANDLE_STMT, c->connexio, &c->sentencies[j]))) {
            c->sentencies[j] = nullptr;
            MostraMissatgeErrorId(9509);
            MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
            return FALSE;
        }
        EstableixAtributsCursorODBC(c->connexio, c->sentencies[j], c);
    } else {
        MostraMissatgeErrorId(9506);
        return FALSE;
    }
    if (j_out) *j_out = j;
    return TRUE;
}

BOOL AlliberaSentenciaODBC(BDODBC *bd, uint16_t i, uint16_t j, SQLUSMALLINT opcio)
{
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return FALSE;
    if (j >= c->NSentencies) {
        MostraMissatgeErrorId(9506);
        return FALSE;
    }
    SQLHSTMT s = c->sentencies[j];
    // An empty slot counts as already released, so dropping the same statement twice succeeds.
    if (!s) return TRUE;
    // SQL_DROP frees the handle and empties the slot, which keeps its index for
    // ReservaSentenciaODBC to fill again. Other options, such as SQL_CLOSE, only reset the
    // statement, and its handle remains usable.
    SQLRETURN r = opcio == SQL_DROP ? SQLFreeHandle(SQL_HANDLE_STMT, s) : SQLFreeStmt(s, opcio);
    if (!CorrecteODBC(r)) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        return FALSE;
    }
    if (opcio == SQL_DROP) c->sentencies[j] = nullptr;
    return TRUE;
}

BOOL AlliberaSentenciaODBCDonada(BDODBC *bd, uint16_t i, SQLHSTMT sentencia, SQLUSMALLINT opcio)
{
    CONNEXIO_ODBC *c = Connexio(bd, i);
    if (!c) return FALSE;
    // A null handle must not reach the comparison, where it would match an emptied slot; it ends
    // in the 9506 report like a handle that is not in the list.
    for (uint16_t j = 0; sentencia && j < c->NSentencies; j++)
        if (c->sentencies[j] == sentencia) return AlliberaSentenciaODBC(bd, i, j, opcio);
    MostraMissatgeErrorId(9506);
    return FALSE;
}

// ---- Query slots ---------------------------------------------------------------------------------------

BOOL ReservaConsultaSQL(BDODBC *bd, uint32_t k)
{
    if (!bd) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    // A slot that exists is emptied and kept, with the array left in place. Whatever the query
    // held, its rows included, is released.
    if (k < bd->NConsultesSQL) {
        AlliberaConsultaSQL(&bd->consultes[k]);
        return TRUE;
    }
    // The count would be k + 1, which does not fit in 32 bits for this index.
    if (k == UINT32_MAX) {
        MostraErrorMancaMemoria();
        return FALSE;
    }
    CONSULTA_SQL *nou = (CONSULTA_SQL *)realloc(bd->consultes, ((size_t)k + 1) * sizeof(CONSULTA_SQL));
    if (!nou) {
        MostraErrorMancaMemoria();
        return FALSE;
    }
    // The slots skipped on the way are zeroed too, so that they can be released like empty ones:
    // with 2 slots and k = 4, slots 2, 3 and 4 are cleared and the count becomes 5. Pointers to
    // earlier queries may be stale after the realloc.
    memset(nou + bd->NConsultesSQL, 0, ((size_t)k + 1 - bd->NConsultesSQL) * sizeof(CONSULTA_SQL));
    bd->consultes = nou;
    bd->NConsultesSQL = k + 1;
    return TRUE;
}

void TreuConsultaSQL(BDODBC *bd, uint32_t k)
{
    if (!bd || k >= bd->NConsultesSQL) return;
    AlliberaConsultaSQL(&bd->consultes[k]);
    // The later queries move down one place: of four, removing number 1 turns 2 and 3 into 1 and
    // 2. Indexes and pointers that a caller kept to them no longer match.
    memmove(&bd->consultes[k], &bd->consultes[k + 1], (bd->NConsultesSQL - k - 1) * sizeof(CONSULTA_SQL));
    bd->NConsultesSQL--;
    // The last removal frees the array explicitly, because what realloc does with a size of zero
    // depends on the library.
    if (bd->NConsultesSQL == 0) {
        free(bd->consultes);
        bd->consultes = nullptr;
        return;
    }
    CONSULTA_SQL *menor = (CONSULTA_SQL *)realloc(bd->consultes, bd->NConsultesSQL * sizeof(CONSULTA_SQL));
    // If the shrinking fails the old, larger block is still valid and remains in use, so nothing
    // is reported.
    if (menor) bd->consultes = menor;
}

void TreuDarreraConsultaSQL(BDODBC *bd)
{
    if (bd && bd->NConsultesSQL) TreuConsultaSQL(bd, bd->NConsultesSQL - 1);
}

void TreuConsultaSQLDonada(BDODBC *bd, const CONSULTA_SQL *consulta)
{
    // The query is found by its address and not by its content, so the pointer must come from the
    // present array; one that is not found is ignored.
    for (uint32_t k = 0; bd && consulta && k < bd->NConsultesSQL; k++)
        if (&bd->consultes[k] == consulta) {
            TreuConsultaSQL(bd, k);
            return;
        }
}

void AlliberaConsultaSQL(CONSULTA_SQL *consulta)
{
    if (!consulta) return;
    if (consulta->descripcio) {
        AlliberaTaulaODBC(consulta->descripcio);
        free(consulta->descripcio);
    }
    // Only the first row and the array of row pointers are freed, so the rows must lie in a single
    // block that starts at files[0]. TaulaOrigen is just forgotten: the query does not own it.
    if (consulta->files) free(consulta->files[0]);
    free(consulta->files);
    free(consulta->treball);
    memset(consulta, 0, sizeof *consulta);
}

void AlliberaConsultesSQL(BDODBC *bd)
{
    if (!bd) return;
    while (bd->NConsultesSQL > 0) AlliberaConsultaSQL(&bd->consultes[--bd->NConsultesSQL]);
    free(bd->consultes);
    bd->consultes = nullptr;
}

uint32_t DonaNCampsConsultaSQL(const BDODBC *bd, uint32_t k)
{
    if (!bd || k >= bd->NConsultesSQL || !bd->consultes[k].descripcio) return 0;
    // The stored count is signed; zero or a negative one gives 0, as do a missing query and one
    // without a description.
    int32_t n = bd->consultes[k].descripcio->ncamps;
    return n > 0 ? (uint32_t)n : 0;
}

// ---- Names ---------------------------------------------------------------------------------------------

const char *DonaNomFontDadesODBC(const BDODBC *bd)
{
    // The DSN path comes first, then the database name told by the driver. The result is never
    // null, and it points into the base, so it is valid only while that connection slot stays as
    // it is.
    if (bd && bd->Num_Connec && bd->connexions) {
        const CONNEXIO_ODBC &c = bd->connexions[0];
        if (c.szNomFitxerDSN[0]) return c.szNomFitxerDSN;
        if (c.DB_Nom && *c.DB_Nom) return c.DB_Nom;
    }
    MostraMissatgeError("DataBase name not found");
    return "";
}

int DonaTextFontDadesODBC(char *out, const BDODBC *bd)
{
    // Needs exactly one connection and one query. The buffer is also written when the result is 1,
    // then with an explanation in place of the name, so callers must check the result before using
    // the text as a name. It must hold at least MAX_PATH characters.
    if (!out || !bd) return 1;
    std::string no_fet = FormataMissatge(508);
    if (bd->Num_Connec == 1 && bd->NConsultesSQL == 1) {
        const CONNEXIO_ODBC &c = bd->connexions[0];
        if (!EsCadenaBuida(c.szNomFitxerDSN)) {
            strcpy(out, c.szNomFitxerDSN);
            return 0;
        }
        if (c.DB_Nom) {
            CopiaCadenaAcotada(out, c.DB_Nom, MAX_PATH);
            return 0;
        }
        sprintf(out, "%s --> !DSN && [DB_Nom==NULL && szNomFitxerDSN==\"\"]", no_fet.c_str());
        return 1;
    }
    sprintf(out, "%s --> [Num_Connec!=1 || NConsultesSQL!=1]", no_fet.c_str());
    return 1;
}

const char *DonaNomTaulaConsultaODBC(const BDODBC *bd)
{
    // The results differ in meaning: null for no base or a query without a description, and an
    // empty text for a base without queries. The name of TaulaOrigen wins over the description's
    // own, and the description's comment, which may itself be null, stands in for a missing name.
    if (!bd) return nullptr;
    if (!bd->NConsultesSQL || !bd->consultes) return "";
    const CONSULTA_SQL &q = bd->consultes[0];
    if (q.TaulaOrigen && q.TaulaOrigen->taula) return q.TaulaOrigen->taula;
    if (!q.descripcio) return nullptr;
    return q.descripcio->taula ? q.descripcio->taula : q.descripcio->comentari;
}

size_t DonaLongNomTaulaConsultaODBC(const BDODBC *bd)
{
    const char *t = DonaNomTaulaConsultaODBC(bd);
    // Counts the terminator, so it is the size of the buffer that CopiaNomTaulaConsultaODBC needs;
    // without a name it is 1, enough for an empty text.
    return t ? strlen(t) + 1 : 1;
}

int CopiaNomTaulaConsultaODBC(char *out, const BDODBC *bd)
{
    const char *t = DonaNomTaulaConsultaODBC(bd);
    if (!out || !t) return 1;
    strcpy(out, t);
    return 0;
}

const char *DonaComentariTaulaODBC(const BD_TAULA *bd)
{
    // Unlike DonaNomTaulaConsultaODBC, this never returns null: another kind of table, or a
    // missing query, description or comment, gives an empty text.
    if (!bd || bd->TipusBD != BD_ODBC || !bd->descriptor) return "";
    const BDODBC *b = (const BDODBC *)bd->descriptor;
    if (!b->consultes || !b->NConsultesSQL || !b->consultes[0].descripcio) return "";
    const char *c = b->consultes[0].descripcio->comentari;
    return c ? c : "";
}

bool EsDBMSODBC(const CONNEXIO_ODBC *c, const char *nom)
{
    // The comparison ignores case but takes the whole name. DBMS_Nom is filled by
    // LlegeixInfoConnexioODBC, so before that, or when the driver gave no name, the answer is
    // false.
    return c && c->DBMS_Nom && nom && _stricmp(c->DBMS_Nom, nom) == 0;
}

// ---- Error reports -------------------------------------------------------------------------------------

namespace {
// The layer whose rows are being read, named by every diagnostic while it is set.
std::string g_capa_diagnostic;
} // namespace

// The name stays until it is replaced, so the reader must clear it with null or an empty text when
// it finishes; otherwise later diagnostics would name the wrong layer.
void EstableixCapaDiagnosticODBC(const char *capa) { g_capa_diagnostic = capa ? capa : ""; }

const char *DonaCapaDiagnosticODBC(void) { return g_capa_diagnostic.c_str(); }

void MostraDiagnosticODBC(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt)
{
    SQLSMALLINT tipus;
    SQLHANDLE h;
    // Only one handle is used, in the order environment, connection, statement, so callers pass
    // just the one the failed call was made on. With all three null it reports 8041.
    if (env) tipus = SQL_HANDLE_ENV, h = env;
    else if (dbc) tipus = SQL_HANDLE_DBC, h = dbc;
    else if (stmt) tipus = SQL_HANDLE_STMT, h = stmt;
    else {
        MostraMissatgeErrorId(8041);
        return;
    }
    SQLCHAR estat[6];
    SQLCHAR missatge[512];
    SQLRETURN r;
    // One failure can leave several records, numbered from 1, and each is shown as its own
    // message. The next call on the same handle discards them, so this has to run right after the
    // failure.
    for (SQLSMALLINT n = 1;; n++) {
        SQLINTEGER nadiu = 0;
        SQLSMALLINT l = 0;
        memset(estat, 0, sizeof estat);
        r = SQLGetDiagRec(tipus, h, n, estat, &nadiu, missatge, 511, &l);
        if (r != SQL_SUCCESS) break;
        missatge[511] = 0;
        const char *e = (const char *)estat;
        // 01S00 is ODBC's warning about an unknown connection key, raised for instance when a text
        // carries keys meant for another driver. Both states are skipped without ending the loop,
        // so the records after them are still shown.
        if (strcmp(e, "01S00") == 0 || strcmp(e, "SL012") == 0) continue;
        std::string text = TextDelDriver(FormataText("\n%s -> %s", e, (const char *)missatge));
        if (!g_capa_diagnostic.empty()) text = FormataMissatge(9351, g_capa_diagnostic.c_str(), text.c_str());
        MostraMissatgeError(text.c_str());
    }
    // SQL_NO_DATA is the normal end of the list; with another code the reading itself failed, and
    // that code is shown.
    if (r != SQL_NO_DATA) MostraCodiRetornODBC(r);
}

void MostraCodiRetornODBC(SQLRETURN codi)
{
    switch (codi) {
    case SQL_SUCCESS: MostraMissatgeInformacio("SQL_SUCCESS\n"); break;
    case SQL_SUCCESS_WITH_INFO: MostraMissatgeInformacio("SQL_SUCCESS_WITH_INFO\n"); break;
    case SQL_NO_DATA: MostraMissatgeInformacio("SQL_NO_DATA\n"); break;
    case SQL_INVALID_HANDLE: MostraMissatgeInformacio("SQL_INVALID_HANDLE\n"); break;
    case SQL_ERROR: MostraMissatgeInformacio("SQL_ERROR\n"); break;
    default: MostraMissatgeErrorId(8041);
    }
}

void MostraErrorsInstalladorODBC(void)
{
    // The installer keeps at most eight errors, numbered from 1, in a list of its own that is not
    // tied to a handle, which is why MostraDiagnosticODBC cannot read them.
    for (WORD n = 1; n < 9; n++) {
        DWORD codi = 0;
        char missatge[512] = "";
        WORD l = 0;
        RETCODE r = SQLInstallerError(n, &codi, missatge, sizeof missatge - 1, &l);
        if (r == SQL_NO_DATA) break;
        if (r != SQL_SUCCESS) MostraCodiRetornODBC(r);
        if (!CorrecteODBC(r)) break;
        MostraMissatgeError(TextDelDriver(FormataText("\n%ld -> %s", (long)codi, missatge)).c_str());
    }
}

namespace {

// A text through a hook, which takes a writable NUL-terminated copy; null is the identity.
std::string PerGanxoOdbcC(GANXO_TEXT ganxo, const std::string &text)
{
    if (!ganxo) return text;
    // The hook may write over its argument, so it gets a copy and the caller's text stays intact.
    // The result is made into a string before the copy is destroyed, so the hook may return a
    // pointer into it.
    std::vector<char> b(text.begin(), text.end());
    b.push_back('\0');
    return ganxo(b.data());
}

} // namespace

std::string TextAlDriver(const std::string &text) { return PerGanxoOdbcC(GanxoTextSortida, text); }

// Null is taken as an empty text, so ConnectaFitxerDSN can convert an absent user or password
// without checking it first.
std::string TextAlDriver(const char *text) { return TextAlDriver(std::string(text ? text : "")); }

std::string TextDelDriver(const std::string &text) { return PerGanxoOdbcC(GanxoTextEntrada, text); }

std::string TextDelDriver(const char *text) { return TextDelDriver(std::string(text ? text : "")); }
