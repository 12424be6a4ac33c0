// Dialog control utilities on a real (modeless) dialog of the platform layer: the edit-field readers with
// their messages, texts with line breaks, rectangles and placing, list-view selections and tooltips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>
#include <commctrl.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/stb.h"
#include "testenv.h"

namespace {

// A nonzero answer to WM_INITDIALOG lets the system give the focus to the dialog's first control;
// zero for the rest leaves the message to the default dialog handling.
INT_PTR CALLBACK ProcBuit(HWND, UINT missatge, WPARAM, LPARAM) { return missatge == WM_INITDIALOG; }

// Built before main runs, so the template can be found by name when SetUp opens it. Field 101 is
// multiline because the text reader needs real line breaks in it, and Ok starts as the default
// button so that the change of default can be seen.
const compat::DialogRegistration kCamps({"ProvaCamps",
                                         "Camps",
                                         0,
                                         0,
                                         0,
                                         200,
                                         160,
                                         {{"Edit", "", 100, ES_AUTOHSCROLL | WS_BORDER, 7, 7, 100, 12},
                                          {"Edit", "", 101, ES_MULTILINE | WS_BORDER, 7, 25, 100, 30},
                                          {"SysListView32", "", 102, LVS_REPORT, 7, 60, 150, 60},
                                          {"Button", "&Ok", IDOK, BS_DEFPUSHBUTTON, 140, 7, 50, 14},
                                          {"Button", "&Cancel", IDCANCEL, BS_PUSHBUTTON, 140, 25, 50, 14},
                                          {"Static", "grip", 103, 0, 10, 130, 8, 8}}});

class ControlsDialeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        // CreateDialogParamA returns at once, with no message loop of its own, so the test bodies
        // can call the utilities directly on the open window.
        dialeg = CreateDialogParamA(nullptr, "ProvaCamps", nullptr, ProcBuit, 0);
        ASSERT_NE(dialeg, nullptr);
    }
    // A modeless dialog is closed with DestroyWindow, not EndDialog.
    void TearDown() override { DestroyWindow(dialeg); }
    void Posa(const char *text) { SetDlgItemTextA(dialeg, 100, text); }
    std::string Text(int id)
    {
        char b[256] = "";
        GetDlgItemTextA(dialeg, id, b, sizeof b);
        return b;
    }
    // This refers to the script user's own list, so a later call also sees the boxes raised in
    // between.
    const std::vector<compat::ui::MessageBoxRequest> &Caixes() { return tvtest::User().boxes; }
    HWND dialeg = nullptr;
};

TEST_F(ControlsDialeg, ShortReaderAcceptsOnlyShortIntegers)
{
    // valor tells the two outcomes apart: 7 is the starting value, left alone by a refusal, and 5
    // is the default stored for an empty field. 40000 is refused because a 16-bit integer ends at
    // 32767.
    struct Cas {
        const char *text;
        int resultat;
        int16_t valor;
    } casos[] = {{" 12 ", 0, 12}, {"-32768", 0, -32768}, {"40000", 1, 7}, {"1.5", 1, 7}, {"abc", 1, 7}, {"", 0, 5}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.text);
        // The box list is cleared for each text, since the count of exactly one box below is per
        // case.
        tvtest::ResetUser();
        Posa(c.text);
        int16_t v = 7;
        EXPECT_EQ(LlegeixShortControl(dialeg, 100, &v, 5, "&Width", LLEGEIX_CONTROL_SELECCIONA), c.resultat);
        EXPECT_EQ(v, c.valor);
        if (c.resultat) {
            ASSERT_EQ(Caixes().size(), 1u);
            // The label is passed as "&Width"; the message drops the ampersand of the keyboard
            // shortcut.
            EXPECT_EQ(Caixes()[0].text, "Parameter 'Width' is incorrect.");
            // With LLEGEIX_CONTROL_SELECCIONA, a refusal also takes the focus to the wrong field.
            EXPECT_EQ(GetFocus(), GetDlgItem(dialeg, 100));
        } else {
            EXPECT_TRUE(Caixes().empty());
        }
    }
}

TEST_F(ControlsDialeg, NumberReadersOnEmptyAndWrongFields)
{
    int32_t l = 1;
    Posa("");
    EXPECT_EQ(LlegeixLongControl(dialeg, 100, &l, 42, "n", 0), 0);
    EXPECT_EQ(l, 42);
    // A required field left empty is an error, and the default of 0 is not stored: the 42 of the
    // previous call stays.
    EXPECT_EQ(LlegeixLongControl(dialeg, 100, &l, 0, "n", LLEGEIX_CONTROL_OBLIGATORI), 1);
    EXPECT_EQ(l, 42);
    // A value beyond 32 bits would be stored cut: it is refused.
    Posa("99999999999");
    EXPECT_EQ(LlegeixLongControl(dialeg, 100, &l, 0, "n", 0), 1);
    Posa("70000");
    EXPECT_EQ(LlegeixLongControl(dialeg, 100, &l, 0, "n", 0), 0);
    EXPECT_EQ(l, 70000);
    int e = 0;
    Posa("-12");
    EXPECT_EQ(LlegeixEnterControl(dialeg, 100, &e, 0, "n", 0), 0);
    EXPECT_EQ(e, -12);

    double d = 0;
    // A comma is taken as the decimal separator, so "2,5" gives 2.5.
    Posa("2,5");
    EXPECT_EQ(LlegeixRealControl(dialeg, 100, &d, 0, "x", 0), 0);
    EXPECT_DOUBLE_EQ(d, 2.5);
    Posa("1e3");
    EXPECT_EQ(LlegeixRealControl(dialeg, 100, &d, 0, "x", 0), 0);
    EXPECT_DOUBLE_EQ(d, 1000);
    Posa("x1");
    EXPECT_EQ(LlegeixRealControl(dialeg, 100, &d, 0, "x", 0), 1);
    EXPECT_DOUBLE_EQ(d, 1000);
}

TEST_F(ControlsDialeg, UndefinedReaders)
{
    double d = 0;
    Posa("  ");
    EXPECT_EQ(LlegeixRealControlIndefinit(dialeg, 100, &d, "x", 0), 0);
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // A blank field succeeds and stores a fixed mark in the double. It is compared bit by bit,
    // through memcpy, so that the check depends on no decimal rounding.
    EXPECT_EQ(bits, 0xFE85A6D6DB406A95ULL);
    EXPECT_EQ(LlegeixRealControlIndefinit(dialeg, 100, &d, "x", LLEGEIX_CONTROL_OBLIGATORI), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    // The undefined reader has its own message for a required empty field; the text reader reports
    // the parameter by name instead.
    EXPECT_EQ(Caixes()[0].text, "There are empty boxes");
    Posa("abc");
    EXPECT_EQ(LlegeixRealControlIndefinit(dialeg, 100, &d, "x", 0), 1);
    EXPECT_EQ(Caixes().back().text, "Parameter 'x' is incorrect.");

    int32_t n = 0;
    Posa("");
    EXPECT_EQ(LlegeixEnterControlIndefinit(dialeg, 100, &n, "n", 0), 0);
    // INT32_MIN is the mark an empty field leaves in the integer version. A number beyond 32 bits
    // is refused further down and leaves the earlier 17.
    EXPECT_EQ(n, INT32_MIN);
    Posa("17");
    EXPECT_EQ(LlegeixEnterControlIndefinit(dialeg, 100, &n, "n", 0), 0);
    EXPECT_EQ(n, 17);
    Posa("5000000000");
    EXPECT_EQ(LlegeixEnterControlIndefinit(dialeg, 100, &n, "n", 0), 1);
    EXPECT_EQ(n, 17);
}

TEST_F(ControlsDialeg, TextReaderCleansLineBreaks)
{
    SetDlgItemTextA(dialeg, 101, "a\r\nb  ");
    // The text must come from the heap, because the reader releases the old one when it replaces
    // it. The test has no free of its own and relies on this.
    char *text = strdup("old");
    EXPECT_EQ(LlegeixCadenaControl(dialeg, 101, &text, "t", LLEGEIX_CONTROL_NETEJA), 0);
    ASSERT_NE(text, nullptr);
    // The carriage return and the line feed become one blank apiece, hence two between a and b,
    // and the trailing blanks are cut. One box is raised for the whole text.
    EXPECT_STREQ(text, "a  b");
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0].text, "Carriage returns not accepted.  They will be substituted for a blank space.");

    // Without a place for the result the field itself is cleaned.
    SetDlgItemTextA(dialeg, 101, "x\ny\t");
    EXPECT_EQ(LlegeixCadenaControl(dialeg, 101, nullptr, "t", LLEGEIX_CONTROL_NETEJA), 0);
    EXPECT_EQ(Text(101), "x y");

    // An empty field releases the old text; required, it is an error.
    SetDlgItemTextA(dialeg, 101, "");
    EXPECT_EQ(LlegeixCadenaControl(dialeg, 101, &text, "t", 0), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(LlegeixCadenaControl(dialeg, 101, &text, "&Name", LLEGEIX_CONTROL_OBLIGATORI), 1);
    EXPECT_EQ(Caixes().back().text, "Parameter 'Name' is incorrect.");
    // A blank text stores nothing.
    text = strdup("old");
    SetDlgItemTextA(dialeg, 101, "   ");
    EXPECT_EQ(LlegeixCadenaControl(dialeg, 101, &text, "t", LLEGEIX_CONTROL_NETEJA), 0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(ControlsDialeg, EditLinesAndPlacing)
{
    SetDlgItemTextA(dialeg, 101, "");
    AfegeixLiniaControlEdicio(dialeg, 101, "one");
    AfegeixLiniaControlEdicio(dialeg, 101, "two");
    // The line break goes after the added text, so the field ends with an empty line, ready for
    // the next addition.
    EXPECT_EQ(Text(101), "one\r\ntwo\r\n");

    RECT propi, client;
    // An id of -1 asks for the dialog's own rectangle. The margin of 2 is added on all four sides,
    // so width and height grow by 4.
    DonaRectangleControl(dialeg, -1, &propi, 2);
    RECT finestra;
    GetWindowRect(dialeg, &finestra);
    POINT p{finestra.left, finestra.top};
    // GetWindowRect answers in screen coordinates and DonaRectangleControl in the dialog's client
    // ones, so the corner is converted before comparing. Widths and heights need no conversion.
    ScreenToClient(dialeg, &p);
    EXPECT_EQ(propi.left, p.x - 2);
    EXPECT_EQ(propi.top, p.y - 2);
    EXPECT_EQ(propi.right - propi.left, finestra.right - finestra.left + 4);
    EXPECT_EQ(propi.bottom - propi.top, finestra.bottom - finestra.top + 4);

    RECT abans, despres;
    DonaRectangleControl(dialeg, 103, &abans, 0);
    MouControlCantonadaInferiorDreta(dialeg, 103);
    DonaRectangleControl(dialeg, 103, &despres, 0);
    GetClientRect(dialeg, &client);
    EXPECT_EQ(despres.right, client.right);
    EXPECT_EQ(despres.bottom, client.bottom);
    EXPECT_EQ(despres.right - despres.left, abans.right - abans.left);

    CanviaBotoPerDefecte(dialeg, IDCANCEL, IDCANCEL, IDOK);
    // The low four bits of a button's style hold its type. The old default has to become a plain
    // button as well, or two would be drawn as default.
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialeg, IDCANCEL), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialeg, IDOK), GWL_STYLE) & 0xF, BS_PUSHBUTTON);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialeg, IDCANCEL));
    // A negative font height asks Windows for a character height and not a cell height.
    EXPECT_LT(DonaAlcadaFontPunts(dialeg, 12), 0);
}

TEST_F(ControlsDialeg, ListViewSelections)
{
    HWND llista = GetDlgItem(dialeg, 102);
    ASSERT_EQ(PreparaColumnaUnicaLlistaVista(dialeg, 102, 0, 100, LVCFMT_LEFT), 0);
    for (int i = 0; i < 4; i++) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i;
        char t[16];
        snprintf(t, sizeof t, "r%d", i);
        // The list view copies the text on insertion, so this buffer may go at the end of the
        // turn.
        item.pszText = t;
        item.lParam = 100 + i;
        ListView_InsertItem(llista, &item);
    }
    int index = -1;
    // With nothing selected the result is 1 and index receives the row count passed in, here 4,
    // which is one past the last row.
    EXPECT_EQ(DonaPrimerSeleccionatLlistaVista(llista, 4, &index), 1);
    EXPECT_EQ(index, 4);
    SeleccionaElementLlistaVista(llista, 2);
    // Selecting row 3 leaves row 2 selected: the list is not single-selection and the helper
    // clears nothing.
    SeleccionaElementLlistaVista(llista, 3);
    EXPECT_EQ(DonaPrimerSeleccionatLlistaVista(llista, 4, &index), 0);
    EXPECT_EQ(index, 2);
    int *indexs = nullptr, n = 0;
    ASSERT_EQ(DonaSeleccionatsLlistaVista(llista, 4, &indexs, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(indexs[0], 2);
    EXPECT_EQ(indexs[1], 3);
    // The array of selected rows belongs to the caller. For a count of 0 the pointer is set to
    // null, so there is nothing to free.
    free(indexs);
    EXPECT_EQ(DonaSeleccionatsLlistaVista(llista, 0, &indexs, &n), 0);
    EXPECT_EQ(indexs, nullptr);
    EXPECT_EQ(DonaParamElementLlistaVista(llista, 1), 101);
    // A row past the end gives 0, the same answer as a row whose parameter is 0.
    EXPECT_EQ(DonaParamElementLlistaVista(llista, 9), 0);
    BuidaLlistaVista(llista);
    EXPECT_EQ(ListView_GetItemCount(llista), 0);
    // The test sets no extended style itself; both come from the list helpers and must be there
    // after the emptying.
    EXPECT_EQ(ListView_GetExtendedListViewStyle(llista) & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
              DWORD(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
}

TEST_F(ControlsDialeg, Tooltips)
{
    HWND seguiment = CreaIndicadorSeguiment(dialeg, nullptr, "follow", 1);
    ASSERT_NE(seguiment, nullptr);
    // The two flags start opposite to what is expected of them, so that showing must set the first
    // and hiding must clear both.
    char mostrat = 0, segon = 1;
    COLORREF fons = RGB(1, 2, 3);
    MostraIndicadorSeguiment(seguiment, nullptr, dialeg, POINT{10, 20}, &mostrat, "now", 0, 1, "Title", &fons,
                             nullptr);
    EXPECT_EQ(mostrat, 1);
    EXPECT_EQ(DonaColorFonsIndicador(seguiment), RGB(1, 2, 3));
    AmagaIndicadorSeguiment(seguiment, dialeg, &mostrat, &segon);
    EXPECT_EQ(mostrat, 0);
    EXPECT_EQ(segon, 0);
    EXPECT_EQ(PosaTitolIndicador(seguiment, 7, "x"), 0);
    DestroyWindow(seguiment);

    HWND control = CreaIndicadorControl(dialeg, nullptr, "the list", 102, 1);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(SendMessageA(control, TTM_GETTOOLCOUNT, 0, 0), 1);
    CanviaTextIndicadorControl(control, dialeg, nullptr, "other", 102);
    char text[64] = "";
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // A tool is identified by its window and id together; TTM_GETTEXTA finds the text with the
    // same pair, the control itself and 102.
    ti.hwnd = GetDlgItem(dialeg, 102);
    ti.uId = 102;
    ti.lpszText = text;
    SendMessageA(control, TTM_GETTEXTA, sizeof text, LPARAM(&ti));
    EXPECT_STREQ(text, "other");
    EXPECT_TRUE(AfegeixEinaIndicador(control, dialeg, nullptr, "rect", 0, 0, 5, 5, 7));
    EXPECT_EQ(SendMessageA(control, TTM_GETTOOLCOUNT, 0, 0), 2);
    DesactivaIndicador(control);
    ActivaIndicador(nullptr);
    DestroyWindow(control);
}

} // namespace
