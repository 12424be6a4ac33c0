// The properties of an Oracle Spatial layer read from Oracle's dictionary and from its geometries: version,
// numeric characters, primary key, geometry column, dimensions, geometry type, bounds and SRID.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/carac.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "odbc/odbc_consulta.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_slots.h"

namespace {

// Fills a layer's properties by running small queries over its ODBC connection and turning the
// text of the first row into fields. LlegeixPropietatsCapaSDO drives the sequence: it settles the
// table and owner names, connects, and then reads the key, geometry column, dimensions, type and
// bounds, each step leaning on fields set by earlier ones. Most steps go through ConsultaSDO,
// which leaves its result in the first query of the connection, where ValorFilaSDO finds the
// values. When there is no first row to give a type, the type is worked out from the stored
// elements and points instead.
bool LlegeixUnsignedSDO(const std::string &text, unsigned long maxim, unsigned long *valor)
{
    // Asking for a leading digit rules out the blanks and signs strtoul would take; it would turn
    // -1 into a huge number.
    if (text.empty() || !isdigit((unsigned char)text[0])) return false;
    // strtoul sets errno only on overflow, so an old value must be cleared first. Text after the
    // digits is refused too: 3.0 fails.
    errno = 0;
    char *fi = nullptr;
    unsigned long v = strtoul(text.c_str(), &fi, 10);
    if (errno || *fi || v > maxim) return false;
    *valor = v;
    return true;
}

// The quoted table and owner of the dictionary queries, and the condition on them.
std::string CondicioDiccionariSDO(const CAPA_SDO *capa, const char *alies, bool amb_propietari)
{
    // NomTaula is set only along with an owner; for a plain table the dictionary name is worked
    // out from Taula each time.
    std::string taula = capa->NomTaula ? capa->NomTaula : NomDiccionariSDO(capa->Taula);
    std::string c = std::string(alies) + "TABLE_NAME=" + LiteralSQL(taula);
    // The alias carries its own dot. With "a." the condition names a.TABLE_NAME and a.OWNER, which
    // would be ambiguous in the key query, where both views have those columns.
    if (amb_propietari && capa->Propietari) c += std::string(" AND ") + alies + "OWNER=" + LiteralSQL(capa->Propietari);
    return c;
}

std::string TaulaFilesSDO(const CAPA_SDO *capa) { return NomTaulaSQLSDO(capa->Taula, Connexio0SDO(capa)); }

std::string GeometriaSDO(const CAPA_SDO *capa)
{
    return DelimitaIdentificadorSQL(capa->CampGeometria, Connexio0SDO(capa));
}

// A method of the geometry of the layer's first row.
int MetodePrimeraGeometriaSDO(CAPA_SDO *capa, const char *metode, bool *fila, std::string *valor)
{
    // Oracle accepts a method call on an object column only through a table alias, hence KK. The
    // geometry column must already be known.
    return ConsultaSDO(capa, "SELECT KK." + GeometriaSDO(capa) + "." + metode + "() from (" + TaulaFilesSDO(capa) +
                                 ") KK WHERE rownum<=1",
                       false, fila, valor);
}

// The USER_ view first, then the ALL_ view. A layer named with its owner is looked up under that owner
// alone: the user's own table of the same name is another layer.
int ConsultaDiccionariSDO(CAPA_SDO *capa, const char *inici, bool *fila, std::string *valor)
{
    if (!capa->Propietari) {
        // A failed query ends the search; only a query that works but finds no row goes on to the
        // ALL_ view.
        if (ConsultaSDO(capa, std::string(inici) + "USER_SDO_GEOM_METADATA WHERE " + CondicioDiccionariSDO(capa, "", false),
                        false, fila, valor))
            return 1;
        if (*fila) return 0;
    }
    return ConsultaSDO(capa, std::string(inici) + "ALL_SDO_GEOM_METADATA WHERE " + CondicioDiccionariSDO(capa, "", true),
                       false, fila, valor);
}

} // namespace

std::string RetallaSDO(const char *text) { return text ? RetallaBlancs(text) : std::string(); }

// Gives null before the layer is connected, so callers must cope with having no connection
// details.
const CONNEXIO_ODBC *Connexio0SDO(const CAPA_SDO *capa)
{
    return capa->Connexio && capa->Connexio->Num_Connec ? &capa->Connexio->connexions[0] : nullptr;
}

// Returns a pointer into the row buffer, not a copy, so it must be used before the query's rows
// are released. Null means the row or column is not loaded.
const char *ValorFilaSDO(const BDODBC *bd, uint32_t k, uint32_t fila, int32_t col)
{
    if (!bd || k >= bd->NConsultesSQL) return nullptr;
    const CONSULTA_SQL &q = bd->consultes[k];
    if (!q.descripcio || !q.files || fila >= q.NFiles || col < 0 || col >= q.descripcio->ncamps) return nullptr;
    // A row is one block of text with each column at a fixed offset, so a value is reached by
    // adding that offset to the start of the row.
    return q.files[fila] + q.descripcio->camp[col].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
}

// Returns 0 when the query ran, even without rows; fila tells whether there was one. An empty
// valor with fila true means the first column was null or blank. With totes all rows are asked
// for, otherwise one.
int ConsultaSDO(CAPA_SDO *capa, const std::string &sql, bool totes, bool *fila, std::string *valor)
{
    *fila = false;
    if (valor) valor->clear();
    if (!capa->Connexio) return 1;
    if (ObreTaulaOConsultaODBC(&capa->Connexio, nullptr, nullptr, nullptr, sql.c_str(), 0, 0, 1, totes ? -1 : 1))
        return 1;
    const char *v = ValorFilaSDO(capa->Connexio, 0, 0, 0);
    *fila = capa->Connexio->NConsultesSQL && capa->Connexio->consultes[0].NFiles > 0;
    if (valor && v) *valor = RetallaSDO(v);
    return 0;
}

// Hands over a copy in global memory that stays locked, so the caller receives a usable pointer
// and must release it as global memory. On failure out is null.
int TextGlobalSDO(const std::string &text, char **out)
{
    *out = nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char *p = h ? (char *)GlobalLock(h) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        MostraErrorMancaMemoria();
        return 1;
    }
    memcpy(p, text.c_str(), text.size() + 1);
    *out = p;
    return 0;
}

std::string NormalitzaNombreSDO(const CAPA_SDO *capa, const char *text)
{
    std::string s = RetallaSDO(text);
    std::vector<char> b(s.begin(), s.end());
    // The text is normalised in place, so the buffer gets spare room, and the zeros keep it
    // terminated: 6 characters get 20 bytes.
    b.resize(s.size() * 2 + 8, 0);
    const CONNEXIO_ODBC *c = Connexio0SDO(capa);
    NormalitzaSeparadorDecimal(b.data(), c ? c->SeparadorDecimal : nullptr, c ? c->SeparadorMilers : nullptr);
    return b.data();
}

// An empty answer counts as failure, and VersioSDO then keeps its earlier value.
int LlegeixVersioSDO(CAPA_SDO *capa)
{
    bool fila;
    std::string v;
    if (ConsultaSDO(capa, "SELECT SDO_VERSION FROM DUAL", false, &fila, &v) || !fila || v.empty()) return 1;
    CopiaCadenaAcotada(capa->VersioSDO, v.c_str(), sizeof capa->VersioSDO);
    return 0;
}

void ProvaTextAmpleSDO(CAPA_SDO *capa)
{
    if (!capa->Connexio || !capa->Connexio->Num_Connec) return;
    CONNEXIO_ODBC *c = &capa->Connexio->connexions[0];
    // The setting starts at 0 and is raised only if the whole probe succeeds, so any driver error
    // leaves wide text off.
    c->JocTextAmple = 0;
    SQLHSTMT s = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c->connexio, &s))) return;
    SQLWCHAR w[8] = {0};
    SQLLEN l = 0;
    // Fetches one known letter as wide text. The length must be exactly one SQLWCHAR and the
    // character an x, which catches drivers that report success but deliver something else.
    if (SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR *)"SELECT 'x' FROM DUAL", SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(s)) &&
        SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_WCHAR, w, sizeof w, &l)) && l == (SQLLEN)sizeof(SQLWCHAR) && w[0] == 'x')
        c->JocTextAmple = kJocTaulaSDO;
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

int LlegeixSeparadorsNumericsSDO(CAPA_SDO *capa)
{
    if (!capa->Connexio || !capa->Connexio->Num_Connec) return 1;
    bool fila;
    std::string v;
    if (ConsultaSDO(capa, "SELECT VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER='NLS_NUMERIC_CHARACTERS'", false,
                    &fila, &v))
        return 1;
    CONNEXIO_ODBC *c = &capa->Connexio->connexions[0];
    auto posa = [](char **camp, std::string nou) {
        // Copying before freeing keeps the old separator when memory runs out.
        char *d = strdup(nou.c_str());
        if (!d) return false;
        free(*camp);
        *camp = d;
        return true;
    };
    // Without an answer both separators become null, so no stale pair is used to read numbers.
    if (!fila || v.empty()) {
        free(c->SeparadorDecimal);
        free(c->SeparadorMilers);
        c->SeparadorDecimal = c->SeparadorMilers = nullptr;
        return 0;
    }
    // The first character is the decimal separator and the second the group separator: ",." gives
    // a comma and a point. A single character gives an empty group separator, and a longer value
    // leaves the pair as it was.
    if (v.size() == 1 || v.size() == 2) {
        if (!posa(&c->SeparadorDecimal, v.substr(0, 1)) || !posa(&c->SeparadorMilers, v.substr(1))) {
            MostraErrorMancaMemoria();
            return 1;
        }
    }
    return 0;
}

int LlegeixClauPrimariaSDO(CAPA_SDO *capa)
{
    // A key column already set is kept and ClauEsROWID is not touched.
    if (!EsCadenaBuida(capa->CampClauPrimaria)) return 0;
    std::string sql = "SELECT b.column_name FROM all_constraints a, all_cons_columns b WHERE a.constraint_type='P' AND "
                      "a.constraint_name=b.constraint_name AND a.owner=b.owner AND " +
                      CondicioDiccionariSDO(capa, "a.", true);
    bool fila;
    std::string v;
    if (ConsultaSDO(capa, sql, false, &fila, &v)) return 1;
    // A table without a primary key is identified by Oracle's ROWID pseudocolumn, and the flag
    // records that the key is no real column.
    if (!fila) {
        capa->ClauEsROWID = 1;
        CopiaCadenaAcotada(capa->CampClauPrimaria, "ROWID", sizeof capa->CampClauPrimaria);
        return 0;
    }
    capa->ClauEsROWID = 0;
    if (v.empty()) return 1;
    CopiaCadenaAcotada(capa->CampClauPrimaria, v.c_str(), sizeof capa->CampClauPrimaria);
    return 0;
}

int LlegeixCampGeometriaSDO(CAPA_SDO *capa)
{
    // A column chosen beforehand wins over the dictionary, which matters for tables with more than
    // one geometry column.
    if (!EsCadenaBuida(capa->CampGeometria)) return 0;
    bool fila;
    std::string v;
    if (ConsultaDiccionariSDO(capa, "SELECT COLUMN_NAME FROM ", &fila, &v) || !fila || v.empty()) return 1;
    CopiaCadenaAcotada(capa->CampGeometria, v.c_str(), sizeof capa->CampGeometria);
    return 0;
}

int LlegeixDimensionsSDO(CAPA_SDO *capa)
{
    capa->NDimensions = 2;
    bool fila;
    std::string v;
    if (MetodePrimeraGeometriaSDO(capa, "Get_Dims", &fila, &v)) return 1;
    // An empty table has no first geometry to ask: it keeps two dimensions and imports nothing.
    if (!fila || v.empty()) return 0;
    unsigned long d;
    // The limit is that of the 16-bit field, so a larger value fails instead of being cut by the
    // cast.
    if (!LlegeixUnsignedSDO(v, 0xFFFF, &d)) return 1;
    capa->NDimensions = (uint16_t)d;
    return 0;
}

int LlegeixTipusGeometriaSDO(CAPA_SDO *capa)
{
    capa->TipusGeometria = 0;
    bool fila;
    std::string v;
    if (MetodePrimeraGeometriaSDO(capa, "Get_GType", &fila, &v)) return 1;
    // No first row means Get_GType has nothing to work on, so the type is sought in the element
    // data.
    if (!fila) return DeduceixTipusGeometriaSDO(capa);
    unsigned long t;
    if (!LlegeixUnsignedSDO(v, 0xFFFFFFFFul, &t)) return 1;
    capa->TipusGeometria = (uint32_t)t;
    return 0;
}

// Looks first at the element description and, if that gives fewer than two rows, at the stored
// points. It releases the connection's earlier queries, so results still held from them are lost.
// A return of 0 with type 0 means that no type was recognised.
int DeduceixTipusGeometriaSDO(CAPA_SDO *capa)
{
    if (!capa->Connexio || !capa->Taula) return 1;
    capa->TipusGeometria = 0;
    BDODBC *bd = capa->Connexio;
    char *sql = nullptr;
    if (ConstrueixSelectElemInfoSDO(capa, nullptr, &sql)) return 1;
    AlliberaConsultesSQL(bd);
    if (AlliberaSentenciesSDO(bd)) {
        AlliberaMemoriaGlobal(sql);
        return 1;
    }
    int32_t k = -1, j = -1;
    int r = ReexecutaConsultaSDO(bd, sql, &k, &j);
    // The text is no longer needed once the statement has run; releasing it before the result is
    // tested covers both outcomes.
    AlliberaMemoriaGlobal(sql);
    if (r) return 1;
    CONSULTA_SQL *q = &bd->consultes[k];
    uint32_t n = 0;
    // Two rows are enough, since the element type is taken from the second.
    if (!LlegeixFilesODBC(bd->connexions[0].sentencies[j], q->descripcio, &q->files, 2, 98, 0, &n, nullptr,
                          &q->BytesTextFila)) {
        TancaConsultaSDO(bd, &k, j);
        return 1;
    }
    // ValorFilaSDO checks rows against NFiles, so the count has to be in place before the value is
    // read below.
    q->NFiles = n;
    if (n >= 2) {
        std::string v = RetallaSDO(ValorFilaSDO(bd, (uint32_t)k, 1, 1));
        unsigned long etype = 0;
        bool llegit = LlegeixUnsignedSDO(v, 0xFFFFFFFFul, &etype);
        // Oracle uses element type 0 for elements it does not support, so the layer is refused.
        if (llegit && etype == 0) {
            TancaConsultaSDO(bd, &k, j);
            return 1;
        }
        // Outer (1003) and inner (2003) rings both mean polygon, type 3. Compound lines (4) give 6
        // and compound polygons (5, 1005, 2005) give 7. Unreadable text is sent to the default as
        // 9999 and leaves type 0.
        switch (llegit ? etype : 9999) {
        case 1: capa->TipusGeometria = 1; break;
        case 2: capa->TipusGeometria = 2; break;
        case 3:
        case 1003:
        case 2003: capa->TipusGeometria = 3; break;
        case 4: capa->TipusGeometria = 6; break;
        case 5:
        case 1005:
        case 2005: capa->TipusGeometria = 7; break;
        default: break;
        }
        return TancaConsultaSDO(bd, &k, j) ? 1 : 0;
    }
    if (TancaConsultaSDO(bd, &k, j)) return 1;
    if (ConstrueixSelectPuntsSDO(capa, nullptr, nullptr, &sql)) return 1;
    AlliberaConsultesSQL(bd);
    if (AlliberaSentenciesSDO(bd)) {
        AlliberaMemoriaGlobal(sql);
        return 1;
    }
    // The first statement is closed by now, so its indexes are cleared before the second run sets
    // them again.
    k = j = -1;
    r = ReexecutaConsultaSDO(bd, sql, &k, &j);
    AlliberaMemoriaGlobal(sql);
    if (r) return 1;
    q = &bd->consultes[k];
    n = 0;
    bool ok = LlegeixFilesODBC(bd->connexions[0].sentencies[j], q->descripcio, &q->files, 1, 98, 0, &n, nullptr,
                               &q->BytesTextFila);
    q->NFiles = n;
    if (!ok) {
        TancaConsultaSDO(bd, &k, j);
        return 1;
    }
    // No element and no stored point: an empty layer, of no type, with nothing to import.
    if (n == 0) return TancaConsultaSDO(bd, &k, j) ? 1 : 0;
    // Points kept in the geometry's point field have no element description, so one row here is
    // enough to say type 1.
    capa->TipusGeometria = 1;
    return TancaConsultaSDO(bd, &k, j) ? 1 : 0;
}

// Reads one row per dimension and picks the bounds by dimension name, whatever the order.
// Dimensions with other names are skipped, and bounds not found keep the values the caller put in
// env and rang_z.
int LlegeixAmbitCapaSDO(CAPA_SDO *capa, ENVOLUPANT *env, double *rang_z)
{
    if (!capa || !capa->Connexio || !capa->Taula || !env) return 1;
    const char inici[] = "SELECT E.SDO_DIMNAME, E.SDO_LB, E.SDO_UB FROM ";
    bool fila;
    if (!capa->Propietari && ConsultaSDO(capa, std::string(inici) + "USER_SDO_GEOM_METADATA G, TABLE(G.DIMINFO) E WHERE " +
                                                   CondicioDiccionariSDO(capa, "G.", false),
                                         true, &fila, nullptr))
        return 1;
    // Fewer than two rows cannot describe a plane, so the ALL_ view is tried next. The owner is
    // tested first because with one no USER_ query has run and there is no result to count.
    if (capa->Propietari || capa->Connexio->consultes[0].NFiles < 2) {
        if (ConsultaSDO(capa, std::string(inici) + "ALL_SDO_GEOM_METADATA G, TABLE(G.DIMINFO) E WHERE " +
                                  CondicioDiccionariSDO(capa, "G.", true),
                        true, &fila, nullptr))
            return 1;
        if (capa->Connexio->consultes[0].NFiles < 2) return 1;
    }
    // Writes the target only if the whole text is a finite number, so a blank or odd bound leaves
    // the earlier value. The session's separators must have been read before this.
    auto llegeix = [&](uint32_t f, int32_t col, double *desti) {
        std::string t = NormalitzaNombreSDO(capa, ValorFilaSDO(capa->Connexio, 0, f, col));
        char *fi = nullptr;
        double v = strtod(t.c_str(), &fi);
        if (!t.empty() && fi && !*fi && std::isfinite(v)) *desti = v;
    };
    for (uint32_t f = 0; f < capa->Connexio->consultes[0].NFiles; f++) {
        std::string nom = RetallaSDO(ValorFilaSDO(capa->Connexio, 0, f, 0));
        const char *n = nom.c_str();
        if (!_stricmp(n, "X") || !_stricmp(n, "Longitude")) {
            llegeix(f, 1, &env->MinX);
            llegeix(f, 2, &env->MaxX);
        } else if (!_stricmp(n, "Y") || !_stricmp(n, "Latitude")) {
            llegeix(f, 1, &env->MinY);
            llegeix(f, 2, &env->MaxY);
        } else if (!_stricmp(n, "Z") && rang_z) {
            // A null rang_z never gets here: the test above skips the Z row.
            llegeix(f, 1, &rang_z[0]);
            llegeix(f, 2, &rang_z[1]);
        }
    }
    return 0;
}

int LlegeixSRIDCapaSDO(CAPA_SDO *capa)
{
    bool fila;
    std::string v;
    if (ConsultaDiccionariSDO(capa, "SELECT SRID FROM ", &fila, &v) || !fila) return 1;
    // A null SRID arrives as empty text and is stored as such; only a layer without a dictionary
    // row fails.
    char *t = strdup(v.c_str());
    if (!t) {
        MostraErrorMancaMemoria();
        return 1;
    }
    free(capa->TextSRID);
    capa->TextSRID = t;
    return 0;
}

int ComptaRegistresCapaSDO(CAPA_SDO *capa)
{
    bool fila;
    std::string v;
    const CONNEXIO_ODBC *c = Connexio0SDO(capa);
    // COUNT over a column skips nulls, but a primary key has none, so this counts every row.
    if (ConsultaSDO(capa, "SELECT COUNT(" + DelimitaIdentificadorSQL(capa->CampClauPrimaria, c) + ") FROM " +
                              TaulaFilesSDO(capa),
                    false, &fila, &v))
        return 1;
    unsigned long n;
    if (fila && capa->Connexio->consultes[0].NFiles == 1 && LlegeixUnsignedSDO(v, 0xFFFFFFFFul, &n)) {
        capa->NRegistres = (uint32_t)n;
        return 0;
    }
    // An unusable answer is marked with the highest 32-bit value, so it cannot pass for an empty
    // layer. If the query itself fails, the earlier count stays.
    capa->NRegistres = 0xFFFFFFFF;
    return 1;
}

// Returns 0 on success. informa decides whether the messages of the failing steps are shown, and
// rapid leaves out the version and the SRID. Steps that go through falla close the layer, so its
// fields cannot be relied on afterwards.
int LlegeixPropietatsCapaSDO(CAPA_SDO *capa, uint8_t informa, uint8_t rapid)
{
    if (!capa) return 1;
    // An empty text means there is nothing more to tell, as when the memory message has already
    // been shown.
    auto falla = [&](const std::string &text) {
        if (informa && !text.empty()) MostraMissatgeError(text.c_str());
        TancaCapaSDO(capa);
        return 1;
    };
    free(capa->SubconsultaSQL);
    capa->SubconsultaSQL = nullptr;
    if (!capa->Taula) return falla("");
    if (EsConsultaSELECT(capa->Taula)) {
        // The SELECT goes into other statements in parentheses: it must be one statement that cannot
        // reach past them.
        if (!EsSubconsultaUnicaSDO(capa->Taula)) return falla(FormataMissatge(9347, capa->Taula));
        std::string sub = std::string("(") + capa->Taula + ")";
        capa->SubconsultaSQL = strdup(sub.c_str());
        if (!capa->SubconsultaSQL) {
            MostraErrorMancaMemoria();
            return falla("");
        }
        const char *from = CercaSubcadenaSenseMajuscules(capa->Taula, "FROM");
        if (!from) {
            MostraMissatgeErrorId(486, (long)371, kModulSDO);
            return 1;
        }
        // Skips the word and the character after it, then cuts at the next space: "FROM roads
        // WHERE id<5" gives "roads". The dictionary queries need this bare name.
        std::string t = from + 4 + (from[4] ? 1 : 0);
        size_t fi = t.find(' ');
        if (fi != std::string::npos) t.resize(fi);
        char *nova = strdup(t.c_str());
        if (!nova) {
            MostraErrorMancaMemoria();
            return falla("");
        }
        free(capa->Taula);
        capa->Taula = nova;
    }
    free(capa->Propietari);
    free(capa->NomTaula);
    // Both are cleared before being worked out again. Left null, they send the dictionary lookups
    // to the USER_ view first.
    capa->Propietari = capa->NomTaula = nullptr;
    std::string propietari = PropietariDiccionariSDO(capa->Taula);
    if (!propietari.empty()) {
        capa->NomTaula = strdup(NomDiccionariSDO(capa->Taula).c_str());
        capa->Propietari = strdup(propietari.c_str());
        if (!capa->NomTaula || !capa->Propietari) {
            MostraErrorMancaMemoria();
            return falla("");
        }
    }
    // Rows come in blocks from the server: a driver that would hold a whole layer's result is told not to.
    if (!capa->Connexio && ObreConnexioODBC(&capa->Connexio, capa->NomFitxerDSN, nullptr, nullptr, nullptr, 0,
                                            FinestraPrincipalPrograma, AtributsCursorContinuODBC))
        return falla(FormataMissatge(9346, capa->NomFitxerDSN));
    // The results of these three calls are ignored, since a layer can be read without them. They
    // need the connection, and the separators must be known before the bounds are parsed.
    if (!rapid) LlegeixVersioSDO(capa);
    LlegeixSeparadorsNumericsSDO(capa);
    ProvaTextAmpleSDO(capa);
    if (LlegeixClauPrimariaSDO(capa) || EsCadenaBuida(capa->CampClauPrimaria)) return falla(FormataMissatge(8969));
    LlegeixCadenaINI("TAULA_PRINCIPAL", "AssociatRel", "", capa->CampAssociacio, sizeof capa->CampAssociacio,
                     capa->NomRel);
    // The association field falls back to the key column, which is why the key is read first.
    if (EsCadenaBuida(capa->CampAssociacio))
        CopiaCadenaAcotada(capa->CampAssociacio, capa->CampClauPrimaria, sizeof capa->CampAssociacio);
    else
        ResolNomOracleSDO(capa->CampAssociacio, sizeof capa->CampAssociacio);
    // The column name goes into the SQL of the next two steps, so it must be found before
    // dimensions and type.
    if (LlegeixCampGeometriaSDO(capa)) return falla(FormataMissatge(8970));
    if (LlegeixDimensionsSDO(capa)) return falla(FormataMissatge(8971));
    if (LlegeixTipusGeometriaSDO(capa)) return falla(FormataMissatge(8972));
    if (LlegeixAmbitCapaSDO(capa, &capa->EnvolupantCapa, capa->RangZ)) return falla(FormataMissatge(8973));
    if (rapid) return 0;
    if (LlegeixSRIDCapaSDO(capa)) return falla(FormataMissatge(1638));
    return 0;
}
