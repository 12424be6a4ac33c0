// Width, decimals and type changes of DBF fields, all attributes at once, the conversion of an extended
// table back to the classical form with its Cancel, and columns copied to and pasted from the clipboard;
// each result read without the engine (dbfread's reading of them is in edicio_camps_tipus_dbfread_test.cpp).
#include "ajuts_edicio_camps_tipus.h"

#include <functional>

#include "general/memoria.h"
#include "general/missatge.h"
#include "general/winsis.h"

// Each case builds a one-field table, edits it, and compares the raw bytes as Llegeix decodes
// them. Comparing the whole field vector also proves that no field was added or lost.
TEST_F(EdicioTipus, WidthAndDecimalChanges)
{
    for (const CasAmplada &cas : CasosAmplada()) {
        SCOPED_TRACE(cas.nom);
        Taula(cas.camp, cas.cells);
        FesCasAmplada(cas, cami);
        Fitxer f = Llegeix(cami);
        EXPECT_EQ(f.camps, std::vector<CampLlegit>{cas.esperat.Llegit()});
        EXPECT_EQ(f.registres, cas.esperades);
        EXPECT_TRUE(f.final_1a);
        // An empty caixa is a demand of its own here: the edit must have shown no box at all, not
        // merely an unexpected one.
        if (cas.caixa[0]) {
            EXPECT_TRUE(AlgunaCaixaConte(cas.caixa)) << DarreraCaixa();
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
        }
    }
}

// A refusal is judged by the whole file, byte for byte, so a touched header date or a half-written
// record would fail as surely as a changed width.
TEST_F(EdicioTipus, RefusedWidthChangesLeaveTheFileAlone)
{
    struct {
        CampCru camp;
        uint32_t amplada;
        uint8_t decimals;
        const char *caixa;
    } casos[] = {
        {{"L", 'L', 1}, 2, 0, "Logic"},
        {{"N", 'N', 5}, 22, 0, "Number"},
        {{"N", 'N', 5}, 0, 0, "Number"},
        {{"N", 'N', 5}, 5, 4, "decimal places must be within"},
        {{"C", 'C', 5}, 0, 0, "Character"},
        {{"D", 'D', 8}, 10, 0, "cannot be modified"},
        {{"N", 'N', 5, 1}, 5, 1, ""}, // nothing to do
    };
    for (auto &cas : casos) {
        SCOPED_TRACE(cas.camp.nom + std::to_string(cas.amplada));
        // The single cell is as long as the field is wide, so header and record agree and a
        // refusal can come from the requested width or decimals alone.
        Taula(cas.camp, {std::string(cas.camp.amplada, '1')});
        std::string abans = tvtest::ReadFile(cami);
        tvtest::ResetUser();
        bool fet = CanviaAmpladaCampFitxerDBF(W(cami).c_str(), 0, cas.amplada, cas.decimals, 1, 0, 0);
        // An empty caixa marks the one case that must return true. Asking for the width 5 and the
        // 1 decimal the field already has counts as success, although the file stays identical.
        EXPECT_EQ(fet, cas.caixa[0] == 0);
        if (cas.caixa[0]) {
            EXPECT_TRUE(AlgunaCaixaConte(cas.caixa)) << DarreraCaixa();
        }
        EXPECT_EQ(tvtest::ReadFile(cami), abans);
    }
    // Narrowing asks first; Cancel changes nothing.
    Taula({"C", 'C', 6}, {"abcdef"});
    std::string abans = tvtest::ReadFile(cami);
    tvtest::ResetUser();
    // The answer is queued before the call because the box is met inside it. The sixth argument is
    // 1 here and 0 in the loop above, and this is the call that expects the question.
    tvtest::User().QueueAnswer(IDCANCEL);
    EXPECT_FALSE(CanviaAmpladaCampFitxerDBF(W(cami).c_str(), 0, 3, 0, 1, 1, 0));
    EXPECT_TRUE(AlgunaCaixaConte("information loss")) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
}

TEST_F(EdicioTipus, AWideTextFieldMakesTheTableExtended)
{
    // The two cells cover both ends: a text that fills its 200 bytes, and a short one that is
    // mostly padding.
    Taula({"NOM", 'C', 200}, {std::string(200, 'x'), "curt"});
    tvtest::ResetUser();
    ASSERT_TRUE(CanviaAmpladaCampFitxerDBF(W(cami).c_str(), 0, 300, 0, 1, 0, 0));
    EXPECT_TRUE(AlgunaCaixaConte("extended DBF table")) << DarreraCaixa();
    Fitxer f = Llegeix(cami);
    // 0x90 is the version byte on which Llegeix takes a text width from four bytes of the
    // descriptor instead of one. A width of 300 does not fit in one byte, so the version and the
    // width have to change together.
    EXPECT_EQ(f.versio, 0x90);
    EXPECT_EQ(f.camps, (std::vector<CampLlegit>{{"NOM", 'C', 300, 0}}));
    EXPECT_EQ(f.registres[0], std::string(200, 'x') + std::string(100, ' '));
    // And back: a width within the classical limit makes it classical again.
    ASSERT_TRUE(CanviaAmpladaCampFitxerDBF(W(cami).c_str(), 0, 250, 0, 1, 0, 0));
    f = Llegeix(cami);
    EXPECT_EQ(f.versio, 3);
    // Going from 300 to 250 cuts only padding, as the longest text has 200 letters. "curt" is 4
    // bytes, so 246 blanks complete the cell.
    EXPECT_EQ(f.registres[1], "curt" + std::string(246, ' '));
}

// One type change: the field and its raw cells before, the type and decimals asked for, and the
// field and cells expected after. Each cell string must be exactly as wide as its field, since it
// goes into the record as it stands. In these cases the width is the same before and after.
struct CasTipus {
    const char *nom;
    CampCru camp;
    std::vector<std::string> cells;
    char tipus;
    uint8_t decimals;
    CampEsperat esperat;
    std::vector<std::string> esperades;
};

TEST_F(EdicioTipus, TypeChanges)
{
    // The cases fix the rules for a cell. With one decimal, "1 234" loses its inner blank and
    // becomes "  1234.0", and 12.75 is rounded to 12.8. A text that is no number, or a date such
    // as 99999999, becomes blanks. Zero turns into F and any other number tried, -1 included, into
    // T. A blank stays blank rather than becoming 0 or F.
    const CasTipus casos[] = {
        {"text to number", {"T", 'C', 8}, {"1 234   ", "abc     ", "        ", "12.5    ", "-7      "}, 'N', 1, {"T", 'N', 8, 1},
         {"  1234.0", "        ", "        ", "    12.5", "    -7.0"}},
        {"text to logical", {"T", 'C', 1}, {"S", "n", "x", " "}, 'L', 0, {"T", 'L', 1, 0}, {"T", "F", " ", " "}},
        {"number to text", {"N", 'N', 5}, {"   42", "     ", "-1.50"}, 'C', 0, {"N", 'C', 5, 0}, {"42   ", "     ", "-1.50"}},
        {"number to logical", {"N", 'N', 3}, {"  0", " 12", "   ", " -1"}, 'L', 0, {"N", 'L', 3, 0}, {"F  ", "T  ", "   ", "T  "}},
        {"number to date", {"N", 'N', 8}, {"20240229", "99999999", "        "}, 'D', 0, {"N", 'D', 8, 0},
         {"20240229", "        ", "        "}},
        {"logical to number", {"L", 'L', 1}, {"T", "F", "?", "y"}, 'N', 0, {"L", 'N', 1, 0}, {"1", "0", "?", "1"}},
        {"date to text", {"D", 'D', 8}, {"19990102", "        "}, 'C', 0, {"D", 'C', 8, 0}, {"19990102", "        "}},
        {"date to number", {"D", 'D', 8}, {"19990102"}, 'N', 0, {"D", 'N', 8, 0}, {"19990102"}},
        {"number to number with other decimals", {"N", 'N', 8, 2}, {"   12.75", "   1 000"}, 'N', 1, {"N", 'N', 8, 1},
         {"    12.8", "  1000.0"}},
    };
    for (const CasTipus &cas : casos) {
        SCOPED_TRACE(cas.nom);
        Taula(cas.camp, cas.cells);
        tvtest::ResetUser();
        // No width is passed, so a number of 3 bytes made logical stays 3 bytes wide and its value
        // is written as "T  ".
        ASSERT_TRUE(CanviaTipusCampFitxerDBF(W(cami).c_str(), 0, cas.tipus, cas.decimals, 1, 0)) << DarreraCaixa();
        Fitxer f = Llegeix(cami);
        EXPECT_EQ(f.camps, std::vector<CampLlegit>{cas.esperat.Llegit()});
        EXPECT_EQ(f.registres, cas.esperades);
        EXPECT_TRUE(f.final_1a);
    }
}

TEST_F(EdicioTipus, TextsThatAreNoDbfNumbersBecomeBlanksAndAreCounted)
{
    // "%lf" reads these as nan, inf, inf, 26 and inf; none is a number of a DBF numeric field.
    Taula({"T", 'C', 8}, {"Nancy   ", "Infante ", "INFINITY", "0x1A    ", "1e999   ", "nan     ", "12.5    ", " -3e2   ",
                          "1 234   ", "        ", "12abc   "});
    tvtest::ResetUser();
    ASSERT_TRUE(CanviaTipusCampFitxerDBF(W(cami).c_str(), 0, 'N', 1, 1, 0)) << DarreraCaixa();
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.registres, (std::vector<std::string>{"        ", "        ", "        ", "        ", "        ", "        ",
                                                    "    12.5", "  -300.0", "  1234.0", "        ", "        "}));
    // The seven are the first six cells and "12abc", whose number is followed by letters. The cell
    // that was already blank also ends up blank but is not counted, while " -3e2" and "1 234" are
    // accepted as -300.0 and 1234.0.
    EXPECT_TRUE(AlgunaCaixaConte("7 value(s) that were not numbers were left blank.")) << DarreraCaixa();
}

TEST_F(EdicioTipus, RefusedTypeChanges)
{
    // TypeChanges turns an N field of width 8 without decimals into a date. The two N cases here
    // differ from it in one respect each, 2 decimals or a width of 6, and both are refused. The
    // last case is a supported change that the user cancels.
    struct {
        CampCru camp;
        char tipus;
        int resposta;
        const char *caixa;
    } casos[] = {
        {{"D", 'D', 8}, 'L', 0, "Unsupported field type transformation"},
        {{"N", 'N', 8, 2}, 'D', 0, "Unsupported field type transformation"},
        {{"N", 'N', 6}, 'D', 0, "Unsupported field type transformation"},
        {{"L", 'L', 1}, 'D', 0, "Unsupported field type transformation"},
        {{"C", 'C', 8}, 'N', IDCANCEL, "Field type is going to be changed"},
    };
    for (auto &cas : casos) {
        SCOPED_TRACE(cas.camp.nom + cas.tipus);
        Taula(cas.camp, {std::string(cas.camp.amplada, '1')});
        std::string abans = tvtest::ReadFile(cami);
        tvtest::ResetUser();
        // A resposta of 0 queues nothing: those changes have to be refused for what they are,
        // without depending on an answer.
        if (cas.resposta) tvtest::User().QueueAnswer(cas.resposta);
        EXPECT_FALSE(CanviaTipusCampFitxerDBF(W(cami).c_str(), 0, cas.tipus, 0, 1, 1));
        EXPECT_TRUE(AlgunaCaixaConte(cas.caixa)) << DarreraCaixa();
        EXPECT_EQ(tvtest::ReadFile(cami), abans);
    }
}

TEST_F(EdicioTipus, AWidthOnlyAnExtendedTextFieldCanHoldIsRefusedForOtherTypes)
{
    // A descriptor holds the width of any field but an extended table's 'C' in one byte: a field of 300
    // bytes of another type cannot be written, and the table stays as it was.
    const std::string celles = std::string(299, 'x') + "7";
    struct {
        const char *nom;
        // The edits are kept as callables so that the loop can write a fresh table and save its
        // bytes before it runs each one.
        std::function<bool()> edita;
    } casos[] = {
        {"text to number", [&] { return CanviaTipusCampFitxerDBF(W(cami).c_str(), 0, 'N', 0, 1, 0); }},
        {"text to logical", [&] { return CanviaTipusCampFitxerDBF(W(cami).c_str(), 0, 'L', 0, 1, 0); }},
    };
    for (auto &cas : casos) {
        SCOPED_TRACE(cas.nom);
        // The N field after the wide one makes the record 303 bytes of data plus the flag, so a
        // wrong width for TEXT would also displace a neighbour. The end byte 0x1A is appended here
        // by hand, as it is wherever FesDBF is used in these tests.
        tvtest::WriteFile(cami, FesDBF({{"TEXT", 'C', 300}, {"N", 'N', 3}}, {celles + "  1"}, 0x90) + "\x1A");
        std::string abans = tvtest::ReadFile(cami);
        tvtest::ResetUser();
        EXPECT_FALSE(cas.edita());
        EXPECT_TRUE(AlgunaCaixaConte("size is not allowed to be greater than 255")) << DarreraCaixa();
        EXPECT_EQ(tvtest::ReadFile(cami), abans);
    }
    // A number widened past that without the checks is refused the same way.
    Taula({"N", 'N', 5}, {"   42"});
    std::string abans = tvtest::ReadFile(cami);
    // This goes a level lower, to the function that works on a table already read into memory. It
    // reports failure with 1, whereas the functions that take a path return false.
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    tvtest::ResetUser();
    // EXPECT rather than ASSERT, so that the table is still freed when the check fails.
    EXPECT_EQ(CanviaAmpladaIDecimalsCamp(t, 0, 300, 0, 0, 0), 1);
    AlliberaBDXP(t);
    EXPECT_TRUE(AlgunaCaixaConte("Number")) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
}

TEST_F(EdicioTipus, AllAttributesAtOnce)
{
    tvtest::WriteFile(cami, FesDBF({{"ID", 'N', 3}, {"NEIX", 'D', 8}}, {"  119990102", "  2        "}) + "\x1A");
    // The REL shares the table's base name and ties a description to a field through the section
    // title, which contains the field name. Renaming the field therefore has to carry its section
    // along, and this is checked further down.
    tvtest::WriteFile(dir + "/t.rel", "[VERSIO]\r\nVers=5\r\nSubVers=0\r\n\r\n[TAULA_PRINCIPAL:NEIX]\r\ndescriptor=Naixement\r\n");
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 1);
    ASSERT_NE(t, nullptr);
    // The edits below start from a copy of the field's present record with only the wanted
    // attributes altered. The table it came from is freed first, because CanviaAtributsCamp is
    // given the file's path and not the table in memory.
    CAMP_BDXP nou;
    CopiaBytesCampBDXP(&nou, &t->Camp[1]);
    AlliberaBDXP(t);

    // The same record: nothing to do.
    tvtest::ResetUser();
    EXPECT_TRUE(CanviaAtributsCamp(W(cami).c_str(), 1, &nou, 1, 0, 1, 0));
    EXPECT_TRUE(AlgunaCaixaConte("Nothing to do")) << DarreraCaixa();

    // A date becomes a text of its display form, with a new name and description in the REL.
    nou.tipus = 'C';
    strcpy(nou.NomCamp, "DATA_NAIX");
    strcpy(nou.DescripcioCamp[0], "Data de naixement");
    tvtest::ResetUser();
    ASSERT_TRUE(CanviaAtributsCamp(W(cami).c_str(), 1, &nou, 1, 0, 1, 0)) << DarreraCaixa();
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.camps, (std::vector<CampLlegit>{{"ID", 'N', 3, 0}, {"DATA_NAIX", 'C', 10, 0}}));
    EXPECT_EQ(f.registres, (std::vector<std::string>{"  102-01-1999", "  2          "}));
    char buf[64];
    // The description is looked up under the new field name. The empty default would come back if
    // the section had kept the old name, and the comparison would fail.
    LlegeixCadenaINI("TAULA_PRINCIPAL:DATA_NAIX", "descriptor", "", buf, sizeof buf, W(dir + "/t.rel").c_str());
    EXPECT_STREQ(buf, "Data de naixement");

    // A number to text with a new width: the type first, then the width.
    t = LlegeixCapcaleraBDXP(W(cami).c_str(), 1);
    ASSERT_NE(t, nullptr);
    CopiaBytesCampBDXP(&nou, &t->Camp[0]);
    AlliberaBDXP(t);
    nou.tipus = 'C';
    nou.BytesPerCamp = 6;
    ASSERT_TRUE(CanviaAtributsCamp(W(cami).c_str(), 0, &nou, 1, 0, 0, 0)) << DarreraCaixa();
    f = Llegeix(cami);
    EXPECT_EQ(f.camps[0], (CampLlegit{"ID", 'C', 6, 0}));
    // The number "  1" is moved to the left when it becomes text and is then padded to 6 bytes.
    // The second field must come through unchanged although its position in the record has moved.
    EXPECT_EQ(f.registres, (std::vector<std::string>{"1     02-01-1999", "2               "}));

    // An unsupported change is refused before anything is written.
    std::string abans = tvtest::ReadFile(cami);
    // Field 0 is by now a text of 6 bytes, so this asks for both a new type and a new width. If
    // the width were applied before the type was checked, the file would differ from the saved
    // bytes.
    nou.tipus = 'D';
    nou.BytesPerCamp = 8;
    tvtest::ResetUser();
    EXPECT_FALSE(CanviaAtributsCamp(W(cami).c_str(), 0, &nou, 1, 0, 0, 0));
    EXPECT_TRUE(AlgunaCaixaConte("Unsupported field type transformation")) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
}

TEST_F(EdicioTipus, HelpersOfTheCellConversions)
{
    struct {
        const char *text;
        uint32_t amplada;
        uint8_t decimals;
        const char *esperat;
    } nombres[] = {
        {"12.75", 8, 1, "    12.8"}, {"  -3", 6, 2, " -3.00"}, {"abc", 4, 0, "    "}, {"", 3, 0, "   "},
        {"123456789", 4, 0, "1234"}, // only the first width characters are read
    };
    for (auto &n : nombres) {
        // The result is a new string that the caller releases with free. It is filled to the
        // requested width: -3 with width 6 and 2 decimals gives " -3.00", and a text without a
        // number gives blanks, not a zero.
        char *r = ReformataNombre(n.text, n.amplada, n.decimals);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r, n.esperat) << n.text;
        free(r);
    }
    struct {
        const char *text, *esperat;
    } textos[] = {{"   42", "42   "}, {"42", "42"}, {"     ", "     "}, {"", ""}, {" a b ", "a b  "}};
    for (auto &t : textos) {
        // The function takes a writable buffer, so the literal is copied first. The length must
        // not change: leading blanks go to the end and inner ones stay, as in " a b " becoming "a
        // b  ".
        std::string s = t.text;
        EXPECT_STREQ(AlineaTextEsquerra(s.data()), t.esperat);
    }
}

// ---- Extended tables back to the classical form ------------------------------------------------------------

TEST_F(EdicioTipus, CancelLeavesTheExtendedTableAsItWas)
{
    std::vector<std::string> registres;
    tvtest::WriteFile(cami, TaulaEstesa(&registres));
    std::string abans = tvtest::ReadFile(cami);
    tvtest::ResetUser();
    tvtest::User().QueueAnswer(IDCANCEL);
    // canviat starts at 1 and interactiu at 0, the opposite of what is expected, so the checks
    // prove that the function sets both. Cancelling still returns 0: it is told apart from a
    // conversion by canviat, not by the return value.
    int canviat = 1, interactiu = 0;
    EXPECT_EQ(ConverteixDBFEstesaAClassica(W(cami).c_str(), &canviat, &interactiu), 0);
    EXPECT_EQ(canviat, 0);
    EXPECT_EQ(interactiu, 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(DarreraCaixa().find("recover the original DBF"), std::string::npos) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
    // The table must be alone in its directory, so a cancelled conversion may leave no working
    // file or backup behind.
    for (auto &e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string(), "t.dbf");
}

TEST_F(EdicioTipus, AnExtendedTableBecomesClassical)
{
    std::vector<std::string> registres;
    tvtest::WriteFile(cami, TaulaEstesa(&registres));
    tvtest::ResetUser();
    // With collecting on, the remarks about dropped fields and shortened texts arrive as one text
    // instead of boxes, which is why a single box is expected below. The text is taken out before
    // collecting is switched off, and the test frees it.
    ActivaRecollidaTexts(2);
    int canviat = 0, interactiu = 0;
    ASSERT_EQ(ConverteixDBFEstesaAClassica(W(cami).c_str(), &canviat, &interactiu), 0);
    char *notes = TreuTextsRecollits();
    DesactivaRecollidaTexts();
    EXPECT_EQ(canviat, 1);
    EXPECT_EQ(interactiu, 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u); // one question at most
    ASSERT_NE(notes, nullptr);
    EXPECT_NE(std::string(notes).find("specifically the ones after the field \"N254\""), std::string::npos) << notes;
    EXPECT_NE(std::string(notes).find("has had to be shortened"), std::string::npos) << notes;
    free(notes);
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.versio, 3);
    // The kept fields are TEXT, NOM and 253 more, the last of them N254, which is the name the
    // note has to mention.
    ASSERT_EQ(f.camps.size(), 255u);
    EXPECT_EQ(f.camps[0], (CampLlegit{"TEXT", 'C', 254, 0}));
    EXPECT_EQ(f.camps[1].nom, "NOM");
    // valid means that the record length in the header equals the flag byte plus the sum of the
    // field widths, so dropped and shortened fields must both have been subtracted from it.
    EXPECT_TRUE(f.valid);
    EXPECT_TRUE(f.final_1a);
    for (size_t r = 0; r < registres.size(); r++) {
        // The expected record keeps the first 254 bytes of TEXT, skips the rest of its 500, and
        // goes on with the 6 bytes of NOM and one byte for each of the 253 fields after it: 513
        // bytes in all.
        std::string esperat = registres[r].substr(0, 254) + registres[r].substr(500, 6 + 253);
        EXPECT_EQ(f.registres[r], esperat);
    }
    // A classical table is left alone.
    std::string abans = tvtest::ReadFile(cami);
    // Set to 1 again so that the 0 has to come from the call. This call also shows that the
    // pointer for interactiu may be null.
    canviat = 1;
    EXPECT_EQ(ConverteixDBFEstesaAClassica(W(cami).c_str(), &canviat, nullptr), 0);
    EXPECT_EQ(canviat, 0);
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
}

TEST_F(EdicioTipus, LongNamesBecomeClassicalAndUnique)
{
    // The first two fields have no short name, only a long one kept outside the descriptor. Both
    // begin with the same 17 characters, so cutting them to 10 would give "Nom llarg " twice; the
    // conversion has to make them differ. CURT already fits and must keep its name.
    std::vector<CampCru> camps = {{"", 'C', 3, 0, "Nom llarg de camp"}, {"", 'C', 3, 0, "Nom llarg de camp dos"}, {"CURT", 'N', 2}};
    tvtest::WriteFile(cami, FesDBF(camps, {"abcdef12"}, 0x90) + "\x1A");
    int canviat = 0;
    ASSERT_EQ(ConverteixDBFEstesaAClassica(W(cami).c_str(), &canviat, nullptr), 0);
    EXPECT_EQ(canviat, 1);
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.versio, 3);
    ASSERT_EQ(f.camps.size(), 3u);
    EXPECT_LE(f.camps[0].nom.size(), 10u);
    EXPECT_LE(f.camps[1].nom.size(), 10u);
    EXPECT_NE(f.camps[0].nom, f.camps[1].nom);
    EXPECT_EQ(f.camps[2].nom, "CURT");
    EXPECT_EQ(f.registres, (std::vector<std::string>{"abcdef12"}));
}

// ---- Columns and the clipboard -----------------------------------------------------------------------------

namespace {

std::string TextPortaretalls()
{
    char *bloc = nullptr;
    size_t mida = 0;
    if (LlegeixTextPortaretalls(&bloc, &mida) != 1 || !bloc) return "<none>";
    std::string t(bloc, strnlen(bloc, mida));
    AlliberaMemoriaGlobal(bloc);
    return t;
}

// The length passed includes the terminating null. ASSERT_EQ leaves only this helper when it
// fails, so the calling test carries on with the clipboard as it was.
void PosaPortaretalls(const std::string &text) { ASSERT_EQ(CopiaTextAPortaretalls(text.c_str(), text.size() + 1), 1); }

} // namespace

TEST_F(EdicioTipus, ColumnsToTheClipboard)
{
    // The clipboard belongs to the whole system, so the turn is held for the entire test: another
    // test that used it between a copy and the reading would change the result.
    tvtest::SystemTurn torn(tvtest::kClipboardTurn);
    // Code page 850 in the table: 0x82 is the e with acute accent.
    tvtest::WriteFile(cami, FesDBF(CampsBase(), {"    1Jos\x82      19990102T", "   22                  F"}, 3, 0x14) + "\x1A");
    std::string abans = tvtest::ReadFile(cami);
    ASSERT_TRUE(CopiaCampsFitxerDBF(W(cami).c_str(), 1, 2, COPIA_CAMPS_A_PORTARETALLS, 1, 0));
    // The arguments 1 and 2 are the first field and how many to copy. Cells keep their full width,
    // the accented letter goes from 0x82 to the Windows code 0xE9, and an empty date gives ten
    // blanks. With two columns a tab follows each cell, the last one too; the single column below
    // has none.
    EXPECT_EQ(TextPortaretalls(), "Jos\xE9      \t02-01-1999\t\r\n          \t          \t\r\n");
    ASSERT_TRUE(CopiaCampsFitxerDBF(W(cami).c_str(), 0, 1, COPIA_CAMPS_A_PORTARETALLS, 1, 0));
    EXPECT_EQ(TextPortaretalls(), "    1\r\n   22\r\n");
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
    // Pasted back, a text goes into the table's own code page.
    PosaPortaretalls("Jos\xE9\r\nAndreu\r\n");
    // There are two lines for two records, so the counts agree. Shorter texts are padded to the 10
    // bytes of the field, and the other fields stay as they were.
    ASSERT_TRUE(CopiaCampsFitxerDBF(W(cami).c_str(), 1, 1, ENGANXA_PORTARETALLS_A_CAMP, 1, 0));
    EXPECT_EQ(Llegeix(cami).registres,
              (std::vector<std::string>{"    1Jos\x82      19990102T", "   22Andreu            F"}));
}

TEST_F(EdicioTipus, PastingTheClipboardIntoAColumn)
{
    tvtest::SystemTurn torn(tvtest::kClipboardTurn);
    std::vector<std::string> registres;
    // Each record takes 5 + 10 + 8 + 1 = 24 bytes, the widths of CampsBase. The ID is the record's
    // number, which shows where each pasted line landed.
    for (int i = 0; i < 10; i++) registres.push_back(FormataText("%5d%-10s%s%c", i, "vell", "20000101", 'T'));
    // respostes holds the answers in the order in which the boxes will ask. An empty caixa here
    // means only that no message is checked, and primers may list fewer records than the table
    // has.
    struct {
        const char *nom;
        uint32_t camp;
        std::string text;
        std::vector<int> respostes;
        bool fet;
        const char *caixa;
        std::vector<std::string> primers; // the first records after the paste
    } casos[] = {
        {"five lines into ten records", 1, "u\r\ndos\r\ntres\r\nquatre\r\ncinc\r\n", {IDYES}, true, "contains 5 lines, but the table has 10",
         {"    0u         20000101T", "    1dos       20000101T", "    2tres      20000101T", "    3quatre    20000101T",
          "    4cinc      20000101T", "    5vell      20000101T"}},
        {"the question answered no", 1, "u\r\n", {IDNO}, false, "contains 1 lines", {}},
        {"more lines than records", 0, "7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n", {IDYES}, true, "ONLY has 10 records",
         {"    7vell      20000101T", "    8vell      20000101T", "    9vell      20000101T"}},
        {"numbers with thousands separators", 0, "1,234\n  5.4  \n\n", {IDYES}, true, "",
         {" 1234vell      20000101T", "    5vell      20000101T", "     vell      20000101T", "    3vell      20000101T"}},
        {"dates in their display form", 2, "02-03-2004\n\n", {IDYES}, true, "",
         {"    0vell      20040302T", "    1vell              T", "    2vell      20000101T"}},
        {"values too long become blank cells", 1, "curt\nmassa llarg per al camp\n", {IDYES, IDYES}, true, "only allows for 10",
         {"    0curt      20000101T", "    1          20000101T", "    2vell      20000101T"}},
        {"a bad date is reported once and left blank", 2, "99-99-2000\n31-02-2001\n", {IDYES}, true, "99-99-2000",
         {"    0vell              T", "    1vell              T"}},
    };
    // The rules the cases fix: records beyond the last line keep their value, and lines beyond the
    // last record are dropped. "1,234" is read as 1234, and 5.4 becomes 5 in a field without
    // decimals. An empty line blanks its cell. Dates are read day first, so 02-03-2004 is stored
    // as 20040302. A text longer than 10 bytes leaves a blank cell instead of being cut.
    for (auto &cas : casos) {
        SCOPED_TRACE(cas.nom);
        tvtest::WriteFile(cami, FesDBF(CampsBase(), registres) + "\x1A");
        std::string abans = tvtest::ReadFile(cami);
        PosaPortaretalls(cas.text);
        tvtest::ResetUser();
        for (int r : cas.respostes) tvtest::User().QueueAnswer(r);
        EXPECT_EQ(CopiaCampsFitxerDBF(W(cami).c_str(), cas.camp, 1, ENGANXA_PORTARETALLS_A_CAMP, 1, 0), cas.fet);
        if (cas.caixa[0]) {
            EXPECT_TRUE(AlgunaCaixaConte(cas.caixa)) << DarreraCaixa();
        }
        if (!cas.fet) {
            EXPECT_EQ(tvtest::ReadFile(cami), abans);
            continue;
        }
        Fitxer f = Llegeix(cami);
        ASSERT_EQ(f.registres.size(), 10u);
        for (size_t k = 0; k < cas.primers.size(); k++) EXPECT_EQ(f.registres[k], cas.primers[k]) << k;
        EXPECT_TRUE(f.final_1a);
    }
    // An empty clipboard is nothing to paste.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    tvtest::WriteFile(cami, FesDBF(CampsBase(), registres) + "\x1A");
    std::string abans = tvtest::ReadFile(cami);
    EXPECT_TRUE(CopiaCampsFitxerDBF(W(cami).c_str(), 1, 1, ENGANXA_PORTARETALLS_A_CAMP, 1, 0));
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
    // A header whose records run past the file: nothing is sized by the field before they are seen there,
    // and the table stays as it was.
    std::string curta = FesDBF(CampsBase(), registres) + "\x1A";
    // Bytes 4 to 7 hold the record count, lowest byte first, so the header now claims 0x0FFFFFFF,
    // or 268,435,455 records. At 25 bytes each, flag included, that is about 6.7 GB, while the
    // file really holds ten.
    curta[4] = curta[5] = curta[6] = (char)0xFF;
    curta[7] = 0x0F;
    tvtest::WriteFile(cami, curta);
    PosaPortaretalls("x\r\n");
    tvtest::ResetUser();
    EXPECT_FALSE(CopiaCampsFitxerDBF(W(cami).c_str(), 1, 1, ENGANXA_PORTARETALLS_A_CAMP, 1, 0));
    EXPECT_TRUE(AlgunaCaixaConte("File corrupted?")) << DarreraCaixa(); // refused before asking anything
    EXPECT_EQ(tvtest::ReadFile(cami), curta);
}
