// Whole roads of the installer, each run of it in a child process of this test through the installer's own
// entry (the medium's installer file named as its own), answered by the test user, each in a world of its
// own (mon_proces.h): the files, the registry entries, the shortcuts and the uninstall entry left behind,
// and an uninstall after an install leaves the world as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "general/ini.h"
#include "instalad.h"
#include "metadata/metadades_rel.h"
#include "metadata/qualitat_organisme.h"
#include "mon_proces.h"
#include "testenv.h"

namespace rutes_proces {

// The run itself, in the child: the script's lines go to the test user, the boxes' texts and the exit code
// to the world's folder for the parent.
TEST(RutesProcesFill, DISABLED_ChildRunsTheInstaller)
{
    if (!tvtest::AdoptParentPrefix() || !getenv("TALVERA_RUTA_MON")) GTEST_FAIL() << "runs only as the child of another test, which names it";
    MonProces m("");
    MonProces::Dins dins(m);
    tvtest::ResetUser();
    std::istringstream guio(tvtest::ReadFile(m.Carpeta() + "/" + kGuioProces));
    for (std::string linia; std::getline(guio, linia);) {
        if (!linia.empty()) {
            ASSERT_TRUE(tvtest::User().Queue(linia)) << linia;
        }
    }
    tvtest::User().answers_required = true;
    tvtest::User().trace = true;
    const std::string instalador = getenv("TALVERA_RUTA_INSTALADOR");
    const std::string arguments = getenv("TALVERA_RUTA_ARGUMENTS") ? getenv("TALVERA_RUTA_ARGUMENTS") : "";
    // A shortcut starts its program in its working folder.
    if (const char *treball = getenv("TALVERA_RUTA_TREBALL")) {
        ASSERT_TRUE(SetCurrentDirectoryA(treball)) << treball;
    }
    int codi = ExecutaInstalador(GetModuleHandleA(nullptr), instalador.c_str(), arguments.c_str(), SW_SHOWNORMAL);
    std::string caixes;
    for (const auto &c : tvtest::User().boxes) caixes += c.text + kFiCaixaProces;
    tvtest::WriteFile(m.Carpeta() + "/" + kCaixesProces, caixes);
    tvtest::WriteFile(m.Carpeta() + "/" + kCodiProces, std::to_string(codi));
}

class RutesProces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(MediProces() + "/inst_qx10.exe")) << "the sample medium is not built";
    }

    // The program folder of a world (its folder made).
    static std::string Programa(const MonProces &m, const std::string &nom = "Talvera")
    {
        fs::create_directories(m.Mon());
        return tvtest::W(m.Mon()) + "\\" + nom;
    }
    static std::string Carpeta(const std::string &programa) { return "/DT=\"" + programa + "\""; }

    // A first run cancelled at the type dialog: the world then holds what any run makes of it.
    static void Prepara(MonProces &m, const std::string &programa)
    {
        auto r = m.Medi(Carpeta(programa), std::string(kAnglesProces) + "[DialegTipusInstalacio] escape\nanswer OK\n");
        ASSERT_EQ(r.codi, 0) << r.caixes;
        ASSERT_NE(r.caixes.find("Unfinished installation."), std::string::npos) << r.caixes;
    }

    // A standard installation with its user folders inside the program folder (so that an uninstall takes
    // them too).
    static MonProces::Execucio Estandard(MonProces &m, const std::string &programa)
    {
        return m.Medi(Carpeta(programa), GuioCarpetesProces(kEstandardProces, programa + "\\Maps") +
                                             "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" + kSisCarpetesProces + "answer OK\n");
    }

    // The uninstall, run by the installed copy of the installer.
    static MonProces::Execucio Desinstala(MonProces &m, const std::string &programa)
    {
        return m.Instalador(programa + "\\inst_qx10.exe", Carpeta(programa) + " /UNINSTALL /IDIOMA=ENG",
                            "[DialegDirectoriNomesPrograma] enter\nanswer OK\n"
                            "[DialegDirectoriAccessosDirectes] click 1\nanswer OK\n");
    }

    // The program group of the world (read inside it).
    static std::string Grup() { return CarpetaEspecialProces(CSIDL_COMMON_PROGRAMS) + "\\Talvera"; }

    static bool Existeix(const std::string &windows_path) { return fs::exists(MonProces::Local(windows_path)); }

    static void ComprovaInstalacio(MonProces &m, const std::string &programa)
    {
        MonProces::Dins dins(m);
        for (const char *f : {"QX64.exe", "VI32.exe", "inst_qx10.exe", "Talvera.par", "Taules\\paisos.dbf",
                              "Taules\\rius.dbf", "Template\\PlantillaResum.htm", "Palettes\\Terreny.p25",
                              "general.DST", "m_ValPrj.ini"})
            EXPECT_TRUE(Existeix(programa + "\\" + f)) << f;
        EXPECT_FALSE(Existeix(programa + "\\INST_QX3.000")) << "the manifest is removed after unpacking";
        std::string par = tvtest::ReadFile(MonProces::Local(programa + "\\Talvera.par"));
        EXPECT_NE(par.find("ImgDir=Maps"), std::string::npos) << par;
        EXPECT_NE(par.find("CollecDir1=Maps\\FavoriteCollections"), std::string::npos) << par;
        EXPECT_NE(par.find("PalDir=Palettes"), std::string::npos) << par;
        EXPECT_NE(par.find("Idioma=ENG"), std::string::npos) << "the English parameter file: " << par;
        // The uninstall entry runs the copied installer on its quoted folder.
        EXPECT_EQ(TextRegistreProces(kDesinstalacioProces, "UninstallString"),
                  "\"" + programa + "\\inst_qx10.exe\" /DT=\"" + programa + "\" /UNINSTALL");
    }

    static void ComprovaAccessos(MonProces &m, const std::string &programa, bool hi_son)
    {
        MonProces::Dins dins(m);
        const std::string grup = Grup();
        for (const char *f : {"1 Talvera.lnk", "2 Veidata.lnk", "3 Talvera web site.url", "4 Uninstall.lnk"})
            EXPECT_EQ(Existeix(grup + "\\" + f), hi_son) << f;
        EXPECT_EQ(Existeix(CarpetaEspecialProces(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Talvera.lnk"), hi_son);
        if (!hi_son) return;
        EnllacProces u = LlegeixEnllacProces(grup + "\\4 Uninstall.lnk");
        ASSERT_TRUE(u.llegit);
        EXPECT_EQ(u.desti, programa + "\\inst_qx10.exe");
        // Quoted: a program folder with blanks must reach the installer as one argument.
        EXPECT_EQ(u.arguments, "/DT=\"" + programa + "\" /UNINSTALL");
        EXPECT_EQ(u.treball, programa);
        EXPECT_EQ(LlegeixEnllacProces(grup + "\\1 Talvera.lnk").desti, programa + "\\QX64.exe");
    }

    static bool Associacions(MonProces &m)
    {
        MonProces::Dins dins(m);
        return ExisteixClauProva(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qxm");
    }

    // A command line as the system's process call splits it: the program (quoted or up to a blank), and the
    // rest as the program reads it.
    static std::pair<std::string, std::string> DivideixOrdre(const std::string &linia)
    {
        std::string programa = linia[0] == '"' ? linia.substr(1, linia.find('"', 1) - 1)
                                               : linia.substr(0, linia.find(' '));
        std::vector<char> copia(linia.begin(), linia.end());
        copia.push_back(0);
        return {programa, LiniaOrdresSenseNomPrograma(copia.data())};
    }

#ifdef _WIN32
    // The associations write the machine's shared profiles: the processes that make them take turns.
    tvtest::SystemTurn torn_{"TalveraProvesAssociacions"};
#endif
};

#ifdef _WIN32
// The installer is a GUI program: started from a shortcut or the uninstall entry, Windows opens no console
// window beside its dialogs. Its header says so.
TEST_F(RutesProces, TheInstallerIsAWindowsGuiProgram)
{
    const std::string bytes = tvtest::ReadFile(MediProces() + "/inst_qx10.exe");
    ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    memcpy(&dos, bytes.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_GT(bytes.size(), size_t(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS));
    IMAGE_NT_HEADERS nt;
    memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}
#endif

// A standard installation in a folder whose name holds a blank, then its uninstall: the files, the
// shortcuts, the associations and the uninstall entry come and go, and the world is as it was.
TEST_F(RutesProces, StandardInstallThenUninstallLeavesTheWorldAsBefore)
{
    MonProces m("estandard");
    const std::string programa = Programa(m, "Program Talvera");
    Prepara(m, programa);
    if (HasFatalFailure()) return;
    const auto abans = EstatMonProces(m);

    auto r = Estandard(m, programa);
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    ComprovaInstalacio(m, programa);
    ComprovaAccessos(m, programa, true);
    {
        MonProces::Dins dins(m);
        bool classes = false;
        for (auto &[clau, valors] : LlegeixRegistre())
            classes = classes || (clau.find("Software\\Classes\\Talvera.") != std::string::npos && !valors.empty());
        EXPECT_TRUE(classes) << "the associations were made";
    }

    r = Desinstala(m, programa);
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_EQ(r.caixes.find("Unfinished"), std::string::npos) << r.caixes;
    EXPECT_NE(r.caixes.find("Uninstallation successful."), std::string::npos) << r.caixes;
    {
        MonProces::Dins dins(m);
        EXPECT_FALSE(Existeix(programa));
    }
    ComprovaAccessos(m, programa, false);
    // Everything the installation made goes, the associations (classes, verbs, MIME entries, WIN.INI) too.
    EXPECT_EQ(DiferenciesMonProces(abans, EstatMonProces(m)), "");
}

// The commands the installer writes, for a program folder that holds blanks and a quote: the uninstall
// entry's line split as the system's process call splits it, the uninstall shortcut's program with its
// arguments in its working folder. Either removes that installation and leaves the world as it was.
class RutesProcesOrdres : public RutesProces, public ::testing::WithParamInterface<bool> {};

TEST_P(RutesProcesOrdres, RemoveTheInstallationOfAFolderWithBlanksAndAQuote)
{
    const bool per_enllac = GetParam();
    MonProces m(per_enllac ? "desinstal_enllac" : "desinstal_entrada");
    const std::string carpeta = Programa(m, "L'Oficina de Talvera");
    Prepara(m, carpeta);
    if (HasFatalFailure()) return;
    const auto abans = EstatMonProces(m);
    auto r = Estandard(m, carpeta);
    ASSERT_EQ(r.codi, 0) << r.caixes;
    ASSERT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    std::string entrada;
    EnllacProces u;
    {
        MonProces::Dins dins(m);
        ASSERT_TRUE(Existeix(carpeta + "\\QX64.exe"));
        entrada = TextRegistreProces(kDesinstalacioProces, "UninstallString");
        u = LlegeixEnllacProces(Grup() + "\\4 Uninstall.lnk");
    }
    EXPECT_EQ(entrada, "\"" + carpeta + "\\inst_qx10.exe\" /DT=\"" + carpeta + "\" /UNINSTALL");
    ASSERT_TRUE(u.llegit);
    EXPECT_EQ(u.desti, carpeta + "\\inst_qx10.exe");
    EXPECT_EQ(u.arguments, "/DT=\"" + carpeta + "\" /UNINSTALL");

    const std::string guio = std::string(kAnglesProces) +
                             "[DialegDirectoriNomesPrograma] enter\nanswer OK\n[DialegDirectoriAccessosDirectes] click 1\n"
                             "answer OK\n";
    const auto [programa, arguments] = DivideixOrdre(entrada);
    r = per_enllac ? m.Instalador(u.desti, u.arguments, guio, u.treball) : m.Instalador(programa, arguments, guio);
    EXPECT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Uninstallation successful."), std::string::npos) << r.caixes;
    ComprovaAccessos(m, carpeta, false);
    EXPECT_EQ(DiferenciesMonProces(abans, EstatMonProces(m)), "");
}

INSTANTIATE_TEST_SUITE_P(Ordres, RutesProcesOrdres, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Shortcut" : "Entry"; });

// The shell verbs the installer registers for the product's main program, run by the shell on a document,
// reach the program with the working folder (blanks and a quote in it) and the document whole. The program
// is this test's own binary, whose child test reports its command line as the product's programs read it.
TEST_F(RutesProces, VerbsReachTheProgramAsWritten)
{
    MonProces m("verbs");
    const std::string carpeta = Programa(m, "L'Oficina de Talvera");
    auto r = Estandard(m, carpeta);
    ASSERT_EQ(r.codi, 0) << r.caixes;
    const std::string programa = MonProces::Local(carpeta + "\\QX64.exe");
    ASSERT_TRUE(fs::remove(programa));
#ifdef _WIN32
    char aquest[MAX_PATH];
    GetModuleFileNameA(nullptr, aquest, sizeof aquest);
    ASSERT_TRUE(CopyFileA(aquest, programa.c_str(), FALSE));
#else
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), programa);
#endif
    const std::string informe = m.Carpeta() + "/informe.txt", mapes = tvtest::W(m.Mon()) + "\\Mapes";
    tvtest::EnvVariable filtre("GTEST_FILTER", "LiniaOrdresFill.DISABLED_LlegeixComUnPrograma"),
        sortida("TALVERA_LINIA_SORTIDA", informe.c_str()), desactivats("GTEST_ALSO_RUN_DISABLED_TESTS", "1");
    tvtest::EnvVariable index("GTEST_SHARD_INDEX", nullptr), total("GTEST_TOTAL_SHARDS", nullptr);
    struct Cas {
        const char *document, *verb, *abans;
        bool carpeta;
    } casos[] = {
        {"prova.qxm", nullptr, "", true},
        {"prova.qxm", "print", "/p\n", true},
        {"prova.img", "open", "", true},
        {"prova.pnt", "edit", "/DIGITALITZAR\n", false},
    };
    MonProces::Dins dins(m);
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.document) + " " + (c.verb ? c.verb : "(default)"));
        const std::string document = mapes + "\\" + c.document;
        tvtest::WriteFile(MonProces::Local(document), "x");
        tvtest::WriteFile(informe, "");
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = c.verb;
        info.lpFile = document.c_str();
        info.nShow = SW_SHOWNORMAL;
        ASSERT_TRUE(ShellExecuteExA(&info) && info.hProcess);
        DWORD codi = DWORD(-1);
        WaitForSingleObject(info.hProcess, INFINITE);
        GetExitCodeProcess(info.hProcess, &codi);
        CloseHandle(info.hProcess);
        EXPECT_EQ(codi, 0u);
        EXPECT_EQ(tvtest::ReadFile(informe), "DT=" + (c.carpeta ? carpeta : "") + "\n" + c.abans + document + "\n");
    }
}

// A server installation: no folder keys, console links, associations or shortcuts; the packages are
// unpacked into the program folder and the uninstall entry is written.
TEST_F(RutesProces, NetworkServerInstallsOnlyTheProgramFolder)
{
    MonProces m("servidor");
    const std::string programa = Programa(m);
    std::map<std::string, std::string> perfils;
    {
        MonProces::Dins dins(m);
        perfils = PerfilsProces(m.Mon());
    }
    auto r = m.Medi(Carpeta(programa), std::string(kAnglesProces) +
                                           "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                                           "[DialegDirectoriFontQXZIPrograma] type 601 " +
                                           TeclejaProces(tvtest::W(MediProces())) +
                                           "\n[DialegDirectoriFontQXZIPrograma] type 604 " + TeclejaProces(programa) +
                                           "\n[DialegDirectoriFontQXZIPrograma] enter\n"
                                           "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    ComprovaAccessos(m, programa, false);
    EXPECT_FALSE(Associacions(m));
    MonProces::Dins dins(m);
    EXPECT_TRUE(Existeix(programa + "\\QX64.exe"));
    EXPECT_TRUE(Existeix(programa + "\\Taules\\rius.dbf"));
    std::string par = tvtest::ReadFile(MonProces::Local(programa + "\\Talvera.par"));
    EXPECT_EQ(par.find("ImgDir"), std::string::npos) << par;
    EXPECT_EQ(PerfilsProces(m.Mon()), perfils);
    EXPECT_EQ(TextRegistreProces(kDesinstalacioProces, "UninstallString"),
              "\"" + programa + "\\inst_qx10.exe\" /DT=\"" + programa + "\" /UNINSTALL");
}

// A package that names a member outside the folder it is extracted into: written by the package tool with
// a harmless name of the same length, which is then changed in place.
std::string PaquetMalintencionatProces(const std::string &carpeta)
{
    std::string manifest = carpeta + "/INST_QX3.000", bo = carpeta + "/bo.txt", dolent = carpeta + "/dolent.txt";
    tvtest::WriteFile(manifest, "manifest");
    // 2020: any installer may install it.
    fs::last_write_time(manifest, DataProces(1577836800));
    tvtest::WriteFile(bo, "inside");
    tvtest::WriteFile(dolent, "outside");
    std::string paquet = carpeta + "/malicios.qxz";
    auto eina = [](const std::string &cami) {
#ifdef _WIN32
        return tvtest::QuoteForCommand(tvtest::W(cami));
#else
        return tvtest::QuoteForCommand(cami);
#endif
    };
    std::string ordre = tvtest::QuoteForCommand(tvtest::BuildProgram("fes_paquet_qxz")) + " " + eina(paquet) + " " +
                        eina(manifest + "=INST_QX3.000") + " " + eina(bo + "=bo.txt") + " " +
                        eina(dolent + "=xx\\xx\\xx\\fora.txt");
    if (tvtest::RunCommand(ordre) != 0) return "";
    std::string bytes = tvtest::ReadFile(paquet);
    size_t at = bytes.find("xx\\xx\\xx\\fora.txt");
    if (at == std::string::npos) return "";
    bytes.replace(at, 9, "..\\..\\..\\");
    fs::remove(paquet);
    tvtest::WriteFile(paquet, bytes);
    fs::remove(manifest), fs::remove(bo), fs::remove(dolent);
    return paquet;
}

// The medium is outside input: a member naming a place outside the program folder is refused without a
// question, and the rest of the package is installed.
TEST_F(RutesProces, APackageCannotWriteOutsideTheProgramFolder)
{
    MonProces m("malicios");
    const std::string programa = Programa(m);
    const std::string medi = m.Carpeta() + "/medi";
    ASSERT_FALSE(PaquetMalintencionatProces(medi).empty());
    auto r = m.Instalador(tvtest::W(MediProces()) + "\\inst_qx10.exe", Carpeta(programa),
                          std::string(kAnglesProces) +
                              "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                              "[DialegDirectoriFontQXZIPrograma] type 601 " + TeclejaProces(tvtest::W(medi)) +
                              "\n[DialegDirectoriFontQXZIPrograma] type 604 " + TeclejaProces(programa) +
                              "\n[DialegDirectoriFontQXZIPrograma] enter\nanswer YES\nanswer OK\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    MonProces::Dins dins(m);
    EXPECT_TRUE(Existeix(programa + "\\bo.txt"));
    std::string amunt = programa;
    for (int i = 0; i < 4; i++, amunt += "\\..") EXPECT_FALSE(Existeix(amunt + "\\fora.txt")) << amunt;
    for (auto &e : fs::recursive_directory_iterator(m.Carpeta())) EXPECT_NE(e.path().filename(), "fora.txt") << e.path();
    EXPECT_NE(r.caixes.find("fora.txt"), std::string::npos) << "the refusal names the member: " << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
}

// Over an installation: an update of the files keeps the user's configuration (the option to extend it is
// off, so the saved file comes back over the unpacked one); a cancel at the unpacking puts the saved file
// back; removing the files keeps the shortcuts and the uninstall entry.
TEST_F(RutesProces, UpdateCancelAndRemoveFilesOverAnInstallation)
{
    MonProces m("actualitza");
    const std::string programa = Programa(m);
    ASSERT_EQ(Estandard(m, programa).codi, 0);
    const std::string par = MonProces::Local(programa + "\\Talvera.par");
    const std::string propi = tvtest::ReadFile(par) + "[Usuari]\r\nPropi=1\r\n";
    tvtest::WriteFile(par, propi);

    // Update files: nothing asked about files of the same date and size, the configuration kept.
    auto r = m.Medi(Carpeta(programa), GuioCarpetesProces("[DialegTipusInstalacio] click 703\n", programa + "\\Maps") +
                                           "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    EXPECT_EQ(tvtest::ReadFile(par), propi);
    EXPECT_FALSE(fs::exists(MonProces::Local(programa + "\\Talvera.PAK")));

    // A cancel when asked to close the programs: the unpacking ends, the saved configuration is back.
    r = m.Medi(Carpeta(programa), GuioCarpetesProces(kEstandardProces, programa + "\\Maps") +
                                      "[DialegTancaAplicacions] click 2\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Unfinished installation."), std::string::npos) << r.caixes;
    EXPECT_EQ(tvtest::ReadFile(par), propi);
    EXPECT_FALSE(fs::exists(MonProces::Local(programa + "\\Talvera.PAK")));

    // A cancel at the folders dialog changes nothing.
    r = m.Medi(Carpeta(programa), std::string(kAnglesProces) + kEstandardProces +
                                      "[DialegDirectoriInstalacioQX3] escape\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Unfinished installation."), std::string::npos) << r.caixes;
    EXPECT_EQ(tvtest::ReadFile(par), propi);

    // Remove files: the folder goes, the shortcuts and the uninstall entry stay.
    r = m.Medi(Carpeta(programa), std::string(kAnglesProces) + "[DialegTipusInstalacio] click 723\n"
                                                               "[DialegDirectoriNomesPrograma] enter\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    {
        MonProces::Dins dins(m);
        EXPECT_FALSE(Existeix(programa));
        EXPECT_TRUE(Existeix(Grup() + "\\1 Talvera.lnk"));
        EXPECT_NE(TextRegistreProces(kDesinstalacioProces, "UninstallString"), "<absent>");
    }

    // Uninstalling a folder without the product refuses before anything else.
    r = m.Medi(Carpeta(programa) + " /UNINSTALL /IDIOMA=ENG",
               "[DialegDirectoriNomesPrograma] enter\nanswer YES\nanswer OK\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("has not detected file QX64.exe or VI32.exe"), std::string::npos) << r.caixes;
    EXPECT_NE(r.caixes.find("Unfinished uninstallation."), std::string::npos) << r.caixes;
}

// The association dialog, accepted page after page.
std::string AcceptaAssociacionsProces()
{
    std::string g;
    for (int i = 0; i < 9; i++) g += "[DialegEnllacExtensions] enter\n";
    return g;
}

// A complete installation asks about the associations and the shortcuts: the group goes under the common
// programs folder with a desktop link for all users.
TEST_F(RutesProces, CompleteInstallAsksForAssociationsAndShortcuts)
{
    MonProces m("completa");
    const std::string programa = Programa(m);
    auto r = m.Medi(Carpeta(programa), GuioCarpetesProces("[DialegTipusInstalacio] click 702\n", programa + "\\Maps") +
                                           "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" + kSisCarpetesProces +
                                           AcceptaAssociacionsProces() +
                                           "[DialegDirectoriAccessosDirectes] click 1\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    ComprovaInstalacio(m, programa);
    ComprovaAccessos(m, programa, true);
    EXPECT_TRUE(Associacions(m));
}

// A cancel in the association dialog stops the road with "Unfinished installation."; skipping the program
// group leaves the installation without shortcuts.
TEST_F(RutesProces, CancelAtAssociationsAndSkipTheShortcuts)
{
    MonProces m("cancela_associacions");
    const std::string programa = Programa(m);
    auto r = m.Medi(Carpeta(programa), GuioCarpetesProces("[DialegTipusInstalacio] click 702\n", programa + "\\Maps") +
                                           "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" + kSisCarpetesProces +
                                           "[DialegEnllacExtensions] escape\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Unfinished installation."), std::string::npos) << r.caixes;
    EXPECT_EQ(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    ComprovaAccessos(m, programa, false);

    // Custom without associations, the group dialog skipped.
    r = m.Medi(Carpeta(programa), GuioCarpetesProces("[DialegTipusInstalacio] click 701\n"
                                                     "[DialegOpcionsInstalacio] uncheck 712\n"
                                                     "[DialegOpcionsInstalacio] click 1\n",
                                                     programa + "\\Maps") +
                                      "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n[DialegDirectoriAccessosDirectes] click 2\n"
                                      "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    ComprovaAccessos(m, programa, false);
}

// The user's organisation entered when the parameter file is merged goes to its [ORGANISME], read back as a
// responsible party.
TEST_F(RutesProces, TheOrganisationEnteredAtInstallGoesToTheParameterFile)
{
    MonProces m("organisme");
    const std::string programa = Programa(m);
    auto r = m.Medi(Carpeta(programa), GuioCarpetesProces(kEstandardProces, programa + "\\Maps") +
                                           "[DialegTancaAplicacions] click 1\n"
                                           "[DLG_DADES_ORGANISME] type 1005 Anna Puig\n"
                                           "[DLG_DADES_ORGANISME] type 1009 Servei de Cartografia\n"
                                           "[DLG_DADES_ORGANISME] click 1014\n"
                                           "[DLG_DADES_ORGANISME] type 1017 http://www.example.cat/wms\n"
                                           "[DLG_DADES_ORGANISME] choose 1021 Download\n"
                                           "[DLG_DADES_ORGANISME] enter\n" +
                                           kSisCarpetesProces + "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    const std::string par = MonProces::Local(programa + "\\Talvera.par");
    const std::string text = tvtest::ReadFile(par);
    EXPECT_NE(text.find("[ORGANISME]"), std::string::npos) << text;
    EXPECT_NE(text.find("IndividualName=Anna Puig"), std::string::npos) << text;
    EXPECT_NE(text.find("OrganisationName=Servei de Cartografia"), std::string::npos) << text;
    const DADES_ORGANISME *o = DonaOrganismeAmbRol(par.c_str(), ROL_ORGANISME_DESCONEGUT);
    ASSERT_NE(o, nullptr) << text;
    EXPECT_STREQ(o->IndividualName, "Anna Puig");
    EXPECT_STREQ(o->PositionName, "");
    EXPECT_STREQ(o->OrganisationName, "Servei de Cartografia");
    ASSERT_EQ(o->nRecursos, 1u);
    EXPECT_STREQ(o->Recursos[0].linkage, "http://www.example.cat/wms");
    EXPECT_EQ(o->Recursos[0].function, 1);
    OblidaFitxerINI(par.c_str());
}

// A custom installation with one option cleared does everything but that (one run per option, so that
// the runs go side by side).
struct OpcioApagadaProces {
    int casella;
    const char *nom;
};
class RutesProcesPersonalitzada : public RutesProces, public ::testing::WithParamInterface<OpcioApagadaProces> {};

TEST_P(RutesProcesPersonalitzada, DoesEverythingButTheOptionCleared)
{
    const OpcioApagadaProces c = GetParam();
    MonProces m(std::string("personalitzada_") + c.nom);
    const std::string programa = Programa(m);
    std::string tipus = "[DialegTipusInstalacio] click 701\n[DialegOpcionsInstalacio] uncheck " +
                        std::to_string(c.casella) + "\n[DialegOpcionsInstalacio] click 1\n";
    std::string guio;
    if (c.casella == 710) {
        // Nothing unpacked: the folders dialog has no row for the packages, and the templates are missing.
        guio = kAnglesProces + tipus + "[DialegDirectoriInstalacio] type 622 " + TeclejaProces(programa + "\\Maps") +
               "\n[DialegDirectoriInstalacio] enter\n" + kSisCarpetesProces + "answer OK\n";
    } else {
        // The user's organisation is asked for only when the parameter file is updated.
        guio = GuioCarpetesProces(tipus, programa + "\\Maps") + "[DialegTancaAplicacions] click 1\n" +
               (c.casella != 711 ? "[DLG_DADES_ORGANISME] escape\n" : "") + kSisCarpetesProces;
    }
    if (c.casella != 712) guio += AcceptaAssociacionsProces();
    if (c.casella != 713) guio += "[DialegDirectoriAccessosDirectes] click 1\nanswer YES\n";
    guio += "answer OK\n";
    auto r = m.Medi(Carpeta(programa), guio);
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    EXPECT_EQ(Associacions(m), c.casella != 712);
    MonProces::Dins dins(m);
    EXPECT_EQ(Existeix(programa + "\\QX64.exe"), c.casella != 710);
    EXPECT_EQ(Existeix(Grup() + "\\1 Talvera.lnk"), c.casella != 713);
    // The folder keys are written whatever the options.
    EXPECT_NE(tvtest::ReadFile(MonProces::Local(programa + "\\Talvera.par")).find("ImgDir=Maps"), std::string::npos);
}

// Under Wine only the options that reach the system run: the associations (its registry) and the shortcuts
// (its shell links). Leaving out the copy or the configuration changes only what the installer itself does,
// the same on both systems, and each run there costs a Wine process start and minutes of a loaded machine.
const OpcioApagadaProces kOpcionsApagadesProces[] = {
#ifndef _WIN32
    {710, "copy"},
    {711, "configuration"},
#endif
    {712, "extensions"},
    {713, "shortcuts"}};
INSTANTIATE_TEST_SUITE_P(Opcions, RutesProcesPersonalitzada, ::testing::ValuesIn(kOpcionsApagadesProces),
                         [](const ::testing::TestParamInfo<OpcioApagadaProces> &i) { return std::string(i.param.nom); });

// A network client runs the installer copied into a server's program folder: nothing is unpacked, the
// server's parameter file and reference list come to the client's configuration folder.
TEST_F(RutesProces, NetworkClientFromAServer)
{
    MonProces m("client");
    const std::string servidor = Programa(m, "Servidor"), client = Programa(m, "Client");
    auto r = m.Medi("", std::string(kAnglesProces) +
                            "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                            "[DialegDirectoriFontQXZIPrograma] type 601 " + TeclejaProces(tvtest::W(MediProces())) +
                            "\n[DialegDirectoriFontQXZIPrograma] type 604 " + TeclejaProces(servidor) +
                            "\n[DialegDirectoriFontQXZIPrograma] enter\n"
                            "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    std::string entrada_servidor;
    {
        MonProces::Dins dins(m);
        entrada_servidor = TextRegistreProces(kDesinstalacioProces, "UninstallString");
    }
    ASSERT_EQ(entrada_servidor, "\"" + servidor + "\\inst_qx10.exe\" /DT=\"" + servidor + "\" /UNINSTALL");
    tvtest::WriteFile(MonProces::Local(servidor + "\\QX_WNT.exe"), "client");
    r = m.Instalador(servidor + "\\inst_qx10.exe", "/IDIOMA=ENG " + Carpeta(client),
                     "[DialegTipusInstalacio] click 700\n"
                     "[DialegDirectoriInstalacioClientLAN] type 622 " + TeclejaProces(client + "\\Maps") +
                         "\n[DialegDirectoriInstalacioClientLAN] enter\n[DLG_DADES_ORGANISME] escape\n"
                         "answer YES\nanswer YES\nanswer YES\n" // the configuration, maps and collections folders
                         "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    // The client's uninstall entry is named after the client's folder, its separators as forward slashes.
    std::string clau_client = uninstall + "Talvera (" + client + ")";
    std::replace(clau_client.begin() + long(uninstall.size()), clau_client.end(), '\\', '/');
    std::string entrada;
    {
        MonProces::Dins dins(m);
        EXPECT_TRUE(Existeix(client + "\\Talvera.par"));
        EXPECT_TRUE(Existeix(client + "\\m_ValPrj.ini"));
        EXPECT_TRUE(Existeix(client + "\\m_Geodes.dbf"));
        EXPECT_FALSE(Existeix(client + "\\QX64.exe"));
        std::string par = tvtest::ReadFile(MonProces::Local(client + "\\Talvera.par"));
        EXPECT_NE(par.find("ImgDir=Maps"), std::string::npos) << par;
        // The collections folder the parameter file names is there.
        EXPECT_NE(par.find("CollecDir1=Maps\\FavoriteCollections"), std::string::npos) << par;
        EXPECT_TRUE(fs::is_directory(MonProces::Local(client + "\\Maps\\FavoriteCollections")));
        EXPECT_NE(par.find("PalDir=..\\Servidor\\Palettes"), std::string::npos) << par;
        EnllacProces p = LlegeixEnllacProces(Grup() + "\\1 Talvera.lnk");
        EXPECT_TRUE(MateixCamiProces(p.desti, servidor + "\\QX64.exe")) << p.desti;
        EXPECT_EQ(p.treball, client);

        // The client's uninstall entry and shortcut run the client's own copy of the installer on the
        // client's folder, under an entry of the client's own: the machine's entry (here the server's) stays.
        EXPECT_EQ(TextRegistreProces(kDesinstalacioProces, "UninstallString"), entrada_servidor);
        entrada = TextRegistreProces(clau_client, "UninstallString");
        EXPECT_EQ(entrada, "\"" + client + "\\inst_qx10.exe\" /DT=\"" + client + "\" /UNINSTALL");
        EXPECT_EQ(TextRegistreProces(clau_client, "DisplayName"), "Talvera (" + client + ")");
        EXPECT_TRUE(Existeix(client + "\\inst_qx10.exe"));
        EnllacProces u = LlegeixEnllacProces(Grup() + "\\4 Uninstall.lnk");
        EXPECT_EQ(u.desti, client + "\\inst_qx10.exe");
        EXPECT_EQ(u.arguments, "/DT=\"" + client + "\" /UNINSTALL");
    }
    EXPECT_TRUE(Associacions(m));

    // Run by its entry, the client's uninstall removes the client's folder, shortcuts, associations and
    // entry; the server's installation and its entry stay.
    const auto [programa, arguments] = DivideixOrdre(entrada);
    r = m.Instalador(programa, arguments, std::string(kAnglesProces) + "[DialegDirectoriNomesPrograma] enter\nanswer OK\n"
                                                                       "[DialegDirectoriAccessosDirectes] click 1\nanswer OK\n");
    EXPECT_EQ(r.codi, 0) << r.caixes;
    ComprovaAccessos(m, client, false);
    EXPECT_FALSE(Associacions(m));
    MonProces::Dins dins(m);
    EXPECT_FALSE(Existeix(client));
    EXPECT_EQ(TextRegistreProces(clau_client, "UninstallString"), "<absent>");
    EXPECT_EQ(TextRegistreProces(kDesinstalacioProces, "UninstallString"), entrada_servidor);
    EXPECT_TRUE(Existeix(servidor + "\\QX64.exe"));
    EXPECT_TRUE(Existeix(servidor + "\\inst_qx10.exe"));
    EXPECT_TRUE(Existeix(servidor + "\\Talvera.par"));
}

// A network client started from the server's copy without a folder, its proposed folders taken as they
// stand: its configuration goes to a folder of its own, not the server's, and the installation succeeds.
TEST_F(RutesProces, NetworkClientWithTheProposedFolders)
{
    MonProces m("client_proposat");
    const std::string servidor = Programa(m, "Servidor");
    auto r = m.Medi("", std::string(kAnglesProces) +
                            "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                            "[DialegDirectoriFontQXZIPrograma] type 601 " + TeclejaProces(tvtest::W(MediProces())) +
                            "\n[DialegDirectoriFontQXZIPrograma] type 604 " + TeclejaProces(servidor) +
                            "\n[DialegDirectoriFontQXZIPrograma] enter\n"
                            "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    tvtest::WriteFile(MonProces::Local(servidor + "\\QX_WNT.exe"), "client");
    r = m.Instalador(servidor + "\\inst_qx10.exe", "/IDIOMA=ENG",
                     "[DialegTipusInstalacio] click 700\n[DialegDirectoriInstalacioClientLAN] enter\n"
                     "[DLG_DADES_ORGANISME] escape\nanswer YES\nanswer YES\nanswer YES\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    MonProces::Dins dins(m);
    EXPECT_TRUE(Existeix("c:\\Talvera\\Talvera.par"));
    EXPECT_TRUE(Existeix(servidor + "\\Talvera.par"));
    EXPECT_FALSE(Existeix(servidor + "\\Talvera.PAK"));
}

// Every program a shortcut or an association names starts: the stand-ins are on the medium, and the
// programs installed are whole and (on Linux) keep a mode that lets them run.
TEST_F(RutesProces, InstalledProgramsStartFromTheirShortcutsAndAssociations)
{
    MonProces m("programes");
    const std::string programa = Programa(m);
    auto r = Estandard(m, programa);
    ASSERT_EQ(r.codi, 0) << r.caixes;
    std::set<std::string> programes;
    {
        MonProces::Dins dins(m);
        for (const std::string &enllac : {Grup() + "\\1 Talvera.lnk", Grup() + "\\2 Veidata.lnk",
                                          CarpetaEspecialProces(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Talvera.lnk"}) {
            EnllacProces e = LlegeixEnllacProces(enllac);
            ASSERT_TRUE(e.llegit) << enllac;
            programes.insert(e.desti);
        }
        // The commands of the associations quote their program first.
        for (auto &[clau, valors] : LlegeixRegistre()) {
            if (clau.size() < 8 || clau.compare(clau.size() - 8, 8, "\\command") != 0 || !valors.count("")) continue;
            const std::string &v = valors.at("");
            size_t inici = v.find(":\"");
            if (inici == std::string::npos) continue;
            std::string cami = v.substr(inici + 2, v.find('"', inici + 2) - inici - 2);
            if (MateixCamiProces(cami.substr(0, programa.size() + 1), programa + "\\")) programes.insert(cami);
        }
    }
    EXPECT_GT(programes.size(), 4u);
    const std::string sortida = m.Carpeta() + "/sortida.txt";
    for (const std::string &p : programes) {
        ASSERT_TRUE(fs::exists(MonProces::Local(p))) << p << " is named but not installed";
        fs::remove(sortida);
        EXPECT_EQ(tvtest::RunCommand(tvtest::QuoteForCommand(MonProces::Local(p)) + " > " +
#ifdef _WIN32
                                     tvtest::QuoteForCommand(tvtest::W(sortida))
#else
                                     tvtest::QuoteForCommand(sortida)
#endif
                                         ),
                  0)
            << p;
        const std::string text = tvtest::ReadFile(sortida);
        EXPECT_NE(text.find("Talvera (sample program)"), std::string::npos) << p << ": " << text;
        // Started from another folder, each finds its own folder and the parameter file there.
        const std::string local = MonProces::Local(p), carpeta = local.substr(0, local.find_last_of("/\\"));
        EXPECT_NE(text.find("installed in " + carpeta), std::string::npos) << p << ": " << text;
        EXPECT_NE(text.find("ImgDir="), std::string::npos) << p << ": " << text;
    }
}

// A local installation with the maps folder given, in one language (the radio of the language dialog, or
// none to keep the one it proposes), with the six "create the folder?" questions when the folders are new.
std::string GuioIdiomaProces(const std::string &programa, int radio, bool carpetes_noves)
{
    std::string g = radio ? "[DialegIdiomaInstalacio] click " + std::to_string(radio) + "\n" : "";
    g += "[DialegIdiomaInstalacio] enter\n" + std::string(kEstandardProces) + "[DialegDirectoriInstalacioQX3] type 601 " +
         TeclejaProces(tvtest::W(MediProces())) + "\n[DialegDirectoriInstalacioQX3] type 622 " +
         TeclejaProces(programa + "\\Maps") + "\n[DialegDirectoriInstalacioQX3] enter\n[DialegTancaAplicacions] click 1\n";
    // A first installation asks for the user's organisation next; a reinstall asks about its files first.
    if (carpetes_noves) g += std::string("[DLG_DADES_ORGANISME] escape\n") + kSisCarpetesProces;
    return g;
}

// In every language the parameter file names the folders the packages filled, no empty folder of a
// translated name is made, no template is reported missing, and a reinstall that keeps the language the
// dialog proposes keeps the language of the installation and leaves no backup of its parameter file.
struct IdiomaProces {
    int radio;
    const char *codi;
};
class RutesProcesIdioma : public RutesProces, public ::testing::WithParamInterface<IdiomaProces> {};

TEST_P(RutesProcesIdioma, NamesTheFoldersTheFilesAreInAndAReinstallKeepsIt)
{
    const IdiomaProces c = GetParam();
    MonProces m(std::string("idioma_") + c.codi);
    const std::string programa = Programa(m);
    // Answered as asked: a false warning would take the final answer and stop the script.
    auto r = m.Medi(Carpeta(programa), GuioIdiomaProces(programa, c.radio, true) + "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    const std::string fitxer_par = MonProces::Local(programa + "\\Talvera.par");
    std::string par = tvtest::ReadFile(fitxer_par);
    for (const char *clau : {"PalDir=Palettes\r\n", "SimbolDir=Symbols\r\n", "PlantillaDir=Template\r\n"})
        EXPECT_NE(par.find(clau), std::string::npos) << clau << par;
    EXPECT_NE(par.find(std::string("Idioma=") + c.codi), std::string::npos) << par;
    std::set<std::string> carpetes;
    for (auto &e : fs::directory_iterator(MonProces::Local(programa)))
        if (e.is_directory()) carpetes.insert(e.path().filename().string());
    // The maps folder asked for lies in the program folder here.
    EXPECT_EQ(carpetes, (std::set<std::string>{"Maps", "Palettes", "Symbols", "Taules", "Template"}));
    EXPECT_TRUE(fs::exists(MonProces::Local(programa + "\\Palettes\\Terreny.p25")));

    // The message tables installed in the language differ from the packaged ones: kept.
    r = m.Medi(Carpeta(programa), GuioIdiomaProces(programa, 0, false) +
                                      (c.radio != 103 ? "[DialegSobreEscriure] click 681\n" : "") +
                                      "[DLG_DADES_ORGANISME] escape\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    par = tvtest::ReadFile(fitxer_par);
    EXPECT_NE(par.find(std::string("Idioma=") + c.codi), std::string::npos) << par << r.caixes;
    EXPECT_FALSE(fs::exists(MonProces::Local(programa + "\\Talvera.PAK")));
}

// The languages differ in the message tables and names the installer picks, the same on both systems: under
// Wine one language (the one whose reinstall also meets the overwrite question) shows the road there.
const IdiomaProces kIdiomesProces[] = {{101, "CAT"},
#ifndef _WIN32
                                      {102, "SPA"},
                                      {103, "ENG"}
#endif
};
INSTANTIATE_TEST_SUITE_P(Idiomes, RutesProcesIdioma, ::testing::ValuesIn(kIdiomesProces),
                         [](const ::testing::TestParamInfo<IdiomaProces> &i) { return std::string(i.param.codi); });

// A run without a folder finds the installation through its uninstall entry and proposes its folder and its
// language: two Enters update that installation instead of installing a second copy in the default folder.
// Its uninstall then removes the folder the installation made above the program folder, and the world is as
// it was.
TEST_F(RutesProces, ARunWithoutAFolderUpdatesTheInstallationItsEntryNamesAndTheUninstallTakesItsParent)
{
    MonProces m("existent");
    const std::string programa = Programa(m, "Apps\\Talvera");
    Prepara(m, programa);
    if (HasFatalFailure()) return;
    const auto abans = EstatMonProces(m);
    auto r = m.Medi(Carpeta(programa), GuioIdiomaProces(programa, 103, true) + "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;

    // No folder and no language on the command line: the language dialog and the folders keep what they
    // propose.
    r = m.Medi("", GuioIdiomaProces(programa, 0, false) + "[DLG_DADES_ORGANISME] escape\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
    EXPECT_NE(tvtest::ReadFile(MonProces::Local(programa + "\\Talvera.par")).find("Idioma=ENG"), std::string::npos);
    {
        MonProces::Dins dins(m);
        EXPECT_FALSE(Existeix("c:\\Talvera")) << "a second copy was installed";
    }

    r = Desinstala(m, programa);
    ASSERT_EQ(r.codi, 0) << r.caixes;
    {
        MonProces::Dins dins(m);
        EXPECT_FALSE(Existeix(tvtest::W(m.Mon()) + "\\Apps")) << "the folder the installation made stays";
    }
    EXPECT_EQ(DiferenciesMonProces(abans, EstatMonProces(m)), "");
}

// A server installed in a folder whose parent the installation made, and one whose parent was there: the
// uninstall removes the parent it made, and only that one.
TEST_F(RutesProces, TheUninstallOfAServerRemovesTheParentFoldersItMadeAndOnlyThose)
{
    MonProces m("servidor_pare");
    for (const char *pare : {"Srv", "Servidors"}) {
        SCOPED_TRACE(pare);
        const bool existia = std::string(pare) == "Servidors";
        fs::create_directories(m.Mon());
        if (existia) fs::create_directories(m.Mon() + "/" + pare);
        const std::string programa = tvtest::W(m.Mon()) + "\\" + pare + "\\Talvera";
        Prepara(m, programa);
        if (HasFatalFailure()) return;
        const auto abans = EstatMonProces(m);
        auto r = m.Medi(Carpeta(programa), std::string(kAnglesProces) +
                                               "[DialegTipusInstalacio] click 718\n[DialegTipusInstalacio] click 700\n"
                                               "[DialegDirectoriFontQXZIPrograma] type 601 " +
                                               TeclejaProces(tvtest::W(MediProces())) +
                                               "\n[DialegDirectoriFontQXZIPrograma] enter\n"
                                               "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n"
                                               "answer YES\nanswer OK\n");
        ASSERT_EQ(r.codi, 0) << r.caixes;
        r = Desinstala(m, programa);
        ASSERT_EQ(r.codi, 0) << r.caixes;
        {
            MonProces::Dins dins(m);
            EXPECT_FALSE(Existeix(programa));
            EXPECT_EQ(Existeix(tvtest::W(m.Mon()) + "\\" + pare), existia);
        }
        // The files and keys of the world; the machine's shared profiles are not this road's to check here
        // (under Wine the uninstall's undoing of associations rewrites WIN.INI even for a server, which made
        // none).
        auto sense_perfils = [](std::map<std::string, std::string> e) {
            std::erase_if(e, [](const auto &v) { return v.first.rfind("profile ", 0) == 0; });
            return e;
        };
        EXPECT_EQ(DiferenciesMonProces(sense_perfils(abans), sense_perfils(EstatMonProces(m))), "");
    }
}

// A run killed while it unpacked leaves its working files beside the members ("name.<process>-<n>.tmp"); the
// next run removes them, and only them.
TEST_F(RutesProces, ANewRunRemovesTheWorkingFilesOfAStoppedOne)
{
    MonProces m("temporals");
    const std::string programa = Programa(m);
    ASSERT_EQ(Estandard(m, programa).codi, 0);
    const char *const kDeixats[] = {"VI32.exe.1a2b-3.tmp", "QX64.exe.4c1-1f.tmp", "Taules\\rius.dbf.77-2.tmp",
                                    "inst_qx10.exe.9-1.tmp"};
    // Kept: names that are no working file of ours, and one of a process that still runs (this test's).
    char viu[48];
    snprintf(viu, sizeof viu, "notes.%lx-2.tmp", (unsigned long)GetCurrentProcessId());
    const std::string kDelUsuari[] = {viu, "VI32.exe.copia.tmp", "VI32.exe.tmp"};
    for (const char *f : kDeixats) tvtest::WriteFile(MonProces::Local(programa + "\\" + f), "half a member");
    for (const std::string &f : kDelUsuari) tvtest::WriteFile(MonProces::Local(programa + "\\" + f), "the user's");
    auto r = m.Medi(Carpeta(programa), GuioCarpetesProces("[DialegTipusInstalacio] click 703\n", programa + "\\Maps") +
                                           "[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    for (const char *f : kDeixats) EXPECT_FALSE(fs::exists(MonProces::Local(programa + "\\" + f))) << f;
    for (const std::string &f : kDelUsuari) EXPECT_TRUE(fs::exists(MonProces::Local(programa + "\\" + f))) << f;
}

// The folders the user agreed to make are changes of the run: answering No to the third question and then
// leaving the dialog ends the run, and the two folders the Yes answers made go with it.
TEST_F(RutesProces, ANoToAFolderQuestionThenCancelRemovesTheFoldersTheYesAnswersMade)
{
    MonProces m("carpetes_refusades");
    const std::string programa = Programa(m);
    Prepara(m, programa);
    if (HasFatalFailure()) return;
    const auto abans = EstatMonProces(m);
    auto r = m.Medi(Carpeta(programa), GuioCarpetesProces(kEstandardProces, programa + "\\Maps") +
                                           "answer YES\nanswer YES\nanswer NO\n[DialegDirectoriInstalacioQX3] escape\n"
                                           "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_EQ(CaixesAmbProces(r, "Do you want to create it?"), 3u) << r.caixes;
    EXPECT_NE(r.caixes.find("Unfinished installation."), std::string::npos) << r.caixes;
    EXPECT_FALSE(fs::exists(MonProces::Local(programa + "\\Maps")));
    EXPECT_FALSE(fs::exists(MonProces::Local(programa)));
    EXPECT_EQ(DiferenciesMonProces(abans, EstatMonProces(m)), "");
}

// Install and uninstall in a new world, with the maps folder outside the program folder: the world is left
// as it was before the first run.
TEST_F(RutesProces, UninstallLeavesNothingBehind)
{
    MonProces m("res_despres");
    const std::string programa = Programa(m), mapes = tvtest::W(m.Mon()) + "\\Maps";
    const auto abans = EstatMonProces(m);
    auto r = m.Medi(Carpeta(programa), std::string("[DialegIdiomaInstalacio] click 103\n[DialegIdiomaInstalacio] enter\n") +
                                           kEstandardProces + "[DialegDirectoriInstalacioQX3] type 601 " +
                                           TeclejaProces(tvtest::W(MediProces())) +
                                           "\n[DialegDirectoriInstalacioQX3] type 622 " + TeclejaProces(mapes) +
                                           "\n[DialegDirectoriInstalacioQX3] enter\n[DialegTancaAplicacions] click 1\n[DLG_DADES_ORGANISME] escape\n" +
                                           kSisCarpetesProces + "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    ASSERT_TRUE(fs::exists(MonProces::Local(mapes + "\\FavoriteCollections")));
    r = Desinstala(m, programa);
    ASSERT_EQ(r.codi, 0) << r.caixes;
    EXPECT_EQ(DiferenciesMonProces(abans, EstatMonProces(m)), "");
}

} // namespace rutes_proces
