// The wizard's dialogs: language, type and place of installation with the options of a custom one, and
// the folders (one procedure for five templates, whose rows depend on place, type and copy option).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <commdlg.h>
#include <shlobj.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "instalad.h"
#include "qxz/qxz.h"
#include "wkvt/expl_dir.h"

namespace {

using compat::DialogItem;

const DWORD kBotoDialegs = BS_PUSHBUTTON | WS_TABSTOP;
// Auto radio buttons clear the others of their group by themselves. A group runs from a control
// with WS_GROUP up to the next one that has it, so the first radio of each set below adds that
// style.
const DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
const DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
const DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// These captions are fixed because no language has been chosen yet when the dialog opens; the
// other templates leave most texts empty and their procedures fill them in. The radio identifiers
// 101 to 103 must stay consecutive, since CheckRadioButton receives them as a range.
const compat::DialogRegistration kIdioma([] { return compat::DialogTemplate{"DialegIdiomaInstalacio",
                                          "Talvera",
                                          0,
                                          0,
                                          0,
                                          160,
                                          90,
                                          {{"Button", "Idioma/Language", 104, BS_GROUPBOX, 7, 7, 146, 56},
                                           {"Button", "&Catal\xE0", 101, kRadio | WS_GROUP, 15, 20, 120, 10},
                                           {"Button", "C&astellano", 102, kRadio, 15, 33, 120, 10},
                                           {"Button", "&English", 103, kRadio, 15, 46, 120, 10},
                                           {"Button", "&Ok", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 55, 70, 50, 14}}}; });

// There is no OK button: each choice is a push button, and ProcDialegTipusInstalacio posts IDOK to
// itself once one has been taken. The radios 716 to 718 hold the place and are read at that
// moment.
const compat::DialogRegistration kTipus([] { return compat::DialogTemplate{"DialegTipusInstalacio",
                                         "Talvera",
                                         0,
                                         0,
                                         0,
                                         300,
                                         222,
                                         {{"Static", "", 704, SS_LEFT, 7, 7, 286, 9},
                                          {"Button", "", 719, BS_GROUPBOX, 7, 20, 286, 72},
                                          {"Static", "", 720, SS_LEFT, 14, 31, 272, 18},
                                          {"Button", "", 700, kBotoDialegs | WS_GROUP, 14, 52, 64, 14},
                                          {"Button", "", 701, kBotoDialegs, 82, 52, 64, 14},
                                          {"Button", "", 702, kBotoDialegs, 150, 52, 64, 14},
                                          {"Button", "", 703, kBotoDialegs, 218, 52, 68, 14},
                                          {"Static", "", 725, SS_LEFT, 14, 72, 272, 16},
                                          {"Button", "", 716, kRadio | WS_GROUP, 14, 98, 200, 10},
                                          {"Button", "", 717, kRadio, 14, 110, 200, 10},
                                          {"Button", "", 718, kRadio, 14, 122, 200, 10},
                                          {"Button", "", 721, BS_GROUPBOX, 7, 138, 286, 54},
                                          {"Static", "", 726, SS_LEFT, 14, 149, 272, 18},
                                          {"Button", "", 722, kBotoDialegs | WS_GROUP, 14, 170, 64, 14},
                                          {"Button", "", 723, kBotoDialegs, 82, 170, 64, 14},
                                          {"Button", "", IDCANCEL, kBotoDialegs, 243, 201, 50, 14}}}; });

const compat::DialogRegistration kOpcions([] { return compat::DialogTemplate{"DialegOpcionsInstalacio",
                                           "Talvera",
                                           0,
                                           0,
                                           0,
                                           220,
                                           90,
                                           {{"Button", "", 710, kCheck, 7, 7, 206, 10},
                                            {"Button", "", 711, kCheck, 7, 20, 206, 10},
                                            {"Button", "", 712, kCheck, 7, 33, 206, 10},
                                            {"Button", "", 713, kCheck, 7, 46, 206, 10},
                                            {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 105, 69, 50, 14},
                                            {"Button", "", IDCANCEL, kBotoDialegs, 163, 69, 50, 14}}}; });

// One folder row: prompt, edit and "..." button, at a height.
void Fila(std::vector<DialogItem> &items, int prompt, int y)
{
    // The three identifiers are consecutive and the procedures count on it: prompt 603 means edit
    // 604 and browse button 605. The row ends 22 units below y (10 down to the edit, 12 for its
    // height), so callers that advance by 26 leave a gap of 4.
    items.push_back({"Static", "", prompt, SS_LEFT, 7, y, 300, 9});
    items.push_back({"Edit", "", prompt + 1, kEdit, 7, y + 10, 280, 12});
    items.push_back({"Button", "...", prompt + 2, kBotoDialegs, 290, y + 10, 17, 12});
}

// Each value is a separate bit, so a template is described by joining its blocks with |. The
// blocks are laid out in the order of the tests in PlantillaDirectorisDialegs, not in the order of
// these values.
enum FilesDirectori { FONT = 1, PROGRAMA = 2, SERVIDOR = 4, USUARI = 8, LLOC_PALETES = 16 };

// Stacks the requested blocks from top to bottom with y as the running height, then places the
// buttons and sizes the dialog from it. With PROGRAMA alone the row stands at 7, y becomes 33, the
// buttons go at 33 and the dialog is 54 high. With PROGRAMA and USUARI the frame starts at 33, the
// six rows end at 199, the buttons go at 203 and the height is 224.
compat::DialogTemplate PlantillaDirectorisDialegs(const char *nom, int files)
{
    compat::DialogTemplate t;
    t.name = nom;
    t.caption = "Talvera";
    t.cx = 314;
    std::vector<DialogItem> &items = t.items;
    int y = 7;
    if (files & FONT) Fila(items, 600, y), y += 26;
    if (files & PROGRAMA) Fila(items, 603, y), y += 26;
    if (files & SERVIDOR) {
        Fila(items, 606, y), y += 26;
        Fila(items, 609, y), y += 26;
        Fila(items, 612, y), y += 26;
    }
    if (files & LLOC_PALETES) {
        items.push_back({"Button", "", 630, BS_GROUPBOX, 7, y, 300, 24});
        items.push_back({"Button", "", 631, kRadio | WS_GROUP, 14, y + 10, 120, 10});
        items.push_back({"Button", "", 632, kRadio, 150, y + 10, 150, 10});
        y += 28;
    }
    if (files & USUARI) {
        // The top of the frame is kept because its height is known only after the rows have been
        // placed; the 10 units added next leave room for the frame's caption.
        int inici = y;
        y += 10;
        Fila(items, 615, y), y += 26;
        Fila(items, 621, y), y += 26;
        Fila(items, 624, y), y += 26;
        Fila(items, 635, y), y += 26;
        Fila(items, 638, y), y += 26;
        Fila(items, 641, y), y += 26;
        // The frame is inserted in front of its own rows, which are the last 18 items: six rows of
        // three controls. Adding or removing a row here means changing that 18, or the frame would
        // land in the middle of a row. Its height is what y has advanced since inici.
        items.insert(items.begin() + (items.size() - 18), {"Button", "", 620, BS_GROUPBOX, 3, inici, 308, y - inici});
        y += 4;
    }
    items.push_back({"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 200, y, 50, 14});
    items.push_back({"Button", "", IDCANCEL, kBotoDialegs, 257, y, 50, 14});
    t.cy = y + 21;
    return t;
}

// The five registrations share ProcDialegDirectoris and differ just in which controls exist. The
// procedure finds out with GetDlgItem where it matters, so a change in these flags also changes
// which of its branches can work.
const compat::DialogRegistration kDirFont([] { return PlantillaDirectorisDialegs("DialegDirectoriFontQXZIPrograma", FONT | PROGRAMA); });
const compat::DialogRegistration kDirInst([] { return PlantillaDirectorisDialegs("DialegDirectoriInstalacio", PROGRAMA | USUARI); });
const compat::DialogRegistration kDirClient([] { return PlantillaDirectorisDialegs("DialegDirectoriInstalacioClientLAN",
                                                                PROGRAMA | SERVIDOR | LLOC_PALETES | USUARI); });
const compat::DialogRegistration kDirQX3([] { return PlantillaDirectorisDialegs("DialegDirectoriInstalacioQX3", FONT | PROGRAMA | USUARI); });
const compat::DialogRegistration kDirPrograma([] { return PlantillaDirectorisDialegs("DialegDirectoriNomesPrograma", PROGRAMA); });

const compat::DialogRegistration kActualitzacio([] { return compat::DialogTemplate{"DialegProgramaActualitzacio",
                                                 "Talvera",
                                                 0,
                                                 0,
                                                 0,
                                                 300,
                                                 60,
                                                 {{"Static", "", 650, SS_LEFT, 7, 7, 286, 9},
                                                  {"Edit", "", 651, kEdit, 7, 18, 260, 12},
                                                  {"Button", "...", 652, kBotoDialegs, 272, 18, 21, 12},
                                                  {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 186, 40, 50, 14},
                                                  {"Button", "", IDCANCEL, kBotoDialegs, 243, 40, 50, 14}}}; });

void PosaText(HWND dialeg, int control, uint16_t id) { SetDlgItemTextA(dialeg, control, TextInstalador(id).c_str()); }

void PosaTextAmbProducte(HWND dialeg, int control, uint16_t id)
{
    SetDlgItemTextA(dialeg, control, FormataMissatge(id, TitolProducte).c_str());
}

void BotonsAcceptaCancela(HWND dialeg)
{
    SetWindowTextA(dialeg, TitolProgramaInstalador);
    PosaText(dialeg, IDOK, 521);
    PosaText(dialeg, IDCANCEL, 522);
}

bool Marcat(HWND dialeg, int id) { return IsDlgButtonChecked(dialeg, id) == BST_CHECKED; }

// Serves for files and folders alike. A null or an empty path counts as not existing, so callers
// can pass an unfilled folder without a test of their own.
bool ExisteixDialegs(const char *cami) { return cami && cami[0] && AccesFitxer(cami, 0) == 0; }

// name joined to folder with the library's rule, into a 260-byte buffer.
void UneixDialegs(char *desti, const char *carpeta, const char *nom)
{
    // The name is copied first because the joining rewrites its buffer in place. The destination
    // is written last and only when the joining succeeds, so on failure it keeps its former
    // content, and it may be the same buffer as one of the inputs.
    char buf[MIDA_DIR];
    CopiaCadenaAcotada(buf, nom, sizeof buf);
    if (ComposaCamiFitxer(carpeta, buf, true)) CopiaCadenaAcotada(desti, buf, MIDA_DIR);
}

void LlegeixEdicio(HWND dialeg, int id, char *desti)
{
    // Emptied beforehand so that the caller gets an empty string, not leftovers, when the control
    // does not exist in the template. This also means that reading a missing row wipes the folder
    // held in the state.
    desti[0] = 0;
    GetDlgItemTextA(dialeg, id, desti, MIDA_DIR);
}

bool g_directoris_iniciat = false; // edits changed before the dialog is filled are not the user's

// Both kinds of removal need just the program folder, so ProcDialegDirectoris treats them as one
// case and skips the source and the user folders.
bool EsTipusDesinstalacio()
{
    return EstatInstalador.TipusInstalacio == TIPUS_DESINSTALA ||
           EstatInstalador.TipusInstalacio == TIPUS_ESBORRA_FITXERS;
}

// The language of the parameter file in the proposed program folder, or -1.
int IdiomaInstallat()
{
    // Each way of not knowing the language ends in -1: no proposed folder, no parameter file in
    // it, or an empty entry. The caller then falls back to its own default.
    if (!EstatInstalador.DirDesti) return -1;
    std::string par = DinsCarpeta(EstatInstalador.DirDesti, NOM_FITXER_PARAMETRES_INST);
    if (!ExisteixDialegs(par.c_str())) return -1;
    char codi[16] = "";
    LlegeixCadenaINI("Talvera", "Idioma", "", codi, sizeof codi, par.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, par.c_str()); // the file may change before it is read again
    return codi[0] ? DonaIdiomaDeCodi(codi) : -1;
}

} // namespace

const char *NomExecutablePrincipal(void) { return EstatInstalador.Windows64 ? "QX64.exe" : "VI32.exe"; }

// Settles the language for the whole run. The choice can come from the command line, from an
// installation already present or from the user, in that order of precedence, and it is applied
// through CanviaIdiomaStb before the dialog ends with IDOK.
INT_PTR CALLBACK ProcDialegIdioma(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        SetWindowTextA(dialeg, TitolProgramaInstalador);
        int l = EstatInstalador.IdiomaLiniaComandes;
        // A language from 0 to 2 given on the command line answers the question: EndDialog during
        // WM_INITDIALOG closes the dialog before it is shown. A value outside that range is
        // ignored and the user is asked.
        if (l >= 0 && l <= 2) {
            CanviaIdiomaStb(l);
            EndDialog(dialeg, IDOK);
            return TRUE;
        }
        // The language of the installation already there, which the user chose then; else the build's.
        int installat = IdiomaInstallat();
        // Anything other than English or Spanish, -1 included, checks 101. CheckRadioButton sends
        // no click notification, so the language is not switched here; that waits for a click or
        // for IDOK.
        CheckRadioButton(dialeg, 101, 103,
                         installat == IDIOMA_ANGLES ? 103 : installat == IDIOMA_CASTELLA ? 102 : 101);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 101:
        case 102:
        case 103:
            if (Marcat(dialeg, LOWORD(wparam)))
                CanviaIdiomaStb(LOWORD(wparam) == 101 ? IDIOMA_CATALA
                                                      : LOWORD(wparam) == 102 ? IDIOMA_CASTELLA : IDIOMA_ANGLES);
            return TRUE;
        case IDOK:
            // The language checked is the one the rest of the run speaks, also when it was preselected.
            CanviaIdiomaStb(Marcat(dialeg, 101) ? IDIOMA_CATALA : Marcat(dialeg, 102) ? IDIOMA_CASTELLA : IDIOMA_ANGLES);
            EndDialog(dialeg, IDOK);
            return TRUE;
        case IDCANCEL:
            // Escape: the user leaves the run at its first question, as at any later one.
            EndDialog(dialeg, IDCANCEL);
            return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// Turns one button press into an installation type, four options and a place, all kept in
// EstatInstalador. The buttons set type and options first; the place is read from the radios in
// IDOK, which then switches off the options that do not apply to it.
INT_PTR CALLBACK ProcDialegTipusInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    ESTAT_INSTALADOR &e = EstatInstalador;
    auto opcions = [&](char copia, char par, char ext, char acc) {
        e.OpcioCopiarFitxers = copia;
        e.OpcioActualitzarPAR = par;
        e.OpcioRegistrarExtensions = ext;
        e.OpcioAccessosDirectes = acc;
    };
    switch (missatge) {
    case WM_INITDIALOG:
        // A package that holds neither the program nor its parameter file leaves nothing to
        // choose: the dialog ends unseen as a standard installation that just copies files. The
        // copy option of 1 later makes ProcDialegDirectoris accept its proposals by itself. An
        // unreadable package gives 1, so the dialog is shown in that case.
        if (e.CamiOrigen && PaquetInstallaPrograma(e.CamiOrigen) == 0) {
            opcions(1, 0, 0, 0);
            e.TipusInstalacio = TIPUS_ESTANDARD;
            EndDialog(dialeg, IDOK);
            return TRUE;
        }
        SetWindowTextA(dialeg, TitolProgramaInstalador);
        PosaText(dialeg, 704, 10007);
        PosaText(dialeg, 719, 10911);
        PosaText(dialeg, 700, 10900);
        PosaText(dialeg, 701, 10902);
        PosaText(dialeg, 702, 10901);
        PosaText(dialeg, 703, 10903);
        PosaTextAmbProducte(dialeg, 720, 10002);
        PosaText(dialeg, 721, 10912);
        PosaText(dialeg, 722, 10901);
        PosaText(dialeg, 723, 10913);
        PosaTextAmbProducte(dialeg, 726, 10003);
        PosaText(dialeg, 725, 10006);
        PosaText(dialeg, 716, 10906);
        PosaText(dialeg, 717, 10904);
        PosaText(dialeg, 718, 10905);
        PosaText(dialeg, IDCANCEL, 522);
        CanviaBotoPerDefecte(dialeg, 702, 702, IDCANCEL);
        {
            // Only a client place starts on 717; the other places start on 716. The click is
            // posted by hand because CheckRadioButton does not notify, and without it the code
            // that enables or disables the buttons for the checked place would not run at the
            // start.
            int radio = e.Ubicacio == UBICACIO_CLIENT ? 717 : 716;
            CheckRadioButton(dialeg, 716, 718, radio);
            PostMessageA(dialeg, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), 0);
        }
        // FALSE tells the dialog manager not to set the focus to its own default control.
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wparam);
        switch (id) {
        case 716:
        case 717:
        case 718:
            // The place decides which buttons make sense: 702 is off for a server (718) and 703 is
            // off for a client (717). With 716 all four are enabled. Both are set on each click,
            // so moving from one place to another also gives back what the earlier one had
            // disabled.
            if (Marcat(dialeg, id)) {
                EnableWindow(GetDlgItem(dialeg, 700), TRUE);
                EnableWindow(GetDlgItem(dialeg, 701), TRUE);
                EnableWindow(GetDlgItem(dialeg, 702), id != 718);
                EnableWindow(GetDlgItem(dialeg, 703), id != 717);
            }
            return TRUE;
        // The options are in the order copy, parameter file, extensions, shortcuts. This button
        // gives 2, 1, 1, 1, the complete one 2 throughout, and the update one copies and leaves
        // the other three at 0. The two removal buttons set just the type and leave the options as
        // they were.
        case 700: opcions(2, 1, 1, 1), e.TipusInstalacio = TIPUS_ESTANDARD; break;
        case 702: opcions(2, 2, 2, 2), e.TipusInstalacio = TIPUS_COMPLETA; break;
        case 703: opcions(2, 0, 0, 0), e.TipusInstalacio = TIPUS_ACTUALITZA; break;
        case 722: e.TipusInstalacio = TIPUS_DESINSTALA; break;
        case 723: e.TipusInstalacio = TIPUS_ESBORRA_FITXERS; break;
        case 701:
            // The place has to be stored before the options dialog opens, because that dialog
            // hides the boxes that do not apply to it. If the user cancels there, control returns
            // to this dialog with the type unchanged.
            e.Ubicacio = Marcat(dialeg, 717) ? UBICACIO_CLIENT : Marcat(dialeg, 718) ? UBICACIO_SERVIDOR : UBICACIO_LOCAL;
            if (DialogBoxParamA(nullptr, "DialegOpcionsInstalacio", dialeg, ProcDialegOpcionsInstalacio, 0) != IDOK)
                return TRUE;
            e.TipusInstalacio = TIPUS_PERSONALITZADA;
            break;
        case IDOK:
            // The place has the last word over the options set by the buttons. A complete
            // installation on a client goes from 2, 2, 2, 2 to 0, 2, 2, 2, and a standard one on a
            // server from 2, 1, 1, 1 to 2, 0, 0, 0. That is why the buttons pass through IDOK
            // instead of closing the dialog themselves.
            if (Marcat(dialeg, 717)) {
                e.Ubicacio = UBICACIO_CLIENT;
                e.OpcioCopiarFitxers = 0;
            } else if (Marcat(dialeg, 718)) {
                e.Ubicacio = UBICACIO_SERVIDOR;
                e.OpcioActualitzarPAR = e.OpcioRegistrarExtensions = e.OpcioAccessosDirectes = 0;
            } else {
                e.Ubicacio = UBICACIO_LOCAL;
            }
            EndDialog(dialeg, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        default: return FALSE;
        }
        // Reached by the buttons that have settled a type, and by the custom one once its options
        // were accepted. The radios' handler and a cancelled options dialog return earlier, so
        // they leave this dialog open.
        PostMessageA(dialeg, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    default: return FALSE;
    }
}

// Asks for the four options of a custom installation and writes them to EstatInstalador on IDOK;
// cancelling leaves them as they were. It depends on the place that ProcDialegTipusInstalacio
// stores just before opening it.
INT_PTR CALLBACK ProcDialegOpcionsInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    ESTAT_INSTALADOR &e = EstatInstalador;
    switch (missatge) {
    case WM_INITDIALOG:
        BotonsAcceptaCancela(dialeg);
        PosaText(dialeg, 710, 10921);
        PosaText(dialeg, 711, 10922);
        PosaText(dialeg, 712, 10923);
        PosaText(dialeg, 713, 10924);
        for (int id = 710; id <= 713; id++) CheckDlgButton(dialeg, id, BST_CHECKED);
        if (e.Ubicacio == UBICACIO_CLIENT) {
            // Hiding is not enough: IDOK reads the hidden boxes too, so one left checked would
            // switch its option on. CheckDlgButton sends no click, so clearing 710 here does not
            // run its handler, and 711 stays checked and enabled for a client.
            CheckDlgButton(dialeg, 710, BST_UNCHECKED);
            ShowWindow(GetDlgItem(dialeg, 710), SW_HIDE);
        } else if (e.Ubicacio == UBICACIO_SERVIDOR) {
            for (int id : {712, 713}) {
                CheckDlgButton(dialeg, id, BST_UNCHECKED);
                ShowWindow(GetDlgItem(dialeg, id), SW_HIDE);
            }
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 710:
            // Updating the parameter file hangs on copying the files: clearing 710 by hand also
            // clears and disables 711. Checking 710 again just enables 711, and the user has to
            // check it anew.
            if (Marcat(dialeg, 710)) {
                EnableWindow(GetDlgItem(dialeg, 711), TRUE);
            } else {
                CheckDlgButton(dialeg, 711, BST_UNCHECKED);
                EnableWindow(GetDlgItem(dialeg, 711), FALSE);
            }
            return TRUE;
        case IDOK:
            // A custom choice is stored as 2 or 0; the 1 used by the standard type does not come
            // from here.
            e.OpcioCopiarFitxers = Marcat(dialeg, 710) ? 2 : 0;
            e.OpcioActualitzarPAR = Marcat(dialeg, 711) ? 2 : 0;
            e.OpcioRegistrarExtensions = Marcat(dialeg, 712) ? 2 : 0;
            e.OpcioAccessosDirectes = Marcat(dialeg, 713) ? 2 : 0;
            EndDialog(dialeg, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// Returns 1 when the package contains the main program or the parameter file, and 0 when it was
// read and has neither. A package that cannot be opened or read also gives 1, so 0 can be taken as
// a definite answer.
int PaquetInstallaPrograma(const char *paquet)
{
    FILE *f = ObreFitxerQXZ(paquet, "rb");
    if (!f) {
        MostraMissatgeError(FormataMissatge(3, paquet).c_str());
        return 1;
    }
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    // The file is closed before the result is tested, so it is released on both paths; from here
    // on only the directory in memory is used.
    fclose(f);
    if (!d) return 1;
    int r = 0;
    for (uint32_t i = 0; i < d->n_entrades && !r; i++) {
        const char *cami = d->entrades[i].cami_paquet;
        if (!cami) continue;
        // Just the last part of the path is compared, without regard to case, so the folder inside
        // the package does not matter. VI32.exe counts on any system, QX64.exe only when Windows64
        // is set. The loop stops at the first match.
        const char *nom = DonaNomFitxer(cami);
        if (_stricmp(nom, "VI32.exe") == 0 || (EstatInstalador.Windows64 && _stricmp(nom, "QX64.exe") == 0) ||
            _stricmp(nom, NOM_FITXER_PARAMETRES_INST) == 0)
            r = 1;
    }
    // The paths compared above belong to this directory, so it is released after the loop has
    // finished with them.
    AlliberaDirectoriQXZ(d);
    return r;
}

// Returns 1 if the folder can be used and 0 if the caller must keep its dialog open. An existing
// folder passes at once when prova_escriptura is 0; otherwise a small file is created in it and
// deleted. A missing folder, or an empty path, first needs the user's consent.
int ComprovaDirectoriInstalacio(HWND dialeg, const char *dir, int prova_escriptura)
{
    if (!ExisteixDialegs(dir)) {
        if (MessageBoxA(dialeg, FormataMissatge(10008, dir).c_str(), TitolInstalador, MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return 0;
        // After a yes the code goes on to the write test even when prova_escriptura is 0, because
        // opening the test file is what creates the folder.
        AnotaCarpetaNova(dir); // made now: a failed installation takes it away again
    } else if (!prova_escriptura) {
        return 1;
    }
    std::string prova = DinsCarpeta(dir, "-.");
    FILE *f = ObreFitxerCreantDirectori(prova.c_str(), "wt");
    if (f) {
        fclose(f);
        EsborraFitxer(prova.c_str());
        return 1;
    }
    std::string text = FormataMissatge(10010, dir) + " " + TextInstalador(10012);
    MostraMissatgeError(text.c_str());
    return 0;
}

// Fills in the user folders from the parameter file if there is one, and otherwise from fixed
// subfolders. With tots at 0 it does not take palettes, symbols and templates from that file. When
// no parameter file is found, maps and collections are left as the caller had them.
void ProposaDirectorisUsuari(DIRECTORIS_INSTALACIO *d, int tots)
{
    const ESTAT_INSTALADOR &e = EstatInstalador;
    const char *base = nullptr;
    // The source folder goes before the program folder, so a parameter file in the source wins
    // when both have one. The folder found is also the base against which the entries of the file
    // are joined.
    if (ExisteixDialegs(DinsCarpeta(d->DirOrigen, NOM_FITXER_PARAMETRES_INST).c_str())) base = d->DirOrigen;
    else if (ExisteixDialegs(DinsCarpeta(d->DirPrograma, NOM_FITXER_PARAMETRES_INST).c_str())) base = d->DirPrograma;
    if (!base) {
        // A client that uses the server's palettes has no folders of its own to propose: the three
        // user folders become copies of the server's.
        if (e.Ubicacio == UBICACIO_CLIENT && !tots) {
            CopiaCadenaAcotada(d->DirPaletes, d->DirPaletesServidor, MIDA_DIR);
            CopiaCadenaAcotada(d->DirSimbols, d->DirSimbolsServidor, MIDA_DIR);
            CopiaCadenaAcotada(d->DirPlantilles, d->DirPlantillesServidor, MIDA_DIR);
            return;
        }
        // Without a parameter file the three subfolders hang from the source folder for a client
        // and from the program folder for the other places.
        const char *b = e.Ubicacio == UBICACIO_CLIENT ? d->DirOrigen : d->DirPrograma;
        UneixDialegs(d->DirPaletes, b, CARPETA_PALETES);
        UneixDialegs(d->DirSimbols, b, CARPETA_SIMBOLS);
        UneixDialegs(d->DirPlantilles, b, CARPETA_PLANTILLES);
        return;
    }
    std::string par = DinsCarpeta(base, NOM_FITXER_PARAMETRES_INST);
    // Another step may have renamed or rewritten the file: read it afresh.
    EscriuCadenaINI(nullptr, nullptr, nullptr, par.c_str());
    char valor[MIDA_DIR];
    // An entry that is present is joined to the folder of the parameter file; one that is missing
    // or empty takes the given default. For maps and collections that default hangs from c:\, for
    // the other three from the folder of the parameter file.
    auto llegeix = [&](const char *clau, char *desti, const char *base_defecte, const char *defecte) {
        LlegeixCadenaINI("Talvera", clau, "", valor, sizeof valor, par.c_str());
        if (valor[0]) UneixDialegs(desti, base, valor);
        else UneixDialegs(desti, base_defecte, defecte);
    };
    llegeix("ImgDir", d->DirMapes, "c:\\", TextInstalador(442).c_str());
    llegeix("CollecDir1", d->DirColleccions, "c:\\", TextInstalador(1867).c_str());
    // With tots at 0 the three remaining folders keep what the caller put in them, which for a
    // client on the server's palettes are the server's folders.
    if (!tots) return;
    llegeix("PalDir", d->DirPaletes, base, CARPETA_PALETES);
    llegeix("SimbolDir", d->DirSimbols, base, CARPETA_SIMBOLS);
    llegeix("PlantillaDir", d->DirPlantilles, base, CARPETA_PLANTILLES);
}

void RefrescaDirectorisUsuari(HWND dialeg)
{
    DIRECTORIS_INSTALACIO &d = DirectorisInstalacio;
    bool iniciat = g_directoris_iniciat;
    g_directoris_iniciat = false; // our own writes into the edits are not the user's
    // The edits are read back first because ProposaDirectorisUsuari may leave some folders
    // untouched. With no parameter file, for example, maps and collections return to the screen
    // exactly as the user typed them.
    LlegeixEdicio(dialeg, 622, d.DirMapes);
    LlegeixEdicio(dialeg, 625, d.DirColleccions);
    LlegeixEdicio(dialeg, 636, d.DirPaletes);
    LlegeixEdicio(dialeg, 639, d.DirSimbols);
    LlegeixEdicio(dialeg, 642, d.DirPlantilles);
    bool client_servidor = EstatInstalador.Ubicacio == UBICACIO_CLIENT && Marcat(dialeg, 631);
    ProposaDirectorisUsuari(&d, client_servidor ? 0 : 1);
    SetDlgItemTextA(dialeg, 622, d.DirMapes);
    SetDlgItemTextA(dialeg, 625, d.DirColleccions);
    SetDlgItemTextA(dialeg, 636, d.DirPaletes);
    SetDlgItemTextA(dialeg, 639, d.DirSimbols);
    SetDlgItemTextA(dialeg, 642, d.DirPlantilles);
    // The earlier value is restored instead of setting true, because WM_INITDIALOG calls this
    // while the flag is false and still has edits to fill.
    g_directoris_iniciat = iniciat;
}

// Tells whether the maps folder in use is the one the parameter file names, compared without
// regard to case. No file or an empty entry gives 0, which the caller takes as leave to move the
// collections folder along with the maps.
int MapesCoincideixenAmbConfiguracio(const DIRECTORIS_INSTALACIO *d)
{
    const char *base = ExisteixDialegs(DinsCarpeta(d->DirOrigen, NOM_FITXER_PARAMETRES_INST).c_str()) ? d->DirOrigen
                                                                                                : d->DirPrograma;
    std::string par = DinsCarpeta(base, NOM_FITXER_PARAMETRES_INST);
    char valor[MIDA_DIR] = "";
    LlegeixCadenaINI("Talvera", "ImgDir", "", valor, sizeof valor, par.c_str());
    if (!valor[0]) return 0;
    char mapes[MIDA_DIR] = "";
    UneixDialegs(mapes, base, valor);
    return _stricmp(mapes, d->DirMapes) == 0;
}

void CanviaUbicacioPaletes(HWND dialeg)
{
    bool servidor = Marcat(dialeg, 631);
    if (servidor) {
        char text[MIDA_DIR];
        // Each server edit is paired with the user edit that shows the same kind of folder. The
        // distance is 29 in the three pairs, and the handler of the server edits relies on it when
        // it writes to id + 29.
        const int parells[3][2] = {{607, 636}, {610, 639}, {613, 642}};
        bool iniciat = g_directoris_iniciat;
        g_directoris_iniciat = false;
        for (auto &p : parells) {
            LlegeixEdicio(dialeg, p[0], text);
            SetDlgItemTextA(dialeg, p[1], text);
        }
        g_directoris_iniciat = iniciat;
    }
    // Identifiers 635 to 643 are the three complete rows of palettes, symbols and templates,
    // prompt and browse button included. They are locked while the server's folders are in use and
    // released when the user wants their own.
    for (int id = 635; id <= 643; id++) EnableWindow(GetDlgItem(dialeg, id), !servidor);
    // Comes last because it reads the edits back into the state, so the texts copied above must
    // already be in place. It also looks at radio 631 itself to decide whether the three folders
    // are proposed afresh.
    RefrescaDirectorisUsuari(dialeg);
}

// On success the list belongs to the caller, who frees it with CoTaskMemFree. Returns 0 when not
// even the root gives one, so the caller should start from a null pointer, as TriaDirectoriDialeg
// does.
int DonaIDListCarpetaPropera(LPITEMIDLIST *llista, const char *cami)
{
    // The folders the installer proposes are mostly still to be made: the browser starts at the nearest
    // folder there is, not at nothing.
    std::string carpeta = cami ? cami : "";
    for (;;) {
        if (DonaIDListDeCami(llista, carpeta.c_str())) return 1;
        while (carpeta.size() > 3 && (carpeta.back() == '\\' || carpeta.back() == '/')) carpeta.pop_back();
        const size_t barra = carpeta.find_last_of("\\/");
        if (barra == std::string::npos || carpeta.size() <= 3) return 0;
        carpeta.resize(barra == 2 && carpeta[1] == ':' ? 3 : barra);
        if (carpeta.empty()) return 0;
    }
}

// Lets the user pick a folder and writes it into the edit. Without nom_fitxer it shows the folder
// browser; with it, the user looks for that file and its folder is taken. Cancelling leaves the
// edit as it was.
void TriaDirectoriDialeg(HWND dialeg, int edicio, const char *titol, const char *nom_fitxer)
{
    char cami[MIDA_DIR] = "";
    LlegeixEdicio(dialeg, edicio, cami);
    if (!nom_fitxer) {
        char nom[512] = "";
        BROWSEINFOA bi{};
        bi.hwndOwner = dialeg;
        bi.pszDisplayName = nom;
        bi.lpszTitle = titol;
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
        LPITEMIDLIST inicial = nullptr;
        // The starting folder travels in lParam, which the shell hands to the callback
        // RetornTriaDirectori. The list must therefore live until SHBrowseForFolderA returns, and
        // it is freed right after.
        if (DonaIDListCarpetaPropera(&inicial, cami)) bi.lParam = LPARAM(inicial);
        bi.lpfn = RetornTriaDirectori;
        PIDLIST_ABSOLUTE triat = SHBrowseForFolderA(&bi);
        if (inicial) CoTaskMemFree(inicial);
        if (triat) {
            char carpeta[MIDA_DIR];
            // Writing the edit raises EN_CHANGE, so in ProcDialegDirectoris a picked folder goes
            // through the same code as a typed one and the dependent folders follow it.
            if (SHGetPathFromIDListA(triat, carpeta)) SetDlgItemTextA(dialeg, edicio, carpeta);
            CoTaskMemFree(triat);
        }
        return;
    }
    char fitxer[MIDA_DIR];
    CopiaCadenaAcotada(fitxer, nom_fitxer, sizeof fitxer);
    // The filter is a list of pairs, description and pattern, each closed by a null and the whole
    // by one more. The nulls are added as characters because a C string literal joined here would
    // stop at the first one.
    std::string filtre = std::string(nom_fitxer) + '\0' + nom_fitxer + '\0' + '\0';
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialeg;
    ofn.lpstrFilter = filtre.c_str();
    ofn.lpstrFile = fitxer;
    ofn.nMaxFile = sizeof fitxer;
    ofn.lpstrInitialDir = ExisteixDialegs(cami) ? cami : "c:\\";
    ofn.lpstrTitle = titol;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameA(&ofn)) {
        char carpeta[MIDA_DIR];
        ExtreuDirectori(carpeta, sizeof carpeta, fitxer);
        TreuSeparadorFinalDirectori(carpeta);
        SetDlgItemTextA(dialeg, edicio, carpeta);
    }
}

// One procedure for the five folder templates. EstatInstalador decides which rows are filled and
// checked, and DirectorisInstalacio holds the folders, which follow the edits while the user types
// and are read again on IDOK. Whoever opens the dialog must choose the template that fits that
// state, since a row read without existing gives an empty folder.
INT_PTR CALLBACK ProcDialegDirectoris(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    ESTAT_INSTALADOR &e = EstatInstalador;
    DIRECTORIS_INSTALACIO &d = DirectorisInstalacio;
    bool client = e.Ubicacio == UBICACIO_CLIENT, servidor = e.Ubicacio == UBICACIO_SERVIDOR;
    bool desinstal = EsTipusDesinstalacio();
    switch (missatge) {
    case WM_INITDIALOG:
        g_directoris_iniciat = false;
        BotonsAcceptaCancela(dialeg);
        if (!e.CamiOrigen && !client && !desinstal) {
            PosaText(dialeg, 600, 10013);
            SetDlgItemTextA(dialeg, 601, d.DirOrigen);
        }
        if (!client || desinstal) {
            PosaTextAmbProducte(dialeg, 603, desinstal ? 10020 : 10019);
            SetDlgItemTextA(dialeg, 604, d.DirPrograma);
        } else {
            PosaTextAmbProducte(dialeg, 603, 10015);
            SetDlgItemTextA(dialeg, 604, d.DirPrograma);
            // A client sees the program folder but cannot change it. A disabled edit can still be
            // read, so IDOK takes its text as usual.
            EnableWindow(GetDlgItem(dialeg, 604), FALSE);
            EnableWindow(GetDlgItem(dialeg, 605), FALSE);
            PosaText(dialeg, 630, 10043);
            PosaText(dialeg, 631, 10044);
            PosaText(dialeg, 632, 10045);
            // The radio and the three server edits must be set before CanviaUbicacioPaletes runs
            // further down, because it reads the radio and copies those edits into the user rows.
            CheckRadioButton(dialeg, 631, 632, 631);
            PosaText(dialeg, 606, 10016);
            PosaText(dialeg, 609, 10017);
            PosaText(dialeg, 612, 10018);
            SetDlgItemTextA(dialeg, 607, d.DirPaletesServidor);
            SetDlgItemTextA(dialeg, 610, d.DirSimbolsServidor);
            SetDlgItemTextA(dialeg, 613, d.DirPlantillesServidor);
        }
        if (!desinstal && !servidor) {
            PosaTextAmbProducte(dialeg, 615, 10021);
            SetDlgItemTextA(dialeg, 616, d.DirConfiguracio);
            PosaText(dialeg, 620, 777);
            PosaTextAmbProducte(dialeg, 621, 10022);
            SetDlgItemTextA(dialeg, 622, d.DirMapes);
            PosaTextAmbProducte(dialeg, 624, 10079);
            SetDlgItemTextA(dialeg, 625, d.DirColleccions);
            PosaTextAmbProducte(dialeg, 635, 10023);
            PosaTextAmbProducte(dialeg, 638, 10024);
            PosaTextAmbProducte(dialeg, 641, 10025);
            SetDlgItemTextA(dialeg, 636, d.DirPaletes);
            SetDlgItemTextA(dialeg, 639, d.DirSimbols);
            SetDlgItemTextA(dialeg, 642, d.DirPlantilles);
            // Templates without user rows must not get here: the refresh reads the edits first,
            // and missing ones would empty the folders held in DirectorisInstalacio.
            if (GetDlgItem(dialeg, 622)) RefrescaDirectorisUsuari(dialeg);
            if (client && GetDlgItem(dialeg, 631)) CanviaUbicacioPaletes(dialeg);
        }
        CanviaBotoPerDefecte(dialeg, IDOK, IDOK, IDCANCEL);
        // From this point on a change in an edit counts as the user's. Any text set in
        // WM_INITDIALOG has to come before it.
        g_directoris_iniciat = true;
        // With a package that just copies files the proposed folders are accepted without waiting
        // for the user. The message goes through the normal IDOK checks, so the dialog stays open
        // if one of them fails.
        if (e.CamiOrigen && e.OpcioCopiarFitxers == 1) PostMessageA(dialeg, WM_COMMAND, IDOK, 0);
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wparam);
        if (HIWORD(wparam) == EN_CHANGE) {
            // SetDlgItemTextA raises EN_CHANGE before it returns, so lowering the flag around a
            // write is enough to have it ignored here. Without that, one edit updating another
            // would set off a chain of refreshes.
            if (!g_directoris_iniciat) return TRUE;
            char text[MIDA_DIR];
            LlegeixEdicio(dialeg, id, text);
            switch (id) {
            case 604:
                // The program folder leads the others just where there is a configuration row to
                // follow it. Typing D:\X puts D:\X into 616 too, and in a local installation
                // without a parameter file the palettes, symbols and templates are then proposed
                // under D:\X.
                if (servidor || !GetDlgItem(dialeg, 616)) break;
                CopiaCadenaAcotada(d.DirPrograma, text, MIDA_DIR);
                CopiaCadenaAcotada(d.DirConfiguracio, text, MIDA_DIR);
                g_directoris_iniciat = false;
                SetDlgItemTextA(dialeg, 616, text);
                g_directoris_iniciat = true;
                RefrescaDirectorisUsuari(dialeg);
                break;
            case 616:
                CopiaCadenaAcotada(d.DirConfiguracio, text, MIDA_DIR);
                RefrescaDirectorisUsuari(dialeg);
                break;
            case 622:
                CopiaCadenaAcotada(d.DirMapes, text, MIDA_DIR);
                if (!MapesCoincideixenAmbConfiguracio(&d)) {
                    // The collections folder follows the maps folder, under its own last name.
                    char relatiu[MIDA_DIR], mapes[MIDA_DIR];
                    CopiaCadenaAcotada(relatiu, TextInstalador(1867).c_str(), sizeof relatiu);
                    CopiaCadenaAcotada(mapes, TextInstalador(442).c_str(), sizeof mapes);
                    size_t n = strlen(mapes);
                    const char *resta = relatiu;
                    // Takes the maps name off the front of the collections text so that it is not
                    // repeated. If the texts were Maps and Maps\Coll, the maps folder D:\Data
                    // would give D:\Data\Coll. Requiring the separator keeps a longer name such as
                    // MapsOld\Coll whole.
                    if (_strnicmp(relatiu, mapes, n) == 0 && relatiu[n] == '\\') resta = relatiu + n + 1;
                    UneixDialegs(d.DirColleccions, d.DirMapes, resta);
                    g_directoris_iniciat = false;
                    SetDlgItemTextA(dialeg, 625, d.DirColleccions);
                    g_directoris_iniciat = true;
                }
                break;
            case 607:
            case 610:
            case 613:
                // While the server's folders are in use, a change in a server row is copied to the
                // state of both sides and to the locked user row. With its own folders, the
                // client's rows are independent and nothing is copied.
                if (!Marcat(dialeg, 631)) break;
                {
                    char *servidor_dir = id == 607 ? d.DirPaletesServidor : id == 610 ? d.DirSimbolsServidor
                                                                                     : d.DirPlantillesServidor;
                    char *usuari = id == 607 ? d.DirPaletes : id == 610 ? d.DirSimbols : d.DirPlantilles;
                    CopiaCadenaAcotada(servidor_dir, text, MIDA_DIR);
                    CopiaCadenaAcotada(usuari, text, MIDA_DIR);
                    g_directoris_iniciat = false;
                    SetDlgItemTextA(dialeg, id + 29, text);
                    g_directoris_iniciat = true;
                }
                break;
            default: break;
            }
            return TRUE;
        }
        char titol[300];
        auto tria = [&](int edicio, uint16_t missatge_titol) {
            // The lambda writes into the shared buffer, cut to 299 characters if the text is
            // longer. The picker is modal, so the buffer stays valid for as long as the title is
            // needed.
            snprintf(titol, sizeof titol, "%s", FormataMissatge(missatge_titol, NOM_CURT_PRODUCTE).c_str());
            TriaDirectoriDialeg(dialeg, edicio, titol, nullptr);
        };
        switch (id) {
        // Each browse button is one above its edit, as Fila numbers them. Server and user rows of
        // the same kind share a title, as 608 and 637 do.
        case 602: TriaDirectoriDialeg(dialeg, 601, TextInstalador(10034).c_str(), nullptr); return TRUE;
        case 605: tria(604, 10036); return TRUE;
        case 608: tria(607, 10039); return TRUE;
        case 637: tria(636, 10039); return TRUE;
        case 611: tria(610, 10040); return TRUE;
        case 640: tria(639, 10040); return TRUE;
        case 617: tria(616, 10037); return TRUE;
        case 623: tria(622, 10038); return TRUE;
        case 626: tria(625, 10049); return TRUE;
        case 631:
        case 632: CanviaUbicacioPaletes(dialeg); return TRUE;
        case IDOK: {
            // The source matters only when files are copied and they do not come from a package.
            // If it is missing, the message is shown and the dialog stays open. Under these
            // conditions the template needs row 601, since an empty source is refused.
            if (!e.CamiOrigen && !client && e.OpcioCopiarFitxers && !desinstal) {
                LlegeixEdicio(dialeg, 601, d.DirOrigen);
                if (!ExisteixDialegs(d.DirOrigen)) {
                    MostraMissatgeError(FormataMissatge(869, d.DirOrigen).c_str());
                    return TRUE;
                }
            }
            // Read again here because the EN_CHANGE handler does not store this edit for a server
            // or for templates without a configuration row.
            LlegeixEdicio(dialeg, 604, d.DirPrograma);
            if (servidor || desinstal) {
                // A server installation and a removal check just this folder, with the write test,
                // and finish here without reading the user rows, which they do not have.
                if (!ComprovaDirectoriInstalacio(dialeg, d.DirPrograma, 1)) return TRUE;
                // Without rows for them, the user folders follow the program folder chosen here: the
                // unpacking moves palettes, symbols and templates into them.
                if (servidor) {
                    UneixDialegs(d.DirPaletes, d.DirPrograma, CARPETA_PALETES);
                    UneixDialegs(d.DirSimbols, d.DirPrograma, CARPETA_SIMBOLS);
                    UneixDialegs(d.DirPlantilles, d.DirPrograma, CARPETA_PLANTILLES);
                }
                EndDialog(dialeg, IDOK);
                return TRUE;
            }
            LlegeixEdicio(dialeg, 616, d.DirConfiguracio);
            LlegeixEdicio(dialeg, 622, d.DirMapes);
            LlegeixEdicio(dialeg, 625, d.DirColleccions);
            LlegeixEdicio(dialeg, 636, d.DirPaletes);
            LlegeixEdicio(dialeg, 639, d.DirSimbols);
            LlegeixEdicio(dialeg, 642, d.DirPlantilles);
            bool bo;
            if (client) {
                // The collections folder is written into the client's parameter file as the local one is:
                // it is made as the local one is.
                bo = ComprovaDirectoriInstalacio(dialeg, d.DirConfiguracio, 1) &&
                     ComprovaDirectoriInstalacio(dialeg, d.DirMapes, 0) &&
                     ComprovaDirectoriInstalacio(dialeg, d.DirColleccions, 0);
                // A folder equal to the server's, without regard to case, is skipped, so a client
                // that shares the server's palettes is not asked for write access there. Folders
                // of its own are tested for writing.
                const char *parells[3][2] = {{d.DirPaletes, d.DirPaletesServidor},
                                             {d.DirSimbols, d.DirSimbolsServidor},
                                             {d.DirPlantilles, d.DirPlantillesServidor}};
                for (auto &p : parells)
                    if (bo && _stricmp(p[0], p[1]) != 0 && !ComprovaDirectoriInstalacio(dialeg, p[0], 1)) bo = false;
            } else {
                // An existing program folder passes without a write test, as do maps and
                // collections; configuration, palettes, symbols and templates are tested for
                // writing even if they exist.
                bo = ComprovaDirectoriInstalacio(dialeg, d.DirPrograma, 0) &&
                     ComprovaDirectoriInstalacio(dialeg, d.DirConfiguracio, 1) &&
                     ComprovaDirectoriInstalacio(dialeg, d.DirMapes, 0) &&
                     ComprovaDirectoriInstalacio(dialeg, d.DirColleccions, 0) &&
                     ComprovaDirectoriInstalacio(dialeg, d.DirPaletes, 1) &&
                     ComprovaDirectoriInstalacio(dialeg, d.DirSimbols, 1) &&
                     ComprovaDirectoriInstalacio(dialeg, d.DirPlantilles, 1);
            }
            // When a check fails the dialog stays open with what the user typed, and IDOK can be
            // pressed again after correcting it.
            if (bo) EndDialog(dialeg, IDOK);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}

INT_PTR CALLBACK ProcDialegProgramaActualitzacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    // The caller's buffer arrives in lParam of WM_INITDIALOG alone, so it is kept here for IDOK.
    // It must hold MIDA_DIR bytes and live until the dialog ends. Being static, it serves one open
    // dialog at a time.
    static char *desti = nullptr;
    static const char kPrograma[] = "ActuaQX10.exe";
    switch (missatge) {
    case WM_INITDIALOG:
        desti = reinterpret_cast<char *>(lparam);
        BotonsAcceptaCancela(dialeg);
        SetDlgItemTextA(dialeg, 650, FormataMissatge(10014, kPrograma).c_str());
        SetDlgItemTextA(dialeg, 651, "C:\\");
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 652:
            TriaDirectoriDialeg(dialeg, 651, FormataMissatge(10035, kPrograma).c_str(), nullptr);
            return TRUE;
        case IDOK: {
            char dir[MIDA_DIR];
            LlegeixEdicio(dialeg, 651, dir);
            // The folder is checked before the program inside it, so that each failure gets its
            // own message: 869 for a folder that does not exist, 57 for one without the program.
            // Both leave the dialog open.
            if (!ExisteixDialegs(dir)) {
                MostraMissatgeError(FormataMissatge(869, dir).c_str());
                return TRUE;
            }
            if (!ExisteixDialegs(DinsCarpeta(dir, kPrograma).c_str())) {
                MostraMissatgeError(FormataMissatge(57, kPrograma, dir).c_str());
                return TRUE;
            }
            // The caller's buffer is written only after both checks, so on cancelling it keeps its
            // earlier content. A null pointer is accepted, and the dialog then just confirms that
            // the program was found.
            if (desti) CopiaCadenaAcotada(desti, dir, MIDA_DIR);
            EndDialog(dialeg, IDOK);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}
