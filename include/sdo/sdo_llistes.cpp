// Lists of Oracle Spatial layers kept in a profile file (sections "INI_SDO" and "CAPES_SDO"), their order
// and their release.
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "sdo/sdotop.h"

namespace {

std::string ClauNumeradaSDO(const char *paraula, uint32_t i) { return FormataText("%s%u", paraula, (unsigned)i); }

std::string NomComplertSDO(const ENTRADA_CAPA_SDO *e)
{
    char b[512];
    if (e->propietari) snprintf(b, sizeof b, "%s.%s", e->propietari, e->taula ? e->taula : "");
    else snprintf(b, sizeof b, "%s", e->taula ? e->taula : "");
    return b;
}

} // namespace

void AlliberaLlistaCapesSDO(ENTRADA_CAPA_SDO **entrades, uint32_t *n)
{
    if (!entrades || !n) return;
    for (uint32_t i = 0; *entrades && i < *n; i++) {
        free((*entrades)[i].taula);
        free((*entrades)[i].propietari);
        free((*entrades)[i].CampGeometria);
    }
    free(*entrades);
    *entrades = nullptr;
    *n = 0;
}

int ComparaEntradesCapaSDO(const ENTRADA_CAPA_SDO *a, const ENTRADA_CAPA_SDO *b)
{
    return strcmp(NomComplertSDO(a).c_str(), NomComplertSDO(b).c_str());
}

int LlegeixLlistaCapesSDO(const char *fitxer, ENTRADA_CAPA_SDO **entrades, uint32_t *n, uint8_t tipus, char *dsn)
{
    if (!fitxer || !entrades || !n || ComprovaFitxerLlegible(fitxer, 0)) return 1;
    int compte = CompteClausNumeradesINI("CAPES_SDO", "Layer", fitxer, 1);
    *n = 0;
    if (compte > 0) {
        ENTRADA_CAPA_SDO *e = (ENTRADA_CAPA_SDO *)calloc((size_t)compte, sizeof(ENTRADA_CAPA_SDO));
        if (!e) {
            MostraErrorMancaMemoria();
            return 1;
        }
        for (uint32_t i = 1; i <= (uint32_t)compte; i++) {
            ENTRADA_CAPA_SDO &x = e[i - 1];
            char b[512] = "";
            LlegeixCadenaINI("CAPES_SDO", ClauNumeradaSDO("Layer", i).c_str(), "", b, sizeof b, fitxer);
            x.taula = strdup(TreuBlancsExtrems(b));
            b[0] = 0;
            LlegeixCadenaINI("CAPES_SDO", ClauNumeradaSDO("Propietari", i).c_str(), "", b, sizeof b, fitxer);
            x.propietari = strdup(b); // an absent key is an empty owner, not none
            if (tipus) {
                b[0] = 0;
                LlegeixCadenaINI("CAPES_SDO", ClauNumeradaSDO("Tipus", i).c_str(), "", b, sizeof b, fitxer);
                x.tipus = (uint8_t)atoi(b);
            }
            if (!x.taula || !x.propietari) {
                uint32_t m = (uint32_t)compte;
                AlliberaLlistaCapesSDO(&e, &m);
                MostraErrorMancaMemoria();
                return 1;
            }
        }
        *entrades = e;
        *n = (uint32_t)compte;
    }
    if (dsn) LlegeixCadenaINI("INI_SDO", "NomFitxer", "", dsn, MAX_PATH, fitxer);
    return 0;
}

int EscriuLlistaCapesSDO(const char *dsn, const char *fitxer, const ENTRADA_CAPA_SDO *entrades, uint32_t n,
                         uint8_t mostra, uint8_t tipus)
{
    if (!fitxer || !entrades || ComprovaFitxerEscrivible(fitxer, 0)) return 1;
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    EscriuCadenaINI("INI_SDO", nullptr, nullptr, fitxer);
    if (dsn) EscriuCadenaINI("INI_SDO", "NomFitxer", dsn, fitxer);
    EscriuCadenaINI("INI_SDO", "ordre", mostra ? "1" : "0", fitxer);
    EscriuCadenaINI("INI_SDO", "mostra_tipus_capa", mostra ? "1" : "0", fitxer);
    EscriuCadenaINI("CAPES_SDO", nullptr, nullptr, fitxer);
    for (uint32_t i = 0; i < n; i++) {
        EscriuCadenaINI("CAPES_SDO", ClauNumeradaSDO("Layer", i + 1).c_str(), entrades[i].taula ? entrades[i].taula : "",
                        fitxer);
        if (entrades[i].propietari)
            EscriuCadenaINI("CAPES_SDO", ClauNumeradaSDO("Propietari", i + 1).c_str(), entrades[i].propietari, fitxer);
        if (tipus)
            EscriuCadenaINI("CAPES_SDO", ClauNumeradaSDO("Tipus", i + 1).c_str(),
                            FormataText("%d", entrades[i].tipus).c_str(), fitxer);
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    return 0;
}
