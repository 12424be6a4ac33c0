// Field access paths: a field anywhere in a tree of related tables named as the list of steps from the main
// table to it (field index, associated table index), its text forms, the enumeration of a tree's fields in
// a fixed order and the field accessors through a path; and the resolution of a path into the values of
// every record of the main table, with the column readers, distinct values and ranges built on it.
//
// The records stand here; the paths' text forms and resolution read every kind of table and stand in the REL
// layer (rel/accescamp.cpp), but for the lifecycle of a path and of a field reading and BlancEsNULL
// (dbf/taula_bd.cpp), which the tables and ODBC sources use themselves.
#pragma once

#include <cstddef>
#include <cstdint>

struct BD_TAULA;

struct PAS_ACCES_CAMP_BD4 {
    uint32_t camp; // field index in the current table
    int16_t taula; // associated table of that field to move to; -1 in the last step
};

struct AccesACampBD4 {
    uint16_t n_passos;
    PAS_ACCES_CAMP_BD4 *pas; // heap; null when empty
};

// Separator of the text forms 7 and 8.
#define SEPARADOR_ACCES_CAMP '`'

// Field filters of the enumeration.
#define FILTRE_CAMPS_TOTS 0
#define FILTRE_CAMPS_VISIBLES 1
#define FILTRE_CAMPS_SIMBOLITZABLES 2
#define FILTRE_CAMPS_NO_GEOTOPO 3
// Type filters: 0 every type, 1 'N', 2 'C', 3 'L', 4 'D'.

// Flags of the position and flat-index conversions.
#define ACCES_SENSE_RELACIONALS 0x01 // a relational field that is not the IdGrafic field does not count
#define ACCES_COMPARA_DESCRIPCIO 0x02

// The path record.
// Answers of ValidaAccesACampBD4.
#define ACCES_INVALID 0
#define ACCES_NUL 1
#define ACCES_BUIT 2
#define ACCES_VALID 3
BD_TAULA *ResolCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t *camp);
int ValidaAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
int CopiaAccesACampBD4(AccesACampBD4 *desti, const AccesACampBD4 *origen);
int ComparaAccesACampBD4(const AccesACampBD4 *a, const AccesACampBD4 *b);
void AlliberaAccesACampBD4(AccesACampBD4 *acces);

// Text forms.
int Cadena_a_AccesACampBD4(const BD_TAULA *bd, AccesACampBD4 *acces, const char *text, int estil, int avisa);
char *AccesACampBD4_a_Cadena(const BD_TAULA *bd, const AccesACampBD4 *acces, char *buffer, size_t mida, int estil);

// Searching and enumerating.
int CercaAccesACampDescriptor(const BD_TAULA *bd, const void *registre_camp, AccesACampBD4 *acces,
                              uint32_t *capacitat, int avisa);
int DonaAccesNEssimCampBD(const BD_TAULA *bd, uint32_t *n, int filtre_camps, int filtre_tipus, AccesACampBD4 *acces);
int DonaPosicioAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t *posicio, int filtre_camps,
                             int flags);
AccesACampBD4 *AccesACampBD4_a_IndexPla(const BD_TAULA *bd, const BD_TAULA *altra, const AccesACampBD4 *acces,
                                        int flags);
AccesACampBD4 *IndexPla_a_AccesACampBD4(const BD_TAULA *bd, const BD_TAULA *altra, const AccesACampBD4 *acces,
                                        int flags);

// Accessors through a path; a path that reaches nothing gives the neutral value.
char *DonaNomCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int converteix);
char *DonaDescripcioCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int converteix, int llengua);
const char *DonaDescripcioONomCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int llengua);
char DonaTipusCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
uint32_t DonaAmpladaCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
uint8_t DonaDecimalsCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
char *DonaDefinicioURLCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
uint32_t EsHipervincleCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
uint32_t EsContingutIncrustatCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
uint32_t EsExpressioCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
const char *DonaUnitatsCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
uint8_t DonaMostrarUnitatsCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
uint8_t DonaJocCaractersAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
void *DonaDescriptorCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
int EsODBCCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
int EsCampVisibleAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);
int EsCampSimbolitzableAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);

// ---- Resolution over every record of the main table -------------------------------------------------------

// One row per main record and linked value, in the order of the main records.
struct ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 {
    uint8_t SenseClau;  // the main record's key is empty
    uint8_t SenseValor; // no linked record, or an empty value kept on request
    char *clau;
    char *valor;
    uint32_t registre; // record of the main table
};
struct RESOLUCIO_ACCES_CAMP_BD4 {
    uint32_t n;
    ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 *entrada; // global memory; null when there are no rows
    uint32_t AmpladaClau;                      // with the terminator
    char TipusClau;
    uint32_t AmpladaValor; // with the terminator
    char TipusValor;
    char *dades; // global memory: n x (AmpladaClau + AmpladaValor)
};
struct ID_RESOLUCIO {
    uint32_t primera; // first row; all ones when none
    uint32_t n;
};
struct LECTURA_CAMPS_BD {
    uint32_t n_camps;
    uint32_t *camps;
    int32_t *amplades;
    uint32_t *offsets;
    uint32_t n_registres;
    char **files; // global row table
    uint32_t longitud_fila;
};

// No condition on the value field.
#define SENSE_CONDICIO_RESOLUCIO 99

// Process-wide: a blank value stands for NULL and is kept (flagged) in resolutions. Off at start.
extern uint8_t BlancEsNULL;

RESOLUCIO_ACCES_CAMP_BD4 *ResolAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int totes,
                                             uint8_t operador, const char *valor, int mante_buits, int salta_zeros);
void AlliberaResolucioAccesACampBD4(RESOLUCIO_ACCES_CAMP_BD4 **resolucio);
void BuidaResolucioAccesACampBD4(RESOLUCIO_ACCES_CAMP_BD4 *resolucio);
ID_RESOLUCIO *IndexaResolucioPerId(const RESOLUCIO_ACCES_CAMP_BD4 *resolucio, uint32_t n);
int DonaValorsDiferentsResolucio(const RESOLUCIO_ACCES_CAMP_BD4 *resolucio, char ***textos, uint32_t *n);
// 0 values found, 1 no rows, 2 rows but no value (3 not numeric, 4 resolution failed: the field form).
int DonaMinMaxResolucio(const RESOLUCIO_ACCES_CAMP_BD4 *resolucio, int nomes_amb_clau, double *minim, double *maxim);
int DonaMinMaxCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int totes, int nomes_amb_clau,
                                double *minim, double *maxim, int salta_zeros, int a_traves);
int LlegeixValorsCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, char ***files,
                                   uint32_t *n_registres, uint32_t *amplada);
int LlegeixValorsCampsBD(const BD_TAULA *bd, int32_t n, const uint32_t *camps, char ***files, int separats,
                         int32_t *amplades);
int PreparaLecturaCampsBD(const BD_TAULA *bd, LECTURA_CAMPS_BD *lectura);
void AlliberaLecturaCampsBD(LECTURA_CAMPS_BD *lectura);
int ComparaNombresRegistre(const void *a, const void *b);
int32_t CercaCampEnLlista(const BD_TAULA *bd, const char *nom, const uint32_t *llista, uint32_t n);
