// The process-state file: each key is on disk when the write returns (read here straight from the file,
// as another program would), the end mark, and the state without a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "raster/mosaic2.h"
#include "testenv.h"

namespace estat_proces_prova {
namespace {

namespace fs = std::filesystem;

// Exercises the process-state functions against a real file in a fresh folder for each test. The
// file path and the write switch are held by the library rather than by the fixture, so they
// outlast a test and TearDown has to reset both. Tests set a path, write keys, and compare the
// file's text or the value read back; ending the process drops the path.
class EstatProces : public ::testing::Test {
  protected:
    void SetUp() override { carpeta_ = tvtest::NewFolder("estat_proces"); }
    void TearDown() override
    {
        EstableixFitxerEstatProces(nullptr);
        // The last test leaves writing switched off with 0; without this, tests run after it in
        // the same process would write nothing.
        EstableixEscripturaEstatProces(1);
        fs::remove_all(carpeta_);
    }
    std::string carpeta_;
};

TEST_F(EstatProces, WithoutAFileNothingIsWrittenAndNoFileMade)
{
    EstableixFitxerEstatProces(nullptr);
    EXPECT_EQ(EscriuEstatProces("QXZ_CapaProces", "capa"), 0);
    EXPECT_EQ(AcabaEstatProces(), 0);
    // Starts non-empty so that the empty string checked below can only come from the read clearing
    // it.
    char buffer[32] = "brut";
    EXPECT_EQ(LlegeixEstatProces("QXZ_CapaProces", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(fs::is_empty(carpeta_));
}

TEST_F(EstatProces, CadaClauEsAlDiscQuanAcabaLEscriptura)
{
    const std::string fitxer = carpeta_ + "/estat.ini";
    EstableixFitxerEstatProces(tvtest::W(fitxer).c_str());
    ASSERT_NE(DonaFitxerEstatProces(), nullptr);

    EscriuEstatProces("QXZ_CapaProces", "mosaic");
    EXPECT_EQ(tvtest::ReadFile(fitxer), "[ESTAT_PROCES]\r\nQXZ_CapaProces=mosaic\r\n");
    EscriuEstatProces("Pas", "3");
    EXPECT_EQ(tvtest::ReadFile(fitxer), "[ESTAT_PROCES]\r\nQXZ_CapaProces=mosaic\r\nPas=3\r\n");

    // A null value removes the key, on disk at once too.
    EscriuEstatProces("QXZ_CapaProces", nullptr);
    // Only the removed key's line goes: the section header and Pas=3 stay.
    EXPECT_EQ(tvtest::ReadFile(fitxer), "[ESTAT_PROCES]\r\nPas=3\r\n");

    char buffer[32];
    EXPECT_EQ(LlegeixEstatProces("Pas", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "3");
    EXPECT_EQ(LlegeixEstatProces("QXZ_CapaProces", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
}

TEST_F(EstatProces, AcabaMarcaIOblidaElFitxer)
{
    const std::string fitxer = carpeta_ + "/estat.ini";
    EstableixFitxerEstatProces(tvtest::W(fitxer).c_str());
    EscriuEstatProces("Blanc", " \t ");
    char buffer[32];
    // A value of only spaces and tabs reads as a missing key does, with result 1.
    EXPECT_EQ(LlegeixEstatProces("Blanc", buffer, sizeof buffer), 1);

    EXPECT_EQ(AcabaEstatProces(), 0);
    EXPECT_EQ(DonaFitxerEstatProces(), nullptr);
    const std::string acabat = tvtest::ReadFile(fitxer);
    EXPECT_NE(acabat.find("[ESTAT_PROCES]\r\n"), std::string::npos) << acabat;
    // The leading line break requires the mark to be a whole line of its own, not the tail of
    // another key.
    EXPECT_NE(acabat.find("\r\nAcabat=1\r\n"), std::string::npos) << acabat;

    // Nothing more reaches the file once the process has ended.
    EXPECT_EQ(EscriuEstatProces("Pas", "4"), 0);
    EXPECT_EQ(tvtest::ReadFile(fitxer), acabat);
}

TEST_F(EstatProces, AmbLEscripturaAturadaNoEscriuNiMarcaElFinal)
{
    const std::string fitxer = carpeta_ + "/estat.ini";
    EstableixFitxerEstatProces(tvtest::W(fitxer).c_str());
    EstableixEscripturaEstatProces(0);
    EscriuEstatProces("Pas", "1");
    EXPECT_EQ(AcabaEstatProces(), 0);
    EXPECT_FALSE(fs::exists(fitxer));
    // Ending forgets the path even when writing is off and no mark was made.
    EXPECT_EQ(DonaFitxerEstatProces(), nullptr);
}

}  // namespace
}  // namespace estat_proces_prova
