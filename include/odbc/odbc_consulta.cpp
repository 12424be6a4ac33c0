// Catalogue readers and statement execution on an ODBC connection: a result becomes a table description
// with unique field names, SQL and DBF types, display sizes and labels.
#include "odbc/odbc_consulta.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/textcomu.h"
#include "general/winsis.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_cursor.h"
#include "odbc/odbc_tria.h"

// Turns what an ODBC connection answers into table descriptions the rest of the program can use.
// The catalogue readers fill a connection's list of tables first, then the fields of one listed
// table, and separately its data types. Execution reserves a query slot, settles the SQL text from
// a sentence, a table name or a dialog, links the slot to a catalogue table when one matches, runs
// the text and describes the columns of a SELECT. Connections, statements and slots live in arrays
// of the shared BDODBC and are passed by index. A failed execution normally empties its slot and
// leaves a reason code that is read once.
int NoComprovaNomsCampsRepetitsODBC = 0;

namespace {

// Size of every description buffer that DescriuColumnes allocates. LlegeixEtiquetesCampsODBC and
// CopiaDescripcionsCampsODBC write into those buffers up to this same size, so the allocation and
// the writers must change together.
const size_t kMidaDescripcio = 2148;
const size_t kMidaTipus = 80;
// Limits on the characters shown per value: this one for ordinary columns, the next for long text
// columns, and 255 when neither the driver nor a measurement gives a size.
const uint32_t kMaximDisplay = 8192;
const uint32_t kMaximDisplayLlarg = 2097152;
const uint32_t kDisplayDesconegut = 255;

// Reason of the last failed ExecutaConsultaODBC: 1 when the given table name was declined or the
// selection dialog answered 0, 2 for the other failures that empty the slot. A success does not
// clear it; only DonaDarrerErrorConsultaODBC does.
int g_darrer_error = 0;

// A derived table needs a name on these products; the others take "(...)" alone.
bool DemanaAliesTaulaDerivada(const CONNEXIO_ODBC *c)
{
    return EsDBMSODBC(c, "Microsoft SQL Server") || EsDBMSODBC(c, "PostgreSQL");
}

// The checks common to the catalogue readers; the connection or null after a message.
CONNEXIO_ODBC *ConnexioISentencia(BDODBC *bd, uint16_t c, uint16_t s)
{
    // The order matters: each index is checked before the array it addresses is read. The indexes
    // are unsigned, so an upper bound is enough.
    if (!bd) {
        MostraMissatgeErrorId(8040);
        return nullptr;
    }
    if (c >= bd->Num_Connec) {
        MostraMissatgeErrorId(9505);
        return nullptr;
    }
    CONNEXIO_ODBC *cn = &bd->connexions[c];
    if (!cn->connexio) {
        MostraMissatgeErrorId(9503);
        return nullptr;
    }
    if (s >= cn->NSentencies) {
        MostraMissatgeErrorId(9506);
        return nullptr;
    }
    if (!cn->sentencies[s]) {
        MostraMissatgeErrorId(9504);
        return nullptr;
    }
    return cn;
}

// Answers 0 both when the call fails and when the driver states no limit, so callers replace 0
// with a size of their own.
uint16_t InfoCurt(SQLHDBC connexio, SQLUSMALLINT tipus)
{
    SQLUSMALLINT n = 0;
    SQLSMALLINT l = 0;
    if (!CorrecteODBC(SQLGetInfo(connexio, tipus, &n, sizeof n, &l))) return 0;
    return n;
}

// The size of a column-name buffer, with the warning for names longer than the field records expect.
size_t MidaNomCamp(SQLHDBC connexio, bool avisa = true)
{
    uint16_t n = InfoCurt(connexio, SQL_MAX_COLUMN_NAME_LEN);
    // One byte more than the driver's limit, for the terminating zero: 128 gives 129. With no
    // limit known the buffer is 255 bytes. The warning starts at 256, that is, when the driver
    // reports 255 characters or more.
    size_t mida = n ? (size_t)n + 1 : 255;
    if (avisa && mida >= 256)
        MostraMissatgeError(FormataText("%s\n\nField name length %ld > %ld", FormataMissatge(482).c_str(), (long)mida,
                                        255L)
                                .c_str());
    return mida;
}

// Restores the current folder on leaving when it was changed to a DSN's folder.
struct DirectoriDSN {
    char anterior[MAX_PATH] = "";
    bool canviat = false;
    explicit DirectoriDSN(const char *dsn)
    {
        // Without a DSN, or when the current folder cannot be read, nothing is changed and the
        // destructor has nothing to restore. The folder belongs to the whole process, so the
        // object should live no longer than the driver calls that need it.
        if (!dsn || EsCadenaBuida(dsn)) return;
        if (DonaDirectoriActual(sizeof anterior, anterior) <= 0) return;
        const char *carpeta = DonaDirectoriFitxer(dsn);
        if (carpeta && *carpeta) canviat = CanviaDirectoriActual(carpeta) != 0;
    }
    ~DirectoriDSN()
    {
        if (canviat) CanviaDirectoriActual(anterior);
    }
};

// Gives up the last statement of the connection, whichever index the caller worked with. The count
// drops only once the handle is released, so a handle that could not be freed stays reachable; an
// empty last slot is simply dropped.
void DescartaDarreraSentencia(CONNEXIO_ODBC *c)
{
    if (!c->NSentencies) return;
    SQLHSTMT s = c->sentencies[c->NSentencies - 1];
    if (s && !CorrecteODBC(SQLFreeHandle(SQL_HANDLE_STMT, s))) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        return;
    }
    c->NSentencies--;
}

void TancaCursor(SQLHSTMT s)
{
    // SQL_CLOSE discards the pending rows but keeps the statement and its column bindings, which
    // need an SQL_UNBIND of their own.
    if (!CorrecteODBC(SQLFreeStmt(s, SQL_CLOSE))) MostraDiagnosticODBC(nullptr, nullptr, s);
}

// The length indicator decides, not only the buffer: a null value arrives as -1 and gives an empty
// text, whatever the buffer holds.
std::string TextIndicat(const char *b, SQLLEN l) { return l > 0 && *b ? TextDelDriver(b) : std::string(); }

void AplicaEscalaPerDefecte(CAMP_ODBC *c, const CONNEXIO_ODBC *cn)
{
    // Approximate types reported with scale 0 would lose their decimals, so they get 16 digits, or
    // 7 for SQL_REAL. A scale the driver did report is kept, and dBASE connections are left alone.
    // EscalaOriginal still holds the reported value.
    if (EsDBMSODBC(cn, "DBASE") || c->escala != 0) return;
    if (c->TipusDadesSQL == SQL_FLOAT || c->TipusDadesSQL == SQL_DOUBLE) c->escala = 16;
    else if (c->TipusDadesSQL == SQL_REAL) c->escala = 7;
}

// Oracle reports the size of a radix-2 number in bits: the decimal digits that hold as much.
uint32_t DigitsDeBits(uint32_t bits) { return (uint32_t)((bits * 30103ull + 99999ull) / 100000ull); }

} // namespace

// ---- Identifiers and literals --------------------------------------------------------------------------

std::string DelimitaIdentificadorSQL(const char *nom, const CONNEXIO_ODBC *c)
{
    std::string t = nom ? nom : "";
    // Only leading blanks are dropped. A null name or one made of blanks ends as a pair of
    // delimiters with nothing between them.
    size_t inici = t.find_first_not_of(' ');
    t = inici == std::string::npos ? std::string() : t.substr(inici);
    // Every name is delimited: a plain word may still be a reserved word ("user", "select") or change its
    // letter case on the way (PostgreSQL folds an undelimited name to lower case).
    char obre = c ? c->DelimitadorCampSQL : '[', tanca = c ? c->DelimitadorCampSQL : ']';
    // A driver that cannot delimit names reports a blank, and a connection not yet asked holds 0;
    // both fall back to the standard double quote.
    if (!obre || obre == ' ') obre = tanca = '"';
    // "[" opens what "]" closes: the same character on both sides would not close the name.
    if (obre == '[') tanca = ']';
    std::string r(1, obre);
    for (char ch : t) {
        r += ch;
        // Doubling the closing character keeps it inside the name: a"b becomes "a""b", and a]b
        // between brackets becomes [a]]b]. An opening bracket inside a name needs no doubling.
        if (ch == tanca) r += ch;
    }
    return r + tanca;
}

namespace {
char *DelimitaEnLloc(char *text, size_t mida, const CONNEXIO_ODBC *c)
{
    if (!text) return nullptr;
    std::string r = DelimitaIdentificadorSQL(text, c);
    // The text is replaced only if the delimited form and its final zero fit; otherwise the answer
    // is null and the buffer keeps its old content. The name user needs 7 bytes: 4 letters, 2
    // delimiters and the zero.
    if (r.size() + 1 > mida) return nullptr;
    memcpy(text, r.c_str(), r.size() + 1);
    return text;
}
} // namespace

char *DelimitaNomCampSQL(char *text, size_t mida, const CONNEXIO_ODBC *c) { return DelimitaEnLloc(text, mida, c); }
char *DelimitaNomTaulaSQL(char *text, size_t mida, const CONNEXIO_ODBC *c) { return DelimitaEnLloc(text, mida, c); }

std::string LiteralSQL(const std::string &valor)
{
    std::string r = "'";
    for (char ch : valor) {
        r += ch;
        // A quote inside the value is doubled so that it does not end the literal: l'Escala
        // becomes 'l''Escala'. Nothing else is altered.
        if (ch == '\'') r += ch;
    }
    return r + "'";
}

// ---- SQL texts -----------------------------------------------------------------------------------------

int EsConsultaSELECT(const char *text)
{
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') text++;
    // The blank after the word is required, so SELECTED is not taken for a query, and neither is
    // SELECT followed by a tab or a line end. text[6] is read only after six characters have
    // matched, so a shorter text is never overrun.
    return _strnicmp(text, "SELECT", 6) == 0 && text[6] == ' ' ? 1 : 0;
}

int EsAutomatic(const char *text)
{
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') text++;
    // Only the beginning is compared, with letter case respected; whatever follows the mark is
    // ignored.
    return strncmp(text, "<Automatic>", 11) == 0 ? 1 : 0;
}

char *DonaTipusSentenciaSQL(char *text)
{
    // Reduces the sentence, in the caller's own buffer, to its leading keywords with their letter
    // case kept: "  create unique index i on t" becomes "create unique index", and "select * from
    // t" becomes "select". A text with no blank stays whole. Callers that still need the sentence
    // must pass a copy.
    if (!text) return text;
    size_t n = strspn(text, " \t");
    // memmove, because source and destination overlap inside the same buffer.
    memmove(text, text + n, strlen(text + n) + 1);
    char *blanc = strchr(text, ' ');
    if (!blanc) return text;
    std::string primera(text, blanc);
    const char *resta = blanc + 1;
    resta += strspn(resta, " \t");
    auto es = [](const std::string &a, const char *b) { return _stricmp(a.c_str(), b) == 0; };
    static const char *const kAmbSegona[] = {"ALTER", "CREATE", "DELETE", "DROP", "GROUP", "INSERT", "ORDER",
                                             "SELECT", "TRUNCATE"};
    bool amb_segona = false;
    for (const char *k : kAmbSegona) amb_segona = amb_segona || es(primera, k);
    std::string resultat = primera;
    const char *b2 = strchr(resta, ' ');
    // The second word counts only when a blank follows it, and only after a first word that can
    // form one of the pairs below.
    if (amb_segona && b2) {
        std::string segona(resta, b2);
        static const char *const kParells[][2] = {
            {"ALTER", "TABLE"},   {"CREATE", "DATABASE"}, {"CREATE", "INDEX"}, {"CREATE", "TABLE"},
            {"CREATE", "VIEW"},   {"DELETE", "FROM"},     {"DROP", "DATABASE"}, {"DROP", "INDEX"},
            {"DROP", "TABLE"},    {"GROUP", "BY"},        {"INSERT", "INTO"},  {"ORDER", "BY"},
            {"SELECT", "DISTINCT"}, {"SELECT", "INTO"},   {"TRUNCATE", "TABLE"}};
        for (const auto &p : kParells)
            if (es(primera, p[0]) && es(segona, p[1])) resultat = primera + " " + segona;
        // The one case with three words. Here the third word may also be the last of the text, so
        // a missing blank after it is accepted.
        if (es(primera, "CREATE") && es(segona, "UNIQUE")) {
            resultat = primera + " " + segona;
            const char *r3 = b2 + 1;
            r3 += strspn(r3, " \t");
            const char *b3 = strchr(r3, ' ');
            std::string tercera = b3 ? std::string(r3, b3) : std::string(r3);
            if (es(tercera, "INDEX")) resultat += " " + tercera;
        }
    }
    // This fits in the buffer: the result is made of words taken from the text, joined by one
    // blank where the text had at least one.
    memcpy(text, resultat.c_str(), resultat.size() + 1);
    return text;
}

uint32_t CercaTaulaCatalegDeSQL(const char *text, const BDODBC *bd, int prefix)
{
    static const char kPrefix[] = "SELECT * from";
    // Answers a position counted from 1 in the table list of connection 0, and 0 when there is no
    // match. Callers subtract 1 before using it as an index.
    if (!text || !bd || !bd->Num_Connec || _strnicmp(text, kPrefix, sizeof kPrefix - 1) != 0) return 0;
    std::string resta = text + sizeof kPrefix - 1;
    resta = RetallaBlancs(resta);
    const CONNEXIO_ODBC &c = bd->connexions[0];
    uint32_t millor = 0;
    size_t llarg = 0;
    for (uint16_t t = 0; c.taules && t < c.NTaules; t++) {
        const char *nom = c.taules[t].taula;
        if (!nom) continue;
        size_t n = strlen(nom);
        // Without prefix, the whole remainder must equal a table name, apart from letter case.
        // With it, the remainder may go on with other clauses, and the search continues to find
        // the longest name.
        if (!prefix) {
            if (_stricmp(nom, resta.c_str()) == 0) return t + 1u;
            continue;
        }
        if (n > resta.size()) continue;
        bool igual = _strnicmp(resta.c_str(), nom, n) == 0 ||
                     (resta.size() > n && _strnicmp(resta.c_str() + 1, nom, n) == 0);
        // The longest name wins. With tables ROAD and ROADS, the remainder "ROADS" WHERE x=1 is
        // compared from its second character, past the delimiter; both names match there, and
        // ROADS is kept with 5 letters against 4. Between names of equal length the first stays.
        if (igual && (millor == 0 || n > llarg)) {
            millor = t + 1u;
            llarg = n;
        }
    }
    return millor;
}

namespace {
// The question about a dBASE table whose name a driver may not open; shown even while boxes are silent.
bool AcceptaNomTaulaDBase(const CONNEXIO_ODBC *c, const char *nom)
{
    // No question is asked for other products, for names in 8.3 form or for names without blanks.
    // The second button, No, is the default, so a hasty Enter does not accept the table.
    if (!EsDBMSODBC(c, "DBASE") || EsNomCurt83(nom) || !ConteEspais(nom)) return true;
    return MessageBoxA(GetActiveWindow(), FormataMissatge(9526).c_str(), FormataMissatge(502).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}
} // namespace

int AssignaTaulaCatalegAConsulta(BDODBC *bd, uint32_t entrada, uint16_t i, uint32_t k, char **nom)
{
    // entrada counts from 0, unlike the answer of CercaTaulaCatalegDeSQL. Indexes out of range
    // give 0 with no message, and so does a declined table name.
    if (!bd || i >= bd->Num_Connec || k >= bd->NConsultesSQL) return 0;
    CONNEXIO_ODBC *c = &bd->connexions[i];
    if (!c->taules || entrada >= c->NTaules) return 0;
    TAULA_ODBC *t = &c->taules[entrada];
    // The caller receives the catalogue's own text, not a copy, and must not free it. It is handed
    // over before the question, so it is set even when the answer is no.
    if (nom) *nom = t->taula;
    if (!AcceptaNomTaulaDBase(c, t->taula ? t->taula : "")) return 0;
    // Points into the connection's table array, so it holds only while that array stays where it
    // is. LlegeixTaulesODBC refuses to run on a list already present, which keeps it from moving
    // the array under such pointers.
    bd->consultes[k].TaulaOrigen = t;
    return 1;
}

int CopiaDescripcionsCampsODBC(BDODBC *bd, uint32_t k)
{
    // Slot k must already hold a description with its fields; nothing here checks it.
    TAULA_ODBC *t = bd->consultes[k].descripcio;
    const TAULA_ODBC *font = bd->consultes[k].TaulaOrigen;
    // With no described catalogue table to copy from, another slot whose result has the same
    // number of fields and the same names in the same order serves as the source.
    if (!font || !font->camp) {
        font = nullptr;
        for (uint32_t q = 0; q < bd->NConsultesSQL && !font; q++) {
            const TAULA_ODBC *d = bd->consultes[q].descripcio;
            if (q == k || !d || !d->camp || d->ncamps != t->ncamps) continue;
            bool iguals = true;
            for (int32_t f = 0; f < t->ncamps && iguals; f++)
                iguals = d->camp[f].NomCamp && t->camp[f].NomCamp && _stricmp(d->camp[f].NomCamp, t->camp[f].NomCamp) == 0;
            if (iguals) font = d;
        }
    }
    // The source may have more fields than the result but not fewer, since the fields are paired
    // by position. An answer of 0 leaves the result as it was, and ExecutaConsultaODBC then asks
    // the driver for labels.
    if (!font || font->ncamps < t->ncamps) return 0;
    for (int32_t j = 0; j < t->ncamps; j++) {
        CAMP_ODBC &d = t->camp[j];
        const CAMP_ODBC &o = font->camp[j];
        for (int l = 0; l < N_LLENGUES_TEXT; l++)
            if (o.descripcio.text[l] && d.descripcio.text[l]) CopiaCadenaAcotada(d.descripcio.text[l], o.descripcio.text[l], kMidaDescripcio);
        // Both widths take the source's current width, so a width adjusted there also becomes the
        // original one here.
        d.AmpleDesitjat = d.AmpleDesitjatOriginal = o.AmpleDesitjat;
        AlliberaText4Llengues(&d.separador);
        CopiaText4Llengues(&d.separador, &o.separador);
        d.TractamentVariable = o.TractamentVariable;
        memcpy(d.unitats, o.unitats, sizeof d.unitats);
        d.MostrarUnitats = o.MostrarUnitats;
        d.TipusCampGeoTopo = o.TipusCampGeoTopo;
        d.estadistics = o.estadistics;
    }
    return 1;
}

uint32_t CalculaAmpladaVisualitzacioCampODBC(const CAMP_ODBC *camp)
{
    // The width is the longest of the field name, the description in the first language and the
    // value width, cut to what fits on the screen.
    size_t w = camp->NomCamp ? strlen(camp->NomCamp) : 0;
    if (camp->descripcio.text[0]) w = std::max(w, strlen(camp->descripcio.text[0]));
    w = std::max<size_t>(w, DonaAmpladaCampODBC(camp));
    uint32_t limit = 80;
    int h = GetSystemMetrics(SM_CXSCREEN);
    // SM_CXSCREEN is the width in pixels, and the factors give about 0.094 characters per pixel:
    // 1920 pixels allow 180 characters and 800 allow 75. If the system gives no width, the limit
    // stays at 80.
    if (h > 0) limit = (uint32_t)(h * 0.00125 * 80 * 0.94);
    return (uint32_t)std::min<size_t>(w, limit);
}

void LlegeixEtiquetesCampsODBC(SQLHSTMT sentencia, TAULA_ODBC *t)
{
    // Needs the statement whose result t describes, still open, and description buffers of
    // kMidaDescripcio bytes as DescriuColumnes allocates them.
    for (int32_t i = 0; t && t->camp && i < t->ncamps; i++) {
        CAMP_ODBC &c = t->camp[i];
        if (c.descripcio.text[0]) {
            // The label is received over the column name that DescriuColumnes left in the same
            // buffer, then converted from the driver's text and copied back. If the driver gives
            // no label, the column name remains as the description.
            SQLSMALLINT l = 0;
            if (CorrecteODBC(SQLColAttribute(sentencia, (SQLUSMALLINT)(i + 1), SQL_DESC_LABEL, c.descripcio.text[0],
                                         kMidaDescripcio, &l, nullptr)))
                CopiaCadenaAcotada(c.descripcio.text[0], TextDelDriver(c.descripcio.text[0]).c_str(), kMidaDescripcio);
        }
        // Computed after the label, because a long label widens the column. The width is stored in
        // one byte, hence the cap of 255.
        uint32_t w = CalculaAmpladaVisualitzacioCampODBC(&c);
        c.AmpleDesitjat = c.AmpleDesitjatOriginal = (uint8_t)std::min<uint32_t>(w, 255);
    }
}

int DonaDarrerErrorConsultaODBC(void)
{
    // Reading the code clears it, so a second call answers 0 until another execution fails.
    int r = g_darrer_error;
    g_darrer_error = 0;
    return r;
}

// ---- Describing a result -------------------------------------------------------------------------------

namespace {

// Measures the longest text of a long column; false only when the measuring statement cannot be released.
bool MesuraColumnaLlarga(BDODBC *bd, uint16_t i, uint32_t k, CAMP_ODBC *camp, uint32_t *display)
{
    // Delimiters and the alias rule come from connection 0, while the statement runs on connection
    // i.
    const CONNEXIO_ODBC *c0 = &bd->connexions[0];
    CONNEXIO_ODBC *c = &bd->connexions[i];
    const TAULA_ODBC *t = bd->consultes[k].descripcio;
    std::string font;
    if (bd->consultes[k].TaulaOrigen && bd->consultes[k].TaulaOrigen->taula)
        font = DelimitaIdentificadorSQL(bd->consultes[k].TaulaOrigen->taula, c0);
    else {
        // With no catalogue table, the sentence itself becomes a derived table. Its text is read
        // from comentari, so ExecutaConsultaODBC must set that before describing the columns.
        font = std::string("(") + (t->comentari ? t->comentari : "") + ")";
        if (DemanaAliesTaulaDerivada(c0)) font += " as TalveraInternalTable";
    }
    // The driver translates the {fn LENGTH()} escape into its product's own function. For a field
    // notes the text is like SELECT Max({fn LENGTH("notes")}) AS "MaximaLongCamp" FROM "reports".
    std::string sql = "SELECT Max({fn LENGTH(" + DelimitaIdentificadorSQL(camp->NomCamp, c0) + ")}) AS " +
                      DelimitaIdentificadorSQL("MaximaLongCamp", c0) + " FROM " + font;
    // A statement of its own, because the one being described holds the open result whose columns
    // are still being read.
    SQLHSTMT s = nullptr;
    if (!CorrecteODBC(SQLAllocHandle(SQL_HANDLE_STMT, c->connexio, &s))) {
        MostraMissatgeErrorId(9509);
        MostraDiagnosticODBC(nullptr, c->connexio, nullptr);
        return false;
    }
    char b[512] = "";
    SQLLEN ind = 0;
    bool ss = EsDBMSODBC(c, "Microsoft SQL Server");
    SQLRETURN r = SQLExecDirect(s, (SQLCHAR *)sql.c_str(), (SQLINTEGER)sql.size());
    bool ok = r == SQL_SUCCESS || r == SQL_NO_DATA || (r == SQL_SUCCESS_WITH_INFO && ss);
    ok = ok && CorrecteODBC(SQLBindCol(s, 1, SQL_C_CHAR, b, sizeof b, &ind));
    ok = ok && CorrecteODBC(SQLFetchScroll(s, SQL_FETCH_NEXT, 0));
    // A measurement that fails is not an error for the caller: the column gets the default of 255
    // and the description goes on with no message.
    if (!ok) *display = kDisplayDesconegut;
    else {
        // With no rows, or only nulls, the maximum is null and b keeps its initial empty text,
        // which reads as 0 and also gives 255. A text of "5300" gives 5300; larger numbers stop at
        // the 32-bit limit.
        unsigned long long v = strtoull(b, nullptr, 10);
        *display = v == 0 ? kDisplayDesconegut : v > UINT32_MAX ? UINT32_MAX : (uint32_t)v;
    }
    if (!CorrecteODBC(SQLFreeHandle(SQL_HANDLE_STMT, s))) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        return false;
    }
    return true;
}

// Fills the field records of a described result; false after a message.
bool DescriuColumnes(BDODBC *bd, uint16_t i, uint32_t k, SQLHSTMT s, TAULA_ODBC *t, const char *sentencia,
                     bool mesura, bool avisa_nom_llarg)
{
    // Expects t without fields, since t->camp is overwritten. After a failure the records made so
    // far stay in t, and the caller releases them with the slot.
    CONNEXIO_ODBC *c = &bd->connexions[i];
    SQLSMALLINT n = 0;
    if (!CorrecteODBC(SQLNumResultCols(s, &n))) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        return false;
    }
    t->ncamps = 0;
    t->IdGrafic = n;
    t->IdEntitat = INT32_MAX;
    if (n > 0) {
        t->camp = (CAMP_ODBC *)calloc((size_t)n, sizeof(CAMP_ODBC));
        if (!t->camp) {
            MostraErrorMancaMemoria();
            return false;
        }
    }
    size_t mida_nom = MidaNomCamp(c->connexio, avisa_nom_llarg);
    for (SQLSMALLINT col = 0; col < n; col++) {
        // Counted before its texts are allocated, so a record left half filled by an early return
        // is still within ncamps.
        t->ncamps = col + 1;
        CAMP_ODBC &f = t->camp[col];
        f.NomCamp = (char *)calloc(mida_nom, 1);
        for (int l = 0; l < N_LLENGUES_TEXT; l++) f.descripcio.text[l] = (char *)calloc(kMidaDescripcio, 1);
        f.TipusOriginal = (char *)calloc(kMidaTipus, 1);
        bool memoria = f.NomCamp && f.TipusOriginal;
        for (int l = 0; l < N_LLENGUES_TEXT; l++) memoria = memoria && f.descripcio.text[l];
        if (!memoria) {
            MostraErrorMancaMemoria();
            return false;
        }
        SQLSMALLINT llarg = 0, tipus = 0, decimals = 0, nullable = 0;
        SQLULEN mida = 0;
        // The name is received in the description buffer, the largest of the record, and NomCamp
        // is derived from it further down. Only SQL_ERROR stops here; a success with a warning
        // goes on.
        SQLRETURN r = SQLDescribeCol(s, (SQLUSMALLINT)(col + 1), (SQLCHAR *)f.descripcio.text[0],
                                     (SQLSMALLINT)kMidaDescripcio, &llarg, &tipus, &mida, &decimals, &nullable);
        if (r == SQL_ERROR) {
            MostraMissatgeErrorId(9514);
            return false;
        }
        f.TipusDadesSQL = tipus;
        // SQLULEN has 64 bits on 64-bit platforms, so a huge size is held at the largest value the
        // field can store.
        f.precisio = mida > UINT32_MAX ? UINT32_MAX : (uint32_t)mida;
        f.EscalaOriginal = f.escala = decimals;
        f.nullable = nullable;
        AplicaEscalaPerDefecte(&f, c);
        SQLLEN radix = 0;
        SQLColAttribute(s, (SQLUSMALLINT)(col + 1), SQL_DESC_NUM_PREC_RADIX, nullptr, 0, nullptr, &radix);
        f.radix = (uint32_t)radix;
        // Oracle alone gets this conversion: a FLOAT of 126 bits is recorded with 38 decimal
        // digits. It comes after the radix is read, because the radix tells whether the size
        // counts bits.
        if (EsDBMSODBC(c, "Oracle") && radix == 2) f.precisio = DigitsDeBits(f.precisio);

        std::string nom = TextDelDriver(std::string(f.descripcio.text[0]).substr(0, mida_nom - 1).c_str());
        // Cut a second time because the conversion may have lengthened the text.
        if (nom.size() > mida_nom - 1) nom.resize(mida_nom - 1);
        // Later code finds fields by name, so repeated names are numbered unless the global switch
        // turns the check off. Three columns ID become ID, ID_1 and ID_2. The suffix is always
        // added to the first form of the name, which avoids results like ID_1_2, and the user is
        // told at each clash.
        if (!NoComprovaNomsCampsRepetitsODBC && !nom.empty()) {
            std::string base = nom;
            for (unsigned comptador = 1; ExisteixCampODBC(t, nom.c_str()); comptador++) {
                MostraMissatgeInformacio(FormataMissatge(9511, sentencia ? sentencia : "", nom.c_str()).c_str());
                std::string sufix = "_" + std::to_string(comptador);
                nom = base + sufix;
                // The base gives way so that the suffix survives. If 10 characters fit, POPULATION
                // becomes POPULATI_1.
                if (nom.size() > mida_nom - 1) nom = base.substr(0, mida_nom - 1 - sufix.size()) + sufix;
            }
        }
        if (EsDBMSODBC(c, "DBASE"))
            for (char &ch : nom) ch = (char)toupper((unsigned char)ch);
        memcpy(f.NomCamp, nom.c_str(), nom.size() + 1);

        // Fields whose type has no DBF equivalent skip this block and keep the zeros of calloc: no
        // display size, and not visible.
        if (TipusDBFDeTipusSQL(&f) != '-') {
            SQLLEN display = 0;
            SQLColAttribute(s, (SQLUSMALLINT)(col + 1), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
            // Drivers may answer a negative number when they cannot tell the size; it becomes 0
            // here and 255 below.
            uint32_t d = display < 0 ? 0 : display > (SQLLEN)UINT32_MAX ? UINT32_MAX : (uint32_t)display;
            if (tipus == SQL_LONGVARCHAR || tipus == SQL_WLONGVARCHAR) {
                // Drivers often report an enormous size for long text, so the real maximum is
                // asked for when the caller wants it. Either way it stops at 2097152: a reported
                // 2147483647 becomes that, and a measured 5300 stays. Ordinary columns stop at
                // 8192.
                if (mesura) {
                    f.Display_Size = 0;
                    if (!MesuraColumnaLlarga(bd, i, k, &f, &d)) return false;
                }
                d = std::min(d, kMaximDisplayLlarg);
            } else {
                d = std::min(d, kMaximDisplay);
            }
            // A driver that reports no size still gets room for a value.
            f.Display_Size = d ? d : kDisplayDesconegut;
            f.visible = 1;
            f.simbolitzable = 1;
            f.TractamentVariable = (uint8_t)TractamentVariablePerDefecte(TipusDBFDeTipusSQL(&f));
            if (f.TractamentVariable == 3) strcpy(f.unitats, "?");
        }
        SQLSMALLINT lt = 0;
        SQLColAttribute(s, (SQLUSMALLINT)(col + 1), SQL_DESC_TYPE_NAME, f.TipusOriginal, kMidaTipus, &lt, nullptr);
    }
    return true;
}

} // namespace

// ---- Catalogue -----------------------------------------------------------------------------------------

BOOL LlegeixTaulesODBC(BDODBC *bd, uint16_t ci, uint16_t si, int totes)
{
    // Reads the list once per connection. The connection's last statement is given up on leaving,
    // so a caller that goes on must reserve one again, as ExecutaConsultaODBC does.
    CONNEXIO_ODBC *c = ConnexioISentencia(bd, ci, si);
    if (!c) return FALSE;
    if (c->taules) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    // The current folder stays that of the DSN file while the catalogue is read, and the
    // destructor puts the old one back on every return below.
    DirectoriDSN directori(c->szNomFitxerDSN);
    auto mida = [&](SQLUSMALLINT tipus) {
        uint16_t n = InfoCurt(c->connexio, tipus);
        return (size_t)(n ? n : 260) + 1;
    };
    // Each size is the driver's limit plus one for the final zero; when the limit is unknown, 260
    // + 1 = 261 bytes are used.
    std::vector<char> cat(mida(SQL_MAX_CATALOG_NAME_LEN)), esq(mida(SQL_MAX_SCHEMA_NAME_LEN)),
        nom(mida(SQL_MAX_TABLE_NAME_LEN)), tipus(129), comentari(kMidaDescripcio);
    SQLHSTMT s = c->sentencies[si];
    BOOL resultat = FALSE;
    // Null arguments ask for every object of the data source; the choice by type is made row by
    // row below.
    SQLRETURN r = SQLTables(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    if (r == SQL_SUCCESS_WITH_INFO) MostraDiagnosticODBC(nullptr, nullptr, s);
    if (!CorrecteODBC(r)) {
        // A catalogue that could not be read is a failure, never an empty list.
        MostraDiagnosticODBC(nullptr, nullptr, s);
        DescartaDarreraSentencia(c);
        return FALSE;
    }
    SQLLEN l[5] = {};
    std::vector<char> *buffers[5] = {&cat, &esq, &nom, &tipus, &comentari};
    for (int b = 0; b < 5; b++)
        SQLBindCol(s, (SQLUSMALLINT)(b + 1), SQL_C_CHAR, buffers[b]->data(), (SQLLEN)buffers[b]->size(), &l[b]);
    for (;;) {
        // A null value leaves its buffer untouched, so without this a row could show text of the
        // one before.
        for (auto *b : buffers) std::fill(b->begin(), b->end(), 0);
        r = SQLFetchScroll(s, SQL_FETCH_NEXT, 0);
        // Only reaching the end of the rows gives TRUE. After an error the answer is FALSE, though
        // the tables read until then stay in the list.
        if (r == SQL_NO_DATA) {
            resultat = TRUE;
            break;
        }
        if (!CorrecteODBC(r)) {
            MostraDiagnosticODBC(nullptr, nullptr, s);
            break;
        }
        if (r == SQL_SUCCESS_WITH_INFO) MostraDiagnosticODBC(nullptr, nullptr, s);
        // Unless totes is set, other types such as system tables and synonyms are left out. The
        // comparison is exact, in capitals.
        if (!totes && strcmp(tipus.data(), "TABLE") != 0 && strcmp(tipus.data(), "VIEW") != 0) continue;
        TAULA_ODBC *nou = (TAULA_ODBC *)realloc(c->taules, (c->NTaules + 1u) * sizeof(TAULA_ODBC));
        // NTaules has 16 bits, so the list stops at 65535 entries. A successful realloc has
        // already released the old block, so the new one must be stored even when the loop is
        // about to end.
        if (!nou || c->NTaules == UINT16_MAX) {
            if (nou) c->taules = nou;
            MostraErrorMancaMemoria();
            break;
        }
        c->taules = nou;
        // Counted and zeroed before its texts are copied, so that a failure half way leaves null
        // pointers and not garbage.
        TAULA_ODBC &t = c->taules[c->NTaules++];
        memset(&t, 0, sizeof t);
        t.IdEntitat = INT32_MAX;
        char **desti[5] = {&t.directori, &t.propietari, &t.taula, &t.TipusTaula, &t.comentari};
        bool memoria = true;
        for (int b = 0; b < 5; b++) {
            // Null and empty values leave a null pointer in the entry. LlegeixCampsTaulaODBC
            // relies on this to tell whether a catalogue or schema was given.
            std::string v = TextIndicat(buffers[b]->data(), l[b]);
            if (!v.empty() && !(*desti[b] = strdup(v.c_str()))) memoria = false;
        }
        if (!memoria) {
            MostraErrorMancaMemoria();
            break;
        }
    }
    TancaCursor(s);
    // The bound buffers and indicators are locals of this method, so the statement must forget
    // them before they go out of scope.
    SQLFreeStmt(s, SQL_UNBIND);
    DescartaDarreraSentencia(c);
    return resultat;
}

BOOL LlegeixCampsTaulaODBC(BDODBC *bd, uint16_t ci, uint16_t si, uint16_t k)
{
    // Needs the list made by LlegeixTaulesODBC and fills the fields of its entry k, once only: an
    // entry that already has fields is refused. The statement is left reserved for the caller.
    CONNEXIO_ODBC *c = ConnexioISentencia(bd, ci, si);
    if (!c) return FALSE;
    if (!c->taules) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    if (k >= c->NTaules) {
        MostraMissatgeErrorId(9512);
        return FALSE;
    }
    TAULA_ODBC *t = &c->taules[k];
    if (t->camp || !t->taula) {
        MostraMissatgeErrorId(8040);
        return FALSE;
    }
    size_t mida_nom = MidaNomCamp(c->connexio);
    std::vector<char> nom(mida_nom), tipus(kMidaTipus), comentari(kMidaDescripcio), defecte(kMidaTipus);
    SQLHSTMT s = c->sentencies[si];
    // The converted texts are kept in variables because SQLColumns receives pointers into them.
    std::string cat = t->directori ? TextAlDriver(t->directori) : "", esq = t->propietari ? TextAlDriver(t->propietari) : "",
                nt = TextAlDriver(t->taula);
    // An absent catalogue or schema is passed as a null pointer, which sets no condition. An empty
    // text would mean something else: only tables that have none.
    SQLRETURN r = SQLColumns(s, t->directori ? (SQLCHAR *)cat.c_str() : nullptr, t->directori ? (SQLSMALLINT)cat.size() : 0,
                             t->propietari ? (SQLCHAR *)esq.c_str() : nullptr,
                             t->propietari ? (SQLSMALLINT)esq.size() : 0, (SQLCHAR *)nt.c_str(),
                             (SQLSMALLINT)nt.size(), nullptr, 0);
    if (!CorrecteODBC(r)) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        return FALSE;
    }
    SQLSMALLINT tipus_sql = 0, decimals = 0, radix = 0, nullable = 0;
    SQLINTEGER mida = 0, longitud = 0;
    SQLLEN l[10] = {};
    // The numbers are the column positions that ODBC fixes for SQLColumns. Columns 1 to 3, which
    // repeat the catalogue, schema and table, are not bound.
    SQLBindCol(s, 4, SQL_C_CHAR, nom.data(), (SQLLEN)nom.size(), &l[0]);
    SQLBindCol(s, 5, SQL_C_SSHORT, &tipus_sql, 0, &l[1]);
    SQLBindCol(s, 6, SQL_C_CHAR, tipus.data(), (SQLLEN)tipus.size(), &l[2]);
    SQLBindCol(s, 7, SQL_C_SLONG, &mida, 0, &l[3]);
    SQLBindCol(s, 8, SQL_C_SLONG, &longitud, 0, &l[4]);
    SQLBindCol(s, 9, SQL_C_SSHORT, &decimals, 0, &l[5]);
    SQLBindCol(s, 10, SQL_C_SSHORT, &radix, 0, &l[6]);
    SQLBindCol(s, 11, SQL_C_SSHORT, &nullable, 0, &l[7]);
    SQLBindCol(s, 12, SQL_C_CHAR, comentari.data(), (SQLLEN)comentari.size(), &l[8]);
    SQLBindCol(s, 13, SQL_C_CHAR, defecte.data(), (SQLLEN)defecte.size(), &l[9]);
    BOOL resultat = FALSE;
    for (;;) {
        for (auto *b : {&nom, &tipus, &comentari, &defecte}) std::fill(b->begin(), b->end(), 0);
        // The numbers are cleared for the same reason as the texts: a null leaves the variable as
        // it was, and the previous field's scale or size would carry over.
        tipus_sql = decimals = radix = nullable = 0;
        mida = longitud = 0;
        r = SQLFetchScroll(s, SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA) {
            resultat = TRUE;
            break;
        }
        if (!CorrecteODBC(r)) {
            MostraDiagnosticODBC(nullptr, nullptr, s);
            break;
        }
        CAMP_ODBC *nou = (CAMP_ODBC *)realloc(t->camp, (t->ncamps + 1u) * sizeof(CAMP_ODBC));
        if (!nou) {
            MostraErrorMancaMemoria();
            break;
        }
        t->camp = nou;
        CAMP_ODBC &f = t->camp[t->ncamps++];
        // Zeroed at once, so texts not yet allocated are null if the loop stops in the middle of
        // this record.
        memset(&f, 0, sizeof f);
        f.NomCamp = DuplicaTextOAvisa(TextIndicat(nom.data(), l[0]));
        f.TipusOriginal = (char *)calloc(kMidaTipus, 1);
        f.ValorDefecte = (char *)calloc(kMidaTipus, 1);
        std::string obs = TextIndicat(comentari.data(), l[8]);
        // Only a field with remarks gets a description, and just in the first language.
        // CopiaDescripcionsCampsODBC skips the languages without text.
        if (!obs.empty()) f.descripcio.text[0] = strdup(obs.c_str());
        if (!f.NomCamp || !f.TipusOriginal || !f.ValorDefecte || (!obs.empty() && !f.descripcio.text[0])) {
            MostraErrorMancaMemoria();
            break;
        }
        CopiaCadenaAcotada(f.TipusOriginal, TextIndicat(tipus.data(), l[2]).c_str(), kMidaTipus);
        CopiaCadenaAcotada(f.ValorDefecte, TextIndicat(defecte.data(), l[9]).c_str(), kMidaTipus);
        f.TipusDadesSQL = tipus_sql;
        f.precisio = mida < 0 ? 0 : (uint32_t)mida;
        f.longitud = longitud < 0 ? 0 : (uint32_t)longitud;
        f.escala = f.EscalaOriginal = decimals;
        f.radix = radix < 0 ? 0 : (uint32_t)radix;
        f.nullable = nullable;
        AplicaEscalaPerDefecte(&f, c);
        // The same corrections as in DescriuColumnes, so that a field has equal precision and
        // scale whether it comes from the catalogue or from a result.
        if (EsDBMSODBC(c, "Oracle") && f.radix == 2) f.precisio = DigitsDeBits(f.precisio);
    }
    TancaCursor(s);
    SQLFreeStmt(s, SQL_UNBIND);
    return resultat;
}

void AlliberaTipusDadesConnexioODBC(BDODBC *bd, uint16_t c)
{
    // Does nothing for a bad index or an empty list. Pointer and count are cleared together, so it
    // may be called again, or just before a new list is stored.
    if (!bd || c >= bd->Num_Connec || !bd->connexions[c].TipusDades) return;
    CONNEXIO_ODBC &cn = bd->connexions[c];
    AlliberaTipusDadesODBC(cn.TipusDades, cn.NTipusDades);
    free(cn.TipusDades);
    cn.TipusDades = nullptr;
    cn.NTipusDades = 0;
}

int LlegeixTipusDadesODBC(BDODBC *bd, uint16_t ci)
{
    // Answers 0 for success. The type list arrives as an ordinary result, so it is read through a
    // temporary query slot with the same describing and row-reading code as a query, then copied
    // into the connection.
    if (!bd) {
        MostraMissatgeErrorId(8040);
        return 1;
    }
    uint16_t j = 0;
    if (!ReservaSentenciaODBC(bd, ci, 0xFFFF, &j)) return 1;
    CONNEXIO_ODBC *c = &bd->connexions[ci];
    SQLHSTMT s = c->sentencies[j];
    auto descarta = [&]() {
        // The count is lowered only if the statement released was the last one; otherwise the
        // other indexes would point to the wrong statements.
        if (AlliberaSentenciaODBC(bd, ci, j, SQL_DROP) && j + 1u == c->NSentencies) c->NSentencies--;
    };
    if (!CorrecteODBC(SQLGetTypeInfo(s, SQL_ALL_TYPES))) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        descarta();
        return 1;
    }
    // The slot is added at the end because TreuDarreraConsultaSQL, which removes it below, takes
    // the last one.
    uint32_t k = bd->NConsultesSQL;
    if (!ReservaConsultaSQL(bd, k)) {
        descarta();
        return 1;
    }
    CONSULTA_SQL *q = &bd->consultes[k];
    int resultat = 1;
    q->descripcio = (TAULA_ODBC *)calloc(1, sizeof(TAULA_ODBC));
    uint32_t n = 0, bytes = 0;
    // Measuring is off here: the rows come from the driver, so there is no table or SELECT on
    // which a length could be computed.
    if (!q->descripcio) MostraErrorMancaMemoria();
    else if (DescriuColumnes(bd, ci, k, s, q->descripcio, "SQLGetTypeInfo", false, true) &&
             LlegeixTotesFilesODBC(s, q->descripcio, &q->files, &n, &bytes, 0) == 0) {
        q->NFiles = n;
        const TAULA_ODBC *t = q->descripcio;
        uint32_t files = t->NRegistres ? std::min(t->NRegistres, n) : n;
        // A value of a row, or null when the column is missing or the value is null or (blank) empty.
        auto valor = [&](uint32_t f, const char *columna) -> const char * {
            int32_t i = CercaIndexCampODBC(t, columna);
            if (i < 0 || !EsTipusDBFCampODBC(t, i)) return nullptr;
            // A row is one block of characters in which each visible column starts at its
            // accumulated offset.
            const char *v = q->files[f] + t->camp[i].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
            return EsCadenaBuida(v) ? nullptr : v;
        };
        // A number is read from its text; absent is what the record gets when the column is
        // missing or the value is null or blank.
        auto enter = [&](uint32_t f, const char *columna, long absent) {
            const char *v = valor(f, columna);
            return v ? strtol(v, nullptr, 10) : absent;
        };
        auto text = [&](uint32_t f, const char *columna) -> char * {
            const char *v = valor(f, columna);
            return v ? strdup(v) : nullptr;
        };
        // No rows is a valid answer: the list stays null, the count is 0 and the method succeeds.
        TIPUS_DADES_ODBC *llista = files ? (TIPUS_DADES_ODBC *)calloc(files, sizeof(TIPUS_DADES_ODBC)) : nullptr;
        if (files && !llista) MostraErrorMancaMemoria();
        else {
            resultat = 0;
            for (uint32_t f = 0; f < files; f++) {
                TIPUS_DADES_ODBC &d = llista[f];
                // A type is of no use without its name and SQL code, so one row lacking them
                // discards the whole list. Releasing all the records works even for those not yet
                // filled, because calloc left them zeroed.
                if (!valor(f, "TYPE_NAME") || CercaIndexCampODBC(t, "DATA_TYPE") < 0) {
                    MostraMissatgeErrorId(399, valor(f, "TYPE_NAME") ? "DATA_TYPE" : "TYPE_NAME");
                    AlliberaTipusDadesODBC(llista, files);
                    free(llista);
                    llista = nullptr;
                    resultat = 1;
                    break;
                }
                d.NomTipus = text(f, "TYPE_NAME");
                d.TipusDades = (int16_t)enter(f, "DATA_TYPE", 0);
                // A default of -1 here and below keeps "the driver said nothing" apart from a real
                // 0.
                d.MidaColumna = (int32_t)enter(f, "COLUMN_SIZE", -1);
                d.PrefixLiteral = text(f, "LITERAL_PREFIX");
                d.SufixLiteral = text(f, "LITERAL_SUFFIX");
                d.ParametresCreacio = text(f, "CREATE_PARAMS");
                d.nullable = (int16_t)enter(f, "NULLABLE", 0);
                d.SensibleMajuscules = (int16_t)enter(f, "CASE_SENSITIVE", 0);
                d.cercable = (int16_t)enter(f, "SEARCHABLE", 3);
                d.AtributSenseSigne = (int16_t)enter(f, "UNSIGNED_ATTRIBUTE", -1);
                d.PrecisioIEscalaFixes = (int16_t)enter(f, "FIXED_PREC_SCALE", -1);
                d.ValorUnicAutomatic = (int16_t)enter(f, "AUTO_UNIQUE_VALUE", -1);
                d.NomTipusLocal = text(f, "LOCAL_TYPE_NAME");
                d.EscalaMinima = (int16_t)enter(f, "MINIMUM_SCALE", -1);
                d.EscalaMaxima = (int16_t)enter(f, "MAXIMUM_SCALE", -1);
                d.radix = (int32_t)enter(f, "NUM_PREC_RADIX", 0);
            }
            if (!resultat) {
                // The old list is released only now that the new one is complete, so a failed
                // reading leaves the connection with the types it had.
                AlliberaTipusDadesConnexioODBC(bd, ci);
                c->TipusDades = llista;
                c->NTipusDades = files;
            }
        }
    }
    // The names in the list are copies, so the slot with the rows can go.
    TreuDarreraConsultaSQL(bd);
    descarta();
    return resultat;
}

// ---- Execution -----------------------------------------------------------------------------------------

namespace {
// True when every diagnostic of a statement says only that the driver put another cursor option in place of
// the one asked (01S02): the statement ran as asked, on the driver's own concurrency.
bool NomesOpcioCanviada(SQLHSTMT s)
{
    // A state is five characters and a zero. The message buffer is short on purpose of use: only
    // the state is compared, and a message cut to fit still counts as a record read.
    SQLCHAR estat[6];
    SQLCHAR missatge[16];
    SQLINTEGER nadiu = 0;
    SQLSMALLINT l = 0;
    bool algun = false;
    for (SQLSMALLINT n = 1; n < 100; n++) {
        SQLRETURN r = SQLGetDiagRec(SQL_HANDLE_STMT, s, n, estat, &nadiu, missatge, sizeof missatge, &l);
        if (r == SQL_NO_DATA) break;
        // One record with another state is enough to answer false, and a statement with no records
        // at all also gives false through algun.
        if (!CorrecteODBC(r) || strcmp((const char *)estat, "01S02") != 0) return false;
        algun = true;
    }
    return algun;
}
} // namespace

// Runs a sentence and answers its statement with the result still open, or null on failure. sql
// takes precedence over taula; with neither, the user chooses. Slot k receives the description,
// and i and j name the connection and the statement, 0xFFFF asking for a new one.
SQLHSTMT ExecutaConsultaODBC(BDODBC *bd, uint32_t k, uint16_t i, uint16_t j, const char *sql, const char *taula,
                             uint8_t mantenir_si_falla, HBRUSH pinzell, COLORREF *color, LPARAM valor1,
                             LPARAM valor2)
{
    (void)valor1;
    (void)valor2;
    if (!ReservaConsultaSQL(bd, k)) {
        g_darrer_error = 2;
        return nullptr;
    }
    // Once the slot is reserved, failures leave through here so that no half-filled slot remains.
    // The reason is set after the slot is removed.
    auto falla = [&](int motiu) -> SQLHSTMT {
        TreuConsultaSQL(bd, k);
        g_darrer_error = motiu;
        return nullptr;
    };
    if (i >= bd->Num_Connec) {
        MostraMissatgeErrorId(9505);
        return falla(2);
    }
    CONNEXIO_ODBC *c = &bd->connexions[i];
    if (j == 0xFFFF && !ReservaSentenciaODBC(bd, i, 0xFFFF, &j)) return falla(2);

    std::string text;
    if (sql) {
        text = sql;
        // A sentence that begins like a reading of a catalogue table is tied to that table, which
        // later supplies its descriptions. Any other text runs without a source table. The search
        // answers from 1, hence e - 1.
        if (uint32_t e = CercaTaulaCatalegDeSQL(text.c_str(), bd, 1))
            if (!AssignaTaulaCatalegAConsulta(bd, e - 1, i, k, nullptr)) return falla(2);
    } else if (taula) {
        if (!AcceptaNomTaulaDBase(c, taula)) return falla(1);
        text = "SELECT * from " + DelimitaIdentificadorSQL(taula, c);
        if (uint32_t e = CercaTaulaCatalegDeSQL(text.c_str(), bd, 1))
            if (!AssignaTaulaCatalegAConsulta(bd, e - 1, i, k, nullptr)) return falla(2);
    } else {
        if (!c->taules) {
            // Reading the catalogue gives up the statement, so statement j is reserved again
            // before going on.
            if (!LlegeixTaulesODBC(bd, i, j, 0) || !ReservaSentenciaODBC(bd, i, j, nullptr)) return falla(2);
            if (!c->NTaules) {
                MostraMissatgeInformacio(FormataMissatge(9525).c_str());
                return falla(2);
            }
        }
        char *escrita = nullptr;
        PARAMETRES_TRIA_TAULA_O_SQL p{nullptr, bd->connexions, &escrita, pinzell, color};
        // The answer has three cases: 0 ends the call, a positive number is a table counted from
        // 1, and a negative one means a written sentence, whose text is owned here and freed after
        // copying.
        INT_PTR r = MostraTriaTaulaOSQL(GetActiveWindow(), &p);
        if (r == 0) return falla(1);
        if (r > 0) {
            char *nom = nullptr;
            if (!AssignaTaulaCatalegAConsulta(bd, (uint32_t)(r - 1), i, k, &nom)) return falla(2);
            text = "SELECT * from " + DelimitaIdentificadorSQL(nom, c);
        } else {
            text = escrita ? escrita : "";
            free(escrita);
        }
    }
    text = RetallaBlancs(text);
    if (j >= c->NSentencies) {
        MostraMissatgeErrorId(9506);
        return falla(2);
    }
    if (!c->connexio) {
        MostraMissatgeErrorId(9503);
        return falla(2);
    }
    if (!c->sentencies[j] && !ReservaSentenciaODBC(bd, i, j, nullptr)) {
        MostraMissatgeErrorId(9504);
        return falla(2);
    }
    SQLHSTMT s = c->sentencies[j];
    // A statement used again may still hold the cursor of its last result.
    SQLFreeStmt(s, SQL_CLOSE);
    // Only the copy sent is converted; the description keeps the text in the program's own form.
    std::string enviat = TextAlDriver(text);
    SQLRETURN r = SQLExecDirect(s, (SQLCHAR *)enviat.c_str(), (SQLINTEGER)enviat.size());
    const CONNEXIO_ODBC *c0 = &bd->connexions[0];
    // SQL_NO_DATA is what an UPDATE or DELETE that touches no row returns, so it is no failure. A
    // success with messages is accepted for two products that commonly add information, or when
    // the driver merely replaced a cursor option.
    bool acceptat = r == SQL_SUCCESS || r == SQL_NO_DATA ||
                    (r == SQL_SUCCESS_WITH_INFO &&
                     (EsDBMSODBC(c0, "Microsoft SQL Server") || EsDBMSODBC(c0, "Oracle") || NomesOpcioCanviada(s)));
    if (!acceptat) {
        MostraDiagnosticODBC(nullptr, nullptr, s);
        // The caller may ask to keep the slot after the driver refuses the sentence. In that case
        // the reason code is not touched either.
        if (mantenir_si_falla) return nullptr;
        return falla(2);
    }
    CONSULTA_SQL *q = &bd->consultes[k];
    q->descripcio = (TAULA_ODBC *)calloc(1, sizeof(TAULA_ODBC));
    if (!q->descripcio) {
        MostraErrorMancaMemoria();
        return falla(2);
    }
    TAULA_ODBC *t = q->descripcio;
    t->IdEntitat = INT32_MAX;
    // A copy, because DonaTipusSentenciaSQL cuts the text down to its keywords in place.
    std::vector<char> tipus(text.begin(), text.end());
    tipus.push_back('\0');
    DonaTipusSentenciaSQL(tipus.data());
    if (!(t->comentari = DuplicaTextOAvisa(text)) || (taula && !(t->taula = DuplicaTextOAvisa(taula))) || !(t->TipusTaula = DuplicaTextOAvisa(tipus.data())))
        return falla(2);
    // Only a SELECT gets field records; other sentences keep just their text, type and row count.
    if (EsConsultaSELECT(text.c_str())) {
        if (!DescriuColumnes(bd, i, k, s, t, text.c_str(), true, false)) return falla(2);
        // Descriptions already known for the source table are preferred. The driver's labels are
        // read when there is no such table or its fields cannot be matched.
        if (!q->TaulaOrigen || !CopiaDescripcionsCampsODBC(bd, k)) LlegeixEtiquetesCampsODBC(s, t);
    } else {
        // "Create table" is stored as CREATE TABLE, so later comparisons need not mind letter
        // case. The type of a SELECT stays as it was written.
        for (char *p = t->TipusTaula; *p; p++) *p = (char)toupper((unsigned char)*p);
    }
    SQLLEN files = -1;
    if (!CorrecteODBC(SQLRowCount(s, &files))) files = -1;
    // Many drivers answer -1 for a SELECT, as they do not count the rows beforehand. UINT32_MAX
    // then stands for an unknown number, so it must not be used as a real count.
    t->NRegistres = files < 0 || files > (SQLLEN)UINT32_MAX ? UINT32_MAX : (uint32_t)files;
    return s;
}

int ExecutaSentenciaODBC(const BD_TAULA *bd, const char *sentencia)
{
    // The type is checked before the descriptor is read as a BDODBC, since other kinds of table
    // keep something else there.
    BDODBC *b = bd && bd->TipusBD == BD_ODBC ? (BDODBC *)bd->descriptor : nullptr;
    if (!b || !b->Num_Connec || !sentencia) {
        MostraMissatgeErrorId(8040);
        return 1;
    }
    SQLHSTMT s = nullptr;
    // Works on a temporary statement of connection 0, so the reserved statements and query slots
    // are not disturbed and no result is kept.
    if (!CorrecteODBC(SQLAllocHandle(SQL_HANDLE_STMT, b->connexions[0].connexio, &s))) {
        MostraMissatgeErrorId(9509);
        MostraDiagnosticODBC(nullptr, b->connexions[0].connexio, nullptr);
        return 1;
    }
    // Only a plain SQL_SUCCESS counts as 0; any other code gives 1 and shows the diagnostics. They
    // are read before the handle is freed, because they disappear with it.
    int r = SQLExecDirect(s, (SQLCHAR *)sentencia, SQL_NTS) == SQL_SUCCESS ? 0 : 1;
    if (r) MostraDiagnosticODBC(nullptr, nullptr, s);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return r;
}
