/*
 * Opens tables whose EXPR cells hold queries such as xpath("d.xml","/r/v") and looks at the table
 * of results that opening hangs from that field. The parser is tried alone first; the fixture then
 * writes a DBF, an XML document and a REL into a scratch folder and opens them into bd. The fields
 * and records of the result table are read back through Python's dbfread, so they are judged by a
 * reader other than the code under test. Messages collect in the tvtest user, which SetUp empties
 * before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "general/ini.h"
#include "rel/L_REL_qx.h"
#include "rel/exprcamp.h"
#include "relfix.h"
#include "../dbf/dbf_util.h"
#include "metadata/taula_capa.h"

namespace {

namespace fs = std::filesystem;

// A result of 0 means that both strings were found, 1 that the text was refused. Letter case and
// blanks around the parts do not matter, and a doubled quote inside a string stands for one:
// a""b.xml comes back as a"b.xml. A missing bracket or comma, an unquoted argument and text after
// the closing bracket are refused.
TEST(AnalitzaExpressioXPath, TextForms)
{
    struct Cas {
        const char *text;
        int resultat;
        const char *url, *xpath;
    } casos[] = {
        {"xpath(\"d.xml\",\"/r/v\")", 0, "d.xml", "/r/v"},
        {"  XPath( \"d.xml\" , \"/r/v\" )  ", 0, "d.xml", "/r/v"},
        {"xpath(\"a\"\"b.xml\",\"/r[@k=\"\"x\"\"]\")", 0, "a\"b.xml", "/r[@k=\"x\"]"},
        {"xpath(\"\",\"\")", 0, "", ""},
        {"xpath(\"d.xml\",\"/r/v\"", 1, nullptr, nullptr},
        {"xpath(\"d.xml\",\"/r/v\") x", 1, nullptr, nullptr},
        {"xpath(\"d.xml\" \"/r/v\")", 1, nullptr, nullptr},
        {"xpath(d.xml,\"/r/v\")", 1, nullptr, nullptr},
        {"xpath(\"d.xml,\"/r/v\")", 1, nullptr, nullptr},
        {"sum(\"d.xml\",\"/r/v\")", 1, nullptr, nullptr},
        {"", 1, nullptr, nullptr},
    };
    for (const Cas &c : casos) {
        // The parser takes a writable buffer, so each case gets its own copy, terminator included;
        // a literal must not be written to.
        std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
        char *url = nullptr, *xpath = nullptr;
        ASSERT_EQ(AnalitzaExpressioXPath(text.data(), &url, &xpath), c.resultat) << c.text;
        if (c.resultat != 0) continue;
        EXPECT_STREQ(url, c.url) << c.text;
        EXPECT_STREQ(xpath, c.xpath) << c.text;
        // The results point into the caller's buffer, so they live only as long as text does and
        // are not released on their own.
        EXPECT_TRUE(url >= text.data() && xpath >= text.data() && xpath < text.data() + text.size()) << c.text;
    }
}

class CampExpressio : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        // TearDown releases bd even when a test opened nothing, so it has to start zeroed.
        memset(&bd, 0, sizeof bd);
    }
    void TearDown() override
    {
        AlliberaBD(&bd);
        AlliberaCacheINI();
    }
    static CAMP_BDXP *C(const BD_TAULA *t, const char *nom)
    {
        // The pointer leads into the table's own Camp array, so it is lost with AlliberaBD; null
        // stands for no table or no such field.
        BDXP *b = DonaBDXPDeBD(t);
        int32_t i = b ? CercaIndexCamp(b, -1, nom) : -1;
        return i >= 0 ? &b->Camp[i] : nullptr;
    }
    // A table tA.dbf (ID, EXPR) whose EXPR cells are the given expressions, its REL marking EXPR as an
    // expression field, and the document d.xml; opened with the given flags.
    int Obre(relfix::Carpeta &c, const std::vector<std::string> &expressions, int flags = 0)
    {
        std::vector<std::vector<std::string>> regs;
        for (size_t i = 0; i < expressions.size(); i++) regs.push_back({std::to_string(i + 1), expressions[i]});
        c.Fitxer("tA.dbf", relfix::DBF({{"ID", 'N', 5}, {"EXPR", 'C', 80}}, regs));
        c.Fitxer("d.xml", "<?xml version=\"1.0\"?><r><v>1.5</v><v>2</v><v>10.25</v><n>Camp de Mar</n><k>12,5 km</k></r>");
        // No NomFitxer is given: the main table is the DBF that shares the REL's name, tA.dbf.
        std::string rel = c.Fitxer("tA.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                                             "[TAULA_PRINCIPAL:EXPR]\nEsExpressio=1\nunitats=m\n");
        return ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, flags);
    }
    // dbfread's view of the expression table: "name type width decimals" per field, then the records.
    static std::vector<std::string> Dbfread(const BD_TAULA *t)
    {
        BDXP *b = DonaBDXPDeBD(t);
        // This line matches no expected listing, so a missing table or a machine without dbfread
        // makes the comparison fail instead of passing unnoticed.
        if (!b || !dbftest::HiHaDbfread()) return {"no table"};
        return dbftest::LiniesPython(
            "import sys, dbfread\n"
            "t = dbfread.DBF(sys.argv[1], encoding='latin-1')\n"
            "for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n"
            "for r in t: print('|'.join(str(v) for v in r.values()))",
            {compat::LinuxPath(b->NomFitxer)});
    }
    BD_TAULA bd;
};

TEST_F(CampExpressio, RepeatedQueryGivesOneRecordPerResultAndNumbersBecomeANumericField)
{
    // Three records ask the same question, which has three answers. The query is stored once per
    // answer, giving three result records and not nine, and since both sides repeat the expression
    // the relation is N to N.
    relfix::Carpeta c("expr_n_n");
    const std::string e = "xpath(\"d.xml\",\"/r/v\")";
    ASSERT_EQ(Obre(c, {e, e, e}), 0) << dbftest::DarreraCaixa();
    CAMP_BDXP *camp = C(&bd, "EXPR");
    ASSERT_NE(camp, nullptr);
    ASSERT_EQ(camp->NTaulesAssociades, 1u);
    const BD_TAULA *t = &camp->TaulesAssociades[0];
    EXPECT_EQ(t->TipusRelacio, RELACIO_N_N);
    EXPECT_STREQ(t->alies_join, "0");
    EXPECT_EQ(camp->EsExpressio, 1u); // a temporary table: the field keeps its mark
    EXPECT_EQ(camp->simbolitzable, 0);
    EXPECT_STREQ(camp->unitats, "");
    // The name is copied now because the BDXP it belongs to is gone after AlliberaBD.
    std::string fitxer = compat::LinuxPath(DonaBDXPDeBD(t)->NomFitxer);
    // The results are all numbers, so the field is N: 10.25 needs the full five characters and
    // sets the two decimals.
    EXPECT_EQ(Dbfread(t), (std::vector<std::string>{"EXPRESSION C 80 0", "EXPR N 5 2", e + "|1.5", e + "|2",
                                                    e + "|10.25"}));
    AlliberaBD(&bd);
    EXPECT_FALSE(fs::exists(fitxer)) << "the temporary table stays: " << fitxer;
}

TEST_F(CampExpressio, OneTextResultPerQueryInTheTablesFolder)
{
    relfix::Carpeta c("expr_n_1");
    const std::string e = "xpath(\"d.xml\",\"string(/r/n)\")", f = "xpath(\"d.xml\",\"count(/r/v)\")",
                      g = "xpath(\"d.xml\",\"string(/r/k)\")";
    ASSERT_EQ(Obre(c, {f, e, "", g, f}, LLEGEIX_REL_EXPRESSIONS_AL_DIRECTORI), 0) << dbftest::DarreraCaixa();
    CAMP_BDXP *camp = C(&bd, "EXPR");
    ASSERT_NE(camp, nullptr);
    ASSERT_EQ(camp->NTaulesAssociades, 1u);
    const BD_TAULA *t = &camp->TaulesAssociades[0];
    EXPECT_EQ(t->TipusRelacio, RELACIO_N_1);
    EXPECT_EQ(camp->EsExpressio, 0u);
    EXPECT_EQ(compat::LinuxPath(DonaBDXPDeBD(t)->NomFitxer).rfind(c.Linux() + "/expr", 0), 0u);
    // Five cells give four records, f only once, in order of the expression's text: blank,
    // count(/r/v), string(/r/k), string(/r/n). Texts among the results make the whole field C, so
    // the count is kept as the text 3, and Camp de Mar sets the width of 11.
    EXPECT_EQ(Dbfread(t), (std::vector<std::string>{"EXPRESSION C 80 0", "EXPR C 11 0", "|", f + "|3",
                                                    g + "|12,5 km", e + "|Camp de Mar"}));
}

TEST_F(CampExpressio, OtherFormsAndBrokenQueriesAreSkipped)
{
    relfix::Carpeta c("expr_invalid");
    // None of the bad cells stops the table from opening: another function, an unclosed call, a
    // document that is not there and a malformed path simply give no result record.
    ASSERT_EQ(Obre(c, {"", "sum(1)", "xpath(\"d.xml\",\"/r/v\"", "xpath(\"absent.xml\",\"/r\")",
                       "xpath(\"d.xml\",\"/r[\")"}),
              0);
    size_t errors = 0;
    for (auto &b : tvtest::User().boxes)
        if (b.text.find("format of field EXPR is invalid.") != std::string::npos) {
            errors++;
            EXPECT_EQ(b.text, "format of field EXPR is invalid.\nOnly supported the use of Operation "
                              "xpath(\"url\",\"xpath\") .\nWrong values: sum(1)");
        }
    // One box covers the whole field, and the exact text above shows that only sum(1) is listed as
    // a wrong value.
    EXPECT_EQ(errors, 1u);
    CAMP_BDXP *camp = C(&bd, "EXPR");
    ASSERT_NE(camp, nullptr);
    ASSERT_EQ(camp->NTaulesAssociades, 1u);
    EXPECT_EQ(Dbfread(&camp->TaulesAssociades[0]), (std::vector<std::string>{"EXPRESSION C 80 0", "EXPR C 1 0", "|"}));
}

// Cells are outside text: documents outside the table's folder (by name or through a link) and on the
// network are read only when the caller allows it.
TEST_F(CampExpressio, DocumentsOutsideTheFolderOrOnTheNetworkNeedTheCallersLeave)
{
    relfix::Carpeta fora("expr_outside");
    fora.Fitxer("o.xml", "<r><v>7</v></r>");
    const std::string germa = "../" + fora.Linux().substr(fora.Linux().rfind('/') + 1) + "/o.xml";
    struct Cas {
        std::string expressio;
        int flags;
        std::vector<std::string> files;
        const char *missatge;
    } casos[] = {
        {"xpath(\"" + germa + "\",\"/r/v\")", 0, {}, "read only documents in the folder of their table"},
        {"xpath(\"link.xml\",\"/r/v\")", 0, {}, "read only documents in the folder of their table"},
        {"xpath(\"" + fora.Cami("o.xml") + "\",\"/r/v\")", 0, {}, "read only documents in the folder"},
        {"xpath(\"http://127.0.0.1:9/d.xml\",\"/r/v\")", 0, {}, "documents on the network are not read"},
        {"xpath(\"" + germa + "\",\"/r/v\")", LLEGEIX_REL_EXPRESSIONS_FORA_CARPETA, {"|7"}, nullptr},
        {"xpath(\"link.xml\",\"/r/v\")", LLEGEIX_REL_EXPRESSIONS_FORA_CARPETA, {"|7"}, nullptr},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.expressio);
        const bool amb_enllac = k.expressio.find("link.xml") != std::string::npos;
#ifdef _WIN32
        if (amb_enllac) continue; // symbolic links need a privilege there
#endif
        // Several cases expect the same message, so boxes left by an earlier one would make this
        // one pass.
        tvtest::ResetUser();
        AlliberaBD(&bd);
        relfix::Carpeta c("expr_inside");
        const std::string enllac = c.Linux() + "/link.xml";
        if (amb_enllac) fs::create_symlink(fora.Linux() + "/o.xml", enllac);
        ASSERT_EQ(Obre(c, {k.expressio}, k.flags), 0);
        // The results are already in the table's own file, so the listing below still finds the 7
        // once the link is gone.
        if (amb_enllac) fs::remove(enllac);
        if (k.missatge) {
            EXPECT_TRUE(dbftest::AlgunaCaixaConte(k.missatge)) << dbftest::DarreraCaixa();
        }
        CAMP_BDXP *camp = C(&bd, "EXPR");
        ASSERT_NE(camp, nullptr);
        ASSERT_EQ(camp->NTaulesAssociades, 1u);
        // A refused document leaves a table with no records and a C field of width 1; a document
        // that was read gives the number 7 and an N field of width 1. The member files holds the
        // endings of the expected lines, not file names.
        std::vector<std::string> esperat{"EXPRESSION C 80 0", k.files.empty() ? "EXPR C 1 0" : "EXPR N 1 0"};
        for (auto &f : k.files) esperat.push_back(k.expressio + f);
        EXPECT_EQ(Dbfread(&camp->TaulesAssociades[0]), esperat);
    }
}

// A table the expression field had joined to its values moves to the value field of the expression table,
// which is then the only table hanging from the expression field.
TEST_F(CampExpressio, TheFieldsJoinedTablesMoveToTheValueField)
{
    relfix::Carpeta c("expr_join");
    const std::string e = "xpath(\"d.xml\",\"string(/r/n)\")";
    c.Fitxer("tA.dbf", relfix::DBF({{"ID", 'N', 5}, {"EXPR", 'C', 80}}, {{"1", e}}));
    c.Fitxer("d.xml", "<?xml version=\"1.0\"?><r><n>Camp de Mar</n></r>");
    // CODI holds the query's answer, not its text, so this dictionary can only be matched from the
    // value field.
    c.Fitxer("dicc.dbf", relfix::DBF({{"CODI", 'C', 12}, {"NOM", 'C', 10}}, {{"Camp de Mar", "Platja"}}));
    std::string rel = c.Fitxer("tA.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                                         "[TAULA_PRINCIPAL:EXPR]\nEsExpressio=1\nIndexsJoinTaula=D\nJoinTaula_D=DICC\n"
                                         "[TAULA_DICC]\nNomFitxer=dicc.dbf\nAssociatRel=CODI\n"
                                         "TipusRelacio=RELACIO_N_1_DICC\n");
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, 0), 0) << dbftest::DarreraCaixa();
    CAMP_BDXP *camp = C(&bd, "EXPR");
    ASSERT_NE(camp, nullptr);
    ASSERT_EQ(camp->NTaulesAssociades, 1u);
    const BD_TAULA *t = &camp->TaulesAssociades[0];
    EXPECT_EQ(Dbfread(t), (std::vector<std::string>{"EXPRESSION C 80 0", "EXPR C 11 0", e + "|Camp de Mar"}));
    const CAMP_BDXP *valor = C(t, "EXPR");
    ASSERT_NE(valor, nullptr);
    EXPECT_EQ(valor->visible, CAMP_AMB_TAULES_ASSOCIADES);
    ASSERT_EQ(valor->NTaulesAssociades, 1u);
    const BDXP *dicc = DonaBDXPDeBD(&valor->TaulesAssociades[0]);
    ASSERT_NE(dicc, nullptr);
    EXPECT_EQ(fs::path(compat::LinuxPath(dicc->NomFitxer)).filename(), "dicc.dbf");
}

} // namespace
