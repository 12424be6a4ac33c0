// The fixture of the JPEG and PNG codec tests, and the JPEG files they write through our writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "jpeg/jpeg_qx.h"
#include "testenv.h"
#include "../general/obre_taules.h"

// Named: the files of a test folder compile together as one unit.
namespace jpeg_png_prova {

// Our writer, rows made by `pixel(x, y, band)`.
inline int EscriuJPEG(const std::string &cami, int bandes, int32_t w, int32_t h, int32_t per_franja,
               const char *davant = nullptr, uint16_t qualitat = 90)
{
    std::string nom = tvtest::W(cami);
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) return 1;
    std::string nom_davant = davant ? tvtest::W(davant) : "";
    ESCRIPTOR_JPEG *e = ObreEscripturaJPEG(f, nom.c_str(), bandes, qualitat, w, h, per_franja,
                                          davant ? nom_davant.c_str() : nullptr);
    if (!e) {
        fclose(f);
        return 1;
    }
    std::vector<unsigned char> p(size_t(w) * 3);
    int r = 0;
    for (int32_t y = 0; y < h && !r; y++) {
        for (int32_t x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) p[size_t(c * w + x)] = (unsigned char)((x * (3 + c) + y * (5 + 2 * c)) & 0xFF);
        unsigned char *plans[3] = {p.data(), p.data() + w, p.data() + 2 * w};
        r = EscriuFilaJPEG(e, plans);
    }
    r |= TancaEscripturaJPEG(e);
    fclose(f);
    return r;
}

class JpegPng : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("jpeg_png");
    }
    std::string DarreraCaixa() const
    {
        return tvtest::User().boxes.empty() ? std::string("(no box)") : tvtest::User().boxes.back().text;
    }
    std::string dir;
};

} // namespace jpeg_png_prova
