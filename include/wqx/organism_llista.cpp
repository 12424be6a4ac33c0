// The organisations list dialog. The caller's array is edited in place and kept sorted (role, then
// organisation, individual and position names); the rows follow it, so a row's index is its party's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <commctrl.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/cadenes.h"
#include "general/cerca.h"
#include "general/formtext.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "metadata/copiamd.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "organism.h"
#include "organism_mida.h"

// Runs a modal dialog over a party array that belongs to the caller, and fills list views with the
// same columns for callers outside the dialog. ProcDialegOrganismes starts with
// IniciaOrganismLlista, which resets the shared state g_l, takes a backup and fills the rows; the
// button handlers then change the caller's array at once and rebuild the rows through Omple. OK
// therefore only closes, while Cancel first puts the backup back with RestauraCopia. WM_DESTROY
// keeps the column widths and window rectangle for the next opening and frees any backup left. All
// handlers share the single g_l, so the code relies on one such dialog being open at a time.
int (*CopiaSeguretatOrganismes)(const DADES_ORGANISME *origen, uint32_t n, DADES_ORGANISME **desti,
                                uint32_t *n_desti) = CopiaLlistaOrganismes;

namespace {

constexpr int kLlista = 1215, kEdita = 350, kAfegeixOrganismLlista = 348, kCopia = 1220, kPropi = 1235, kEsborraOrganismLlista = 349,
              kAgafadorOrganismLlista = 1236;
// Role values use the same numbering that indexes RolsOrganisme, so they must change together with
// that table.
constexpr int kRolDesconegut = 13, kRolProcessador = 6, kRolAutor = 4;
constexpr uint32_t kCopiaMantenintNom = 0x1000000;

// The captions stay empty because IniciaOrganismLlista writes them in the current language. The
// list ends at x = 4 + 370 = 374 and the buttons run from 377 to 417, inside the width of 419;
// widening one means moving the other.
compat::DialogTemplate PlantillaLlista()
{
    compat::DialogTemplate t;
    t.name = DLG_ORGANISME;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    t.cx = 419;
    t.cy = 225;
    t.font = "Microsoft Sans Serif";
    t.point_size = 9;
    const DWORD boto = BS_PUSHBUTTON | WS_TABSTOP;
    t.items = {
        {"SysListView32", "", kLlista,
         LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP, 4, 4, 370, 200},
        {"Button", "", kEdita, boto, 377, 46, 40, 14},
        {"Button", "", kAfegeixOrganismLlista, boto, 377, 82, 40, 14},
        {"Button", "", kCopia, boto | BS_MULTILINE, 377, 100, 40, 26},
        {"Button", "", kPropi, boto | BS_MULTILINE, 377, 129, 40, 26},
        {"Button", "", kEsborraOrganismLlista, boto, 377, 162, 40, 13},
        {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 1, 208, 50, 14},
        {"Button", "", IDCANCEL, boto, 56, 208, 50, 14},
        {"ScrollBar", "", kAgafadorOrganismLlista, SBS_SIZEGRIP, 411, 217, 8, 8},
    };
    return t;
}
// Registration happens during static initialisation, so the template is known by name before a
// dialog can be opened.
const compat::DialogRegistration kPlantillaLlista([] { return PlantillaLlista(); });

// Starting widths, overwritten when the dialog is destroyed, so a width the user drags lasts until
// the program ends.
int g_amplades[N_COLUMNES_ORGANISMES] = {57, 40, 92, 60, 95, 82, 78, 47};
// All zero until a dialog has been sized or closed; IniciaOrganismLlista takes a zero right or
// bottom as "nothing remembered".
RECT g_darrer_rectangle_organism_llista{};

// State of one opening. IniciaOrganismLlista overwrites it by plain assignment, which frees
// nothing, so the backup pointers must have been released or handed over by then; AlliberaCopia in
// WM_DESTROY sees to that.
struct EstatLlista {
    PARAMETRES_LLISTA_ORGANISMES *param = nullptr;
    HWND llista = nullptr;
    // Backup of the whole metadata, used when bd_documental is set; otherwise copia and n_copia
    // hold a backup of the array alone.
    METADADES_CAPA *md_copia = nullptr;
    DADES_ORGANISME *copia = nullptr;
    uint32_t n_copia = 0;
    // Set only once the backup step has succeeded. It is separate from the pointers because an
    // empty list or absent metadata can legitimately leave them null.
    bool hi_ha_copia = false;
    // Window rectangle at opening, before a remembered size is applied. Its right edge stays zero
    // until it is measured, and the size handlers test that to ignore early messages.
    RECT inicial{};
    // Opening rectangle of each control that moves or grows, by control id; the size grip is
    // placed separately.
    std::vector<std::pair<int, RECT>> controls;
};
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
EstatLlista &g_l = *new EstatLlista;

const char *TitolOrganismLlista() { return g_l.param->titol ? g_l.param->titol : DonaBannerPrograma(); }
// N and Arr return references through the caller's own pointers, so assigning to them changes what
// the caller sees. During an addition the array holds one element more than N() says: the new one
// sits at index N() until it is accepted.
uint32_t &N() { return *g_l.param->n; }
DADES_ORGANISME *&Arr() { return *g_l.param->organismes; }

// Adapts the typed comparison to the untyped signature that qsort and ColocaElementOrdenat expect.
int ComparaOrganismes(const void *a, const void *b)
{
    return ComparaOrganismesPerOrdenar(static_cast<const DADES_ORGANISME *>(a), static_cast<const DADES_ORGANISME *>(b));
}

void InsereixCella(HWND llista, int fila, int columna, const std::string &text)
{
    LVITEMA it{};
    it.iSubItem = columna;
    it.pszText = const_cast<char *>(text.c_str());
    SendMessageA(llista, LVM_SETITEMTEXTA, WPARAM(fila), LPARAM(&it));
}

// Only column 0 can be given on insertion; the other cells are set afterwards on the index k that
// the control returns. cel_les must hold N_COLUMNES_ORGANISMES strings.
void InsereixFila(HWND llista, int fila, const DADES_ORGANISME *o, LPARAM valor, const std::string cel_les[8])
{
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = fila;
    it.pszText = const_cast<char *>(cel_les[0].c_str());
    it.lParam = valor;
    const int k = int(SendMessageA(llista, LVM_INSERTITEMA, 0, LPARAM(&it)));
    for (int c = 1; c < N_COLUMNES_ORGANISMES; c++) InsereixCella(llista, k, c, cel_les[c]);
    (void)o;
}

// Has to follow every change to the array: each row carries a pointer to its party, and growing,
// sorting or removing makes those pointers stale.
void Omple() { OmpleLlistaOrganismes(g_l.llista, N(), Arr()); }

// The sub-dialog on one party.
struct ResultatComplet {
    INT_PTR resultat;
    // Mode as the sub-dialog left it; the callers treat MODE_ORGANISME_BUIT as a party left empty,
    // even after OK.
    uint32_t mode;
};
// The sub-dialog edits *o directly, so the array must not be reallocated while it is open. The
// mode is read back from c after it closes, since the result code alone does not tell an emptied
// party from a filled one.
ResultatComplet ObreComplet(HWND d, DADES_ORGANISME *o, uint32_t mode, uint32_t posicio)
{
    const PARAMETRES_LLISTA_ORGANISMES *p = g_l.param;
    PARAMETRES_ORGANISME_COMPLET c{};
    c.titol = p->titol;
    c.icones_noves = p->icones_noves;
    c.icona_multilingue = p->icona_multilingue;
    c.icona_afegeix = p->icona_afegeix;
    c.icona_edita = p->icona_edita;
    c.icona_esborra = p->icona_esborra;
    c.icona_reserva = p->icona_reserva;
    c.icona_anterior = p->icona_anterior;
    c.icona_seguent = p->icona_seguent;
    c.mode = mode;
    c.organisme = o;
    c.bd_documental = p->bd_documental;
    // In a process list the role is fixed, which is why the callers set it before opening the
    // sub-dialog.
    c.rol_editable = p->tipus_llista == LLISTA_ORGANISMES_PROCES ? 0 : 1;
    c.metadades = p->metadades ? *p->metadades : nullptr;
    c.idiomes = p->idiomes;
    c.posicio = posicio;
    INT_PTR r = DialogBoxParamA(nullptr, p->icones_noves ? DLG_DADES_ORGANISME_COMPLET_ICONES_NOVES : DLG_DADES_ORGANISME_COMPLET,
                                d, ProcDialegDadesOrganismeComplet, reinterpret_cast<LPARAM>(&c));
    return {r, c.mode};
}

// One more zero-filled party at the end (not yet counted); null when out of memory (reported).
DADES_ORGANISME *CreixArray()
{
    // With three parties this asks for four elements and passes the size of three as the part
    // already in use. N() stays at 3, so an abandoned addition needs no change to the count.
    void *nou = ReassignaMemoriaAmbZeros(Arr(), size_t(N() + 1) * sizeof(DADES_ORGANISME), size_t(N()) * sizeof(DADES_ORGANISME));
    if (!nou) {
        MostraMissatgeErrorAmbTitol(TextMissatgeActual(264).c_str(), TitolOrganismLlista());
        return nullptr;
    }
    // Must precede the initialisation below, because the block may have moved and Arr() has to
    // point at the new one. On failure Arr() is left as it was.
    Arr() = static_cast<DADES_ORGANISME *>(nou);
    InicialitzaOrganisme(&Arr()[N()]);
    return &Arr()[N()];
}

// Keeps the rule that an empty list has a null array. It also drops the single slot that
// CreixArray made when the first addition is abandoned.
void AlliberaSiBuit()
{
    if (N() == 0) {
        free(Arr());
        Arr() = nullptr;
    }
}

// Expects N() to be already raised, so that the new party is the last counted element and the ones
// before it are in order.
void ColocaDarrer()
{
    DADES_ORGANISME temporal;
    ColocaElementOrdenat(&Arr()[N() - 1], &temporal, Arr(), N(), sizeof(DADES_ORGANISME), ComparaOrganismes);
}

// The party's own memory goes first, because the move overwrites its pointers. With five parties
// and i = 1, three elements shift down; for the last party nothing moves. The block keeps its size
// until the list is empty.
void TreuOrganisme(uint32_t i)
{
    AlliberaOrganisme(&Arr()[i]);
    memmove(Arr() + i, Arr() + i + 1, (N() - i - 1) * sizeof(DADES_ORGANISME));
    N()--;
    AlliberaSiBuit();
}

// The index of the selected row, after message 819 when there is none.
bool SeleccionatOrganismLlista(uint32_t *i)
{
    int k = 0;
    // An empty list is caught before asking the control, and k counts only when the call returns
    // 0.
    if (N() == 0 || DonaPrimerSeleccionatLlistaVista(g_l.llista, int(N()), &k) != 0) {
        std::string t = FormataMissatge(819, TextMissatgeActual(51552).c_str());
        MostraMissatgeInformacioAmbTitol(t.c_str(), TitolOrganismLlista());
        return false;
    }
    *i = uint32_t(k);
    return true;
}

void AfegeixOrganismLlista(HWND d)
{
    DADES_ORGANISME *nou = CreixArray();
    if (!nou) return;
    // The sub-dialog will not let the user change the role in a process list, so it is preset
    // here.
    if (g_l.param->tipus_llista == LLISTA_ORGANISMES_PROCES) nou->role = kRolProcessador;
    ResultatComplet r = ObreComplet(d, nou, MODE_ORGANISME_NOU, N());
    if (r.resultat != IDOK || r.mode == MODE_ORGANISME_BUIT) {
        // The rejected party sits just past the counted ones: its contents are freed and N() needs
        // no correction.
        AlliberaOrganisme(&Arr()[N()]);
        AlliberaSiBuit();
    } else {
        // The count goes up first because ColocaDarrer takes the element at N() - 1.
        N()++;
        ColocaDarrer();
    }
    // Needed after a rejected addition too, since CreixArray may have moved the array the rows
    // point into.
    Omple();
}

void Edita(HWND d)
{
    uint32_t i = 0;
    if (!SeleccionatOrganismLlista(&i)) return;
    // An inherited party cannot be edited; the request is dropped without a message.
    if (Arr()[i].NivellHerencia != 0) return;
    ResultatComplet r = ObreComplet(d, &Arr()[i], MODE_ORGANISME_EDITA, i);
    if (r.resultat != IDOK) return Omple();
    // OK on a party left empty counts as removing it.
    if (r.mode == MODE_ORGANISME_BUIT) {
        TreuOrganisme(i);
    } else if (g_l.param->bd_documental) {
        // With bd_documental the whole array is sorted again; otherwise only element i is taken to
        // be out of place and is moved alone.
        qsort(Arr(), N(), sizeof(DADES_ORGANISME), ComparaOrganismes);
    } else {
        DADES_ORGANISME temporal;
        ColocaElementOrdenat(&Arr()[i], &temporal, Arr(), N(), sizeof(DADES_ORGANISME), ComparaOrganismes);
    }
    Omple();
}

// Builds the text for the delete question from whichever names are filled. All three give "Role:
// Person (Position, Organisation)", a person and organisation give "Role: Person (Organisation)",
// and without a person the result is "Role: Position, Organisation". With no names only the role
// remains.
std::string DescripcioOrganisme(const DADES_ORGANISME &o)
{
    // The range test guards the table index; an unlisted role gives an empty prefix.
    std::string t = o.role < N_ROLS_ORGANISME ? TextMissatgeActual(RolsOrganisme[o.role].missatge) : "";
    const bool individu = !EsCadenaBuida(o.IndividualName), carrec = !EsCadenaBuida(o.PositionName),
               organisme = !EsCadenaBuida(o.OrganisationName);
    if (individu) {
        t += FormataText(": %s", o.IndividualName);
        if (carrec) {
            t += FormataText(" (%s", o.PositionName);
            t += organisme ? FormataText(", %s)", o.OrganisationName) : std::string(")");
        } else if (organisme) {
            t += FormataText(" (%s)", o.OrganisationName);
        }
    } else if (carrec) {
        t += FormataText(": %s", o.PositionName);
        if (organisme) t += FormataText(", %s", o.OrganisationName);
    } else if (organisme) {
        t += FormataText(": %s", o.OrganisationName);
    }
    return t;
}

void EsborraOrganismLlista(HWND d)
{
    uint32_t i = 0;
    if (!SeleccionatOrganismLlista(&i)) return;
    // A reference into the array, so it must not be read after the first TreuOrganisme.
    const DADES_ORGANISME &o = Arr()[i];
    if (o.NivellHerencia != 0) return;
    // The question fits 512 bytes: a longer description ends in "...".
    const std::string format = TextMissatgeActual(50257);
    std::string desc = DescripcioOrganisme(o);
    // The 2 is the "%s" that the description replaces. A 40-byte format leaves 511 - 38 = 473
    // bytes; a 500-byte description is cut to 470 plus the dots, and 38 + 473 makes 511, with one
    // byte for the terminator.
    const size_t lloc = 511 > format.size() ? 511 - (format.size() - 2) : 0;
    if (desc.size() > lloc && lloc >= 3) desc = desc.substr(0, lloc - 3) + "...";
    std::string pregunta = FormataMissatge(50257, desc.c_str());
    if (MostraCaixaMissatge(d, pregunta.c_str(), TitolOrganismLlista(), MB_YESNO | MB_ICONINFORMATION, IDNO) != IDYES) return;
    // Authors marked as coming from the documentary database are removed as a group, so a second
    // question warns before all of them go.
    if (o.role == kRolAutor && o.DeBDDocumental == 1) {
        std::string segona = TextMissatgeActual(51566) + "\r\n\r\n" + TextMissatgeActual(510);
        if (MostraCaixaMissatge(d, segona.c_str(), TitolOrganismLlista(), MB_YESNO | MB_ICONINFORMATION, IDNO) != IDYES) return;
        // Runs backwards because TreuOrganisme shifts the later elements down: after a removal at
        // k only elements already examined have moved. If every party goes, the array is freed at
        // k = 0, when the loop ends.
        for (uint32_t k = N(); k-- > 0;)
            if (Arr()[k].role == kRolAutor && Arr()[k].DeBDDocumental == 1) TreuOrganisme(k);
    } else {
        TreuOrganisme(i);
    }
    Omple();
}

// A copy of the party (the selected one, or the configured organisation) with a new role.
void CopiaAmbRol(HWND d, const DADES_ORGANISME *origen)
{
    if (!origen) return;
    // The source may live in the array that grows: copy it out first.
    DADES_ORGANISME font;
    InicialitzaOrganisme(&font);
    // A non-zero result means the copy failed; the partly filled party is still released.
    if (CopiaOrganisme(origen, &font)) {
        AlliberaOrganisme(&font);
        return;
    }
    DADES_ORGANISME *nou = CreixArray();
    if (!nou) {
        AlliberaOrganisme(&font);
        return;
    }
    *nou = font;
    // The assignment above handed font's memory to the array slot, so font must not be released
    // from here on. Clearing the inheritance level makes the copy a party of this list, which can
    // be edited and deleted.
    nou->NivellHerencia = 0;
    nou->role = g_l.param->tipus_llista == LLISTA_ORGANISMES_PROCES ? kRolProcessador : kRolDesconegut;
    ResultatComplet r = ObreComplet(d, nou, MODE_ORGANISME_COPIA, N());
    if (r.resultat != IDOK || r.mode == MODE_ORGANISME_BUIT) {
        AlliberaOrganisme(&Arr()[N()]);
        AlliberaSiBuit();
    } else {
        N()++;
        ColocaDarrer();
    }
    Omple();
}

// Hands the backup itself to the caller instead of copying it again. Pointers the caller kept into
// the edited data are dead afterwards.
void RestauraCopia()
{
    if (!g_l.hi_ha_copia) return;
    if (g_l.param->bd_documental) {
        if (g_l.md_copia && g_l.param->metadades) {
            AlliberaMetadades(*g_l.param->metadades);
            *g_l.param->metadades = g_l.md_copia;
            // Ownership has passed to the caller; without this, AlliberaCopia in WM_DESTROY would
            // free the data just restored.
            g_l.md_copia = nullptr;
        }
    } else {
        // The edited list has to be released before its pointer is overwritten, or it would leak.
        AlliberaLlistaOrganismes(g_l.param->organismes, g_l.param->n);
        Arr() = g_l.copia;
        N() = g_l.n_copia;
        g_l.copia = nullptr;
        g_l.n_copia = 0;
    }
    g_l.hi_ha_copia = false;
}

// Can run repeatedly, since it clears every pointer it frees: after a failed start it is called
// again by WM_DESTROY, and after Cancel it finds the restored part already null.
void AlliberaCopia()
{
    if (g_l.md_copia) AlliberaMetadades(g_l.md_copia);
    g_l.md_copia = nullptr;
    if (g_l.copia) AlliberaLlistaOrganismes(&g_l.copia, &g_l.n_copia);
    g_l.copia = nullptr;
    g_l.n_copia = 0;
    g_l.hi_ha_copia = false;
}

// Works from the opening layout, not the current one, so repeated resizing does not accumulate
// shifts. Opened at 640 by 400 and now 700 by 430, dx is 60 and dy 30: the list grows by both, the
// side buttons move 60 right, and OK and Cancel move 30 down.
void RedimensionaOrganismLlista(HWND d)
{
    RECT w;
    GetWindowRect(d, &w);
    const int dx = std::max(0, int((w.right - w.left) - (g_l.inicial.right - g_l.inicial.left)));
    const int dy = std::max(0, int((w.bottom - w.top) - (g_l.inicial.bottom - g_l.inicial.top)));
    for (const auto &[id, r] : g_l.controls) {
        const bool llista = id == kLlista, avall = id == IDOK || id == IDCANCEL;
        const int x = r.left + (llista || avall ? 0 : dx), y = r.top + (avall ? dy : 0);
        // Repainting is held back for each move and requested once for the whole dialog below.
        MoveWindow(GetDlgItem(d, id), x, y, (r.right - r.left) + (llista ? dx : 0), (r.bottom - r.top) + (llista ? dy : 0),
                   FALSE);
    }
    MouControlCantonadaInferiorDreta(d, kAgafadorOrganismLlista);
    InvalidateRect(d, nullptr, TRUE);
    g_darrer_rectangle_organism_llista = w;
}

void IniciaOrganismLlista(HWND d, PARAMETRES_LLISTA_ORGANISMES *p)
{
    g_l = EstatLlista{};
    g_l.param = p;
    g_l.llista = GetDlgItem(d, kLlista);
    const uint8_t tipus = p->tipus_llista;
    std::string titol;
    switch (tipus) {
    case LLISTA_ORGANISMES_CAPA: titol = TextMissatgeActual(51563); break;
    case LLISTA_ORGANISMES_METADADES: titol = TextMissatgeActual(51564); break;
    case LLISTA_ORGANISMES_PROCES: titol = TextMissatgeActual(51568); break;
    case LLISTA_ORGANISMES_CITACIO: titol = TextMissatgeActual(51580); break;
    // The inherited process list lands here, as does any unlisted type.
    default: titol = FormataText("%s %s", TextMissatgeActual(51568).c_str(), TextMissatgeActual(50049).c_str()); break;
    }
    SetWindowTextA(d, titol.c_str());
    std::string afegeix = TextMissatgeActual(9165);
    // One extra byte for the terminator; the text can only get shorter as the ampersands go.
    std::vector<char> sense(afegeix.size() + 1);
    TreuAmpersand(sense.data(), afegeix.c_str());
    SetDlgItemTextA(d, IDOK, TextMissatgeActual(521).c_str());
    SetDlgItemTextA(d, IDCANCEL, TextMissatgeActual(522).c_str());
    SetDlgItemTextA(d, kAfegeixOrganismLlista, sense.data());
    SetDlgItemTextA(d, kEsborraOrganismLlista, (TextMissatgeActual(50015) + "...").c_str());
    SetDlgItemTextA(d, kEdita, (TextMissatgeActual(50016) + "...").c_str());
    SetDlgItemTextA(d, kPropi, (TextMissatgeActual(51569) + "...").c_str());
    SetDlgItemTextA(d, kCopia, TextMissatgeActual(51554).c_str());
    if (tipus == LLISTA_ORGANISMES_PROCES) ActivaControl(d, kCopia, false);
    // An inherited list is for viewing: of the buttons only OK stays enabled.
    if (tipus == LLISTA_ORGANISMES_PROCES_HERETAT)
        for (int id : {IDCANCEL, kAfegeixOrganismLlista, kEsborraOrganismLlista, kEdita, kCopia, kPropi}) ActivaControl(d, id, false);

    // The backup for Cancel. A copy that fails is released and the dialog closes: without it Cancel could
    // not put the list back.
    bool copiat = true;
    if (p->bd_documental) {
        if (p->metadades && *p->metadades) {
            g_l.md_copia = CopiaMetadades(*p->metadades, int(kCopiaMantenintNom));
            // Absent metadata is not a failure: copiat stays true and there is simply nothing to
            // restore.
            copiat = g_l.md_copia != nullptr;
        }
    } else if (CopiaSeguretatOrganismes(*p->organismes, *p->n, &g_l.copia, &g_l.n_copia) != 0) {
        copiat = false;
    }
    if (!copiat) {
        AlliberaCopia();
        EndDialog(d, IDCANCEL);
        return;
    }
    g_l.hi_ha_copia = true;

    PreparaLlistaOrganismes(g_l.llista, N(), Arr(), g_amplades, 1, TitolOrganismLlista());
    GetWindowRect(d, &g_l.inicial);
    // The rectangles must be recorded before the MoveWindow below, because that call sends WM_SIZE
    // and RedimensionaOrganismLlista lays the controls out from this list.
    for (int id : {kLlista, kAfegeixOrganismLlista, kEsborraOrganismLlista, kEdita, kCopia, kPropi, IDOK, IDCANCEL}) {
        RECT r;
        DonaRectangleControl(d, id, &r, 0);
        g_l.controls.push_back({id, r});
    }
    if (g_darrer_rectangle_organism_llista.right && g_darrer_rectangle_organism_llista.bottom)
        MoveWindow(d, g_darrer_rectangle_organism_llista.left, g_darrer_rectangle_organism_llista.top, g_darrer_rectangle_organism_llista.right - g_darrer_rectangle_organism_llista.left,
                   g_darrer_rectangle_organism_llista.bottom - g_darrer_rectangle_organism_llista.top, TRUE);
}

} // namespace

// Inserts the columns and then fills the control, so it should run once per control: a second call
// would add the columns again. Null amplades gives every column a width of 60. With omple at zero
// a single row of fixed text is written in place of the parties. Returns 1 if a column is refused,
// leaving the earlier ones in place.
int PreparaLlistaOrganismes(HWND llista, uint32_t n, const DADES_ORGANISME *organismes, const int *amplades, int omple,
                            const char *titol)
{
    static const unsigned kCapcaleres[N_COLUMNES_ORGANISMES] = {51553, 51602, 51560, 1182, 51561, 51556, 51562, 50046};
    for (int c = 0; c < N_COLUMNES_ORGANISMES; c++) {
        std::string text = TextMissatgeActual(kCapcaleres[c]);
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        col.fmt = c == 1 ? LVCFMT_CENTER : LVCFMT_LEFT;
        col.cx = amplades ? amplades[c] : 60;
        col.pszText = const_cast<char *>(text.c_str());
        col.iSubItem = c;
        if (SendMessageA(llista, LVM_INSERTCOLUMNA, WPARAM(c), LPARAM(&col)) < 0) return 1;
    }
    (void)titol;
    if (omple) OmpleLlistaOrganismes(llista, n, organismes);
    else OmpleLlistaOrganismesNomesREL4(llista);
    return 0;
}

// Goes role by role and, within a role, in array order. Row numbers equal array indices only while
// the array is sorted by role and every role is below N_ROLS_ORGANISME; a party with a higher role
// gets no row. Selection relies on this match.
void OmpleLlistaOrganismes(HWND llista, uint32_t n, const DADES_ORGANISME *organismes)
{
    BuidaLlistaVista(llista);
    int fila = 0;
    for (uint8_t rol = 0; rol < N_ROLS_ORGANISME; rol++) {
        uint32_t primer = 0;
        const uint32_t compte = ComptaOrganismesAmbRol(rol, n, organismes, &primer);
        uint32_t posicio = 0;
        for (uint32_t i = 0; compte && i < n; i++) {
            const DADES_ORGANISME &o = organismes[i];
            if (o.role != rol) continue;
            posicio++;
            std::string cel_les[N_COLUMNES_ORGANISMES];
            // The role name appears only on the first row of its group. Roles 4, 4, 6 give "1/2"
            // with the name, "2/2" without it, and "1/1" with the next name.
            if (posicio == 1) cel_les[0] = TextMissatgeActual(RolsOrganisme[rol].missatge);
            cel_les[1] = FormataText("%u/%u", unsigned(posicio), unsigned(compte));
            cel_les[2] = o.IndividualName;
            cel_les[3] = o.PositionName;
            cel_les[4] = o.OrganisationName;
            if (o.nRecursos && o.Recursos) cel_les[5] = o.Recursos[0].linkage;
            cel_les[6] = o.DeBDDocumental == 0 ? TextMissatgeActual(612) : o.DeBDDocumental == 1 ? TextMissatgeActual(50175) : "";
            cel_les[7] = TextMissatgeActual(o.NivellHerencia != 0 ? 506 : 507);
            // The row keeps the element's address, which holds only until the array changes.
            InsereixFila(llista, fila++, &o, reinterpret_cast<LPARAM>(&o), cel_les);
        }
    }
}

void OmpleLlistaOrganismesNomesREL4(HWND llista)
{
    BuidaLlistaVista(llista);
    std::string cel_les[N_COLUMNES_ORGANISMES];
    for (std::string &c : cel_les) c = TextMissatgeActual(50009);
    InsereixFila(llista, 0, nullptr, 0, cel_les);
}

void DesaAmpladesColumnesOrganismes(HWND llista, int *amplades)
{
    for (int c = 0; c < N_COLUMNES_ORGANISMES; c++) {
        const LRESULT w = SendMessageA(llista, LVM_GETCOLUMNWIDTH, WPARAM(c), 0);
        // A width of zero, as when the columns were never created, keeps the previous value.
        if (w > 0) amplades[c] = int(w);
    }
}

INT_PTR CALLBACK ProcDialegOrganismes(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        IniciaOrganismLlista(dialeg, reinterpret_cast<PARAMETRES_LLISTA_ORGANISMES *>(lparam));
        return TRUE;
    case WM_GETMINMAXINFO:
        LimitaMidaMinimaOrganisme(g_l.inicial, lparam);
        return FALSE;
    case WM_SIZE:
        if (g_l.inicial.right) RedimensionaOrganismLlista(dialeg);
        return FALSE;
    case WM_NOTIFY: {
        const auto *nm = reinterpret_cast<const NMHDR *>(lparam);
        // An empty list is ignored here so that a double click on blank space does not bring up
        // the "nothing selected" message.
        if (nm && nm->idFrom == UINT_PTR(kLlista) && nm->code == UINT(NM_DBLCLK) && g_l.param && N() > 0 &&
            g_l.param->tipus_llista != LLISTA_ORGANISMES_PROCES_HERETAT)
            Edita(dialeg);
        return FALSE;
    }
    case WM_DESTROY:
        // The parent gets WM_DESTROY before its children are destroyed, so the list can still be
        // asked for its widths.
        if (g_l.llista) DesaAmpladesColumnesOrganismes(g_l.llista, g_amplades);
        if (g_l.inicial.right) GetWindowRect(dialeg, &g_darrer_rectangle_organism_llista);
        AlliberaCopia();
        return FALSE;
    case WM_COMMAND:
        if (!g_l.param) return FALSE;
        switch (LOWORD(wparam)) {
        case IDOK: EndDialog(dialeg, IDOK); return TRUE;
        case IDCANCEL:
            RestauraCopia();
            EndDialog(dialeg, IDCANCEL);
            return TRUE;
        case kAfegeixOrganismLlista: AfegeixOrganismLlista(dialeg); return TRUE;
        case kEdita: Edita(dialeg); return TRUE;
        case kEsborraOrganismLlista: EsborraOrganismLlista(dialeg); return TRUE;
        case kCopia: {
            uint32_t i = 0;
            // Passing a pointer into the array is fine because CopiaAmbRol copies the party before
            // the array grows.
            if (SeleccionatOrganismLlista(&i)) CopiaAmbRol(dialeg, &Arr()[i]);
            return TRUE;
        }
        case kPropi: CopiaAmbRol(dialeg, DonaOrganismeAmbRol(nullptr, kRolDesconegut)); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}
