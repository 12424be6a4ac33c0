/*
 * Checks the two kinds of global memory block: fixed, whose handle is the address itself, and
 * movable, whose handle stays the same when a resize moves the data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <windows.h>

TEST(GlobalMemory, FixedBlocksAreTheirOwnHandles)
{
    HGLOBAL h = GlobalAlloc(GPTR, 100);
    ASSERT_NE(h, nullptr);
    char *p = (char *)GlobalLock(h);
    EXPECT_EQ((void *)p, h);
    for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalSize(h), 100u);
    // Growing a fixed block needs GMEM_MOVEABLE.
    EXPECT_EQ(GlobalReAlloc(h, 200, 0), nullptr);
    // The block may move and its handle with it, so h is not used again. The bytes added, 100 to
    // 199, must be zero.
    HGLOBAL g = GlobalReAlloc(h, 200, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(g, nullptr);
    p = (char *)GlobalLock(g);
    for (int i = 100; i < 200; i++) ASSERT_EQ(p[i], 0);
    EXPECT_EQ(GlobalFree(g), nullptr);
}

TEST(GlobalMemory, MovableBlocksFollowTheirHandle)
{
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    char *p = (char *)GlobalLock(h);
    EXPECT_NE((void *)p, h);
    strcpy(p, "abc");
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
    // FALSE here means the lock count fell from 1 to 0; NO_ERROR tells that from a failure.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    // After this p is stale until the handle is locked again.
    HGLOBAL g = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE);
    EXPECT_EQ(g, h);
    p = (char *)GlobalLock(h);
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(GlobalSize(h), size_t(1) << 20);
    EXPECT_EQ(GlobalHandle(p), h);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}
