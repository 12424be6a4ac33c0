// Deleting an arc that bounds no polygon: its record, vertices and Z values leave the arc file, its end
// nodes lose it (a node left without arcs goes), every higher arc and node number moves down by one in the
// files, the tables, the polygon file's lists and the caller's node list, and, when asked, the arcs of the
// nodes left with two are joined.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "vector/LibTop_bytes.h"

namespace {

// The polygon file with arc a's side record taken out and every higher arc number in the lists lowered.
bool EsborraArcPoligonsEsborra(CONJUNT_FITXERS_VECTOR *c, uint32_t a, uint32_t n_arcs, ESTRUCTURA_TOPOLOGICA *e)
{
    const char *nom = c->Pol.NomFitxer;
    std::vector<uint8_t> b;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, nom, &b)) return false;
    const uint32_t p = c->Pol.Capcalera.nElements;
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n_arcs;
    if (b.size() < inici + uint64_t(MIDA_REGISTRE_POLIGON) * p) {
        MostraMissatgeErrorId(20, nom);
        return false;
    }
    std::vector<uint8_t> nou(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    nou.insert(nou.end(), b.begin() + MIDA_CAPCALERA_VECTOR, b.begin() + MIDA_CAPCALERA_VECTOR + 8ll * a);
    nou.insert(nou.end(), b.begin() + MIDA_CAPCALERA_VECTOR + 8ll * (a + 1), b.begin() + int64_t(inici));
    const size_t inici_nou = nou.size();
    nou.resize(inici_nou + size_t(MIDA_REGISTRE_POLIGON) * p, 0);
    nou.resize((nou.size() + 7) / 8 * 8, 0);
    for (uint32_t q = 0; q < p; q++) {
        const uint8_t *r = &b[inici + size_t(MIDA_REGISTRE_POLIGON) * q];
        uint32_t n = libtop::U32(r + 32);
        int32_t exterior = int32_t(libtop::U32(r + 36));
        const uint32_t off = libtop::U32(r + 44);
        if (uint64_t(off) + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * n > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return false;
        }
        std::vector<uint8_t> r2(r, r + MIDA_REGISTRE_POLIGON);
        const uint32_t nou_off = uint32_t(nou.size());
        uint32_t escrites = 0;
        for (uint32_t i = 0; i < n; i++) {
            ENTRADA_LLISTA_ARCS x;
            DescodificaEntradaLlistaArcs(&x, &b[off + size_t(MIDA_ENTRADA_LLISTA_ARCS) * i]);
            if (x.arc == a) {
                if ((x.flags & LLISTA_ARC_EXTERIOR) && exterior > 0) exterior--;
                continue;
            }
            if (x.arc > a) x.arc--;
            nou.resize(nou.size() + MIDA_ENTRADA_LLISTA_ARCS);
            CodificaEntradaLlistaArcs(&nou[nou.size() - MIDA_ENTRADA_LLISTA_ARCS], &x);
            escrites++;
        }
        n = escrites;
        nou.resize((nou.size() + 7) / 8 * 8, 0);
        libtop::PosaU32(&r2[32], n);
        libtop::PosaU32(&r2[36], uint32_t(exterior));
        libtop::PosaU32(&r2[44], nou_off);
        memcpy(&nou[inici_nou + size_t(MIDA_REGISTRE_POLIGON) * q], r2.data(), r2.size());
        if (e && e->Poligons && q < e->NPoligons) {
            e->Poligons[q].N_ARCS = n;
            e->Poligons[q].NArcsExterior = exterior;
            e->Poligons[q].OffsetLlistaArcs = nou_off;
        }
    }
    return EscriuSencerGiraArc(c->Pol.Fitxer, nom, nou);
}

} // namespace

int EsborraArcConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, BDXP *taula_pol, BDXP *taula_arcs,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                      COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions,
                      LLISTA_ENTERS *nodes, uint8_t comprova)
{
    if (!e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return ESBORRA_ARC_ERROR;
    }
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    if (ObreConjuntFitxersVector(c, e, &p)) return ESBORRA_ARC_ERROR;
    struct Tanca {
        CONJUNT_FITXERS_VECTOR *c;
        PETICIO_OBERTURA *p;
        ~Tanca() { TancaConjuntFitxersVector(c, p); }
    } tanca{c, &p};
    const bool amb_pol = c->TePoligons && c->Pol.NomFitxer[0] && c->Pol.Fitxer;
    CapaArcsGiraArc k;
    if (!LlegeixArcsCapaGiraArc(c, &k) || !LlegeixNodesCapaGiraArc(c, &k)) return ESBORRA_ARC_ERROR;
    const uint32_t n = uint32_t(k.arcs.size());
    if (a >= n) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return ESBORRA_ARC_ERROR;
    }
    if (amb_pol && comprova) {
        const uint8_t f = c->Pol.Capcalera.flags;
        if ((f & VEC_POL_GRUPS) && !(f & VEC_ESTRUCTURAT)) {
            MostraMissatgeErrorId(7305);
            return ESBORRA_ARC_ERROR;
        }
        uint8_t s[8];
        if (!LlegeixAGiraArc(c->Pol.Fitxer, MIDA_CAPCALERA_VECTOR + 8ull * a, s, 8, c->Pol.NomFitxer)) return ESBORRA_ARC_ERROR;
        const int32_t e1 = int32_t(libtop::U32(s)), e2 = int32_t(libtop::U32(s + 4));
        const bool lliure = (f & VEC_ESTRUCTURAT) ? (e1 == -1 || e1 == -2) && (e2 == -1 || e2 == -2) : e1 == -1 && e2 == -1;
        if (!lliure) {
            MostraMissatgeErrorId(7148);
            return ESBORRA_ARC_REFUSAT;
        }
    }
    // Nodes: the arc out of its ends' lists, their types anew, the nodes left empty out.
    const uint32_t ini = k.arcs[a].NODE_INI, fi = k.arcs[a].NODE_FI;
    const uint32_t m = uint32_t(k.nodes.size());
    std::vector<uint32_t> canviats;
    for (uint32_t j : {ini, fi}) {
        std::vector<uint32_t> &l = k.llistes[j];
        if (std::find(l.begin(), l.end(), a) == l.end()) {
            if (std::find(canviats.begin(), canviats.end(), j) != canviats.end()) continue;
            MostraMissatgeErrorId(128, c->Nod.NomFitxer);
            return ESBORRA_ARC_ERROR;
        }
        l.erase(std::remove(l.begin(), l.end(), a), l.end());
        canviats.push_back(j);
    }
    auto Tancat = [&](uint32_t x) { return k.arcs[x].NODE_INI == k.arcs[x].NODE_FI; };
    for (uint32_t j : canviats) {
        const std::vector<uint32_t> &l = k.llistes[j];
        if (l.size() == 1) k.nodes[j].TIPUS_NODE = Tancat(l[0]) ? NODE_ANELL : NODE_FINAL;
        else if (l.size() == 2) k.nodes[j].TIPUS_NODE = Tancat(l[0]) || Tancat(l[1]) ? NODE_TIPIC : NODE_LINIA;
    }
    std::vector<uint32_t> trets; // removed nodes, ascending
    for (uint32_t j : canviats)
        if (k.llistes[j].empty()) trets.push_back(j);
    std::sort(trets.begin(), trets.end());
    auto NouNode = [&](uint32_t j) { return j - uint32_t(std::lower_bound(trets.begin(), trets.end(), j) - trets.begin()); };
    // The arc out, the numbers renumbered.
    k.arcs.erase(k.arcs.begin() + a);
    k.vertexs.erase(k.vertexs.begin() + a);
    if (!k.rz.empty()) {
        k.rz.erase(k.rz.begin() + a);
        k.z.erase(k.z.begin() + a);
    }
    for (REGISTRE_ARC &r : k.arcs) {
        r.NODE_INI = NouNode(r.NODE_INI);
        r.NODE_FI = NouNode(r.NODE_FI);
    }
    for (std::vector<uint32_t> &l : k.llistes)
        for (uint32_t &x : l)
            if (x > a) x--;
    for (size_t i = trets.size(); i-- > 0;) {
        k.nodes.erase(k.nodes.begin() + trets[i]);
        k.llistes.erase(k.llistes.begin() + trets[i]);
    }
    if (!EscriuArcsCapaGiraArc(c, &k) || !EscriuNodesCapaGiraArc(c, &k)) return ESBORRA_ARC_ERROR;
    if (amb_pol && !EsborraArcPoligonsEsborra(c, a, n, e)) return ESBORRA_ARC_ERROR;
    if (!PosaEstructuraCapaGiraArc(e, k, true, true)) return ESBORRA_ARC_ERROR;
    // Tables: the arc's records out, every record's node numbers those of its arc; the nodes' likewise.
    {
        TaulaEdicioGiraArc o;
        if (!o.Obre(c->Arc.NomFitxer, taula_arcs)) return ESBORRA_ARC_ERROR;
        uint32_t iv, ni, nf, la;
        if (DonaIndexsCampsArcs(&o.bd, &iv, &ni, &nf, &la, nullptr)) return ESBORRA_ARC_ERROR;
        if (!o.ObreFitxer() || !EsborraRegistresElementGiraArc(&o, a)) return ESBORRA_ARC_ERROR;
        if (!trets.empty() && (ni < o.t->ncamps || nf < o.t->ncamps)) {
            std::vector<std::string> r;
            if (!o.Registres(&r)) return ESBORRA_ARC_ERROR;
            for (std::string &x : r) {
                const int64_t id = o.Id(x);
                if (id < 0 || uint64_t(id) >= k.arcs.size()) continue; // a record of no arc keeps its fields
                o.PosaEnter(x, ni, k.arcs[size_t(id)].NODE_INI);
                o.PosaEnter(x, nf, k.arcs[size_t(id)].NODE_FI);
            }
            if (!ReescriuRegistresGiraArc(o.t, r)) return ESBORRA_ARC_ERROR;
        }
    }
    {
        TaulaEdicioGiraArc o;
        if (!ObreTaulaNodesGiraArc(c->Arc.NomFitxer, &o)) return ESBORRA_ARC_ERROR;
        uint32_t arcs_a_nod, tipus;
        if (DonaIndexsCampsNodes(o.t, &arcs_a_nod, &tipus) || !o.ObreFitxer()) return ESBORRA_ARC_ERROR;
        for (size_t i = trets.size(); i-- > 0;)
            if (!EsborraRegistresElementGiraArc(&o, trets[i])) return ESBORRA_ARC_ERROR;
        std::vector<std::string> r;
        if (!o.Registres(&r)) return ESBORRA_ARC_ERROR;
        for (std::string &x : r) {
            const int64_t id = o.Id(x);
            if (id < 0 || uint64_t(id) >= k.nodes.size()) continue;
            o.PosaEnter(x, arcs_a_nod, k.nodes[size_t(id)].ARCS_A_NOD);
            o.PosaEnter(x, tipus, k.nodes[size_t(id)].TIPUS_NODE);
        }
        if (!ReescriuRegistresGiraArc(o.t, r)) return ESBORRA_ARC_ERROR;
    }
    if (nodes) {
        LLISTA_ENTERS nova;
        InicialitzaLlistaEnters(&nova);
        for (uint32_t i = 0; i < nodes->NValors; i++) {
            const uint32_t j = nodes->Valors[i];
            if (std::binary_search(trets.begin(), trets.end(), j)) continue;
            if (AfegeixEnterLlistaEnters(&nova, NouNode(j))) {
                AlliberaLlistaEnters(&nova);
                return ESBORRA_ARC_ERROR;
            }
        }
        AlliberaLlistaEnters(nodes);
        *nodes = nova;
    }
    if (opcions && (opcions[0] & OPCIO0_UNEIX_PSEUDONODES)) {
        LLISTA_ENTERS l;
        InicialitzaLlistaEnters(&l);
        int r = 0;
        for (uint32_t j : {ini, fi})
            if (!std::binary_search(trets.begin(), trets.end(), j) && k.nodes[NouNode(j)].TIPUS_NODE == NODE_LINIA &&
                AfegeixEnterLlistaEnters(&l, NouNode(j)))
                r = 1;
        if (!r) r = UneixArcsPerPseudonodes(c, taula_pol, taula_arcs, transformacio, nullptr, nullptr, copies_pol, e, &l, opcions, 0);
        AlliberaLlistaEnters(&l);
        if (r) return ESBORRA_ARC_ERROR;
    }
    (void)m;
    if (ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, amb_pol ? copies_pol : nullptr, nullptr, e))
        return ESBORRA_ARC_COPIES_VELLES;
    return ESBORRA_ARC_FET;
}

int EsborraArcFitxers(const char *pol, const char *arc, uint32_t a, BDXP *taula_pol, BDXP *taula_arcs,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                      COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions,
                      LLISTA_ENTERS *nodes, uint8_t comprova)
{
    EdicioCapaGiraArc edicio(pol, arc);
    if (!edicio.Prepara(EDICIO_ARC | EDICIO_NOD | EDICIO_TAULA_ARCS | EDICIO_TAULA_NODES | EDICIO_POL | EDICIO_TAULA_POLIGONS) ||
        !edicio.Acompanya(taula_arcs) || !edicio.Acompanya(taula_pol) || !edicio.GuardaEstructura(e) ||
        !edicio.TaulesSonCopies(pol && *pol))
        return ESBORRA_ARC_ERROR;
    ESTRUCTURA_TOPOLOGICA *es = edicio.Estructura(e);
    if (!es) return ESBORRA_ARC_ERROR;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    // The caller's node list follows only once the edit is made.
    LLISTA_ENTERS copia_nodes;
    InicialitzaLlistaEnters(&copia_nodes);
    struct AlliberaNodes {
        LLISTA_ENTERS *l;
        ~AlliberaNodes() { AlliberaLlistaEnters(l); }
    } allibera_nodes{&copia_nodes};
    for (uint32_t i = 0; nodes && i < nodes->NValors; i++)
        if (AfegeixEnterLlistaEnters(&copia_nodes, nodes->Valors[i])) return ESBORRA_ARC_ERROR;
    const int r = EsborraArcConjunt(&c, a, nullptr, nullptr, transformacio, nullptr, nullptr, nullptr, es, opcions,
                                    nodes ? &copia_nodes : nullptr, comprova);
    if (r != ESBORRA_ARC_FET && r != ESBORRA_ARC_COPIES_VELLES) return r;
    if (edicio.Confirma()) return ESBORRA_ARC_ERROR;
    if (nodes) std::swap(*nodes, copia_nodes);
    if (ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, nullptr, e)) return ESBORRA_ARC_COPIES_VELLES;
    return ESBORRA_ARC_FET;
}

int EsborraArc(const char *pol, const char *arc, uint32_t a, BDXP *taula_pol, BDXP *taula_arcs,
               const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
               COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    bool desat = false;
    if (CalDesarPasDesfer(opcions)) {
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_ESBORRA_ARC, pol);
        par.Cos.Element = a;
        par.Cos.TaulaArcs = taula_arcs;
        par.Cos.TaulaPoligons = taula_pol;
        par.Cos.NCopiesArcs = n_copies_arcs;
        par.Cos.CopiesArcs = copies_arcs;
        par.Cos.CopiesPoligons = copies_pol;
        desat = DesaPasOperacio(&par, opcions);
    }
    const int r = EsborraArcFitxers(pol, arc, a, taula_pol, taula_arcs, transformacio, copies_arcs, n_copies_arcs, copies_pol, e,
                                    opcions, nullptr, 1);
    if (r == ESBORRA_ARC_ERROR || r == ESBORRA_ARC_REFUSAT) {
        if (desat) MarcaDarrerPasDescartat();
        if (r == ESBORRA_ARC_ERROR) return TractaErrorOperacio(opcions) ? ESBORRA_ARC_FET : ESBORRA_ARC_ERROR;
    }
    return r;
}
