// The rich-edit control: an edit control that also takes RTF through a stream and keeps the character and
// paragraph formats it is given. Its text is what an RTF reader shows: control words and groups such as
// the font and colour tables are dropped, \par and \line give line ends.
#pragma once

#include "types.h"
#include "user.h"

// The three names stand for different control versions, so the string given to CreateWindowExA
// chooses the class. MSFTEDIT_CLASS is a narrow literal here, which suits the A functions.
#define RICHEDIT_CLASSA "RichEdit20A"
#define RICHEDIT_CLASS10A "RICHEDIT"
#define MSFTEDIT_CLASS "RICHEDIT50W"

// These numbers start above WM_USER, where each window class gives them its own meaning:
// EM_CANPASTE is 0x0400 + 50 = 0x0432. Sent to a window of another class, the same number means
// something else or nothing.
#define EM_CANPASTE (WM_USER + 50)
#define EM_DISPLAYBAND (WM_USER + 51)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FINDTEXT (WM_USER + 56)
#define EM_FORMATRANGE (WM_USER + 57)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETOLEINTERFACE (WM_USER + 60)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_PASTESPECIAL (WM_USER + 64)
#define EM_REQUESTRESIZE (WM_USER + 65)
#define EM_SELECTIONTYPE (WM_USER + 66)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETOLECALLBACK (WM_USER + 70)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_FINDWORDBREAK (WM_USER + 76)
#define EM_SETOPTIONS (WM_USER + 77)
#define EM_GETOPTIONS (WM_USER + 78)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define EM_GETTEXTEX (WM_USER + 94)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)
#define EM_SETTEXTEX (WM_USER + 97)

#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_SELCHANGE 0x00080000
#define ENM_LINK 0x04000000

// A range runs from cpMin up to but not including cpMax, so 10 and 15 cover five characters. By
// the control's convention, 0 and -1 select the whole text.
typedef struct _charrange {
    LONG cpMin;
    LONG cpMax;
} CHARRANGE;

// No buffer size travels with the request, so lpstrText must already have room for cpMax - cpMin
// characters and a null: six bytes for the range 10 to 15.
typedef struct _textrange {
    CHARRANGE chrg;
    LPSTR lpstrText;
} TEXTRANGEA;

// The control calls this repeatedly with dwCookie passed through untouched. The routine moves at
// most cb bytes, stores the real count in pcb and returns 0 to go on; a nonzero result stops the
// stream and ends up in dwError.
typedef DWORD(CALLBACK *EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG *pcb);
typedef struct _editstream {
    DWORD_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;

#define SF_TEXT 0x0001
#define SF_RTF 0x0002
// This is a value of its own although its bits equal SF_TEXT | SF_RTF, so compare the format as a
// number after removing the SFF_ bits.
#define SF_RTFNOOBJS 0x0003
#define SF_TEXTIZED 0x0004
#define SFF_SELECTION 0x8000
#define SFF_PLAINRTF 0x4000

#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_DEFAULT 0x0000
#define SCF_ALL 0x0004

// Set cbSize first, then name in dwMask the fields that count. To turn bold off, put CFM_BOLD in
// dwMask and leave CFE_BOLD out of dwEffects. Heights are in twips, so 12 points is 240.
typedef struct _charformat {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[32];
} CHARFORMATA;
typedef CHARFORMATA CHARFORMAT;

#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_SIZE 0x80000000
#define CFM_COLOR 0x40000000
#define CFM_FACE 0x20000000
#define CFM_OFFSET 0x10000000
#define CFM_CHARSET 0x08000000
#define CFE_BOLD 0x0001
#define CFE_ITALIC 0x0002
#define CFE_UNDERLINE 0x0004
#define CFE_STRIKEOUT 0x0008
#define CFE_PROTECTED 0x0010
#define CFE_LINK 0x0020
// The same bit as CFM_COLOR, but it belongs in dwEffects while CFM_COLOR belongs in dwMask.
#define CFE_AUTOCOLOR 0x40000000

#define MAX_TAB_STOPS 32
typedef struct _paraformat {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wReserved;
    LONG dxStartIndent;
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    // The number of entries used in rgxTabs, which has room for MAX_TAB_STOPS (32) of them.
    SHORT cTabCount;
    LONG rgxTabs[MAX_TAB_STOPS];
} PARAFORMAT;

#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFM_OFFSET 0x00000004
#define PFM_ALIGNMENT 0x00000008
#define PFM_TABSTOPS 0x00000010
#define PFM_NUMBERING 0x00000020
#define PFM_OFFSETINDENT 0x80000000
#define PFN_BULLET 1
#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3

typedef struct _gettextlengthex {
    DWORD flags;
    UINT codepage;
} GETTEXTLENGTHEX;
#define GTL_DEFAULT 0
#define GTL_NUMCHARS 8

typedef struct _settextex {
    DWORD flags;
    UINT codepage;
} SETTEXTEX;
#define ST_DEFAULT 0
#define ST_KEEPUNDO 1
#define ST_SELECTION 2
