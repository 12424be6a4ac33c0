// Views of a map file written with 15 significant digits, whatever the user's locale. A map that cannot be
// written back is reported (by the profile writer) and the caller told.
#include "geometry/vistamapa.h"

#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"

namespace {

bool EscriuVista(const char *seccio, const ENVOLUPANT &env, const char *mapa)
{
    const double v[4] = {env.MinX, env.MaxX, env.MinY, env.MaxY};
    const char *const claus[4] = {"MinX", "MaxX", "MinY", "MaxY"};
    bool ok = true;
    for (int i = 0; i < 4; i++) {
        char text[400];
        RealACadenaXifresSignificatives(text, 15, v[i]);
        ok = EscriuCadenaINI(seccio, claus[i], text, mapa) == 1 && ok;
    }
    return ok;
}

} // namespace

int EscriuVistaMapa(const ENVOLUPANT *vista, const ENVOLUPANT *vista_general, const char *mapa)
{
    if (!mapa) return 1;
    bool ok = true;
    if (vista_general) ok = EscriuVista("VISTA_GENERAL", *vista_general, mapa) && ok;
    if (vista) ok = EscriuVista("VISTA", *vista, mapa) && ok;
    if (!ok) {
        // Changes that never reached the cache: nothing is written, and the map stays as it was.
        OblidaFitxerINI(mapa);
        MostraMissatgeErrorId(40, mapa);
        return 1;
    }
    FITXER_INI *f = DonaFitxerINIMemoria(mapa, 1);
    if (f && DesaFitxerINIMemoria(f) != 0) {
        // Reported by the writer; the changes are dropped so that the cache says what the disk holds.
        OblidaFitxerINI(mapa);
        return 1;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa);
    return 0;
}
