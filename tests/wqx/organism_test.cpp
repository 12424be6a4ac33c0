// The organisation data dialog in both modes and the text entry dialog, answered by the script user: the
// controls as they open, the resource list's navigation, additions and deletions, what OK stores and what
// Cancel leaves, and the text entry's checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/ini.h"
#include "general/stb.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "metadata/qualitat_organisme.h"
#include "testenv.h"
#include "wqx/organism.h"

namespace {

void ComencaOrg()
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
}

void CuaOrg(std::initializer_list<std::string> linies)
{
    for (const std::string &l : linies) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

const compat::ui::WindowView &PrimeraOrg() { return tvtest::User().windows.at(0); }

std::string TextOrg(int id) { return PrimeraOrg().Find(id) ? PrimeraOrg().Find(id)->text : "<none>"; }
bool ActiuOrg(int id) { return PrimeraOrg().Find(id) && PrimeraOrg().Find(id)->enabled; }

// A parameter file in a folder of its own: its Windows path.
struct FitxerParOrg {
    std::string carpeta;
    std::string cami;
    FitxerParOrg(const std::string &nom, const std::string &text)
        : carpeta(tvtest::NewFolder(nom)), cami(tvtest::W(carpeta + "/Talvera.par"))
    {
        tvtest::WriteFile(carpeta + "/Talvera.par", text);
        OblidaFitxerINI(cami.c_str());
    }
    ~FitxerParOrg() { OblidaFitxerINI(cami.c_str()); }
    std::string Disc() const { return tvtest::ReadFile(carpeta + "/Talvera.par"); }
};

// A party with resources of the given URLs and functions.
DADES_ORGANISME PartOrg(const std::vector<std::pair<std::string, int>> &recursos)
{
    DADES_ORGANISME o;
    InicialitzaOrganisme(&o);
    o.role = 4;
    strcpy(o.OrganisationName, "Servei Cartogràfic");
    o.nRecursos = uint32_t(recursos.size());
    o.Recursos = static_cast<RECURS_EN_LINIA *>(calloc(recursos.size(), sizeof(RECURS_EN_LINIA)));
    for (size_t i = 0; i < recursos.size(); i++) {
        strcpy(o.Recursos[i].linkage, recursos[i].first.c_str());
        o.Recursos[i].function = uint8_t(recursos[i].second);
    }
    return o;
}

std::vector<std::pair<std::string, int>> RecursosOrg(const DADES_ORGANISME &o)
{
    std::vector<std::pair<std::string, int>> v;
    for (uint32_t i = 0; i < o.nRecursos; i++) v.push_back({o.Recursos[i].linkage, o.Recursos[i].function});
    return v;
}

} // namespace

TEST(OrganisationDataDialog, TheUserOrganisationIsEnteredAndWrittenToTheParameterFile)
{
    ComencaOrg();
    FitxerParOrg par("org_usuari", "[PRODUCTE]\r\nversio=1\r\n");
    CuaOrg({"type 1005 Anna Puig", "type 1007 Cap de projecte", "type 1009 Servei de Cartografia", "click 1014",
            "type 1017 http://www.example.cat", "choose 1021 Download", "click 1014", "type 1017 http://x.cat/wms",
            "enter"});
    EXPECT_EQ(DialogBoxParamA(nullptr, DLG_DADES_ORGANISME, nullptr, ProcDialegDadesOrganismeUsuari,
                              reinterpret_cast<LPARAM>(par.cami.c_str())),
              IDOK);
    // As it opened: an empty party with only "Add" usable in the resource group.
    EXPECT_EQ(PrimeraOrg().caption, "Organization edition");
    EXPECT_EQ(TextOrg(1001).rfind("Data about the Talvera user.", 0), 0u);
    EXPECT_EQ(TextOrg(1004), "Individual name:");
    EXPECT_EQ(TextOrg(1006), "Position:");
    EXPECT_EQ(TextOrg(1014), "Add...");
    EXPECT_EQ(TextOrg(1015), "Delete...");
    EXPECT_EQ(TextOrg(1011), "0/0");
    EXPECT_EQ(TextOrg(1017), "");
    for (int id : {1012, 1013, 1015, 1017, 1021}) EXPECT_FALSE(ActiuOrg(id)) << id;
    EXPECT_TRUE(ActiuOrg(1014));
    EXPECT_EQ(PrimeraOrg().Find(1021)->items,
              (std::vector<std::string>{"Unknown", "Download", "Information", "Off-line access", "Order", "Search"}));
    EXPECT_TRUE(PrimeraOrg().Find(1021)->selected.empty());

    // What OK stored, read back from the file on disk.
    EscriuCadenaINI(nullptr, nullptr, nullptr, par.cami.c_str());
    const DADES_ORGANISME *o = DonaOrganismeAmbRol(par.cami.c_str(), ROL_ORGANISME_DESCONEGUT);
    ASSERT_NE(o, nullptr) << par.Disc();
    EXPECT_STREQ(o->IndividualName, "Anna Puig");
    EXPECT_STREQ(o->PositionName, "Cap de projecte");
    EXPECT_STREQ(o->OrganisationName, "Servei de Cartografia");
    EXPECT_EQ(RecursosOrg(*o),
              (std::vector<std::pair<std::string, int>>{{"http://www.example.cat", 1}, {"http://x.cat/wms", 0}}));
    EXPECT_NE(par.Disc().find("[PRODUCTE]"), std::string::npos);
}

// Cancel in the first mode leaves the file and the organisation the library holds as they were.
TEST(OrganisationDataDialog, CancelLeavesTheUserOrganisationUntouched)
{
    ComencaOrg();
    const std::string text = "[ORGANISME]\r\nOrganisationName=Institut Antic\r\n";
    FitxerParOrg par("org_cancel", text);
    const DADES_ORGANISME *abans = DonaOrganismeAmbRol(par.cami.c_str(), ROL_ORGANISME_DESCONEGUT);
    ASSERT_NE(abans, nullptr);
    CuaOrg({"type 1009 Institut Nou", "click 1014", "type 1017 http://nou", "escape"});
    EXPECT_EQ(DialogBoxParamA(nullptr, DLG_DADES_ORGANISME, nullptr, ProcDialegDadesOrganismeUsuari,
                              reinterpret_cast<LPARAM>(par.cami.c_str())),
              IDCANCEL);
    EXPECT_EQ(TextOrg(1009), "Institut Antic");
    EXPECT_STREQ(abans->OrganisationName, "Institut Antic");
    EXPECT_EQ(abans->nRecursos, 0u);
    EscriuCadenaINI(nullptr, nullptr, nullptr, par.cami.c_str());
    EXPECT_EQ(par.Disc(), text);
}

// The second mode on a party of three resources: navigation, deletions and what OK or Cancel leave.
TEST(OrganisationDataDialog, ResourcesOfACallersPartyAreBrowsedAddedAndDeleted)
{
    const std::vector<std::pair<std::string, int>> tres = {{"http://a", 1}, {"http://b", 2}, {"http://c", 3}};
    struct Cas {
        const char *nom;
        std::vector<std::pair<std::string, int>> inicials;
        std::vector<std::string> guio;
        INT_PTR resultat;
        std::vector<std::pair<std::string, int>> finals;
    } casos[] = {
        // Deleting the last of three makes the second current (its function is then chosen).
        {"last of three", tres, {"click 1013", "click 1013", "click 1015", "choose 1021 Order", "enter"}, IDOK,
         {{"http://a", 1}, {"http://b", 4}}},
        // Deleting the first of three keeps index 0 on the former second.
        {"first of three", tres, {"click 1015", "choose 1021 Search", "enter"}, IDOK,
         {{"http://b", 5}, {"http://c", 3}}},
        {"the only one", {{"http://a", 1}}, {"click 1015", "enter"}, IDOK, {}},
        {"added after the second", tres, {"click 1013", "click 1014", "type 1017 http://d", "enter"}, IDOK,
         {{"http://a", 1}, {"http://b", 2}, {"http://c", 3}, {"http://d", 0}}},
        {"cancelled", tres, {"click 1015", "click 1014", "type 1009 Altre", "escape"}, IDCANCEL, tres},
    };
    for (const Cas &c : casos) {
        ComencaOrg();
        DADES_ORGANISME o = PartOrg(c.inicials);
        CuaOrg({});
        for (const std::string &l : c.guio) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
        EXPECT_EQ(DialogBoxParamA(nullptr, DLG_DADES_ORGANISME_ICONES_NOVES, nullptr, ProcDialegDadesOrganisme,
                                  reinterpret_cast<LPARAM>(&o)),
                  c.resultat)
            << c.nom;
        EXPECT_EQ(RecursosOrg(o), c.finals) << c.nom;
        EXPECT_STREQ(o.OrganisationName, "Servei Cartogràfic") << c.nom;
        EXPECT_EQ(o.role, 4) << c.nom;
        if (c.inicials.size() == 3) {
            EXPECT_EQ(TextOrg(1011), "1/3") << c.nom;
            EXPECT_EQ(TextOrg(1017), "http://a") << c.nom;
            EXPECT_TRUE(PrimeraOrg().Find(1017)->readonly) << c.nom;
            EXPECT_FALSE(ActiuOrg(1012)) << c.nom;
            EXPECT_TRUE(ActiuOrg(1013)) << c.nom;
            EXPECT_TRUE(ActiuOrg(1015)) << c.nom;
        }
        AlliberaOrganisme(&o);
    }
}

// A stored function outside the list: OK warns and leaves it as it was.
TEST(OrganisationDataDialog, AFunctionOutsideTheListIsWarnedAndKept)
{
    ComencaOrg();
    DADES_ORGANISME o = PartOrg({{"http://a", 9}});
    CuaOrg({"enter"});
    EXPECT_EQ(DialogBoxParamA(nullptr, DLG_DADES_ORGANISME, nullptr, ProcDialegDadesOrganisme,
                              reinterpret_cast<LPARAM>(&o)),
              IDOK);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "One option must be chosen. (URL function)");
    EXPECT_EQ(RecursosOrg(o), (std::vector<std::pair<std::string, int>>{{"http://a", 9}}));
    AlliberaOrganisme(&o);
}

// The width a control's text takes in the control's own font.
int AmpladaTextOrg(HWND control)
{
    char text[128] = "";
    GetWindowTextA(control, text, sizeof text);
    HDC dc = GetDC(control);
    HGDIOBJ abans = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE mida{};
    GetTextExtentPoint32A(dc, text, int(strlen(text)), &mida);
    SelectObject(dc, abans);
    ReleaseDC(control, dc);
    return int(mida.cx);
}

// "Add..." and "Delete..." show their whole text in every language, beside the counter and the arrows and
// inside the resources' group, without covering one another; the counter, on the group's top line, does not
// cover the group's caption.
TEST(OrganisationDataDialog, TheResourceButtonsShowTheirWholeTextInEveryLanguage)
{
    ComencaOrg();
    for (int idioma : {IDIOMA_CATALA, IDIOMA_CASTELLA, IDIOMA_ANGLES}) {
        CanviaIdiomaStb(idioma);
        DADES_ORGANISME o = PartOrg({});
        HWND d = CreateDialogParamA(nullptr, DLG_DADES_ORGANISME, nullptr, ProcDialegDadesOrganisme,
                                    reinterpret_cast<LPARAM>(&o));
        ASSERT_NE(d, nullptr);
        auto lloc = [&](int id) {
            RECT r{};
            GetWindowRect(GetDlgItem(d, id), &r);
            MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&r), 2);
            return r;
        };
        for (int id : {1014, 1015}) {
            HWND boto = GetDlgItem(d, id);
            RECT c{};
            GetClientRect(boto, &c);
            // A push button draws its frame within about 3 pixels of each side.
            EXPECT_LE(AmpladaTextOrg(boto) + 6, c.right - c.left) << "button " << id << " in language " << idioma;
        }
        const RECT grup = lloc(1010);
        EXPECT_GE(lloc(1011).left, grup.left + AmpladaTextOrg(GetDlgItem(d, 1010))) << "language " << idioma;
        SetDlgItemTextA(d, 1011, "0/0");
        EXPECT_GE(lloc(1011).right - lloc(1011).left, AmpladaTextOrg(GetDlgItem(d, 1011))) << "language " << idioma;
        const int fila[] = {1011, 1012, 1013, 1014, 1015};
        for (size_t i = 0; i < 5; i++) {
            const RECT r = lloc(fila[i]);
            EXPECT_GE(r.left, grup.left) << fila[i];
            EXPECT_LE(r.right, grup.right) << fila[i];
            if (i + 1 < 5) {
                EXPECT_LE(r.right, lloc(fila[i + 1]).left) << fila[i] << " covers " << fila[i + 1];
            }
        }
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        DestroyWindow(d);
        AlliberaOrganisme(&o);
    }
    CanviaIdiomaStb(IDIOMA_ANGLES);
}

TEST(TextEntryDialog, HeapTextsLoseLineBreaksAndBlankTextsAreAskedFor)
{
    struct Cas {
        const char *nom;
        const char *inicial; // the heap text, or null
        uint32_t mode;
        std::vector<std::string> guio;
        INT_PTR resultat;
        const char *final;
        uint32_t mode_final;
        std::vector<std::string> caixes;
        const char *titol;
    } casos[] = {
        {"line breaks", nullptr, 0, {"type 351 a\\r\\nb  ", "enter"}, IDOK, "a  b", 0,
         {"Phone: Carriage returns not accepted.  They will be substituted for a blank space."}, "Phone (Add...)"},
        {"blank kept", "93 581 00 00", 1, {"type 351    ", "enter", "answer YES"}, IDOK, "", 1,
         {"Edited text is void. Do you want to keep it?"}, "Phone (Edit)"},
        {"blank dropped", "93 581 00 00", 1, {"type 351    ", "enter", "answer NO"}, IDOK, "93 581 00 00", 2,
         {"Edited text is void. Do you want to keep it?"}, "Phone (Edit)"},
        {"cancelled", "93 581 00 00", 1, {"type 351 x", "escape"}, IDCANCEL, "93 581 00 00", 1, {}, "Phone (Edit)"},
    };
    for (const Cas &c : casos) {
        ComencaOrg();
        char *text = c.inicial ? strdup(c.inicial) : nullptr;
        PARAMETRES_NOU_TEXT p{"Talvera", 0, 1189, c.mode, nullptr, &text};
        for (const std::string &l : c.guio) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
        EXPECT_EQ(DialogBoxParamA(nullptr, DLG_NOU_TEXT, nullptr, ProcDialegNouText, reinterpret_cast<LPARAM>(&p)),
                  c.resultat)
            << c.nom;
        EXPECT_EQ(PrimeraOrg().caption, c.titol) << c.nom;
        EXPECT_STREQ(text ? text : "", c.final) << c.nom;
        EXPECT_EQ(p.mode, c.mode_final) << c.nom;
        std::vector<std::string> caixes;
        for (const auto &b : tvtest::User().boxes) caixes.push_back(b.text);
        EXPECT_EQ(caixes, c.caixes) << c.nom;
        free(text);
    }
}

TEST(TextEntryDialog, FixedBuffersAreCheckedAndAMissingBufferIsAnInternalError)
{
    // A blank text kept in a fixed buffer is stored as typed.
    ComencaOrg();
    char buf[50] = "old";
    PARAMETRES_NOU_TEXT p{"Talvera", sizeof buf, 1189, 1, buf, nullptr};
    CuaOrg({"type 351 \\t", "enter", "answer YES"});
    EXPECT_EQ(DialogBoxParamA(nullptr, DLG_NOU_TEXT_LLARG, nullptr, ProcDialegNouText, reinterpret_cast<LPARAM>(&p)),
              IDOK);
    EXPECT_STREQ(buf, "\t");

    // No buffer: the internal error names the line and the module, and the dialog is cancelled.
    ComencaOrg();
    PARAMETRES_NOU_TEXT sense{"Talvera", 0, 1189, 0, nullptr, nullptr};
    EXPECT_EQ(DialogBoxParamA(nullptr, DLG_NOU_TEXT, nullptr, ProcDialegNouText, reinterpret_cast<LPARAM>(&sense)),
              IDCANCEL);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text,
              "Unexpected error in line 1341, application '..\\..\\..\\include\\wqx\\organism'. Please contact "
              "tecnical suport.\n");
    EXPECT_EQ(tvtest::User().boxes[0].caption, "Talvera");
}
