// The vendor decoding libraries of ECW, JPEG 2000 and MrSID images: the entry points the readers call, bound
// by name at run time from the libraries in the program folder, and the loading and unloading of them.
//
// The libraries are not shipped: a missing or incomplete one is reported with its name and the folder it
// belongs in. They are never downloaded, as the program carries no checksum to check a downloaded one by.
#pragma once

#include <cstdint>

#include <windows.h>

// ECW library (NCSEcw4_RO.dll with NCSUtil4.dll).

// Cell types of the ECW library.
#define NCSCT_UINT8 0
#define NCSCT_UINT16 1
#define NCSCT_UINT32 2
#define NCSCT_UINT64 3
#define NCSCT_INT8 4
#define NCSCT_INT16 5
#define NCSCT_INT32 6
#define NCSCT_INT64 7
#define NCSCT_IEEE4 8
#define NCSCT_IEEE8 9
// Cell-size units.
#define ECW_CELL_METRES 1
#define ECW_CELL_GRAUS 2
#define ECW_CELL_PEUS 3
// The view-setting error that the band statistics tell apart.
#define NCS_ERROR_VISTA_75 75

// The library's file information, in its own field order (the offsets of its 32-bit build).
struct NCS_INFO_FITXER_ECW {
    uint32_t nSizeX, nSizeY;
    uint16_t nBands;
    uint16_t nCompressionRate;
    int32_t eCellSizeUnits;
    double fCellIncrementX, fCellIncrementY;
    double fOriginX, fOriginY;
    char *szDatum;
    char *szProjection;
    double fCWRotationDegrees;
    int32_t eColorSpace;
    int32_t eCellType;
};

typedef void *NCS_VISTA_ECW;
typedef int (*NCS_REFRESC_ECW)(NCS_VISTA_ECW);

typedef int (*PFN_NCScbmOpenFileView)(char *url, NCS_VISTA_ECW *vista, NCS_REFRESC_ECW refresc);
typedef void (*PFN_NCSSetJP2GeodataUsage)(int us);
typedef int (*PFN_NCScbmCloseFileView)(NCS_VISTA_ECW vista);
typedef int (*PFN_NCScbmGetViewFileInfoEx)(NCS_VISTA_ECW vista, NCS_INFO_FITXER_ECW **info);
typedef int (*PFN_NCScbmSetFileView)(NCS_VISTA_ECW vista, uint32_t n_bandes, uint32_t *bandes, uint32_t x0, uint32_t y0,
                                     uint32_t x1, uint32_t y1, uint32_t amplada, uint32_t alcada);
typedef void *(*PFN_NCScbmGetViewInfo)(NCS_VISTA_ECW vista);
typedef const char *(*PFN_NCSGetGDTPath)(void);
typedef void (*PFN_NCSSetGDTPath)(const char *cami);
typedef int (*PFN_NCSGetEPSGCode)(char *projeccio, char *datum, int32_t *epsg);
typedef int (*PFN_NCSGetProjectionAndDatum)(int32_t epsg, char **projeccio, char **datum);
typedef int (*PFN_NCScbmReadViewLineBILEx)(NCS_VISTA_ECW vista, int32_t tipus, void **files);
typedef void (*PFN_NCSFreeFileInfoEx)(NCS_INFO_FITXER_ECW *info);
typedef int (*PFN_NCScbmCloseFileViewEx)(NCS_VISTA_ECW vista, int allibera_cache);
typedef const char *(*PFN_NCSGetErrorText)(int error);

struct FUNCIONS_ECW {
    PFN_NCScbmOpenFileView NCScbmOpenFileView;
    PFN_NCSSetJP2GeodataUsage NCSSetJP2GeodataUsage;
    PFN_NCScbmCloseFileView NCScbmCloseFileView;
    PFN_NCScbmGetViewFileInfoEx NCScbmGetViewFileInfoEx;
    PFN_NCScbmSetFileView NCScbmSetFileView;
    PFN_NCScbmGetViewInfo NCScbmGetViewInfo;
    PFN_NCSGetGDTPath NCSGetGDTPath;
    PFN_NCSSetGDTPath NCSSetGDTPath;
    PFN_NCSGetEPSGCode NCSGetEPSGCode;
    PFN_NCSGetProjectionAndDatum NCSGetProjectionAndDatum;
    PFN_NCScbmReadViewLineBILEx NCScbmReadViewLineBILEx;
    PFN_NCSFreeFileInfoEx NCSFreeFileInfoEx;
    PFN_NCScbmCloseFileViewEx NCScbmCloseFileViewEx;
    PFN_NCSGetErrorText NCSGetErrorText;
    HMODULE hLib;     // "NCSEcw4_RO.dll"; not null means bound
    HMODULE hLibUtil; // "NCSUtil4.dll"
};
extern FUNCIONS_ECW FuncionsECW;

// MrSID library (lti_dsdk_9.0.dll).

// Colour spaces.
#define LTI_COLORSPACE_GRIS 257
#define LTI_COLORSPACE_RGB 769
#define LTI_COLORSPACE_RGBK 1025
#define LTI_COLORSPACE_MULTIBANDA 65281
// Sample types.
#define LTI_DATATYPE_INVALID 0
#define LTI_DATATYPE_UINT8 1
#define LTI_DATATYPE_SINT8 2
#define LTI_DATATYPE_UINT16 3
#define LTI_DATATYPE_SINT16 4
#define LTI_DATATYPE_UINT32 5
#define LTI_DATATYPE_SINT32 6
#define LTI_DATATYPE_FLOAT32 7
#define LTI_DATATYPE_FLOAT64 8
// Metadata value types.
#define LTI_METADATA_NONE 0
#define LTI_METADATA_ASCII 11

typedef void *LTI_IMATGE;
typedef int (*PFN_ltic_openImageFile)(LTI_IMATGE *imatge, const char *cami);
typedef int (*PFN_ltic_closeImage)(LTI_IMATGE imatge);
typedef uint32_t (*PFN_ltic_getUint32)(LTI_IMATGE imatge);
typedef uint16_t (*PFN_ltic_getNumBands)(LTI_IMATGE imatge);
typedef int32_t (*PFN_ltic_getInt32)(LTI_IMATGE imatge);
typedef double (*PFN_ltic_getDouble)(LTI_IMATGE imatge);
typedef int (*PFN_ltic_decode)(LTI_IMATGE imatge, double x, double y, double amplada, double alcada, double magnificacio,
                               void **bandes);
typedef int (*PFN_ltic_getMetadataRecord)(LTI_IMATGE imatge, uint32_t index, const char **clau, int32_t *tipus,
                                          uint32_t *n_dimensions, const uint32_t **dimensions, const void **valors);

struct FUNCIONS_MRSID {
    PFN_ltic_openImageFile ltic_openMrSIDImageFile;
    PFN_ltic_openImageFile ltic_openJP2ImageFile;
    PFN_ltic_closeImage ltic_closeImage;
    PFN_ltic_getUint32 ltic_getWidth;
    PFN_ltic_getUint32 ltic_getHeight;
    PFN_ltic_getInt32 ltic_getColorSpace;
    PFN_ltic_getNumBands ltic_getNumBands;
    PFN_ltic_getInt32 ltic_getDataType;
    PFN_ltic_getDouble ltic_getMinMagnification;
    PFN_ltic_getDouble ltic_getMaxMagnification;
    PFN_ltic_getDouble ltic_getGeoXOrigin;
    PFN_ltic_getDouble ltic_getGeoYOrigin;
    PFN_ltic_getDouble ltic_getGeoXResolution;
    PFN_ltic_getDouble ltic_getGeoYResolution;
    PFN_ltic_decode ltic_decode;
    PFN_ltic_getUint32 ltic_getNumMetadataRecords;
    PFN_ltic_getMetadataRecord ltic_getMetadataRecord;
    HMODULE hinstLibSID; // "lti_dsdk_9.0.dll"; not null means bound
};
extern FUNCIONS_MRSID FuncionsMrSID;

// 0 loaded (or already), 1 failed (reported).
int CarregaDLLECW(void);
// 0 bound (now or before), 1 failed (reported; nothing left loaded).
int EnllacaFuncionsECW(void);
void AlliberaDLLECW(void);
// 0 bound (now or before), 1 failed (reported; nothing left loaded).
int CarregaDLLMrSID(void);
void AlliberaDLLMrSID(void);

// The folder the libraries are looked for in: the program folder, unless another is set (null restores it).
// The libraries already bound stay until they are unloaded.
void EstableixCarpetaDLLsImatges(const char *carpeta);
// Into a buffer of 260 bytes.
char *DonaCarpetaDLLsImatges(char *carpeta);
