// The package deflate engines against zlib and libdeflate (the fastest deflate library) on the same data,
// in one run: inflate speed on the same streams (zlib's raw level 6), deflate speed and compressed size
// against zlib's level 6. Every side gets the same work: its state and output buffer made once, outside the
// timed loop. Data: synthetic sets (among them a classified land-cover raster of large patches and CSV
// numbers) and real files (text, source code, a program, raster grids). A summary
// at the end gives, for each data set, ours' speed over each peer's (the peer's time over ours: above 1,
// ours is faster), the sides taking turns in every repetition and timed in processor time, and ours'
// compressed size over each peer's (below 1, ours is smaller).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "qxz/crc32.h"
#include "qxz/deflate.h"
#include "qxz/inflate.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Data ----

Bytes Text(size_t n, uint32_t llavor)
{
    // The order of the words matters: the generator below favours the first ones, so "el" and "la"
    // become the commonest.
    static const char *paraules[] = {
        "el",      "la",     "de",      "que",        "mapa",      "capa",        "fitxer",    "punt",
        "arc",     "node",   "poligon", "raster",     "banda",     "metadades",   "sistema",   "referencia",
        "escala",  "x",      "y",       "coordenades", "projeccio", "transformacio", "llegenda", "categoria",
        "altitud", "riu",    "carretera", "municipi", "comarca",   "superficie",  "perimetre", "identificador"};
    std::mt19937 g(llavor);
    // The geometric distribution gives uneven word frequencies, as in real text: 12% for the first
    // word, 10.6% for the second and falling. The remainder below brings the rare draws of 32 or
    // more back into the table.
    std::geometric_distribution<int> tria(0.12);
    Bytes b;
    // One turn adds at most 22 bytes (a 13-letter word, a space and five digits, a comma and a
    // line end), so the 32 spare bytes avoid a reallocation. The final resize cuts the excess to
    // give exactly n bytes.
    b.reserve(n + 32);
    int columna = 0;
    while (b.size() < n) {
        int i = tria(g) % int(sizeof paraules / sizeof *paraules);
        for (const char *p = paraules[i]; *p; p++) b.push_back(uint8_t(*p));
        // Each word counts as 8 columns whatever its length, so a line ends after 9 words, when
        // the count reaches 72.
        columna += 8;
        if (g() % 17 == 0) {
            char num[16];
            int k = std::snprintf(num, sizeof num, " %u", unsigned(g() % 100000));
            b.insert(b.end(), num, num + k);
        }
        if (g() % 13 == 0) b.push_back(',');
        if (columna > 70) {
            b.push_back('\r');
            b.push_back('\n');
            columna = 0;
        } else {
            b.push_back(' ');
        }
    }
    b.resize(n);
    return b;
}

// Packed records of 22 bytes, like a table of points: a 4-byte identifier, two 8-byte coordinates
// and a 2-byte class. The fields are appended one by one from their bytes in memory, so there is
// no padding, and the last record may be cut short.
Bytes Binari(size_t n, uint32_t llavor)
{
    std::mt19937 g(llavor);
    Bytes b;
    b.reserve(n + 32);
    double x = 400000, y = 4600000;
    uint32_t id = 0;
    while (b.size() < n) {
        // The coordinates walk in steps from -10.0 to 9.9, so neighbouring records share the high
        // bytes of their doubles and differ in the low ones.
        x += double(int(g() % 200) - 100) / 10;
        y += double(int(g() % 200) - 100) / 10;
        id++;
        uint16_t classe = uint16_t(g() % 7);
        const uint8_t *p;
        p = reinterpret_cast<const uint8_t *>(&id);
        b.insert(b.end(), p, p + 4);
        p = reinterpret_cast<const uint8_t *>(&x);
        b.insert(b.end(), p, p + 8);
        p = reinterpret_cast<const uint8_t *>(&y);
        b.insert(b.end(), p, p + 8);
        p = reinterpret_cast<const uint8_t *>(&classe);
        b.insert(b.end(), p, p + 2);
    }
    b.resize(n);
    return b;
}

// Independent random bytes that deflate cannot shrink: the case in which an encoder does best to
// store its input.
Bytes Aleatori(size_t n, uint32_t llavor)
{
    std::mt19937 g(llavor);
    Bytes b(n);
    for (auto &x : b) x = uint8_t(g());
    return b;
}

// Runs and short periods, like a raster of few classes.
Bytes Repetitiu(size_t n, uint32_t llavor)
{
    std::mt19937 g(llavor);
    Bytes b;
    b.reserve(n + 1024);
    while (b.size() < n) {
        uint8_t v = uint8_t(g() % 6);
        // Runs are 10 to 609 bytes long, within the 1,024 spare bytes reserved above. Deflate's
        // longest match is 258 bytes, so the long runs need several.
        size_t tira = 10 + g() % 600;
        if (g() % 4 == 0) {
            // One run in four has period 3 and not a single value: v = 4 gives 4, 5, 6, 4, 5, 6.
            // An encoder has to find matches at distance 3 here, at distance 1 in the other runs.
            for (size_t i = 0; i < tira; i++) b.push_back(uint8_t(v + i % 3));
        } else {
            b.insert(b.end(), tira, v);
        }
    }
    b.resize(n);
    return b;
}

// A classified land-cover raster, one byte a cell: a dozen classes in large patches (cells nearest a seed
// of a jittered 160-cell grid, their borders made ragged by a random shift of each cell by one) and a few
// isolated cells of another class, rows of 2,048 cells.
Bytes CobertesSol(size_t n, uint32_t llavor)
{
    constexpr int amplada = 2048, costat = 160;
    // The rows are rounded up so that n is always covered, and the final resize cuts the last one.
    // For 4 MiB this gives exactly 2,048 rows.
    const int files = int((n + amplada - 1) / amplada);
    // Two more than the quotient: one for the incomplete square at the edge and one beyond it, so
    // that cells by the right and bottom edges also have neighbouring seeds. 2048 / 160 + 2 gives
    // 14 columns.
    const int gx = amplada / costat + 2, gy = files / costat + 2;
    std::mt19937 g(llavor);
    std::vector<int> sx(size_t(gx) * gy), sy(sx.size());
    std::vector<uint8_t> classe(sx.size());
    for (size_t i = 0; i < sx.size(); i++) {
        // Index i runs along the rows of the grid, and each seed falls at random inside its own
        // square of 160 cells. The search below relies on this to look only at nearby squares.
        sx[i] = int(i % gx) * costat + int(g() % costat);
        sy[i] = int(i / gx) * costat + int(g() % costat);
        classe[i] = uint8_t(1 + g() % 12);
    }
    Bytes b(size_t(files) * amplada);
    for (int y = 0; y < files; y++)
        for (int x = 0; x < amplada; x++) {
            // Each cell is classified as if it stood up to one cell away, in either direction on
            // both axes. Inside a patch this changes nothing; by a border it mixes the two
            // classes.
            const int px = x + int(g() % 3) - 1, py = y + int(g() % 3) - 1;
            const int cx = std::clamp(px / costat, 0, gx - 1), cy = std::clamp(py / costat, 0, gy - 1);
            long millor = LONG_MAX;
            uint8_t c = 0;
            // Only the seeds of the cell's own square and of its neighbours are compared, so the
            // work per cell does not grow with the raster. The limits leave out squares that fall
            // off the grid.
            for (int j = std::max(cy - 1, 0); j <= std::min(cy + 1, gy - 1); j++)
                for (int i = std::max(cx - 1, 0); i <= std::min(cx + 1, gx - 1); i++) {
                    const size_t k = size_t(j) * gx + i;
                    const long dx = px - sx[k], dy = py - sy[k], d = dx * dx + dy * dy;
                    // Squared distances order the seeds as the distances would, without a square
                    // root. On a tie the seed found first keeps the cell.
                    if (d < millor) millor = d, c = classe[k];
                }
            // About one cell in 2,000 takes a class drawn afresh, which breaks the long matches
            // inside a patch.
            b[size_t(y) * amplada + x] = g() % 2000 == 0 ? uint8_t(1 + g() % 12) : c;
        }
    b.resize(n);
    return b;
}

// A 16-bit elevation raster, little-endian, rows of 2,048 cells: a slope, hills and a little noise in the
// lowest bits, as a terrain model gives it.
Bytes Gradient16(size_t n, uint32_t llavor)
{
    constexpr int amplada = 2048;
    std::mt19937 g(llavor);
    Bytes b;
    // The size is tested once a row, so the excess can be almost a whole row of 4,096 bytes, and
    // that is what the extra room holds.
    b.reserve(n + 2 * amplada);
    for (int y = 0; b.size() < n; y++)
        for (int x = 0; x < amplada; x++) {
            const double z = 1200 + 0.31 * x + 0.17 * y + 90 * std::sin(x / 97.0) * std::cos(y / 131.0) +
                             35 * std::sin((x + 2 * y) / 41.0) + double(int(g() % 5) - 2);
            // Converting a double outside the range of uint16_t is undefined, hence the clamp
            // before it; the fraction is dropped.
            const uint16_t v = uint16_t(std::clamp(z, 0.0, 65535.0));
            // Splitting by shifts gives little-endian order on any machine: 1203 is 0x04B3 and is
            // written as B3, 04. The high byte changes slowly along a row, and the low one carries
            // the noise.
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        }
    b.resize(n);
    return b;
}

// An aerial photograph's RGB cells, interleaved, rows of 2,048 pixels: fields and roofs of their own colour
// (patches of a jittered 96-pixel grid), shaded across each patch, with the noise of a sensor.
Bytes AeriRGB(size_t n, uint32_t llavor)
{
    constexpr int amplada = 2048, costat = 96;
    std::mt19937 g(llavor);
    // 2048 / 96 is 21, and the extra column is for the incomplete patch at the right edge, giving
    // 22.
    const int gx = amplada / costat + 1;
    std::vector<uint8_t> colors;
    Bytes b;
    b.reserve(n + 3 * amplada);
    for (int y = 0; b.size() < n; y++) {
        const int fila_patch = y / costat;
        // Colours are drawn when the rows reach a new line of patches, three bytes a patch between
        // 40 and 209. The same rows use them again, so they are kept and not drawn for each pixel.
        while (colors.size() < size_t(fila_patch + 1) * gx * 3)
            colors.push_back(uint8_t(40 + g() % 170));
        for (int x = 0; x < amplada; x++) {
            // The random shift of up to two pixels decides which patch gives the colour, so
            // vertical borders come out ragged while horizontal ones stay straight.
            const int px = (x + int(g() % 5) - 2) / costat;
            const size_t k = (size_t(fila_patch) * gx + size_t(std::clamp(px, 0, gx - 1))) * 3;
            // The shade grows from 0 at a patch's top left corner to (95 + 95) / 12 = 15 at the
            // opposite one. With the noise of -6 to 6, the channels stay between 34 and 230.
            const int ombra = (x % costat + y % costat) / 12;
            for (int c = 0; c < 3; c++)
                b.push_back(uint8_t(std::clamp(int(colors[k + c]) + ombra + int(g() % 13) - 6, 0, 255)));
        }
    }
    b.resize(n);
    return b;
}

// CSV numbers: an identifier, coordinates in metres with two decimals, a height and a class a line.
Bytes CSV(size_t n, uint32_t llavor)
{
    std::mt19937 g(llavor);
    Bytes b;
    b.reserve(n + 128);
    const char *capcalera = "id,x,y,z,classe\r\n";
    b.insert(b.end(), capcalera, capcalera + std::strlen(capcalera));
    double x = 431250.0, y = 4581320.0, z = 312.5;
    for (unsigned id = 1; b.size() < n; id++) {
        // Steps run from -10.00 to 10.00 for x and y, and from -1.00 to 1.00 for z, so successive
        // lines often share their leading digits. The height is also held between 0 and 3,000.
        x += double(g() % 2001) / 100.0 - 10.0;
        y += double(g() % 2001) / 100.0 - 10.0;
        z = std::clamp(z + double(g() % 201) / 100.0 - 1.0, 0.0, 3000.0);
        char linia[96];
        const int k = std::snprintf(linia, sizeof linia, "%u,%.2f,%.2f,%.2f,%u\r\n", id, x, y, z, unsigned(g() % 12 + 1));
        b.insert(b.end(), linia, linia + k);
    }
    b.resize(n);
    return b;
}

// Joins pieces of the four basic sets in turn, so that the character of the data changes abruptly
// within one stream and codes fitted to one piece suit the next badly. A full cycle is 850,000
// bytes; 8 MiB holds almost ten.
Bytes Barreja(size_t n, uint32_t llavor)
{
    Bytes b;
    uint32_t k = 0;
    while (b.size() < n) {
        Bytes tros;
        switch (k % 4) {
        // Adding k to the seed makes every piece different; with one seed, a later text piece
        // would repeat the first one.
        case 0: tros = Text(300000, llavor + k); break;
        case 1: tros = Binari(250000, llavor + k); break;
        case 2: tros = Aleatori(100000, llavor + k); break;
        default: tros = Repetitiu(200000, llavor + k); break;
        }
        b.insert(b.end(), tros.begin(), tros.end());
        k++;
    }
    b.resize(n);
    return b;
}

// One data set as the benchmarks use it. The size of zlib6 is also the base of the mida_vs_zlib6
// counter, so it has to be filled before any of them runs.
struct Joc {
    std::string nom;
    Bytes dades;
    Bytes zlib6;  // zlib's raw level 6 stream of the data: the input of both inflaters
};

// main fills this list completely before it registers the benchmarks, because they keep pointers
// to its elements and a later push_back could move them.
std::vector<Joc> &Jocs()
{
    static std::vector<Joc> jocs;
    return jocs;
}

// Compresses in one call to a raw stream. It prepares the input of the inflate benchmarks, both
// for the sets and for the small members, outside the timed loops.
Bytes DeflateZlib(const Bytes &dades, int nivell)
{
    z_stream z{};
    // Negative window bits ask zlib for a raw stream, with no header or checksum, and 15 gives a
    // window of 32 KiB. The inflaters must be opened with the same -15.
    deflateInit2(&z, nivell, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single call with Z_FINISH can complete the
    // stream. The buffer is cut to the bytes really written afterwards.
    Bytes sortida(deflateBound(&z, uLong(dades.size())) + 64);
    z.next_in = const_cast<uint8_t *>(dades.data());
    z.avail_in = uInt(dades.size());
    z.next_out = sortida.data();
    z.avail_out = uInt(sortida.size());
    deflate(&z, Z_FINISH);
    sortida.resize(z.total_out);
    deflateEnd(&z);
    return sortida;
}

// The caller must size sortida to the expected length first. The result is true only if the stream
// reaches its end within that room; whether the bytes are right is for the caller to compare.
bool InflateZlib(const Bytes &c, Bytes &sortida)
{
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t *>(c.data());
    z.avail_in = uInt(c.size());
    z.next_out = sortida.data();
    z.avail_out = uInt(sortida.size());
    int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

// The bytes of a file, empty when it cannot be read.
Bytes LlegeixFitxer(const std::filesystem::path &cami)
{
    std::ifstream f(cami, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Files of a folder (recursively, sorted) with one of the extensions, joined up to a size.
Bytes Uneix(const std::filesystem::path &carpeta, const std::vector<std::string> &extensions, size_t maxim)
{
    std::vector<std::filesystem::path> camins;
    // With the error code, a folder that does not exist gives an end iterator and not an
    // exception. The result is then empty, and main leaves that set out.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(carpeta, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && (extensions.empty() || std::find(extensions.begin(), extensions.end(),
                                                                       it->path().extension().string()) != extensions.end()))
            camins.push_back(it->path());
    // A directory is walked in no fixed order. Sorting the paths makes the joined data, and so the
    // sizes measured, the same from one run to the next.
    std::sort(camins.begin(), camins.end());
    Bytes b;
    for (const auto &c : camins) {
        // No more files are read once the limit is reached; the last one read may pass it, and the
        // cut below corrects that.
        if (b.size() >= maxim) break;
        Bytes f = LlegeixFitxer(c);
        b.insert(b.end(), f.begin(), f.end());
    }
    if (b.size() > maxim) b.resize(maxim);
    return b;
}

// ---- Benchmarks ----

void InflateNostre(benchmark::State &st, const Joc *j)
{
    // The buffer has exactly the size of the original data, so the expansion has no spare room at
    // the end.
    Bytes sortida(j->dades.size());
    for (auto _ : st) {
        size_t escrits = 0;
        if (InflaMemoria(j->zlib6.data(), j->zlib6.size(), sortida.data(), sortida.size(), &escrits, nullptr) !=
                INFLAT_CORRECTE ||
            escrits != j->dades.size())
            st.SkipWithError("expansion failed");
        benchmark::DoNotOptimize(sortida.data());
    }
    // The rate counts expanded bytes, not compressed ones, so it can be compared between the
    // engines whatever the stream's size.
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(j->dades.size()));
}

void InflateZlibBench(benchmark::State &st, const Joc *j)
{
    Bytes sortida(j->dades.size());
    z_stream z{};
    inflateInit2(&z, -15);
    for (auto _ : st) {
        // The reset keeps the memory zlib has allocated, so the loop does not pay for it again. It
        // also sets total_out back to zero, which the check below needs.
        inflateReset(&z);
        z.next_in = const_cast<uint8_t *>(j->zlib6.data());
        z.avail_in = uInt(j->zlib6.size());
        z.next_out = sortida.data();
        z.avail_out = uInt(sortida.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != j->dades.size()) st.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(sortida.data());
    }
    inflateEnd(&z);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(j->dades.size()));
}

void InflateLibdeflate(benchmark::State &st, const Joc *j)
{
    Bytes sortida(j->dades.size());
    // The decompressor keeps no stream state between calls, so one object serves every iteration
    // without a reset.
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    for (auto _ : st) {
        size_t n = 0;
        if (libdeflate_deflate_decompress(d, j->zlib6.data(), j->zlib6.size(), sortida.data(), sortida.size(), &n) !=
                LIBDEFLATE_SUCCESS ||
            n != j->dades.size())
            st.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(sortida.data());
    }
    libdeflate_free_decompressor(d);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(j->dades.size()));
}

void DeflateNostre(benchmark::State &st, const Joc *j, int nivell)
{
    // An eighth and 1,024 bytes over the input leave room for data that grows when compressed: 2
    // MiB of random bytes get a buffer of 2,360,320 bytes.
    Bytes sortida(j->dades.size() + j->dades.size() / 8 + 1024);
    // Declared outside the loop because the counters and the read-back below use the size from the
    // last iteration.
    size_t escrits = 0;
    for (auto _ : st) {
        if (ComprimeixMemoria(j->dades.data(), j->dades.size(), sortida.data(), sortida.size(), nivell, &escrits) !=
            DEFLAT_CORRECTE)
            st.SkipWithError("compression failed");
        benchmark::DoNotOptimize(sortida.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(j->dades.size()));
    // ResumMides looks this counter up by its name, so the three deflate benchmarks must all call
    // it "mida".
    st.counters["mida"] = double(escrits);
    st.counters["mida_vs_zlib6"] = double(escrits) / double(j->zlib6.size());
    // The stream must read back through zlib.
    Bytes comprovacio(j->dades.size());
    // Cut to the stream itself, so that neither the saved file nor the read-back includes the
    // unused end of the buffer. All this comes after the loop and is not timed.
    sortida.resize(escrits);
    // TALVERA_BENCH_DEFLATE_DESA=folder keeps our streams there, to compare what two builds write.
    if (const char *desa = std::getenv("TALVERA_BENCH_DEFLATE_DESA"))
        if (FILE *f = std::fopen((std::string(desa) + "/" + j->nom + "." + std::to_string(nivell)).c_str(), "wb")) {
            std::fwrite(sortida.data(), 1, sortida.size(), f);
            std::fclose(f);
        }
    if (!InflateZlib(sortida, comprovacio) || comprovacio != j->dades) st.SkipWithError("zlib cannot read it");
}

void DeflateZlibBench(benchmark::State &st, const Joc *j, int nivell)
{
    z_stream z{};
    deflateInit2(&z, nivell, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes sortida(j->dades.size() + j->dades.size() / 8 + 1024);
    size_t mida = 0;
    for (auto _ : st) {
        // As with inflateReset, the allocated state is kept and total_out returns to zero; the
        // level stays as set in deflateInit2.
        deflateReset(&z);
        z.next_in = const_cast<uint8_t *>(j->dades.data());
        z.avail_in = uInt(j->dades.size());
        z.next_out = sortida.data();
        z.avail_out = uInt(sortida.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) st.SkipWithError("zlib failed");
        mida = z.total_out;
        benchmark::DoNotOptimize(sortida.data());
    }
    deflateEnd(&z);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(j->dades.size()));
    st.counters["mida"] = double(mida);
    st.counters["mida_vs_zlib6"] = double(mida) / double(j->zlib6.size());
}

void DeflateLibdeflate(benchmark::State &st, const Joc *j, int nivell)
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(nivell);
    // The bound guarantees that the result fits, so a size of 0, libdeflate's sign that the output
    // had no room, is a real failure.
    Bytes sortida(libdeflate_deflate_compress_bound(c, j->dades.size()));
    size_t mida = 0;
    for (auto _ : st) {
        mida = libdeflate_deflate_compress(c, j->dades.data(), j->dades.size(), sortida.data(), sortida.size());
        if (mida == 0) st.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(sortida.data());
    }
    libdeflate_free_compressor(c);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(j->dades.size()));
    st.counters["mida"] = double(mida);
    st.counters["mida_vs_zlib6"] = double(mida) / double(j->zlib6.size());
}

// The whole job of a package member: the stream read from a file, expanded and checked by its CRC-32.
void DescomprimeixFluxNostre(benchmark::State &st, const Joc *j)
{
    // The stream is written once to a temporary file that disappears when closed. Each iteration
    // rewinds it, so the timed work includes reading the file, unlike in the inflate benchmarks.
    FILE *entrada = std::tmpfile();
    std::fwrite(j->zlib6.data(), 1, j->zlib6.size(), entrada);
    for (auto _ : st) {
        std::rewind(entrada);
        // A correct expansion returns the number of bytes produced, so comparing it with the
        // original size catches both an error and a short result.
        if (DescomprimeixDeflate(entrada, nullptr, int32_t(j->dades.size()), nullptr, nullptr) !=
            int32_t(j->dades.size()))
            st.SkipWithError("expansion failed");
    }
    std::fclose(entrada);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(j->dades.size()));
}

// zlib doing the same job: the stream read from the file in 32 KiB pieces, expanded into a 32 KiB buffer,
// every piece folded into the CRC-32.
void DescomprimeixFluxZlib(benchmark::State &st, const Joc *j)
{
    FILE *entrada = std::tmpfile();
    std::fwrite(j->zlib6.data(), 1, j->zlib6.size(), entrada);
    std::vector<uint8_t> in(32768), out(32768);
    for (auto _ : st) {
        std::rewind(entrada);
        // The state is made and released inside the loop here, so its set-up counts as part of the
        // work on the member.
        z_stream z{};
        inflateInit2(&z, -15);
        uLong crc = crc32(0, nullptr, 0), total = 0;
        int r = Z_OK;
        while (r != Z_STREAM_END) {
            // Input is read only when the last piece is used up. inflate also returns when the
            // output buffer is full, and the rest of the piece must then be kept for the next
            // turn.
            if (z.avail_in == 0) {
                z.avail_in = uInt(std::fread(in.data(), 1, in.size(), entrada));
                z.next_in = in.data();
                // The file ended before the stream did. r is not Z_STREAM_END at this point, so
                // the check after the loop reports it.
                if (z.avail_in == 0) break;
            }
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END) break;
            // What this turn produced is the buffer size less the room left: 32,768 - 768 = 32,000
            // bytes. Only those go into the CRC and the total.
            uInt n = uInt(out.size()) - z.avail_out;
            crc = crc32(crc, out.data(), n);
            total += n;
        }
        inflateEnd(&z);
        if (r != Z_STREAM_END || total != j->dades.size()) st.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(crc);
    }
    std::fclose(entrada);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(j->dades.size()));
}

// ---- Small members ----

// Many small members, as in a package of metadata and small tables: each its own raw stream (zlib's level
// 6), expanded one after the other, so that what an expansion costs to start counts as it does there.
struct Membres {
    // The two vectors go in parallel: comprimits[i] is the stream of dades[i].
    std::vector<Bytes> dades, comprimits;
    // Sum of the expanded sizes, from which the benchmarks work out their rate.
    size_t total = 0;
};

const Membres &MembresPetits()
{
    static const Membres m = [] {
        Membres r;
        std::mt19937 g(7);
        for (int i = 0; i < 2000; i++) {
            // Sizes go from 300 to 4,299 bytes, so the 8,192-byte buffers of the three benchmarks
            // hold any member. Raising the limit here means enlarging them too.
            const size_t n = 300 + g() % 4000;
            // Two text members for each binary one. The index is the seed, so the contents differ
            // and are the same in every run.
            r.dades.push_back(i % 3 == 2 ? Binari(n, uint32_t(i)) : Text(n, uint32_t(i)));
            r.comprimits.push_back(DeflateZlib(r.dades.back(), 6));
            r.total += n;
        }
        return r;
    }();
    return m;
}

void MembresNostre(benchmark::State &st)
{
    const Membres &m = MembresPetits();
    Bytes sortida(8192);
    for (auto _ : st) {
        // One iteration expands the 2,000 members, so the start of each expansion is counted 2,000
        // times while the output buffer is made once.
        for (size_t i = 0; i < m.dades.size(); i++) {
            size_t escrits = 0;
            if (InflaMemoria(m.comprimits[i].data(), m.comprimits[i].size(), sortida.data(), sortida.size(),
                             &escrits, nullptr) != INFLAT_CORRECTE ||
                escrits != m.dades[i].size())
                st.SkipWithError("expansion failed");
            benchmark::DoNotOptimize(sortida.data());
        }
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(m.total));
}

void MembresZlib(benchmark::State &st)
{
    const Membres &m = MembresPetits();
    Bytes sortida(8192);
    z_stream z{};
    inflateInit2(&z, -15);
    for (auto _ : st) {
        for (size_t i = 0; i < m.dades.size(); i++) {
            // Each member is an independent stream, so zlib must be reset before each one, not
            // just once an iteration.
            inflateReset(&z);
            z.next_in = const_cast<uint8_t *>(m.comprimits[i].data());
            z.avail_in = uInt(m.comprimits[i].size());
            z.next_out = sortida.data();
            z.avail_out = uInt(sortida.size());
            if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != m.dades[i].size())
                st.SkipWithError("zlib failed");
            benchmark::DoNotOptimize(sortida.data());
        }
    }
    inflateEnd(&z);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(m.total));
}

void MembresLibdeflate(benchmark::State &st)
{
    const Membres &m = MembresPetits();
    Bytes sortida(8192);
    // A single decompressor serves all the members, as the single z_stream does on zlib's side.
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    for (auto _ : st) {
        for (size_t i = 0; i < m.dades.size(); i++) {
            size_t n = 0;
            if (libdeflate_deflate_decompress(d, m.comprimits[i].data(), m.comprimits[i].size(), sortida.data(),
                                              sortida.size(), &n) != LIBDEFLATE_SUCCESS ||
                n != m.dades[i].size())
                st.SkipWithError("libdeflate failed");
            benchmark::DoNotOptimize(sortida.data());
        }
    }
    libdeflate_free_decompressor(d);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(m.total));
}

// ---- Summary of sizes ----

void ResumMides(tvbench::ResumComparacions &r)
{
    std::printf("\nCompressed size, ours / the peer's (below 1, ours is smaller)\n");
    std::printf("%-10s %9s %9s %9s %9s\n", "data", "d6/zlib", "d6/ldef", "d9/zlib", "d1/ldef");
    for (const Joc &j : Jocs()) {
        auto q = [&](int nivell, const char *peer) {
            // The name must match the one main gives to ComparaCPU, followed by a slash and the
            // side: "deflate6 text/ours". If either changes alone, the counters are no longer
            // found under it.
            const std::string c = "deflate" + std::to_string(nivell) + " " + j.nom + "/";
            double a = r.Comptador(c + "ours", "mida"), b = r.Comptador(c + peer, "mida");
            // 900,000 bytes against the peer's 1,000,000 give 0.9. Without a positive size for the
            // peer the table shows 0, which avoids dividing by zero.
            return b > 0 ? a / b : 0.0;
        };
        std::printf("%-10s %9.4f %9.4f %9.4f %9.4f\n", j.nom.c_str(), q(6, "zlib"), q(6, "libdeflate"), q(9, "zlib"),
                    q(1, "libdeflate"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    const size_t MB = 1 << 20;
    // The last member, zlib's stream, stays empty here; it is filled for all the sets together
    // further down.
    Jocs().push_back({"text", Text(4 * MB, 1), {}});
    Jocs().push_back({"binari", Binari(4 * MB, 2), {}});
    Jocs().push_back({"aleatori", Aleatori(2 * MB, 3), {}});
    Jocs().push_back({"repetitiu", Repetitiu(4 * MB, 4), {}});
    Jocs().push_back({"barreja", Barreja(8 * MB, 5), {}});
    Jocs().push_back({"cobertes", CobertesSol(4 * MB, 6), {}});
    Jocs().push_back({"csv", CSV(4 * MB, 7), {}});
    Jocs().push_back({"grad16", Gradient16(4 * MB, 8), {}});
    Jocs().push_back({"aeri_rgb", AeriRGB(4 * MB, 9), {}});
    // Real data, where the machine has it: the run-heavy synthetic set alone gives the top figures.
    std::filesystem::path fonts = TALVERA_SOURCE_DIR;
    std::vector<Joc> reals = {
        {"llicencies", Uneix("/usr/share/common-licenses", {}, 4 * MB), {}},
        {"codi", Uneix(fonts / "include", {".cpp", ".h"}, 4 * MB), {}},
        {"programa", LlegeixFitxer("/proc/self/exe"), {}},
        {"graella", Uneix("/usr/share/proj", {".gsb", ".tif", ".gtx"}, 8 * MB), {}},
    };
    // Sets under 64 KiB are dropped, which includes those left empty because their folder or file
    // could not be read.
    for (Joc &j : reals)
        if (j.dades.size() >= 64 * 1024) Jocs().push_back(std::move(j));
    // This comes after the last set is added and before anything is registered, so that real and
    // synthetic sets alike have their stream and its compression is not timed.
    for (Joc &j : Jocs()) j.zlib6 = DeflateZlib(j.dades, 6);

    tvbench::ComparaCPU("inflate small members", {{"ours", MembresNostre},
                                                  {"zlib", MembresZlib},
                                                  {"libdeflate", MembresLibdeflate}},
                        10);
    for (const Joc &j : Jocs()) {
        // j refers to the element inside Jocs(), so p remains valid after the loop, and the
        // lambdas capture it by value to use when Executa runs them.
        const Joc *p = &j;
        tvbench::ComparaCPU("inflate " + j.nom, {{"ours", [p](benchmark::State &st) { InflateNostre(st, p); }},
                                              {"zlib", [p](benchmark::State &st) { InflateZlibBench(st, p); }},
                                              {"libdeflate", [p](benchmark::State &st) { InflateLibdeflate(st, p); }}},
                         10);
        tvbench::ComparaCPU("member " + j.nom, {{"ours", [p](benchmark::State &st) { DescomprimeixFluxNostre(st, p); }},
                                             {"zlib", [p](benchmark::State &st) { DescomprimeixFluxZlib(st, p); }}},
                         10);
        // The summary of sizes reads these three levels; removing one here leaves its column
        // without counters.
        for (int nivell : {1, 6, 9})
            tvbench::ComparaCPU(
                "deflate" + std::to_string(nivell) + " " + j.nom,
                {{"ours", [p, nivell](benchmark::State &st) { DeflateNostre(st, p, nivell); }},
                 {"zlib", [p, nivell](benchmark::State &st) { DeflateZlibBench(st, p, nivell); }},
                 {"libdeflate", [p, nivell](benchmark::State &st) { DeflateLibdeflate(st, p, nivell); }}},
                3);
    }
    return tvbench::Executa(argc, argv, ResumMides);
}
