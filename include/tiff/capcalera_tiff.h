// A TIFF's descriptive data in its layer's metadata: the header texts and the GDAL metadata block as
// technical comments, the creation date as a temporal extent.
#pragma once

struct DIRECTORI_TIFF;
struct METADADES_CAPA;

// Appends "label = text" lines of ImageDescription, Make, Model and Software, then the GDAL metadata.
void EscriuLiniesCapcaleraTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md);
// The DateTime text as a period of the temporal extents. 1 done, 0 failed. A null record forms nothing.
int OmpleMetadadesExifGPSTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md);
