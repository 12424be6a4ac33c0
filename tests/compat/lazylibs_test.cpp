// The libraries few programs need are mapped only once a program calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/xsltutils.h>
#include <tiffio.h>
// libjpeg's header needs the definitions of <cstdio> first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <shapefil.h>

#include "odbc/odbc_api.h"

#include "testenv.h"

namespace {

// Looked for as "/" plus the name inside a maps line, so "libxml2.so" also matches "libxml2.so.2",
// while the slash keeps a name from matching the tail of a longer one.
const char *const kDiferides[] = {"libxml2.so", "libxslt.so",   "libodbc.so", "libodbcinst.so", "libtiff.so",
                                  "libjpeg.so", "libpng16.so", "libgif.so",  "libshp.so"};

// The smallest GIF: one transparent pixel, as web pages have long used it.
const unsigned char kGif1x1[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80,
                                 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, '!',  0xf9, 0x04,
                                 0x01, 0x00, 0x00, 0x00, 0x00, ',',  0x00, 0x00, 0x00, 0x00, 0x01,
                                 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 'D',  0x01, 0x00, ';'};

// The unread rest of a GIF held in memory: p moves on by as much as resta shrinks, so p + resta
// stays at the end of the data.
struct LecturaGif {
    const unsigned char *p;
    size_t resta;
};

// Input callback for DGifOpen, which hands the LecturaGif over in UserData. Near the end it copies
// fewer bytes than asked for, down to 0, and giflib takes the short count as a read error.
int LlegeixGif(GifFileType *gif, GifByteType *desti, int n)
{
    auto *l = static_cast<LecturaGif *>(gif->UserData);
    const size_t k = std::min(size_t(n), l->resta);
    std::memcpy(desti, l->p, k);
    l->p += k;
    l->resta -= k;
    return int(k);
}

// A PNG of 3 x 2 RGB pixels written to a file and read back through libpng, its error handling (setjmp, and
// png_set_longjmp_fn behind png_jmpbuf) included.
void RodaPng()
{
    // Two rows of 3 pixels with 3 bytes each, hence the 9 bytes expected from png_get_rowbytes.
    static const png_byte kFiles[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {1, 2, 3, 250, 251, 252, 128, 64, 32}};
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    png_infop wi = png_create_info_struct(w);
    ASSERT_NE(wi, nullptr);
    // No error callbacks were given, so libpng reports a failure by jumping back here, where
    // setjmp then returns nonzero. This has to be set before the first call that can fail.
    if (setjmp(png_jmpbuf(w))) {
        png_destroy_write_struct(&w, &wi);
        std::fclose(f);
        FAIL() << "libpng failed to write";
    }
    png_init_io(w, f);
    png_set_IHDR(w, wi, 3, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w, wi);
    for (const png_byte *fila : kFiles) png_write_row(w, fila);
    png_write_end(w, wi);
    png_destroy_write_struct(&w, &wi);

    // The same stream turns from writing to reading, which C allows only after a flush or a
    // repositioning.
    std::rewind(f);
    png_structp r = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    png_infop ri = png_create_info_struct(r);
    ASSERT_NE(ri, nullptr);
    // The read struct has its own jump buffer; the one set above went away with w.
    if (setjmp(png_jmpbuf(r))) {
        png_destroy_read_struct(&r, &ri, nullptr);
        std::fclose(f);
        FAIL() << "libpng failed to read back what it wrote";
    }
    png_init_io(r, f);
    png_read_info(r, ri);
    EXPECT_EQ(png_get_image_width(r, ri), 3u);
    EXPECT_EQ(png_get_image_height(r, ri), 2u);
    EXPECT_EQ(png_get_rowbytes(r, ri), 9u);
    for (const png_byte *fila : kFiles) {
        png_byte llegida[9] = {};
        png_read_row(r, llegida, nullptr);
        EXPECT_EQ(std::memcmp(llegida, fila, sizeof llegida), 0);
    }
    png_destroy_read_struct(&r, &ri, nullptr);
    std::fclose(f);
}

// The shared objects mapped in this process, one line of /proc/self/maps each.
std::vector<std::string> Mapades()
{
    std::vector<std::string> linies;
    std::ifstream maps("/proc/self/maps");
    for (std::string l; std::getline(maps, l);)
        if (l.find(".so") != std::string::npos) linies.push_back(l);
    return linies;
}

bool Mapada(const std::vector<std::string> &linies, const std::string &nom)
{
    for (const std::string &l : linies)
        if (l.find("/" + nom) != std::string::npos) return true;
    return false;
}

} // namespace

// Run by the test below in a process of its own, before anything else has run in it.
TEST(LazyLibraries, DISABLED_MappedOnFirstCall)
{
    // This has to come before the first library call of the process, since a library mapped
    // earlier would show up here.
    std::vector<std::string> abans = Mapades();
    // libc is certain to be mapped. Without this check an unreadable, empty list would let the
    // negative checks below pass.
    ASSERT_TRUE(Mapada(abans, "libc.so.6")) << "/proc/self/maps lists no libc";
    for (const char *b : kDiferides) EXPECT_FALSE(Mapada(abans, b)) << b << " is loaded at start-up";

    // Calls through the trampolines, with their arguments and results as the libraries give them.
    static const char kXml[] = "<a b='1'>text</a>";
    xmlDocPtr doc = xmlReadMemory(kXml, int(sizeof kXml - 1), "a.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlChar *text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    EXPECT_STREQ(reinterpret_cast<const char *>(text), "text");
    xmlFree(text);
    xmlFreeDoc(doc);
    // Null arguments put back the default error handler, so libxslt is called without needing a
    // stylesheet.
    xsltSetGenericErrorFunc(nullptr, nullptr);
    SQLHENV env = SQL_NULL_HENV;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    char drivers[4096];
    WORD escrits = 0;
    // The result is not checked because the installed drivers depend on the machine; the call
    // itself is what matters.
    SQLGetInstalledDrivers(drivers, sizeof drivers, &escrits);
    TIFFOpenOptions *opcions = TIFFOpenOptionsAlloc();
    EXPECT_NE(opcions, nullptr);
    TIFFOpenOptionsFree(opcions);
    RodaPng();
    jpeg_decompress_struct jpeg{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place first: jpeg_create_decompress clears the struct but
    // keeps err, and reports its own failures through it.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&jpeg);
    EXPECT_EQ(jpeg.global_state, 200) << "jpeg_create_decompress leaves DSTATE_START";
    jpeg_destroy_decompress(&jpeg);
    LecturaGif lectura{kGif1x1, sizeof kGif1x1};
    int error = 0;
    GifFileType *gif = DGifOpen(&lectura, LlegeixGif, &error);
    ASSERT_NE(gif, nullptr) << "giflib error " << error;
    EXPECT_EQ(gif->SWidth, 1);
    EXPECT_EQ(gif->SHeight, 1);
    DGifCloseFile(gif, &error);
    SAHooks ganxos;
    SASetupDefaultHooks(&ganxos);
    // A failed open is enough here: the call has reached the library, and there is no handle to
    // close.
    EXPECT_EQ(SHPOpenLL("/nonexistent/none.shp", "rb", &ganxos), nullptr);

    std::vector<std::string> despres = Mapades();
    // Every name in kDiferides has a call above, so a library added to the list needs one too.
    for (const char *b : kDiferides) EXPECT_TRUE(Mapada(despres, b)) << b << " was not loaded by its first call";
}

TEST(LazyLibraries, AProgramThatCallsNoneDoesNotLoadThem)
{
    // The DISABLED_ prefix keeps gtest from running that test in an ordinary run, where earlier
    // tests may already have mapped the libraries.
    EXPECT_EQ(tvtest::RunChildTest("LazyLibraries.DISABLED_MappedOnFirstCall"), 0);
}
