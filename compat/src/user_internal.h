// Inside the layer's windowing: the window table, the built-in classes and what the sources share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "compat/gdi.h"
#include "compat/ui.h"

namespace compat::user {

// A window's memory bitmap: 0x00RRGGBB pixels, and the texts drawn into it.
struct Surface {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    std::vector<compat::gdi::TextRun> texts;
    void Resize(int nw, int nh);
};

enum class Builtin { None, Button, Static, Edit, ListBox, ComboBox, ListView, Progress, Tooltip, RichEdit,
                     ScrollBar, Header, Dialog, Desktop };

struct Class {
    std::string name;
    WNDCLASSEXA wc{};
    ATOM atom = 0;
    Builtin builtin = Builtin::None;
};

// The state a built-in control keeps in memory.
struct ControlState {
    virtual ~ControlState() = default;
};

struct DialogState {
    DLGPROC proc = nullptr;
    LRESULT msgresult = 0;
    LONG_PTR user = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    std::string name;
    int defid = IDOK;
    HWND saved_focus = nullptr;
    int point_size = 8;
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<Class> cls;
    WNDPROC proc = nullptr;
    HWND parent = nullptr; // child windows
    HWND owner = nullptr;  // top-level windows
    DWORD style = 0;
    DWORD exstyle = 0;
    LONG_PTR id = 0;
    HINSTANCE inst = nullptr;
    HMENU menu = nullptr;
    std::string text;
    RECT rect{}; // window rectangle: in the parent's client area, or on the screen for top-level windows
    LONG_PTR userdata = 0;
    std::vector<unsigned char> extra;
    std::vector<std::pair<std::string, HANDLE>> props;
    std::vector<HWND> children;
    std::unique_ptr<ControlState> state;
    std::unique_ptr<DialogState> dlg;
    bool destroying = false;
    bool invalid = false;
    bool erase = false;
    RECT update{};
    Surface surface;
    HFONT font = nullptr;
    HICON icon_big = nullptr, icon_small = nullptr;
    DWORD thread = 0;

    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool Child() const { return (style & WS_CHILD) != 0; }
};

// The window of a handle (kept alive while the caller holds it), or null.
std::shared_ptr<Window> Find(HWND hwnd);
Window *Get(HWND hwnd);
// Every top-level window, in creation order.
std::vector<HWND> TopLevelWindows();
// The top-level window that holds a window.
HWND Root(HWND hwnd);
// The frame widths around the client area of a window of this style.
RECT NonClient(DWORD style, DWORD exstyle);
// Size of the client area.
int ClientWidth(const Window &w);
int ClientHeight(const Window &w);
// The window and all its ancestors are enabled / visible.
bool ReallyEnabled(HWND hwnd);
bool ReallyVisible(HWND hwnd);
// Descendants in creation order, depth first.
std::vector<HWND> Descendants(HWND hwnd);
DWORD ThisThread();

// Notifications a control sends to its parent.
LRESULT NotifyCommand(HWND control, int code);
LRESULT NotifyParent(HWND control, NMHDR *header, UINT code);

// Marks a whole window for painting.
void Invalidate(HWND hwnd, bool erase = true);
// Paints every window that waits for it (no message loop needed).
void PaintPending();

// Built-in classes (controls.cpp, commctrl.cpp, dialog.cpp).
void RegisterBuiltinClasses();
void RegisterBuiltin(const char *name, WNDPROC proc, Builtin kind, HBRUSH background, UINT style);
std::unique_ptr<ControlState> MakeControlState(Builtin kind, const CREATESTRUCTA &cs);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RichEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogWindowProc(HWND, UINT, WPARAM, LPARAM);

// What the user drivers see of a control (controls.cpp, commctrl.cpp); false for a window that is no
// control a user acts on (decorations, tooltips, size grips).
bool DescribeControl(HWND control, compat::ui::ControlView *view);
// The tooltip text registered for a control, or "".
std::string TooltipFor(HWND control);
// The user types into an edit or a combo box's edit; false with a reason when the control refuses it.
bool UserTypes(HWND control, const std::string &text, std::string *why);
// The user picks an item of a list box, combo box or list view ("#N" or text; "+" adds); double clicks it.
bool UserChooses(HWND control, const std::string &item, std::string *why);
bool UserDoubleClicks(HWND control, std::string *why);
bool UserClicksHeader(HWND control, const std::string &column, std::string *why);
// The kind of a built-in window.
Builtin KindOf(HWND hwnd);

// The modal loop has nothing left to do: the user acts in the window (dialog.cpp).
void WaitForUser(HWND window);
// A progress bar moved: tells the user driver (dialog.cpp).
void ProgressMoved(HWND bar);
// The push button that Enter presses in a dialog, 0 when none.
int DefaultButtonId(HWND dialog);

// Drawing helpers for the controls' own painting (gdi.cpp).
void DrawTextRun(HDC hdc, int x, int y, const std::string &text);
int TextWidth(const std::string &text);
constexpr int kCharWidth = 7;
constexpr int kLineHeight = 15;
HDC OpenWindowDC(HWND hwnd);
void CloseWindowDC(HDC hdc);
void ForgetWindowDCs(HWND hwnd);
// The name an icon handle was loaded with.
std::string IconName(HICON icon);
// Composes a window with its children into one picture.
bool Compose(HWND hwnd, Surface *out);

// Text helpers.
std::string WithoutAmpersands(const std::string &text);
bool EqualNoCase(const std::string &a, const std::string &b);
std::string Lower(std::string text);

} // namespace compat::user
