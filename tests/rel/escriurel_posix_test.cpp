#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "general/ini.h"
#include "rel/campsrel.h"
#include "rel/e_rel_qx.h"
#include "relfix.h"

namespace {

// A REL rewritten on a full disk (a file-size limit in a child stands for it): the call fails with one
// box naming the REL, and the old REL is left whole.
TEST(EscriuRELDiscPle, AFailedWriteLeavesTheOldRELWhole)
{
    tvtest::ObreTaulesMissatges();
    relfix::Carpeta c("escriurel_ple");
    const std::string vell = "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n";
    std::string rel = c.Fitxer("ple.rel", vell);
    std::fflush(nullptr);
    pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        tvtest::ResetUser();
        BDXP *b = CreaBDXP(40);
        if (!b) _exit(4);
        for (uint32_t i = 0; i < 40; i++) {
            std::string nom = "CAMP" + std::to_string(i);
            OmpleCampBDXP(&b->Camp[i], nom.c_str(), std::string(100, 'd').c_str(), 'C', 10, 0, CAMP_VISIBLE);
        }
        BD_TAULA bd;
        InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int r = DesaRELDeTaula(rel.c_str(), &bd, 0);
        bool dit = tvtest::User().boxes.size() == 1 && tvtest::User().boxes[0].text.find("ple.rel") != std::string::npos;
        if (r != -1 || !dit) {
            fprintf(stderr, "result %d, boxes:\n", r);
            for (auto &x : tvtest::User().boxes) fprintf(stderr, "%s\n", x.text.c_str());
        }
        _exit(r == -1 && dit ? 0 : 3);
    }
    int estat = 0;
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/ple.rel"), vell);
    OblidaFitxerINI(rel.c_str());
}

// An old REL rewritten for a field's new description on a full disk: the edit fails with a box naming the
// REL, and the old REL is left whole.
TEST(EscriuRELDiscPle, AFailedREL1RewriteLeavesTheOldRELWhole)
{
    tvtest::ObreTaulesMissatges();
    relfix::Carpeta c("campsrel_ple");
    std::string dbf = c.Fitxer("t.dbf", relfix::DBF({{"NOM", 'C', 20}}, {}));
    const std::string vell = "[PRINCIPAL]\r\nNOM=Name\r\n[ALTRES]\r\n" + std::string(200, ';') + "\r\n";
    c.Fitxer("t.rel", vell);
    std::fflush(nullptr);
    pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        tvtest::ResetUser();
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        int r = CanviaDescriptorCampREL(dbf.c_str(), 0, "A longer name");
        bool dit = tvtest::User().boxes.size() == 1 && tvtest::User().boxes[0].text.find("t.rel") != std::string::npos;
        _exit(r == 0 && dit ? 0 : 3);
    }
    int estat = 0;
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), vell);
    std::string resta = tvtest::CommandOutput("ls " + c.Linux());
    EXPECT_EQ(resta, "t.dbf\nt.rel\n");
}

} // namespace
