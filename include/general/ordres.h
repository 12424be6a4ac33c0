// Command-line switches shared by the suite's programs ("/DT=", "/MUT", "/SAC", "/LOG=", "/SQX="), the
// reader that takes one switch and its value out of a command line, the process's command line split into
// arguments, and the path of the running executable. The silent flags and the transcript path that the
// switches set are those of the message boxes (missatge.h).
#pragma once

#include <cstdint>

// The working directory of the run: the "/DT=" directory, else the current directory at start (260 bytes).
extern char *DirectoriTreball;
// The directory that was current before "/DT=" changed it.
extern char *DirectoriActualInicial;
// The number given by "/SQX="; 0 when not given.
extern int32_t NumeroSQX;
// The process's command line split into arguments: entry 0 owns one block with all of them, entries 1
// onwards are separate heap copies.
extern char **ArgumentsLiniaComandes;
extern int32_t NombreArgumentsLiniaComandes;

// Finds a switch in a writable command line, copies its value out and blanks switch and value in the line.
// 1 found, 0 not found.
int ExtreuParametreLiniaComandes(char *line, const char *sw, uint8_t case_sensitive, uint8_t escape, char *value,
                                 int value_size, uint8_t digits_only);
// "/DT=", "/MUT", "/LOG=", "/LOG", "/SAC" in that order; always 0.
int LlegeixParametresComunsLiniaComandes(char *line);
// "/DT=" or "/DT": 0 done, 1 failure.
int EstableixDirectoriTreball(char *line);
// Sets the transcript (a name, or the executable's name with ".log") and appends its dated header line.
int IniciaTranscripcio(const char *executable, const char *name);
void AlliberaNomTranscripcio(void);
void AlliberaParametresComuns(void);
void RestauraDirectoriActualInicial(void);

int LlegeixParametreSQX(char *line);
int HiHaParametreSQX(void);
char *DonaParametreSQX(char *out);

char **DivideixLiniaComandes(const char *text, int32_t *count);
// 0 already filled, 1 filled, 2 failure.
int PreparaArgumentsLiniaComandes(const char *text);
int32_t DonaNombreArguments(void);
const char *DonaArgument(int32_t index);
int CanviaArgument(int32_t index, const char *text);
void AlliberaArguments(void);

// The running executable's full path (static 260 bytes); "" on failure.
char *DonaCamiExecutable(void);
