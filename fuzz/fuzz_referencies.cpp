// File references from outside bytes: the same bytes taken as a map, REL, data-source, documentation and
// HTML file of an unpacked package, listed as a dataset and rewritten in place by the unpacking rule; every
// reference written must name a file inside the scratch folder. The bytes as a cycle list are checked and
// revised too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carpeta_fuzz.h"
#include "qxz/conjdades.h"
#include "qxz/qxm.h"
#include "qxz/reubica.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_referencies");
    const std::string &c = carpetafuzz::g_carpeta;
    for (const char *ext : {"qxm", "rel", "dsn", "dvp", "dva", "htm"}) {
        std::string nom = std::string("f.") + ext;
        std::string cami = c + "/" + nom;
        carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
        char *paquet[] = {nom.data()};
        char *disc[] = {cami.data()};
        TAULA_REUBICACIO t{paquet, disc, 1, c.c_str()};
        LLISTA_FITXERS_CONJUNT_DADES l{};
        l.taula_substitucio = &t;
        AfegeixFitxerConjuntDades(&l, nom.c_str(), -1, 0);
        if (l.n < 0 || l.nivell != 0) std::abort();
        AlliberaLlistaFitxersConjuntDades(&l);
        int r = ReubicaReferenciesFitxer(cami.c_str(), cami.c_str(), nullptr, &t, nullptr, 0, nullptr,
                                         ReubicaReferenciaDesDePaquet);
        if (r != 0 && r != 1) std::abort();
        if (std::strcmp(ext, "dva") == 0) {
            ComprovaCiclatsDVA(cami.c_str());
            RevisaCiclatsDVA(cami.c_str());
        }
    }
    return 0;
}
