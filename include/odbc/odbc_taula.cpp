// Descriptions of ODBC tables and columns: release, deep copy and comparison.
#include "odbc/odbc_taula.h"

#include <cstdlib>
#include <cstring>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/missatge.h"

namespace {

bool DuplicaText(char **desti, const char *origen)
{
    *desti = nullptr;
    if (!origen) return true;
    *desti = strdup(origen);
    return *desti != nullptr;
}

bool TextsIguals(const char *a, const char *b)
{
    if (!a || !b) return a == b;
    return strcmp(a, b) == 0;
}

void Allibera(char *&text)
{
    free(text);
    text = nullptr;
}

} // namespace

void AlliberaCampODBC(CAMP_ODBC *camp)
{
    if (!camp) return;
    Allibera(camp->NomCamp);
    AlliberaText4Llengues(&camp->descripcio);
    Allibera(camp->DefinicioURL);
    Allibera(camp->TipusOriginal);
    AlliberaText4Llengues(&camp->separador);
    Allibera(camp->ValorDefecte);
    if (camp->TaulesAssociades) {
        // The array belongs to the field only while its kind says so.
        if (camp->visible == 3)
            for (uint32_t i = 0; i < camp->NTaulesAssociades; i++) AlliberaBD(&camp->TaulesAssociades[i]);
        if (camp->visible == 3) free(camp->TaulesAssociades);
    }
    AlliberaQualitat(&camp->qualitat);
    memset(camp, 0, sizeof *camp);
}

void AlliberaTaulaODBC(TAULA_ODBC *taula)
{
    if (!taula) return;
    Allibera(taula->directori);
    Allibera(taula->propietari);
    Allibera(taula->taula);
    Allibera(taula->TipusTaula);
    Allibera(taula->comentari);
    for (int32_t i = 0; taula->camp && i < taula->ncamps; i++) AlliberaCampODBC(&taula->camp[i]);
    free(taula->camp);
    memset(taula, 0, sizeof *taula);
}

void AlliberaTipusDadesODBC(TIPUS_DADES_ODBC *tipus, uint32_t n)
{
    for (uint32_t i = 0; tipus && i < n; i++) {
        Allibera(tipus[i].NomTipus);
        Allibera(tipus[i].PrefixLiteral);
        Allibera(tipus[i].SufixLiteral);
        Allibera(tipus[i].ParametresCreacio);
    }
}

int CopiaCampODBC(CAMP_ODBC *desti, const CAMP_ODBC *origen)
{
    *desti = *origen;
    desti->NomCamp = desti->DefinicioURL = desti->TipusOriginal = desti->ValorDefecte = nullptr;
    desti->descripcio = {};
    desti->separador = {};
    desti->qualitat = {};
    desti->TaulesAssociades = nullptr;
    desti->NTaulesAssociades = 0;
    bool ok = DuplicaText(&desti->NomCamp, origen->NomCamp) &&
              DuplicaText(&desti->DefinicioURL, origen->DefinicioURL) &&
              DuplicaText(&desti->TipusOriginal, origen->TipusOriginal) &&
              DuplicaText(&desti->ValorDefecte, origen->ValorDefecte) &&
              CopiaText4Llengues(&desti->descripcio, &origen->descripcio) == 0 &&
              CopiaText4Llengues(&desti->separador, &origen->separador) == 0 &&
              CopiaMesuresQualitat(&desti->qualitat, &origen->qualitat, nullptr) == 0;
    if (ok && origen->visible == 3 && origen->TaulesAssociades && origen->NTaulesAssociades)
        ok = CopiaTaulesAssociades(&desti->TaulesAssociades, &desti->NTaulesAssociades,
                                   origen->TaulesAssociades, origen->NTaulesAssociades) == 0;
    if (!ok) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

int CopiaTaulaODBC(TAULA_ODBC *desti, const TAULA_ODBC *origen)
{
    *desti = *origen;
    desti->camp = nullptr;
    desti->ncamps = 0;
    if (!DuplicaText(&desti->directori, origen->directori) ||
        !DuplicaText(&desti->propietari, origen->propietari) || !DuplicaText(&desti->taula, origen->taula) ||
        !DuplicaText(&desti->TipusTaula, origen->TipusTaula) ||
        !DuplicaText(&desti->comentari, origen->comentari)) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (origen->ncamps <= 0 || !origen->camp) return 0;
    desti->camp = (CAMP_ODBC *)calloc((size_t)origen->ncamps, sizeof(CAMP_ODBC));
    if (!desti->camp) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (int32_t i = 0; i < origen->ncamps; i++) {
        // Counted before the copy: a half-copied field is still released with the table.
        desti->ncamps = i + 1;
        if (CopiaCampODBC(&desti->camp[i], &origen->camp[i])) return 1;
    }
    return 0;
}

int ComparaTaulaODBC(const TAULA_ODBC *a, const TAULA_ODBC *b, int flags)
{
    bool mostra = (flags & COMPARA_BD_MOSTRA) != 0;
    if (!a || !b) return a == b ? 0 : 1;
    if (!TextsIguals(a->directori, b->directori) || !TextsIguals(a->propietari, b->propietari) ||
        !TextsIguals(a->taula, b->taula) || !TextsIguals(a->TipusTaula, b->TipusTaula) ||
        !TextsIguals(a->comentari, b->comentari)) {
        if (mostra) MostraMissatgeError("Different ODBC table names");
        return 1;
    }
    if (a->ncamps != b->ncamps || (!a->camp) != (!b->camp)) {
        if (mostra) MostraMissatgeError("Different number of ODBC fields");
        return 1;
    }
    for (int32_t i = 0; a->camp && i < a->ncamps; i++) {
        const CAMP_ODBC &p = a->camp[i], &q = b->camp[i];
        if (!TextsIguals(p.NomCamp, q.NomCamp) || p.TipusDadesSQL != q.TipusDadesSQL ||
            p.precisio != q.precisio || p.escala != q.escala || p.visible != q.visible ||
            !TextsIguals(p.TipusOriginal, q.TipusOriginal) ||
            ComparaText4Llengues(&p.descripcio, &q.descripcio) != 0) {
            if (mostra) MostraMissatgeError("Different ODBC field");
            return 1;
        }
    }
    return 0;
}
