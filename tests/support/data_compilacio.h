// Every program of the suite answers "/DATA_COMPILACIO=FILE" (a lineage records the program that ran, and
// asks it for its build date by starting it again with that switch): a test program answers too, or a
// test that records a lineage would start its own program again, which would run every test again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/fitxer.h"

namespace tvtest {

// True when the arguments ask for the build date: its first line, written to the file named (in the
// suite's form, as a program of the suite gets it), is this program's build date as YYYYMMDD.
inline bool AnswerBuildDateQuery(int argc, char **argv, int *code)
{
    const char kSwitch[] = "/DATA_COMPILACIO=";
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], kSwitch, sizeof kSwitch - 1) != 0) continue;
        static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const char *date = __DATE__; // "Mmm dd yyyy"
        int month = int((std::strstr(kMonths, std::string(date, 3).c_str()) - kMonths) / 3) + 1;
        char line[32];
        std::snprintf(line, sizeof line, "%.4s%02d%02d\n", date + 7, month, std::atoi(date + 4));
        FILE *f = ObreFitxer(argv[i] + sizeof kSwitch - 1, "wb");
        bool written = f && std::fputs(line, f) >= 0;
        if (f && std::fclose(f) != 0) written = false;
        *code = written ? 0 : 1;
        return true;
    }
    return false;
}

} // namespace tvtest
