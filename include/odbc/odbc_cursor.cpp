// Cursors, concurrency and driver checks: the decisions taken for every connection and statement so that
// queries scroll and fetch the same way on any driver.
#include "odbc/odbc_cursor.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/dialogs.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/winsis.h"
#include "odbc/odbc_c.h"

// Starts at 1 and is cleared only through the dialog's check box, so once the user asks for
// silence the warning stays away for every later statement of the process.
int AvisaCursorODBCDesconegut = 1;

namespace {

const char kDialegCursor[] = "AvisaErrorODBCCursorDesconegutDlgBox";

const compat::DialogRegistration kDialegCursorDesconegut([] { return compat::DialogTemplate{kDialegCursor,
                                                          "",
                                                          0,
                                                          0,
                                                          0,
                                                          220,
                                                          80,
                                                          {{"Static", "", 101, SS_LEFT, 7, 7, 206, 34},
                                                           {"Button", "", 102, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 45, 206, 10},
                                                           {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 85, 60, 50, 14}}}; });

// Both OK and cancel store the check box before closing, so dismissing the dialog with the box
// ticked also silences later warnings. Other commands, such as a click on the box itself, return
// FALSE and leave the dialog open.
INT_PTR CALLBACK DialegCursorDesconegut(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM)
{
    if (missatge == WM_INITDIALOG) {
        SetWindowTextA(dialeg, DonaBannerPrograma());
        SetDlgItemTextA(dialeg, 101, FormataMissatge(9532).c_str());
        SetDlgItemTextA(dialeg, 102, FormataMissatge(795).c_str());
        SetDlgItemTextA(dialeg, IDOK, FormataMissatge(521).c_str());
        return TRUE;
    }
    if (missatge != WM_COMMAND) return FALSE;
    WORD id = LOWORD(wparam);
    if (id != IDOK && id != IDCANCEL) return FALSE;
    AvisaCursorODBCDesconegut = IsDlgButtonChecked(dialeg, 102) == BST_CHECKED ? 0 : 1;
    EndDialog(dialeg, id);
    return TRUE;
}

// The version text must hold a point followed by the second component, because
// VersioDriverAcceptada looks for that point without testing for null.
struct DriverProvat {
    const char *fitxer, *versio;
};
const DriverProvat kDriversProvats[] = {
    {"ODBCJT32.DLL", "04.00.4028"},   {"MSORCL32.DLL", "02.573.3711.00"}, {"VFPODBC.DLL", "06.00.8428"},
    {"SQORA32.DLL", "08.00.05.00"},   {"SQLSRV32.DLL", "03.70.06.23"},    {"IVINF17.DLL", "04.00.00.00"},
    {"ICLIT09B.DLL", "03.34.00.10841"}, {"ACEODBC.DLL", "12.00.6606.1000"},
};

// The first and second components of a dotted version text (a missing second component reads as 0).
void Components(const char *text, long *major, long *minor)
{
    *major = strtol(text, nullptr, 10);
    const char *punt = strchr(text, '.');
    *minor = punt ? strtol(punt + 1, nullptr, 10) : 0;
}

// The buffer starts zeroed and the driver is told of one byte less, so the text stays terminated
// even when cut. On failure the diagnostic is shown here and *ok is false; callers add only their
// own message.
std::string InfoTextOdbcCursor(SQLHDBC connexio, SQLUSMALLINT tipus, bool *ok)
{
    char b[512] = "";
    SQLSMALLINT l = 0;
    *ok = CorrecteODBC(SQLGetInfo(connexio, tipus, b, sizeof b - 1, &l));
    if (!*ok) MostraDiagnosticODBC(nullptr, connexio, nullptr);
    return b;
}

} // namespace

// Chooses between the driver's cursors and the ODBC cursor library. It has to run before the
// connection is opened, since ODBC takes this attribute only on an unconnected handle.
void EstableixBibliotecaCursorsODBC(BDODBC *bd, uint16_t i)
{
    if (!bd || i >= bd->Num_Connec) return;
    CONNEXIO_ODBC *c = &bd->connexions[i];
    // The Windows version cannot change while the process runs, so it is asked for once and kept
    // in statics shared by all connections.
    static DWORD versio = 0;
    static bool llegida = false;
    if (!llegida) {
        DWORD plataforma = 0;
        DonaVersioWindows(&plataforma, &versio);
        llegida = true;
    }
    // By default the cursor library steps in only when the driver cannot scroll by itself. On the
    // four Windows versions tested below, a file DSN whose DRIVER key contains ACCESS, in any
    // case, gets the library unconditionally.
    SQLULEN valor = SQL_CUR_USE_IF_NEEDED;
    if (versio == VERSIO_WINDOWS_VISTA || versio == VERSIO_WINDOWS_2008 || versio == VERSIO_WINDOWS_7 ||
        versio == VERSIO_WINDOWS_2008_R2) {
        char driver[513] = "";
        LlegeixCadenaINI("ODBC", "DRIVER", "", driver, 512, c->szNomFitxerDSN);
        std::string d = driver;
        for (char &ch : d) ch = (char)toupper((unsigned char)ch);
        if (!d.empty() && d.find("ACCESS") != std::string::npos) valor = SQL_CUR_USE_ODBC;
    }
    if (!CorrecteODBC(SQLSetConnectAttr(c->connexio, SQL_ATTR_ODBC_CURSORS, (SQLPOINTER)valor, 0)))
        MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
}

// Zero in Versio_ODBC_suportada means the driver has not been asked yet; the first call stores 2
// or 3 and later calls return it without touching the driver.
uint32_t DonaVersioODBCDriver(CONNEXIO_ODBC *c)
{
    if (c->Versio_ODBC_suportada) return c->Versio_ODBC_suportada;
    char b[512] = "";
    SQLSMALLINT l = 0;
    if (!CorrecteODBC(SQLGetInfo(c->connexio, SQL_DRIVER_ODBC_VER, b, sizeof b - 1, &l)))
        MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
    // Only the two leading characters decide: "03.51" gives 3 and "02.50" gives 2. Anything else,
    // including the empty text left by a failed query, is reported and taken as 3, so callers get
    // one of the two versions they can handle.
    if (strncmp(b, "03", 2) == 0) c->Versio_ODBC_suportada = 3;
    else if (strncmp(b, "02", 2) == 0) c->Versio_ODBC_suportada = 2;
    else {
        MostraMissatgeInformacio("No_determinat_versio_odbc_driver");
        c->Versio_ODBC_suportada = 3;
    }
    return c->Versio_ODBC_suportada;
}

// The tests run in order of preference, so a driver offering several types gets the first match. A
// mask of 17 (forward only 1 plus static 16) gives a static cursor, and adding dynamic (4) would
// give a dynamic one. A mixed cursor alone is asked for as keyset driven.
uint32_t TipusCursorDeOpcionsScroll(uint32_t opcions, bool *conegut)
{
    *conegut = true;
    if (opcions & SQL_SO_DYNAMIC) return SQL_CURSOR_DYNAMIC;
    if (opcions & SQL_SO_KEYSET_DRIVEN) return SQL_CURSOR_KEYSET_DRIVEN;
    if (opcions & SQL_SO_STATIC) return SQL_CURSOR_STATIC;
    if (opcions & SQL_SO_FORWARD_ONLY) return SQL_CURSOR_FORWARD_ONLY;
    if (opcions & SQL_SO_MIXED) return SQL_CURSOR_KEYSET_DRIVEN;
    *conegut = false;
    return SQL_CURSOR_FORWARD_ONLY;
}

// Sets up one statement in a fixed order: driver version, cursor type from the scroll options,
// then the concurrency that this type allows. Attributes the driver refuses are only shown; FALSE
// comes back when the concurrency mask cannot be obtained or holds nothing usable.
BOOL EstableixAtributsCursorODBC(SQLHDBC connexio, SQLHSTMT sentencia, CONNEXIO_ODBC *c)
{
    uint32_t versio = DonaVersioODBCDriver(c);
    SQLUINTEGER opcions = 0;
    SQLSMALLINT l = 0;
    if (!CorrecteODBC(SQLGetInfo(connexio, SQL_SCROLL_OPTIONS, &opcions, sizeof opcions, &l))) {
        MostraDiagnosticODBC(nullptr, nullptr, sentencia);
        // A failed query counts as an empty mask, which leads to a forward-only cursor and the
        // unknown-cursor warning.
        opcions = 0;
    }
    bool conegut = false;
    uint32_t tipus = TipusCursorDeOpcionsScroll(opcions, &conegut);
    // The dialog waits for a user, so it is skipped in the ModeMut and ModeSAC modes as well as
    // after the user has silenced it.
    if (!conegut && !ModeMut && !ModeSAC && AvisaCursorODBCDesconegut) {
        HWND propietari = FinestraPrincipalPrograma ? FinestraPrincipalPrograma : GetActiveWindow();
        DialogBoxParamA(nullptr, kDialegCursor, propietari, DialegCursorDesconegut, 0);
    }
    c->TipusCursor = tipus;
    if (!CorrecteODBC(SQLSetStmtAttr(sentencia, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)(uintptr_t)tipus, 0)))
        MostraDiagnosticODBC(nullptr, nullptr, sentencia);
    uint32_t mascara = 0;
    if (!DonaAtributsCursorODBC(connexio, &mascara, versio, tipus) ||
        !EstableixConcurrenciaODBC(sentencia, mascara, versio))
        return FALSE;
    // Oracle and Informix override what was just chosen: a static, read-only cursor, whatever
    // their drivers announced. This has to come last, or the general choice would replace it.
    if (EsDBMSODBC(c, "ORACLE") || EsDBMSODBC(c, "INFORMIX")) {
        if (!CorrecteODBC(SQLSetStmtAttr(sentencia, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0)))
            MostraDiagnosticODBC(nullptr, nullptr, sentencia);
        if (!CorrecteODBC(SQLSetStmtAttr(sentencia, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_READ_ONLY, 0)))
            MostraDiagnosticODBC(nullptr, nullptr, sentencia);
    }
    return TRUE;
}

// Gets the mask of concurrencies the driver supports. *mascara is written only on success, so the
// caller must not use it after FALSE.
BOOL DonaAtributsCursorODBC(SQLHDBC connexio, uint32_t *mascara, uint32_t versio, uint32_t tipus_cursor)
{
    SQLUSMALLINT info;
    if (versio == 3) {
        // ODBC 3 drivers describe each cursor type separately, so the question depends on the type
        // chosen before; asking about another type could yield concurrencies this cursor lacks.
        switch (tipus_cursor) {
        case SQL_CURSOR_DYNAMIC: info = SQL_DYNAMIC_CURSOR_ATTRIBUTES2; break;
        case SQL_CURSOR_KEYSET_DRIVEN: info = SQL_KEYSET_CURSOR_ATTRIBUTES2; break;
        case SQL_CURSOR_STATIC: info = SQL_STATIC_CURSOR_ATTRIBUTES2; break;
        case SQL_CURSOR_FORWARD_ONLY: info = SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2; break;
        default: MostraMissatgeError("QX ODBC error 2720: Cursor type module"); return FALSE;
        }
    } else if (versio == 2) {
        // An ODBC 2 driver has a single mask for all its cursors, so the cursor type plays no part
        // here.
        info = SQL_SCROLL_CONCURRENCY;
    } else {
        MostraMissatgeError("QX ODBC error 2752: Cursor type module");
        return FALSE;
    }
    SQLUINTEGER m = 0;
    SQLSMALLINT l = 0;
    if (!CorrecteODBC(SQLGetInfo(connexio, info, &m, sizeof m, &l))) {
        MostraDiagnosticODBC(nullptr, connexio, nullptr);
        return FALSE;
    }
    *mascara = m;
    return TRUE;
}

BOOL EstableixConcurrenciaODBC(SQLHSTMT sentencia, uint32_t mascara, uint32_t versio)
{
    if (versio != 2 && versio != 3) {
        MostraMissatgeError("QX ODBC error 2684: Cursor type module");
        return FALSE;
    }
    // The bits mean the same in both versions: values, row versions, locking, read only.
    const struct {
        uint32_t bit;
        SQLULEN concurrencia;
    } ordre[] = {{0x08, SQL_CONCUR_VALUES}, {0x04, SQL_CONCUR_ROWVER}, {0x02, SQL_CONCUR_LOCK}, {0x01, SQL_CONCUR_READ_ONLY}};
    // The first supported entry wins and the rest are not tried: a mask of 0x0B (values, lock,
    // read only) sets comparison by values, and 0x03 sets locking. Read only is the last resort.
    // If the driver then refuses the value, the diagnostic is shown and the result is still TRUE.
    for (const auto &o : ordre)
        if (mascara & o.bit) {
            if (!CorrecteODBC(SQLSetStmtAttr(sentencia, SQL_ATTR_CONCURRENCY, (SQLPOINTER)o.concurrencia, 0)))
                MostraDiagnosticODBC(nullptr, nullptr, sentencia);
            return TRUE;
        }
    if (versio == 2) {
        MostraMissatgeError("QX ODBC error 2678: Cursor type module");
        return FALSE;
    }
    // With version 3 an empty mask is accepted and the statement keeps its default concurrency. A
    // mask with other bits but none of the four, such as 0x10, is an error that shows the mask.
    if (mascara == 0) return TRUE;
    MostraMissatgeError(FormataText("QX ODBC error 2620: Cursor type module (%lu)", (unsigned long)mascara).c_str());
    return FALSE;
}

// Looks the file name up ignoring case and compares two version components. For ICLIT09B.DLL the
// table gives 3.34, so "03.40" and "04.00" pass while "03.30" fails. A driver not in the table is
// accepted with *minima null, which is how the caller tells it from a tested one.
int VersioDriverAcceptada(const char *fitxer, const char *versio, const char **minima)
{
    *minima = nullptr;
    for (const DriverProvat &d : kDriversProvats) {
        if (_stricmp(fitxer, d.fitxer) != 0) continue;
        *minima = d.versio;
        if (strcmp(fitxer, "ACEODBC.DLL") == 0) return 1;
        // Only the first two components count: "02.573" needs 2.57, the two characters after the point.
        long major = strtol(std::string(d.versio, 2).c_str(), nullptr, 10);
        // Base 10 is given explicitly to strtol, here and in Components, so that a component such
        // as "08" is not read as octal.
        const char *punt = strchr(d.versio, '.');
        long minor = strtol(std::string(punt + 1, 2).c_str(), nullptr, 10);
        long ma = 0, mi = 0;
        Components(versio ? versio : "", &ma, &mi);
        return ma > major || (ma == major && mi >= minor) ? 1 : 0;
    }
    return 1;
}

// Checks the driver manager first, then the driver. A driver outside the table is not refused: the
// user is told the name of its DBMS and the connection goes on.
BOOL ComprovaVersionsODBC(SQLHDBC connexio)
{
    if (!connexio) {
        MostraMissatgeErrorId(9503);
        return FALSE;
    }
    bool ok = false;
    std::string dm = InfoTextOdbcCursor(connexio, SQL_DM_VER, &ok);
    if (!ok) {
        MostraMissatgeErrorId(9518);
        return FALSE;
    }
    if (strtol(dm.c_str(), nullptr, 10) < 3) {
        MostraMissatgeErrorId(9519, "03.52");
        return FALSE;
    }
    std::string fitxer = InfoTextOdbcCursor(connexio, SQL_DRIVER_NAME, &ok);
    if (!ok) {
        MostraMissatgeErrorId(9520);
        return FALSE;
    }
    const char *minima = nullptr;
    // This first call only finds out whether the driver is in the table, through minima; its
    // result is ignored because the version passed is empty. The real version is asked for
    // afterwards, and only if it matters.
    VersioDriverAcceptada(fitxer.c_str(), "", &minima);
    if (minima) {
        if (strcmp(fitxer.c_str(), "ACEODBC.DLL") == 0) return TRUE;
        std::string versio = InfoTextOdbcCursor(connexio, SQL_DRIVER_VER, &ok);
        if (!ok) {
            MostraMissatgeErrorId(9520);
            return FALSE;
        }
        if (!VersioDriverAcceptada(fitxer.c_str(), versio.c_str(), &minima)) {
            MostraMissatgeErrorId(9522, minima);
            return FALSE;
        }
        return TRUE;
    }
    std::string dbms = InfoTextOdbcCursor(connexio, SQL_DBMS_NAME, &ok);
    if (!ok) {
        MostraMissatgeErrorId(9520);
        return FALSE;
    }
    MostraMissatgeInformacio(FormataMissatge(9521, dbms.c_str()).c_str());
    return TRUE;
}
