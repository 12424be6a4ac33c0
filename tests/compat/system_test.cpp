/*
 * Checks that GetVersionExA reports a fixed Windows 10 workstation and accepts both structures,
 * told apart by dwOSVersionInfoSize.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <windows.h>

TEST(System, WindowsVersion)
{
    OSVERSIONINFOA v;
    memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(v.dwMajorVersion, 10u);
    EXPECT_EQ(v.dwBuildNumber, 19045u);
    OSVERSIONINFOEXA ex;
    memset(&ex, 0, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA((OSVERSIONINFOA *)&ex));
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    // Smaller than either structure, so the call must fail and say why.
    v.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&v));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}
