// TIFF files that cannot be read (missing, cut short, not a TIFF) and the ECW and MrSID readers without their
// libraries: each answers as unreadable, with the message it owes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ajuts_libtif.h"
#include "jpeg/ecwsid.h"
#include "jpeg/libtif.h"
#include "testenv.h"
#include "topogen/enllac_analisi.h"

namespace libtif_prova {
namespace {

TEST_F(ImatgesTIFF, FitxersQueNoEsPodenLlegir)
{
    std::string bo = dir + "/bo.tif";
    FesTIFF(bo, casos[1], 4, 2);
    std::string sencer = tvtest::ReadFile(bo);
    // A missing file: the open message only, and "byte-TIFF".
    std::string falta = tvtest::W(dir + "/falta.tif");
    EXPECT_EQ(DonaTipusDadaTIFF(falta.c_str(), 0, 1), 15);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("falta.tif"), std::string::npos);
    EXPECT_EQ(DonaTipusDadaTIFF(nullptr, 0, 1), 15);
    // Every cut short of the directory, and a header that is not a TIFF's.
    std::vector<std::string> variants;
    for (size_t n = 0; n < 16; n++) variants.push_back(sencer.substr(0, n));
    variants.push_back(std::string("II*\0\xff\xff\xff\x7f", 8) + sencer.substr(8)); // directory past the end
    variants.push_back(std::string("XX") + sencer.substr(2));
    for (const std::string &v : variants) {
        SCOPED_TRACE(v.size());
        std::string cami = dir + "/danyat.tif";
        tvtest::WriteFile(cami, v);
        std::string nom = tvtest::W(cami);
        tvtest::ResetUser();
        int32_t col = -7;
        EXPECT_EQ(DonaInfoImatgeTIFF(nom.c_str(), &col, nullptr, nullptr, nullptr, nullptr, 0), 1);
        EXPECT_EQ(col, -7);
        EXPECT_TRUE(tvtest::User().boxes.empty()); // messages not asked for
        EXPECT_EQ(DonaTipusDadaTIFF(nom.c_str(), 0, 0), 15);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u); // the header error is shown whatever the flag says
        EXPECT_NE(tvtest::User().boxes[0].text.find("Error in function ReadImageFileHeader= "), std::string::npos);
    }
}

TEST_F(ImatgesTIFF, ECWIMrSIDSonIllegiblesAmbMissatge)
{
    std::string ecw = tvtest::W(dir + "/foto.ecw"), sid = tvtest::W(dir + "/foto.sid");
    int32_t w = -7;
    double env[4] = {1, 2, 3, 4};
    // The readers the test program hands over: without the ECW library in the program folder it is named
    // with the folder; a MrSID file that is not there is named first.
    EXPECT_EQ(DonaInfoImatgeECW(ecw.c_str(), &w, nullptr, nullptr, env), 1);
    EXPECT_EQ(DonaTipusDadaFitxerECW(ecw.c_str()), 14);
    EXPECT_EQ(DonaInfoImatgeMrSID(sid.c_str(), 0, &w, nullptr, nullptr, env), 1);
    EXPECT_EQ(DonaMidesMrSID(sid.c_str(), 0, &w, nullptr, nullptr), 1);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(env[0], 1);
    {
        const auto &caixes = tvtest::User().boxes;
        ASSERT_EQ(caixes.size(), 4u);
        EXPECT_EQ(caixes[0].text.rfind("The library NCSEcw4_RO.dll is missing or incomplete", 0), 0u) << caixes[0].text;
        EXPECT_EQ(caixes[3].text, "Cannot open " + sid + " file.");
    }
    // Without the readers, as a program that does not hand them over.
    tvtest::ResetUser();
    EstableixFuncionsECWMrSID(nullptr);
    EXPECT_EQ(DonaInfoImatgeECW(ecw.c_str(), &w, nullptr, nullptr, env), 1);
    EXPECT_EQ(DonaTipusDadaFitxerECW(ecw.c_str()), 14);
    EXPECT_EQ(DonaInfoImatgeMrSID(sid.c_str(), 0, &w, nullptr, nullptr, env), 1);
    EXPECT_EQ(DonaMidesMrSID(sid.c_str(), 0, &w, nullptr, nullptr), 1);
    EnllacaCapesAnalisi();
    const auto &caixes = tvtest::User().boxes;
    ASSERT_EQ(caixes.size(), 4u);
    EXPECT_EQ(caixes[0].text, "Cannot open NCSEcw4_RO.dll file.\nCannot open " + ecw + " file.");
    EXPECT_EQ(caixes[3].text, "Cannot open lti_dsdk_9.0.dll file.\nCannot open " + sid + " file.");
}

} // namespace
} // namespace libtif_prova
