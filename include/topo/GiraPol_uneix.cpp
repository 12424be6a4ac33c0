// Pseudo-nodes on polygon boundaries: the start nodes of a polygon's arc-list entries handed to the join
// through pseudo-nodes, one polygon or every polygon of a layer.
#include <string>
#include <vector>

#include "general/missatge.h"
#include "metadata/srhciclat.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol_uneix.h"
#include "topo/girapol.h"

namespace {

// The start node of every entry of the polygon's arc list, each once: false after a message.
bool NodesInicialsPoligonUneix(CONJUNT_FITXERS_VECTOR *c, uint32_t poligon, const ESTRUCTURA_TOPOLOGICA *e, LLISTA_ENTERS *l)
{
    // A missing polygon table and an index at or past NPoligons end with the same message, so the
    // record below is read only for an index that exists.
    if (!e->Poligons || poligon >= e->NPoligons) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return false;
    }
    const REGISTRE_POLIGON &p = e->Poligons[poligon];
    // One block holds the whole arc list. A polygon with N_ARCS 0 reads nothing, adds no node and
    // still counts as done.
    std::vector<uint8_t> b(size_t(p.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS);
    if (!b.empty() && !LlegeixAGiraArc(c->Pol.Fitxer, p.OffsetLlistaArcs, b.data(), b.size(), c->Pol.NomFitxer)) return false;
    for (uint32_t i = 0; i < p.N_ARCS; i++) {
        ENTRADA_LLISTA_ARCS x;
        DescodificaEntradaLlistaArcs(&x, &b[size_t(i) * MIDA_ENTRADA_LLISTA_ARCS]);
        // The arc number comes from the file, so it is checked before it indexes Arcs.
        if (x.arc >= e->NArcs) {
            MostraMissatgeErrorId(20, c->Pol.NomFitxer);
            return false;
        }
        // An inverted entry runs along its arc backwards, from NODE_FI: for an arc from node 4 to
        // node 9, a plain entry gives 4 and an inverted one 9.
        const uint32_t node = (x.flags & LLISTA_ARC_INVERTIT) ? e->Arcs[x.arc].NODE_FI : e->Arcs[x.arc].NODE_INI;
        if (AfegeixEnterLlistaEnters(l, node)) return false;
    }
    return true;
}

} // namespace

int UneixArcsVoraPoligon(CONJUNT_FITXERS_VECTOR *c, uint32_t poligon, BDXP *taula_pol, BDXP *taula_arcs,
                         const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                         COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions, uint32_t extra)
{
    if (!c || !c->Pol.NomFitxer[0] || !opcions || !(opcions[0] & OPCIO0_COMPARA_REGISTRES)) return 0;
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    if (ObreConjuntFitxersVector(c, e, &p)) return 1;
    LLISTA_ENTERS l;
    InicialitzaLlistaEnters(&l);
    int r = NodesInicialsPoligonUneix(c, poligon, e, &l) ? 0 : 1;
    // With no nodes there is no join and r stays 0. The two releases below must run after a
    // failure too, which is why r is tested only after them.
    if (!r && l.NValors)
        r = UneixArcsPerPseudonodes(c, taula_pol, taula_arcs, transformacio, nullptr, nullptr, nullptr, e, &l, opcions, extra) ? 1 : 0;
    AlliberaLlistaEnters(&l);
    TancaConjuntFitxersVector(c, &p);
    if (r) return 1;
    if (ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, nullptr, e)) return 1;
    return 0;
}

int UneixArcsVoresPoligons(const char *pol)
{
    if (!pol || !*pol) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // Without OPCIO0_COMPARA_REGISTRES in byte 0, UneixArcsVoraPoligon would return 0 at once and
    // no arc would be joined.
    const uint8_t opcions[3] = {OPCIO0_COMPARA_REGISTRES | OPCIO0_EXIGEIX_REGISTRES_IGUALS, 0, 0};
    char arc[MAX_PATH] = "";
    DonaArcSourceDePol(arc, pol);
    if (!arc[0]) return 1;
    // Every join of the layer is made, or none.
    EdicioCapaGiraArc edicio(pol, arc);
    if (!edicio.Prepara(EDICIO_ARC | EDICIO_NOD | EDICIO_TAULA_ARCS | EDICIO_TAULA_NODES | EDICIO_POL | EDICIO_TAULA_POLIGONS) ||
        !edicio.TaulesSonCopies(true))
        return 1;
    ESTRUCTURA_TOPOLOGICA *e = edicio.Estructura(nullptr);
    if (!e) return 1;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    // Polygon 0 is skipped. Each call reads its polygon's arc list again rather than use nodes
    // gathered before the earlier joins. The first failure returns before Confirma.
    for (uint32_t i = 1; i < e->NPoligons; i++)
        if (UneixArcsVoraPoligon(&c, i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, e, opcions, 0)) return 1;
    return edicio.Confirma() ? 1 : 0;
}
