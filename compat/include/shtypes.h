// The shell's item lists, as types only. On Windows the system's header; here part of the layer's <windows.h>.
#pragma once

#ifdef _WIN32
#include_next <shtypes.h>
#else
#include <windows.h>
#endif
