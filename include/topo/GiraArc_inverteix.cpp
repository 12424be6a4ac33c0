// Reversal of an arc in place: its vertices and Z values end for end, its nodes exchanged, its polygons'
// sides exchanged and the reversed bit of the list entries that walk it toggled, and NODE_INI and NODE_FI
// exchanged in its table records. No file changes size.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"

namespace {

void MissatgeArcForaInverteix()
{
    // Message 371 and message 7242 are joined by ">=", the same comparison that sends
    // InverteixArcConjunt here: the element number is not below the arc count.
    MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
}

// Reverses the order of n groups of `mida` bytes.
void InverteixGrups(std::vector<uint8_t> &b, size_t n, size_t mida)
{
    // Swaps the outermost pair of groups and moves inwards; bytes inside a group keep their order.
    // With n = 5 it swaps 0 with 4 and 1 with 3, and group 2 stays. The test on n keeps n - 1 from
    // wrapping round when there are no groups.
    for (size_t i = 0, j = n ? n - 1 : 0; i < j; i++, j--)
        std::swap_ranges(b.begin() + i * mida, b.begin() + (i + 1) * mida, b.begin() + j * mida);
}

// Decodes group i of a vertex buffer: x in its first 8 bytes, y in the next 8. The caller must
// keep i below the number of vertices read.
PUNT_2D PuntInverteix(const std::vector<uint8_t> &b, size_t i)
{
    return PUNT_2D{libtop::F64(&b[16 * i]), libtop::F64(&b[16 * i + 8])};
}

// The arc's vertices and Z values reversed in the arc file; the record's nodes exchanged.
int InverteixArcFitxerArcs(CONJUNT_FITXERS_VECTOR *c, uint32_t a, PUNT_2D *extrems, ESTRUCTURA_TOPOLOGICA *e)
{
    FILE *f = c->Arc.Fitxer;
    const char *nom = c->Arc.NomFitxer;
    const uint32_t n_arcs = c->Arc.Capcalera.nElements;
    const int64_t mida = MidaFitxerGiraArc(f, nom);
    if (mida < 0) return 1;
    REGISTRE_ARC llegit{};
    REGISTRE_ARC *arc = &llegit;
    // With a structure, arc points into it, so the node exchange further down also changes the
    // caller's copy in memory. Without one, the exchange touches just the local record. The caller
    // has already checked that a is below the arc count.
    if (e)
        arc = &e->Arcs[a];
    else {
        uint8_t r[MIDA_REGISTRE_ARC];
        if (!LlegeixAGiraArc(f, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * a, r, sizeof r, nom)) return 1;
        DescodificaRegistreArc(&llegit, r);
    }
    // Widened before multiplying: 300,000,000 vertices need 4,800,000,000 bytes, which no longer
    // fits in 32 bits.
    const uint64_t bytes = uint64_t(arc->N_VERTEXS) * 16;
    // A count from the file bounds nothing until the file holds it.
    if (arc->N_VERTEXS == 0 || arc->OffsetPrimerVertex + bytes > uint64_t(mida)) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    std::vector<uint8_t> v;
    try {
        v.resize(size_t(bytes));
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)bytes);
        return 1;
    }
    if (!LlegeixAGiraArc(f, arc->OffsetPrimerVertex, v.data(), v.size(), nom)) return 1;
    InverteixGrups(v, arc->N_VERTEXS, 16);
    // Filled from the buffer already reversed, so these are the ends of the arc in its new
    // direction: first, second, last but one and last vertex. Five vertices give indices 0, 1, 3,
    // 4; two give 0, 1, 0, 1; a single one gives the same point four times.
    if (extrems) {
        const size_t n = arc->N_VERTEXS;
        extrems[0] = PuntInverteix(v, 0);
        extrems[1] = PuntInverteix(v, n > 1 ? 1 : 0);
        extrems[2] = PuntInverteix(v, n > 1 ? n - 2 : 0);
        extrems[3] = PuntInverteix(v, n - 1);
    }
    // The Z record, read before anything is written, so that a damaged section changes nothing.
    REGISTRE_Z rz{};
    const bool es_3d = (c->Arc.Capcalera.flags & VEC_3D) != 0;
    if (es_3d) {
        if (e && e->ZArcs)
            rz = e->ZArcs[a];
        else {
            // The Z records are located from the last arc record: they start 32 bytes after the
            // end of that arc's vertices. If it has 10 vertices at offset 1000, they start at 1000
            // + 160 + 32 = 1192, and the record wanted is a records further on.
            uint8_t r[MIDA_REGISTRE_ARC];
            REGISTRE_ARC darrer{};
            if (!LlegeixAGiraArc(f, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * (n_arcs - 1), r, sizeof r, nom))
                return 1;
            DescodificaRegistreArc(&darrer, r);
            const uint64_t z = darrer.OffsetPrimerVertex + 16ull * darrer.N_VERTEXS + 32 + uint64_t(MIDA_REGISTRE_Z) * a;
            uint8_t b[MIDA_REGISTRE_Z];
            if (!LlegeixAGiraArc(f, z, b, sizeof b, nom)) return 1;
            rz.zMinim = libtop::F64(b);
            rz.zMaxim = libtop::F64(b + 8);
            rz.nValors = int32_t(libtop::U32(b + 16));
            rz.OffsetValors = libtop::U32(b + 20);
        }
    }
    std::vector<uint8_t> z;
    // When nValors is zero or negative, z stays empty, and the empty buffer later skips the Z
    // write.
    if (es_3d && rz.nValors > 0) {
        // Each vertex owns nValors consecutive doubles, and they move as one group. With 3 values
        // and 4 vertices, 96 bytes are reversed in groups of 24, so the order of the values within
        // a vertex is kept. The Z record itself needs no rewriting, since its offset, count and
        // extremes do not depend on the order.
        const uint64_t n = uint64_t(uint32_t(rz.nValors)) * arc->N_VERTEXS * 8;
        if (rz.OffsetValors + n > uint64_t(mida)) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        try {
            z.resize(size_t(n));
        } catch (...) {
            MostraMissatgeErrorId(256, (unsigned long long)n);
            return 1;
        }
        if (!LlegeixAGiraArc(f, rz.OffsetValors, z.data(), z.size(), nom)) return 1;
        InverteixGrups(z, arc->N_VERTEXS, size_t(rz.nValors) * 8);
    }
    // The three ranges noted with one sync of the edit's journal.
    const uint64_t on_registre = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * a;
    // Must come before the first write, while the ranges still hold their old bytes. Without Z
    // values the third range has length zero.
    if (!NotaRangsGiraArc(nom, {{arc->OffsetPrimerVertex, v.size()}, {on_registre, MIDA_REGISTRE_ARC}, {rz.OffsetValors, z.size()}}))
        return 1;
    if (!EscriuAGiraArc(f, arc->OffsetPrimerVertex, v.data(), v.size(), nom)) return 1;
    std::swap(arc->NODE_INI, arc->NODE_FI);
    uint8_t r[MIDA_REGISTRE_ARC];
    CodificaRegistreArc(r, arc);
    if (!EscriuAGiraArc(f, on_registre, r, sizeof r, nom)) return 1;
    if (!z.empty() && !EscriuAGiraArc(f, rz.OffsetValors, z.data(), z.size(), nom)) return 1;
    return BuidaGiraArc(f, nom) ? 0 : 1;
}

// The sides exchanged and the list entries that walk the arc toggled.
int InverteixArcFitxerPoligons(CONJUNT_FITXERS_VECTOR *c, uint32_t a, const ESTRUCTURA_TOPOLOGICA *e)
{
    FILE *f = c->Pol.Fitxer;
    const char *nom = c->Pol.NomFitxer;
    const uint32_t n_pol = c->Pol.Capcalera.nElements;
    uint8_t b[MIDA_COSTATS_ARC];
    const uint64_t on = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * a;
    if (!LlegeixAGiraArc(f, on, b, sizeof b, nom)) return 1;
    int32_t esquerre = int32_t(libtop::U32(b)), dret = int32_t(libtop::U32(b + 4));
    // Tested before the range check below, which would otherwise report these two values as a
    // damaged file. The function then ends with success and changes neither sides nor lists.
    if (esquerre == -1 || esquerre == -2 || dret == -1 || dret == -2) return 0;
    if (esquerre < 0 || dret < 0 || uint32_t(esquerre) >= n_pol || uint32_t(dret) >= n_pol) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    // Without a structure the records of the two polygons come from the file (the polygon records follow
    // the side records), read alone.
    const REGISTRE_POLIGON *pols = e && e->Poligons ? e->Poligons : nullptr;
    // Gives the record of polygon p. When it comes from the file only N_ARCS and OffsetLlistaArcs
    // are filled and the rest is zero, so the code below may use no other field.
    const auto Poligon = [&](uint32_t p, REGISTRE_POLIGON *r) {
        if (pols) {
            *r = pols[p];
            return true;
        }
        uint8_t x[MIDA_REGISTRE_POLIGON];
        const uint64_t on_pol = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * c->Arc.Capcalera.nElements +
                                uint64_t(MIDA_REGISTRE_POLIGON) * p;
        if (!LlegeixAGiraArc(f, on_pol, x, sizeof x, nom)) return false;
        *r = REGISTRE_POLIGON{};
        r->N_ARCS = libtop::U32(x + 32);
        r->OffsetLlistaArcs = libtop::U32(x + 44);
        return true;
    };
    // What changes is gathered first, then noted with one sync of the edit's journal, then written.
    const bool canvia_costats = esquerre != dret;
    if (canvia_costats) {
        std::swap(esquerre, dret);
        libtop::PosaU32(b, uint32_t(esquerre));
        libtop::PosaU32(b + 4, uint32_t(dret));
    }
    // Taken after the exchange, so p2 is the new right side and p1 the new left one.
    const uint32_t p2 = uint32_t(dret), p1 = uint32_t(esquerre);
    std::vector<uint32_t> llistes;
    if (c->Pol.Capcalera.flags & VEC_ESTRUCTURAT) {
        llistes.push_back(p2);
        // The same polygon on both sides is listed once: a second pass would toggle the bit back,
        // or write the same list twice.
        if (p1 != p2) llistes.push_back(p1);
    } else
        llistes.push_back(p2 != 0 ? p2 : p1);
    const int64_t mida = MidaFitxerGiraArc(f, nom);
    if (mida < 0) return 1;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> escrits;
    for (uint32_t p : llistes) {
        std::vector<uint8_t> llista;
        REGISTRE_POLIGON pol{};
        if (!Poligon(p, &pol)) return 1;
        const uint64_t bytes = uint64_t(pol.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS;
        if (pol.OffsetLlistaArcs + bytes > uint64_t(mida)) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        try {
            llista.resize(size_t(bytes));
        } catch (...) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (!LlegeixAGiraArc(f, pol.OffsetLlistaArcs, llista.data(), llista.size(), nom)) return 1;
        bool canviat = false;
        // The loop does not stop at the first match, because the arc may appear more than once in
        // a list and each appearance must be toggled.
        for (uint32_t k = 0; k < pol.N_ARCS; k++) {
            uint8_t *entrada = &llista[size_t(k) * MIDA_ENTRADA_LLISTA_ARCS];
            if (libtop::U32(entrada + 1) != a) continue;
            // An entry holds its flags in byte 0 and the arc number in the four bytes after it.
            // The exclusive or changes this bit alone and keeps the other flags.
            entrada[0] ^= LLISTA_ARC_INVERTIT;
            canviat = true;
        }
        if (canviat) escrits.emplace_back(pol.OffsetLlistaArcs, std::move(llista));
    }
    std::vector<RangGiraArc> rangs;
    if (canvia_costats) rangs.push_back({on, sizeof b});
    for (const auto &[offset, bytes] : escrits) rangs.push_back({offset, bytes.size()});
    // The lists were modified only in memory up to here, so a bad offset or a failed read in the
    // second polygon returns before the first one is written.
    if (!NotaRangsGiraArc(nom, rangs)) return 1;
    if (canvia_costats && !EscriuAGiraArc(f, on, b, sizeof b, nom)) return 1;
    for (const auto &[offset, bytes] : escrits)
        if (!EscriuAGiraArc(f, offset, bytes.data(), bytes.size(), nom)) return 1;
    return BuidaGiraArc(f, nom) ? 0 : 1;
}

// NODE_INI and NODE_FI of the arc's records.
int InverteixArcTaula(const char *arc_fitxer, uint32_t a, BDXP *taula_arcs, uint32_t node_ini, uint32_t node_fi)
{
    BD_TAULA bd;
    BDXP *t = ObreTaulaDBFDeCapa(arc_fitxer, taula_arcs, &bd);
    if (!t) return 1;
    // Runs on each return from here on: closes the table, restores the access mode saved before it
    // is changed below, and frees bd only when the caller gave no table. The release comes last
    // because t may belong to bd.
    struct Tanca {
        BD_TAULA *bd;
        BDXP *donada;
        BDXP *t;
        uint32_t mode_acces;
        ~Tanca()
        {
            TancaFitxerBDXP(t, -1);
            t->ModeAcces = mode_acces;
            if (!donada) AlliberaBD(bd);
        }
    } tanca{&bd, taula_arcs, t, t->ModeAcces};
    uint32_t i_ini, i_fi;
    if (DonaIndexsCampsArcs(&bd, nullptr, &i_ini, &i_fi, nullptr, nullptr)) return 1;
    // Set before the close and reopening below, so that the table is opened again for update.
    strcpy(t->ModeLectura, "r+b");
    // Through a stream, so that every write is checked where it is made.
    TancaFitxerBDXP(t, -1);
    t->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(t, -1)) return 1;
    std::vector<uint32_t> registres;
    AfegeixRegistresElementGiraArc(t, a, int32_t(a), &registres);
    if (!NotaRegistresGiraArc(t, registres)) return 1;
    for (uint32_t r : registres) {
        // An index not below ncamps is taken as a field the table lacks and is skipped, so a table
        // with just one of the two fields still gets that one.
        if (i_ini < t->ncamps && !EscriuEnterCellaGiraArc(t, i_ini, r, node_ini)) return 1;
        if (i_fi < t->ncamps && !EscriuEnterCellaGiraArc(t, i_fi, r, node_fi)) return 1;
    }
    return t->pfBD && !BuidaGiraArc(t->pfBD, t->NomFitxer) ? 1 : 0;
}

} // namespace

int InverteixArcConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, BDXP *taula_arcs, PUNT_2D *extrems,
                        ESTRUCTURA_TOPOLOGICA *e)
{
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    p.Obre[SLOT_CONJUNT_NOD] = 0;
    p.ExigeixEstructura = 0;
    if (ObreConjuntFitxersVector(c, e, &p)) return 1;
    // The functions below compute file offsets and structure indices from a without checking it
    // again, so this test must come first. Valid numbers run from 0 to nElements - 1.
    if (a >= c->Arc.Capcalera.nElements) {
        MissatgeArcForaInverteix();
        TancaConjuntFitxersVector(c, &p);
        return 1;
    }
    if (InverteixArcFitxerArcs(c, a, extrems, e) ||
        (c->TePoligons && c->Pol.Fitxer && InverteixArcFitxerPoligons(c, a, e))) {
        TancaConjuntFitxersVector(c, &p);
        return 1;
    }
    // The new nodes, as the record now holds them.
    uint32_t node_ini, node_fi;
    // Already exchanged by InverteixArcFitxerArcs, so they go to the table as they are; swapping
    // them again would restore the old direction there.
    if (e)
        node_ini = e->Arcs[a].NODE_INI, node_fi = e->Arcs[a].NODE_FI;
    else {
        uint8_t r[MIDA_REGISTRE_ARC];
        REGISTRE_ARC arc{};
        if (!LlegeixAGiraArc(c->Arc.Fitxer, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * a, r, sizeof r,
                             c->Arc.NomFitxer)) {
            TancaConjuntFitxersVector(c, &p);
            return 1;
        }
        DescodificaRegistreArc(&arc, r);
        node_ini = arc.NODE_INI, node_fi = arc.NODE_FI;
    }
    TancaConjuntFitxersVector(c, &p);
    return InverteixArcTaula(c->Arc.NomFitxer, a, taula_arcs, node_ini, node_fi);
}

int InverteixArcFitxers(const char *pol, const char *arc, uint32_t a, BDXP *taula_arcs, PUNT_2D *extrems,
                        ESTRUCTURA_TOPOLOGICA *e)
{
    EdicioCapaGiraArc edicio(pol, arc);
    // The steps run in this order and the first failure ends the function before any file of the
    // layer is opened for the reversal.
    if (!edicio.Prepara(EDICIO_ARC | EDICIO_TAULA_ARCS | EDICIO_POL) || !edicio.Acompanya(taula_arcs) ||
        !edicio.GuardaEstructura(e) || !edicio.TaulesSonCopies(false))
        return 1;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    // The copy's table through a descriptor of the edit's own (see GiraArc_edicio.h).
    if (InverteixArcConjunt(&c, a, nullptr, extrems, e)) return 1;
    // Reached only when arc file, polygon file and table have all succeeded; an earlier return
    // leaves the edit unconfirmed.
    return edicio.Confirma();
}

int InverteixArc(const char *pol, const char *arc, uint32_t a, BDXP *taula_arcs, PUNT_2D *extrems,
                 ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(arc, false);
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_INVERTEIX_ARC, pol);
        par.Cos.Element = a;
        par.Cos.TaulaArcs = taula_arcs;
        par.Cos.ExtremsArc = extrems;
        desat = DesaPasOperacio(&par, opcions);
    }
    const int r = InverteixArcFitxers(pol, arc, a, taula_arcs, extrems, e);
    AcabaPasDesferPendent();
    if (r) {
        // The layer is as it was: the step changed nothing.
        if (desat) MarcaDarrerPasDescartat();
        // A nonzero answer from TractaErrorOperacio turns the failure into 0, so a caller cannot
        // take 0 as proof that the arc was reversed.
        return TractaErrorOperacio(opcions) ? 0 : 1;
    }
    return 0;
}
