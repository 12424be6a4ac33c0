// The streams of a package operation: arming them and writing every byte with one report of a failure.
#include "qxz/fluxos.h"

#include <cerrno>

#include "general/missatge.h"
#include "general/stb.h"

namespace {

constexpr uint16_t MSG_ERROR_ESCRIPTURA_FLUX = 90;

void ProgresBuitFluxos(const char *, int32_t, int32_t, PROGRES_DESCOMPRESSIO *) {}

} // namespace

void ArmaFluxosQXZ(FLUXOS_QXZ *f, FILE *font, FILE *desti, int32_t esperada, PROGRES_DESCOMPRESSIO *progres,
                   FUNCIO_PROGRES_QXZ funcio_progres)
{
    f->font = font;
    f->desti = desti;
    f->esperada = esperada;
    f->progres = progres;
    // The inflater's EscriuPeces calls this pointer without testing it, so a null callback must be
    // replaced here.
    f->funcio_progres = funcio_progres ? funcio_progres : ProgresBuitFluxos;
    f->error_mostrat = false;
}

bool EscriuTotFluxQXZ(FLUXOS_QXZ *f, const uint8_t *p, size_t n, int64_t escrits)
{
    while (n) {
        size_t escrit = std::fwrite(p, 1, n, f->desti);
        if (escrit == 0) {
            // Later failures on the same streams still return false, but silently, until
            // ArmaFluxosQXZ clears the flag.
            if (!f->error_mostrat) {
                f->error_mostrat = true;
                // errno must still be the one fwrite left, so no other call may come between them.
                // Without a positive expected size, the bytes needed are escrits + n, a sum that
                // short writes leave unchanged: 65536 written before and 32768 to go give 98304,
                // and still do once 10000 more are stored.
                if (FitxerEscritQXZ && EsDiscPleQXZ(errno))
                    MostraDiscPleQXZ(FitxerEscritQXZ, uint64_t(f->esperada > 0 ? int64_t(f->esperada) : escrits + int64_t(n)));
                else MostraMissatgeError(stb(0, MSG_ERROR_ESCRIPTURA_FLUX, IDIOMA_DESCONEGUT));
            }
            return false;
        }
        p += escrit;
        n -= escrit;
        escrits += int64_t(escrit);
    }
    return true;
}
