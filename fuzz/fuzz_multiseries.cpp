// Reading the partial multiseries of a Multiseries REL that comes from outside: the input is split at the
// first NUL byte into the REL and the table of themes it joins ("temes.dbf" beside it). Whatever they
// hold, the read ends with a list or none, and the list is released whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/ini.h"
#include "metadata/multiseries.h"

namespace {

void EscriuMultiseries(const std::string &nom, const char *dades, size_t mida)
{
    carpetafuzz::EscriuFitxer(carpetafuzz::g_carpeta + "/" + nom, dades, mida);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_ms");
    const char *text = (const char *)data;
    const char *zero = (const char *)memchr(text, 0, size);
    size_t primer = zero ? size_t(zero - text) : size;
    EscriuMultiseries("msT.rel", text, primer);
    if (zero) EscriuMultiseries("temes.dbf", zero + 1, size - primer - 1);
    else EscriuMultiseries("temes.dbf", "", 0);

    std::string rel = compat::WindowsPath(carpetafuzz::g_carpeta + "/msT.rel");
    TAULA_MULTISERIES_PARCIALS *t = LlegeixTaulaMultiseriesParcials(rel.c_str());
    if (t)
        for (uint32_t i = 0; i < t->n; i++)
            if (t->items[i].MultiserieParcial[0] &&
                (t->items[i].nNivells == 0 || t->items[i].nNivells > MAX_NIVELLS_MULTISERIE_PARCIAL))
                abort(); // a partial multiseries kept has its levels in range
    AlliberaTaulaMultiseriesParcials(t);
    // The next input is read afresh.
    OblidaFitxerINI(rel.c_str());
    AlliberaCacheINI();
    return 0;
}
