// The usage of a program of the build: asked for with "--help", or printed for an option the program does
// not take, on the error output; the program then ends with status 2 and writes nothing.
#pragma once

#include <cstdio>
#include <cstring>

namespace einaus {

// An option: an argument that starts with '-' and is more than a '-'.
inline bool EsOpcio(const char *arg) { return arg[0] == '-' && arg[1] != 0; }

// True, after printing `us`, when any argument is "--help" or one of the first `opcions` arguments (after
// the program's name) is an option that `coneguda` does not take; arguments after those are data.
inline bool DemanaUs(int argc, char **argv, const char *us, int opcions, bool (*coneguda)(const char *) = nullptr)
{
    bool cal = false;
    for (int i = 1; i < argc && !cal; i++)
        cal = std::strcmp(argv[i], "--help") == 0 || (i <= opcions && EsOpcio(argv[i]) && !(coneguda && coneguda(argv[i])));
    if (cal) std::fputs(us, stderr);
    return cal;
}

} // namespace einaus
