// Fuzzes the reader of old-container packages: the directory, its entries and the sections, then each
// member's data through the inflater (checking only), as listing and extracting a package would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "general/missatge.h"
#include "qxz/inflate.h"
#include "qxz/qxz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Reports go nowhere and questions take their silent answer.
    ModeMut = 1;
    FILE *f = std::tmpfile();
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    if (DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f)) {
        if (d->n_entrades > d->capacitat) std::abort();
        for (uint32_t i = 0; i < d->n_entrades; i++) {
            const ENTRADA_QXZ &e = d->entrades[i];
            if (!e.cami_paquet || e.cami_disc != e.cami_paquet) std::abort();
            if (e.metode == 8 && std::fseek(f, long(e.offset_dades), SEEK_SET) == 0)
                DescomprimeixDeflate(f, nullptr, e.mida, nullptr, nullptr);
        }
        AlliberaDirectoriQXZ(d);
    }
    std::rewind(f);
    DIRECTORI_QXZ *capcalera = LlegeixNomesCapcaleraQXZ(f);
    AlliberaDirectoriQXZ(capcalera);
    std::fclose(f);
    return 0;
}
