// The list of reference systems that choosers offer (the configured default system, a layer's own, the
// user's catalogue systems, then the master catalogue's) and the default reference system and units of the
// product's parameter file.
#pragma once

#include <windows.h>

#include <cstdint>

#include "refsys/f_snyder.h"

struct PARAMETRES_APLICACIO;

// Flags of CreaLlistaSistemesReferencia.
#define LLISTA_SR_MESTRA 1
#define LLISTA_SR_USUARI 2
#define LLISTA_SR_PER_DEFECTE 8
#define LLISTA_SR_NOMES_SORTIDA 0x10
#define LLISTA_SR_REPETITS 0x100

struct LLISTA_SISTEMES_REFERENCIA {
    uint32_t n;
    RESUM_SISTEMA_REFERENCIA *Items;   // owned, each with its own description
};

// A new list, or null (the reason shown: no records, a table that cannot be opened, out of memory).
LLISTA_SISTEMES_REFERENCIA *CreaLlistaSistemesReferencia(uint32_t flags, const char *rel);
void AlliberaLlistaSistemesReferencia(LLISTA_SISTEMES_REFERENCIA *llista);
// The index of the first item with that identifier (case ignored), or -1.
int CercaEnLlistaSistemes(const LLISTA_SISTEMES_REFERENCIA *llista, const char *id);
// That item's description, or an empty text.
const char *DonaDescripcioDeLlistaSistemes(const LLISTA_SISTEMES_REFERENCIA *llista, const char *id);
// Keeps, in order, the items in "deg" (or units equivalent to it); 1 when none is left, else 0.
int DeixaNomesSistemesEnGraus(LLISTA_SISTEMES_REFERENCIA *llista);
// Sends the message once per item with 0 and its description (at most 255 characters).
void OmpleControlAmbSistemes(HWND finestra, UINT missatge, const LLISTA_SISTEMES_REFERENCIA *llista);

// [Metrica] "RefSystem" (default "plane") and "RefUnits" (default: the default system's units, else
// "pixels") of the file (null: the product's parameter file) into the record, then its unit converters.
void LlegeixSistemaReferenciaPerDefecte(const char *fitxer, PARAMETRES_APLICACIO *parametres);
// [Metrica] "RefSystem" (default "UTM-31N-ETRS89") and "RefUnits" (default "m") of the product's parameter
// file, or the defaults without one. id holds 80 bytes, unitats 66.
void DonaSistemaReferenciaPerDefecte(char *id, char *unitats);
