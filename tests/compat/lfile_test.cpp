/*
 * Writes a 12-byte file with the _l calls, reopens it under a name in another letter case and
 * follows the file position while reading.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "compat/paths.h"
#include "testenv.h"

TEST(LFile, CreateWriteSeekReadAndErrors)
{
    std::string folder = tvtest::NewFolder("lfile");
    std::string w = compat::WindowsPath(folder) + "\\Dib.BMP";
    HFILE f = _lcreat(w.c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "BM0123456789", 12), 12u);
    EXPECT_EQ(_lclose(f), 0);

    f = _lopen((compat::WindowsPath(folder) + "\\dib.bmp").c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    char buf[32] = {};
    EXPECT_EQ(_lread(f, buf, 2), 2u);
    EXPECT_STREQ(buf, "BM");
    // Origin 1 is the current position: 2 bytes read plus 8 gives 10, leaving "89".
    EXPECT_EQ(_llseek(f, 8, 1), 10);
    EXPECT_EQ(_lread(f, buf, sizeof buf), 2u); // a short read at the end
    EXPECT_EQ(std::string(buf, 2), "89");
    // Origin 2 is the end of the file.
    EXPECT_EQ(_llseek(f, 0, 2), 12);
    EXPECT_EQ(_lclose(f), 0);

    EXPECT_EQ(_lopen("C:\\no\\such.bmp", OF_READ), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}
