// Test TIFFs: a base image written with libtiff, turned by tiffcp into every layout and compression the
// reader meets; and hand-built directories for what no writer makes (hostile and odd files).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "testenv.h"

namespace tvtest_tiff {

// Silences libtiff's own warnings on the console (the peer reads what the tests made).
inline void SilenciaLibtiff()
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

struct ImatgeBase {
    uint32_t w, h;
    uint16_t mostres, bits, format; // format 0: no SampleFormat tag
    uint16_t planar;                // PLANARCONFIG_CONTIG or _SEPARATE
};

// A pseudo-random but smooth image (so predictors and compression have something to do), one strip.
inline void EscriuImatgeBase(const std::string &cami, const ImatgeBase &b)
{
    TIFF *t = TIFFOpen(cami.c_str(), "w");
    ASSERT_TRUE(t) << cami;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, b.w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, b.h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, b.mostres);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, b.bits);
    if (b.format) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, b.format);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, b.planar);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, b.mostres == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, b.h);
    const size_t bytes = b.bits / 8;
    const size_t n = size_t(b.w) * b.h * b.mostres;
    std::vector<unsigned char> dades(n * bytes);
    uint32_t llavor = 12345;
    for (size_t i = 0; i < n; i++) {
        llavor = llavor * 1103515245u + 12345u;
        double v = double(i % b.w) * 3 + double(i / b.w) * 2 + (llavor >> 28);
        unsigned char *p = &dades[i * bytes];
        if (b.format == SAMPLEFORMAT_IEEEFP && bytes == 4) {
            float f = float(v * 0.37 - 11);
            memcpy(p, &f, 4);
        } else if (b.format == SAMPLEFORMAT_IEEEFP && bytes == 8) {
            double d = v * 0.37 - 11;
            memcpy(p, &d, 8);
        } else {
            uint64_t x = uint64_t(int64_t(v) * 977 + int64_t(llavor >> 20));
            memcpy(p, &x, bytes);
        }
    }
    if (b.planar == PLANARCONFIG_SEPARATE) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, b.h);
        const size_t pla = size_t(b.w) * b.h * bytes;
        for (uint16_t s = 0; s < b.mostres; s++)
            TIFFWriteEncodedStrip(t, s, dades.data() + s * pla, tmsize_t(pla));
    } else
        TIFFWriteEncodedStrip(t, 0, dades.data(), tmsize_t(dades.size()));
    TIFFClose(t);
}

// tiffcp with its options (a failure fails the test, naming the tool).
inline void Tiffcp(const std::string &opcions, const std::string &origen, const std::string &desti)
{
    std::string ordre = "tiffcp " + opcions + " " + tvtest::QuoteForCommand(origen) + " " +
                        tvtest::QuoteForCommand(desti) + " 2>&1";
    std::string sortida = tvtest::CommandOutput(ordre);
    ASSERT_TRUE(tvtest::ReadFile(desti).size() > 8) << "tiffcp failed: " << ordre << "\n" << sortida;
}

// A TIFF directory built by hand: entries with their values, placed after the directory.
class ConstructorTIFF {
  public:
    ConstructorTIFF(bool big, bool big_endian) : big_(big), be_(big_endian) {}
    struct Entrada {
        uint16_t tag, tipus;
        uint64_t compte;
        std::string valors; // bytes in the file's order; empty: the value field below
        uint64_t camp = 0;  // the value field as it stands, when `valors` is empty
    };
    void Afegeix(uint16_t tag, uint16_t tipus, uint64_t compte, const std::string &valors)
    {
        entrades_.push_back({tag, tipus, compte, valors, 0});
    }
    void AfegeixCamp(uint16_t tag, uint16_t tipus, uint64_t compte, uint64_t camp)
    {
        entrades_.push_back({tag, tipus, compte, std::string(), camp});
    }
    std::string N(uint64_t v, int bytes) const
    {
        std::string s;
        for (int i = 0; i < bytes; i++) {
            int k = be_ ? bytes - 1 - i : i;
            s += char((v >> (8 * k)) & 0xFF);
        }
        return s;
    }
    std::string D(double d) const
    {
        uint64_t v;
        memcpy(&v, &d, 8);
        return N(v, 8);
    }
    // The file; `compte_entrades` replaces the number of entries when given.
    std::string Fitxer(uint64_t compte_entrades = UINT64_MAX, uint64_t seguent = 0) const
    {
        std::string f = be_ ? "MM" : "II";
        const int camp = big_ ? 8 : 4, entrada = big_ ? 20 : 12;
        if (big_) f += N(43, 2) + N(8, 2) + N(0, 2) + N(16, 8);
        else f += N(42, 2) + N(8, 4);
        uint64_t n = entrades_.size();
        const uint64_t dades = f.size() + (big_ ? 8 : 2) + n * entrada + camp;
        f += N(compte_entrades == UINT64_MAX ? n : compte_entrades, big_ ? 8 : 2);
        std::string extra;
        for (const Entrada &e : entrades_) {
            f += N(e.tag, 2) + N(e.tipus, 2) + N(e.compte, big_ ? 8 : 4);
            if (e.valors.empty()) f += N(e.camp, camp);
            else if ((int)e.valors.size() <= camp) f += e.valors + std::string(camp - e.valors.size(), '\0');
            else {
                f += N(dades + extra.size(), camp);
                extra += e.valors;
                if (extra.size() % 2) extra += '\0';
            }
        }
        f += N(seguent, camp);
        return f + extra;
    }

  private:
    bool big_, be_;
    std::vector<Entrada> entrades_;
};

} // namespace tvtest_tiff
