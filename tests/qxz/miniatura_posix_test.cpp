// The thumbnail asked of the suite's main program: none by default, the program missing, and a program that
// never answers, which the waits end and which is stopped (its process id read from a file it writes).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

// A process that has ended and been reaped has no /proc entry; one that ended unreaped is a zombie.
bool ProcesViu(long pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    if (!f) return false;
    std::string linia;
    std::getline(f, linia);
    size_t tanca = linia.rfind(')');
    return tanca != std::string::npos && tanca + 2 < linia.size() && linia[tanca + 2] != 'Z';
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
    // A main program that records its process and its arguments, then waits for ever without a window.
    std::string programa = f + "/programes/VI32.exe";
    tvtest::WriteFile(programa, "#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                                "echo $$ > \"$(dirname \"$0\")/pid\"\n"
                                "exec sleep 100000\n");
    ASSERT_EQ(chmod(programa.c_str(), 0755), 0);
    {
        // A tenth of the waits keeps the test short; whatever the machine's load, they end by count.
        ProgramaMiniaturaProva p(f + "/programes", 10);
        EXPECT_EQ(DemanaMiniaturaAlPrograma(tvtest::W(f + "/m.jpeg").c_str(), tvtest::W(f + "/capa.img").c_str()), 1);
    }
    ASSERT_TRUE(std::filesystem::exists(f + "/programes/pid")) << "the main program was not started";
    long pid = std::atol(tvtest::ReadFile(f + "/programes/pid").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(ProcesViu(pid)) << "the main program still runs";
    if (ProcesViu(pid)) kill(pid_t(pid), SIGKILL);
    EXPECT_EQ(tvtest::ReadFile(f + "/programes/arguments"), tvtest::W(f + "/capa.img") + "\n/HWND_SQX\n/MUT\n/~\n");
    EXPECT_FALSE(std::filesystem::exists(f + "/m.jpeg"));
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
