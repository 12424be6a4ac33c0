// The complete organisation dialog. It edits the caller's party in place (the multilingual sub-dialogs and
// the contact lists write into it at once) and keeps a backup copy that Cancel puts back whole.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <commctrl.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "wkvt/textmultilingue.h"
#include "general/cadenes.h"
#include "general/executa.h"
#include "general/formtext.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "organism.h"
#include "organism_mida.h"
#include "wkvt/edplahtm.h"

// Drives the dialog for a whole party: role, names, contact lists, address, multilingual texts and
// on-line resources. IniciaOrganismComplet stores the caller's parameters in g_c, takes the
// backup, fills the controls and records their places for resizing. WM_COMMAND then picks a
// handler; those that navigate, add a resource or accept first read the controls into the party,
// and stop when a reading function answers 1. Controls are enabled in layers: the refresh
// functions switch them on from the party's data, then the mode and the caller's restrictions
// switch some off, so that order matters. The last window rectangle outlives the dialog.
const FILA_CODI_ORGANISME RolsOrganisme[N_ROLS_ORGANISME] = {
    {6319, 91, "coordinator"},  {6320, 6, "originator"},       {6321, 10, "publisher"},
    {6222, 5, "distributor"},   {6323, 11, "author"},          {6324, 3, "owner"},
    {6325, 9, "processor"},     {6326, 4, "user"},             {6327, 7, "pointOfContact"},
    {6328, 8, "principalInvestigator"}, {6329, 2, "custodian"}, {6330, 1, "resourceProvider"},
    {6336, 92, "funder"},       {6524, 0, "desconegut"}};

void *(*ReassignaLlistaOrganisme)(void *bloc, size_t mida_nova, size_t mida_antiga) = ReassignaMemoriaAmbZeros;

namespace {

enum : int {
    kLabelRol = 1221, kRol = 1222, kEnllac = 1223, kLabelIndividuOrganismComplet = 1004, kIndividuOrganismComplet = 1005, kLabelCarrecOrganismComplet = 1006,
    kCarrecOrganismComplet = 1007, kLabelOrganismeOrganismComplet = 1008, kOrganismeOrganismComplet = 1009, kGrupRecursosOrganismComplet = 1010, kComptadorOrganismComplet = 1011,
    kAnteriorOrganismComplet = 1012, kSeguentOrganismComplet = 1013, kAfegeixRecurs = 1014, kEsborraRecurs = 1015, kLabelURLOrganismComplet = 1016, kURLOrganismComplet = 1017,
    kObreURL = 1018, kLabelFuncioOrganismComplet = 1019, kFuncioOrganismComplet = 1021, kLabelProtocol = 1022, kProtocol = 1023,
    kLabelPerfil = 1024, kPerfil = 1025, kLabelNom = 1026, kNom = 1027, kEditaNom = 1028, kLabelDescripcio = 1029,
    kDescripcio = 1030, kEditaDescripcio = 1031, kLabelTelefon = 1032, kTelefons = 1033, kAfegeixTelefon = 1034,
    kEsborraTelefon = 1035, kEditaTelefon = 1036, kLabelFax = 1037, kFaxos = 1038, kAfegeixFax = 1039,
    kEsborraFax = 1040, kEditaFax = 1041, kGrupAdreca = 1042, kLabelPunt = 1043, kPunts = 1044, kAfegeixPunt = 1045,
    kEsborraPunt = 1046, kEditaPunt = 1047, kLabelCiutat = 1048, kCiutat = 1049, kLabelArea = 1050, kArea = 1051,
    kLabelCodi = 1052, kCodi = 1053, kLabelPais = 1054, kPais = 1055, kLabelCorreu = 1056, kCorreus = 1057,
    kAfegeixCorreu = 1058, kEditaCorreu = 1059, kEsborraCorreu = 1060, kLabelHores = 1061, kHores = 1062,
    kEditaHores = 1063, kLabelInstruccions = 1064, kInstruccions = 1065, kEditaInstruccions = 1066,
    kAncora1 = 1067, kAncora2 = 1068, kAncora3 = 1070, kAgafadorOrganismComplet = 1236
};

// Builds both templates from one list: the new layout is written out in full and the older one is
// made from it by removing and moving items, so a control added to the list appears in both unless
// it is taken out below.
compat::DialogTemplate PlantillaComplet(const char *nom, bool noves)
{
    compat::DialogTemplate t;
    t.name = nom;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    t.cx = 419;
    t.cy = noves ? 283 : 261;
    t.font = "Microsoft Sans Serif";
    t.point_size = 9;
    const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    const DWORD icona = BS_ICON | BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD llista = LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP;
    const DWORD desplegable = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    using I = compat::DialogItem;
    std::vector<I> v = {
        I{"Static", "", kLabelRol, SS_LEFT, 8, 13, 29, 9}, I{"ComboBox", "", kRol, desplegable, 44, 11, 132, 94},
        I{"Button", "", kEnllac, icona, 179, 9, 16, 15},
        I{"Static", "", kLabelIndividuOrganismComplet, SS_LEFT, 8, 27, 164, 9}, I{"Edit", "", kIndividuOrganismComplet, edit, 6, 36, 190, 13},
        I{"Static", "", kLabelCarrecOrganismComplet, SS_LEFT, 8, 50, 164, 9}, I{"Edit", "", kCarrecOrganismComplet, edit, 6, 60, 190, 14},
        I{"Static", "", kLabelOrganismeOrganismComplet, SS_LEFT, 8, 76, 164, 9}, I{"Edit", "", kOrganismeOrganismComplet, edit, 6, 87, 190, 13},
        I{"Button", "", kGrupRecursosOrganismComplet, BS_GROUPBOX, 8, 106, 188, 156}, I{"Static", "", kComptadorOrganismComplet, SS_LEFT, 101, 105, 20, 9},
        I{"Button", noves ? "" : "<", kAnteriorOrganismComplet, noves ? icona : DWORD(BS_PUSHBUTTON | WS_TABSTOP), 126, 103, 16, 15},
        I{"Button", noves ? "" : ">", kSeguentOrganismComplet, noves ? icona : DWORD(BS_PUSHBUTTON | WS_TABSTOP), 143, 103, 16, 15},
        I{"Button", "", kAfegeixRecurs, icona, 161, 103, 16, 15}, I{"Button", "", kEsborraRecurs, icona, 178, 103, 16, 15},
        I{"Static", "", kLabelURLOrganismComplet, SS_LEFT, 16, 118, 164, 9}, I{"Edit", "", kURLOrganismComplet, edit, 14, 127, 155, 13},
        I{"Button", "", kObreURL, icona, 172, 125, 16, 15},
        I{"Static", "", kLabelProtocol, SS_LEFT, 16, 140, 164, 9}, I{"Edit", "", kProtocol, edit, 14, 149, 175, 13},
        I{"Static", "", kLabelPerfil, SS_LEFT, 16, 165, 164, 9}, I{"Edit", "", kPerfil, edit, 14, 174, 175, 13},
        I{"Static", "", kLabelNom, SS_LEFT, 16, 189, 164, 9}, I{"Edit", "", kNom, edit | ES_READONLY, 14, 198, 155, 13},
        I{"Button", "", kEditaNom, icona, 172, 196, 16, 15},
        I{"Static", "", kLabelDescripcio, SS_LEFT, 16, 212, 164, 9},
        I{"Edit", "", kDescripcio, edit | ES_READONLY, 14, 222, 155, 13}, I{"Button", "", kEditaDescripcio, icona, 172, 220, 16, 15},
        I{"Static", "", kLabelFuncioOrganismComplet, SS_LEFT, 16, 237, 164, 9}, I{"ComboBox", "", kFuncioOrganismComplet, desplegable, 14, 246, 175, 94},
        I{"Static", "", kLabelTelefon, SS_RIGHT, 203, 6, 46, 9}, I{"ListBox", "", kTelefons, llista, 253, 5, 164, 28},
        I{"Button", "", kAfegeixTelefon, icona, 201, 17, 16, 15}, I{"Button", "", kEditaTelefon, icona, 219, 17, 16, 15},
        I{"Button", "", kEsborraTelefon, icona, 236, 17, 16, 15},
        I{"Static", "", kLabelFax, SS_RIGHT, 203, 36, 46, 9}, I{"ListBox", "", kFaxos, llista, 253, 35, 164, 28},
        I{"Button", "", kAfegeixFax, icona, 201, 47, 16, 15}, I{"Button", "", kEditaFax, icona, 219, 47, 16, 15},
        I{"Button", "", kEsborraFax, icona, 236, 47, 16, 15},
        I{"Button", "", kGrupAdreca, BS_GROUPBOX, 200, 68, 218, 120},
        I{"Static", "", kLabelPunt, SS_LEFT, 206, 81, 62, 9}, I{"ListBox", "", kPunts, llista, 272, 78, 143, 28},
        I{"Button", "", kAfegeixPunt, icona, 221, 91, 16, 15}, I{"Button", "", kEditaPunt, icona, 238, 91, 16, 15},
        I{"Button", "", kEsborraPunt, icona, 255, 91, 16, 15},
        I{"Static", "", kLabelCiutat, SS_LEFT, 208, 107, 83, 9}, I{"Edit", "", kCiutat, edit, 204, 117, 132, 13},
        I{"Static", "", kLabelCodi, SS_LEFT, 340, 107, 68, 9}, I{"Edit", "", kCodi, edit, 339, 117, 75, 13},
        I{"Static", "", kLabelArea, SS_LEFT, 208, 131, 93, 9}, I{"Edit", "", kArea, edit, 204, 140, 105, 13},
        I{"Static", "", kLabelPais, SS_LEFT, 316, 131, 90, 9}, I{"Edit", "", kPais, edit, 312, 140, 102, 13},
        I{"Static", "", kLabelCorreu, SS_LEFT, 208, 160, 75, 9}, I{"ListBox", "", kCorreus, llista, 286, 157, 128, 28},
        I{"Button", "", kAfegeixCorreu, icona, 234, 170, 16, 15}, I{"Button", "", kEditaCorreu, icona, 251, 170, 16, 15},
        I{"Button", "", kEsborraCorreu, icona, 268, 170, 16, 15},
        I{"Static", "", kLabelHores, SS_LEFT, 204, 195, 164, 9}, I{"Edit", "", kHores, edit, 202, 205, 193, 13},
        I{"Button", "", kEditaHores, icona, 399, 202, 16, 15},
        I{"Static", "", kLabelInstruccions, SS_LEFT, 205, 223, 164, 9}, I{"Edit", "", kInstruccions, edit, 203, 232, 193, 13},
        I{"Button", "", kEditaInstruccions, icona, 399, 230, 16, 15},
        I{"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 8, 265, 50, 14},
        I{"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 64, 265, 50, 14},
        I{"ListBox", "", kAncora1, LBS_NOINTEGRALHEIGHT, 6, 106, 189, 45, 0, true},
        I{"ListBox", "", kAncora2, LBS_NOINTEGRALHEIGHT, 14, 150, 175, 45, 0, true},
        I{"ScrollBar", "", kAgafadorOrganismComplet, SBS_SIZEGRIP, 410, 275, 8, 8},
    };
    if (!noves) {
        // The older template: no protocol, profile or name editing, the names over the URL's place.
        for (auto it = v.begin(); it != v.end();) {
            const int id = it->id;
            // Code that uses these controls has to allow for their absence:
            // LlegeixRecursEnLiniaComplet tests GetDlgItem before it reads a box, and
            // IniciaOrganismComplet passes over them when it records the places for resizing.
            if (id == kObreURL || id == kLabelPerfil || id == kPerfil || id == kEditaNom || id == kEditaDescripcio)
                it = v.erase(it);
            else
                ++it;
        }
        for (auto &i : v) {
            if (i.id == kLabelNom) i.y = 118;
            if (i.id == kNom) i.y = 127;
            // The older dialog is 22 units shorter (261 against 283), so the two buttons and the
            // size grip go up by the same 22: from 265 to 243 and from 275 to 253.
            if (i.id == IDOK || i.id == IDCANCEL) i.y = 243;
            if (i.id == kAgafadorOrganismComplet) i.y = 253;
        }
        v.push_back(I{"ListBox", "", kAncora3, LBS_NOINTEGRALHEIGHT, 14, 130, 175, 45, 0, true});
    }
    t.items = v;
    return t;
}

const compat::DialogRegistration kPlantillaComplet([] { return PlantillaComplet(DLG_DADES_ORGANISME_COMPLET, false); });
const compat::DialogRegistration kPlantillaCompletNoves([] { return PlantillaComplet(DLG_DADES_ORGANISME_COMPLET_ICONES_NOVES, true); });

std::string EtiquetaOrganismComplet(unsigned id) { return TextMissatgeActual(id) + ":"; }
void Lectura(HWND d, int id, bool l) { SendDlgItemMessageA(d, id, EM_SETREADONLY, l ? TRUE : FALSE, 0); }

// Two passes over a message text, the second working on the result of the first. Each buffer has
// room for the whole text and its zero.
std::string SenseAmpersandNiPunts(unsigned id)
{
    std::string t = TextMissatgeActual(id);
    std::vector<char> a(t.size() + 1), b(t.size() + 1);
    TreuAmpersand(a.data(), t.c_str());
    TreuPuntsSuspensius(b.data(), a.data());
    return b.data();
}

// One of the four contact lists: its controls, its field name and how its entries are kept.
struct LlistaContacte {
    int llista, afegeix, edita, esborra;
    unsigned missatge_nom;
    uint32_t mida; // fixed entries of this size; 0: heap strings
};
// The row number is the k that the list functions take: 0 telephones, 1 faxes, 2 delivery points,
// 3 e-mail addresses. CompteLlista and ArrayLlista switch on the same numbers, so a row moved or
// added here must be matched there. Delivery points are heap strings; the other three are blocks
// of fixed-size entries.
const LlistaContacte kLlistes[4] = {
    {kTelefons, kAfegeixTelefon, kEditaTelefon, kEsborraTelefon, 1189, MIDA_TELEFON},
    {kFaxos, kAfegeixFax, kEditaFax, kEsborraFax, 1190, MIDA_TELEFON},
    {kPunts, kAfegeixPunt, kEditaPunt, kEsborraPunt, 51570, 0},
    {kCorreus, kAfegeixCorreu, kEditaCorreu, kEsborraCorreu, 51573, MIDA_EMAIL},
};

// The count and array of a list in the party.
uint32_t *CompteLlista(DADES_ORGANISME *o, int k)
{
    switch (k) {
    case 0: return &o->nPhoneVoice;
    case 1: return &o->nPhoneFacsimile;
    case 2: return &o->nDeliveryPoint;
    default: return &o->nElectronicMailAddress;
    }
}
// Returns the address of the party's pointer rather than the pointer, so that growing or emptying
// a list can replace the block in the party itself. The common void ** type lets one piece of code
// serve all four lists, with MidaEntrada giving the step.
void **ArrayLlista(DADES_ORGANISME *o, int k)
{
    switch (k) {
    case 0: return reinterpret_cast<void **>(&o->phoneVoice);
    case 1: return reinterpret_cast<void **>(&o->phoneFacsimile);
    case 2: return reinterpret_cast<void **>(&o->deliveryPoint);
    default: return reinterpret_cast<void **>(&o->electronicMailAddress);
    }
}
size_t MidaEntrada(int k) { return kLlistes[k].mida ? kLlistes[k].mida : sizeof(char *); }
// i must be below the list's count and the array must exist. With entries of 20 bytes, entry 2
// starts at byte 40. For heap strings the slot's pointer is returned, which is null for an entry
// that was added but has no text yet.
const char *TextEntrada(DADES_ORGANISME *o, int k, uint32_t i)
{
    char *base = static_cast<char *>(*ArrayLlista(o, k));
    if (kLlistes[k].mida) return base + size_t(i) * kLlistes[k].mida;
    return reinterpret_cast<char **>(base)[i];
}

// While hi_ha_copia is true, copia owns its strings and arrays; code that frees them or hands them
// over must reset copia and clear the flag. controls pairs a control's id with its rectangle at
// the opening size, from which resizing is computed.
struct EstatComplet {
    PARAMETRES_ORGANISME_COMPLET *param = nullptr;
    uint32_t recurs = 0;
    DADES_ORGANISME copia{};
    bool hi_ha_copia = false;
    RECT inicial{};
    std::vector<std::pair<int, RECT>> controls;
};
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
EstatComplet &g_c = *new EstatComplet;
// Kept outside g_c because it has to survive the reset at the next opening. While it is zero the
// dialog takes its place and size from the template.
RECT g_darrer_rectangle_organism_complet{};

// g_c.param must be set. ActualitzaRecursEnLiniaComplet is also declared in the header for use
// elsewhere, so it tests the pointer before calling this.
const char *TitolOrganismComplet() { return g_c.param->titol ? g_c.param->titol : DonaBannerPrograma(); }
DADES_ORGANISME *Org() { return g_c.param->organisme; }
HICON Icona(HICON *p) { return p && *p ? *p : nullptr; }

void AvisOrganisme(HWND d, unsigned id, const std::string &nom, bool informacio)
{
    std::string t = FormataMissatge(id, nom.c_str());
    if (informacio) MostraMissatgeInformacioAmbTitol(t.c_str(), TitolOrganismComplet());
    else MostraCaixaMissatge(d, t.c_str(), TitolOrganismComplet(), MB_OK | MB_ICONEXCLAMATION, IDOK);
}

void MancaMemoria() { MostraMissatgeErrorAmbTitol(TextMissatgeActual(264).c_str(), TitolOrganismComplet()); }

const int kBotonsLlistes[] = {kAfegeixTelefon, kEditaTelefon, kEsborraTelefon, kAfegeixFax, kEditaFax, kEsborraFax,
                              kAfegeixPunt, kEditaPunt, kEsborraPunt, kAfegeixCorreu, kEditaCorreu, kEsborraCorreu};
const int kCampsPrincipals[] = {kIndividuOrganismComplet, kCarrecOrganismComplet, kOrganismeOrganismComplet, kCiutat, kArea, kCodi, kPais};

// Refills list box k from the party in g_c. Resetting the box drops its selection, so Edit and
// Delete go off until a new row is chosen. The template gives the boxes no LBS_SORT: row i stands
// for entry i as long as no earlier entry is null, and the handlers use the row as the index.
void OmpleLlista(HWND d, int k)
{
    DADES_ORGANISME *o = Org();
    SendDlgItemMessageA(d, kLlistes[k].llista, LB_RESETCONTENT, 0, 0);
    for (uint32_t i = 0; *ArrayLlista(o, k) && i < *CompteLlista(o, k); i++) {
        const char *t = TextEntrada(o, k, i);
        if (t) SendDlgItemMessageA(d, kLlistes[k].llista, LB_ADDSTRING, 0, LPARAM(t));
    }
    ActivaControl(d, kLlistes[k].edita, false);
    ActivaControl(d, kLlistes[k].esborra, false);
}

// Grows a list by one zero-filled entry; false when out of memory (reported), the list as it was.
bool CreixLlista(int k)
{
    DADES_ORGANISME *o = Org();
    uint32_t *n = CompteLlista(o, k);
    void **a = ArrayLlista(o, k);
    const size_t mida = MidaEntrada(k);
    // The result is tested before it replaces the party's pointer, so on failure the list is still
    // whole. Growing three entries of 20 bytes asks for 80 with the first 60 kept; the zeroed 20
    // make an empty fixed text, and for heap strings a null pointer.
    void *nou = ReassignaLlistaOrganisme(*a, size_t(*n + 1) * mida, size_t(*n) * mida);
    if (!nou) {
        MancaMemoria();
        return false;
    }
    *a = nou;
    (*n)++;
    return true;
}

// Removes one entry and keeps the order of the others. An index past the end is ignored.
void TreuEntrada(int k, uint32_t i)
{
    DADES_ORGANISME *o = Org();
    uint32_t *n = CompteLlista(o, k);
    void **a = ArrayLlista(o, k);
    if (i >= *n) return;
    const size_t mida = MidaEntrada(k);
    char *base = static_cast<char *>(*a);
    // The string has to be freed before memmove writes over its pointer. Fixed entries own nothing
    // outside the block.
    if (!kLlistes[k].mida) free(reinterpret_cast<char **>(base)[i]);
    // Of three entries, removing index 0 moves two down; removing index 2 moves zero bytes. The
    // block is not shrunk.
    memmove(base + i * mida, base + (i + 1) * mida, (*n - i - 1) * mida);
    // An emptied list gives up its block and becomes null, from which CreixLlista can start again.
    if (--*n == 0) {
        free(*a);
        *a = nullptr;
    }
}

// The text entry dialog on entry i of list k, in the given mode.
INT_PTR EditaEntrada(HWND d, int k, uint32_t i, uint32_t mode, uint32_t *mode_sortida)
{
    DADES_ORGANISME *o = Org();
    PARAMETRES_NOU_TEXT p{};
    p.titol = TitolOrganismComplet();
    p.mida = kLlistes[k].mida;
    p.missatge_nom = uint16_t(kLlistes[k].missatge_nom);
    p.mode = mode;
    // The pointers lead straight into the party's array, so the text dialog writes there on OK.
    // They must be taken after the list has grown, since growing may move the block;
    // AfegeixEntrada keeps to that order.
    char *base = static_cast<char *>(*ArrayLlista(o, k));
    if (p.mida) p.buffer = base + size_t(i) * p.mida;
    else p.text = reinterpret_cast<char **>(base) + i;
    // DialogBoxParamA answers -1 when it cannot create the dialog. Both callers compare the result
    // with IDOK, so that case is handled like a cancel.
    INT_PTR r = DialogBoxParamA(nullptr, p.mida ? DLG_NOU_TEXT : DLG_NOU_TEXT_LLARG, d, ProcDialegNouText,
                                reinterpret_cast<LPARAM>(&p));
    *mode_sortida = p.mode;
    return r;
}

// The blank entry is added first, to give the text dialog a place to write, and is taken out again
// when the user cancels or chooses to drop an empty text.
void AfegeixEntrada(HWND d, int k)
{
    if (!CreixLlista(k)) return;
    DADES_ORGANISME *o = Org();
    const uint32_t i = *CompteLlista(o, k) - 1;
    uint32_t mode = 0;
    if (EditaEntrada(d, k, i, MODE_NOU_TEXT_AFEGEIX, &mode) != IDOK || mode == MODE_NOU_TEXT_DESCARTA) TreuEntrada(k, i);
    OmpleLlista(d, k);
}

bool SeleccionatOrganismComplet(HWND d, int k, uint32_t *i)
{
    LRESULT s = SendDlgItemMessageA(d, kLlistes[k].llista, LB_GETCURSEL, 0, 0);
    // Edit and Delete can be pressed with no row selected, because
    // ActualitzaDialegOrganismeComplet enables the buttons of the lists together; the user is then
    // told instead of an entry being touched.
    if (s == LB_ERR || uint32_t(s) >= *CompteLlista(Org(), k)) {
        AvisOrganisme(d, 819, TextMissatgeActual(kLlistes[k].missatge_nom), true);
        return false;
    }
    *i = uint32_t(s);
    return true;
}

void EditaEntradaSeleccionada(HWND d, int k)
{
    uint32_t i = 0, mode = 0;
    if (!SeleccionatOrganismComplet(d, k, &i)) return;
    // After a cancel the entry is unchanged, so the list is not refilled and keeps its selection.
    if (EditaEntrada(d, k, i, 1, &mode) != IDOK) return;
    if (mode == MODE_NOU_TEXT_DESCARTA) TreuEntrada(k, i);
    OmpleLlista(d, k);
}

void EsborraEntradaSeleccionada(HWND d, int k)
{
    uint32_t i = 0;
    if (!SeleccionatOrganismComplet(d, k, &i)) return;
    TreuEntrada(k, i);
    OmpleLlista(d, k);
}

// At most one language in the record's list (as EsMetadadesMonolingue says of a whole record).
bool EsMonolingueIdiomes(const IDIOMES_METADADES *i)
{
    // Each comparison counts as 0 or 1. Two slots in use give 2 and the answer false; no slot in
    // use gives 0 and still counts as one language.
    const int n = (i->slot_catala != SLOT_IDIOMA_ABSENT) + (i->slot_castella != SLOT_IDIOMA_ABSENT) +
                  (i->slot_angles != SLOT_IDIOMA_ABSENT) + (i->slot_altre != SLOT_IDIOMA_ABSENT);
    return n <= 1;
}
// A caller that passes no language list is treated as having a single language, which lets the
// hours and instructions be typed directly.
bool EsMonolingue() { return !g_c.param->idiomes || EsMonolingueIdiomes(g_c.param->idiomes); }

void TotLectura(HWND d)
{
    for (int id : kCampsPrincipals) Lectura(d, id, true);
    for (int id : {kURLOrganismComplet, kProtocol, kPerfil, kHores, kInstruccions}) Lectura(d, id, true);
}

// Locks a copied party. Previous, Next and the role list are left alone, so the resources can
// still be looked through and the role chosen. It has to come after a refresh, which would enable
// the resource's controls again; Navega repeats it for that reason.
void EstatMode3(HWND d)
{
    TotLectura(d);
    for (int id : {kEnllac, kFuncioOrganismComplet, kEditaNom, kEditaDescripcio, kEditaHores, kEditaInstruccions, kAfegeixRecurs,
                   kEsborraRecurs})
        ActivaControl(d, id, false);
    for (int id : kBotonsLlistes) ActivaControl(d, id, false);
}

// This switches off and never on, so it belongs after the refresh that enables the two controls
// from the party's data.
void RestringeixEnllacIRol(HWND d)
{
    if (!g_c.param->bd_documental) ActivaControl(d, kEnllac, false);
    if (!g_c.param->rol_editable) ActivaControl(d, kRol, false);
}

// The multilingual dialog on four texts of the party.
bool EditaMultilingue(HWND d, unsigned titol, char *textos[4], int32_t mida_fixa)
{
    PARAMETRES_TEXT_MULTIDIOMA p{};
    CopiaCadenaAcotada(p.titol, TextMissatgeActual(titol).c_str(), sizeof p.titol);
    for (int i = 0; i < 4; i++) p.textos[i] = textos[i];
    // A nonzero mida_fixa means four buffers of that size, as for a resource's name; 0 means four
    // heap strings.
    p.buffers_fixos = mida_fixa ? 1 : 0;
    p.mida_buffer = mida_fixa;
    p.idiomes = g_c.param->idiomes;
    p.titol_caixes = TitolOrganismComplet();
    p.opcions = MULTIDIOMA_SENSE_SALTS;
    if (DialogBoxParamA(nullptr, DLG_MULTIDIOMA_TEXT_PLA, d, ProcDialegMultidiomaTextPla, reinterpret_cast<LPARAM>(&p)) !=
        IDOK)
        return false;
    // For heap texts textos is the party's own array, so the pointers left by the sub-dialog are
    // stored in the party here. For a resource's name it is a local array of buffer addresses, and
    // storing them changes nothing in the party.
    for (int i = 0; i < 4; i++) textos[i] = p.textos[i];
    return true;
}

// The party's own fields come first, then the resource on show; after a refusal by the first the
// second is not called. Fields copied before a refusal stay in the party, and Cancel can still put
// the backup back.
bool Llegeix(HWND d)
{
    return LlegeixDialegOrganismeComplet(d, g_c.param, 0) == 0 &&
           LlegeixRecursEnLiniaComplet(d, Org(), g_c.recurs, TitolOrganismComplet()) == 0;
}

void Navega(HWND d, int pas)
{
    // A refused read keeps the user on the current resource. Going on would refill the boxes from
    // another one and lose what was typed. At either end of the list the index stays put and the
    // same resource is drawn again.
    if (!Llegeix(d)) return;
    if (pas < 0 && g_c.recurs > 0) g_c.recurs--;
    if (pas > 0 && g_c.recurs + 1 < Org()->nRecursos) g_c.recurs++;
    ActualitzaRecursEnLiniaComplet(d, Org(), g_c.recurs, g_c.param->idiomes);
    RestringeixEnllacIRol(d);
    if (g_c.param->mode == MODE_ORGANISME_COPIA) EstatMode3(d);
}

void AfegeixRecurs(HWND d)
{
    DADES_ORGANISME *o = Org();
    if (LlegeixDialegOrganismeComplet(d, g_c.param, 0)) return;
    // IniciaOrganismComplet makes the URL box of a new party read-only; from here on there is a
    // resource to type into. Name and description stay read-only because they show a text composed
    // from several languages, which is edited through their buttons.
    for (int id : {kURLOrganismComplet, kProtocol, kPerfil}) Lectura(d, id, false);
    Lectura(d, kNom, true);
    Lectura(d, kDescripcio, true);
    ActivaControl(d, kEditaNom, true);
    if (o->nRecursos && o->Recursos) {
        // The resource on show is stored before its boxes are refilled, and a missing function
        // stops the command before the array has changed.
        if (LlegeixRecursEnLiniaComplet(d, o, g_c.recurs, TitolOrganismComplet())) return;
        void *nou = ReassignaLlistaOrganisme(o->Recursos, (o->nRecursos + 1) * sizeof(RECURS_EN_LINIA),
                                             o->nRecursos * sizeof(RECURS_EN_LINIA));
        if (!nou) return MancaMemoria();
        o->Recursos = static_cast<RECURS_EN_LINIA *>(nou);
        // With two resources the new one gets index 2 and the count becomes 3. Its bytes are zero,
        // so its function is 0, the first row of FuncionsEnLinia; the list shows it as selected
        // and a later read accepts it.
        g_c.recurs = o->nRecursos++;
    } else {
        void *nou = ReassignaLlistaOrganisme(nullptr, sizeof(RECURS_EN_LINIA), 0);
        if (!nou) return MancaMemoria();
        o->Recursos = static_cast<RECURS_EN_LINIA *>(nou);
        o->nRecursos = 1;
        g_c.recurs = 0;
    }
    ActualitzaRecursEnLiniaComplet(d, o, g_c.recurs, g_c.param->idiomes);
    RestringeixEnllacIRol(d);
}

void EsborraRecurs(HWND d)
{
    DADES_ORGANISME *o = Org();
    if (LlegeixDialegOrganismeComplet(d, g_c.param, 0)) return;
    if (!o->nRecursos || g_c.recurs >= o->nRecursos) return;
    // The entry's own parts are freed first, since the memmove that closes the gap overwrites
    // their pointers. Of three resources, removing index 0 moves two entries down and the index
    // then shows the former second.
    AlliberaRecursEnLinia(&o->Recursos[g_c.recurs]);
    memmove(o->Recursos + g_c.recurs, o->Recursos + g_c.recurs + 1,
            (o->nRecursos - g_c.recurs - 1) * sizeof(RECURS_EN_LINIA));
    if (--o->nRecursos == 0) {
        free(o->Recursos);
        o->Recursos = nullptr;
        g_c.recurs = 0;
    } else if (g_c.recurs >= o->nRecursos) {
        // The last resource was removed, so the index steps back: from index 2 of three to index 1
        // of two.
        g_c.recurs = o->nRecursos - 1;
    }
    ActualitzaRecursEnLiniaComplet(d, o, g_c.recurs, g_c.param->idiomes);
}

void Accepta(HWND d)
{
    // The last argument asks for the final reading, which also checks for an empty party. A
    // refusal leaves the dialog open and the backup in place.
    if (LlegeixDialegOrganismeComplet(d, g_c.param, 1)) return;
    // When the final reading has found the party empty, the caller is to drop it, so the function
    // of its resource is not asked for.
    if (g_c.param->mode != MODE_ORGANISME_BUIT && LlegeixRecursEnLiniaComplet(d, Org(), g_c.recurs, TitolOrganismComplet())) return;
    // The edits are already in the caller's party; accepting them means giving up the backup. It
    // waits until both reads have succeeded, because Cancel needs it up to then.
    AlliberaOrganisme(&g_c.copia);
    InicialitzaOrganisme(&g_c.copia);
    g_c.hi_ha_copia = false;
    EndDialog(d, IDOK);
}

void Cancela(HWND d)
{
    if (g_c.hi_ha_copia) {
        // The edited parts are freed before the struct assignment below overwrites their pointers.
        // This reaches texts and list entries that were changed while the dialog was open.
        AlliberaOrganisme(Org());
        *Org() = g_c.copia;
        // The assignment has handed the backup's parts to the party. Resetting copia and clearing
        // the flag keeps WM_DESTROY from freeing them as well.
        InicialitzaOrganisme(&g_c.copia);
        g_c.hi_ha_copia = false;
    }
    EndDialog(d, IDCANCEL);
}

// Resizing: for each control, what of the growth moves it (right, down) and stretches it (width, height),
// in quarters of dx and dy.
struct Ancoratge {
    int id;
    int dreta, avall, ample, alt; // quarters of dx (dreta, ample) and of dy (avall, alt)
};
// The four list boxes take one quarter of the added height each, and what lies below moves by the
// quarters used above it: faxes 1, address group 2, e-mail 3, hours and buttons 4. Across, the
// left column widens by half and the right one moves by half and widens by half. Controls not
// listed keep their place, apart from the size grip, which is moved on its own.
const Ancoratge kAncoratges[] = {
    {kRol, 0, 0, 2, 0}, {kIndividuOrganismComplet, 0, 0, 2, 0}, {kCarrecOrganismComplet, 0, 0, 2, 0}, {kOrganismeOrganismComplet, 0, 0, 2, 0},
    {kGrupRecursosOrganismComplet, 0, 0, 2, 0}, {kURLOrganismComplet, 0, 0, 2, 0}, {kFuncioOrganismComplet, 0, 0, 2, 0}, {kProtocol, 0, 0, 2, 0},
    {kPerfil, 0, 0, 2, 0}, {kNom, 0, 0, 2, 0}, {kDescripcio, 0, 0, 2, 0}, {kAncora1, 0, 0, 2, 0},
    {kAncora2, 0, 0, 2, 0}, {kAncora3, 0, 0, 2, 0},
    {kEnllac, 2, 0, 0, 0}, {kAnteriorOrganismComplet, 2, 0, 0, 0}, {kSeguentOrganismComplet, 2, 0, 0, 0}, {kAfegeixRecurs, 2, 0, 0, 0},
    {kEsborraRecurs, 2, 0, 0, 0}, {kObreURL, 2, 0, 0, 0}, {kEditaNom, 2, 0, 0, 0}, {kEditaDescripcio, 2, 0, 0, 0},
    {kLabelTelefon, 2, 0, 0, 0}, {kAfegeixTelefon, 2, 0, 0, 0}, {kEsborraTelefon, 2, 0, 0, 0},
    {kEditaTelefon, 2, 0, 0, 0}, {kTelefons, 2, 0, 2, 1},
    {kLabelFax, 2, 1, 0, 0}, {kAfegeixFax, 2, 1, 0, 0}, {kEsborraFax, 2, 1, 0, 0}, {kEditaFax, 2, 1, 0, 0},
    {kFaxos, 2, 1, 2, 1}, {kGrupAdreca, 2, 2, 2, 2},
    {kLabelPunt, 2, 2, 0, 0}, {kAfegeixPunt, 2, 2, 0, 0}, {kEsborraPunt, 2, 2, 0, 0}, {kEditaPunt, 2, 2, 0, 0},
    {kPunts, 2, 2, 2, 1},
    {kLabelCiutat, 2, 3, 0, 0}, {kLabelArea, 2, 3, 0, 0}, {kLabelCorreu, 2, 3, 0, 0}, {kAfegeixCorreu, 2, 3, 0, 0},
    {kEditaCorreu, 2, 3, 0, 0}, {kEsborraCorreu, 2, 3, 0, 0}, {kCiutat, 2, 3, 1, 0}, {kArea, 2, 3, 1, 0},
    {kLabelCodi, 3, 3, 0, 0}, {kLabelPais, 3, 3, 0, 0}, {kCodi, 3, 3, 1, 0}, {kPais, 3, 3, 1, 0},
    {kCorreus, 2, 3, 2, 1},
    {kLabelHores, 2, 4, 0, 0}, {kLabelInstruccions, 2, 4, 0, 0}, {kHores, 2, 4, 2, 0}, {kInstruccions, 2, 4, 2, 0},
    {kEditaHores, 4, 4, 0, 0}, {kEditaInstruccions, 4, 4, 0, 0}, {IDOK, 0, 4, 0, 0}, {IDCANCEL, 0, 4, 0, 0},
};

// Places are computed from the rectangles recorded at opening, not from the current ones, so
// repeated resizing does not add up rounding errors and going back to the first size restores the
// first layout.
void RedimensionaOrganismComplet(HWND d)
{
    RECT w;
    GetWindowRect(d, &w);
    // Growth below zero counts as none, so controls are not moved or shrunk past their opening
    // layout.
    const int dx = std::max(0, int((w.right - w.left) - (g_c.inicial.right - g_c.inicial.left)));
    const int dy = std::max(0, int((w.bottom - w.top) - (g_c.inicial.bottom - g_c.inicial.top)));
    // Each fraction truncated toward zero on its own, as h = dx/2, q = dx/4, v = dy/4; three quarters are
    // three times q.
    auto part = [](int quarts, int delta) {
        switch (quarts) {
        case 1: return delta / 4;
        case 2: return delta / 2;
        // With dx = 10 a quarter is 2, a half 5 and three quarters 3 * 2 = 6, not 7. The city box
        // then moves 5 and widens 2, while the postal code box moves 6, so the gap between them
        // changes by a pixel.
        case 3: return 3 * (delta / 4);
        case 4: return delta;
        default: return 0;
        }
    };
    // Heights use multiples of the truncated quarter: with dy = 10 two quarters give 4, where the
    // horizontal rule gives 5. This keeps stacked controls in step, since a box that moves 2 and
    // grows 2 ends where one that moves 4 begins.
    auto part_v = [](int quarts, int delta) { return quarts == 4 ? delta : quarts * (delta / 4); };
    for (const auto &[id, r] : g_c.controls) {
        for (const Ancoratge &a : kAncoratges) {
            if (a.id != id) continue;
            HWND c = GetDlgItem(d, id);
            // FALSE leaves out the repaint for single controls; the InvalidateRect after the loop
            // redraws the dialog once.
            MoveWindow(c, r.left + part(a.dreta, dx), r.top + part_v(a.avall, dy), (r.right - r.left) + part(a.ample, dx),
                       (r.bottom - r.top) + part_v(a.alt, dy), FALSE);
        }
    }
    MouControlCantonadaInferiorDreta(d, kAgafadorOrganismComplet);
    InvalidateRect(d, nullptr, TRUE);
    g_darrer_rectangle_organism_complet = w;
}

void IniciaOrganismComplet(HWND d, PARAMETRES_ORGANISME_COMPLET *p)
{
    // Clears what an earlier opening left, above all the list of control places, to which this
    // function appends.
    g_c = EstatComplet{};
    g_c.param = p;
    InicialitzaOrganisme(&g_c.copia);
    // Without a backup Cancel could not restore the party, so the dialog closes before anything in
    // the party is changed. inicial is still zero at this point, so WM_DESTROY does not record a
    // window rectangle.
    if (!p || !p->organisme || CopiaOrganisme(p->organisme, &g_c.copia) != 0) {
        EndDialog(d, IDCANCEL);
        return;
    }
    g_c.hi_ha_copia = true;
    DADES_ORGANISME *o = p->organisme;

    SetWindowTextA(d, p->titol ? p->titol : TextMissatgeActual(51559).c_str());
    const std::pair<int, unsigned> etiquetes[] = {
        {kLabelRol, 51553}, {kLabelIndividuOrganismComplet, 51560}, {kLabelCarrecOrganismComplet, 1182}, {kLabelOrganismeOrganismComplet, 51561},
        {kLabelURLOrganismComplet, 51557}, {kLabelProtocol, 51567}, {kLabelPerfil, 51582}, {kLabelNom, 1241},
        {kLabelDescripcio, 9262}, {kLabelFuncioOrganismComplet, 51558}, {kLabelTelefon, 1189}, {kLabelFax, 1190},
        {kLabelPunt, 51570}, {kLabelCiutat, 1184}, {kLabelCodi, 51572}, {kLabelArea, 51571}, {kLabelPais, 1187},
        {kLabelCorreu, 51573}, {kLabelHores, 51574}, {kLabelInstruccions, 51575}};
    for (const auto &[id, m] : etiquetes) PosaTextControl(d, id, EtiquetaOrganismComplet(m));
    PosaTextControl(d, kGrupRecursosOrganismComplet, TextMissatgeActual(51556));
    PosaTextControl(d, kGrupAdreca, TextMissatgeActual(1183));
    PosaTextControl(d, IDOK, TextMissatgeActual(521));
    PosaTextControl(d, IDCANCEL, TextMissatgeActual(522));
    // Each limit is one less than the size that LlegeixDialegOrganismeComplet uses for the same
    // box, as with 259 and 260 for the names, which leaves room for the terminating zero. A longer
    // field needs both places changed.
    const std::pair<int, int> limits[] = {{kIndividuOrganismComplet, 259}, {kCarrecOrganismComplet, 259}, {kOrganismeOrganismComplet, 259}, {kURLOrganismComplet, 259},
                                          {kProtocol, 499}, {kPerfil, 999}, {kCiutat, 99}, {kCodi, 19},
                                          {kArea, 99}, {kPais, 99}};
    for (const auto &[id, n] : limits) SendDlgItemMessageA(d, id, EM_LIMITTEXT, WPARAM(n), 0);

    auto imatge = [&](int id, HICON *icona) {
        if (Icona(icona)) SendDlgItemMessageA(d, id, BM_SETIMAGE, IMAGE_ICON, LPARAM(*icona));
    };
    imatge(kEnllac, p->icona_enllac);
    if (p->icones_noves) {
        imatge(kAnteriorOrganismComplet, p->icona_anterior);
        imatge(kSeguentOrganismComplet, p->icona_seguent);
    }
    for (int id : {kEditaHores, kEditaInstruccions}) imatge(id, p->icona_multilingue);
    for (int id : {kAfegeixTelefon, kAfegeixFax, kAfegeixPunt, kAfegeixCorreu, kAfegeixRecurs}) imatge(id, p->icona_afegeix);
    for (int id : {kEditaTelefon, kEditaFax, kEditaPunt, kEditaCorreu}) imatge(id, p->icona_edita);
    for (int id : {kEsborraTelefon, kEsborraFax, kEsborraPunt, kEsborraCorreu, kEsborraRecurs}) imatge(id, p->icona_esborra);
    if (!Icona(p->icona_enllac)) ActivaControl(d, kEnllac, false);

    for (int i = 0; i < N_ROLS_ORGANISME; i++) {
        std::string t = TextMissatgeActual(RolsOrganisme[i].missatge);
        // The row's position in RolsOrganisme is stored with the item, so reading the role back
        // does not depend on where the combo box put the text.
        LRESULT k = SendDlgItemMessageA(d, kRol, CB_ADDSTRING, 0, LPARAM(t.c_str()));
        SendDlgItemMessageA(d, kRol, CB_SETITEMDATA, WPARAM(k), LPARAM(i));
    }
    for (int i = 0; i < N_FUNCIONS_EN_LINIA; i++) {
        std::string t = TextMissatgeActual(FuncionsEnLinia[i].missatge);
        SendDlgItemMessageA(d, kFuncioOrganismComplet, CB_ADDSTRING, 0, LPARAM(t.c_str()));
    }
    HINSTANCE instancia = GetModuleHandleA(nullptr);
    HWND indicador = CreaIndicadorControl(d, instancia, TextMissatgeActual(50168).c_str(), kEnllac, 1);
    const std::string afegeix = SenseAmpersandNiPunts(9165), edita = TextMissatgeActual(50016), esborra = TextMissatgeActual(50015),
                      multilingue = TextMissatgeActual(51068);
    for (int id : {kEditaHores, kEditaInstruccions}) AfegeixIndicadorControl(indicador, d, instancia, multilingue.c_str(), id);
    for (int id : {kAfegeixTelefon, kAfegeixFax, kAfegeixPunt, kAfegeixCorreu, kAfegeixRecurs})
        AfegeixIndicadorControl(indicador, d, instancia, afegeix.c_str(), id);
    for (int id : {kEditaTelefon, kEditaFax, kEditaPunt, kEditaCorreu})
        AfegeixIndicadorControl(indicador, d, instancia, edita.c_str(), id);
    for (int id : {kEsborraTelefon, kEsborraFax, kEsborraPunt, kEsborraCorreu, kEsborraRecurs})
        AfegeixIndicadorControl(indicador, d, instancia, esborra.c_str(), id);

    const bool monolingue = EsMonolingue();
    // The hours and instructions can be typed here when there is one language and the text is not
    // inherited (level 0). With several languages the box shows a composed text and the button
    // beside it opens the multilingual dialog.
    Lectura(d, kHores, !monolingue || o->NivellHerencia != 0);
    Lectura(d, kInstruccions, !monolingue || o->NivellHerencia != 0);
    ActivaControl(d, kEditaHores, !monolingue);
    ActivaControl(d, kEditaInstruccions, !monolingue);

    const HICON enllac = Icona(p->icona_enllac);
    if (p->mode == MODE_ORGANISME_COPIA) {
        ActualitzaDialegOrganismeComplet(d, o, g_c.recurs, enllac, p->idiomes, TitolOrganismComplet());
        EstatMode3(d);
    } else if (p->mode == MODE_ORGANISME_NOU) {
        // A new party starts on the table's last row, 13. When the caller has fixed the role, the
        // value it put in the party is kept.
        if (p->rol_editable) o->role = ROL_ORGANISME_DESCONEGUT_COMPLET;
        ActualitzaDialegOrganismeComplet(d, o, g_c.recurs, enllac, p->idiomes, TitolOrganismComplet());
        // Comes after the refresh, which may have enabled some of these controls. AfegeixRecurs
        // enables the resource's fields again once there is a resource.
        for (int id : {kAnteriorOrganismComplet, kSeguentOrganismComplet, kFuncioOrganismComplet, kEnllac, kProtocol, kPerfil, kNom, kEditaNom, kDescripcio,
                       kEditaDescripcio})
            ActivaControl(d, id, false);
        Lectura(d, kURLOrganismComplet, true);
    } else {
        ActualitzaDialegOrganismeComplet(d, o, g_c.recurs, enllac, p->idiomes, TitolOrganismComplet());
    }
    RestringeixEnllacIRol(d);

    // Measured while the dialog still has its template size; the rectangles that follow must
    // belong to the same size, since resizing adds the growth since then to them.
    GetWindowRect(d, &g_c.inicial);
    for (const Ancoratge &a : kAncoratges) {
        // The older template lacks some of the listed controls, and the newer one lacks kAncora3.
        if (!GetDlgItem(d, a.id)) continue;
        RECT r;
        DonaRectangleControl(d, a.id, &r, 0);
        g_c.controls.push_back({a.id, r});
    }
    // Has to come last: a change of size sends WM_SIZE, and RedimensionaOrganismComplet then works
    // from the places recorded above.
    if (g_darrer_rectangle_organism_complet.right && g_darrer_rectangle_organism_complet.bottom)
        MoveWindow(d, g_darrer_rectangle_organism_complet.left, g_darrer_rectangle_organism_complet.top, g_darrer_rectangle_organism_complet.right - g_darrer_rectangle_organism_complet.left,
                   g_darrer_rectangle_organism_complet.bottom - g_darrer_rectangle_organism_complet.top, TRUE);
}

} // namespace

void ActualitzaDialegOrganismeComplet(HWND dialeg, const DADES_ORGANISME *organisme, uint32_t i_recurs,
                                      HICON icona_enllac, const IDIOMES_METADADES *idiomes, const char *titol)
{
    const DADES_ORGANISME *o = organisme;
    PosaTextControl(dialeg, kIndividuOrganismComplet, o->IndividualName);
    PosaTextControl(dialeg, kCarrecOrganismComplet, o->PositionName);
    PosaTextControl(dialeg, kOrganismeOrganismComplet, o->OrganisationName);
    LRESULT k = CB_ERR;
    // role is a row of RolsOrganisme, not the table's codi: 2 is the publisher, whose codi is 10.
    // The row's text is looked up to find its position in the box. A role of 14 or more leaves
    // CB_ERR, which clears the selection, and the reading function then asks for one.
    if (o->role < N_ROLS_ORGANISME) {
        std::string rol = TextMissatgeActual(RolsOrganisme[o->role].missatge);
        k = SendDlgItemMessageA(dialeg, kRol, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(rol.c_str()));
    }
    SendDlgItemMessageA(dialeg, kRol, CB_SETCURSEL, WPARAM(k), 0);
    // Rows 2 and 4 are the publisher and the author. CB_SETCURSEL sends no CBN_SELCHANGE, so the
    // button's state is worked out here as well as in the kRol command.
    ActivaControl(dialeg, kEnllac, (o->role == 2 || o->role == 4) && icona_enllac);
    // OmpleLlista takes the entries from the party in g_c, so organisme has to be that same party.
    for (int l = 0; l < 4; l++) OmpleLlista(dialeg, l);
    PosaTextControl(dialeg, kCiutat, o->city);
    PosaTextControl(dialeg, kArea, o->administrativeArea);
    PosaTextControl(dialeg, kCodi, o->postalCode);
    PosaTextControl(dialeg, kPais, o->country);
    ActivaControl(dialeg, kAfegeixRecurs, true);
    MostraTextMultilingueControl(dialeg, kHores, o->hoursOfService.text, o->NivellHerencia, idiomes, titol);
    MostraTextMultilingueControl(dialeg, kInstruccions, o->contactInstructions.text, o->NivellHerencia, idiomes, titol);
    ActualitzaRecursEnLiniaComplet(dialeg, o, i_recurs, idiomes);
    // A party marked this way is shown but not edited: the main fields, the role and the list
    // buttons go off here, the remaining boxes and buttons in the block below. That block comes
    // after the resource refresh, which would otherwise enable some of them again.
    const bool bloquejat = o->DeBDDocumental == 1;
    for (int id : kCampsPrincipals) Lectura(dialeg, id, bloquejat);
    ActivaControl(dialeg, kRol, !bloquejat);
    for (int id : kBotonsLlistes) ActivaControl(dialeg, id, !bloquejat);
    if (bloquejat) {
        TotLectura(dialeg);
        for (int id : {kAfegeixRecurs, kEsborraRecurs, kEditaNom, kEditaDescripcio, kEditaHores, kEditaInstruccions})
            ActivaControl(dialeg, id, false);
    }
}

void ActualitzaRecursEnLiniaComplet(HWND dialeg, const DADES_ORGANISME *organisme, uint32_t i_recurs,
                                    const IDIOMES_METADADES *idiomes)
{
    const DADES_ORGANISME *o = organisme;
    // The three tests together cover a party without resources and an index past the end; both
    // give the "0/0" display and return before the array is touched.
    const bool hi_ha = o->nRecursos > 0 && o->Recursos && i_recurs < o->nRecursos;
    const int camps[] = {kURLOrganismComplet, kProtocol, kPerfil, kNom, kEditaNom, kDescripcio, kEditaDescripcio, kFuncioOrganismComplet, kEsborraRecurs};
    for (int id : camps) ActivaControl(dialeg, id, hi_ha);
    if (!hi_ha) {
        PosaTextControl(dialeg, kComptadorOrganismComplet, "0/0");
        PosaTextControl(dialeg, kURLOrganismComplet, "");
        SendDlgItemMessageA(dialeg, kFuncioOrganismComplet, CB_SETCURSEL, WPARAM(-1), 0);
        ActivaControl(dialeg, kAnteriorOrganismComplet, false);
        ActivaControl(dialeg, kSeguentOrganismComplet, false);
        return;
    }
    const RECURS_EN_LINIA &r = o->Recursos[i_recurs];
    Lectura(dialeg, kNom, true);
    Lectura(dialeg, kDescripcio, true);
    char comptador[32];
    snprintf(comptador, sizeof comptador, "%u/%u", unsigned(i_recurs + 1), unsigned(o->nRecursos));
    PosaTextControl(dialeg, kComptadorOrganismComplet, comptador);
    EsborraFonsControl(dialeg, kComptadorOrganismComplet);
    RepintaFinestra(dialeg);
    PosaTextControl(dialeg, kURLOrganismComplet, r.linkage);
    PosaTextControl(dialeg, kProtocol, r.protocol);
    PosaTextControl(dialeg, kPerfil, r.aplicationProfile);
    // The header offers this function to callers that may not have opened the dialog, so the
    // caption falls back on the program's banner when there are no parameters.
    const char *titol = g_c.param ? TitolOrganismComplet() : DonaBannerPrograma();
    // The inheritance level is passed as 0 for the resource's texts, unlike the party's hours and
    // instructions, which pass NivellHerencia.
    MostraTextMultilingueFixControl(dialeg, kNom, r.name[0], MIDA_NOM_RECURS, 0, idiomes, titol);
    MostraTextMultilingueControl(dialeg, kDescripcio, r.description.text, 0, idiomes, titol);
    // A function number outside the table clears the selection instead of choosing a wrong row;
    // the next read then asks the user for one.
    SendDlgItemMessageA(dialeg, kFuncioOrganismComplet, CB_SETCURSEL, r.function < N_FUNCIONS_EN_LINIA ? WPARAM(r.function) : WPARAM(-1), 0);
    ActivaControl(dialeg, kAnteriorOrganismComplet, i_recurs != 0);
    ActivaControl(dialeg, kSeguentOrganismComplet, i_recurs + 1 != o->nRecursos);
}

int LlegeixRecursEnLiniaComplet(HWND dialeg, DADES_ORGANISME *organisme, uint32_t i_recurs, const char *titol)
{
    DADES_ORGANISME *o = organisme;
    if (!o->Recursos || i_recurs >= o->nRecursos) return 0;
    RECURS_EN_LINIA &r = o->Recursos[i_recurs];
    // A template without a control leaves its value as it was.
    auto llegeix = [&](int id, char *desti, size_t mida) {
        if (GetDlgItem(dialeg, id)) CopiaCadenaAcotada(desti, DonaTextControl(dialeg, id).c_str(), mida);
    };
    llegeix(kURLOrganismComplet, r.linkage, sizeof r.linkage);
    llegeix(kProtocol, r.protocol, sizeof r.protocol);
    llegeix(kPerfil, r.aplicationProfile, sizeof r.aplicationProfile);
    const LRESULT f = SendDlgItemMessageA(dialeg, kFuncioOrganismComplet, CB_GETCURSEL, 0, 0);
    // The boxes above are already stored when this refuses. r.function keeps its old value, and
    // the caller stays on this resource.
    if (f == CB_ERR || f < 0 || f >= N_FUNCIONS_EN_LINIA) {
        std::string t = FormataMissatge(819, TextMissatgeActual(51558).c_str());
        MostraCaixaMissatge(dialeg, t.c_str(), titol, MB_OK | MB_ICONEXCLAMATION, IDOK);
        return 1;
    }
    r.function = uint8_t(f);
    return 0;
}

int LlegeixDialegOrganismeComplet(HWND dialeg, PARAMETRES_ORGANISME_COMPLET *parametres, int final)
{
    PARAMETRES_ORGANISME_COMPLET *p = parametres;
    DADES_ORGANISME *o = p->organisme;
    // The sizes count the terminating zero and must match the arrays in DADES_ORGANISME, as
    // nothing here derives them from the fields.
    const std::pair<int, std::pair<char *, size_t>> camps[] = {
        {kIndividuOrganismComplet, {o->IndividualName, 260}}, {kCarrecOrganismComplet, {o->PositionName, 260}}, {kOrganismeOrganismComplet, {o->OrganisationName, 260}},
        {kCiutat, {o->city, 100}}, {kArea, {o->administrativeArea, 100}}, {kCodi, {o->postalCode, 20}},
        {kPais, {o->country, 100}}};
    for (const auto &[id, desti] : camps) CopiaCadenaAcotada(desti.first, DonaTextControl(dialeg, id).c_str(), desti.second);
    // With several languages the two boxes show a composed text that may come from another
    // language and carry its mark. Reading it back would store that display text, so the boxes are
    // read for a single language only, into the first slot.
    if (!p->idiomes || EsMonolingueIdiomes(p->idiomes)) {
        if (LlegeixCadenaControl(dialeg, kHores, &o->hoursOfService.text[0], TextMissatgeActual(1969).c_str(), LLEGEIX_CONTROL_NETEJA))
            return 1;
        if (LlegeixCadenaControl(dialeg, kInstruccions, &o->contactInstructions.text[0], TextMissatgeActual(51575).c_str(),
                                 LLEGEIX_CONTROL_NETEJA))
            return 1;
    }
    // Runs on the final reading alone, so a party that is still blank can be navigated and filled
    // in without the message. The names were copied just above, so the test sees what is in the
    // boxes now.
    if (final && (p->mode == MODE_ORGANISME_NOU || p->mode == MODE_ORGANISME_EDITA) &&
        EsCadenaBuida(o->IndividualName) && EsCadenaBuida(o->PositionName) && EsCadenaBuida(o->OrganisationName) &&
        !HiHaDadesContacte(o, 0, 4)) {
        const std::string t = TextMissatgeActual(p->mode == MODE_ORGANISME_NOU ? 50156 : 50157);
        MostraMissatgeInformacioAmbTitol(t.c_str(), p->titol ? p->titol : DonaBannerPrograma());
        // Tells the caller to drop the party. Returning 0 before the role is checked lets OK close
        // an empty dialog even when no role is selected.
        p->mode = MODE_ORGANISME_BUIT;
        return 0;
    }
    const LRESULT k = SendDlgItemMessageA(dialeg, kRol, CB_GETCURSEL, 0, 0);
    if (k == CB_ERR) {
        std::string t = FormataMissatge(819, TextMissatgeActual(51553).c_str());
        MostraCaixaMissatge(dialeg, t.c_str(), p->titol ? p->titol : DonaBannerPrograma(), MB_OK | MB_ICONEXCLAMATION, IDOK);
        return 1;
    }
    // The item data holds the row of RolsOrganisme that was stored when the box was filled; the
    // position k is used only to fetch it.
    o->role = uint8_t(SendDlgItemMessageA(dialeg, kRol, CB_GETITEMDATA, WPARAM(k), 0));
    return 0;
}

INT_PTR CALLBACK ProcDialegDadesOrganismeComplet(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG:
        IniciaOrganismComplet(dialeg, reinterpret_cast<PARAMETRES_ORGANISME_COMPLET *>(lparam));
        return TRUE;
    case WM_GETMINMAXINFO:
        LimitaMidaMinimaOrganisme(g_c.inicial, lparam);
        return FALSE;
    case WM_SIZE:
        // inicial is cleared at the start of an opening and filled once the dialog is set up, so a
        // nonzero right edge means there is an opening size to compare with.
        if (g_c.inicial.right) RedimensionaOrganismComplet(dialeg);
        return FALSE;
    case WM_DESTROY:
        // The next opening returns to this place and size. An opening that failed early has no
        // opening rectangle and leaves the remembered one as it was.
        if (g_c.inicial.right) GetWindowRect(dialeg, &g_darrer_rectangle_organism_complet);
        // OK and Cancel have already cleared the flag. This frees the backup when the window is
        // destroyed without either of them; the party then keeps its edits.
        if (g_c.hi_ha_copia) {
            AlliberaOrganisme(&g_c.copia);
            InicialitzaOrganisme(&g_c.copia);
            g_c.hi_ha_copia = false;
        }
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam), codi = HIWORD(wparam);
        // Covers an opening that had no parameters or no party: the handlers below use both
        // without further tests.
        DADES_ORGANISME *o = g_c.param ? Org() : nullptr;
        if (!o) return FALSE;
        // The four lists are matched through their table rows before the switch, so their ids need
        // no cases of their own there.
        for (int k = 0; k < 4; k++) {
            const LlistaContacte &l = kLlistes[k];
            if (id == l.afegeix) return AfegeixEntrada(dialeg, k), TRUE;
            if (id == l.edita) return EditaEntradaSeleccionada(dialeg, k), TRUE;
            if (id == l.esborra) return EsborraEntradaSeleccionada(dialeg, k), TRUE;
            if (id == l.llista) {
                // This message comes from the user's choice of a row, not from a refill by the
                // program, which is why OmpleLlista switches the two buttons off itself.
                if (codi == LBN_SELCHANGE) {
                    const bool sel = SendDlgItemMessageA(dialeg, id, LB_GETCURSEL, 0, 0) != LB_ERR;
                    ActivaControl(dialeg, l.edita, sel);
                    ActivaControl(dialeg, l.esborra, sel);
                }
                return TRUE;
            }
        }
        switch (id) {
        case IDOK: Accepta(dialeg); return TRUE;
        case IDCANCEL: Cancela(dialeg); return TRUE;
        case kAnteriorOrganismComplet: Navega(dialeg, -1); return TRUE;
        case kSeguentOrganismComplet: Navega(dialeg, 1); return TRUE;
        case kAfegeixRecurs: AfegeixRecurs(dialeg); return TRUE;
        case kEsborraRecurs: EsborraRecurs(dialeg); return TRUE;
        case kObreURL: {
            // Takes the address as it stands in the box, whether or not it has been stored in the
            // resource yet.
            std::string url = DonaTextControl(dialeg, kURLOrganismComplet);
            if (!EsCadenaBuida(url.c_str())) ObreFitxerHTM(url.c_str());
            return TRUE;
        }
        case kEditaNom:
            if (g_c.recurs < o->nRecursos) {
                RECURS_EN_LINIA &r = o->Recursos[g_c.recurs];
                // The name is four fixed buffers inside the resource, so their addresses are
                // handed over in a local array.
                char *textos[4] = {r.name[0], r.name[1], r.name[2], r.name[3]};
                if (EditaMultilingue(dialeg, 1241, textos, MIDA_NOM_RECURS))
                    MostraTextMultilingueFixControl(dialeg, kNom, r.name[0], MIDA_NOM_RECURS, 0, g_c.param->idiomes, TitolOrganismComplet());
            }
            return TRUE;
        case kEditaDescripcio:
            if (g_c.recurs < o->nRecursos) {
                RECURS_EN_LINIA &r = o->Recursos[g_c.recurs];
                // The text array itself is passed, so EditaMultilingue can store new heap pointers
                // in the resource. The read-only box is composed again afterwards, because it may
                // show any of the four texts.
                if (EditaMultilingue(dialeg, 9262, r.description.text, 0))
                    MostraTextMultilingueControl(dialeg, kDescripcio, r.description.text, 0, g_c.param->idiomes, TitolOrganismComplet());
            }
            return TRUE;
        case kEditaHores:
            if (EditaMultilingue(dialeg, 51574, o->hoursOfService.text, 0))
                MostraTextMultilingueControl(dialeg, kHores, o->hoursOfService.text, o->NivellHerencia, g_c.param->idiomes,
                                             TitolOrganismComplet());
            return TRUE;
        case kEditaInstruccions:
            if (EditaMultilingue(dialeg, 51575, o->contactInstructions.text, 0))
                MostraTextMultilingueControl(dialeg, kInstruccions, o->contactInstructions.text, o->NivellHerencia,
                                             g_c.param->idiomes, TitolOrganismComplet());
            return TRUE;
        case kRol:
            if (codi == CBN_SELCHANGE) {
                const LRESULT k = SendDlgItemMessageA(dialeg, kRol, CB_GETCURSEL, 0, 0);
                const LRESULT rol = k == CB_ERR ? -1 : SendDlgItemMessageA(dialeg, kRol, CB_GETITEMDATA, WPARAM(k), 0);
                // Narrower than the test in ActualitzaDialegOrganismeComplet: the copy mode and
                // bd_documental are checked here too, since no restricting step runs after a
                // change of role.
                ActivaControl(dialeg, kEnllac, (rol == 2 || rol == 4) && Icona(g_c.param->icona_enllac) &&
                                            g_c.param->mode != MODE_ORGANISME_COPIA && g_c.param->bd_documental);
            }
            return TRUE;
        case kEnllac:
            // Llegeix stores the boxes first, so the refresh shows the values just typed and not
            // older ones.
            if (g_c.param->metadades && Llegeix(dialeg)) ActualitzaRecursEnLiniaComplet(dialeg, o, g_c.recurs, g_c.param->idiomes);
            return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}
