#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "compat/gdi.h"
#include "compat/paths.h"
#include "general/LecQXPar.h"
#include "vector/enllac_capes.h"
#include "general/cadenes.h"
#include "general/fitxmem.h"
#include "general/fitxpar.h"
#include "general/ordres.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/winsis.h"
#include "general/unitats.h"
#include "obre_taules.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

using tvtest::W;

// The corporate user lookup that a test plays.
int g_resultat_cerca = 5;
std::string g_grup_cerca;
int g_crides_cerca = 0;
int CercaDeProva(const char *usuari, const char *taula, char **grup)
{
    g_crides_cerca++;
    if (g_resultat_cerca == 1) *grup = strdup(g_grup_cerca.c_str());
    return g_resultat_cerca;
}

// The catalogue these tests read with (tests/refsys reads with the real one): no system is known, and none
// has units of its own.
bool CapSistemaConegut(const char *) { return false; }
void SenseUnitatsDeSistema(char *unitats, size_t, const char *) { unitats[0] = 0; }
const FUNCIONS_SISTEMES_PARAMETRES kSenseCataleg = {CapSistemaConegut, SenseUnitatsDeSistema};

std::string NomUsuari()
{
    char nom[MIDA_NOM_USUARI_CORPORATIU];
    DWORD n = sizeof nom;
    return GetUserNameA(nom, &n) ? std::string(nom) : std::string();
}

class Parametres : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("par");
        f = W(dir + "/Talvera.par");
        // A program directory of our own, holding every default folder.
        programa = tvtest::NewFolder("programa");
        for (const char *c : {"Maps", "Palettes", "Symbols", "Patterns", "Template"}) fs::create_directories(programa + "/" + c);
        directori_desat = DirectoriExecutable;
        DirectoriExecutable = strdup((W(programa) + "\\").c_str());
        pantalla_desada = compat::gdi::Display();
        GanxoCercaGrupUsuari = nullptr;
        g_crides_cerca = 0;
        // The table memory mode lives in the test's record of settings.
        mode_desat = ModeGestioMemoriaTaulesParametres;
        mode_taules = -1;
        ModeGestioMemoriaTaulesParametres = &mode_taules;
        ASSERT_EQ(InicialitzaParametresAplicacio(&p), 1);
    }
    void TearDown() override
    {
        AlliberaParametresAplicacio(&p);
        free(DirectoriExecutable);
        DirectoriExecutable = directori_desat;
        compat::gdi::Display() = pantalla_desada;
        GanxoCercaGrupUsuari = nullptr;
        EnllacaCapes();
        ModeGestioMemoriaTaulesParametres = mode_desat;
        for (int32_t &m : ModesMemoriaFormatsRaster) m = 0;
        ModesMemoriaFormatsRaster[N_FORMATS_MEMORIA_RASTER - 1] = 3;
        ModesMemoriaTipusVector[0] = 0;
        ModesMemoriaTipusVector[1] = 3;
        DesaTotsFitxersINI();
    }
    void Escriu(const std::string &text, const std::string &nom = "Talvera.par")
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, W(dir + "/" + nom).c_str());
        tvtest::WriteFile(dir + "/" + nom, text);
    }
    // Writes the main file and reads the whole record from it.
    int Llegeix(const std::string &text, int32_t programa_num = 0)
    {
        Escriu(text);
        return LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 0, programa_num, &kSenseCataleg);
    }
    size_t Caixes() { return tvtest::User().boxes.size(); }
    std::string Programa(const char *carpeta) { return W(programa) + "\\" + carpeta; }

    std::string dir, f, programa;
    char *directori_desat = nullptr;
    compat::gdi::DisplaySettings pantalla_desada;
    PARAMETRES_APLICACIO p{};
    int mode_taules = -1;
    int *mode_desat = nullptr;
};

// The record without its owned pointers, to compare two records byte for byte.
PARAMETRES_APLICACIO SensePunters(PARAMETRES_APLICACIO c)
{
    c.ImgDir = c.SegonDirectoriMapes = c.PalDir = c.SimbolDir = c.PatroDir = c.PlantillaDir = nullptr;
    c.CarpetesDades = nullptr;
    c.BlocCarpetesDades = nullptr;
    c.PeticionsCapaWMS = nullptr;
    return c;
}

void EsperaIguals(const PARAMETRES_APLICACIO &a, const PARAMETRES_APLICACIO &b)
{
    PARAMETRES_APLICACIO x = SensePunters(a), y = SensePunters(b);
    const unsigned char *bx = (const unsigned char *)&x, *by = (const unsigned char *)&y;
    for (size_t i = 0; i < sizeof x; i++) ASSERT_EQ(bx[i], by[i]) << "first difference at byte " << i;
    EXPECT_STREQ(a.ImgDir, b.ImgDir);
    EXPECT_STREQ(a.SegonDirectoriMapes, b.SegonDirectoriMapes);
    EXPECT_STREQ(a.PalDir, b.PalDir);
    EXPECT_STREQ(a.SimbolDir, b.SimbolDir);
    EXPECT_STREQ(a.PatroDir, b.PatroDir);
    EXPECT_STREQ(a.PlantillaDir, b.PlantillaDir);
    ASSERT_EQ(a.NCarpetesDades, b.NCarpetesDades);
    for (uint32_t i = 0; i < a.NCarpetesDades; i++) EXPECT_STREQ(a.CarpetesDades[i], b.CarpetesDades[i]);
    ASSERT_EQ(a.NPeticionsCapaWMS, b.NPeticionsCapaWMS);
    for (uint32_t i = 0; i < a.NPeticionsCapaWMS; i++) EXPECT_STREQ(a.PeticionsCapaWMS[i], b.PeticionsCapaWMS[i]);
}

} // namespace

TEST_F(Parametres, WithoutAFileEveryDefaultStays)
{
    compat::gdi::Display().width = 1024;
    compat::gdi::Display().height = 768;
    PARAMETRES_APLICACIO inicial;
    ASSERT_EQ(InicialitzaParametresAplicacio(&inicial), 1);
    EXPECT_STREQ(inicial.PalDir, Programa("Palettes").c_str());
    EXPECT_STREQ(inicial.PlantillaHoritzUsuari, (Programa("Template") + "\\Hori_Usuari.qxm").c_str());

    ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 0, 0, &kSenseCataleg), 1);
    EXPECT_EQ(Caixes(), 0u) << tvtest::DarreraCaixa();
    EXPECT_FALSE(fs::exists(dir + "/Talvera.par"));
    // What a read without keys changes: the button bar and the obligation kind take the keys' own defaults,
    // no user template is found, and the screen height follows the screen.
    EXPECT_EQ(p.MostrarBarraBotons, 0);
    EXPECT_EQ(p.TipusObligatorietat, 0);
    EXPECT_EQ(p.TipusPlantillaUsuari, 1);
    EXPECT_DOUBLE_EQ(p.Y_mm_Pantalla, 195.0);
    inicial.MostrarBarraBotons = 0;
    inicial.TipusObligatorietat = 0;
    inicial.TipusPlantillaUsuari = 1;
    CopiaCadenaAcotada(inicial.SegonDirectoriMapes, inicial.ImgDir, 260);
    EsperaIguals(p, inicial);
    EXPECT_EQ(p.DirectoriMapes, inicial.DirectoriMapes);
    EXPECT_STREQ(p.DirectoriMapes, Programa("Maps").c_str());
    EXPECT_STREQ(p.IdiomaMostrar, "eng");
    AlliberaParametresAplicacio(&inicial);
}

// The systems are looked up in the catalogue the caller gives: a system it knows is known, and a system named
// without units takes the catalogue's units for it ("pixels" when it has none).
TEST_F(Parametres, TheSystemsAreLookedUpInTheCatalogueGiven)
{
    static const FUNCIONS_SISTEMES_PARAMETRES cataleg = {
        [](const char *id) { return strcmp(id, "SR-CONEGUT") == 0; },
        [](char *unitats, size_t mida, const char *id) {
            snprintf(unitats, mida, "%s", strcmp(id, "SR-CONEGUT") == 0 ? "km" : "");
        }};
    Escriu("[Metrica]\nRefSystem=SR-CONEGUT\nRefSystemScreen=SR-DESCONEGUT\n");
    ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 0, 0, &cataleg), 1);
    EXPECT_EQ(p.RefSystemConegut, 1);
    EXPECT_STREQ(p.RefUnits, "km");
    EXPECT_EQ(p.RefSystemScreenConegut, 0);
    EXPECT_STREQ(p.RefUnitsScreen, "pixels");
}

TEST_F(Parametres, WrongValuesAreReportedAndKeepTheField)
{
    struct Cas {
        const char *text;
        const char *en_caixa;
        std::function<bool(const PARAMETRES_APLICACIO &)> camp;
    } casos[] = {
        {"[Talvera]\nPalExt=5\n", "out of the [0,2] range.\nA value = 1 will", [](auto &q) { return q.PalExt == 1; }},
        {"[Talvera]\nJocCaracTXTPerDefecte=437\n", "\"JocCaracTXTPerDefecte\" in section [Talvera]",
         [](auto &q) { return q.JocCaracTXTPerDefecte == 1252; }},
        {"[Talvera]\nJocCaracDBFPerDefecte=1253\n", "A value = 850 will", [](auto &q) { return q.JocCaracDBFPerDefecte == 850; }},
        {"[KVT]\nVersioEnCrearREL=2\n", "Wrong value 2 in key VersioEnCrearREL in section [KVT]",
         [](auto &q) { return q.VersioEnCrearREL == 4; }},
        {"[Talvera]\nAmpleCaixaCoord=-5\n", "\"AmpleCaixaCoord\" in section [Talvera]", [](auto &q) { return q.AmpleCaixaCoord == 550; }},
        {"[Talvera]\nAmpleCaixaCoord=40000\n", "between 0 and 32767", [](auto &q) { return q.AmpleCaixaCoord == 550; }},
        {"[Talvera]\nGestZoom=Mac\n", "A value = Talvera will", [](auto &q) { return q.GestZoom == 0 && q.GestZoomInicial == 0; }},
        {"[Talvera]\nColorObjectesSenseAtribut=(1,2)\n", "A value = 0,0,0 will",
         [](auto &q) { return q.ColorObjectesSenseAtribut == COLOR_FLAG_PALETA; }},
        {"[Talvera]\nColorObjectesSenseAtribut=(300,0,0)\n", "A value = (0,0,0) will",
         [](auto &q) { return q.ColorObjectesSenseAtribut == COLOR_FLAG_PALETA; }},
        {"[Talvera]\nColorSeleccio=red\n", "A value = (-1,-1,-1) will", [](auto &q) { return q.ColorSeleccio == COLOR_PARAMETRE_CAP; }},
        {"[Talvera]\nColorVertexNou_F3Continu=(0,0,256)\n", "A value = (0,255,255) will",
         [](auto &q) { return q.ColorVertexNou_F3Continu == (0xFFFF00u | COLOR_FLAG_PALETA); }},
        {"[Talvera]\nDigitsDecimals=abc\n", "\"DigitsDecimals\" from", [](auto &q) { return q.DigitsDecimals == 2; }},
        {"[Metrica]\nPercentPantallaSeleccio=0.25\n", "PercentPantallaSeleccio", [](auto &q) { return q.PercentPantallaSeleccio == 1.0; }},
        {"[Hardware]\nGestioMemoriaVectorsTipics=2\n", "A value = 0 will",
         [](auto &q) { return q.ModesMemoriaVector[0] == 0 && q.ModesMemoriaVector[1] == 3; }},
        // ECW has no mode 2: the mode held stays and is the one named.
        {"[Hardware]\nGestioMemoriaECW=2\n", "A value = 0 will", [](auto &q) { return q.ModesMemoriaRaster[6] == 0; }},
        {"[Hardware]\nGestioMemoriaTaules=2\n", "A value = 1 will", [&](auto &) { return mode_taules == 1; }},
        {"[Hardware]\nMaxNVistesWMSSalvades=abc\n", "A value = 350 will", [](auto &q) { return q.MaxNVistesWMSSalvades == 350; }},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        AlliberaParametresAplicacio(&p);
        ASSERT_EQ(InicialitzaParametresAplicacio(&p), 1);
        mode_taules = 1;
        EXPECT_EQ(Llegeix(c.text), 1) << c.text;
        ASSERT_EQ(Caixes(), 1u) << c.text;
        EXPECT_NE(tvtest::DarreraCaixa().find(c.en_caixa), std::string::npos) << c.text << tvtest::DarreraCaixa();
        EXPECT_TRUE(c.camp(p)) << c.text;
    }
}

TEST_F(Parametres, ValuesAndTheirHeldForms)
{
    compat::gdi::Display().width = 1024;
    compat::gdi::Display().height = 768;
    mode_taules = -1;
    ASSERT_EQ(Llegeix("[Talvera]\nMostrarCoordenades=1\nMostrarBarraZoom=0\nMostrarBarraBotons=1\nPolTransparent=1\n"
                      "ColorSeleccio=(255,0,0)\nGestZoom= windows \nNPassosEntreCopiesEnDigit=0\n"
                      "ParamInfoConsultaLocalitz=Titol,PeriAreaPoligs,BaseDadesAlfan\nCaixaModernaTriaImpressora=1\n"
                      "GruixObjectesSenseAtribut=-2\nDefineixForatCreaPoligonOPregunta=258\n"
                      "[Metrica]\nModeGestioZoom=2\n[KVT]\nVersioEnCrearREL=4+doc\n"
                      "[Hardware]\nX_mm_Pantalla=300\nGestioMemoriaJPEG=1\nGestioMemoriaTaules=3\n"
                      "MaxVertexsTargetaGrafica=10\nMaxVertexsImpressora=20\nMaxVertexsTargetaGraficaOImpressora=30\n"
                      "[CONFIG_METADATA]\nColorFons=(10,20,30)\nColorVores=(300,0,0)\nTipusObligatorietat=1\n",
                      VERSIO_WINDOWS_95),
              1);
    EXPECT_EQ(Caixes(), 0u) << tvtest::DarreraCaixa();
    EXPECT_EQ(p.MostrarCoordenades, 8u);
    EXPECT_EQ(p.MostrarBarraZoom, 0u);
    EXPECT_EQ(p.MostrarBarraBotons, 1);
    EXPECT_EQ(p.PolTransparent, -1);
    EXPECT_EQ(p.ColorSeleccio, 0x00FFFF00u | COLOR_FLAG_PALETA);
    EXPECT_EQ(p.GestZoom, 1);
    EXPECT_EQ(p.GestZoomInicial, 1);
    EXPECT_EQ(p.CopiesEnDigitalitzar, 0);
    EXPECT_EQ(p.NPassosEntreCopiesEnDigit, 20u);
    EXPECT_EQ(p.InfoConsultaLocalitz, INFO_CONSULTA_TITOL | INFO_CONSULTA_PERI_AREA_POLIGS);
    EXPECT_EQ(p.InfoConsultaLocalitzBD, INFO_CONSULTA_BD_ALFANUMERICA);
    EXPECT_EQ(p.CaixaModernaTriaImpressora, 0u);
    EXPECT_EQ(p.GruixObjectesSenseAtribut, 0.0f);
    EXPECT_EQ(p.DefineixForatCreaPoligonOPregunta, 2);
    EXPECT_EQ(p.ModeZoom, 0u);
    EXPECT_EQ(p.VersioEnCrearREL, 3u);
    EXPECT_DOUBLE_EQ(p.Y_mm_Pantalla, 225.0);
    EXPECT_EQ(ModesMemoriaFormatsRaster[2], 1);
    EXPECT_EQ(ModesMemoriaFormatsRaster[9], 3);
    EXPECT_EQ(mode_taules, 0);
    EXPECT_EQ(p.MaxVertexsPantalla, 10u);
    EXPECT_EQ(p.MaxVertexsImpressora, 20u);
    EXPECT_EQ(p.ColorFons, 0x001E140Au | COLOR_FLAG_PALETA);
    EXPECT_EQ(p.ColorVores, COLOR_PARAMETRE_CAP);
    EXPECT_EQ(p.TipusObligatorietat, 1);

    // A second read: "(-1,-1,-1)" leaves the selection colour, the Ex keys win, the mapped keys go both ways.
    ASSERT_EQ(Llegeix("[Talvera]\nColorSeleccio=(-1,-1,-1)\n[Metrica]\nModeGestioZoom=0\n[KVT]\nVersioEnCrearREL=1\n"
                      "[Hardware]\nMaxVertexsTargetaGraficaEx=5\nMaxVertexsTargetaGrafica=10\nGestioMemoriaTaules=1\n"
                      "[CONFIG_METADATA]\nTipusObligatorietatEx=4\nTipusObligatorietat=0\n"),
              1);
    EXPECT_EQ(p.ColorSeleccio, 0x00FFFF00u | COLOR_FLAG_PALETA);
    EXPECT_EQ(p.ModeZoom, 1u);
    EXPECT_EQ(p.VersioEnCrearREL, 1u);
    EXPECT_EQ(p.MaxVertexsPantalla, 5u);
    EXPECT_EQ(p.MaxVertexsImpressora, 20u); // "MaxVertexsImpressoraEx" is missing: the value held stays
    EXPECT_EQ(mode_taules, 1);
    EXPECT_EQ(p.TipusObligatorietat, 4);
    EXPECT_EQ(p.ColorFons, COLOR_PARAMETRE_CAP);
    // The key read again with the value held as its default: "4+DOC" stays 3, and the colour is not
    // complemented twice.
    ASSERT_EQ(Llegeix("[KVT]\nVersioEnCrearREL=4+DOC\n[Talvera]\nColorSeleccio=(0,0,255)\n"), 1);
    ASSERT_EQ(Llegeix("[Talvera]\nDigitsDecimals=3\n"), 1);
    EXPECT_EQ(p.VersioEnCrearREL, 3u);
    EXPECT_EQ(p.ColorSeleccio, 0x0000FFFFu | COLOR_FLAG_PALETA);
    EXPECT_EQ(Caixes(), 0u) << tvtest::DarreraCaixa();
}

TEST_F(Parametres, QueryBoxOnTheScreen)
{
    struct Cas {
        int ample, alt;
        const char *clau;
        int32_t esperat[4];
        size_t caixes;
    } casos[] = {
        {1024, 768, "MidaCaixaConLoc=800\n", {50, 77, 597, 681}, 0},
        {1024, 768, "", {50, 77, 597, 681}, 0},
        {1024, 768, "MidaCaixaConLoc=10,20,300,200\n", {10, 20, 310, 220}, 0},
        {800, 600, "MidaCaixaConLoc=1600\n", {0, 0, 534, 600}, 0},
        {1024, 768, "MidaCaixaConLoc=10,20,-3,5\n", {50, 77, 597, 681}, 1},
        {1024, 768, "MidaCaixaConLoc=1601\n", {50, 77, 597, 681}, 1},
        {1024, 768, "MidaCaixaConLoc=0\n", {50, 77, 50, 77}, 0},
        // Sums past 32 bits are held at the largest value, then fitted to the screen.
        {1024, 768, "MidaCaixaConLoc=2147483000,0,2147483000,10\n", {2147483000, 0, INT32_MAX, 10}, 0},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        compat::gdi::Display().width = c.ample;
        compat::gdi::Display().height = c.alt;
        AlliberaParametresAplicacio(&p);
        ASSERT_EQ(InicialitzaParametresAplicacio(&p), 1);
        ASSERT_EQ(Llegeix(std::string("[Talvera]\n") + c.clau), 1);
        EXPECT_EQ(Caixes(), c.caixes) << c.clau << tvtest::DarreraCaixa();
        for (int i = 0; i < 4; i++) EXPECT_EQ(p.MidaCaixaConLoc[i], c.esperat[i]) << c.clau << " index " << i;
    }
}

TEST_F(Parametres, DirectoryKeysFallBackInOrder)
{
    std::string fitxer_dir = W(dir);
    fs::create_directories(dir + "/Both");
    fs::create_directories(programa + "/Both");
    fs::create_directories(programa + "/OnlyProgram");
    fs::create_directories(dir + "/sub/Deeper");
    struct Cas {
        std::string valor, esperat;
    } casos[] = {
        {"Both", fitxer_dir + "\\Both"},
        {".\\Both", fitxer_dir + "\\Both"},
        {"sub\\Deeper", fitxer_dir + "\\sub\\Deeper"},
        {"OnlyProgram", Programa("OnlyProgram")},
        {"Nowhere", Programa("Palettes")},
        {"", Programa("Palettes")},
        {W(dir + "/sub"), W(dir + "/sub")},
        {std::string(300, 'x'), Programa("Palettes")},
    };
    for (const Cas &c : casos) {
        char desti[260] = "old";
        ResolDirectoriParametre(f.c_str(), desti, c.valor.c_str(), 443);
        EXPECT_STREQ(desti, c.esperat.c_str()) << c.valor;
    }
    // Without the default folder the root of C: is taken.
    char desti[260];
    fs::remove(programa + "/Palettes");
    ResolDirectoriParametre(f.c_str(), desti, "Nowhere", 443);
    EXPECT_STREQ(desti, "C:\\");

    // Through the reader: the map directory is shared and copied into the second one.
    ASSERT_EQ(Llegeix("[Talvera]\nImgDir=Both\nPalDir=Nowhere\n"), 1);
    EXPECT_STREQ(p.ImgDir, (fitxer_dir + "\\Both").c_str());
    EXPECT_STREQ(p.DirectoriMapes, p.ImgDir);
    EXPECT_STREQ(p.SegonDirectoriMapes, p.ImgDir);
    EXPECT_STREQ(p.PalDir, "C:\\");
}

TEST_F(Parametres, DataFolders)
{
    for (const char *c : {"A", "B", "C"}) fs::create_directories(dir + "/" + c);
    struct Cas {
        const char *text;
        std::vector<std::string> carpetes;
    } casos[] = {
        {"CollecDir=A\nCollecDir1=.\\A\n", {"A"}},
        {"CollecDir1=A\nCollecDir3=B\n", {"A"}},
        {"CollecDir1=A\nCollecDir2=\nCollecDir3=B\n", {"A"}},
        {"CollecDir=C\nCollecDir1=A\nCollecDir2=B\nCollecDir3=a\n", {"C", "A", "B"}},
        {"CollecDir=\n", {}},
    };
    for (const Cas &c : casos) {
        AlliberaParametresAplicacio(&p);
        ASSERT_EQ(InicialitzaParametresAplicacio(&p), 1);
        Escriu(std::string("[Talvera]\n") + c.text);
        ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_CARPETES_DADES, 0, 0, &kSenseCataleg),
                  1);
        ASSERT_EQ(p.NCarpetesDades, c.carpetes.size()) << c.text;
        for (size_t i = 0; i < c.carpetes.size(); i++) {
            EXPECT_STREQ(p.CarpetesDades[i], (W(dir) + "\\" + c.carpetes[i]).c_str()) << c.text;
            EXPECT_EQ(p.CarpetesDades[i], p.BlocCarpetesDades + 260 * i);
        }
    }
    // The list grows across files; a repeated folder is not added again.
    Escriu("[Talvera]\nCollecDir=A\n");
    ASSERT_EQ(LlegeixCarpetesDades(&p, f.c_str()), 0);
    Escriu("[Talvera]\nCollecDir1=A\nCollecDir2=B\n", "other.par");
    ASSERT_EQ(LlegeixCarpetesDades(&p, W(dir + "/other.par").c_str()), 0);
    ASSERT_EQ(p.NCarpetesDades, 2u);
    EXPECT_STREQ(p.CarpetesDades[1], (W(dir) + "\\B").c_str());
    EXPECT_EQ(EsCarpetaDadesRepetida(&p, 1), 0);
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(Parametres, WMSRequests)
{
    std::string llarga(2000, 'w');
    struct Cas {
        std::string text;
        std::vector<std::string> peticions;
    } casos[] = {
        {"PeticioCapaWMS1=a\nPeticioCapaWMS2=b\n", {"a", "b"}},
        {"PeticioCapaWMS1=\nPeticioCapaWMS2=b\n", {"b"}},
        {"PeticioCapaWMS1=" + llarga + "\nPeticioCapaWMS2=  \nPeticioCapaWMS4=d\n", {llarga}},
        {"PeticioCapaWMS2=b\n", {}},
    };
    for (const Cas &c : casos) {
        AlliberaParametresAplicacio(&p);
        ASSERT_EQ(InicialitzaParametresAplicacio(&p), 1);
        ASSERT_EQ(Llegeix("[CONFIG_METADATA]\n" + c.text), 1);
        ASSERT_EQ(p.NPeticionsCapaWMS, c.peticions.size()) << c.text;
        for (size_t i = 0; i < c.peticions.size(); i++) EXPECT_EQ(p.PeticionsCapaWMS[i], c.peticions[i]);
    }
    // A later file with requests replaces the list; one without leaves it.
    ASSERT_EQ(Llegeix("[CONFIG_METADATA]\nPeticioCapaWMS1=a\nPeticioCapaWMS2=b\nPeticioCapaWMS3=c\n"), 1);
    ASSERT_EQ(Llegeix("[CONFIG_METADATA]\nPeticioCapaWMS1=z\n"), 1);
    ASSERT_EQ(p.NPeticionsCapaWMS, 1u);
    EXPECT_STREQ(p.PeticionsCapaWMS[0], "z");
    ASSERT_EQ(Llegeix("[Talvera]\n"), 1);
    ASSERT_EQ(p.NPeticionsCapaWMS, 1u);
}

TEST_F(Parametres, UserTemplates)
{
    std::string plantilles = W(dir + "/T");
    fs::create_directories(dir + "/T");
    ASSERT_EQ(Llegeix("[Talvera]\nPlantillaDir=T\n"), 1);
    EXPECT_EQ(p.TipusPlantillaUsuari, 1);
    EXPECT_STREQ(p.PlantillaUsuari, "");
    // The default name was joined to the default folder when the record was made.
    EXPECT_STREQ(p.PlantillaHoritzUsuari, (Programa("Template") + "\\Hori_Usuari.qxm").c_str());

    tvtest::WriteFile(dir + "/T/mine.qxm", "x");
    ASSERT_EQ(Llegeix("[Talvera]\nPlantillaDir=T\nPlantillaHoritzUsuari=mine.qxm\n"), 1);
    EXPECT_EQ(p.TipusPlantillaUsuari, 3);
    EXPECT_STREQ(p.PlantillaUsuari, (plantilles + "\\mine.qxm").c_str());
    // A blank choice falls back on the template in use.
    ASSERT_EQ(Llegeix("[Talvera]\nPlantillaDir=T\nPlantillaHoritzUsuari=\n"), 1);
    EXPECT_EQ(p.TipusPlantillaUsuari, 3);
    EXPECT_STREQ(p.PlantillaUsuari, (plantilles + "\\mine.qxm").c_str());
}

TEST_F(Parametres, PartsOfTheRead)
{
    ASSERT_EQ(Llegeix("[Talvera]\nDigitsDecimals=9\n[Batch]\nLastBatName=C:\\a.bat\nLastPSName=C:\\b.ps1\n"), 1);
    AlliberaParametresAplicacio(&p);
    ASSERT_EQ(InicialitzaParametresAplicacio(&p), 1);
    ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_DARRER_BAT, 0, 0, &kSenseCataleg), 1);
    EXPECT_STREQ(p.LastBatName, "C:\\a.bat");
    EXPECT_STREQ(p.LastPSName, "C:\\Talvera\\Tasca.PS1");
    EXPECT_EQ(p.DigitsDecimals, 2u);
    ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_DARRER_PS, 0, 0, &kSenseCataleg), 1);
    EXPECT_STREQ(p.LastPSName, "C:\\b.ps1");
    EXPECT_EQ(Caixes(), 0u);
    // An unknown part is an internal error, and the read counts as done.
    EXPECT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, 7, 0, 0, &kSenseCataleg), 1);
    ASSERT_EQ(Caixes(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("application 'LecQXPar'"), std::string::npos) << tvtest::DarreraCaixa();
    EXPECT_EQ(LlegeixParametresAplicacioDeFitxerAmbCataleg(&p, nullptr, 0, 0, &kSenseCataleg), 1);
}

TEST_F(Parametres, WithoutAPathTheFileOfTheProgramDirectoryIsRead)
{
    char *desat = NomFitxerParametres;
    NomFitxerParametres = nullptr;
    char *treball = DirectoriTreball;
    DirectoriTreball = nullptr;
    tvtest::WriteFile(programa + "/Talvera.par", "[Talvera]\nDigitsDecimals=6\n");
    EXPECT_EQ(LlegeixParametresAplicacioAmbCataleg(nullptr, &p, PARAMETRES_TOTS, 0, 0, &kSenseCataleg), 1);
    EXPECT_EQ(p.DigitsDecimals, 6u);
    EXPECT_STREQ(NomFitxerParametres, (Programa("Talvera.par")).c_str());
    AlliberaFitxerParametres();
    NomFitxerParametres = desat;
    DirectoriTreball = treball;
}

TEST_F(Parametres, BackgroundColourKeptOnRequest)
{
    Escriu("[Talvera]\nColorFonsInit=44\n");
    ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 1, 0, &kSenseCataleg), 1);
    EXPECT_EQ(p.ColorFonsInit, 42u);
    Escriu("[Talvera]\nColorFonsInit=40\n");
    ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 1, 0, &kSenseCataleg), 1);
    EXPECT_EQ(Caixes(), 1u); // validated even when kept
    ASSERT_EQ(Llegeix("[Talvera]\nColorFonsInit=44\n"), 1);
    EXPECT_EQ(p.ColorFonsInit, 44u);
}

TEST_F(Parametres, UnitConverters)
{
    struct Cas {
        const char *text;
        double long_esperat;
        const char *unitat_long;
        double area_esperada;
        const char *unitat_area;
    } casos[] = {
        {"[Metrica]\nConversorLong=2\nUnitLong=hm\nConversorArea=3\nUnitArea=ha\n", 2, "hm", 3, "ha"},
        {"[Talvera]\nConversorLong=2\nUnitLong=hm\n", 2, "hm", 0, ""},
        // [Metrica] holds the factor, so [Talvera] is not read.
        {"[Metrica]\nConversorLong=1.5\n[Talvera]\nUnitLong=hm\nConversorArea=4\n", 1.5, "unknown units", 0, ""},
        {"[Talvera]\nConversorLong=-3\nUnitLong=hm\n", 0, "", 0, ""},
    };
    for (const Cas &c : casos) {
        AlliberaParametresAplicacio(&p);
        ASSERT_EQ(InicialitzaParametresAplicacio(&p), 1);
        Escriu(c.text);
        LlegeixConversorsUnitats(f.c_str(), &p);
        EXPECT_DOUBLE_EQ(p.ConversorLong, c.long_esperat) << c.text;
        EXPECT_STREQ(p.UnitLong, c.unitat_long) << c.text;
        EXPECT_DOUBLE_EQ(p.ConversorArea, c.area_esperada) << c.text;
        EXPECT_STREQ(p.UnitArea, c.unitat_area) << c.text;
    }
    // A later file that holds the factor alone keeps the unit already read.
    Escriu("[Metrica]\nConversorLong=5\nUnitLong=yd\n");
    LlegeixConversorsUnitats(f.c_str(), &p);
    Escriu("[Metrica]\nConversorLong=6\n");
    LlegeixConversorsUnitats(f.c_str(), &p);
    EXPECT_DOUBLE_EQ(p.ConversorLong, 6);
    EXPECT_STREQ(p.UnitLong, "yd");
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(Parametres, CopyAndRelease)
{
    for (const char *c : {"A", "B"}) fs::create_directories(dir + "/" + c);
    ASSERT_EQ(Llegeix("[Talvera]\nCollecDir1=A\nCollecDir2=B\n[CONFIG_METADATA]\nPeticioCapaWMS1=x\nPeticioCapaWMS2=y\n"), 1);
    PARAMETRES_APLICACIO copia;
    ASSERT_EQ(CopiaParametresAplicacio(&p, &copia), 0);
    EXPECT_NE(copia.PalDir, p.PalDir);
    EXPECT_NE(copia.CarpetesDades, p.CarpetesDades);
    EXPECT_EQ(copia.DirectoriMapes, p.DirectoriMapes);
    EXPECT_EQ(copia.ModesMemoriaRaster, p.ModesMemoriaRaster);
    PARAMETRES_APLICACIO original;
    ASSERT_EQ(CopiaParametresAplicacio(&p, &original), 0);
    AlliberaParametresAplicacio(&p);
    EXPECT_EQ(p.PalDir, nullptr);
    EXPECT_EQ(p.CarpetesDades, nullptr);
    EXPECT_EQ(p.NCarpetesDades, 0u);
    EXPECT_EQ(p.NPeticionsCapaWMS, 0u);
    // The copy stands on its own after the source is gone.
    EsperaIguals(copia, original);
    EXPECT_EQ(copia.CarpetesDades[1], copia.BlocCarpetesDades + 260);
    AlliberaParametresAplicacio(&copia);
    AlliberaParametresAplicacio(&copia);
    AlliberaParametresAplicacio(&original);
    // A released record can be read into again.
    ASSERT_EQ(Llegeix("[Talvera]\nDigitsDecimals=3\n"), 1);
    EXPECT_NE(p.PalDir, nullptr);
    EXPECT_EQ(p.DigitsDecimals, 3u);
}

// ---- The corporate configuration ----

namespace {

class Corporativa : public Parametres {
protected:
    void SetUp() override
    {
        Parametres::SetUp();
        usuari = NomUsuari();
        ASSERT_FALSE(usuari.empty());
        tvtest::WriteFile(dir + "/users.dbf", "table");
        g_resultat_cerca = 3;
        g_grup_cerca.clear();
        GanxoCercaGrupUsuari = CercaDeProva;
    }
    int Configuracio(uint8_t mostra = 1)
    {
        return LlegeixConfiguracioCorporativa(f.c_str(), grup, fitxer_usuari, nom, taula, queixa, info, registre, mostra);
    }
    std::string FitxerUsuari() { return dir + "/" + usuari + "_Talvera.par"; }
    std::string usuari;
    char grup[260], fitxer_usuari[260], nom[51], taula[260], queixa[260], info[260], registre[260];
};

const char kPrincipal[] = "[Talvera]\ncfg_corporativa=users.dbf\nmsg_queixa_grup=Ask the GIS team\npath_log=log\\queixes.txt\n"
                          "DigitsDecimals=3\nPalExt=2\nMostrarBarraBotons=1\nMidaCaixaConLoc=10,20,300,200\n"
                          "[Metrica]\nConversorLong=2\nUnitLong=hm\nRefUnits=m\n"
                          "[Hardware]\nGestioMemoriaTaules=1\n"
                          "[CONFIG_METADATA]\nColorFons=(10,20,30)\nTipusObligatorietat=1\nPeticioCapaWMS1=a\n";

} // namespace

TEST_F(Corporativa, Results)
{
    Escriu(kPrincipal);
    struct Cas {
        int cerca;
        const char *grup;
        bool fitxer_grup, fitxer_usuari;
        int resultat;
    } casos[] = {
        {1, "GIS", true, true, CORPORATIU_GRUP_I_USUARI},  {1, "GIS", true, false, CORPORATIU_NOMES_GRUP},
        {1, "GIS", false, true, CORPORATIU_NOMES_USUARI},  {1, "GIS", false, false, CORPORATIU_NOMES_PRINCIPAL},
        {3, "", false, true, CORPORATIU_NOMES_USUARI},     {3, "", false, false, CORPORATIU_NOMES_PRINCIPAL},
        {1, "..\\GIS", true, false, CORPORATIU_NOMES_PRINCIPAL}, {5, "", true, true, CORPORATIU_ERROR},
    };
    for (const Cas &c : casos) {
        fs::remove(dir + "/GIS_Talvera.par");
        fs::remove(FitxerUsuari());
        if (c.fitxer_grup) tvtest::WriteFile(dir + "/GIS_Talvera.par", "[Talvera]\n");
        if (c.fitxer_usuari) tvtest::WriteFile(FitxerUsuari(), "[Talvera]\n");
        g_resultat_cerca = c.cerca;
        g_grup_cerca = c.grup;
        EXPECT_EQ(Configuracio(), c.resultat) << c.cerca << " " << c.grup << c.fitxer_grup << c.fitxer_usuari;
        EXPECT_STREQ(nom, usuari.c_str());
        EXPECT_STREQ(taula, W(dir + "/users.dbf").c_str());
        EXPECT_STREQ(queixa, "Ask the GIS team");
        EXPECT_STREQ(registre, W(dir + "/log/queixes.txt").c_str());
        if (c.resultat == CORPORATIU_GRUP_I_USUARI) {
            EXPECT_STREQ(grup, W(dir + "/GIS_Talvera.par").c_str());
            EXPECT_STREQ(fitxer_usuari, W(FitxerUsuari()).c_str());
        }
    }
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(Corporativa, WithoutTableOnlyTheMainFileCounts)
{
    struct Cas {
        const char *text;
        uint8_t mostra;
        int resultat;
        size_t caixes;
    } casos[] = {
        {"[Talvera]\nDigitsDecimals=3\n", 1, CORPORATIU_NO, 0},
        {"[Talvera]\ncfg_corporativa=missing.dbf\n", 1, CORPORATIU_NOMES_PRINCIPAL, 1},
        {"[Talvera]\ncfg_corporativa=missing.dbf\n", 0, CORPORATIU_NOMES_PRINCIPAL, 0},
        {"[Talvera]\ncfg_corporativa=\n", 0, CORPORATIU_NOMES_PRINCIPAL, 0},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        Escriu(c.text);
        EXPECT_EQ(Configuracio(c.mostra), c.resultat) << c.text;
        EXPECT_EQ(Caixes(), c.caixes) << c.text;
        if (c.caixes) {
            EXPECT_NE(tvtest::DarreraCaixa().find("missing.dbf file"), std::string::npos);
        }
    }
    EXPECT_EQ(g_crides_cerca, 0);
    // The layered readers read the main file alone.
    Escriu("[Talvera]\ncfg_corporativa=missing.dbf\nK=main\nN=4\nD=0.5\n");
    tvtest::WriteFile(FitxerUsuari(), "[Talvera]\nK=user\nN=5\nD=0.25\n");
    char b[64];
    EXPECT_EQ(LlegeixCadenaINICorporativa("Talvera", "K", "", b, sizeof b, f.c_str(), 0), 4u);
    EXPECT_STREQ(b, "main");
    EXPECT_EQ(LlegeixEnterRangINICorporativa(f.c_str(), "Talvera", "N", 0, 9, 1, 0), 4);
    EXPECT_DOUBLE_EQ(LlegeixDoubleRangINICorporativa(f.c_str(), "Talvera", "D", 0, 1, 1, 0), 0.5);
    EXPECT_EQ(EscriuCadenaINICorporativa("Talvera", "W", "1", f.c_str(), 0), 1);
    LlegeixCadenaINI("Talvera", "W", "", b, sizeof b, f.c_str());
    EXPECT_STREQ(b, "1");
}

// The table search itself (tests/dbf/usuari_corporatiu_test.cpp): a file that is no table fails the read.
TEST_F(Corporativa, TableThatIsNoTableFailsTheRead)
{
    GanxoCercaGrupUsuari = nullptr;
    Escriu(kPrincipal);
    EXPECT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 0, 0, &kSenseCataleg), 0);
    ASSERT_EQ(Caixes(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("users.dbf"), std::string::npos) << tvtest::DarreraCaixa();
    EXPECT_EQ(p.DigitsDecimals, 2u);
}

TEST_F(Corporativa, UserNotListedIsLogged)
{
    Escriu(kPrincipal);
    g_resultat_cerca = 2;
    fs::create_directories(dir + "/log");
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 0, 0, &kSenseCataleg), 1);
    ASSERT_EQ(Caixes(), 2u);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Ask the GIS team");
    EXPECT_EQ(p.DigitsDecimals, 3u);
    std::string registre_text = tvtest::ReadFile(dir + "/log/queixes.txt");
    // user;domain;computer;YYYY-MM-DD;HH:MM
    auto forma_data = [](const std::string &t) {
        const char *model = "dddd-dd-dd;dd:dd";
        if (t.size() != strlen(model)) return false;
        for (size_t i = 0; i < t.size(); i++)
            if (model[i] == 'd' ? !isdigit((unsigned char)t[i]) : t[i] != model[i]) return false;
        return true;
    };
    size_t inici = 0, linies = 0;
    for (size_t fi; (fi = registre_text.find('\n', inici)) != std::string::npos; inici = fi + 1, linies++) {
        std::string l = registre_text.substr(inici, fi - inici);
        ASSERT_TRUE(!l.empty() && l.back() == '\r') << "a text file's line ends in CR LF: " << l;
        l.pop_back();
        ASSERT_EQ(l.rfind(usuari + ";", 0), 0u) << l;
        size_t camps = std::count(l.begin(), l.end(), ';');
        EXPECT_EQ(camps, 4u) << l;
        size_t tercer = l.find(';', l.find(';', usuari.size() + 1) + 1);
        EXPECT_TRUE(forma_data(l.substr(tercer + 1))) << l;
    }
    EXPECT_EQ(linies, 2u);
    // Silent reads neither complain nor log; the write goes to the main file.
    tvtest::ResetUser();
    EXPECT_EQ(EscriuCadenaINICorporativa("Talvera", "W", "1", f.c_str(), 0), 1);
    EXPECT_EQ(Caixes(), 0u);
    EXPECT_EQ(tvtest::ReadFile(dir + "/log/queixes.txt"), registre_text);
    char b[8];
    LlegeixCadenaINI("Talvera", "W", "", b, sizeof b, f.c_str());
    EXPECT_STREQ(b, "1");
}

TEST_F(Corporativa, UserFileOverridesTheMainFileKeyByKey)
{
    mode_taules = -1;
    compat::gdi::Display().width = 1024;
    compat::gdi::Display().height = 768;
    // The record the main file alone gives.
    Escriu(kPrincipal);
    PARAMETRES_APLICACIO principal;
    ASSERT_EQ(InicialitzaParametresAplicacio(&principal), 1);
    ASSERT_EQ(LlegeixParametresAplicacioDeFitxerAmbCataleg(&principal, f.c_str(), 0, 0, &kSenseCataleg), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str());
    EXPECT_EQ(principal.MidaCaixaConLoc[2], 310);
    EXPECT_EQ(mode_taules, 1);

    tvtest::WriteFile(FitxerUsuari(), "[Talvera]\nDigitsDecimals=7\n");
    ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 0, 0, &kSenseCataleg), 1);
    EXPECT_EQ(Caixes(), 0u) << tvtest::DarreraCaixa();
    EXPECT_EQ(p.DigitsDecimals, 7u);
    principal.DigitsDecimals = 7;
    EsperaIguals(p, principal);
    EXPECT_EQ(mode_taules, 1);

    // A group's file between the two.
    g_resultat_cerca = 1;
    g_grup_cerca = "GIS";
    tvtest::WriteFile(dir + "/GIS_Talvera.par", "[Talvera]\nDigitsDecimals=5\nPalExt=0\n");
    ASSERT_EQ(LlegeixParametresAplicacioAmbCataleg(f.c_str(), &p, PARAMETRES_TOTS, 0, 0, &kSenseCataleg), 1);
    EXPECT_EQ(p.DigitsDecimals, 7u);
    EXPECT_EQ(p.PalExt, 0);

    // Single keys take the same layers; the write goes to the user's file.
    char b[32];
    EXPECT_EQ(LlegeixCadenaINICorporativa("Talvera", "PalExt", "", b, sizeof b, f.c_str(), 1), 1u);
    EXPECT_STREQ(b, "0");
    EXPECT_EQ(LlegeixEnterRangINICorporativa(f.c_str(), "Talvera", "DigitsDecimals", 0, 15, 2, 1), 7);
    EXPECT_DOUBLE_EQ(LlegeixDoubleRangINICorporativa(f.c_str(), "Metrica", "ConversorLong", 0, 10, 1, 1), 2.0);
    EXPECT_EQ(EscriuCadenaINICorporativa("Talvera", "W", "u", f.c_str(), 1), 1);
    DesaTotsFitxersINI();
    EXPECT_NE(tvtest::ReadFile(FitxerUsuari()).find("W=u"), std::string::npos);
    EXPECT_EQ(tvtest::ReadFile(dir + "/Talvera.par").find("W="), std::string::npos);

    // Without a user's file the group decides and refuses the write.
    fs::remove(FitxerUsuari());
    tvtest::ResetUser();
    EXPECT_EQ(EscriuCadenaINICorporativa("Talvera", "W", "v", f.c_str(), 1), 0);
    ASSERT_EQ(Caixes(), 1u);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Ask the GIS team");
    EXPECT_FALSE(fs::exists(FitxerUsuari()));
    AlliberaParametresAplicacio(&principal);
}

// ---- The RERIZ list ----

TEST(RERIZ, ListAndRemoval)
{
    tvtest::ObreTaulesMissatges();
    std::string temporal = tvtest::NewFolder("tmp");
    ASSERT_EQ(DefineixDirectoriTemporal(W(temporal).c_str()), 0);
    char text[256];
    ASSERT_EQ(IniciaLlistaRERIZ(1), 0);
    EXPECT_EQ(DonaParametreEsborraRERIZ(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    std::string t = W(temporal);
    EXPECT_EQ(AfegeixCarpetaRERIZ("C:\\a.img", (t + "\\reriz_Run7\\a.img").c_str()), 0);
    EXPECT_EQ(AfegeixCarpetaRERIZ("C:\\a.img", (t + "\\RERIZ_Run8\\b.img").c_str()), 0);
    EXPECT_EQ(AfegeixCarpetaRERIZ("C:\\a.img", (t + "\\Other\\b.img").c_str()), 0);
    EXPECT_EQ(AfegeixCarpetaRERIZ((t + "\\RERIZ_Same\\b.img").c_str(), (t + "\\RERIZ_Same\\b.img").c_str()), 0);
    // A tail over 19 characters is refused rather than cut into another folder's name.
    EXPECT_EQ(AfegeixCarpetaRERIZ("C:\\a.img", (t + "\\RERIZ_" + std::string(20, 'x') + "\\b.img").c_str()), 0);
    EXPECT_EQ(AfegeixCarpetaRERIZ("C:\\a.img", (t + "\\RERIZ_" + std::string(19, 'y') + "\\b.img").c_str()), 0);
    EXPECT_EQ(DonaParametreEsborraRERIZ(text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "/ESBORRA_$RERIZ_=Run7,Run8," + std::string(19, 'y'));
    char curt[30];
    EXPECT_EQ(DonaParametreEsborraRERIZ(curt, sizeof curt), 1);
    EXPECT_STREQ(curt, "/ESBORRA_$RERIZ_=Run7,Run8");

    struct Cas {
        std::string cami;
        int esperat;
    } casos[] = {
        {"C:\\x\\RERIZ_a\\f.txt", 1}, {"C:\\x\\rEriZ_\\f.txt", 1}, {"C:\\RERIZ_a", 0}, {"RERIZ_a\\f", 1},
        {"C:\\x\\RERIZ\\f.txt", 0},   {"f.txt", 0},
    };
    for (const Cas &c : casos) EXPECT_EQ(EsFitxerRERIZ(c.cami.c_str()), c.esperat) << c.cami;

    tvtest::WriteFile(temporal + "/RERIZ_Run7/sub/f.txt", "x");
    tvtest::WriteFile(temporal + "/RERIZ_Run8/g.txt", "x");
    tvtest::WriteFile(temporal + "/keep/h.txt", "x");
    for (const char *cua : {"..\\keep", "/../keep", "*", "R?n7", "a:b"}) EXPECT_EQ(EsborraCarpetaRERIZ(cua), -1) << cua;
    EXPECT_TRUE(fs::exists(temporal + "/RERIZ_Run7/sub/f.txt"));
    EsborraCarpetesRERIZ();
    EXPECT_FALSE(fs::exists(temporal + "/RERIZ_Run7"));
    EXPECT_FALSE(fs::exists(temporal + "/RERIZ_Run8"));
    EXPECT_TRUE(fs::exists(temporal + "/keep/h.txt"));
    AlliberaLlistaRERIZ();
    EXPECT_EQ(DonaParametreEsborraRERIZ(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    AlliberaDirectoriTemporal();
}

// Every default of the parameter-file table, as a fresh record holds it.
TEST_F(Parametres, DefaultsAreThoseOfTheParameterTable)
{
    PARAMETRES_APLICACIO d;
    ASSERT_EQ(InicialitzaParametresAplicacio(&d), 1);
    const uint32_t kPaleta = 0x02000000u;
    auto color = [&](uint32_t r, uint32_t g, uint32_t b) { return double(kPaleta | r | (g << 8) | (b << 16)); };
    struct Nombre {
        const char *camp;
        double valor, esperat;
    } nombres[] = {
#define N(camp, esperat) {#camp, double(d.camp), double(esperat)}
        N(MaxIni, 0), N(ColorFonsInit, 42), N(NCarpetesDades, 0), N(PalExt, 1), N(TipusPlantillaUsuari, 4),
        N(Reservat15, 1), N(DigitsDecimals, 2), N(DigitsDecimalsLonLat, 4), N(DigitsDecimalsConsultEstad, 4),
        N(MostrarCoordenades, 0), N(XCaixaCoord, 100), N(YCaixaCoord, 425), N(AmpleCaixaCoord, 550),
        N(MostrarCoordMapa, 1), N(MostrarCoordLonLat, 1), N(FormatLonLatGMS, 1), N(OrdreMostrarCoordLongLat, 0),
        N(MostrarLlegenda, 0), N(MostrarBarraZoom, 8), N(XBarraZoom, 0), N(YBarraZoom, 128), N(MostrarBarraBotons, 1),
        N(MostrarIndColLleg, 0), N(RadiPnt, 1), N(MostrarIndEnllacCat, 0), N(PolTransparent, 1),
        N(UsarUltimColorPaletaComFlagValue, 0), N(RadiObjectesSenseAtribut, 1), N(GruixObjectesSenseAtribut, 1.0),
        N(ColorObjectesSenseAtribut, color(0, 0, 0)), N(MantenirSeriesCartografiquesEnQXM, 1), N(PreInfoBox, 0),
        N(MidaCaixaConLoc[0], 50), N(MidaCaixaConLoc[1], 77), N(MidaCaixaConLoc[2], 597), N(MidaCaixaConLoc[3], 681),
        N(ColorSeleccio, 0xFFFFFFFFu), N(RedibuixaDespresDeConsultaLocalit, 0), N(RedibAutomPrevisImpr, 0),
        N(InfoConsultaLocalitz, 0x73), N(InfoConsultaLocalitzBD, 0x02), N(ComMostrarEnllacosTrencatsPerNODATA, 1),
        N(GestZoom, 0), N(GestZoomInicial, 0), N(AvisaErrorRed, 0), N(IgnorarCanvisAtributsHoraDataMida, 0),
        N(InformaRecarregaFitxersModif, 1), N(JocCaracTXTPerDefecte, 1252), N(JocCaracDBFPerDefecte, 850),
        N(MarcaObjecteCopiat, 1), N(DefineixForatCreaPoligonOPregunta, 0), N(PosicioDimensioLlegenda[0], 476),
        N(PosicioDimensioLlegenda[1], 9), N(PosicioDimensioLlegenda[2], 152), N(PosicioDimensioLlegenda[3], 456),
        N(IgnorarMostrarLlegenda, 0), N(NPassosEntreCopiesEnDigit, 20), N(CopiesEnDigitalitzar, 1),
        N(MostrarBarraEinesDigit, 1), N(F3Continu, 1), N(Reservat73[0], 0), N(Reservat73[1], 0), N(Reservat73[2], 0),
        N(ColorVertexFinal_F3Continu, color(255, 0, 0)), N(ColorVertexIntermedi_F3Continu, color(255, 255, 0)),
        N(ColorVertexNou_F3Continu, color(0, 255, 255)), N(Radi_F3Continu, 7), N(Gruix_F3Continu, 2),
        N(BarraBotonsEspecial, 0), N(ConfirmacioSortirTalvera, 0), N(MinutsCicleTestDirector, 60),
        N(EscalaApagaObjectesSeleccionats, 1), N(TestIdGr, 1), N(ImprLlegMostraCapesNoVisib, 0),
        N(CaixaModernaTriaImpressora, 1), N(ExageraRadi_i_Gruix, 2.0), N(UsarTaulaUnica, 1), N(RefSystemConegut, 0),
        N(RefSystemScreenConegut, 0), N(TransformacioGeometriaAlVol, 1), N(UsarTransDatumEnCompararSRH, 0),
        N(ConversorLong, 0), N(ConversorArea, 0), N(MantenirVistaActualEnObrirNovaCapa, 0), N(CentraSeleccio, 1),
        N(PercentPantallaSeleccio, 1.0), N(ModeZoom, 1), N(BarraEstatVisible, 1), N(MostrarBarresFinestraPintar, 1),
        N(PercentPantallaNOCentratGPS, 80), N(RadiSeguimentGPS, 20.0), N(TipusUnitatsRadiSeguimentGPS, 0),
        N(TempsArrossegamentDinamicSegons, 0.2f), N(ActivaArrossegamentDinamicDurantDigitalitzacio, 1),
        N(X_mm_Pantalla, 260.0), N(Y_mm_Pantalla, 195.0), N(MaxVertexsPantalla, 1048576),
        N(MaxVertexsImpressora, 1048576), N(N_Objectes_PntNod_EvitaNoRespon, 50000),
        N(N_Objectes_ArcPol_EvitaNoRespon, 30000), N(N_PntNod_SenseAturarRedib_x_clic, 500),
        N(N_ArcPol_SenseAturarRedib_x_clic, 1000), N(DibuixaObjectesComplexos, 1),
        N(GenerarImpressioAOrdinadorAbansDEnviarAImpressora, 0), N(ImprimirRastersEnPaquetsPetits, 1),
        N(Reservat125[0], 1200), N(Reservat125[1], 1000000), N(Reservat125[2], 768), N(Reservat125[3], 768),
        N(Reservat125[4], 512), N(MaxNVistesWMSSalvades, 350), N(WMS_Tessellat, 1), N(UsaIEPerPeticionsOGC, 0),
        N(TempsEsperaRespostaECWP, 7), N(TempsEsperaRespostaXarxa, 5), N(MaxReintents_1_Xarxa, 10),
        N(MaxReintents_2_Xarxa, 10), N(CampsAmbMesuresEllipsoidals, 1), N(VersioEnCrearREL, 4), N(EstilLlinatge, 0),
        N(ObrirResultatKVTaTalvera, 1), N(ObligatorietatNegreta, 1), N(TipusObligatorietat, -1),
        N(DesarProcesEdicioMD, 0), N(ColorFons, 0xFFFFFFFFu), N(ColorVores, 0xFFFFFFFFu), N(MidaSituacioHTML, 300),
        N(NPeticionsCapaWMS, 0), N(UsarProgramaRegistrat, 1), N(RefrescLlistaCapesSDO, 1),
#undef N
    };
    for (const Nombre &n : nombres) EXPECT_DOUBLE_EQ(n.valor, n.esperat) << n.camp;

    struct Text {
        const char *camp, *valor;
        std::string esperat;
    } textos[] = {
#define T(camp, esperat) {#camp, d.camp, esperat}
        T(ImgDir, Programa("Maps")), T(DirectoriMapes, Programa("Maps")), T(SegonDirectoriMapes, "C:\\"),
        T(PaginaHTM_AlternativaPresentacio, ""), T(PalDir, Programa("Palettes")), T(SimbolDir, Programa("Symbols")),
        T(PatroDir, Programa("Patterns")), T(PlantillaDir, Programa("Template")), T(PlantillaUsuari, ""),
        T(PlantillaVerticUsuari, Programa("Template") + "\\Vert_Usuari.qxm"),
        T(PlantillaHoritzUsuari, Programa("Template") + "\\Hori_Usuari.qxm"), T(BD_Documental, ""),
        T(RefSystem, "plane"), T(RefUnits, "pixels"), T(RefSystemScreen, "plane"), T(RefUnitsScreen, "pixels"),
        T(UnitLong, ""), T(UnitArea, ""),
        T(InternetUserAgent, "Mozilla/5.0 (compatible; Windows NT 6.1; Win64; x64; rv:74.0)"),
        T(LastBatName, "C:\\Talvera\\Tasca.BAT"), T(LastPSName, "C:\\Talvera\\Tasca.PS1"),
        T(PlantillaObligatoriUsu, ""), T(IdiomaMostrar, "eng"),
#undef T
    };
    for (const Text &t : textos) EXPECT_EQ(std::string(t.valor ? t.valor : "<null>"), t.esperat) << t.camp;
    // The web addresses: the product's site, and the named paths under it.
    std::string web = d.URLWebTalvera;
    EXPECT_FALSE(web.empty());
    struct Adreca {
        const char *camp, *valor, *cami;
    } adreces[] = {{"URLWebZEP", d.URLWebZEP, "/ZEP"},
                   {"URLBaseDescarreguesRecursos", d.URLBaseDescarreguesRecursos, "/qxupdate"},
                   {"URLBaseWebAjuda", d.URLBaseWebAjuda, "/ajuda"},
                   {"URLBaseRecursosKestoPlus", d.URLBaseRecursosKestoPlus, "/md/KestoPlus"},
                   {"URLBaseOGCQX", d.URLBaseOGCQX, "/ogc"}};
    for (const Adreca &a : adreces) EXPECT_EQ(std::string(a.valor), web + a.cami) << a.camp;
    EXPECT_NE(std::string(d.AdrecaElectronicaSuport).find('@'), std::string::npos);
    EXPECT_NE(std::string(d.AdrecaElectronicaContacte).find('@'), std::string::npos);
    EXPECT_EQ(d.ModesMemoriaRaster, ModesMemoriaFormatsRaster);
    EXPECT_EQ(d.ModesMemoriaVector, ModesMemoriaTipusVector);
    EXPECT_EQ(d.ModesMemoriaAltres, ModesMemoriaAltres);
    AlliberaParametresAplicacio(&d);
}
