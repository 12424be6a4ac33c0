// COMDLG32 file and colour dialogs and the SHELL32 folder browser. Each is a dialog of the layer's own
// ("#OpenFile", "#SaveFile", "#ChooseColor", "#BrowseForFolder") run like any other modal dialog, so the
// user driver shows it and a script answers it.
#include "user_internal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "compat/crt.h"
#include "compat/dialogs.h"
#include "compat/paths.h"

namespace {

using namespace compat::user;

// The last dialog error of this thread, read by CommDlgExtendedError. RunFileDialog and
// ChooseColorA set it to 0 on entry, so after a FALSE result a zero means the user cancelled and
// another value names the failure.
thread_local DWORD g_extended_error = 0;

// These ids tie the templates to the dialog procedures below. Both sides use the constants, so a
// control renumbered here stays reachable.
constexpr int kFileList = 0x460;
constexpr int kColourEdit = 0x2C5;
constexpr int kColourList = 0x2C6;
constexpr int kBrowseTitle = 0x3742;
constexpr int kBrowseStatus = 0x3743;
constexpr int kBrowseEdit = 0x3744;

// Has to run before DialogBoxParamA can find a "#..." template by name, so each function that
// opens a dialog calls it first; the static flag makes later calls return at once.
void RegisterTemplates()
{
    static bool done = false;
    if (done) return;
    done = true;
    using compat::DialogItem;
    // One item list serves both file dialogs; FileDialogProc renames the IDOK button to "&Save"
    // when saving. The list box has no LBS_SORT, so rows keep the order in which ListFolder adds
    // them, and the combo box has no CBS_SORT, so row i stays filters[i].
    std::vector<DialogItem> file = {
        {"Static", "Look in:", -1, SS_LEFT, 7, 7, 40, 8},
        {"Static", "", stc1, SS_LEFT | SS_NOPREFIX, 50, 7, 203, 8},
        {"ListBox", "", kFileList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 246, 70},
        {"Static", "File &name:", 0x442, SS_LEFT, 7, 96, 50, 8},
        {"Edit", "", edt1, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 94, 140, 12},
        {"Static", "Files of &type:", stc2, SS_LEFT, 7, 114, 50, 8},
        {"ComboBox", "", cmb1, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 112, 140, 100},
        {"Button", "&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 205, 94, 48, 14},
        {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 205, 112, 48, 14}};
    compat::RegisterDialogTemplate({"#OpenFile", "Open", 0, 0, 0, 260, 132, file});
    compat::RegisterDialogTemplate({"#SaveFile", "Save As", 0, 0, 0, 260, 132, file});
    // The colour list carries no LBS_SORT because ColourDialogProc uses a row number as the index
    // into lpCustColors; sorting would pair rows with the wrong colours.
    compat::RegisterDialogTemplate(
        {"#ChooseColor", "Color", 0, 0, 0, 160, 120,
         {{"Static", "&Colour (RRGGBB):", -1, SS_LEFT, 7, 9, 64, 8},
          {"Edit", "", kColourEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 75, 7, 78, 12},
          {"Static", "C&ustom colours:", -1, SS_LEFT, 7, 24, 100, 8},
          {"ListBox", "", kColourList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 34, 146, 60},
          {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 100, 50, 14},
          {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 103, 100, 50, 14}}});
    // SS_NOPREFIX keeps an ampersand in the caller's title or status text as a plain character
    // instead of a mnemonic mark.
    compat::RegisterDialogTemplate(
        {"#BrowseForFolder", "Browse For Folder", 0, 0, 0, 260, 80,
         {{"Static", "", kBrowseTitle, SS_LEFT | SS_NOPREFIX, 7, 7, 246, 16},
          {"Static", "", kBrowseStatus, SS_LEFT | SS_NOPREFIX, 7, 26, 246, 8},
          {"Static", "&Folder:", -1, SS_LEFT, 7, 42, 40, 8},
          {"Edit", "", kBrowseEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 40, 203, 12},
          {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 149, 60, 50, 14},
          {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 203, 60, 50, 14}}});
}

// Reads the text into a buffer one byte longer than its length, for the terminator, then cuts the
// string at the first NUL. For "abc" the buffer is 4 bytes and the result 3.
std::string ItemText(HWND dlg, int id)
{
    int n = GetWindowTextLengthA(GetDlgItem(dlg, id));
    std::string s(size_t(n) + 1, '\0');
    GetDlgItemTextA(dlg, id, s.data(), n + 1);
    s.resize(strlen(s.c_str()));
    return s;
}

std::string TrimBlanks(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    // The loop above has already emptied an all-blank string, so npos here means there is nothing
    // left to return.
    size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a);
}

// Only the shape of the path is tested, not its existence. A colon in second place is enough, so
// "C:a.txt" counts as absolute, and so does a path that starts with a slash of either kind.
bool IsAbsoluteCommdlg(const std::string &p)
{
    return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

// Writes *is_dir only when it returns true. An empty path fails before stat is called.
bool StatPath(const std::string &windows_path, bool *is_dir)
{
    // The struct keyword is needed because stat names both a type and a function.
    struct ::stat st;
    if (windows_path.empty() || compat::stat(windows_path.c_str(), &st) != 0) return false;
    *is_dir = S_ISDIR(st.st_mode);
    return true;
}

// False for a missing path as well as for a file, so a false result does not mean that a file is
// there.
bool IsFolder(const std::string &p)
{
    bool dir = false;
    return StatPath(p, &dir) && dir;
}

// True for whatever exists and is not a directory.
bool IsFileCommdlg(const std::string &p)
{
    bool dir = false;
    return StatPath(p, &dir) && !dir;
}

// Adds a backslash only where the folder lacks a separator: "C:\" and "a.txt" give "C:\a.txt", and
// so does "C:" with "a.txt".
std::string Join(const std::string &folder, const std::string &name)
{
    if (folder.empty()) return name;
    char last = folder.back();
    return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

// Index of the character before the file name, so callers take the name from the result plus one.
// "C:\a.txt" gives 2, "C:a.txt" gives 1 (the colon, used only when there is no slash), and "a.txt"
// gives npos.
size_t LastSeparator(const std::string &p)
{
    size_t s = p.find_last_of("\\/");
    if (s == std::string::npos && p.size() >= 2 && p[1] == ':') return 1;
    return s;
}

// Windows wildcards, without regard to case.
bool WildMatch(const char *pat, const char *name)
{
    // A used-up pattern matches only a used-up name, so "*.c" does not accept "a.cpp".
    if (!*pat) return !*name;
    if (*pat == '*') {
        // Windows lets "*.*" match names without a dot too, such as "README"; the plain rules
        // below would demand one.
        if (strcmp(pat, "*.*") == 0) return true;
        // Tries the rest of the pattern against each suffix of the name, the empty one included,
        // which lets a closing star match nothing. The loop leaves only by returning.
        for (const char *n = name;; n++) {
            if (WildMatch(pat + 1, n)) return true;
            if (!*n) return false;
        }
    }
    // Past this point the pattern needs a character, so "a?" does not match "a".
    if (!*name) return false;
    // The casts matter because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    if (*pat != '?' && tolower((unsigned char)*pat) != tolower((unsigned char)*name)) return false;
    return WildMatch(pat + 1, name + 1);
}

// Tests a name against a list such as "*.c; *.h", trimming blanks around each entry. An empty list
// admits every name, while a list made only of blanks and semicolons admits none.
bool MatchesAny(const std::string &patterns, const std::string &name)
{
    if (patterns.empty()) return true;
    size_t start = 0;
    // The bound includes the size itself because a trailing semicolon puts start there: "*.c;"
    // gives start 4, an empty last entry that is skipped, and then the break.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        std::string p = TrimBlanks(patterns.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!p.empty() && WildMatch(p.c_str(), name.c_str())) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Open and save dialogs.

struct FileDialog {
    // State of one open or save dialog. It lives on the stack of RunFileDialog, which blocks in
    // DialogBoxParamA, and the dialog reaches it through DWLP_USER. The caller's structure is
    // borrowed, not copied.
    OPENFILENAMEA *ofn = nullptr;
    bool save = false;
    std::string folder;
    // Description and pattern list of each filter, in combo box order.
    std::vector<std::pair<std::string, std::string>> filters;
    // The pattern list now applied to files. It comes from the chosen filter or from wildcards
    // typed in the name box; empty shows every file.
    std::string patterns;
    std::string result;
    DWORD filter_index = 0; // the filter shown when the file was accepted, 1-based
    bool too_small = false;
};

// Rebuilds the list from d.folder and d.patterns, so callers change those first and then call
// this.
void ListFolder(HWND dlg, FileDialog &d)
{
    SetDlgItemTextA(dlg, stc1, d.folder.c_str());
    SendDlgItemMessageA(dlg, kFileList, LB_RESETCONTENT, 0, 0);
    std::error_code ec;
    std::vector<std::string> folders, files;
    // With the error code passed in, a folder that cannot be opened gives an empty range instead
    // of an exception, and the list simply stays empty.
    for (auto &entry : std::filesystem::directory_iterator(compat::LinuxPath(d.folder), ec)) {
        std::string name = compat::WindowsName(entry.path().filename().string());
        // Folders skip the pattern test so the user can always move into them. The added backslash
        // shows them as folders and makes AcceptFile treat a chosen row as one.
        if (entry.is_directory(ec)) folders.push_back(name + "\\");
        else if (MatchesAny(d.patterns, name)) files.push_back(name);
    }
    // Each group is sorted without regard to case and added in turn, which puts folders above
    // files.
    auto by_name = [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    for (auto &f : folders) SendDlgItemMessageA(dlg, kFileList, LB_ADDSTRING, 0, (LPARAM)f.c_str());
    for (auto &f : files) SendDlgItemMessageA(dlg, kFileList, LB_ADDSTRING, 0, (LPARAM)f.c_str());
}

// Takes the caption from the dialog, so a title supplied by the caller shows on its message boxes
// as well.
void Warn(HWND dlg, const std::string &text)
{
    char caption[256];
    GetWindowTextA(dlg, caption, sizeof caption);
    MessageBoxA(dlg, text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

bool Ask(HWND dlg, const std::string &text)
{
    char caption[256];
    GetWindowTextA(dlg, caption, sizeof caption);
    return MessageBoxA(dlg, text.c_str(), caption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// Handles both the IDOK button and a double click on a row. The order of the tests matters: empty
// text, then folder, then wildcard, then file name. Only a file name that passes every check ends
// the dialog; all other paths return with it still open.
void AcceptFile(HWND dlg, FileDialog &d)
{
    OPENFILENAMEA &ofn = *d.ofn;
    std::string typed = TrimBlanks(ItemText(dlg, edt1));
    if (typed.empty()) {
        MessageBeep(0);
        return;
    }
    std::string path = IsAbsoluteCommdlg(typed) ? typed : Join(d.folder, typed);
    // A folder opens it; a pattern filters the list.
    if (IsFolder(path) || typed.back() == '\\' || typed.back() == '/') {
        // Reached for a missing folder only when the text ends in a separator, since that form
        // cannot name a file.
        if (!IsFolder(path)) {
            Warn(dlg, path + "\nPath does not exist.\nCheck the path and try again.");
            return;
        }
        // The loop below drops trailing separators but stops at three characters, so "C:\docs\"
        // becomes "C:\docs" while "C:\" keeps its root slash.
        d.folder = path;
        while (d.folder.size() > 3 && (d.folder.back() == '\\' || d.folder.back() == '/')) d.folder.pop_back();
        SetDlgItemTextA(dlg, edt1, "");
        ListFolder(dlg, d);
        return;
    }
    if (typed.find_first_of("*?") != std::string::npos) {
        // The typed pattern replaces the filter's own until another filter is picked in the combo
        // box.
        d.patterns = typed;
        ListFolder(dlg, d);
        return;
    }
    size_t sep = LastSeparator(path);
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    // "report" with the default extension "txt" becomes "report.txt", while "report.v2" is left
    // alone. This comes before the existence checks so that they, and the messages, use the final
    // name; sep stays valid because text is only appended.
    if (ofn.lpstrDefExt && *ofn.lpstrDefExt && name.find('.') == std::string::npos) {
        path += ".";
        path += ofn.lpstrDefExt;
        name += ".";
        name += ofn.lpstrDefExt;
    }
    // For "C:docs.txt" sep is 1 and the parent becomes "C:\"; for "C:\docs\a.txt" sep is 7 and the
    // parent is "C:\docs".
    std::string parent = sep == std::string::npos ? d.folder : path.substr(0, sep == 1 ? 2 : sep);
    if (sep == 1) parent += "\\";
    // OFN_FILEMUSTEXIST implies the folder check too, so a missing folder is reported as such and
    // not as a missing file.
    if ((ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(parent)) {
        Warn(dlg, path + "\nPath does not exist.\nCheck the path and try again.");
        return;
    }
    bool exists = IsFileCommdlg(path);
    if (!d.save && (ofn.Flags & OFN_FILEMUSTEXIST) && !exists) {
        Warn(dlg, name + "\nFile not found.\nCheck the file name and try again.");
        return;
    }
    // Not reached for a missing file when OFN_FILEMUSTEXIST is also set, as that case has returned
    // above. Answering No leaves the dialog open for another name.
    if (!d.save && (ofn.Flags & OFN_CREATEPROMPT) && !exists &&
        !Ask(dlg, name + "\nThis file does not exist.\nDo you want to create it?"))
        return;
    if (d.save && (ofn.Flags & OFN_OVERWRITEPROMPT) && exists && !Ask(dlg, name + " already exists.\nDo you want to replace it?"))
        return;
    d.result = path;
    LRESULT filter = SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0);
    // Without a selected filter CB_GETCURSEL gives -1, filter_index stays 0 and the caller's
    // nFilterIndex is not touched. Row 1 is stored as 2.
    if (filter >= 0) d.filter_index = DWORD(filter + 1);
    EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK FileDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_INITDIALOG has stored the pointer, which is why WM_COMMAND tests it.
    auto *d = (FileDialog *)GetWindowLongPtrA(dlg, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG: {
        d = (FileDialog *)lp;
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        OPENFILENAMEA &ofn = *d->ofn;
        if (ofn.lpstrTitle) SetWindowTextA(dlg, ofn.lpstrTitle);
        if (d->save) SetDlgItemTextA(dlg, IDOK, "&Save");
        for (auto &f : d->filters) SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, (LPARAM)f.first.c_str());
        // nFilterIndex counts from 1, so 3 selects row 2, and 0 falls back to the first row. An
        // index past the end selects nothing and leaves the patterns empty.
        DWORD index = ofn.nFilterIndex ? ofn.nFilterIndex - 1 : 0;
        if (index < d->filters.size()) {
            SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, index, 0);
            // Set by hand because CB_SETCURSEL sends no CBN_SELCHANGE.
            d->patterns = d->filters[index].second;
        }
        // strnlen stops at nMaxFile, so a buffer without a terminator is not read past its end.
        std::string proposed = ofn.lpstrFile ? std::string(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile)) : "";
        size_t sep = LastSeparator(proposed);
        // The starting folder is the first that works of lpstrInitialDir, the folder part of the
        // proposed name and the current directory.
        if (ofn.lpstrInitialDir && IsFolder(ofn.lpstrInitialDir)) d->folder = ofn.lpstrInitialDir;
        else if (sep != std::string::npos && IsFolder(proposed.substr(0, sep == 1 ? 2 : sep + 1)))
            d->folder = proposed.substr(0, sep == 1 ? 2 : sep);
        else {
            char cwd[MAX_PATH] = "";
            GetCurrentDirectoryA(MAX_PATH, cwd);
            d->folder = cwd;
        }
        if (sep != std::string::npos) proposed = proposed.substr(sep + 1);
        // A proposed name such as "*.txt" acts as a pattern, overrides the selected filter and
        // leaves the name box empty.
        if (proposed.find_first_of("*?") != std::string::npos) {
            d->patterns = proposed;
            proposed.clear();
        }
        SetDlgItemTextA(dlg, edt1, proposed.c_str());
        ListFolder(dlg, *d);
        return TRUE;
    }
    case WM_COMMAND:
        if (!d) return FALSE;
        switch (LOWORD(wp)) {
        case IDOK: AcceptFile(dlg, *d); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case cmb1:
            if (HIWORD(wp) == CBN_SELCHANGE) {
                LRESULT i = SendDlgItemMessageA(dlg, cmb1, CB_GETCURSEL, 0, 0);
                if (i >= 0 && size_t(i) < d->filters.size()) d->patterns = d->filters[size_t(i)].second;
                ListFolder(dlg, *d);
            }
            return TRUE;
        case kFileList:
            if (HIWORD(wp) == LBN_SELCHANGE || HIWORD(wp) == LBN_DBLCLK) {
                LRESULT i = SendDlgItemMessageA(dlg, kFileList, LB_GETCURSEL, 0, 0);
                char item[MAX_PATH * 2] = "";
                // The text is fetched only if it and its terminator fit, because LB_GETTEXT copies
                // without knowing the buffer size. Otherwise item stays empty.
                if (i >= 0 && SendDlgItemMessageA(dlg, kFileList, LB_GETTEXTLEN, WPARAM(i), 0) < LRESULT(sizeof item))
                    SendDlgItemMessageA(dlg, kFileList, LB_GETTEXT, WPARAM(i), (LPARAM)item);
                SetDlgItemTextA(dlg, edt1, item);
                // AcceptFile reads the name box, so the row's text has to be there first.
                if (HIWORD(wp) == LBN_DBLCLK) AcceptFile(dlg, *d);
            }
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save)
{
    g_extended_error = 0;
    // The older, shorter structure is accepted as well; it lacks only trailing fields, which
    // nothing here reads.
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A)) {
        g_extended_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_extended_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    RegisterTemplates();
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    // lpstrFilter is a run of string pairs closed by an empty string. For "Text\0*.txt\0\0" p
    // moves on by 5 and then by 6, lands on the last NUL and the loop ends.
    for (const char *p = ofn->lpstrFilter; p && *p;) {
        std::string desc = p;
        p += desc.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        d.filters.emplace_back(desc, pattern);
    }
    INT_PTR r = DialogBoxParamA(nullptr, save ? "#SaveFile" : "#OpenFile", ofn->hwndOwner, FileDialogProc, (LPARAM)&d);
    // A result of -1 means the dialog could not be run; anything else but IDOK is a cancel and
    // leaves the error at 0.
    if (r != IDOK) {
        if (r == -1) g_extended_error = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    if (d.result.size() + 1 > ofn->nMaxFile) {
        g_extended_error = FNERR_BUFFERTOOSMALL;
        if (ofn->nMaxFile >= 2) {
            // The size needed, terminator included, goes into the first two bytes of the caller's
            // buffer, capped at 65535. A 20-character path stores 21.
            WORD need = WORD(std::min<size_t>(d.result.size() + 1, 0xFFFF));
            memcpy(ofn->lpstrFile, &need, 2);
        }
        return FALSE;
    }
    memcpy(ofn->lpstrFile, d.result.c_str(), d.result.size() + 1);
    // As on Windows, the filter the user last chose comes back for the next opening.
    if (d.filter_index) ofn->nFilterIndex = d.filter_index;
    // Offsets into the returned path: "C:\docs\a.txt" gives nFileOffset 8 and nFileExtension 10. A
    // dot before the name belongs to a folder, so then the extension offset is 0.
    size_t sep = LastSeparator(d.result);
    size_t name_at = sep == std::string::npos ? 0 : sep + 1;
    ofn->nFileOffset = WORD(name_at);
    size_t last_dot = d.result.rfind('.');
    ofn->nFileExtension = WORD(last_dot == std::string::npos || last_dot < name_at ? 0 : last_dot + 1);
    // The template has no read-only box, so the flag always comes back cleared.
    ofn->Flags &= ~DWORD(OFN_READONLY);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = d.result.substr(name_at);
        // A title too long for the buffer is cut, with one byte kept for the terminator.
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// The colour dialog.

std::string HexColour(COLORREF c)
{
    // Six digits and the terminator fit in eight bytes. A COLORREF holds red in its lowest byte,
    // so RGB(255, 128, 0) is 0x000080FF but prints as "FF8000".
    char s[8];
    snprintf(s, sizeof s, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return s;
}

// Accepts six hex digits, with or without a leading "#", or three decimal numbers such as "255,
// 128, 0". *out is written only on success.
bool ParseColour(std::string text, COLORREF *out)
{
    text = TrimBlanks(text);
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() == 6 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        unsigned long v = strtoul(text.c_str(), nullptr, 16);
        *out = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return true;
    }
    int r, g, b;
    char extra;
    // The extra %c catches trailing text: "1,2,3x" converts four fields instead of three and is
    // refused.
    if (sscanf(text.c_str(), "%d , %d , %d %c", &r, &g, &b, &extra) == 3 && r >= 0 && r < 256 && g >= 0 && g < 256 &&
        b >= 0 && b < 256) {
        *out = RGB(r, g, b);
        return true;
    }
    return false;
}

// Works directly on the caller's CHOOSECOLORA and writes rgbResult only when a valid colour is
// accepted, so a cancel leaves it as it was.
INT_PTR CALLBACK ColourDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *cc = (CHOOSECOLORA *)GetWindowLongPtrA(dlg, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        cc = (CHOOSECOLORA *)lp;
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        SetDlgItemTextA(dlg, kColourEdit, HexColour((cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0).c_str());
        for (int i = 0; cc->lpCustColors && i < 16; i++) {
            // The "#N" label is the row number, which is also the index into lpCustColors.
            std::string item = "#" + std::to_string(i) + " " + HexColour(cc->lpCustColors[i]);
            SendDlgItemMessageA(dlg, kColourList, LB_ADDSTRING, 0, (LPARAM)item.c_str());
        }
        return TRUE;
    case WM_COMMAND:
        if (!cc) return FALSE;
        if (LOWORD(wp) == IDOK) {
            COLORREF c;
            if (!ParseColour(ItemText(dlg, kColourEdit), &c)) {
                Warn(dlg, "Type the colour as six hexadecimal digits, RRGGBB.");
                return TRUE;
            }
            cc->rgbResult = c;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        if (LOWORD(wp) == kColourList && HIWORD(wp) == LBN_SELCHANGE && cc->lpCustColors) {
            LRESULT i = SendDlgItemMessageA(dlg, kColourList, LB_GETCURSEL, 0, 0);
            if (i >= 0 && i < 16) SetDlgItemTextA(dlg, kColourEdit, HexColour(cc->lpCustColors[i]).c_str());
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The folder browser.

struct Browser {
    BROWSEINFOA *bi = nullptr;
    // False until the BFFM_INITIALIZED callback has returned, and again while BFFM_SETSELECTIONA
    // fills the edit, so that those changes are not reported one by one.
    bool ready = false;
    // True while the program's callback runs. Changes it makes to the edit then do not start
    // another BFFM_SELCHANGED, which could otherwise recurse.
    bool in_callback = false;
    std::string result;
    bool cancelled_by_callback = false;
};

// Returns 0 when the program gave no callback, which the BFFM_VALIDATEFAILEDA case takes as
// permission to close.
int Callback(HWND dlg, Browser &b, UINT msg, LPARAM lp)
{
    if (!b.bi->lpfn) return 0;
    b.in_callback = true;
    int r = b.bi->lpfn(dlg, msg, lp, b.bi->lParam);
    b.in_callback = false;
    return r;
}

void SelectionChanged(HWND dlg, Browser &b)
{
    std::string path = TrimBlanks(ItemText(dlg, kBrowseEdit));
    // Done before the callback, so that a BFFM_ENABLEOK sent from it has the last word.
    EnableWindow(GetDlgItem(dlg, IDOK), !path.empty());
    if (path.empty()) return;
    PIDLIST_ABSOLUTE pidl = ILCreateFromPathA(path.c_str());
    if (!pidl) return;
    Callback(dlg, b, BFFM_SELCHANGED, (LPARAM)pidl);
    // The item list belongs to this function and is valid for the callback only while it runs.
    ILFree(pidl);
}

INT_PTR CALLBACK BrowseProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *b = (Browser *)GetWindowLongPtrA(dlg, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG: {
        b = (Browser *)lp;
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        SetDlgItemTextA(dlg, kBrowseTitle, b->bi->lpszTitle ? b->bi->lpszTitle : "");
        if (!(b->bi->ulFlags & BIF_STATUSTEXT)) ShowWindow(GetDlgItem(dlg, kBrowseStatus), SW_HIDE);
        char root[MAX_PATH] = "";
        if (b->bi->pidlRoot && SHGetPathFromIDListA(b->bi->pidlRoot, root)) SetDlgItemTextA(dlg, kBrowseEdit, root);
        // The callback often sends BFFM_SETSELECTIONA here. With ready still false that stays
        // silent, and the SelectionChanged call below reports the final path once.
        Callback(dlg, *b, BFFM_INITIALIZED, 0);
        b->ready = true;
        SelectionChanged(dlg, *b);
        return TRUE;
    }
    case BFFM_SETSELECTIONA: {
        if (!b) return 0;
        char path[MAX_PATH] = "";
        // A nonzero wp means lp is a path string, zero means it is an item list. The copy stops
        // one byte short of the zeroed buffer, which keeps it terminated.
        if (wp) {
            if (lp) strncpy(path, (const char *)lp, MAX_PATH - 1);
        } else if (!lp || !SHGetPathFromIDListA((PCIDLIST_ABSOLUTE)lp, path)) {
            return 0;
        }
        // Setting the text makes a single-line edit send EN_CHANGE, so ready is dropped to keep
        // that quiet. The old value is restored, not true, because this can arrive before the
        // dialog is ready.
        bool was = b->ready;
        b->ready = false;
        SetDlgItemTextA(dlg, kBrowseEdit, path);
        b->ready = was;
        if (b->ready && !b->in_callback) SelectionChanged(dlg, *b);
        return 0;
    }
    case BFFM_SETSTATUSTEXTA:
        SetDlgItemTextA(dlg, kBrowseStatus, lp ? (const char *)lp : "");
        return 0;
    case BFFM_ENABLEOK:
        EnableWindow(GetDlgItem(dlg, IDOK), lp != 0);
        return 0;
    case BFFM_SETOKTEXT:
    case BFFM_SETEXPANDED: return 0;
    case WM_COMMAND:
        if (!b) return FALSE;
        if (LOWORD(wp) == kBrowseEdit && HIWORD(wp) == EN_CHANGE) {
            if (b->ready && !b->in_callback) SelectionChanged(dlg, *b);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        if (LOWORD(wp) == IDOK) {
            std::string path = TrimBlanks(ItemText(dlg, kBrowseEdit));
            // Relative text is refused even if it exists; a file passes only with
            // BIF_BROWSEINCLUDEFILES.
            bool ok = IsAbsoluteCommdlg(path) && (IsFolder(path) || ((b->bi->ulFlags & BIF_BROWSEINCLUDEFILES) && IsFileCommdlg(path)));
            if (!ok) {
                if (b->bi->ulFlags & BIF_VALIDATE) {
                    // A nonzero answer keeps the dialog open, and 0 closes it as cancelled.
                    // Without BIF_VALIDATE the user gets a warning and can try again.
                    if (Callback(dlg, *b, BFFM_VALIDATEFAILEDA, (LPARAM)path.c_str())) return TRUE;
                    EndDialog(dlg, IDCANCEL);
                    return TRUE;
                }
                Warn(dlg, "The folder \"" + path + "\" does not exist.");
                return TRUE;
            }
            b->result = path;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

} // namespace

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, false); }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, true); }
DWORD WINAPI CommDlgExtendedError(void) { return g_extended_error; }

// Returns 0 when the title was copied, -1 for a name that has none, or the buffer size needed,
// terminator included: "C:\a.txt" with a size of 4 returns 6.
short WINAPI GetFileTitleA(LPCSTR file, LPSTR buffer, WORD size)
{
    if (!file || !*file) return -1;
    std::string f = file;
    size_t sep = LastSeparator(f);
    std::string title = sep == std::string::npos ? f : f.substr(sep + 1);
    if (title.empty() || title.find_first_of("*?<>|\"") != std::string::npos) return -1;
    if (!buffer || size < title.size() + 1) return short(title.size() + 1);
    memcpy(buffer, title.c_str(), title.size() + 1);
    return 0;
}

BOOL WINAPI ChooseColorA(LPCHOOSECOLORA cc)
{
    g_extended_error = 0;
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) {
        g_extended_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    RegisterTemplates();
    INT_PTR r = DialogBoxParamA(nullptr, "#ChooseColor", cc->hwndOwner, ColourDialogProc, (LPARAM)cc);
    if (r == -1) g_extended_error = CDERR_DIALOGFAILURE;
    return r == IDOK;
}

// Returns null for a cancel and for a failure alike. The caller owns the returned item list.
PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA bi)
{
    if (!bi) return nullptr;
    RegisterTemplates();
    Browser b;
    b.bi = bi;
    INT_PTR r = DialogBoxParamA(nullptr, "#BrowseForFolder", bi->hwndOwner, BrowseProc, (LPARAM)&b);
    if (r != IDOK) return nullptr;
    PIDLIST_ABSOLUTE pidl = ILCreateFromPathA(b.result.c_str());
    if (pidl && bi->pszDisplayName) {
        // Shows the last part of the path: "C:\docs\work\" loses its slash and gives "work", while
        // a root such as "C:\" is shown whole.
        std::string name = b.result;
        while (name.size() > 3 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
        size_t sep = LastSeparator(name);
        std::string shown = (sep == std::string::npos || name.size() <= 3) ? name : name.substr(sep + 1);
        // The structure carries no buffer size; by the API's contract pszDisplayName holds
        // MAX_PATH characters.
        size_t n = std::min<size_t>(shown.size(), MAX_PATH - 1);
        memcpy(bi->pszDisplayName, shown.data(), n);
        bi->pszDisplayName[n] = 0;
    }
    return pidl;
}
