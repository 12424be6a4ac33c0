// Message boxes shown by the geometry code under test: the real message tables in English and the
// texts the script driver kept.
#pragma once

#include <string>
#include <vector>

#include "testenv.h"

namespace geotest {

// Opens the tables once and forgets earlier boxes.
inline void IniciaCaixes()
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
}

inline std::vector<std::string> Caixes()
{
    std::vector<std::string> t;
    for (const auto &b : tvtest::User().boxes) t.push_back(b.text);
    return t;
}

inline std::string DarreraCaixa() { return tvtest::User().boxes.empty() ? "" : tvtest::User().boxes.back().text; }

} // namespace geotest
