// DBF check and repair on outside bytes: the file is checked, then repaired; a repair that answers without
// the "not checked" bit leaves a table that reads again and checks without that bit. Never a crash or a hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "compat/ui.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_repara.h"
#include "general/missatge.h"

namespace {
std::string g_carpeta_repara;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_carpeta_repara.empty()) {
        char tmpl[] = "/tmp/fuzz_dbf_repara_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_carpeta_repara = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_carpeta_repara, ec);
        });
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1;
    }
    std::string linux_path = g_carpeta_repara + "/input.dbf";
    FILE *f = ::fopen(linux_path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    std::string cami = compat::WindowsPath(linux_path);
    ComprovaIReparaDBF(cami.c_str(), 0);
    uint32_t r = ComprovaIReparaDBF(cami.c_str(), 1);
    if (!(r & DBF_NO_COMPROVADA) && (ComprovaIReparaDBF(cami.c_str(), 0) & DBF_NO_COMPROVADA)) abort();
    return 0;
}
