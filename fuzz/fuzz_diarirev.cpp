// Rollback journals found beside a layer: whatever their bytes, the roll-back writes only the files of the
// journal's own folder that the journal names, keeps them within what it holds, and either removes the
// journal or leaves it for the next one (a file it could not put back). The same bytes as a journal kept
// for an undo: put back only when whole, through a journal of its own that is gone afterwards.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/diarirev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_diarirev");
    const std::string &c = carpetafuzz::g_carpeta;
    std::filesystem::remove_all(c);
    std::filesystem::create_directories(c + "/capa");
    const std::string capa = c + "/capa/capa.arc";
    carpetafuzz::EscriuFitxer(capa, std::string(200, 'a'));
    carpetafuzz::EscriuFitxer(c + "/capa/capa.nod", std::string(40, 'n'));
    carpetafuzz::EscriuFitxer(c + "/fora.txt", "outside");
    carpetafuzz::EscriuFitxer(capa + ".rev", reinterpret_cast<const char *>(data), size);
    const bool fet = DesfesDiariReversio(compat::WindowsPath(capa).c_str());
    // Nothing outside the journal's folder is touched.
    if (carpetafuzz::LlegeixFitxer(c + "/fora.txt") != "outside") abort();
    if (fet && std::filesystem::exists(capa + ".rev")) abort();
    std::filesystem::remove(capa + ".rev");
    carpetafuzz::EscriuFitxer(c + "/desat.rev", reinterpret_cast<const char *>(data), size);
    AplicaDiariReversioDesat(compat::WindowsPath(capa).c_str(), compat::WindowsPath(c + "/desat.rev").c_str());
    if (carpetafuzz::LlegeixFitxer(c + "/fora.txt") != "outside") abort();
    if (std::filesystem::exists(capa + ".rev")) abort();
    return 0;
}
