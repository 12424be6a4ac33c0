// The arc and node files of a structured layer of a map series take the horizontal reference system of
// their polygon (or arc) sibling, which inherits it from its series; and the small version tests and the
// release helper that the metadata reader uses beside it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "metadata/Fmetadata.h"
#include "metadata/convrel.h"
#include "metadata/copiamd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdjerarq.h"
#include "metadata/mdjerarq_nivells.h"
#include "rel/geotopo.h"
#include "rel/versrel.h"

namespace {

// The REL with its last five characters ("A.rel", "N.rel", ...) replaced by the letter and ".rel".
std::string GermaMD(const std::string &rel, char lletra)
{
    if (rel.size() < 5) return "";
    return rel.substr(0, rel.size() - 5) + lletra + ".rel";
}

bool NomenaPareMD(const std::string &rel)
{
    char pare[MIDA_CAMI_MD];
    LlegeixClauMD(rel.c_str(), SECCIO_METADADES_REL, "parentIdentifierFile1", "", pare, sizeof pare);
    TreuBlancsFinals(pare);
    size_t n = strlen(pare);
    return n > 4 && !_stricmp(pare + n - 4, ".rel");
}

bool ExisteixMD(const std::string &rel) { return !rel.empty() && AccesFitxer(rel.c_str(), 0) == 0; }

} // namespace

int HeretaSRHDeFitxerGerma(const char *germa, METADADES_CAPA *md, int amb_definicio)
{
    if (!germa || !md) return 1;
    METADADES_CAPA *g = nullptr;
    int flags = LLEGEIX_MD_SENSE_TAULA | LLEGEIX_MD_SENSE_NIVELL2 | (amb_definicio ? LLEGEIX_MD_AMB_SISTEMA_REFERENCIA : 0);
    int r = LlegeixMetadades(germa, &g, nullptr, flags);
    if ((r & MD_NO_LLEGIT) || !g) {
        AlliberaMetadades(g);
        return 1;
    }
    BuidaSRHCapa(&md->SRH);
    CopiaSRHCapa(&md->SRH, &g->SRH, 0);
    if (md->taula.TipusBD == BD_DBF && md->taula.descriptor)
        UnitatsCampsGeometricsMD((BDXP *)md->taula.descriptor, md->SRH.unitats, 0);
    AlliberaMetadades(g);
    return 0;
}

int HeretaSRHDeGermaSiCal(const char *rel, METADADES_CAPA *md, int amb_definicio)
{
    if (!rel || !md || md->SRH.tipus != SRH_LOCAL || !EsCadenaBuida(md->SRH.HorizontalSystemIdentifier) ||
        md->FitxerRELPropi[0])
        return 1;
    std::string r = rel, germa;
    char lletra = md->VisioGeneral.objects;
    if (lletra == 'A') {
        if (NomenaPareMD(r)) return 1;
        std::string p = GermaMD(r, 'P');
        if (ExisteixMD(p) && NomenaPareMD(p)) germa = p;
    } else if (lletra == 'N') {
        std::string a = GermaMD(r, 'A'), p = GermaMD(r, 'P');
        if (!ExisteixMD(a)) return 1;
        if (NomenaPareMD(a))
            germa = a;
        else if (ExisteixMD(p) && NomenaPareMD(p))
            germa = p;
    }
    if (germa.empty()) return 1;
    return HeretaSRHDeFitxerGerma(germa.c_str(), md, amb_definicio ? 1 : 0);
}

int AlliberaTextIMetadades(int codi, char *text, METADADES_CAPA *md)
{
    free(text);
    AlliberaMetadades(md);
    return codi;
}

int EsVersioMetadades50(const char *rel)
{
    return DonaVersioMetadades(rel) == 5 && DonaSubVersioMetadades(rel) == 0 ? 1 : 0;
}

int EsVersioMetadadesAlMenys5(const char *rel) { return DonaVersioMetadades(rel) >= 5 ? 1 : 0; }
