// The folder browser, the open and save dialogs and the colour dialog, answered by the script driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/paths.h"
#include "testenv.h"

namespace {

// Dialogs and boxes are recorded as they appear, so this runs before each scenario to make
// windows.at(0) and the box counts refer to that scenario alone.
void Reset()
{
    tvtest::ResetUser();
    tvtest::User().Clear();
}

// Global because the shell calls a plain function; cleared before a run whose events are checked.
std::vector<std::string> g_events;

// data is the lParam given in Browse, the starting folder. Selecting it at initialisation brings a
// BFFM_SELCHANGED in turn, which logs the path. An item with no file system path disables OK.
int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM lp, LPARAM data)
{
    if (msg == BFFM_INITIALIZED) {
        g_events.push_back("init");
        // TRUE says that the last argument is a path string and not an item list.
        SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    } else if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH];
        if (SHGetPathFromIDListA((PCIDLIST_ABSOLUTE)lp, path)) {
            g_events.push_back(std::string("sel ") + path);
            SendMessageA(hwnd, BFFM_SETSTATUSTEXTA, 0, (LPARAM)path);
            SendMessageA(hwnd, BFFM_ENABLEOK, 0, TRUE);
        } else {
            SendMessageA(hwnd, BFFM_SETSTATUSTEXTA, 0, (LPARAM) "The object is not a directory.");
            SendMessageA(hwnd, BFFM_ENABLEOK, 0, FALSE);
        }
    }
    return 0;
}

// Returns "path|display name", or "(cancelled)" when no item list comes back. The callback gets a
// bare pointer into start, which stays valid because the dialog is modal.
std::string Browse(const std::string &start)
{
    char name[MAX_PATH] = "";
    BROWSEINFOA bi{};
    bi.pszDisplayName = name;
    bi.lpszTitle = "Select a directory";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    bi.lpfn = BrowseCallback;
    bi.lParam = (LPARAM)start.c_str();
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&bi);
    if (!pidl) return "(cancelled)";
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(pidl, path));
    // The shell allocates the item list and the caller must release it.
    CoTaskMemFree(pidl);
    return std::string(path) + "|" + name;
}

} // namespace

TEST(FolderBrowser, TheCallbackSeesTheSelectionAndTheScriptChoosesAFolder)
{
    Reset();
    std::string a = compat::WindowsPath(tvtest::NewFolder("browse_a"));
    std::string b = compat::WindowsPath(tvtest::NewFolder("browse_b"));
    g_events.clear();
    // Answers are queued beforehand, since the call does not return until the dialog has closed.
    ASSERT_TRUE(tvtest::User().Queue("folder " + b));
    std::string got = Browse(a);
    std::string name = b.substr(b.find_last_of('\\') + 1);
    EXPECT_EQ(got, b + "|" + name);
    ASSERT_GE(g_events.size(), 3u);
    EXPECT_EQ(g_events[0], "init");
    EXPECT_EQ(g_events[1], "sel " + a); // the selection the callback set at start
    EXPECT_EQ(g_events.back(), "sel " + b);
    // What the user saw: the title, the status text, the folder proposed.
    const auto &view = tvtest::User().windows.at(0);
    EXPECT_EQ(view.name, "#BrowseForFolder");
    ASSERT_NE(view.Find(0x3744), nullptr);
    // The recorded view holds a although b was chosen: it shows the dialog before the scripted
    // answer.
    EXPECT_EQ(view.Find(0x3744)->text, a);
    ASSERT_NE(view.Find(0x3743), nullptr);
    EXPECT_EQ(view.Find(0x3743)->text, a);

    // A folder that does not exist is refused with a box; Cancel gives no list.
    Reset();
    // The refusal leaves the dialog open, so a second line is needed to end it.
    ASSERT_TRUE(tvtest::User().Queue("folder " + a + "\\nothing"));
    ASSERT_TRUE(tvtest::User().Queue("escape"));
    EXPECT_EQ(Browse(a), "(cancelled)");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("does not exist"), std::string::npos);
}

TEST(FileDialogs, OpenAndSaveWithTheirChecks)
{
    Reset();
    std::string folder = tvtest::NewFolder("files");
    tvtest::WriteFile(folder + "/sea.img", "x");
    tvtest::WriteFile(folder + "/land.pol", "x");
    std::string win = compat::WindowsPath(folder);
    char file[MAX_PATH] = "";
    char title[64] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    // Pairs of description and pattern, each ended by a null. The list must end with two nulls,
    // and the literal's own terminator is the second.
    ofn.lpstrFilter = "Raster files (*.img)\0*.img\0All files (*.*)\0*.*\0";
    // Filters are counted from 1, so this is "*.img".
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = win.c_str();
    ofn.lpstrTitle = "Select raster file";
    ofn.lpstrDefExt = "img";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A missing file is refused with the system's box; then the name is typed bare and gets the extension.
    for (const char *l : {"file missing.img", "answer OK", "[#OpenFile] type 0x480 sea", "enter"})
        ASSERT_TRUE(tvtest::User().Queue(l)) << l;
    // "missing.img" brings the box, OK returns to the dialog, and "sea" becomes "sea.img" through
    // lpstrDefExt.
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), win + "\\sea.img");
    // Both offsets are counted from the start of file, to the name and to the character after the
    // dot.
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "sea.img");
    EXPECT_EQ(std::string(file + ofn.nFileExtension), "img");
    EXPECT_STREQ(title, "sea.img");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("File not found"), std::string::npos);
    // The list showed the files of the filter only.
    const auto *list = tvtest::User().windows.at(0).Find(0x460);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->items, std::vector<std::string>{"sea.img"});
    EXPECT_EQ(tvtest::User().windows.at(0).caption, "Select raster file");

    // Save: replacing an existing file asks first; No keeps the dialog open.
    Reset();
    // The structure is used again, so file still holds the path of sea.img as the proposed name.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    // NO goes back to the dialog, so the name has to be given again, and the second attempt asks
    // again: two boxes.
    for (const char *l : {"file land.pol", "answer NO", "file land.pol", "answer YES"}) ASSERT_TRUE(tvtest::User().Queue(l));
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), win + "\\land.pol");
    EXPECT_EQ(tvtest::User().boxes.size(), 2u);

    // Cancel, and a buffer too small for the answer.
    Reset();
    ASSERT_TRUE(tvtest::User().Queue("escape"));
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    // 0 tells a cancel from a failure, as both return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    char small[8] = "";
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    // With no checks asked for, the 8-byte buffer, too short for the full path, is what makes the
    // call fail.
    ofn.Flags = 0;
    ASSERT_TRUE(tvtest::User().Queue("file sea.img"));
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    // A wrong structure size is refused before any dialog opens, so no answer is queued.
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST(ColourDialog, TheChosenColourComesBack)
{
    Reset();
    // ChooseColorA expects room for exactly 16 custom colours.
    COLORREF custom[16] = {};
    custom[3] = RGB(1, 2, 3);
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(9, 9, 9);
    cc.lpCustColors = custom;
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    // The unreadable colour brings a box, which OK closes before the next try. "#FF8000" is red,
    // green, blue: 255, 128, 0.
    for (const char *l : {"color nonsense", "answer OK", "color #FF8000"}) ASSERT_TRUE(tvtest::User().Queue(l));
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(255, 128, 0));
    // CC_RGBINIT starts the dialog from rgbResult, so the field first showed RGB(9, 9, 9).
    EXPECT_EQ(tvtest::User().windows.at(0).Find(0x2C5)->text, "090909");
    Reset();
    // Items count from 0, so #3 is custom[3].
    for (const char *l : {"choose 0x2C6 #3", "enter"}) ASSERT_TRUE(tvtest::User().Queue(l));
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    Reset();
    ASSERT_TRUE(tvtest::User().Queue("escape"));
    EXPECT_FALSE(ChooseColorA(&cc));
}
