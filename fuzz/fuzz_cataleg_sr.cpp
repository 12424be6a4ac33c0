// Reference-system catalogue tables from outside bytes (users edit the U_ tables): the input is the Geodes
// table, loaded whole, then searched by key with every flag combination, by prefix and record by record,
// and asked for units and descriptions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "compat/ui.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "refsys/unitats_sr.h"

namespace {

std::string g_folder;
char *g_directori = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_folder.empty()) {
        char tmpl[] = "/tmp/fuzz_cataleg_sr_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_folder = tmpl;
        std::atexit([] {
            AlliberaTaulesCatalegSR();
            std::error_code ec;
            std::filesystem::remove_all(g_folder, ec);
        });
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1; // no boxes: bad input is reported, and the report is not under test
        g_directori = strdup(compat::WindowsPath(g_folder).c_str());
        DirectoriTreball = g_directori;
    }
    std::string linux_path = g_folder + "/M_Geodes.dbf";
    FILE *f = ::fopen(linux_path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    AlliberaTaulesCatalegSR();
    if (ObreTaulesCatalegSR(CATALEG_SR_GEODES) == 1) return 0;
    char out[300];
    uint32_t n = DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA);
    for (uint32_t i = 0; i < n && i < 16; i++) {
        char clau[300];
        if (!LlegeixCampRegistreCatalegSR(clau, sizeof clau - 1, CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA, i,
                                          "ID_GEODES"))
            break;
        for (uint32_t flags : {1u, 3u, 0x41u, 0x43u})
            for (int ocurrencia : {-1, 0, 1})
                LlegeixCampCatalegSR(out, sizeof out - 1, "UNITATS", clau, ocurrencia, CATALEG_SR_GEODES, nullptr,
                                     nullptr, flags);
        DonaTaulaDescripcioSR(clau);
        DonaUnitatsSistemaReferencia(out, sizeof out, clau, nullptr);
        uint32_t *indexs = nullptr, m = 0;
        if (CercaPrefixCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA, "ID_GEODES", clau, &indexs, &m) == 0)
            free(indexs);
    }
    LlegeixCampCatalegSR(out, 0, "ID_PRJ", "", -1, CATALEG_SR_GEODES, "DESCGEODES", nullptr, 0x41);
    LlegeixCampCatalegSR(out, sizeof out - 1, "ID_PRJ", "x", 0, CATALEG_SR_GEODES, "UNITATS", nullptr, 0x43);
    return 0;
}
