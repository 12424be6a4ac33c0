// The direct input stage of arc-node building run on one ASCII vector file: the arcs and nodes of its lines
// written as the layer base_sortida (.arc and .nod; with documentada, the input's reference system taken
// from its documentation file, and the tables and their documentation files written too). False when it
// fails.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/fitxer.h"
#include "topo/tessim2.h"
#include "topo/tessim_directe.h"
#include "topo/tessimf.h"

namespace tvbench {

inline bool FeinaDirectaTessim(const std::string &vec, const std::string &base_sortida, float precisio, bool documentada = false)
{
    CONTEXT_TESSIM c{};
    c.Opcions = TESSIM_ARCS;
    c.ExtensioSortida = ExtensioArcTessim;
    c.NomSortida = strdup(base_sortida.c_str());
    c.NEntrades = 1;
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    c.Tolerancies.Precisio = precisio;
    c.ReemplacaAmbit = documentada;
    bool ok = InicialitzaEntradaTessim(&c.Entrada[0], vec.c_str(), 1) == 0 && (!documentada || !ComprovaSistemaReferenciaEntrades(&c, 2, 0));
    if (ok) {
        if (!documentada) c.Entrada[0].TipusElements = 1;
        c.FitxerSortida = ObreFitxer((base_sortida + ".arc").c_str(), "w+b");
        ok = c.FitxerSortida && !LlegeixEntradesTessimDirecte(&c) && !EscriuArcsNodesTessim(&c, 0);
    }
    AlliberaContextTessim(&c);
    return ok;
}

} // namespace tvbench
