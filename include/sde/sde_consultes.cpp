// Reading ArcSDE rows: one query builder that turns a record selection into a WHERE clause, lists the
// columns, attaches a spatial filter and executes the query on a stream, or counts its rows.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/fdbf_inc.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "rel/f_dbf_seleccio.h"
#include "sde/sde_intern.h"

int ConsultaRecompteSDE(CAPA_SDE *capa, const BDXP *taula, int16_t posicio_forma, int16_t *columna_forma,
                        SE_STREAM stream, const char *columna_unica, const SE_FILTER *filtre,
                        SELECCIO_REGISTRES *seleccio, BD_TAULA *taula_capa, int positiu, int32_t *recompte,
                        int *stream_executat)
{
    bool comptant = recompte != nullptr;
    if (stream_executat) *stream_executat = 0;
    if (!capa || CarregaDLLSDE()) return 0;
    bool espacial = filtre && !(seleccio && positiu);
    std::string clausula;
    if (seleccio && seleccio->estat != -1) {
        char *t = nullptr;
        size_t mida = 0;
        if (!ConverteixSeleccioASQL(&t, &mida, seleccio, nullptr, taula_capa, nullptr, nullptr, SELECCIO_SQL_NOM_CAMP)) {
            AlliberaMemoriaGlobal(t);
            return 0;
        }
        if (t) clausula = t;
        AlliberaMemoriaGlobal(t);
    }
    if (clausula.empty() && positiu) {
        if (recompte) *recompte = 0;
        return 2;
    }
    std::vector<char> where;
    if (!clausula.empty()) {
        std::string w = positiu ? clausula : "NOT(" + clausula + ")";
        where.assign(w.begin(), w.end());
        where.push_back(0);
        TextSortintSDE(where.data());
    }
    // The columns, each through the outgoing-text hook.
    std::vector<std::vector<char>> columnes;
    auto afegeix = [&](const std::string &c) {
        columnes.emplace_back(c.begin(), c.end());
        columnes.back().push_back(0);
        TextSortintSDE(columnes.back().data());
    };
    if (comptant)
        afegeix(FormataText("COUNT(%s)", capa->ColumnaEspacial));
    else if (columna_unica) {
        afegeix(columna_unica);
        if (columna_forma) *columna_forma = 1;
    } else if (taula) {
        for (uint32_t i = 0; i < taula->ncamps; i++) afegeix(taula->Camp[i].NomCamp);
        afegeix(capa->ColumnaEspacial);
        if (columna_forma) *columna_forma = (int16_t)(taula->ncamps + 1);
    } else {
        afegeix("*");
        if (columna_forma) *columna_forma = posicio_forma;
    }
    std::vector<const char *> noms;
    for (auto &c : columnes) noms.push_back(c.data());
    const char *taules[] = {capa->Taula};

    SE_QUERYINFO q = nullptr;
    int resultat = 0;
    auto informa = [&](int32_t r) {
        if (r && !comptant) InformaErrorSDE(r);
        return r;
    };
    if (!informa(FnSDE.SE_queryinfo_create(&q)) && !informa(FnSDE.SE_queryinfo_set_tables(q, 1, taules, nullptr)) &&
        !informa(FnSDE.SE_queryinfo_set_columns(q, (int32_t)noms.size(), noms.data())) &&
        !informa(FnSDE.SE_queryinfo_set_query_type(q, 4)) &&
        !informa(FnSDE.SE_queryinfo_set_where_clause(q, where.empty() ? nullptr : where.data())) &&
        !informa(FnSDE.SE_stream_query_with_info(stream, q)) &&
        !(espacial && informa(FnSDE.SE_stream_set_spatial_constraints(stream, 2, 0, 1, filtre)))) {
        if (capa->hDlgProgres)
            MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres,
                             FormataText(comptant ? "%s(N)... " : "%s...", FormataMissatge(8968).c_str()).c_str());
        int32_t r = FnSDE.SE_stream_execute(stream);
        if (r == 0) {
            if (stream_executat) *stream_executat = 1;
            resultat = 1;
            if (comptant) {
                // A count that cannot be read is no count: the caller sees the failure.
                if (FnSDE.SE_stream_fetch(stream) == 0) {
                    *recompte = DonaValorRecompteSDE(stream);
                } else {
                    *recompte = -1;
                    resultat = 0;
                }
            }
        } else if (!comptant) {
            SE_ERROR e;
            memset(&e, 0, sizeof e);
            if (FnSDE.SE_stream_get_ext_error(stream, &e) == 0)
                MostraMissatgeError(FormataText("Extended error code: %ld, extended error string:\n%s\n", (long)e.ext_error,
                                                e.err_msg1)
                                        .c_str());
            else
                InformaErrorSDE(r);
        }
    }
    if (capa->hDlgProgres) MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, "");
    if (q) FnSDE.SE_queryinfo_free(q);
    return resultat;
}

int32_t DonaValorRecompteSDE(SE_STREAM stream)
{
    SE_COLUMN_DEF def;
    if (FnSDE.SE_stream_describe_column(stream, 1, &def)) return -1;
    int32_t r = 0;
    double valor = 0;
    switch (def.sde_type) {
    case SE_SMALLINT_TYPE: {
        int16_t v = 0;
        r = FnSDE.SE_stream_get_smallint(stream, 1, &v);
        valor = v;
        break;
    }
    case SE_INTEGER_TYPE: {
        int32_t v = 0;
        r = FnSDE.SE_stream_get_integer(stream, 1, &v);
        valor = v;
        break;
    }
    case SE_INT64_TYPE: {
        int64_t v = 0;
        r = FnSDE.SE_stream_get_int64(stream, 1, &v);
        valor = (double)v;
        break;
    }
    case SE_FLOAT_TYPE: {
        float v = 0;
        r = FnSDE.SE_stream_get_float(stream, 1, &v);
        valor = v;
        break;
    }
    case SE_DOUBLE_TYPE: {
        r = FnSDE.SE_stream_get_double(stream, 1, &valor);
        break;
    }
    default: return -1;
    }
    if (r == SE_NULL_VALUE) return 0;
    if (r) return -1;
    return (int32_t)valor;
}
