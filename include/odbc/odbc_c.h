// The ODBC base: one environment, its connections made through file DSNs, their statements, the query
// slots that hold query results, and the reports of ODBC errors.
#pragma once

#include <cstdint>
#include <string>

#include "odbc/odbc_api.h"
#include "odbc/odbc_taula.h"
#include "general/codipag.h"

struct DRIVER_ODBC {
    char *descripcio;
    char *APILevel;
    char *ConnectFunctions;
    char *CreateDSN;
    char *Driver;
    char *DriverODBCVer;
    char *FileExtns;
    char *FileUsage;
    char *Setup;
    char *SQLLevel;
    char *UsageCount;
};
#define N_TEXTS_DRIVER_ODBC 11

struct CONNEXIO_ODBC {
    SQLHDBC connexio;
    uint16_t NSentencies;
    SQLHSTMT *sentencies;
    uint32_t UsFitxer;
    uint16_t NTaules;
    TAULA_ODBC *taules;
    char szNomFitxerDSN[MAX_PATH];
    char *DB_Nom;
    char *DBMS_Nom;
    char *Usuari;
    uint32_t Versio_ODBC_suportada;
    char DelimitadorCampSQL;
    char *SeparadorDecimal;
    char *SeparadorMilers;
    uint32_t TipusCursor;
    uint32_t NTipusDades;
    TIPUS_DADES_ODBC *TipusDades;
    uint32_t JocTextAmple; // for the JocTextAmple of the queries of callers that ask for it; 0 narrow text
};

struct CONSULTA_SQL {
    TAULA_ODBC *descripcio;
    TAULA_ODBC *TaulaOrigen; // borrowed
    char **files;            // files[0] is the block that holds every row
    uint32_t NFiles;
    uint32_t BytesTextFila;
    void *treball;
};

struct BDODBC {
    SQLHENV entorn;
    uint16_t Num_Connec;
    CONNEXIO_ODBC *connexions;
    uint32_t NConsultesSQL;
    CONSULTA_SQL *consultes;
    int16_t NDrivers;
    DRIVER_ODBC *drivers;
};

// Texts handed to a driver and texts received from it; null is the identity.
extern GANXO_TEXT GanxoTextSortida;
extern GANXO_TEXT GanxoTextEntrada;
// A text through GanxoTextSortida, to hand to a driver; through GanxoTextEntrada, received from one. A null
// text is "".
std::string TextAlDriver(const std::string &text);
std::string TextAlDriver(const char *text);
std::string TextDelDriver(const std::string &text);
std::string TextDelDriver(const char *text);
// A call that succeeded: SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
inline bool CorrecteODBC(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// Base. Booleans are 1 for success; codes 0 for success.
BOOL CreaBDODBC(BDODBC **bd);
// atributs: further "KEY=value;" pairs of the connection text, which take precedence over the DSN's.
int ObreConnexioODBC(BDODBC **bd, const char *dsn, const char *usuari, const char *contrasenya, char **completa,
                     uint8_t flag, HWND propietari, const char *atributs = nullptr);
void AlliberaBDODBC(BDODBC *bd);
int CopiaBDODBC(BDODBC *desti, const BDODBC *origen);
int ComparaBDODBC(const BDODBC *a, const BDODBC *b, int flags);
// Declares how a table handle releases, copies and compares an ODBC source (DeclaraOperacionsDescriptorBD,
// dbf/odbc_dbf.h): each constructor of a source makes this call.
void DeclaraDescriptorODBC(void);

// Connections.
BOOL ConnectaFitxerDSN(BDODBC *bd, const char *dsn, const char *usuari, const char *contrasenya, char **completa,
                       uint8_t flag, HWND propietari, const char *atributs = nullptr);
BOOL DonaInfoConnexioODBC(BDODBC *bd, uint16_t i, SQLUSMALLINT tipus, SQLPOINTER buffer, SQLSMALLINT mida,
                          SQLSMALLINT *longitud);
BOOL LlegeixInfoConnexioODBC(BDODBC *bd, uint16_t i);
int IniciaTransaccioODBC(BDODBC *bd, uint16_t i);
int AcabaTransaccioODBC(BDODBC *bd, uint16_t i, SQLSMALLINT final);
// Statements run next on connection i read one state of the data, until AcabaLecturaConsistentODBC: one
// transaction at REPEATABLE READ (or the driver's SERIALIZABLE). Answers how it was begun, to be handed to
// AcabaLecturaConsistentODBC: 0 (nothing changed, no message) when the driver has no transactions.
int IniciaLecturaConsistentODBC(BDODBC *bd, uint16_t i);
void AcabaLecturaConsistentODBC(BDODBC *bd, uint16_t i, int manera);
// Connection attributes that make the drivers which would cache a whole result hand its rows over in
// blocks (psqlODBC through a server cursor, the SQLite driver step by step); drivers ignore keys they do not
// know, and these keys take precedence over a DSN's.
extern const char AtributsCursorContinuODBC[];
BOOL TancaConnexioODBC(BDODBC *bd, uint16_t i);

// Statements.
BOOL ReservaSentenciaODBC(BDODBC *bd, uint16_t i, uint16_t j, uint16_t *j_out);
BOOL AlliberaSentenciaODBC(BDODBC *bd, uint16_t i, uint16_t j, SQLUSMALLINT opcio);
BOOL AlliberaSentenciaODBCDonada(BDODBC *bd, uint16_t i, SQLHSTMT sentencia, SQLUSMALLINT opcio);

// Query slots.
BOOL ReservaConsultaSQL(BDODBC *bd, uint32_t k);
void TreuConsultaSQL(BDODBC *bd, uint32_t k);
void TreuDarreraConsultaSQL(BDODBC *bd);
void TreuConsultaSQLDonada(BDODBC *bd, const CONSULTA_SQL *consulta);
void AlliberaConsultaSQL(CONSULTA_SQL *consulta);
void AlliberaConsultesSQL(BDODBC *bd);
uint32_t DonaNCampsConsultaSQL(const BDODBC *bd, uint32_t k);

// Names of a base's data source and table.
const char *DonaNomFontDadesODBC(const BDODBC *bd);
int DonaTextFontDadesODBC(char *out, const BDODBC *bd);
const char *DonaNomTaulaConsultaODBC(const BDODBC *bd);
size_t DonaLongNomTaulaConsultaODBC(const BDODBC *bd);
int CopiaNomTaulaConsultaODBC(char *out, const BDODBC *bd);
const char *DonaComentariTaulaODBC(const BD_TAULA *bd);

// Whether a connection's database product is the one named (compared without regard to case).
bool EsDBMSODBC(const CONNEXIO_ODBC *c, const char *nom);

// Error reports.
void MostraDiagnosticODBC(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt);
// While a layer's rows are read, its name goes into every diagnostic shown (message 9351); null or empty
// ends that. The name set before is given back by DonaCapaDiagnosticODBC.
void EstableixCapaDiagnosticODBC(const char *capa);
const char *DonaCapaDiagnosticODBC(void);
void MostraCodiRetornODBC(SQLRETURN codi);
void MostraErrorsInstalladorODBC(void);

// The path of a file as the driver manager takes it (the system's form of a path of the program).
std::string CamiPerAODBC(const char *cami);
