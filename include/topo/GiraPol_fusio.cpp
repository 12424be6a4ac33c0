// Merging two polygons: the shared arcs lose their sides, the merged polygon's rings are traced again round
// the nodes over the two polygons' other arcs (rings that touch no shared arc stay as they were), the higher
// number goes, and the table's records of the two are combined.
#include "topo/GiraPol_fusio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <string>
#include <map>
#include <vector>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "geometry/geometri.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_ordena.h"

namespace {

uint32_t offset_comparacio_fusio = 0, amplada_comparacio_fusio = 0;

double LlegeixRealCampFusio(const char *r, uint32_t offset, uint32_t amplada, bool *llegit = nullptr)
{
    std::string s(r + offset, amplada);
    const size_t i = s.find_first_not_of(" \t"), f = s.find_last_not_of(" \t");
    s = i == std::string::npos ? "" : s.substr(i, f - i + 1);
    char *fi = nullptr;
    const double v = strtod(s.c_str(), &fi);
    if (llegit) *llegit = !s.empty() && fi && *fi == '\0';
    return v;
}

} // namespace

void EstableixCampComparacioDescendent(uint32_t offset, uint32_t amplada)
{
    offset_comparacio_fusio = offset;
    amplada_comparacio_fusio = amplada;
}

int ComparaCampNumericDescendent(const void *a, const void *b)
{
    const char *x = *static_cast<char *const *>(a), *y = *static_cast<char *const *>(b);
    const double vx = LlegeixRealCampFusio(x, offset_comparacio_fusio, amplada_comparacio_fusio);
    const double vy = LlegeixRealCampFusio(y, offset_comparacio_fusio, amplada_comparacio_fusio);
    return vx > vy ? -1 : vx < vy ? 1 : 0;
}

bool CoincideixenRegistres(const BDXP *t, char *const *registres, uint32_t camp_clau, uint32_t camp_suma, int32_t camp_suma2, uint32_t i,
                           uint32_t j)
{
    const char *a = registres[i], *b = registres[j];
    if (camp_clau < t->ncamps) {
        const CAMP_BDXP &c = t->Camp[camp_clau];
        return memcmp(a + c.BytesAcumulats, b + c.BytesAcumulats, c.BytesPerCamp) == 0;
    }
    // The bytes outside the summed fields, the deletion flag included.
    std::vector<std::pair<uint32_t, uint32_t>> fora;
    if (camp_suma < t->ncamps) fora.emplace_back(t->Camp[camp_suma].BytesAcumulats, t->Camp[camp_suma].BytesPerCamp);
    if (camp_suma2 >= 0 && uint32_t(camp_suma2) < t->ncamps)
        fora.emplace_back(t->Camp[camp_suma2].BytesAcumulats, t->Camp[camp_suma2].BytesPerCamp);
    std::sort(fora.begin(), fora.end());
    uint32_t o = 0;
    for (const auto &[ini, n] : fora) {
        if (ini > o && memcmp(a + o, b + o, ini - o) != 0) return false;
        o = std::max(o, ini + n);
    }
    return o >= t->BytesPerRegistre || memcmp(a + o, b + o, t->BytesPerRegistre - o) == 0;
}

namespace {

// The entries of arc a in a list sorted by arc.
std::pair<const ENTRADA_ARC_ANELL *, const ENTRADA_ARC_ANELL *> EntradesArcFusio(const ENTRADA_ARC_ANELL *l, uint32_t n, uint32_t a)
{
    const ENTRADA_ARC_ANELL *f = l + n;
    const ENTRADA_ARC_ANELL *i = std::lower_bound(l, f, a, [](const ENTRADA_ARC_ANELL &x, uint32_t v) { return x.arc < v; });
    const ENTRADA_ARC_ANELL *j = i;
    while (j != f && j->arc == a) j++;
    return {i, j};
}

// The directions (0 or LLISTA_ARC_INVERTIT) in which arc a is still to be walked: its entries in its own
// polygon, less those already in the new list. An arc bounds the merged polygon on both sides only when one
// polygon listed it twice; only then is the new list looked at.
std::vector<uint8_t> DireccionsLliuresFusio(uint32_t a, const ENTRADA_ARC_ANELL *o1, uint32_t n1, const ENTRADA_ARC_ANELL *o2,
                                            uint32_t n2, const uint32_t *resta, uint32_t n_resta, const ENTRADA_LLISTA_ARCS *nova,
                                            uint32_t n_nova)
{
    std::vector<uint8_t> d;
    const auto [ri, rf] = std::equal_range(resta, resta + n_resta, a);
    if (ri == rf) return d;
    auto [i, f] = EntradesArcFusio(o1, n1, a);
    if (i == f) std::tie(i, f) = EntradesArcFusio(o2, n2, a);
    for (const ENTRADA_ARC_ANELL *x = i; x != f; x++) d.push_back(uint8_t(x->flags & LLISTA_ARC_INVERTIT));
    if (d.size() > size_t(rf - ri))
        for (uint32_t k = n_nova; k-- > 0 && d.size() > size_t(rf - ri);)
            if (nova[k].arc == a) {
                auto it = std::find(d.begin(), d.end(), uint8_t(nova[k].flags & LLISTA_ARC_INVERTIT));
                if (it != d.end()) d.erase(it);
            }
    return d;
}

constexpr double kVoltaFusio = 6.283185307179586476925286766559;

bool TreuDeRestaFusio(uint32_t *resta, uint32_t *n_resta, uint32_t a)
{
    uint32_t *i = std::lower_bound(resta, resta + *n_resta, a);
    if (i == resta + *n_resta || *i != a) return false;
    memmove(i, i + 1, sizeof(uint32_t) * size_t(resta + *n_resta - i - 1));
    (*n_resta)--;
    return true;
}

} // namespace

int SeparaAnellsTocantsFusio(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *anell, uint32_t n)
{
    std::vector<uint32_t> pila;
    std::unordered_map<uint32_t, size_t> on;
    std::vector<std::vector<ENTRADA_LLISTA_ARCS>> anells;
    for (uint32_t k = 0; k < n; k++) {
        const REGISTRE_ARC &r = e->Arcs[anell[k].arc];
        const uint32_t node = (anell[k].flags & LLISTA_ARC_INVERTIT) ? r.NODE_FI : r.NODE_INI;
        const auto it = on.find(node);
        if (it != on.end()) {
            const size_t d = it->second;
            std::vector<ENTRADA_LLISTA_ARCS> a;
            for (size_t j = d; j < pila.size(); j++) {
                const ENTRADA_LLISTA_ARCS &x = anell[pila[j]];
                const REGISTRE_ARC &rx = e->Arcs[x.arc];
                on.erase((x.flags & LLISTA_ARC_INVERTIT) ? rx.NODE_FI : rx.NODE_INI);
                a.push_back(x);
            }
            pila.resize(d);
            anells.push_back(std::move(a));
        }
        on[node] = pila.size();
        pila.push_back(k);
    }
    if (anells.empty()) return 0;
    std::vector<ENTRADA_LLISTA_ARCS> darrer;
    for (uint32_t k : pila) darrer.push_back(anell[k]);
    anells.push_back(std::move(darrer));
    uint32_t k = 0;
    for (std::vector<ENTRADA_LLISTA_ARCS> &a : anells) {
        for (ENTRADA_LLISTA_ARCS &x : a) x.flags &= uint8_t(~(LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_EXTERIOR));
        a.back().flags |= LLISTA_ARC_TANCA_ANELL;
        PUNT_2D *v = nullptr;
        uint32_t *nv = nullptr, na = 0, cv = 0, ca = 0;
        const int ok = LlegeixAnellsLlistaArcs(&v, &nv, &na, &cv, &ca, a.data(), uint32_t(a.size()), c->Arc.Fitxer, e->Arcs, e->NArcs);
        double s = 0;
        for (uint32_t i = 0; ok == 0 && na == 1 && i + 1 < nv[0]; i++) s += v[i + 1].x * v[i].y - v[i].x * v[i + 1].y;
        free(v);
        free(nv);
        if (ok) return 1;
        for (ENTRADA_LLISTA_ARCS &x : a) {
            if (s > 0) x.flags |= LLISTA_ARC_EXTERIOR;
            anell[k++] = x;
        }
    }
    return 0;
}


namespace {

} // namespace

int TracaAnellUnio(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *nova, uint32_t *n_nova,
                   uint32_t *resta, uint32_t *n_resta, uint32_t inici, uint8_t exterior, const ENTRADA_ARC_ANELL *ordenada1,
                   const ENTRADA_ARC_ANELL *ordenada2, uint32_t n1, uint32_t n2, const REGISTRE_ARC *arcs,
                   const REGISTRE_NODE *nodes, uint32_t **buffer_nodes, uint32_t *cap_buffer_nodes)
{
    if (!c || !e || !nova || !n_nova || !resta || !n_resta || inici >= *n_resta || !arcs || !nodes || !buffer_nodes ||
        !cap_buffer_nodes) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    PETICIO_OBERTURA pet;
    if (ObreArcsNodesLecturaConjunt(c, e, &pet)) return 1;
    TancaConjuntAlSortir tanca(c, &pet);
    const uint8_t ext = exterior ? LLISTA_ARC_EXTERIOR : 0;
    const uint32_t primer_arc = resta[inici];
    const std::vector<uint8_t> d0 =
        DireccionsLliuresFusio(primer_arc, ordenada1, n1, ordenada2, n2, resta, *n_resta, nova, *n_nova);
    if (d0.empty() || primer_arc >= e->NArcs) {
        MostraMissatgeErrorId(486, 7250L, MODUL_GIRAPOL);
        return 1;
    }
    const uint8_t primera_dir = d0[0];
    const uint32_t node_inici = primera_dir ? arcs[primer_arc].NODE_FI : arcs[primer_arc].NODE_INI;
    const uint32_t comenca = *n_nova;
    nova[(*n_nova)++] = ENTRADA_LLISTA_ARCS{uint8_t(primera_dir | ext), primer_arc};
    for (;;) {
        const uint32_t a = nova[*n_nova - 1].arc;
        const bool invertit = nova[*n_nova - 1].flags & LLISTA_ARC_INVERTIT;
        if (!TreuDeRestaFusio(resta, n_resta, a)) {
            MostraMissatgeErrorId(486, 7250L, MODUL_GIRAPOL);
            return 1;
        }
        if (*n_resta == 0) break;
        // Arriving at the node where the walk ends the arc.
        const uint32_t n = invertit ? arcs[a].NODE_INI : arcs[a].NODE_FI;
        if (n >= e->NNodes) {
            MostraMissatgeErrorId(486, 7403L, MODUL_GIRAPOL);
            return 1;
        }
        if (nodes[n].TIPUS_NODE == NODE_ANELL) break;
        const uint32_t na = nodes[n].ARCS_A_NOD;
        if (na > *cap_buffer_nodes) {
            uint32_t *nou = static_cast<uint32_t *>(realloc(*buffer_nodes, sizeof(uint32_t) * size_t(na)));
            if (!nou) {
                MostraMissatgeErrorId(256, static_cast<unsigned long long>(sizeof(uint32_t)) * na);
                return 1;
            }
            *buffer_nodes = nou;
            *cap_buffer_nodes = na;
        }
        if (na && !LlegeixAGiraArc(c->Nod.Fitxer, nodes[n].OffsetLlistaArcs, *buffer_nodes, sizeof(uint32_t) * size_t(na), c->Nod.NomFitxer))
            return 1;
        // The arc ends that leave the node and are still to be walked; the turn from the way back along the
        // current arc, counterclockwise: the smallest keeps the polygon on the right. Going back along the
        // current arc (a dangling arc inside the polygon) is the last choice, and the ring's first end,
        // at its start node, closes it.
        const double enrere = DireccioArcANode(c->Arc.Fitxer, arcs, a, invertit, false);
        bool hi_ha = false, tanca_anell = false;
        double millor = 0;
        ENTRADA_LLISTA_ARCS seguent{};
        for (uint32_t k = 0; k < na; k++) {
            const uint32_t b = (*buffer_nodes)[k];
            if (b >= e->NArcs) {
                MostraMissatgeErrorId(486, 7403L, MODUL_GIRAPOL);
                return 1;
            }
            std::vector<uint8_t> d = DireccionsLliuresFusio(b, ordenada1, n1, ordenada2, n2, resta, *n_resta, nova, *n_nova);
            const bool primer = b == primer_arc && n == node_inici;
            if (primer) d.push_back(uint8_t(primera_dir | 0x80));
            for (const uint8_t x : d) {
                const bool surt_del_final = x & LLISTA_ARC_INVERTIT;
                if ((surt_del_final ? arcs[b].NODE_FI : arcs[b].NODE_INI) != n) continue;
                const bool tornada = b == a && surt_del_final != invertit;
                double gir = tornada ? kVoltaFusio : DireccioArcANode(c->Arc.Fitxer, arcs, b, !surt_del_final, false) - enrere;
                if (gir < 0) gir += kVoltaFusio;
                if (!hi_ha || gir < millor) {
                    hi_ha = true;
                    millor = gir;
                    tanca_anell = (x & 0x80) != 0;
                    seguent = ENTRADA_LLISTA_ARCS{uint8_t((x & LLISTA_ARC_INVERTIT) | ext), b};
                }
            }
        }
        if (tanca_anell) break;
        if (!hi_ha) {
            // A walk that can go no further away from its start is no ring.
            if (n == node_inici) break;
            MostraMissatgeErrorId(486, 7403L, MODUL_GIRAPOL);
            return 1;
        }
        if (*n_nova >= n1 + n2) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return 1;
        }
        nova[(*n_nova)++] = seguent;
    }
    nova[*n_nova - 1].flags |= LLISTA_ARC_TANCA_ANELL;
    return SeparaAnellsTocantsFusio(c, e, nova + comenca, *n_nova - comenca);
}

namespace {

struct MesuresFusio {
    REGISTRE_POLIGON reg{};
    uint64_t n_vertexs = 0;
};

// The polygon table's fields that a merge fills (the field count for each that the table lacks).
struct CampsFusio {
    uint32_t iv, iper, ipere, iarea, iareae, inarcs, inpol;
};

// The merged polygon's records, from the records of the first and of the second polygon: each takes the
// kept number and the new measures, and those that stand for the same thing are combined.
std::vector<std::string> RegistresFusio(const TaulaEdicioGiraArc &o, const CampsFusio &camps, const std::vector<std::string> &de_primer,
                                        const std::vector<std::string> &de_segon, uint32_t primer, uint32_t segon, const MesuresFusio &m,
                                        double per_e, double areae, uint32_t camp_clau, uint32_t camp_suma, int32_t camp_suma2,
                                        const uint8_t *opcions)
{
    const BDXP *t = o.t;
    const uint32_t mn = std::min(primer, segon);
    const auto [iv, iper, ipere, iarea, iareae, inarcs, inpol] = camps;
    // The working records: the first polygon's, then the second's (left out when the first is the outside).
    std::vector<std::string> treball = de_primer;
    const size_t n_primer = treball.size();
    if (primer != 0) treball.insert(treball.end(), de_segon.begin(), de_segon.end());
    for (std::string &r : treball) {
        o.PosaEnter(r, t->IdGrafic, mn);
        o.PosaEnter(r, iv, m.n_vertexs);
        o.PosaEnter(r, inarcs, m.reg.N_ARCS);
        o.PosaEnter(r, inpol, m.reg.N_POLIG);
        o.PosaReal(r, iper, m.reg.PERIMETRE);
        o.PosaReal(r, ipere, per_e);
        o.PosaReal(r, iarea, m.reg.AREA);
        o.PosaReal(r, iareae, areae);
    }
    std::vector<uint8_t> treu(treball.size(), 0);
    std::vector<char *> p(treball.size());
    for (size_t k = 0; k < treball.size(); k++) p[k] = treball[k].data();
    if (camp_suma >= t->ncamps) {
        for (size_t k = 0; k < treball.size(); k++)
            for (size_t j = 0; j < k && !treu[k]; j++)
                if (!treu[j] && treball[j] == treball[k]) treu[k] = 1;
    } else {
        const CAMP_BDXP &cs = t->Camp[camp_suma];
        const bool min_primer = mn == primer;
        const size_t ini_mn = min_primer ? 0 : n_primer, fi_mn = min_primer ? n_primer : treball.size();
        const size_t ini_mx = min_primer ? n_primer : 0, fi_mx = min_primer ? treball.size() : n_primer;
        for (size_t k = ini_mx; k < fi_mx; k++)
            for (size_t j = ini_mn; j < fi_mn; j++) {
                if (treu[j] || !CoincideixenRegistres(t, p.data(), camp_clau, camp_suma, camp_suma2, uint32_t(j), uint32_t(k))) continue;
                const double s = LlegeixRealCampFusio(p[j], cs.BytesAcumulats, cs.BytesPerCamp) +
                                 LlegeixRealCampFusio(p[k], cs.BytesAcumulats, cs.BytesPerCamp);
                o.PosaReal(treball[j], camp_suma, s);
                if (camp_suma2 >= 0 && uint32_t(camp_suma2) < t->ncamps) {
                    const CAMP_BDXP &c2 = t->Camp[uint32_t(camp_suma2)];
                    const long long s2 = llround(LlegeixRealCampFusio(p[j], c2.BytesAcumulats, c2.BytesPerCamp)) +
                                         llround(LlegeixRealCampFusio(p[k], c2.BytesAcumulats, c2.BytesPerCamp));
                    std::string txt = FormataText("%*lld", int(c2.BytesPerCamp), s2);
                    if (txt.size() <= c2.BytesPerCamp) memcpy(&treball[j][c2.BytesAcumulats], txt.data(), txt.size());
                }
                treu[k] = 1;
                break;
            }
    }
    const uint8_t o0 = opcions ? opcions[0] : 0, o1 = opcions ? opcions[1] : 0;
    if ((o0 & OPCIO0_NOMES_REGISTRES_PRIMER) && !(o0 & OPCIO0_TREU_REGISTRES_BUITS))
        for (size_t k = n_primer; k < treball.size(); k++) treu[k] = 1;
    if (o0 & OPCIO0_TREU_REGISTRES_BUITS) {
        std::vector<uint8_t> buit(treball.size(), 0);
        bool algun_ple = false;
        for (size_t k = 0; k < treball.size(); k++) {
            if (treu[k]) continue;
            std::string r = treball[k];
            for (uint32_t camp : {t->IdGrafic, iv, iper, ipere, iarea, iareae, inarcs, inpol})
                if (camp < t->ncamps) memset(&r[t->Camp[camp].BytesAcumulats], ' ', t->Camp[camp].BytesPerCamp);
            buit[k] = r.find_first_not_of(" \t", 1) == std::string::npos;
            algun_ple = algun_ple || !buit[k];
        }
        for (size_t k = 0; algun_ple && k < treball.size(); k++)
            if (buit[k]) treu[k] = 1;
    }
    std::vector<std::string> finals;
    for (size_t k = 0; k < treball.size(); k++)
        if (!treu[k]) finals.push_back(treball[k]);
    if ((o1 & OPCIO1_ORDENA_PER_SUMA) && camp_suma < t->ncamps && finals.size() >= 2) {
        std::vector<char *> q(finals.size());
        for (size_t k = 0; k < finals.size(); k++) q[k] = finals[k].data();
        EstableixCampComparacioDescendent(t->Camp[camp_suma].BytesAcumulats, t->Camp[camp_suma].BytesPerCamp);
        std::stable_sort(q.begin(), q.end(), [](char *a, char *b) { return ComparaCampNumericDescendent(&a, &b) < 0; });
        std::vector<std::string> ordenats;
        for (char *x : q) ordenats.emplace_back(x, t->BytesPerRegistre);
        finals.swap(ordenats);
    }
    return finals;
}

// The ellipsoidal length of each arc from the arc table's LONG_ARCE (none without that field): false after
// a message.
bool LlargadesEl_lipsoidalsFusio(CONJUNT_FITXERS_VECTOR *c, std::vector<double> *llarg)
{
    llarg->clear();
    TaulaEdicioGiraArc oa;
    if (!oa.Obre(c->Arc.NomFitxer, nullptr)) return false;
    if (oa.t->IdGrafic >= oa.t->ncamps) {
        MostraMissatgeErrorId(359);
        return false;
    }
    uint32_t ilonge;
    if (DonaIndexsCampsArcs(&oa.bd, nullptr, nullptr, nullptr, nullptr, &ilonge)) return false;
    if (ilonge >= oa.t->ncamps) return true;
    // Read only: the arc table is not the merge's to change.
    TancaFitxerBDXP(oa.t, -1);
    strcpy(oa.t->ModeLectura, "rb");
    oa.t->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(oa.t, -1) != 0 || !oa.t->pfBD) return false;
    std::vector<std::string> ra;
    if (!oa.Registres(&ra)) return false;
    llarg->assign(c->Arc.Capcalera.nElements, 0);
    std::vector<uint8_t> vist(llarg->size(), 0);
    const CAMP_BDXP &cl = oa.t->Camp[ilonge];
    for (const std::string &r : ra) {
        const int64_t id = oa.Id(r);
        bool llegit = false;
        const double v = LlegeixRealCampFusio(r.data(), cl.BytesAcumulats, cl.BytesPerCamp, &llegit);
        if (id >= 0 && uint64_t(id) < llarg->size() && !vist[size_t(id)] && llegit) {
            (*llarg)[size_t(id)] = v;
            vist[size_t(id)] = 1;
        }
    }
    return true;
}

double PerimetreEl_lipsoidalFusio(const std::vector<double> &llarg, const std::vector<ENTRADA_LLISTA_ARCS> &llista)
{
    double per_e = 0;
    for (const ENTRADA_LLISTA_ARCS &x : llista)
        if (x.arc < llarg.size()) per_e += llarg[x.arc];
    return per_e;
}

// The merged AREAE: the first records' of the two polygons, each where it reads as a number.
double AreaEl_lipsoidalFusio(const BDXP *t, uint32_t iareae, const std::vector<std::string> &reg_mn, const std::vector<std::string> &reg_mx)
{
    double areae = 0;
    if (iareae >= t->ncamps) return 0;
    const CAMP_BDXP &ca = t->Camp[iareae];
    for (const std::vector<std::string> *v : {&reg_mn, &reg_mx}) {
        bool llegit = false;
        const double x = v->empty() ? 0 : LlegeixRealCampFusio((*v)[0].data(), ca.BytesAcumulats, ca.BytesPerCamp, &llegit);
        if (llegit) areae += x;
    }
    return areae;
}

// Every record of the open table, sorted out by value (so that a polygon without records is no special case,
// nor a table out of order): the first polygon's, the second's, and the others, with the place among those
// where the lower number's records go. False after message 20.
bool LlegeixRegistresFusio(TaulaEdicioGiraArc &o, uint32_t primer, uint32_t segon, uint32_t mn, std::vector<std::string> *de_primer,
                           std::vector<std::string> *de_segon, std::vector<std::string> *resta, size_t *lloc)
{
    std::vector<std::string> regs;
    if (!o.Registres(&regs)) return false;
    *lloc = regs.size();
    bool lloc_trobat = false;
    for (size_t k = 0; k < regs.size(); k++) {
        const int64_t id = o.Id(regs[k]);
        if (id == int64_t(primer)) de_primer->push_back(regs[k]);
        else if (id == int64_t(segon)) de_segon->push_back(regs[k]);
        else {
            if (!lloc_trobat && id > int64_t(mn)) {
                *lloc = resta->size();
                lloc_trobat = true;
            }
            resta->push_back(regs[k]);
        }
    }
    if (!lloc_trobat) *lloc = resta->size();
    return true;
}

// The table stage: the removed polygon's records go, the kept one's take the new values and are combined
// with them, the higher numbers move down (darrer: the higher one is the last polygon). 0, or 2 after a message.
int UneixTaulaPoligons(CONJUNT_FITXERS_VECTOR *c, uint32_t primer, uint32_t segon, bool darrer, const MesuresFusio &m,
                       const std::vector<ENTRADA_LLISTA_ARCS> &llista, uint32_t camp_clau, uint32_t camp_suma, int32_t camp_suma2,
                       uint32_t n_registres, char **registres, bool projeccio, const uint8_t *opcions)
{
    const uint32_t mn = std::min(primer, segon), mx = std::max(primer, segon);
    TaulaEdicioGiraArc o;
    if (!o.Obre(c->Pol.NomFitxer, nullptr)) return 2;
    BDXP *t = o.t;
    if (t->IdGrafic >= t->ncamps) {
        MostraMissatgeErrorId(359);
        return 2;
    }
    uint32_t iv, iper, ipere, iarea, iareae, inarcs, inpol;
    if (DonaIndexsCampsPoligons(&o.bd, &iv, &iper, &ipere, &iarea, &iareae, &inarcs, &inpol)) return 2;
    if (!projeccio) ipere = iareae = t->ncamps;
    double per_e = 0;
    if (ipere < t->ncamps) {
        std::vector<double> llarg;
        if (!LlargadesEl_lipsoidalsFusio(c, &llarg)) return 2;
        per_e = PerimetreEl_lipsoidalFusio(llarg, llista);
    }
    TancaFitxerBDXP(t, -1);
    if (m.n_vertexs > UINT32_MAX || !AsseguraAmpladaCamp(t, iv, uint32_t(m.n_vertexs), n_registres, registres, nullptr, 0) ||
        !AsseguraAmpladaCamp(t, inarcs, m.reg.N_ARCS, n_registres, registres, nullptr, 0) ||
        !AsseguraAmpladaCamp(t, inpol, m.reg.N_POLIG, n_registres, registres, nullptr, 0))
        return 2;
    if (!o.ObreFitxer()) return 2;
    std::vector<std::string> de_primer, de_segon, resta;
    size_t lloc = 0;
    // The removed polygon the last one, with its records last (the table is in ID_GRAFIC order): no number
    // moves, and only the two polygons' records are read and written.
    int32_t pos_mn = -1, n_mn = 0, n_mx = 0;
    bool al_lloc = false;
    if (darrer && t->nRegistres) {
        const auto Pista = [t](uint32_t q) { return int32_t(std::min<uint64_t>(q, t->nRegistres - 1)); };
        pos_mn = CercaRegistresElementGiraArc(t, mn, Pista(mn), &n_mn);
        const int32_t pos_mx = CercaRegistresElementGiraArc(t, mx, Pista(mx), &n_mx);
        al_lloc = pos_mn >= 0 && n_mn > 0 && (n_mx == 0 || uint32_t(pos_mx) + uint32_t(n_mx) == t->nRegistres);
        std::vector<std::string> r_mn, r_mx;
        if (al_lloc && (!LlegeixRegistresGiraPol(t, uint32_t(pos_mn), uint32_t(n_mn), &r_mn) ||
                        (n_mx && !LlegeixRegistresGiraPol(t, uint32_t(pos_mx), uint32_t(n_mx), &r_mx))))
            return 2;
        de_primer = std::move(mn == primer ? r_mn : r_mx);
        de_segon = std::move(mn == primer ? r_mx : r_mn);
    }
    if (!al_lloc && !LlegeixRegistresFusio(o, primer, segon, mn, &de_primer, &de_segon, &resta, &lloc)) return 2;
    const std::vector<std::string> &reg_mn = mn == primer ? de_primer : de_segon, &reg_mx = mn == primer ? de_segon : de_primer;
    const double areae = AreaEl_lipsoidalFusio(t, iareae, reg_mn, reg_mx);
    // Reals widened rather than cut: a merged perimeter or area may be longer than its column.
    for (const auto &[camp, valor] : {std::pair{iper, m.reg.PERIMETRE}, std::pair{iarea, m.reg.AREA}, std::pair{ipere, per_e},
                                      std::pair{iareae, areae}})
        if (camp < t->ncamps) {
            TancaFitxerBDXP(t, -1);
            const uint32_t antic = t->BytesPerRegistre, offset = t->Camp[camp].BytesAcumulats;
            if (!AsseguraAmpladaRealGiraPol(t, camp, valor, n_registres, registres) || !o.ObreFitxer()) return 2;
            const uint32_t extra = t->BytesPerRegistre - antic;
            if (extra)
                for (std::vector<std::string> *v : {&de_primer, &de_segon, &resta})
                    for (std::string &r : *v) r.insert(offset, extra, ' ');
        }
    const CampsFusio camps{iv, iper, ipere, iarea, iareae, inarcs, inpol};
    const std::vector<std::string> finals =
        RegistresFusio(o, camps, de_primer, de_segon, primer, segon, m, per_e, areae, camp_clau, camp_suma, camp_suma2, opcions);
    if (al_lloc && finals.size() == size_t(n_mn)) return EscriuRegistresGiraPol(t, uint32_t(pos_mn), finals, {}, uint32_t(n_mx)) ? 0 : 2;
    if (al_lloc) {
        // The merged records do not take the kept one's room: the whole table is rewritten after all.
        std::vector<std::string> p, q;
        if (!LlegeixRegistresFusio(o, primer, segon, mn, &p, &q, &resta, &lloc)) return 2;
    }
    // The merged records take the kept polygon's place, also when it had none of its own.
    resta.insert(resta.begin() + int64_t(lloc), finals.begin(), finals.end());
    for (std::string &r : resta) {
        const int64_t id = o.Id(r);
        if (id > int64_t(mx)) o.PosaEnter(r, t->IdGrafic, uint64_t(id - 1));
    }
    return ReescriuRegistresGiraArc(t, resta) && BuidaGiraArc(t->pfBD, t->NomFitxer) ? 0 : 2;
}

} // namespace

namespace {

// The rings of the joined polygon: each ring of either polygon that runs along no shared arc stays as it
// was, the others are traced again over the arcs that remain; a ring is a hole when it starts on a hole,
// or when the highest arc left lies inside the outer rings placed already. Merged into the outside (the
// lower number 0), a ring along the outside's old holes is a hole again. 0, or 1 after a message.
int RetracaAnellsFusio(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, const std::vector<ENTRADA_LLISTA_ARCS> &l1,
                       const std::vector<ENTRADA_LLISTA_ARCS> &l2, const std::vector<uint32_t> &comuns, uint32_t primer,
                       uint32_t mn, std::vector<ENTRADA_LLISTA_ARCS> *nova_sortida)
{
    // The work lists in file order, the rings numbered on through both polygons, and sorted by arc.
    std::vector<ENTRADA_ARC_ANELL> tots;
    uint32_t anell = 0;
    for (const std::vector<ENTRADA_LLISTA_ARCS> *l : {&l1, &l2})
        for (const ENTRADA_LLISTA_ARCS &x : *l) {
            tots.push_back(ENTRADA_ARC_ANELL{x.flags, x.arc, anell});
            if (x.flags & LLISTA_ARC_TANCA_ANELL) anell++;
        }
    std::vector<ENTRADA_ARC_ANELL> o1(tots.begin(), tots.begin() + ptrdiff_t(l1.size())), o2(tots.begin() + ptrdiff_t(l1.size()), tots.end());
    const auto per_arc = [](const ENTRADA_ARC_ANELL &a, const ENTRADA_ARC_ANELL &b) { return a.arc < b.arc; };
    std::stable_sort(o1.begin(), o1.end(), per_arc);
    std::stable_sort(o2.begin(), o2.end(), per_arc);
    std::vector<uint32_t> resta;
    for (const ENTRADA_ARC_ANELL &x : tots)
        if (!std::binary_search(comuns.begin(), comuns.end(), uint32_t(x.arc))) resta.push_back(uint32_t(x.arc));
    std::sort(resta.begin(), resta.end());
    // The outside's holes before the merge.
    std::vector<uint32_t> forats0;
    if (mn == 0) {
        for (const ENTRADA_LLISTA_ARCS &x : primer == 0 ? l1 : l2)
            if (!(x.flags & LLISTA_ARC_EXTERIOR)) forats0.push_back(uint32_t(x.arc));
        std::sort(forats0.begin(), forats0.end());
    }
    std::vector<ENTRADA_LLISTA_ARCS> nova(tots.size());
    uint32_t n_nova = 0, n_resta = uint32_t(resta.size());
    uint32_t *buffer_nodes = nullptr, cap_nodes = 0;
    struct Allibera {
        uint32_t *&b;
        ~Allibera() { free(b); }
    } allibera{buffer_nodes};
    // The vertex rings of the outer rings placed, kept from ring to ring.
    std::vector<PUNT_2D> v_ext;
    std::vector<uint32_t> nv_ext;
    uint32_t fins_ext = 0;
    bool hi_ha_exterior = false;
    const uint32_t n1 = uint32_t(o1.size()), n2 = uint32_t(o2.size());
    const auto entrada = [&](uint32_t a) -> const ENTRADA_ARC_ANELL * {
        auto [i, f] = EntradesArcFusio(o1.data(), n1, a);
        if (i == f) std::tie(i, f) = EntradesArcFusio(o2.data(), n2, a);
        return i == f ? nullptr : i;
    };
    while (n_resta) {
        uint32_t pos = 0;
        bool decidit = false, exterior = false;
        const ENTRADA_ARC_ANELL *x = nullptr;
        for (int volta = 0; volta < 2; volta++) {
            x = entrada(resta[pos]);
            if (!x) {
                MostraMissatgeErrorId(486, 8913L, MODUL_GIRAPOL);
                return 1;
            }
            if (decidit) break;
            decidit = true;
            if (!(x->flags & LLISTA_ARC_EXTERIOR)) break;
            uint32_t alt = 0;
            for (uint32_t k = 1; k < n_resta; k++)
                if (e->Arcs[resta[k]].envolupant.MaxY > e->Arcs[resta[alt]].envolupant.MaxY) alt = k;
            if (!hi_ha_exterior) exterior = true;
            else {
                const REGISTRE_ARC &r = e->Arcs[resta[alt]];
                std::vector<PUNT_2D> va(r.N_VERTEXS);
                if (va.empty() || !LlegeixAGiraArc(c->Arc.Fitxer, r.OffsetPrimerVertex, va.data(), va.size() * sizeof(PUNT_2D), c->Arc.NomFitxer))
                    return 1;
                PUNT_2D p = va[0];
                for (const PUNT_2D &q : va)
                    if (q.y > p.y) p = q;
                // The outer rings appended since the last look.
                std::vector<ENTRADA_LLISTA_ARCS> noves;
                for (uint32_t k = fins_ext; k < n_nova; k++)
                    if (nova[k].flags & LLISTA_ARC_EXTERIOR) noves.push_back(nova[k]);
                fins_ext = n_nova;
                if (!noves.empty()) {
                    PUNT_2D *v = nullptr;
                    uint32_t *nv = nullptr, na = 0, cv = 0, ca = 0;
                    const int ok = LlegeixAnellsLlistaArcs(&v, &nv, &na, &cv, &ca, noves.data(), uint32_t(noves.size()), c->Arc.Fitxer, e->Arcs,
                                                           e->NArcs);
                    uint64_t t = 0;
                    for (uint32_t k = 0; ok == 0 && k < na; k++) t += nv[k];
                    if (ok == 0) {
                        v_ext.insert(v_ext.end(), v, v + t);
                        nv_ext.insert(nv_ext.end(), nv, nv + na);
                    }
                    free(v);
                    free(nv);
                    if (ok) return 1;
                }
                exterior = PuntDinsPoligon(v_ext.data(), nv_ext.data(), uint32_t(nv_ext.size()), &p, nullptr, 0) != DINS_POLIGON;
            }
            if (alt == pos) break;
            pos = alt;
        }
        // The ring of that entry in its polygon.
        const auto [ri, rf] = std::equal_range(tots.begin(), tots.end(), *x, [](const ENTRADA_ARC_ANELL &a, const ENTRADA_ARC_ANELL &b) {
            return a.anell < b.anell;
        });
        if (ri == rf) {
            MostraMissatgeErrorId(486, 9121L, MODUL_GIRAPOL);
            return 1;
        }
        const uint32_t inici = n_nova;
        bool toca_comu = false;
        for (auto it = ri; it != rf && !toca_comu; it++) toca_comu = std::binary_search(comuns.begin(), comuns.end(), uint32_t(it->arc));
        if (!toca_comu) {
            for (auto it = ri; it != rf; it++) {
                nova[n_nova++] = ENTRADA_LLISTA_ARCS{it->flags, it->arc};
                if (!TreuDeRestaFusio(resta.data(), &n_resta, it->arc)) {
                    MostraMissatgeErrorId(486, 9198L, MODUL_GIRAPOL);
                    return 1;
                }
            }
        } else if (TracaAnellUnio(c, e, nova.data(), &n_nova, resta.data(), &n_resta, pos, exterior, o1.data(), o2.data(), n1, n2, e->Arcs,
                                  e->Nodes, &buffer_nodes, &cap_nodes))
            return 1;
        bool exterior_afegit = false;
        for (uint32_t k = inici; k < n_nova && !exterior_afegit; k++) exterior_afegit = nova[k].flags & LLISTA_ARC_EXTERIOR;
        if (exterior_afegit) {
            // Into the outside: a ring along its old holes is one of its holes again (its other rings, and
            // the holes of the polygon dissolved, keep their kind).
            bool del_0 = forats0.empty();
            for (uint32_t k = inici; mn == 0 && k < n_nova && !del_0; k++)
                del_0 = std::binary_search(forats0.begin(), forats0.end(), uint32_t(nova[k].arc));
            if (mn == 0 && del_0)
                for (uint32_t k = inici; k < n_nova; k++) nova[k].flags &= uint8_t(~LLISTA_ARC_EXTERIOR);
            else hi_ha_exterior = true;
        }
    }
    nova.resize(n_nova);
    *nova_sortida = std::move(nova);
    return 0;
}

// The partner of a polygon merged without one named: the outside when the polygon touches it (so that it
// leaves the layer), else the neighbour along the longest stretch of shared boundary, the lower number on
// equal lengths. The sides of arc a come from costats(a, &left, &right) (false after a message); a number
// compares with another as the polygon's number does. 0 found, 1 no neighbour, 2 after a message.
template <class Costats>
int TriaVeiDeLlista(const std::vector<ENTRADA_LLISTA_ARCS> &l, uint32_t p, uint32_t np, const ESTRUCTURA_TOPOLOGICA *e, uint32_t n_arcs,
                    const char *nom, Costats costats, uint32_t *vei)
{
    std::map<uint32_t, double> frontera;
    for (const ENTRADA_LLISTA_ARCS &x : l) {
        const uint32_t a = uint32_t(x.arc);
        if (a >= e->NArcs || a >= n_arcs) {
            MostraMissatgeErrorId(20, nom);
            return UNEIX_POL_ERROR;
        }
        int32_t esq = -1, dre = -1;
        if (!costats(a, &esq, &dre)) return UNEIX_POL_ERROR;
        const int32_t altre = esq == int32_t(p) ? dre : esq;
        if (altre < 0 || uint32_t(altre) == p || uint32_t(altre) >= np) continue;
        if (altre == 0) {
            *vei = 0;
            return 0;
        }
        frontera[uint32_t(altre)] += e->Arcs[a].LONG_ARC;
    }
    double millor = -1;
    for (const auto &[q, llarg] : frontera)
        if (llarg > millor) {
            millor = llarg;
            *vei = q;
        }
    return frontera.empty() ? UNEIX_POL_RES : 0;
}

// The list of polygon q as the polygon file holds it: false after a message.
bool LlegeixLlistaFusio(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, uint32_t q, std::vector<ENTRADA_LLISTA_ARCS> *l)
{
    l->resize(e->Poligons[q].N_ARCS);
    std::vector<uint8_t> b(l->size() * MIDA_ENTRADA_LLISTA_ARCS);
    if (!LlegeixAGiraArc(c->Pol.Fitxer, e->Poligons[q].OffsetLlistaArcs, b.data(), b.size(), c->Pol.NomFitxer)) return false;
    for (size_t k = 0; k < l->size(); k++) DescodificaEntradaLlistaArcs(&(*l)[k], &b[k * MIDA_ENTRADA_LLISTA_ARCS]);
    return true;
}

int TriaVeiFusio(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, uint32_t p, uint32_t *vei)
{
    std::vector<ENTRADA_LLISTA_ARCS> l;
    if (!LlegeixLlistaFusio(c, e, p, &l)) return UNEIX_POL_ERROR;
    const auto costats = [c](uint32_t a, int32_t *esq, int32_t *dre) {
        uint8_t b[MIDA_COSTATS_ARC];
        if (!LlegeixAGiraArc(c->Pol.Fitxer, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * a, b, sizeof b, c->Pol.NomFitxer)) return false;
        *esq = int32_t(libtop::U32(b));
        *dre = int32_t(libtop::U32(b + 4));
        return true;
    };
    return TriaVeiDeLlista(l, p, e->NPoligons, e, c->Arc.Capcalera.nElements, c->Pol.NomFitxer, costats, vei);
}

// What a merge of two lists gives: the shared arcs, the merged polygon's list and record, and whether the
// two were only grouped.
struct LlistesFusio {
    std::vector<uint32_t> comuns;
    std::vector<ENTRADA_LLISTA_ARCS> nova;
    MesuresFusio m;
    bool agrupa = false;
};

// The merge of the lists l1 and l2 of polygons primer and segon (records rmn and rmx of the lower and the
// higher), the polygon file's header flags being flags_pol; nothing is written. -1 go on with the result,
// else the worker's answer (nothing merged, or a failure after its message).
int FusionaLlistesPoligons(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, const std::vector<ENTRADA_LLISTA_ARCS> &l1,
                           const std::vector<ENTRADA_LLISTA_ARCS> &l2, uint32_t primer, uint32_t segon, uint8_t flags_pol,
                           const REGISTRE_POLIGON &rmn, const REGISTRE_POLIGON &rmx, const uint8_t *opcions,
                           uint8_t agrupa_sense_comprovar, uint8_t reordena, LlistesFusio *f)
{
    const uint32_t mn = std::min(primer, segon);
    // The shared arcs and how the two polygons lie: side by side, one in a hole of the other, or both.
    enum { Cap, Costat, PrimerAForat, SegonAForat, Mixta } relacio = Cap;
    std::vector<uint32_t> &comuns = f->comuns;
    comuns.clear();
    if (!agrupa_sense_comprovar) {
        std::vector<std::pair<uint32_t, uint8_t>> s2;
        for (const ENTRADA_LLISTA_ARCS &x : l2) s2.emplace_back(uint32_t(x.arc), uint8_t(x.flags));
        std::sort(s2.begin(), s2.end());
        std::vector<std::pair<uint32_t, uint8_t>> s1;
        for (const ENTRADA_LLISTA_ARCS &x : l1) s1.emplace_back(uint32_t(x.arc), uint8_t(x.flags));
        std::sort(s1.begin(), s1.end());
        for (const auto &[a, f1] : s1) {
            auto it = std::lower_bound(s2.begin(), s2.end(), std::pair<uint32_t, uint8_t>{a, 0});
            if (it == s2.end() || it->first != a) continue;
            if (!comuns.empty() && comuns.back() == a) continue;
            comuns.push_back(a);
            const bool e1 = f1 & LLISTA_ARC_EXTERIOR, e2 = it->second & LLISTA_ARC_EXTERIOR;
            if (!e1 && !e2) {
                MostraMissatgeErrorId(486, 8534L, MODUL_GIRAPOL);
                return UNEIX_POL_ERROR;
            }
            const int cas = e1 && e2 ? Costat : e1 ? PrimerAForat : SegonAForat;
            if (relacio == Cap) relacio = decltype(relacio)(cas);
            else if (relacio != cas) relacio = Mixta;
        }
    }
    const uint8_t o1 = opcions ? opcions[1] : 0;
    const bool agrupa = relacio == Cap;
    if (agrupa && !(o1 & OPCIO1_AGRUPA_SENSE_ARCS)) return UNEIX_POL_RES;
    if (relacio == Mixta && !(flags_pol & (VEC_POL_GRUPS | VEC_POL_0_AMB_EXTERIOR))) {
        MostraMissatgeErrorId(486, 8606L, MODUL_GIRAPOL);
        return UNEIX_POL_RES;
    }
    if (agrupa_sense_comprovar && primer != 0) {
        std::vector<uint32_t> a2;
        for (const ENTRADA_LLISTA_ARCS &x : l2) a2.push_back(uint32_t(x.arc));
        std::sort(a2.begin(), a2.end());
        for (const ENTRADA_LLISTA_ARCS &x : l1)
            if (std::binary_search(a2.begin(), a2.end(), uint32_t(x.arc))) {
                MostraMissatgeInformacio(FormataMissatge(9921).c_str());
                return UNEIX_POL_RES;
            }
    }
    // The merged polygon's list.
    f->agrupa = agrupa;
    std::vector<ENTRADA_LLISTA_ARCS> &nova = f->nova;
    nova.clear();
    if (agrupa) {
        nova = l1;
        nova.insert(nova.end(), l2.begin(), l2.end());
    } else {
        if (RetracaAnellsFusio(c, e, l1, l2, comuns, primer, mn, &nova)) return UNEIX_POL_ERROR;
    }
    if (reordena && !nova.empty() && OrdenaAnellsPoligon(c, e, nova.data(), uint32_t(nova.size()), nullptr, nullptr, 0, mn))
        return UNEIX_POL_ERROR;
    MesuresFusio &m = f->m;
    m = MesuresFusio{};
    if (CalculaRegistrePoligonDeLlista(&m.reg, &m.n_vertexs, nullptr, nullptr, nullptr, nova.data(), uint32_t(nova.size()), e->Arcs,
                                       e->NArcs, c->Arc.Fitxer))
        return UNEIX_POL_ERROR;
    m.reg.AREA = mn == 0 ? rmn.AREA - rmx.AREA : rmn.AREA + rmx.AREA;
    ENVOLUPANT env = rmn.envolupant;
    env.MinX = std::min(env.MinX, rmx.envolupant.MinX);
    env.MaxX = std::max(env.MaxX, rmx.envolupant.MaxX);
    env.MinY = std::min(env.MinY, rmx.envolupant.MinY);
    env.MaxY = std::max(env.MaxY, rmx.envolupant.MaxY);
    m.reg.envolupant = env;
    if (mn == 0) m.reg.NArcsExterior = 0;
    return -1;
}

} // namespace

namespace {

// The outer rings of an arc list.
uint32_t ExteriorsLlistaFusio(const ENTRADA_LLISTA_ARCS *l, size_t n)
{
    uint32_t r = 0;
    for (size_t k = 0; k < n; k++)
        if ((l[k].flags & LLISTA_ARC_EXTERIOR) && (l[k].flags & LLISTA_ARC_TANCA_ANELL)) r++;
    return r;
}

// The header's group flags as the lists are after the merge (polygon mx gone, mn's list nova; m polygons):
// whether a polygon other than the outside has several outer rings, and whether the outside has one. The old
// flags and the three lists tell, unless a merged polygon had several and the flag was set: every list is then
// looked at. b is the polygon file as it was. False after message 20.
bool FlagsGrupsFusio(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, const std::vector<uint8_t> &b,
                     const std::vector<ENTRADA_LLISTA_ARCS> &l1, const std::vector<ENTRADA_LLISTA_ARCS> &l2, uint32_t primer, uint32_t segon,
                     const std::vector<ENTRADA_LLISTA_ARCS> &nova, uint32_t m, uint8_t *flags)
{
    const uint8_t vells = c->Pol.Capcalera.flags;
    *flags = uint8_t(vells & ~(VEC_POL_GRUPS | VEC_POL_0_AMB_EXTERIOR));
    if (m < 2) return true;
    const uint32_t mn = std::min(primer, segon), mx = std::max(primer, segon);
    // The list that polygon q had in the old file.
    auto Llista = [&](uint32_t q, std::vector<ENTRADA_LLISTA_ARCS> *l) {
        const REGISTRE_POLIGON &r = e->Poligons[q];
        if (r.OffsetLlistaArcs + uint64_t(r.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS > b.size()) {
            MostraMissatgeErrorId(20, c->Pol.NomFitxer);
            return false;
        }
        l->resize(r.N_ARCS);
        for (uint32_t k = 0; k < r.N_ARCS; k++) DescodificaEntradaLlistaArcs(&(*l)[k], &b[r.OffsetLlistaArcs + uint64_t(k) * MIDA_ENTRADA_LLISTA_ARCS]);
        return true;
    };
    const uint32_t ext_nova = ExteriorsLlistaFusio(nova.data(), nova.size());
    bool exterior0 = mn == 0 && ext_nova > 0;
    if (mn != 0) {
        std::vector<ENTRADA_LLISTA_ARCS> l0;
        if (!Llista(0, &l0)) return false;
        exterior0 = ExteriorsLlistaFusio(l0.data(), l0.size()) > 0;
    }
    const bool grup1 = primer != 0 && ExteriorsLlistaFusio(l1.data(), l1.size()) > 1, grup2 = segon != 0 && ExteriorsLlistaFusio(l2.data(), l2.size()) > 1;
    bool grups = mn != 0 && ext_nova > 1;
    if (!grups && (vells & VEC_POL_GRUPS)) {
        // Another polygon holds the groups, unless the merged ones did.
        grups = !grup1 && !grup2;
        std::vector<ENTRADA_LLISTA_ARCS> l;
        for (uint32_t q = 1; !grups && q < e->NPoligons; q++) {
            if (q == mn || q == mx) continue;
            if (!Llista(q, &l)) return false;
            grups = ExteriorsLlistaFusio(l.data(), l.size()) > 1;
        }
    }
    if (grups) *flags |= VEC_POL_GRUPS;
    if (exterior0) *flags |= VEC_POL_0_AMB_EXTERIOR;
    return true;
}

} // namespace

int UneixPoligonsConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t primer, uint32_t segon, BDXP *taula_pol, uint32_t camp_clau,
                         uint32_t camp_suma, int32_t camp_suma2, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                         const void *projeccio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                         COPIA_REGISTRE_POLIGON **copies_pol, uint32_t *n_copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                         const uint8_t *opcions, uint8_t agrupa_sense_comprovar, uint8_t reordena)
{
    (void)taula_pol;
    (void)taula_arcs;
    if (!c || !c->Pol.NomFitxer[0]) return UNEIX_POL_ERROR;
    AvisaCamps3DPoligons(c->Pol.NomFitxer);
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    // The arc-node set is only read.
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_ARC], "rb", sizeof pet.Mode[SLOT_CONJUNT_ARC]);
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_NOD], "rb", sizeof pet.Mode[SLOT_CONJUNT_NOD]);
    if (ObreConjuntFitxersVector(c, e, &pet)) return UNEIX_POL_ERROR;
    TancaConjuntAlSortir tanca(c, &pet);
    const uint32_t np = e->NPoligons;
    if (!(c->Pol.Capcalera.flags & VEC_ESTRUCTURAT)) {
        MostraMissatgeError(FormataText("%s %s", FormataMissatge(7305).c_str(), FormataMissatge(509).c_str()).c_str());
        return UNEIX_POL_ERROR;
    }
    if (segon == UNEIX_POL_VEI && primer < np && e->Poligons && np == c->Pol.Capcalera.nElements) {
        const int t = TriaVeiFusio(c, e, primer, &segon);
        if (t) return t;
    }
    if (primer >= np || segon >= np || !e->Poligons || np != c->Pol.Capcalera.nElements) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return UNEIX_POL_ERROR;
    }
    if (primer == segon) {
        MostraMissatgeError(FormataText("%s 1 == %s 2", FormataMissatge(371).c_str(), FormataMissatge(371).c_str()).c_str());
        return UNEIX_POL_ERROR;
    }
    const uint32_t mn = std::min(primer, segon), mx = std::max(primer, segon);
    std::vector<ENTRADA_LLISTA_ARCS> l1, l2;
    if (!LlegeixLlistaFusio(c, e, primer, &l1) || !LlegeixLlistaFusio(c, e, segon, &l2)) return UNEIX_POL_ERROR;
    LlistesFusio f;
    if (const int r = FusionaLlistesPoligons(c, e, l1, l2, primer, segon, c->Pol.Capcalera.flags, e->Poligons[mn], e->Poligons[mx], opcions,
                                             agrupa_sense_comprovar, reordena, &f);
        r >= 0)
        return r;
    const std::vector<uint32_t> &comuns = f.comuns;
    const std::vector<ENTRADA_LLISTA_ARCS> &nova = f.nova;
    MesuresFusio &m = f.m;
    const bool agrupa = f.agrupa;
    // The polygon file: sides, records without the removed one, lists.
    std::vector<uint8_t> b, nou;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer, &b)) return UNEIX_POL_ERROR;
    const uint32_t n_arcs = c->Arc.Capcalera.nElements;
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n_arcs) {
        MostraMissatgeErrorId(20, c->Pol.NomFitxer);
        return UNEIX_POL_ERROR;
    }
    std::vector<COSTATS_ARC> costats(n_arcs);
    for (uint32_t a = 0; a < n_arcs; a++) {
        int32_t v[2] = {int32_t(libtop::U32(&b[MIDA_CAPCALERA_VECTOR + 8ull * a])), int32_t(libtop::U32(&b[MIDA_CAPCALERA_VECTOR + 8ull * a + 4]))};
        const bool comu = std::binary_search(comuns.begin(), comuns.end(), a);
        for (int32_t &x : v) {
            if (comu) x = -1;
            else if (x == int32_t(mx)) x = int32_t(mn);
            else if (x > int32_t(mx)) x--;
        }
        costats[a] = COSTATS_ARC{v[0], v[1]};
    }
    std::vector<REGISTRE_POLIGON> regs;
    std::vector<LLISTA_POL_NOVA> llistes;
    for (uint32_t q = 0; q < np; q++) {
        if (q == mx) continue;
        regs.push_back(q == mn ? m.reg : e->Poligons[q]);
        llistes.push_back(q == mn ? LLISTA_POL_NOVA{-1, nova.data(), uint32_t(nova.size())} : LLISTA_POL_NOVA{int64_t(q), nullptr, 0});
    }
    uint8_t flags = 0;
    if (!FlagsGrupsFusio(c, e, b, l1, l2, primer, segon, nova, uint32_t(regs.size()), &flags)) return UNEIX_POL_ERROR;
    if (!ComposaFitxerPolGiraPol(b, n_arcs, costats, &regs, llistes, flags, c->Pol.NomFitxer, &nou)) return UNEIX_POL_ERROR;
    if (!EscriuSencerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer, nou, &b) || !BuidaGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer)) return UNEIX_POL_ERROR;
    c->Pol.Capcalera.nElements = uint32_t(regs.size());
    c->Pol.Capcalera.flags = flags;
    if (!SubstitueixArrayGiraArc(&e->Poligons, regs)) return UNEIX_POL_ERROR;
    e->NPoligons = uint32_t(regs.size());
    m.reg = regs[mn];
    tanca.Ara();
    if (UneixTaulaPoligons(c, primer, segon, mx + 1 == np, m, nova, camp_clau, camp_suma, camp_suma2, n_registres, registres, projeccio != nullptr,
                           opcions))
        return UNEIX_POL_ERROR;
    if (ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, n_copies_pol, e)) return UNEIX_POL_ERROR;
    return agrupa ? UNEIX_POL_RES : UNEIX_POL_FET;
}

int UneixPoligonsFitxers(const char *pol, const char *arc, uint32_t primer, uint32_t segon, BDXP *taula_pol, uint32_t camp_clau,
                         uint32_t camp_suma, int32_t camp_suma2, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                         const void *projeccio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                         COPIA_REGISTRE_POLIGON **copies_pol, uint32_t *n_copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                         const uint8_t *opcions, uint8_t agrupa_sense_comprovar)
{
    if (!pol || !pol[0]) return UNEIX_POL_ERROR;
    if (!arc || !arc[0] || !e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return UNEIX_POL_ERROR;
    }
    // The merge changes the polygon file and table, worked on as copies that take their places as one; the
    // arc-node set and its table are only read, where they are.
    (void)taula_arcs;
    EdicioCapaGiraArc edicio(pol, arc);
    PoligonsGuardatsGiraPol guardats;
    if (!edicio.Prepara(EDICIO_POL | EDICIO_TAULA_POLIGONS) || !edicio.Acompanya(taula_pol) || !guardats.Guarda(e, pol, arc))
        return UNEIX_POL_ERROR;
    CopiesRegistresGiraArc copies_registres;
    std::vector<char *> &copies = copies_registres.v;
    if (n_registres && registres) {
        TaulaEdicioGiraArc o;
        if (!o.Obre(edicio.Pol(), nullptr) || !edicio.EsCopia(o.t) ||
            !CopiaImatgesRegistresGiraPol(registres, n_registres, o.t->BytesPerRegistre, &copies))
            return UNEIX_POL_ERROR;
    }
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), arc, nullptr);
    const uint32_t abans = e->NPoligons;
    const int r = UneixPoligonsConjunt(&c, primer, segon, nullptr, camp_clau, camp_suma, camp_suma2, nullptr, uint32_t(copies.size()),
                                       copies.empty() ? nullptr : copies.data(), projeccio, nullptr, nullptr, nullptr, nullptr, e, opcions,
                                       agrupa_sense_comprovar, 1);
    if (r == UNEIX_POL_ERROR) return r;
    // Nothing joined and nothing grouped: the layer stays as it is.
    if (r == UNEIX_POL_RES && e->NPoligons == abans) return r;
    if (edicio.Confirma(e)) return UNEIX_POL_ERROR;
    guardats.Fet();
    for (size_t i = 0; i < copies.size(); i++) std::swap(registres[i], copies[i]);
    if (ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, n_copies_pol, e)) return UNEIX_POL_ERROR;
    return r;
}

int UneixPoligons(const char *pol, const char *arc, uint32_t primer, uint32_t segon, BDXP *taula_pol, uint32_t camp_clau,
                  uint32_t camp_suma, int32_t camp_suma2, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                  const void *projeccio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                  COPIA_REGISTRE_POLIGON **copies_pol, uint32_t *n_copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(arc, false);
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_UNEIX_POLIGONS, pol);
        par.Cos.TaulaPoligons = taula_pol;
        par.Cos.TaulaArcs = taula_arcs;
        par.Cos.NCopiesArcs = n_copies_arcs;
        par.Cos.CopiesArcs = copies_arcs;
        par.Cos.CopiesPoligons = copies_pol;
        par.Cos.Valor3 = n_copies_pol ? *n_copies_pol : 0;
        par.Cos.Valor4 = camp_suma;
        par.Cos.NRegistres2 = n_registres;
        par.Cos.Registres2 = registres;
        par.Cos.Valor5 = primer;
        par.Cos.Valor6 = segon;
        par.Cos.Valor7 = camp_clau;
        par.Cos.Valor8Enter = uint32_t(camp_suma2);
        desat = DesaPasOperacio(&par, opcions);
    }
    const int r = UneixPoligonsFitxers(pol, arc, primer, segon, taula_pol, camp_clau, camp_suma, camp_suma2, taula_arcs, n_registres,
                                       registres, projeccio, copies_arcs, n_copies_arcs, copies_pol, n_copies_pol, e, opcions, 0);
    if (r != UNEIX_POL_FET && r != UNEIX_POL_RES) {
        if (desat) MarcaDarrerPasDescartat();
        return TractaErrorOperacio(opcions) ? UNEIX_POL_FET : UNEIX_POL_ERROR;
    }
    if (r == UNEIX_POL_RES && desat && !(opcions && (opcions[1] & OPCIO1_AGRUPA_SENSE_ARCS))) MarcaDarrerPasDescartat();
    return r;
}

namespace {

// Running totals of counts per polygon: the record at a position of the table found in log time.
struct ComptesFusio {
    std::vector<int64_t> a;
    explicit ComptesFusio(size_t n) : a(n + 1, 0) {}
    void Suma(size_t i, int64_t d)
    {
        for (i++; i < a.size(); i += i & (~i + 1)) a[i] += d;
    }
    // The index whose running total first passes k (k below the total), and k less the totals before it.
    std::pair<size_t, int64_t> Troba(int64_t k) const
    {
        size_t pos = 0, pas = 1;
        while (pas * 2 < a.size()) pas *= 2;
        for (; pas; pas /= 2)
            if (pos + pas < a.size() && a[pos + pas] <= k) {
                pos += pas;
                k -= a[pos];
            }
        return {pos, k};
    }
};

uint32_t AnellsExteriorsFusio(const std::vector<ENTRADA_LLISTA_ARCS> &l)
{
    uint32_t n = 0;
    for (const ENTRADA_LLISTA_ARCS &x : l)
        if ((x.flags & LLISTA_ARC_EXTERIOR) && (x.flags & LLISTA_ARC_TANCA_ANELL)) n++;
    return n;
}

} // namespace

int UneixPoligonsNoMarcatsConjunt(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, const uint32_t *camps_marca, uint32_t n_camps_marca,
                                  char marca, const void *projeccio, const uint8_t *opcions, uint8_t reordena)
{
    if (!c || !c->Pol.NomFitxer[0] || !e || !e->Poligons || (n_camps_marca && !camps_marca)) return 1;
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_ARC], "rb", sizeof pet.Mode[SLOT_CONJUNT_ARC]);
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_NOD], "rb", sizeof pet.Mode[SLOT_CONJUNT_NOD]);
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    TancaConjuntAlSortir tanca(c, &pet);
    const uint32_t np = e->NPoligons, n_arcs = c->Arc.Capcalera.nElements;
    const char *nom = c->Pol.NomFitxer;
    if (!(c->Pol.Capcalera.flags & VEC_ESTRUCTURAT) || np == 0 || np != c->Pol.Capcalera.nElements) return 1;
    AvisaCamps3DPoligons(nom);
    // The layer as it stands: sides (by the polygons' first numbers), lists and records.
    std::vector<uint8_t> b;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, nom, &b)) return 2;
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n_arcs) return 1;
    std::vector<int32_t> esq(n_arcs), dre(n_arcs);
    for (uint32_t a = 0; a < n_arcs; a++) {
        esq[a] = int32_t(libtop::U32(&b[MIDA_CAPCALERA_VECTOR + 8ull * a]));
        dre[a] = int32_t(libtop::U32(&b[MIDA_CAPCALERA_VECTOR + 8ull * a + 4]));
        for (int32_t v : {esq[a], dre[a]})
            if (v < -2 || (v >= 0 && uint32_t(v) >= np)) return 1;
    }
    std::vector<std::vector<ENTRADA_LLISTA_ARCS>> llistes(np);
    std::vector<REGISTRE_POLIGON> regs(e->Poligons, e->Poligons + np);
    for (uint32_t q = 0; q < np; q++) {
        if (regs[q].OffsetLlistaArcs + uint64_t(regs[q].N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS > b.size()) return 1;
        llistes[q].resize(regs[q].N_ARCS);
        for (uint32_t k = 0; k < regs[q].N_ARCS; k++)
            DescodificaEntradaLlistaArcs(&llistes[q][k], &b[regs[q].OffsetLlistaArcs + uint64_t(k) * MIDA_ENTRADA_LLISTA_ARCS]);
    }
    TaulaEdicioGiraArc o;
    if (!o.Obre(nom, nullptr)) return 2;
    BDXP *t = o.t;
    if (t->IdGrafic >= t->ncamps) return 1;
    uint32_t iv, iper, ipere, iarea, iareae, inarcs, inpol;
    if (DonaIndexsCampsPoligons(&o.bd, &iv, &iper, &ipere, &iarea, &iareae, &inarcs, &inpol)) return 1;
    if (!projeccio) ipere = iareae = t->ncamps;
    std::vector<double> llarg_e;
    if (ipere < t->ncamps && !LlargadesEl_lipsoidalsFusio(c, &llarg_e)) return 2;
    for (uint32_t k = 0; k < n_camps_marca; k++)
        if (camps_marca[k] >= t->ncamps) return 1;
    if (!o.ObreFitxer()) return 2;
    std::vector<std::string> tots;
    if (!o.Registres(&tots)) return 2;
    // Each polygon's records, in table order: the merges keep a table in ID_GRAFIC order in that order.
    std::vector<std::vector<std::string>> registres(np);
    int64_t anterior = 0;
    for (std::string &r : tots) {
        const int64_t id = o.Id(r);
        if (id < anterior || id >= int64_t(np)) return 1;
        anterior = id;
        registres[size_t(id)].push_back(std::move(r));
    }
    int64_t total = int64_t(tots.size());
    tots.clear();
    ComptesFusio n_reg(np);
    for (uint32_t q = 0; q < np; q++) n_reg.Suma(q, int64_t(registres[q].size()));
    // A merged polygon goes by the lower number of the two, as the merge numbers it.
    std::vector<uint32_t> pare(np);
    for (uint32_t q = 0; q < np; q++) pare[q] = q;
    const auto Arrel = [&pare](int32_t v) -> int32_t {
        if (v < 0) return v;
        uint32_t q = uint32_t(v);
        while (pare[q] != q) q = pare[q] = pare[pare[q]];
        return int32_t(q);
    };
    const auto costats = [&](uint32_t a, int32_t *l, int32_t *d) {
        *l = Arrel(esq[a]);
        *d = Arrel(dre[a]);
        return true;
    };
    std::vector<uint32_t> exteriors(np);
    uint32_t multiples = 0, vius = np;
    for (uint32_t q = 0; q < np; q++) {
        exteriors[q] = AnellsExteriorsFusio(llistes[q]);
        if (q && exteriors[q] > 1) multiples++;
    }
    std::vector<uint8_t> tocat(np, 0);
    uint8_t flags = c->Pol.Capcalera.flags;
    const CampsFusio camps{iv, iper, ipere, iarea, iareae, inarcs, inpol};
    // A value wider than its field widens the table as the merges one by one do: the file's records are all
    // written again at the end, those held here widen the same way (blanks before the old cell).
    const auto Eixampla = [&](uint32_t camp, bool real, double v) {
        if (camp >= t->ncamps) return true;
        const CAMP_BDXP &cp = t->Camp[camp];
        const size_t llarg = real ? FormataText("%.*f", int(cp.decimals), v).size() : std::to_string(uint64_t(v)).size();
        if (llarg <= cp.BytesPerCamp) return true;
        const uint32_t offset = cp.BytesAcumulats, abans = t->BytesPerRegistre;
        TancaFitxerBDXP(t, -1);
        const bool ok = real ? AsseguraAmpladaRealGiraPol(t, camp, v, 0, nullptr) : AsseguraAmpladaCamp(t, camp, uint32_t(v), 0, nullptr, nullptr, 0) != 0;
        if (!ok || !o.ObreFitxer()) return false;
        const uint32_t extra = t->BytesPerRegistre - abans;
        for (std::vector<std::string> &v_q : registres)
            for (std::string &x : v_q) x.insert(offset, extra, ' ');
        return true;
    };
    bool fet = false;
    // From the last record down; after a merge the same position is looked at again, as the records there
    // have moved.
    int64_t r = INT64_MAX;
    for (;;) {
        r = std::min<int64_t>(r, total - 1);
        int64_t p = -1;
        for (; r >= 1 && p < 0; r--) {
            const auto [q, k] = n_reg.Troba(r);
            const std::string &x = registres[q][size_t(k)];
            bool marcat = false;
            for (uint32_t m = 0; m < n_camps_marca && !marcat; m++) marcat = x[t->Camp[camps_marca[m]].BytesAcumulats] == marca;
            if (!marcat && q > 0) p = int64_t(q);
        }
        if (p < 0) break;
        const uint32_t primer = uint32_t(p);
        uint32_t segon = 0;
        const int tv = TriaVeiDeLlista(llistes[primer], primer, np, e, n_arcs, nom, costats, &segon);
        if (tv == UNEIX_POL_ERROR) return 2;
        if (tv == UNEIX_POL_RES) continue;
        const uint32_t mn = std::min(primer, segon), mx = std::max(primer, segon);
        LlistesFusio f;
        const int fr = FusionaLlistesPoligons(c, e, llistes[primer], llistes[segon], primer, segon, flags, regs[mn], regs[mx], opcions, 0,
                                              reordena, &f);
        if (fr == UNEIX_POL_ERROR) return 2;
        if (fr >= 0) continue;
        if (f.m.n_vertexs > UINT32_MAX) return 2;
        const double per_e = ipere < t->ncamps ? PerimetreEl_lipsoidalFusio(llarg_e, f.nova) : 0;
        const double areae = AreaEl_lipsoidalFusio(t, iareae, registres[mn], registres[mx]);
        if (!Eixampla(iv, false, double(f.m.n_vertexs)) || !Eixampla(inarcs, false, f.m.reg.N_ARCS) ||
            !Eixampla(inpol, false, f.m.reg.N_POLIG) || !Eixampla(iper, true, f.m.reg.PERIMETRE) || !Eixampla(iarea, true, f.m.reg.AREA) ||
            !Eixampla(ipere, true, per_e) || !Eixampla(iareae, true, areae))
            return 2;
        std::vector<std::string> finals =
            RegistresFusio(o, camps, registres[primer], registres[segon], primer, segon, f.m, per_e, areae, t->ncamps, t->ncamps, -1, opcions);
        for (uint32_t a : f.comuns) esq[a] = dre[a] = -1;
        pare[mx] = mn;
        for (uint32_t q : {mn, mx})
            if (q && exteriors[q] > 1) multiples--;
        exteriors[mn] = AnellsExteriorsFusio(f.nova);
        exteriors[mx] = 0;
        if (mn && exteriors[mn] > 1) multiples++;
        vius--;
        flags = uint8_t(flags & ~(VEC_POL_GRUPS | VEC_POL_0_AMB_EXTERIOR));
        if (vius >= 2) {
            if (multiples) flags |= VEC_POL_GRUPS;
            if (exteriors[0]) flags |= VEC_POL_0_AMB_EXTERIOR;
        }
        llistes[mn] = std::move(f.nova);
        std::vector<ENTRADA_LLISTA_ARCS>().swap(llistes[mx]);
        regs[mn] = f.m.reg;
        const int64_t abans_mn = int64_t(registres[mn].size()), abans_mx = int64_t(registres[mx].size());
        n_reg.Suma(mn, int64_t(finals.size()) - abans_mn);
        n_reg.Suma(mx, -abans_mx);
        total += int64_t(finals.size()) - abans_mn - abans_mx;
        registres[mn] = std::move(finals);
        std::vector<std::string>().swap(registres[mx]);
        tocat[mn] = 1;
        fet = true;
        r++;
    }
    if (!fet) return 0;
    // Written once: the polygons that are left numbered in order, their sides and records after them.
    std::vector<uint32_t> nou_num(np, UINT32_MAX);
    uint32_t m = 0;
    for (uint32_t q = 0; q < np; q++)
        if (pare[q] == q) nou_num[q] = m++;
    std::vector<COSTATS_ARC> cs(n_arcs);
    for (uint32_t a = 0; a < n_arcs; a++) {
        const int32_t l = Arrel(esq[a]), d = Arrel(dre[a]);
        cs[a] = COSTATS_ARC{l < 0 ? l : int32_t(nou_num[uint32_t(l)]), d < 0 ? d : int32_t(nou_num[uint32_t(d)])};
    }
    std::vector<REGISTRE_POLIGON> regs_nous;
    std::vector<LLISTA_POL_NOVA> llistes_noves;
    std::vector<std::string> taula;
    for (uint32_t q = 0; q < np; q++) {
        if (pare[q] != q) continue;
        regs_nous.push_back(regs[q]);
        llistes_noves.push_back(tocat[q] ? LLISTA_POL_NOVA{-1, llistes[q].data(), uint32_t(llistes[q].size())} : LLISTA_POL_NOVA{int64_t(q), nullptr, 0});
        for (std::string &x : registres[q]) {
            if (tocat[q] || nou_num[q] != q) o.PosaEnter(x, t->IdGrafic, nou_num[q]);
            taula.push_back(std::move(x));
        }
    }
    std::vector<uint8_t> nou;
    if (!ComposaFitxerPolGiraPol(b, n_arcs, cs, &regs_nous, llistes_noves, flags, nom, &nou)) return 2;
    if (!EscriuSencerGiraArc(c->Pol.Fitxer, nom, nou, &b) || !BuidaGiraArc(c->Pol.Fitxer, nom)) return 2;
    c->Pol.Capcalera.nElements = m;
    c->Pol.Capcalera.flags = flags;
    if (!SubstitueixArrayGiraArc(&e->Poligons, regs_nous)) return 2;
    e->NPoligons = m;
    return ReescriuRegistresGiraArc(t, taula) && BuidaGiraArc(t->pfBD, t->NomFitxer) ? 0 : 2;
}
