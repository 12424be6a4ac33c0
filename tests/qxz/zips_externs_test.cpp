// Zips written by other software (tests/fixtures/externs/zip, remade by its fes.sh): Python's zipfile
// (stored and deflated members, a folder entry, a name flagged as UTF-8) and Info-ZIP's zip on Linux (a
// deflated and a stored member, folder entries, a UTF-8 name without the flag, as zip writes the names of
// a UTF-8 system). Listed and unpacked, they give back what the tools were given. (The listing leaves
// folder entries out, as it always has: an empty folder of the archive is not made.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "general/missatge.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"

#include "testenv.h"

namespace {

// What both tools were given: the tree of fonts/fes_zip.py and fes.sh.
std::string ValorsZipExtern()
{
    std::string s;
    char linia[64];
    for (int i = 0; i < 300; i++) {
        std::snprintf(linia, sizeof linia, "%05d;%s;%0.3f\n", i, std::string(5, "abcdefghij"[i % 10]).c_str(), i * 1.25);
        s += linia;
    }
    return s;
}

// The name of a file on disk as the test reads it: UTF-8 on Linux, the ANSI code page on Windows.
#ifdef _WIN32
const char *const kPlacaDisc = "docs/pla\xE7" "a.txt";
#else
const char *const kPlacaDisc = "docs/pla\xC3\xA7" "a.txt";
#endif

struct MembreZipExtern {
    const char *nom;   // in the internal code page
    const char *disc;  // the file's path under the target
    std::string dades;
    uint8_t metode;
};

struct ZipExtern {
    const char *fitxer;
    std::vector<MembreZipExtern> membres;
    std::vector<const char *> carpetes; // folders the archive also holds as entries of their own
};

std::string TextsCaixesZipExtern()
{
    std::string t;
    for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

} // namespace

TEST(ZipsExterns, ListedAndUnpackedAsTheToolsWereGiven)
{
    const std::string llegiu = "Primera l\xC3\xADnia\nSegona l\xC3\xADnia\n", placa = "pla\xC3\xA7" "a i cam\xC3\xAD\n";
    const ZipExtern zips[] = {
        {"python.zip",
         {{"llegiu.txt", "llegiu.txt", llegiu, 0},
          {"dades/valors.csv", "dades/valors.csv", ValorsZipExtern(), 8},
          {"docs/pla\xE7" "a.txt", kPlacaDisc, placa, 8}},
         {"dades"}},
        {"infozip.zip",
         {{"llegiu.txt", "llegiu.txt", llegiu, 8},
          {"dades/valors.csv", "dades/valors.csv", ValorsZipExtern(), 8},
          {"docs/pla\xE7" "a.txt", kPlacaDisc, placa, 0}},
         {"dades", "docs"}},
    };
    ASSERT_TRUE(tvtest::OpenMessageTables());
    for (const ZipExtern &z : zips) {
        tvtest::ResetUser();
        const std::string paquet = tvtest::Fixture(std::string("externs/zip/") + z.fitxer);
        const std::string desti = tvtest::NewFolder(std::string("extern_") + z.fitxer);
        // The listing: names, methods, sizes and the date the tools were given (2021-06-15 10:30:20).
        void *obert = ObreLecturaZipQXZ(tvtest::W(paquet).c_str());
        ASSERT_NE(obert, nullptr) << z.fitxer;
        DIRECTORI_QXZ *d = LlegeixDirectoriZip(obert, tvtest::W(paquet).c_str(), tvtest::W(desti).c_str(), nullptr, nullptr);
        ASSERT_NE(d, nullptr) << z.fitxer << ": " << TextsCaixesZipExtern();
        unzClose(obert);
        ASSERT_EQ(d->n_entrades, z.membres.size()) << z.fitxer;
        for (uint32_t i = 0; i < d->n_entrades; i++) {
            const ENTRADA_QXZ &e = d->entrades[i];
            const MembreZipExtern &m = z.membres[i];
            EXPECT_STREQ(e.cami_paquet, m.nom) << z.fitxer;
            EXPECT_EQ(e.metode, m.metode) << z.fitxer << " " << m.nom;
            EXPECT_EQ(e.mida, int32_t(m.dades.size())) << z.fitxer << " " << m.nom;
            EXPECT_EQ(e.data, 20210615) << z.fitxer << " " << m.nom;
            EXPECT_EQ(e.hora, 10);
            EXPECT_EQ(e.minut, 30);
            EXPECT_EQ(e.segons_2, 10);
        }
        AlliberaDirectoriQXZ(d);
        // The whole extraction.
        d = DescomprimeixFitxerQXZ(tvtest::W(desti).c_str(), tvtest::W(paquet).c_str(), 0, 0, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr);
        ASSERT_NE(d, nullptr) << z.fitxer << ": " << TextsCaixesZipExtern();
        EXPECT_EQ(d->n_entrades, z.membres.size()) << z.fitxer;
        AlliberaDirectoriQXZ(d);
        for (const MembreZipExtern &m : z.membres) {
            EXPECT_EQ(tvtest::ReadFile(desti + "/" + m.disc), m.dades) << z.fitxer << " " << m.disc;
        }
        for (const char *c : z.carpetes) EXPECT_TRUE(std::filesystem::is_directory(desti + "/" + c)) << z.fitxer << " " << c;
        EXPECT_TRUE(tvtest::User().boxes.empty()) << z.fitxer << ": " << TextsCaixesZipExtern();
        std::filesystem::remove_all(desti);
    }
}

// Zip programs on Unix write the system's names, UTF-8 today, without the UTF-8 flag; names of other systems
// without the flag stay in the OEM code page (code page 850: 0x87 is "\xE7").
TEST(ZipsExterns, UnflaggedNamesOfUnixArchivesAreReadAsUtf8WhenTheyAreUtf8)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    const int unix_ = 3 << 8, fat = 0;
    const struct {
        const char *nom;
        int sistema;
        const char *intern; // null: not read as UTF-8
    } casos[] = {
        {"pla\xC3\xA7" "a.txt", unix_, "pla\xE7" "a.txt"},
        {"preu \xE2\x82\xAC.txt", unix_, "preu \x80.txt"},
        {"pla\x87" "a.txt", unix_, "pla\xE7" "a.txt"},
        {"pla\xC3\xA7" "a.txt", fat, nullptr},
        {"mal\xC3(.txt", unix_, nullptr},
        {"llarg\xC0\xA7.txt", unix_, nullptr},
    };
    const std::string base = tvtest::NewFolder("noms_unix"), paquet = base + "/p.zip";
    zipFile z = zipOpen64(paquet.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto &c : casos) {
        zip_fileinfo zi = {};
        ASSERT_EQ(zipOpenNewFileInZip4_64(z, c.nom, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS, 8,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, c.sistema, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, "x", 1), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
    void *obert = ObreLecturaZipQXZ(tvtest::W(paquet).c_str());
    ASSERT_NE(obert, nullptr);
    DIRECTORI_QXZ *d = LlegeixDirectoriZip(obert, tvtest::W(paquet).c_str(), tvtest::W(base).c_str(), nullptr, nullptr);
    ASSERT_NE(d, nullptr) << TextsCaixesZipExtern();
    unzClose(obert);
    ASSERT_EQ(d->n_entrades, std::size(casos));
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        if (casos[i].intern) {
            EXPECT_STREQ(d->entrades[i].cami_paquet, casos[i].intern) << i;
        } else {
            EXPECT_EQ(std::string(d->entrades[i].cami_paquet).find('\xE7'), std::string::npos) << i;
        }
    }
    // The OEM reading of the FAT name's second byte (0xA7, "\xBA" in code page 850) shows it was not read as UTF-8.
    EXPECT_EQ(std::string(d->entrades[3].cami_paquet).find("\xBA" "a.txt"), 4u);
    AlliberaDirectoriQXZ(d);
    std::filesystem::remove_all(base);
}
