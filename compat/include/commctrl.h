// The common controls. On Windows the system's header; here part of the layer's <windows.h>.
#pragma once

#ifdef _WIN32
#include_next <commctrl.h>
#else
#include <windows.h>
#endif
