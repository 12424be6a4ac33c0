// The layer table and the typical-query table of the map server's configuration: each layer section read
// with its layer file (parameters, GetMap and GetFeatureInfo descriptions), its envelope from its finest
// level, and the fields of each typical query.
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
#include "general/numeric.h"
#include "vector/envllista.h"

namespace {

// "\\n", "\\r" and "\\t" (a backslash and a letter) turned into their characters.
std::string TreuEscapesNom(const std::string &s)
{
    std::string r;
    for (size_t i = 0; i < s.size(); i++) {
        // The bound check lets a backslash at the very end of the name be copied as it is. There
        // is no escape for the backslash itself: in two backslashes followed by "n", the first is
        // copied and the second makes a line feed.
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 'r' || s[i + 1] == 't')) {
            r.push_back(s[i + 1] == 'n' ? '\n' : s[i + 1] == 'r' ? '\r' : '\t');
            i++;
        } else {
            r.push_back(s[i]);
        }
    }
    return r;
}

// A text that begins with a digit is taken as a bare code, so "25831" becomes "EPSG:25831";
// "EPSG:25831" or "CRS:84" passes unchanged, and so does an empty text.
std::string CRSDeSeccio(const std::string &text)
{
    return !text.empty() && text[0] >= '0' && text[0] <= '9' ? "EPSG:" + text : text;
}

// Takes a file name relative to the folder of the configuration file; if the path cannot be
// composed, the name comes back unchanged.
std::string UneixAConfig(const char *config, const std::string &nom)
{
    std::string r;
    const char *d = DonaDirectoriFitxer(config);
    return ComposaCamiCopia(d ? d : "", nom.c_str(), false, &r) ? r : nom;
}

// Room for one more entry of a table growing by 25, the new entries zeroed.
template <typename T> bool CreixTaula(T **taula, uint32_t n, int32_t *capacitat)
{
    // n is the number of entries in use, so entry n must lie below the capacity. With 25 reserved,
    // n = 24 returns at once, while n = 25 grows the table to 50 and zeroes entries 25 to 49.
    if (static_cast<int32_t>(n) < *capacitat && *taula) return true;
    const int32_t c = *taula ? *capacitat + 25 : 25;
    // realloc may move the table, so references to its entries must be taken after this call. On
    // failure the old table is still valid and stays with the caller.
    auto *t = static_cast<T *>(realloc(*taula, c * sizeof(T)));
    if (t == nullptr) return false;
    // A null table counts as capacity 0 whatever *capacitat says, so that the whole new block is
    // zeroed.
    const int32_t abans = *taula ? *capacitat : 0;
    memset(t + abans, 0, (c - abans) * sizeof(T));
    *taula = t;
    *capacitat = c;
    return true;
}

} // namespace

// Overwrites the pointers without freeing them: call it on a new or already released entry, not on
// a layer that still owns memory.
void InicialitzaCapaServidor(CAPA_SERVIDOR *c)
{
    if (c == nullptr) return;
    memset(c, 0, sizeof *c);
    c->tipus = CAPA_SERVIDOR_WMS;
    // -1 means that no CRS is chosen; 0 would point at the first entry of a list that does not
    // exist yet.
    c->crs_actual = -1;
    c->envolupant = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
}

void InicialitzaConsultaTipicaServidor(CONSULTA_TIPICA_SERVIDOR *c)
{
    if (c) memset(c, 0, sizeof *c);
}

// Releases what the layer owns but not the structure itself, which is an element of the
// configuration's table. Pointers are nulled and counts zeroed, so a second call does no harm and
// the slot can be filled again.
void AlliberaCapaServidor(CAPA_SERVIDOR *c)
{
    if (c == nullptr) return;
    c->fitxer[0] = '\0';
    free(c->nom);
    c->nom = nullptr;
    free(c->crs);
    c->crs = nullptr;
    c->n_crs = c->capacitat_crs = c->reservat1 = 0;
    c->crs_actual = -1;
    free(c->jocs_matrius);
    c->jocs_matrius = nullptr;
    c->n_jocs_matrius = c->capacitat_jocs_matrius = c->reservat2 = 0;
    AlliberaParametresCapa(&c->parametres, &c->n_parametres);
    c->n_parametres2 = 0;
    // Each description is released in two steps, first its contents and then its own block,
    // because the Allibera function is given a pointer it cannot null here.
    if (c->getmap) {
        AlliberaDescripcioGetMap(c->getmap);
        free(c->getmap);
        c->getmap = nullptr;
    }
    if (c->getfeatureinfo) {
        AlliberaDescripcioGetFeatureInfo(c->getfeatureinfo);
        free(c->getfeatureinfo);
        c->getfeatureinfo = nullptr;
    }
    if (c->jocs_param_res) {
        AlliberaJocsParamRes(c->jocs_param_res);
        free(c->jocs_param_res);
        c->jocs_param_res = nullptr;
    }
    if (c->getcoverage) {
        AlliberaDescripcioGetCoverage(c->getcoverage);
        free(c->getcoverage);
        c->getcoverage = nullptr;
    }
}

void AlliberaCapesServidor(CONFIGURACIO_SERVIDOR *config)
{
    if (config == nullptr) return;
    // Releases the counted entries only. A layer still being loaded is not in n_capes yet, so
    // LlegeixCapesServei has to release it by itself when it gives up.
    for (uint32_t i = 0; i < config->n_capes && config->capes; i++) AlliberaCapaServidor(&config->capes[i]);
    free(config->capes);
    config->capes = nullptr;
    config->n_capes = 0;
    // The capacity must go back to 0 together with the pointer, so that the next CreixTaula starts
    // a table of 25.
    config->capacitat_capes = 0;
    config->reservat_capes = 0;
}

void AlliberaDonaConsultaTipica(DONA_CONSULTA_TIPICA *d)
{
    if (d == nullptr) return;
    for (uint32_t i = 0; i < d->n_camps && d->camps; i++) {
        free(d->camps[i].camp);
        free(d->camps[i].descriptor);
    }
    free(d->camps);
    // Leaves an empty, reusable structure; the block d points to still belongs to the caller,
    // which frees it afterwards.
    memset(d, 0, sizeof *d);
}

void AlliberaConsultaTipicaServidor(CONSULTA_TIPICA_SERVIDOR *c)
{
    if (c == nullptr) return;
    c->fitxer[0] = '\0';
    free(c->nom);
    free(c->crs);
    c->nom = c->crs = nullptr;
    if (c->consulta) {
        AlliberaDonaConsultaTipica(c->consulta);
        free(c->consulta);
        c->consulta = nullptr;
    }
}

void AlliberaConsultesTipiquesServidor(CONFIGURACIO_SERVIDOR *config)
{
    if (config == nullptr) return;
    for (uint32_t i = 0; i < config->n_consultes && config->consultes; i++)
        AlliberaConsultaTipicaServidor(&config->consultes[i]);
    free(config->consultes);
    config->consultes = nullptr;
    config->n_consultes = 0;
    config->capacitat_consultes = 0;
    config->reservat_consultes = 0;
}

// Loads or reloads the contents of a layer whose type and file name are already set. It returns 1
// for bad arguments, unreadable parameters or lack of memory; a description that comes back null
// is accepted and leaves its pointer null.
int LlegeixFitxerCapaServidor(CAPA_SERVIDOR *c, int32_t n_jocs, JOC_MATRIUS_TESSELS *jocs)
{
    // The tile matrix sets are required just for WMTS, whose entries refer to them by index.
    if (c == nullptr || (c->tipus == CAPA_SERVIDOR_WMTS && (n_jocs <= 0 || jocs == nullptr))) return 1;
    AlliberaParametresCapa(&c->parametres, &c->n_parametres);
    // The parameters are read first because the GetMap and GetFeatureInfo readers below receive
    // them.
    if (LlegeixParametresCapa(c->fitxer, &c->parametres, &c->n_parametres)) return 1;
    c->n_parametres2 = c->n_parametres;
    if (c->getmap) {
        AlliberaDescripcioGetMap(c->getmap);
        free(c->getmap);
    }
    // The type is passed by address, so the WMTS test below looks at the value left by this call.
    c->getmap = LlegeixDescripcioGetMap(c->fitxer, &c->tipus, n_jocs, jocs, c->n_parametres, c->parametres);
    if (c->tipus == CAPA_SERVIDOR_WMTS && c->getmap && c->getmap->n_estils) {
        const ESTIL_GETMAP &e = c->getmap->estils[0];
        free(c->jocs_matrius);
        // At least one element is requested, so that a null result means lack of memory and not a
        // style without entries.
        c->jocs_matrius = static_cast<int32_t *>(calloc(e.n_entrades ? e.n_entrades : 1, sizeof(int32_t)));
        if (c->jocs_matrius == nullptr) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        c->capacitat_jocs_matrius = e.n_entrades;
        c->n_jocs_matrius = 0;
        // Gathers the matrix set indexes of the first style, in order and without the -1 entries:
        // indexes 2, -1, 0 give the list 2, 0 with a count of 2 and a capacity of 3.
        for (uint32_t i = 0; i < e.n_entrades; i++)
            if (e.entrades[i].index_joc != -1) c->jocs_matrius[c->n_jocs_matrius++] = e.entrades[i].index_joc;
    }
    if (c->getfeatureinfo) {
        AlliberaDescripcioGetFeatureInfo(c->getfeatureinfo);
        free(c->getfeatureinfo);
    }
    c->getfeatureinfo = LlegeixDescripcioGetFeatureInfo(c->fitxer, c->n_parametres, c->parametres);
    if (c->jocs_param_res) {
        AlliberaJocsParamRes(c->jocs_param_res);
        free(c->jocs_param_res);
    }
    // Must come before the GetCoverage description, which is read with these sets.
    c->jocs_param_res = LlegeixJocsParamRes(c->fitxer);
    if (c->getcoverage) {
        AlliberaDescripcioGetCoverage(c->getcoverage);
        free(c->getcoverage);
    }
    c->getcoverage = LlegeixDescripcioGetCoverage(c->fitxer, c->jocs_param_res);
    return 0;
}

// Rebuilds the layer table from the configuration's sections named "name:crs", keeping the service
// types asked for in flags. On an error it returns 1 and the layers already counted remain in the
// table.
int LlegeixCapesServei(CONFIGURACIO_SERVIDOR *config, int flags)
{
    if (config == nullptr || ComprovaFitxerLlegible(config->fitxer, 1) != 0) return 1;
    // The matrix sets are loaded before the layers that point into them. If this fails, the
    // previous layer table has not been touched yet.
    if ((flags & CAPES_SERVEI_WMTS) && LlegeixJocsMatriusTessels(config)) return 1;
    AlliberaCapesServidor(config);
    uint32_t n = 0;
    char **seccions = DonaLlistaSeccionsINI(config->fitxer, &n);
    // A null list with a count of 0 is a configuration without sections, which is a success with
    // no layers; a null list with another count is a failure.
    if (seccions == nullptr) return n == 0 ? 0 : 1;
    int resultat = 0;
    for (uint32_t i = 0; i < n && resultat == 0; i++) {
        const char *s = seccions[i];
        // Sections with a meaning of their own are not layers; for the matrix sets the first 13
        // letters decide, so "TileMatrixSet" may be followed by anything.
        if (strcasecmp(s, "VERSIO") == 0 || strcasecmp(s, "Service") == 0 || strcasecmp(s, "limits") == 0 ||
            strcasecmp(s, "ConsultaTipica") == 0 || strncasecmp(s, "TileMatrixSet", 13) == 0)
            continue;
        // The first colon divides the section name: "Relleu:EPSG:25831" gives the name "Relleu"
        // and the CRS "EPSG:25831", so a layer name cannot hold a colon.
        const char *dos_punts = strchr(s, ':');
        if (dos_punts == nullptr || EsCadenaBuida(dos_punts + 1)) continue;
        const std::string fitxer = LlegeixValorQXS(s, "Fitxer", config->fitxer, "", MAX_PATH);
        if (EsCadenaBuida(fitxer.c_str())) continue;
        const std::string cami = UneixAConfig(config->fitxer, fitxer);
        const int tipus = DonaTipusCapaServidor(cami.c_str());
        // The type is found from the layer file before a slot is taken; any type other than WMTS
        // is filtered by the WMS flag.
        if (!(flags & (tipus == CAPA_SERVIDOR_WMTS ? CAPES_SERVEI_WMTS : CAPES_SERVEI_WMS))) continue;
        if (!CreixTaula(&config->capes, config->n_capes, &config->capacitat_capes)) {
            MostraMissatgeErrorId(264);
            resultat = 1;
            break;
        }
        // The slot just past the counted entries. It is counted at the end of the turn, so after a
        // "continue" the next section reuses it.
        CAPA_SERVIDOR &c = config->capes[config->n_capes];
        InicialitzaCapaServidor(&c);
        c.tipus = static_cast<uint8_t>(tipus);
        snprintf(c.fitxer, sizeof c.fitxer, "%s", cami.c_str());
        c.nom = strdup(TreuEscapesNom(std::string(s, dos_punts - s)).c_str());
        c.crs = static_cast<CRS_CAPA_SERVIDOR *>(calloc(5, sizeof(CRS_CAPA_SERVIDOR)));
        if (c.nom == nullptr || c.crs == nullptr) {
            AlliberaCapaServidor(&c);
            MostraMissatgeErrorId(264);
            resultat = 1;
            break;
        }
        c.capacitat_crs = 5;
        c.n_crs = 1;
        c.crs_actual = 0;
        // This starting envelope stays if CalculaEnvolupantCapaServidor finds no bounds, and for
        // WMTS layers, where that method does nothing.
        c.crs[0].envolupant = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
        snprintf(c.crs[0].crs, sizeof c.crs[0].crs, "%s", CRSDeSeccio(dos_punts + 1).c_str());
        unsigned visible = 1;
        const std::string v = LlegeixValorQXS(s, "VisibleAGetCapabilities", config->fitxer);
        // A layer is hidden just when the value reads as the number 0; a missing key or a text
        // that is not a number leaves it visible.
        c.visible = !(sscanf(v.c_str(), "%u", &visible) == 1 && visible == 0);
        // A missing or unreadable layer file drops that layer alone and the loop goes on, whereas
        // a failure inside LlegeixFitxerCapaServidor below ends the whole load.
        if (AccesFitxer(cami.c_str(), 0) != 0) {
            MostraMissatgeErrorId(3, cami.c_str());
            AlliberaCapaServidor(&c);
            continue;
        }
        if (ComprovaFitxerLlegible(cami.c_str(), 1) != 0) {
            AlliberaCapaServidor(&c);
            continue;
        }
        if (LlegeixFitxerCapaServidor(&c, config->n_jocs_matrius, config->jocs_matrius)) {
            AlliberaCapaServidor(&c);
            resultat = 1;
            break;
        }
        // The result is not checked: a layer whose envelope cannot be worked out is still added.
        CalculaEnvolupantCapaServidor(&c);
        config->n_capes++;
    }
    AlliberaLlistaSeccionsINI(seccions);
    return resultat;
}

// Returns a new structure that the caller releases with AlliberaDonaConsultaTipica and free. Null
// means that the section is absent, without a message, or that memory ran out, after message 264.
DONA_CONSULTA_TIPICA *LlegeixDonaConsultaTipica(const char *fitxer)
{
    if (fitxer == nullptr || !HiHaSeccioINI("DonaConsultaTipica", fitxer)) return nullptr;
    auto *d = static_cast<DONA_CONSULTA_TIPICA *>(calloc(1, sizeof(DONA_CONSULTA_TIPICA)));
    if (d == nullptr) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    const char *sec = "DonaConsultaTipica";
    LlegeixVersioDeSeccio(fitxer, sec, "DonaConsultaTipica_", &d->versio);
    const std::string f = LlegeixValorQXS(sec, "Fitxer", fitxer, "", MAX_PATH);
    if (!EsCadenaBuida(f.c_str())) snprintf(d->fitxer, sizeof d->fitxer, "%s", UneixAConfig(fitxer, f).c_str());
    const int n = CompteClausNumeradesINI(sec, "Camp", fitxer, 0);
    // Adds the field with the given key suffix. A blank field is skipped and counts as success;
    // false means lack of memory.
    auto afegeix = [&](const std::string &sufix) {
        const std::string camp = LlegeixValorQXS(sec, ("Camp" + sufix).c_str(), fitxer);
        if (EsCadenaBuida(camp.c_str())) return true;
        // Written at n_camps and not at the suffix number, so gaps close up: with Camp1 and Camp3
        // filled and Camp2 blank, the fields land at 0 and 1, each with the descriptor and buffer
        // of its own suffix.
        CAMP_CONSULTA_TIPICA &c = d->camps[d->n_camps];
        c.camp = strdup(camp.c_str());
        c.descriptor = strdup(LlegeixValorQXS(sec, ("descriptor" + sufix).c_str(), fitxer).c_str());
        if (!c.camp || !c.descriptor) return false;
        d->n_camps++;
        char complet[64];
        const std::string b = LlegeixValorQXS(sec, ("buffer" + sufix).c_str(), fitxer);
        // A buffer that is missing or cannot be read as a number becomes 0 instead of failing the
        // query.
        if (b.empty() || !CompletaZerosPrecisioDouble(complet, sizeof complet, b.c_str()) ||
            sscanf(complet, "%lf", &c.buffer) != 1)
            c.buffer = 0;
        return true;
    };
    // Without numbered keys there is room for one field, the one read from plain "Camp". Each call
    // of afegeix adds at most one, so the table cannot overflow.
    const uint32_t capacitat = n > 0 ? static_cast<uint32_t>(n) : 1;
    d->camps = static_cast<CAMP_CONSULTA_TIPICA *>(calloc(capacitat, sizeof(CAMP_CONSULTA_TIPICA)));
    bool ok = d->camps != nullptr;
    d->capacitat_camps = ok ? capacitat : 0;
    if (n > 0)
        for (int i = 1; i <= n && ok; i++) ok = afegeix(std::to_string(i));
    else if (ok)
        ok = afegeix("");
    if (!ok) {
        AlliberaDonaConsultaTipica(d);
        free(d);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    return d;
}

// Rebuilds the typical-query table from the keys of one section, each "name:crs" with the query's
// file as its value. No keys at all is a success with an empty table.
int LlegeixConsultesTipiquesServei(CONFIGURACIO_SERVIDOR *config)
{
    if (config == nullptr || ComprovaFitxerLlegible(config->fitxer, 1) != 0) return 1;
    AlliberaConsultesTipiquesServidor(config);
    uint32_t n = 0;
    char **claus = DonaLlistaClausINI(config->fitxer, "ConsultaTipica", &n);
    if (claus == nullptr) return 0;
    int resultat = 0;
    for (uint32_t i = 0; i < n && resultat == 0; i++) {
        const char *k = claus[i];
        const char *dos_punts = strchr(k, ':');
        if (dos_punts == nullptr || EsCadenaBuida(dos_punts + 1)) continue;
        if (!CreixTaula(&config->consultes, config->n_consultes, &config->capacitat_consultes)) {
            MostraMissatgeErrorId(264);
            resultat = 1;
            break;
        }
        CONSULTA_TIPICA_SERVIDOR &c = config->consultes[config->n_consultes];
        InicialitzaConsultaTipicaServidor(&c);
        c.nom = strdup(TreuEscapesNom(std::string(k, dos_punts - k)).c_str());
        c.crs = strdup(CRSDeSeccio(dos_punts + 1).c_str());
        if (!c.nom || !c.crs) {
            AlliberaConsultaTipicaServidor(&c);
            MostraMissatgeErrorId(264);
            resultat = 1;
            break;
        }
        // The value is looked up with the whole original key, since c.nom has lost the CRS part
        // and may have had its escapes replaced.
        const std::string f = LlegeixValorQXS("ConsultaTipica", k, config->fitxer, "", MAX_PATH);
        if (!EsCadenaBuida(f.c_str())) snprintf(c.fitxer, sizeof c.fitxer, "%s", UneixAConfig(config->fitxer, f).c_str());
        if (EsCadenaBuida(c.fitxer) || AccesFitxer(c.fitxer, 0) != 0) {
            MostraMissatgeErrorId(3, c.fitxer);
            AlliberaConsultaTipicaServidor(&c);
            continue;
        }
        if (ComprovaFitxerLlegible(c.fitxer, 1) != 0) {
            AlliberaConsultaTipicaServidor(&c);
            continue;
        }
        c.consulta = LlegeixDonaConsultaTipica(c.fitxer);
        // A file without the section gets an empty query, so that every counted entry has a
        // non-null consulta.
        if (c.consulta == nullptr) c.consulta = static_cast<DONA_CONSULTA_TIPICA *>(calloc(1, sizeof(DONA_CONSULTA_TIPICA)));
        if (c.consulta == nullptr) {
            AlliberaConsultaTipicaServidor(&c);
            MostraMissatgeErrorId(264);
            resultat = 1;
            break;
        }
        config->n_consultes++;
    }
    AlliberaLlistaClausINI(claus);
    return resultat;
}

// Measures the files of one level and stores the result in the current CRS entry, so crs_actual
// must already be valid. WMTS layers return 0 with nothing changed.
int CalculaEnvolupantCapaServidor(CAPA_SERVIDOR *c)
{
    if (c == nullptr) return 1;
    if (c->tipus == CAPA_SERVIDOR_WMTS) return 0;
    if (!c->getmap || !c->getmap->n_estils || !c->crs || c->crs_actual < 0 ||
        static_cast<uint32_t>(c->crs_actual) >= c->n_crs)
        return 1;
    const ENTRADA_ESTIL *en = nullptr;
    // Looks for the first style whose first entry has levels; other entries of a style are not
    // considered.
    for (uint32_t i = 0; i < c->getmap->n_estils && !en; i++) {
        const ESTIL_GETMAP &e = c->getmap->estils[i];
        if (e.n_entrades && e.entrades[0].n_nivells) en = &e.entrades[0];
    }
    if (en == nullptr) return 1;
    const NIVELL_RESOLUCIO *nv = &en->nivells[0];
    // A minimum resolution of 0 means none is given, so the smallest value is searched: 10, 2, 5
    // picks 2. With a minimum of 5 the third level is taken instead, and if none matches the first
    // level stays.
    if (en->resolucio_minima == 0) {
        for (uint32_t i = 1; i < en->n_nivells; i++)
            if (en->nivells[i].resolucio < nv->resolucio) nv = &en->nivells[i];
    } else {
        for (uint32_t i = 0; i < en->n_nivells; i++)
            if (DoublesIguals(en->nivells[i].resolucio, en->resolucio_minima)) {
                nv = &en->nivells[i];
                break;
            }
    }
    // Works on a copy because the substitution writes the parameters' default values into the
    // name, and the level must keep its pattern.
    char fitxer[MAX_PATH];
    memcpy(fitxer, nv->fitxer, sizeof fitxer);
    SubstitueixParametresPerDefecte(fitxer, c->parametres, c->n_parametres, c->fitxer);
    return CalculaEnvolupantLlistaFitxers(&c->crs[c->crs_actual].envolupant, fitxer) == 0 ? 0 : 1;
}

// Replaces the layer's CRS list with a single CRS taken from its data files. The envelope is left
// at its starting values, so CalculaEnvolupantCapaServidor has to run afterwards to fill it.
int DeterminaCRSCapaServidor(CAPA_SERVIDOR *c)
{
    if (c == nullptr) return 1;
    if (c->tipus == CAPA_SERVIDOR_WMTS) return 0;
    if (!c->getmap || !c->getmap->n_estils) return 1;
    // From here on the old list is gone: a later return of 1 leaves the layer with no CRS and
    // crs_actual at -1.
    free(c->crs);
    c->crs = nullptr;
    c->n_crs = c->capacitat_crs = c->reservat1 = 0;
    c->crs_actual = -1;
    for (uint32_t i = 0; i < c->getmap->n_estils; i++) {
        const ESTIL_GETMAP &e = c->getmap->estils[i];
        if (!e.n_entrades || !e.entrades[0].n_nivells) continue;
        for (uint32_t k = 0; k < e.entrades[0].n_nivells; k++) {
            char fitxer[MAX_PATH];
            memcpy(fitxer, e.entrades[0].nivells[k].fitxer, sizeof fitxer);
            SubstitueixParametresPerDefecte(fitxer, c->parametres, c->n_parametres, c->fitxer);
            char crs[80];
            // A level whose files give no CRS is passed over; the first one that gives it decides,
            // and later levels and styles are not compared with it.
            if (!DonaCRSLlistaFitxers(fitxer, crs, sizeof crs)) continue;
            c->crs = static_cast<CRS_CAPA_SERVIDOR *>(calloc(1, sizeof(CRS_CAPA_SERVIDOR)));
            if (c->crs == nullptr) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            c->n_crs = c->capacitat_crs = 1;
            c->crs_actual = 0;
            c->crs[0].envolupant = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
            snprintf(c->crs[0].crs, sizeof c->crs[0].crs, "%s", crs);
            return 0;
        }
    }
    return 1;
}
