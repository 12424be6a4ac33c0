// The recent-files chooser: the entries of the launcher's three lists that match the chooser's filter,
// with their metadata in eleven sortable columns; entries can be removed from the lists, and "Explore"
// falls back on the system's dialog. The sort, the column widths and the window rectangle are kept for
// the rest of the process.
#include "expl_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <commctrl.h>
#include <commdlg.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/formtext.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/tempsis.h"
#include "general/textcomu.h"
#include "general/winsis.h"

namespace {

// Control identifiers shared by the dialog template, the handlers and the resize table; a control
// added to the template needs its number here before code can reach it.
constexpr int kMarc = 300, kEtiquetaLlista = 301, kLlistaExplDirTriarecents = 302, kOberts = 303, kUsats = 304, kCreats = 305,
              kExplora = 306, kEtiquetaTipus = 307, kTipusExplDirTriarecents = 308, kEsborra = 309, kAgafador = 310;
constexpr int kNColumnes = 11;
// Zero-based positions in a row's cells. The sort state uses these numbers plus one, so the name
// column, 1 here, is 2 or -2 there.
constexpr int kColNom = 1, kColData = 3, kColDirectori = 4, kColTipus = 6;
// Message numbers of the headings, in the same column order as the widths in g_amplades and the
// cells filled by AfegeixEntradaRecent; a change of order has to be made in the three places
// together.
const uint16_t kCapcaleres[kNColumnes] = {1175, 1241, 1989, 9101, 1196, 1321, 9159, 1979, 2108, 9358, 6323};
// Indexed by list number, as kCaselles is. The text of these messages goes into the type column,
// and Esborra and ComparaRecentsPerTipus compare that cell with them to get the list number back.
const uint16_t kTipusLlista[3] = {1994, 2103, 2104};
const int kCaselles[3] = {kOberts, kUsats, kCreats};
const char kModulRecents[] = "..\\..\\..\\include\\wkvt\\expl_dir";

// The values kept for the process.
int OrdreSeleccio = 0;
// Starting widths in pixels, replaced by the user's own when the dialog is destroyed.
int g_amplades[kNColumnes] = {270, 140, 40, 97, 270, 45, 56, 120, 100, 97, 100};
// While right and bottom are both zero no rectangle has been kept, and the dialog opens at the
// size of its template.
RECT g_darrer_rectangle{};

// The controls that follow a resize, with their initial rectangles.
const int kMobils[] = {kLlistaExplDirTriarecents, kEsborra, IDOK, IDCANCEL, kExplora, kMarc, kTipusExplDirTriarecents};

// State of the open chooser. It is global because the sort callbacks receive row numbers and a
// sort state but no pointer to the dialog; two choosers open at once would therefore overwrite
// each other's rows.
struct EstatRecents {
    OPENFILENAMEA *ofn = nullptr;
    HWND propietari = nullptr;
    std::vector<std::string> descripcions, patrons;
    HICON icones[2] = {nullptr, nullptr};
    HWND indicador = nullptr;
    // Window rectangle as the template made it, before a kept rectangle is applied. It is the base
    // of every resize and the minimum tracking size; right is 0 until Inicia has first measured
    // it.
    RECT inicial{};
    RECT inicials[sizeof kMobils / sizeof kMobils[0]]{};
    std::vector<std::vector<std::string>> files; // the cells of each row, by insertion number
};
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
EstatRecents &g_rec = *new EstatRecents;

// Builds both variants of the dialog; boto is the side of the two icon buttons in dialog units.
// Their far edges stay put while the size changes: the delete button starts at x = 377 for 16 and
// 371 for 22, ending at 393 like the list, and the explore button ends at y = 228 in both.
compat::DialogTemplate PlantillaRecents(const char *nom, int boto)
{
    compat::DialogTemplate t;
    t.name = nom;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    t.cx = 400;
    t.cy = 236;
    t.items = {
        {"Static", "", kEtiquetaLlista, SS_LEFT, 7, 5, 300, 9},
        {"SysListView32", "", kLlistaExplDirTriarecents, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 16, 386, 150},
        {"Button", "", kMarc, BS_GROUPBOX, 7, 170, 350, 38},
        {"Button", "", kOberts, BS_AUTOCHECKBOX | WS_TABSTOP, 13, 181, 80, 10},
        {"Button", "", kUsats, BS_AUTOCHECKBOX | WS_TABSTOP, 100, 181, 110, 10},
        {"Button", "", kCreats, BS_AUTOCHECKBOX | WS_TABSTOP, 215, 181, 110, 10},
        {"Static", "", kEtiquetaTipus, SS_LEFT, 13, 195, 30, 9},
        {"ComboBox", "", kTipusExplDirTriarecents, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 45, 193, 305, 80},
        {"Button", "", kEsborra, BS_ICON | BS_PUSHBUTTON | WS_TABSTOP, 393 - boto, 172, boto, boto},
        {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 214, 50, 14},
        {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 62, 214, 50, 14},
        {"Button", "", kExplora, BS_ICON | BS_PUSHBUTTON | WS_TABSTOP, 117, 228 - boto, boto, boto},
        {"ScrollBar", "", kAgafador, SBS_SIZEGRIP, 392, 228, 8, 8},
    };
    return t;
}

// Registered under a name during static initialisation; MostraDialegRecents asks for one of these
// two names, so the strings must agree.
const compat::DialogRegistration kPlantillaRecents([] { return PlantillaRecents("DLG_TRIA_FITXER_RECENT", 16); });
const compat::DialogRegistration kPlantillaRecentsIcones([] { return PlantillaRecents("DLG_TRIA_FITXER_RECENT_ICONES_NOVES", 22); });

// Takes off one final colon, so that a message written as a field label can also serve as a column
// heading or inside a sentence.
std::string SenseDosPunts(std::string text)
{
    if (!text.empty() && text.back() == ':') text.pop_back();
    return text;
}

// A path matches a list of patterns split at ";" (each tried on the name, or on the whole path when the
// pattern names a folder).
bool CoincideixPatrons(const std::string &cami, const std::string &patrons)
{
    // With "*.img; data\*.txt" the first pattern is tried on the bare name and the second, which
    // has a backslash, on the whole path. Blanks before a pattern are dropped and empty pieces
    // skipped, so an empty list matches nothing; callers pass a null pointer when they want no
    // filtering.
    char nom[MAX_PATH];
    ExtreuNomFitxer(nom, sizeof nom, cami.c_str());
    size_t p = 0;
    for (;;) {
        size_t q = patrons.find(';', p);
        std::string patro = patrons.substr(p, q == std::string::npos ? std::string::npos : q - p);
        while (!patro.empty() && patro.front() == ' ') patro.erase(0, 1);
        const bool amb_carpeta = patro.find('\\') != std::string::npos;
        if (!patro.empty() && CoincideixComodins(amb_carpeta ? cami.c_str() : nom, patro.c_str(), MinusculaAmbAccents))
            return true;
        if (q == std::string::npos) return false;
        p = q + 1;
    }
}

// Equal spellings, ignoring case, are settled without going to the disk. The file comparison runs
// only when the attributes of b can be read, so entries for files that are gone are matched by
// their text alone.
bool MateixFitxer(const std::string &a, const std::string &b)
{
    if (lstrcmpiA(a.c_str(), b.c_str()) == 0) return true;
    return DonaAtributsFitxer(b.c_str()) != INVALID_FILE_ATTRIBUTES && EsMateixFitxer(a.c_str(), b.c_str(), 0, nullptr);
}

// Rebuilds the full path from the directory and name cells, which must therefore hold the real
// values and not text adapted for display. The name is limited to MAX_PATH but the buffer is twice
// that, because ComposaCamiFitxer puts the joined path in the same buffer.
std::string CamiFila(const std::vector<std::string> &fila)
{
    char nom[MAX_PATH * 2];
    CopiaCadenaAcotada(nom, fila[kColNom].c_str(), MAX_PATH);
    ComposaCamiFitxer(fila[kColDirectori].c_str(), nom, false);
    return nom;
}

// "%04hu-%02hu-%02hu %02hu:%02hu" of an ISO 8601 text, converted from UTC to local time when asked; the
// text as it stands when it does not parse.
std::string DataLocal(const std::string &text, bool utc)
{
    SYSTEMTIME t{};
    // A parse result below 5 returns the stored text untouched, so an incomplete date is shown as
    // it was written.
    if (text.empty() || CadenaISO8601_a_SYSTEMTIME(&t, text.c_str()) < 5) return text;
    SYSTEMTIME local = t;
    // If the conversion to local time fails, the UTC values are shown rather than nothing.
    if (utc && !SystemTimeToTzSpecificLocalTime(nullptr, &t, &local)) local = t;
    char buf[40];
    // The zero-padded, year-first form makes text order equal to time order: "2024-03-05 09:07"
    // sorts before "2024-11-01 08:00". The column comparisons depend on this, since they compare
    // dates as plain text.
    snprintf(buf, sizeof buf, "%04hu-%02hu-%02hu %02hu:%02hu", local.wYear, local.wMonth, local.wDay, local.wHour,
             local.wMinute);
    return buf;
}

std::string Clau(const char *seccio, const char *clau, const char *perfil)
{
    char buf[MAX_PATH * 2] = "";
    LlegeixCadenaINI(seccio, clau, "", buf, sizeof buf, perfil);
    return buf;
}

// A sort state is the column number plus one, negative for descending: 4 is column 3 ascending and
// -4 the same column descending. State 0 counts as ascending.
int Direccio(int estat) { return estat < 0 ? -1 : 1; }

// Default order, used for state 0: rows go by list, first, second and then the rest, and inside a
// list by date. The parameters are the lParam of the items, which index g_rec.files, so that
// vector must not be reordered or shortened while the rows are on screen.
int CALLBACK ComparaRecentsPerTipus(LPARAM a, LPARAM b, LPARAM)
{
    const auto &fa = g_rec.files[size_t(a)], &fb = g_rec.files[size_t(b)];
    auto rang = [](const std::string &tipus) {
        return tipus == TextMissatgeActual(kTipusLlista[0]) ? 0 : tipus == TextMissatgeActual(kTipusLlista[1]) ? 1 : 2;
    };
    int r = rang(fa[kColTipus]) - rang(fb[kColTipus]);
    if (r) return r;
    return -lstrcmpiA(fa[kColData].c_str(), fb[kColData].c_str()); // later first
}

// Equal directories are ordered by file name. The direction multiplies the final result, so a
// descending sort also reverses the names inside a directory.
int CALLBACK ComparaRecentsPerDirectori(LPARAM a, LPARAM b, LPARAM estat)
{
    const auto &fa = g_rec.files[size_t(a)], &fb = g_rec.files[size_t(b)];
    int r = lstrcmpiA(MinusculesAmbAccentsText(fa[kColDirectori]).c_str(), MinusculesAmbAccentsText(fb[kColDirectori]).c_str());
    if (!r) r = lstrcmpiA(MinusculesAmbAccentsText(fa[kColNom]).c_str(), MinusculesAmbAccentsText(fb[kColNom]).c_str());
    return r * Direccio(int(estat));
}

int CALLBACK ComparaRecentsPerNom(LPARAM a, LPARAM b, LPARAM estat)
{
    const auto &fa = g_rec.files[size_t(a)], &fb = g_rec.files[size_t(b)];
    return lstrcmpiA(MinusculesAmbAccentsText(fa[kColNom]).c_str(), MinusculesAmbAccentsText(fb[kColNom]).c_str()) * Direccio(int(estat));
}

int CALLBACK ComparaRecentsPerColumna(LPARAM a, LPARAM b, LPARAM estat)
{
    // State -4 gives column 3. State 0 would give -1, outside the row, which is why
    // OrdenaLlistaRecents sends it to ComparaRecentsPerTipus.
    const int c = std::abs(int(estat)) - 1;
    const auto &fa = g_rec.files[size_t(a)], &fb = g_rec.files[size_t(b)];
    return lstrcmpiA(fa[size_t(c)].c_str(), fb[size_t(c)].c_str()) * Direccio(int(estat));
}

// Combo positions equal positions in g_rec.patrons because the combo is unsorted and filled in
// that order. No selection gives an empty text, which callers turn into a null pointer, meaning no
// filter.
std::string PatronsTriats(HWND dialeg)
{
    LRESULT i = SendDlgItemMessageA(dialeg, kTipusExplDirTriarecents, CB_GETCURSEL, 0, 0);
    return i >= 0 && size_t(i) < g_rec.patrons.size() ? g_rec.patrons[size_t(i)] : std::string();
}

// Splits the filter of an OPENFILENAME, pairs of description and pattern each ended by a NUL, with
// one more NUL closing the list. "Maps\0*.img\0All\0*.*\0\0" gives two descriptions and two
// patterns at matching positions. A null filter leaves both vectors empty.
void DivideixFiltre(const char *filtre)
{
    g_rec.descripcions.clear();
    g_rec.patrons.clear();
    if (!filtre) return;
    for (const char *p = filtre; *p;) {
        std::string descripcio = p;
        p += descripcio.size() + 1;
        std::string patro = p;
        // An empty pattern means p is already on the closing NUL, so it does not advance and stays
        // inside the buffer; the loop is then left below.
        p += patro.size() + (*p || !patro.empty() ? 1 : 0);
        g_rec.descripcions.push_back(descripcio);
        g_rec.patrons.push_back(patro);
        if (patro.empty()) break;
    }
}

void Refresca(HWND dialeg)
{
    // Having filters but no selected one is reported and the rows are left as they are. With no
    // filters at all there is nothing to select, and the list is rebuilt unfiltered.
    if (SendDlgItemMessageA(dialeg, kTipusExplDirTriarecents, CB_GETCURSEL, 0, 0) == CB_ERR && !g_rec.patrons.empty()) {
        MostraMissatgeError(FormataMissatge(819, SenseDosPunts(TextMissatgeActual(9159)).c_str()).c_str());
        return;
    }
    const std::string patrons = PatronsTriats(dialeg);
    RefrescaLlistaRecents(dialeg, patrons.empty() ? nullptr : patrons.c_str(), g_rec.ofn ? g_rec.ofn->lpstrFile : nullptr,
                          OrdreSeleccio);
}

void Redimensiona(HWND dialeg)
{
    RECT ara;
    GetWindowRect(dialeg, &ara);
    // Growth is measured from the initial window, and the controls are placed from their initial
    // rectangles rather than their current ones, so repeated resizes do not accumulate shifts.
    // Negative growth is taken as zero.
    const int dx = std::max(0, int((ara.right - ara.left) - (g_rec.inicial.right - g_rec.inicial.left)));
    const int dy = std::max(0, int((ara.bottom - ara.top) - (g_rec.inicial.bottom - g_rec.inicial.top)));
    for (size_t i = 0; i < sizeof kMobils / sizeof kMobils[0]; i++) {
        RECT r = g_rec.inicials[i];
        int id = kMobils[i];
        if (id == kLlistaExplDirTriarecents) {
            r.right += dx;
            r.bottom += dy;
        } else if (id == kMarc || id == kTipusExplDirTriarecents) {
            r.right += dx;
        } else if (id == kEsborra) {
            // The delete button follows the bottom right corner: a window 50 wider and 30 taller
            // moves it by (50, 30), while the buttons of the last branch move down by 30 and keep
            // their left edge.
            OffsetRect(&r, dx, dy);
        } else {
            OffsetRect(&r, 0, dy);
        }
        MoveWindow(GetDlgItem(dialeg, id), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    MouControlCantonadaInferiorDreta(dialeg, kAgafador);
    InvalidateRect(dialeg, nullptr, TRUE);
}

// A size of 0 loads the icon at the size stored in the resource. The icons are not loaded as
// shared, so Tanca has to destroy them.
HICON CarregaIcona(const char *nom, int mida)
{
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), nom, IMAGE_ICON, mida, mida, 0));
}

void Inicia(HWND dialeg, OPENFILENAMEA *ofn)
{
    g_rec.ofn = ofn;
    g_rec.propietari = ofn->hwndOwner;
    // The chooser becomes the owner in the caller's structure so that a system dialog opened from
    // Explora is modal to it; the caller's owner is kept in g_rec and put back by Tanca.
    ofn->hwndOwner = dialeg;
    const uint32_t flags = uint32_t(ofn->lCustData);
    SetWindowTextA(dialeg, TextMissatgeActual(103).c_str());
    SetDlgItemTextA(dialeg, kEtiquetaLlista, (TextMissatgeActual(7155) + ":").c_str());
    SetDlgItemTextA(dialeg, kMarc, (TextMissatgeActual(1095) + ":").c_str());
    RECT r;
    DonaRectangleControl(dialeg, kOberts, &r, 0);
    MoveWindow(GetDlgItem(dialeg, kOberts), r.left + 30, r.top, std::max(0, int(r.right - r.left - 30)), r.bottom - r.top,
               FALSE);
    const uint16_t etiquetes[3] = {1991, 2105, 2106};
    for (int l = 0; l < 3; l++) {
        SetDlgItemTextA(dialeg, kCaselles[l], TextMissatgeActual(etiquetes[l]).c_str());
        // The boxes must be checked before the list is filled, because OmpleLlistaRecents skips a
        // list whose box is not checked.
        CheckDlgButton(dialeg, kCaselles[l], BST_CHECKED);
    }
    SetDlgItemTextA(dialeg, kEtiquetaTipus, TextMissatgeActual(9159).c_str());
    DivideixFiltre(ofn->lpstrFilter);
    for (const std::string &d : g_rec.descripcions)
        SendDlgItemMessageA(dialeg, kTipusExplDirTriarecents, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.c_str()));
    // nFilterIndex counts from 1: 3 selects position 2, and 0 falls back on the first entry.
    // Setting the selection from code sends no CBN_SELCHANGE, so the list is not refreshed before
    // its columns exist.
    SendDlgItemMessageA(dialeg, kTipusExplDirTriarecents, CB_SETCURSEL, ofn->nFilterIndex ? WPARAM(ofn->nFilterIndex - 1) : 0, 0);
    SetDlgItemTextA(dialeg, IDOK, TextMissatgeActual(521).c_str());
    SetDlgItemTextA(dialeg, IDCANCEL, TextMissatgeActual(522).c_str());
    if (flags & TRIA_ICONES_ESCALADES) {
        const double escala = DonaFactorEscalaPantalla(nullptr);
        // A scale of 1 gives 24 pixels, 1.25 gives 28, and 1.5 or more gives 36.
        const int mida = escala < 1.25 ? 24 : escala < 1.5 ? 28 : 36;
        g_rec.icones[0] = CarregaIcona("ICONOBRIRFITX_g", mida);
        g_rec.icones[1] = CarregaIcona("ICON_ESBORRAR_g", mida);
    } else {
        g_rec.icones[0] = CarregaIcona("ICONOBRIRFITX", 0);
        g_rec.icones[1] = CarregaIcona("ICON_ESBORRAR", 0);
    }
    if (g_rec.icones[0]) SendDlgItemMessageA(dialeg, kExplora, BM_SETIMAGE, IMAGE_ICON, LPARAM(g_rec.icones[0]));
    if (g_rec.icones[1]) SendDlgItemMessageA(dialeg, kEsborra, BM_SETIMAGE, IMAGE_ICON, LPARAM(g_rec.icones[1]));
    g_rec.indicador = CreaIndicadorControl(dialeg, GetModuleHandleA(nullptr), TextMissatgeActual(895).c_str(), kExplora, 1);
    if (g_rec.indicador)
        AfegeixIndicadorControl(g_rec.indicador, dialeg, GetModuleHandleA(nullptr), TextMissatgeActual(843).c_str(), kEsborra);
    const std::string patrons = PatronsTriats(dialeg);
    IniciaLlistaRecents(dialeg, patrons.empty() ? nullptr : patrons.c_str(), ofn->lpstrFile);
    OrdenaLlistaRecents(GetDlgItem(dialeg, kLlistaExplDirTriarecents), OrdreSeleccio);
    // The template's own layout has to be measured before the kept rectangle is applied. The
    // MoveWindow below can send WM_SIZE, and Redimensiona then needs the window and control
    // rectangles already stored.
    GetWindowRect(dialeg, &g_rec.inicial);
    for (size_t i = 0; i < sizeof kMobils / sizeof kMobils[0]; i++)
        DonaRectangleControl(dialeg, kMobils[i], &g_rec.inicials[i], 0);
    if (g_darrer_rectangle.right || g_darrer_rectangle.bottom) {
        const RECT &d = g_darrer_rectangle;
        MoveWindow(dialeg, d.left, d.top, d.right - d.left, d.bottom - d.top, TRUE);
    }
}

// Runs on WM_DESTROY, when the child windows still exist, so the column widths can be read. The
// filter texts and handles are released here, while the sort, the widths and the rectangle stay
// for the next chooser.
void Tanca(HWND dialeg)
{
    if (g_rec.ofn) g_rec.ofn->hwndOwner = g_rec.propietari;
    DesaAmpladesRecents(GetDlgItem(dialeg, kLlistaExplDirTriarecents));
    GetWindowRect(dialeg, &g_darrer_rectangle);
    for (HICON &i : g_rec.icones) {
        if (i) DestroyIcon(i);
        i = nullptr;
    }
    if (g_rec.indicador) DestroyWindow(g_rec.indicador);
    g_rec.indicador = nullptr;
    g_rec.descripcions.clear();
    g_rec.patrons.clear();
}

// Reached from the OK button and from a double click. Without a usable selection it reports and
// leaves the dialog open; otherwise the path goes to the caller's buffer, limited to nMaxFile, and
// the dialog ends.
void Accepta(HWND dialeg)
{
    char cami[MAX_PATH];
    if (DonaFitxerRecentTriat(dialeg, cami) != 0) {
        MostraMissatgeError(TextMissatgeActual(857).c_str());
        return;
    }
    if (g_rec.ofn && g_rec.ofn->lpstrFile) CopiaCadenaAcotada(g_rec.ofn->lpstrFile, cami, g_rec.ofn->nMaxFile);
    EndDialog(dialeg, IDOK);
}

void Esborra(HWND dialeg)
{
    HWND llista = GetDlgItem(dialeg, kLlistaExplDirTriarecents);
    const int n = int(SendMessageA(llista, LVM_GETITEMCOUNT, 0, 0));
    int *indexs = nullptr, n_sel = 0;
    if (DonaSeleccionatsLlistaVista(llista, n, &indexs, &n_sel) != 0) return;
    if (n_sel == 0) {
        free(indexs);
        MostraMissatgeError(TextMissatgeActual(820).c_str());
        return;
    }
    // The rows and g_rec.files are not touched inside the loop, so the indices stay valid until
    // Refresca rebuilds the list. A file hidden as a duplicate of a removed row can then show up
    // under a later list.
    for (int k = n_sel - 1; k >= 0; k--) {
        const auto &fila = g_rec.files[size_t(DonaParamElementLlistaVista(llista, indexs[k]))];
        const std::string &tipus = fila[kColTipus];
        const int l = tipus == TextMissatgeActual(kTipusLlista[0]) ? 0 : tipus == TextMissatgeActual(kTipusLlista[1]) ? 1 : 2;
        NotificaFitxerRecent(CamiFila(fila).c_str(), -1, nullptr, l, 0, 1);
    }
    free(indexs);
    Refresca(dialeg);
}

// Hands the caller's own structure to the system dialog, which writes the chosen path straight
// into it, so Accepta plays no part. If the user cancels there, the chooser stays open.
void Explora(HWND dialeg)
{
    OPENFILENAMEA *ofn = g_rec.ofn;
    LRESULT i = SendDlgItemMessageA(dialeg, kTipusExplDirTriarecents, CB_GETCURSEL, 0, 0);
    // Back to the 1-based numbering of OPENFILENAME: combo position 2 becomes filter 3.
    if (i != CB_ERR) ofn->nFilterIndex = DWORD(i + 1);
    const uint32_t flags = uint32_t(ofn->lCustData);
    BOOL triat = (flags & TRIA_DESA) ? GetSaveFileNameA(ofn) : GetOpenFileNameA(ofn);
    if (triat) EndDialog(dialeg, IDOK);
}

} // namespace

void EscriuCapcaleresRecents(HWND llista, int estat)
{
    // Every heading is rewritten, which also removes the mark of the previous sort column. State 4
    // puts " ^" on column 3, -4 puts " v" there, and 0 marks none.
    for (int c = 0; c < kNColumnes; c++) {
        std::string text = SenseDosPunts(TextMissatgeActual(kCapcaleres[c]));
        if (estat == c + 1) text += " ^";
        if (estat == -(c + 1)) text += " v";
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT;
        col.pszText = text.data();
        SendMessageA(llista, LVM_SETCOLUMNA, WPARAM(c), reinterpret_cast<LPARAM>(&col));
    }
}

void OrdenaLlistaRecents(HWND llista, int estat)
{
    PFNLVCOMPARE compara = ComparaRecentsPerColumna;
    if (estat == 0) compara = ComparaRecentsPerTipus;
    else if (std::abs(estat) - 1 == kColDirectori) compara = ComparaRecentsPerDirectori;
    else if (std::abs(estat) - 1 == kColNom) compara = ComparaRecentsPerNom;
    // The state travels to the callback as its third parameter. Headings change only if the
    // control accepted the sort, so the mark agrees with the order shown.
    if (SendMessageA(llista, LVM_SORTITEMS, WPARAM(estat), reinterpret_cast<LPARAM>(compara)))
        EscriuCapcaleresRecents(llista, estat);
}

int AfegeixEntradaRecent(HWND llista, const char *perfil, const char *seccio, int fila, uint16_t missatge_tipus,
                         const char *patrons, int files_comparar, const char *actual)
{
    // Returns 0 when a row was added and 1 when the entry was skipped or could not be inserted;
    // the caller advances its row number only on 0.
    std::string fitxer = Clau(seccio, "file", perfil);
    if (fitxer.empty()) return 1;
    // A relative path is taken from the folder of the INI file, not from the current directory of
    // the process.
    if (!EsCamiAbsolut(fitxer.c_str())) {
        char carpeta[MAX_PATH], nom[MAX_PATH * 2];
        ExtreuDirectori(carpeta, sizeof carpeta, perfil);
        CopiaCadenaAcotada(nom, fitxer.c_str(), MAX_PATH);
        ComposaCamiFitxer(carpeta, nom, true);
        fitxer = nom;
    }
    // Only the first files_comparar rows are checked for the same file, which are those of the
    // earlier lists. With 0, as for the first list, nothing is compared.
    for (int i = 0; i < files_comparar && size_t(i) < g_rec.files.size(); i++)
        if (MateixFitxer(CamiFila(g_rec.files[size_t(i)]), fitxer)) return 1;
    if (patrons && !CoincideixPatrons(fitxer, patrons)) return 1;

    char nom[MAX_PATH], sense[MAX_PATH], extensio[64], carpeta[MAX_PATH];
    ExtreuNomFitxer(nom, sizeof nom, fitxer.c_str());
    TreuExtensio(sense, sizeof sense, nom);
    DonaExtensioFitxer(extensio, sizeof extensio, fitxer.c_str());
    ExtreuDirectori(carpeta, sizeof carpeta, fitxer.c_str());
    // A root such as "C:\" has length 3 and keeps its separator, without which it would no longer
    // name the root; "C:\maps\" becomes "C:\maps".
    if (strlen(carpeta) > 3) TreuSeparadorFinal(carpeta);
    std::vector<std::string> cel(kNColumnes);
    const std::string titol = Clau(seccio, "Titol", perfil);
    cel[0] = titol.empty() ? sense : titol;
    cel[1] = nom;
    cel[2] = MinusculesAmbAccentsText(extensio);
    cel[3] = DataLocal(Clau(seccio, "date", perfil), true);
    cel[4] = carpeta;
    cel[5] = Clau(seccio, "session", perfil);
    cel[6] = TextMissatgeActual(missatge_tipus);
    cel[7] = Clau(seccio, "EXTENT", perfil);
    cel[8] = Clau(seccio, "topicCategory", perfil);
    const std::string contingut = Clau(seccio, "ContentDate", perfil);
    // This date is converted to local time only when its text ends in Z, the ISO 8601 mark of UTC;
    // otherwise its hours are shown unchanged. The "date" key above is converted in every case.
    cel[9] = DataLocal(contingut, !contingut.empty() && (contingut.back() == 'Z' || contingut.back() == 'z'));
    cel[10] = Clau(seccio, "OrganisationName", perfil);

    LVITEMA element{};
    element.mask = LVIF_TEXT | LVIF_PARAM;
    element.iItem = fila;
    element.pszText = cel[0].data();
    // The item carries the position its cells will take in g_rec.files at the push_back below.
    // Sorting moves items but not this number, so it still leads to the right cells. A failed
    // insertion returns before the push_back, which keeps the two in step.
    element.lParam = LPARAM(g_rec.files.size());
    int index = int(SendMessageA(llista, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&element)));
    if (index < 0) {
        MostraMissatgeError(FormataMissatge(486, 2318L, kModulRecents).c_str());
        return 1;
    }
    for (int c = 1; c < kNColumnes; c++) {
        LVITEMA sub{};
        sub.iSubItem = c;
        sub.pszText = cel[size_t(c)].data();
        SendMessageA(llista, LVM_SETITEMTEXTA, WPARAM(index), reinterpret_cast<LPARAM>(&sub));
    }
    g_rec.files.push_back(cel);
    if (actual && *actual && lstrcmpiA(actual, fitxer.c_str()) == 0) SeleccionaElementLlistaVista(llista, index);
    return 0;
}

void OmpleLlistaRecents(HWND dialeg, const char *patrons, const char *actual)
{
    char perfil[MAX_PATH];
    DonaNomFitxerParDirectQX(perfil);
    OblidaFitxerINI(perfil);
    HWND llista = GetDlgItem(dialeg, kLlistaExplDirTriarecents);
    // Row numbers restart from zero here, so the control must hold no old items;
    // RefrescaLlistaRecents deletes them first, and at start-up there are none.
    g_rec.files.clear();
    int fila = 0;
    for (int l = 0; l < 3; l++) {
        const int n = CompteSeccionsNumeradesINI(PrefixLlistaRecents(l), perfil);
        EnableWindow(GetDlgItem(dialeg, kCaselles[l]), n > 0);
        if (IsDlgButtonChecked(dialeg, kCaselles[l]) != BST_CHECKED) continue;
        // Fixed before the entries of this list are read, so they are compared with earlier lists
        // but not with each other. If the first list adds 4 rows, the second is checked against
        // those 4 throughout.
        const int comparar = int(g_rec.files.size());
        int afegides = 0;
        // Sections are numbered from 1: the list's prefix followed by 1, 2 and so on up to n.
        for (int i = 1; i <= n; i++) {
            const std::string seccio = PrefixLlistaRecents(l) + std::to_string(i);
            if (AfegeixEntradaRecent(llista, perfil, seccio.c_str(), fila, kTipusLlista[l], patrons, comparar, actual) == 0) {
                fila++;
                afegides++;
            }
        }
        // The opened list's box stays usable only while it shows something (it can always be checked again).
        if (l == 0 && n > 0 && !afegides) EnableWindow(GetDlgItem(dialeg, kOberts), FALSE);
    }
    OblidaFitxerINI(perfil);
}

// The order matters: items are deleted before their cells are cleared, and the sort comes last
// because filling appends rows in list order.
void RefrescaLlistaRecents(HWND dialeg, const char *patrons, const char *actual, int estat)
{
    HWND llista = GetDlgItem(dialeg, kLlistaExplDirTriarecents);
    SendMessageA(llista, LVM_DELETEALLITEMS, 0, 0);
    OmpleLlistaRecents(dialeg, patrons, actual);
    OrdenaLlistaRecents(llista, estat);
}

// Creates the columns, so it is called once per dialog; later refreshes go through
// RefrescaLlistaRecents. It leaves the rows unsorted, and Inicia sorts them afterwards.
void IniciaLlistaRecents(HWND dialeg, const char *patrons, const char *actual)
{
    HWND llista = GetDlgItem(dialeg, kLlistaExplDirTriarecents);
    SendMessageA(llista, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    for (int c = 0; c < kNColumnes; c++) {
        std::string text = SenseDosPunts(TextMissatgeActual(kCapcaleres[c]));
        LVCOLUMNA col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = g_amplades[c];
        col.pszText = text.data();
        col.iSubItem = c;
        SendMessageA(llista, LVM_INSERTCOLUMNA, WPARAM(c), reinterpret_cast<LPARAM>(&col));
    }
    OmpleLlistaRecents(dialeg, patrons, actual);
}

// Returns 0 with the path in cami, which must have room for MAX_PATH characters, or 1 when nothing
// is selected or the row is unknown. With several rows selected it shows a notice and takes the
// first.
int DonaFitxerRecentTriat(HWND dialeg, char *cami)
{
    HWND llista = GetDlgItem(dialeg, kLlistaExplDirTriarecents);
    const int n = int(SendMessageA(llista, LVM_GETITEMCOUNT, 0, 0));
    int *indexs = nullptr, n_sel = 0;
    if (DonaSeleccionatsLlistaVista(llista, n, &indexs, &n_sel) != 0 || n_sel == 0) {
        free(indexs);
        return 1;
    }
    if (n_sel > 1) {
        std::string text = TextMissatgeActual(9182) + "." + TextMissatgeActual(896);
        MostraMissatgeInformacio(text.c_str());
    }
    // The item's lParam is needed here, since after a sort the position on screen no longer
    // matches the position in g_rec.files.
    const LPARAM fila = DonaParamElementLlistaVista(llista, indexs[0]);
    free(indexs);
    if (fila < 0 || size_t(fila) >= g_rec.files.size()) return 1;
    CopiaCadenaAcotada(cami, CamiFila(g_rec.files[size_t(fila)]).c_str(), MAX_PATH);
    return 0;
}

void DesaAmpladesRecents(HWND llista)
{
    for (int c = 0; c < kNColumnes; c++) {
        int a = int(SendMessageA(llista, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
        // A width of 0 is not kept: the column would come back invisible the next time.
        if (a > 0) g_amplades[c] = a;
    }
}

INT_PTR CALLBACK ProcDialegRecents(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        Inicia(dialeg, reinterpret_cast<OPENFILENAMEA *>(lparam));
        return TRUE;
    case WM_SIZE:
        // Size messages can arrive before WM_INITDIALOG, when nothing has been measured; the same
        // test guards the minimum size below.
        if (g_rec.inicial.right) Redimensiona(dialeg);
        return TRUE;
    case WM_GETMINMAXINFO:
        if (g_rec.inicial.right) {
            MINMAXINFO *m = reinterpret_cast<MINMAXINFO *>(lparam);
            m->ptMinTrackSize.x = g_rec.inicial.right - g_rec.inicial.left;
            m->ptMinTrackSize.y = g_rec.inicial.bottom - g_rec.inicial.top;
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *h = reinterpret_cast<const NMHDR *>(lparam);
        if (h->idFrom != UINT_PTR(kLlistaExplDirTriarecents)) return FALSE;
        if (h->code == LVN_COLUMNCLICK) {
            const int c = reinterpret_cast<const NMLISTVIEW *>(lparam)->iSubItem;
            // The first click on column 3 gives 4, the second -4, the third 4 again; another
            // column starts ascending. A click cannot produce 0, so the default order by list is
            // not reached again once a heading has been clicked.
            OrdreSeleccio = OrdreSeleccio == c + 1 ? -(c + 1) : c + 1;
            OrdenaLlistaRecents(GetDlgItem(dialeg, kLlistaExplDirTriarecents), OrdreSeleccio);
            return TRUE;
        }
        if (h->code == NM_DBLCLK) {
            Accepta(dialeg);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: Accepta(dialeg); return TRUE;
        case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
        case kOberts:
        case kUsats:
        case kCreats: Refresca(dialeg); return TRUE;
        case kTipusExplDirTriarecents:
            // The combo sends other notifications too, such as opening and closing; rebuilding on
            // those would lose the selected rows for nothing.
            if (HIWORD(wparam) == CBN_SELCHANGE) Refresca(dialeg);
            return TRUE;
        case kExplora: Explora(dialeg); return TRUE;
        case kEsborra: Esborra(dialeg); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY:
        Tanca(dialeg);
        return FALSE;
    default:
        return FALSE;
    }
}

// Returns 1 when a file was chosen, with its path in ofn->lpstrFile, and 0 on cancel, on a null
// ofn or when the dialog cannot be created. The flags travel in lCustData, overwriting what the
// caller had there, and are read again by Inicia and Explora.
int MostraDialegRecents(OPENFILENAMEA *ofn, uint32_t flags)
{
    if (!ofn) return 0;
    ofn->lCustData = LPARAM(flags);
    const char *plantilla = (flags & TRIA_ICONES_ESCALADES) ? "DLG_TRIA_FITXER_RECENT_ICONES_NOVES" : "DLG_TRIA_FITXER_RECENT";
    INT_PTR r = DialogBoxParamA(GetModuleHandleA(nullptr), plantilla, ofn->hwndOwner, ProcDialegRecents,
                                reinterpret_cast<LPARAM>(ofn));
    return r == IDOK ? 1 : 0;
}
