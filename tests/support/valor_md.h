// The text a metadata value getter gave, released as the getters ask ("<null>" where it gave none).
#pragma once

#include <string>

#include "mdhtml/htm_md_valors.h"

namespace tvtest {

inline std::string PrenValorMD(char *text)
{
    std::string r = text ? text : "<null>";
    AlliberaValorMD(text);
    return r;
}

} // namespace tvtest
