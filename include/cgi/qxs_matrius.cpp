// Tile matrices of the map server: the scale denominator that a pixel size in a CRS's units stands for, and
// copies of the tile matrix sets that turn scale denominators back into pixel sizes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cgi/qxs_qxn.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/unitats.h"
#include "refsys/crea_sr.h"
#include "refsys/ids_sr.h"

// Multiplies the millimetres in one CRS unit by the pixels per millimetre of a 0.28 mm pixel. For
// metres that is 1000 * 3.571428 = 3571.43, so a 10 m pixel gives a denominator of 35714.3. An
// empty, unknown or unconvertible CRS counts as metres. A nonzero copia creates the reference
// system without the messages flag.
double DonaFactorEscalaCRS(const char *crs, int copia)
{
    constexpr double kPixelEstandard = 3.571428571428571; // 1 / 0.28 mm
    double mm = 1000;
    char id[80] = "";
    snprintf(id, sizeof id, "%s", crs ? crs : "");
    SISTEMA_REFERENCIA *sr = nullptr;
    if (id[0]) {
        ConverteixAIdGeodes(id, sizeof id, nullptr, ID_GEODES_ACCEPTA_CATALEG); // an unknown text stays as it is
        sr = CreaSistemaReferencia(id, nullptr, nullptr, copia ? 0 : CREA_SR_MISSATGES);
    }
    const std::string unitats = sr ? sr->Projeccio.UnitatsProjeccio : "";
    const bool desconegudes = copia ? (sr == nullptr || unitats[0] == '?') : (EsCadenaBuida(unitats.c_str()) || unitats[0] == '?');
    if (!desconegudes) {
        const bool graus = copia ? strcasecmp(unitats.c_str(), "deg") == 0 : SonUnitatsEquivalents(unitats.c_str(), "deg");
        if (graus && sr && sr->Ellipsoide.a > 0) {
            // With a = 6378137 m a degree is about 111319.5 m, so the returned factor is near
            // 397569610.
            mm = sr->Ellipsoide.a * 2 * M_PI / 360 * 1000; // one degree of longitude on the equator
        } else if (!DonaFactorConversioUnitats(unitats.c_str(), &mm, "mm")) {
            // A failed conversion falls back to metres, whatever it may have left in mm.
            mm = 1000;
        }
    }
    if (sr) AlliberaSistemaReferencia(sr);
    return mm * kPixelEstandard;
}

int CopiaMatriuTessels(const MATRIU_TESSELS *origen, MATRIU_TESSELS *desti, int converteix, const char *crs)
{
    if (origen == nullptr || desti == nullptr) return 1;
    *desti = *origen;
    // The inverse of resolution times factor: 35714.3 / 3571.43 gives back 10 m, so the field then
    // holds a pixel size, not a denominator.
    if (converteix && crs) desti->denominador_escala /= DonaFactorEscalaCRS(crs, 1);
    return 0;
}

int CopiaJocMatriusTessels(const JOC_MATRIUS_TESSELS *origen, JOC_MATRIUS_TESSELS *desti, int converteix)
{
    if (origen == nullptr || desti == nullptr) return 1;
    // desti must already be zeroed or valid, since its old pointers are freed here before the new
    // contents go in.
    AlliberaJocMatriusTessels(desti);
    memset(desti, 0, sizeof *desti);
    memcpy(desti->identificador, origen->identificador, sizeof desti->identificador);
    memcpy(desti->crs, origen->crs, sizeof desti->crs);
    desti->envolupant = origen->envolupant;
    if ((origen->titol && !(desti->titol = strdup(origen->titol))) ||
        (origen->text2 && !(desti->text2 = strdup(origen->text2)))) {
        // Releases what was already duplicated, so a failed copy leaves desti with no memory of
        // its own.
        AlliberaJocMatriusTessels(desti);
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (origen->matrius && origen->capacitat_matrius) {
        desti->matrius = static_cast<MATRIU_TESSELS *>(calloc(origen->capacitat_matrius, sizeof(MATRIU_TESSELS)));
        if (desti->matrius == nullptr) {
            AlliberaJocMatriusTessels(desti);
            MostraMissatgeErrorId(264);
            return 1;
        }
        // The whole capacity is reserved and zeroed but only n_matrius entries are copied, so
        // n_matrius must not exceed it.
        desti->capacitat_matrius = origen->capacitat_matrius;
        desti->n_matrius = origen->n_matrius;
        const double factor = converteix ? DonaFactorEscalaCRS(origen->crs, 1) : 1;
        for (uint32_t i = 0; i < origen->n_matrius; i++) {
            desti->matrius[i] = origen->matrius[i];
            desti->matrius[i].denominador_escala /= factor;
        }
    }
    return 0;
}
