// The start of every benchmark's main: its usage (us_bench.h), the build-date query the library's programs
// answer, the layers it links and, when its work shows or names messages, the product's message tables.
#pragma once

#include <string>

#include "compat/paths.h"
#include "../tests/support/data_compilacio.h"
#include "general/stb.h"
#include "us_bench.h"

namespace tvbench {

inline constexpr bool kAmbMissatges = true;

// True when main must end at once, with the status in `codi`. `mode` as for DemanaUs.
inline bool Inicia(int argc, char **argv, int *codi, void (*enllaca)(void), bool missatges = false,
                   const char *mode = nullptr)
{
    if (DemanaUs(argc, argv, mode)) return *codi = 2, true;
    if (tvtest::AnswerBuildDateQuery(argc, argv, codi)) return true;
    enllaca();
    if (missatges &&
        IniciaStb(compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe").c_str(), 13) != 0)
        return *codi = 1, true;
    return false;
}

} // namespace tvbench
