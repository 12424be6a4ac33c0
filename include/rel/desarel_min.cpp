// The least REL writer of a DBF main table: keys of [TAULA_PRINCIPAL] and one section per field.
#include "rel/desarel_min.h"

#include <string>

#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "rel/L_REL_qx.h"

int DesaRELDeTaula(const char *rel, const BD_TAULA *bd, int flags)
{
    (void)flags;
    const BDXP *b = bd ? DonaBDXPDeBD(bd) : nullptr;
    if (!rel || !b) return -1;
    bool be = true;
    auto escriu = [&](const std::string &seccio, const char *clau, const char *valor) {
        if (!EscriuCadenaINI(seccio.c_str(), clau, valor, rel)) be = false;
    };
    const std::string principal = SECCIO_TAULA_PRINCIPAL;
    // The table's file as the REL names it: without folder when both lie in one folder.
    char carpeta_rel[MAX_PATH], carpeta_taula[MAX_PATH];
    ExtreuDirectori(carpeta_rel, sizeof carpeta_rel, rel);
    ExtreuDirectori(carpeta_taula, sizeof carpeta_taula, b->NomFitxer);
    std::string nom = std::string(carpeta_rel) == carpeta_taula ? DonaNomFitxer(b->NomFitxer) : b->NomFitxer;
    escriu(principal, "NomFitxer", nom.c_str());
    escriu(principal, "IdGrafic", b->IdGrafic < b->ncamps ? b->Camp[b->IdGrafic].NomCamp : nullptr);
    const char *relacio = DonaNomTipusRelacio(bd->TipusRelacio);
    if (relacio) escriu(principal, "TipusRelacio", relacio);
    for (uint32_t i = 0; i < b->ncamps; i++) {
        const CAMP_BDXP &c = b->Camp[i];
        std::string seccio = principal + ":" + c.NomCamp;
        if (c.DescripcioCamp[0][0]) escriu(seccio, "descriptor", c.DescripcioCamp[0]);
        if (c.visible == CAMP_AMAGAT) escriu(seccio, "visible", "0");
    }
    // The REL goes to disk now, whole or not at all (the cache writes beside and renames over).
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    if (!be) MostraMissatgeErrorId(40, rel);
    return be ? 0 : -1;
}
