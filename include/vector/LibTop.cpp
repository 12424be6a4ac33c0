// The layer's set of element files: the flags of a header changed in place, the element file of a layer
// file, and the removal of a layer's files. The header and the records: geometry/elements_vector.cpp.
#include "vector/LibTop.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "geometry/env.h"
#include "metadata/srhciclat.h"

using namespace libtop;

namespace {

std::string Base(const char *fitxer) { return DonaNomSenseExtensio(fitxer); }

// Removes a file that is there; a REL file leaves the profile cache first, so that no later write brings it
// back. A documentation file that may not be written stays. False when a present file could not be removed.
bool EsborraSiHiEs(const std::string &cami, bool documentacio = false, bool rel = false)
{
    if (AccesFitxer(cami.c_str(), 0) != 0) return true;
    if (documentacio && AccesFitxer(cami.c_str(), 2) != 0) return true;
    if (rel) EscriuCadenaINI(nullptr, nullptr, nullptr, cami.c_str());
    return EsborraFitxer(cami.c_str()) == 0;
}

// Opens an element file "r+b", reads its header with its own extension, lets `canvia` change the flag
// byte and writes the header back. Message 20 with the name on any failure.
template <class Canvia> int CanviaIndicadors(const char *fitxer, Canvia canvia)
{
    FILE *f = ObreFitxer(fitxer, "r+b");
    CAPCALERA_VECTOR c;
    bool ok = f && LlegeixCapcaleraVector(f, DonaExtensioMinuscules(fitxer).c_str(), &c) == 0;
    if (ok) {
        canvia(&c.flags);
        ok = EscriuCapcaleraVector(f, &c) == 0;
    }
    if (f && fclose(f) != 0) ok = false;
    if (!ok) {
        MostraMissatgeErrorId(20, fitxer);
        return 1;
    }
    return 0;
}

} // namespace

int EstableixIndicadorsPol(const char *fitxer_pol, bool exterior_a_pol_0, bool grups)
{
    if (!fitxer_pol || DonaExtensioMinuscules(fitxer_pol) != "pol") return 0;
    return CanviaIndicadors(fitxer_pol, [&](uint8_t *flags) {
        if ((*flags & VEC_ESTRUCTURAT) && exterior_a_pol_0)
            *flags |= VEC_POL_0_AMB_EXTERIOR;
        else
            *flags &= (uint8_t)~VEC_POL_0_AMB_EXTERIOR;
        if (grups)
            *flags |= VEC_POL_GRUPS;
        else
            *flags &= (uint8_t)~VEC_POL_GRUPS;
    });
}

CAPCALERA_VECTOR CapcaleraVectorNova(const char *tipus, bool tres_d, const ENVOLUPANT &env, uint32_t n)
{
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    CopiaCadenaAcotada(cap.tipus, tipus, sizeof cap.tipus);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = tres_d ? VEC_3D : 0;
    cap.envolupant = env;
    cap.nElements = n;
    return cap;
}

int MarcaCapcaleraVector3D(const char *fitxer)
{
    if (!fitxer) return 1;
    return CanviaIndicadors(fitxer, [](uint8_t *flags) { *flags |= VEC_3D; });
}

char *DonaFitxerElementsCapa(const char *fitxer, bool *es_pnt, bool *era_nod, bool *era_pol)
{
    if (es_pnt) *es_pnt = false;
    if (era_nod) *era_nod = false;
    if (era_pol) *era_pol = false;
    if (!fitxer) return nullptr;
    std::string ext = DonaExtensioMinuscules(fitxer);
    if (ext == "pnt" || ext == "arc") {
        if (es_pnt) *es_pnt = ext == "pnt";
        return const_cast<char *>(fitxer);
    }
    if (ext == "nod") {
        size_t n = strlen(fitxer);
        char *arc = (char *)malloc(n + 1);
        if (!arc) {
            MostraErrorMancaMemoria();
            return nullptr;
        }
        memcpy(arc, fitxer, n + 1);
        memcpy(arc + n - 4, ".arc", 4);
        if (era_nod) *era_nod = true;
        return arc;
    }
    if (ext == "pol") {
        char *arc = (char *)malloc(260);
        if (!arc) {
            MostraErrorMancaMemoria();
            return nullptr;
        }
        if (!DonaArcSourceDePol(arc, fitxer)[0]) {
            free(arc);
            return nullptr;
        }
        if (era_pol) *era_pol = true;
        return arc;
    }
    MostraMissatgeErrorId(49, fitxer);
    return nullptr;
}

int EsFitxerVector3D(const char *fitxer)
{
    char *elements = DonaFitxerElementsCapa(fitxer, nullptr, nullptr, nullptr);
    if (!elements) return 0;
    FILE *f = ObreFitxer(elements, "rb");
    CAPCALERA_VECTOR c;
    int resultat = 0;
    if (f && LlegeixCapcaleraVector(f, DonaExtensioMinuscules(elements).c_str(), &c) == 0)
        resultat = c.flags & VEC_3D;
    else
        MostraMissatgeErrorId(20, elements);
    if (f) fclose(f);
    if (elements != fitxer) free(elements);
    return resultat;
}

int EsborraFitxersPnt(const char *fitxer)
{
    std::string base = Base(fitxer);
    EsborraSiHiEs(base + ".pnt");
    EsborraSiHiEs(base + ".dvt", true);
    EsborraSiHiEs(base + "T.dbf");
    EsborraSiHiEs(base + "T.rel", false, true);
    return 0;
}

int EsborraFitxersPol(const char *fitxer)
{
    std::string base = Base(fitxer);
    EsborraSiHiEs(base + ".pol");
    EsborraSiHiEs(base + ".dvp", true);
    EsborraSiHiEs(base + "P.dbf");
    EsborraSiHiEs(base + "P.rel", false, true);
    return 0;
}

int EsborraFitxersArcNod(const char *fitxer, int part)
{
    std::string base = Base(fitxer);
    // The element file first: without it the layer is not there, and nothing of it is removed.
    auto esborra = [&](const char *element, const char *doc, char lletra) -> int {
        std::string e = base + element;
        if (AccesFitxer(e.c_str(), 0) != 0) return -1;
        std::string noms[] = {e, base + doc, base + lletra + ".dbf", base + lletra + ".rel"};
        for (int i = 0; i < 4; i++) {
            if (!EsborraSiHiEs(noms[i], i == 1, i == 3)) {
                MostraMissatgeErrorId(56, noms[i].c_str());
                return 1;
            }
        }
        return 0;
    };
    if (part != 2) {
        int r = esborra(".arc", ".dva", 'A');
        if (r) return r < 0 ? 0 : r;
    }
    if (part != 1) {
        int r = esborra(".nod", ".dvn", 'N');
        if (r) return r < 0 ? 0 : r;
    }
    return 0;
}
