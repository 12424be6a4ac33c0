// Profile files from outside bytes: the input is read through the profile cache, every section and key
// is listed and read, one key is written, and the file is written back. The written file must read back
// to the same sections, keys and values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/ini.h"

namespace {

using Contingut = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

std::vector<std::string> Noms(const char *seccio, const std::string &cami)
{
    std::vector<std::string> noms;
    char curt[64];
    char *llarg = nullptr;
    GPPS_QL(seccio, nullptr, "", curt, sizeof curt, cami.c_str(), &llarg);
    for (const char *p = llarg ? llarg : curt; *p; p += strlen(p) + 1) noms.push_back(p);
    free(llarg);
    return noms;
}

Contingut Llegeix(const std::string &cami)
{
    Contingut c;
    std::vector<std::string> seccions = Noms(nullptr, cami);
    for (size_t i = 0; i < seccions.size() && i < 200; i++) {
        std::vector<std::pair<std::string, std::string>> claus;
        std::vector<std::string> noms = Noms(seccions[i].c_str(), cami);
        for (size_t k = 0; k < noms.size() && k < 200; k++) {
            char curt[32];
            char *llarg = nullptr;
            GPPS_QL(seccions[i].c_str(), noms[k].c_str(), "", curt, sizeof curt, cami.c_str(), &llarg);
            claus.emplace_back(noms[k], llarg ? llarg : curt);
            free(llarg);
        }
        c.emplace_back(seccions[i], claus);
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_ini");
    std::string linux_path = carpetafuzz::g_carpeta + "/input.ini";
    carpetafuzz::EscriuFitxer(linux_path, (const char *)data, size);
    std::string cami = compat::WindowsPath(linux_path);

    Contingut abans = Llegeix(cami);
    char b[16];
    LlegeixSeccioINI(abans.empty() ? "S" : abans[0].first.c_str(), b, sizeof b, cami.c_str(), nullptr);
    if (EscriuCadenaINI("Fuzz", "Key", " value ", cami.c_str())) {
        abans = Llegeix(cami);
        EscriuCadenaINI(nullptr, nullptr, nullptr, cami.c_str());
        // The file written back holds exactly what the cache held.
        Contingut despres = Llegeix(cami);
        if (despres != abans) abort();
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, cami.c_str());
    DesaTotsFitxersINI();
    return 0;
}
