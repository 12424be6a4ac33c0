// The start-up call of programs that use spatial analysis: it links the lower layers (EnllacaCapes) and then
// hands the raster layer the analysis functions it calls upward (the rasterisation that clips a mosaic, the
// structuring that joins vector layers).
#pragma once

void EnllacaCapesAnalisi(void);
