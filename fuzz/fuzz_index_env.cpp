// The envelope index of a list, which comes from outside: read whole and through query windows, it must
// give entries that lie inside the list (a position below the count, each once), or nothing. Its list file
// is written first, and the index after it with the same times, so that it counts as current.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/paths.h"
#include "general/datfitx.h"
#include "vector/envllista.h"

#include "edicio_dbf_fuzz.h"

namespace {

void Comprova(ENVOLUPANT *e, char **noms, uint32_t n)
{
    if (!e) {
        if (noms || n) abort();
        return;
    }
    if (!noms || n == 0) abort();
    // Every name ends inside its block.
    for (uint32_t i = 0; i < n; i++)
        if (strlen(noms[i]) >= MAX_PATH * 2) abort();
    free(e);
    free(noms[0]);
    free(noms);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string carpeta = fuzzdbf::Carpeta("fuzz_index_env");
    const std::string llista = carpeta + "/llista.txt", index = carpeta + "/llista.tx{";
    static const uint8_t kLlista[] = "a.img\r\n";
    fuzzdbf::Escriu(llista, kLlista, sizeof kLlista - 1);
    fuzzdbf::Escriu(index, data, size);
    const std::string cl = compat::WindowsPath(llista), ci = compat::WindowsPath(index);
    CopiaDatesFitxer(cl.c_str(), ci.c_str());

    ENVOLUPANT capcalera;
    LlegeixEnvolupantIndexEnv(&capcalera, cl.c_str());
    char **noms = nullptr;
    uint32_t n = 0;
    // The reading first: the names and count are only set by it (arguments have no order of evaluation).
    ENVOLUPANT *e = LlegeixIndexEnv(cl.c_str(), &noms, &n, nullptr);
    Comprova(e, noms, n);
    const ENVOLUPANT consultes[] = {{0, 1, 0, 1}, {0, 1, -1e300, 1e300}, {0, 1, 1e9, 2e9}};
    for (const ENVOLUPANT &q : consultes) {
        noms = nullptr;
        n = 0;
        e = LlegeixIndexEnv(cl.c_str(), &noms, &n, &q);
        Comprova(e, noms, n);
    }
    return 0;
}
