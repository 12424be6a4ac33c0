/*
 * Checks the extraction of qxz packages and zip files against a real disk: a test builds an
 * archive in a new folder, extracts it, and compares the resulting files, the fitxer_de_treball
 * mark of the directory entries and the message boxes recorded by tvtest::User(). A null directory
 * means the run failed as a whole, while a non-null one may still hold members that were refused,
 * skipped or damaged, with mark 0. Taules() and ResetUser() come before an extraction, because the
 * boxes and queued answers are shared state, as are ModeMut, the temporary folder, the profile
 * cache and the current folder. A returned directory is handed back through AlliberaDirectoriQXZ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <minizip/unzip.h>

#include <compat/paths.h>
#include <compat/target.h>

#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"
#include "ajuts_deflate.h"
#include "ajuts_paquet.h"
#include "testenv.h"
#include "ajuts_extreu.h"

namespace {

// The plain case on which the others build: a compressible text, a member in a subfolder, an empty
// one and one stored with a drive are all written, without a single message.
TEST(ExtreuQXZ, WritesAndChecksEveryMember)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("extreu_tot");
    std::vector<Membre> membres = {{"a.txt", Dades(40000, 1), 3},
                                   {"sub\\b.bin", Dades(3000, 2), 3},
                                   {"buit.txt", "", 3},
                                   {"C:\\dades\\c.txt", "c", 3}};
    std::string paquet = CreaPaquet(base, membres);
    std::string desti = base + "/desti";
    DIRECTORI_QXZ *d = Extreu(desti, paquet);
    ASSERT_NE(d, nullptr);
    // Expected places, in the order of membres. A backslash becomes a folder step, and the drive
    // of C:\dades\c.txt becomes a folder named C$, so even a full path ends below the target.
    const char *llocs[] = {"/a.txt", "/sub/b.bin", "/buit.txt", "/C$/dades/c.txt"};
    // One index serves membres, llocs and d->entrades, so the directory has to keep the members in
    // package order. For the empty member the mark of 1 is the telling check, since its content is
    // just an empty string.
    for (size_t i = 0; i < membres.size(); i++) {
        EXPECT_EQ(d->entrades[i].fitxer_de_treball, 1) << i;
        EXPECT_EQ(tvtest::ReadFile(desti + llocs[i]), membres[i].dades) << i;
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
}


// The callback decides about a file that already exists: a refusal keeps the old content, and a
// null callback counts as consent.
TEST(ExtreuQXZ, ExistingFilesFollowTheOverwriteAnswer)
{
    struct Cas {
        FUNCIO_SOBREESCRIU_QXZ funcio;
        bool substituit;
    } casos[] = {{NoSobreescriu, false}, {Sobreescriu, true}, {nullptr, true}};
    // Numbers the folders so that no case finds files left by the one before it.
    int n = 0;
    for (const Cas &c : casos) {
        Taules();
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("sobreescriu" + std::to_string(n++));
        std::string paquet = CreaPaquet(base, {{"x.txt", "nou", 3}});
        std::string desti = base + "/desti";
        // The old file must be in place before the extraction starts, or the callback would have
        // nothing to decide about.
        tvtest::WriteFile(desti + "/x.txt", "vell");
        DIRECTORI_QXZ *d = Extreu(desti, paquet, 0, c.funcio);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(tvtest::ReadFile(desti + "/x.txt"), c.substituit ? "nou" : "vell");
        // Skipping is not a failure: the directory is still returned, but the mark stays 0 because
        // the file on disk did not come from the package. Clean-up relies on this difference, as
        // RemovingWhatAnExtractionWrote shows.
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, c.substituit ? 1 : 0);
        AlliberaDirectoriQXZ(d);
    }
}

// The user decides about members that placement kinds 1 and 5 put outside the target; a silent run refuses.
TEST(ExtreuQXZ, OutsideTheTargetOnlyWithConsent)
{
    struct Cas {
        int resposta;  // 0: silent run
        bool escrit;
    } casos[] = {{IDYES, true}, {IDNO, false}, {0, false}};
    int n = 0;
    for (const Cas &c : casos) {
        Taules();
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("fora" + std::to_string(n++));
        // With the target base/desti/sub, the first name goes one step back and would land in
        // base/desti/fora.txt. The second stays inside and has to arrive whatever is decided about
        // the first.
        std::string paquet = CreaPaquet(base, {{"..\\fora.txt", "f", 1}, {"dins.txt", "d", 1}});
        // The target lies two levels below base, so the step back still ends in the test's own
        // folder.
        std::string desti = base + "/desti/sub";
        // Both settings must be made before the call, since the question comes up while Extreu
        // runs. Without an answer to give, the run is made silent instead.
        if (c.resposta) tvtest::User().QueueAnswer(c.resposta);
        else ModeMut = 1;
        DIRECTORI_QXZ *d = Extreu(desti, paquet);
        // Reset before the first ASSERT, which returns from the test on failure and would
        // otherwise leave the silent mode on for the tests that follow.
        ModeMut = 0;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::filesystem::exists(base + "/desti/fora.txt"), c.escrit);
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, c.escrit ? 1 : 0);
        EXPECT_EQ(tvtest::ReadFile(desti + "/dins.txt"), "d");
        EXPECT_EQ(d->entrades[1].fitxer_de_treball, 1);
        // A run that asks shows exactly one box, and it names the member concerned, so the user
        // knows what the answer applies to.
        if (c.resposta) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_NE(tvtest::User().boxes[0].text.find("fora.txt"), std::string::npos);
        }
        AlliberaDirectoriQXZ(d);
    }
}

// The installer never asks: whatever would land outside its folder is refused with a message per member,
// in every mode it uses, and the rest is extracted.
TEST(ExtreuQXZ, InstallerRefusesOutsideMembersWithoutAsking)
{
    for (int mode : {0, 1}) {
        Taules();
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("instal" + std::to_string(mode));
        // Two ways of leaving the target: a step back under kind 1, and a full path under kind 5
        // that points straight into base. The third member is sound and shows that refusals do not
        // stop the run.
        std::string paquet = CreaPaquet(base, {{"..\\fora.txt", "f", 1},
                                               {W(base + "/intacte.txt"), "i", 5},
                                               {"dins.txt", "d", 1}});
        std::string desti = base + "/desti/sub";
        // No answer is queued and no overwrite callback is given; the flag alone has to settle the
        // outside members.
        DIRECTORI_QXZ *d = Extreu(desti, paquet, mode, nullptr, EXTREU_QXZ_REFUSA_FORA);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(std::filesystem::exists(base + "/desti/fora.txt"));
        EXPECT_FALSE(std::filesystem::exists(base + "/intacte.txt"));
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, 0);
        EXPECT_EQ(d->entrades[1].fitxer_de_treball, 0);
        EXPECT_EQ(tvtest::ReadFile(desti + "/dins.txt"), "d");
        EXPECT_EQ(d->entrades[2].fitxer_de_treball, 1);
        std::string t = TextsCaixes();
        // Two outside members give two boxes, one each, rather than one question covering both.
        // The text is checked for the stored name and for the reason.
        EXPECT_EQ(tvtest::User().boxes.size(), 2u) << t;
        EXPECT_NE(t.find("..\\fora.txt"), std::string::npos) << t;
        EXPECT_NE(t.find("outside the destination folder"), std::string::npos) << t;
        AlliberaDirectoriQXZ(d);
    }
}

TEST(ExtreuQXZ, DevicesAndEscapingPathsAreRefused)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("refusats");
    // A device name with an extension, a device as the last step below a folder, and a path that
    // goes one step down and two back: a\..\..\escapa.txt would end in base/escapa.txt, beside the
    // target. The fourth member is sound.
    std::string paquet = CreaPaquet(base, {{"CON.txt", "1", 3},
                                           {"dir\\aux", "2", 3},
                                           {"a\\..\\..\\escapa.txt", "3", 3},
                                           {"bo.txt", "4", 3}});
    std::string desti = base + "/desti";
    DIRECTORI_QXZ *d = Extreu(desti, paquet);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(d->entrades[i].fitxer_de_treball, 0) << i;
    EXPECT_FALSE(std::filesystem::exists(base + "/escapa.txt"));
    EXPECT_EQ(tvtest::ReadFile(desti + "/bo.txt"), "4");
    EXPECT_EQ(d->entrades[3].fitxer_de_treball, 1);
    // One message for each of the three refused members and none for bo.txt.
    EXPECT_EQ(tvtest::User().boxes.size(), 3u) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
}

// Calls DescomprimeixEntradaQXZ directly and alters the entry in memory after the directory has
// been read. The package on disk stays sound, so a failure can come only from the changed field.
TEST(ExtreuQXZ, DamagedMembersAreNeverSuccess)
{
    struct Cas {
        // Applied with XOR: 0 leaves the stored CRC as it is, while 1 flips its lowest bit, which
        // is enough for a mismatch.
        uint32_t canvi_crc;
        uint8_t metode;
        // Part of the text the box must contain; null marks the sound case, and the expectations
        // below are chosen by it.
        const char *missatge;
    } casos[] = {{0, METODE_QXZ_DEFLATE, nullptr},
                 {1, METODE_QXZ_DEFLATE, "CRC"},
                 {0, 5, "compression method"}};
    int n = 0;
    for (const Cas &c : casos) {
        Taules();
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("malmes" + std::to_string(n++));
        std::string dades = Dades(20000, 7);
        std::string paquet = CreaPaquet(base, {{"m.txt", dades, 3}});
        // The file stays open past the reading of the directory, because the member's data is read
        // from it during the decompression.
        FILE *f = ObreFitxerQXZ(W(paquet).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
        ASSERT_NE(d, nullptr);
        ENTRADA_QXZ &e = d->entrades[0];
        e.crc32 ^= c.canvi_crc;
        e.metode = c.metode;
        std::string sortida = base + "/m.txt";
        // A member that fails must leave the user's file of that name as it was.
        tvtest::WriteFile(sortida, "de l'usuari");
        // cami_disc may be the same pointer as cami_paquet. Freeing it then would leave
        // cami_paquet dangling, so only a separate block is released. The new path comes from
        // strdup and is therefore a block that free accepts.
        if (e.cami_disc != e.cami_paquet) std::free(e.cami_disc);
        e.cami_disc = strdup(W(sortida).c_str());
        // The return value and the mark run in opposite directions: success is 0 with a mark of 1,
        // failure is 1 with a mark of 0.
        int r = DescomprimeixEntradaQXZ(&e, f, nullptr, nullptr, nullptr, nullptr);
        std::fclose(f);
        EXPECT_EQ(r, c.missatge ? 1 : 0);
        EXPECT_EQ(e.fitxer_de_treball, c.missatge ? 0 : 1);
        if (c.missatge) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_NE(tvtest::User().boxes[0].text.find(c.missatge), std::string::npos);
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        }
        EXPECT_EQ(tvtest::ReadFile(sortida), c.missatge ? std::string("de l'usuari") : dades);
        // The distance from the folder's iterator to a default-built one, which is the end, counts
        // the entries directly in base. Three are expected, m.txt among them, both after success
        // and after failure; a working file left behind would make four.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base), std::filesystem::directory_iterator()), 3)
            << "a working file was left behind";
        AlliberaDirectoriQXZ(d);
    }
}

TEST(ExtreuQXZ, ABrokenZipFailsWithOneMessage)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("zip");
    // Just the two letters with which zip records begin and nothing after them, so no directory
    // can be read from it.
    tvtest::WriteFile(base + "/p.zip", "PK");
    EXPECT_EQ(Extreu(base + "/desti", base + "/p.zip"), nullptr);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

TEST(ExtreuQXZ, DeviceNamesAndContainment)
{
    // A path is a device if one of its steps is, without regard to case and ignoring what follows
    // a dot, a colon or trailing spaces: x\con.txt, prn:x and NUL .x all count. COM and LPT take
    // one digit, so COM0 counts and com10 does not. The bytes B9, B2 and B3 are superscript one,
    // two and three in Windows-1252 and count as digits; B4 is another sign and does not.
    struct Dispositiu {
        const char *cami;
        int esperat;
    } dispositius[] = {{"CON", 1},         {"x\\con.txt", 1}, {"COM1.dat", 1}, {"lpt9", 1},  {"NUL .x", 1},
                       {"aux\\fitxer", 1}, {"COM0", 1},        {"CONSOLA", 0}, {"com10", 0}, {"a\\b.txt", 0},
                       {"LPT0", 1},         {"COM\xB9", 1},   {"lpt\xB3.txt", 1}, {"COM\xB2", 1}, {"CONIN$", 1},
                       {"x\\conout$.log", 1}, {"prn:x", 1}, {"a\\aux:stream", 1}, {"C:\\dades\\x", 0},
                       {"COM\xB4", 0},      {"CONIN", 0}};
    for (const auto &c : dispositius) EXPECT_EQ(EsNomDispositiuCami(c.cami), c.esperat) << c.cami;

    struct Dins {
        const char *cami, *carpeta;
        int esperat;
    } dins[] = {
        {"C:\\out\\a.txt", "C:\\out", 1},       {"c:\\out\\x\\..\\a", "C:\\out", 1},
        // Steps differing only in case may be another folder on the disk that holds them.
        {"c:\\OUT\\x\\..\\a", "C:\\out", 0},   {"ci\\Target\\..\\target\\x", "ci\\Target", 0},
        // A relative path is opened relative to the current folder, not to the target.
        {".\\\\\\x.txt", "C:\\out", 0},         {".\\C:\\x.txt", "C:\\out", 0},
        {"C:\\out\\.\\C:\\x.txt", "C:\\out", 0}, {"C:\\out\\D:x.txt", "C:\\out", 0},
        {"C:\\out\\.\\\\\\x.txt", "C:\\out", 1},
        {"C:\\out\\..\\a.txt", "C:\\out", 0},   {"C:\\outside\\a", "C:\\out", 0},
        {"C:\\out", "C:\\out", 0},              {"D:\\out\\a", "C:\\out", 0},
        {"a\\b.txt", nullptr, 1},               {"..\\b.txt", nullptr, 0},
        {"a\\..\\..\\b", "C:\\out", 0},         {"a.txt", "C:\\out", 0}, {"a\\b.txt", "a", 1},
        {"\\\\srv\\s\\a", "\\\\srv\\s", 1},     {"\\\\srv\\t\\a", "\\\\srv\\s", 0},
        {"C:\\out\\...\\..\\..\\a", "C:\\out", 0}, {"", "C:\\out", 0},
        // Trailing dots and spaces of a step are not part of its name; more steps than a short path has.
        {"C:\\out. \\a.txt", "C:\\out", 1},   {"C:\\out\\x. .\\..\\a", "C:\\out..", 1},
        {"C:\\out\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\16\\17\\18\\19\\20\\a.txt", "C:\\out", 1},
        {"C:\\out\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\16\\17\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\a", "C:\\out", 0},
        {"C:\\out\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\16\\17\\18\\x", "C:\\out\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\16\\17", 1},
    };
    // The folder may be null, and a null char pointer must not be streamed, hence the empty string
    // in the failure text.
    for (const auto &c : dins)
        EXPECT_EQ(EsCamiDinsCarpeta(c.cami, c.carpeta), c.esperat) << c.cami << " in " << (c.carpeta ? c.carpeta : "");
}

// Two ways of clearing up: EsborraFitxersDirectoriQXZ removes what a run wrote together with the
// folders it emptied, and EsborraFitxersTemporalsQXZ removes just the files directly in the
// temporary folder.
TEST(ExtreuQXZ, RemovingWhatAnExtractionWrote)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("esborra");
    std::string temporal = base + "/temp";
    std::filesystem::create_directories(temporal);
    // Sets a process-wide folder on which the clean-up below depends; it is given up again at the
    // end of the test.
    ASSERT_EQ(DefineixDirectoriTemporal(W(temporal).c_str()), 0);
    std::string paquet = CreaPaquet(base, {{"a\\b\\x.txt", "x", 3}, {"y.txt", "nou", 3}});
    std::string treball = temporal + "/treball";
    // With NoSobreescriu this file is skipped, so its entry keeps mark 0 and the removal must
    // leave it alone.
    tvtest::WriteFile(treball + "/y.txt", "de l'usuari");
    DIRECTORI_QXZ *d = Extreu(treball, paquet, 0, NoSobreescriu);
    ASSERT_NE(d, nullptr);
    // Makes sure a\b\x.txt was really written; otherwise the check that folder a has gone would
    // pass without proving anything.
    ASSERT_EQ(d->entrades[0].fitxer_de_treball, 1);
    EXPECT_EQ(EsborraFitxersDirectoriQXZ(d, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(treball + "/a"));
    EXPECT_EQ(tvtest::ReadFile(treball + "/y.txt"), "de l'usuari");  // skipped, so not ours to remove
    // Removing emptied folders has to stop below the temporary folder, which later runs still
    // need.
    EXPECT_TRUE(std::filesystem::exists(temporal));
    AlliberaDirectoriQXZ(d);

    // Only the files lying in the temporary folder itself.
    d = Extreu(temporal, CreaPaquet(base + "/p2", {{"z.txt", "z", 3}, {"d\\w.txt", "w", 3}}));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(EsborraFitxersTemporalsQXZ(d), 0);
    EXPECT_FALSE(std::filesystem::exists(temporal + "/z.txt"));
    EXPECT_TRUE(std::filesystem::exists(temporal + "/d/w.txt"));
    AlliberaDirectoriQXZ(d);
    AlliberaDirectoriTemporal();
}

TEST(ExtreuQXZ, ReadOnlyFileIsReplaced)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("nomeslectura");
    std::string paquet = CreaPaquet(base, {{"x.txt", "nou", 3}});
    std::string desti = base + "/desti";
    tvtest::WriteFile(desti + "/x.txt", "vell");
    // Leaves only the owner's read permission. An ordinary user cannot open such a file for
    // writing, so overwriting it in place would fail.
    std::filesystem::permissions(desti + "/x.txt", std::filesystem::perms::owner_read);
    DIRECTORI_QXZ *d = Extreu(desti, paquet);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tvtest::ReadFile(desti + "/x.txt"), "nou");
    EXPECT_EQ(d->entrades[0].fitxer_de_treball, 1);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
}

} // namespace

namespace {

// Runs with the process's current folder moved to a folder of its own, restored afterwards.
struct CarpetaActual {
    // Member initialisers run before the constructor body, so this records the old folder before
    // the change to nova.
    std::filesystem::path abans = std::filesystem::current_path();
    explicit CarpetaActual(const std::string &nova) { std::filesystem::current_path(nova); }
    // A destructor also runs when an ASSERT leaves the test early, so later tests find the old
    // current folder again.
    ~CarpetaActual() { std::filesystem::current_path(abans); }
};

// Highest progress value seen so far. It is global because AnotaMaxim is passed as a plain
// function, and it must be set to 0 before each run that is measured.
int32_t g_progres_maxim = 0;
void AnotaMaxim(const char *, int32_t fet, int32_t, PROGRES_DESCOMPRESSIO *)
{
    g_progres_maxim = std::max(g_progres_maxim, fet);
}

} // namespace

// The names start with a step for the current folder. Once that step is dropped, what remains can
// look like a full path: .\C:\x.txt leaves C:\x.txt. Whatever mode, flag or kind is used, nothing
// may appear in the current folder.
TEST(ExtreuQXZ, RelativeNamesWithASecondSeparatorOrADriveStayOffTheCurrentFolder)
{
    Taules();
    const char *noms[] = {".\\\\\\x.txt", ".\\C:\\x.txt", "./\\\\sub/x.txt", ".\\D:x.txt"};
    std::string base = tvtest::NewFolder("punt_barra");
    std::string actual = base + "/actual";
    std::filesystem::create_directories(actual);
    // The process now stands in an empty folder of its own, so any file found there was put there
    // by an extraction.
    CarpetaActual canvi(actual);
    // Numbers the case folders: 4 modes, 2 flag values and 3 kinds give c0 to c23 for the first
    // name, and its zip then uses z24.
    int n = 0;
    for (const char *nom : noms) {
        for (int mode = 0; mode <= 3; mode++) {
            for (int flags : {0, EXTREU_QXZ_REFUSA_FORA}) {
                for (uint8_t tipus : {UBICACIO_QXZ_CAMI, UBICACIO_QXZ_INTACTE, UBICACIO_QXZ_SENSE_UNITAT}) {
                    tvtest::ResetUser();
                    std::string cas = base + "/c" + std::to_string(n++);
                    tvtest::WriteFile(cas + "/p.qxz", tvpaquet::PaquetCru({Cru(nom, "x", tipus)}));
                    DIRECTORI_QXZ *d = Extreu(cas + "/desti", cas + "/p.qxz", mode, nullptr, flags);
                    // The result is not checked: a member may be refused or may land below the
                    // target, and both are acceptable here.
                    AlliberaDirectoriQXZ(d);
                    EXPECT_TRUE(Fitxers(actual).empty()) << nom << " mode " << mode << " flags " << flags;
                }
            }
        }
        tvtest::ResetUser();
        std::string cas = base + "/z" + std::to_string(n++);
        tvtest::WriteFile(cas + "/p.zip", tvpaquet::ZipCru({ZipMembre(nom, "x")}));
        AlliberaDirectoriQXZ(Extreu(cas + "/desti", cas + "/p.zip"));
        EXPECT_TRUE(Fitxers(actual).empty()) << nom << " zip";
        // A zip member may still be written below the target, but then without a colon in its
        // name, so no drive is carried into the file name.
        for (const std::string &f : Fitxers(cas + "/desti")) EXPECT_EQ(f.find(':'), std::string::npos) << f;
    }
}

// The target is ci/Target while ci/target already exists. Going one step back and into target
// reaches that other folder on a disk that tells case apart; a comparison ignoring case would take
// it for the inside.
TEST(ExtreuQXZ, AStepBackThatDiffersInCaseIsAnotherFolder)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("majuscules");
    std::filesystem::create_directories(base + "/ci/target");
    tvtest::WriteFile(base + "/p.qxz", tvpaquet::PaquetCru({Cru("..\\target\\x.txt", "x", UBICACIO_QXZ_CAMI)}));
    tvtest::WriteFile(base + "/p.zip", tvpaquet::ZipCru({ZipMembre("../target/y.txt", "y")}));
    AlliberaDirectoriQXZ(Extreu(base + "/ci/Target", base + "/p.qxz", 0, nullptr, EXTREU_QXZ_REFUSA_FORA));
    AlliberaDirectoriQXZ(Extreu(base + "/ci/Target", base + "/p.zip"));
    EXPECT_TRUE(Fitxers(base + "/ci/target").empty());
    // One box per archive: the package is refused through the flag, the zip without it.
    EXPECT_EQ(tvtest::User().boxes.size(), 2u) << TextsCaixes();
}

// Each archive holds 4 MiB of one letter, which compress to very little, and declares a size of
// 1000. The CRC is that of the full data, so the size is the one false field.
TEST(ExtreuQXZ, NothingIsWrittenPastADeclaredSize)
{
    Taules();
    std::string gran(4 << 20, 'z');
    std::string base = tvtest::NewFolder("bomba");
    MembreCru m = Cru("m.txt", Deflate(gran));
    m.metode = METODE_QXZ_DEFLATE;
    m.mida = 1000;
    m.crc = CRC(gran);
    MembreZipCru z = {"m.txt", Deflate(gran), 1000, CRC(gran), 8};
    tvtest::WriteFile(base + "/p.qxz", tvpaquet::PaquetCru({m}));
    tvtest::WriteFile(base + "/p.zip", tvpaquet::ZipCru({z}));
    for (const char *paquet : {"/p.qxz", "/p.zip"}) {
        tvtest::ResetUser();
        g_progres_maxim = 0;
        // From its fourth character on, "/p.qxz" gives "qxz", so the targets are destiqxz and
        // destizip and the two runs do not meet.
        std::string desti = base + "/desti" + std::string(paquet).substr(3);
        tvtest::WriteFile(desti + "/m.txt", "de l'usuari");
        // Called directly rather than through Extreu in order to pass the progress callback.
        DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(W(desti).c_str(), W(base + paquet).c_str(), 0, 0, nullptr,
                                                  AnotaMaxim, nullptr, Sobreescriu, 0, nullptr);
        ASSERT_NE(d, nullptr) << paquet;
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, 0) << paquet;
        // Progress may not go beyond the declared 1000: the unpacking has to stop there, not
        // expand all 4194304 bytes and compare sizes afterwards.
        EXPECT_LE(g_progres_maxim, 1000) << paquet;
        // The user's file is the sole file left, so the partly written output was removed as well.
        EXPECT_EQ(Fitxers(desti), std::vector<std::string>{"m.txt"}) << paquet;
        EXPECT_EQ(tvtest::ReadFile(desti + "/m.txt"), "de l'usuari") << paquet;
        EXPECT_FALSE(tvtest::User().boxes.empty()) << paquet;
        AlliberaDirectoriQXZ(d);
    }
}

// Small compressed members whose stream or record is damaged (a wrong CRC, a stream cut short, one that
// expands past or short of its declared size, bytes that are no stream) each fail with a message and leave
// the user's file of that name as it was, while the sound members beside them, small, empty and large,
// arrive with their bytes (compressed by zlib).
TEST(ExtreuQXZ, DamagedSmallZipMembersFailBesideSoundOnes)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("zip_malmes");
    const std::string text = Dades(3000, 11), gran = Dades(200000, 12);
    const std::string flux = Deflate(text);
    // The cases share one stream of 3000 bytes where they can, and each damaged one breaks a
    // single thing. llarg.txt declares 2990, so the stream runs past it; menys.txt declares 3010,
    // so the stream ends 10 bytes early; curt.txt keeps half of the compressed bytes; crc.txt has
    // one bit of the CRC flipped.
    struct Cas {
        MembreZipCru membre;
        bool bo;
    } casos[] = {
        {{"bo.txt", flux, uint32_t(text.size()), CRC(text), 8}, true},
        {{"crc.txt", flux, uint32_t(text.size()), CRC(text) ^ 1u, 8}, false},
        {{"curt.txt", flux.substr(0, flux.size() / 2), uint32_t(text.size()), CRC(text), 8}, false},
        {{"llarg.txt", flux, uint32_t(text.size() - 10), CRC(text), 8}, false},
        {{"menys.txt", flux, uint32_t(text.size() + 10), CRC(text), 8}, false},
        {{"brossa.txt", std::string(50, '\xFF'), 100, CRC(std::string(100, 'x')), 8}, false},
        {{"buit.txt", Deflate(""), 0, CRC(""), 8}, true},
        {{"gran.txt", Deflate(gran), uint32_t(gran.size()), CRC(gran), 8}, true},
    };
    std::vector<MembreZipCru> membres;
    for (const Cas &c : casos) membres.push_back(c.membre);
    tvtest::WriteFile(base + "/p.zip", tvpaquet::ZipCru(membres));
    const std::string desti = base + "/desti";
    // Only the failing members get an earlier file, whose survival is then checked. The sound ones
    // are written to names that are still free.
    for (const Cas &c : casos)
        if (!c.bo) tvtest::WriteFile(desti + "/" + c.membre.nom, "de l'usuari");
    DIRECTORI_QXZ *d = Extreu(desti, base + "/p.zip", 0, Sobreescriu);
    ASSERT_NE(d, nullptr) << TextsCaixes();
    // The loop pairs entry i with casos[i], so the counts must agree before either is indexed.
    ASSERT_EQ(d->n_entrades, uint32_t(std::size(casos)));
    size_t dolents = 0;
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        const Cas &c = casos[i];
        EXPECT_EQ(d->entrades[i].fitxer_de_treball, c.bo ? 1 : 0) << c.membre.nom;
        const std::string esperat = !c.bo ? "de l'usuari" : c.membre.nom == "bo.txt" ? text : c.membre.nom == "gran.txt" ? gran : "";
        EXPECT_EQ(tvtest::ReadFile(desti + "/" + c.membre.nom), esperat) << c.membre.nom;
        dolents += c.bo ? 0 : 1;
    }
    // Five of the eight members are damaged, so five boxes are expected; the empty member is sound
    // and adds none.
    EXPECT_EQ(tvtest::User().boxes.size(), dolents) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
}

// The space needed has to be added up from the declared sizes before anything is written. A 32-bit
// sum would not do: 3999 times 2147483647 wraps round to just under 2 GiB, which might well fit on
// the disk.
TEST(ExtreuQXZ, APackageLargerThanTheFreeSpaceIsRefusedBeforeWriting)
{
    Taules();
    std::string base = tvtest::NewFolder("espai");
    std::vector<MembreCru> membres;
    std::vector<MembreZipCru> zip;
    for (int i = 0; i < 4000; i++) {
        MembreCru m = Cru("f" + std::to_string(i) + ".txt", "x");
        m.mida = 0x7FFFFFFF;  // 8 TiB in all
        membres.push_back(m);
        zip.push_back({"f" + std::to_string(i) + ".txt", "x", 0xFFFFFFFFu, 0, 0});
    }
    // The first member is small and sound. A run that checked the space only when it reached the
    // large ones would already have written a.txt, and the empty target below shows that it did
    // not.
    membres[0] = Cru("a.txt", "x");
    zip[0] = ZipMembre("a.txt", "x");
    tvtest::WriteFile(base + "/p.qxz", tvpaquet::PaquetCru(membres));
    tvtest::WriteFile(base + "/p.zip", tvpaquet::ZipCru(zip));
    for (const char *paquet : {"/p.qxz", "/p.zip"}) {
        tvtest::ResetUser();
        std::string desti = base + "/desti" + std::string(paquet).substr(3);
        EXPECT_EQ(Extreu(desti, base + paquet), nullptr) << paquet;
        EXPECT_TRUE(Fitxers(desti).empty()) << paquet;
        EXPECT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixes();
    }
}

TEST(ExtreuQXZ, DeviceNamesAndFolderNamesAreNeverExtracted)
{
    Taules();
    // As stored: both containers keep these names in code page 850 (0xFB and 0xFC are superscript one and three).
    const char *noms[] = {"COM0", "LPT0", "COM\xFB", "LPT\xFC", "CONIN$", "CONOUT$", "prn:x", "dir\\", "sub\\con.txt"};
    std::string base = tvtest::NewFolder("dispositius");
    std::vector<MembreCru> membres;
    std::vector<MembreZipCru> zip;
    for (const char *nom : noms) {
        membres.push_back(Cru(nom, "x"));
        // A name ending in a backslash goes into the package only, so the package has nine members
        // and the zip eight. The loop below therefore counts by n_entrades and not by the list of
        // names.
        if (nom[std::strlen(nom) - 1] != '\\') zip.push_back(ZipMembre(nom, "x"));
    }
    tvtest::WriteFile(base + "/p.qxz", tvpaquet::PaquetCru(membres));
    tvtest::WriteFile(base + "/p.zip", tvpaquet::ZipCru(zip));
    for (const char *paquet : {"/p.qxz", "/p.zip"}) {
        tvtest::ResetUser();
        std::string desti = base + "/desti" + std::string(paquet).substr(3);
        DIRECTORI_QXZ *d = Extreu(desti, base + paquet);
        ASSERT_NE(d, nullptr);
        for (uint32_t i = 0; i < d->n_entrades; i++)
            EXPECT_EQ(d->entrades[i].fitxer_de_treball, 0) << d->entrades[i].cami_paquet;
        EXPECT_TRUE(Fitxers(desti).empty()) << paquet;
        AlliberaDirectoriQXZ(d);
    }
}

// DescomprimeixMembreZip is also used without a full extraction, so it has to refuse an outside
// member by itself.
TEST(ExtreuQXZ, OneZipMemberExtractedAloneStaysInsideItsFolder)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("membre_sol");
    tvtest::WriteFile(base + "/p.zip", tvpaquet::ZipCru({ZipMembre("../../x.txt", "x"), ZipMembre("bo.txt", "b")}));
    // Two levels deep, so ../../x.txt would land in base/x.txt, where the listing at the end would
    // show it.
    std::string desti = base + "/a/b";
    void *zip = ObreLecturaZipQXZ(W(base + "/p.zip").c_str());
    ASSERT_NE(zip, nullptr);
    // The target folder is given here, when the directory is read; the calls for single members
    // take no folder and rely on their entry.
    DIRECTORI_QXZ *d = LlegeixDirectoriZip(zip, "p.zip", W(desti).c_str(), nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    // The zip handle has a current member, and it must match the entry passed along: the first
    // file for entry 0, the next one for entry 1.
    ASSERT_EQ(unzGoToFirstFile(zip), UNZ_OK);
    EXPECT_EQ(DescomprimeixMembreZip(&d->entrades[0], zip, "p.zip", nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(unzGoToNextFile(zip), UNZ_OK);
    EXPECT_EQ(DescomprimeixMembreZip(&d->entrades[1], zip, "p.zip", nullptr, nullptr, nullptr, nullptr), 0);
    unzClose(zip);
    // Listing all of base, not just the target, shows that nothing was written elsewhere.
    EXPECT_EQ(Fitxers(base), (std::vector<std::string>{"a/b/bo.txt", "p.zip"}));
    EXPECT_EQ(d->entrades[0].fitxer_de_treball, 0);
    AlliberaDirectoriQXZ(d);
}

TEST(ExtreuQXZ, AReadByteByBytePackageGivesEveryField)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("cru");
    std::string text(5000, 'q');
    // Gives this member every optional field, while the second leaves out the comment and the
    // extra bytes, so a reader that loses its place after them would misread the second record.
    MembreCru a = Cru("sub\\a.txt", Deflate(text), UBICACIO_QXZ_CAMI);
    a.metode = METODE_QXZ_DEFLATE;
    a.mida = uint32_t(text.size());
    a.crc = CRC(text);
    a.arrel = 1;
    a.atributs = 0x21;
    a.comentari = "nota";
    // The length is given explicitly because the second byte is zero; built from the bare literal,
    // the string would end after one byte.
    a.extra = std::string("\x01\x00\x02", 3);
    MembreCru b = Cru("b.bin", "bytes", UBICACIO_QXZ_NOM);
    b.data = 19991231;
    b.hora = 23;
    b.minut = 59;
    b.segons_2 = 29;
    tvtest::WriteFile(base + "/p.qxz", tvpaquet::PaquetCru({a, b}));
    FILE *f = ObreFitxerQXZ(W(base + "/p.qxz").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    // Closed before the fields are checked, so the directory has to hold its own copies of names,
    // comment and extra bytes.
    std::fclose(f);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->n_entrades, 2u);
    EXPECT_EQ(d->versio_major, 1);
    EXPECT_EQ(d->versio_menor, 0);
    const ENTRADA_QXZ &e = d->entrades[0];
    EXPECT_STREQ(e.cami_paquet, "sub\\a.txt");
    // The first member's data starts 16 bytes into the file, and the second's follows directly
    // after it, at 16 plus the compressed length of the first.
    EXPECT_EQ(e.offset_dades, 16u);
    // Date and time of this member are not set above, so they are the values Cru fills in. Dates
    // are decimal numbers of the form year, month, day: 20240229 is 29 February 2024.
    EXPECT_EQ(e.data, 20240229);
    EXPECT_EQ(e.hora, 13);
    EXPECT_EQ(e.minut, 45);
    EXPECT_EQ(e.segons_2, 17);
    EXPECT_EQ(e.atributs, 0x21);
    EXPECT_EQ(e.metode, METODE_QXZ_DEFLATE);
    EXPECT_EQ(e.arrel, 1);
    EXPECT_EQ(e.tipus_ubicacio, UBICACIO_QXZ_CAMI);
    EXPECT_EQ(e.crc32, CRC(text));
    EXPECT_EQ(e.mida_comprimida, int32_t(a.dades.size()));
    EXPECT_EQ(e.mida, int32_t(text.size()));
    EXPECT_EQ(e.llargada_extra, 3);
    ASSERT_NE(e.comentari, nullptr);
    EXPECT_STREQ(e.comentari, "nota");
    ASSERT_NE(e.extra, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e.extra), 3), a.extra);
    const ENTRADA_QXZ &g = d->entrades[1];
    EXPECT_STREQ(g.cami_paquet, "b.bin");
    EXPECT_EQ(g.offset_dades, 16u + a.dades.size());
    EXPECT_EQ(g.data, 19991231);
    EXPECT_EQ(g.hora, 23);
    EXPECT_EQ(g.segons_2, 29);
    EXPECT_EQ(g.metode, METODE_QXZ_EMMAGATZEMAT);
    EXPECT_EQ(g.tipus_ubicacio, UBICACIO_QXZ_NOM);
    AlliberaDirectoriQXZ(d);

    // Extracts the same package as well, to show that the offsets and sizes just read lead to the
    // right bytes.
    d = Extreu(base + "/desti", base + "/p.qxz", UBICACIO_QXZ_CAMI);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tvtest::ReadFile(base + "/desti/sub/a.txt"), text);
    EXPECT_EQ(tvtest::ReadFile(base + "/desti/b.bin"), "bytes");
    // The root member is listed as a dataset of one file and holds no references: nothing to report.
    EXPECT_EQ(tvtest::User().boxes.size(), 0u) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
}

TEST(ExtreuQXZ, OverLongNamesAreNamedAndTheQuestionHasTheProgramsCaption)
{
    Taules();
    std::string base = tvtest::NewFolder("nom_llarg");
    // The prefix, 300 letters and the extension make 306 characters, more than the 260 of the
    // usual Windows path limit, even before a target folder is put in front.
    std::string llarg = "d\\" + std::string(300, 'a') + ".txt";
    for (uint8_t tipus : {UBICACIO_QXZ_CAMI, UBICACIO_QXZ_NOM, UBICACIO_QXZ_INTACTE}) {
        tvtest::ResetUser();
        std::string cas = base + "/t" + std::to_string(tipus);
        tvtest::WriteFile(cas + "/p.qxz", tvpaquet::PaquetCru({Cru(llarg, "x", tipus), Cru("..\\fora.txt", "y", 1)}));
        DIRECTORI_QXZ *d = Extreu(cas + "/desti", cas + "/p.qxz");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, 0);
        AlliberaDirectoriQXZ(d);
        const auto &caixes = tvtest::User().boxes;
        // Two boxes in a fixed order: first the message that names the over-long member, then the
        // question about fora.txt. No answer was queued, and the file must not be written.
        ASSERT_EQ(caixes.size(), 2u) << TextsCaixes();
        EXPECT_NE(caixes[0].text.find("'d\\aaaa"), std::string::npos) << caixes[0].text;
        // The question lists only the member that would land outside, under the program's caption.
        EXPECT_NE(caixes[1].text.find("fora.txt"), std::string::npos) << caixes[1].text;
        // Three line breaks in a row would mean an empty line in the list, as a member whose name
        // had been blanked for its length would leave.
        EXPECT_EQ(caixes[1].text.find("\n\n\n"), std::string::npos) << caixes[1].text;
        EXPECT_EQ(caixes[1].caption, DonaBannerPrograma());
        EXPECT_FALSE(std::filesystem::exists(cas + "/fora.txt"));
    }
}

// The names an extraction looks up on disk do not grow with the members already in a folder: each folder
// is listed at most once per run, and each member costs a few look-ups, into an empty folder and over
// the files of an earlier run alike.
TEST(ExtreuQXZ, LookupsPerMemberDoNotGrowWithTheFolder)
{
    Taules();
    // The same limit of 4 listings holds for 100 and for 400 members, so a cost that grows with
    // the folder shows up as a failure.
    for (int n : {100, 400}) {
        std::string base = tvtest::NewFolder("cost" + std::to_string(n));
        std::vector<MembreCru> cru;
        std::vector<MembreZipCru> zip;
        for (int i = 0; i < n; i++) {
            // Every fourth member goes to folder b and the rest to a: of 100 members, 25 and 75.
            // Neighbouring members thus change folder, and returning to one must not cause a new
            // listing.
            std::string nom = (i % 4 ? "a\\f" : "b\\g") + std::to_string(i) + ".txt";
            cru.push_back(Cru(nom, "x", UBICACIO_QXZ_CAMI));
            // Zip names use forward slashes, while the package entry made just before keeps the
            // backslashes.
            std::replace(nom.begin(), nom.end(), '\\', '/');
            zip.push_back(ZipMembre(nom, "x"));
        }
        tvtest::WriteFile(base + "/p.qxz", tvpaquet::PaquetCru(cru));
        tvtest::WriteFile(base + "/p.zip", tvpaquet::ZipCru(zip));
        for (const char *paquet : {"/p.qxz", "/p.zip"}) {
            // The first run meets no target folder, the second finds all the files of the first
            // and overwrites them.
            for (int passada = 0; passada < 2; passada++) {
                tvtest::ResetUser();
                // The counters run on for the whole process, so only the difference between two
                // readings belongs to this extraction.
                compat::NameLookups abans = compat::CountedNameLookups();
                // The archive's name serves as a folder below desti, so the two formats do not
                // write over each other.
                DIRECTORI_QXZ *d = Extreu(base + "/desti" + paquet, base + paquet, 0, Sobreescriu);
                compat::NameLookups despres = compat::CountedNameLookups();
                ASSERT_NE(d, nullptr);
                std::string cas = std::string(paquet) + " " + std::to_string(n) + " run " + std::to_string(passada);
                for (uint32_t i = 0; i < d->n_entrades; i++) EXPECT_EQ(d->entrades[i].fitxer_de_treball, 1) << cas;
                // Each folder once: the target's parent while the target is not there yet (to find it without
                // regard to case), the target and its two folders.
                EXPECT_LE(despres.listings - abans.listings, 4u) << cas;
                // At most 800 look-ups for 100 members and 3200 for 400. Comparing each member
                // with all names in its folder would go far beyond that.
                EXPECT_LE(despres.lookups - abans.lookups, 8u * uint64_t(n)) << cas;
                EXPECT_TRUE(tvtest::User().boxes.empty()) << cas << "\n" << TextsCaixes();
                AlliberaDirectoriQXZ(d);
            }
        }
    }
}

// Profile files (REL, maps) extracted over files the profile cache holds: the cache forgets the target's
// files once for the run, writing a pending change first, and each extracted file then reads as the
// member holds it; the look-ups per member do not grow with the folder.
TEST(ExtreuQXZ, ProfileMembersReplaceCachedFilesAtAFixedCostEach)
{
    Taules();
    const int n = 200;
    std::string base = tvtest::NewFolder("perfils");
    std::vector<MembreZipCru> zip;
    for (int i = 0; i < n; i++)
        zip.push_back(ZipMembre("a/f" + std::to_string(i) + "I.rel", "[S]\r\nk=nou" + std::to_string(i) + "\r\n"));
    tvtest::WriteFile(base + "/p.zip", tvpaquet::ZipCru(zip));
    std::string desti = base + "/desti";
    for (int passada = 0; passada < 2; passada++) {
        std::string cas = "run " + std::to_string(passada);
        char valor[64];
        std::string f0 = W(desti) + "\\a\\f0I.rel", f1 = W(desti) + "\\a\\f1I.rel";
        // The cache holds a file elsewhere in every run: it is never empty while members are written.
        tvtest::WriteFile(base + "/altre.rel", "[S]\r\nk=altre\r\n");
        LlegeixCadenaINI("S", "k", "", valor, sizeof valor, (W(base) + "\\altre.rel").c_str());
        ASSERT_STREQ(valor, "altre");
        if (passada == 1) {
            // One file read, another changed in the cache and not yet written.
            tvtest::WriteFile(desti + "/a/f0I.rel", "[S]\r\nk=vell\r\n");
            // Reading puts the file into the cache with k=vell. If the extraction did not drop it,
            // the read further down would still give vell instead of nou0.
            LlegeixCadenaINI("S", "k", "", valor, sizeof valor, f0.c_str());
            ASSERT_STREQ(valor, "vell");
            // This change exists only in the cache so far. It has to be written before the member
            // replaces the file; written later, it would bring k2 back or spoil the extracted
            // content.
            EXPECT_EQ(EscriuCadenaINI("S", "k2", "pendent", f1.c_str()), 1);
        }
        tvtest::ResetUser();
        compat::NameLookups abans = compat::CountedNameLookups();
        DIRECTORI_QXZ *d = Extreu(desti, base + "/p.zip", 0, Sobreescriu);
        compat::NameLookups despres = compat::CountedNameLookups();
        ASSERT_NE(d, nullptr) << cas;
        EXPECT_EQ(d->n_entrades, uint32_t(n)) << cas;
        EXPECT_LE(despres.listings - abans.listings, 4u) << cas;
        EXPECT_LE(despres.lookups - abans.lookups, 8u * uint64_t(n)) << cas;
        EXPECT_TRUE(tvtest::User().boxes.empty()) << cas << "\n" << TextsCaixes();
        AlliberaDirectoriQXZ(d);
        // Files 0 and 1 are the ones the cache held in the second run, and the last one stands for
        // those it did not.
        for (int i : {0, 1, n - 1}) {
            std::string f = W(desti) + "\\a\\f" + std::to_string(i) + "I.rel";
            LlegeixCadenaINI("S", "k", "", valor, sizeof valor, f.c_str());
            EXPECT_EQ(std::string(valor), "nou" + std::to_string(i)) << cas;
            EXPECT_EQ(tvtest::ReadFile(desti + "/a/f" + std::to_string(i) + "I.rel"),
                      "[S]\r\nk=nou" + std::to_string(i) + "\r\n") << cas;
        }
        // The default "cap" comes back when the key is missing, which proves that the pending k2
        // did not outlive the extraction.
        LlegeixCadenaINI("S", "k2", "cap", valor, sizeof valor, f1.c_str());
        EXPECT_STREQ(valor, "cap") << cas;
        // Empties the cache so that the next run starts from the files on disk.
        AlliberaCacheINI();
    }
}

// A member whose references carry packing marks is written once, with its references already rewritten:
// nothing is left beside it, the references lead to the unpacked files (the map's to the REL, unpacked after
// it), and the other members are written as they came. One that cannot be made (a folder has its name) is
// reported once and counts as a fault of the package, and the rest are still written.
TEST(ExtreuQXZ, MarkedMembersAreWrittenOnceRewritten)
{
    Taules();
    std::string f = tvtest::NewFolder("extreu_marcats_un_cop");
    // Both texts stop right after an equals sign; the tests append the reference, with its mark
    // for the packed form and without it for the expected one.
    const std::string rel = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=";
    const std::string mapa = "[VERSIO]\r\nVers=4\r\nSubVers=0\r\n[VECTOR_1]\r\nFitxer=";
    // The map comes before the REL it refers to, so its reference must be rewritten while that
    // file is not yet on disk. llegeix.txt holds characters that look like marks but is no
    // profile, and it must stay as it is.
    tvtest::WriteFile(f + "/p.zip", tvpaquet::ZipCru({ZipMembre("mapa.qxm", mapa + "*taules\\t.rel\r\n"),
                                                      ZipMembre("taules/t.rel", rel + "*taules\\t.dbf\r\n"),
                                                      ZipMembre("taules/t.dbf", "taula"),
                                                      ZipMembre("llegeix.txt", "*?")}));
    for (bool ocupat : {false, true}) {
        SCOPED_TRACE(ocupat);
        tvtest::ResetUser();
        const std::string fora = f + (ocupat ? "/ocupat" : "/lliure");
        // A folder with the member's name makes it impossible to create the file taules/t.rel,
        // while its neighbours can still be written.
        if (ocupat) std::filesystem::create_directories(fora + "/taules/t.rel");
        DIRECTORI_QXZ *d = Extreu(fora, f + "/p.zip", UBICACIO_QXZ_CAMI);
        ASSERT_NE(d, nullptr) << TextsCaixes();
        EXPECT_EQ(d->n_membres_fallits, ocupat ? 1u : 0u);
        ASSERT_EQ(d->n_entrades, 4u);
        EXPECT_EQ(d->entrades[1].fitxer_de_treball, ocupat ? 0 : 1);
        AlliberaDirectoriQXZ(d);
        // Holds in both runs: the map's reference is rewritten even when the REL it leads to could
        // not be made.
        EXPECT_EQ(tvtest::ReadFile(fora + "/mapa.qxm"), mapa + "taules\\t.rel\r\n");
        EXPECT_EQ(tvtest::ReadFile(fora + "/taules/t.dbf"), "taula");
        EXPECT_EQ(tvtest::ReadFile(fora + "/llegeix.txt"), "*?");
        if (ocupat) {
            // The blocking folder taules/t.rel does not appear, since the list contains files
            // only, and there is no working file beside it.
            EXPECT_EQ(Fitxers(fora), (std::vector<std::string>{"llegeix.txt", "mapa.qxm", "taules/t.dbf"}));
            ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixes();
            EXPECT_EQ(tvtest::User().boxes[0].text, "Cannot create " + W(fora + "/taules/t.rel") + " file.");
        } else {
            EXPECT_EQ(tvtest::ReadFile(fora + "/taules/t.rel"), rel + "t.dbf\r\n");
            EXPECT_EQ(Fitxers(fora), (std::vector<std::string>{"llegeix.txt", "mapa.qxm", "taules/t.dbf", "taules/t.rel"}));
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        }
    }
}
