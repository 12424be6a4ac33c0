// The vector mosaic: vector layers of one kind joined into one topologically structured layer by the
// structuring of spatial analysis, inside a frame polygon made from the requested envelope or a clip layer.
#include "raster/mosaic2.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "raster/funcions_estructuracio.h"
#include "rel/nomrel.h"
#include "rel/srh_capa.h"
#include "vector/envanells.h"

namespace {

// The frame polygon file and its documentation, removed on every way out; noted before they are made, so
// that the next writer in the folder removes them when the run is killed.
struct Marc {
    explicit Marc(const char *sortida) : escriptura(sortida) {}
    EscripturaConjunta escriptura;
    std::string nom;
};

// The envelope written as the frame polygon file "MARC" + four digits + ".VEC" beside the output, in the
// first input's reference system and units. False after its message.
bool EscriuMarc(const PARAMETRES_MOSAIC *p, Marc *marc)
{
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, p->nom_sortida);
    char *nom = DonaNomFitxerUnicNumerat(carpeta, "MARC.VEC");
    if (!nom) {
        MostraMissatgeErrorId(42, "MARC????.VEC");
        return false;
    }
    std::string nom_marc = nom;
    free(nom);
    METADADES_CAPA *md = nullptr;
    int r = p->n_entrades ? LlegeixMetadades(p->noms_entrades[0], &md, nullptr, 2) : MD_ERROR;
    if (r & MD_ERROR) {
        if (md) AlliberaMetadades(md);
        return false;
    }
    std::string sistema;
    if (md->SRH.tipus == SRH_SENSE_GEOREF) sistema = "Grafic-Talvera";
    else if (md->SRH.tipus == SRH_LOCAL && EsCadenaBuida(md->SRH.HorizontalSystemIdentifier)) sistema = "plane";
    else sistema = md->SRH.HorizontalSystemIdentifier;
    char unitats[MIDA_UNITATS_MD];
    DonaUnitatsSRHMetadades(unitats, md, nullptr);
    AlliberaMetadades(md);
    // Named before it is written, so that a ring written only in part is removed too.
    marc->nom = nom_marc;
    if (!marc->escriptura.Anota(nom_marc.c_str()) ||
        !marc->escriptura.Anota((nom_marc.substr(0, nom_marc.size() - 4) + ".dvc").c_str())) {
        MostraMissatgeErrorId(51, nom_marc.c_str());
        return false;
    }
    return EscriuEnvolupantComAnell(nom_marc.c_str(), &p->env_sortida, "0", "polygon", sistema.c_str(), unitats) == 0;
}

}  // namespace

int FesMosaicVectorial(PARAMETRES_MOSAIC *p)
{
    Marc marc(p->nom_sortida);
    const char *retall = nullptr;
    if (p->mode_ambit == AMBIT_MOSAIC_DEMANAT) {
        if (!EscriuMarc(p, &marc)) return 1;
        retall = marc.nom.c_str();
    } else if (p->mode_ambit == AMBIT_MOSAIC_RETALL) {
        retall = p->capa_retall;
    }
    char arrel[MAX_PATH];
    TreuExtensio(arrel, sizeof arrel, p->nom_sortida);
    const char *ext = p->extensio_sortida ? p->extensio_sortida : "";
    std::string sortida = std::string(arrel) + (ext[0] && ext[0] != '.' ? "." : "") + ext;
    OPCIONS_ESTRUCTURACIO opcions = {};
    if (FuncionsEstructuracio.EstructuraCapesVectorials(
            sortida.c_str(), p->noms_entrades, p->n_entrades, retall,
            p->llarg_atribut_retall ? p->atribut_retall : nullptr, &opcions,
            DonaMarcaEstructuracioMosaic(&p->opcions_vectorials), DonaOpcionsEstructuracioMosaic(&p->opcions_vectorials),
            (float)p->tolerancia) != 0)
        return 1;

    // The structured layer's documentation gets the output's description as its title.
    std::string rel;
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    if (_stricmp(e, "vec") == 0) rel = std::string(arrel) + "A.rel";
    else if (_stricmp(e, "rel") == 0) rel = sortida;
    else rel = DonaNomFitxerREL(sortida.c_str(), nullptr, 0);
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    if ((r & MD_ERROR) || !md) {
        if (md) AlliberaMetadades(md);
        return 1;
    }
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], p->descripcio_sortida ? p->descripcio_sortida : "",
                       sizeof md->identificacio.DatasetTitle[0]);
    r = EscriuMetadades(rel.c_str(), md, 0);
    AlliberaMetadades(md);
    return r == 0 ? 0 : 1;
}
