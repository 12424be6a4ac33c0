// Strip and tile decoding: every block of files that tiffcp and gdal_translate wrote (PackBits, deflate
// with predictors 2 and 3, strips and tiles, planar, BigTIFF, both byte orders) equal byte for byte to
// libtiff's decoding; the decoders' literal cases; byte counts that lie and blocks beyond the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tiffio.h>
#include <zlib.h>

#include "testenv.h"
#include "jpeg/libtif.h"
#include "tiff/blocs_tiff.h"
#include "tiff_prova.h"
#include "../general/obre_taules.h"

namespace {

// Decodes strips and tiles with the library's readers and holds the result against libtiff, zlib
// or literal bytes. The tiffcp and GDAL tests write real files and pass them to
// ComparaBlocsAmbLibtiff; the others feed hand-made streams through Flux, or small files from
// TiraMentidera whose strip entry may be false. A block is read after LlegeixDirectoriTIFF has
// filled the directory, which AlliberaDirectoriTIFF releases at the end. The record of message
// boxes is shared by the whole test, so a case that counts them calls ResetUser first.
class BlocsTIFF : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        tvtest_tiff::SilenciaLibtiff();
        dir = tvtest::NewFolder("blocs_tiff");
    }
    std::string dir;
};

// Every block of the file decoded by us and by libtiff; the number of blocks compared.
size_t ComparaBlocsAmbLibtiff(const std::string &cami)
{
    DIRECTORI_TIFF d{};
    const std::string nom = tvtest::W(cami);
    EXPECT_EQ(LlegeixDirectoriTIFF(nom.c_str(), &d, 1), 0);
    TIFF *t = TIFFOpen(cami.c_str(), "r");
    EXPECT_TRUE(t) << "libtiff cannot read " << cami;
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // above and a count of 0 ends the comparison.
    if (!t) return 0;
    const bool tessel = TIFFIsTiled(t);
    const uint32_t blocs = tessel ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    // This is the size of a full strip or tile, the largest block there is; the last strip may
    // fill less of the buffer, and n below tells how much.
    const tmsize_t mida_libtiff = tessel ? TIFFTileSize(t) : TIFFStripSize(t);
    std::vector<uint8_t> seu((size_t)mida_libtiff), nostre, obert;
    // The blocks read one open at a time, and all through one open file.
    LECTOR_BLOCS_TIFF *l = ObreBlocsTIFF(nom.c_str(), &d);
    EXPECT_TRUE(l);
    for (uint32_t i = 0; l && i < blocs; i++) {
        SCOPED_TRACE(i);
        // libtiff undoes the predictor and returns samples in the machine's byte order, so the
        // big-endian files ask the same of our readers. It returns -1 on failure.
        tmsize_t n = tessel ? TIFFReadEncodedTile(t, i, seu.data(), mida_libtiff)
                            : TIFFReadEncodedStrip(t, i, seu.data(), mida_libtiff);
        EXPECT_GT(n, 0);
        // A short last strip must be sized by its real rows: 37 x 21 bytes at 4 rows a strip gives
        // five blocks of 148 bytes and one of 37.
        size_t mida = DonaMidaBlocTIFF(&d, i);
        EXPECT_EQ(mida, (size_t)n);
        // Two different fillers: a byte that a decoder leaves unwritten may match libtiff's by
        // luck in one buffer, but not in both.
        nostre.assign(mida, 0xAB);
        obert.assign(mida, 0xCD);
        EXPECT_EQ(LlegeixBlocTIFF(nom.c_str(), &d, i, nostre.data(), nostre.size()), 0);
        EXPECT_EQ(LlegeixBlocObertTIFF(l, i, obert.data(), obert.size()), 0);
        // n is tested first because a failed read would put seu.begin() + n before the start of
        // the buffer. Comparing vectors also compares their lengths.
        EXPECT_TRUE(n > 0 && nostre == std::vector<uint8_t>(seu.begin(), seu.begin() + n)) << "block differs";
        EXPECT_TRUE(n > 0 && obert == std::vector<uint8_t>(seu.begin(), seu.begin() + n)) << "block through the open file differs";
    }
    // The reader was opened with a pointer to d, so it is closed before the directory is released.
    TancaBlocsTIFF(l);
    TIFFClose(t);
    AlliberaDirectoriTIFF(&d);
    return blocs;
}

// No width or height is a multiple of 16, so tiled copies have padded tiles at the right and
// bottom: 37 x 21 in 16 x 16 tiles takes 3 x 2 tiles, the last column with 5 real pixels.
const tvtest_tiff::ImatgeBase kBasesBlocs[] = {
    {37, 21, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG},
    {33, 19, 3, 16, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG},
    {20, 17, 1, 32, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG},
    {18, 35, 3, 16, SAMPLEFORMAT_INT, PLANARCONFIG_SEPARATE},
    {17, 9, 2, 64, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG},
    {23, 11, 1, 32, SAMPLEFORMAT_INT, PLANARCONFIG_CONTIG},
};

TEST_F(BlocsTIFF, CadaBlocDeTiffcpIgualAlDeLibtiff)
{
    // These run on the floating-point bases too: predictor 2 takes differences of the samples as
    // integers, whatever their format.
    const char *comuns[] = {"-c none", "-c packbits", "-c zip", "-c zip:2", "-c none -r 4", "-c zip:2 -r 5",
                            "-t -w 16 -l 16", "-t -w 32 -l 16 -c zip:2", "-t -w 16 -l 16 -c packbits",
                            "-8 -c zip:2", "-8 -t -w 16 -l 16 -c zip", "-B -c zip:2", "-B -8 -t -w 16 -l 32 -c zip:2",
                            "-B -c packbits -r 3"};
    // Predictor 3 is defined only for floating-point samples, so these are added only for the
    // bases of that format.
    const char *flotants[] = {"-c zip:3", "-c zip:3 -r 4", "-t -w 16 -l 16 -c zip:3", "-B -c zip:3",
                              "-B -8 -t -w 16 -l 16 -c zip:3"};
    size_t blocs = 0;
    for (size_t b = 0; b < std::size(kBasesBlocs); b++) {
        const auto &base = kBasesBlocs[b];
        std::string origen = dir + "/base" + std::to_string(b) + ".tif";
        tvtest_tiff::EscriuImatgeBase(origen, base);
        std::vector<const char *> variants(std::begin(comuns), std::end(comuns));
        if (base.format == SAMPLEFORMAT_IEEEFP) variants.insert(variants.end(), std::begin(flotants), std::end(flotants));
        for (size_t v = 0; v < variants.size(); v++) {
            SCOPED_TRACE(origen + " " + variants[v]);
            std::string cami = dir + "/v" + std::to_string(b) + "_" + std::to_string(v) + ".tif";
            tvtest_tiff::Tiffcp(variants[v], origen, cami);
            blocs += ComparaBlocsAmbLibtiff(cami);
        }
    }
    // Guards against a run that compares too little. There are 6 * 14 + 2 * 5 = 94 files; with one
    // block for each plane they would give only 122, so passing 200 shows that images really were
    // cut into strips and tiles.
    EXPECT_GT(blocs, 200u);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(BlocsTIFF, CadaBlocDeGDALIgualAlDeLibtiff)
{
    std::string origen = dir + "/base.tif";
    tvtest_tiff::EscriuImatgeBase(origen, {41, 29, 3, 16, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    std::string flotant = dir + "/flotant.tif";
    tvtest_tiff::EscriuImatgeBase(flotant, {41, 29, 1, 32, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG});
    // A strip of 360,000 bytes: its check sum runs over many steps of the wide loop, and a tail.
    tvtest_tiff::EscriuImatgeBase(dir + "/gran.tif", {300, 200, 3, 16, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    // Block heights are chosen for both whole and uneven cuts: 200 rows in strips of 200 make one
    // block, in strips of 37 five full ones and one of 15 rows; 29 rows in strips of 7 leave a
    // last strip of a single row.
    struct {
        const char *origen, *opcions;
    } casos[] = {
        {"base", "-co COMPRESS=DEFLATE -co PREDICTOR=2"},
        {"gran", "-co COMPRESS=DEFLATE -co BLOCKYSIZE=200"},
        {"gran", "-co COMPRESS=DEFLATE -co PREDICTOR=2 -co BLOCKYSIZE=200"},
        {"gran", "-co COMPRESS=PACKBITS -co BLOCKYSIZE=37"},
        {"base", "-co COMPRESS=DEFLATE -co PREDICTOR=2 -co INTERLEAVE=BAND"},
        {"base", "-co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=PACKBITS"},
        {"base", "-co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=16 -co COMPRESS=DEFLATE -co PREDICTOR=2 -co BIGTIFF=YES"},
        {"base", "-co COMPRESS=DEFLATE -co BLOCKYSIZE=7 -co ENDIANNESS=BIG"},
        {"flotant", "-co COMPRESS=DEFLATE -co PREDICTOR=3"},
        {"flotant", "-co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=DEFLATE -co PREDICTOR=3 -co ENDIANNESS=BIG"},
    };
    int n = 0;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.opcions);
        std::string cami = dir + "/gdal" + std::to_string(n++) + ".tif";
        // Error output is joined to the normal output so that the assertion below can show what
        // gdal_translate said.
        std::string ordre = std::string("gdal_translate -q -of GTiff ") + c.opcions + " " +
                            tvtest::QuoteForCommand(dir + "/" + c.origen + ".tif") + " " + tvtest::QuoteForCommand(cami) + " 2>&1";
        std::string sortida = tvtest::CommandOutput(ordre);
        // A classic TIFF header alone takes 8 bytes. Stopping here reports a failed conversion as
        // such, not as a difference between decoders.
        ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "gdal_translate failed: " << ordre << "\n" << sortida;
        EXPECT_GT(ComparaBlocsAmbLibtiff(cami), 0u);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// A stream over bytes given, for the stream decoders.
struct Flux {
    // Every Flux of a folder writes the same flux.bin, so finish reading from one before making
    // the next. The object owns f: decoders get it open and the destructor closes it.
    explicit Flux(const std::string &dir, const std::string &bytes)
    {
        cami = dir + "/flux.bin";
        tvtest::WriteFile(cami, bytes);
        f = fopen(cami.c_str(), "rb");
    }
    ~Flux() { fclose(f); }
    std::string cami;
    FILE *f;
};

TEST_F(BlocsTIFF, CasosLiteralsDelsDescompressors)
{
    // 0x02 copies the next 3 bytes, and 0xFE, which is -2, repeats the next byte 3 times: abc,
    // then zzz. The packed stream and its result are both 6 bytes long.
    const std::string pb("\x02\x61\x62\x63\xFE\x7A", 6);
    {
        Flux fl(dir, pb);
        uint8_t out[8] = {0};
        EXPECT_EQ(DescomprimeixPackBits(fl.f, out, 100, 6), 0);
        EXPECT_EQ(std::string((char *)out, 6), "abczzz");
    }
    {
        Flux fl(dir, std::string("\x80", 1) + pb); // 0x80 skipped
        uint8_t out[8] = {0};
        uint32_t llegits = 0;
        EXPECT_EQ(DescomprimeixPackBitsExacte(fl.f, out, 6, &llegits), 0);
        EXPECT_EQ(std::string((char *)out, 6), "abczzz");
        EXPECT_EQ(llegits, 5u);
    }
    {
        Flux fl(dir, pb);
        uint8_t out[8] = {0};
        // With room for 5, the run of three z has only two places left. Those two are still
        // written before the call returns 1, and a null pointer for the count is accepted.
        EXPECT_EQ(DescomprimeixPackBitsExacte(fl.f, out, 5, nullptr), 1);
        EXPECT_EQ(std::string((char *)out, 5), "abczz"); // nothing past the length
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_NE(tvtest::User().boxes[0].text.find("line 6058"), std::string::npos);
    }
    // Deflate: a block of 3 rows with predictor 2 (RGB bytes), each row undone; short and truncated blocks.
    {
        tvtest::ResetUser();
        const uint8_t fila[] = {10, 20, 30, 1, 1, 1, 2, 2, 2}; // 3 pixels of 3 samples, differenced
        std::string cru;
        // The same differences are stored in each row, which shows that sums start again: if they
        // ran on, the second row would begin with 13 + 10 = 23, not 10.
        for (int r = 0; r < 3; r++) cru.append((const char *)fila, sizeof fila);
        uLongf n = compressBound(cru.size());
        std::string z(n, '\0');
        ASSERT_EQ(compress((Bytef *)z.data(), &n, (const Bytef *)cru.data(), cru.size()), Z_OK);
        // compress leaves the real length in n. The spare bytes of the bound must go, since
        // z.size() is passed on as the compressed length.
        z.resize(n);
        Flux fl(dir, z);
        std::vector<uint8_t> out(cru.size()), treball(cru.size());
        // A row has 9 values of 1 byte, 3 to a pixel, so each value is added to the one three
        // places before it.
        PARAMETRES_PREDICTOR_TIFF p{2, 9, 1, 3, treball.data(), TIFF_LITTLE_ENDIAN};
        ASSERT_EQ(DescomprimeixDeflateTIFF(fl.f, out.data(), (uint32_t)out.size(), (uint32_t)z.size(), &p), 0);
        const uint8_t esperat[] = {10, 20, 30, 11, 21, 31, 13, 23, 33};
        for (int r = 0; r < 3; r++) EXPECT_EQ(0, memcmp(out.data() + 9 * r, esperat, 9)) << r;
        Flux llarg(dir, z);
        std::vector<uint8_t> mes(cru.size() + 1);
        // The stream yields 27 bytes and 28 are asked for: a block that ends early is an error,
        // not a partly filled success.
        EXPECT_EQ(DescomprimeixDeflateTIFF(llarg.f, mes.data(), (uint32_t)mes.size(), (uint32_t)z.size(), nullptr), -3);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_NE(tvtest::User().boxes[0].text.find("line 6226"), std::string::npos);
        tvtest::ResetUser();
        // The 4 bytes removed are the Adler-32 that closes a zlib stream; all 27 data bytes can
        // still be inflated, yet the block must be refused.
        Flux tallat(dir, z.substr(0, z.size() - 4)); // sizes match, no end of stream
        EXPECT_EQ(DescomprimeixDeflateTIFF(tallat.f, out.data(), (uint32_t)out.size(), (uint32_t)z.size() - 4, nullptr), -3);
        Flux brossa(dir, std::string(40, '\x55'));
        EXPECT_EQ(DescomprimeixDeflateTIFF(brossa.f, out.data(), (uint32_t)out.size(), 40, nullptr), -3);
    }
    // Predictor 2: 1,1,1 -> 1,2,3; 16-bit 0xFFFF then 0x0002 wraps to 0x0001, in either byte order.
    {
        uint8_t b[3] = {1, 1, 1}, o[3];
        PARAMETRES_PREDICTOR_TIFF p{2, 3, 1, 1, nullptr, TIFF_LITTLE_ENDIAN};
        EXPECT_EQ(DesfesPredictorHoritzontal(o, b, 3, &p), 1);
        EXPECT_EQ(o[2], 3);
        // Two bytes do not make a row of 3 values, so the call returns 0. Here 1 means success,
        // the reverse of the decoders above.
        EXPECT_EQ(DesfesPredictorHoritzontal(o, b, 2, &p), 0);
        uint8_t le[4] = {0xFF, 0xFF, 0x02, 0x00}, be[4] = {0xFF, 0xFF, 0x00, 0x02}, o16[4];
        PARAMETRES_PREDICTOR_TIFF q{2, 2, 2, 1, nullptr, TIFF_LITTLE_ENDIAN};
        // The carry must cross from the low byte to the high one: adding byte by byte would leave
        // 0xFF in o16[3] instead of 0.
        DesfesPredictorHoritzontal(o16, le, 4, &q);
        EXPECT_EQ(o16[2], 1);
        EXPECT_EQ(o16[3], 0);
        q.ordre_bytes = TIFF_BIG_ENDIAN;
        DesfesPredictorHoritzontal(o16, be, 4, &q);
        EXPECT_EQ(o16[2], 0);
        EXPECT_EQ(o16[3], 1);
    }
    // Predictor 3 with N = 2, S = 1, B = 2: a0 = d0, a1 = d0 + d1, ...; values (a0, a2) and (a1, a3).
    {
        const uint8_t d[4] = {1, 2, 3, 4};
        uint8_t o[4];
        // The source comes first here, whereas DesfesPredictorHoritzontal takes the destination
        // first. The sums are 1, 3, 6, 10: high bytes 1 and 3, then low bytes 6 and 10. Only the
        // order within each value follows the last argument.
        DesfesPredictorComaFlotant(d, o, 2, 1, 2, TIFF_BIG_ENDIAN);
        const uint8_t be[4] = {1, 6, 3, 10};
        EXPECT_EQ(0, memcmp(o, be, 4));
        DesfesPredictorComaFlotant(d, o, 2, 1, 2, TIFF_LITTLE_ENDIAN);
        const uint8_t le[4] = {6, 1, 10, 3};
        EXPECT_EQ(0, memcmp(o, le, 4));
    }
}

// A one-strip, one-byte-a-pixel image (8 x 4) whose strip entry says what the case gives.
std::string TiraMentidera(uint32_t compressio, uint32_t offset, uint32_t bytes, const std::string &dades)
{
    // Fields go in ascending tag order, as TIFF requires. With no RowsPerStrip tag the whole image
    // is one strip, so an honest block is 8 * 4 = 32 bytes.
    tvtest_tiff::ConstructorTIFF c(false, false);
    c.AfegeixCamp(256, 3, 1, 8);
    c.AfegeixCamp(257, 3, 1, 4);
    c.AfegeixCamp(258, 3, 1, 8);
    c.AfegeixCamp(259, 3, 1, compressio);
    c.AfegeixCamp(273, 4, 1, offset);
    c.AfegeixCamp(279, 4, 1, bytes);
    return c.Fitxer() + dades;
}

TEST_F(BlocsTIFF, BlocsQueMentenDonenUnMissatgeINoLlegeixenFora)
{
    // The strip's data starts after the 8-byte header, the 2-byte entry count, six entries of 12
    // bytes and the 4-byte link to the next directory: 86. A field added to TiraMentidera changes
    // this sum, here and in the tests below.
    const uint32_t dades = 8 + 2 + 6 * 12 + 4;
    // A good file ends at 86 + 32 = 118. The claim of 64 bytes would end at 150; that of
    // 0xFFFFFFF0 would wrap in 32 bits to 70, inside the file, so the end has to be worked out in
    // a wider type or by subtraction.
    struct Cas {
        const char *nom;
        // In the PackBits cases 0x01 promises two literal bytes and the strip holds one, while
        // 0x81 repeats its byte 128 times, far past the 32 of the block.
        std::string fitxer;
        uint32_t index;
        const char *missatge; // part of the box; null: the block reads
    } casos[] = {
        {"sense compressió, sencer", TiraMentidera(1, dades, 32, std::string(32, '\7')), 0, nullptr},
        {"bytes passat el final", TiraMentidera(1, dades, 64, std::string(32, '\7')), 0, "Error reading "},
        {"offset passat el final", TiraMentidera(1, 0xFFFFFF00u, 32, std::string(32, '\7')), 0, "Error reading "},
        {"menys bytes dels que cal", TiraMentidera(1, dades, 16, std::string(32, '\7')), 0, "Error reading "},
        {"deflate de 4 GiB promesos", TiraMentidera(8, dades, 0xFFFFFFF0u, std::string(32, '\7')), 0, "Error reading "},
        {"deflate brossa", TiraMentidera(8, dades, 32, std::string(32, '\7')), 0, "Invalid compressed data"},
        {"packbits curt", TiraMentidera(32773, dades, 2, std::string("\x01\x05", 2)), 0, "Invalid compressed data"},
        {"packbits que passa de llarg", TiraMentidera(32773, dades, 4, std::string("\x81\x05\x81\x05", 4)), 0,
         "Invalid compressed data"},
        {"tira més enllà de la imatge", TiraMentidera(1, dades, 32, std::string(32, '\7')), 1, "Unsupported raster"},
        {"LZW", TiraMentidera(5, dades, 32, std::string(32, '\7')), 0, "compression type 5"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string cami = dir + "/menteix.tif";
        tvtest::WriteFile(cami, c.fitxer);
        const std::string nom = tvtest::W(cami);
        DIRECTORI_TIFF d{};
        // Reading the directory succeeds even when the strip entry lies; the error belongs to the
        // block. The reset after it makes the single box counted below the block reader's own.
        ASSERT_EQ(LlegeixDirectoriTIFF(nom.c_str(), &d, 1), 0);
        tvtest::ResetUser();
        std::vector<uint8_t> out(32, 0);
        EXPECT_EQ(LlegeixBlocTIFF(nom.c_str(), &d, c.index, out.data(), out.size()), c.missatge ? 1 : 0);
        if (!c.missatge) EXPECT_EQ(out, std::vector<uint8_t>(32, 7));
        else {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_NE(tvtest::User().boxes[0].text.find(c.missatge), std::string::npos) << tvtest::User().boxes[0].text;
        }
        AlliberaDirectoriTIFF(&d);
    }
    // Tiles beyond the image, and a tile table shorter than the image's tiles.
    tvtest_tiff::ConstructorTIFF c(false, false);
    // 40 x 20 pixels in 16 x 16 tiles need 3 across and 2 down, 6 in all, but tags 324 and 325
    // hold one entry each.
    c.AfegeixCamp(256, 3, 1, 40);
    c.AfegeixCamp(257, 3, 1, 20);
    c.AfegeixCamp(258, 3, 1, 8);
    c.AfegeixCamp(322, 3, 1, 16);
    c.AfegeixCamp(323, 3, 1, 16);
    c.AfegeixCamp(324, 4, 1, 8);
    c.AfegeixCamp(325, 4, 1, 8);
    std::string cami = dir + "/tessel.tif";
    tvtest::WriteFile(cami, c.Fitxer());
    DIRECTORI_TIFF d{};
    ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
    EXPECT_EQ(d.TilesPerImage, 6u);
    std::vector<uint8_t> out(256);
    // Tile 1 is inside the image but has no table entry, 6 is the first past the image, and the
    // last is the largest index, where adding 1 would wrap to 0. The size query and the read
    // together may show just one box.
    for (uint32_t i : {1u, 6u, 0xFFFFFFFFu}) {
        tvtest::ResetUser();
        EXPECT_EQ(DonaMidaBlocTIFF(&d, i), 0u);
        EXPECT_EQ(LlegeixBlocTIFF(tvtest::W(cami).c_str(), &d, i, out.data(), out.size()), 1);
        EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    }
    AlliberaDirectoriTIFF(&d);
}

// A deflate strip's zlib framing judged as zlib judges it: the header's method, window and check bits, a
// preset dictionary, the Adler-32 after the data, and a trailer cut short. Ours reads the strip exactly
// when zlib's uncompress gives the same 32 bytes.
TEST_F(BlocsTIFF, EmbolcallZlibDeLesTiresJutjatComZlib)
{
    std::string dades(32, '\0');
    for (size_t i = 0; i < dades.size(); i++) dades[i] = char(i * 7 % 5);
    uLongf n = compressBound(32);
    std::string z(n, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(z.data()), &n, reinterpret_cast<const Bytef *>(dades.data()), 32, 6), Z_OK);
    z.resize(n);
    // A header of the method and window given, and the flags given, its check bits made right.
    auto capcalera = [](std::string &c, uint8_t cmf, uint8_t flg) {
        // The top three bits, the level and the dictionary flag, are kept; the five check bits are
        // cleared to be worked out again.
        flg &= 0xE0;
        c[0] = char(cmf);
        // zlib wants cmf * 256 + flg to be a multiple of 31. For 0x78 and 0x80 the remainder is 3,
        // so 28 is added and the flags become 0x9C. The outer % 31 adds 0 when the remainder is
        // already 0. With valid check bits, only the fault under test can cause a refusal.
        c[1] = char(flg + (31 - (cmf * 256 + flg) % 31) % 31);
    };
    // Each case changes its own copy of z, so faults do not pile up from one case to the next.
    auto amb = [&](auto canvi) {
        std::string c = z;
        canvi(c);
        return c;
    };
    // No expected result is written here, because zlib is asked in the loop. Method byte 0x88
    // declares a window of 2^16 bytes, above zlib's limit of 2^15, and 0x79 declares method 9
    // where only 8 exists.
    struct Cas {
        const char *nom;
        std::string flux;
    } casos[] = {
        {"sencer", z},
        {"Adler-32 erroni", amb([](std::string &c) { c.back() ^= 1; })},
        {"sense Adler-32", amb([](std::string &c) { c.resize(c.size() - 4); })},
        {"Adler-32 a mitges", amb([](std::string &c) { c.resize(c.size() - 1); })},
        {"bits de control erronis", amb([](std::string &c) { c[1] ^= 1; })},
        {"diccionari", amb([&](std::string &c) { capcalera(c, uint8_t(c[0]), uint8_t(c[1]) | 0x20); })},
        {"finestra de 64 KiB", amb([&](std::string &c) { capcalera(c, 0x88, uint8_t(c[1])); })},
        {"deflate sense capçalera", z.substr(2, z.size() - 6)},
        {"metode 9", amb([&](std::string &c) { capcalera(c, 0x79, uint8_t(c[1])); })},
    };
    const uint32_t inici = 8 + 2 + 6 * 12 + 4;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        // Twice the room needed, so a stream that gave more than 32 bytes would show in mida_seva
        // instead of failing for lack of space.
        std::vector<uint8_t> seu(64);
        uLongf mida_seva = seu.size();
        const bool zlib_llegeix = uncompress(seu.data(), &mida_seva, reinterpret_cast<const Bytef *>(c.flux.data()),
                                             uLong(c.flux.size())) == Z_OK &&
                                  mida_seva == 32;
        const std::string cami = dir + "/zlib.tif";
        // The strip's byte count is the true length of the altered stream, so a refusal comes from
        // the zlib framing and not from a read past the end of the file.
        tvtest::WriteFile(cami, TiraMentidera(8, inici, uint32_t(c.flux.size()), c.flux));
        DIRECTORI_TIFF d{};
        ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
        tvtest::ResetUser();
        std::vector<uint8_t> out(32, 0);
        EXPECT_EQ(LlegeixBlocTIFF(tvtest::W(cami).c_str(), &d, 0, out.data(), out.size()), zlib_llegeix ? 0 : 1);
        if (zlib_llegeix) EXPECT_EQ(std::string(out.begin(), out.end()), dades);
        else {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_NE(tvtest::User().boxes[0].text.find("Invalid compressed data"), std::string::npos);
        }
        AlliberaDirectoriTIFF(&d);
    }
}

// The open file's size was taken when it was opened: a file cut short while the image is read gives a read
// error for the blocks that lay in what was cut, not bytes of nowhere.
TEST_F(BlocsTIFF, FitxerEscurcatAmbLaImatgeObertaDonaErrorDeLectura)
{
    const uint32_t inici = 8 + 2 + 6 * 12 + 4;
    const std::string cami = dir + "/escurcat.tif";
    const std::string fitxer = TiraMentidera(1, inici, 32, std::string(32, '\5'));
    tvtest::WriteFile(cami, fitxer);
    DIRECTORI_TIFF d{};
    ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
    LECTOR_BLOCS_TIFF *l = ObreBlocsTIFF(tvtest::W(cami).c_str(), &d);
    ASSERT_TRUE(l);
    std::vector<uint8_t> out(32, 0);
    // The first read succeeds while the file is whole, so the later failure can only come from the
    // cut.
    EXPECT_EQ(LlegeixBlocObertTIFF(l, 0, out.data(), out.size()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 5));
    // 24 of the strip's 32 bytes remain while l is still open. The same block is asked for again,
    // so the reader may not answer with what it delivered before, nor accept a partial read.
    tvtest::WriteFile(cami, fitxer.substr(0, fitxer.size() - 8));
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixBlocObertTIFF(l, 0, out.data(), out.size()), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Error reading "), std::string::npos) << tvtest::User().boxes[0].text;
    TancaBlocsTIFF(l);
    AlliberaDirectoriTIFF(&d);
    // A file that is not there is told when it is opened.
    tvtest::ResetUser();
    EXPECT_FALSE(ObreBlocsTIFF(tvtest::W(dir + "/cap.tif").c_str(), &d));
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

} // namespace
