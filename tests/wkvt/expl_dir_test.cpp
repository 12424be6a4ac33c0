// Folder and file choosers answered by the script user: the folder browser and its callback, the list of
// folders that lie in no other, and the typed file choosers with their filters, proposals and memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <shlobj.h>

#include "compat/dialogs.h"
#include "compat/paths.h"
#include "testenv.h"
#include "wkvt/expl_dir.h"

namespace {

constexpr int kEdit = 601, kLlista = 1033;
constexpr int kEditFitxer = 0x480, kFiltre = 0x470, kCarpetaFitxer = 0x440;
constexpr int kTitolCarpeta = 0x3742, kEstatCarpeta = 0x3743, kEditCarpeta = 0x3744;

const compat::DialogRegistration
    kAmfitrio({"ProvaChoosers",
               "Host",
               0,
               0,
               0,
               200,
               100,
               {{"Edit", "", kEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 180, 12},
                {"ListBox", "", kLlista, WS_BORDER | WS_VSCROLL, 7, 25, 180, 60}}});

INT_PTR CALLBACK ProcAmfitrio(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// A modeless dialog holding the controls the choosers write to.
struct Amfitrio {
    HWND h = CreateDialogParamA(nullptr, "ProvaChoosers", nullptr, ProcAmfitrio, 0);
    ~Amfitrio() { DestroyWindow(h); }
    std::string Text() const
    {
        char buf[MAX_PATH] = "";
        GetDlgItemTextA(h, kEdit, buf, sizeof buf);
        return buf;
    }
    void PosaText(const std::string &t) const { SetDlgItemTextA(h, kEdit, t.c_str()); }
    std::vector<std::string> Llista() const
    {
        std::vector<std::string> v;
        LRESULT n = SendDlgItemMessageA(h, kLlista, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; i++) {
            char buf[MAX_PATH] = "";
            SendDlgItemMessageA(h, kLlista, LB_GETTEXT, WPARAM(i), LPARAM(buf));
            v.push_back(buf);
        }
        return v;
    }
};

void Comenca()
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
}

void Cua(std::initializer_list<std::string> linies)
{
    for (const std::string &l : linies) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

// A folder of the prefix holding the given files; its Windows path.
std::string Carpeta(const std::string &nom, std::initializer_list<const char *> fitxers = {})
{
    std::string linux = tvtest::NewFolder(nom);
    for (const char *f : fitxers) tvtest::WriteFile(linux + "/" + f, "x");
    return compat::WindowsPath(linux);
}

const compat::ui::WindowView &Finestra(size_t i = 0) { return tvtest::User().windows.at(i); }

// The name a file dialog proposed: its folder and the name in its edit.
std::string Proposta()
{
    const compat::ui::ControlView *carpeta = Finestra().Find(kCarpetaFitxer);
    return (carpeta ? carpeta->text : std::string("?")) + "\\" + Finestra().Find(kEditFitxer)->text;
}

} // namespace

TEST(TriaDirectori, ElNavegadorComencaALaCarpetaDonada)
{
#ifdef _WIN32
    // Wine's folder browser at times takes no selection at all (BFFM_SETSELECTION), neither the program's
    // start folder nor the user's answer: the test would fail at random there.
    GTEST_SKIP() << "Wine's folder browser does not reliably take a selection";
#endif
    Comenca();
    const std::string a = Carpeta("tria_a"), b = Carpeta("tria_b");
    char cami[MAX_PATH];
    strcpy(cami, a.c_str());
    Cua({std::string("folder ") + b});
    EXPECT_EQ(TriaDirectori(nullptr, nullptr, cami), 0);
    EXPECT_EQ(std::string(cami), b);
    const auto &v = Finestra();
    EXPECT_EQ(v.name, "#BrowseForFolder");
    EXPECT_EQ(v.Find(kTitolCarpeta)->text, "Select a directory");
    EXPECT_EQ(v.Find(kEditCarpeta)->text, a);           // the given folder is selected at the start
    EXPECT_LE(v.Find(kEstatCarpeta)->text.size(), 38u); // the status line shows the selection shortened

    // Cancelled: 1 and the path as it was; a missing start folder starts at the desktop.
    Comenca();
    strcpy(cami, "C:\\no\\such\\folder");
    Cua({"escape"});
    EXPECT_EQ(TriaDirectori(nullptr, "Where?", cami), 1);
    EXPECT_STREQ(cami, "C:\\no\\such\\folder");
    EXPECT_EQ(Finestra().Find(kTitolCarpeta)->text, "Where?");
    EXPECT_EQ(TriaDirectori(nullptr, nullptr, nullptr), 1);
}

namespace {

std::vector<std::pair<UINT, std::string>> g_missatges;

INT_PTR CALLBACK ProcRegistre(HWND, UINT msg, WPARAM, LPARAM lp)
{
    if (msg == BFFM_SETSTATUSTEXTA) g_missatges.push_back({msg, lp ? reinterpret_cast<const char *>(lp) : ""});
    if (msg == BFFM_ENABLEOK) g_missatges.push_back({msg, lp ? "TRUE" : "FALSE"});
    return msg == WM_INITDIALOG;
}

const compat::DialogRegistration kRegistre({"ProvaRetornCarpeta", "Browser", 0, 0, 0, 100, 40, {}});

} // namespace

TEST(TriaDirectori, ElRetornTriaElCamiIRebutjaUnObjecteVirtual)
{
    Comenca();
    HWND finestra = CreateDialogParamA(nullptr, "ProvaRetornCarpeta", nullptr, ProcRegistre, 0);
    ASSERT_NE(finestra, nullptr);
    const std::string llarg = Carpeta("a_rather_long_folder_name_for_the_status_line");
    PIDLIST_ABSOLUTE cami = ILCreateFromPathA(llarg.c_str());
    // My Computer: an object with no path on both systems (Wine gives the printers a path of GUIDs).
    PIDLIST_ABSOLUTE ordinador = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &ordinador), S_OK);
    g_missatges.clear();
    RetornTriaDirectori(finestra, BFFM_SELCHANGED, LPARAM(cami), 0);
    RetornTriaDirectori(finestra, BFFM_SELCHANGED, LPARAM(ordinador), 0);
    ASSERT_EQ(g_missatges.size(), 4u);
    EXPECT_LE(g_missatges[0].second.size(), 38u);
    EXPECT_EQ(llarg.substr(llarg.size() - 10), g_missatges[0].second.substr(g_missatges[0].second.size() - 10));
    EXPECT_EQ(g_missatges[1].second, "TRUE");
    EXPECT_EQ(g_missatges[2].second, "The object is not a directory.");
    EXPECT_EQ(g_missatges[3].second, "FALSE");
    ILFree(cami);
    ILFree(ordinador);
    DestroyWindow(finestra);

    LPITEMIDLIST llista = nullptr;
    EXPECT_EQ(DonaIDListDeCami(&llista, llarg.c_str()), 1);
    char tornat[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(llista, tornat));
    EXPECT_EQ(std::string(tornat), llarg);
    CoTaskMemFree(llista);
    EXPECT_EQ(DonaIDListDeCami(&llista, "C:\\no\\such\\folder"), 0);
    EXPECT_EQ(llista, nullptr);
}

TEST(TriaDirectori, ElControlRepLaCarpetaTriada)
{
#ifdef _WIN32
    // Wine's folder browser at times takes no selection at all (BFFM_SETSELECTION), neither the program's
    // start folder nor the user's answer: the test would fail at random there.
    GTEST_SKIP() << "Wine's folder browser does not reliably take a selection";
#endif
    Comenca();
    const std::string a = Carpeta("control_a"), b = Carpeta("control_b");
    Amfitrio amf;
    amf.PosaText(a);
    Cua({std::string("folder ") + b});
    EXPECT_EQ(TriaDirectoriControl(amf.h, kEdit, 0), 0);
    EXPECT_EQ(amf.Text(), b);
    EXPECT_EQ(Finestra().Find(kEditCarpeta)->text, a);
    Cua({"escape"});
    EXPECT_EQ(TriaDirectoriControl(amf.h, kEdit, 0), 0);
    EXPECT_EQ(amf.Text(), b);
}

TEST(AfegeixDirectoriLlista, CapCarpetaDinsDUnaAltra)
{
    Comenca();
    const std::string arrel = Carpeta("llista", {"data/sea/x", "data/land/x", "maps/old/x", "other/x"});
    const std::string data = arrel + "\\data", sea = data + "\\sea", land = data + "\\land";
    const std::string maps = arrel + "\\maps", old = maps + "\\old", other = arrel + "\\other";
    Amfitrio amf;
    struct Pas {
        std::string carpeta;
        int resultat;
        std::vector<std::string> llista;
    };
    const Pas passos[] = {
        {sea, 0, {sea}},
        {land, 0, {sea, land}},
        {data, 0, {data}}, // holds both: they go, it comes
        {sea, 0, {data}},  // inside a listed folder: nothing added
        {old, 0, {data, old}},
        {other, 0, {data, old, other}},
        {maps, 0, {data, other, maps}},
        {maps, 2, {data, other, maps}}, // listed already
        {data, 2, {data, other, maps}},
        {arrel + "\\missing", 1, {data, other, maps}},
    };
    for (const Pas &p : passos) {
        SCOPED_TRACE(p.carpeta);
        EXPECT_EQ(AfegeixDirectoriLlista(amf.h, kLlista, p.carpeta.c_str()), p.resultat);
        EXPECT_EQ(amf.Llista(), p.llista);
    }
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Invalid directory");
    // An entry without "\" is passed over; a drive root holds everything on it.
    SendDlgItemMessageA(amf.h, kLlista, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(amf.h, kLlista, LB_ADDSTRING, 0, LPARAM("plain"));
    SendDlgItemMessageA(amf.h, kLlista, LB_ADDSTRING, 0, LPARAM(data.c_str()));
    const std::string unitat = data.substr(0, 3); // the drive of the test's folders
    EXPECT_EQ(AfegeixDirectoriLlista(amf.h, kLlista, unitat.c_str()), 0);
    EXPECT_EQ(amf.Llista(), (std::vector<std::string>{"plain", unitat}));
}

TEST(TriaFitxer, FiltresPropostesIMemoria)
{
    Comenca();
    const std::string maps = Carpeta("maps", {"sea.img", "sea.pol", "land.img", "list.txt"});
    Amfitrio amf;

    // Without extension: C:\...\sea.img comes back as C:\...\sea.
    Cua({std::string("file ") + maps + "\\sea.img"});
    ASSERT_EQ(TriaFitxerControl(amf.h, kEdit, "Raster", "Raster files (*.img)", "img",
                                TRIA_SENSE_EXTENSIO | TRIA_HA_D_EXISTIR | TRIA_TOTS_FITXERS),
              1);
    EXPECT_EQ(amf.Text(), maps + "\\sea");
    const auto &v = Finestra();
    EXPECT_EQ(v.name, "#OpenFile");
    EXPECT_EQ(v.caption, "Raster");
    EXPECT_EQ(v.Find(kFiltre)->items, (std::vector<std::string>{"Raster files (*.img)", "All files (*.*)"}));
    EXPECT_EQ(v.Find(kEditFitxer)->text, ""); // no last file yet: the pattern, which filters the list

    // The raster chooser removes the extension of its own filter and starts in the last file's folder;
    // the filter chosen is remembered for its next opening.
    Comenca();
    Cua({std::string("choose ") + std::to_string(kFiltre) + " #1", std::string("file ") + maps + "\\land.img"});
    ASSERT_EQ(TriaRaster(amf.h, kEdit, 0), 1);
    EXPECT_EQ(amf.Text(), maps + "\\land.img");
    EXPECT_EQ(Finestra().caption, "Select raster file");
    EXPECT_EQ(Proposta(), maps + "\\sea");
    EXPECT_EQ(Finestra().Find(kFiltre)->items,
              (std::vector<std::string>{"Raster files (*.img;*.jpg;*.jpeg)", "Raster files (*.img)",
                                        "JPEG files (*.jpg;*.jpeg)"}));
    Comenca();
    Cua({"escape"});
    EXPECT_EQ(TriaRaster(amf.h, kEdit, 0), 0);
    EXPECT_EQ(Finestra().Find(kFiltre)->selected, std::vector<int>{1});
    EXPECT_EQ(Proposta(), maps + "\\land");

    // Another chooser proposes the last file with its own extension.
    Comenca();
    Cua({"escape"});
    EXPECT_EQ(TriaFitxerControl(amf.h, kEdit, "Polygons", "Polygons (*.pol)", ".pol", 0), 0);
    EXPECT_EQ(Proposta(), maps + "\\land.pol");
    EXPECT_EQ(amf.Text(), maps + "\\land.img"); // cancelled: the control keeps its text

    // A chooser whose filter does not hold the extension proposes the last name as it is.
    Comenca();
    Cua({"escape"});
    EXPECT_EQ(TriaLlistaFitxers(amf.h, kEdit, 0), 0);
    EXPECT_EQ(Proposta(), maps + "\\land.pol");
    EXPECT_EQ(Finestra().caption, "Open file list");

    // The caller's name with TRIA_PROPOSA_NOM; a save dialog with TRIA_DESA.
    Comenca();
    amf.PosaText(maps + "\\new.txt");
    Cua({std::string("file ") + maps + "\\new.txt"});
    ASSERT_EQ(TriaFitxerControl(amf.h, kEdit, "Save", "Text (*.txt)", "txt", TRIA_PROPOSA_NOM | TRIA_DESA), 1);
    EXPECT_EQ(Finestra().name, "#SaveFile");
    EXPECT_EQ(Proposta(), maps + "\\new.txt");

    // The structured-vector chooser always proposes "*.arc".
    Comenca();
    Cua({"escape"});
    EXPECT_EQ(TriaVectorEstructurat(amf.h, kEdit, 0), 0);
    EXPECT_EQ(Finestra().Find(kEditFitxer)->text, ""); // "*.arc" filters the list
}

TEST(TriaFitxer, AmbElCamiDelQuiCrida)
{
    Comenca();
    const std::string dir = Carpeta("caller", {"a.qxm"});
    char cami[MAX_PATH];
    strcpy(cami, (dir + "\\a.qxm").c_str());
    Cua({std::string("file ") + dir + "\\a.qxm"});
    ASSERT_EQ(TriaFitxer(nullptr, "Map", "Maps (*.qxm)", "qxm", cami, TRIA_PROPOSA_NOM | TRIA_HA_D_EXISTIR), 1);
    EXPECT_EQ(std::string(cami), dir + "\\a.qxm");
    EXPECT_EQ(Proposta(), dir + "\\a.qxm");
    EXPECT_EQ(TriaFitxer(nullptr, "Map", "Maps (*.qxm)", "qxm", nullptr, 0), 0);
    // Another chooser now proposes this file, with the extension of its filter's pattern.
    Comenca();
    uint16_t parells[] = {184, 213, 196, 235};
    Amfitrio amf;
    Cua({"escape"});
    EXPECT_EQ(TriaFitxerAmbFiltres(amf.h, kEdit, "Images", 2, parells, "*.img", 0), 0);
    EXPECT_EQ(Proposta(), dir + "\\a.img");
    EXPECT_EQ(Finestra().Find(kFiltre)->items, (std::vector<std::string>{"Raster files (*.img)", "All files (*.*)"}));
}

TEST(TriaFitxer, FiltresDeCapesITaules)
{
    Comenca();
    Amfitrio amf;
    struct Cas {
        int (*tria)(HWND, int, uint32_t);
        uint32_t flags;
        std::string titol;
        std::vector<std::string> filtres;
    };
    auto capa = [](HWND h, int c, uint32_t f) { return TriaCapa(h, c, nullptr, f); };
    const Cas casos[] = {
        {capa,
         0,
         "Open layer",
         {"Layer (*.img;*.pol;*.arc;*.pnt;*.vec)", "Struct. vect. (nodes) (*.nod)", "Raster files (*.img)",
          "Struct. vect. (*.pnt;*.arc;*.pol)", "Non-struct. vectors (*.vec)"}},
        {capa,
         TRIA_AMB_REL | TRIA_AMB_SHP,
         "Open layer",
         {"Layer (*.img;*.pol;*.arc;*.pnt;*.vec;*.rel)", "Struct. vect. (nodes) (*.nod)", "Relationships files (*.rel)",
          "Shapefiles (*.shp)", "Raster files (*.img)", "Struct. vect. (*.pnt;*.arc;*.pol)",
          "Non-struct. vectors (*.vec)"}},
        {TriaMascara,
         TRIA_AMB_SHP,
         "Open layer",
         {"Mask (*.img;*.vec;*.pol)", "Raster files (*.img)", "Struct. vect. (polygons) (*.pol)",
          "Non-struct. vectors (*.vec)", "Shapefiles (*.shp)"}},
        {TriaCapaBasica,
         0,
         "Open layer",
         {"Layer (*.img;*.pol;*.arc;*.pnt;*.vec)", "Raster files (*.img)", "Struct. vect. (*.pnt;*.arc;*.pol)",
          "Non-struct. vectors (*.vec)"}},
        {TriaTaulaBD,
         0,
         "Open DataBase table",
         {"Any table (*.dbf;*.dsn;*.mdb;*.accdb)", "dBASE table (*.dbf)", "Access table (*.mdb)",
          "Any table via DSN (*.dsn)"}},
        {TriaTaulaOFontSDS,
         0,
         "Open Database table or Layer in Spatial Database Source",
         {"Table and Spatial Database Sources (*.dbf;*.dsn;*.mdb;*.accdb;*.rel)", "dBASE table (*.dbf)",
          "Access table (*.mdb)", "Any table via DSN (*.dsn)", "Relationships files (*.rel)"}},
        {TriaPaleta,
         0,
         "Open color palette file",
         {"Symbolization tables (*.dbf)", "256 levels palette (*.p25)", "64 levels palette (*.pal)",
          "65536 levels palette (*.p65)"}},
        {TriaVectorEstructurat,
         0,
         "Open structured vector",
         {"Struct. vect. (*.pnt;*.arc;*.pol)", "Struct. vect. (points) (*.pnt)", "Struct. vect. (arcs) (*.arc)",
          "Struct. vect. (polygons) (*.pol)"}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.titol);
        Comenca();
        Cua({"escape"});
        EXPECT_EQ(c.tria(amf.h, kEdit, c.flags), 0);
        EXPECT_EQ(Finestra().caption, c.titol);
        EXPECT_EQ(Finestra().Find(kFiltre)->items, c.filtres);
    }
    Comenca();
    Cua({"escape"});
    EXPECT_EQ(TriaFitxerText(amf.h, kEdit, "Notes", 0), 0);
    EXPECT_EQ(Finestra().Find(kFiltre)->items, (std::vector<std::string>{"Text files (*.txt)", "All files (*.*)"}));
}

TEST(TriaFitxer, LaPaletaTeElSeuDarrerFitxer)
{
    Comenca();
    const std::string pal = Carpeta("palettes", {"sea.p25"});
    Amfitrio amf;
    Cua({std::string("file ") + pal + "\\sea.p25"});
    ASSERT_EQ(TriaPaleta(amf.h, kEdit, TRIA_SENSE_EXTENSIO), 1);
    EXPECT_EQ(amf.Text(), pal + "\\sea");
    Comenca();
    Cua({"escape"});
    EXPECT_EQ(TriaPaleta(amf.h, kEdit, 0), 0);
    EXPECT_EQ(Finestra().Find(kEditFitxer)->text, "sea");     // its extension is one of the filter's
#ifndef _WIN32
    // The palettes' own start. Windows starts in the folder of the file proposed before the one asked
    // for (as Wine does); the platform layer's dialog does not follow that order yet.
    EXPECT_EQ(Finestra().Find(kCarpetaFitxer)->text, "C:\\");
#endif
    // The other choosers do not see it.
    Comenca();
    Cua({"escape"});
    EXPECT_EQ(TriaVectorEstructurat(amf.h, kEdit, 0), 0);
    EXPECT_EQ(Finestra().Find(kEditFitxer)->text, ""); // "*.arc" filters the list
}

TEST(ConstrueixFiltreMissatges, ParellsDeMissatges)
{
    Comenca();
    const uint16_t parells[] = {195, 234, 196, 235};
    char *filtre = ConstrueixFiltreMissatges(2, parells);
    ASSERT_NE(filtre, nullptr);
    const char esperat[] = "Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    EXPECT_EQ(memcmp(filtre, esperat, sizeof esperat), 0);
    AlliberaPunter(reinterpret_cast<void **>(&filtre));
    EXPECT_EQ(filtre, nullptr);
    AlliberaPunter(reinterpret_cast<void **>(&filtre)); // a null pointer: nothing to do
    AlliberaPunter(nullptr);
    filtre = ConstrueixFiltreMissatges(0, nullptr);
    ASSERT_NE(filtre, nullptr);
    EXPECT_EQ(filtre[0], '\0');
    free(filtre);
}

TEST(TriaFitxer, DesarSobreUnFitxerQueExisteixPreguntaSiHaDExistir)
{
    const std::string dir = Carpeta("save", {"old.txt", "old.img"});
    struct Cas {
        uint32_t flags;
        size_t preguntes;
    };
    for (const Cas &c : {Cas{TRIA_DESA, 0}, Cas{TRIA_DESA | TRIA_HA_D_EXISTIR, 1}}) {
        SCOPED_TRACE(c.flags);
        Comenca();
        Amfitrio amf;
        Cua({std::string("file ") + dir + "\\old.txt", "answer YES"});
        ASSERT_EQ(TriaFitxerControl(amf.h, kEdit, "Save", "Text (*.txt)", "txt", c.flags), 1);
        EXPECT_EQ(amf.Text(), dir + "\\old.txt");
        EXPECT_EQ(tvtest::User().boxes.size(), c.preguntes);
    }
    // The layer chooser does not ask, and also gives the name to the caller's buffer.
    Comenca();
    Amfitrio amf;
    char cami[MAX_PATH] = "";
    Cua({std::string("file ") + dir + "\\old.img"});
    ASSERT_EQ(TriaCapa(amf.h, kEdit, cami, TRIA_DESA | TRIA_HA_D_EXISTIR | TRIA_SENSE_EXTENSIO), 1);
    EXPECT_EQ(std::string(cami), dir + "\\old");
    EXPECT_EQ(amf.Text(), dir + "\\old");
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(Finestra().name, "#SaveFile");
}
