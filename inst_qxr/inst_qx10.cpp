// The installer program: the process's command line, without the program's own name, goes to WinMain
// as Windows hands it to a GUI program.
#include <cstring>

#include <windows.h>

#include "instalad.h"

int main()
{
    // Skip the program's name: quoted, or up to the first blank.
    char *linia = GetCommandLineA();
    if (*linia == '"') {
        linia++;
        while (*linia && *linia != '"') linia++;
        if (*linia) linia++;
    } else {
        while (*linia && *linia != ' ' && *linia != '\t') linia++;
    }
    while (*linia == ' ' || *linia == '\t') linia++;
    return WinMain(GetModuleHandleA(nullptr), nullptr, linia, SW_SHOWNORMAL);
}
