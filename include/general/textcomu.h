// Small text jobs shared by every layer: blank tests, trimming, heap copies and case-insensitive equality.
// Texts are 8-bit byte strings; a blank is the space or the tab, never a line end; case folding is ASCII
// only, so that a comparison does not depend on the user's locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// An ASCII capital as its small letter; every other byte as it is.
inline unsigned char PlegaASCII(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + ('a' - 'A')) : c; }

// A space or a tab.
inline bool EsBlanc(char c) { return c == ' ' || c == '\t'; }
// A blank or an end of line.
inline bool EsBlancOSalt(char c) { return EsBlanc(c) || c == '\r' || c == '\n'; }
// A text of blanks only; a null or empty text counts as blank.
bool EsTextBlanc(const char *text);
bool EsTextBlanc(std::string_view text);
// A field of n bytes that holds only spaces, tabs and NULs.
bool EsCampDeBlancsONuls(const char *p, size_t n);
// A fixed-width field of n bytes that holds only spaces (tables pad their cells with spaces).
bool EsCampDEspais(const char *p, size_t n);
// The same, where NUL bytes count as spaces too (cells that some writers fill with NULs).
bool EsCampDEspaisONuls(const char *p, size_t n);

// The text without its leading and trailing blanks.
std::string RetallaBlancs(std::string_view text);
// The text without its leading blanks and its trailing blanks and line ends (a line read with its end).
std::string RetallaBlancsISaltsFinals(std::string_view text);
// The text without its leading and trailing spaces (tabs kept); a null text gives "".
std::string RetallaEspais(const char *text);
// The same for a counted text, such as a table cell padded with spaces (NUL bytes kept as they are).
std::string RetallaEspais(std::string_view text);
// A fixed-width field of at most n bytes, ended early by a NUL, without its leading and trailing blanks.
std::string RetallaBlancsCamp(const char *p, size_t n);
// The text without the CRs and LFs that end it.
std::string SenseSaltsFinals(const std::string &text);
// The text with every occurrence of `que` taken out (an empty `que` takes out nothing).
void TreuTotesLesAparicions(std::string &text, const std::string &que);
// ASCII letters in capitals; other bytes as they are.
std::string MajusculesASCII(std::string text);
// Windows-1252 letters, accented ones too, in small letters.
std::string MinusculesAmbAccentsText(std::string text);

// A malloc'ed copy of the text, to be freed with free(); null for a null text, and null without a word
// when memory runs out (the caller reports it).
char *DuplicaText(const char *text);
char *DuplicaText(const std::string &text);
// The same, showing the out-of-memory message before it returns null.
char *DuplicaTextOAvisa(const char *text);
char *DuplicaTextOAvisa(const std::string &text);
// The same, silent, setting *falla when memory runs out and never clearing it: for filling many fields and
// checking once.
char *DuplicaTextAcumulant(const char *text, bool *falla);
char *DuplicaTextAcumulant(const std::string &text, bool *falla);

// Whether two texts differ; a null text differs from every text but another null one.
bool TextsDiferents(const char *a, const char *b);

// The text into a buffer of `mida` bytes, cut to fit, always ended (nothing written when mida is 0).
void CopiaTextABuffer(char *desti, size_t mida, const std::string &text);
// *out gets a malloc'ed copy of the text: 0 done, 1 when memory runs out (no message).
int CopiaTextNou(const char *text, char **out);

// Equal but for the case of ASCII letters; a null text is equal to "".
bool IgualsSenseMajuscules(const char *a, const char *b);
bool IgualsSenseMajuscules(std::string_view a, std::string_view b);
// The first n bytes equal but for the case of ASCII letters; a NUL in both at the same place ends the
// comparison there (equal so far).
bool IgualsSenseMajusculesN(const char *a, const char *b, size_t n);
