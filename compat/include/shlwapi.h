// The shell's path and string helpers. On Windows the system's header; here part of the layer's <windows.h>.
#pragma once

#ifdef _WIN32
#include_next <shlwapi.h>
#else
#include <windows.h>
#endif
