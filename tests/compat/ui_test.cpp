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
    EXPECT_EQ(MessageBoxA(nullptr, "Done", nullptr, MB_OK), IDOK);
    MessageBeep(MB_ICONHAND);
    ASSERT_EQ(tvtest::User().boxes.size(), 3u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Overwrite?");
    EXPECT_EQ(tvtest::User().boxes[0].type & MB_ICONMASK, (UINT)MB_ICONQUESTION);
    EXPECT_EQ(tvtest::User().boxes[2].caption, "Error");
    EXPECT_EQ(tvtest::User().beeps, std::vector<UINT>{MB_ICONHAND});
}

TEST(MessageBoxes, ScriptFiles)
{
    std::string folder = tvtest::NewFolder("script");
    tvtest::WriteFile(folder + "/ok.txt", "# answers\nanswer YES\nanswer 2\n\nanswer ok\n");
    compat::ui::ScriptDriver d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(folder + "/ok.txt", &error)) << error;
    EXPECT_EQ(d.answers, (std::deque<int>{IDYES, IDCANCEL, IDOK}));
    tvtest::WriteFile(folder + "/bad.txt", "answer YES\npress F1\n");
    EXPECT_FALSE(d.LoadFile(folder + "/bad.txt", &error));
    EXPECT_NE(error.find("bad.txt:2"), std::string::npos);
    EXPECT_EQ(compat::ui::MakeDriver("nonsense"), nullptr);
    EXPECT_STREQ(compat::ui::MakeDriver("auto")->Name(), "auto");
}

TEST(MessageBoxesDeathTest, AnAnswerThatDoesNotFitTheBoxIsAnError)
{
    EXPECT_EXIT(
        {
            compat::ui::ScriptDriver d;
            d.QueueAnswer(IDYES);
            d.MessageBox({nullptr, "Only OK here", "Talvera", MB_OK});
        },
        ::testing::ExitedWithCode(3), "does not fit the message box");
}
