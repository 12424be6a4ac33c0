// Dialogs, controls and the script driver: a sample dialog procedure with every control kind, posted
// commands, a nested modal dialog and a message box, answered by queued script actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "compat/dialogs.h"
#include "testenv.h"

namespace {

// Dialog procedures append to this in the order they run, so it records the sequence of events as
// well as their presence. It outlives a dialog; ResetDialegs empties it before the next run.
std::vector<std::string> g_log;

void Log(const std::string &s) { g_log.push_back(s); }
bool Logged(const std::string &s)
{
    for (auto &l : g_log)
        if (l == s) return true;
    return false;
}
// Gives the position of the first equal entry. An absent entry gives the largest size_t, so a
// less-than comparison fails when its left side was never logged. A missing right side would still
// compare as greater, which is why the caller checks that entry with Logged as well.
size_t LogIndex(const std::string &s)
{
    for (size_t i = 0; i < g_log.size(); i++)
        if (g_log[i] == s) return i;
    return size_t(-1);
}

// What the dialog procedures read from the controls before they close, compared with the script
// once the dialog has returned. The defaults differ from the values the full script produces, so a
// field nobody filled shows up as a failure; -1 in row is also what the list view reports when no
// row is selected.
struct Result {
    std::string edit;
    UINT check = 0;
    int radio = 0;
    std::string list;
    std::string combo;
    int row = -1;
    std::string nested;
    int box = 0;
};
Result g_result;

// Registered during static initialisation, before a test runs, and later found only through the
// string "TestNested" that is passed to DialogBoxParamA. Control 100 is the one that NestedProc
// reads and the script types into.
const compat::DialogRegistration kNested({"TestNested",
                                          "Inner",
                                          0,
                                          0,
                                          0,
                                          120,
                                          50,
                                          {{"Edit", "", 100, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 100, 12},
                                           {"Button", "&Ok", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 25, 50, 14}}});

// The ids tie this template to SampleProc and to the script lines. The radio buttons 716 to 718
// must stay consecutive, because CheckRadioButton and the loop under IDOK treat them as a range,
// and WS_GROUP on 716 starts their group. Controls 700 to 799 are the ones whose clicks are
// logged. Neither the list box nor the combo box has a sort style, so items keep the order in
// which they are added.
const compat::DialogRegistration kSample(
    {"TestSample",
     "Sample",
     0,
     0,
     0,
     300,
     220,
     {{"Static", "&Name:", -1, SS_LEFT, 7, 7, 40, 8},
      {"Edit", "", 601, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 5, 120, 12},
      {"Edit", "fixed", 602, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 180, 5, 100, 12},
      {"Button", "&Tick", 710, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 22, 80, 10},
      {"Button", "Place", 719, BS_GROUPBOX, 7, 35, 140, 50},
      {"Button", "&Local", 716, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 45, 80, 10},
      {"Button", "&Client", 717, BS_AUTORADIOBUTTON, 12, 57, 80, 10},
      {"Button", "&Server", 718, BS_AUTORADIOBUTTON, 12, 69, 80, 10},
      {"ListBox", "", 1033, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 150, 35, 70, 40},
      {"ComboBox", "", 308, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 225, 35, 70, 60},
      {"SysListView32", "", 302, LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, 7, 90, 200, 60},
      {"msctls_progress32", "", 723, 0, 7, 155, 200, 10},
      {"Button", "&Nested...", 650, BS_PUSHBUTTON | WS_TABSTOP, 210, 90, 60, 14},
      {"Button", "&Ask", 651, BS_PUSHBUTTON | WS_TABSTOP, 210, 108, 60, 14},
      {"Button", "&Ok", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 200, 50, 14},
      {"Button", "&Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 200, 50, 14}}});

// Handles only initialisation and OK; everything else is left to the dialog manager by returning
// FALSE. The edit text has to be read before EndDialog, while the control can still answer.
INT_PTR CALLBACK NestedProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    // TRUE here lets the dialog manager give the focus to the first control that can take it.
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
        char text[64];
        GetDlgItemTextA(dlg, 100, text, sizeof text);
        g_result.nested = text;
        // 7 becomes the return value of the DialogBoxParamA call inside SampleProc, which logs it
        // as "nested 7". It is neither IDOK nor IDCANCEL, so it can only have come from here.
        EndDialog(dlg, 7);
        return TRUE;
    }
    return FALSE;
}

// Fills the controls at initialisation, logs what the controls report while the dialog runs, and
// on OK copies their state into g_result. Commands that open another window or end the dialog
// return TRUE; the logging tests do not return, so one command passes through all of them before
// reaching the ids below.
INT_PTR CALLBACK SampleProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // Positions follow from this order: "alpha" is item 0 and "gamma" item 2.
        for (const char *s : {"alpha", "beta", "gamma"}) SendDlgItemMessageA(dlg, 1033, LB_ADDSTRING, 0, (LPARAM)s);
        for (const char *s : {"Red", "Green", "Blue"}) SendDlgItemMessageA(dlg, 308, CB_ADDSTRING, 0, (LPARAM)s);
        HWND lv = GetDlgItem(dlg, 302);
        LVCOLUMNA col{};
        // The mask says which members of the structure count; without LVCF_TEXT the heading would
        // be ignored. The structure is reused for the second column with only its text changed, so
        // both are 80 wide.
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 80;
        col.pszText = (LPSTR) "Name";
        ListView_InsertColumn(lv, 0, &col);
        col.pszText = (LPSTR) "Size";
        ListView_InsertColumn(lv, 1, &col);
        const char *rows[][2] = {{"one.img", "10"}, {"two.img", "20"}};
        for (int i = 0; i < 2; i++) {
            LVITEMA it{};
            // LVIF_PARAM is needed for lParam to be stored with the row and come back in the
            // notifications.
            it.mask = LVIF_TEXT | LVIF_PARAM;
            it.iItem = i;
            it.pszText = (LPSTR)rows[i][0];
            // A value distinct from the row number, so the log shows that both travel correctly:
            // selecting "two.img", row 1, gives "LVN_ITEMCHANGED 1 101".
            it.lParam = 100 + i;
            ListView_InsertItem(lv, &it);
            // Sets the text of column 1, which is possible only once the row exists, so it has to
            // follow the insertion.
            ListView_SetItemText(lv, i, 1, (LPSTR)rows[i][1]);
        }
        CheckRadioButton(dlg, 716, 718, 716);
        // The range comes before any position is set, since a position is held within the range:
        // with 0 to 10, the later 5 is half way.
        SendDlgItemMessageA(dlg, 723, PBM_SETRANGE, 0, MAKELPARAM(0, 10));
        // Posted, not sent: the command waits in the queue until this handler has returned and the
        // message loop runs. It therefore tests that queued messages are handled before the driver
        // acts on the dialog.
        PostMessageA(dlg, WM_COMMAND, 900, 0);
        Log("init");
        return TRUE;
    }
    case WM_NOTIFY: {
        // Each notification structure used below begins with an NMHDR, so the code can be read
        // first and decides which larger structure lp really points to.
        auto *h = (NMHDR *)lp;
        if (h->code == LVN_ITEMCHANGED) {
            auto *nm = (NMLISTVIEW *)lp;
            // A change that only takes the selection away also arrives here, but without
            // LVIS_SELECTED in the new state, so just the row gaining the selection is logged.
            if (nm->uNewState & LVIS_SELECTED) Log("LVN_ITEMCHANGED " + std::to_string(nm->iItem) + " " + std::to_string(nm->lParam));
        } else if (h->code == LVN_COLUMNCLICK) {
            // The clicked column is in iSubItem, counted from 0: "header 302 Size" is logged as
            // column 1.
            Log("LVN_COLUMNCLICK " + std::to_string(((NMLISTVIEW *)lp)->iSubItem));
        } else if (h->code == NM_DBLCLK) {
            Log("NM_DBLCLK " + std::to_string(((NMITEMACTIVATE *)lp)->iItem));
        }
        return FALSE;
    }
    case WM_COMMAND: {
        // The low word holds the control id and the high word the notification code. The branches
        // for 650, 651, IDOK and IDCANCEL look at the id alone, so a command from the keyboard is
        // treated like a click.
        int id = LOWORD(wp), code = HIWORD(wp);
        if (id == 900) {
            Log("posted 900");
            // Moves the bar to the 5 that the test later finds in the first window record, which
            // proves that the command ran before that record was made.
            SendDlgItemMessageA(dlg, 723, PBM_SETPOS, 5, 0);
            return TRUE;
        }
        if (id == 601 && code == EN_CHANGE) Log("EN_CHANGE 601");
        if (id == 1033 && code == LBN_SELCHANGE) Log("LBN_SELCHANGE");
        if (id == 1033 && code == LBN_DBLCLK) Log("LBN_DBLCLK");
        if (id == 308 && code == CBN_SELCHANGE) Log("CBN_SELCHANGE");
        // BN_CLICKED is 0, the same as the code of a command that no control sent, so the id range
        // is needed too. It covers the check box and the radio buttons but leaves out the push
        // buttons.
        if (code == BN_CLICKED && id >= 700 && id < 800) Log("BN_CLICKED " + std::to_string(id));
        if (id == 650) {
            // The nested call runs its own modal loop and returns only after NestedProc has ended
            // its dialog. Until then this handler stays on the stack, and the script lines meant
            // for "TestNested" are used up inside it.
            Log("nested " + std::to_string(DialogBoxParamA(nullptr, "TestNested", dlg, NestedProc, 0)));
            return TRUE;
        }
        if (id == 651) {
            g_result.box = MessageBoxA(dlg, "Go on?", "Sample", MB_YESNO | MB_ICONQUESTION);
            return TRUE;
        }
        if (id == IDOK) {
            char text[100];
            // All the controls are read before EndDialog. The one buffer serves the edit, the list
            // box and the combo box in turn, so each text is copied into g_result before the next
            // read overwrites it.
            GetDlgItemTextA(dlg, 601, text, sizeof text);
            g_result.edit = text;
            g_result.check = IsDlgButtonChecked(dlg, 710);
            // The group has at most one button checked; with none, radio stays 0.
            for (int r = 716; r <= 718; r++)
                if (IsDlgButtonChecked(dlg, r)) g_result.radio = r;
            LRESULT i = SendDlgItemMessageA(dlg, 1033, LB_GETCURSEL, 0, 0);
            // LB_GETCURSEL gives LB_ERR, which is negative, when nothing is selected; the list
            // field then stays empty. The comma joins both steps under the same condition.
            if (i >= 0) SendDlgItemMessageA(dlg, 1033, LB_GETTEXT, WPARAM(i), (LPARAM)text), g_result.list = text;
            // For a drop-down list the window text is the selected item, so no index is needed.
            GetDlgItemTextA(dlg, 308, text, sizeof text);
            g_result.combo = text;
            // Starting from -1 searches from the first row on. The list allows a single selection,
            // so the first match is the only one, and -1 comes back if there is none.
            g_result.row = ListView_GetNextItem(GetDlgItem(dlg, 302), -1, LVNI_SELECTED);
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            // Ends without touching g_result, so a cancelled dialog leaves the defaults in place.
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

// Needed before each dialog that is run, because the log, the result and the records kept by
// tvtest::User() are shared by the whole program. Script lines are queued after this call, so that
// they start from a cleared driver.
void ResetDialegs()
{
    tvtest::ResetUser();
    tvtest::User().Clear();
    g_log.clear();
    g_result = Result{};
}

// The assertion sits in a helper, so a line that is refused ends this function but not the calling
// test; the message names the line.
void Queue(std::initializer_list<const char *> lines)
{
    for (const char *l : lines) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

} // namespace

TEST(Dialogs, ScriptDriverActsOnEveryControlKind)
{
    ResetDialegs();
    // The lines are taken in order by whichever window is waiting. "click 651" opens the message
    // box and "answer YES" replies to it; "click 650" opens the nested dialog, and the bracketed
    // name ties the next lines to it. Once that dialog closes, "click 1" presses IDOK in the outer
    // one.
    Queue({"type 601 hello world", "check 710", "click \"&Client\"", "choose 1033 beta", "choose 308 Green",
           "choose 302 two.img", "header 302 Size", "click 651", "answer YES", "click 650",
           "[TestNested] type 100 inner", "[TestNested] enter",
           // OK by its button: the focus goes back to the button that opened the nested dialog, which Enter
           // would press on Windows
           "click 1"});
    INT_PTR r = DialogBoxParamA(nullptr, "TestSample", nullptr, SampleProc, 0);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(g_result.edit, "hello world");
    EXPECT_EQ(g_result.check, UINT(BST_CHECKED));
    EXPECT_EQ(g_result.radio, 717);
    EXPECT_EQ(g_result.list, "beta");
    EXPECT_EQ(g_result.combo, "Green");
    // Rows count from 0, so 1 is "two.img".
    EXPECT_EQ(g_result.row, 1);
    EXPECT_EQ(g_result.nested, "inner");
    EXPECT_EQ(g_result.box, IDYES);
    for (const char *s : {"EN_CHANGE 601", "BN_CLICKED 710", "BN_CLICKED 717", "LBN_SELCHANGE", "CBN_SELCHANGE",
                          "LVN_ITEMCHANGED 1 101", "LVN_COLUMNCLICK 1", "nested 7"})
        EXPECT_TRUE(Logged(s)) << s;
    // The posted command is handled before the user is asked for anything.
    EXPECT_LT(LogIndex("posted 900"), LogIndex("EN_CHANGE 601"));
    // An assertion that stops the test, since the next line reads element 0.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Go on?");
    // An empty queue shows that each action was used and none was left behind when the dialog
    // closed.
    EXPECT_TRUE(tvtest::User().actions.empty());
    // The windows the driver was asked about, with what they showed the first time.
    ASSERT_GE(tvtest::User().windows.size(), 2u);
    // A stored description and not a live view: the dialog has been destroyed by now, yet its
    // controls can still be looked up.
    const auto &first = tvtest::User().windows[0];
    EXPECT_EQ(first.name, "TestSample");
    EXPECT_EQ(first.caption, "Sample");
    EXPECT_EQ(first.default_id, IDOK);
    const auto *bar = first.Find(723);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->pos, 5);
    EXPECT_EQ(bar->high, 10);
    const auto *radio = first.Find(716);
    ASSERT_NE(radio, nullptr);
    // 716 was checked at initialisation, and the script moved the check to 717 only later, so this
    // confirms that the record holds the earlier state.
    EXPECT_EQ(radio->check, BST_CHECKED);
    // The letter after the ampersand in "&Local", in lower case.
    EXPECT_EQ(radio->Accelerator(), 'l');
    EXPECT_EQ(tvtest::User().windows[1].name, "TestNested");
    // The record still holds the old handle value, but the window behind it is gone.
    EXPECT_FALSE(IsWindow(first.hwnd));
}

TEST(Dialogs, EnterEscapeAndDoubleClicks)
{
    // A null logged means that only the return value is compared. In the fourth case "dblclick
    // 302" names no item and acts on the row chosen just before it, hence "NM_DBLCLK 0".
    struct Case {
        std::vector<const char *> lines;
        INT_PTR result;
        const char *logged;
    } cases[] = {
        {{"escape"}, IDCANCEL, nullptr},
        {{"close"}, IDCANCEL, nullptr},
        {{"dblclick 1033 gamma", "enter"}, IDOK, "LBN_DBLCLK"},
        {{"choose 302 #0", "dblclick 302", "enter"}, IDOK, "NM_DBLCLK 0"},
        // Nothing queued: the default button, as the auto driver would.
        {{}, IDOK, nullptr},
    };
    for (auto &c : cases) {
        // Each case starts afresh; otherwise a "LBN_DBLCLK" from an earlier case could satisfy a
        // later one.
        ResetDialegs();
        for (auto *l : c.lines) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
        EXPECT_EQ(DialogBoxParamA(nullptr, "TestSample", nullptr, SampleProc, 0), c.result);
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << c.logged;
        }
    }
}

TEST(Dialogs, EndingAtInitialisationNeverAsksTheUser)
{
    ResetDialegs();
    // The lambda captures nothing, which is what allows it to convert to a plain dialog procedure
    // pointer.
    auto proc = [](HWND dlg, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            EndDialog(dlg, 42);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, "TestNested", nullptr, proc, 0), 42);
    // No window was recorded, so the driver was never consulted although the dialog had been
    // created.
    EXPECT_TRUE(tvtest::User().windows.empty());
    // -1 is the failure value of DialogBoxParamA, distinct from the 42 that proc would have given
    // had a dialog been made.
    EXPECT_EQ(DialogBoxParamA(nullptr, "NoSuchTemplate", nullptr, proc, 0), -1);
}

// The checks run inside WM_INITDIALOG, when the controls already exist but the driver has not yet
// been asked for anything. SampleProc is not used, so the controls start as the template made
// them.
TEST(Dialogs, RadioGroupsCheckFunctionsAndTheDefaultButton)
{
    ResetDialegs();
    auto proc = [](HWND dlg, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg != WM_INITDIALOG) return FALSE;
        // An auto radio button clears the others of its group only.
        CheckDlgButton(dlg, 710, BST_CHECKED);
        // BM_CLICK goes through the button's own automatic behaviour, unlike CheckRadioButton
        // below, which sets the states of a range of ids directly. Check box 710 has to come
        // through unchanged.
        SendDlgItemMessageA(dlg, 718, BM_CLICK, 0, 0);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 718), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dlg, 716), UINT(BST_UNCHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dlg, 710), UINT(BST_CHECKED));
        // Clears 716 to 718 and then checks 717, so the check that the click put on 718 must be
        // gone.
        CheckRadioButton(dlg, 716, 718, 717);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 717), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dlg, 718), UINT(BST_UNCHECKED));
        // A disabled button takes no click (the layer's own BM_CLICK: the system's sends the button its mouse
        // messages whatever its state).
        EnableWindow(GetDlgItem(dlg, 710), FALSE);
#ifndef _WIN32
        // 710 is an automatic check box and is checked now, so a click that was accepted would
        // clear it. Finding it still checked means the click was ignored.
        SendDlgItemMessageA(dlg, 710, BM_CLICK, 0, 0);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 710), UINT(BST_CHECKED));
#endif
        // Enter presses the push button that has the focus, else the one with the default style.
        EXPECT_EQ(compat::ui::DescribeWindow(dlg).default_id, IDOK);
        // BM_SETSTYLE changes only the button it is sent to, so IDOK has to lose the default style
        // explicitly before 651 gains it; otherwise two buttons would carry it.
        SendDlgItemMessageA(dlg, IDOK, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SendDlgItemMessageA(dlg, 651, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        // An edit control takes the focus so that no push button has it, which leaves the default
        // style to decide.
        SetFocus(GetDlgItem(dlg, 601));
        EXPECT_EQ(compat::ui::DescribeWindow(dlg).default_id, 651);
        // Now the focus and the default style disagree: 651 still has the style, but Cancel has
        // the focus and wins.
        SetFocus(GetDlgItem(dlg, IDCANCEL));
        EXPECT_EQ(compat::ui::DescribeWindow(dlg).default_id, IDCANCEL);
        // The test expects this 5 outside, which confirms that the procedure ran to its end and
        // that the checks above were not skipped.
        EndDialog(dlg, 5);
        return TRUE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, "TestSample", nullptr, proc, 0), 5);
}

TEST(Dialogs, ScriptLines)
{
    // The kind, id and text count only where ok is true; refused lines carry fillers. The table
    // also fixes details of the syntax: an id may be hexadecimal, "\n" in a typed text becomes a
    // line break while the backslashes of "C:\dir\a b" stay, and "answer no" stores IDNO as the
    // id.
    struct Case {
        const char *line;
        bool ok;
        compat::ui::Action::Kind kind;
        int id;
        const char *text;
    } cases[] = {
        {"click 702", true, compat::ui::Action::Click, 702, ""},
        {"type 601 C:\\dir\\a b", true, compat::ui::Action::Type, 601, "C:\\dir\\a b"},
        {"type 601 two\\nlines", true, compat::ui::Action::Type, 601, "two\nlines"},
        {"type 601", true, compat::ui::Action::Type, 601, ""},
        {"choose 0x470 #2", true, compat::ui::Action::Choose, 0x470, "#2"},
        {"header 302 Name", true, compat::ui::Action::Header, 302, "Name"},
        {"answer no", true, compat::ui::Action::Answer, IDNO, ""},
        {"folder C:\\Talvera", true, compat::ui::Action::Folder, 0, "C:\\Talvera"},
        {"enter", true, compat::ui::Action::Enter, 0, ""},
        {"click", false, compat::ui::Action::Enter, 0, ""},
        {"click abc", false, compat::ui::Action::Enter, 0, ""},
        {"choose 1033", false, compat::ui::Action::Enter, 0, ""},
        {"enter now", false, compat::ui::Action::Enter, 0, ""},
        {"press F1", false, compat::ui::Action::Enter, 0, ""},
        {"[Dlg click 1", false, compat::ui::Action::Enter, 0, ""},
    };
    for (auto &c : cases) {
        compat::ui::Action a;
        std::string error;
        EXPECT_EQ(compat::ui::ParseAction(c.line, &a, &error), c.ok) << c.line;
        if (!c.ok) {
            // A refused line must also say why, since the caller has nothing else to show.
            EXPECT_FALSE(error.empty()) << c.line;
            continue;
        }
        EXPECT_EQ(a.kind, c.kind) << c.line;
        EXPECT_EQ(a.id, c.id) << c.line;
        EXPECT_EQ(a.text, c.text) << c.line;
    }
    compat::ui::Action a;
    // The bracketed prefix goes to dialog without its brackets, and a quoted target goes to label
    // without its quotes but with its ampersand, in place of a numeric id. The error pointer may
    // be null here, as the line parses.
    ASSERT_TRUE(compat::ui::ParseAction("[DialegTipus] click \"&Full\"", &a, nullptr));
    EXPECT_EQ(a.dialog, "DialegTipus");
    EXPECT_EQ(a.label, "&Full");
}

TEST(DialogsDeathTest, AScriptThatDoesNotFitIsAnErrorNamingTheDialogAndTheAction)
{
    // The message is a regular expression searched for in what the child process writes to
    // standard error, which is why the parentheses around "Sample" are escaped.
    struct Case {
        const char *line;
        const char *message;
    } cases[] = {
        {"click 999", "\"click 999\" does not fit the window \"TestSample \\(Sample\\)\": there is no control 999"},
        {"type 602 x", "does not fit.*read-only"},
        {"choose 1033 delta", "\"choose 1033 delta\".*no item \"delta\""},
        {"[OtherDialog] enter", "meant for \"OtherDialog\""},
        {"uncheck 716", "radio button is cleared by checking another"},
        {"folder C:\\x", "no folder browser"},
    };
    for (auto &c : cases) {
        // EXPECT_EXIT runs the block in a child process, so the exit does not end the test run and
        // the child's changes to the shared state do not reach the next case. If the dialog
        // returned normally instead of exiting with code 3, the case would fail.
        EXPECT_EXIT(
            {
                ResetDialegs();
                tvtest::User().Queue(c.line);
                DialogBoxParamA(nullptr, "TestSample", nullptr, SampleProc, 0);
            },
            ::testing::ExitedWithCode(3), c.message)
            << c.line;
    }
    // A script file must answer everything: a window with nothing left to do is an error, not a hang.
    EXPECT_EXIT(
        {
            ResetDialegs();
            tvtest::User().answers_required = true;
            DialogBoxParamA(nullptr, "TestSample", nullptr, SampleProc, 0);
        },
        ::testing::ExitedWithCode(3), "no action left for the window \"TestSample");
    // A default button that does not end the dialog is pressed a bounded number of times.
    EXPECT_EXIT(
        {
            ResetDialegs();
            auto stubborn = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
            DialogBoxParamA(nullptr, "TestNested", nullptr, stubborn, 0);
        },
        ::testing::ExitedWithCode(3), "does not end with its default button");
}

TEST(Dialogs, ScriptFilesHoldDialogActionsAndAnswers)
{
    std::string folder = tvtest::NewFolder("dialog_script");
    // The file mixes a comment line, a bracketed dialog name, an answer, an item given by index
    // with a space after it, and a comment after an action. The "#" of "#2" must survive while "#
    // done" is dropped.
    tvtest::WriteFile(folder + "/ok.txt", "# a session\n[TestSample] type 601 Caf\xc3\xa9\nanswer yes\nchoose 1033 #2 \nenter # done\n");
    compat::ui::ScriptDriver d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(folder + "/ok.txt", &error)) << error;
    // The four lines that are not comments give three actions, because "answer yes" goes to the
    // separate queue of answers.
    ASSERT_EQ(d.actions.size(), 3u);
    EXPECT_EQ(d.actions[0].dialog, "TestSample");
    EXPECT_EQ(d.actions[0].text, "Caf\xe9"); // the file is UTF-8, the program's texts Windows-1252
    EXPECT_EQ(d.actions[1].text, "#2");
    EXPECT_EQ(d.actions[2].kind, compat::ui::Action::Enter);
    EXPECT_EQ(d.answers, std::deque<int>{IDYES});
    tvtest::WriteFile(folder + "/bad.txt", "enter\nclick\n");
    EXPECT_FALSE(d.LoadFile(folder + "/bad.txt", &error));
    EXPECT_NE(error.find("bad.txt:2"), std::string::npos) << error;
}

namespace {

// Counts the calls of PlantillaDeferida. It is not reset, so the test compares it with a value
// saved earlier and not with fixed numbers.
int g_plantilles_construides = 0;

compat::DialogTemplate PlantillaDeferida(const char *nom, const char *titol)
{
    g_plantilles_construides++;
    return {nom, titol, 0, 0, 0, 80, 40, {{"Button", "&Ok", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 20, 50, 14}}};
}

} // namespace

// A template given by the function that builds it is built at the first look-up, not when it is
// registered; it keeps its place among the registrations, and of two of one name (compared without case)
// the later holds, whichever way each was given.
TEST(DialogTemplates, ABuilderRunsAtTheFirstLookUpInItsPlace)
{
    const int abans = g_plantilles_construides;
    // A static local is constructed when control reaches it, not at program start, so the count
    // saved just above really precedes the registration. It also lives on after the test, as the
    // registrations at file level do.
    static const compat::DialogRegistration kPrimera([] { return PlantillaDeferida("TestDeferred", "Deferred"); });
    EXPECT_EQ(g_plantilles_construides, abans);
    const compat::DialogTemplate *t = compat::FindDialogTemplate("testdeferred");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "Deferred");
    EXPECT_EQ(g_plantilles_construides, abans + 1);
    ASSERT_NE(compat::FindDialogTemplate("TestDeferred"), nullptr);
    // A second look-up returns the template already built, so the count does not move again.
    EXPECT_EQ(g_plantilles_construides, abans + 1);
    EXPECT_EQ(compat::DialogTemplateNames().back(), "TestDeferred");

    // An eager registration, then a deferred one of the same name: the deferred one holds.
    compat::RegisterDialogTemplate(compat::DialogTemplate{"TestDeferredLater", "Eager", 0, 0, 0, 80, 40, {}});
    static const compat::DialogRegistration kSegona([] { return PlantillaDeferida("TESTDEFERREDLATER", "Later"); });
    ASSERT_NE(compat::FindDialogTemplate("TestDeferredLater"), nullptr);
    EXPECT_EQ(compat::FindDialogTemplate("TestDeferredLater")->caption, "Later");

    // A deferred registration, then an eager one: the eager one holds, and the deferred one was built first.
    static const compat::DialogRegistration kTercera([] { return PlantillaDeferida("TestDeferredEarlier", "Deferred"); });
    const int ara = g_plantilles_construides;
    // The eager registration under the same name forces the waiting builder to run at once, before
    // any look-up. That is why the count rises by one here.
    compat::RegisterDialogTemplate(compat::DialogTemplate{"testdeferredearlier", "Eager", 0, 0, 0, 80, 40, {}});
    EXPECT_EQ(g_plantilles_construides, ara + 1);
    ASSERT_NE(compat::FindDialogTemplate("TestDeferredEarlier"), nullptr);
    EXPECT_EQ(compat::FindDialogTemplate("TestDeferredEarlier")->caption, "Eager");
    const std::vector<std::string> noms = compat::DialogTemplateNames();
    // noms.size() stands for "not found"; the last valid index is one less. A name missing from
    // the list therefore breaks one of the comparisons below.
    size_t primera = noms.size(), segona = noms.size(), tercera = noms.size();
    for (size_t i = 0; i < noms.size(); i++) {
        if (noms[i] == "TestDeferred") primera = i;
        // Either spelling is accepted, as the test fixes the position of the name and not which
        // registration's case is listed.
        if (noms[i] == "TestDeferredLater" || noms[i] == "TESTDEFERREDLATER") segona = i;
        if (noms[i] == "TestDeferredEarlier" || noms[i] == "testdeferredearlier") tercera = i;
    }
    EXPECT_LT(primera, segona);
    EXPECT_LT(segona, tercera);
    EXPECT_EQ(tercera, noms.size() - 1);
}
