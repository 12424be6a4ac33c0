// The four-language text dialog: each language slot of the record in a field of its own, marked with the
// language's icon and name, optionally edited in the HTML editor, with an optional hyperlink.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "edplahtm.h"
#include "general/cadenes.h"
#include "general/executa.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "metadata/metadades.h"

namespace {

// Runs a modal dialog that edits up to four language texts and an optional hyperlink belonging to
// a caller's record. IniciaMultidioma maps each record slot to a language and fills the controls;
// the command handler then passes clicks to the HTML editor, the proposals list or the link
// opener. In plain mode the fields are copied into the record on OK, through LlegeixSlot, whereas
// the HTML editor changes the record's heap text directly. The state sits in one module variable,
// so one such dialog can be open at a time and the record must outlive it.
constexpr int kIconaSlot = 101, kBotoSlot = 102, kNomSlot = 103, kTextSlot = 105, kPas = 7;
constexpr int kEtiquetaHipervincle = 129, kHipervincle = 130, kPropostes = 131, kObreHipervincle = 132;
const char *const kIcones[4] = {"ICONA_CATALA", "ICONA_CASTELLA", "ICONA_ANGLES", "ICONA_ALTRE"};

compat::DialogTemplate PlantillaMultidioma()
{
    compat::DialogTemplate t;
    t.name = DLG_MULTIDIOMA_TEXT_PLA;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 330;
    t.cy = 200;
    t.font = "Microsoft Sans Serif";
    t.point_size = 9;
    // Each slot takes seven consecutive identifiers, so the text fields are 105, 112, 119 and 126,
    // and the hyperlink controls can start at 129. Rows are 36 units apart: the last begins at y =
    // 115 and its field ends at 148, just above the hyperlink at 151.
    for (int i = 0; i < 4; i++) {
        const int y = 7 + 36 * i;
        t.items.push_back({"Static", "", kIconaSlot + kPas * i, SS_ICON, 7, y, 16, 16, 0, true});
        t.items.push_back({"Button", "", kBotoSlot + kPas * i, BS_ICON | BS_PUSHBUTTON | WS_TABSTOP, 7, y, 16, 16, 0, true});
        t.items.push_back({"Static", "", kNomSlot + kPas * i, SS_LEFT, 27, y + 3, 120, 9});
        t.items.push_back({"Edit", "", kTextSlot + kPas * i,
                           ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 27,
                           y + 13, 296, 20});
    }
    t.items.push_back({"Static", "", kEtiquetaHipervincle, SS_LEFT, 7, 153, 60, 9, 0, true});
    t.items.push_back({"Edit", "", kHipervincle, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 70, 151, 230, 13, 0, true});
    // The list shares its place with the plain hyperlink field, and IniciaMultidioma shows one or
    // the other. It has no sorting style, so entries keep the order in which they are added.
    t.items.push_back({"ComboBox", "", kPropostes, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 70, 151, 230, 100, 0, true});
    t.items.push_back({"Button", "...", kObreHipervincle, BS_PUSHBUTTON | WS_TABSTOP, 303, 151, 20, 13, 0, true});
    t.items.push_back({"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 179, 50, 14});
    t.items.push_back({"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 61, 179, 50, 14});
    return t;
}
const compat::DialogRegistration kPlantillaMultidioma([] { return PlantillaMultidioma(); });

// A read-only field, unlike a disabled one, still lets the user scroll, select and copy its text.
// EM_SETREADONLY belongs to edit controls, so the proposals list is disabled instead.
void Lectura(HWND d, int id) { SendDlgItemMessageA(d, id, EM_SETREADONLY, TRUE, 0); }

// Owned by this module: filled by CarregaIconesIdiomes, destroyed by AlliberaIconesIdiomes. The
// order is that of the types: Catalan, Spanish, English, other.
HICON g_icones[4] = {nullptr, nullptr, nullptr, nullptr};

struct EstatMultidioma {
    PARAMETRES_TEXT_MULTIDIOMA *param = nullptr;
    // Slots in use, counted from 0 without gaps; tipus holds a valid type for each slot below this
    // number.
    int n_slots = 0;
    bool hipervincle = false;
    // The control that holds the hyperlink, either the list or the plain field, so that later
    // reads need not choose again.
    int control_hipervincle = 0;
    int llengua[4] = {IDIOMA_CATALA, IDIOMA_CASTELLA, IDIOMA_ANGLES, IDIOMA_DESCONEGUT}; // of each slot
    int tipus[4] = {-1, -1, -1, -1}; // 0 Catalan, 1 Spanish, 2 English, 3 other; -1 none
};
EstatMultidioma g_multi;

const char *Titol() { return g_multi.param->titol_caixes ? g_multi.param->titol_caixes : DonaBannerPrograma(); }

// The text of a slot as the record holds it.
const char *TextSlot(int i) { return g_multi.param->textos[i]; }

// Goes through a local string so that a null record text, which means an empty slot, clears the
// field.
void PosaTextSlot(HWND d, int i, const char *text)
{
    std::string t = text && !EsCadenaBuida(text) ? text : "";
    SetDlgItemTextA(d, kTextSlot + kPas * i, t.c_str());
}

// Fills the dialog from the record. The state is reset first because it still holds the values of
// the previous dialog, and the slot types must be known before the last loops decide which fields
// are read-only.
void IniciaMultidioma(HWND d, PARAMETRES_TEXT_MULTIDIOMA *p)
{
    g_multi = EstatMultidioma{};
    g_multi.param = p;
    const uint8_t o = p->opcions;
    const bool lectura = p->nomes_lectura & 0x01;
    SetWindowTextA(d, p->titol);
    SetDlgItemTextA(d, IDOK, TextMissatgeActual(521).c_str());
    SetDlgItemTextA(d, IDCANCEL, TextMissatgeActual(522).c_str());

    g_multi.hipervincle = o & MULTIDIOMA_HIPERVINCLE;
    g_multi.control_hipervincle = p->n_propostes ? kPropostes : kHipervincle;
    for (int id : {kEtiquetaHipervincle, kObreHipervincle}) MostraControl(d, id, g_multi.hipervincle);
    MostraControl(d, kHipervincle, g_multi.hipervincle && !p->n_propostes);
    MostraControl(d, kPropostes, g_multi.hipervincle && p->n_propostes);

    const bool botons = o & MULTIDIOMA_EDITOR_HTML;
    for (int i = 0; i < 4; i++) {
        MostraControl(d, kIconaSlot + kPas * i, !botons);
        MostraControl(d, kBotoSlot + kPas * i, botons);
        if (botons && lectura) ActivaControl(d, kBotoSlot + kPas * i, false);
    }

    // The icons have to be loaded before the loop below hands them to the controls.
    CarregaIconesIdiomes();
    const IDIOMES_METADADES *id = p->idiomes;
    // The metadata give the slot of each language, and this loop inverts that. With Catalan in 0,
    // English in 1 and Spanish in 2, the types become 0, 2, 1 and n_slots is 3. The first slot
    // without a language ends the search.
    for (int s = 0; s < 4 && id; s++) {
        const int32_t slots[4] = {id->slot_catala, id->slot_castella, id->slot_angles, id->slot_altre};
        int tipus = -1;
        for (int k = 0; k < 4 && tipus < 0; k++)
            if (slots[k] == s) tipus = k;
        if (tipus < 0) break;
        g_multi.tipus[s] = tipus;
        g_multi.n_slots = s + 1;
        SendDlgItemMessageA(d, kIconaSlot + kPas * s, STM_SETICON, WPARAM(g_icones[tipus]), 0);
        SendDlgItemMessageA(d, kBotoSlot + kPas * s, BM_SETIMAGE, IMAGE_ICON, LPARAM(g_icones[tipus]));
        // Leaves room for the terminating zero: a buffer of 100 bytes accepts 99 characters. The
        // limit restrains typing but not texts set by the program, so LlegeixSlot checks the
        // length again.
        if (p->buffers_fixos && p->mida_buffer > 0)
            SendDlgItemMessageA(d, kTextSlot + kPas * s, EM_LIMITTEXT, WPARAM(p->mida_buffer - 1), 0);
        std::string nom;
        // The three fixed languages take their names from messages 8112 to 8114. The other
        // language is named by the metadata of its slot, or by its code when the name is empty.
        if (tipus < 3) {
            nom = TextMissatgeActual(8112 + unsigned(tipus));
        } else {
            nom = id->idioma[s].nom;
            if (EsCadenaBuida(nom.c_str())) nom = id->idioma[s].codi;
        }
        SetDlgItemTextA(d, kNomSlot + kPas * s, nom.c_str());
    }

    SetDlgItemTextA(d, kEtiquetaHipervincle,
                    (p->etiqueta_hipervincle ? std::string(p->etiqueta_hipervincle) : TextMissatgeActual(2182)).c_str());
    if (g_multi.hipervincle) {
        const char *actual = p->hipervincle ? p->hipervincle : "";
        if (p->n_propostes) {
            std::string sense = TextMissatgeActual(6487);
            SendDlgItemMessageA(d, kPropostes, CB_ADDSTRING, 0, LPARAM(sense.c_str()));
            // Item data -1 marks the entry without hyperlink; the other entries carry their index
            // in the proposals. CanviaProposta and LlegeixHipervincleDialeg rely on this.
            SendDlgItemMessageA(d, kPropostes, CB_SETITEMDATA, 0, LPARAM(-1));
            int triat = -1;
            for (int i = 0; i < p->n_propostes; i++) {
                LRESULT k = SendDlgItemMessageA(d, kPropostes, CB_ADDSTRING, 0, LPARAM(p->propostes[i].hipervincle));
                SendDlgItemMessageA(d, kPropostes, CB_SETITEMDATA, WPARAM(k), LPARAM(i));
                if (triat < 0 && _stricmp(p->propostes[i].hipervincle, actual) == 0) triat = int(k);
            }
            // A stored hyperlink that matches no proposal, ignoring case, is written in the edit
            // part of the list, which leaves no entry selected. With no stored hyperlink the first
            // entry, the one without hyperlink, is selected.
            if (triat >= 0) SendDlgItemMessageA(d, kPropostes, CB_SETCURSEL, WPARAM(triat), 0);
            else if (!EsCadenaBuida(actual)) SetDlgItemTextA(d, kPropostes, actual);
            else SendDlgItemMessageA(d, kPropostes, CB_SETCURSEL, 0, 0);
        } else {
            SetDlgItemTextA(d, kHipervincle, actual);
        }
        if (lectura) {
            if (p->n_propostes) ActivaControl(d, kPropostes, false);
            else Lectura(d, kHipervincle);
        }
    }

    for (int i = 0; i < 4; i++) {
        const int text = kTextSlot + kPas * i;
        // Slots without a language are shown disabled and empty, and a plain-mode OK also clears
        // their texts in the record.
        if (i >= g_multi.n_slots) {
            SetDlgItemTextA(d, kNomSlot + kPas * i, TextMissatgeActual(1128).c_str());
            SetDlgItemTextA(d, text, "");
            for (int c : {kNomSlot, kIconaSlot, kBotoSlot, kTextSlot}) ActivaControl(d, c + kPas * i, false);
            continue;
        }
        PosaTextSlot(d, i, TextSlot(i));
        if (lectura || ((o & MULTIDIOMA_NOMES_ALTRE) && g_multi.tipus[i] != 3)) Lectura(d, text);
    }
    if (o & MULTIDIOMA_SLOT0_LECTURA) Lectura(d, kTextSlot);
    // Disabling stops the user from typing, but AcceptaMultidioma still reads these fields, so
    // their texts go back to the record as shown.
    if (o & MULTIDIOMA_DISPONIBILITAT)
        for (int i = 0; i < 4; i++)
            if (!p->disponible[i])
                for (int c : {kNomSlot, kIconaSlot, kBotoSlot, kTextSlot}) ActivaControl(d, c + kPas * i, false);
}

// The slot's field into the record: 0 read, 1 the dialog stays open, 2 the dialog ends with Cancel.
int LlegeixSlot(HWND d, int i)
{
    PARAMETRES_TEXT_MULTIDIOMA *p = g_multi.param;
    const uint8_t o = p->opcions;
    std::string t = DonaTextControl(d, kTextSlot + kPas * i);
    if (p->buffers_fixos) t = t.substr(0, 511);
    if (o & MULTIDIOMA_SENSE_SALTS) {
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
        if (t.find_first_of("\r\n") != std::string::npos) {
            MostraMissatgeInformacio(TextMissatgeActual(9385).c_str());
            // CR and LF are replaced one by one, so a line end of two characters leaves two
            // spaces.
            for (char &c : t)
                if (c == '\r' || c == '\n') c = ' ';
        }
    }
    if (p->buffers_fixos) {
        const int maxim = p->mida_buffer - 1;
        // With a buffer of 100 bytes, a text of 120 characters is refused with the figures 99 and
        // 21, the maximum and the excess, and the record keeps its old text.
        if (int(t.size()) > maxim) {
            std::string avis = FormataMissatge(6908, p->titol, maxim, int(t.size()) - maxim);
            MostraCaixaMissatge(d, avis.c_str(), Titol(), MB_OK | MB_ICONEXCLAMATION, IDOK);
            return 1;
        }
        CopiaCadenaAcotada(p->textos[i], t.c_str(), size_t(p->mida_buffer));
        return 0;
    }
    // Trailing blanks and line ends are removed before one line end is added, so repeated edits do
    // not pile them up: "abc\r\n\r\n" is stored as "abc\r\n". A text left empty needs the user's
    // consent before the slot becomes null.
    if ((o & MULTIDIOMA_FINAL_LINIA)) {
        while (!t.empty() && strchr(" \t\r\n", t.back())) t.pop_back();
        if (t.empty()) {
            std::string pregunta = FormataMissatge(822, TextMissatgeActual(2124).c_str());
            if (MostraCaixaMissatge(d, pregunta.c_str(), Titol(), MB_YESNO | MB_ICONEXCLAMATION, IDNO) != IDYES)
                return 1;
            free(p->textos[i]);
            p->textos[i] = nullptr;
            return 0;
        }
        t += "\r\n";
    }
    if (t.empty()) {
        free(p->textos[i]);
        p->textos[i] = nullptr;
        return 0;
    }
    // The result goes to a separate variable because a failed realloc leaves the old block valid,
    // and the record must keep pointing to it. For a null slot realloc acts as malloc.
    char *nou = static_cast<char *>(realloc(p->textos[i], t.size() + 1));
    if (!nou) {
        MostraCaixaMissatge(d, TextMissatgeActual(264).c_str(), Titol(), MB_OK | MB_ICONEXCLAMATION, IDOK);
        return 2;
    }
    memcpy(nou, t.c_str(), t.size() + 1);
    p->textos[i] = nou;
    return 0;
}

// Copies the fields to the record and closes. In HTML mode, or when nothing can be changed, it
// just closes. The hyperlink is read first, and an error there or a refused slot leaves the dialog
// open; slots read before the refused one have already been stored.
void AcceptaMultidioma(HWND d)
{
    PARAMETRES_TEXT_MULTIDIOMA *p = g_multi.param;
    const uint8_t o = p->opcions;
    if (!(o & MULTIDIOMA_EDITOR_HTML) && !(p->nomes_lectura & 0x01)) {
        if (g_multi.hipervincle &&
            LlegeixHipervincleDialeg(d, &p->hipervincle, p->n_propostes, g_multi.control_hipervincle, p->propostes))
            return;
        for (int i = 0; i < g_multi.n_slots; i++) {
            // Slots of the three fixed languages were read-only under this option, so the record's
            // texts are left untouched.
            if ((o & MULTIDIOMA_NOMES_ALTRE) && g_multi.tipus[i] != 3) continue;
            const int r = LlegeixSlot(d, i);
            if (r == 1) return;
            if (r == 2) {
                EndDialog(d, IDCANCEL);
                return;
            }
        }
        for (int i = g_multi.n_slots; i < 4; i++) {
            if (p->buffers_fixos) {
                if (p->textos[i]) p->textos[i][0] = '\0';
            } else {
                free(p->textos[i]);
                p->textos[i] = nullptr;
            }
        }
    }
    EndDialog(d, IDOK);
}

// The editor replaces heap text through the pointer it receives, so fixed buffers are excluded.
// 0x1F joins the five options from TEXT_PERMET_HTML to TEXT_HTML_ETIQUETA. The field is refilled
// from the record afterwards because the text may have moved.
void EditaSlotHTML(HWND d, int i)
{
    PARAMETRES_TEXT_MULTIDIOMA *p = g_multi.param;
    if (i >= g_multi.n_slots || p->buffers_fixos) return;
    PARAMETRES_TEXT_PLA_O_HTM e{&p->textos[i], 0x1F, p->titol, nullptr};
    DialogBoxParamA(nullptr, DLG_TEXT_PLA_O_HTM, d, ProcDialegTextPlaOHTM, reinterpret_cast<LPARAM>(&e));
    PosaTextSlot(d, i, p->textos[i]);
}

// After confirmation, replaces the fields with the descriptions of the chosen proposal, or empties
// them for the entry without hyperlink. Only the controls change here. Answering no keeps the
// texts but does not restore the earlier selection.
void CanviaProposta(HWND d)
{
    PARAMETRES_TEXT_MULTIDIOMA *p = g_multi.param;
    const LRESULT k = SendDlgItemMessageA(d, kPropostes, CB_GETCURSEL, 0, 0);
    if (k == CB_ERR) return;
    const LRESULT proposta = SendDlgItemMessageA(d, kPropostes, CB_GETITEMDATA, WPARAM(k), 0);
    if (proposta >= 0 && proposta < p->n_propostes) {
        if (MostraCaixaMissatge(d, TextMissatgeActual(6486).c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONQUESTION, IDYES) !=
            IDYES)
            return;
        const int llengues[3] = {IDIOMA_CATALA, IDIOMA_CASTELLA, IDIOMA_ANGLES};
        for (int s = 0; s < g_multi.n_slots; s++) {
            const int tipus = g_multi.tipus[s];
            // Proposals carry descriptions in the three fixed languages, so the slot of the other
            // language is emptied.
            const char *text = tipus < 3 ? stb(0, p->propostes[proposta].missatge, llengues[tipus]) : "";
            SetDlgItemTextA(d, kTextSlot + kPas * s, text ? text : "");
        }
    } else {
        if (MostraCaixaMissatge(d, TextMissatgeActual(6485).c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONQUESTION, IDYES) !=
            IDYES)
            return;
        for (int s = 0; s < 4; s++) SetDlgItemTextA(d, kTextSlot + kPas * s, "");
    }
}

void ObreHipervincle(HWND d)
{
    // Reads the link into a temporary text so that opening it leaves the record as it was. It must
    // start as null because LlegeixHipervincleDialeg frees what it points to.
    char *temporal = nullptr;
    const PARAMETRES_TEXT_MULTIDIOMA *p = g_multi.param;
    if (LlegeixHipervincleDialeg(d, &temporal, p->n_propostes, g_multi.control_hipervincle, p->propostes)) return;
    if (temporal && !EsCadenaBuida(temporal)) ObreFitxerHTM(temporal);
    free(temporal);
}

} // namespace

void CarregaIconesIdiomes(void)
{
    // Loads just the icons that are missing, so repeated calls do not leak handles. Without
    // LR_SHARED the module owns them and has to destroy them.
    for (int i = 0; i < 4; i++)
        if (!g_icones[i])
            g_icones[i] = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), kIcones[i], IMAGE_ICON, 16, 16, 0));
}

void AlliberaIconesIdiomes(void)
{
    for (HICON &i : g_icones) {
        if (i) DestroyIcon(i);
        // Setting the handle to null makes the next dialog load the icon again rather than use a
        // destroyed one.
        i = nullptr;
    }
}

int LlegeixHipervincleDialeg(HWND dialeg, char **hipervincle, int amb_propostes, int id,
                             const HIPERVINCLE_PREDEFINIT *propostes)
{
    // The old text goes first, so on return the pointer is either null or a new heap text owned by
    // the caller. It must hold null or heap memory on entry.
    free(*hipervincle);
    *hipervincle = nullptr;
    std::string text;
    // CB_ERR means there is no list or no entry is selected, as when the user typed a link by
    // hand; the control's own text is used then.
    LRESULT k = amb_propostes ? SendDlgItemMessageA(dialeg, id, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (k != CB_ERR) {
        const LRESULT proposta = SendDlgItemMessageA(dialeg, id, CB_GETITEMDATA, WPARAM(k), 0);
        if (proposta < 0 || !propostes) return 0; // "Without hyperlink"
        text = propostes[proposta].hipervincle;
    } else {
        text = DonaTextControl(dialeg, id);
        if (text.empty()) return 0;
    }
    *hipervincle = DuplicaText(text);
    if (!*hipervincle) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

INT_PTR CALLBACK ProcDialegMultidiomaTextPla(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        // The record pointer is kept in the module state until the dialog closes, not copied.
        IniciaMultidioma(dialeg, reinterpret_cast<PARAMETRES_TEXT_MULTIDIOMA *>(lparam));
        return TRUE;
    case WM_DESTROY:
        AlliberaIconesIdiomes();
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        // Accepts the four slot buttons, 102, 109, 116 and 123, and turns the identifier into a
        // slot: (116 - 102) / 7 is 2.
        if (id >= kBotoSlot && id <= kBotoSlot + 3 * kPas && (id - kBotoSlot) % kPas == 0) {
            EditaSlotHTML(dialeg, (id - kBotoSlot) / kPas);
            return TRUE;
        }
        switch (id) {
        case kPropostes:
            // CB_SETCURSEL sends no CBN_SELCHANGE, so choosing the initial entry in
            // IniciaMultidioma does not raise the question about replacing texts.
            if (HIWORD(wparam) == CBN_SELCHANGE && g_multi.hipervincle && g_multi.param->n_propostes) CanviaProposta(dialeg);
            return TRUE;
        case kObreHipervincle: ObreHipervincle(dialeg); return TRUE;
        case IDOK: AcceptaMultidioma(dialeg); return TRUE;
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}
