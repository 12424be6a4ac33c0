// Locks on files through two handles of one file: what one handle holds, the other cannot take. On Windows
// the system's own LockFileEx answers the same cases.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "testenv.h"

namespace {

HANDLE BloqObre(const std::string &cami)
{
    return CreateFileA(cami.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The error of an unlock that matched no lock of the handle. Windows gives ERROR_NOT_LOCKED; Wine at times
// ERROR_LOCK_VIOLATION.
bool BloqNoBloquejat(DWORD error)
{
#ifdef _WIN32
    if (error == ERROR_LOCK_VIOLATION) return true;
#endif
    return error == ERROR_NOT_LOCKED;
}

OVERLAPPED BloqLloc(DWORD baix, DWORD alt)
{
    OVERLAPPED o{};
    o.Offset = baix;
    o.OffsetHigh = alt;
    return o;
}

class BloqFitxer : public ::testing::Test {
protected:
    void SetUp() override
    {
        cami = tvtest::W(tvtest::NewFolder("bloqueig") + "/f.ini");
        a = BloqObre(cami);
        b = BloqObre(cami);
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        ASSERT_NE(b, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
        if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    }
    std::string cami;
    HANDLE a = INVALID_HANDLE_VALUE, b = INVALID_HANDLE_VALUE;
};

} // namespace

// One range, held by one handle and asked for by the other without waiting: only two shared locks agree.
TEST_F(BloqFitxer, ExclusiveAndSharedLocksOfTwoHandles)
{
    struct Cas {
        DWORD primer, segon;
        bool pot;
    };
    const DWORD ex = LOCKFILE_EXCLUSIVE_LOCK, sh = 0;
    const Cas casos[] = {{ex, ex, false}, {ex, sh, false}, {sh, ex, false}, {sh, sh, true}};
    // A range inside the file's first bytes and one far past its end, where the profile cache locks.
    for (DWORD alt : {0u, 0x40000000u}) {
        for (const Cas &c : casos) {
            SCOPED_TRACE(std::to_string(alt) + " " + std::to_string(c.primer) + " " + std::to_string(c.segon));
            OVERLAPPED o = BloqLloc(0, alt);
            ASSERT_TRUE(LockFileEx(a, c.primer, 0, 1, 0, &o));
            o = BloqLloc(0, alt);
            SetLastError(0);
            BOOL r = LockFileEx(b, c.segon | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o);
            EXPECT_EQ(r != FALSE, c.pot);
            if (!r) {
                EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
            }
            o = BloqLloc(0, alt);
            if (r) {
                EXPECT_TRUE(UnlockFileEx(b, 0, 1, 0, &o));
            }
            o = BloqLloc(0, alt);
            EXPECT_TRUE(UnlockFileEx(a, 0, 1, 0, &o));
            // Once the first handle let go, the second takes the lock it was refused.
            o = BloqLloc(0, alt);
            EXPECT_TRUE(LockFileEx(b, c.segon | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o));
            o = BloqLloc(0, alt);
            EXPECT_TRUE(UnlockFileEx(b, 0, 1, 0, &o));
        }
    }
}

// Unlocking asks for a range the handle locked, with its offset and length as they were.
TEST_F(BloqFitxer, UnlockingARangeNotLockedFails)
{
    OVERLAPPED o = BloqLloc(10, 0);
    EXPECT_FALSE(UnlockFileEx(a, 0, 5, 0, &o));
    EXPECT_TRUE(BloqNoBloquejat(GetLastError())) << GetLastError();
    ASSERT_TRUE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK, 0, 5, 0, &o));
    // Locked by the other handle, not by this one.
    o = BloqLloc(10, 0);
    EXPECT_FALSE(UnlockFileEx(b, 0, 5, 0, &o));
    EXPECT_TRUE(BloqNoBloquejat(GetLastError())) << GetLastError();
    o = BloqLloc(10, 0);
    EXPECT_TRUE(UnlockFileEx(a, 0, 5, 0, &o));
    o = BloqLloc(10, 0);
    EXPECT_FALSE(UnlockFileEx(a, 0, 5, 0, &o));
    EXPECT_TRUE(BloqNoBloquejat(GetLastError())) << GetLastError();
}

// Closing a handle releases its locks; a handle that asks without LOCKFILE_FAIL_IMMEDIATELY waits for them.
TEST_F(BloqFitxer, AWaitingLockIsTakenWhenTheHolderCloses)
{
    OVERLAPPED o = BloqLloc(0, 0x40000000);
    ASSERT_TRUE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o));
    std::atomic<bool> tancat{false}, pres_abans{false}, fet{false};
    std::thread espera([&] {
        OVERLAPPED p = BloqLloc(0, 0x40000000);
        BOOL r = LockFileEx(b, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &p);
        pres_abans = r && !tancat;
        fet = r != FALSE;
    });
    tancat = true;
    CloseHandle(a);
    a = INVALID_HANDLE_VALUE;
    espera.join();
    EXPECT_TRUE(fet);
    EXPECT_FALSE(pres_abans);
    // Held now by the second handle: a third cannot take it.
    HANDLE c = BloqObre(cami);
    ASSERT_NE(c, INVALID_HANDLE_VALUE);
    o = BloqLloc(0, 0x40000000);
    EXPECT_FALSE(LockFileEx(c, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o));
    CloseHandle(c);
}
