// The rich edit control. On Windows the system's header; here part of the layer's <windows.h>.
#pragma once

#ifdef _WIN32
#include_next <richedit.h>
#else
#include <windows.h>
#endif
