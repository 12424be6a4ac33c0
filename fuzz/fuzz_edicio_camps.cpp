// Field edits on DBF tables from outside bytes: each edit runs on a fresh copy of the input (fields
// removed, inserted, moved, copied, widened, narrowed and retyped, columns to the clipboard and the input's
// own bytes pasted into a column); an edit that failed left the file as it was, one that succeeded left a
// table with the fields it says and the same records, and every table is read again.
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
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/lect_dbf.h"
#include "general/missatge.h"
#include "general/winsis.h"

#include "edicio_dbf_fuzz.h"

using fuzzdbf::Escriu;
using fuzzdbf::Rellegeix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &carpeta = fuzzdbf::Carpeta("fuzz_edicio_camps");
    if (size > (1u << 20)) return 0;
    std::string linux_path = carpeta + "/input.dbf";
    std::string cami = compat::WindowsPath(linux_path);
    Escriu(linux_path, data, size);
    BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
    if (!t) return 0;
    uint32_t n = t->ncamps;
    char tipus0 = n ? t->Camp[0].tipus : 'C';
    uint32_t amplada0 = n ? t->Camp[0].BytesPerCamp : 1;
    AlliberaBDXP(t);
    if (n == 0 || n > 2000) return 0;

    CAMP_BDXP nou;
    InicialitzaCampBDXP(&nou);
    OmpleCampBDXP(&nou, "FUZZ_NOU", nullptr, 'N', 7, 2, 1);
    // The input's own bytes as clipboard text.
    std::string text(reinterpret_cast<const char *>(data), size < 4096 ? size : 4096);
    text = text.c_str();
    using fuzzdbf::Forma;
    auto camps = [](int delta) {
        return [delta](const Forma &x, const Forma &y) {
            // A table left without fields has no records either: they held nothing but their flag.
            return int64_t(y.camps) == int64_t(x.camps) + delta &&
                   (y.registres == x.registres || (y.camps == 0 && y.registres == 0));
        };
    };
    const int kEdicions = 11;
    for (int e = 0; e < kEdicions; e++) {
        Escriu(linux_path, data, size);
        Forma abans = fuzzdbf::DonaForma(cami);
        bool fet = true;
        std::function<bool(const Forma &, const Forma &)> comprova;
        switch (e) {
        case 0: fet = EsborraRangCampsFitxerDBF(cami.c_str(), 0, 0, 1, 0), comprova = camps(-1); break;
        case 1: fet = CreaCamp(cami.c_str(), 1, 0, &nou, 1, 1, 0, 0, 0), comprova = camps(+1); break;
        case 2: fet = MouCampsFitxerDBF(cami.c_str(), n - 1, 1, -1, 1), comprova = camps(0); break;
        case 3:
            fet = CopiaCampsFitxerDBF(cami.c_str(), 0, n < 3 ? n : 3, (int32_t)n - 1, 1, 0);
            comprova = camps(int(n < 3 ? n : 3));
            break;
        case 4: fet = CanviaAmpladaCampFitxerDBF(cami.c_str(), 0, amplada0 + 3, 0, 1, 0, 1), comprova = camps(0); break;
        case 5:
            fet = CanviaAmpladaCampFitxerDBF(cami.c_str(), 0, amplada0 > 1 ? amplada0 - 1 : 1, 0, 1, 0, 0);
            comprova = camps(0);
            break;
        case 6: fet = CanviaTipusCampFitxerDBF(cami.c_str(), 0, tipus0 == 'N' ? 'C' : 'N', 0, 1, 0), comprova = camps(0); break;
        case 7: CopiaCampsFitxerDBF(cami.c_str(), 0, n, COPIA_CAMPS_A_PORTARETALLS, 1, 0); break;
        case 8:
            CopiaTextAPortaretalls(text.c_str(), text.size() + 1);
            CopiaCampsFitxerDBF(cami.c_str(), 0, 1, ENGANXA_PORTARETALLS_A_CAMP, 1, 0);
            break;
        case 9: fet = CanviaNomCamp(cami.c_str(), 0, "NOM_FUZZ_LLARG_DE_CAMP", 0, 0), comprova = camps(0); break;
        case 10: ConverteixDBFEstesaAClassica(cami.c_str(), nullptr, nullptr); break;
        }
        if (comprova) fuzzdbf::ComprovaEdicio(fet, linux_path, cami, data, size, abans, comprova);
        Rellegeix(cami);
    }
    return 0;
}
