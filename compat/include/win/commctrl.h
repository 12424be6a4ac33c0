// COMCTL32: list views in report mode, progress bars, tooltips, the common-controls initialisation and
// mouse-leave tracking. The controls keep their state in memory and send the notifications of the real ones.
#pragma once

#include "types.h"
#include "user.h"

namespace compat {
// A message's result in the type its macro gives, as a call: a macro used as a statement then leaves no
// unused value behind.
template <class T> inline T ResultatMissatge(LRESULT r) { return (T)r; }
} // namespace compat

// The caller puts sizeof(INITCOMMONCONTROLSEX) in dwSize before the call, and an OR of ICC_ bits
// in dwICC to name the control classes it wants.
typedef struct tagINITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The union of the eight bits above: 0x01 through 0x80 add up to 0xFF. The classes from
// ICC_DATE_CLASSES on are outside it and have to be asked for by their own bits.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000
void WINAPI InitCommonControls(void);
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *picce);
BOOL WINAPI _TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);

// Notification ranges.
#define NM_FIRST (0U - 0U)
// Codes count down from their range's base in unsigned arithmetic, so they wrap: NM_CLICK is 0U -
// 2, or 0xFFFFFFFE. Compare them with the UINT code of an NMHDR; widened to a signed 64-bit value
// they are large positive numbers, not -2.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
// The bases keep the ranges of the controls apart, so one WM_NOTIFY handler can switch over codes
// of several controls. LVN_FIRST wraps to 0xFFFFFF9C (-100 as a 32-bit int), TTN_FIRST to
// 0xFFFFFDF8 and HDN_FIRST to 0xFFFFFED4.
#define LVN_FIRST (0U - 100U)
#define TTN_FIRST (0U - 520U)
#define HDN_FIRST (0U - 300U)

// ---------------------------------------------------------------------------------------------------------
// Progress bars.
#define PROGRESS_CLASSA "msctls_progress32"
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
// Numbers from WM_USER up belong to the window class that receives them: WM_USER + 1 is
// PBM_SETRANGE for a progress bar and TTM_ACTIVATE for a tooltip. A handler must therefore know
// its class before it decodes the message. PBM_SETRANGE packs both limits as 16-bit halves of
// lParam.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
// Takes the limits as two full integers, low in wParam and high in lParam, for ranges that do not
// fit the 16-bit halves of PBM_SETRANGE, such as 0 to 100000.
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
// Not a WM_USER number: it lies in the 0x2000 range that the common controls share, so it cannot
// be folded into the run of messages above.
#define PBM_SETBKCOLOR 0x2001
// PBM_GETRANGE fills this through lParam. It holds both limits as whole ints, so a range set with
// PBM_SETRANGE32 comes back uncut.
typedef struct {
    int iLow;
    int iHigh;
} PBRANGE, *PPBRANGE;

// ---------------------------------------------------------------------------------------------------------
// List views.
#define WC_LISTVIEWA "SysListView32"
// The four views are values of a two-bit field, not separate flags. Mask before comparing: (style
// & LVS_TYPEMASK) == LVS_REPORT. Testing the LVS_REPORT bit alone would also accept LVS_LIST,
// since 3 & 1 is 1, and LVS_ICON, being 0, can be recognised only by comparison.
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// Extended styles live apart from the window style and travel by LVM_SETEXTENDEDLISTVIEWSTYLE.
// Their values overlap the LVS_ ones (0x0004 is LVS_SINGLESEL there and LVS_EX_CHECKBOXES here),
// so the two sets must not be mixed in one word.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080
#define LVS_EX_INFOTIP 0x00000400
#define LVS_EX_LABELTIP 0x00004000
#define LVS_EX_DOUBLEBUFFER 0x00010000

// Base of the list-view messages. The offsets are fixed numbers of the Windows interface, with
// gaps, and the list is not strictly in numeric order: LVM_UPDATE (0x102A) stands before
// LVM_GETCOLUMNA (0x1019). Look through the whole list before adding one, so that no number is
// used twice.
#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_SORTITEMSEX (LVM_FIRST + 81)

// LVIF_ bits go in LVITEMA.mask and say which fields take part in a get, set or insert; a field
// whose bit is missing is not to be relied on.
#define LVIF_TEXT 0x00000001
#define LVIF_IMAGE 0x00000002
#define LVIF_PARAM 0x00000004
#define LVIF_STATE 0x00000008
#define LVIF_INDENT 0x00000010
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
// Four bits that hold a one-based state image index rather than flags. With LVS_EX_CHECKBOXES,
// 0x1000 (index 1) is an unchecked row and 0x2000 (index 2) a checked one; shift right by 12 to
// get the index.
#define LVIS_STATEIMAGEMASK 0xF000
// LVNI_ALL is zero, so it adds no condition to a search. The low values match the LVIS_ state bits
// they look for, and the values from 0x0100 up give a direction; the two kinds combine, as in
// LVNI_SELECTED | LVNI_BELOW = 0x0202.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800
#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020
// LVCF_ bits do for LVCOLUMNA.mask what the LVIF_ bits do for items. They are a separate set:
// 0x0004 means text here but lParam in an item's mask.
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Alignment is a two-bit value, so mask fmt before comparing; LVCFMT_LEFT is 0 and cannot be
// tested as a bit.
#define LVCFMT_JUSTIFYMASK 0x0003
// Negative widths are requests to measure, not sizes.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)
#define I_IMAGECALLBACK (-1)
// A marker in place of a text pointer: the owner supplies the text when asked. Compare pszText
// with it before reading through the pointer, since it is the address -1 and not a string.
#define LPSTR_TEXTCALLBACKA ((LPSTR)-1L)

// One structure for both directions. When setting, pszText is a terminated string to read; when
// getting, it is the caller's buffer and cchTextMax its size in characters, terminator included.
// Under stateMask, only the bits named there are changed or reported in state.
typedef struct tagLVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
} LVITEMA, *LPLVITEMA;
typedef LVITEMA LV_ITEMA;

typedef struct tagLVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
} LVCOLUMNA, *LPLVCOLUMNA;
typedef LVCOLUMNA LV_COLUMNA;

// flags chooses which member is the key: psz for LVFI_STRING and LVFI_PARTIAL, lParam for
// LVFI_PARAM.
typedef struct tagLVFINDINFOA {
    UINT flags;
    LPCSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
} LVFINDINFOA, *LPFINDINFOA;

// The first two arguments depend on the message: the lParam values of the two rows for
// LVM_SORTITEMS, their current indexes for LVM_SORTITEMSEX. The third is the caller's own value in
// both cases. The result is negative, zero or positive, as for strcmp.
typedef int(CALLBACK *PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// hdr has to stay the first member: WM_NOTIFY hands over an NMHDR pointer, which the receiver
// casts to this type once the code tells it which structure follows. Comparing uOldState with
// uNewState shows what changed; a row that becomes selected has LVIS_SELECTED only in uNewState.
typedef struct tagNMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;
typedef NMLISTVIEW NM_LISTVIEW;

// Repeats the members of NMLISTVIEW in the same order and adds uKeyFlags at the end, so code that
// reads it as an NMLISTVIEW finds the shared members at the same offsets.
typedef struct tagNMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

typedef struct tagLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;

// LVN_ITEMCHANGING is sent before a change and can be answered with TRUE to prevent it;
// LVN_ITEMCHANGED reports a change already made. Worked through, LVN_ITEMCHANGED is 0xFFFFFF9C - 1
// = 0xFFFFFF9B.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_KEYDOWN (LVN_FIRST - 55)

#define ListView_GetItemCount(hwnd) compat::ResultatMissatge<int>(SendMessageA((hwnd), LVM_GETITEMCOUNT, 0, 0L))
// The caller sets mask, iItem and iSubItem before the call. The casts accept whatever pointer is
// given, so the compiler does not notice a wrong structure type.
#define ListView_GetItem(hwnd, pitem) compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_GETITEMA, 0, (LPARAM)(LVITEMA *)(pitem)))
#define ListView_SetItem(hwnd, pitem) compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_SETITEMA, 0, (LPARAM)(const LVITEMA *)(pitem)))
// The int result keeps the -1 of a failure negative. Use the returned index afterwards rather than
// iItem, because a sorted list may place the row elsewhere.
#define ListView_InsertItem(hwnd, pitem) compat::ResultatMissatge<int>(SendMessageA((hwnd), LVM_INSERTITEMA, 0, (LPARAM)(const LVITEMA *)(pitem)))
// Indexes are positions: the rows after the deleted one move up by one, so a loop that deletes
// several rows should run from the last to the first.
#define ListView_DeleteItem(hwnd, i) compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_DELETEITEM, (WPARAM)(int)(i), 0L))
#define ListView_DeleteAllItems(hwnd) compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_DELETEALLITEMS, 0, 0L))
// Pass i = -1 to start before the first row; the cast through int widens it to an all-ones WPARAM.
// The search excludes row i itself, so feeding each result back in visits the matching rows one by
// one until -1 comes back.
#define ListView_GetNextItem(hwnd, i, flags)                                                                          \
    compat::ResultatMissatge<int>(SendMessageA((hwnd), LVM_GETNEXTITEM, (WPARAM)(int)(i), MAKELPARAM((flags), 0)))
#define ListView_FindItem(hwnd, iStart, plvfi)                                                                        \
    compat::ResultatMissatge<int>(SendMessageA((hwnd), LVM_FINDITEMA, (WPARAM)(int)(iStart), (LPARAM)(const LVFINDINFOA *)(plvfi)))
#define ListView_EnsureVisible(hwnd, i, fPartialOK)                                                                   \
    compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_ENSUREVISIBLE, (WPARAM)(int)(i), MAKELPARAM((fPartialOK), 0)))
#define ListView_GetColumn(hwnd, iCol, pcol)                                                                          \
    compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_GETCOLUMNA, (WPARAM)(int)(iCol), (LPARAM)(LVCOLUMNA *)(pcol)))
#define ListView_SetColumn(hwnd, iCol, pcol)                                                                          \
    compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_SETCOLUMNA, (WPARAM)(int)(iCol), (LPARAM)(const LVCOLUMNA *)(pcol)))
#define ListView_InsertColumn(hwnd, iCol, pcol)                                                                       \
    compat::ResultatMissatge<int>(SendMessageA((hwnd), LVM_INSERTCOLUMNA, (WPARAM)(int)(iCol), (LPARAM)(const LVCOLUMNA *)(pcol)))
#define ListView_DeleteColumn(hwnd, iCol) compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_DELETECOLUMN, (WPARAM)(int)(iCol), 0))
#define ListView_GetColumnWidth(hwnd, iCol) compat::ResultatMissatge<int>(SendMessageA((hwnd), LVM_GETCOLUMNWIDTH, (WPARAM)(int)(iCol), 0))
// MAKELPARAM keeps 16 bits of cx: LVSCW_AUTOSIZE (-1) arrives as 0xFFFF with a zero high word, so
// the receiver must read the low word as a signed short to see -1 again.
#define ListView_SetColumnWidth(hwnd, iCol, cx)                                                                       \
    compat::ResultatMissatge<BOOL>(SendMessageA((hwnd), LVM_SETCOLUMNWIDTH, (WPARAM)(int)(iCol), MAKELPARAM((cx), 0)))
// Expands to a block, not an expression: it has no value, and followed by a semicolon it cannot
// stand unbraced between if and else. Only state and stateMask are filled in, so the handler can
// count on no other field. The local structure is enough because SendMessageA returns only after
// the message is handled.
#define ListView_SetItemState(hwndLV, i, data, mask)                                                                  \
    {                                                                                                                 \
        LVITEMA _lvi_;                                                                                                \
        _lvi_.stateMask = (mask);                                                                                     \
        _lvi_.state = (data);                                                                                         \
        SendMessageA((hwndLV), LVM_SETITEMSTATE, (WPARAM)(i), (LPARAM)(LVITEMA *)&_lvi_);                           \
    }
#define ListView_GetItemState(hwndLV, i, mask)                                                                        \
    compat::ResultatMissatge<UINT>(SendMessageA((hwndLV), LVM_GETITEMSTATE, (WPARAM)(i), (LPARAM)(mask)))
// Also a block: the copied length that the message returns is dropped, and the caller reads the
// text from pszText_. The row goes in wParam and only the column in the structure, whose iItem and
// mask stay unset.
#define ListView_GetItemText(hwndLV, i, iSubItem_, pszText_, cchTextMax_)                                              \
    {                                                                                                                 \
        LVITEMA _lvi_;                                                                                                \
        _lvi_.iSubItem = (iSubItem_);                                                                                 \
        _lvi_.cchTextMax = (cchTextMax_);                                                                             \
        _lvi_.pszText = (pszText_);                                                                                   \
        SendMessageA((hwndLV), LVM_GETITEMTEXTA, (WPARAM)(i), (LPARAM)(LVITEMA *)&_lvi_);                           \
    }
#define ListView_SetItemText(hwndLV, i, iSubItem_, pszText_)                                                          \
    {                                                                                                                 \
        LVITEMA _lvi_;                                                                                                \
        _lvi_.iSubItem = (iSubItem_);                                                                                 \
        _lvi_.pszText = (pszText_);                                                                                   \
        SendMessageA((hwndLV), LVM_SETITEMTEXTA, (WPARAM)(i), (LPARAM)(LVITEMA *)&_lvi_);                           \
    }
// lPrm travels in wParam and reaches the comparison function as its third argument. The cast to
// PFNLVCOMPARE also silences a mismatched signature, so check the function's parameters by hand.
#define ListView_SortItems(hwndLV, pfnCompare, lPrm)                                                                  \
    compat::ResultatMissatge<BOOL>(SendMessageA((hwndLV), LVM_SORTITEMS, (WPARAM)(LPARAM)(lPrm), (LPARAM)(PFNLVCOMPARE)(pfnCompare)))
#define ListView_SortItemsEx(hwndLV, pfnCompare, lPrm)                                                                \
    compat::ResultatMissatge<BOOL>(SendMessageA((hwndLV), LVM_SORTITEMSEX, (WPARAM)(LPARAM)(lPrm), (LPARAM)(PFNLVCOMPARE)(pfnCompare)))
#define ListView_GetSelectedCount(hwndLV) compat::ResultatMissatge<UINT>(SendMessageA((hwndLV), LVM_GETSELECTEDCOUNT, 0, 0L))
// A zero mask in wParam makes dw replace the whole set of extended styles: passing
// LVS_EX_GRIDLINES alone turns off LVS_EX_FULLROWSELECT. The result is the previous set.
#define ListView_SetExtendedListViewStyle(hwndLV, dw)                                                                 \
    compat::ResultatMissatge<DWORD>(SendMessageA((hwndLV), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)(dw)))
// Changes only the bits in dwMask: mask 0x20 with dw 0 clears LVS_EX_FULLROWSELECT and leaves the
// others as they were.
#define ListView_SetExtendedListViewStyleEx(hwndLV, dwMask, dw)                                                       \
    compat::ResultatMissatge<DWORD>(SendMessageA((hwndLV), LVM_SETEXTENDEDLISTVIEWSTYLE, (WPARAM)(dwMask), (LPARAM)(dw)))
#define ListView_GetExtendedListViewStyle(hwndLV) compat::ResultatMissatge<DWORD>(SendMessageA((hwndLV), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0))
#define ListView_SetItemCount(hwndLV, cItems) SendMessageA((hwndLV), LVM_SETITEMCOUNT, (WPARAM)(cItems), 0)
#define ListView_GetTopIndex(hwndLV) compat::ResultatMissatge<int>(SendMessageA((hwndLV), LVM_GETTOPINDEX, 0, 0))

// ---------------------------------------------------------------------------------------------------------
// Tooltips.
#define TOOLTIPS_CLASSA "tooltips_class32"
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
#define TTS_CLOSE 0x80

// Changes the meaning of TOOLINFOA.uId: with this bit it is the handle of the tool's window,
// without it an identifier chosen by the program, and rect then gives the tool's area within hwnd.
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_PARSELINKS 0x1000

// Icon choices that go in wParam of TTM_SETTITLEA, with the title text in lParam.
#define TTI_NONE 0
#define TTI_INFO 1
#define TTI_WARNING 2
#define TTI_ERROR 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_NEWTOOLRECTA (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_SETTOOLINFOA (WM_USER + 9)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_SETTITLEA (WM_USER + 32)

// hwnd and uId together identify a tool, so later messages about it must repeat the pair used with
// TTM_ADDTOOLA. cbSize tells the control how much of the structure the caller knows.
typedef struct tagTOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
    void *lpReserved;
} TOOLINFOA, TTTOOLINFOA, *LPTOOLINFOA, *PTOOLINFOA, *LPTTTOOLINFOA;
// Sizes of the shorter forms, for cbSize: each ends where the first member it lacks begins. With
// 8-byte pointers and a 16-byte RECT, lParam starts at 56 and lpReserved at 64, against 72 for the
// whole structure. Moving or inserting members before these two would change both values.
#define TTTOOLINFOA_V1_SIZE ((UINT)(offsetof(TOOLINFOA, lParam)))
#define TTTOOLINFOA_V2_SIZE ((UINT)(offsetof(TOOLINFOA, lpReserved)))

// Sent to the tool's owner to obtain its text at display time; its code equals TTN_FIRST itself,
// 0xFFFFFDF8.
#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)

// ---------------------------------------------------------------------------------------------------------
// Headers of list views (only the class name: the header text lives in the list view's columns).
#define WC_HEADERA "SysHeader32"
