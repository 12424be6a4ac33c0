// Presentations of a loaded reference system: its description as plain text and the information dialog
// with one label/value row per property. See desc_sr.h.
#include "refsys/desc_sr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/textcomu.h"
#include "general/winsis.h"
#include "general/unitats.h"
#include "refsys/prj_comu.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// In Windows-1252 this single byte is the degree sign, so the texts built with it must be handed
// to the ANSI window functions, as the dialog below does.
const char kGrau[] = "\xB0";

// Upper-cases the first letter (ASCII and the Windows-1252 small letters).
std::string PrimeraMajuscula(std::string s)
{
    // Capitals lie 32 below their small letters in both ranges: 'a' (0x61) gives 'A' (0x41) and
    // 0xE9 gives 0xC9. 0xF7 is the division sign, and the capital of 0xFF is not 32 below it, so
    // both stay as they are. The cast to unsigned char is needed because a plain char may be
    // negative from 0x80 up, and the range test would then fail.
    if (!s.empty()) {
        unsigned char c = (unsigned char)s[0];
        if (c >= 'a' && c <= 'z') s[0] = char(c - 32);
        else if (c >= 0xE0 && c != 0xF7 && c != 0xFF) s[0] = char(c - 32);
    }
    return s;
}

std::string Missatge(uint16_t id) { return FormataMissatge(id); }

// A label from a message, without a final ":".
std::string Etiqueta(uint16_t id)
{
    // One final colon is dropped, so that a message written as a prompt can also serve as a row
    // label; an empty message stays empty.
    std::string s = Missatge(id);
    if (!s.empty() && s.back() == ':') s.pop_back();
    return s;
}

std::string SiNo(bool si) { return PrimeraMajuscula(Missatge(si ? 506 : 507)); }

// A std::string cannot be built from a null pointer, so optional texts of the record pass through
// here and a missing one becomes an empty value.
std::string Text(const char *t) { return t ? t : ""; }

// True for NaN, for infinities and for VALOR_INDEFINIT with either sign. The comparison allows a
// relative error of a few units in the last place, so a marker that went through arithmetic or
// text is still recognised.
bool EsIndefinit(double x)
{
    return !std::isfinite(x) || std::fabs(std::fabs(x) - VALOR_INDEFINIT) <= 25 * 2.220446e-16 * VALOR_INDEFINIT;
}

// The blank test comes first, so a parameter without units never counts as an angle.
bool UnitatsSonGraus(const char *unitats) { return !EsTextBlanc(unitats) && SonUnitatsEquivalents(unitats, "deg"); }

const PARAMETRE_PROJECCIO *CercaParametreDescSr(const PROJECCIO &prj, const char *nom)
{
    // The comparison is case-sensitive and the first match wins. The pointer goes into the array
    // of the projection itself; Parametres relies on that to recognise the same element by its
    // address.
    for (uint32_t i = 0; prj.Parametres && i < prj.NParametres; i++)
        if (strcmp(prj.Parametres[i].Nom, nom) == 0) return &prj.Parametres[i];
    return nullptr;
}

// The hemisphere is held as a number: LlegeixValorParametreProjeccio stores 0 for "N" and 1 for
// "S".
char Hemisferi(double v) { return v != 0 ? 'S' : 'N'; }

// The value of a parameter as the rows show it: degrees for angles, S/N for the hemisphere, then units.
std::string ValorParametre(const PARAMETRE_PROJECCIO &p)
{
    // The hemisphere is handled before the units, since its letter takes none.
    if (strcmp(p.Nom, "hemisphere") == 0) return std::string(1, Hemisferi(p.Valor));
    bool graus = UnitatsSonGraus(p.Unitats);
    // A parameter whose units are degrees is held in radians and converted only for display:
    // 0.0523599 is shown as 3 followed by the degree sign. Values in other units are shown as
    // stored, with the unit name after a space.
    std::string s = TextDecimalSenseZeros(graus ? p.Valor * RADIANS_A_GRAUS : p.Valor);
    if (graus) s += kGrau;
    else if (!EsTextBlanc(p.Unitats)) s += std::string(" ") + p.Unitats;
    return s;
}

std::string EtiquetaParametre(const PARAMETRE_PROJECCIO &p)
{
    // Without a description the internal name stands alone; otherwise the row shows both, as in
    // "description (zone)". The one-line summary uses NomParametreDescSr, which leaves out the
    // name in brackets.
    if (EsTextBlanc(p.Descripcio)) return p.Nom;
    return std::string(p.Descripcio) + " (" + p.Nom + ")";
}

std::string NomParametreDescSr(const PARAMETRE_PROJECCIO &p) { return EsTextBlanc(p.Descripcio) ? p.Nom : p.Descripcio; }

// The parameter line and the parameter rows. The UTM trio comes first in its own format; the parts are
// joined by "; " with nothing after the last.
void Parametres(const PROJECCIO &prj, std::string *linia, Files *files)
{
    std::vector<std::string> parts;
    const PARAMETRE_PROJECCIO *zona = CercaParametreDescSr(prj, "zone"), *hem = CercaParametreDescSr(prj, "hemisphere"),
                              *k0 = CercaParametreDescSr(prj, "c_tissot");
    // The special format needs all three parameters. If one is missing, those present go through
    // the general loop below with the rest.
    bool utm = zona && hem && k0;
    if (utm) {
        char buf[64];
        // The zone is printed without decimals or units, so 31.0 becomes "31".
        snprintf(buf, sizeof buf, "%.0f", zona->Valor);
        parts.push_back(NomParametreDescSr(*zona) + ": " + buf);
        files->push_back({EtiquetaParametre(*zona), buf});
        std::string h(1, Hemisferi(hem->Valor));
        parts.push_back(NomParametreDescSr(*hem) + ": " + h);
        files->push_back({EtiquetaParametre(*hem), h});
        std::string k = TextDecimalSenseZeros(k0->Valor);
        parts.push_back(NomParametreDescSr(*k0) + ": " + k);
        files->push_back({EtiquetaParametre(*k0), k});
    }
    for (uint32_t i = 0; prj.Parametres && i < prj.NParametres; i++) {
        const PARAMETRE_PROJECCIO &p = prj.Parametres[i];
        // The trio is already in both outputs. Comparing addresses skips exactly the elements
        // found above, and not a later one that happens to repeat a name.
        if (utm && (&p == zona || &p == hem || &p == k0)) continue;
        std::string v = ValorParametre(p);
        parts.push_back(NomParametreDescSr(p) + ": " + v);
        files->push_back({EtiquetaParametre(p), v});
    }
    // The line is replaced, while the rows are appended to whatever the caller already holds.
    linia->clear();
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) *linia += "; ";
        *linia += parts[i];
    }
}

// Label of the n-th of a list: numbered from 1 when the list holds two or more.
std::string EtiquetaNumerada(uint16_t id, uint32_t i, uint32_t n)
{
    std::string e = Etiqueta(id);
    // The index is zero-based and the label one-based: with n = 3, i = 0 gives "label 1". A single
    // entry keeps the plain label.
    if (n >= 2) e += " " + std::to_string(i + 1);
    return e;
}

// Process-wide memory of the dialog: last window rectangle and column widths.
RECT g_rectangle{};
// False until a first resize or close has stored a rectangle; until then the dialog opens at the
// size and place of its template.
bool g_te_rectangle = false;
// Starting widths in pixels, used when the columns are inserted and replaced by
// DesaAmpladesColumnesInfo when the dialog is closed.
int g_amplades[2] = {125, 250};

// Layout of the current opening, measured once at template size. Every later layout is computed
// from these values, and preparat tells whether they can be used. There is a single instance, so
// the dialog supports one open window at a time.
struct ESTAT_DIALEG_INFO {
    SIZE inicial;
    RECT llista, copia, ok, agafador;
    bool preparat;
};
ESTAT_DIALEG_INFO g_estat{};

// WS_THICKFRAME lets the user resize the window, which is why the procedure has to move the
// controls and limit the minimum size. The control identifiers here must match those that the
// procedure and Recolloca look up.
const compat::DialogRegistration kDialegInfo([] { return compat::DialogTemplate{NOM_DIALEG_INFO_SR,
                                              "Information",
                                              DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                              0,
                                              0,
                                              280,
                                              200,
                                              {{"SysListView32", "", ID_LLISTA_INFO_SR,
                                                LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER |
                                                    WS_BORDER | WS_TABSTOP,
                                                7, 7, 266, 166},
                                               {"Button", "Co&py", ID_COPIA_INFO_SR, BS_PUSHBUTTON | WS_TABSTOP, 7,
                                                179, 50, 14},
                                               {"Button", "Cl&ose", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 115, 179, 50,
                                                14},
                                               {"ScrollBar", "", ID_AGAFADOR_INFO_SR, SBS_SIZEGRIP, 270, 190, 10,
                                                10}}}; });

int Ample(const RECT &r) { return r.right - r.left; }
int Alt(const RECT &r) { return r.bottom - r.top; }

void Recolloca(HWND dialeg)
{
    // Size messages can arrive while the dialog is being created, before WM_INITDIALOG has
    // measured anything; laying out then would give the controls empty rectangles.
    if (!g_estat.preparat) return;
    RECT finestra;
    GetWindowRect(dialeg, &finestra);
    // The difference is taken against the initial size and not the previous one, so rounding never
    // builds up over many resizes. If the window opened at 420 x 330 and is now 500 x 360, dw is
    // 80 and dh is 30: the list grows by 80 x 30.
    int dw = Ample(finestra) - g_estat.inicial.cx, dh = Alt(finestra) - g_estat.inicial.cy;
    const RECT &l = g_estat.llista, &c = g_estat.copia, &o = g_estat.ok;
    SetWindowPos(GetDlgItem(dialeg, ID_LLISTA_INFO_SR), nullptr, l.left, l.top, Ample(l) + dw, Alt(l) + dh,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(GetDlgItem(dialeg, ID_COPIA_INFO_SR), nullptr, c.left + dw, c.top + dh, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Half of the extra width keeps the close button in the same relative position: 80 pixels more
    // in the window move it 40 to the right.
    SetWindowPos(GetDlgItem(dialeg, IDOK), nullptr, o.left + dw / 2, o.top + dh, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    MouControlCantonadaInferiorDreta(dialeg, ID_AGAFADOR_INFO_SR);
    // The whole client area is redrawn, so that the controls leave no traces at their old
    // positions.
    InvalidateRect(dialeg, nullptr, TRUE);
    g_rectangle = finestra;
    g_te_rectangle = true;
}

// Every row as "label\tvalue\r\n" on the clipboard.
void CopiaFiles(HWND dialeg)
{
    // The texts are read back from the control, so the copy holds the rows on screen, in their
    // order, including the blank ones as a lone tab. A text longer than its buffer is cut to fit.
    HWND llista = GetDlgItem(dialeg, ID_LLISTA_INFO_SR);
    std::string text;
    int n = ListView_GetItemCount(llista);
    for (int i = 0; i < n; i++) {
        char etiqueta[1024] = "", valor[4096] = "";
        ListView_GetItemText(llista, i, 0, etiqueta, (int)sizeof etiqueta);
        ListView_GetItemText(llista, i, 1, valor, (int)sizeof valor);
        text += etiqueta;
        text += '\t';
        text += valor;
        text += "\r\n";
    }
    // The length passed counts the terminating zero.
    CopiaTextAPortaretalls(text.c_str(), text.size() + 1);
}

} // namespace

char *DonaTextDescripcioSistemaReferencia(const SISTEMA_REFERENCIA *sr, int flags)
{
    // The full buffer is allocated before the text is built, so null means only that this
    // allocation failed. A null system gives an empty string instead, which the caller must also
    // free.
    char *resultat = (char *)malloc(MIDA_MAX_TEXT_DESCRIPCIO_SR);
    if (!resultat) return nullptr;
    resultat[0] = 0;
    if (!sr) return resultat;
    std::string t;
    auto nom = [&](const char *n) { t += FormataText("%s %s\n", Missatge(9158).c_str(), n ? n : ""); };
    auto descriptor = [&](const char *d) { t += FormataText("%s %s\n", Missatge(9157).c_str(), d ? d : ""); };
    auto capcalera = [&](uint16_t id) { t += FormataText("\n * %s:\n", PrimeraMajuscula(Missatge(id)).c_str()); };
    // The three flags are independent. Section headings depend on names or descriptions, so with
    // DESC_SR_PARAMETRES alone the result is just the projection parameters and the ellipsoid
    // line.
    const bool noms = flags & DESC_SR_NOMS, descs = flags & DESC_SR_DESCRIPCIONS, params = flags & DESC_SR_PARAMETRES;

    if (noms) nom(sr->IdGeodes);
    if (descs) descriptor(sr->Descripcio);

    if (noms || descs) capcalera(1069);
    if (noms) nom(sr->Projeccio.Nom);
    if (descs) descriptor(sr->Projeccio.Descripcio);
    if (params && sr->Projeccio.TextParametres) {
        // The projection's own routine writes into a zeroed buffer of fixed size, and the last
        // byte is cleared again afterwards, so appending it as a C string cannot run past the end.
        std::vector<char> buf(MIDA_TEXT_PARAMETRES_PROJECCIO, 0);
        sr->Projeccio.TextParametres(sr, buf.data(), buf.size());
        buf.back() = 0;
        t += buf.data();
    }

    if (noms || descs) capcalera(1070);
    if (noms) nom(sr->Ellipsoide.IdEllip);
    if (descs) descriptor(sr->Ellipsoide.Descripcio);
    if (params) {
        // An inverse flattening of 0 marks a sphere, as in CalculaConstantsEllipsoide. Only its
        // radius is printed, with a different message.
        if (sr->Ellipsoide.InvAplanament == 0)
            t += FormataText("%s (a: %f)\n", Missatge(1588).c_str(), sr->Ellipsoide.a);
        else
            t += FormataText("%s (a: %f, 1/f: %f)\n", Missatge(1589).c_str(), sr->Ellipsoide.a,
                             sr->Ellipsoide.InvAplanament);
    }

    if (noms || descs) capcalera(1098);
    if (noms) nom(sr->Datum.IdDatum);
    if (descs) {
        // The line is built by hand instead of with descriptor(), because the places in brackets
        // must come before the line break.
        t += Missatge(9157) + " " + Text(sr->Datum.Descripcio);
        if (!EsTextBlanc(sr->Datum.Llocs)) t += FormataText(" (%s)", sr->Datum.Llocs);
        t += "\n";
    }

    // The text is cut to 32,766 bytes, which leaves room for the terminating zero that memcpy
    // brings along from c_str().
    if (t.size() >= MIDA_MAX_TEXT_DESCRIPCIO_SR) t.resize(MIDA_MAX_TEXT_DESCRIPCIO_SR - 1);
    memcpy(resultat, t.c_str(), t.size() + 1);
    return resultat;
}

std::vector<std::pair<std::string, std::string>> DonaFilesInfoSistemaReferencia(const SISTEMA_REFERENCIA *sr)
{
    Files f;
    // Without a system there are no rows, so a list filled from the result shows only its
    // headings.
    if (!sr) return f;
    const PROJECCIO &prj = sr->Projeccio;
    const DATUM &dat = sr->Datum;
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    auto fila = [&](const std::string &e, const std::string &v) { f.push_back({e, v}); };
    auto blanca = [&]() { f.push_back({"", ""}); };

    fila(Etiqueta(1590), sr->IdGeodes);
    fila(Etiqueta(9087), Text(sr->Descripcio));
    // Degrees are shown by their sign; other units appear under the name stored in the record.
    fila(Etiqueta(1061), UnitatsSonGraus(prj.UnitatsDemanades) ? kGrau : prj.UnitatsDemanades);
    fila(Etiqueta(1654), sr->IdGeoGrup);

    blanca();
    fila(Etiqueta(1592), prj.Nom);
    fila(Etiqueta(9087), Text(prj.Descripcio));
    // Indexed by a two-bit degree. Entries 0 and 3 are only fillers, since those degrees are shown
    // as plain no and yes.
    static const uint16_t kGrauEquivalent[] = {0, 1108, 1107, 0};
    static const uint16_t kGrauEquidistant[] = {0, 1125, 1107, 0};
    // Bits 0-1 hold the degree of equivalence and bits 2-3 the degree of equidistance. A
    // Propietats ending in binary 0110 gives equiv = 2 and equid = 1, hence messages 1107 and
    // 1125.
    uint32_t equiv = prj.Propietats & 0x3, equid = (prj.Propietats >> 2) & 0x3;
    fila(Etiqueta(1601), equiv == 3 || equiv == 0 ? SiNo(equiv == 3) : Missatge(kGrauEquivalent[equiv]));
    fila(Etiqueta(1602), equid == 3 || equid == 0 ? SiNo(equid == 3) : Missatge(kGrauEquidistant[equid]));
    // Full conformity is tested first, so it prevails when the bit for zones is set as well.
    fila(Etiqueta(1603), (prj.Propietats & PRJ_CONFORME) ? SiNo(true)
                         : (prj.Propietats & PRJ_CONFORME_ZONES) ? Missatge(1108)
                                                                 : SiNo(false));
    fila(Etiqueta(1604), SiNo(prj.Propietats & PRJ_ESFERICA));
    fila(Etiqueta(1605), SiNo(prj.Propietats & PRJ_ELLIPSOIDAL));

    blanca();
    fila(Etiqueta(1594), prj.Instancia);
    // The rows are collected apart because the summary line, which is completed in the same call,
    // has to appear above them.
    std::string linia;
    Files files_parametres;
    Parametres(prj, &linia, &files_parametres);
    // Without parameters the row shows the projection's descriptor instead of an empty summary.
    fila(Etiqueta(9087), prj.NParametres ? linia : Text(prj.Descriptor));
    f.insert(f.end(), files_parametres.begin(), files_parametres.end());
    if (!EsTextBlanc(prj.Font)) fila(Etiqueta(1600), prj.Font);

    blanca();
    fila(Etiqueta(1596), dat.IdDatum);
    fila(Etiqueta(1627), dat.IdGrup);
    fila(Etiqueta(9087), Text(dat.Descripcio));
    fila(Etiqueta(1628), Text(dat.Llocs));
    fila(Etiqueta(1606), TextSignificatiuSenseZeros(dat.Directe[DATUM_DX]));
    fila(Etiqueta(1607), TextSignificatiuSenseZeros(dat.Directe[DATUM_DY]));
    fila(Etiqueta(1608), TextSignificatiuSenseZeros(dat.Directe[DATUM_DZ]));
    // AssignaFuncioCanviDatum leaves these four at 0 for a pure translation. In the
    // seven-parameter case it has already turned the rotations into radians and the scale into a
    // factor near 1, and those are the values shown once it has run.
    bool sense_rotacions = dat.Directe[DATUM_OMEGA] == 0 && dat.Directe[DATUM_FI] == 0 &&
                           dat.Directe[DATUM_KAPPA] == 0 && dat.Directe[DATUM_ESCALA] == 0;
    // Messages 1612 to 1614 are paired with three consecutive positions of the array that start at
    // DATUM_OMEGA, so neither order can change alone.
    for (int i = 0; i < 3; i++)
        fila(Etiqueta(uint16_t(1612 + i)), sense_rotacions ? "" : FormataText("%.8E", dat.Directe[DATUM_OMEGA + i]));
    // A scale of 2 parts per million is stored as 1.000002; the long format keeps the digits that
    // tell it from 1.
    fila(Etiqueta(1615), sense_rotacions ? "" : FormataText("%.15E", dat.Directe[DATUM_ESCALA]));
    // An undefined sigma keeps its row and leaves the value empty, so the marker number never
    // reaches the user.
    for (int i = 0; i < 3; i++)
        fila(Etiqueta(uint16_t(1609 + i)), EsIndefinit(dat.SigmesDirecte[i]) ? "" : TextSignificatiuSenseZeros(dat.SigmesDirecte[i]));
    if (dat.NSatellits) fila(Etiqueta(1616), FormataText("%lu", (unsigned long)dat.NSatellits));
    if (!EsTextBlanc(dat.Font)) fila(Etiqueta(1600), dat.Font);

    blanca();
    fila(Etiqueta(1598), ell.IdEllip);
    fila(Etiqueta(9087), Text(ell.Descripcio));
    // The datum normally points at the ellipsoid inside the record. Another address means that it
    // carries an ellipsoid of its own, and only then is the row added.
    if (dat.Ellipsoide && dat.Ellipsoide != &sr->Ellipsoide) fila(Etiqueta(1624), SiNo(true));
    if (ell.InvAplanament != 0) {
        fila(Etiqueta(9159), Missatge(1617));
        fila(Etiqueta(1618), TextSignificatiuSenseZeros(ell.a));
        fila("1/f", TextSignificatiuSenseZeros(ell.InvAplanament));
        fila(Etiqueta(1619), TextSignificatiuSenseZeros(ell.b));
        fila(Etiqueta(1620), TextSignificatiuSenseZeros(ell.f));
        fila(Etiqueta(1621), TextSignificatiuSenseZeros(ell.e));
    } else {
        fila(Etiqueta(9159), Missatge(1622));
        fila(Etiqueta(1623), TextSignificatiuSenseZeros(ell.a));
    }
    if (!EsTextBlanc(ell.Font)) fila(Etiqueta(1600), ell.Font);

    blanca();
    if (sr->CodificacioOriginal) fila(Etiqueta(1656), sr->CodificacioOriginal);
    // A count without its array is treated as 0, so the loop never follows a null pointer.
    uint32_t n = sr->IdsOficials ? sr->NIdsOficials : 0;
    for (uint32_t i = 0; i < n; i++) {
        const ID_OFICIAL_SR &id = sr->IdsOficials[i];
        // Blank identifiers give no row but still take up a position: if the second of three is
        // blank, the labels shown are 1 and 3. A note has the same number as its identifier.
        if (EsTextBlanc(id.IdOficial)) continue;
        fila(EtiquetaNumerada(1646, i, n), id.IdOficial);
        if (!EsTextBlanc(id.Nota)) fila(EtiquetaNumerada(1647, i, n), id.Nota);
    }
    if (n) blanca();
    uint32_t nk = sr->ParaulesClau ? sr->NParaulesClau : 0;
    for (uint32_t i = 0; i < nk; i++) {
        const PARAULA_CLAU_TESAURE &k = sr->ParaulesClau[i];
        if (EsTextBlanc(k.keyword[0])) continue;
        fila(EtiquetaNumerada(1179, i, nk), k.keyword[0]);
    }
    if (nk) blanca();
    return f;
}

void AfegeixFilaInfo(HWND llista, LVITEMA *element, int fila, const char *etiqueta, const char *valor)
{
    // The caller's element is reused for every row, so it is cleared first to keep nothing from
    // the previous one.
    memset(element, 0, sizeof *element);
    element->mask = LVIF_TEXT;
    element->iItem = fila;
    element->pszText = const_cast<char *>(etiqueta ? etiqueta : "");
    // The list gives back the real index of the new item, and the second column is written there.
    // When the insertion fails there is no item to complete.
    int i = ListView_InsertItem(llista, element);
    if (i < 0) return;
    ListView_SetItemText(llista, i, 1, const_cast<char *>(valor ? valor : ""));
}

int OmpleLlistaInfoSistemaReferencia(HWND llista, const SISTEMA_REFERENCIA *sr)
{
    // A zero mask in wParam makes the message set the whole extended style from lParam.
    SendMessageA(llista, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_LABELTIP);
    for (int c = 0; c < 2; c++) {
        std::string titol = Missatge(c == 0 ? 1106 : 1066);
        LVCOLUMNA col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = g_amplades[c];
        col.pszText = const_cast<char *>(titol.c_str());
        col.iSubItem = c;
        // Rows are added only when both columns exist, because the value text needs the second
        // one.
        if (ListView_InsertColumn(llista, c, &col) < 0) return 1;
    }
    LVITEMA element;
    int fila = 0;
    for (const auto &f : DonaFilesInfoSistemaReferencia(sr))
        AfegeixFilaInfo(llista, &element, fila++, f.first.c_str(), f.second.c_str());
    return 0;
}

void DesaAmpladesColumnesInfo(HWND llista)
{
    for (int c = 0; c < 2; c++) {
        int w = ListView_GetColumnWidth(llista, c);
        // A column dragged to zero width, or a failed query, keeps the remembered width, so it
        // does not come back collapsed at the next opening.
        if (w > 0) g_amplades[c] = w;
    }
}

INT_PTR CALLBACK ProcDialegInfoSistemaReferencia(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        g_estat = ESTAT_DIALEG_INFO{};
        // The system that arrives in lparam is read only here. Later messages work with the texts
        // already in the list, and the pointer is not kept.
        OmpleLlistaInfoSistemaReferencia(GetDlgItem(dialeg, ID_LLISTA_INFO_SR), (const SISTEMA_REFERENCIA *)lparam);
        SetWindowTextA(dialeg, Missatge(1629).c_str());
        SetDlgItemTextA(dialeg, IDOK, Missatge(524).c_str());
        SetDlgItemTextA(dialeg, ID_COPIA_INFO_SR, Missatge(9167).c_str());
        RECT r;
        GetWindowRect(dialeg, &r);
        // The template size has to be measured before the remembered rectangle is applied: it is
        // the reference for Recolloca and also the minimum size allowed.
        g_estat.inicial = SIZE{Ample(r), Alt(r)};
        DonaRectangleControl(dialeg, ID_LLISTA_INFO_SR, &g_estat.llista, 0);
        DonaRectangleControl(dialeg, ID_COPIA_INFO_SR, &g_estat.copia, 0);
        DonaRectangleControl(dialeg, IDOK, &g_estat.ok, 0);
        // Set before MoveWindow, because that call sends WM_SIZE at once when the size changes,
        // and Recolloca would ignore it if the state were not ready.
        g_estat.preparat = true;
        if (g_te_rectangle)
            MoveWindow(dialeg, g_rectangle.left, g_rectangle.top, Ample(g_rectangle), Alt(g_rectangle), TRUE);
        return TRUE;
    }
    case WM_SIZE:
        Recolloca(dialeg);
        return TRUE;
    case WM_GETMINMAXINFO:
        // Windows sends this message during creation too, when inicial is still zero; the system
        // defaults then apply.
        if (g_estat.preparat) {
            MINMAXINFO *mm = (MINMAXINFO *)lparam;
            mm->ptMinTrackSize.x = g_estat.inicial.cx;
            mm->ptMinTrackSize.y = g_estat.inicial.cy;
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
        // Escape and the close box of the title bar arrive as IDCANCEL, so every way of closing
        // saves the widths, and the dialog returns IDOK in all cases.
        case IDCANCEL:
            DesaAmpladesColumnesInfo(GetDlgItem(dialeg, ID_LLISTA_INFO_SR));
            EndDialog(dialeg, IDOK);
            return TRUE;
        case ID_COPIA_INFO_SR:
            CopiaFiles(dialeg);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (g_estat.preparat) {
            // Moving the window without resizing it does not pass through Recolloca, so the final
            // position is taken here. Clearing preparat stops further layout while the controls
            // are being destroyed.
            GetWindowRect(dialeg, &g_rectangle);
            g_te_rectangle = true;
            g_estat.preparat = false;
        }
        break;
    }
    return FALSE;
}
