// Opening an ODBC table or query as query 0 of a base, counting the records of a SELECT, and reading the
// values of chosen fields into a plain row table for the table layer.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/accescamp.h"
#include "dbf/fdbf_inc.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_drivers.h"

namespace {

const char kModulOdbcObre[] = "..\\..\\..\\..\\..\\include\\odbc\\odbc_obre";

// The source of query 0 for a statement that reads from it: its table, or its statement as a derived table.
std::string FontConsulta0(const BDODBC *bd)
{
    // The name in TaulaOrigen comes first, then the one in the description. With neither, the
    // statement text kept in comentari is wrapped in parentheses.
    const CONNEXIO_ODBC *c = &bd->connexions[0];
    const CONSULTA_SQL &q = bd->consultes[0];
    const char *taula = q.TaulaOrigen && q.TaulaOrigen->taula ? q.TaulaOrigen->taula
                        : q.descripcio ? q.descripcio->taula : nullptr;
    if (taula) return DelimitaIdentificadorSQL(taula, c);
    std::string f = std::string("(") + (q.descripcio && q.descripcio->comentari ? q.descripcio->comentari : "") + ")";
    // SQL Server rejects a derived table without an alias, so the parenthesised statement gets
    // one; a table name has already been returned above without it.
    if (EsDBMSODBC(c, "Microsoft SQL Server") || EsDBMSODBC(c, "PostgreSQL")) f += " as TalveraInternalTable";
    return f;
}

// A value compared with < > or an interval: a number as it stands, anything else as a quoted literal.
std::string ValorOrdenable(std::string v)
{
    std::string n = RetallaEspais(v);
    const char *p = n.c_str(), *fi = p + n.size();
    // std::from_chars does not accept a leading plus, so the sign is stepped over first; "+5" then
    // passes and is returned with its sign.
    if (p < fi && (*p == '-' || *p == '+')) p++;
    double x = 0;
    auto r = std::from_chars(p, fi, x);
    // from_chars stops at the first character it cannot use, so the text counts as a number only
    // if r.ptr reaches the end: "12.5" is returned bare, while "12a" stops at the a and is quoted.
    if (p < fi && r.ec == std::errc() && r.ptr == fi) return n;
    return LiteralSQL(v);
}

// Builds the WHERE clause for one field; f must already be delimited by the caller. With
// BlancEsNULL set, a blank value in EQ and NO_EQ tests for null instead of comparing text. A tipus
// outside the cases gives empty text, which leaves the statement unfiltered.
std::string Condicio(const std::string &f, uint8_t tipus, const char *valor_c)
{
    std::string v = valor_c ? valor_c : "";
    bool buit = EsCadenaBuida(v.c_str());
    switch (tipus) {
    case EQ: return BlancEsNULL && buit ? " WHERE (" + f + " is null)" : " WHERE (" + f + "=" + LiteralSQL(v) + ")";
    case NO_EQ:
        if (BlancEsNULL && buit) return " WHERE (" + f + " is NOT null)";
        // In SQL a comparison with null is neither true nor false, so <> alone would drop the null
        // rows. When blanks count as null, those rows do differ from a non-blank value and have to
        // be kept.
        if (BlancEsNULL) return " WHERE (" + f + "<>" + LiteralSQL(v) + " OR " + f + " is null)";
        return " WHERE (" + f + "<>" + LiteralSQL(v) + ")";
    case LT: return " WHERE (" + f + "<" + ValorOrdenable(v) + ")";
    case GT: return " WHERE (" + f + ">" + ValorOrdenable(v) + ")";
    case LT_EQ: return " WHERE (" + f + "<=" + ValorOrdenable(v) + ")";
    case GT_EQ: return " WHERE (" + f + ">=" + ValorOrdenable(v) + ")";
    case INTERVAL: {
        // "10,20" becomes f>=10 AND f<=20. Without a comma both bounds are the same value, so the
        // interval shrinks to an equality.
        size_t coma = v.find(',');
        std::string x = coma == std::string::npos ? v : v.substr(0, coma);
        std::string y = coma == std::string::npos ? v : v.substr(coma + 1);
        return " WHERE (" + f + ">=" + ValorOrdenable(x) + " AND " + f + "<=" + ValorOrdenable(y) + ")";
    }
    case EQ_SUBCADENA:
    case NO_EQ_SUBCADENA: {
        std::string w = LiteralSQL("%" + v + "%");
        // NOT LIKE also drops null rows, hence the same extra test as in NO_EQ.
        if (tipus == NO_EQ_SUBCADENA && BlancEsNULL) return " WHERE (" + f + " NOT LIKE " + w + " OR " + f + " is null)";
        return " WHERE (" + f + (tipus == EQ_SUBCADENA ? " LIKE " : " NOT LIKE ") + w + ")";
    }
    default: return "";
    }
}

} // namespace

// Returns 0 on success and 1 on failure. A null *bd opens a connection, by dsn if given and
// otherwise from the data file; an existing base keeps its first connection but loses its queries
// and statements. sql takes precedence over taula, and with neither the function only leaves the
// base connected. A negative n_files means count the records first and read them all.
int ObreTaulaOConsultaODBC(BDODBC **bd, const char *dsn, const char *fitxer_dades, const char *taula,
                           const char *sql, uint32_t mida_bloc, uint8_t mantenir_si_falla, uint8_t sense_estat,
                           int64_t n_files)
{
    if (!*bd) {
        if (dsn ? ObreConnexioODBC(bd, dsn, nullptr, nullptr, nullptr, 0, nullptr)
                : ObreConnexioODBCFitxerDades(bd, fitxer_dades))
            return 1;
    } else {
        BDODBC *b = *bd;
        AlliberaConsultesSQL(b);
        if (!b->Num_Connec) {
            MostraMissatgeErrorId(9505);
            return 1;
        }
        CONNEXIO_ODBC *c = &b->connexions[0];
        // Statements are freed from the last to the first and the count drops after each one, so a
        // failure halfway leaves NSentencies matching the entries not yet released.
        while (c->NSentencies > 0) {
            SQLHSTMT s = c->sentencies[c->NSentencies - 1];
            if (s && !CorrecteODBC(SQLFreeHandle(SQL_HANDLE_STMT, s))) {
                MostraDiagnosticODBC(nullptr, nullptr, s);
                return 1;
            }
            c->NSentencies--;
        }
        free(c->sentencies);
        c->sentencies = nullptr;
        // The query below runs on statement 0, so the emptied list needs a first entry again.
        if (!ReservaSentenciaODBC(b, 0, 0xFFFF, nullptr)) return 1;
    }
    BDODBC *b = *bd;
    std::string text;
    if (sql) text = sql;
    else if (taula) {
        if (strlen(taula) > 254) {
            MostraMissatgeErrorId(486, (long)__LINE__, kModulOdbcObre);
            return 1;
        }
        std::string nom = DelimitaIdentificadorSQL(taula, &b->connexions[0]);
        text = "SELECT TAULA_QXM.* from " + nom + " TAULA_QXM";
    } else {
        return 0;
    }
    SQLHSTMT s = ExecutaConsultaODBC(b, 0, 0, 0, text.c_str(), nullptr, mantenir_si_falla, nullptr, nullptr, 0, 0);
    if (!s) return 1;
    CONSULTA_SQL *q = &b->consultes[0];
    uint32_t n = 0;
    if (n_files < 0) {
        if (ComptaRegistresConsultaODBC(b, 0, 0)) return 1;
        // Counting adds a temporary query to the same array, which may move it, so q is fetched
        // again before use.
        q = &b->consultes[0];
        n = q->descripcio->NRegistres;
        if (!n) return 0;
    } else {
        // The readers take a 32-bit row count, so a larger request is cut to UINT32_MAX instead of
        // wrapping round to a small number.
        n = n_files > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)n_files;
        if (!n) return 0;
    }
    uint32_t llegides = 0;
    int ok;
    if (mida_bloc) ok = LlegeixFilesODBCPerBlocs(s, q->descripcio, &q->files, n, mida_bloc, &llegides, &q->BytesTextFila);
    else
        ok = LlegeixFilesODBC(s, q->descripcio, &q->files, n, n_files < 0 ? SQL_FETCH_NEXT : 99, 0, &llegides,
                              sense_estat == 1 ? nullptr : (uint16_t **)&q->treball, &q->BytesTextFila);
    // NFiles takes the rows actually read, even when the read reports failure, and may be lower
    // than n.
    q->NFiles = llegides;
    return ok ? 0 : 1;
}

// The -1 asks for the count first, so NRegistres is set and the read covers every counted record.
int ObreTaulaODBC(BDODBC **bd, const char *dsn, const char *fitxer_dades, const char *taula, const char *sql,
                  uint32_t mida_bloc, uint8_t mantenir_si_falla, uint8_t sense_estat)
{
    return ObreTaulaOConsultaODBC(bd, dsn, fitxer_dades, taula, sql, mida_bloc, mantenir_si_falla, sense_estat, -1);
}

// Sets NRegistres of query k by running its statement inside a SELECT COUNT(*). The count uses a
// temporary query at the end of the list and a statement of its own, and both are given up before
// returning. Returns 0 on success and 1 on failure, when NRegistres stays 0.
int ComptaRegistresConsultaODBC(BDODBC *bd, uint16_t i, uint32_t k)
{
    if (!bd || k >= bd->NConsultesSQL || !bd->consultes[k].descripcio || i >= bd->Num_Connec) return 1;
    TAULA_ODBC *t = bd->consultes[k].descripcio;
    t->NRegistres = 0;
    // A statement that is not a SELECT has no records to count; that is a success with NRegistres
    // at 0.
    if (!EsConsultaSELECT(t->comentari)) return 0;
    CONNEXIO_ODBC *c = &bd->connexions[i];
    std::string text = std::string("SELECT COUNT(*) AS NUMREG from (") + t->comentari + ")";
    if (EsDBMSODBC(c, "Microsoft SQL Server") || EsDBMSODBC(c, "PostgreSQL")) text += " as TalveraInternalTable";
    uint16_t j = 0;
    if (!ReservaSentenciaODBC(bd, i, c->NSentencies, &j)) return 1;
    // The first index past the list, so the temporary result does not overwrite query k.
    uint32_t nk = bd->NConsultesSQL;
    SQLHSTMT s = ExecutaConsultaODBC(bd, nk, i, j, text.c_str(), nullptr, 0, nullptr, nullptr, 0, 0);
    int resultat = 1;
    if (s) {
        CONSULTA_SQL *q = &bd->consultes[nk];
        uint32_t llegides = 0;
        char **files = nullptr;
        if (LlegeixFilesODBC(s, q->descripcio, &files, 1, SQL_FETCH_NEXT, 0, &llegides, nullptr, nullptr) &&
            llegides == 1) {
            // The count arrives as display text in the first column. Leading spaces are skipped by
            // hand because from_chars does not skip them.
            const char *v = files[0] + q->descripcio->camp[0].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
            while (*v == ' ') v++;
            uint32_t n = 0;
            auto r = std::from_chars(v, v + strlen(v), n);
            // One digit is enough and trailing text is ignored, so a driver that answers "42.0"
            // still gives 42.
            if (r.ec == std::errc() && r.ptr != v) {
                // The count is of the query k, which the temporary slot has not moved.
                bd->consultes[k].descripcio->NRegistres = n;
                resultat = 0;
            }
        }
        // These rows were read into a local pointer, not into the files of the query, so they are
        // freed here separately.
        AlliberaFilesODBC(files);
        TreuDarreraConsultaSQL(bd);
    }
    // The count of statements shrinks only if j is still the last entry; otherwise lowering it
    // would cut off a different statement.
    if (AlliberaSentenciaODBC(bd, i, j, SQL_DROP) && j + 1u == c->NSentencies) c->NSentencies--;
    return resultat;
}

// Reads the chosen fields of query 0 into a new table of fixed-width rows. Here 1 means success
// and 0 failure, the reverse of the opening functions. A negative n takes all the fields and camps
// is then not read; a condicio above NO_EQ_SUBCADENA means no filter. On success the caller owns
// *files, which is null when there are no records.
int LlegeixValorsCampsODBC(BDODBC *bd, int32_t n, const uint32_t *camps, uint32_t camp_condicio,
                           uint8_t condicio, const char *valor, char ***files, uint32_t *n_registres,
                           int32_t *amplades, int flags)
{
    if (files) *files = nullptr;
    if (n_registres) *n_registres = 0;
    if (!bd || !bd->NConsultesSQL || !bd->consultes[0].descripcio || !files) return 0;
    const TAULA_ODBC *t0 = bd->consultes[0].descripcio;
    // Query 0 must have been counted beforehand: NRegistres at 0 ends here as a success with no
    // rows.
    if (t0->NRegistres == 0 || n == 0) return 1;
    uint32_t nc = n < 0 ? (uint32_t)t0->ncamps : (uint32_t)n;
    // The indices are checked before they are used to look up names in t0->camp below.
    for (uint32_t k = 0; n > 0 && k < nc; k++)
        if (camps[k] >= (uint32_t)t0->ncamps) {
            MostraMissatgeError((FormataMissatge(486, (long)__LINE__, kModulOdbcObre) + " j>taula_odbc_ori->ncamps").c_str());
            return 0;
        }
    if (condicio <= NO_EQ_SUBCADENA && camp_condicio >= (uint32_t)t0->ncamps) {
        MostraMissatgeError((FormataMissatge(486, (long)__LINE__, kModulOdbcObre) + " j>taula_odbc_ori->ncamps").c_str());
        return 0;
    }
    const CONNEXIO_ODBC *c0 = &bd->connexions[0];
    std::string noms;
    for (uint32_t k = 0; n > 0 && k < nc; k++)
        noms += std::string(k ? ", " : " ") + DelimitaIdentificadorSQL(t0->camp[camps[k]].NomCamp, c0);
    std::string text = "SELECT";
    if (flags & VALORS_ODBC_DISTINCT) text += " DISTINCT";
    text += n < 0 ? std::string(" *") : noms;
    text += " from " + FontConsulta0(bd);
    if (condicio <= NO_EQ_SUBCADENA)
        text += Condicio(DelimitaIdentificadorSQL(t0->camp[camp_condicio].NomCamp, c0), condicio, valor);
    // With DISTINCT, SQL expects the ORDER BY columns to be among those selected, so the same list
    // serves for both. For SELECT * that list is still empty and is filled here with all the
    // fields.
    if (flags & VALORS_ODBC_DISTINCT) {
        if (n < 0)
            for (int32_t k = 0; k < t0->ncamps; k++)
                noms += std::string(k ? ", " : " ") + DelimitaIdentificadorSQL(t0->camp[k].NomCamp, c0);
        text += " ORDER BY" + noms;
    }
    NoComprovaNomsCampsRepetitsODBC = 1;
    uint32_t k = bd->NConsultesSQL;
    SQLHSTMT s = ExecutaConsultaODBC(bd, k, 0, 0xFFFF, text.c_str(), nullptr, 0, nullptr, nullptr, 0, 0);
    // The global flag is lowered before the result is looked at, so the early return below does
    // not leave it set for later queries.
    NoComprovaNomsCampsRepetitsODBC = 0;
    if (!s) {
        MostraMissatgeInformacio("Error in SQL execution. No records?");
        return 0;
    }
    int resultat = 0;
    // The loop runs once; it exists so that each break reaches the common release of the query and
    // statement at the end, with resultat still 0 unless it was set first.
    do {
        if (ComptaRegistresConsultaODBC(bd, 0, k)) break;
        // Taken only after the count, which has added and removed a query in the same array.
        CONSULTA_SQL *q = &bd->consultes[k];
        TAULA_ODBC *t = q->descripcio;
        if (n_registres) *n_registres = t->NRegistres;
        if (!t->NRegistres) {
            resultat = 1;
            break;
        }
        uint32_t llegides = 0;
        if (!LlegeixFilesODBC(s, t, &q->files, t->NRegistres, SQL_FETCH_NEXT, 0, &llegides,
                              (uint16_t **)&q->treball, &q->BytesTextFila))
            break;
        q->NFiles = llegides;
        if (n_registres) *n_registres = llegides;
        if (!t->BytesPerRegistre) t->BytesPerRegistre = DonaAmpladaRegistreODBC(t);
        if (!t->BytesPerRegistre) {
            MostraMissatgeInformacio("Unknown number of bytes per record");
            break;
        }
        bool amb_zero = flags & VALORS_ODBC_AMB_ZERO;
        // The row width starts at 1 for a closing byte, and VALORS_ODBC_AMB_ZERO adds one byte per
        // field. Widths 10 and 5 give 16 bytes, or 18 with the terminators. The 64-bit sum lets
        // the limit below be tested before narrowing.
        uint64_t fila = 1;
        for (int32_t f = 0; f < t->ncamps; f++) fila += t->camp[f].AmpladaReal + (amb_zero ? 1 : 0);
        if (fila > UINT32_MAX) {
            MostraErrorMancaMemoria();
            break;
        }
        char **taula = (char **)CreaMatriu2DGlobal(llegides, (uint32_t)fila);
        if (!taula) {
            MostraErrorMancaMemoria();
            break;
        }
        for (uint32_t r = 0; r < llegides; r++) {
            memset(taula[r], 0, (size_t)fila);
            for (int32_t f = 0; f < t->ncamps; f++) {
                const CAMP_ODBC &c = t->camp[f];
                // A field of type '-' keeps the zeros from memset but still takes up its width, so
                // the positions of the others do not shift.
                if (TipusDBFDeTipusSQL(&c) == '-') continue;
                // Each earlier field has contributed one terminator, so f is added: with widths 10
                // and 5 the second field starts at 11 instead of 10.
                char *desti = taula[r] + c.BytesAcumulats + (amb_zero ? f : 0);
                const char *origen = q->files[r] + c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
                // The source is copied up to its terminator or the field width, and the rest is
                // filled with spaces.
                size_t l = strnlen(origen, c.AmpladaReal);
                memcpy(desti, origen, l);
                memset(desti + l, ' ', c.AmpladaReal - l);
                bool termina = amb_zero || (flags & VALORS_ODBC_TREU_BLANCS) || TipusDBFDeTipusSQL(&c) == 'C';
                if (!termina) continue;
                std::string v(desti, c.AmpladaReal);
                // For a value made only of spaces find_last_not_of gives npos, and npos + 1 is 0,
                // so the whole text is erased.
                if (flags & VALORS_ODBC_TREU_BLANCS) v.erase(v.find_last_not_of(' ') + 1);
                if (TipusDBFDeTipusSQL(&c) == 'C' && GanxoTextEntrada) {
                    // The hook receives a writable, terminated copy. Its answer may be longer, so
                    // it is cut to the field width to keep it from running into the next field.
                    std::vector<char> b(v.begin(), v.end());
                    b.push_back('\0');
                    v = GanxoTextEntrada(b.data());
                    if (v.size() > c.AmpladaReal) v.resize(c.AmpladaReal);
                }
                memcpy(desti, v.c_str(), v.size());
                // A value that fills the field gets a terminator only with VALORS_ODBC_AMB_ZERO,
                // where a byte is reserved for it; otherwise that byte belongs to the next field.
                if (v.size() < c.AmpladaReal || amb_zero) desti[v.size()] = 0;
            }
        }
        if (amplades)
            for (int32_t f = 0; f < t->ncamps; f++) amplades[f] = (int32_t)t->camp[f].AmpladaReal;
        *files = taula;
        resultat = 1;
    } while (false);
    // The count has removed its own temporary query, so the last one in the list is the query
    // executed above.
    CONSULTA_SQL *q = &bd->consultes[bd->NConsultesSQL - 1];
    TreuConsultaSQLDonada(bd, q);
    CONNEXIO_ODBC *c = &bd->connexions[0];
    if (AlliberaSentenciaODBCDonada(bd, 0, s, SQL_DROP) && c->NSentencies && !c->sentencies[c->NSentencies - 1])
        c->NSentencies--;
    return resultat;
}

// Lists the fields of query 0 that have a DBF type, reads their values and works out where each
// one starts in a row. Returns 1 with l filled, or 0. l is overwritten without freeing what it
// held, so release earlier contents first.
int PreparaLecturaCampsODBC(BDODBC *bd, LECTURA_CAMPS_BD *l)
{
    if (!l) return 0;
    memset(l, 0, sizeof *l);
    if (!bd || !bd->NConsultesSQL || !bd->consultes[0].descripcio) return 0;
    const TAULA_ODBC *t = bd->consultes[0].descripcio;
    l->n_registres = t->NRegistres;
    std::vector<uint32_t> camps;
    for (int32_t i = 0; i < t->ncamps; i++)
        if (EsTipusDBFCampODBC(t, i)) camps.push_back((uint32_t)i);
    if (camps.empty()) return 0;
    l->camps = (uint32_t *)malloc(camps.size() * sizeof(uint32_t));
    // Zeroed because LlegeixValorsCampsODBC leaves the widths untouched when there are no records.
    l->amplades = (int32_t *)calloc(camps.size(), sizeof(int32_t));
    l->offsets = (uint32_t *)malloc(camps.size() * sizeof(uint32_t));
    if (!l->camps || !l->amplades || !l->offsets) {
        AlliberaLecturaCampsBD(l);
        MostraErrorMancaMemoria();
        return 0;
    }
    l->n_camps = (uint32_t)camps.size();
    memcpy(l->camps, camps.data(), camps.size() * sizeof(uint32_t));
    uint32_t n = 0;
    if (!LlegeixValorsCampsODBC(bd, (int32_t)l->n_camps, l->camps, 0, 99, nullptr, &l->files, &n, l->amplades,
                                VALORS_ODBC_TREU_BLANCS | VALORS_ODBC_AMB_ZERO)) {
        AlliberaLecturaCampsBD(l);
        return 0;
    }
    l->n_registres = n;
    uint64_t offset = 0;
    // These positions must agree with the layout written by LlegeixValorsCampsODBC, one terminator
    // after each field. Widths 10 and 5 give offsets 0 and 11 and a row length of 18.
    for (uint32_t k = 0; k < l->n_camps; k++) {
        l->offsets[k] = (uint32_t)offset;
        offset += (uint64_t)l->amplades[k] + 1;
    }
    l->longitud_fila = (uint32_t)(offset + 1);
    return 1;
}

// Returns the position within l->camps, not the field number: if camps holds 2 and 5, the name of
// field 5 gives 1. The comparison is case-sensitive. A name not found, or a null argument, shows
// an error and gives -1.
int32_t CercaCampEnLlistaODBC(const BDODBC *bd, const char *nom, const LECTURA_CAMPS_BD *l)
{
    const TAULA_ODBC *t = bd && bd->NConsultesSQL ? bd->consultes[0].descripcio : nullptr;
    for (uint32_t k = 0; t && nom && l && k < l->n_camps; k++)
        if (l->camps[k] < (uint32_t)t->ncamps && t->camp[l->camps[k]].NomCamp &&
            strcmp(t->camp[l->camps[k]].NomCamp, nom) == 0)
            return (int32_t)k;
    const TAULA_ODBC *origen = bd && bd->NConsultesSQL ? bd->consultes[0].TaulaOrigen : nullptr;
    if (origen && origen->taula) MostraMissatgeErrorId(9230, nom ? nom : "", origen->taula);
    else MostraMissatgeErrorId(9231, nom ? nom : "");
    return -1;
}

namespace {

// The DBF type of field i of a DBF table or of query q of an ODBC source; 'C' for any other.
char TipusCampSQL(const BD_TAULA *bd, uint32_t q, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC && bd->descriptor) {
        const BDODBC *b = (const BDODBC *)bd->descriptor;
        return DonaTipusDBFCampODBC(b->consultes && q < b->NConsultesSQL ? b->consultes[q].descripcio : nullptr,
                                    (int32_t)i);
    }
    const BDXP *bd_xp = bd && bd->TipusBD == BD_DBF ? (const BDXP *)bd->descriptor : nullptr;
    return bd_xp && i < bd_xp->ncamps ? bd_xp->Camp[i].tipus : 'C';
}

} // namespace

// Quotes the value in its own buffer for types C, D and L and leaves other types as they are. mida
// is the whole buffer size with the terminator, so a literal of 5 characters needs 6. If it does
// not fit, the result is null and valor is unchanged.
char *EncometaValorSQLSegonsTipus(char *valor, size_t mida, const BD_TAULA *bd, uint32_t q, uint32_t i)
{
    if (!valor) return valor;
    char tipus = TipusCampSQL(bd, q, i);
    if (tipus != 'C' && tipus != 'D' && tipus != 'L') return valor;
    std::string r = LiteralSQL(valor);
    if (r.size() + 1 > mida) return nullptr;
    memcpy(valor, r.c_str(), r.size() + 1);
    return valor;
}
