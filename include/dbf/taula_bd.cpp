// The records of the table handle and of field paths that the tables set up and release themselves; the
// handle's accessors and the paths' resolution read ODBC and band tables, and stand in the REL layer
// (rel/odbc_dbf.cpp, rel/accescamp.cpp).
#include <cstdlib>
#include <cstring>

#include "dbf/accescamp.h"
#include "dbf/odbc_dbf.h"
#include "general/memoria.h"
#include "general/cadenes.h"

uint8_t BlancEsNULL = 0;

void InicialitzaBD(BD_TAULA *bd, uint8_t tipus, void *descriptor, uint8_t tipus_relacio)
{
    memset(bd, 0, sizeof *bd);
    bd->TipusBD = tipus;
    bd->descriptor = descriptor;
    bd->TipusRelacio = tipus_relacio;
}

int CopiaAccesACampBD4(AccesACampBD4 *desti, const AccesACampBD4 *origen)
{
    desti->n_passos = 0;
    desti->pas = nullptr;
    if (!origen || origen->n_passos == 0 || !origen->pas) return 1;
    desti->pas = (PAS_ACCES_CAMP_BD4 *)malloc(origen->n_passos * sizeof(PAS_ACCES_CAMP_BD4));
    if (!desti->pas) {
        MostraErrorMancaMemoria();
        return 0;
    }
    memcpy(desti->pas, origen->pas, origen->n_passos * sizeof(PAS_ACCES_CAMP_BD4));
    desti->n_passos = origen->n_passos;
    return 1;
}

int ComparaAccesACampBD4(const AccesACampBD4 *a, const AccesACampBD4 *b)
{
    if (!a || !b) return a == b;
    if (a->n_passos != b->n_passos) return 0;
    for (uint16_t i = 0; i < a->n_passos; i++)
        if (a->pas[i].camp != b->pas[i].camp || a->pas[i].taula != b->pas[i].taula) return 0;
    return 1;
}

void AlliberaAccesACampBD4(AccesACampBD4 *acces)
{
    if (!acces) return;
    free(acces->pas);
    acces->pas = nullptr;
    acces->n_passos = 0;
}

void AlliberaLecturaCampsBD(LECTURA_CAMPS_BD *l)
{
    if (!l) return;
    free(l->camps);
    free(l->amplades);
    free(l->offsets);
    if (l->files) AlliberaMatriu2DGlobal(l->files);
    memset(l, 0, sizeof *l);
}
