// HTML text utilities: character entities, titles of HTML files, HTML to plain text, "<ARG=...>" markers,
// CSS colour names, bare ampersands and the line-break encoding of texts kept as REL values.
#pragma once

#include <cstddef>
#include <windows.h>

// Character code (0-255) of a named entity ("eacute"), or of "#65"; -1 when unknown.
int DonaCaracterEntitatHTML(const char *nom);
// Characters 0xA1-0xFF (and blanks, with blancs set) become entities in place, within mida bytes;
// returns how many characters had to be removed for lack of room.
int TextAEntitatsHTML(char *text, size_t mida, int blancs);
// Title of an HTML file into sortida (at most mida-1 characters); 0 read, 1 file not opened.
int LlegeixTitolHTML(const char *nom_fitxer, char *sortida, const char *per_defecte, size_t mida);
// HTML to plain text in place (flags 1: attribute text, 2: closing tags as line ends, 4: one attribute a line).
char *HtmlATextPla(char *text, int flags);
// Strips <html>/<pre> wrappers, or escapes the text for XML within espai more bytes.
int PreparaTextPerHTML(char *text, size_t espai);
// Replaces text by the value of the first marker that begins with obertura ("<ARG=").
char *ExtreuValorMarca(char *text, const char *obertura);
int HiHaMarca(const char *text, const char *obertura);
// Two hexadecimal digits -> 0-255, or -1.
int HexAByte(const char *text);
// A CSS colour name or "#rrggbb" -> colour; 0 done, 1 unknown (colour 0).
int NomColorAHex(COLORREF *color, const char *text);
// "#RRGGBB" into sortida (8 bytes at least).
char *ColorAHex(char *sortida, COLORREF color);
// Every '&' that does not open an entity becomes "&amp;" (the buffer must have room).
char *EscapaAmpersandsHTML(char *text);
// Line ends of a REL value become " <br REL>", within mida bytes; and back.
char *EscapaTextREL(char *text, size_t mida);
char *DesescapaTextREL(char *text);
