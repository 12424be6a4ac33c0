// Helpers shared by the ASCII vector readers.
#pragma once

#include <cstdio>
#include <string>

namespace lectvec {

// The text of a message joined with message 576 (the line of the ".vec"), as one printf format.
std::string MissatgeVec(unsigned id);
// One line into the buffer (fgets); a longer line is read to its end and the rest dropped. False at the end.
bool LlegeixLinia(FILE *f, char *buffer, int size);
// A Z value that stands for no value.
bool EsZSenseValor(double z);

} // namespace lectvec
