// The parameter file "Talvera.par": the record of the user's settings, its defaults, its reading from the
// main file with the corporate configuration's group and user files laid over it, single-key reads and
// writes that honour the same layering, and the list of "RERIZ_" temporary folders.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// The name of the parameter file and its first section.
#define NOM_FITXER_PARAMETRES "Talvera.par"
#define SECCIO_PARAMETRES "Talvera"

// Parts of LlegeixParametresAplicacio.
#define PARAMETRES_TOTS 0
#define PARAMETRES_DARRER_BAT 1
#define PARAMETRES_CARPETES_DADES 2
#define PARAMETRES_DARRER_PS 3

// Size of each data-folder slot and of the heap texts of the directory fields.
#define MIDA_CAMI_PARAMETRES 260

// A colour of the record that holds no colour.
#define COLOR_PARAMETRE_CAP 0xFFFFFFFFu

// Memory-management modes of the raster formats and vector kinds (the raster and vector modules read
// them). Raster formats, in order: IMG, RGB24, JPEG, JPEG2000, BMP, SID, ECW, then three more.
#define N_FORMATS_MEMORIA_RASTER 10
#define N_TIPUS_MEMORIA_VECTOR 2
#define N_MODES_MEMORIA_ALTRES 2
extern int32_t ModesMemoriaFormatsRaster[N_FORMATS_MEMORIA_RASTER];
extern int32_t ModesMemoriaTipusVector[N_TIPUS_MEMORIA_VECTOR];
extern int32_t ModesMemoriaAltres[N_MODES_MEMORIA_ALTRES];

// Bits of InfoConsultaLocalitz and InfoConsultaLocalitzBD.
#define INFO_CONSULTA_NOM_FITXER 0x01
#define INFO_CONSULTA_TITOL 0x02
#define INFO_CONSULTA_TIPUS_FITXER 0x04
#define INFO_CONSULTA_VISUALITZACIO 0x08
#define INFO_CONSULTA_POSICIO_XY 0x10
#define INFO_CONSULTA_LONGITUD_ARCS 0x20
#define INFO_CONSULTA_PERI_AREA_POLIGS 0x40
#define INFO_CONSULTA_ALTRES_GEOM_TOPOL 0x80
#define INFO_CONSULTA_BD_INFO 0x01
#define INFO_CONSULTA_BD_ALFANUMERICA 0x02

// The user's settings. Fields filled by a key bear the key's name. The record owns ImgDir,
// SegonDirectoriMapes, the data folders, PalDir, SimbolDir, PatroDir, PlantillaDir and the WMS requests;
// DirectoriMapes and the memory tables point at storage of the library.
// The organisation of [ORGANISME] is not held yet: it needs the metadata records.
struct PARAMETRES_APLICACIO {
    uint32_t MaxIni;
    uint32_t ColorFonsInit;
    char *ImgDir;
    char *DirectoriMapes; // shared by every record
    char *SegonDirectoriMapes;
    uint32_t NCarpetesDades;
    char **CarpetesDades;     // entries point into BlocCarpetesDades, 260 bytes each
    char *BlocCarpetesDades;
    char PaginaHTM_AlternativaPresentacio[512];
    char *PalDir;
    int16_t PalExt;
    char *SimbolDir;
    char *PatroDir;
    char *PlantillaDir;
    uint8_t TipusPlantillaUsuari; // 1 horizontal, 2 vertical (neither found), 3 found, 4 not read yet
    uint8_t Reservat15;
    char PlantillaUsuari[260];
    char PlantillaVerticUsuari[260];
    char PlantillaHoritzUsuari[260];
    uint32_t DigitsDecimals;
    uint32_t DigitsDecimalsLonLat;
    uint32_t DigitsDecimalsConsultEstad;
    uint32_t MostrarCoordenades; // 8 or 0
    int16_t XCaixaCoord;
    int16_t YCaixaCoord;
    int16_t AmpleCaixaCoord;
    uint8_t MostrarCoordMapa;
    uint8_t MostrarCoordLonLat;
    uint8_t FormatLonLatGMS;
    uint32_t OrdreMostrarCoordLongLat;
    uint32_t MostrarLlegenda; // 8 or 0
    uint32_t MostrarBarraZoom; // 8 or 0
    int16_t XBarraZoom;
    int16_t YBarraZoom;
    uint8_t MostrarBarraBotons;
    uint8_t MostrarIndColLleg;
    uint8_t RadiPnt;
    uint8_t MostrarIndEnllacCat;
    int32_t PolTransparent; // -1 transparent, 1 not
    uint8_t UsarUltimColorPaletaComFlagValue;
    uint8_t RadiObjectesSenseAtribut;
    float GruixObjectesSenseAtribut;
    uint32_t ColorObjectesSenseAtribut;
    uint8_t MantenirSeriesCartografiquesEnQXM;
    uint8_t PreInfoBox;
    int32_t MidaCaixaConLoc[4]; // left, top, right, bottom
    uint32_t ColorSeleccio;     // the complement of the colour of the file
    uint8_t RedibuixaDespresDeConsultaLocalit;
    uint8_t RedibAutomPrevisImpr;
    uint8_t InfoConsultaLocalitz;
    uint8_t InfoConsultaLocalitzBD;
    uint8_t ComMostrarEnllacosTrencatsPerNODATA;
    uint8_t GestZoom; // 0 the program's own, 1 Windows
    uint8_t GestZoomInicial;
    uint8_t AvisaErrorRed;
    uint8_t IgnorarCanvisAtributsHoraDataMida;
    uint32_t InformaRecarregaFitxersModif;
    uint32_t JocCaracTXTPerDefecte;
    uint32_t JocCaracDBFPerDefecte;
    uint8_t MarcaObjecteCopiat;
    uint8_t DefineixForatCreaPoligonOPregunta;
    int32_t PosicioDimensioLlegenda[4];
    uint8_t IgnorarMostrarLlegenda;
    uint32_t NPassosEntreCopiesEnDigit;
    uint8_t CopiesEnDigitalitzar;
    uint8_t MostrarBarraEinesDigit;
    uint8_t F3Continu;
    uint32_t Reservat73[3];
    uint32_t ColorVertexFinal_F3Continu;
    uint32_t ColorVertexIntermedi_F3Continu;
    uint32_t ColorVertexNou_F3Continu;
    uint8_t Radi_F3Continu;
    uint8_t Gruix_F3Continu;
    uint8_t BarraBotonsEspecial;
    uint8_t ConfirmacioSortirTalvera;
    uint32_t MinutsCicleTestDirector;
    uint32_t EscalaApagaObjectesSeleccionats;
    char BD_Documental[260];
    uint8_t TestIdGr;
    uint8_t ImprLlegMostraCapesNoVisib;
    uint32_t CaixaModernaTriaImpressora;
    float ExageraRadi_i_Gruix;
    uint8_t UsarTaulaUnica;
    uint8_t RefSystemConegut;
    char RefSystem[80];
    char RefUnits[66];
    uint8_t RefSystemScreenConegut;
    char RefSystemScreen[80];
    char RefUnitsScreen[66];
    uint8_t TransformacioGeometriaAlVol;
    uint8_t UsarTransDatumEnCompararSRH;
    double ConversorLong;
    char UnitLong[66];
    double ConversorArea;
    char UnitArea[66];
    uint8_t MantenirVistaActualEnObrirNovaCapa;
    uint8_t CentraSeleccio;
    double PercentPantallaSeleccio;
    uint32_t ModeZoom; // key "ModeGestioZoom" 0, 1, 2 gives 1, 2, 0
    uint32_t BarraEstatVisible;
    uint32_t MostrarBarresFinestraPintar;
    uint8_t PercentPantallaNOCentratGPS;
    double RadiSeguimentGPS;
    uint8_t TipusUnitatsRadiSeguimentGPS;
    float TempsArrossegamentDinamicSegons;
    uint8_t ActivaArrossegamentDinamicDurantDigitalitzacio;
    double X_mm_Pantalla;
    double Y_mm_Pantalla;
    uint32_t MaxVertexsPantalla;
    uint32_t MaxVertexsImpressora;
    uint32_t N_Objectes_PntNod_EvitaNoRespon;
    uint32_t N_Objectes_ArcPol_EvitaNoRespon;
    int32_t N_PntNod_SenseAturarRedib_x_clic;
    int32_t N_ArcPol_SenseAturarRedib_x_clic;
    uint8_t DibuixaObjectesComplexos;
    uint8_t GenerarImpressioAOrdinadorAbansDEnviarAImpressora;
    uint8_t ImprimirRastersEnPaquetsPetits;
    uint32_t Reservat125[5];
    uint32_t MaxNVistesWMSSalvades;
    uint8_t WMS_Tessellat;
    uint8_t UsaIEPerPeticionsOGC;
    char InternetUserAgent[512];
    int32_t *ModesMemoriaRaster;
    int32_t *ModesMemoriaVector;
    int32_t *ModesMemoriaAltres;
    int16_t TempsEsperaRespostaECWP;
    char LastBatName[260];
    char LastPSName[260];
    char AdrecaElectronicaSuport[260];
    char AdrecaElectronicaContacte[260];
    char URLWebTalvera[260];
    char URLWebZEP[260];
    char URLBaseDescarreguesRecursos[260];
    char URLBaseWebAjuda[260];
    char URLBaseRecursosKestoPlus[260];
    char URLBaseOGCQX[260];
    int16_t TempsEsperaRespostaXarxa;
    int16_t MaxReintents_1_Xarxa;
    int16_t MaxReintents_2_Xarxa;
    uint8_t CampsAmbMesuresEllipsoidals;
    uint32_t VersioEnCrearREL; // 4, 1, or 3 for "4+DOC"
    uint32_t EstilLlinatge;
    uint8_t ObrirResultatKVTaTalvera;
    uint8_t ObligatorietatNegreta;
    int32_t TipusObligatorietat;
    char PlantillaObligatoriUsu[260];
    char IdiomaMostrar[4];
    uint8_t DesarProcesEdicioMD;
    uint32_t ColorFons;
    uint32_t ColorVores;
    uint32_t MidaSituacioHTML;
    uint32_t NPeticionsCapaWMS;
    char **PeticionsCapaWMS;
    uint8_t UsarProgramaRegistrat;
    uint8_t RefrescLlistaCapesSDO;
};

// The process's record: zero until a program initialises and reads it.
extern PARAMETRES_APLICACIO ParametresAplicacio;

// 1 done, 0 out of memory (message 264).
int InicialitzaParametresAplicacio(PARAMETRES_APLICACIO *p);
void AlliberaParametresAplicacio(PARAMETRES_APLICACIO *p);
// 0 done, 1 out of memory (message 264; the destination then owns nothing).
int CopiaParametresAplicacio(const PARAMETRES_APLICACIO *origen, PARAMETRES_APLICACIO *desti);

// The reference-system catalogue that the settings' systems are looked up in: whether it builds the system an
// identifier names, and the units of that system (at most size - 1 characters, empty for none). It stands
// above this layer: LlegeixParametresAplicacio (refsys/parametres_sr.h) reads with the catalogue itself.
struct FUNCIONS_SISTEMES_PARAMETRES {
    bool (*EsSistemaReferenciaConegut)(const char *identificador);
    void (*DonaUnitatsSistemaReferencia)(char *unitats, size_t mida, const char *identificador);
};
// Reads a part from the main file (null: the one EstableixFitxerParametres finds), then from the group's
// and the user's files of the corporate configuration, with the catalogue given (never null). 1 done, 0
// failed.
int LlegeixParametresAplicacioAmbCataleg(const char *fitxer, PARAMETRES_APLICACIO *p, int part, int mantenir_color_fons,
                                         int32_t programa, const FUNCIONS_SISTEMES_PARAMETRES *cataleg);
// Every key of one file; 0 done, 1 no file or no memory.
int LlegeixParametresAplicacioDeFitxerAmbCataleg(PARAMETRES_APLICACIO *p, const char *fitxer, int mantenir_color_fons,
                                                 int32_t programa, const FUNCIONS_SISTEMES_PARAMETRES *cataleg);
int LlegeixDarrerFitxerBat(PARAMETRES_APLICACIO *p, const char *fitxer);
int LlegeixDarrerFitxerPS(PARAMETRES_APLICACIO *p, const char *fitxer);
// Adds the data folders of a file to the list; 0 done, 1 out of memory.
int LlegeixCarpetesDades(PARAMETRES_APLICACIO *p, const char *fitxer);
// The folder a directory key names (target of 260 bytes); returns the target.
char *ResolDirectoriParametre(const char *fitxer, char *desti, const char *valor, uint16_t id_nom_defecte);
int EsCarpetaDadesRepetida(const PARAMETRES_APLICACIO *p, uint32_t index);

// Results of the corporate configuration.
#define CORPORATIU_NO 0            // no corporate configuration
#define CORPORATIU_GRUP_I_USUARI 1 // group's and user's files
#define CORPORATIU_NOMES_PRINCIPAL 2
#define CORPORATIU_NOMES_USUARI 3
#define CORPORATIU_NOMES_GRUP 4
#define CORPORATIU_ERROR 5

// Output buffers: 260 bytes each, the user name 51.
#define MIDA_NOM_USUARI_CORPORATIU 51
int LlegeixConfiguracioCorporativa(const char *fitxer, char *fitxer_grup, char *fitxer_usuari, char *usuari,
                                   char *taula, char *queixa, char *info, char *registre, uint8_t mostra);
// 1 group found (heap text in *grup), 2 user not listed, 3 user without group, 5 failure.
int CercaGrupUsuariCorporatiu(const char *usuari, const char *taula, char **grup);
// The lookup that the corporate configuration uses: null for CercaGrupUsuariCorporatiu.
typedef int (*FUNCIO_CERCA_GRUP_USUARI)(const char *usuari, const char *taula, char **grup);
extern FUNCIO_CERCA_GRUP_USUARI GanxoCercaGrupUsuari;
// The search of the corporate table, which the tables hand down at start-up (EnllacaCapes); until then a
// corporate table cannot be searched (message 9316, result 5).
void EstableixCercaUsuariTaulaDBF(FUNCIO_CERCA_GRUP_USUARI cerca);

DWORD LlegeixCadenaINICorporativa(const char *seccio, const char *clau, const char *per_defecte, char *buffer,
                                  DWORD mida, const char *fitxer, uint8_t mostra);
int32_t LlegeixEnterRangINICorporativa(const char *fitxer, const char *seccio, const char *clau, int32_t minim,
                                       int32_t maxim, int32_t per_defecte, uint8_t mostra);
double LlegeixDoubleRangINICorporativa(const char *fitxer, const char *seccio, const char *clau, double minim,
                                       double maxim, double per_defecte, uint8_t mostra);
// What EscriuCadenaINI returns, or 0 when the write is refused.
int EscriuCadenaINICorporativa(const char *seccio, const char *clau, const char *valor, const char *fitxer,
                               uint8_t mostra);

// The "RERIZ_" folders of the temporary folder: entries of at most 19 characters.
#define MIDA_ENTRADA_RERIZ 20
// 0 done, 1 out of memory (message 264).
int IniciaLlistaRERIZ(uint32_t capacitat);
int AfegeixCarpetaRERIZ(const char *primer, const char *segon);
// "/ESBORRA_$RERIZ_=" and the tails separated by ","; "" for an empty list. 0 done, 1 when entries were
// left out for want of room.
int DonaParametreEsborraRERIZ(char *sortida, size_t mida);
// 0 removed or absent, -1 not removed or a tail that is not a plain name.
int EsborraCarpetaRERIZ(const char *cua);
void EsborraCarpetesRERIZ(void);
void AlliberaLlistaRERIZ(void);
int EsFitxerRERIZ(const char *cami);

// Keeps a heap copy of the text (the previous one is released) and returns it.
char *GuardaCopiaText(const char *text);
