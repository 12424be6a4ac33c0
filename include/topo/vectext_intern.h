// What the writers of vector text files share: the check of an identifier before it is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the identifier can stand in a header line ("identifier count") and be read back as it is.
bool IdentificadorVecValid(const std::string &id);
// Reports an identifier refused for the file, naming the polygon or feature number.
void InformaIdentificadorVecInvalid(const char *fitxer, const std::string &id, uint32_t element);
// EscriuPoligonsVec for the polygons whose byte in triats is set (all of them when null).
int EscriuPoligonsVecTriats(const char *sortida, const char *pol, int32_t propietari, int32_t camp, const char *acces,
                            const char *constant, uint8_t regla, int decimals, uint8_t ambit, uint8_t mostra,
                            uint8_t opcions, const std::vector<uint8_t> *triats);
