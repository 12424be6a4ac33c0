// USER32: window classes, windows, the message queue, focus and activation, geometry, painting requests,
// menus and message boxes. One thread owns the windows; posting from other threads is allowed.
#include "user_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace compat::user {

namespace {

// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::unordered_map<HWND, std::shared_ptr<Window>> &g_windows = *new std::unordered_map<HWND, std::shared_ptr<Window>>;
// Windows without a parent, in stacking order: the back is the top. BringWindowToTop moves a
// handle to the back, and WindowFromPoint searches from there. Handles are removed in DestroyTree,
// so the entries have a window in g_windows.
std::vector<HWND> &g_toplevel = *new std::vector<HWND>;
// Shared with the windows made from them: a window holds its class by pointer, which is also how
// UnregisterClassA finds out that a class is in use.
std::vector<std::shared_ptr<Class>> &g_classes = *new std::vector<std::shared_ptr<Class>>;
// Starts at 0xC000, the range Windows uses for string atoms. Built-in and registered classes draw
// from the same counter.
ATOM g_next_atom = 0xC000;
// Rises by 0x10 for each window and is not set back, so the handle of a destroyed window does not
// come to mean a new one; Get simply finds nothing for it.
uintptr_t g_next_handle = 0x10000;

// These may still name a window that is gone, so readers go through GetFocus, GetActiveWindow and
// GetCapture, which look the handle up first.
HWND g_focus = nullptr;
HWND g_active = nullptr;
HWND g_capture = nullptr;
HWND g_desktop = nullptr;

// Guards g_queue in TakeMessage and Enqueue. It is released before a window procedure runs, so a
// procedure can post messages without blocking on itself.
std::mutex g_queue_mutex;
std::deque<MSG> &g_queue = *new std::deque<MSG>;
// Quitting is a flag and not an entry in the queue, so TakeAny can hold WM_QUIT back until the
// fitting queued messages are used up.
bool g_quit = false;
int g_quit_code = 0;
// Time stamp of the last queued message that TakeAny returned, whether it was removed or just
// peeked at.
DWORD g_message_time = 0;

// The position in this list plus 0xC000 is the message number handed out, so entries must not be
// removed or reordered.
std::vector<std::string> &g_registered_messages = *new std::vector<std::string>;

struct MenuItem {
    UINT flags = 0;
    // The command number, or the handle of the submenu when flags has MF_POPUP. Code that compares
    // identifiers has to check the flag first.
    UINT_PTR id = 0;
    std::string text;
};
// A map keeps its nodes in place, so a pointer from MenuItems stays good while other menus are
// made or destroyed, until its own menu is erased.
std::map<HMENU, std::vector<MenuItem>> &g_menus = *new std::map<HMENU, std::vector<MenuItem>>;
uintptr_t g_next_menu = 0x7000000;

// Looks a class up by name without regard to case or, when the pointer is really a small number,
// by its atom. Null when nothing fits.
std::shared_ptr<Class> FindClass(LPCSTR name)
{
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM atom = ATOM((uintptr_t)name);
        for (auto &c : g_classes)
            if (c->atom == atom) return c;
        return nullptr;
    }
    for (auto &c : g_classes)
        if (strcasecmp(c->name.c_str(), name) == 0) return c;
    return nullptr;
}

void EnsureClasses()
{
    static bool done = false;
    if (done) return;
    // Set before the registration, so a call that comes back here while the built-in classes are
    // being registered returns at once and does not recurse.
    done = true;
    RegisterBuiltinClasses();
}

void RemoveFromList(std::vector<HWND> &list, HWND h) { list.erase(std::remove(list.begin(), list.end(), h), list.end()); }

// Screen position of the client area's corner, summed from the window up to its top-level window.
// A child at (10, 20) without a border, in a window at (100, 100) whose frame is 1 wide with a 24
// high caption, starts at (100+1+10, 100+25+20) = (111, 145).
POINT ClientOrigin(HWND hwnd)
{
    POINT p{0, 0};
    for (Window *w = Get(hwnd); w; w = w->Child() ? Get(w->parent) : nullptr) {
        RECT nc = NonClient(w->style, w->exstyle);
        p.x += w->rect.left + nc.left;
        p.y += w->rect.top + nc.top;
        if (!w->Child()) break;
    }
    return p;
}

// Sends WM_DESTROY to the parent before its children go and WM_NCDESTROY after them, so a parent
// can still reach its controls in the first and finds them gone in the second. The caller holds a
// shared pointer and has set destroying.
void DestroyTree(const std::shared_ptr<Window> &w)
{
    HWND h = w->hwnd;
    SendMessageA(h, WM_DESTROY, 0, 0);
    // A copy, because each child takes itself out of w->children when it is destroyed.
    std::vector<HWND> children = w->children;
    for (HWND c : children) {
        auto cw = Find(c);
        // A child that is already being destroyed further up the call stack is left to that call.
        if (cw && !cw->destroying) {
            cw->destroying = true;
            DestroyTree(cw);
        }
    }
    SendMessageA(h, WM_NCDESTROY, 0, 0);
    ForgetWindowDCs(h);
    if (w->Child()) {
        if (Window *p = Get(w->parent)) RemoveFromList(p->children, h);
    } else {
        RemoveFromList(g_toplevel, h);
    }
    if (g_focus == h) g_focus = nullptr;
    if (g_capture == h) g_capture = nullptr;
    // Erased last: handlers of the two messages above can still look the window up by its handle.
    g_windows.erase(h);
}

// Filter rules of PeekMessage: a null window takes messages for whatever window, -1 takes those
// without a window, and a handle takes its own and its descendants'. A range of 0 to 0 means no
// limit on the number.
bool MatchesFilter(const MSG &m, HWND hwnd, UINT lo, UINT hi)
{
    if (hwnd == (HWND)-1) {
        if (m.hwnd) return false;
    } else if (hwnd) {
        if (m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
    }
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// The first window that waits for painting, parents before children.
HWND FindInvalid(HWND filter)
{
    // Listed up front as each top-level window followed by its Descendants, which also come parent
    // first, so a control is painted over its parent's background and not under it.
    std::vector<HWND> order;
    for (HWND t : g_toplevel) {
        order.push_back(t);
        for (HWND d : Descendants(t)) order.push_back(d);
    }
    for (HWND h : order) {
        Window *w = Get(h);
        if (!w || !w->invalid || !ReallyVisible(h)) continue;
        if (filter && filter != (HWND)-1 && h != filter && !IsChild(filter, h)) continue;
        // A filter of -1 asks for messages without a window, and a paint request belongs to one,
        // so nothing is reported.
        if (filter == (HWND)-1) continue;
        return h;
    }
    return nullptr;
}

// Copies out the oldest message that fits and returns false if there is none. With remove false
// the entry stays, so the same message can be seen again.
bool TakeMessage(LPMSG out, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    std::lock_guard<std::mutex> lock(g_queue_mutex);
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (!MatchesFilter(*it, hwnd, lo, hi)) continue;
        *out = *it;
        if (remove) g_queue.erase(it);
        return true;
    }
    return false;
}

// Sets the priority: queued messages first, then WM_QUIT, then WM_PAINT made up on the spot.
// Painting thus waits until the other work is done, and several invalidations end in one paint.
bool TakeAny(LPMSG msg, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    if (TakeMessage(msg, hwnd, lo, hi, remove)) {
        g_message_time = msg->time;
        return true;
    }
    // WM_QUIT belongs to no window, so a filter on one window holds it back, as does a message
    // range that leaves it out.
    bool quit_fits = (hwnd == nullptr || hwnd == (HWND)-1) && ((lo == 0 && hi == 0) || (lo <= WM_QUIT && WM_QUIT <= hi));
    if (g_quit && quit_fits) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = WPARAM(g_quit_code);
        // Once it is taken the flag is cleared, so one PostQuitMessage ends one message loop.
        if (remove) g_quit = false;
        return true;
    }
    bool paint_fits = (lo == 0 && hi == 0) || (lo <= WM_PAINT && WM_PAINT <= hi);
    if (paint_fits) {
        if (HWND h = FindInvalid(hwnd)) {
            *msg = MSG{};
            // The remove argument plays no part here. The request lasts as long as the window is
            // invalid, and goes away through BeginPaint, ValidateRect or the dispatching of the
            // message.
            msg->hwnd = h;
            msg->message = WM_PAINT;
            return true;
        }
    }
    return false;
}

} // namespace

// Keeps the overlapping top left part and fills new pixels with white. Growing from 4 by 3 to 6 by
// 2 copies two rows of four pixels. Negative sizes count as 0, which gives an empty buffer.
void Surface::Resize(int nw, int nh)
{
    nw = std::max(nw, 0);
    nh = std::max(nh, 0);
    if (nw == w && nh == h) return;
    // Each factor is widened before the multiplication, so a large size does not overflow int.
    std::vector<uint32_t> n(size_t(nw) * size_t(nh), 0xFFFFFF);
    for (int y = 0; y < std::min(h, nh); y++)
        for (int x = 0; x < std::min(w, nw); x++) n[size_t(y) * nw + x] = px[size_t(y) * w + x];
    px.swap(n);
    w = nw;
    h = nh;
}

// Shares ownership, so the Window object outlives its removal from g_windows. Use it where a
// message sent in between may destroy the window; Get is enough for short access.
std::shared_ptr<Window> Find(HWND hwnd)
{
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second;
}

// The pointer is borrowed and ends when the window is destroyed. A procedure called through
// SendMessageA may do that, so code here fetches the pointer again after sending. Null handles and
// destroyed windows give null.
Window *Get(HWND hwnd)
{
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second.get();
}

// Returns a copy, so a caller can go through it while windows come and go.
std::vector<HWND> TopLevelWindows() { return g_toplevel; }

// Climbs from a child to the first window that is no child. Owners are not followed; GetAncestor
// does that for GA_ROOTOWNER.
HWND Root(HWND hwnd)
{
    Window *w = Get(hwnd);
    while (w && w->Child()) {
        Window *p = Get(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->hwnd : nullptr;
}

// Frame widths as this implementation defines them; client sizes, screen positions and
// AdjustWindowRectEx all derive from it. WS_CAPTION alone gives 1 at the sides and 25 at the top;
// with WS_THICKFRAME and WS_EX_CLIENTEDGE it is 6 and 30.
RECT NonClient(DWORD style, DWORD exstyle)
{
    RECT r{0, 0, 0, 0};
    int frame = 0;
    if (style & WS_THICKFRAME) frame = 4;
    else if (style & (WS_BORDER | WS_DLGFRAME)) frame = 1;
    if (exstyle & WS_EX_CLIENTEDGE) frame += 2;
    else if (exstyle & WS_EX_STATICEDGE) frame += 1;
    r.left = r.right = r.bottom = frame;
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so both must be set; a plain border
    // gets no caption height.
    r.top = frame + ((style & WS_CAPTION) == WS_CAPTION ? 24 : 0);
    return r;
}

int ClientWidth(const Window &w)
{
    RECT nc = NonClient(w.style, w.exstyle);
    // A window smaller than its own frame has a client width of 0 and not a negative one, which
    // the surface and the update rectangle rely on.
    return std::max<int>(0, w.rect.right - w.rect.left - nc.left - nc.right);
}

int ClientHeight(const Window &w)
{
    RECT nc = NonClient(w.style, w.exstyle);
    return std::max<int>(0, w.rect.bottom - w.rect.top - nc.top - nc.bottom);
}

// A window counts as enabled when neither it nor a parent up to the top-level window is disabled.
// IsWindowEnabled looks at the window's own bit alone.
bool ReallyEnabled(HWND hwnd)
{
    for (Window *w = Get(hwnd); w; w = w->Child() ? Get(w->parent) : nullptr) {
        if (w->style & WS_DISABLED) return false;
        if (!w->Child()) break;
    }
    // The loop does not run for a handle without a window, so this turns that case into false.
    return Get(hwnd) != nullptr;
}

// A hidden parent hides its children although their own WS_VISIBLE bit stays set; FindInvalid
// needs this to skip controls of a hidden dialog.
bool ReallyVisible(HWND hwnd)
{
    for (Window *w = Get(hwnd); w; w = w->Child() ? Get(w->parent) : nullptr) {
        if (!w->Visible()) return false;
        if (!w->Child()) break;
    }
    return Get(hwnd) != nullptr;
}

// Depth first, each child before its own children, so callers get parents before what lies on
// them. The result is a copy and may hold handles that die while it is walked; callers that run
// foreign code test them with Get.
std::vector<HWND> Descendants(HWND hwnd)
{
    std::vector<HWND> out;
    Window *w = Get(hwnd);
    if (!w) return out;
    for (HWND c : w->children) {
        out.push_back(c);
        std::vector<HWND> sub = Descendants(c);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

// The kernel's thread number, which is what EnumThreadWindows compares and
// GetWindowThreadProcessId reports.
DWORD ThisThread() { return DWORD(syscall(SYS_gettid)); }

// Tells the parent about an event in a control: the identifier goes in the low word of wParam, the
// code in the high word. A window without a parent has no one to tell and gets 0.
LRESULT NotifyCommand(HWND control, int code)
{
    Window *w = Get(control);
    if (!w || !w->Child()) return 0;
    return SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(WORD(w->id), WORD(code)), (LPARAM)control);
}

// Fills in the sender fields, so a control sets just what is particular to the event. The header
// may be the start of a larger structure, as its address is passed on unchanged.
LRESULT NotifyParent(HWND control, NMHDR *header, UINT code)
{
    Window *w = Get(control);
    if (!w || !w->Child()) return 0;
    header->hwndFrom = control;
    header->idFrom = UINT_PTR(w->id);
    header->code = code;
    return SendMessageA(w->parent, WM_NOTIFY, WPARAM(w->id), (LPARAM)header);
}

void Invalidate(HWND hwnd, bool erase)
{
    Window *w = Get(hwnd);
    if (!w) return;
    w->invalid = true;
    // Once asked for, erasing stays asked for until the next paint, even if a later request does
    // without it.
    w->erase = w->erase || erase;
    w->update = RECT{0, 0, ClientWidth(*w), ClientHeight(*w)};
}

// Paints without the queue by sending WM_PAINT directly. The loop has a bound because a paint
// handler may invalidate a window again, which would otherwise go on for ever.
void PaintPending()
{
    for (int guard = 0; guard < 10000; guard++) {
        HWND h = FindInvalid(nullptr);
        if (!h) return;
        SendMessageA(h, WM_PAINT, 0, 0);
        // Cleared here in case the procedure did not call BeginPaint, or FindInvalid would return
        // the same window again. The window is looked up anew since its procedure may have
        // destroyed it.
        if (Window *w = Get(h)) w->invalid = false;
    }
}

// Turns a label into its visible text: "&File && &Edit" becomes "File & Edit". A single '&' at the
// very end is dropped too.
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

bool EqualNoCase(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string Lower(std::string text)
{
    for (char &c : text) c = char(tolower((unsigned char)c));
    return text;
}

} // namespace compat::user

using namespace compat::user;

// ---------------------------------------------------------------------------------------------------------
// Classes.

static ATOM RegisterClassCommon(const WNDCLASSEXA &wc)
{
    EnsureClasses();
    // Both the name and the procedure are required. The procedure is copied into each window made
    // from the class.
    if (!wc.lpszClassName || !wc.lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names given as a number skip this test and are stored as text with a '#', so 32770 becomes
    // "#32770".
    if (!IS_INTRESOURCE(wc.lpszClassName) && FindClass(wc.lpszClassName)) {
        SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    auto c = std::make_shared<Class>();
    c->name = IS_INTRESOURCE(wc.lpszClassName) ? "#" + std::to_string((uintptr_t)wc.lpszClassName) : wc.lpszClassName;
    c->wc = wc;
    // The caller's strings may go away after the call. The name lives on in c->name, and the menu
    // name is not kept.
    c->wc.lpszClassName = nullptr;
    c->wc.lpszMenuName = nullptr;
    c->atom = g_next_atom++;
    g_classes.push_back(c);
    return c->atom;
}

namespace compat::user {
// Registers one built-in class (controls.cpp and the others call it from RegisterBuiltinClasses).
void RegisterBuiltin(const char *name, WNDPROC proc, Builtin kind, HBRUSH background, UINT style)
{
    // Adds a class without the checks of RegisterClassCommon and without EnsureClasses, since it
    // runs as part of it. A kind other than None protects the class from UnregisterClassA, and
    // CreateWindowExA passes the kind to MakeControlState.
    auto c = std::make_shared<Class>();
    c->name = name;
    c->wc.cbSize = sizeof(WNDCLASSEXA);
    c->wc.style = style | CS_GLOBALCLASS;
    c->wc.lpfnWndProc = proc;
    c->wc.hbrBackground = background;
    c->wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c->atom = g_next_atom++;
    c->builtin = kind;
    g_classes.push_back(c);
}
} // namespace compat::user

// Widens the older structure so both forms share one path. It has no small icon, so hIconSm stays
// null.
ATOM WINAPI RegisterClassA(const WNDCLASSA *wc)
{
    if (!wc) return 0;
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassCommon(ex);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA *wc)
{
    // The size field proves that the caller filled this version of the structure; a different
    // value is refused before other fields are read.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterClassCommon(*wc);
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE)
{
    EnsureClasses();
    auto c = FindClass(name);
    // A built-in class is reported as not existing, so a program cannot take it away from its own
    // controls.
    if (!c || c->builtin != Builtin::None) {
        SetLastError(1411); // ERROR_CLASS_DOES_NOT_EXIST
        return FALSE;
    }
    for (auto &kv : g_windows)
        if (kv.second->cls == c) {
            SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    // Drops the list's reference. The search above found no window that still uses the class.
    g_classes.erase(std::remove(g_classes.begin(), g_classes.end(), c), g_classes.end());
    return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE, LPCSTR name, LPWNDCLASSEXA out)
{
    EnsureClasses();
    auto c = FindClass(name);
    if (!c || !out) {
        SetLastError(1411);
        return FALSE;
    }
    *out = c->wc;
    out->cbSize = sizeof(WNDCLASSEXA);
    // The caller's own pointer is handed back and not the stored name, so it lives as long as the
    // caller's string does. The menu name comes back null because registration does not keep it.
    out->lpszClassName = name;
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE inst, LPCSTR name, LPWNDCLASSA out)
{
    WNDCLASSEXA ex{};
    if (!out || !GetClassInfoExA(inst, name, &ex)) return FALSE;
    out->style = ex.style;
    out->lpfnWndProc = ex.lpfnWndProc;
    out->cbClsExtra = ex.cbClsExtra;
    out->cbWndExtra = ex.cbWndExtra;
    out->hInstance = ex.hInstance;
    out->hIcon = ex.hIcon;
    out->hCursor = ex.hCursor;
    out->hbrBackground = ex.hbrBackground;
    out->lpszMenuName = nullptr;
    out->lpszClassName = name;
    return TRUE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR buffer, int size)
{
    Window *w = Get(hwnd);
    if (!w || !buffer || size <= 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The size includes the terminating zero: a buffer of 4 receives "But" from "Button", and the
    // result is 3.
    size_t n = std::min(w->cls->name.size(), size_t(size - 1));
    memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return int(n);
}

// ---------------------------------------------------------------------------------------------------------
// Windows.

HWND WINAPI CreateWindowExA(DWORD exstyle, LPCSTR class_name, LPCSTR name, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE inst, LPVOID param)
{
    EnsureClasses();
    auto cls = FindClass(class_name);
    if (!cls) {
        SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    // WS_CHILD decides how the parent and menu arguments are read: parent window and control
    // identifier for a child, owner and menu for others.
    bool child = (style & WS_CHILD) != 0;
    // There is no separate kind of window for messages alone; such a window becomes an ordinary
    // one without an owner.
    if (parent == HWND_MESSAGE) parent = nullptr;
    if (child && !Get(parent)) {
        SetLastError(1406); // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    if (!child && parent && !Get(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    w->hwnd = (HWND)g_next_handle;
    g_next_handle += 0x10;
    w->cls = cls;
    // Copied per window, so a later change of one window's procedure does not touch the others of
    // its class, and a change in the class reaches new windows only.
    w->proc = cls->wc.lpfnWndProc;
    w->style = style;
    w->exstyle = exstyle;
    w->inst = inst;
    w->thread = ThisThread();
    if (child) {
        w->parent = parent;
        w->id = (LONG_PTR)menu;
    } else {
        // A control given as owner is replaced by its top-level window, so owner links run between
        // top-level windows at creation.
        w->owner = parent ? Root(parent) : nullptr;
        w->menu = menu;
        // A window that is neither child nor popup gets a caption even if the style did not ask
        // for one; the client size below already allows for it.
        if (!(style & WS_POPUP)) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    }
    // CW_USEDEFAULT in x decides for y as well, and in width for height, whatever those hold: a
    // top-level window then starts at (100, 100) and measures 640 by 480.
    if (x == CW_USEDEFAULT) x = child ? 0 : 100, y = child ? 0 : 100;
    if (width == CW_USEDEFAULT) width = child ? 0 : 640, height = child ? 0 : 480;
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->extra.assign(size_t(std::max(cls->wc.cbWndExtra, 0)), 0);
    w->icon_big = cls->wc.hIcon;
    w->icon_small = cls->wc.hIconSm;
    HWND h = w->hwnd;
    // The window is entered in the tables before the first message is sent, because its procedure
    // uses the handle in WM_NCCREATE and WM_CREATE.
    g_windows[h] = w;
    if (child) Get(parent)->children.push_back(h);
    else g_toplevel.push_back(h);
    w->surface.Resize(ClientWidth(*w), ClientHeight(*w));

    // The procedure sees the position and size after the defaults were filled in, and param
    // unchanged in lpCreateParams.
    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = inst;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = LONG(style);
    cs.lpszName = name;
    cs.lpszClass = class_name;
    cs.dwExStyle = exstyle;
    // Made before WM_NCCREATE, so a built-in control's procedure finds its state from its first
    // message on.
    w->state = MakeControlState(cls->builtin, cs);

    bool visible = (style & WS_VISIBLE) != 0;
    // A top-level window stays hidden while it is created. ShowWindow at the end then finds it
    // hidden and does the full work: WM_SHOWWINDOW, painting and activation.
    if (!child) w->style &= ~WS_VISIBLE;
    // FALSE from WM_NCCREATE or -1 from WM_CREATE cancels the creation. After the first refusal
    // WM_CREATE is not sent at all.
    if (!SendMessageA(h, WM_NCCREATE, 0, (LPARAM)&cs) || SendMessageA(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(h);
        SetLastError(1400);
        return nullptr;
    }
    // The handlers may have destroyed the window themselves. The shared pointer keeps w usable,
    // but the handle must not be returned.
    if (!Get(h)) return nullptr;
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(*w), ClientHeight(*w)));
    SendMessageA(h, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if (!Get(h)) return nullptr;
    if (visible) {
        // A child kept its WS_VISIBLE bit, so it lacks just the paint request.
        if (child) Invalidate(h);
        else ShowWindow(h, SW_SHOW);
    }
    return h;
}

// Order of the work: owned windows first, then the window with its children, then a new active
// window is chosen. TRUE also comes back when the window is already on its way out.
BOOL WINAPI DestroyWindow(HWND hwnd)
{
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Ends the recursion when a handler calls DestroyWindow for the same window from within
    // WM_DESTROY.
    if (w->destroying) return TRUE;
    w->destroying = true;
    if (w->dlg) w->dlg->ended = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    // Collected first, because destroying a window changes g_toplevel while it would be walked.
    for (HWND t : g_toplevel)
        if (Window *o = Get(t); o && o->owner == hwnd) owned.push_back(t);
    for (HWND o : owned) DestroyWindow(o);
    bool was_active = g_active == hwnd || (g_active && Root(g_active) == hwnd);
    if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) g_focus = nullptr;
    // Hidden before the messages go out, so FindInvalid no longer offers the window or its
    // children for painting.
    w->style &= ~WS_VISIBLE;
    DestroyTree(w);
    if (was_active) {
        g_active = nullptr;
        // Activation goes to the owner if it still exists, otherwise to the topmost visible
        // window, searched from the back of g_toplevel.
        HWND next = w->owner && Get(w->owner) ? w->owner : nullptr;
        if (!next)
            for (auto it = g_toplevel.rbegin(); it != g_toplevel.rend(); ++it)
                if (Get(*it)->Visible()) {
                    next = *it;
                    break;
                }
        if (next) SetActiveWindow(next);
    }
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) { return Get(hwnd) != nullptr; }
BOOL WINAPI IsWindowVisible(HWND hwnd) { return ReallyVisible(hwnd); }
BOOL WINAPI IsWindowEnabled(HWND hwnd)
{
    Window *w = Get(hwnd);
    return w && !(w->style & WS_DISABLED);
}

// Climbs the parent links, so grandchildren count too. A window is not its own child, and
// ownership does not count.
BOOL WINAPI IsChild(HWND parent, HWND hwnd)
{
    Window *w = Get(hwnd);
    while (w && w->Child()) {
        if (w->parent == parent) return TRUE;
        w = Get(w->parent);
    }
    return FALSE;
}

BOOL WINAPI IsIconic(HWND) { return FALSE; }
BOOL WINAPI IsZoomed(HWND) { return FALSE; }

BOOL WINAPI ShowWindow(HWND hwnd, int cmd)
{
    Window *w = Get(hwnd);
    if (!w) return FALSE;
    // The result tells whether the window was visible before, not whether the call worked.
    bool was = w->Visible();
    if (cmd == SW_HIDE) {
        if (!was) return FALSE;
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
        // The handler of WM_SHOWWINDOW may have destroyed the window, so the pointer is fetched
        // again before the style is changed.
        if (!(w = Get(hwnd))) return TRUE;
        w->style &= ~WS_VISIBLE;
        if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) g_focus = nullptr;
        if (!w->Child() && g_active == hwnd) {
            g_active = nullptr;
            // Hiding the active window passes activation back to a visible owner; with none, no
            // window is active.
            if (w->owner && Get(w->owner) && Get(w->owner)->Visible()) SetActiveWindow(w->owner);
        }
        return TRUE;
    }
    if (!was) {
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = Get(hwnd))) return FALSE;
        w->style |= WS_VISIBLE;
        Invalidate(hwnd);
        // The children were invisible along with the window, so they need painting although their
        // own styles did not change.
        for (HWND d : Descendants(hwnd)) Invalidate(d);
    }
    // The commands named here show a window without taking activation. The remaining ones,
    // minimising and maximising included, act as a plain show with activation.
    if (!w->Child() && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA && cmd != SW_SHOWMINNOACTIVE)
        SetActiveWindow(hwnd);
    return was;
}

BOOL WINAPI UpdateWindow(HWND hwnd)
{
    Window *w = Get(hwnd);
    if (!w) return FALSE;
    // Sent directly, ahead of the messages in the queue. Clearing the flag afterwards stops a
    // procedure that ignores WM_PAINT from being asked again.
    if (w->invalid && ReallyVisible(hwnd)) {
        SendMessageA(hwnd, WM_PAINT, 0, 0);
        if ((w = Get(hwnd))) w->invalid = false;
    }
    return TRUE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable)
{
    Window *w = Get(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) != 0;
    // Nothing changes, so no WM_ENABLE is sent and nothing is repainted. With enable true and the
    // window not disabled both sides are true.
    if (bool(enable) == !was_disabled) return was_disabled;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    // A disabled window must not keep the keyboard, nor may a control inside it.
    if (!enable && g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) SetFocus(nullptr);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    Invalidate(hwnd);
    return was_disabled;
}

HWND WINAPI GetActiveWindow(void) { return Get(g_active) ? g_active : nullptr; }

HWND WINAPI SetActiveWindow(HWND hwnd)
{
    HWND old = GetActiveWindow();
    if (hwnd) {
        // Activation belongs to top-level windows, so a child stands for the window it lies in.
        hwnd = Root(hwnd);
        if (!hwnd) return nullptr;
    }
    if (hwnd == old) return old;
    // The old window hears of it while it is still the active one; the new one gets its message
    // after g_active has changed, so GetActiveWindow in its handler returns the new window.
    if (old) SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, (LPARAM)hwnd);
    g_active = hwnd;
    if (hwnd) SendMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE, (LPARAM)old);
    return old;
}

HWND WINAPI GetForegroundWindow(void) { return GetActiveWindow(); }
BOOL WINAPI SetForegroundWindow(HWND hwnd)
{
    if (!Get(hwnd)) return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

BOOL WINAPI BringWindowToTop(HWND hwnd)
{
    Window *w = Get(hwnd);
    if (!w) return FALSE;
    // Children keep their place among their siblings; the order is kept up for top-level windows
    // alone.
    if (!w->Child()) {
        RemoveFromList(g_toplevel, hwnd);
        g_toplevel.push_back(hwnd);
    }
    return TRUE;
}

HWND WINAPI GetFocus(void) { return Get(g_focus) ? g_focus : nullptr; }

HWND WINAPI SetFocus(HWND hwnd)
{
    HWND old = GetFocus();
    if (hwnd && !Get(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (hwnd == old) return old;
    if (hwnd) {
        HWND root = Root(hwnd);
        // A control can have the focus in the active window only, so its top-level window is
        // activated first. The default handling of WM_ACTIVATE sets the focus as well, which is
        // why the next line checks whether the work is already done.
        if (root != GetActiveWindow()) SetActiveWindow(root);
        if (GetFocus() == hwnd) return old;
    }
    if (old) SendMessageA(old, WM_KILLFOCUS, (WPARAM)hwnd, 0);
    // The window losing the focus may have destroyed the new one in its handler, so the target is
    // looked up again.
    g_focus = hwnd && Get(hwnd) ? hwnd : nullptr;
    if (g_focus) SendMessageA(g_focus, WM_SETFOCUS, (WPARAM)old, 0);
    return old;
}

HWND WINAPI GetCapture(void) { return Get(g_capture) ? g_capture : nullptr; }
HWND WINAPI SetCapture(HWND hwnd)
{
    HWND old = GetCapture();
    // Stored without a check; GetCapture returns null later if the handle has no window.
    g_capture = hwnd;
    return old;
}
BOOL WINAPI ReleaseCapture(void)
{
    g_capture = nullptr;
    return TRUE;
}

HWND WINAPI GetDesktopWindow(void)
{
    EnsureClasses();
    // Made at the first request. It is in g_windows but not in g_toplevel, so enumeration,
    // painting and the search for the next active window pass over it.
    if (!Get(g_desktop)) {
        auto w = std::make_shared<Window>();
        w->hwnd = (HWND)g_next_handle;
        g_next_handle += 0x10;
        w->cls = FindClass("#32769");
        w->proc = DefWindowProcA;
        w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        auto &d = compat::gdi::Display();
        w->rect = RECT{0, 0, d.width, d.height};
        w->thread = ThisThread();
        g_desktop = w->hwnd;
        g_windows[g_desktop] = w;
    }
    return g_desktop;
}

HWND WINAPI GetParent(HWND hwnd)
{
    Window *w = Get(hwnd);
    if (!w) return nullptr;
    // A child has a parent. A popup reports its owner in the same place, and an overlapped window
    // gives null even if it has an owner.
    if (w->Child()) return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Moves a window between the lists of children and top-level windows and sets the style to match,
// so Child() and the lists agree. The rectangle keeps its numbers, which from then on count from
// the new parent's client area.
HWND WINAPI SetParent(HWND hwnd, HWND parent)
{
    Window *w = Get(hwnd);
    if (!w || (parent && !Get(parent))) return nullptr;
    // A window that had no parent reports the desktop, so null is left to mean failure.
    HWND old = w->Child() ? w->parent : GetDesktopWindow();
    if (w->Child()) {
        if (Window *p = Get(w->parent)) RemoveFromList(p->children, hwnd);
    } else {
        RemoveFromList(g_toplevel, hwnd);
    }
    if (parent && parent != GetDesktopWindow()) {
        w->style = (w->style & ~WS_POPUP) | WS_CHILD;
        w->parent = parent;
        Get(parent)->children.push_back(hwnd);
    } else {
        w->style &= ~WS_CHILD;
        w->parent = nullptr;
        g_toplevel.push_back(hwnd);
    }
    return old;
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd)
{
    Window *w = Get(hwnd);
    if (!w) return nullptr;
    // Owner and first child do not depend on the siblings and are answered before the list of
    // siblings is looked up.
    if (cmd == GW_OWNER) return w->Child() ? nullptr : w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    // Siblings are the parent's children or, for a top-level window, g_toplevel. The desktop is in
    // neither, so it has no next or previous window.
    const std::vector<HWND> &list = w->Child() ? Get(w->parent)->children : g_toplevel;
    auto it = std::find(list.begin(), list.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return list.empty() ? nullptr : list.front();
    case GW_HWNDLAST: return list.empty() ? nullptr : list.back();
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == list.end() || it == list.begin()) ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags)
{
    Window *w = Get(hwnd);
    if (!w) return nullptr;
    if (flags == GA_PARENT) return w->Child() ? w->parent : GetDesktopWindow();
    HWND root = Root(hwnd);
    if (flags == GA_ROOTOWNER) {
        // Climbs the owner links as far as they lead to windows that exist: a dialog opened from
        // another dialog ends at the main window.
        while (Window *r = Get(root)) {
            if (!r->owner || !Get(r->owner)) break;
            root = r->owner;
        }
    }
    return root;
}

HWND WINAPI GetTopWindow(HWND hwnd)
{
    // The back of g_toplevel is the top of the stack.
    if (!hwnd) return g_toplevel.empty() ? nullptr : g_toplevel.back();
    return GetWindow(hwnd, GW_CHILD);
}

HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR cls, LPCSTR title)
{
    std::vector<HWND> list;
    if (parent && parent != GetDesktopWindow()) {
        Window *p = Get(parent);
        if (!p) return nullptr;
        list = p->children;
    } else {
        list = g_toplevel;
    }
    // With after given, windows up to and including it are skipped, so passing the last result
    // goes on to the next match. If after is not in the list nothing is found.
    bool started = after == nullptr;
    for (HWND h : list) {
        if (!started) {
            started = h == after;
            continue;
        }
        Window *w = Get(h);
        if (!w) continue;
        if (cls) {
            if (IS_INTRESOURCE(cls) ? w->cls->atom != ATOM((uintptr_t)cls) : !EqualNoCase(w->cls->name, cls)) continue;
        }
        // Compares the stored text exactly, case included, and sends no WM_GETTEXT; a null title
        // fits whatever window.
        if (title && w->text != title) continue;
        return h;
    }
    return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR cls, LPCSTR title) { return FindWindowExA(nullptr, nullptr, cls, title); }

BOOL WINAPI EnumWindows(WNDENUMPROC fn, LPARAM lp)
{
    if (!fn) return FALSE;
    // Goes through a copy because the callback may create or destroy windows; the Get test leaves
    // out those that are gone by the time their turn comes.
    for (HWND h : std::vector<HWND>(g_toplevel))
        if (Get(h) && !fn(h, lp)) break;
    return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lp)
{
    if (!fn) return FALSE;
    for (HWND h : Descendants(parent))
        if (Get(h) && !fn(h, lp)) break;
    return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD thread, WNDENUMPROC fn, LPARAM lp)
{
    if (!fn) return FALSE;
    bool any = false;
    for (HWND h : std::vector<HWND>(g_toplevel)) {
        Window *w = Get(h);
        if (!w || w->thread != thread) continue;
        any = true;
        if (!fn(h, lp)) break;
    }
    // True when the thread has at least one top-level window, even if the callback stopped the
    // walk early.
    return any;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid)
{
    Window *w = Get(hwnd);
    if (!w) return 0;
    if (pid) *pid = DWORD(getpid());
    return w->thread;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // Emptied first, so a caller that ignores the result reads an empty text after a failure and
    // no leftovers.
    buffer[0] = 0;
    if (!Get(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Asked by message and not read from w->text, so a procedure can supply a text of its own.
    return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), (LPARAM)buffer));
}

int WINAPI GetWindowTextLengthA(HWND hwnd) { return Get(hwnd) ? int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0; }

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (!Get(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageA(hwnd, WM_SETTEXT, 0, (LPARAM)text) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------------------
// Window data.

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index)
{
    Window *w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The predefined indexes are negative and answered first. From 0 up an index means dialog data
    // or the class's extra bytes.
    switch (index) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)w->inst;
    case GWLP_HWNDPARENT: return (LONG_PTR)(w->Child() ? w->parent : w->owner);
    case GWLP_ID: return w->Child() ? w->id : (LONG_PTR)w->menu;
    // Taken through LONG so the top bit is extended: a WS_POPUP style comes back negative, as a
    // 32-bit signed value does.
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exstyle));
    case GWLP_USERDATA: return w->userdata;
    default: break;
    }
    // For a dialog the first indexes are its result, procedure and user value, so they are
    // answered before the extra bytes at the same offsets.
    if (w->dlg && index >= 0 && index <= DWLP_USER) {
        if (index == DWLP_MSGRESULT) return w->dlg->msgresult;
        if (index == DWLP_DLGPROC) return (LONG_PTR)w->dlg->proc;
        if (index == DWLP_USER) return w->dlg->user;
    }
    // A full pointer-sized slot is preferred. With 12 extra bytes and an eight-byte LONG_PTR,
    // index 8 fails here (8 + 8 > 12) and is read as a four-byte LONG below. memcpy is used
    // because an index need not be aligned.
    if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    if (index >= 0 && size_t(index) + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    SetLastError(1413); // ERROR_INVALID_INDEX
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Window *w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = (LONG_PTR)w->proc;
        // A null procedure is ignored, so a window is not left without one; the old value is
        // returned as usual.
        if (value) w->proc = (WNDPROC)value;
        return old;
    case GWLP_HINSTANCE: old = (LONG_PTR)w->inst, w->inst = (HINSTANCE)value; return old;
    case GWLP_HWNDPARENT:
        // A child's parent is not changed this way, as the lists of children would no longer
        // agree; SetParent moves it properly.
        if (w->Child()) return (LONG_PTR)w->parent;
        old = (LONG_PTR)w->owner, w->owner = (HWND)value;
        return old;
    case GWLP_ID:
        if (w->Child()) old = w->id, w->id = value;
        else old = (LONG_PTR)w->menu, w->menu = (HMENU)value;
        return old;
    case GWL_STYLE: {
        old = LONG_PTR(LONG(w->style));
        DWORD s = DWORD(value);
        // Stored before the message, so a handler that reads the style sees the new value. The
        // message carries no structure with the old and new styles.
        w->style = s;
        SendMessageA(hwnd, WM_STYLECHANGED, GWL_STYLE, 0);
        Invalidate(hwnd);
        return old;
    }
    case GWL_EXSTYLE:
        old = LONG_PTR(LONG(w->exstyle));
        w->exstyle = DWORD(value);
        SendMessageA(hwnd, WM_STYLECHANGED, GWL_EXSTYLE, 0);
        return old;
    case GWLP_USERDATA: old = w->userdata, w->userdata = value; return old;
    default: break;
    }
    // The same order and bounds as in GetWindowLongPtrA; the two have to change together, or a
    // value would be read from a place it was not written to.
    if (w->dlg && index >= 0 && index <= DWLP_USER) {
        if (index == DWLP_MSGRESULT) old = w->dlg->msgresult, w->dlg->msgresult = value;
        else if (index == DWLP_DLGPROC) old = (LONG_PTR)w->dlg->proc, w->dlg->proc = (DLGPROC)value;
        else if (index == DWLP_USER) old = w->dlg->user, w->dlg->user = value;
        return old;
    }
    if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        memcpy(&old, w->extra.data() + index, sizeof old);
        memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    if (index >= 0 && size_t(index) + sizeof(LONG) <= w->extra.size()) {
        LONG o, v = LONG(value);
        // The old value is read before the new one overwrites the same four bytes.
        memcpy(&o, w->extra.data() + index, sizeof o);
        memcpy(w->extra.data() + index, &v, sizeof v);
        return o;
    }
    SetLastError(1413);
    return 0;
}

// Cuts the value to 32 bits, so pointers have to be read through the pointer-sized form.
LONG WINAPI GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value)
{
    // A 32-bit value cannot hold a procedure address here; such callers use SetWindowLongPtrA.
    if (index == GWLP_WNDPROC || (Get(hwnd) && Get(hwnd)->dlg && index == DWLP_DLGPROC)) {
        SetLastError(1413);
        return 0;
    }
    return LONG(SetWindowLongPtrA(hwnd, index, LONG_PTR(value)));
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index)
{
    Window *w = Get(hwnd);
    if (!w) return 0;
    switch (index) {
    case GCLP_HBRBACKGROUND: return (ULONG_PTR)w->cls->wc.hbrBackground;
    case GCLP_HICON: return (ULONG_PTR)w->cls->wc.hIcon;
    case GCLP_HCURSOR: return (ULONG_PTR)w->cls->wc.hCursor;
    // The style is a number and not a handle, so it needs no cast; an unknown index sets the last
    // error and gives 0.
    case GCL_STYLE: return w->cls->wc.style;
    case GCLP_WNDPROC: return (ULONG_PTR)w->cls->wc.lpfnWndProc;
    default: SetLastError(1413); return 0;
    }
}

DWORD WINAPI GetClassLongA(HWND hwnd, int index) { return DWORD(GetClassLongPtrA(hwnd, index)); }

ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Window *w = Get(hwnd);
    if (!w) return 0;
    // The old value is fetched by the reading function, which also sets the last error for an
    // unknown index.
    ULONG_PTR old = GetClassLongPtrA(hwnd, index);
    switch (index) {
    // The class is shared, so its brush changes for the windows that already exist too. Windows
    // keep their own copy of the procedure and the icons, so those changes reach new windows.
    case GCLP_HBRBACKGROUND: w->cls->wc.hbrBackground = (HBRUSH)value; break;
    case GCLP_HICON: w->cls->wc.hIcon = (HICON)value; break;
    case GCLP_HCURSOR: w->cls->wc.hCursor = (HCURSOR)value; break;
    case GCL_STYLE: w->cls->wc.style = UINT(value); break;
    case GCLP_WNDPROC: w->cls->wc.lpfnWndProc = (WNDPROC)value; break;
    default: return 0;
    }
    return old;
}

// Gives number and text names one form: a name passed as the number 5 is stored as "#5" and so
// also matches that text.
static std::string PropName(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? "#" + std::to_string((uintptr_t)name) : std::string(name ? name : "");
}

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data)
{
    Window *w = Get(hwnd);
    if (!w || !name) return FALSE;
    std::string key = PropName(name);
    // Setting a name again replaces its value, so a name occurs once in the list and lookups can
    // stop at the first match.
    for (auto &p : w->props)
        if (EqualNoCase(p.first, key)) {
            p.second = data;
            return TRUE;
        }
    w->props.emplace_back(key, data);
    return TRUE;
}

HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name)
{
    Window *w = Get(hwnd);
    if (!w || !name) return nullptr;
    std::string key = PropName(name);
    for (auto &p : w->props)
        if (EqualNoCase(p.first, key)) return p.second;
    return nullptr;
}

HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name)
{
    Window *w = Get(hwnd);
    if (!w || !name) return nullptr;
    std::string key = PropName(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (EqualNoCase(it->first, key)) {
            // The stored handle goes back to the caller and is not freed here; the list does not
            // own what it points to.
            HANDLE h = it->second;
            w->props.erase(it);
            return h;
        }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Geometry.

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    Window *w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The procedure gets a full picture: where a flag says no move or no size, the present values
    // are filled in instead of the ignored arguments.
    WINDOWPOS pos{hwnd, after, x, y, cx, cy, flags};
    if (flags & SWP_NOMOVE) pos.x = w->rect.left, pos.y = w->rect.top;
    if (flags & SWP_NOSIZE) pos.cx = w->rect.right - w->rect.left, pos.cy = w->rect.bottom - w->rect.top;
    // The handler may change pos, and the values it leaves are the ones used. DefWindowProcA
    // applies the size limits of resizable windows here.
    if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&pos);
    if (!(w = Get(hwnd))) return FALSE;
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    // Compared before w->rect is overwritten and after the handler had its say, so a request that
    // ends at the old place counts as no change.
    bool moved = pos.x != w->rect.left || pos.y != w->rect.top;
    bool sized = pos.cx != w->rect.right - w->rect.left || pos.cy != w->rect.bottom - w->rect.top;
    w->rect = RECT{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    // The pixel buffer follows the client size at once, so painting in later handlers finds a
    // buffer that fits.
    w->surface.Resize(ClientWidth(*w), ClientHeight(*w));
    if (!(flags & SWP_NOZORDER)) {
        // The topmost state is kept as a style bit. HWND_TOP and HWND_TOPMOST raise a top-level
        // window; a different window given as after leaves the order as it is.
        if (after == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
        else if (after == HWND_NOTOPMOST) w->exstyle &= ~WS_EX_TOPMOST;
        if (!w->Child() && (after == HWND_TOP || after == HWND_TOPMOST)) BringWindowToTop(hwnd);
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    // Showing or hiding ran handlers that may have destroyed the window; the move itself did
    // succeed, hence TRUE.
    if (!(w = Get(hwnd))) return TRUE;
    // The flags tell the receiver what really happened. DefWindowProcA reads them to decide
    // whether WM_MOVE and WM_SIZE are sent.
    if (!moved) pos.flags |= SWP_NOMOVE;
    if (!sized) pos.flags |= SWP_NOSIZE;
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&pos);
    if ((sized || moved) && !(flags & SWP_NOREDRAW)) Invalidate(hwnd);
    return TRUE;
}

// The stacking order and activation stay as they are; without repaint the window is moved but not
// marked for painting.
BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect)
{
    Window *w = Get(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT o{0, 0};
    // A child's rectangle is stored relative to its parent's client area, a top-level one in
    // screen coordinates, so only the child needs the offset.
    if (w->Child()) o = ClientOrigin(w->parent);
    *rect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect)
{
    Window *w = Get(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, ClientWidth(*w), ClientHeight(*w)};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT p)
{
    if (!Get(hwnd) || !p) return FALSE;
    POINT o = ClientOrigin(hwnd);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT p)
{
    if (!Get(hwnd) || !p) return FALSE;
    POINT o = ClientOrigin(hwnd);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

// Adds the difference between the two client origins to each point. Null and the desktop stand for
// the screen with origin (0, 0): from a window whose client area starts at (111, 145) to the
// screen, the point (1, 2) becomes (112, 147).
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    POINT a = from && from != GetDesktopWindow() ? ClientOrigin(from) : POINT{0, 0};
    POINT b = to && to != GetDesktopWindow() ? ClientOrigin(to) : POINT{0, 0};
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; i++) points[i].x += dx, points[i].y += dy;
    return MAKELONG(WORD(dx), WORD(dy));
}

// The reverse of the client size calculation: a client area of 200 by 100 with WS_CAPTION becomes
// (-1, -25, 201, 101). A menu adds 20 at the top, which NonClient knows nothing of.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exstyle)
{
    if (!rect) return FALSE;
    RECT nc = NonClient(style, exstyle);
    rect->left -= nc.left;
    rect->top -= nc.top + (menu ? 20 : 0);
    rect->right += nc.right;
    rect->bottom += nc.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL WINAPI GetCursorPos(LPPOINT p)
{
    if (!p) return FALSE;
    *p = POINT{0, 0};
    return TRUE;
}

HWND WINAPI WindowFromPoint(POINT pt)
{
    // Searches from the top of the stack down and returns top-level windows, not the control under
    // the point. The right and bottom edges belong to the next pixel outside.
    for (auto it = g_toplevel.rbegin(); it != g_toplevel.rend(); ++it) {
        Window *w = Get(*it);
        if (w && w->Visible() && pt.x >= w->rect.left && pt.x < w->rect.right && pt.y >= w->rect.top &&
            pt.y < w->rect.bottom)
            return *it;
    }
    return nullptr;
}

BOOL WINAPI SetRect(LPRECT r, int l, int t, int rr, int b)
{
    if (!r) return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}
BOOL WINAPI SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL WINAPI CopyRect(LPRECT d, const RECT *s)
{
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}
BOOL WINAPI InflateRect(LPRECT r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left -= dx, r->top -= dy, r->right += dx, r->bottom += dy;
    return TRUE;
}
BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left += dx, r->top += dy, r->right += dx, r->bottom += dy;
    return TRUE;
}
// A null pointer counts as empty, as does a rectangle whose edges have crossed.
BOOL WINAPI IsRectEmpty(const RECT *r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL WINAPI PtInRect(const RECT *r, POINT p)
{
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL WINAPI IntersectRect(LPRECT d, const RECT *a, const RECT *b)
{
    if (!d || !a || !b) return FALSE;
    // Worked out in a local, so d may be the same rectangle as a or b.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *d = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *d = r;
    return TRUE;
}
BOOL WINAPI UnionRect(LPRECT d, const RECT *a, const RECT *b)
{
    if (!d || !a || !b) return FALSE;
    // An empty rectangle adds nothing, so the result is the other one. If both are empty, b is
    // copied and FALSE is returned.
    if (IsRectEmpty(a)) return CopyRect(d, b) && !IsRectEmpty(b);
    if (IsRectEmpty(b)) return CopyRect(d, a);
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
    return TRUE;
}
BOOL WINAPI EqualRect(const RECT *a, const RECT *b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---------------------------------------------------------------------------------------------------------
// Painting requests.

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase)
{
    if (!hwnd) {
        // Without a window the request goes to the top-level windows; their children are not
        // marked.
        for (HWND t : g_toplevel) InvalidateRect(t, rect, erase);
        return TRUE;
    }
    Window *w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT r = rect ? *rect : RECT{0, 0, ClientWidth(*w), ClientHeight(*w)};
    // Several requests before a paint grow into one rectangle around them all: (0,0,10,10) and
    // (20,20,30,30) give (0,0,30,30). The stored rectangle counts only while invalid is set;
    // otherwise it is a leftover and is replaced.
    if (w->invalid) UnionRect(&w->update, &w->update, &r);
    else w->update = r;
    w->invalid = true;
    w->erase = w->erase || erase;
    return TRUE;
}

// The rectangle is not looked at: the whole window counts as painted.
BOOL WINAPI ValidateRect(HWND hwnd, const RECT *)
{
    Window *w = Get(hwnd);
    if (!w) return FALSE;
    w->invalid = false;
    w->erase = false;
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT *rect, HRGN, UINT flags)
{
    if (hwnd && !Get(hwnd)) return FALSE;
    // The window comes first and its descendants after it, so with RDW_UPDATENOW the parent is
    // painted before the controls on it.
    std::vector<HWND> targets{hwnd};
    if (flags & RDW_ALLCHILDREN)
        for (HWND d : Descendants(hwnd)) targets.push_back(d);
    for (HWND h : targets) {
        if (flags & RDW_INVALIDATE) InvalidateRect(h, rect, (flags & RDW_ERASE) != 0);
        if (flags & RDW_VALIDATE) ValidateRect(h, rect);
    }
    // Runs in a second pass, after the whole set has been marked, since painting one window may
    // look at another.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (HWND h : targets) UpdateWindow(h);
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL)
{
    Window *w = Get(hwnd);
    if (!w) return FALSE;
    // The stored rectangle has no meaning for a window that is not invalid, so an empty one is
    // reported.
    if (rect) *rect = w->invalid ? w->update : RECT{0, 0, 0, 0};
    return w->invalid;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    Window *w = Get(hwnd);
    if (!w || !ps) return nullptr;
    memset(ps, 0, sizeof *ps);
    HDC hdc = OpenWindowDC(hwnd);
    ps->hdc = hdc;
    // Read before the flag is cleared below. A procedure called without a pending request gets the
    // whole client area to paint.
    ps->rcPaint = w->invalid ? w->update : RECT{0, 0, ClientWidth(*w), ClientHeight(*w)};
    bool erase = w->erase;
    // Cleared before WM_ERASEBKGND is sent, so an invalidation made in that handler is kept for
    // the next paint and not lost.
    w->invalid = false;
    w->erase = false;
    // fErase is TRUE when the handler returned 0, which tells the painter that the background is
    // still its own job.
    if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, (WPARAM)hdc, 0) ? FALSE : TRUE;
    return hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT *ps)
{
    if (ps && ps->hdc) CloseWindowDC(ps->hdc);
    return TRUE;
}

HDC WINAPI GetDC(HWND hwnd)
{
    if (hwnd && !Get(hwnd)) return nullptr;
    return OpenWindowDC(hwnd);
}

// The frame has no pixels of its own, as the surface covers the client area, so both calls give
// the same kind of context.
HDC WINAPI GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int WINAPI ReleaseDC(HWND, HDC hdc)
{
    if (!hdc) return 0;
    CloseWindowDC(hdc);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// System colours and metrics.

DWORD WINAPI GetSysColor(int index)
{
    // A fixed table, so drawing comes out the same on whatever machine it runs. An index without
    // an entry gives 0, which is also the value of black.
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_CAPTIONTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_ACTIVEBORDER: return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER: return RGB(244, 247, 252);
    case COLOR_APPWORKSPACE: return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    case COLOR_GRADIENTACTIVECAPTION: return RGB(185, 209, 234);
    case COLOR_GRADIENTINACTIVECAPTION: return RGB(215, 228, 242);
    case COLOR_MENUHILIGHT: return RGB(51, 153, 255);
    case COLOR_MENUBAR: return RGB(240, 240, 240);
    default: return 0;
    }
}

int WINAPI GetSystemMetrics(int index)
{
    // The screen size comes from the display settings, the rest is fixed. NonClient and
    // AdjustWindowRectEx use numbers of their own, so a change to a frame or menu size here has to
    // be made there as well.
    auto &d = compat::gdi::Display();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return d.width;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: return d.height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 1;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_CXSIZE:
    case SM_CYSIZE: return 22;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXMINTRACK: return 136;
    case SM_CYMINTRACK: return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, PVOID param, UINT)
{
    // The work area is the screen less 40 pixels at the bottom: a height of 1080 leaves 1040.
    // Other requests fail, so callers have to bring their own defaults.
    if (action == SPI_GETWORKAREA && param) {
        auto &d = compat::gdi::Display();
        *(RECT *)param = RECT{0, 0, d.width, d.height - 40};
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// ---------------------------------------------------------------------------------------------------------
// Messages.

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (hwnd == HWND_BROADCAST) {
        // Uses a copy of the list and tests each handle, because a handler may destroy windows
        // that have not had their turn yet.
        for (HWND t : std::vector<HWND>(g_toplevel))
            if (Get(t)) SendMessageA(t, msg, wp, lp);
        return 0;
    }
    // Holding a shared pointer keeps the Window object alive while its procedure runs, even when
    // that procedure destroys the window; code further down the stack may still use it.
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The procedure is called straight away in the calling thread, without the queue. Replacing it
    // while it runs takes effect with the next message.
    WNDPROC proc = w->proc;
    return proc ? proc(hwnd, msg, wp, lp) : 0;
}

// The timeout and its flags are not used: the call returns when the procedure does, and 1 means
// that it was delivered.
LRESULT WINAPI SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT, PDWORD_PTR result)
{
    if (hwnd != HWND_BROADCAST && !Get(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT r = SendMessageA(hwnd, msg, wp, lp);
    if (result) *result = DWORD_PTR(r);
    return 1;
}

BOOL WINAPI SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (hwnd != HWND_BROADCAST && !Get(hwnd)) return FALSE;
    // Delivered at once like SendMessageA, with the result dropped.
    SendMessageA(hwnd, msg, wp, lp);
    return TRUE;
}

// The one place that adds to the queue. The message is built before the lock is taken, which keeps
// the locked part short.
static void Enqueue(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = GetTickCount();
    std::lock_guard<std::mutex> lock(g_queue_mutex);
    g_queue.push_back(m);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (hwnd == HWND_BROADCAST) {
        // One entry for each top-level window present at this moment; windows created later do not
        // get the message.
        for (HWND t : g_toplevel) Enqueue(t, msg, wp, lp);
        return TRUE;
    }
    // A null window is allowed and makes a message without a receiver, which DispatchMessageA
    // drops; the loop has to handle it itself.
    if (hwnd && !Get(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Enqueue(hwnd, msg, wp, lp);
    return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD, UINT msg, WPARAM wp, LPARAM lp)
{
    // There is one queue, so the thread number makes no difference.
    Enqueue(nullptr, msg, wp, lp);
    return TRUE;
}

// Does not end anything by itself: the loop gets WM_QUIT once no fitting message is left in the
// queue. A second call before that replaces the code.
void WINAPI PostQuitMessage(int code)
{
    g_quit = true;
    g_quit_code = code;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove)
{
    if (!msg) return FALSE;
    // Does not wait. A flag without PM_REMOVE leaves a queued message and the quit flag where they
    // are.
    return TakeAny(msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Returns -1 for a bad argument, which a loop testing for non-zero takes as true, so callers
// should compare with care. 0 means WM_QUIT, and other messages give TRUE.
BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi)
{
    if (!msg || (hwnd && hwnd != (HWND)-1 && !Get(hwnd))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    for (;;) {
        // Waits and tries again until something fits the filter; messages that do not fit stay in
        // the queue.
        if (TakeAny(msg, hwnd, lo, hi, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitForUser(nullptr);
    }
}

BOOL WINAPI WaitMessage(void)
{
    MSG m;
    // Looks without removing, so the message that ends the wait is still there for the next
    // GetMessageA.
    if (!TakeAny(&m, nullptr, 0, 0, false)) WaitForUser(nullptr);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG *msg)
{
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    WPARAM vk = msg->wParam;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE ||
        vk == VK_BACK || vk == VK_TAB) {
        // Letters come out in lower case, as GetKeyState reports no shift key: 'A' (0x41) becomes
        // 'a' (0x61). For the other keys in the test the key code equals the character code.
        WPARAM ch = (vk >= 'A' && vk <= 'Z') ? vk + ('a' - 'A') : vk;
        // The character goes to the end of the queue, so it arrives after messages that were
        // already waiting.
        Enqueue(msg->hwnd, WM_CHAR, ch, msg->lParam);
        return TRUE;
    }
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG *msg)
{
    if (!msg || !msg->hwnd) return 0;
    // A timer with its own callback skips the window procedure; lParam holds the callback's
    // address.
    if (msg->message == WM_TIMER && msg->lParam) {
        ((TIMERPROC)msg->lParam)(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), GetTickCount());
        return 0;
    }
    // The shared pointer keeps w valid for the check after the call, and Get then tells whether
    // the window itself still exists.
    auto w = Find(msg->hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT r = w->proc ? w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
    // A procedure that does not validate its window would get WM_PAINT for ever.
    if (msg->message == WM_PAINT && Get(msg->hwnd)) w->invalid = false;
    return r;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return proc ? proc(hwnd, msg, wp, lp) : 0;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The same name, without regard to case, gives the same number for the whole run, which is
    // what lets separate parts of a program agree on a message.
    for (size_t i = 0; i < g_registered_messages.size(); i++)
        if (EqualNoCase(g_registered_messages[i], name)) return UINT(0xC000 + i);
    // Keeps the numbers within 16 bits: with 0x3FFF names the last one is 0xC000 + 0x3FFE =
    // 0xFFFE.
    if (g_registered_messages.size() >= 0x3FFF) return 0;
    g_registered_messages.push_back(name);
    return UINT(0xC000 + g_registered_messages.size() - 1);
}

BOOL WINAPI InSendMessage(void) { return FALSE; }
// Tells the time of the message TakeAny handed out last; messages sent directly do not change it.
DWORD WINAPI GetMessageTime(void) { return g_message_time; }
DWORD WINAPI GetMessagePos(void) { return 0; }

// There is no keyboard state to ask, so keys count as up. TranslateMessage makes lower-case
// letters to match.
SHORT WINAPI GetKeyState(int) { return 0; }
SHORT WINAPI GetAsyncKeyState(int) { return 0; }

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT event)
{
    if (!event || event->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // There is no pointer: the mouse never enters nor leaves a window.
    return Get(event->hwndTrack) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------------------
// The default window procedure.

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: {
        auto *cs = (CREATESTRUCTA *)lp;
        // A name passed as a number is a resource identifier and not a text, so reading it as a
        // string would be wrong.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        w->text = lp ? (const char *)lp : "";
        // A child shows its text in its client area and must be painted again; a caption is not
        // part of the surface.
        if (w->Child()) Invalidate(hwnd);
        return TRUE;
    case WM_GETTEXT: {
        if (!lp || wp == 0) return 0;
        // wParam counts the terminating zero: with 4 and the text "Hello" three characters are
        // copied and 3 is returned. The check above keeps wp - 1 from wrapping around.
        size_t n = std::min(w->text.size(), size_t(wp) - 1);
        memcpy((char *)lp, w->text.data(), n);
        ((char *)lp)[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system's own use, so they are
        // masked off before the comparison.
        if ((wp & 0xFFF0) == 0xF060) SendMessageA(hwnd, WM_CLOSE, 0, 0); // SC_CLOSE
        return 0;
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls->wc.hbrBackground;
        // Without a class brush 0 is returned, and BeginPaint passes that on as fErase, leaving
        // the background to the painter.
        if (!brush) return 0;
        RECT r{0, 0, ClientWidth(*w), ClientHeight(*w)};
        FillRect((HDC)wp, &r, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Does no drawing of its own, but BeginPaint erases the background if asked and clears the
        // request, so the window does not stay invalid.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFONT:
        w->font = (HFONT)wp;
        if (LOWORD(lp)) Invalidate(hwnd);
        return 0;
    case WM_GETFONT: return (LRESULT)w->font;
    case WM_SETICON: {
        // wParam picks the big icon when it is not zero and the small one otherwise; the icon used
        // before goes back to the caller, who decides about freeing it.
        HICON old = wp ? w->icon_big : w->icon_small;
        if (wp) w->icon_big = (HICON)lp;
        else w->icon_small = (HICON)lp;
        return (LRESULT)old;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
        // The colours are set in the context the control is about to draw with, and the brush
        // returned fills its background to match.
        SetTextColor((HDC)wp, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor((HDC)wp, GetSysColor(COLOR_BTNFACE));
        return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetTextColor((HDC)wp, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor((HDC)wp, GetSysColor(COLOR_WINDOW));
        return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
    case WM_WINDOWPOSCHANGING: {
        auto *pos = (WINDOWPOS *)lp;
        // Limits apply to windows with a sizing frame whose size is really changing. The window
        // may adjust the defaults in WM_GETMINMAXINFO before they are used.
        if (pos && !(pos->flags & SWP_NOSIZE) && (w->style & WS_THICKFRAME)) {
            MINMAXINFO mm{};
            auto &d = compat::gdi::Display();
            mm.ptMaxSize = POINT{d.width, d.height};
            mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
            mm.ptMaxTrackSize = POINT{d.width + 8, d.height + 8};
            SendMessageA(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
            // A width of 100 is raised to the default minimum of 136. The inner max keeps the
            // upper limit from falling below the lower one, as std::clamp has no defined result
            // then.
            pos->cx = std::clamp<int>(pos->cx, mm.ptMinTrackSize.x, std::max(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x));
            pos->cy = std::clamp<int>(pos->cy, mm.ptMinTrackSize.y, std::max(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y));
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto *pos = (WINDOWPOS *)lp;
        if (!pos) return 0;
        // WM_MOVE and WM_SIZE come from here, so a procedure that handles WM_WINDOWPOSCHANGED and
        // does not pass it on gets neither. The position sent is that of the window's outer
        // corner.
        if (!(pos->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
        // The handler of WM_MOVE may have destroyed the window, so it is looked up again before
        // its size is read.
        if (!(pos->flags & SWP_NOSIZE) && (w = Get(hwnd)))
            SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(*w), ClientHeight(*w)));
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE && !w->Child()) {
            HWND f = GetFocus();
            // An activated window takes the focus itself, unless the focus is already somewhere
            // inside it; this keeps the choice made by an earlier SetFocus.
            if (!f || Root(f) != hwnd) SetFocus(hwnd);
        }
        return 0;
    case WM_MOUSEACTIVATE: return 1; // MA_ACTIVATE
    case WM_NCHITTEST: return 1;     // HTCLIENT
    case WM_GETDLGCODE: return 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Menus.

HMENU WINAPI CreateMenu(void)
{
    HMENU h = (HMENU)g_next_menu;
    g_next_menu += 0x10;
    // The index operator puts an empty list into the map, which is what makes the handle valid.
    g_menus[h];
    return h;
}

HMENU WINAPI CreatePopupMenu(void) { return CreateMenu(); }

// Takes the submenus along. Their handles are collected before the entry is erased, because the
// erase ends the list they stand in.
BOOL WINAPI DestroyMenu(HMENU menu)
{
    auto it = g_menus.find(menu);
    if (it == g_menus.end()) return FALSE;
    std::vector<HMENU> subs;
    for (auto &item : it->second)
        if (item.flags & MF_POPUP) subs.push_back((HMENU)item.id);
    g_menus.erase(it);
    for (HMENU s : subs) DestroyMenu(s);
    return TRUE;
}

static std::vector<MenuItem> *MenuItems(HMENU menu)
{
    auto it = g_menus.find(menu);
    return it == g_menus.end() ? nullptr : &it->second;
}

// Turns an item given by position or by command number into an index, or -1. Submenus are not
// searched, and an entry that opens one is not matched by number, since its id is a handle.
static int MenuPosition(HMENU menu, UINT item, UINT flags)
{
    auto *items = MenuItems(menu);
    if (!items) return -1;
    if (flags & MF_BYPOSITION) return item < items->size() ? int(item) : -1;
    for (size_t i = 0; i < items->size(); i++)
        if (!((*items)[i].flags & MF_POPUP) && (*items)[i].id == item) return int(i);
    return -1;
}

static MenuItem MakeMenuItem(UINT flags, UINT_PTR id, LPCSTR text)
{
    MenuItem m;
    // Strips the bits that say how a call is meant, so flags holds the item's state alone.
    m.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
    m.id = id;
    // For separators, bitmaps and owner-drawn items the text argument is no string, so it is not
    // read as one.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) m.text = text;
    return m;
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    auto *items = MenuItems(menu);
    if (!items) {
        SetLastError(1401); // ERROR_INVALID_MENU_HANDLE
        return FALSE;
    }
    items->push_back(MakeMenuItem(flags, id, text));
    return TRUE;
}

BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text)
{
    auto *items = MenuItems(menu);
    if (!items) {
        SetLastError(1401);
        return FALSE;
    }
    // A position past the end means the end, and a command number that is not found appends too:
    // with three items, position 9 inserts at index 3.
    int at = (flags & MF_BYPOSITION) ? (position >= items->size() ? int(items->size()) : int(position))
                                     : MenuPosition(menu, position, flags);
    if (at < 0) at = int(items->size());
    items->insert(items->begin() + at, MakeMenuItem(flags, id, text));
    return TRUE;
}

// Takes the entry out but leaves its submenu alive, so the program can use it again; DeleteMenu
// destroys it as well.
BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    int at = MenuPosition(menu, position, flags);
    if (at < 0) return FALSE;
    auto *items = MenuItems(menu);
    items->erase(items->begin() + at);
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    int at = MenuPosition(menu, position, flags);
    if (at < 0) return FALSE;
    auto *items = MenuItems(menu);
    // Copied before the erase, since the flags and the handle are needed afterwards.
    MenuItem item = (*items)[size_t(at)];
    items->erase(items->begin() + at);
    if (item.flags & MF_POPUP) DestroyMenu((HMENU)item.id);
    return TRUE;
}

int WINAPI GetMenuItemCount(HMENU menu)
{
    auto *items = MenuItems(menu);
    return items ? int(items->size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int pos)
{
    auto *items = MenuItems(menu);
    // An entry that opens a submenu has no command number, so it gives the same -1 as a bad
    // position.
    if (!items || pos < 0 || size_t(pos) >= items->size() || ((*items)[size_t(pos)].flags & MF_POPUP)) return UINT(-1);
    return UINT((*items)[size_t(pos)].id);
}

int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    int at = MenuPosition(menu, item, flags);
    if (at < 0) return 0;
    const std::string &text = (*MenuItems(menu))[size_t(at)].text;
    // Without a buffer the length is returned, not counting the terminating zero, so a caller can
    // make room first.
    if (!buffer || size <= 0) return int(text.size());
    size_t n = std::min(text.size(), size_t(size - 1));
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return int(n);
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags)
{
    int at = MenuPosition(menu, item, flags);
    if (at < 0) return UINT(-1);
    return (*MenuItems(menu))[size_t(at)].flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    // The same argument carries both the way of addressing the item and the new state:
    // MF_BYPOSITION is read here, MF_CHECKED below.
    int at = MenuPosition(menu, item, check);
    if (at < 0) return DWORD(-1);
    MenuItem &m = (*MenuItems(menu))[size_t(at)];
    DWORD old = m.flags & MF_CHECKED;
    // Replaces the check mark alone; the item's other flags stay. The result is the state before
    // the call.
    m.flags = (m.flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL WINAPI EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    int at = MenuPosition(menu, item, enable);
    if (at < 0) return -1;
    MenuItem &m = (*MenuItems(menu))[size_t(at)];
    BOOL old = BOOL(m.flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together, so enabling an item clears grey and disabled alike.
    m.flags = (m.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

HMENU WINAPI GetSubMenu(HMENU menu, int pos)
{
    auto *items = MenuItems(menu);
    // A command item is refused, because its id is a number and must not be passed on as a menu
    // handle.
    if (!items || pos < 0 || size_t(pos) >= items->size() || !((*items)[size_t(pos)].flags & MF_POPUP)) return nullptr;
    return (HMENU)(*items)[size_t(pos)].id;
}

HMENU WINAPI GetMenu(HWND hwnd)
{
    Window *w = Get(hwnd);
    // A child keeps its identifier where others have a menu, so it reports none.
    return w && !w->Child() ? w->menu : nullptr;
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu)
{
    Window *w = Get(hwnd);
    if (!w || w->Child()) return FALSE;
    // The menu used before is not destroyed and stays with the caller.
    w->menu = menu;
    return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hwnd) { return Get(hwnd) ? TRUE : FALSE; }

// ---------------------------------------------------------------------------------------------------------
// Message boxes and sounds go to the user driver.

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // As on Windows: a box cannot be owned by something that is no window, and nothing is shown.
    if (hWnd && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    compat::ui::MessageBoxRequest box;
    box.owner = hWnd;
    box.text = lpText ? lpText : "";
    // A null caption gets the title "Error"; an empty one stays empty.
    box.caption = lpCaption ? lpCaption : "Error";
    box.type = uType;
    // Brings the windows up to date before the driver takes over, since the program does not
    // return to its message loop until the box is answered.
    PaintPending();
    return compat::ui::CurrentDriver().MessageBox(box);
}

BOOL WINAPI MessageBeep(UINT uType)
{
    // Goes to the same driver as the boxes, which decides what a beep means; creating the driver
    // may be the first effect of this call.
    compat::ui::CurrentDriver().Beep(uType);
    return TRUE;
}
