// Whole extractions of zip archives in the layouts other makers write (made by Python's zipfile and
// rewritten by it where no maker writes the layout on its own): ZIP64 records in every place they can stand,
// a stub before the archive, sizes after the data, members larger than one block, stored and deflated. Each
// is unpacked by us and by Info-ZIP's unzip, and the two trees must hold the same files, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "qxz/extreu.h"
#include "qxz/qxz.h"

#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// Makes the archives in the folder given: one per layout, each of the same members.
const char *const kFesArxius = R"PY(
import io, os, random, struct, sys, zipfile, zlib
carpeta = sys.argv[1]
random.seed(5)
paraules = [b'riu ', b'capa ', b'mapa ', b'12345 ', b'\r\n', b'escala ']
text = b''.join(random.choice(paraules) for _ in range(60000))
binari = bytes(random.getrandbits(8) for _ in range(200000))
membres = [('petit.txt', b'hola', zipfile.ZIP_DEFLATED), ('buit.txt', b'', zipfile.ZIP_STORED),
           ('dades/text.csv', text, zipfile.ZIP_DEFLATED), ('dades/binari.img', binari, zipfile.ZIP_STORED),
           ('dades/petit.img', binari[:900], zipfile.ZIP_STORED), ('docs/', b'', zipfile.ZIP_STORED)]

def arxiu(fp, zip64=False):
    with zipfile.ZipFile(fp, 'w') as z:
        for nom, dades, metode in membres:
            i = zipfile.ZipInfo(nom, (2021, 6, 15, 10, 30, 20))
            i.compress_type = metode
            if nom.endswith('/'):
                i.external_attr = 0x10
                z.writestr(i, b'')
            else:
                with z.open(i, 'w', force_zip64=zip64) as w:
                    w.write(dades)

def desa(nom, bytes_):
    with open(os.path.join(carpeta, nom), 'wb') as f:
        f.write(bytes_)

b = io.BytesIO(); arxiu(b); pla = b.getvalue()
desa('pla.zip', pla)
# A stub before the archive, its offsets left as they were (a self-extracting program's).
desa('stub.zip', b'#!/bin/sh\nexit 0\n' * 40 + pla)

# Sizes after the data: written to a stream that cannot seek.
class Corrent(io.RawIOBase):
    def __init__(self): self.b = bytearray()
    def writable(self): return True
    def write(self, d): self.b += d; return len(d)
c = Corrent(); arxiu(c); desa('corrent.zip', bytes(c.b))

# ZIP64 in the local headers (Python's force_zip64), then in every central record (sizes and offset all
# ones, the real values in the ZIP64 field) and in the end records (a ZIP64 end record and its locator).
b = io.BytesIO(); arxiu(b, True); z = bytearray(b.getvalue())
fi = z.rfind(b'PK\x05\x06')
n, mida_cd, inici_cd = struct.unpack('<HII', z[fi + 10:fi + 20])
cd, p, nou = z[inici_cd:inici_cd + mida_cd], 0, bytearray()
while p < len(cd):
    (sig, vf, vn, fl, met, t, d, crc, cm, mi, ln, le, lc, disc, ia, ea, off) = struct.unpack('<IHHHHHHIIIHHHHHII', cd[p:p + 46])
    nom = cd[p + 46:p + 46 + ln]; extra = cd[p + 46 + ln:p + 46 + ln + le]; com = cd[p + 46 + ln + le:p + 46 + ln + le + lc]
    # Python may have put a ZIP64 field of its own: the new one replaces it.
    q, resta = 0, bytearray()
    while q + 4 <= len(extra):
        ident, llarg = struct.unpack('<HH', extra[q:q + 4])
        if ident != 1: resta += extra[q:q + 4 + llarg]
        q += 4 + llarg
    z64 = struct.pack('<HHQQQ', 1, 24, mi, cm, off)
    nou += struct.pack('<IHHHHHHIIIHHHHHII', sig, vf, vn, fl, met, t, d, crc, 0xFFFFFFFF, 0xFFFFFFFF, ln,
                       len(z64) + len(resta), lc, disc, ia, ea, 0xFFFFFFFF) + nom + z64 + resta + com
    p += 46 + ln + le + lc
pos64 = inici_cd + len(nou)
registre = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, n, n, len(nou), inici_cd)
localitzador = struct.pack('<IIQI', 0x07064b50, 0, pos64, 1)
final = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
desa('zip64.zip', bytes(z[:inici_cd]) + bytes(nou) + registre + localitzador + final)
print('ok')
)PY";

// The regular files below a folder, by path relative to it, with their bytes.
std::map<std::string, std::string> Arbre(const std::string &carpeta)
{
    // Keys are relative to the folder, so trees unpacked under different roots can be compared key
    // by key. Folders leave no entry, which means an empty one such as docs/ is not compared.
    std::map<std::string, std::string> fitxers;
    std::error_code ec;
    // The error_code overloads make a missing folder an empty map instead of an exception. An
    // error midway ends the walk with the files found so far, and the callers' checks on the
    // number of files then show the shortfall.
    for (auto it = fs::recursive_directory_iterator(carpeta, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            fitxers[fs::relative(it->path(), carpeta).string()] = tvtest::ReadFile(it->path().string());
    return fitxers;
}

// Joins the recorded box texts one to a line, so that a failed assertion prints what the
// extraction told the user.
std::string Caixes()
{
    std::string t;
    for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

} // namespace

// Takes unzip's tree as the reference and asks three things of ours: no box shown, every entry
// flagged as written, and the same set of files with equal bytes.
TEST(ArxiuZip, EveryLayoutUnpacksAsUnzipUnpacksIt)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const std::string base = tvtest::NewFolder("arxius_zip");
    // The script prints ok as its last act, so that exact output means the four archives were
    // written. With 2>&1 a Python traceback lands in the compared string and shows up in the
    // failure message.
    const std::string fet = tvtest::CommandOutput("/usr/bin/python3 -c " + tvtest::QuoteForCommand(kFesArxius) + " " +
                                                  tvtest::QuoteForCommand(base) +
                                                  " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    ASSERT_EQ(fet, "ok\n");
    // Each archive gets its own pair of output folders, named after it, so files left by one
    // layout cannot stand in for files missing from the next.
    for (const char *nom : {"pla.zip", "stub.zip", "corrent.zip", "zip64.zip"}) {
        tvtest::ResetUser();
        const std::string paquet = base + "/" + nom, nostre = base + "/nostre_" + nom, seu = base + "/seu_" + nom;
        // -qq silences normal output, so whatever remains is a complaint, and -o keeps unzip from
        // stopping to ask about files that already exist. The semicolon drops unzip's exit status,
        // which is nonzero for a mere warning as well; the existence of the folder decides
        // instead.
        const std::string unzip = tvtest::CommandOutput("unzip -qq -o " + tvtest::QuoteForCommand(paquet) + " -d " +
                                                        tvtest::QuoteForCommand(seu) +
                                                        " 2>&1; test -d " + tvtest::QuoteForCommand(seu) +
                                                        " || echo 'unzip failed (is unzip installed?)'");
        // unzip warns of the stub's bytes, and unpacks all the same.
        if (std::string(nom) != "stub.zip") {
            EXPECT_EQ(unzip, "") << nom;
        }
        const auto esperat = Arbre(seu);
        // The script puts in six members, but docs/ is a folder and Arbre lists regular files,
        // which leaves five. Stopping here also keeps an empty reference tree from making the
        // comparison below pass without comparing anything.
        ASSERT_EQ(esperat.size(), 5u) << nom << ": " << unzip;
        DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(tvtest::W(nostre).c_str(), tvtest::W(paquet).c_str(), 0, 0, nullptr,
                                                  nullptr, nullptr, nullptr, 0, nullptr);
        ASSERT_NE(d, nullptr) << nom << ": " << Caixes();
        EXPECT_TRUE(tvtest::User().boxes.empty()) << nom << ": " << Caixes();
        // The folder member docs/ takes no entry in the returned directory: six members in the
        // archive, five entries here.
        EXPECT_EQ(d->n_entrades, 5u) << nom;
        for (uint32_t i = 0; i < d->n_entrades; i++) EXPECT_EQ(d->entrades[i].fitxer_de_treball, 1) << nom << " " << i;
        const auto nostres = Arbre(nostre);
        // The loop below looks up unzip's files in our tree, so a surplus file of ours would go
        // unnoticed there; equal sizes close that gap.
        EXPECT_EQ(nostres.size(), esperat.size()) << nom;
        for (const auto &[cami, dades] : esperat) {
            auto it = nostres.find(cami);
            ASSERT_NE(it, nostres.end()) << nom << ": " << cami;
            // Compared with == inside EXPECT_TRUE so that a mismatch prints the path and not both
            // contents, which run to 200000 bytes for binari.img.
            EXPECT_TRUE(it->second == dades) << nom << ": " << cami << " differs";
        }
        AlliberaDirectoriQXZ(d);
    }
}

// A local header that disagrees with its member's record (the method, the name's length or the CRC-32), or
// one that lies past the end of the file: that member is reported and not written, and the others are
// unpacked.
TEST(ArxiuZip, ALocalHeaderThatDisagreesLosesOnlyItsMember)
{
    // The box check at the end of the loop matches English words, so the message tables must be
    // open before the first extraction.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const std::string base = tvtest::NewFolder("capcaleres_zip");
    ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c " + tvtest::QuoteForCommand(kFesArxius) + " " +
                                    tvtest::QuoteForCommand(base) + " 2>&1 || echo 'python3 failed'"),
              "ok\n");
    const std::string pla = tvtest::ReadFile(base + "/pla.zip");
    // The second member's local header ("buit.txt"), and its record in the central directory.
    const size_t local = pla.find(std::string("PK\x03\x04", 4), 1);
    // Even if these four bytes turned up by chance inside the binary data, the name search below
    // would still land on the central record, because the local copy of the name stands before
    // that data.
    const size_t central = pla.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(local, std::string::npos);
    // A local header has 30 fixed bytes before the name. This confirms that the offset found
    // belongs to buit.txt before bytes are changed relative to it.
    ASSERT_EQ(pla.compare(local + 30, 8, "buit.txt"), 0);
    // A central record has 46 fixed bytes before its name, so stepping back from the name gives
    // the record's start.
    const size_t registre = pla.find("buit.txt", central) - 46;
    // Each case changes one byte at an absolute offset in the archive. buit.txt is stored and
    // empty, so its method goes from 0 to 8, its name length from 8 to 9 and its CRC-32 from 0 to
    // 1. Byte 45 of the record is the top byte of the little-endian local header offset: 0x7F
    // there makes it at least 0x7F000000, about 2.1 thousand million, far beyond this archive.
    struct Cas {
        const char *que;
        size_t on;     // byte changed
        char valor;
    } casos[] = {
        {"method", local + 8, 8},
        {"name length", local + 26, 9},
        {"CRC-32", local + 14, 1},
        {"offset past the end", registre + 45, 0x7F},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // Starts from the intact bytes every time, so a case carries its own change and none from
        // the cases before.
        std::string danyat = pla;
        danyat[c.on] = c.valor;
        const std::string paquet = base + "/danyat.zip", desti = base + "/desti";
        // The cases share one destination. Without this, petit.txt from the previous case would
        // satisfy the check below even if it were not unpacked now.
        fs::remove_all(desti);
        tvtest::WriteFile(paquet, danyat);
        DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(tvtest::W(desti).c_str(), tvtest::W(paquet).c_str(), 0, 0, nullptr,
                                                  nullptr, nullptr, nullptr, 0, nullptr);
        ASSERT_NE(d, nullptr) << c.que << ": " << Caixes();
        // The damaged member keeps its place in the directory, so index 1 is still buit.txt, in
        // archive order, and the indexes used below are within range.
        ASSERT_EQ(d->n_entrades, 5u) << c.que;
        EXPECT_EQ(d->entrades[1].fitxer_de_treball, 0) << c.que;
        EXPECT_FALSE(fs::exists(desti + "/buit.txt")) << c.que;
        for (uint32_t i : {0u, 2u, 3u, 4u}) EXPECT_EQ(d->entrades[i].fitxer_de_treball, 1) << c.que << " " << i;
        EXPECT_EQ(tvtest::ReadFile(desti + "/petit.txt"), "hola") << c.que;
        // One damaged member gives exactly one box. ASSERT is needed because the next check reads
        // boxes[0].
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.que << ": " << Caixes();
        EXPECT_NE(tvtest::User().boxes[0].text.find("danyat.zip. File corrupted?"), std::string::npos)
            << c.que << ": " << Caixes();
        AlliberaDirectoriQXZ(d);
    }
}

// A directory longer than the archive's tail (the end record's longest comment and a piece more) is read in
// pieces: every member is there, as Python's zipfile wrote it.
TEST(ArxiuZip, ADirectoryBeyondTheTailIsReadWhole)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    const std::string base = tvtest::NewFolder("directori_llarg");
    const std::string paquet = base + "/molts.zip", desti = base + "/desti";
    // The script reopens the finished archive and prints how many names zipfile reads back, so
    // 3000 confirms the archive before our reader sees it.
    ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c " +
                                    tvtest::QuoteForCommand("import sys, zipfile\n"
                                                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                            "    for i in range(3000):\n"
                                                            "        z.writestr('carpeta_de_membres/membre_%04d.txt' % i, str(i))\n"
                                                            "print(len(zipfile.ZipFile(sys.argv[1]).namelist()))") +
                                    " " + tvtest::QuoteForCommand(paquet) + " 2>&1 || echo 'python3 failed'"),
              "3000\n");
    // The tail is 65535 + 22 + 65536 = 131093 bytes. Names have 34 characters, so a central record
    // takes 46 + 34 = 80 bytes and the directory 240000, which starts well before the tail. The
    // sum compared here is 269093; the file, with its local headers and data, is about 443000
    // bytes.
    ASSERT_GT(fs::file_size(paquet), 3000u * 46 + 65535 + 22 + 65536) << "the directory must reach before the tail";
    DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(tvtest::W(desti).c_str(), tvtest::W(paquet).c_str(), 0, 0, nullptr,
                                              nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(d, nullptr) << Caixes();
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
    ASSERT_EQ(d->n_entrades, 3000u);
    const auto fitxers = Arbre(desti);
    ASSERT_EQ(fitxers.size(), 3000u);
    // The first two, one from the middle and the last: a piece lost or read twice would shift
    // names against contents. Each member holds its own number as text, so membre_1499.txt must
    // read 1499.
    for (int i : {0, 1, 1499, 2999}) {
        char nom[64];
        std::snprintf(nom, sizeof nom, "carpeta_de_membres/membre_%04d.txt", i);
        auto it = fitxers.find(nom);
        ASSERT_NE(it, fitxers.end()) << nom;
        EXPECT_EQ(it->second, std::to_string(i)) << nom;
    }
    AlliberaDirectoriQXZ(d);
}
