// The installer program: the process's command line, without the program's own name, goes to WinMain
// as Windows hands it to a GUI program.
#include <windows.h>

#include <cstdio>

#include "instalad.h"

int main()
{
    char *linia = LiniaOrdresSenseNomPrograma(GetCommandLineA());
    // "--help", "/?" or an unknown option: the usage, and nothing unpacked, asked or installed.
    if (DemanaUsInstalador(linia)) {
#ifdef _WIN32
        // A GUI program's standard error goes nowhere a person sees.
        MessageBoxA(nullptr, kUsInstalador, NOM_INSTALADOR, MB_OK | MB_ICONINFORMATION);
#else
        std::fputs(kUsInstalador, stderr);
#endif
        return 2;
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, linia, SW_SHOWNORMAL);
}
