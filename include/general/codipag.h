// The internal code page and the table of conversion hooks. The library keeps its texts in one 8-bit code
// page (Windows-1252 unless ModeTextOEM is set, code page 850 then) and converts through these hooks where
// texts meet the system, text files and DBF tables.
#pragma once

#include <cstdint>
#include <string>

#include "general/carac.h"

// Code page numbers; 8 stands for UTF-8.
#define JOC_CARAC_OEM850 850
#define JOC_CARAC_ANSI1252 1252
#define JOC_CARAC_UTF8 8

typedef char *(*GANXO_TEXT)(char *text);
typedef char *(*GANXO_TEXT_JOC)(char *text, int code_page);
typedef int (*GANXO_CARACTER)(char c);
typedef char (*GANXO_CAS)(char c);

// Clear in this program; nothing changes it while the program runs.
extern uint8_t ModeTextOEM;
// Text files, and DBF files without a code page of their own, are in Windows-1252.
extern uint8_t FitxersTextEn1252;
extern uint8_t FitxersDBFEn1252;

extern GANXO_TEXT GanxoTextAFitxer;
extern GANXO_TEXT GanxoTextDeFitxer;
extern GANXO_TEXT GanxoTextADBF;
extern GANXO_TEXT_JOC GanxoDBFAANSI;
extern GANXO_TEXT_JOC GanxoANSIADBF;
extern GANXO_TEXT GanxoInternAANSI;
extern GANXO_CARACTER GanxoCaracterInternAANSI;
extern GANXO_TEXT GanxoANSIAIntern;
extern GANXO_TEXT GanxoOEMAIntern;
extern GANXO_TEXT GanxoInternAOEM;
extern GANXO_CARACTER GanxoCaracterInternAOEM;
extern GANXO_TEXT GanxoNom;
extern GANXO_TEXT GanxoCami;

extern GANXO_CAS GanxoMajuscula;
extern GANXO_CAS GanxoMinuscula;
extern GANXO_TEXT GanxoMajuscules;
extern GANXO_TEXT GanxoMinuscules;
// One-character texts of the internal code page: superscript two and three, diaeresis.
extern char TextQuadratIntern[2];
extern char TextCubIntern[2];
extern char TextDieresiIntern[2];

// Sets the hooks from GanxoInternAANSI on, the case hooks and the special characters by ModeTextOEM.
void AjustaConversionsCodiPagina(void);
// Reads the default code pages of text and DBF files from the parameter file, when its path is known,
// and sets the first three hooks. Returns 0.
int LlegeixJocsCaracPerDefecte(void);
// The second half of LlegeixJocsCaracPerDefecte: the flags from the two values read ("1252" exactly
// means Windows-1252; null means the key's default) and the three file hooks from the flags.
void EstableixJocsCaracPerDefecte(const char *text_files, const char *dbf_files);

// DBF language-driver bytes.
int DonaJocCaracDeLanguageDriverDBF(uint8_t driver, int default_code_page);
uint8_t DonaLanguageDriverDeJocCarac(int code_page);
int EsLanguageDriverANSI(uint8_t driver);
int EsLanguageDriverOEM850(uint8_t driver);
int EsLanguageDriverUTF8(uint8_t driver);

// Conversions by DBF code page, in place; each returns the text.
char *ConverteixDBFaANSI(char *text, int code_page);
char *ConverteixANSIaDBF(char *text, int code_page);
// A text in the code page of a DBF table (through GanxoANSIADBF). A UTF-8 table may need more bytes than
// the text has, which no conversion in place can give, so the text comes back as a new string.
std::string TextADBF(const char *text, int code_page);
// The length of the longest head of text that fits n bytes without cutting a character of the code page.
size_t TallaTextDBF(const std::string &text, size_t n, int code_page);
char *ConverteixDBFaOEM(char *text, int code_page);
char *ConverteixOEMaDBF(char *text, int code_page);
