#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include "general/ini.h"
#include "rel/campsrel.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "relfix.h"
#include "file_size_limit.h"
#include "metadata/taula_capa.h"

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

// A layer's table opened through an empty REL has no graphic-identifier field, and its AREA field takes the
// role of its standard name whatever the kind of layer. Its REL written names no "IdGrafic" and keeps the
// role: it reads again as a plain table (with tolerance of the missing key), where the arc layer refuses
// the area role; without tolerance it is refused as a layer's table.
TEST(EscriuRELSenseIdGrafic, ATableOfNoGraphicIdentifierReadsAgainAsAPlainTable)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    auto caixes = [] {
        std::string t;
        for (auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    };
    BD_TAULA bd{}, llegida{};
    relfix::Carpeta c("escriurel_sense_id");
    std::string dbf = relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"NOM", 'C', 20}, {"AREA", 'N', 10}}, {{"1", "a", "2"}});
    for (const char *nom : {"tA", "cA"}) c.Fitxer(std::string(nom) + ".dbf", dbf);
    c.Fitxer("t.arc", "x");
    c.Fitxer("c.arc", "x");
    c.Fitxer("tA.rel", "");
    std::string rel = c.Cami("tA.rel"), copia = c.Cami("cA.rel");
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, "m", 0), 0) << caixes();
    ASSERT_EQ(DesaRELDeTaula(copia.c_str(), &bd, 0), 0) << caixes();
    EscriuCadenaINI(nullptr, nullptr, nullptr, copia.c_str());
    AlliberaCacheINI();
    std::string claus = tvtest::CommandOutput(
        "/usr/bin/python3 -c \"import configparser, sys\nc = configparser.ConfigParser(strict=False)\n"
        "c.optionxform = str\nc.read(sys.argv[1], encoding='latin-1')\n"
        "print(c.has_option('TAULA_PRINCIPAL', 'IdGrafic'), c['GEOMETRIA_I_TOPOLOGIA']['NomCampArea'])\" " +
        tvtest::QuoteForCommand(c.Linux() + "/cA.rel"));
    EXPECT_EQ(claus, "False AREA\n") << "python3 configparser";

    tvtest::ResetUser();
    EXPECT_EQ(ObreTaulaDeCapa(copia.c_str(), &llegida, "m", 0), -1);
    EXPECT_EQ(caixes(), "Wrong file format found in " + copia + "\nField name to link with IdGrafic not found in database\n");
    tvtest::ResetUser();
    ASSERT_EQ(ObreTaulaDeCapa(copia.c_str(), &llegida, "m", LLEGEIX_REL_TOLERANT), 0) << caixes();
    EXPECT_NE(caixes().find("Geotopologic field \"AREA\" not allowed for Arcs layers."), std::string::npos) << caixes();
    BDXP *b = DonaBDXPDeBD(&llegida);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->ncamps, 3u);
    EXPECT_EQ(b->IdGrafic, b->ncamps);
    EXPECT_EQ(b->Camp[2].TipusCampGeoTopo, 0);
    AlliberaBD(&llegida);
    AlliberaBD(&bd);
    AlliberaCacheINI();
}

} // namespace
