// Reading ArcSDE rows: one query builder that turns a record selection into a WHERE clause, lists the
// columns, attaches a spatial filter and executes the query on a stream, or counts its rows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/fdbf_inc.h"
#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/nombtext.h"
#include "general/missatge.h"
#include "rel/accescamp.h"
#include "rel/f_dbf_seleccio.h"
#include "sde/sde_intern.h"

// Builds and runs ArcSDE queries on a stream, and turns the rows into a count or a list of
// distinct values. ConsultaRecompteSDE makes the clause, columns and filter and executes; with
// recompte non-null it also fetches the row and has DonaValorRecompteSDE decode it.
// LlegeixValorsCampSDE creates its own stream, runs the same query for one column and fetches the
// rows itself. Once stream_executat is 1 the stream needs closing, even if the result is 0. The
// query returns 0 on failure, 1 once executed and 2 when a positive selection is empty.
int ConsultaRecompteSDE(CAPA_SDE *capa, const BDXP *taula, int16_t posicio_forma, int16_t *columna_forma,
                        SE_STREAM stream, const char *columna_unica, const SE_FILTER *filtre,
                        SELECCIO_REGISTRES *seleccio, BD_TAULA *taula_capa, int positiu, int32_t *recompte,
                        int *stream_executat)
{
    bool comptant = recompte != nullptr;
    if (stream_executat) *stream_executat = 0;
    if (!capa || CarregaDLLSDE()) return 0;
    // A positive selection already names the rows wanted, so the spatial filter is dropped for it;
    // a negated selection, or none, keeps the filter.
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
    // No clause together with positiu means nothing is selected. The stream is left untouched and
    // a count is 0, since running without WHERE would return every row instead.
    if (clausula.empty() && positiu) {
        if (recompte) *recompte = 0;
        return 2;
    }
    std::vector<char> where;
    // A clause ID=5 goes out unchanged when positiu is set and as NOT(ID=5) otherwise; the
    // parentheses keep the negation over the whole clause when it holds AND or OR.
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
    // Counting takes precedence over the other column choices and leaves columna_forma alone. In
    // SQL, COUNT over a column skips nulls, so rows without a shape are not counted.
    if (comptant)
        afegeix(FormataText("COUNT(%s)", capa->ColumnaEspacial));
    else if (columna_unica) {
        afegeix(columna_unica);
        if (columna_forma) *columna_forma = 1;
    } else if (taula) {
        for (uint32_t i = 0; i < taula->ncamps; i++) afegeix(taula->Camp[i].NomCamp);
        afegeix(capa->ColumnaEspacial);
        // Column positions start at 1 and the shape is asked for after the fields: with 5 fields
        // it is column 6.
        if (columna_forma) *columna_forma = (int16_t)(taula->ncamps + 1);
    } else {
        afegeix("*");
        // With * the order is the table's own, so the position cannot be worked out here and the
        // caller's posicio_forma is handed back.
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
    // The chain stops at the first non-zero code, leaving resultat at 0, and still reaches the
    // release of q. While counting, a failure in these steps shows no message.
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
            // Set before the count is fetched, so a failed fetch still tells the caller that the
            // stream has been executed.
            if (stream_executat) *stream_executat = 1;
            resultat = 1;
            if (comptant) {
                // A count that cannot be read is no count: the caller sees the failure.
                const int32_t f = FnSDE.SE_stream_fetch(stream);
                if (f == 0) {
                    *recompte = DonaValorRecompteSDE(stream);
                } else {
                    InformaErrorSDE(f);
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

// Looks up the type of column 1 first, because the matching getter depends on it, and gathers the
// value in a double. A null count gives 0; a failed call or another type gives -1.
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

// Returns 1 for texts, 2 for numbers, 3 when the access has two or more steps and 0 on failure.
// Field types other than 'N' are read as text. The caller owns the result: one malloc block for
// numbers; for texts the pointer table and the block that starts at its first entry, both to be
// freed.
int LlegeixValorsCampSDE(CAPA_SDE *capa, char ***textos, double **nombres, uint32_t *n, uint32_t *n_no_numerics,
                         uint32_t *amplada, uint8_t *decimals, BD_TAULA *taula, const AccesACampBD4 *acces)
{
    if (CarregaDLLSDE()) return 0;
    if (!acces) return 0;
    if (acces->n_passos >= 2) return 3;
    if (acces->n_passos == 0 || !capa || !n) return 0;
    char tipus = DonaTipusCampAccesACampBD4(taula, acces);
    uint32_t w = DonaAmpladaCampAccesACampBD4(taula, acces);
    char nom[33] = "";
    CopiaCadenaAcotada(nom, DonaNomCampAccesACampBD4(taula, acces, 0), sizeof nom);
    if (!nom[0] || w == 0) return 0;
    if (amplada) *amplada = w;
    if (!AsseguraCapaSDE(capa)) return 0;
    int32_t r = capa->RefCoordenades ? 0 : FnSDE.SE_coordref_create(&capa->RefCoordenades);
    if (!r) r = FnSDE.SE_layerinfo_get_coordref(capa->InfoCapa, capa->RefCoordenades);
    if (r) {
        InformaErrorSDE(r);
        return 0;
    }
    bool numeric = tipus == 'N';
    if ((numeric && !nombres) || (!numeric && !textos)) {
        MostraMissatgeErrorId(486, (long)__LINE__, kModulSDE);
        return 0;
    }
    // One field at offset 0 of a record of its own, for the value writer.
    BDXP *un = CreaBDXP(1);
    if (!un) return 0;
    OmpleCampBDXP(&un->Camp[0], nom, nom, numeric ? 'N' : 'C', w, DonaDecimalsCampAccesACampBD4(taula, acces), 1);
    un->Camp[0].BytesAcumulats = 0;
    un->BytesPerRegistre = w;
    // The text buffer holds at least 4097 characters: a width of 10 gives 4097, one of 5000 gives
    // 5001.
    std::vector<char> registre(w + 1), text(w > 4096 ? w + 1 : 4097);
    std::vector<WCHAR> ample(text.size());
    std::vector<double> valors;
    std::vector<std::string> cadenes;
    uint32_t no_numerics = 0;
    int max_decimals = 0;
    SE_STREAM stream = nullptr;
    int executat = 0, resultat = 0;
    r = FnSDE.SE_stream_create(capa->Connexio, &stream);
    if (r) {
        InformaErrorSDE(r);
        AlliberaBDXP(un);
        return 0;
    }
    // With no selection and positiu at 0 the query has no WHERE and reads every row; positiu at 1
    // would return 2 and read none.
    if (ConsultaRecompteSDE(capa, nullptr, 0, nullptr, stream, nom, nullptr, nullptr, nullptr, 0, nullptr, &executat) == 1) {
        bool ok = true, primera = true;
        while (ok && (r = FnSDE.SE_stream_fetch(stream)) == 0) {
            SE_COLUMN_DEF def;
            int32_t d = FnSDE.SE_stream_describe_column(stream, 1, &def);
            if (d) {
                InformaErrorSDE(d);
                ok = false;
                break;
            }
            if (primera && def.sde_type == SE_SHAPE_TYPE) {
                ok = false;
                break;
            }
            primera = false;
            // Blanked for each row so nothing of the previous value remains; a record that stays
            // blank fails the sscanf below and counts as non-numeric.
            memset(registre.data(), ' ', w);
            registre[w] = 0;
            if (EscriuValorColumnaSDE(0, def.sde_type, stream, 1, un, registre.data(), text.data(), ample.data(), 0)) {
                ok = false;
                break;
            }
            if (numeric) {
                double x;
                if (sscanf(registre.data(), "%lf", &x) == 1) {
                    valors.push_back(x);
                    const char *p = registre.data();
                    while (*p == ' ') p++;
                    int dec = DonaNombreDecimals(p);
                    if (dec > max_decimals) max_decimals = dec;
                } else
                    no_numerics++;
            } else
                cadenes.emplace_back(registre.data(), w);
        }
        // Only the end of the rows ends the reading: another code is a failure.
        if (ok && r != SE_FINISHED) {
            InformaErrorSDE(r);
            ok = false;
        }
        resultat = ok ? 1 : 0;
    }
    if (executat) FnSDE.SE_stream_close(stream, 1);
    r = FnSDE.SE_stream_free(stream);
    AlliberaBDXP(un);
    if (r) {
        InformaErrorSDE(r);
        return 0;
    }
    if (!resultat) return 0;
    if (n_no_numerics) *n_no_numerics = no_numerics;
    if (decimals) *decimals = (uint8_t)max_decimals;
    if (numeric) {
        std::sort(valors.begin(), valors.end());
        // unique only removes equal neighbours, hence the sort: 3, 1, 3 becomes 1, 3, 3 and then
        // 1, 3, so n is 2.
        valors.erase(std::unique(valors.begin(), valors.end()), valors.end());
        *n = (uint32_t)valors.size();
        *nombres = nullptr;
        if (!valors.empty()) {
            *nombres = (double *)malloc(valors.size() * sizeof(double));
            if (!*nombres) {
                MostraMissatgeErrorId(256, (unsigned long long)valors.size() * sizeof(double));
                return 0;
            }
            memcpy(*nombres, valors.data(), valors.size() * sizeof(double));
        }
        if (textos) *textos = nullptr;
        return 2;
    }
    std::sort(cadenes.begin(), cadenes.end());
    // Texts keep their padding to w characters, so equality is judged over the full width.
    cadenes.erase(std::unique(cadenes.begin(), cadenes.end()), cadenes.end());
    *n = (uint32_t)cadenes.size();
    *textos = nullptr;
    if (nombres) *nombres = nullptr;
    if (cadenes.empty()) return 1;
    // A table of row pointers into one block of rows of the field's width and a zero byte.
    char **t = (char **)calloc(cadenes.size(), sizeof(char *));
    // Rows lie w + 1 bytes apart: for a width of 10, the third starts at byte 22. calloc supplies
    // the closing zero, as the copy below writes only w bytes.
    char *bloc = (char *)calloc(cadenes.size(), (size_t)w + 1);
    if (!t || !bloc) {
        free(t);
        free(bloc);
        MostraMissatgeErrorId(256, (unsigned long long)cadenes.size() * (w + 1));
        return 0;
    }
    for (size_t i = 0; i < cadenes.size(); i++) {
        t[i] = bloc + i * ((size_t)w + 1);
        memcpy(t[i], cadenes[i].data(), w);
    }
    *textos = t;
    return 1;
}

// Clears the caller's handle whatever code the release gives, so the same stream is not freed
// twice; the pointer itself must not be null.
bool AlliberaStreamLecturaSDE(SE_STREAM *stream)
{
    int32_t r = FnSDE.SE_stream_free(*stream);
    *stream = nullptr;
    if (r) InformaErrorSDE(r);
    return r == 0;
}
