// Copying an ODBC table or query into a new table. The CREATE TABLE and every INSERT run in one transaction
// of the target, so a copy that fails leaves no half-written table behind; values travel as bound
// parameters, never pasted into the statement. The source's rows are fetched one at a time through a
// streaming cursor, each value read whole as UTF-16 (a column's size counts characters, and a character may
// take several bytes or two UTF-16 units), so no text is cut and memory holds one row.
#include "odbc/odbc_copia.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/tempsis.h"
#include "general/textcomu.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_drivers.h"

namespace {

bool EsAccessOExcel(const CONNEXIO_ODBC *c) { return EsDBMSODBC(c, "ACCESS") || EsDBMSODBC(c, "EXCEL"); }


// The size text of a data type that declares its create parameters; empty when none gives a value.
std::string MidaDeParametres(const char *parametres, const CAMP_ODBC &camp)
{
    std::vector<std::string> valors;
    std::string p = parametres;
    size_t inici = 0;
    for (;;) {
        size_t coma = p.find(',', inici);
        std::string nom = RetallaBlancs(p.substr(inici, coma == std::string::npos ? std::string::npos : coma - inici));
        // Drivers write "max length" and "max. length" alike.
        std::string net;
        for (char ch : nom)
            if (ch != '.') net += (char)tolower((unsigned char)ch);
        while (net.find("  ") != std::string::npos) net.erase(net.find("  "), 1);
        if (net == "length" || net == "max length" || net == "precision") valors.push_back(std::to_string(camp.precisio));
        else if (net == "scale") valors.push_back(std::to_string(camp.EscalaOriginal));
        if (coma == std::string::npos) break;
        inici = coma + 1;
    }
    if (valors.empty()) return {};
    std::string r = "(";
    for (size_t i = 0; i < valors.size(); i++) r += (i ? "," : "") + valors[i];
    return r + ")";
}

// The size text of a column typed by the table per DBMS.
std::string MidaPerTipus(const CAMP_ODBC &camp, bool access_excel)
{
    const unsigned long mida = camp.precisio;
    switch (camp.TipusDadesSQL) {
    case SQL_CHAR: case SQL_WCHAR: return mida ? "(" + std::to_string(mida) + ")" : "";
    case SQL_FLOAT: return mida && !access_excel ? "(" + std::to_string(mida) + ")" : "";
    case SQL_NUMERIC: case SQL_DECIMAL:
        if (access_excel || !mida) return "";
        return "(" + std::to_string(mida) + (camp.EscalaOriginal ? "," + std::to_string(camp.EscalaOriginal) + ")" : ")");
    case SQL_VARCHAR: case SQL_WVARCHAR:
        return mida && !(access_excel && mida > 255) ? "(" + std::to_string(mida) + ")" : "";
    case SQL_TYPE_TIME: return !access_excel && mida >= 9 ? "(" + std::to_string(mida - 9) + ")" : "";
    case SQL_TYPE_TIMESTAMP: return !access_excel && mida >= 20 ? "(" + std::to_string(mida - 20) + ")" : "";
    case SQL_INTEGER: case SQL_SMALLINT: case SQL_REAL: case SQL_DOUBLE: case SQL_TYPE_DATE: case SQL_BIT:
    case SQL_TINYINT: case SQL_BIGINT: case SQL_LONGVARBINARY: case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR:
    case SQL_GUID: return "";
    default:
        if (!mida) return "";
        return "(" + std::to_string(mida) + (camp.EscalaOriginal ? "," + std::to_string(camp.EscalaOriginal) + ")" : ")");
    }
}

// The fraction of seconds of a value: digits of its milliseconds, padded with zeros.
std::string Fraccio(const SYSTEMTIME &t, long digits)
{
    if (digits <= 0) return {};
    char ms[4];
    snprintf(ms, sizeof ms, "%03u", (unsigned)(t.wMilliseconds % 1000));
    std::string f = ms;
    f.resize((size_t)digits, '0');
    return "." + f;
}

bool EsTextOdbcCopia(int16_t tipus)
{
    switch (tipus) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
    case SQL_BIT: return true;
    default: return false;
    }
}

// A value other than a text (v, as the source wrote it) as the text to bind, or false for null.
bool ValorPerInserir(const CAMP_ODBC &camp, const char *v, const CONNEXIO_ODBC *desti, std::string *out)
{
    bool excel = EsDBMSODBC(desti, "EXCEL"), access_excel = EsAccessOExcel(desti);
    switch (camp.TipusDadesSQL) {
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_FLOAT: case SQL_REAL:
    case SQL_DOUBLE: case SQL_TINYINT: case SQL_BIGINT:
        if (EsCadenaBuida(v)) return false;
        *out = RetallaBlancs(v);
        return true;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: {
        if (EsCadenaBuida(v)) return false;
        SYSTEMTIME t{};
        if (camp.TipusDadesSQL == SQL_TYPE_TIME) {
            // A time alone is laid over the time part of the date-time form.
            std::string dh = std::string("0000-00-00 ") + v;
            DataHoraODBC_a_SYSTEMTIME(&t, dh.c_str(), 0);
        } else {
            DataHoraODBC_a_SYSTEMTIME(&t, v, 0);
        }
        if (camp.TipusDadesSQL != SQL_TYPE_TIME && excel && t.wYear < 1900) return false;
        char b[64];
        if (camp.TipusDadesSQL == SQL_TYPE_DATE) {
            snprintf(b, sizeof b, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
        } else if (camp.TipusDadesSQL == SQL_TYPE_TIME) {
            long digits = access_excel || camp.precisio <= 8 ? 0 : (long)camp.precisio - 9;
            snprintf(b, sizeof b, "%02u:%02u:%02u%s", t.wHour, t.wMinute, t.wSecond, Fraccio(t, digits).c_str());
        } else {
            long digits = access_excel || camp.precisio <= 19 ? 0 : (long)camp.precisio - 20;
            snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u%s", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                     t.wSecond, Fraccio(t, digits).c_str());
        }
        *out = b;
        return true;
    }
    default: return false;
    }
}

// The value of a column of the current row, whole, as UTF-16 (read in parts as long as the driver has more):
// 1 a value, 0 null, -1 after a message.
int ValorAmpleOdbcCopia(SQLHSTMT s, SQLUSMALLINT columna, std::vector<SQLWCHAR> *valor)
{
    valor->clear();
    SQLWCHAR part[2048];
    for (;;) {
        SQLLEN l = 0;
        SQLRETURN r = SQLGetData(s, columna, SQL_C_WCHAR, part, sizeof part, &l);
        if (r == SQL_NO_DATA) return 1;
        if (!CorrecteODBC(r)) {
            MostraDiagnosticODBC(nullptr, nullptr, s);
            return -1;
        }
        if (l == SQL_NULL_DATA) return 0;
        bool mes = r == SQL_SUCCESS_WITH_INFO && (l == SQL_NO_TOTAL || l >= (SQLLEN)sizeof part);
        size_t unitats = mes ? sizeof part / sizeof(SQLWCHAR) - 1 : (size_t)std::max<SQLLEN>(l, 0) / sizeof(SQLWCHAR);
        valor->insert(valor->end(), part, part + unitats);
        if (!mes) return 1;
    }
}

} // namespace

int32_t CercaTipusDadesPerNom(const CONNEXIO_ODBC *connexio, const char *nom)
{
    if (!connexio || !nom || !connexio->TipusDades) return -1;
    for (uint32_t i = 0; i < connexio->NTipusDades; i++)
        if (connexio->TipusDades[i].NomTipus && _stricmp(connexio->TipusDades[i].NomTipus, nom) == 0) return (int32_t)i;
    return -1;
}

int32_t CercaTipusDadesEquivalent(const TIPUS_DADES_ODBC *o, const CONNEXIO_ODBC *desti)
{
    if (!o || !desti || !desti->TipusDades) return -1;
    int32_t millor = -1;
    int punts_millor = 0;
    for (uint32_t i = 0; i < desti->NTipusDades; i++) {
        const TIPUS_DADES_ODBC &d = desti->TipusDades[i];
        if (d.TipusDades != o->TipusDades) {
            if (millor >= 0) break;
            continue;
        }
        int punts = 0, coincidencies = 0;
        auto suma = [&](bool cert, int valor) {
            if (!cert) return;
            punts += valor;
            coincidencies++;
        };
        suma(d.MidaColumna >= o->MidaColumna, 6);
        suma(d.nullable == o->nullable || d.nullable == SQL_NULLABLE, 4);
        suma(d.SensibleMajuscules == o->SensibleMajuscules || d.SensibleMajuscules == 1, 1);
        suma(d.cercable == o->cercable || d.cercable != 0, 2);
        suma(d.AtributSenseSigne == o->AtributSenseSigne, 6);
        suma(d.PrecisioIEscalaFixes == o->PrecisioIEscalaFixes, 2);
        suma(d.ValorUnicAutomatic == o->ValorUnicAutomatic, 8);
        suma(d.EscalaMinima <= o->EscalaMinima && d.EscalaMaxima >= o->EscalaMaxima, 4);
        if (coincidencies == 8) return (int32_t)i;
        if (punts > punts_millor) {
            punts_millor = punts;
            millor = (int32_t)i;
        }
    }
    return millor;
}

const char *DonaNomTipusSQLDeSGBD(const CAMP_ODBC *camp, const char *sgbd)
{
    if (!camp) return "";
    bool ae = sgbd && (_stricmp(sgbd, "ACCESS") == 0 || _stricmp(sgbd, "EXCEL") == 0);
    bool oracle = sgbd && _stricmp(sgbd, "ORACLE") == 0;
    switch (camp->TipusDadesSQL) {
    case SQL_CHAR: return "CHAR";
    case SQL_NUMERIC: return "NUMERIC";
    case SQL_DECIMAL: return ae ? "NUMERIC" : "DECIMAL";
    case SQL_INTEGER: return ae ? "LONG" : "INTEGER";
    case SQL_SMALLINT: return "SMALLINT";
    case SQL_FLOAT: return "FLOAT";
    case SQL_REAL: return "REAL";
    case SQL_DOUBLE: return ae ? "DOUBLE" : "DOUBLE PRECISION";
    case SQL_VARCHAR: return ae && camp->precisio >= 256 ? "LONGTEXT" : "VARCHAR";
    case SQL_TYPE_DATE: return "DATE";
    case SQL_TYPE_TIME: return "TIME";
    case SQL_TYPE_TIMESTAMP: return "TIMESTAMP";
    case SQL_LONGVARCHAR: return ae ? "LONGTEXT" : "LONG VARCHAR ";
    case SQL_BINARY: return "BINARY";
    case SQL_VARBINARY: return "VARBINARY";
    case SQL_LONGVARBINARY: return ae ? "LONGBINARY" : "LONG VARBINARY";
    case SQL_BIGINT: return ae ? "LONG" : oracle ? "NUMBER(19,0)" : "BIGINT";
    case SQL_TINYINT: return ae ? "BYTE" : oracle ? "NUMBER(3)" : "TINYINT";
    case SQL_BIT: return oracle ? "RAW(1)" : "BIT";
    case SQL_WCHAR: return ae ? "CHAR" : oracle ? "NCHAR" : "WCHAR";
    case SQL_WVARCHAR: return ae ? (camp->precisio >= 256 ? "LONGTEXT" : "VARCHAR") : oracle ? "NVARCHAR2" : "VARWCHAR";
    case SQL_WLONGVARCHAR: return ae ? "LONGTEXT" : oracle ? "NCLOB" : "LONGWVARCHAR";
    default: return camp->TipusOriginal ? camp->TipusOriginal : "";
    }
}

char *EncometaTextSQL(const char *text)
{
    if (!text || EsCadenaBuida(text)) return nullptr;
    std::string r = LiteralSQL(text);
    char *c = strdup(r.c_str());
    if (!c) MostraMissatgeErrorId(264);
    return c;
}

void (*GanxoCopiaODBC)(uint32_t files) = nullptr;

namespace {

// Whether the destination already has a table of that name (its table list read first when it has none):
// 0 it has not; 1 it has (reported) or the list cannot be read.
int TaulaNovaJaExisteixODBC(BDODBC *bd, const char *nova_taula)
{
    CONNEXIO_ODBC *cd = &bd->connexions[0];
    if (!cd->taules) {
        uint16_t j = (uint16_t)(cd->NSentencies - 1);
        if (!cd->NSentencies || !LlegeixTaulesODBC(bd, 0, j, 0) || !ReservaSentenciaODBC(bd, 0, j, nullptr)) return 1;
        cd = &bd->connexions[0];
    }
    for (uint16_t t = 0; t < cd->NTaules; t++)
        if (cd->taules[t].taula && _stricmp(cd->taules[t].taula, nova_taula) == 0) {
            MostraMissatgeError(FormataMissatge(9531, nova_taula).c_str());
            return 1;
        }
    return 0;
}

// The CREATE TABLE statement of the new table nom_nou with the source query's columns, each in the
// destination's type equivalent to the source's (long texts as such into Access and Excel).
std::string SentenciaCreaTaulaCopiaODBC(const TAULA_ODBC *t, const CONNEXIO_ODBC *co, const CONNEXIO_ODBC *cd,
                                        bool mateixa_font, const std::string &nom_nou)
{
    const bool access_d = EsDBMSODBC(cd, "ACCESS"), excel_d = EsDBMSODBC(cd, "EXCEL");
    const bool access_o = EsDBMSODBC(co, "ACCESS"), excel_o = EsDBMSODBC(co, "EXCEL");
    std::string crea = "CREATE TABLE " + nom_nou + " (";
    for (int32_t i = 0; i < t->ncamps; i++) {
        const CAMP_ODBC &camp = t->camp[i];
        bool llarg = (camp.TipusDadesSQL == SQL_VARCHAR || camp.TipusDadesSQL == SQL_WVARCHAR) && camp.precisio > 255 &&
                     ((access_d && !access_o) || (excel_d && !excel_o));
        int32_t registre = -1;
        if (!llarg) {
            registre = CercaTipusDadesPerNom(mateixa_font ? cd : co, camp.TipusOriginal);
            if (!mateixa_font && registre >= 0) registre = CercaTipusDadesEquivalent(&co->TipusDades[registre], cd);
        }
        std::string tipus, mida;
        if (registre >= 0) {
            const TIPUS_DADES_ODBC &d = cd->TipusDades[registre];
            tipus = d.NomTipus;
            if (d.ParametresCreacio && !EsCadenaBuida(d.ParametresCreacio)) mida = MidaDeParametres(d.ParametresCreacio, camp);
        } else {
            tipus = DonaNomTipusSQLDeSGBD(&camp, cd->DBMS_Nom);
            mida = MidaPerTipus(camp, access_d || excel_d);
        }
        if (!excel_d && camp.nullable == SQL_NO_NULLS) mida += " NOT NULL";
        crea += DelimitaIdentificadorSQL(camp.NomCamp, cd) + " " + tipus + mida + (i + 1 < t->ncamps ? ", " : ")");
    }
    return crea;
}

// The buffers of one row's values, bound to the insert's parameters.
struct ParametresFilaODBC {
    std::vector<std::vector<SQLWCHAR>> textos;
    std::vector<std::string> valors;
    std::vector<SQLLEN> indicadors;
};

// Column i of the source's current row bound to parameter i + 1 of the insert s: a text as it is (only
// null stays null), another value in the destination's form, a column the program cannot read (a binary
// one) null. 0, or 1 after its message.
int EnllacaColumnaFilaODBC(SQLHSTMT so, SQLHSTMT s, const CAMP_ODBC &camp, size_t i, const CONNEXIO_ODBC *cd,
                           ParametresFilaODBC *f)
{
    int llegit = TipusDBFDeTipusSQL(&camp) == '-' ? 0 : ValorAmpleOdbcCopia(so, (SQLUSMALLINT)(i + 1), &f->textos[i]);
    if (llegit < 0) return 1;
    bool text = EsTextOdbcCopia(camp.TipusDadesSQL);
    bool te_valor = llegit > 0;
    if (te_valor && !text) {
        std::string estret;
        for (SQLWCHAR c : f->textos[i]) estret += c < 0x80 ? (char)c : '?';
        te_valor = ValorPerInserir(camp, estret.c_str(), cd, &f->valors[i]);
    }
    SQLRETURN b;
    if (te_valor && text) {
        std::vector<SQLWCHAR> &v = f->textos[i];
        f->indicadors[i] = (SQLLEN)(v.size() * sizeof(SQLWCHAR));
        v.push_back(0);
        SQLULEN mida = std::max<SQLULEN>(std::max<SQLULEN>(camp.precisio, v.size() - 1), 1);
        b = SQLBindParameter(s, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, camp.TipusDadesSQL, mida, 0,
                             v.data(), (SQLLEN)(v.size() * sizeof(SQLWCHAR)), &f->indicadors[i]);
    } else {
        if (!te_valor) f->valors[i].clear();
        f->indicadors[i] = te_valor ? SQL_NTS : SQL_NULL_DATA;
        SQLULEN mida = camp.precisio ? camp.precisio : std::max<size_t>(f->valors[i].size(), 1);
        b = SQLBindParameter(s, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, camp.TipusDadesSQL, mida,
                             camp.EscalaOriginal < 0 ? 0 : camp.EscalaOriginal, f->valors[i].data(),
                             (SQLLEN)f->valors[i].size() + 1, &f->indicadors[i]);
    }
    if (!CorrecteODBC(b)) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        return 1;
    }
    return 0;
}

// Inserts every row of the source query so through the prepared insert s, telling the hook every thousand
// rows. 0, or 1 after its message.
int CopiaFilesODBC(SQLHSTMT so, SQLHSTMT s, const TAULA_ODBC *t, const CONNEXIO_ODBC *cd)
{
    const size_t n = (size_t)t->ncamps;
    ParametresFilaODBC f{std::vector<std::vector<SQLWCHAR>>(n), std::vector<std::string>(n), std::vector<SQLLEN>(n)};
    const uint32_t kFilesGanxo = 1000;
    uint32_t files = 0;
    for (;;) {
        SQLRETURN r = SQLFetch(so);
        if (r == SQL_NO_DATA) break;
        if (!CorrecteODBC(r)) {
            MostraDiagnosticODBC(nullptr, nullptr, so);
            return 1;
        }
        for (size_t i = 0; i < n; i++)
            if (EnllacaColumnaFilaODBC(so, s, t->camp[i], i, cd, &f)) return 1;
        r = SQLExecute(s);
        if (!CorrecteODBC(r) && r != SQL_NO_DATA) {
            MostraDiagnosticODBC(nullptr, nullptr, s);
            return 1;
        }
        if (++files % kFilesGanxo == 0 && GanxoCopiaODBC) GanxoCopiaODBC(files);
    }
    return 0;
}

// Runs a statement on s (once, or prepared for later runs): 0, or 1 after the driver's diagnostic.
int EnviaSentenciaODBC(SQLHSTMT s, const std::string &sentencia, bool prepara)
{
    const std::string enviat = TextAlDriver(sentencia);
    const SQLRETURN r = prepara ? SQLPrepare(s, (SQLCHAR *)enviat.c_str(), (SQLINTEGER)enviat.size())
                                : SQLExecDirect(s, (SQLCHAR *)enviat.c_str(), (SQLINTEGER)enviat.size());
    if (CorrecteODBC(r)) return 0;
    MostraDiagnosticODBC(nullptr, nullptr, s);
    return 1;
}

} // namespace

int CopiaTaulaODBCANovaTaula(const char *desti, const char *nova_taula, const char *origen, const char *taula_o_sql)
{
    if (!desti || !nova_taula || !origen || !taula_o_sql) return MostraMissatgeErrorId(8040), 1;
    bool dsn_o = TeExtensio(origen, "dsn"), dsn_d = TeExtensio(desti, "dsn");
    bool sql = EsConsultaSELECT(taula_o_sql) != 0;
    bool mateixa_font = _stricmp(desti, origen) == 0;
    BDODBC *bo = nullptr, *bd = nullptr;
    struct Allibera {
        BDODBC **a, **b;
        ~Allibera()
        {
            if (*b != *a) AlliberaBDODBC(*b);
            AlliberaBDODBC(*a);
        }
    } allibera{&bo, &bd};
    // The source hands its rows over as they are read; within one data source the rows go through the one
    // connection, which a second one could not write beside (a file locked by the reading).
    if (dsn_o ? ObreConnexioODBC(&bo, origen, nullptr, nullptr, nullptr, 0, nullptr, AtributsCursorContinuODBC)
              : ObreConnexioODBCFitxerDades(&bo, origen, AtributsCursorContinuODBC))
        return 1;
    if (mateixa_font) bd = bo;
    else if (ObreTaulaODBC(&bd, dsn_d ? desti : nullptr, dsn_d ? nullptr : desti, nullptr, nullptr, 0, 0, 1))
        return 1;
    if (TaulaNovaJaExisteixODBC(bd, nova_taula)) return 1;
    if (!mateixa_font && LlegeixTipusDadesODBC(bo, 0)) return 1;
    if (LlegeixTipusDadesODBC(bd, 0)) return 1;
    if (IniciaTransaccioODBC(bd, 0)) return 1;
    SQLHSTMT s = nullptr;
    auto desfes = [&]() {
        if (s) SQLFreeStmt(s, SQL_CLOSE);
        AcabaTransaccioODBC(bd, 0, SQL_ROLLBACK);
        return 1;
    };

    CONNEXIO_ODBC *co = &bo->connexions[0];
    if (sql ? false : strlen(taula_o_sql) > 254) return MostraMissatgeErrorId(486, (long)__LINE__, "odbc_copia"), desfes();
    std::string consulta = sql ? std::string(taula_o_sql)
                               : "SELECT TAULA_QXM.* from " + DelimitaIdentificadorSQL(taula_o_sql, co) + " TAULA_QXM";
    if (co->NSentencies && co->sentencies[0])
        SQLSetStmtAttr(co->sentencies[0], SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_FORWARD_ONLY, 0);
    SQLHSTMT so = ExecutaConsultaODBC(bo, bo->NConsultesSQL, 0, 0, consulta.c_str(), nullptr, 0, nullptr, nullptr, 0, 0);
    if (!so) return desfes();
    co = &bo->connexions[0];
    const CONNEXIO_ODBC *cd = &bd->connexions[0];
    const TAULA_ODBC *t = bo->consultes[bo->NConsultesSQL - 1].descripcio;
    if (!t || t->ncamps <= 0) return MostraMissatgeErrorId(9110), desfes();
    const std::string nom_nou = DelimitaIdentificadorSQL(nova_taula, cd);
    const std::string crea = SentenciaCreaTaulaCopiaODBC(t, co, cd, mateixa_font, nom_nou);

    if (!CorrecteODBC(SQLAllocHandle(SQL_HANDLE_STMT, cd->connexio, &s))) {
        s = nullptr;
        MostraMissatgeErrorId(9509);
        MostraDiagnosticODBC(nullptr, cd->connexio, nullptr);
        return desfes();
    }
    struct AlliberaSentencia {
        SQLHSTMT &s;
        ~AlliberaSentencia()
        {
            if (s) SQLFreeHandle(SQL_HANDLE_STMT, s);
        }
    } allibera_sentencia{s};
    if (EnviaSentenciaODBC(s, crea, false)) return desfes();
    std::string insereix = "INSERT INTO " + nom_nou + " VALUES (";
    for (int32_t i = 0; i < t->ncamps; i++) insereix += i + 1 < t->ncamps ? "?, " : "?)";
    if (EnviaSentenciaODBC(s, insereix, true)) return desfes();
    if (CopiaFilesODBC(so, s, t, cd)) return desfes();
    SQLFreeStmt(so, SQL_CLOSE);
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    if (AcabaTransaccioODBC(bd, 0, SQL_COMMIT)) return desfes();
    return 0;
}
