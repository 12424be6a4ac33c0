// The running program recorded as one processing step in the lineage of a dataset it writes: who ran it,
// the command line, why, when, with which parameters and on which input datasets (each with the lineage
// already documented for it), and the program's build date, which the program itself is asked for.
#pragma once

#include <cstddef>
#include <cstdint>

struct LLINATGE;
struct PROCES_LLINATGE;
struct PARAMETRE_PROCES;
struct DADES_ORGANISME;
struct PERIODE;

// While 0, recording does nothing (drivers that chain tools keep only the outer run). Initially 1.
extern int EnregistraLlinatge;
// 1 once the running program has appended a process to any lineage; never reset.
extern uint8_t ProcesActualEnregistrat;

// The build-date query waits at most this long for the program (milliseconds).
#define LIMIT_DATA_COMPILACIO_MS 30000
// The build-date text holds at most this many characters.
#define MIDA_DATA_COMPILACIO 16

// Appends the running process to the lineage (organisation name, history, purpose, date and described
// file may be null). 0 done (also while recording is off), 1 failure.
int AfegeixProcesActualLlinatge(LLINATGE *llinatge, const char *organisme, const char *historia,
                                const char *proposit, const PERIODE *data, const char *descrit);
int AfegeixProcesActualLlinatgeOrganisme(LLINATGE *llinatge, const DADES_ORGANISME *organisme,
                                         const char *historia, const char *proposit, const PERIODE *data,
                                         const char *descrit);
// Appends a process unconditionally and fills its program fields and parameters. 0 done, 1 failure.
int AfegeixProcesLlinatge(LLINATGE *llinatge, const DADES_ORGANISME *organisme, const char *historia,
                          const char *proposit, const PERIODE *data, const char *descrit);
// Fills the program fields and parameters of a process from the running program's command line. 0 done;
// 1 when the line cannot be split, has nothing after the program, or memory runs out.
int OmpleParametresProces(PROCES_LLINATGE *proces, const char *descrit, LLINATGE *llinatge, const char *seccio);
// Turns a parameter that names a dataset into a source (or the described dataset itself).
void AssignaFontParametreProces(PARAMETRE_PROCES *parametre, const char *descrit, int primera_sortida,
                                LLINATGE *llinatge, const char *seccio);
// The program's build date, as the program itself writes it, or empty; a buffer of this module, valid
// until the next call. A ".cgi" program is never started.
const char *DonaDataCompilacioPrograma(const char *programa);
// A new copy of the process's command line (the caller frees it), or null.
char *DonaCopiaLiniaComandes(void);
// A short name of a process into out (size bytes): the name without extension, else the command text up to
// its first blank, "." or ":" (a drive letter kept), else message 6351 ("Process").
void DonaNomCurtProces(char *out, size_t size, const char *nom, const char *ordre);
