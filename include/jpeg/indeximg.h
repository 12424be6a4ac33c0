// The "IMG 1.0" row index that the product's rasters and its JPEG files written in strips carry at the end
// of the file: a chain of index blocks and a 32-byte trailer that points to the first one.
#pragma once

#include <cstdint>
#include <cstdio>

#include "general/flux.h"

// The element size (1, 2, 4 or 8) of the row-offset table, with the stream at its first offset; 0 when the
// file has no usable index. With files (the expected row count) above 0 the sizes are checked against it;
// with 0, the block's rows and rows per group go to the outputs given.
int CercaIndexFilesIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, uint32_t files, int32_t *n_files,
                       int32_t *files_grup);
