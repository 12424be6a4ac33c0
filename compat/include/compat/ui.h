// The user of the platform layer. Message boxes, modal dialogs and any window that waits for input are
// answered by a user driver:
//
//   console   a person at a terminal: boxes and dialogs are drawn as text and the choice is read from the
//             keyboard; progress bars are updated in place;
//   script    actions from a file (TALVERA_UI=script:FILE) or queued from code by tests;
//   auto      the default button of every box and dialog; the default when there is no terminal.
// TALVERA_UI chooses the driver; without it, console on a terminal and auto otherwise.
//
// When a modal loop (or the main loop) has nothing left to do, the layer describes the window that waits
// (WindowView), asks the driver for the next Action, and turns it into the messages a real click or
// keystroke sends (BN_CLICKED, EN_CHANGE, LBN_SELCHANGE, CBN_SELCHANGE, LVN_ITEMCHANGED, ...).
//
// Script lines (one action a line, '#' starts a comment; texts are UTF-8 in the file):
//   answer OK|CANCEL|YES|NO|ABORT|RETRY|IGNORE|N   a message box
//   click ID|"Label"          a button, check box or radio button (or a static with SS_NOTIFY)
//   check ID / uncheck ID     a check box or radio button ends checked / unchecked (clicked when needed)
//   type ID TEXT              the edit (or the edit of a combo box) holds TEXT; \n, \t, \\ are escapes
//   choose ID ITEM            a list box, combo box or list-view row: "#N" (0-based) or the item's text;
//                             "+ITEM" adds to the selection of a multiple-selection list
//   dblclick ID [ITEM]        a double click on a list (on ITEM, chosen first)
//   header ID COLUMN          a click on a list-view column header (number or text)
//   enter                     the Enter key: the default button
//   escape                    the Escape key: IDCANCEL
//   close                     closes the window (WM_CLOSE)
//   folder PATH / file PATH / color RRGGBB   answer a folder browser, a file dialog, a colour dialog
//   resize W H                drags the window's sizing frame until the window is W by H pixels (Linux
//                             layer only: the Windows build's test driver refuses the line)
// A line may start with [NAME]: the action is meant for the dialog of that template name or caption, and
// is an error in any other.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../win/types.h"

namespace compat::ui {

// One message box as the program asked for it (texts in Windows-1252).
struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
};

// The buttons of a box type, in order, as IDOK, IDCANCEL, ...; and its default button.
std::vector<int> BoxButtons(UINT type);
int DefaultButton(UINT type);

// A control as the user sees it.
enum class ControlKind { Button, Check, Radio, Group, Static, Icon, Edit, List, Combo, ListView, Progress, Other };

struct ControlView {
    HWND hwnd = nullptr;
    int id = 0;
    ControlKind kind = ControlKind::Other;
    std::string text;    // label or contents (Windows-1252), '&' marks kept
    std::string tooltip; // the tooltip text of the control, when it has one (icon buttons have no label)
    bool enabled = true;
    bool is_default = false; // the push button Enter presses
    bool focused = false;
    int check = 0;           // BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE
    bool readonly = false;
    bool multiline = false;
    bool password = false;
    bool multiple = false;   // more than one item can be selected
    bool editable = false;   // a combo box whose text can be typed
    std::vector<std::string> columns; // list-view headers
    std::vector<std::string> items;   // list and combo items; list-view rows with their cells joined by " | "
    std::vector<int> selected;
    int pos = 0, low = 0, high = 100; // progress bars
    RECT rect{};                       // where it lies in its window's client area, in pixels (Linux layer)
    char Accelerator() const;          // the letter after '&' in the text, lower case, or 0
};

// A window that waits for the user: a modal dialog, a folder browser, a file or colour dialog, or the
// program's main window.
struct WindowView {
    HWND hwnd = nullptr;
    std::string name;    // the dialog's template name ("#OpenFile", "#SaveFile", "#BrowseForFolder", ...)
    std::string caption;
    bool dialog = false;
    int default_id = 0;  // what Enter presses (0 when nothing)
    RECT rect{};         // the window on the screen, in pixels (Linux layer)
    std::vector<ControlView> controls; // the visible controls, in creation order
    const ControlView *Find(int id) const;
    std::string Title() const; // "name" or "caption", for messages
};

// Describes a top-level window and its visible controls.
WindowView DescribeWindow(HWND window);

// One thing the user does.
struct Action {
    enum Kind {
        Enter, Escape, Close, Click, Check, Uncheck, Type, Choose, DoubleClick, Header, Folder, File, Color, Answer,
#ifndef _WIN32
        Resize, // the Windows build's driver cannot drag a frame: there the line is refused when read
#endif
    };
    Kind kind = Enter;
    int id = 0;
    int cx = 0, cy = 0;  // resize: the window's new width and height in pixels
    std::string label;   // a control named by its label instead of its identifier (click "&Ok")
    std::string text;    // typed text, item, column, path (Windows-1252)
    std::string dialog;  // the dialog the action is meant for ("" = any)
    std::string source;  // the action as written, for messages
};
// Reads one script line ("click 702", "[DialegX] type 601 C:\\x", ...) into an action; answer lines give
// Kind Answer with the button in id. False with a reason for a line that is not an action.
bool ParseAction(const std::string &line, Action *action, std::string *error);
std::string DescribeAction(const Action &action);

// Carries out an action in a window the way a user would: the control must be there, visible and enabled.
// False, with the reason, when the action does not fit the window.
bool ApplyAction(HWND window, const Action &action, std::string *why);

class Driver {
public:
    virtual ~Driver() = default;
    virtual const char *Name() const = 0;
    // Shows the box and returns the button chosen (IDOK, IDYES, ...).
    virtual int MessageBox(const MessageBoxRequest &box) = 0;
    // A system sound (MessageBeep).
    virtual void Beep(UINT type) {}
    // The program waits for the user in this window: the next action.
    virtual Action NextAction(const WindowView &view);
    // The last action did not fit the window; the driver is asked again unless it stops the program.
    virtual void Refused(const WindowView &view, const Action &action, const std::string &why);
    // A progress bar of a shown window moved while the program works.
    virtual void Progress(const WindowView &view, const ControlView &bar) {}
};

// The driver in use (created from TALVERA_UI on first use) and its replacement.
Driver &CurrentDriver();
void SetDriver(std::unique_ptr<Driver> driver);
// Builds a driver from a TALVERA_UI value ("console", "auto", "script:FILE"); null for an unknown one.
std::unique_ptr<Driver> MakeDriver(const std::string &value);

// A driver's error that stops the program: written to the error output, exit status 3.
[[noreturn]] void Fail(const std::string &message);

// The script driver: answers and actions come from two queues (message boxes, and everything else),
// filled from a file or from code. Every box shown, every window it was asked about and every sound are
// kept, so a test can read them. With nothing queued, a box gets its default button and a window the
// Enter key when answers are optional (tests), and the program stops with an error otherwise (files).
class ScriptDriver : public Driver {
public:
    ScriptDriver() = default;
    const char *Name() const override { return "script"; }
    int MessageBox(const MessageBoxRequest &box) override;
    void Beep(UINT type) override { beeps.push_back(type); }
    Action NextAction(const WindowView &view) override;
    void Refused(const WindowView &view, const Action &action, const std::string &why) override;

    // Loads a script file (see the top of this header).
    bool LoadFile(const std::string &path, std::string *error);
    void QueueAnswer(int button) { answers.push_back(button); }
    // Queues one action written as a script line; false (and nothing queued) for a bad line.
    bool Queue(const std::string &line);
    // Forgets everything queued and kept.
    void Clear();

    std::deque<int> answers;
    std::deque<Action> actions;
    std::vector<MessageBoxRequest> boxes;
    std::vector<WindowView> windows; // each window the first time it waited for the user, and again after
                                     // each resize
    std::vector<UINT> beeps;
    bool answers_required = false;
    // Writes each box answered to the error output, as the auto driver does (scripts run from a file).
    bool trace = false;

private:
    HWND last_window_ = nullptr;
    int idle_count_ = 0;
    int idle_total_ = 0; // defaults given in a row, whatever the window
};

} // namespace compat::ui
