// Values read under an ASCII layer written onto its copy: the values of the features read, " NODATA" for
// the others, the Z of a 3-D layer replaced only where a value was read; a feature that read nothing does not
// hold back those after it; drape 0 writes nothing for an ASCII layer and copies a binary one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testenv.h"
#include "topogen/tirafila.h"

namespace tirafila_drapeja_prova {
namespace {

class DrapejaTirafila : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("drapeja_tirafila");
        InicialitzaContextTirafila(&ct);
    }
    void TearDown() override
    {
        AlliberaContextTirafila(&ct);
        std::filesystem::remove_all(dir);
    }
    // The layer "in<ext>" and its table: one entry per feature, at the offset of its header line, with the
    // value read (cells 0: nothing read).
    void Capa(const std::string &text, const char *ext, const std::vector<std::pair<double, int>> &llegits)
    {
        tvtest::WriteFile(dir + "/in" + ext, text);
        ct.nom_base = strdup(tvtest::W(dir + "/in").c_str());
        ct.extensio = ext;
        ct.nom_sortida = strdup(tvtest::W(dir + "/out").c_str());
        ct.extensio_sortida = ext;
        ct.decimals_sortida = -1;
        ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
        ct.entitats = (ENTITAT_TIRAFILA *)calloc(llegits.size() + 1, sizeof(ENTITAT_TIRAFILA));
        ct.n_entitats = (uint32_t)llegits.size();
        size_t p = 0;
        for (size_t i = 0; i < llegits.size(); i++) {
            ct.entitats[i].posicio = (uint32_t)p;
            ct.entitats[i].valor = llegits[i].first;
            ct.entitats[i].n_celles = llegits[i].second;
            // The next header: past this one and its single vertex line.
            p = text.find('\n', text.find('\n', p) + 1) + 1;
        }
    }
    std::string dir;
    CONTEXT_TIRAFILA ct;
};

TEST_F(DrapejaTirafila, AsciiPointLayer)
{
    const std::string text = "1 1\r\n10.50 20.25\r\n2 1\r\n30.00 40.00\r\n3 1\r\n1.5 2.5\r\n4 1\r\n5 6\r\n0 0\r\n";
    // The second feature read nothing and the fourth read no data.
    Capa(text, ".vec", {{7.5, 1}, {0, 0}, {3, 1}, {NODATA_TIRAFILA, 1}});
    ASSERT_EQ(DrapejaRasterSobreVector(&ct, 1), 0) << tvtest::User().boxes.size();
    EXPECT_EQ(tvtest::ReadFile(dir + "/out.vec"),
              "1 1\r\n10.50 20.25 7.50\r\n2 1\r\n30.00 40.00 NODATA\r\n3 1\r\n1.5 2.5 3.00\r\n4 1\r\n5 6 NODATA\r\n0 0\r\n");
    EXPECT_EQ(tvtest::User().boxes.size(), 0u);
}

TEST_F(DrapejaTirafila, ThreeDimensionalLayerKeepsTheZOfFeaturesNotRead)
{
    const std::string text = "1 1\r\n10.5 20.5 100.0\r\n2 1\r\n30.0 40.0 200.0\r\n0 0\r\n";
    Capa(text, ".vec", {{7.25, 1}, {0, 0}});
    ct.decimals_sortida = 3;
    ASSERT_EQ(DrapejaRasterSobreVector(&ct, 1), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/out.vec"), "1 1\r\n10.5 20.5 7.250\r\n2 1\r\n30.0 40.0 200.0\r\n0 0\r\n");
}

TEST_F(DrapejaTirafila, DrapeZeroAndFailures)
{
    Capa("1 1\r\n1 2\r\n0 0\r\n", ".vec", {{1, 1}});
    EXPECT_EQ(DrapejaRasterSobreVector(&ct, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.vec"));

    // A file cut short fails naming the input, and leaves no output.
    tvtest::WriteFile(dir + "/in.vec", "1 2\r\n1 2\r\n");
    EXPECT_EQ(DrapejaRasterSobreVector(&ct, 1), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Error reading " + tvtest::W(dir + "/in.vec") + ". File corrupted?");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.vec"));
    std::vector<std::string> resta;
    for (const auto &e : std::filesystem::directory_iterator(dir)) resta.push_back(e.path().filename().string());
    EXPECT_EQ(resta, std::vector<std::string>{"in.vec"});

    // A binary layer is copied as it stands.
    tvtest::ResetUser();
    AlliberaContextTirafila(&ct);
    InicialitzaContextTirafila(&ct);
    Capa(std::string("PNT\0\x01\x02", 6), ".pnt", {});
    EXPECT_EQ(DrapejaRasterSobreVector(&ct, 0), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/out.pnt"), std::string("PNT\0\x01\x02", 6));
}

}  // namespace
}  // namespace tirafila_drapeja_prova
