// File references from outside bytes: the same bytes taken as a map, REL, data-source, documentation and
// HTML file and table of an unpacked package, listed as a dataset and rewritten in place by the unpacking
// rule; every file listed, and every reference written, must name a file inside the scratch folder. The bytes as a cycle list are checked and
// revised too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "qxz/conjdades.h"
#include "qxz/qxm.h"
#include "qxz/reubica.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_referencies");
    const std::string c = compat::WindowsPath(carpetafuzz::g_carpeta);
    for (const char *ext : {"qxm", "rel", "dsn", "dvp", "dva", "htm", "dbf"}) {
        std::string nom = std::string("f.") + ext;
        carpetafuzz::EscriuFitxer(carpetafuzz::g_carpeta + "/" + nom, (const char *)data, size);
        std::string cami = c + "\\" + nom;
        char *paquet[] = {nom.data()};
        char *disc[] = {cami.data()};
        TAULA_REUBICACIO t{paquet, disc, 1, c.c_str()};
        LLISTA_FITXERS_CONJUNT_DADES l{};
        l.taula_substitucio = &t;
        AfegeixFitxerConjuntDades(&l, nom.c_str(), -1, 0);
        if (l.n < 0 || l.nivell != 0) std::abort();
        for (int32_t i = 0; i < l.n; i++) {
            char b[260];
            std::snprintf(b, sizeof b, "%s", l.noms[i]);
            if (!EsFitxerDinsCarpetaReal(DonaFitxerReal(b, &t), c.c_str())) std::abort();
        }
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
