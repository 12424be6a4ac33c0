// Paths of access to a field, least form.
#include "dbf/accescamp_min.h"

#include <cstdlib>
#include <cstring>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/missatge.h"

int Cadena_a_AccesACampBD4(const BD_TAULA *bd, AccesACampBD4 *acces, const char *text, int estil, int avisa)
{
    AlliberaAccesACampBD4(acces);
    int32_t i = text ? CercaIndexCampBD(bd, text) : -1;
    if (i < 0) {
        if (avisa) MostraMissatgeErrorId(9230, text ? text : "", DonaNomTaulaBD(bd));
        return 0;
    }
    acces->pas = (PAS_ACCES_CAMP_BD4 *)malloc(sizeof(PAS_ACCES_CAMP_BD4));
    if (!acces->pas) {
        if (avisa) MostraErrorMancaMemoria();
        return 0;
    }
    acces->pas[0].camp = i;
    acces->pas[0].taula = -1;
    acces->n_passos = 1;
    return 1;
}

void AlliberaAccesACampBD4(AccesACampBD4 *acces)
{
    if (!acces) return;
    free(acces->pas);
    acces->pas = nullptr;
    acces->n_passos = 0;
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

int AccesosACampBD4Iguals(const AccesACampBD4 *a, const AccesACampBD4 *b)
{
    if (!a || !b) return a == b;
    if (a->n_passos != b->n_passos) return 0;
    for (uint16_t i = 0; i < a->n_passos; i++)
        if (a->pas[i].camp != b->pas[i].camp || a->pas[i].taula != b->pas[i].taula) return 0;
    return 1;
}

BD_TAULA *ResolCampAccesACampBD4(BD_TAULA *bd, const AccesACampBD4 *acces, int32_t *camp)
{
    if (camp) *camp = 0;
    if (!bd || !acces || acces->n_passos == 0 || !acces->pas) return nullptr;
    for (uint16_t k = 0; k + 1 < acces->n_passos; k++) {
        const PAS_ACCES_CAMP_BD4 &pas = acces->pas[k];
        if (pas.camp < 0 || pas.taula < 0 || (uint32_t)pas.camp >= DonaNCampsBD(bd)) return nullptr;
        bd = DonaTaulaAssociadaCampBD(bd, (uint32_t)pas.camp, (uint32_t)pas.taula);
        if (!bd) return nullptr;
    }
    int32_t i = acces->pas[acces->n_passos - 1].camp;
    if (i < 0 || (uint32_t)i >= DonaNCampsBD(bd)) return nullptr;
    if (camp) *camp = i;
    return bd;
}

char DonaTipusCampAccesACampBD4(BD_TAULA *bd, const AccesACampBD4 *acces)
{
    int32_t i;
    BD_TAULA *taula = ResolCampAccesACampBD4(bd, acces, &i);
    return taula ? DonaTipusCampBD(taula, 0, (uint32_t)i) : 0;
}
