// Text helpers shared by the map server's modules: comma lists and placeholder replacement.
#pragma once

#include <string>
#include <vector>

#include "general/ini.h"
#include "general/textcomu.h"

// A key of a configuration file, cut to mida bytes as the service's readers take it.
inline std::string LlegeixValorQXS(const char *seccio, const char *clau, const char *fitxer, const char *defecte = "",
                                   DWORD mida = 512)
{
    std::vector<char> b(mida);
    LlegeixCadenaINI(seccio, clau, defecte, b.data(), mida, fitxer);
    return b.data();
}

// The parts of a list separated by "," (blank parts kept), each trimmed when asked.
inline std::vector<std::string> SeparaPerComesQXS(const std::string &text, bool retalla)
{
    std::vector<std::string> parts;
    for (size_t p = 0;;) {
        const size_t q = text.find(',', p);
        const std::string part = text.substr(p, q == std::string::npos ? std::string::npos : q - p);
        parts.push_back(retalla ? RetallaBlancs(part) : part);
        if (q == std::string::npos) break;
        p = q + 1;
    }
    return parts;
}

// Every occurrence replaced, the scan going on after each inserted value.
inline void SubstitueixTotQXS(std::string &s, const std::string &vell, const std::string &nou)
{
    if (vell.empty()) return;
    for (size_t p = 0; (p = s.find(vell, p)) != std::string::npos; p += nou.size()) s.replace(p, vell.size(), nou);
}
