// Field edits of DBF tables, read back without the engine: removing every field, creating, copying,
// moving and renaming fields; the checks that refuse an edit before anything changes; the REL kept in step.
// Each edit compared with dbfread, and edits under a real write failure, are in
// edicio_camps_estructura_posix_test.cpp.
#include <gtest/gtest.h>

#include "ajuts_edicio_camps_estructura.h"

// Runs field edits on small tables and looks at three things: the bytes left on disk, the boxes
// shown to the user and the text of the REL beside the table. Where an edit asks a question, the
// answer is queued before the call, and the box is searched for its text afterwards. Several tests
// chain their edits, so the field indexes of a later call depend on the earlier ones. The last
// test works on an open descriptor instead of a path, to see that memory and disk agree after an
// insertion.
TEST_F(EdicioCamps, RemovingEveryFieldLeavesAnEmptyValidTable)
{
    std::string cami = Base();
    // The range includes both ends, so 0 to 3 covers the four fields.
    ASSERT_TRUE(EsborraRangCampsFitxerDBF(W(cami).c_str(), 0, 3, 1, 0));
    std::string s = tvtest::ReadFile(cami);
    ASSERT_EQ(s.size(), 34u); // the 33-byte header and the end byte
    // Offset 4 holds the number of records and offset 8 the length of the header. The three
    // records go with the fields, since a record without fields would hold nothing but its
    // deletion mark.
    EXPECT_EQ(L32(s, 4), 0u);
    EXPECT_EQ(L16(s, 8), 33u);
    // With no field descriptors, the terminator comes straight after the 32 fixed bytes.
    EXPECT_EQ((uint8_t)s[32], 0x0D);
    // A table without fields takes new ones.
    CAMP_BDXP c = NouCamp("NOU", 'C', 4);
    // -1 means before the first field, a position that exists even when the table has none.
    ASSERT_TRUE(CreaCamp(W(cami).c_str(), 1, -1, &c, 1, 1, 0, 0, 0));
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.camps, (std::vector<CampLlegit>{{"NOU", 'C', 4, 0}}));
    // The deletion mark and the 4 bytes of NOU.
    EXPECT_EQ(f.registre, 5u);
    EXPECT_TRUE(f.final_1a);
}

// The path has nothing behind it when CreaCamp is called, so the table is made from the
// descriptors alone, with no records but with a complete header and end byte.
TEST_F(EdicioCamps, CreatingFieldsMakesTheTableWhenItDoesNotExist)
{
    std::string cami = dir + "/t.dbf";
    // The second field breaks two limits of the classical format at once: its name has 17 bytes
    // where 10 fit, and its width of 300 does not fit in one byte. \xF3 is an accented o in
    // Windows-1252.
    CAMP_BDXP camps[3] = {NouCamp("CODI", 'N', 6), NouCamp("Descripci\xF3 llarga", 'C', 300), NouCamp("DIA", 'D', 8)};
    ASSERT_TRUE(CreaCamp(W(cami).c_str(), 3, -1, camps, 1, 1, 0, 0, 0));
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.versio, 0x90); // a 'C' wider than 254 and a long name
    EXPECT_EQ(f.camps, (std::vector<CampLlegit>{{"CODI", 'N', 6, 0}, {"Descripci\xF3 llarga", 'C', 300, 0}, {"DIA", 'D', 8, 0}}));
    EXPECT_EQ(f.n, 0u);
    EXPECT_TRUE(f.final_1a);
    std::string s = tvtest::ReadFile(cami);
    // Byte 29 of the header names the character set, which other programs need to read the
    // accented field name.
    EXPECT_EQ((uint8_t)s[29], 0x58); // Windows-1252
}

// A copy takes the first suffix that is free in the table. AREA finds AREA_1 taken and becomes
// AREA_2, while AREA_1 is itself the base of its copy and becomes AREA_1_1. The cells are copied
// along with the names.
TEST_F(EdicioCamps, CopiedNamesAreMadeFreeAgainstTheTable)
{
    std::string cami = dir + "/t.dbf";
    tvtest::WriteFile(cami, FesDBF({{"AREA", 'N', 8, 2}, {"AREA_1", 'N', 8, 2}}, {"    1.50    2.25"}));
    ASSERT_TRUE(CopiaCampsFitxerDBF(W(cami).c_str(), 0, 2, 1, 1, 0));
    Fitxer f = Llegeix(cami);
    EXPECT_EQ(f.camps, (std::vector<CampLlegit>{{"AREA", 'N', 8, 2}, {"AREA_1", 'N', 8, 2}, {"AREA_2", 'N', 8, 2}, {"AREA_1_1", 'N', 8, 2}}));
    EXPECT_EQ(f.registres, (std::vector<std::string>{"    1.50    2.25    1.50    2.25"}));
}

// The size counts the terminating null, so 11 leaves 10 characters. POBLACIONS has 10 already, and
// is cut to 8 to make room for _3; the ten characters of _123456789 leave nothing of the name. An
// empty name gives the suffix alone.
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
        // Strictly less, because the null must fit in the size too.
        EXPECT_LT(strlen(t), c.mida);
        // The returned string belongs to the caller and is released with free.
        free(t);
    }
}

// Each case starts from a new table and must end with the same bytes, a box that gives the reason
// and no leftovers. Names are compared without regard to case: nom clashes with NOM, data with
// DATA, and A with a inside one call.
TEST_F(EdicioCamps, RefusedEditsChangeNothing)
{
    // Width 2 with one decimal cannot hold a digit, the point and the decimal, which need 3.
    static CAMP_BDXP n_dec = NouCamp("N2", 'N', 2, 1), d9 = NouCamp("DD", 'D', 8), tipus = NouCamp("T", 'C', 4),
                     c0 = NouCamp("C0", 'C', 1), existent = NouCamp("nom", 'C', 4), dos[2] = {NouCamp("A", 'C', 1), NouCamp("a", 'C', 1)};
    // The wrong width or type is set after NouCamp has filled in the descriptor, so that a single
    // value is at fault in each of these three.
    d9.BytesPerCamp = 9;
    tipus.tipus = 'M';
    c0.BytesPerCamp = 0;
    // The number in the position messages is not the one asked for: going after field 7 or field 9
    // gives 4, the same as going after field 4.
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
        // A case with an empty message would ask only that the edit be refused.
        if (cas.missatge[0]) {
            EXPECT_TRUE(AlgunaCaixaConte(cas.missatge)) << DarreraCaixa();
        }
        EXPECT_EQ(tvtest::ReadFile(cami), abans);
        SenseRestes();
    }
}

// The REL names ID as the graphic identifier, and moving that field needs the user's consent,
// whether it is moved itself or pushed along by another one.
TEST_F(EdicioCamps, MovingTheGraphicIdentifierAsksFirst)
{
    std::string cami = Base();
    tvtest::WriteFile(dir + "/t.rel", "[VERSIO]\r\nVers=5\r\nSubVers=0\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n");
    std::string abans = tvtest::ReadFile(cami);
    // No comes first: it leaves the table as it was, so Yes can then work on the same file without
    // writing it again.
    for (int resposta : {IDNO, IDYES}) {
        tvtest::ResetUser();
        tvtest::User().QueueAnswer(resposta);
        EXPECT_EQ(MouCampsFitxerDBF(W(cami).c_str(), 0, 1, 2, 1), resposta == IDYES);
        EXPECT_TRUE(AlgunaCaixaConte("Moving field ID_GRAFIC is not recommended")) << DarreraCaixa();
        if (resposta == IDNO) {
            EXPECT_EQ(tvtest::ReadFile(cami), abans);
        }
    }
    // ID went from the front to after field 2, which gives NOM, DATA, ID, OK and puts it at index
    // 2.
    EXPECT_EQ(Llegeix(cami).camps[2].nom, "ID");
    // A block moved in front of the identifier moves it too.
    tvtest::ResetUser();
    tvtest::User().QueueAnswer(IDNO);
    // OK goes after NOM and pushes ID from index 2 to 3, so the question comes up although ID is
    // not the field named in the call.
    EXPECT_FALSE(MouCampsFitxerDBF(W(cami).c_str(), 3, 1, 0, 1));
    EXPECT_TRUE(AlgunaCaixaConte("implies moving the field ID_GRAFIC")) << DarreraCaixa();
}

// NOM_COMPLET has 11 characters, one more than a classical field name can hold. Refusing leaves
// the bytes alone; accepting changes the version to 0x90 and must not touch the records.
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
    // Nom is short enough for the classical form, so the lower case alone brings up the question.
    EXPECT_FALSE(CanviaNomCamp(W(cami).c_str(), 1, "Nom", 1, 0));
    EXPECT_TRUE(AlgunaCaixaConte("lowercase")) << DarreraCaixa();
}

// The steps build on each other. Renaming, inserting and removing fields must each carry over to
// the REL section named after the field, and the last part reads the descriptions back through the
// table's header.
TEST_F(EdicioCamps, TheRelFollowsTheFields)
{
    std::string cami = Base(), rel = dir + "/t.rel";
    tvtest::WriteFile(rel, "[VERSIO]\r\nVers=5\r\nSubVers=0\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                           "[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Nom de la persona\r\n"
                           "[TAULA_PRINCIPAL:DATA]\r\ndescriptor=Data de naixement\r\n");
    std::string wrel = W(rel);
    // The default "-" tells a missing key from an empty description.
    auto descriptor = [&](const char *camp) {
        char buf[128];
        LlegeixCadenaINI((std::string("TAULA_PRINCIPAL:") + camp).c_str(), "descriptor", "-", buf, sizeof buf, wrel.c_str());
        return std::string(buf);
    };
    ASSERT_TRUE(CanviaNomCamp(W(cami).c_str(), 1, "PERSONA", 1, 1));
    EXPECT_EQ(descriptor("PERSONA"), "Nom de la persona");
    // The section must move to the new name; a copy would leave a description for a field that no
    // longer exists.
    EXPECT_FALSE(HiHaSeccioINI("TAULA_PRINCIPAL:NOM", wrel.c_str()));

    CAMP_BDXP nou = NouCamp("ALTURA", 'N', 6, 2, "Altura en metres");
    // The new field goes after ID, so from here on the order is ID, ALTURA, PERSONA, DATA, OK. It
    // is entered in the REL as not visible, with its width under Mida.
    ASSERT_TRUE(CreaCamp(W(cami).c_str(), 1, 0, &nou, 1, 1, 1, 1, 0));
    EXPECT_EQ(descriptor("ALTURA"), "Altura en metres");
    char buf[16];
    LlegeixCadenaINI("TAULA_PRINCIPAL:ALTURA", "visible", "", buf, sizeof buf, wrel.c_str());
    EXPECT_STREQ(buf, "0");
    LlegeixCadenaINI("TAULA_PRINCIPAL:ALTURA", "Mida", "", buf, sizeof buf, wrel.c_str());
    EXPECT_STREQ(buf, "6");

    // DATA is at 3, not 2, since ALTURA was put in before it.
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
    // The REL names the identifier by its field, ID, and the descriptor holds its index, 0.
    EXPECT_EQ(t->IdGrafic, 0u);
    AlliberaBDXP(t);
}

// In this older form a field is a line NAME=description inside [PRINCIPAL], hidden when it starts
// with a semicolon, so the edits work on lines and must keep the others as they are, comments
// included.
TEST_F(EdicioCamps, AnOldRelFollowsTheFieldsLineByLine)
{
    std::string cami = Base(), rel = dir + "/t.rel";
    // A comment before [PRINCIPAL], a hidden field whose name begins with a removed one, a link block of a
    // removed field and a colour block that refers to a removed field by its index.
    tvtest::WriteFile(rel, "; escrit a ma\r\n[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;NOMS=Noms amagats\r\n"
                           "DATA=Data\r\n\r\n[ASSOCIAT]\r\nNomFitxer=altra.dbf\r\nAssociatRel=CODI\r\nPrincipalRel=NOM\r\n"
                           "CODI=Codi\r\n\r\n[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\n\r\n[ALTRES]\r\nClau=1\r\n");
    // NOM and DATA go, and with them the link block, whose PrincipalRel is NOM, and the colour
    // block, whose index 2 is DATA. The hidden NOMS stays, because names must match whole and not
    // just at the start.
    ASSERT_TRUE(EsborraRangCampsFitxerDBF(W(cami).c_str(), 1, 2, 1, 1));
    EXPECT_EQ(tvtest::ReadFile(rel), "; escrit a ma\r\n[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\n;NOMS=Noms amagats\r\n\r\n"
                                     "[ALTRES]\r\nClau=1\r\n");

    tvtest::WriteFile(rel, "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n\r\n\r\n\r\n");
    // The table gets its four fields back, since the removal above left it with ID and OK.
    tvtest::WriteFile(cami, FesDBF(CampsBase(), RegistresBase()) + "\x1A");
    CAMP_BDXP nou = NouCamp("ALTURA", 'N', 6, 2, "Altura en metres");
    ASSERT_TRUE(CreaCamp(W(cami).c_str(), 1, 0, &nou, 1, 1, 1, 1, 0));
    // The new line goes to the end of the block, not to the field's place in the table, and starts
    // with a semicolon because the field is hidden. The three blank lines shrink to one.
    EXPECT_EQ(tvtest::ReadFile(rel), "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nNOM=Nom\r\n;ALTURA=Altura en metres\r\n\r\n");
    // The field NOM is at index 2 in the table, after ALTURA, though its line comes first in the
    // REL. The key changes and the description stays.
    ASSERT_TRUE(CanviaNomCamp(W(cami).c_str(), 2, "PERSONA", 1, 1));
    EXPECT_EQ(tvtest::ReadFile(rel), "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nPERSONA=Nom\r\n;ALTURA=Altura en metres\r\n\r\n");
    EXPECT_EQ(Llegeix(cami).camps[2].nom, "PERSONA");
    SenseRestes();
}

// The insertion rewrites the file under a descriptor that is open in memory mode and holds a cell
// not yet written. The pending value must reach the new table, and the descriptor must stay open
// with the new layout.
TEST_F(EdicioCamps, AnOpenTableInMemoryStaysUsableAfterAnInsertion)
{
    std::string cami = Base();
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    // The reading mode and the access mode are set before opening, as the file is opened according
    // to them.
    strcpy(t->ModeLectura, "r+b");
    t->ModeAcces = MODE_ACCES_MEMORIA;
    ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
    char cella[16] = "Carme";
    ASSERT_EQ(EscriuCellaBDXP(t, 1, 2, cella, 1), 1); // still in memory when the insertion starts
    CAMP_BDXP nou = NouCamp("NOU", 'C', 3);
    // Success is 0 here, while the cell functions return 1.
    ASSERT_EQ(InsereixCampsBDXP(t, 1, 0, &nou, 1, 1, 0, 0, 0), 0);
    EXPECT_TRUE(EsFitxerBDXPObert(t));
    EXPECT_EQ(t->ncamps, 5u);
    EXPECT_STREQ(t->Camp[1].NomCamp, "NOU");
    // NOM has moved from index 1 to 2. The value was written as five characters and comes back
    // padded to the field's 10.
    ASSERT_EQ(LlegeixCellaBDXP(t, 2, 2, cella), 1);
    EXPECT_EQ(std::string(cella), "Carme     ");
    // Closing comes before the file is parsed, so that what is still in memory has been written.
    TancaFitxerBDXP(t, -1);
    AlliberaBDXP(t);
    Fitxer f = Llegeix(cami);
    // 5 bytes of ID, 3 blanks for NOU, Carme with 5 of padding, 8 blanks for the date and the
    // question mark.
    EXPECT_EQ(f.registres[2], "  333   Carme             ?");
    EXPECT_TRUE(f.final_1a);
}
