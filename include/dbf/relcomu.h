// Small helpers shared by the REL readers: values of profile keys as texts, sections with keys, files
// that exist, and the internal-error box of the REL reading module.
#pragma once

#include <cstddef>
#include <string>

namespace relcomu {

// The value of a key through the profile cache (any length), trailing and leading blanks kept.
std::string Valor(const char *fitxer, const char *seccio, const char *clau, const char *per_defecte = "");
// The same with leading and trailing blanks removed.
std::string ValorRetallat(const char *fitxer, const char *seccio, const char *clau, const char *per_defecte = "");
bool SeccioTeClaus(const char *fitxer, const char *seccio);
bool Existeix(const char *cami);
// Unsigned decimal number; false when the text is not one.
bool LlegeixNatural(const std::string &text, unsigned long long *valor);
// The path's extension without its dot ("" when none).
std::string Extensio(const char *cami);
// The path without its extension.
std::string SenseExtensio(const char *cami);
// The folder of a path with its final separator ("" when none).
std::string Directori(const char *cami);
// A name relative to the folder of a file, made absolute; false when it cannot be a file name.
bool ComposaAmbDirectori(const char *fitxer_base, const std::string &nom, std::string *sortida);
// Writes a key through the profile cache; a null value deletes it. False when it could not be written.
bool EscriuValor(const char *seccio, const char *clau, const char *valor, const char *fitxer);
// Deletes a key through the profile cache. False when it could not be written.
bool EsborraValor(const char *seccio, const char *clau, const char *fitxer);
// The internal error of a module (message 486).
void ErrorIntern(long linia, const char *modul);
// The text of a message in the current language.
std::string Text(int id);

} // namespace relcomu
