// The layer's main table in its REL: "TAULA_PRINCIPAL" (or a raster's "ATTRIBUTE_DATA") read into the
// record and written back from it by the table reader and writer of the REL module.
#include <cstring>

#include <windows.h>

#include "general/ini.h"
#include "general/missatge.h"
#include "rel/codisiso.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadata_seccions.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "rel/versrel.h"

int LlegeixTaulaPrincipalRelMD(const char *rel, METADADES_CAPA *md, const CLASSE_REL_MD &c, int flags)
{
    if ((flags & LLEGEIX_MD_SENSE_TAULA) || md->hierarchyLevelName == NIVELL_FULL) return 0;
    int opcions = ((flags & 0x0200) ? LLEGEIX_REL_SUFIX_PRIMERA_LLENGUA : 0) | ((flags & 0x8000) ? LLEGEIX_REL_SENSE_EXPRESSIONS : 0);
    bool raster = md->VisioGeneral.objects == 'I';
    const char *seccio = raster ? SECCIO_ATTRIBUTE_DATA : SECCIO_TAULA_PRINCIPAL;
    // A REL that describes no table holds only metadata: there is nothing to open.
    if (!HiHaSeccioINI(seccio, rel)) return 0;
    AlliberaBD(&md->taula);
    if (raster) {
        if (!LlegeixTaulaDeREL(seccio, &md->taula, nullptr, 0, rel, md, opcions)) return MD_ERROR | 0x08;
        return 0;
    }
    bool serie = md->hierarchyLevel == MD_SCOPE_SERIES;
    if (c.taula || md->OrigenBDEspacial || md->hierarchyLevelName == NIVELL_CAPA_FULL_PNT_DE_TAULA ||
        md->hierarchyLevelName == NIVELL_CAPA_FULL_DE_GEODATABASE || serie)
        opcions |= LLEGEIX_REL_TOLERANT;
    if (serie && md->hierarchyLevelName == NIVELL_SERIE) opcions |= LLEGEIX_REL_TAULA_DE_REL;
    const char *unitats = c.propi ? "?" : md->SRH.unitats;
    if (ObreTaulaDeCapaAmbMetadades(rel, &md->taula, unitats, opcions, md) != 0) return MD_ERROR | 0x08;
    return 0;
}

int EscriuTaulaPrincipalRelMD(const char *rel, METADADES_CAPA *md, int flags)
{
    if ((flags & 0x0001) || !md->taula.descriptor) return 0;
    int opcions = ESCRIU_REL_JA_COMPROVAT | ((flags & 0x0200) ? ESCRIU_REL_SUFIX_PRIMERA_LLENGUA : 0) |
                  ((flags & 0x0800) ? ESCRIU_REL_ASSOCIADES_NOMES_NOVES : 0);
    if (md->VisioGeneral.objects == 'I' && md->hierarchyLevel == MD_SCOPE_DATASET) {
        if (EscriuTaulaAREL(SECCIO_ATTRIBUTE_DATA, &md->taula, rel, md, opcions)) return 0;
        MostraMissatgeErrorId(40, rel);
        return 0x08 | ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    opcions |= ((flags & 0x0004) ? ESCRIU_REL_FORMA_REL4 : 0) | ((flags & 0x0008) ? ESCRIU_REL_FORMA_REL1 : 0) |
               (md->hierarchyLevelName == NIVELL_SERIE ? ESCRIU_REL_COMPLET : 0);
    bool ok = EscriuRELDeTaula(rel, &md->taula, opcions, md) == 0;
    // The own REL of a layer whose table stands at the hierarchy level keeps the table's version.
    if (ok && md->FitxerRELPropi[0] && md->taula.NivellJerarquic) {
        VERSIO_SECCIO v = {4, 3, 0};
        ok = EscriuVersioASeccio(rel, "VERSIO", "", &v) != 0;
    }
    if (ok) return 0;
    MostraMissatgeErrorId(40, rel);
    return 0x08 | ESCRIU_MD_ERROR_ESCRIPTURA;
}
