#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include "general/ini.h"
#include "rel/campsrel.h"
#include "rel/e_rel_qx.h"
#include "relfix.h"
#include "file_size_limit.h"

namespace {

// A REL rewritten on a full disk (a file-size limit in a child stands for it): the call fails with one
// box naming the REL, and the old REL is left whole.
TEST(EscriuRELDiscPle, AFailedWriteLeavesTheOldRELWhole)
{
    tvtest::ObreTaulesMissatges();
    relfix::Carpeta c("escriurel_ple");
    const std::string vell = "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n";
    std::string rel = c.Fitxer("ple.rel", vell);
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(1024, [&] {
                  BDXP *b = CreaBDXP(40);
                  ASSERT_NE(b, nullptr);
                  for (uint32_t i = 0; i < 40; i++) {
                      std::string nom = "CAMP" + std::to_string(i);
                      OmpleCampBDXP(&b->Camp[i], nom.c_str(), std::string(100, 'd').c_str(), 'C', 10, 0, CAMP_VISIBLE);
                  }
                  BD_TAULA bd;
                  InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);
                  EXPECT_EQ(DesaRELDeTaula(rel.c_str(), &bd, 0), -1);
                  ASSERT_EQ(tvtest::User().boxes.size(), 1u);
                  EXPECT_NE(tvtest::User().boxes[0].text.find("ple.rel"), std::string::npos) << tvtest::User().boxes[0].text;
              }),
              0);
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
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(64, [&] {
                  EXPECT_EQ(CanviaDescriptorCampREL(dbf.c_str(), 0, "A longer name"), 0);
                  ASSERT_EQ(tvtest::User().boxes.size(), 1u);
                  EXPECT_NE(tvtest::User().boxes[0].text.find("t.rel"), std::string::npos);
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), vell);
    std::string resta = tvtest::CommandOutput("ls " + c.Linux());
    EXPECT_EQ(resta, "t.dbf\nt.rel\n");
}

} // namespace
