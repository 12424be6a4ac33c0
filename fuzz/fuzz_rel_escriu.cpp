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
#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "rel/versrel.h"
#include "metadata/taula_capa.h"

using namespace taulafuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PreparaTaules("fuzz_rel_escriu", true);
    const int flags = EscriuRELs(data, size);

    std::string rel = compat::WindowsPath(carpetafuzz::g_carpeta + "/tA.rel");
    BD_TAULA bd;
    ObreTaulaDeCapa(rel.c_str(), &bd, (flags & 0x200) ? nullptr : "m", flags & 0x1F7); // 0x08 is no flag of the reader
    std::string copia = compat::WindowsPath(carpetafuzz::g_carpeta + "/cA.rel");
    // A table whose structure lies in its REL keeps it only through a full rewrite, and is read from it again.
    const bool descrita = (flags & LLEGEIX_REL_TAULA_DE_REL) != 0;
    const int escriu = descrita ? ESCRIU_REL_COMPLET : 0;
    // Writes the table into the copy's REL and gives its text.
    auto desa = [&](BD_TAULA *t) {
        Escriu("cA.rel", "", 0);
        OblidaFitxerINI(copia.c_str());
        if (DesaRELDeTaula(copia.c_str(), t, escriu) != 0) return std::string();
        EscriuCadenaINI(nullptr, nullptr, nullptr, copia.c_str());
        return carpetafuzz::LlegeixFitxer(carpetafuzz::g_carpeta + "/cA.rel");
    };
    // Reads the copy's REL again; it must read. A table without graphic-identifier field is a plain table, read
    // with tolerance of a REL that names none.
    auto llegeix = [&](const BD_TAULA *t, BD_TAULA *llegida) {
        const BDXP *b = DonaBDXPDeBD(t);
        const int f = (descrita ? LLEGEIX_REL_TAULA_DE_REL : 0) | (b->IdGrafic < b->ncamps ? 0 : LLEGEIX_REL_TOLERANT);
        if (ObreTaulaDeCapa(copia.c_str(), llegida, "m", f) != 0 || llegida->TipusBD != BD_DBF || !llegida->descriptor)
            abort();
    };
    const bool rel4 = EsVersioREL4(rel.c_str()) != 0;
    std::string primera;
    if (bd.TipusBD == BD_DBF && bd.descriptor && !(primera = desa(&bd)).empty()) {
        // A REL written reads again as the same table: written once more, it gives the same text. A table read
        // through a DBF of no REL4 has taken its geometry roles by their standard names whatever the kind of
        // layer, and the REL4 reader drops those that the kind does not allow: from such a table, the REL
        // written from the table read back is the one that must stay the same.
        BD_TAULA llegida, altra;
        llegeix(&bd, &llegida);
        const std::string segona = desa(&llegida);
        if (segona.empty() || (rel4 && segona != primera)) abort();
        llegeix(&llegida, &altra);
        if (desa(&altra) != segona) abort();
        AlliberaBD(&altra);
        AlliberaBD(&llegida);
    }
    AlliberaBD(&bd);
    OblidaFitxerINI(copia.c_str());
    OblidaRELs(rel);
    return 0;
}
