// The corporate user lookup: the group of a user in the DBF table ("USUARI", "GRUP") that the parameter
// file names, found through the field search of the tables.
#include "dbf/usuari_corporatiu.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cerca.h"
#include "dbf/lect_dbf.h"
#include "general/missatge.h"
#include "general/textcomu.h"

int CercaUsuariTaulaDBF(const char *usuari, const char *taula, char **grup)
{
    if (grup) *grup = nullptr;
    if (!usuari || !taula) return 5;
    BDXP *b = LlegeixCapcaleraBDXP(taula, 0);
    if (!b) return 5;
    struct Allibera {
        BDXP *b;
        ~Allibera() { TancaIAlliberaBDXP(b); }
    } allibera{b};
    const int32_t camp_usuari = CercaIndexCamp(b, -1, "USUARI");
    if (camp_usuari < 0) return MostraMissatgeErrorId(399, "USUARI"), 5;
    const int32_t camp_grup = CercaIndexCamp(b, -1, "GRUP");
    if (camp_grup < 0) return MostraMissatgeErrorId(399, "GRUP"), 5;

    uint32_t n = 0, *registres = nullptr;
    // The header just read serves the search and the cell read too.
    if (!CercaValorCampBDXP(b, (uint32_t)camp_usuari, usuari, &n, &registres, nullptr, nullptr, 0, 0, 1, 1, 0)) {
        free(registres);
        return 5;
    }
    if (n == 0 || !registres) {
        free(registres);
        return 2;
    }
    const uint32_t registre = registres[0];
    free(registres);
    std::vector<char> cella((size_t)b->Camp[camp_grup].BytesPerCamp + 1, '\0');
    if (!LlegeixCellaBDXPObrint(b, (uint32_t)camp_grup, registre, cella.data())) return 5;
    const std::string nom_grup = RetallaBlancs(cella.data());
    if (nom_grup.empty()) return 3;
    char *text = DuplicaTextOAvisa(nom_grup);
    if (!text) return 5;
    if (grup) *grup = text;
    else free(text);
    return 1;
}
