// File-or-memory streams.
#include "general/fitxmem.h"
#include "general/flux.h"

#include <windows.h>

#include "general/fitxer.h"

// Sends each stream operation either to the C runtime or to the memory-file functions, according
// to a flag that the caller passes along with both handles. Only the handle that the flag selects
// is used, so the other may be null. ObreFluxDades builds the record that holds the flag and the
// handles, which callers then hand to the other functions.
int PosicionaFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t desplacament, int origen)
{
    if (es_memoria) return PosicionaFitxerMemoria(fm, desplacament, origen);
    return fseek(f, desplacament, origen);
}

size_t LlegeixFitxerOMemoria(uint32_t es_memoria, void *buffer, size_t mida, size_t nombre, FILE *f,
                             FITXER_MEMORIA *fm)
{
    if (es_memoria) return LlegeixFitxerMemoria(buffer, mida, nombre, fm);
    return fread(buffer, mida, nombre, f);
}

size_t EscriuFitxerOMemoria(uint32_t es_memoria, const void *dades, size_t mida, size_t nombre, FILE *f,
                            FITXER_MEMORIA *fm)
{
    if (es_memoria) return EscriuFitxerMemoria(dades, mida, nombre, fm);
    return fwrite(dades, mida, nombre, f);
}

int32_t DonaPosicioFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm)
{
    if (es_memoria) return (int32_t)DonaPosicioFitxerMemoria(fm);
    return (int32_t)ftell(f);
}

int EscriuFormatFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Only one branch runs, so args is consumed once before va_end.
    int n = es_memoria ? EscriuFormatVFitxerMemoria(fm, format, args) : vfprintf(f, format, args);
    va_end(args);
    return n;
}

int EscriuCaracterFitxerOMemoria(uint32_t es_memoria, int c, FILE *f, FITXER_MEMORIA *fm)
{
    if (es_memoria) return EscriuCaracterFitxerMemoria(c, fm);
    return fputc(c, f);
}

int TancaFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm)
{
    if (es_memoria == 1) return TancaFitxerMemoria(fm);
    // A null system stream gives EOF here, because fclose does not accept null.
    return f ? fclose(f) : EOF;
}

void RebobinaFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm)
{
    if (es_memoria == 1) RebobinaFitxerMemoria(fm);
    else if (f) rewind(f);
}

FLUX_DADES *ObreFluxDades(int tipus, const char *nom_fitxer, const char *mode)
{
    // GlobalLock gives null for a null handle, so the one test below covers both calls.
    FLUX_DADES *flux = (FLUX_DADES *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FLUX_DADES)));
    if (!flux) return nullptr;
    if (tipus == 1) {
        flux->fitxer_memoria = ObreFitxerMemoria(nom_fitxer, mode);
        // The flag is set only after a successful open. After a failure it stays 0 with both
        // pointers null, which closing and rewinding tolerate; check the pointers before any other
        // operation.
        if (flux->fitxer_memoria) flux->es_memoria = 1;
        flux->fitxer = nullptr;
    } else {
        flux->fitxer = ObreFitxer(nom_fitxer, mode);
        flux->fitxer_memoria = nullptr;
        flux->es_memoria = 0;
    }
    return flux;
}
