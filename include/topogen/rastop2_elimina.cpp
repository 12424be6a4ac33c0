// The small-polygon elimination pass run on a finished polygon layer: the polygon builder's removal of
// micropolygons over the layer and its arc source, written beside the layer and put in its place as one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "metadata/srhciclat.h"
#include "topo/ciclarX.h"
#include "topogen/rastop2.h"
#include "vector/LibTop.h"

int EliminaPoligonsPetits(const char *capa_pol, const OPCIONS_ESTRUCTURACIO *opcions)
{
    // A record that selects no criterion asks for no pass.
    if (!opcions || !(opcions->CriterisEliminacio & 0x0F)) return 0;
    if (!capa_pol) return MostraMissatgeErrorId(486, long(__LINE__), MODUL_RASTOP2), 1;
    // The logical criterion needs a field (or a path of access to one).
    if ((opcions->CriterisEliminacio & CRITERI_ELIMINA_CAMP_LOGIC) && !opcions->AccesLogic &&
        (opcions->IndexCampLogic == -1 || opcions->IndexCampLogic == -4 || opcions->IndexCampLogic < 0)) {
        MostraMissatgeErrorId(9005);
        return 1;
    }
    const std::string origen = NomSenseExtensio(capa_pol), pol_origen = origen + ".pol";
    char arc_source[MAX_PATH] = "";
    if (!DonaArcSourceDePol(arc_source, pol_origen.c_str()) || !arc_source[0]) return 1;
    EscripturaConjunta escriptura(pol_origen.c_str());
    std::string carpeta;
    if (!escriptura.CarpetaTreball(&carpeta)) {
        MostraMissatgeErrorId(51, pol_origen.c_str());
        return 1;
    }
    char *temporal = CreaNomFitxerUnic(carpeta.c_str(), "MCP", ".POL", 4, 0);
    if (!temporal) return 1;
    const std::string nou = NomSenseExtensio(temporal);
    free(temporal);

    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_MICROPOLIGONS;
    c.NomArcs = strdup(NomSenseExtensio(arc_source).c_str());
    c.NomPoligons = strdup(nou.c_str());
    c.NomPoligonsOrigen = strdup(origen.c_str());
    c.TractamentPenjants = 2;
    c.OpcionsEstructuracio = *opcions;
    c.OpcionsEstructuracio.ArcsAdmesos = nullptr; // built by the pass itself
    c.OpcionsEstructuracio.CamiLogic = AccesACampBD4{};
    bool iniciat = false;
    auto Acaba = [&](int r) {
        AlliberaContextCiclar(&c, iniciat);
        return r;
    };
    if (!c.NomArcs || !c.NomPoligons || !c.NomPoligonsOrigen) return MostraMissatgeErrorId(264), Acaba(1);
    if (LlegeixArcsINodesCiclar(&c, true)) return Acaba(1);
    if (ObrePoligonsExistents(&c, 0)) return Acaba(1);
    iniciat = true;
    if (IniciaCiclar(&c) || PreparaCiclar(&c)) return Acaba(1);
    if (c.NArcsActius == 0) return MostraMissatgeErrorId(7119), Acaba(1);
    if (ConstrueixAnells(&c)) return Acaba(1);
    AlliberaTracatCiclar(&c);
    c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
    if (FinalitzaCiclar(&c)) return Acaba(1);
    iniciat = false; // released by FinalitzaCiclar
    // The layer keeps its own documentation file; its polygons and table are replaced as one.
    escriptura.Substituira((origen + "P.dbf").c_str(), (nou + "P.dbf").c_str());
    escriptura.Substituira(pol_origen.c_str(), (nou + ".pol").c_str());
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) {
        MostraMissatgeErrorId(40, fallat.c_str());
        return Acaba(1);
    }
    return Acaba(0);
}
