// List files, which come from outside: one file name a line, made absolute against the list's folder. The
// list is read in both forms and as its first line; the names read are written to a list again, which
// reads back to the same names (when they are plain enough to be written as they are).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/paths.h"
#include "general/llistcad.h"

#include "edicio_dbf_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string carpeta = fuzzdbf::Carpeta("fuzz_llista_fitxers");
    const std::string linux_path = carpeta + "/llista.txt", copia = carpeta + "/copia.txt";
    fuzzdbf::Escriu(linux_path, data, size);
    const std::string cami = compat::WindowsPath(linux_path), cami_copia = compat::WindowsPath(copia);

    uint32_t n = 0;
    char **linies = LlegeixLiniesFitxer(cami.c_str(), &n);
    if (linies) AlliberaLlistaCadenesSeparades(linies, n);
    free(LlegeixPrimeraLiniaFitxer(cami.c_str()));

    uint32_t m = 0, bloc = 0;
    char **noms = LlegeixLlistaNomsFitxers(cami.c_str(), &m, &bloc);
    if (!noms) return 0;
    CercaFitxerRepetitLlista(noms, m);
    // Names that a list line holds as they are (no quotes or control characters inside, shorter than a path,
    // not relative to a drive's own folder) read back the same.
    bool senzills = true;
    for (uint32_t i = 0; i < m; i++) {
        const char *nom = noms[i];
        bool relatiu_a_unitat = nom[0] && nom[1] == ':' && nom[2] != '\\' && nom[2] != '/'; // "C:x" stays so
        bool control = std::any_of(nom, nom + strlen(nom), [](char ch) { return (unsigned char)ch < 0x20; });
        if (strlen(nom) >= 200 || strchr(nom, '"') || relatiu_a_unitat || control) senzills = false;
    }
    if (m && senzills && EscriuLlistaNomsFitxers(cami_copia.c_str(), noms, m, 1) == 0) {
        uint32_t m2 = 0, bloc2 = 0;
        char **noms2 = LlegeixLlistaNomsFitxers(cami_copia.c_str(), &m2, &bloc2);
        if (!noms2 || m2 != m) abort();
        for (uint32_t i = 0; i < m; i++)
            if (strcmp(noms[i], noms2[i]) != 0) abort();
        AlliberaLlistaCadenesCompacta(noms2);
    }
    AlliberaLlistaCadenesCompacta(noms);
    return 0;
}
