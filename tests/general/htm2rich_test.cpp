/*
 * Checks the conversion of HTML to rich edit content, to tables written as RTF, and to clickable
 * links. The text tests feed a short HTML string to a fresh control, or to none, then read the
 * text back and probe the format at the position where a word is found. The table tests parse into
 * a structure, inspect its counts and widths, and free it; one also streams it into a window that
 * records the RTF. State outlives a single test: one parent window, the captured RTF and the list
 * of links, so tests that depend on the last two clear them before the conversion.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "compat/paths.h"
#include "general/htm2rich.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// The parent is made on the first call and kept for the rest of the run, so the class is
// registered once however many controls are created. It is never shown.
HWND Pare()
{
    static HWND w = nullptr;
    if (!w) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ProvaHtm2Rich";
        RegisterClassA(&wc);
        w = CreateWindowExA(0, "ProvaHtm2Rich", "rich", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
    }
    return w;
}

// Each call gives a new, empty control. Some tests destroy theirs; the others leave it attached to
// the shared parent.
HWND Control()
{
    return CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | ES_MULTILINE, 0, 0, 300, 300, Pare(), nullptr, nullptr,
                           nullptr);
}

// At most 4095 characters come back, the last byte being kept for the terminator; the test strings
// are far shorter.
std::string TextControl(HWND c)
{
    char b[4096] = "";
    GetWindowTextA(c, b, sizeof b);
    return b;
}

// The format is read through the selection, so each call moves it to the single character at pos.
// cbSize has to be set before the message, because it tells the control which version of the
// structure it is to fill.
CHARFORMATA FormatA(HWND c, int pos)
{
    SendMessageA(c, EM_SETSEL, pos, pos + 1);
    CHARFORMATA f{};
    f.cbSize = sizeof f;
    SendMessageA(c, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&f);
    return f;
}

// A text that is not found gives -1, since npos is narrowed to int. It finds the first occurrence,
// so a probe word must not appear earlier in the text.
int Pos(HWND c, const char *que) { return int(TextControl(c).find(que)); }

// A control that keeps the RTF streamed into it.
std::string g_rtf;
// Plays the control's side of EM_STREAMIN: it calls the supplier until that reports no more bytes.
// The buffer of 7 bytes forces the RTF to arrive in many pieces, so the supplier must resume in
// mid-word. The bytes are appended, so g_rtf must be emptied before a new capture.
LRESULT CALLBACK CapturaRtf(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == EM_STREAMIN) {
        auto *es = (EDITSTREAM *)lp;
        char b[7];
        LONG n;
        do {
            n = 0;
            es->pfnCallback(es->dwCookie, (LPBYTE)b, sizeof b, &n);
            g_rtf.append(b, size_t(n));
        } while (n > 0);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

} // namespace

TEST(HtmlARichEdit, TextRunsAndBlanks)
{
    HWND c = Control();
    // The run CR, LF, tab collapses to one blank just as the two spaces do, which leaves 5
    // characters.
    EXPECT_EQ(HtmlARichEdit(c, "a  b\r\n\tc", nullptr, "\r\n", 0, nullptr), 5);
    EXPECT_EQ(TextControl(c), "a b c");
    HWND p = Control();
    INFORMACIO_HTML_RICH info;
    EXPECT_EQ(HtmlARichEdit(p, "a  b\nc", nullptr, "\n", HTML_RICH_PRE, &info), 6);
    EXPECT_EQ(TextControl(p), "a  b\nc");
    // Line ends are counted, not lines: the text covers two lines and gives 1.
    EXPECT_EQ(info.n_linies, 1);
    HWND e = Control();
    // The unknown entity &xx; disappears, while the blank after it stays. A paragraph gives two
    // line ends and a <br> gives one.
    HtmlARichEdit(e, "x &eacute;&xx; &amp;y <p>z<br>w", nullptr, "\n", 0, nullptr);
    EXPECT_EQ(TextControl(e), "x \xe9 &y \n\nz\nw");
}

TEST(HtmlARichEdit, BoldFontsAndUndo)
{
    HWND c = Control();
    // The inner font names no colour, so it must inherit red from the outer one. Each closing tag
    // has to bring back the format in force before its opening tag, not the default.
    HtmlARichEdit(c, "one <b>two</b> three <font color=\"red\" size=3>big <font size=5 face=Arial>bigger</font> red</font> end",
                  nullptr, "\n", 0, nullptr);
    ASSERT_EQ(TextControl(c), "one two three big bigger red end");
    EXPECT_FALSE(FormatA(c, Pos(c, "one")).dwEffects & CFE_BOLD);
    EXPECT_TRUE(FormatA(c, Pos(c, "two")).dwEffects & CFE_BOLD);
    EXPECT_FALSE(FormatA(c, Pos(c, "three")).dwEffects & CFE_BOLD);
    CHARFORMATA big = FormatA(c, Pos(c, "big ")), bigger = FormatA(c, Pos(c, "bigger")),
                red = FormatA(c, Pos(c, " red") + 1), end = FormatA(c, Pos(c, "end"));
    EXPECT_EQ(big.crTextColor, RGB(255, 0, 0));
    // Heights are in twips, 20 to a point: size 3 is 12 points, hence 240, and size 5 is 18
    // points, hence 360.
    EXPECT_EQ(big.yHeight, 240);
    EXPECT_EQ(bigger.yHeight, 360);
    EXPECT_STREQ(bigger.szFaceName, "Arial");
    EXPECT_EQ(bigger.crTextColor, RGB(255, 0, 0));
    EXPECT_EQ(red.yHeight, 240);
    EXPECT_STRNE(red.szFaceName, "Arial");
    EXPECT_NE(end.crTextColor, RGB(255, 0, 0));
    EXPECT_EQ(end.yHeight, FormatA(c, 0).yHeight);
}

TEST(HtmlARichEdit, ListsIndentAndNumber)
{
    HWND c = Control();
    HtmlARichEdit(c, "<ol type=\"a\"><li>first", nullptr, "\n", 0, nullptr);
    // An empty selection is enough here, as paragraph formats apply to the whole paragraph holding
    // the caret.
    SendMessageA(c, EM_SETSEL, Pos(c, "first"), Pos(c, "first"));
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    SendMessageA(c, EM_GETPARAFORMAT, 0, (LPARAM)&pf);
    EXPECT_EQ(pf.dxStartIndent, 200);
    EXPECT_EQ(pf.wNumbering, 3); // small letters
}

// The numbering each kind of list gives its items (the rich edit's PFN_ values: 1 bullet, 2 arabic, 3 small
// letters, 4 capitals, 5 small roman, 6 capital roman), nested lists and definition lists.
TEST(HtmlARichEdit, ListKindsNestingAndDefinitions)
{
    // Indents follow the nesting: a list item starts at 200 and one a level deeper at 600. In a
    // definition list the term is at 0 and its meaning at 400; a list nested in that meaning puts
    // its own terms at 400.
    const struct {
        const char *html;
        const char *text;
        LONG indent;
        WORD numbering;
    } casos[] = {
        {"<ul><li>one", "one", 200, 1},
        {"<ol><li>one", "one", 200, 2},
        {"<ol type=1><li>one", "one", 200, 2},
        {"<ol type=A><li>one", "one", 200, 4},
        {"<ol type=I><li>one", "one", 200, 6},
        {"<ol type=i><li>one", "one", 200, 5},
        {"<ul><li>a<ol><li>two", "two", 600, 2},
        {"<ol><li>a<ul><li>two", "two", 600, 1},
        {"<dl><dd>a<dt>term", "term", 0, 0},
        {"<dl><dt>term<dd>meaning", "meaning", 400, 0},
        {"<dl><dd>a<dl><dt>inner", "inner", 400, 0},
    };
    // Each probe is in the last paragraph: the format asked for is the one last given.
    for (const auto &c : casos) {
        HWND h = Control();
        HtmlARichEdit(h, c.html, nullptr, "\n", 0, nullptr);
        int at = Pos(h, c.text);
        ASSERT_GE(at, 0) << c.html;
        SendMessageA(h, EM_SETSEL, at, at);
        PARAFORMAT pf{};
        pf.cbSize = sizeof pf;
        SendMessageA(h, EM_GETPARAFORMAT, 0, (LPARAM)&pf);
        EXPECT_EQ(pf.dxStartIndent, c.indent) << c.html << " at " << c.text;
        EXPECT_EQ(pf.wNumbering, c.numbering) << c.html << " at " << c.text;
        DestroyWindow(h);
    }
}

// Italic and underline undone by their closing tags, preformatted text keeping its blanks, and a link
// shown as one without being listed when links are not asked for.
TEST(HtmlARichEdit, StylesPreformattedAndUnlistedLinks)
{
    HWND c = Control();
    // The list of links is shared by the whole process, so entries from another test would spoil
    // the check at the end.
    AlliberaEnllacosHtml();
    HtmlARichEdit(c, "<i>it</i> <u>un</u> <pre>a  b</pre> c  d <a href=\"x.htm\">go</a> end", nullptr, "\n", 0, nullptr);
    // Both blanks survive inside <pre>, and collapsing resumes after it: "c  d" becomes "c d".
    ASSERT_EQ(TextControl(c), "it un a  b c d go end");
    EXPECT_TRUE(FormatA(c, Pos(c, "it")).dwEffects & CFE_ITALIC);
    EXPECT_FALSE(FormatA(c, Pos(c, "un")).dwEffects & CFE_ITALIC);
    EXPECT_TRUE(FormatA(c, Pos(c, "un")).dwEffects & CFE_UNDERLINE);
    EXPECT_FALSE(FormatA(c, Pos(c, "a  b")).dwEffects & CFE_UNDERLINE);
    EXPECT_TRUE(FormatA(c, Pos(c, "go")).dwEffects & CFE_UNDERLINE);
    // A COLORREF holds blue in its high byte, so this value is blue, not red.
    EXPECT_EQ(FormatA(c, Pos(c, "go")).crTextColor, (COLORREF)0xFF0000);
    EXPECT_FALSE(FormatA(c, Pos(c, "end")).dwEffects & CFE_UNDERLINE);
    const LLISTA_ENLLACOS_HTML *l = DonaLlistaEnllacosHtml(0);
    EXPECT_TRUE(!l || l->n == 0);
    DestroyWindow(c);
}

TEST(LlegeixTaulaHtml, SpansWidthsAndRtf)
{
    // The text starts inside the table, after its opening tag, and the parser returns the position
    // just past </table>. The braces in the last cell delimit groups in RTF, so they must come out
    // escaped.
    const char *html = "<tr><td>ab</td><td>cdef</td></tr><tr><td colspan=2>x{y}</td></tr></table>rest";
    TAULA_HTML t;
    const char *seguent = LlegeixTaulaHtml(&t, html, 0, 1.6);
    EXPECT_STREQ(seguent, "rest");
    ASSERT_EQ(t.n_files, 2u);
    EXPECT_EQ(t.n_columnes, 2u);
    EXPECT_EQ(t.files[0].n_cel_les, 2u);
    EXPECT_EQ(t.files[1].n_cel_les, 1u);
    // Widths here are 115 per character: "ab" gives 230.
    EXPECT_EQ(t.amplades_columna[0], 2u * 115);
    // Column 2's cumulative width is the larger of "ab" + "cdef" and "ab" + the spanning cell's text.
    EXPECT_EQ(t.amplades_columna[1], 6u * 115);
    WNDCLASSA wc{};
    wc.lpfnWndProc = CapturaRtf;
    wc.lpszClassName = "CapturaRtf";
    RegisterClassA(&wc);
    HWND cap = CreateWindowExA(0, "CapturaRtf", "", WS_CHILD, 0, 0, 10, 10, Pare(), nullptr, nullptr, nullptr);
    g_rtf.clear();
    EXPECT_EQ(EscriuTaulaRtf(cap, &t), 0);
    // The spanning cell is as wide as the column where it ends.
    EXPECT_EQ(g_rtf, "{\\rtf1\r\n\\trowd \r\n\\cellx230\\cellx920\\intbl ab\\cell cdef\\cell\\row"
                     "\\trowd \r\n\\cellx690\\intbl x\\{y\\}\\cell\\row\r\n}");
    AlliberaTaulaHtml(&t);
}

// HTML is outside input: spans, their sums and sizes stay within what a table can hold.
TEST(LlegeixTaulaHtml, HugeSpansAndSizesAreBounded)
{
    struct Cas {
        const char *html;
        uint32_t columnes; // browsers read at most 1,000 columns from one "colspan"
    };
    // The first case would wrap to 0 in 32 bits, as 4294967295 + 1 is 2^32. The third does not fit
    // even in 64 bits. In the fourth each span is acceptable but the sum, 1999, is not. The last
    // shows that the widest row sets the count, even when a later row has fewer cells.
    const Cas casos[] = {
        {"<tr><td colspan=4294967295>a<td>x</td></table>", 1000}, // spans that add up to 2^32
        {"<tr><td colspan=4000000000>x</td></table>", 1000},
        {"<tr><td colspan=99999999999999999999>x</td></table>", 1000},
        {"<tr><td colspan=999>a<td colspan=999>b<td>c</td></table>", 1000},
        {"<tr><td colspan=3>a<tr><td>b<td>c</td></table>", 3},
    };
    for (const Cas &c : casos) {
        TAULA_HTML t;
        LlegeixTaulaHtml(&t, c.html, 0, 1.6);
        EXPECT_EQ(t.n_columnes, c.columnes) << c.html;
        // The cells hold one character each, so a large span must not multiply the width of its
        // cell.
        for (uint32_t i = 0; i < t.n_files; i++)
            for (uint32_t k = 0; k < t.files[i].n_cel_les; k++) EXPECT_LE(t.files[i].amplades[k], 2u * 115) << c.html;
        AlliberaTaulaHtml(&t);
    }
    // A larger font never makes a narrower column: the width does not wrap round.
    const char *html = "<tr><td>abcdefgh</td></table>";
    TAULA_HTML normal, gran;
    LlegeixTaulaHtml(&normal, html, 0, 7);
    LlegeixTaulaHtml(&gran, html, 0, 1e300);
    ASSERT_EQ(gran.n_columnes, 1u);
    EXPECT_GE(gran.amplades_columna[0], normal.amplades_columna[0]);
    AlliberaTaulaHtml(&normal);
    AlliberaTaulaHtml(&gran);
}

TEST(HtmlARichEdit, TitleAndCountsWithoutAControl)
{
    INFORMACIO_HTML_RICH info;
    // With no control the text is only measured. The title goes to info and is not part of the
    // count.
    int n = HtmlARichEdit(nullptr, "<html><title>The caption</title><b>x</b><br>y<p>z</html>", nullptr, "\r\n", 0, &info);
    EXPECT_EQ(n, 9); // x, CR LF, y, two CR LF, z
    ASSERT_NE(info.titol, nullptr);
    EXPECT_STREQ(info.titol, "The caption");
    EXPECT_EQ(info.n_linies, 3);
    // The title is an allocation that the caller owns.
    free(info.titol);
}

TEST(HtmlARichEdit, NeverReadsPastTheEnd)
{
    // Each text stops in the middle of something: an entity, a tag name, an attribute value or an
    // unclosed table.
    const char *textos[] = {"abc &am", "x <b", "&", "<table><tr><td>a &lt", "<table><tr><td colspan=", "<font size=",
                            "<a href=\"x", "<ol type=", "<", "</", "<table"};
    for (const char *t : textos) {
        // Exactly as long as the text: a read past the end trips the address checker.
        size_t n = strlen(t);
        char *copia = (char *)malloc(n + 1);
        memcpy(copia, t, n + 1);
        HWND c = Control();
        EXPECT_GE(HtmlARichEdit(c, copia, nullptr, "\n", HTML_RICH_ENLLACOS, nullptr), 0) << t;
        EXPECT_GE(HtmlARichEdit(nullptr, copia, nullptr, "\n", 0, nullptr), 0) << t;
        free(copia);
    }
    // The conversions that ask for links use the shared list, so it is emptied for whichever test
    // comes next.
    AlliberaEnllacosHtml();
}

TEST(MidaHtmlAPunts, Table)
{
    // Sizes below 1 stay at 7 points, and fractions fall between their neighbours: 2.5 is halfway
    // from 10 to 12, so 11. Size 8 still grows, to 48.
    const std::pair<double, double> casos[] = {{-1, 7}, {0, 7}, {1, 7}, {2, 10}, {2.5, 11}, {3, 12}, {7, 36}, {8, 48}};
    for (auto [s, p] : casos) EXPECT_DOUBLE_EQ(MidaHtmlAPunts(s), p) << s;
}

TEST(ProcedimentFinestraEnllacos, HandOverALinkAndOpenOnClick)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("links");
    std::string prog = dir + "/rec.exe", out = dir + "/args.txt";
    // The script stands in for the browser and records its arguments. It writes under another name
    // and then renames, so that once args.txt exists it is complete; the wait below tests only for
    // existence.
    tvtest::WriteFile(prog, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part'; mv '" + out + ".part' '" + out + "'\n");
    chmod(prog.c_str(), 0755);
    std::string ordre = "\"" + compat::WindowsPath(prog) + "\" \"%1\"";
    // Two steps lead to the program: the extension names a file type, and that type holds the open
    // command, where %1 is replaced by the target.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".htm", REG_SZ, "htmlfile", 0), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", REG_SZ, ordre.c_str(), 0), ERROR_SUCCESS);

    HWND c = Control();
    AlliberaEnllacosHtml();
    HtmlARichEdit(c, "see <a href=\"http://example.org/a\">the site</a> now", "C:\\base\\", "\n", HTML_RICH_ENLLACOS,
                  nullptr);
    const LLISTA_ENLLACOS_HTML *l = DonaLlistaEnllacosHtml(0);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->n, 1u);
    // "see " takes positions 0 to 3, so the link starts at 4 and its 8 characters end at 11.
    // Positions 5 and 6, used below, are inside it.
    EXPECT_EQ(l->enllacos[0].inici, 4);
    EXPECT_EQ(l->enllacos[0].llargada, 8);
    EXPECT_STREQ(l->enllacos[0].desti, "http://example.org/a");
    EXPECT_EQ(FormatA(c, 5).crTextColor, (COLORREF)0xFF0000);
    EXPECT_TRUE(FormatA(c, 5).dwEffects & CFE_UNDERLINE);
    EXPECT_FALSE(FormatA(c, Pos(c, "now")).dwEffects & CFE_UNDERLINE);

    // Rendering opened nothing; moving over the link opens nothing either.
    PermetSubclassificacioEnllacos();
    SubclassificaRichEditEnllacos(c);
    // The point of a character, found through the control's own hit test.
    auto punt = [&](int ch) {
        for (int x = 0; x < 300; x++) {
            POINT pt{x, 2};
            if (SendMessageA(c, EM_CHARFROMPOS, 0, (LPARAM)&pt) == ch) return (LPARAM)MAKELPARAM(x, 2);
        }
        return (LPARAM)0;
    };
    LPARAM xy = punt(6);
    ASSERT_NE(xy, 0);
    SendMessageA(c, WM_MOUSEMOVE, 0, xy);
    LPARAM fora = punt(1);
    SendMessageA(c, WM_LBUTTONDOWN, 0x0001, fora);
    // Waiting for child processes first gives the absence of the file a meaning: a program started
    // by the move or by the click outside the link would have finished writing.
    ASSERT_TRUE(tvtest::WaitForChildProcesses());
    EXPECT_FALSE(std::filesystem::exists(out));
    // A click on it opens the target through the program registered for web pages.
    SendMessageA(c, WM_LBUTTONDOWN, 0x0001, xy);
    // The program runs on its own, so its output is polled for, up to 300 times 50 ms, or 15
    // seconds.
    for (int i = 0; i < 300 && !std::filesystem::exists(out); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tvtest::ReadFile(out), "http://example.org/a\n");
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaEnllacosHtml();
}
