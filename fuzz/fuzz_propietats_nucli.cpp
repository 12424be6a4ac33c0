// Fuzzes the reader of a package's core properties: the bytes as a core-properties part, read, written back
// as a part and read again; the part written must always read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "compat/paths.h"
#include "qxz/qxz_opc.h"

#include "carpeta_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_propietats_nucli");
    std::string entrada = carpetafuzz::g_carpeta + "/core.xml", sortida = carpetafuzz::g_carpeta + "/escrit.xml";
    carpetafuzz::EscriuFitxer(entrada, reinterpret_cast<const char *>(data), size);
    PROPIETATS_NUCLI_QXZ p;
    if (LlegeixPropietatsNucliXML(&p, compat::WindowsPath(entrada).c_str()) == 0) {
        if (EscriuPropietatsNucliOPC(compat::WindowsPath(sortida).c_str(), &p) != 0) std::abort();
        PROPIETATS_NUCLI_QXZ torna;
        if (LlegeixPropietatsNucliXML(&torna, compat::WindowsPath(sortida).c_str()) != 0) std::abort();
        if ((p.title == nullptr) != (torna.title == nullptr) || p.revision != torna.revision) std::abort();
        AlliberaPropietatsNucli(&torna);
    }
    AlliberaPropietatsNucli(&p);
    return 0;
}
