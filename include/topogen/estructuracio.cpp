// Structuring vector layers into one topologically structured layer.
#include "topogen/estructuracio.h"

#include "general/missatge.h"

int EstructuraCapesVectorials(const char *sortida, const char *const *entrades, uint32_t n, const char *marc,
                              const char *seleccio, const OPCIONS_ESTRUCTURACIO *opcions, int marca,
                              uint32_t paraula_opcions, float tolerancia)
{
    // The arc-node building of the inputs inside the frame and the polygons built from it are still to come.
    MostraMissatgeErrorId(508);
    return 1;
}
