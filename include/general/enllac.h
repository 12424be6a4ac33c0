// A function that a higher layer hands down at start-up (EnllacaCapes, vector/enllac_capes.h), called before
// the program made that call: a forgotten start-up call is a fault of the program, and it stops at the first
// use, naming what was not set up, rather than going on with a made-up answer.
#pragma once

[[noreturn]] void FaltaEnllacaCapes(const char *funcio);
