// The launcher's list of recently used reference systems: a program that uses a system writes it into a
// small exchange file and tells the launcher window with a registered message; when no launcher runs, the
// program merges the system into the launcher's parameter file itself.
#pragma once

#include <cstdint>

// The exchange file's stem and extension, the sections' prefix, the launcher's window class and message.
#define PREFIX_FITXER_SRH_RECENT "EXLQ"
#define EXTENSIO_FITXER_SRH_RECENT ".mse"
#define PREFIX_SECCIO_SRH_RECENT "RECENT_USED_SRH_"
#define CLASSE_FINESTRA_LLANCADOR "Director Talvera"
#define MISSATGE_SRH_RECENT "EXE_A_Direct_SRHRecent"
#define MAX_SRH_RECENTS 20

// Tells the launcher that the system was used (afegeix set) or must leave the list (afegeix 0). A session
// of 0 or more is recorded with it. With envia the message is sent and waited for (at most 1,000 ms), else
// posted. 0 done; 1 when no exchange file name could be made.
int NotificaSRHRecent(const char *id, int32_t sessio, int afegeix, int envia);
// Merges the system of the exchange file into the launcher's parameter file (or takes it out): 0 done,
// 1 when the exchange file names no system.
int ActualitzaSRHRecents(const char *fitxer_intercanvi, int afegeix);
