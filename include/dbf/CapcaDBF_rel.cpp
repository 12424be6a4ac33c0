// The REL descriptions of a table's fields and the old REL1 links to associated files; the names of a
// vector layer's files and the temporary tables of joins.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/CapcaDBF_intern.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"

void LlegeixDescripcionsCampsREL(BDXP *bd_xp)
{
    if (EsCadenaBuida(bd_xp->NomFitxer)) return;
    bd_xp->IdGrafic = bd_xp->ncamps;
    LlegeixTipusGeoTopoREL(bd_xp);
}

int LlegeixEnllacosREL1(BDXP *bd_xp) { return LlegeixEnllacosREL1_Avis(bd_xp, 1); }

int LlegeixEnllacosREL1_Avis(BDXP *bd_xp, int avisa) { return 0; }

int PreparaCampRelacional(uint32_t i, BDXP *bd_xp) { return 0; }

char *DonaNomFitxerVectorDeTaula(const char *nom)
{
    char sense[MAX_PATH];
    TreuExtensio(sense, sizeof sense, nom);
    size_t l = strlen(sense);
    if (l == 0) return nullptr;
    const char *extensio;
    switch (sense[l - 1]) {
    case 'T': extensio = ".pnt"; break;
    case 'A': extensio = ".arc"; break;
    case 'P': extensio = ".pol"; break;
    case 'N': extensio = ".nod"; break;
    default: return nullptr;
    }
    std::string cami = std::string(sense, l - 1) + extensio;
    if (AccesFitxer(cami.c_str(), 0) != 0) return nullptr;
    char *resultat = strdup(cami.c_str());
    if (!resultat) MostraErrorMancaMemoria();
    return resultat;
}

char *DonaNomTaulaDeVector(const char *nom)
{
    char extensio[MAX_PATH];
    DonaExtensioFitxer(extensio, sizeof extensio, nom);
    char lletra;
    if (strcasecmp(extensio, "pnt") == 0) lletra = 'T';
    else if (strcasecmp(extensio, "arc") == 0) lletra = 'A';
    else if (strcasecmp(extensio, "pol") == 0) lletra = 'P';
    else if (strcasecmp(extensio, "nod") == 0) lletra = 'N';
    else return nullptr;
    char sense[MAX_PATH];
    TreuExtensio(sense, sizeof sense, nom);
    std::string cami = std::string(sense) + lletra + ".dbf";
    if (AccesFitxer(cami.c_str(), 0) != 0) return nullptr;
    char *resultat = strdup(cami.c_str());
    if (!resultat) MostraErrorMancaMemoria();
    return resultat;
}

int EsTaulaJoinTemporal(const char *cami)
{
    if (!EsFitxerDelDirectoriTemporal(cami)) return 1;
    const char *nom = DonaNomFitxer(cami);
    return nom && strncmp(nom, "JOIN", 4) == 0 ? 0 : 1;
}
