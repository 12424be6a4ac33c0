// The running program as a processing step of a lineage. The build date comes from the program itself:
// it is started again with "/DATA_COMPILACIO=<file>" "/SAC" "/MUT" and writes the date as the first line
// of that file. Whatever it writes is outside input: the program gets a time-out, and only a short line of
// printable characters is taken from the file.
#include "metadata/qualitat_procesactual.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/executa.h"
#include "general/fitxer.h"
#include "general/stb.h"
#include "general/temporal.h"

int EnregistraLlinatge = 1;
uint8_t ProcesActualEnregistrat = 0;

namespace {

char g_data_compilacio[MIDA_DATA_COMPILACIO + 1];

// The first line of the file, at most MIDA_DATA_COMPILACIO characters; empty when it holds anything but
// printable characters before its end.
std::string PrimeraLiniaData(const char *fitxer)
{
    FILE *f = ObreFitxer(fitxer, "rt");
    if (!f) return std::string();
    char linia[MIDA_DATA_COMPILACIO + 1];
    size_t n = fread(linia, 1, MIDA_DATA_COMPILACIO, f);
    fclose(f);
    std::string r;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)linia[i];
        if (c == '\n' || c == '\r') break;
        if (c < 0x20 || c > 0x7e) return std::string();
        r += (char)c;
    }
    return r;
}

} // namespace

const char *DonaDataCompilacioPrograma(const char *programa)
{
    g_data_compilacio[0] = 0;
    if (!programa || EsCadenaBuida(programa)) return g_data_compilacio;
    char extensio[8];
    DonaExtensioFitxer(extensio, sizeof extensio, programa);
    // A web-service program is never run.
    if (strcmp(extensio, "cgi") == 0) return g_data_compilacio;
    char *temporal = DonaNomFitxerTemporal("TMP", ".$$$");
    if (!temporal) return g_data_compilacio;
    // The name is taken now, so that nothing else stands there when the program writes to it.
    if (FILE *f = ObreFitxer(temporal, "wbx")) {
        fclose(f);
        std::string argument = std::string("/DATA_COMPILACIO=") + temporal;
        const char *arguments[] = {programa, argument.c_str(), "/SAC", "/MUT"};
        DWORD codi = 1;
        if (ExecutaIEsperaArgumentsAmbLimit(4, arguments, LIMIT_DATA_COMPILACIO_MS, &codi) == 0 && codi == 0)
            CopiaCadenaAcotada(g_data_compilacio, PrimeraLiniaData(temporal).c_str(), sizeof g_data_compilacio);
    }
    if (AccesFitxer(temporal, 0) == 0) EsborraFitxer(temporal);
    free(temporal);
    return g_data_compilacio;
}

char *DonaCopiaLiniaComandes(void)
{
    const char *linia = GetCommandLineA();
    return strdup(linia ? linia : "");
}

void DonaNomCurtProces(char *out, size_t size, const char *nom, const char *ordre)
{
    if (!out || size == 0) return;
    out[0] = 0;
    std::string r;
    if (nom && !EsCadenaBuida(nom)) {
        char sense[MAX_PATH];
        r = TreuExtensio(sense, sizeof sense, nom);
    } else if (ordre) {
        for (size_t i = 0; ordre[i]; i++) {
            char c = ordre[i];
            if (c == ' ' || c == '.' || (c == ':' && i != 1)) break;
            r += c;
        }
    }
    if (EsCadenaBuida(r.c_str())) r = stb(0, 6351, IDIOMA_ACTUAL);
    CopiaCadenaAcotada(out, r.c_str(), size);
}
