// Shortcuts: the program group with its four numbered links, the desktop link and the console links,
// made as shell link objects (the web link as an internet shortcut), and their removal at uninstall.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <shlobj.h>
#include <intshcut.h>

#include "compat/dialogs.h"
#include "controls/ctrldlg.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "instalad.h"
#include "wkvt/expl_dir.h"

namespace {

// What the group dialog works on.
struct PETICIO_ACCESSOS {
    const char *titol;
    // Filled only when the user accepts; TriaGrup copies it out only for a positive result.
    char dir_grup[MIDA_DIR];
    // Heap string owned by the request: TriaGrup allocates it, OK replaces it with the edited
    // name, and TriaGrup frees whichever is there at the end.
    char *nom_grup;
    const char *nom_curt;
    // Non-zero when removing: the checkbox gets another label, and OK skips the check that would
    // create and test the group folder.
    char esborra;
};

// Controls 653 and 654 form the all-users or current-user choice, and 656 is the desktop link
// checkbox. The window title and the empty captions are set in WM_INITDIALOG.
const compat::DialogRegistration kGrup([] { return compat::DialogTemplate{"DialegDirectoriAccessosDirectes",
                                        "Talvera",
                                        0,
                                        0,
                                        0,
                                        260,
                                        112,
                                        {{"Static", "", 650, SS_LEFT, 7, 7, 246, 9},
                                         {"Edit", "", 651, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 190, 12},
                                         {"Button", "", 652, BS_PUSHBUTTON | WS_TABSTOP, 203, 17, 50, 14},
                                         {"Button", "", 653, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 38, 246, 10},
                                         {"Button", "", 654, BS_AUTORADIOBUTTON | WS_TABSTOP, 7, 50, 246, 10},
                                         {"Button", "", 656, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 66, 246, 10},
                                         {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 91, 50, 14},
                                         {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 203, 91, 50, 14}}}; });

// A path as the shell must receive it (through the path hook).
std::string PerAlShell(const char *cami)
{
    // The hook edits the path in place, hence the local buffer; a null path becomes an empty
    // string.
    char buf[MIDA_DIR];
    CopiaCadenaAcotada(buf, cami ? cami : "", sizeof buf);
    if (GanxoCami) GanxoCami(buf);
    return buf;
}

// A special folder's path, given back through the name hook; empty when the system has none.
std::string CarpetaEspecial(int csidl)
{
    PIDLIST_ABSOLUTE llista = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &llista)) || !llista) return "";
    char cami[MIDA_DIR] = "";
    BOOL bo = SHGetPathFromIDListA(llista, cami);
    // The id list is the caller's to free, so it goes before the result is tested and no return
    // path leaks it.
    CoTaskMemFree(llista);
    if (!bo) return "";
    if (GanxoNom) GanxoNom(cami);
    return cami;
}

// The -1 makes the conversion include the terminator. sortida must hold MIDA_DIR wide characters;
// a path that does not fit yields false instead of a cut name.
bool Unicode(const char *cami, WCHAR *sortida)
{
    return MultiByteToWideChar(CP_ACP, 0, cami, -1, sortida, MIDA_DIR) > 0;
}

// Pairs CoInitialize with CoUninitialize over a scope. A call that finds COM already started still
// succeeds and must be balanced, while a failed one must not be. Each user declares it first, so
// it is destroyed last, after the interfaces have been released.
struct Com {
    bool iniciat;
    Com() : iniciat(SUCCEEDED(CoInitialize(nullptr))) {}
    ~Com()
    {
        if (iniciat) CoUninitialize();
    }
};

// Proves that a folder accepts files by writing a small one and deleting it. Opening it also
// creates the folder, so for a new group this is the step that makes it, and it stays afterwards.
// On failure errno is left for the caller to explain the cause.
bool ProvaEscriptura(const char *dir)
{
    std::string prova = DinsCarpeta(dir, "-.");
    FILE *f = ObreFitxerCreantDirectori(prova.c_str(), "wt");
    if (!f) return false;
    fclose(f);
    EsborraFitxer(prova.c_str());
    return true;
}

const char *ExecutablePrincipal() { return NomExecutablePrincipal(); }
const char *ExecutableVeidata() { return EstatInstalador.Windows64 ? "Veid_64.exe" : "Veid.exe"; }

// Creation and removal both take the names of links 3 and 4 from these two functions. The texts
// must give the same result both times, or removal will not find the files.
std::string NomEnllacWeb() { return std::string("3 ") + TextInstalador(10700) + ".url"; }
std::string NomEnllacDesinstalacio() { return std::string("4 ") + TextInstalador(10912) + ".lnk"; }

// The group folder and the desktop choice: 0 cancelled or refused, -1 the group cannot be made (its one box
// shown).
int TriaGrup(HWND propietari, const char *titol, const char *nom_curt, int pregunta, int esborra, char *dir_grup)
{
    // A positive result also tells where the desktop link goes: 2 for the all-users desktop, 3 for
    // the current user's, 1 for none. dir_grup is written only when the result is positive.
    if (pregunta) {
        PETICIO_ACCESSOS p{};
        p.titol = titol;
        p.nom_grup = strdup(titol);
        if (!p.nom_grup) {
            MostraMissatgeError(FormataMissatge(264).c_str());
            // Without memory for the name the installer ends here, so the dialog never sees a null
            // name.
            ExitProcess(1);
        }
        p.nom_curt = nom_curt;
        p.esborra = char(esborra);
        int r = int(DialogBoxParamA(nullptr, "DialegDirectoriAccessosDirectes", propietari, ProcDialegAccessosDirectes,
                                    LPARAM(&p)));
        free(p.nom_grup);
        if (r > 0) CopiaCadenaAcotada(dir_grup, p.dir_grup, MIDA_DIR);
        return r;
    }
    // Without questions the all-users Programs folder is preferred, and a desktop link is always
    // included; if the system gives no such folder, both choices fall to the current user.
    int escriptori = 2;
    std::string programes = CarpetaEspecial(CSIDL_COMMON_PROGRAMS);
    if (programes.empty()) {
        programes = CarpetaEspecial(CSIDL_PROGRAMS);
        escriptori = 3;
    }
    if (programes.empty()) return 0;
    std::string grup = DinsCarpeta(programes.c_str(), titol);
    // Removal must not create the folder it is about to clean, so the write test is for
    // installation only.
    if (!esborra) {
        AnotaCarpetaNova(grup.c_str()); // a failed installation takes the group away again
        if (!ProvaEscriptura(grup.c_str())) {
            MostraFalladaInstalacio(grup.c_str(), CausaFalladaEscriptura(errno, grup.c_str()));
            return -1;
        }
    }
    CopiaCadenaAcotada(dir_grup, grup.c_str(), MIDA_DIR);
    return escriptori;
}

// A link that could not be written: one box naming it and the cause; 2.
int FallaAcces(const std::string &enllac)
{
    MostraFalladaInstalacio(enllac.c_str(), CausaFalladaEscriptura(errno, enllac.c_str()));
    return 2;
}

// Only choice 2 tries the shared desktop, falling back to the personal one when there is none.
// Creation and removal both come through here and so look in the same folder. The result can be
// empty.
std::string CarpetaEscriptori(int escriptori)
{
    std::string c;
    if (escriptori == 2) c = CarpetaEspecial(CSIDL_COMMON_DESKTOPDIRECTORY);
    if (c.empty()) c = CarpetaEspecial(CSIDL_DESKTOPDIRECTORY);
    return c;
}

} // namespace

// Adds a backslash only when needed: "C:\App" and "C:\App\" with "a.lnk" both give "C:\App\a.lnk".
// An empty or null folder gives the bare name. nom must not be null.
std::string DinsCarpeta(const char *carpeta, const char *nom)
{
    std::string c = carpeta ? carpeta : "";
    if (!c.empty() && c.back() != '\\') c += '\\';
    return c + nom;
}

// The quotes keep a folder with spaces as one argument: C:\My App gives /DT="C:\My App".
std::string ArgumentDirectoriTreball(const char *carpeta)
{
    return std::string("/DT=\"") + (carpeta ? carpeta : "") + "\"";
}

// For C:\App the result is /DT="C:\App" /UNINSTALL. It is cut to mida bytes, terminator included,
// so the buffer needs room for the switches beyond the folder.
void ArgumentsDesinstalacio(char *sortida, size_t mida, const char *dir_programa)
{
    snprintf(sortida, mida, "%s /UNINSTALL", ArgumentDirectoriTreball(dir_programa).c_str());
}

// Returns 1 when the link is saved and 0 otherwise, the reverse of CreaAccesEscriptori. Each step
// runs only if the ones before it succeeded, and every path after creation reaches the releases at
// the end. mostra is a Windows show command: the callers pass 3 for maximised and 1 for a normal
// window.
int CreaAccesDirecte(const char *desti, const char *arguments, const char *cami_acces, const char *dir_treball,
                     int mostra)
{
    Com com;
    IShellLinkA *enllac = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&enllac)))
        return 0;
    IPersistFile *fitxer = nullptr;
    bool bo = SUCCEEDED(enllac->QueryInterface(IID_IPersistFile, (void **)&fitxer));
    // The temporary string lives until the end of the full expression, so its pointer is valid
    // throughout the call.
    bo = bo && SUCCEEDED(enllac->SetPath(PerAlShell(desti).c_str()));
    bo = bo && SUCCEEDED(enllac->SetArguments(arguments ? arguments : ""));
    bo = bo && SUCCEEDED(enllac->SetWorkingDirectory(PerAlShell(dir_treball).c_str()));
    bo = bo && SUCCEEDED(enllac->SetShowCmd(mostra));
    WCHAR ample[MIDA_DIR];
    // Conversion comes before the existing link is set aside, so a name that cannot be converted
    // leaves the old link alone.
    bo = bo && Unicode(PerAlShell(cami_acces).c_str(), ample);
    // A link it replaces is set aside until the installation is over.
    bo = bo && PreparaEscripturaInstalacio(cami_acces);
    bo = bo && SUCCEEDED(fitxer->Save(ample, TRUE));
    if (bo) fitxer->SaveCompleted(ample);
    // Still null when the interface query failed.
    if (fitxer) fitxer->Release();
    enllac->Release();
    return bo ? 1 : 0;
}

// Loads a saved link, changes its icon and writes it back under the same name, so the link must
// already be on disk. The creating functions ignore its result: a link without the chosen icon
// still works.
int CanviaIconaAccesDirecte(const char *cami_acces, const char *fitxer_icona, int index)
{
    Com com;
    IShellLinkA *enllac = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&enllac)))
        return 0;
    IPersistFile *fitxer = nullptr;
    WCHAR ample[MIDA_DIR];
    char cami[MIDA_DIR];
    bool bo = SUCCEEDED(enllac->QueryInterface(IID_IPersistFile, (void **)&fitxer)) &&
              Unicode(PerAlShell(cami_acces).c_str(), ample) && SUCCEEDED(fitxer->Load(ample, STGM_READWRITE)) &&
              SUCCEEDED(enllac->GetPath(cami, sizeof cami, nullptr, SLGP_RAWPATH)) &&
              SUCCEEDED(enllac->SetIconLocation(PerAlShell(fitxer_icona).c_str(), index)) &&
              SUCCEEDED(fitxer->Save(ample, TRUE));
    if (bo) fitxer->SaveCompleted(ample);
    if (fitxer) fitxer->Release();
    enllac->Release();
    return bo ? 1 : 0;
}

// Returns 1 on success, like CreaAccesDirecte. The whole chain is one expression, so the first
// failure skips the rest and the interfaces not yet obtained stay null for the releases below. As
// with the other links, the existing file is set aside only when everything before the save has
// worked.
int CreaAccesInternet(const char *cami_acces, const char *url, const char *dir_treball, int mostra)
{
    Com com;
    IUniformResourceLocatorA *adreca = nullptr;
    if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorA,
                                (void **)&adreca)))
        return 0;
    IShellLinkA *enllac = nullptr;
    IPersistFile *fitxer = nullptr;
    WCHAR ample[MIDA_DIR];
    // The address is the shortcut; its working folder and window state go where the shell's internet
    // shortcut also has the shell link's interface (Wine's lacks it).
    bool bo = SUCCEEDED(adreca->SetURL(url, 0)) &&
              (FAILED(adreca->QueryInterface(IID_IShellLinkA, (void **)&enllac)) ||
               (SUCCEEDED(enllac->SetWorkingDirectory(PerAlShell(dir_treball).c_str())) &&
                SUCCEEDED(enllac->SetShowCmd(mostra)))) &&
              SUCCEEDED(adreca->QueryInterface(IID_IPersistFile, (void **)&fitxer)) &&
              Unicode(PerAlShell(cami_acces).c_str(), ample) && PreparaEscripturaInstalacio(cami_acces) &&
              SUCCEEDED(fitxer->Save(ample, FALSE));
    if (bo) fitxer->SaveCompleted(ample);
    if (fitxer) fitxer->Release();
    if (enllac) enllac->Release();
    adreca->Release();
    return bo ? 1 : 0;
}

// Here the shell link interface is required, since the icon is set through it. Where an internet
// shortcut lacks it, the result is 0 and the file is not rewritten, although CreaAccesInternet
// would have succeeded.
int CanviaIconaAccesInternet(const char *cami_acces, const char *fitxer_icona, int index)
{
    Com com;
    IUniformResourceLocatorA *adreca = nullptr;
    if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorA,
                                (void **)&adreca)))
        return 0;
    IShellLinkA *enllac = nullptr;
    IPersistFile *fitxer = nullptr;
    WCHAR ample[MIDA_DIR];
    bool bo = SUCCEEDED(adreca->QueryInterface(IID_IPersistFile, (void **)&fitxer)) &&
              Unicode(PerAlShell(cami_acces).c_str(), ample) && SUCCEEDED(fitxer->Load(ample, STGM_READWRITE)) &&
              SUCCEEDED(adreca->QueryInterface(IID_IShellLinkA, (void **)&enllac)) &&
              SUCCEEDED(enllac->SetIconLocation(PerAlShell(fitxer_icona).c_str(), index)) &&
              SUCCEEDED(fitxer->Save(ample, TRUE));
    if (bo) fitxer->SaveCompleted(ample);
    if (fitxer) fitxer->Release();
    if (enllac) enllac->Release();
    adreca->Release();
    return bo ? 1 : 0;
}

// Returns 0 when everything asked for was made, 1 when the user cancelled or a needed system
// folder does not exist, and 2 when a failure has already been shown in a box. It stops at the
// first link that fails and leaves the earlier ones for the installation's own clean-up.
int CreaAccessosDirectes(HWND propietari, const char *titol, const char *nom_curt, const char *dir_programa,
                         const char *dir_configuracio, const char *nom_instalador, int pregunta)
{
    char grup[MIDA_DIR];
    int escriptori = TriaGrup(propietari, titol, nom_curt, pregunta, 0, grup);
    // grup has been filled only when the choice is positive, so nothing below may run for the
    // other values.
    if (escriptori <= 0) return escriptori < 0 ? 2 : 1;

    std::string principal = DinsCarpeta(dir_programa, ExecutablePrincipal());
    std::string enllac1 = DinsCarpeta(grup, (std::string("1 ") + titol + ".lnk").c_str());
    if (!CreaAccesDirecte(principal.c_str(), "", enllac1.c_str(), dir_configuracio, 3)) return FallaAcces(enllac1);
    CanviaIconaAccesDirecte(enllac1.c_str(), principal.c_str(), 0);
    std::string veidata = DinsCarpeta(dir_programa, ExecutableVeidata());
    std::string enllac2 = DinsCarpeta(grup, "2 Veidata.lnk");
    if (!CreaAccesDirecte(veidata.c_str(), "", enllac2.c_str(), dir_configuracio, 1)) return FallaAcces(enllac2);
    std::string enllac3 = DinsCarpeta(grup, NomEnllacWeb().c_str());
    if (!CreaAccesInternet(enllac3.c_str(), TextInstalador(10704).c_str(), dir_configuracio, 3))
        return FallaAcces(enllac3);
    const char *dir_desinstalador = CarpetaDesinstalador(dir_programa, dir_configuracio);
    char instalador[MIDA_DIR];
    // Four bytes are held back for the ".exe" that the next call may append.
    CopiaCadenaAcotada(instalador, DinsCarpeta(dir_desinstalador, nom_instalador).c_str(), sizeof instalador - 4);
    AfegeixExtensioSiCal(instalador, "exe");
    // Twice the path size, so that the folder and the two switches fit together.
    char arguments[2 * MIDA_DIR];
    ArgumentsDesinstalacio(arguments, sizeof arguments, dir_desinstalador);
    std::string enllac4 = DinsCarpeta(grup, NomEnllacDesinstalacio().c_str());
    if (!CreaAccesDirecte(instalador, arguments, enllac4.c_str(), dir_configuracio, 1)) return FallaAcces(enllac4);
    // Choice 1 means the group without a desktop link, so the work is complete.
    if (escriptori != 2 && escriptori != 3) return 0;
    std::string carpeta = CarpetaEscriptori(escriptori);
    if (carpeta.empty()) return 1;
    // This path serves only to name the link in the failure box; CreaAccesEscriptori builds its
    // own.
    std::string enllac = DinsCarpeta(carpeta.c_str(), (std::string(titol) + ".lnk").c_str());
    return CreaAccesEscriptori(escriptori, titol, dir_programa, dir_configuracio) == 0 ? 0 : FallaAcces(enllac);
}

// Finds the group through the same TriaGrup as creation and deletes the four links by name; a link
// the user has already removed is skipped. The desktop link goes last and decides the result, so a
// group link that could not be deleted does not show in it.
int EsborraAccessosDirectes(HWND propietari, const char *titol, const char *nom_curt, int pregunta)
{
    char grup[MIDA_DIR];
    int escriptori = TriaGrup(propietari, titol, nom_curt, pregunta, 1, grup);
    if (escriptori == 0) return 1;
    char pare[MIDA_DIR];
    // The parent of the group is the limit for removing empty folders: for ...\Programs\Title it
    // is ...\Programs, which lies outside the group. The trailing separator is taken off so that
    // the limit is a plain folder name.
    ExtreuDirectori(pare, sizeof pare, grup);
    TreuSeparadorFinalDirectori(pare);
    const std::string noms[] = {std::string("1 ") + titol + ".lnk", "2 Veidata.lnk", NomEnllacWeb(),
                                NomEnllacDesinstalacio()};
    for (const std::string &nom : noms) {
        std::string cami = DinsCarpeta(grup, nom.c_str());
        if (AccesFitxer(cami.c_str(), 0) == 0) EsborraFitxerIDirectorisBuits(cami.c_str(), pare);
    }
    if (escriptori == 2 || escriptori == 3) return EsborraAccesEscriptori(escriptori, titol);
    return 0;
}

// Returns 0 for success and 1 for failure and shows no box, leaving the message to the caller. The
// icon step comes second because it reopens the saved link.
int CreaAccesEscriptori(int escriptori, const char *titol, const char *dir_programa, const char *dir_configuracio)
{
    std::string carpeta = CarpetaEscriptori(escriptori);
    if (carpeta.empty()) return 1;
    std::string enllac = DinsCarpeta(carpeta.c_str(), (std::string(titol) + ".lnk").c_str());
    std::string principal = DinsCarpeta(dir_programa, ExecutablePrincipal());
    if (!CreaAccesDirecte(principal.c_str(), "", enllac.c_str(), dir_configuracio, 3)) return 1;
    CanviaIconaAccesDirecte(enllac.c_str(), principal.c_str(), 0);
    return 0;
}

// A link that is not there counts as removed; only a missing desktop folder or a failed deletion
// gives 1.
int EsborraAccesEscriptori(int escriptori, const char *titol)
{
    std::string carpeta = CarpetaEscriptori(escriptori);
    if (carpeta.empty()) return 1;
    std::string enllac = DinsCarpeta(carpeta.c_str(), (std::string(titol) + ".lnk").c_str());
    if (AccesFitxer(enllac.c_str(), 0) != 0) return 0;
    return EsborraFitxer(enllac.c_str()) == 0 ? 0 : 1;
}

// This link is optional: every path returns 0. Without cmd.exe it does nothing, and a link that
// cannot be written only produces a message, so the installation goes on.
int CreaAccesConsola(const char *dir, const char *dir_treball)
{
    char sistema[MIDA_DIR];
    if (!GetSystemDirectoryA(sistema, sizeof sistema)) return 0;
    if (GanxoNom) GanxoNom(sistema);
    std::string cmd = DinsCarpeta(sistema, "cmd.exe");
    if (AccesFitxer(cmd.c_str(), 0) != 0) return 0;
    std::string enllac = DinsCarpeta(dir, "qx_app.lnk");
    if (!CreaAccesDirecte(cmd.c_str(), "", enllac.c_str(), dir_treball, 1))
        MostraMissatgeError(FormataMissatge(10510, enllac.c_str(), dir).c_str());
    return 0;
}

// Falls back to the current user's startup folder when the shared one is not wanted or does not
// exist. The final expression turns CreaAccesDirecte's 1 for success into 0.
int CreaAccesInicialitzacio(int tots_usuaris, const char *dir_programa, const char *dir_treball)
{
    std::string carpeta = tots_usuaris ? CarpetaEspecial(CSIDL_COMMON_STARTUP) : "";
    if (carpeta.empty()) carpeta = CarpetaEspecial(CSIDL_STARTUP);
    if (carpeta.empty()) return 1;
    return CreaAccesDirecte(DinsCarpeta(dir_programa, "qx_net.exe").c_str(), "",
                            DinsCarpeta(carpeta.c_str(), "InicialitzaQX.lnk").c_str(), dir_treball, 3)
               ? 0
               : 1;
}

INT_PTR CALLBACK ProcDialegAccessosDirectes(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    // Kept between messages and set at each WM_INITDIALOG, so only one of these dialogs can run at
    // a time. The request belongs to TriaGrup and outlives the dialog.
    static PETICIO_ACCESSOS *p = nullptr;
    switch (missatge) {
    case WM_INITDIALOG: {
        p = reinterpret_cast<PETICIO_ACCESSOS *>(lparam);
        SetWindowTextA(dialeg, TitolProgramaInstalador);
        SetDlgItemTextA(dialeg, 650, FormataMissatge(10026, p->titol).c_str());
        SetDlgItemTextA(dialeg, 651, p->nom_grup);
        SetDlgItemTextA(dialeg, 652, TextInstalador(520).c_str());
        SetDlgItemTextA(dialeg, 653, TextInstalador(10950).c_str());
        SetDlgItemTextA(dialeg, 654, TextInstalador(10951).c_str());
        SetDlgItemTextA(dialeg, 656, TextInstalador(p->esborra ? 10070 : 10069).c_str());
        SetDlgItemTextA(dialeg, IDOK, TextInstalador(521).c_str());
        SetDlgItemTextA(dialeg, IDCANCEL, TextInstalador(802).c_str());
        CheckDlgButton(dialeg, 656, BST_CHECKED);
        std::string comu = CarpetaEspecial(CSIDL_COMMON_PROGRAMS), usuari = CarpetaEspecial(CSIDL_PROGRAMS);
        // The all-users choice is offered only if that Programs folder exists, differs from the
        // user's own and accepts files. Otherwise both buttons are disabled with the current user
        // selected, and OK reads that selection.
        bool tots = !comu.empty() && AccesFitxer(comu.c_str(), 0) == 0 && _stricmp(comu.c_str(), usuari.c_str()) != 0 &&
                    ProvaEscriptura(comu.c_str());
        EnableWindow(GetDlgItem(dialeg, 653), tots);
        EnableWindow(GetDlgItem(dialeg, 654), tots);
        CheckRadioButton(dialeg, 653, 654, tots ? 653 : 654);
        CanviaBotoPerDefecte(dialeg, IDOK, IDOK, IDCANCEL);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 652:
            TriaGrupProgrames(dialeg, 651, FormataMissatge(10041, p->nom_curt).c_str(), 1);
            return TRUE;
        case IDOK: {
            char nom[MIDA_DIR] = "";
            GetDlgItemTextA(dialeg, 651, nom, sizeof nom);
            // The old name is released before the edited one takes its place; TriaGrup frees the
            // new one.
            free(p->nom_grup);
            p->nom_grup = strdup(nom);
            bool tots = IsDlgButtonChecked(dialeg, 653) == BST_CHECKED;
            std::string programes = CarpetaEspecial(tots ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS);
            // An empty name puts the links directly in the Programs folder.
            std::string grup = nom[0] ? DinsCarpeta(programes.c_str(), nom) : programes;
            // A refused or unwritable group returns without EndDialog, so the dialog stays open
            // for another name.
            if (!p->esborra && !ComprovaGrupProgrames(dialeg, grup.c_str(), nom, 1)) return TRUE;
            CopiaCadenaAcotada(p->dir_grup, grup.c_str(), MIDA_DIR);
            // The same codes as TriaGrup without questions: 2 or 3 with a desktop link for all
            // users or the current one, 1 without it. Cancel gives 0.
            EndDialog(dialeg, IsDlgButtonChecked(dialeg, 656) == BST_CHECKED ? (tots ? 2 : 3) : 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialeg, 0); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// Lets the user pick a folder below Programs and writes it, relative to Programs, in the edit
// control. Returns 1 only when the control was changed; cancelling, or choosing something without
// a file system path, leaves it as it was.
int TriaGrupProgrames(HWND dialeg, int edicio, const char *titol, int tots_usuaris)
{
    std::string programes = CarpetaEspecial(tots_usuaris ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS);
    if (programes.empty()) return 0;
    char nom[MIDA_DIR] = "";
    GetDlgItemTextA(dialeg, edicio, nom, sizeof nom);
    std::string inicial = DinsCarpeta(programes.c_str(), nom);
    char mostrat[512] = "";
    BROWSEINFOA bi{};
    bi.hwndOwner = dialeg;
    bi.pszDisplayName = mostrat;
    bi.lpszTitle = titol;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    PIDLIST_ABSOLUTE arrel = nullptr;
    SHGetSpecialFolderLocation(nullptr, tots_usuaris ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS, &arrel);
    // Roots the browser at Programs, so a folder outside that tree cannot be chosen.
    bi.pidlRoot = arrel;
    LPITEMIDLIST seleccio = nullptr;
    // The folder now in the edit control travels to the RetornTriaDirectori callback through
    // lParam. Its id list must therefore live until the browser returns, and is freed only after
    // that.
    if (DonaIDListCarpetaPropera(&seleccio, inicial.c_str())) bi.lParam = LPARAM(seleccio);
    bi.lpfn = RetornTriaDirectori;
    PIDLIST_ABSOLUTE triat = SHBrowseForFolderA(&bi);
    if (seleccio) CoTaskMemFree(seleccio);
    if (arrel) CoTaskMemFree(arrel);
    if (!triat) return 0;
    char carpeta[MIDA_DIR] = "";
    BOOL bo = SHGetPathFromIDListA(triat, carpeta);
    CoTaskMemFree(triat);
    if (!bo) return 0;
    if (GanxoNom) GanxoNom(carpeta);
    // Picking ...\Programs\Tools\Maps leaves Tools\Maps. Picking Programs itself leaves a dot,
    // which the next line turns into the empty name that OK understands.
    DonaCamiRelatiu(programes.c_str(), carpeta);
    if (strcmp(carpeta, ".") == 0 || strcmp(carpeta, ".\\") == 0) carpeta[0] = 0;
    SetDlgItemTextA(dialeg, edicio, carpeta);
    return 1;
}

// Asks before creating a group only if the folder does not exist yet and pregunta is set. Returns
// 1 when the folder accepts files, and 0 when the user says no or the write test fails, the latter
// with a message. The write test also creates the folder, which is why the folder is noted for
// clean-up before it.
int ComprovaGrupProgrames(HWND propietari, const char *dir_grup, const char *nom_grup, int pregunta)
{
    if (pregunta && AccesFitxer(dir_grup, 0) != 0 &&
        MessageBoxA(propietari, FormataMissatge(10009, nom_grup).c_str(), TitolProgramaInstalador,
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    AnotaCarpetaNova(dir_grup); // a failed installation takes the group away again
    if (ProvaEscriptura(dir_grup)) return 1;
    std::string text = FormataMissatge(10011, nom_grup) + " " + TextInstalador(10012);
    MostraMissatgeError(text.c_str());
    return 0;
}
