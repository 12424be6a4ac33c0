// The description text and the information rows of a loaded system, and the information dialog answered
// by the script user: its list, its copy to the clipboard and what it remembers between openings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "controls/ctrldlg.h"
#include "general/memoria.h"
#include "general/winsis.h"
#include "refsys/desc_sr.h"
#include "sistema_prova.h"
#include "testenv.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The expected labels are texts from the message tables, so these are opened before each test, and
// a fatal failure there keeps the test body from running. The script user is reset so that input
// queued or windows recorded by one test do not reach the next.
class DescSR : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        tvtest::User().Clear();
    }
};

// The texts of a record are released with free, so literals have to be duplicated on the heap
// before they are put into it.
char *Dup(const char *t) { return strdup(t); }

// Replaces the text of a parameter, freeing the old one first; a null description leaves none. The
// units are cut to fit, and the last byte of the field is not written, so it must already be 0 for
// a text of full length to be terminated.
void Descriu(PARAMETRE_PROJECCIO *p, const char *desc, const char *unitats = "")
{
    free(p->Descripcio);
    p->Descripcio = desc ? Dup(desc) : nullptr;
    strncpy(p->Unitats, unitats, sizeof p->Unitats - 1);
}

// Gives write access to a parameter of the record, or null if the projection has none of that
// name. Descriu does not check for null, so the names passed on to it must exist.
PARAMETRE_PROJECCIO *ParamMutable(SISTEMA_REFERENCIA *sr, const char *nom)
{
    for (uint32_t i = 0; i < sr->Projeccio.NParametres; i++)
        if (strcmp(sr->Projeccio.Parametres[i].Nom, nom) == 0) return &sr->Projeccio.Parametres[i];
    return nullptr;
}

// UTM zone 31 North on the International ellipsoid, ED50 shifted by translations only, as a catalogue
// would describe it.
void OmpleUTM31(SISTEMA_REFERENCIA *sr)
{
    strcpy(sr->IdGeodes, "UTM-31N-ED50");
    strcpy(sr->IdGeoGrup, "ED50");
    sr->Descripcio = Dup("UTM zone 31 N on ED50");
    strcpy(sr->Projeccio.Instancia, "UTM:31N");
    sr->Projeccio.Descripcio = Dup("Universal Transverse Mercator");
    strcpy(sr->Projeccio.UnitatsDemanades, "m");
    sr->Projeccio.Propietats = PRJ_CONFORME | PRJ_ELLIPSOIDAL | PRJ_ESFERICA;
    Descriu(ParamMutable(sr, "zone"), "Zone");
    Descriu(ParamMutable(sr, "hemisphere"), "Hemisphere");
    Descriu(ParamMutable(sr, "c_tissot"), "Scale factor");
    strcpy(sr->Ellipsoide.IdEllip, "Internacional 1924");
    sr->Ellipsoide.Descripcio = Dup("International 1924");
    strcpy(sr->Datum.IdDatum, "ED50-ES");
    strcpy(sr->Datum.IdGrup, "ED50");
    sr->Datum.Descripcio = Dup("European Datum 1950");
    sr->Datum.Llocs = Dup("Spain");
    sr->Datum.Directe[DATUM_DX] = -131.0;
    sr->Datum.Directe[DATUM_DY] = -100.3;
    sr->Datum.Directe[DATUM_DZ] = -163.4;
    // All the sigmas are first marked as unknown and then one is given a value, in that order. The
    // rows test relies on the mix: 2.5 for Delta X and empty values for the other two.
    for (double &s : sr->Datum.SigmesDirecte) s = VALOR_INDEFINIT;
    sr->Datum.SigmesDirecte[0] = 2.5;
}

// Rows can share a label, so n picks one of them, counting from 0. The count goes down only on a
// row whose label matches, because && stops before it otherwise: n = 2 with "Description" passes
// over two such rows and returns the third. "<absent>" tells a missing row from one with an empty
// value.
std::string Valor(const Files &f, const std::string &etiqueta, int n = 0)
{
    for (const auto &r : f)
        if (r.first == etiqueta && n-- == 0) return r.second;
    return "<absent>";
}

bool Te(const Files &f, const std::string &etiqueta) { return Valor(f, etiqueta) != "<absent>"; }

TEST_F(DescSR, TextByFlags)
{
    tvprj::Sistema s("UTM", tvprj::kIntl_a, tvprj::kIntl_invf);
    OmpleUTM31(s.sr);
    struct Cas {
        int flags;
        std::vector<std::string> conte, no_conte;
    } casos[] = {
        {DESC_SR_NOMS,
         {"Name: UTM-31N-ED50\n", "\n * Projection:\nName: UTM\n", "\n * Ellipsoid:\nName: Internacional 1924\n",
          "\n * Datum:\nName: ED50-ES\n"},
         {"Descriptor:", "c_tissot", "model"}},
        {DESC_SR_DESCRIPCIONS,
         {"Descriptor: UTM zone 31 N on ED50\n", "Descriptor: Universal Transverse Mercator\n",
          "Descriptor: European Datum 1950 (Spain)\n"},
         {"Name:", "c_tissot"}},
        // Parameters alone: the routine's text and the model line, without headers.
        {DESC_SR_PARAMETRES, {"c_tissot: 0.9996\n", "Ellipsoidal model (a: 6378388.000000, 1/f: 297.000000)\n"},
         {" * ", "Name:", "Descriptor:"}},
    };
    for (const Cas &c : casos) {
        // The text is allocated for the caller, who must free it. It is copied into a string at
        // once, so that the failed expectations below can still print it.
        char *t = DonaTextDescripcioSistemaReferencia(s.sr, c.flags);
        ASSERT_NE(t, nullptr);
        std::string text = t;
        free(t);
        for (const auto &x : c.conte) EXPECT_NE(text.find(x), std::string::npos) << c.flags << ": " << x << "\n" << text;
        for (const auto &x : c.no_conte) EXPECT_EQ(text.find(x), std::string::npos) << c.flags << ": " << x;
    }
    // Name lines come in the order system, projection, ellipsoid, datum.
    char *t = DonaTextDescripcioSistemaReferencia(s.sr, DESC_SR_NOMS | DESC_SR_DESCRIPCIONS | DESC_SR_PARAMETRES);
    std::string text = t;
    free(t);
    EXPECT_LT(text.find("UTM-31N-ED50"), text.find("Name: UTM\n"));
    EXPECT_LT(text.find("c_tissot"), text.find(" * Ellipsoid"));
    EXPECT_LT(text.find("Ellipsoidal model"), text.find(" * Datum"));
}

TEST_F(DescSR, SphereModelLine)
{
    // An inverse flattening of 0 makes the model a sphere, and the line then shows a radius with
    // no 1/f. The comparison is with the whole text, which also shows that nothing else is written
    // for this projection.
    tvprj::Sistema s("lat/long", tvprj::kEsfera_R, 0);
    char *t = DonaTextDescripcioSistemaReferencia(s.sr, DESC_SR_PARAMETRES);
    EXPECT_STREQ(t, "Spherical model (a: 6371000.000000)\n");
    free(t);
}

TEST_F(DescSR, RowsOfAUTMSystem)
{
    tvprj::Sistema s("UTM", tvprj::kIntl_a, tvprj::kIntl_invf);
    OmpleUTM31(s.sr);
    Files f = DonaFilesInfoSistemaReferencia(s.sr);
    // The first rows, in order.
    ASSERT_GE(f.size(), 6u);
    EXPECT_EQ(f[0], std::make_pair(std::string("Reference System id."), std::string("UTM-31N-ED50")));
    EXPECT_EQ(f[1], std::make_pair(std::string("Description"), std::string("UTM zone 31 N on ED50")));
    EXPECT_EQ(f[2], std::make_pair(std::string("Units"), std::string("m")));
    EXPECT_EQ(f[3], std::make_pair(std::string("Coordinate Reference System"), std::string("ED50")));
    // A row with both parts empty separates the block of the system from that of the projection.
    // It counts as a row, so the indexes after it include it.
    EXPECT_EQ(f[4], std::make_pair(std::string(), std::string()));
    EXPECT_EQ(f[5], std::make_pair(std::string("Projection id."), std::string("UTM")));
    // The parameter line: the UTM trio and nothing after it.
    EXPECT_EQ(Valor(f, "Description", 2), "Zone: 31; Hemisphere: N; Scale factor: 0.9996");
    EXPECT_EQ(Valor(f, "Zone (zone)"), "31");
    EXPECT_EQ(Valor(f, "Hemisphere (hemisphere)"), "N");
    EXPECT_EQ(Valor(f, "Scale factor (c_tissot)"), "0.9996");
    EXPECT_EQ(Valor(f, "Proj. param. id."), "UTM:31N");
    // Properties.
    EXPECT_EQ(Valor(f, "Conformal"), "Yes");
    EXPECT_EQ(Valor(f, "Equal-Area"), "No");
    EXPECT_EQ(Valor(f, "Implemented for the sphere"), "Yes");
    // A datum of translations only: rotations and scale shown empty; unknown sigmas empty.
    EXPECT_EQ(Valor(f, "Delta X"), "-131");
    EXPECT_EQ(Valor(f, "Delta Y"), "-100.3");
    // An empty string is not the same as no row: Valor would return "<absent>" for that. The rows
    // must be there and be blank.
    for (const char *e : {"Omega", "Fi", "Kappa", "Scale", "Delta Y Error", "Delta Z Error"}) EXPECT_EQ(Valor(f, e), "") << e;
    EXPECT_EQ(Valor(f, "Delta X Error"), "2.5");
    EXPECT_FALSE(Te(f, "N. of satellites"));
    EXPECT_EQ(Valor(f, "Application sites"), "Spain");
    // Ellipsoidal model.
    EXPECT_EQ(Valor(f, "Type"), "Ellipsoidal");
    EXPECT_EQ(Valor(f, "Equatorial radius (a)"), "6378388");
    EXPECT_EQ(Valor(f, "1/f"), "297");
    EXPECT_TRUE(Te(f, "Eccentricity (e)"));
    EXPECT_FALSE(Te(f, "Alternative ellip."));
    EXPECT_FALSE(Te(f, "Original coding"));
}

TEST_F(DescSR, RowsOfASphereWithSimilarityDatum)
{
    tvprj::Sistema s("Mercator", tvprj::kEsfera_R, 0);
    strcpy(s.sr->Projeccio.UnitatsDemanades, "deg");
    // Degrees are shown as the degree sign, and angular parameters in degrees.
    Descriu(ParamMutable(s.sr, "lambda_0"), nullptr, "deg");
    // The record keeps angles in radians whatever the display units are, so 3 degrees are stored
    // as about 0.05236 and must be shown as 3 with the degree sign, the single byte B0.
    ParamMutable(s.sr, "lambda_0")->Valor = 3 * GRAUS_A_RADIANS;
    // One rotation other than 0 is enough for the datum to be shown as a similarity. Fi, which
    // stays at 0, then appears as 0.00000000E+00 and not as the blank of a datum with translations
    // only.
    s.sr->Datum.Directe[DATUM_OMEGA] = 1e-6;
    s.sr->Datum.Directe[DATUM_ESCALA] = 1.0000012;
    s.sr->Datum.NSatellits = 12;
    Files f = DonaFilesInfoSistemaReferencia(s.sr);
    EXPECT_EQ(Valor(f, "Units"), "\xB0");
    EXPECT_EQ(Valor(f, "lambda_0"), "3\xB0");
    EXPECT_NE(Valor(f, "Description", 2).find("lambda_0: 3\xB0"), std::string::npos);
    EXPECT_EQ(Valor(f, "Omega"), "1.00000000E-06");
    EXPECT_EQ(Valor(f, "Fi"), "0.00000000E+00");
    EXPECT_EQ(Valor(f, "Scale"), "1.000001200000000E+00");
    EXPECT_EQ(Valor(f, "N. of satellites"), "12");
    EXPECT_EQ(Valor(f, "Type"), "Spherical");
    EXPECT_EQ(Valor(f, "Radius"), "6371000");
    EXPECT_FALSE(Te(f, "1/f"));
    EXPECT_FALSE(Te(f, "Polar radius (b)"));
}

TEST_F(DescSR, OfficialIdentifiersAndKeywordsAreNumberedFromTwo)
{
    // A single identifier has no number in its label. With three, all are numbered from 1, the
    // first included, and the plain label is gone. The remark takes the number of the identifier
    // it belongs to.
    for (uint32_t n : {1u, 3u}) {
        tvprj::Sistema s("UTM", tvprj::kIntl_a, tvprj::kIntl_invf);
        s.sr->IdsOficials = (ID_OFICIAL_SR *)calloc(n, sizeof(ID_OFICIAL_SR));
        s.sr->NIdsOficials = n;
        for (uint32_t i = 0; i < n; i++) snprintf(s.sr->IdsOficials[i].IdOficial, MIDA_ID_OFICIAL_SR, "EPSG:%u", 23031 + i);
        s.sr->IdsOficials[0].Nota = Dup("Old code");
        s.sr->ParaulesClau = (PARAULA_CLAU_TESAURE *)calloc(1, sizeof(PARAULA_CLAU_TESAURE));
        s.sr->NParaulesClau = 1;
        strcpy(s.sr->ParaulesClau[0].keyword[0], "UTM");
        s.sr->CodificacioOriginal = Dup("ED50 UTM 31");
        Files f = DonaFilesInfoSistemaReferencia(s.sr);
        EXPECT_EQ(Valor(f, "Original coding"), "ED50 UTM 31");
        EXPECT_EQ(Valor(f, "Keywords"), "UTM");
        if (n == 1) {
            EXPECT_EQ(Valor(f, "Other denominations"), "EPSG:23031");
            EXPECT_EQ(Valor(f, "Remarks to other denominations"), "Old code");
        } else {
            for (uint32_t i = 0; i < n; i++)
                EXPECT_EQ(Valor(f, "Other denominations " + std::to_string(i + 1)), "EPSG:" + std::to_string(23031 + i));
            EXPECT_EQ(Valor(f, "Remarks to other denominations 1"), "Old code");
            EXPECT_FALSE(Te(f, "Other denominations"));
        }
        // A blank row closes each list.
        EXPECT_EQ(f.back(), std::make_pair(std::string(), std::string()));
    }
}

TEST_F(DescSR, DialogShowsRowsAndCopiesThem)
{
    // The clipboard is shared by the whole system, so the test takes its turn before the dialog
    // copies and keeps it until the text has been read back.
    tvtest::SystemTurn torn(tvtest::kClipboardTurn);
    tvprj::Sistema s("UTM", tvprj::kIntl_a, tvprj::kIntl_invf);
    OmpleUTM31(s.sr);
    // The clicks are queued beforehand because DialogBoxParamA does not return until the dialog
    // closes. The first one copies the rows and the second, on the button with the value of IDOK,
    // closes the dialog.
    ASSERT_TRUE(tvtest::User().Queue("click 102"));
    ASSERT_TRUE(tvtest::User().Queue("click 1"));
    INT_PTR r = DialogBoxParamA(nullptr, NOM_DIALEG_INFO_SR, nullptr, ProcDialegInfoSistemaReferencia, LPARAM(s.sr));
    EXPECT_EQ(r, IDOK);
    ASSERT_FALSE(tvtest::User().windows.empty());
    const compat::ui::WindowView &v = tvtest::User().windows[0];
    EXPECT_EQ(v.caption, "Information on the Reference System parameters");
    const compat::ui::ControlView *llista = v.Find(ID_LLISTA_INFO_SR);
    ASSERT_NE(llista, nullptr);
    EXPECT_EQ(llista->columns, (std::vector<std::string>{"Parameter", "Value"}));
    ASSERT_FALSE(llista->items.empty());
    EXPECT_EQ(llista->items[0], "Reference System id. | UTM-31N-ED50");
    ASSERT_NE(v.Find(IDOK), nullptr);
    EXPECT_EQ(v.Find(IDOK)->text, "Cl&ose");
    EXPECT_EQ(v.Find(ID_COPIA_INFO_SR)->text, "Co&py");

    char *bloc = nullptr;
    size_t bytes = 0;
    ASSERT_EQ(LlegeixTextPortaretalls(&bloc, &bytes), 1);
    ASSERT_NE(bloc, nullptr);
    std::string copiat(bloc);
    // The clipboard text comes in global memory that the caller must release with this function
    // and not with free. It has been copied to a string just before.
    AlliberaMemoriaGlobal(bloc);
    Files f = DonaFilesInfoSistemaReferencia(s.sr);
    std::string esperat;
    // Each row becomes its two parts with a tab between them and a line end after them. Blank rows
    // are copied too, as a tab and a line end, so the text has as many lines as the list has rows.
    for (const auto &fila : f) esperat += fila.first + "\t" + fila.second + "\r\n";
    EXPECT_EQ(copiat, esperat);
}

TEST_F(DescSR, EscapeClosesAsClose)
{
    tvprj::Sistema s("UTM", tvprj::kIntl_a, tvprj::kIntl_invf);
    ASSERT_TRUE(tvtest::User().Queue("escape"));
    // Escape gives the same result as the close button, IDOK, so a caller cannot tell one from the
    // other.
    EXPECT_EQ(DialogBoxParamA(nullptr, NOM_DIALEG_INFO_SR, nullptr, ProcDialegInfoSistemaReferencia, LPARAM(s.sr)), IDOK);
}

RECT Rect(HWND dialeg, int id)
{
    RECT r;
    DonaRectangleControl(dialeg, id, &r, 0);
    return r;
}

TEST_F(DescSR, DialogGrowsWithItsWindowAndRemembersPlaceAndColumns)
{
    tvprj::Sistema s("UTM", tvprj::kIntl_a, tvprj::kIntl_invf);
    // This dialog is created without a modal loop, so the test keeps control and can resize the
    // window and measure its controls. It must also destroy the window itself.
    HWND d = CreateDialogParamA(nullptr, NOM_DIALEG_INFO_SR, nullptr, ProcDialegInfoSistemaReferencia, LPARAM(s.sr));
    ASSERT_NE(d, nullptr);
    RECT f0, l0 = Rect(d, ID_LLISTA_INFO_SR), c0 = Rect(d, ID_COPIA_INFO_SR), o0 = Rect(d, IDOK);
    GetWindowRect(d, &f0);
    HWND llista = GetDlgItem(d, ID_LLISTA_INFO_SR);
    EXPECT_EQ(ListView_GetColumnWidth(llista, 0), 125);
    EXPECT_EQ(ListView_GetColumnWidth(llista, 1), 250);
    // The window grows by 100 and 40 pixels. The list stretches by both amounts, the copy button
    // moves by both to stay at the right, and the close button moves down by 40 but sideways by
    // only 50, half the growth, to stay centred.
    SetWindowPos(d, nullptr, 0, 0, f0.right - f0.left + 100, f0.bottom - f0.top + 40, SWP_NOMOVE | SWP_NOZORDER);
    RECT l1 = Rect(d, ID_LLISTA_INFO_SR), c1 = Rect(d, ID_COPIA_INFO_SR), o1 = Rect(d, IDOK);
    EXPECT_EQ(l1.left, l0.left);
    EXPECT_EQ(l1.right - l0.right, 100);
    EXPECT_EQ(l1.bottom - l0.bottom, 40);
    EXPECT_EQ(c1.left - c0.left, 100);
    EXPECT_EQ(c1.top - c0.top, 40);
    EXPECT_EQ(o1.left - o0.left, 50);
    EXPECT_EQ(o1.top - o0.top, 40);
    // The grip sits in the bottom-right corner.
    RECT client, g = Rect(d, ID_AGAFADOR_INFO_SR);
    GetClientRect(d, &client);
    EXPECT_EQ(g.right, client.right);
    EXPECT_EQ(g.bottom, client.bottom);
    ListView_SetColumnWidth(llista, 0, 180);
    // The column widths are stored by this explicit call, made while the list still exists. The
    // window's final size is measured just before it is destroyed, for comparison with the next
    // opening.
    DesaAmpladesColumnesInfo(llista);
    RECT f1;
    GetWindowRect(d, &f1);
    DestroyWindow(d);

    // The next opening takes the window's place and size and the column widths.
    HWND d2 = CreateDialogParamA(nullptr, NOM_DIALEG_INFO_SR, nullptr, ProcDialegInfoSistemaReferencia, LPARAM(s.sr));
    ASSERT_NE(d2, nullptr);
    RECT f2;
    GetWindowRect(d2, &f2);
    EXPECT_EQ(f2.right - f2.left, f1.right - f1.left);
    EXPECT_EQ(f2.bottom - f2.top, f1.bottom - f1.top);
    HWND llista2 = GetDlgItem(d2, ID_LLISTA_INFO_SR);
    EXPECT_EQ(ListView_GetColumnWidth(llista2, 0), 180);
    // What is remembered outlives the dialog, so the first width goes back to 125 and the window
    // to its starting rectangle before closing. Otherwise the check for 125 at the start would
    // fail if this test ran again in the same process.
    ListView_SetColumnWidth(llista2, 0, 125);
    DesaAmpladesColumnesInfo(llista2);
    SetWindowPos(d2, nullptr, f0.left, f0.top, f0.right - f0.left, f0.bottom - f0.top, SWP_NOZORDER);
    DestroyWindow(d2);
}

} // namespace
