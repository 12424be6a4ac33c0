// Rebuilds of an existing polygon layer: the old layer opened for comparison and carry-over, the arcs kept
// by the old polygons' records, the map from old to new polygons and the new table made from the old one.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "metadata/metadades.h"
#include "rel/L_REL_qx.h"
#include "refsys/unitats_sr.h"
#include "rel/versrel.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"
#include "metadata/taula_capa.h"

namespace {

enum : uint8_t {
    GT_ID_GRAFIC_CICLARX_REFA = 1,
    GT_MAPX = 2,
    GT_MAPY = 3,
    GT_N_VERTEXS_CICLARX_REFA = 4,
    GT_PERIMETRE_CICLARX_REFA = 11,
    GT_PERIMETREE_CICLARX_REFA = 12,
    GT_AREA_CICLARX_REFA = 13,
    GT_AREAE_CICLARX_REFA = 14,
    GT_N_ARCS = 15,
    GT_N_POLIG = 16
};

bool EsModeRefa(int32_t m)
{
    return m == MODE_CICLAT_REFA_PER_VALOR || m == MODE_CICLAT_REFA || m == MODE_CICLAT_REFA_FUSIONANT ||
           m == MODE_CICLAT_REFA_SENSE_GRUPS;
}

// The record number of the k-th record of an old polygon, from its index entry.
bool NumeroRegistre(const BDXP *t, const INDEX_ID_GRAFIC &ix, uint32_t k, uint32_t *r)
{
    if (!t->BytesPerRegistre || ix.OffsetPrimerRegistre < t->OffsetPrimerRegistre) return false;
    const uint64_t n = (uint64_t(ix.OffsetPrimerRegistre) - t->OffsetPrimerRegistre) / t->BytesPerRegistre + k;
    if (n >= t->nRegistres) return false;
    *r = uint32_t(n);
    return true;
}

// A value formatted into a field of a record, cut to the field's width when longer.
void PosaCamp(char *registre, const CAMP_BDXP &k, const std::string &text)
{
    const size_t n = std::min<size_t>(text.size(), k.BytesPerCamp);
    memcpy(registre + k.BytesAcumulats, text.data(), n);
    if (n < k.BytesPerCamp) memset(registre + k.BytesAcumulats + n, ' ', k.BytesPerCamp - n);
}

std::string Enter(const CAMP_BDXP &k, uint64_t v)
{
    std::string t;
    AfegeixEnterAmplada(&t, int(k.BytesPerCamp), v);
    return t;
}
std::string Real(const CAMP_BDXP &k, double v)
{
    std::string t;
    AfegeixRealAmplada(&t, int(k.BytesPerCamp), int(k.decimals), v);
    return t;
}

void TancaOrigen(CONTEXT_CICLAR *c)
{
    if (c->FitxerPoligonsOrigen) fclose(c->FitxerPoligonsOrigen);
    c->FitxerPoligonsOrigen = nullptr;
}

// For every new polygon, the old polygon on the side of its first arc-list entry (-1: none), in one pass.
std::vector<int32_t> OrigensDelsPoligons(const CONTEXT_CICLAR *c)
{
    std::vector<int32_t> origen(c->NPoligons, -1);
    for (uint32_t k = 0; k < c->NCostats; k++) {
        const ENTRADA_ARC_CICLAR &e = c->LlistaArcsPoligons[k];
        if (e.Poligon < 0) break;
        if (uint32_t(e.Poligon) >= c->NPoligons || origen[e.Poligon] >= 0 || e.Arc >= c->NArcs) continue;
        const COSTATS_ARC &s = c->CostatsArcsOrigen[e.Arc];
        const int32_t o = (e.Indicadors & LLISTA_ARC_INVERTIT) ? s.PolEsquerre : s.PolDret;
        if (o >= 0 && uint32_t(o) < c->NPoligonsOrigen) origen[e.Poligon] = o;
    }
    return origen;
}

// The number held in a field of a record; false when the field is blank.
bool ValorCamp(const BDXP *t, int32_t i, const std::string &r, double *v)
{
    const CAMP_BDXP &k = t->Camp[i];
    const std::string text = r.substr(k.BytesAcumulats, k.BytesPerCamp);
    if (text.find_first_not_of(" \t") == std::string::npos) return false;
    *v = strtod(text.c_str(), nullptr);
    return true;
}

// The records of one polygon by partial area, largest first (blank ones last, in their order).
void OrdenaPerAreaParcial(const BDXP *t, int32_t parcial, std::vector<std::string> *registres)
{
    std::stable_sort(registres->begin(), registres->end(), [&](const std::string &a, const std::string &b) {
        double x = 0, y = 0;
        const bool hi_ha_x = ValorCamp(t, parcial, a, &x), hi_ha_y = ValorCamp(t, parcial, b, &y);
        if (hi_ha_x != hi_ha_y) return hi_ha_x;
        return hi_ha_x && x > y;
    });
}

// The share of each record's partial area in the polygon's area, 0 to 100 with two decimals; the largest
// share is 100 less the others, so that a polygon's shares add up to 100.
void PosaPercentatges(const BDXP *t, int32_t area, int32_t parcial, int32_t percentatge, std::vector<std::string> *registres)
{
    double total = 0;
    if (registres->empty() || !ValorCamp(t, area, registres->front(), &total) || !(total > 0)) return;
    std::vector<double> p(registres->size(), -1);
    size_t major = registres->size();
    for (size_t k = 0; k < registres->size(); k++) {
        double v = 0;
        if (!ValorCamp(t, parcial, (*registres)[k], &v)) continue;
        p[k] = std::round(std::clamp(v / total * 100, 0.0, 100.0) * 100) / 100;
        if (major == registres->size() || p[k] > p[major]) major = k;
    }
    if (major == registres->size()) return;
    double altres = 0;
    for (size_t k = 0; k < p.size(); k++)
        if (k != major && p[k] >= 0) altres += p[k];
    p[major] = std::clamp(100 - altres, 0.0, 100.0);
    const CAMP_BDXP &c = t->Camp[percentatge];
    for (size_t k = 0; k < p.size(); k++)
        if (p[k] >= 0) PosaCamp((*registres)[k].data(), c, Real(c, p[k]));
}

// Mode 2: an arc stays when its records select it (conditions, the first row of an access path, or the cell
// of its first record holding a true value).
int PreparaSeleccio(CONTEXT_CICLAR *c)
{
    if (!c->AtributsArcsPreparats && PreparaAtributsArcs(c)) return 1;
    auto Treu = [&](uint32_t i) {
        if (c->CostatsArcs[2 * i].Poligon == POLIGON_TRET) return;
        c->CostatsArcs[2 * i].Poligon = c->CostatsArcs[2 * i + 1].Poligon = POLIGON_TRET;
        c->NArcsActius--;
    };
    if (c->NCondicionsSeleccio > 0) {
        const uint32_t *ini = c->ArcsSeleccionats, *fi = ini ? ini + c->NArcsSeleccionats : ini;
        for (uint32_t i = 0; i < c->NArcs; i++)
            if (!ini || !std::binary_search(ini, fi, i)) Treu(i);
        return 0;
    }
    if (c->AccesSeleccio) {
        const RESOLUCIO_ACCES_CAMP_BD4 *r = c->ResolucioSeleccio;
        for (uint32_t i = 0; i < c->NArcs; i++) {
            const ID_RESOLUCIO &ix = c->IndexArcsResolucio[i];
            bool cert = false;
            if (r && ix.n && ix.primera != UINT32_MAX && ix.primera < r->n) {
                const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[ix.primera];
                const char *v = e.SenseValor || !e.valor ? "" : e.valor;
                while (*v == ' ') v++;
                cert = EsValorLogicCert(v);
            }
            if (!cert) Treu(i);
        }
        return 0;
    }
    if (!c->TaulaArcs || !c->IndexArcsDBF || c->IndexCampSeleccio < 0) return ErrorInternCiclarX(__LINE__);
    LectorCampArcsCiclar lector(c);
    if (!lector.Obert()) return 1;
    for (uint32_t i = 0; i < c->NArcs; i++) {
        // A value that cannot be read selects nothing.
        const char *v = c->IndexArcsDBF[i].NRegistresId ? lector.Cella(i, 0) : nullptr;
        if (v)
            while (*v == ' ') v++;
        if (!v || !EsValorLogicCert(v)) Treu(i);
    }
    return 0;
}

} // namespace

namespace {

// The width of a compared value: of the main table's field, or (through the field that links an associated
// table) the larger of the linking field's and the associated field's.
uint32_t AmpladaValorComparat(const BDXP *t, int32_t taula, int32_t camp)
{
    if (camp < 0) return 0;
    if (taula < 0) return uint32_t(camp) < t->ncamps ? t->Camp[camp].BytesPerCamp : 0;
    if (uint32_t(taula) >= t->ncamps) return 0;
    return std::max<uint32_t>(t->Camp[taula].BytesPerCamp, DonaAmpladaCampBDXP(t, taula, uint32_t(camp)));
}

// Whether field (taula, camp) lies outside the old table (taula -1: the main table; else the main-table field
// that links an associated table): 1 after its message, else 0.
int MissatgeCampForaDeTaula(const BDXP *t, int32_t taula, int32_t camp)
{
    if (taula == -1) {
        if (camp < 0 || uint32_t(camp) >= t->ncamps) {
            MostraMissatgeErrorId(9006);
            return 1;
        }
        return 0;
    }
    if (taula < 0 || uint32_t(taula) >= t->ncamps) {
        MostraMissatgeErrorId(9007);
        return 1;
    }
    const CAMP_BDXP &k = t->Camp[taula];
    if (k.visible != CAMP_AMB_FITXER_ASSOCIAT || !k.SubCamp) {
        MostraMissatgeErrorId(9008);
        return 1;
    }
    if (camp < 0 || uint32_t(camp) >= k.NSubCamps) {
        MostraMissatgeErrorId(9011);
        return 1;
    }
    return 0;
}

// The old table through its REL4 documentation file: its main table, a DBF with a graphic identifier. The
// compared field, if any, is a field of that table.
int ObreTaulaOrigenREL4(CONTEXT_CICLAR *c, const char *rel)
{
    c->BDPoligonsOrigen = static_cast<BD_TAULA *>(AssignaZerosCiclar(1, sizeof(BD_TAULA)));
    if (!c->BDPoligonsOrigen) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (ObreTaulaDeCapa(rel, c->BDPoligonsOrigen, nullptr, 0) != 0) return 1;
    if (c->BDPoligonsOrigen->TipusBD != BD_DBF || !DonaBDXPDeBD(c->BDPoligonsOrigen)) {
        MostraMissatgeErrorId(9074);
        return 1;
    }
    BDXP *t = c->TaulaPoligonsOrigen = DonaBDXPDeBD(c->BDPoligonsOrigen);
    if (c->ModeCiclat != MODE_CICLAT_REFA_COPIANT_TAULA) c->IndexTaulaAgrupacio = -1;
    // A compared field beyond the table would be read out of its record.
    if (EsModeRefa(c->ModeCiclat) && c->IndexCampAgrupacio != -1 && c->IndexCampAgrupacio != -4 &&
        (c->IndexCampAgrupacio < 0 || uint32_t(c->IndexCampAgrupacio) >= t->ncamps)) {
        MostraMissatgeErrorId(9006);
        return 1;
    }
    return 0;
}

// The old table described by an old REL1 file: the DBF with the field descriptions and the links to its
// associated tables. An access path needs the REL4 reader.
int ObreTaulaOrigenREL1(CONTEXT_CICLAR *c)
{
    if (EsModeRefa(c->ModeCiclat) && c->AccesAgrupacio) {
        MostraMissatgeErrorId(452, (std::string(c->NomPoligons) + ".pol").c_str());
        return 1;
    }
    const std::string dbf = std::string(c->NomPoligonsOrigen) + "P.dbf";
    BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
    if (!t) {
        MostraMissatgeErrorId(3, dbf.c_str());
        return 1;
    }
    c->TaulaPoligonsOrigen = t;
    c->TaulaOrigenREL1 = 1;
    return LlegeixEnllacosREL1(t) ? 1 : 0;
}

// With an old REL1 file, the field that the rebuild reads must lie within its table.
int ValidaCampsOrigenREL1(CONTEXT_CICLAR *c)
{
    const BDXP *t = c->TaulaPoligonsOrigen;
    const OPCIONS_ESTRUCTURACIO &oe = c->OpcionsEstructuracio;
    if (c->ModeCiclat == MODE_CICLAT_MICROPOLIGONS && (oe.CriterisEliminacio & CRITERI_ELIMINA_CAMP_LOGIC) && !oe.AccesLogic) {
        if (oe.IndexCampLogic == -1 || oe.IndexCampLogic == -4) {
            MostraMissatgeErrorId(9005);
            return 1;
        }
        return MissatgeCampForaDeTaula(t, oe.IndexTaulaLogic, oe.IndexCampLogic);
    }
    if (EsModeRefa(c->ModeCiclat) && c->IndexCampAgrupacio != -1 && c->IndexCampAgrupacio != -4)
        return MissatgeCampForaDeTaula(t, c->IndexTaulaAgrupacio, c->IndexCampAgrupacio);
    return 0;
}

} // namespace

int ObrePoligonsExistents(CONTEXT_CICLAR *c, uint8_t nomes_grups)
{
    const std::string pol = std::string(c->NomPoligonsOrigen) + ".pol";
    // Only read: opened read-only.
    if (!(c->FitxerPoligonsOrigen = ObreFitxer(pol.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, pol.c_str());
        return 1;
    }
    auto Falla = [&]() {
        AlliberaPoligonsExistents(c);
        TancaOrigen(c);
        return 1;
    };
    c->PoligonsExistentsOberts = 1;
    CAPCALERA_VECTOR cap;
    const int r = LlegeixCapcaleraVector(c->FitxerPoligonsOrigen, ".pol", &cap);
    if (r) {
        MostraMissatgeErrorId(62);
        return Falla();
    }
    if (cap.VersioMajor != 1 || cap.VersioMinor > 1) {
        MostraMissatgeErrorId(167);
        return Falla();
    }
    const bool grups = (cap.flags & 0x08) != 0, poligon0 = (cap.flags & 0x40) != 0;
    if (c->ModeCiclat != MODE_CICLAT_REFA && c->ModeCiclat != MODE_CICLAT_REFA_FUSIONANT &&
        (grups || (!nomes_grups && poligon0))) {
        MostraMissatgeErrorId(7126);
        return Falla();
    }
    c->OrigenDeGrups = (grups || poligon0) ? 1 : 0;
    c->NPoligonsOrigen = cap.nElements;

    char rel[MAX_PATH] = "";
    DonaCamiAbsolut(rel, (std::string(c->NomPoligonsOrigen) + "P.rel").c_str());
    const bool copia_taula = c->ModeCiclat == MODE_CICLAT_REFA_COPIANT_TAULA || c->ModeCiclat == MODE_CICLAT_MICROPOLIGONS;
    if (!EsModeRefa(c->ModeCiclat) && !copia_taula) {
        ErrorInternCiclarX(__LINE__);
        return Falla();
    }
    if (!EsVersioREL4(rel)) {
        if (ObreTaulaOrigenREL1(c) || ValidaCampsOrigenREL1(c)) return Falla();
    } else if (ObreTaulaOrigenREL4(c, rel)) {
        return Falla();
    }
    BDXP *t = c->TaulaPoligonsOrigen;
    if (t->IdGrafic >= t->ncamps) {
        MostraMissatgeErrorId(359);
        return Falla();
    }
    if (EsModeRefa(c->ModeCiclat) && c->AccesAgrupacio) {
        // The compared value through an access path: resolved once, its rows indexed by old polygon.
        AlliberaAccesACampBD4(&c->CamiAgrupacio);
        if (!Cadena_a_AccesACampBD4(c->BDPoligonsOrigen, &c->CamiAgrupacio, c->AccesAgrupacio, 7, 1)) return Falla();
        if (!(c->ResolucioAgrupacio = ResolAccesACampBD4(c->BDPoligonsOrigen, &c->CamiAgrupacio, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, 0, 0)) ||
            !(c->IndexResolucioOrigen = IndexaResolucioPerId(c->ResolucioAgrupacio, c->NPoligonsOrigen)))
            return Falla();
    }
    const OPCIONS_ESTRUCTURACIO &oe = c->OpcionsEstructuracio;
    const bool logic = c->ModeCiclat == MODE_CICLAT_MICROPOLIGONS && (oe.CriterisEliminacio & CRITERI_ELIMINA_CAMP_LOGIC);
    if (logic && oe.AccesLogic) {
        // The logical criterion through an access path: resolved once, its rows indexed by old polygon.
        AlliberaAccesACampBD4(&c->OpcionsEstructuracio.CamiLogic);
        if (!Cadena_a_AccesACampBD4(c->BDPoligonsOrigen, &c->OpcionsEstructuracio.CamiLogic, oe.AccesLogic, 7, 1)) return Falla();
        if (!(c->ResolucioAgrupacio = ResolAccesACampBD4(c->BDPoligonsOrigen, &oe.CamiLogic, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, 0, 0)) ||
            !(c->IndexResolucioOrigen = IndexaResolucioPerId(c->ResolucioAgrupacio, c->NPoligonsOrigen)))
            return Falla();
    } else if (logic) {
        // The field read for every old polygon must lie within its table.
        if (oe.IndexCampLogic < 0) {
            MostraMissatgeErrorId(9005);
            return Falla();
        }
        if (MissatgeCampForaDeTaula(t, oe.IndexTaulaLogic, oe.IndexCampLogic)) return Falla();
    }
    strcpy(t->ModeLectura, "rb");
    if (ObreFitxerBDXP(t, -1)) {
        MostraMissatgeErrorId(3, t->NomFitxer);
        return Falla();
    }
    c->IndexPoligonsOrigen = CreaIndexIdGrafic_BDXP(t, c->NPoligonsOrigen);
    if (!c->IndexPoligonsOrigen) return Falla();
    c->CostatsArcsOrigen = LlegeixCostatsArcsPol(c->FitxerPoligonsOrigen, c->NArcs, pol.c_str(), true);
    if (!c->CostatsArcsOrigen) return Falla();
    // The sides name polygons of this file, or none: anything else would be an index out of the old tables.
    for (uint32_t i = 0; i < c->NArcs; i++) {
        const COSTATS_ARC &s = c->CostatsArcsOrigen[i];
        if (s.PolEsquerre < -1 || s.PolDret < -1 || (s.PolEsquerre >= 0 && uint32_t(s.PolEsquerre) >= c->NPoligonsOrigen) ||
            (s.PolDret >= 0 && uint32_t(s.PolDret) >= c->NPoligonsOrigen)) {
            MostraMissatgeErrorId(20, pol.c_str());
            return Falla();
        }
    }
    c->MaxRegistresPoligon = DonaMaxRegistresPerIdGrafic(c->IndexPoligonsOrigen, c->NPoligonsOrigen);
    if (c->IndexResolucioOrigen)
        for (uint32_t p = 0; p < c->NPoligonsOrigen; p++) c->MaxRegistresPoligon = std::max(c->MaxRegistresPoligon, c->IndexResolucioOrigen[p].n);
    c->NBuffersEsquerra = c->NBuffersDreta = c->MaxRegistresPoligon;
    c->PoligonsOrigen = LlegeixPoligonsVector(c->FitxerPoligonsOrigen, c->NPoligonsOrigen, c->NArcs, pol.c_str(), true);
    if (!c->PoligonsOrigen) return Falla();
    if (c->MaxRegistresPoligon) {
        size_t mida = t->BytesPerRegistre;
        if (!copia_taula && c->IndexCampAgrupacio >= 0)
            mida = std::max<size_t>(mida, AmpladaValorComparat(t, c->IndexTaulaAgrupacio, c->IndexCampAgrupacio) + 1u);
        if (c->ResolucioAgrupacio) mida = std::max<size_t>(mida, c->ResolucioAgrupacio->AmpladaValor + 1u);
        if (!(c->BuffersDreta = CreaLlistaBuffers(c->MaxRegistresPoligon, mida, 0))) return Falla();
        if (!copia_taula &&
            !(c->BuffersEsquerra = CreaLlistaBuffers(c->MaxRegistresPoligon, mida, 0)))
            return Falla();
    }
    return 0;
}

int AlliberaPoligonsExistents(CONTEXT_CICLAR *c)
{
    if (!c->PoligonsExistentsOberts) return 0;
    free(c->IndexPoligonsOrigen);
    c->IndexPoligonsOrigen = nullptr;
    if (c->BDPoligonsOrigen) {
        if (c->TaulaPoligonsOrigen) TancaFitxerBDXP(c->TaulaPoligonsOrigen, -1);
        AlliberaBD(c->BDPoligonsOrigen);
        free(c->BDPoligonsOrigen);
        c->BDPoligonsOrigen = nullptr;
    } else if (c->TaulaOrigenREL1 && c->TaulaPoligonsOrigen) {
        TancaIAlliberaBDXP(c->TaulaPoligonsOrigen);
    }
    c->TaulaOrigenREL1 = 0;
    c->TaulaPoligonsOrigen = nullptr;
    free(c->PoligonsOrigen);
    c->PoligonsOrigen = nullptr;
    AlliberaLlistaBuffers(&c->NBuffersDreta, &c->BuffersDreta);
    AlliberaLlistaBuffers(&c->NBuffersEsquerra, &c->BuffersEsquerra);
    free(c->CostatsArcsOrigen);
    c->CostatsArcsOrigen = nullptr;
    free(c->Fusions);
    c->Fusions = nullptr;
    c->NFusions = c->CapacitatFusions = 0;
    if (c->ResolucioAgrupacio) AlliberaResolucioAccesACampBD4(&c->ResolucioAgrupacio);
    c->ResolucioAgrupacio = nullptr;
    free(c->IndexResolucioOrigen);
    c->IndexResolucioOrigen = nullptr;
    AlliberaAccesACampBD4(&c->OpcionsEstructuracio.CamiLogic);
    AlliberaAccesACampBD4(&c->CamiAgrupacio);
    free(c->OpcionsEstructuracio.ArcsAdmesos);
    c->OpcionsEstructuracio.ArcsAdmesos = nullptr;
    TancaTaulaArcs(c);
    TancaOrigen(c);
    c->PoligonsExistentsOberts = 0;
    return 0;
}

namespace {

// The bytes of old records a rebuild reads into memory at once for its comparisons.
constexpr uint64_t kPressupostRegistresOrigen = uint64_t(64) << 20;

// The old table's records in memory when they fit the budget: the comparisons reach them in arc order, which
// a stream serves with a seek and a refill of its buffer per record. Nothing read (the table's own reads
// then serve) when they do not fit or cannot be read whole.
uint32_t LlegeixRegistresOrigenEnMemoria(BDXP *t, std::vector<char> *registres)
{
    const uint64_t bytes = uint64_t(t->nRegistres) * t->BytesPerRegistre;
    if (!bytes || bytes > kPressupostRegistresOrigen || !EsFitxerBDXPObert(t)) return 0;
    try {
        registres->resize(size_t(bytes));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    if (PosicionaFitxerBDXP(t, t->OffsetPrimerRegistre) != 0 || LlegeixFitxerBDXP(t, registres->data(), size_t(bytes)) != bytes) {
        registres->clear();
        return 0;
    }
    return t->nRegistres;
}

} // namespace

int PreparaCiclar(CONTEXT_CICLAR *c)
{
    const int32_t m = c->ModeCiclat;
    if (m == MODE_CICLAT_NOU) return 0;
    if (m == MODE_CICLAT_SELECCIO) return PreparaSeleccio(c);
    // Grouping by the arcs' values keeps every arc; the values are prepared for the output.
    if (m == MODE_CICLAT_GRUPS) return c->AtributsArcsPreparats ? 0 : PreparaAtributsArcs(c);
    const bool compara = m == MODE_CICLAT_REFA_PER_VALOR || m == MODE_CICLAT_REFA_FUSIONANT ||
                         m == MODE_CICLAT_REFA_SENSE_GRUPS || (m == MODE_CICLAT_REFA && !(c->Opcions & CICLAR_MANTE_ARCS_ENTRE_ORIGENS));
    const bool nomes_origen = (m == MODE_CICLAT_REFA && (c->Opcions & CICLAR_MANTE_ARCS_ENTRE_ORIGENS)) ||
                              m == MODE_CICLAT_GRUPS || m == MODE_CICLAT_MICROPOLIGONS || m == MODE_CICLAT_REFA_COPIANT_TAULA;
    if ((!compara && !nomes_origen) || !c->CostatsArcsOrigen) return ErrorInternCiclarX(__LINE__);
    BDXP *t = c->TaulaPoligonsOrigen;
    const bool per_camp = c->IndexCampAgrupacio != -1 && c->IndexCampAgrupacio != -4;
    if (compara && (!t || !c->IndexPoligonsOrigen)) return ErrorInternCiclarX(__LINE__);
    // Every buffer list must hold the records of the largest polygon.
    if (compara && c->MaxRegistresPoligon > std::min(c->NBuffersDreta, c->NBuffersEsquerra)) return ErrorInternCiclarX(__LINE__);
    const bool associada = compara && !c->AccesAgrupacio && per_camp && c->IndexTaulaAgrupacio != -1 && c->IndexTaulaAgrupacio != -4;
    if (associada && ObreFitxerBDXP(t, c->IndexTaulaAgrupacio)) return 1;
    auto Treu = [&](uint32_t i, bool previs) {
        if (c->CostatsArcs[2 * i].Poligon == POLIGON_TRET) return;
        c->CostatsArcs[2 * i].Poligon = c->CostatsArcs[2 * i + 1].Poligon = POLIGON_TRET;
        c->NArcsActius--;
        if (previs) c->NArcsActiusPrevis--;
    };
    std::vector<char> registres;
    const uint32_t n_registres = compara && !per_camp && !c->AccesAgrupacio ? LlegeixRegistresOrigenEnMemoria(t, &registres) : 0;
    int resultat = 0;
    for (uint32_t i = 0; i < c->NArcs && !resultat; i++) {
        const COSTATS_ARC &s = c->CostatsArcsOrigen[i];
        if (s.PolEsquerre < 0 || s.PolDret < 0) {
            Treu(i, true);
            continue;
        }
        if (nomes_origen) continue;
        if (c->AccesAgrupacio) {
            if (!c->ResolucioAgrupacio || !c->IndexResolucioOrigen) {
                resultat = ErrorInternCiclarX(__LINE__);
                break;
            }
            if (ComparaValorsAccesPoligons(c->ResolucioAgrupacio, c->IndexResolucioOrigen, s, c->BuffersDreta, c->BuffersEsquerra))
                Treu(i, false);
            continue;
        }
        if (per_camp) {
            const int r = ComparaValorsCampPoligons(t, c->IndexPoligonsOrigen, s, c->BuffersEsquerra, c->BuffersDreta,
                                                    c->IndexTaulaAgrupacio, uint32_t(c->IndexCampAgrupacio));
            // A cell that cannot be read is no evidence that the values agree: the rebuild stops.
            if (r < 0) resultat = 1;
            else if (r) Treu(i, false);
            continue;
        }
        const int r = ComparaRegistresPoligons(t, c->IndexPoligonsOrigen, s, c->BuffersDreta, c->BuffersEsquerra,
                                               n_registres ? registres.data() : nullptr, n_registres);
        if (r == 3) {
            MostraMissatgeErrorId(20, t->NomFitxer);
            resultat = 1;
        } else if (r == 0 && !MantenirArcEntreRegistresIguals(t, s, c->IndexPoligonsOrigen[s.PolDret].NRegistresId,
                                                              c->BuffersDreta))
            Treu(i, false);
    }
    if (associada) TancaFitxerBDXP(t, c->IndexTaulaAgrupacio);
    if (!resultat && m == MODE_CICLAT_MICROPOLIGONS) return EliminaMicropoligons(c);
    return resultat;
}

COSTATS_ARC *MapaPoligonsOrigen(CONTEXT_CICLAR *c)
{
    const uint32_t n = c->NPoligonsOrigen;
    auto *mapa = static_cast<COSTATS_ARC *>(AssignaMemoriaCiclar(std::max<size_t>(n, 1) * sizeof(COSTATS_ARC)));
    if (!mapa) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    for (uint32_t o = 0; o < n; o++) mapa[o] = {-1, -1};
    int32_t anterior = -1, poligon = -1;
    for (uint32_t k = 0; k < c->NCostats; k++) {
        const ENTRADA_ARC_CICLAR &e = c->LlistaArcsPoligons[k];
        if (e.Poligon < 0) break;
        if (e.Poligon != poligon) anterior = -1;
        poligon = e.Poligon;
        if (e.Arc >= c->NArcs) continue;
        const COSTATS_ARC &s = c->CostatsArcsOrigen[e.Arc];
        const int32_t o = (e.Indicadors & LLISTA_ARC_INVERTIT) ? s.PolEsquerre : s.PolDret;
        if (o != anterior && o >= 0 && uint32_t(o) < n) mapa[o] = {o, e.Poligon};
        anterior = o;
    }
    // A removed polygon goes where its absorbing polygon went.
    auto SegueixFusions = [&]() {
        for (uint32_t k = 0; k < c->NFusions; k++) {
            const FUSIO_POLIGONS &f = c->Fusions[k];
            if (f.Eliminat == f.Absorbent || f.Eliminat < 0 || f.Absorbent < 0 || uint32_t(f.Eliminat) >= n ||
                uint32_t(f.Absorbent) >= n || mapa[f.Absorbent].PolEsquerre < 0)
                continue;
            mapa[f.Eliminat] = {f.Eliminat, mapa[f.Absorbent].PolDret};
        }
    };
    SegueixFusions();
    // Old polygons with no side left (all their arcs dropped) lie inside one new polygon: found by a vertex.
    const char *unitats = c->Metadades ? c->Metadades->SRH.unitats : nullptr;
    for (uint32_t o = 0; o < n; o++) {
        if (mapa[o].PolEsquerre >= 0) continue;
        mapa[o] = {int32_t(o), 0};
        const REGISTRE_POLIGON &po = c->PoligonsOrigen[o];
        if (!po.N_ARCS || !c->FitxerPoligonsOrigen) continue;
        uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
        ENTRADA_LLISTA_ARCS e;
        if (_fseeki64(c->FitxerPoligonsOrigen, po.OffsetLlistaArcs, SEEK_SET) ||
            fread(b, 1, sizeof b, c->FitxerPoligonsOrigen) != sizeof b) {
            MostraMissatgeErrorId(20, (std::string(c->NomPoligonsOrigen) + ".pol").c_str());
            free(mapa);
            return nullptr;
        }
        DescodificaEntradaLlistaArcs(&e, b);
        PUNT_2D v[2];
        if (e.arc >= c->NArcs || c->LectorVertexs.Posiciona(&c->LectorVertexs, c->Arcs[e.arc].OffsetPrimerVertex) ||
            c->LectorVertexs.Llegeix(v, 2, &c->LectorVertexs)) {
            MostraMissatgeErrorId(20, (std::string(c->NomPoligonsOrigen) + ".pol").c_str());
            free(mapa);
            return nullptr;
        }
        uint32_t g = 0;
        int r = CercaPoligonDelPuntPerArcs(&g, &c->LectorVertexs, c->LlistaArcsPoligons, c->NArcs, c->Poligons, &v[0],
                                           c->Arcs, unitats);
        if (r == 2)
            r = CercaPoligonDelPuntPerArcs(&g, &c->LectorVertexs, c->LlistaArcsPoligons, c->NArcs, c->Poligons, &v[1],
                                           c->Arcs, unitats);
        if (r < 0) {
            free(mapa);
            return nullptr;
        }
        mapa[o].PolDret = int32_t(g);
    }
    SegueixFusions();
    std::sort(mapa, mapa + n, [](const COSTATS_ARC &a, const COSTATS_ARC &b) {
        return a.PolDret != b.PolDret ? a.PolDret < b.PolDret : a.PolEsquerre < b.PolEsquerre;
    });
    return mapa;
}

namespace {

// The layout of the rebuilt table: its standard fields, the old fields it carries and the partial-area ones.
struct DissenyTaulaRefeta {
    BDXP *vella = nullptr, *t = nullptr;
    int n_estandard = 0;
    bool per_camp = false;           // grouped by a field or an access path: every distinct record is kept
    std::vector<int32_t> mapa_camps; // the old field of each new field, or -1
    std::vector<uint8_t> codi;       // the geometry and topology code of each standard field
    int32_t parcial_vell = -1, percentatge_vell = -1;
    int32_t area_vell = -1; // the old field the area of an old record is read from
};

// Optional partial-area and percentage fields: the old table's field of that name when it has one.
int32_t CampVellDeNomRefeta(const BDXP *vella, const char *nom)
{
    for (uint32_t i = 0; nom && i < vella->ncamps; i++)
        if (!_stricmp(vella->Camp[i].NomCamp, nom)) return int32_t(i);
    return -1;
}

// The partial-area field and its percentage, old ones carried or new ones after the carried fields.
int AfegeixCampsAreaParcialRefeta(CONTEXT_CICLAR *c, DissenyTaulaRefeta &d, int32_t seguent)
{
    BDXP *t = d.t;
    const char *nom_parcial = c->NomCampAreaParcial;
    const char *nom_percentatge = c->NomCampPercentatgeArea;
    assert(nom_parcial);
    // The area the shares refer to: on the ellipsoid when the layer's projection keeps areas and the table
    // has them, else on the projection.
    const char *id = c->Metadades && c->Metadades->SRH.HorizontalSystemIdentifier[0] ? c->Metadades->SRH.HorizontalSystemIdentifier : nullptr;
    const int equivalent = id ? DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIVALENT) : PROPIETAT_PRJ_DESCONEGUDA;
    int32_t area = -1, area_e = -1;
    for (int i = 0; i < d.n_estandard; i++) {
        if (d.codi[i] == GT_AREA_CICLARX_REFA) area = i;
        if (d.codi[i] == GT_AREAE_CICLARX_REFA) area_e = i;
    }
    c->ICampArea = (equivalent == 0 || equivalent == 1) && area_e >= 0 ? area_e : area;
    if (c->ICampArea < 0) {
        MostraMissatgeErrorId(159, FormataMissatge(388).c_str());
        return 1;
    }
    const bool ellipsoidal = c->ICampArea == area_e;
    for (uint32_t i = 0; i < d.vella->ncamps; i++)
        if (d.vella->Camp[i].TipusCampGeoTopo == (ellipsoidal ? GT_AREAE_CICLARX_REFA : GT_AREA_CICLARX_REFA)) d.area_vell = int32_t(i);
    const std::string descripcio = FormataMissatge(7149) + " (" + FormataMissatge(ellipsoidal ? 1070 : 1069) + ")";
    for (int32_t i = d.n_estandard; i < int32_t(t->ncamps); i++)
        if (d.mapa_camps[i] == d.parcial_vell && d.parcial_vell >= 0) c->ICampAreaParcial = i;
        else if (d.mapa_camps[i] == d.percentatge_vell && d.percentatge_vell >= 0) c->ICampPercentatgeArea = i;
    if (d.parcial_vell < 0) {
        assert(seguent < int32_t(t->ncamps));
        const CAMP_BDXP &a = t->Camp[c->ICampArea];
        if (!OmpleCampBDXP(&t->Camp[seguent], nom_parcial, descripcio.c_str(), a.tipus, a.BytesPerCamp, a.decimals, 1)) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        c->ICampAreaParcial = seguent++;
    }
    if (nom_percentatge && d.percentatge_vell < 0) {
        assert(seguent < int32_t(t->ncamps));
        CAMP_BDXP &k = t->Camp[seguent];
        if (!OmpleCampBDXP(&k, nom_percentatge, descripcio.c_str(), 'N', 6, 2, 1)) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        k.TractamentVariable = 3; // continuous quantity
        snprintf(k.unitats, sizeof k.unitats, "%%");
        k.MostrarUnitats = 1;
        c->ICampPercentatgeArea = seguent++;
    }
    return 0;
}

// The new table's fields: the standard ones of the plain or ellipsoidal layout, the old fields carried (all
// but the identifier, the geometry and topology fields, and a main-table field that decided the grouping:
// its values are no longer one per polygon) and the partial-area ones. c->TaulaPoligons takes the table.
int DissenyaTaulaRefeta(CONTEXT_CICLAR *c, DissenyTaulaRefeta &d)
{
    BDXP *vella = d.vella;
    const bool el = AmbCampsEllipsoidalsCiclar(c->PropietatEquidistant);
    d.n_estandard = el ? 8 : 6;
    const bool camp_principal = !c->AccesAgrupacio && c->IndexCampAgrupacio != -1 && c->IndexCampAgrupacio != -4;
    d.per_camp = c->AccesAgrupacio || camp_principal;
    std::vector<uint32_t> portats;
    for (uint32_t i = 0; i < vella->ncamps; i++) {
        if (i == vella->IdGrafic || vella->Camp[i].TipusCampGeoTopo) continue;
        if (camp_principal && c->IndexTaulaAgrupacio == -1 && int32_t(i) == c->IndexCampAgrupacio) continue;
        portats.push_back(i);
    }
    const char *nom_parcial = c->NomCampAreaParcial;
    // A percentage is a share of a partial area: without one it is not asked for.
    const char *nom_percentatge = nom_parcial ? c->NomCampPercentatgeArea : nullptr;
    d.parcial_vell = CampVellDeNomRefeta(vella, nom_parcial);
    d.percentatge_vell = CampVellDeNomRefeta(vella, nom_percentatge);
    const bool parcial_nou = nom_parcial && d.parcial_vell < 0, percentatge_nou = nom_percentatge && d.percentatge_vell < 0;
    BDXP *t = CreaTaulaPoligonsCiclar(c, d.n_estandard + int(portats.size()) + (parcial_nou ? 1 : 0) + (percentatge_nou ? 1 : 0));
    if (!t) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->TaulaPoligons = t;
    d.t = t;
    d.mapa_camps.assign(t->ncamps, -1);
    d.codi.assign(t->ncamps, 0);
    {
        const uint8_t pla[] = {GT_ID_GRAFIC_CICLARX_REFA, GT_N_VERTEXS_CICLARX_REFA, GT_PERIMETRE_CICLARX_REFA, GT_AREA_CICLARX_REFA, GT_N_ARCS, GT_N_POLIG};
        const uint8_t ellipsoidal[] = {GT_ID_GRAFIC_CICLARX_REFA, GT_N_VERTEXS_CICLARX_REFA, GT_PERIMETRE_CICLARX_REFA, GT_PERIMETREE_CICLARX_REFA, GT_AREA_CICLARX_REFA, GT_AREAE_CICLARX_REFA, GT_N_ARCS, GT_N_POLIG};
        for (int i = 0; i < d.n_estandard; i++) d.codi[i] = el ? ellipsoidal[i] : pla[i];
    }
    for (size_t k = 0; k < portats.size(); k++) {
        if (CopiaCampBDXP(&t->Camp[d.n_estandard + k], &vella->Camp[portats[k]])) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        d.mapa_camps[d.n_estandard + k] = int32_t(portats[k]);
    }
    c->ICampArea = c->ICampAreaParcial = c->ICampPercentatgeArea = -1;
    if (nom_parcial && AfegeixCampsAreaParcialRefeta(c, d, d.n_estandard + int32_t(portats.size()))) return 1;
    return 0;
}

// The text of an old field of record s without blanks at its ends (up to 21 bytes); empty without field.
std::string ValorCampVellRefeta(const BDXP *vella, int32_t i, const char *s)
{
    if (i < 0) return std::string();
    const CAMP_BDXP &o = vella->Camp[i];
    std::string v(s + o.BytesAcumulats, std::min<uint32_t>(o.BytesPerCamp, 21));
    const size_t a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
}

// The standard part of a new record for new polygon g and the carried fields of old record s.
std::string ComposaRegistrePoligon(const CONTEXT_CICLAR *c, const DissenyTaulaRefeta &d, uint32_t g, const char *s)
{
    const BDXP *t = d.t;
    std::string r(t->BytesPerRegistre, ' ');
    const REGISTRE_POLIGON &p = c->Poligons[g];
    const DADES_POLIGON_CICLAR &dp = c->DadesPoligons[g];
    for (uint32_t i = 0; i < t->ncamps; i++) {
        const CAMP_BDXP &k = t->Camp[i];
        if (d.mapa_camps[i] >= 0) {
            const CAMP_BDXP &o = d.vella->Camp[d.mapa_camps[i]];
            PosaCamp(r.data(), k, std::string(s + o.BytesAcumulats, std::min(o.BytesPerCamp, k.BytesPerCamp)));
            continue;
        }
        switch (d.codi[i]) {
        case GT_ID_GRAFIC_CICLARX_REFA: PosaCamp(r.data(), k, Enter(k, g)); break;
        case GT_N_VERTEXS_CICLARX_REFA: PosaCamp(r.data(), k, Enter(k, dp.NVertexs)); break;
        case GT_PERIMETRE_CICLARX_REFA: PosaCamp(r.data(), k, Real(k, p.PERIMETRE)); break;
        case GT_PERIMETREE_CICLARX_REFA: PosaCamp(r.data(), k, Real(k, dp.PerimetreE)); break;
        case GT_AREA_CICLARX_REFA: PosaCamp(r.data(), k, Real(k, p.AREA)); break;
        case GT_AREAE_CICLARX_REFA: PosaCamp(r.data(), k, Real(k, dp.AreaE)); break;
        case GT_N_ARCS: PosaCamp(r.data(), k, Enter(k, p.N_ARCS)); break;
        case GT_N_POLIG: PosaCamp(r.data(), k, Enter(k, p.N_POLIG)); break;
        default: break;
        }
    }
    if (c->ICampAreaParcial >= 0) {
        // The old record's own partial area, else its whole area.
        std::string v = ValorCampVellRefeta(d.vella, d.parcial_vell, s);
        if (v.empty()) v = ValorCampVellRefeta(d.vella, d.area_vell, s);
        const CAMP_BDXP &k = t->Camp[c->ICampAreaParcial];
        if (!v.empty()) PosaCamp(r.data(), k, Real(k, strtod(v.c_str(), nullptr)));
        if (c->ICampPercentatgeArea >= 0) PosaCamp(r.data(), t->Camp[c->ICampPercentatgeArea], "");
    }
    return r;
}

// The old polygons whose records new polygon g takes; false when it takes none. [a, b) is g's run of the
// sorted map, [inici0, fi0) the run of the new polygon that old polygon 0 went to (the records of new
// polygons without a run of their own); part_de the old polygon g is a part of, or -1.
bool VellsDelPoligonRefeta(const COSTATS_ARC *mapa, uint32_t a, uint32_t b, uint32_t inici0, uint32_t fi0, int32_t part_de,
                           bool per_camp, uint32_t g, std::vector<int32_t> *vells)
{
    vells->clear();
    if (a == b && part_de >= 0) {
        // A part of an old polygon cut in several: the map names another part; this one is the old
        // polygon's too.
        vells->push_back(part_de);
        return true;
    }
    if (a == b) {
        if (!per_camp) return false;
        a = inici0;
        b = fi0;
    }
    // Merged polygons had equal records: the first one's stand for all. Otherwise every distinct record.
    if (!per_camp || g == 0) b = std::min(b, a + 1);
    for (uint32_t k = a; k < b; k++) vells->push_back(mapa[k].PolEsquerre);
    return true;
}

// The distinct new records of new polygon g, one from each record of its old polygons.
// The old records, when read into memory, are the first `n_registres` of `registres`.
int RecullRegistresRefeta(const CONTEXT_CICLAR *c, const DissenyTaulaRefeta &d, uint32_t g, const std::vector<int32_t> &vells,
                          std::vector<char> &vell, std::vector<std::string> *recollits, const char *registres,
                          uint32_t n_registres)
{
    recollits->clear();
    for (const int32_t o : vells) {
        if (o < 0 || uint32_t(o) >= c->NPoligonsOrigen) continue;
        const INDEX_ID_GRAFIC &ix = c->IndexPoligonsOrigen[o];
        for (uint32_t q = 0; q < ix.NRegistresId; q++) {
            uint32_t nr = 0;
            const bool llegit = NumeroRegistre(d.vella, ix, q, &nr);
            const char *s = llegit && nr < n_registres ? registres + size_t(nr) * d.vella->BytesPerRegistre : vell.data();
            if (!llegit || (s == vell.data() && !LlegeixRegistreBDXP(d.vella, nr, vell.data()))) {
                MostraMissatgeErrorId(20, (std::string(c->NomPoligonsOrigen) + "P.dbf").c_str());
                return 1;
            }
            const std::string r = ComposaRegistrePoligon(c, d, g, s);
            if (std::find(recollits->begin(), recollits->end(), r) == recollits->end()) recollits->push_back(r);
        }
    }
    return 0;
}

// The records of every new polygon, in polygon order, written to the open table; its record count saved.
int EscriuRegistresRefeta(CONTEXT_CICLAR *c, const DissenyTaulaRefeta &d, const std::string &nom)
{
    BDXP *t = d.t;
    const std::unique_ptr<COSTATS_ARC, decltype(&free)> propietari(MapaPoligonsOrigen(c), free);
    const COSTATS_ARC *mapa = propietari.get();
    if (!mapa) return 1;
    const uint32_t n = c->NPoligonsOrigen;
    uint32_t inici0 = 0, fi0 = 0;
    for (uint32_t k = 0; k < n; k++)
        if (mapa[k].PolEsquerre == 0) {
            inici0 = k;
            while (inici0 > 0 && mapa[inici0 - 1].PolDret == mapa[k].PolDret) inici0--;
            fi0 = k;
            while (fi0 < n && mapa[fi0].PolDret == mapa[k].PolDret) fi0++;
        }
    const std::vector<int32_t> part_de = OrigensDelsPoligons(c);
    std::vector<char> vell(d.vella->BytesPerRegistre);
    std::vector<char> registres;
    const uint32_t n_registres = LlegeixRegistresOrigenEnMemoria(d.vella, &registres);
    std::vector<std::string> recollits;
    std::vector<int32_t> vells;
    uint32_t escrits = 0, inici = 0;
    int resultat = 0;
    for (uint32_t g = 0; g < c->NPoligons && !resultat; g++) {
        while (inici < n && mapa[inici].PolDret < int32_t(g)) inici++;
        uint32_t fi = inici;
        while (fi < n && mapa[fi].PolDret == int32_t(g)) fi++;
        assert(g < part_de.size());
        if (!VellsDelPoligonRefeta(mapa, inici, fi, inici0, fi0, part_de[g], d.per_camp, g, &vells)) continue;
        resultat = RecullRegistresRefeta(c, d, g, vells, vell, &recollits, registres.data(), n_registres);
        if (c->ICampAreaParcial >= 0 && recollits.size() > 1) OrdenaPerAreaParcial(t, c->ICampAreaParcial, &recollits);
        if (c->ICampPercentatgeArea >= 0) PosaPercentatges(t, c->ICampArea, c->ICampAreaParcial, c->ICampPercentatgeArea, &recollits);
        for (const std::string &r : recollits) {
            if (resultat) break;
            if (!EscriuRegistreBDXP(t, escrits, r.data())) {
                MostraMissatgeErrorId(40, nom.c_str());
                resultat = 1;
            } else
                escrits++;
        }
    }
    t->nRegistres = escrits;
    if (!resultat && !DesaNRegistresBDXP(t)) {
        MostraMissatgeErrorId(40, nom.c_str());
        resultat = 1;
    }
    return resultat;
}

} // namespace

int EscriuTaulaPoligonsRefeta(CONTEXT_CICLAR *c)
{
    DissenyTaulaRefeta d;
    d.vella = c->TaulaPoligonsOrigen;
    if (!d.vella || !c->IndexPoligonsOrigen || !EsModeRefa(c->ModeCiclat)) return ErrorInternCiclarX(__LINE__);
    if (DissenyaTaulaRefeta(c, d)) return 1;
    const std::string nom = std::string(c->NomPoligons) + "P.dbf";
    if (ObreTaulaBuidaCiclar(d.t, nom.c_str())) return 1;
    const int resultat = EscriuRegistresRefeta(c, d, nom);
    TancaFitxerBDXP(d.t, -1);
    return resultat;
}

void ActualitzaCampsRegistre(char *r, const CONTEXT_CICLAR *c, uint32_t g)
{
    const BDXP *vella = c->TaulaPoligonsOrigen;
    const REGISTRE_POLIGON &p = c->Poligons[g];
    const DADES_POLIGON_CICLAR &d = c->DadesPoligons[g];
    const bool el = AmbCampsEllipsoidalsCiclar(c->PropietatEquidistant);
    for (uint32_t i = 0; i < vella->ncamps; i++) {
        const CAMP_BDXP &k = vella->Camp[i];
        if (i == vella->IdGrafic) {
            PosaCamp(r, k, Enter(k, g));
            continue;
        }
        switch (k.TipusCampGeoTopo) {
        case GT_PERIMETRE_CICLARX_REFA: PosaCamp(r, k, Real(k, p.PERIMETRE)); break;
        case GT_AREA_CICLARX_REFA: PosaCamp(r, k, Real(k, p.AREA)); break;
        case GT_PERIMETREE_CICLARX_REFA:
            if (el) PosaCamp(r, k, Real(k, d.PerimetreE));
            break;
        case GT_AREAE_CICLARX_REFA:
            if (el) PosaCamp(r, k, Real(k, d.AreaE));
            break;
        case GT_N_VERTEXS_CICLARX_REFA: PosaCamp(r, k, Enter(k, d.NVertexs)); break;
        case GT_N_ARCS: PosaCamp(r, k, Enter(k, p.N_ARCS)); break;
        case GT_N_POLIG: PosaCamp(r, k, Enter(k, p.N_POLIG)); break;
        // The label position of the old polygon no longer holds.
        case GT_MAPX:
        case GT_MAPY: PosaCamp(r, k, ""); break;
        default: break;
        }
    }
}

int EsRegistreSenseAtributs(const CONTEXT_CICLAR *c, const char *r)
{
    const BDXP *t = c->TaulaPoligonsOrigen;
    for (uint32_t i = 0; i < t->ncamps; i++) {
        const CAMP_BDXP &k = t->Camp[i];
        if (i == t->IdGrafic || k.TipusCampGeoTopo) continue;
        for (uint32_t b = 0; b < k.BytesPerCamp; b++) {
            const char x = r[k.BytesAcumulats + b];
            if (x != ' ' && x != '\t' && x != '\0') return 0;
        }
    }
    return 1;
}

namespace {

// Adds the records of old polygon o, read into `registre` and rewritten for new polygon g, to those collected
// for g, but blank ones and ones already collected; *primer gets o's first record. 0, or 1 after message 20.
int RecullRegistresPoligon(const CONTEXT_CICLAR *c, BDXP *vella, uint32_t g, int32_t o, std::string &registre,
                           std::string *primer, std::vector<std::string> *recollits)
{
    const INDEX_ID_GRAFIC &ix = c->IndexPoligonsOrigen[o];
    for (uint32_t q = 0; q < ix.NRegistresId; q++) {
        uint32_t nr = 0;
        if (!NumeroRegistre(vella, ix, q, &nr) || !LlegeixRegistreBDXP(vella, nr, registre.data())) {
            MostraMissatgeErrorId(20, (std::string(c->NomPoligonsOrigen) + "P.dbf").c_str());
            return 1;
        }
        ActualitzaCampsRegistre(registre.data(), c, g);
        if (q == 0) *primer = registre;
        if (!EsRegistreSenseAtributs(c, registre.data()) && std::find(recollits->begin(), recollits->end(), registre) == recollits->end())
            recollits->push_back(registre);
    }
    return 0;
}

} // namespace

int EscriuTaulaPoligonsCopiada(CONTEXT_CICLAR *c)
{
    BDXP *vella = c->TaulaPoligonsOrigen;
    if (!vella || !c->IndexPoligonsOrigen || !c->Poligons || !c->DadesPoligons) return ErrorInternCiclarX(__LINE__);
    BDXP *t = static_cast<BDXP *>(AssignaZerosCiclar(1, sizeof(BDXP)));
    if (!t) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (CopiaBDXP(t, vella)) {
        AlliberaBDXP(t);
        return 1;
    }
    c->TaulaPoligons = t;
    const std::string nom = std::string(c->NomPoligons) + "P.dbf";
    if (ObreTaulaBuidaCiclar(t, nom.c_str())) return 1;
    COSTATS_ARC *mapa = MapaPoligonsOrigen(c);
    if (!mapa) {
        TancaFitxerBDXP(t, -1);
        return 1;
    }
    const bool amb_eliminats = (c->OpcionsEstructuracio.OpcionsTaulaEliminacio & TAULA_ELIMINA_AMB_REGISTRES_ELIMINATS) != 0;
    const uint32_t mida = t->BytesPerRegistre, n = c->NPoligonsOrigen;
    std::vector<std::string> recollits;
    std::string registre(mida, ' '), primer;
    uint32_t escrits = 0;
    int resultat = 0;
    auto Escriu = [&](const std::string &r) {
        if (!EscriuRegistreBDXP(t, escrits, r.data())) {
            MostraMissatgeErrorId(40, nom.c_str());
            return false;
        }
        escrits++;
        return true;
    };
    uint32_t k = 0;
    const std::vector<int32_t> part_de = OrigensDelsPoligons(c);
    // Every new polygon gets its records, in the order of the polygons; the map's runs name them.
    for (uint32_t g = 0; g < c->NPoligons && !resultat; g++) {
        while (k < n && mapa[k].PolDret < int32_t(g)) k++;
        recollits.clear();
        primer.clear();
        for (; k < n && mapa[k].PolDret == int32_t(g) && !resultat; k++) {
            const int32_t o = mapa[k].PolEsquerre;
            if (o < 0 || uint32_t(o) >= n) continue;
            if (!amb_eliminats && AbsorbentDeFusio(c, o) >= 0) continue;
            resultat = RecullRegistresPoligon(c, vella, g, o, registre, &primer, &recollits);
        }
        if (resultat) break;
        if (recollits.empty() && primer.empty() && part_de[g] >= 0 && (amb_eliminats || AbsorbentDeFusio(c, part_de[g]) < 0)) {
            // A part of an old polygon cut in several, which the map gave to another part: its records.
            if ((resultat = RecullRegistresPoligon(c, vella, g, part_de[g], registre, &primer, &recollits))) break;
        }
        if (recollits.empty()) {
            // Only blank records, or none read for this polygon: one record of its standard fields (never a
            // record left over from another polygon).
            if (primer.empty()) {
                primer.assign(mida, ' ');
                ActualitzaCampsRegistre(primer.data(), c, g);
            }
            recollits.push_back(primer);
        }
        for (const std::string &r : recollits)
            if (!Escriu(r)) {
                resultat = 1;
                break;
            }
    }
    free(mapa);
    t->nRegistres = escrits;
    if (!resultat && !DesaNRegistresBDXP(t)) {
        MostraMissatgeErrorId(40, nom.c_str());
        resultat = 1;
    }
    TancaFitxerBDXP(t, -1);
    free(c->Fusions);
    c->Fusions = nullptr;
    c->NFusions = c->CapacitatFusions = 0;
    return resultat;
}
