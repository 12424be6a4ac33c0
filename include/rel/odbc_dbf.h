// The table handle's accessors: every question about the table or about its field i is answered by one
// accessor that switches on the kind (a DBF table, the band table of a raster layer, the result of an ODBC
// query). The record and its life cycle stand with the tables (dbf/odbc_dbf.h).
//
// A band table is copied, compared and released with its handle and gives its band count and band names;
// the accessors of field records that bands lack answer as a handle without descriptor, after the module's
// internal error.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dbf/odbc_dbf.h"

// Declares how a table handle releases, copies and compares a band table (DeclaraOperacionsDescriptorBD,
// dbf/odbc_dbf.h): each constructor of a band table makes this call.
void DeclaraDescriptorBandes(void);

// Names of the relation types; null for an unknown number. The number of a name, -1 when unknown.
const char *DonaNomTipusRelacio(uint8_t tipus);
int DonaTipusRelacioDeNom(const char *nom);

// Unpacking the descriptor.
BDXP *DonaBDXPDeBD(const BD_TAULA *bd);
int DonaDescriptorsBD(const BD_TAULA *bd, BDXP **bd_xp, void **descripcio, void **bd_generica);
int DonaBDXPOBDODBC(const BD_TAULA *bd, BDXP **bd_xp, void **bd_odbc);
void *DonaTaulaDescriptor(void *descriptor, uint8_t tipus);

// Table-wide accessors.
uint32_t DonaNCampsBD(const BD_TAULA *bd);
uint32_t DonaNRegistresBD(const BD_TAULA *bd);
uint32_t DonaCampRelacionalBD(const BD_TAULA *bd);
uint32_t DonaCampIdGraficBD(const BD_TAULA *bd);
uint32_t DonaBytesPerRegistreBD(const BD_TAULA *bd);
uint8_t DonaJocCaractersBD(const BD_TAULA *bd);
FILE *DonaFitxerBD(const BD_TAULA *bd);
FITXER_MEMORIA *DonaFitxerMemoriaBD(const BD_TAULA *bd);
uint32_t DonaOffsetPrimerRegistreBD(const BD_TAULA *bd);

// Field accessors.
void *DonaDescriptorCampBD(const BD_TAULA *bd, uint32_t i);
char *DonaNomCampBD(const BD_TAULA *bd, uint32_t i, int converteix);
char *DonaDescripcioCampBD(const BD_TAULA *bd, int32_t propietari, uint32_t i, int converteix, int llengua);
char *DonaDescripcioONomCampBD(const BD_TAULA *bd, int32_t propietari, uint32_t i, int converteix, int llengua);
char DonaTipusCampBD(const BD_TAULA *bd, uint32_t q, uint32_t i);
uint32_t DonaAmpladaCampBD(const BD_TAULA *bd, uint32_t q, uint32_t i);
uint32_t DonaAmpladaCampBytesBD(const BD_TAULA *bd, uint32_t i);
uint8_t DonaDecimalsCampBD(const BD_TAULA *bd, uint32_t i);
uint32_t DonaOffsetCampBD(const BD_TAULA *bd, uint32_t i);
const char *DonaTipusOriginalCampBD(const BD_TAULA *bd, uint32_t i);
uint8_t DonaTipusEnllacCampBD(const BD_TAULA *bd, uint32_t i);
uint8_t DonaVisibleCampBD(const BD_TAULA *bd, uint32_t i);
uint32_t EsHipervincleCampBD(const BD_TAULA *bd, uint32_t i);
uint32_t EsContingutIncrustatCampBD(const BD_TAULA *bd, uint32_t i);
uint32_t EsExpressioCampBD(const BD_TAULA *bd, uint32_t i);
int32_t DonaCampDescHipervincleBD(const BD_TAULA *bd, uint32_t i);
int EstableixCampDescHipervincleBD(BD_TAULA *bd, uint32_t i, int32_t j);
uint8_t *DonaNivellJerarquicCampBD(const BD_TAULA *bd, uint32_t i);
const char *DonaNomFitxerOrigenCampBD(const BD_TAULA *bd, uint32_t i);
char *DonaDefinicioURLCampBD(const BD_TAULA *bd, uint32_t i);
uint8_t DonaTractamentVariableCampBD(const BD_TAULA *bd, uint32_t q, uint32_t i);
const char *DonaUnitatsCampBD(const BD_TAULA *bd, uint32_t i);
uint8_t DonaMostrarUnitatsCampBD(const BD_TAULA *bd, uint32_t i);
TEXT_4_LLENGUES *DonaSeparadorsCampBD(const BD_TAULA *bd, uint32_t i);
char *DonaSeparadorCampBD(const BD_TAULA *bd, uint32_t i, int llengua);
PARAMETRES_QUALITAT *DonaParametresQualitatCampBD(const BD_TAULA *bd, uint32_t i);
uint32_t DonaNTaulesAssociadesCampBD(const BD_TAULA *bd, uint32_t i);
BD_TAULA *DonaTaulaAssociadaCampBD(const BD_TAULA *bd, uint32_t i, uint32_t j);

// Composite field accessors.
char *DonaDescripcioIUnitatsCampBD(const BD_TAULA *bd, int32_t propietari, uint32_t i, int converteix,
                                   int llengua);
uint8_t DonaTractamentVariableEfectiuCampBD(const BD_TAULA *bd, uint32_t q, uint32_t i);
uint32_t DonaMaxAmpladaCampsBD(const BD_TAULA *bd);
#define MAX_AMPLADA_DESCRIPTOR_BDXP 1
#define MAX_AMPLADA_DESCRIPTOR_BD 2
void DonaMaxAmpladaCampsDescriptor(const void *descriptor, int mode, uint32_t *maxim);
size_t DonaMaxLongTipusOriginalBD(const BD_TAULA *bd, size_t inici);
uint32_t DonaNCampsArbreBD(const BD_TAULA *bd);
uint32_t DonaNTaulesArbreBD(const BD_TAULA *bd);
uint32_t DonaBytesPerRegistreArbreBD(const BD_TAULA *bd);

// Operations on a bare descriptor and a kind.
int32_t CercaIndexCampDescriptor(const void *descriptor, const char *nom, uint8_t tipus);
int32_t CercaIndexCampBD(const BD_TAULA *bd, const char *nom);
uint8_t DonaTipusGeoTopoCamp(const void *descriptor, int32_t i, uint8_t tipus);
// 1 set, or i = -1 (no field: nothing to set); 0 refused (no descriptor, a field that does not exist, a kind
// without field records here), nothing set.
int EstableixTipusGeoTopoCamp(void *descriptor, int32_t i, uint8_t valor, uint8_t tipus);
int32_t CercaCampGeoTopoBD(uint8_t codi, const BDXP *bd_xp, const BD_TAULA *bd);
int TeTipusGeoTopoCampBD(const BDXP *bd_xp, const BD_TAULA *bd, uint32_t i);
int EsCampIdEntitatBD(const BDXP *bd_xp, const BD_TAULA *bd, uint32_t i);
uint32_t DonaOffsetCampDescriptor(const void *descriptor, uint32_t i, uint8_t tipus);
char DonaTipusCampDescriptor(const void *camp, uint8_t tipus);
int CreaCampDescriptor(void **camp, uint8_t tipus);
void AlliberaCampDescriptor(void *camp, uint8_t tipus);

// Texts naming the data source.
const char *DonaNomFitxerBD(const BD_TAULA *bd);
const char *DonaNomTaulaBD(const BD_TAULA *bd);
const char *DonaTextConnexioBD(const BD_TAULA *bd);
char *DonaNomIFontBD(const BD_TAULA *bd, char *out);
BD_TAULA *CercaBDPerNomFitxer(BD_TAULA *bd, const char *cami);
