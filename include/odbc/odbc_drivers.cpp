// Installed drivers and data sources, the functions a driver offers, and the connection to a data file
// through a temporary file DSN for the driver that handles its extension.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_cursor.h"
#include "odbc/odbc_drivers.h"

namespace {

bool ComencaPer(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

} // namespace

// Returns 1 with the list in *drivers and its length in *n, or 0 on failure. *drivers must be null
// on entry, because the list is allocated here. After a failure inside the loop it stays allocated
// with *n entries started, so the caller still has to release it.
int LlegeixDriversODBC(BDODBC *bd, DRIVER_ODBC **drivers, int16_t *n)
{
    if (!bd || !drivers || *drivers || !n) {
        MostraMissatgeErrorId(8040);
        return 0;
    }
    char noms[513] = "";
    if (!SQLGetInstalledDrivers(noms, 512, nullptr)) {
        MostraMissatgeError("No s'ha pogut determinar el nombre de Drivers en aquesta màquina.\n");
        return 0;
    }
    int16_t compte = 0;
    // The names come one after another, each with its NUL, and an empty name ends the list:
    // "A\0B\0\0" counts two. The count only sizes the first allocation.
    for (const char *p = noms; *p && p < noms + sizeof noms; p += strlen(p) + 1) compte++;
    // At least one entry is reserved, so calloc is never asked for zero bytes and a null result
    // can only mean lack of memory.
    if (compte < 1) compte = 1;
    *drivers = (DRIVER_ODBC *)calloc((size_t)compte, sizeof(DRIVER_ODBC));
    if (!*drivers) {
        MostraErrorMancaMemoria();
        return 0;
    }
    *n = 0;
    // The order of these keys must be that of the text members following descripcio in
    // DRIVER_ODBC: key k is stored in member k + 1. A key added or moved here needs the same
    // change in the structure.
    static const char *const kClaus[] = {"APILevel=", "ConnectFunctions=", "CreateDSN=", "Driver=", "DriverODBCVer=",
                                         "FileExtns=", "FileUsage=", "Setup=", "SQLLevel=", "UsageCount="};
    for (;;) {
        SQLCHAR descripcio[512] = "", atributs[512] = "";
        SQLSMALLINT ld = 0, la = 0;
        SQLRETURN r = SQLDrivers(bd->entorn, SQL_FETCH_NEXT, descripcio, sizeof descripcio, &ld, atributs,
                                 sizeof atributs, &la);
        // The end of the driver manager's list is the only way out with success.
        if (r == SQL_NO_DATA) return 1;
        if (!CorrecteODBC(r)) {
            MostraCodiRetornODBC(r);
            MostraDiagnosticODBC(bd->entorn, nullptr, nullptr);
            return 0;
        }
        // SQLDrivers may list more drivers than were counted. The array then grows by one zeroed
        // entry, since the code below takes a null member as not yet filled.
        if (*n >= compte) {
            DRIVER_ODBC *nou = (DRIVER_ODBC *)realloc(*drivers, ((size_t)compte + 1) * sizeof(DRIVER_ODBC));
            if (!nou) {
                MostraErrorMancaMemoria();
                return 0;
            }
            *drivers = nou;
            memset(&nou[compte], 0, sizeof(DRIVER_ODBC));
            compte++;
        }
        // The entry is counted before its texts are copied, so one left half filled by a lack of
        // memory still falls within *n.
        DRIVER_ODBC &d = (*drivers)[(*n)++];
        // The text members are walked as an array of pointers starting at descripcio, which
        // requires them to be consecutive. "FileExtns=*.mdb" matches key 5 and puts "*.mdb" in
        // membres[6]; if a key is repeated, the first value stays.
        char **membres = &d.descripcio;
        bool memoria = (d.descripcio = strdup((const char *)descripcio)) != nullptr;
        // The attributes come as a list of texts, each ended by a NUL, with one more NUL at the end.
        for (const char *a = (const char *)atributs; memoria && *a && a < (const char *)atributs + sizeof atributs;
             a += strlen(a) + 1)
            for (int k = 0; k < 10; k++)
                if (ComencaPer(a, kClaus[k]) && !membres[k + 1])
                    memoria = (membres[k + 1] = strdup(a + strlen(kClaus[k]))) != nullptr;
        if (!memoria) {
            MostraErrorMancaMemoria();
            return 0;
        }
    }
}

// Gives a single block of alternating names and descriptions, each ended by a NUL, with one more
// NUL at the end; with no data sources the block is that NUL alone. *out must be null on entry,
// and the block comes from malloc, so the caller releases it with free.
BOOL LlegeixFontsDadesODBC(SQLHENV *entorn, char **out)
{
    if (!entorn || !*entorn || !out || *out) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    // The texts gather in a string, so a failure halfway leaves nothing to release and *out
    // untouched.
    std::string bloc;
    for (;;) {
        SQLCHAR nom[33] = "", descripcio[513] = "";
        SQLSMALLINT ln = 0, ld = 0;
        SQLRETURN r = SQLDataSources(*entorn, SQL_FETCH_NEXT, nom, 32, &ln, descripcio, 512, &ld);
        if (r == SQL_NO_DATA) break;
        if (!CorrecteODBC(r)) {
            MostraCodiRetornODBC(r);
            MostraDiagnosticODBC(*entorn, nullptr, nullptr);
            return FALSE;
        }
        bloc.append((const char *)nom).push_back('\0');
        bloc.append((const char *)descripcio).push_back('\0');
    }
    bloc.push_back('\0');
    *out = (char *)malloc(bloc.size());
    if (!*out) {
        MostraErrorMancaMemoria();
        return FALSE;
    }
    memcpy(*out, bloc.data(), bloc.size());
    return TRUE;
}

// Asks about one function (one element) or all the ODBC 2 functions (an array of 100). The ODBC 3
// list is refused because it needs a larger array than is reserved here. *out must come in null,
// and is null again if the driver fails.
BOOL DonaFuncionsODBC(BDODBC *bd, uint16_t i, SQLUSMALLINT funcio, SQLUSMALLINT **out)
{
    if (!bd || !out || *out || funcio == SQL_API_ODBC3_ALL_FUNCTIONS) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    if (i >= bd->Num_Connec) {
        MostraMissatgeErrorId(9505);
        return FALSE;
    }
    *out = (SQLUSMALLINT *)calloc(funcio == SQL_API_ALL_FUNCTIONS ? 100 : 1, sizeof(SQLUSMALLINT));
    if (!*out) {
        MostraErrorMancaMemoria();
        return FALSE;
    }
    if (!CorrecteODBC(SQLGetFunctions(bd->connexions[i].connexio, funcio, *out))) {
        MostraDiagnosticODBC(nullptr, bd->connexions[i].connexio, nullptr);
        free(*out);
        *out = nullptr;
        return FALSE;
    }
    return TRUE;
}

// Finds the driver by the file's extension, writes a temporary DSN for it, connects through that
// DSN and deletes it. The new connection then carries the data file's own path.
BOOL ConnectaFitxerDades(BDODBC *bd, const char *fitxer, const char *atributs)
{
    if (!bd || !fitxer) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    std::string sense_driver = FormataMissatge(3, fitxer) + "\nNo driver list found on this machine.\n";
    // A bd whose driver list has already been read is refused, as the list is read here and must
    // start out null.
    if (bd->drivers || !LlegeixDriversODBC(bd, &bd->drivers, &bd->NDrivers)) {
        MostraMissatgeError(sense_driver.c_str());
        return FALSE;
    }
    const std::string ext = DonaExtensioMinuscules(fitxer);
    DRIVER_ODBC *driver = nullptr;
    // The first driver in the list whose declared extensions contain the file's wins: "xlsx" is
    // found in "*.xls,*.xlsx". A file without an extension matches none.
    for (int16_t d = 0; !ext.empty() && d < bd->NDrivers && !driver; d++) {
        std::string declarades = bd->drivers[d].FileExtns ? bd->drivers[d].FileExtns : "";
        for (char &c : declarades) c = (char)tolower((unsigned char)c);
        if (declarades.find(ext) != std::string::npos) driver = &bd->drivers[d];
    }
    if (!driver) {
        MostraMissatgeError(sense_driver.c_str());
        return FALSE;
    }
    // Excel workbooks are handled as a single file holding the tables, whatever usage the driver
    // declares, so DBQ gets the workbook and not its folder.
    if (ext == "xls" || ext == "xlsx") {
        free(driver->FileUsage);
        driver->FileUsage = strdup("2");
    }
    // Usage 1 means each file is a table, so the data source is the folder; usage 2 means the file
    // is the whole database. Any other value, or none, leaves no way to fill in DBQ.
    int us = driver->FileUsage ? atoi(driver->FileUsage) : 0;
    if (us != 1 && us != 2) {
        MostraMissatgeError("No puc determinar si és en directori/fitxer.");
        MostraMissatgeError(sense_driver.c_str());
        return FALSE;
    }
    std::string font = us == 1 ? DonaDirectoriFitxer(fitxer) : fitxer;
    std::string font_driver = TextAlDriver(CamiPerAODBC(font.c_str()).c_str());
    // The DSN is written key by key: a value holding a separator would add keys of its own.
    if (font_driver.find_first_of(";{}") != std::string::npos || !driver->descripcio ||
        strpbrk(driver->descripcio, ";{}")) {
        MostraMissatgeError(FormataText("The path '%s' holds a ';' or a brace, which cannot be passed to the "
                                        "driver.", font.c_str()).c_str());
        return FALSE;
    }
    struct Clau {
        std::string clau, valor;
    };
    // The braces let the driver's name hold spaces and other special characters; the test above
    // has already ruled out names with braces of their own.
    std::vector<Clau> claus = {{"Driver", std::string("{") + driver->descripcio + "}"}, {"DBQ", font_driver}};
    // The SQLite driver, the embedded default, names its file with "Database".
    if (us == 2) claus.push_back({"Database", font_driver});
    if (AccesFitxer(fitxer, 2) != 0) claus.push_back({"ReadOnly", "1"});

    char *dsn = DonaNomFitxerTemporal("ODBC", ".dsn");
    if (!dsn) return FALSE;
    std::string dsn_linux = CamiPerAODBC(dsn);
    // A key that cannot be written is reported but does not stop the loop; the connection attempt
    // below decides the outcome.
    for (const Clau &c : claus)
        if (!SQLWriteFileDSN(dsn_linux.c_str(), "ODBC", c.clau.c_str(), c.valor.c_str())) MostraErrorsInstalladorODBC();
    BOOL ok = ConnectaFitxerDSN(bd, dsn, nullptr, nullptr, nullptr, 0, nullptr, atributs);
    // The DSN serves only for connecting, so it is deleted and its name freed before the result is
    // looked at, and neither outcome leaves it behind.
    EsborraFitxer(dsn);
    free(dsn);
    if (!ok) return FALSE;
    // The connection just opened is the last one of bd, hence Num_Connec - 1.
    CONNEXIO_ODBC *c = &bd->connexions[bd->Num_Connec - 1];
    c->UsFitxer = (uint32_t)us;
    if (!c->DB_Nom && !(c->DB_Nom = strdup(font.c_str()))) {
        MostraErrorMancaMemoria();
        return FALSE;
    }
    // Replaces the name of the temporary DSN, which no longer exists, with that of the data file.
    CopiaCadenaAcotada(c->szNomFitxerDSN, fitxer, MAX_PATH);
    return TRUE;
}

// Returns 0 on success and 1 on failure, the reverse of the BOOL functions it calls. Connecting,
// checking versions and reserving a statement run in that order and stop at the first failure;
// then everything is released and *bd is set to null, so no half-open object reaches the caller.
int ObreConnexioODBCFitxerDades(BDODBC **bd, const char *fitxer, const char *atributs)
{
    if (!CreaBDODBC(bd)) return 1;
    if (ConnectaFitxerDades(*bd, fitxer, atributs) && ComprovaVersionsODBC((*bd)->connexions[0].connexio) &&
        ReservaSentenciaODBC(*bd, 0, 0xFFFF, nullptr))
        return 0;
    AlliberaBDODBC(*bd);
    *bd = nullptr;
    return 1;
}
