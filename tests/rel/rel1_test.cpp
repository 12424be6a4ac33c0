#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "general/ini.h"
#include "rel/e_rel_qx.h"
#include "dbf/relcomu.h"
#include "rel/rel1.h"
#include "relfix.h"
#include "metadata/taula_capa.h"

namespace {

// The names in a folder, sorted, one a line.
std::string FitxersREL1(const std::string &carpeta)
{
    std::vector<std::string> noms;
    for (const auto &e : std::filesystem::directory_iterator(carpeta)) noms.push_back(e.path().filename().string());
    std::sort(noms.begin(), noms.end());
    std::string t;
    for (const std::string &n : noms) t += n + "\n";
    return t;
}

std::string CaixesREL1()
{
    std::string t;
    for (auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

// A table read from its old REL1 with its old links, as the DBF engine reads it.
BDXP *LlegeixAmbEnllacosREL1(const std::string &dbf)
{
    BDXP *b = LlegeixBDXPAmbREL(dbf.c_str());
    if (b && LlegeixEnllacosREL1(b) != 0) {
        DestrueixBDXP(b);
        return nullptr;
    }
    return b;
}

// The old REL1 of a place table: a hidden field, a field linked to a code file, and the three sections that
// a rewrite keeps, one with a commented key line and one with a bare line equal to a field name.
const char kVellREL1[] = "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identifier\r\n;SECRET=Hidden one\r\nNOM=Place name\r\n"
                         "CODI=Code\r\nPAIS=Country\r\n"
                         "\r\n[ASSOCIAT]\r\nNomFitxer=codis.dbf\r\nAssociatRel=CODI\r\nPrincipalRel=CODI\r\n"
                         "CODI=Key\r\nDESC=Description\r\n"
                         "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n"
                         "[ALTRA]\r\nX=1\r\n"
                         "[VISU_LLEGENDA]\r\n;NOTA_1=kept comment\r\nMOSTRA=1\r\n"
                         "[SERIES_CARTO]\r\nNOM\r\n";

class REL1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        memset(&bd, 0, sizeof bd);
    }
    void TearDown() override
    {
        AlliberaBD(&bd);
        AlliberaCacheINI();
    }
    BD_TAULA bd;
};

// The old form written line by line: the principal block, one link block for the old-form link and one
// for the first associated DBF table of a field, then the kept sections; every other section is gone.
// Read back through the DBF engine and written again, the file is the same.
TEST_F(REL1, TheOldFormIsWrittenLineByLineAndReadBack)
{
    relfix::Carpeta c("rel1_escriu");
    std::string dbf = c.Fitxer("t.dbf", relfix::DBF({{"ID", 'N', 5}, {"SECRET", 'C', 10}, {"NOM", 'C', 20},
                                                     {"CODI", 'C', 4}, {"PAIS", 'C', 3}},
                                                    {{"1", "x", "Vic", "A", "CAT"}}));
    c.Fitxer("codis.dbf", relfix::DBF({{"CODI", 'C', 4}, {"DESC", 'C', 20}}, {{"A", "Alpha"}}));
    std::string paisos = c.Fitxer("paisos.dbf", relfix::DBF({{"PAIS", 'C', 3}, {"NOMP", 'C', 20}}, {{"CAT", "Cat"}}));
    std::string rel = c.Fitxer("t.rel", kVellREL1);
    BDXP *b = LlegeixAmbEnllacosREL1(dbf);
    ASSERT_NE(b, nullptr) << CaixesREL1();
    ASSERT_EQ(b->ncamps, 5u);
    ASSERT_EQ(b->Camp[3].visible, CAMP_AMB_FITXER_ASSOCIAT);
    b->Camp[2].separador.text[0] = strdup("Places\r\nand names");
    // The country field leads to two tables: only the first, a DBF, is written.
    BDXP *p = LlegeixBDXPAmbREL(paisos.c_str());
    ASSERT_NE(p, nullptr);
    p->CampRelacional = 0;
    b->Camp[4].visible = CAMP_AMB_TAULES_ASSOCIADES;
    b->Camp[4].NTaulesAssociades = 2;
    b->Camp[4].TaulesAssociades = (BD_TAULA *)calloc(2, sizeof(BD_TAULA));
    InicialitzaBD(&b->Camp[4].TaulesAssociades[0], BD_DBF, p, RELACIO_N_1_DICC);
    InicialitzaBD(&b->Camp[4].TaulesAssociades[1], BD_ODBC, nullptr, RELACIO_N_1_DICC);
    InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);
    ASSERT_EQ(DesaRELDeTaula(rel.c_str(), &bd, ESCRIU_REL_FORMA_REL1), 0) << CaixesREL1();
    const std::string esperat =
        "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identifier\r\n;SECRET=Hidden one\r\n"
        "-SEPARA-=Places\\nand names\r\r\nNOM=Place name\r\nCODI=Code\r\nPAIS=Country\r\n"
        "\r\n[ASSOCIAT]\r\nNomFitxer=codis.dbf\r\nAssociatRel=CODI\r\nPrincipalRel=CODI\r\n"
        "CODI=Key\r\nDESC=Description\r\n"
        "\r\n[ASSOCIAT]\r\nNomFitxer=paisos.dbf\r\nAssociatRel=PAIS\r\nPrincipalRel=PAIS\r\n"
        "PAIS=\r\nNOMP=\r\n"
        "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n"
        "[VISU_LLEGENDA]\r\n;NOTA_1=kept comment\r\nMOSTRA=1\r\n"
        "[SERIES_CARTO]\r\nNOM\r\n";
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), esperat);
    EXPECT_EQ(CaixesREL1(), "");

    AlliberaBD(&bd);
    BDXP *b2 = LlegeixAmbEnllacosREL1(dbf);
    ASSERT_NE(b2, nullptr) << CaixesREL1();
    EXPECT_EQ(b2->Camp[1].visible, CAMP_AMAGAT);
    EXPECT_EQ(b2->Camp[4].visible, CAMP_AMB_FITXER_ASSOCIAT);
    InicialitzaBD(&bd, BD_DBF, b2, RELACIO_1_N_DICC);
    ASSERT_EQ(DesaRELDeTaula(rel.c_str(), &bd, ESCRIU_REL_FORMA_REL1), 0) << CaixesREL1();
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/t.rel"), esperat);
    EXPECT_EQ(FitxersREL1(c.Linux()), "codis.dbf\npaisos.dbf\nt.dbf\nt.rel\n");
}

// The cleaning of an old description cuts the principal section, one [ASSOCIAT] per old-form link and the
// commented link blocks, and not one line of any other section: commented keys and lines equal to a field
// name elsewhere stay.
TEST_F(REL1, TheCleaningCutsOnlyTheOldDescription)
{
    struct Cas {
        const char *vell;
        int enllacos;
        const char *esperat;
    } casos[] = {
        {"[COLOR_TEXT]\r\n;NOTA=a\r\nNOM\r\n[PRINCIPAL]\r\nIdGrafic=\r\nNOM=Name\r\n;AMAGAT=x\r\n"
         "[SERIES_CARTO]\r\nNOM\r\n;CLAU_2=b\r\n",
         0, "[COLOR_TEXT]\r\n;NOTA=a\r\nNOM\r\n[SERIES_CARTO]\r\nNOM\r\n;CLAU_2=b\r\n"},
        {"[PRINCIPAL]\r\nNOM=Name\r\n\r\n[ASSOCIAT]\r\nNomFitxer=a.dbf\r\nK=1\r\n"
         ";[ASSOCIAT]\r\n;NomFitxer=b.dbf\r\n;K=2\r\n\r\n[ASSOCIAT]\r\nNomFitxer=c.dbf\r\n[X]\r\nY=1\r\n",
         1, "[ASSOCIAT]\r\nNomFitxer=c.dbf\r\n[X]\r\nY=1\r\n"},
        {"[A]\r\nB=1\r\n;[ASSOCIAT]\r\n;NomFitxer=b.dbf\r\nC=2\r\n", 0, "[A]\r\nB=1\r\nC=2\r\n"},
        {"[A]\r\nB=1\r\n", 0, "[A]\r\nB=1\r\n"},
    };
    relfix::Carpeta c("rel1_neteja");
    for (const Cas &k : casos) {
        std::string rel = c.Fitxer("n.rel", k.vell);
        BDXP *b = CreaBDXP(2);
        ASSERT_NE(b, nullptr);
        OmpleCampBDXP(&b->Camp[0], "NOM", "", 'C', 10, 0, CAMP_VISIBLE);
        OmpleCampBDXP(&b->Camp[1], "K", "", 'C', 10, 0, k.enllacos ? CAMP_AMB_FITXER_ASSOCIAT : CAMP_VISIBLE);
        EXPECT_EQ(EsborraDescripcioREL1(b, rel.c_str()), 0) << k.vell;
        b->Camp[1].visible = CAMP_VISIBLE;
        DestrueixBDXP(b);
        EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/n.rel"), k.esperat) << k.vell;
    }
    EXPECT_EQ(CaixesREL1(), "");
}

// [VERSIO] moves to the top, leading blank and commented lines go.
TEST_F(REL1, TheVersionSectionMovesToTheTop)
{
    struct Cas {
        const char *vell, *esperat;
    } casos[] = {
        {"; made by hand\r\n\r\n[A]\r\nx=1\r\n[VERSIO]\r\nVers=4\r\n",
         "[VERSIO]\r\nVers=4\r\n\r\n[A]\r\nx=1\r\n"},
        {"\r\n;c\r\n[VERSIO]\r\nVers=4\r\n[A]\r\n", "[VERSIO]\r\nVers=4\r\n[A]\r\n"},
        {";c\r\n[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n"},
    };
    relfix::Carpeta c("rel1_versio");
    for (const Cas &k : casos) {
        std::string rel = c.Fitxer("v.rel", k.vell);
        EXPECT_EQ(MouVersioAlPrincipi(rel.c_str()), 0);
        EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/v.rel"), k.esperat) << k.vell;
    }
    std::string cap = c.Cami("no_hi_es.rel");
    EXPECT_EQ(MouVersioAlPrincipi(cap.c_str()), 1);
    EXPECT_EQ(CaixesREL1(), "Cannot open " + cap + " file.\n");
}

// Symbolisation keys between field indices and names.
TEST_F(REL1, SymbolisationKeysTurnBetweenIndicesAndNames)
{
    relfix::Carpeta c("rel1_simb");
    BDXP *b = CreaBDXP(10);
    ASSERT_NE(b, nullptr);
    for (uint32_t i = 0; i < 10; i++)
        OmpleCampBDXP(&b->Camp[i], ("C" + std::to_string(i)).c_str(), "", 'C', 4, 0, CAMP_VISIBLE);
    InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);

    std::string rel = c.Fitxer("s.rel", "[S]\nCampTextOQueIndexaColor=1\nCampQueIndexaGruix=\nCampQueIndexaRadi=12\n"
                                        "CampQueIndexaNomSimbol=0\n");
    EXPECT_EQ(ConverteixClausSimbolitzacioANoms(b, rel.c_str(), "S"), 0);
    struct Clau {
        const char *clau, *valor;
    };
    auto Comprova = [&](const std::vector<Clau> &claus) {
        for (const Clau &k : claus) {
            bool hi_es = HiHaClauINI("S", k.clau, rel.c_str());
            EXPECT_EQ(hi_es, k.valor != nullptr) << k.clau;
            if (hi_es && k.valor) {
                EXPECT_EQ(relcomu::Valor(rel.c_str(), "S", k.clau), k.valor) << k.clau;
            }
        }
    };
    Comprova({{"CampTextOQueIndexaColor", "C1"}, {"CampQueIndexaRadi", "12"}, {"CampQueIndexaNomSimbol", "C0"}});

    // A key through another table and a key naming no field become constants; one message after all four.
    rel = c.Fitxer("s2.rel", "[S]\nCampTextOQueIndexaColor=c3\nColorConstant_L=1\nCampQueIndexaGruix=T`C1\n"
                             "GruixConstant_L=3\nCampQueIndexaRadi=CAP\nRadiConstant=2\nCampQueIndexaNomSimbol=C9\n");
    EXPECT_EQ(ConverteixClausSimbolitzacioAIndexs(&bd, rel.c_str(), "S"), 1);
    Comprova({{"CampTextOQueIndexaColor", "3"}, {"ColorConstant_L", "1"}, {"CampQueIndexaGruix", nullptr},
              {"GruixConstant_L", nullptr}, {"CampQueIndexaRadi", nullptr}, {"RadiConstant", nullptr},
              {"CampQueIndexaNomSimbol", "9"}, {"TextPunt", nullptr}});
    EXPECT_EQ(CaixesREL1(), "Some visualization properties indicated in file " + rel +
                                " are indexed by fields that aren't from the main table. This is not supported in "
                                "REL1 format and they have become constant visualization properties instead of "
                                "indexed ones.\n");

    tvtest::ResetUser();
    rel = c.Fitxer("s3.rel", "[S]\nCampTextOQueIndexaColor=X`Y\nColorConstant_L=1\nColorConstant_P=2\n"
                             "N_ClassesLleg=4\nTextPunt=1\n");
    EXPECT_EQ(ConverteixClausSimbolitzacioAIndexs(&bd, rel.c_str(), "S"), 1);
    Comprova({{"CampTextOQueIndexaColor", nullptr}, {"ColorConstant_L", nullptr}, {"ColorConstant_P", nullptr},
              {"N_ClassesLleg", nullptr}, {"TextPunt", "0"}});

    tvtest::ResetUser();
    BD_TAULA odbc;
    InicialitzaBD(&odbc, BD_ODBC, b, RELACIO_1_N_DICC);
    EXPECT_EQ(ConverteixClausSimbolitzacioAIndexs(&odbc, rel.c_str(), "S"), 2);
    EXPECT_EQ(CaixesREL1(), "Main table has to be a DBF file\n");
}

} // namespace
