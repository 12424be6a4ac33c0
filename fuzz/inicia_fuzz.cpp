// Every fuzz target starts the library as a program does: libFuzzer calls this once before the first
// input, and the corpus replay does the same.
#include "vector/enllac_capes.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    EnllacaCapes();
    return 0;
}
