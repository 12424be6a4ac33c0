// Typical queries of the map server: from the configuration to a layer's layer file, to the section of
// the operation, style and tile matrix set, to the file of the resolution asked or the nearest one, with
// the time or parameter placeholders of its name filled. A request value put into a file name is checked
// first: one that would lead out of the layer's folders is refused.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cgi/qxs_intern.h"
#include "cgi/qxs_qxn.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "refsys/crea_sr.h"
#include "refsys/ids_sr.h"
#include "rel/mides_cella.h"

const char OperacioDonaConsultaTipica[] = "DonaConsultaTipica";

namespace {

bool EsConfigREL(const char *config)
{
    char ext[9];
    DonaExtensioFitxer(ext, sizeof ext, config);
    return strcasecmp(ext, "rel") == 0;
}

std::string CarpetaDe(const char *fitxer)
{
    const char *d = DonaDirectoriFitxer(fitxer);
    return d ? d : "";
}

// A name completed with a folder: resolving "." and ".." or not; empty when it cannot be made.
std::string CompletaAmbCarpeta(const std::string &carpeta, const std::string &nom, bool resol)
{
    std::string r;
    if (!ComposaCamiCopia(carpeta.c_str(), nom.c_str(), resol, &r)) return std::string();
    return r;
}

bool EsOperacioConsultaTipica(const char *operacio)
{
    return operacio == OperacioDonaConsultaTipica;
}

// The layer file of a layer and a CRS named by the configuration, completed with its folder; empty when
// there is none or the section's name does not fit.
std::string FitxerCapaDeConfig(const char *config, const char *capa, const char *crs, const char *operacio)
{
    const std::string seccio = std::string(capa) + ":" + crs;
    if (seccio.size() >= MAX_PATH) return std::string();
    auto llegeix = [&](const std::string &nom) {
        return EsOperacioConsultaTipica(operacio) ? LlegeixValorQXS("ConsultaTipica", nom.c_str(), config)
                                                  : LlegeixValorQXS(nom.c_str(), "Fitxer", config);
    };
    std::string fitxer = llegeix(seccio);
    if (EsCadenaBuida(fitxer.c_str()) && strncmp(crs, "EPSG:", 5) == 0) fitxer = llegeix(std::string(capa) + ":" + (crs + 5));
    if (EsCadenaBuida(fitxer.c_str())) return std::string();
    return CompletaAmbCarpeta(CarpetaDe(config), fitxer, false);
}

// The number after the prefix: the longest part of the rest that reads as a number, 0 when none does.
double NombreDeClau(const char *clau, size_t llarg_prefix)
{
    return strtod(clau + llarg_prefix, nullptr);
}

// A value that would name another folder once put into a file name.
bool ValorDeFitxerSegur(const char *valor)
{
    return strpbrk(valor, "/\\:") == nullptr && strstr(valor, "..") == nullptr;
}

// A name into a 260-byte buffer; a name that does not fit leaves it empty (a cut name is another file).
bool CopiaFitxerSortida(char *sortida, const std::string &s)
{
    if (s.size() >= MAX_PATH) {
        sortida[0] = '\0';
        return false;
    }
    memcpy(sortida, s.c_str(), s.size() + 1);
    return true;
}

// The units of a CRS's projection, from the catalogue; each CRS is built once a run (the catalogue does not
// change under a running server), so that a request costs no reference system of its own. Null when the
// CRS is not known.
const std::string *UnitatsCRS(const char *crs)
{
    static std::unordered_map<std::string, std::string> conegudes;
    static std::unordered_map<std::string, bool> desconegudes;
    auto it = conegudes.find(crs);
    if (it != conegudes.end()) return &it->second;
    if (desconegudes.count(crs)) return nullptr;
    char id[80];
    snprintf(id, sizeof id, "%s", crs);
    ConverteixAIdGeodes(id, sizeof id, nullptr, ID_GEODES_ACCEPTA_CATALEG);
    SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(id, nullptr, nullptr, CREA_SR_MISSATGES);
    if (sr == nullptr) {
        desconegudes[crs] = true;
        return nullptr;
    }
    const std::string u = sr->Projeccio.UnitatsProjeccio;
    AlliberaSistemaReferencia(sr);
    return &(conegudes[crs] = u);
}

struct PeticioFitxer {
    const char *config, *capa, *estil, *temps, *crs, *joc, *operacio, *prefix;
    double res_x, res_y;
    double *res_triada;
    const char *unitats, *nom_a_trobar;
    char *crs_alternatiu, *sortida;
    int completa;
    bool amb_parametres;
    const PARELL_TEXTOS *valors;
    uint32_t n_valors;
};

int DonaFitxerResolucioComu(const PeticioFitxer &p)
{
    if (p.sortida == nullptr || p.config == nullptr) return RESOLUCIO_CAP;
    const bool rel = EsConfigREL(p.config);
    const bool directa = p.capa && !p.estil && !p.crs && !p.operacio;
    std::string fitxer_capa, seccio, prefix = p.prefix ? p.prefix : "";
    bool amb_temps = false;
    std::string temps, desc_temps;
    std::vector<std::string> noms, defectes;
    if (directa) {
        fitxer_capa = p.config;
        seccio = p.capa;
        if (seccio.size() >= MAX_PATH) return RESOLUCIO_CAP;
    } else {
        if (!p.capa || (!p.crs && !p.joc) || !p.operacio) return RESOLUCIO_CAP;
        fitxer_capa = rel ? std::string(p.config) : (p.crs ? FitxerCapaDeConfig(p.config, p.capa, p.crs, p.operacio) : "");
        const char *fc = fitxer_capa.c_str();
        const std::string noms_param = LlegeixValorQXS(p.operacio, "ParamNames", fc);
        if (p.amb_parametres) {
            if (!EsCadenaBuida(noms_param.c_str())) {
                noms = SeparaPerComesQXS(noms_param, true);
                const std::string def = LlegeixValorQXS(p.operacio, "ParamDefaults", fc);
                if (EsCadenaBuida(def.c_str())) return RESOLUCIO_CAP;
                defectes = SeparaPerComesQXS(def, true);
                if (defectes.size() != noms.size()) return RESOLUCIO_CAP;
            }
        } else if (strcasecmp(p.operacio, "GetCoverage") == 0) {
            amb_temps = p.temps && !EsCadenaBuida(p.temps);
        } else {
            amb_temps = strcasecmp(noms_param.c_str(), "TIME") == 0;
        }
        if (p.estil && !EsCadenaBuida(p.estil)) {
            seccio = std::string(p.operacio) + ":" + p.estil;
        } else {
            const std::string defecte = LlegeixValorQXS(p.operacio, "default", fc);
            seccio = defecte.empty() ? std::string(p.operacio) : std::string(p.operacio) + ":" + defecte;
        }
        if (p.joc && !EsCadenaBuida(p.joc) &&
            LlegeixValorQXS(p.operacio, "TileMatrixSets", fc).find(',') != std::string::npos)
            seccio += std::string(":") + p.joc;
        if (seccio.size() >= MAX_PATH) return RESOLUCIO_CAP;
        if (amb_temps) {
            temps = p.temps && !EsCadenaBuida(p.temps) ? p.temps : LlegeixValorQXS(p.operacio, "ParamDefaults", fc);
            if (temps.empty()) return RESOLUCIO_CAP;
            desc_temps = LlegeixValorQXS(("Param:TIME:" + temps).c_str(), "desc", fc);
            if (desc_temps.empty()) return RESOLUCIO_CAP;
            if (prefix.find("%TIME%:") == std::string::npos) prefix = "%TIME%:" + prefix;
        } else if (!noms.empty()) {
            std::string davant;
            for (const std::string &n : noms) {
                const std::string marca = "%" + n + "%:";
                if (prefix.find(marca) == std::string::npos) davant += marca;
            }
            prefix = davant + prefix;
        }
    }
    uint32_t n_claus = 0;
    char **claus = fitxer_capa.empty() ? nullptr : DonaLlistaClausINI(fitxer_capa.c_str(), seccio.c_str(), &n_claus);
    if (!fitxer_capa.empty() && claus == nullptr && HiHaSeccioINI(seccio.c_str(), fitxer_capa.c_str())) return RESOLUCIO_CAP;
    struct Clau {
        std::string nom;
        double numero;
    };
    std::vector<Clau> nivells;
    for (uint32_t i = 0; i < n_claus; i++)
        if (strncmp(claus[i], prefix.c_str(), prefix.size()) == 0)
            nivells.push_back({claus[i], NombreDeClau(claus[i], prefix.size())});
    AlliberaLlistaClausINI(claus);
    const char *fc = fitxer_capa.c_str();
    auto completa = [&](const std::string &clau) -> int {
        std::string valor = LlegeixValorQXS(seccio.c_str(), clau.c_str(), fc);
        std::vector<char> nom(MAX_PATH);
        CopiaFitxerSortida(nom.data(), valor);
        if (p.amb_parametres) {
            std::vector<char *> vn, vd;
            for (auto &s : noms) vn.push_back(s.data());
            for (auto &s : defectes) vd.push_back(s.data());
            if (CompletaFitxerParametres(nom.data(), fc, p.valors, p.n_valors, vn.data(), vd.data(),
                                         static_cast<uint32_t>(noms.size()), p.completa))
                return 1;
        } else {
            CompletaFitxerTemps(nom.data(), fc, temps.c_str(), desc_temps.c_str(), amb_temps, p.completa);
        }
        if (EsCadenaBuida(nom.data()) && !EsCadenaBuida(valor.c_str())) return 1; // it no longer fits a path
        CopiaFitxerSortida(p.sortida, nom.data());
        return 0;
    };
    if (p.nom_a_trobar && p.completa) {
        for (const Clau &c : nivells) {
            const std::string valor = LlegeixValorQXS(seccio.c_str(), c.nom.c_str(), fc);
            const char *d = DonaDirectoriFitxer(valor.c_str());
            std::string carpeta = d ? d : "";
            while (!carpeta.empty() && (carpeta.back() == '\\' || carpeta.back() == '/')) carpeta.pop_back();
            const size_t punt = carpeta.rfind('.');
            if (punt != std::string::npos && carpeta.find_first_of("\\/", punt) == std::string::npos) carpeta.erase(punt);
            if (carpeta == p.nom_a_trobar) return completa(c.nom) ? RESOLUCIO_CAP : RESOLUCIO_EXACTA;
        }
        return RESOLUCIO_CAP;
    }
    std::string unitats = p.unitats ? p.unitats : "";
    if (p.crs && !EsCadenaBuida(p.crs)) {
        const std::string *u = UnitatsCRS(p.crs);
        if (u) unitats = *u;
    }
    if (SonIgualsMidesCella(p.res_x, p.res_y, unitats.c_str()))
        for (const Clau &c : nivells)
            if (SonIgualsCoordenades(c.numero, p.res_x, unitats.c_str())) {
                if (completa(c.nom)) return RESOLUCIO_CAP;
                if (p.res_triada) *p.res_triada = p.res_x;
                return RESOLUCIO_EXACTA;
            }
    const double objectiu = std::min(p.res_x, p.res_y);
    const Clau *gruixut = nullptr, *fi = nullptr;
    for (const Clau &c : nivells) {
        if (!(c.numero > 0)) continue;
        if (c.numero > objectiu && (!gruixut || c.numero < gruixut->numero)) gruixut = &c;
        if (c.numero < objectiu && (!fi || c.numero > fi->numero)) fi = &c;
    }
    if (!gruixut && !fi) {
        if (!rel && !directa && p.crs && p.crs_alternatiu &&
            CercaCRSAlternatiu(p.config, p.capa, p.estil, p.crs, p.operacio, p.crs_alternatiu) == 0)
            return RESOLUCIO_ALTRE_CRS;
        return RESOLUCIO_CAP;
    }
    const double u = 1 - 0.99;
    const Clau *triada = !gruixut ? fi : !fi ? gruixut : objectiu > 0.99 * gruixut->numero + u * fi->numero ? gruixut : fi;
    if (completa(triada->nom)) return RESOLUCIO_CAP;
    if (p.res_triada) *p.res_triada = triada->numero;
    return RESOLUCIO_PROPERA;
}

} // namespace

int DonaResolucionsExtremes(const char *seccio, const char *prefix, char *fitxer_min, char *fitxer_max,
                            const char *fitxer, double *minima, double *maxima)
{
    uint32_t n = 0;
    char **claus = DonaLlistaClausINI(fitxer, seccio, &n);
    if (claus == nullptr || n == 0) {
        AlliberaLlistaClausINI(claus);
        return 1;
    }
    const size_t lp = strlen(prefix);
    double mn = 2.9e301, mx = 0;
    std::string clau_mn, clau_mx;
    for (uint32_t i = 0; i < n; i++) {
        if (strncmp(claus[i], prefix, lp) != 0) continue;
        const double v = NombreDeClau(claus[i], lp);
        if (!(v > 0)) continue;
        if (v < mn) mn = v, clau_mn = claus[i];
        if (v > mx) mx = v, clau_mx = claus[i];
    }
    AlliberaLlistaClausINI(claus);
    if (clau_mn.empty() || clau_mx.empty()) return 1;
    *minima = mn;
    *maxima = mx;
    const std::string carpeta = CarpetaDe(fitxer);
    if (fitxer_min) CopiaFitxerSortida(fitxer_min, CompletaAmbCarpeta(carpeta, LlegeixValorQXS(seccio, clau_mn.c_str(), fitxer), true));
    if (fitxer_max) CopiaFitxerSortida(fitxer_max, CompletaAmbCarpeta(carpeta, LlegeixValorQXS(seccio, clau_mx.c_str(), fitxer), true));
    return 0;
}

double *DonaLlistaResolucions(const char *seccio, const char *prefix, const char *fitxer, uint32_t *n)
{
    uint32_t n_claus = 0;
    char **claus = DonaLlistaClausINI(fitxer, seccio, &n_claus);
    if (claus == nullptr || n_claus == 0) {
        AlliberaLlistaClausINI(claus);
        return nullptr;
    }
    double *llista = static_cast<double *>(calloc(n_claus, sizeof(double)));
    if (llista == nullptr) {
        AlliberaLlistaClausINI(claus);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    const size_t lp = strlen(prefix);
    for (uint32_t i = 0; i < n_claus; i++) {
        if (strncmp(claus[i], prefix, lp) != 0) continue;
        const double v = NombreDeClau(claus[i], lp);
        if (v > 0 && *n < n_claus) llista[(*n)++] = v;
    }
    AlliberaLlistaClausINI(claus);
    return llista;
}

void CompletaFitxerTemps(char *fitxer, const char *fitxer_capa, const char *temps, const char *desc_temps,
                         int amb_temps, int completa)
{
    if (!completa || fitxer == nullptr) return;
    std::string s = fitxer;
    if (amb_temps) {
        SubstitueixTotQXS(s, "%TIME%", temps ? temps : "");
        SubstitueixTotQXS(s, "%TIME_desc%", desc_temps ? desc_temps : "");
    }
    const std::string r = CompletaAmbCarpeta(CarpetaDe(fitxer_capa), s, true);
    CopiaFitxerSortida(fitxer, r.empty() ? s : r);
}

int CompletaFitxerParametres(char *fitxer, const char *fitxer_capa, const PARELL_TEXTOS *valors, uint32_t n_valors,
                             char *const *noms, char *const *defectes, uint32_t n_parametres, int completa)
{
    if (!completa || fitxer == nullptr) return 0;
    std::string s = fitxer;
    for (uint32_t i = 0; i < n_parametres; i++) {
        const char *nom = noms[i];
        const char *valor = nullptr;
        for (uint32_t k = 0; k < n_valors && valors && !valor; k++) {
            const char *n = valors[k].text1;
            if (!n || !valors[k].text2 || EsCadenaBuida(valors[k].text2)) continue;
            if (strcasecmp(n, nom) == 0 || (strlen(n) > 4 && strcasecmp(n + 4, nom) == 0)) valor = valors[k].text2;
        }
        if (valor && !ValorDeFitxerSegur(valor)) return 1; // a request value never names another folder
        if (!valor) valor = defectes[i];
        if (!valor || EsCadenaBuida(valor)) continue;
        SubstitueixTotQXS(s, "%" + std::string(nom) + "%", valor);
        const std::string desc = LlegeixValorQXS(("Param:" + std::string(nom) + ":" + valor).c_str(), "desc", fitxer_capa);
        if (!EsCadenaBuida(desc.c_str())) SubstitueixTotQXS(s, "%" + std::string(nom) + "_desc%", desc);
    }
    const std::string r = CompletaAmbCarpeta(CarpetaDe(fitxer_capa), s, true);
    return CopiaFitxerSortida(fitxer, r.empty() ? s : r) ? 0 : 1;
}

int DonaFitxerResolucio(const char *config, const char *capa, const char *estil, const char *temps, const char *crs,
                        const char *joc_matrius, const char *operacio, const char *prefix, double res_x, double res_y,
                        double *res_triada, const char *unitats, const char *nom_a_trobar, char *crs_alternatiu,
                        char *fitxer_sortida, int completa)
{
    return DonaFitxerResolucioComu({config, capa, estil, temps, crs, joc_matrius, operacio, prefix, res_x, res_y,
                                    res_triada, unitats, nom_a_trobar, crs_alternatiu, fitxer_sortida, completa, false,
                                    nullptr, 0});
}

int DonaFitxerResolucioParametres(const char *config, const char *capa, const char *estil,
                                  const PARELL_TEXTOS *valors, uint32_t n_valors, const char *crs,
                                  const char *joc_matrius, const char *operacio, const char *prefix, double res_x,
                                  double res_y, double *res_triada, const char *unitats, const char *nom_a_trobar,
                                  char *crs_alternatiu, char *fitxer_sortida, int completa)
{
    return DonaFitxerResolucioComu({config, capa, estil, nullptr, crs, joc_matrius, operacio, prefix, res_x, res_y,
                                    res_triada, unitats, nom_a_trobar, crs_alternatiu, fitxer_sortida, completa, true,
                                    valors, n_valors});
}

int CercaCRSAlternatiu(const char *config, const char *capa, const char *estil, const char *crs,
                       const char *operacio, char *crs_sortida)
{
    if (crs_sortida == nullptr || !config || !capa || !crs || !operacio) return 1;
    const std::string propia = std::string(capa) + ":" + crs;
    if (propia.size() > MAX_PATH) {
        AfegeixTextAFitxer(NomFitxerTranscripcio, FormataMissatge(264).c_str(), 1);
        return 1;
    }
    const std::string codi = strncmp(crs, "EPSG:", 5) == 0 ? std::string(capa) + ":" + (crs + 5) : std::string();
    uint32_t n = 0;
    char **seccions = DonaLlistaSeccionsINI(config, &n);
    if (seccions == nullptr || n == 0) {
        AlliberaLlistaSeccionsINI(seccions);
        return 1;
    }
    const size_t lc = strlen(capa);
    int resultat = 1;
    for (uint32_t i = 0; i < n && resultat; i++) {
        const char *s = seccions[i];
        if (strcasecmp(s, propia.c_str()) == 0 || (!codi.empty() && codi == s)) continue;
        if (strncasecmp(s, capa, lc) != 0 || s[lc] != ':') continue;
        const std::string part_crs = s + lc + 1;
        const std::string fitxer = LlegeixValorQXS(s, "Fitxer", config);
        if (EsCadenaBuida(fitxer.c_str())) continue;
        const std::string capa_fitxer = CompletaAmbCarpeta(CarpetaDe(config), fitxer, false);
        uint32_t m = 0;
        char **noms = DonaLlistaSeccionsINI(capa_fitxer.c_str(), &m);
        const size_t lo = strlen(operacio);
        bool ofereix = false;
        for (uint32_t k = 0; k < m && noms && !ofereix; k++) {
            if (estil && !EsCadenaBuida(estil))
                ofereix = strncasecmp(noms[k], operacio, lo) == 0 && noms[k][lo] == ':' && strcasecmp(noms[k] + lo + 1, estil) == 0;
            else
                ofereix = strncasecmp(noms[k], operacio, lo) == 0 && (noms[k][lo] == ':' || noms[k][lo] == '\0');
        }
        AlliberaLlistaSeccionsINI(noms);
        if (!ofereix || part_crs.size() > 80) continue;
        const std::string r = part_crs.find(':') != std::string::npos ? part_crs : "EPSG:" + part_crs;
        snprintf(crs_sortida, 80, "%s", r.c_str());
        resultat = 0;
    }
    AlliberaLlistaSeccionsINI(seccions);
    return resultat;
}

int DonaFitxerCapaServei(const char *capa, const char *crs, const char *operacio, const char *config,
                         char *fitxer_sortida)
{
    if (fitxer_sortida == nullptr || config == nullptr || EsCadenaBuida(config)) return 1;
    fitxer_sortida[0] = '\0';
    if (EsConfigREL(config)) {
        CopiaFitxerSortida(fitxer_sortida, config);
        return 0;
    }
    if (!capa || !crs) return 1;
    const std::string f = FitxerCapaDeConfig(config, capa, crs, operacio);
    if (f.empty()) return 1;
    CopiaFitxerSortida(fitxer_sortida, f);
    return 0;
}

int DonaFitxersSeccio(const char *seccio, const char *config, char (**fitxers)[MAX_PATH], uint32_t *n)
{
    const int numerats = CompteClausNumeradesINI(seccio, "Fitxer", config, 0);
    std::vector<std::string> noms;
    if (numerats <= 0) {
        const std::string f = LlegeixValorQXS(seccio, "Fitxer", config);
        if (EsCadenaBuida(f.c_str())) return 2;
        noms.push_back(f);
    } else {
        for (int i = 1; i <= numerats; i++)
            noms.push_back(LlegeixValorQXS(seccio, ("Fitxer" + std::to_string(i)).c_str(), config));
    }
    *fitxers = static_cast<char (*)[MAX_PATH]>(calloc(noms.size(), MAX_PATH));
    if (*fitxers == nullptr) return 1;
    const std::string carpeta = CarpetaDe(config);
    for (size_t i = 0; i < noms.size(); i++) CopiaFitxerSortida((*fitxers)[i], CompletaAmbCarpeta(carpeta, noms[i], false));
    *n = static_cast<uint32_t>(noms.size());
    return 0;
}

int ResolConsultaTipica(const char *capa, const char *crs, const char *operacio, const char *config,
                        char (**fitxers)[MAX_PATH], uint32_t *n)
{
    if (!fitxers || !n || !config || EsCadenaBuida(config)) return 1;
    *n = 0;
    auto un = [&](const std::string &f) {
        *fitxers = static_cast<char (*)[MAX_PATH]>(calloc(1, MAX_PATH));
        if (*fitxers == nullptr) return 1;
        CopiaFitxerSortida((*fitxers)[0], f);
        *n = 1;
        return 0;
    };
    if (EsConfigREL(config)) return un(CompletaAmbCarpeta(CarpetaDe(config), config, false));
    if (!capa || !crs || !operacio) return 1;
    const std::string seccio = std::string(capa) + ":" + crs;
    if (seccio.size() >= MAX_PATH) return 1;
    if (EsOperacioConsultaTipica(operacio))
        return un(CompletaAmbCarpeta(CarpetaDe(config), LlegeixValorQXS("ConsultaTipica", seccio.c_str(), config), false));
    int r = DonaFitxersSeccio(seccio.c_str(), config, fitxers, n);
    if (r != 2) return r;
    if (strncmp(crs, "EPSG:", 5) == 0) {
        r = DonaFitxersSeccio((std::string(capa) + ":" + (crs + 5)).c_str(), config, fitxers, n);
        if (r != 2) return r;
    }
    char altre[80];
    if (CercaCRSAlternatiu(config, capa, nullptr, crs, operacio, altre) == 0) {
        r = DonaFitxersSeccio((std::string(capa) + ":" + altre).c_str(), config, fitxers, n);
        if (r != 2) return r;
        if (strncmp(altre, "EPSG:", 5) == 0) {
            r = DonaFitxersSeccio((std::string(capa) + ":" + (altre + 5)).c_str(), config, fitxers, n);
            if (r != 2) return r;
        }
    }
    return 1;
}

int EsFitxerCapaVersio5(const char *capa, const char *crs, const char *operacio, const char *config)
{
    char fitxer[MAX_PATH];
    if (DonaFitxerCapaServei(capa, crs, operacio, config, fitxer)) return 0;
    if (!ComprovaVersioConfigServei(fitxer)) return 0;
    if (operacio == nullptr) return 1;
    const std::string clau = std::string(operacio) + "_Vers";
    long major = 1;
    const std::string v = LlegeixValorQXS(operacio, clau.c_str(), fitxer);
    if (!v.empty()) sscanf(v.c_str(), "%ld", &major);
    return major < 5 ? 0 : 1;
}

namespace {

uint32_t DonaDefecteClau(const char *defecte, char *sortida, uint32_t mida)
{
    if (sortida == nullptr || mida == 0) return 0;
    snprintf(sortida, mida, "%s", defecte ? defecte : "");
    return static_cast<uint32_t>(strlen(sortida));
}

// The key section of an operation: the operation, or the operation, ":" and the style; with the default
// style only when asked and when it holds a comma. Empty when the name does not fit.
std::string SeccioClauCapa(const char *operacio, const char *estil, const char *fitxer_capa, bool estil_defecte)
{
    std::string s = operacio;
    if (estil && !EsCadenaBuida(estil))
        s += std::string(":") + estil;
    else if (estil_defecte) {
        const std::string d = LlegeixValorQXS(operacio, "default", fitxer_capa);
        if (!d.empty() && d.find(',') != std::string::npos) s += ":" + d;
    }
    return s.size() < MAX_PATH ? s : std::string();
}

uint32_t CopiaValorClau(const std::string &valor, char *sortida, uint32_t mida)
{
    snprintf(sortida, mida, "%s", valor.c_str());
    return static_cast<uint32_t>(strlen(sortida));
}

} // namespace

uint32_t LlegeixClauCapaServei(const char *capa, const char *estil, const char *temps, const char *crs,
                               const char *operacio, const char *clau, const char *defecte, char *sortida,
                               uint32_t mida, const char *config, int completa)
{
    char fc[MAX_PATH];
    if (!sortida || mida == 0 || !operacio || !clau || DonaFitxerCapaServei(capa, crs, operacio, config, fc))
        return DonaDefecteClau(defecte, sortida, mida);
    const bool amb_temps = strcasecmp(LlegeixValorQXS(operacio, "ParamNames", fc).c_str(), "TIME") == 0;
    const std::string seccio = SeccioClauCapa(operacio, estil, fc, true);
    if (seccio.empty()) return DonaDefecteClau(defecte, sortida, mida);
    std::vector<char> valor(std::max<uint32_t>(mida, 512));
    if (!amb_temps) {
        LlegeixCadenaINI(seccio.c_str(), clau, defecte ? defecte : "", valor.data(), mida, fc);
        std::string v = valor.data();
        if (completa && !EsCadenaBuida(v.c_str())) {
            const std::string c = CompletaAmbCarpeta(CarpetaDe(fc), v, true);
            if (!c.empty()) v = c;
        }
        return CopiaValorClau(v, sortida, mida);
    }
    std::string t = temps && !EsCadenaBuida(temps) ? temps : LlegeixValorQXS(seccio.c_str(), "ParamDefaults", fc);
    if (t.empty()) return DonaDefecteClau(defecte, sortida, mida);
    const std::string desc = LlegeixValorQXS(("Param:TIME:" + t).c_str(), "desc", fc);
    if (desc.empty()) return DonaDefecteClau(defecte, sortida, mida);
    const std::string clau_temps = std::string("%TIME%:") + clau;
    LlegeixCadenaINI(seccio.c_str(), clau_temps.c_str(), defecte ? defecte : "", valor.data(), mida, fc);
    std::vector<char> v(MAX_PATH);
    CopiaFitxerSortida(v.data(), valor.data());
    if (completa && !EsCadenaBuida(v.data())) CompletaFitxerTemps(v.data(), fc, t.c_str(), desc.c_str(), 1, 1);
    return CopiaValorClau(v.data(), sortida, mida);
}

uint32_t LlegeixClauCapaServeiParametres(const char *capa, const char *estil, const PARELL_TEXTOS *valors,
                                         uint32_t n_valors, const char *crs, const char *operacio, const char *clau,
                                         const char *defecte, char *sortida, uint32_t mida, const char *config,
                                         int completa)
{
    char fc[MAX_PATH];
    if (!sortida || mida == 0 || !operacio || !clau || DonaFitxerCapaServei(capa, crs, operacio, config, fc))
        return DonaDefecteClau(defecte, sortida, mida);
    const std::string noms_text = LlegeixValorQXS(operacio, "ParamNames", fc);
    const std::string seccio = SeccioClauCapa(operacio, estil, fc, true);
    if (seccio.empty()) return DonaDefecteClau(defecte, sortida, mida);
    if (EsCadenaBuida(noms_text.c_str()))
        return LlegeixClauCapaServei(capa, estil, nullptr, crs, operacio, clau, defecte, sortida, mida, config, completa);
    std::vector<std::string> noms = SeparaPerComesQXS(noms_text, true);
    const std::string def_text = LlegeixValorQXS(seccio.c_str(), "ParamDefaults", fc);
    if (EsCadenaBuida(def_text.c_str())) return DonaDefecteClau(defecte, sortida, mida);
    std::vector<std::string> defectes = SeparaPerComesQXS(def_text, true);
    if (defectes.size() != noms.size()) return DonaDefecteClau(defecte, sortida, mida);
    std::string clau_completa;
    for (const std::string &n : noms) clau_completa += "%" + n + "%:";
    clau_completa += clau;
    std::vector<char> valor(std::max<uint32_t>(mida, 512));
    LlegeixCadenaINI(seccio.c_str(), clau_completa.c_str(), defecte ? defecte : "", valor.data(), mida, fc);
    const uint32_t llarg = static_cast<uint32_t>(strlen(valor.data()));
    std::vector<char> v(MAX_PATH);
    CopiaFitxerSortida(v.data(), valor.data());
    if (completa && !EsCadenaBuida(v.data())) {
        std::vector<char *> vn, vd;
        for (auto &s : noms) vn.push_back(s.data());
        for (auto &s : defectes) vd.push_back(s.data());
        if (CompletaFitxerParametres(v.data(), fc, valors, n_valors, vn.data(), vd.data(),
                                     static_cast<uint32_t>(noms.size()), 1))
            return DonaDefecteClau(defecte, sortida, mida);
    }
    CopiaValorClau(v.data(), sortida, mida);
    return llarg;
}

uint32_t CompteClausCapaServei(const char *capa, const char *estil, const char *temps, const char *crs,
                               const char *operacio, const char *clau, const char *config, int compta_buides)
{
    char fc[MAX_PATH];
    if (!operacio || !clau || DonaFitxerCapaServei(capa, crs, operacio, config, fc)) return 0;
    const bool amb_temps = strcasecmp(LlegeixValorQXS(operacio, "ParamNames", fc).c_str(), "TIME") == 0;
    const std::string seccio = SeccioClauCapa(operacio, estil, fc, false);
    if (seccio.empty()) return 0;
    std::string prefix = clau;
    if (amb_temps) {
        const std::string t = temps && !EsCadenaBuida(temps) ? temps : LlegeixValorQXS(seccio.c_str(), "ParamDefaults", fc);
        if (t.empty() || LlegeixValorQXS(("Param:TIME:" + t).c_str(), "desc", fc).empty()) return 0;
        prefix = std::string("%TIME%:") + clau;
    }
    const int n = CompteClausNumeradesINI(seccio.c_str(), prefix.c_str(), fc, compta_buides);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}
