// The band sections of raster RELs: tiny images made here with their own libraries (libjpeg, libpng,
// libtiff), RELs with one band, three bands in one file and three bands in three files read, written back
// and read again equal; the written texts pinned; image sizes checked against tiffinfo and a Python reader
// of the headers; the readers' edge cases and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "metadata/mdraster.h"
#include "rel/tipusdada.h"
#include "jpeg_prova.h"
#include "relfix.h"

namespace {

void BandesFesPNG(const std::string &cami, int w, int h)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> fila(size_t(w), 5);
    for (int i = 0; i < h; i++) png_write_row(png, fila.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

void BandesFesTIFF(const std::string &cami, uint32_t w, uint32_t h, uint16_t mostres)
{
    TIFF *t = TIFFOpen(cami.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, mostres);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, mostres == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    std::vector<unsigned char> dades(size_t(w) * h * mostres, 3);
    TIFFWriteEncodedStrip(t, 0, dades.data(), tmsize_t(dades.size()));
    TIFFClose(t);
}

// Widths and heights by a peer: tiffinfo for TIFF files, one run of the Python header reader for the
// pictures.
std::vector<std::pair<long, long>> BandesMidesPeer(const std::vector<std::string> &camins)
{
    std::vector<std::pair<long, long>> mides(camins.size(), {-1, -1});
    std::string imatges;
    std::vector<size_t> index;
    for (size_t i = 0; i < camins.size(); i++) {
        const std::string &cami = camins[i];
        if (cami.substr(cami.rfind('.') + 1) != "tif") {
            imatges += " " + tvtest::QuoteForCommand(cami);
            index.push_back(i);
            continue;
        }
        std::string s = tvtest::CommandOutput("tiffinfo " + tvtest::QuoteForCommand(cami) + " 2>&1");
        size_t w = s.find("Image Width:"), h = s.find("Image Length:");
        EXPECT_NE(w, std::string::npos) << "tiffinfo failed: " << s;
        if (w != std::string::npos && h != std::string::npos)
            mides[i] = {atol(s.c_str() + w + 12), atol(s.c_str() + h + 13)};
    }
    if (index.empty()) return mides;
    std::string s = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(tvtest::Fixture("mides_imatge.py")) + imatges);
    const char *p = s.c_str();
    for (size_t i : index) {
        int llegits = 0;
        EXPECT_EQ(sscanf(p, "%ld %ld%n", &mides[i].first, &mides[i].second, &llegits), 2) << "python3 reader failed: " << s;
        p += llegits;
    }
    return mides;
}

// A layer record: 4 x 3 cells over 0..400 x 0..300 metres, and the one band table written and read.
struct CapaBandes {
    METADADES_CAPA *md = CreaMetadades();
    CapaBandes()
    {
        md->SRH.tipus = SRH_LOCAL;
        strcpy(md->SRH.unitats, "m");
        md->VisioGeneral.AspectesTecnics.columns = 4;
        md->VisioGeneral.AspectesTecnics.rows = 3;
        md->VisioGeneral.AspectesTecnics.AmpladaCella = 100;
        md->VisioGeneral.AspectesTecnics.AlcadaCella = 100;
        md->DescEspacial.env = {0, 400, 0, 300};
    }
    ~CapaBandes() { AlliberaMetadades(md); }
};

std::string BandesLlegeixText(const relfix::Carpeta &c, const std::string &nom)
{
    return tvtest::ReadFile(c.Linux() + "/" + nom);
}

// Writes the band table into a REL made anew, puts it on disk and gives its text, without carriage
// returns and empty lines.
std::string BandesEscriu(const relfix::Carpeta &c, const std::string &nom, BD_GENERICA *bd, METADADES_CAPA *md)
{
    std::string rel = c.Fitxer(nom, "");
    EXPECT_EQ(EscriuBDGenericaAREL(bd, rel.c_str(), md, 0), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    std::string text, sortida = BandesLlegeixText(c, nom);
    for (size_t i = 0; i < sortida.size(); i++) {
        if (sortida[i] == '\r') continue;
        if (sortida[i] == '\n' && (text.empty() || text.back() == '\n')) continue;
        text += sortida[i];
    }
    return text;
}

struct CasBandes {
    const char *nom;
    const char *rel;      // the REL's name
    const char *text;     // what it holds
    const char *escrit;   // what the writer gives back for the same band table
    std::vector<std::string> fitxers; // band files, by band
    std::vector<uint32_t> canals;
    int8_t codi;                      // data type of the bands
};

const std::vector<CasBandes> &BandesCasos()
{
    static const std::vector<CasBandes> casos = {
        // The REL names nothing: fotoJ.rel documents foto.jpg.
        {"una banda derivada", "fotoJ.rel",
         "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n",
         "[ATTRIBUTE_DATA]\nunitats=?\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\ncanal=1\n",
         {"foto.jpg"}, {0}, 11},
        // Three channels of one TIFF: "NomFitxer" once in [ATTRIBUTE_DATA], every band keeps its channel.
        {"tres bandes en un fitxer", "rgbF.rel",
         "[ATTRIBUTE_DATA]\nNomFitxer=rgb.tif\nIndexsNomsCamps=R,G,B\nNomCamp_R=R\nNomCamp_G=G\nNomCamp_B=B\n"
         "[ATTRIBUTE_DATA:R]\ncanal=1\n[ATTRIBUTE_DATA:G]\ncanal=2\n[ATTRIBUTE_DATA:B]\ncanal=3\ndescriptor=Blau\n",
         "[ATTRIBUTE_DATA]\nNomFitxer=rgb.tif\nunitats=?\nIndexsNomsCamps=R,G,B\nNomCamp_R=R\nNomCamp_G=G\nNomCamp_B=B\n"
         "[ATTRIBUTE_DATA:R]\nTipusCompressio=byte-TIFF\n[ATTRIBUTE_DATA:G]\ncanal=2\nTipusCompressio=byte-TIFF\n"
         "[ATTRIBUTE_DATA:B]\ncanal=3\nTipusCompressio=byte-TIFF\ndescriptor=Blau\n",
         {"rgb.tif", "rgb.tif", "rgb.tif"}, {0, 1, 2}, 15},
        // Three files: each band section names its own, [ATTRIBUTE_DATA] none.
        {"tres bandes en tres fitxers", "multiI.rel",
         "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2,3\nNomCamp_1=vermell\nNomCamp_2=verd\nNomCamp_3=blau\n"
         "[ATTRIBUTE_DATA:vermell]\nNomFitxer=r.png\n[ATTRIBUTE_DATA:verd]\nNomFitxer=g.png\nNODATA=0\n"
         "[ATTRIBUTE_DATA:blau]\nNomFitxer=b.png\nmin=2\nmax=200\n",
         "[ATTRIBUTE_DATA]\nunitats=?\nIndexsNomsCamps=1,2,3\nNomCamp_1=vermell\nNomCamp_2=verd\nNomCamp_3=blau\n"
         "[ATTRIBUTE_DATA:vermell]\nNomFitxer=r.png\ncanal=1\n[ATTRIBUTE_DATA:verd]\nNomFitxer=g.png\ncanal=1\nNODATA=0\n"
         "[ATTRIBUTE_DATA:blau]\nNomFitxer=b.png\ncanal=1\nmin=2\nmax=200\n",
         {"r.png", "g.png", "b.png"}, {0, 0, 0}, 11},
    };
    return casos;
}

class BandesREL : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
};

TEST_F(BandesREL, RoundTripsOfOneAndThreeBands)
{
    for (const CasBandes &k : BandesCasos()) {
        SCOPED_TRACE(k.nom);
        relfix::Carpeta c(std::string("bandes_rel_") + k.rel);
        tvtest::FesJPEGProva(c.Linux() + "/foto.jpg", 4, 3, 1);
        BandesFesTIFF(c.Linux() + "/rgb.tif", 4, 3, 3);
        for (const char *p : {"r.png", "g.png", "b.png"}) BandesFesPNG(c.Linux() + "/" + p, 4, 3);
        std::string rel = c.Fitxer(k.rel, k.text);
        CapaBandes capa;
        uint32_t errors = 0;
        BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
        ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
        EXPECT_EQ(errors, 0u);
        ASSERT_EQ(bd->nBandes, k.fitxers.size());
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            const DESCRIPCIO_BANDA &b = bd->banda[i];
            EXPECT_EQ(std::string(b.NomFitxer), c.Cami(k.fitxers[i]));
            EXPECT_EQ(b.canal, k.canals[i]);
            ASSERT_TRUE(b.TipusDada);
            EXPECT_EQ(b.TipusDada->codi, k.codi);
        }
        std::vector<std::string> camins;
        for (const std::string &f : k.fitxers) camins.push_back(c.Linux() + "/" + f);
        auto peer = BandesMidesPeer(camins);
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            EXPECT_EQ(bd->banda[i].columnes, peer[i].first);
            EXPECT_EQ(bd->banda[i].files, peer[i].second);
        }
        // Written into the same REL made anew: a layer's REL keeps its name.
        OblidaFitxerINI(rel.c_str());
        EXPECT_EQ(BandesEscriu(c, k.rel, bd, capa.md), k.escrit);
        const std::string &rel2 = rel;
        BD_GENERICA *bd2 = LlegeixBDGenericaDeREL(rel2.c_str(), capa.md, &errors, 0);
        ASSERT_TRUE(bd2) << tvtest::DarreraCaixa();
        EXPECT_EQ(ComparaBDGenerica(bd, bd2, 0), 0);
        AlliberaBDGenerica(bd);
        AlliberaBDGenerica(bd2);
        EXPECT_TRUE(tvtest::User().boxes.empty()) << tvtest::DarreraCaixa();
        OblidaFitxerINI(rel.c_str());
    }
}

// Through the table reader and writer: the band table is the handle's descriptor, and the written REL is
// read back equal.
TEST_F(BandesREL, TableHandleOfABandTable)
{
    relfix::Carpeta c("bandes_rel_taula");
    BandesFesTIFF(c.Linux() + "/rgb.tif", 4, 3, 3);
    const CasBandes &k = BandesCasos()[1];
    std::string rel = c.Fitxer(k.rel, k.text);
    CapaBandes capa;
    BD_TAULA bd{};
    ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_ATTRIBUTE_DATA, &bd, nullptr, 0, rel.c_str(), capa.md, 0), 1) << tvtest::DarreraCaixa();
    ASSERT_EQ(bd.TipusBD, BD_BANDES);
    EXPECT_EQ(capa.md->taula.TipusBD, BD_BANDES);
    std::string rel2 = c.Fitxer("copiaF.rel", "");
    ASSERT_EQ(EscriuTaulaAREL(SECCIO_ATTRIBUTE_DATA, &bd, rel2.c_str(), capa.md, 0), 1) << tvtest::DarreraCaixa();
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel2.c_str());
    BD_TAULA bd2{};
    CapaBandes capa2;
    ASSERT_EQ(LlegeixTaulaDeREL(SECCIO_ATTRIBUTE_DATA, &bd2, nullptr, 0, rel2.c_str(), capa2.md, 0), 1)
        << tvtest::DarreraCaixa();
    EXPECT_EQ(ComparaBDGenerica((BD_GENERICA *)bd.descriptor, (BD_GENERICA *)bd2.descriptor, 0), 0);
    AlliberaBD(&bd);
    AlliberaBD(&bd2);
    OblidaFitxerINI(rel.c_str());
}

// Values read against the defaults of the layer and the refusals.
TEST_F(BandesREL, EdgeCasesOfTheReader)
{
    relfix::Carpeta c("bandes_rel_casos");
    struct Cas {
        const char *nom;
        const char *text;
        bool llegeix;
        const char *missatge; // a piece of the last box, or "" for none
    } casos[] = {
        {"columns 0 in the only band",
         "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\ncolumns=0\n", false,
         "does not contain (or they are badly defined) keys \"IndexsNomsCamps=\" and/or \"NomCamp_=\""},
        {"an unknown data type",
         "[ATTRIBUTE_DATA]\nTipusCompressio=byte-XYZ\nIndexsNomsCamps=1\nNomCamp_1=1\n", false,
         "Wrong value byte-XYZ in key TipusCompressio in section [ATTRIBUTE_DATA]"},
        {"an image that cannot be read is left out",
         "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\nNomFitxer=absent.jpg\n", false,
         "does not contain"},
        {"a multiband REL whose band has no file",
         "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nIndexsNomsCamps=1,2\nNomCamp_1=a\nNomCamp_2=b\n"
         "[ATTRIBUTE_DATA:a]\nNomFitxer=a.img\n",
         true, ""},
        {"MaxX below MinX",
         "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=x.img\nIndexsNomsCamps=1\nNomCamp_1=1\n"
         "[ATTRIBUTE_DATA:1:EXTENT]\nMinX=10\nMaxX=5\n",
         false, "does not contain"},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        tvtest::ResetUser();
        std::string rel = c.Fitxer("casI.rel", k.text);
        CapaBandes capa;
        uint32_t errors = 0;
        BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
        EXPECT_EQ(bd != nullptr, k.llegeix);
        if (*k.missatge) {
            EXPECT_NE(tvtest::DarreraCaixa().find(k.missatge), std::string::npos) << tvtest::DarreraCaixa();
        }
        if (bd) AlliberaBDGenerica(bd);
        OblidaFitxerINI(rel.c_str());
    }
}

// A band whose TIFF is wider than a 32-bit signed size: refused with a message that names the image (tiffinfo
// reads the width 2147483648; gdalinfo refuses the file as too large).
TEST_F(BandesREL, AnImageWiderThanTheTypeIsRefusedNamingIt)
{
    relfix::Carpeta c("bandes_rel_gran");
    std::string t("II*\0\x08\0\0\0", 8);
    auto u16 = [&](uint32_t v) { t += char(v & 0xFF), t += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t entrades[][3] = {{256, 4, 0x80000000u}, {257, 4, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                    {273, 4, 110}, {278, 4, 1}, {279, 4, 0x80000000u}};
    u16(8);
    for (const auto &e : entrades) {
        u16(e[0]), u16(e[1]), u32(1);
        if (e[1] == 3) u16(e[2]), u16(0);
        else u32(e[2]);
    }
    u32(0);
    t += std::string(16, '\x05');
    c.Fitxer("gran.tif", t);
    tvtest::ResetUser();
    std::string rel = c.Fitxer("gran.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\nNomFitxer=gran.tif\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    EXPECT_EQ(bd, nullptr);
    if (bd) AlliberaBDGenerica(bd);
    bool nomenada = false;
    for (const auto &b : tvtest::User().boxes)
        nomenada = nomenada || (b.text.find("gran.tif (2147483648 columns by 1 rows)") != std::string::npos);
    EXPECT_TRUE(nomenada) << tvtest::DarreraCaixa();
    OblidaFitxerINI(rel.c_str());
}

// An azimuth of -90 reads as 270; an empty NODATA in a band of a layer whose NODATA is 0 leaves the band
// without one, and is written again as an empty value.
TEST_F(BandesREL, AnglesAndAnEmptyNodata)
{
    relfix::Carpeta c("bandes_rel_nodata");
    std::string rel = c.Fitxer("ndI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=nd.img\nNODATA=0\n"
                                          "IndexsNomsCamps=1,2\nNomCamp_1=1\nNomCamp_2=2\n"
                                          "[ATTRIBUTE_DATA:1]\nNODATA=\nIluminationAzimuthAngle=-90\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    ASSERT_EQ(bd->nBandes, 2u);
    EXPECT_EQ(bd->banda[0].HiHaNoData, 0);
    EXPECT_EQ(bd->banda[1].HiHaNoData, 1);
    EXPECT_DOUBLE_EQ(bd->banda[0].IluminationAzimuthAngle, 270.0);
    std::string text = BandesEscriu(c, "nd2I.rel", bd, capa.md);
    EXPECT_NE(text.find("[ATTRIBUTE_DATA:1]\nNODATA=\nIluminationAzimuthAngle=270\n"), std::string::npos) << text;
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
}

// A band's file named with a final separator keeps it when written relative to the REL: without it the
// name would read back as another file (here a TIFF, of another data type).
TEST_F(BandesREL, AFileNameEndingWithASeparatorIsWrittenWhole)
{
    struct {
        const char *text, *escrit;
    } casos[] = {
        {"[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=rgb.tif/\nIndexsNomsCamps=1\nNomCamp_1=1\n",
         "NomFitxer=rgb.tif/\n"},
        {"[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nIndexsNomsCamps=1,2\nNomCamp_1=1\nNomCamp_2=2\n"
         "[ATTRIBUTE_DATA:1]\nNomFitxer=a.img\n[ATTRIBUTE_DATA:2]\nNomFitxer=sub\\b.img\\\n",
         "[ATTRIBUTE_DATA:2]\nNomFitxer=sub\\b.img\\\n"},
    };
    for (const auto &cas : casos) {
        SCOPED_TRACE(cas.text);
        relfix::Carpeta c("bandes_rel_separador");
        BandesFesTIFF(c.Linux() + "/rgb.tif", 4, 3, 3);
        std::string rel = c.Fitxer("sepI.rel", cas.text);
        CapaBandes capa;
        uint32_t errors = 0;
        BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
        ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
        std::string text = BandesEscriu(c, "sep2I.rel", bd, capa.md);
        EXPECT_NE(text.find(cas.escrit), std::string::npos) << text;
        AlliberaBDGenerica(bd);
        OblidaFitxerINI(rel.c_str());
    }
}

// A band's dates that give no text (a period without a begin year, as "2024.101" reads) are not written as
// an empty key, which would read back as the layer's dates and be deleted by the next write.
TEST_F(BandesREL, BandDatesWithoutTextAreNotWrittenEmpty)
{
    relfix::Carpeta c("bandes_rel_dates");
    std::string rel = c.Fitxer("dtI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=d.img\n"
                                          "IndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1:TEMPORAL]\n"
                                          "ContentDate=2024.101\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    std::string text = BandesEscriu(c, "dt2I.rel", bd, capa.md);
    EXPECT_EQ(text.find("ContentDate"), std::string::npos) << text;
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
}

// A band's name is its section's: one holding "]" cannot be a section name (it would end the header there
// and the band would read back without its keys), so the writer refuses the list, naming the value,
// before the old list goes.
TEST_F(BandesREL, ABandNameThatCannotNameASectionIsRefused)
{
    relfix::Carpeta c("bandes_rel_claudator");
    std::string rel = c.Fitxer("clI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nIndexsNomsCamps=1,2\n"
                                          "NomCamp_1=a\nNomCamp_2=x]y\n[ATTRIBUTE_DATA:a]\nNomFitxer=a.img\n"
                                          "[ATTRIBUTE_DATA:x]\nNomFitxer=b.img\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    ASSERT_EQ(bd->nBandes, 2u);
    EXPECT_STREQ(bd->banda[1].nom, "x]y");
    const std::string abans = "[ATTRIBUTE_DATA]\nIndexsNomsCamps=B\nNomCamp_B=b\n[ATTRIBUTE_DATA:b]\ncanal=1\n";
    std::string copia = c.Fitxer("copiaI.rel", abans);
    tvtest::ResetUser();
    EXPECT_EQ(EscriuBDGenericaAREL(bd, copia.c_str(), capa.md, 0), 0x100);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << tvtest::DarreraCaixa();
    EXPECT_EQ(tvtest::User().boxes[0].text.rfind("Wrong value x]y in key NomCamp_2 in section [ATTRIBUTE_DATA] in file ", 0),
              0u)
        << tvtest::DarreraCaixa();
    char b[64];
    LlegeixCadenaINI("ATTRIBUTE_DATA", "NomCamp_B", "", b, sizeof b, copia.c_str());
    EXPECT_STREQ(b, "b");
    EXPECT_EQ(HiHaSeccioINI("ATTRIBUTE_DATA:b", copia.c_str()), 1);
    OblidaFitxerINI(copia.c_str());
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
}

// A layer's azimuth below -360 is kept as read, out of range, with 360 added: written back it is the
// file's value again, which reads back as the same angle (written as held, it moved 360 at every rewrite).
TEST_F(BandesREL, AnOutOfRangeLayerAzimuthIsWrittenAsRead)
{
    relfix::Carpeta c("bandes_rel_azimut");
    std::string rel = c.Fitxer("azI.rel", "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=az.img\n"
                                          "IndexsNomsCamps=1\nNomCamp_1=1\nIluminationAzimuthAngle=-905\n");
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    EXPECT_DOUBLE_EQ(bd->IluminationAzimuthAngle, -545.0);
    std::string text = BandesEscriu(c, "az2I.rel", bd, capa.md);
    EXPECT_NE(text.find("[ATTRIBUTE_DATA]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIluminationAzimuthAngle=-905\n"), std::string::npos) << text;
    BD_GENERICA *bd2 = LlegeixBDGenericaDeREL(c.Cami("az2I.rel").c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd2) << tvtest::DarreraCaixa();
    EXPECT_DOUBLE_EQ(bd2->IluminationAzimuthAngle, -545.0);
    AlliberaBDGenerica(bd2);
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(c.Cami("az2I.rel").c_str());
}

// Keys of a band that differ from the layer's (size, resolution, extent, statistics, visibility, where it
// lies, angles) are written back as they were read, each in its section; the keys the layer gives are not.
TEST_F(BandesREL, KeysOfABandThatDifferFromTheLayerAreWrittenBack)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> seccions = {
        {"[ATTRIBUTE_DATA:1]",
         {"columns=8", "rows=6", "resolution=50", "ResolutionY=25", "EquivalentScaleDenominator=5000", "visible=0",
          "URIDef=http://example.org/banda", "UbicacioAlternativa=d:\\alt", "min=1", "max=9",
          "IluminationElevationAngle=45"}},
        {"[ATTRIBUTE_DATA:1:EXTENT]", {"MinX=10", "MaxX=390", "MinY=20", "MaxY=280"}},
        {"[ATTRIBUTE_DATA:2]", {"visible=2"}},
    };
    std::string text = "[ATTRIBUTE_DATA]\nTipusCompressio=byte-RLE\nNomFitxer=kb.img\nIndexsNomsCamps=1,2\nNomCamp_1=1\n"
                       "NomCamp_2=2\n";
    for (const auto &s : seccions) {
        text += s.first + "\n";
        for (const std::string &l : s.second) text += l + "\n";
    }
    relfix::Carpeta c("bandes_rel_claus");
    std::string rel = c.Fitxer("kbI.rel", text);
    CapaBandes capa;
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
    ASSERT_EQ(bd->nBandes, 2u);
    std::string escrit = BandesEscriu(c, "kb2I.rel", bd, capa.md);
    // Each section's lines as written.
    std::map<std::string, std::set<std::string>> per_seccio;
    std::string seccio;
    for (size_t a = 0, b; a < escrit.size(); a = b + 1) {
        b = escrit.find('\n', a);
        if (b == std::string::npos) b = escrit.size();
        std::string l = escrit.substr(a, b - a);
        if (!l.empty() && l[0] == '[') seccio = l;
        else per_seccio[seccio].insert(l);
    }
    for (const auto &s : seccions)
        for (const std::string &l : s.second) EXPECT_EQ(per_seccio[s.first].count(l), 1u) << s.first << " " << l << "\n" << escrit;
    // Band 2 has the layer's size and extent: none of its own.
    for (const char *k : {"columns=", "rows=", "resolution=", "MinX="})
        for (const std::string &l : per_seccio["[ATTRIBUTE_DATA:2]"]) EXPECT_NE(l.rfind(k, 0), 0u) << l;
    EXPECT_EQ(per_seccio.count("[ATTRIBUTE_DATA:2:EXTENT]"), 0u) << escrit;
    const std::string rel2 = c.Cami("kb2I.rel");
    BD_GENERICA *bd2 = LlegeixBDGenericaDeREL(rel2.c_str(), capa.md, &errors, 0);
    ASSERT_TRUE(bd2) << tvtest::DarreraCaixa();
    EXPECT_EQ(ComparaBDGenerica(bd, bd2, 0), 0);
    AlliberaBDGenerica(bd);
    AlliberaBDGenerica(bd2);
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(rel2.c_str());
}

TEST_F(BandesREL, BandOfADataFile)
{
    relfix::Carpeta c("bandes_rel_fitxer");
    std::string rel = c.Fitxer("mI.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2\nNomCamp_1=u\nNomCamp_2=dos\n"
                                         "[ATTRIBUTE_DATA:u]\nNomFitxer=u.img\n[ATTRIBUTE_DATA:dos]\nNomFitxer=d.img\n");
    tvtest::WriteFile(c.Linux() + "/u.img", "x");
    tvtest::WriteFile(c.Linux() + "/d.img", "y");
    char nom[MAX_PATH];
    uint32_t n = 0;
    EXPECT_STREQ(DonaNomBandaDeFitxer(nom, &n, c.Cami("d.img").c_str(), rel.c_str()), "dos");
    EXPECT_EQ(n, 2u);
    EXPECT_STREQ(DonaNomBandaDeFitxer(nom, &n, c.Cami("z.img").c_str(), rel.c_str()), "");
    OblidaFitxerINI(rel.c_str());
}

// The metadata reader takes a picture raster's size from its band files' headers, not from the REL's keys.
TEST_F(BandesREL, RasterSizeFromTheImageHeader)
{
    relfix::Carpeta c("bandes_rel_capcalera");
    tvtest::FesJPEGProva(c.Linux() + "/foto.jpg", 5, 7, 3);
    // A REL that says 99 x 99.
    std::string foto = c.Cami("foto.jpg"), rel = c.Cami("fotoJ.rel");
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, foto.c_str(), 99, 99, 1, 11, nullptr);
    ASSERT_TRUE(md);
    ASSERT_EQ(EscriuMetadades(foto.c_str(), md, 0), 0) << tvtest::DarreraCaixa();
    AlliberaMetadades(md);
    md = nullptr;
    EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", "columns", "99", rel.c_str());
    EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", "rows", "99", rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << tvtest::DarreraCaixa();
    ASSERT_TRUE(md);
    auto peer = BandesMidesPeer({c.Linux() + "/foto.jpg"});
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.columns, peer[0].first);
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.rows, peer[0].second);
    AlliberaMetadades(md);
    OblidaFitxerINI(rel.c_str());
}

} // namespace
