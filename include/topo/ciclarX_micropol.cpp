// Removal of micropolygons (mode 10): old polygons chosen by area, shape, lack of attributes or a logical
// field are merged into a neighbour by dropping one arc between them; what lies in their holes follows.
// The pairs {removed, absorbing} let the records of the removed polygons follow the absorbing ones.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "rel/L_REL_qx.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"
#include "metadata/taula_capa.h"

namespace {

constexpr uint32_t FUSIONS_INICIALS = 500, FUSIONS_INCREMENT = 200;

// One entry of an old polygon's arc list: the arc and the old polygon across it.
struct VeiArc {
    uint32_t arc;
    int32_t vei;
};

// The entries [primera, fi) of an old polygon's arc list, with the neighbour across each one. An arc with the
// polygon on both sides is an inconsistent layer: messages 7100 and 7101, false. A read failure: false
// without a message.
bool LlegeixVeins(CONTEXT_CICLAR *c, int32_t p, bool exterior, std::vector<VeiArc> *veins)
{
    veins->clear();
    const REGISTRE_POLIGON &po = c->PoligonsOrigen[p];
    // A count of outer-boundary entries that was never computed (or does not fit the list) tells nothing.
    if (po.NArcsExterior < 0 || uint32_t(po.NArcsExterior) > po.N_ARCS) return false;
    const uint32_t primera = exterior ? 0 : uint32_t(po.NArcsExterior), fi = exterior ? uint32_t(po.NArcsExterior) : po.N_ARCS;
    if (primera == fi) return true;
    std::vector<uint8_t> b(size_t(fi - primera) * MIDA_ENTRADA_LLISTA_ARCS);
    if (_fseeki64(c->FitxerPoligonsOrigen, int64_t(po.OffsetLlistaArcs) + int64_t(primera) * MIDA_ENTRADA_LLISTA_ARCS, SEEK_SET) ||
        fread(b.data(), 1, b.size(), c->FitxerPoligonsOrigen) != b.size())
        return false;
    for (uint32_t k = 0; k < fi - primera; k++) {
        ENTRADA_LLISTA_ARCS e;
        DescodificaEntradaLlistaArcs(&e, &b[size_t(k) * MIDA_ENTRADA_LLISTA_ARCS]);
        if (e.arc >= c->NArcs) return false;
        const COSTATS_ARC &s = c->CostatsArcsOrigen[e.arc];
        if (s.PolEsquerre == p && s.PolDret == p) {
            MostraMissatgeErrorId(7100);
            MostraMissatgeErrorId(7101, long(e.arc), (unsigned long)s.PolEsquerre, (unsigned long)s.PolDret);
            return false;
        }
        veins->push_back({e.arc, s.PolEsquerre == p ? s.PolDret : s.PolEsquerre});
    }
    return true;
}

void TreuArc(CONTEXT_CICLAR *c, uint32_t arc)
{
    if (c->CostatsArcs[2 * arc].Poligon == POLIGON_TRET) return;
    c->CostatsArcs[2 * arc].Poligon = c->CostatsArcs[2 * arc + 1].Poligon = POLIGON_TRET;
    c->NArcsActius--;
}

// The logical cell (taula, camp) of the first record of an index entry; false when it cannot be read.
bool CellaLogicaCerta(BDXP *t, const INDEX_ID_GRAFIC &ix, int32_t taula, uint32_t camp)
{
    if (!ix.NRegistresId) return false;
    std::vector<char> b(std::max<uint32_t>(DonaAmpladaCampBDXP(t, taula, camp), t->BytesPerRegistre) + 2, '\0');
    if (!LlegeixCellaDUnIdGrafic_DBF(b.data(), t, taula, camp, 0, -int64_t(ix.OffsetPrimerRegistre), ix.NRegistresId))
        return false;
    const char *v = b.data();
    while (*v == ' ') v++;
    return EsValorLogicCert(v);
}

// The first row of an identifier in a resolution is true.
bool FilaLogicaCerta(const RESOLUCIO_ACCES_CAMP_BD4 *r, const ID_RESOLUCIO *ix, uint32_t id)
{
    if (!r || !ix || !ix[id].n || ix[id].primera == UINT32_MAX || ix[id].primera >= r->n) return false;
    const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[ix[id].primera];
    if (e.SenseValor || !e.valor) return false;
    const char *v = e.valor;
    while (*v == ' ') v++;
    return EsValorLogicCert(v);
}

// The admission byte of every arc: its first record's logical value, through the access path or the cell.
int ConstrueixArcsAdmesos(CONTEXT_CICLAR *c)
{
    OPCIONS_ESTRUCTURACIO &o = c->OpcionsEstructuracio;
    if (ObreTaulaArcs(c)) return 1;
    free(o.ArcsAdmesos);
    if (!(o.ArcsAdmesos = static_cast<uint8_t *>(AssignaZerosCiclar(std::max<uint32_t>(c->NArcs, 1), 1)))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (o.AccesArcsAdmesos) {
        AccesACampBD4 cami{};
        if (!Cadena_a_AccesACampBD4(c->BDArcs, &cami, o.AccesArcsAdmesos, 7, 1)) return 1;
        RESOLUCIO_ACCES_CAMP_BD4 *r = ResolAccesACampBD4(c->BDArcs, &cami, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, 0, 0);
        AlliberaAccesACampBD4(&cami);
        if (!r) return 1;
        ID_RESOLUCIO *ix = IndexaResolucioPerId(r, c->NArcs);
        if (!ix) {
            AlliberaResolucioAccesACampBD4(&r);
            return 1;
        }
        for (uint32_t i = 0; i < c->NArcs; i++) o.ArcsAdmesos[i] = FilaLogicaCerta(r, ix, i) ? 1 : 0;
        free(ix);
        AlliberaResolucioAccesACampBD4(&r);
        return 0;
    }
    BDXP *t = c->TaulaArcs;
    // A field beyond the main table would be read out of its record.
    if (o.IndexTaulaArcsAdmesos == -1 && (o.IndexCampArcsAdmesos < 0 || uint32_t(o.IndexCampArcsAdmesos) >= t->ncamps)) {
        MostraMissatgeErrorId(9006);
        return 1;
    }
    if (o.IndexTaulaArcsAdmesos != -1 && (o.IndexTaulaArcsAdmesos < 0 || uint32_t(o.IndexTaulaArcsAdmesos) >= t->ncamps)) {
        MostraMissatgeErrorId(9007);
        return 1;
    }
    if (t->IdGrafic >= t->ncamps) {
        MostraMissatgeErrorId(359);
        return 1;
    }
    strcpy(t->ModeLectura, "rb");
    if (ObreFitxerBDXP(t, -1)) {
        MostraMissatgeErrorId(3, t->NomFitxer);
        return 1;
    }
    const bool associada = o.IndexTaulaArcsAdmesos != -1;
    if (associada && ObreFitxerBDXP(t, o.IndexTaulaArcsAdmesos)) {
        TancaFitxerBDXP(t, -1);
        return 1;
    }
    INDEX_ID_GRAFIC *ix = CreaIndexIdGrafic_BDXP(t, c->NArcs);
    if (!ix) {
        MostraMissatgeErrorId(264);
    } else {
        for (uint32_t i = 0; i < c->NArcs; i++)
            o.ArcsAdmesos[i] = CellaLogicaCerta(t, ix[i], o.IndexTaulaArcsAdmesos, uint32_t(o.IndexCampArcsAdmesos)) ? 1 : 0;
        free(ix);
    }
    if (associada) TancaFitxerBDXP(t, o.IndexTaulaArcsAdmesos);
    TancaFitxerBDXP(t, -1);
    return ix ? 0 : 1;
}

bool CriteriLogic(CONTEXT_CICLAR *c, uint32_t p)
{
    const OPCIONS_ESTRUCTURACIO &o = c->OpcionsEstructuracio;
    if (o.AccesLogic) return FilaLogicaCerta(c->ResolucioAgrupacio, c->IndexResolucioOrigen, p);
    return CellaLogicaCerta(c->TaulaPoligonsOrigen, c->IndexPoligonsOrigen[p], o.IndexTaulaLogic, uint32_t(o.IndexCampLogic));
}

} // namespace

bool EsValorLogicCert(const char *valor) { return valor && valor[0] && NormalitzaValorLogic(valor[0], 'F') == 'T'; }

int ObreTaulaArcs(CONTEXT_CICLAR *c)
{
    if (c->TaulaArcs) return 0;
    char rel[MAX_PATH] = "";
    DonaCamiAbsolut(rel, (std::string(c->NomArcs) + "A.rel").c_str());
    if (!(c->BDArcs = static_cast<BD_TAULA *>(AssignaZerosCiclar(1, sizeof(BD_TAULA))))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (ObreTaulaDeCapa(rel, c->BDArcs, nullptr, 0) != 0) {
        TancaTaulaArcs(c);
        return 1;
    }
    if (c->BDArcs->TipusBD != BD_DBF || !DonaBDXPDeBD(c->BDArcs)) {
        MostraMissatgeErrorId(9074);
        TancaTaulaArcs(c);
        return 1;
    }
    c->TaulaArcs = DonaBDXPDeBD(c->BDArcs);
    return 0;
}

void TancaTaulaArcs(CONTEXT_CICLAR *c)
{
    if (c->BDArcs) {
        AlliberaBD(c->BDArcs);
        free(c->BDArcs);
        c->BDArcs = nullptr;
    }
    c->TaulaArcs = nullptr;
}

int32_t AbsorbentDeFusio(const CONTEXT_CICLAR *c, int32_t p)
{
    const FUSIO_POLIGONS *f = c->Fusions, *fi = c->Fusions + c->NFusions;
    if (!f) return -1;
    const FUSIO_POLIGONS *q = std::lower_bound(f, fi, p, [](const FUSIO_POLIGONS &a, int32_t v) { return a.Eliminat < v; });
    return q != fi && q->Eliminat == p ? q->Absorbent : -1;
}

int AfegeixFusio(CONTEXT_CICLAR *c, int32_t eliminat, int32_t absorbent)
{
    if (c->NFusions == c->CapacitatFusions) {
        const uint32_t n = c->CapacitatFusions + FUSIONS_INCREMENT;
        auto *f = static_cast<FUSIO_POLIGONS *>(AssignaMemoriaCiclar(size_t(n) * sizeof(FUSIO_POLIGONS)));
        if (!f) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (c->NFusions) memcpy(f, c->Fusions, size_t(c->NFusions) * sizeof(FUSIO_POLIGONS));
        free(c->Fusions);
        c->Fusions = f;
        c->CapacitatFusions = n;
    }
    // After the last element not greater than the removed polygon.
    FUSIO_POLIGONS *ini = c->Fusions, *fi = c->Fusions + c->NFusions;
    FUSIO_POLIGONS *q = std::upper_bound(ini, fi, eliminat, [](int32_t v, const FUSIO_POLIGONS &a) { return v < a.Eliminat; });
    memmove(q + 1, q, size_t(fi - q) * sizeof(FUSIO_POLIGONS));
    *q = {eliminat, absorbent};
    c->NFusions++;
    return 0;
}

namespace {

// Polygons waiting to be merged: {polygon, the polygon whose hole is being emptied}. A queue instead of the
// recursion between AbsorbeixPoligon and AbsorbeixIlles, so that a long chain of polygons touching one
// another inside a hole cannot exhaust the stack.
using PendentsAbsorcio = std::vector<std::pair<int32_t, int32_t>>;

// Queues every polygon that stands in a hole of p (each run of entries with one neighbour counted once).
bool EncuaForats(CONTEXT_CICLAR *c, int32_t p, PendentsAbsorcio *pendents, std::vector<VeiArc> &veins)
{
    if (!LlegeixVeins(c, p, false, &veins)) return false;
    int32_t anterior = -1;
    for (const VeiArc &v : veins) {
        if (v.vei != anterior && v.vei > 0 && AbsorbentDeFusio(c, v.vei) < 0) pendents->push_back({v.vei, p});
        anterior = v.vei;
    }
    return true;
}

// Merges polygon b, which lies in the hole of polygon `clau` or touches what does, into a: every arc of its
// outer boundary dropped, the pair recorded, and what lies in its own holes and what touches it in the same
// hole (but `clau`) queued for the same absorbing polygon. 0, or 1.
int AbsorbeixPoligon(CONTEXT_CICLAR *c, int32_t b, int32_t clau, int32_t a, PendentsAbsorcio *pendents,
                     std::vector<int32_t> *absorbits)
{
    // Absorbed meanwhile through another path, or the absorbing polygon itself (an inconsistent layer).
    if (b == a || AbsorbentDeFusio(c, b) >= 0) return 0;
    std::vector<VeiArc> veins;
    if (!LlegeixVeins(c, b, true, &veins)) return 1;
    for (const VeiArc &v : veins) TreuArc(c, v.arc);
    std::vector<VeiArc> exterior = veins;
    if (AfegeixFusio(c, b, a)) return 1;
    if (absorbits) absorbits->push_back(b);
    if (!EncuaForats(c, b, pendents, veins)) return 1;
    int32_t anterior = -1;
    for (const VeiArc &v : exterior) {
        if (v.vei != anterior && v.vei != clau && v.vei > 0 && AbsorbentDeFusio(c, v.vei) < 0) pendents->push_back({v.vei, clau});
        anterior = v.vei;
    }
    return 0;
}

// AbsorbeixIlles, noting in `absorbits` (when given) every polygon it removes.
int AbsorbeixIllesNotant(CONTEXT_CICLAR *c, int32_t q, int32_t a, std::vector<int32_t> *absorbits)
{
    PendentsAbsorcio pendents;
    std::vector<VeiArc> veins;
    if (!EncuaForats(c, q, &pendents, veins)) return 1;
    while (!pendents.empty()) {
        const auto [b, clau] = pendents.back();
        pendents.pop_back();
        if (AbsorbeixPoligon(c, b, clau, a, &pendents, absorbits)) return 1;
    }
    return 0;
}

} // namespace

int AbsorbeixIlles(CONTEXT_CICLAR *c, int32_t q, int32_t a) { return AbsorbeixIllesNotant(c, q, a, nullptr); }

int EsPoligonSenseAtributs(CONTEXT_CICLAR *c, uint32_t p)
{
    BDXP *t = c->TaulaPoligonsOrigen;
    const INDEX_ID_GRAFIC &ix = c->IndexPoligonsOrigen[p];
    if (!ix.NRegistresId) return 1;
    if (!t->BytesPerRegistre || ix.OffsetPrimerRegistre < t->OffsetPrimerRegistre || ix.NRegistresId > c->NBuffersDreta) return 1;
    const OPCIONS_ESTRUCTURACIO &o = c->OpcionsEstructuracio;
    const bool treu_logic = (o.CriterisEliminacio & CRITERI_ELIMINA_CAMP_LOGIC) && !o.AccesLogic && o.IndexTaulaLogic == -1;
    const uint64_t primer = (uint64_t(ix.OffsetPrimerRegistre) - t->OffsetPrimerRegistre) / t->BytesPerRegistre;
    for (uint32_t k = 0; k < ix.NRegistresId; k++) {
        if (primer + k >= t->nRegistres || !LlegeixRegistreBDXP(t, uint32_t(primer + k), c->BuffersDreta[k])) return 1;
        for (uint32_t i = 0; i < t->ncamps; i++) {
            const CAMP_BDXP &f = t->Camp[i];
            if (i == t->IdGrafic || f.TipusCampGeoTopo) continue;
            if (treu_logic && int32_t(i) == o.IndexCampLogic) continue;
            if (!EsCampDeBlancsONuls(c->BuffersDreta[k] + f.BytesAcumulats, f.BytesPerCamp)) return 0;
        }
    }
    return 1;
}

namespace {

// The groups the pass has made so far: each old polygon's absorbing polygon (itself while it stands), with
// paths halved as they are followed, and the area each standing polygon holds with what it absorbed.
struct GrupsEliminacio {
    std::vector<int32_t> pare;
    std::vector<double> area;
    std::vector<std::vector<int32_t>> membres; // of each standing polygon: the removed ones it holds
};

int32_t ArrelGrup(GrupsEliminacio &g, int32_t p)
{
    if (p < 0 || size_t(p) >= g.pare.size()) return p;
    // A chain through the pairs of an inconsistent layer could close on itself: bounded by the polygon count.
    for (size_t passos = 0; g.pare[p] != p && passos <= g.pare.size(); passos++) {
        const int32_t q = g.pare[p];
        g.pare[p] = g.pare[q];
        p = q;
    }
    return p;
}

GrupsEliminacio GrupsDeFusions(const CONTEXT_CICLAR *c)
{
    GrupsEliminacio g;
    const uint32_t n = c->NPoligonsOrigen;
    g.pare.resize(n);
    g.area.resize(n);
    g.membres.resize(n);
    for (uint32_t p = 0; p < n; p++) {
        g.pare[p] = int32_t(p);
        g.area[p] = c->PoligonsOrigen[p].AREA;
    }
    for (uint32_t k = 0; k < c->NFusions; k++) {
        const FUSIO_POLIGONS &f = c->Fusions[k];
        if (f.Eliminat > 0 && uint32_t(f.Eliminat) < n && f.Absorbent >= 0 && uint32_t(f.Absorbent) < n) g.pare[f.Eliminat] = f.Absorbent;
    }
    for (uint32_t p = 1; p < n; p++) {
        const int32_t r = ArrelGrup(g, int32_t(p));
        if (r != int32_t(p) && r > 0) {
            g.membres[size_t(r)].push_back(int32_t(p));
            g.area[size_t(r)] += g.area[p];
        }
    }
    return g;
}

// Removed polygons join their absorbing polygon's group, with their areas.
void UneixFusionsNoves(const CONTEXT_CICLAR *c, GrupsEliminacio &g, const std::vector<int32_t> &noves)
{
    for (int32_t e : noves) {
        const int32_t a = AbsorbentDeFusio(c, e);
        if (e <= 0 || size_t(e) >= g.pare.size() || a < 0 || size_t(a) >= g.pare.size()) continue;
        const int32_t r = ArrelGrup(g, a);
        g.pare[e] = r;
        if (r == e) continue;
        g.area[r] += g.area[e];
        std::vector<int32_t> &m = g.membres[size_t(r)];
        m.push_back(e);
        m.insert(m.end(), g.membres[size_t(e)].begin(), g.membres[size_t(e)].end());
        std::vector<int32_t>().swap(g.membres[size_t(e)]);
    }
}

// Removes polygon p into a neighbouring group: the group it shares the longest boundary with (option 2) or
// the group of largest area. A polygon is only ever absorbed by a polygon that still stands (the group's
// own), never by one already removed, so that no run of removals closes on itself and every new polygon
// keeps the class of the polygon it grew from; the outside absorbs only a lone polygon with no other
// neighbour, never a group, so no absorbed polygon loses its class to it. 0 removed, 1 kept or failure.
int EliminaPoligonDelGrup(CONTEXT_CICLAR *c, int32_t p, GrupsEliminacio &g)
{
    if (p == 0 || AbsorbentDeFusio(c, p) >= 0) return 1;
    // The group's boundary: that of p and of every polygon it has absorbed.
    std::vector<VeiArc> veins, del_membre;
    if (!LlegeixVeins(c, p, true, &veins)) return 1;
    for (int32_t m : g.membres[size_t(p)]) {
        if (!LlegeixVeins(c, m, true, &del_membre)) return 1;
        veins.insert(veins.end(), del_membre.begin(), del_membre.end());
    }
    const OPCIONS_ESTRUCTURACIO &o = c->OpcionsEstructuracio;
    const bool frontera = (o.OpcionsEliminacio & ELIMINA_FRONTERA_MES_LLARGA) != 0;
    const bool admesos = (o.OpcionsEliminacio & ELIMINA_NOMES_ARCS_ADMESOS) && o.ArcsAdmesos;
    // Candidates in the order first met: the group, its shared length and the first arc that may be dropped.
    struct Candidat {
        int32_t grup;
        double longitud;
        int64_t arc;
    };
    std::vector<Candidat> candidats;
    int64_t arc_exterior = -1;
    for (const VeiArc &v : veins) {
        if (v.vei == 0 && arc_exterior < 0 && (!admesos || o.ArcsAdmesos[v.arc]) && c->CostatsArcs[2 * v.arc].Poligon != POLIGON_TRET)
            arc_exterior = v.arc;
        if (v.vei <= 0) continue;
        const int32_t r = ArrelGrup(g, v.vei);
        if (r <= 0 || r == p) continue;
        auto it = std::find_if(candidats.begin(), candidats.end(), [r](const Candidat &k) { return k.grup == r; });
        if (it == candidats.end()) {
            candidats.push_back({r, 0, -1});
            it = candidats.end() - 1;
        }
        it->longitud += c->Arcs[v.arc].LONG_ARC;
        if (it->arc < 0 && (!admesos || o.ArcsAdmesos[v.arc]) && c->CostatsArcs[2 * v.arc].Poligon != POLIGON_TRET) it->arc = v.arc;
    }
    double millor = -1;
    const Candidat *tria = nullptr;
    for (const Candidat &k : candidats) {
        if (k.arc < 0) continue;
        const double mesura = frontera ? k.longitud : g.area[size_t(k.grup)];
        if (!(mesura > millor)) continue;
        millor = mesura;
        tria = &k;
    }
    // With no polygon beside it, a lone polygon goes to the outside (a stray face); one that has absorbed
    // others, or holds some in its holes, holds their classes and stays.
    if (!tria) {
        if (arc_exterior < 0 || !g.membres[size_t(p)].empty()) return 1;
        std::vector<VeiArc> forats;
        if (!LlegeixVeins(c, p, false, &forats)) return 1;
        for (const VeiArc &v : forats)
            if (v.vei > 0) return 1; // what lies in its holes would go with it
    }
    const int32_t absorbent = tria ? tria->grup : 0;
    TreuArc(c, uint32_t(tria ? tria->arc : arc_exterior));
    if (AfegeixFusio(c, p, absorbent)) return 1;
    // p and what lay in its holes join the absorbing group.
    std::vector<int32_t> noves = {p};
    const int r = AbsorbeixIllesNotant(c, p, absorbent, &noves);
    UneixFusionsNoves(c, g, noves);
    return r;
}

} // namespace

int EliminaPoligon(CONTEXT_CICLAR *c, int32_t p)
{
    if (!c->PoligonsOrigen || p < 0 || uint32_t(p) >= c->NPoligonsOrigen) return 1;
    GrupsEliminacio g = GrupsDeFusions(c);
    return EliminaPoligonDelGrup(c, p, g);
}

int EliminaMicropoligons(CONTEXT_CICLAR *c)
{
    OPCIONS_ESTRUCTURACIO &o = c->OpcionsEstructuracio;
    const uint8_t criteris = o.CriterisEliminacio;
    if (!(criteris & (CRITERI_ELIMINA_AREA | CRITERI_ELIMINA_RAO_AREA_PERIMETRE | CRITERI_ELIMINA_SENSE_ATRIBUTS |
                      CRITERI_ELIMINA_CAMP_LOGIC))) {
        MostraMissatgeErrorId(7131);
        return 1;
    }
    if (!c->PoligonsOrigen || !c->CostatsArcsOrigen || !c->FitxerPoligonsOrigen || !c->IndexPoligonsOrigen) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
        return 1;
    }
    const bool admesos = (o.OpcionsEliminacio & ELIMINA_NOMES_ARCS_ADMESOS) != 0;
    auto Acaba = [&](int r) {
        if (admesos) {
            free(o.ArcsAdmesos);
            o.ArcsAdmesos = nullptr;
            TancaTaulaArcs(c);
        }
        return r;
    };
    if (admesos && ConstrueixArcsAdmesos(c)) return Acaba(1);
    free(c->Fusions);
    c->NFusions = 0;
    if (!(c->Fusions = static_cast<FUSIO_POLIGONS *>(AssignaMemoriaCiclar(FUSIONS_INICIALS * sizeof(FUSIO_POLIGONS))))) {
        c->CapacitatFusions = 0;
        MostraMissatgeErrorId(264);
        return Acaba(1);
    }
    c->CapacitatFusions = FUSIONS_INICIALS;
    const bool qualsevol = (criteris & CRITERI_ELIMINA_QUALSEVOL) != 0;
    GrupsEliminacio grups = GrupsDeFusions(c);
    for (uint32_t p = 1; p < c->NPoligonsOrigen; p++) {
        const REGISTRE_POLIGON &po = c->PoligonsOrigen[p];
        bool treu = !qualsevol;
        auto Criteri = [&](uint8_t bit, auto es_compleix) {
            if (!(criteris & bit) || treu == qualsevol) return;
            if (bool(es_compleix()) == qualsevol) treu = qualsevol;
        };
        // The area a polygon holds with what it has absorbed: one grown past the threshold stays.
        Criteri(CRITERI_ELIMINA_AREA, [&] { return grups.area[p] < o.AreaMinima; });
        Criteri(CRITERI_ELIMINA_RAO_AREA_PERIMETRE, [&] { return po.PERIMETRE > 0 && po.AREA / po.PERIMETRE < o.RaoAreaPerimetreMinima; });
        Criteri(CRITERI_ELIMINA_SENSE_ATRIBUTS, [&] { return EsPoligonSenseAtributs(c, p) == 1; });
        Criteri(CRITERI_ELIMINA_CAMP_LOGIC, [&] { return CriteriLogic(c, p); });
        if (treu) EliminaPoligonDelGrup(c, int32_t(p), grups);
    }
    return Acaba(0);
}
