// Record edits on DBF tables from outside bytes: each edit runs on a fresh copy of the input, in both
// access modes (records removed from the middle and the end, room made, given records inserted, a range
// blanked, a block moved, copied and duplicated); an edit that failed left the file as it was, one that
// succeeded left a table of the same fields with the records it says, and every table is read again.
#include <algorithm>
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
    using fuzzdbf::Forma;
    struct Edicio {
        std::function<bool()> fes;
        std::function<bool(const Forma &, const Forma &)> comprova; // null: only that it reads
    };
    auto mateixa_forma = [](const Forma &x, const Forma &y) {
        return x.camps == y.camps && x.bytes_registre == y.bytes_registre;
    };
    const std::vector<Edicio> edicions = {
        {[&] { return EsborraRangRegistresFitxerDBF(cami.c_str(), a, a + b, 1); },
         [&](const Forma &x, const Forma &y) {
             return mateixa_forma(x, y) && y.registres < x.registres && x.registres - y.registres <= b + 1;
         }},
        {[&] { return EsborraRangRegistresFitxerDBF(cami.c_str(), a, UINT32_MAX - 1, 0); },
         [&](const Forma &x, const Forma &y) { return mateixa_forma(x, y) && y.registres == std::min(a, x.registres); }},
        {[&] { return InsereixRegistresFitxerDBF(cami.c_str(), (int32_t)a - 1, b + 1, 1, (int)(b & 1)); },
         [&](const Forma &x, const Forma &y) { return mateixa_forma(x, y) && y.registres == x.registres + b + 1; }},
        {[&] { return BuidaRangRegistresFitxerDBF(cami.c_str(), a, a + b, 1); },
         [&](const Forma &x, const Forma &y) { return mateixa_forma(x, y) && y.registres == x.registres; }},
        {[&] { return MouRegistresFitxerDBF(cami.c_str(), a, b + 1, (int32_t)(a + b + 2), 1); },
         [&](const Forma &x, const Forma &y) { return mateixa_forma(x, y) && y.registres == x.registres; }},
        {[&] { return DuplicaRegistresFitxerDBF(cami.c_str(), a, b + 1, 2, 1); },
         [&](const Forma &x, const Forma &y) { return mateixa_forma(x, y) && y.registres > x.registres; }},
        {[&] {
             BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
             if (!t) return true;
             strcpy(t->ModeLectura, "r+b");
             if (t->BytesPerRegistre <= sizeof registre) EscriuRegistresNousBDXP(t, 2, registres, (int32_t)a - 1, 1, 2, 2003);
             BDXP *u = t;
             MouOCopiaRegistresBDXP(u, a, b + 1, (int32_t)b - 1, 1, 1);
             AlliberaBDXP(t);
             return true;
         },
         nullptr},
    };
    for (int memoria = 0; memoria < 2; memoria++) {
        g_mode_taules = memoria;
        for (const Edicio &e : edicions) {
            Escriu(linux_path, data, size);
            Forma abans = fuzzdbf::DonaForma(cami);
            bool fet = e.fes();
            if (e.comprova) fuzzdbf::ComprovaEdicio(fet, linux_path, cami, data, size, abans, e.comprova);
            Rellegeix(cami);
        }
    }
    return 0;
}
