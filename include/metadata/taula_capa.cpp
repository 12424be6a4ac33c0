// A layer's table opened and saved on its own: an empty metadata record is made for the call to the REL
// reader or writer and released after it.
#include "metadata/taula_capa.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/relcomu.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/metadades.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "rel/f_dbf_seleccio.h"

// Opens, saves and queries a layer's table for callers that hold no metadata record. Opening and
// saving wrap the REL routines with a temporary record, and they differ in who owns the table's
// contents when that record is released. The field list and the record selection build on the
// opener when the REL is of version 4, and otherwise read the DBF with its older REL. Each of the
// two paths has its own release function, so the choice made at the start must be remembered until
// the end.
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

// The record receives a plain copy of *bd, so both point to the same contents. The copy is zeroed
// before the record is released, or the release would reach the table that the caller still owns.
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

// The caller frees *n_camps, which is set even on failure unless its own allocation fails. With a
// null result, -1 means that the table could not be read, 0 that it has no fields, and a positive
// count that the copy of the fields failed.
CAMP_BDXP *LlegeixCampsDeTaula(const char *nom_fitxer, int32_t **n_camps, int flags)
{
    *n_camps = (int32_t *)malloc(sizeof(int32_t));
    if (!*n_camps) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    **n_camps = -1;
    // The memory mode is global to the table code, so it is put back right after the reading and
    // before any return.
    int mode = DonaModeGestioMemoriaTaules();
    CanviaModeGestioMemoriaTaules(0);
    char rel[MAX_PATH];
    // The copy is limited to four bytes less than the buffer, which leaves room for the ".rel"
    // extension.
    CopiaCadenaAcotada(rel, nom_fitxer, sizeof rel - 4);
    CanviaExtensioFitxer(rel, "rel");
    BDXP *bd_xp = nullptr;
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_CAP, nullptr, 0);
    bool handle = EsVersioREL4(rel) != 0;
    if (handle) {
        if (ObreTaulaDeCapa(rel, &bd, "pixels", flags) == 0 && bd.TipusBD == BD_DBF)
            bd_xp = (BDXP *)bd.descriptor;
    } else {
        bd_xp = LlegeixBDXPAmbREL(nom_fitxer);
    }
    CanviaModeGestioMemoriaTaules(mode);
    if (!bd_xp) {
        AlliberaBD(&bd);
        return nullptr;
    }
    **n_camps = (int32_t)bd_xp->ncamps;
    CAMP_BDXP *camps = nullptr;
    if (bd_xp->ncamps) {
        camps = (CAMP_BDXP *)calloc(bd_xp->ncamps, sizeof(CAMP_BDXP));
        if (!camps) {
            MostraErrorMancaMemoria();
        } else {
            for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
                if (CopiaCampBDXP(&camps[i], &bd_xp->Camp[i])) {
                    // The field that failed may be partly copied, so it is released along with the
                    // earlier ones; calloc has zeroed the array beforehand.
                    for (uint32_t k = 0; k <= i; k++) AlliberaCampBDXP(&camps[k]);
                    free(camps);
                    camps = nullptr;
                    break;
                }
            }
        }
    }
    if (handle)
        AlliberaBD(&bd);
    else
        AlliberaBDXP(bd_xp);
    return camps;
}

int SeleccionaRegistresDeFitxer(const char *nom_fitxer, int32_t id_maxim, SELECCIO_REGISTRES *seleccio,
                                uint32_t *n_ids, int32_t **ids)
{
    *n_ids = 0;
    *ids = nullptr;
    char cami[MAX_PATH];
    DonaCamiAbsolut(cami, nom_fitxer);
    BD_TAULA bd{};
    BDXP *bd_xp = nullptr;
    // A selection whose first condition names a field also needs the full table, even if the REL
    // is older, because names are resolved against the BD_TAULA.
    bool amb_handle = EsVersioREL4(cami) || (seleccio && seleccio->estat != -1 && seleccio->condicio[0].NomCamp);
    if (amb_handle) {
        if (ObreTaulaDeCapa(cami, &bd, nullptr, 0) != 0) return 1;
        // No access steps in the first condition means that the names are still unresolved; a
        // selection resolved earlier is used as it is.
        if (DonaNCondicionsSeleccio(seleccio, 0) > 0 && seleccio->condicio[0].acces.n_passos == 0) {
            if (!seleccio->condicio[0].NomCamp) {
                relcomu::ErrorIntern(1396, "f_dbf");
                AlliberaBD(&bd);
                return 1;
            }
            // A name that names no field has been said already; going on would add an internal error to it.
            if (ResolNomsCampsSeleccio(seleccio, &bd) != 0) {
                AlliberaBD(&bd);
                return 1;
            }
        }
    } else {
        char nom[MAX_PATH];
        CopiaCadenaAcotada(nom, cami, sizeof nom);
        CanviaExtensioFitxer(nom, "dbf");
        bd_xp = LlegeixBDXPAmbREL(nom);
        if (!bd_xp) return 1;
        if (LlegeixEnllacosREL1(bd_xp) != 0) {
            TancaIAlliberaBDXP(bd_xp);
            return 1;
        }
    }
    auto allibera = [&]() {
        if (amb_handle)
            AlliberaBD(&bd);
        else
            TancaIAlliberaBDXP(bd_xp);
    };
    uint32_t n = 0;
    int32_t *registres = nullptr;
    if (AplicaSeleccioRegistres(bd_xp, amb_handle ? &bd : nullptr, seleccio, nullptr, &n, &registres) != 0) {
        allibera();
        return 1;
    }
    BDXP *taula = bd_xp;
    if (amb_handle) {
        // The DBF description is obtained from bd and is not released separately. A table of
        // another kind has none, and the call ends with a message.
        taula = bd.TipusBD == BD_DBF ? DonaBDXPDeBD(&bd) : nullptr;
        if (!taula) {
            std::string text = stb(0, 9074, IDIOMA_ACTUAL);
            text += "\n";
            text += stb(0, 508, IDIOMA_ACTUAL);
            MostraMissatgeError(text.c_str());
            free(registres);
            allibera();
            return 1;
        }
    }
    if (n == 0) {
        MostraMissatgeErrorId(7053, taula->NomFitxer);
        allibera();
        return 1;
    }
    // A failure to read the identifiers is a failure of the whole call.
    int r = DonaIdGraficsSeleccio(n_ids, ids, taula, id_maxim, n, registres);
    free(registres);
    allibera();
    return r;
}
