// The "IMG 1.0" row index at the end of a file, laid out here by Python's struct from the documented byte
// layout (a peer writer), looked up by CercaIndexFilesIMG; a JPEG band file written in strips (a JPEG with
// the index after it) gives its raster REL version 5.0, read back like any REL4 and by configparser.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>


#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "jpeg/indeximg.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "rel/L_REL_qx.h"
#include "metadata/mdraster.h"
#include "rel/nomrel.h"
#include "jpeg_prova.h"
#include "relfix.h"
#include "ajuts_bandes_index_rel.h"

namespace bandes_index_prova {
namespace {

// Appends index blocks and the trailer to a file, or writes a file of the named case, after the layout:
// block = "IMG 1.0\0", kind, element size, rows, rows per group, next block, grouped marker (i32 each,
// little-endian), then the offsets; trailer = 16 zero bytes, "IMG 1.0\0", first block, high word.
const char kIndexPython[] = R"(import struct, sys
mode, path = sys.argv[1], sys.argv[2]
def block(kind, elem, rows, group, nxt, offs, magic=b'IMG 1.0\0'):
    b = magic + struct.pack('<iiiiii', kind, elem, rows, group, nxt, 2 if group > 1 else 0)
    fmt = {1: '<B', 2: '<H', 8: '<Q'}.get(elem, '<I')
    for o in offs:
        b += struct.pack(fmt, o)[:elem]
    return b
def trailer(first, high=0, zeros=bytes(16), version=b'IMG 1.0\0'):
    return zeros + version + struct.pack('<ii', first, high)
data = {'exemple': bytes(130), 'group': bytes(500), 'chain': bytes(64), 'version': bytes(130), 'zeros': bytes(130),
        'high': bytes(130), 'elem3': bytes(130), 'loop': bytes(64), 'short': bytes(20)}
if mode == 'strips':
    d = open(path, 'rb').read()
    out = d + block(2, 2, 5, 5, 0, [0]) + trailer(len(d))  # one strip holding the picture's 5 rows
elif mode == 'short':
    out = data[mode]
else:
    d = data[mode]
    n = len(d)
    if mode == 'exemple':
        out = d + block(2, 1, 0, 0, 0, [0, 40, 90]) + trailer(n)
    elif mode == 'group':
        out = d + block(2, 2, 100, 16, 0, [k * 60 for k in range(7)]) + trailer(n)
    elif mode == 'chain':
        out = d + block(7, 0, 0, 0, n + 32, []) + block(2, 4, 0, 0, 0, [0, 10, 20]) + trailer(n)
    elif mode == 'version':
        out = d + block(2, 1, 0, 0, 0, [0, 40, 90]) + trailer(n, version=b'IMG 2.0\0')
    elif mode == 'zeros':
        out = d + block(2, 1, 0, 0, 0, [0, 40, 90]) + trailer(n, zeros=b'\1' + bytes(15))
    elif mode == 'high':
        out = d + block(2, 1, 0, 0, 0, [0, 40, 90]) + trailer(n, high=1)
    elif mode == 'elem3':
        out = d + block(2, 3, 0, 0, 0, [0, 40, 90]) + trailer(n)
    elif mode == 'loop':
        out = d + block(7, 0, 0, 0, n, []) + trailer(n)
open(path, 'wb').write(out)
)";

void IndexPython(const relfix::Carpeta &c, const std::string &mode, const std::string &fitxer)
{
    std::string script = c.Linux() + "/index.py";
    tvtest::WriteFile(script, kIndexPython);
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " + mode + " " +
                                 tvtest::QuoteForCommand(fitxer)),
              0)
        << "python3";
}

TEST_F(IndexBandes, TheRowIndexIsFoundAsLaidOut)
{
    relfix::Carpeta c("index_img");
    struct Cas {
        const char *mode;
        uint32_t files;  // expected rows, 0 to read them from the block
        int element;     // 0: no usable index
        long posicio;    // where the stream stands: the first offset
        int32_t n_files, files_grup;
        const char *missatge;
    } casos[] = {
        // Three ungrouped rows at 0, 40 and 90 in 130 bytes: block at 130, trailer at 165, 197 bytes.
        {"exemple", 3, 1, 162, -1, -1, ""},
        {"exemple", 0, 1, 162, 0, 0, ""},
        {"group", 0, 2, 532, 100, 16, ""},
        // A block of another kind first: skipped through its next-block field.
        {"chain", 0, 4, 128, 0, 0, ""},
        {"version", 0, 0, 0, -1, -1, ""},
        {"zeros", 0, 0, 0, -1, -1, ""},
        {"elem3", 0, 0, 0, -1, -1, ""},
        {"loop", 0, 0, 0, -1, -1, ""},
        {"short", 0, 0, 0, -1, -1, ""},
        {"high", 0, 0, 0, -1, -1, "The file size is greater than 2 Gbyte. This is not currently supported."},
        // Three rows expected need a block offset of at least 6 and 67 bytes after it: 200 rows do not fit.
        {"exemple", 200, 0, 0, -1, -1, ""},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(std::string(k.mode) + " " + std::to_string(k.files));
        tvtest::ResetUser();
        std::string f = c.Linux() + "/" + k.mode + ".img";
        ASSERT_NO_FATAL_FAILURE(IndexPython(c, k.mode, f));
        FILE *s = fopen(f.c_str(), "rb");
        ASSERT_TRUE(s);
        int32_t n = -1, g = -1;
        EXPECT_EQ(CercaIndexFilesIMG(0, s, nullptr, k.files, &n, &g), k.element);
        if (k.element) {
            EXPECT_EQ(ftell(s), k.posicio);
        }
        if (k.element && !k.files) {
            EXPECT_EQ(n, k.n_files);
            EXPECT_EQ(g, k.files_grup);
        }
        fclose(s);
        EXPECT_EQ(tvtest::User().boxes.empty() ? std::string() : tvtest::User().boxes[0].text, k.missatge);
    }
}

// A JPEG band file written in strips carries the index after its stream: its layer's REL is version 5.0.
// A plain JPEG, and a JPEG whose trailer is not an accepted one, keep 4.3. The 5.0 REL reads back with
// the band's size from the image.
TEST_F(IndexBandes, AJpegBandWithTheRowIndexGivesVersion5)
{
    relfix::Carpeta c("index_jpeg");
    struct Cas {
        const char *nom;
        const char *mode; // how the index is added, "" for none
        const char *vers, *subvers;
    } casos[] = {{"plana", "", "4", "3"}, {"tires", "strips", "5", "0"}, {"altra", "version", "4", "3"}};
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        tvtest::ResetUser();
        std::string jpg = c.Linux() + "/" + k.nom + ".jpg";
        tvtest::FesJPEGProva(jpg, 6, 5, 1);
        if (std::string(k.mode) == "version") {
            // An image whose trailer names another major version: no index.
            std::string d = tvtest::ReadFile(jpg);
            tvtest::WriteFile(jpg, d + std::string(16, '\0') + std::string("IMG 2.0\0", 8) + std::string("\x10\0\0\0\0\0\0\0", 8));
        } else if (*k.mode) {
            ASSERT_NO_FATAL_FAILURE(IndexPython(c, k.mode, jpg));
        }
        std::string foto = c.Cami(std::string(k.nom) + ".jpg"), rel = c.Cami(std::string(k.nom) + "J.rel");
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, foto.c_str(), 6, 5, 1, 11, nullptr);
        ASSERT_TRUE(md);
        ASSERT_EQ(EscriuMetadades(foto.c_str(), md, 0), 0) << tvtest::DarreraCaixa();
        AlliberaMetadades(md);
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        OblidaFitxerINI(rel.c_str());
        std::string versio = tvtest::CommandOutput(
            "/usr/bin/python3 -c \"import configparser, sys\nc = configparser.ConfigParser(strict=False)\n"
            "c.optionxform = str\nc.read(sys.argv[1], encoding='latin-1')\nprint(c['VERSIO']['Vers'], c['VERSIO']['SubVers'])\" " +
            tvtest::QuoteForCommand(c.Linux() + "/" + k.nom + "J.rel"));
        EXPECT_EQ(versio, std::string(k.vers) + " " + k.subvers + "\n") << "python3 configparser";
        md = nullptr;
        EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << tvtest::DarreraCaixa();
        ASSERT_TRUE(md);
        ASSERT_EQ(md->taula.TipusBD, BD_BANDES);
        const BD_GENERICA *g = (const BD_GENERICA *)md->taula.descriptor;
        ASSERT_EQ(g->nBandes, 1u);
        EXPECT_EQ(g->banda[0].columnes, 6);
        EXPECT_EQ(g->banda[0].files, 5);
        AlliberaMetadades(md);
        OblidaFitxerINI(rel.c_str());
    }
}

} // namespace
} // namespace bandes_index_prova
