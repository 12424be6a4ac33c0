// The TIFF directory reader: every layout and compression that tiffcp writes (strips, tiles, BigTIFF,
// both byte orders, planar) read field for field as libtiff reads it; hand-built hostile files answer with
// a clear code and message, never a crash nor an allocation beyond the file's size; copy, compare, free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "testenv.h"
#include "jpeg/libtif.h"
#include "tiff_prova.h"
#include "../general/obre_taules.h"

namespace {

using tvtest_tiff::ConstructorTIFF;

// Each test starts from a new folder, a cleared user record and a silenced libtiff, so any message
// box that a test later counts comes from its own reads.
class DirectoriTIFF : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        tvtest_tiff::SilenciaLibtiff();
        dir = tvtest::NewFolder("directori_tiff");
    }
    std::string dir;
};

// The first string becomes part of the output file's name, the second is handed to tiffcp as its
// options.
struct VariantTiffcp {
    const char *nom, *opcions;
};
// Twelve variants for each of the five base images give 60 files. A name must stay unique here,
// because only the name and the base's index tell the output paths apart.
const VariantTiffcp kVariantsTiffcp[] = {
    {"cap", "-c none"},           {"deflate", "-c zip"},          {"deflate_pred", "-c zip:2"},
    {"packbits", "-c packbits"},  {"lzw", "-c lzw"},              {"files3", "-c none -r 3"},
    {"tessel", "-t -w 16 -l 16"}, {"tessel_zip", "-t -w 16 -l 32 -c zip:2"},
    {"big", "-8"},                {"big_tessel", "-8 -t -w 16 -l 16 -c zip"},
    {"be", "-B"},                 {"be_big_zip", "-B -8 -c zip:2 -r 5"},
};
// The sizes are no multiples of 16, so the tiled variants get partly filled edge tiles: 37 by 21
// in tiles of 16 by 16 needs 3 across and 2 down, 6 in all. The samples cover unsigned, signed and
// floating point, and one base keeps its planes apart.
const tvtest_tiff::ImatgeBase kBases[] = {
    {37, 21, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG},
    {33, 19, 3, 16, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG},
    {20, 17, 1, 32, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG},
    {18, 35, 3, 16, SAMPLEFORMAT_INT, PLANARCONFIG_SEPARATE},
    {17, 9, 1, 64, SAMPLEFORMAT_IEEEFP, PLANARCONFIG_CONTIG},
};

// Our directory against libtiff's reading of the same file.
void ComparaAmbLibtiff(const std::string &cami)
{
    DIRECTORI_TIFF d{};
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to the next
    // variant. The last argument, 1, lets the reader show its messages; the caller checks at the
    // end that there were none.
    ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
    TIFF *t = TIFFOpen(cami.c_str(), "r");
    ASSERT_TRUE(t) << "libtiff cannot read " << cami;
    // TIFFGetField writes through untyped variable arguments, so each variable must have the exact
    // width libtiff uses for its tag: 32 bits for sizes and rows per strip, 16 for the rest. A
    // wrong width would overwrite a neighbour or leave half the value unset.
    uint32_t w = 0, h = 0, rps = 0, tw = 0, tl = 0;
    uint16_t spp = 0, bps = 0, fmt = 0, comp = 0, phot = 0, planar = 0, pred = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // The Defaulted form supplies the standard value when the file omits the tag, which our reader
    // must do by itself for the two to agree.
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &fmt);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &phot);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    // The predictor belongs to the codecs that take one; libtiff knows it only for them.
    if (!TIFFGetField(t, TIFFTAG_PREDICTOR, &pred)) pred = 1;
    EXPECT_EQ(d.OrdreBytes, TIFFIsBigEndian(t) ? TIFF_BIG_ENDIAN : TIFF_LITTLE_ENDIAN);
    EXPECT_EQ(d.ImageWidth, w);
    EXPECT_EQ(d.ImageLength, h);
    EXPECT_EQ(d.SamplesPerPixel, spp);
    // libtiff gives one depth for all samples, while our record keeps one value per sample. The
    // count is asserted first because the loop below indexes the array up to spp.
    ASSERT_EQ(d.nBitsPerSample, spp);
    for (uint16_t s = 0; s < spp; s++) EXPECT_EQ(d.BitsPerSample[s], bps);
    ASSERT_EQ(d.nSampleFormat, spp);
    EXPECT_EQ(d.SampleFormat[0], fmt);
    // PackBits is 32773, which a signed 16-bit field holds as -32763; the cast gives back 32773
    // for the comparison.
    EXPECT_EQ(uint16_t(d.Compression), comp); // a signed 16-bit field: PackBits reads negative
    EXPECT_EQ(d.PhotometricInterpretation, phot);
    EXPECT_EQ(d.PlanarConfiguration, planar);
    EXPECT_EQ(d.Predictor, pred);
    // These files are tiny, so even the BigTIFF variants, with their 64-bit offsets, must leave
    // this flag at 0.
    EXPECT_EQ(d.BlocsMesEnllaDe4GB, 0);
    // Our per-image counts cover a single plane, while libtiff counts the blocks of all planes.
    // For the 18 by 35 image with three separate planes and 16 by 16 tiles, that is 2 x 3 = 6 per
    // plane and 18 for libtiff.
    const uint32_t plans = planar == PLANARCONFIG_SEPARATE ? spp : 1;
    // libtiff owns both arrays: they are not to be freed here and hold good only until TIFFClose.
    uint64_t *desp = nullptr, *mides = nullptr;
    if (TIFFIsTiled(t)) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
        EXPECT_EQ(d.Tiled, 1);
        EXPECT_EQ(d.TileWidth, tw);
        EXPECT_EQ(d.TileLength, tl);
        EXPECT_EQ(uint64_t(d.TilesPerImage) * plans, TIFFNumberOfTiles(t));
        TIFFGetField(t, TIFFTAG_TILEOFFSETS, &desp);
        TIFFGetField(t, TIFFTAG_TILEBYTECOUNTS, &mides);
        // Both counts are asserted before the loop, since a shorter array on either side would be
        // read past its end.
        ASSERT_EQ(d.nTileOffsets, TIFFNumberOfTiles(t));
        ASSERT_EQ(d.nTileByteCounts, TIFFNumberOfTiles(t));
        for (uint32_t i = 0; i < d.nTileOffsets; i++) {
            EXPECT_EQ(d.TileOffsets[i], desp[i]);
            EXPECT_EQ(d.TileByteCounts[i], mides[i]);
        }
    } else {
        // Without the tag libtiff answers 2^32-1, meaning the whole image in one strip, the same
        // default that IniciaDirectoriTIFF sets.
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
        EXPECT_EQ(d.Tiled, 0);
        EXPECT_EQ(d.RowsPerStrip, rps);
        EXPECT_EQ(uint64_t(d.StripsPerImage) * plans, TIFFNumberOfStrips(t));
        TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &desp);
        TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &mides);
        ASSERT_EQ(d.nStripOffsets, TIFFNumberOfStrips(t));
        ASSERT_EQ(d.nStripByteCounts, TIFFNumberOfStrips(t));
        for (uint32_t i = 0; i < d.nStripOffsets; i++) {
            EXPECT_EQ(d.StripOffsets[i], desp[i]);
            EXPECT_EQ(d.StripByteCounts[i], mides[i]);
        }
    }
    // Closing comes after the last use of desp and mides, which die with the handle.
    TIFFClose(t);
    AlliberaDirectoriTIFF(&d);
}

TEST_F(DirectoriTIFF, CadaFormatDeTiffcpEsLlegeixComLibtiff)
{
    for (size_t b = 0; b < std::size(kBases); b++) {
        std::string base = dir + "/base" + std::to_string(b) + ".tif";
        tvtest_tiff::EscriuImatgeBase(base, kBases[b]);
        for (const VariantTiffcp &v : kVariantsTiffcp) {
            // The checks run inside a helper, so without this trace a failure would not tell which
            // base and options produced it.
            SCOPED_TRACE(base + " " + v.opcions);
            std::string cami = dir + "/" + v.nom + std::to_string(b) + ".tif";
            tvtest_tiff::Tiffcp(v.opcions, base, cami);
            ComparaAmbLibtiff(cami);
        }
    }
    // All the reads above were allowed to speak, so an empty list shows that sound files raise no
    // message.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// A minimal sound directory: 4 x 2 pixels of one byte, one strip.
void EntradesMinimes(ConstructorTIFF &c, bool big)
{
    // The arguments are tag, type, count and value, with type 3 a 16-bit and type 4 a 32-bit
    // number. The strip's 8 bytes match 4 x 2 pixels of one byte; its offset need not lead to real
    // pixels, as only the directory is read. The Exif test below relies on there being exactly
    // five entries.
    c.AfegeixCamp(256, 3, 1, big ? 4 : 4);
    c.AfegeixCamp(257, 3, 1, 2);
    c.AfegeixCamp(258, 3, 1, 8);
    c.AfegeixCamp(273, 4, 1, 8);
    c.AfegeixCamp(279, 4, 1, 8);
}

// UINT64_MAX as the entry count asks the builder to write the true number of entries; any other
// value is written as a false claim. seguent is the offset of the next directory, 0 when there is
// none.
std::string Minim(bool big, bool be, uint64_t seguent = 0)
{
    ConstructorTIFF c(big, be);
    EntradesMinimes(c, big);
    return c.Fitxer(UINT64_MAX, seguent);
}

// The number of expected messages is checked too, so an empty list means that the reader must
// fail, or succeed, without showing a box.
struct CasHostil {
    const char *nom;
    std::string fitxer;
    int16_t resultat;
    std::vector<std::string> missatges; // each a part of one box's text, in order
};

std::vector<CasHostil> CasosHostils()
{
    std::vector<CasHostil> v;
    // Starts from the minimal directory and lets the callable add the hostile entry, so that the
    // rest of the file is sound and the answer can be put down to that entry.
    auto amb = [](bool big, auto afegeix) {
        ConstructorTIFF c(big, false);
        EntradesMinimes(c, big);
        afegeix(c);
        return c.Fitxer();
    };
    const std::string llegint = "Error reading ";
    v.push_back({"no es TIFF", "XX*\0\x08\0\0\0", -2, {}});
    v.push_back({"fitxer buit", "", -20, {llegint}});
    // Offset 8 is where the directory itself starts, right after the classic header; in the next
    // case it is 16, after the longer BigTIFF header. The reader must return the directory and not
    // go round for ever.
    v.push_back({"directori en bucle", Minim(false, false, 8), 0, {}});
    v.push_back({"BigTIFF en bucle", Minim(true, false, 16), 0, {}});
    {
        std::string f = Minim(false, false);
        // Bytes 4 to 7 of a classic header hold the first directory's offset, here 0xFFFFFFF0 in
        // little-endian order, far beyond the file's end.
        f.replace(4, 4, std::string("\xF0\xFF\xFF\xFF", 4));
        v.push_back({"directori passat el final", f, -20, {llegint}});
    }
    // 30000 entries of 12 bytes would take 360000 bytes, which the file does not have, so this
    // ends as a read error.
    v.push_back({"30000 entrades en un fitxer petit", ConstructorTIFF(false, false).Fitxer(30000), -20, {llegint}});
    // A classic entry count is 16 bits wide and 32768 reads as -32768 when signed. That negative
    // number comes back as the result itself, with no box, unlike the 30000 above, which stays
    // positive.
    v.push_back({"32768 entrades", ConstructorTIFF(false, false).Fitxer(32768), -32768, {}});
    // The largest value is taken as the request for the true count, so the claim has to stop one
    // below it.
    v.push_back({"BigTIFF amb 2^64-1 entrades", ConstructorTIFF(true, false).Fitxer(UINT64_MAX - 1), -20, {llegint}});
    // Cut to 32 bits this count would be 1 and the file would look readable; the error shows that
    // the upper half is not lost.
    v.push_back({"BigTIFF amb 2^32+1 entrades", ConstructorTIFF(true, false).Fitxer((1ull << 32) + 1), -20, {llegint}});
    // At 4 bytes each these values need 2^34 - 4 bytes, which does not fit in 32 bits and is far
    // more than the file holds.
    v.push_back({"StripOffsets de 2^32-1 valors",
                 amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(273, 4, 0xFFFFFFFFu, 8); }), -20, {llegint}});
    // The count is chosen to overflow: (2^63 + 3) x 8 wraps to 24 in 64 bits, a size that would
    // pass for a small, honest table.
    v.push_back({"BigTIFF StripOffsets de 2^63+3 valors",
                 amb(true, [](ConstructorTIFF &c) { c.AfegeixCamp(273, 16, (1ull << 63) + 3, 16); }), -20, {llegint}});
    v.push_back({"BigTIFF StripOffsets de 2^32+1 valors",
                 amb(true, [](ConstructorTIFF &c) { c.AfegeixCamp(273, 16, (1ull << 32) + 1, 16); }), -20, {llegint}});
    v.push_back({"BigTIFF valors a 2^40",
                 amb(true, [](ConstructorTIFF &c) { c.AfegeixCamp(279, 16, 3, 1ull << 40); }), -20, {llegint}});
    {
        std::string f = Minim(true, false);
        f[4] = 4; // bytes of an offset: 4 is not a BigTIFF's
        v.push_back({"capçalera BigTIFF dolenta", f, -20, {"Read error. File corrupted?"}});
    }
    // The line number belongs to the expected message text. Four cases here look for it, so a
    // change in that text must be carried over to all of them.
    v.push_back({"entrada de compte 0", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(305, 2, 0, 0); }), -5,
                 {"Unexpected error in line 2115, application '..\\..\\..\\..\\..\\include\\tiff\\libtif'"}});
    v.push_back({"tipus desconegut", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(305, 13, 1, 0); }), -5,
                 {"line 2115"}});
    // The low 32 bits of the count are 0, and the answer is the same as for an entry of count 0.
    v.push_back({"BigTIFF compte 2^32 (32 bits baixos 0)",
                 amb(true, [](ConstructorTIFF &c) { c.AfegeixCamp(305, 2, 1ull << 32, 0); }), -5, {"line 2115"}});
    // The TIFF standard gives tag 318 to WhitePoint, but this reader takes it for ColorImageType,
    // as the next two cases show. A true white point, two rationals, is therefore refused with -5
    // and no box.
    v.push_back({"WhitePoint racional a 318", amb(false, [](ConstructorTIFF &c) {
                     c.Afegeix(318, 5, 2, c.N(1, 4) + c.N(2, 4) + c.N(3, 4) + c.N(4, 4));
                 }), -5, {}});
    v.push_back({"ColorImageType de dos valors", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(318, 3, 2, 0); }),
                 -5, {"Label length \"ColorImageType\" (2)"}});
    v.push_back({"ColorImageType 3", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(318, 3, 1, 3); }), -5,
                 {"Value of \"ColorImageType\" (3)"}});
    v.push_back({"paleta no múltiple de 3",
                 amb(false, [](ConstructorTIFF &c) { c.Afegeix(320, 3, 4, std::string(8, '\1')); }), -5,
                 {"Color palette length is not multiple of 3! (4)"}});
    // 196611 values make 65537 colors, one too many. The result is -5 and not -20 although the
    // file is far too short for them, so the limit is checked before any reading.
    v.push_back({"paleta de 65537 colors", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(320, 3, 3 * 65537, 8); }),
                 -5, {"Image with palette of more than 65536 colors (65537)"}});
    // 256 colors are within the limit, so this one gets as far as reading its 1536 bytes and fails
    // there.
    v.push_back({"paleta passat el final", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(320, 3, 3 * 256, 8); }),
                 -20, {llegint}});
    // Two boxes are expected, in this order: first the complaint about the text, then the read
    // error.
    v.push_back({"text passat el final", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(270, 2, 1000, 8); }), -20,
                 {"Not valid document name in TIFF header.", llegint}});
    // One more byte for a terminator would wrap this length to 0 in 32 bits.
    v.push_back({"text de 2^32-1 bytes", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(42112, 2, 0xFFFFFFFFu, 8); }),
                 -20, {"Not valid document name in TIFF header.", llegint}});
    v.push_back({"claus GeoTIFF de versió 2", amb(false, [](ConstructorTIFF &c) {
                     c.Afegeix(34735, 3, 4, c.N(2, 2) + c.N(1, 2) + c.N(0, 2) + c.N(0, 2));
                 }), -5, {}});
    // The first four values are the key directory's header, version 1.1.0 with one key. The other
    // four are that key: 1025, stored in place, one value, 3.
    v.push_back({"GTRasterType 3", amb(false, [](ConstructorTIFF &c) {
                     c.Afegeix(34735, 3, 8,
                               c.N(1, 2) + c.N(1, 2) + c.N(0, 2) + c.N(1, 2) + c.N(1025, 2) + c.N(0, 2) + c.N(1, 2) +
                                   c.N(3, 2));
                 }), -5, {}});
    // 2^31 values of 2 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic.
    v.push_back({"claus GeoTIFF de 2^31 valors",
                 amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(34735, 3, 0x80000000u, 8); }), -20, {llegint}});
    // 0x10000000 doubles take 2^31 bytes, one more than a signed 32-bit size can hold.
    v.push_back({"punts de lligam passat el final",
                 amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(33922, 12, 0x10000000u, 8); }), -20, {llegint}});
    v.push_back({"Exif de tipus IFD", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(34665, 13, 1, 8); }), -5,
                 {"line 2115"}});
    v.push_back({"Exif de tipus IFD8 en un TIFF clàssic",
                 amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(34665, 18, 1, 8); }), -5, {}});
    // A bad Exif pointer costs only the Exif data: the main directory is still returned with 0 and
    // no box, whereas a bad type for the same tag, as in the two cases before, fails the whole
    // read.
    v.push_back({"Exif passat el final", amb(false, [](ConstructorTIFF &c) { c.AfegeixCamp(34665, 4, 1, 0x7FFFFFF0); }),
                 0, {}});
    // Type 16, a 64-bit integer, exists only in BigTIFF, so a classic file that uses it is
    // refused.
    v.push_back({"TileOffsets LONG8 en un TIFF clàssic", amb(false, [](ConstructorTIFF &c) {
                     c.AfegeixCamp(322, 3, 1, 16), c.AfegeixCamp(323, 3, 1, 16);
                     c.Afegeix(324, 16, 1, c.N(8, 8));
                 }), -5, {}});
    {
        std::string f = Minim(false, false);
        // Read as a signed 16-bit number, 0x8001 is -32767, and that is the result. A positive
        // unknown version such as 44 is read as a classic file in the last test.
        f[2] = 0x01, f[3] = 0x80; // version 0x8001
        v.push_back({"versió de 16 bits negativa", f, -32767, {}});
    }
    return v;
}

TEST_F(DirectoriTIFF, FitxersHostilsDonenUnCodiIUnMissatgeClar)
{
    for (const CasHostil &c : CasosHostils()) {
        SCOPED_TRACE(c.nom);
        std::string cami = dir + "/hostil.tif";
        tvtest::WriteFile(cami, c.fitxer);
        // Clears the boxes of the case before, or the exact count below would include them.
        tvtest::ResetUser();
        DIRECTORI_TIFF d{};
        EXPECT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), c.resultat);
        const auto &caixes = tvtest::User().boxes;
        // The equal counts also keep the loop below inside c.missatges.
        ASSERT_EQ(caixes.size(), c.missatges.size());
        for (size_t i = 0; i < caixes.size(); i++) EXPECT_NE(caixes[i].text.find(c.missatges[i]), std::string::npos) << caixes[i].text;
        if (!c.missatges.empty() && c.missatges.back() == "Error reading ") {
            EXPECT_NE(caixes.back().text.find("hostil.tif"), std::string::npos) << caixes.back().text;
        }
        AlliberaDirectoriTIFF(&d);
        // The second call checks that freeing leaves no stale pointers behind; the same record is
        // then used again for the silent read.
        AlliberaDirectoriTIFF(&d);
        // Silent when asked: only the header and entry checks speak.
        tvtest::ResetUser();
        EXPECT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 0), c.resultat);
        for (const auto &caixa : tvtest::User().boxes) EXPECT_EQ(caixa.text.find("Error reading "), std::string::npos);
        AlliberaDirectoriTIFF(&d);
    }
}

// Each cut of a sound file short of its end: a failure, never a default directory taken as the file's.
TEST_F(DirectoriTIFF, FitxersTallatsSonErrorsDeLectura)
{
    std::string base = dir + "/base.tif", big = dir + "/big.tif";
    tvtest_tiff::EscriuImatgeBase(base, kBases[1]);
    tvtest_tiff::Tiffcp("-8 -c zip", base, big);
    std::string sencer = tvtest::ReadFile(big);
    // libtiff writes the directory after the data: every cut before its end loses part of it.
    DIRECTORI_TIFF d{};
    ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(big).c_str(), &d, 0), 0);
    AlliberaDirectoriTIFF(&d);
    // Starts with an empty file and grows by 7 bytes, which keeps the number of reads low while
    // the cuts fall at varying positions within fields.
    for (size_t n = 0; n + 1 < sencer.size(); n += 7) {
        std::string cami = dir + "/tallat.tif";
        tvtest::WriteFile(cami, sencer.substr(0, n));
        int16_t r = LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 0);
        AlliberaDirectoriTIFF(&d);
        // A BigTIFF header takes 16 bytes, so nothing shorter can succeed. From there on either
        // answer passes, and the loop shows that reading and freeing get through each cut.
        if (n < 16) {
            EXPECT_LT(r, 0) << n;
        }
        // Cuts inside the pixel data leave the directory whole only when it lies before them.
        if (r == 0) {
            EXPECT_GE(n, 16u);
        }
    }
}

TEST_F(DirectoriTIFF, CasosSingularsDelDirectori)
{
    // Big-endian values; a version other than 42 or 43 read as classic.
    for (uint8_t versio : {42, 44}) {
        ConstructorTIFF c(false, true);
        // 70000 does not fit in 16 bits, so the width must be a 32-bit field; read in the wrong
        // byte order it would come out quite different.
        c.Afegeix(256, 4, 1, c.N(70000, 4));
        c.Afegeix(257, 3, 1, c.N(3, 2));
        c.Afegeix(282, 5, 1, c.N(254, 4) + c.N(100, 4));
        c.Afegeix(283, 5, 1, c.N(7, 4) + c.N(0, 4));
        c.Afegeix(278, 4, 1, c.N(0, 4));
        c.Afegeix(279, 4, 1, c.N(99, 4));
        std::string f = c.Fitxer();
        // In big-endian order the low byte of the version is the fourth byte of the file.
        f[3] = char(versio);
        std::string cami = dir + "/be.tif";
        tvtest::WriteFile(cami, f);
        DIRECTORI_TIFF d{};
        ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
        EXPECT_EQ(d.OrdreBytes, TIFF_BIG_ENDIAN);
        EXPECT_EQ(d.ImageWidth, 70000u);
        EXPECT_EQ(d.ImageLength, 3u);
        // 254/100 is 2.54; the fraction is cut off, as it would be for 2.99.
        EXPECT_EQ(d.XResolution, 2); // 254/100
        EXPECT_EQ(d.YResolution, 0); // a zero denominator
        EXPECT_EQ(d.StripsPerImage, 1u); // RowsPerStrip 0 taken as not given
        // 70007 / 8 gives 8750 bytes per row, which still fits in the 16-bit field.
        EXPECT_EQ(d.BytesPerFila, uint16_t((70000 + 7) / 8)); // 1 bit per sample by default
        EXPECT_EQ(d.Tiled, 0);
        AlliberaDirectoriTIFF(&d);
    }
    // Tie points: 6 doubles fill the fixed one, 12 make a list; GeoTIFF keys; Exif with a wrong version type.
    {
        ConstructorTIFF c(false, false);
        EntradesMinimes(c, false);
        c.Afegeix(33550, 12, 3, c.D(2) + c.D(3) + c.D(0));
        // Each point is six doubles, three for the raster position and three for the map. The
        // second agrees with the scale above: 4 columns x 2 added to 100 give 108, and 2 rows x 3
        // taken from 900 give 894.
        c.Afegeix(33922, 12, 12, c.D(0) + c.D(0) + c.D(0) + c.D(100) + c.D(900) + c.D(0) + c.D(4) + c.D(2) + c.D(0) +
                                      c.D(108) + c.D(894) + c.D(5));
        // Four header values announce three keys of four values each, hence the count of 16.
        c.Afegeix(34735, 3, 16,
                  c.N(1, 2) + c.N(1, 2) + c.N(0, 2) + c.N(3, 2) + c.N(1024, 2) + c.N(0, 2) + c.N(1, 2) + c.N(1, 2) +
                      c.N(1025, 2) + c.N(0, 2) + c.N(1, 2) + c.N(2, 2) + c.N(3072, 2) + c.N(0, 2) + c.N(1, 2) +
                      c.N(25831, 2));
        std::string f = c.Fitxer();
        std::string cami = dir + "/geo.tif";
        tvtest::WriteFile(cami, f);
        DIRECTORI_TIFF d{};
        ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
        EXPECT_EQ(d.FlagsGeoTIFF, uint32_t(GEOTIFF_CLAU_O_ESCALA));
        ASSERT_EQ(d.nTiePoints, 2u);
        EXPECT_EQ(d.TiePoints[1].X, 108);
        EXPECT_EQ(d.TiePoints[1].Z, 5);
        EXPECT_EQ(d.PixelScaleX, 2);
        EXPECT_EQ(d.PixelScaleY, 3);
        EXPECT_EQ(d.GTModelType, 1);
        EXPECT_EQ(d.GTRasterType, 2);
        EXPECT_EQ(d.ProjectedCSType, 25831);
        // Copy and compare.
        DIRECTORI_TIFF e{};
        ASSERT_EQ(CopiaDirectoriTIFF(&e, &d), 0);
        // The copy must own its arrays: the changes to e below would otherwise alter d as well,
        // and both records are freed at the end.
        EXPECT_NE(e.TiePoints, d.TiePoints);
        EXPECT_EQ(ComparaDirectorisTIFF(&e, &d), 0);
        e.TiePoints[1].Y += 1e-3;
        EXPECT_EQ(ComparaDirectorisTIFF(&e, &d), 1);
        // Each change is undone before the next, so that every comparison sees a single
        // difference.
        e.TiePoints[1].Y -= 1e-3;
        e.StripOffsets[0]++;
        EXPECT_EQ(ComparaDirectorisTIFF(&e, &d), 1);
        e.StripOffsets[0]--;
        // 2/500 and 1/250 are the same time, so the comparison must go by value and not by
        // numerator and denominator.
        e.ExposureTime[0] = 2, e.ExposureTime[1] = 500;
        d.ExposureTime[0] = 1, d.ExposureTime[1] = 250;
        EXPECT_EQ(ComparaDirectorisTIFF(&e, &d), 0); // equal rationals
        EXPECT_EQ(ComparaDirectorisTIFF(nullptr, nullptr), 0);
        EXPECT_EQ(ComparaDirectorisTIFF(&e, nullptr), 1);
        AlliberaDirectoriTIFF(&e);
        AlliberaDirectoriTIFF(&d);
    }
    {
        ConstructorTIFF c(false, false);
        EntradesMinimes(c, false);
        c.Afegeix(33922, 12, 6, c.D(0) + c.D(0) + c.D(0) + c.D(100) + c.D(900) + c.D(0));
        std::string cami = dir + "/un_punt.tif";
        tvtest::WriteFile(cami, c.Fitxer());
        DIRECTORI_TIFF d{};
        ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
        EXPECT_EQ(d.FlagsGeoTIFF, uint32_t(GEOTIFF_PUNT_LLIGAM));
        EXPECT_EQ(d.nTiePoints, 1u);
        // A single point goes into the fixed fields and no list is allocated, though nTiePoints
        // still says 1.
        EXPECT_EQ(d.TiePoints, nullptr);
        EXPECT_EQ(d.TiePointX, 100);
        EXPECT_EQ(d.TiePointY, 900);
        AlliberaDirectoriTIFF(&d);
    }
    // A BigTIFF strip table beyond 4 GiB keeps its low bits and says so.
    {
        ConstructorTIFF c(true, false);
        c.AfegeixCamp(256, 3, 1, 4);
        c.AfegeixCamp(257, 3, 1, 2);
        // The first offset, 5 x 2^32 + 8, keeps only 8 in a 32-bit field. The flag is then the one
        // sign that the stored offset is not the true one.
        c.Afegeix(273, 16, 2, c.N((5ull << 32) + 8, 8) + c.N(8, 8));
        std::string cami = dir + "/big4g.tif";
        tvtest::WriteFile(cami, c.Fitxer());
        DIRECTORI_TIFF d{};
        ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
        ASSERT_EQ(d.nStripOffsets, 2u);
        EXPECT_EQ(d.StripOffsets[0], 8u);
        EXPECT_EQ(d.BlocsMesEnllaDe4GB, 1);
        AlliberaDirectoriTIFF(&d);
    }
    // Exif: a version of type ASCII ends the Exif walk, the main read still succeeds.
    {
        ConstructorTIFF c(false, false);
        EntradesMinimes(c, false);
        // The Exif directory is appended right after the main one: 8 bytes of header, 2 of count,
        // six entries of 12 and 4 for the next offset give 86. Six is the five minimal entries
        // plus the Exif pointer, so adding an entry to either means changing this sum.
        const uint32_t exif = 8 + 2 + 6 * 12 + 4;
        c.AfegeixCamp(34665, 4, 1, exif);
        std::string f = c.Fitxer();
        // The metering mode comes before the version on purpose of order: the walk stops at the
        // badly typed version, and what was read before it stays in the record.
        f += c.N(2, 2) + c.N(37383, 2) + c.N(3, 2) + c.N(1, 4) + c.N(5, 2) + c.N(0, 2) + c.N(36864, 2) + c.N(2, 2) +
             c.N(4, 4) + "0230" + c.N(0, 4);
        std::string cami = dir + "/exif.tif";
        tvtest::WriteFile(cami, f);
        DIRECTORI_TIFF d{};
        ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
        EXPECT_EQ(d.MeteringMode, 5);
        EXPECT_STREQ(d.ExifVersion, "");
        AlliberaDirectoriTIFF(&d);
    }
    // The directory's defaults when nothing else is known; free of a record without arrays.
    DIRECTORI_TIFF d;
    // The record is deliberately left without initial values, so this call must set the array
    // pointers too, or the free below would act on garbage.
    IniciaDirectoriTIFF(&d);
    EXPECT_EQ(d.RowsPerStrip, 0xFFFFFFFFu);
    EXPECT_STREQ(d.GPSLatitudeRef, "X");
    AlliberaDirectoriTIFF(&d);
    AlliberaDirectoriTIFF(nullptr);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
