#include "metadata/taula_capa.h"

#include <cstdio>
#include <cstring>

#include "metadata/metadades.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"

int ObreTaulaDeCapa(const char *cami, BD_TAULA *bd, const char *unitats, int flags)
{
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        if (bd) memset(bd, 0, sizeof *bd);
        return -1;
    }
    if (unitats) snprintf(md->SRH.unitats, sizeof md->SRH.unitats, "%s", unitats);
    int r = ObreTaulaDeCapaAmbMetadades(cami, bd, unitats, flags, md);
    // The caller owns the table; the record's own copy goes with it.
    AlliberaMetadades(md);
    return r;
}

int DesaRELDeTaula(const char *rel, BD_TAULA *bd, int flags)
{
    if (!rel || !bd) return -1;
    METADADES_CAPA *md = CreaMetadades();
    if (md) md->taula = *bd;
    int r = EscriuRELDeTaula(rel, bd, flags, md);
    if (md) {
        memset(&md->taula, 0, sizeof md->taula);
        AlliberaMetadades(md);
    }
    // The REL goes to disk now (written beside and renamed over), and a failed write fails the call.
    if (!DesaIOblidaREL(rel)) r = -1;
    return r;
}
