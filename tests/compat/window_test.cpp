// Window classes, windows, the message queue, focus, geometry and the standard controls' own messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "testenv.h"

namespace {

// Shared by the tests that use trace_class: TraceProc appends one line per noted message, and a
// test clears the list after creating its windows, so that a comparison covers just the calls it
// makes next. Entries keep the order in which the messages arrived.
std::vector<std::string> g_trace;

// Writes a few messages down as text and answers them itself; the rest go to DefWindowProcA, which
// also keeps the title that the destroy entries read back. The wording of the entries is compared
// literally by the tests, so changing it here means changing the expectations too.
LRESULT CALLBACK TraceProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: {
        // The creation structure carries the last argument of CreateWindowExA: the 9 given to the
        // main window comes out as "create main 9". The title may be null, and a std::string can't
        // be built from a null pointer.
        auto *cs = (CREATESTRUCTA *)lp;
        g_trace.push_back(std::string("create ") + (cs->lpszName ? cs->lpszName : "") + " " +
                          std::to_string((intptr_t)cs->lpCreateParams));
        // Zero lets the creation go on; -1 would make CreateWindowExA return null.
        return 0;
    }
    case WM_DESTROY: {
        char name[32];
        GetWindowTextA(hwnd, name, sizeof name);
        g_trace.push_back(std::string("destroy ") + name);
        // A child has a parent at this point, so just the top-level window posts the quit message.
        // The 7 is the exit code the message loop finds in wParam.
        if (!GetParent(hwnd)) PostQuitMessage(7);
        return 0;
    }
    // The title can still be read here, which lets the trace tell the parent's last message from
    // the child's.
    case WM_NCDESTROY: {
        char name[32];
        GetWindowTextA(hwnd, name, sizeof name);
        g_trace.push_back(std::string("ncdestroy ") + name);
        return 0;
    }
    // Keeps the control or command id from the low word and drops the notification code in the
    // high word. Two different notifications of control 1 therefore both read "command 1".
    case WM_COMMAND: g_trace.push_back("command " + std::to_string(LOWORD(wp))); return 0;
    // The new client size, not the window's: width in the low word, height in the high one.
    case WM_SIZE: g_trace.push_back("size " + std::to_string(LOWORD(lp)) + "x" + std::to_string(HIWORD(lp))); return 0;
    // Changes just the smallest tracking size and leaves the other limits as they were handed in.
    // The resizing test depends on this 300 by 200.
    case WM_GETMINMAXINFO: ((MINMAXINFO *)lp)->ptMinTrackSize = POINT{300, 200}; return 0;
    // A private message with a result that is easy to check, used to see whether a call reached
    // this procedure directly, through a subclass or not at all.
    case WM_USER + 5: return LRESULT(wp + lp);
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// Empties the queue, the quit message of a closed main window included.
void Drain()
{
    MSG msg;
    // PeekMessageA reports WM_QUIT like another message instead of ending on it, so the loop runs
    // until nothing is left. The messages are dropped, not dispatched. A quit message left behind
    // would end the next GetMessageA loop of the same thread early.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Called at the start of each test that uses trace_class, so that a test can also run alone. It
// returns void because ASSERT_NE needs that, and a failure there leaves this function, not the
// calling test.
void RegisterTrace()
{
    // The class stays registered for the whole process, and a second registration of the same name
    // would fail the assertion below.
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TraceProc;
    // Room for pointer-sized values at offsets 0 and 8 in a 64-bit build. The first test stores at
    // 8 and expects offset 16 to be refused.
    wc.cbWndExtra = 16;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "trace_class";
    ASSERT_NE(RegisterClassA(&wc), 0);
}

// Filled from the result of SetWindowLongPtrA when the subclass is put in place. Subclass passes
// every message on through it, so it has to be set before the next message reaches the window.
WNDPROC g_previous = nullptr;
// Adds 1000 to the answer of the private message, which shows that both procedures ran. Everything
// else passes through unchanged, so that commands and destruction still reach TraceProc and its
// trace.
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_USER + 5) return 1000 + CallWindowProcA(g_previous, hwnd, msg, wp, lp);
    return CallWindowProcA(g_previous, hwnd, msg, wp, lp);
}

} // namespace

// Follows one main window and its child from class registration to destruction. The steps depend
// on each other: the subclass stays in place during the message loop, and the loop ends because
// destroying the main window posts the quit message. GetMessageA takes that message out, so no
// Drain is needed.
TEST(Windows, ClassesCreationAndTheMessageLoop)
{
    RegisterTrace();
    g_trace.clear();
    WNDCLASSA again{};
    again.lpfnWndProc = TraceProc;
    again.lpszClassName = "TRACE_CLASS";
    EXPECT_EQ(RegisterClassA(&again), 0); // class names ignore case
    EXPECT_EQ(CreateWindowExA(0, "no_such_class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);

    HWND main = CreateWindowExA(0, "trace_class", "main", WS_CAPTION, 50, 50, 535, 321, nullptr, nullptr, nullptr, (LPVOID)9);
    ASSERT_NE(main, nullptr);
    HWND child = CreateWindowExA(0, "trace_class", "child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main, (HMENU)33, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // The main window is created first, so its entry heads the list; the child's creation adds its
    // own entry later.
    EXPECT_EQ(g_trace[0], "create main 9");
    RECT r;
    GetClientRect(main, &r);
    // 535 less one pixel on the left and one on the right is 533. In height, 321 less the same two
    // pixels and 24 for the caption is 295.
    EXPECT_EQ(r.right, 533); // a caption and a one-pixel frame
    EXPECT_EQ(r.bottom, 295);
    // For a child window the menu argument of CreateWindowExA is its control id.
    EXPECT_EQ(GetDlgCtrlID(child), 33);
    EXPECT_EQ(GetParent(child), main);
    EXPECT_EQ(FindWindowA("Trace_Class", nullptr), main);
    // With a null class, windows are matched by title alone.
    EXPECT_EQ(FindWindowA("Director Talvera", nullptr), nullptr);

    // Window data: user data, extra bytes, subclassing.
    SetWindowLongPtrA(main, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtrA(main, GWLP_USERDATA), 1234);
    // Offsets from zero up address the extra bytes the class asked for, while the GWLP_ names are
    // negative. An offset of 8 is the second pointer-sized slot in a 64-bit build.
    SetWindowLongPtrA(main, 8, 77);
    EXPECT_EQ(GetWindowLongPtrA(main, 8), 77);
    EXPECT_EQ(GetWindowLongPtrA(main, 16), 0); // past the extra bytes
    g_previous = (WNDPROC)SetWindowLongPtrA(main, GWLP_WNDPROC, (LONG_PTR)Subclass);
    EXPECT_EQ(g_previous, TraceProc);
    // TraceProc answers 2 + 3 = 5 and Subclass adds 1000.
    EXPECT_EQ(SendMessageA(main, WM_USER + 5, 2, 3), 1005);

    // Registered messages: one number per name, whatever its case.
    UINT m = RegisterWindowMessageA("EXE_A_Direct_TeTriaFitxer");
    // Registered messages are numbered from 0xC000 up, clear of the WM_USER range that a class
    // uses for itself.
    EXPECT_GE(m, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("exe_a_direct_tetriafitxer"), m);
    EXPECT_NE(RegisterWindowMessageA("other"), m);

    // Posted commands come back in order; the quit message ends GetMessage.
    PostMessageA(main, WM_COMMAND, 100, 0);
    PostMessageA(main, WM_COMMAND, 102, 0);
    MSG msg;
    // PM_NOREMOVE leaves the message in the queue, so the loop below still meets both commands.
    // The first one posted is the one seen.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 100u);
    // The filter asks for commands to the child, but both were posted to the main window.
    EXPECT_TRUE(PeekMessageA(&msg, child, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) == FALSE);
    int commands = 0;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // The window goes after its second command has been dispatched. DestroyWindow sends
        // WM_DESTROY at once, TraceProc posts the quit message there, and the next GetMessageA
        // returns 0 and ends the loop.
        if (msg.message == WM_COMMAND && ++commands == 2) DestroyWindow(main);
    }
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    // GetMessageA fills in the message even when it returns 0, so the exit code given to
    // PostQuitMessage can be read here.
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(child));
    // The parent hears WM_DESTROY first; WM_NCDESTROY reaches the child first.
    std::vector<std::string> tail(g_trace.end() - 4, g_trace.end());
    // Just the last four entries count, since creation and the two commands are in the trace
    // before them.
    EXPECT_EQ(tail, (std::vector<std::string>{"destroy main", "destroy child", "ncdestroy child", "ncdestroy main"}));
    // The handle is dead by now: sending gives 0 instead of the 2 that TraceProc would answer, and
    // the last error tells why. It has to be read before another call can change it.
    EXPECT_EQ(SendMessageA(main, WM_USER + 5, 1, 1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageA(main, WM_COMMAND, 1, 0));
}

// Uses the 300 by 200 minimum that TraceProc gives in WM_GETMINMAXINFO, first with a sizing frame
// and then without one.
TEST(Windows, ResizingKeepsTheMinimumTrackingSize)
{
    RegisterTrace();
    HWND w = CreateWindowExA(0, "trace_class", "sized", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    g_trace.clear();
    MoveWindow(w, 0, 0, 500, 380, TRUE);
    // A sizing frame takes 4 pixels on each side: 500 - 8 = 492 wide, and 380 - 8 - 24 for the
    // caption = 348 high.
    EXPECT_EQ(g_trace.back(), "size 492x348");
    MoveWindow(w, 0, 0, 100, 100, TRUE);
    RECT r;
    GetWindowRect(w, &r);
    // The 100 by 100 asked for is raised to the minimum in both directions. This is the outer
    // size, whereas the trace gives the client size.
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    // A window without a sizing frame is moved as asked.
    SetWindowLongPtrA(w, GWL_STYLE, WS_POPUP | WS_BORDER);
    // 50 by 40 lies far below the minimum, so keeping it shows that the limit is no longer applied
    // once the style has changed.
    SetWindowPos(w, nullptr, 10, 20, 50, 40, SWP_NOZORDER);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 50);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    // The client area starts inside the one-pixel border: 10 + 1 across and 20 + 1 down.
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 21);
    DestroyWindow(w);
    Drain();
}

TEST(Windows, FocusActivationAndEnabling)
{
    RegisterTrace();
    // Being created visible is enough to make this top-level window the active one, as checked
    // below.
    HWND main = CreateWindowExA(0, "trace_class", "focus", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, main, (HMENU)1, nullptr, nullptr);
    EXPECT_EQ(GetActiveWindow(), main);
    // Drops what creating the two windows has recorded, so that the comparison sees the focus
    // notification alone.
    g_trace.clear();
    SetFocus(edit);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"command 1"})); // EN_SETFOCUS
    // EnableWindow returns whether the window was disabled before the call, not whether it
    // succeeded: FALSE here, TRUE when it is enabled again.
    EXPECT_FALSE(EnableWindow(edit, FALSE));
    EXPECT_EQ(GetFocus(), nullptr); // disabling the focus window loses the focus
    EXPECT_FALSE(IsWindowEnabled(edit));
    EXPECT_TRUE(EnableWindow(edit, TRUE)); // it was disabled
    ShowWindow(main, SW_HIDE);
    // The edit keeps its own WS_VISIBLE style, but a window counts as visible only when its
    // parents are too.
    EXPECT_FALSE(IsWindowVisible(edit));
    DestroyWindow(main);
    Drain();
}

// The two edits share a parent and are told apart in the trace by their ids, 1 for the single-line
// one and 2 for the multi-line one.
TEST(Controls, EditNotificationsSelectionAndLimits)
{
    RegisterTrace();
    HWND main = CreateWindowExA(0, "trace_class", "edits", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND single = CreateWindowExA(0, "Edit", "", WS_CHILD, 0, 0, 50, 20, main, (HMENU)1, nullptr, nullptr);
    HWND multi = CreateWindowExA(0, "Edit", "", WS_CHILD | ES_MULTILINE, 0, 0, 50, 20, main, (HMENU)2, nullptr, nullptr);
    g_trace.clear();
    // Text set by the program is reported by a single-line edit only.
    SetWindowTextA(single, "abc");
    SetWindowTextA(multi, "line1\r\nline2");
    // Both entries carry id 1; the multi-line edit would have added "command 2".
    EXPECT_EQ(g_trace, (std::vector<std::string>{"command 1", "command 1"})); // EN_UPDATE, EN_CHANGE
    EXPECT_EQ(SendMessageA(multi, EM_GETLINECOUNT, 0, 0), 2);
    // The break counts as two characters, so the second line starts at 5 + 2 = 7.
    EXPECT_EQ(SendMessageA(multi, EM_LINEINDEX, 1, 0), 7);
    // Takes a character position, not a line number. Character 8 lies in the second line, whose
    // length is given without a break.
    EXPECT_EQ(SendMessageA(multi, EM_LINELENGTH, 8, 0), 5);
    // Append a line the way a log window does.
    SendMessageA(multi, EM_SETSEL, 0, -1);
    // A start of -1 removes the selection and leaves the caret at its end. As everything was
    // selected just before, the replacement below inserts at the end of the text instead of
    // overwriting it.
    SendMessageA(multi, EM_SETSEL, -1, 0);
    SendMessageA(multi, EM_REPLACESEL, FALSE, (LPARAM) "\r\nline3");
    char text[64];
    GetWindowTextA(multi, text, sizeof text);
    EXPECT_STREQ(text, "line1\r\nline2\r\nline3");
    DWORD a = 0, b = 0;
    SendMessageA(single, EM_SETSEL, 1, 2);
    SendMessageA(single, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // The limit binds what is typed, not what the program sets.
    SendMessageA(single, EM_LIMITTEXT, 4, 0);
    // Selecting the whole text first frees all four places: the replacement is measured against
    // the limit without the "abc" it removes, so "1234" gets in.
    SendMessageA(single, EM_SETSEL, 0, -1);
    SendMessageA(single, EM_REPLACESEL, TRUE, (LPARAM) "123456");
    GetWindowTextA(single, text, sizeof text);
    EXPECT_STREQ(text, "1234");
    SetWindowTextA(single, "123456");
    // Six characters are kept although the limit is still 4.
    EXPECT_EQ(GetWindowTextLengthA(single), 6);
    EXPECT_EQ(SendMessageA(single, EM_GETLIMITTEXT, 0, 0), 4);
    // A short buffer gets what fits.
    EXPECT_EQ(GetWindowTextA(single, text, 3), 2);
    // Three bytes hold two characters and the terminator; the count returned leaves the terminator
    // out.
    EXPECT_STREQ(text, "12");
    SendMessageA(single, EM_SETREADONLY, TRUE, 0);
    EXPECT_TRUE(GetWindowLongA(single, GWL_STYLE) & ES_READONLY);
    DestroyWindow(main);
    Drain();
}

// The sorted list, the multiple selection list and the combo box are tried in turn. Most indexes
// below follow from the earlier additions and deletions, so a changed step moves the numbers after
// it.
TEST(Controls, ListAndComboBoxMessages)
{
    RegisterTrace();
    HWND main = CreateWindowExA(0, "trace_class", "lists", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND lb = CreateWindowExA(0, "ListBox", "", WS_CHILD | LBS_SORT | LBS_NOTIFY, 0, 0, 50, 50, main, (HMENU)1, nullptr, nullptr);
    HWND multi = CreateWindowExA(0, "ListBox", "", WS_CHILD | LBS_EXTENDEDSEL, 0, 0, 50, 50, main, (HMENU)2, nullptr, nullptr);
    HWND cb = CreateWindowExA(0, "ComboBox", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 50, 50, main, (HMENU)3, nullptr, nullptr);
    // Sorted, the list holds A, b, C:\data and C:\data\sea at 0 to 3, whatever the order of
    // adding.
    for (const char *s : {"C:\\data\\sea", "C:\\data", "b", "A"}) SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)s);
    char text[64];
    SendMessageA(lb, LB_GETTEXT, 0, (LPARAM)text);
    EXPECT_STREQ(text, "A"); // sorted without regard to case
    // A start of -1 searches from the top.
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRINGEXACT, -1, (LPARAM) "c:\\DATA"), 2);
    // Index 2 matches as well, but the search begins after it and finds C:\data\sea at 3 by its
    // prefix.
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRING, 2, (LPARAM) "c:\\data"), 3); // prefix, after the start, wrapping
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRINGEXACT, -1, (LPARAM) "nothing"), LB_ERR);
    SendMessageA(lb, LB_SETCURSEL, 3, 0);
    // Deleting returns how many items remain. With "b" gone from index 1, the selected item moves
    // from 3 to 2.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 1, 0), 3);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2); // the selection follows its item
    // This deletes the selected item itself, which leaves no selection.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 2, 0), 2);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 9, (LPARAM)text), LB_ERR);
    SendMessageA(lb, LB_SETITEMDATA, 0, 55);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 0, 0), 55);

    for (const char *s : {"x", "y", "z"}) SendMessageA(multi, LB_ADDSTRING, 0, (LPARAM)s);
    EXPECT_EQ(SendMessageA(multi, LB_SETCURSEL, 0, 0), LB_ERR); // not for multiple selection
    SendMessageA(multi, LB_SETSEL, TRUE, 0);
    SendMessageA(multi, LB_SETSEL, TRUE, 2);
    int sel[4] = {};
    // The 4 is the room in the array and the result is how many indexes were written: 0 and 2.
    EXPECT_EQ(SendMessageA(multi, LB_GETSELITEMS, 4, (LPARAM)sel), 2);
    EXPECT_EQ(sel[1], 2);

    for (const char *s : {"Red", "Green"}) SendMessageA(cb, CB_ADDSTRING, 0, (LPARAM)s);
    EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 1, 0), 1);
    GetWindowTextA(cb, text, sizeof text);
    EXPECT_STREQ(text, "Green");
    // Index -1 clears the selection, and CB_ERR is the normal answer to that. The empty text below
    // shows that it worked.
    EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, WPARAM(-1), 0), CB_ERR);
    GetWindowTextA(cb, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(SendMessageA(cb, CB_FINDSTRINGEXACT, WPARAM(-1), (LPARAM) "red"), 0);
    EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXTLEN, 1, 0), 5);
    EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXT, 5, (LPARAM)text), CB_ERR);
    DestroyWindow(main);
    Drain();
}

namespace {
// Filled by ListParent with one "row:old>new" entry per state change. The test compares the whole
// list, so a notification too many fails it as well.
std::vector<std::string> g_lv;
// Parent of the list view. The notification header comes first in NMLISTVIEW, so its code can be
// checked before the fields that belong to item changes are read. Other messages get the default
// handling, and no quit message is posted when the window is destroyed.
LRESULT CALLBACK ListParent(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NOTIFY) {
        auto *nm = (NMLISTVIEW *)lp;
        if (nm->hdr.code == LVN_ITEMCHANGED)
            g_lv.push_back(std::to_string(nm->iItem) + ":" + std::to_string(nm->uOldState) + ">" + std::to_string(nm->uNewState));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}
// A positive result puts a after b, so the larger value comes first. The subtraction fits an int
// because the parameters used are small.
int CALLBACK ByParamDescending(LPARAM a, LPARAM b, LPARAM) { return int(b - a); }
} // namespace

// Three rows carry the parameters 0, 10 and 20, which lets a row be recognised after sorting has
// moved it. The steps build on each other: the selection made on row 2 is looked for at row 0
// after the sort.
TEST(Controls, ListViewItemsStatesAndSorting)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = ListParent;
    wc.lpszClassName = "lv_parent";
    RegisterClassA(&wc);
    HWND main = CreateWindowExA(0, "lv_parent", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_SINGLESEL, 0, 0, 100, 100, main, (HMENU)302, nullptr, nullptr);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 57;
    col.pszText = (LPSTR) "Role";
    EXPECT_EQ(ListView_InsertColumn(lv, 0, &col), 0);
    col.pszText = (LPSTR) "Index";
    col.cx = 40;
    EXPECT_EQ(ListView_InsertColumn(lv, 5, &col), 1); // past the end: appended
    EXPECT_EQ(ListView_GetColumnWidth(lv, 1), 40);
    for (int i = 0; i < 3; i++) {
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = i;
        // The string lives for one turn of the loop, and so does the cell text below; the list
        // view keeps copies, as reading "3/3" back later shows.
        std::string t = "row" + std::to_string(i);
        it.pszText = t.data();
        it.lParam = 10 * i;
        ListView_InsertItem(lv, &it);
        std::string cell = std::to_string(i + 1) + "/3";
        ListView_SetItemText(lv, i, 1, cell.data());
    }
    char text[32];
    ListView_GetItemText(lv, 2, 1, text, sizeof text);
    EXPECT_STREQ(text, "3/3");
    ListView_SetItemState(lv, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
    // One selection at a time: selecting row 2 cleared row 0.
    EXPECT_EQ(g_lv, (std::vector<std::string>{"0:0>3", "0:3>1", "2:0>2"}));
    EXPECT_EQ(ListView_GetSelectedCount(lv), 1u);
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 2);
    // The search begins after the row given, so the selected row 2 doesn't find itself.
    EXPECT_EQ(ListView_GetNextItem(lv, 2, LVNI_SELECTED), -1);
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 0);
    ListView_SortItems(lv, ByParamDescending, 0);
    LVITEMA it{};
    it.mask = LVIF_PARAM | LVIF_STATE;
    // The state comes back just for the bits named here; without the mask the selection would not
    // show.
    it.stateMask = LVIS_SELECTED;
    it.iItem = 0;
    ListView_GetItem(lv, &it);
    // The row with parameter 20 was the last and is now the first.
    EXPECT_EQ(it.lParam, 20);
    EXPECT_EQ(it.state, UINT(LVIS_SELECTED)); // the state moves with its row
    ListView_DeleteColumn(lv, 0);
    ListView_GetItemText(lv, 0, 0, text, sizeof text);
    // Without column 0 the second cells move into its place, and row 0 is the former row 2 since
    // the sort.
    EXPECT_STREQ(text, "3/3");
    EXPECT_TRUE(ListView_DeleteAllItems(lv));
    EXPECT_EQ(ListView_GetItemCount(lv), 0);
    DestroyWindow(main);
}

namespace {
// Used with ListView_SortItemsEx, which passes the current row indexes, so that the order of the
// rows is turned round. With ListView_SortItems the same arithmetic would work on the item
// parameters.
int CALLBACK ByIndexDescending(LPARAM a, LPARAM b, LPARAM) { return int(b - a); }

// The first cell of every row from top to bottom, so that a test can compare the whole order at
// once. A text longer than 31 characters would be cut by the buffer.
std::vector<std::string> ListRows(HWND lv)
{
    std::vector<std::string> rows;
    char text[32];
    for (int i = 0; i < ListView_GetItemCount(lv); i++) {
        ListView_GetItemText(lv, i, 0, text, sizeof text);
        rows.push_back(text);
    }
    return rows;
}
} // namespace

// Columns read back and changed, a sorted list placing rows by their text, finding rows, the selection mark
// following deletions, the extended styles and sorting by index.
TEST(Controls, ListViewColumnsSortedInsertionFindAndMark)
{
    RegisterTrace();
    HWND main = CreateWindowExA(0, "trace_class", "lists", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_SORTASCENDING, 0, 0, 200, 100, main,
                              (HMENU)303, nullptr, nullptr);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 80;
    col.pszText = (LPSTR) "Name";
    EXPECT_EQ(ListView_InsertColumn(lv, 0, &col), 0);
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.fmt = LVCFMT_RIGHT;
    col.cx = 61;
    col.pszText = (LPSTR) "Size";
    EXPECT_EQ(ListView_InsertColumn(lv, 1, &col), 1);
    char text[32] = "";
    LVCOLUMNA got{};
    // The mask tells which fields to fill in, and the text goes into the caller's buffer. The same
    // structure is used again below, so text then holds the new title.
    got.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    got.pszText = text;
    got.cchTextMax = sizeof text;
    EXPECT_TRUE(ListView_GetColumn(lv, 1, &got));
    EXPECT_STREQ(text, "Size");
    EXPECT_EQ(got.cx, 61);
    // The format can hold other flags besides the alignment, so just the alignment bits are
    // compared.
    EXPECT_EQ(got.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
    // The width and format from before are still in the structure, but without their mask bits
    // they are ignored.
    col.mask = LVCF_TEXT;
    col.pszText = (LPSTR) "Weight";
    EXPECT_TRUE(ListView_SetColumn(lv, 1, &col));
    EXPECT_TRUE(ListView_GetColumn(lv, 1, &got));
    EXPECT_STREQ(text, "Weight");
    EXPECT_EQ(got.cx, 61); // only the text changed
    EXPECT_FALSE(ListView_GetColumn(lv, 3, &got));
    EXPECT_FALSE(ListView_DeleteColumn(lv, 3));
    EXPECT_TRUE(ListView_SetColumnWidth(lv, 0, 75));
    EXPECT_EQ(ListView_GetColumnWidth(lv, 0), 75);

    // Whatever place is asked, a sorted list puts a row where its text sorts, without regard to case.
    const struct {
        const char *text;
        LPARAM param;
        // The index at the moment of insertion, not the final one. Apple goes in before pear at 0,
        // fig between them at 1, and banana between Apple and fig, again at 1.
        int at;
    } rows[] = {{"pear", 1, 0}, {"Apple", 2, 0}, {"fig", 3, 1}, {"banana", 4, 1}};
    for (const auto &r : rows) {
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        // Far past the end on purpose: the index returned must come from the sort order.
        it.iItem = 99;
        it.pszText = (LPSTR)r.text;
        it.lParam = r.param;
        EXPECT_EQ(ListView_InsertItem(lv, &it), r.at) << r.text;
    }
    EXPECT_EQ(ListRows(lv), (std::vector<std::string>{"Apple", "banana", "fig", "pear"}));
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.mask = LVIF_TEXT;
    sub.pszText = (LPSTR) "x";
    EXPECT_EQ(ListView_InsertItem(lv, &sub), -1); // rows are inserted by their first cell only

    const struct {
        // The search begins after this row, and -1 means from the top. From row 1, "apple" at row
        // 0 is found only with LVFI_WRAP.
        int start;
        UINT flags;
        const char *text;
        LPARAM param;
        // The expected row among Apple, banana, fig and pear, or -1. "fi" finds nothing without
        // LVFI_PARTIAL because the whole text has to match, and parameter 1 belongs to pear at row
        // 3.
        int found;
    } finds[] = {
        {-1, LVFI_STRING, "FIG", 0, 2},          {-1, LVFI_PARTIAL | LVFI_STRING, "ba", 0, 1},
        {-1, LVFI_STRING, "fi", 0, -1},          {-1, LVFI_PARAM, nullptr, 1, 3},
        {1, LVFI_STRING, "apple", 0, -1},        {1, LVFI_STRING | LVFI_WRAP, "apple", 0, 0},
        {2, LVFI_PARTIAL | LVFI_STRING, "p", 0, 3},
    };
    for (const auto &f : finds) {
        LVFINDINFOA fi{};
        fi.flags = f.flags;
        fi.psz = f.text;
        fi.lParam = f.param;
        EXPECT_EQ(ListView_FindItem(lv, f.start, &fi), f.found) << (f.text ? f.text : "param") << " from " << f.start;
    }

    // Several rows may be selected; the selection mark follows the rows deleted before it.
    ListView_SetItemState(lv, -1, LVIS_SELECTED, LVIS_SELECTED);
    // Index -1 in the call above applies the state to all rows. The next three calls leave rows 1,
    // 2 and 3 selected, which the searches below rely on.
    EXPECT_EQ(ListView_GetSelectedCount(lv), 4u);
    ListView_SetItemState(lv, 0, 0, LVIS_SELECTED);
    ListView_SetItemState(lv, 1, 0, LVIS_SELECTED);
    ListView_SetItemState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageA(lv, LVM_SETSELECTIONMARK, 0, 2);
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTIONMARK, 0, 0), 2);
    EXPECT_EQ(ListView_GetNextItem(lv, 3, LVNI_ABOVE | LVNI_SELECTED), 2);
    // Only row 0 lies above row 1, and it was deselected.
    EXPECT_EQ(ListView_GetNextItem(lv, 1, LVNI_ABOVE | LVNI_SELECTED), -1);
    // A start past the last row searches upward from the last row.
    EXPECT_EQ(ListView_GetNextItem(lv, 50, LVNI_ABOVE | LVNI_SELECTED), 3);
    EXPECT_EQ(ListView_GetItemState(lv, 1, LVIS_SELECTED | LVIS_FOCUSED), UINT(LVIS_SELECTED));
    EXPECT_TRUE(ListView_DeleteItem(lv, 0));
    // The mark was on fig at row 2; with Apple gone, fig is at row 1.
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTIONMARK, 0, 0), 1);
    EXPECT_TRUE(ListView_DeleteItem(lv, 1));
    // Two rows are left after the second deletion, so index 2 is past the end.
    EXPECT_FALSE(ListView_DeleteItem(lv, 2));
    EXPECT_EQ(ListRows(lv), (std::vector<std::string>{"banana", "pear"}));

    // The extended styles change under their mask; the old ones come back.
    EXPECT_EQ(ListView_SetExtendedListViewStyleEx(lv, 0, LVS_EX_FULLROWSELECT), 0u);
    // A mask of 0 in the call before means all styles. Here the mask names the grid lines alone,
    // so the full-row selection set earlier stays on, and it is also the old value returned.
    EXPECT_EQ(ListView_SetExtendedListViewStyleEx(lv, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES), DWORD(LVS_EX_FULLROWSELECT));
    EXPECT_EQ(ListView_GetExtendedListViewStyle(lv), DWORD(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    EXPECT_TRUE(SendMessageA(lv, LVM_SETBKCOLOR, 0, RGB(10, 20, 30)));
    EXPECT_EQ(COLORREF(SendMessageA(lv, LVM_GETBKCOLOR, 0, 0)), RGB(10, 20, 30));

    // Sorting by index hands the comparison the rows' places, not their values.
    LVITEMA add{};
    add.mask = LVIF_TEXT;
    add.iItem = 0;
    add.pszText = (LPSTR) "cherry";
    // Index 0 is asked, but sorting puts cherry between banana and pear. The places 0, 1 and 2 are
    // then reversed by the comparison.
    ListView_InsertItem(lv, &add);
    EXPECT_TRUE(ListView_SortItemsEx(lv, ByIndexDescending, 0));
    EXPECT_EQ(ListRows(lv), (std::vector<std::string>{"pear", "cherry", "banana"}));
    char cell[4];
    LVITEMA part{};
    part.pszText = cell;
    part.cchTextMax = sizeof cell;
    // The row is given in wParam, and the zeroed structure selects the first cell. Four bytes hold
    // "che" and the terminator, which the count leaves out.
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMTEXTA, 1, (LPARAM)&part), 3); // as much as fits
    EXPECT_STREQ(cell, "che");
    DestroyWindow(main);
    Drain();
}

TEST(Controls, ProgressBarsAndTooltips)
{
    RegisterTrace();
    HWND main = CreateWindowExA(0, "trace_class", "bars", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 100, 10, main, (HMENU)723, nullptr, nullptr);
    // Returns the range from before the call, here the default of 0 to 100, packed with the low
    // limit in the low word.
    EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELRESULT(0, 100));
    // The answer is the position before the change, so 80 being clamped shows only in the next
    // line.
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 80, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 50); // clamped to the range
    SendMessageA(bar, PBM_SETPOS, 45, 0);
    SendMessageA(bar, PBM_SETSTEP, 10, 0);
    SendMessageA(bar, PBM_STEPIT, 0, 0);
    // 45 + 10 = 55 passes the end at 50. The range 0 to 50 has 51 positions, and 55 - 51 = 4.
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 4); // past the end it starts over
    PBRANGE range{};
    // FALSE asks for the upper limit as the result; the structure receives both limits.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, (LPARAM)&range), 50);
    EXPECT_EQ(range.iLow, 0);

    HWND button = CreateWindowExA(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_ICON, 0, 0, 16, 15, main, (HMENU)1014, nullptr, nullptr);
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, main,
                               nullptr, nullptr, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // Says that uId holds a window handle instead of a number, so the tool is the button itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = main;
    ti.uId = (UINT_PTR)button;
    ti.lpszText = (LPSTR) "Add";
    EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&ti));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    ti.lpszText = (LPSTR) "Add a phone";
    // The tool is found by its hwnd and uId, which are unchanged from when it was added; only the
    // text differs.
    SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, (LPARAM)&ti);
    compat::ui::ControlView view;
    compat::ui::WindowView w = compat::ui::DescribeWindow(main);
    ShowWindow(main, SW_SHOW);
    w = compat::ui::DescribeWindow(main);
    // Looked up by the button's control id. The assertion stops the test before a null result
    // would be dereferenced in the next line.
    ASSERT_NE(w.Find(1014), nullptr);
    EXPECT_EQ(w.Find(1014)->tooltip, "Add a phone"); // what the user sees of an icon button
    EXPECT_TRUE(SendMessageA(tip, TTM_SETTITLEA, TTI_WARNING, (LPARAM) "Title"));
    EXPECT_FALSE(SendMessageA(tip, TTM_SETTITLEA, 9, (LPARAM) "Title"));
    SendMessageA(tip, TTM_SETTIPBKCOLOR, RGB(1, 2, 3), 0);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTIPBKCOLOR, 0, 0), RGB(1, 2, 3));
    DestroyWindow(main);
    // The tooltip is a popup, so the main window given at its creation is its owner, not its
    // parent.
    EXPECT_FALSE(IsWindow(tip)); // owned windows go with their owner
    Drain();
}

namespace {
// Hands a string to the control piece by piece. The cookie points to a std::string that is used up
// as it is read; once it is empty, zero bytes are reported and the stream ends. The string must
// outlive the EM_STREAMIN call.
DWORD CALLBACK FeedRtf(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG *done)
{
    auto *text = (std::string *)cookie;
    // The control says how much its buffer holds, and no more than that or than what is left may
    // be copied.
    LONG n = LONG(std::min<size_t>(size_t(size), text->size()));
    memcpy(buffer, text->data(), size_t(n));
    text->erase(0, size_t(n));
    *done = n;
    return 0;
}
} // namespace

TEST(Controls, RichEditTakesRtfAndKeepsFormats)
{
    RegisterTrace();
    HWND main = CreateWindowExA(0, "trace_class", "rich", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND re = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | ES_MULTILINE, 0, 0, 100, 100, main, (HMENU)115, nullptr, nullptr);
    SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM) "Bold ");
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD | CFM_FACE;
    cf.dwEffects = CFE_BOLD;
    strcpy(cf.szFaceName, "Verdana");
    // Nothing is selected, so the format applies to what is inserted at the caret next, not to the
    // "Bold " already there.
    SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM) "text");
    // Position 6 is inside "text", which takes positions 5 to 8, so the format read back is that
    // of the inserted word.
    SendMessageA(re, EM_SETSEL, 6, 6);
    CHARFORMATA got{};
    got.cbSize = sizeof got;
    SendMessageA(re, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&got);
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
    EXPECT_STREQ(got.szFaceName, "Verdana");
    // The font table and the row settings leave no text behind. \'e9 is one byte in hex and \{ a
    // literal brace, while \cell is read as a tab and \row as a line break.
    std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\trowd \\cellx100\\intbl a\\'e9\\{\\cell\\row}";
    EDITSTREAM es{(DWORD_PTR)&rtf, 0, FeedRtf};
    int end = GetWindowTextLengthA(re);
    SendMessageA(re, EM_SETSEL, end, end);
    // SFF_SELECTION inserts at the caret, which was just put at the end; without it the stream
    // would replace the whole text.
    SendMessageA(re, EM_STREAMIN, SF_RTF | SFF_SELECTION, (LPARAM)&es);
    char text[64];
    GetWindowTextA(re, text, sizeof text);
    EXPECT_STREQ(text, "Bold texta\xe9{\t\r\n");
    // In the text as read above, the tab is character 12 and the break takes 13 and 14, so 15 is
    // on the empty second line.
    EXPECT_EQ(SendMessageA(re, EM_EXLINEFROMCHAR, 0, 12), 0);
    EXPECT_EQ(SendMessageA(re, EM_EXLINEFROMCHAR, 0, 15), 1);
    DestroyWindow(main);
    Drain();
}

namespace {
// The counterpart of FeedRtf: appends each piece to the string behind the cookie and reports all
// of it as taken, so that the control goes on to the next.
DWORD CALLBACK TakeStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG *done)
{
    ((std::string *)cookie)->append((const char *)buffer, size_t(size));
    *done = size;
    return 0;
}

// The content in the given format. SendMessageA returns after the last call of TakeStream, so the
// local string is complete by then.
std::string StreamOut(HWND re, WPARAM format)
{
    std::string out;
    EDITSTREAM es{(DWORD_PTR)&out, 0, TakeStream};
    SendMessageA(re, EM_STREAMOUT, format, (LPARAM)&es);
    return out;
}
} // namespace

// Selections by range, text ranges, lines, the text limit, change notifications on request, replacing the
// selection or everything, paragraph formats and what a stream out gives.
TEST(Controls, RichEditSelectionLimitsParagraphsAndStreams)
{
    RegisterTrace();
    HWND main = CreateWindowExA(0, "trace_class", "rich", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND re = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | ES_MULTILINE, 0, 0, 100, 100, main, (HMENU)116, nullptr, nullptr);
    SetWindowTextA(re, "one two");
    CHARRANGE all{0, -1};
    SendMessageA(re, EM_EXSETSEL, 0, (LPARAM)&all);
    CHARRANGE sel{};
    SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&sel);
    EXPECT_EQ(sel.cpMin, 0);
    // An end of -1 stands for the end of the text, read back as its length, 7.
    EXPECT_EQ(sel.cpMax, 7);
    SendMessageA(re, EM_SETSEL, 4, 7);
    DWORD a = 0, b = 0;
    // The result packs start and end into its two words, besides filling the pointers. Further
    // down the pointers are left null and the result alone is used.
    EXPECT_EQ(SendMessageA(re, EM_GETSEL, (WPARAM)&a, (LPARAM)&b), MAKELRESULT(4, 7));
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 7u);
    char text[32];
    // The message takes no buffer size, so the buffer must have room for the selection and a
    // terminator.
    EXPECT_EQ(SendMessageA(re, EM_GETSELTEXT, 0, (LPARAM)text), 3);
    EXPECT_STREQ(text, "two");
    EXPECT_NE(SendMessageA(re, EM_SELECTIONTYPE, 0, 0) & 1, 0); // SEL_TEXT
    // The end of the range is not included: 0 to 3 gives "one".
    TEXTRANGEA range{{0, 3}, text};
    EXPECT_EQ(SendMessageA(re, EM_GETTEXTRANGE, 0, (LPARAM)&range), 3);
    EXPECT_STREQ(text, "one");
    EXPECT_EQ(SendMessageA(re, EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_EQ(StreamOut(re, SF_TEXT), "one two");
    EXPECT_EQ(StreamOut(re, SF_TEXT | SFF_SELECTION), "two");
    // Deselecting leaves the caret at the end of the selection.
    SendMessageA(re, EM_SETSEL, WPARAM(-1), 0);
    EXPECT_EQ(SendMessageA(re, EM_GETSEL, 0, 0), MAKELRESULT(7, 7));
    EXPECT_EQ(SendMessageA(re, EM_SELECTIONTYPE, 0, 0), 0); // SEL_EMPTY

    // The RTF it writes reads back as the same text.
    SetWindowTextA(re, "a{b}\\c d");
    // Braces and the backslash are RTF's own signs, so this text comes back intact only if they
    // are escaped on the way out and read back on the way in.
    std::string rtf = StreamOut(re, SF_RTF);
    EXPECT_EQ(rtf.compare(0, 5, "{\\rtf"), 0) << rtf;
    // Emptied first, so that the text checked below can come from the stream alone.
    SetWindowTextA(re, "");
    EDITSTREAM in{(DWORD_PTR)&rtf, 0, FeedRtf};
    SendMessageA(re, EM_STREAMIN, SF_RTF, (LPARAM)&in);
    GetWindowTextA(re, text, sizeof text);
    EXPECT_STREQ(text, "a{b}\\c d");

    // Change notifications only when asked for; the limit cuts what is typed in.
    g_trace.clear();
    SetWindowTextA(re, "");
    SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM) "ab");
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(SendMessageA(re, EM_SETEVENTMASK, 0, ENM_CHANGE), 0);
    EXPECT_EQ(SendMessageA(re, EM_GETEVENTMASK, 0, 0), ENM_CHANGE);
    SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM) "c");
    // The id is the rich edit's own, and a single entry shows that just the notification asked for
    // was sent.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"command 116"}));
    SendMessageA(re, EM_SETEVENTMASK, 0, 0);
    SendMessageA(re, EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(SendMessageA(re, EM_GETLIMITTEXT, 0, 0), 5);
    SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM) "defgh");
    GetWindowTextA(re, text, sizeof text);
    // Three characters are there and the limit is 5, so two of the five inserted fit.
    EXPECT_STREQ(text, "abcde");
    SendMessageA(re, EM_EXLIMITTEXT, 0, 100);

    // Replacing the selection or the whole text.
    SendMessageA(re, EM_SETSEL, 1, 3);
    SETTEXTEX only_selection{ST_SELECTION, CP_ACP};
    // The selection from 1 to 3 is "bc", so "abcde" becomes "aXYde". The other flag, ST_DEFAULT,
    // replaces the whole text whatever is selected.
    EXPECT_EQ(SendMessageA(re, EM_SETTEXTEX, (WPARAM)&only_selection, (LPARAM) "XY"), 1);
    GetWindowTextA(re, text, sizeof text);
    EXPECT_STREQ(text, "aXYde");
    SETTEXTEX everything{ST_DEFAULT, CP_ACP};
    SendMessageA(re, EM_SETTEXTEX, (WPARAM)&everything, (LPARAM) "new");
    GetWindowTextA(re, text, sizeof text);
    EXPECT_STREQ(text, "new");

    // Paragraphs: alignment, an indent and an indent relative to it.
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    // The mask names the fields that count, and the others are left alone. That is how the
    // centring survives the second call, which has just the indent in its mask.
    pf.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT;
    pf.wAlignment = PFA_CENTER;
    pf.dxStartIndent = 100;
    EXPECT_TRUE(SendMessageA(re, EM_SETPARAFORMAT, 0, (LPARAM)&pf));
    pf.dwMask = PFM_OFFSETINDENT;
    pf.dxStartIndent = 50;
    EXPECT_TRUE(SendMessageA(re, EM_SETPARAFORMAT, 0, (LPARAM)&pf));
    PARAFORMAT back{};
    back.cbSize = sizeof back;
    SendMessageA(re, EM_GETPARAFORMAT, 0, (LPARAM)&back);
    EXPECT_EQ(back.wAlignment, PFA_CENTER);
    // The offset is added to the indent already set: 100 + 50.
    EXPECT_EQ(back.dxStartIndent, 150);
    PARAFORMAT small{};
    // The size tells the control which form of the structure it gets; 4 matches none, so the call
    // is refused.
    small.cbSize = 4;
    EXPECT_FALSE(SendMessageA(re, EM_SETPARAFORMAT, 0, (LPARAM)&small));

    SendMessageA(re, EM_SETBKGNDCOLOR, 0, RGB(1, 2, 3));
    // The answer is the colour that was set before this call.
    EXPECT_EQ(SendMessageA(re, EM_SETBKGNDCOLOR, 0, RGB(4, 5, 6)), LRESULT(RGB(1, 2, 3)));
    SendMessageA(re, EM_SETREADONLY, TRUE, 0);
    EXPECT_TRUE(GetWindowLongA(re, GWL_STYLE) & ES_READONLY);
    SendMessageA(re, EM_SETREADONLY, FALSE, 0);
    EXPECT_FALSE(GetWindowLongA(re, GWL_STYLE) & ES_READONLY);
    DestroyWindow(main);
    Drain();
}

// A menu needs no window here. The items end up as New, Open and the separator, because New is
// inserted at position 0 after the other two were appended.
TEST(Menus, AppendInsertAndRead)
{
    HMENU m = CreateMenu();
    EXPECT_TRUE(AppendMenuA(m, MF_STRING, 10, "&Open"));
    EXPECT_TRUE(AppendMenuA(m, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_STRING, 11, "&New"));
    EXPECT_EQ(GetMenuItemCount(m), 3);
    // Position 1 is Open, pushed down by the insertion.
    EXPECT_EQ(GetMenuItemID(m, 1), 10u);
    char text[16];
    // MF_BYCOMMAND makes 11 an item id; by position the same item would be 0.
    GetMenuStringA(m, 11, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&New");
    // A number that is no menu handle must be refused by the call.
    EXPECT_FALSE(AppendMenuA((HMENU)12345, MF_STRING, 1, "x"));
    EXPECT_TRUE(DestroyMenu(m));
}
