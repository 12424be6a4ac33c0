// The fixture of the tests of band sections of raster RELs: TIFFs written with libtiff, the layer record, the
// RELs of the cases and the writer's text of a band table.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "general/ini.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "relfix.h"

namespace bandes_rel_prova {

inline void BandesFesTIFF(const std::string &cami, uint32_t w, uint32_t h, uint16_t mostres)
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

inline std::string BandesLlegeixText(const relfix::Carpeta &c, const std::string &nom)
{
    return tvtest::ReadFile(c.Linux() + "/" + nom);
}

// Writes the band table into a REL made anew, puts it on disk and gives its text, without carriage
// returns and empty lines.
inline std::string BandesEscriu(const relfix::Carpeta &c, const std::string &nom, BD_GENERICA *bd, METADADES_CAPA *md)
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

inline const std::vector<CasBandes> &BandesCasos()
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

} // namespace bandes_rel_prova
