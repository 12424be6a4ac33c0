/*
 * Exercises the clipboard calls in one sequence: refused use while closed, opening by one window
 * at a time, replacing data, and conversion between text formats. The contents outlive
 * CloseClipboard, so the steps build on each other and their order matters: window b reads the
 * text that window a left. Blocks go in through Bloc and come out through TextPortapapers, and
 * neither frees them, because the clipboard owns a block once SetClipboardData accepts it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

namespace {

// The block is movable, as SetClipboardData requires, so its address is valid only between lock
// and unlock. bytes must count the text's terminator.
HGLOBAL Bloc(const void *data, size_t bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(h), data, bytes);
    GlobalUnlock(h);
    return h;
}

std::string TextPortapapers(HANDLE h)
{
    std::string s((const char *)GlobalLock(h));
    GlobalUnlock(h);
    return s;
}

} // namespace

TEST(Clipboard, OpenEmptySetGet)
{
    // Invented handles: the test needs two distinct values, not real windows.
    HWND a = (HWND)0x10, b = (HWND)0x20;
    SetLastError(0);
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_FALSE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_TRUE(OpenClipboard(a)); // the same window may open it again
    EXPECT_FALSE(OpenClipboard(b));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetOpenClipboardWindow(), a);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), a);
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    HGLOBAL first = Bloc("old", 4);
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
    HGLOBAL second = Bloc("caf\xE9", 5);
    EXPECT_EQ(SetClipboardData(CF_TEXT, second), second); // the first block goes with it
    EXPECT_EQ(GetClipboardData(CF_TEXT), second);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr); // not open

    // The other text formats are made from it on request.
    ASSERT_TRUE(OpenClipboard(b));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    // One format was set; the other two are offered by conversion.
    EXPECT_EQ(CountClipboardFormats(), 3);
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    const WCHAR *w = (const WCHAR *)GlobalLock(wide);
    EXPECT_EQ(w[3], 0x00E9);
    EXPECT_EQ(w[4], 0);
    GlobalUnlock(wide);
    // 0x82 is the same "é" in the OEM code page.
    EXPECT_EQ(TextPortapapers(GetClipboardData(CF_OEMTEXT)), "caf\x82");
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), wide); // made once

    // A new text replaces the made ones.
    const WCHAR euro[] = {0x20AC, 0};
    EXPECT_TRUE(EmptyClipboard());
    SetClipboardData(CF_UNICODETEXT, Bloc(euro, sizeof euro));
    // The euro sign is 0x80 in Windows-1252 but has no OEM character, hence the "?" below.
    EXPECT_EQ(TextPortapapers(GetClipboardData(CF_TEXT)), "\x80");
    EXPECT_EQ(TextPortapapers(GetClipboardData(CF_OEMTEXT)), "?");
    EXPECT_TRUE(CloseClipboard());
}
