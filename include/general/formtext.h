// Quoting, escapes and text layout: enclosing texts in quotes and removing them, C-style escapes,
// splitting texts into lines, word wrapping, word counts and abbreviations, multi-strings (texts each
// ended by NUL, the whole ended by an empty text) and small label helpers. They work in place or into
// the caller's buffer, which must have room for the longer result, unless they return a new block.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// Quotes.
// Encloses the first n characters (-1: all) in double quotes; the rest is dropped.
char *EncometaCadenaDobles(char *text, int n);
// Encloses between opening and closing, doubling each of them inside.
char *EncometaCadena(char *text, char opening, char closing);
char *EncometaSiConteSeparadors(char *text, char opening, char closing);
int TeBlancsExtrems(const char *text);
char *EncometaSiTeBlancsExtrems(char *text);
char *EncometaValorINI(char *text);
// The same on a heap text, grown by 3 bytes first; the (possibly moved) text.
char *EncometaCadenaDinamicaSiTeBlancs(char **text);
char *EncometaValorINIDinamic(char **text);
char *TreuCometesExtremes(char *text);
char *TreuApostrofsExtrems(char *text);
// A command-line argument, quoted when it holds a character the command interpreter treats specially.
char *EncometaArgumentOrdres(char *out, const char *text);

// Escapes.
char *InterpretaSequenciesEscapament(char *text);
char *InterpretaSequenciesC(char *text);
// The text never grows beyond size - 1 characters: its tail is dropped to make room.
char *EscapaCaractersControl(char *text, size_t size);
// In place: \a \b \f \n \r \t back to their characters, a backslash before any other character dropped.
char *DesescapaCaractersControl(char *text);

// Lines and words.
// The number of lines; with lines, a new global block of count + 1 pointers: the text, the start of
// each further line and the end of the text (released with AlliberaMemoriaGlobal).
int SeparaLinies(char *text, char ***lines, size_t *longest);
// Word wrap into out (size bytes); line breaks are LF, or LF and a tab with indent.
char *TallaTextEnLinies(char *text, int width, char *out, size_t size, int indent);
int ComptaParaules(const char *text);
int ComptaCaractersSignificatius(const char *text);
char *TreuDarreraParaula(char *text);
char *NormalitzaBlancs(char *text);
char *SubstitueixNombres(char *text, const char *replacement);
int ExtreuLletraParaules(const char *text, int k, char *out, int limit);
// An abbreviation of exactly length characters; 1 when the text was simply copied, 0 when abbreviated.
int AbreujaText(const char *text, char *out, int length);

// Multi-strings.
int SeparaCadenaEnMultiCadena(char *text, char c);
int UneixMultiCadena(char *multi, char c);
char *DonaFinalMultiCadena(const char *multi);
size_t DonaMidaMultiCadena(const char *multi);
int ComptaCadenesMultiCadena(const char *multi);
char *DonaCadenaNMultiCadena(const char *multi, int n);
char *DuplicaMultiCadena(const char *multi);
char **DonaPunterosMultiCadena(uint32_t *count, const char *multi);
// A new global block with the UTF-16 form; null after reporting the failure.
WCHAR *MultiCadenaAWide(const char *multi);
// Element 0 owns the heap copy of the text (release with AlliberaVectorBlocUnic); null when a field is
// empty or memory fails.
char **SeparaCadenaEnLlista(uint32_t *count, const char *text, const char *separator);

// Labels and small helpers.
char *TreuAmpersand(char *out, const char *text);
char *TreuPuntsSuspensius(char *out, const char *text);
char *TreuCaracterFinal(char *text, char c);
char *CopiaSenseCaracterFinal(char *out, const char *text, char c);
int XorCadena(const char *text);
char DonaByteDeDigitsHex(const char *text);
