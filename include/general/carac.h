// Character tables and code pages: code page 850 <-> Windows-1252 by the library's own tables, accented
// upper and lower case in both code pages, folding of texts into identifiers and names without accents,
// the encoding guess of a text file, and conversions between 8-bit texts, UTF-8, UTF-16 and BSTR.
// Single-character operations take plain (signed) chars: an accented letter arrives as a negative value.
#pragma once

#include <cstddef>
#include <string>

#include <windows.h>
#include <oleauto.h>

// Count value meaning "up to the NUL" for the counted conversions.
#define FINS_AL_NUL 0xFFFF

// Code page 850 and Windows-1252, in place; bytes below 128 are never touched.
char *ConverteixTextOEMaANSI(char *text);
char *ConverteixTextOEMaANSIN(char *text, size_t count);
// kind 1 or 2: the unmappable bytes of that kind become the replacement byte.
char *ConverteixTextANSIaOEMAmbSubstitut(char *text, int kind, char replacement);
char *ConverteixTextANSIaOEM(char *text);
char *ConverteixTextANSIaOEMN(char *text, size_t count);
// One character; the result is the converted byte as a value 0 to 255.
int ConverteixCaracterANSIaOEMAmbSubstitut(char c, int kind, char replacement);
int ConverteixCaracterANSIaOEM(char c);
int ConverteixCaracterOEMaANSI(char c);
// Identities, for the conversion hooks where no conversion applies. RetornaCaracter gives the byte as a
// value 0 to 255, as the character conversions do.
char *RetornaArgument(char *text);
char *RetornaPrimerArgument(char *text, int other);
int RetornaCaracter(char c);
// Releases the cached Windows-1252 -> 850 table and forgets its kind.
void AlliberaTaulaANSIaOEM(void);

// Case and letters in Windows-1252.
char MajusculaAmbAccents(char c);
char MinusculaAmbAccents(char c);
// MajusculaAmbAccents of each of the 256 bytes, indexed by the byte.
const unsigned char *TaulaMajusculesAmbAccents(void);
int EsMajuscula(char c);
int EsMinuscula(char c);
int EsLletra(char c);
char *MajusculesAmbAccents(char *text);
char *MinusculesAmbAccents(char *text);
// The first character, or the second when the first is the accelerator mark '&'.
char *PrimeraLletraMajuscula(char *text);
char *PrimeraLletraMinuscula(char *text);
char CaracterIdentificador(char c);
char *TreuAccentsIdentificador(char *text);
char CaracterNomSenseAccents(char c);
char *TreuAccentsNom(char *text);
char *MajusculesSenseAccents(char *text);

// Case and letters in code page 850.
char MajusculaOEM(char c);
char MinusculaOEM(char c);
// MajusculaOEM of each of the 256 bytes, indexed by the byte.
const unsigned char *TaulaMajusculesOEM(void);
int EsMajusculaOEM(char c);
int EsMinusculaOEM(char c);
int EsLletraOEM(char c);
char *MajusculesOEM(char *text);
char *MinusculesOEM(char *text);
char CaracterIdentificadorOEM(char c);
char *TextIdentificadorOEM(char *text);

// Encoding of a text file, from its first `maximum` bytes: 0 empty, 1 failure (reported), 2 binary,
// 3 UTF-8 (or plain ASCII), 4 Windows-1252, 5 code page 850.
#define CODIFICACIO_BUIT 0
#define CODIFICACIO_ERROR 1
#define CODIFICACIO_BINARI 2
#define CODIFICACIO_UTF8 3
#define CODIFICACIO_ANSI 4
#define CODIFICACIO_OEM 5
int DetectaCodificacioFitxerText(const char *path, size_t maximum);

// UTF-8. Code page 1252 selects the system's ANSI code page, any other value its OEM code page; code
// page 8 names UTF-8 in the DBF code-page conversions. Results count the bytes written with the NUL.
int TextAUTF8(const char *text, char *out, size_t size);
int TextAUTF8DesDe(const char *text, char *out, size_t size, int code_page);
// Grows *buffer (heap) to 4 x length + 1 bytes when smaller; 0 done, 1 out of memory (reported).
int ConverteixAUTF8(char **buffer, size_t *capacity, const char *text);
int ConverteixAUTF8DesDe(char **buffer, size_t *capacity, const char *text, int code_page);
int TextUTF8AJocCaracters(const char *utf8, char *out, size_t size, int code_page);
int TextUTF8AANSI(const char *utf8, char *out, size_t size);
// Repairs letters written with combining accents and a few letters the code page lacks; returns the
// characters walked, 0 when the source is not valid UTF-8.
int CorregeixAccentsDescompostos(const char *source, char *text, int code_page);
int TextUTF8AJocCaractersCorregit(const char *utf8, char *out, size_t size, int code_page);
int TextUTF8AANSICorregit(const char *utf8, char *out, size_t size);

// UTF-16; count and size are in characters and bytes, whole texts with their NUL.
int TextAWide(const char *text, WCHAR *out, int count, int code_page);
int TextANSIAWide(const char *text, WCHAR *out, int count);
int WideATextJocCaracters(const WCHAR *wide, char *out, int size, int code_page);
// Wide text in a code page, a character at a time: "?" stands for each one the page lacks, counted in
// *perduts when given.
std::string TextDeAmpleAJoc(const WCHAR *ample, UINT joc, unsigned long *perduts);
int WideAANSI(const WCHAR *wide, char *out, int size);
// New global blocks (release with AlliberaMemoriaGlobal); null after reporting the failure.
WCHAR *DonaWideDeANSI(const char *text, int count);
WCHAR *DonaWideDeText(const char *text);
BSTR CadenaABSTR(const char *text);
int DonaMidaANSIDeWide(const WCHAR *wide);
char *DonaANSIDeWide(const WCHAR *wide);
// flags: 1 a short buffer returns 2 without a report; 2 failures return 1 without a report.
#define UNICODE_A_ANSI_AVISA_MIDA 1
#define UNICODE_A_ANSI_SILENCIOS 2
int ConverteixUnicodeAAnsi(const WCHAR *wide, char *out, int size, int flags);
