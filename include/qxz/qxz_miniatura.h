// The thumbnail of a zip package, made by the suite's main program: it is started on the dataset, asked
// through registered window messages and a command file to save a capture of its window as a JPEG file,
// and closed again.
#pragma once

#include <cstdint>

// The folder that holds the suite's main program ("VI32.exe"), as a heap text; null (the default): no
// program makes thumbnails, and packages go without one.
extern char *CarpetaProgramaPrincipalQXZ;
// The pauses of the waits for the main program, in hundredths of the times the waits are made of
// (100, the default: at most about 50 seconds in all).
extern uint32_t EscalaEsperesMiniaturaQXZ;

// 0 when the main program made the JPEG file (it exists and is not empty), 1 otherwise. A program that
// does not answer within the waits is stopped.
int DemanaMiniaturaAlPrograma(const char *jpeg, const char *fitxer_dades);
