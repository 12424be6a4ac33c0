// The envelopes of the polygons of a Cut's polygon file, read for the aggregation sections that give a
// Sheet its extent.
#include "metadata/poligons_tall.h"

#include <cstdio>
#include <cstdlib>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "geometry/elements_vector.h"

namespace {

// The header of a vector file of the versions a Cut may have (1.0 and 1.1); null after its message.
FILE *ObreVectorTall(const char *fitxer, const char *ext, CAPCALERA_VECTOR *cap)
{
    FILE *f = ObreFitxer(fitxer, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, fitxer);
        return nullptr;
    }
    int r = LlegeixCapcaleraVector(f, ext, cap);
    if (r == 0 && (cap->VersioMajor != 1 || cap->VersioMinor > 1)) {
        MostraMissatgeErrorId(167);
        r = 3;
    } else if (r)
        MostraMissatgeError(FormataText("%s (%s)", stb(0, 62, IDIOMA_ACTUAL), fitxer).c_str());
    if (r) {
        fclose(f);
        return nullptr;
    }
    return f;
}

} // namespace

ENVOLUPANT *LlegeixEnvolupantsPoligonsTall(const char *fitxer_pol, uint32_t *n)
{
    *n = 0;
    CAPCALERA_VECTOR cap_pol, cap_arc;
    FILE *f = ObreVectorTall(fitxer_pol, "pol", &cap_pol);
    if (!f) return nullptr;
    char arcs[MIDA_CAMI_MD];
    DonaArcSourceDePol(arcs, fitxer_pol);
    FILE *fa = arcs[0] ? ObreVectorTall(arcs, "arc", &cap_arc) : nullptr;
    if (!fa) {
        fclose(f);
        return nullptr;
    }
    fclose(fa);
    REGISTRE_POLIGON *pol = LlegeixPoligonsVector(f, cap_pol.nElements, cap_arc.nElements, fitxer_pol, true);
    fclose(f);
    if (!pol) return nullptr;
    ENVOLUPANT *env = (ENVOLUPANT *)malloc(sizeof(ENVOLUPANT) * (cap_pol.nElements ? cap_pol.nElements : 1));
    if (!env) {
        free(pol);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    for (uint32_t i = 0; i < cap_pol.nElements; i++) env[i] = pol[i].envolupant;
    free(pol);
    *n = cap_pol.nElements;
    return env;
}
