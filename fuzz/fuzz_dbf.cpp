// DBF tables from outside bytes: the header is read into a descriptor (both passes over the field
// descriptors, long names, code pages), the first records are read whole and cell by cell, every record
// is read into rows when the file holds them, and the header is written back and read again.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "compat/ui.h"
#include "dbf/CapcaDBF.h"
#include "dbf/datadbf.h"
#include "dbf/lect_dbf.h"
#include "general/memoria.h"
#include "general/missatge.h"

namespace {

std::string g_folder;

void LlegeixTaula(BDXP *t)
{
    uint32_t n = t->nRegistres < 64 ? t->nRegistres : 64;
    if (t->BytesPerRegistre <= (1u << 20)) {
        std::vector<char> registre(t->BytesPerRegistre + 1);
        for (uint32_t r = 0; r < n; r++) {
            if (!LlegeixRegistreBDXPObrint(t, r, registre.data())) break;
            for (uint32_t c = 0; c < t->ncamps && c < 300; c++) {
                if (t->Camp[c].BytesPerCamp > (1u << 20)) continue;
                std::vector<char> cella(t->Camp[c].BytesPerCamp + 16, '\0');
                if (!LlegeixCellaBDXPText(t, -1, c, r, cella.data())) break;
                FormataCellaData(t, -1, c, cella.data());
            }
        }
    }
    if ((uint64_t)t->nRegistres * t->BytesPerRegistre <= (16u << 20)) {
        char **files = nullptr;
        uint32_t longitud = 0;
        if (LlegeixValorsCampsBDXP(t, -1, nullptr, &files, VALORS_CAMPS_SEPARATS | VALORS_CAMPS_AMB_MARCA, &longitud) &&
            files)
            AlliberaMatriu2DGlobal(files);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_folder.empty()) {
        char tmpl[] = "/tmp/fuzz_dbf_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_folder = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_folder, ec); // the input and any rewrite left beside it
        });
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1; // no boxes: bad input is reported, and the report is not under test
    }
    std::string linux_path = g_folder + "/input.dbf";
    FILE *f = ::fopen(linux_path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    std::string cami = compat::WindowsPath(linux_path);

    BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 1);
    if (!t) return 0;
    LlegeixTaula(t);
    if (t->ncamps <= 1000) {
        strcpy(t->ModeLectura, "r+b");
        if (EscriuCapcaleraDBF(t, 0, 0)) {
            BDXP *u = LlegeixCapcaleraBDXP(cami.c_str(), 0);
            if (u) {
                LlegeixTaula(u);
                AlliberaBDXP(u);
            }
        }
    }
    AlliberaBDXP(t);
    return 0;
}
