// The thumbnail asked of the suite's main program: none by default, the program missing, and a program that
// never answers, which the waits end and which is stopped (looked for among the processes by its path).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "general/missatge.h"
#include "qxz/qxz_miniatura.h"

#include "testenv.h"

namespace {

// The main program's folder and the scale of the waits while a test lives.
class ProgramaMiniaturaProva {
  public:
    ProgramaMiniaturaProva(const std::string &carpeta, uint32_t escala)
    {
        CarpetaProgramaPrincipalQXZ = strdup(tvtest::W(carpeta).c_str());
        EscalaEsperesMiniaturaQXZ = escala;
    }
    ~ProgramaMiniaturaProva()
    {
        std::free(CarpetaProgramaPrincipalQXZ);
        CarpetaProgramaPrincipalQXZ = nullptr;
        EscalaEsperesMiniaturaQXZ = 100;
    }
};

// The processes still running (not ended, not zombies) whose command line begins with the text.
std::vector<long> ProcessosVius(const std::string &inici)
{
    std::vector<long> vius;
    for (const auto &e : std::filesystem::directory_iterator("/proc")) {
        std::string nom = e.path().filename().string();
        if (nom.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmd(e.path() / "cmdline"), stat(e.path() / "stat");
        std::string linia, estat;
        std::getline(cmd, linia, '\0');
        std::getline(stat, estat);
        size_t tanca = estat.rfind(')');
        bool zombi = tanca != std::string::npos && tanca + 2 < estat.size() && estat[tanca + 2] == 'Z';
        if (!zombi && linia.rfind(inici, 0) == 0) vius.push_back(std::atol(nom.c_str()));
    }
    return vius;
}

} // namespace

TEST(MiniaturaPrograma, WithoutAMainProgramThereIsNoThumbnailAndNothingIsShown)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("miniatura_cap");
    tvtest::WriteFile(f + "/capa.img", "dades");
    EXPECT_EQ(DemanaMiniaturaAlPrograma(tvtest::W(f + "/m.jpeg").c_str(), tvtest::W(f + "/capa.img").c_str()), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(f + "/m.jpeg"));
}

TEST(MiniaturaPrograma, AMissingMainProgramIsReported)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("miniatura_absent");
    tvtest::WriteFile(f + "/capa.img", "dades");
    ProgramaMiniaturaProva programa(f + "/programes", 100);
    EXPECT_EQ(DemanaMiniaturaAlPrograma(tvtest::W(f + "/m.jpeg").c_str(), tvtest::W(f + "/capa.img").c_str()), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text,
              tvtest::W(f + "/programes") + "\\VI32.exe cannot be run because the product is not completely installed.");
}

TEST(MiniaturaPrograma, AMainProgramThatNeverAnswersIsStoppedAfterTheWaits)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("miniatura_penjat");
    tvtest::WriteFile(f + "/capa.img", "dades");
    // A main program without a window that records its arguments and then waits for ever, as a process
    // whose name is the program's path, so that it can be found afterwards.
    std::string programa = f + "/programes/VI32.exe";
    tvtest::WriteFile(programa, "#!/bin/bash\n"
                                "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                                "exec -a \"$0\" sleep 100000\n");
    ASSERT_EQ(chmod(programa.c_str(), 0755), 0);
    {
        // A tenth of the waits keeps the test short; whatever the machine's load, they end by count.
        ProgramaMiniaturaProva p(f + "/programes", 10);
        EXPECT_EQ(DemanaMiniaturaAlPrograma(tvtest::W(f + "/m.jpeg").c_str(), tvtest::W(f + "/capa.img").c_str()), 1);
    }
    std::vector<long> vius = ProcessosVius(programa);
    EXPECT_TRUE(vius.empty()) << "the main program still runs";
    for (long pid : vius) kill(pid_t(pid), SIGKILL);
    // What it was given, when it got as far as writing it down.
    if (std::filesystem::exists(f + "/programes/arguments")) {
        EXPECT_EQ(tvtest::ReadFile(f + "/programes/arguments"), tvtest::W(f + "/capa.img") + "\n/HWND_SQX\n/MUT\n/~\n");
    }
    EXPECT_FALSE(std::filesystem::exists(f + "/m.jpeg"));
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
