// Message tables from outside bytes: the input becomes the message file (first byte even) or the
// definition file (first byte odd) of a general table, which is loaded into memory and also read in
// file mode, and looked up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/stb.h"

#include <windows.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_stb");
    const std::string &carpeta = carpetafuzz::g_carpeta;
    using carpetafuzz::EscriuFitxer;
    const std::string dst = "#define MANCA_MEMORIA 264\n#define NOM_IDIOMA 8039\n#define A 1\n#define B 2\n";
    const std::string msg = "MANCA_MEMORIA, \"Out of memory\"\nNOM_IDIOMA, \"English\"\nA, \"a\"\nB, \"b\\\"\"\n";
    bool definicions = size > 0 && (data[0] & 1);
    if (definicions) {
        EscriuFitxer(carpeta + "/general.DST", (const char *)data + 1, size - 1);
        EscriuFitxer(carpeta + "/general.STB", msg);
    } else {
        EscriuFitxer(carpeta + "/general.DST", dst);
        EscriuFitxer(carpeta + "/general.STB", (const char *)data + (size ? 1 : 0), size ? size - 1 : 0);
    }
    std::string programa = compat::WindowsPath(carpeta + "/prog.exe");
    // Memory mode: the whole table is parsed; then file mode, which scans for each identifier.
    for (int flags : {7, 3}) {
        if (IniciaStb(programa.c_str(), flags) == 0) {
            for (uint16_t id : {0, 1, 2, 264, 8039, 9999}) stb(0, id, 3);
            stbDonaDescriptorDeID(0, 1);
            stbDonaIDDeDescriptor("A");
            // A descriptor is found again: the identifier found for an identifier's descriptor has that same
            // descriptor (two identifiers may share one).
            for (uint16_t id : {1, 2, 264, 8039}) {
                const char *d = stbDonaDescriptorDeID(0, id);
                std::string descriptor = d ? d : "";
                if (descriptor.empty()) continue;
                uint16_t trobat = stbCercaIDDeDescriptor(descriptor.c_str());
                const char *d2 = trobat == STB_ID_NO_TROBAT ? nullptr : stbDonaDescriptorDeID(0, trobat);
                if (!d2 || _stricmp(d2, descriptor.c_str())) abort();
            }
            char *t = TradueixTextSTB("STB#B");
            AlliberaTextSTB(t);
        }
        FinalitzaStb();
    }
    return 0;
}
