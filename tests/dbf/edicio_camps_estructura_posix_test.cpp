// Field edits where POSIX and Linux programs give the means: each edit compared with a table written byte by
// byte as dbfread (a Python program) reads it, the mode and links of a rewritten table, and every edit under a
// real write failure (a file size limit in a child process), which must leave the table as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_edicio_camps_estructura.h"
#include "file_size_limit.h"

// Sets the engine's field edits against tables built by hand, then repeats such edits where the
// system refuses the writing. The case tables hold lambdas that take the table's path and return
// whether the edit succeeded, so one loop drives removing, inserting, moving, copying and renaming
// alike. Results are parsed from their bytes and reread by the engine, while dbfread, when
// present, gets the collected copies in one run at the end. In the limit test a child process runs
// the edits that must fail, the parent compares table and REL with the bytes saved before, and the
// same edits then run without a limit.
TEST_F(EdicioCamps, EditsGiveTheTableWrittenByHandAsDbfreadReadsIt)
{
    // Static storage lets the lambdas below name these descriptors without capturing them.
    static CAMP_BDXP xy[2], z, ult;
    xy[0] = NouCamp("X", 'C', 3);
    xy[1] = NouCamp("Y", 'N', 4, 1);
    z = NouCamp("Z", 'L', 1);
    ult = NouCamp("ULT", 'D', 8);
    // Removal takes the first and last index, both included: 1, 2 drops NOM and DATA. Moving and
    // copying take the first index, a count and the field to go after, with -1 for the front: 3,
    // 1, -1 puts OK before ID. Duplicating NOM twice gives NOM, NOM_2, NOM_1, so the higher suffix
    // stands next to the original. The 38 blanks of its third record are three empty names of 10
    // and a date of 8.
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
    // Asked once before the loop; without dbfread the byte comparisons still run and just the last
    // step is left out.
    bool dbfread = HiHaDbfread();
    std::vector<std::string> vistes; // result and expected table of each case, read by dbfread at the end
    fs::create_directories(dir + "/vistes");
    for (const CasEstructura &cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::string cami = Base(), esperat = dir + "/esperat.dbf";
        // Clears the boxes of the previous case, so that the check for no boxes further down
        // speaks of this edit alone.
        tvtest::ResetUser();
        ASSERT_TRUE(cas.edita(W(cami)));
        // The expected table gets the end byte 0x1A by hand, and goes through the same reader as
        // the result, so that both sides are compared in the same form.
        tvtest::WriteFile(esperat, FesDBF(cas.camps, cas.registres) + "\x1A");
        Fitxer f = Llegeix(cami), e = Llegeix(esperat);
        EXPECT_TRUE(f.valid);
        EXPECT_TRUE(f.final_1a);
        EXPECT_EQ(f.versio, 3);
        // 32 bytes of fixed header, 32 for each field and one terminator: four fields give 161,
        // and the case that removes them all gives 33.
        EXPECT_EQ(f.capcalera, 32u * cas.camps.size() + 33);
        EXPECT_EQ(f.camps, e.camps);
        EXPECT_EQ(f.registres, e.registres);
        // A table without fields has no columns to compare, so it is not handed to dbfread.
        if (!cas.camps.empty()) {
            // Two paths are added for each case, so the numbers run 0, 2, 4 and a result shares
            // its number with the expected table it is paired with.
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
    // Results stand at even positions and their expected tables right after them; testing k + 1
    // keeps the pair inside the vector if fewer outputs come back.
    for (size_t k = 0; k + 1 < llegides.size(); k += 2) {
        EXPECT_EQ(llegides[k], llegides[k + 1]) << vistes[k];
        // Two tables that failed with the same error text would compare equal, so an error has to
        // be looked for separately.
        EXPECT_EQ(llegides[k].find("Error"), std::string::npos) << llegides[k];
    }
}

// A rewrite that put a new file in place of the given path would turn the link into a regular file
// and could give the table default permissions. The edit goes through the link, and the checks
// then look at the link and at the table itself.
TEST_F(EdicioCamps, TheRewrittenTableKeepsItsModeAndLinks)
{
    tvtest::SystemTurn torn(tvtest::kClipboardTurn);
    // The table is edited through a symbolic link to it: the link stays, the table behind it changes.
    std::string cami = Base(), enllac = dir + "/enllac.dbf";
    // Mode 0640, which differs from the usual default for new files, so a lost mode shows.
    fs::permissions(cami, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target is relative, so it is resolved in the directory of the link, next to the table.
    fs::create_symlink("t.dbf", enllac);
    ASSERT_TRUE(EsborraRangCampsFitxerDBF(W(enllac).c_str(), 2, 2, 1, 0));
    EXPECT_TRUE(fs::is_symlink(enllac));
    EXPECT_EQ(fs::status(cami).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Read through the table's own path: one field of four is gone, which shows that the edit
    // reached the file behind the link and not a copy in the link's place.
    EXPECT_EQ(Llegeix(cami).camps.size(), 3u);
    fs::remove(enllac);
    SenseRestes();
}

// ---- A real write failure ----------------------------------------------------------------------------------

namespace {

// One edit for the limit test. The run whose limit lies just above the table's size leaves out the
// edits with creix false, because a table that does not grow may fit under that limit and the edit
// would rightly succeed.
struct EdicioAmbLimit {
    const char *nom;
    bool creix; // the new table is larger than the old one
    std::function<bool(const std::string &)> edita;
};

// The list is built once and serves both the child process and the later run without a limit. The
// descriptors are static because the lambdas point at them long after this function has returned.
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
             // Builds 300 lines, as many as the table under test has records. The length passed on
             // counts the terminating null, and && lets the field edit start only after the text
             // has been copied.
             std::string text;
             for (int i = 0; i < 300; i++) text += "x" + std::to_string(i) + "\r\n";
             return CopiaTextAPortaretalls(text.c_str(), text.size() + 1) == 1 && CopiaCampsFitxerDBF(w.c_str(), 1, 1, -3, 1, 0);
         }},
    };
    return edicions;
}

} // namespace

// The failing edits run one after another on the same table without restoring it, so each must
// leave it whole for the next one. The comparison after the child ends covers the whole series.
TEST_F(EdicioCamps, AFailedWriteLeavesTheTableAndItsRelAsTheyWere)
{
    std::string cami = dir + "/t.dbf", rel = dir + "/t.rel";
    std::vector<std::string> registres;
    // Every third record, from 0 on, has a blank date, and the logical values go round T, F and ?.
    // Record 7 is "    7", "nom7" padded to 10, "20011231" and F, which the cell read in the child
    // relies on.
    for (int i = 0; i < 300; i++)
        registres.push_back(FormataText("%5d%-10s%s%c", i, ("nom" + std::to_string(i)).c_str(), i % 3 ? "20011231" : "        ",
                                        "TF?"[i % 3]));
    tvtest::WriteFile(cami, FesDBF(CampsBase(), registres) + "\x1A");
    // Written as the profile cache writes it, so that the bytes can be compared.
    tvtest::WriteFile(rel, "[VERSIO]\r\nVers=5\r\nSubVers=0\r\n\r\n[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Nom\r\n");
    // Both files are kept as raw bytes, since even a changed header date or a reordered REL key
    // would count as damage here.
    std::string abans = tvtest::ReadFile(cami), rel_abans = tvtest::ReadFile(rel);
    // The header takes 161 bytes, the 300 records 25 each and the end byte one, 7662 in all; the
    // limits are then 3831 and 7672 bytes.
    size_t mida = abans.size();
    // Half the table's size fails every edit; a little more than its size fails those that make it grow,
    // after the copy they keep of it.
    for (int creix : {0, 1}) {
        SCOPED_TRACE(creix);
        // The limit holds in the child process, so this one can go on writing tables afterwards.
        // The lambda's checks run in the child too, and what reaches the parent is the status
        // compared with 0.
        EXPECT_EQ(tvtest::RunUnderFileSizeLimit(creix ? mida + 10 : mida / 2, [&] {
                      for (const EdicioAmbLimit &e : EdicionsAmbLimit()) {
                          if (creix && !e.creix) continue;
                          SCOPED_TRACE(e.nom);
                          tvtest::ResetUser();
                          EXPECT_FALSE(e.edita(W(cami)));
                          // A refused write must also be told to the user; returning false in
                          // silence is not enough.
                          EXPECT_FALSE(tvtest::User().boxes.empty());
                      }
                      // A descriptor whose edit failed still describes the table, and reads it.
                      BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
                      ASSERT_NE(t, nullptr);
                      // 40 more bytes in 300 records are 12000, beyond both limits, so this
                      // insertion fails in either run, as does the widening to 60 that follows.
                      CAMP_BDXP nou = NouCamp("NOU", 'C', 40);
                      // These two calls return 1 on failure, unlike the cell functions, where 1
                      // means success.
                      EXPECT_EQ(InsereixCampsBDXP(t, 1, 0, &nou, 1, 1, 0, 0, 0), 1);
                      EXPECT_EQ(CanviaAmpladaIDecimalsCamp(t, 1, 60, 0, 1, 0), 1);
                      EXPECT_EQ(t->ncamps, 4u);
                      // One byte for the deletion mark and 5 + 10 + 8 + 1 for the fields: neither
                      // the new field nor the new width may remain in the descriptor.
                      EXPECT_EQ(t->BytesPerRegistre, 25u);
                      EXPECT_EQ(t->Camp[1].BytesPerCamp, 10u);
                      char cella[16];
                      // Records count from 0, so 7 is the one holding nom7. The cell comes back
                      // with its padding, 10 characters and the null, which fit in the 16 bytes.
                      ASSERT_EQ(LlegeixCellaBDXPObrint(t, 1, 7, cella), 1);
                      EXPECT_EQ(std::string(cella), "nom7      ");
                      AlliberaBDXP(t);
                  }),
                  0);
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
        // Puts the starting table back, so that an edit does not work on the fields left by the
        // one before it.
        tvtest::WriteFile(cami, abans);
        tvtest::ResetUser();
        EXPECT_TRUE(e.edita(W(cami))) << DarreraCaixa();
        Fitxer f = Llegeix(cami);
        EXPECT_TRUE(f.valid);
        EXPECT_TRUE(f.final_1a);
        EXPECT_EQ(f.n, 300u);
        // The long name makes an extended table of another version, which is left out of the
        // dbfread run. Positions in vistes therefore differ from those in the list of edits, and
        // camps keeps the field counts in step with vistes.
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
            // dbfread's output has one line for each field and one for each record: a table with
            // five fields must give 305.
            EXPECT_EQ((size_t)std::count(llegides[k].begin(), llegides[k].end(), '\n'), camps[k] + 300) << vistes[k];
        }
    }
    DesaTotsFitxersINI();
}
