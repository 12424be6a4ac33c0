// Fuzzes the package inflater with raw input bytes: the expansion into a bounded buffer, refereed by zlib
// both ways (what zlib reads we read alike, what zlib refuses we refuse),
// and the expansion between file streams (checking only) that package extraction uses.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/missatge.h"
#include "qxz/crc32.h"
#include "qxz/inflate.h"

namespace {

constexpr size_t MIDA_MAXIMA = 1 << 20;

void Falla(const char *motiu)
{
    std::fprintf(stderr, "fuzz_inflate: %s\n", motiu);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Reports go nowhere, so that no box waits for an answer.
    ModeMut = 1;
    // Exact sizes: the sanitizer sees any access past the output.
    static std::vector<uint8_t> sortida(MIDA_MAXIMA), referencia(MIDA_MAXIMA);

    size_t escrits = 0, consumits = 0;
    int codi = InflaMemoria(data, size, sortida.data(), sortida.size(), &escrits, &consumits);
    if (escrits > MIDA_MAXIMA || consumits > size) Falla("counts out of range");

    // A stream that zlib reads whole within the bound must give the same bytes here.
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return 0;
    z.next_in = const_cast<uint8_t *>(data);
    z.avail_in = uInt(size);
    z.next_out = referencia.data();
    z.avail_out = uInt(referencia.size());
    int r = inflate(&z, Z_FINISH);
    if (r == Z_STREAM_END) {
        if (codi != INFLAT_CORRECTE) Falla("zlib reads a stream that we refuse");
        if (escrits != z.total_out || std::memcmp(sortida.data(), referencia.data(), escrits) != 0)
            Falla("different bytes from zlib");
        if (consumits != z.total_in) Falla("different input length from zlib");
    } else if (codi == INFLAT_CORRECTE) {
        // zlib refuses the stream, or finds it unfinished, with room to spare: so must we.
        Falla("we accept a stream that zlib refuses");
    }
    inflateEnd(&z);

    // The stream path, unless the output is larger than the bound (it would only take long).
    if (codi == INFLAT_SORTIDA_PLENA || size == 0) return 0;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f) return 0;
    int32_t n = DescomprimeixDeflate(f, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    if (codi == INFLAT_CORRECTE) {
        if (n != int32_t(escrits)) Falla("stream and memory lengths differ");
        if (ActualitzaCRC32("", 0) != CalculaCRC32Bloc(0, sortida.data(), escrits)) Falla("CRC differs");
    } else if (n != -1) {
        Falla("stream path accepts what the memory path refuses");
    }
    return 0;
}
