// The editor's font dialog: the tag built from the face, size and colour chosen, and the faces it lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_prova.h"

using namespace editorprova;

// The font dialog builds the tag from the face, the size and the colour chosen, in that order. After the
// colour, OK is clicked: the focus is back on the button that chose it, which Enter would press again.
TEST(TextEditorFontDialog, TheFontDialogWrapsTheSelectionInAFontTag)
{
    struct Cas {
        const char *nom;
        uint32_t opcions;
        std::vector<std::string> guio;
        const char *final;
        std::vector<std::string> caixes;
    } casos[] = {
        {"face, size and red", 0x13,
         {"type 114 abc", "click 109", "[DLG_TIPUS_COLOR_FONT] choose 112 #0", "choose 111 3", "click 113",
          "color FF0000", "[DLG_TIPUS_COLOR_FONT] click 1", "enter"},
         "<html>abc<font face=\"@\" size=\"3\" color=\"#FF0000\"></font></html>", {}},
        {"half size alone", 0x1B,
         {"type 114 abc", "click 109", "choose 119 1.5", "[DLG_TIPUS_COLOR_FONT] enter", "enter"},
         "<html>abc<font size=\"1.5\"></font></html>\r\n", {}},
        {"colour alone", 0x13,
         {"type 114 abc", "click 109", "click 113", "color 00FF00", "[DLG_TIPUS_COLOR_FONT] click 1", "enter"},
         "<html>abc<font color=\"#00FF00\"></font></html>", {}},
        {"a typed size that is no number", 0x13,
         {"type 114 abc", "click 109", "type 111 big", "[DLG_TIPUS_COLOR_FONT] enter", "type 111 2",
          "[DLG_TIPUS_COLOR_FONT] enter", "enter"},
         "<html>abc<font size=\"2\"></font></html>", {"Parameter 'Size:' is incorrect."}},
        {"nothing chosen", 0x13, {"type 114 abc", "click 109", "[DLG_TIPUS_COLOR_FONT] enter", "enter"},
         "<html>abc</html>", {}},
        {"cancelled", 0x13, {"type 114 abc", "click 109", "[DLG_TIPUS_COLOR_FONT] choose 112 #0", "[DLG_TIPUS_COLOR_FONT] escape", "enter"},
         "<html>abc</html>", {}},
    };
    for (const Cas &c : casos) {
        ComencaEditor();
        CuaEditor(c.guio);
        EditorObert r = ObreEditor("<html>x</html>", c.opcions);
        EXPECT_EQ(r.resultat, IDOK) << c.nom;
        // "@" stands for the first face the system lists.
        std::string final = c.final;
        if (size_t arrova = final.find('@'); arrova != std::string::npos) {
            const compat::ui::ControlView *cares = nullptr;
            for (const auto &w : tvtest::User().windows)
                if (w.name == DLG_TIPUS_COLOR_FONT) cares = w.Find(112);
            ASSERT_TRUE(cares && !cares->items.empty()) << c.nom;
            final.replace(arrova, 1, cares->items[0]);
        }
        EXPECT_EQ(r.text, final) << c.nom;
        std::vector<std::string> caixes;
        for (const auto &b : tvtest::User().boxes) caixes.push_back(b.text);
        EXPECT_EQ(caixes, c.caixes) << c.nom;
    }
    // The font dialog as it opens: every TrueType family once, in the order the system lists them.
    ComencaEditor();
    CuaEditor({"click 109", "[DLG_TIPUS_COLOR_FONT] escape", "enter"});
    ObreEditor("<html>x</html>", 0x13);
    const compat::ui::WindowView *trobada = nullptr;
    for (const auto &w : tvtest::User().windows)
        if (w.name == DLG_TIPUS_COLOR_FONT) trobada = &w;
    ASSERT_NE(trobada, nullptr);
    const compat::ui::WindowView &font = *trobada;
    EXPECT_EQ(font.caption, "Font");
    EXPECT_EQ(font.Find(117)->text, "Type:");
    EXPECT_EQ(font.Find(118)->text, "Size:");
    EXPECT_EQ(font.Find(111)->items, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(font.Find(119), nullptr);
    EXPECT_FALSE(font.Find(112)->items.empty());
}
