// The zip container: listing, extraction and writing compared with minizip itself on the same archives, the
// OPC part kinds and the root choice, and whole extractions of ".zip" and ".qxzx" packages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"

#include "ajuts_paquet.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

using tvpaquet::Dades;

using tvtest::W;

// Opens the message tables, since several tests look for the wording of a box, and clears the
// simulated user so that box counts start from zero. Tests that loop over cases call it again for
// each one.
void Prepara()
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
}

// The texts of the boxes shown so far, one after another, for explaining a failed check.
std::string TextsCaixesZip()
{
    std::string t;
    for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

// CRC-32 from zlib, started at zero, which is the value a zip directory stores for a member.
uint32_t Crc(const std::string &s) { return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(s.data()), uInt(s.size()))); }

// ---- Archives written and read by minizip itself ----

struct MembreZip {
    std::string nom; // bytes as stored
    std::string dades;
    int metode = Z_DEFLATED;
    // MS-DOS attribute bits: 0x10 marks a folder, 0x20 archive and 0x01 read-only.
    unsigned long atributs = 0; // external attributes
    // Sets bit 11 of the member's flags (0x800), which declares the name to be UTF-8; otherwise
    // the name's bytes carry no such statement.
    bool utf8 = false;
    // The order is seconds, minutes, hours, day, month, year, with the month counted from zero, so
    // 5 is June.
    tm_zip data = {20, 30, 10, 15, 5, 2021}; // 2021-06-15 10:30:20
};

// A folder member: stored, empty and with the folder attribute. The name given should end in '/',
// as zip folders do.
MembreZip Carpeta(const std::string &nom) { return {nom, "", 0, 0x10}; }

// Writes the archive with minizip alone, so the reader under test is held against an independent
// writer. An ASSERT here ends only this helper; the calling test goes on.
void EscriuZip(const std::string &cami, const std::vector<MembreZip> &membres)
{
    fs::create_directories(fs::path(cami).parent_path());
    zipFile z = zipOpen64(cami.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const MembreZip &m : membres) {
        zip_fileinfo zi = {};
        zi.tmz_date = m.data;
        zi.external_fa = m.atributs;
        // The negative window size asks for raw deflate without a zlib header, which is what a zip
        // holds. The flag argument is the one place where the UTF-8 bit enters.
        ASSERT_EQ(zipOpenNewFileInZip4_64(z, m.nom.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, m.metode,
                                          m.metode ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, 8,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, 0, m.utf8 ? 0x800 : 0, 0),
                  ZIP_OK);
        // An empty member gets its header and directory record without a write.
        if (!m.dades.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(z, m.dades.data(), unsigned(m.dades.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

struct MembreLlegit {
    std::string nom;
    std::string dades;
    unz_file_info64 info;
};

// Every member as minizip reads it, checking each CRC-32 on the way.
std::vector<MembreLlegit> LlegeixZip(const std::string &cami)
{
    std::vector<MembreLlegit> r;
    unzFile z = unzOpen64(cami.c_str());
    EXPECT_NE(z, nullptr) << cami;
    // EXPECT does not stop the function, so an archive that did not open returns here with an
    // empty list.
    if (!z) return r;
    for (int e = unzGoToFirstFile(z); e == UNZ_OK; e = unzGoToNextFile(z)) {
        MembreLlegit m;
        // Leaves room for the longest name in these tests, 1000 characters and a terminator.
        char nom[1024];
        EXPECT_EQ(unzGetCurrentFileInfo64(z, &m.info, nom, sizeof nom, nullptr, 0, nullptr, 0), UNZ_OK);
        m.nom = nom;
        EXPECT_EQ(unzOpenCurrentFile(z), UNZ_OK);
        char buf[4096];
        for (int n; (n = unzReadCurrentFile(z, buf, sizeof buf)) > 0;) m.dades.append(buf, size_t(n));
        // The CRC is checked at this call: once the whole member has been read, minizip returns an
        // error here if the sum differs.
        EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK) << m.nom;
        r.push_back(m);
    }
    unzClose(z);
    return r;
}

// Lists an archive without extracting it. carpeta is the folder that the disk paths are built on;
// arrel and compte may be null when the caller does not want them.
DIRECTORI_QXZ *Llista(const std::string &zip, const std::string &carpeta, int32_t *arrel = nullptr,
                      int32_t *compte = nullptr)
{
    void *z = ObreLecturaZipQXZ(W(zip).c_str());
    EXPECT_NE(z, nullptr);
    if (!z) return nullptr;
    DIRECTORI_QXZ *d = LlegeixDirectoriZip(z, W(zip).c_str(), W(carpeta).c_str(), arrel, compte);
    // The handle is closed here only after a successful listing. When null comes back it is not
    // touched again, and the test of damaged archives follows the same rule.
    if (d) unzClose(z);
    return d;
}

// A whole extraction through the public entry point, with no user window or progress functions.
// Without an overwrite function, files already there are replaced. It also reads the old
// container, so it serves both formats.
DIRECTORI_QXZ *ExtreuZip(const std::string &desti, const std::string &paquet, int flags = 0,
                      FUNCIO_SOBREESCRIU_QXZ sobreescriu = nullptr)
{
    return DescomprimeixFitxerQXZ(W(desti).c_str(), W(paquet).c_str(), 0, flags, nullptr, nullptr, nullptr,
                                  sobreescriu, 0, nullptr);
}

using tvpaquet::Text;

// A directory of files to pack: (path in the package, Linux path of the file on disk).
DIRECTORI_QXZ *Directori(const std::vector<std::pair<std::string, std::string>> &fitxers)
{
    // Zeroed memory leaves what is not set here at zero: sizes, CRC, root flag and working-file
    // flag. The caller releases the result with AlliberaDirectoriQXZ.
    auto *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 4;
    // One slot is spare, so even an empty list gets a real allocation.
    d->capacitat = uint32_t(fitxers.size()) + 1;
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(d->capacitat, sizeof(ENTRADA_QXZ)));
    for (const auto &[paquet, disc] : fitxers) {
        ENTRADA_QXZ &e = d->entrades[d->n_entrades++];
        e.cami_paquet = Text(paquet);
        e.cami_disc = Text(W(disc));
    }
    return d;
}

// ---- Listing ----

TEST(ZipQXZ, ListingMatchesWhatMinizipWrote)
{
    Prepara();
    std::string base = tvtest::NewFolder("llista");
    std::string a = Dades(70000, 1), b = Dades(900, 2);
    // Seven members, two of them folders: "sub/" has the folder attribute and "dir2/" only its
    // final slash. Both must be dropped, which leaves five entries.
    EscriuZip(base + "/p.zip", {Carpeta("sub/"),
                                {"a.txt", a},
                                {"sub/b.bin", b, 0, 0x21},
                                {"dir2/", "", 0, 0}, // a folder whose maker left the attribute out
                                {"C:/data/a.img", "img"},
                                {"//srv/share/x.txt", "unc"},
                                {"/arrel.txt", "r"}});
    std::string carpeta = base + "/desti";
    DIRECTORI_QXZ *d = Llista(base + "/p.zip", carpeta);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->versio_major, 4);
    EXPECT_EQ(d->versio_menor, 1);
    EXPECT_EQ(d->seccions, nullptr);
    ASSERT_EQ(d->n_entrades, 5u);
    // Five entries and one free slot; a map made during extraction can go into that slot.
    EXPECT_EQ(d->capacitat, 6u);

    std::vector<MembreLlegit> minizip = LlegeixZip(base + "/p.zip");
    std::vector<const MembreLlegit *> fitxers;
    // The same filter on minizip's side keeps both lists in step by index. sub/b.bin with 0x21
    // stays, as that value lacks the 0x10 bit.
    for (const auto &m : minizip)
        if (!(m.info.external_fa & 0x10) && m.nom.back() != '/') fitxers.push_back(&m);
    ASSERT_EQ(fitxers.size(), 5u);
    const std::string w = W(carpeta);
    // Absolute names are brought below the target: the drive "C:" becomes a folder "C$" and a
    // network path goes under "$", both with type 3. A single leading slash is just dropped and
    // the entry keeps type 5.
    struct {
        const char *disc;
        uint8_t tipus;
    } esperat[] = {{"\\a.txt", 5}, {"\\sub\\b.bin", 5}, {"\\C$\\data\\a.img", 3}, {"\\$\\srv\\share\\x.txt", 3},
                   {"\\arrel.txt", 5}};
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        const MembreLlegit &m = *fitxers[i];
        EXPECT_STREQ(e.cami_paquet, m.nom.c_str());
        EXPECT_EQ(std::string(e.cami_disc), w + esperat[i].disc);
        EXPECT_EQ(e.tipus_ubicacio, esperat[i].tipus) << i;
        EXPECT_EQ(e.crc32, uint32_t(m.info.crc));
        EXPECT_EQ(e.crc32, Crc(m.dades));
        EXPECT_EQ(e.mida, int32_t(m.dades.size()));
        EXPECT_EQ(e.mida_comprimida, int32_t(m.info.compressed_size));
        EXPECT_EQ(e.metode, m.info.compression_method == Z_DEFLATED ? 8 : 0);
        // Dates are held as one number, year * 10000 + month * 100 + day: 20210000 + 600 + 15.
        EXPECT_EQ(e.data, 20210615);
        EXPECT_EQ(e.hora, 10);
        EXPECT_EQ(e.minut, 30);
        // Seconds are held in steps of two, as in the zip itself, so 20 is kept as 10.
        EXPECT_EQ(e.segons_2, 10);
        EXPECT_EQ(e.arrel, 0);
        // Nothing has been extracted yet, so no entry counts as a file made by the extraction.
        EXPECT_EQ(e.fitxer_de_treball, 0);
        EXPECT_EQ(e.offset_dades, 0u);
    }
    EXPECT_EQ(d->entrades[1].atributs, 0x21);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixesZip();
    AlliberaDirectoriQXZ(d);
}

// Names on either side of the length the listing reads in one go come back whole, as minizip reads them.
TEST(ZipQXZ, LongNamesListedWhole)
{
    Prepara();
    std::string base = tvtest::NewFolder("llista_noms_llargs");
    // The lengths crowd around 256, where a fixed buffer with or without room for the terminator
    // would first cut a name.
    const size_t llargs[] = {1, 254, 255, 256, 257, 300, 1000};
    std::vector<std::string> noms;
    // Each name is a run of its own letter closed by "z", so a cut name loses its ending and a
    // mixed-up one shows in its first letter. Length 1 gives just "z".
    for (size_t n : llargs) noms.push_back(std::string(n - 1, char('a' + noms.size())) + "z");
    std::vector<MembreZip> membres;
    for (const std::string &n : noms) membres.push_back({n, "dades de " + n.substr(0, 1)});
    EscriuZip(base + "/p.zip", membres);
    DIRECTORI_QXZ *d = Llista(base + "/p.zip", base + "/desti");
    ASSERT_NE(d, nullptr) << TextsCaixesZip();
    std::vector<MembreLlegit> minizip = LlegeixZip(base + "/p.zip");
    ASSERT_EQ(minizip.size(), noms.size());
    ASSERT_EQ(d->n_entrades, uint32_t(noms.size()));
    for (size_t i = 0; i < noms.size(); i++) {
        EXPECT_EQ(minizip[i].nom, noms[i]) << llargs[i];
        EXPECT_STREQ(d->entrades[i].cami_paquet, noms[i].c_str()) << llargs[i];
        // The content repeats the name's first letter, so the CRC also proves that the entry
        // belongs to this name.
        EXPECT_EQ(d->entrades[i].crc32, Crc("dades de " + noms[i].substr(0, 1))) << llargs[i];
    }
    AlliberaDirectoriQXZ(d);
}

TEST(ZipQXZ, AllFolderArchiveHasNoEntries)
{
    Prepara();
    std::string base = tvtest::NewFolder("carpetes");
    EscriuZip(base + "/p.zip", {Carpeta("a/"), Carpeta("a/b/")});
    DIRECTORI_QXZ *d = Llista(base + "/p.zip", base);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->n_entrades, 0u);
    // The free slot is there even when nothing is listed.
    EXPECT_EQ(d->capacitat, 1u);
    AlliberaDirectoriQXZ(d);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixesZip();
    // Minizip takes an archive without members for a damaged one: a clear message, no directory.
    EscriuZip(base + "/buit.zip", {});
    EXPECT_EQ(ExtreuZip(base + "/d", base + "/buit.zip"), nullptr);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixesZip();
}

TEST(ZipQXZ, RootFromTheListing)
{
    // The returned index and the flag differ on purpose: a map sets both, while a single layer is
    // only flagged. For "x.dbf" and "img.tif" the index is -1, the count 1 and the flag on entry
    // 1. With two layers nothing is flagged.
    struct Cas {
        std::vector<std::string> noms;
        int32_t arrel;      // the listing's root index
        int32_t compte;     // shapefiles and TIFF files counted
        int32_t marcada;    // entry with the root flag, -1 none
    } casos[] = {
        {{"a.shp", "mapa.QXM", "b.shp", "c.shp"}, 1, 1, 1}, // counting stops at the map
        {{"x.dbf", "img.tif"}, -1, 1, 1},
        {{"a.shp", "b.shp", "a.dbf"}, -1, 2, -1},
        {{"a.geotiff", "b.TIFF"}, -1, 2, -1},
        {{"notes.txt"}, -1, 0, -1},
    };
    int n = 0;
    for (const Cas &c : casos) {
        Prepara();
        std::string base = tvtest::NewFolder("arrel" + std::to_string(n++));
        // The folder comes first but takes no entry, so the expected indexes count files only:
        // mapa.QXM is the third member and entry 1.
        std::vector<MembreZip> membres = {Carpeta("dir/")};
        for (const auto &nom : c.noms) membres.push_back({nom, "x"});
        EscriuZip(base + "/p.zip", membres);
        // Neither 77 is an expected result, so outputs left unwritten would show, also where 0 or
        // -1 is right.
        int32_t arrel = 77, compte = 77;
        DIRECTORI_QXZ *d = Llista(base + "/p.zip", base, &arrel, &compte);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(arrel, c.arrel) << n;
        EXPECT_EQ(compte, c.compte) << n;
        for (uint32_t i = 0; i < d->n_entrades; i++) EXPECT_EQ(d->entrades[i].arrel, int32_t(i) == c.marcada ? 1 : 0) << n;
        AlliberaDirectoriQXZ(d);
    }
}

TEST(ZipQXZ, DamagedArchivesAreReportedNotListed)
{
    Prepara();
    std::string base = tvtest::NewFolder("danyat");
    EscriuZip(base + "/p.zip", {{"a.txt", Dades(5000, 3)}, {"b.txt", "b"}});
    std::string bytes = tvtest::ReadFile(base + "/p.zip");
    // The central directory claims more members than it holds.
    size_t fi = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(fi, std::string::npos);
    std::string mes = bytes;
    // In the end record, offset 8 holds the member count of this disk and offset 10 the total.
    // Their low bytes go from 2 to 9, so the walk runs out of records after the second.
    mes[fi + 8] = mes[fi + 10] = 9;
    tvtest::WriteFile(base + "/mes.zip", mes);
    // The second central record cut off.
    std::string tallat = bytes;
    // Searching from the end finds the last central record, the one of b.txt.
    size_t segon = tallat.rfind(std::string("PK\x01\x02", 4));
    // Breaks the record's signature, so that stepping on from a.txt fails although a.txt itself
    // reads well.
    tallat[segon + 2] = 'X';
    tvtest::WriteFile(base + "/tallat.zip", tallat);
    for (const char *nom : {"/mes.zip", "/tallat.zip"}) {
        tvtest::ResetUser();
        void *z = ObreLecturaZipQXZ(W(base + nom).c_str());
        ASSERT_NE(z, nullptr) << nom; // minizip opens it: the damage lies past the first member
        EXPECT_EQ(LlegeixDirectoriZip(z, nom, nullptr, nullptr, nullptr), nullptr) << nom;
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << nom;
        EXPECT_NE(tvtest::User().boxes[0].text.find("File corrupted?\n(error "), std::string::npos) << TextsCaixesZip();
    }
    tvtest::ResetUser();
    // Starts with the signature of a local header but has no central directory, so this one
    // already fails on opening, with another message than the two above.
    tvtest::WriteFile(base + "/brossa.zip", "PK\x03\x04 not a zip at all");
    EXPECT_EQ(ExtreuZip(base + "/d", base + "/brossa.zip"), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Cannot open"), std::string::npos);
}

// Names in the OEM code page unless the archive flags them as UTF-8; both come back in Windows-1252.
TEST(ZipQXZ, NamesComeBackInTheInternalCodePage)
{
    Prepara();
    std::string base = tvtest::NewFolder("noms");
    // The byte 0x87 in the OEM page and C3 A7 in UTF-8 are the same letter, 0xE7 in Windows-1252.
    // The literals are split because a hex escape would otherwise take in the "a" that follows.
    EscriuZip(base + "/p.zip", {{"pla\x87" "a.txt", "oem"}, {"pla\xC3\xA7" "a2.txt", "utf8", Z_DEFLATED, 0, true}});
    DIRECTORI_QXZ *d = Llista(base + "/p.zip", base);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->n_entrades, 2u);
    EXPECT_STREQ(d->entrades[0].cami_paquet, "pla\xE7" "a.txt");
    EXPECT_STREQ(d->entrades[1].cami_paquet, "pla\xE7" "a2.txt");
    AlliberaDirectoriQXZ(d);
}

// ---- Writing ----

TEST(ZipQXZ, WrittenPackageReadsBackThroughMinizipAndOurs)
{
    Prepara();
    std::string base = tvtest::NewFolder("escriu");
    std::string a = Dades(200000, 4), c = Dades(10, 5);
    tvtest::WriteFile(base + "/f/a.dat", a);
    tvtest::WriteFile(base + "/f/c.dat", c);
    tvtest::WriteFile(base + "/f/buit.dat", "");
    // Forty days back, so a writer that stamped the current date on the member would be found out.
    auto temps = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
    fs::last_write_time(base + "/f/a.dat", temps);
    std::string paquet = base + "/p.qxzx";
    // The target already exists with other content and has to be replaced, not extended.
    tvtest::WriteFile(paquet, "an older package");
    DIRECTORI_QXZ *d = Directori({{"dades\\a.dat", base + "/f/a.dat"},
                                  {"p.qxzx", paquet}, // the package itself
                                  {"pla\xE7" "a\\c.dat", base + "/f/c.dat"},
                                  {"falta.dat", base + "/f/falta.dat"},
                                  {"buit.dat", base + "/f/buit.dat"}});
    ASSERT_EQ(EscriuPaquet(W(paquet).c_str(), d, 6, nullptr, nullptr), 0);
    // Of five entries three remain, moved together in place with their order kept: the package
    // itself and the missing file are taken out of the caller's directory.
    ASSERT_EQ(d->n_entrades, 3u);
    EXPECT_STREQ(d->entrades[0].cami_paquet, "dades\\a.dat");
    EXPECT_STREQ(d->entrades[1].cami_paquet, "pla\xE7" "a\\c.dat");
    EXPECT_STREQ(d->entrades[2].cami_paquet, "buit.dat");
    EXPECT_EQ(d->entrades[3].cami_paquet, nullptr); // the freed slots are cleared
    EXPECT_EQ(d->entrades[0].mida, int32_t(a.size()));
    // After writing, the directory holds the plain size in both size fields and no CRC. The real
    // values are seen only when the package is listed again, further down.
    EXPECT_EQ(d->entrades[0].mida_comprimida, int32_t(a.size()));
    EXPECT_EQ(d->entrades[0].crc32, 0u);
    // Kept apart because the directory is released before the date is compared with what minizip
    // and the listing give.
    const int32_t data = d->entrades[0].data;
    // One box, for falta.dat. Leaving the package out of itself is not reported.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixesZip();
    EXPECT_NE(tvtest::User().boxes[0].text.find("falta.dat file.\nIgnored."), std::string::npos) << TextsCaixesZip();
    AlliberaDirectoriQXZ(d);

    // As minizip sees it: "/" separators, the name in code page 850, deflated, dated like the file.
    std::vector<MembreLlegit> m = LlegeixZip(paquet);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].nom, "dades/a.dat");
    EXPECT_EQ(m[0].dades, a);
    EXPECT_EQ(m[0].info.compression_method, unsigned(Z_DEFLATED));
    // minizip counts months from zero, so June, stored as 5, gives (5 + 1) * 100 in the sum.
    EXPECT_EQ(int32_t(m[0].info.tmu_date.tm_year * 10000 + (m[0].info.tmu_date.tm_mon + 1) * 100 +
                      m[0].info.tmu_date.tm_mday),
              data);
    EXPECT_EQ(m[1].nom, "pla\x87" "a/c.dat");
    EXPECT_EQ(m[1].dades, c);
    EXPECT_EQ(m[2].dades, "");

    // As we list it.
    tvtest::ResetUser();
    d = Llista(paquet, base + "/x");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->n_entrades, 3u);
    // The name returns to Windows-1252, but the separator stays '/' as stored; it is not turned
    // back into the '\' that was given to the writer.
    EXPECT_STREQ(d->entrades[1].cami_paquet, "pla\xE7" "a/c.dat");
    EXPECT_EQ(d->entrades[0].crc32, Crc(a));
    EXPECT_EQ(d->entrades[0].data, data);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixesZip();
    AlliberaDirectoriQXZ(d);
}

TEST(ZipQXZ, OldContainerWrittenByTheSameCall)
{
    Prepara();
    std::string base = tvtest::NewFolder("antic");
    tvtest::WriteFile(base + "/f/a.dat", Dades(30000, 6));
    std::string paquet = base + "/p.qxz";
    // The same three kinds of entry as in the zip test: a good file, the package itself and a
    // missing file. One entry and one box must be left here too.
    DIRECTORI_QXZ *d = Directori({{"a.dat", base + "/f/a.dat"}, {"p.qxz", paquet}, {"b.dat", base + "/f/no.dat"}});
    d->versio_major = 1;
    ASSERT_EQ(EscriuPaquet(W(paquet).c_str(), d, 6, nullptr, nullptr), 0);
    EXPECT_EQ(d->n_entrades, 1u);
    AlliberaDirectoriQXZ(d);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixesZip();

    DIRECTORI_QXZ *llegit = ExtreuZip(base + "/desti", paquet);
    ASSERT_NE(llegit, nullptr);
    ASSERT_EQ(llegit->n_entrades, 1u);
    EXPECT_EQ(llegit->entrades[0].fitxer_de_treball, 1);
    // Dades gives the same bytes for the same size and seed, so the content can be made again for
    // the comparison.
    EXPECT_EQ(tvtest::ReadFile(base + "/desti/a.dat"), Dades(30000, 6));
    AlliberaDirectoriQXZ(llegit);
}

TEST(ZipQXZ, PackageThatCannotBeCreated)
{
    Prepara();
    std::string base = tvtest::NewFolder("nocrea");
    tvtest::WriteFile(base + "/a.dat", "a");
    DIRECTORI_QXZ *d = Directori({{"a.dat", base + "/a.dat"}});
    // The folders on the way do not exist and are not made for the package. The call returns 1,
    // and the directory still belongs to the caller.
    EXPECT_EQ(EscriuPaquet(W(base + "/no/hi/es/p.zip").c_str(), d, 6, nullptr, nullptr), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Cannot create"), std::string::npos);
    AlliberaDirectoriQXZ(d);
}

// ---- OPC parts and the root ----

TEST(ZipQXZ, PartKinds)
{
    // Case and kind of separator do not matter, but place does: [Content_Types].xml counts only at
    // the top, and a ".rels" file only inside a "_rels" folder.
    struct Cas {
        const char *cami;
        int tipus;
    } casos[] = {
        {"[Content_Types].xml", 1},     {"[content_types].XML", 1},     {"x/[Content_Types].xml", 0},
        {"_rels/.rels", 2},             {"_RELS\\.RELS", 2},            {"maps/_rels/x.qxm.rels", 3},
        {"maps\\_rels\\x.qxm.rels", 3}, {"maps/rels/x.qxm.rels", 0},    {"QXZPROPS/CORE.XML", 4},
        {"qxzProps\\core.xml", 4},      {"qxzProps/thumbnail.jpeg", 5}, {"qxzprops/THUMBNAIL.JPEG", 5},
        {"qxzProps/thumbnail.jpg", 0},  {"a.shp", 0},                   {".rels", 0},
        {"", 0},
    };
    for (const Cas &c : casos) EXPECT_EQ(TipusPartOPC(c.cami), c.tipus) << c.cami;
    EXPECT_EQ(TipusPartOPC(nullptr), 0);
}

// A relationships part that names arrel as the root. The core-properties relationship stands
// before it, so a reader has to choose by Type and not take the first Target. arrel goes in
// unescaped and must hold no XML special characters.
std::string Relacions(const std::string &arrel)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                       "<Relationships xmlns=\"" NS_RELACIONS_OPC "\">\r\n"
                       "    <Relationship Id=\"rId3\" "
                       "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                       "core-properties\" Target=\"qxzProps/core.xml\"/>\r\n"
                       "    <Relationship Id=\"rId1\" Type=\"" URI_RELACIO_ARREL_QXZ "\" Target=\"") +
           arrel + "\"/>\r\n</Relationships>\r\n";
}

TEST(ZipQXZ, RootFromThePackageRelationships)
{
    struct Cas {
        // Result 0 means that the named root was found among the entries, here "MAPS/M.QXM"
        // matching maps/m.qxm without regard to case. The failing cases return 1 and fall back to
        // entry 0.
        std::string xml;
        int resultat;
        int arrel; // entry with the root flag
    } casos[] = {
        {Relacions("MAPS/M.QXM"), 0, 2},
        {Relacions("maps/absent.qxm"), 1, 0},
        {"<Relationships><Relationship Type=\"" URI_RELACIO_ARREL_QXZ "\" Target=\"maps/m.qxm\"/></Relationships>", 1,
         0}, // outside the relationships namespace
        {"not xml at all", 1, 0},
        // An external entity is neither fetched nor expanded.
        {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
         "<Relationships xmlns=\"" NS_RELACIONS_OPC "\"><Relationship Type=\"" URI_RELACIO_ARREL_QXZ
         "\" Target=\"&x;\"/></Relationships>",
         1, 0},
    };
    int n = 0;
    for (const Cas &c : casos) {
        Prepara();
        std::string base = tvtest::NewFolder("rels" + std::to_string(n++));
        tvtest::WriteFile(base + "/rels.tmp", c.xml);
        // Only rels.tmp exists on disk. The root is matched by its path in the package, so the
        // other files are not needed.
        DIRECTORI_QXZ *d = Directori({{"[Content_Types].xml", base + "/ct"},
                                      {"_rels/.rels", base + "/rels.tmp"},
                                      {"maps/m.qxm", base + "/m.qxm"}});
        // Marks the relationships as a file made by the extraction, which is what allows
        // MarcaArrelOPC to delete it after reading.
        d->entrades[1].fitxer_de_treball = 1;
        EXPECT_EQ(MarcaArrelOPC(d), c.resultat) << n;
        for (uint32_t i = 0; i < d->n_entrades; i++) EXPECT_EQ(d->entrades[i].arrel, int(i) == c.arrel ? 1 : 0) << n;
        EXPECT_FALSE(fs::exists(base + "/rels.tmp")) << "a working file is removed once read";
        AlliberaDirectoriQXZ(d);
    }

    // Without relationships the first entry is the root; a file that is not a working file stays.
    Prepara();
    std::string base = tvtest::NewFolder("senserels");
    DIRECTORI_QXZ *d = Directori({{"a.shp", base + "/a.shp"}, {"b.shp", base + "/b.shp"}});
    EXPECT_EQ(MarcaArrelOPC(d), 1);
    EXPECT_EQ(d->entrades[0].arrel, 1);
    AlliberaDirectoriQXZ(d);
    tvtest::WriteFile(base + "/r.xml", Relacions("b.shp"));
    // The same part without the working-file flag: it is read and names b.shp, but it stays on
    // disk.
    d = Directori({{"a.shp", base + "/a.shp"}, {"_rels/.rels", base + "/r.xml"}, {"b.shp", base + "/b.shp"}});
    EXPECT_EQ(MarcaArrelOPC(d), 0);
    EXPECT_EQ(d->entrades[2].arrel, 1);
    EXPECT_TRUE(fs::exists(base + "/r.xml"));
    AlliberaDirectoriQXZ(d);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixesZip();
}

TEST(ZipQXZ, RootOfAnOpenArchive)
{
    Prepara();
    std::string base = tvtest::NewFolder("obert");
    std::string temporal = base + "/temp";
    fs::create_directories(temporal);
    // Sends working files to an empty folder of the test's own, so that anything left behind can
    // be seen.
    ASSERT_EQ(DefineixDirectoriTemporal(W(temporal).c_str()), 0);
    EscriuZip(base + "/p.qxzx", {Carpeta("dades/"), {"dades/a.shp", "a"}, {"_rels/.rels", Relacions("dades/a.shp")}});
    void *z = ObreLecturaZipQXZ(W(base + "/p.qxzx").c_str());
    ASSERT_NE(z, nullptr);
    DIRECTORI_QXZ *d = LlegeixDirectoriZip(z, "p.qxzx", W(base + "/desti").c_str(), nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    // The relationships are read through the open handle, so the archive may be closed only after
    // this call.
    EXPECT_EQ(MarcaArrelZipObert("p.qxzx", d, z), 0);
    unzClose(z);
    // The folder "dades/" takes no entry, so the layer is entry 0 and the relationships entry 1.
    EXPECT_EQ(d->entrades[0].arrel, 1);
    EXPECT_EQ(d->entrades[1].arrel, 0);
    EXPECT_TRUE(fs::is_empty(temporal)) << "the working copy of the relationships is removed";
    // Finding the root extracts nothing into the target: the disk paths in the entries are only
    // plans.
    EXPECT_FALSE(fs::exists(base + "/desti"));
    AlliberaDirectoriQXZ(d);
    AlliberaDirectoriTemporal();
}

// ---- Whole extractions ----

TEST(ZipQXZ, PlainZipOfSeveralLayersGetsAMap)
{
    Prepara();
    std::string base = tvtest::NewFolder("mapa");
    // Three layers among four files: two shapefiles, one in capitals, and a TIFF. With more than
    // one layer and no map there is no single root, so a map is made.
    EscriuZip(base + "/capes.zip", {{"rius.shp", "r"}, {"rius.dbf", "d"}, Carpeta("mdt/"), {"mdt/mdt.tif", "t"},
                                    {"camins.SHP", "c"}});
    tvtest::WriteFile(base + "/capes_tmp.qxm", "[VECTOR_3]\r\nFitxer=vell.shp\r\n"); // left by an earlier run
    std::string desti = base + "/desti";
    DIRECTORI_QXZ *d = ExtreuZip(desti, base + "/capes.zip");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixesZip();
    ASSERT_EQ(d->n_entrades, 5u);
    // The listing left room for five, four members and a free slot, and the map has taken that
    // slot.
    EXPECT_EQ(d->capacitat, 5u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(d->entrades[i].fitxer_de_treball, 1) << i;
        EXPECT_EQ(d->entrades[i].arrel, 0) << i;
    }
    EXPECT_EQ(tvtest::ReadFile(desti + "/mdt/mdt.tif"), "t");
    // The map is added as a last entry that was never in the archive. It is named after the
    // archive and written beside it, not in the target, so its package path is just its disk path.
    const ENTRADA_QXZ &m = d->entrades[4];
    std::string mapa = W(base + "/capes_tmp.qxm");
    EXPECT_EQ(std::string(m.cami_disc), mapa);
    EXPECT_EQ(std::string(m.cami_paquet), mapa);
    EXPECT_EQ(m.arrel, 1);
    EXPECT_EQ(m.tipus_ubicacio, UBICACIO_QXZ_INTACTE);
    EXPECT_EQ(m.metode, 0);
    EXPECT_EQ(m.fitxer_de_treball, 1);
    EXPECT_GT(m.data, 20200000);

    // Vectors and rasters are numbered apart, in archive order. The paths start at the map's own
    // folder, so the layers are reached through "desti".
    struct {
        const char *seccio, *fitxer;
    } esperat[] = {{"VECTOR_1", "desti\\rius.shp"}, {"VECTOR_2", "desti\\camins.SHP"}, {"RASTER_1", "desti\\mdt\\mdt.tif"}};
    for (const auto &s : esperat) {
        char valor[260];
        LlegeixCadenaINI(s.seccio, "Fitxer", "", valor, sizeof valor, mapa.c_str());
        EXPECT_STREQ(valor, s.fitxer) << s.seccio;
    }
    // The map is written afresh: nothing of the earlier file's sections is left.
    EXPECT_FALSE(HiHaSeccioINI("VECTOR_3", mapa.c_str()));
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa.c_str());

    // Removing the extraction removes the map too.
    EXPECT_EQ(EsborraFitxersDirectoriQXZ(d, W(base).c_str()), 0);
    // The map lies outside the target folder, so it goes only because it has an entry of its own
    // in the directory.
    EXPECT_FALSE(fs::exists(base + "/capes_tmp.qxm"));
    EXPECT_FALSE(fs::exists(desti));
    AlliberaDirectoriQXZ(d);
}

TEST(ZipQXZ, PlainZipWithOneLayerOrAMap)
{
    // A lone shapefile is the root even among its companion files, and a map in the archive is the
    // root before two loose layers. Neither case calls for a new map.
    struct Cas {
        std::vector<std::string> noms;
        int arrel;
    } casos[] = {{{"a.dbf", "a.shp", "a.shx"}, 1}, {{"a.shp", "b.shp", "vista.qxm"}, 2}};
    int n = 0;
    for (const Cas &c : casos) {
        Prepara();
        std::string base = tvtest::NewFolder("una" + std::to_string(n++));
        std::vector<MembreZip> membres;
        for (const auto &nom : c.noms) membres.push_back({nom, nom});
        EscriuZip(base + "/p.zip", membres);
        DIRECTORI_QXZ *d = ExtreuZip(base + "/desti", base + "/p.zip");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->n_entrades, c.noms.size()) << "no map is made";
        for (uint32_t i = 0; i < d->n_entrades; i++) EXPECT_EQ(d->entrades[i].arrel, int(i) == c.arrel ? 1 : 0);
        EXPECT_FALSE(fs::exists(base + "/p_tmp.qxm"));
        AlliberaDirectoriQXZ(d);
    }
}

// The members of a whole package with its structure parts. The folder takes no entry, so the tests
// count 0 content types, 1 relationships, 2 map, 3 the map's relationships, 4 layer, 5 core and 6
// thumbnail.
std::vector<MembreZip> PaquetOPC(const std::string &arrel)
{
    return {{"[Content_Types].xml", "<Types/>"},
            {"_rels/.rels", Relacions(arrel)},
            Carpeta("dades/"),
            {"dades/m.qxm", "[CAPA]\r\n"},
            {"dades/_rels/m.qxm.rels", "<Relationships/>"},
            {"dades/a.shp", "shp"},
            {"qxzProps/core.xml", "<core/>"},
            {"qxzProps/thumbnail.jpeg", "jpeg"}};
}

TEST(ZipQXZ, OpcPackageExtractsOnlyItsDataset)
{
    Prepara();
    std::string base = tvtest::NewFolder("qxzx");
    std::string temporal = base + "/temp";
    fs::create_directories(temporal);
    ASSERT_EQ(DefineixDirectoriTemporal(W(temporal).c_str()), 0);
    EscriuZip(base + "/p.qxzx", PaquetOPC("dades/m.qxm"));
    std::string desti = base + "/desti";
    DIRECTORI_QXZ *d = ExtreuZip(desti, base + "/p.qxzx");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixesZip();
    ASSERT_EQ(d->n_entrades, 7u);
    // Only the map and the layer are written to the target. The structure parts stay in the
    // listing but are not counted as extracted.
    const int extret[] = {0, 0, 1, 0, 1, 0, 0};
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        EXPECT_EQ(d->entrades[i].fitxer_de_treball, extret[i]) << d->entrades[i].cami_paquet;
        EXPECT_EQ(d->entrades[i].arrel, i == 2 ? 1 : 0) << d->entrades[i].cami_paquet;
    }
    EXPECT_EQ(tvtest::ReadFile(desti + "/dades/m.qxm"), "[CAPA]\r\n");
    EXPECT_EQ(tvtest::ReadFile(desti + "/dades/a.shp"), "shp");
    for (const char *no : {"/[Content_Types].xml", "/_rels", "/dades/_rels", "/qxzProps"})
        EXPECT_FALSE(fs::exists(desti + no)) << no;
    EXPECT_TRUE(fs::is_empty(temporal)) << "the relationships working file is removed";
    AlliberaDirectoriQXZ(d);

    // Every member asked for: the structure parts are ordinary files and stay.
    tvtest::ResetUser();
    std::string tots = base + "/tots";
    // With this flag even the relationships, which are read to find the root, have to be left in
    // place afterwards.
    d = ExtreuZip(tots, base + "/p.qxzx", EXTREU_QXZ_TOTS_ELS_MEMBRES);
    ASSERT_NE(d, nullptr);
    for (uint32_t i = 0; i < d->n_entrades; i++) EXPECT_EQ(d->entrades[i].fitxer_de_treball, 1) << i;
    EXPECT_EQ(d->entrades[2].arrel, 1);
    EXPECT_EQ(tvtest::ReadFile(tots + "/_rels/.rels"), Relacions("dades/m.qxm"));
    EXPECT_EQ(tvtest::ReadFile(tots + "/qxzProps/thumbnail.jpeg"), "jpeg");
    AlliberaDirectoriQXZ(d);

    // A root that is not a member: the first entry.
    tvtest::ResetUser();
    EscriuZip(base + "/q.qxzx", PaquetOPC("dades/absent.qxm"));
    d = ExtreuZip(base + "/q", base + "/q.qxzx");
    ASSERT_NE(d, nullptr);
    // The fallback goes by position alone: entry 0 is a structure part, which is not extracted,
    // and still gets the flag.
    EXPECT_EQ(d->entrades[0].arrel, 1);
    EXPECT_EQ(d->entrades[2].arrel, 0);
    EXPECT_TRUE(fs::is_empty(temporal));
    AlliberaDirectoriQXZ(d);
    AlliberaDirectoriTemporal();
}

TEST(ZipQXZ, MembersOutsideTheTargetOrOnDevicesAreRefused)
{
    Prepara();
    std::string base = tvtest::NewFolder("fora");
    // What counts is where the path ends and not whether it holds "..": "a/../dins.txt" comes back
    // inside and is accepted. Device names are refused with an extension, in lower case and inside
    // a folder.
    EscriuZip(base + "/p.zip", {{"../fora.txt", "1"},
                                {"a/../../fora2.txt", "2"},
                                {"..\\fora3.txt", "3"},
                                {"CON.txt", "4"},
                                {"dir/aux", "5"},
                                {"a/../dins.txt", "6"},
                                {"bo.txt", "7"}});
    // Two levels below the test folder, so that "../fora.txt" would land in base/desti, where the
    // test can look for it.
    std::string desti = base + "/desti/sub";
    DIRECTORI_QXZ *d = ExtreuZip(desti, base + "/p.zip");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->n_entrades, 7u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(d->entrades[i].fitxer_de_treball, 0) << i;
    EXPECT_EQ(d->entrades[5].fitxer_de_treball, 1);
    EXPECT_EQ(d->entrades[6].fitxer_de_treball, 1);
    EXPECT_EQ(tvtest::ReadFile(desti + "/dins.txt"), "6");
    EXPECT_EQ(tvtest::ReadFile(desti + "/bo.txt"), "7");
    for (const char *no : {"/desti/fora.txt", "/fora2.txt", "/desti/fora3.txt", "/desti/sub/CON.txt"})
        EXPECT_FALSE(fs::exists(base + no)) << no;
    const auto &caixes = tvtest::User().boxes;
    // One box for each refused member, in archive order, so the box numbers below are also the
    // member numbers. A refusal does not stop the extraction, as bo.txt shows.
    ASSERT_EQ(caixes.size(), 5u) << TextsCaixesZip();
    EXPECT_NE(caixes[0].text.find("../fora.txt of the package would be written outside"), std::string::npos);
    EXPECT_NE(caixes[2].text.find("..\\fora3.txt"), std::string::npos);
    EXPECT_NE(caixes[3].text.find("CON.txt of the package has a device name"), std::string::npos);
    EXPECT_NE(caixes[4].text.find("dir/aux"), std::string::npos);
    AlliberaDirectoriQXZ(d);
}

TEST(ZipQXZ, DamagedMemberIsReportedAndNotCounted)
{
    // The two methods fail in different places: a stored member is caught by the extraction's own
    // CRC comparison, a deflated one by minizip while it unpacks.
    struct Cas {
        int metode;
        const char *missatge;
    } casos[] = {{0, "Uncompressed file CRC invalid."}, {Z_DEFLATED, "minizip unz"}};
    int n = 0;
    for (const Cas &c : casos) {
        Prepara();
        std::string base = tvtest::NewFolder("crc" + std::to_string(n++));
        std::string dades = Dades(50000, 9);
        EscriuZip(base + "/p.zip", {{"bo1.txt", "1"}, {"malmes.txt", dades, c.metode}, {"bo2.txt", "2"}});
        std::string bytes = tvtest::ReadFile(base + "/p.zip");
        if (c.metode == 0) {
            // Stored bytes lie in the archive as they are, so the first 64 find the content; the
            // flipped byte at 30000 is well within its 50000.
            size_t at = bytes.find(dades.substr(0, 64));
            ASSERT_NE(at, std::string::npos);
            bytes[at + 30000] ^= 0x5A;
        } else {
            size_t at = bytes.find("malmes.txt");
            ASSERT_NE(at, std::string::npos);
            // The first match of the name is in the local header. 200 bytes further on is the
            // compressed data, where a run of 60 changed bytes spoils the stream and leaves the
            // headers whole.
            for (size_t i = at + 200; i < at + 260; i++) bytes[i] ^= 0x33;
        }
        tvtest::WriteFile(base + "/p.zip", bytes);
        std::string desti = base + "/desti";
        DIRECTORI_QXZ *d = ExtreuZip(desti, base + "/p.zip");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, 1);
        // The bad member is not marked as extracted, while the one after it is still written.
        EXPECT_EQ(d->entrades[1].fitxer_de_treball, 0);
        EXPECT_EQ(d->entrades[2].fitxer_de_treball, 1);
        EXPECT_EQ(tvtest::ReadFile(desti + "/bo2.txt"), "2");
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixesZip();
        EXPECT_NE(tvtest::User().boxes[0].text.find(c.missatge), std::string::npos) << TextsCaixesZip();
        AlliberaDirectoriQXZ(d);
    }
}

// An overwrite function that answers 0 for any file: keep what is there.
int NoSobreescriuZip(ENTRADA_QXZ *, void *) { return 0; }

TEST(ZipQXZ, RefusedOverwriteKeepsTheFileAndGoesOn)
{
    Prepara();
    std::string base = tvtest::NewFolder("sobreescriu");
    EscriuZip(base + "/p.zip", {{"x.txt", "nou"}, {"y.txt", "y"}});
    std::string desti = base + "/desti";
    tvtest::WriteFile(desti + "/x.txt", "vell");
    DIRECTORI_QXZ *d = ExtreuZip(desti, base + "/p.zip", 0, NoSobreescriuZip);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tvtest::ReadFile(desti + "/x.txt"), "vell");
    // The file kept is the user's own, so it must not be counted as made by the extraction.
    EXPECT_EQ(d->entrades[0].fitxer_de_treball, 0);
    EXPECT_EQ(tvtest::ReadFile(desti + "/y.txt"), "y");
    EXPECT_EQ(d->entrades[1].fitxer_de_treball, 1);
    // Without a callback the file is replaced, read-only or not, and gets the member's date.
    fs::permissions(desti + "/x.txt", fs::perms::owner_read);
    AlliberaDirectoriQXZ(d);
    d = ExtreuZip(desti, base + "/p.zip");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tvtest::ReadFile(desti + "/x.txt"), "nou");
    EXPECT_EQ(d->entrades[0].fitxer_de_treball, 1);
    struct stat st;
    ASSERT_EQ(::stat((desti + "/x.txt").c_str(), &st), 0);
    std::tm local{};
    // A zip holds local time without a zone, so the file's date is taken apart in local time
    // before comparing.
    localtime_r(&st.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 2021);
    EXPECT_EQ(local.tm_mday, 15);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixesZip();
    AlliberaDirectoriQXZ(d);
}

// Our writer and our reader agree on a round trip through a whole extraction.
TEST(ZipQXZ, WriteThenExtract)
{
    Prepara();
    std::string base = tvtest::NewFolder("anada");
    std::string a = Dades(150000, 11);
    tvtest::WriteFile(base + "/f/a.img", a);
    tvtest::WriteFile(base + "/f/b.rel", "[x]\r\n");
    // Backslash paths go in and the files come out in a folder "capa", so this covers the change
    // of separators in both directions.
    DIRECTORI_QXZ *d = Directori({{"capa\\a.img", base + "/f/a.img"}, {"capa\\b.rel", base + "/f/b.rel"}});
    ASSERT_EQ(EscriuPaquet(W(base + "/p.qxzx").c_str(), d, 6, nullptr, nullptr), 0);
    AlliberaDirectoriQXZ(d);
    d = ExtreuZip(base + "/desti", base + "/p.qxzx");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tvtest::ReadFile(base + "/desti/capa/a.img"), a);
    EXPECT_EQ(tvtest::ReadFile(base + "/desti/capa/b.rel"), "[x]\r\n");
    EXPECT_EQ(d->entrades[0].arrel, 1) << "no relationships: the first entry";
    struct stat font, extret;
    ASSERT_EQ(::stat((base + "/f/a.img").c_str(), &font), 0);
    ASSERT_EQ(::stat((base + "/desti/capa/a.img").c_str(), &extret), 0);
    // An odd second is rounded down: a source time ending in 7 comes back ending in 6.
    EXPECT_EQ(extret.st_mtime, font.st_mtime - font.st_mtime % 2) << "zip times count in two-second steps";
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixesZip();
    AlliberaDirectoriQXZ(d);
}

} // namespace
