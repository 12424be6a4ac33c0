/*
 * Compares the names GetUserNameA and GetComputerNameA return with those from getpwuid and
 * gethostname, and checks the length each call leaves in its size argument.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include <windows.h>

#include "testenv.h"

TEST(Identity, UserName)
{
    std::string esperat = getpwuid(geteuid())->pw_name;
    char nom[UNLEN + 1];
    DWORD mida = sizeof nom;
    ASSERT_TRUE(GetUserNameA(nom, &mida));
    EXPECT_EQ(std::string(nom), esperat);
    EXPECT_EQ(mida, esperat.size() + 1);

    // Too small a buffer: the size needed, NUL included, and nothing written.
    char curt[2] = {'x', 'x'};
    mida = 1;
    EXPECT_FALSE(GetUserNameA(curt, &mida));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(mida, esperat.size() + 1);
    EXPECT_EQ(curt[0], 'x');
    EXPECT_FALSE(GetUserNameA(nom, nullptr));
}

TEST(Identity, ComputerName)
{
    char host[256] = "";
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // A host "pc-7.lan" is expected as "PC-7": cut at the first dot, held to
    // MAX_COMPUTERNAME_LENGTH, then upper-cased.
    std::string esperat(host, strcspn(host, "."));
    if (esperat.size() > MAX_COMPUTERNAME_LENGTH) esperat.resize(MAX_COMPUTERNAME_LENGTH);
    for (char &c : esperat) c = (char)toupper((unsigned char)c);

    char nom[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD mida = sizeof nom;
    ASSERT_TRUE(GetComputerNameA(nom, &mida));
    EXPECT_EQ(std::string(nom), esperat);
    // On success the length leaves the NUL out, unlike that of a user name.
    EXPECT_EQ(mida, esperat.size());

    // A refusal reports the size to allocate, so here the NUL counts.
    mida = 0;
    EXPECT_FALSE(GetComputerNameA(nom, &mida));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(mida, esperat.size() + 1);
}
