// The organisation data dialog and the text entry dialog. Both modes of the organisation dialog edit a
// working copy of the party, so that Cancel leaves the parameter file's organisation and the caller's
// record exactly as they were; only OK stores the copy.
#include "organism.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/cadenes.h"
#include "general/formtext.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"

// Runs two modal dialogs: one edits the names and on-line resources of a party, the other asks for
// a single text. The party dialog's handlers follow one cycle: read the controls into the copy in
// g_org, change the copy or the index of the shown resource, then redraw from both. The redraw
// overwrites the boxes, so the reading comes first. The text dialog writes through its caller's
// parameters, held in g_nou_text, on OK. Both states are single globals, so one dialog of each
// kind can be open at a time. The rows below fill the function list in order; a row's position is
// the stored function.
const FILA_CODI_ORGANISME FuncionsEnLinia[N_FUNCIONS_EN_LINIA] = {
    {6524, 0, "unknown"}, {6331, 1, "download"}, {6332, 2, "information"},
    {6333, 3, "offlineAccess"}, {6334, 4, "order"}, {6335, 5, "search"}};

namespace {

constexpr int kExplicacio = 1001, kLabelIndividuOrganism = 1004, kIndividuOrganism = 1005, kLabelCarrecOrganism = 1006, kCarrecOrganism = 1007,
              kLabelOrganismeOrganism = 1008, kOrganismeOrganism = 1009, kGrupRecursosOrganism = 1010, kComptadorOrganism = 1011, kAnteriorOrganism = 1012,
              kSeguentOrganism = 1013, kAfegeixOrganism = 1014, kEsborraOrganism = 1015, kLabelURLOrganism = 1016, kURLOrganism = 1017, kLabelFuncioOrganism = 1019,
              kFuncioOrganism = 1021;
constexpr int kTextNou = 351;
// EM_LIMITTEXT counts characters without the terminating zero, so the limit is one less than the
// buffer and the longest text typed still fits with its zero.
constexpr int kMidaNom = MIDA_NOM_ORGANISME - 1;
const char kFontDialegs[] = "Microsoft Sans Serif";

const char kModul[] = "..\\..\\..\\include\\wqx\\organism";

// Both template names share this layout. The captions are empty because IniciaControls writes them
// in the current language. The order of the items is also the tab order, so moving a row changes
// how the keyboard walks through the dialog.
compat::DialogTemplate PlantillaDadesOrganisme(const char *nom)
{
    compat::DialogTemplate t;
    t.name = nom;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 239;
    t.cy = 222;
    t.font = kFontDialegs;
    t.point_size = 9;
    const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    t.items = {
        {"Static", "", kExplicacio, SS_LEFT, 8, 3, 223, 32},
        {"Static", "", -1, SS_ETCHEDHORZ, 5, 42, 227, 1},
        {"Static", "", kLabelIndividuOrganism, SS_LEFT, 8, 48, 200, 9},
        {"Edit", "", kIndividuOrganism, edit, 6, 57, 226, 13},
        {"Static", "", kLabelCarrecOrganism, SS_LEFT, 8, 73, 200, 9},
        {"Edit", "", kCarrecOrganism, edit, 6, 83, 226, 14},
        {"Static", "", kLabelOrganismeOrganism, SS_LEFT, 8, 100, 200, 9},
        {"Edit", "", kOrganismeOrganism, edit, 6, 110, 226, 13},
        {"Button", "", kGrupRecursosOrganism, BS_GROUPBOX, 8, 132, 224, 67},
        {"Static", "", kComptadorOrganism, SS_LEFT, 97, 133, 20, 9},
        {"Button", "<", kAnteriorOrganism, BS_PUSHBUTTON | WS_TABSTOP, 127, 131, 13, 12},
        {"Button", ">", kSeguentOrganism, BS_PUSHBUTTON | WS_TABSTOP, 140, 131, 12, 12},
        {"Button", "", kAfegeixOrganism, BS_PUSHBUTTON | WS_TABSTOP, 155, 131, 35, 12},
        {"Button", "", kEsborraOrganism, BS_PUSHBUTTON | WS_TABSTOP, 193, 131, 35, 12},
        {"Static", "", kLabelURLOrganism, SS_LEFT, 16, 144, 200, 7},
        {"Edit", "", kURLOrganism, edit, 14, 153, 211, 13},
        {"Static", "", kLabelFuncioOrganism, SS_LEFT, 16, 171, 200, 8},
        {"ComboBox", "", kFuncioOrganism, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 14, 180, 211, 94},
        {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 204, 50, 14},
        {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 60, 204, 50, 14},
    };
    return t;
}

// The box and the buttons are placed from the dialog's own size: the short form, 221 by 63 units,
// gets an edit box 207 wide and buttons at y 43. ES_WANTRETURN is not set, so Enter presses OK,
// but Ctrl+Enter or a paste can still bring in a line break; AcceptaNouText deals with that for
// heap texts.
compat::DialogTemplate PlantillaNouText(const char *nom, bool llarg)
{
    compat::DialogTemplate t;
    t.name = nom;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = llarg ? 219 : 221;
    t.cy = llarg ? 79 : 63;
    t.font = kFontDialegs;
    t.point_size = 9;
    const int alt = llarg ? 55 : 13;
    t.items = {
        {"Edit", "", kTextNou, DWORD(ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP | (llarg ? WS_VSCROLL : 0)), 7,
         7, t.cx - 14, alt},
        {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, t.cy - 20, 50, 14},
        {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 63, t.cy - 20, 50, 14},
    };
    return t;
}

const compat::DialogRegistration kPlantillaDadesOrganisme([] { return PlantillaDadesOrganisme(DLG_DADES_ORGANISME); });
const compat::DialogRegistration kPlantillaDadesOrganismeIcones([] { return PlantillaDadesOrganisme(DLG_DADES_ORGANISME_ICONES_NOVES); });
const compat::DialogRegistration kPlantillaNouText([] { return PlantillaNouText(DLG_NOU_TEXT, false); });
const compat::DialogRegistration kPlantillaNouTextLlarg([] { return PlantillaNouText(DLG_NOU_TEXT_LLARG, true); });

// The buffer has room for the whole text and its zero, which is enough because taking characters
// out cannot lengthen it.
std::string SenseAmpersand(unsigned id)
{
    std::string text = TextMissatgeActual(id);
    std::vector<char> out(text.size() + 1);
    TreuAmpersand(out.data(), text.c_str());
    return out.data();
}

std::string EtiquetaOrganism(unsigned id) { return TextMissatgeActual(id) + ":"; }

// The size counts the terminating zero. Callers pass sizeof of the field, which holds the right
// value as long as those members are arrays and not pointers.
void LlegeixCamp(HWND d, int id, char *desti, size_t mida)
{
    CopiaCadenaAcotada(desti, DonaTextControl(d, id).c_str(), mida);
}

// The working state of the open organisation dialog.
struct EstatOrganisme {
    DADES_ORGANISME copia{};     // what the dialog edits
    DADES_ORGANISME *desti = nullptr; // second mode: the caller's record
    std::string parametres;      // first mode: the parameter file
    // Index of the resource on show, 0 while the party has none. Code that adds or removes a
    // resource must leave it below nRecursos, because EsborraOrganism indexes with it directly.
    uint32_t recurs = 0;
    bool usuari = false;
};
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
EstatOrganisme &g_org = *new EstatOrganisme;

// Freeing alone would leave stale pointers in the global copy, so it is reset as well and the next
// opening starts from a blank party.
void DeixaCopia()
{
    AlliberaOrganisme(&g_org.copia);
    InicialitzaOrganisme(&g_org.copia);
}

// A control's place in the dialog's client area.
RECT LlocControl(HWND d, int id)
{
    RECT r{};
    // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points turns both
    // corners into client coordinates, which MoveWindow expects for a child window.
    GetWindowRect(GetDlgItem(d, id), &r);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The width a push button needs for its text in its own font, with a margin on each side.
// The width of a control's text in its font.
int AmpladaText(HWND d, int id)
{
    HWND boto = GetDlgItem(d, id);
    const std::string text = DonaTextControl(d, id);
    HDC dc = GetDC(boto);
    // With a width of 0 the caller's std::max falls back on the width the template gave the
    // button.
    if (!dc) return 0;
    // WM_GETFONT gives null for a control in the system font; the context then keeps the font it
    // came with. A font selected here is taken out again before the context is released.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(boto, WM_GETFONT, 0, 0));
    HGDIOBJ abans = font ? SelectObject(dc, font) : nullptr;
    SIZE mida{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &mida);
    if (abans) SelectObject(dc, abans);
    ReleaseDC(boto, dc);
    return int(mida.cx);
}

int AmpladaBoto(HWND d, int id)
{
    RECT marge{0, 0, 6, 0}; // 3 dialog units on each side, as the system draws a push button's frame
    // Turns the 6 dialog units into pixels for this dialog's font, so that they can be added to a
    // text width that is already in pixels.
    MapDialogRect(d, &marge);
    return AmpladaText(d, id) + marge.right;
}

// The row above the resources' fields (counter, "<", ">", "Add", "Delete") keeps its right edge; a button
// whose text in this language and font needs more room than the template gives grows, and the controls to
// its left move over by as much, keeping their gaps.
void AjustaFilaRecursos(HWND d)
{
    // Listed from right to left, the order in which the loop places them. The places are measured
    // before the first move, since the gaps come from the old positions of neighbours.
    const int fila[] = {kEsborraOrganism, kAfegeixOrganism, kSeguentOrganism, kAnteriorOrganism, kComptadorOrganism};
    RECT llocs[5];
    for (int i = 0; i < 5; i++) llocs[i] = LlocControl(d, fila[i]);
    int dreta = llocs[0].right;
    for (int i = 0; i < 5; i++) {
        const RECT &r = llocs[i];
        int ample = r.right - r.left;
        // With the template's numbers: "Delete" spans 193 to 228 and "Add" ends at 190, a gap of
        // 3. If "Delete" needs 45, it starts at 228 - 45 = 183, and "Add" must now end at 183 - 3
        // = 180. Only these two buttons can grow.
        if (fila[i] == kEsborraOrganism || fila[i] == kAfegeixOrganism) ample = std::max(ample, AmpladaBoto(d, fila[i]));
        int esquerra = dreta - ample;
        if (fila[i] == kComptadorOrganism) {
            // The counter sits on the group's top line after its caption: moved over by wider buttons, it
            // starts after the caption rather than over it (while its own text still fits).
            RECT marge{0, 0, 4, 0}; // the caption's inset from the frame
            MapDialogRect(d, &marge);
            const int fi_titol = LlocControl(d, kGrupRecursosOrganism).left + marge.right +
                                 AmpladaText(d, kGrupRecursosOrganism) + 2;
            // Say the row leaves the counter's left edge at 80 and its right edge at 100, the
            // caption ends at 95 and the counter's text is 12 wide: min(95, 88) is 88, so the
            // counter starts at 88, touching the caption but not cut off.
            esquerra = std::max(esquerra, std::min(fi_titol, dreta - AmpladaText(d, kComptadorOrganism)));
            ample = dreta - esquerra;
        }
        MoveWindow(GetDlgItem(d, fila[i]), esquerra, r.top, ample, r.bottom - r.top, FALSE);
        if (i + 1 < 5) dreta = dreta - ample - (r.left - llocs[i + 1].right);
    }
}

// The controls that the dialog and its refresh share.
void IniciaControls(HWND d)
{
    SetWindowTextA(d, TextMissatgeActual(51559).c_str());
    PosaTextControl(d, kExplicacio, TextMissatgeActual(1264));
    PosaTextControl(d, kLabelIndividuOrganism, EtiquetaOrganism(51560));
    PosaTextControl(d, kLabelCarrecOrganism, EtiquetaOrganism(1182));
    PosaTextControl(d, kLabelOrganismeOrganism, EtiquetaOrganism(51561));
    PosaTextControl(d, kGrupRecursosOrganism, TextMissatgeActual(51556));
    PosaTextControl(d, kAfegeixOrganism, SenseAmpersand(9165));
    PosaTextControl(d, kEsborraOrganism, SenseAmpersand(9166));
    PosaTextControl(d, kLabelURLOrganism, EtiquetaOrganism(51557));
    PosaTextControl(d, kLabelFuncioOrganism, EtiquetaOrganism(51558));
    PosaTextControl(d, IDOK, TextMissatgeActual(521));
    PosaTextControl(d, IDCANCEL, TextMissatgeActual(522));
    // Has to follow the captions above, because the widths are measured from the texts now in the
    // controls.
    AjustaFilaRecursos(d);
    for (int id : {kIndividuOrganism, kCarrecOrganism, kOrganismeOrganism, kURLOrganism}) SendDlgItemMessageA(d, id, EM_LIMITTEXT, kMidaNom, 0);
    // The combo box has no CBS_SORT, so its rows keep the table's order and the selected row can
    // be stored as the resource's function without a lookup.
    for (const FILA_CODI_ORGANISME &f : FuncionsEnLinia) {
        std::string t = TextMissatgeActual(f.missatge);
        SendDlgItemMessageA(d, kFuncioOrganism, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    ActivaControl(d, kAnteriorOrganism, false);
    ActivaControl(d, kSeguentOrganism, false);
    ActivaControl(d, kFuncioOrganism, false);
    SendDlgItemMessageA(d, kURLOrganism, EM_SETREADONLY, TRUE, 0);
    g_org.recurs = 0;
    ActualitzaDialegDadesOrganisme(d, &g_org.copia, g_org.recurs);
}

void AfegeixOrganism(HWND d)
{
    DADES_ORGANISME &o = g_org.copia;
    // The names are read even though a resource is being added: the refresh after this command
    // rewrites the name boxes from the copy, and text not yet read would be lost.
    LlegeixNomsDialegOrganisme(d, &o);
    SendDlgItemMessageA(d, kURLOrganism, EM_SETREADONLY, FALSE, 0);
    if (o.nRecursos && o.Recursos) {
        LlegeixRecursEnLiniaDialegOrganisme(d, &o, g_org.recurs);
        // The result is kept apart from o.Recursos until it is known to be good; on failure the
        // count, the index and the array still agree. The added entry is zero-filled, so it shows
        // an empty URL and function 0.
        void *nou = ReassignaMemoriaAmbZeros(o.Recursos, (o.nRecursos + 1) * sizeof(RECURS_EN_LINIA),
                                             o.nRecursos * sizeof(RECURS_EN_LINIA));
        if (!nou) {
            MostraErrorMancaMemoria();
            return;
        }
        o.Recursos = static_cast<RECURS_EN_LINIA *>(nou);
        o.nRecursos++;
        g_org.recurs = o.nRecursos - 1;
    } else {
        void *nou = calloc(1, sizeof(RECURS_EN_LINIA));
        if (!nou) {
            MostraErrorMancaMemoria();
            return;
        }
        o.Recursos = static_cast<RECURS_EN_LINIA *>(nou);
        o.nRecursos = 1;
        g_org.recurs = 0;
    }
}

void EsborraOrganism(HWND d)
{
    DADES_ORGANISME &o = g_org.copia;
    LlegeixNomsDialegOrganisme(d, &o);
    if (!o.nRecursos || !o.Recursos) return;
    uint32_t &i = g_org.recurs;
    // Frees what the entry owns before the memmove below writes over its pointers.
    AlliberaRecursEnLinia(&o.Recursos[i]);
    if (o.nRecursos == 1) {
        free(o.Recursos);
        o.Recursos = nullptr;
        o.nRecursos = 0;
        i = 0;
        return;
    }
    // Of three resources, deleting index 1 moves one entry down and leaves the index at 1, now the
    // former third. Deleting index 2 moves nothing and steps the index back to 1, the new last
    // one.
    if (i + 1 < o.nRecursos)
        memmove(&o.Recursos[i], &o.Recursos[i + 1], (o.nRecursos - i - 1) * sizeof(RECURS_EN_LINIA));
    else
        i--;
    o.nRecursos--;
    // After the move the slot past the end still holds the last entry's bytes, pointers included.
    // Clearing it leaves one owner for them. The array itself keeps its size.
    memset(&o.Recursos[o.nRecursos], 0, sizeof(RECURS_EN_LINIA));
}

// Both modes; the mode decides where OK stores the copy.
INT_PTR ProcOrganisme(HWND d, UINT missatge, WPARAM wparam, LPARAM lparam, bool usuari)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        g_org.usuari = usuari;
        g_org.desti = nullptr;
        g_org.parametres.clear();
        InicialitzaOrganisme(&g_org.copia);
        const DADES_ORGANISME *origen = nullptr;
        if (usuari) {
            g_org.parametres = lparam ? reinterpret_cast<const char *>(lparam) : "";
            // No organisation found gives null, and the dialog then opens on the blank copy
            // prepared above.
            origen = DonaOrganismeAmbRol(g_org.parametres.c_str(), ROL_ORGANISME_DESCONEGUT);
        } else {
            g_org.desti = reinterpret_cast<DADES_ORGANISME *>(lparam);
            origen = g_org.desti;
        }
        // A copy that fails may be partly filled, so it is released before the dialog closes as
        // cancelled; the source has not been touched.
        if (origen && CopiaOrganisme(origen, &g_org.copia) != 0) {
            DeixaCopia();
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        if (usuari) g_org.copia.role = ROL_ORGANISME_DESCONEGUT;
        IniciaControls(d);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        // The counter lies over the group box's top line. A transparent background and a hollow
        // brush keep it from painting a rectangle there. For this message a dialog procedure
        // returns the brush itself, not TRUE.
        if (reinterpret_cast<HWND>(lparam) == GetDlgItem(d, kComptadorOrganism)) {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetStockObject(HOLLOW_BRUSH));
        }
        return FALSE;
    case WM_COMMAND: {
        DADES_ORGANISME &o = g_org.copia;
        switch (LOWORD(wparam)) {
        case kAnteriorOrganism:
            // The boxes are stored under the old index before it changes; the refresh at the end
            // then fills them from the new one. At the first resource the index stays where it is.
            LlegeixNomsDialegOrganisme(d, &o);
            LlegeixRecursEnLiniaDialegOrganisme(d, &o, g_org.recurs);
            if (g_org.recurs > 0) g_org.recurs--;
            break;
        case kSeguentOrganism:
            LlegeixNomsDialegOrganisme(d, &o);
            LlegeixRecursEnLiniaDialegOrganisme(d, &o, g_org.recurs);
            if (g_org.recurs + 1 < o.nRecursos) g_org.recurs++;
            break;
        case kAfegeixOrganism:
            AfegeixOrganism(d);
            break;
        case kEsborraOrganism:
            EsborraOrganism(d);
            break;
        case IDOK:
            LlegeixNomsDialegOrganisme(d, &o);
            LlegeixRecursEnLiniaDialegOrganisme(d, &o, g_org.recurs);
            if (g_org.usuari) {
                EscriuOrganisme(&o, SECCIO_ORGANISME_USUARI, g_org.parametres.c_str(), ROL_ORGANISME_DESCONEGUT,
                                nullptr, 0);
                DeixaCopia();
            } else {
                // The caller's old parts are freed before the struct assignment overwrites their
                // pointers. The assignment copies pointers, not contents.
                AlliberaOrganisme(g_org.desti);
                *g_org.desti = o; // the copy's parts now belong to the caller
                // Reset without freeing, since the parts now have another owner; DeixaCopia here
                // would free them under the caller.
                InicialitzaOrganisme(&g_org.copia);
            }
            EndDialog(d, IDOK);
            return TRUE;
        case IDCANCEL:
            DeixaCopia();
            EndDialog(d, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
        // Reached by the four cases that end in break. OK and Cancel have already returned, as
        // their copy is gone.
        ActualitzaDialegDadesOrganisme(d, &o, g_org.recurs);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// The text entry dialog's state.
PARAMETRES_NOU_TEXT *g_nou_text = nullptr;

std::string TitolNouText(const PARAMETRES_NOU_TEXT *p)
{
    return TextMissatgeActual(p->missatge_nom) + " (" + SenseAmpersand(p->mode == MODE_NOU_TEXT_AFEGEIX ? 9165 : 1124) + ")";
}

// The number shown is the fixed one the caller passes, not the current source line. g_nou_text
// must be set, because the box takes its caption from there.
void ErrorIntern(HWND d, int linia)
{
    std::string text = FormataMissatge(486, long(linia), kModul);
    MostraMissatgeErrorAmbTitol(text.c_str(), g_nou_text->titol);
    EndDialog(d, IDCANCEL);
}

// OK of the text entry dialog.
void AcceptaNouText(HWND d)
{
    PARAMETRES_NOU_TEXT *p = g_nou_text;
    std::string text;
    if (p->mida) {
        // The local buffer holds 511 characters and a zero, so a larger field could not be read
        // whole and is refused.
        if (p->mida > 512) return ErrorIntern(d, 1446);
        char buf[512] = "";
        GetDlgItemTextA(d, kTextNou, buf, sizeof buf);
        text = buf;
    } else {
        text = DonaTextControl(d, kTextNou);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        // A heap text is kept on one line: each carriage return and line feed becomes a blank, so
        // "a", CR, LF, "b" turns into "a", two blanks, "b", and the user is told. Trailing blanks
        // and tabs were removed before this, so a final line break leaves blanks behind.
        if (text.find_first_of("\r\n") != std::string::npos) {
            for (char &c : text)
                if (c == '\r' || c == '\n') c = ' ';
            std::string avis = TextMissatgeActual(p->missatge_nom) + ": " + TextMissatgeActual(9385);
            MostraMissatgeInformacioAmbTitol(avis.c_str(), p->titol);
        }
    }
    if (EsCadenaBuida(text.c_str())) {
        std::string titol = TitolNouText(p);
        // No drops the entry: the dialog still ends with IDOK and the caller learns of it from the
        // mode. With another answer the code goes on and stores the empty text.
        if (MostraCaixaMissatge(d, TextMissatgeActual(51576).c_str(), titol.c_str(),
                                MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2, IDNO) == IDNO) {
            p->mode = MODE_NOU_TEXT_DESCARTA;
            EndDialog(d, IDOK);
            return;
        }
    }
    if (p->mida) {
        // With a field of 20 bytes the limit is 19; a text of 25 is reported as 6 too long. The
        // dialog stays open with the text in it, so the user can shorten it.
        if (text.size() > p->mida - 1) {
            std::string avis = FormataMissatge(6908, TextMissatgeActual(p->missatge_nom).c_str(), int(p->mida - 1),
                                               int(text.size() - (p->mida - 1)));
            MostraCaixaMissatge(d, avis.c_str(), SenseAmpersand(p->mode == MODE_NOU_TEXT_AFEGEIX ? 9165 : 1124).c_str(),
                                MB_OK | MB_ICONWARNING, IDOK);
            return;
        }
        memcpy(p->buffer, text.c_str(), text.size() + 1);
    } else {
        // realloc accepts a null *p->text, the state of an entry that has no text yet. Its result
        // is tested before it is stored, so on failure the caller keeps the old string.
        char *nou = static_cast<char *>(realloc(*p->text, text.size() + 2));
        if (!nou) {
            MostraMissatgeErrorAmbTitol(TextMissatgeActual(264).c_str(), p->titol);
            EndDialog(d, IDCANCEL);
            return;
        }
        memcpy(nou, text.c_str(), text.size() + 1);
        *p->text = nou;
    }
    EndDialog(d, IDOK);
}

} // namespace

void ActualitzaDialegDadesOrganisme(HWND d, const DADES_ORGANISME *o, uint32_t i)
{
    PosaTextControl(d, kIndividuOrganism, o->IndividualName);
    PosaTextControl(d, kCarrecOrganism, o->PositionName);
    PosaTextControl(d, kOrganismeOrganism, o->OrganisationName);
    ActivaControl(d, kAfegeixOrganism, true);
    // The count, the array and the index are tested together, so a party without resources or an
    // index past the end gets the empty display below instead of a read outside the array.
    if (o->nRecursos && o->Recursos && i < o->nRecursos) {
        for (int id : {kURLOrganism, kFuncioOrganism, kEsborraOrganism}) ActivaControl(d, id, true);
        char comptador[32];
        snprintf(comptador, sizeof comptador, "%u/%u", i + 1, o->nRecursos);
        PosaTextControl(d, kComptadorOrganism, comptador);
        PosaTextControl(d, kURLOrganism, o->Recursos[i].linkage);
        const uint8_t f = o->Recursos[i].function;
        // A stored function outside the table gives -1, which clears the selection; the user is
        // then warned when the resource is read back.
        SendDlgItemMessageA(d, kFuncioOrganism, CB_SETCURSEL, f < N_FUNCIONS_EN_LINIA ? WPARAM(f) : WPARAM(-1), 0);
        ActivaControl(d, kAnteriorOrganism, i != 0);
        ActivaControl(d, kSeguentOrganism, i + 1 != o->nRecursos);
    } else {
        PosaTextControl(d, kComptadorOrganism, "0/0");
        PosaTextControl(d, kURLOrganism, "");
        SendDlgItemMessageA(d, kFuncioOrganism, CB_SETCURSEL, WPARAM(-1), 0);
        for (int id : {kAnteriorOrganism, kSeguentOrganism, kURLOrganism, kFuncioOrganism, kEsborraOrganism}) ActivaControl(d, id, false);
    }
}

int LlegeixNomsDialegOrganisme(HWND d, DADES_ORGANISME *o)
{
    LlegeixCamp(d, kIndividuOrganism, o->IndividualName, sizeof o->IndividualName);
    LlegeixCamp(d, kCarrecOrganism, o->PositionName, sizeof o->PositionName);
    LlegeixCamp(d, kOrganismeOrganism, o->OrganisationName, sizeof o->OrganisationName);
    return 0;
}

int LlegeixRecursEnLiniaDialegOrganisme(HWND d, DADES_ORGANISME *o, uint32_t i)
{
    if (!o->Recursos || i >= o->nRecursos) return 0;
    RECURS_EN_LINIA &r = o->Recursos[i];
    LlegeixCamp(d, kURLOrganism, r.linkage, sizeof r.linkage);
    LRESULT f = SendDlgItemMessageA(d, kFuncioOrganism, CB_GETCURSEL, 0, 0);
    // By now the URL is already stored. When no function is selected, r.function keeps its earlier
    // value.
    if (f == CB_ERR || f < 0 || f >= N_FUNCIONS_EN_LINIA) {
        std::string text = TextMissatgeActual(552) + " (" + TextMissatgeActual(51558) + ")";
        MostraCaixaMissatge(d, text.c_str(), DonaBannerPrograma(), MB_OK | MB_ICONWARNING, 1);
        return 1;
    }
    r.function = uint8_t(f);
    return 0;
}

INT_PTR CALLBACK ProcDialegDadesOrganismeUsuari(HWND d, UINT m, WPARAM w, LPARAM l)
{
    return ProcOrganisme(d, m, w, l, true);
}

INT_PTR CALLBACK ProcDialegDadesOrganisme(HWND d, UINT m, WPARAM w, LPARAM l)
{
    return ProcOrganisme(d, m, w, l, false);
}

INT_PTR CALLBACK ProcDialegNouText(HWND d, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        // The pointer is kept for as long as the dialog runs, so the caller's struct must outlive
        // the DialogBoxParamA call.
        g_nou_text = reinterpret_cast<PARAMETRES_NOU_TEXT *>(lparam);
        PARAMETRES_NOU_TEXT *p = g_nou_text;
        if (!p) {
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        SetWindowTextA(d, TitolNouText(p).c_str());
        PosaTextControl(d, IDOK, TextMissatgeActual(521));
        PosaTextControl(d, IDCANCEL, TextMissatgeActual(522));
        // Exactly one target is used, chosen by mida: the fixed buffer when it is not 0, the heap
        // pointer when it is. *p->text may itself be null and is then shown as an empty text.
        if ((p->mida == 0 && !p->text) || (p->mida != 0 && !p->buffer)) {
            ErrorIntern(d, 1341);
            return TRUE;
        }
        if (p->mida) {
            // This limits typing and pasting but not text set by the program, so AcceptaNouText
            // still compares the length on OK.
            SendDlgItemMessageA(d, kTextNou, EM_LIMITTEXT, p->mida - 1, 0);
            PosaTextControl(d, kTextNou, p->buffer);
        } else {
            PosaTextControl(d, kTextNou, *p->text ? *p->text : "");
        }
        // Returning FALSE tells the dialog manager that the focus has been set here; TRUE would
        // move it to the default control.
        SetFocus(GetDlgItem(d, kTextNou));
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            AcceptaNouText(d);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
