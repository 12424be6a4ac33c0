#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "compat/paths.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// A path given in UTF-8, as the system names it (on Windows a narrow path would be read in the code page).
fs::path U8(const std::string &utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// Tests that switch to the code page 850 configuration put the ANSI hooks back afterwards.
class AccesFitxers : public ::testing::Test {
protected:
    void TearDown() override
    {
        ModeTextOEM = 0;
        AjustaConversionsCodiPagina();
    }
    static void ModeOEM()
    {
        ModeTextOEM = 1;
        AjustaConversionsCodiPagina();
    }
    static std::string W(const std::string &linux_path) { return compat::WindowsPath(linux_path); }
};

} // namespace

TEST_F(AccesFitxers, IdentityHookHasNoLengthLimitAConvertingHookCutsAt259)
{
    // A file whose Windows path is well over 300 characters.
    std::string folder = tvtest::NewFolder("long");
    std::string name(60, 'd');
    std::string deep = folder;
    for (int i = 0; i < 5; i++) deep += "/" + name + std::to_string(i);
    fs::create_directories(deep);
    tvtest::WriteFile(deep + "/file.txt", "content");
    std::string path = W(deep + "/file.txt");
    ASSERT_GT(path.size(), 300u);
    ASSERT_EQ(GanxoCami, RetornaArgument);

    FILE *f = ObreFitxer(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
#ifndef _WIN32
    // (The Windows run-time's access() takes no path longer than MAX_PATH.)
    EXPECT_EQ(AccesFitxer(path.c_str(), 4), 0);
#endif

    // The cut lands inside a folder name, so the cut path does not exist.
    ModeOEM();
    ASSERT_FALSE(fs::exists(compat::LinuxPath(path.substr(0, 259))));
    EXPECT_EQ(ObreFitxer(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(AccesFitxer(path.c_str(), 0), -1);
}

TEST_F(AccesFitxers, CodePage850NamesInAndOut)
{
    std::string folder = tvtest::NewFolder("oem");
    // Byte 233 is e acute in Windows-1252, byte 130 in code page 850.
    std::ofstream(U8(folder + "/caf\xC3\xA9.txt")) << "x";
    fs::create_directories(U8(folder + "/\xC3\xA9s"));
    std::string base = W(folder);

    ModeOEM();
    FILE *f = ObreFitxer((base + "\\caf\x82.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(AccesFitxer((base + "\\caf\x82.txt").c_str(), 0), 0);
    EXPECT_EQ(AccesFitxer((base + "\\caf\xE9.txt").c_str(), 0), -1);

    // A folder name handed back by the system comes back in code page 850.
    const fs::path saved = fs::current_path();
    ASSERT_TRUE(CanviaDirectoriActual((base + "\\\x82s").c_str()));
    char cwd[MAX_PATH * 2];
    DWORD n = DonaDirectoriActual(sizeof cwd, cwd);
    EXPECT_EQ(n, strlen(cwd));
    EXPECT_EQ(std::string(cwd), base + "\\\x82s");
    char cwd2[MAX_PATH * 2];
    ASSERT_NE(DonaDirectoriTreball(cwd2, sizeof cwd2), nullptr);
    EXPECT_EQ(std::string(cwd2), base + "\\\x82s");
    fs::current_path(saved);

    BLOC_CERCA_FITXER b;
    ASSERT_EQ(CercaPrimerFitxerBloc((base + "\\caf*.txt").c_str(), &b, 0), 0);
    EXPECT_STREQ(b.dades.name, "caf\x82.txt");
    EXPECT_NE(CercaSeguentFitxerBloc(&b), 0);
}

TEST_F(AccesFitxers, FilesAndFolders)
{
    std::string folder = tvtest::NewFolder("ops");
    std::string base = W(folder);
    std::string dir = base + "\\sub";
    std::string a = dir + "\\a.txt", b = dir + "\\b.txt";

    EXPECT_EQ(CreaDirectori(dir.c_str()), 0);
    EXPECT_EQ(CreaDirectori(dir.c_str()), -1);
    EXPECT_NE(DonaAtributsFitxer(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(DonaAtributsFitxer((dir + "\\none").c_str()), INVALID_FILE_ATTRIBUTES);

    FILE *f = ObreFitxer(a.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("12345", f);
    fclose(f);
    for (int mode : {0, 2, 4, 6}) EXPECT_EQ(AccesFitxer(a.c_str(), mode), 0) << mode;
    EXPECT_EQ(AccesFitxer(b.c_str(), 0), -1);
    // Windows names ignore case.
    EXPECT_EQ(AccesFitxer((base + "\\SUB\\A.TXT").c_str(), 4), 0);

    struct stat st;
    EXPECT_EQ(DonaDadesFitxer(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(DonaDadesFitxer(b.c_str(), &st), -1);
    time_t times[2] = {1000000000, 1200000000};
    EXPECT_EQ(CanviaDataFitxer(a.c_str(), times), 0);
    ASSERT_EQ(DonaDadesFitxer(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1200000000);
    EXPECT_EQ(CanviaDataFitxer(a.c_str(), nullptr), 0);
    ASSERT_EQ(DonaDadesFitxer(a.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 1600000000);

    EXPECT_EQ(PosaAtributsFitxer(a.c_str(), FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(DonaAtributsFitxer(a.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(PosaAtributsFitxer(a.c_str(), FILE_ATTRIBUTE_NORMAL), DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(PosaAtributsFitxer(b.c_str(), FILE_ATTRIBUTE_NORMAL), INVALID_FILE_ATTRIBUTES);

    // A missing source changes nothing.
    EXPECT_EQ(CanviaNomFitxer(b.c_str(), (dir + "\\c.txt").c_str()), -1);
    EXPECT_TRUE(fs::exists(folder + "/sub/a.txt"));
    EXPECT_FALSE(fs::exists(folder + "/sub/c.txt"));
    EXPECT_EQ(CanviaNomFitxer(a.c_str(), b.c_str()), 0);
    EXPECT_FALSE(fs::exists(folder + "/sub/a.txt"));
    EXPECT_EQ(tvtest::ReadFile(folder + "/sub/b.txt"), "12345");

    EXPECT_EQ(EsborraDirectori(dir.c_str()), -1); // not empty
    EXPECT_EQ(EsborraFitxer(dir.c_str()), -1);    // a folder is no file
    EXPECT_EQ(EsborraFitxer(b.c_str()), 0);
    EXPECT_EQ(EsborraFitxer(b.c_str()), -1);
    EXPECT_EQ(EsborraDirectori(dir.c_str()), 0);
    EXPECT_FALSE(fs::exists(folder + "/sub"));

    const fs::path saved = fs::current_path();
    EXPECT_EQ(CanviaDirectoriTreball(base.c_str()), 0);
    char cwd[1024];
    EXPECT_EQ(std::string(DonaDirectoriTreball(cwd, sizeof cwd)), base);
    EXPECT_EQ(DonaDirectoriTreball(cwd, 3), nullptr);
    EXPECT_EQ(CanviaDirectoriTreball((base + "\\none").c_str()), -1);
    EXPECT_FALSE(CanviaDirectoriActual((base + "\\none").c_str()));
    fs::current_path(saved);

    EXPECT_EQ(ObreFitxer(nullptr, "rb"), nullptr);
    EXPECT_EQ(AccesFitxer(nullptr, 0), -1);
}

TEST_F(AccesFitxers, FindBlockFollowsTheAttributeMask)
{
    std::string folder = tvtest::NewFolder("find");
    tvtest::WriteFile(folder + "/one.txt", "1");
    tvtest::WriteFile(folder + "/two.TXT", "2");
    tvtest::WriteFile(folder + "/three.dat", "3");
    fs::create_directories(folder + "/sub.txt");
    std::string base = W(folder);

    auto busca = [&](const std::string &pattern, unsigned mask) {
        std::set<std::string> names;
        BLOC_CERCA_FITXER b;
        for (int r = CercaPrimerFitxerBloc(pattern.c_str(), &b, mask); r == 0; r = CercaSeguentFitxerBloc(&b))
            names.insert(b.dades.name);
        EXPECT_EQ(b.cerca, -1); // a search that ran out is closed
        return names;
    };
    EXPECT_EQ(busca(base + "\\*.txt", 0), (std::set<std::string>{"one.txt", "two.TXT"}));
    EXPECT_EQ(busca(base + "\\*.txt", _A_SUBDIR), (std::set<std::string>{"one.txt", "two.TXT", "sub.txt"}));
    EXPECT_EQ(busca(base + "\\*.none", 0), std::set<std::string>{});
    EXPECT_EQ(busca(base + "\\missing\\*.*", 0), std::set<std::string>{});

    BLOC_CERCA_FITXER b;
    ASSERT_EQ(CercaPrimerFitxerBloc((base + "\\*.*").c_str(), &b, 0), 0);
    TancaCercaFitxerBloc(&b);
    EXPECT_EQ(b.cerca, -1);
    EXPECT_NE(CercaSeguentFitxerBloc(&b), 0);
}

TEST_F(AccesFitxers, SystemCommandsAndTemporaryNames)
{
    std::string folder = tvtest::NewFolder("cmd");
#ifdef _WIN32
    // The command interpreter is cmd.exe: its own quotes, and its echo ends a line with CR LF.
    const std::string echo = "echo hi>\"" + folder + "/out.txt\"", touch = "type nul>", q = "\"", hi = "hi\r\n";
#else
    const std::string echo = "echo hi > '" + folder + "/out.txt'", touch = "touch", q = "'", hi = "hi\n";
#endif
    EXPECT_EQ(ExecutaOrdreSistema(echo.c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(folder + "/out.txt"), hi);
    // The command's exit code, as on Windows, not a wait status.
    for (int codi : {0, 1, 3, 255}) EXPECT_EQ(ExecutaOrdreSistema(("exit " + std::to_string(codi)).c_str()), codi);
    // With the code page 850 hook the command line is converted too, with no length limit.
    ModeOEM();
    std::string longer(400, ' ');
    EXPECT_EQ(ExecutaOrdreSistema((touch + longer + q + folder + "/caf\x82" + q).c_str()), 0);
    EXPECT_TRUE(fs::exists(U8(folder + "/caf\xC3\xA9")));

    char tmp[MAX_PATH];
    DWORD n = DonaCamiTemporalSistema(sizeof tmp, tmp);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(tmp[n - 1], '\\');
    char a[MAX_PATH], b[MAX_PATH];
    DonaNomTemporalSistema(a);
    DonaNomTemporalSistema(b);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(std::string(a).rfind(tmp, 0), 0u);
    EXPECT_EQ(AccesFitxer(a, 0), -1);
    char *own = DonaNomTemporalSistema(nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::string(own).rfind(tmp, 0), 0u);
}

// While a scope of kept answers lives, a path found there or readable is answered without the system (the
// file removed behind the module's back still counts, as the system said), a missing one is asked again,
// a removal through the module or Oblida forgets, another thread and the time after the scope ask the
// system. Each row: what is done to the file before the question, the mode asked, the answer.
TEST_F(AccesFitxers, AnswersKeptWhileAScopeLives)
{
    std::string folder = tvtest::NewFolder("accessos_recordats");
    const std::string f = W(folder) + "\\kept.txt", g = W(folder) + "\\later.txt";
    auto Fes = [&](const std::string &linux_name) { std::ofstream(folder + "/" + linux_name) << "x"; };
    {
        AmbitAccesFitxers ambit;
        Fes("kept.txt");
        EXPECT_EQ(AccesFitxer(f.c_str(), 4), 0);
        fs::remove(folder + "/kept.txt");
        struct Fila {
            const char *que;
            const std::string *cami;
            int mode;
            int esperat;
        };
        const Fila files[] = {
            {"readable, removed behind the module's back", &f, 4, 0},
            {"readable implies there", &f, 0, 0},
            {"a writable question is always asked", &f, 2, -1},
            {"missing", &g, 0, -1},
        };
        for (const Fila &r : files) EXPECT_EQ(AccesFitxer(r.cami->c_str(), r.mode), r.esperat) << r.que;
        // Another thread keeps nothing of this one's answers.
        int altre = 0;
        std::thread([&] { altre = AccesFitxer(f.c_str(), 4); }).join();
        EXPECT_EQ(altre, -1);
        // A missing file is asked again: made now, it is there.
        Fes("later.txt");
        EXPECT_EQ(AccesFitxer(g.c_str(), 4), 0);
        // Forgotten on request, or removed through the module: asked again.
        AmbitAccesFitxers::Oblida(f.c_str());
        EXPECT_EQ(AccesFitxer(f.c_str(), 0), -1);
        EXPECT_EQ(EsborraFitxer(g.c_str()), 0);
        EXPECT_EQ(AccesFitxer(g.c_str(), 0), -1);
        // A nested scope shares the answers and its end keeps them for the outer one.
        Fes("kept.txt");
        {
            AmbitAccesFitxers interior;
            EXPECT_EQ(AccesFitxer(f.c_str(), 4), 0);
        }
        fs::remove(folder + "/kept.txt");
        EXPECT_EQ(AccesFitxer(f.c_str(), 4), 0);
        // Asked whether it is there, a readable file is kept as readable too: the later question is answered
        // without the system.
        Fes("later.txt");
        EXPECT_EQ(AccesFitxer(g.c_str(), 0), 0);
        fs::remove(folder + "/later.txt");
        EXPECT_EQ(AccesFitxer(g.c_str(), 4), 0);
    }
    // Without a scope the system answers.
    EXPECT_EQ(AccesFitxer(f.c_str(), 4), -1);
    fs::remove_all(folder);
}

// While a scope of kept answers lives, a file opened for reading through the module is there and readable:
// a later question about it is answered without the system (the file removed behind the module's back
// still counts). An opening that fails, or one to write, keeps nothing; without a scope nothing is kept.
TEST_F(AccesFitxers, AFileOpenedForReadingIsAnsweredReadable)
{
    std::string folder = tvtest::NewFolder("accessos_oberts");
    const std::string llegit = W(folder) + "\\llegit.txt", escrit = W(folder) + "\\escrit.txt",
                      absent = W(folder) + "\\absent.txt", fora = W(folder) + "\\fora.txt";
    std::ofstream(folder + "/llegit.txt") << "x";
    std::ofstream(folder + "/fora.txt") << "x";
    {
        AmbitAccesFitxers ambit;
        struct Fila {
            const std::string *cami;
            const char *mode;
            bool obert;
        };
        const Fila files[] = {{&llegit, "rb", true}, {&escrit, "wb", true}, {&absent, "rb", false}};
        for (const Fila &r : files) {
            FILE *fp = ObreFitxer(r.cami->c_str(), r.mode);
            EXPECT_EQ(fp != nullptr, r.obert) << *r.cami;
            if (fp) std::fclose(fp);
        }
        for (const char *nom : {"llegit.txt", "escrit.txt"}) fs::remove(folder + "/" + nom);
        struct Pregunta {
            const std::string *cami;
            int mode;
            int esperat;
        };
        const Pregunta preguntes[] = {
            {&llegit, 4, 0}, {&llegit, 0, 0}, {&escrit, 0, -1}, {&absent, 0, -1},
        };
        for (const Pregunta &p : preguntes) EXPECT_EQ(AccesFitxer(p.cami->c_str(), p.mode), p.esperat) << *p.cami;
    }
    // Opened without a scope: nothing kept for the scope that follows.
    FILE *fp = ObreFitxer(fora.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    fs::remove(folder + "/fora.txt");
    AmbitAccesFitxers ambit;
    EXPECT_EQ(AccesFitxer(fora.c_str(), 0), -1);
    fs::remove_all(folder);
}

// While a scope of kept texts lives, a text offered is taken once, with the time and attributes given, and
// its bytes leave the budget; one that does not fit the budget, one offered on another thread or outside a
// scope is not kept. Writing, replacing, removing, renaming or changing the attributes or date of a file
// through the module forgets its text, also under another spelling of its path. Each row: the change made
// to the file after its text was kept.
TEST_F(AccesFitxers, TextsKeptWhileAScopeLives)
{
    std::string folder = tvtest::NewFolder("textos_guardats");
    const std::string f = W(folder) + "\\taula.dbf", altra = W(folder) + "/TAULA.DBF";
    std::ofstream(folder + "/taula.dbf") << "abc";
    std::ofstream(folder + "/altre.txt") << "x";
    const FILETIME data{0x12345678u, 0x01d00000u};
    std::string text;
    FILETIME llegida{};
    DWORD atributs = 0;
    // Outside a scope nothing is kept.
    AmbitTextsFitxers::Guarda(f.c_str(), "abc", 3, data, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(AmbitTextsFitxers::Obert());
    EXPECT_FALSE(AmbitTextsFitxers::Pren(f.c_str(), &text));
    {
        AmbitTextsFitxers ambit(1000);
        ASSERT_TRUE(AmbitTextsFitxers::Obert());
        AmbitTextsFitxers::Guarda(f.c_str(), "abc", 3, data, FILE_ATTRIBUTE_READONLY);
        EXPECT_GT(AmbitTextsFitxers::Retingut(), 3);
        // Another thread has no scope of its own.
        bool altre = true;
        std::thread([&] { altre = AmbitTextsFitxers::Pren(f.c_str(), &text); }).join();
        EXPECT_FALSE(altre);
        // A nested scope shares the texts.
        {
            AmbitTextsFitxers interior(1);
            ASSERT_TRUE(AmbitTextsFitxers::Pren(f.c_str(), &text, &llegida, &atributs));
        }
        EXPECT_EQ(text, "abc");
        EXPECT_EQ(llegida.dwLowDateTime, data.dwLowDateTime);
        EXPECT_EQ(llegida.dwHighDateTime, data.dwHighDateTime);
        EXPECT_EQ(atributs, DWORD(FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ(AmbitTextsFitxers::Retingut(), 0);
        EXPECT_FALSE(AmbitTextsFitxers::Pren(f.c_str(), &text));
        // Past the budget: not kept.
        std::string gran(2000, 'g');
        AmbitTextsFitxers::Guarda(f.c_str(), gran.data(), gran.size(), data, 0);
        EXPECT_FALSE(AmbitTextsFitxers::Pren(f.c_str(), &text));

        struct Fila {
            const char *que;
            std::function<void()> canvia;
            bool queda;
        };
        const std::string temporal = W(folder) + "\\nou.tmp";
        const Fila files[] = {
            {"nothing done", [] {}, true},
            {"read again", [&] { std::fclose(ObreFitxer(f.c_str(), "rb")); }, true},
            {"another file written", [&] { std::fclose(ObreFitxer((W(folder) + "\\altre.txt").c_str(), "ab")); }, true},
            {"opened to be written", [&] { std::fclose(ObreFitxer(f.c_str(), "r+b")); }, false},
            {"written under another spelling", [&] { std::fclose(ObreFitxer(altra.c_str(), "ab")); }, false},
            {"forgotten on request", [&] { AmbitTextsFitxers::Oblida(f.c_str()); }, false},
            {"its attributes set", [&] { PosaAtributsFitxer(f.c_str(), FILE_ATTRIBUTE_ARCHIVE); }, false},
            {"its date set", [&] { CanviaDataFitxer(f.c_str(), nullptr); }, false},
            {"replaced",
             [&] {
                 std::ofstream(folder + "/nou.tmp") << "def";
                 EXPECT_EQ(SubstitueixFitxer(f.c_str(), temporal.c_str()), DWORD(0));
             },
             false},
            {"another file renamed",
             [&] {
                 EXPECT_EQ(CanviaNomFitxer((W(folder) + "\\altre.txt").c_str(), (W(folder) + "\\altre2.txt").c_str()), 0);
                 EXPECT_EQ(CanviaNomFitxer((W(folder) + "\\altre2.txt").c_str(), (W(folder) + "\\altre.txt").c_str()), 0);
             },
             false},
            {"removed", [&] { EXPECT_EQ(EsborraFitxer(f.c_str()), 0); }, false},
        };
        for (const Fila &r : files) {
            if (!fs::exists(folder + "/taula.dbf")) std::ofstream(folder + "/taula.dbf") << "abc";
            AmbitTextsFitxers::Guarda(f.c_str(), "abc", 3, data, 0);
            r.canvia();
            EXPECT_EQ(AmbitTextsFitxers::Pren(f.c_str(), &text), r.queda) << r.que;
            AmbitTextsFitxers::Oblida(f.c_str());
            EXPECT_EQ(AmbitTextsFitxers::Retingut(), 0) << r.que;
        }
    }
    EXPECT_FALSE(AmbitTextsFitxers::Obert());
    fs::remove_all(folder);
}
