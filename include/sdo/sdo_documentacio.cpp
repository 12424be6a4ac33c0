// The REL documentation of a file imported from an Oracle Spatial layer: extent, reference system, title,
// main table, kind of objects, lineage and the source layer's symbolisation.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "raster/simbolitzacio_rel.h"
#include "rel/metadades_capa.h"
#include "sdo/sdo_intern.h"

// Builds the metadata of an imported layer in memory, writes it as a REL file and then copies the
// source layer's symbolisation beside it. This entry point writes to the layer's own output name,
// while EscriuMetadadesCapaSDOA does the work for a path of the caller's choice. In both, tipus
// (0, 1 or 2) selects the title word, object letter and symbolisation suffix, and the main table
// passes from the caller to the metadata.
int EscriuMetadadesCapaSDO(CAPA_SDO *capa, BDXP **sortida, int tipus, const char *fitxer_arcs)
{
    return EscriuMetadadesCapaSDOA(capa, sortida, tipus, fitxer_arcs, capa->NomFitxerSortida);
}

// Returns 1 on success and 0 if the metadata cannot be created or written. A tipus outside 0 to 2
// is handled as 0 wherever it indexes a table.
int EscriuMetadadesCapaSDOA(CAPA_SDO *capa, BDXP **sortida, int tipus, const char *fitxer_arcs, const char *escrit)
{
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        MostraErrorMancaMemoria();
        return 0;
    }
    // The extent of the data is preferred; the layer's own is used when a limit of the first is
    // undefined or infinite.
    const ENVOLUPANT &env = EsEnvolupantDefinitSDO(&capa->EnvolupantDades) ? capa->EnvolupantDades : capa->EnvolupantCapa;
    md->DescEspacial.env = md->DescEspacial.EnvGlobal = env;
    char id[80];
    DonaSistemaReferenciaCapaSDO(capa, id);
    CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id, sizeof md->SRH.HorizontalSystemIdentifier);
    AssignaSRHMetadades(md, id);
    if (!EsCadenaBuida(capa->NomRel)) {
        METADADES_CAPA *origen = nullptr;
        int r = LlegeixMetadades(capa->NomRel, &origen, nullptr, 0);
        // The source may be allocated even when reading reports an error, so its title is used
        // only without error flags, but it is released either way.
        if (origen && !(r & (MD_SENSE_MEMORIA | MD_ERROR))) {
            const char *titol = origen->identificacio.DatasetTitle[0];
            std::string t;
            if (!EsCadenaBuida(titol)) t = titol;
            else {
                static const uint16_t paraules[] = {1159, 1158, 1127};
                t = std::string(capa->Taula ? capa->Taula : "") + " (" + stb(0, paraules[tipus < 0 || tipus > 2 ? 0 : tipus], IDIOMA_ACTUAL) + ")";
            }
            CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], t.c_str(), sizeof md->identificacio.DatasetTitle[0]);
        }
        if (origen) AlliberaMetadades(origen);
    }
    // From here the table belongs to md, and the caller's pointer is cleared so that it is not
    // released twice. After a failed CreaMetadades it still belongs to the caller.
    if (sortida && *sortida) {
        InicialitzaBD(&md->taula, BD_DBF, *sortida, RELACIO_1_N_DICC);
        *sortida = nullptr;
    }
    static const char lletres[] = {'T', 'A', 'P'};
    md->VisioGeneral.objects = lletres[tipus < 0 || tipus > 2 ? 0 : tipus];
    if (tipus == 2 && fitxer_arcs)
        CopiaCadenaAcotada(md->VisioGeneral.AspectesTecnics.ArcSource, fitxer_arcs,
                           sizeof md->VisioGeneral.AspectesTecnics.ArcSource);
    std::string proces = FormataMissatge(1295, "ORACLE SPATIAL (ODBC SDO)");
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, proces.c_str(), nullptr, nullptr, capa->NomFitxerSortida);
    if (tipus == 2 && fitxer_arcs) AfegeixCiclatAArc(fitxer_arcs, escrit);
    // In the current REL form, with the main table: a later structuring reads its fields from it.
    int r = EscriuMetadades(escrit, md, 4);
    AlliberaMetadades(md);
    if (r) return 0;
    if (tipus == 2 && fitxer_arcs) AfegeixCiclatAArc(fitxer_arcs, escrit);
    if (!EsCadenaBuida(capa->NomRel)) {
        static const char *const sufixos[] = {"T.rel", "A.rel", "P.rel"};
        std::string base = escrit;
        size_t punt = base.find_last_of('.');
        size_t barra = base.find_last_of("/\\");
        // The extension is removed only if its dot comes after the last path separator. With tipus
        // 2, "dades/riu.pol" gives "dades/riuP.rel", while "dades.v2/riu" keeps its folder name
        // whole.
        if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) base.resize(punt);
        CopiaSimbolitzacioRel((base + sufixos[tipus < 0 || tipus > 2 ? 0 : tipus]).c_str(), capa->NomRel, 0, 0, 0);
    }
    return 1;
}
