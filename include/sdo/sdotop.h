// Oracle Spatial layers read through ODBC with Oracle SQL: the layer context opened from the layer's REL,
// the properties read from Oracle's dictionary and from the geometries, and the texts of the queries that
// an import runs. Every name from outside (REL, dictionary) reaches an SQL text delimited, and every value
// as a quoted literal.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "geometry/env.h"
#include "odbc/odbc_c.h"

struct BD_TAULA;
struct SELECCIO_REGISTRES;

#define MIDA_NOM_CAMP_SDO 129

struct CAPA_SDO {
    char VersioSDO[20];
    uint8_t EsborraRelEnTancar;
    char NomRel[MAX_PATH];
    BDXP *TaulaAtributs;
    char NomFitxerDSN[MAX_PATH];
    char *Propietari;
    char *NomTaula;
    char *Taula;
    char *SubconsultaSQL;
    uint16_t NDimensions;
    uint32_t TipusGeometria;
    uint32_t NRegistres;
    char *TextSRID;
    char CampGeometria[MIDA_NOM_CAMP_SDO];
    char CampAssociacio[MIDA_NOM_CAMP_SDO];
    char CampClauPrimaria[MIDA_NOM_CAMP_SDO];
    uint8_t ClauEsROWID;
    BDODBC *Connexio;
    char NomFitxerSortida[MAX_PATH];
    ENVOLUPANT EnvolupantCapcalera;
    ENVOLUPANT EnvolupantCapa;
    double RangZ[2];
    ENVOLUPANT EnvolupantDades;
    uint8_t IndicadorReservat;
    HWND hDlgProgres;
    uint32_t IdControlProgres;
};

// The selection an import is restricted to: the record selection of the layer's table (its conditions and
// their count) and the list of selected objects; the imports read only the record selection.
struct SELECCIO_OBJECTES;

// ---- Context ----
void IniciaCapaSDO(CAPA_SDO *capa);
void TancaCapaSDO(CAPA_SDO *capa);
int ObreCapaSDO(const char *rel, uint8_t esborra_rel, CAPA_SDO *capa, uint8_t informa);
int CopiaCapaSDO(CAPA_SDO *desti, CAPA_SDO *origen, uint8_t mou_connexio);
// Flag bits: 1 connections, 2 attribute tables, 4 record counts.
int ComparaCapaSDO(const CAPA_SDO *a, const CAPA_SDO *b, const uint8_t *flags);
const char *DonaExtensioCapaSDO(CAPA_SDO *capa);
const char *DonaExtensioCapaSDODeREL(const char *rel);
char *DonaSistemaReferenciaCapaSDO(CAPA_SDO *capa, char *id);

// ---- Properties ----
int LlegeixPropietatsCapaSDO(CAPA_SDO *capa, uint8_t informa, uint8_t rapid);
int LlegeixVersioSDO(CAPA_SDO *capa);
int LlegeixSeparadorsNumericsSDO(CAPA_SDO *capa);
int LlegeixClauPrimariaSDO(CAPA_SDO *capa);
int LlegeixCampGeometriaSDO(CAPA_SDO *capa);
int LlegeixDimensionsSDO(CAPA_SDO *capa);
int LlegeixTipusGeometriaSDO(CAPA_SDO *capa);
int DeduceixTipusGeometriaSDO(CAPA_SDO *capa);
int LlegeixAmbitCapaSDO(CAPA_SDO *capa, ENVOLUPANT *env, double *rang_z);
int LlegeixSRIDCapaSDO(CAPA_SDO *capa);
int ComptaRegistresCapaSDO(CAPA_SDO *capa);

// ---- Query texts (global memory, freed with AlliberaMemoriaGlobal) ----
// The record selection is that of a SELECCIO_OBJECTES; keys are values of CampAssociacio.
int ConstrueixWhereSDO(CAPA_SDO *capa, const ENVOLUPANT *finestra, SELECCIO_REGISTRES *seleccio, BD_TAULA *taula,
                       uint32_t n_claus, const char *const *claus, const char *condicio_extra, char **text);
int ConstrueixSelectPuntsSDO(CAPA_SDO *capa, const char *condicio, const BDXP *atributs, char **text);
int ConstrueixSelectElemInfoSDO(CAPA_SDO *capa, const char *condicio, char **text);
int ConstrueixSelectClausSDO(CAPA_SDO *capa, const char *condicio, char **text);
int ConstrueixSelectVertexsClauSDO(CAPA_SDO *capa, const char *condicio, char **text);
int ConstrueixSelectVertexsCampsSDO(CAPA_SDO *capa, const char *condicio, const BDXP *atributs, char **text);
int ConstrueixSelectCampsSDO(CAPA_SDO *capa, const char *condicio, const BDXP *atributs, char **text);

// ---- Attribute table ----
char TipusDBFDeTipusOracle(const char *tipus);
int LlegeixCampsTaulaSDO(CAPA_SDO *capa, BDXP **atributs);
// 1 done, 0 failed (reported). primer: the output table's first attribute field; n_finals: trailing result
// columns that are not attributes.
int AjustaCampsTaulaSDO(CAPA_SDO *capa, uint32_t k, BDXP *atributs, BDXP *sortida, uint32_t primer, uint32_t n_finals);
// The attribute columns of row fila of query k as the attribute record (global memory, grown as the fields
// widen, with the output record). 1 done, 0 failed.
int LlegeixRegistreTaulaSDO(CAPA_SDO *capa, uint32_t k, BDXP *sortida, uint32_t primer, BDXP *atributs, uint32_t fila,
                            char **registre, char **registre_sortida, char **valor, size_t *mida_valor);
// The REL of the imported file NomFitxerSortida; kind 0 points, 1 arcs, 2 polygons. The output table
// passes to the metadata (*sortida becomes null). 1 done, 0 failed.
int EscriuMetadadesCapaSDO(CAPA_SDO *capa, BDXP **sortida, int tipus, const char *fitxer_arcs);

// ---- Imports ----
// The points of a layer of points or multipoints as a point file with "T.dbf" and "T.rel" (NomFitxerSortida,
// or "punts.pnt" in a new folder of the temporary folder). 0 imported, 2 nothing imported, 1 failed.
int ImportaPuntsSDO(CAPA_SDO *capa, uint8_t nomes_estructura, BD_TAULA *taula, const ENVOLUPANT *finestra,
                    SELECCIO_REGISTRES *seleccio, uint32_t n_claus, const char *const *claus);

// The lines (types 2, 6) or polygons (3, 7) of a layer as an arc file with its nodes and "A.dbf", or a
// polygon file with its own arc file and "P.dbf" (NomFitxerSortida, or "arcs.arc" / "poligons.pol" in a new
// folder of the temporary folder); id_extra: a polygon table ends with a copy of ID_GRAFIC. 0 imported,
// 2 nothing imported, 1 failed.
int ImportaLiniesPoligonsSDO(CAPA_SDO *capa, uint8_t nomes_estructura, BD_TAULA *taula, const ENVOLUPANT *finestra,
                             uint8_t id_extra, SELECCIO_REGISTRES *seleccio, uint32_t n_claus, const char *const *claus);

// ---- Layer lists ----
struct ENTRADA_CAPA_SDO {
    uint8_t marca;
    char *taula;
    char *propietari;    // null: none
    char *CampGeometria; // not kept in the profile file
    uint8_t tipus;       // 0 unknown, 1 points, 2 lines, 3 polygons, 4 collection
};
int LlegeixLlistaCapesSDO(const char *fitxer, ENTRADA_CAPA_SDO **entrades, uint32_t *n, uint8_t tipus, char *dsn);
int EscriuLlistaCapesSDO(const char *dsn, const char *fitxer, const ENTRADA_CAPA_SDO *entrades, uint32_t n,
                         uint8_t mostra, uint8_t tipus);
void AlliberaLlistaCapesSDO(ENTRADA_CAPA_SDO **entrades, uint32_t *n);
int ComparaEntradesCapaSDO(const ENTRADA_CAPA_SDO *a, const ENTRADA_CAPA_SDO *b);
// The spatial layers of the context's data source (NomFitxerDSN; Connexio replaced by a new connection that
// stays open), with their kinds when asked. 0 done, 1 failed, 2 stopped by the user.
int LlistaCapesBaseDadesSDO(CAPA_SDO *capa, ENTRADA_CAPA_SDO **entrades, uint32_t *n, uint8_t mantenir, uint8_t tipus);

// ---- Distinct values ----
struct AccesACampBD4;
// The distinct values of a field of the layer's attribute table, ascending: 1 as texts (an array of
// pointers into one block, the caller frees both), 2 as numbers, 3 for a path through a related table,
// 0 failed or an empty path.
int DonaValorsDistintsCampSDO(CAPA_SDO *capa, char ***textos, double **nombres, uint32_t *n, uint32_t *n_no_numerics,
                              uint32_t *amplada, uint8_t *decimals, BD_TAULA *taula, const AccesACampBD4 *acces);

// ---- Names in SQL texts ----
// A table as the REL names it ("TABLE", "OWNER.TABLE", parts possibly between double quotes) as Oracle
// resolves it: a plain part folded to upper case as Oracle folds an undelimited name, a quoted part as
// written; each part then delimited for the connection.
std::string NomTaulaSQLSDO(const char *taula, const CONNEXIO_ODBC *c);
// A column name from the REL resolved the same way (the dictionary's names are exact and taken as they are).
void ResolNomOracleSDO(char *nom, size_t mida);
// Whether the SELECT of a query layer is one statement that cannot reach past the parentheses it is put in:
// no ';' and no comment outside literals, parentheses balanced.
bool EsSubconsultaUnicaSDO(const char *sql);
