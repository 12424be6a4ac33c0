// Writing a record into the REL of a data file. The REL is changed in the profile cache and then put on
// disk in one piece (a new file beside the old one, renamed over it); a writing that fails drops the
// cached copy, so that no later flush stores half of it.
#include "metadata/escriumd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "metadata/odbc_dbf_citacio.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/Fmetadata.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/mdjerarq.h"
#include "metadata/qualitat_llinatge.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "metadata/metadades_rel.h"
#include "metadata/metadata.h"
#include "metadata/metadata_agregacio.h"
#include "metadata/metadata_seccions.h"
#include "metadata/srhciclat.h"
#include "metadata/srsrel.h"
#include "rel/nomrel.h"

namespace {

const char *const kSeccioDonantEsc = "DONA_METADADES";
// More stale numbered keys than this are not looked for.
#define MAX_CICLAT_ESBORRATS 10000

int EscriuAspectesTecnicsMD(const char *rel, const METADADES_CAPA *md)
{
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    const char *s = SECCIO_ASPECTES_TECNICS_REL;
    int r = EscriuClauMD(rel, s, "ArcSource", at.MarcaArcSource || !at.ArcSource[0] ? "" : CamiRelatiuAlFitxer(rel, at.ArcSource).c_str());
    uint32_t n = at.MarcaCiclat ? 0 : at.nCiclat;
    for (uint32_t i = 0; i < n; i++)
        r |= EscriuClauMD(rel, s, ("Ciclat" + std::to_string(i + 1)).c_str(), CamiRelatiuAlFitxer(rel, at.Ciclat[i]).c_str());
    for (uint32_t i = n + 1; i <= MAX_CICLAT_ESBORRATS; i++) {
        std::string clau = "Ciclat" + std::to_string(i);
        if (!HiHaClauINI(s, clau.c_str(), rel)) break;
        r |= EscriuClauMD(rel, s, clau.c_str(), nullptr);
    }
    return r;
}

// An empty REL in the cache: every section is taken out. Nothing reaches the disk before the flush.
void BuidaRelEnCache(const char *rel)
{
    uint32_t n = 0;
    char **seccions = DonaLlistaSeccionsINI(rel, &n);
    for (uint32_t i = 0; seccions && i < n; i++) EscriuCadenaINI(seccions[i], nullptr, nullptr, rel);
    AlliberaLlistaSeccionsINI(seccions);
}

// The donor's REL, joined to this REL's folder; empty when it is not a REL (message 41) or lies outside
// that folder and the folders below it (the message saying so): a REL's own key never leads a write elsewhere.
std::string RelDonantDinsCarpeta(const char *rel, const char *nom, bool missatge = true)
{
    std::string dir = DonaDirectoriFitxer(rel);
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    char cami[MAX_PATH], abs[MAX_PATH];
    CopiaCadenaAcotada(cami, nom, sizeof cami);
    bool dins = ComposaCamiFitxer(dir.c_str(), cami, true) && DonaCamiAbsolut(abs, cami);
    char ext[MAX_PATH];
    if (dins) DonaExtensioFitxer(ext, sizeof ext, abs);
    bool rel_valid = dins && !_stricmp(ext[0] == '.' ? ext + 1 : ext, "rel");
    dins = rel_valid && strlen(abs) > dir.size() && !_strnicmp(abs, dir.c_str(), dir.size()) &&
           !strstr(abs + dir.size(), "..");
    if (!dins) {
        // A REL elsewhere is a valid name: the refusal says where it lies, not that the name is wrong.
        if (missatge && rel_valid) {
            char on[MAX_PATH];
            CopiaCadenaAcotada(on, abs, sizeof on);
            SimplificaCami(on);
            MostraMissatgeErrorId(50991, on, rel);
        }
        else if (missatge)
            MostraMissatgeError(FormataMissatge(41, nom).c_str());
        return "";
    }
    return abs;
}

// Puts a REL changed in the cache on disk; a failure leaves it as it was. true when written.
bool DesaRelEnCache(const char *rel)
{
    FITXER_INI *cache = DonaFitxerINIMemoria(rel, 1);
    if (!cache || DesaFitxerINIMemoria(cache) != 0) {
        OblidaFitxerINI(rel);
        return false;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    return true;
}

// With flag 0x0020, the reference systems of nodes and polygons go into the REL of their arcs: the arc
// file's REL beside a node REL, a polygon file's arc source. Only a REL inside the layer's folder is
// written; any other outcome warns (message 868) and the writing goes on.
void EscriuSRHARelArcs(const char *rel, METADADES_CAPA *md)
{
    char k = md->VisioGeneral.objects;
    if ((k != 'N' && k != 'P') || md->hierarchyLevelName == NIVELL_CAPA_FULL_DE_GEODATABASE || md->FitxerRELPropi[0]) return;
    std::string arcs;
    size_t n = strlen(rel);
    if (k == 'N') {
        if (n <= 5 || _stricmp(rel + n - 5, "N.rel")) return;
        arcs = std::string(rel, n - 5) + "A.rel";
    } else {
        const char *font = md->VisioGeneral.AspectesTecnics.ArcSource;
        char ext[MAX_PATH];
        DonaExtensioFitxer(ext, sizeof ext, font);
        if (!font[0] || _stricmp(ext[0] == '.' ? ext + 1 : ext, "arc") || AccesFitxer(font, 0) != 0) return;
        char sufix[16];
        const char *r = DonaNomFitxerREL(font, sufix, 1);
        if (!r || !r[0]) return;
        arcs = r;
    }
    std::string dins = RelDonantDinsCarpeta(rel, arcs.c_str(), false);
    bool ok = !dins.empty() && EscriuSistemesReferenciaMetadades(dins.c_str(), md) == 0 && DesaRelEnCache(dins.c_str());
    if (!dins.empty() && !ok) OblidaFitxerINI(dins.c_str());
    if (!ok) MostraMissatgeError(stb(0, 868, IDIOMA_ACTUAL));
}

// Writes the record into its donor's REL and puts that REL on disk; a failure leaves it as it was.
int EscriuRelDonant(const char *rel, METADADES_CAPA *md, int flags)
{
    std::string donant = RelDonantDinsCarpeta(rel, md->Donant->NomFitxer);
    if (donant.empty()) return ESCRIU_MD_ERROR_ESCRIPTURA;
    const char *d = donant.c_str();
    int resultat = EscriuSeccionsMetadades(d, md, flags | 0x0010);
    FITXER_INI *cache = DonaFitxerINIMemoria(d, 1);
    if ((resultat & ESCRIU_MD_ERROR_ESCRIPTURA) || !cache || DesaFitxerINIMemoria(cache) != 0) {
        OblidaFitxerINI(d);
        return resultat | ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, d);
    return resultat;
}

// A points layer made from a table: the table's REL (the donor) takes the record as a layer of that kind,
// without a table; the layer's REL keeps its creation date, its main table and its own lineage processes.
int EscriuCapaPuntsDonada(const char *rel, METADADES_CAPA *md, int flags)
{
    int resultat = 0;
    if (!(flags & 0x0800)) {
        md->hierarchyLevelName = NIVELL_CAPA_FULL_PNT_DE_TAULA;
        resultat = EscriuRelDonant(rel, md, flags | 0x0011);
        md->hierarchyLevelName = NIVELL_CAPA_FULL;
        if (resultat & ESCRIU_MD_ERROR_ESCRIPTURA) return resultat;
    }
    if (md->VisioGeneral.CreationDate.marca == 7)
        EscriuCadenaINI("OVERVIEW", "CreationDate", nullptr, rel);
    else if (EscriuDataCreacio(rel, md, flags)) {
        MostraMissatgeErrorId(40, rel);
        return resultat | ESCRIU_MD_SECCIO | ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    if (int r = EscriuTaulaPrincipalRelMD(rel, md, flags)) return resultat | r;
    uint32_t n_proces = 0, n_font = 0;
    if (EscriuProcessosLlinatge(md->llinatge.Processos, md->llinatge.nProcessos, SECCIO_LLINATGE, SECCIO_LLINATGE, rel,
                                NIVELL_HERENCIA_CAPA_PUNTS, md, flags & SUFIX_IDIOMA_SLOT_0, &n_proces, &n_font)) {
        MostraMissatgeErrorId(40, rel);
        return resultat | ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    return resultat;
}

} // namespace

int EscriuSeccionsMetadades(const char *rel, METADADES_CAPA *md, int flags)
{
    int resultat = 0;
    if (!EscriuVersioMetadades(rel)) return ESCRIU_MD_ERROR_ESCRIPTURA;
    if (md->Donant && !(flags & 0x0010)) {
        // The metadata lives in the donor: this REL only names it.
        int r = EscriuClauMD(rel, kSeccioDonantEsc, "NomFitxer", md->Donant->NomFitxer);
        r |= EscriuClauMD(rel, kSeccioDonantEsc, "TipusDonaMetaDades", md->Donant->tipus == DONANT_BDPNT ? "Tipus_BDPNT_f" : "");
        if (r) return ESCRIU_MD_ERROR_ESCRIPTURA;
        if (md->Donant->tipus == DONANT_BDPNT) return EscriuCapaPuntsDonada(rel, md, flags);
        return !(flags & 0x0800) ? EscriuRelDonant(rel, md, flags) : 0;
    }
    EscriuCadenaINI(kSeccioDonantEsc, nullptr, nullptr, rel);
    if (EscriuSeccioMETADADES(rel, md, flags)) resultat |= ESCRIU_MD_SECCIO;
    if (!md->FileIdentifier[0]) CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(rel), sizeof md->FileIdentifier);
    int r = EscriuClauMD(rel, SECCIO_METADADES_REL, "FileIdentifier", md->FileIdentifier);
    r |= EscriuClauMD(rel, SECCIO_METADADES_REL, "FitxerRELPropi", md->FitxerRELPropi);
    r |= EscriuClauMD(rel, SECCIO_METADADES_REL, "parentIdentifierFile1",
                      md->parent.Fitxer[0] && !md->parent.Marca ? CamiRelatiuAlFitxer(rel, md->parent.Fitxer).c_str() : "");
    r |= EscriuNivellJerarquic(rel, md);
    if (r) resultat |= ESCRIU_MD_SECCIO;
    // Only the parts that still match the documentary database keep its marker.
    if (md->BD_Documental && md->BD_Documental[0]) OmpleCitacioDesDeBDDocumental(CITACIO_BD_COMPARA, md, 0);
    if ((r = EscriuIdentificacioRelMD(rel, md, flags))) return resultat | r;
    if (EscriuInfoAgregacio(md, rel)) resultat |= ESCRIU_MD_SECCIO;
    resultat |= EscriuAspectesTecnicsRelMD(rel, md, flags);
    if (resultat & ESCRIU_MD_ERROR_ESCRIPTURA) return resultat;
    if (EscriuAspectesTecnicsMD(rel, md)) resultat |= ESCRIU_MD_SECCIO;
    if (flags & 0x0020) EscriuSRHARelArcs(rel, md);
    if (EscriuSistemesReferenciaMetadades(rel, md)) resultat |= ESCRIU_MD_SECCIO;
    if (EscriuLlinatge(&md->llinatge, rel, md, 0)) resultat |= ESCRIU_MD_SECCIO;
    if ((r = EscriuExtentRelMD(rel, md))) return resultat | r;
    // A raster's band table goes with its sections.
    if (md->taula.TipusBD == BD_BANDES && md->taula.descriptor &&
        !EscriuTaulaAREL(SECCIO_ATTRIBUTE_DATA, &md->taula, rel, md, ESCRIU_REL_FORMA_REL4))
        return resultat | ESCRIU_MD_ERROR_ESCRIPTURA;
    // Writing into a donor's REL keeps the creation date out of it only for a points table: there the date
    // is the points layer's, kept in the layer's own REL. A plain donor is where the date is read from.
    int flags_n2 = flags & ~NIVELL2_ESBORRA_DATA_CREACIO;
    if ((flags & 0x0010) && md->Donant && md->Donant->tipus == DONANT_BDPNT) flags_n2 |= NIVELL2_ESBORRA_DATA_CREACIO;
    if (!(flags & 0x2) && EscriuSeccionsNivell2(rel, md, flags_n2)) resultat |= ESCRIU_MD_SECCIO;
    if ((r = EscriuTaulaPrincipalRelMD(rel, md, flags))) return resultat | r;
    EsborraSeccionsBuidesINI(rel);
    return resultat;
}

int EscriuMetadades(const char *fitxer, METADADES_CAPA *md, int flags)
{
    if (!fitxer || !md) return ESCRIU_MD_SENSE_NOM;
    char abs[MAX_PATH];
    if (!DonaCamiAbsolut(abs, fitxer)) CopiaCadenaAcotada(abs, fitxer, sizeof abs);
    char ext[MAX_PATH];
    DonaExtensioFitxer(ext, sizeof ext, abs);
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    std::string rel;
    if (_stricmp(e, "rel")) {
        char sufix[16];
        const char *n = DonaNomFitxerREL(abs, sufix, 1);
        if (!n || !n[0]) return ESCRIU_MD_SENSE_NOM;
        rel = n;
    } else
        rel = abs;
    const char *r = rel.c_str();
    // Bands documented on disk are not dropped unasked.
    if (md->VisioGeneral.objects == 'I' && !(flags & 0x0400) &&
        ((flags & 0x0040) || EsMateixFitxer(abs, r, 0, nullptr) != 1)) {
        if (int b = ComprovaBandesMetadadesDisc(r, 1, md, 0, 1)) return b;
    }
    // Refused before anything is written.
    EscriuCadenaINI(nullptr, nullptr, nullptr, r);
    if (ComprovaFitxerEscrivible(r, 0)) {
        std::string m = FormataMissatge(68, r);
        MostraMissatgeError((m + ". " + stb(0, 865, IDIOMA_ACTUAL)).c_str());
        return ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    // The old REL is not deleted first: the new one replaces it only once it is whole on disk.
    if (flags & ESCRIU_MD_REL_BUIT) BuidaRelEnCache(r);
    int resultat = EscriuSeccionsMetadades(r, md, flags);
    FITXER_INI *cache = DonaFitxerINIMemoria(r, 1);
    // A stopped writing is not put on disk: the REL stays as it was.
    if ((resultat & ESCRIU_MD_ERROR_ESCRIPTURA) || !cache || DesaFitxerINIMemoria(cache) != 0) {
        // What this writing put in the cache goes with it: a later flush must not store half a REL.
        OblidaFitxerINI(r);
        return resultat | ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, r);
    return resultat;
}

int CopiaMetadadesFitxer(const char *desti, const char *origen, int flags)
{
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(origen, &md, nullptr, flags);
    if (r || !md) {
        AlliberaMetadades(md);
        return r ? r : MD_NO_LLEGIT | MD_ERROR;
    }
    r = EscriuMetadades(desti, md, flags);
    AlliberaMetadades(md);
    return r;
}
