// Reopening a table's file with a check for changes (module "L_REL_qx").
#include "rel/reobre.h"

#include <cstdio>
#include <string>

#include <windows.h>

#include "general/canvifit.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "general/stb.h"

int ReobreFitxerComprovantCanvis(BDXP *b)
{
    if (!b) return 1;
    ESTAT_FITXER ara;
    if (!DonaEstatFitxer(b->NomFitxer, &ara, 1)) return 1;
    int canvi = ComparaEstatFitxer(&ara, &b->EstatFitxer);
    if (canvi == 4) {
        MostraMissatgeInformacio(FormataMissatge(97, b->NomFitxer).c_str());
    } else if (canvi != 0 && ModeAvisosBD == 1) {
        int r = MostraCaixaMissatge(nullptr, FormataMissatge(98, b->NomFitxer).c_str(), DonaBannerPrograma(),
                                    MB_YESNO | MB_ICONQUESTION, IDYES);
        if (r != IDYES) b->EstatFitxer = ara; // not reported again
    }
    // Read only: a stream, whatever the access mode (a copy of the whole file in memory would cost more).
    b->pfBD = ObreFitxer(b->NomFitxer, "rb");
    b->pfmBD = nullptr;
    if (b->pfBD) return 0;
    MostraMissatgeErrorId(3, b->NomFitxer);
    return 1;
}

void TancaFitxerObert(BDXP *b)
{
    if (!b) return;
    bool error = false;
    if (b->pfBD) error = fclose(b->pfBD) != 0;
    else if (b->pfmBD) error = TancaFitxerMemoria(b->pfmBD) != 0;
    if (error) MostraMissatgeError((std::string(stb(0, 25, IDIOMA_ACTUAL)) + " (7712)").c_str());
    b->pfBD = nullptr;
    b->pfmBD = nullptr;
}
