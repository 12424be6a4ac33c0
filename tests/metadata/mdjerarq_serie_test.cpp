// The index of a Multiseries built from its three tables: which level gives each Layer-sheet's envelope and
// scale range, the selection by scale and by envelope, the tables refused, and the check that a
// Layer-sheet's REL agrees with the tables, with its report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "../dbf/dbf_util.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "metadata/mdjerarq.h"
#include "tall_prova.h"
#include "testenv.h"

namespace {

// Each entry is a name, a type and a width, and the rows given to TaulaMS list their values in
// this same order. The widths also fix the padding, so a record here is 24 + 4 * 6 = 48 characters
// long.
const std::vector<dbftest::CampCru> kCampsMS = {
    {"FITXER", 'C', 24}, {"ID_TEMA", 'C', 6}, {"ID_DATA", 'C', 6}, {"ID_FULL", 'C', 6}, {"ID_TALL", 'C', 6}};
const std::vector<dbftest::CampCru> kCampsTemesMS = {{"FITXER", 'C', 24}, {"ID_TEMA", 'C', 6}, {"ID_DATA", 'C', 6}};
// The Sheets Table carries a field more than it needs.
const std::vector<dbftest::CampCru> kCampsFullsMS = {
    {"FITXER", 'C', 24}, {"ID_FULL", 'C', 6}, {"ID_TALL", 'C', 6}, {"ALTRE", 'C', 3}};

// Pads each value with spaces to its field's width: "F1" in a field of 6 becomes "F1" and four
// spaces. Fields beyond the end of valors are left blank. A value must not be longer than its
// field, because the padding length is the width minus the value's length.
std::string RegistreMS(const std::vector<dbftest::CampCru> &camps, const std::vector<std::string> &valors)
{
    std::string r;
    for (size_t i = 0; i < camps.size(); i++) {
        std::string v = i < valors.size() ? valors[i] : "";
        r += v + std::string(camps[i].amplada - v.size(), ' ');
    }
    return r;
}

// Turns every row into one fixed-width record and hands them to FesDBF with the version byte. The
// default of 3 serves the ordinary tables; TablesRefused passes 0x90 to get one that the index
// rejects.
std::string TaulaMS(const std::vector<dbftest::CampCru> &camps, const std::vector<std::vector<std::string>> &files,
                    uint8_t versio = 3)
{
    std::vector<std::string> r;
    for (const auto &f : files) r.push_back(RegistreMS(camps, f));
    return dbftest::FesDBF(camps, r, versio);
}

// Only the main table's name varies. The joins through ID_FULL and ID_TEMA lead to fulls.dbf and
// temes.dbf in both Multiseries, so multi.rel and multi2.rel share their Sheets and Series and
// differ in the layers they list.
std::string RelMultiserieMS(const char *taula)
{
    return std::string("[METADADES]\nFileIdentifier=multi\nhierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n"
                       "parentIdentifierFile1=\n"
                       "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\nunitats=m\n"
                       "[TAULA_PRINCIPAL]\nNomFitxer=") +
           taula +
           "\n[TAULA_PRINCIPAL:ID_FULL]\nIndexsJoinTaula=F\nJoinTaula_F=FULLS\n[TAULA_FULLS]\nNomFitxer=fulls.dbf\n"
           "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=T\nJoinTaula_T=TEMES\n[TAULA_TEMES]\nNomFitxer=temes.dbf\n";
}

// The type is written after a fixed "00", so it must be a single digit: 3 gives 003. The tests
// here use 3 for the Series REL and 2 for the Sheet REL.
std::string AgregacioMS(int n, const char *fitxer, int tipus)
{
    return "[IDENTIFICATION:AGGREGATION_INFO" + std::to_string(n) + "]\naggregateDatasetIdentifierFile=" + fitxer +
           "\nassociationType=00" + std::to_string(tipus) + "\nEsRelDeSerie=1\n";
}

class JerarquiaSerie : public ::testing::Test {
  protected:
    // carpeta is the folder as the test writes to it and w is the same folder as a Windows path,
    // which is the form the functions under test receive.
    tvtest::ResWorkFolder res;
    std::string carpeta, w;
    void SetUp() override
    {
        // The message tables come first because the tests compare whole message texts, and the
        // boxes are cleared so that each test starts with none. The folder carries the test's
        // name, which keeps the files of one test apart from those of another.
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder(std::string("serie_ms_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        w = tvtest::W(carpeta);
        Fixture();
    }
    void Fitxer(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, text);
        // A test may write the same name twice, as TablesRefused does with fulls.dbf, so the INI
        // functions are told to forget the name after every write.
        OblidaFitxerINI((w + "\\" + nom).c_str());
    }
    // Each box contributes its text and one newline. An expected string therefore ends in one "\n"
    // more than the message itself, and an empty string means that no box was shown.
    std::string Texts()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
    // Sheets: F1 with its own extent, F2 without one but with a Cut, f3 and F5 with neither. Series: A of
    // 2020 with its scale keys written cartographically (EscalaMaxima the smaller denominator), A of 2021
    // with them the other way round, B without keys.
    void Fixture()
    {
        const char *ext_f1 = "[EXTENT]\nMinX=0\nMaxX=100\nMinY=0\nMaxY=100\n";
        // The code of a Sheet REL is ID_FULL and ID_TALL joined by an underscore, and that of a
        // Series REL is ID_TEMA and ID_DATA. An empty ID_TALL leaves the underscore at the end, as
        // in F2_.
        Fitxer("f1.rel", std::string("[IDENTIFICATION]\ncode=F1_T1\n") + ext_f1);
        // F2's polygons in the Cut cover less than the Cut's whole extent, which its REL states too.
        Fitxer("f2.rel", "[METADADES]\nFileIdentifier=F2_\n[IDENTIFICATION:AGGREGATION_INFO1]\n"
                         "aggregateDatasetIdentifierFile=tall2.pol\nassociationType=003\nEsRelDeTall=1\n"
                         "aggregateDataSetIdEntitat=F2\n");
        // The bounds go MinX, MaxX, MinY, MaxY. Two polygons carry F2, 100..150 by 0..100 and
        // 120..200 by 20..60, so F2's envelope is their union, 100..200 by 0..100, and not the
        // whole 0..300 by -50..150.
        tallprova::EscriuTall(carpeta, "tall2", {0, 300, -50, 150}, {{0, 300, -50, 150}, {100, 150, 0, 100}, {120, 200, 20, 60}},
                              {{"0", "TOT", "Tot"}, {"1", "F2", "Nord"}, {"2", "F2", "Sud"}},
                              "[EXTENT]\nMinX=0\nMaxX=300\nMinY=-50\nMaxY=150\n");
        Fitxer("f3.rel", "[IDENTIFICATION]\ncode=f3_T3\n");
        // The code ends in XX while the Sheets Table gives T5 for this Sheet. The check of capa5
        // depends on this disagreement.
        Fitxer("f5.rel", "[IDENTIFICATION]\ncode=F5_XX\n");
        // The F9 row has no file and must be left out of the index. The path through "sub\.." must
        // come out as plain f3.rel beside the table.
        Fitxer("fulls.dbf", TaulaMS(kCampsFullsMS, {{"f1.rel", "F1", "T1"},
                                                    {"f2.rel", "F2", ""},
                                                    {"", "F9", ""},
                                                    {"sub\\..\\f3.rel", "f3", "T3"},
                                                    {"f5.rel", "F5", "T5"}}));
        Fitxer("s_a.rel", "[IDENTIFICATION]\ncode=A_2020\n[COLOR_TEXT]\nEscalaMinima=50000\nEscalaMaxima=5000\n");
        Fitxer("s_a21.rel", "[IDENTIFICATION]\ncode=A_2021\n[COLOR_TEXT]\nEscalaMinima=5000\nEscalaMaxima=50000\n");
        Fitxer("s_b.rel", "[IDENTIFICATION]\ncode=B_2020\n");
        // The rows are deliberately out of order, with B before A, so that the sorted Series list
        // differs from the order of the table.
        Fitxer("temes.dbf", TaulaMS(kCampsTemesMS, {{"s_b.rel", "B", "2020"}, {"s_a.rel", "A", "2020"}, {"s_a21.rel", "A", "2021"}}));
        // capa1 has its own extent, which must win over the extent of Sheet F1. Its parent is
        // multi2.rel, which only the coherence test writes; the index built from multi.rel reaches
        // the layer through the table row.
        Fitxer("capa1P.rel", "[EXTENT]\nMinX=10\nMaxX=20\nMinY=10\nMaxY=20\n[METADADES]\nparentIdentifierFile1=multi2.rel\n" +
                                 AgregacioMS(1, "s_a.rel", 3) + AgregacioMS(2, "f1.rel", 2));
        Fitxer("capa1.pol", "");
        // These layers have empty RELs, so their envelopes can only come from the Sheet.
        Fitxer("capa2.rel", "");
        Fitxer("capa3.rel", "");
        Fitxer("capa4.rel", "");
        // The third row names no file, so five rows give four Layer-sheets. Several identifiers
        // differ in case from those in the other tables, to exercise the matching without case.
        Fitxer("ms.dbf", TaulaMS(kCampsMS, {{"capa1.pol", "A", "2020", "F1", "T1"},
                                            {"capa2.rel", "a", "2021", "F2", ""},
                                            {"", "A", "2020", "F1", "T1"},
                                            {"capa3.rel", "B", "2020", "f1", "t1"},
                                            {"capa4.rel", "Z", "2020", "F3", "T3"}}));
        Fitxer("multi.rel", RelMultiserieMS("ms.dbf"));
    }
};

// An envelope without data has this value as its minimums and its negative as its maximums, so it
// is inverted and adds nothing to a union.
const double kIndef = 2.9e301;

TEST_F(JerarquiaSerie, WhichLevelGivesEachLayerSheetsEnvelopeAndScales)
{
    JERARQUIA_MULTISERIE h{};
    ASSERT_EQ(LlegeixJerarquiaMultiserie((w + "\\multi.rel").c_str(), &h), 1) << Texts();
    EXPECT_EQ(Texts(), "");
    // Each row names the level that should supply the values. The scales are compared as each
    // Series wrote them, 50000/5000 and 5000/50000, without swapping; a layer with no scale keys
    // to take gets 0 and 900000000.
    struct Fila {
        const char *rel, *qui;
        ENVOLUPANT env;
        double escala_minima, escala_maxima;
    } files[] = {
        {"capa1P.rel", "own extent; Series A 2020", {10, 20, 10, 20}, 50000, 5000},
        {"capa2.rel", "Sheet F2's polygons in its Cut; Series A 2021 (ID_TEMA in another case)", {100, 200, 0, 100}, 5000, 50000},
        {"capa3.rel", "Sheet F1 (ID_FULL, ID_TALL in another case); Series B without keys", {0, 100, 0, 100}, 0, 900000000},
        {"capa4.rel", "Sheet f3 has no extent; Series Z not in the table", {kIndef, -kIndef, kIndef, -kIndef}, 0, 900000000},
    };
    ASSERT_EQ(h.nCapesFull, 4u);
    for (uint32_t i = 0; i < 4; i++) {
        const CAPA_FULL_JERARQUIA &c = h.CapesFull[i];
        // The first table row says capa1.pol, yet the index must hold the full path of its REL,
        // capa1P.rel.
        EXPECT_EQ(std::string(c.FitxerREL), w + "\\" + files[i].rel) << files[i].qui;
        EXPECT_EQ(c.env.MinX, files[i].env.MinX) << files[i].qui;
        EXPECT_EQ(c.env.MaxX, files[i].env.MaxX) << files[i].qui;
        EXPECT_EQ(c.env.MinY, files[i].env.MinY) << files[i].qui;
        EXPECT_EQ(c.env.MaxY, files[i].env.MaxY) << files[i].qui;
        EXPECT_EQ(c.EscalaMinima, files[i].escala_minima) << files[i].qui;
        EXPECT_EQ(c.EscalaMaxima, files[i].escala_maxima) << files[i].qui;
    }
    // Matching ignores case but the stored identifier keeps the spelling of the main table: "a",
    // although the Series found is "A".
    EXPECT_STREQ(h.CapesFull[1].ID_TEMA, "a");
    EXPECT_STREQ(h.CapesFull[1].ID_TALL, "");
    // Sheets by ID_FULL ignoring case, the one without a file left out; Series by ID_TEMA.
    ASSERT_EQ(h.nFulls, 4u);
    // A comparison with case would put f3 after F5, since lower-case letters follow capitals in
    // ASCII. Its third place shows that the order ignores case.
    const char *fulls[] = {"F1", "F2", "f3", "F5"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(h.Fulls[i].ID_FULL, fulls[i]);
    EXPECT_EQ(std::string(h.Fulls[2].Fitxer), w + "\\f3.rel");
    ASSERT_EQ(h.nSeries, 3u);
    const char *series[][2] = {{"A", "2020"}, {"A", "2021"}, {"B", "2020"}};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(h.Series[i].ID_TEMA, series[i][0]);
        EXPECT_STREQ(h.Series[i].ID_DATA, series[i][1]);
    }
    // The union of 10..20, 100..200 and 0..100 in X is 0..200, and in Y it is 0..100. capa4,
    // without an envelope, must not widen it.
    for (const ENVOLUPANT &e : {h.env, h.env2}) {
        EXPECT_EQ(e.MinX, 0);
        EXPECT_EQ(e.MaxX, 200);
        EXPECT_EQ(e.MinY, 0);
        EXPECT_EQ(e.MaxY, 100);
    }
    EXPECT_STREQ(h.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_STREQ(h.unitats, "m");

    // Emptying returns the record to its zeroed state, pointers included, and a null argument is
    // accepted.
    BuidaJerarquiaMultiserie(&h);
    EXPECT_EQ(h.nCapesFull + h.nFulls + h.nSeries, 0u);
    EXPECT_EQ(h.CapesFull, nullptr);
    EXPECT_EQ(h.env.MaxX, 0);
    EXPECT_STREQ(h.HorizontalSystemIdentifier, "");
    BuidaJerarquiaMultiserie(nullptr);
}

TEST_F(JerarquiaSerie, SelectionByScaleAndEnvelope)
{
    JERARQUIA_MULTISERIE h{};
    ASSERT_EQ(LlegeixJerarquiaMultiserie((w + "\\multi.rel").c_str(), &h), 1) << Texts();
    // Kind 0 selects by scale, 1 by envelope and 2 by both. At 1:100000 the two Series ranged 5000
    // to 50000 drop out, leaving 2 and 3 on the default range; adding an envelope also drops 3,
    // which has none. Edges count as inside: 20..30 meets capa1's 10..20 at the corner (20, 20).
    struct Cas {
        const char *nom;
        int tipus;
        double escala;
        ENVOLUPANT env;
        int resultat;
        std::vector<uint32_t> triades;
    } casos[] = {
        {"1:10000, inside both ranges and the defaults", 0, 10000, {}, 0, {0, 1, 2, 3}},
        {"1:5000, a range's edge", 0, 5000, {}, 0, {0, 1, 2, 3}},
        {"1:100000, beyond both keyed ranges", 0, 100000, {}, 0, {2, 3}},
        {"envelope inside the Cut", 1, 0, {150, 160, 50, 60}, 0, {1}},
        {"envelope touching", 1, 0, {20, 30, 20, 30}, 0, {0, 2}},
        {"both", 2, 100000, {0, 200, 0, 100}, 0, {2}},
        {"an undefined value", 1, 0, {kIndef, 200, 0, 100}, 1, {}},
        {"another kind", 7, 0, {0, 1, 0, 1}, 1, {}},
    };
    // The same pointer goes into every call, so the loop also covers a call that finds the array
    // of the previous one. It is released once, after the last selection.
    uint32_t *index = nullptr;
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // The count starts at a value that no case expects, so a result of 0 proves that the
        // function wrote it, also when it fails.
        uint32_t n = 99;
        EXPECT_EQ(SeleccionaCapesFull(&h, &index, &n, c.escala, &c.env, c.tipus), c.resultat) << c.nom;
        ASSERT_EQ(n, c.triades.size()) << c.nom;
        for (uint32_t i = 0; i < n; i++) EXPECT_EQ(index[i], c.triades[i]) << c.nom;
        // Both failing cases return 1, but only the unknown kind shows a box; an undefined bound
        // is refused silently.
        EXPECT_EQ(Texts(), c.tipus == 7 ? "Unexpected error in line 1074, application "
                                          "'..\\..\\..\\..\\..\\include\\docrel\\mdjerarq'. Please contact tecnical suport.\n\n"
                                        : "")
            << c.nom;
    }
    // A Layer-sheet whose REL wrote its upper bounds as the undefined value has no envelope: it is not
    // taken as reaching everywhere.
    ASSERT_GE(h.nCapesFull, 1u);
    h.CapesFull[0].env = {0, kIndef, 0, kIndef};
    // Read as plain numbers, 0 to 2.9e301 would contain this window, while the other layers end at
    // 200 or have no envelope. Any hit would therefore come from entry 0.
    const ENVOLUPANT lluny = {1e6, 2e6, 1e6, 2e6};
    uint32_t n = 99;
    EXPECT_EQ(SeleccionaCapesFull(&h, &index, &n, 0, &lluny, 1), 0);
    EXPECT_EQ(n, 0u);
    // The last selection is empty, so the pointer may be null here.
    if (index) AlliberaMemoriaGlobal(index);
    EXPECT_EQ(SeleccionaCapesFull(nullptr, &index, nullptr, 1, nullptr, 0), 1);
    BuidaJerarquiaMultiserie(&h);
}

TEST_F(JerarquiaSerie, TablesRefused)
{
    // The two refusals differ in what the user sees: a missing field gives no message, while
    // version byte 0x90 brings up an error box.
    struct Cas {
        const char *nom;
        std::string fulls;
        const char *missatge;
    } casos[] = {
        {"Sheets Table without ID_TALL", TaulaMS({{"FITXER", 'C', 24}, {"ID_FULL", 'C', 6}}, {{"f1.rel", "F1"}}), ""},
        {"extended Sheets Table", TaulaMS(kCampsFullsMS, {{"f1.rel", "F1", "T1"}}, 0x90),
         "Unexpected error in line 407, application '..\\..\\..\\..\\..\\include\\docrel\\mdjerarq'. Please contact "
         "tecnical suport.\n\n"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // Replaces the Sheets Table that the fixture wrote, before multi.rel is read; the rest of
        // the Multiseries stays valid, so the refusal can only come from this table.
        Fitxer("fulls.dbf", c.fulls);
        JERARQUIA_MULTISERIE h{};
        EXPECT_EQ(LlegeixJerarquiaMultiserie((w + "\\multi.rel").c_str(), &h), 0) << c.nom;
        // A failed load leaves the record empty, with no counts, no pointers and no REL name,
        // which is why nothing is released afterwards.
        EXPECT_EQ(h.nFulls + h.nSeries + h.nCapesFull, 0u) << c.nom;
        EXPECT_EQ(h.Fulls, nullptr) << c.nom;
        EXPECT_STREQ(h.FitxerREL, "") << c.nom;
        EXPECT_EQ(Texts(), c.missatge) << c.nom;
    }
    JERARQUIA_MULTISERIE h{};
    // No cap.rel was written, and a REL that does not exist also gives 0.
    EXPECT_EQ(LlegeixJerarquiaMultiserie((w + "\\cap.rel").c_str(), &h), 0);
}

TEST_F(JerarquiaSerie, LayerSheetAgainstTheTables)
{
    // The second Multiseries lists the layers of the check.
    Fitxer("multi2.rel", RelMultiserieMS("ms2.dbf"));
    // A layer is an empty .pol plus the REL that belongs to it, named with a P before the
    // extension.
    auto capa = [&](const char *nom, const std::string &rel) {
        Fitxer(std::string(nom) + ".pol", "");
        Fitxer(std::string(nom) + "P.rel", rel);
    };
    const std::string pare = "[METADADES]\nparentIdentifierFile1=multi2.rel\n";
    // capa5 and capa6 have the same REL, but only capa5 is listed in ms2.dbf. With a row to
    // compare against, the XX in f5.rel's code is reported; without one, the missing record is the
    // only finding.
    capa("capa5", pare + AgregacioMS(1, "s_b.rel", 3) + AgregacioMS(2, "f5.rel", 2));
    capa("capa6", pare + AgregacioMS(1, "s_b.rel", 3) + AgregacioMS(2, "f5.rel", 2));
    capa("capa7", pare + AgregacioMS(1, "s_a.rel", 3) + AgregacioMS(2, "f1.rel", 2));
    capa("capa8", pare);
    capa("capa9", "[METADADES]\nFileIdentifier=solta\n");
    // The REL names s_b.rel, whose code is B_2020, while the row in ms2.dbf says B and 2021. The
    // Series Table has no such pair and the code does not match it, hence two findings.
    capa("capa10", pare + AgregacioMS(1, "s_b.rel", 3) + AgregacioMS(2, "f1.rel", 2));
    // A second Sheet named as the one it belongs to: the first one is.
    capa("capa11", pare + AgregacioMS(1, "s_a.rel", 3) + AgregacioMS(2, "f1.rel", 2) + AgregacioMS(3, "f5.rel", 2));
    // capa7 appears twice, once in capitals, and must be counted as the same layer.
    Fitxer("ms2.dbf", TaulaMS(kCampsMS, {{"capa1.pol", "A", "2020", "F1", "T1"},
                                         {"capa5.pol", "B", "2020", "F5", "T5"},
                                         {"capa7.pol", "A", "2020", "F1", "T1"},
                                         {"CAPA7.POL", "A", "2020", "F1", "T1"},
                                         {"capa8.pol", "A", "2020", "F1", "T1"},
                                         {"capa10.pol", "B", "2021", "F1", "T1"},
                                         {"capa11.pol", "A", "2020", "F1", "T1"}}));
    const std::string cap = "Error check on tables describing Multiseries structure for the layer \"";
    // The flags add up, one bit for each finding, and the report has one line per bit: 0x2400 is
    // 0x2000 plus 0x400 and gives two lines. capa9 has no parent Multiseries, so there is nothing
    // to check and the result is 0.
    struct Cas {
        const char *capa;
        int flags;
        std::string report;
    } casos[] = {
        {"capa1", 0, ""},
        {"capa9", 0, ""},
        {"capa11", 0, ""},
        {"capa5", 0x2400,
         "\r\n\r\n- The file identifier of the Sheet REL on Sheets Table does not match ID_FULL and ID_TALL."
         "\r\n- The file identifier of the Sheet REL in the aggregation information does not match ID_FULL and "
         "ID_TALL on Multiseries Table."},
        {"capa6", 0x8, "\r\n\r\n- No associated record on Multiseries Table: \"ms2.dbf\"."},
        {"capa7", 0x10, "\r\n\r\n- There is multirecord on Multiseries Table."},
        {"capa8", 0x8800,
         "\r\n\r\n- The layer metadata has no aggregation information naming its Series and its Sheet."
         "\r\n- The Sheet REL on Sheets Table is not the Sheet REL of the aggregation information."},
        {"capa10", 0x1020,
         "\r\n\r\n- No associated record on Series Table: \"temes.dbf\"."
         "\r\n- The file identifier of the Series REL in the aggregation information does not match ID_TEMA and "
         "ID_DATA on Multiseries Table."},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string d = w + "\\" + c.capa + ".pol";
        EXPECT_EQ(ComprovaCoherenciaCapaFull(d.c_str(), 1), c.flags) << c.capa;
        // The heading names the layer by its path without the extension. The second call, with 0
        // as its last argument, must return the same flags and show nothing.
        EXPECT_EQ(Texts(), c.report.empty() ? "" : cap + w + "\\" + c.capa + "\"" + c.report + "\n") << c.capa;
        tvtest::ResetUser();
        EXPECT_EQ(ComprovaCoherenciaCapaFull(d.c_str(), 0), c.flags) << c.capa;
        EXPECT_EQ(Texts(), "") << c.capa;
    }
    tvtest::ResetUser();
    EXPECT_EQ(ComprovaCoherenciaCapaFull((w + "\\cap.pol").c_str(), 1), 0x2);
    EXPECT_EQ(Texts(), cap + w + "\\cap\"\r\n\r\n- Cannot open cap.pol file.\n");
    // The flags passed in come back unchanged, even with a null last argument.
    EXPECT_EQ(InformaIncoherenciesMultiserie(0x81, 1, (w + "\\x.pol").c_str(), nullptr), 0x81);
}

} // namespace
