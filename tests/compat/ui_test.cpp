/*
 * Checks message boxes without a screen: MessageBoxA passes each request to a driver, which
 * records it and returns a queued answer or, with none queued, the default button. tvtest::User()
 * is the driver the tests look into, and tvtest::ResetUser comes first so that boxes and answers
 * of an earlier test do not count. The last tests use ScriptDriver directly, for its answer files
 * and for an answer the box has no button for.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "testenv.h"

TEST(MessageBoxes, ScriptDriverAnswersAndKeepsTheBoxes)
{
    tvtest::ResetUser();
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Overwrite?", "Talvera", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    // Nothing queued: the default button.
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Talvera", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // With no caption given, the box gets "Error", checked below.
    EXPECT_EQ(MessageBoxA(nullptr, "Done", nullptr, MB_OK), IDOK);
    MessageBeep(MB_ICONHAND);
    ASSERT_EQ(tvtest::User().boxes.size(), 3u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Overwrite?");
    EXPECT_EQ(tvtest::User().boxes[0].type & MB_ICONMASK, (UINT)MB_ICONQUESTION);
    EXPECT_EQ(tvtest::User().boxes[2].caption, "Error");
    // Beeps are kept apart from the boxes, so the count of three above does not include this one.
    EXPECT_EQ(tvtest::User().beeps, std::vector<UINT>{MB_ICONHAND});
}

TEST(MessageBoxes, TheBoxIsKeptAsTheProgramAskedForIt)
{
    // Buttons, icon and default button of each box, and the texts in Windows-1252.
    const UINT types[] = {MB_OK,
                          MB_OKCANCEL | MB_ICONHAND,
                          MB_ABORTRETRYIGNORE | MB_ICONQUESTION | MB_DEFBUTTON3,
                          MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                          MB_YESNO | MB_ICONASTERISK | MB_DEFBUTTON2,
                          MB_RETRYCANCEL | MB_ICONHAND | MB_DEFBUTTON2};
    // The button expected for the type at the same index: the third of Abort, Retry, Ignore is
    // IDIGNORE, the second of Retry, Cancel is IDCANCEL.
    const int defaults[] = {IDOK, IDOK, IDIGNORE, IDNO, IDNO, IDCANCEL};
    for (size_t i = 0; i < sizeof types / sizeof types[0]; i++) {
        SCOPED_TRACE(i);
        tvtest::ResetUser();
        // The literal is split after \xe7 because the "a" that follows would otherwise be read as
        // another hex digit.
        EXPECT_EQ(MessageBoxA(nullptr, "Fitxer \"ca\xe7" "a\" & m\xe9s\n2a l\xednia", "T\xedtol", types[i]), defaults[i]);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        const compat::ui::MessageBoxRequest &box = tvtest::User().boxes[0];
        EXPECT_EQ(box.type, types[i]);
        EXPECT_EQ(box.text, "Fitxer \"ca\xe7" "a\" & m\xe9s\n2a l\xednia");
        EXPECT_EQ(box.caption, "T\xedtol");
        EXPECT_EQ(compat::ui::DefaultButton(box.type), defaults[i]);
    }
    // Each button answers.
    for (int answer : {IDABORT, IDRETRY, IDIGNORE}) {
        tvtest::ResetUser();
        tvtest::User().QueueAnswer(answer);
        EXPECT_EQ(MessageBoxA(nullptr, "?", "T", MB_ABORTRETRYIGNORE), answer);
    }
}

TEST(MessageBoxes, AnOwnerThatIsNoWindowShowsNothing)
{
    tvtest::ResetUser();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ProvaPropietariCaixa";
    RegisterClassA(&wc);
    HWND finestra = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(finestra, nullptr);
    // Leaves a handle that was once a window; the address of no_window below never was one.
    DestroyWindow(finestra);
    static int no_window;
    for (HWND owner : {finestra, (HWND)&no_window}) {
        // Cleared for each owner, so the error read below comes from this call.
        SetLastError(0);
        EXPECT_LE(MessageBoxA(owner, "x", "T", MB_OK), 0) << "no button was pressed";
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(MessageBoxes, ScriptFiles)
{
    std::string folder = tvtest::NewFolder("script");
    // Answers may be names in either case or button numbers, 2 being IDCANCEL; the comment and the
    // blank line add nothing to the queue.
    tvtest::WriteFile(folder + "/ok.txt", "# answers\nanswer YES\nanswer 2\n\nanswer ok\n");
    compat::ui::ScriptDriver d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(folder + "/ok.txt", &error)) << error;
    EXPECT_EQ(d.answers, (std::deque<int>{IDYES, IDCANCEL, IDOK}));
    tvtest::WriteFile(folder + "/bad.txt", "answer YES\npress F1\n");
    EXPECT_FALSE(d.LoadFile(folder + "/bad.txt", &error));
    // The message names the file and the line, here the second, where the unknown command stands.
    EXPECT_NE(error.find("bad.txt:2"), std::string::npos);
    EXPECT_EQ(compat::ui::MakeDriver("nonsense"), nullptr);
    EXPECT_STREQ(compat::ui::MakeDriver("auto")->Name(), "auto");
}

TEST(MessageBoxesDeathTest, AnAnswerThatDoesNotFitTheBoxIsAnError)
{
    // The statement runs in a child process, so the driver's exit with code 3 does not end the
    // test program.
    EXPECT_EXIT(
        {
            compat::ui::ScriptDriver d;
            d.QueueAnswer(IDYES);
            d.MessageBox({nullptr, "Only OK here", "Talvera", MB_OK});
        },
        ::testing::ExitedWithCode(3), "does not fit the message box");
}
