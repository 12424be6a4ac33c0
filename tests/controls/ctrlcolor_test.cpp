// Colour swatches and grips in their registers, the rectangle painted in a colour, and the colour dialog
// with its list of recent colours, answered by the script user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "controls/ctrlcolor.h"
#include "testenv.h"

namespace {

HWND FinestraColor()
{
    return CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
}

std::vector<COLORREF> RecentsColor()
{
    const COLORREF *c = DonaColorsRecents();
    return std::vector<COLORREF>(c, c + 16);
}

} // namespace

TEST(ColourControls, RegistersHandOutIndicesAndEmptyWhenTheLastGoes)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    using Subclassifica = int (*)(HWND, COLORREF *, int *, WNDPROC);
    struct Cas {
        const char *nom;
        Subclassifica registra;
        int (*treu)(int);
        WNDPROC procediment;
    } casos[] = {
        {"swatches", SubclassificaMostraColor, DessubclassificaMostraColor, ProcControlMostraColor},
        {"grips", SubclassificaAgafadorColor, DessubclassificaAgafadorColor, ProcAgafadorColor},
    };
    for (const Cas &c : casos) {
        HWND a = FinestraColor(), b = FinestraColor();
        COLORREF color_a = RGB(10, 20, 30), color_b = SENSE_COLOR_CONTROL;
        const LONG_PTR original = GetWindowLongPtrA(a, GWLP_WNDPROC);
        int ia = -1, ib = -1;
        ASSERT_EQ(c.registra(a, &color_a, &ia, c.procediment), 0) << c.nom;
        ASSERT_EQ(c.registra(b, &color_b, &ib, c.procediment), 0) << c.nom;
        EXPECT_EQ(ia, 0) << c.nom;
        EXPECT_EQ(ib, 1) << c.nom;
        EXPECT_EQ(GetWindowLongPtrA(a, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&color_a)) << c.nom;
        // A registered control still answers as before: its text goes through the previous procedure.
        SetWindowTextA(a, "swatch");
        char text[16] = "";
        GetWindowTextA(a, text, sizeof text);
        EXPECT_STREQ(text, "swatch") << c.nom;
        EXPECT_EQ(c.treu(ia), 1) << c.nom; // the second is still in use
        EXPECT_EQ(GetWindowLongPtrA(a, GWLP_WNDPROC), original) << c.nom;
        EXPECT_EQ(c.treu(ib), 0) << c.nom;
        // A window of no register gets 1 and nothing else.
        EXPECT_EQ(c.procediment(a, WM_PAINT, 0, 0), 1) << c.nom;
        DestroyWindow(a);
        DestroyWindow(b);
    }
}

// Filled with a solid brush of the colour, outlined with the current pen (black by default).
TEST(ColourControls, ARectangleIsFilledWithTheColourAndOutlined)
{
    HDC pantalla = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(pantalla);
    HBITMAP mapa = CreateCompatibleBitmap(pantalla, 12, 12);
    ReleaseDC(nullptr, pantalla);
    ASSERT_NE(dc, nullptr);
    ASSERT_NE(mapa, nullptr);
    HGDIOBJ previ = SelectObject(dc, mapa);
    RECT tot{0, 0, 12, 12};
    FillRect(dc, &tot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT r{2, 2, 9, 9};
    EXPECT_EQ(PintaRectangleColor(dc, &r, RGB(255, 0, 0)), 0);
    EXPECT_EQ(GetPixel(dc, 5, 5) & 0xFFFFFF, RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 5) & 0xFFFFFF, RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 8, 8) & 0xFFFFFF, RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 9, 9) & 0xFFFFFF, RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1) & 0xFFFFFF, RGB(255, 255, 255));
    SelectObject(dc, previ);
    DeleteObject(mapa);
    DeleteDC(dc);
}

TEST(ColourControls, TheColourDialogKeepsTheRecentColoursMostRecentFirst)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
    const std::vector<COLORREF> abans = RecentsColor();
    const COLORREF vermell = RGB(255, 0, 0), verd = RGB(0, 255, 0), blau = RGB(0, 0, 255);

    // Red, then green, both confirmed: green first, red second, the rest one place back twice.
    ASSERT_TRUE(tvtest::User().Queue("color FF0000"));
    ASSERT_TRUE(tvtest::User().Queue("color 00FF00"));
    COLORREF c = vermell;
    EXPECT_EQ(TriaColorAmbHistorial(nullptr, &c), 1);
    EXPECT_EQ(c, vermell);
    c = verd;
    EXPECT_EQ(TriaColorAmbHistorial(nullptr, &c), 1);
    EXPECT_EQ(c, verd);
    std::vector<COLORREF> esperat = {verd, vermell};
    esperat.insert(esperat.end(), abans.begin(), abans.begin() + 14);
    EXPECT_EQ(RecentsColor(), esperat);

    // The first recent colour again, confirmed as another: the list stays.
    ASSERT_TRUE(tvtest::User().Queue("color 0000FF"));
    c = verd;
    EXPECT_EQ(TriaColorAmbHistorial(nullptr, &c), 1);
    EXPECT_EQ(c, blau);
    EXPECT_EQ(RecentsColor(), esperat);

    // Cancelled: a new colour pushed for the dialog goes out again, and the one it pushed off comes back.
    ASSERT_TRUE(tvtest::User().Queue("escape"));
    c = blau;
    EXPECT_EQ(TriaColorAmbHistorial(nullptr, &c), 0);
    EXPECT_EQ(c, blau);
    EXPECT_EQ(RecentsColor(), esperat);
    // Cancelled on the first recent colour: nothing moves.
    ASSERT_TRUE(tvtest::User().Queue("escape"));
    c = verd;
    EXPECT_EQ(TriaColorAmbHistorial(nullptr, &c), 0);
    EXPECT_EQ(RecentsColor(), esperat);

    // The shared dialog: the colour first, the chosen one given back.
    ASSERT_TRUE(tvtest::User().Queue("color 102030"));
    c = blau;
    EXPECT_TRUE(TriaColor(&c));
    EXPECT_EQ(c, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(RecentsColor()[0], blau);
    EXPECT_EQ(RecentsColor()[1], verd);
    // Mode 2 with the first colour changes nothing; another mode undoes the last push.
    ActualitzaColorsPersonalitzats(2, blau);
    EXPECT_EQ(RecentsColor()[0], blau);
    ActualitzaColorsPersonalitzats(0, 0);
    std::vector<COLORREF> desfet = RecentsColor();
    EXPECT_EQ(desfet[0], verd);
    EXPECT_EQ(desfet[1], vermell);
}
