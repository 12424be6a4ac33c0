// The arcs' records for the modes that select (2) or group (6) by them: the arcs a record selection keeps,
// each arc's records or access-path rows, and the distinct values of the grouping field with their ranks,
// which a profile section [ORDRE_GRUP] may impose.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "dbf/fdbf_inc.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/cerca.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "rel/f_dbf_columnes.h"
#include "rel/f_dbf_seleccio.h"
#include "topo/ciclarX.h"
#include "vector/TopDBF.h"

namespace {

// Prepares what the ring builder needs from the arcs' attribute table when arcs are selected or
// grouped by it. PreparaAtributsArcs opens the table and either hands over to SeleccionaArcs,
// which leaves a sorted list of arc numbers, or indexes the records or access-path rows by arc. In
// group mode it goes on: ValorsGrup loads the distinct values, each gets a rank, and IndexValor
// turns every arc's cell into a (arc, rank) pair. All results hang from the shared CONTEXT_CICLAR,
// and AlliberaAtributsArcs frees them, also after a preparation that stopped halfway.
int Compara2(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The index of a value among the grouping field's values (sorted as the column reader gives them), or -1.
int32_t IndexValor(const CONTEXT_CICLAR *c, const std::string &v)
{
    // Numbers are compared as numbers because the list holds padded texts: "3.5" finds "    3.50",
    // which a text comparison would miss. Both searches are binary, so ValorsGrup must be
    // ascending in the same sense, by number here and by strcmp below.
    if (c->CampGrupNumeric) {
        char *fi = nullptr;
        const double x = strtod(v.c_str(), &fi);
        // Text that does not start with a number has no index; without this test it would be taken
        // for 0.
        if (fi == v.c_str()) return -1;
        const char *const *ini = c->ValorsGrup, *const *fi_v = c->ValorsGrup + c->NValorsGrup;
        auto q = std::lower_bound(ini, fi_v, x, [](const char *a, double y) { return strtod(a, nullptr) < y; });
        return q != fi_v && strtod(*q, nullptr) == x ? int32_t(q - ini) : -1;
    }
    // The list's texts were cut to this width when loaded, so a longer value must be cut alike to
    // match.
    const std::string w = v.substr(0, c->CampGrup.BytesPerCamp);
    const char *const *ini = c->ValorsGrup, *const *fi_v = c->ValorsGrup + c->NValorsGrup;
    auto q = std::lower_bound(ini, fi_v, w, [](const char *a, const std::string &y) { return strcmp(a, y.c_str()) < 0; });
    return q != fi_v && w == *q ? int32_t(q - ini) : -1;
}

// The selected records' arcs (mode 2 with conditions).
int SeleccionaArcs(CONTEXT_CICLAR *c)
{
    // A reference into the context: paths parsed below are written into the caller's own
    // conditions, hence the need to take them out again on leaving.
    SELECCIO_REGISTRES &s = c->CondicionsSeleccio;
    // The paths parsed here from the conditions' texts are released here; the caller's stay.
    std::vector<int> llegits;
    auto Allibera = [&]() {
        for (int k : llegits) AlliberaAccesACampBD4(&s.condicio[k].acces);
    };
    for (int k = 0; k < c->NCondicionsSeleccio && k < MAX_CONDICIONS_SELECCIO; k++) {
        CONDICIO_SELECCIO &q = s.condicio[k];
        // Conditions without a field name, or with a path already given, are left as they are and
        // do not enter llegits, so Allibera cannot release a path of the caller's.
        if (!q.NomCamp || q.acces.n_passos) continue;
        if (!Cadena_a_AccesACampBD4(c->BDArcs, &q.acces, q.NomCamp, 7, 1)) {
            Allibera();
            return 1;
        }
        llegits.push_back(k);
    }
    uint32_t n_sel = 0, n_reg = 0;
    int32_t *registres = nullptr;
    // Conditions named by field texts are evaluated through the table handle, those given by field indexes
    // over the DBF itself.
    bool per_nom = false;
    // One condition with a path is enough to send the whole set through the table handle. This
    // must follow the parsing loop, which fills n_passos.
    for (int k = 0; k < c->NCondicionsSeleccio && k < MAX_CONDICIONS_SELECCIO; k++)
        per_nom = per_nom || s.condicio[k].acces.n_passos;
    const int aplicada = per_nom ? AplicaSeleccioRegistres(nullptr, c->BDArcs, &s, &n_sel, &n_reg, &registres)
                                 : AplicaSeleccioRegistres(c->TaulaArcs, nullptr, &s, &n_sel, &n_reg, &registres);
    // Released before the result is looked at, so success and failure both leave the conditions as
    // they came.
    Allibera();
    if (aplicada) return 1;
    // A selection that keeps nothing is an error, here for records and again below for arcs, so
    // success implies at least one selected arc.
    if (!n_sel) {
        free(registres);
        MostraMissatgeErrorId(7119);
        return 1;
    }
    uint32_t n_ids = 0;
    int32_t *ids = nullptr;
    // Only identifiers of arcs that exist.
    const int r = DonaIdGraficsSeleccio(&n_ids, &ids, c->TaulaArcs, int32_t(c->NArcs) - 1, n_sel, registres);
    free(registres);
    if (r) {
        free(ids);
        return 1;
    }
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < n_ids; k++)
        if (ids[k] >= 0 && uint32_t(ids[k]) < c->NArcs) v.push_back(uint32_t(ids[k]));
    free(ids);
    // Several records may carry the same arc. unique drops only neighbouring repeats, so the sort
    // has to come first: 7, 3, 7 becomes 3, 7.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    if (v.empty()) {
        MostraMissatgeErrorId(7119);
        return 1;
    }
    if (!(c->ArcsSeleccionats = static_cast<uint32_t *>(AssignaMemoriaCiclar(v.size() * sizeof(uint32_t))))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    memcpy(c->ArcsSeleccionats, v.data(), v.size() * sizeof(uint32_t));
    c->NArcsSeleccionats = uint32_t(v.size());
    return 0;
}

// The values of the grouping field, as texts: trimmed and cut to the width, or numbers "%*.*f".
int ValorsGrup(CONTEXT_CICLAR *c)
{
    char **textos = nullptr;
    double *doubles = nullptr;
    uint32_t n = 0, amplada = 0;
    uint8_t decimals = 0;
    int tipus = 0;
    // Two sources give the same outcome: an access path, or a field index in the arc table or a
    // table associated with it. Both must leave a copied descriptor in CampGrup and TeCampGrup
    // set, which is what later tells the release to free the copy's extras.
    if (c->AccesSeleccio) {
        AccesACampBD4 cami{};
        if (!Cadena_a_AccesACampBD4(c->BDArcs, &cami, c->AccesSeleccio, 7, 1)) return 1;
        int max_decimals = 0;
        tipus = LlegeixValorsAccesACampBD4(&textos, &doubles, &n, nullptr, &amplada, &max_decimals, c->BDArcs, &cami, 0);
        const auto *camp = static_cast<const CAMP_BDXP *>(DonaDescriptorCampAccesACampBD4(c->BDArcs, &cami));
        // The descriptor is copied while the path is still held, since the path is released on the
        // next line. TeCampGrup stays unset if reading or copying failed, and the test below
        // relies on that.
        if (tipus && camp && !CopiaCampBDXP(&c->CampGrup, camp)) c->TeCampGrup = 1;
        AlliberaAccesACampBD4(&cami);
        decimals = uint8_t(std::max(0, max_decimals));
        if (!c->TeCampGrup) {
            AlliberaValorsColumna(&textos, &doubles);
            return 1;
        }
    } else {
        // PreparaAtributsArcs lets -1 and -4 through its field checks, but grouping needs a real
        // field, so they stop here.
        if (c->IndexCampSeleccio < 0) return ErrorInternCiclarX(__LINE__);
        char t = 0;
        tipus = LlegeixColumnaBDXP(&textos, &doubles, &n, nullptr, &amplada, &t, &decimals, nullptr, nullptr, nullptr,
                                   c->TaulaArcs, c->IndexTaulaSeleccio, uint32_t(c->IndexCampSeleccio));
        if (!tipus) return 1;
        const CAMP_BDXP *camp = DonaDescriptorCampBDXP(c->TaulaArcs, c->IndexTaulaSeleccio, uint32_t(c->IndexCampSeleccio));
        if (!camp || CopiaCampBDXP(&c->CampGrup, camp)) {
            AlliberaValorsColumna(&textos, &doubles);
            MostraMissatgeErrorId(264);
            return 1;
        }
        c->TeCampGrup = 1;
    }
    if (!tipus) return 1;
    // The width and decimals actually read replace the descriptor's own; IndexValor cuts by this
    // width.
    c->CampGrup.BytesPerCamp = amplada;
    c->CampGrup.decimals = decimals;
    c->CampGrupNumeric = tipus == VALORS_COLUMNA_DOUBLES;
    // At least one slot is asked for, so that a column without values is not mistaken for a failed
    // allocation.
    c->ValorsGrup = static_cast<char **>(AssignaZerosCiclar(std::max<uint32_t>(n, 1), sizeof(char *)));
    int resultat = c->ValorsGrup ? 0 : 1;
    for (uint32_t k = 0; k < n && !resultat; k++) {
        // With width 8 and 2 decimals, 3.5 becomes "    3.50"; the leading blanks stay, and strtod
        // skips them when the value is searched.
        const std::string v = c->CampGrupNumeric ? FormataText("%*.*f", int(amplada), int(decimals), doubles[k])
                                                 : RetallaBlancsCamp(textos[k], amplada).substr(0, amplada);
        // A blank is no value: no arc record takes it, and it would take a rank and a group of its own.
        if (v.find_first_not_of(" \t") == std::string::npos) continue;
        // The count rises only after a successful copy, so the release loop meets only filled
        // slots. Skipped blanks make it lag behind k, which keeps the list without gaps.
        if (!(c->ValorsGrup[c->NValorsGrup] = strdup(v.c_str()))) resultat = 1;
        else c->NValorsGrup++;
    }
    AlliberaValorsColumna(&textos, &doubles);
    if (resultat) MostraMissatgeErrorId(264);
    return resultat;
}

} // namespace

// Orders {rank, value index} pairs by value index, so that the pair of value k stands at position
// k.
int ComparaOrdreValor(const void *a, const void *b)
{
    // Compara2 compares instead of subtracting, since unsigned 2 - 3 would wrap to 4294967295.
    return Compara2(static_cast<const uint32_t *>(a)[1], static_cast<const uint32_t *>(b)[1]);
}

// Orders {arc, rank} pairs by rank and then by arc, which brings each group's arcs together in
// ascending order.
int ComparaRangArc(const void *a, const void *b)
{
    const uint32_t *x = static_cast<const uint32_t *>(a), *y = static_cast<const uint32_t *>(b);
    const int r = Compara2(x[1], y[1]);
    return r ? r : Compara2(x[0], y[0]);
}

// Orders {rank, value index} pairs by rank; equal ranks fall back on the value index, which keeps
// values without an imposed place in column order.
int ComparaOrdreIValor(const void *a, const void *b)
{
    const uint32_t *x = static_cast<const uint32_t *>(a), *y = static_cast<const uint32_t *>(b);
    const int r = Compara2(x[0], y[0]);
    return r ? r : Compara2(x[1], y[1]);
}

// Returns 0 when ready and 1 on failure. Whatever was built before a failure stays in the context
// until AlliberaAtributsArcs is called.
int PreparaAtributsArcs(CONTEXT_CICLAR *c)
{
    // Raised before any work, so it also stands after a failure; AlliberaAtributsArcs lowers it.
    c->AtributsArcsPreparats = 1;
    if (ObreTaulaArcs(c)) return 1;
    BDXP *t = c->TaulaArcs;
    // With conditions, the list of selected arcs is the whole result: no index by arc and no
    // values are built.
    if (c->ModeCiclat == MODE_CICLAT_SELECCIO && c->NCondicionsSeleccio > 0) return SeleccionaArcs(c);
    if (c->AccesSeleccio) {
        AccesACampBD4 cami{};
        if (!Cadena_a_AccesACampBD4(c->BDArcs, &cami, c->AccesSeleccio, 7, 1)) return 1;
        c->ResolucioSeleccio = ResolAccesACampBD4(c->BDArcs, &cami, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, 0, 0);
        AlliberaAccesACampBD4(&cami);
        if (!c->ResolucioSeleccio || !(c->IndexArcsResolucio = IndexaResolucioPerId(c->ResolucioSeleccio, c->NArcs))) return 1;
    } else {
        // Without a graphic identifier field inside the table, no record could be tied to its arc.
        if (t->IdGrafic >= t->ncamps) {
            MostraMissatgeErrorId(359);
            return 1;
        }
        // A field beyond its table would be read out of its record.
        if (c->IndexCampSeleccio != -1 && c->IndexCampSeleccio != -4) {
            if (c->IndexCampSeleccio < 0) {
                MostraMissatgeErrorId(9005);
                return 1;
            }
            if (c->IndexTaulaSeleccio == -1 && uint32_t(c->IndexCampSeleccio) >= t->ncamps) {
                MostraMissatgeErrorId(9006);
                return 1;
            }
            // An associated table is named by the field of the arc table that leads to it, so that
            // index must lie within the table's fields, and the wanted field must exist beyond it.
            if (c->IndexTaulaSeleccio != -1 && (c->IndexTaulaSeleccio < 0 || uint32_t(c->IndexTaulaSeleccio) >= t->ncamps ||
                                                !DonaDescriptorCampBDXP(t, c->IndexTaulaSeleccio, uint32_t(c->IndexCampSeleccio)))) {
                MostraMissatgeErrorId(9007);
                return 1;
            }
        }
        strcpy(t->ModeLectura, "rb");
        if (ObreFitxerBDXP(t, -1)) {
            MostraMissatgeErrorId(3, t->NomFitxer);
            return 1;
        }
        c->IndexArcsDBF = CreaIndexIdGrafic_BDXP(t, c->NArcs);
        // Closed whether or not the index was made; LectorCampArcsCiclar opens the file again for
        // the cells.
        TancaFitxerBDXP(t, -1);
        if (!c->IndexArcsDBF) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    // Selection without conditions ends here, with only the index by arc.
    if (c->ModeCiclat != MODE_CICLAT_GRUPS) return 0;
    if (ValorsGrup(c)) return 1;
    const uint32_t nv = c->NValorsGrup;
    if (!(c->OrdreValorsGrup = static_cast<uint32_t(*)[2]>(AssignaMemoriaCiclar(std::max<uint32_t>(nv, 1) * sizeof(uint32_t[2]))))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Each pair is {rank, value index}, and rank 0 marks a value that the profile does not name.
    for (uint32_t i = 0; i < nv; i++) c->OrdreValorsGrup[i][0] = 0, c->OrdreValorsGrup[i][1] = i;
    if (c->FitxerOrdreGrups) {
        // Keys are read from Atribut1 upwards until the first empty one, so a gap in the numbering
        // ends the list. A value named twice keeps its last number.
        for (uint32_t n = 1;; n++) {
            char clau[32], valor[513] = "";
            snprintf(clau, sizeof clau, "Atribut%u", n);
            LlegeixCadenaINI("ORDRE_GRUP", clau, "", valor, sizeof valor, c->FitxerOrdreGrups);
            const std::string v = RetallaBlancsCamp(valor, sizeof valor);
            if (v.empty()) break;
            const int32_t k = IndexValor(c, v);
            // A value the column does not hold is left out; the next ones keep their own numbers.
            if (k >= 0) c->OrdreValorsGrup[k][0] = n;
        }
        // Turns the profile's numbers into ranks without gaps. With values A, B, C and a profile
        // naming C then A, the pairs {2,0}, {0,1}, {1,2} sort to B, C, A and get ranks 0, 1, 2:
        // unnamed values come before the named ones. The second sort returns the pairs to value
        // order, because Afegeix looks them up by value index.
        qsort(c->OrdreValorsGrup, nv, sizeof(uint32_t[2]), ComparaOrdreIValor);
        for (uint32_t i = 0; i < nv; i++) c->OrdreValorsGrup[i][0] = i;
        qsort(c->OrdreValorsGrup, nv, sizeof(uint32_t[2]), ComparaOrdreValor);
    } else
        for (uint32_t i = 0; i < nv; i++) c->OrdreValorsGrup[i][0] = i;
    // One pair per arc record (or row) with a value.
    const uint32_t n_files = c->AccesSeleccio ? c->ResolucioSeleccio->n : t->nRegistres;
    if (!(c->ParellsArcGrup = static_cast<uint32_t(*)[2]>(AssignaMemoriaCiclar(std::max<uint32_t>(n_files, 1) * sizeof(uint32_t[2]))))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->NParellsGrup = 0;
    // An empty value is skipped and counts as success. False means a value missing from the list
    // or more pairs than rows, and the callers treat either as an internal error.
    auto Afegeix = [&](uint32_t arc, const std::string &v) {
        if (v.empty()) return true;
        const int32_t k = IndexValor(c, v);
        if (k < 0 || c->NParellsGrup >= n_files) return false;
        c->ParellsArcGrup[c->NParellsGrup][0] = arc;
        // The rank is stored, not the value index, so sorting the pairs later follows the imposed
        // order.
        c->ParellsArcGrup[c->NParellsGrup][1] = c->OrdreValorsGrup[k][0];
        c->NParellsGrup++;
        return true;
    };
    if (c->AccesSeleccio) {
        const RESOLUCIO_ACCES_CAMP_BD4 *r = c->ResolucioSeleccio;
        for (uint32_t arc = 0; arc < c->NArcs; arc++) {
            const ID_RESOLUCIO &ix = c->IndexArcsResolucio[arc];
            if (!ix.n || ix.primera == UINT32_MAX) continue;
            // Bounded by the arc's own row count and by the end of the resolution.
            for (uint32_t f = ix.primera; f < r->n && f < ix.primera + ix.n; f++) {
                const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[f];
                const std::string v = e.SenseValor || !e.valor ? std::string() : RetallaBlancsCamp(e.valor, r->AmpladaValor ? r->AmpladaValor - 1 : 0);
                if (!Afegeix(arc, v)) return ErrorInternCiclarX(__LINE__);
            }
        }
    } else if (c->IndexCampSeleccio != -1 && c->IndexCampSeleccio != -4) {
        // Its destructor closes the files on every way out of this block, the error returns
        // included.
        LectorCampArcsCiclar lector(c);
        if (!lector.Obert()) return 1;
        for (uint32_t arc = 0; arc < c->NArcs; arc++) {
            for (uint32_t k = 0; k < c->IndexArcsDBF[arc].NRegistresId; k++) {
                const char *v = lector.Cella(arc, k);
                if (!v || !Afegeix(arc, RetallaBlancsCamp(v, lector.Mida()))) return ErrorInternCiclarX(__LINE__);
            }
        }
    }
    // Only now may the pairs leave value order, as no more lookups follow: position r then holds
    // rank r and the index of its value. Without a profile rank and index are equal, and no sort
    // is needed.
    if (c->FitxerOrdreGrups) qsort(c->OrdreValorsGrup, nv, sizeof(uint32_t[2]), ComparaOrdreIValor);
    qsort(c->ParellsArcGrup, c->NParellsGrup, sizeof(uint32_t[2]), ComparaRangArc);
    return 0;
}

// Opens the arc table and, if the field lies in an associated one, that table too. A failure
// returns before obert_ is set, so the caller must ask Obert() before reading cells.
LectorCampArcsCiclar::LectorCampArcsCiclar(CONTEXT_CICLAR *c) : c_(c)
{
    BDXP *t = c->TaulaArcs;
    strcpy(t->ModeLectura, "rb");
    if (ObreFitxerBDXP(t, -1)) {
        MostraMissatgeErrorId(3, t->NomFitxer);
        return;
    }
    associada_ = c->IndexTaulaSeleccio != -1;
    if (associada_ && ObreFitxerBDXP(t, c->IndexTaulaSeleccio)) {
        // The main file is closed here because the destructor does nothing while obert_ is unset.
        TancaFitxerBDXP(t, -1);
        associada_ = false;
        return;
    }
    obert_ = true;
    // Room for the wider of the field and a whole arc record, with two bytes to spare.
    cella_.resize(std::max<uint32_t>(DonaAmpladaCampBDXP(t, c->IndexTaulaSeleccio, uint32_t(c->IndexCampSeleccio)), t->BytesPerRegistre) + 2);
}

LectorCampArcsCiclar::~LectorCampArcsCiclar()
{
    if (!obert_) return;
    if (associada_) TancaFitxerBDXP(c_->TaulaArcs, c_->IndexTaulaSeleccio);
    TancaFitxerBDXP(c_->TaulaArcs, -1);
}

// Gives the cell of the arc's k-th record, k below its NRegistresId, or null if it cannot be read.
// The text lives in the shared buffer and lasts only until the next call.
const char *LectorCampArcsCiclar::Cella(uint32_t arc, uint32_t k)
{
    const INDEX_ID_GRAFIC &ix = c_->IndexArcsDBF[arc];
    // Clearing first keeps the tail of a longer earlier value from trailing a shorter one.
    std::fill(cella_.begin(), cella_.end(), '\0');
    return LlegeixCellaDUnIdGrafic_DBF(cella_.data(), c_->TaulaArcs, c_->IndexTaulaSeleccio, uint32_t(c_->IndexCampSeleccio),
                                       int32_t(k), -int64_t(ix.OffsetPrimerRegistre), ix.NRegistresId)
               ? cella_.data()
               : nullptr;
}

// Every pointer and count is reset after its release, so this can follow a partial preparation or
// be called twice.
void AlliberaAtributsArcs(CONTEXT_CICLAR *c)
{
    free(c->ArcsSeleccionats);
    c->ArcsSeleccionats = nullptr;
    c->NArcsSeleccionats = 0;
    free(c->IndexArcsDBF);
    c->IndexArcsDBF = nullptr;
    free(c->IndexArcsResolucio);
    c->IndexArcsResolucio = nullptr;
    if (c->ResolucioSeleccio) AlliberaResolucioAccesACampBD4(&c->ResolucioSeleccio);
    c->ResolucioSeleccio = nullptr;
    // The texts go before the array that holds them, and the count is zeroed only after the loop
    // that uses it.
    for (uint32_t k = 0; c->ValorsGrup && k < c->NValorsGrup; k++) free(c->ValorsGrup[k]);
    free(c->ValorsGrup);
    c->ValorsGrup = nullptr;
    c->NValorsGrup = 0;
    if (c->TeCampGrup) AlliberaExtresCampBDXP(&c->CampGrup);
    c->TeCampGrup = 0;
    free(c->OrdreValorsGrup);
    c->OrdreValorsGrup = nullptr;
    free(c->ParellsArcGrup);
    c->ParellsArcGrup = nullptr;
    c->NParellsGrup = 0;
    free(c->NPoligonsPerValor);
    c->NPoligonsPerValor = nullptr;
    free(c->PoligonsGrups);
    c->PoligonsGrups = nullptr;
    free(c->DadesPoligonsGrups);
    c->DadesPoligonsGrups = nullptr;
    c->NPoligonsGrups = 0;
    c->AtributsArcsPreparats = 0;
    TancaTaulaArcs(c);
}
