// What the collectors of dataset file lists share among their files: extensions, files on disk, the
// nesting level, the first steps of every collector and the rule that keeps a list over an unpacked
// package inside the folder it was unpacked into.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "qxz/conjdades.h"

namespace conjunt {

const size_t kCami = 260;
// Deeper than any real dataset nests (map, REL, table, image, REL ...): each level is a frame of the
// collectors on the stack, so a chain of files made to nest without end stops here.
const int32_t kNivellMaxim = 64;

// The extension of at most 7 characters (none when longer).
std::string Extensio(const char *fitxer);
bool Es(const std::string &ext, std::initializer_list<const char *> llista);
// The name without its extension.
std::string Base(const char *fitxer);
// The file on disk of a listed (or companion) name.
std::string Real(const LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &nom);
bool Existeix(const LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &nom);
// A companion added when its file exists: 0 (added or absent), 1 the add failed.
int AfegeixSiExisteix(LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &nom, int32_t pare, uint32_t tipus);
// A companion that must exist: reported and 1 when missing.
int AfegeixRequerit(LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &nom, int32_t pare, uint32_t tipus);
// The certification file (the name with its last character 'K'), looked for only over a package.
int AfegeixCertificacio(LLISTA_FITXERS_CONJUNT_DADES *l, const char *fitxer, int32_t pare);
// True when the list may open the name's file: over an unpacked package only a file whose real path lies
// inside the folder the package went into (through no link), and never deeper than kNivellMaxim. A file
// refused is reported (message 3).
bool Admes(const LLISTA_FITXERS_CONJUNT_DADES *l, const char *nom);
// The first steps of every collector: an entry already listed gets the relation; a file of another
// extension or one that is missing fails; otherwise it is added. True with the entry's index when the
// collector goes on; false with the collector's result in *resultat.
bool Comenca(LLISTA_FITXERS_CONJUNT_DADES *l, const char *fitxer, int32_t pare, uint32_t tipus,
             std::initializer_list<const char *> extensions, int32_t *index, int *resultat);
// A list that ran out of memory: every collector up the chain stops.
inline bool Exhaurida(const LLISTA_FITXERS_CONJUNT_DADES *l) { return !l || l->sense_memoria != 0; }

// A REL section whose via is "ODBC", for the REL collector (r: the REL's entry): 0 go on, 1 the list ran
// out of memory.
int AfegeixSeccioODBCDeREL(LLISTA_FITXERS_CONJUNT_DADES *l, const char *seccio, const char *rel_disc,
                           const char *rel_llistat, int32_t r);

// Raises the list's level for the files that a file names, and puts it back on every exit.
struct NivellMesProfund {
    LLISTA_FITXERS_CONJUNT_DADES *l;
    explicit NivellMesProfund(LLISTA_FITXERS_CONJUNT_DADES *llista) : l(llista) { l->nivell++; }
    ~NivellMesProfund() { l->nivell--; }
    NivellMesProfund(const NivellMesProfund &) = delete;
    NivellMesProfund &operator=(const NivellMesProfund &) = delete;
};

} // namespace conjunt
