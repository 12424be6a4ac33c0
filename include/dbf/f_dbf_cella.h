// Small operations that the table tools share: one value into one cell, one field over a run of records
// in stages, a record copied into another layout by field names, the code table of a field's distinct
// values, the name suffix of a vector file's attribute table, and release helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"

// Modes of the staged column writer.
#define ESCRIPTURA_COLUMNA_PREPARA 0
#define ESCRIPTURA_COLUMNA_PREPARA_I_FORMATA 1
#define ESCRIPTURA_COLUMNA_ACABA 2
#define ESCRIPTURA_COLUMNA_ESCRIU 3
#define ESCRIPTURA_COLUMNA_FORMATA_I_ESCRIU 4

struct ESCRIPTURA_COLUMNA {
    BDXP *bd_xp;
    uint32_t camp;
    uint32_t registre;
    const char *valor;
    uint8_t NumerosComText;
    uint8_t mode;
};

// A cell's n characters read as "%lf" reads them: leading blanks, then a number; what follows is ignored.
bool LlegeixNombreCellaDBF(const char *cella, size_t n, double *v);

// Whether the open stream of a table holds the records its header claims. A count read from a header
// bounds nothing (no buffer, no loop) until this says so; false is reported with message 128 naming the
// file.
bool RegistresCabenAlFitxer(const BDXP *bd_xp, FILE *f);

// A table descriptor and a stream of its own, both closed and released at the end of a scope.
struct TaulaAmbFlux {
    BDXP *b = nullptr;
    FILE *f = nullptr;
    TaulaAmbFlux() = default;
    TaulaAmbFlux(const TaulaAmbFlux &) = delete;
    TaulaAmbFlux &operator=(const TaulaAmbFlux &) = delete;
    ~TaulaAmbFlux();
};

// The cell text of a value for a field (width bytes and a NUL into cella). False when a number does not
// fit the width: the cell is never given a different number.
// Writes a text right-aligned in its field of a record; a text wider than the field keeps its last characters.
void PosaTextDretaRegistre(std::vector<char> &registre, const CAMP_BDXP &c, const std::string &valor);
bool FormataValorCella(char *cella, const CAMP_BDXP *camp, const char *valor, uint8_t numeros_com_text);

// 1 written, 0 failed (reported; a number that does not fit is refused and the cell left as it was).
int EscriuValorCella(BDXP *bd_xp, uint32_t camp, uint32_t registre, const char *valor, uint8_t numeros_com_text);
// 1 done, 0 failed (reported).
int EscriuColumnaPerEtapes(ESCRIPTURA_COLUMNA *peticio);
// 1 copied; 0 when a number did not fit its destination field (that cell is left blank).
int CopiaRegistrePerNomsCamps(const BDXP *desti, char *registre_desti, const BDXP *origen, const char *registre_origen);
// 1 written or nothing to write, 0 failed (reported). The code table is written beside its path and put
// in its place whole.
int CreaTaulaCodisValors(const char *cami_origen, uint32_t camp, const char *cami_codis, uint8_t numeros_com_text);
const char *DonaSufixDBFTopologia(const char *extensio);

void AlliberaBDXPIBuffer(BDXP *bd_xp, void *buffer, uint8_t avisa_corrupcio);
void AlliberaTaulesIBuffers(BDXP *a, BDXP *b, void *buffer1, void *buffer2, void *buffer3);
void AlliberaValorsDiferents(void **valors, char tipus);
void SumaAnteriors(int32_t *valor, uint32_t n);
