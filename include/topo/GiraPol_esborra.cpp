// Deleting a polygon: its record and arc list leave the polygon file, the sides that named it name no
// polygon, the higher numbers move down by one in the sides, the records and the polygon table.
#include <cstring>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/srhciclat.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol_esborra.h"

namespace {

// The polygon file without polygon i: false after a message.
bool EsborraPoligonFitxerPol(CONJUNT_FITXERS_VECTOR *c, uint32_t i, ESTRUCTURA_TOPOLOGICA *e)
{
    const char *nom = c->Pol.NomFitxer;
    std::vector<uint8_t> b;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, nom, &b)) return false;
    const uint32_t n = c->Pol.Capcalera.nElements;
    std::vector<uint8_t> nou;
    if (n == 1) {
        // Only the outer polygon: the file keeps its header alone.
        if (b.size() < MIDA_CAPCALERA_VECTOR) {
            MostraMissatgeErrorId(20, nom);
            return false;
        }
        nou.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    } else {
        const uint32_t a = e->NArcs;
        const uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * a;
        const uint64_t fi_registres = inici + uint64_t(MIDA_REGISTRE_POLIGON) * n;
        if (b.size() < fi_registres) {
            MostraMissatgeErrorId(20, nom);
            return false;
        }
        auto Offset = [&](uint32_t q) { return libtop::U32(&b[inici + uint64_t(MIDA_REGISTRE_POLIGON) * q + 44]); };
        // The list removed: up to the next polygon's, or to the end of the file for the last one.
        const uint64_t des = Offset(i), fins = i + 1 < n ? Offset(i + 1) : b.size();
        if (des < fi_registres || fins < des || fins > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return false;
        }
        const uint32_t tret = uint32_t(fins - des);
        nou.assign(b.begin(), b.begin() + int64_t(inici));
        for (uint32_t k = 0; k < a; k++)
            for (int s = 0; s < 2; s++) {
                uint8_t *p = &nou[MIDA_CAPCALERA_VECTOR + 8ull * k + 4 * s];
                const int32_t v = int32_t(libtop::U32(p));
                // A side that named the removed polygon would otherwise name the next one after renumbering.
                if (v == int32_t(i)) libtop::PosaU32(p, uint32_t(-1));
                else if (v > int32_t(i)) libtop::PosaU32(p, uint32_t(v - 1));
            }
        std::vector<REGISTRE_POLIGON> nous;
        for (uint32_t q = 0; q < n; q++) {
            if (q == i) continue;
            const size_t o = nou.size();
            nou.insert(nou.end(), b.begin() + int64_t(inici + uint64_t(MIDA_REGISTRE_POLIGON) * q),
                       b.begin() + int64_t(inici + uint64_t(MIDA_REGISTRE_POLIGON) * (q + 1)));
            uint32_t off = Offset(q) - MIDA_REGISTRE_POLIGON;
            if (q > i) off -= tret;
            libtop::PosaU32(&nou[o + 44], off);
        }
        nou.insert(nou.end(), b.begin() + int64_t(fi_registres), b.begin() + int64_t(des));
        nou.insert(nou.end(), b.begin() + int64_t(fins), b.end());
    }
    libtop::PosaU32(&nou[40], n - 1);
    if (!EscriuSencerGiraArc(c->Pol.Fitxer, nom, nou, &b)) return false;
    c->Pol.Capcalera.nElements = n - 1;
    if (e->Poligons && i < e->NPoligons) {
        if (n == 1) {
            free(e->Poligons);
            e->Poligons = nullptr;
        } else {
            const uint32_t tret = i + 1 < e->NPoligons ? e->Poligons[i + 1].OffsetLlistaArcs - e->Poligons[i].OffsetLlistaArcs : 0;
            for (uint32_t q = 0; q < e->NPoligons; q++) {
                e->Poligons[q].OffsetLlistaArcs -= MIDA_REGISTRE_POLIGON;
                if (q > i) e->Poligons[q].OffsetLlistaArcs -= tret;
            }
            memmove(&e->Poligons[i], &e->Poligons[i + 1], sizeof(REGISTRE_POLIGON) * (e->NPoligons - i - 1));
        }
    }
    if (e->NPoligons) e->NPoligons--;
    return true;
}

} // namespace

int EsborraPoligonConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t poligon, BDXP *taula_pol, ESTRUCTURA_TOPOLOGICA *e)
{
    if (!c || !e || !c->Pol.NomFitxer[0]) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    p.Obre[SLOT_CONJUNT_ARC] = p.Obre[SLOT_CONJUNT_NOD] = 0;
    if (ObreConjuntFitxersVector(c, e, &p)) return 1;
    {
        TancaConjuntAlSortir tanca(c, &p);
        if (poligon >= c->Pol.Capcalera.nElements) {
            MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
            return 1;
        }
        if (!EsborraPoligonFitxerPol(c, poligon, e)) return 1;
    }
    TaulaEdicioGiraArc o;
    if (!o.Obre(c->Pol.NomFitxer, taula_pol)) return 1;
    // A table whose graphic identifier is unknown cannot be renumbered.
    if (o.t->IdGrafic >= o.t->ncamps) {
        MostraMissatgeErrorId(359);
        return 1;
    }
    if (!o.ObreFitxer() || !EsborraRegistresElementGiraArc(&o, poligon)) return 1;
    return 0;
}

int EsborraPoligon(const char *pol, uint32_t poligon, BDXP *taula_pol, ESTRUCTURA_TOPOLOGICA *e)
{
    if (!pol || !*pol) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    char arc[MAX_PATH] = "";
    DonaArcSourceDePol(arc, pol);
    if (!arc[0]) return 1;
    EdicioCapaGiraArc edicio(pol, arc);
    // Without a structure the layer's is read, for which the arc-node files are needed too.
    const unsigned quins = EDICIO_POL | EDICIO_TAULA_POLIGONS | (e ? 0u : unsigned(EDICIO_ARC | EDICIO_NOD));
    if (!edicio.Prepara(quins) || !edicio.Acompanya(taula_pol) || !edicio.GuardaEstructura(e)) return 1;
    ESTRUCTURA_TOPOLOGICA *es = edicio.Estructura(e);
    if (!es) return 1;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    if (EsborraPoligonConjunt(&c, poligon, nullptr, es)) return 1;
    return edicio.Confirma() ? 1 : 0;
}
