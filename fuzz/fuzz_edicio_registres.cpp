// Record edits on DBF tables from outside bytes: each edit runs on a fresh copy of the input, in both
// access modes (records removed from the middle and the end, room made, given records inserted, a range
// blanked, a block moved, copied and duplicated), and every table an edit leaves is read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "compat/ui.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_registres_edicio.h"
#include "dbf/lect_dbf.h"
#include "general/fitxmem.h"
#include "general/missatge.h"

#include "edicio_dbf_fuzz.h"

using fuzzdbf::Escriu;
using fuzzdbf::Rellegeix;

namespace {

int g_mode_taules = 1;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &carpeta = fuzzdbf::Carpeta("fuzz_edicio_registres");
    ModeGestioMemoriaTaulesParametres = &g_mode_taules;
    const std::string linux_path = carpeta + "/taula.dbf";
    const std::string cami = compat::WindowsPath(linux_path);
    // Indices from the input's last bytes, so that the edits reach inside, at and past the table's end.
    uint32_t a = size > 0 ? data[size - 1] % 8 : 0, b = size > 1 ? data[size - 2] % 8 : 1;
    static char registre[1 << 12];
    memset(registre, 'x', sizeof registre);
    static char *registres[] = {registre, registre};
    const std::vector<std::function<void()>> edicions = {
        [&] { EsborraRangRegistresFitxerDBF(cami.c_str(), a, a + b, 1); },
        [&] { EsborraRangRegistresFitxerDBF(cami.c_str(), a, UINT32_MAX - 1, 0); },
        [&] { InsereixRegistresFitxerDBF(cami.c_str(), (int32_t)a - 1, b + 1, 1, (int)(b & 1)); },
        [&] { BuidaRangRegistresFitxerDBF(cami.c_str(), a, a + b, 1); },
        [&] { MouRegistresFitxerDBF(cami.c_str(), a, b + 1, (int32_t)(a + b + 2), 1); },
        [&] { DuplicaRegistresFitxerDBF(cami.c_str(), a, b + 1, 2, 1); },
        [&] {
            BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
            if (!t) return;
            strcpy(t->ModeLectura, "r+b");
            if (t->BytesPerRegistre <= sizeof registre) EscriuRegistresNousBDXP(t, 2, registres, (int32_t)a - 1, 1, 2, 2003);
            BDXP *u = t;
            MouOCopiaRegistresBDXP(u, a, b + 1, (int32_t)b - 1, 1, 1);
            AlliberaBDXP(t);
        },
    };
    for (int memoria = 0; memoria < 2; memoria++) {
        g_mode_taules = memoria;
        for (auto &edita : edicions) {
            Escriu(linux_path, data, size);
            edita();
            Rellegeix(cami);
        }
    }
    return 0;
}
