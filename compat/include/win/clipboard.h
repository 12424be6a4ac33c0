// USER32 clipboard, kept inside the process: the blocks handed over stay with the clipboard until it is
// emptied or their format is set again. The text formats are converted into one another on request
// (CF_TEXT in Windows-1252, CF_OEMTEXT in code page 850, CF_UNICODETEXT in UTF-16).
#pragma once

#include "types.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_HDROP 15
#define CF_LOCALE 16

#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

// Fails (ERROR_ACCESS_DENIED) while another window holds the clipboard open.
BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
BOOL WINAPI CloseClipboard(void);
BOOL WINAPI EmptyClipboard(void);
// The clipboard takes the global block; the result is the block, or null (ERROR_CLIPBOARD_NOT_OPEN).
HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
// The clipboard's block (still the clipboard's), or null.
HANDLE WINAPI GetClipboardData(UINT uFormat);
BOOL WINAPI IsClipboardFormatAvailable(UINT format);
int WINAPI CountClipboardFormats(void);
HWND WINAPI GetClipboardOwner(void);
HWND WINAPI GetOpenClipboardWindow(void);
