// What the writers and importers of vector text files share: the check of an identifier before it is
// written, and the writing of an imported arc-node set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CONTEXT_TESSIM;

// True when the identifier can stand in a header line ("identifier count") and be read back as it is.
bool IdentificadorVecValid(const std::string &id);
// Reports an identifier refused for the file, naming the polygon or feature number.
void InformaIdentificadorVecInvalid(const char *fitxer, const std::string &id, uint32_t element);
// EscriuPoligonsVec for the polygons whose byte in triats is set (all of them when null).
int EscriuPoligonsVecTriats(const char *sortida, const char *pol, int32_t propietari, int32_t camp, const char *acces,
                            const char *constant, uint8_t regla, int decimals, uint8_t ambit, uint8_t mostra,
                            uint8_t opcions, const std::vector<uint8_t> *triats);
// Loads the prepared job c (its input entry filled, its reference system and tolerances checked) and writes
// its arc-node set under the name arc (".arc", with its .nod, tables and documentation). The set is made in a
// working folder beside arc and takes the place of an older set of that name only when whole: a failure
// leaves that one as it was. mostra: whether an allocation failure is shown; sense_arcs: the message shown
// when nothing is loaded (0: none). 0 done, 1 failure (reported).
int EscriuArcsNodesVecAlLloc(CONTEXT_TESSIM *c, const char *arc, uint8_t mostra, unsigned sense_arcs);
