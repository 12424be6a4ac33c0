// Layer parameters of the map server: their names, defaults and units from [GetMap], their values from the
// sections "Param:name:value", the key prefix they compose and the substitution of their defaults.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/qxs_intern.h"
#include "cgi/qxs_qxn.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"

namespace {

// A value of any length; false when the key is missing.
bool LlegeixLlargParametre(const char *seccio, const char *clau, const char *fitxer, std::string *valor)
{
    // Presence is tested first because an empty value and a missing key would read alike.
    if (!HiHaClauINI(seccio, clau, fitxer)) return false;
    char b[512];
    char *llarg = nullptr;
    // When llarg comes back set it holds the value and is owned here; otherwise the value is in b.
    GPPS_QL(seccio, clau, "", b, sizeof b, fitxer, &llarg);
    *valor = llarg ? llarg : b;
    free(llarg);
    return true;
}

// free accepts null entries, so a list filled only in part can be released too.
void AlliberaLlistaTextos(char ***llista, uint32_t n)
{
    if (*llista == nullptr) return;
    for (uint32_t i = 0; i < n; i++) free((*llista)[i]);
    free(*llista);
    *llista = nullptr;
}

} // namespace

// The counts are read before memset clears them: valors and descripcions share n_valors, and the
// last three lists share n_llistes. The structure itself is not freed, as it may be an element of
// an array.
void AlliberaParametreCapa(PARAMETRE_CAPA *p)
{
    if (p == nullptr) return;
    free(p->nom);
    free(p->defecte);
    AlliberaLlistaTextos(&p->llista1, p->n_llista1);
    AlliberaLlistaTextos(&p->valors, p->n_valors);
    AlliberaLlistaTextos(&p->descripcions, p->n_valors);
    AlliberaLlistaTextos(&p->llista2, p->n_llistes);
    AlliberaLlistaTextos(&p->llista3, p->n_llistes);
    AlliberaLlistaTextos(&p->llista4, p->n_llistes);
    memset(p, 0, sizeof *p);
}

// Frees each parameter's contents before the array, then resets both outputs, so a second call
// does nothing.
void AlliberaParametresCapa(PARAMETRE_CAPA **parametres, int32_t *n)
{
    if (parametres == nullptr || *parametres == nullptr) return;
    for (int32_t i = 0; i < *n; i++) AlliberaParametreCapa(&(*parametres)[i]);
    free(*parametres);
    *parametres = nullptr;
    *n = 0;
}

// Fills an array with one entry per name in ParamNames. A missing section or name list means no
// parameters and returns 0. Failures return 1 after a message, and those after the allocation
// leave a partly filled array that the caller must release with AlliberaParametresCapa. Earlier
// contents of *parametres are overwritten, not freed.
int LlegeixParametresCapa(const char *fitxer, PARAMETRE_CAPA **parametres, int32_t *n)
{
    *n = 0;
    *parametres = nullptr;
    if (!HiHaSeccioINI("GetMap", fitxer)) return 0;
    std::string noms_text, def_text, unitats_text;
    if (!LlegeixLlargParametre("GetMap", "ParamNames", fitxer, &noms_text) || noms_text.empty()) return 0;
    const std::vector<std::string> noms = SeparaPerComesQXS(noms_text, false);
    if (!LlegeixLlargParametre("GetMap", "ParamDefaults", fitxer, &def_text) ||
        SeparaPerComesQXS(def_text, false).size() != noms.size()) {
        MostraMissatgeError("Cal definir el valor per defecte de cada un dels par\xE0metres");
        return 1;
    }
    const std::vector<std::string> defectes = SeparaPerComesQXS(def_text, false);
    *parametres = static_cast<PARAMETRE_CAPA *>(calloc(noms.size(), sizeof(PARAMETRE_CAPA)));
    if (*parametres == nullptr) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *n = static_cast<int32_t>(noms.size());
    std::vector<std::string> unitats;
    if (LlegeixLlargParametre("GetMap", "ParamUnits", fitxer, &unitats_text)) unitats = SeparaPerComesQXS(unitats_text, false);
    // Units may be left out only for a single parameter; with two or more, each needs its own
    // item.
    if ((unitats.empty() && noms.size() != 1) || (!unitats.empty() && unitats.size() != noms.size())) {
        MostraMissatgeError("Cal definir les unitats de cada un dels par\xE0metres");
        return 1;
    }
    for (size_t i = 0; i < noms.size(); i++) {
        PARAMETRE_CAPA &p = (*parametres)[i];
        const std::string nom = RetallaBlancs(noms[i]);
        const std::string def = RetallaBlancs(defectes[i]);
        // An empty default leaves defecte null, which makes the substitution fall back to the
        // first value.
        if (!(p.nom = strdup(nom.c_str())) || (!def.empty() && !(p.defecte = strdup(def.c_str())))) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (!unitats.empty()) snprintf(p.unitats, sizeof p.unitats, "%s", RetallaBlancs(unitats[i]).c_str());
        uint32_t m = 0;
        char **valors = DonaLlistaSeccionsAmbPrefix(fitxer, &m, ("Param:" + nom + ":").c_str(), 1);
        if (valors && m) {
            // The parameter takes over the list. Its count is set before descripcions is
            // allocated, so releasing after a failure still frees the values.
            p.valors = valors;
            p.n_valors = p.capacitat_valors = m;
            p.descripcions = static_cast<char **>(calloc(m, sizeof(char *)));
            if (p.descripcions == nullptr) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            for (uint32_t k = 0; k < m; k++) {
                char d[512];
                LlegeixCadenaINI(("Param:" + nom + ":" + valors[k]).c_str(), "desc", "", d, sizeof d, fitxer);
                if (!(p.descripcions[k] = strdup(RetallaBlancs(d).c_str()))) {
                    MostraMissatgeErrorId(264);
                    return 1;
                }
            }
        } else {
            AlliberaLlistaCadenes(valors, m);
        }
    }
    return 0;
}

// Writes one "%name%:" per parameter and then the suffix: names A and B with suffix "x" give
// "%A%:%B%:x". Returns nullptr, with sortida untouched, when the text and its terminator do not
// fit.
char *ComposaPrefixParametres(int32_t n, const PARAMETRE_CAPA *parametres, char *sortida, size_t mida,
                              const char *sufix)
{
    std::string s;
    for (int32_t i = 0; i < n; i++) s += "%" + std::string(parametres[i].nom ? parametres[i].nom : "") + "%:";
    s += sufix ? sufix : "";
    if (s.size() >= mida) return nullptr;
    memcpy(sortida, s.c_str(), s.size() + 1);
    return sortida;
}

// Replaces "%name%" by the default, or by the first value when there is none, and "%name_desc%" by
// that value's description. A parameter with neither is skipped. text must have room for MAX_PATH
// characters.
void SubstitueixParametresPerDefecte(char *text, const PARAMETRE_CAPA *parametres, int32_t n, const char *fitxer_capa)
{
    if (text == nullptr) return;
    std::string s = text;
    for (int32_t i = 0; i < n; i++) {
        const PARAMETRE_CAPA &p = parametres[i];
        const char *valor = p.defecte ? p.defecte : (p.valors && p.n_valors ? p.valors[0] : nullptr);
        if (!valor || !p.nom) continue;
        SubstitueixTotQXS(s, "%" + std::string(p.nom) + "%", valor);
        char d[512];
        LlegeixCadenaINI(("Param:" + std::string(p.nom) + ":" + valor).c_str(), "desc", "", d, sizeof d, fitxer_capa);
        // Without a description its mark stays in the text.
        if (!EsCadenaBuida(d)) SubstitueixTotQXS(s, "%" + std::string(p.nom) + "_desc%", d);
    }
    // A result too long for MAX_PATH is dropped whole and text stays as it was.
    if (s.size() < MAX_PATH) memcpy(text, s.c_str(), s.size() + 1);
}
