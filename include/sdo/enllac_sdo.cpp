// The functions that lower layers call upward into the spatial-database layer.
#include "sdo/enllac_sdo.h"

#include <cstdlib>
#include <string>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/temporal.h"
#include "qxz/conjdades_bdespacial.h"
#include "sdo/sdo_importa.h"
#include "sdo/sdo_intern.h"
#include "topogen/enllac_analisi.h"

namespace {

// A dataset list's import: the layer into temporary files "SDO!" and four digits, the name chosen so that
// the layer's file (for polygons, their arc file) does not exist yet.
int ImportaCapaODBC_SDOConjunt(const char *rel, const ENVOLUPANT *envolupant, char *sortida, size_t mida)
{
    CAPA_SDO capa;
    if (ObreCapaSDO(rel, 0, &capa, 1)) return 1;
    struct Tanca {
        CAPA_SDO *c;
        ~Tanca() { TancaCapaSDO(c); }
    } tanca{&capa};
    std::string ext = DonaExtensioCapaSDO(&capa);
    if (ext.empty()) return 1;
    char *nom = DonaNomFitxerTemporal("SDO!", ext == ".pol" ? ".arc" : ext.c_str());
    if (!nom) return 1;
    std::string base = SenseExtensioSDO(nom);
    free(nom);
    CopiaCadenaAcotada(capa.NomFitxerSortida, base.c_str(), sizeof capa.NomFitxerSortida);
    int r = ImportaCapaSDO(&capa, nullptr, envolupant, nullptr, nullptr, 0, 0);
    if (r != 0 && r != 2) return 2;
    CopiaCadenaAcotada(sortida, capa.NomFitxerSortida, mida);
    return 0;
}

} // namespace

void EnllacaCapesBDEspacials(void)
{
    EnllacaCapesAnalisi();
    const FUNCIONS_BD_ESPACIAL_CONJUNT conjunt = {ImportaCapaODBC_SDOConjunt};
    EstableixFuncionsBDEspacialConjunt(&conjunt);
}
