// ODBC tables of a REL section. A query text from a REL is outside text: it runs only as one SELECT, on a
// connection set to read only, so that a REL cannot change the database it documents.
#include "odbc/odbc_rel.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/textcomu.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_drivers.h"

namespace {

// A key of the section: empty, or starting with "*" (the reading default), counts as missing.
bool Clau(const char *seccio, const char *clau, const char *rel, std::string *valor)
{
    // One byte more than the 512 asked for. On false, valor keeps its earlier content, so a caller
    // must look at the result before using it.
    char b[513] = "";
    LlegeixCadenaINI(seccio, clau, "*", b, 512, rel);
    if (!b[0] || b[0] == '*') return false;
    *valor = b;
    return true;
}

// Sets the connection to read only, through ODBC and, for the products that ignore that attribute, with
// the product's own setting.
bool NomesLectura(CONNEXIO_ODBC *c)
{
    SQLSetConnectAttr(c->connexio, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_ONLY, 0);
    // A product that is neither of these needs no statement of its own, and the function ends in
    // true just below.
    const char *ordre = EsDBMSODBC(c, "PostgreSQL") ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"
                        : EsDBMSODBC(c, "SQLite")   ? "PRAGMA query_only=1"
                                              : nullptr;
    if (!ordre) return true;
    SQLHSTMT s = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c->connexio, &s))) return false;
    bool ok = SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR *)ordre, SQL_NTS));
    // The diagnostic hangs on the statement handle, so it is read before the handle is freed.
    if (!ok) MostraDiagnosticODBC(nullptr, nullptr, s);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
}

// Builds the descriptor of a described table from the REL's keys alone, with no connection opened:
// connection keys first, then the statement text, then one CAMP_ODBC for each NomCamp_ key. The
// caller owns the result; any failure releases what was built and gives nullptr.
BDODBC *DescritaAlREL(const char *fitxer, const char *taula, const char *rel, const char *seccio)
{
    BDODBC *bd = (BDODBC *)calloc(1, sizeof(BDODBC));
    if (bd) bd->connexions = (CONNEXIO_ODBC *)calloc(1, sizeof(CONNEXIO_ODBC));
    if (!bd || !bd->connexions) {
        // bd may exist without its connection array; free accepts a null pointer, so both cases
        // pass here.
        free(bd);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    DeclaraDescriptorODBC();
    bd->Num_Connec = 1;
    CONNEXIO_ODBC *c = bd->connexions;
    bool error = false;
    std::string v;
    // A failed copy of any of these texts is only noted in error, which is tested once before the
    // descriptor is used further.
    if (Clau(seccio, "DBMS_Nom", rel, &v)) c->DBMS_Nom = DuplicaTextAcumulant(v, &error);
    if (Clau(seccio, "DB_Nom", rel, &v)) c->DB_Nom = DuplicaTextAcumulant(v, &error);
    if (Clau(seccio, "Usuari", rel, &v)) c->Usuari = DuplicaTextAcumulant(v, &error);
    char versio[16] = "";
    LlegeixCadenaINI(seccio, "Versio_ODBC_suportada", "3", versio, sizeof versio, rel);
    c->Versio_ODBC_suportada = (uint32_t)strtoul(versio, nullptr, 10);
    // Clau gives true only for a text that isn't empty, so v[0] is a real character; without the
    // key the delimiter is the double quote.
    c->DelimitadorCampSQL = Clau(seccio, "DelimitadorCampSQL", rel, &v) ? v[0] : '"';
    if (Clau(seccio, "SeparadorDecimal", rel, &v)) c->SeparadorDecimal = DuplicaTextAcumulant(v, &error);
    if (Clau(seccio, "SeparadorMilers", rel, &v)) c->SeparadorMilers = DuplicaTextAcumulant(v, &error);
    CopiaCadenaAcotada(c->szNomFitxerDSN, fitxer, MAX_PATH);
    // Releases the whole descriptor but shows nothing, so each caller shows its own message first.
    auto falla = [&]() -> BDODBC * {
        AlliberaBDODBC(bd);
        return nullptr;
    };
    if (error || !ReservaConsultaSQL(bd, 0)) {
        if (error) MostraErrorMancaMemoria();
        return falla();
    }
    std::string text;
    if (EsConsultaSELECT(taula)) text = taula;
    else {
        // On dBASE, a table name that is not in 8.3 form and holds spaces needs the user's
        // consent. No is the default button, and any answer but Yes abandons the table.
        if (EsDBMSODBC(c, "DBASE") && !EsNomCurt83(taula) && ConteEspais(taula) &&
            MessageBoxA(GetActiveWindow(), FormataMissatge(9526).c_str(), FormataMissatge(502).c_str(),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return falla();
        text = "SELECT * from " + DelimitaIdentificadorSQL(taula, c);
    }
    text = RetallaBlancs(text);
    // Hung on the descriptor at once, so that from here on falla has everything to release in one
    // place.
    TAULA_ODBC *t = bd->consultes[0].descripcio = (TAULA_ODBC *)calloc(1, sizeof(TAULA_ODBC));
    if (!t) {
        MostraErrorMancaMemoria();
        return falla();
    }
    // DonaTipusSentenciaSQL works on a writable buffer and leaves the statement type there, so it
    // gets a copy and text stays whole for comentari.
    std::vector<char> tipus(text.begin(), text.end());
    tipus.push_back('\0');
    DonaTipusSentenciaSQL(tipus.data());
    t->comentari = DuplicaTextAcumulant(text, &error);
    t->TipusTaula = DuplicaTextAcumulant(tipus.data(), &error);
    t->NRegistres = Clau(seccio, "nFitxes", rel, &v) ? (uint32_t)strtoul(v.c_str(), nullptr, 10) : UINT32_MAX;
    // strtoul gives 0 for a word and wraps a negative number, so a value that doesn't start with a
    // digit counts as unknown: "1200" gives 1200, while "-5" gives UINT32_MAX.
    if (Clau(seccio, "nFitxes", rel, &v) && !(v[0] >= '0' && v[0] <= '9')) t->NRegistres = UINT32_MAX;
    // Larger than any field index can be, so it points at no column.
    t->IdEntitat = INT32_MAX;
    std::vector<std::string> noms;
    // Numbering starts at 1 and stops at the first gap: with NomCamp_1, NomCamp_2 and NomCamp_4,
    // only two columns are read.
    for (unsigned i = 1; Clau(seccio, FormataText("%s%u", "NomCamp_", i).c_str(), rel, &v); i++) noms.push_back(v);
    // One past the last index, which ComparaTaulaODBC takes as lying outside the fields.
    t->IdGrafic = (int32_t)noms.size();
    if (error) {
        MostraErrorMancaMemoria();
        return falla();
    }
    // A table without column keys is still a valid result, with camp null and ncamps 0.
    if (noms.empty()) return bd;
    t->camp = (CAMP_ODBC *)calloc(noms.size(), sizeof(CAMP_ODBC));
    if (!t->camp) {
        MostraErrorMancaMemoria();
        return falla();
    }
    for (size_t i = 0; i < noms.size(); i++) {
        // Raised before the field is filled, so that a failure midway releases this field too.
        t->ncamps = (int32_t)i + 1;
        CAMP_ODBC &f = t->camp[i];
        std::string nom = noms[i];
        f.descripcio.text[0] = DuplicaTextAcumulant(nom, &error);
        if (EsDBMSODBC(c, "DBASE"))
            for (char &ch : nom) ch = (char)toupper((unsigned char)ch);
        f.NomCamp = DuplicaTextAcumulant(nom, &error);
        // Column keys live in a section of their own, named with the column name as the REL writes
        // it, not the upper-case form: column "Nom" of section "T" is read from "T:Nom".
        std::string sc = FormataText("%s:%s", seccio, noms[i].c_str());
        const char *requerides[] = {"Tipus", "Precisio", "Escala", "Escala_Original", "Nullable"};
        long valors[5];
        // All five keys are required, and their order here is the order in which valors is
        // unpacked below.
        for (int k = 0; k < 5; k++) {
            if (!Clau(sc.c_str(), requerides[k], rel, &v)) {
                MostraMissatgeErrorId(9514);
                return falla();
            }
            valors[k] = strtol(v.c_str(), nullptr, 10);
        }
        f.TipusDadesSQL = (int16_t)valors[0];
        f.precisio = (uint32_t)valors[1];
        f.escala = (int16_t)valors[2];
        f.EscalaOriginal = (int16_t)valors[3];
        f.nullable = (int16_t)valors[4];
        // A column whose SQL type has no table type keeps the zeros of calloc: no width, not
        // visible and not symbolizable.
        if (TipusDBFDeTipusSQL(&f) != '-') {
            f.Display_Size = Clau(sc.c_str(), "Display_Size", rel, &v) ? (uint32_t)strtoul(v.c_str(), nullptr, 10) : 255;
            f.visible = f.simbolitzable = 1;
            f.TractamentVariable = (uint8_t)TractamentVariablePerDefecte(TipusDBFDeTipusSQL(&f));
            if (f.TractamentVariable == 3) strcpy(f.unitats, "?");
        }
        // Allocated even when the key is missing, so the original type is then an empty text and
        // not null.
        f.TipusOriginal = (char *)calloc(80, 1);
        if (!f.TipusOriginal) error = true;
        else if (Clau(sc.c_str(), "TipusOriginal", rel, &v)) CopiaCadenaAcotada(f.TipusOriginal, v.c_str(), 80);
        // Both members hold 8 bits: without the limit a width of 300 would be stored as 44. The
        // calculation is given the field, so it comes after the members above are set.
        f.AmpleDesitjat = f.AmpleDesitjatOriginal = (uint8_t)std::min<uint32_t>(CalculaAmpladaVisualitzacioCampODBC(&f), 255);
        if (error) {
            MostraErrorMancaMemoria();
            return falla();
        }
    }
    return bd;
}

} // namespace

// Drops the final blanks and ';', then looks for another ';' outside quotes and for INTO. "SELECT
// a FROM t;" gives 1, "SELECT ';' FROM t" gives 1 because that ';' is quoted, and "SELECT 1;
// SELECT 2" gives 0.
int EsConsultaRELNomesLectura(const char *text)
{
    if (!EsConsultaSELECT(text)) return 0;
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == ';')) t.pop_back();
    // A ';' outside quotes would start a second statement.
    char dins = 0;
    // dins holds the quote that opened the text, so the other kind of quote inside it is plain
    // text. A doubled quote closes and reopens at once: in 'it''s' the scan is inside again at the
    // s.
    for (char ch : t) {
        if (dins) {
            if (ch == dins) dins = 0;
        } else if (ch == '\'' || ch == '"') dins = ch;
        else if (ch == ';') return 0;
    }
    std::vector<char> tipus(t.begin(), t.end());
    tipus.push_back('\0');
    if (_stricmp(DonaTipusSentenciaSQL(tipus.data()), "SELECT INTO") == 0) return 0;
    // SELECT ... INTO further on also makes a table on some products.
    std::string majuscules = t;
    for (char &ch : majuscules) ch = (char)toupper((unsigned char)ch);
    // Quoted text is searched as well, so a query with a literal such as 'go into town' is refused
    // too.
    return majuscules.find(" INTO ") == std::string::npos ? 1 : 0;
}

// Gives an open, read-only descriptor with the query run, or, for a described DSN table, one built
// from the REL without connecting. The caller releases it; nullptr means that nothing was opened
// for use.
BDODBC *ObreBDODBCDeREL(const char *fitxer, const char *taula, const char *rel, const char *seccio, uint8_t descrita)
{
    if (!fitxer || !taula || !seccio) return nullptr;
    char extensio[8] = "";
    DonaExtensioFitxer(extensio, sizeof extensio, fitxer);
    bool dsn = _stricmp(extensio, "dsn") == 0;
    bool select = EsConsultaSELECT(taula);
    // Tested before any connection is made, so a refused query never reaches a driver.
    if (select && !EsConsultaRELNomesLectura(taula)) {
        MostraMissatgeErrorId(398, taula, "Taula", seccio, rel ? rel : "");
        return nullptr;
    }
    if (dsn && descrita) return DescritaAlREL(fitxer, taula, rel, seccio);
    BDODBC *bd = nullptr;
    std::string nom_taula = taula;
    if (!dsn) {
        if (ObreConnexioODBCFitxerDades(&bd, fitxer)) return nullptr;
        // Here the data file itself is the table: its path replaces the Taula value, and a SELECT
        // given there is not run.
        if (bd->connexions[0].UsFitxer == 1) {
            nom_taula = fitxer;
            select = false;
        }
    } else if (ObreConnexioODBC(&bd, fitxer, nullptr, nullptr, nullptr, 0, FinestraPrincipalPrograma)) {
        return nullptr;
    }
    CONNEXIO_ODBC *c = &bd->connexions[0];
    // The product is known only once connected, so the question comes here, and a refusal has to
    // release the open connection.
    if (select && EsDBMSODBC(c, "INFORMIX")) {
        std::string q = FormataText("A REL file contains\n\n-> Taula=%s\n\nrelative to the database accessed from\n\n-> %s\n\n"
                                    "This is usually not supported on Informix.\n\nWe suggest that you create a view "
                                    "(permanent query, for example called \"MyView\") on Informix and that you indicate "
                                    "\"Taula=MyView\" on the REL file.\n\nContinue anyway?",
                                    taula, fitxer);
        if (MessageBoxA(GetActiveWindow(), q.c_str(), FormataMissatge(502).c_str(),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            AlliberaBDODBC(bd);
            return nullptr;
        }
    }
    // Must come before the first statement taken from the REL; if it fails, that statement is not
    // run.
    if (!NomesLectura(c)) {
        AlliberaBDODBC(bd);
        return nullptr;
    }
    // The statement runs as one, without the ';' that may end it in the REL.
    std::string sentencia = taula;
    while (!sentencia.empty() && strchr(" \t;", sentencia.back())) sentencia.pop_back();
    // Exactly one of the two texts is passed, the SELECT or the table name; the other is null.
    SQLHSTMT s = ExecutaConsultaODBC(bd, 0, 0, 0, select ? sentencia.c_str() : nullptr, select ? nullptr : nom_taula.c_str(), 0,
                                     nullptr, nullptr, 0, 0);
    if (!s) {
        AlliberaBDODBC(bd);
        return nullptr;
    }
    TAULA_ODBC *t = bd->consultes[0].descripcio;
    t->IdGrafic = t->ncamps;
    t->IdEntitat = INT32_MAX;
    // Only a description whose remark is a SELECT has its records counted here; any other table is
    // ready now.
    if (!EsConsultaSELECT(t->comentari)) return bd;
    HCURSOR abans = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    int r = ComptaRegistresConsultaODBC(bd, 0, 0);
    SetCursor(abans);
    if (r) {
        MostraMissatgeInformacio(FormataText("%s\n[%s | %s]", FormataMissatge(9076).c_str(), taula, fitxer).c_str());
        AlliberaBDODBC(bd);
        return nullptr;
    }
    return bd;
}

// Opens sql on the descriptor that bd already has or, failing that, on the connection file named
// by the section's NomFitxer. Gives 0 on success and nonzero on failure.
int ObreTaulaODBCDeREL(BD_TAULA *bd, const char *seccio, const char *rel, const char *sql)
{
    if (!bd) return 1;
    if (bd->TipusBD == BD_ODBC && bd->descriptor) {
        BDODBC *b = (BDODBC *)bd->descriptor;
        return ObreTaulaODBC(&b, nullptr, nullptr, nullptr, sql, 0, 0, 0);
    }
    char valor[513] = "";
    LlegeixCadenaINI(seccio, "NomFitxer", "", valor, 512, rel);
    char extensio[8] = "";
    DonaExtensioFitxer(extensio, sizeof extensio, valor);
    char carpeta[MAX_PATH] = "";
    ExtreuDirectori(carpeta, sizeof carpeta, rel);
    char cami[MAX_PATH] = "";
    // The path is composed in place: cami goes in as the REL's value and comes out joined to the
    // REL's own folder.
    CopiaCadenaAcotada(cami, valor, sizeof cami);
    // A REL can't name another REL as its data source, and an empty name is refused with the same
    // message.
    if (!valor[0] || _stricmp(extensio, "rel") == 0 || !ComposaCamiFitxer(carpeta, cami, false)) {
        MostraMissatgeErrorId(398, valor, "NomFitxer", seccio, rel);
        return 1;
    }
    bd->TipusBD = BD_ODBC;
    BDODBC *b = nullptr;
    bool dsn = _stricmp(extensio, "dsn") == 0;
    // A DSN and a data file travel in different arguments, and the one that doesn't apply is null.
    int r = ObreTaulaODBC(&b, dsn ? cami : nullptr, dsn ? nullptr : cami, nullptr, sql, 0, 0, 0);
    bd->descriptor = b;
    return r;
}
