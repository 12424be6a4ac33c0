// The DBF table engine: the table descriptor (BDXP) and its field records (CAMP_BDXP), the DBF file
// format in its classical (version 3) and extended (version 0x90) forms, the reading and writing of whole
// headers, the opening and closing of a table's file, and the REL descriptions and old links of fields.
//
// Layout of a DBF file: a 32-byte header; one 32-byte descriptor per field; the terminator 0x0D; in the
// extended form the long field names back to back; the records from the header length on, each of the
// record length, byte 0 the record flag. Integers are little-endian. The extended form lifts three limits
// of the classical one: more than 255 fields, 'C' fields wider than 254 bytes (width at descriptor bytes
// 21-24), and long field names (offset at 25-28, length at 29); header and record lengths then take 32
// bits (high words at header bytes 30-31 and 12-13).
#pragma once

#include <cstdint>
#include <cstdio>

#include <windows.h>

#include "geometry/estadist.h"
#include "dbf/qualitat_parametres.h"
#include "dbf/text4ll.h"
#include "general/canvifit.h"

struct FITXER_MEMORIA; // general/fitxmem.h

struct BD_TAULA;

// Sizes.
#define MIDA_NOM_CAMP_BDXP 129        // name, up to 128 bytes
#define MIDA_NOM_CAMP_CLASSIC 11      // classical name, up to 10 bytes
#define MIDA_DESCRIPCIO_CAMP_BDXP 2148
#define N_DESCRIPCIONS_CAMP 4
#define MIDA_UNITATS_CAMP 66
#define MIDA_CERTIFICAT_BDXP 160
#define MAX_LONG_NOM_CAMP 128
#define MAX_LONG_NOM_CAMP_CLASSIC 10
#define MAX_AMPLADA_C_CLASSIC 254
#define MAX_CAMPS_DBF_CLASSIC 255

// Version bytes.
#define VERSIO_DBF_CLASSIC 3
#define VERSIO_DBF_ESTESA 0x90

// Access modes of a table's file.
#define MODE_ACCES_FLUX 0
#define MODE_ACCES_MEMORIA 1

// Field kinds ("visible").
#define CAMP_AMAGAT 0
#define CAMP_VISIBLE 1
#define CAMP_AMB_FITXER_ASSOCIAT 2 // old REL1 link to an associated file of sub-fields
#define CAMP_AMB_TAULES_ASSOCIADES 3
#define CAMP_VISIBLE_4 4

// Variable treatments.
#define TRACTAMENT_VARIABLE_NO_DEFINIT 0
#define TRACTAMENT_VARIABLE_CATEGORIC 1
#define TRACTAMENT_VARIABLE_ORDINAL 2
#define TRACTAMENT_VARIABLE_QC 3

// The undefined value of numeric cells and keys.
#define VALOR_DBF_INDEFINIT 2.9e301

struct CAMP_BDXP {
    char NomCamp[MIDA_NOM_CAMP_BDXP];
    char NomCampClassic[MIDA_NOM_CAMP_CLASSIC]; // the name written in the descriptor
    char tipus;                                 // 'C', 'N', 'D', 'L' (others carried)
    uint8_t decimals;
    uint32_t BytesPerCamp;    // width
    uint32_t BytesAcumulats;  // offset inside the record; the first field has 1
    TEXT_4_LLENGUES separador;
    char DescripcioCamp[N_DESCRIPCIONS_CAMP][MIDA_DESCRIPCIO_CAMP_BDXP];
    char *DefinicioURL; // heap ("URIDef"), or null
    uint8_t visible;
    uint8_t simbolitzable;
    int32_t CampDescHipervincle; // -1 none
    uint32_t EsHipervincle, EsContingutIncrustat, EsExpressio;
    uint8_t NivellJerarquic;
    // Old REL1 link (visible 2).
    char *NomFitxerAssociat;
    FILE *FitxerAssociat;
    ESTAT_FITXER EstatFitxerAssociat;
    char TextFitxerAssociat[160];
    int32_t CampPropietariAssociat; // -1: this field owns the associated file; else the owner field
    uint32_t NRegistresAssociat;
    uint32_t BytesPerRegistreAssociat;
    uint32_t NSubCamps;
    CAMP_BDXP *SubCamp; // global memory
    uint32_t OffsetPrimerRegistreAssociat;
    uint32_t CampClauAssociat; // index of the AssociatRel sub-field
    void *IndexValors;         // sorted key index, global memory
    uint8_t PucFerCercaBinariaAssociat;
    uint8_t CharSetAssociat;
    // Associated tables (visible 3).
    uint32_t NTaulesAssociades;
    BD_TAULA *TaulesAssociades;
    uint8_t TractamentVariable;
    char unitats[MIDA_UNITATS_CAMP];
    uint8_t MostrarUnitats;
    uint8_t MarcaUnitats; // units taken from another REL's field (not written back); 0 the field's own
    char DefinicioNoData[MIDA_UNITATS_CAMP];
    PARAMETRES_QUALITAT qualitat;
    uint8_t AmpleDesitjat;
    uint8_t AmpleDesitjatOriginal;
    uint8_t reserved_1[4];  // descriptor bytes 12-15
    uint8_t reserved_2[13]; // descriptor bytes 18-30
    uint8_t MDX_camp;       // descriptor byte 31
    uint8_t TipusCampGeoTopo;
    uint8_t color;
    RESUM_ESTADISTIC estadistics;
    char TaulaOrigen[MAX_PATH];
};

// Entries of the value index of an associated key field.
struct INDEX_VALOR_TEXT {
    char *valor;
    uint32_t registre;
};
struct INDEX_VALOR_NUMERIC {
    double valor;
    uint32_t registre;
};

struct BDXP {
    char NomFitxer[MAX_PATH];
    uint32_t EsTaulaTemporal;
    ESTAT_FITXER EstatFitxer; // its found byte is the "reliable data" mark
    char certificat[MIDA_CERTIFICAT_BDXP];
    FILE *pfBD;
    FITXER_MEMORIA *pfmBD;
    uint32_t ModeAcces;
    uint8_t CharSet; // header byte 29
    uint8_t EsUTF8;  // UTF-8 taken from a ".cpg" file
    char ModeLectura[4];
    uint32_t nRegistres;
    uint32_t BytesPerRegistre;
    uint32_t ncamps;
    CAMP_BDXP *Camp;
    uint32_t OffsetPrimerRegistre;
    uint32_t IdGrafic;  // ncamps: none
    int32_t IdEntitat;  // -1: none
    uint16_t any;
    uint8_t mes, dia;
    uint8_t versio;
    uint8_t reserved_1[2];
    uint8_t transaction_flag, encryption_flag;
    uint8_t dbf_on_a_LAN[12];
    uint8_t MDX_flag;
    uint8_t reserved_2[2];
    int32_t CampQueTeFitxerObert; // -1: none
    uint32_t CampRelacional;      // ncamps: none
    void *ValorsRelacionals;      // global memory, or null
    uint8_t PucFerCercaBinaria;
};

// Process-wide settings of the table engine (0 at start).
extern int ModeAvisosBD;             // 1 interactive; 2 files changed on disk accepted silently
extern int JocCaracTaulesSenseMarca; // code page of tables without a code-page mark (0: not converted)
extern int JocCaracVisualitzacio;    // 850: the text getters convert from code page 850 when asked
extern int TreuBlancsInicialsCamps;  // bit 0: the column reader removes leading blanks
// The code page of a table's language-driver byte, JocCaracTaulesSenseMarca for an unmarked table; the same for
// a table record.
int DonaJocCaracDeByteDBF(uint8_t driver);
int DonaJocCaracBDXP(const BDXP *bd_xp);

// ---- Field records and descriptors -----------------------------------------------------------------------

void InicialitzaCampBDXP(CAMP_BDXP *camp);
CAMP_BDXP *ReservaCampsBDXP(uint32_t n);
BDXP *ReservaBDXP(uint32_t n);
BDXP *CreaBDXP(uint32_t n);
bool OmpleCampBDXP(CAMP_BDXP *camp, const char *nom, const char *descripcio, char tipus, uint32_t amplada,
                   uint8_t decimals, uint8_t visible);
int CanviaNCampsBDXP(BDXP *bd_xp, uint32_t n);
int EsborraCampBDXP(BDXP *bd_xp, uint32_t i);
void AlliberaExtresCampBDXP(CAMP_BDXP *camp);
void AlliberaCampBDXP(CAMP_BDXP *camp);

// Queries; owner -1 is the table's own fields, owner i the sub-fields of field i's associated file.
int32_t CercaIndexCamp(const BDXP *bd_xp, int32_t propietari, const char *nom);
CAMP_BDXP *DonaDescriptorCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
uint32_t DonaAmpladaCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
char DonaTipusCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
uint8_t DonaDecimalsCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
uint32_t DonaOffsetCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
uint32_t DonaAmpladaMaximaCampsBDXP(const BDXP *bd_xp, int32_t propietari);
uint32_t DonaEsEnllacCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
uint32_t DonaEsIncrustatCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
uint32_t DonaEsExpressioCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
char *DonaNomCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i, int converteix);
char *DonaNomClassicCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i, int converteix);
char *DonaDescripcioCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i, int converteix, int llengua);
char *DonaDescripcioONomCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i, int converteix, int llengua);
char *DonaURIDefCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i);
bool EsTipusCampDBF(char tipus);
char *DonaNomFitxerTaulaOAssociat(char *out, const BDXP *bd_xp, int32_t camp);
int32_t CercaCampGeoTopo(const BDXP *bd_xp, uint8_t codi);
int TeNomsLlargsBDXP(const BDXP *bd_xp);

// Copy, compare, release.
int CopiaBDXP(BDXP *desti, const BDXP *origen);
// The field's bytes with every owned member (texts, associated tables and files, quality, index) left
// empty, so that nothing is shared with the source.
void CopiaBytesCampBDXP(CAMP_BDXP *desti, const CAMP_BDXP *origen);
int CopiaCampBDXP(CAMP_BDXP *desti, const CAMP_BDXP *origen);
#define COMPARA_BDXP_ESTRUCTURA 1
#define COMPARA_BDXP_ESTRUCTURA_LAXA 2
#define COMPARA_BDXP_MOSTRA 8
int ComparaBDXP(const BDXP *a, const BDXP *b, int flags);
int ComparaCampBDXP(const CAMP_BDXP *a, const CAMP_BDXP *b, int flags);
void AlliberaCampsBDXP(BDXP *bd_xp);
void AlliberaBDXP(BDXP *bd_xp);
void DestrueixBDXP(BDXP *bd_xp);
void TancaIAlliberaBDXP(BDXP *bd_xp);

// Widths and names.
int FesNomCampUnic(CAMP_BDXP *camp, BDXP *bd_xp, int nomes_noms, int limit);
uint8_t CalculaAmpladaVisualitzacioCamp(const CAMP_BDXP *camp);
uint32_t CalculaAmpladaCampNumeric(double minim, double maxim, uint8_t *decimals);
int NombreXifresEnter(uint32_t n);
int NombreXifresEnter64(uint64_t n);
int NombreXifresMaxim(int32_t a, int32_t b);
void LlegeixTipusGeoTopoREL(BDXP *bd_xp);
void AvisaCamps3DPoligons(const char *nom_fitxer);
int TractamentVariablePerDefecte(char tipus);

// ---- The file format ---------------------------------------------------------------------------------------

BDXP *LlegeixCapcaleraBDXP(const char *nom_fitxer, int amb_rel);
BDXP *LlegeixBDXPAmbREL(const char *nom_fitxer);
void PreparaCapcaleraBDXP(BDXP *bd_xp);
int EscriuCapcaleraDBF(BDXP *bd_xp, int crea, int avisa);
int CreaDBFDeBDXP(BDXP *bd_xp, const char *nom_fitxer, int avisa);

int DesaNRegistresBDXP(BDXP *bd_xp);
bool DesaBytesPerRegistreBDXP(BDXP *bd_xp);
bool DesaDataActualitzacioBDXP(BDXP *bd_xp);

uint32_t LlegeixNRegistresDBF(const char *nom_fitxer);
uint32_t LlegeixBytesPerRegistreDBF(const char *nom_fitxer);
uint8_t LlegeixLanguageDriverDBF(FILE *f, const char *nom_fitxer);
uint8_t LlegeixLanguageDriverDBFMemoria(FITXER_MEMORIA *fm, const char *nom_fitxer);
uint8_t LlegeixLanguageDriverFitxerDBF(const char *nom_fitxer, int avisa);
// The ".cpg" rule: 0xFF for UTF-8, 88 for ISO-8859-1, else 0.
uint8_t DonaLanguageDriverDeCPG(const char *nom_fitxer_dbf);
// The program's default DBF code-page byte: 88 when DBF files default to Windows-1252, else 20.
uint8_t DonaLanguageDriverDBFPerDefecte(void);

// Field names: 0 classical upper case, 1 classical with lower case, 2 long, 3 invalid.
int ClassificaNomCamp(const char *nom);
int EsCaracterValidNomCamp(unsigned char c, char *substitut);
int ComprovaNomCampLlarg(char *nom);
int FesNomCampClassic(char *nom);
uint32_t CalculaOffsetPrimerRegistre(BDXP *bd_xp);
uint8_t DesaLongitudNomLlarg(CAMP_BDXP *camp);
uint32_t DonaOffsetNomLlarg(const CAMP_BDXP *camp);
void EsborraOffsetNomLlarg(CAMP_BDXP *camp);
void EsborraLongitudNomLlarg(CAMP_BDXP *camp);
uint8_t DonaLongitudNomLlarg(const CAMP_BDXP *camp);
uint32_t DonaAmpladaEstesaCamp(const CAMP_BDXP *camp);

// ---- Opening and closing -----------------------------------------------------------------------------------

int ObreFitxerBDXP_Avis(BDXP *bd_xp, int32_t camp, int avisa);
int ObreFitxerBDXP(BDXP *bd_xp, int32_t camp);
int ReobreBDXP(BDXP **bd_xp, int32_t camp);
int TancaFitxerBDXP(BDXP *bd_xp, int32_t camp);
void TancaFitxersBDXP(BDXP *bd_xp);
void TancaFitxersAssociatsBDXP(BDXP *bd_xp);
void TancaEstructuresAssociadesBDXP(BDXP *bd_xp);
void AlliberaSeparadorsBDXP(BDXP *bd_xp);
void EstableixModeAccesBDXP(BDXP *bd_xp);
// The same for a table whose size in bytes was just taken from its open file (not asked again).
void EstableixModeAccesBDXPDeMida(BDXP *bd_xp, int64_t mida);
// LlegeixCampsDeTaula: metadata/taula_capa.h.

// Byte-level access to the table's open file, in whichever access mode: 0 done, non-zero failed.
int PosicionaFitxerBDXP(BDXP *bd_xp, uint64_t posicio);
size_t LlegeixFitxerBDXP(BDXP *bd_xp, void *buffer, size_t n);
size_t EscriuFitxerBDXP(BDXP *bd_xp, const void *buffer, size_t n);
bool EsFitxerBDXPObert(const BDXP *bd_xp);

// ---- REL descriptions and old links ------------------------------------------------------------------------

void LlegeixDescripcionsCampsREL(BDXP *bd_xp);
// 0 when the old REL1 links were read into the fields (visible 2) or there are none to read (no REL, no
// [ASSOCIAT] section); 1 when a declared link failed (nothing of the links is left) or the REL is a REL4.
int LlegeixEnllacosREL1(BDXP *bd_xp);
int LlegeixEnllacosREL1_Avis(BDXP *bd_xp, int avisa);
int PreparaCampRelacional(uint32_t i, BDXP *bd_xp);
// A copy of the key list of an associated file in Windows global memory, or null (null list, out of
// memory, or a key field of another type than C, D, L, N).
void *CopiaIndexValorsClau(const void *index, const CAMP_BDXP *camp, uint32_t n);
char *DonaNomFitxerVectorDeTaula(const char *nom);
char *DonaNomTaulaDeVector(const char *nom);
int EsTaulaJoinTemporal(const char *cami);
