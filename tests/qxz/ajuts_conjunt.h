// What the dataset file list tests share: a list read back as (name, parent, kind, level).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "qxz/conjdades.h"

namespace {

struct EntradaLlista {
    std::string nom;   // relative to the dataset's folder
    int32_t pare;      // -1 for the starting file
    uint32_t tipus;    // of the relation from the parent
    int32_t nivell;
};

// The list as (name, parent, kind, level), the parent's relation looked up in its group (grouped here).
inline std::vector<EntradaLlista> LlegeixLlistaConjunt(LLISTA_FITXERS_CONJUNT_DADES &l, const std::string &carpeta)
{
    std::vector<EntradaLlista> v;
    if (AgrupaRelacionsLlista(&l) != 0) return v;
    for (int32_t i = 0; i < l.n; i++) v.push_back({l.noms[i], -1, 0, l.nivells[i]});
    int32_t r = 0;
    for (int32_t p = 0; p < l.n; p++)
        for (int32_t k = 0; k < l.n_relacions[p]; k++, r++) {
            EntradaLlista &e = v.at(size_t(l.relacions[r].fill));
            e.pare = p;
            e.tipus = l.relacions[r].tipus;
        }
    for (auto &e : v)
        if (e.nom.compare(0, carpeta.size(), carpeta) == 0) e.nom = e.nom.substr(carpeta.size());
    return v;
}

inline bool operator==(const EntradaLlista &a, const EntradaLlista &b)
{
    return a.nom == b.nom && a.pare == b.pare && a.tipus == b.tipus && a.nivell == b.nivell;
}

inline std::ostream &operator<<(std::ostream &o, const EntradaLlista &e)
{
    return o << "{" << e.nom << ", " << e.pare << ", " << e.tipus << ", " << e.nivell << "}";
}

} // namespace
