/*
 * Prints to stderr which function was used too early, flushes the text and aborts the program.
 */
#include "general/enllac.h"

#include <cstdio>
#include <cstdlib>

void FaltaEnllacaCapes(const char *funcio)
{
    std::fprintf(stderr, "%s was called before the start-up call EnllacaCapes handed it over: the program did not "
                         "make that call first\n", funcio);
    std::fflush(stderr);
    std::abort();
}
