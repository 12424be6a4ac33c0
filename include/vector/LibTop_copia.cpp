// Copying a point layer or an arc-node layer: the element files, their tables and their metadata, which
// gets a file identifier of its own and leaves its parent behind.
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "metadata/Fmetadata.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "vector/LibTop.h"

namespace {

std::string BaseNom(const char *fitxer) { return DonaNomSenseExtensio(fitxer); }

// CopiaFitxersPnt calls this before it reads a REL, and EscriuIAllibera calls it after writing
// one, even when the write failed.
void TreuDeLaMemoriaCau(const std::string &rel) { EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str()); }

// The metadata of a REL file copied with the flags; null when the reading failed or memory ran out.
METADADES_CAPA *LlegeixICopiaMD(const std::string &rel, int flags)
{
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    // The result is a set of bits, and any one of these three rejects the reading. A record may
    // have been handed over even so, and it is released here because the caller sees just null.
    if (r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) {
        if (md) AlliberaMetadades(md);
        return nullptr;
    }
    // The record that was read is released whether or not the copy succeeded, so the caller owns
    // the copy alone.
    METADADES_CAPA *copia = CopiaMetadades(md, flags);
    AlliberaMetadades(md);
    return copia;
}

// Takes over md: it is released on success and on failure alike, so a caller must not touch it
// afterwards.
bool EscriuIAllibera(const std::string &rel, METADADES_CAPA *md, int flags)
{
    int r = EscriuMetadades(rel.c_str(), md, flags);
    AlliberaMetadades(md);
    TreuDeLaMemoriaCau(rel);
    return r == 0;
}

bool CopiaLibTopCopia(const std::string &origen, const std::string &desti) { return CopiaFitxer(origen.c_str(), desti.c_str(), 1) == 0; }

} // namespace

int CopiaFitxersPnt(const char *desti, const char *origen, int opcions_metadades)
{
    if (!desti || !origen) return 1;
    std::string bo = BaseNom(origen), bd = BaseNom(desti);
    if (!CopiaLibTopCopia(origen, desti) || !CopiaLibTopCopia(bo + "T.dbf", bd + "T.dbf")) return 1;
    // The name used from here on is that of the table's REL, formed with the same "T" suffix as
    // the DBF: "pous.pnt" goes with "pousT.dbf" and "pousT.rel".
    TreuDeLaMemoriaCau(bo + "T.rel");
    METADADES_CAPA *md = LlegeixICopiaMD(bo + "T.rel", opcions_metadades);
    if (!md) return 1;
    return EscriuIAllibera(bd + "T.rel", md, 0) ? 0 : 1;
}

int CopiaFitxersArcNod(const char *desti, const char *origen, int opcions)
{
    if (!desti || !origen) return 1;
    std::string bo = BaseNom(origen), bd = BaseNom(desti);
    char ext[8];
    DonaExtensioFitxer(ext, sizeof ext, origen);
    std::string arc_origen = bo + ".arc";
    if (!strcmp(ext, "pol")) {
        char font[260];
        // An empty arc source ends the copy here, before any destination file has been written.
        if (!DonaArcSourceDePol(font, origen)[0]) return 1;
        arc_origen = font;
    }
    // Two origin bases are in play: ba names the arc and node files, while bo names the polygon
    // REL. They differ when a polygon file was built from an arc file of another name.
    std::string ba = BaseNom(arc_origen.c_str()), arc_desti = bd + ".arc";
    if (!CopiaLibTopCopia(arc_origen, arc_desti)) return 1;
    // Compared after the copy, when the destination exists. A layer copied onto itself keeps its
    // identifier.
    bool mateix = EsMateixFitxer(arc_origen.c_str(), arc_desti.c_str(), 0, nullptr) == 1;
    int flags = COPIA_MD_DESVINCULA_PARE | (mateix ? COPIA_MD_MATEIX_IDENTIFICADOR : 0);
    bool amb_pol = opcions & (COPIA_ARC_AMB_POL_ORIGEN | COPIA_ARC_AMB_POL_DESTI);

    METADADES_CAPA *md = LlegeixICopiaMD(ba + "A.rel", flags);
    if (!md) return 1;
    if (amb_pol) {
        // The new arc file lists one polygon file built from it: the destination's.
        ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
        EsborraCiclatMetadades(md, -1);
        at.Ciclat = (char(*)[MIDA_CAMI_MD])calloc(1, MIDA_CAMI_MD);
        // The record still belongs to this function at this point, so this exit has to release it
        // itself.
        if (!at.Ciclat) {
            AlliberaMetadades(md);
            MostraErrorMancaMemoria();
            return 1;
        }
        CopiaCadenaAcotada(at.Ciclat[0], (bd + ".pol").c_str(), MIDA_CAMI_MD);
        at.nCiclat = 1;
        at.MarcaCiclat = 0;
    }
    if (!EscriuIAllibera(bd + "A.rel", md, amb_pol ? 2048 : 0)) return 1;
    if (!(opcions & COPIA_ARC_SENSE_TAULA_ARCS) && !CopiaLibTopCopia(ba + "A.dbf", bd + "A.dbf")) return 1;
    if (!CopiaLibTopCopia(ba + ".nod", bd + ".nod")) return 1;
    if (!(md = LlegeixICopiaMD(ba + "N.rel", COPIA_MD_DESVINCULA_PARE))) return 1;
    if (!EscriuIAllibera(bd + "N.rel", md, 0)) return 1;
    if (!(opcions & COPIA_ARC_SENSE_TAULA_NODES) && !CopiaLibTopCopia(ba + "N.dbf", bd + "N.dbf")) return 1;

    md = nullptr;
    // The destination's polygon REL comes first when both options are given: it is read and
    // rewritten in place with its identifier kept, and just its arc source changes.
    if (opcions & COPIA_ARC_AMB_POL_DESTI)
        md = LlegeixICopiaMD(bd + "P.rel", COPIA_MD_MATEIX_IDENTIFICADOR);
    else if (opcions & COPIA_ARC_AMB_POL_ORIGEN)
        md = LlegeixICopiaMD(bo + "P.rel", flags);
    else
        return 0;
    if (!md) return 1;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    CopiaCadenaAcotada(at.ArcSource, arc_desti.c_str(), MIDA_CAMI_MD);
    at.MarcaArcSource = 0;
    return EscriuIAllibera(bd + "P.rel", md, 2048) ? 0 : 1;
}
