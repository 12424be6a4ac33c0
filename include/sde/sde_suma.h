// SHA-256 of a file, for the libraries that the ArcSDE module downloads: none is loaded unless its digest is
// one that the program carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The digest of n bytes as 64 lower-case hexadecimal digits.
std::string SumaSHA256SDE(const void *dades, size_t n);
// The digest of a file's bytes; false when it cannot be read.
bool SumaSHA256FitxerSDE(const char *cami, std::string *suma);
