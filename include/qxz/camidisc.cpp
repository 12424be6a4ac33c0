// Where the members of a package land on disk.
#include "qxz/camidisc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/temporal.h"

namespace {

constexpr size_t kCamiCamidisc = 260;

// The first k characters of the reference cut before their last separator; null when there is none.
char *TallaAlSeparador(char *sortida, const char *referencia, size_t k)
{
    size_t talla = k;
    while (talla > 0 && !EsSeparadorCami(referencia[talla - 1])) talla--;
    if (talla == 0) return nullptr;
    talla--;
    if (talla >= kCamiCamidisc) return nullptr;
    std::memcpy(sortida, referencia, talla);
    sortida[talla] = 0;
    return sortida;
}

const char *CamiPaquet(const ENTRADA_QXZ &e) { return e.cami_paquet ? e.cami_paquet : ""; }

size_t IndexReferencia(const DIRECTORI_QXZ *d)
{
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (d->entrades[i].arrel == 1) return i;
    return 0;
}

// Copies a text into a path buffer; false when it does not fit.
bool CopiaCami(char *desti, const char *font)
{
    size_t n = std::strlen(font);
    if (n >= kCamiCamidisc) return false;
    std::memcpy(desti, font, n + 1);
    return true;
}

// Joins a path to the target folder, leading "..\" steps climbing it. A path that does not fit gives an
// empty path, which no extraction can open, rather than a truncated one that could land elsewhere.
void UneixDesti(char *cami, const char *carpeta_desti)
{
    if (!carpeta_desti) return;
    if (!ComposaCamiFitxer(carpeta_desti, cami, true)) cami[0] = 0;
}

// Message 41 with a name, shown whole up to a length a box can hold.
void MostraNomNoValid(const char *nom)
{
    std::string mostrat(nom, strnlen(nom, 300));
    if (mostrat.size() < std::strlen(nom)) mostrat += "...";
    MostraMissatgeError(FormataMissatge(41, mostrat.c_str()).c_str());
}

// A path as the earlier entries' paths are compared with it: without regard to case.
std::string ClauAssignat(const char *cami)
{
    std::string k = cami;
    for (char &c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

// The paths given to the earlier entries, looked up at once whatever their number.
using Assignats = std::unordered_set<std::string>;

bool JaAssignat(const Assignats &assignats, const char *cami) { return assignats.count(ClauAssignat(cami)) != 0; }

// Kind 4: the file name alone, lengthened by parent folders only as far as needed to tell it apart from the
// earlier entries. Returns a heap text, or null when memory runs out.
char *CamiPerNom(const DIRECTORI_QXZ *d, uint32_t i, const char *carpeta_desti, const Assignats &assignats)
{
    const char *paquet = CamiPaquet(d->entrades[i]);
    char nom[kCamiCamidisc];
    char candidat[kCamiCamidisc];
    const char *final_nom = paquet + std::strlen(paquet);
    while (final_nom > paquet && !EsSeparadorCami(final_nom[-1])) final_nom--;
    if (!CopiaCami(nom, final_nom)) {
        MostraNomNoValid(paquet);
        return strdup("");
    }
    for (int n = 0;;) {
        CopiaCami(candidat, nom);
        UneixDesti(candidat, carpeta_desti);
        if (!candidat[0]) {
            MostraNomNoValid(paquet);
            return strdup("");
        }
        if (!JaAssignat(assignats, candidat)) return strdup(candidat);
        if (std::strcmp(nom, paquet) == 0 || !nom[0]) {
            char *unic = DonaNomFitxerUnicNumerat(carpeta_desti ? carpeta_desti : ".", "TMP.$$$");
            return unic ? unic : strdup(candidat);
        }
        n++;
        if (!CopiaCami(nom, DonaFinalCami(paquet, n))) nom[0] = 0;
        // A lengthened name never climbs out of or leaves the target folder: a drive, share or leading
        // dot is neutralised and the result stays under the target.
        bool absolut = EsCamiAbsolut(nom);
        NeutralitzaCamiAbsolut(nom);
        if (absolut) {
            UneixDesti(nom, carpeta_desti);
            return strdup(nom);
        }
    }
}

} // namespace

char *NeutralitzaCamiAbsolut(char *cami)
{
    if (!cami || std::strlen(cami) < 2) return cami;
    if (cami[1] == ':') cami[1] = '$';
    else if (EsSeparadorCami(cami[0]) && EsSeparadorCami(cami[1])) cami[0] = '$';
    else if (cami[0] == '.') cami[0] = '$';
    return cami;
}

char *DonaFinalCami(const char *cami, int n)
{
    static char final_cami[kCamiCamidisc];
    if (!cami) cami = "";
    const char *p = cami + std::strlen(cami);
    int separadors = 0;
    const char *inici = cami;
    while (p > cami) {
        p--;
        if (EsSeparadorCami(*p) && ++separadors == n + 1) {
            inici = p + 1;
            break;
        }
    }
    if (!CopiaCami(final_cami, inici)) final_cami[0] = 0;
    return final_cami;
}

char *DonaCarpetaComunaEntradesQXZ(char *sortida, const DIRECTORI_QXZ *directori)
{
    if (!sortida || !directori || directori->n_entrades == 0 || !directori->entrades) return nullptr;
    size_t r = IndexReferencia(directori);
    const char *ref = CamiPaquet(directori->entrades[r]);
    size_t llarg = std::strlen(ref);
    char sep = DonaSeparadorCami(ref, '\\');

    if (EsCamiAbsolut(ref)) {
        for (uint32_t i = 0; i < directori->n_entrades; i++)
            if (i != r && !EsCamiAbsolut(CamiPaquet(directori->entrades[i]))) return nullptr;
        char prefix[kCamiCamidisc + 1];
        char arrel[kCamiCamidisc];
        const char *a = DonaArrelCami(arrel, ref);
        if (!a || !a[0] || std::strlen(a) + 1 >= sizeof prefix) return nullptr;
        std::strcpy(prefix, a);
        size_t lp = std::strlen(prefix);
        prefix[lp] = sep;
        prefix[++lp] = 0;
        for (size_t k = lp; k <= llarg; k++)
            for (uint32_t i = 0; i < directori->n_entrades; i++) {
                const char *c = CamiPaquet(directori->entrades[i]);
                if (i == r || _strnicmp(c, prefix, lp) != 0) continue;
                if (std::strlen(c) < k || c[k] != ref[k]) return TallaAlSeparador(sortida, ref, k);
            }
    } else {
        for (size_t k = 0; k <= llarg; k++)
            for (uint32_t i = 0; i < directori->n_entrades; i++) {
                const char *c = CamiPaquet(directori->entrades[i]);
                if (i == r || EsCamiAbsolut(c)) continue;
                if (std::strlen(c) < k || c[k] != ref[k]) return TallaAlSeparador(sortida, ref, k);
            }
    }
    return TallaAlSeparador(sortida, ref, llarg);
}

int AssignaCamiDiscEntradesQXZ(DIRECTORI_QXZ *directori, const char *carpeta_desti, int mode)
{
    if (!directori || !directori->entrades) return 0;
    bool cal_comuna = mode == UBICACIO_QXZ_DIRECTORI_COMU;
    if (mode == 0)
        for (uint32_t i = 0; i < directori->n_entrades && !cal_comuna; i++)
            cal_comuna = directori->entrades[i].tipus_ubicacio == UBICACIO_QXZ_DIRECTORI_COMU;

    char comuna[kCamiCamidisc];
    char prefix[kCamiCamidisc + 1] = "";
    size_t llarg_prefix = 0, llarg_arrel = 0;
    bool te_comuna = cal_comuna && DonaCarpetaComunaEntradesQXZ(comuna, directori);
    if (te_comuna) {
        const char *ref = CamiPaquet(directori->entrades[IndexReferencia(directori)]);
        std::strcpy(prefix, comuna);
        llarg_prefix = std::strlen(prefix);
        prefix[llarg_prefix++] = DonaSeparadorCami(ref, '\\');
        prefix[llarg_prefix] = 0;
        char arrel[kCamiCamidisc];
        const char *a = DonaArrelCami(arrel, CamiPaquet(directori->entrades[0]));
        llarg_arrel = a ? std::strlen(a) : 0;
    }

    Assignats assignats;
    for (uint32_t i = 0; i < directori->n_entrades; i++) {
        ENTRADA_QXZ &e = directori->entrades[i];
        if (mode != 0 && e.tipus_ubicacio != UBICACIO_QXZ_INTACTE) e.tipus_ubicacio = uint8_t(mode);
        e.fitxer_de_treball = 1;
        const char *paquet = CamiPaquet(e);
        char *nou = nullptr;
        if (e.tipus_ubicacio == UBICACIO_QXZ_NOM) {
            nou = CamiPerNom(directori, i, carpeta_desti, assignats);
        } else {
            char cami[kCamiCamidisc];
            bool llarg = !CopiaCami(cami, paquet);
            if (llarg) {
                // No path on disk: the name is reported as it stands, and no extraction can open the entry.
                MostraNomNoValid(paquet);
                cami[0] = 0;
            } else if (e.tipus_ubicacio == UBICACIO_QXZ_CAMI || e.tipus_ubicacio == UBICACIO_QXZ_INTACTE) {
                // as it is
            } else if (e.tipus_ubicacio == UBICACIO_QXZ_DIRECTORI_COMU) {
                if (te_comuna) {
                    if (EsCamiAbsolut(cami)) {
                        if (llarg_arrel > 0 && _strnicmp(cami, prefix, llarg_arrel) == 0) {
                            if (_strnicmp(cami, prefix, llarg_prefix) == 0)
                                std::memmove(cami, cami + llarg_prefix, std::strlen(cami + llarg_prefix) + 1);
                        } else {
                            NeutralitzaCamiAbsolut(cami);
                        }
                    } else if (llarg_arrel == 0 && _strnicmp(cami, prefix, llarg_prefix) == 0) {
                        std::memmove(cami, cami + llarg_prefix, std::strlen(cami + llarg_prefix) + 1);
                    }
                }
            } else {
                NeutralitzaCamiAbsolut(cami);
            }
            if (!llarg) UneixDesti(cami, carpeta_desti);
            nou = strdup(cami);
        }
        if (!nou) {
            MostraErrorMancaMemoria();
            return 1;
        }
        if (e.cami_disc != e.cami_paquet) std::free(e.cami_disc);
        e.cami_disc = nou;
        assignats.insert(ClauAssignat(nou));
    }
    return 0;
}
