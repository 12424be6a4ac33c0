// ISO 19115 code lists: records hold the row index of a list, REL files the row's ISO code as three digits
// ("%03d"), metadata documents the row's ISO name, and user interfaces the row's message.
#pragma once

#include <cstdint>

#define MIDA_NOM_CODI_ISO 34

struct CODI_ISO_19115 {
    uint16_t IdMissatge; // general message table
    uint8_t CodiISO;
    char NomISO[MIDA_NOM_CODI_ISO];
};

#define N_CI_OnLineFunctionCode 6
#define N_CI_PresentationFormCode 15
#define N_CI_RoleCode 14
#define N_DQ_EvaluationMethodTypeCode 4
#define N_DS_AssociationTypeCode 6
#define N_DS_InitiativeTypeCode 16
#define N_MD_ClassificationCode 5
#define N_MD_CoverageContentTypeCode 9
#define N_MD_CoverageContentTypeCodeCurt 3
#define N_MD_GeometricObjectTypeCode 7
#define N_MD_KeywordTypeCode 6
#define N_MD_MaintenanceFrequencyCode 12
#define N_MD_MediumNameCode 19
#define N_MD_ProgressCode 7
#define N_MD_RestrictionCode 9
#define N_MD_ScopeCode 5

extern const CODI_ISO_19115 CI_OnLineFunctionCode[N_CI_OnLineFunctionCode];
extern const CODI_ISO_19115 CI_PresentationFormCode[N_CI_PresentationFormCode];
extern const CODI_ISO_19115 CI_RoleCode[N_CI_RoleCode];
extern const CODI_ISO_19115 DQ_EvaluationMethodTypeCode[N_DQ_EvaluationMethodTypeCode];
extern const CODI_ISO_19115 DS_AssociationTypeCode[N_DS_AssociationTypeCode];
extern const CODI_ISO_19115 DS_InitiativeTypeCode[N_DS_InitiativeTypeCode];
extern const CODI_ISO_19115 MD_ClassificationCode[N_MD_ClassificationCode];
extern const CODI_ISO_19115 MD_CoverageContentTypeCode[N_MD_CoverageContentTypeCode];
extern const CODI_ISO_19115 MD_CoverageContentTypeCodeCurt[N_MD_CoverageContentTypeCodeCurt];
extern const CODI_ISO_19115 MD_GeometricObjectTypeCode[N_MD_GeometricObjectTypeCode];
extern const CODI_ISO_19115 MD_KeywordTypeCode[N_MD_KeywordTypeCode];
extern const CODI_ISO_19115 MD_MaintenanceFrequencyCode[N_MD_MaintenanceFrequencyCode];
extern const CODI_ISO_19115 MD_MediumNameCode[N_MD_MediumNameCode];
extern const CODI_ISO_19115 MD_ProgressCode[N_MD_ProgressCode];
extern const CODI_ISO_19115 MD_RestrictionCode[N_MD_RestrictionCode];
extern const CODI_ISO_19115 MD_ScopeCode[N_MD_ScopeCode];

// Indexes of the hierarchy-level list (MD_ScopeCode subset).
#define MD_SCOPE_ATTRIBUTE 0
#define MD_SCOPE_ATTRIBUTE_TYPE 1
#define MD_SCOPE_DATASET 2
#define MD_SCOPE_SERIES 3
#define MD_SCOPE_PROPERTY_TYPE 4

// Default rows.
#define INDEX_ROL_DESCONEGUT 13

// Hierarchy-level names, indexed by a record's hierarchyLevelName byte (0 is the implicit one).
#define N_NOMS_NIVELL_JERARQUIC 7
#define MIDA_NOM_NIVELL_JERARQUIC 29
#define NIVELL_CAPA_FULL 0
#define NIVELL_TALL 1
#define NIVELL_CAPA_FULL_PNT_DE_TAULA 2
#define NIVELL_CAPA_FULL_DE_GEODATABASE 3
#define NIVELL_MULTISERIE 4
#define NIVELL_SERIE 5
#define NIVELL_FULL 6
extern const char NomsNivellJerarquic[N_NOMS_NIVELL_JERARQUIC][MIDA_NOM_NIVELL_JERARQUIC];

// The platform and instrument lists of a record's platform and instrument part: each row a full name (a text
// or an "STB#" reference, stored as it stands) and a short name. Rows are known by their index; only the rows
// the readers name are held, and any other index answers as row 0, the unknown one.
#define INDEX_PLATAFORMA_LANDSAT 30
struct ENTRADA_PLATAFORMA_INSTRUMENT {
    int32_t index;
    const char *NomComplet;
    const char *NomCurt; // at most 19 characters
};
extern const ENTRADA_PLATAFORMA_INSTRUMENT TAULA_INSTRUMENTS[];
extern const ENTRADA_PLATAFORMA_INSTRUMENT TAULA_PLATAFORMES[];
const ENTRADA_PLATAFORMA_INSTRUMENT *DonaEntradaTaulaInstruments(int32_t index);
const ENTRADA_PLATAFORMA_INSTRUMENT *DonaEntradaTaulaPlataformes(int32_t index);

// The first row whose ISO code is the code; the default index when none is.
uint8_t DonaIndexCodiISO(int32_t codi, const CODI_ISO_19115 *llista, int n_files, uint8_t index_defecte);
// The row's ISO code; the default row's code for an index past the list. Only the low byte of the index
// counts.
int DonaCodiISODIndex(int index, const CODI_ISO_19115 *llista, int n_files, uint8_t index_defecte);

uint8_t DonaIndexCI_OnLineFunctionCode(int32_t codi);
int DonaCodiCI_OnLineFunctionCode(int index);
uint8_t DonaIndexCI_PresentationFormCode(int32_t codi);
uint8_t DonaIndexCI_RoleCode(int32_t codi);
int DonaCodiCI_RoleCode(int index);
uint8_t DonaIndexDQ_EvaluationMethodTypeCode(int32_t codi);
int DonaCodiDQ_EvaluationMethodTypeCode(int index);
uint8_t DonaIndexDS_AssociationTypeCode(int32_t codi);
int DonaCodiDS_AssociationTypeCode(int index);
uint8_t DonaIndexDS_InitiativeTypeCode(int32_t codi);
int DonaCodiDS_InitiativeTypeCode(int index);
uint8_t DonaIndexMD_CoverageContentTypeCode(int32_t codi);
int DonaCodiMD_CoverageContentTypeCode(int index);
uint8_t DonaIndexMD_KeywordTypeCode(int32_t codi);
int DonaCodiMD_KeywordTypeCode(int index);
uint8_t DonaIndexMD_MaintenanceFrequencyCode(int32_t codi);
int DonaCodiMD_MaintenanceFrequencyCode(int index);
uint8_t DonaIndexMD_MediumNameCode(int32_t codi);
int DonaCodiMD_MediumNameCode(int index);
uint8_t DonaIndexMD_ScopeCode(int32_t codi);
int DonaCodiMD_ScopeCode(int index);
