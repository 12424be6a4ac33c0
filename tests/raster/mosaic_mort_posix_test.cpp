// A raster mosaic and a JPEG conversion killed at each step of putting their pictures and documentation in
// place: the next writer in the folder leaves both old or both new, never a new picture with an old REL, and
// nothing else behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "general/ini.h"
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

int g_avis = -1, g_espera = -1;
size_t g_pas = 0;

void AturaMosaic(size_t posats)
{
    if (posats != g_pas) return;
    if (write(g_avis, "r", 1) != 1) _exit(7);
    char c;
    while (read(g_espera, &c, 1) > 0) {
    }
    _exit(8);
}

std::map<std::string, std::string> Fitxers(const std::string &dir)
{
    std::map<std::string, std::string> m;
    for (auto &e : fs::directory_iterator(dir)) m[e.path().filename().string()] = tvtest::ReadFile(e.path().string());
    return m;
}

int Columnes(const std::string &fitxer)
{
    // Read from the disk: the profile this process read before may have been replaced within the same second.
    OblidaFitxerINI(tvtest::W(fitxer).c_str());
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(fitxer, &md);
    const int c = b ? b->columnes : -1;
    if (md) AlliberaMetadades(md);
    return c;
}

TEST(MosaicMort, AKilledMosaicLeavesThePictureAndItsDocumentationTogether)
{
    imgtest::Prepara();
    tvtest::ResWorkFolder res;
    const std::vector<Capa> capes = {{"a.img", 1, 3, 2, 1000, 2000, 10, {1, 2, 3, 4, 5, 6}},
                                     {"b.img", 1, 3, 2, 1020, 2000, 10, {7, 0, 9, 10, 11, 12}}};
    int intent = 0;
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(2)}) {
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : (int)pas);
        const std::string dir = tvtest::NewFolder("mosaic_mort" + std::to_string(intent++));
        for (const Capa &c : capes) mosaictest::Escriu(dir, c);
        {
            mosaictest::Parametres vell(dir, {capes[0]}, "m.img");
            ASSERT_EQ(FesMosaic(&vell.p), 0) << imgtest::Caixa();
        }
        const std::map<std::string, std::string> abans = Fitxers(dir);
        ASSERT_EQ(Columnes(dir + "/mI.rel"), 3);
        int avis[2], espera[2];
        ASSERT_EQ(pipe(avis), 0);
        ASSERT_EQ(pipe(espera), 0);
        const pid_t fill = fork();
        ASSERT_GE(fill, 0);
        if (fill == 0) {
            close(avis[0]);
            close(espera[1]);
            g_avis = avis[1];
            g_espera = espera[0];
            g_pas = pas;
            GanxoEscripturaConjunta = AturaMosaic;
            mosaictest::Parametres nou(dir, capes, "m.img");
            FesMosaic(&nou.p);
            _exit(9);
        }
        close(avis[1]);
        close(espera[0]);
        char c;
        ASSERT_EQ(read(avis[0], &c, 1), 1);
        kill(fill, SIGKILL);
        ASSERT_EQ(waitpid(fill, nullptr, 0), fill);
        close(avis[0]);
        close(espera[1]);
        // The next writer in the folder (this process has not written there by this spelling).
        char temporal[4096];
        FILE *f = ObreFitxerAlCostat(tvtest::W(dir + "/./altre.dbf").c_str(), temporal, sizeof temporal);
        ASSERT_NE(f, nullptr);
        fclose(f);
        EsborraFitxer(temporal);
        const std::map<std::string, std::string> despres = Fitxers(dir);
        std::vector<std::string> noms_abans, noms_despres;
        for (const auto &e : abans) noms_abans.push_back(e.first);
        for (const auto &e : despres) noms_despres.push_back(e.first);
        EXPECT_EQ(noms_despres, noms_abans);
        if (pas == kAbansDeSubstituir) {
            EXPECT_EQ(despres, abans);
        } else {
            EXPECT_NE(despres.at("m.img"), abans.at("m.img"));
            EXPECT_EQ(Columnes(dir + "/mI.rel"), 5);
            EXPECT_EQ(mosaictest::Valors(1, despres.at("m.img")),
                      (std::vector<double>{1, 2, 7, 0, 9, 4, 5, 10, 11, 12}));
        }
        fs::remove_all(dir);
    }
}

TEST(MosaicMort, AKilledJpegConversionLeavesTheBandAndItsDocumentationTogether)
{
    imgtest::Prepara();
    tvtest::ResWorkFolder res;
    int intent = 0;
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(2)}) {
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : (int)pas);
        const std::string dir = tvtest::NewFolder("jpeg_mort" + std::to_string(intent++));
        tvtest::FesJPEGProva(dir + "/vell.jpg", 4, 3, 1);
        tvtest::FesJPEGProva(dir + "/nou.jpg", 6, 3, 1);
        const std::string sortida = tvtest::W(dir + "/g.img");
        ASSERT_EQ(ConverteixJPEGARaster(tvtest::W(dir + "/vell.jpg").c_str(), sortida.c_str(), nullptr, nullptr, 0, 1, 1,
                                        JPEG_RASTER_SENSE_LLINATGE),
                  0)
            << imgtest::Caixa();
        const std::map<std::string, std::string> abans = Fitxers(dir);
        ASSERT_EQ(Columnes(dir + "/gI.rel"), 4);
        int avis[2], espera[2];
        ASSERT_EQ(pipe(avis), 0);
        ASSERT_EQ(pipe(espera), 0);
        const pid_t fill = fork();
        ASSERT_GE(fill, 0);
        if (fill == 0) {
            close(avis[0]);
            close(espera[1]);
            g_avis = avis[1];
            g_espera = espera[0];
            g_pas = pas;
            GanxoEscripturaConjunta = AturaMosaic;
            ConverteixJPEGARaster(tvtest::W(dir + "/nou.jpg").c_str(), sortida.c_str(), nullptr, nullptr, 0, 1, 1,
                                  JPEG_RASTER_SENSE_LLINATGE);
            _exit(9);
        }
        close(avis[1]);
        close(espera[0]);
        char c;
        ASSERT_EQ(read(avis[0], &c, 1), 1);
        kill(fill, SIGKILL);
        ASSERT_EQ(waitpid(fill, nullptr, 0), fill);
        close(avis[0]);
        close(espera[1]);
        char temporal[4096];
        FILE *f = ObreFitxerAlCostat(tvtest::W(dir + "/./altre.dbf").c_str(), temporal, sizeof temporal);
        ASSERT_NE(f, nullptr);
        fclose(f);
        EsborraFitxer(temporal);
        const std::map<std::string, std::string> despres = Fitxers(dir);
        std::vector<std::string> noms_abans, noms_despres;
        for (const auto &e : abans) noms_abans.push_back(e.first);
        for (const auto &e : despres) noms_despres.push_back(e.first);
        EXPECT_EQ(noms_despres, noms_abans);
        if (pas == kAbansDeSubstituir) {
            EXPECT_EQ(despres, abans);
        } else {
            EXPECT_NE(despres.at("g.img"), abans.at("g.img"));
            EXPECT_EQ(Columnes(dir + "/gI.rel"), 6);
        }
        fs::remove_all(dir);
    }
}

TEST(MosaicMort, AKilledConversionToJpegLeavesThePictureAndItsDocumentationTogether)
{
    imgtest::Prepara();
    tvtest::ResWorkFolder res;
    int intent = 0;
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(2)}) {
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : (int)pas);
        const std::string dir = tvtest::NewFolder("a_jpeg_mort" + std::to_string(intent++));
        tvtest::FesJPEGProva(dir + "/vell.jpg", 4, 3, 3);
        tvtest::FesJPEGProva(dir + "/nou.jpg", 6, 3, 3);
        for (const char *n : {"vell", "nou"})
            ASSERT_EQ(ConverteixImatgeABMP(tvtest::W(dir + "/" + n + ".bmp").c_str(),
                                           tvtest::W(dir + "/" + n + ".jpg").c_str(), nullptr),
                      0)
                << imgtest::Caixa();
        const std::string sortida = tvtest::W(dir + "/s.jpg");
        auto converteix = [&](const char *entrada) {
            return ConverteixJPEG(sortida.c_str(), tvtest::W(dir + "/" + entrada).c_str(), nullptr, nullptr, 2.9e301,
                                  2.9e301, 80, 0, nullptr, 0, nullptr, CONVERSIO_JPEG_SENSE_LLINATGE);
        };
        ASSERT_EQ(converteix("vell.bmp"), 0) << imgtest::Caixa();
        const char *n_rel = DonaNomFitxerREL(sortida.c_str(), nullptr, 0);
        ASSERT_TRUE(n_rel && n_rel[0]);
        std::string rel = n_rel;
        rel = dir + "/" + rel.substr(rel.find_last_of("\\/") + 1);
        const std::map<std::string, std::string> abans = Fitxers(dir);
        ASSERT_EQ(Columnes(rel), 4);
        int avis[2], espera[2];
        ASSERT_EQ(pipe(avis), 0);
        ASSERT_EQ(pipe(espera), 0);
        const pid_t fill = fork();
        ASSERT_GE(fill, 0);
        if (fill == 0) {
            close(avis[0]);
            close(espera[1]);
            g_avis = avis[1];
            g_espera = espera[0];
            g_pas = pas;
            GanxoEscripturaConjunta = AturaMosaic;
            converteix("nou.bmp");
            _exit(9);
        }
        close(avis[1]);
        close(espera[0]);
        char c;
        ASSERT_EQ(read(avis[0], &c, 1), 1);
        kill(fill, SIGKILL);
        ASSERT_EQ(waitpid(fill, nullptr, 0), fill);
        close(avis[0]);
        close(espera[1]);
        char temporal[4096];
        FILE *f = ObreFitxerAlCostat(tvtest::W(dir + "/./altre.dbf").c_str(), temporal, sizeof temporal);
        ASSERT_NE(f, nullptr);
        fclose(f);
        EsborraFitxer(temporal);
        const std::map<std::string, std::string> despres = Fitxers(dir);
        std::vector<std::string> noms_abans, noms_despres;
        for (const auto &e : abans) noms_abans.push_back(e.first);
        for (const auto &e : despres) noms_despres.push_back(e.first);
        EXPECT_EQ(noms_despres, noms_abans);
        if (pas == kAbansDeSubstituir) {
            EXPECT_EQ(despres, abans);
        } else {
            EXPECT_NE(despres.at("s.jpg"), abans.at("s.jpg"));
            EXPECT_EQ(Columnes(rel), 6);
        }
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace mosaic_mort_prova
