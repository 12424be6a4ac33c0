// Text services of the metadata documents beside the heap texts of htm_md.h: appending with a format,
// escaping a value for the HTML or XML document being written, the ISO 639-1 codes of the record's
// language identifiers and the message language of a record's language slot.
#pragma once

#include <cstddef>

struct IDIOMES_METADADES;

// Output kinds of a document.
#define SORTIDA_MD_HTML 1
#define SORTIDA_MD_XML 2

// The text becomes the format with its first "%s" replaced by the old content and its second by the added
// text ("%%" is a percent sign). When no room can be had: message 264; a failed enlargement keeps the old
// content, a failed work copy empties the text.
void AfegeixTextAmbFormat(char **text, size_t *capacitat, const char *format, const char *afegit);
// The text escaped for the output kind (1 HTML, 2 XML; any other kind returns it untouched): the same
// pointer, a reallocation of it, or, after message 264, CadenaBuidaMD (the argument is then freed).
char *EscapaTextPerSortida(char *text, int tipus_sortida);
// The language table's "ID_LANG" of a two-letter code (case ignored), at most 3 characters in a buffer of
// this thread valid until the next call; CadenaBuidaMD when there is none.
char *DonaIdiomaDeCodi639_1(const char *codi);
// The "639_1" code of a language identifier (case ignored), at most 2 characters, likewise.
char *DonaCodi639_1DIdioma(const char *idioma);
// The slot that holds the program's language, 4 when none does.
int DonaPosicioIdiomaPrograma(const IDIOMES_METADADES *idiomes);
// The message language (0 Catalan, 1 English, 2 Spanish) for the texts written for a slot.
int DonaLlenguaMissatgesMD(const IDIOMES_METADADES *idiomes, int slot);
