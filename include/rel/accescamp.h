// Field access paths through a tree of related tables of every kind (DBF, band and ODBC tables): their text
// forms, the enumeration of a tree's fields in a fixed order and the field accessors through a path; and the
// resolution of a path into the values of every record of the main table, with the column readers, distinct
// values and ranges built on it. The records stand with the tables (dbf/accescamp.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbf/accescamp.h"

BD_TAULA *ResolCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t *camp);
int ValidaAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces);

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
int ComparaNombresRegistre(const void *a, const void *b);
int32_t CercaCampEnLlista(const BD_TAULA *bd, const char *nom, const uint32_t *llista, uint32_t n);
