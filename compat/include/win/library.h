// KERNEL32 run-time libraries over dlopen/dlsym.
//
// The system modules that the product looks up at run time ("kernel32.dll", "user32.dll", "shell32.dll",
// "shlwapi.dll") are served by the layer itself with the entry points it implements. Any other name is a
// vendor library: "Name.dll" is looked for as the shared object "libName.so" or "Name.so" (in the given
// folder, else in the program's folder and then the system's library path; never in the current folder).
// A library that is not installed gives null with ERROR_MOD_NOT_FOUND; a file that is there but cannot be
// loaded, ERROR_BAD_EXE_FORMAT; a missing entry point, null with ERROR_PROC_NOT_FOUND.
#pragma once

#include "types.h"

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);

// USER32's switch for the ghost windows of programs that stop answering; there are none here.
void WINAPI DisableProcessWindowsGhosting(void);
