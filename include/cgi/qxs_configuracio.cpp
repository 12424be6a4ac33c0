// The map server's configuration file: the version rule of its files, the service description of
// [Service] and [limits], and the tile matrix sets, read through the profile cache.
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
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"

char DirectoriBaseEsquemesServei[MAX_PATH] = "";

namespace {

constexpr DWORD kMidaValorServei = 512;

// An owned copy of a non-empty value; false when memory runs out (message shown).
bool CopiaTextServei(char **desti, const std::string &valor)
{
    if (valor.empty()) return true;
    *desti = strdup(valor.c_str());
    if (*desti == nullptr) {
        MostraMissatgeErrorId(264);
        return false;
    }
    return true;
}

double LlegeixDoubleServei(const std::string &valor)
{
    char complet[64];
    double d = 0;
    if (valor.empty() || !CompletaZerosPrecisioDouble(complet, sizeof complet, valor.c_str())) return 0;
    return sscanf(complet, "%lf", &d) == 1 ? d : 0;
}

void CopiaCampServei(char *camp, size_t mida, const std::string &valor)
{
    snprintf(camp, mida, "%s", valor.c_str());
}

} // namespace

int LlegeixParaulesClauServei(const char *seccio, const char *fitxer, PARAULA_CLAU_SERVEI **llista, uint32_t *n,
                              int32_t *capacitat, int de_capa)
{
    const std::string paraules = LlegeixValorQXS(seccio, "Keywords", fitxer);
    if (paraules.empty() || (de_capa && paraules[0] == '*')) return 0; // a layer's "*" stands for none
    const std::string tipus = LlegeixValorQXS(seccio, "KW_TypeCode", fitxer);
    const bool amb_tipus = !EsCadenaBuida(tipus.c_str());
    const std::string espais = amb_tipus ? LlegeixValorQXS(seccio, "KW_CodeSpace", fitxer) : std::string();
    const bool amb_espais = amb_tipus && !EsCadenaBuida(espais.c_str());
    const std::vector<std::string> p = SeparaPerComesQXS(paraules, true);
    const std::vector<std::string> t = amb_tipus ? SeparaPerComesQXS(tipus, true) : std::vector<std::string>();
    const std::vector<std::string> e = amb_espais ? SeparaPerComesQXS(espais, true) : std::vector<std::string>();
    *capacitat = 25;
    *llista = static_cast<PARAULA_CLAU_SERVEI *>(calloc(25, sizeof(PARAULA_CLAU_SERVEI)));
    if (*llista == nullptr) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i].empty()) continue;
        if (static_cast<int32_t>(*n) == *capacitat) {
            auto *nova = static_cast<PARAULA_CLAU_SERVEI *>(
                realloc(*llista, (static_cast<size_t>(*capacitat) + 25) * sizeof(PARAULA_CLAU_SERVEI)));
            if (nova == nullptr) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            memset(nova + *capacitat, 0, 25 * sizeof(PARAULA_CLAU_SERVEI));
            *llista = nova;
            *capacitat += 25;
        }
        PARAULA_CLAU_SERVEI &k = (*llista)[*n];
        if (!CopiaTextServei(&k.paraula, p[i])) return 1;
        (*n)++;
        if (i < t.size() && !t[i].empty()) {
            if (!CopiaTextServei(&k.codi_tipus, t[i])) return 1;
            if (i < e.size() && !e[i].empty() && !CopiaTextServei(&k.espai_codis, e[i])) return 1;
        }
    }
    if (*n == 0 && !de_capa) { // a layer keeps its empty array
        free(*llista);
        *llista = nullptr;
        *capacitat = 0;
    }
    return 0;
}

int ComprovaVersioConfigServei(const char *fitxer)
{
    char v[64];
    LlegeixCadenaINI("VERSIO", "Vers", "*", v, sizeof v, fitxer);
    if (v[0] == '*') return 0;
    long n = 0;
    return sscanf(v, "%ld", &n) == 1 && n >= 5 ? 1 : 0;
}

void InicialitzaDescripcioServei(DESCRIPCIO_SERVEI *s)
{
    if (s) memset(s, 0, sizeof *s);
}

void AlliberaDescripcioServei(DESCRIPCIO_SERVEI *s)
{
    if (s == nullptr) return;
    free(s->titol);
    free(s->resum);
    for (uint32_t i = 0; i < s->n_paraules_clau && s->paraules_clau; i++) {
        free(s->paraules_clau[i].paraula);
        free(s->paraules_clau[i].codi_tipus);
        free(s->paraules_clau[i].espai_codis);
    }
    free(s->paraules_clau);
    free(s->tarifes);
    free(s->restriccions_acces);
    for (char *&r : s->recursos_en_linia) free(r);
    free(s->servidor_web);
    memset(s, 0, sizeof *s);
}

int LlegeixSeccioServei(const char *fitxer, DESCRIPCIO_SERVEI *s)
{
    if (s == nullptr || ComprovaFitxerLlegible(fitxer, 1) != 0) return 1;
    AlliberaDescripcioServei(s);
    if (!CopiaTextServei(&s->titol, LlegeixValorQXS("Service", "Title", fitxer))) return 1;
    char buffer[kMidaValorServei];
    char *llarg = nullptr;
    GPPS_QL("Service", "Abstract", "", buffer, sizeof buffer, fitxer, &llarg);
    if (llarg)
        s->resum = llarg;
    else if (!CopiaTextServei(&s->resum, buffer))
        return 1;
    if (LlegeixParaulesClauServei("Service", fitxer, &s->paraules_clau, &s->n_paraules_clau, &s->capacitat_paraules_clau,
                                  0))
        return 1;
    if (!CopiaTextServei(&s->servidor_web, LlegeixValorQXS("Service", "OnlineResourceWebServer", fitxer)) ||
        !CopiaTextServei(&s->tarifes, LlegeixValorQXS("Service", "Fees", fitxer)) ||
        !CopiaTextServei(&s->restriccions_acces, LlegeixValorQXS("Service", "AccessConstraints", fitxer)))
        return 1;
    const struct {
        const char *clau;
        char *camp;
        size_t mida;
    } contactes[] = {{"ContactPerson", s->ContactPerson, sizeof s->ContactPerson},
                     {"ContactOrganization", s->ContactOrganization, sizeof s->ContactOrganization},
                     {"ContactPosition", s->ContactPosition, sizeof s->ContactPosition},
                     {"ContactAddressType", s->ContactAddressType, sizeof s->ContactAddressType},
                     {"ContactAddress", s->ContactAddress, sizeof s->ContactAddress},
                     {"ContactCity", s->ContactCity, sizeof s->ContactCity},
                     {"ContactStateOrProvince", s->ContactStateOrProvince, sizeof s->ContactStateOrProvince},
                     {"ContactPostCode", s->ContactPostCode, sizeof s->ContactPostCode},
                     {"ContactCountry", s->ContactCountry, sizeof s->ContactCountry},
                     {"ContactVoiceTelephone", s->ContactVoiceTelephone, sizeof s->ContactVoiceTelephone},
                     {"ContactFacsimileTelephone", s->ContactFacsimileTelephone, sizeof s->ContactFacsimileTelephone},
                     {"ContactElectronicMailAddress", s->ContactElectronicMailAddress,
                      sizeof s->ContactElectronicMailAddress}};
    for (const auto &c : contactes) LlegeixCadenaINI("Service", c.clau, "", c.camp, static_cast<DWORD>(c.mida), fitxer);
    std::string wms = LlegeixValorQXS("Service", "OnlineResourceOGCWMS", fitxer);
    if (!wms.empty()) {
        if (wms.find('?') == std::string::npos) wms += "?";
        for (char *&r : s->recursos_en_linia)
            if (!CopiaTextServei(&r, wms)) return 1;
    }
    std::string dtd = LlegeixValorQXS("Service", "ServidorIDirectoriDTD", fitxer, "", MAX_PATH);
    if (dtd.empty()) dtd = UneixCami(DirectoriBaseEsquemesServei, "schemas/wms");
    CopiaCampServei(s->directori_dtd, sizeof s->directori_dtd, dtd);
    std::string esquemes = LlegeixValorQXS("Service", "ServidorIDirectoriSchemas", fitxer, "", MAX_PATH);
    if (esquemes.empty()) {
        esquemes = LlegeixValorQXS("Service", "ServidorIDirectoriXSD", fitxer, "", MAX_PATH);
        if (esquemes.empty()) esquemes = UneixCami(DirectoriBaseEsquemesServei, "schemas");
    }
    CopiaCampServei(s->directori_esquemes, sizeof s->directori_esquemes, esquemes);
    const std::string rest = LlegeixValorQXS("Service", "OnlineResourceOGC_REST", fitxer, "", MAX_PATH);
    CopiaCampServei(s->base_ogc_rest, sizeof s->base_ogc_rest, rest);
    if (!rest.empty()) {
        char cua[64];
        snprintf(cua, sizeof cua, "%u.%u.%u/WMTSCapabilities.xml", 1u, 0u, 0u);
        const std::string adreca = rest + (rest.back() == '/' ? "" : "/") + cua;
        // An address that does not fit is left empty rather than cut into another one.
        if (adreca.size() < sizeof s->capacitats_wmts_rest) CopiaCampServei(s->capacitats_wmts_rest, sizeof s->capacitats_wmts_rest, adreca);
    }
    s->ncol = LlegeixDoubleServei(LlegeixValorQXS("limits", "ncol", fitxer));
    s->nfil = LlegeixDoubleServei(LlegeixValorQXS("limits", "nfil", fitxer));
    return 0;
}

int LlegeixJocsMatriusTessels(CONFIGURACIO_SERVIDOR *c)
{
    if (c == nullptr) return 1;
    uint32_t n = 0;
    char **noms = DonaLlistaSeccionsAmbPrefix(c->fitxer, &n, "TileMatrixSet:", 1);
    if (noms == nullptr || n == 0) {
        AlliberaLlistaCadenes(noms, n);
        return 0;
    }
    AlliberaTaulaJocsMatriusTessels(&c->jocs_matrius, &c->n_jocs_matrius, &c->capacitat_jocs_matrius);
    c->jocs_matrius = static_cast<JOC_MATRIUS_TESSELS *>(calloc(n, sizeof(JOC_MATRIUS_TESSELS)));
    if (c->jocs_matrius == nullptr) {
        AlliberaLlistaCadenes(noms, n);
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->capacitat_jocs_matrius = n;
    c->n_jocs_matrius = 0;
    for (uint32_t i = 0; i < n; i++) {
        JOC_MATRIUS_TESSELS &j = c->jocs_matrius[c->n_jocs_matrius];
        snprintf(j.identificador, sizeof j.identificador, "%s", noms[i]);
        const std::string seccio = std::string("TileMatrixSet:") + noms[i];
        char buffer[kMidaValorServei];
        char *llarg = nullptr;
        GPPS_QL(seccio.c_str(), "Title", "", buffer, sizeof buffer, c->fitxer, &llarg);
        const bool massa_llarg = llarg != nullptr; // a title that does not fit the buffer is not kept
        free(llarg);
        if (!massa_llarg && !CopiaTextServei(&j.titol, buffer)) {
            AlliberaLlistaCadenes(noms, n);
            return 1;
        }
        LlegeixCadenaINI(seccio.c_str(), "CRS", "", j.crs, sizeof j.crs, c->fitxer);
        j.envolupant = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
        c->n_jocs_matrius++;
    }
    AlliberaLlistaCadenes(noms, n);
    return 0;
}

void InicialitzaConfiguracioServidor(CONFIGURACIO_SERVIDOR *c, int amb_fitxer)
{
    if (c == nullptr) return;
    char fitxer[MAX_PATH];
    memcpy(fitxer, c->fitxer, sizeof fitxer);
    memset(c, 0, sizeof *c);
    if (!amb_fitxer) memcpy(c->fitxer, fitxer, sizeof fitxer);
    InicialitzaDescripcioServei(&c->servei);
}

void AlliberaConfiguracioServidor(CONFIGURACIO_SERVIDOR *c)
{
    if (c == nullptr) return;
    c->fitxer[0] = '\0';
    c->reservat1 = c->reservat2 = 0;
    AlliberaTaulaJocsMatriusTessels(&c->jocs_matrius, &c->n_jocs_matrius, &c->capacitat_jocs_matrius);
    for (uint32_t i = 0; i < c->n_textos1 && c->textos1; i++) free(c->textos1[i]);
    free(c->textos1);
    for (uint32_t i = 0; i < c->n_textos2 && c->textos2; i++) free(c->textos2[i]);
    free(c->textos2);
    c->textos1 = c->textos2 = nullptr;
    c->n_textos1 = c->n_textos2 = 0;
    free(c->extra);
    c->extra = nullptr;
    c->n_extra = c->capacitat_extra = 0;
    AlliberaDescripcioServei(&c->servei);
    AlliberaCapesServidor(c);
    AlliberaConsultesTipiquesServidor(c);
}
