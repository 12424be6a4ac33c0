// The language tables of the metadata.
#include "metadata/idiomes.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "metadata/metadades.h"

namespace {

DBF_EN_MEMORIA g_taula_idiomes;
DBF_EN_MEMORIA g_taula_sinonims;
bool g_idiomes_preparada;
uint32_t g_camp_id_lang;
// Positions of "cat", "spa" and "eng" in the sorted records.
int32_t g_registre_principal[3] = {-1, -1, -1};
const char *const kCodisPrincipals[3] = {"cat", "spa", "eng"};

// The codes found in the loaded table with the name asked (code, then name): every REL names its languages,
// and each search scanned the table's cells. Forgotten when the table is closed.
struct CodiTrobat {
    std::string codi, nom;
};
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::unordered_map<std::string, CodiTrobat> &g_codis_trobats = *new std::unordered_map<std::string, CodiTrobat>;
const size_t kMaximCodisTrobats = 256;

void RegistraTancament()
{
    static bool registrat = false;
    if (!registrat) {
        registrat = true;
        atexit(TancaTaulesIdiomes);
    }
}

bool Carrega(DBF_EN_MEMORIA *taula, const char *nom)
{
    RegistraTancament();
    // A file that is not a DBF loads nothing and is not a failure of the loader: it is one here.
    return CarregaDBFEnMemoria(taula, nom, DBF_MEMORIA_AVISA | DBF_MEMORIA_CERCA_CARPETES) == 0 && taula->table &&
           taula->records;
}

} // namespace

int ObreTaulaIdiomes(void)
{
    if (g_idiomes_preparada) return 0;
    if (!Carrega(&g_taula_idiomes, "language.dbf")) return 1;
    int32_t camp = CercaIndexCamp(g_taula_idiomes.table, -1, "ID_LANG");
    if (camp < 0 || OrdenaDBFEnMemoriaPerCamp(&g_taula_idiomes, uint32_t(camp)) != 0) return 2;
    g_camp_id_lang = uint32_t(camp);
    for (int i = 0; i < 3; i++) g_registre_principal[i] = CercaDBFEnMemoria(&g_taula_idiomes, g_camp_id_lang, kCodisPrincipals[i]);
    g_idiomes_preparada = true;
    return 0;
}

int ObreTaulaSinonimsIdiomes(void)
{
    return Carrega(&g_taula_sinonims, "lang_sin.dbf") ? 0 : 1;
}

char *NormalitzaCodiIdioma(char *codi)
{
    if (!codi) return codi;
    for (const char *c : kCodisPrincipals)
        if (strcmp(codi, c) == 0) return codi;
    if (ObreTaulaSinonimsIdiomes() != 0) return codi;
    const BDXP *bd = g_taula_sinonims.table;
    if (bd->ncamps < 2) return codi;
    std::vector<char> cella(DonaAmpladaMaximaCampsBDXP(bd, -1) + 1);
    for (uint32_t r = 0; r < bd->nRegistres; r++) {
        if (g_taula_sinonims.records[r][0] == '*') continue; // deleted
        DonaCellaDBFEnMemoria(&g_taula_sinonims, 0, r, cella.data());
        if (strcmp(cella.data(), codi) != 0) continue;
        DonaCellaDBFEnMemoria(&g_taula_sinonims, 1, r, cella.data());
        // The table is data: a longer value must not run past a code buffer.
        CopiaCadenaAcotada(codi, cella.data(), MIDA_CODI_IDIOMA_MD);
        break;
    }
    return codi;
}

void TancaTaulesIdiomes(void)
{
    g_codis_trobats.clear();
    AlliberaDBFEnMemoria(&g_taula_idiomes);
    AlliberaDBFEnMemoria(&g_taula_sinonims);
    g_idiomes_preparada = false;
    for (int32_t &r : g_registre_principal) r = -1;
}

const DBF_EN_MEMORIA *DonaTaulaIdiomes(void)
{
    return g_idiomes_preparada ? &g_taula_idiomes : nullptr;
}

uint32_t DonaCampIdLangTaulaIdiomes(void)
{
    return g_camp_id_lang;
}

int32_t DonaRegistreIdiomaPrincipal(const char *codi)
{
    for (int i = 0; i < 3; i++)
        if (codi && strcmp(codi, kCodisPrincipals[i]) == 0) return g_registre_principal[i];
    return -1;
}

int CercaCodiTaulaIdiomes(const char *codi, const char *camp_nom, char *codi_taula, size_t mida_codi, char *nom,
                          size_t mida_nom)
{
    if (!codi || !codi[0] || !g_idiomes_preparada) return 0;
    std::string clau = std::string(codi) + '\n' + (camp_nom ? camp_nom : "\x01");
    if (auto it = g_codis_trobats.find(clau); it != g_codis_trobats.end()) {
        CopiaCadenaAcotada(codi_taula, it->second.codi.c_str(), mida_codi);
        CopiaCadenaAcotada(nom, it->second.nom.c_str(), mida_nom);
        return 1;
    }
    const BDXP *bd = g_taula_idiomes.table;
    std::vector<char> cella(DonaAmpladaMaximaCampsBDXP(bd, -1) + 1);
    // The table's codes are in lower case: the sorted search finds them at once; another spelling of the
    // case is found by the scan.
    char minuscules[MIDA_CODI_IDIOMA_MD * 4];
    CopiaCadenaAcotada(minuscules, codi, sizeof minuscules);
    for (char *c = minuscules; *c; c++) *c = char(tolower((unsigned char)*c));
    int32_t posicio = CercaDBFEnMemoria(&g_taula_idiomes, g_camp_id_lang, minuscules);
    if (posicio < 0 || g_taula_idiomes.records[posicio][0] == '*' ||
        (DonaCellaDBFEnMemoria(&g_taula_idiomes, g_camp_id_lang, uint32_t(posicio), cella.data()),
         _stricmp(cella.data(), codi) != 0)) {
        posicio = -1;
        for (uint32_t r = 0; r < bd->nRegistres && posicio < 0; r++) {
            if (g_taula_idiomes.records[r][0] == '*') continue; // deleted
            DonaCellaDBFEnMemoria(&g_taula_idiomes, g_camp_id_lang, r, cella.data());
            if (_stricmp(cella.data(), codi) == 0) posicio = int32_t(r);
        }
        if (posicio < 0) return 0;
    }
    DonaCellaDBFEnMemoria(&g_taula_idiomes, g_camp_id_lang, uint32_t(posicio), cella.data());
    CopiaCadenaAcotada(codi_taula, cella.data(), mida_codi);
    CodiTrobat trobat;
    trobat.codi = cella.data();
    int32_t camp = camp_nom ? CercaIndexCamp(bd, -1, camp_nom) : -1;
    DonaCellaDBFEnMemoria(&g_taula_idiomes, camp < 0 ? 2u : uint32_t(camp), uint32_t(posicio), cella.data());
    CopiaCadenaAcotada(nom, cella.data(), mida_nom);
    trobat.nom = cella.data();
    if (g_codis_trobats.size() >= kMaximCodisTrobats) g_codis_trobats.clear();
    g_codis_trobats.emplace(std::move(clau), std::move(trobat));
    return 1;
}
