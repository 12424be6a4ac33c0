// The software reference of a lineage process, kept as the keys of its section.
#include "metadata/qualitat_llinatge_citacio.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "general/ini.h"
#include "general/missatge.h"

// Holds a reference section as one block of NUL-separated texts and moves it between the INI file
// and memory without interpreting the keys. Reading measures the section and then fetches it;
// writing clears the old section before putting the block back; copying and comparing work on the
// raw bytes counted by llarg. The block and its record are separate allocations, released together
// by AlliberaReferenciaProgramari.
int LlegeixReferenciaProgramari(CITACIO **c, const char *seccio, const char *rel, const METADADES_CAPA *,
                                int)
{
    *c = nullptr;
    if (!HiHaSeccioINI(seccio, rel)) return 0;
    DWORD cal = 0;
    char petit[2];
    // This call serves to obtain the length in cal; the second one fetches the text.
    LlegeixSeccioINI(seccio, petit, sizeof petit, rel, &cal);
    auto *nova = (CITACIO *)calloc(1, sizeof(CITACIO));
    char *text = nova ? (char *)calloc((size_t)cal + 2, 1) : nullptr;
    if (!text) {
        free(nova);
        MostraMissatgeErrorId(264);
        return 1;
    }
    LlegeixSeccioINI(seccio, text, cal + 2, rel, nullptr);
    // Steps over the texts up to the empty one: "a=1" and "b=2" give n = 8 and llarg = 9.
    uint32_t n = 0;
    while (text[n]) n += (uint32_t)strlen(text + n) + 1;
    nova->claus = text;
    nova->llarg = n + 1;
    if (n == 0) {
        AlliberaReferenciaProgramari(&nova);
        return 0;
    }
    *c = nova;
    return 0;
}

int EscriuReferenciaProgramari(const CITACIO *c, const char *seccio, const char *rel, const METADADES_CAPA *, int)
{
    if (HiHaSeccioINI(seccio, rel) && !EscriuCadenaINI(seccio, nullptr, nullptr, rel)) return 1;
    if (!c || !c->claus || !c->claus[0]) return 0;
    return EscriuSeccioINI(seccio, c->claus, rel) ? 0 : 1;
}

int CopiaReferenciaProgramari(CITACIO **desti, const CITACIO *origen)
{
    *desti = nullptr;
    if (!origen) return 0;
    auto *nova = (CITACIO *)calloc(1, sizeof(CITACIO));
    if (nova) {
        *nova = *origen;
        // The struct assignment copied the pointer too, so it is replaced before anything can free
        // it twice.
        nova->claus = origen->claus ? (char *)malloc(origen->llarg) : nullptr;
        if (origen->claus && !nova->claus) {
            free(nova);
            nova = nullptr;
        } else if (nova->claus)
            memcpy(nova->claus, origen->claus, origen->llarg);
    }
    if (!nova) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *desti = nova;
    return 0;
}

int ComparaReferenciaProgramari(const CITACIO *a, const CITACIO *b, int)
{
    if (!a || !b) return a != b;
    if (!a->claus || !b->claus) return a->claus != b->claus;
    return a->llarg != b->llarg || memcmp(a->claus, b->claus, a->llarg) != 0;
}

void AlliberaReferenciaProgramari(CITACIO **c)
{
    if (!c || !*c) return;
    free((*c)->claus);
    free(*c);
    *c = nullptr;
}
