// Checking a DBF written by another program, cell by cell, against the stored forms the rest of the
// system expects, and mending what is found.
#pragma once

#include <cstdint>

// Problem bits; they are set as the problems are met and never cleared.
#define DBF_C_AMB_NUL 0x0001
#define DBF_C_AMB_CONTROL 0x0002
#define DBF_N_AMB_NUL 0x0004
#define DBF_N_AMB_CONTROL 0x0008
#define DBF_N_AMB_COMA 0x0010
#define DBF_N_NO_AJUSTAT 0x0020
#define DBF_N_NO_NUMERIC 0x0040
#define DBF_L_NUMERIC 0x0080
#define DBF_L_INVALID 0x0100
#define DBF_D_INVALIDA 0x0200
#define DBF_CAMPS_F 0x0400
#define DBF_FINAL_INCORRECTE 0x0800
#define DBF_N_MASSA_AMPLE 0x1000
#define DBF_LONGITUD_REGISTRE 0x2000
#define DBF_NO_COMPROVADA 0x4000

// The problem word (0: clean). With repair, the mended table is written beside the file and put in its
// place whole, and only when every problem found can be mended: with 0x4000 in the answer the file is as
// it was.
uint32_t ComprovaIReparaDBF(const char *cami, int repara);
