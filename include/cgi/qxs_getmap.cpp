// GetMap and GetFeatureInfo descriptions of a map-server layer: title, kind of objects, keywords, styles
// with their resolution levels (untiled) or their tile matrix sets (tiled), the package of the layer; and
// the tables and identifier files that answer feature-information requests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgi/qxs_intern.h"
#include "cgi/qxs_qxn.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"

namespace {

// A "*"-defaulted key: absent when the value begins with "*".
bool LlegeixPresent(const char *seccio, const char *clau, const char *fitxer, std::string *valor, DWORD mida = 512)
{
    *valor = LlegeixValorQXS(seccio, clau, fitxer, "*", mida);
    // An empty value counts as present, so callers may get true with an empty string. The output
    // string is overwritten in both cases and holds the "*" text when the result is false.
    return valor->empty() || (*valor)[0] != '*';
}

// Resolves a file name written in the layer's file against the directory of that file. When the
// path cannot be composed, the name comes back as read, so callers have no failure to handle.
std::string UneixACapa(const char *fitxer_capa, const std::string &nom)
{
    std::string r;
    const char *d = DonaDirectoriFitxer(fitxer_capa);
    return ComposaCamiCopia(d ? d : "", nom.c_str(), true, &r) ? r : nom;
}

// The copy comes from strdup and must be released with free. The previous pointer is not freed, so
// the target must own nothing yet. An empty string still gets an allocated copy, hence false means
// only lack of memory.
bool Duplica(char **desti, const std::string &s)
{
    *desti = strdup(s.c_str());
    return *desti != nullptr;
}

// A new style with one entry of the given tile matrix set (empty: untiled); null without memory.
bool AfegeixEstil(DESCRIPCIO_GETMAP *gm, const char *nom, ESTIL_GETMAP **nou)
{
    // The array grows five slots at a time: with 5 styles and capacity 5 it becomes 10, and slots
    // 5 to 9 are zeroed. Growing may move the array, so a style pointer handed out earlier is
    // valid only until the next call.
    if (static_cast<int32_t>(gm->n_estils) == gm->capacitat_estils) {
        const int32_t c = gm->capacitat_estils + 5;
        auto *e = static_cast<ESTIL_GETMAP *>(realloc(gm->estils, c * sizeof(ESTIL_GETMAP)));
        // The old block and its capacity are still in place here, so the caller can release the
        // description as usual.
        if (e == nullptr) return false;
        memset(e + gm->capacitat_estils, 0, 5 * sizeof(ESTIL_GETMAP));
        gm->estils = e;
        gm->capacitat_estils = c;
    }
    ESTIL_GETMAP &e = gm->estils[gm->n_estils];
    memset(&e, 0, sizeof e);
    if (nom && !Duplica(&e.nom, nom)) return false;
    // Counted only once the name is copied, so a failed call leaves the list as it was.
    gm->n_estils++;
    *nou = &e;
    return true;
}

// Adds an entry for one tile matrix set, or an untiled one when joc is null. The result is null
// without memory, and otherwise stays valid only until the next entry is added to the same style,
// since growth may move the array.
ENTRADA_ESTIL *AfegeixEntrada(ESTIL_GETMAP *e, const char *joc)
{
    if (static_cast<int32_t>(e->n_entrades) == e->capacitat_entrades) {
        const int32_t c = e->capacitat_entrades + 5;
        auto *n = static_cast<ENTRADA_ESTIL *>(realloc(e->entrades, c * sizeof(ENTRADA_ESTIL)));
        if (n == nullptr) return nullptr;
        memset(n + e->capacitat_entrades, 0, 5 * sizeof(ENTRADA_ESTIL));
        e->entrades = n;
        e->capacitat_entrades = c;
    }
    ENTRADA_ESTIL &en = e->entrades[e->n_entrades++];
    memset(&en, 0, sizeof en);
    // The cleared value 0 would read as the first set, so -1 marks that no index has been
    // assigned.
    en.index_joc = -1;
    snprintf(en.joc_matrius, sizeof en.joc_matrius, "%s", joc ? joc : "");
    return &en;
}

// Drops the last style (its place is reused).
void TreuDarrerEstil(DESCRIPCIO_GETMAP *gm)
{
    // The count goes down first because the last style sits at n_estils - 1. There must be at
    // least one style, as the unsigned count would wrap; callers use this only right after
    // AfegeixEstil has succeeded.
    AlliberaEstilGetMap(&gm->estils[--gm->n_estils]);
}

} // namespace

// Decides from the TileMatrixSets key alone: blank or missing means WMS, anything else WMTS.
// LlegeixDescripcioGetMap also requires n_jocs above zero before it reports WMTS, so the two
// answers agree only when sets are passed there.
int DonaTipusCapaServidor(const char *fitxer_capa)
{
    return RetallaBlancs(LlegeixValorQXS("GetMap", "TileMatrixSets", fitxer_capa)).empty() ? CAPA_SERVIDOR_WMS
                                                                                       : CAPA_SERVIDOR_WMTS;
}

// Returns 0 both when the format is added and when there is nothing to add (null, blank or already
// listed), and 1 only without memory, after showing the message. Comparison ignores case: after
// "image/png", "image/PNG" adds nothing.
int AfegeixFormatGetMap(DESCRIPCIO_GETMAP *gm, const char *format)
{
    if (gm == nullptr || format == nullptr || EsCadenaBuida(format)) return 0;
    for (uint32_t i = 0; i < gm->n_formats; i++)
        if (gm->formats[i].text1 && strcasecmp(gm->formats[i].text1, format) == 0) return 0;
    if (static_cast<int32_t>(gm->n_formats) >= gm->capacitat_formats) {
        const int32_t c = gm->capacitat_formats + 5;
        auto *f = static_cast<PARELL_TEXTOS *>(realloc(gm->formats, c * sizeof(PARELL_TEXTOS)));
        if (f == nullptr) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        memset(f + gm->capacitat_formats, 0, 5 * sizeof(PARELL_TEXTOS));
        gm->formats = f;
        gm->capacitat_formats = c;
    }
    if (!Duplica(&gm->formats[gm->n_formats].text1, format)) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Raised after the copy succeeds, so the release loop never counts a slot without its text.
    gm->n_formats++;
    return 0;
}

// Releases what the style owns but not the structure, which lives inside the estils array. The
// final clearing leaves null pointers, so the slot can be released again or reused.
void AlliberaEstilGetMap(ESTIL_GETMAP *e)
{
    if (e == nullptr) return;
    free(e->nom);
    free(e->titol);
    // Every slot up to the capacity: a copy fills them all, and slots beyond the count are zeroed otherwise.
    const uint32_t slots = std::max(e->n_entrades, static_cast<uint32_t>(std::max(e->capacitat_entrades, 0)));
    for (uint32_t i = 0; i < slots && e->entrades; i++) BuidaEntradaEstil(&e->entrades[i]);
    free(e->entrades);
    memset(e, 0, sizeof *e);
}

// Empties the description and leaves the structure to its owner, who calls free afterwards. The
// package needs a single free because its file name is stored inside it.
void AlliberaDescripcioGetMap(DESCRIPCIO_GETMAP *gm)
{
    if (gm == nullptr) return;
    free(gm->titol);
    free(gm->format);
    for (uint32_t i = 0; i < gm->n_formats && gm->formats; i++) {
        free(gm->formats[i].text1);
        free(gm->formats[i].text2);
    }
    free(gm->formats);
    free(gm->resum);
    for (uint32_t i = 0; i < gm->n_paraules_clau && gm->paraules_clau; i++) {
        free(gm->paraules_clau[i].paraula);
        free(gm->paraules_clau[i].codi_tipus);
        free(gm->paraules_clau[i].espai_codis);
    }
    free(gm->paraules_clau);
    for (uint32_t i = 0; i < gm->n_estils && gm->estils; i++) AlliberaEstilGetMap(&gm->estils[i]);
    free(gm->estils);
    free(gm->paquet);
    memset(gm, 0, sizeof *gm);
}

// Returns null silently when there is no GetMap section, and null after a message when reading
// fails. A result belongs to the caller, who releases it with AlliberaDescripcioGetMap and then
// free.
DESCRIPCIO_GETMAP *LlegeixDescripcioGetMap(const char *fc, uint8_t *tipus, int32_t n_jocs, JOC_MATRIUS_TESSELS *jocs,
                                           int32_t n_parametres, const PARAMETRE_CAPA *parametres)
{
    // Set before the early exits, so the caller gets a defined kind even when no description is
    // returned.
    if (tipus) *tipus = CAPA_SERVIDOR_WMS;
    if (fc == nullptr || !HiHaSeccioINI("GetMap", fc)) return nullptr;
    auto *gm = static_cast<DESCRIPCIO_GETMAP *>(calloc(1, sizeof(DESCRIPCIO_GETMAP)));
    bool ok = gm != nullptr;
    auto falla = [&]() -> DESCRIPCIO_GETMAP * {
        // Every failure is reported as memory: the readers below it show nothing of their own.
        if (gm) {
            AlliberaDescripcioGetMap(gm);
            free(gm);
        }
        MostraMissatgeErrorId(264);
        return nullptr;
    };
    if (!ok) return falla();
    LlegeixVersioDeSeccio(fc, "GetMap", "GetMap_", &gm->versio);
    std::string v;
    if (LlegeixPresent("GetMap", "Title", fc, &v, MAX_PATH) && !Duplica(&gm->titol, v)) return falla();
    if (LlegeixPresent("GetMap", "TipusObj", fc, &v)) {
        // Only the first character that is neither space nor tab is kept: "  Image" gives 'I',
        // which later sets es_imatge. The test is case sensitive, and a blank value gives 0.
        const size_t a = v.find_first_not_of(" \t");
        gm->tipus_obj = a == std::string::npos ? 0 : v[a];
    }
    if (HiHaClauINI("GetMap", "Abstract", fc)) {
        char b[512];
        char *llarg = nullptr;
        GPPS_QL("GetMap", "Abstract", "*", b, sizeof b, fc, &llarg);
        // When llarg comes back set it takes the place of the 512-byte buffer. It is copied into
        // the string before being freed.
        const std::string resum = llarg ? llarg : b;
        free(llarg);
        if (resum.empty() || resum[0] != '*') {
            if (!Duplica(&gm->resum, resum)) return falla();
        }
    }
    if (LlegeixParaulesClauServei("GetMap", fc, &gm->paraules_clau, &gm->n_paraules_clau, &gm->capacitat_paraules_clau, 1))
        return falla();
    gm->llegida = 1;
    gm->es_imatge = gm->tipus_obj == 'I';
    gm->capacitat_formats = 0;
    bool tessellada = false;
    std::string jocs_text, estils_text;
    // With no tile matrix sets passed in, the layer is read as untiled even if its TileMatrixSets
    // key is filled.
    if (n_jocs > 0) {
        jocs_text = RetallaBlancs(LlegeixValorQXS("GetMap", "TileMatrixSets", fc));
        if (!jocs_text.empty()) {
            tessellada = true;
            if (tipus) *tipus = CAPA_SERVIDOR_WMTS;
            estils_text = LlegeixValorQXS("GetMap", "styles", fc);
        }
    }
    char prefix[MAX_PATH];
    if (!tessellada) {
        // The key prefix depends only on the layer's parameters, so it is composed once for all
        // untiled styles. The tiled branch passes "Fitxer_" directly and no parameters.
        if (!ComposaPrefixParametres(n_parametres, parametres, prefix, sizeof prefix, "Fitxer_")) return falla();
        uint32_t n = 0;
        char **seccions = DonaLlistaSeccionsAmbPrefix(fc, &n, "GetMap:", 1);
        char format[32] = "";
        for (uint32_t i = 0; i < n; i++) {
            ESTIL_GETMAP *e;
            ENTRADA_ESTIL *en;
            if (!AfegeixEstil(gm, seccions[i], &e) || !(en = AfegeixEntrada(e, nullptr))) {
                // falla knows nothing of the section list, so each early return in this loop has
                // to release it first.
                AlliberaLlistaCadenes(seccions, n);
                return falla();
            }
            const std::string seccio = std::string("GetMap:") + seccions[i];
            const std::string titol = LlegeixValorQXS(seccio.c_str(), "Title", fc, "", MAX_PATH);
            if (!titol.empty() && !Duplica(&e->titol, titol)) ok = false;
            if (ok && LlegeixNivellsEntradaEstil(seccio.c_str(), prefix, en, 0, nullptr, parametres, n_parametres,
                                                 gm->format ? nullptr : format, fc))
                ok = false;
            if (!ok) {
                AlliberaLlistaCadenes(seccions, n);
                return falla();
            }
            // The first style that yields a format fixes it for the whole layer; later styles are
            // read with a null format buffer.
            if (!gm->format && !EsCadenaBuida(format) && !Duplica(&gm->format, format)) ok = false;
            // A style with no resolution levels is not kept. The level count must be read before
            // the drop, because en points into memory that the drop frees.
            if (en->n_nivells == 0) TreuDarrerEstil(gm);
        }
        AlliberaLlistaCadenes(seccions, n);
        if (!ok) return falla();
        // n counts the sections found, not the styles kept. If sections exist but none has levels,
        // the list stays empty and the plain GetMap section is not used as a substitute.
        if (n == 0) {
            ESTIL_GETMAP *e;
            ENTRADA_ESTIL *en;
            if (!AfegeixEstil(gm, nullptr, &e) || !(en = AfegeixEntrada(e, nullptr))) return falla();
            if (LlegeixNivellsEntradaEstil("GetMap", prefix, en, 0, nullptr, parametres, n_parametres, format, fc))
                return falla();
            if (!EsCadenaBuida(format) && !Duplica(&gm->format, format)) return falla();
            if (en->n_nivells == 0) TreuDarrerEstil(gm);
        } else {
            std::string defecte;
            if (LlegeixPresent("GetMap", "default", fc, &defecte))
                for (uint32_t i = 0; i < gm->n_estils; i++)
                    if (gm->estils[i].nom && defecte == gm->estils[i].nom) {
                        gm->estil_defecte = i;
                        break;
                    }
        }
    } else {
        const std::vector<std::string> llista_jocs = SeparaPerComesQXS(jocs_text, true);
        const bool varis = llista_jocs.size() > 1;
        const bool amb_estils = !RetallaBlancs(estils_text).empty();
        // Without a styles key the list holds one empty string, so the loop still runs once and
        // builds a single unnamed style.
        const std::vector<std::string> estils =
            amb_estils ? SeparaPerComesQXS(estils_text, true) : std::vector<std::string>{std::string()};
        for (const std::string &nom_estil : estils) {
            ESTIL_GETMAP *e;
            if (!AfegeixEstil(gm, amb_estils ? nom_estil.c_str() : nullptr, &e)) return falla();
            for (const std::string &joc : llista_jocs) {
                ENTRADA_ESTIL *en = AfegeixEntrada(e, joc.c_str());
                if (en == nullptr) return falla();
                // The section name grows only by the parts needed to tell entries apart. Styles
                // "a,b" with sets "S1,S2" read GetMap:a:S1, GetMap:a:S2 and so on; style "a" with
                // one set reads GetMap:a; no styles and one set reads GetMap.
                std::string seccio = "GetMap";
                if (amb_estils) seccio += ":" + nom_estil;
                if (varis) seccio += ":" + joc;
                char format[32] = "";
                if (LlegeixNivellsEntradaEstil(seccio.c_str(), "Fitxer_", en, n_jocs, jocs, nullptr, 0, format, fc))
                    return falla();
                if (en->n_nivells == 0) {
                    // The entry is emptied before the count drops, so nothing it owns is lost when
                    // AfegeixEntrada clears the slot for the next set. Its format is not added to
                    // the list either.
                    BuidaEntradaEstil(en);
                    e->n_entrades--;
                } else if (AfegeixFormatGetMap(gm, format)) {
                    return falla();
                }
            }
            // A style stays if at least one of its sets gave levels.
            if (e->n_entrades == 0) TreuDarrerEstil(gm);
        }
    }
    // A QXZ key with a blank value still creates the package, with an empty file name, so a
    // non-null paquet does not imply that a file is named.
    if (LlegeixPresent("GetMap", "QXZ", fc, &v, MAX_PATH)) {
        gm->paquet = static_cast<PAQUET_QXZ_CAPA *>(calloc(1, sizeof(PAQUET_QXZ_CAPA)));
        if (gm->paquet == nullptr) return falla();
        if (!EsCadenaBuida(v.c_str()))
            snprintf(gm->paquet->fitxer, sizeof gm->paquet->fitxer, "%s", UneixACapa(fc, v).c_str());
        for (auto [clau, desti] : {std::pair<const char *, double *>{"QXZLimitdX", &gm->paquet->limit_dx},
                                   {"QXZLimitdY", &gm->paquet->limit_dy}}) {
            char complet[64];
            const std::string t = LlegeixValorQXS("GetMap", clau, fc);
            // A limit that is missing, empty or not readable as a number ends up as 0 without
            // failing the whole description.
            if (t.empty() || !CompletaZerosPrecisioDouble(complet, sizeof complet, t.c_str()) ||
                sscanf(complet, "%lf", desti) != 1)
                *desti = 0;
        }
    }
    return gm;
}

void AlliberaDescripcioGetFeatureInfo(DESCRIPCIO_GETFEATUREINFO *g)
{
    if (g == nullptr) return;
    free(g->text);
    for (uint32_t i = 0; i < g->n_parells && g->parells; i++) {
        free(g->parells[i].text1);
        free(g->parells[i].text2);
    }
    free(g->parells);
    free(g->id_grafic);
    memset(g, 0, sizeof *g);
}

// Two forms are read. With TaulaPrincipal the result has that table, identifier files by
// resolution and a general identifier file; without it, only the RasterDeValors file is stored as
// the main one.
DESCRIPCIO_GETFEATUREINFO *LlegeixDescripcioGetFeatureInfo(const char *fc, int32_t n_parametres,
                                                           const PARAMETRE_CAPA *parametres)
{
    if (fc == nullptr || !HiHaSeccioINI("GetFeatureInfo", fc)) return nullptr;
    auto *g = static_cast<DESCRIPCIO_GETFEATUREINFO *>(calloc(1, sizeof(DESCRIPCIO_GETFEATUREINFO)));
    char p[MAX_PATH];
    if (g == nullptr || !ComposaPrefixParametres(n_parametres, parametres, p, sizeof p, "")) {
        free(g);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    LlegeixVersioDeSeccio(fc, "GetFeatureInfo", "GetFeatureInfo_", &g->versio);
    const std::string prefix = p;
    // Each key carries the parameter prefix. A blank value returns an empty string at once, since
    // joining it to the layer's directory could turn it into a non-empty path and hide that the
    // key is missing.
    auto fitxer = [&](const char *clau) {
        const std::string v = LlegeixValorQXS("GetFeatureInfo", (prefix + clau).c_str(), fc, "", MAX_PATH);
        return EsCadenaBuida(v.c_str()) ? std::string() : UneixACapa(fc, v);
    };
    std::string principal = fitxer("TaulaPrincipal");
    if (principal.empty()) {
        snprintf(g->fitxer_principal, sizeof g->fitxer_principal, "%s", fitxer("RasterDeValors").c_str());
        return g;
    }
    snprintf(g->fitxer_principal, sizeof g->fitxer_principal, "%s", principal.c_str());
    const std::string prefix_id = prefix + "IdGrafic_";
    uint32_t n = 0;
    double *res = DonaLlistaResolucions("GetFeatureInfo", prefix_id.c_str(), fc, &n);
    if (res && n) {
        // One slot more than needed is allocated. Zeroing leaves the file name empty for levels
        // whose key turns out blank.
        g->id_grafic = static_cast<NIVELL_RESOLUCIO *>(calloc(n + 1, sizeof(NIVELL_RESOLUCIO)));
        if (g->id_grafic == nullptr) {
            free(res);
            AlliberaDescripcioGetFeatureInfo(g);
            free(g);
            MostraMissatgeErrorId(264);
            return nullptr;
        }
        g->capacitat_id_grafic = static_cast<int32_t>(n + 1);
        for (uint32_t i = 0; i < n; i++) {
            char nombre[64];
            // The key is rebuilt from the number, not from its text in the file: 0.5 is printed as
            // 0.5000000000000000, loses its trailing zeros and is looked up as IdGrafic_0.5 after
            // the prefix.
            snprintf(nombre, sizeof nombre, "%.16f", res[i]);
            TreuZerosDecimalsFinals(nombre);
            NIVELL_RESOLUCIO &nv = g->id_grafic[g->n_id_grafic++];
            nv.resolucio = res[i];
            const std::string v = LlegeixValorQXS("GetFeatureInfo", (prefix_id + nombre).c_str(), fc, "", MAX_PATH);
            // A level with no file is still counted, with its resolution and an empty name.
            if (!EsCadenaBuida(v.c_str())) snprintf(nv.fitxer, sizeof nv.fitxer, "%s", UneixACapa(fc, v).c_str());
        }
    }
    free(res);
    snprintf(g->fitxer_identificadors, sizeof g->fitxer_identificadors, "%s", fitxer("IdFitxer").c_str());
    return g;
}
