// The program's own TIFF and BigTIFF reader: the header and the first image directory, with every tag the
// library uses, in one record (DIRECTORI_TIFF); and what the rest of the library asks of a TIFF without
// converting it: its size, band count, scan resolution and the data-type code of a band. It sits with the
// other picture headers because the band keys and the file envelopes ask for those sizes.
#pragma once

#include <cstdint>
#include <cstdio>

// Result codes of the reader.
#define TIFF_CORRECTE 0
#define ERROR_POSICIO_TIFF (-1)
#define ERROR_NO_ES_TIFF (-2)
#define ERROR_ENTRADA_TIFF (-5)
// The directory could not be opened (already reported by the open message).
#define ERROR_OBRIR_TIFF (-13)
#define ERROR_LECTURA_TIFF (-20)

// Byte-order marks.
#define TIFF_LITTLE_ENDIAN 0x4949
#define TIFF_BIG_ENDIAN 0x4D4D

// GeoTIFF flags: a key or the pixel scale was read; one tie point was read.
#define GEOTIFF_CLAU_O_ESCALA 1
#define GEOTIFF_PUNT_LLIGAM 2

struct PUNT_LLIGAM_TIFF {
    double I, J, K, X, Y, Z;
};

// Arrays and texts are heap blocks owned by the record (null when absent), the element count in the field
// before each array. Released by AlliberaDirectoriTIFF.
struct DIRECTORI_TIFF {
    uint16_t OrdreBytes;
    uint32_t NewSubfileType;
    int16_t SubfileType;
    uint32_t ImageWidth, ImageLength;
    uint32_t nBitsPerSample;
    uint16_t *BitsPerSample;
    int16_t Compression;
    uint8_t Tiled;
    uint32_t StripsPerImage;
    uint32_t ValorStripOffsets;
    uint32_t nStripOffsets;
    uint32_t *StripOffsets;
    uint32_t RowsPerStrip;
    uint32_t ValorStripByteCounts;
    uint32_t nStripByteCounts;
    uint32_t *StripByteCounts;
    uint32_t TileWidth, TileLength;
    uint32_t nTileOffsets;
    uint32_t *TileOffsets;
    uint32_t nTileByteCounts;
    uint32_t *TileByteCounts;
    uint32_t TilesAcross, TilesDown, TilesPerImage;
    int16_t PhotometricInterpretation;
    uint32_t nMinSampleValue;
    uint16_t *MinSampleValue;
    uint32_t nMaxSampleValue;
    uint16_t *MaxSampleValue;
    uint32_t nSMinSampleValue;
    double *SMinSampleValue;
    uint32_t nSMaxSampleValue;
    double *SMaxSampleValue;
    int16_t Threshholding;
    int16_t CellWidth, CellLength;
    int16_t FillOrder;
    uint16_t XResolution, YResolution;
    int16_t XPosition, YPosition;
    uint32_t nTransferFunction;
    uint16_t *TransferFunction;
    uint16_t *ColorMapVermell, *ColorMapVerd, *ColorMapBlau;
    uint32_t nColors;
    int16_t ColorResponseUnit;
    uint32_t nFreeOffsets;
    uint32_t *FreeOffsets;
    uint32_t nFreeByteCounts;
    uint32_t *FreeByteCounts;
    int16_t Orientation;
    uint16_t SamplesPerPixel;
    int16_t PlanarConfiguration;
    uint32_t nGrayResponseCurve;
    uint16_t *GrayResponseCurve;
    int16_t GrayResponseUnit;
    uint16_t BytesPerFila;
    int16_t ResolutionUnit;
    int16_t PageNumber, NumberOfPages;
    int16_t Predictor;
    char *DocumentName, *ImageDescription, *Make, *Model, *Software, *DateTime, *PageName;
    uint32_t T4Options, T6Options;
    uint32_t FlagsGeoTIFF;
    double PixelScaleX, PixelScaleY;
    double TiePointI, TiePointJ, TiePointK, TiePointX, TiePointY;
    uint32_t nTiePoints;
    PUNT_LLIGAM_TIFF *TiePoints;
    int16_t GTModelType, GTRasterType;
    uint16_t ProjectedCSType, GeographicType, ProjLinearUnits;
    uint32_t nSampleFormat;
    uint16_t *SampleFormat;
    char *GDALMetadata;
    char *GDALNoData;
    double ModelTransformation[16];
    uint32_t ExposureTime[2], FNumber[2];
    char ExifVersion[5];
    char DateTimeOriginal[21];
    int16_t MeteringMode;
    uint32_t FocalLength[2];
    uint8_t GPSVersionID[5];
    char GPSLatitudeRef[3];
    uint32_t GPSLatitude[6];
    char GPSLongitudeRef[3];
    uint32_t GPSLongitude[6];
    uint8_t GPSAltitudeRef;
    uint32_t GPSAltitude[2];
    // 1 when a strip or tile offset or byte count of a BigTIFF did not fit in 32 bits: the tables then hold
    // only the low bits, and no block may be read through them.
    uint8_t BlocsMesEnllaDe4GB;
    // Bit 1: XResolution was in the file; bit 2: YResolution. A resolution the file does not state is
    // unknown to the callers, not the default's 300.
    uint8_t ResolucionsLlegides;
};

// Zeroes the record and sets the defaults of a TIFF directory.
void IniciaDirectoriTIFF(DIRECTORI_TIFF *d);
// Frees every array and text, leaving null pointers and zero counts; null is ignored, twice is harmless.
void AlliberaDirectoriTIFF(DIRECTORI_TIFF *d);
// A deep copy; 0 done, 1 out of memory (message 264; the arrays not copied are null).
int CopiaDirectoriTIFF(DIRECTORI_TIFF *desti, const DIRECTORI_TIFF *origen);
// 0 equal, 1 different (two null records are equal).
int ComparaDirectorisTIFF(const DIRECTORI_TIFF *a, const DIRECTORI_TIFF *b);

// Reads the header and the first directory of an open stream into the record (initialised first). Every
// offset and count is checked against the stream's size before it is followed or allocated: a read past
// the end is ERROR_LECTURA_TIFF. The caller releases the record, also after a failure.
int16_t LlegeixCapcaleraTIFF(FILE *f, DIRECTORI_TIFF *d);
// Opens the file, reads its first directory and closes it. Open, read and close failures are reported only
// with `mostrar_missatges`; the header and entry checks always. Negative on failure.
int16_t LlegeixDirectoriTIFF(const char *nom, DIRECTORI_TIFF *d, int mostrar_missatges);

// Data-type code of band `banda` of a directory (15 "byte-TIFF" whenever it cannot be told).
int8_t DonaTipusDadaBandaTIFF(const DIRECTORI_TIFF *d, uint16_t banda);
// Data-type code of band `banda` (15 whenever it cannot be told). A failure other than the open's is
// reported with message 7660 and its code, whatever `mostrar_missatges` says.
int8_t DonaTipusDadaTIFF(const char *nom, uint16_t banda, int mostrar_missatges);
// Columns, rows, bands and scan resolution (dots per inch, 0 for an unknown unit); every output may be
// null. 0.
int DonaMidesIResolucioTIFF(const DIRECTORI_TIFF *d, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                            double *res_x, double *res_y);
// 0 done, 1 failed. Every output may be null. Resolutions in dots per inch, 0 for an unknown unit.
int DonaInfoImatgeTIFF(const char *nom, int32_t *columnes, int32_t *files, int32_t *bandes, double *res_x,
                       double *res_y, int mostrar_missatges);
// The line "%s= %d\n" of message 7660 with a reader's code, in the error box.
void MostraErrorCapcaleraTIFF(int codi);
