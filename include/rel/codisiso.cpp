// ISO 19115 code lists and the lookups between a row's index and its ISO code.
#include "rel/codisiso.h"

// Each row: message of its text, ISO code, ISO name (the English text follows as a comment).
const CODI_ISO_19115 CI_OnLineFunctionCode[N_CI_OnLineFunctionCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6331, 1, "download"}, // Download
    {6332, 2, "information"}, // Information
    {6333, 3, "offlineAccess"}, // Off-line access
    {6334, 4, "order"}, // Order
    {6335, 5, "search"}, // Search
};

const CODI_ISO_19115 CI_PresentationFormCode[N_CI_PresentationFormCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6430, 1, "documentDigital"}, // Digital document
    {6431, 2, "documentHardcopy"}, // Hardcopy document
    {6432, 3, "imageDigital"}, // Digital image
    {6433, 4, "imageHardcopy"}, // Hardcopy image
    {6434, 5, "mapDigital"}, // Digital map
    {6435, 6, "mapHardcopy"}, // Hardcopy map
    {6436, 7, "modelDigital"}, // Digital model
    {6437, 8, "modelHardcopy"}, // Hardcopy model
    {6438, 9, "profileDigital"}, // Digital profile
    {6439, 10, "profileHardcopy"}, // Hardcopy profile
    {6440, 11, "tableDigital"}, // Digital table
    {6441, 12, "tableHardcopy"}, // Hardcopy table
    {6442, 13, "videoDigital"}, // Digital video
    {6443, 14, "videoHardcopy"}, // Video on film
};

const CODI_ISO_19115 CI_RoleCode[N_CI_RoleCode] = {
    {6319, 91, "coordinator"}, // Coordinator
    {6320, 6, "originator"}, // Originator
    {6321, 10, "publisher"}, // Editor, Publisher
    {6322, 5, "distributor"}, // Distributor
    {6323, 11, "author"}, // Author
    {6324, 3, "owner"}, // Owner
    {6325, 9, "processor"}, // Processor
    {6326, 4, "user"}, // User
    {6327, 7, "pointOfContact"}, // Point of contact
    {6328, 8, "principalInvestigator"}, // Principal investigator
    {6329, 2, "custodian"}, // Custodian
    {6330, 1, "resourceProvider"}, // Resource provider
    {6336, 92, "funder"}, // Funder
    {6524, 0, "desconegut"}, // Unknown
};

const CODI_ISO_19115 DQ_EvaluationMethodTypeCode[N_DQ_EvaluationMethodTypeCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6449, 1, "directInternal"}, // Direct internal
    {6450, 2, "directExternal"}, // Direct external
    {6451, 3, "indirect"}, // Indirect
};

const CODI_ISO_19115 DS_AssociationTypeCode[N_DS_AssociationTypeCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6337, 1, "crossReference"}, // Cross reference
    {6338, 2, "largerWorkCitation"}, // Larger work citation
    {6339, 3, "partOfSeamlessDatabase"}, // Part of seamless database
    {6340, 4, "source"}, // Source
    {6341, 5, "stereoMate"}, // Stereo mate
};

const CODI_ISO_19115 DS_InitiativeTypeCode[N_DS_InitiativeTypeCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6342, 1, "campaign"}, // Campaign
    {6343, 2, "collection"}, // Collection
    {6344, 3, "exercise"}, // Exercise
    {6345, 4, "experiment"}, // Experiment
    {6346, 5, "investigation"}, // Investigation
    {6347, 6, "mission"}, // Mission
    {6348, 7, "sensor"}, // Sensor
    {6349, 8, "operation"}, // Operation
    {6350, 9, "platform"}, // Platform
    {6351, 10, "process"}, // Process
    {6352, 11, "program"}, // Program
    {6353, 12, "project"}, // Project
    {6354, 13, "study"}, // Study
    {6355, 14, "task"}, // Task
    {6356, 15, "trial"}, // Trial
};

const CODI_ISO_19115 MD_ClassificationCode[N_MD_ClassificationCode] = {
    {6419, 1, "unclassified"}, // Unclassified
    {6410, 2, "restricted"}, // Disclosure restricted
    {6420, 3, "confidential"}, // Confidential
    {6421, 4, "secret"}, // Secret
    {6422, 5, "topSecret"}, // Topsecret
};

const CODI_ISO_19115 MD_CoverageContentTypeCode[N_MD_CoverageContentTypeCode] = {
    {6401, 0, "image"}, // Image values without radiometric sense and without chromatic
    {6402, 5, "image"}, // Image values without radiometric sense but with chromatic gr
    {6397, 3, "physicalMeasurement"}, // Image with radiometric values (in DN, radiances, reflectance
    {6398, 2, "physicalMeasurement"}, // Digital Terrain Model (e.g., elevation, pluviometry, evapotr
    {6399, 4, "thematicClassification"}, // Ordinal thematic classification (e.g., DEM by intervals)
    {6400, 1, "thematicClassification"}, // Categorical thematic classification (e.g., land cover map)
    {6452, 6, "thematicClassification"}, // Raster containing years
    {6453, 7, "thematicClassification"}, // Raster containing months
    {6454, 8, "thematicClassification"}, // Raster containing days
};

const CODI_ISO_19115 MD_CoverageContentTypeCodeCurt[N_MD_CoverageContentTypeCodeCurt] = {
    {6800, 0, "image"}, // Image
    {6395, 1, "physicalMeasurement"}, // Physical measurement
    {6394, 2, "thematicClassification"}, // Thematic classification
};

const CODI_ISO_19115 MD_GeometricObjectTypeCode[N_MD_GeometricObjectTypeCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6466, 1, "complex"}, // Complex
    {6467, 2, "composite"}, // Composite
    {6361, 3, "curve"}, // Curve
    {6357, 4, "point"}, // Point
    {6362, 5, "solid"}, // Solid
    {6363, 6, "surface"}, // Surface
};

const CODI_ISO_19115 MD_KeywordTypeCode[N_MD_KeywordTypeCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6444, 1, "discipline"}, // Discipline
    {6445, 2, "place"}, // Place
    {6446, 3, "stratum"}, // Stratum
    {6447, 4, "temporal"}, // Temporal
    {6448, 5, "theme"}, // Theme
};

const CODI_ISO_19115 MD_MaintenanceFrequencyCode[N_MD_MaintenanceFrequencyCode] = {
    {6524, 12, "unknown"}, // Unknown
    {6383, 1, "continual"}, // Continual
    {6384, 2, "daily"}, // Daily
    {6385, 3, "weekly"}, // Weekly
    {6386, 4, "fortnightly"}, // Forthnightly
    {6387, 5, "monthly"}, // Monthly
    {6388, 6, "quarterly"}, // Quarterly
    {6389, 7, "biannually"}, // Biannually
    {6390, 8, "annually"}, // Annually
    {6391, 9, "asNeeded"}, // As needed
    {6392, 10, "irregular"}, // Irregular
    {6393, 11, "notPlanned"}, // Not planned
};

const CODI_ISO_19115 MD_MediumNameCode[N_MD_MediumNameCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6412, 1, "cdRom"}, // CDROM
    {6413, 2, "dvd"}, // DVD
    {6455, 3, "dvdRom"}, // DVDROM
    {6456, 4, "3halfInchFloppy"}, // 3.5 inch magnetic disk
    {6457, 5, "5quarterInchFloppy"}, // 5.25 inch magnetic disk 
    {6458, 6, "7trackTape"}, // 7 track magnetic tape
    {6459, 7, "9trackTape"}, // 9 track magnetic tape
    {6460, 8, "3480Cartridge"}, // 3480 cartridge tape drive
    {6461, 9, "3490Cartridge"}, // 3490 cartridge tape drive
    {6462, 10, "3580Cartridge"}, // 3580 cartridge tape drive
    {6463, 11, "4mmCartridgeTape"}, // 4 millimetre magnetic tape
    {6464, 12, "8mmCartridgeTape"}, // 8 millimetre magnetic tape
    {6465, 13, "1quarterInchCartridgeTape"}, // 0.25 inch magnetic tape
    {6414, 14, "digitalLinearTape"}, // Linear tape
    {6415, 15, "onLine"}, // online
    {6416, 16, "satellite"}, // Satellite link
    {6417, 17, "telephoneLink"}, // Telephone link
    {6418, 18, "hardcopy"}, // Paper
};

const CODI_ISO_19115 MD_ProgressCode[N_MD_ProgressCode] = {
    {6423, 1, "completed"}, // Completed
    {6424, 2, "historicalArchive"}, // Historical
    {6425, 3, "obsolete"}, // Obsolete
    {6426, 4, "onGoing"}, // Ongoing
    {6427, 5, "planned"}, // Planned
    {6428, 6, "required"}, // Required
    {6429, 7, "underDevelopment"}, // Under development
};

const CODI_ISO_19115 MD_RestrictionCode[N_MD_RestrictionCode] = {
    {6524, 0, "unknown"}, // Unknown
    {6404, 1, "copyright"}, // Copyright
    {6405, 2, "patent"}, // Patent
    {6406, 3, "patentPending"}, // Patent pending
    {6407, 4, "trademark"}, // Trademark
    {6408, 5, "license"}, // License
    {6409, 6, "intellectualPropertyRights"}, // Intellectual property rights
    {6410, 7, "restricted"}, // Disclosure restricted
    {6411, 8, "otherRestrictions"}, // Other restrictions
};

const CODI_ISO_19115 MD_ScopeCode[N_MD_ScopeCode] = {
    {9067, 1, "attribute"}, // Attribute
    {6468, 2, "attributeType"}, // Attribute type
    {1148, 5, "dataset"}, // Layer
    {1216, 6, "series"}, // Series
    {6469, 11, "propertyType"}, // Property type
};

const char NomsNivellJerarquic[N_NOMS_NIVELL_JERARQUIC][MIDA_NOM_NIVELL_JERARQUIC] = {
    "##CapaFull##", "##Tall##", "##CapaFullPntDeTaula##", "##CapaFullDeGeoDatabase##",
    "##Multiserie##", "##Serie##", "##Full##"};

uint8_t DonaIndexCodiISO(int32_t codi, const CODI_ISO_19115 *llista, int n_files, uint8_t index_defecte)
{
    for (int i = 0; i < n_files; i++)
        if (llista[i].CodiISO == codi) return uint8_t(i);
    return index_defecte;
}

int DonaCodiISODIndex(int index, const CODI_ISO_19115 *llista, int n_files, uint8_t index_defecte)
{
    uint8_t i = uint8_t(index);
    return i < n_files ? llista[i].CodiISO : llista[index_defecte].CodiISO;
}

#define LLISTA_CODIS_ISO(nom, defecte)                                                                       \
    uint8_t DonaIndex##nom(int32_t codi) { return DonaIndexCodiISO(codi, nom, N_##nom, defecte); }
#define LLISTA_CODIS_ISO_2(nom, defecte)                                                                     \
    LLISTA_CODIS_ISO(nom, defecte)                                                                           \
    int DonaCodi##nom(int index) { return DonaCodiISODIndex(index, nom, N_##nom, defecte); }

LLISTA_CODIS_ISO_2(CI_OnLineFunctionCode, 0)
LLISTA_CODIS_ISO(CI_PresentationFormCode, 0)
LLISTA_CODIS_ISO_2(CI_RoleCode, INDEX_ROL_DESCONEGUT)
LLISTA_CODIS_ISO_2(DQ_EvaluationMethodTypeCode, 0)
LLISTA_CODIS_ISO_2(DS_AssociationTypeCode, 0)
LLISTA_CODIS_ISO_2(DS_InitiativeTypeCode, 0)
LLISTA_CODIS_ISO_2(MD_CoverageContentTypeCode, 0)
LLISTA_CODIS_ISO_2(MD_KeywordTypeCode, 0)
LLISTA_CODIS_ISO_2(MD_MaintenanceFrequencyCode, 0)
LLISTA_CODIS_ISO_2(MD_MediumNameCode, 0)
LLISTA_CODIS_ISO_2(MD_ScopeCode, MD_SCOPE_DATASET)

const ENTRADA_PLATAFORMA_INSTRUMENT TAULA_INSTRUMENTS[] = {
    {0, "STB#Sen_Desconegut", "STB#T_Desconegut"},
    {59, "Enhanced Thematic Mapper Plus", "ETM+"},
    {117, "Multispectral Scanner", "MSS"},
    {132, "Operational Land Imager", "OLI"},
    {133, "Combined Operational Land Imager and Thermal Infrared Sensor", "OLI_TIRS"},
    {180, "Thermal Infrared Sensor", "TIRS"},
    {182, "Thematic Mapper", "TM"},
    {-1, nullptr, nullptr},
};

const ENTRADA_PLATAFORMA_INSTRUMENT TAULA_PLATAFORMES[] = {
    {0, "STB#Pl_Desconeguda", "STB#T_Desconegut"},
    {INDEX_PLATAFORMA_LANDSAT, "Landsat", "Landsat"},
    {-1, nullptr, nullptr},
};

namespace {

const ENTRADA_PLATAFORMA_INSTRUMENT *DonaEntradaPlataformaInstrument(const ENTRADA_PLATAFORMA_INSTRUMENT *taula,
                                                                     int32_t index)
{
    for (const ENTRADA_PLATAFORMA_INSTRUMENT *e = taula; e->NomComplet; e++)
        if (e->index == index) return e;
    return taula;
}

} // namespace

const ENTRADA_PLATAFORMA_INSTRUMENT *DonaEntradaTaulaInstruments(int32_t index)
{
    return DonaEntradaPlataformaInstrument(TAULA_INSTRUMENTS, index);
}

const ENTRADA_PLATAFORMA_INSTRUMENT *DonaEntradaTaulaPlataformes(int32_t index)
{
    return DonaEntradaPlataformaInstrument(TAULA_PLATAFORMES, index);
}
