// Parameter sets, resolution sets and their accepted combinations, which enumerate the files that
// [GetCoverage] offers: one entry per combination and resolution, each with its key and file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/qxs_intern.h"
#include "cgi/qxs_qxn.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"

namespace {

// An owned copy of a "*"-defaulted value, none when it begins with "*"; false without memory.
bool TextPresent(char **desti, const std::string &v)
{
    *desti = nullptr;
    // Null therefore means the key is absent, while a key present but empty gives an allocated
    // empty string.
    if (!v.empty() && v[0] == '*') return true;
    *desti = strdup(v.c_str());
    return *desti != nullptr;
}

// Ensures there is room for item n, growing by 25 slots: with n and capacity both 25 it grows to
// 50 and clears slots 25 to 49. Items are moved as raw bytes by realloc, so T must be a plain
// structure, and references to items do not survive a growth.
template <typename T> bool CreixJoc(T **taula, uint32_t n, int32_t *capacitat)
{
    // A null table counts as capacity 0 whatever the stored capacity says.
    if (*taula && static_cast<int32_t>(n) < *capacitat) return true;
    const int32_t c = (*taula ? *capacitat : 0) + 25;
    auto *t = static_cast<T *>(realloc(*taula, c * sizeof(T)));
    // The table and its capacity are unchanged here, so what was already read can still be
    // released.
    if (t == nullptr) return false;
    const int32_t abans = *taula ? *capacitat : 0;
    // Clearing lets a half-filled item be released: its unset pointers are null.
    memset(t + abans, 0, (c - abans) * sizeof(T));
    *taula = t;
    *capacitat = c;
    return true;
}

// Writes a resolution as it appears in file keys, with up to 16 significant digits and no trailing
// zeros, so 2.5 gives "2.5". DonaClauFitxerGetCoverage relies on this text to match the key in the
// layer's file.
std::string TextResolucio(double r)
{
    char b[64];
    RealACadenaXifresSignificatives(b, 16, r);
    TreuZerosDecimalsFinals(b);
    return b;
}

} // namespace

// Releases names, titles and value pairs, then the arrays that hold them, and clears the structure
// without freeing it. It also serves sets left half read, because the reader counts each item
// before filling it.
void AlliberaJocParametres(JOC_PARAMETRES *j)
{
    if (j == nullptr) return;
    free(j->nom);
    for (uint32_t i = 0; i < j->n_parametres && j->parametres; i++) {
        PARAMETRE_JOC &p = j->parametres[i];
        free(p.nom);
        free(p.titol);
        for (uint32_t k = 0; k < p.n_valors && p.valors; k++) {
            free(p.valors[k].text1);
            free(p.valors[k].text2);
        }
        free(p.valors);
    }
    free(j->parametres);
    memset(j, 0, sizeof *j);
}

void AlliberaJocResolucions(JOC_RESOLUCIONS *j)
{
    if (j == nullptr) return;
    free(j->nom);
    free(j->resolucions);
    memset(j, 0, sizeof *j);
}

void AlliberaCombinacionsParametres(COMBINACIONS_PARAMETRES *c)
{
    if (c == nullptr) return;
    // Goes over the whole capacity, not just the accepted combinations; unused slots have a null
    // index from calloc, which free ignores.
    for (uint32_t i = 0; i < c->capacitat_combinacions && c->combinacions; i++) free(c->combinacions[i].index);
    free(c->combinacions);
    memset(c, 0, sizeof *c);
}

// Each part is emptied before its own structure is freed, since the Allibera functions do not free
// the structure they receive. The outer structure stays with the caller, and any of the three
// parts may be null.
void AlliberaJocsParamRes(JOCS_PARAM_RES *j)
{
    if (j == nullptr) return;
    j->fitxer[0] = '\0';
    if (j->joc_parametres) AlliberaJocParametres(j->joc_parametres);
    if (j->joc_resolucions) AlliberaJocResolucions(j->joc_resolucions);
    if (j->combinacions) AlliberaCombinacionsParametres(j->combinacions);
    free(j->joc_parametres);
    free(j->joc_resolucions);
    free(j->combinacions);
    j->joc_parametres = nullptr;
    j->joc_resolucions = nullptr;
    j->combinacions = nullptr;
}

// Entries hold their file names in place, so one free releases them all.
void AlliberaDescripcioGetCoverage(DESCRIPCIO_GETCOVERAGE *gc)
{
    if (gc == nullptr) return;
    free(gc->entrades);
    memset(gc, 0, sizeof *gc);
}

// Builds the set from three levels of sections. With ParamNames=Data, the title comes from
// JOC_PARAM:Data and each section such as JOC_PARAM:Data:2020 adds the value "2020" with its own
// title. A missing JOC_PARAM section gives null without a message; lack of memory gives null with
// one.
JOC_PARAMETRES *LlegeixJocParametres(const char *fitxer)
{
    if (!HiHaSeccioINI("JOC_PARAM", fitxer)) return nullptr;
    auto *j = static_cast<JOC_PARAMETRES *>(calloc(1, sizeof(JOC_PARAMETRES)));
    bool ok = j != nullptr;
    if (ok) {
        LlegeixVersioDeSeccio(fitxer, "JOC_PARAM", "JocParam_", &j->versio);
        ok = TextPresent(&j->nom, LlegeixValorQXS("JOC_PARAM", "Name", fitxer, "*"));
    }
    const std::string noms = ok ? LlegeixValorQXS("JOC_PARAM", "ParamNames", fitxer, "*") : std::string("*");
    if (ok && !(!noms.empty() && noms[0] == '*')) {
        uint32_t n_seccions = 0;
        char **seccions = DonaLlistaSeccionsINI(fitxer, &n_seccions);
        for (const std::string &nom : SeparaPerComesQXS(noms, true)) {
            // Blank parts, as in "a,,b", are skipped and leave ok true.
            if (nom.empty()) continue;
            if (!(ok = CreixJoc(&j->parametres, j->n_parametres, &j->capacitat_parametres))) break;
            // Counted before it is filled, so that a failure below still releases its name and
            // title. The reference holds through the inner loop, which grows only the values of
            // this parameter.
            PARAMETRE_JOC &p = j->parametres[j->n_parametres++];
            const std::string seccio = "JOC_PARAM:" + nom;
            if (!(ok = (p.nom = strdup(nom.c_str())) != nullptr &&
                       TextPresent(&p.titol, LlegeixValorQXS(seccio.c_str(), "Title", fitxer, "*"))))
                break;
            for (uint32_t s = 0; s < n_seccions && ok; s++) {
                const char *nom_s = seccions[s];
                if (!strstr(nom_s, seccio.c_str())) continue;
                const char *c1 = strchr(nom_s, ':');
                const char *c2 = c1 ? strchr(c1 + 1, ':') : nullptr;
                if (!c2 || strchr(c2 + 1, ':')) continue; // exactly two colons
                if (!(ok = CreixJoc(&p.valors, p.n_valors, &p.capacitat_valors))) break;
                PARELL_TEXTOS &v = p.valors[p.n_valors++];
                // The text after the second colon is the value itself. A value without Title keeps
                // a null text2.
                ok = (v.text1 = strdup(c2 + 1)) != nullptr && TextPresent(&v.text2, LlegeixValorQXS(nom_s, "Title", fitxer, "*"));
            }
        }
        // Reached after a normal end and after a break alike, so the section list is released in
        // both cases.
        AlliberaLlistaSeccionsINI(seccions);
    }
    if (!ok) {
        if (j) AlliberaJocParametres(j);
        free(j);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    return j;
}

// Keeps the resolutions in file order without sorting or removing duplicates, because their
// positions become the index_resolucio of the coverage entries. A missing section gives null
// without a message.
JOC_RESOLUCIONS *LlegeixJocResolucions(const char *fitxer)
{
    if (!HiHaSeccioINI("JOC_RES", fitxer)) return nullptr;
    auto *j = static_cast<JOC_RESOLUCIONS *>(calloc(1, sizeof(JOC_RESOLUCIONS)));
    bool ok = j != nullptr;
    if (ok) {
        LlegeixVersioDeSeccio(fitxer, "JOC_RES", "JocRes_", &j->versio);
        ok = TextPresent(&j->nom, LlegeixValorQXS("JOC_RES", "Name", fitxer, "*"));
    }
    const std::string valors = ok ? LlegeixValorQXS("JOC_RES", "Valors", fitxer, "*") : std::string("*");
    if (ok && !(!valors.empty() && valors[0] == '*'))
        for (const std::string &v : SeparaPerComesQXS(valors, true)) {
            if (v.empty()) continue;
            if (!(ok = CreixJoc(&j->resolucions, j->n_resolucions, &j->capacitat_resolucions))) break;
            // Text that does not start with a number is stored as 0.
            j->resolucions[j->n_resolucions++] = strtod(v.c_str(), nullptr);
        }
    if (!ok) {
        if (j) AlliberaJocResolucions(j);
        free(j);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    return j;
}

// Turns each ValorN key into one index per parameter, pointing into that parameter's values. When
// joc is null or empty the set is read from the same file just for the matching. The result keeps
// only numbers, so it is meaningful only next to a set with the same order.
COMBINACIONS_PARAMETRES *LlegeixCombinacionsParametres(const char *fitxer, const JOC_PARAMETRES *joc)
{
    if (!HiHaSeccioINI("JOC_PARAM_COMBINACIONS", fitxer)) return nullptr;
    JOC_PARAMETRES *propi = nullptr;
    if (joc == nullptr || joc->n_parametres == 0) {
        propi = LlegeixJocParametres(fitxer);
        joc = propi;
    }
    // Releases the set read here on every return that follows. With a set supplied by the caller
    // it holds null and does nothing, so the caller's set is untouched.
    struct AlliberaPropi {
        JOC_PARAMETRES *j;
        ~AlliberaPropi()
        {
            if (j) AlliberaJocParametres(j);
            free(j);
        }
    } allibera{propi};
    if (joc == nullptr || joc->n_parametres == 0) return nullptr;
    // Keys must be numbered without gaps from 1: with Valor1, Valor2 and Valor4 the count stops at
    // 2.
    uint32_t n = 0;
    while (HiHaClauINI("JOC_PARAM_COMBINACIONS", ("Valor" + std::to_string(n + 1)).c_str(), fitxer)) n++;
    if (n == 0) return nullptr;
    auto *c = static_cast<COMBINACIONS_PARAMETRES *>(calloc(1, sizeof(COMBINACIONS_PARAMETRES)));
    if (c == nullptr || !(c->combinacions = static_cast<COMBINACIO_PARAMETRES *>(calloc(n, sizeof(COMBINACIO_PARAMETRES))))) {
        free(c);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    // This is an upper limit. Rejected keys leave unused slots at the end, as accepted
    // combinations are stored one after another.
    c->capacitat_combinacions = n;
    for (uint32_t i = 1; i <= n; i++) {
        const std::string v = LlegeixValorQXS("JOC_PARAM_COMBINACIONS", ("Valor" + std::to_string(i)).c_str(), fitxer);
        if (EsCadenaBuida(v.c_str()) || v[0] == '*') continue;
        std::vector<std::string> parts;
        for (size_t p = 0;;) {
            const size_t q = v.find(':', p);
            parts.push_back(RetallaBlancs(v.substr(p, q == std::string::npos ? std::string::npos : q - p)));
            if (q == std::string::npos) break;
            p = q + 1;
        }
        std::vector<int32_t> index(joc->n_parametres, -1);
        // There must be a part for each parameter; with two parameters "2021" alone is rejected.
        // Parts beyond the last parameter are ignored.
        bool acceptada = parts.size() >= joc->n_parametres;
        for (uint32_t k = 0; k < joc->n_parametres && acceptada; k++) {
            // The placeholder is accepted for any parameter without looking it up, and
            // DonaClauFitxerGetCoverage writes it back literally.
            if (parts[k] == "%NomCamp%") {
                index[k] = VALOR_NOM_CAMP;
                continue;
            }
            const PARAMETRE_JOC &p = joc->parametres[k];
            for (uint32_t m = 0; m < p.n_valors && index[k] == -1; m++)
                if (p.valors[m].text1 && parts[k] == p.valors[m].text1) index[k] = static_cast<int32_t>(m);
            // One unknown value rejects the whole combination. With values 2020, 2021 and estiu,
            // hivern, "2021:estiu" becomes {1, 0}, while "2021:tardor" is dropped. Matching is
            // exact, including case.
            acceptada = index[k] != -1;
        }
        if (!acceptada) continue; // its slot goes to the next key
        COMBINACIO_PARAMETRES &cb = c->combinacions[c->n_combinacions];
        free(cb.index);
        cb.index = static_cast<int32_t *>(malloc(index.size() * sizeof(int32_t)));
        if (cb.index == nullptr) {
            AlliberaCombinacionsParametres(c);
            free(c);
            MostraMissatgeErrorId(264);
            return nullptr;
        }
        memcpy(cb.index, index.data(), index.size() * sizeof(int32_t));
        cb.n_valors = joc->n_parametres;
        c->n_combinacions++;
    }
    return c;
}

// Reads the sets from the layer's own file, or from the file named in its DonaJocParamRes section
// if there is one. Null means that no sets are available; only lack of memory shows a message
// here.
JOCS_PARAM_RES *LlegeixJocsParamRes(const char *fitxer_capa)
{
    uint32_t n = 0;
    char **seccions = DonaLlistaSeccionsINI(fitxer_capa, &n);
    if (seccions == nullptr || n == 0) {
        AlliberaLlistaSeccionsINI(seccions);
        return nullptr;
    }
    bool te_seccio = false;
    for (uint32_t i = 0; i < n && !te_seccio; i++) te_seccio = strcmp(seccions[i], "DonaJocParamRes") == 0;
    AlliberaLlistaSeccionsINI(seccions);
    std::string fitxer = fitxer_capa;
    if (te_seccio) {
        const std::string f = LlegeixValorQXS("DonaJocParamRes", "Fitxer", fitxer_capa, "", MAX_PATH);
        // Once the section exists it must name a file: a blank name ends the reading, with no
        // return to the layer's own file.
        if (EsCadenaBuida(f.c_str())) return nullptr;
        const char *d = DonaDirectoriFitxer(fitxer_capa);
        if (!ComposaCamiCopia(d ? d : "", f.c_str(), true, &fitxer)) return nullptr;
        if (AccesFitxer(fitxer.c_str(), 0) == 0 && ComprovaFitxerLlegible(fitxer.c_str(), 1) != 0) return nullptr;
    }
    auto *j = static_cast<JOCS_PARAM_RES *>(calloc(1, sizeof(JOCS_PARAM_RES)));
    if (j == nullptr) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    snprintf(j->fitxer, sizeof j->fitxer, "%s", fitxer.c_str());
    j->joc_parametres = LlegeixJocParametres(fitxer.c_str());
    j->joc_resolucions = LlegeixJocResolucions(fitxer.c_str());
    // The set just read is passed on, so the combination indexes refer to the joc_parametres
    // stored beside them.
    if (j->joc_parametres) j->combinacions = LlegeixCombinacionsParametres(fitxer.c_str(), j->joc_parametres);
    if (!j->joc_parametres && !j->joc_resolucions && !j->combinacions) {
        AlliberaJocsParamRes(j);
        free(j);
        return nullptr;
    }
    return j;
}

// Creates the entries with their indexes and empty file names. With neither combinations nor
// resolutions, or with null jocs, there is exactly one entry, with both indexes unset.
DESCRIPCIO_GETCOVERAGE *DonaEntradesGetCoverage(const JOCS_PARAM_RES *jocs)
{
    const COMBINACIONS_PARAMETRES *c = jocs ? jocs->combinacions : nullptr;
    const JOC_RESOLUCIONS *r = jocs ? jocs->joc_resolucions : nullptr;
    // Combination indexes mean nothing without the parameters they point into.
    if (c && (!jocs->joc_parametres || !jocs->joc_parametres->n_parametres)) return nullptr;
    if (r && !r->resolucions && r->n_resolucions) return nullptr;
    const uint32_t nc = c ? c->n_combinacions : 0, nr = r ? r->n_resolucions : 0;
    auto *gc = static_cast<DESCRIPCIO_GETCOVERAGE *>(calloc(1, sizeof(DESCRIPCIO_GETCOVERAGE)));
    // Three combinations and four resolutions give 12 entries. If either present list is empty the
    // product is 0 and the description has no entries.
    const uint32_t n = c && r ? nc * nr : c ? nc : r ? nr : 1;
    if (gc == nullptr || !(gc->entrades = static_cast<ENTRADA_GETCOVERAGE *>(calloc(n ? n : 1, sizeof(ENTRADA_GETCOVERAGE))))) {
        free(gc);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    // At least one slot is allocated even for no entries, because calloc of zero items may return
    // null and would pass for lack of memory.
    gc->capacitat_entrades = static_cast<int32_t>(n ? n : 1);
    auto afegeix = [&](uint32_t ir, uint32_t ic) {
        gc->entrades[gc->n_entrades++] = {ir, ic, ""};
    };
    if (c && r) {
        // Resolutions vary fastest, so combination i with resolution k is entry i * nr + k: with
        // four resolutions, entry 5 is combination 1 with resolution 1.
        for (uint32_t i = 0; i < nc; i++)
            for (uint32_t k = 0; k < nr; k++) afegeix(k, i);
    } else if (c) {
        for (uint32_t i = 0; i < nc; i++) afegeix(SENSE_INDEX_GETCOVERAGE, i);
    } else if (r) {
        for (uint32_t k = 0; k < nr; k++) afegeix(k, SENSE_INDEX_GETCOVERAGE);
    } else {
        afegeix(SENSE_INDEX_GETCOVERAGE, SENSE_INDEX_GETCOVERAGE);
    }
    return gc;
}

// Composes the key as the combination's values, then "Fitxer", then the resolution, for example
// "2021:estiu:Fitxer_2.5"; an entry with neither is just "Fitxer". The caller frees the result.
// Null comes from an index out of range or from lack of memory, and only the latter shows a
// message.
char *DonaClauFitxerGetCoverage(const JOCS_PARAM_RES *jocs, const DESCRIPCIO_GETCOVERAGE *gc, uint32_t entrada)
{
    if (gc == nullptr || entrada >= gc->n_entrades) return nullptr;
    const ENTRADA_GETCOVERAGE &e = gc->entrades[entrada];
    std::string clau;
    if (e.index_combinacio != SENSE_INDEX_GETCOVERAGE) {
        if (!jocs || !jocs->combinacions || !jocs->joc_parametres || e.index_combinacio >= jocs->combinacions->n_combinacions)
            return nullptr;
        const COMBINACIO_PARAMETRES &cb = jocs->combinacions->combinacions[e.index_combinacio];
        for (uint32_t k = 0; k < cb.n_valors; k++) {
            const int32_t ix = cb.index[k];
            // No bound is checked for k: the combination has as many values as the set it was
            // matched against, so jocs must hold that same set.
            const PARAMETRE_JOC &p = jocs->joc_parametres->parametres[k];
            if (k) clau += ":";
            if (ix == VALOR_NOM_CAMP)
                clau += "%NomCamp%";
            else if (ix >= 0 && static_cast<uint32_t>(ix) < p.n_valors && p.valors[ix].text1)
                clau += p.valors[ix].text1;
            else
                return nullptr;
        }
        clau += ":";
    }
    clau += "Fitxer";
    if (e.index_resolucio != SENSE_INDEX_GETCOVERAGE) {
        if (!jocs || !jocs->joc_resolucions || e.index_resolucio >= jocs->joc_resolucions->n_resolucions) return nullptr;
        clau += "_" + TextResolucio(jocs->joc_resolucions->resolucions[e.index_resolucio]);
    }
    char *r = strdup(clau.c_str());
    if (r == nullptr) MostraMissatgeErrorId(264);
    return r;
}

// Requires the same jocs for building the entries and for their keys. The caller releases the
// result with AlliberaDescripcioGetCoverage and then free.
DESCRIPCIO_GETCOVERAGE *LlegeixDescripcioGetCoverage(const char *fitxer_capa, const JOCS_PARAM_RES *jocs)
{
    if (!HiHaSeccioINI("GetCoverage", fitxer_capa)) return nullptr;
    DESCRIPCIO_GETCOVERAGE *gc = DonaEntradesGetCoverage(jocs);
    if (gc == nullptr) return nullptr;
    const char *d = DonaDirectoriFitxer(fitxer_capa);
    const std::string carpeta = d ? d : "";
    for (uint32_t i = 0; i < gc->n_entrades; i++) {
        char *clau = DonaClauFitxerGetCoverage(jocs, gc, i);
        // One key that cannot be built discards the whole description, not just its entry.
        if (clau == nullptr) {
            AlliberaDescripcioGetCoverage(gc);
            free(gc);
            return nullptr;
        }
        const std::string f = LlegeixValorQXS("GetCoverage", clau, fitxer_capa, "", MAX_PATH);
        free(clau);
        std::string cami;
        // An entry whose key is missing or blank stays in the list with an empty file name, so
        // positions still follow the order of combinations and resolutions.
        if (!EsCadenaBuida(f.c_str()) && ComposaCamiCopia(carpeta.c_str(), f.c_str(), true, &cami))
            snprintf(gc->entrades[i].fitxer, sizeof gc->entrades[i].fitxer, "%s", cami.c_str());
    }
    return gc;
}
