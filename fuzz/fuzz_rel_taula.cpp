// Opening a layer's table from REL files that come from outside: the input is split at the first NUL
// byte into two RELs (the layer's and one it may name), over two fixed DBF tables, and opened with the
// flags of the first two bytes (little-endian). Whatever the RELs hold, the read ends (no loop, no
// unbounded nesting), and the handle is released whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "taula_rel_fuzz.h"
#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "rel/L_REL_qx.h"
#include "metadata/taula_capa.h"

using namespace taulafuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PreparaTaules("fuzz_rel", false);
    const int flags = EscriuRELs(data, size);

    std::string rel = compat::WindowsPath(carpetafuzz::g_carpeta + "/tA.rel");
    BD_TAULA bd;
    const char *unitats = (flags & 0x200) ? nullptr : "m";
    int r = ObreTaulaDeCapa(rel.c_str(), &bd, unitats, flags & 0x1F7); // 0x08 is no flag of the reader
    AlliberaBD(&bd);
    OblidaRELs(rel);
    // A second reader of the same files, with nothing of the first left in the cache, comes to the same end.
    BD_TAULA altra;
    if (ObreTaulaDeCapa(rel.c_str(), &altra, unitats, flags & 0x1F7) != r) abort();
    AlliberaBD(&altra);
    OblidaRELs(rel);
    return 0;
}
