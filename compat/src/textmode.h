// Text-mode streams of the run-time's fopen (see textmode.cpp).
#pragma once

#include <cstdio>

namespace compat {

// Whether an fopen mode opens a text stream that translates line ends.
bool IsTextMode(const char *mode);
// Wraps a stream opened in binary: 'r' reads it whole now (closing it) and serves the text; 'w' and 'a'
// write through it. The raw stream belongs to the result (closed with it, or now on failure).
FILE *OpenTextStream(FILE *raw, char access);

} // namespace compat
