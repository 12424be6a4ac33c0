// Automation's strings (BSTR). On Windows the system's header; here part of the layer's <windows.h>.
#pragma once

#ifdef _WIN32
#include_next <oleauto.h>
#else
#include <windows.h>
#endif
