// DBF check and repair on outside bytes: the file is checked, then repaired; a repair that answers without
// the "not checked" bit leaves a table that reads again and checks without that bit. Never a crash or a hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_repara.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_dbf_repara");
    std::string linux_path = carpetafuzz::g_carpeta + "/input.dbf";
    carpetafuzz::EscriuFitxer(linux_path, (const char *)data, size);
    std::string cami = compat::WindowsPath(linux_path);
    ComprovaIReparaDBF(cami.c_str(), 0);
    uint32_t r = ComprovaIReparaDBF(cami.c_str(), 1);
    if (!(r & DBF_NO_COMPROVADA) && (ComprovaIReparaDBF(cami.c_str(), 0) & DBF_NO_COMPROVADA)) abort();
    return 0;
}
