// Reference systems: the loaded record of one system (projection, datum, ellipsoid, official identifiers
// and keywords), the routine slots that project and shift its coordinates, the dispatcher that installs a
// projection's routines by name, and the copy, comparison and release of the records. The projections
// themselves live one per file (prj_*.cpp), the datum and geocentric steps in pas_datum.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/env.h"

struct SISTEMA_REFERENCIA;

// A step of a transformation chain: reads its context record, writes all three coordinates of out from in
// (never the same point) and gives 0 when done, 1 when it failed or clamped its result.
typedef int (*FUNCIO_PAS_TRANSFORMACIO)(const SISTEMA_REFERENCIA *context, PUNT_3D *out, const PUNT_3D *in);
// The routines that the dispatcher gives for a projection name.
typedef int (*FUNCIO_N_PARAMETRES_PROJECCIO)(void);
typedef const char *(*FUNCIO_NOM_PARAMETRE_PROJECCIO)(double *defecte, uint32_t index);
// Writes the parameters, one line each, into text (at most size bytes with the end); gives text.
typedef char *(*FUNCIO_TEXT_PARAMETRES_PROJECCIO)(const SISTEMA_REFERENCIA *sr, char *text, size_t size);
typedef int (*FUNCIO_PREPARA_PROJECCIO)(SISTEMA_REFERENCIA *sr);

// Room that a parameter text always fits in.
#define MIDA_TEXT_PARAMETRES_PROJECCIO 2048

#define MIDA_NOM_SR 41
#define MIDA_UNITATS_SR 66
#define MIDA_INSTANCIA_PRJ 83
#define MIDA_ID_OFICIAL_SR 80

// Property bits of a projection (columns of the projection table).
#define PRJ_EQUIVALENT 0x3
#define PRJ_EQUIVALENT_APROX 0x2
#define PRJ_EQUIVALENT_ZONES 0x1
#define PRJ_EQUIDISTANT 0xC
#define PRJ_EQUIDISTANT_APROX 0x8
#define PRJ_EQUIDISTANT_DIRECCIONS 0x4
#define PRJ_CONFORME 0x20
#define PRJ_CONFORME_ZONES 0x10
#define PRJ_ESFERICA 0x4000
#define PRJ_ELLIPSOIDAL 0x8000

struct PARAMETRE_PROJECCIO {
    char Nom[MIDA_NOM_SR];      // "ID_PARPRJ"
    char *Descripcio;           // "DESCPARPRJ" in the current language, owned
    int16_t Numero;             // -1 without a record in the parameter table; else the STB# number or 0
    char Unitats[MIDA_UNITATS_SR];
    char *NomISO;               // "N_ISO19115", owned
    double Valor;               // degrees for angles until the set-up turns them into radians
};

struct PROJECCIO {
    char Nom[MIDA_NOM_SR];                // "ID_PRJ": one of the fifteen names of the dispatcher
    char *Descripcio;                     // owned
    int16_t NumeroDescripcio;
    char Instancia[MIDA_INSTANCIA_PRJ];   // ID_PRJ:ID_VALPRJ, the section of the parameter values
    char *Descriptor;                     // owned
    int16_t NumeroDescriptor;
    char UnitatsDemanades[MIDA_UNITATS_SR];
    char UnitatsProjeccio[MIDA_UNITATS_SR];
    char *Font;                           // owned
    uint32_t Propietats;
    uint32_t NParametres;
    PARAMETRE_PROJECCIO *Parametres;      // owned
    uint32_t NDerivats;
    double *Derivats;                     // owned, made by the set-up
    ENVOLUPANT EnvolupantUs;
    FUNCIO_PREPARA_PROJECCIO Prepara;
    FUNCIO_PAS_TRANSFORMACIO Inversa;     // map coordinates to geodetic radians
    FUNCIO_PAS_TRANSFORMACIO Directa;     // geodetic radians to map coordinates
    FUNCIO_PAS_TRANSFORMACIO UnitatsEntrada;
    FUNCIO_PAS_TRANSFORMACIO UnitatsSortida;
    double FactorUnitats;                 // projection units per requested unit
    double FactorUnitatsInvers;
    FUNCIO_TEXT_PARAMETRES_PROJECCIO TextParametres;
};

struct ELLIPSOIDE {
    char IdEllip[MIDA_NOM_SR];
    char *Descripcio;   // owned
    int16_t NumeroDescripcio;
    double a;           // semi-major axis, metres
    double InvAplanament; // reciprocal flattening; 0 is a sphere of radius a
    double b;
    double f;
    double e;
    double e2;
    double e4;
    double e6;
    double e8;
    double e2prima;     // second eccentricity squared
    char *Font;         // owned
};

// Indices of a datum's parameter sets: translations in metres, rotations (seconds of arc in the table,
// radians once loaded) and scale (parts per million in the table, the factor 1 + value 1e-6 once loaded).
#define DATUM_DX 0
#define DATUM_DY 1
#define DATUM_DZ 2
#define DATUM_OMEGA 3
#define DATUM_FI 4
#define DATUM_KAPPA 5
#define DATUM_ESCALA 6
#define DATUM_N_PARAMETRES 7

struct DATUM {
    char IdDatum[MIDA_NOM_SR];
    char IdGrup[MIDA_NOM_SR];
    char *Descripcio;   // owned
    int16_t NumeroDescripcio;
    char *Llocs;        // owned
    int16_t NumeroLlocs;
    double Directe[DATUM_N_PARAMETRES];
    double SigmesDirecte[3];   // VALOR_INDEFINIT when unknown
    double Invers[DATUM_N_PARAMETRES];
    double SigmesInvers[3];
    FUNCIO_PAS_TRANSFORMACIO CanviDirecte;      // datum to the common frame
    FUNCIO_PAS_TRANSFORMACIO CanviInvers;       // common frame to the datum
    FUNCIO_PAS_TRANSFORMACIO AGeocentriques;
    FUNCIO_PAS_TRANSFORMACIO DesDeGeocentriques;
    ELLIPSOIDE *Ellipsoide;   // the record's own, or one owned by the datum (alternative ellipsoid)
    uint32_t NSatellits;
    char *Font;         // owned
};

// Origin bits of a summary.
#define RESUM_SR_MESTRA 1
#define RESUM_SR_USUARI 2
#define RESUM_SR_REL 4
#define RESUM_SR_PER_DEFECTE 8
#define RESUM_SR_NOMES_SORTIDA 0x10

struct RESUM_SISTEMA_REFERENCIA {
    char IdGeodes[MIDA_NOM_SR];
    char *Descripcio;   // owned
    char Unitats[MIDA_UNITATS_SR];
    uint32_t Flags;
};

struct ID_OFICIAL_SR {
    RESUM_SISTEMA_REFERENCIA Resum;
    char IdOficial[MIDA_ID_OFICIAL_SR];
    char *Nota;         // owned
};

struct PARAULA_CLAU_TESAURE {
    char keyword[4][255];
    char Concepte[261];
    int32_t keyword_type;
    uint8_t Origen;
    uint32_t keyword_id;
    uint8_t Marca;
};

struct SISTEMA_REFERENCIA {
    char IdGeodes[MIDA_NOM_SR];
    char IdGeoGrup[MIDA_NOM_SR];
    char *Descripcio;   // owned
    int16_t NumeroDescripcio;
    PROJECCIO Projeccio;
    DATUM Datum;
    ELLIPSOIDE Ellipsoide;   // the one the projection uses
    char *CodificacioOriginal; // owned
    ID_OFICIAL_SR *IdsOficials; // owned
    uint32_t NIdsOficials;
    PARAULA_CLAU_TESAURE *ParaulesClau; // owned
    uint32_t NParaulesClau;
    int32_t Idioma;
};

// One step of a chain: the routine and the record it reads (not owned).
struct PAS_TRANSFORMACIO {
    const SISTEMA_REFERENCIA *Context;
    FUNCIO_PAS_TRANSFORMACIO Funcio;
};

#define MAX_PASSOS_TRANSFORMACIO 8

struct TRANSFORMACIO_COORD {
    const SISTEMA_REFERENCIA *Origen;
    const SISTEMA_REFERENCIA *Desti;
    PAS_TRANSFORMACIO *PassosDirectes;   // owned, MAX_PASSOS_TRANSFORMACIO entries, or null
    PAS_TRANSFORMACIO *PassosInversos;
    uint32_t NPassosDirectes;
    uint32_t NPassosInversos;
};

// ---- Projection dispatch and parameters ----

// Installs the routines of the projection named in prj->Nom (case ignored): 0 with the parameter-count and
// name-and-default routines written out and the parameter-text and set-up routines stored; 1 for an
// unknown name (nothing installed).
int AssignaFuncionsProjeccio(PROJECCIO *prj, FUNCIO_N_PARAMETRES_PROJECCIO *n_parametres,
                             FUNCIO_NOM_PARAMETRE_PROJECCIO *nom_parametre);
// Reads one parameter value from its catalogue text: 0 with the value written, 1 when not valid. UTM's
// "zone" and "hemisphere" take "auto" (stored as minus infinity).
int LlegeixValorParametreProjeccio(double *valor, const char *text, const char *projeccio,
                                   const char *parametre);
// Gives the projection the parameter list of its routines with their defaults (numbers -1, nothing
// else), replacing any earlier list. 0 done, 1 out of memory (message shown, count 0).
int OmpleParametresProjeccioPerDefecte(PROJECCIO *prj, FUNCIO_N_PARAMETRES_PROJECCIO n_parametres,
                                       FUNCIO_NOM_PARAMETRE_PROJECCIO nom_parametre);
// Rewrites a "UTM" projection as the equivalent "Transverse_Mercator" one: names, values and routines; the
// descriptions of the new parameters are left to the catalogue. 0 done, 1 failed (message shown).
int SubstitueixUTMPerTransversaMercator(PROJECCIO *prj);
// Unit steps from the two factors: identity when they are 1 within the single-precision tolerance.
void AssignaFactorUnitatsProjeccio(PROJECCIO *prj, double factor);

// ---- Ellipsoid and datum ----

// Fills b, f, e, e2 ... e8 and e'2 from a and 1/f (1/f = 0: a sphere).
void CalculaConstantsEllipsoide(ELLIPSOIDE *ell);
void CompletaEixosEllipsoide(double a, double *b, double *inv_aplanament);
// Chooses and prepares the shift routine of one parameter set (converting rotations and scale in place
// when it is a similarity); identity for the common datum.
void AssignaFuncioCanviDatum(DATUM *datum, double parametres[DATUM_N_PARAMETRES], FUNCIO_PAS_TRANSFORMACIO *slot,
                             int invers);
// Shift and geocentric routines of a datum whose parameters and ellipsoid are loaded.
void AssignaFuncionsDatum(DATUM *datum);

// ---- Records ----

void AlliberaSistemaReferencia(SISTEMA_REFERENCIA *sr);
// Releases the owned members of a record but not the record itself (for embedded ones).
void BuidaSistemaReferencia(SISTEMA_REFERENCIA *sr);
int CopiaSistemaReferencia(SISTEMA_REFERENCIA *desti, const SISTEMA_REFERENCIA *origen);
int SonDiferentsSistemesReferencia(const SISTEMA_REFERENCIA *a, const SISTEMA_REFERENCIA *b);

int CopiaProjeccio(PROJECCIO *desti, const PROJECCIO *origen);
int CopiaParametreProjeccio(PARAMETRE_PROJECCIO *desti, const PARAMETRE_PROJECCIO *origen);
int CopiaEllipsoide(ELLIPSOIDE *desti, const ELLIPSOIDE *origen);
int CopiaDatum(DATUM *desti, const DATUM *origen, const ELLIPSOIDE *ellipsoide_origen, ELLIPSOIDE *ellipsoide_desti);
int CopiaLlistaIdsOficials(ID_OFICIAL_SR **desti, uint32_t *n_desti, const ID_OFICIAL_SR *origen, uint32_t n_origen);
int CopiaParaulesClauSR(PARAULA_CLAU_TESAURE **desti, uint32_t *n_desti, const PARAULA_CLAU_TESAURE *origen,
                        uint32_t n_origen);

int SonDiferentsProjeccions(const PROJECCIO *a, const PROJECCIO *b);
int SonDiferentsParametresProjeccio(const PARAMETRE_PROJECCIO *a, const PARAMETRE_PROJECCIO *b);
int SonDiferentsEllipsoides(const ELLIPSOIDE *a, const ELLIPSOIDE *b);
int SonDiferentsParametresDatum(const double *a, const double *b, int n);
int SonDiferentsDatums(const DATUM *a, const DATUM *b);
int SonDiferentsIdsOficials(const ID_OFICIAL_SR *a, uint32_t na, const ID_OFICIAL_SR *b, uint32_t nb);
int SonDiferentsParaulesClau(const PARAULA_CLAU_TESAURE *a, uint32_t na, const PARAULA_CLAU_TESAURE *b, uint32_t nb);

void AlliberaProjeccio(PROJECCIO *prj);
void AlliberaEllipsoide(ELLIPSOIDE *ell);
void AlliberaDatum(DATUM *datum, const ELLIPSOIDE *ellipsoide_propi);
void AlliberaLlistaIdsOficials(ID_OFICIAL_SR **llista, uint32_t *n);

// Tolerant envelope comparison: 0 equal, 1 different.
int SonDiferentsEnvolupantsSR(const ENVOLUPANT *a, const ENVOLUPANT *b);
