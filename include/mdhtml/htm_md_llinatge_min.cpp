// The last link of the key chain until the lineage and distribution keys land: a key that no family knows
// yields its own text, so a misspelt key shows in the document under its own name.
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_serveis.h"

char *ValorClauDistribucioILlinatge(const char *Clau, const METADADES_CAPA *, const char *, uint32_t, uint32_t, uint32_t,
                                    uint32_t, const char *, int, const char *, uint8_t, int, uint32_t, uint8_t, int *)
{
    return CopiaValorMD(Clau);
}
