// Raster values at the points of a point layer, added to a copy of the layer (or to the layer itself) as the
// field "ATR_RAS". Every file of the result is written under a numbered work name beside the output and put in
// place of the output's files as one, so that nothing of the output, or of the points when they are the
// output, goes before its replacement is whole.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "general/unitats.h"
#include "metadata/catgoria.h"
#include "metadata/copiamd.h"
#include "metadata/docdvc.h"
#include "metadata/escriumd.h"
#include "metadata/Fmetadata_exactitud.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "rel/odbc_dbf.h"
#include "topogen/estructuracio.h"
#include "topogen/ovrasvec.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

const unsigned kNoObrePunts = 3;
const unsigned kNomNoValidPunts = 41;
const unsigned kSenseExtensioPunts = 46;
const unsigned kExtensioErroniaPunts = 49;
const unsigned kNoCreaPunts = 51;
const unsigned kNoEscriuPunts = 68;
const unsigned kBinariPunts = 129;
const unsigned kTipusObjectePunts = 160;
const unsigned kSenseMemoriaPunts = 264;
const unsigned kEnriquitPunts = 681;
const unsigned kSistemesPunts = 7407;
const unsigned kUnitatsPunts = 7408;

// The message of the reading rule of the context's flags.
unsigned MissatgeInterpolacioPunts(uint32_t flags)
{
    return flags & TIRAFILA_CENTRE ? 647 : flags & TIRAFILA_MAJORIA ? 648 : flags & TIRAFILA_TOTES_CELLES ? 649
           : flags & TIRAFILA_MAJORIA_CENTRE ? 650 : 651;
}

}  // namespace

int ValorsRasterEnPunts(const char *sortida, const char *punts, const char *raster, CONTEXT_TIRAFILA *ct)
{
    if (!sortida || !punts || !raster || !ct || !ct->doc) {
        MostraMissatgeErrorId(486, (long)__LINE__, "..\\..\\..\\..\\..\\include\\topo\\ovrasvec");
        return 1;
    }
    const std::string nom_punts = punts, ext = DonaExtensioMinuscules(nom_punts);
    if (ext.empty()) {
        MostraMissatgeErrorId(kSenseExtensioPunts);
        return 1;
    }
    if (ext != "pnt" && ext != "nod" && ext != "vec") {
        MostraMissatgeErrorId(kNomNoValidPunts, punts);
        return 1;
    }
    const std::string ext_raster = DonaExtensioMinuscules(raster);
    if (!ext_raster.empty() && ext_raster != "img") {
        MostraMissatgeErrorId(kExtensioErroniaPunts, raster);
        return 1;
    }
    const std::string base_raster = NomSenseExtensio(raster);
    // The set-up reads the points' documentation; the grid, reading rule and decimals are the caller's.
    DOC_RASTER *graella = ct->doc;
    ct->doc = nullptr;
    const uint32_t flags = ct->flags;
    const int inicia = IniciaContextTirafila(ct, punts);
    AlliberaDocRaster(ct->doc);
    ct->doc = graella;
    ct->flags = flags;
    if (inicia) return 1;
    ct->mode = MODE_TIRAFILA_VALOR_PUNTS;
    ct->raster_existent = base_raster.c_str();
    if (ct->tipus_capa == 5 || ct->tipus_capa == 4) {
        MostraMissatgeErrorId(kTipusObjectePunts);
        return 1;
    }
    if (ct->tipus_capa == 6) {
        // An ASCII file has no point file nor table to copy beside the values: its points are first made a
        // point layer of their own (every feature one point, none merged), beside the output, which then
        // takes the values as any point layer does and goes when the run ends.
        char carpeta_vec[MAX_PATH] = "";
        ExtreuDirectori(carpeta_vec, sizeof carpeta_vec, (NomSenseExtensio(sortida) + ".pnt").c_str());
        char *nom_vec = DonaNomFitxerUnicNumerat(carpeta_vec, "VEC.PNT");
        if (!nom_vec) {
            MostraMissatgeErrorId(kSenseMemoriaPunts);
            return 1;
        }
        const std::string pnt_vec = NomSenseExtensio(nom_vec) + ".pnt";
        free(nom_vec);
        struct EsborraPuntsVec {
            const std::string &nom;
            ~EsborraPuntsVec() { EsborraFitxersPnt(nom.c_str()); }
        } esborra{pnt_vec};
        const char *entrades[] = {punts};
        if (EstructuraCapesVectorials(pnt_vec.c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, ESTRUCTURA_CONSERVA_MARCA, 0))
            return 1;
        // The work layer bears the file's title (or its name), which the output's title names.
        std::string titol = ct->doc_vector ? ct->doc_vector->titol : "";
        if (EsCadenaBuida(titol.c_str())) titol = DarrerNomCami(NomSenseExtensio(nom_punts));
        METADADES_CAPA *md_vec = nullptr;
        if ((LlegeixMetadades(pnt_vec.c_str(), &md_vec, nullptr, 0) & MD_ERROR) || !md_vec) {
            AlliberaMetadades(md_vec);
            return 1;
        }
        CopiaCadenaAcotada(md_vec->identificacio.DatasetTitle[0], titol.c_str(), sizeof md_vec->identificacio.DatasetTitle[0]);
        const int escrit = EscriuMetadades(pnt_vec.c_str(), md_vec, 0);
        AlliberaMetadades(md_vec);
        if (escrit) return 1;
        return ValorsRasterEnPunts(sortida, pnt_vec.c_str(), raster, ct);
    }
    const bool nodes = ct->tipus_capa == 2;
    if (graella->TipusFitxer == 2) {
        MostraMissatgeErrorId(kBinariPunts);
        return 1;
    }
    const std::string sortida_pnt = NomSenseExtensio(sortida) + ".pnt";
    const bool mateix = EsMateixFitxer(punts, sortida_pnt.c_str(), 0, nullptr) == 1;
    if (mateix) {
        FILE *f = ObreFitxer(punts, "r+b");
        if (!f) {
            MostraMissatgeErrorId(kNoEscriuPunts, punts);
            return 1;
        }
        fclose(f);
    }
    // Every output file under a numbered work name in the output's folder.
    const std::string final_base = mateix ? NomSenseExtensio(nom_punts) : NomSenseExtensio(sortida);
    char carpeta[MAX_PATH] = "";
    ExtreuDirectori(carpeta, sizeof carpeta, (final_base + ".pnt").c_str());
    char *tmp = DonaNomFitxerUnicNumerat(carpeta, "TMP.PNT");
    if (!tmp) {
        MostraMissatgeErrorId(kSenseMemoriaPunts);
        return 1;
    }
    const std::string treball = NomSenseExtensio(tmp);
    free(tmp);
    free(ct->nom_sortida);
    ct->nom_sortida = strdup(treball.c_str());
    ct->extensio_sortida = ".pnt";
    if (!ct->nom_sortida) {
        MostraMissatgeErrorId(kSenseMemoriaPunts);
        return 1;
    }
    EscripturaConjunta escriptura((final_base + ".pnt").c_str());
    const char *sufixos[] = {".pnt", "T.dbf", "T.rel"};
    for (const char *s : sufixos)
        if (!escriptura.Anota((treball + s).c_str())) {
            MostraMissatgeErrorId(kNoCreaPunts, (treball + s).c_str());
            return 1;
        }

    const DOC_VECTOR *dv = ct->doc_vector;
    if (_stricmp(graella->SistemaReferencia, dv->SistemaReferencia) != 0)
        MostraMissatgeErrorId(kSistemesPunts, graella->SistemaReferencia, dv->SistemaReferencia);
    if (!SonUnitatsEquivalents(graella->UnitatsReferencia, dv->UnitatsReferencia))
        MostraMissatgeErrorId(kUnitatsPunts, graella->UnitatsReferencia, dv->UnitatsReferencia);
    // A value read at a point carries the grid's positional error as well as the point's own.
    double error_graella = 0, error_punts = 0;
    const bool suma_errors = sscanf(graella->ErrorPosicio, "%lf", &error_graella) == 1 && error_graella > 0 &&
                             sscanf(dv->ErrorPosicio, "%lf", &error_punts) == 1 && error_punts > 0;
    if (suma_errors)
        snprintf(ct->doc_vector->ErrorPosicio, sizeof ct->doc_vector->ErrorPosicio, "%f", error_graella + error_punts);

    const std::string img = base_raster + ".img";
    ct->fitxer_raster = ObreFitxer(img.c_str(), "rb");
    if (!ct->fitxer_raster) {
        MostraMissatgeErrorId(kNoObrePunts, img.c_str());
        return 1;
    }
    const int llegit = LlegeixFilesRasterTirafila(ct);
    fclose(ct->fitxer_raster);
    ct->fitxer_raster = nullptr;
    if (llegit) return 1;

    // The points' table and documentation under the work name, with this process and the new title.
    const std::string base_punts = NomSenseExtensio(nom_punts);
    if (CopiaFitxer((base_punts + DonaSufixDBFTopologia(ext.c_str())).c_str(), (treball + "T.dbf").c_str(), 1) != 0) {
        MostraMissatgeErrorId(kNoCreaPunts, (treball + "T.dbf").c_str());
        return 1;
    }
    // Nodes become the points of the output, one per node, in their order: the node table's identifiers
    // name them.
    if (nodes ? ConverteixNodesAPunts((treball + ".pnt").c_str(), base_punts.c_str(),
                                      NODES_A_PUNTS_SENSE_TAULA | NODES_A_PUNTS_SENSE_METADADES) != 0
              : !mateix && DrapejaRasterSobreVector(ct, 0))
        return 1;
    METADADES_CAPA *md = nullptr;
    if ((LlegeixMetadades(punts, &md, nullptr, 0) & MD_ERROR) || !md) {
        AlliberaMetadades(md);
        return 1;
    }
    METADADES_CAPA *copia = CopiaMetadades(md, 0x2000000);
    AlliberaMetadades(md);
    if (!copia) return 1;
    AfegeixProcesActualLlinatge(&copia->llinatge, nullptr, nullptr, nullptr, nullptr, (final_base + ".pnt").c_str());
    // The output is a point layer whose main table is its own.
    copia->VisioGeneral.objects = 'T';
    copia->VisioGeneral.AspectesTecnics.ArcSource[0] = '\0';
    if (copia->taula.TipusBD == BD_DBF && copia->taula.descriptor)
        CopiaCadenaAcotada(static_cast<BDXP *>(copia->taula.descriptor)->NomFitxer, (final_base + "T.dbf").c_str(),
                           sizeof static_cast<BDXP *>(copia->taula.descriptor)->NomFitxer);
    if (suma_errors) AfegeixErrorPosicionalHoritzontal(&copia->SRH.qualitat, dv->ErrorPosicio, copia->SRH.unitats);
    std::string tp = copia->identificacio.DatasetTitle[0];
    if (EsCadenaBuida(tp.c_str())) tp = DarrerNomCami(base_punts);
    std::string tr = ct->md_raster ? ct->md_raster->identificacio.DatasetTitle[0] : "";
    if (EsCadenaBuida(tr.c_str())) tr = DarrerNomCami(base_raster);
    const std::string titol = tp + " " + " " + FormataMissatge(kEnriquitPunts) + " " + tr + " " +
                              FormataText("(%s)", FormataMissatge(MissatgeInterpolacioPunts(ct->flags)).c_str());
    CopiaCadenaAcotada(copia->identificacio.DatasetTitle[0], titol.c_str(), sizeof copia->identificacio.DatasetTitle[0]);
    const int escrit = EscriuMetadades((treball + "T.rel").c_str(), copia, 2048);
    AlliberaMetadades(copia);
    if (escrit) return 1;
    if (AfegeixCampValorRaster(ct)) return 1;
    escriptura.Substituira((final_base + "T.dbf").c_str(), (treball + "T.dbf").c_str());
    escriptura.Substituira((final_base + "T.rel").c_str(), (treball + "T.rel").c_str());
    if (!mateix) escriptura.Substituira((final_base + ".pnt").c_str(), (treball + ".pnt").c_str());
    std::string fallat;
    const DWORD substituit = escriptura.Substitueix(&fallat);
    // The profile cache forgets both names: the REL now in place is read afresh.
    OblidaFitxerINI((final_base + "T.rel").c_str());
    OblidaFitxerINI((treball + "T.rel").c_str());
    if (substituit != 0) {
        MostraMissatgeErrorId(kNoCreaPunts, fallat.empty() ? (final_base + "T.dbf").c_str() : fallat.c_str());
        return 1;
    }
    return 0;
}
