// The four-language text dialog answered by the script user: the slots of the record's languages, what OK
// reads back under each option, and the hyperlink with its proposals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "metadata/metadades.h"
#include "testenv.h"
#include "wkvt/edplahtm.h"

namespace {

// Catalan in slot 0 and English in slot 1; slots 2 and 3 hold no language.
IDIOMES_METADADES IdiomesMultidioma()
{
    IDIOMES_METADADES d;
    // Zeroing leaves the codes of slots 2 and 3 empty.
    memset(&d, 0, sizeof d);
    strcpy(d.idioma[0].codi, "cat");
    strcpy(d.idioma[1].codi, "eng");
    d.slot_catala = 0;
    d.slot_angles = 1;
    // The absent mark has to be set explicitly: the 0 left by memset is a valid slot, the one
    // Catalan has here.
    d.slot_castella = d.slot_altre = SLOT_IDIOMA_ABSENT;
    return d;
}

void ComencaMultidioma(const std::vector<std::string> &guio)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    // Earlier windows and boxes are dropped, so windows.at(0) is the dialog under test and the
    // boxes counted are its own. The whole script is queued beforehand, because the dialog call
    // does not return until the dialog closes.
    tvtest::User().Clear();
    for (const std::string &l : guio) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

PARAMETRES_TEXT_MULTIDIOMA ParametresMultidioma(const IDIOMES_METADADES *idiomes, uint8_t opcions)
{
    // Everything not set here starts at zero: null texts, no hyperlink, no proposals and no fixed
    // buffers. The languages are kept by pointer, so the caller's record must outlive the dialog.
    PARAMETRES_TEXT_MULTIDIOMA p{};
    strcpy(p.titol, "Name");
    p.idiomes = idiomes;
    p.opcions = opcions;
    return p;
}

INT_PTR ObreMultidioma(PARAMETRES_TEXT_MULTIDIOMA *p)
{
    // The dialog works on the caller's structure through the pointer, so the texts are read back
    // from p once this returns IDOK or IDCANCEL.
    return DialogBoxParamA(nullptr, DLG_MULTIDIOMA_TEXT_PLA, nullptr, ProcDialegMultidiomaTextPla,
                           reinterpret_cast<LPARAM>(p));
}

// Keeps a null pointer apart from an empty string, since a slot left blank must come back as null.
std::string TextHeap(const char *t) { return t ? t : "<null>"; }

std::vector<std::string> CaixesMultidioma()
{
    std::vector<std::string> v;
    for (const auto &b : tvtest::User().boxes) v.push_back(b.text);
    return v;
}

} // namespace

TEST(MultilingualTextDialog, TheRecordsLanguagesHaveTheirSlotsAndTheOthersAreUndefined)
{
    ComencaMultidioma({"enter"});
    const IDIOMES_METADADES idiomes = IdiomesMultidioma();
    PARAMETRES_TEXT_MULTIDIOMA p = ParametresMultidioma(&idiomes, 0);
    p.textos[0] = strdup("Rius");
    p.textos[1] = strdup("Rivers");
    // A text in a slot without a language: the dialog shows that slot empty and disabled, and OK
    // must leave it null.
    p.textos[2] = strdup("left over");
    EXPECT_EQ(ObreMultidioma(&p), IDOK);
    const compat::ui::WindowView &v = tvtest::User().windows.at(0);
    EXPECT_EQ(v.caption, "Name");
    // The control numbers advance by 7 from slot to slot. Within a slot the icon is two below the
    // name and the text two above it: 101, 103, 105 for the first and 108, 110, 112 for the
    // second.
    const struct {
        int nom, text;
        const char *nom_esperat, *text_esperat;
        bool actiu;
    } slots[] = {{103, 105, "Catalan", "Rius", true},
                 {110, 112, "English", "Rivers", true},
                 {117, 119, "Undefined", "", false},
                 {124, 126, "Undefined", "", false}};
    for (const auto &s : slots) {
        ASSERT_NE(v.Find(s.nom), nullptr) << s.nom;
        EXPECT_EQ(v.Find(s.nom)->text, s.nom_esperat) << s.nom;
        EXPECT_EQ(v.Find(s.text)->text, s.text_esperat) << s.text;
        EXPECT_EQ(v.Find(s.text)->enabled, s.actiu) << s.text;
        EXPECT_EQ(v.Find(s.nom)->enabled, s.actiu) << s.nom;
    }
    // These two controls exist only when an option asks for them, and this dialog was opened with
    // none.
    EXPECT_EQ(v.Find(130), nullptr); // no hyperlink
    EXPECT_EQ(v.Find(102), nullptr); // no HTML editing
    // Each slot in use is marked with its language's icon, which the program carries.
    for (const char *nom : {"ICONA_CATALA", "ICONA_CASTELLA", "ICONA_ANGLES", "ICONA_ALTRE"}) {
        HICON icona = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), nom, IMAGE_ICON, 16, 16, 0));
        EXPECT_NE(icona, nullptr) << nom;
        // Loaded without LR_SHARED, so the icon belongs to the test and has to be destroyed.
        if (icona) DestroyIcon(icona);
    }
#ifndef _WIN32
    ASSERT_NE(v.Find(101), nullptr);
    EXPECT_EQ(v.Find(101)->kind, compat::ui::ControlKind::Icon);
    EXPECT_EQ(v.Find(101)->text, "ICONA_CATALA");
    ASSERT_NE(v.Find(108), nullptr);
    EXPECT_EQ(v.Find(108)->text, "ICONA_ANGLES");
#endif
    // OK reads the slots in use and clears the others.
    EXPECT_EQ(TextHeap(p.textos[0]), "Rius");
    EXPECT_EQ(TextHeap(p.textos[1]), "Rivers");
    EXPECT_EQ(TextHeap(p.textos[2]), "<null>");
    for (char *t : p.textos) free(t);
}

TEST(MultilingualTextDialog, OkReadsEachSlotAsTheOptionsSay)
{
    const IDIOMES_METADADES idiomes = IdiomesMultidioma();
    // With the line-end option, trailing blanks and tabs are cut and a line end is added, so
    // "abc", two blanks and a tab become "abc\r\n". A box holding only a blank counts as empty and
    // raises the question: YES leaves a null text, NO returns to the dialog. Without that option
    // an emptied box becomes null unasked.
    struct Cas {
        const char *nom;
        uint8_t opcions;
        std::vector<std::string> guio;
        INT_PTR resultat;
        const char *catala, *angles;
        std::vector<std::string> caixes;
    } casos[] = {
        {"line end", MULTIDIOMA_FINAL_LINIA, {"type 105 abc  \\t", "type 112 ", "enter", "answer YES"}, IDOK, "abc\r\n",
         "<null>", {"The box \"Comments\" is empty. Are you sure you want to leave it blank?"}},
        {"blank refused", MULTIDIOMA_FINAL_LINIA, {"type 112  ", "enter", "answer NO", "type 112 en", "enter"}, IDOK,
         "ca\r\n", "en\r\n", {"The box \"Comments\" is empty. Are you sure you want to leave it blank?"}},
        // A line break typed as a carriage return and a line feed: a blank each.
        {"no line breaks", MULTIDIOMA_SENSE_SALTS, {"type 105 a\\r\\nb  ", "enter"}, IDOK, "a  b", "en",
         {"Carriage returns not accepted.  They will be substituted for a blank space."}},
        {"emptied", 0, {"type 105 ", "enter"}, IDOK, "<null>", "en", {}},
        {"only the other language", MULTIDIOMA_NOMES_ALTRE, {"enter"}, IDOK, "ca", "en", {}},
        {"cancel", 0, {"type 105 nou", "escape"}, IDCANCEL, "ca", "en", {}},
    };
    for (const Cas &c : casos) {
        ComencaMultidioma(c.guio);
        PARAMETRES_TEXT_MULTIDIOMA p = ParametresMultidioma(&idiomes, c.opcions);
        // The texts are heap copies because the dialog may replace them. They are freed through
        // p.textos after the call, never through an earlier copy of the pointer.
        p.textos[0] = strdup("ca");
        p.textos[1] = strdup("en");
        EXPECT_EQ(ObreMultidioma(&p), c.resultat) << c.nom;
        EXPECT_EQ(TextHeap(p.textos[0]), c.catala) << c.nom;
        EXPECT_EQ(TextHeap(p.textos[1]), c.angles) << c.nom;
        EXPECT_EQ(CaixesMultidioma(), c.caixes) << c.nom;
        // The record has no slot for another language, so with this option neither the Catalan nor
        // the English box can be edited.
        if (c.opcions == MULTIDIOMA_NOMES_ALTRE) {
            const compat::ui::WindowView &v = tvtest::User().windows.at(0);
            EXPECT_TRUE(v.Find(105)->readonly);
            EXPECT_TRUE(v.Find(112)->readonly);
        }
        for (char *t : p.textos) free(t);
    }
}

TEST(MultilingualTextDialog, FixedBuffersTakeTheirTextsWithinTheirSize)
{
    const IDIOMES_METADADES idiomes = IdiomesMultidioma();
    ComencaMultidioma({"type 105 Nom", "type 112 Name", "enter"});
    char buffers[4][8];
    memset(buffers, 0, sizeof buffers);
    strcpy(buffers[2], "old");
    PARAMETRES_TEXT_MULTIDIOMA p = ParametresMultidioma(&idiomes, 0);
    // The slots point at arrays on the stack, which the dialog must fill in place; buffers_fixos
    // tells it so, and nothing is freed afterwards. The size of 8 has room for "Name" and its
    // final zero. The slot without a language becomes an empty string here, not a null pointer.
    for (int i = 0; i < 4; i++) p.textos[i] = buffers[i];
    p.buffers_fixos = 1;
    p.mida_buffer = 8;
    EXPECT_EQ(ObreMultidioma(&p), IDOK);
    EXPECT_STREQ(buffers[0], "Nom");
    EXPECT_STREQ(buffers[1], "Name");
    EXPECT_STREQ(buffers[2], "");
}

// A proposal fills the slots with its message in each language; "Without hyperlink" empties them.
TEST(MultilingualTextDialog, AHyperlinkProposalBringsItsDescriptions)
{
    const IDIOMES_METADADES idiomes = IdiomesMultidioma();
    HIPERVINCLE_PREDEFINIT propostes[2]{};
    propostes[0].missatge = 2124; // "Comentaris" / "Comments"
    strcpy(propostes[0].hipervincle, "http://example.org/a");
    propostes[1].missatge = 2182;
    strcpy(propostes[1].hipervincle, "http://example.org/b");
    // Choosing a proposal sets the link whatever the answer; the question decides only whether the
    // descriptions replace the texts. NO therefore keeps "ca" and "en" beside the new link. A
    // typed address raises no question and leaves the texts alone.
    struct Cas {
        const char *nom;
        const char *inicial;
        std::vector<std::string> guio;
        const char *hipervincle, *catala, *angles;
    } casos[] = {
        {"adopted", nullptr, {"choose 131 http://example.org/a", "answer YES", "enter"}, "http://example.org/a",
         "Comentaris", "Comments"},
        {"refused", nullptr, {"choose 131 http://example.org/a", "answer NO", "enter"}, "http://example.org/a", "ca",
         "en"},
        {"dropped", "HTTP://EXAMPLE.ORG/B", {"choose 131 Without hyperlink", "answer YES", "enter"}, "<null>", "<null>",
         "<null>"},
        {"typed", nullptr, {"type 131 http://other", "enter"}, "http://other", "ca", "en"},
    };
    for (const Cas &c : casos) {
        ComencaMultidioma(c.guio);
        PARAMETRES_TEXT_MULTIDIOMA p = ParametresMultidioma(&idiomes, MULTIDIOMA_HIPERVINCLE);
        p.textos[0] = strdup("ca");
        p.textos[1] = strdup("en");
        p.hipervincle = c.inicial ? strdup(c.inicial) : nullptr;
        p.n_propostes = 2;
        p.propostes = propostes;
        EXPECT_EQ(ObreMultidioma(&p), IDOK) << c.nom;
        const compat::ui::WindowView &v = tvtest::User().windows.at(0);
        ASSERT_NE(v.Find(131), nullptr) << c.nom;
        // The same three entries are expected in every case. In "dropped" the initial link differs
        // from the second proposal only in its capitals, and it must not be added as a fourth
        // entry.
        EXPECT_EQ(v.Find(131)->items,
                  (std::vector<std::string>{"Without hyperlink", "http://example.org/a", "http://example.org/b"}))
            << c.nom;
        EXPECT_EQ(v.Find(129)->text, "Hyperlink") << c.nom;
        EXPECT_EQ(TextHeap(p.hipervincle), c.hipervincle) << c.nom;
        EXPECT_EQ(TextHeap(p.textos[0]), c.catala) << c.nom;
        EXPECT_EQ(TextHeap(p.textos[1]), c.angles) << c.nom;
        for (char *t : p.textos) free(t);
        free(p.hipervincle);
    }
}

// The boxes that OK and a proposal raise belong to the dialog: it stays disabled under them, so a second OK
// cannot come in while the first one waits for its answer.
TEST(MultilingualTextDialog, ItsBoxesAreOwnedByTheDialog)
{
    const IDIOMES_METADADES idiomes = IdiomesMultidioma();
    HIPERVINCLE_PREDEFINIT proposta[1]{};
    proposta[0].missatge = 2124;
    strcpy(proposta[0].hipervincle, "http://example.org/a");
    struct Cas {
        const char *nom;
        uint8_t opcions;
        std::vector<std::string> guio;
    } casos[] = {
        {"blank question", MULTIDIOMA_FINAL_LINIA, {"type 105 ", "enter", "answer NO", "escape"}},
        {"proposal question", MULTIDIOMA_HIPERVINCLE, {"choose 131 http://example.org/a", "answer NO", "escape"}},
    };
    for (const Cas &c : casos) {
        ComencaMultidioma(c.guio);
        PARAMETRES_TEXT_MULTIDIOMA p = ParametresMultidioma(&idiomes, c.opcions);
        p.textos[0] = strdup("ca");
        p.n_propostes = 1;
        p.propostes = proposta;
        EXPECT_EQ(ObreMultidioma(&p), IDCANCEL) << c.nom;
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.nom;
        // Windows disables the owner of a message box while the box is open, so comparing the
        // owner with the dialog's handle is enough to prove the rule.
        EXPECT_EQ(tvtest::User().boxes[0].owner, tvtest::User().windows.at(0).hwnd) << c.nom;
        for (char *t : p.textos) free(t);
        free(p.hipervincle);
    }
}
