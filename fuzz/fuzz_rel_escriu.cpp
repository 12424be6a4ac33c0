// Writing back a layer's table read from REL files that come from outside: the input is split as for the
// table reader (two flag bytes, then two RELs at the first NUL byte) over two fixed DBF tables; the table
// read is written into the REL of a copy of the layer, which is read again. Whatever the RELs hold, the
// writes end, and the handles are released whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "compat/ui.h"
#include "taula_rel_fuzz.h"
#include "dbf/odbc_dbf.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"

using namespace taulafuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (carpetafuzz::Prepara("fuzz_rel_escriu")) {
        const char *const noms[] = {"ID_GRAFIC", "CODI", "NOM", "AREA", "LINK"};
        const char tipus[] = {'N', 'C', 'C', 'N', 'C'};
        const uint8_t amplades[] = {5, 4, 20, 10, 30};
        std::string t = DBF(noms, tipus, amplades, 5);
        Escriu("tA.dbf", t.data(), t.size());
        Escriu("cA.dbf", t.data(), t.size());
        Escriu("c.arc", "x", 1);
        Escriu("t.arc", "x", 1);
        std::string d = DBF(noms + 1, tipus + 1, amplades + 1, 2);
        Escriu("d.dbf", d.data(), d.size());
    }
    // Two bytes of flags, so that every flag and this target's own choice (0x200) can be reached.
    int flags = size >= 2 ? data[0] | data[1] << 8 : 0;
    const char *texte = size >= 2 ? (const char *)data + 2 : "";
    size_t resta = size >= 2 ? size - 2 : 0;
    const char *zero = (const char *)memchr(texte, 0, resta);
    size_t primer = zero ? size_t(zero - texte) : resta;
    Escriu("tA.rel", texte, primer);
    if (zero) Escriu("b.rel", zero + 1, resta - primer - 1);
    else Escriu("b.rel", "", 0);

    std::string rel = compat::WindowsPath(carpetafuzz::g_carpeta + "/tA.rel");
    BD_TAULA bd;
    ObreTaulaDeCapa(rel.c_str(), &bd, (flags & 0x200) ? nullptr : "m", flags & 0x1F7); // 0x08 is no flag of the reader
    std::string copia = compat::WindowsPath(carpetafuzz::g_carpeta + "/cA.rel");
    Escriu("cA.rel", "", 0);
    OblidaFitxerINI(copia.c_str());
    if (bd.TipusBD == BD_DBF && bd.descriptor && DesaRELDeTaula(copia.c_str(), &bd, 0) == 0) {
        BD_TAULA llegida;
        ObreTaulaDeCapa(copia.c_str(), &llegida, "m", 0);
        AlliberaBD(&llegida);
    }
    AlliberaBD(&bd);
    OblidaFitxerINI(copia.c_str());
    // The next input is read afresh: nothing of this one stays in the cache or is written back.
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(compat::WindowsPath(carpetafuzz::g_carpeta + "/b.rel").c_str());
    AlliberaCacheINI();
    return 0;
}
