// The installer program: the process's command line, without the program's own name, goes to WinMain
// as Windows hands it to a GUI program.
#include <windows.h>

#include "instalad.h"

int main()
{
    return WinMain(GetModuleHandleA(nullptr), nullptr, LiniaOrdresSenseNomPrograma(GetCommandLineA()), SW_SHOWNORMAL);
}
