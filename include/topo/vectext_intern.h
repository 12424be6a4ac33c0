// What the writers of vector text files share: the check of an identifier before it is written.
#pragma once

#include <cstdint>
#include <string>

// True when the identifier can stand in a header line ("identifier count") and be read back as it is.
bool IdentificadorVecValid(const std::string &id);
// Reports an identifier refused for the file, naming the polygon or feature number.
void InformaIdentificadorVecInvalid(const char *fitxer, const std::string &id, uint32_t element);
