// Every fuzz target starts the library as a program does: libFuzzer calls this once before the first
// input, and the corpus replay does the same.
#include "topogen/enllac_analisi.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    EnllacaCapesAnalisi();
    return 0;
}
