// The bytes of a metadata document's values as the page declares them: the page is written in ISO-8859-1
// (the Latin-1 part of the internal code page), so a value held in UTF-8 (as a REL written in UTF-8 gives
// it) or a Windows-1252 character outside Latin-1 becomes a character reference; in HTML a value may stand
// inside an attribute, so its quotes are escaped too.
#pragma once

#include <cstdint>
#include <string>

// The value (already escaped for the output kind, or markup when es_marcatge) made fit for the page of kind
// TipusSortida (1 HTML, 2 XML; any other kind returns it untouched). Takes over the value and returns the
// result (the same pointer, a new heap text or CadenaBuidaMD after message 264).
char *AdaptaValorPaginaMD(char *valor, uint8_t TipusSortida, int es_marcatge);
// Upper-cases a value with accents, leaving character references whole and the characters of a UTF-8 text
// whole.
std::string MajusculesValorMD(const std::string &valor);
// In an HTML page the line ends of a value become line breaks, so that paragraphs stay apart.
std::string SaltsDeLiniaHTMLMD(const std::string &valor);
