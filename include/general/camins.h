// Paths and file names: splitting, composing, roots, absolute and relative forms, extensions, separators
// and quoting. Everything works on the text of a path (Windows form, Windows-1252, both '\' and '/' as
// separators); only the current-folder queries ask the system.
//
// Routines that return a "static" result keep it in a buffer of their own until their next call.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

// A path separator: a backslash or a slash.
inline bool EsSeparadorCami(char c) { return c == '\\' || c == '/'; }

// "." or "..", the entries of a folder listing that name no file of its own.
bool EsNomPuntOPuntPunt(const char *nom);

// Splitting.
char *ExtreuNomFitxer(char *out, size_t size, const char *path);
char *DonaNomFitxer(const char *path);
char *treu_adreca(const char *path);
char *TreuExtensio(char *out, size_t size, const char *path);
char *DonaNomSenseExtensio(const char *path);
// The path without the extension of its last name (its last dot and what follows), any length; "" for null.
std::string NomSenseExtensio(const char *path);
// The last name of the path (what follows its last separator or drive colon), any length; "" for null.
std::string DarrerNomCami(const char *path);
inline std::string NomSenseExtensio(const std::string &path) { return NomSenseExtensio(path.c_str()); }
inline std::string DarrerNomCami(const std::string &path) { return DarrerNomCami(path.c_str()); }
char *DonaExtensioFitxer(char *out, size_t size, const char *path);
char *DonaExtensioCurta(const char *path);
// DonaExtensioFitxer's extension (at most 15 characters) with its ASCII letters small.
std::string DonaExtensioMinuscules(const char *path);
inline std::string DonaExtensioMinuscules(const std::string &path) { return DonaExtensioMinuscules(path.c_str()); }
char *DonaExtensioFinsCoixinet(const char *path);
// The text after the last dot of the path's last name is extension (given without its dot), but for the
// case of ASCII letters. A null path, or a name with no dot, has no extension.
bool TeExtensio(const char *path, const char *extension);
// As TeExtensio for any of the extensions, the path's extension found once.
bool TeExtensioDeLlista(const char *path, std::initializer_list<const char *> extensions);
// The last name of the path has a dot followed by at least one character.
bool TeAlgunaExtensio(const char *path);
char *ExtreuDirectori(char *out, size_t size, const char *path);
char *DonaDirectoriFitxer(const char *path);
char *DonaDirectoriSenseSeparador(const char *path);
// The path relative to the folder of a file (at most MAX_PATH - 1 bytes of it), or the path as it is when it
// cannot be made relative.
std::string CamiRelatiuAlFitxer(const char *fitxer, const char *cami);
char *DonaArrelCami(char *out, const char *path);
char *DonaArrelUNC(char *out, const char *path);
int EsArrelCami(const char *path);
bool EsCamiAbsolut(const char *path);
char DonaSeparadorCami(const char *path, char default_separator);
int DonaLongitudPrefixURL(const char *text, bool accept_www);

// Changing in place (path buffers of 260 bytes).
char *AfegeixExtensioSiCal(char *path, const char *extension);
char *CanviaExtensioFitxer(char *path, const char *extension);
char *TreuExtensioConcreta(const char *path, const char *extension);
char *TreuExtensioSegonsFiltre(char *path, const char *filter);
char *TreuSeparadorFinal(char *path);
char *AfegeixSeparadorFinal(char *path);
char *SeparadorsABarraInversa(char *text);
char *SeparadorsABarra(char *text);
int AfegeixSeparadorArrelUNC(char *out, const char *path);
int TreuSeparadorArrelUNC(char *out, const char *path);
int SimplificaCami(char *path);

// Quotes and words (in place).
char *PosaCometesSiTeEspais(char *text);
char *PosaCometesSiTeEspaisHeap(char **text);
char *TreuCometes(char *text);
char *DuplicaCometesExtremes(char *text);
int ConteEspais(const char *text);
int DonaLlargadaPrimeraParaula(char **text);
int DonaLlargadaPrimeraParaula(const char **text);

// Composing and resolving.
// folder + name, with the folder's own separator ('\\' when it has none) between unless the folder is empty
// or already ends with one.
std::string UneixCami(const char *folder, const char *name);
// name composed with folder by ComposaCamiFitxer (resolve as there), into out, the name itself left alone;
// false, out untouched, when the name does not fit a path or cannot be composed.
bool ComposaCamiCopia(const char *folder, const char *name, bool resolve, std::string *out);
// The same into a buffer of 260 bytes, which may not be name.
bool ComposaCamiCopia(const char *folder, const char *name, bool resolve, char *out);
char *ComposaCamiFitxer(const char *folder, char *name, bool resolve);
char *DonaCamiAbsolut(char *out, const char *path);
char *DonaDirectoriActualUnitat(char *out, int letter);
char *DonaCamiRelatiu(const char *base, char *path);
char *DonaCamiInversRelatiu(char *out, const char *path);
