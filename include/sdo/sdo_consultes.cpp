// The texts of the queries that read an Oracle Spatial layer: one WHERE clause (record selection, keys,
// window) and the SELECT texts of stored points, element information, keys, vertices and attributes. The
// table alias is always "KK". Names are delimited, values quoted.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "odbc/odbc_consulta.h"
#include "rel/f_dbf_seleccio.h"
#include "sdo/sdo_intern.h"

namespace {

std::string CampSDO(const CAPA_SDO *capa, const char *nom) { return DelimitaIdentificadorSQL(nom, Connexio0SDO(capa)); }

// The rows read: the query of a query layer, else its table.
std::string FontSDO(const CAPA_SDO *capa)
{
    if (capa->SubconsultaSQL) return capa->SubconsultaSQL;
    return NomTaulaSQLSDO(capa->Taula, Connexio0SDO(capa));
}

bool EsCondicioBuidaSDO(const char *c) { return !c || EsCadenaBuida(c); }

std::string CondicioSDO(const char *c) { return EsCondicioBuidaSDO(c) ? std::string() : std::string(" ") + c; }

std::string CampsAtributsSDO(const CAPA_SDO *capa, const BDXP *atributs)
{
    std::string r;
    for (uint32_t i = 0; atributs && i < atributs->ncamps; i++) r += "KK." + CampSDO(capa, atributs->Camp[i].NomCamp) + ", ";
    return r;
}

// Neither the undefined value nor its negative nor an infinity.
bool EsLimitDefinitSDO(double v)
{
    if (!std::isfinite(v)) return false;
    double e = 25 * std::numeric_limits<double>::epsilon() * VALOR_INDEFINIT;
    return std::fabs(std::fabs(v) - VALOR_INDEFINIT) > e;
}

int32_t IdEntitatTaulaSDO(const BD_TAULA *t)
{
    if (!t || !t->descriptor) return -1;
    if (t->TipusBD == BD_DBF) return ((const BDXP *)t->descriptor)->IdEntitat;
    return -1;
}

} // namespace

bool EsEnvolupantDefinitSDO(const ENVOLUPANT *env)
{
    return env && EsLimitDefinitSDO(env->MinX) && EsLimitDefinitSDO(env->MaxX) && EsLimitDefinitSDO(env->MinY) &&
           EsLimitDefinitSDO(env->MaxY);
}

int ConstrueixWhereSDO(CAPA_SDO *capa, const ENVOLUPANT *finestra, SELECCIO_REGISTRES *seleccio, BD_TAULA *taula,
                       uint32_t n_claus, const char *const *claus, const char *condicio_extra, char **text)
{
    if (!text) return 1;
    *text = nullptr;
    if (seleccio && !taula) return 1;
    bool amb_claus = seleccio && n_claus > 0 && claus;
    if (amb_claus && IdEntitatTaulaSDO(taula) == -1) return 1;
    std::string a;
    if (seleccio && seleccio->estat != -1) {
        char *t = nullptr;
        size_t mida = 0;
        if (!ConverteixSeleccioASQL(&t, &mida, seleccio, nullptr, taula, nullptr, "KK",
                                    SELECCIO_SQL_NOM_CAMP | SELECCIO_SQL_NOM_DELIMITAT)) {
            // A selection that cannot be written is no query of every row.
            if (t) AlliberaMemoriaGlobal(t);
            return 1;
        }
        if (t) {
            a = t;
            AlliberaMemoriaGlobal(t);
        }
    }
    if (amb_claus) {
        // The key column through the connection's delimiters: a name of the REL reaches the text as a name.
        std::string clau = "KK." + CampSDO(capa, capa->CampAssociacio) + "=";
        if (!a.empty()) a += " OR ";
        for (uint32_t i = 0; i < n_claus; i++) {
            a += clau + LiteralSQL(claus[i] ? claus[i] : "");
            if (i + 1 < n_claus) a += " OR ";
        }
    }
    std::string w;
    if (finestra && EsEnvolupantDefinitSDO(finestra)) {
        // The SRID is the dictionary's number; anything else is sent as NULL.
        const char *srid = capa->TextSRID && !EsCadenaBuida(capa->TextSRID) ? capa->TextSRID : nullptr;
        bool numeric = srid && strspn(srid, "0123456789") == strlen(srid);
        w = FormataText("MDSYS.SDO_GEOMETRY(2003, %s, NULL,MDSYS.SDO_ELEM_INFO_ARRAY(1,1003,3),"
                        "MDSYS.SDO_ORDINATE_ARRAY(%f,%f,%f,%f))",
                        numeric ? srid : "NULL", finestra->MinX, finestra->MinY, finestra->MaxX, finestra->MaxY);
    }
    std::string e = EsCondicioBuidaSDO(condicio_extra) ? std::string() : condicio_extra;
    std::string g = CampSDO(capa, capa->CampGeometria);
    std::string filtre = "SDO_FILTER(KK." + g + ", " + w + ", 'querytype = WINDOW') = 'TRUE'";
    std::string r;
    // The extra condition (a block of keys) restricts the window's rows too: left outside the OR, every block
    // would bring the window's elements again.
    if (!a.empty() && !w.empty())
        r = e.empty() ? " WHERE (" + a + ") OR " + filtre : " WHERE ((" + a + ") OR " + filtre + ") AND (" + e + ")";
    else if (!a.empty()) r = e.empty() ? " WHERE (" + a + ")" : " WHERE ((" + a + ") AND (" + e + "))";
    else if (!w.empty()) r = e.empty() ? " WHERE " + filtre : " WHERE " + filtre + " AND " + e;
    else if (!e.empty()) r = " WHERE " + e;
    else return 0;
    return TextGlobalSDO(r, text);
}

int ConstrueixSelectPuntsSDO(CAPA_SDO *capa, const char *condicio, const BDXP *atributs, char **text)
{
    std::string g = "KK." + CampSDO(capa, capa->CampGeometria);
    std::string r = "SELECT " + CampsAtributsSDO(capa, atributs) + g + ".sdo_point.X, " + g + ".sdo_point.Y";
    if (capa->NDimensions >= 3) r += ", " + g + ".sdo_point.Z";
    r += " FROM " + FontSDO(capa) + " KK" + CondicioIAmbSDO(condicio, g + ".sdo_point IS NOT NULL");
    return TextGlobalSDO(r, text);
}

int ConstrueixSelectElemInfoSDO(CAPA_SDO *capa, const char *condicio, char **text)
{
    return TextGlobalSDO("SELECT KK." + CampSDO(capa, capa->CampClauPrimaria) + ", X.* FROM " + FontSDO(capa) +
                             " KK, TABLE(KK." + CampSDO(capa, capa->CampGeometria) + ".SDO_ELEM_INFO) X" +
                             CondicioSDO(condicio),
                         text);
}

int ConstrueixSelectClausSDO(CAPA_SDO *capa, const char *condicio, char **text)
{
    std::string clau = CampSDO(capa, capa->CampClauPrimaria);
    return TextGlobalSDO("SELECT KK." + clau + " FROM " + FontSDO(capa) + " KK" + CondicioSDO(condicio) + " ORDER BY " + clau,
                         text);
}

int ConstrueixSelectVertexsClauSDO(CAPA_SDO *capa, const char *condicio, char **text)
{
    return TextGlobalSDO("SELECT  KK." + CampSDO(capa, capa->CampClauPrimaria) + ", T.X, T.Y" +
                             (capa->NDimensions >= 3 ? ", T.Z" : "") + " FROM " + FontSDO(capa) +
                             " KK, TABLE(SDO_UTIL.GETVERTICES(KK." + CampSDO(capa, capa->CampGeometria) + ")) T" +
                             CondicioSDO(condicio),
                         text);
}

int ConstrueixSelectVertexsCampsSDO(CAPA_SDO *capa, const char *condicio, const BDXP *atributs, char **text)
{
    return TextGlobalSDO("SELECT " + CampsAtributsSDO(capa, atributs) + " T.X, T.Y" +
                             (capa->NDimensions >= 3 ? ", T.Z" : "") + " FROM " + FontSDO(capa) +
                             " KK, TABLE(SDO_UTIL.GETVERTICES(KK." + CampSDO(capa, capa->CampGeometria) + ")) T" +
                             CondicioSDO(condicio),
                         text);
}

int ConstrueixSelectCampsSDO(CAPA_SDO *capa, const char *condicio, const BDXP *atributs, char **text)
{
    std::string camps = CampsAtributsSDO(capa, atributs);
    if (camps.size() >= 2) camps.resize(camps.size() - 2);
    return TextGlobalSDO("SELECT " + camps + " FROM " + NomTaulaSQLSDO(capa->Taula, Connexio0SDO(capa)) + " KK" +
                             CondicioSDO(condicio),
                         text);
}

std::string CondicioIAmbSDO(const char *condicio, const std::string &mes)
{
    if (EsCondicioBuidaSDO(condicio)) return " WHERE " + mes;
    // The condition may join its parts with OR: it is kept whole in parentheses so that the added part
    // restricts every one of them.
    std::string c = condicio;
    size_t w = c.find("WHERE");
    if (w != std::string::npos && c.find_first_not_of(' ') == w) c = c.substr(w + 5);
    return " WHERE (" + c + ") AND " + mes;
}

std::string CondicioClauSDO(const CAPA_SDO *capa, const char *condicio, const char *clau)
{
    return CondicioIAmbSDO(condicio, "KK." + CampSDO(capa, capa->CampClauPrimaria) + "=" + LiteralSQL(clau ? clau : ""));
}

std::string CondicioPuntsOrdenadesSDO(const CAPA_SDO *capa, const char *condicio)
{
    return CondicioIAmbSDO(condicio, "NOT (KK." + CampSDO(capa, capa->CampGeometria) + ".sdo_point IS NOT NULL)");
}

std::string LimitsBlocClausSDO(const CAPA_SDO *capa, const char *des_de, const char *fins)
{
    std::string f = "KK." + CampSDO(capa, capa->CampClauPrimaria);
    if (des_de && fins) return "(" + f + " >= " + LiteralSQL(des_de) + " AND " + f + " < " + LiteralSQL(fins) + " )";
    if (fins) return f + " < " + LiteralSQL(fins);
    if (des_de) return f + " >= " + LiteralSQL(des_de);
    return std::string();
}
