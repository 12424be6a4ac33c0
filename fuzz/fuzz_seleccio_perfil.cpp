// Record selections kept in profile files, which come from outside: the input is the profile; the
// selection of section "S" (and with the suffix "x") is read, counted, copied and released. A copy holds
// the same conditions, links and values as what was read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/paths.h"
#include "dbf/f_dbf.h"
#include "general/ini.h"

#include "edicio_dbf_fuzz.h"

namespace {

bool Iguals(const char *a, const char *b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); }

void Comprova(const SELECCIO_REGISTRES *s, const SELECCIO_REGISTRES *c, int n)
{
    if (DonaNCondicionsSeleccio(c, 0) != DonaNCondicionsSeleccio(s, 0) || c->estat != s->estat) abort();
    for (int i = 0; i < n && i < MAX_CONDICIONS_SELECCIO; i++) {
        const CONDICIO_SELECCIO &a = s->condicio[i], &b = c->condicio[i];
        if (a.taula != b.taula || a.camp != b.camp || a.operador != b.operador || !Iguals(a.NomCamp, b.NomCamp) ||
            !Iguals(a.valor, b.valor))
            abort();
        if (i + 1 < n && (s->nexe[i] != c->nexe[i] || s->prioritat[i] != c->prioritat[i])) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string linux_path = fuzzdbf::Carpeta("fuzz_seleccio_perfil") + "/seleccio.ini";
    fuzzdbf::Escriu(linux_path, data, size);
    const std::string cami = compat::WindowsPath(linux_path);
    for (const char *sufix : {"", "x"}) {
        auto *s = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
        auto *c = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
        if (!s || !c) abort();
        int n = LlegeixSeleccioDeFitxerINI(s, sufix, "S", cami.c_str());
        // The count agrees with what was read, except that a lone condition on field 0 of table 0 (or -1,
        // -1) with EQ is the empty condition, which the count gives as none.
        const int comptades = DonaNCondicionsSeleccio(s, 0);
        const CONDICIO_SELECCIO &c0 = s->condicio[0];
        const bool buida = n == 1 && !c0.NomCamp && c0.operador == EQ &&
                           ((c0.taula == 0 && c0.camp == 0) || (c0.taula == -1 && c0.camp == -1));
        if (n < 0 || n > MAX_CONDICIONS_SELECCIO || (comptades != n && !(buida && comptades == 0))) abort();
        DonaNNexesSeleccio(s);
        if (CopiaSeleccioRegistres(c, s) == 1) Comprova(s, c, n);
        BuidaSeleccioRegistres(c, 1);
        BuidaSeleccioRegistres(s, 1);
        free(c);
        free(s);
    }
    // The next input is read afresh.
    OblidaFitxerINI(cami.c_str());
    AlliberaCacheINI();
    return 0;
}
