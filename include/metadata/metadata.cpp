// The metadata module: identifiers.
#include "metadata/metadata.h"

#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "metadata/metadades.h"

namespace {

char g_identificador[MIDA_FILE_IDENTIFIER];

std::string NomSenseCamiNiExtensio(const char *nom)
{
    std::string n = nom ? nom : "";
    size_t barra = n.find_last_of("\\/:");
    if (barra != std::string::npos) n.erase(0, barra + 1);
    size_t punt = n.rfind('.');
    if (punt != std::string::npos) n.erase(punt);
    if (n.size() > MIDA_NOM_FILE_IDENTIFIER) n.resize(MIDA_NOM_FILE_IDENTIFIER);
    return n;
}

} // namespace

const char *GeneraFileIdentifier(const char *nom)
{
    // Seeded from the system's entropy, not the clock: two programs started in the same second must not
    // draw the same numbers. The identifiers given out are remembered so that one process never repeats
    // one (five digits leave room for collisions otherwise).
    static std::mt19937 generador{std::random_device{}()};
    static std::set<std::string> donats;
    std::uniform_int_distribution<int> dist(0, 99999);
    std::string base = NomSenseCamiNiExtensio(nom);
    char id[MIDA_FILE_IDENTIFIER];
    for (int intent = 0;; intent++) {
        snprintf(id, sizeof id, "%s_%05d", base.c_str(), dist(generador));
        // After 100000 draws every number of this name may be taken: the last one drawn stands.
        if (donats.insert(id).second || intent >= 100000) break;
    }
    snprintf(g_identificador, sizeof g_identificador, "%s", id);
    return g_identificador;
}
