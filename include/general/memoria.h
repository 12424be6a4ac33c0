// Arrays and global memory: Windows global memory used through its locked pointer alone, heap
// reallocation that zero-fills what it adds, two- and three-dimensional arrays addressed through row
// tables (heap or global memory), matrices indexed by arbitrary inclusive ranges, and byte-order reversal.
// Every array constructor reports a failed allocation with message 264 and returns null.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// Global memory through the locked pointer. Releasing null does nothing; the result is what GlobalFree
// returns (null when released).
HGLOBAL AlliberaMemoriaGlobal(void *locked);
// flags: GMEM_MOVEABLE, or GMEM_MOVEABLE | GMEM_ZEROINIT. Null on failure, the old block kept.
void *ReassignaMemoriaGlobal(void *locked, size_t new_size, UINT flags);
// Heap reallocation; the bytes from old_size to new_size become zero. Null on failure, the old block kept.
void *ReassignaMemoriaAmbZeros(void *block, size_t new_size, size_t old_size);
void AlliberaMemoria(void *block);
// malloc of at least one byte; null after message 256 with the size.
void *ReservaMemoriaAvisant(size_t size);
// Zeroed movable global memory of at least one byte, through its locked pointer; null, silent, on failure.
void *ReservaMemoriaGlobalZeros(size_t size);
// 1 when p is not null and start <= p < start + size.
int EsPunterDinsBloc(const void *p, const void *start, size_t size);

// Two-dimensional arrays in one element block: the row table is returned and entry i points at row i.
// The byte forms take the row size in bytes.
unsigned char **CreaMatriu2D(uint32_t rows, uint32_t row_bytes);
unsigned char **CreaMatriu2DZeros(uint32_t rows, uint32_t row_bytes);
unsigned char **CreaMatriu2DGlobal(uint32_t rows, uint32_t row_bytes);
unsigned char **CreaMatriu2DGlobalZeros(uint32_t rows, uint32_t row_bytes);
int16_t **CreaMatriu2D16(uint32_t rows, uint32_t columns);
int16_t **CreaMatriu2D16Zeros(uint32_t rows, uint32_t columns);
int16_t **CreaMatriu2D16Global(uint32_t rows, uint32_t columns);
int32_t **CreaMatriu2D32(uint32_t rows, uint32_t columns);
int32_t **CreaMatriu2D32Zeros(uint32_t rows, uint32_t columns);
int32_t **CreaMatriu2D32Global(uint32_t rows, uint32_t columns);
int32_t **CreaMatriu2D32GlobalZeros(uint32_t rows, uint32_t columns);
double **CreaMatriu2DDouble(uint32_t rows, uint32_t columns);
double **CreaMatriu2DDoubleZeros(uint32_t rows, uint32_t columns);
double **CreaMatriu2DDoubleGlobal(uint32_t rows, uint32_t columns);
double **CreaMatriu2DDoubleGlobalZeros(uint32_t rows, uint32_t columns);

// Two-dimensional arrays with one heap block per row.
unsigned char **CreaMatriu2DPerFiles(uint32_t rows, uint32_t row_bytes);
unsigned char **CreaMatriu2DPerFilesZeros(uint32_t rows, uint32_t row_bytes);
int16_t **CreaMatriu2D16PerFiles(uint32_t rows, uint32_t columns);
int16_t **CreaMatriu2D16PerFilesZeros(uint32_t rows, uint32_t columns);
int32_t **CreaMatriu2D32PerFiles(uint32_t rows, uint32_t columns);
int32_t **CreaMatriu2D32PerFilesZeros(uint32_t rows, uint32_t columns);
double **CreaMatriu2DDoublePerFiles(uint32_t rows, uint32_t columns);
double **CreaMatriu2DDoublePerFilesZeros(uint32_t rows, uint32_t columns);

// Resizes a CreaMatriu2D array (null: a new one); the new row table, or null.
unsigned char **RedimensionaMatriu2D(unsigned char **array, uint32_t old_rows, uint32_t new_rows, uint32_t row_bytes);

// Releases: heap one-block arrays, global one-block arrays, per-row arrays.
void AlliberaMatriu2D(void *row_table);
void AlliberaMatriu2DDouble(double **row_table);
void AlliberaMatriu2DGlobal(void *row_table);
void AlliberaMatriu2DPerFiles(void *row_table, uint32_t rows);

// Three-dimensional arrays, zero-filled. Per plane: a plane table of one-block two-dimensional arrays.
unsigned char ***CreaMatriu3D(uint32_t planes, uint32_t rows, uint32_t row_bytes);
int32_t ***CreaMatriu3D32(uint32_t planes, uint32_t rows, uint32_t columns);
double ***CreaMatriu3DDouble(uint32_t planes, uint32_t rows, uint32_t columns);
void AlliberaMatriu3D(void *planes_table, uint32_t planes);
void AlliberaMatriu3DParaules(void *planes_table, uint32_t planes);
// One block: a plane table, one block of row pointers and one element block.
int16_t ***CreaMatriu3DBloc16(uint32_t planes, uint32_t rows, uint32_t columns);
int32_t ***CreaMatriu3DBloc32(uint32_t planes, uint32_t rows, uint32_t columns);
double ***CreaMatriu3DBlocDoubleGlobal(uint32_t planes, uint32_t rows, uint32_t columns);
double ***CreaMatriu3DBlocDoubleGlobalZeros(uint32_t planes, uint32_t rows, uint32_t columns);
void AlliberaMatriu3DBloc(void *planes_table);
void AlliberaMatriu3DBlocGlobal(void *planes_table);

// Matrices of doubles indexed from first to last row and column, both inclusive and of any sign:
// m[first_row][first_column] is the first element. Zero-filled.
double **CreaMatriuIndexada(int32_t first_row, int32_t last_row, int32_t first_column, int32_t last_column);
double **CreaMatriuIndexadaGlobal(int32_t first_row, int32_t last_row, int32_t first_column, int32_t last_column);
void AlliberaMatriuIndexada(double **m, int32_t first_row, int32_t last_row, int32_t first_column);
void AlliberaMatriuIndexadaGlobal(double **m, int32_t first_row, int32_t last_row, int32_t first_column);
// A heap row table over the caller's storage (block[0] is m[first_row][first_column]); the caller
// releases the row table with free(m + first_row - 1) and keeps its storage.
double **CreaMatriuIndexadaSobreBloc(double *block, int32_t first_row, int32_t last_row, int32_t first_column,
                                     int32_t last_column);

// Byte order, in place.
void CanviaOrdreBytesVector16(void *values, uint32_t count);
void CanviaOrdreBytesVector32(void *values, uint32_t count);
void CanviaOrdreBytesVector64(void *values, uint32_t count);
void CanviaOrdreBytes16(void *value);
void CanviaOrdreBytes32(void *value);
void CanviaOrdreBytes64(void *value);
