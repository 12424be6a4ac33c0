// The rewrite of a file's references into a working copy: a copy is made only when some reference changes,
// and a rewrite in place that changes nothing leaves the file as it was. Expected texts are written out by
// hand from the line formats.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "general/fitxer.h"
#include "qxz/qxm.h"
#include "ajuts_extreu.h"

namespace {

// Renames only "vell.img": every other reference comes out as it went in.
int ReglaCopiaVell(char *sortida, const char *referencia, const char *, const void *, SECCIONS_QXZ *, intptr_t,
                   FUNCIO_TRIA_DIRECTORI_QXZ)
{
    bool vell = std::string(referencia) == "vell.img";
    std::snprintf(sortida, 260, "%s", vell ? "nou.img" : referencia);
    return vell ? 1 : 0;
}

} // namespace

TEST(FileReferences, AWorkingCopyIsMadeOnlyWhenAReferenceChanges)
{
    Taules();
    std::string d = tvtest::NewFolder("referencies_copia");
    struct Cas {
        const char *nom;
        const char *text;
        int resultat;
        const char *copia; // null: no copy made
    };
    const Cas casos[] = {
        {"canvia.qxm", "[RASTER_1]\r\nFitxer=vell.img\r\nAltre=vell.img\r\n", 0,
         "[RASTER_1]\r\nFitxer=nou.img\r\nAltre=vell.img\r\n"},
        {"igual.qxm", "[RASTER_1]\r\nFitxer=altre.img\r\nPaleta=<Automatic>\r\n", -1, nullptr},
        {"igualI.rel", "[TAULA_PRINCIPAL]\r\nNomFitxer=t.dbf\r\n", -1, nullptr},
        // A reference line that keeps its value is still written with the format's line end.
        {"fi_linia.qxm", "[RASTER_1]\nFitxer=altre.img\n", 0, "[RASTER_1]\nFitxer=altre.img\r\n"},
        {"sense.txt", "Fitxer=vell.img\r\n", -1, nullptr},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string font = d + "/" + c.nom;
        tvtest::WriteFile(font, c.text);
        auto abans = std::filesystem::last_write_time(font) - std::chrono::hours(24 * 400);
        std::filesystem::last_write_time(font, abans);
        char *copia = reinterpret_cast<char *>(1);
        EXPECT_EQ(ReubicaReferenciesACopiaTemporal(&copia, W(font).c_str(), nullptr, nullptr, ReglaCopiaVell),
                  c.resultat);
        EXPECT_EQ(tvtest::ReadFile(font), c.text);
        if (!c.copia) {
            EXPECT_EQ(copia, nullptr);
            continue;
        }
        ASSERT_NE(copia, nullptr);
        std::string cami = compat::LinuxPath(copia);
        EXPECT_EQ(tvtest::ReadFile(cami), c.copia);
        EXPECT_LE(std::chrono::abs(std::filesystem::last_write_time(cami) - abans), std::chrono::seconds(2));
        EsborraFitxer(copia);
        std::free(copia);
    }
}

TEST(FileReferences, ARewriteInPlaceThatChangesNothingLeavesTheFile)
{
    Taules();
    std::string d = tvtest::NewFolder("referencies_lloc");
    std::string m = d + "/m.qxm";
    const std::string text = "[RASTER_1]\r\nFitxer=altre.img\r\n";
    tvtest::WriteFile(m, text);
    auto abans = std::filesystem::last_write_time(m) - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(m, abans);
    auto node = std::filesystem::status(m).permissions();
    EXPECT_EQ(ReubicaReferenciesFitxer(W(m).c_str(), W(m).c_str(), nullptr, nullptr, nullptr, 0, nullptr,
                                       ReglaCopiaVell),
              0);
    EXPECT_EQ(tvtest::ReadFile(m), text);
    EXPECT_EQ(std::filesystem::last_write_time(m), abans);
    EXPECT_EQ(std::filesystem::status(m).permissions(), node);
}
