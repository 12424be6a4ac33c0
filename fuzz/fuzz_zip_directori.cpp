// Fuzzes the zip side of the package reader: the listing of an archive, then whole extractions of it as a
// plain ".zip" and as a ".qxzx" into a scratch folder, checking that nothing extracted lands outside the
// target folder and that the directory stays consistent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <minizip/unzip.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/temporal.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"

namespace fs = std::filesystem;

namespace {

std::string Win(const std::string &cami) { return compat::WindowsPath(cami); }

void Comprova(const DIRECTORI_QXZ *d)
{
    if (d->n_entrades > d->capacitat) std::abort();
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        if (!e.cami_paquet || !e.cami_disc) std::abort();
        if (e.tipus_ubicacio != UBICACIO_QXZ_SENSE_UNITAT && e.tipus_ubicacio != UBICACIO_QXZ_INTACTE) std::abort();
    }
}

// Only the inputs, the target folder, the temporary folder and a map made beside the package may appear.
void ComprovaRes(const std::string &carpeta, const char *esperat)
{
    for (const auto &f : fs::directory_iterator(carpeta)) {
        std::string nom = f.path().filename().string();
        if (std::strstr(esperat, ("|" + nom + "|").c_str()) == nullptr) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_zip");
    const std::string arrel = carpetafuzz::g_carpeta;
    std::error_code ec;
    for (const auto &f : fs::directory_iterator(arrel)) fs::remove_all(f.path(), ec);
    const std::string fons = arrel + "/a/b";
    const std::string desti = fons + "/desti";
    fs::create_directories(desti);
    fs::create_directories(arrel + "/temp");
    DefineixDirectoriTemporal(Win(arrel + "/temp").c_str());
    for (const char *nom : {"/in.zip", "/in.qxzx"}) {
        std::ofstream out(fons + nom, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }

    if (void *zip = ObreLecturaZipQXZ(Win(fons + "/in.zip").c_str())) {
        int32_t arrel_zip = 0, compte = 0;
        if (DIRECTORI_QXZ *d = LlegeixDirectoriZip(zip, "in.zip", Win(desti).c_str(), &arrel_zip, &compte)) {
            Comprova(d);
            if (arrel_zip < -1 || arrel_zip >= int32_t(d->n_entrades) || compte < 0) std::abort();
            unzClose(zip);
            AlliberaDirectoriQXZ(d);
        }
    }

    for (const char *nom : {"/in.zip", "/in.qxzx"}) {
        DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(Win(desti).c_str(), Win(fons + nom).c_str(), 0, 0, nullptr,
                                                  nullptr, nullptr, nullptr, 0, nullptr);
        ComprovaRes(arrel, "|a|temp|");
        ComprovaRes(arrel + "/a", "|b|");
        ComprovaRes(fons, "|in.zip|in.qxzx|desti|in_tmp.qxm|");
        if (!fs::is_empty(arrel + "/temp")) std::abort(); // the relationships working file is gone
        if (d) {
            Comprova(d);
            for (uint32_t i = 0; i < d->n_entrades; i++) {
                const ENTRADA_QXZ &e = d->entrades[i];
                bool mapa = e.cami_disc == e.cami_paquet;
                if (e.fitxer_de_treball && !mapa && !EsCamiDinsCarpeta(e.cami_disc, Win(desti).c_str())) std::abort();
            }
            EsborraFitxersDirectoriQXZ(d, Win(arrel).c_str());
            AlliberaDirectoriQXZ(d);
        }
        fs::remove_all(desti, ec);
        fs::create_directories(desti);
    }
    return 0;
}
