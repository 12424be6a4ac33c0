// The software reference of a lineage process, read and written by the citation module.
#include "metadata/qualitat_llinatge_citacio.h"

#include <cstdlib>

#include "general/ini.h"
#include "general/missatge.h"

namespace {
CITACIO *NovaCitacio()
{
    auto *c = (CITACIO *)malloc(sizeof(CITACIO));
    if (!c) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    InicialitzaCitacio(c);
    return c;
}
} // namespace

int LlegeixReferenciaProgramari(CITACIO **c, const char *seccio, const char *rel, const METADADES_CAPA *md,
                                int flags)
{
    *c = nullptr;
    if (!HiHaSeccioINI(seccio, rel)) return 0;
    CITACIO *nova = NovaCitacio();
    if (!nova) return 1;
    if (LlegeixCitacio(nova, seccio, rel, md, flags)) {
        AlliberaReferenciaProgramari(&nova);
        return 1;
    }
    *c = nova;
    return 0;
}

int EscriuReferenciaProgramari(const CITACIO *c, const char *seccio, const char *rel, const METADADES_CAPA *md,
                               int flags)
{
    if (HiHaSeccioINI(seccio, rel) && !EscriuCadenaINI(seccio, nullptr, nullptr, rel)) return 1;
    if (!c) return 0;
    return EscriuCitacio(c, seccio, rel, md, flags) ? 1 : 0;
}

int CopiaReferenciaProgramari(CITACIO **desti, const CITACIO *origen)
{
    *desti = nullptr;
    if (!origen) return 0;
    auto *nova = (CITACIO *)malloc(sizeof(CITACIO));
    if (!nova) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (CopiaCitacio(nova, origen)) {
        free(nova);
        return 1;
    }
    *desti = nova;
    return 0;
}

int ComparaReferenciaProgramari(const CITACIO *a, const CITACIO *b, int flags)
{
    if (!a || !b) return a != b;
    return ComparaCitacio(a, b, flags);
}

void AlliberaReferenciaProgramari(CITACIO **c)
{
    if (!c || !*c) return;
    AlliberaCitacio(*c);
    free(*c);
    *c = nullptr;
}
