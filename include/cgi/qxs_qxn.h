// The map server module: WMS and WMTS request records, parsed from a request URL and built again for any
// extent, size or tile; the tile matrix sets they name.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "geometry/env.h"
#include "rel/versrel.h"

// A pair of two owned texts (either may be none): format lists, parameter values with their titles, the
// dimensions of a request.
struct PARELL_TEXTOS {
    char *text1;
    char *text2;
};

struct MATRIU_TESSELS {
    char identificador[MAX_PATH];
    double denominador_escala;
    double vora_superior; // the largest Y of the matrix
    double vora_esquerra; // the smallest X
    uint32_t amplada_tessela, alcada_tessela; // pixels
    uint32_t amplada_matriu, alcada_matriu;   // tiles
};

struct JOC_MATRIUS_TESSELS {
    char identificador[MAX_PATH];
    char *titol;
    char *text2;
    ENVOLUPANT envolupant;
    char crs[80];
    uint32_t n_matrius, capacitat_matrius;
    MATRIU_TESSELS *matrius;
};

void AlliberaJocMatriusTessels(JOC_MATRIUS_TESSELS *joc);
void AlliberaTaulaJocsMatriusTessels(JOC_MATRIUS_TESSELS **jocs, int32_t *n, uint32_t *capacitat);

#define SERVEI_WMS 1
#define SERVEI_WMTS 2
#define MIDA_ADRECA_SERVEI MAX_PATH

// A parsed WMS or WMTS request. The owner starts it zeroed and releases it with AlliberaMembresPeticioServei.
struct PETICIO_SERVEI {
    uint8_t tipus; // SERVEI_WMS or SERVEI_WMTS
    uint8_t versio_major, versio_minor;
    char versio_tercer;
    // The request URL less every parameter the parser read: GetMap starts from the second, GetTile and the
    // tile template from the third.
    char adreca[4][MIDA_ADRECA_SERVEI];
    int32_t reservat1, reservat2;
    char crs[80];
    JOC_MATRIUS_TESSELS *joc_matrius; // owned; WMTS
    char capes[MAX_PATH];
    char format[80];
    char *plantilla_url; // owned: the resource URL template of a WMTS layer
    char estils[80];
    uint8_t marca;
    uint8_t es_jpeg; // no transparency asked
    char format_info[80];
    uint32_t n_dimensions;
    PARELL_TEXTOS *dimensions; // owned: name ("TIME", "ELEVATION" or the part after "DIM_") and value
};

int InterpretaPeticioServei(const char *url, PETICIO_SERVEI *peticio);
void AlliberaMembresPeticioServei(PETICIO_SERVEI *peticio);
int DonaVersioServeiURL(const char *url, const char *servei, uint32_t *major, uint32_t *minor, uint32_t *tercer);
bool EsCRSAmbEixosInvertits(const char *servei, const char *crs, uint32_t major, uint32_t minor, uint32_t tercer);

// Flags of the GetMap and GetTile builders.
#define PETICIO_ESTIL_DEFAULT_BUIT 1 // a style "default" is sent empty
#define PETICIO_AMB_ADRECA 2         // the request starts with the record's base address
#define PETICIO_MAPA_A_WMTS 4        // GetMap: to a WMTS service, in the forms of WMS 1.3

// Builders: the parameters written at *cursor, *usats bytes of capacitat already used; the text stays
// terminated. Every value taken from the record is encoded whole for a URL (CodificaURL); AfegeixParametreURL
// writes its value as given. 0 written, 1 a parameter did not fit, a tile row or column is negative (other
// than -1, not given) or memory ran out (the output holds the parameters before it).
int AfegeixParametreURL(char **cursor, size_t *usats, size_t capacitat, const char *nom, const char *valor,
                        bool amb_separador);
int AfegeixParametresMapa(char **cursor, size_t *usats, size_t capacitat, const PETICIO_SERVEI *peticio,
                          const ENVOLUPANT *env, long amplada, long alcada, int flags, bool separador_final);
int DonaPeticioGetMap(char *sortida, size_t capacitat, const PETICIO_SERVEI *peticio, const ENVOLUPANT *env,
                      long amplada, long alcada, int flags);
int DonaPeticioGetFeatureInfo(char *sortida, size_t capacitat, const PETICIO_SERVEI *peticio, const ENVOLUPANT *env,
                              long amplada, long alcada, long columna_pixel, long fila_pixel);
int AfegeixParametresTessela(char **cursor, size_t *usats, size_t capacitat, const PETICIO_SERVEI *peticio,
                             int32_t columna, int32_t fila, int32_t matriu, int flags, bool separador_final);
int DonaPeticioGetTile(char *sortida, size_t capacitat, const PETICIO_SERVEI *peticio, int32_t columna, int32_t fila,
                       int32_t matriu, int flags);
int DonaPeticioGetFeatureInfoWMTS(char *sortida, size_t capacitat, const PETICIO_SERVEI *peticio, int32_t columna,
                                  int32_t fila, int32_t matriu, long columna_pixel, long fila_pixel);
// The tile address from the record's template ("{style}" or "{Style}" by the style, its segment left out
// only without a style); 0 done, 1 no template, a negative tile row or column, or the address does not fit.
int DonaURLTesselaREST(char *sortida, size_t capacitat, const PETICIO_SERVEI *peticio, int32_t columna, int32_t fila,
                       int32_t matriu);

// ---------------------------------------------------------------------------------------------------------
// The map server's configuration file: service description, limits, version rule and tile matrix sets.

struct PARAULA_CLAU_SERVEI {
    char *paraula;
    char *codi_tipus;   // or none
    char *espai_codis;  // or none
};

#define N_RECURSOS_EN_LINIA_SERVEI 9

struct DESCRIPCIO_SERVEI {
    char *titol;
    char *resum; // any length
    uint32_t n_paraules_clau;
    int32_t capacitat_paraules_clau;
    PARAULA_CLAU_SERVEI *paraules_clau;
    char *tarifes;
    char *restriccions_acces;
    char *recursos_en_linia[N_RECURSOS_EN_LINIA_SERVEI]; // "OnlineResourceOGCWMS", one copy each
    char capacitats_wmts_rest[MAX_PATH];
    char *servidor_web; // "OnlineResourceWebServer"
    char directori_dtd[MAX_PATH];
    char directori_esquemes[MAX_PATH];
    char base_ogc_rest[MAX_PATH];
    double ncol, nfil;
    char ContactPerson[100];
    char ContactOrganization[100];
    char ContactPosition[100];
    char ContactAddressType[100];
    char ContactAddress[200];
    char ContactCity[100];
    char ContactStateOrProvince[100];
    char ContactPostCode[15];
    char ContactCountry[100];
    char ContactVoiceTelephone[25];
    char ContactFacsimileTelephone[25];
    char ContactElectronicMailAddress[100];
};

// Layer and typical-query entries of the configuration (defined with their readers below).
struct CAPA_SERVIDOR;
struct CONSULTA_TIPICA_SERVIDOR;

struct CONFIGURACIO_SERVIDOR {
    char fitxer[MAX_PATH];
    uint8_t reservat_byte;
    uint32_t reservat1, reservat2;
    uint32_t n_extra, capacitat_extra;
    void *extra;
    DESCRIPCIO_SERVEI servei;
    uint32_t n_textos1;
    char **textos1;
    uint32_t n_textos2;
    char **textos2;
    int32_t n_jocs_matrius;
    uint32_t capacitat_jocs_matrius;
    JOC_MATRIUS_TESSELS *jocs_matrius;
    int32_t reservat_capes;
    uint32_t n_capes;
    int32_t capacitat_capes;
    CAPA_SERVIDOR *capes;
    int32_t reservat_consultes;
    uint32_t n_consultes;
    int32_t capacitat_consultes;
    CONSULTA_TIPICA_SERVIDOR *consultes;
};

// The schema base folder of the library's web documents (a host may set it; empty until then).
extern char DirectoriBaseEsquemesServei[MAX_PATH];

int ComprovaVersioConfigServei(const char *fitxer);
int LlegeixSeccioServei(const char *fitxer, DESCRIPCIO_SERVEI *servei);
int LlegeixJocsMatriusTessels(CONFIGURACIO_SERVIDOR *config);
void InicialitzaConfiguracioServidor(CONFIGURACIO_SERVIDOR *config, int amb_fitxer);
void AlliberaConfiguracioServidor(CONFIGURACIO_SERVIDOR *config);
void InicialitzaDescripcioServei(DESCRIPCIO_SERVEI *servei);
void AlliberaDescripcioServei(DESCRIPCIO_SERVEI *servei);

// ---------------------------------------------------------------------------------------------------------
// Typical queries: the file of a layer that serves a request, by resolution, time or parameter values.

#define RESOLUCIO_EXACTA 0
#define RESOLUCIO_PROPERA 1
#define RESOLUCIO_ALTRE_CRS 2
#define RESOLUCIO_CAP 3

// The operation of the typical queries: callers pass this very constant.
extern const char OperacioDonaConsultaTipica[];

int DonaResolucionsExtremes(const char *seccio, const char *prefix, char *fitxer_min, char *fitxer_max,
                            const char *fitxer, double *minima, double *maxima);
double *DonaLlistaResolucions(const char *seccio, const char *prefix, const char *fitxer, uint32_t *n);
int DonaFitxerResolucio(const char *config, const char *capa, const char *estil, const char *temps, const char *crs,
                        const char *joc_matrius, const char *operacio, const char *prefix, double res_x, double res_y,
                        double *res_triada, const char *unitats, const char *nom_a_trobar, char *crs_alternatiu,
                        char *fitxer_sortida, int completa);
int DonaFitxerResolucioParametres(const char *config, const char *capa, const char *estil,
                                  const PARELL_TEXTOS *valors, uint32_t n_valors, const char *crs,
                                  const char *joc_matrius, const char *operacio, const char *prefix, double res_x,
                                  double res_y, double *res_triada, const char *unitats, const char *nom_a_trobar,
                                  char *crs_alternatiu, char *fitxer_sortida, int completa);
int CercaCRSAlternatiu(const char *config, const char *capa, const char *estil, const char *crs,
                       const char *operacio, char *crs_sortida);
void CompletaFitxerTemps(char *fitxer, const char *fitxer_capa, const char *temps, const char *desc_temps,
                         int amb_temps, int completa);
// 0 completed; 1 a request value that would name another folder was refused (the name is left as it was),
// or the completed name does not fit its 260 bytes (the name is emptied). CompletaFitxerTemps empties a
// name that no longer fits.
int CompletaFitxerParametres(char *fitxer, const char *fitxer_capa, const PARELL_TEXTOS *valors, uint32_t n_valors,
                             char *const *noms, char *const *defectes, uint32_t n_parametres, int completa);

int DonaFitxerCapaServei(const char *capa, const char *crs, const char *operacio, const char *config,
                         char *fitxer_sortida);
int DonaFitxersSeccio(const char *seccio, const char *config, char (**fitxers)[MAX_PATH], uint32_t *n);
int ResolConsultaTipica(const char *capa, const char *crs, const char *operacio, const char *config,
                        char (**fitxers)[MAX_PATH], uint32_t *n);
int EsFitxerCapaVersio5(const char *capa, const char *crs, const char *operacio, const char *config);
// The value of a key of the section that serves an operation (placeholders filled when asked); the length
// of the text stored in the out buffer.
uint32_t LlegeixClauCapaServei(const char *capa, const char *estil, const char *temps, const char *crs,
                               const char *operacio, const char *clau, const char *defecte, char *sortida,
                               uint32_t mida, const char *config, int completa);
uint32_t LlegeixClauCapaServeiParametres(const char *capa, const char *estil, const PARELL_TEXTOS *valors,
                                         uint32_t n_valors, const char *crs, const char *operacio, const char *clau,
                                         const char *defecte, char *sortida, uint32_t mida, const char *config,
                                         int completa);
uint32_t CompteClausCapaServei(const char *capa, const char *estil, const char *temps, const char *crs,
                               const char *operacio, const char *clau, const char *config, int compta_buides);

// ---------------------------------------------------------------------------------------------------------
// Tile matrices: scale denominators from pixel sizes and back.

// The scale denominator of one CRS unit per pixel: millimetres per unit over the 0.28 mm of a standard pixel.
// copia: the variant of the tile-matrix copies (only "?" units or a CRS out of the catalogue give 1000, and
// only "deg" counts as degrees).
double DonaFactorEscalaCRS(const char *crs, int copia);
int CopiaMatriuTessels(const MATRIU_TESSELS *origen, MATRIU_TESSELS *desti, int converteix, const char *crs);
int CopiaJocMatriusTessels(const JOC_MATRIUS_TESSELS *origen, JOC_MATRIUS_TESSELS *desti, int converteix);

// ---------------------------------------------------------------------------------------------------------
// Layer parameters: the dimensions a layer varies along, declared in its [GetMap].

#define MIDA_UNITATS_PARAMETRE 66

struct PARAMETRE_CAPA {
    char *nom;
    char unitats[MIDA_UNITATS_PARAMETRE];
    char text2[MIDA_UNITATS_PARAMETRE];
    char flag1, flag2, flag3;
    char *defecte;
    uint32_t n_llista1;
    char **llista1;
    uint32_t n_valors, capacitat_valors;
    char **valors;
    char **descripcions; // one per value
    uint32_t n_llistes, capacitat_llistes;
    char **llista2, **llista3, **llista4;
};

int LlegeixParametresCapa(const char *fitxer_capa, PARAMETRE_CAPA **parametres, int32_t *n);
// "%name%:" for each parameter, then the suffix, into the buffer (mida bytes); null when it does not fit.
char *ComposaPrefixParametres(int32_t n, const PARAMETRE_CAPA *parametres, char *sortida, size_t mida,
                              const char *sufix);
// The placeholders of the parameters replaced by their defaults (or first values) and descriptions; text is
// a buffer of 260 bytes, left as it was when the result would not fit it.
void SubstitueixParametresPerDefecte(char *text, const PARAMETRE_CAPA *parametres, int32_t n, const char *fitxer_capa);
void AlliberaParametreCapa(PARAMETRE_CAPA *parametre);
void AlliberaParametresCapa(PARAMETRE_CAPA **parametres, int32_t *n);

// ---------------------------------------------------------------------------------------------------------
// Resolution levels of a layer entry (a style, or a style and a tile matrix set).

struct NIVELL_RESOLUCIO {
    double resolucio; // CRS units per pixel
    char fitxer[MAX_PATH];
};

struct ENTRADA_ESTIL {
    char joc_matrius[MAX_PATH]; // empty for an untiled layer
    int32_t index_joc;          // -1 for none
    uint8_t llegida;
    double resolucio_minima, resolucio_maxima;
    uint32_t reservat[4];
    uint32_t n_nivells, capacitat_nivells;
    NIVELL_RESOLUCIO *nivells; // coarsest first
};

// 0 read (also without levels), 1 failure. format: 18 bytes or more, or null.
int LlegeixNivellsEntradaEstil(const char *seccio, const char *prefix, ENTRADA_ESTIL *entrada, int32_t n_jocs,
                               JOC_MATRIUS_TESSELS *jocs, const PARAMETRE_CAPA *parametres, int32_t n_parametres,
                               char *format, const char *fitxer_capa);
void BuidaEntradaEstil(ENTRADA_ESTIL *entrada);
// The first EPSG:, CRS: or AUTO2: identifier of the files of a list, from their REL files; false when none.
bool DonaCRSLlistaFitxers(const char *llista, char *crs, size_t mida);
// Keywords with their parallel type codes and code spaces (blank keywords skipped with their items, a code
// space kept only beside a type code), of [Service] or, de_capa set, of a layer's [GetMap]. 0, 1 failure.
int LlegeixParaulesClauServei(const char *seccio, const char *fitxer, PARAULA_CLAU_SERVEI **llista, uint32_t *n,
                              int32_t *capacitat, int de_capa);

// ---------------------------------------------------------------------------------------------------------
// GetMap and GetFeatureInfo descriptions of a layer file.

#define CAPA_SERVIDOR_WMS 1
#define CAPA_SERVIDOR_WMTS 2

struct ESTIL_GETMAP {
    char *nom; // none for the single unnamed style
    char *titol;
    uint32_t n_entrades;
    int32_t capacitat_entrades;
    ENTRADA_ESTIL *entrades;
};

struct PAQUET_QXZ_CAPA {
    char fitxer[MAX_PATH];
    double limit_dx, limit_dy;
};

struct DESCRIPCIO_GETMAP {
    VERSIO_SECCIO versio;
    char *titol;
    char tipus_obj;
    char *format;
    int32_t capacitat_formats;
    uint32_t n_formats;
    PARELL_TEXTOS *formats;
    char *resum;
    uint32_t n_paraules_clau;
    int32_t capacitat_paraules_clau;
    PARAULA_CLAU_SERVEI *paraules_clau;
    uint8_t llegida;
    uint8_t es_imatge;
    uint32_t reservat;
    uint32_t estil_defecte;
    uint32_t n_estils;
    int32_t capacitat_estils;
    ESTIL_GETMAP *estils;
    PAQUET_QXZ_CAPA *paquet;
};

struct DESCRIPCIO_GETFEATUREINFO {
    VERSIO_SECCIO versio;
    char *text;
    int32_t capacitat_parells;
    uint32_t n_parells;
    PARELL_TEXTOS *parells;
    char fitxer_principal[MAX_PATH];
    char fitxer_identificadors[MAX_PATH];
    uint32_t n_id_grafic;
    int32_t capacitat_id_grafic;
    NIVELL_RESOLUCIO *id_grafic;
};

int DonaTipusCapaServidor(const char *fitxer_capa);
// The layer's kind goes to *tipus. Null without [GetMap] or on failure (message 264 shown).
DESCRIPCIO_GETMAP *LlegeixDescripcioGetMap(const char *fitxer_capa, uint8_t *tipus, int32_t n_jocs,
                                           JOC_MATRIUS_TESSELS *jocs, int32_t n_parametres,
                                           const PARAMETRE_CAPA *parametres);
int AfegeixFormatGetMap(DESCRIPCIO_GETMAP *gm, const char *format);
DESCRIPCIO_GETFEATUREINFO *LlegeixDescripcioGetFeatureInfo(const char *fitxer_capa, int32_t n_parametres,
                                                           const PARAMETRE_CAPA *parametres);
void AlliberaEstilGetMap(ESTIL_GETMAP *estil);
void AlliberaDescripcioGetMap(DESCRIPCIO_GETMAP *gm);
void AlliberaDescripcioGetFeatureInfo(DESCRIPCIO_GETFEATUREINFO *gfi);

// ---------------------------------------------------------------------------------------------------------
// Layer table and typical queries of the configuration.

struct CRS_CAPA_SERVIDOR {
    ENVOLUPANT envolupant;
    char crs[80];
};

// Parameter sets, resolution sets, accepted combinations and the GetCoverage files they enumerate.
struct PARAMETRE_JOC {
    char *nom;
    char *titol;
    uint32_t n_valors;
    int32_t capacitat_valors;
    PARELL_TEXTOS *valors; // the value and its Title
};

struct JOC_PARAMETRES {
    VERSIO_SECCIO versio;
    char *nom;
    uint32_t n_parametres;
    int32_t capacitat_parametres;
    PARAMETRE_JOC *parametres;
};

struct JOC_RESOLUCIONS {
    VERSIO_SECCIO versio;
    char *nom;
    uint32_t n_resolucions;
    int32_t capacitat_resolucions;
    double *resolucions;
};

#define VALOR_NOM_CAMP (-2) // "%NomCamp%"

struct COMBINACIO_PARAMETRES {
    uint32_t n_valors;
    int32_t *index; // per parameter of the set: the value's index, or VALOR_NOM_CAMP
};

struct COMBINACIONS_PARAMETRES {
    uint32_t n_combinacions;
    uint32_t capacitat_combinacions;
    COMBINACIO_PARAMETRES *combinacions;
};

struct JOCS_PARAM_RES {
    char fitxer[MAX_PATH];
    JOC_PARAMETRES *joc_parametres;
    JOC_RESOLUCIONS *joc_resolucions;
    COMBINACIONS_PARAMETRES *combinacions;
};

#define SENSE_INDEX_GETCOVERAGE 0xFFFFFFFFu

struct ENTRADA_GETCOVERAGE {
    uint32_t index_resolucio;
    uint32_t index_combinacio;
    char fitxer[MAX_PATH];
};

struct DESCRIPCIO_GETCOVERAGE {
    uint32_t n_entrades;
    int32_t capacitat_entrades;
    ENTRADA_GETCOVERAGE *entrades;
};

JOCS_PARAM_RES *LlegeixJocsParamRes(const char *fitxer_capa);
JOC_PARAMETRES *LlegeixJocParametres(const char *fitxer);
JOC_RESOLUCIONS *LlegeixJocResolucions(const char *fitxer);
COMBINACIONS_PARAMETRES *LlegeixCombinacionsParametres(const char *fitxer, const JOC_PARAMETRES *joc);
DESCRIPCIO_GETCOVERAGE *DonaEntradesGetCoverage(const JOCS_PARAM_RES *jocs);
char *DonaClauFitxerGetCoverage(const JOCS_PARAM_RES *jocs, const DESCRIPCIO_GETCOVERAGE *gc, uint32_t entrada);
DESCRIPCIO_GETCOVERAGE *LlegeixDescripcioGetCoverage(const char *fitxer_capa, const JOCS_PARAM_RES *jocs);
void AlliberaJocParametres(JOC_PARAMETRES *joc);
void AlliberaJocResolucions(JOC_RESOLUCIONS *joc);
void AlliberaCombinacionsParametres(COMBINACIONS_PARAMETRES *c);
void AlliberaJocsParamRes(JOCS_PARAM_RES *jocs);
void AlliberaDescripcioGetCoverage(DESCRIPCIO_GETCOVERAGE *gc);

struct CAPA_SERVIDOR {
    uint8_t tipus; // CAPA_SERVIDOR_WMS or CAPA_SERVIDOR_WMTS
    char fitxer[MAX_PATH];
    char *nom;
    int32_t crs_actual;
    uint32_t reservat1;
    uint32_t n_crs, capacitat_crs;
    CRS_CAPA_SERVIDOR *crs;
    ENVOLUPANT envolupant;
    uint32_t reservat2;
    uint32_t n_jocs_matrius, capacitat_jocs_matrius;
    int32_t *jocs_matrius;
    int32_t n_parametres, n_parametres2;
    PARAMETRE_CAPA *parametres;
    uint8_t visible;
    DESCRIPCIO_GETMAP *getmap;
    DESCRIPCIO_GETFEATUREINFO *getfeatureinfo;
    DESCRIPCIO_GETCOVERAGE *getcoverage;
    JOCS_PARAM_RES *jocs_param_res;
};

struct CAMP_CONSULTA_TIPICA {
    char *camp;
    char *descriptor;
    double buffer;
};

struct DONA_CONSULTA_TIPICA {
    VERSIO_SECCIO versio;
    char fitxer[MAX_PATH];
    uint32_t reservat;
    uint32_t n_camps, capacitat_camps;
    CAMP_CONSULTA_TIPICA *camps;
};

struct CONSULTA_TIPICA_SERVIDOR {
    char fitxer[MAX_PATH];
    char *nom;
    char *crs;
    DONA_CONSULTA_TIPICA *consulta;
};

#define CAPES_SERVEI_WMS 1
#define CAPES_SERVEI_WMTS 2

int LlegeixFitxerCapaServidor(CAPA_SERVIDOR *capa, int32_t n_jocs, JOC_MATRIUS_TESSELS *jocs);
int LlegeixCapesServei(CONFIGURACIO_SERVIDOR *config, int flags);
int LlegeixConsultesTipiquesServei(CONFIGURACIO_SERVIDOR *config);
DONA_CONSULTA_TIPICA *LlegeixDonaConsultaTipica(const char *fitxer);
int CalculaEnvolupantCapaServidor(CAPA_SERVIDOR *capa);
int DeterminaCRSCapaServidor(CAPA_SERVIDOR *capa);
void InicialitzaCapaServidor(CAPA_SERVIDOR *capa);
void InicialitzaConsultaTipicaServidor(CONSULTA_TIPICA_SERVIDOR *consulta);
void AlliberaCapaServidor(CAPA_SERVIDOR *capa);
void AlliberaCapesServidor(CONFIGURACIO_SERVIDOR *config);
void AlliberaConsultaTipicaServidor(CONSULTA_TIPICA_SERVIDOR *consulta);
void AlliberaConsultesTipiquesServidor(CONFIGURACIO_SERVIDOR *config);
void AlliberaDonaConsultaTipica(DONA_CONSULTA_TIPICA *consulta);

// ---------------------------------------------------------------------------------------------------------
// Copies (0 done, 1 failure; the destination released first and freed completely by its release whatever
// was copied) and comparisons (0 equal, 1 different; either record may be none).

int CopiaDescripcioServei(const DESCRIPCIO_SERVEI *origen, DESCRIPCIO_SERVEI *desti);
int CopiaCapaServidor(const CAPA_SERVIDOR *origen, CAPA_SERVIDOR *desti);
int CopiaConsultaTipicaServidor(const CONSULTA_TIPICA_SERVIDOR *origen, CONSULTA_TIPICA_SERVIDOR *desti);
int CopiaDescripcioGetMap(const DESCRIPCIO_GETMAP *origen, DESCRIPCIO_GETMAP *desti);
int CopiaDescripcioGetFeatureInfo(const DESCRIPCIO_GETFEATUREINFO *origen, DESCRIPCIO_GETFEATUREINFO *desti);
int CopiaParametreCapa(const PARAMETRE_CAPA *origen, PARAMETRE_CAPA *desti);
int CopiaParametresCapa(const PARAMETRE_CAPA *origen, int32_t n, PARAMETRE_CAPA **desti, int32_t *n_desti);
int CopiaDonaConsultaTipica(const DONA_CONSULTA_TIPICA *origen, DONA_CONSULTA_TIPICA *desti);

int ComparaDescripcioGetMap(const DESCRIPCIO_GETMAP *a, const DESCRIPCIO_GETMAP *b);
int ComparaDescripcioGetFeatureInfo(const DESCRIPCIO_GETFEATUREINFO *a, const DESCRIPCIO_GETFEATUREINFO *b);
int ComparaParametreCapa(const PARAMETRE_CAPA *a, const PARAMETRE_CAPA *b);
int ComparaParametresCapa(const PARAMETRE_CAPA *a, int32_t na, const PARAMETRE_CAPA *b, int32_t nb);
int ComparaDonaConsultaTipica(const DONA_CONSULTA_TIPICA *a, const DONA_CONSULTA_TIPICA *b);
int CopiaJocsParamRes(const JOCS_PARAM_RES *origen, JOCS_PARAM_RES *desti);
int CopiaJocParametres(const JOC_PARAMETRES *origen, JOC_PARAMETRES *desti);
int CopiaJocResolucions(const JOC_RESOLUCIONS *origen, JOC_RESOLUCIONS *desti);
int CopiaCombinacionsParametres(const COMBINACIONS_PARAMETRES *origen, COMBINACIONS_PARAMETRES *desti);
int CopiaDescripcioGetCoverage(const DESCRIPCIO_GETCOVERAGE *origen, DESCRIPCIO_GETCOVERAGE *desti);
int ComparaJocsParamRes(const JOCS_PARAM_RES *a, const JOCS_PARAM_RES *b);
int ComparaJocParametres(const JOC_PARAMETRES *a, const JOC_PARAMETRES *b);
int ComparaJocResolucions(const JOC_RESOLUCIONS *a, const JOC_RESOLUCIONS *b);
int ComparaCombinacionsParametres(const COMBINACIONS_PARAMETRES *a, const COMBINACIONS_PARAMETRES *b);
int ComparaDescripcioGetCoverage(const DESCRIPCIO_GETCOVERAGE *a, const DESCRIPCIO_GETCOVERAGE *b);
