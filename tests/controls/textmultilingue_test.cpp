// Four-language texts shown in one field: the main language's text, else the first other language that has
// one with its code, each marked with the level it was inherited from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "compat/dialogs.h"
#include "wkvt/textmultilingue.h"
#include "metadata/metadades.h"
#include "testenv.h"

namespace {

const compat::DialogRegistration kCampMultilingue(
    {"ProvaTextMultilingue", "Texts", 0, 0, 0, 200, 40, {{"Edit", "", 100, ES_AUTOHSCROLL | WS_BORDER, 7, 7, 180, 12}}});

INT_PTR CALLBACK ProcMultilingue(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Catalan in slot 0 (the main one), English in slot 1, slots 2 and 3 without a language.
IDIOMES_METADADES IdiomesCatEng()
{
    IDIOMES_METADADES d;
    memset(&d, 0, sizeof d);
    strcpy(d.idioma[0].codi, "cat");
    strcpy(d.idioma[1].codi, "eng");
    d.slot_catala = 0;
    d.slot_angles = 1;
    d.slot_castella = d.slot_altre = SLOT_IDIOMA_ABSENT;
    d.slot_per_defecte = 0;
    return d;
}

} // namespace

TEST(TextMultilingue, TheMainLanguageElseTheFirstOtherWithItsCodeAndLevel)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const IDIOMES_METADADES idiomes = IdiomesCatEng();
    struct Cas {
        const char *textos[4];
        int nivell;
        const char *mostrat;     // as a field of texts shows it
        const char *mostrat_fix; // as a field of fixed buffers shows it
    } casos[] = {
        {{"Rius", "Rivers", nullptr, nullptr}, 0, "Rius", "Rius"},
        {{"Rius", "Rivers", nullptr, nullptr}, 2, "[Series]: Rius", "[Series]: Rius"},
        {{"Rius", nullptr, nullptr, nullptr}, 1, "[Sheet]: Rius", "[Sheet]: Rius"},
        {{"Rius", nullptr, nullptr, nullptr}, 3, "[Multiseries]: Rius", "[Multiseries]: Rius"},
        {{"Rius", nullptr, nullptr, nullptr}, 4, "[Own REL]: Rius", "[Cut]: Rius"},
        {{"Rius", nullptr, nullptr, nullptr}, 9, "[Own REL]: Rius", "[Own REL]: Rius"},
        {{"", "hello", nullptr, nullptr}, 0, "[eng]: hello", "[eng]: hello"},
        {{" \t", "hello", nullptr, nullptr}, 2, "[Series; eng]: hello", "[Series; eng]: hello"},
        {{nullptr, "hello", nullptr, nullptr}, 4, "[Own REL; eng]: hello", "[Own REL; eng]: hello"},
        // A text in a slot without a language is not shown.
        {{"", " ", "hola", nullptr}, 0, "", ""},
        {{nullptr, nullptr, nullptr, nullptr}, 0, "", ""},
    };
    HWND h = CreateDialogParamA(nullptr, "ProvaTextMultilingue", nullptr, ProcMultilingue, 0);
    ASSERT_NE(h, nullptr);
    for (const Cas &c : casos) {
        char *text = ComposaTextMultilingue(c.textos, c.nivell, &idiomes, "Talvera");
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.mostrat) << c.mostrat << " " << c.nivell;
        free(text);
        char buf[256] = "";
        MostraTextMultilingueControl(h, 100, c.textos, c.nivell, &idiomes, "Talvera");
        GetDlgItemTextA(h, 100, buf, sizeof buf);
        EXPECT_STREQ(buf, c.mostrat);
        char fixos[4][20] = {};
        for (int i = 0; i < 4; i++)
            if (c.textos[i]) strcpy(fixos[i], c.textos[i]);
        MostraTextMultilingueFixControl(h, 100, fixos[0], sizeof fixos[0], c.nivell, &idiomes, "Talvera");
        GetDlgItemTextA(h, 100, buf, sizeof buf);
        EXPECT_STREQ(buf, c.mostrat_fix) << c.nivell;
    }
    DestroyWindow(h);
}
