// The driver that builds a polygon layer from an arc-node set in one call.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"

namespace {

// The name without its extension (the part after the last dot of the last path component).
std::string SenseExtensio(const char *nom)
{
    std::string s = nom;
    const size_t barra = s.find_last_of("/\\"), punt = s.find_last_of('.');
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.erase(punt);
    return s;
}

} // namespace

int ConstrueixPoligonsDesDArcs(const char *fitxer_pol, const char *fitxer_arc, uint32_t opcions)
{
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_NOU;
    c.NomPoligons = strdup(SenseExtensio(fitxer_pol).c_str());
    c.NomArcs = strdup(SenseExtensio(fitxer_arc).c_str());
    c.TractamentPenjants = (opcions & CONSTRUEIX_POL_PENJANTS_ERROR) ? 0 : 2;
    bool iniciat = false;
    auto Acaba = [&](int r) {
        if (iniciat) AlliberaCiclar(&c);
        if (c.FitxerArcs) fclose(c.FitxerArcs);
        if (c.FitxerNodes) fclose(c.FitxerNodes);
        free(c.Arcs);
        free(c.Nodes);
        free(c.Poligons);
        free(c.NomArcs);
        free(c.NomPoligons);
        return r;
    };
    if (!c.NomPoligons || !c.NomArcs) {
        MostraMissatgeErrorId(264);
        return Acaba(1);
    }
    // Only read: opened read-only.
    const std::string nod = std::string(c.NomArcs) + ".nod", arc = std::string(c.NomArcs) + ".arc";
    if (!(c.FitxerNodes = ObreFitxer(nod.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, nod.c_str());
        return Acaba(1);
    }
    if (!(c.FitxerArcs = ObreFitxer(arc.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, arc.c_str());
        return Acaba(1);
    }
    CAPCALERA_VECTOR ca, cn;
    if (LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca) || LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn)) {
        MostraMissatgeErrorId(62);
        return Acaba(1);
    }
    c.NArcs = ca.nElements;
    c.NNodes = cn.nElements;
    // An empty arc-node set has nothing to build: said as such, before anything is read or allocated for it.
    if (c.NArcs == 0) {
        MostraMissatgeErrorId(7119);
        return Acaba(1);
    }
    if (c.NArcs) {
        if (_fseeki64(c.FitxerArcs, MIDA_CAPCALERA_VECTOR, SEEK_SET) ||
            !(c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, arc.c_str(), true)))
            return Acaba(1);
    }
    if (c.NNodes) {
        if (_fseeki64(c.FitxerNodes, MIDA_CAPCALERA_VECTOR, SEEK_SET) ||
            !(c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nod.c_str(), true)))
            return Acaba(1);
    }
    // Every node an arc names must exist.
    for (uint32_t i = 0; i < c.NArcs; i++)
        if (c.Arcs[i].NODE_INI >= c.NNodes || c.Arcs[i].NODE_FI >= c.NNodes) {
            MostraMissatgeErrorId(20, arc.c_str());
            return Acaba(1);
        }
    iniciat = true;
    if (IniciaCiclar(&c) || PreparaCiclar(&c)) return Acaba(1);
    // An empty arc-node set, or one whose arcs were all dropped, has nothing to build.
    if (c.NArcsActius == 0) {
        MostraMissatgeErrorId(7119);
        return Acaba(1);
    }
    if (ConstrueixAnells(&c)) return Acaba(1);
    free(c.Nodes);
    c.Nodes = nullptr;
    fclose(c.FitxerNodes);
    fclose(c.FitxerArcs);
    c.FitxerNodes = c.FitxerArcs = nullptr;
    if (c.NPoligons < 2) {
        EsborraFitxersPol((std::string(c.NomPoligons) + ".pol").c_str());
        return Acaba((opcions & CONSTRUEIX_POL_SENSE_CARES_ES_EXIT) ? 0 : 1);
    }
    if (FinalitzaCiclar(&c)) return Acaba(1);
    iniciat = false; // released by FinalitzaCiclar
    return Acaba(0);
}
