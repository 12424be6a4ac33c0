// The clipboard of the process: a table of formats and the global blocks handed over for them.
#include <cstring>
#include <map>
#include <string>

#include <windows.h>

namespace {

// Keeps one clipboard per process, in the single object State returns, with no exchange with other
// programs. A caller opens it, empties it to become owner, sets blocks and closes it; blocks set
// belong to the table and are freed when replaced, emptied or at exit. A text format that was not
// set is built on request from one that was, through UTF-16 (WideOf, then Convert), and cached in
// a second map.
struct Clipboard {
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> formats; // blocks set by the program
    std::map<UINT, HANDLE> made;    // text formats converted on request, released with the rest
    ~Clipboard();
};

// Declared ahead because the destructor below calls it.
void Release(std::map<UINT, HANDLE> &blocks);

// What is left on the clipboard goes with the process.
Clipboard::~Clipboard()
{
    Release(formats);
    Release(made);
}

Clipboard &State()
{
    static Clipboard clipboard;
    return clipboard;
}

void Release(std::map<UINT, HANDLE> &blocks)
{
    // A format may have been set with a null handle; such an entry has nothing to free.
    for (auto &entry : blocks)
        if (entry.second) GlobalFree(entry.second);
    blocks.clear();
}

bool IsText(UINT format) { return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT; }

UINT CodePageOf(UINT format) { return format == CF_OEMTEXT ? CP_OEMCP : CP_ACP; }

// The text of a format as UTF-16, up to its NUL or the end of its block.
bool WideOf(UINT format, HANDLE block, std::basic_string<WCHAR> &out)
{
    const void *data = GlobalLock(block);
    if (!data) return false;
    size_t bytes = GlobalSize(block);
    out.clear();
    if (format == CF_UNICODETEXT) {
        const WCHAR *w = (const WCHAR *)data;
        // The length comes from the block's size as well as the NUL, so an unterminated block
        // isn't read past its end.
        for (size_t i = 0; i < bytes / sizeof(WCHAR) && w[i]; i++) out.push_back(w[i]);
    } else {
        const char *s = (const char *)data;
        size_t n = strnlen(s, bytes);
        if (n > 0) {
            out.resize(n);
            MultiByteToWideChar(CodePageOf(format), 0, s, int(n), &out[0], int(n));
        }
    }
    GlobalUnlock(block);
    return true;
}

HANDLE Convert(UINT to, const std::basic_string<WCHAR> &wide)
{
    size_t bytes;
    if (to == CF_UNICODETEXT) {
        bytes = (wide.size() + 1) * sizeof(WCHAR);
    } else {
        int n = wide.empty() ? 0
                             : WideCharToMultiByte(CodePageOf(to), 0, wide.data(), int(wide.size()), nullptr, 0,
                                                   nullptr, nullptr);
        bytes = size_t(n) + 1;
    }
    // Zeroed memory supplies the final NUL, since the copies below write the characters alone.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block) return nullptr;
    void *data = GlobalLock(block);
    if (to == CF_UNICODETEXT) {
        memcpy(data, wide.data(), wide.size() * sizeof(WCHAR));
    } else if (!wide.empty()) {
        WideCharToMultiByte(CodePageOf(to), 0, wide.data(), int(wide.size()), (char *)data, int(bytes), nullptr,
                            nullptr);
    }
    GlobalUnlock(block);
    return block;
}

bool NotOpen()
{
    if (State().open) return false;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return true;
}

} // namespace

BOOL WINAPI OpenClipboard(HWND hWndNewOwner)
{
    Clipboard &c = State();
    // The same window may open it again while it is open; a different one is refused until
    // CloseClipboard.
    if (c.open && c.opener != hWndNewOwner) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.opener = hWndNewOwner;
    return TRUE;
}

BOOL WINAPI CloseClipboard(void)
{
    if (NotOpen()) return FALSE;
    State().open = false;
    State().opener = nullptr;
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void)
{
    if (NotOpen()) return FALSE;
    Clipboard &c = State();
    Release(c.formats);
    Release(c.made);
    // Ownership changes here alone, so a program that sets data without emptying first leaves the
    // former owner in place.
    c.owner = c.opener;
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem)
{
    if (NotOpen()) return nullptr;
    Clipboard &c = State();
    auto old = c.formats.find(uFormat);
    // Setting the same handle again must not free it, or the table would keep a dead block.
    if (old != c.formats.end() && old->second && old->second != hMem) GlobalFree(old->second);
    c.formats[uFormat] = hMem;
    if (IsText(uFormat)) Release(c.made); // conversions of the old text are stale
    return hMem;
}

HANDLE WINAPI GetClipboardData(UINT uFormat)
{
    if (NotOpen()) return nullptr;
    Clipboard &c = State();
    auto found = c.formats.find(uFormat);
    // The handle still belongs to the clipboard; a caller that frees it would cause a second free
    // later.
    if (found != c.formats.end()) return found->second;
    if (!IsText(uFormat)) return nullptr;
    auto converted = c.made.find(uFormat);
    if (converted != c.made.end()) return converted->second;
    // UTF-16 is tried first, as it needs no code page to be read.
    for (UINT from : {UINT(CF_UNICODETEXT), UINT(CF_TEXT), UINT(CF_OEMTEXT)}) {
        auto source = c.formats.find(from);
        if (source == c.formats.end() || !source->second) continue;
        std::basic_string<WCHAR> wide;
        if (!WideOf(from, source->second, wide)) return nullptr;
        HANDLE block = Convert(uFormat, wide);
        // Cached, so repeated requests get the same handle until the text is replaced or the
        // clipboard emptied.
        if (block) c.made[uFormat] = block;
        return block;
    }
    return nullptr;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format)
{
    Clipboard &c = State();
    if (c.formats.count(format)) return TRUE;
    if (!IsText(format)) return FALSE;
    return c.formats.count(CF_TEXT) || c.formats.count(CF_OEMTEXT) || c.formats.count(CF_UNICODETEXT);
}

int WINAPI CountClipboardFormats(void)
{
    Clipboard &c = State();
    int n = int(c.formats.size());
    bool text = c.formats.count(CF_TEXT) || c.formats.count(CF_OEMTEXT) || c.formats.count(CF_UNICODETEXT);
    // Each text format not set still counts, because it can be converted: CF_TEXT alone gives 1 +
    // 2 = 3.
    if (text)
        for (UINT f : {UINT(CF_TEXT), UINT(CF_OEMTEXT), UINT(CF_UNICODETEXT)})
            if (!c.formats.count(f)) n++;
    return n;
}

HWND WINAPI GetClipboardOwner(void) { return State().owner; }
HWND WINAPI GetOpenClipboardWindow(void) { return State().open ? State().opener : nullptr; }
