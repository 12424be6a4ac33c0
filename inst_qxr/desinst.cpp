// Uninstalling: the program folder is removed with all it holds, once it is known to hold the product
// and the user has confirmed it.
#include <string>

#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "instalad.h"

int EsborraInstalacio(HWND propietari, const char *dir_programa)
{
    auto te = [&](const char *nom) {
        std::string cami = std::string(dir_programa ? dir_programa : "") + "\\" + nom;
        return AccesFitxer(cami.c_str(), 0) == 0;
    };
    if (EstatInstalador.Windows64) {
        if (!te("QX64.exe") && !te("VI32.exe")) {
            MostraMissatgeError(FormataMissatge(10519, "QX64.exe", "VI32.exe", dir_programa).c_str());
            return 1;
        }
    } else if (!te("VI32.exe")) {
        MostraMissatgeError(FormataMissatge(10517, "VI32.exe", dir_programa).c_str());
        return 1;
    }
    std::string pregunta = FormataMissatge(877, dir_programa) + " " + TextInstalador(510);
    if (MessageBoxA(propietari, pregunta.c_str(), TitolInstalador, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return 1;
    switch (OperacioFitxerShell(propietari, dir_programa, 4)) {
    case 0: return 0;
    case 2: MostraMissatgeError(FormataMissatge(10071, TitolProducte).c_str()); return 0;
    default: return 1;
    }
}
