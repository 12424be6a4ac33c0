// Mosaics of rasters, map documents and vector layers, and the process-state file through which long
// processes report how far they have come.
#pragma once

#include <cstdint>

// Process state. Every key reaches the disk before the write returns, so that another program can follow
// the process; with no state file set, writes do nothing and reads give the empty text.
#define SECCIO_ESTAT_PROCES "ESTAT_PROCES"
#define CLAU_ESTAT_CAPA_PROCES "QXZ_CapaProces"
#define CLAU_ESTAT_ACABAT "Acabat"

// The program that starts a long process names its state file (a copy is kept; null or empty: none) and
// may turn writing off (0) or on (1). Naming a new file forgets the previous one.
void EstableixFitxerEstatProces(const char *fitxer);
const char *DonaFitxerEstatProces(void);
void EstableixEscripturaEstatProces(uint8_t activa);
// A null value removes the key. Always 0.
int EscriuEstatProces(const char *clau, const char *valor);
// 1 when the value is empty or blanks only (also with no state file), else 0.
int LlegeixEstatProces(const char *clau, char *buffer, uint32_t mida);
// Marks the end ("Acabat" = "1") and forgets the file. Always 0.
int AcabaEstatProces(void);
