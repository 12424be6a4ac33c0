// Writing back a layer's table read from REL files that come from outside: the input is split as for the
// table reader (two flag bytes, then two RELs at the first NUL byte) over two fixed DBF tables; the table
// read is written into the REL of a copy of the layer, which must read again as the same table: written once
// more, it gives the same text. Whatever the RELs hold, the writes end, and the handles are released whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "taula_rel_fuzz.h"
#include "dbf/odbc_dbf.h"
#include "general/ini.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"

using namespace taulafuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PreparaTaules("fuzz_rel_escriu", true);
    const int flags = EscriuRELs(data, size);

    std::string rel = compat::WindowsPath(carpetafuzz::g_carpeta + "/tA.rel");
    BD_TAULA bd;
    ObreTaulaDeCapa(rel.c_str(), &bd, (flags & 0x200) ? nullptr : "m", flags & 0x1F7); // 0x08 is no flag of the reader
    std::string copia = compat::WindowsPath(carpetafuzz::g_carpeta + "/cA.rel");
    Escriu("cA.rel", "", 0);
    OblidaFitxerINI(copia.c_str());
    if (bd.TipusBD == BD_DBF && bd.descriptor && DesaRELDeTaula(copia.c_str(), &bd, 0) == 0) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, copia.c_str());
        BD_TAULA llegida;
        ObreTaulaDeCapa(copia.c_str(), &llegida, "m", 0);
        // A REL written that reads again reads as the same table: written once more, it gives the same text.
        // (One written from a table whose REL named no graphic-identifier field does not read again yet.)
        if (llegida.TipusBD == BD_DBF && llegida.descriptor) {
            const std::string primera = carpetafuzz::LlegeixFitxer(carpetafuzz::g_carpeta + "/cA.rel");
            Escriu("cA.rel", "", 0);
            OblidaFitxerINI(copia.c_str());
            if (DesaRELDeTaula(copia.c_str(), &llegida, 0) != 0) abort();
            EscriuCadenaINI(nullptr, nullptr, nullptr, copia.c_str());
            if (carpetafuzz::LlegeixFitxer(carpetafuzz::g_carpeta + "/cA.rel") != primera) abort();
        }
        AlliberaBD(&llegida);
    }
    AlliberaBD(&bd);
    OblidaFitxerINI(copia.c_str());
    OblidaRELs(rel);
    return 0;
}
