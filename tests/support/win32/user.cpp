// The user of a Windows build's tests. The library calls the real MessageBoxA and DialogBox, whose modal
// loops wait for a person; here the driver in use (the script driver of tvtest::User()) takes that
// person's place, as the Linux platform layer lets it:
//   - a CBT hook on the test thread keeps the top-level windows the thread opens;
//   - a thread timer is the moment a loop waits: its message comes only when the queue holds nothing else,
//     and only GetMessage loops and the modal loops take it (a PeekMessage loop on one window does not);
//   - then the waiting window is described from its real controls and the driver answers it: a message box
//     with a button, a dialog with an action carried out through the messages a real click or keystroke
//     sends (BM_CLICK, EM_REPLACESEL, LBN_SELCHANGE, LVN_ITEMCHANGED, ...);
//   - a message box of another thread (through the program's import of MessageBoxA) gets a timer of that
//     thread while it is shown, and the driver answers it there in the same way.
// The sounds the library makes (MessageBeep) reach the driver through the program's import of it.
// The system's common dialogs (file, colour, folder browser) are known through the program's imports of
// the calls that show them: the test user names them as the Linux layer names its own forms of them
// ("#OpenFile", "#SaveFile", "#ChooseColor", "#BrowseForFolder"), shows what those forms show (the folder,
// the selection, the colour) and takes the same answers (a file or a folder typed, a colour).
// Texts are Windows-1252, as the library wrote them, whatever the system's code page.
#include "user.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include "compat/dialogs.h"
#include "compat/ui.h"

namespace tvtest::win32 {

// A common dialog the program is in: which one, its window once made, and for the folder browser the
// folder selected (its callback passes through ours).
struct CommonDialog {
    const char *name = nullptr; // the name the Linux layer gives its form of it
    HWND hwnd = nullptr;
    BFFCALLBACK callback = nullptr;
    LPARAM data = 0;
    WNDPROC procedure = nullptr; // the browser's own, behind the one that hears its status line
    std::string selection;
    std::string status;
    bool status_set = false;
};

namespace {

std::vector<CommonDialog *> g_common; // the calls under way, outermost first

CommonDialog *CommonDialogOf(HWND window)
{
    for (CommonDialog *d : g_common)
        if (window && d->hwnd == window) return d;
    return nullptr;
}

} // namespace

} // namespace tvtest::win32

namespace compat::ui {

namespace {

std::string TextOf(HWND hwnd)
{
    int n = GetWindowTextLengthW(hwnd);
    if (n <= 0) return "";
    std::wstring w(size_t(n) + 1, L'\0');
    n = GetWindowTextW(hwnd, w.data(), n + 1);
    return compat::Cp1252FromUtf16(reinterpret_cast<const char16_t *>(w.data()), size_t(n > 0 ? n : 0));
}

std::wstring Wide(const std::string &text)
{
    std::u16string u = compat::Utf16From1252(text);
    return std::wstring(u.begin(), u.end());
}

std::string Narrow(const wchar_t *text)
{
    return compat::Cp1252FromUtf16(reinterpret_cast<const char16_t *>(text), wcslen(text));
}

std::string ClassOf(HWND hwnd)
{
    char name[256] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

bool Is(HWND hwnd, const char *cls) { return _stricmp(ClassOf(hwnd).c_str(), cls) == 0; }
bool IsRichEdit(HWND hwnd) { return _strnicmp(ClassOf(hwnd).c_str(), "RichEdit", 8) == 0; }
DWORD StyleOf(HWND hwnd) { return DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE)); }
int IdOf(HWND hwnd) { return int(WORD(GetDlgCtrlID(hwnd))) == 0xFFFF ? -1 : GetDlgCtrlID(hwnd); }

bool EqualNoCase(const std::string &a, const std::string &b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

std::string WithoutAmpersands(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', i++;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool IsCheckType(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadioType(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

bool IsPushButton(HWND h)
{
    if (!Is(h, "Button")) return false;
    DWORD t = StyleOf(h) & BS_TYPEMASK;
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
}

// The windows a user sees as one control: their own child windows (a combo box's edit, a list view's
// header) are parts of them, not controls of the dialog.
bool IsControlClass(HWND hwnd)
{
    static const char *kControls[] = {"Button",           "Static",          "Edit",           "ListBox",
                                      "ComboBox",         "ComboLBox",       "ComboBoxEx32",   "SysListView32",
                                      "SysHeader32",      "SysTreeView32",   "msctls_progress32", "msctls_trackbar32",
                                      "msctls_updown32",  "SysTabControl32", "ScrollBar",      "tooltips_class32",
                                      "SysLink",          "SysDateTimePick32"};
    std::string cls = ClassOf(hwnd);
    for (const char *c : kControls)
        if (_stricmp(c, cls.c_str()) == 0) return true;
    return _strnicmp(cls.c_str(), "RichEdit", 8) == 0;
}

// The controls of a window, in creation order (the order of the dialog's template and its tab order).
void AddDescendants(HWND parent, std::vector<HWND> *out)
{
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        out->push_back(c);
        if (!IsControlClass(c)) AddDescendants(c, out);
    }
}

std::vector<HWND> Descendants(HWND window)
{
    std::vector<HWND> out;
    AddDescendants(window, &out);
    return out;
}

bool ReallyVisible(HWND hwnd) { return IsWindowVisible(hwnd) != FALSE; }

bool ReallyEnabled(HWND hwnd)
{
    for (HWND h = hwnd; h; h = (StyleOf(h) & WS_CHILD) ? GetParent(h) : nullptr)
        if (!IsWindowEnabled(h)) return false;
    return true;
}

void NotifyCommand(HWND control, int code)
{
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), WORD(code)), (LPARAM)control);
}

void NotifyParent(HWND control, NMHDR *header, UINT code)
{
    header->hwndFrom = control;
    header->idFrom = UINT_PTR(GetDlgCtrlID(control));
    header->code = code;
    SendMessageW(GetParent(control), WM_NOTIFY, WPARAM(header->idFrom), (LPARAM)header);
}

// The tooltip text of a control, from the tooltip windows of the thread.
std::string TooltipFor(HWND control)
{
    struct Search {
        HWND control;
        std::string text;
    } search{control, ""};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND top, LPARAM lp) -> BOOL {
            auto *s = reinterpret_cast<Search *>(lp);
            if (!Is(top, TOOLTIPS_CLASSA)) return TRUE;
            int n = int(SendMessageW(top, TTM_GETTOOLCOUNT, 0, 0));
            for (int i = 0; i < n; i++) {
                wchar_t text[512] = L"";
                TTTOOLINFOW ti{};
                ti.cbSize = sizeof ti;
                ti.lpszText = text;
                if (!SendMessageW(top, TTM_ENUMTOOLSW, WPARAM(i), (LPARAM)&ti)) continue;
                bool hit = (ti.uFlags & TTF_IDISHWND) ? (HWND)ti.uId == s->control : ti.hwnd == s->control;
                if (hit && ti.lpszText != LPSTR_TEXTCALLBACKW && text[0]) {
                    s->text = Narrow(text);
                    return FALSE;
                }
            }
            return TRUE;
        },
        (LPARAM)&search);
    return search.text;
}

// The name of one of the system's icons, as the layer's icons are named.
std::string IconName(HICON icon)
{
    static const struct {
        LPCSTR id;
        const char *name;
    } kIcons[] = {{IDI_HAND, "IDI_HAND"},         {IDI_QUESTION, "IDI_QUESTION"}, {IDI_EXCLAMATION, "IDI_EXCLAMATION"},
                  {IDI_ASTERISK, "IDI_ASTERISK"}, {IDI_APPLICATION, "IDI_APPLICATION"}, {IDI_WINLOGO, "IDI_WINLOGO"}};
    for (const auto &k : kIcons)
        if (icon && icon == LoadIconA(nullptr, k.id)) return k.name;
    return "";
}

std::vector<std::string> ListTexts(HWND control, UINT count_msg, UINT len_msg, UINT text_msg)
{
    std::vector<std::string> items;
    int n = int(SendMessageW(control, count_msg, 0, 0));
    for (int i = 0; i < n; i++) {
        LRESULT len = SendMessageW(control, len_msg, WPARAM(i), 0);
        std::wstring w(size_t(len > 0 ? len : 0) + 1, L'\0');
        if (len > 0) SendMessageW(control, text_msg, WPARAM(i), (LPARAM)w.data());
        items.push_back(Narrow(w.c_str()));
    }
    return items;
}

std::string ListViewText(HWND lv, int item, int sub)
{
    wchar_t text[1024] = L"";
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = text;
    it.cchTextMax = int(sizeof text / sizeof text[0]);
    SendMessageW(lv, LVM_GETITEMTEXTW, WPARAM(item), (LPARAM)&it);
    return Narrow(text);
}

std::vector<std::string> ListViewColumns(HWND lv)
{
    std::vector<std::string> columns;
    HWND header = (HWND)SendMessageW(lv, LVM_GETHEADER, 0, 0);
    int n = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int c = 0; c < n; c++) {
        wchar_t text[512] = L"";
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT;
        col.pszText = text;
        col.cchTextMax = int(sizeof text / sizeof text[0]);
        SendMessageW(lv, LVM_GETCOLUMNW, WPARAM(c), (LPARAM)&col);
        columns.push_back(Narrow(text));
    }
    return columns;
}

// A row of a list view as the user names it: "#N", or the text of its first cell.
int ResolveRow(HWND lv, const std::string &item)
{
    int n = int(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0));
    if (item.size() > 1 && item[0] == '#') {
        char *end = nullptr;
        long v = strtol(item.c_str() + 1, &end, 10);
        return (end && !*end && v >= 0 && v < n) ? int(v) : -1;
    }
    for (int i = 0; i < n; i++)
        if (EqualNoCase(ListViewText(lv, i, 0), item)) return i;
    return -1;
}

// An item of a list or combo box as the user names it: "#N" (0-based), its text, or its text without '&'.
int ResolveItem(const std::vector<std::string> &texts, const std::string &item)
{
    if (item.size() > 1 && item[0] == '#') {
        char *end = nullptr;
        long n = strtol(item.c_str() + 1, &end, 10);
        if (end && !*end && n >= 0 && n < long(texts.size())) return int(n);
        return -1;
    }
    for (size_t i = 0; i < texts.size(); i++)
        if (EqualNoCase(texts[i], item)) return int(i);
    for (size_t i = 0; i < texts.size(); i++)
        if (EqualNoCase(WithoutAmpersands(texts[i]), item)) return int(i);
    return -1;
}

bool DescribeControl(HWND control, ControlView *v)
{
    DWORD style = StyleOf(control);
    v->hwnd = control;
    v->id = IdOf(control);
    v->text = TextOf(control);
    v->focused = GetFocus() == control;
    v->tooltip = TooltipFor(control);
    if (Is(control, "Button")) {
        DWORD t = style & BS_TYPEMASK;
        if (t == BS_GROUPBOX) v->kind = ControlKind::Group;
        else if (IsCheckType(t)) v->kind = ControlKind::Check;
        else if (IsRadioType(t)) v->kind = ControlKind::Radio;
        else if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX || t == BS_OWNERDRAW || t == BS_USERBUTTON)
            v->kind = ControlKind::Button;
        else v->kind = ControlKind::Other;
        if (IsCheckType(t) || IsRadioType(t)) v->check = int(SendMessageW(control, BM_GETCHECK, 0, 0));
        return true;
    }
    if (Is(control, "Static")) {
        DWORD t = style & SS_TYPEMASK;
        if (t == SS_ICON || t == SS_BITMAP) {
            v->kind = ControlKind::Icon;
            v->text = t == SS_ICON ? IconName((HICON)SendMessageW(control, STM_GETICON, 0, 0)) : "";
            return true;
        }
        if (t != SS_LEFT && t != SS_CENTER && t != SS_RIGHT && t != SS_SIMPLE && t != SS_LEFTNOWORDWRAP) return false;
        v->kind = ControlKind::Static;
        return !v->text.empty() || (style & SS_NOTIFY);
    }
    if (Is(control, "Edit") || IsRichEdit(control)) {
        v->kind = ControlKind::Edit;
        v->readonly = (style & ES_READONLY) != 0;
        v->multiline = (style & ES_MULTILINE) != 0 || IsRichEdit(control);
        v->password = !IsRichEdit(control) && ((style & ES_PASSWORD) || SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0));
        if (v->password) v->text.assign(v->text.size(), '*');
        return true;
    }
    if (Is(control, "ListBox")) {
        v->kind = ControlKind::List;
        v->text.clear();
        v->multiple = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        bool strings = (style & LBS_HASSTRINGS) || !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
        if (strings) v->items = ListTexts(control, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
        int n = int(SendMessageW(control, LB_GETCOUNT, 0, 0));
        int cur = int(SendMessageW(control, LB_GETCURSEL, 0, 0));
        for (int i = 0; i < n; i++)
            if (v->multiple ? SendMessageW(control, LB_GETSEL, WPARAM(i), 0) > 0 : cur == i) v->selected.push_back(i);
        return true;
    }
    if (Is(control, "ComboBox")) {
        v->kind = ControlKind::Combo;
        v->editable = (style & 3) != CBS_DROPDOWNLIST;
        v->items = ListTexts(control, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
        int cur = int(SendMessageW(control, CB_GETCURSEL, 0, 0));
        if (cur >= 0) v->selected.push_back(cur);
        return true;
    }
    if (Is(control, "SysListView32")) {
        v->kind = ControlKind::ListView;
        v->text.clear();
        v->multiple = !(style & LVS_SINGLESEL);
        v->columns = ListViewColumns(control);
        int n = int(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        size_t cells = std::max<size_t>(v->columns.size(), 1);
        for (int i = 0; i < n; i++) {
            std::vector<std::string> row;
            for (size_t c = 0; c < cells; c++) row.push_back(ListViewText(control, i, int(c)));
            // Cells never set read as empty: the row ends at its last cell with a text.
            while (row.size() > 1 && row.back().empty()) row.pop_back();
            std::string joined;
            for (size_t c = 0; c < row.size(); c++) joined += (c ? " | " : "") + row[c];
            v->items.push_back(joined);
            if (SendMessageW(control, LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED) & LVIS_SELECTED) v->selected.push_back(i);
        }
        return true;
    }
    if (Is(control, PROGRESS_CLASSA)) {
        v->kind = ControlKind::Progress;
        v->text.clear();
        PBRANGE range{};
        SendMessageW(control, PBM_GETRANGE, TRUE, (LPARAM)&range);
        v->low = range.iLow;
        v->high = range.iHigh;
        v->pos = int(SendMessageW(control, PBM_GETPOS, 0, 0));
        return true;
    }
    if (IsControlClass(control)) return false;
    v->kind = ControlKind::Other;
    return true;
}

// The push button Enter presses: the focused one, else the default one, else the dialog's default.
int DefaultButtonId(HWND dialog)
{
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus) && IsPushButton(focus) && (StyleOf(focus) & WS_VISIBLE)) return IdOf(focus);
    for (HWND d : Descendants(dialog))
        if (IsPushButton(d) && (StyleOf(d) & BS_TYPEMASK) == BS_DEFPUSHBUTTON && (StyleOf(d) & WS_VISIBLE)) return IdOf(d);
    if (Is(dialog, "#32770")) {
        LRESULT r = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(r) == DC_HASDEFID) return LOWORD(r);
    }
    return 0;
}

// The name of the template a dialog was made from: of the registered templates whose controls it has, in
// order, the one with the most controls (a template whose rows are some of another's is not that one), its
// caption deciding between templates with the same controls; the class name of any other window.
std::string NameOf(HWND window)
{
    if (!Is(window, "#32770")) return ClassOf(window);
    std::vector<HWND> children;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    std::string caption = TextOf(window), found;
    size_t found_items = 0;
    bool found_caption = false;
    for (const std::string &name : compat::DialogTemplateNames()) {
        const compat::DialogTemplate *t = compat::FindDialogTemplate(name.c_str());
        if (!t || t->items.empty()) continue;
        size_t next = 0;
        for (HWND c : children)
            if (next < t->items.size() && WORD(GetDlgCtrlID(c)) == WORD(t->items[next].id) &&
                EqualNoCase(ClassOf(c), t->items[next].cls))
                next++;
        if (next != t->items.size()) continue;
        bool same_caption = EqualNoCase(t->caption, caption);
        if (t->items.size() > found_items || (t->items.size() == found_items && same_caption && !found_caption)) {
            found = name;
            found_items = t->items.size();
            found_caption = same_caption;
        }
    }
    return found;
}

HWND ControlById(HWND window, int id)
{
    HWND any = nullptr;
    for (HWND d : Descendants(window)) {
        if (IdOf(d) != id) continue;
        if (ReallyVisible(d)) return d;
        if (!any) any = d;
    }
    return any;
}

HWND ControlByLabel(HWND window, const std::string &label)
{
    for (HWND d : Descendants(window)) {
        if (!ReallyVisible(d)) continue;
        std::string text = TextOf(d);
        if (EqualNoCase(WithoutAmpersands(text), label) || EqualNoCase(text, label)) return d;
        std::string tip = TooltipFor(d);
        if (!tip.empty() && EqualNoCase(tip, label)) return d;
    }
    return nullptr;
}

// Replaces the whole text of an edit as typing would: the edit sends its own EN_UPDATE and EN_CHANGE.
void TypeInto(HWND edit, const std::string &text)
{
    SetFocus(edit);
    if (!IsWindow(edit)) return;
    SendMessageW(edit, EM_SETSEL, 0, -1);
    std::wstring w = Wide(text);
    SendMessageW(edit, EM_REPLACESEL, TRUE, (LPARAM)w.c_str());
}

bool UserTypes(HWND control, const std::string &text, std::string *why)
{
    DWORD style = StyleOf(control);
    if (Is(control, "Edit") || IsRichEdit(control)) {
        if (style & ES_READONLY) {
            *why = "the edit is read-only";
            return false;
        }
        if (style & ES_NUMBER)
            for (char c : text)
                if (c < '0' || c > '9') {
                    *why = "the edit takes digits only";
                    return false;
                }
        TypeInto(control, text);
        return true;
    }
    if (Is(control, "ComboBox")) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if ((style & 3) == CBS_DROPDOWNLIST || !GetComboBoxInfo(control, &info) || !info.hwndItem) {
            *why = "the combo box has no edit; choose an item";
            return false;
        }
        // The combo box's own edit: it tells the combo box, which sends CBN_EDITUPDATE and CBN_EDITCHANGE.
        TypeInto(info.hwndItem, text);
        return true;
    }
    *why = "the control takes no typing";
    return false;
}

bool UserChoosesList(HWND lv, const std::string &choice, std::string *why)
{
    bool add = !choice.empty() && choice[0] == '+';
    std::string item = add ? choice.substr(1) : choice;
    int i = ResolveRow(lv, item);
    if (i < 0) {
        *why = "the list has no row \"" + item + "\"";
        return false;
    }
    if (add && (StyleOf(lv) & LVS_SINGLESEL)) {
        *why = "the list takes one row only";
        return false;
    }
    SetFocus(lv);
    if (!IsWindow(lv)) return true;
    // The list view sends LVN_ITEMCHANGING and LVN_ITEMCHANGED itself.
    if (!add) {
        int n = int(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0));
        for (int k = 0; k < n && IsWindow(lv); k++) {
            if (k == i || !(SendMessageW(lv, LVM_GETITEMSTATE, WPARAM(k), LVIS_SELECTED) & LVIS_SELECTED)) continue;
            LVITEMW off{};
            off.stateMask = LVIS_SELECTED;
            SendMessageW(lv, LVM_SETITEMSTATE, WPARAM(k), (LPARAM)&off);
        }
    }
    if (!IsWindow(lv) || i >= int(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0))) return true;
    LVITEMW on{};
    on.state = on.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(lv, LVM_SETITEMSTATE, WPARAM(i), (LPARAM)&on);
    if (!IsWindow(lv)) return true;
    NMITEMACTIVATE nm{};
    nm.iItem = i;
    NotifyParent(lv, &nm.hdr, NM_CLICK);
    return true;
}

bool UserChooses(HWND control, const std::string &choice, std::string *why)
{
    bool add = !choice.empty() && choice[0] == '+';
    std::string item = add ? choice.substr(1) : choice;
    DWORD style = StyleOf(control);
    if (Is(control, "ListBox")) {
        int i = ResolveItem(ListTexts(control, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT), item);
        if (i < 0) {
            *why = "the list has no item \"" + item + "\"";
            return false;
        }
        bool multi = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        if (add && !multi) {
            *why = "the list takes one item only";
            return false;
        }
        SetFocus(control);
        if (!IsWindow(control)) return true;
        if (multi) {
            if (!add) SendMessageW(control, LB_SETSEL, FALSE, -1);
            SendMessageW(control, LB_SETSEL, TRUE, i);
        } else {
            SendMessageW(control, LB_SETCURSEL, WPARAM(i), 0);
        }
        // A selection set by message is not notified; a click is.
        if (IsWindow(control) && (style & LBS_NOTIFY)) NotifyCommand(control, LBN_SELCHANGE);
        return true;
    }
    if (Is(control, "ComboBox")) {
        int i = ResolveItem(ListTexts(control, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT), item);
        if (i < 0 || add) {
            *why = add ? "a combo box takes one item only" : "the combo box has no item \"" + item + "\"";
            return false;
        }
        SetFocus(control);
        if (!IsWindow(control)) return true;
        SendMessageW(control, CB_SETCURSEL, WPARAM(i), 0);
        NotifyCommand(control, CBN_SELCHANGE);
        if (IsWindow(control)) NotifyCommand(control, CBN_SELENDOK);
        return true;
    }
    if (Is(control, "SysListView32")) return UserChoosesList(control, choice, why);
    *why = "the control has no items";
    return false;
}

bool UserDoubleClicks(HWND control, std::string *why)
{
    DWORD style = StyleOf(control);
    if (Is(control, "ListBox")) {
        if (style & LBS_NOTIFY) NotifyCommand(control, LBN_DBLCLK);
        return true;
    }
    if (Is(control, "ComboBox")) {
        NotifyCommand(control, CBN_DBLCLK);
        return true;
    }
    if (Is(control, "SysListView32")) {
        int item = int(SendMessageW(control, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
        if (item < 0) item = int(SendMessageW(control, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        NMITEMACTIVATE nm{};
        nm.iItem = item;
        NotifyParent(control, &nm.hdr, NM_DBLCLK);
        if (item >= 0 && IsWindow(control)) {
            NMITEMACTIVATE act{};
            act.iItem = item;
            NotifyParent(control, &act.hdr, LVN_ITEMACTIVATE);
        }
        return true;
    }
    if (Is(control, "Static")) {
        if (style & SS_NOTIFY) NotifyCommand(control, STN_DBLCLK);
        return true;
    }
    if (Is(control, "Button")) {
        NotifyCommand(control, BN_DOUBLECLICKED);
        return true;
    }
    *why = "the control takes no double click";
    return false;
}

bool UserClicksHeader(HWND lv, const std::string &column, std::string *why)
{
    if (!Is(lv, "SysListView32")) {
        *why = "the control has no column headers";
        return false;
    }
    if (StyleOf(lv) & (LVS_NOSORTHEADER | LVS_NOCOLUMNHEADER)) {
        *why = "the column headers take no clicks";
        return false;
    }
    std::vector<std::string> columns = ListViewColumns(lv);
    int c = -1;
    char *end = nullptr;
    long n = strtol(column.c_str() + (column.size() > 1 && column[0] == '#' ? 1 : 0), &end, 10);
    if (!column.empty() && end && !*end && n >= 0 && n < long(columns.size())) c = int(n);
    for (size_t i = 0; c < 0 && i < columns.size(); i++) {
        std::string plain = columns[i];
        // a sort mark the program appends to the header (" ^", " v")
        if (plain.size() >= 2 && plain[plain.size() - 2] == ' ' && (plain.back() == '^' || plain.back() == 'v'))
            plain.resize(plain.size() - 2);
        if (EqualNoCase(columns[i], column) || EqualNoCase(plain, column)) c = int(i);
    }
    if (c < 0) {
        *why = "the list has no column \"" + column + "\"";
        return false;
    }
    NMLISTVIEW nm{};
    nm.iItem = -1;
    nm.iSubItem = c;
    NotifyParent(lv, &nm.hdr, LVN_COLUMNCLICK);
    return true;
}

} // namespace

namespace {

// The colour dialog's own edits of red, green and blue.
constexpr int kRed = 706, kGreen = 707, kBlue = 708, kDefineCustom = 719;
// What the Linux layer's forms show and take: the folder browser's selection, the colour as RRGGBB.
constexpr int kBrowseStatus = 0x3743, kBrowseEdit = 0x3744, kColourEdit = 0x2C5;

ControlView &ViewOf(WindowView *v, int id, ControlKind kind)
{
    for (ControlView &c : v->controls)
        if (c.id == id) return c;
    ControlView c;
    c.id = id;
    c.kind = kind;
    v->controls.push_back(c);
    return v->controls.back();
}

std::string ColourText(HWND dialog)
{
    char text[8];
    snprintf(text, sizeof text, "%02X%02X%02X", GetDlgItemInt(dialog, kRed, nullptr, FALSE) & 0xFF,
             GetDlgItemInt(dialog, kGreen, nullptr, FALSE) & 0xFF, GetDlgItemInt(dialog, kBlue, nullptr, FALSE) & 0xFF);
    return text;
}

// The edit of the file dialog's name: its own, or the one of its name's combo box.
HWND FileNameEdit(HWND dialog)
{
    HWND name = GetDlgItem(dialog, cmb13);
    if (name && IsWindowVisible(name)) {
        if (Is(name, WC_COMBOBOXEXA)) return (HWND)SendMessageW(name, CBEM_GETEDITCONTROL, 0, 0);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (Is(name, "ComboBox") && GetComboBoxInfo(name, &info)) return info.hwndItem;
    }
    return GetDlgItem(dialog, edt1);
}

// A common dialog seen as the Linux layer's form of it: the file dialog's folder (stc1), the folder
// browser's selection as a path (its edit holds a name only), the colour dialog's colour.
void DescribeCommonDialog(HWND window, const tvtest::win32::CommonDialog &d, WindowView *v)
{
    v->name = d.name;
    if (v->name == "#OpenFile" || v->name == "#SaveFile") {
        char folder[MAX_PATH] = "";
        // The dialog answers in the program's own character set (it was shown through the "A" call).
        if (SendMessageA(window, CDM_GETFOLDERPATH, sizeof folder, (LPARAM)folder) < 0) folder[0] = '\0';
        ViewOf(v, stc1, ControlKind::Static).text = folder;
        // A name with wildcards is a pattern: it filters the list and names no file.
        HWND edit = FileNameEdit(window);
        std::string name = edit ? TextOf(edit) : "";
        if (name.find_first_of("*?") != std::string::npos) name.clear();
        ControlView &file = ViewOf(v, edt1, ControlKind::Edit);
        file.kind = ControlKind::Edit;
        file.text = name;
    } else if (v->name == "#BrowseForFolder") {
        ControlView &edit = ViewOf(v, kBrowseEdit, ControlKind::Edit);
        edit.kind = ControlKind::Edit;
        edit.text = d.selection;
        // What the program shows on the status line, which the browser of this style keeps hidden.
        if (d.status_set) ViewOf(v, kBrowseStatus, ControlKind::Static).text = d.status;
    } else if (v->name == "#ChooseColor") {
        ViewOf(v, kColourEdit, ControlKind::Edit).text = ColourText(window);
    }
}

bool ParseColour(const std::string &text, COLORREF *colour)
{
    if (text.size() != 6) return false;
    unsigned v = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        v = v * 16 + unsigned(digit);
    }
    *colour = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
}

bool SamePath(std::string a, std::string b)
{
    while (a.size() > 3 && (a.back() == '\\' || a.back() == '/')) a.pop_back();
    while (b.size() > 3 && (b.back() == '\\' || b.back() == '/')) b.pop_back();
    return EqualNoCase(a, b);
}

// The answers the Linux layer's forms take, given to the system's dialogs as a user gives them.
bool AnswerCommonDialog(HWND window, tvtest::win32::CommonDialog &d, const Action &a, std::string *why)
{
    std::string name = d.name;
    bool file = name == "#OpenFile" || name == "#SaveFile";
    bool fits = a.kind == Action::File ? file : a.kind == Action::Folder ? name == "#BrowseForFolder" : name == "#ChooseColor";
    if (!fits) {
        *why = a.kind == Action::Folder ? "it is no folder browser" : a.kind == Action::Color ? "it is no colour dialog" : "it is no file dialog";
        return false;
    }
    if (a.kind == Action::File) {
        HWND edit = FileNameEdit(window);
        if (!edit) {
            *why = "the file dialog has no file name";
            return false;
        }
        TypeInto(edit, a.text);
        if (!IsWindow(window)) return true;
    } else if (a.kind == Action::Folder) {
        // The tree selects the folder (as a click in it would); the browser then tells its callback.
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, (LPARAM)a.text.c_str());
        if (!IsWindow(window)) return true;
        if (!SamePath(d.selection, a.text)) {
            *why = "the folder browser cannot select \"" + a.text + "\"";
            return false;
        }
    } else {
        COLORREF colour = 0;
        if (!ParseColour(a.text, &colour)) {
            *why = "a colour is written RRGGBB";
            return false;
        }
        // The edits of red, green and blue are the full dialog's.
        HWND more = GetDlgItem(window, kDefineCustom);
        if (more && IsWindowVisible(more) && IsWindowEnabled(more)) SendMessageW(more, BM_CLICK, 0, 0);
        const int edits[] = {kRed, kGreen, kBlue};
        const BYTE parts[] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        for (int i = 0; i < 3 && IsWindow(window); i++) {
            HWND edit = GetDlgItem(window, edits[i]);
            if (!edit) {
                *why = "the colour dialog has no edits of red, green and blue";
                return false;
            }
            TypeInto(edit, std::to_string(parts[i]));
            // An edit tells of a change (EN_UPDATE) as it paints it, which the dialog reads.
            if (IsWindow(edit)) UpdateWindow(edit);
        }
        if (!IsWindow(window)) return true;
    }
    // The dialog's own button: a list inside the file dialog has the same identifier.
    HWND ok = GetDlgItem(window, IDOK);
    if (ok && !ReallyEnabled(ok)) {
        *why = "OK is disabled";
        return false;
    }
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)ok);
    return true;
}

} // namespace

WindowView DescribeWindow(HWND window)
{
    WindowView v;
    if (!IsWindow(window)) return v;
    v.hwnd = window;
    v.caption = TextOf(window);
    v.dialog = Is(window, "#32770");
    tvtest::win32::CommonDialog *common = tvtest::win32::CommonDialogOf(window);
    v.name = common ? common->name : NameOf(window);
    v.default_id = DefaultButtonId(window);
    for (HWND d : Descendants(window)) {
        if (!ReallyVisible(d)) continue;
        ControlView c;
        if (!DescribeControl(d, &c)) continue;
        c.enabled = ReallyEnabled(d);
        c.is_default = c.kind == ControlKind::Button && c.id == v.default_id && v.default_id != 0;
        v.controls.push_back(std::move(c));
    }
    if (common) DescribeCommonDialog(window, *common, &v);
    return v;
}

bool ApplyAction(HWND window, const Action &a, std::string *why)
{
    std::string reason;
    if (!why) why = &reason;
    if (!IsWindow(window)) {
        *why = "the window is gone";
        return false;
    }
    WindowView view = DescribeWindow(window);
    if (!a.dialog.empty() && !EqualNoCase(a.dialog, view.name) && !EqualNoCase(a.dialog, view.caption)) {
        *why = "the action is meant for \"" + a.dialog + "\"";
        return false;
    }
    auto find = [&]() -> HWND {
        HWND c = a.label.empty() ? ControlById(window, a.id) : ControlByLabel(window, a.label);
        if (!c) {
            *why = a.label.empty() ? "there is no control " + std::to_string(a.id) : "there is no control \"" + a.label + "\"";
            return nullptr;
        }
        if (!ReallyVisible(c)) {
            *why = "the control is hidden";
            return nullptr;
        }
        if (!ReallyEnabled(c)) {
            *why = "the control is disabled";
            return nullptr;
        }
        return c;
    };
    auto press = [&](int id) -> bool {
        HWND c = ControlById(window, id);
        if (c && (!ReallyVisible(c) || !ReallyEnabled(c))) {
            *why = "button " + std::to_string(id) + " is disabled";
            return false;
        }
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), (LPARAM)c);
        return true;
    };
    switch (a.kind) {
    case Action::Answer: *why = "a message-box answer, but no message box is shown"; return false;
    case Action::Enter: {
        int id = DefaultButtonId(window);
        if (!id) {
            *why = "there is no default button";
            return false;
        }
        return press(id);
    }
    case Action::Escape: {
        if (!view.dialog) {
            *why = "the window is not a dialog";
            return false;
        }
        HWND c = ControlById(window, IDCANCEL);
        if (c && !ReallyEnabled(c)) {
            *why = "Cancel is disabled";
            return false;
        }
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)c);
        return true;
    }
    case Action::Close: SendMessageW(window, WM_CLOSE, 0, 0); return true;
    case Action::Click: {
        HWND c = find();
        if (!c) return false;
        if (Is(c, "Button")) {
            if ((StyleOf(c) & BS_TYPEMASK) == BS_GROUPBOX) {
                *why = "a group box takes no clicks";
                return false;
            }
            SendMessageW(c, BM_CLICK, 0, 0);
            return true;
        }
        if (Is(c, "Static") && (StyleOf(c) & SS_NOTIFY)) {
            NotifyCommand(c, STN_CLICKED);
            return true;
        }
        if (!IsControlClass(c)) {
            SendMessageW(c, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageW(c, WM_LBUTTONUP, 0, 0);
            return true;
        }
        *why = "the control takes no clicks";
        return false;
    }
    case Action::Check:
    case Action::Uncheck: {
        HWND c = find();
        if (!c) return false;
        ControlView cv;
        DescribeControl(c, &cv);
        if (cv.kind != ControlKind::Check && cv.kind != ControlKind::Radio) {
            *why = "the control is not a check box or a radio button";
            return false;
        }
        int want = a.kind == Action::Check ? BST_CHECKED : BST_UNCHECKED;
        if (int(SendMessageW(c, BM_GETCHECK, 0, 0)) == want) return true;
        if (cv.kind == ControlKind::Radio && want == BST_UNCHECKED) {
            *why = "a radio button is cleared by checking another one";
            return false;
        }
        SendMessageW(c, BM_CLICK, 0, 0);
        return true;
    }
    case Action::Type: {
        HWND c = find();
        return c && UserTypes(c, a.text, why);
    }
    case Action::Choose: {
        HWND c = find();
        return c && UserChooses(c, a.text, why);
    }
    case Action::DoubleClick: {
        HWND c = find();
        if (!c) return false;
        if (!a.text.empty() && !UserChooses(c, a.text, why)) return false;
        return IsWindow(c) ? UserDoubleClicks(c, why) : true;
    }
    case Action::Header: {
        HWND c = find();
        return c && UserClicksHeader(c, a.text, why);
    }
    case Action::Folder:
    case Action::File:
    case Action::Color:
        if (tvtest::win32::CommonDialog *common = tvtest::win32::CommonDialogOf(window))
            return AnswerCommonDialog(window, *common, a, why);
        *why = a.kind == Action::Folder ? "it is no folder browser" : a.kind == Action::Color ? "it is no colour dialog" : "it is no file dialog";
        return false;
    }
    return false;
}

} // namespace compat::ui

namespace tvtest::win32 {

namespace {

std::vector<HWND> g_windows; // the top-level windows the test thread made, oldest first
DWORD g_thread = 0;

LRESULT CALLBACK WatchWindows(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND) {
        auto *cw = reinterpret_cast<CBT_CREATEWNDA *>(lp);
        if (!(cw->lpcs->style & WS_CHILD)) {
            g_windows.push_back((HWND)wp);
            if (!g_common.empty() && !g_common.back()->hwnd && compat::ui::Is((HWND)wp, "#32770"))
                g_common.back()->hwnd = (HWND)wp;
        }
    } else if (code == HCBT_DESTROYWND) {
        g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), (HWND)wp), g_windows.end());
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

bool Usable(HWND h)
{
    return h && IsWindow(h) && GetWindowThreadProcessId(h, nullptr) == g_thread && IsWindowVisible(h) &&
           IsWindowEnabled(h) && !compat::ui::Is(h, TOOLTIPS_CLASSA);
}

// The window that waits for the user: the active window if it can take input, else the last shown
// top-level window of the thread that can.
HWND WaitingWindow()
{
    HWND active = GetActiveWindow();
    if (Usable(active) && !(compat::ui::StyleOf(active) & WS_CHILD)) return active;
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it)
        if (Usable(*it)) return *it;
    return nullptr;
}

// A message box is the system's own dialog, not one of the program's: its text is a static without an
// identifier, and its buttons are the boxes' own (IDOK ... IDCONTINUE, IDHELP).
bool IsMessageBox(HWND h)
{
    using namespace compat::ui;
    if (!Is(h, "#32770") || (HINSTANCE)GetWindowLongPtrA(h, GWLP_HINSTANCE) == GetModuleHandleA(nullptr)) return false;
    bool text = false;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        if (Is(c, "Static")) text = text || id == 0xFFFF;
        else if (!Is(c, "Button") || id < IDOK || id > IDCONTINUE) return false;
    }
    return text;
}

// The box as the program asked for it, rebuilt from the real one: its text and caption, its buttons, its
// icon and its default button.
compat::ui::MessageBoxRequest DescribeBox(HWND box)
{
    using namespace compat::ui;
    MessageBoxRequest r;
    r.owner = GetWindow(box, GW_OWNER);
    r.caption = TextOf(box);
    std::vector<int> shown;
    int def = 0;
    bool text_seen = false, help = false;
    HICON icon = nullptr;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        DWORD style = StyleOf(c);
        bool visible = (style & WS_VISIBLE) != 0;
        if (Is(c, "Static")) {
            if ((style & SS_TYPEMASK) == SS_ICON) {
                if (visible) icon = (HICON)SendMessageW(c, STM_GETICON, 0, 0);
            } else if (!text_seen || GetDlgCtrlID(c) == 0xFFFF) {
                r.text = TextOf(c);
                text_seen = true;
            }
        } else if (Is(c, "Button") && visible) {
            int id = GetDlgCtrlID(c);
            if (id == IDHELP) help = true;
            else shown.push_back(id);
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) def = id;
        }
    }
    std::sort(shown.begin(), shown.end());
    for (UINT t = MB_OK; t <= MB_CANCELTRYCONTINUE; t++) {
        std::vector<int> buttons = BoxButtons(t);
        std::vector<int> sorted = buttons;
        std::sort(sorted.begin(), sorted.end());
        if (sorted != shown) continue;
        r.type = t;
        for (size_t i = 0; i < buttons.size(); i++)
            if (buttons[i] == def) r.type |= UINT(i) << 8;
        break;
    }
    if (help) r.type |= MB_HELP;
    static const struct {
        LPCSTR id;
        UINT type;
    } kIcons[] = {{IDI_HAND, MB_ICONHAND}, {IDI_QUESTION, MB_ICONQUESTION}, {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                  {IDI_ASTERISK, MB_ICONASTERISK}};
    for (const auto &k : kIcons)
        if (icon && icon == LoadIconA(nullptr, k.id)) r.type |= k.type;
    return r;
}

// The moment the thread waits: the driver answers the waiting window.
void CALLBACK UserAnswers(HWND, UINT, UINT_PTR, DWORD)
{
    // A box shows at the first idle moment of its own loop, or after a tick there: until it shows, nothing
    // can be acted on (a dialog under a box without an owner stays enabled and would take the next action).
    for (HWND h : g_windows)
        if (IsWindow(h) && !IsWindowVisible(h) && IsMessageBox(h)) return;
    // A box of the thread, once shown, is what waits: the modal loop running is the box's. (A box without
    // an owner leaves its dialog enabled, and that dialog can still be the active window for a moment.)
    HWND w = nullptr;
    for (auto it = g_windows.rbegin(); it != g_windows.rend() && !w; ++it)
        if (Usable(*it) && IsMessageBox(*it)) w = *it;
    if (!w) w = WaitingWindow();
    if (!w) return;
    // A person acting on a window brings it to the front first. Other programs on the same desktop (tests
    // run side by side) can take the activation away, and the program then finds no active window to own
    // the boxes it shows; with no owner its dialog stays enabled under the box and takes the next action.
    if (GetActiveWindow() != w) SetActiveWindow(w);
    auto &driver = compat::ui::CurrentDriver();
    if (IsMessageBox(w)) {
        int answer = driver.MessageBox(DescribeBox(w));
        if (IsWindow(w)) SendMessageW(w, WM_COMMAND, MAKEWPARAM(WORD(answer), BN_CLICKED), (LPARAM)GetDlgItem(w, answer));
        return;
    }
    compat::ui::WindowView view = compat::ui::DescribeWindow(w);
    // A program that pumps its messages while it works between two dialogs lets a tick fall on its main
    // window: an action meant for a named dialog waits for that dialog (for a bounded number of ticks, so
    // that a dialog that never comes still ends the script).
    static int ticks_waited = 0;
    if (auto *script = dynamic_cast<compat::ui::ScriptDriver *>(&driver);
        script && !view.dialog && !script->actions.empty() && ticks_waited < 6000) {
        const std::string &meant = script->actions.front().dialog;
        if (!meant.empty() && _stricmp(meant.c_str(), view.name.c_str()) != 0 &&
            _stricmp(meant.c_str(), view.caption.c_str()) != 0) {
            ticks_waited++;
            return;
        }
    }
    ticks_waited = 0;
    compat::ui::Action action = driver.NextAction(view);
    std::string why;
    if (!compat::ui::ApplyAction(w, action, &why)) driver.Refused(view, action, why);
}

// A box of another thread (a worker of the parallel downloads, say): the test thread's timer and hook do
// not reach that thread's modal loop, so the box gets a timer of its own thread, and the driver answers it
// there, one thread at a time.
decltype(&MessageBoxA) g_message_box = nullptr;
std::mutex g_other_threads;

BOOL CALLBACK FindOwnBox(HWND h, LPARAM found)
{
    if (!IsWindowVisible(h) || !IsMessageBox(h)) return TRUE;
    *reinterpret_cast<HWND *>(found) = h;
    return FALSE;
}

void CALLBACK OtherThreadAnswers(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindOwnBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    int answer;
    {
        std::lock_guard<std::mutex> turn(g_other_threads);
        answer = compat::ui::CurrentDriver().MessageBox(DescribeBox(box));
    }
    if (IsWindow(box)) SendMessageW(box, WM_COMMAND, MAKEWPARAM(WORD(answer), BN_CLICKED), (LPARAM)GetDlgItem(box, answer));
}

int WINAPI OtherThreadBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (GetCurrentThreadId() == g_thread) return g_message_box(owner, text, caption, type);
    UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, OtherThreadAnswers);
    int r = g_message_box(owner, text, caption, type);
    if (timer) KillTimer(nullptr, timer);
    return r;
}

// The sounds the library makes: its import of MessageBeep leads here.
BOOL WINAPI RecordBeep(UINT type)
{
    compat::ui::CurrentDriver().Beep(type);
    return TRUE;
}

// The common dialogs: each call is known while it runs, and its window by the first dialog it makes.
class CommonCall {
public:
    explicit CommonCall(const char *name)
    {
        d_.name = name;
        g_common.push_back(&d_);
    }
    ~CommonCall() { g_common.erase(std::remove(g_common.begin(), g_common.end(), &d_), g_common.end()); }
    CommonDialog &dialog() { return d_; }

private:
    CommonDialog d_;
};

// The system's own functions, which the program's imports named before they were pointed here.
decltype(&GetOpenFileNameA) g_open_file = nullptr;
decltype(&GetSaveFileNameA) g_save_file = nullptr;
decltype(&ChooseColorA) g_choose_colour = nullptr;
decltype(&SHBrowseForFolderA) g_browse = nullptr;

BOOL WINAPI OpenFileDialog(LPOPENFILENAMEA ofn)
{
    CommonCall call("#OpenFile");
    return g_open_file(ofn);
}

BOOL WINAPI SaveFileDialog(LPOPENFILENAMEA ofn)
{
    CommonCall call("#SaveFile");
    return g_save_file(ofn);
}

BOOL WINAPI ColourDialog(LPCHOOSECOLORA cc)
{
    CommonCall call("#ChooseColor");
    return g_choose_colour(cc);
}

// The status line the program sets on the folder browser.
LRESULT CALLBACK HearStatus(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    CommonDialog *d = CommonDialogOf(window);
    if (!d || !d->procedure) return DefWindowProcW(window, message, wp, lp);
    if (message == BFFM_SETSTATUSTEXTA || message == BFFM_SETSTATUSTEXTW) {
        d->status_set = true;
        if (!lp) d->status.clear();
        else if (message == BFFM_SETSTATUSTEXTA) d->status = reinterpret_cast<const char *>(lp);
        else d->status = compat::ui::Narrow(reinterpret_cast<const wchar_t *>(lp));
    }
    return IsWindowUnicode(window) ? CallWindowProcW(d->procedure, window, message, wp, lp)
                                   : CallWindowProcA(d->procedure, window, message, wp, lp);
}

// The folder browser's selection, as its callback hears of it; then the program's own callback.
int CALLBACK FollowBrowser(HWND window, UINT message, LPARAM lp, LPARAM data)
{
    auto *d = reinterpret_cast<CommonDialog *>(data);
    if (message == BFFM_INITIALIZED) {
        d->hwnd = window;
        // in the window's own character set, which a change of procedure would otherwise change
        auto mine = reinterpret_cast<LONG_PTR>(HearStatus);
        d->procedure = reinterpret_cast<WNDPROC>(IsWindowUnicode(window) ? SetWindowLongPtrW(window, GWLP_WNDPROC, mine)
                                                                         : SetWindowLongPtrA(window, GWLP_WNDPROC, mine));
    }
    if (message == BFFM_SELCHANGED) {
        char path[MAX_PATH] = "";
        d->selection = lp && SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp), path) ? path : "";
    }
    return d->callback ? d->callback(window, message, lp, d->data) : 0;
}

PIDLIST_ABSOLUTE WINAPI FolderBrowser(LPBROWSEINFOA bi)
{
    if (!bi) return g_browse(bi);
    CommonCall call("#BrowseForFolder");
    CommonDialog &d = call.dialog();
    d.callback = bi->lpfn;
    d.data = bi->lParam;
    BROWSEINFOA mine = *bi;
    mine.lpfn = FollowBrowser;
    mine.lParam = reinterpret_cast<LPARAM>(&d);
    PIDLIST_ABSOLUTE r = g_browse(&mine);
    bi->iImage = mine.iImage;
    return r;
}

// Points the program's own import of a function at a replacement (the library is linked into the program,
// so its calls go through that import); the function it named before goes to *previous.
bool ReplaceImport(const char *dll, const char *function, const void *replacement, const void **previous = nullptr)
{
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleA(nullptr));
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return false;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; imp++) {
        if (_stricmp(reinterpret_cast<char *>(base + imp->Name), dll) != 0) continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char *>(by_name->Name), function) != 0) continue;
            DWORD old;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) return false;
            if (previous) *previous = reinterpret_cast<const void *>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return true;
        }
    }
    return false;
}

// A call to a common dialog goes through the test user, which then calls the system's own.
template <typename F> void Follow(const char *dll, const char *function, F replacement, F *system)
{
    const void *previous = nullptr;
    if (*system || !ReplaceImport(dll, function, reinterpret_cast<const void *>(replacement), &previous)) return;
    *system = reinterpret_cast<F>(const_cast<void *>(previous));
}

} // namespace

void StartUser()
{
    g_thread = GetCurrentThreadId();
    SetWindowsHookExA(WH_CBT, WatchWindows, nullptr, g_thread);
    // The shortest period the system keeps; the message itself waits until the queue is empty.
    SetTimer(nullptr, 0, USER_TIMER_MINIMUM, UserAnswers);
    ReplaceImport("user32.dll", "MessageBeep", reinterpret_cast<const void *>(&RecordBeep));
    Follow("user32.dll", "MessageBoxA", &OtherThreadBox, &g_message_box);
    Follow("comdlg32.dll", "GetOpenFileNameA", &OpenFileDialog, &g_open_file);
    Follow("comdlg32.dll", "GetSaveFileNameA", &SaveFileDialog, &g_save_file);
    Follow("comdlg32.dll", "ChooseColorA", &ColourDialog, &g_choose_colour);
    Follow("shell32.dll", "SHBrowseForFolderA", &FolderBrowser, &g_browse);
}

} // namespace tvtest::win32
