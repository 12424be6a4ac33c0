// Temporary and unique names: a stem, a 4-digit counter (or random characters) and an extension, tried
// until a name is free; the temporary folder; temporary files; and backup copies of a file that is
// rewritten in place.
#pragma once

#include <cstdint>
#include <cstdio>

// The temporary folder of the whole program when set (heap text).
extern char *DirectoriTemporalFixat;

// One slot of the counter table: 58 + 126 + 2 bytes.
struct COMPTADOR_NOM_UNIC {
    char arrel[58];
    char extensio[126];
    int16_t comptador;
};
#define N_COMPTADORS_NOMS_UNICS 40
extern COMPTADOR_NOM_UNIC ComptadorsNomsUnics[N_COMPTADORS_NOMS_UNICS];

// Flag bit 0: random characters instead of the counter, drawn from the system's randomness.
#define NOM_UNIC_ALEATORI 1

// New heap paths that do not exist yet, or null.
char *CreaNomFitxerUnic(const char *folder, const char *name, const char *extension, int digits, int flags);
char *DonaNomFitxerUnicNumerat(const char *folder, const char *name);
char *DonaDirectoriTemporal(char *out);
int DefineixDirectoriTemporal(const char *folder);
void AlliberaDirectoriTemporal(void);
char *CreaNomFitxerTemporal(const char *prefix, const char *extension, int digits, int flags);
char *DonaNomFitxerTemporal(const char *prefix, const char *extension);
bool EsFitxerDelDirectoriTemporal(const char *path);
// A new file "TMP" + 4 digits of the temporary folder, opened "w+b"; its heap name in *name.
FILE *ObreFitxerTemporal(char **name);
// 0 done, 1 close failed, 2 remove failed, 3 both. The name is freed.
int TancaFitxerTemporal(FILE *f, char *name);
char *CreaNomFitxerAuxiliar(const char *data_file, const char *extension, const char *second_extension);

// Backup copies of a file rewritten in place.
FILE *ObreCopiaTemporalFitxer(char **copy_name, const char *path);
// 0 done, 1 copy not closed, 2 file not removed, 3 copy not renamed, 9 (no copy) file not removed.
int RestauraCopiaTemporal(FILE *copy, char *copy_name, const char *path);
// 0 done, 1 not closed, 3 not removed, 9 null argument.
int DescartaCopiaTemporal(FILE *copy, char *copy_name);
