// Helpers of the compression tests: sample data of several kinds, zlib as the peer that reads and writes
// raw deflate streams, hand-made streams, and temporary streams.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/stb.h"
#include "qxz/crc32.h"
#include "qxz/qxz.h"
#include "testenv.h"

namespace tvdeflate {

using Bytes = std::vector<uint8_t>;

inline Bytes Aleatori(size_t n, uint32_t llavor)
{
    std::mt19937 g(llavor);
    Bytes b(n);
    for (auto &x : b) x = uint8_t(g());
    return b;
}

// Words drawn with a skewed distribution, spaces, punctuation and line ends: compresses like prose.
inline Bytes Text(size_t n, uint32_t llavor)
{
    static const char *paraules[] = {"el",    "la",     "de",     "que",   "mapa",   "capa",  "fitxer",
                                     "punt",  "arc",    "node",   "poligon", "raster", "banda", "metadades",
                                     "sistema", "referencia", "projeccio", "coordenades", "escala", "x", "y"};
    std::mt19937 g(llavor);
    std::geometric_distribution<int> tria(0.25);
    Bytes b;
    b.reserve(n + 16);
    int columna = 0;
    while (b.size() < n) {
        int i = tria(g) % int(sizeof paraules / sizeof *paraules);
        for (const char *p = paraules[i]; *p; p++) b.push_back(uint8_t(*p));
        columna += 8;
        if (g() % 13 == 0) b.push_back(',');
        if (columna > 70) {
            b.push_back('\r');
            b.push_back('\n');
            columna = 0;
        } else {
            b.push_back(' ');
        }
    }
    b.resize(n);
    return b;
}

// Records of small integers and slowly changing coordinates, like a binary data file.
inline Bytes Binari(size_t n, uint32_t llavor)
{
    std::mt19937 g(llavor);
    Bytes b;
    b.reserve(n + 32);
    double x = 400000, y = 4600000;
    uint32_t id = 0;
    while (b.size() < n) {
        x += double(int(g() % 200) - 100) / 10;
        y += double(int(g() % 200) - 100) / 10;
        id++;
        auto posa = [&](const void *p, size_t k) {
            const uint8_t *q = static_cast<const uint8_t *>(p);
            b.insert(b.end(), q, q + k);
        };
        posa(&id, 4);
        posa(&x, 8);
        posa(&y, 8);
        uint16_t classe = uint16_t(g() % 7);
        posa(&classe, 2);
    }
    b.resize(n);
    return b;
}

inline Bytes Repetitiu(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t("abcabcabdXYZ"[(i / 3) % 12] + (i / 5000) % 3);
    return b;
}

// A classified raster, one byte a cell in rows of 512: a class for each 40-cell square, borders moved by a
// cell at random and a lone cell of another class here and there, so that runs of one byte of every length
// start and end at every alignment.
inline Bytes Cobertes(size_t n, uint32_t llavor)
{
    std::mt19937 g(llavor);
    const size_t amplada = 512;
    std::vector<uint8_t> classes(64 * (n / amplada / 40 + 2));
    for (auto &c : classes) c = uint8_t(1 + g() % 9);
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        const size_t x = i % amplada + g() % 3, y = i / amplada + g() % 3;
        b[i] = g() % 300 == 0 ? uint8_t(1 + g() % 9) : classes[(y / 40) * 64 + (x / 40) % 64];
    }
    return b;
}

// Text, binary records, random bytes and runs, one after another.
// Pixels of a 16-bit raster (little-endian) with sensor noise in the low bits over a slope: short matches
// at every turn, most of them of three or four bytes, the lazy matcher's busiest case.
inline Bytes Soroll16(size_t n, uint32_t llavor)
{
    std::mt19937 g(llavor);
    Bytes b;
    b.reserve(n + 2);
    for (uint32_t i = 0; b.size() < n; i++) {
        const uint32_t v = 3000 + (i % 512) / 3 + (i / 512) / 5 + g() % 7;
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    b.resize(n);
    return b;
}

inline Bytes Barreja(size_t n, uint32_t llavor)
{
    Bytes b;
    uint32_t k = 0;
    while (b.size() < n) {
        Bytes tros;
        switch (k % 4) {
        case 0: tros = Text(90000, llavor + k); break;
        case 1: tros = Binari(70000, llavor + k); break;
        case 2: tros = Aleatori(40000, llavor + k); break;
        default: tros = Bytes(30000 + k, uint8_t(k)); break;
        }
        b.insert(b.end(), tros.begin(), tros.end());
        k++;
    }
    b.resize(n);
    return b;
}

struct Mostra {
    const char *nom;
    Bytes dades;
};

// The samples every round trip runs over.
inline const std::vector<Mostra> &Mostres()
{
    static const std::vector<Mostra> mostres = [] {
        std::vector<Mostra> m;
        m.push_back({"buida", {}});
        m.push_back({"un_byte", {'a'}});
        m.push_back({"curta", Bytes{'Q', 'X', 'Z', ' ', '1', '.', '0', 'Q', 'X', 'Z', ' ', '1', '.', '0'}});
        m.push_back({"text", Text(200000, 1)});
        m.push_back({"binari", Binari(150000, 2)});
        m.push_back({"aleatoria", Aleatori(100000, 3)});
        m.push_back({"repetitiva", Repetitiu(120000)});
        m.push_back({"iguals", Bytes(100000, 'z')});
        m.push_back({"cobertes", Cobertes(300000, 5)});
        m.push_back({"soroll16", Soroll16(120000, 6)});
        m.push_back({"gran", Barreja(1500000, 4)});
        return m;
    }();
    return mostres;
}

inline uint32_t CRCZlib(const Bytes &b) { return uint32_t(crc32(0, b.data(), uInt(b.size()))); }
// The CRC-32 that the running decompression or compression has accumulated so far.
inline uint32_t CRCEnCurs() { return ActualitzaCRC32("", 0); }

// zlib's raw deflate (windowBits -15) at a level and strategy; `cada` > 0 forces a full flush every so many
// bytes, which adds empty stored blocks between the others.
inline Bytes DeflateZlib(const Bytes &dades, int nivell, int estrategia = Z_DEFAULT_STRATEGY, size_t cada = 0)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, nivell, Z_DEFLATED, -15, 8, estrategia), Z_OK);
    Bytes sortida(deflateBound(&z, uLong(dades.size())) + 64 + (cada ? 16 * (dades.size() / cada + 1) : 0));
    z.next_out = sortida.data();
    z.avail_out = uInt(sortida.size());
    size_t pos = 0;
    for (;;) {
        size_t tros = cada ? std::min(cada, dades.size() - pos) : dades.size() - pos;
        z.next_in = const_cast<Bytes::value_type *>(dades.data()) + pos;
        z.avail_in = uInt(tros);
        pos += tros;
        bool final = pos == dades.size();
        int r = deflate(&z, final ? Z_FINISH : Z_FULL_FLUSH);
        if (final) {
            EXPECT_EQ(r, Z_STREAM_END);
            break;
        }
        EXPECT_EQ(r, Z_OK);
    }
    sortida.resize(z.total_out);
    deflateEnd(&z);
    return sortida;
}

// zlib's raw inflate; false when zlib refuses the stream or it does not end.
inline bool InflateZlib(const Bytes &comprimit, size_t mida_maxima, Bytes *sortida, size_t *consumits = nullptr)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    sortida->assign(mida_maxima + 1, 0);
    z.next_in = const_cast<Bytes::value_type *>(comprimit.data());
    z.avail_in = uInt(comprimit.size());
    z.next_out = sortida->data();
    z.avail_out = uInt(sortida->size());
    int r = inflate(&z, Z_FINISH);
    sortida->resize(z.total_out);
    if (consumits) *consumits = z.total_in;
    inflateEnd(&z);
    return r == Z_STREAM_END && sortida->size() <= mida_maxima;
}

// The type of a stream's first block (0 stored, 1 fixed codes, 2 dynamic codes), -1 for no stream.
inline int TipusPrimerBloc(const Bytes &comprimit) { return comprimit.empty() ? -1 : (comprimit[0] >> 1) & 3; }

// Writes a deflate stream bit by bit, least-significant bit first, for hand-made streams.
struct EscriptorBits {
    Bytes bytes;
    unsigned n = 0;
    void Posa(uint64_t valor, unsigned bits)
    {
        for (unsigned i = 0; i < bits; i++, n++) {
            if (n % 8 == 0) bytes.push_back(0);
            if ((valor >> i) & 1) bytes.back() |= uint8_t(1u << (n % 8));
        }
    }
    // A Huffman code, most-significant bit first.
    void PosaCodi(unsigned codi, unsigned bits)
    {
        for (unsigned i = bits; i-- > 0;) Posa((codi >> i) & 1, 1);
    }
    // Codes of the fixed literal/length code.
    void PosaLiteralFix(unsigned s)
    {
        if (s < 144) PosaCodi(0x30 + s, 8);
        else if (s < 256) PosaCodi(0x190 + s - 144, 9);
        else if (s < 280) PosaCodi(s - 256, 7);
        else PosaCodi(0xC0 + s - 280, 8);
    }
};

// A FILE over a temporary file holding the given bytes, positioned at its start.
inline FILE *FluxAmb(const Bytes &b)
{
    FILE *f = std::tmpfile();
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::rewind(f);
    return f;
}

inline Bytes LlegeixTot(FILE *f)
{
    Bytes b;
    std::rewind(f);
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    return b;
}

// Opens the real message tables of res/ once (English), so that boxes show the real texts.
inline bool ObreTaules() { return tvtest::OpenMessageTables(); }

inline std::string Missatge(uint16_t id) { return stb(0, id, IDIOMA_DESCONEGUT); }

// Every call of the progress callback, in order.
struct CridaProgres {
    bool amb_text;
    std::string text;
    int32_t fet, total;
    PROGRES_DESCOMPRESSIO *progres;
};

inline std::vector<CridaProgres> &Crides()
{
    static std::vector<CridaProgres> crides;
    return crides;
}

inline void AnotaProgres(const char *text, int32_t fet, int32_t total, PROGRES_DESCOMPRESSIO *progres)
{
    Crides().push_back({text != nullptr, text ? text : "", fet, total, progres});
}

inline std::vector<std::string> TextsCaixes()
{
    std::vector<std::string> t;
    for (const auto &b : tvtest::User().boxes) t.push_back(b.text);
    return t;
}

} // namespace tvdeflate
