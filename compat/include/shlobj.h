// The shell's folders, item lists and links (and COM). On Windows the system's header; here part of the layer's <windows.h>.
#pragma once

#ifdef _WIN32
#include_next <shlobj.h>
#else
#include <windows.h>
#endif
