// Coloured size grips, colour swatches and the colour dialog with its recent colours. The two registers keep
// the previous window procedure of every subclassed control; a removed entry keeps its slot until the whole
// register is empty, so the indices handed out stay valid.
#include "ctrlcolor.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/missatge.h"

namespace {

struct EntradaSubclasse {
    HWND control;
    WNDPROC anterior;
};

struct Registre {
    EntradaSubclasse *entrades = nullptr;
    int n = 0;
};
Registre g_agafadors, g_mostres;

// Most recent first; black at start.
COLORREF g_recents[16];
COLORREF g_descartat = 0;
bool g_empes = false; // a mode 2 push that has not been undone

CHOOSECOLORA g_tria;
bool g_tria_preparat = false;

int Subclassifica(Registre &r, HWND control, COLORREF *color, int *index, WNDPROC procediment)
{
    void *nou = realloc(r.entrades, size_t(r.n + 1) * sizeof(EntradaSubclasse));
    if (!nou) {
        MostraErrorMancaMemoria();
        return 1;
    }
    r.entrades = static_cast<EntradaSubclasse *>(nou);
    if (index) *index = r.n;
    EntradaSubclasse &e = r.entrades[r.n++];
    e.control = control;
    e.anterior = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procediment)));
    if (color) SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(color));
    return 0;
}

int Dessubclassifica(Registre &r, int index)
{
    if (index >= 0 && index < r.n && r.entrades[index].control) {
        SetWindowLongPtrA(r.entrades[index].control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(r.entrades[index].anterior));
        r.entrades[index] = EntradaSubclasse{nullptr, nullptr};
    }
    for (int i = 0; i < r.n; i++)
        if (r.entrades[i].control) return i;
    free(r.entrades);
    r.entrades = nullptr;
    r.n = 0;
    return 0;
}

const EntradaSubclasse *Cerca(const Registre &r, HWND control)
{
    for (int i = 0; i < r.n; i++)
        if (r.entrades[i].control == control) return &r.entrades[i];
    return nullptr;
}

const COLORREF *ColorDe(HWND control)
{
    return reinterpret_cast<const COLORREF *>(GetWindowLongPtrA(control, GWLP_USERDATA));
}

// The colour goes first and the others one place back; what falls off the end is remembered.
void EmpenyPrimer(COLORREF color, COLORREF *caigut)
{
    *caigut = g_recents[15];
    memmove(g_recents + 1, g_recents, 15 * sizeof(COLORREF));
    g_recents[0] = color;
}

// Undoes a push: the colours one place forward and the fallen one back at the end.
void RecuperaDarrer(COLORREF caigut)
{
    memmove(g_recents, g_recents + 1, 15 * sizeof(COLORREF));
    g_recents[15] = caigut;
}

} // namespace

int SubclassificaAgafadorColor(HWND control, COLORREF *color, int *index, WNDPROC procediment)
{
    return Subclassifica(g_agafadors, control, color, index, procediment);
}

int SubclassificaMostraColor(HWND control, COLORREF *color, int *index, WNDPROC procediment)
{
    return Subclassifica(g_mostres, control, color, index, procediment);
}

int DessubclassificaAgafadorColor(int index) { return Dessubclassifica(g_agafadors, index); }
int DessubclassificaMostraColor(int index) { return Dessubclassifica(g_mostres, index); }

LRESULT CALLBACK ProcAgafadorColor(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    const EntradaSubclasse *e = Cerca(g_agafadors, finestra);
    if (!e) return 1;
    const WNDPROC anterior = e->anterior;
    const COLORREF *color = ColorDe(finestra);
    if (color && missatge == WM_PAINT && *color != SENSE_COLOR_CONTROL) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(finestra, &ps);
        if (dc) {
            RECT r;
            GetClientRect(finestra, &r);
            HBRUSH fons = CreateSolidBrush(*color);
            if (fons) {
                FillRect(dc, &r, fons);
                DeleteObject(fons);
            }
            HPEN blanc = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)), gris = CreatePen(PS_SOLID, 1, RGB(178, 178, 178));
            HGDIOBJ previ = SelectObject(dc, blanc);
            for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
                SelectObject(dc, (k % 4 == 0) ? blanc : gris);
                MoveToEx(dc, r.left + k, r.bottom - 1, nullptr);
                LineTo(dc, r.right, r.top + k);
            }
            SelectObject(dc, previ);
            DeleteObject(blanc);
            DeleteObject(gris);
        }
        EndPaint(finestra, &ps);
    }
    return CallWindowProcA(anterior, finestra, missatge, wparam, lparam);
}

LRESULT CALLBACK ProcControlMostraColor(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    const EntradaSubclasse *e = Cerca(g_mostres, finestra);
    if (!e) return 1;
    const WNDPROC anterior = e->anterior;
    const COLORREF *color = ColorDe(finestra);
    if (!color) return CallWindowProcA(anterior, finestra, missatge, wparam, lparam);
    const LRESULT resultat = CallWindowProcA(anterior, finestra, missatge, wparam, lparam);
    if (missatge != WM_PAINT) return resultat;
    HDC dc = GetDC(finestra);
    if (!dc) return 1;
    RECT r;
    GetClientRect(finestra, &r);
    r.left += 3;
    r.top += 3;
    r.right -= 4;
    r.bottom -= 4;
    if (*color != SENSE_COLOR_CONTROL) PintaRectangleColor(dc, &r, *color);
    ReleaseDC(finestra, dc);
    return resultat;
}

int PintaRectangleColor(HDC dc, const RECT *rectangle, COLORREF color)
{
    HBRUSH brotxa = CreateSolidBrush(color);
    if (!brotxa) return 1;
    HGDIOBJ previ = SelectObject(dc, brotxa);
    if (!previ) {
        DeleteObject(brotxa);
        return 1;
    }
    Rectangle(dc, rectangle->left, rectangle->top, rectangle->right, rectangle->bottom);
    SelectObject(dc, previ);
    DeleteObject(brotxa);
    return 0;
}

void PreparaTriaColor(HWND propietari, CHOOSECOLORA *registre, COLORREF colors[16])
{
    for (int i = 0; i < 16; i++) colors[i] = RGB(255, 255, 255);
    memset(registre, 0, sizeof *registre);
    registre->lStructSize = sizeof *registre;
    registre->hwndOwner = propietari;
    registre->rgbResult = 0;
    registre->lpCustColors = colors;
    registre->Flags = CC_RGBINIT;
}

void ActualitzaColorsPersonalitzats(int mode, COLORREF color)
{
    // An undo takes back only a push that happened: comparing colours would miss it on a list that holds
    // the same colour twice, and would drop a colour when nothing was pushed.
    if (mode == 2) {
        if (color != g_recents[0]) {
            EmpenyPrimer(color, &g_descartat);
            g_empes = true;
        }
    } else if (g_empes) {
        RecuperaDarrer(g_descartat);
        g_empes = false;
    }
}

BOOL TriaColor(COLORREF *color)
{
    if (!color) return FALSE;
    if (!g_tria_preparat) {
        // The shared record works on the recent colours themselves.
        memset(&g_tria, 0, sizeof g_tria);
        g_tria.lStructSize = sizeof g_tria;
        g_tria.Flags = CC_RGBINIT;
        g_tria_preparat = true;
    }
    g_tria.lpCustColors = g_recents;
    ActualitzaColorsPersonalitzats(2, *color);
    HWND activa = GetActiveWindow();
    HWND propietari_previ = g_tria.hwndOwner;
    g_tria.hwndOwner = activa;
    g_tria.rgbResult = g_recents[0];
    BOOL triat = ChooseColorA(&g_tria);
    if (triat) *color = g_tria.rgbResult;
    g_tria.hwndOwner = propietari_previ;
    if (activa) SetFocus(activa);
    return triat ? TRUE : FALSE;
}

int TriaColorAmbHistorial(HWND propietari, COLORREF *color)
{
    if (!color) return 0;
    COLORREF recordat = 0;
    const bool empes = *color != g_recents[0];
    if (empes) EmpenyPrimer(*color, &recordat);
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = propietari;
    cc.rgbResult = *color;
    cc.lpCustColors = g_recents;
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (ChooseColorA(&cc)) {
        *color = cc.rgbResult;
        return 1;
    }
    // Only a push of this call is undone: a list left as it was keeps its most recent colour.
    if (empes) RecuperaDarrer(recordat);
    return 0;
}

const COLORREF *DonaColorsRecents(void) { return g_recents; }
