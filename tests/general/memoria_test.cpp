/*
 * Tests the memory helpers: two- and three-dimensional arrays, matrices with chosen index ranges,
 * resizing, global memory, pointer checks and byte swapping. Array tests compare the addresses of
 * rows and elements with the expected layout, check for zeros where promised, then write to the
 * elements so that a wrong size shows up under ASan. Each array must go back through the release
 * function of its own family, since one-block, per-row, indexed and global forms are laid out or
 * allocated differently.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "general/memoria.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// Distance in bytes whatever the element type, so one check serves all row types.
template <class T> ptrdiff_t Bytes(const T *a, const T *b) { return (const char *)b - (const char *)a; }

// A one-block array: rows contiguous, each `columns` elements after the previous one; zeros where asked.
// Writes every element so that ASan sees any row outside the block.
template <class T> void ComprovaUnBloc(T **m, uint32_t rows, uint32_t columns, bool zeros, const char *what)
{
    // A fatal assertion leaves only this helper; the calling test carries on after it.
    ASSERT_NE(m, nullptr) << what;
    for (uint32_t i = 0; i < rows; i++) {
        // For doubles with 3 columns, row 1 must start 24 bytes after row 0.
        EXPECT_EQ(Bytes(m[0], m[i]), ptrdiff_t(i * columns * sizeof(T))) << what;
        for (uint32_t j = 0; j < columns; j++) {
            // The zero has to be checked before the write below destroys it.
            if (zeros) { EXPECT_EQ(m[i][j], T(0)) << what; }
            m[i][j] = T(i * 100 + j);
        }
    }
}

} // namespace

TEST(Memoria, OneBlockArrays)
{
    unsigned char **b = CreaMatriu2D(3, 5);
    ComprovaUnBloc(b, 3, 5, false, "CreaMatriu2D");
    EXPECT_EQ(Bytes(b[0], b[1]), 5);
    EXPECT_EQ(Bytes(b[0], b[2]), 10);
    AlliberaMatriu2D(b);

    // Each case pairs a creation function with its matching release. The lambdas capture nothing,
    // so they fit a plain function pointer, and they hide the differing element types.
    struct {
        const char *nom;
        void (*fes)();
    } casos[] = {
        {"bytes zeros", [] { auto m = CreaMatriu2DZeros(4, 7); ComprovaUnBloc(m, 4, 7, true, "z"); AlliberaMatriu2D(m); }},
        {"bytes global", [] { auto m = CreaMatriu2DGlobal(4, 7); ComprovaUnBloc(m, 4, 7, false, "g"); AlliberaMatriu2DGlobal(m); }},
        {"bytes global zeros", [] { auto m = CreaMatriu2DGlobalZeros(4, 7); ComprovaUnBloc(m, 4, 7, true, "gz"); AlliberaMatriu2DGlobal(m); }},
        {"16", [] { auto m = CreaMatriu2D16(3, 9); ComprovaUnBloc(m, 3, 9, false, "16"); AlliberaMatriu2D(m); }},
        {"16 zeros", [] { auto m = CreaMatriu2D16Zeros(3, 9); ComprovaUnBloc(m, 3, 9, true, "16z"); AlliberaMatriu2D(m); }},
        {"16 global", [] { auto m = CreaMatriu2D16Global(3, 9); ComprovaUnBloc(m, 3, 9, false, "16g"); AlliberaMatriu2DGlobal(m); }},
        {"32", [] { auto m = CreaMatriu2D32(5, 2); ComprovaUnBloc(m, 5, 2, false, "32"); AlliberaMatriu2D(m); }},
        {"32 zeros", [] { auto m = CreaMatriu2D32Zeros(5, 2); ComprovaUnBloc(m, 5, 2, true, "32z"); AlliberaMatriu2D(m); }},
        {"32 global", [] { auto m = CreaMatriu2D32Global(5, 2); ComprovaUnBloc(m, 5, 2, false, "32g"); AlliberaMatriu2DGlobal(m); }},
        {"32 global zeros", [] { auto m = CreaMatriu2D32GlobalZeros(5, 2); ComprovaUnBloc(m, 5, 2, true, "32gz"); AlliberaMatriu2DGlobal(m); }},
        {"double", [] { auto m = CreaMatriu2DDouble(2, 3); ComprovaUnBloc(m, 2, 3, false, "d"); AlliberaMatriu2DDouble(m); }},
        {"double zeros", [] { auto m = CreaMatriu2DDoubleZeros(2, 3); ComprovaUnBloc(m, 2, 3, true, "dz"); AlliberaMatriu2DDouble(m); }},
        {"double global", [] { auto m = CreaMatriu2DDoubleGlobal(2, 3); ComprovaUnBloc(m, 2, 3, false, "dg"); AlliberaMatriu2DGlobal(m); }},
        {"double global zeros", [] { auto m = CreaMatriu2DDoubleGlobalZeros(2, 3); ComprovaUnBloc(m, 2, 3, true, "dgz"); AlliberaMatriu2DGlobal(m); }},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        c.fes();
    }
    // The global forms live in global memory: their blocks lead back to a handle.
    double **g = CreaMatriu2DDoubleGlobal(2, 2);
    // The row table and the element block are checked through separate pointers, because both have
    // to be global memory.
    EXPECT_NE(GlobalHandle(g), nullptr);
    EXPECT_NE(GlobalHandle(g[0]), nullptr);
    AlliberaMatriu2DGlobal(g);
    // Releasing nothing does nothing, as with free().
    AlliberaMatriu2D(nullptr);
    AlliberaMatriu2DGlobal(nullptr);
    AlliberaMatriu2DPerFiles(nullptr, 3);
}

TEST(Memoria, PerRowArrays)
{
    auto m = CreaMatriu2DPerFilesZeros(6, 3);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(m[i][j], 0);
            m[i][j] = 1;
        }
    // Each row is a block of its own, so the release needs the number of rows; the one-block forms
    // do without it.
    AlliberaMatriu2DPerFiles(m, 6);
    auto a = CreaMatriu2DPerFiles(2, 8);
    auto b = CreaMatriu2D16PerFiles(2, 8);
    auto c = CreaMatriu2D16PerFilesZeros(2, 8);
    auto d = CreaMatriu2D32PerFiles(2, 8);
    auto e = CreaMatriu2D32PerFilesZeros(2, 8);
    auto f = CreaMatriu2DDoublePerFiles(2, 8);
    auto g = CreaMatriu2DDoublePerFilesZeros(2, 8);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 8; j++) {
            a[i][j] = b[i][j] = 1;
            d[i][j] = 1;
            f[i][j] = 1;
            EXPECT_EQ(c[i][j] + e[i][j] + g[i][j], 0);
        }
    // One release function serves every element type: it takes an untyped pointer and the row
    // count.
    for (void *p : {(void *)a, (void *)b, (void *)c, (void *)d, (void *)e, (void *)f, (void *)g})
        AlliberaMatriu2DPerFiles(p, 2);
}

TEST(Memoria, ResizingByteArrays)
{
    // A null array with 0 old rows makes the resize act as a plain creation.
    unsigned char **m = RedimensionaMatriu2D(nullptr, 0, 4, 8);
    ComprovaUnBloc(m, 4, 8, false, "new");
    AlliberaMatriu2D(m);

    m = CreaMatriu2D(2, 8);
    for (int i = 0; i < 2; i++) memset(m[i], 'a' + i, 8);
    // Arguments are the array, old rows, new rows and columns. The result must replace m, because
    // the resize may move the memory and leave the old pointer stale.
    m = RedimensionaMatriu2D(m, 2, 4, 8);
    ASSERT_NE(m, nullptr);
    // Moved or not, every row is where the block says and the old rows kept their bytes.
    for (int i = 0; i < 4; i++) EXPECT_EQ(Bytes(m[0], m[i]), 8 * i);
    EXPECT_EQ(std::string((char *)m[0], 8), std::string(8, 'a'));
    EXPECT_EQ(std::string((char *)m[1], 8), std::string(8, 'b'));
    // Marks a row added by the first growth, so that the next one can show it survived as well.
    memset(m[3], 'd', 8);
    // A large growth moves the block: all rows follow it.
    m = RedimensionaMatriu2D(m, 4, 4000, 8);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 4000; i++) ASSERT_EQ(Bytes(m[0], m[i]), 8 * i);
    EXPECT_EQ(std::string((char *)m[3], 8), std::string(8, 'd'));
    // Touches the very last byte of the enlarged array, which would lie outside the block if it
    // were too small.
    m[3999][7] = 1;
    // Shrinking keeps the leading rows: of 4000 only the first 2 remain, and row 1 still holds its
    // original bytes.
    m = RedimensionaMatriu2D(m, 4000, 2, 8);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Bytes(m[0], m[1]), 8);
    EXPECT_EQ(std::string((char *)m[1], 8), std::string(8, 'b'));
    AlliberaMatriu2D(m);
}

TEST(Memoria, HeapAndGlobalReallocation)
{
    unsigned char *p = (unsigned char *)malloc(10);
    memset(p, 0xAB, 10);
    // The new size comes before the old one. The old size is needed to know where the zeros start:
    // here bytes 10 to 15 are cleared and 0 to 9 kept.
    p = (unsigned char *)ReassignaMemoriaAmbZeros(p, 16, 10);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; i++) EXPECT_EQ(p[i], 0xAB);
    for (int i = 10; i < 16; i++) EXPECT_EQ(p[i], 0);
    memset(p, 0xCD, 16);
    // When shrinking there is no new tail to clear, so the 10 remaining bytes must keep their
    // value.
    p = (unsigned char *)ReassignaMemoriaAmbZeros(p, 10, 16);
    for (int i = 0; i < 10; i++) EXPECT_EQ(p[i], 0xCD);
    AlliberaMemoria(p);
    void *fresh = ReassignaMemoriaAmbZeros(nullptr, 4, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(*(uint32_t *)fresh, 0u);
    AlliberaMemoria(fresh);

    // A moveable allocation yields a handle, and locking it yields the address. The helper takes
    // and returns that address, so the handle is looked up again from the new pointer further
    // down.
    char *g = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 4));
    memcpy(g, "abcd", 4);
    g = (char *)ReassignaMemoriaGlobal(g, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::string(g, 4), "abcd");
    for (int i = 4; i < 100000; i++) ASSERT_EQ(g[i], 0);
    EXPECT_EQ(GlobalSize(GlobalHandle(g)), 100000u);
    // Null means success here, as with GlobalFree, and a null pointer is accepted too.
    EXPECT_EQ(AlliberaMemoriaGlobal(g), nullptr);
    EXPECT_EQ(AlliberaMemoriaGlobal(nullptr), nullptr);
}

TEST(Memoria, ThreeDimensionalArrays)
{
    const uint32_t P = 3, R = 4, C = 5;
    // Checks rows only against the start of their own plane, as these forms promise nothing about
    // where one plane lies relative to another. With 5 columns of 32 bits, row 2 starts 40 bytes
    // into its plane.
    auto check_planes = [&](auto ***m, const char *what) {
        ASSERT_NE(m, nullptr) << what;
        for (uint32_t p = 0; p < P; p++)
            for (uint32_t r = 0; r < R; r++) {
                EXPECT_EQ(Bytes(m[p][0], m[p][r]), ptrdiff_t(r * C * sizeof(m[0][0][0]))) << what;
                for (uint32_t c = 0; c < C; c++) {
                    EXPECT_EQ(m[p][r][c], 0) << what;
                    m[p][r][c] = 1;
                }
            }
    };
    auto a = CreaMatriu3D(P, R, C);
    check_planes(a, "bytes");
    // The number of planes must be passed because each plane is released separately; the one-block
    // forms below need only the pointer.
    AlliberaMatriu3D(a, P);
    auto b = CreaMatriu3D32(P, R, C);
    check_planes(b, "32");
    AlliberaMatriu3DParaules(b, P);
    auto d = CreaMatriu3DDouble(P, R, C);
    check_planes(d, "double");
    AlliberaMatriu3D(d, P);

    // One block: element (p, r, c) at ((p x R + r) x C + c) from the start.
    auto check_block = [&](auto ***m, bool zeros, const char *what) {
        ASSERT_NE(m, nullptr) << what;
        auto *start = m[0][0];
        for (uint32_t p = 0; p < P; p++)
            for (uint32_t r = 0; r < R; r++)
                for (uint32_t c = 0; c < C; c++) {
                    // Element (1, 2, 3) is at (1 x 4 + 2) x 5 + 3 = 33, and the last one, (2, 3,
                    // 4), at 59 of 60.
                    EXPECT_EQ(&m[p][r][c], start + (p * R + r) * C + c) << what;
                    if (zeros) { EXPECT_EQ(m[p][r][c], 0) << what; }
                    m[p][r][c] = 2;
                }
    };
    auto e = CreaMatriu3DBloc16(P, R, C);
    check_block(e, true, "bloc 16");
    AlliberaMatriu3DBloc(e);
    auto f = CreaMatriu3DBloc32(P, R, C);
    check_block(f, true, "bloc 32");
    AlliberaMatriu3DBloc(f);
    auto g = CreaMatriu3DBlocDoubleGlobal(P, R, C);
    // This form makes no promise about initial contents, so only the positions are checked.
    check_block(g, false, "bloc double global");
    AlliberaMatriu3DBlocGlobal(g);
    auto h = CreaMatriu3DBlocDoubleGlobalZeros(P, R, C);
    check_block(h, true, "bloc double global zeros");
    AlliberaMatriu3DBlocGlobal(h);
}

TEST(Memoria, IndexRangeMatrices)
{
    // First and last row, then first and last column, both ends included: -2 to 2 by -5 to -3 is 5
    // rows of 3 columns. The cases cover negative indexes, a single row far from 0 and a single
    // column.
    struct Cas {
        int32_t r0, r1, c0, c1;
        bool global;
    } casos[] = {{1, 3, 0, 2, false}, {-2, 2, -5, -3, false}, {100, 100, 7, 9, true}, {-1, 1, 0, 0, true}};
    for (const Cas &c : casos) {
        double **m = c.global ? CreaMatriuIndexadaGlobal(c.r0, c.r1, c.c0, c.c1)
                              : CreaMatriuIndexada(c.r0, c.r1, c.c0, c.c1);
        ASSERT_NE(m, nullptr);
        int32_t columns = c.c1 - c.c0 + 1;
        for (int32_t r = c.r0; r <= c.r1; r++) {
            // The difference is in elements, not bytes: with rows from 1 and 3 columns, row 3 lies
            // 6 elements after row 1.
            EXPECT_EQ(m[r] - m[c.r0], (r - c.r0) * columns);
            for (int32_t k = c.c0; k <= c.c1; k++) {
                EXPECT_EQ(m[r][k], 0.0);
                m[r][k] = r * 10 + k;
            }
        }
        if (c.global) AlliberaMatriuIndexadaGlobal(m, c.r0, c.r1, c.c0);
        else AlliberaMatriuIndexada(m, c.r0, c.r1, c.c0);
    }
    // Rows -1 to 2 and columns 10 to 12 make 4 x 3 = 12 elements, so the matrix covers the storage
    // exactly and m[0][10] is element 3.
    double storage[12];
    double **m = CreaMatriuIndexadaSobreBloc(storage, -1, 2, 10, 12);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(&m[-1][10], &storage[0]);
    EXPECT_EQ(&m[0][10], &storage[3]);
    EXPECT_EQ(&m[2][12], &storage[11]);
    // Only the row table is on the heap; the elements belong to the local array and must not be
    // freed. The first -1 moves to the slot of row -1, the second to the slot before it, where the
    // table's allocation begins.
    free(m - 1 - 1);
}

TEST(Memoria, OutOfMemoryIsReported)
{
    // The message tables must be open for the text to be found, and the reset makes the box count
    // below start from zero.
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // Rows x columns x 8 bytes does not fit in 64 bits, so this also covers the size calculation
    // and not just a refused allocation.
    EXPECT_EQ(CreaMatriu2DDouble(0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Out of memory");
    EXPECT_EQ(CreaMatriu3DBloc32(0xFFFFFFFFu, 0xFFFFFFFFu, 2), nullptr);
    EXPECT_EQ(CreaMatriu3DDouble(2, 0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
    // The full index range spans 2^32 rows and as many columns, one more than a 32-bit count can
    // hold.
    EXPECT_EQ(CreaMatriuIndexada(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX), nullptr);
    EXPECT_EQ(tvtest::User().boxes.size(), 4u); // once per failed call
}

TEST(Memoria, PointerInsideBlock)
{
    char storage[17];
    char *block = storage + 1;  // so that the byte before the block is a real address
    struct Cas {
        // The block is half open: offset 15 is its last byte and offset 16 is already outside.
        // Null and the byte just before the block are outside too.
        const void *p;
        int dins;
    } casos[] = {{block, 1}, {block + 15, 1}, {block + 16, 0}, {nullptr, 0}, {storage, 0}};
    for (const Cas &c : casos) EXPECT_EQ(EsPunterDinsBloc(c.p, block, 16), c.dins);
}

TEST(Memoria, ByteOrderAgreesWithTheCompilerSwaps)
{
    unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in elements, not bytes: 2 values of 4 bytes each cover the 8 bytes.
    CanviaOrdreBytesVector32(bytes, 2);
    const unsigned char expected[] = {4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(memcmp(bytes, expected, 8), 0);

    uint16_t v16[3] = {0x0102, 0xA0B0, 0xFFFE};
    uint64_t v64[2] = {0x0102030405060708ull, 0xF0E0D0C0B0A09080ull};
    uint16_t c16[3];
    uint64_t c64[2];
    // The swaps work in place, so copies are changed and the originals stay for the comparison.
    memcpy(c16, v16, sizeof v16);
    memcpy(c64, v64, sizeof v64);
    CanviaOrdreBytesVector16(c16, 3);
    CanviaOrdreBytesVector64(c64, 2);
    for (int i = 0; i < 3; i++) EXPECT_EQ(c16[i], __builtin_bswap16(v16[i]));
    for (int i = 0; i < 2; i++) EXPECT_EQ(c64[i], __builtin_bswap64(v64[i]));
    uint16_t a = 0x1234;
    uint32_t b = 0x12345678u;
    uint64_t c = 0x1122334455667788ull;
    CanviaOrdreBytes16(&a);
    CanviaOrdreBytes32(&b);
    CanviaOrdreBytes64(&c);
    EXPECT_EQ(a, 0x3412);
    EXPECT_EQ(b, 0x78563412u);
    EXPECT_EQ(c, 0x8877665544332211ull);
}
