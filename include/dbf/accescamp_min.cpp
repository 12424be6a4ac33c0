// Paths of access to a field, least form.
#include "dbf/accescamp_min.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dbf/lect_dbf.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/missatge.h"

// Builds, copies, compares and frees access paths, follows them through associated tables to the
// field they end in, and joins the main table's records to the values found there. The name, type
// and label getters share one walk, ResolCampAccesACampBD4. The full resolution walks by itself:
// it loads the key and value columns of each table on the path, sorts the rows of the linked ones
// by key, and then carries each main record from table to table by binary search. Rows are
// gathered as index pairs first and turned into texts in one block at the end.
int Cadena_a_AccesACampBD4(const BD_TAULA *bd, AccesACampBD4 *acces, const char *text, int estil, int avisa)
{
    // Whatever the path held is freed first, so it must come in initialised (null or a heap
    // block). Each failure below leaves it empty.
    AlliberaAccesACampBD4(acces);
    int32_t i = text ? CercaIndexCampBD(bd, text) : -1;
    if (i < 0) {
        if (avisa) MostraMissatgeErrorId(9230, text ? text : "", DonaNomTaulaBD(bd));
        return 0;
    }
    acces->pas = (PAS_ACCES_CAMP_BD4 *)malloc(sizeof(PAS_ACCES_CAMP_BD4));
    if (!acces->pas) {
        if (avisa) MostraErrorMancaMemoria();
        return 0;
    }
    acces->pas[0].camp = i;
    acces->pas[0].taula = -1;
    acces->n_passos = 1;
    return 1;
}

// Pointer and count are reset together, so releasing the same path twice is harmless and the
// struct can be filled again.
void AlliberaAccesACampBD4(AccesACampBD4 *acces)
{
    if (!acces) return;
    free(acces->pas);
    acces->pas = nullptr;
    acces->n_passos = 0;
}

// The destination is overwritten without being freed, so its old steps must be released
// beforehand. An empty or null source counts as success.
int CopiaAccesACampBD4(AccesACampBD4 *desti, const AccesACampBD4 *origen)
{
    desti->n_passos = 0;
    desti->pas = nullptr;
    if (!origen || origen->n_passos == 0 || !origen->pas) return 1;
    desti->pas = (PAS_ACCES_CAMP_BD4 *)malloc(origen->n_passos * sizeof(PAS_ACCES_CAMP_BD4));
    if (!desti->pas) {
        MostraErrorMancaMemoria();
        return 0;
    }
    memcpy(desti->pas, origen->pas, origen->n_passos * sizeof(PAS_ACCES_CAMP_BD4));
    // The count is set last: after a failed allocation the destination is still a valid empty
    // path.
    desti->n_passos = origen->n_passos;
    return 1;
}

// Two null paths are equal, but a null path differs from an empty one. Steps are compared member
// by member because the padding after taula holds no defined bytes.
int AccesosACampBD4Iguals(const AccesACampBD4 *a, const AccesACampBD4 *b)
{
    if (!a || !b) return a == b;
    if (a->n_passos != b->n_passos) return 0;
    for (uint16_t i = 0; i < a->n_passos; i++)
        if (a->pas[i].camp != b->pas[i].camp || a->pas[i].taula != b->pas[i].taula) return 0;
    return 1;
}

// ---- Fields reached by a path ------------------------------------------------------------------------------

BD_TAULA *ResolCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t *camp)
{
    // Cleared before any check, so every failing exit leaves 0 in the index.
    if (camp) *camp = 0;
    if (!bd || !acces || acces->n_passos == 0 || !acces->pas) return nullptr;
    const BD_TAULA *t = bd;
    // The last step is left out because it names the field and not a link: with 3 steps, steps 0
    // and 1 are followed and step 2 gives the index.
    for (uint16_t s = 0; s + 1 < acces->n_passos; s++) {
        if (acces->pas[s].camp < 0 || acces->pas[s].taula < 0) return nullptr;
        t = DonaTaulaAssociadaCampBD(t, (uint32_t)acces->pas[s].camp, (uint32_t)acces->pas[s].taula);
        if (!t) return nullptr;
    }
    int32_t i = acces->pas[acces->n_passos - 1].camp;
    // The index is checked against the table reached, which for a path of one step is the main
    // table itself.
    if (i < 0 || (uint32_t)i >= DonaNCampsBD(t)) return nullptr;
    if (camp) *camp = (uint32_t)i;
    return const_cast<BD_TAULA *>(t);
}

char *DonaNomCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int converteix)
{
    // One shared byte returned for a path that leads nowhere. It is blanked again each time
    // because callers get it as writable.
    static char buit[1];
    uint32_t i;
    BD_TAULA *t = ResolCampAccesACampBD4(bd, acces, &i);
    if (!t) {
        buit[0] = '\0';
        return buit;
    }
    return DonaNomCampBD(t, i, converteix);
}

char DonaTipusCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    uint32_t i;
    BD_TAULA *t = ResolCampAccesACampBD4(bd, acces, &i);
    return t ? DonaTipusCampBD(t, 0, i) : '\0';
}

const char *DonaEtiquetaCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int llengua)
{
    uint32_t i;
    BD_TAULA *t = ResolCampAccesACampBD4(bd, acces, &i);
    return t ? DonaDescripcioONomCampBD(t, -1, i, 1, llengua) : "";
}

// ---- Resolution over every record --------------------------------------------------------------------------

namespace {

// Key and value texts of every record of one DBF table, trailing blanks removed.
struct ColumnesNivell {
    // Row table filled by LlegeixNivell and owned here; the destructor releases it, also when a
    // resolution stops half way.
    char **files = nullptr;
    uint32_t n = 0;
    uint32_t amplada_clau = 0; // without terminator; 0 when the table has no relational field
    uint32_t amplada_valor = 0;
    char tipus_clau = 'C';
    bool amb_clau = false;
    const char *Clau(uint32_t r) const { return amb_clau ? files[r] : ""; }
    // The value follows the key and its terminator in the row: with a key 10 bytes wide it starts
    // at byte 11. Without a key it starts the row.
    const char *Valor(uint32_t r) const { return files[r] + (amb_clau ? amplada_clau + 1 : 0); }
    ~ColumnesNivell()
    {
        if (files) AlliberaMatriu2DGlobal(files);
    }
};

// Loads the columns of one level. The caller's struct must be fresh, since a row table already in
// it would be overwritten and not freed.
bool LlegeixNivell(const BD_TAULA *t, int32_t camp_valor, ColumnesNivell *c)
{
    BDXP *b = DonaBDXPDeBD(t);
    if (!b) {
        MostraMissatgeErrorId(508);
        return false;
    }
    if (camp_valor < 0 || (uint32_t)camp_valor >= b->ncamps) {
        MostraMissatgeErrorId(486, (long)__LINE__, "odbc_dbf");
        return false;
    }
    uint32_t camps[2];
    int32_t n = 0;
    // A relational index outside the field range means the table has none; its keys then read as
    // empty texts.
    c->amb_clau = b->CampRelacional < b->ncamps;
    if (c->amb_clau) {
        // The key has to be requested before the value, because Clau and Valor find their texts by
        // that order in the row.
        camps[n++] = b->CampRelacional;
        c->amplada_clau = b->Camp[b->CampRelacional].BytesPerCamp;
        c->tipus_clau = b->Camp[b->CampRelacional].tipus;
    }
    camps[n++] = (uint32_t)camp_valor;
    c->amplada_valor = b->Camp[camp_valor].BytesPerCamp;
    c->n = b->nRegistres;
    uint32_t longitud;
    // Valor's offset relies on separate terminated cells, and the tests for an empty key or link
    // rely on the trailing blanks being gone.
    return LlegeixValorsCampsBDXP(b, n, camps, &c->files, VALORS_CAMPS_SEPARATS | VALORS_CAMPS_TREU_FINALS,
                                  &longitud) != 0;
}

// A key read as a decimal number, when the whole text is one.
bool LlegeixNombre(const char *text, double *v)
{
    char *fi;
    *v = strtod(text, &fi);
    // No digits read means no number. Blanks and tabs may follow it, so "12 " is a number and
    // "12a" is not.
    if (fi == text) return false;
    while (*fi == ' ' || *fi == '\t') fi++;
    return *fi == '\0';
}

// Order shared by the sort and the binary search, which must agree or links would be missed.
// Numerically "007" equals "7".
int ComparaClaus(const char *a, const char *b, bool numerica)
{
    if (numerica) {
        double x, y;
        bool nx = LlegeixNombre(a, &x), ny = LlegeixNombre(b, &y);
        if (nx && ny) return x < y ? -1 : x > y ? 1 : 0;
        // A number goes after any text that is not one, which keeps numeric and odd keys in
        // separate runs of a single order.
        if (nx != ny) return nx ? 1 : -1;
    }
    return strcmp(a, b);
}

} // namespace

RESOLUCIO_ACCES_CAMP_BD4 *ResolAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int totes,
                                             uint8_t operador, const char *valor, int mante_buits, int salta_zeros)
{
    (void)operador;
    (void)valor;
    if (!bd || !acces || acces->n_passos == 0 || !acces->pas) return nullptr;
    // Levels are held by pointer so that growing the vector never copies one, which would free its
    // row table twice.
    std::vector<std::unique_ptr<ColumnesNivell>> nivells;
    std::vector<std::vector<uint32_t>> ordre; // per linked level, its rows sorted by key
    const BD_TAULA *t = bd;
    for (uint16_t s = 0; s < acces->n_passos; s++) {
        if (s > 0) {
            const PAS_ACCES_CAMP_BD4 &p = acces->pas[s - 1];
            // The link to level s is stored in the step before it; step s itself says which field
            // of the new table is read as value.
            t = p.camp >= 0 && p.taula >= 0 ? DonaTaulaAssociadaCampBD(t, (uint32_t)p.camp, (uint32_t)p.taula) : nullptr;
            if (!t) {
                MostraMissatgeErrorId(486, (long)__LINE__, "odbc_dbf");
                return nullptr;
            }
        }
        auto c = std::make_unique<ColumnesNivell>();
        if (!LlegeixNivell(t, acces->pas[s].camp, c.get())) return nullptr;
        if (s > 0) {
            std::vector<uint32_t> o(c->n);
            for (uint32_t r = 0; r < c->n; r++) o[r] = r;
            bool num = c->tipus_clau == 'N';
            const ColumnesNivell *cc = c.get();
            // Stable, so rows with the same key stay in record order and the "first" linked record
            // is the one with the lowest number.
            std::stable_sort(o.begin(), o.end(),
                             [&](uint32_t a, uint32_t b) { return ComparaClaus(cc->Clau(a), cc->Clau(b), num) < 0; });
            ordre.push_back(std::move(o));
        }
        nivells.push_back(std::move(c));
    }
    const ColumnesNivell &principal = *nivells[0];
    const ColumnesNivell &final = *nivells.back();

    RESOLUCIO_ACCES_CAMP_BD4 *res = (RESOLUCIO_ACCES_CAMP_BD4 *)calloc(1, sizeof *res);
    if (!res) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    res->AmpladaClau = principal.amplada_clau + 1;
    res->TipusClau = principal.amb_clau ? principal.tipus_clau : 'C';
    res->AmpladaValor = final.amplada_valor + 1;
    res->TipusValor = DonaTipusCampAccesACampBD4(bd, acces);

    // Rows as (main record, final level row or -1); texts are copied once their number is known.
    std::vector<std::pair<uint32_t, int64_t>> files;
    std::vector<int64_t> candidats, nous;
    for (uint32_t r = 0; r < principal.n; r++) {
        const char *clau = principal.Clau(r);
        // An empty key counts as missing only when the table has a key field; otherwise all
        // records would be skipped here.
        bool sense_clau = principal.amb_clau && clau[0] == '\0';
        if (sense_clau) {
            if (mante_buits) files.push_back({r, -1});
            continue;
        }
        // atol reads the leading integer, so "0", "000" and a text with no leading digits all drop
        // the record.
        if (salta_zeros && atol(clau) == 0) continue;
        // The chain starts with the main record as the single row of level 0. With a one-step path
        // the loop below does not run and the value comes from this same record.
        candidats.assign(1, r);
        for (size_t s = 1; s < nivells.size() && !candidats.empty(); s++) {
            const ColumnesNivell &ant = *nivells[s - 1], &niv = *nivells[s];
            const std::vector<uint32_t> &o = ordre[s - 1];
            bool num = niv.tipus_clau == 'N';
            nous.clear();
            for (int64_t k : candidats) {
                const char *v = ant.Valor((uint32_t)k);
                // An empty linking value leads nowhere, even if the next table has rows with an
                // empty key.
                if (!v[0]) continue;
                // Finds the first row whose key is not below the value, then takes the equal run.
                // With sorted keys 3, 5, 5, 8 and value "5" it starts at position 1 and adds two
                // rows, or one when totes is 0.
                auto ini = std::lower_bound(o.begin(), o.end(), v,
                                            [&](uint32_t a, const char *x) { return ComparaClaus(niv.Clau(a), x, num) < 0; });
                for (auto it = ini; it != o.end() && ComparaClaus(niv.Clau(*it), v, num) == 0; ++it) {
                    nous.push_back(*it);
                    if (!totes) break;
                }
            }
            // The rows found become the starting points for the next level; swapping keeps both
            // buffers for reuse.
            candidats.swap(nous);
        }
        if (candidats.empty()) {
            if (mante_buits) files.push_back({r, -1});
            continue;
        }
        for (int64_t k : candidats) {
            if (EsCadenaBuida(final.Valor((uint32_t)k)) && !mante_buits) continue;
            files.push_back({r, k});
        }
    }
    // With no rows the result is still returned, with its widths and types set, n at 0 and both
    // blocks null.
    if (!files.empty()) {
        size_t amplada = (size_t)res->AmpladaClau + res->AmpladaValor;
        res->entrada = (ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 *)calloc(files.size(), sizeof *res->entrada);
        res->dades = (char *)calloc(files.size(), amplada);
        if (!res->entrada || !res->dades) {
            AlliberaResolucioAccesACampBD4(&res);
            MostraErrorMancaMemoria();
            return nullptr;
        }
        for (size_t f = 0; f < files.size(); f++) {
            ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 *e = &res->entrada[f];
            // All texts lie in one block. With widths 11 and 6 a row takes 17 bytes, so row 2 has
            // its key at 34 and its value at 45.
            e->clau = res->dades + f * amplada;
            e->valor = e->clau + res->AmpladaClau;
            e->registre = files[f].first;
            CopiaCadenaAcotada(e->clau, principal.Clau(files[f].first), res->AmpladaClau);
            e->SenseClau = e->clau[0] == '\0' && principal.amb_clau;
            // Without a linked row the value stays the empty text left by calloc, and SenseValor
            // is set from that below.
            if (files[f].second >= 0) CopiaCadenaAcotada(e->valor, final.Valor((uint32_t)files[f].second), res->AmpladaValor);
            e->SenseValor = EsCadenaBuida(e->valor);
        }
        res->n = (uint32_t)files.size();
    }
    return res;
}

// The key and value pointers of the rows point into dades, so three blocks are all there is to
// free. The caller's pointer is cleared.
void AlliberaResolucioAccesACampBD4(RESOLUCIO_ACCES_CAMP_BD4 **resolucio)
{
    if (!resolucio || !*resolucio) return;
    free((*resolucio)->entrada);
    free((*resolucio)->dades);
    free(*resolucio);
    *resolucio = nullptr;
}
