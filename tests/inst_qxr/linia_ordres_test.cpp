// The installer's command line as the program receives it: a child of this test binary reads its own
// command line with the installer's switch reader, started the way the commands the installer writes are
// started (the system's process call with the very line of an uninstall entry or a shortcut, and on Linux
// a person's shell with the arguments typed there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "general/camins.h"
#include "general/ordres.h"
#include "instalad.h"
#include "testenv.h"
#ifndef _WIN32
#include "compat/paths.h"
#endif

namespace {

constexpr char kSortida[] = "TALVERA_LINIA_SORTIDA";

// What the child read: result, target folder, uninstall flag and source package, one a line.
std::string Llegit(int resultat, const char *desti, int desinstalar, const char *origen)
{
    return std::to_string(resultat) + "\n" + (desti ? desti : "(cap)") + "\n" + std::to_string(desinstalar) + "\n" +
           (origen ? origen : "(cap)") + "\n";
}

class LiniaOrdres : public ::testing::Test {
protected:
    void SetUp() override { sortida_ = tvtest::NewFolder("linia") + "/llegit.txt"; }

    // Starts the child with the given start (a function that starts this binary and waits), reads its report.
    template <class Arrenca> std::string Executa(Arrenca arrenca)
    {
        tvtest::EnvVariable sortida(kSortida, sortida_.c_str());
        // The child's test is chosen by the environment: its command line holds only the installer's switches.
        tvtest::EnvVariable filtre("GTEST_FILTER", "LiniaOrdresFill.DISABLED_LlegeixLaSevaLinia"),
            desactivats("GTEST_ALSO_RUN_DISABLED_TESTS", "1");
        tvtest::EnvVariable index("GTEST_SHARD_INDEX", nullptr), total("GTEST_TOTAL_SHARDS", nullptr);
        tvtest::WriteFile(sortida_, "");
        arrenca();
        return tvtest::ReadFile(sortida_);
    }

    std::string sortida_;
};

std::string AquestPrograma()
{
    char cami[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, cami, sizeof cami);
    return std::string(cami, n);
}

// The line of an uninstall entry or a shortcut, given to the system's process call as it stands (the
// uninstall entry is run so, and a shortcut's program with its arguments).
TEST_F(LiniaOrdres, TheLineOfAnEntryReachesTheSwitchReaderWhole)
{
    struct Cas {
        const char *arguments;
        std::string llegit;
    } casos[] = {
        {"/DT=\"c:\\Talvera\" /UNINSTALL", Llegit(0, "c:\\Talvera", 1, nullptr)},
        // A separator before the closing quote is a separator, not an escape.
        {"/DT=\"c:\\My Dir\\\" /UNINSTALL", Llegit(0, "c:\\My Dir", 1, nullptr)},
        {"/DT=\"d:\\\" /UNINSTALL", Llegit(0, "d:\\", 1, nullptr)},
        {"/DT=\"c:\\L'Oficina de Talvera\" /IDIOMA=ENG", Llegit(0, "c:\\L'Oficina de Talvera", 0, nullptr)},
        {"/DT=\"c:\\An\xe0lisi\"  /UNINSTALL", Llegit(0, "c:\\An\xe0lisi", 1, nullptr)},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.arguments);
        std::string linia = "\"" + AquestPrograma() + "\" " + c.arguments;
        std::string llegit = Executa([&] {
            STARTUPINFOA si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            ASSERT_TRUE(CreateProcessA(nullptr, linia.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
            EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        });
        EXPECT_EQ(llegit, c.llegit);
    }
}

#ifndef _WIN32
// The same switches typed into a Linux shell: the layer hands the program the line a person types on
// Windows, quotes as the person wrote them and no escapes the switch reader does not know.
TEST_F(LiniaOrdres, ArgumentsFromALinuxShellReadAsTypedOnWindows)
{
    struct Cas {
        std::vector<std::string> arguments;
        std::string llegit;
    } casos[] = {
        {{"/DT=\"c:\\Talvera\"", "/UNINSTALL"}, Llegit(0, "c:\\Talvera", 1, nullptr)},
        {{"/DT=\"c:\\My Dir\\\"", "/UNINSTALL"}, Llegit(0, "c:\\My Dir", 1, nullptr)},
        {{"/DT=c:\\My Dir\\", "/UNINSTALL"}, Llegit(0, "c:\\My Dir", 1, nullptr)},
        {{"/DT=c:\\L'Oficina de Talvera", "/IDIOMA=ENG"}, Llegit(0, "c:\\L'Oficina de Talvera", 0, nullptr)},
        {{"/DT=c:\\An\xc3\xa0lisi"}, Llegit(0, "c:\\An\xe0lisi", 0, nullptr)},
    };
    for (const Cas &c : casos) {
        std::string ordre = tvtest::QuoteForCommand(compat::LinuxPath(AquestPrograma()));
        for (const std::string &a : c.arguments) ordre += " " + tvtest::QuoteForCommand(a);
        SCOPED_TRACE(ordre);
        std::string llegit = Executa([&] { EXPECT_EQ(tvtest::RunCommand(ordre), 0); });
        EXPECT_EQ(llegit, c.llegit);
    }
}
#endif

// Writes a child's report where its parent asked.
void Informa(const char *sortida, const std::string &text)
{
    HANDLE f = CreateFileA(sortida, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD escrit = 0;
    WriteFile(f, text.data(), DWORD(text.size()), &escrit, nullptr);
    CloseHandle(f);
}

} // namespace

// The child: the installer's reading of its own command line, reported to the parent.
TEST(LiniaOrdresFill, DISABLED_LlegeixLaSevaLinia)
{
    const char *sortida = getenv(kSortida);
    if (!sortida) GTEST_FAIL() << "runs only as the child of another test, which names it";
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string linia = LiniaOrdresSenseNomPrograma(GetCommandLineA());
    std::vector<char> copia(linia.begin(), linia.end());
    copia.push_back(0);
    ReiniciaEstatInstalador();
    free(DirectoriTreball);
    DirectoriTreball = nullptr;
    int r = LlegeixLiniaOrdresInstalador(copia.data());
    Informa(sortida, Llegit(r, EstatInstalador.DirDesti, EstatInstalador.Desinstalar, EstatInstalador.CamiOrigen));
    ReiniciaEstatInstalador();
    free(DirectoriTreball);
    DirectoriTreball = nullptr;
}

// The child as one of the product's programs started by a verb of the shell: the working folder of
// "/DT=" as the programs read it, then the other arguments after the program's name, one a line.
TEST(LiniaOrdresFill, DISABLED_LlegeixComUnPrograma)
{
    const char *sortida = getenv(kSortida);
    if (!sortida) GTEST_FAIL() << "runs only as the child of another test, which names it";
    std::string linia = LiniaOrdresSenseNomPrograma(GetCommandLineA());
    std::vector<char> copia(linia.begin(), linia.end());
    copia.push_back(0);
    char carpeta[MAX_PATH] = "";
    if (ExtreuParametreLiniaComandes(copia.data(), "/DT=", 0, 1, carpeta, sizeof carpeta, 0)) TreuCometes(carpeta);
    std::string informe = std::string("DT=") + carpeta + "\n";
    int32_t n = 0;
    char **arguments = DivideixLiniaComandes(copia.data(), &n);
    for (int32_t i = 0; i < n; i++) informe += std::string(arguments[i]) + "\n";
    for (int32_t i = 0; i < n; i++) free(arguments[i]);
    free(arguments);
    Informa(sortida, informe);
}
