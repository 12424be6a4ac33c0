// Helpers of the tests of saved selections: a record selection of the records whose field equals one of
// some values, and the save of a layer's selection through the driver.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../dbf/seleccio_util.h"
#include "sdo/vecsele2.h"

namespace seleccioprova {

// Field camp (an index of the table read) equal to one of the values, joined by OR; with a name, the
// conditions name their field and are evaluated on the field of that name.
inline SELECCIO_REGISTRES *SeleccioValors(int camp, const std::vector<std::string> &valors, const char *nom = nullptr)
{
    std::vector<seltest::Cond> conds;
    std::vector<uint8_t> nexes;
    for (const std::string &v : valors) {
        conds.push_back({camp, EQ, v});
        if (conds.size() > 1) nexes.push_back(NEXE_OR);
    }
    SELECCIO_REGISTRES *s = seltest::Crea(conds, nexes);
    for (size_t i = 0; nom && i < conds.size(); i++) s->condicio[i].NomCamp = strdup(nom);
    return s;
}

// Saves origen's selection as desti (quiet unless asked otherwise) and releases the selection; the driver's
// result.
inline int DesaSeleccio(const std::string &desti, const std::string &origen, SELECCIO_REGISTRES *s, int opcions = 0,
                        uint8_t silenci = 1)
{
    SELECCIO_OBJECTES sel{};
    sel.seleccio = s;
    const int r = PreparaVectorEstructuratTemporal(desti.c_str(), origen.c_str(), &sel, silenci, nullptr, 0, opcions);
    AlliberaLlistaObjectesSeleccionats(&sel);
    seltest::Allibera(s);
    return r;
}

} // namespace seleccioprova
