/*
 * Runs the packaging tool as a separate program and checks its exit code, the files it leaves
 * behind and what it writes to its error stream. Tool builds the shell command and RunTool runs it
 * when only the exit code matters. A finished package is then read back in this process through
 * the directory reader, and Member turns an entry into bytes to compare with the source. The last
 * test starts no process and calls the name check directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "qxz/extreu.h"
#include "qxz/inflate.h"
#include "qxz/qxz.h"
#include "testenv.h"

namespace {

// The tool's command line; its errors go to a file of their own.
std::string Tool(const std::string &args, const std::string &errors)
{
    // The tool finds the message tables where this process does.
    static const bool res = setenv("TALVERA_RES", tvtest::ResFolder().c_str(), 1) == 0;
    // The variable is set once, on the first call, but its result is checked on each call, so a
    // failed setenv shows in whichever test builds a command.
    EXPECT_TRUE(res);
    return tvtest::QuoteForCommand(tvtest::BuildProgram("fes_paquet_qxz")) + " " + args + " 2>" + errors;
}

int RunTool(const std::string &args)
{
    // One file serves the whole process: each run's redirection truncates it, so it holds only the
    // last run's errors.
    static const std::string errors = tvtest::NewFolder("fes_paquet_errors") + "/stderr.txt";
    return tvtest::RunCommand(Tool(args, errors));
}

// The bytes of a member, expanded from the package.
std::string Member(const std::string &package, const ENTRADA_QXZ &e)
{
    std::string bytes = tvtest::ReadFile(package);
    // The spare byte lets a member that expands to more than its recorded size come back too long
    // and fail the comparison; it also keeps the buffer from being empty when the size is 0.
    std::vector<uint8_t> out(size_t(e.mida) + 1);
    size_t written = 0;
    const uint8_t *in = reinterpret_cast<const uint8_t *>(bytes.data()) + e.offset_dades;
    // A stored member has no deflate stream to expand, so its bytes are cut straight out of the
    // package.
    if (e.metode == METODE_QXZ_EMMAGATZEMAT) return bytes.substr(e.offset_dades, size_t(e.mida));
    EXPECT_EQ(InflaMemoria(in, size_t(e.mida_comprimida), out.data(), out.size(), &written, nullptr), 0);
    return std::string(out.begin(), out.begin() + long(written));
}

} // namespace

TEST(FesPaquet, WritesAPackageThatReadsBack)
{
    std::string folder = tvtest::NewFolder("fes_paquet");
    std::string text(20000, 'a');
    // Every seventh letter varies from 'a' to 'w' (index 7 gives 'h', 28 gives 'f' since 28 % 23
    // is 5), so the text is not one single run.
    for (size_t i = 0; i < text.size(); i += 7) text[i] = char('a' + i % 23);
    tvtest::WriteFile(folder + "/general.STB", text);
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    tvtest::WriteFile(folder + "/portada.bmp", std::string("BM\0\0\x01\x02", 6));
    // The list gives one source=name pair and a comment line; the count of two entries below shows
    // that the comment adds none.
    tvtest::WriteFile(folder + "/list.txt", folder + "/portada.bmp=img/portada.bmp\n# comment\n");
    std::string package = folder + "/out.qxz";
    ASSERT_EQ(RunTool(package + " -6 " + folder + "/general.STB @" + folder + "/list.txt"), 0);

    FILE *f = ObreFitxerQXZ(compat::WindowsPath(package).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    std::fclose(f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->versio_major, 1);
    EXPECT_EQ(d->versio_menor, 0);
    ASSERT_EQ(d->n_entrades, 2u);
    // A source given without a name is stored under its last path component, with its case kept.
    EXPECT_STREQ(d->entrades[0].cami_paquet, "general.STB");
    EXPECT_EQ(Member(package, d->entrades[0]), text);
    EXPECT_STREQ(d->entrades[1].cami_paquet, "img/portada.bmp");
    EXPECT_EQ(Member(package, d->entrades[1]), std::string("BM\0\0\x01\x02", 6));
    AlliberaDirectoriQXZ(d);
}

TEST(FesPaquet, RefusesNamesOutsideThePackageAndMissingFiles)
{
    std::string folder = tvtest::NewFolder("fes_paquet_bad");
    tvtest::WriteFile(folder + "/a.txt", "a");
    for (const char *name : {"../a.txt", "C:\\a.txt", "/etc/a.txt", "x\\..\\..\\a.txt", ".\\\\\\x.txt", "CON",
                             "dir\\"}) {
        std::string package = folder + "/bad.qxz";
        // The source exists in each round, so the exit code 1 comes from the name after the equals
        // sign.
        EXPECT_EQ(RunTool(package + " " + tvtest::QuoteForCommand(folder + "/a.txt=" + name)), 1) << name;
    }
    EXPECT_EQ(RunTool(folder + "/missing.qxz " + folder + "/absent.txt"), 1);
    EXPECT_FALSE(std::ifstream(folder + "/missing.qxz").good()); // nothing half-written is left
}

TEST(FesPaquet, ReadsAnySourceNameAndSpeaksWithTheMessageTables)
{
    std::string folder = tvtest::NewFolder("fes_paquet_noms");
    // Not a name Windows-1252 can hold.
    std::string font = folder + "/\xE6\x97\xA5\xE6\x9C\xAC.txt";
    tvtest::WriteFile(font, "dades");
    std::string package = folder + "/out.qxz";
    ASSERT_EQ(RunTool(package + " " + tvtest::QuoteForCommand(font + "=nom.txt")), 0);
    FILE *f = ObreFitxerQXZ(compat::WindowsPath(package).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    std::fclose(f);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->n_entrades, 1u);
    EXPECT_EQ(Member(package, d->entrades[0]), "dades");
    AlliberaDirectoriQXZ(d);

    // A failure is told in the tables' words.
    auto llista = [&folder] {
        std::vector<std::string> noms;
        for (const auto &e : std::filesystem::directory_iterator(folder)) noms.push_back(e.path().filename().string());
        // Directory iteration has no set order, so the names are sorted to make two listings
        // comparable.
        std::sort(noms.begin(), noms.end());
        return noms;
    };
    // (On Windows the source's name is what the code page made of the bytes above.)
    std::vector<std::string> abans = llista();
    ASSERT_EQ(abans.size(), 2u);
    EXPECT_EQ(abans[0], "out.qxz");
    std::string errors = folder + "/errors.txt";
    // The shell creates errors.txt in the listed folder, which is why it is added to the expected
    // names below, while b.qxz must not appear.
    EXPECT_NE(tvtest::RunCommand(Tool(folder + "/b.qxz " + folder + "/absent.txt", errors)), 0);
    std::string text = tvtest::ReadFile(errors);
    EXPECT_EQ(text.find("not available"), std::string::npos) << text;
    EXPECT_NE(text.find("absent.txt"), std::string::npos) << text;
    abans.push_back("errors.txt");
    std::sort(abans.begin(), abans.end());
    EXPECT_EQ(llista(), abans) << "nothing else is left";
#ifndef _WIN32
    EXPECT_EQ(abans, (std::vector<std::string>{"errors.txt", "out.qxz", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}));
#endif
}

TEST(FesPaquet, OnlyPlainRelativeNamesGoIntoAPackage)
{
    // Both separators are accepted, and two dots are refused only as a whole component, so
    // "a..b\\c.d" passes. Device names are refused in any folder and with an extension, as in
    // "sub/aux.txt", and even the harmless "./a.txt" is turned down.
    struct Cas {
        const char *nom;
        int esperat;
    } casos[] = {{"a.txt", 1},           {"sub\\a.txt", 1},     {"img/portada.bmp", 1}, {"a..b\\c.d", 1},
                 {"../a.txt", 0},        {"C:\\a.txt", 0},      {"/etc/a.txt", 0},      {"x\\..\\..\\a.txt", 0},
                 {".\\\\\\x.txt", 0},  {".\\C:\\x.txt", 0}, {"./\\\\sub/x.txt", 0}, {".\\D:x.txt", 0},
                 {"./a.txt", 0},         {"CON", 0},              {"dir\\", 0},          {"sub/aux.txt", 0},
                 {"prn:x", 0},           {"a//b.txt", 0},         {"COM0", 0},            {"LPT\xB3", 0},
                 {"a:stream", 0},        {"", 0}};
    for (const Cas &c : casos) EXPECT_EQ(EsNomMembreSimpleQXZ(c.nom), c.esperat) << c.nom;
}
