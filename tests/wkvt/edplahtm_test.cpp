// The plain-text and HTML editor: the stored and editing forms of a text, and the editor and font dialogs
// answered by the script user (what opens in which field, what OK stores and Cancel leaves, the tag
// buttons, the font tag and the help text).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "testenv.h"
#include "wkvt/edplahtm.h"

#include "editor_prova.h"

using namespace editorprova;

TEST(TextEditorForms, StoredAndEditingFormsOfATextGoBothWays)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *desat;  // the stored form
        uint32_t opcions;
        const char *edicio; // the editing form
    } casos[] = {
        // HTML, preformatted inside the html wrapper, with a line end: the body alone.
        {"<html><pre>a\tb</pre></html>\r\n", 0x1F | TEXT_ES_HTML, "a\tb"},
        {"<pre>x <B>y</B></pre>", 0x07 | TEXT_ES_HTML, "x <B>y</B>"},
        {"<b>bare</b>", 0x01 | TEXT_ES_HTML, "<b>bare</b>"},
        // Plain: one line with backslash escapes.
        {"x\r\ny\r\n", 0x1F, "x\\ny"},
        {"tab\there \"q\" back\\slash", 0x03, "tab\\there \\\"q\\\" back\\\\slash"},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(EditaForma(c.desat, c.opcions), c.edicio) << c.desat;
        EXPECT_EQ(DesaForma(c.edicio, c.opcions), c.desat) << c.desat;
    }
    // Capital wrappers are taken off too, and trailing blanks go.
    EXPECT_EQ(EditaForma("<HTML><PRE>z</PRE></HTML>  \t", 0x15 | TEXT_ES_HTML), "z");
    EXPECT_EQ(DesaForma("z \t", 0x15 | TEXT_ES_HTML), "<html><pre>z</pre></html>");
    // Wrappers come off only in pairs.
    EXPECT_EQ(EditaForma("<html>one</html>x", 0x11 | TEXT_ES_HTML), "<html>one</html>x");
    EXPECT_EQ(EditaForma(nullptr, 0x1F), "<null>");
    EXPECT_EQ(DesaForma(nullptr, 0x1F), "<null>");
}

TEST(TextEditorDialog, ATextOpensInItsModeAndComesBackUnchangedOnOk)
{
    struct Cas {
        const char *text;
        uint32_t opcions;
        int camp;            // the edit field shown
        const char *edicio;  // what it holds
        bool html;
        const char *final;   // what OK stores
    } casos[] = {
        {"<html><pre>a\tb</pre></html>\r\n", 0x1F, ID_EDITOR_TEXT_PRE, "a\tb", true, "<html><pre>a\tb</pre></html>\r\n"},
        {"x\r\ny\r\n", 0x1F, ID_EDITOR_TEXT, "x\\ny", false, "x\r\ny\r\n"},
        {"<html>one <B>two</B></html>", 0x13, ID_EDITOR_TEXT, "one <B>two</B>", true, "<html>one <B>two</B></html>"},
        // Only plain allowed: a text that looks like HTML is plain all the same, and loses its wrappers.
        {"<html>p</html>", 0x02, ID_EDITOR_TEXT, "p", false, "p"},
    };
    for (const Cas &c : casos) {
        ComencaEditor();
        CuaEditor({"enter"});
        EditorObert r = ObreEditor(c.text, c.opcions);
        EXPECT_EQ(r.resultat, IDOK) << c.text;
        const compat::ui::ControlView *camp = ControlEditor(c.camp);
        ASSERT_NE(camp, nullptr) << c.text;
        EXPECT_EQ(camp->text, c.edicio) << c.text;
        EXPECT_EQ(ControlEditor(c.camp == ID_EDITOR_TEXT ? ID_EDITOR_TEXT_PRE : ID_EDITOR_TEXT), nullptr) << c.text;
        EXPECT_EQ(ControlEditor(102)->check, c.html ? BST_CHECKED : BST_UNCHECKED) << c.text;
        EXPECT_EQ(ControlEditor(101)->check, c.html ? BST_UNCHECKED : BST_CHECKED) << c.text;
        for (int id : {103, 104, 105, 108, 109, 116}) EXPECT_EQ(ControlEditor(id)->enabled, c.html) << c.text << " " << id;
        EXPECT_EQ(ControlEditor(102)->enabled, (c.opcions & TEXT_PERMET_HTML) != 0) << c.text;
        EXPECT_EQ(r.text, c.final) << c.text;
        EXPECT_EQ(r.opcions, c.opcions | (c.html ? TEXT_ES_HTML : 0)) << c.text;
    }
    ComencaEditor();
    EXPECT_EQ(ControlEditor(101), nullptr);
    CuaEditor({"enter"});
    ObreEditor("x", 0x1F);
    EXPECT_EQ(tvtest::User().windows.at(0).caption, "Comments");
    EXPECT_EQ(ControlEditor(101)->text, "Unformatted text: tabulators (\\t) and carriage returns (\\n) only");
    EXPECT_EQ(ControlEditor(102)->text, "HTML preformatted text (subset, consult help)");
    EXPECT_EQ(ControlEditor(100)->text, "Type");
    EXPECT_EQ(ControlEditor(107)->text, "Return");
    EXPECT_EQ(ControlEditor(108)->text, "Paragraph");
    EXPECT_EQ(ControlEditor(109)->text, "Font...");
}

TEST(TextEditorDialog, EditsModeSwitchesTagsAndCancel)
{
    struct Cas {
        const char *nom;
        const char *text;
        uint32_t opcions;
        std::vector<std::string> guio;
        INT_PTR resultat;
        const char *final;
        uint32_t opcions_finals;
    } casos[] = {
        // To plain and back: the words stay, the wrappers are gone from the plain form and come back.
        {"switch", "<html>one <B>two</B></html>", 0x13, {"click 101", "click 102", "enter"}, IDOK,
         "<html>one <B>two</B></html>", 0x13 | TEXT_ES_HTML},
        {"to plain", "<html>one two</html>", 0x13, {"click 101", "enter"}, IDOK, "one two", 0x13},
        {"bold twice", "<html>abc</html>", 0x13, {"click 103", "click 103", "enter"}, IDOK, "<html>abc</html>",
         0x13 | TEXT_ES_HTML},
        {"underline twice", "<html>abc</html>", 0x13, {"click 105", "click 105", "enter"}, IDOK, "<html>abc</html>",
         0x13 | TEXT_ES_HTML},
        {"return in HTML", "<html>x</html>", 0x13, {"type 114 abc", "click 107", "enter"}, IDOK, "<html>abc<BR></html>",
         0x13 | TEXT_ES_HTML},
        {"return in plain", "x", 0x13, {"type 114 abc", "click 107", "enter"}, IDOK, "abc\r\n", 0x13},
        {"tab in plain", "x", 0x13, {"type 114 a", "click 106", "enter"}, IDOK, "a\t", 0x13},
        {"cleared", "<html>abc</html>", 0x13, {"type 114 ", "enter"}, IDOK, "\r\n", 0x13 | TEXT_ES_HTML},
        {"cleared pre", "<html><pre>abc</pre></html>\r\n", 0x1F, {"type 110 ", "enter"}, IDOK, "\r\n",
         0x1F | TEXT_ES_HTML},
        {"cancel", "<html>abc</html>", 0x13, {"click 101", "type 114 other", "escape"}, IDCANCEL, "<html>abc</html>",
         0x13},
    };
    for (const Cas &c : casos) {
        ComencaEditor();
        CuaEditor(c.guio);
        EditorObert r = ObreEditor(c.text, c.opcions);
        EXPECT_EQ(r.resultat, c.resultat) << c.nom;
        EXPECT_EQ(r.text, c.final) << c.nom;
        EXPECT_EQ(r.opcions, c.opcions_finals) << c.nom;
    }
}

TEST(TextEditorDialog, TheHelpListsTheTagsForTheOptions)
{
    const std::string comu =
        "\n- Italics: <I>\n- Underline: <U>\n\r\n- Line break: <BR> (without a space between lines)\n- New paragraph: "
        "<P> (double space between paragraphs)\n\r\n- Font: <FONT COLOR=\"#??????\" FACE=\"??\" SIZE=\"??\">";
    struct Cas {
        uint32_t opcions;
        std::string ajuda;
    } casos[] = {
        {0x1F, "Preformatted HTML can be used by choosing the indicated option. Internally, separator begins with "
               "<HTML><PRE> and ends with </PRE></HTML>.\r\n\nSupported HTML commands:\r\n\r\n- Bold: <B>" + comu},
        {0x13, "Supported HTML commands:\r\n\r\n- Bold: <B>" + comu},
        {0x05, "Internally, separator begins with <PRE> and ends with </PRE>.\r\n\nSupported HTML commands:\r\n\r\n - "
               "Bold: <B>" + comu},
        {0x01, "Supported HTML commands:\r\n\r\n - Bold: <B>" + comu},
    };
    for (const Cas &c : casos) {
        ComencaEditor();
        CuaEditor({"click 116", "escape"});
        ObreEditor("<html>x</html>", c.opcions);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.opcions;
        EXPECT_EQ(tvtest::User().boxes[0].text, c.ajuda) << c.opcions;
    }
}
