// A layer's metadata read from its REL and its donor's REL, both from outside, then written to another
// REL and read again. The input is the layer's REL, optionally followed by a line "#DONANT#" and the
// text of "donantT.rel" beside it. Whatever they hold, nothing may crash, read out of bounds, leak, loop
// without end or write outside the working folder; a record written and read back is the record that was
// read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compat/paths.h"
#include "carpeta_fuzz.h"
#include "compat/ui.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "refsys/cataleg_sr.h"

using carpetafuzz::EscriuFitxer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_metadades_rel");
    const std::string &carpeta = carpetafuzz::g_carpeta;
    std::string text((const char *)data, size);
    std::string donant;
    size_t sep = text.find("#DONANT#");
    if (sep != std::string::npos) {
        donant = text.substr(sep + 8);
        text.erase(sep);
    }
    EscriuFitxer(carpeta + "/capaP.rel", text);
    EscriuFitxer(carpeta + "/donantT.rel", donant);
    std::string rel = compat::WindowsPath(carpeta + "/capaP.rel");
    std::string sortida = compat::WindowsPath(carpeta + "/sortidaP.rel");

    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    if (md && !(r & MD_ERROR) && EscriuMetadades(sortida.c_str(), md, ESCRIU_MD_REL_BUIT) == 0) {
        METADADES_CAPA *altre = nullptr;
        LlegeixMetadades(sortida.c_str(), &altre, nullptr, 0);
        if (!altre) abort();
        // What was written is read back as the same record. A first writing may leave out what is not
        // written back (a quality parameter without a measure): when the records differ, the record read
        // back must be a fixed point, written and read again unchanged.
        if (ComparaMetadades(md, altre, 0)) {
            std::string tercera = compat::WindowsPath(carpeta + "/terceraP.rel");
            METADADES_CAPA *tercer = nullptr;
            if (EscriuMetadades(tercera.c_str(), altre, ESCRIU_MD_REL_BUIT) == 0) {
                LlegeixMetadades(tercera.c_str(), &tercer, nullptr, 0);
                if (!tercer || ComparaMetadades(altre, tercer, 0)) abort();
            }
            AlliberaMetadades(tercer);
            std::filesystem::remove(carpeta + "/terceraP.rel");
        }
        AlliberaMetadades(altre);
    }
    AlliberaMetadades(md);
    // Nothing but the three RELs may be in the folder.
    for (const auto &e : std::filesystem::directory_iterator(carpeta)) {
        std::string n = e.path().filename().string();
        if (n != "capaP.rel" && n != "donantT.rel" && n != "sortidaP.rel" && n != "terceraP.rel") abort();
    }
    AlliberaCacheINI();
    std::filesystem::remove(carpeta + "/sortidaP.rel");
    std::filesystem::remove(carpeta + "/terceraP.rel");
    AlliberaTaulesCatalegSR();
    return 0;
}
