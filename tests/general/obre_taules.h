// Opens the real message tables of res/ once per test process (English), for tests that check the
// texts of the boxes shown.
#pragma once

#include <string>

#include "compat/paths.h"
#include "general/stb.h"
#include "testenv.h"

namespace tvtest {

inline void ObreTaulesMissatges() { OpenMessageTables(); }

// The text of the last box shown, or "" when none was.
inline std::string DarreraCaixa()
{
    return User().boxes.empty() ? std::string() : User().boxes.back().text;
}

} // namespace tvtest
