// The records of a data file's metadata (METADADES_CAPA) and its parts: the REL layer reads and writes them
// and the band tables carry a spatial description, so they stand here, below the metadata layer that creates,
// copies, compares and releases them (metadata/metadades.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rel/odbc_dbf.h"
#include "dbf/qualitat_parametres.h"
#include "dbf/text4ll.h"
#include "general/datahora.h"
#include "geometry/env.h"
#include "rel/srh_capa.h"

struct BDXP;
struct DADES_ORGANISME;
struct DISTRIBUIDOR;
struct DURADA;
struct FONT_LLINATGE;
struct FORMAT_DISTRIBUCIO;
struct OPCIO_TRANSFERENCIA;
struct PROCES_LLINATGE;
struct RESTRICCIO;

// A keyword thesaurus table kept with the identification: its DBF descriptor, records and settings.
#define N_CONFIGURACIO_TAULA_PARAULES_CLAU 8
struct TAULA_PARAULES_CLAU {
    BDXP *bd;           // owned, null when none
    char *registres;    // owned, nRegistres * LongRegistre bytes
    uint32_t nRegistres;
    uint32_t LongRegistre;
    int32_t configuracio[N_CONFIGURACIO_TAULA_PARAULES_CLAU];
};

struct INFO_DISTRIBUCIO {
    uint32_t nDistributors;
    DISTRIBUIDOR *Distributors;
    uint32_t nTransferOptions;
    OPCIO_TRANSFERENCIA *TransferOptions;
    uint32_t nFormat;
    FORMAT_DISTRIBUCIO *Format;
};

struct LLINATGE {
    TEXT_4_LLENGUES statement;
    uint8_t MarcaStatement;
    TEXT_4_LLENGUES DescripcioFonts;
    uint8_t MarcaDescripcioFonts;
    uint32_t nProcessos;
    PROCES_LLINATGE *Processos;
    uint32_t nFonts;
    FONT_LLINATGE *Fonts;
};

struct SISTEMA_REFERENCIA;
struct PARAULA_CLAU_TESAURE;

#define MIDA_FILE_IDENTIFIER 255
#define MIDA_CAMI_MD 260
#define MIDA_ID_BD_DOCUMENTAL 50
#define MIDA_TEXT_MD 255
#define MIDA_CODI_IDIOMA_MD 4
#define MIDA_NOM_IDIOMA_MD 86
#define N_IDIOMES_MD 4
#define SLOT_IDIOMA_ABSENT 4
#define NO_DEFINIT_MD 2.9e301

// Spatial-database source of a layer.
#define ORIGEN_BD_ESPACIAL_SDE 1
#define ORIGEN_BD_ESPACIAL_SDO 2
struct METODES_ORIGEN_BD_ESPACIAL;
struct ORIGEN_BD_ESPACIAL {
    uint8_t tipus;
    void *context; // owned; the spatial-database module's context of that kind
    const METODES_ORIGEN_BD_ESPACIAL *metodes; // that module's, set with the context (rel/origen_bd_espacial.h)
};

// The file whose metadata this file takes ([DONA_METADADES]).
#define DONANT_BDPNT 1
struct DONANT_METADADES {
    char NomFitxer[MIDA_CAMI_MD];
    uint8_t tipus;
};

// A reference to another dataset's metadata.
struct REFERENCIA_CONJUNT_DADES {
    char Fitxer[MIDA_CAMI_MD];
    char FileIdentifier[MIDA_FILE_IDENTIFIER];
    char code[MIDA_FILE_IDENTIFIER];
    char codeSpace[MIDA_FILE_IDENTIFIER];
    uint8_t Marca;
};

// ---- Identification ----

struct TITOL_ALTERNATIU {
    char text[MIDA_TEXT_MD];
    uint8_t DeBDDocumental;
    uint8_t Marca;
};

struct IDIOMA_DADES {
    char codi[MIDA_CODI_IDIOMA_MD]; // ISO 639
    uint8_t Marca;
};

#define N_TOPIC_CATEGORY 19
// The topic set and the states kept beside it (their meaning belongs to the level-2 sections).
struct CATEGORIES_TEMA {
    uint32_t bits;               // bit k: topic category k of the ISO list
    uint8_t MarcaTema;
    uint8_t EstatTema;
    uint8_t MarcaParaulesClau;
    uint8_t EstatParaulesClau;
    uint8_t NivellTema[N_TOPIC_CATEGORY]; // inheritance level of each category, 0 its own
};

#define MIDA_DESCRIPCIO_GRAFIC 500
#define MIDA_TIPUS_GRAFIC 512
struct GRAPHIC_OVERVIEW {
    char fileName[MIDA_CAMI_MD];
    char fileDescription[N_IDIOMES_MD][MIDA_DESCRIPCIO_GRAFIC];
    char fileType[MIDA_TIPUS_GRAFIC];
    uint8_t Marca;
};

#define MIDA_ID_ENTITAT_AGREGACIO 254
struct AGGREGATION_INFO {
    REFERENCIA_CONJUNT_DADES aggregateDataset;
    uint8_t associationType;      // index into DS_AssociationTypeCode
    uint8_t EsRelDeSerieOTall;
    char aggregateDataSetIdEntitat[MIDA_ID_ENTITAT_AGREGACIO];
    uint8_t initiativeType;       // index into DS_InitiativeTypeCode
};

struct IDENTIFICACIO_MD {
    char code[MIDA_FILE_IDENTIFIER];
    char codeSpace[MIDA_FILE_IDENTIFIER];
    uint8_t MarcaCode;
    char DatasetTitle[N_IDIOMES_MD][MIDA_TEXT_MD];
    uint8_t TitolDeBDDocumental;
    uint32_t nAlternateTitle;
    TITOL_ALTERNATIU *AlternateTitle;
    uint32_t nLanguage;
    IDIOMA_DADES *language;
    CATEGORIES_TEMA topicCategory;
    uint32_t nGraphicOverview;
    GRAPHIC_OVERVIEW *GraphicOverview;
    uint32_t nParaulesClau;
    uint32_t nMaxParaulesClau;
    PARAULA_CLAU_TESAURE *ParaulesClau;
    TAULA_PARAULES_CLAU TaulaParaulesClau1;
    TAULA_PARAULES_CLAU TaulaParaulesClau2;
    uint32_t nAggregationInfo;
    AGGREGATION_INFO *AggregationInfo;
};

// ---- Overview ----

#define MIDA_MISSION_NAME 40
#define MIDA_PLATFORM_FULL_NAME 60
#define MIDA_PLATFORM_SHORT_NAME 20
#define MIDA_PLATFORM_SERIAL 10
#define MIDA_INSTRUMENT_FULL_NAME 75
#define MIDA_INSTRUMENT_SHORT_NAME 20
#define MIDA_TIPUS_ESCENA 2
#define MIDA_PATH_ROW 30

// The reference system of a position: laid out as the first fields of SRH_CAPA.
struct SRH_POSICIO {
    uint8_t tipus;
    char HorizontalSystemIdentifier[MIDA_ID_SRH];
    char unitats[MIDA_UNITATS_MD];
};

struct INFO_PLATAFORMA_INSTRUMENT {
    char MissionName[MIDA_MISSION_NAME];
    char PlatformFullName[MIDA_PLATFORM_FULL_NAME];
    char PlatformShortName[MIDA_PLATFORM_SHORT_NAME];
    char PlatformSerialIdentifier[MIDA_PLATFORM_SERIAL];
    char InstrumentFullName[MIDA_INSTRUMENT_FULL_NAME];
    char InstrumentShortName[MIDA_INSTRUMENT_SHORT_NAME];
    char TipusEscena[MIDA_TIPUS_ESCENA];
    char PathNumber[MIDA_PATH_ROW];
    char RowNumber[MIDA_PATH_ROW];
    char FinalRowNumber[MIDA_PATH_ROW];
    uint8_t RowNumberIsApprox;
    double InstrumentPosition[3];
    SRH_POSICIO SRHInstrumentPosition;
    ETIQUETA_STB font_InstrumentPosition;
    double InstrumentAttitude_deg[3];
    ETIQUETA_STB font_InstrumentAttitude_deg;
    double FocalLength_mm;
    ETIQUETA_STB font_FocalLength_mm;
    double LocalPrincipalPointOfSymmetry[2];
    SRH_POSICIO SRHLocalPrincipalPointOfSymmetry;
    ETIQUETA_STB font_LocalPrincipalPointOfSymmetry;
};

struct MANTENIMENT_CONTINGUT {
    uint8_t ContentMaintenanceCode; // index into MD_MaintenanceFrequencyCode
    DURADA *ContentMaintenancePeriode;
    TEXT_4_LLENGUES ContentMaintenance;
};

struct ASPECTES_TECNICS {
    uint8_t representacio;
    uint8_t MarcaRepresentacio;
    double MidaUsuari;
    uint8_t FlagMidaUsuari;
    TEXT_4_LLENGUES DescMidaUsuari;
    char *UbicacioAlternativa;
    uint8_t MarcaUbicacioAlternativa;
    char *BaseAlternativa;
    uint8_t MarcaBaseAlternativa;
    int32_t columns;
    int32_t rows;
    double AmpladaCella;
    double AlcadaCella;
    double ResolucioEscanneig_DPI;
    double ResolucioEscanneig_Y_DPI;
    uint32_t nCiclat;
    char (*Ciclat)[MIDA_CAMI_MD];
    uint8_t MarcaCiclat;
    char ArcSource[MIDA_CAMI_MD];
    uint8_t MarcaArcSource;
    uint16_t QualitatJPEG;
    TEXT_4_LLENGUES comentari;
    INFO_PLATAFORMA_INSTRUMENT *PlataformaInstrument;
};

struct VISIO_GENERAL {
    char objects;
    uint8_t MarcaObjects;
    TEXT_4_LLENGUES summary;
    uint8_t FlagSummary;
    uint8_t MarcaSummary;
    TEXT_4_LLENGUES purpose;
    uint8_t MarcaPurpose;
    PERIODE CreationDate;            // its mark is the period's own mark
    int32_t nActualizationDate;
    PERIODE *ActualizationDate;
    int32_t nDates2;
    PERIODE *Dates2;
    MANTENIMENT_CONTINGUT *Manteniment;
    uint8_t MarcaManteniment;
    uint32_t nOrganismes;
    DADES_ORGANISME *Organismes;
    uint32_t nMaxConstraints;
    uint32_t nConstraints;
    int32_t IndexConstraint1;
    int32_t IndexConstraint2;
    RESTRICCIO *CONSTRAINTS;
    uint8_t CoverageContentType;     // index into the detailed coverage-content-type list
    ASPECTES_TECNICS AspectesTecnics;
};

// ---- Reference systems ----

struct SR_VERTICAL {
    char unitats[MIDA_UNITATS_MD];
    uint8_t Marca;
    PARAMETRES_QUALITAT qualitat;
    uint8_t MarcaQualitat;
};

// ---- Spatial description ----

#define MIDA_ID_GEOGRAFIC 1024
#define MIDA_CENTRE_ESCENA 70
struct DESCRIPCIO_ESPACIAL {
    ENVOLUPANT env;
    uint8_t FlagEnv;
    double toler_env;
    // File-from-band X scale, X offset, Y scale, Y offset, then band-from-file the same; a zero scale with a
    // zero offset stands for the identity.
    double ConversioLineal[8];
    char geographicIdentifier[N_IDIOMES_MD][MIDA_ID_GEOGRAFIC]; // one per language slot
    uint8_t MarcaGeographicIdentifier;
    char CentreEscenaNominal[MIDA_CENTRE_ESCENA];
    uint8_t MarcaCentreEscenaNominal;
    double PuntPrincipal[3]; // cartographic principal point of symmetry (rasters)
    TEXT_4_LLENGUES DescripcioExtensio;
    uint8_t MarcaDescripcioExtensio;
    double ValorsNoDefinits[3];
    ENVOLUPANT EnvGlobal;
    int32_t nContentDate;
    PERIODE *ContentDate;
    PARAMETRES_QUALITAT qualitat;
    uint8_t MarcaQualitat;
};

// A band of a band table holds a spatial description and a radiometry of its own: they are cleared, copied
// and compared here, with the band (rel/BDGneric.cpp, rel/BDGneric_copia.cpp), for the layer's record too.
// The description's envelopes empty, its texts, dates and quality freed.
void BuidaDescripcioEspacial(DESCRIPCIO_ESPACIAL *desc);
// 0, or 1 after message 264 (the destination cleared).
int CopiaDescripcioEspacial(DESCRIPCIO_ESPACIAL *desti, const DESCRIPCIO_ESPACIAL *origen);
// 0 equal, 1 different.
int ComparaDescripcioEspacial(const DESCRIPCIO_ESPACIAL *a, const DESCRIPCIO_ESPACIAL *b);

// ---- Metadata part ----

struct CONFIG_HTM {
    char *Fitxer[N_IDIOMES_MD];
    char *PlantillaHTM;
    uint8_t MostrarBuidesHTM;
    int32_t ActualitzarFitxerHTM;
};

struct CONFIG_XML {
    char *Fitxer[N_IDIOMES_MD];
    char *PlantillaXML;
    uint32_t ActualitzarFitxerXML;
};

struct IDIOMA_MD {
    char codi[MIDA_CODI_IDIOMA_MD]; // "cat", "spa", "eng" or another code; empty when the slot is not used
    char nom[MIDA_NOM_IDIOMA_MD];
};

// The four language slots of a record and where each language sits.
struct IDIOMES_METADADES {
    IDIOMA_MD idioma[N_IDIOMES_MD];
    int32_t slot_catala; // SLOT_IDIOMA_ABSENT when the language has no slot
    int32_t slot_castella;
    int32_t slot_angles;
    int32_t slot_altre;
    int32_t slot_per_defecte;
};

#define N_CONFIG_DOCUMENT 2
struct SECCIO_METADADES {
    CONFIG_HTM ConfigHTM[N_CONFIG_DOCUMENT];
    CONFIG_XML ConfigXML[N_CONFIG_DOCUMENT];
    uint32_t nLanguage;
    IDIOMA_DADES *language;
    IDIOMES_METADADES idiomes;
    uint8_t MarcaIdiomes;
    PERIODE dateStamp;
    uint32_t nOrganismes;
    DADES_ORGANISME *Organismes;
};

// ---- The record ----

#define N_COMPONENTS_MD 4
#define COMPONENT_CAPA_FULL 0
#define COMPONENT_SERIE 1
#define COMPONENT_FULL 2
#define COMPONENT_MULTISERIE 3

struct METADADES_CAPA {
    char FileIdentifier[MIDA_FILE_IDENTIFIER];
    char FitxerRELPropi[MIDA_CAMI_MD];
    char *BD_Documental;
    char Id_BD_Documental[MIDA_ID_BD_DOCUMENTAL];
    ORIGEN_BD_ESPACIAL *OrigenBDEspacial;
    uint8_t hierarchyLevel;     // index into MD_ScopeCode
    uint8_t hierarchyLevelName; // index into NomsNivellJerarquic
    // Flags of the hierarchical metadata's sections, three bytes (bit 2 of the second: the scene-wide part of a
    // satellite scene's header has been read into the record).
    uint8_t MarquesSeccions[3];
    DONANT_METADADES *Donant;
    REFERENCIA_CONJUNT_DADES parent;

    IDENTIFICACIO_MD identificacio;
    VISIO_GENERAL VisioGeneral;
    SRH_CAPA SRH;
    SR_VERTICAL SRVertical;
    DESCRIPCIO_ESPACIAL DescEspacial;
    BD_TAULA taula;
    LLINATGE llinatge;
    SECCIO_METADADES metadades;
    INFO_DISTRIBUCIO distribucio;

    // Component part: both null, or both allocated together; a slot is in use when its name is not empty.
    char (*NomsComponents)[MIDA_CAMI_MD];
    METADADES_CAPA *Components;
};

// ---- Band radiometry ----

#define MIDA_UNITATS_RADIOMETRIA 66
struct RADIOMETRIA_BANDA {
    double MinimumWavelength;
    double MaximumWavelength;
    double CenterWavelength;
    double WidthWavelength;
    char unitatsWavelength[MIDA_UNITATS_RADIOMETRIA];
    double PeakResponse;
    uint8_t BitsPerValue;
    int32_t ToneGradation; // -1 unknown
    double DN2L_ScaleFactorCoefficient;
    double DN2L_OffsetCoefficient;
    uint8_t CalibRadiom; // 0 to 3
    double MinL;
    double MaxL;
    char unitatsL[MIDA_UNITATS_RADIOMETRIA];
};
// A null source leaves the slot alone; else the slot's description is freed and replaced by a copy.
// 0, or 1 after message 264.
int CopiaRadiometriaBanda(RADIOMETRIA_BANDA **desti, const RADIOMETRIA_BANDA *origen);
// 0 equal, 1 different; two nulls are equal.
int ComparaRadiometriaBanda(const RADIOMETRIA_BANDA *a, const RADIOMETRIA_BANDA *b);
// Every number undefined, units "?", 0 bits, gradation -1, calibration 3; null after message 264.
RADIOMETRIA_BANDA *CreaRadiometriaBanda(void);

// The band table's defaults: an absent key reads as its default, a value equal to it is not written.
struct DEFECTES_RADIOMETRIA {
    char unitatsWavelength[MIDA_UNITATS_RADIOMETRIA];
    uint8_t BitsPerValue;
    int32_t ToneGradation;
    uint8_t CalibRadiom;
    char unitatsL[MIDA_UNITATS_RADIOMETRIA];
};
struct DESCRIPCIO_BANDA;
// The band's sub-section (the caller names it) into banda->radiometria. 0 nothing wrong or no section; bit
// 0x10 a wrong value (reported); bit 1 out of memory.
int LlegeixRadiometriaBanda(DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                            const DEFECTES_RADIOMETRIA *defectes);
// 0 when every write and deletion succeeded, 1 otherwise.
int EscriuRadiometriaBanda(const DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                           const DEFECTES_RADIOMETRIA *defectes);

// Keys of the metadata sections.
// Writes a key, or deletes it when the value is null or empty. 0 done; 1 failed.
int EscriuClauMD(const char *rel, const char *seccio, const char *clau, const char *valor);
// A real with 15 significant digits, trailing decimal zeros removed.
const char *TextRealMD(char *buffer, double x);
// 1 when the number is the undefined value (within 25 epsilons of the larger magnitude, either sign), or
// not finite.
int EsValorNoDefinitMD(double x);
// A real key: undefined (NO_DEFINIT_MD) when absent, not finite (a REL's "1e400" reads as infinity, which
// no text written back gives again) or the undefined marker with either sign.
double LlegeixRealMD(const char *rel, const char *seccio, const char *clau);
