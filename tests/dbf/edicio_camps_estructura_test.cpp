// Field edits of DBF tables: removing, inserting, creating, moving, copying, duplicating and renaming
// fields, each compared with a table written byte by byte and read by dbfread; the checks that refuse an
// edit before anything changes; the REL kept in step; and every edit under a real write failure (a file
// size limit in a child process), which must leave the table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/lect_dbf.h"
#include "edicio_camps_util.h"
#include "general/fitxmem.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/winsis.h"

using namespace dbftest;
using namespace edtest;
namespace fs = std::filesystem;

namespace {

class EdicioCamps : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("edicio_camps");
    }
    void TearDown() override
    {
        OblidaFitxerINI(W(dir + "/t.rel").c_str());
        fs::remove_all(dir);
    }
    std::string Base()
    {
        std::string cami = dir + "/t.dbf";
        tvtest::WriteFile(cami, FesDBF(CampsBase(), RegistresBase()) + "\x1A");
        return cami;
    }
    // Only the table itself (and its REL) is left in the folder.
    void SenseRestes()
    {
        for (auto &e : fs::directory_iterator(dir)) {
            std::string nom = e.path().filename().string();
            EXPECT_TRUE(nom == "t.dbf" || nom == "t.rel" || nom == "esperat.dbf" || nom == "vistes") << nom;
        }
    }
    std::string dir;
};

CAMP_BDXP NouCamp(const char *nom, char tipus, uint32_t amplada, uint8_t decimals = 0, const char *descripcio = nullptr)
{
    CAMP_BDXP c;
    InicialitzaCampBDXP(&c);
    EXPECT_TRUE(OmpleCampBDXP(&c, nom, descripcio, tipus, amplada, decimals, 1));
    return c;
}

struct CasEstructura {
    const char *nom;
    std::function<bool(const std::string &)> edita; // on the table's Windows path
    std::vector<CampCru> camps;
    std::vector<std::string> registres;
};

} // namespace

TEST_F(EdicioCamps, EditsGiveTheTableWrittenByHandAsDbfreadReadsIt)
{
    static CAMP_BDXP xy[2], z, ult;
    xy[0] = NouCamp("X", 'C', 3);
    xy[1] = NouCamp("Y", 'N', 4, 1);
    z = NouCamp("Z", 'L', 1);
    ult = NouCamp("ULT", 'D', 8);
    const CasEstructura casos[] = {
        {"remove the middle fields", [](const std::string &w) { return EsborraRangCampsFitxerDBF(w.c_str(), 1, 2, 1, 1); },
         {{"ID", 'N', 5}, {"OK", 'L', 1}},
         {"    1T", "   22F", "  333?"}},
        {"remove every field", [](const std::string &w) { return EsborraRangCampsFitxerDBF(w.c_str(), 0, 3, 1, 0); }, {}, {}},
        {"insert two blank fields after the first",
         [](const std::string &w) { return CreaCamp(w.c_str(), 2, 0, xy, 1, 1, 0, 0, 0); },
         {{"ID", 'N', 5}, {"X", 'C', 3}, {"Y", 'N', 4, 1}, {"NOM", 'C', 10}, {"DATA", 'D', 8}, {"OK", 'L', 1}},
         {"    1       Anna      19990102T", "   22       Bernat    20240229F", "  333                         ?"}},
        {"insert before the first", [](const std::string &w) { return CreaCamp(w.c_str(), 1, -1, &z, 1, 1, 0, 0, 0); },
         {{"Z", 'L', 1}, {"ID", 'N', 5}, {"NOM", 'C', 10}, {"DATA", 'D', 8}, {"OK", 'L', 1}},
         {"     1Anna      19990102T", "    22Bernat    20240229F", "   333                  ?"}},
        {"insert after the last",
         [](const std::string &w) { return CreaCamp(w.c_str(), 1, DARRER_CAMP_DBF, &ult, 1, 1, 0, 0, 0); },
         {{"ID", 'N', 5}, {"NOM", 'C', 10}, {"DATA", 'D', 8}, {"OK", 'L', 1}, {"ULT", 'D', 8}},
         {"    1Anna      19990102T        ", "   22Bernat    20240229F        ", "  333                  ?        "}},
        {"move the last field to the front", [](const std::string &w) { return MouCampsFitxerDBF(w.c_str(), 3, 1, -1, 1); },
         {{"OK", 'L', 1}, {"ID", 'N', 5}, {"NOM", 'C', 10}, {"DATA", 'D', 8}},
         {"T    1Anna      19990102", "F   22Bernat    20240229", "?  333                  "}},
        {"move the first two fields to the end", [](const std::string &w) { return MouCampsFitxerDBF(w.c_str(), 0, 2, 3, 1); },
         {{"DATA", 'D', 8}, {"OK", 'L', 1}, {"ID", 'N', 5}, {"NOM", 'C', 10}},
         {"19990102T    1Anna      ", "20240229F   22Bernat    ", "        ?  333          "}},
        {"move a block backwards", [](const std::string &w) { return MouCampsFitxerDBF(w.c_str(), 2, 2, 0, 1); },
         {{"ID", 'N', 5}, {"DATA", 'D', 8}, {"OK", 'L', 1}, {"NOM", 'C', 10}},
         {"    119990102TAnna      ", "   2220240229FBernat    ", "  333        ?          "}},
        {"move a block after one of its own fields", [](const std::string &w) { return MouCampsFitxerDBF(w.c_str(), 1, 2, 1, 1); },
         CampsBase(), RegistresBase()},
        {"copy two fields with their cells after the last",
         [](const std::string &w) { return CopiaCampsFitxerDBF(w.c_str(), 0, 2, 3, 1, 0); },
         {{"ID", 'N', 5}, {"NOM", 'C', 10}, {"DATA", 'D', 8}, {"OK", 'L', 1}, {"ID_1", 'N', 5}, {"NOM_1", 'C', 10}},
         {"    1Anna      19990102T    1Anna      ", "   22Bernat    20240229F   22Bernat    ",
          "  333                  ?  333          "}},
        {"duplicate a field twice", [](const std::string &w) { return DuplicaCampsFitxerDBF(w.c_str(), 1, 1, 2, 1, 0); },
         {{"ID", 'N', 5}, {"NOM", 'C', 10}, {"NOM_2", 'C', 10}, {"NOM_1", 'C', 10}, {"DATA", 'D', 8}, {"OK", 'L', 1}},
         {"    1Anna      Anna      Anna      19990102T", "   22Bernat    Bernat    Bernat    20240229F",
          std::string("  333") + std::string(38, ' ') + "?"}},
        {"rename a field", [](const std::string &w) { return CanviaNomCamp(w.c_str(), 1, "PERSONA", 1, 0); },
         {{"ID", 'N', 5}, {"PERSONA", 'C', 10}, {"DATA", 'D', 8}, {"OK", 'L', 1}},
         RegistresBase()},
    };
    bool dbfread = HiHaDbfread();
    std::vector<std::string> vistes; // result and expected table of each case, read by dbfread at the end
    fs::create_directories(dir + "/vistes");
    for (const CasEstructura &cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::string cami = Base(), esperat = dir + "/esperat.dbf";
        tvtest::ResetUser();
        ASSERT_TRUE(cas.edita(W(cami)));
        tvtest::WriteFile(esperat, FesDBF(cas.camps, cas.registres) + "\x1A");
        Fitxer f = Llegeix(cami), e = Llegeix(esperat);
        EXPECT_TRUE(f.valid);
        EXPECT_TRUE(f.final_1a);
        EXPECT_EQ(f.versio, 3);
        EXPECT_EQ(f.capcalera, 32u * cas.camps.size() + 33);
        EXPECT_EQ(f.camps, e.camps);
        EXPECT_EQ(f.registres, e.registres);
        if (!cas.camps.empty()) {
            std::string k = std::to_string(vistes.size());
            fs::copy_file(cami, dir + "/vistes/r" + k + ".dbf");
            fs::copy_file(esperat, dir + "/vistes/e" + k + ".dbf");
            vistes.push_back(dir + "/vistes/r" + k + ".dbf");
            vistes.push_back(dir + "/vistes/e" + k + ".dbf");
        }
        // The engine reads back what it wrote.
        BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ncamps, cas.camps.size());
        EXPECT_EQ(t->nRegistres, cas.registres.size());
        AlliberaBDXP(t);
        EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
        SenseRestes();
        fs::remove(esperat);
    }
    if (!dbfread) return;
    std::vector<std::string> llegides = Dbfread(vistes, dir);
    for (size_t k = 0; k + 1 < llegides.size(); k += 2) {
        EXPECT_EQ(llegides[k], llegides[k + 1]) << vistes[k];
        EXPECT_EQ(llegides[k].find("Error"), std::string::npos) << llegides[k];
    }
}

TEST_F(EdicioCamps, RemovingEveryFieldLeavesAnEmptyValidTable)
{
    std::string cami = Base();
    ASSERT_TRUE(EsborraRangCampsFitxerDBF(W(cami).c_str(), 0, 3, 1, 0));
    std::string s = tvtest::ReadFile(cami);
    ASSERT_EQ(s.size(), 34u); // the 33-byte header and the end byte
    EXPECT_EQ(L32(s, 4), 0u);
    EXPECT_EQ(L16(s, 8), 33u);
    EXPECT_EQ((uint8_t)s[32], 0x0D);
    // A table without fields takes new ones.
    CAMP_BDXP c = NouCamp("NOU", 'C', 4);
    ASSERT_TRUE(CreaCamp(W(cami).c_str(), 1, -1, &c, 1, 1, 0, 0, 0));
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.camps, (std::vector<CampLlegit>{{"NOU", 'C', 4, 0}}));
    EXPECT_EQ(f.registre, 5u);
    EXPECT_TRUE(f.final_1a);
}

TEST_F(EdicioCamps, CreatingFieldsMakesTheTableWhenItDoesNotExist)
{
    std::string cami = dir + "/t.dbf";
    CAMP_BDXP camps[3] = {NouCamp("CODI", 'N', 6), NouCamp("Descripci\xF3 llarga", 'C', 300), NouCamp("DIA", 'D', 8)};
    ASSERT_TRUE(CreaCamp(W(cami).c_str(), 3, -1, camps, 1, 1, 0, 0, 0));
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.versio, 0x90); // a 'C' wider than 254 and a long name
    EXPECT_EQ(f.camps, (std::vector<CampLlegit>{{"CODI", 'N', 6, 0}, {"Descripci\xF3 llarga", 'C', 300, 0}, {"DIA", 'D', 8, 0}}));
    EXPECT_EQ(f.n, 0u);
    EXPECT_TRUE(f.final_1a);
    std::string s = tvtest::ReadFile(cami);
    EXPECT_EQ((uint8_t)s[29], 0x58); // Windows-1252
}

TEST_F(EdicioCamps, CopiedNamesAreMadeFreeAgainstTheTable)
{
    std::string cami = dir + "/t.dbf";
    tvtest::WriteFile(cami, FesDBF({{"AREA", 'N', 8, 2}, {"AREA_1", 'N', 8, 2}}, {"    1.50    2.25"}));
    ASSERT_TRUE(CopiaCampsFitxerDBF(W(cami).c_str(), 0, 2, 1, 1, 0));
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.camps, (std::vector<CampLlegit>{{"AREA", 'N', 8, 2}, {"AREA_1", 'N', 8, 2}, {"AREA_2", 'N', 8, 2}, {"AREA_1_1", 'N', 8, 2}}));
    EXPECT_EQ(f.registres, (std::vector<std::string>{"    1.50    2.25    1.50    2.25"}));
}

TEST_F(EdicioCamps, NumericSuffixes)
{
    struct {
        const char *nom;
        uint32_t n;
        size_t mida;
        const char *esperat;
    } casos[] = {
        {"AREA", 1, 129, "AREA_1"},
        {"AREA", 12, 11, "AREA_12"},
        {"POBLACIONS", 3, 11, "POBLACIO_3"}, // the suffix over the end of the name
        {"ABCDEFGHIJ", 123456789, 11, "_123456789"},
        {"", 7, 11, "_7"},
    };
    for (auto &c : casos) {
        char *t = AfegeixSufixNumeric(c.nom, c.n, c.mida);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, c.esperat) << c.nom;
        EXPECT_LT(strlen(t), c.mida);
        free(t);
    }
}

TEST_F(EdicioCamps, RefusedEditsChangeNothing)
{
    static CAMP_BDXP n_dec = NouCamp("N2", 'N', 2, 1), d9 = NouCamp("DD", 'D', 8), tipus = NouCamp("T", 'C', 4),
                     c0 = NouCamp("C0", 'C', 1), existent = NouCamp("nom", 'C', 4), dos[2] = {NouCamp("A", 'C', 1), NouCamp("a", 'C', 1)};
    d9.BytesPerCamp = 9;
    tipus.tipus = 'M';
    c0.BytesPerCamp = 0;
    struct {
        const char *nom;
        std::function<bool(const std::string &)> edita;
        const char *missatge;
    } casos[] = {
        {"a reversed range", [](const std::string &w) { return EsborraRangCampsFitxerDBF(w.c_str(), 2, 1, 1, 0); }, "'ini_field'"},
        {"a range beyond the fields", [](const std::string &w) { return EsborraRangCampsFitxerDBF(w.c_str(), 2, 4, 1, 0); }, "'ini_field'"},
        {"decimals in a numeric field of width 2", [](const std::string &w) { return CreaCamp(w.c_str(), 1, 0, &n_dec, 1, 1, 0, 0, 0); }, "format of field N2"},
        {"a date of width 9", [](const std::string &w) { return CreaCamp(w.c_str(), 1, 0, &d9, 1, 1, 0, 0, 0); }, "Date"},
        {"an unknown type", [](const std::string &w) { return CreaCamp(w.c_str(), 1, 0, &tipus, 1, 1, 0, 0, 0); }, "does not support"},
        {"a character field of width 0", [](const std::string &w) { return CreaCamp(w.c_str(), 1, 0, &c0, 1, 1, 0, 0, 0); }, "Character"},
        {"a name already in the table", [](const std::string &w) { return CreaCamp(w.c_str(), 1, 0, &existent, 1, 1, 0, 0, 0); }, "same name"},
        {"two new fields with one name", [](const std::string &w) { return CreaCamp(w.c_str(), 2, 0, dos, 1, 1, 0, 0, 0); }, "same name"},
        {"after below -1", [](const std::string &w) { return CreaCamp(w.c_str(), 1, -2, &n_dec, 1, 1, 0, 0, 0); }, "lower than -1"},
        {"insertion after a missing field", [](const std::string &w) { return CreaCamp(w.c_str(), 1, 7, &dos[0], 1, 1, 0, 0, 0); }, "added after field n: 4"},
        {"moving after a missing field", [](const std::string &w) { return MouCampsFitxerDBF(w.c_str(), 0, 1, 4, 1); }, "moved after field n: 4"},
        {"moving a missing field", [](const std::string &w) { return MouCampsFitxerDBF(w.c_str(), 5, 1, 0, 1); }, "'curent'"},
        {"moving more fields than there are", [](const std::string &w) { return MouCampsFitxerDBF(w.c_str(), 2, 3, 0, 1); }, "'how many'"},
        {"copying after a missing field", [](const std::string &w) { return CopiaCampsFitxerDBF(w.c_str(), 0, 1, 9, 1, 0); }, "moved after field n: 4"},
        {"renaming to another field's name", [](const std::string &w) { return CanviaNomCamp(w.c_str(), 0, "data", 1, 0); }, "same name"},
        {"renaming to a name with a forbidden byte", [](const std::string &w) { return CanviaNomCamp(w.c_str(), 0, "A\nB", 1, 0); }, "Field name is invalid"},
        {"renaming a missing field", [](const std::string &w) { return CanviaNomCamp(w.c_str(), 8, "X", 1, 0); }, "does not contain any valid field"},
    };
    for (auto &cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::string cami = Base();
        std::string abans = tvtest::ReadFile(cami);
        tvtest::ResetUser();
        EXPECT_FALSE(cas.edita(W(cami)));
        if (cas.missatge[0]) {
            EXPECT_TRUE(AlgunaCaixaConte(cas.missatge)) << DarreraCaixa();
        }
        EXPECT_EQ(tvtest::ReadFile(cami), abans);
        SenseRestes();
    }
}

TEST_F(EdicioCamps, MovingTheGraphicIdentifierAsksFirst)
{
    std::string cami = Base();
    tvtest::WriteFile(dir + "/t.rel", "[VERSIO]\r\nVers=5\r\nSubVers=0\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n");
    std::string abans = tvtest::ReadFile(cami);
    for (int resposta : {IDNO, IDYES}) {
        tvtest::ResetUser();
        tvtest::User().QueueAnswer(resposta);
        EXPECT_EQ(MouCampsFitxerDBF(W(cami).c_str(), 0, 1, 2, 1), resposta == IDYES);
        EXPECT_TRUE(AlgunaCaixaConte("Moving field ID_GRAFIC is not recommended")) << DarreraCaixa();
        if (resposta == IDNO) {
            EXPECT_EQ(tvtest::ReadFile(cami), abans);
        }
    }
    EXPECT_EQ(Llegeix(cami).camps[2].nom, "ID");
    // A block moved in front of the identifier moves it too.
    tvtest::ResetUser();
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_FALSE(MouCampsFitxerDBF(W(cami).c_str(), 3, 1, 0, 1));
    EXPECT_TRUE(AlgunaCaixaConte("implies moving the field ID_GRAFIC")) << DarreraCaixa();
}

TEST_F(EdicioCamps, RenamingToALongNameAsksAndWritesTheExtendedForm)
{
    for (int resposta : {IDNO, IDYES}) {
        std::string cami = Base();
        std::string abans = tvtest::ReadFile(cami);
        tvtest::ResetUser();
        tvtest::User().QueueAnswer(resposta);
        EXPECT_EQ(CanviaNomCamp(W(cami).c_str(), 1, "NOM_COMPLET", 1, 0), resposta == IDYES);
        EXPECT_TRUE(AlgunaCaixaConte("NOM_COMPLET")) << DarreraCaixa();
        Fitxer f = Llegeix(cami);
        if (resposta == IDNO) {
            EXPECT_EQ(tvtest::ReadFile(cami), abans);
            continue;
        }
        EXPECT_EQ(f.versio, 0x90);
        EXPECT_EQ(f.camps[1].nom, "NOM_COMPLET");
        EXPECT_EQ(f.registres, RegistresBase());
        EXPECT_TRUE(f.final_1a);
    }
    // Lower case in a classical table asks too.
    std::string cami = Base();
    tvtest::ResetUser();
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_FALSE(CanviaNomCamp(W(cami).c_str(), 1, "Nom", 1, 0));
    EXPECT_TRUE(AlgunaCaixaConte("lowercase")) << DarreraCaixa();
}

TEST_F(EdicioCamps, TheRelFollowsTheFields)
{
    std::string cami = Base(), rel = dir + "/t.rel";
    tvtest::WriteFile(rel, "[VERSIO]\r\nVers=5\r\nSubVers=0\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                           "[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Nom de la persona\r\n"
                           "[TAULA_PRINCIPAL:DATA]\r\ndescriptor=Data de naixement\r\n");
    std::string wrel = W(rel);
    auto descriptor = [&](const char *camp) {
        char buf[128];
        LlegeixCadenaINI((std::string("TAULA_PRINCIPAL:") + camp).c_str(), "descriptor", "-", buf, sizeof buf, wrel.c_str());
        return std::string(buf);
    };
    ASSERT_TRUE(CanviaNomCamp(W(cami).c_str(), 1, "PERSONA", 1, 1));
    EXPECT_EQ(descriptor("PERSONA"), "Nom de la persona");
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:NOM", wrel.c_str()));

    CAMP_BDXP nou = NouCamp("ALTURA", 'N', 6, 2, "Altura en metres");
    ASSERT_TRUE(CreaCamp(W(cami).c_str(), 1, 0, &nou, 1, 1, 1, 1, 0));
    EXPECT_EQ(descriptor("ALTURA"), "Altura en metres");
    char buf[16];
    LlegeixCadenaINI("TAULA_PRINCIPAL:ALTURA", "visible", "", buf, sizeof buf, wrel.c_str());
    EXPECT_STREQ(buf, "0");
    LlegeixCadenaINI("TAULA_PRINCIPAL:ALTURA", "Mida", "", buf, sizeof buf, wrel.c_str());
    EXPECT_STREQ(buf, "6");

    ASSERT_TRUE(EsborraRangCampsFitxerDBF(W(cami).c_str(), 3, 3, 1, 1)); // DATA
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:DATA", wrel.c_str()));
    EXPECT_TRUE(HiHaSeccioINI("TAULA_PRINCIPAL:PERSONA", wrel.c_str()));

    // The REL's descriptions come back with the table.
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 1);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->ncamps, 4u);
    EXPECT_STREQ(t->Camp[1].NomCamp, "ALTURA");
    EXPECT_STREQ(t->Camp[1].DescripcioCamp[0], "Altura en metres");
    EXPECT_STREQ(t->Camp[2].DescripcioCamp[0], "Nom de la persona");
    EXPECT_EQ(t->IdGrafic, 0u);
    AlliberaBDXP(t);
}

TEST_F(EdicioCamps, AnOldRelFollowsTheFieldsLineByLine)
{
    std::string cami = Base(), rel = dir + "/t.rel";
    // A comment before [PRINCIPAL], a hidden field whose name begins with a removed one, a link block of a
    // removed field and a colour block that refers to a removed field by its index.
    tvtest::WriteFile(rel, "; escrit a ma\r\n[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;NOMS=Noms amagats\r\n"
                           "DATA=Data\r\n\r\n[ASSOCIAT]\r\nNomFitxer=altra.dbf\r\nAssociatRel=CODI\r\nPrincipalRel=NOM\r\n"
                           "CODI=Codi\r\n\r\n[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n\r\n[ALTRES]\r\nClau=1\r\n");
    ASSERT_TRUE(EsborraRangCampsFitxerDBF(W(cami).c_str(), 1, 2, 1, 1));
    EXPECT_EQ(tvtest::ReadFile(rel), "; escrit a ma\r\n[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\n;NOMS=Noms amagats\r\n\r\n"
                                     "[ALTRES]\r\nClau=1\r\n");

    tvtest::WriteFile(rel, "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n\r\n\r\n\r\n");
    tvtest::WriteFile(cami, FesDBF(CampsBase(), RegistresBase()) + "\x1A");
    CAMP_BDXP nou = NouCamp("ALTURA", 'N', 6, 2, "Altura en metres");
    ASSERT_TRUE(CreaCamp(W(cami).c_str(), 1, 0, &nou, 1, 1, 1, 1, 0));
    EXPECT_EQ(tvtest::ReadFile(rel), "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;ALTURA=Altura en metres\r\n\r\n");
    ASSERT_TRUE(CanviaNomCamp(W(cami).c_str(), 2, "PERSONA", 1, 1));
    EXPECT_EQ(tvtest::ReadFile(rel), "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nPERSONA=Nom\r\n;ALTURA=Altura en metres\r\n\r\n");
    EXPECT_EQ(Llegeix(cami).camps[2].nom, "PERSONA");
    SenseRestes();
}

TEST_F(EdicioCamps, AnOpenTableInMemoryStaysUsableAfterAnInsertion)
{
    std::string cami = Base();
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    strcpy(t->ModeLectura, "r+b");
    t->ModeAcces = MODE_ACCES_MEMORIA;
    ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
    char cella[16] = "Carme";
    ASSERT_EQ(EscriuCellaBDXP(t, 1, 2, cella, 1), 1); // still in memory when the insertion starts
    CAMP_BDXP nou = NouCamp("NOU", 'C', 3);
    ASSERT_EQ(InsereixCampsBDXP(t, 1, 0, &nou, 1, 1, 0, 0, 0), 0);
    EXPECT_TRUE(EsFitxerBDXPObert(t));
    EXPECT_EQ(t->ncamps, 5u);
    EXPECT_STREQ(t->Camp[1].NomCamp, "NOU");
    ASSERT_EQ(LlegeixCellaBDXP(t, 2, 2, cella), 1);
    EXPECT_EQ(std::string(cella), "Carme     ");
    TancaFitxerBDXP(t, -1);
    AlliberaBDXP(t);
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.registres[2], "  333   Carme             ?");
    EXPECT_TRUE(f.final_1a);
}

TEST_F(EdicioCamps, TheRewrittenTableKeepsItsModeAndLinks)
{
    tvtest::SystemTurn torn(tvtest::kClipboardTurn);
    // The table is edited through a symbolic link to it: the link stays, the table behind it changes.
    std::string cami = Base(), enllac = dir + "/enllac.dbf";
    fs::permissions(cami, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("t.dbf", enllac);
    ASSERT_TRUE(EsborraRangCampsFitxerDBF(W(enllac).c_str(), 2, 2, 1, 0));
    EXPECT_TRUE(fs::is_symlink(enllac));
    EXPECT_EQ(fs::status(cami).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Llegeix(cami).camps.size(), 3u);
    fs::remove(enllac);
    SenseRestes();
}

// ---- A real write failure ----------------------------------------------------------------------------------

namespace {

struct EdicioAmbLimit {
    const char *nom;
    bool creix; // the new table is larger than the old one
    std::function<bool(const std::string &)> edita;
};

const std::vector<EdicioAmbLimit> &EdicionsAmbLimit()
{
    static CAMP_BDXP nou = NouCamp("NOU", 'C', 12);
    static CAMP_BDXP atributs = [] {
        CAMP_BDXP c = NouCamp("DATA", 'C', 8);
        return c;
    }();
    static CAMP_BDXP persona = NouCamp("PERSONA", 'C', 14, 0, "Persona");
    static const std::vector<EdicioAmbLimit> edicions = {
        {"remove", false, [](const std::string &w) { return EsborraRangCampsFitxerDBF(w.c_str(), 1, 1, 1, 1); }},
        {"insert", true, [](const std::string &w) { return CreaCamp(w.c_str(), 1, 0, &nou, 1, 1, 1, 0, 0); }},
        {"move", false, [](const std::string &w) { return MouCampsFitxerDBF(w.c_str(), 3, 1, -1, 1); }},
        {"copy", true, [](const std::string &w) { return CopiaCampsFitxerDBF(w.c_str(), 0, 2, 3, 1, 1); }},
        {"duplicate", true, [](const std::string &w) { return DuplicaCampsFitxerDBF(w.c_str(), 1, 1, 3, 1, 1); }},
        {"widen", true, [](const std::string &w) { return CanviaAmpladaCampFitxerDBF(w.c_str(), 1, 30, 0, 1, 0, 0); }},
        {"narrow", false, [](const std::string &w) { return CanviaAmpladaCampFitxerDBF(w.c_str(), 1, 4, 0, 1, 0, 0); }},
        {"retype", false, [](const std::string &w) { return CanviaTipusCampFitxerDBF(w.c_str(), 0, 'C', 0, 1, 0); }},
        {"date to text", true, [](const std::string &w) { return CanviaAtributsCamp(w.c_str(), 2, &atributs, 1, 0, 1, 0); }},
        {"attributes", true, [](const std::string &w) { return CanviaAtributsCamp(w.c_str(), 1, &persona, 1, 0, 1, 0); }},
        {"long name", true, [](const std::string &w) { return CanviaNomCamp(w.c_str(), 1, "NOM_DE_LA_PERSONA_SENCER", 0, 1); }},
        {"paste", false,
         [](const std::string &w) {
             std::string text;
             for (int i = 0; i < 300; i++) text += "x" + std::to_string(i) + "\r\n";
             return CopiaTextAPortaretalls(text.c_str(), text.size() + 1) == 1 && CopiaCampsFitxerDBF(w.c_str(), 1, 1, -3, 1, 0);
         }},
    };
    return edicions;
}

} // namespace

TEST_F(EdicioCamps, ChildEditsUnderAFileSizeLimit)
{
    const char *cami = getenv("EDICIO_CAMPS_TAULA");
    const char *limit = getenv("EDICIO_CAMPS_LIMIT");
    const char *creix = getenv("EDICIO_CAMPS_CREIX");
    if (!tvtest::AdoptParentPrefix() || !cami || !limit || !creix) GTEST_SKIP() << "run by its parent test";
    tvtest::OpenMessageTables();
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit l = {(rlim_t)atoll(limit), (rlim_t)atoll(limit)};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
    for (const EdicioAmbLimit &e : EdicionsAmbLimit()) {
        if (atoi(creix) && !e.creix) continue;
        SCOPED_TRACE(e.nom);
        tvtest::ResetUser();
        EXPECT_FALSE(e.edita(W(cami)));
        EXPECT_FALSE(tvtest::User().boxes.empty());
    }
    // A descriptor whose edit failed still describes the table, and reads it.
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    CAMP_BDXP nou = NouCamp("NOU", 'C', 40);
    EXPECT_EQ(InsereixCampsBDXP(t, 1, 0, &nou, 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(CanviaAmpladaIDecimalsCamp(t, 1, 60, 0, 1, 0), 1);
    EXPECT_EQ(t->ncamps, 4u);
    EXPECT_EQ(t->BytesPerRegistre, 25u);
    EXPECT_EQ(t->Camp[1].BytesPerCamp, 10u);
    char cella[16];
    ASSERT_EQ(LlegeixCellaBDXPObrint(t, 1, 7, cella), 1);
    EXPECT_EQ(std::string(cella), "nom7      ");
    AlliberaBDXP(t);
}

TEST_F(EdicioCamps, AFailedWriteLeavesTheTableAndItsRelAsTheyWere)
{
    std::string cami = dir + "/t.dbf", rel = dir + "/t.rel";
    std::vector<std::string> registres;
    for (int i = 0; i < 300; i++)
        registres.push_back(FormataText("%5d%-10s%s%c", i, ("nom" + std::to_string(i)).c_str(), i % 3 ? "20011231" : "        ",
                                        "TF?"[i % 3]));
    tvtest::WriteFile(cami, FesDBF(CampsBase(), registres) + "\x1A");
    // Written as the profile cache writes it, so that the bytes can be compared.
    tvtest::WriteFile(rel, "[VERSIO]\r\nVers=5\r\nSubVers=0\r\n\r\n[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Nom\r\n");
    std::string abans = tvtest::ReadFile(cami), rel_abans = tvtest::ReadFile(rel);
    size_t mida = abans.size();
    // Half the table's size fails every edit; a little more than its size fails those that make it grow,
    // after the copy they keep of it.
    for (int creix : {0, 1}) {
        SCOPED_TRACE(creix);
        setenv("EDICIO_CAMPS_TAULA", cami.c_str(), 1);
        setenv("EDICIO_CAMPS_LIMIT", std::to_string(creix ? mida + 10 : mida / 2).c_str(), 1);
        setenv("EDICIO_CAMPS_CREIX", std::to_string(creix).c_str(), 1);
        EXPECT_EQ(tvtest::RunChildTest("EdicioCamps.ChildEditsUnderAFileSizeLimit"), 0);
        unsetenv("EDICIO_CAMPS_TAULA");
        unsetenv("EDICIO_CAMPS_LIMIT");
        unsetenv("EDICIO_CAMPS_CREIX");
        EXPECT_EQ(tvtest::ReadFile(cami), abans);
        EXPECT_EQ(tvtest::ReadFile(rel), rel_abans);
        SenseRestes();
    }
    // Without the limit every edit goes through, and dbfread reads each result.
    fs::create_directories(dir + "/vistes");
    std::vector<std::string> vistes;
    std::vector<size_t> camps;
    for (const EdicioAmbLimit &e : EdicionsAmbLimit()) {
        SCOPED_TRACE(e.nom);
        tvtest::WriteFile(cami, abans);
        tvtest::ResetUser();
        EXPECT_TRUE(e.edita(W(cami))) << DarreraCaixa();
        Fitxer f = Llegeix(cami);
        EXPECT_TRUE(f.valid);
        EXPECT_TRUE(f.final_1a);
        EXPECT_EQ(f.n, 300u);
        if (f.versio == 3) {
            vistes.push_back(dir + "/vistes/" + std::to_string(vistes.size()) + ".dbf");
            camps.push_back(f.camps.size());
            fs::copy_file(cami, vistes.back());
        }
        SenseRestes();
    }
    if (HiHaDbfread()) {
        std::vector<std::string> llegides = Dbfread(vistes, dir);
        for (size_t k = 0; k < vistes.size(); k++) {
            EXPECT_EQ(llegides[k].find("Error"), std::string::npos) << llegides[k].substr(0, 300);
            EXPECT_EQ((size_t)std::count(llegides[k].begin(), llegides[k].end(), '\n'), camps[k] + 300) << vistes[k];
        }
    }
    DesaTotsFitxersINI();
}
