#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "general/ini.h"
#include "rel/e_rel_qx.h"
#include "rel/rel1.h"
#include "relfix.h"

namespace {

// An old-form rewrite and a cleaning on a full disk (a file-size limit in a child stands for it): each
// fails with one box naming the REL, the old REL is left whole and no work file stays behind.
TEST(REL1DiscPle, AFailedRewriteLeavesTheOldRELWhole)
{
    tvtest::ObreTaulesMissatges();
    relfix::Carpeta c("rel1_ple");
    const std::string vell = "[PRINCIPAL]\r\nIdGrafic=\r\nNOM=Name\r\n[COLOR_TEXT]\r\nA=1\r\n";
    std::string rel = c.Fitxer("t.rel", vell);
    std::string net = c.Fitxer("n.rel", "[A]\r\n" + std::string(100, 'x') + "\r\n[PRINCIPAL]\r\nNOM=Name\r\n");
    std::fflush(nullptr);
    pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        tvtest::ResetUser();
        BDXP *b = CreaBDXP(20);
        if (!b) _exit(4);
        for (uint32_t i = 0; i < 20; i++)
            OmpleCampBDXP(&b->Camp[i], ("CAMP" + std::to_string(i)).c_str(), "A description", 'C', 10, 0,
                          CAMP_VISIBLE);
        BD_TAULA bd;
        InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        int r = DesaRELDeTaula(rel.c_str(), &bd, ESCRIU_REL_FORMA_REL1);
        bool dit = tvtest::User().boxes.size() == 1 && tvtest::User().boxes[0].text.find("t.rel") != std::string::npos;
        tvtest::ResetUser();
        int n = EsborraDescripcioREL1(b, net.c_str());
        dit = dit && tvtest::User().boxes.size() == 1 &&
              tvtest::User().boxes[0].text.find("n.rel") != std::string::npos;
        _exit(r == -1 && n == 1 && dit ? 0 : 3);
    }
    int estat = 0;
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), vell);
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/n.rel"), "[A]\r\n" + std::string(100, 'x') + "\r\n[PRINCIPAL]\r\nNOM=Name\r\n");
    EXPECT_EQ(tvtest::CommandOutput("ls " + c.Linux()), "n.rel\nt.rel\n");
}

} // namespace
