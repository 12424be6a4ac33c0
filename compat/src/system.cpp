// The version of Windows that the layer plays: Windows 10 workstation, 10.0 build 19045.
#include <cstring>

#include <windows.h>

// Answers a version query with fixed values, filling the caller's structure in its short or
// extended form, or returns FALSE with the last error set and the structure untouched.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
    if (!lpVersionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    // The caller must set the size field beforehand: it alone tells which structure was passed, so
    // any other value is refused before a write.
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    lpVersionInformation->dwMajorVersion = 10;
    lpVersionInformation->dwMinorVersion = 0;
    lpVersionInformation->dwBuildNumber = 19045;
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    if (size == sizeof(OSVERSIONINFOEXA)) {
        // Both structures begin with the same fields, so the cast only adds the tail, which the
        // size has shown to be there.
        OSVERSIONINFOEXA *ex = (OSVERSIONINFOEXA *)lpVersionInformation;
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x0100; // VER_SUITE_SINGLEUSERTS, as a desktop edition reports
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}
