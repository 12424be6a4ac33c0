// A points layer made from a table of points: the donor (the table's REL) gives most of its metadata, and
// the layer's own REL adds its extent, creation date, main table and the processes of its own lineage.
#include <cstring>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/initip.h"
#include "metadata/Fmetadata.h"
#include "rel/codisiso.h"
#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/mdjerarq.h"
#include "metadata/metadata_seccions.h"
#include "metadata/qualitat_edicio.h"
#include "metadata/qualitat_llinatge.h"
#include "rel/L_REL_qx.h"

namespace {

bool LimitUsable(double v) { return !LimitEnvNoDefinitMD(v); }

bool EnvUsable(const ENVOLUPANT &e)
{
    return LimitUsable(e.MinX) && LimitUsable(e.MaxX) && LimitUsable(e.MinY) && LimitUsable(e.MaxY);
}

// The layer's extent: kept when already whole, else the REL's "EXTENT" keys when all four are there,
// else the header of the points file. false after a reported inconsistent axis.
bool ExtentCapaPunts(const char *rel, ENVOLUPANT &e)
{
    if (EnvUsable(e)) return true;
    ENVOLUPANT llegit;
    llegit.MinX = LlegeixDoubleINI(rel, "EXTENT", "MinX", NO_DEFINIT_MD, 15);
    llegit.MaxX = LlegeixDoubleINI(rel, "EXTENT", "MaxX", -NO_DEFINIT_MD, 15);
    llegit.MinY = LlegeixDoubleINI(rel, "EXTENT", "MinY", NO_DEFINIT_MD, 15);
    llegit.MaxY = LlegeixDoubleINI(rel, "EXTENT", "MaxY", -NO_DEFINIT_MD, 15);
    e = llegit;
    if (EnvUsable(llegit)) {
        // Each axis is reported on its own.
        bool x = ComprovaEixEnvMD(rel, &e.MinX, &e.MaxX, true, 151);
        bool y = ComprovaEixEnvMD(rel, &e.MinY, &e.MaxY, true, 152);
        return x && y;
    }
    ENVOLUPANT capcalera = e;
    if (LlegeixEnvCapcaleraVectorMD(rel, capcalera)) e = capcalera;
    return true;
}

} // namespace

int LlegeixMetadadesCapaPuntsDonada(const char *rel, METADADES_CAPA *md, int flags)
{
    size_t n = rel ? strlen(rel) : 0;
    if (!rel || (n > 5 && _stricmp(rel + n - 5, "T.rel"))) return MD_ERROR;
    if (!md) return MD_SENSE_REGISTRE;
    md->hierarchyLevelName = NIVELL_CAPA_FULL;
    md->VisioGeneral.objects = 'T';
    md->VisioGeneral.AspectesTecnics.representacio = 1;
    if (!ExtentCapaPunts(rel, md->DescEspacial.env)) return MD_ERROR;
    // A points layer's global extent is its own.
    md->DescEspacial.EnvGlobal = md->DescEspacial.env;

    int resultat = 0;
    IniciaPeriode(&md->VisioGeneral.CreationDate);
    if (LlegeixDataCreacio(rel, md)) resultat |= MD_VALOR_ERRONI;

    int opcions = ((flags & 0x0200) ? LLEGEIX_REL_SUFIX_PRIMERA_LLENGUA : 0) | ((flags & 0x8000) ? LLEGEIX_REL_SENSE_EXPRESSIONS : 0);
    // As for any layer, a REL that describes no table has nothing to open.
    AlliberaBD(&md->taula);
    if (HiHaSeccioINI("TAULA_PRINCIPAL", rel) && ObreTaulaDeCapaAmbMetadades(rel, &md->taula, md->SRH.unitats, opcions, md) != 0) return resultat | MD_ERROR | 0x08;

    // The points layer's own processes join the donor's lineage, marked as the layer's.
    LLINATGE propi{};
    LlegeixLlinatge(&propi, rel, md, flags & SUFIX_IDIOMA_SLOT_0);
    MarcaNivellLlinatge(&propi, NIVELL_HERENCIA_CAPA_PUNTS);
    if (AfegeixProcessosLlinatge(&propi, &md->llinatge)) resultat |= MD_SENSE_MEMORIA;
    AlliberaLlinatge(&propi);
    return resultat;
}
