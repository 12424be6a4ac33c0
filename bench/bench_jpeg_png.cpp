// JPEG and PNG decoding through our readers against the libraries' own loops on the same files, in one
// run: what djpeg does (libjpeg's scanlines into one buffer, no further work) and what pngtopnm does
// (libpng's rows as stored). Ours adds what its interfaces promise: JPEG rows split into planes, PNG rows
// brought to RGBA. Files: a photograph-like picture of 2400 x 1600 as baseline, progressive and grey JPEG,
// and as RGB and interlaced RGBA PNG, written once into a scratch folder and read from the page cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "general/missatge.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

// Times whole-file JPEG and PNG decoding, pairing our row readers with a bare library loop on each
// picture. main makes a scratch folder, the two Escriu functions encode the synthetic pixels of
// Imatge into it, and each file is then handed to ComparaCPU with the two decoders for its format.
// Every iteration opens, decodes and closes the file again, so header parsing and set-up count on
// both sides. The pictures must be written before Executa is called and the folder removed after
// it. These dimensions also size the buffers and row loops of JPEGNostre, so writer and reader
// must agree on them.
const int kAmplada = 2400, kAlcada = 1600;

// Empty until main has made the scratch folder; every path built from it must come after that.
std::string g_carpeta;

// Smooth gradients with some noise, as a photograph compresses.
std::vector<unsigned char> Imatge(int canals)
{
    // A fixed seed gives the same bytes on every call with the same channel count, so the base and
    // progressive JPEGs start from identical pixels.
    std::mt19937 g(7);
    std::vector<unsigned char> b(size_t(kAmplada) * kAlcada * size_t(canals));
    for (int y = 0; y < kAlcada; y++)
        for (int x = 0; x < kAmplada; x++)
            for (int c = 0; c < canals; c++) {
                // The wave spans 28 to 228, and each channel gets its own frequency, so the planes
                // differ from one another, the fourth one included.
                double v = 128 + 100 * std::sin(x * 0.004 * (c + 1) + y * 0.003) * std::cos(y * 0.002 * (c + 2));
                // Samples are interleaved: with 3 channels, x=2, y=1, c=1 lands at (2400+2)*3+1 =
                // 7207. The noise runs from -4 to 4, and the remainder is cast to int before the
                // subtraction so that it can go negative. Values therefore stay within 24 to 232,
                // and the clamp only matters if the amplitudes are raised.
                b[(size_t(y) * kAmplada + size_t(x)) * size_t(canals) + size_t(c)] =
                    (unsigned char)std::clamp(v + double(int(g() % 9) - 4), 0.0, 255.0);
            }
    return b;
}

void EscriuJPEG(const std::string &cami, int canals, bool progressiu)
{
    std::vector<unsigned char> b = Imatge(canals);
    FILE *f = fopen(cami.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal library error, which is why the calls below
    // have no result checks.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = kAmplada;
    c.image_height = kAlcada;
    c.input_components = canals;
    c.in_color_space = canals == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; quality and progression then
    // adjust what the defaults put in place and have to follow them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressiu) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // The library advances next_scanline itself as rows are accepted, so the loop has no counter
    // of its own and each row pointer is taken straight from the pixel buffer.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = b.data() + size_t(c.next_scanline) * kAmplada * size_t(canals);
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the last compressed bytes through the stdio destination, so it must come
    // before fclose.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

void EscriuPNG(const std::string &cami, int canals, bool entrellacat)
{
    std::vector<unsigned char> b = Imatge(canals);
    FILE *f = fopen(cami.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, kAmplada, kAlcada, 8, canals == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 entrellacat ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One pointer per row into b, without copying. png_write_image needs the whole set because
    // with Adam7 it goes over the picture several times.
    std::vector<png_bytep> files;
    for (int y = 0; y < kAlcada; y++) files.push_back(b.data() + size_t(y) * kAmplada * size_t(canals));
    png_write_image(png, files.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

void JPEGNostre(benchmark::State &st, const std::string &cami)
{
    // Room for three planes of one row, 7200 bytes, laid end to end and overwritten by each row.
    // The grey file is given the same three pointers.
    std::vector<unsigned char> p(size_t(kAmplada) * 3);
    unsigned char *plans[3] = {p.data(), p.data() + kAmplada, p.data() + 2 * kAmplada};
    for (auto _ : st) {
        FILE *f = fopen(cami.c_str(), "rb");
        LECTOR_JPEG *l = ObreLecturaJPEG(f, cami.c_str());
        if (!l) std::abort();
        // Relies on the picture being kAlcada rows high, as EscriuJPEG made it; a nonzero result
        // from any row aborts the run rather than timing a partial decode.
        for (int32_t y = 0; y < kAlcada; y++)
            if (LlegeixFilaJPEG(l, plans, -1)) std::abort();
        benchmark::DoNotOptimize(p.data());
        // The reader is closed before the FILE it was opened on, which this function closes
        // itself.
        TancaLecturaJPEG(l);
        fclose(f);
    }
}

// djpeg's loop: the library's output buffer, one scanline a call.
void JPEGLlibreria(benchmark::State &st, const std::string &cami)
{
    for (auto _ : st) {
        FILE *f = fopen(cami.c_str(), "rb");
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        // The output size is only known once decompression has started. The one-row buffer (7200
        // bytes for RGB, 2400 for grey) belongs to the library's image pool, so it is not freed
        // here.
        JSAMPARRAY b = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                              d.output_width * JDIMENSION(d.output_components), 1);
        while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, b, 1);
        // Must stay ahead of jpeg_finish_decompress, which releases the image pool that holds this
        // row.
        benchmark::DoNotOptimize(b[0]);
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        fclose(f);
    }
}

void PNGNostre(benchmark::State &st, const std::string &cami)
{
    for (auto _ : st) {
        FILE *f = fopen(cami.c_str(), "rb");
        LECTOR_PNG *l = ObreLecturaPNG(f, cami.c_str());
        if (!l || IniciaLecturaPNG(l)) std::abort();
        // One row buffer, reserved after the reader has started and reused for the whole picture;
        // it is given back through the same reader, hence before the reader itself is released.
        unsigned char *fila = ReservaFilaPNG(l);
        for (uint32_t y = 0; y < DonaAlcadaPNG(l); y++)
            if (LlegeixFilaPNG(l, fila)) std::abort();
        benchmark::DoNotOptimize(fila);
        AlliberaFilaPNG(l, fila);
        AlliberaLecturaPNG(l);
        fclose(f);
    }
}

// pngtopnm's loop: the rows as stored (16 bits kept, no expansion), an interlaced image read whole.
void PNGLlibreria(benchmark::State &st, const std::string &cami)
{
    for (auto _ : st) {
        FILE *f = fopen(cami.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_read_info(png, info);
        // Yields 7 passes for an Adam7 file and 1 otherwise. It has to be asked before
        // png_read_update_info, so that the row size read below reflects it.
        const int passades = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const size_t bytes = png_get_rowbytes(png, info);
        const uint32_t h = png_get_image_height(png, info);
        // Later passes fill in pixels among those already decoded, so an interlaced picture needs
        // all its rows kept: 9600 * 1600 = 15,360,000 bytes for the RGBA file. A plain one reuses
        // a single row of 7200 bytes, and the row offset below stays 0.
        std::vector<unsigned char> imatge(passades > 1 ? bytes * h : bytes);
        for (int p = 0; p < passades; p++)
            for (uint32_t y = 0; y < h; y++) png_read_row(png, imatge.data() + (passades > 1 ? y * bytes : 0), nullptr);
        benchmark::DoNotOptimize(imatge.data());
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    char *plantilla = tvbench::PlantillaTemporal("bench_jpeg_png_XXXXXX");
    // mkdtemp writes the final folder name over the X's in the template, so plantilla is the real
    // path from here on.
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    struct Fitxer {
        const char *nom;
        bool jpeg;
    };
    // The names must match those written below, and the flag picks which pair of decoders gets the
    // file.
    const Fitxer fitxers[] = {{"base.jpg", true}, {"progressiu.jpg", true}, {"gris.jpg", true},
                              {"rgb.png", false}, {"entrellacat.png", false}};
    EscriuJPEG(g_carpeta + "/base.jpg", 3, false);
    EscriuJPEG(g_carpeta + "/progressiu.jpg", 3, true);
    EscriuJPEG(g_carpeta + "/gris.jpg", 1, false);
    EscriuPNG(g_carpeta + "/rgb.png", 3, false);
    EscriuPNG(g_carpeta + "/entrellacat.png", 4, true);
    for (const Fitxer &f : fitxers) {
        const std::string cami = g_carpeta + "/" + f.nom;
        if (f.jpeg)
            tvbench::ComparaCPU(std::string("decode ") + f.nom,
                                {{"ours", [cami](benchmark::State &st) { JPEGNostre(st, cami); }},
                                 {"libjpeg", [cami](benchmark::State &st) { JPEGLlibreria(st, cami); }}},
                                3);
        else
            tvbench::ComparaCPU(std::string("decode ") + f.nom,
                                {{"ours", [cami](benchmark::State &st) { PNGNostre(st, cami); }},
                                 {"libpng", [cami](benchmark::State &st) { PNGLlibreria(st, cami); }}},
                                3);
    }
    // The result is kept so that the folder can be removed before returning it; removing it
    // earlier would take the files from under the decoders.
    int r = tvbench::Executa(argc, argv);
    std::filesystem::remove_all(g_carpeta);
    return r;
}
