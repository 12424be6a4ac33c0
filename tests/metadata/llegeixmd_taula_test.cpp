// The layer's main table in the metadata record: read with the REL's other sections, written back by the
// metadata writer (the table sections as Python's configparser reads them), and left alone on request.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades_rel.h"
#include "prova_res.h"
#include "testenv.h"
#include "../rel/relfix.h"

namespace {

// A points layer: its data file (an extent in its header), its DBF and a REL with metadata and table.
const char *const kRelTaulaMD =
    "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
    "[METADADES]\nFileIdentifier=fites_1\nMDIdiom=cat\nlanguage=cat\n"
    "[IDENTIFICATION]\ncode=F-1\nDatasetTitle=Fites\n"
    "[EXTENT]\nMinX=10\nMaxX=20\nMinY=30\nMaxY=40\n"
    "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\nTipusRelacio=RELACIO_1_N_DICC\n"
    "[TAULA_PRINCIPAL:ID_GRAFIC]\nvisible=0\n"
    "[TAULA_PRINCIPAL:ALT]\ndescriptor=Height\nunitats=m\n"
    "[TAULA_PRINCIPAL:NOM]\ndescriptor=Name\nTractamentVariable=Ordinal\n";

class TaulaRelMD : public ProvaMetadadesRes {
  protected:
    TaulaRelMD() : ProvaMetadadesRes("taulamd_") {}
    std::string CapaFites(bool amb_dbf)
    {
        tvtest::WriteFile(carpeta + "/fites.pnt", std::string(48, '\0'));
        if (amb_dbf)
            tvtest::WriteFile(carpeta + "/fitesT.dbf",
                              relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"ALT", 'N', 8, 2}, {"NOM", 'C', 20}},
                                          {{"1", "12.50", "Puig"}, {"2", "3.25", "Coll"}}));
        tvtest::WriteFile(carpeta + "/fitesT.rel", kRelTaulaMD);
        std::string rel = w + "\\fitesT.rel";
        OblidaFitxerINI(rel.c_str());
        return rel;
    }
    std::string TextCaixes()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

// Read, written into an emptied REL (so every table key comes from the record), read again: the same
// record, and the table's keys are those a REL of that table has.
TEST_F(TaulaRelMD, TheMainTableRoundTrips)
{
    std::string rel = CapaFites(true);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextCaixes();
    ASSERT_NE(md->taula.descriptor, nullptr);
    BDXP *b = DonaBDXPDeBD(&md->taula);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->ncamps, 3u);
    EXPECT_STREQ(b->Camp[1].NomCamp, "ALT");
    EXPECT_EQ(b->IdGrafic, 0u);

    EXPECT_EQ(EscriuMetadades(rel.c_str(), md, ESCRIU_MD_REL_BUIT | ESCRIU_MD_MANTE_DATA_ORGANISMES), 0) << TextCaixes();
    METADADES_CAPA *altre = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &altre, nullptr, 0), 0) << TextCaixes();
    ASSERT_NE(altre->taula.descriptor, nullptr);
    EXPECT_EQ(ComparaMetadades(md, altre, 0), 0);
    AlliberaMetadades(md);
    AlliberaMetadades(altre);

    std::string script = carpeta + "/claus_taula.py";
    tvtest::WriteFile(script, "import configparser, sys\n"
                              "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                              "c.optionxform = str\n"
                              "c.read_string(open(sys.argv[1], encoding='cp1252').read())\n"
                              "for s in c.sections():\n"
                              "    for k, v in c.items(s):\n"
                              "        print(s + '|' + k + '=' + v)\n");
    std::string claus = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " +
                                              tvtest::QuoteForCommand(carpeta + "/fitesT.rel") + " 2>&1");
    ASSERT_NE(claus.find("VERSIO|"), std::string::npos) << "python3 with configparser is needed: " << claus;
    for (const char *clau : {"VERSIO|Vers=4", "VERSIO|SubVers=3", "VERSIO|VersMetaDades=5", "TAULA_PRINCIPAL|IdGrafic=ID_GRAFIC",
                             "TAULA_PRINCIPAL|TipusRelacio=RELACIO_1_N_DICC", "TAULA_PRINCIPAL:ID_GRAFIC|visible=0",
                             "TAULA_PRINCIPAL:ALT|descriptor=Height", "TAULA_PRINCIPAL:ALT|unitats=m",
                             "TAULA_PRINCIPAL:NOM|descriptor=Name", "TAULA_PRINCIPAL:NOM|TractamentVariable=Ordinal",
                             "IDENTIFICATION|DatasetTitle=Fites", "EXTENT|MaxY=40"})
        EXPECT_NE(claus.find(std::string(clau) + "\n"), std::string::npos) << clau << "\n" << claus;
}

// Flag 0x0001 opens no table: an unreadable one then sets no bit; without it the reading says so (0x0C).
// Written with the flag, no table section is written.
TEST_F(TaulaRelMD, TheTableIsLeftAloneOnRequest)
{
    std::string rel = CapaFites(false);
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULA), 0) << TextCaixes();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->taula.descriptor, nullptr);
    AlliberaMetadades(md);
    md = nullptr;
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0) & 0x0C, 0x0C);
    EXPECT_FALSE(tvtest::User().boxes.empty());
    AlliberaMetadades(md);

    rel = CapaFites(true);
    md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextCaixes();
    ASSERT_NE(md->taula.descriptor, nullptr);
    EXPECT_EQ(EscriuMetadades(rel.c_str(), md, ESCRIU_MD_REL_BUIT | LLEGEIX_MD_SENSE_TAULA), 0) << TextCaixes();
    AlliberaMetadades(md);
    OblidaFitxerINI(rel.c_str());
    EXPECT_TRUE(HiHaSeccioINI("IDENTIFICATION", rel.c_str()));
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL", rel.c_str()));
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:ALT", rel.c_str()));
    OblidaFitxerINI(rel.c_str());
}

} // namespace
