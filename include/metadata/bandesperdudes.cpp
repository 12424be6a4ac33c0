// The lost-bands check under the name the layer-documentation code uses.
#include "metadata/bandesperdudes.h"

#include "metadata/escriumd.h"

int ComprovaBandesPerdudesREL(const char *rel, int tipus, const void *dades, uint32_t n, int pregunta)
{
    return ComprovaBandesMetadadesDisc(rel, tipus, dades, n, pregunta);
}
