// Windows base types with their Windows widths (LONG and DWORD are 32 bits, as on Win32).
#pragma once

#ifdef _WIN32
#include <windows.h> // built for Windows: the real API's types
#else

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINAPIV
#define CONST const
#define VOID void

// An int rather than bool, so a true result may be any nonzero value: test against zero, not for
// equality with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef unsigned char UCHAR;
// A 16-bit unit of its own, not wchar_t or char16_t, so L"" and u"" literals do not convert to
// LPCWSTR without a cast.
typedef uint16_t WCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef float FLOAT;
typedef BYTE BOOLEAN;

typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
// Integers as wide as a pointer. Handles and addresses passed through messages need these; a DWORD
// would cut off the upper half on a 64-bit system.
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

typedef void *PVOID;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef char *PSTR;
typedef const char *LPCSTR;
typedef const char *PCSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef BYTE *LPBYTE;
typedef BYTE *PBYTE;
typedef DWORD *LPDWORD;
typedef DWORD *PDWORD;
typedef LONG *LPLONG;
typedef LONG *PLONG;
typedef WORD *LPWORD;
typedef BOOL *LPBOOL;
typedef BOOL *PBOOL;
typedef int *LPINT;
typedef UINT *LPUINT;

typedef void *HANDLE;
typedef HANDLE *PHANDLE;
typedef HANDLE *LPHANDLE;

// Distinct handle types, as with STRICT on Windows.
#define TALVERA_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__ *name
// Each handle is a pointer to its own empty-purpose struct, so passing an HMENU where an HWND is
// wanted does not compile. Any of them still converts to the untyped HANDLE, but coming back needs
// a cast.
TALVERA_DECLARE_HANDLE(HWND);
TALVERA_DECLARE_HANDLE(HINSTANCE);
TALVERA_DECLARE_HANDLE(HMENU);
TALVERA_DECLARE_HANDLE(HICON);
TALVERA_DECLARE_HANDLE(HDC);
TALVERA_DECLARE_HANDLE(HBITMAP);
TALVERA_DECLARE_HANDLE(HBRUSH);
TALVERA_DECLARE_HANDLE(HPEN);
TALVERA_DECLARE_HANDLE(HFONT);
TALVERA_DECLARE_HANDLE(HPALETTE);
TALVERA_DECLARE_HANDLE(HRGN);
TALVERA_DECLARE_HANDLE(HKEY);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HANDLE HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HKEY *PHKEY;
typedef int (*FARPROC)();

typedef WORD ATOM;
typedef DWORD COLORREF;
// Signed, so failure codes with the top bit set are negative: 0x80070005 is below zero.
typedef LONG HRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
// Counts the terminating null, leaving 259 characters for the path.
#define MAX_PATH 260
#endif
// All bits set, not null, so a null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The low half comes first: MAKELONG(1, 2) is 0x00020001, from which LOWORD gives 1 and HIWORD
// gives 2.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))

// Join the halves by shifting the high one 32 bits up. The struct is aligned for DWORD, so it
// should not be read through a 64-bit pointer.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// By convention right and bottom lie just outside the area, so the width is right - left with
// nothing added.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;

// The halves overlay QuadPart with the low part first, which matches a little-endian machine.
// HighPart carries the sign.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
#endif
