// Hand-made polygon layers for the ring tests: an arc file (optionally with Z), an empty node file, a polygon
// file and the polygon REL naming its arc source, written byte by byte from the record layouts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testenv.h"
#include "vector/LibTop.h"
#include "geometry/elements_vector_bytes.h"
#include "bytes_le.h"

namespace anellstest {

// Turns a short description of arcs and polygons into the bytes of a layer and writes them to
// disk. EscriuCapa takes arcs as vertices with optional heights and polygons as lists of flagged
// arc numbers, starts its three binary files with Capcalera and appends doubles through F64. The
// offsets stored in the records are absolute file positions computed from fixed record sizes, so a
// change in what a record appends must be matched in those sums. The doubles of headers and
// records stay at zero.
struct ArcFix {
    std::vector<PUNT_2D> v;
    std::vector<double> z; // one per vertex, or empty: no Z
};

struct PolFix {
    std::vector<std::pair<uint8_t, uint32_t>> llista; // flags, arc
    uint32_t n_polig;
};

inline void F64(std::string &s, double d)
{
    uint8_t b[8];
    libtop::PosaF64(b, d);
    s.append((const char *)b, 8);
}

inline std::string Capcalera(const char *tipus, uint8_t flags, uint32_t n)
{
    // Comes to 48 bytes with a three-letter type: 3 + 4 of version, 1 of flags, 32 of zero doubles
    // and two 32-bit numbers. The offset sums in EscriuCapa count on it.
    std::string s = std::string(tipus) + " 1.1";
    s += (char)flags;
    for (int i = 0; i < 4; i++) F64(s, 0);
    tvtest::AppendLE32(s, n);
    tvtest::AppendLE32(s, 0);
    return s;
}

// base.arc (with a Z section when amb_z), base.nod, base.pol (flag byte flags_pol) and baseP.rel.
inline void EscriuCapa(const std::string &base, const std::vector<ArcFix> &arcs, const std::vector<PolFix> &pols,
                       bool amb_z, uint8_t flags_pol = 0x03)
{
    const uint32_t a = (uint32_t)arcs.size(), p = (uint32_t)pols.size();
    std::string arc = Capcalera("ARC", (uint8_t)(0x03 | (amb_z ? VEC_3D : 0)), a), vertexs;
    // Vertices follow the header and one 56-byte record per arc: with 2 arcs they start at 160,
    // and if the first arc has 3 vertices the second one's start at 208.
    uint32_t offset = 48 + 56 * a;
    for (const ArcFix &f : arcs) {
        for (int i = 0; i < 4; i++) F64(arc, 0);
        tvtest::AppendLE32(arc, (uint32_t)f.v.size());
        tvtest::AppendLE32(arc, offset + (uint32_t)vertexs.size());
        tvtest::AppendLE32(arc, 0);
        tvtest::AppendLE32(arc, 0);
        F64(arc, 0);
        for (const PUNT_2D &q : f.v) {
            F64(vertexs, q.x);
            F64(vertexs, q.y);
        }
    }
    arc += vertexs;
    if (amb_z) {
        // The heights come after a 32-byte section header and one 24-byte record per arc.
        uint32_t inici = (uint32_t)arc.size(), valors = inici + 32 + 24 * a;
        std::string registres, zs;
        for (const ArcFix &f : arcs) {
            if (f.z.empty()) {
                F64(registres, 0);
                F64(registres, 0);
                tvtest::AppendLE32(registres, 0);
                // An arc without heights still gets its record, with count 0 and this offset, so
                // that records stay in step with arc numbers.
                tvtest::AppendLE32(registres, 0xFFFFFFFF);
                continue;
            }
            F64(registres, 0);
            F64(registres, 0);
            tvtest::AppendLE32(registres, 1);
            tvtest::AppendLE32(registres, valors + (uint32_t)zs.size());
            for (double d : f.z) F64(zs, d);
        }
        arc += std::string(16, '\0');
        F64(arc, 0);
        F64(arc, 0);
        arc += registres + zs;
    }
    tvtest::WriteFile(base + ".arc", arc);
    tvtest::WriteFile(base + ".nod", Capcalera("NOD", 0x03, 0));

    std::string pol = Capcalera("POL", flags_pol, p), llistes;
    for (uint32_t k = 0; k < a; k++) {
        tvtest::AppendLE32(pol, 0xFFFFFFFF);
        tvtest::AppendLE32(pol, 0xFFFFFFFF);
    }
    // The lists start after the header, 8 bytes per arc and 64 per polygon.
    uint32_t inici_llistes = 48 + 8 * a + 64 * p;
    for (const PolFix &f : pols) {
        for (int i = 0; i < 4; i++) F64(pol, 0);
        tvtest::AppendLE32(pol, (uint32_t)f.llista.size());
        tvtest::AppendLE32(pol, 0xFFFFFFFF);
        tvtest::AppendLE32(pol, f.n_polig);
        tvtest::AppendLE32(pol, inici_llistes + (uint32_t)llistes.size());
        F64(pol, 0);
        F64(pol, 0);
        for (auto [flags, n] : f.llista) {
            llistes += (char)flags;
            tvtest::AppendLE32(llistes, n);
        }
        // Pads each list to a multiple of 8: 3 entries of 5 bytes take 15 and get 1 zero. The
        // outer remainder avoids adding 8 to a list that already fits.
        llistes.append((8 - llistes.size() % 8) % 8, '\0');
    }
    tvtest::WriteFile(base + ".pol", pol + llistes);
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole base is kept.
    std::string nom = base.substr(base.find_last_of('/') + 1);
    tvtest::WriteFile(base + "P.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=" + nom + ".arc\n");
}

} // namespace anellstest
