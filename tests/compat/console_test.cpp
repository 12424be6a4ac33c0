// The console driver end to end: a child process on a real pseudo-terminal shows a dialog, a progress bar
// and a message box; the test reads the screen and types the answers a person would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include "compat/dialogs.h"
#include "compat/paths.h"
#include "compat/ui.h"
#include "testenv.h"

namespace {

const compat::DialogRegistration kConsoleDialog(
    {"ConsoleSample",
     "Opcions d'instal\xb7laci\xf3", // Windows-1252 on the program's side
     0,
     0,
     0,
     200,
     120,
     {{"Static", "&Carpeta:", -1, SS_LEFT, 7, 7, 40, 8},
      {"Edit", "C:\\Talvera", 601, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 5, 140, 12},
      {"Button", "&Registrar extensions", 712, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 22, 150, 10},
      {"ListBox", "", 1033, LBS_NOTIFY | WS_BORDER | WS_TABSTOP, 7, 36, 100, 40},
      {"Button", "&D'acord", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 100, 50, 14},
      {"Button", "&Cancel\xb7la", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 100, 50, 14}}});

const compat::DialogRegistration kProgressDialog({"ConsoleProgress",
                                                  "Descomprimint",
                                                  0,
                                                  0,
                                                  0,
                                                  200,
                                                  40,
                                                  {{"Static", "Progress", 722, SS_LEFT, 7, 7, 180, 8},
                                                   {"msctls_progress32", "", 723, 0, 7, 20, 180, 10}}});

// Two buttons of one letter, as the installer's two "&Full" buttons, and a text to read of several lines.
const compat::DialogRegistration kKeysDialog(
    {"ConsoleKeys",
     "Talvera",
     0,
     0,
     0,
     200,
     120,
     {{"Button", "&Full", 702, BS_PUSHBUTTON | WS_TABSTOP, 7, 7, 50, 14},
      {"Button", "&Typical", 700, BS_PUSHBUTTON | WS_TABSTOP, 60, 7, 50, 14},
      {"Button", "&Full", 722, BS_PUSHBUTTON | WS_TABSTOP, 7, 30, 50, 14},
      {"Edit", "", 743, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER, 7, 50, 180, 40},
      {"Button", "&Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 100, 50, 14}}});

INT_PTR CALLBACK KeysProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        SetDlgItemTextA(dlg, 743, "QX64.exe\r\nVI32.exe\r\n");
        return TRUE;
    }
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

std::string g_folder;
BOOL g_checked = FALSE;
std::string g_item;

INT_PTR CALLBACK OptionsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        for (const char *s : {"mapes", "paletes", "s\xedmbols"}) SendDlgItemMessageA(dlg, 1033, LB_ADDSTRING, 0, (LPARAM)s);
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        char text[MAX_PATH];
        GetDlgItemTextA(dlg, 601, text, sizeof text);
        g_folder = text;
        g_checked = IsDlgButtonChecked(dlg, 712);
        LRESULT i = SendDlgItemMessageA(dlg, 1033, LB_GETCURSEL, 0, 0);
        if (i >= 0) SendDlgItemMessageA(dlg, 1033, LB_GETTEXT, WPARAM(i), (LPARAM)text), g_item = text;
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

// The unpacking dialog: it moves its bar between files, pumping its messages, and ends by itself.
INT_PTR CALLBACK ProgressProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        PostMessageA(dlg, WM_COMMAND, 724, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == 724) {
        for (int p = 25; p <= 100; p += 25) {
            SendDlgItemMessageA(dlg, 723, PBM_SETPOS, WPARAM(p), 0);
            MSG m;
            while (PeekMessageA(&m, dlg, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        EndDialog(dlg, IDOK);
        return TRUE;
    }
    return FALSE;
}

// Reads from the terminal until the text appears (or ten seconds pass); everything read is kept.
bool WaitFor(int fd, std::string *screen, const std::string &text)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen->find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return screen->find(text) != std::string::npos;
        screen->append(buffer, size_t(n));
    }
    return true;
}

void Type(int fd, const std::string &line)
{
    std::string l = line + "\n";
    ASSERT_EQ(write(fd, l.data(), l.size()), ssize_t(l.size()));
}

} // namespace

TEST(ConsoleDriver, APersonAnswersADialogAProgressBarAndABoxOnATerminal)
{
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        compat::ui::SetDriver(compat::ui::MakeDriver("console"));
        INT_PTR r = DialogBoxParamA(nullptr, "ConsoleSample", nullptr, OptionsProc, 0);
        DialogBoxParamA(nullptr, "ConsoleProgress", nullptr, ProgressProc, 0);
        int box = MessageBoxA(nullptr, "Voleu continuar?", "Talvera", MB_YESNO | MB_ICONQUESTION);
        printf("RESULT %d [%s] %d [%s] %d\n", int(r), compat::Utf8From1252(g_folder).c_str(), g_checked,
               compat::Utf8From1252(g_item).c_str(), box);
        fflush(stdout);
        _exit(0);
    }
    std::string screen;
    ASSERT_TRUE(WaitFor(fd, &screen, "> ")) << screen;
    // The caption and texts in the terminal's UTF-8; each control with its identifier and its letter.
    EXPECT_NE(screen.find("Opcions d'instal\xc2\xb7laci\xc3\xb3"), std::string::npos) << screen;
    EXPECT_NE(screen.find("601: [C:\\Talvera]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ ] 712  Registrar extensions  (r)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("#2  s\xc3\xadmbols"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[1*] D'acord  (d)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Enter: 1 D'acord."), std::string::npos) << screen;

    screen.clear();
    Type(fd, "601=D:\\Dades");
    ASSERT_TRUE(WaitFor(fd, &screen, "601: [D:\\Dades]")) << screen;
    ASSERT_TRUE(WaitFor(fd, &screen, "> "));
    screen.clear();
    Type(fd, "r"); // the check box's letter
    ASSERT_TRUE(WaitFor(fd, &screen, "[x] 712")) << screen;
    ASSERT_TRUE(WaitFor(fd, &screen, "> "));
    screen.clear();
    Type(fd, "1033"); // a list asks for the item
    ASSERT_TRUE(WaitFor(fd, &screen, "Item (#number or text): ")) << screen;
    Type(fd, "s\xc3\xadmbols");
    ASSERT_TRUE(WaitFor(fd, &screen, "> #2  s\xc3\xadmbols")) << screen;
    ASSERT_TRUE(WaitFor(fd, &screen, "> "));
    screen.clear();
    Type(fd, "999");
    ASSERT_TRUE(WaitFor(fd, &screen, "There is no such control")) << screen;
    Type(fd, ""); // Enter: the default button
    // The progress bar is redrawn in place, then the box waits for its answer.
    ASSERT_TRUE(WaitFor(fd, &screen, "Choice (Enter = *): ")) << screen;
    EXPECT_NE(screen.find("\r  Progress [#####---------------]  25%"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\r  Progress [####################] 100%"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Voleu continuar?"), std::string::npos);
    Type(fd, "n");
    ASSERT_TRUE(WaitFor(fd, &screen, "] 7")) << screen;
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    size_t at = screen.find("RESULT");
    std::string result = screen.substr(at, screen.find('\n', at) - at);
    while (!result.empty() && result.back() == '\r') result.pop_back();
    EXPECT_EQ(result, "RESULT 1 [D:\\Dades] 1 [s\xc3\xadmbols] 7");
}

TEST(ConsoleDriver, TheEndOfInputCancelsInsteadOfHanging)
{
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        compat::ui::SetDriver(compat::ui::MakeDriver("console"));
        INT_PTR r = DialogBoxParamA(nullptr, "ConsoleSample", nullptr, OptionsProc, 0);
        printf("RESULT %d\n", int(r));
        fflush(stdout);
        _exit(0);
    }
    std::string screen;
    ASSERT_TRUE(WaitFor(fd, &screen, "> ")) << screen;
    char eof = 4; // Ctrl-D at the start of a line
    ASSERT_EQ(write(fd, &eof, 1), 1);
    EXPECT_TRUE(WaitFor(fd, &screen, "RESULT 2")) << screen;
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
}

// Each control has a key of its own: the second of two buttons marked with one letter takes another letter
// of its text, shown beside it, and that letter clicks it. A read-only text shows its lines as lines.
TEST(ConsoleDriver, EveryControlHasAKeyOfItsOwnAndATextShowsItsLines)
{
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        compat::ui::SetDriver(compat::ui::MakeDriver("console"));
        INT_PTR r = DialogBoxParamA(nullptr, "ConsoleKeys", nullptr, KeysProc, 0);
        printf("RESULT %d\n", int(r));
        fflush(stdout);
        _exit(0);
    }
    std::string screen;
    ASSERT_TRUE(WaitFor(fd, &screen, "> ")) << screen;
    EXPECT_NE(screen.find("] Full  (f)\r\n  [700]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[722] Full  (u)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("    QX64.exe\r\n    VI32.exe\r\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\\n"), std::string::npos) << screen;
    Type(fd, "u");
    EXPECT_TRUE(WaitFor(fd, &screen, "RESULT 722")) << screen;
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
}

namespace {

// A dialog whose Cancel button says what it does, as the uninstall's "S&kip".
const compat::DialogRegistration kSkipDialog({"ConsoleSkip",
                                              "Talvera",
                                              0,
                                              0,
                                              0,
                                              200,
                                              40,
                                              {{"Button", "&Ok", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 20, 50, 14},
                                               {"Button", "S&kip", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 20, 50, 14}}});

} // namespace

// The footer names what Escape does by the Cancel button's own text, and the Escape key itself (its control
// character on the line, alone or repeated) does it, as "esc" does.
TEST(ConsoleDriver, TheEscapeKeyPressesCancelAsTheFooterNamesIt)
{
    for (const char *tecles : {"\x1b", "\x1b\x1b", "esc"}) {
        SCOPED_TRACE(tecles);
        int fd = -1;
        pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            compat::ui::SetDriver(compat::ui::MakeDriver("console"));
            INT_PTR r = DialogBoxParamA(nullptr, "ConsoleSkip", nullptr, KeysProc, 0);
            printf("RESULT %d\n", int(r));
            fflush(stdout);
            _exit(0);
        }
        std::string screen;
        ASSERT_TRUE(WaitFor(fd, &screen, "> ")) << screen;
        EXPECT_NE(screen.find("esc: Skip."), std::string::npos) << screen;
        EXPECT_EQ(screen.find("esc: cancel."), std::string::npos) << screen;
        Type(fd, tecles);
        EXPECT_TRUE(WaitFor(fd, &screen, "RESULT 2")) << screen;
        int status = 0;
        waitpid(pid, &status, 0);
        close(fd);
    }
}
