// Reading the band sections of a raster REL that comes from outside and writing them back: the first byte
// chooses the reader's flags and the layer's georeference, the rest is the REL, over fixed band files (a
// raw raster, a three-channel TIFF, a BMP). The band table read is written into a fresh REL, which must read
// again as the same table: written once more, it gives the same text. Whatever the REL holds, the reads and
// writes end and every table is released whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/ini.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"

namespace {

void EscriuTIFFBandes(const std::string &cami)
{
    TIFF *t = TIFFOpen(cami.c_str(), "w");
    if (!t) abort();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 3u);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3u);
    std::vector<unsigned char> dades(4 * 3 * 3, 7);
    TIFFWriteEncodedStrip(t, 0, dades.data(), tmsize_t(dades.size()));
    TIFFClose(t);
}

// A 4 x 3 BMP of 24 bits per pixel.
std::string BMPBandes()
{
    auto le = [](std::string &s, uint32_t v, int n) {
        for (int i = 0; i < n; i++) s += char((v >> (8 * i)) & 0xFF);
    };
    std::string s = "BM";
    le(s, 54 + 12 * 3, 4);
    le(s, 0, 4);
    le(s, 54, 4);
    le(s, 40, 4);
    le(s, 4, 4);
    le(s, 3, 4);
    le(s, 1, 2);
    le(s, 24, 2);
    le(s, 0, 4);
    le(s, 12 * 3, 4);
    le(s, 2835, 4);
    le(s, 2835, 4);
    le(s, 0, 4);
    le(s, 0, 4);
    s += std::string(12 * 3, '\x10');
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = carpetafuzz::g_carpeta;
    if (carpetafuzz::Prepara("fuzz_rel_bandes")) {
        carpetafuzz::EscriuFitxer(dir + "/capa.img", std::string(12, '\1'));
        carpetafuzz::EscriuFitxer(dir + "/b.img", std::string(12, '\2'));
        carpetafuzz::EscriuFitxer(dir + "/imatge.bmp", BMPBandes());
        EscriuTIFFBandes(dir + "/rgb.tif");
    }
    int opcions = size >= 1 ? data[0] : 0;
    carpetafuzz::EscriuFitxer(dir + "/capaI.rel", size >= 1 ? (const char *)data + 1 : "", size >= 1 ? size - 1 : 0);
    std::string rel = compat::WindowsPath(dir + "/capaI.rel"), copia = compat::WindowsPath(dir + "/copiaI.rel");
    OblidaFitxerINI(rel.c_str());

    METADADES_CAPA *md = CreaMetadades();
    if (!md) return 0;
    md->SRH.tipus = (opcions & 1) ? SRH_SENSE_GEOREF : SRH_LOCAL;
    strcpy(md->SRH.unitats, "m");
    md->VisioGeneral.AspectesTecnics.columns = 4;
    md->VisioGeneral.AspectesTecnics.rows = 3;
    md->DescEspacial.env = {0, 4, 0, 3};
    uint32_t errors = 0;
    BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), md, &errors, opcions & 0x10);
    if (bd) {
        carpetafuzz::EscriuFitxer(dir + "/copiaI.rel", "", 0);
        OblidaFitxerINI(copia.c_str());
        if (EscriuBDGenericaAREL(bd, copia.c_str(), md, opcions & 0x10) == 0) {
            EscriuCadenaINI(nullptr, nullptr, nullptr, copia.c_str());
            uint32_t errors2 = 0;
            BD_GENERICA *llegida = LlegeixBDGenericaDeREL(copia.c_str(), md, &errors2, opcions & 0x10);
            // What was written reads again, and reads as the same table: written once more, it gives the same text.
            if (!llegida) abort();
            const std::string primera = carpetafuzz::LlegeixFitxer(dir + "/copiaI.rel");
            carpetafuzz::EscriuFitxer(dir + "/copiaI.rel", "", 0);
            OblidaFitxerINI(copia.c_str());
            if (EscriuBDGenericaAREL(llegida, copia.c_str(), md, opcions & 0x10) != 0) abort();
            EscriuCadenaINI(nullptr, nullptr, nullptr, copia.c_str());
            if (carpetafuzz::LlegeixFitxer(dir + "/copiaI.rel") != primera) abort();
            AlliberaBDGenerica(llegida);
        }
        AlliberaBDGenerica(bd);
        OblidaFitxerINI(copia.c_str());
    }
    AlliberaMetadades(md);
    // The next input is read afresh: nothing of this one stays in the cache or is written back.
    OblidaFitxerINI(rel.c_str());
    AlliberaCacheINI();
    return 0;
}
