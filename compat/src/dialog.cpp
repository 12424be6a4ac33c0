// Dialogs: modal and modeless dialogs built from the templates registered by name, the default dialog procedure, the
// dialog-item helpers, and the link to the user driver (what a waiting window shows, and the user's actions
// turned into the messages a real click or keystroke sends).
#include "user_internal.h"

#include <algorithm>
#include <cstring>

#include "compat/dialogs.h"

namespace compat::user {

namespace {

// The pointer stays owned by the window and lasts no longer than it does. Null means that the
// window is gone or was not built as a dialog, and callers treat both alike.
DialogState *DlgOf(HWND hwnd)
{
    Window *w = Get(hwnd);
    return w ? w->dlg.get() : nullptr;
}

// The type sits in the low style bits as a number, not as separate flags, so it is masked out and
// compared whole. Check boxes, radio buttons and group boxes share the built-in button class and
// are turned down here.
bool IsPushButton(HWND h)
{
    Window *w = Get(h);
    if (!w || w->cls->builtin != Builtin::Button) return false;
    DWORD t = w->style & BS_TYPEMASK;
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
}

// A control of a window by identifier: the first visible one among all descendants, else any.
HWND ControlById(HWND window, int id)
{
    HWND any = nullptr;
    for (HWND d : Descendants(window)) {
        Window *w = Get(d);
        if (!w || int(w->id) != id) continue;
        if (ReallyVisible(d)) return d;
        // A hidden match is kept as second choice, so that a caller can tell a hidden control from
        // one that does not exist.
        if (!any) any = d;
    }
    return any;
}

// Label search, used when an action names its control by text. Hidden controls are passed over,
// and the first match in descendant order wins. "Save" finds a control whose text is "&Save"; a
// control may also be named by its tooltip, which serves buttons without text.
HWND ControlByLabel(HWND window, const std::string &label)
{
    for (HWND d : Descendants(window)) {
        Window *w = Get(d);
        if (!w || !ReallyVisible(d)) continue;
        if (EqualNoCase(WithoutAmpersands(w->text), label) || EqualNoCase(w->text, label) ||
            (!TooltipFor(d).empty() && EqualNoCase(TooltipFor(d), label)))
            return d;
    }
    return nullptr;
}

// The window that waits for the user when a message loop has nothing to do: the active window if it can
// take input, else the last shown top-level window that can.
HWND WaitingWindow()
{
    auto usable = [](HWND h) {
        Window *w = Get(h);
        // Disabled windows are left out because DialogBoxParamA disables the owner of a modal
        // dialog: the owner must not be chosen while its dialog waits.
        return w && w->Visible() && !(w->style & WS_DISABLED) && w->cls->builtin != Builtin::Tooltip;
    };
    HWND active = GetActiveWindow();
    if (active && usable(active)) return active;
    auto tops = TopLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (usable(*it)) return *it;
    return nullptr;
}

} // namespace

// Tries three sources in order: the push button that has the focus, the first visible one styled
// as default, and last the identifier the dialog reports for DM_GETDEFID. Zero means that there is
// none, so callers test for it before they press.
int DefaultButtonId(HWND dialog)
{
    HWND focus = GetFocus();
    // The buttons' own visibility counts: a dialog asks this before it is shown.
    if (focus && IsChild(dialog, focus) && IsPushButton(focus) && Get(focus)->Visible()) return int(Get(focus)->id);
    for (HWND d : Descendants(dialog)) {
        Window *w = Get(d);
        if (w && IsPushButton(d) && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && w->Visible()) return int(w->id);
    }
    if (DlgOf(dialog)) {
        LRESULT r = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        // The high word tells a real answer from a plain zero. With defid 1, DefDlgProcA answers
        // MAKELRESULT(1, DC_HASDEFID), and the low word gives back 1.
        if (HIWORD(r) == DC_HASDEFID) return LOWORD(r);
    }
    return 0;
}

// Passes everything on to DefDlgProcA, which asks the dialog's own procedure first and then
// applies the default handling.
LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcA(hwnd, msg, wp, lp); }

// Returns after one action has been applied, so that the calling message loop can deal with what
// the action posted. A refused action goes back to the driver with the reason, and the driver is
// asked again. Pending painting is done before the first question.
void WaitForUser(HWND window)
{
    PaintPending();
    HWND w = window && Get(window) ? window : WaitingWindow();
    if (!w) compat::ui::Fail("the program waits for the user, but it shows no window that takes input");
    auto &driver = compat::ui::CurrentDriver();
    for (;;) {
        // Described afresh on each round, because even a refused action may have changed the
        // window before it failed.
        compat::ui::WindowView view = compat::ui::DescribeWindow(w);
        compat::ui::Action action = driver.NextAction(view);
        std::string why;
        if (compat::ui::ApplyAction(w, action, &why)) return;
        driver.Refused(view, action, why);
        // The window can disappear during a refused attempt; there is then nothing left to ask
        // about, and the message loop must take over.
        if (!Get(w)) return;
    }
}

void ProgressMoved(HWND bar)
{
    if (!ReallyVisible(bar)) return;
    HWND root = Root(bar);
    compat::ui::ControlView v;
    if (!DescribeControl(bar, &v)) return;
    v.enabled = ReallyEnabled(bar);
    compat::ui::CurrentDriver().Progress(compat::ui::DescribeWindow(root), v);
}

} // namespace compat::user

namespace compat::ui {

using namespace compat::user;

// Takes a snapshot for the driver: the window's own data, then each visible descendant that
// DescribeControl accepts. A window that is gone gives an empty view instead of an error.
WindowView DescribeWindow(HWND window)
{
    WindowView v;
    Window *w = Get(window);
    if (!w) return v;
    v.hwnd = window;
    v.caption = w->text;
    v.dialog = w->dlg != nullptr;
    // A dialog goes by its template's name, another window by its class name. ApplyAction compares
    // an action's target with this name or with the caption.
    v.name = w->dlg ? w->dlg->name : w->cls->name;
    v.default_id = DefaultButtonId(window);
    GetWindowRect(window, &v.rect);
    for (HWND d : Descendants(window)) {
        if (!ReallyVisible(d)) continue;
        ControlView c;
        if (!DescribeControl(d, &c)) continue;
        c.enabled = ReallyEnabled(d);
        GetWindowRect(d, &c.rect);
        // GetWindowRect gives screen coordinates. Mapping the rectangle as two points turns both
        // corners into client coordinates of the window: with the client origin at (100, 50), a
        // corner at (110, 70) becomes (10, 20).
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&c.rect), 2);
        // Zero stands for no default button, so a control whose identifier happens to be zero must
        // not be marked as default.
        c.is_default = c.kind == ControlKind::Button && c.id == v.default_id && v.default_id != 0;
        v.controls.push_back(std::move(c));
    }
    return v;
}

// Carries out one user action by sending the matching messages, and returns false with a reason in
// *why when a user could not do it. The messages are sent, not queued, so their handlers have run
// by the time this returns and may have destroyed the window or the control.
bool ApplyAction(HWND window, const Action &a, std::string *why)
{
    std::string reason;
    if (!why) why = &reason;
    Window *w = Get(window);
    if (!w) {
        *why = "the window is gone";
        return false;
    }
    WindowView view = DescribeWindow(window);
    // An action may name the dialog it is meant for. If another window is waiting, the action is
    // refused before it touches anything; an empty name fits every window.
    if (!a.dialog.empty() && !EqualNoCase(a.dialog, view.name) && !EqualNoCase(a.dialog, view.caption)) {
        *why = "the action is meant for \"" + a.dialog + "\"";
        return false;
    }
    // Finds the target by label if one is given, else by identifier, and sets a separate reason
    // for a missing, hidden or disabled control. Only the search by identifier can return a hidden
    // one.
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
    // Sends the command that a pressed button would send to its window. An identifier without a
    // control is sent all the same, with a null handle, since a procedure may handle a command
    // that has no button.
    auto press = [&](int id) -> bool {
        HWND c = ControlById(window, id);
        if (c && (!ReallyVisible(c) || !ReallyEnabled(c))) {
            *why = "button " + std::to_string(id) + " is disabled";
            return false;
        }
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), (LPARAM)c);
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
        if (!w->dlg) {
            *why = "the window is not a dialog";
            return false;
        }
        // A dialog without a Cancel button still receives IDCANCEL, as it does for the Escape key
        // in IsDialogMessageA. Only a disabled Cancel button holds it back.
        HWND c = ControlById(window, IDCANCEL);
        if (c && !ReallyEnabled(c)) {
            *why = "Cancel is disabled";
            return false;
        }
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)c);
        return true;
    }
    case Action::Close: SendMessageA(window, WM_CLOSE, 0, 0); return true;
    case Action::Click: {
        HWND c = find();
        if (!c) return false;
        Builtin kind = KindOf(c);
        Window *cw = Get(c);
        if (kind == Builtin::Button) {
            if ((cw->style & BS_TYPEMASK) == BS_GROUPBOX) {
                *why = "a group box takes no clicks";
                return false;
            }
            SendMessageA(c, BM_CLICK, 0, 0);
            return true;
        }
        // A static control reports clicks to its parent only when it has SS_NOTIFY; without that
        // style it falls through to the refusal below.
        if (kind == Builtin::Static && (cw->style & SS_NOTIFY)) {
            NotifyCommand(c, STN_CLICKED);
            return true;
        }
        // A window of the program's own class has no click message of its own, so it gets the raw
        // button press and release. The zero lParam places both at its client origin.
        if (kind == Builtin::None) {
            SendMessageA(c, WM_LBUTTONDOWN, 0, 0);
            SendMessageA(c, WM_LBUTTONUP, 0, 0);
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
        // A control already in the wanted state is left alone: a click would turn an automatic
        // check box the other way, and would notify the program of a change nobody made.
        if (int(SendMessageA(c, BM_GETCHECK, 0, 0)) == want) return true;
        if (cv.kind == ControlKind::Radio && want == BST_UNCHECKED) {
            *why = "a radio button is cleared by checking another one";
            return false;
        }
        SendMessageA(c, BM_CLICK, 0, 0);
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
        // Choosing the item notifies the program, which may destroy the control in reply. The
        // action then counts as done, and no double click goes to a dead window.
        return Get(c) ? UserDoubleClicks(c, why) : true;
    }
    case Action::Header: {
        HWND c = find();
        return c && UserClicksHeader(c, a.text, why);
    }
    case Action::Resize:
        // As a person drags the frame: only a window with a sizing frame, which clamps to its tracking sizes.
        if (!(w->style & WS_THICKFRAME)) {
            *why = "the window has no sizing frame";
            return false;
        }
        SetWindowPos(window, nullptr, 0, 0, a.cx, a.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    case Action::Folder:
    case Action::File:
    case Action::Color: {
        // A null name here marks the file case, which accepts either of two dialogs, the one for
        // opening and the one for saving.
        const char *want = a.kind == Action::Folder ? "#BrowseForFolder" : a.kind == Action::Color ? "#ChooseColor" : nullptr;
        bool fits = want ? EqualNoCase(view.name, want) : (EqualNoCase(view.name, "#OpenFile") || EqualNoCase(view.name, "#SaveFile"));
        if (!fits) {
            *why = a.kind == Action::Folder ? "it is no folder browser" : a.kind == Action::Color ? "it is no colour dialog" : "it is no file dialog";
            return false;
        }
        int edit = a.kind == Action::File ? edt1 : a.kind == Action::Folder ? 0x3744 : 0x2C5;
        // The text goes in through a nested Type action, so the usual checks for a missing, hidden
        // or disabled control apply. It leaves the label and the dialog name empty: the control is
        // found by identifier, and the name was checked above.
        Action t;
        t.kind = Action::Type;
        t.id = edit;
        t.text = a.text;
        if (!ApplyAction(window, t, why)) return false;
        // Typing may already have closed or ended the dialog. OK is pressed only if it is still
        // open, or the command would reach a finished dialog.
        if (!Get(window) || (Get(window)->dlg && Get(window)->dlg->ended)) return true;
        return press(IDOK);
    }
    }
    return false;
}

} // namespace compat::ui

using namespace compat::user;

// ---------------------------------------------------------------------------------------------------------
// Creating dialogs.

static HWND CreateDialogWindow(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param, bool modal)
{
    const compat::DialogTemplate *t = compat::FindDialogTemplate(name);
    if (!t) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    compat::DialogTemplate tpl = *t; // the procedure may register templates while this one is built
    DWORD style = tpl.style ? tpl.style : (DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    bool child = (style & WS_CHILD) != 0;
    // A popup is owned by a top-level window, so an owner given as a control is replaced by its
    // root. A child dialog keeps the exact window as its parent.
    if (owner && !child) owner = Root(owner);
    int pt = tpl.point_size > 0 ? tpl.point_size : 8;
    // The template gives the size of the client area in dialog units. It is turned into pixels and
    // then widened by the frame and caption to get the outer size that CreateWindowExA expects.
    RECT r{0, 0, compat::DialogUnitsToPixelsX(tpl.cx, pt), compat::DialogUnitsToPixelsY(tpl.cy, pt)};
    AdjustWindowRectEx(&r, style, FALSE, tpl.exstyle);
    int width = r.right - r.left, height = r.bottom - r.top;
    int x, y;
    if (child) {
        x = compat::DialogUnitsToPixelsX(tpl.x, pt);
        y = compat::DialogUnitsToPixelsY(tpl.y, pt);
    } else {
        auto &d = compat::gdi::Display();
        // Centred on the display, but never starting left of it or above it: on a display 800
        // wide, a width of 300 gives x = 250, while a width of 900 would give -50 and is held at
        // 0.
        x = std::max(0, (d.width - width) / 2);
        y = std::max(0, (d.height - height) / 2);
    }
    // Created without WS_VISIBLE, whatever the template says, so that the dialog appears only
    // after its controls exist and WM_INITDIALOG has run. The callers show it.
    HWND h = CreateWindowExA(tpl.exstyle, "#32770", tpl.caption.c_str(), style & ~WS_VISIBLE, x, y, width, height,
                             owner, nullptr, inst, (LPVOID)param);
    if (!h) return nullptr;
    Window *w = Get(h);
    // Until this state is attached, DefDlgProcA treats the window as an ordinary one and hands its
    // messages to DefWindowProcA.
    w->dlg = std::make_unique<DialogState>();
    w->dlg->name = tpl.name;
    w->dlg->modal = modal;
    w->dlg->point_size = pt;
    // Points to pixels, where adding 36 rounds the division by 72 to the nearest: 8 points at 96
    // dpi give (768 + 36) / 72 = 11. The negative sign asks for a character height, not a cell
    // height.
    HFONT font = CreateFontA(-(pt * compat::gdi::Display().dpi + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                             0, 0, 0, 0, tpl.font.c_str());
    w->font = font;
    for (auto &item : tpl.items) {
        DWORD s = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
        HWND c = CreateWindowExA(item.exstyle, item.cls.c_str(), item.text.c_str(), s,
                                 compat::DialogUnitsToPixelsX(item.x, pt), compat::DialogUnitsToPixelsY(item.y, pt),
                                 compat::DialogUnitsToPixelsX(item.cx, pt), compat::DialogUnitsToPixelsY(item.cy, pt), h,
                                 (HMENU)(intptr_t)item.id, inst, nullptr);
        // One control that cannot be made fails the whole dialog. The windows go first and the
        // font after them, since they may still be using it.
        if (!c) {
            DestroyWindow(h);
            DeleteObject(font);
            SetLastError(1407);
            return nullptr;
        }
        SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
        // The class is tested as well, because the same low style bits mean other things in other
        // classes. If several buttons are marked as default, the last one stays in defid.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && KindOf(c) == Builtin::Button) w->dlg->defid = item.id;
    }
    // Looked up again, because messages handled while the controls were made may have destroyed
    // the dialog.
    if (!(w = Get(h))) return nullptr;
    // Set only now, so that messages sent while the controls were being made do not reach the
    // procedure before WM_INITDIALOG.
    w->dlg->proc = proc;
    HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
    LRESULT focus = SendMessageA(h, WM_INITDIALOG, (WPARAM)first, param);
    // A nonzero answer leaves the focus to this code; zero means that the procedure has placed it.
    // The procedure may also have destroyed or ended the dialog, so everything is checked again.
    if ((w = Get(h)) && focus && first && Get(first) && !w->dlg->ended) SetFocus(first);
    return h;
}

// Runs a message loop of its own until EndDialog marks the dialog, the window disappears or
// WM_QUIT arrives. Returns the result given to EndDialog, or -1 if the dialog could not be
// created.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    HWND h = CreateDialogWindow(inst, name, owner, proc, param, true);
    if (!h) return -1;
    // Held through Find because the state and the font are still read below after the window may
    // have been destroyed.
    auto w = Find(h);
    HWND own = w->owner;
    bool disabled_owner = false;
    // The procedure may call EndDialog during WM_INITDIALOG. The dialog is then never shown, and
    // its owner is not disabled.
    if (!w->dlg->ended) {
        // Only an owner that was enabled is disabled and later enabled again. One that was already
        // disabled, perhaps by an outer dialog, stays so.
        if (own && IsWindowEnabled(own)) {
            EnableWindow(own, FALSE);
            disabled_owner = true;
        }
        ShowWindow(h, SW_SHOW);
        for (;;) {
            if (!Get(h) || w->dlg->ended) break;
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    // The quit message was taken from the queue here, so it is posted again;
                    // otherwise the outer message loop would never see it and the program would go
                    // on.
                    PostQuitMessage(int(msg.wParam));
                    break;
                }
                if (!IsDialogMessageA(h, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                continue;
            }
            // The queue is empty, so only the user can move things on. One action is applied, and
            // then the loop looks at the queue and the ended mark again.
            WaitForUser(h);
        }
    }
    INT_PTR result = w->dlg->result;
    // The owner is enabled before the dialog is destroyed, because a disabled window cannot take
    // over the activation.
    if (disabled_owner && Get(own)) EnableWindow(own, TRUE);
    HFONT font = w->font;
    if (Get(h)) DestroyWindow(h);
    DeleteObject(font);
    if (own && Get(own) && Get(own)->Visible()) SetActiveWindow(own);
    return result;
}

HWND WINAPI CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    HWND h = CreateDialogWindow(inst, name, owner, proc, param, false);
    if (!h) return nullptr;
    // CreateDialogWindow took WS_VISIBLE out of the style, so the template is asked again whether
    // the dialog is to be shown at once. The window is checked too, as WM_INITDIALOG may have
    // destroyed it.
    const compat::DialogTemplate *t = compat::FindDialogTemplate(name);
    if (t && (t->style & WS_VISIBLE) && Get(h)) ShowWindow(h, SW_SHOW);
    return h;
}

// Only records the result and hides the dialog. DialogBoxParamA sees the mark on its next turn and
// destroys the window, so a procedure can call this and still use its controls until it returns.
BOOL WINAPI EndDialog(HWND dlg, INT_PTR result)
{
    DialogState *d = DlgOf(dlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    d->ended = true;
    d->result = result;
    ShowWindow(dlg, SW_HIDE);
    return TRUE;
}

LRESULT WINAPI DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    auto w = Find(dlg);
    if (!w || !w->dlg) return DefWindowProcA(dlg, msg, wp, lp);
    DialogState *d = w->dlg.get();
    if (d->proc) {
        INT_PTR r = d->proc(dlg, msg, wp, lp);
        // The procedure may have destroyed the dialog, in which case no default handling may
        // follow.
        if (!Get(dlg)) return r;
        switch (msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case 0x0039: // WM_COMPAREITEM
        case 0x002E: // WM_VKEYTOITEM
        case 0x002F: // WM_CHARTOITEM
        case 0x0037: // WM_QUERYDRAGICON
            // For these messages the procedure's return value is itself the answer, such as a
            // brush for the colour messages. Zero means unhandled and goes on to the default,
            // except for WM_INITDIALOG, where zero is an answer about the focus.
            if (r || msg == WM_INITDIALOG) return r;
            break;
        default:
            // For other messages nonzero only means "handled"; the value for the sender is the one
            // stored in msgresult. A procedure that returns TRUE without storing one does not send
            // TRUE back.
            if (r) return w->dlg->msgresult;
        }
    }
    switch (msg) {
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        // Closing becomes a Cancel command and destroys nothing itself, so the procedure decides.
        // It is posted, and thus handled after WM_CLOSE has returned. A disabled Cancel button
        // blocks closing.
        if (!cancel || IsWindowEnabled(cancel)) PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        return 0;
    }
    case DM_GETDEFID: return d->defid ? MAKELRESULT(d->defid, DC_HASDEFID) : 0;
    case DM_SETDEFID: d->defid = int(wp); return TRUE;
    case WM_NEXTDLGCTL: {
        // With a nonzero lParam, wParam is the control's handle; otherwise it is a direction,
        // where nonzero means the previous tab stop.
        HWND target = lp ? (HWND)wp : GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
        if (target) SetFocus(target);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = GetFocus();
            // Remembers the control that had the focus, so that activation can return to it. The
            // handle may go stale meanwhile, which is why IsChild is asked before it is used.
            if (f && IsChild(dlg, f)) d->saved_focus = f;
        } else {
            HWND f = GetFocus();
            if (!f || Root(f) != dlg) {
                HWND target = d->saved_focus && IsChild(dlg, d->saved_focus) ? d->saved_focus : GetNextDlgTabItem(dlg, nullptr, FALSE);
                if (target) SetFocus(target);
            }
        }
        return 0;
    case WM_SETFOCUS: {
        HWND target = d->saved_focus && IsChild(dlg, d->saved_focus) ? d->saved_focus : GetNextDlgTabItem(dlg, nullptr, FALSE);
        if (target) SetFocus(target);
        return 0;
    }
    case WM_ERASEBKGND: {
        HDC hdc = (HDC)wp;
        // The dialog's procedure may supply its own background brush through this message; the
        // button face colour is the fallback.
        HBRUSH brush = (HBRUSH)SendMessageA(dlg, WM_CTLCOLORDLG, wp, (LPARAM)dlg);
        if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT r;
        GetClientRect(dlg, &r);
        FillRect(hdc, &r, brush);
        return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return DefWindowProcA(dlg, msg, wp, lp);
    default: return DefWindowProcA(dlg, msg, wp, lp);
    }
}

// TRUE means that the message has been dealt with, dispatching included, so the caller must not
// dispatch it again. FALSE means that it belongs neither to the dialog nor to a window inside it.
BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG msg)
{
    if (!dlg || !msg || !Get(dlg) || (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_RETURN) {
            int id = DefaultButtonId(dlg);
            if (id) SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE) {
            SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dlg, IDCANCEL));
            return TRUE;
        }
        if (msg->wParam == VK_TAB) {
            HWND next = GetNextDlgTabItem(dlg, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
            if (next) SetFocus(next);
            return TRUE;
        }
    }
    if (msg->message == WM_CHAR && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB)) {
        Window *target = Get(msg->hwnd);
        // The characters of Enter, Escape and Tab are dropped, since the key presses already
        // acted, unless they go to a multiline edit control. The class is checked because the
        // ES_MULTILINE bit has another meaning elsewhere.
        if (!target || !(target->style & ES_MULTILINE) || target->cls->builtin != Builtin::Edit) return TRUE;
    }
    DispatchMessageA(msg);
    return TRUE;
}

BOOL WINAPI MapDialogRect(HWND dlg, LPRECT r)
{
    DialogState *d = DlgOf(dlg);
    if (!d || !r) return FALSE;
    r->left = compat::DialogUnitsToPixelsX(r->left, d->point_size);
    r->right = compat::DialogUnitsToPixelsX(r->right, d->point_size);
    r->top = compat::DialogUnitsToPixelsY(r->top, d->point_size);
    r->bottom = compat::DialogUnitsToPixelsY(r->bottom, d->point_size);
    return TRUE;
}

// The width is in the low word and the height in the high word. A horizontal dialog unit is a
// quarter of the width and a vertical one an eighth of the height, so 4 by 8 units make 6 by 13
// pixels.
LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(6, 13); }

// Looks at direct children only, unlike ControlById, and takes the first with this identifier
// whether or not it is visible.
HWND WINAPI GetDlgItem(HWND dlg, int id)
{
    Window *w = Get(dlg);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    for (HWND c : w->children)
        if (Window *cw = Get(c); cw && int(cw->id) == id) return c;
    SetLastError(1421); // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd)
{
    Window *w = Get(hwnd);
    return w && w->Child() ? int(w->id) : 0;
}

HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous)
{
    Window *w = Get(dlg);
    if (!w) return nullptr;
    std::vector<HWND> stops;
    for (HWND c : Descendants(dlg)) {
        Window *cw = Get(c);
        if (cw && (cw->style & WS_TABSTOP) && ReallyVisible(c) && ReallyEnabled(c)) stops.push_back(c);
    }
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), ctl);
    // A null control, or one that is no tab stop, starts the round at the first stop, or at the
    // last when going backwards.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    size_t i = size_t(it - stops.begin());
    // Wraps at both ends. Adding the size first keeps the unsigned index from going below zero:
    // with three stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
    return previous ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous)
{
    Window *c = Get(ctl);
    if (!Get(dlg) || !c || !c->Child()) return nullptr;
    Window *p = Get(c->parent);
    auto &list = p->children;
    auto it = std::find(list.begin(), list.end(), ctl);
    // A group runs from the nearest WS_GROUP control at or before this one to just before the
    // next. With WS_GROUP at children 2 and 5, child 4 gives start 2 and end 4; the next item
    // wraps to child 2, the previous one is child 3.
    size_t start = size_t(it - list.begin()), end = start;
    while (start > 0 && !(Get(list[start])->style & WS_GROUP)) start--;
    while (end + 1 < list.size() && !(Get(list[end + 1])->style & WS_GROUP)) end++;
    size_t n = end - start + 1, i = size_t(it - list.begin()) - start;
    for (size_t k = 1; k <= n; k++) {
        size_t j = previous ? (i + n - k) % n : (i + k) % n;
        HWND h = list[start + j];
        if (ReallyVisible(h) && ReallyEnabled(h)) return h;
    }
    return ctl;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp)
{
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessageA(c, msg, wp, lp) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dlg, int id, LPCSTR text)
{
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowTextA(c, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size)
{
    // Emptied first, so that a missing control leaves an empty string in the buffer and not old
    // contents.
    if (buffer && size > 0) buffer[0] = 0;
    HWND c = GetDlgItem(dlg, id);
    return c ? UINT(GetWindowTextA(c, buffer, size)) : 0;
}

BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed)
{
    // The same bits can read two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // not.
    std::string text = is_signed ? std::to_string(int(value)) : std::to_string(value);
    return SetDlgItemTextA(dlg, id, text.c_str());
}

// Accepts blanks, an optional sign when signed, digits and trailing blanks, and nothing else. Any
// failure returns 0, so only *ok tells it from a real zero.
UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL *ok, BOOL is_signed)
{
    char buffer[64];
    if (ok) *ok = FALSE;
    if (!GetDlgItem(dlg, id)) return 0;
    GetDlgItemTextA(dlg, id, buffer, sizeof buffer);
    const char *p = buffer;
    while (*p == ' ') p++;
    bool negative = false;
    if (is_signed && (*p == '-' || *p == '+')) negative = *p == '-', p++;
    if (*p < '0' || *p > '9') return 0;
    unsigned long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + unsigned(*p - '0');
        // Checked after each digit, so a long number cannot overflow v. The signed limit lets
        // 2147483648 through for the sake of -2147483648; the positive value is turned down after
        // the loop.
        if (v > (is_signed ? 0x80000000ULL : 0xFFFFFFFFULL)) return 0;
        p++;
    }
    while (*p == ' ') p++;
    if (*p) return 0;
    if (is_signed && !negative && v > 0x7FFFFFFF) return 0;
    if (ok) *ok = TRUE;
    return negative ? UINT(-(long long)v) : UINT(v);
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check)
{
    HWND c = GetDlgItem(dlg, id);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dlg, int id)
{
    HWND c = GetDlgItem(dlg, id);
    return c ? UINT(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check)
{
    if (!Get(dlg)) return FALSE;
    // Both ends are included, and identifiers without a control are skipped. A value of check
    // outside the range clears the whole group.
    for (int id = first; id <= last; id++)
        if (HWND c = GetDlgItem(dlg, id)) SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}
