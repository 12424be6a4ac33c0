// The parameter file "Talvera.par" with the corporate configuration, all from outside: the input is split
// at NUL bytes into the main file, the answer of the corporate table for the user ("CODE GROUP"), the
// group's file and the user's file. The main file is read whole through the layers, and the corporate
// configuration is read on its own; the record read is copied and released.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/paths.h"
#include "general/LecQXPar.h"
#include "general/ini.h"
#include "refsys/parametres_sr.h"

#include "edicio_dbf_fuzz.h"

namespace {

std::string g_resposta;

// The corporate table's answer comes from the input: a code and a group name.
int CercaDeFuzz(const char *usuari, const char *taula, char **grup)
{
    *grup = nullptr;
    int codi = atoi(g_resposta.c_str());
    size_t blanc = g_resposta.find(' ');
    if (blanc != std::string::npos) *grup = strdup(g_resposta.c_str() + blanc + 1);
    return codi;
}

// A group name that may name a file of the working folder (the reader refuses others itself).
bool NomSimple(const std::string &nom)
{
    if (nom.empty() || nom.size() > 40) return false;
    for (char c : nom)
        if (!isalnum((unsigned char)c) && c != '_') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string carpeta = fuzzdbf::Carpeta("fuzz_talvera_par");
    GanxoCercaGrupUsuari = CercaDeFuzz;
    std::vector<std::string> parts(4);
    size_t k = 0;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0 && k + 1 < parts.size()) k++;
        else parts[k] += char(data[i]);
    }
    g_resposta = parts[1];
    char usuari[MIDA_NOM_USUARI_CORPORATIU] = "";
    DWORD n = sizeof usuari;
    if (!GetUserNameA(usuari, &n)) usuari[0] = 0;

    std::vector<std::string> escrits = {carpeta + "/Talvera.par", carpeta + "/users.dbf"};
    size_t blanc = g_resposta.find(' ');
    std::string grup = blanc == std::string::npos ? "" : g_resposta.substr(blanc + 1);
    if (NomSimple(grup)) escrits.push_back(carpeta + "/" + grup + "_Talvera.par");
    if (NomSimple(usuari)) escrits.push_back(carpeta + "/" + usuari + "_Talvera.par");
    fuzzdbf::Escriu(escrits[0], reinterpret_cast<const uint8_t *>(parts[0].data()), parts[0].size());
    fuzzdbf::Escriu(escrits[1], reinterpret_cast<const uint8_t *>("table"), 5);
    for (size_t i = 2; i < escrits.size(); i++)
        fuzzdbf::Escriu(escrits[i], reinterpret_cast<const uint8_t *>(parts[i].data()), parts[i].size());
    const std::string par = compat::WindowsPath(escrits[0]);

    char fitxer_grup[260], fitxer_usuari[260], nom[MIDA_NOM_USUARI_CORPORATIU], taula[260], queixa[260], info[260],
        registre[260];
    int r = LlegeixConfiguracioCorporativa(par.c_str(), fitxer_grup, fitxer_usuari, nom, taula, queixa, info,
                                           registre, 0);
    if (r < CORPORATIU_NO || r > CORPORATIU_ERROR) abort();
    PARAMETRES_APLICACIO p{};
    if (InicialitzaParametresAplicacio(&p)) {
        LlegeixParametresAplicacio(par.c_str(), &p, PARAMETRES_TOTS, 0, 0);
        PARAMETRES_APLICACIO copia{};
        if (CopiaParametresAplicacio(&p, &copia) == 0) AlliberaParametresAplicacio(&copia);
    }
    AlliberaParametresAplicacio(&p);

    // The next input is read afresh, and its files go.
    for (const std::string &f : escrits) {
        OblidaFitxerINI(compat::WindowsPath(f).c_str());
        ::remove(f.c_str());
    }
    AlliberaCacheINI();
    return 0;
}
