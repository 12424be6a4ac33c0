// The plain-text and HTML text editor and its font dialog. A text has a stored form (what the record
// keeps: real line ends, optional wrappers) and an editing form (plain: one line with backslash escapes;
// HTML: the body alone); every operation here converts between the two under the caller's option bits.
#include "edplahtm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <commdlg.h>
#include <richedit.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/cadenes.h"
#include "general/formtext.h"
#include "general/htm2rich.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/textcomu.h"

namespace {

constexpr int kTipusEdplahtm = 100, kPla = 101, kHtml = 102, kNegreta = 103, kCursiva = 104, kSubratllat = 105,
              kTabulador = 106, kRetorn = 107, kParagraf = 108, kFont = 109, kAjuda = 116;
// kMides and kMitgesMides sit on the same rectangle of the font dialog; IniciaFont shows one of
// them and g_font.mides remembers which one to read.
constexpr int kMides = 111, kFonts = 112, kColor = 113, kEtiquetaFont = 117, kEtiquetaMida = 118,
              kMitgesMides = 119, kMostraColor = 120;
// Upper limit in characters that AlternaEtiqueta and EtiquetaFont check before they add tags.
constexpr size_t kMaxText = 32767;
const char kModul[] = "..\\..\\..\\include\\wkvt\\edplahtm";
const char kFontDialegs[] = "Microsoft Sans Serif";

// Both edit fields occupy the same rectangle, and AplicaMode shows one at a time. Only the
// preformatted one has ES_WANTRETURN, so Enter starts a new line there, while in the other field
// it presses the default button.
compat::DialogTemplate PlantillaEditor()
{
    compat::DialogTemplate t;
    t.name = DLG_TEXT_PLA_O_HTM;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 320;
    t.cy = 236;
    t.font = kFontDialegs;
    t.point_size = 9;
    const DWORD boto = BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD edicio = ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
    t.items = {
        {"Static", "", kTipusEdplahtm, SS_LEFT, 7, 5, 60, 9},
        {"Button", "", kPla, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 16, 306, 10},
        {"Button", "", kHtml, BS_AUTORADIOBUTTON, 7, 28, 306, 10},
        {"Button", "B", kNegreta, boto, 7, 42, 18, 14},
        {"Button", "I", kCursiva, boto, 27, 42, 18, 14},
        {"Button", "U", kSubratllat, boto, 47, 42, 18, 14},
        {"Button", "Tab.", kTabulador, boto, 71, 42, 36, 14},
        {"Button", "", kRetorn, boto, 109, 42, 44, 14},
        {"Button", "", kParagraf, boto, 155, 42, 50, 14},
        {"Button", "", kFont, boto, 207, 42, 50, 14},
        {"Edit", "", ID_EDITOR_TEXT_PRE, edicio | ES_WANTRETURN, 7, 60, 306, 70, 0, true},
        {"Edit", "", ID_EDITOR_TEXT, edicio, 7, 60, 306, 70},
        {"RichEdit20A", "", ID_EDITOR_VISTA_PREVIA, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER, 7, 134, 306,
         78},
        {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 216, 50, 14},
        {"Button", "", IDCANCEL, boto, 61, 216, 50, 14},
        {"Button", "", kAjuda, boto, 263, 216, 50, 14},
    };
    return t;
}

// Faces can only be picked from their list, whereas the size boxes are CBS_DROPDOWN and also take
// typed text; this is why LlegeixMida has to check what it reads.
compat::DialogTemplate PlantillaFont()
{
    compat::DialogTemplate t;
    t.name = DLG_TIPUS_COLOR_FONT;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 190;
    t.cy = 100;
    t.font = kFontDialegs;
    t.point_size = 9;
    const DWORD llista = CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP;
    t.items = {
        {"Static", "", kEtiquetaFont, SS_LEFT, 7, 7, 40, 9},
        {"ComboBox", "", kFonts, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 5, 133, 120},
        {"Static", "", kEtiquetaMida, SS_LEFT, 7, 25, 40, 9},
        {"ComboBox", "", kMides, llista, 50, 23, 50, 100, 0, true},
        {"ComboBox", "", kMitgesMides, llista, 50, 23, 50, 100, 0, true},
        {"Static", "", kMostraColor, SS_LEFT | WS_BORDER, 50, 43, 50, 14},
        {"Button", "...", kColor, BS_PUSHBUTTON | WS_TABSTOP, 105, 43, 30, 14},
        {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 79, 50, 14},
        {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 61, 79, 50, 14},
    };
    return t;
}

// These objects are built during static initialisation, so both templates are registered without
// any explicit call.
const compat::DialogRegistration kPlantillaEditor([] { return PlantillaEditor(); });
const compat::DialogRegistration kPlantillaFont([] { return PlantillaFont(); });

void TreuBlancsITabsFinals(std::string &s)
{
    while (!s.empty() && EsBlanc(s.back())) s.pop_back();
}
// Letter case is ignored, so "<HTML>" matches "<html>" as well.
bool ComencaAmb(const std::string &s, const char *prefix)
{
    size_t n = strlen(prefix);
    return s.size() >= n && _strnicmp(s.c_str(), prefix, n) == 0;
}
bool AcabaAmb(const std::string &s, const char *sufix)
{
    size_t n = strlen(sufix);
    // The length test comes first because a shorter text would make the subtraction wrap and point
    // outside the string.
    return s.size() >= n && _strnicmp(s.c_str() + s.size() - n, sufix, n) == 0;
}

// The module's own custom colours, for callers that give none.
COLORREF g_colors_propis[16];

// The open editor.
struct EstatEditor {
    // Borrowed from the caller, and it must stay valid while the dialog is open: AcceptaEditor
    // writes the new text and options through it.
    PARAMETRES_TEXT_PLA_O_HTM *param = nullptr;
    uint32_t opcions = 0;
    int edicio = ID_EDITOR_TEXT;
    HFONT fonts[3] = {nullptr, nullptr, nullptr};
};
// One shared state for the open editor, which the helpers read instead of taking it as a
// parameter; two editors cannot be open at once.
EstatEditor g_editor;

void ErrorIntern(HWND d, int linia, const char *titol)
{
    std::string text = FormataMissatge(486, long(linia), kModul);
    MostraMissatgeErrorAmbTitol(text.c_str(), titol);
    // Code 480 only reports and leaves the dialog open, which AcceptaFont relies on; with other
    // codes the dialog ends as cancelled.
    if (linia != 480) EndDialog(d, IDCANCEL);
}

// The edit field's text, trimmed, in stored form under the given options; false when out of memory.
bool TextDesatEdicio(HWND d, uint32_t opcions, std::string *desat)
{
    std::string s = DonaTextControl(d, g_editor.edicio);
    TreuBlancsITabsFinals(s);
    // The returned buffer comes from malloc and is owned here, so it is copied into the string and
    // then freed.
    char *p = PreparaTextPerDesar(s.c_str(), opcions);
    if (!p) return false;
    *desat = p;
    free(p);
    return true;
}

// Brings the controls into line with g_editor.opcions and picks the active edit field. It has to
// run after each change of the mode bit, since the other helpers reach the text through
// g_editor.edicio.
void AplicaMode(HWND d)
{
    const uint32_t o = g_editor.opcions;
    const bool html = o & TEXT_ES_HTML;
    CheckDlgButton(d, kPla, html ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(d, kHtml, html ? BST_CHECKED : BST_UNCHECKED);
    g_editor.edicio = html && (o & TEXT_HTML_PRE) ? ID_EDITOR_TEXT_PRE : ID_EDITOR_TEXT;
    MostraControl(d, ID_EDITOR_TEXT_PRE, g_editor.edicio == ID_EDITOR_TEXT_PRE);
    MostraControl(d, ID_EDITOR_TEXT, g_editor.edicio == ID_EDITOR_TEXT);
    for (int id : {kAjuda, kNegreta, kCursiva, kSubratllat, kParagraf, kFont}) ActivaControl(d, id, html);
    // In plain mode the button inserts an escape, so it always applies; in HTML a tab is offered
    // only for preformatted text.
    ActivaControl(d, kTabulador, !html || (o & TEXT_HTML_PRE));
}

// The font belongs to the caller; the three made for the editor are kept in g_editor.fonts and
// deleted on WM_DESTROY.
HFONT FontBoto(HWND d, int pes, BYTE cursiva, BYTE subratllat)
{
    LOGFONTA lf{};
    lf.lfHeight = DonaAlcadaFontPunts(d, 9);
    lf.lfWeight = pes;
    lf.lfItalic = cursiva;
    lf.lfUnderline = subratllat;
    lf.lfCharSet = ANSI_CHARSET;
    strcpy(lf.lfFaceName, kFontDialegs);
    return CreateFontIndirectA(&lf);
}

// Settles the mode first, then the labels and fonts, and fills the text last, because the form in
// which the text is shown depends on the mode.
void IniciaEditor(HWND d, PARAMETRES_TEXT_PLA_O_HTM *p)
{
    g_editor = EstatEditor{};
    g_editor.param = p;
    const char *titol = p && p->titol ? p->titol : DonaBannerPrograma();
    if (!p || !p->text) return ErrorIntern(d, 709, titol);
    SetWindowTextA(d, titol);
    uint32_t o = p->opcions;
    const char *text = *p->text ? *p->text : "";
    const bool html = o & TEXT_PERMET_HTML, pla = o & TEXT_PERMET_PLA;
    if (html && pla) {
        // When both modes are allowed the content decides. A lone line end counts as HTML because
        // that is what AcceptaEditor stores for an empty HTML text, so such a text opens again in
        // the same mode.
        const bool es_html = _strnicmp(text, "<html>", 6) == 0 || strcmp(text, "\r\n") == 0;
        o = es_html ? (o | TEXT_ES_HTML) : (o & ~uint32_t(TEXT_ES_HTML));
    } else if (pla) {
        o &= ~uint32_t(TEXT_ES_HTML);
        ActivaControl(d, kHtml, false);
    } else if (html) {
        o |= TEXT_ES_HTML;
        ActivaControl(d, kPla, false);
    } else {
        return ErrorIntern(d, 814, titol);
    }
    // Must be stored before AplicaMode, which reads the options from here and not from the
    // parameter.
    g_editor.opcions = o;

    PosaTextControl(d, kTipusEdplahtm, TextMissatgeActual(8080));
    PosaTextControl(d, kPla, TextMissatgeActual(8073));
    PosaTextControl(d, kHtml, TextMissatgeActual(o & TEXT_HTML_PRE ? 8074 : 8075));
    PosaTextControl(d, kRetorn, TextMissatgeActual(8067));
    PosaTextControl(d, kParagraf, TextMissatgeActual(8068));
    PosaTextControl(d, kFont, TextMissatgeActual(8069) + "...");
    PosaTextControl(d, kAjuda, TextMissatgeActual(523));
    PosaTextControl(d, IDOK, TextMissatgeActual(521));
    PosaTextControl(d, IDCANCEL, TextMissatgeActual(522));
    g_editor.fonts[0] = FontBoto(d, FW_BOLD, 0, 0);
    g_editor.fonts[1] = FontBoto(d, FW_NORMAL, 1, 0);
    g_editor.fonts[2] = FontBoto(d, FW_NORMAL, 0, 1);
    const int botons[3] = {kNegreta, kCursiva, kSubratllat};
    for (int i = 0; i < 3; i++)
        if (g_editor.fonts[i]) SendDlgItemMessageA(d, botons[i], WM_SETFONT, WPARAM(g_editor.fonts[i]), TRUE);
    // Chooses g_editor.edicio, which the next call needs in order to know which field to fill.
    AplicaMode(d);
    if (MostraVistaPreviaText(d, text, 0, g_editor.edicio, o)) {
        EndDialog(d, IDCANCEL);
        return;
    }
    SetFocus(GetDlgItem(d, g_editor.edicio));
}

// The selection of the edit field, ordered.
void SeleccioEdicio(HWND d, DWORD *s, DWORD *e)
{
    // Passing pointers gives full 32-bit positions; the packed return value of the message has
    // only 16 bits for each.
    SendDlgItemMessageA(d, g_editor.edicio, EM_GETSEL, WPARAM(s), LPARAM(e));
    if (*s > *e) std::swap(*s, *e);
}

// Replaces the range s to e as one step that can be undone, then selects the new text, so that
// pressing the same button again works on what was just inserted.
void ReemplacaISelecciona(HWND d, DWORD s, DWORD e, const std::string &nou)
{
    SendDlgItemMessageA(d, g_editor.edicio, EM_SETSEL, s, e);
    SendDlgItemMessageA(d, g_editor.edicio, EM_REPLACESEL, TRUE, LPARAM(nou.c_str()));
    SendDlgItemMessageA(d, g_editor.edicio, EM_SETSEL, s, LPARAM(s + nou.size()));
    SetFocus(GetDlgItem(d, g_editor.edicio));
}

// Adds the tag pair or, if it is already there, removes it. In "x<B>ab</B>" with "ab" selected, s
// = 4 and e = 6 widen to 1 and 10, the selection becomes "<B>ab</B>" and "ab" replaces it. Without
// tags around it, "ab" becomes "<B>ab</B>".
void AlternaEtiqueta(HWND d, const char *obre, const char *tanca)
{
    DWORD s = 0, e = 0;
    SeleccioEdicio(d, &s, &e);
    const size_t no = strlen(obre), nt = strlen(tanca);
    // The result with its tags must stay within the limit: for a pair of 3 and 4 characters, a
    // selection above 32766 - 7 = 32759 is refused.
    if (e - s > kMaxText - 1 - (no + nt) || e > kMaxText - 1) {
        MostraMissatgeInformacio(TextMissatgeActual(508).c_str());
        return;
    }
    std::string text = DonaTextControl(d, g_editor.edicio).substr(0, kMaxText);
    // The positions come from the control but the text may have been cut, and substr throws when
    // its start lies past the end.
    if (e > text.size()) e = DWORD(text.size());
    if (s > e) s = e;
    // The bounds 2 and 3 fit the three-character opening and four-character closing tags passed
    // here. Longer tags would need larger ones, or s - no would point before the text.
    if (s > 2 && text.size() - e > 3 && _strnicmp(text.c_str() + s - no, obre, no) == 0 &&
        _strnicmp(text.c_str() + e, tanca, nt) == 0) {
        s -= DWORD(no);
        e += DWORD(nt);
    }
    const std::string sel = text.substr(s, e - s);
    std::string nou;
    if (sel.size() >= no + nt && ComencaAmb(sel, obre) && AcabaAmb(sel, tanca)) nou = sel.substr(no, sel.size() - no - nt);
    else nou = obre + sel + tanca;
    ReemplacaISelecciona(d, s, e, nou);
}

// If something is selected, the inserted text takes its place; the change can be undone.
void InsereixAlCursor(HWND d, const char *text)
{
    SendDlgItemMessageA(d, g_editor.edicio, EM_REPLACESEL, TRUE, LPARAM(text));
    SetFocus(GetDlgItem(d, g_editor.edicio));
}

// Runs the font dialog and then rewrites the selection: an outer font tag already there is taken
// off, so the new one replaces it and does not nest around it.
void EtiquetaFont(HWND d)
{
    TIPUS_COLOR_FONT f{};
    // The value -1 stands for no size, and stays so when the size box is left empty.
    f.mida = -1;
    f.mitges_mides = (g_editor.opcions & TEXT_FINAL_LINIA) ? 1 : 0;
    INT_PTR r = DialogBoxParamA(nullptr, DLG_TIPUS_COLOR_FONT, d, ProcDialegTipusColorFont, reinterpret_cast<LPARAM>(&f));
    std::string cara = f.font;
    TreuBlancsITabsFinals(cara);
    // An empty face, size -1 and colour 0 mean nothing was chosen. Colour 0 is also black, so
    // choosing black adds no colour attribute.
    const bool vol_font = r == IDOK && !(cara.empty() && f.mida == -1 && f.color == 0);

    DWORD s = 0, e = 0;
    SeleccioEdicio(d, &s, &e);
    std::string text = DonaTextControl(d, g_editor.edicio);
    if (e > text.size()) e = DWORD(text.size());
    if (s > e) s = e;
    const std::string sel = text.substr(s, e - s);
    std::string interior = sel;
    if (ComencaAmb(sel, "<font") && AcabaAmb(sel, "</font>")) {
        size_t tanca = sel.find('>');
        // The 7 is the length of "</font>". For <font size="3">ab</font>, 24 characters long, the
        // first '>' is at 14, so the inner text starts at 15 and has 24 - 7 - 14 - 1 = 2
        // characters.
        if (tanca != std::string::npos && tanca + 1 < sel.size() - 7) interior = sel.substr(tanca + 1, sel.size() - 7 - tanca - 1);
        else if (tanca != std::string::npos && tanca + 1 == sel.size() - 7) interior.clear();
    }
    if (!vol_font) {
        ReemplacaISelecciona(d, s, e, interior);
        return;
    }
    // The first attribute present also opens the tag, which is why an empty obre selects the
    // longer format. Since vol_font holds, at least one attribute is written before the closing
    // bracket.
    std::string obre;
    char b[600];
    if (f.font[0]) {
        snprintf(b, sizeof b, "<font face=\"%s\"", f.font);
        obre += b;
    }
    if (f.mida != -1) {
        snprintf(b, sizeof b, obre.empty() ? "<font size=\"%s\"" : " size=\"%s\"", TextDecimalSenseZeros(f.mida).c_str());
        obre += b;
    }
    if (f.color != 0) {
        // A COLORREF keeps red in its lowest byte, while HTML wants red first, so the parts are
        // taken out one by one: RGB(255, 128, 0) gives "#FF8000".
        snprintf(b, sizeof b, obre.empty() ? "<font color=\"#%02X%02X%02X\"" : " color=\"#%02X%02X%02X\"",
                 unsigned(GetRValue(f.color)), unsigned(GetGValue(f.color)), unsigned(GetBValue(f.color)));
        obre += b;
    }
    obre += ">";
    // Here too 7 is the closing tag. When the result would be too long the text stays as it was.
    if (obre.size() + interior.size() + 7 > kMaxText) {
        MostraMissatgeInformacio(TextMissatgeActual(508).c_str());
        return;
    }
    ReemplacaISelecciona(d, s, e, obre + interior + "</font>");
}

// Builds the help text in steps. The text so far goes back in as an argument and not as the
// format, so a percent sign in a message is not read as a conversion.
std::string TextAjuda(uint32_t o)
{
    const bool dos_modes = (o & TEXT_PERMET_HTML) && (o & TEXT_PERMET_PLA);
    const std::string separador = TextMissatgeActual(o & TEXT_HTML_ETIQUETA ? 8078 : 8077);
    std::string t;
    if (dos_modes && (o & TEXT_HTML_PRE)) {
        std::string intro = FormataText("%s %s\r\n", TextMissatgeActual(8076).c_str(), separador.c_str());
        t = FormataText("%s\n%s\r\n\r\n- %s <B>", intro.c_str(), TextMissatgeActual(8079).c_str(), TextMissatgeActual(1086).c_str());
    } else if (dos_modes) {
        t = FormataText("%s\r\n\r\n- %s <B>", TextMissatgeActual(8079).c_str(), TextMissatgeActual(1086).c_str());
    } else if (o & TEXT_HTML_PRE) {
        std::string intro = FormataText("%s\r\n", separador.c_str());
        t = FormataText((o & TEXT_HTML_ETIQUETA) ? "%s\n%s\r\n\r\n- %s <B>" : "%s\n%s\r\n\r\n - %s <B>", intro.c_str(),
                        TextMissatgeActual(8079).c_str(), TextMissatgeActual(1086).c_str());
    } else {
        t = FormataText("%s\r\n\r\n - %s <B>", TextMissatgeActual(8079).c_str(), TextMissatgeActual(1086).c_str());
    }
    t = FormataText("%s\n- %s <I>\n- %s <U>", t.c_str(), TextMissatgeActual(1087).c_str(), TextMissatgeActual(1133).c_str());
    t = FormataText("%s\n\r\n%s\n%s", t.c_str(), TextMissatgeActual(8071).c_str(), TextMissatgeActual(8072).c_str());
    t = FormataText("%s\n\r\n- %s: <FONT COLOR=\"#??????\" FACE=\"??\" SIZE=\"??\">", t.c_str(), TextMissatgeActual(8069).c_str());
    return t;
}

// Goes through the stored form: the text is saved under the old options before the mode bit
// changes, then shown under the new ones. A plain "a\nb" typed with the escape thus appears in the
// HTML field with a real line break.
void CanviaMode(HWND d)
{
    std::string desat;
    if (!TextDesatEdicio(d, g_editor.opcions, &desat)) return;
    const bool html = IsDlgButtonChecked(d, kHtml) == BST_CHECKED;
    g_editor.opcions = html ? (g_editor.opcions | TEXT_ES_HTML) : (g_editor.opcions & ~uint32_t(TEXT_ES_HTML));
    AplicaMode(d);
    MostraVistaPreviaText(d, desat.c_str(), 0, g_editor.edicio, g_editor.opcions);
    SetFocus(GetDlgItem(d, g_editor.edicio));
}

// The caller's text is replaced only once the new copy exists, so a failure leaves it untouched.
void AcceptaEditor(HWND d)
{
    std::string desat;
    if (!TextDesatEdicio(d, g_editor.opcions, &desat)) {
        EndDialog(d, IDCANCEL);
        return;
    }
    const uint32_t o = g_editor.opcions;
    // Only the start is compared, so an empty body still matches when a line end follows the
    // wrapper. The stored line end is the mark that IniciaEditor takes for HTML.
    if ((o & TEXT_ES_HTML) && ComencaAmb(desat, (o & TEXT_HTML_PRE) ? "<html><pre></pre></html>" : "<html></html>"))
        desat = "\r\n";
    char *nou = DuplicaText(desat);
    if (!nou) {
        MostraErrorMancaMemoria();
        EndDialog(d, IDCANCEL);
        return;
    }
    // The old text is released with free, so the caller must supply it as null or as a block from
    // malloc. The new one then belongs to the caller.
    free(*g_editor.param->text);
    *g_editor.param->text = nou;
    g_editor.param->opcions = o;
    EndDialog(d, IDOK);
}

// The open font dialog.
struct EstatFont {
    // Borrowed from EtiquetaFont, whose local structure outlives the modal dialog.
    TIPUS_COLOR_FONT *param = nullptr;
    // Taken in IniciaFont and kept until WM_DESTROY; painting the sample does nothing while it is
    // null.
    HDC dc = nullptr;
    int mides = kMides;
    RECT mostra{};
    COLORREF color = 0;
};
EstatFont g_font;
// Family of the last face added, carried between calls of ProcEnumeraFonts.
BYTE g_ultima_familia = 0;

// Takes the size from the selected list entry or, if there is none, from the typed text. An empty
// box is valid and gives -1; false means that a message was shown and the dialog should stay open.
bool LlegeixMida(HWND d, double *mida)
{
    const std::string nom = TextMissatgeActual(9160);
    std::string text;
    const LRESULT i = SendDlgItemMessageA(d, g_font.mides, CB_GETCURSEL, 0, 0);
    if (i != CB_ERR) {
        LRESULT n = SendDlgItemMessageA(d, g_font.mides, CB_GETLBTEXTLEN, WPARAM(i), 0);
        // The length reported by the list does not include the terminator, hence the extra byte.
        std::vector<char> b(size_t(n > 0 ? n : 0) + 1, '\0');
        SendDlgItemMessageA(d, g_font.mides, CB_GETLBTEXT, WPARAM(i), LPARAM(b.data()));
        text = b.data();
    } else {
        text = DonaTextControl(d, g_font.mides);
        std::string net = text;
        TreuBlancsITabsFinals(net);
        if (net.find_first_not_of(" \t") == std::string::npos) {
            *mida = -1;
            return true;
        }
    }
    std::vector<char> b(text.begin(), text.end());
    b.push_back('\0');
    int decimals = 0;
    const int classe = ClassificaCadenaNumerica(b.data(), &decimals);
    // Classes 0 and 4 are refused, and even an accepted text must convert to a double; otherwise
    // message 8042 appears.
    if (classe != 0 && classe != 4) {
        const char *complet = DonaNumeroCompletatPrecisioDouble(b.data());
        if (sscanf(complet ? complet : b.data(), "%lf", mida) == 1) return true;
    }
    MostraMissatgeError(FormataMissatge(8042, nom.c_str()).c_str());
    return false;
}

void IniciaFont(HWND d, TIPUS_COLOR_FONT *f)
{
    g_font = EstatFont{};
    g_font.param = f;
    g_font.dc = GetDC(d);
    // The dialog may end here with the device context already taken; WM_DESTROY still releases it.
    if (!g_font.dc || !f) {
        EndDialog(d, IDCANCEL);
        return;
    }
    g_font.color = f->color;
    SetWindowTextA(d, TextMissatgeActual(8069).c_str());
    PosaTextControl(d, kEtiquetaFont, TextMissatgeActual(9159));
    PosaTextControl(d, kEtiquetaMida, TextMissatgeActual(9160));
    PosaTextControl(d, IDOK, TextMissatgeActual(521));
    PosaTextControl(d, IDCANCEL, TextMissatgeActual(522));
    // Every opening lists the same faces: the family comparison starts afresh.
    g_ultima_familia = 0;
    EnumFontsA(g_font.dc, nullptr, ProcEnumeraFonts, reinterpret_cast<LPARAM>(GetDlgItem(d, kFonts)));
    g_font.mides = f->mitges_mides ? kMitgesMides : kMides;
    MostraControl(d, kMides, g_font.mides == kMides);
    MostraControl(d, kMitgesMides, g_font.mides == kMitgesMides);
    // i counts halves: the half-size box gets 1, 1.5, 2 up to 7.5, while the other skips odd
    // values and gets 1 to 7.
    for (int i = 2; i <= 15; i++) {
        if (g_font.mides == kMides && (i % 2)) continue;
        if (g_font.mides == kMides && i > 14) break;
        std::string t = TextDecimalSenseZeros(i / 2.0);
        SendDlgItemMessageA(d, g_font.mides, CB_ADDSTRING, 0, LPARAM(t.c_str()));
    }
    // Keeps the sample's rectangle for PintaMostraColorFont, which draws there directly.
    DonaRectangleControl(d, kMostraColor, &g_font.mostra, 0);
}

// The face is written before the size is checked. If the size is refused the dialog stays open
// with the face already stored, which does no harm because EtiquetaFont builds a tag only when the
// result is IDOK.
void AcceptaFont(HWND d)
{
    TIPUS_COLOR_FONT *f = g_font.param;
    const LRESULT i = SendDlgItemMessageA(d, kFonts, CB_GETCURSEL, 0, 0);
    if (i != CB_ERR) {
        LRESULT n = SendDlgItemMessageA(d, kFonts, CB_GETLBTEXTLEN, WPARAM(i), 0);
        std::vector<char> b(size_t(n > 0 ? n : 0) + 1, '\0');
        SendDlgItemMessageA(d, kFonts, CB_GETLBTEXT, WPARAM(i), LPARAM(b.data()));
        // A name that does not fit together with its terminator is reported and not copied, so a
        // cut name never reaches the tag.
        if (strlen(b.data()) > sizeof f->font - 1) ErrorIntern(d, 480, DonaBannerPrograma());
        else CopiaCadenaAcotada(f->font, b.data(), sizeof f->font);
    }
    double mida = -1;
    if (!LlegeixMida(d, &mida)) return;
    f->mida = mida;
    f->color = g_font.color;
    EndDialog(d, IDOK);
}

void TriaColorFont(HWND d)
{
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = d;
    cc.rgbResult = g_font.color;
    // ChooseColor needs an array of 16 colours and writes the user's changes back to it. They
    // therefore last beyond this dialog, in the caller's array or in the module's own.
    COLORREF *propis = g_editor.param && g_editor.param->colors_personalitzats ? g_editor.param->colors_personalitzats
                                                                              : g_colors_propis;
    cc.lpCustColors = propis;
    // CC_RGBINIT makes the current colour the one selected at opening.
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (ChooseColorA(&cc)) {
        g_font.color = cc.rgbResult;
        InvalidateRect(d, &g_font.mostra, TRUE);
        PintaMostraColorFont(d);
    }
}

} // namespace

// Turns the stored form into the editing form; the result is null or a malloc block that the
// caller frees. The layers come off from the outside in, since each test looks at the very end of
// the text: with all the options "<html><pre>ab</pre></html>" and its line end become "ab".
char *PreparaTextPerEditar(const char *text, uint32_t opcions)
{
    if (!text) return nullptr;
    std::string s = text;
    TreuBlancsITabsFinals(s);
    if ((opcions & TEXT_FINAL_LINIA) && s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
    // A wrapper comes off only whole: a text that merely begins with "<html>" keeps it.
    if (s.size() > 13 && ComencaAmb(s, "<html>") && AcabaAmb(s, "</html>")) s = s.substr(6, s.size() - 13);
    if ((opcions & TEXT_HTML_PRE) && s.size() > 11 && ComencaAmb(s, "<pre>") && AcabaAmb(s, "</pre>"))
        s = s.substr(5, s.size() - 11);
    // HTML is edited with its real line ends, so only plain text goes on to the escapes.
    if (opcions & TEXT_ES_HTML) {
        char *p = DuplicaText(s);
        if (!p) MostraErrorMancaMemoria();
        return p;
    }
    // Leaves room for each character to become a two-character escape, plus the terminator.
    const size_t mida = 2 * s.size() + 1;
    char *p = static_cast<char *>(malloc(mida));
    if (!p) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    memcpy(p, s.c_str(), s.size() + 1);
    // Must come before the escapes, so that a line end becomes one escape and not two.
    ConverteixCRLFaLF(p);
    EscapaCaractersControl(p, mida);
    return p;
}

// The reverse of PreparaTextPerEditar, with the same ownership of the result. Wrappers go on from
// the inside out and the final line end comes last: "ab" with all the HTML options becomes
// "<html><pre>ab</pre></html>" plus a line end.
char *PreparaTextPerDesar(const char *text, uint32_t opcions)
{
    if (!text) return nullptr;
    std::string s = text;
    TreuBlancsITabsFinals(s);
    if (!(opcions & TEXT_ES_HTML)) {
        // Room for a carriage return before every line feed that the escapes give back.
        std::vector<char> b(2 * s.size() + 3, '\0');
        memcpy(b.data(), s.c_str(), s.size() + 1);
        // The escapes are undone first because they produce the line feeds that the next step
        // completes with carriage returns.
        DesescapaCaractersControl(b.data());
        if (ConverteixLFaCRLF(b.data()) < 0) return nullptr;
        s = b.data();
    } else if (opcions & TEXT_HTML_PRE) {
        s = (opcions & TEXT_HTML_ETIQUETA) ? "<html><pre>" + s + "</pre></html>" : "<pre>" + s + "</pre>";
    } else if (opcions & TEXT_HTML_ETIQUETA) {
        s = "<html>" + s + "</html>";
    }
    if (opcions & TEXT_FINAL_LINIA) s += "\r\n";
    char *p = DuplicaText(s);
    if (!p) MostraErrorMancaMemoria();
    return p;
}

// Takes text in stored form and returns 0, or 1 on failure. With nomes_vista set, the edit field
// is not written, so a refresh while the user types does not disturb the caret.
int MostraVistaPreviaText(HWND dialeg, const char *text, int nomes_vista, int id_edicio, uint32_t opcions)
{
    char *edicio = PreparaTextPerEditar(text ? text : "", opcions);
    if (!edicio) return 1;
    if (!nomes_vista) SetDlgItemTextA(dialeg, id_edicio, edicio);
    HWND vista = GetDlgItem(dialeg, ID_EDITOR_VISTA_PREVIA);
    int r = 0;
    // A dialog without the preview control is accepted: the edit field is filled and the result is
    // 0.
    if (vista) {
        SendMessageA(vista, EM_SETBKGNDCOLOR, 0, LPARAM(GetSysColor(COLOR_MENU)));
        const bool petita = opcions & TEXT_FINAL_LINIA;
        PosaFontPerDefecteRichEdit(vista, petita ? 1.6 : 2, petita ? "Verdana" : "Times New Roman", RGB(0, 0, 0));
        if (opcions & TEXT_ES_HTML) {
            const int flags = ((opcions & TEXT_HTML_PRE) ? HTML_RICH_PRE : 0) |
                              ((opcions & TEXT_FINAL_LINIA) ? 0 : HTML_RICH_MIDES_ENTERES);
            if (MostraHTMLEnRichEdit(vista, edicio, nullptr, "\r\n", flags, nullptr) < 0) r = 1;
        } else {
            // The editing form is converted back so that the preview shows real line breaks and
            // tabs in place of the escapes.
            char *desat = PreparaTextPerDesar(edicio, opcions);
            if (desat) SetWindowTextA(vista, desat);
            else r = 1;
            free(desat);
        }
    }
    free(edicio);
    return r;
}

INT_PTR CALLBACK ProcDialegTextPlaOHTM(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        IniciaEditor(dialeg, reinterpret_cast<PARAMETRES_TEXT_PLA_O_HTM *>(lparam));
        // IniciaEditor has already set the focus; TRUE would let the system move it to the first
        // control.
        return FALSE;
    case WM_DESTROY:
        // The button fonts must last as long as the buttons use them. Each handle is cleared after
        // deletion, so it cannot be deleted twice.
        for (HFONT &f : g_editor.fonts) {
            if (f) DeleteObject(f);
            f = nullptr;
        }
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        const int codi = HIWORD(wparam);
        const bool html = g_editor.opcions & TEXT_ES_HTML;
        switch (id) {
        case kPla:
        case kHtml:
            if (codi == BN_CLICKED) CanviaMode(dialeg);
            return TRUE;
        case ID_EDITOR_TEXT:
        case ID_EDITOR_TEXT_PRE:
            // Changes in the hidden field are ignored. The text goes through its stored form
            // because MostraVistaPreviaText expects that form.
            if (codi == EN_CHANGE && id == g_editor.edicio) {
                std::string desat;
                if (TextDesatEdicio(dialeg, g_editor.opcions, &desat))
                    MostraVistaPreviaText(dialeg, desat.c_str(), 1, g_editor.edicio, g_editor.opcions);
            }
            return TRUE;
        case kNegreta: AlternaEtiqueta(dialeg, "<B>", "</B>"); return TRUE;
        case kCursiva: AlternaEtiqueta(dialeg, "<I>", "</I>"); return TRUE;
        case kSubratllat: AlternaEtiqueta(dialeg, "<U>", "</U>"); return TRUE;
        case kParagraf: AlternaEtiqueta(dialeg, "<P>", "</P>"); return TRUE;
        // In HTML a real tab goes in; in plain mode a backslash and a "t", which
        // PreparaTextPerDesar turns into a tab.
        case kTabulador: InsereixAlCursor(dialeg, html ? "\t" : "\\t"); return TRUE;
        case kRetorn: InsereixAlCursor(dialeg, html ? "<BR>" : "\\n"); return TRUE;
        case kFont: EtiquetaFont(dialeg); return TRUE;
        case kAjuda: MostraMissatgeInformacio(TextAjuda(g_editor.opcions).c_str()); return TRUE;
        // Notifications from the preview send the focus back to the edit field, as the preview is
        // only for reading.
        case ID_EDITOR_VISTA_PREVIA: SetFocus(GetDlgItem(dialeg, g_editor.edicio)); return TRUE;
        case IDOK: AcceptaEditor(dialeg); return TRUE;
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}

INT_PTR CALLBACK ProcDialegTipusColorFont(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        IniciaFont(dialeg, reinterpret_cast<TIPUS_COLOR_FONT *>(lparam));
        return TRUE;
    case WM_PAINT:
        PintaMostraColorFont(dialeg);
        // The sample is drawn with the kept device context and not through BeginPaint, so FALSE is
        // needed for the default handling to validate the window.
        return FALSE;
    case WM_DESTROY:
        if (g_font.dc) ReleaseDC(dialeg, g_font.dc);
        g_font.dc = nullptr;
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case kColor: TriaColorFont(dialeg); return TRUE;
        case IDOK: AcceptaFont(dialeg); return TRUE;
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// Adds a TrueType face when its family differs from that of the last one added, so the list
// depends on the enumeration order: families 0x20, 0x20, 0x10, 0x20 add the first, third and
// fourth faces. Each path returns 1, because 0 would stop the enumeration.
int CALLBACK ProcEnumeraFonts(const LOGFONTA *font, const TEXTMETRICA *, DWORD tipus, LPARAM lparam)
{
    if (!font || !(tipus & TRUETYPE_FONTTYPE)) return 1;
    // The upper four bits hold the family and the lower ones the pitch, which does not count here.
    const BYTE familia = font->lfPitchAndFamily & 0xF0;
    if (familia == g_ultima_familia) return 1;
    g_ultima_familia = familia;
    SendMessageA(reinterpret_cast<HWND>(lparam), CB_ADDSTRING, 0, LPARAM(font->lfFaceName));
    return 1;
}

void PintaMostraColorFont(HWND dialeg)
{
    if (!g_font.dc) return;
    HBRUSH b = CreateSolidBrush(g_font.color);
    if (!b) return;
    FillRect(g_font.dc, &g_font.mostra, b);
    // A new brush is made on each painting, so it has to be deleted here or GDI handles would pile
    // up.
    DeleteObject(b);
    (void)dialeg;
}
