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
#include "geometry/elements_vector_bytes.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"

namespace {

// The polygon file with arc a's side record taken out and every higher arc number in the lists lowered.
bool EsborraArcPoligonsEsborra(CONJUNT_FITXERS_VECTOR *c, uint32_t a, uint32_t n_arcs, ESTRUCTURA_TOPOLOGICA *e)
{
    const char *nom = c->Pol.NomFitxer;
    std::vector<uint8_t> b;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, nom, &b)) return false;
    const uint32_t p = c->Pol.Capcalera.nElements;
    // Side records come straight after the header, one per arc, and the polygon records follow
    // them. The count n_arcs is therefore the one from before the deletion, as the polygon file
    // still has a's side record.
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n_arcs;
    if (b.size() < inici + uint64_t(MIDA_REGISTRE_POLIGON) * p) {
        MostraMissatgeErrorId(20, nom);
        return false;
    }
    std::vector<uint8_t> nou(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    // The 8 bytes of a are stepped over. With a = 2 of 5 arcs, bytes 0 to 15 and 24 to 39 behind
    // the header are kept, so arc 3 now stands at place 2.
    nou.insert(nou.end(), b.begin() + MIDA_CAPCALERA_VECTOR, b.begin() + MIDA_CAPCALERA_VECTOR + 8ll * a);
    nou.insert(nou.end(), b.begin() + MIDA_CAPCALERA_VECTOR + 8ll * (a + 1), b.begin() + int64_t(inici));
    const size_t inici_nou = nou.size();
    // Room for the polygon records is set aside first and filled at the end of each turn of the
    // loop, because a record needs the offset of its list and that is known only when the list is
    // laid down.
    nou.resize(inici_nou + size_t(MIDA_REGISTRE_POLIGON) * p, 0);
    // Rounded up to a multiple of 8, so that a size of 52 becomes 56 and the first list starts
    // aligned.
    nou.resize((nou.size() + 7) / 8 * 8, 0);
    for (uint32_t q = 0; q < p; q++) {
        const uint8_t *r = &b[inici + size_t(MIDA_REGISTRE_POLIGON) * q];
        uint32_t n = libtop::U32(r + 32);
        int32_t exterior = int32_t(libtop::U32(r + 36));
        const uint32_t off = libtop::U32(r + 44);
        // Worked out in 64 bits, so that a large offset or count read from a damaged file cannot
        // wrap round and pass the test.
        if (uint64_t(off) + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * n > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return false;
        }
        // A copy of the whole record: the bytes other than the three fields set below go over
        // unchanged.
        std::vector<uint8_t> r2(r, r + MIDA_REGISTRE_POLIGON);
        const uint32_t nou_off = uint32_t(nou.size());
        uint32_t escrites = 0;
        for (uint32_t i = 0; i < n; i++) {
            ENTRADA_LLISTA_ARCS x;
            DescodificaEntradaLlistaArcs(&x, &b[off + size_t(MIDA_ENTRADA_LLISTA_ARCS) * i]);
            // An entry of a is dropped, and if it was flagged as exterior the polygon's exterior
            // count falls with it, though not below zero.
            if (x.arc == a) {
                if ((x.flags & LLISTA_ARC_EXTERIOR) && exterior > 0) exterior--;
                continue;
            }
            if (x.arc > a) x.arc--;
            nou.resize(nou.size() + MIDA_ENTRADA_LLISTA_ARCS);
            // The address is taken after the resize, which may have moved the buffer. For the same
            // reason the polygon records are reached by index and not through a kept pointer.
            CodificaEntradaLlistaArcs(&nou[nou.size() - MIDA_ENTRADA_LLISTA_ARCS], &x);
            escrites++;
        }
        n = escrites;
        nou.resize((nou.size() + 7) / 8 * 8, 0);
        libtop::PosaU32(&r2[32], n);
        libtop::PosaU32(&r2[36], uint32_t(exterior));
        libtop::PosaU32(&r2[44], nou_off);
        memcpy(&nou[inici_nou + size_t(MIDA_REGISTRE_POLIGON) * q], r2.data(), r2.size());
        // The structure, when there is one, gets the same count and offset as the file, since a
        // list is later found through them.
        if (e && e->Poligons && q < e->NPoligons) {
            e->Poligons[q].N_ARCS = n;
            e->Poligons[q].NArcsExterior = exterior;
            e->Poligons[q].OffsetLlistaArcs = nou_off;
        }
    }
    return EscriuSencerGiraArc(c->Pol.Fitxer, nom, nou, &b);
}

// The set opened for one step: the files of the slots asked (all by default), closed again on leaving.
struct PasEsborraGiraArc {
    CONJUNT_FITXERS_VECTOR *c;
    // Kept for the whole life of the object, because closing takes the same request as opening.
    PETICIO_OBERTURA p;
    bool obert = false;
    PasEsborraGiraArc(CONJUNT_FITXERS_VECTOR *conjunt, const ESTRUCTURA_TOPOLOGICA *e, int slot) : c(conjunt)
    {
        InicialitzaPeticioObertura(&p);
        // A negative slot keeps the default request. Any other turns on that one of the four and
        // turns off the rest: slot 2 gives 0, 0, 1, 0.
        if (slot >= 0)
            for (int i = 0; i < 4; i++) p.Obre[i] = i == slot ? 1 : 0;
        obert = ObreConjuntFitxersVector(c, e, &p) == 0;
    }
    ~PasEsborraGiraArc()
    {
        // Closed only if the opening succeeded, on whatever path the block is left.
        if (obert) TancaConjuntFitxersVector(c, &p);
    }
    // No copies: two objects would close the same set twice.
    PasEsborraGiraArc(const PasEsborraGiraArc &) = delete;
    PasEsborraGiraArc &operator=(const PasEsborraGiraArc &) = delete;
};

// Returns false so that it can end a bool function. The int functions write it before a comma and
// 1, which shows the message and returns 1.
bool ErrorInternEsborraGiraArc(long linia)
{
    MostraMissatgeErrorId(486, linia, MODUL_GIRAARC);
    return false;
}

} // namespace

// Takes node k out of the node file, the structure and the node table, and returns 0 when all went
// well. The arcs still carry the old node numbers afterwards, so RenumeraNodesArcs has to follow
// with the same k.
int EsborraNode(CONJUNT_FITXERS_VECTOR *c, uint32_t k, ESTRUCTURA_TOPOLOGICA *e)
{
    {
        // The inner block closes the node file before the table step below begins.
        PasEsborraGiraArc pas(c, e, SLOT_CONJUNT_NOD);
        if (!pas.obert) return 1;
        CapaArcsGiraArc m;
        if (!LlegeixNodesCapaGiraArc(c, &m)) return 1;
        if (k >= m.nodes.size()) return ErrorInternEsborraGiraArc(__LINE__), 1;
        m.TreuNode(k);
        // The last two arguments are false, true in the node steps and true, false in the arc
        // steps, according to which part of the model was read.
        if (!EscriuNodesCapaGiraArc(c, &m) || !PosaEstructuraCapaGiraArc(e, m, false, true)) return 1;
    }
    TaulaEdicioGiraArc o;
    if (!ObreTaulaNodesGiraArc(c->Arc.NomFitxer, &o) || !o.ObreFitxer() || !EsborraRegistresElementGiraArc(&o, k)) return 1;
    return 0;
}

// Brings the arcs' end nodes into line after node k has gone: in the arc file, in the structure
// and in the two node fields of the arc table.
int RenumeraNodesArcs(CONJUNT_FITXERS_VECTOR *c, uint32_t k, BDXP *taula_arcs, ESTRUCTURA_TOPOLOGICA *e)
{
    CapaArcsGiraArc m;
    {
        PasEsborraGiraArc pas(c, e, SLOT_CONJUNT_ARC);
        if (!pas.obert || !LlegeixArcsCapaGiraArc(c, &m)) return 1;
        for (REGISTRE_ARC &r : m.arcs) {
            // With k = 3, an end at node 5 becomes 4 and one at node 2 stays. An end equal to k is
            // left alone: EsborraArcConjunt removes a node only when the arc being deleted is its
            // sole arc, and that record goes soon after.
            if (r.NODE_INI > k) r.NODE_INI--;
            if (r.NODE_FI > k) r.NODE_FI--;
        }
        if (!EscriuArcsCapaGiraArc(c, &m) || !PosaEstructuraCapaGiraArc(e, m, true, false)) return 1;
    }
    TaulaEdicioGiraArc o;
    if (!o.Obre(c->Arc.NomFitxer, taula_arcs)) return 1;
    uint32_t iv, ni, nf, la;
    if (DonaIndexsCampsArcs(&o.bd, &iv, &ni, &nf, &la, nullptr)) return 1;
    // An index not below the field count means the table lacks that field. Without either field
    // there is nothing to rewrite, and that counts as success.
    if (ni >= o.t->ncamps && nf >= o.t->ncamps) return 0;
    std::vector<std::string> r;
    if (!o.ObreFitxer() || !o.Registres(&r)) return 1;
    for (std::string &x : r) {
        const int64_t id = o.Id(x);
        if (id < 0 || uint64_t(id) >= m.arcs.size()) continue; // a record of no arc keeps its fields
        // The number is copied from the arc file instead of being lowered in the table, so the
        // record ends up equal to the file whatever it held before.
        o.PosaEnter(x, ni, m.arcs[size_t(id)].NODE_INI);
        o.PosaEnter(x, nf, m.arcs[size_t(id)].NODE_FI);
    }
    return ReescriuRegistresGiraArc(o.t, r) ? 0 : 1;
}

// Takes arc a off the list of node k, which stays because it has other arcs, and sets its type
// again from what is left. It needs the arc numbers from before the deletion, since it looks them
// up in e->Arcs, so it runs ahead of RenumeraArcsNodes and EsborraRegistreArc.
int TreuArcDeNode(CONJUNT_FITXERS_VECTOR *c, uint32_t k, uint32_t a, ESTRUCTURA_TOPOLOGICA *e)
{
    CapaArcsGiraArc m;
    {
        PasEsborraGiraArc pas(c, e, SLOT_CONJUNT_NOD);
        if (!pas.obert || !LlegeixNodesCapaGiraArc(c, &m)) return 1;
        if (k >= m.nodes.size()) return ErrorInternEsborraGiraArc(__LINE__), 1;
        std::vector<uint32_t> l = m.Llista(k);
        if (std::find(l.begin(), l.end(), a) == l.end()) {
            MostraMissatgeErrorId(128, c->Nod.NomFitxer);
            return 1;
        }
        // A closed arc stands twice in its node's list: both go.
        l.erase(std::remove(l.begin(), l.end(), a), l.end());
        // Each number is checked before Tancat uses it as an index into the structure's arcs.
        for (uint32_t x : l)
            if (x >= e->NArcs) return ErrorInternEsborraGiraArc(__LINE__), 1;
        auto Tancat = [&](uint32_t x) { return e->Arcs[x].NODE_INI == e->Arcs[x].NODE_FI; };
        // One open arc left makes the node NODE_FINAL. Two entries of open arcs make it
        // NODE_LINIA, the type EsborraArcConjunt looks for when it joins arcs. With three entries
        // or more the type stays as it was.
        if (l.size() == 1) m.nodes[k].TIPUS_NODE = Tancat(l[0]) ? NODE_ANELL : NODE_FINAL;
        else if (l.size() == 2) m.nodes[k].TIPUS_NODE = Tancat(l[0]) || Tancat(l[1]) ? NODE_TIPIC : NODE_LINIA;
        if (!m.PosaLlista(k, l, c->Nod.NomFitxer) || !EscriuNodesCapaGiraArc(c, &m) || !PosaEstructuraCapaGiraArc(e, m, false, true)) return 1;
    }
    TaulaEdicioGiraArc o;
    if (!ObreTaulaNodesGiraArc(c->Arc.NomFitxer, &o)) return 1;
    uint32_t arcs_a_nod, tipus;
    std::vector<std::string> r;
    if (DonaIndexsCampsNodes(o.t, &arcs_a_nod, &tipus) || !o.ObreFitxer() || !o.Registres(&r)) return 1;
    // The loop does not stop at the first match, as a node may have several records in the table.
    for (std::string &x : r)
        if (o.Id(x) == int64_t(k)) {
            o.PosaEnter(x, arcs_a_nod, m.nodes[k].ARCS_A_NOD);
            o.PosaEnter(x, tipus, m.nodes[k].TIPUS_NODE);
        }
    return ReescriuRegistresGiraArc(o.t, r) ? 0 : 1;
}

// Lowers the arc numbers above a in the node lists. By the time it is called, a itself has been
// taken out of its end nodes.
int RenumeraArcsNodes(CONJUNT_FITXERS_VECTOR *c, uint32_t a, ESTRUCTURA_TOPOLOGICA *e)
{
    if (e && e->NNodes == 0) return 0;
    PasEsborraGiraArc pas(c, e, SLOT_CONJUNT_NOD);
    CapaArcsGiraArc m;
    if (!pas.obert || !LlegeixNodesCapaGiraArc(c, &m)) return 1;
    // False from the lowering ends the step as a success with nothing written.
    if (!RebaixaArcsLlistesCapaGiraArc(&m, a)) return 0;
    return EscriuNodesCapaGiraArc(c, &m) && PosaEstructuraCapaGiraArc(e, m, false, true) ? 0 : 1;
}

// Deletes the arc's record from the arc file and the structure, then its records from the arc
// table. The table is opened only after the inner block has closed the files.
int EsborraRegistreArc(CONJUNT_FITXERS_VECTOR *c, uint32_t a, BDXP *taula_arcs, ESTRUCTURA_TOPOLOGICA *e)
{
    {
        PasEsborraGiraArc pas(c, e, SLOT_CONJUNT_ARC);
        CapaArcsGiraArc m;
        if (!pas.obert || !LlegeixArcsCapaGiraArc(c, &m)) return 1;
        if (a >= m.arcs.size()) {
            MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
            return 1;
        }
        m.TreuArc(a);
        if (!EscriuArcsCapaGiraArc(c, &m) || !PosaEstructuraCapaGiraArc(e, m, true, false)) return 1;
    }
    TaulaEdicioGiraArc o;
    if (!o.Obre(c->Arc.NomFitxer, taula_arcs)) return 1;
    uint32_t iv, ni, nf, la;
    if (DonaIndexsCampsArcs(&o.bd, &iv, &ni, &nf, &la, nullptr)) return 1;
    return o.ObreFitxer() && EsborraRegistresElementGiraArc(&o, a) ? 0 : 1;
}

int TreuArcDePoligons(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, uint32_t a)
{
    PasEsborraGiraArc pas(c, e, -1);
    if (!pas.obert) return 1;
    if (!c->TePoligons || !c->Pol.Fitxer) return 0;
    // The arc file has already lost the arc: the polygon file still holds one side record more.
    const uint32_t n = c->Arc.Capcalera.nElements + 1;
    // With 9 arcs left in the arc file n is 10, so a may be anything from 0 to 9, the old last arc
    // included.
    if (a >= n) return ErrorInternEsborraGiraArc(__LINE__), 1;
    return EsborraArcPoligonsEsborra(c, a, n, e) ? 0 : 1;
}

// The order of the steps matters: the checks first, then the end nodes while the arc numbers are
// still the old ones, then the arc numbers in the node lists, the arc's record, the polygon file,
// the caller's list and last the joining. A refusal comes before anything is changed.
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
    TancaConjuntAlSortir tanca(c, &p);
    const bool amb_pol = c->TePoligons && c->Pol.NomFitxer[0] && c->Pol.Fitxer;
    // The state before the edit. It is not read again, so the questions put to it below must use
    // the old node numbers.
    CapaArcsGiraArc k;
    if (!LlegeixArcsCapaGiraArc(c, &k) || !LlegeixNodesCapaGiraArc(c, &k)) return ESBORRA_ARC_ERROR;
    if (a >= k.arcs.size()) {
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
        // The side record holds two 32-bit polygon numbers, one for each side of the arc.
        if (!LlegeixAGiraArc(c->Pol.Fitxer, MIDA_CAPCALERA_VECTOR + 8ull * a, s, 8, c->Pol.NomFitxer)) return ESBORRA_ARC_ERROR;
        const int32_t e1 = int32_t(libtop::U32(s)), e2 = int32_t(libtop::U32(s + 4));
        // In a structured file -1 and -2 both count as no polygon; in any other only -1 does.
        // Sides of -1 and -2 thus pass in the first and are refused in the second.
        const bool lliure = (f & VEC_ESTRUCTURAT) ? (e1 == -1 || e1 == -2) && (e2 == -1 || e2 == -2) : e1 == -1 && e2 == -1;
        if (!lliure) {
            MostraMissatgeErrorId(7148);
            return ESBORRA_ARC_REFUSAT;
        }
    }
    uint32_t ini = k.arcs[a].NODE_INI, fi = k.arcs[a].NODE_FI;
    // The caller's node list follows the removed nodes: theirs go, the higher ones move down.
    std::vector<uint32_t> llista;
    if (nodes) llista.assign(nodes->Valors, nodes->Valors + nodes->NValors);
    // True when every entry in the node's list is a, so a closed arc's two entries still count as
    // one arc.
    auto NomesAquestArc = [&](uint32_t j) {
        for (uint32_t q = 0; q < k.nodes[j].ARCS_A_NOD; q++)
            if (k.ArcLlista(j, q) != a) return false;
        return true;
    };
    bool ini_viu = true, fi_viu = true;
    // Removes node j everywhere, arcs' ends included. With j = 4 the caller's list 2, 4, 7 becomes
    // 2, 6.
    auto TreuNode = [&](uint32_t j) {
        if (EsborraNode(c, j, e)) return false;
        llista.erase(std::remove(llista.begin(), llista.end(), j), llista.end());
        for (uint32_t &x : llista)
            if (x > j) x--;
        return RenumeraNodesArcs(c, j, taula_arcs, e) == 0;
    };
    // A closed arc has a single end node, which must be treated once.
    if (ini == fi) {
        if (NomesAquestArc(ini)) {
            if (!TreuNode(ini)) return ESBORRA_ARC_ERROR;
            ini_viu = fi_viu = false;
        } else if (TreuArcDeNode(c, ini, a, e))
            return ESBORRA_ARC_ERROR;
    } else {
        // Asked before the start node goes, because fi may be renumbered below while k keeps the
        // old numbers.
        const bool fi_sol = NomesAquestArc(fi);
        if (NomesAquestArc(ini)) {
            if (!TreuNode(ini)) return ESBORRA_ARC_ERROR;
            ini_viu = false;
            // The start node's removal moved the higher ones down: with ini = 3, an fi of 8 is now
            // 7. The mirror case is handled after fi goes.
            if (fi > ini) fi--;
        } else if (TreuArcDeNode(c, ini, a, e))
            return ESBORRA_ARC_ERROR;
        if (fi_sol) {
            if (!TreuNode(fi)) return ESBORRA_ARC_ERROR;
            fi_viu = false;
            if (ini_viu && ini > fi) ini--;
        } else if (TreuArcDeNode(c, fi, a, e))
            return ESBORRA_ARC_ERROR;
    }
    if (RenumeraArcsNodes(c, a, e) || EsborraRegistreArc(c, a, taula_arcs, e)) return ESBORRA_ARC_ERROR;
    // Has to come after EsborraRegistreArc: TreuArcDePoligons gets the old arc count by adding one
    // to the arc file's.
    if (amb_pol && TreuArcDePoligons(c, e, a)) return ESBORRA_ARC_ERROR;
    if (nodes) {
        // The new list is complete before the old one is released, so running out of memory here
        // leaves the caller's list as it was.
        LLISTA_ENTERS nova;
        InicialitzaLlistaEnters(&nova);
        for (uint32_t j : llista)
            if (AfegeixEnterLlistaEnters(&nova, j)) {
                AlliberaLlistaEnters(&nova);
                return ESBORRA_ARC_ERROR;
            }
        AlliberaLlistaEnters(nodes);
        *nodes = nova;
    }
    if (opcions && (opcions[0] & OPCIO0_UNEIX_PSEUDONODES)) {
        LLISTA_ENTERS l;
        InicialitzaLlistaEnters(&l);
        int r = 0;
        const std::pair<uint32_t, bool> extrems[2] = {{ini, ini_viu}, {fi, fi_viu}};
        // Only an end node that survived and now links two open arcs is offered for joining. By
        // now ini and fi hold the new numbers.
        for (const auto &x : extrems)
            if (x.second && x.first < e->NNodes && e->Nodes[x.first].TIPUS_NODE == NODE_LINIA &&
                AfegeixEnterLlistaEnters(&l, x.first))
                r = 1;
        if (!r) r = UneixArcsPerPseudonodes(c, taula_pol, taula_arcs, transformacio, nullptr, nullptr, copies_pol, e, &l, opcions, 0);
        AlliberaLlistaEnters(&l);
        if (r) return ESBORRA_ARC_ERROR;
    }
    // The deletion is already done at this point, so a failure to refresh the copies has its own
    // result instead of the error one.
    if (ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, amb_pol ? copies_pol : nullptr, nullptr, e))
        return ESBORRA_ARC_COPIES_VELLES;
    return ESBORRA_ARC_FET;
}

// Deletes the arc by file name, working on copies of the layer's files and putting them in place
// only when all has succeeded. The caller's node list and record copies change after that.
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
    // Releases whatever copia_nodes holds on leaving: the working list after a failure, the
    // caller's former list once the two have been swapped.
    struct AlliberaNodes {
        LLISTA_ENTERS *l;
        ~AlliberaNodes() { AlliberaLlistaEnters(l); }
    } allibera_nodes{&copia_nodes};
    for (uint32_t i = 0; nodes && i < nodes->NValors; i++)
        if (AfegeixEnterLlistaEnters(&copia_nodes, nodes->Valors[i])) return ESBORRA_ARC_ERROR;
    // No tables or record copies of the caller's are passed, as the work is on the copied files.
    // They were announced to the edit above, and the record copies are refreshed below from e.
    const int r = EsborraArcConjunt(&c, a, nullptr, nullptr, transformacio, nullptr, nullptr, nullptr, es, opcions,
                                    nodes ? &copia_nodes : nullptr, comprova);
    // Stale copies still mean that the arc was deleted, so the edit goes on to be confirmed.
    if (r != ESBORRA_ARC_FET && r != ESBORRA_ARC_COPIES_VELLES) return r;
    if (edicio.Confirma()) return ESBORRA_ARC_ERROR;
    if (nodes) std::swap(*nodes, copia_nodes);
    if (ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, nullptr, e)) return ESBORRA_ARC_COPIES_VELLES;
    return ESBORRA_ARC_FET;
}

// Deletes an arc as an operation that can be undone: the undo step is saved first, with all the
// arguments, and the polygon sides are always checked.
int EsborraArc(const char *pol, const char *arc, uint32_t a, BDXP *taula_pol, BDXP *taula_arcs,
               const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
               COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(arc, false);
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
    // The step just saved is dropped when nothing was deleted. With stale copies it is kept,
    // because the layer did change.
    if (r == ESBORRA_ARC_ERROR || r == ESBORRA_ARC_REFUSAT) {
        if (desat) MarcaDarrerPasDescartat();
        // An error may be turned into a success by TractaErrorOperacio; a refusal is returned as
        // it is.
        if (r == ESBORRA_ARC_ERROR) return TractaErrorOperacio(opcions) ? ESBORRA_ARC_FET : ESBORRA_ARC_ERROR;
    }
    return r;
}
