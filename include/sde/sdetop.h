// ArcSDE layers and raster columns: the layer context with its connection, the connection descriptions
// (".sds"), the process-wide connection cache, the layer's documentation, its attribute columns, queries and
// raster columns. Everything goes through the ArcSDE C interface bound at run time (sde_api.h).
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "geometry/env.h"
#include "sde/sde_api.h"

struct BD_TAULA;
struct SELECCIO_REGISTRES;
struct AccesACampBD4;

extern const char kModulSDE[];

// Messages of this module that the shared tables did not have yet.
#define SDE_MISSATGE_SUMA_DESCONEGUDA 9987 // a downloaded library whose digest the program does not carry
#define SDE_MISSATGE_DESAR_CONTRASENYA 9988 // the prompt's check box that keeps the password

#define MIDA_NOM_CAPA_SDS 226

struct ENTRADA_CAPA_SDS {
    char *NomCapa; // zeroed 226-byte block in global memory
    uint8_t Tipus; // 0 unknown, 1 points, 2 lines, 3 polygons, 4 raster column
};

struct BANDA_SDE {
    SE_RASBANDINFO InfoBanda;
    int32_t IdBanda;
    int32_t NumeroBanda;
    char NomBanda[65];
    int32_t NivellMaxim;
    int32_t TeMapaColors;
    int32_t TeEstadistiques;
    double MinimEstadistic;
    double MaximEstadistic;
    int32_t TeTransformacions;
    int32_t Amplada;
    int32_t Alcada;
    int32_t TipusCompressio;
    int32_t TipusPixel;
    int32_t AmpladaTessella;
    int32_t AlcadaTessella;
    double OrigenTessellaX;
    double OrigenTessellaY;
    double Ambit[4]; // minimum X, minimum Y, maximum X, maximum Y
    double MidaCel;
    int32_t Temps1[9];
    int32_t Temps2[9];
};

// One raster of a raster column: its identifier, description, pyramid level and bands (an entry of a
// column's list of rasters).
struct RASTER_LLISTA_SDE {
    int32_t IdRaster;
    SE_RASTERINFO InfoRaster;
    char DescripcioRaster[65];
    int32_t NivellPiramide;
    int32_t NBandes;
    BANDA_SDE *Bandes;
};

// The raster of a context, with the column that holds it.
struct RASTER_SDE : RASTER_LLISTA_SDE {
    int32_t IdColumnaRaster;
    SE_RASCOLINFO InfoColumnaRaster;
    char DescripcioColumna[65];
};

// The connection part of a layer's context: what the connection cache keeps of it.
struct PART_CONNEXIO_SDE {
    char FitxerSDS[MAX_PATH];
    char Servidor[80];
    char Instancia[12];
    char Database[60];
    char Usuari[40];
    char Contrasenya[40];
    uint8_t DesarContrasenya;
    SE_CONNECTION Connexio;
    int32_t NCapes;
    ENTRADA_CAPA_SDS *Capes;
};

struct CAPA_SDE : PART_CONNEXIO_SDE {
    HWND hDlgProgres;
    uint32_t IdControlProgres;
    char Taula[227];
    char ColumnaEspacial[33];
    char NomRel[MAX_PATH];
    uint8_t RelTemporal;
    char NomFitxerSortida[MAX_PATH];
    int32_t CodiEPSGRaster;
    SE_COORDREF RefCoordenades; // owned; made when first needed, released by TancaCapaSDE
    void *Reprojeccio; // an owned reprojection block in global memory; nothing of this module sets it
    int32_t IdCapa;
    SE_LAYERINFO InfoCapa;
    ENVOLUPANT EnvolupantCapcalera;
    ENVOLUPANT EnvolupantCapa;
    ENVOLUPANT EnvolupantREL;
    uint8_t IndicadorReservat;
    char CampAssociacio[129];
    BDXP *TaulaAtributs;
    uint32_t ValorReservat;
    uint32_t EscriuRelAbansImportar;
    uint8_t PredimensionaPol;
    uint8_t PredimensionaArc;
    uint8_t AvisMidaMostrat;
    uint8_t TipusCapa; // 0 unknown, 1 raster column, 2 vector layer
    RASTER_SDE *Raster;
};

// One entry of the connection cache: a context's connection part and its use count.
struct CONNEXIO_MEMORIA_SDE : PART_CONNEXIO_SDE {
    int32_t NUsos;
};

// ---- The client library ----------------------------------------------------------------------------------

int CarregaDLLSDE(void);
void AlliberaDLLSDE(void);
int EsCarregadaDLLSDE(void);
// The SHA-256 digests (64 hexadecimal digits) of the client libraries that may be downloaded: a downloaded
// library whose digest is not among them is removed, named in a message, and never loaded. A distributor's
// build adds the digests of the libraries its update server offers.
void AfegeixSumaAdmesaDLLSDE(const char *suma_hex);
void OblidaSumesAdmesesDLLSDE(void);

// ---- Password scrambling ---------------------------------------------------------------------------------

char *ConverteixBytesALletres(char *sortida, const unsigned char *bytes, size_t n);
unsigned char *ConverteixLletresABytes(unsigned char *sortida, const char *lletres);
unsigned char *BarrejaBitsAmbClau(unsigned char *sortida, const unsigned char *entrada, size_t n, const char *clau);
int32_t SumaPonderadaText(const char *text);

// ---- The layer context -----------------------------------------------------------------------------------

void IniciaCapaSDE(CAPA_SDE *capa);
void TancaCapaSDE(CAPA_SDE *capa);
void ReservaLlistaCapesSDE(CAPA_SDE *capa, int32_t n);
void AlliberaLlistaCapesSDE(CAPA_SDE *capa);
void CopiaLlistaCapesSDE(CAPA_SDE *desti, const CAPA_SDE *origen);
void CopiaConnexioSDE(CAPA_SDE *desti, const CAPA_SDE *origen, int amb_llista);
void CopiaCapaSDE(CAPA_SDE *desti, CAPA_SDE *origen, int mou);
int ComparaConnexioSDE(const CAPA_SDE *a, const CAPA_SDE *b);
int ComparaCapaSDE(const CAPA_SDE *a, const CAPA_SDE *b);
const char *DonaExtensioCapaSDE(CAPA_SDE *capa);
void IniciaRasterSDE(RASTER_SDE *raster);
void AlliberaRasterSDE(RASTER_SDE *raster);
void AlliberaBandaSDE(BANDA_SDE *banda);
int CopiaRasterSDE(RASTER_SDE *desti, RASTER_SDE *origen, int mou);
int ComparaRasterSDE(const RASTER_SDE *a, const RASTER_SDE *b);

// ---- Connection descriptions -----------------------------------------------------------------------------

int LlegeixConnexioSDE(CAPA_SDE *capa, int nomes_comprova);
int EscriuConnexioSDE(const char *fitxer, CAPA_SDE *capa, int pregunta);
void LlegeixLlistaCapesSDS(CAPA_SDE *capa);
int ComprovaParametresConnexioSDE(const CAPA_SDE *capa, uint32_t flags);
int CercaNomEnLlista(int32_t n, const char *const *llista, const char *text);

// ---- Connections -----------------------------------------------------------------------------------------

int ConnectaSDE(CAPA_SDE *capa, HWND dialeg, uint32_t control);
int ConnectaCapaSDE(CAPA_SDE *capa);
int AsseguraCapaSDE(CAPA_SDE *capa);
int LlegeixInfoCapaSDE(CAPA_SDE *capa);
int LlegeixLlistaCapesServidorSDE(CAPA_SDE *capa, HWND dialeg, uint32_t control);
int32_t AfegeixConnexioMemoriaSDE(const CAPA_SDE *capa);
void AlliberaConnexioCapaSDE(const CAPA_SDE *capa);
void TancaConnexionsSDE(void);
// The cache as it stands (tests and the leak check): its entry count and entries.
uint32_t DonaNConnexionsMemoriaSDE(void);
const CONNEXIO_MEMORIA_SDE *DonaConnexioMemoriaSDE(uint32_t i);
int DemanaContrasenyaSDE(CAPA_SDE *capa);
int InformaErrorSDE(int32_t codi);
void MostraProgresSDE(HWND dialeg, uint32_t control, const char *text);
INT_PTR CALLBACK CaixaContrasenyaDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK CaixaUsuariContrasenyaDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);

// ---- Attribute columns -----------------------------------------------------------------------------------

int EsColumnaImportableSDE(const SE_COLUMN_DEF *columna);
int ConverteixColumnaACampSDE(uint16_t *n_mapades, int16_t columna, int32_t *tipus_columnes, SE_STREAM stream,
                              const SE_COLUMN_DEF *def, CAMP_BDXP *camp, uint32_t *text_mes_llarg);
int DescriuColumnesTaulaSDE(CAPA_SDE *capa, BDXP **taula, int16_t *posicio_forma, int32_t **tipus_columnes,
                            uint32_t *text_mes_llarg, int construeix);
int EscriuValorColumnaSDE(uint32_t camp, int32_t tipus, SE_STREAM stream, int16_t columna, const BDXP *taula,
                          char *registre, char *text, WCHAR *text_ample, int converteix_joc);
int DonaCampClauPrimariaSDE(CAPA_SDE *capa);
// The attribute table of one import: the layer's table (kept in TaulaAtributs), all of it or only the
// selected fields, with the shape's position and the column types of its fields. 0 ready, 1 failed.
int PreparaTaulaAtributsSDE(CAPA_SDE *capa, BDXP **atributs, BD_TAULA *taula, uint32_t n_camps,
                            const AccesACampBD4 *camps, int16_t *posicio_forma, int32_t **tipus_columnes,
                            uint32_t *text_mes_llarg);
// The growable arrays a shape's parts, subparts and points are read into (xy2 and extra optional).
int ReservaBuffersFormaSDE(int32_t parts, int32_t *cap_parts, int32_t subparts, int32_t *cap_subparts, int32_t punts,
                           int32_t *cap_punts, int32_t **off_parts, int32_t **off_subparts, SE_POINT **xy, double **x,
                           double **y, double **z, double **m, SE_POINT **xy2, double **extra);
int AmpliaBuffersFormaSDE(int32_t parts, int32_t pas_parts, int32_t *cap_parts, int32_t subparts, int32_t pas_subparts,
                          int32_t *cap_subparts, int32_t punts, int32_t punts2, int32_t pas_punts, int32_t *cap_punts,
                          int32_t *cap_punts2, int32_t **off_parts, int32_t **off_subparts, SE_POINT **xy, double **x,
                          double **y, double **z, double **m, SE_POINT **xy2, double **extra);
void AlliberaBuffersFormaSDE(int32_t **off_parts, int32_t **off_subparts, SE_POINT **xy, double **x, double **y,
                             double **z, double **m, SE_POINT **xy2, double **extra);
void SeparaCoordenadesXY(const SE_POINT *punts, double *x, double *y, int32_t n);

// ---- Queries ---------------------------------------------------------------------------------------------

// Executes a query of the layer on the stream, or counts its rows (with recompte): 1 executed, 0 failed,
// 2 nothing to ask (positive mode without a WHERE text: a caller that reads every row passes positiu 0).
int ConsultaRecompteSDE(CAPA_SDE *capa, const BDXP *taula, int16_t posicio_forma, int16_t *columna_forma,
                        SE_STREAM stream, const char *columna_unica, const SE_FILTER *filtre,
                        SELECCIO_REGISTRES *seleccio, BD_TAULA *taula_capa, int positiu, int32_t *recompte,
                        int *stream_executat);
int32_t DonaValorRecompteSDE(SE_STREAM stream);
// The distinct values of one field of the layer: 2 numbers (ascending), 1 texts (a table of row pointers into
// one block, freed as free(t[0]) then free(t)), 0 failure, 3 a path of more than one step.
int LlegeixValorsCampSDE(CAPA_SDE *capa, char ***textos, double **nombres, uint32_t *n, uint32_t *n_no_numerics,
                         uint32_t *amplada, uint8_t *decimals, BD_TAULA *taula, const AccesACampBD4 *acces);

// ---- Layer documentation ---------------------------------------------------------------------------------

int LlegeixRelCapaSDE(CAPA_SDE *capa);
int ObreCapaSDE(const char *rel, HWND dialeg, uint32_t control, CAPA_SDE *capa);
// Writes the REL of the layer named by NomRel, replacing any there. 0 written, 1 failed (reported).
int EscriuRelCapaSDE(CAPA_SDE *capa);
int ComprovaRelCapaSDE(const char *rel);
int DescriuCapaSDE(CAPA_SDE *capa, int *es_3d, char *sistema_referencia);
int DeterminaTipusCapaSDE(CAPA_SDE *capa);
int DonaSistemaReferenciaCapaSDE(CAPA_SDE *capa, char *sistema_referencia);
int DonaEnvolupantServidorSDE(CAPA_SDE *capa, double *ambit);
int DonaEnvolupantCapaSDE(CAPA_SDE *capa, ENVOLUPANT *env);
int DonaCampsCapaSDE(CAPA_SDE *capa, char ***noms, uint16_t *n, BDXP **taula);
void AlliberaNomsCampsSDE(char ***noms, uint16_t *n);
const char *DonaExtensioCapaSDEDeREL(const char *rel, const char *contrasenya);
int DonaTaulaCapaSDE(CAPA_SDE *capa, BDXP **taula);
// Writes the REL of a layer imported from ArcSDE (kind 0 points, 1 arcs, 2 polygons) beside the context's
// NomFitxerSortida; the record takes the table (*taula becomes null). 1 done, 0 failed.
int DocumentaCapaImportadaSDE(CAPA_SDE *capa, const char *sistema_referencia, BDXP **taula, int tipus,
                              const char *fitxer_arcs);

// ---- Imports ---------------------------------------------------------------------------------------------

// Imports a layer of point shapes as the point file NomFitxerSortida (".pnt" added when it lacks it) with its
// "T.dbf" and "T.rel": 0 imported, 1 failed (the old layer left whole), 2 nothing imported.
int ImportaPuntsSDE(CAPA_SDE *capa, int es_3d, const char *sistema_referencia, const ENVOLUPANT *finestra,
                    int nomes_estructura, int mante_amplada_id, int pregunta, const SE_FILTER *filtre,
                    SELECCIO_REGISTRES *seleccio, BD_TAULA *taula, uint32_t n_camps, const AccesACampBD4 *camps);

struct CAPACITAT_VECTOR_ESTRUCTURAT;

// Counts the features, arcs and polygons that the request's passes read (unless estimated or structure-only)
// and gives the sizing figures: the tables' capacities, growth step, presizing flags and progress step. The
// caller sets features and arcs to 0 and polygons to 1 (polygon layer) or 0. 0 counted, 2 the layer is empty,
// 1 failed (reported; a failing fetch is a failure, not the end of the rows).
int CompteFormesSDE(int nomes_estructura, SE_STREAM stream, CAPA_SDE *capa, int poligons, const ENVOLUPANT *finestra,
                    const SE_FILTER *filtre, SELECCIO_REGISTRES *seleccio, BD_TAULA *taula, const BDXP *atributs,
                    int16_t posicio_forma, int16_t *columna_forma, uint32_t *pas_creixement, uint32_t *n_poligons,
                    uint32_t *n_arcs, uint8_t *predimensiona_pol, uint8_t *predimensiona_arc, uint32_t *pas_progres,
                    int *mode_estimat, uint32_t *n_elements, CAPACITAT_VECTOR_ESTRUCTURAT *capacitat);
// Imports a layer of lines (poligons 0: ".arc" with its nodes and "A.dbf") or of areas (".pol" with its arcs,
// nodes, "P.dbf" and, with copia_id, a copy of ID_GRAFIC as its last field), each line piece or ring an arc of
// its own. 0 imported, 1 failed (the old layer left whole), 2 nothing imported (the files are written).
int ImportaLiniesPoligonsSDE(CAPA_SDE *capa, int es_3d, int poligons, const char *sistema_referencia, int copia_id,
                             const ENVOLUPANT *finestra, int nomes_estructura, int mante_amplada, int pregunta,
                             const SE_FILTER *filtre, SELECCIO_REGISTRES *seleccio, BD_TAULA *taula, uint32_t n_camps,
                             const AccesACampBD4 *camps);

// ---- Filter shapes from the program's files ----------------------------------------------------------------

// Fills the shape from a point (".pnt"), arc (".arc"), polygon (".pol"), IDRISI vector (".vec") or raster
// (".img") file: its points and part offsets (one per arc or ring) in global memory that the caller frees
// (AlliberaMemoriaGlobal) once the shape is no longer used. 1 done, 0 failed (reported; an empty file or a path without extension silently).
int FormaSDEDesDeFitxer(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                        SE_POINT **punts);
int FormaSDEDesDePunts(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                       SE_POINT **punts);
int FormaSDEDesDArcs(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                     SE_POINT **punts);
int FormaSDEDesDePoligons(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                          SE_POINT **punts);
// Every line of an IDRISI vector file a ring of one polygon shape.
int FormaSDEDesDeVec(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                     SE_POINT **punts);
// The polygons of a raster's cells (vectorised into a temporary layer "MRC" + 4 digits + ".pol" beside it,
// which is gone after the call) as one polygon shape.
int FormaSDEDesDeRaster(const char *fitxer, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **parts,
                        SE_POINT **punts);

// ---- The import driver -----------------------------------------------------------------------------------

struct SELECCIO_OBJECTES;
struct OPCIONS_ESTRUCTURACIO;

// Flags of ImportaCapaSDE.
#define IMPORTA_SDE_NOMES_ESTRUCTURA 0x01       // files, tables and documentation without any feature
#define IMPORTA_SDE_AMPLADA_FIXA 0x02           // the identifier field keeps its width
#define IMPORTA_SDE_PREGUNTA 0x04               // ask before overwriting an existing layer
#define IMPORTA_SDE_ESTRUCTURA 0x08             // imported into a temporary folder, then structured into the name
#define IMPORTA_SDE_PREGUNTA_SOBREESCRIURE 0x10 // with 0x08: ask before replacing the output, deleted first
#define IMPORTA_SDE_RESERVAT 0x20               // handed on, acted on by nothing

// Imports the vector layer of the context into NomFitxerSortida (a new temporary folder "SDETop" when blank),
// restricted by the window, or by the shapes of a file of the program's own (a selection of it for a polygon
// file with a selection), and by the table's record selection. 0 imported, 1 failed (reported), 2 nothing
// imported, 4 a raster column.
int ImportaCapaSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, const char *fitxer_seleccio,
                   SELECCIO_OBJECTES *seleccio, BD_TAULA *taula, uint32_t n_camps, const AccesACampBD4 *camps,
                   const OPCIONS_ESTRUCTURACIO *opcions, uint32_t flags);
int ImportaCapaSDEFinestra(CAPA_SDE *capa, const ENVOLUPANT *finestra, int nomes_estructura,
                           const char *fitxer_seleccio, SELECCIO_OBJECTES *seleccio, BD_TAULA *taula);
int ImportaCapaVectorialSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, int es_3d, const char *sistema_referencia,
                            int copia_id, int nomes_estructura, int mante_amplada, int pregunta,
                            const char *fitxer_seleccio, SELECCIO_OBJECTES *seleccio, BD_TAULA *taula,
                            uint32_t n_camps, const AccesACampBD4 *camps, int reservat);
bool PreparaFitxerSortidaSDE(CAPA_SDE *capa, const char *extensio);
int CopiaResultatImportacioSDE(int resultat, CAPA_SDE *capa, const OPCIONS_ESTRUCTURACIO *opcions,
                               const char *sortida, const char *extensio);
int EstructuraResultatSDE(CAPA_SDE *capa, const OPCIONS_ESTRUCTURACIO *opcions, const char *sortida,
                          const char *extensio);
int EsborraFitxersSortidaSDE(CAPA_SDE *capa);
void EsborraRelTemporalSDE(CAPA_SDE *capa);

// ---- Raster columns --------------------------------------------------------------------------------------

struct COLUMNA_RASTER_LLISTA_SDE {
    char Taula[227];
    char ColumnaRaster[33];
    int32_t IdColumnaRaster;
    SE_RASCOLINFO InfoColumnaRaster;
    char DescripcioColumna[65];
    int32_t IdRaster;
    SE_RASTERINFO InfoRaster;
    int32_t NRasters;
    int32_t CapacitatRasters;
    RASTER_LLISTA_SDE *Rasters;
};

void AlliberaRasterLlistaSDE(RASTER_LLISTA_SDE *raster);
void AlliberaColumnaRasterLlistaSDE(COLUMNA_RASTER_LLISTA_SDE *columna);
int DonaTipusDadaPixelSDE(int32_t tipus_pixel, uint8_t *tipus_dada, uint8_t *bytes_cella);
struct TIPUS_DADA;
int DonaFilaTipusDadaPixelSDE(const TIPUS_DADA **fila, int32_t tipus_pixel);
int DonaCodiEPSGRasterSDE(CAPA_SDE *capa);
char *DonaSistemaReferenciaRasterSDE(CAPA_SDE *capa, char *text);
int DonaAmbitRasterSDE(const CAPA_SDE *capa, int32_t banda, ENVOLUPANT *env);
int CercaColumnaRasterSDE(CAPA_SDE *capa, const char *taula, char *columna, int32_t *id_columna,
                          SE_RASCOLINFO *info);
int OmpleBandaSDE(SE_RASBANDINFO origen, BANDA_SDE *banda);
int LlegeixRasterSDE(CAPA_SDE *capa);
int ConnectaCapaRasterSDE(CAPA_SDE *capa);
char *DonaNomFitxerTessellaSDE(char *cami, const char *carpeta, const char *prefix, const char *nom, int32_t raster,
                               int32_t banda, int32_t nivell, int32_t columna, int32_t fila, const char *extensio);
int LlegeixColumnesRasterSDE(CAPA_SDE *capa, COLUMNA_RASTER_LLISTA_SDE *columna);
// The SQL that lists the rasters of a raster column's table: the table's name quoted part by part, so that
// no name can change what the statement does.
std::string ConsultaRastersColumnaSDE(const char *taula);

// ---- Raster import ---------------------------------------------------------------------------------------

// Imports the raster IdRaster of the context's raster column, at level NivellPiramide, as one ".img" per band
// named NomFitxerSortida's stem + "_" + band index, each with its REL, and the joint REL stem + "I.rel";
// limited to the tiles of a window, or to the tile under a point, and to the listed bands (0-based; a count
// of 0 or less: every band). Cells the server marks invalid get a NODATA value. The files take their names
// only when the whole import has succeeded. 0 imported, 1 failed (reported).
int ImportaRasterSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, const PUNT_2D *punt, const int32_t *bandes,
                     int32_t n_bandes);
