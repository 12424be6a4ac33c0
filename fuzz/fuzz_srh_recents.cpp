// The launcher's list of recent reference systems from outside bytes: the first byte chooses adding or
// removing, the rest is an exchange file and the launcher's parameter file, separated by the first NUL.
// The merge must never make a list longer than twenty sections, nor longer than it was, beyond the one
// new system an addition may bring.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <windows.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/temporal.h"
#include "refsys/recents_sr.h"

namespace {

// Every numbered section of recent systems that holds keys, whatever the gaps between the numbers: the
// library fills the first free number, so the unbroken run from 1 may grow by more than one entry.
uint32_t Seccions(const char *par)
{
    const std::string prefix = PREFIX_SECCIO_SRH_RECENT;
    uint32_t n_seccions = 0, n = 0;
    char **seccions = DonaLlistaSeccionsINI(par, &n_seccions);
    for (uint32_t i = 0; seccions && i < n_seccions; i++) {
        const char *s = seccions[i];
        if (strlen(s) <= prefix.size() || _strnicmp(s, prefix.c_str(), prefix.size())) continue;
        const char *num = s + prefix.size();
        bool numero = num[0] >= '1' && num[0] <= '9';
        for (const char *c = num; numero && *c; c++) numero = *c >= '0' && *c <= '9';
        if (!numero) continue;
        uint32_t k = 0;
        char **claus = DonaLlistaClausINI(par, s, &k);
        AlliberaLlistaClausINI(claus);
        if (k) n++;
    }
    AlliberaLlistaSeccionsINI(seccions);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &carpeta = carpetafuzz::g_carpeta;
    if (carpetafuzz::Prepara("fuzz_srh_recents")) {
        std::atexit([] {
            AlliberaCacheINI();
            AlliberaDirectoriTemporal();
        });
        DefineixDirectoriTemporal((compat::WindowsPath(carpeta) + "\\").c_str());
    }
    if (size == 0) return 0;
    const int afegeix = data[0] & 1;
    const uint8_t *resta = data + 1;
    size_t n = size - 1;
    const uint8_t *separador = (const uint8_t *)memchr(resta, 0, n);
    size_t n_intercanvi = separador ? (size_t)(separador - resta) : n;
    const std::string intercanvi = compat::WindowsPath(carpeta + "/EXLQ0001.mse");
    char par[MAX_PATH];
    DonaNomFitxerParDirectQX(par);
    OblidaFitxerINI(intercanvi.c_str());
    OblidaFitxerINI(par);
    carpetafuzz::EscriuFitxer(carpeta + "/EXLQ0001.mse", (const char *)resta, n_intercanvi);
    if (separador) carpetafuzz::EscriuFitxer(carpeta + "/DirectQX.par", (const char *)separador + 1, n - n_intercanvi - 1);
    else std::remove((carpeta + "/DirectQX.par").c_str());

    uint32_t abans = Seccions(par);
    OblidaFitxerINI(par);
    ActualitzaSRHRecents(intercanvi.c_str(), afegeix);
    OblidaFitxerINI(par);
    uint32_t despres = Seccions(par);
    if (afegeix ? despres > (abans < MAX_SRH_RECENTS ? abans + 1 : abans) : despres > abans) abort();
    OblidaFitxerINI(par);
    OblidaFitxerINI(intercanvi.c_str());
    return 0;
}
