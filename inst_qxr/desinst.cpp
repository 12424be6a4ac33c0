// Uninstalling: the program folder (a network client's configuration folder) is removed with all it
// holds, once it is known to hold the product (the client's parameter file) and the user has confirmed it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/ini.h"

#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "instalad.h"

namespace {

bool Te(const char *carpeta, const char *nom)
{
    std::string cami = std::string(carpeta ? carpeta : "") + "\\" + nom;
    return AccesFitxer(cami.c_str(), 0) == 0;
}

// The collections folder, then the folders above it up to the maps folder, then the maps folder itself, as
// the parameter file of the folder names them (relative to it).
std::vector<std::string> CarpetesMapes(const char *dir_programa)
{
    std::vector<std::string> carpetes;
    std::string par = DinsCarpeta(dir_programa, NOM_FITXER_PARAMETRES_INST);
    if (AccesFitxer(par.c_str(), 0) != 0) return carpetes;
    auto llegeix = [&](const char *clau) {
        char valor[MIDA_DIR] = "";
        LlegeixCadenaINI("Talvera", clau, "", valor, sizeof valor, par.c_str());
        if (!valor[0] || !ComposaCamiFitxer(dir_programa, valor, true)) return std::string();
        return std::string(valor);
    };
    std::string mapes = llegeix("ImgDir"), col = llegeix("CollecDir1");
    EscriuCadenaINI(nullptr, nullptr, nullptr, par.c_str()); // the file goes with the folder
    if (!col.empty()) {
        carpetes.push_back(col);
        // Up from the collections while inside the maps folder.
        std::string c = col;
        size_t barra;
        while (!mapes.empty() && (barra = c.find_last_of('\\')) != std::string::npos && barra > mapes.size()) {
            c.resize(barra);
            if (_strnicmp(c.c_str(), mapes.c_str(), mapes.size()) != 0 || c[mapes.size()] != '\\') break;
            carpetes.push_back(c);
        }
    }
    if (!mapes.empty()) carpetes.push_back(mapes);
    return carpetes;
}

// The uninstall shortcut starts the installer in the program folder, and Windows removes no folder that is a
// process's current one: the run moves up out of the folder before removing it.
void SurtDeLaCarpeta(const char *dir_programa)
{
    std::string carpeta = dir_programa;
    while (carpeta.size() > 3 && carpeta.back() == '\\') carpeta.pop_back();
    char actual[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof actual, actual);
    if (n == 0 || n >= sizeof actual || _strnicmp(actual, carpeta.c_str(), carpeta.size()) != 0 ||
        (actual[carpeta.size()] != '\0' && actual[carpeta.size()] != '\\'))
        return;
    size_t barra = carpeta.find_last_of('\\');
    if (barra == std::string::npos) return;
    std::string pare = carpeta.substr(0, barra == 2 ? 3 : barra);
    SetCurrentDirectoryA(pare.c_str());
}

// The folder and everything in it, once the user has confirmed it. The maps and collections folders the
// installation proposed lie outside it: left empty, they go with it.
// The folder's contents, then what marks it as an installation (the installer that uninstalls it, the main
// programs) with the folder itself: an uninstall stopped on the way leaves an installation that the next one,
// started as before, finishes. 0, 2 (files left for the next restart) or 1.
int EsborraContingut(HWND propietari, const char *dir_programa)
{
    static const char *const kMarques[] = {NOM_INSTALADOR ".exe", "VI32.exe", "QX64.exe"};
    int resultat = 0;
    WIN32_FIND_DATAA dades;
    HANDLE cerca = FindFirstFileA(DinsCarpeta(dir_programa, "*").c_str(), &dades);
    std::vector<std::string> noms;
    if (cerca != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(dades.cFileName, ".") || !strcmp(dades.cFileName, "..")) continue;
            bool marca = false;
            for (const char *m : kMarques) marca = marca || _stricmp(m, dades.cFileName) == 0;
            if (!marca) noms.push_back(dades.cFileName);
        } while (FindNextFileA(cerca, &dades));
        FindClose(cerca);
    }
    for (const std::string &nom : noms) {
        int r = OperacioFitxerShell(propietari, DinsCarpeta(dir_programa, nom.c_str()).c_str(), 4);
        if (r == 1 || r == 3) return 1;
        if (r == 2) resultat = 2;
    }
    int r = OperacioFitxerShell(propietari, dir_programa, 4);
    return r == 0 ? resultat : r;
}

int EsborraCarpeta(HWND propietari, const char *dir_programa, const std::vector<std::string> *carpetes_fetes,
                   const std::function<void()> &abans)
{
    std::string pregunta = FormataMissatge(877, dir_programa) + " " + TextInstalador(510);
    if (MessageBoxA(propietari, pregunta.c_str(), TitolInstalador, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return 1;
    // What the installation registered goes before its files, which say where it is until the end.
    if (abans) abans();
    // The folders the installation made, the innermost first; an installation that kept no list of them
    // leaves its empty maps folders to go.
    std::vector<std::string> carpetes = carpetes_fetes ? *carpetes_fetes : CarpetesMapes(dir_programa);
    if (carpetes_fetes)
        std::stable_sort(carpetes.begin(), carpetes.end(),
                         [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    SurtDeLaCarpeta(dir_programa);
    switch (EsborraContingut(propietari, dir_programa)) {
    case 0: break;
    case 2: MostraMissatgeError(FormataMissatge(10071, TitolProducte).c_str()); break;
    default: return 1;
    }
    for (const std::string &c : carpetes) EsborraDirectori(c.c_str());
    return 0;
}

} // namespace

int EsborraInstalacio(HWND propietari, const char *dir_programa, const std::vector<std::string> *carpetes_fetes,
                      const std::function<void()> &abans)
{
    if (EstatInstalador.Windows64) {
        if (!Te(dir_programa, "QX64.exe") && !Te(dir_programa, "VI32.exe")) {
            MostraMissatgeError(FormataMissatge(10519, "QX64.exe", "VI32.exe", dir_programa).c_str());
            return 1;
        }
    } else if (!Te(dir_programa, "VI32.exe")) {
        MostraMissatgeError(FormataMissatge(10517, "VI32.exe", dir_programa).c_str());
        return 1;
    }
    return EsborraCarpeta(propietari, dir_programa, carpetes_fetes, abans);
}

int EsborraInstalacioClient(HWND propietari, const char *dir_configuracio,
                            const std::vector<std::string> *carpetes_fetes, const std::function<void()> &abans)
{
    if (!Te(dir_configuracio, NOM_FITXER_PARAMETRES_INST)) {
        MostraMissatgeError(FormataMissatge(10517, NOM_FITXER_PARAMETRES_INST, dir_configuracio).c_str());
        return 1;
    }
    return EsborraCarpeta(propietari, dir_configuracio, carpetes_fetes, abans);
}

const char *CarpetaDesinstalador(const char *dir_programa, const char *dir_configuracio)
{
    return EstatInstalador.Ubicacio == UBICACIO_CLIENT ? dir_configuracio : dir_programa;
}

std::string NomEntradaClient(const char *nom_producte, const char *dir_configuracio)
{
    // A key name cannot hold a backslash.
    std::string carpeta = dir_configuracio ? dir_configuracio : "";
    for (char &c : carpeta)
        if (c == '\\') c = '/';
    return std::string(nom_producte ? nom_producte : "") + " (" + carpeta + ")";
}

std::string NomVisibleClient(const char *titol, const char *dir_configuracio)
{
    return std::string(titol ? titol : "") + " (" + (dir_configuracio ? dir_configuracio : "") + ")";
}
