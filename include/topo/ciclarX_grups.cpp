// Grouping of polygons by a value of the arcs, without topology between the groups: the arcs of each value
// are traced on their own, and the faces they enclose are that value's group polygons. Groups of different
// values may overlap; an arc that carries several values bounds polygons of each of them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "general/fitxer.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "geometry/env.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"

namespace {

// Room for n rows in the context's polygon tables (the caller frees Poligons; the others are the
// context's). 0 or 1 after message 264.
int AmpliaPoligonsGrups(CONTEXT_CICLAR *c, uint32_t n)
{
    return n <= c->CapacitatPoligons ? 0 : CanviaCapacitatPoligonsCiclar(c, n, false);
}

} // namespace

int ConstrueixPoligonsGrups(CONTEXT_CICLAR *c)
{
    if (c->ModeCiclat != MODE_CICLAT_GRUPS || !c->OrdreValorsGrup || (c->NParellsGrup && !c->ParellsArcGrup)) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_CICLAR);
        return 1;
    }
    free(c->NPoligonsPerValor);
    c->NPoligonsPerValor = static_cast<uint32_t *>(AssignaZerosCiclar(std::max<uint32_t>(c->NValorsGrup, 1), sizeof(uint32_t)));
    if (!c->NPoligonsPerValor) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Group polygon 0 is the outside of every group; the others follow by rank, each value's in traced order.
    std::vector<REGISTRE_POLIGON> poligons(1);
    std::vector<DADES_POLIGON_CICLAR> dades(1);
    std::vector<ENTRADA_ARC_CICLAR> llista0, llista;
    std::vector<int32_t> costats(2 * size_t(c->NArcs), POLIGON_TRET);
    ENVOLUPANT total{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    const uint32_t n_arcs = c->NArcs;
    size_t k = 0;
    for (uint32_t rang = 0; rang < c->NValorsGrup; rang++) {
        // The arcs of this value take part; every other arc is out of this pass.
        for (uint32_t i = 0; i < n_arcs; i++) {
            c->CostatsArcs[2 * i] = ENTRADA_ARC_CICLAR{i, LLISTA_ARC_INVERTIT, POLIGON_TRET};
            c->CostatsArcs[2 * i + 1] = ENTRADA_ARC_CICLAR{i, 0, POLIGON_TRET};
        }
        c->NArcsActius = 0;
        for (; k < c->NParellsGrup && c->ParellsArcGrup[k][1] == rang; k++) {
            const uint32_t arc = c->ParellsArcGrup[k][0];
            if (arc >= n_arcs || c->CostatsArcs[2 * arc].Poligon == POLIGON_PENDENT) continue;
            c->CostatsArcs[2 * arc].Poligon = c->CostatsArcs[2 * arc + 1].Poligon = POLIGON_PENDENT;
            c->NArcsActius++;
        }
        const uint32_t valor = c->OrdreValorsGrup[rang][1];
        if (!c->NArcsActius) continue;
        for (uint32_t i = 0; i < c->NCostats; i++) c->LlistaArcsPoligons[i].Poligon = POLIGON_PENDENT;
        BuidaReservaAnells(&c->ReservaAnells);
        c->Envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
        if (ConstrueixAnells(c)) return 1;
        if (c->NPoligons < 2) continue;
        const int32_t base = int32_t(poligons.size()) - 1;
        if (valor < c->NValorsGrup) c->NPoligonsPerValor[valor] += c->NPoligons - 1;
        // The outside of this value's arcs joins group polygon 0; its faces are numbered after the others.
        REGISTRE_POLIGON &p0 = poligons[0];
        p0.N_ARCS += c->Poligons[0].N_ARCS;
        p0.N_POLIG += c->Poligons[0].N_POLIG;
        dades[0].NVertexs += c->DadesPoligons[0].NVertexs;
        for (uint32_t p = 1; p < c->NPoligons; p++) {
            poligons.push_back(c->Poligons[p]);
            dades.push_back(c->DadesPoligons[p]);
        }
        UneixEnvolupants(&total, &c->Envolupant);
        auto Numero = [&](int32_t p) { return p <= 0 ? p : p + base; };
        for (uint32_t e = 0; e < c->NEntradesLlista; e++) {
            ENTRADA_ARC_CICLAR x = c->LlistaArcsPoligons[e];
            x.Poligon = Numero(x.Poligon);
            (x.Poligon == 0 ? llista0 : llista).push_back(x);
        }
        // An arc of several values keeps the sides of its first one.
        for (uint32_t i = 0; i < 2 * n_arcs; i++)
            if (costats[i] == POLIGON_TRET && c->CostatsArcs[i].Poligon >= 0) costats[i] = Numero(c->CostatsArcs[i].Poligon);
    }
    poligons[0].envolupant = total;
    poligons[0].NArcsExterior = 0;
    const uint32_t n = uint32_t(poligons.size());
    free(c->PoligonsGrups);
    free(c->DadesPoligonsGrups);
    c->PoligonsGrups = static_cast<REGISTRE_POLIGON *>(AssignaMemoriaCiclar(size_t(n) * sizeof(REGISTRE_POLIGON)));
    c->DadesPoligonsGrups = static_cast<DADES_POLIGON_CICLAR *>(AssignaMemoriaCiclar(size_t(n) * sizeof(DADES_POLIGON_CICLAR)));
    if (!c->PoligonsGrups || !c->DadesPoligonsGrups) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    memcpy(c->PoligonsGrups, poligons.data(), size_t(n) * sizeof(REGISTRE_POLIGON));
    memcpy(c->DadesPoligonsGrups, dades.data(), size_t(n) * sizeof(DADES_POLIGON_CICLAR));
    c->NPoligonsGrups = n;
    // The group polygons become the layer's polygons: their records, their arc lists (polygon 0's first) and
    // the sides of every arc.
    if (AmpliaPoligonsGrups(c, n)) return 1;
    memcpy(c->Poligons, poligons.data(), size_t(n) * sizeof(REGISTRE_POLIGON));
    memcpy(c->DadesPoligons, dades.data(), size_t(n) * sizeof(DADES_POLIGON_CICLAR));
    memset(c->AnellsPoligons, 0, size_t(n) * sizeof(ANELLS_POLIGON));
    c->NPoligons = n;
    llista0.insert(llista0.end(), llista.begin(), llista.end());
    const size_t entrades = llista0.size();
    if (entrades > c->NCostats) {
        auto *nova = static_cast<ENTRADA_ARC_CICLAR *>(AssignaZerosCiclar(entrades, sizeof(ENTRADA_ARC_CICLAR)));
        if (!nova || entrades > UINT32_MAX) {
            free(nova);
            MostraMissatgeErrorId(264);
            return 1;
        }
        free(c->LlistaArcsPoligons);
        c->LlistaArcsPoligons = nova;
    }
    if (entrades) memcpy(c->LlistaArcsPoligons, llista0.data(), entrades * sizeof(ENTRADA_ARC_CICLAR));
    for (size_t e = entrades; e < c->NCostats; e++) c->LlistaArcsPoligons[e].Poligon = POLIGON_TRET;
    // The list writer takes as many entries as the polygons name.
    c->NEntradesLlista = uint32_t(entrades);
    c->NCostats = std::max<uint32_t>(c->NCostats, uint32_t(entrades));
    c->NArcsActius = 0;
    for (uint32_t i = 0; i < n_arcs; i++) {
        c->CostatsArcs[2 * i].Poligon = costats[2 * i];
        c->CostatsArcs[2 * i + 1].Poligon = costats[2 * i + 1];
        if (costats[2 * i] != POLIGON_TRET) c->NArcsActius++;
    }
    c->Envolupant = total;
    return 0;
}

int ConstrueixGrupsDesDArcs(const char *fitxer_pol, const char *fitxer_arc, int32_t index_taula, int32_t index_camp,
                            const char *acces, const char *fitxer_ordre, uint32_t opcions)
{
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_GRUPS;
    c.NomPoligons = strdup(NomSenseExtensio(fitxer_pol).c_str());
    c.NomArcs = strdup(NomSenseExtensio(fitxer_arc).c_str());
    c.AccesSeleccio = acces ? strdup(acces) : nullptr;
    c.FitxerOrdreGrups = fitxer_ordre ? strdup(fitxer_ordre) : nullptr;
    c.IndexTaulaSeleccio = index_taula;
    c.IndexCampSeleccio = index_camp;
    // The arcs of one value may end loose where the other values' arcs went on: such ends are dropped.
    c.TractamentPenjants = 2;
    c.Opcions = CICLAR_SENSE_CICLAT_A_ARC;
    bool iniciat = false;
    auto Acaba = [&](int r) {
        AlliberaContextCiclar(&c, iniciat);
        return r;
    };
    if (!c.NomPoligons || !c.NomArcs || (acces && !c.AccesSeleccio) || (fitxer_ordre && !c.FitxerOrdreGrups)) {
        MostraMissatgeErrorId(264);
        return Acaba(1);
    }
    if (LlegeixArcsINodesCiclar(&c, false)) return Acaba(1);
    iniciat = true;
    if (IniciaCiclar(&c) || PreparaCiclar(&c)) return Acaba(1);
    // No arc with a value: nothing to group.
    if (c.NParellsGrup == 0) {
        MostraMissatgeErrorId(7119);
        return Acaba(1);
    }
    if (ConstrueixPoligonsGrups(&c)) return Acaba(1);
    free(c.Nodes);
    c.Nodes = nullptr;
    fclose(c.FitxerNodes);
    fclose(c.FitxerArcs);
    c.FitxerNodes = c.FitxerArcs = nullptr;
    if (c.NPoligonsGrups < 2) {
        EsborraFitxersPol((std::string(c.NomPoligons) + ".pol").c_str());
        return Acaba((opcions & CONSTRUEIX_POL_SENSE_CARES_ES_EXIT) ? 0 : 1);
    }
    if (EscriuFitxerPoligons(&c) || EscriuTaulaGrups(&c)) return Acaba(1);
    return Acaba(0);
}
