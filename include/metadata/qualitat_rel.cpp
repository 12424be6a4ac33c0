// Quality sections of a REL: the tree of parameters, indicators and measures kept flat in memory, one
// entry per measure, with the measure's numeric value.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "metadata/qualitat.h"

namespace {

// More entries than this at one level are not read: the count comes from the file.
#define MAX_ENTRADES_QUALITAT 10000

std::string ValorQualitat(const char *seccio, const std::string &clau, const char *fitxer)
{
    char buffer[512];
    LlegeixCadenaINI(seccio, clau.c_str(), "", buffer, sizeof buffer, fitxer);
    return buffer;
}

std::string ClauQualitat(uint32_t i, uint32_t j = 0, uint32_t k = 0)
{
    std::string c = "Parameter" + std::to_string(i);
    if (j) c += "Indicator" + std::to_string(j);
    if (k) c += "Measure" + std::to_string(k);
    return c;
}

} // namespace

int LlegeixQualitat(PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer)
{
    std::vector<MESURA_QUALITAT> mesures;
    bool error = false;
    for (uint32_t i = 1; i <= MAX_ENTRADES_QUALITAT && !error; i++) {
        std::string p = ValorQualitat(seccio, ClauQualitat(i), fitxer);
        if (p.empty()) break;
        for (uint32_t j = 1; j <= MAX_ENTRADES_QUALITAT && !error; j++) {
            std::string ind = ValorQualitat(seccio, ClauQualitat(i, j), fitxer);
            if (ind.empty()) break;
            for (uint32_t k = 1; k <= MAX_ENTRADES_QUALITAT; k++) {
                std::string clau = ClauQualitat(i, j, k);
                std::string m = ValorQualitat(seccio, clau, fitxer);
                if (m.empty()) break;
                MESURA_QUALITAT nova = {};
                nova.parametre = strdup(p.c_str());
                nova.indicador = strdup(ind.c_str());
                nova.mesura = strdup(m.c_str());
                std::string v = ValorQualitat(seccio, clau + "ResultValue", fitxer);
                char *fi = nullptr;
                double x = strtod(v.c_str(), &fi);
                nova.valor = v.empty() || *fi || !std::isfinite(x) ? 0 : x;
                mesures.push_back(nova);
                if (!nova.parametre || !nova.indicador || !nova.mesura) {
                    error = true;
                    break;
                }
            }
        }
    }
    MESURA_QUALITAT *array = nullptr;
    if (!error && !mesures.empty()) {
        array = (MESURA_QUALITAT *)calloc(mesures.size(), sizeof *array);
        if (!array) error = true;
    }
    if (error) {
        for (MESURA_QUALITAT &m : mesures) {
            free(m.parametre);
            free(m.indicador);
            free(m.mesura);
        }
        MostraMissatgeErrorId(264);
        tree->n = 0;
        tree->mesures = nullptr;
        return 1;
    }
    if (array) memcpy(array, mesures.data(), mesures.size() * sizeof *array);
    tree->n = (uint32_t)mesures.size();
    tree->mesures = array;
    return 0;
}

int EscriuQualitat(const PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer)
{
    // The section is written afresh: what it held before is taken out first.
    if (HiHaSeccioINI(seccio, fitxer) && !EscriuCadenaINI(seccio, nullptr, nullptr, fitxer)) return 1;
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    std::vector<std::string> parametres;
    std::vector<std::vector<std::string>> indicadors;
    std::vector<std::vector<uint32_t>> n_mesures;
    for (uint32_t n = 0; tree && n < tree->n; n++) {
        const MESURA_QUALITAT &m = tree->mesures[n];
        if (m.Marca && m.MarcaOrigen) continue;
        size_t i = 0;
        while (i < parametres.size() && parametres[i] != text(m.parametre)) i++;
        if (i == parametres.size()) {
            parametres.push_back(text(m.parametre));
            indicadors.emplace_back();
            n_mesures.emplace_back();
        }
        size_t j = 0;
        while (j < indicadors[i].size() && indicadors[i][j] != text(m.indicador)) j++;
        if (j == indicadors[i].size()) {
            indicadors[i].push_back(text(m.indicador));
            n_mesures[i].push_back(0);
        }
        uint32_t k = ++n_mesures[i][j];
        std::string clau = ClauQualitat((uint32_t)i + 1, (uint32_t)j + 1, k);
        char valor[64];
        RealACadenaXifresSignificatives(valor, 15, m.valor);
        TreuZerosDecimalsFinals(valor);
        if (!EscriuCadenaINI(seccio, ClauQualitat((uint32_t)i + 1).c_str(), parametres[i].c_str(), fitxer) ||
            !EscriuCadenaINI(seccio, ClauQualitat((uint32_t)i + 1, (uint32_t)j + 1).c_str(), indicadors[i][j].c_str(),
                             fitxer) ||
            !EscriuCadenaINI(seccio, clau.c_str(), text(m.mesura).c_str(), fitxer) ||
            !EscriuCadenaINI(seccio, (clau + "TypeValues").c_str(), "N", fitxer) ||
            !EscriuCadenaINI(seccio, (clau + "ResultValue").c_str(), valor, fitxer))
            return 1;
    }
    return 0;
}
