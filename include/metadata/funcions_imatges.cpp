// The defaults answer with the message of an operation not available in this program.
#include "metadata/funcions_imatges.h"

#include "rel/taulesassoc.h"

namespace {

// Keeps the table of functions that describe images for the metadata reader, filled at first with
// fallbacks that report failure. Each fallback gives its operation's name to one helper, which
// clears the output record, shows the message and returns 1. The hand-over call rebuilds the table
// from the fallbacks and then copies in the non-null members it was given, so code that uses the
// table can call a member without testing it for null.
int NoDisponible(const char *operacio, METADADES_CAPA **md)
{
    if (md) *md = nullptr;
    MostraNoDisponibleEncara(operacio);
    return 1;
}

int SenseJPEG(const char *, METADADES_CAPA **md) { return NoDisponible("CreaDescripcioRasterDesDeJPEG", md); }
int SensePNG(const char *, METADADES_CAPA **md) { return NoDisponible("CreaDescripcioRasterDesDePNG", md); }
int SenseGIF(const char *, METADADES_CAPA **md) { return NoDisponible("CreaDescripcioRasterDesDeGIF", md); }
int SenseTIFF(const char *, METADADES_CAPA **md) { return NoDisponible("CreaDescripcioRasterDesDeTIFF", md); }
int SenseECW(const char *, METADADES_CAPA **md) { return NoDisponible("CreaDescripcioRasterDesDeECW", md); }
int SenseMrSID(const char *, METADADES_CAPA **md) { return NoDisponible("CreaDescripcioRasterDesDeMrSID", md); }

// The order must follow the struct's members: all six share one signature, so a swapped pair would
// still compile and report the wrong operation.
const FUNCIONS_IMATGES_METADADES PER_DEFECTE_FUNCIONS_IMATGES = {SenseJPEG, SensePNG, SenseGIF, SenseTIFF, SenseECW, SenseMrSID};

} // namespace

FUNCIONS_IMATGES_METADADES FuncionsImatgesMetadades = PER_DEFECTE_FUNCIONS_IMATGES;

void EstableixFuncionsImatgesMetadades(const FUNCIONS_IMATGES_METADADES *funcions)
{
    // Starting again from the fallbacks drops what an earlier call handed over: a call with only
    // JPEG followed by one with only PNG leaves JPEG on its fallback.
    FuncionsImatgesMetadades = PER_DEFECTE_FUNCIONS_IMATGES;
    if (!funcions) return;
    if (funcions->CreaDescripcioRasterDesDeJPEG)
        FuncionsImatgesMetadades.CreaDescripcioRasterDesDeJPEG = funcions->CreaDescripcioRasterDesDeJPEG;
    if (funcions->CreaDescripcioRasterDesDePNG)
        FuncionsImatgesMetadades.CreaDescripcioRasterDesDePNG = funcions->CreaDescripcioRasterDesDePNG;
    if (funcions->CreaDescripcioRasterDesDeGIF)
        FuncionsImatgesMetadades.CreaDescripcioRasterDesDeGIF = funcions->CreaDescripcioRasterDesDeGIF;
    if (funcions->CreaDescripcioRasterDesDeTIFF)
        FuncionsImatgesMetadades.CreaDescripcioRasterDesDeTIFF = funcions->CreaDescripcioRasterDesDeTIFF;
    if (funcions->CreaDescripcioRasterDesDeECW)
        FuncionsImatgesMetadades.CreaDescripcioRasterDesDeECW = funcions->CreaDescripcioRasterDesDeECW;
    if (funcions->CreaDescripcioRasterDesDeMrSID)
        FuncionsImatgesMetadades.CreaDescripcioRasterDesDeMrSID = funcions->CreaDescripcioRasterDesDeMrSID;
}
