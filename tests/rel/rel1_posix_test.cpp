#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include "general/ini.h"
#include "rel/e_rel_qx.h"
#include "rel/rel1.h"
#include "relfix.h"
#include "file_size_limit.h"
#include "metadata/taula_capa.h"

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
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(64, [&] {
                  BDXP *b = CreaBDXP(20);
                  ASSERT_NE(b, nullptr);
                  for (uint32_t i = 0; i < 20; i++)
                      OmpleCampBDXP(&b->Camp[i], ("CAMP" + std::to_string(i)).c_str(), "A description", 'C', 10, 0,
                                    CAMP_VISIBLE);
                  BD_TAULA bd;
                  InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);
                  EXPECT_EQ(DesaRELDeTaula(rel.c_str(), &bd, ESCRIU_REL_FORMA_REL1), -1);
                  ASSERT_EQ(tvtest::User().boxes.size(), 1u);
                  EXPECT_NE(tvtest::User().boxes[0].text.find("t.rel"), std::string::npos);
                  tvtest::ResetUser();
                  EXPECT_EQ(EsborraDescripcioREL1(b, net.c_str()), 1);
                  ASSERT_EQ(tvtest::User().boxes.size(), 1u);
                  EXPECT_NE(tvtest::User().boxes[0].text.find("n.rel"), std::string::npos);
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), vell);
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/n.rel"), "[A]\r\n" + std::string(100, 'x') + "\r\n[PRINCIPAL]\r\nNOM=Name\r\n");
    EXPECT_EQ(tvtest::CommandOutput("ls " + c.Linux()), "n.rel\nt.rel\n");
}

} // namespace
