// The standard controls of USER32: buttons (push, default, check, radio, group box), statics, edits, list
// boxes, combo boxes and size grips. Each keeps its state in memory, answers its messages and sends the
// notifications a real one sends.
#include "user_internal.h"

#include <algorithm>
#include <cstring>

namespace compat::user {

namespace {

// check has meaning only for check and radio types; ButtonProc reports the others as unchecked.
// The image handle is borrowed and never freed here.
struct ButtonState : ControlState {
    int check = BST_UNCHECKED;
    bool pushed = false;
    HANDLE image = nullptr;
    UINT image_type = IMAGE_BITMAP;
};

// The image comes from WM_CREATE for an SS_ICON static or from the program later; it is not freed
// here.
struct StaticState : ControlState {
    HANDLE image = nullptr;
    UINT image_type = IMAGE_ICON;
};

// The text itself is in Window::text; this holds the rest. sel_start can be greater than sel_end
// after EM_SETSEL, so readers take the minimum and maximum of the two.
struct EditState : ControlState {
    int sel_start = 0, sel_end = 0;
    // Greatest text length that ReplaceSelection will produce. EM_LIMITTEXT with 0 brings this
    // default back.
    size_t limit = 0x7FFFFFFE;
    bool modified = false;
    // Zero shows the text as it is; another value is drawn in place of each character.
    char password = 0;
};

// Shared by list and combo boxes. Only a list box with multiple selection uses the selected flag.
struct ListItem {
    std::string text;
    LPARAM data = 0;
    bool selected = false;
};

struct ListBoxState : ControlState {
    std::vector<ListItem> items;
    // The selection of a single-selection list, -1 for none. Multiple-selection lists use
    // ListItem::selected and caret instead.
    int cursel = -1;
    int caret = 0;
    int anchor = -1;
    // The first row that is painted; LB_GETITEMRECT measures from it too.
    int top = 0;
    int item_height = kLineHeight;
    int horizontal_extent = 0;
};

// The text shown in the closed box is Window::text, a copy of the selected item's text, so code
// that changes cursel has to keep the two in step.
struct ComboState : ControlState {
    std::vector<ListItem> items;
    int cursel = -1;
    size_t limit = 0x7FFFFFFE;
    bool dropped = false;
    bool extended_ui = false;
    int item_height = kLineHeight;
    // Start of the selection in the low word, end in the high word.
    DWORD edit_sel = 0;
};

// Null when the window is gone or holds state of another type. Each control procedure then hands
// the message to DefWindowProcA.
template <class T> T *StateOfControl(HWND hwnd)
{
    Window *w = Get(hwnd);
    return w ? dynamic_cast<T *>(w->state.get()) : nullptr;
}

// The button type is a number within the style, not a set of flags, so it has to be masked out and
// compared whole.
DWORD ButtonType(DWORD style) { return style & BS_TYPEMASK; }
bool IsCheckType(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadioType(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// Paints a control: the colour message to its parent gives the background brush.
template <class F> void Paint(HWND hwnd, UINT ctlcolor, F draw)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    Window *w = Get(hwnd);
    if (!w) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT r{0, 0, ClientWidth(*w), ClientHeight(*w)};
    HBRUSH brush = nullptr;
    // A parent can answer with its own brush and set text colours on hdc. Windows that are not
    // children skip this step.
    if (w->Child() && ctlcolor) brush = (HBRUSH)SendMessageA(w->parent, ctlcolor, (WPARAM)hdc, (LPARAM)hwnd);
    // A null answer falls back to the default brush for the same message.
    if (!brush) brush = (HBRUSH)DefWindowProcA(hwnd, ctlcolor ? ctlcolor : WM_CTLCOLORSTATIC, (WPARAM)hdc, (LPARAM)hwnd);
    // The parent's handler may have destroyed the control, which would leave w dangling. EndPaint
    // is still called to match BeginPaint.
    if (!Get(hwnd)) {
        EndPaint(hwnd, &ps);
        return;
    }
    FillRect(hdc, &r, brush);
    // Set after the parent's message so that grey wins over a colour the parent chose. The draw
    // function may still change it.
    if (!ReallyEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
    draw(hdc, r, *w);
    EndPaint(hwnd, &ps);
}

void Frame(HDC hdc, const RECT &r, int colour_index)
{
    HBRUSH b = GetSysColorBrush(colour_index);
    FrameRect(hdc, &r, b);
}

// The auto radio buttons of the group a button belongs to: from the sibling with WS_GROUP before it to the
// next sibling with WS_GROUP.
std::vector<HWND> RadioGroup(HWND button)
{
    std::vector<HWND> out;
    Window *w = Get(button);
    // A top-level button has no siblings to form a group with.
    if (!w || !w->Child()) return out;
    Window *p = Get(w->parent);
    if (!p) return out;
    auto &list = p->children;
    auto it = std::find(list.begin(), list.end(), button);
    if (it == list.end()) return out;
    size_t start = size_t(it - list.begin());
    // Walks back from the button itself, so one that carries WS_GROUP starts its own group.
    // Without such a sibling the group starts at the first child.
    while (start > 0) {
        Window *s = Get(list[start]);
        if (s && (s->style & WS_GROUP)) break;
        start--;
    }
    for (size_t i = start; i < list.size(); i++) {
        Window *s = Get(list[i]);
        if (!s) continue;
        // The test on i keeps the WS_GROUP of the first member from ending the group at once. With
        // children A (group), B, C, D (group) and button C, the range is A to C.
        if (i > start && (s->style & WS_GROUP)) break;
        // Other controls within the range are passed over without ending it. The button itself is
        // in the result.
        if (KindOf(list[i]) == Builtin::Button && ButtonType(s->style) == BS_AUTORADIOBUTTON) out.push_back(list[i]);
    }
    return out;
}

// Copies the text and its terminator with no bound, so the caller needs room for the length plus
// one, as reported by the matching length message.
void CopyOut(const std::string &text, LPARAM buffer)
{
    if (!buffer) return;
    memcpy((char *)buffer, text.c_str(), text.size() + 1);
}

// Searches from the item after start and wraps, so start itself is tried last: with 5 items and
// start 2 the order is 3, 4, 0, 1, 2. A start of -1 or out of range begins at 0. Both modes ignore
// case; without exact, text only has to be a prefix.
int FindItem(const std::vector<ListItem> &items, int start, const char *text, bool exact)
{
    if (!text || items.empty()) return -1;
    size_t n = strlen(text);
    int count = int(items.size());
    int first = (start < -1 || start >= count) ? 0 : start + 1;
    for (int k = 0; k < count; k++) {
        int i = (first + k) % count;
        const std::string &t = items[size_t(i)].text;
        if (exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, n) == 0) return i;
    }
    return -1;
}

// With sorting, the new text goes before the first greater item and after equal ones, so
// duplicates keep the order in which they were added. Otherwise a negative position means the end.
int InsertPosition(const std::vector<ListItem> &items, const std::string &text, bool sorted, int at)
{
    if (sorted) {
        int i = 0;
        while (i < int(items.size()) && strcasecmp(items[size_t(i)].text.c_str(), text.c_str()) <= 0) i++;
        return i;
    }
    return at < 0 ? int(items.size()) : at;
}

// An item named the way a user or a script names it: "#N" (0-based) or its text.
int ResolveItem(const std::vector<std::string> &texts, const std::string &item)
{
    // Text of two or more characters starting with "#" is always taken as an index, so "#2" is the
    // third item and a bad or too large number gives -1 without a search by text.
    if (item.size() > 1 && item[0] == '#') {
        char *end = nullptr;
        long n = strtol(item.c_str() + 1, &end, 10);
        if (end && !*end && n >= 0 && n < long(texts.size())) return int(n);
        return -1;
    }
    // Exact captions are tried over the whole list before ampersands are ignored, so an item
    // "Open" is preferred to "&Open" when both exist.
    for (size_t i = 0; i < texts.size(); i++)
        if (EqualNoCase(texts[i], item)) return int(i);
    for (size_t i = 0; i < texts.size(); i++)
        if (EqualNoCase(WithoutAmpersands(texts[i]), item)) return int(i);
    return -1;
}

std::vector<std::string> Texts(const std::vector<ListItem> &items)
{
    std::vector<std::string> t;
    for (auto &i : items) t.push_back(i.text);
    return t;
}

} // namespace

// Also works for a destroyed or null result of a lookup: a handle without a window is of kind
// None.
Builtin KindOf(HWND hwnd)
{
    Window *w = Get(hwnd);
    return w ? w->cls->builtin : Builtin::None;
}

std::unique_ptr<ControlState> MakeControlState(Builtin kind, const CREATESTRUCTA &cs);

// ---------------------------------------------------------------------------------------------------------
// Buttons.

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOfControl<ButtonState>(hwnd);
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    DWORD type = ButtonType(w->style);
    switch (msg) {
    case BM_GETCHECK: return (IsCheckType(type) || IsRadioType(type)) ? st->check : BST_UNCHECKED;
    case BM_SETCHECK: {
        if (!IsCheckType(type) && !IsRadioType(type)) return 0;
        int v = int(wp);
        // Only three-state types can hold the indeterminate value; others turn it into checked.
        // Values outside the three known ones become unchecked on the next line.
        if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) v = BST_CHECKED;
        if (v != BST_UNCHECKED && v != BST_CHECKED && v != BST_INDETERMINATE) v = BST_UNCHECKED;
        // Repaints only on a real change. No notification is sent, which lets BM_CLICK set the
        // states first and notify once.
        if (st->check != v) {
            st->check = v;
            Invalidate(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE:
        return ((IsCheckType(type) || IsRadioType(type)) ? st->check : 0) | (st->pushed ? BST_PUSHED : 0) |
               (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTATE:
        st->pushed = wp != 0;
        Invalidate(hwnd);
        return 0;
    case BM_SETSTYLE:
        // The low 16 bits hold the button's own style and are replaced; the window style bits
        // above them are kept.
        w->style = (w->style & 0xFFFF0000) | (DWORD(wp) & 0xFFFF);
        if (lp) Invalidate(hwnd);
        return 0;
    // Does what a user's click does: takes the focus, changes the state for the automatic types
    // and then notifies the parent. Disabled buttons and group boxes ignore it.
    case BM_CLICK: {
        if (!ReallyEnabled(hwnd) || type == BS_GROUPBOX) return 0;
        if (type != BS_GROUPBOX) SetFocus(hwnd);
        // Focus handlers run inside SetFocus and may destroy the button, so the window is looked
        // up again before its state is used.
        if (!(w = Get(hwnd))) return 0;
        switch (type) {
        case BS_AUTOCHECKBOX: SendMessageA(hwnd, BM_SETCHECK, st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0); break;
        // Steps 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
        case BS_AUTO3STATE: SendMessageA(hwnd, BM_SETCHECK, (st->check + 1) % 3, 0); break;
        case BS_AUTORADIOBUTTON:
            // The others are cleared before this one is checked, so the group never has two
            // checked buttons.
            for (HWND other : RadioGroup(hwnd))
                if (other != hwnd) SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
            SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
            break;
        // BS_CHECKBOX and BS_RADIOBUTTON do not change by themselves; the parent sets them in
        // answer to BN_CLICKED.
        default: break;
        }
        // Comes last so that a parent reading BM_GETCHECK in its handler sees the new state.
        NotifyCommand(hwnd, BN_CLICKED);
        return 0;
    }
    case BM_GETIMAGE: return (LRESULT)st->image;
    case BM_SETIMAGE: {
        // The former handle goes back to the caller, which can then dispose of it; the control
        // does not.
        HANDLE old = st->image;
        st->image = (HANDLE)lp;
        st->image_type = UINT(wp);
        Invalidate(hwnd);
        return (LRESULT)old;
    }
    case WM_SETFOCUS:
        // Focus notifications are sent only if the button asked for them with BS_NOTIFY, while
        // BN_CLICKED needs no such style.
        if (w->style & BS_NOTIFY) NotifyCommand(hwnd, BN_SETFOCUS);
        Invalidate(hwnd);
        return 0;
    case WM_KILLFOCUS:
        if (w->style & BS_NOTIFY) NotifyCommand(hwnd, BN_KILLFOCUS);
        Invalidate(hwnd);
        return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    case WM_GETDLGCODE:
        // The dialog manager uses these codes to find the default button and to move between radio
        // buttons, so they follow the current style, which BM_SETSTYLE can change.
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    case WM_PAINT:
        Paint(hwnd, type == BS_GROUPBOX || IsCheckType(type) || IsRadioType(type) ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN,
              [&](HDC hdc, RECT r, Window &win) {
                  // Used for the runs drawn with DrawTextRun. The push button branch passes the
                  // raw text, because DrawTextA handles ampersands itself.
                  std::string text = WithoutAmpersands(win.text);
                  if (type == BS_GROUPBOX) {
                      // The frame starts half a line down, so that its top edge runs through the
                      // middle of the caption.
                      RECT f{r.left, r.top + kLineHeight / 2, r.right, r.bottom};
                      Frame(hdc, f, COLOR_BTNSHADOW);
                      DrawTextRun(hdc, 8, 0, text);
                  } else if (IsCheckType(type) || IsRadioType(type)) {
                      // A 13-pixel box centred vertically: with a height of 21 it spans rows 4 to
                      // 17. The mark sits 3 pixels inside it, 7 by 7, and is grey for the
                      // indeterminate state.
                      RECT box{0, (r.bottom - 13) / 2, 13, (r.bottom - 13) / 2 + 13};
                      FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
                      Frame(hdc, box, COLOR_WINDOWTEXT);
                      if (st->check) {
                          RECT mark{3, box.top + 3, 10, box.top + 10};
                          FillRect(hdc, &mark, GetSysColorBrush(st->check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                      }
                      DrawTextRun(hdc, 18, (r.bottom - kLineHeight) / 2, text);
                  } else {
                      Frame(hdc, r, type == BS_DEFPUSHBUTTON ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW);
                      // Needs both an image and one of the image styles; otherwise the caption is
                      // drawn. The position is worked out for a 16 by 16 picture.
                      if (st->image && (win.style & (BS_ICON | BS_BITMAP))) {
                          DrawIcon(hdc, (r.right - 16) / 2, (r.bottom - 16) / 2, (HICON)st->image);
                      } else {
                          RECT t = r;
                          DrawTextA(hdc, win.text.c_str(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                      }
                  }
              });
        return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Statics.

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOfControl<StaticState>(hwnd);
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    DWORD type = w->style & SS_TYPEMASK;
    switch (msg) {
    case WM_CREATE:
        // For an SS_ICON static the window text is the name of the icon resource, not text to
        // show.
        if (type == SS_ICON && !w->text.empty()) st->image = LoadIconA(w->inst, w->text.c_str());
        return 0;
    // Same as STM_SETIMAGE for an icon, but the handle arrives in wp instead of lp.
    case STM_SETICON: {
        HANDLE old = st->image;
        st->image = (HANDLE)wp;
        st->image_type = IMAGE_ICON;
        Invalidate(hwnd);
        return (LRESULT)old;
    }
    case STM_GETICON: return (LRESULT)st->image;
    case STM_SETIMAGE: {
        HANDLE old = st->image;
        st->image = (HANDLE)lp;
        st->image_type = UINT(wp);
        Invalidate(hwnd);
        return (LRESULT)old;
    }
    case STM_GETIMAGE: return (LRESULT)st->image;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT:
        Paint(hwnd, WM_CTLCOLORSTATIC, [&](HDC hdc, RECT r, Window &win) {
            switch (type) {
            case SS_ICON:
            case SS_BITMAP:
                if (st->image) DrawIcon(hdc, 0, 0, (HICON)st->image);
                break;
            case SS_ETCHEDHORZ:
            case SS_ETCHEDVERT:
            case SS_ETCHEDFRAME:
            case SS_BLACKFRAME:
            case SS_GRAYFRAME:
            // The etched, black, grey and white frames all get this one plain frame in the shadow
            // colour.
            case SS_WHITEFRAME: Frame(hdc, r, COLOR_BTNSHADOW); break;
            case SS_BLACKRECT: FillRect(hdc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH)); break;
            case SS_GRAYRECT: FillRect(hdc, &r, (HBRUSH)GetStockObject(GRAY_BRUSH)); break;
            case SS_WHITERECT: FillRect(hdc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH)); break;
            default: {
                UINT fmt = (win.style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
                if (type == SS_CENTER) fmt |= DT_CENTER;
                else if (type == SS_RIGHT) fmt |= DT_RIGHT;
                // Left, centred and right statics wrap at the width of the control; SS_SIMPLE and
                // SS_LEFTNOWORDWRAP stay on one line unless the text has breaks.
                if (type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) fmt |= DT_WORDBREAK;
                RECT t = r;
                DrawTextA(hdc, win.text.c_str(), -1, &t, fmt);
            }
            }
        });
        return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Edits.

namespace {

int LineOf(const std::string &text, int ch)
{
    int line = 0;
    for (int i = 0; i < ch && i < int(text.size()); i++)
        if (text[size_t(i)] == '\n') line++;
    return line;
}

int LineStart(const std::string &text, int line)
{
    if (line == 0) return 0;
    int seen = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n' && ++seen == line) return int(i + 1);
    return -1;
}

// Length without the line break, 0 if start is at or past the end of the text.
int LineLength(const std::string &text, int start)
{
    int end = start;
    while (end < int(text.size()) && text[size_t(end)] != '\r' && text[size_t(end)] != '\n') end++;
    return end - start;
}

// Typed text the way the edit takes it.
std::string Shape(const std::string &in, DWORD style)
{
    std::string s = in;
    // A single-line edit keeps only what comes before the first line break.
    if (!(style & ES_MULTILINE)) {
        size_t cut = s.find_first_of("\r\n");
        if (cut != std::string::npos) s.resize(cut);
    } else {
        std::string t;
        for (size_t i = 0; i < s.size(); i++) {
            // Breaks are stored as CR LF, so a lone line feed gets its carriage return: "a\nb"
            // becomes "a\r\nb", while an existing pair is left alone.
            if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) t += '\r';
            t += s[i];
        }
        s = t;
    }
    if (style & ES_UPPERCASE)
        for (char &c : s) c = char(toupper((unsigned char)c));
    if (style & ES_LOWERCASE)
        for (char &c : s) c = char(tolower((unsigned char)c));
    return s;
}

// The one path for typed, pasted-in and deleted text: replaces the selection with the shaped text,
// leaves the caret after it and marks the edit modified. An empty insert deletes the selection.
void ReplaceSelection(HWND hwnd, Window &w, EditState &st, const std::string &insert, bool notify)
{
    int a = std::min(st.sel_start, st.sel_end), b = std::max(st.sel_start, st.sel_end);
    // The ends are clamped so that offsets outside the present text cannot reach replace.
    a = std::clamp(a, 0, int(w.text.size()));
    b = std::clamp(b, 0, int(w.text.size()));
    std::string add = Shape(insert, w.style);
    // Room is the limit less what stays after the selection is removed. With limit 10, length 8
    // and 3 selected, 5 stay and 5 more fit. The comparison avoids an unsigned wrap when the text
    // is already over the limit.
    size_t room = st.limit > w.text.size() - size_t(b - a) ? st.limit - (w.text.size() - size_t(b - a)) : 0;
    bool truncated = add.size() > room;
    if (truncated) add.resize(room);
    w.text.replace(size_t(a), size_t(b - a), add);
    st.sel_start = st.sel_end = a + int(add.size());
    st.modified = true;
    Invalidate(hwnd);
    // Notifications come last, because a handler may change or destroy the edit; w and st are not
    // used after the first one.
    if (notify) {
        if (truncated) NotifyCommand(hwnd, EN_MAXTEXT);
        NotifyCommand(hwnd, EN_UPDATE);
        NotifyCommand(hwnd, EN_CHANGE);
    }
}

} // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOfControl<EditState>(hwnd);
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    int len = int(w->text.size());
    switch (msg) {
    case WM_SETTEXT:
        // Text from the program is stored as given, without the shaping or the length limit that
        // ReplaceSelection applies, and clears the modified flag.
        w->text = lp ? (const char *)lp : "";
        st->sel_start = st->sel_end = 0;
        st->modified = false;
        Invalidate(hwnd);
        // A multi-line edit does not report text set by the program.
        if (!(w->style & ES_MULTILINE)) {
            NotifyCommand(hwnd, EN_UPDATE);
            NotifyCommand(hwnd, EN_CHANGE);
        }
        return TRUE;
    case EM_GETSEL: {
        DWORD a = DWORD(std::min(st->sel_start, st->sel_end)), b = DWORD(std::max(st->sel_start, st->sel_end));
        if (wp) *(DWORD *)wp = a;
        if (lp) *(DWORD *)lp = b;
        // The packed result has 16 bits for each end. For larger offsets it is -1 and only the two
        // pointers give the values.
        return (a > 0xFFFF || b > 0xFFFF) ? -1 : MAKELRESULT(a, b);
    }
    case EM_SETSEL: {
        int a = int(wp), b = int(lp);
        // A start of -1 drops the selection and leaves the caret at its higher end.
        if (a == -1) {
            st->sel_start = st->sel_end = std::max(st->sel_start, st->sel_end);
            return 0;
        }
        // An end of -1 means the end of the text, so the pair 0, -1 selects everything; UserTypes
        // relies on this.
        if (b < 0 || b > len) b = len;
        st->sel_start = std::clamp(a, 0, len);
        st->sel_end = b;
        return 0;
    }
    case EM_REPLACESEL:
        // Read-only is not tested, as the style stops the user and not the program; UserTypes
        // makes that test before it sends this message. The parent is notified in either case.
        ReplaceSelection(hwnd, *w, *st, lp ? (const char *)lp : "", true);
        return 0;
    case EM_SCROLLCARET: return TRUE;
    // Only later insertions are limited; text already longer is not cut.
    case EM_LIMITTEXT: st->limit = wp ? size_t(wp) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return LRESULT(st->limit);
    case EM_SETREADONLY:
        if (wp) w->style |= ES_READONLY;
        else w->style &= ~ES_READONLY;
        Invalidate(hwnd);
        return TRUE;
    case EM_GETMODIFY: return st->modified;
    case EM_SETMODIFY: st->modified = wp != 0; return 0;
    // Empty text still counts as one line.
    case EM_GETLINECOUNT: return (w->style & ES_MULTILINE) ? LineOf(w->text, len) + 1 : 1;
    case EM_LINEINDEX: {
        int line = int(wp) == -1 ? LineOf(w->text, st->sel_end) : int(wp);
        return (w->style & ES_MULTILINE) ? LineStart(w->text, line) : (line == 0 ? 0 : -1);
    }
    case EM_LINELENGTH: {
        // wp is a character offset, not a line number; the length returned is that of the line
        // around it. A negative offset uses the caret's line.
        int ch = int(wp);
        if (ch < 0) ch = st->sel_end;
        int start = (w->style & ES_MULTILINE) ? LineStart(w->text, LineOf(w->text, ch)) : 0;
        return LineLength(w->text, std::max(start, 0));
    }
    case EM_LINEFROMCHAR: return LineOf(w->text, int(wp) == -1 ? st->sel_end : int(wp));
    case EM_GETLINE: {
        if (!lp) return 0;
        WORD room;
        // The caller passes the buffer size in its first two bytes, so it has to be read before
        // the text overwrites it. memcpy also avoids an unaligned read.
        memcpy(&room, (void *)lp, sizeof room);
        int start = (w->style & ES_MULTILINE) ? LineStart(w->text, int(wp)) : (wp == 0 ? 0 : -1);
        if (start < 0) return 0;
        // No terminator is added and the line break is left out, so the caller depends on the
        // returned count.
        int n = std::min(LineLength(w->text, start), int(room));
        memcpy((char *)lp, w->text.data() + start, size_t(n));
        return n;
    }
    // Nothing here scrolls: painting starts at the first line, so that is always the first visible
    // one.
    case EM_GETFIRSTVISIBLELINE: return 0;
    case EM_LINESCROLL: return TRUE;
    case EM_SCROLL: return 0;
    case EM_SETPASSWORDCHAR: st->password = char(wp); Invalidate(hwnd); return 0;
    case EM_GETPASSWORDCHAR: return (unsigned char)st->password;
    case EM_SETMARGINS:
    case EM_EMPTYUNDOBUFFER: return 0;
    case EM_CANUNDO:
    case EM_UNDO: return FALSE;
    case EM_SETTABSTOPS: return TRUE;
    case EM_GETRECT:
        if (lp) *(RECT *)lp = RECT{1, 1, ClientWidth(*w) - 1, ClientHeight(*w) - 1};
        return 0;
    case EM_POSFROMCHAR: {
        int ch = std::clamp(int(wp), 0, len);
        int line = LineOf(w->text, ch);
        int start = line ? LineStart(w->text, line) : 0;
        // Every character is taken to be kCharWidth wide, after a one-pixel margin. EM_CHARFROMPOS
        // uses the same grid in the other direction.
        return MAKELRESULT((ch - start) * kCharWidth + 1, line * kLineHeight + 1);
    }
    case EM_CHARFROMPOS: {
        int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        int line = std::max(0, y / kLineHeight);
        int start = LineStart(w->text, line);
        // A point below the last line gives the end of the text. Otherwise the column is clamped
        // to the length of the line, so a click to its right lands at its end.
        if (start < 0) return MAKELRESULT(len, LineOf(w->text, len));
        int ch = start + std::clamp(x / kCharWidth, 0, LineLength(w->text, start));
        return MAKELRESULT(ch, line);
    }
    case WM_CHAR: {
        if (w->style & ES_READONLY) return 0;
        if (wp == VK_BACK) {
            // Backspace without a selection first selects the character before the caret, then
            // deletes it like any other selection.
            if (st->sel_start == st->sel_end && st->sel_start > 0) st->sel_start--;
            ReplaceSelection(hwnd, *w, *st, "", true);
            return 0;
        }
        // Return makes a new line only with both ES_MULTILINE and ES_WANTRETURN; otherwise it is
        // dropped.
        if (wp == VK_RETURN && !((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN))) return 0;
        if (wp < ' ' && wp != VK_RETURN && wp != VK_TAB) return 0;
        // Comes after the backspace case, so deleting still works in a digits-only edit.
        if ((w->style & ES_NUMBER) && (wp < '0' || wp > '9')) {
            MessageBeep(0);
            return 0;
        }
        ReplaceSelection(hwnd, *w, *st, wp == VK_RETURN ? "\r\n" : std::string(1, char(wp)), true);
        return 0;
    }
    case WM_CLEAR:
    case WM_CUT:
        // The empty-selection test keeps WM_CLEAR and WM_CUT from sending EN_CHANGE when nothing
        // would change.
        if (!(w->style & ES_READONLY) && st->sel_start != st->sel_end) ReplaceSelection(hwnd, *w, *st, "", true);
        return 0;
    case WM_SETFOCUS: NotifyCommand(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyCommand(hwnd, EN_KILLFOCUS); return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    case WM_GETDLGCODE:
        // DLGC_WANTALLKEYS lets a multi-line edit receive keys such as Enter and Tab that the
        // dialog manager would otherwise use.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((w->style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_PAINT: {
        bool ro = (w->style & ES_READONLY) != 0;
        // As on Windows, a read-only edit asks its parent for the static colour and not for the
        // edit colour.
        Paint(hwnd, ro ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, [&](HDC hdc, RECT r, Window &win) {
            std::string shown = win.text;
            // Only the drawn copy is masked; the stored text stays as typed.
            if (st->password) shown.assign(shown.size(), st->password);
            if (!(win.style & ES_MULTILINE)) {
                DrawTextRun(hdc, 2, (r.bottom - kLineHeight) / 2, shown);
            } else {
                RECT t{2, 1, r.right - 2, r.bottom};
                DrawTextA(hdc, shown.c_str(), -1, &t, DT_NOPREFIX | DT_WORDBREAK);
            }
        });
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// ---------------------------------------------------------------------------------------------------------
// List boxes.

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOfControl<ListBoxState>(hwnd);
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    auto &items = st->items;
    int count = int(items.size());
    bool multi = (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    // The cast makes a wp of -1 a negative index, which is refused, instead of a huge unsigned
    // one. count is taken at the start of the message, so this holds only until items changes.
    auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < count; };
    switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        std::string text = lp ? (const char *)lp : "";
        // An index equal to count is allowed and appends, as does a negative one. LB_INSERTSTRING
        // ignores LBS_SORT and puts the item where it is told.
        if (msg == LB_INSERTSTRING && int(wp) > count) return LB_ERR;
        int at = msg == LB_ADDSTRING ? InsertPosition(items, text, (w->style & LBS_SORT) != 0, -1)
                                     : (int(wp) < 0 ? count : int(wp));
        items.insert(items.begin() + at, ListItem{text, 0, false});
        // Keeps the same item selected: with row 2 selected, an insertion at 1 moves the selection
        // to 3. A cursel of -1 stays as it is.
        if (st->cursel >= at) st->cursel++;
        Invalidate(hwnd);
        return at;
    }
    case LB_DELETESTRING:
        if (!valid(wp)) return LB_ERR;
        items.erase(items.begin() + int(wp));
        // Deleting the selected row leaves no selection; deleting one above it shifts the index
        // down.
        if (st->cursel == int(wp)) st->cursel = -1;
        else if (st->cursel > int(wp)) st->cursel--;
        Invalidate(hwnd);
        return LRESULT(items.size());
    case LB_RESETCONTENT:
        items.clear();
        st->cursel = -1;
        st->caret = 0;
        st->top = 0;
        Invalidate(hwnd);
        return 0;
    case LB_GETCOUNT: return count;
    case LB_GETTEXT:
        if (!valid(wp)) return LB_ERR;
        CopyOut(items[wp].text, lp);
        return LRESULT(items[wp].text.size());
    case LB_GETTEXTLEN: return valid(wp) ? LRESULT(items[wp].text.size()) : LB_ERR;
    case LB_SETCURSEL:
        // The current selection exists only in single-selection lists; the others use LB_SETSEL.
        if (multi) return LB_ERR;
        // An index of -1 is the usual way to clear the selection and gives LB_ERR too, so that
        // result does not mean the call had no effect.
        if (!valid(wp)) {
            st->cursel = -1;
            Invalidate(hwnd);
            return int(wp) == -1 ? LB_ERR : LB_ERR;
        }
        st->cursel = int(wp);
        st->caret = int(wp);
        Invalidate(hwnd);
        return int(wp);
    case LB_GETCURSEL:
        // With multiple selection this is the caret row, whether or not it is selected.
        if (multi) return count ? st->caret : LB_ERR;
        return st->cursel;
    case LB_SETSEL:
        if (!multi) return LB_ERR;
        // An lp of -1 applies to all items and leaves the caret where it is.
        if (int(lp) == -1) {
            for (auto &i : items) i.selected = wp != 0;
        } else {
            if (!valid(WPARAM(lp))) return LB_ERR;
            items[size_t(lp)].selected = wp != 0;
            st->caret = int(lp);
        }
        Invalidate(hwnd);
        return 0;
    case LB_GETSEL:
        if (!valid(wp)) return LB_ERR;
        return multi ? (items[wp].selected ? 1 : 0) : (st->cursel == int(wp) ? 1 : 0);
    case LB_GETSELCOUNT: {
        if (!multi) return LB_ERR;
        int n = 0;
        for (auto &i : items) n += i.selected;
        return n;
    }
    case LB_GETSELITEMS: {
        if (!multi) return LB_ERR;
        int n = 0;
        // wp is the number of entries the caller's array can hold; further selected rows are left
        // out.
        for (int i = 0; i < count && n < int(wp); i++)
            if (items[size_t(i)].selected) ((int *)lp)[n++] = i;
        return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!multi) return LB_ERR;
        int a, b;
        bool on = true;
        // The plain message has its flag in wp and both ends in lp. The extended one has the ends
        // in wp and lp, and their order is the flag: 2, 5 selects rows 2 to 5, while 5, 2 clears
        // them. So the flag has to be taken before the swap.
        if (msg == LB_SELITEMRANGE) on = wp != 0, a = LOWORD(lp), b = HIWORD(lp);
        else a = int(wp), b = int(lp), on = a <= b;
        if (a > b) std::swap(a, b);
        // Ends beyond the list are clipped and not treated as errors.
        for (int i = std::max(a, 0); i <= b && i < count; i++) items[size_t(i)].selected = on;
        Invalidate(hwnd);
        return 0;
    }
    case LB_FINDSTRING: return FindItem(items, int(wp), (const char *)lp, false);
    case LB_FINDSTRINGEXACT: return FindItem(items, int(wp), (const char *)lp, true);
    case LB_SELECTSTRING: {
        int i = FindItem(items, int(wp), (const char *)lp, false);
        if (i < 0) return LB_ERR;
        if (multi) items[size_t(i)].selected = true, st->caret = i;
        else st->cursel = i, st->caret = i;
        Invalidate(hwnd);
        return i;
    }
    // Item data of -1 looks the same as LB_ERR, so a caller that stores it cannot tell the two
    // apart.
    case LB_GETITEMDATA: return valid(wp) ? items[wp].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wp)) return LB_ERR;
        items[wp].data = lp;
        return TRUE;
    case LB_GETTOPINDEX: return st->top;
    case LB_SETTOPINDEX:
        // Index 0 is accepted for an empty list, though it names no row.
        if (!valid(wp) && !(wp == 0 && count == 0)) return LB_ERR;
        st->top = int(wp);
        return 0;
    case LB_SETCARETINDEX:
        if (!valid(wp)) return LB_ERR;
        st->caret = int(wp);
        return 0;
    case LB_GETCARETINDEX: return multi ? st->caret : st->cursel;
    case LB_SETANCHORINDEX: st->anchor = int(wp); return 0;
    case LB_GETANCHORINDEX: return st->anchor;
    case LB_GETITEMHEIGHT: return st->item_height;
    case LB_SETITEMHEIGHT:
        if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
        st->item_height = LOWORD(lp);
        return 0;
    case LB_GETITEMRECT:
        // The rectangle below counts from the top row: with top 2, row 3 covers one item height to
        // two. Rows above the top get negative coordinates.
        if (!valid(wp) || !lp) return LB_ERR;
        *(RECT *)lp = RECT{0, (int(wp) - st->top) * st->item_height, ClientWidth(*w),
                           (int(wp) - st->top + 1) * st->item_height};
        return 0;
    case LB_SETHORIZONTALEXTENT: st->horizontal_extent = int(wp); return 0;
    case LB_GETHORIZONTALEXTENT: return st->horizontal_extent;
    case LB_SETTABSTOPS: return TRUE;
    case LB_SETCOLUMNWIDTH: return 0;
    case LB_DIR:
    case LB_ADDFILE: return LB_ERR;
    case WM_SETFOCUS:
        if (w->style & LBS_NOTIFY) NotifyCommand(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (w->style & LBS_NOTIFY) NotifyCommand(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
        Paint(hwnd, WM_CTLCOLORLISTBOX, [&](HDC hdc, RECT r, Window &) {
            int y = 0;
            // Stops at the first row that starts below the client area, so a row cut off by the
            // edge is still drawn.
            for (int i = st->top; i < count && y < r.bottom; i++, y += st->item_height) {
                bool sel = multi ? items[size_t(i)].selected : st->cursel == i;
                if (sel) {
                    RECT row{0, y, r.right, y + st->item_height};
                    FillRect(hdc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
                    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                } else {
                    // The colour has to be set again for each plain row, since a selected row
                    // before it leaves the highlight colour in the device context.
                    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
                }
                DrawTextRun(hdc, 2, y, items[size_t(i)].text);
            }
        });
        return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Combo boxes.

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOfControl<ComboState>(hwnd);
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    auto &items = st->items;
    int count = int(items.size());
    // The two low style bits hold the combo type; only CBS_DROPDOWNLIST has no edit part.
    bool editable = (w->style & 3) != CBS_DROPDOWNLIST;
    auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < count; };
    switch (msg) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        std::string text = lp ? (const char *)lp : "";
        if (msg == CB_INSERTSTRING && int(wp) > count) return CB_ERR;
        int at = msg == CB_ADDSTRING ? InsertPosition(items, text, (w->style & CBS_SORT) != 0, -1)
                                     : (int(wp) < 0 ? count : int(wp));
        items.insert(items.begin() + at, ListItem{text, 0, false});
        // Keeps the same item selected. No repaint is needed, because the box shows only its text
        // and not the list.
        if (st->cursel >= at) st->cursel++;
        return at;
    }
    case CB_DELETESTRING:
        if (!valid(wp)) return CB_ERR;
        items.erase(items.begin() + int(wp));
        if (st->cursel == int(wp)) {
            st->cursel = -1;
            // With an edit part the text belongs to the user and outlives the item; without one it
            // has to name a present item.
            if (!editable) w->text.clear();
        } else if (st->cursel > int(wp)) {
            st->cursel--;
        }
        Invalidate(hwnd);
        return LRESULT(items.size());
    case CB_RESETCONTENT:
        items.clear();
        st->cursel = -1;
        w->text.clear();
        Invalidate(hwnd);
        return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return st->cursel;
    case CB_SETCURSEL:
        // Any invalid index, -1 included, clears both the selection and the text.
        if (!valid(wp)) {
            st->cursel = -1;
            w->text.clear();
            Invalidate(hwnd);
            return CB_ERR;
        }
        st->cursel = int(wp);
        // The text is copied, so the box shows the item at once. No CBN_SELCHANGE is sent;
        // UserChooses sends it for a user's choice.
        w->text = items[wp].text;
        Invalidate(hwnd);
        return int(wp);
    case CB_GETLBTEXT:
        if (!valid(wp)) return CB_ERR;
        CopyOut(items[wp].text, lp);
        return LRESULT(items[wp].text.size());
    case CB_GETLBTEXTLEN: return valid(wp) ? LRESULT(items[wp].text.size()) : CB_ERR;
    case CB_FINDSTRING: return FindItem(items, int(wp), (const char *)lp, false);
    case CB_FINDSTRINGEXACT: return FindItem(items, int(wp), (const char *)lp, true);
    case CB_SELECTSTRING: {
        int i = FindItem(items, int(wp), (const char *)lp, false);
        if (i < 0) return CB_ERR;
        st->cursel = i;
        w->text = items[size_t(i)].text;
        Invalidate(hwnd);
        return i;
    }
    case CB_GETITEMDATA: return valid(wp) ? items[wp].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid(wp)) return CB_ERR;
        items[wp].data = lp;
        return CB_OKAY;
    // Applied to what UserTypes enters; WM_SETTEXT does not look at it.
    case CB_LIMITTEXT: st->limit = wp ? size_t(wp) : 0x7FFFFFFE; return TRUE;
    case CB_SHOWDROPDOWN:
        // Notifies only when the list really opens or closes, so repeated calls send nothing.
        if (bool(wp) != st->dropped) {
            st->dropped = wp != 0;
            NotifyCommand(hwnd, st->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE: return st->dropped;
    case CB_SETEXTENDEDUI: st->extended_ui = wp != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return st->extended_ui;
    case CB_GETEDITSEL:
        if (!editable) return CB_ERR;
        if (wp) *(DWORD *)wp = LOWORD(st->edit_sel);
        if (lp) *(DWORD *)lp = HIWORD(st->edit_sel);
        return st->edit_sel;
    case CB_SETEDITSEL:
        if (!editable) return CB_ERR;
        st->edit_sel = DWORD(lp);
        return TRUE;
    case CB_SETITEMHEIGHT: st->item_height = int(lp); return 0;
    case CB_GETITEMHEIGHT: return st->item_height;
    case CB_GETDROPPEDCONTROLRECT:
        if (lp) GetWindowRect(hwnd, (RECT *)lp);
        return TRUE;
    case CB_SETDROPPEDWIDTH: return LRESULT(wp);
    case CB_DIR: return CB_ERR;
    case WM_SETTEXT:
        if (!editable) {
            // Without an edit part, setting the text means choosing the item with exactly that
            // text, in any case. Unknown or null text changes nothing and returns CB_ERR.
            int i = FindItem(items, -1, (const char *)lp, true);
            if (i < 0) return CB_ERR;
            st->cursel = i;
            w->text = items[size_t(i)].text;
            Invalidate(hwnd);
            return TRUE;
        }
        // Sets the edit part only; the selected index stays as it was.
        w->text = lp ? (const char *)lp : "";
        Invalidate(hwnd);
        return TRUE;
    case WM_SETFOCUS: NotifyCommand(hwnd, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyCommand(hwnd, CBN_KILLFOCUS); return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (editable ? DLGC_HASSETSEL : 0);
    case WM_PAINT:
        Paint(hwnd, editable ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, [&](HDC hdc, RECT r, Window &win) {
            // A combo's window height includes room for its dropped list, as with the height of
            // 100 in the file dialog template, so only the top 22 pixels are drawn as the box.
            RECT box{0, 0, r.right, std::min<LONG>(r.bottom, 22)};
            FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
            Frame(hdc, box, COLOR_BTNSHADOW);
            DrawTextRun(hdc, 3, 3, win.text);
        });
        return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Size grips and scroll bars: nothing to keep.

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    // Only size grips are drawn here; other scroll bars and other messages go to DefWindowProcA.
    if (w && msg == WM_PAINT && (w->style & (SBS_SIZEGRIP | SBS_SIZEBOX))) {
        Paint(hwnd, WM_CTLCOLORSCROLLBAR, [&](HDC hdc, RECT r, Window &) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ old = SelectObject(hdc, pen);
            // Draws diagonal lines out from the bottom right corner, 4 pixels apart: a width of 16
            // gives k of 2, 6, 10 and 14.
            for (int k = 2; k < r.right; k += 4) {
                MoveToEx(hdc, r.right - 1, r.bottom - 1 - k, nullptr);
                LineTo(hdc, r.right - 1 - k, r.bottom - 1);
            }
            // The pen has to be out of the device context before it is deleted.
            SelectObject(hdc, old);
            DeleteObject(pen);
        });
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------------------
// What the user sees of a control, and what the user does to it.

bool DescribeCommonControl(HWND control, compat::ui::ControlView *v);

// Fills in the view of a control as the user would see it. Returns false for a window that is gone
// and for one with nothing to show, such as a frame or an empty static.
bool DescribeControl(HWND control, compat::ui::ControlView *v)
{
    using compat::ui::ControlKind;
    Window *w = Get(control);
    if (!w) return false;
    v->hwnd = control;
    v->id = int(w->id);
    v->text = w->text;
    v->focused = GetFocus() == control;
    v->tooltip = TooltipFor(control);
    switch (w->cls->builtin) {
    case Builtin::Button: {
        DWORD t = ButtonType(w->style);
        if (t == BS_GROUPBOX) v->kind = ControlKind::Group;
        else if (IsCheckType(t)) v->kind = ControlKind::Check;
        else if (IsRadioType(t)) v->kind = ControlKind::Radio;
        else if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX || t == BS_OWNERDRAW || t == BS_USERBUTTON)
            v->kind = ControlKind::Button;
        else v->kind = ControlKind::Other;
        if (auto *st = StateOfControl<ButtonState>(control)) v->check = st->check;
        return true;
    }
    case Builtin::Static: {
        DWORD t = w->style & SS_TYPEMASK;
        if (t == SS_ICON || t == SS_BITMAP) {
            auto *st = StateOfControl<StaticState>(control);
            v->kind = ControlKind::Icon;
            // An icon has no caption, so its text is the name of the icon, or empty when no image
            // is set.
            v->text = st && st->image ? IconName((HICON)st->image) : "";
            return true;
        }
        if (t != SS_LEFT && t != SS_CENTER && t != SS_RIGHT && t != SS_SIMPLE && t != SS_LEFTNOWORDWRAP) return false;
        v->kind = ControlKind::Static;
        // An empty static still counts if it has SS_NOTIFY, because the user can click it.
        return !w->text.empty() || (w->style & SS_NOTIFY);
    }
    case Builtin::Edit: {
        v->kind = ControlKind::Edit;
        v->readonly = (w->style & ES_READONLY) != 0;
        v->multiline = (w->style & ES_MULTILINE) != 0;
        auto *st = StateOfControl<EditState>(control);
        // Either the style or a character set with EM_SETPASSWORDCHAR makes it a password edit.
        // The view then gets asterisks of the same length, never the text.
        v->password = (w->style & ES_PASSWORD) || (st && st->password);
        if (v->password) v->text.assign(v->text.size(), '*');
        return true;
    }
    case Builtin::ListBox: {
        auto *st = StateOfControl<ListBoxState>(control);
        v->kind = ControlKind::List;
        v->text.clear();
        v->multiple = (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        if (st) {
            v->items = Texts(st->items);
            // The indices come from the flags or from cursel, depending on the list type, and go
            // out in ascending order.
            for (size_t i = 0; i < st->items.size(); i++)
                if (v->multiple ? st->items[i].selected : st->cursel == int(i)) v->selected.push_back(int(i));
        }
        return true;
    }
    case Builtin::ComboBox: {
        auto *st = StateOfControl<ComboState>(control);
        v->kind = ControlKind::Combo;
        v->editable = (w->style & 3) != CBS_DROPDOWNLIST;
        if (st) {
            v->items = Texts(st->items);
            if (st->cursel >= 0) v->selected.push_back(st->cursel);
        }
        return true;
    }
    case Builtin::None:
        v->kind = ControlKind::Other;
        return true;
    // The remaining kinds are handed on with the common fields above already filled in.
    default: return DescribeCommonControl(control, v);
    }
}

// Acts as a user who replaces the whole text of a control. A refusal returns false with a reason
// in *why, but a window that is already gone returns false without one.
bool UserTypes(HWND control, const std::string &text, std::string *why)
{
    Window *w = Get(control);
    if (!w) return false;
    Builtin kind = w->cls->builtin;
    if (kind == Builtin::Edit || kind == Builtin::RichEdit) {
        if (w->style & ES_READONLY) {
            *why = "the edit is read-only";
            return false;
        }
        if (w->style & ES_NUMBER)
            for (char c : text)
                if (c < '0' || c > '9') {
                    *why = "the edit takes digits only";
                    return false;
                }
        SetFocus(control);
        // If a focus handler closed the window, the user's action has still taken place, so this
        // is a success.
        if (!Get(control)) return true;
        // Selecting everything first makes the next message replace the old text. An Edit then
        // applies its shaping and length limit and notifies its parent in ReplaceSelection.
        SendMessageA(control, EM_SETSEL, 0, -1);
        SendMessageA(control, EM_REPLACESEL, TRUE, (LPARAM)text.c_str());
        return true;
    }
    if (kind == Builtin::ComboBox) {
        auto *st = StateOfControl<ComboState>(control);
        if ((w->style & 3) == CBS_DROPDOWNLIST || !st) {
            *why = "the combo box has no edit; choose an item";
            return false;
        }
        SetFocus(control);
        if (!(w = Get(control))) return true;
        // Style 0 gives the single-line rule: the text is cut at the first line break and its case
        // is kept.
        std::string t = Shape(text, 0);
        if (t.size() > st->limit) t.resize(st->limit);
        w->text = t;
        // Typed text is no longer tied to an item, even if it equals one.
        st->cursel = -1;
        Invalidate(control);
        NotifyCommand(control, CBN_EDITUPDATE);
        NotifyCommand(control, CBN_EDITCHANGE);
        return true;
    }
    *why = "the control takes no typing";
    return false;
}

bool UserChoosesList(HWND control, const std::string &choice, std::string *why);

// Chooses an item by its text or by "#N". A leading "+" adds to the selection of a
// multiple-selection list instead of replacing it, so "+#2" also selects the third row.
bool UserChooses(HWND control, const std::string &choice, std::string *why)
{
    Window *w = Get(control);
    if (!w) return false;
    bool add = !choice.empty() && choice[0] == '+';
    std::string item = add ? choice.substr(1) : choice;
    if (w->cls->builtin == Builtin::ListBox) {
        auto *st = StateOfControl<ListBoxState>(control);
        // The item is resolved before the focus moves, so a wrong name has no side effects.
        int i = st ? ResolveItem(Texts(st->items), item) : -1;
        if (i < 0) {
            *why = "the list has no item \"" + item + "\"";
            return false;
        }
        bool multi = (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        if (add && !multi) {
            *why = "the list takes one item only";
            return false;
        }
        SetFocus(control);
        if (!Get(control)) return true;
        if (multi) {
            // Without "+" the old selection is cleared first, and the new row is then the only one
            // selected.
            if (!add) SendMessageA(control, LB_SETSEL, FALSE, -1);
            SendMessageA(control, LB_SETSEL, TRUE, i);
        } else {
            SendMessageA(control, LB_SETCURSEL, WPARAM(i), 0);
        }
        // LB_SETSEL and LB_SETCURSEL do not notify by themselves, so the change is reported here,
        // once, after the selection is final.
        if ((w = Get(control)) && (w->style & LBS_NOTIFY)) NotifyCommand(control, LBN_SELCHANGE);
        return true;
    }
    if (w->cls->builtin == Builtin::ComboBox) {
        auto *st = StateOfControl<ComboState>(control);
        int i = st ? ResolveItem(Texts(st->items), item) : -1;
        if (i < 0 || add) {
            *why = add ? "a combo box takes one item only" : "the combo box has no item \"" + item + "\"";
            return false;
        }
        SetFocus(control);
        if (!Get(control)) return true;
        // Opens the list, selects, notifies and closes, so the parent gets CBN_DROPDOWN,
        // CBN_SELCHANGE, CBN_CLOSEUP and CBN_SELENDOK in that order. The text is already new when
        // CBN_SELCHANGE arrives.
        SendMessageA(control, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageA(control, CB_SETCURSEL, WPARAM(i), 0);
        NotifyCommand(control, CBN_SELCHANGE);
        SendMessageA(control, CB_SHOWDROPDOWN, FALSE, 0);
        NotifyCommand(control, CBN_SELENDOK);
        return true;
    }
    // The choice is passed on whole, with any leading "+" still in it.
    if (w->cls->builtin == Builtin::ListView) return UserChoosesList(control, choice, why);
    *why = "the control has no items";
    return false;
}

bool UserDoubleClicksList(HWND control, std::string *why);

// Only sends the notification and selects nothing, so for a list the row has to be chosen first;
// FileDialogProc, for one, reads the current row when LBN_DBLCLK arrives.
bool UserDoubleClicks(HWND control, std::string *why)
{
    Window *w = Get(control);
    if (!w) return false;
    switch (w->cls->builtin) {
    case Builtin::ListBox:
        if (w->style & LBS_NOTIFY) NotifyCommand(control, LBN_DBLCLK);
        return true;
    case Builtin::ComboBox: NotifyCommand(control, CBN_DBLCLK); return true;
    case Builtin::ListView: return UserDoubleClicksList(control, why);
    case Builtin::Static:
        if (w->style & SS_NOTIFY) NotifyCommand(control, STN_DBLCLK);
        return true;
    case Builtin::Button: NotifyCommand(control, BN_DOUBLECLICKED); return true;
    default: *why = "the control takes no double click"; return false;
    }
}

std::unique_ptr<ControlState> MakeListViewState();
std::unique_ptr<ControlState> MakeProgressState();
std::unique_ptr<ControlState> MakeTooltipState();
std::unique_ptr<ControlState> MakeRichEditState();

// The type made for each kind has to be the one its procedure asks StateOfControl for; a mismatch
// would give null there and send its messages to DefWindowProcA. Kinds without state, such as
// scroll bars and dialogs, get null.
std::unique_ptr<ControlState> MakeControlState(Builtin kind, const CREATESTRUCTA &)
{
    switch (kind) {
    case Builtin::Button: return std::make_unique<ButtonState>();
    case Builtin::Static: return std::make_unique<StaticState>();
    case Builtin::Edit: return std::make_unique<EditState>();
    case Builtin::ListBox: return std::make_unique<ListBoxState>();
    case Builtin::ComboBox: return std::make_unique<ComboState>();
    case Builtin::ListView: return MakeListViewState();
    case Builtin::Progress: return MakeProgressState();
    case Builtin::Tooltip: return MakeTooltipState();
    case Builtin::RichEdit: return MakeRichEditState();
    default: return nullptr;
    }
}

void RegisterBuiltinClasses()
{
    // Win32 lets a class name a system colour in place of a brush as the index plus one; the one
    // keeps colour 0 apart from a null brush.
    HBRUSH face = (HBRUSH)(COLOR_BTNFACE + 1);
    HBRUSH window = (HBRUSH)(COLOR_WINDOW + 1);
    // These six classes have no class brush; Paint fills the background with the brush it gets
    // from the parent or from the default handler.
    RegisterBuiltin("Button", ButtonProc, Builtin::Button, nullptr, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    RegisterBuiltin("Static", StaticProc, Builtin::Static, nullptr, CS_DBLCLKS);
    RegisterBuiltin("Edit", EditProc, Builtin::Edit, nullptr, CS_DBLCLKS);
    RegisterBuiltin("ListBox", ListBoxProc, Builtin::ListBox, nullptr, CS_DBLCLKS);
    RegisterBuiltin("ComboBox", ComboBoxProc, Builtin::ComboBox, nullptr, CS_DBLCLKS);
    RegisterBuiltin("ScrollBar", ScrollBarProc, Builtin::ScrollBar, nullptr, CS_DBLCLKS);
    RegisterBuiltin("#32770", DialogWindowProc, Builtin::Dialog, face, CS_SAVEBITS | CS_DBLCLKS);
    RegisterBuiltin("#32769", DefWindowProcA, Builtin::Desktop, window, 0);
    RegisterBuiltin("SysListView32", ListViewProc, Builtin::ListView, window, CS_DBLCLKS);
    RegisterBuiltin("SysHeader32", HeaderProc, Builtin::Header, face, 0);
    RegisterBuiltin("msctls_progress32", ProgressProc, Builtin::Progress, face, 0);
    RegisterBuiltin("tooltips_class32", TooltipProc, Builtin::Tooltip, (HBRUSH)(COLOR_INFOBK + 1), CS_SAVEBITS);
    // Three class names share one procedure and one kind, so programs written for different rich
    // edit libraries get the same control.
    RegisterBuiltin("RichEdit20A", RichEditProc, Builtin::RichEdit, window, CS_DBLCLKS);
    RegisterBuiltin("RICHEDIT", RichEditProc, Builtin::RichEdit, window, CS_DBLCLKS);
    RegisterBuiltin("RICHEDIT50W", RichEditProc, Builtin::RichEdit, window, CS_DBLCLKS);
}

} // namespace compat::user
