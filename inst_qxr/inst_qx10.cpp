// The installer program: the process's command line, without the program's own name, goes to WinMain
// as Windows hands it to a GUI program.
#include <windows.h>

#include <cstdio>

#include "instalad.h"

int main()
{
    char *linia = LiniaOrdresSenseNomPrograma(GetCommandLineA());
    // "--help" or an unknown option: the usage, and nothing unpacked, asked or installed.
    if (DemanaUsInstalador(linia)) {
        std::fputs(kUsInstalador, stderr);
        return 2;
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, linia, SW_SHOWNORMAL);
}
