// Helpers of the raster row tests: the boxes shown, files of bytes, and the Python reader of rows and row
// indexes (tests/fixtures/img_rows.py).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "testenv.h"

namespace imgtest {

inline void Prepara()
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
}

inline std::vector<std::string> Caixes()
{
    std::vector<std::string> v;
    for (auto &b : tvtest::User().boxes) v.push_back(b.text);
    return v;
}

inline std::string Caixa()
{
    return tvtest::User().boxes.empty() ? std::string() : tvtest::User().boxes.back().text;
}

inline std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b) s.push_back((char)c);
    return s;
}

inline std::string Llegeix(FILE *f)
{
    std::string s;
    fflush(f);
    long p = ftell(f);
    fseek(f, 0, SEEK_SET);
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    fseek(f, p, SEEK_SET);
    return s;
}

// The lines that the Python reader prints for a file.
inline std::vector<std::string> LiniesLector(const std::vector<std::string> &arguments)
{
    std::string ordre = "/usr/bin/python3 '" + tvtest::Fixture("img_rows.py") + "'";
    for (auto &a : arguments) ordre += " '" + a + "'";
    return tvtest::CommandOutputLines(ordre + " 2>&1");
}

inline bool HiHaPython()
{
    return tvtest::CommandOutput("/usr/bin/python3 -c 'import struct; print(1)' 2>/dev/null") == "1\n";
}

// Whether Python's Pillow reads pictures here: the peer that the picture outputs are compared with. Asked once
// a process; a missing Pillow is a failure that says so.
inline bool HiHaPillow()
{
    static const bool hi_ha = tvtest::CommandOutput("/usr/bin/python3 -c 'import PIL; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "Pillow (python3-pil) is missing: the pictures cannot be compared";
    return hi_ha;
}

// Whether libjpeg-turbo's programs cjpeg and djpeg (libjpeg-turbo-progs) run here: the JPEG peers.
inline bool HiHaJpegTurbo()
{
    static const bool hi_ha =
        tvtest::CommandOutput("{ cjpeg -version </dev/null; command -v djpeg; } >/dev/null 2>&1 && echo 1") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "cjpeg or djpeg (libjpeg-turbo-progs) is missing: nothing to compare with";
    return hi_ha;
}

// Whether GDAL's programs (gdal-bin) run here: the peers that the raster outputs are compared with. Asked once a
// process for each set of programs; a missing one is a failure that names the set.
inline bool HiHaGdal(std::initializer_list<const char *> programes)
{
    static std::map<std::string, bool> conegut;
    std::string llista;
    size_t i = 0;
    for (const char *p : programes) {
        if (i > 0) llista += i + 1 == programes.size() ? " and " : ", ";
        llista += p;
        i++;
    }
    auto trobat = conegut.find(llista);
    if (trobat != conegut.end()) return trobat->second;
    bool hi_ha = true;
    for (const char *p : programes)
        hi_ha = hi_ha && tvtest::CommandOutput(std::string(p) + " --version 2>/dev/null").rfind("GDAL", 0) == 0;
    conegut[llista] = hi_ha;
    if (!hi_ha)
        ADD_FAILURE() << llista << " (gdal-bin) " << (programes.size() == 1 ? "is" : "are")
                      << " missing: nothing to compare with";
    return hi_ha;
}

} // namespace imgtest
