// Files held wholly in memory: the file is read into one movable global memory block when it is opened,
// read, written and sought there like a stream, and written back to disk when it is closed.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

struct FITXER_MEMORIA {
    char *bloc;            // data block (locked movable global memory), null while empty
    char *posicio;         // current position inside the block
    uint32_t capacitat;    // bytes allocated
    uint32_t mida_inicial; // length of the disk file when opened
    uint32_t mida;         // current length of the content
    FILE *fitxer;          // the disk file, open from open to close (binary)
    char mode_text;        // 't' or 'b'
    char acces;            // 'r' or 'w'
    char modificat;        // 1 after a successful write
    char *buffer_format;   // heap buffer of the formatted writes
    uint32_t mida_buffer_format;
    char *nom_fitxer;      // the file's path as opened (heap), where the content goes back on closing
};

FITXER_MEMORIA *ObreFitxerMemoria(const char *nom_fitxer, const char *mode);
FITXER_MEMORIA *ObreFitxerMemoriaSenseGanxo(const char *nom_fitxer, const char *mode);
// Writes the content back when writable and modified, and releases everything; 0 done, -1 failed (reported,
// with the reason). The content goes to a file beside the old one, which it replaces only once whole: a
// failed write (a full disk) leaves the old file as it was. A file opened with "w" is emptied only then.
int TancaFitxerMemoria(FITXER_MEMORIA *fm);
int PosicionaFitxerMemoria(FITXER_MEMORIA *fm, int32_t desplacament, int origen);
size_t LlegeixFitxerMemoria(void *buffer, size_t mida, size_t nombre, FITXER_MEMORIA *fm);
size_t EscriuFitxerMemoria(const void *dades, size_t mida, size_t nombre, FITXER_MEMORIA *fm);
int EscriuCaracterFitxerMemoria(int c, FITXER_MEMORIA *fm);
int EscriuCadenaFitxerMemoria(const char *text, FITXER_MEMORIA *fm);
int EscriuFormatVFitxerMemoria(FITXER_MEMORIA *fm, const char *format, va_list arguments);
int EscriuFormatFitxerMemoria(FITXER_MEMORIA *fm, const char *format, ...);
int LlegeixCaracterFitxerMemoria(FITXER_MEMORIA *fm);
void RebobinaFitxerMemoria(FITXER_MEMORIA *fm);
// The offset of the position from the start of the content.
uint32_t DonaPosicioFitxerMemoria(const FITXER_MEMORIA *fm);

// The table memory-management mode: the host program points this at the mode kept in its settings
// record (null while there is none). Stored -1 (not set) and 3 (automatic) mean 1, memory.
extern int *ModeGestioMemoriaTaulesParametres;
int DonaModeGestioMemoriaTaules(void);
int CanviaModeGestioMemoriaTaules(int mode);

// The block size that a write ending at final bytes needs when capacitat is short.
uint32_t DonaCapacitatCreixementFitxerMemoria(uint32_t capacitat, uint64_t final);
