// The platform layer's own helpers that library code calls, for a build against the real Windows API
// (mingw-w64): the run-time's spawn calls, command-line quoting and the texts of COM calls. On Linux the
// same names come from the layer's own headers (win/process.h, win/shell.h).
#pragma once

#ifdef _WIN32
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <io.h> // _chsize_s
#include <process.h>
#include <string>
#include <string_view>
#include <vector>

#include "compat/cmdline.h"

namespace compat {

// The run-time's spawn calls (_spawnl, _spawnv): the arguments are joined with single blanks, without
// quoting, into the child's command line. P_WAIT gives the exit code, P_NOWAIT the process handle; -1 with
// errno on failure.
intptr_t spawnl(int mode, const char *path, const char *arg0, ...);
intptr_t spawnv(int mode, const char *path, const char *const *argv);

// UTF-16 <-> Windows-1252 for COM's texts; characters that Windows-1252 lacks become '?'.
std::u16string Utf16From1252(std::string_view text);
std::string Cp1252FromUtf16(const char16_t *text, size_t length);

// The POSIX per-thread locales and time conversions as the library calls them (numbers are read and written
// with the C conventions whatever the user's locale), on the run-time's own locale objects.
typedef _locale_t locale_t;
locale_t newlocale(int mask, const char *name, locale_t base);
// Makes the locale the calling thread's own (LC_GLOBAL_LOCALE: back to the process's), returning the one
// it had; a null locale only asks.
locale_t uselocale(locale_t locale);
inline double strtod_l(const char *text, char **end, locale_t locale) { return _strtod_l(text, end, locale); }
// The run-time has no strtof with a locale: strtof in the locale made the thread's own for the call.
float strtof_l(const char *text, char **end, locale_t locale);

// A dialog box from the template of a name: the templates that the program keeps as tables in code
// (compat/dialogs.h) are built in memory and shown with DialogBoxIndirectParamA; any other name is the
// module's own resource.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC procedure, LPARAM param);
// The same for a modeless dialog (CreateDialogIndirectParamA).
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC procedure, LPARAM param);

} // namespace compat

using compat::locale_t;
using compat::newlocale;
using compat::strtod_l;
using compat::strtof_l;
using compat::uselocale;
#define LC_ALL_MASK LC_ALL
#define LC_GLOBAL_LOCALE ((locale_t)-1)

inline struct tm *localtime_r(const time_t *time, struct tm *out) { return localtime_s(out, time) == 0 ? out : nullptr; }
// The environment calls of the tests' set-up, on the run-time's _putenv_s.
inline int setenv(const char *name, const char *value, int overwrite)
{
    if (!overwrite && getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char *name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
inline struct tm *gmtime_r(const time_t *time, struct tm *out) { return gmtime_s(out, time) == 0 ? out : nullptr; }

#undef DialogBoxParam
#define DialogBoxParamA compat::DialogBoxParamA
#define DialogBoxParam compat::DialogBoxParamA
#undef CreateDialogParam
#define CreateDialogParamA compat::CreateDialogParamA
#define CreateDialogParam compat::CreateDialogParamA
#endif
