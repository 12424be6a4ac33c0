/*
 * Checks dated package entries from small pieces up to a whole installation: adding an hour,
 * comparing dates, matching folder prefixes, the version check against the installer, and
 * unpacking user data into its folders. The last two tests share process-wide state, so the order
 * of calls counts: message tables are opened first, RecordaDataInstalador runs before the check or
 * installation that relies on it, and OblidaDataInstalador closes the test. ResetUser comes just
 * before each step whose message boxes are counted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "compat/paths.h"
#include "general/LecQXPar.h"
#include "qxz/instqxz.h"

#include "ajuts_paquet.h"
#include "testenv.h"

namespace {

// Dates are decimal yyyymmdd numbers, and segons_2 counts units of two seconds, so 29 stands for
// 58 seconds. The fields not set here stay zero. Hour, minute and seconds are narrowed to uint8_t,
// so a larger argument would wrap silently.
ENTRADA_QXZ Entrada(int32_t data, int hora, int minut, int segons_2)
{
    ENTRADA_QXZ e{};
    e.data = data;
    e.hora = uint8_t(hora);
    e.minut = uint8_t(minut);
    e.segons_2 = uint8_t(segons_2);
    return e;
}

} // namespace

TEST(InstQXZ, OneHourMoreRollsOverTheCalendar)
{
    // The rows cover month ends of different lengths, the year end and the leap-year rule: 2000
    // divides by 400 and has a 29 February, while 1900 does not, so 19000228 at 23:00 becomes
    // 19000301. The last row stays within its day.
    struct Case {
        int32_t data;
        int hora, minut;
        int32_t data_despres;
        int hora_despres;
    } cases[] = {
        {20230331, 23, 40, 20230401, 0}, {20230228, 23, 0, 20230301, 0}, {20240228, 23, 0, 20240229, 0},
        {20000228, 23, 0, 20000229, 0},  {19000228, 23, 0, 19000301, 0}, {20230128, 23, 0, 20230129, 0},
        {20231231, 23, 59, 20240101, 0}, {20230430, 23, 0, 20230501, 0}, {20230615, 10, 5, 20230615, 11},
    };
    for (const Case &c : cases) {
        ENTRADA_QXZ e = Entrada(c.data, c.hora, c.minut, 7);
        SumaUnaHoraEntradaQXZ(&e);
        EXPECT_EQ(e.data, c.data_despres) << c.data;
        EXPECT_EQ(e.hora, c.hora_despres) << c.data;
        EXPECT_EQ(e.minut, c.minut);
        EXPECT_EQ(e.segons_2, 7);
    }
}

TEST(InstQXZ, ComparisonsWithAndWithoutTheOneHourMargin)
{
    ENTRADA_QXZ base = Entrada(20230615, 10, 30, 10);
    // The margin forgives a difference of exactly one hour, not anything up to an hour: 11:30:10
    // equals 10:30:10, but 11:00:10 and 11:30:11 still count as later. The results are the sign of
    // base compared with altra.
    struct Case {
        ENTRADA_QXZ altra;
        int sense_marge, amb_marge;
    } cases[] = {
        {Entrada(20230615, 10, 30, 10), 0, 0},  {Entrada(20230615, 11, 30, 10), -1, 0},
        {Entrada(20230615, 9, 30, 10), 1, 0},   {Entrada(20230615, 11, 0, 10), -1, -1},
        {Entrada(20230615, 10, 30, 11), -1, -1}, {Entrada(20230614, 10, 30, 10), 1, 1},
        {Entrada(20230615, 11, 30, 11), -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ComparaDataEntradesQXZ(&base, &c.altra), c.sense_marge);
        EXPECT_EQ(ComparaDataEntradesAmbMargeQXZ(&base, &c.altra), c.amb_marge);
        // Swapping the arguments must flip the sign, so the margin has to work in both directions.
        EXPECT_EQ(ComparaDataEntradesAmbMargeQXZ(&c.altra, &base), -c.amb_marge);
    }
    // Across midnight.
    ENTRADA_QXZ a = Entrada(20231231, 23, 15, 0), b = Entrada(20240101, 0, 15, 0);
    // An hour after 23:15 on 31 December is 00:15 on 1 January, so the margin has to carry into
    // the date instead of comparing hours alone.
    EXPECT_EQ(ComparaDataEntradesAmbMargeQXZ(&a, &b), 0);
}

TEST(InstQXZ, FoldersArePrefixesFollowedByABackslash)
{
    // Case is ignored, but the character after the prefix must be a backslash. That rules out
    // PalettesOld, the bare folder name and a forward slash.
    struct Case {
        const char *cami, *carpeta;
        int dins;
    } cases[] = {
        {"Palettes\\x.pal", "Palettes", 1}, {"palettes\\sub\\x.pal", "PALETTES", 1}, {"PalettesOld\\x.pal", "Palettes", 0},
        {"Palettes", "Palettes", 0},        {"Palettes/x.pal", "Palettes", 0},       {"x.pal", "Palettes", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(EsDinsCarpeta(c.cami, c.carpeta), c.dins) << c.cami;
}

TEST(InstQXZ, TheManifestRefusesPackagesForNewerInstallers)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string folder = tvtest::NewFolder("instqxz");
    tvtest::WriteFile(folder + "/inst_qx10.exe", "x");
    std::string installer = compat::WindowsPath(folder + "/inst_qx10.exe");
    ASSERT_EQ(RecordaDataInstalador(installer.c_str()), 0);

    // The installer's own date, as a package entry would record it.
    ENTRADA_QXZ propia{};
    propia.cami_disc = installer.data();
    ASSERT_EQ(LlegeixDataIAtributsEntradaQXZ(&propia), 0);

    std::string manifest_path = compat::WindowsPath(folder + "/inst_qx3.000");
    ENTRADA_QXZ entrades[2]{};
    entrades[0].cami_disc = const_cast<char *>("C:\\Talvera\\a.txt");
    entrades[1] = propia;
    // The second entry keeps the installer's date and attributes but takes the manifest's name, so
    // the checks below start from equal dates.
    entrades[1].cami_disc = manifest_path.data();
    DIRECTORI_QXZ d{};
    d.entrades = entrades;
    // A count of 1 hides the manifest in slot 1, although the array already holds it.
    d.n_entrades = 1;
    EXPECT_EQ(ComprovaVersioInstalador(&d), 2); // no manifest

    d.n_entrades = 2;
    SumaUnaHoraEntradaQXZ(&entrades[1]); // one hour later: daylight saving, accepted
    tvtest::ResetUser();
    EXPECT_EQ(ComprovaVersioInstalador(&d), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());

    // Adding 10000 to a yyyymmdd number raises only the year: 20230615 becomes 20240615.
    entrades[1].data = propia.data + 10000; // a year later
    entrades[1].hora = 23;
    entrades[1].segons_2 = 29;
    EXPECT_EQ(ComprovaVersioInstalador(&d), 1);
    // This has to be an ASSERT, because the next line indexes boxes[0].
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    const std::string &text = tvtest::User().boxes[0].text;
    char esperat[32];
    // The date is split arithmetically: 20240615 gives 15, 6 and 2024, printed as 15/06/2024. The
    // 58 is the stored 29 doubled.
    snprintf(esperat, sizeof esperat, "%02d/%02d/%04d 23:%02d:58", entrades[1].data % 100, entrades[1].data / 100 % 100,
             entrades[1].data / 10000, entrades[1].minut);
    EXPECT_NE(text.find(esperat), std::string::npos) << text;
    EXPECT_NE(text.find(installer), std::string::npos);
    EXPECT_NE(text.find("\n\nYou can get it from the same place"), std::string::npos);

    // After installing, the manifest's file goes, even when read-only.
    tvtest::WriteFile(folder + "/INST_QX3.000", "m");
    std::filesystem::permissions(folder + "/INST_QX3.000", std::filesystem::perms::owner_read);
    // The entry spells the name in lower case while the file on disk is in upper case, so the
    // deletion must find it regardless of case.
    EXPECT_EQ(EsborraManifestQXZ(&d), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/INST_QX3.000"));
    OblidaDataInstalador();
}

namespace {

// The user's folders of the process's parameter record, for one test.
struct CarpetesUsuari {
    // These strings own the buffers that carpetes and the parameter record point into, so the
    // object must outlive every use of the record and must not be copied.
    std::string paletes, simbols, plantilles, col1, col2;
    char *carpetes[2];
    // Copied in the initialiser list, before the constructor body overwrites the global record.
    PARAMETRES_APLICACIO desat;

    explicit CarpetesUsuari(const std::string &base)
        : paletes(compat::WindowsPath(base + "/pal")), simbols("  "), plantilles(compat::WindowsPath(base + "/plant")),
          col1(compat::WindowsPath(base + "/col1")), col2(compat::WindowsPath(base + "/col2")),
          desat(ParametresAplicacio)
    {
        carpetes[0] = col1.data();
        carpetes[1] = col2.data();
        ParametresAplicacio.PalDir = paletes.data();
        ParametresAplicacio.SimbolDir = simbols.data();  // blank: not set
        ParametresAplicacio.PlantillaDir = plantilles.data();
        ParametresAplicacio.CarpetesDades = carpetes;
        ParametresAplicacio.NCarpetesDades = 2;
    }
    // The record is restored before the strings are destroyed, so it is not left pointing at freed
    // buffers.
    ~CarpetesUsuari() { ParametresAplicacio = desat; }
};

} // namespace

TEST(InstQXZ, UserDataPackagesGoIntoTheUsersFolders)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string base = tvtest::NewFolder("usuari");
    CarpetesUsuari carpetes(base);
    tvtest::WriteFile(base + "/inst/inst_qx10.exe", "x");
    // Members get the installer's own modification time, so the manifest is not newer than the
    // installer and the package is accepted.
    auto ara = std::filesystem::last_write_time(base + "/inst/inst_qx10.exe");
    ASSERT_EQ(RecordaDataInstalador(compat::WindowsPath(base + "/inst/inst_qx10.exe").c_str()), 0);

    struct Cas {
        std::string nom;
        std::string on;  // where it lands, under base; "" when nowhere
    } casos[] = {
        {"Palettes\\p.pal", "/pal/p.pal"},
        {"palettes\\sub\\q.pal", "/pal/sub/q.pal"},
        {"Symbols\\s.sim", ""},  // no symbols folder set
        {"Maps\\FavoriteCollections\\c.col", "/col2/c.col"},
        {"Template\\t.qxm", "/plant/t.qxm"},
        {"PalettesExtra\\x.txt", "/inst/PalettesExtra/x.txt"},
        {"doc.txt", "/inst/doc.txt"},
        {"INST_QX3.000", ""},
        {"..\\fora.txt", ""},                 // would leave the installer's folder
        {"Palettes\\..\\..\\fora2.txt", ""},  // would leave the palettes folder
    };
    std::vector<tvpaquet::Membre> membres;
    // Each member's content is its own name in angle brackets, so reading a file back proves which
    // member landed there.
    for (const Cas &c : casos) membres.push_back({c.nom, "<" + c.nom + ">", UBICACIO_QXZ_CAMI, ara});
    std::string paquet = compat::WindowsPath(tvpaquet::CreaPaquet(base + "/p", membres));

    tvtest::ResetUser();
    EXPECT_EQ(InstallaPaquetUsuariQXZ(paquet.c_str()), 0);
    for (const Cas &c : casos) {
        if (!c.on.empty()) {
            EXPECT_EQ(tvtest::ReadFile(base + c.on), "<" + c.nom + ">") << c.nom;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(base + "/inst/INST_QX3.000"));
    EXPECT_FALSE(std::filesystem::exists(base + "/fora.txt"));
    EXPECT_FALSE(std::filesystem::exists(base + "/fora2.txt"));
    // A blank symbols folder means the member is dropped, not placed under the installer's folder
    // as PalettesExtra is.
    EXPECT_FALSE(std::filesystem::exists(base + "/inst/Symbols"));
    std::string texts;
    for (const auto &b : tvtest::User().boxes) texts += b.text + "\n";
    // Four members land nowhere, yet just two messages are expected. The joined texts are printed
    // if the count differs.
    EXPECT_EQ(tvtest::User().boxes.size(), 2u) << texts;
    EXPECT_NE(texts.find("..\\fora.txt"), std::string::npos) << texts;

    // A package for a newer installer, or without a manifest, installs nothing.
    struct Refusat {
        // A manifest dated 24 hours after the installer gives 1 and one message; a package without
        // a manifest gives 9 and no message. In both cases nou.txt must not appear.
        std::vector<tvpaquet::Membre> membres;
        int resultat;
    } refusats[] = {
        {{{"INST_QX3.000", "m", UBICACIO_QXZ_CAMI, ara + std::chrono::hours(24)}, {"nou.txt", "n"}}, 1},
        {{{"nou.txt", "n"}}, 9},
    };
    int n = 0;
    for (const Refusat &r : refusats) {
        tvtest::ResetUser();
        std::string p = compat::WindowsPath(tvpaquet::CreaPaquet(base + "/r" + std::to_string(n++), r.membres));
        EXPECT_EQ(InstallaPaquetUsuariQXZ(p.c_str()), r.resultat);
        EXPECT_FALSE(std::filesystem::exists(base + "/inst/nou.txt"));
        EXPECT_EQ(tvtest::User().boxes.size(), r.resultat == 1 ? 1u : 0u);
    }
    // A package that does not exist: 1 without a message.
    tvtest::ResetUser();
    EXPECT_EQ(InstallaPaquetUsuariQXZ(compat::WindowsPath(base + "/no_hi_es.qxz").c_str()), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    OblidaDataInstalador();
}
