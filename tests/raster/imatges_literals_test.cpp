// The choice of a picture reader by the name's extension, a picture's width-to-height ratio and the boxes of
// pictures that are missing or are not what their name says.
#include <gtest/gtest.h>

#include <string>

#include "ajuts_imatges.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/midesimg.h"
#include "testenv.h"

namespace imatges_prova {
namespace {

TEST_F(Imatges, EleccioPerExtensioIProporcio)
{
    std::string jpg = dir + "/FOTO.JPG";
    FesJPEG(jpg, 640, 480, 3, 0, 1, 1);
    EXPECT_NEAR(DonaProporcioImatge(tvtest::W(jpg).c_str()), 640.0 / 480.0, 1e-12);
    struct {
        const char *nom;
        int resultat;
    } casos[] = {{"foto.tif", 1}, {"sense_extensio", 1}, {"falta.png", 1}, {"punt.dir/nom", 1}};
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        int32_t w = -7, h = -7;
        EXPECT_EQ(DonaMidesImatge(tvtest::W(dir + "/" + c.nom).c_str(), &w, &h), c.resultat);
        EXPECT_EQ(w, -7);
        EXPECT_EQ(h, -7);
        EXPECT_EQ(DonaProporcioImatge(tvtest::W(dir + "/" + c.nom).c_str()), 1.0);
    }
    // A missing picture is named in its box; a name that is not a GIF is refused before it is opened.
    tvtest::ResetUser();
    EXPECT_EQ(DonaInfoImatgeJPEG(tvtest::W(dir + "/falta.jpg").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("falta.jpg"), std::string::npos);
    EXPECT_EQ(DonaMidesGIF(tvtest::W(jpg).c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 2u);
}

} // namespace
} // namespace imatges_prova
