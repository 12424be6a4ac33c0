// Reference-system catalogue tables from outside bytes (users edit the U_ tables): the first byte chooses
// the table of the catalogue (and its user table), the rest is the file, loaded whole, then searched by key
// with every flag combination, by prefix and record by record, and asked for units and descriptions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "refsys/unitats_sr.h"

namespace {

char *g_directori = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &carpeta = carpetafuzz::g_carpeta;
    if (carpetafuzz::Prepara("fuzz_cataleg_sr")) {
        std::atexit([] { AlliberaTaulesCatalegSR(); });
        g_directori = strdup(compat::WindowsPath(carpeta).c_str());
        DirectoriTreball = g_directori;
    }
    // The first byte: the table (its number, modulo the catalogue's entries) and, with 0x10, the same bytes
    // as its user table too.
    if (size == 0) return 0;
    const int entrada = data[0] % N_ENTRADES_CATALEG_SR;
    const bool usuari = data[0] & 0x10;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(carpeta, ec)) std::filesystem::remove(e.path(), ec);
    for (const char *prefix : {PREFIX_CATALEG_SR_MESTRA, PREFIX_CATALEG_SR_USUARI}) {
        if (prefix[0] == 'U' && !usuari) continue;
        carpetafuzz::EscriuFitxer(carpeta + "/" + prefix + CatalegSR[entrada].NomFitxer, (const char *)data + 1,
                                  size - 1);
    }

    AlliberaTaulesCatalegSR();
    if (ObreTaulesCatalegSR(entrada) == 1) return 0;
    char out[300];
    const char *camp_clau = CatalegSR[entrada].CampClau;
    if (!camp_clau) {
        // The profile entry: sections and keys by name.
        for (const char *seccio : {"UTM", "Lambert_Conformal_Conic", "", "x"})
            for (const char *clau : {"NParametres", "Parametre1", ""})
                LlegeixCampCatalegSR(out, sizeof out - 1, clau, seccio, -1, entrada, nullptr, nullptr, 3);
        return 0;
    }
    char camp_mestra[11], camp_usuari[11];
    bool descripcions = DonaCampsDescripcioCatalegSR(entrada, camp_mestra, camp_usuari) == 0;
    for (int quina : {TAULA_CATALEG_SR_MESTRA, TAULA_CATALEG_SR_USUARI}) {
        uint32_t n = DonaNRegistresCatalegSR(entrada, quina);
        for (uint32_t i = 0; i < n && i < 16; i++) {
            char clau[300];
            if (!LlegeixCampRegistreCatalegSR(clau, sizeof clau - 1, entrada, quina, i, camp_clau)) break;
            for (uint32_t flags : {1u, 3u, 0x41u, 0x43u})
                for (int ocurrencia : {-1, 0, 1}) {
                    LlegeixCampCatalegSR(out, sizeof out - 1, camp_clau, clau, ocurrencia, entrada, nullptr, nullptr,
                                         flags);
                    if (entrada == CATALEG_SR_GEODES)
                        LlegeixCampCatalegSR(out, sizeof out - 1, "UNITATS", clau, ocurrencia, entrada, nullptr,
                                             nullptr, flags);
                }
            if (descripcions)
                LlegeixDescripcioCatalegSR(out, sizeof out - 1, clau, -1, entrada, nullptr, nullptr, 0x40, nullptr);
            if (entrada == CATALEG_SR_GEODES) {
                DonaTaulaDescripcioSR(clau);
                DonaUnitatsSistemaReferencia(out, sizeof out, clau, nullptr);
            }
            uint32_t *indexs = nullptr, m = 0;
            if (CercaPrefixCatalegSR(entrada, quina, camp_clau, clau, &indexs, &m) == 0) {
                // A record's own key, as read, finds that record again (a key of plain printable ASCII
                // without leading blanks, which no conversion or trimming changes). The read trims and
                // converts, so the stored field itself is looked at.
                const TAULA_CATALEG_SR &t =
                    quina == TAULA_CATALEG_SR_MESTRA ? CatalegSR[entrada].Mestra : CatalegSR[entrada].Usuari;
                const int32_t ic = CercaIndexCamp(t.Taula, -1, camp_clau);
                bool pla = ic >= 0 && t.Taula->Camp[ic].BytesPerCamp > 0;
                if (pla) {
                    const char *camp = t.Registres[i] + t.Taula->Camp[ic].BytesAcumulats;
                    pla = (unsigned char)camp[0] > ' ';
                    for (uint32_t k = 0; pla && k < t.Taula->Camp[ic].BytesPerCamp && camp[k]; k++)
                        pla = camp[k] >= ' ' && camp[k] < 0x7F;
                }
                bool trobat = false;
                for (uint32_t k = 0; k < m; k++) trobat = trobat || indexs[k] == i;
                if (pla && !trobat) abort();
                free(indexs);
            }
        }
    }
    LlegeixCampCatalegSR(out, 0, camp_clau, "", -1, entrada, camp_clau, nullptr, 0x41);
    LlegeixCampCatalegSR(out, sizeof out - 1, camp_clau, "x", 0, entrada, camp_clau, nullptr, 0x43);
    return 0;
}
