// Dialog control utilities: edit-field readers, progress pumping, placing, list views and tooltips.
#include "controls/ctrldlg.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <commctrl.h>

#include "general/cadenes.h"
#include "general/formtext.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/winsis.h"

namespace {

// Field names, appended edit lines and tooltip texts are all composed here, so a pointer into it
// has to be used before the next of them is built.
char g_text[512]; // the module's composed texts

constexpr int MIDA_CAMP = 40; // at most 39 characters of a field are read

// -2.9e301, kept by its bits so that every build stores the same value.
double RealIndefinit()
{
    const uint64_t bits = 0xFE85A6D6DB406A95ULL;
    double d;
    // Copying the bytes is the defined way to reinterpret the bits as a double; reading them
    // through a cast pointer would break the language's aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The result is a literal for a null name and otherwise points into g_text, so Refusa formats it
// into its own string at once.
const char *NomSenseAmpersand(const char *nom)
{
    if (!nom) return "";
    TreuAmpersand(g_text, nom);
    return g_text;
}

// The one way out for refused input: it gives 1 whatever happens, so a reader can return its
// result directly. Message 517 takes no name; any other number passed ends up as message 8042 with
// the field's name.
int Refusa(HWND dialeg, int id, uint16_t missatge, const char *nom, bool selecciona)
{
    std::string text = missatge == 517 ? FormataMissatge(517) : FormataMissatge(8042, NomSenseAmpersand(nom));
    MostraMissatgeError(text.c_str());
    // This comes after the error box because the box takes the focus while it is open. Selecting
    // from 0 to -1 marks the whole text, so that typing replaces it.
    if (selecciona) {
        SendDlgItemMessageA(dialeg, id, EM_SETSEL, 0, -1);
        SetFocus(GetDlgItem(dialeg, id));
    }
    return 1;
}

// The field's first 39 characters and their class; CLASSE_BUIDA for an empty or blank field.
int LlegeixCamp(HWND dialeg, int id, char *camp)
{
    // Emptied first, so that a control that is missing reads as an empty field and not as leftover
    // stack bytes.
    camp[0] = 0;
    GetDlgItemTextA(dialeg, id, camp, MIDA_CAMP);
    return ClassificaCadenaNumerica(camp, nullptr);
}

// A whole integer of the text within [minim, maxim]; false for anything else.
bool EnterAcotat(const char *text, long long minim, long long maxim, long long *valor)
{
    // strtoll sets errno on overflow but never clears it, so an older ERANGE would make a good
    // number look out of range.
    errno = 0;
    char *fi = nullptr;
    long long v = strtoll(text, &fi, 10);
    // An end pointer that has not moved means no digit was converted; without this test such a
    // text would count as 0.
    if (fi == text || errno == ERANGE) return false;
    while (*fi == ' ') fi++;
    // Spaces after the number are accepted, other text is not: "12  " gives 12, while "12.5" stops
    // at the point and is refused.
    if (*fi) return false;
    if (v < minim || v > maxim) return false;
    *valor = v;
    return true;
}

// Shared body of the integer readers. An empty field gives the default or a refusal, any other
// text must pass the class test and then the limits of T. With T = int16_t the upper limit is
// 32767, so 40000 is refused and not stored as a negative number. *valor is written only on the
// two paths that return 0.
template <typename T>
int LlegeixEnter(HWND dialeg, int id, T *valor, T defecte, const char *nom, int opcions, bool nomes_curt)
{
    char camp[MIDA_CAMP];
    int classe = LlegeixCamp(dialeg, id, camp);
    bool selecciona = (opcions & LLEGEIX_CONTROL_SELECCIONA) != 0;
    if (classe == CLASSE_BUIDA) {
        if (opcions & LLEGEIX_CONTROL_OBLIGATORI) return Refusa(dialeg, id, 8042, nom, selecciona);
        *valor = defecte;
        return 0;
    }
    long long v;
    // A short integer is good for every reader; the longer class is good only when nomes_curt is
    // false.
    bool classe_bona = classe == CLASSE_ENTER_CURT || (!nomes_curt && classe == CLASSE_ENTER);
    // A value beyond the field's width would be stored cut: it is refused like any wrong text.
    if (!classe_bona || !EnterAcotat(camp, (long long)std::numeric_limits<T>::min(),
                                     (long long)std::numeric_limits<T>::max(), &v))
        return Refusa(dialeg, id, 8042, nom, selecciona);
    *valor = T(v);
    return 0;
}

} // namespace

// This is filled by a function call that may run during program start-up, so a static initialiser
// in another module must not count on it being set.
const double VALOR_REAL_INDEFINIT_CONTROL = RealIndefinit();

int LlegeixRealControl(HWND dialeg, int id, double *valor, double defecte, const char *nom, int opcions)
{
    char camp[MIDA_CAMP];
    int classe = LlegeixCamp(dialeg, id, camp);
    bool selecciona = (opcions & LLEGEIX_CONTROL_SELECCIONA) != 0;
    if (classe == CLASSE_BUIDA) {
        if (opcions & LLEGEIX_CONTROL_OBLIGATORI) return Refusa(dialeg, id, 8042, nom, selecciona);
        *valor = defecte;
        return 0;
    }
    double v;
    // The tests run from left to right, so v is looked at only after sscanf has stored it. The
    // last one stops results that %lf can produce but that are not finite, such as a number too
    // large for a double turning into infinity.
    if (classe == CLASSE_NO_NUMERO || sscanf(DonaNumeroCompletatPrecisioDouble(camp), "%lf", &v) != 1 ||
        !std::isfinite(v))
        return Refusa(dialeg, id, 8042, nom, selecciona);
    *valor = v;
    return 0;
}

int LlegeixLongControl(HWND dialeg, int id, int32_t *valor, int32_t defecte, const char *nom, int opcions)
{
    return LlegeixEnter<int32_t>(dialeg, id, valor, defecte, nom, opcions, false);
}

int LlegeixShortControl(HWND dialeg, int id, int16_t *valor, int16_t defecte, const char *nom, int opcions)
{
    // The last argument restricts this reader to the short integer class, before the 16-bit limits
    // are applied.
    return LlegeixEnter<int16_t>(dialeg, id, valor, defecte, nom, opcions, true);
}

int LlegeixEnterControl(HWND dialeg, int id, int *valor, int defecte, const char *nom, int opcions)
{
    return LlegeixEnter<int>(dialeg, id, valor, defecte, nom, opcions, false);
}

// An empty field is stored as the undefined value, or refused with message 517 when a value is
// required. Only the required option is looked at: the select option has no effect, and a refusal
// leaves the focus alone.
int LlegeixRealControlIndefinit(HWND dialeg, int id, double *valor, const char *nom, int opcions)
{
    char camp[MIDA_CAMP];
    if (LlegeixCamp(dialeg, id, camp) == CLASSE_BUIDA) {
        if (opcions & LLEGEIX_CONTROL_OBLIGATORI) return Refusa(dialeg, id, 517, nom, false);
        *valor = VALOR_REAL_INDEFINIT_CONTROL;
        return 0;
    }
    double v;
    if (sscanf(DonaNumeroCompletatPrecisioDouble(camp), "%lf", &v) != 1) return Refusa(dialeg, id, 8042, nom, false);
    *valor = v;
    return 0;
}

int LlegeixEnterControlIndefinit(HWND dialeg, int id, int32_t *valor, const char *nom, int opcions)
{
    char camp[MIDA_CAMP];
    if (LlegeixCamp(dialeg, id, camp) == CLASSE_BUIDA) {
        if (opcions & LLEGEIX_CONTROL_OBLIGATORI) return Refusa(dialeg, id, 517, nom, false);
        *valor = VALOR_ENTER_INDEFINIT_CONTROL;
        return 0;
    }
    // One leading integer converted, as a scanf of "%d" would; one that does not fit 32 bits is refused.
    const char *p = camp;
    while (*p == ' ' || *p == '\t') p++;
    errno = 0;
    char *fi = nullptr;
    long long v = strtoll(p, &fi, 10);
    // The 64-bit conversion makes the 32-bit check possible: 3000000000 converts well but exceeds
    // INT32_MAX and is refused. Text after the digits is not looked at, so "12.7" stores 12.
    if (fi == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return Refusa(dialeg, id, 8042, nom, false);
    *valor = int32_t(v);
    return 0;
}

// *text must be null or come from malloc, since it is released with free, and the caller owns what
// is stored in it. The new text is built in a buffer of its own and replaces the old one only at
// the end, so running out of memory leaves the caller's text as it was.
int LlegeixCadenaControl(HWND dialeg, int id, char **text, const char *nom, int opcions)
{
    bool selecciona = (opcions & LLEGEIX_CONTROL_SELECCIONA) != 0;
    HWND camp = GetDlgItem(dialeg, id);
    int n = GetWindowTextLengthA(camp);
    // The old text is released before the required option is tested, so *text is null whether the
    // empty field is accepted or refused.
    if (n <= 0) {
        if (text) {
            free(*text);
            *text = nullptr;
        }
        if (opcions & LLEGEIX_CONTROL_OBLIGATORI) return Refusa(dialeg, id, 8042, nom, selecciona);
        return 0;
    }
    char *nou = static_cast<char *>(malloc(size_t(n) + 1));
    if (!nou) {
        MostraMissatgeError(FormataMissatge(264).c_str());
        if (selecciona) SetFocus(camp);
        return 1;
    }
    // If the control then delivers nothing, the buffer still holds a valid empty string.
    nou[0] = 0;
    GetWindowTextA(camp, nou, n + 1);
    if (opcions & LLEGEIX_CONTROL_NETEJA) {
        size_t l = strlen(nou);
        while (l > 0 && (nou[l - 1] == ' ' || nou[l - 1] == '\t')) nou[--l] = 0;
        // Line breaks do not end the reading: the user is told, and each CR and each LF becomes a
        // space, so one Windows line break leaves two spaces.
        if (strpbrk(nou, "\r\n")) {
            MostraMissatgeInformacio(FormataMissatge(9385).c_str());
            for (char *p = nou; *p; p++)
                if (*p == '\r' || *p == '\n') *p = ' ';
        }
        // strspn skips the leading blanks, and landing on the terminator means there was nothing
        // else. A field holding just a line break counts as blank too, as it has become two spaces
        // by now.
        bool blanc = nou[strspn(nou, " \t")] == 0;
        // With no place to store the text, the cleaned version goes back into the field; a blank
        // field is left as it is.
        if (!text) {
            if (!blanc) SetWindowTextA(camp, nou);
            free(nou);
            return 0;
        }
        // A blank text is stored as null, the same as an empty field, so callers have one case to
        // test.
        if (blanc) {
            free(nou);
            free(*text);
            *text = nullptr;
            return 0;
        }
    }
    // Without a pointer and without the cleaning option the text has no destination, and the
    // buffer must still be released.
    if (!text) {
        free(nou);
        return 0;
    }
    free(*text);
    *text = nou;
    return 0;
}

// The value returned is the control's reply to the message, not that of anything dispatched later.
// The dispatched messages can run the dialog's own handlers before this returns, so a caller must
// expect to be re-entered.
LRESULT EnviaMissatgeDlgIProcessaCua(HWND dialeg, int id, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    LRESULT r = SendDlgItemMessageA(dialeg, id, missatge, wparam, lparam);
    MSG msg;
    // The dialog as filter takes messages for it and its child windows; those of other windows
    // stay in the queue.
    while (PeekMessageA(&msg, dialeg, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return r;
}

void AfegeixLiniaControlEdicio(HWND dialeg, int id, const char *text)
{
    // 509 characters, the two of the line break and the terminator fill the 512 bytes exactly; a
    // longer text is cut but keeps its line break.
    snprintf(g_text, sizeof g_text, "%.509s\r\n", text ? text : "");
    EnviaMissatgeDlgIProcessaCua(dialeg, id, EM_SETSEL, 0, -1);
    // A start of -1 drops the selection made just before and leaves the caret at the end. With
    // everything still selected, the replacement below would overwrite the existing text instead
    // of adding to it.
    EnviaMissatgeDlgIProcessaCua(dialeg, id, EM_SETSEL, WPARAM(-1), -1);
    EnviaMissatgeDlgIProcessaCua(dialeg, id, EM_REPLACESEL, FALSE, LPARAM(g_text));
    EnviaMissatgeDlgIProcessaCua(dialeg, id, EM_SCROLLCARET, 0, 0);
}

void DonaRectangleControl(HWND dialeg, int id, RECT *rectangle, int marge)
{
    HWND control = id == -1 ? dialeg : GetDlgItem(dialeg, id);
    RECT r{};
    GetWindowRect(control, &r);
    // GetWindowRect gives screen coordinates, so each corner is converted by itself. With a margin
    // of 2, a control at (10,10)-(60,30) in the dialog comes out as (8,8)-(62,32).
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(dialeg, &p[0]);
    ScreenToClient(dialeg, &p[1]);
    rectangle->left = p[0].x - marge;
    rectangle->top = p[0].y - marge;
    rectangle->right = p[1].x + marge;
    rectangle->bottom = p[1].y + marge;
}

void MouControlCantonadaInferiorDreta(HWND dialeg, int id)
{
    RECT control, client;
    DonaRectangleControl(dialeg, id, &control, 0);
    GetClientRect(dialeg, &client);
    int ample = control.right - control.left, alt = control.bottom - control.top;
    // In a client area of 400 by 300, a control of 80 by 25 goes to (320,275). The zero sizes are
    // ignored because of SWP_NOSIZE.
    SetWindowPos(GetDlgItem(dialeg, id), nullptr, client.right - ample, client.bottom - alt, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CanviaBotoPerDefecte(HWND dialeg, int id_focus, int id_nou, int id_antic)
{
    SetFocus(GetDlgItem(dialeg, id_focus));
    // The old button gives up the default style before the new one takes it, so passing the same
    // button for both still leaves it as the default. TRUE makes each repaint at once.
    SendDlgItemMessageA(dialeg, id_antic, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendDlgItemMessageA(dialeg, id_nou, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

int DonaAlcadaFontPunts(HWND finestra, int punts)
{
    HDC dc = GetDC(finestra);
    int ppp = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(finestra, dc);
    // The negative sign asks for a character height rather than a cell height when the value goes
    // into a logical font. 10 points at 96 pixels per inch are 960 / 72 = 13.33, which gives -13.
    // Without a device context, 96 is assumed.
    return -int(std::lround(double(punts) * ppp / 72.0));
}

BOOL IniciaControlsComuns(DWORD classes)
{
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), classes};
    return InitCommonControlsEx(&icc);
}

void DemanaAvisSortidaRatoli(HWND finestra, char *pendent)
{
    if (!pendent || !*pendent) return;
    // The tracking ends with the one WM_MOUSELEAVE it posts, so the caller has to set the flag
    // again before the next one can be asked for.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, finestra, HOVER_DEFAULT};
    _TrackMouseEvent(&tme);
    *pendent = 0;
}

void RepintaFinestra(HWND finestra)
{
    // FALSE leaves the background unerased, which avoids flicker, so the window's own painting
    // must cover its whole area. UpdateWindow then has it painted without waiting for the message
    // queue.
    InvalidateRect(finestra, nullptr, FALSE);
    UpdateWindow(finestra);
}

// Paints straight on the control, outside its WM_PAINT, so the fill lasts only until the control
// next draws itself.
void EsborraFonsControl(HWND dialeg, int id)
{
    HWND control = GetDlgItem(dialeg, id);
    RECT r;
    GetClientRect(control, &r);
    HDC dc = GetDC(control);
    if (!dc) return;
    HBRUSH brotxa = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &r, brotxa);
    DeleteObject(brotxa);
    ReleaseDC(control, dc);
}

// ---------------------------------------------------------------------------------------------------------
// List views.

namespace {
// The macro that sets these gives no mask, so they replace the view's whole extended style: check
// boxes or any other extended style set before are lost.
constexpr DWORD ESTILS_LLISTA = LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
}

void BuidaLlistaVista(HWND llista)
{
    ListView_DeleteAllItems(llista);
    ListView_SetExtendedListViewStyle(llista, ESTILS_LLISTA);
}

// Replaces the columns of the view by a single one without a heading. n_columnes must be the
// number of columns before the call; a failure part way gives 1 and leaves the steps already done.
int PreparaColumnaUnicaLlistaVista(HWND dialeg, int id, int n_columnes, int amplada, int alineacio)
{
    HWND llista = GetDlgItem(dialeg, id);
    if (!llista) return 1;
    ListView_SetExtendedListViewStyle(llista, ESTILS_LLISTA);
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_WIDTH;
    col.fmt = alineacio;
    col.cx = amplada;
    // The new column goes in first because a list view may not let its column zero be deleted; the
    // old ones move up by one and can then be removed.
    if (ListView_InsertColumn(llista, 0, &col) != 0) return 1;
    if (!ListView_DeleteAllItems(llista)) return 1;
    // Each deletion shifts the rest down, so index 1 is deleted every time: with 3 old columns
    // there are 4 after the insertion, and three deletions leave the new one.
    for (int i = 0; i < n_columnes; i++)
        if (!ListView_DeleteColumn(llista, 1)) return 1;
    return 0;
}

void SeleccionaElementLlistaVista(HWND llista, int index)
{
    // Only this item's state is changed, so in a view that allows several selections the others
    // stay selected.
    ListView_SetItemState(llista, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(llista, index, FALSE);
}

// When nothing is selected *index is set to n, one past the last item, and the result is 1.
int DonaPrimerSeleccionatLlistaVista(HWND llista, int n, int *index)
{
    for (int i = 0; i < n; i++)
        if (ListView_GetItemState(llista, i, LVIS_SELECTED) & LVIS_SELECTED) {
            *index = i;
            return 0;
        }
    *index = n;
    return 1;
}

// The caller releases *indexs with free. The array has room for all n items, so only its first
// *n_seleccionats entries count: with items 1 and 4 of 6 selected it holds 1 and 4 and the count
// is 2. With n positive and no selection it is still allocated; with n zero or less it is null.
int DonaSeleccionatsLlistaVista(HWND llista, int n, int **indexs, int *n_seleccionats)
{
    *n_seleccionats = 0;
    *indexs = nullptr;
    if (n <= 0) return 0;
    int *a = static_cast<int *>(calloc(size_t(n), sizeof(int)));
    if (!a) {
        MostraMissatgeError(FormataMissatge(264).c_str());
        return 1;
    }
    for (int i = 0; i < n; i++)
        if (ListView_GetItemState(llista, i, LVIS_SELECTED) & LVIS_SELECTED) a[(*n_seleccionats)++] = i;
    *indexs = a;
    return 0;
}

// 0 stands for an item that could not be read, but an item whose own value is 0 gives the same.
LPARAM DonaParamElementLlistaVista(HWND llista, int index)
{
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!ListView_GetItem(llista, &item)) return 0;
    return item.lParam;
}

// ---------------------------------------------------------------------------------------------------------
// Tooltips.

namespace {

// The text a tool shows, passed through the replaceable text hook (the copy lives in the module buffer).
char *TextEina(const char *text)
{
    CopiaCadenaAmbMida(g_text, text ? text : "", sizeof g_text);
    return FuncioIdentitat(g_text);
}

HWND NovaFinestraEines(HWND propietari, HINSTANCE instancia, DWORD estil)
{
    // TTS_ALWAYSTIP lets the tips appear even while the owner is inactive, and TTS_NOPREFIX keeps
    // ampersands in the text as they are.
    return CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | estil,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, propietari, nullptr,
                           instancia, nullptr);
}

// A tool is identified by its window and id together, so later calls must pass the same pair as
// the one that added it. The text pointer leads to the shared buffer: send the structure before
// building another.
TOOLINFOA Eina(UINT flags, HWND propietari, UINT_PTR id, HINSTANCE instancia, const char *text)
{
    TOOLINFOA ti{};
    // The shorter version 2 size is accepted by old and new common controls alike; with the full
    // size, adding a tool can fail on the older ones.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.uFlags = flags;
    ti.hwnd = propietari;
    ti.uId = id;
    ti.hinst = instancia;
    ti.lpszText = TextEina(text);
    return ti;
}

// A new tooltip keeps its first tool, or it is reported and destroyed.
HWND AmbPrimeraEina(HWND indicador, bool afegida, int activa)
{
    if (!afegida) {
        MostraMissatgeError("Could not create the ToolTip control");
        DestroyWindow(indicador);
        return nullptr;
    }
    if (activa) ActivaIndicador(indicador);
    return indicador;
}

void AlDamunt(HWND indicador)
{
    SetWindowPos(indicador, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace

HWND CreaIndicadorSeguiment(HWND propietari, HINSTANCE instancia, const char *text, int globus)
{
    HWND indicador = NovaFinestraEines(propietari, instancia, globus ? TTS_BALLOON : 0);
    if (!indicador) return nullptr;
    AlDamunt(indicador);
    // A tracking tool stays hidden until it is activated and then stands exactly where it is told.
    // Showing and hiding it name the tool by the same owner and id 0.
    TOOLINFOA ti = Eina(TTF_TRACK | TTF_ABSOLUTE, propietari, 0, instancia, text);
    return AmbPrimeraEina(indicador, SendMessageA(indicador, TTM_ADDTOOLA, 0, LPARAM(&ti)) != 0, 0);
}

void MostraIndicadorSeguiment(HWND indicador, HINSTANCE instancia, HWND propietari, POINT punt, char *mostrat,
                              const char *text, int amplada_maxima, int icona_titol, const char *titol,
                              const COLORREF *color_fons, const COLORREF *color_text)
{
    if (!indicador) return;
    // -1 removes the width limit, so the text is not wrapped.
    SendMessageA(indicador, TTM_SETMAXTIPWIDTH, 0, amplada_maxima <= 0 ? -1 : amplada_maxima);
    PosaTitolIndicador(indicador, icona_titol, titol);
    if (color_fons) PosaColorFonsIndicador(indicador, *color_fons);
    if (color_text) PosaColorTextIndicador(indicador, *color_text);
    TOOLINFOA ti = Eina(TTF_TRACK | TTF_ABSOLUTE, propietari, 0, instancia, text);
    SendMessageA(indicador, TTM_UPDATETIPTEXTA, 0, LPARAM(&ti));
    // Activated only on the change from hidden to shown; later calls just refresh the text and the
    // position. With a null flag the tip is never activated here.
    if (mostrat && !*mostrat) {
        SendMessageA(indicador, TTM_TRACKACTIVATE, TRUE, LPARAM(&ti));
        *mostrat = 1;
    }
    // The point is in screen coordinates, packed as two 16-bit halves.
    SendMessageA(indicador, TTM_TRACKPOSITION, 0, MAKELPARAM(punt.x, punt.y));
}

void AmagaIndicadorSeguiment(HWND indicador, HWND propietari, char *mostrat, char *segon)
{
    if (!mostrat || !*mostrat) return;
    *mostrat = 0;
    if (segon) *segon = 0;
    // No text is needed: the owner and id 0 are enough to find the tool being hidden.
    TOOLINFOA ti = Eina(TTF_TRACK | TTF_ABSOLUTE, propietari, 0, nullptr, nullptr);
    SendMessageA(indicador, TTM_TRACKACTIVATE, FALSE, LPARAM(&ti));
}

BOOL AfegeixEinaIndicador(HWND indicador, HWND propietari, HINSTANCE instancia, const char *text, int esquerra,
                          int dalt, int dreta, int baix, UINT_PTR id_eina)
{
    if (!indicador) return FALSE;
    // TTF_SUBCLASS makes the tooltip watch the owner's mouse messages by itself, so the owner need
    // not relay them. The rectangle is in the owner's client coordinates.
    TOOLINFOA ti = Eina(TTF_SUBCLASS, propietari, id_eina, instancia, text);
    ti.rect = RECT{esquerra, dalt, dreta, baix};
    return SendMessageA(indicador, TTM_ADDTOOLA, 0, LPARAM(&ti)) != 0;
}

BOOL AfegeixIndicadorControl(HWND indicador, HWND dialeg, HINSTANCE instancia, const char *text, int id_control)
{
    if (!indicador) return FALSE;
    HWND control = GetDlgItem(dialeg, id_control);
    // The tool belongs to the control's own window, not the dialog, so its rectangle is the
    // control's client area.
    TOOLINFOA ti = Eina(TTF_SUBCLASS, control, UINT_PTR(id_control), instancia, text);
    GetClientRect(control, &ti.rect);
    return SendMessageA(indicador, TTM_ADDTOOLA, 0, LPARAM(&ti)) != 0;
}

HWND CreaIndicadorRectangle(HWND propietari, HINSTANCE instancia, const char *text, int esquerra, int dalt,
                            int dreta, int baix, UINT_PTR id_eina, int activa)
{
    HWND indicador = NovaFinestraEines(propietari, instancia, 0);
    if (!indicador) return nullptr;
    return AmbPrimeraEina(indicador, AfegeixEinaIndicador(indicador, propietari, instancia, text, esquerra, dalt,
                                                          dreta, baix, id_eina),
                          activa);
}

HWND CreaIndicadorControl(HWND dialeg, HINSTANCE instancia, const char *text, int id_control, int activa)
{
    HWND indicador = NovaFinestraEines(dialeg, instancia, 0);
    if (!indicador) return nullptr;
    return AmbPrimeraEina(indicador, AfegeixIndicadorControl(indicador, dialeg, instancia, text, id_control), activa);
}

void CanviaTextIndicadorControl(HWND indicador, HWND dialeg, HINSTANCE instancia, const char *text, int id_control)
{
    if (!indicador) return;
    // The control's handle and id must match those AfegeixIndicadorControl registered; flags and
    // rectangle play no part in a text update.
    TOOLINFOA ti = Eina(0, GetDlgItem(dialeg, id_control), UINT_PTR(id_control), instancia, text);
    SendMessageA(indicador, TTM_UPDATETIPTEXTA, 0, LPARAM(&ti));
}

void ActivaIndicador(HWND indicador)
{
    if (!indicador) return;
    // Put back on top each time, since DesactivaIndicador takes the window out of the topmost
    // group.
    AlDamunt(indicador);
    SendMessageA(indicador, TTM_ACTIVATE, TRUE, 0);
}

void DesactivaIndicador(HWND indicador)
{
    if (!indicador) return;
    SetWindowPos(indicador, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(indicador, TTM_ACTIVATE, FALSE, 0);
}

BOOL PosaTitolIndicador(HWND indicador, int icona, const char *titol)
{
    if (icona < TTI_NONE || icona > TTI_ERROR) return 0;
    return SendMessageA(indicador, TTM_SETTITLEA, WPARAM(icona), LPARAM(titol ? titol : "")) != 0;
}

COLORREF DonaColorTextIndicador(HWND indicador) { return COLORREF(SendMessageA(indicador, TTM_GETTIPTEXTCOLOR, 0, 0)); }
// With visual styles active, the tooltip is drawn from the theme and this colour has no visible
// effect.
void PosaColorTextIndicador(HWND indicador, COLORREF color) { SendMessageA(indicador, TTM_SETTIPTEXTCOLOR, color, 0); }
COLORREF DonaColorFonsIndicador(HWND indicador) { return COLORREF(SendMessageA(indicador, TTM_GETTIPBKCOLOR, 0, 0)); }
void PosaColorFonsIndicador(HWND indicador, COLORREF color) { SendMessageA(indicador, TTM_SETTIPBKCOLOR, color, 0); }

std::string DonaTextControl(HWND dialeg, int id)
{
    HWND c = GetDlgItem(dialeg, id);
    if (!c) return "";
    const int n = GetWindowTextLengthA(c);
    // One more byte than the reported length, for the terminator that GetWindowTextA writes.
    std::string text(size_t(n > 0 ? n : 0) + 1, '\0');
    GetWindowTextA(c, text.data(), int(text.size()));
    // The reported length may exceed the real one, so the string is cut at the first null;
    // otherwise it would carry null characters at its end.
    text.resize(strlen(text.c_str()));
    return text;
}

void PosaTextControl(HWND dialeg, int id, const std::string &text) { SetDlgItemTextA(dialeg, id, text.c_str()); }

void ActivaControl(HWND dialeg, int id, bool activa) { EnableWindow(GetDlgItem(dialeg, id), activa ? TRUE : FALSE); }

void MostraControl(HWND dialeg, int id, bool mostra) { ShowWindow(GetDlgItem(dialeg, id), mostra ? SW_SHOW : SW_HIDE); }
