// A TIFF's descriptive data in its layer's metadata: the header texts and the GDAL metadata block as
// technical comments, the creation date as a temporal extent.
#pragma once

struct DIRECTORI_TIFF;
struct METADADES_CAPA;

// Appends "label = text" lines of ImageDescription, Make, Model and Software, then the GDAL metadata.
void EscriuLiniesCapcaleraTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md);
// The DateTime text as a period of the temporal extents; Exif settings as comments, the focal length and
// the GPS position in the platform record. 1 done, 0 failed (out of memory, reported; or a GPS angle that
// cannot be converted). A null record stores nothing.
int OmpleMetadadesExifGPSTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md);
