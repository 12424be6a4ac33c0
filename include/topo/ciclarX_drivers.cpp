// The driver that builds a polygon layer from an arc-node set in one call.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "dbf/CapcaDBF.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/temporal.h"
#include "metadata/srhciclat.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"

namespace {

const unsigned kFitxerSEsborraraCiclarXDrivers = 55;
const unsigned kNombreObjectesGrafics = 7242;

} // namespace

int ConstrueixPoligonsDesDArcs(const char *fitxer_pol, const char *fitxer_arc, uint32_t opcions)
{
    CONTEXT_CICLAR c{};
    c.ModeCiclat = MODE_CICLAT_NOU;
    c.NomPoligons = strdup(NomSenseExtensio(fitxer_pol).c_str());
    c.NomArcs = strdup(NomSenseExtensio(fitxer_arc).c_str());
    c.TractamentPenjants = (opcions & CONSTRUEIX_POL_PENJANTS_ERROR) ? 0 : 2;
    bool iniciat = false;
    auto Acaba = [&](int r) {
        AlliberaContextCiclar(&c, iniciat);
        return r;
    };
    if (!c.NomPoligons || !c.NomArcs) {
        MostraMissatgeErrorId(264);
        return Acaba(1);
    }
    if (LlegeixArcsINodesCiclar(&c, false)) return Acaba(1);
    iniciat = true;
    if (IniciaCiclar(&c) || PreparaCiclar(&c)) return Acaba(1);
    // An empty arc-node set, or one whose arcs were all dropped, has nothing to build.
    if (c.NArcsActius == 0) {
        MostraMissatgeErrorId(7119);
        return Acaba(1);
    }
    if (ConstrueixAnells(&c)) return Acaba(1);
    AlliberaTracatCiclar(&c);
    if (c.NPoligons < 2) {
        const std::string pol = std::string(c.NomPoligons) + ".pol";
        EsborraFitxersPol(pol.c_str());
        if (opcions & CONSTRUEIX_POL_SENSE_CARES_ES_EXIT) return Acaba(0);
        // The arcs bound no face but the outside: a failure the user is told of, with the layer it concerns.
        MostraMissatgeError(FormataText("%s\n%s = 0. %s", pol.c_str(), FormataMissatge(kNombreObjectesGrafics).c_str(),
                                        FormataMissatge(kFitxerSEsborraraCiclarXDrivers).c_str())
                                .c_str());
        return Acaba(1);
    }
    if (FinalitzaCiclar(&c)) return Acaba(1);
    iniciat = false; // released by FinalitzaCiclar
    return Acaba(0);
}

int ReconstrueixPoligons(const char *fitxer_pol, const char *fitxer_origen, int opcions)
{
    CONTEXT_CICLAR c{};
    const std::string origen = NomSenseExtensio(fitxer_origen);
    // Rebuilt in place: written in a working folder beside the source, whose polygon file and table take
    // the places of the source's as one only when the new layer is complete; a kill leaves the folder to the
    // next writer there, which removes it.
    std::string treball;
    bool temporal = !fitxer_pol || EsMateixFitxer(fitxer_pol, (origen + ".pol").c_str(), 0, nullptr) == 1;
    EscripturaConjunta escriptura((origen + ".pol").c_str());
    if (temporal) {
        std::string carpeta;
        if (!escriptura.CarpetaTreball(&carpeta)) {
            MostraMissatgeErrorId(51, (origen + ".pol").c_str());
            return 1;
        }
        treball = carpeta + "TMP";
    } else
        treball = NomSenseExtensio(fitxer_pol);
    c.ModeCiclat = (opcions & REFA_POL_SENSE_GRUPS) ? MODE_CICLAT_REFA_SENSE_GRUPS : MODE_CICLAT_REFA;
    c.IndexTaulaAgrupacio = c.IndexCampAgrupacio = -1;
    c.TractamentPenjants = 0;
    if (opcions & REFA_POL_PENJANTS) c.Opcions |= CICLAR_PENJANTS;
    if (opcions & REFA_POL_SUBSTITUEIX_AMBIT) c.Opcions |= CICLAR_SUBSTITUEIX_AMBIT;
    c.NomPoligons = strdup(treball.c_str());
    c.NomPoligonsOrigen = strdup(origen.c_str());
    bool iniciat = false, comencat = false;
    auto Acaba = [&](int r) {
        AlliberaContextCiclar(&c, iniciat);
        // What a failed rebuild began under the free name goes; the source was never touched.
        if (r && temporal && comencat) EsborraFitxersPol((treball + ".pol").c_str());
        return r;
    };
    if (!c.NomPoligons || !c.NomPoligonsOrigen) {
        MostraMissatgeErrorId(264);
        return Acaba(1);
    }
    const std::string pol = treball + ".pol", pol_origen = origen + ".pol";
    {
        // The target must be creatable; the test file goes again at once.
        if (AccesFitxer(pol.c_str(), 0) == 0 && !temporal) {
            FILE *f = ObreFitxer(pol.c_str(), "r+b");
            if (!f) {
                MostraMissatgeErrorId(51, pol.c_str());
                return Acaba(1);
            }
            fclose(f);
        } else {
            FILE *f = ObreFitxer(pol.c_str(), "w+b");
            if (!f) {
                MostraMissatgeErrorId(51, pol.c_str());
                return Acaba(1);
            }
            fclose(f);
            EsborraFitxer(pol.c_str());
        }
    }
    if (!(opcions & REFA_POL_SUBSTITUEIX_AMBIT)) AvisaCamps3DPoligons(pol_origen.c_str());
    {
        FILE *f = ObreFitxer(pol_origen.c_str(), "rb");
        if (!f) {
            MostraMissatgeErrorId(3, pol_origen.c_str());
            return Acaba(1);
        }
        fclose(f);
    }
    char arc_source[MAX_PATH] = "";
    if (!DonaArcSourceDePol(arc_source, pol_origen.c_str()) || !arc_source[0]) return Acaba(1);
    c.NomArcs = strdup(NomSenseExtensio(arc_source).c_str());
    if (!c.NomArcs) {
        MostraMissatgeErrorId(264);
        return Acaba(1);
    }
    if (LlegeixArcsINodesCiclar(&c, true)) return Acaba(1);
    if (ObrePoligonsExistents(&c, 0)) return Acaba(1);
    iniciat = true;
    if (IniciaCiclar(&c)) return Acaba(1);
    c.Opcions |= CICLAR_MANTE_ARCS_ENTRE_ORIGENS | CICLAR_PENJANTS;
    if (opcions & REFA_POL_INDICADORS_POL_3) c.Opcions |= CICLAR_INDICADORS_POL_3;
    if (PreparaCiclar(&c)) return Acaba(1);
    if (c.NArcsActius == 0) {
        MostraMissatgeErrorId(7119);
        return Acaba(1);
    }
    if (ConstrueixAnells(&c)) return Acaba(1);
    AlliberaTracatCiclar(&c);
    if (RenumeraPoligons(&c)) return Acaba(1);
    c.Opcions |= CICLAR_SENSE_CICLAT_A_ARC;
    comencat = true;
    const uint32_t opcions_fetes = c.Opcions;
    if (FinalitzaCiclar(&c)) return Acaba(1);
    iniciat = false; // released by FinalitzaCiclar
    if (EstableixIndicadorsPol(pol.c_str(), (opcions_fetes & CICLAR_POLIGON_0_AMB_ANELL_EXTERIOR) != 0,
                               (opcions_fetes & CICLAR_ANELLS_EXTERIORS_MULTIPLES) != 0))
        return Acaba(1);
    if (!temporal) return Acaba(0);
    // The source keeps its own documentation file.
    const std::string dbf = origen + "P.dbf", dbf_nou = treball + "P.dbf";
    escriptura.Substituira(dbf.c_str(), dbf_nou.c_str());
    escriptura.Substituira(pol_origen.c_str(), pol.c_str());
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) {
        MostraMissatgeErrorId(40, fallat.c_str());
        return Acaba(1);
    }
    EsborraFitxersPol(pol.c_str());
    return Acaba(0);
}

