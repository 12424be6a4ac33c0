// A raster mosaic and a JPEG conversion killed at each step of putting their pictures and documentation in
// place: the next writer in the folder leaves both old or both new, never a new picture with an old REL, and
// nothing else behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "general/ini.h"
#include "escriptors_morts.h"
#include "general/substfitx.h"
#include "metadata/metadades.h"
#include "raster/conversio_bmp.h"
#include "raster/conversio_jpeg_gif.h"
#include "raster/conversio_jpeg_raster.h"
#include "rel/nomrel.h"
#include "raster/mosaic2.h"
#include "jpeg_prova.h"
#include "img_util.h"
#include "mosaic_util.h"

namespace mosaic_mort_prova {
namespace {

namespace fs = std::filesystem;
using mosaictest::Capa;

// Maps each file name in dir to its whole contents. The map orders by name, so two snapshots
// compare equal whatever order the directory was listed in, and one comparison covers both names
// and bytes.
std::map<std::string, std::string> Fitxers(const std::string &dir)
{
    std::map<std::string, std::string> m;
    for (auto &e : fs::directory_iterator(dir)) m[e.path().filename().string()] = tvtest::ReadFile(e.path().string());
    return m;
}

// Gives the column count stated by the documentation, or -1 when BandaREL finds no band, so a REL
// that yields no band simply fails the callers' comparison with 5 or 6.
int Columnes(const std::string &fitxer)
{
    // Read from the disk: the profile this process read before may have been replaced within the same second.
    OblidaFitxerINI(tvtest::W(fitxer).c_str());
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(fitxer, &md);
    const int c = b ? b->columnes : -1;
    // The count is already copied into c, so nothing reads b once the metadata is released.
    if (md) AlliberaMetadades(md);
    return c;
}

// Writes an old output with vell, kills nou at each step of putting its files in place, lets the next
// writer in the folder finish or undo it, and checks the folder: the old files as they were, or the new
// picture (no longer the old one) with the REL that nou_fet finds new.
void ProvaEscriptorMort(const std::string &nom, const std::function<void(const std::string &)> &prepara,
                        const std::function<int(const std::string &)> &vell,
                        const std::function<int(const std::string &)> &nou, const std::string &imatge,
                        const std::function<bool(const std::string &)> &rel_nou)
{
    int intent = 0;
    // Each step works in a folder of its own, nom followed by 0 to 3, so no run sees another's
    // files. The first step expects the old files back, the other three the new ones.
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(2)}) {
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : (int)pas);
        const std::string dir = tvtest::NewFolder(nom + std::to_string(intent++));
        prepara(dir);
        ASSERT_EQ(vell(dir), 0) << imgtest::Caixa();
        const std::map<std::string, std::string> abans = Fitxers(dir);
        // If the predicate already held for the old files, its check after the kill would prove
        // nothing.
        ASSERT_FALSE(rel_nou(dir));
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(pas, [&] { return nou(dir); }));
        // The second snapshot is taken only after this, so the comparison is about what the next
        // writer leaves, not about the state at the moment of the kill.
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        const std::map<std::string, std::string> despres = Fitxers(dir);
        std::vector<std::string> noms_abans, noms_despres;
        for (const auto &e : abans) noms_abans.push_back(e.first);
        for (const auto &e : despres) noms_despres.push_back(e.first);
        // The names must match in both outcomes: vell has already written the same output names as
        // nou, so a leftover temporary file or a lost output shows up as a difference.
        EXPECT_EQ(noms_despres, noms_abans);
        if (pas == kAbansDeSubstituir) {
            EXPECT_EQ(despres, abans);
        } else {
            // Only the picture is compared with its old bytes here; whether the REL goes with it
            // is left to rel_nou.
            EXPECT_NE(despres.at(imatge), abans.at(imatge));
            EXPECT_TRUE(rel_nou(dir));
        }
        fs::remove_all(dir);
    }
}

TEST(MosaicMort, AKilledMosaicLeavesThePictureAndItsDocumentationTogether)
{
    imgtest::Prepara();
    tvtest::ResWorkFolder res;
    const std::vector<Capa> capes = {{"a.img", 1, 3, 2, 1000, 2000, 10, {1, 2, 3, 4, 5, 6}},
                                     {"b.img", 1, 3, 2, 1020, 2000, 10, {7, 0, 9, 10, 11, 12}}};
    ProvaEscriptorMort(
        "mosaic_mort", [&](const std::string &dir) { for (const Capa &c : capes) mosaictest::Escriu(dir, c); },
        [&](const std::string &dir) {
            // With the first layer alone the mosaic has 3 columns, x 1000 to 1030. The new one
            // takes both layers and spans 1000 to 1050, hence the 5 columns expected below.
            mosaictest::Parametres vell(dir, {capes[0]}, "m.img");
            return FesMosaic(&vell.p);
        },
        [&](const std::string &dir) {
            mosaictest::Parametres nou(dir, capes, "m.img");
            return FesMosaic(&nou.p);
        },
        "m.img",
        [](const std::string &dir) {
            // REL and cells must both be new. In the shared third column b's 7 and 10 replace a's
            // 3 and 6.
            return Columnes(dir + "/mI.rel") == 5 &&
                   mosaictest::Valors(1, tvtest::ReadFile(dir + "/m.img")) ==
                       std::vector<double>{1, 2, 7, 0, 9, 4, 5, 10, 11, 12};
        });
}

TEST(MosaicMort, AKilledJpegConversionLeavesTheBandAndItsDocumentationTogether)
{
    imgtest::Prepara();
    tvtest::ResWorkFolder res;
    // Both runs write g.img, so the second replaces the first's output; inputs of 4 and 6 columns
    // let the column count tell which of them the REL describes.
    auto converteix = [](const std::string &dir, const char *jpeg) {
        return ConverteixJPEGARaster(tvtest::W(dir + "/" + jpeg).c_str(), tvtest::W(dir + "/g.img").c_str(), nullptr,
                                     nullptr, 0, 1, 1, JPEG_RASTER_SENSE_LLINATGE);
    };
    ProvaEscriptorMort(
        "jpeg_mort",
        [](const std::string &dir) {
            tvtest::FesJPEGProva(dir + "/vell.jpg", 4, 3, 1);
            tvtest::FesJPEGProva(dir + "/nou.jpg", 6, 3, 1);
        },
        [&](const std::string &dir) { return converteix(dir, "vell.jpg"); },
        [&](const std::string &dir) { return converteix(dir, "nou.jpg"); }, "g.img",
        [](const std::string &dir) { return Columnes(dir + "/gI.rel") == 6; });
}

TEST(MosaicMort, AKilledConversionToJpegLeavesThePictureAndItsDocumentationTogether)
{
    imgtest::Prepara();
    tvtest::ResWorkFolder res;
    auto converteix = [](const std::string &dir, const char *entrada) {
        return ConverteixJPEG(tvtest::W(dir + "/s.jpg").c_str(), tvtest::W(dir + "/" + entrada).c_str(), nullptr,
                              nullptr, 2.9e301, 2.9e301, 80, 0, nullptr, 0, nullptr, CONVERSIO_JPEG_SENSE_LLINATGE);
    };
    // Keeps what follows the last slash or backslash of the REL name and puts dir before it. With
    // no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    auto rel = [](const std::string &dir) {
        const char *n = DonaNomFitxerREL(tvtest::W(dir + "/s.jpg").c_str(), nullptr, 0);
        const std::string r = n ? n : "";
        return dir + "/" + r.substr(r.find_last_of("\\/") + 1);
    };
    ProvaEscriptorMort(
        "a_jpeg_mort",
        [](const std::string &dir) {
            tvtest::FesJPEGProva(dir + "/vell.jpg", 4, 3, 3);
            tvtest::FesJPEGProva(dir + "/nou.jpg", 6, 3, 3);
            // The BMP inputs are made before the first snapshot is taken, so they count among the
            // files that must still be there at the end.
            for (const char *n : {"vell", "nou"})
                ASSERT_EQ(ConverteixImatgeABMP(tvtest::W(dir + "/" + n + ".bmp").c_str(),
                                               tvtest::W(dir + "/" + n + ".jpg").c_str(), nullptr),
                          0)
                    << imgtest::Caixa();
        },
        [&](const std::string &dir) { return converteix(dir, "vell.bmp"); },
        [&](const std::string &dir) { return converteix(dir, "nou.bmp"); }, "s.jpg",
        [&](const std::string &dir) { return Columnes(rel(dir)) == 6; });
}

}  // namespace
}  // namespace mosaic_mort_prova
