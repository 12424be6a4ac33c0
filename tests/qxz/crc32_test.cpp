/*
 * Compares two CRC-32 functions with zlib's crc32: CalculaCRC32Bloc, which takes the CRC so far as
 * its first argument, and ActualitzaCRC32, which keeps a running value between calls. The first is
 * run over short misaligned buffers and whole samples. The second is fed random pieces that must
 * end at the CRC of the whole.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "ajuts_deflate.h"
#include "qxz/crc32.h"

using tvdeflate::Bytes;

TEST(CRC32, EqualsZlibOnEveryLengthAndAlignment)
{
    const Bytes dades = tvdeflate::Aleatori(4096, 11);
    // Lengths around the 16-byte step of the table method, at every misalignment.
    for (size_t desplacament = 0; desplacament < 17; desplacament++)
        for (size_t n = 0; n <= 300; n++)
            ASSERT_EQ(CalculaCRC32Bloc(0, dades.data() + desplacament, n),
                      uint32_t(crc32(0, dades.data() + desplacament, uInt(n))))
                << "offset " << desplacament << " length " << n;
}

TEST(CRC32, KnownValuesAndSamples)
{
    EXPECT_EQ(CalculaCRC32Bloc(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CalculaCRC32Bloc(0, nullptr, 0), 0u);
    for (const auto &m : tvdeflate::Mostres()) {
        SCOPED_TRACE(m.nom);
        EXPECT_EQ(CalculaCRC32Bloc(0, m.dades.data(), m.dades.size()), tvdeflate::CRCZlib(m.dades));
    }
}

TEST(CRC32, RunningValueFoldsPiecesAndRestarts)
{
    const Bytes &dades = tvdeflate::Mostres()[3].dades;
    std::mt19937 g(5);
    for (int volta = 0; volta < 3; volta++) {
        // From the second round on, the previous round's value is still held, so the null block
        // has to bring it back to 0.
        EXPECT_EQ(ActualitzaCRC32(nullptr, 0), 0u);
        uint32_t crc = 0;
        size_t pos = 0;
        while (pos < dades.size()) {
            // A piece can come out 0 bytes long, and it must leave the value as it was.
            size_t n = std::min<size_t>(g() % 5000, dades.size() - pos);
            crc = ActualitzaCRC32(dades.data() + pos, n);
            pos += n;
        }
        EXPECT_EQ(crc, tvdeflate::CRCZlib(dades));
        // A zero-length block only reads the value.
        EXPECT_EQ(ActualitzaCRC32(dades.data(), 0), crc);
    }
    // Chaining finished values gives the CRC of the concatenation, as zlib's crc32 does.
    uint32_t a = CalculaCRC32Bloc(0, dades.data(), 1000);
    EXPECT_EQ(CalculaCRC32Bloc(a, dades.data() + 1000, 2345), uint32_t(crc32(0, dades.data(), 3345)));
}
