// A raster REL lists its bands in [ATTRIBUTE_DATA] (IndexsNomsCamps with one NomCamp_<index> each), and each
// band names its file in [ATTRIBUTE_DATA:<band>] NomFitxer, relative to the REL's folder.
#include "rel/nombanda.h"

#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/textcomu.h"

namespace {

// Finds which band of a raster REL is held in a given data file. Each listed index leads to a band
// name, and that name to the section giving the band's file, which is then compared with the file
// asked for.
constexpr size_t kCami = 260;

std::string ValorNombanda(const char *rel, const std::string &seccio, const std::string &clau)
{
    char v[kCami];
    LlegeixCadenaINI(seccio.c_str(), clau.c_str(), "", v, sizeof v, rel);
    return RetallaBlancs(v);
}

} // namespace

char *DonaNomBandaDeFitxerREL(char *nom, uint32_t *n_bandes, const char *fitxer_dades, const char *rel)
{
    nom[0] = 0;
    if (n_bandes) *n_bandes = 0;
    char carpeta[kCami];
    ExtreuDirectori(carpeta, sizeof carpeta, rel);
    std::string index = ValorNombanda(rel, "ATTRIBUTE_DATA", "IndexsNomsCamps");
    // With "1,2" the items start at 0 and 2; p then becomes 4, past the size of 3, and the loop
    // ends.
    for (size_t p = 0; p <= index.size();) {
        size_t coma = index.find(',', p);
        if (coma == std::string::npos) coma = index.size();
        std::string i = index.substr(p, coma - p);
        p = coma + 1;
        const std::string clau = RetallaBlancs(i);
        if (clau.empty()) continue;
        std::string banda = ValorNombanda(rel, "ATTRIBUTE_DATA", "NomCamp_" + clau);
        if (banda.empty()) continue;
        if (n_bandes) (*n_bandes)++;
        std::string fitxer = ValorNombanda(rel, "ATTRIBUTE_DATA:" + banda, "NomFitxer");
        // The first match wins; later bands are still counted above, so the loop doesn't stop
        // here. A name of 260 characters or more would not fit in cami.
        if (nom[0] || fitxer.empty() || fitxer.size() >= kCami) continue;
        char cami[kCami];
        CopiaCadenaAcotada(cami, fitxer.c_str(), sizeof cami);
        if (carpeta[0] && !ComposaCamiFitxer(carpeta, cami, true)) continue;
        if (EsMateixFitxer(cami, fitxer_dades, 0, nullptr) == 1) CopiaCadenaAcotada(nom, banda.c_str(), kCami);
    }
    return nom;
}
