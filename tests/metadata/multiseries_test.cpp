// Partial multiseries of a Multiseries REL: the joined table read from its last record to its first,
// file names made absolute against the REL's folder, runs of one partial multiseries whose levels disagree
// or are out of range set aside with their messages, refusals of other RELs and of tables without a
// required field; and the Series entry of a layer-sheet's aggregation list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../dbf/dbf_util.h"
#include "rel/codisiso.h"
#include "metadata/multiseries.h"
#include "testenv.h"

namespace {

// The start shared by the Multiseries RELs. The field ID_TEMA is joined through t1 to the table
// TEMES, whose own section [TAULA_TEMES] is added by Escriu. The tests never write ms.dbf: what
// they check comes from the joined table.
const char kRELMultiserie[] = "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n"
                              "[TAULA_PRINCIPAL]\nNomFitxer=ms.dbf\n"
                              "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=t1\nJoinTaula_t1=TEMES\n";

// Each test gets a folder of its own and an empty list of message boxes, so the box counts
// expected below are exact.
class MultiseriesParcials : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("multiseries");
    }
    // The Multiseries REL and its table of themes (records given as their field bytes).
    std::string Escriu(const std::vector<dbftest::CampCru> &camps, const std::vector<std::string> &registres,
                       const char *taula = "TEMES", const char *fitxer_taula = "temes.dbf", const char *nom = "msT")
    {
        // The section name must match the TEMES of JoinTaula_t1 for the join to be found. The
        // table may be named directly or through a REL of its own, given in fitxer_taula, but the
        // records go to temes.dbf in either case.
        tvtest::WriteFile(dir + "/" + nom + ".rel",
                          std::string(kRELMultiserie) + "[TAULA_" + taula + "]\nNomFitxer=" + fitxer_taula + "\n");
        tvtest::WriteFile(dir + "/temes.dbf", dbftest::FesDBF(camps, registres));
        return tvtest::W(dir + "/" + nom + ".rel");
    }
    std::string dir;
};

// The widths add up to 22 bytes per record. The raw records carry no separators, so values have to
// be padded to exactly these widths.
const std::vector<dbftest::CampCru> kCampsTemes = {
    {"ID_TEMA", 'C', 3}, {"ID_DATA", 'C', 4}, {"FITXER", 'C', 10}, {"MS_PARCIAL", 'C', 2}, {"NIV_MS_PAR", 'N', 3}};

// One record's bytes: each value padded to its field's width (numbers to the right).
std::string RegistreTemes(const std::vector<dbftest::CampCru> &camps, const std::vector<std::string> &valors)
{
    std::string r;
    for (size_t i = 0; i < camps.size(); i++) {
        // A row may give fewer values than there are fields; the remaining ones are left blank.
        std::string v = i < valors.size() ? valors[i] : "";
        // A value must not be longer than its field, since the unsigned subtraction would wrap to
        // a huge length. In a field of width 3, "T2" becomes "T2 " as text and "2" becomes "  2"
        // as a number.
        std::string farciment(camps[i].amplada - v.size(), ' ');
        r += camps[i].tipus == 'N' ? farciment + v : v + farciment;
    }
    return r;
}

std::vector<std::string> RegistresTemes(const std::vector<dbftest::CampCru> &camps,
                                        const std::vector<std::vector<std::string>> &files)
{
    std::vector<std::string> r;
    for (const auto &f : files) r.push_back(RegistreTemes(camps, f));
    return r;
}

// Paths may mix both separators, so both sides of a comparison go through here. Upper and lower
// case still count.
std::string BarresInverses(std::string s)
{
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// A run that was set aside shows as an empty ms with 0 levels. A record that never named a partial
// multiseries also has an empty ms but keeps its own number of levels, as T3 with 5 does below.
struct ItemEsperat {
    const char *identificador, *ms;
    uint16_t nivells;
};

void ComprovaItems(const TAULA_MULTISERIES_PARCIALS *t, const std::vector<ItemEsperat> &esperat)
{
    // A fatal check inside a helper only leaves the helper, and the calling test goes on. That is
    // why a caller that reads t afterwards tests it again.
    ASSERT_NE(t, nullptr);
    // The counts must agree before the loop, which indexes the expected list by the table's own
    // count.
    ASSERT_EQ(t->n, esperat.size());
    for (uint32_t k = 0; k < t->n; k++) {
        EXPECT_STREQ(t->items[k].identificador, esperat[k].identificador) << k;
        EXPECT_STREQ(t->items[k].MultiserieParcial, esperat[k].ms) << k;
        EXPECT_EQ(t->items[k].nNivells, esperat[k].nivells) << k;
    }
}

} // namespace

TEST_F(MultiseriesParcials, ItemsFromLastRecordWithAbsoluteFilesAndOutOfRangeLevelsSetAside)
{
    // The identifier joins ID_TEMA and ID_DATA with an underscore after trimming, so " T1" and
    // "2020" give "T1_2020". The file names cover a subfolder, "./", "../" and a plain name.
    std::string rel = Escriu(kCampsTemes, RegistresTemes(kCampsTemes, {{" T1", "2020", "sub/a.rel", "A", "2"},
                                                                        {"T2", "2021", "./b.rel", "A", "2"},
                                                                        {"T3", "2021", "../c.rel", "", "5"},
                                                                        {"T4", "2022", "d.rel", "B", "13"},
                                                                        {"T5", "2022", "e.rel", "A", "3"}}));
    EXPECT_EQ(BarresInverses(DonaFitxerTaulaUnidaIdTema(rel.c_str(), 0)), BarresInverses(tvtest::W(dir + "/temes.dbf")));
    TAULA_MULTISERIES_PARCIALS *t = LlegeixTaulaMultiseriesParcials(rel.c_str());
    // The "A" of T5 is a run of its own: T4 stands between it and the other two.
    ComprovaItems(t, {{"T5_2022", "A", 3}, {"T4_2022", "", 0}, {"T3_2021", "", 5}, {"T2_2021", "A", 2},
                      {"T1_2020", "A", 2}});
    if (t) {
        EXPECT_EQ(BarresInverses(t->FitxerTaula), BarresInverses(tvtest::W(dir + "/temes.dbf")));
        // Items run from the last record to the first, so item 0 is T5 with e.rel and item 4 is T1
        // with sub/a.rel.
        EXPECT_EQ(BarresInverses(t->items[0].Fitxer), BarresInverses(tvtest::W(dir + "/e.rel")));
        EXPECT_EQ(BarresInverses(t->items[3].Fitxer), BarresInverses(tvtest::W(dir + "/b.rel")));
        EXPECT_EQ(BarresInverses(t->items[4].Fitxer), BarresInverses(tvtest::W(dir + "/sub/a.rel")));
        // "../c.rel" is expected with the dots resolved, as c.rel directly in the parent folder,
        // and not as a path that still contains "..".
        std::string pare = dir.substr(0, dir.find_last_of("/\\"));
        EXPECT_EQ(BarresInverses(t->items[2].Fitxer), BarresInverses(tvtest::W(pare + "/c.rel")));
    }
    AlliberaTaulaMultiseriesParcials(t);
    // Only B complains, with 13 levels against a maximum of 12. T3 names no partial multiseries,
    // so its levels are not checked, and the 3 of T5 is not compared with the 2 of T1 and T2.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("The number of levels on a partial multiseries (B) cannot be 0 nor > 12 ("),
              std::string::npos)
        << tvtest::User().boxes[0].text;
}

TEST_F(MultiseriesParcials, DisagreeingLevelsSetTheWholeRunAside)
{
    // Three adjacent records of A carry 2, 2 and 3 levels. One disagreement invalidates the run,
    // so even T1 and T2, which agree with each other, lose their name and levels. C is a separate
    // run and is untouched, and the message comes once for the run and not once per record.
    std::string rel = Escriu(kCampsTemes, RegistresTemes(kCampsTemes, {{"T1", "2020", "a.rel", "A", "2"},
                                                                        {"T2", "2020", "b.rel", "A", "2"},
                                                                        {"T3", "2020", "c.rel", "A", "3"},
                                                                        {"T4", "2020", "d.rel", "C", "1"}}));
    TAULA_MULTISERIES_PARCIALS *t = LlegeixTaulaMultiseriesParcials(rel.c_str());
    ComprovaItems(t, {{"T4_2020", "C", 1}, {"T3_2020", "", 0}, {"T2_2020", "", 0}, {"T1_2020", "", 0}});
    AlliberaTaulaMultiseriesParcials(t);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Partial Multiseries \"A\" is not coherent"), std::string::npos)
        << tvtest::User().boxes[0].text;
}

TEST_F(MultiseriesParcials, TableWithoutPartialMultiseriesGivenThroughItsREL)
{
    tvtest::WriteFile(dir + "/temes.rel", "[TAULA_PRINCIPAL]\nNomFitxer=temes.dbf\n");
    // The fields come in another order and id_tema is in lower case, so they have to be found by
    // name, ignoring case, and not by position. With widths 5, 2 and 2, "x.relT101" splits into
    // x.rel, T1 and 01.
    std::string rel = Escriu({{"FITXER", 'C', 5}, {"id_tema", 'C', 2}, {"ID_DATA", 'C', 2}}, {"x.relT101", "y.relT202"},
                             "TEMES", "temes.rel");
    // With 0 the function returns the file the join names, here a REL; with 1 it follows that REL
    // to the DBF that holds the records.
    EXPECT_EQ(BarresInverses(DonaFitxerTaulaUnidaIdTema(rel.c_str(), 0)), BarresInverses(tvtest::W(dir + "/temes.rel")));
    EXPECT_EQ(BarresInverses(DonaFitxerTaulaUnidaIdTema(rel.c_str(), 1)), BarresInverses(tvtest::W(dir + "/temes.dbf")));
    TAULA_MULTISERIES_PARCIALS *t = LlegeixTaulaMultiseriesParcials(rel.c_str());
    // Without the two optional fields each item has an empty name and 0 levels. That raises no
    // message, because 0 levels is an error only for a record that names a partial multiseries.
    ComprovaItems(t, {{"T2_02", "", 0}, {"T1_01", "", 0}});
    AlliberaTaulaMultiseriesParcials(t);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(MultiseriesParcials, OtherRELsAndTablesAreRefused)
{
    // caixes is the number of message boxes expected. RELs of another kind or without a join are
    // refused silently, and only a joined table lacking a required field is reported. An empty rel
    // keeps the Multiseries REL that Escriu writes.
    struct Cas {
        const char *nom;
        std::string rel;
        std::vector<dbftest::CampCru> camps;
        size_t caixes;
    } casos[] = {
        {"a Series", "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Serie##\n", kCampsTemes, 0},
        {"a layer", "[METADADES]\n", kCampsTemes, 0},
        {"no join", "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n", kCampsTemes, 0},
        {"no FITXER field", "", {{"ID_TEMA", 'C', 3}, {"ID_DATA", 'C', 4}}, 1},
    };
    int n = 0;
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // A REL of its own per case: the profile cache keeps what it read.
        std::string nom = "cas" + std::to_string(n++) + "T";
        std::string rel = Escriu(c.camps, {}, "TEMES", "temes.dbf", nom.c_str());
        // The replacement is written before anything reads the REL, so the cache cannot hold the
        // text from Escriu.
        if (!c.rel.empty()) tvtest::WriteFile(dir + "/" + nom + ".rel", c.rel);
        EXPECT_EQ(LlegeixTaulaMultiseriesParcials(rel.c_str()), nullptr) << c.nom;
        EXPECT_EQ(tvtest::User().boxes.size(), c.caixes) << c.nom;
    }
    EXPECT_EQ(LlegeixTaulaMultiseriesParcials(tvtest::W(dir + "/absentT.rel").c_str()), nullptr);
    AlliberaTaulaMultiseriesParcials(nullptr);
}

TEST(MultiseriesSerie, SeriesEntryOfALayerSheet)
{
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(DonaIndexSerieAgregada(nullptr), -1);
    EXPECT_EQ(DonaIndexSerieAgregada(md), -1);
    IDENTIFICACIO_MD &id = md->identificacio;
    id.nAggregationInfo = 4;
    // Allocated with calloc because the record takes ownership and AlliberaMetadades releases the
    // array at the end.
    id.AggregationInfo = (AGGREGATION_INFO *)calloc(4, sizeof(AGGREGATION_INFO));
    // Entry 0 has the right association type but no flag, and entry 1 has the flag but another
    // type. Only entries 2 and 3 meet both conditions.
    id.AggregationInfo[0].associationType = 3;
    id.AggregationInfo[1].associationType = 2;
    id.AggregationInfo[1].EsRelDeSerieOTall = 1;
    id.AggregationInfo[2].associationType = 3;
    id.AggregationInfo[2].EsRelDeSerieOTall = 1;
    // A second entry that qualifies, so the expected 2 shows that the first match wins.
    id.AggregationInfo[3] = id.AggregationInfo[2];
    md->hierarchyLevel = MD_SCOPE_DATASET;
    md->hierarchyLevelName = NIVELL_CAPA_FULL;
    EXPECT_EQ(DonaIndexSerieAgregada(md), 2);
    // The same list gives no Series for a plain Sheet: the flag field is shared, and in a Sheet it
    // marks the REL of the Cut instead.
    md->hierarchyLevelName = NIVELL_FULL;
    EXPECT_EQ(DonaIndexSerieAgregada(md), -1);
    // The level name alone is not enough; the hierarchy level must also be the dataset one.
    md->hierarchyLevel = MD_SCOPE_SERIES;
    md->hierarchyLevelName = NIVELL_CAPA_FULL;
    EXPECT_EQ(DonaIndexSerieAgregada(md), -1);
    AlliberaMetadades(md);
}
