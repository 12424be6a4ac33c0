// The fixture of the device-independent bitmap tests, and the run-length BMP files they write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "testenv.h"

namespace dib_prova {

namespace fs = std::filesystem;

class DIB : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("dib");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Caixa() { return tvtest::User().boxes.empty() ? "" : tvtest::User().boxes.back().text; }
    std::string dir;
};

// A run-length 8-bit BMP of width 5 and height 2, with a palette of `colors` entries (colours used), its
// rows given as packets.
inline std::string BMPRLE8(const std::string &paquets, uint32_t colors_usats = 4)
{
    auto u32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; i++) s[i] = char(v >> (8 * i));
        return s;
    };
    std::string taula;
    for (int i = 0; i < 4; i++) taula += std::string{char(10 * i), char(20 * i + 1), char(30 * i + 2), '\0'};
    std::string info = u32(40) + u32(5) + u32(2) + std::string("\x01\x00\x08\x00", 4) + u32(1) + u32(uint32_t(paquets.size())) +
                       u32(2835) + u32(2835) + u32(colors_usats) + u32(0);
    const uint32_t desplacament = 14 + 40 + 16;
    std::string s = "BM" + u32(desplacament + uint32_t(paquets.size())) + u32(0) + u32(desplacament) + info + taula + paquets;
    return s;
}

} // namespace dib_prova
