// REL versions, kinds, hierarchy levels and the configuration of new RELs (module "L_REL_qx").
#include "rel/versrel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "dbf/relcomu.h"
#include "general/LecQXPar.h"
#include "general/datfitx.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "rel/codisiso.h"
#include "rel/nomrel.h"

using namespace relcomu;

namespace {

const int kMissatgeNivell[N_NOMS_NIVELL_JERARQUIC] = {1217, 1218, 1902, 1962, 1219, 1216, 1220};
const int kScopeNivell[N_NOMS_NIVELL_JERARQUIC] = {2, 2, 2, 2, 3, 3, 3};

const char kVersio[] = "VERSIO";
const char kMetadades[] = "METADADES";
const char kTaulaPrincipal[] = "TAULA_PRINCIPAL";

int IndexNomNivell(const std::string &nom)
{
    for (int i = 0; i < N_NOMS_NIVELL_JERARQUIC; i++)
        if (nom == NomsNivellJerarquic[i]) return i;
    return -1;
}

std::string NomNivell(const char *rel) { return Valor(rel, kMetadades, "hierarchyLevelName", "##CapaFull##"); }

// A hierarchy level that is a whole number in decimals and nothing after it, read as "%ld%c" reads it
// (blanks and a sign before it; the conversion of strtol, which is that of the scan) without a scan per REL.
bool NivellEnter(const std::string &text, long *n)
{
    const char *inici = text.c_str();
    char *fi = nullptr;
    const long v = strtol(inici, &fi, 10);
    if (fi == inici || *fi) return false;
    *n = v;
    return true;
}

// The REL configuration: read once, lives until the end of the process.
bool g_configuracio_llegida = false;
int g_versio_a_crear = 4;

} // namespace

unsigned DonaSubVersREL(const char *rel)
{
    unsigned long long v;
    if (!LlegeixNatural(Valor(rel, kVersio, "SubVers"), &v) || v > 0xFFFFFFFFull) return 0;
    return unsigned(v);
}

void LlegeixVersioDeSeccio(const char *fitxer, const char *seccio, const char *prefix, VERSIO_SECCIO *versio)
{
    if (!versio) return;
    std::string p = prefix ? prefix : "";
    int32_t v = LlegeixEnterINI(fitxer, seccio, (p + "Vers").c_str(), versio->Vers);
    versio->Vers = uint8_t(v);
    v = LlegeixEnterINI(fitxer, seccio, (p + "SubVers").c_str(), versio->SubVers);
    versio->SubVers = uint8_t(v);
    char def[2] = {versio->variant, 0};
    std::string t = Valor(fitxer, seccio, (p + "variant").c_str(), def);
    versio->variant = t.empty() ? 0 : t[0];
}

int EscriuVersioASeccio(const char *fitxer, const char *seccio, const char *prefix, const VERSIO_SECCIO *versio)
{
    if (!versio) return 0;
    std::string p = prefix ? prefix : "";
    char b[16];
    snprintf(b, sizeof b, "%u", unsigned(versio->Vers));
    if (!EscriuCadenaINI(seccio, (p + "Vers").c_str(), b, fitxer)) return 0;
    snprintf(b, sizeof b, "%u", unsigned(versio->SubVers));
    if (!EscriuCadenaINI(seccio, (p + "SubVers").c_str(), b, fitxer)) return 0;
    if (versio->variant) {
        char v[2] = {versio->variant, 0};
        if (!EscriuCadenaINI(seccio, (p + "variant").c_str(), v, fitxer)) return 0;
    }
    return 1;
}

int ComparaVersions(const VERSIO_SECCIO *a, const VERSIO_SECCIO *b)
{
    if (a->Vers != b->Vers) return a->Vers < b->Vers ? -1 : 1;
    if (a->SubVers != b->SubVers) return a->SubVers < b->SubVers ? -1 : 1;
    uint8_t va = uint8_t(a->variant), vb = uint8_t(b->variant);
    if (va != vb) return va < vb ? -1 : 1;
    return 0;
}

int DonaNivellJerarquic(const char *rel, int *index_scope, int *index_nom)
{
    if (!rel || !index_scope || !index_nom) return 1;
    std::string nivell = ValorRetallat(rel, kMetadades, "hierarchyLevel", "005");
    long n;
    int scope;
    if (NivellEnter(nivell, &n)) {
        scope = DonaIndexMD_ScopeCode(int(n));
    } else {
        MostraMissatgeErrorId(456, "hierarchyLevel", kMetadades, rel);
        scope = MD_SCOPE_DATASET;
    }
    std::string nom = NomNivell(rel);
    int i = IndexNomNivell(nom);
    if (i < 0) {
        MostraMissatgeError((FormataMissatge(1703, nom.c_str()) + " " + Text(494)).c_str());
        return 1;
    }
    if (kScopeNivell[i] != scope) {
        std::string t = Text(kMissatgeNivell[i]);
        MostraMissatgeError((FormataMissatge(1702, t.c_str(), MD_ScopeCode[scope].NomISO) + " " + Text(494)).c_str());
        return 1;
    }
    *index_scope = scope;
    *index_nom = i;
    return 0;
}

int TeFitxerRELPropi(const char *rel)
{
    return Existeix(rel) && !EsTextBlanc(Valor(rel, kMetadades, "FitxerRELPropi")) ? 1 : 0;
}

int EsRELDeDocumentSerie(const char *rel)
{
    if (!Existeix(rel)) return 0;
    if (HiHaClauINI("DOCUMENT", "TitolSerie", rel)) return 1;
    std::string nivell = ValorRetallat(rel, kMetadades, "hierarchyLevel", "005");
    long n;
    if (NivellEnter(nivell, &n) && DonaIndexMD_ScopeCode(int(n)) == MD_SCOPE_SERIES)
        return 1;
    return 0;
}

int EsRELDeMultiserie(const char *rel) { return rel && NomNivell(rel) == "##Multiserie##" ? 1 : 0; }

int EsRELDeTaula(const char *rel)
{
    if (!Existeix(rel) || !SeccioTeClaus(rel, kTaulaPrincipal)) return 0;
    std::string nom = Valor(rel, kTaulaPrincipal, "NomFitxer");
    if (EsTextBlanc(nom)) {
        std::string dbf = SenseExtensio(rel) + ".dbf";
        if (!Existeix(dbf.c_str())) return 0;
    }
    return EsTextBlanc(Valor(rel, kTaulaPrincipal, "AssociatRel")) ? 1 : 0;
}

int EsRELNomesDeTaula(const char *rel)
{
    if (!EsRELDeTaula(rel)) return 0;
    if (!EsTextBlanc(Valor(rel, kTaulaPrincipal, "IdGrafic"))) return 0;
    std::string nivell = ValorRetallat(rel, kMetadades, "hierarchyLevel", "005");
    long n;
    bool dataset = !NivellEnter(nivell, &n) || DonaIndexMD_ScopeCode(int(n)) == MD_SCOPE_DATASET;
    std::string nom = NomNivell(rel);
    if (dataset && (nom == "##CapaFullPntDeTaula##" || nom == "##CapaFullDeGeoDatabase##")) return 0;
    const char *ext = DonaExtensioDeNomREL(rel, 0);
    std::string arrel = SenseExtensio(rel);
    if (!ext || arrel.empty()) return 1;
    arrel.pop_back();
    if (arrel.empty() || arrel.back() == '\\' || arrel.back() == '/') return 1;
    return Existeix((arrel + ext).c_str()) ? 0 : 1;
}

int EsRELDeTaulaDBF(const char *rel, const char *dbf)
{
    if (!Existeix(rel) || !dbf) return 0;
    if (DonaVersREL(rel) == 1) return SeccioTeClaus(rel, "PRINCIPAL") ? 1 : 0;
    if (!SeccioTeClaus(rel, kTaulaPrincipal)) return 0;
    std::string nom = Valor(rel, kTaulaPrincipal, "NomFitxer");
    if (EsTextBlanc(nom)) {
        std::string esperat = SenseExtensio(dbf) + ".rel";
        return _stricmp(esperat.c_str(), rel) == 0 || EsMateixFitxer(esperat.c_str(), rel, 0, nullptr) == 1 ? 1 : 0;
    }
    std::string cami;
    if (!ComposaAmbDirectori(rel, RetallaBlancsISaltsFinals(nom), &cami)) return 0;
    return EsMateixFitxer(cami.c_str(), dbf, 0, nullptr) == 1 ? 1 : 0;
}

namespace {

// A layer sheet of a table of points or of a geodatabase, as its metadata name it.
bool EsFullDeCapaPerNivell(const char *rel)
{
    int scope, nom;
    return HiHaClauINI(kMetadades, "hierarchyLevelName", rel) &&
           (NomNivell(rel) == "##CapaFullPntDeTaula##" || NomNivell(rel) == "##CapaFullDeGeoDatabase##") &&
           DonaNivellJerarquic(rel, &scope, &nom) == 0 && scope == MD_SCOPE_DATASET &&
           (nom == NIVELL_CAPA_FULL_PNT_DE_TAULA || nom == NIVELL_CAPA_FULL_DE_GEODATABASE);
}

// What the letter before a REL's extension tells of the layer it would document: the extension of the
// layer's file beside it (points, arcs, nodes, polygons), a raster-like letter, or nothing.
struct CapaPerNom {
    const char *extensio = nullptr;
    bool raster = false;
};

CapaPerNom CapaDelNom(const std::string &arrel)
{
    CapaPerNom c;
    switch (char(toupper((unsigned char)arrel.back()))) {
    case 'T': c.extensio = ".pnt"; break;
    case 'A': c.extensio = ".arc"; break;
    case 'N': c.extensio = ".nod"; break;
    case 'P': c.extensio = ".pol"; break;
    default: c.raster = strchr("IJG2CSWFB", toupper((unsigned char)arrel.back())) != nullptr; break;
    }
    return c;
}

// REL_DE_CAPA or REL_NO_DE_CAPA for a REL of none of the other kinds, by its name.
int TipusPelNom(const char *rel, const std::string &arrel, const CapaPerNom &c)
{
    if (c.extensio) {
        std::string cap = arrel.substr(0, arrel.size() - 1);
        return !cap.empty() && Existeix((cap + c.extensio).c_str()) ? REL_DE_CAPA : REL_NO_DE_CAPA;
    }
    return c.raster && SeccioTeClaus(rel, "ATTRIBUTE_DATA") ? REL_DE_CAPA : REL_NO_DE_CAPA;
}

} // namespace

int EsRELDeCapa(const char *rel, int *tipus)
{
    int t = REL_NO_DE_CAPA;
    std::string arrel = rel ? SenseExtensio(rel) : std::string();
    if (!Existeix(rel) || arrel.empty()) {
        t = REL_NO_EXISTEIX;
    } else if (EsFullDeCapaPerNivell(rel)) {
        t = REL_DE_CAPA;
    } else if (_stricmp(Extensio(rel).c_str(), "rel") != 0) {
        t = REL_NO_DE_CAPA;
    } else if (EsRELDeDocumentSerie(rel)) {
        t = REL_DOCUMENT_SERIE;
    } else if (EsRELNomesDeTaula(rel)) {
        t = REL_NOMES_TAULA;
    } else if (TeFitxerRELPropi(rel)) {
        t = REL_AMB_FITXER_PROPI;
    } else {
        t = TipusPelNom(rel, arrel, CapaDelNom(arrel));
    }
    if (tipus) *tipus = t;
    return t == REL_AMB_FITXER_PROPI || t == REL_DE_CAPA ? 1 : 0;
}

int EsRELDeCapaPerLesSevesDades(const char *rel)
{
    std::string arrel = rel ? SenseExtensio(rel) : std::string();
    if (!Existeix(rel) || arrel.empty()) return 0;
    if (EsFullDeCapaPerNivell(rel)) return 1;
    if (_stricmp(Extensio(rel).c_str(), "rel") != 0) return 0;
    // A name that tells of no layer leaves the REL out of this kind whatever the other kinds say: they
    // are not asked (a table's REL among many spares its tests).
    const CapaPerNom c = CapaDelNom(arrel);
    if (!c.extensio && !c.raster) return 0;
    if (EsRELDeDocumentSerie(rel) || EsRELNomesDeTaula(rel) || TeFitxerRELPropi(rel)) return 0;
    return TipusPelNom(rel, arrel, c) == REL_DE_CAPA ? 1 : 0;
}

void LlegeixFitxerPareDeREL(const char *rel, int *documenta_capa, int *te_pare, int *tipus, char *nom_pare,
                            size_t mida)
{
    if (!rel) return;
    int t;
    if (EsRELDeCapa(rel, &t)) {
        if (documenta_capa) *documenta_capa = 1;
        std::string pare = Valor(rel, kMetadades, "parentIdentifierFile1");
        if (te_pare) *te_pare = pare.empty() ? 0 : 1;
        if (nom_pare && mida > 0) {
            strncpy(nom_pare, pare.c_str(), mida - 1);
            nom_pare[mida - 1] = 0;
        }
    } else {
        if (documenta_capa) *documenta_capa = 0;
        if (te_pare) *te_pare = 0;
    }
    if (tipus) *tipus = t;
}

int DonaMissatgeNomNivellJerarquic(int index_nom)
{
    return index_nom >= 0 && index_nom < N_NOMS_NIVELL_JERARQUIC ? kMissatgeNivell[index_nom] : 0;
}

int EsCapaFullPntDeTaula(const char *rel)
{
    return Existeix(rel) && NomNivell(rel) == "##CapaFullPntDeTaula##" &&
                   HiHaClauINI("GEOMETRIA_I_TOPOLOGIA", "NomCampCoordX", rel) &&
                   HiHaClauINI("GEOMETRIA_I_TOPOLOGIA", "NomCampCoordY", rel)
               ? 1
               : 0;
}

int EsCapaDeGeoDatabaseSDE(const char *rel)
{
    // The level name first: a REL read already answers it from the profile cache, and only a geodatabase
    // layer's REL is then looked for on disk (a missing one names no level either).
    if (NomNivell(rel) != "##CapaFullDeGeoDatabase##" || !Existeix(rel)) return 0;
    char via[12];
    LlegeixCadenaINI(kTaulaPrincipal, "via", "", via, sizeof via, rel);
    if (!via[0]) LlegeixCadenaINI("ATTRIBUTE_DATA", "via", "", via, sizeof via, rel);
    return _stricmp(via, "SDE") == 0 ? 1 : 0;
}

int EsCapaDeGeoDatabaseODBC_SDO(const char *rel)
{
    // The level name first: a REL read already answers it from the profile cache, and only a geodatabase
    // layer's REL is then looked for on disk (a missing one names no level either).
    if (NomNivell(rel) != "##CapaFullDeGeoDatabase##" || !Existeix(rel)) return 0;
    char via[12];
    LlegeixCadenaINI(kTaulaPrincipal, "via", "", via, sizeof via, rel);
    return strcmp(via, "ODBC_SDO") == 0 ? 1 : 0;
}

void LlegeixConfiguracioREL(const char *fitxer_parametres)
{
    const char *fitxer = fitxer_parametres ? fitxer_parametres : NomFitxerParametres;
    char b[64];
    b[0] = 0;
    if (fitxer) LlegeixCadenaINICorporativa("KVT", "VersioEnCrearREL", "4", b, sizeof b, fitxer, 0);
    else strcpy(b, "4");
    std::string v = RetallaBlancsISaltsFinals(b);
    if (_stricmp(v.c_str(), "4+doc") == 0) {
        g_versio_a_crear = 3;
    } else {
        unsigned long long n;
        if (LlegeixNatural(v, &n) && (n == 1 || n == 4)) {
            g_versio_a_crear = int(n);
        } else {
            MostraMissatgeErrorId(398, b, "VersioEnCrearREL", "KVT", fitxer ? fitxer : "");
            g_versio_a_crear = 4;
        }
    }
    // The organisation record of [ORGANISME] waits for the metadata sections that read it.
    g_configuracio_llegida = true;
}

int DonaVersioRELACrear(void)
{
    if (!g_configuracio_llegida) LlegeixConfiguracioREL(nullptr);
    return g_versio_a_crear;
}

void AlliberaConfiguracioREL(void)
{
    g_configuracio_llegida = false;
    g_versio_a_crear = 4;
}
