// The Windows subset that the product calls, implemented on Linux by the platform layer.
// Each sub-header holds one area; later work extends them rather than replacing them.
#ifdef _WIN32
// Built for Windows: the real API, and the layer's own helpers in their Windows form. The system's own
// headers include <windows.h> too, and get the system's. The build asks for the lean <windows.h>
// (WIN32_LEAN_AND_MEAN): a file includes the system's other headers (shlobj.h, commctrl.h, ...) for what
// it calls, as Windows code does; here they are forwarded to the system's, on Linux to this header.
#ifdef TALVERA_WINDOWS_H
#include_next <windows.h>
#else
#define TALVERA_WINDOWS_H
#include_next <windows.h>
#include "compat/win32.h"
#endif
#else
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/gdi.h"
#include "win/commctrl.h"
#include "win/richedit.h"
#include "win/commdlg.h"
#include "win/nls.h"
#include "win/clipboard.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/browse.h"
#include "win/process.h"
#include "win/threads.h"
#include "win/library.h"
#include "win/fileop.h"
#include "win/crt.h"
#endif
