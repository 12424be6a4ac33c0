// Reading a data file's metadata: naming its REL, the format version, the donor and own-REL
// redirections (bounded, loops refused), the hierarchy keys and the sections of a plain REL.
#include "metadata/llegeixmd.h"
#include "rel/origen_bd_espacial.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/ini_ambit.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "metadata/Fmetadata.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/copiamd.h"
#include "metadata/funcions_imatges.h"
#include "metadata/docmetadades.h"
#include "metadata/mdjerarq.h"
#include "metadata/metadades_rel.h"
#include "metadata/metadata_agregacio.h"
#include "metadata/metadata.h"
#include "metadata/metadata_seccions.h"
#include "metadata/srhciclat.h"
#include "metadata/srsrel.h"
#include "metadata/bandesmd.h"
#include "rel/L_REL_qx.h"
#include "rel/nomrel.h"
#include "dbf/relcomu.h"
#include "rel/taulesassoc.h"
#include "rel/versrel.h"

namespace {

const char *const kSeccioDonant = "DONA_METADADES";
// More polygon files than this in one arc REL are not read: the numbers come from the file.
#define MAX_CICLAT_LLEGITS 10000

// The RELs being read, outermost first: a redirection to one of them is a loop.
std::vector<std::string> g_rels_en_lectura;

bool EntraRelMD(const std::string &rel, const char *clau)
{
    std::string k = MajusculesASCII(rel);
    bool bucle = false;
    for (const std::string &r : g_rels_en_lectura)
        if (r == k) bucle = true;
    if (bucle || g_rels_en_lectura.size() >= MAX_REDIRECCIONS_MD) {
        std::string m = FormataMissatge(128, rel.c_str()) + "\n" + clau;
        if (!bucle) m += FormataText(" (> %d)", MAX_REDIRECCIONS_MD);
        m += '\n';
        m += stb(0, 494, IDIOMA_ACTUAL);
        MostraMissatgeError(m.c_str());
        return false;
    }
    g_rels_en_lectura.push_back(k);
    return true;
}

struct SortidaRelMD {
    ~SortidaRelMD() { g_rels_en_lectura.pop_back(); }
};

int ComprovaVersioMD(const std::string &rel)
{
    unsigned v = DonaVersioMetadades(rel.c_str());
    if (v > 5) {
        // The message first: formatted after the two notes were taken, it would reuse their result slots.
        std::string text = FormataMissatge(128, rel.c_str());
        text += FormataText("\n%s %s\n", stb(0, 545, IDIOMA_ACTUAL), stb(1, 547, IDIOMA_ACTUAL));
        MostraMissatgeError(text.c_str());
        return MD_NO_LLEGIT | MD_ERROR;
    }
    if (v == 5 && DonaSubVersioMetadades(rel.c_str()) != 0) {
        std::string text = rel + ":\n" + FormataText("\n%s %s\n", stb(0, 546, IDIOMA_ACTUAL), stb(1, 510, IDIOMA_ACTUAL));
        if (MostraCaixaMissatge(nullptr, text.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                                IDNO) != IDYES)
            return MD_NO_LLEGIT | MD_ERROR;
    }
    return 0;
}

// A file named by one of the REL's keys: joined to the REL's folder, with the extension when it has none.
std::string FitxerDeClauMD(const std::string &rel, const char *valor, const char *ext)
{
    std::string nom = CamiAbsolutDesDeRelMD(rel.c_str(), valor);
    char e[MAX_PATH];
    DonaExtensioFitxer(e, sizeof e, nom.c_str());
    if (!e[0] || !strcmp(e, ".")) nom += std::string(nom.back() == '.' ? "" : ".") + ext;
    return nom;
}

int LlegeixAspectesTecnicsMD(const std::string &rel, METADADES_CAPA *md, const CLASSE_REL_MD &classe)
{
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    const char *s = SECCIO_ASPECTES_TECNICS_REL;
    int resultat = 0;
    char v[MIDA_CAMI_MD];
    LlegeixClauMD(rel.c_str(), s, "ArcSource", "", v, sizeof v);
    TreuBlancsFinals(v);
    at.ArcSource[0] = '\0';
    // A polygon layer of its own files names the arcs it was built from; an ArcSDE layer has none.
    const ORIGEN_BD_ESPACIAL *o = md->OrigenBDEspacial;
    if (!v[0] && classe.lletra == 'P' && !classe.propi && md->hierarchyLevel == MD_SCOPE_DATASET &&
        !(o && (o->tipus == ORIGEN_BD_ESPACIAL_SDE || o->tipus == ORIGEN_BD_ESPACIAL_SDO))) {
        MostraValorErroniMD("", "ArcSource", s, rel.c_str());
        resultat |= MD_ERROR;
    }
    // An arc source that is not there yet is kept as named: a layer being copied gets its new one later.
    if (v[0]) CopiaCadenaAcotada(at.ArcSource, FitxerDeClauMD(rel, v, "arc").c_str(), sizeof at.ArcSource);
    EsborraCiclatMetadades(md, -1);
    std::vector<std::string> noms;
    for (int i = 1; i <= MAX_CICLAT_LLEGITS; i++) {
        LlegeixClauMD(rel.c_str(), s, ("Ciclat" + std::to_string(i)).c_str(), "", v, sizeof v);
        if (!v[0]) break;
        noms.push_back(FitxerDeClauMD(rel, v, "pol"));
    }
    if (noms.empty()) return resultat;
    at.Ciclat = (char(*)[MIDA_CAMI_MD])calloc(noms.size(), MIDA_CAMI_MD);
    if (!at.Ciclat) {
        MostraMissatgeErrorId(264);
        return resultat | MD_VALOR_ERRONI;
    }
    for (const std::string &n : noms) CopiaCadenaAcotada(at.Ciclat[at.nCiclat++], n.c_str(), MIDA_CAMI_MD);
    return resultat;
}

bool LimitNoDefinitMD(double v) { return !std::isfinite(v) || DoublesIguals(fabs(v), 2.9e301); }

// The REL that holds a layer's reference systems: nodes and polygons keep theirs with their arcs (the arc
// file's REL beside a node REL, a polygon file's arc source). A node file whose arcs' REL is not there, or
// a polygon file whose arc source is not named or not there yet (a layer being copied), keeps its own.
std::string RelSistemesReferenciaMD(const std::string &rel, const METADADES_CAPA *md, char lletra, int *resultat)
{
    if (md->hierarchyLevel != MD_SCOPE_DATASET) return rel;
    std::string arcs;
    if (lletra == 'N') {
        size_t n = rel.size();
        if (n < 5) {
            MostraMissatgeErrorId(486, (long)__LINE__, "metadata");
            *resultat |= MD_ERROR;
            return rel;
        }
        arcs = rel.substr(0, n - 5) + "A.rel";
    } else if (lletra == 'P') {
        const char *font = md->VisioGeneral.AspectesTecnics.ArcSource;
        if (!font[0] || AccesFitxer(font, 0) != 0) return rel;
        char sufix[16];
        const char *r = DonaNomFitxerREL(font, sufix, 0);
        if (!r || !r[0]) return rel;
        arcs = r;
    } else
        return rel;
    return AccesFitxer(arcs.c_str(), 0) == 0 ? arcs : rel;
}

// ---- Layers in a spatial database (Oracle Spatial, ArcSDE) ----

// The layer's context, opened by the module of its kind, as the record's spatial-database source. false when
// it did not open (reported).
bool ObreOrigenBDMD(const std::string &rel, METADADES_CAPA *md, const METODES_ORIGEN_BD_ESPACIAL *m)
{
    void *context = m->Obre(rel.c_str());
    if (!context) return false;
    ORIGEN_BD_ESPACIAL *o = (ORIGEN_BD_ESPACIAL *)calloc(1, sizeof *o);
    if (!o) {
        m->Tanca(context);
        MostraMissatgeErrorId(264);
        return false;
    }
    o->tipus = m->tipus;
    o->context = context;
    o->metodes = m;
    AlliberaOrigenBDEspacial(&md->OrigenBDEspacial);
    md->OrigenBDEspacial = o;
    return true;
}

// The kind letter: "OVERVIEW" "objects", else the one of the layer's geometry type.
char LletraCapaBDMD(const std::string &rel, METADADES_CAPA *md)
{
    char v[8];
    LlegeixClauMD(rel.c_str(), "OVERVIEW", "objects", "", v, sizeof v);
    if (v[0] && v[0] != ' ') return (char)toupper((unsigned char)v[0]);
    const ORIGEN_BD_ESPACIAL *o = md->OrigenBDEspacial;
    const char *e = o && o->metodes ? o->metodes->DonaExtensio(o->context) : nullptr;
    if (!e) return 0;
    if (!_stricmp(e, ".pnt")) return 'T';
    if (!_stricmp(e, ".arc")) return 'A';
    if (!_stricmp(e, ".pol")) return 'P';
    if (!_stricmp(e, ".img")) return 'I';
    return 0;
}

// The extent and the reference system that the REL does not give, from the layer.
int CompletaCapaBDMD(const std::string &rel, METADADES_CAPA *md)
{
    const ORIGEN_BD_ESPACIAL *o = md->OrigenBDEspacial;
    void *c = o ? o->context : nullptr;
    if (!c) return 0;
    const METODES_ORIGEN_BD_ESPACIAL *m = o->metodes;
    if (!m) return 0;
    int resultat = 0;
    ENVOLUPANT &e = md->DescEspacial.env;
    if (LimitNoDefinitMD(e.MinX) || LimitNoDefinitMD(e.MaxX) || LimitNoDefinitMD(e.MinY) || LimitNoDefinitMD(e.MaxY)) {
        // On failure (reported) the extent stays as the REL gave it.
        m->DonaAmbit(c, &e);
        md->DescEspacial.EnvGlobal = e;
    }
    if (!HiHaSeccioINI("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", rel.c_str()) || !md->SRH.HorizontalSystemIdentifier[0]) {
        char id[80] = "";
        if (m->DonaIdSRH(c, id)) return 0x20; // the layer's reference system could not be asked (reported)
        CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id, sizeof md->SRH.HorizontalSystemIdentifier);
        AssignaSRHMetadades(md, id);
    }
    return resultat;
}

// The sections of a plain REL.
int LlegeixSeccionsRelMD(const std::string &rel, METADADES_CAPA *md, char lletra, int flags)
{
    int resultat = 0;
    const char *r = rel.c_str();
    if (LlegeixSeccioMETADADES(r, md, flags)) resultat |= MD_VALOR_ERRONI;
    LlegeixClauMD(r, SECCIO_METADADES_REL, "FileIdentifier", "", md->FileIdentifier, sizeof md->FileIdentifier);
    if (!md->FileIdentifier[0]) CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(r), sizeof md->FileIdentifier);
    md->VisioGeneral.objects = lletra;
    CLASSE_REL_MD classe = ClasseRelMD(r, md, lletra);
    resultat |= LlegeixAspectesTecnicsRelMD(r, md, classe, flags);
    resultat |= LlegeixAspectesTecnicsMD(rel, md, classe);
    resultat |= LlegeixExtentRelMD(r, md, classe, flags);
    std::string srs = classe.propi ? rel : RelSistemesReferenciaMD(rel, md, classe.lletra, &resultat);
    resultat |= LlegeixSistemesReferenciaMetadades(srs.c_str(), md, flags);
    resultat |= LlegeixTaulaPrincipalRelMD(r, md, classe, flags);
    if ((resultat |= LlegeixIdentificacioRelMD(r, md, flags)) & MD_SENSE_MEMORIA) return resultat;
    IDENTIFICACIO_MD &id = md->identificacio;
    if (LlegeixInfoAgregacio(&id.nAggregationInfo, &id.AggregationInfo, r, md->hierarchyLevel, md->hierarchyLevelName, 0, 1))
        return resultat | MD_SENSE_MEMORIA | MD_ERROR;
    // A Sheet whose extent is not all in its REL takes it from its polygon in the Cut.
    ENVOLUPANT &e = md->DescEspacial.env;
    if (!classe.propi && md->hierarchyLevel == MD_SCOPE_SERIES && md->hierarchyLevelName == NIVELL_FULL &&
        (LimitNoDefinitMD(e.MinX) || LimitNoDefinitMD(e.MaxX) || LimitNoDefinitMD(e.MinY) || LimitNoDefinitMD(e.MaxY)))
        DonaInfoTallAgregat(id.nAggregationInfo, id.AggregationInfo, INFO_TALL_ENVOLUPANT, &e, &md->DescEspacial.FlagEnv);
    AlliberaLlinatge(&md->llinatge);
    LlegeixLlinatge(&md->llinatge, r, md, 0);
    // Level-2 parts; the platform's positions stand on the reference system read above.
    if (!(flags & LLEGEIX_MD_SENSE_NIVELL2)) {
        int r2 = LlegeixSeccionsNivell2(r, md, flags);
        if (r2 & NIVELL2_SENSE_MEMORIA) resultat |= MD_SENSE_MEMORIA;
        if (r2 & ~NIVELL2_SENSE_MEMORIA) resultat |= MD_VALOR_ERRONI;
    }
    CopiaCadenaAcotada(md->FitxerRELPropi, "", sizeof md->FitxerRELPropi);
    return resultat;
}

int LlegeixRelMD(const std::string &rel, METADADES_CAPA **sortida, int flags);
int LlegeixRelMDEntrat(const std::string &rel, METADADES_CAPA **sortida, int flags);

// The record of the REL read stays the result; what it takes from the REL named by "FitxerRELPropi"
// (reference systems, extent, technical aspects, table...) carries the level 7, so writing the result
// back never copies it into the REL read.
int CombinaMetadadesRELPropi(METADADES_CAPA *md, const METADADES_CAPA *md_propi)
{
    return FusionaMetadadesAlternatives(md, md_propi);
}

// ---- Map series ----

// Aggregation sections read past this many are not read: the count comes from the file.
#define MAX_AGREGACIONS_MD 100000
// Association types of an aggregation entry (DS_AssociationTypeCode rows).
#define ASSOCIACIO_FULL 2
#define ASSOCIACIO_SERIE 3

// "parentIdentifierFile" numbered 1: a REL joined to this REL's folder, with the parent's identifiers.
void LlegeixPareMD(const std::string &rel, METADADES_CAPA *md)
{
    char pare[MIDA_CAMI_MD];
    LlegeixClauMD(rel.c_str(), SECCIO_METADADES_REL, "parentIdentifierFile1", "", pare, sizeof pare);
    TreuBlancsFinals(pare);
    if (!pare[0] || !TeExtensio(pare, "rel")) return;
    REFERENCIA_CONJUNT_DADES &p = md->parent;
    CopiaCadenaAcotada(p.Fitxer, CamiAbsolutDesDeRelMD(rel.c_str(), pare).c_str(), sizeof p.Fitxer);
    char v[MIDA_FILE_IDENTIFIER];
    LlegeixClauMD(p.Fitxer, SECCIO_METADADES_REL, "FileIdentifier", "", v, sizeof v);
    if (v[0]) CopiaCadenaAcotada(p.FileIdentifier, v, sizeof p.FileIdentifier);
    LlegeixClauMD(p.Fitxer, "IDENTIFICATION", "code", "", p.code, sizeof p.code);
    if (!p.code[0]) CopiaCadenaAcotada(p.code, p.FileIdentifier, sizeof p.code);
    LlegeixClauMD(p.Fitxer, "IDENTIFICATION", "codeSpace", "", p.codeSpace, sizeof p.codeSpace);
    // A Cut or a Multiseries is at the top of its hierarchy.
    if (md->hierarchyLevelName == NIVELL_TALL || md->hierarchyLevelName == NIVELL_MULTISERIE) {
        MostraMissatgeErrorId(1716);
        md->parent = REFERENCIA_CONJUNT_DADES{};
    }
}

// A level REL that can be read and whose level reads; its level in *scope and *nom.
bool NivellLlegible(const char *rel, int *scope, int *nom)
{
    *scope = MD_SCOPE_DATASET;
    *nom = 0;
    return rel[0] && AccesFitxer(rel, 4) == 0 && DonaNivellJerarquic(rel, scope, nom) == 0;
}

// A level record read on its own takes its slot: its block is freed, what it owns moves to the slot.
void OcupaSlot(METADADES_CAPA *md, int slot, METADADES_CAPA *nivell)
{
    BuidaMetadades(&md->Components[slot], 0);
    md->Components[slot] = *nivell;
    free(nivell);
}

void BuidaSlot(METADADES_CAPA *md, int slot)
{
    BuidaMetadades(&md->Components[slot], 0);
    md->NomsComponents[slot][0] = '\0';
}

// Reads a superior level into its slot; false when it did not read, after the message that says so.
bool LlegeixSlotNivell(METADADES_CAPA *md, int slot, const char *nom_nivell, int flags)
{
    METADADES_CAPA *nivell = nullptr;
    int r = LlegeixMetadades(md->NomsComponents[slot], &nivell, nullptr, flags | LLEGEIX_MD_NOMES_AQUEST_REL);
    if (!(r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) && nivell) {
        OcupaSlot(md, slot, nivell);
        return true;
    }
    AlliberaMetadades(nivell);
    MostraMissatgeError(FormataMissatge(1715, nom_nivell).c_str());
    BuidaSlot(md, slot);
    return false;
}

// The language check of one level against the Multiseries; on a refusal the record is released.
int ComprovaIdiomesSlot(METADADES_CAPA **sortida, int slot, unsigned id_nom)
{
    METADADES_CAPA *md = *sortida;
    if (!md->NomsComponents[slot][0]) return 0;
    int r = ComprovaIdiomesNivellsJerarquics(md, &md->Components[slot].metadades.idiomes, id_nom);
    if (r) {
        AlliberaMetadades(md);
        *sortida = nullptr;
    }
    return r;
}

// The Sheet (association type 2) and the Series (type 3) that a layer-sheet says it belongs to.
int LlegeixFullISerieMD(const std::string &rel, METADADES_CAPA **sortida, int flags)
{
    METADADES_CAPA *md = *sortida;
    for (int n = 1; n <= MAX_AGREGACIONS_MD; n++) {
        if (md->NomsComponents[COMPONENT_FULL][0] && md->NomsComponents[COMPONENT_SERIE][0]) break;
        std::string seccio = "IDENTIFICATION:AGGREGATION_INFO" + std::to_string(n);
        if (!HiHaSeccioINI(seccio.c_str(), rel.c_str())) break;
        char fitxer[MIDA_CAMI_MD];
        LlegeixClauMD(rel.c_str(), seccio.c_str(), "aggregateDatasetIdentifierFile", "", fitxer, sizeof fitxer);
        TreuBlancsFinals(fitxer);
        if (!fitxer[0]) continue;
        char v[32];
        LlegeixClauMD(rel.c_str(), seccio.c_str(), "EsRelDeSerie", "0", v, sizeof v);
        if (atoi(v) != 1) continue;
        LlegeixClauMD(rel.c_str(), seccio.c_str(), "associationType", "0", v, sizeof v);
        int tipus = DonaIndexDS_AssociationTypeCode(atoi(v));
        int slot;
        int nom_esperat;
        unsigned id_nom;
        if (tipus == ASSOCIACIO_FULL)
            slot = COMPONENT_FULL, nom_esperat = NIVELL_FULL, id_nom = 1220;
        else if (tipus == ASSOCIACIO_SERIE)
            slot = COMPONENT_SERIE, nom_esperat = NIVELL_SERIE, id_nom = 1216;
        else
            continue;
        if (md->NomsComponents[slot][0]) continue;
        std::string nom = CamiAbsolutDesDeRelMD(rel.c_str(), fitxer);
        // A polygon file stands for its REL.
        if (TeExtensio(nom.c_str(), "pol")) nom = nom.substr(0, nom.size() - 4) + "P.rel";
        CopiaCadenaAcotada(md->NomsComponents[slot], nom.c_str(), MIDA_CAMI_MD);
        std::string nom_nivell = stb(0, (uint16_t)id_nom, IDIOMA_ACTUAL);
        int scope, nom_llegit;
        if (!NivellLlegible(md->NomsComponents[slot], &scope, &nom_llegit)) {
            MostraMissatgeError(FormataMissatge(41, nom.c_str()).c_str());
            return MD_NO_LLEGIT | MD_ERROR;
        }
        if (nom_llegit == nom_esperat) {
            LlegeixSlotNivell(md, slot, nom_nivell.c_str(), flags);
        } else {
            std::string quin = FormataMissatge(1714, nom_nivell.c_str());
            MostraMissatgeError(FormataMissatge(1712, quin.c_str(), nom_nivell.c_str()).c_str());
            BuidaSlot(md, slot);
        }
        if (int r = ComprovaIdiomesSlot(sortida, slot, id_nom)) return r;
    }
    return 0;
}

// The superior levels of a REL that names a Multiseries. True when the reading ends here with the
// result in *resultat; false when the REL is to be read as a plain one into the same record.
bool LlegeixJerarquiaMD(const std::string &rel, METADADES_CAPA **sortida, int flags, char lletra, int *resultat)
{
    METADADES_CAPA *md = *sortida;
    if (CreaBlocsJerarquia(md)) {
        *resultat = MD_SENSE_MEMORIA | MD_ERROR;
        return true;
    }
    CopiaCadenaAcotada(md->NomsComponents[COMPONENT_MULTISERIE], md->parent.Fitxer, MIDA_CAMI_MD);
    int scope, nom;
    if (!NivellLlegible(md->parent.Fitxer, &scope, &nom)) {
        std::string fitxer = FormataText("%s (%s)", md->parent.Fitxer, "Multiseries");
        // One lookup at a time: the lookups share their result buffer.
        std::string text = FormataMissatge(3, fitxer.c_str());
        text += " ";
        text += stb(0, 528, IDIOMA_ACTUAL);
        MostraMissatgeError(text.c_str());
        md->parent.Fitxer[0] = md->NomsComponents[COMPONENT_MULTISERIE][0] = '\0';
        return false;
    }
    if (scope != MD_SCOPE_SERIES || nom != NIVELL_MULTISERIE) {
        std::string quin = stb(0, 1713, IDIOMA_ACTUAL);
        MostraMissatgeError(FormataMissatge(1712, quin.c_str(), "Multiseries").c_str());
        md->parent.Fitxer[0] = md->NomsComponents[COMPONENT_MULTISERIE][0] = '\0';
        return false;
    }

    // This REL alone: it is already in the chain being read, so it is not entered again.
    METADADES_CAPA *nivell = nullptr;
    int r = LlegeixRelMDEntrat(rel, &nivell, flags | LLEGEIX_MD_NOMES_AQUEST_REL);
    if (r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) {
        AlliberaMetadades(nivell);
        *resultat = r;
        return true;
    }
    *resultat = r;
    int slot;
    unsigned id_nom;
    if (md->hierarchyLevel == MD_SCOPE_DATASET) {
        if (lletra == 'I') {
            // Map series hold no rasters: the plain record stands.
            AlliberaMetadades(md);
            *sortida = nivell;
            MostraMissatgeInformacio(stb(0, 1717, IDIOMA_ACTUAL));
            return true;
        }
        slot = COMPONENT_CAPA_FULL, id_nom = 1217;
    } else if (md->hierarchyLevelName == NIVELL_SERIE)
        slot = COMPONENT_SERIE, id_nom = 1216;
    else
        slot = COMPONENT_FULL, id_nom = 1220;
    CopiaCadenaAcotada(md->NomsComponents[slot], rel.c_str(), MIDA_CAMI_MD);
    OcupaSlot(md, slot, nivell);

    if (!NivellLlegible(md->NomsComponents[COMPONENT_MULTISERIE], &scope, &nom)) {
        *resultat |= MD_NO_LLEGIT | MD_ERROR;
        return true;
    }
    LlegeixSlotNivell(md, COMPONENT_MULTISERIE, "Multiseries", flags);
    if (int c = ComprovaIdiomesSlot(sortida, slot, id_nom)) {
        *resultat |= c;
        return true;
    }
    if (md->hierarchyLevel == MD_SCOPE_DATASET) {
        if (int c = LlegeixFullISerieMD(rel, sortida, flags)) {
            *resultat |= c;
            return true;
        }
    }

    if (HeretaMetadadesNivellsSuperiors(md, HERETA_MD_AUGMENTA_TOLERANCIA)) {
        MostraMissatgeError(FormataMissatge(1718, rel.substr(0, rel.rfind('.')).c_str()).c_str());
        return false;
    }
    if (!(flags & LLEGEIX_MD_MANTE_COMPONENTS)) BuidaComponentsMetadades(md->Components, md->NomsComponents, 0);
    return true;
}


std::string NomScopeMD(unsigned scope)
{
    return scope < N_MD_ScopeCode ? stb(0, MD_ScopeCode[scope].IdMissatge, IDIOMA_ACTUAL) : std::string();
}

std::string NomNivellMD(unsigned nom)
{
    int id = DonaMissatgeNomNivellJerarquic((int)nom);
    return id ? stb(0, (uint16_t)id, IDIOMA_ACTUAL) : std::string();
}

// A points table's REL that does not say it documents a points layer made from a table is only noted:
// the reading goes on.
void AvisaNivellDonantPunts(const std::string &rel, const std::string &donant, const METADADES_CAPA *md)
{
    if (md->hierarchyLevel == MD_SCOPE_DATASET && md->hierarchyLevelName == NIVELL_CAPA_FULL_PNT_DE_TAULA) return;
    std::string capa = NomScopeMD(MD_SCOPE_DATASET), punts = NomNivellMD(NIVELL_CAPA_FULL_PNT_DE_TAULA);
    std::string t = FormataMissatge(1736, capa.c_str(), punts.c_str()) + "\r\n\r\n";
    std::string scope = NomScopeMD(md->hierarchyLevel), nivell = NomNivellMD(md->hierarchyLevelName);
    t += FormataMissatge(1737, NomSenseExtensio(donant).c_str(), kSeccioDonant, NomSenseExtensio(rel).c_str(),
                         scope.c_str(), nivell.c_str()) +
         "\r\n\r\n";
    std::string correccio = stb(0, 1735, IDIOMA_ACTUAL);
    t += FormataMissatge(1723, correccio.c_str());
    MostraMissatgeInformacio(t.c_str());
}

// The donor named by "DONA_METADADES": its record becomes the result.
int LlegeixDonantMD(const std::string &rel, const char *nom, METADADES_CAPA **sortida, int flags)
{
    std::string donant = CamiAbsolutDesDeRelMD(rel.c_str(), nom);
    char tipus[512];
    LlegeixClauMD(rel.c_str(), kSeccioDonant, "TipusDonaMetaDades", "", tipus, sizeof tipus);
    // A points layer made from a table: the table's REL gives the metadata, this REL the layer's own part.
    bool punts = !strcmp(tipus, "Tipus_BDPNT_f");
    int r = LlegeixMetadades(donant.c_str(), sortida, nullptr, flags | (punts ? LLEGEIX_MD_SENSE_TAULA : 0));
    if (r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT)) return r;
    if (!*sortida) return r;
    if (punts) AvisaNivellDonantPunts(rel, donant, *sortida);
    DONANT_METADADES *d = (DONANT_METADADES *)calloc(1, sizeof *d);
    if (!d) {
        MostraMissatgeErrorId(264);
        return r | MD_SENSE_MEMORIA;
    }
    free((*sortida)->Donant);
    CopiaCadenaAcotada(d->NomFitxer, nom, sizeof d->NomFitxer);
    d->tipus = punts ? DONANT_BDPNT : 0;
    (*sortida)->Donant = d;
    // The donor's own failure bits stay: a record it left incomplete is not handed over as whole.
    if (punts) r |= LlegeixMetadadesCapaPuntsDonada(rel.c_str(), *sortida, flags);
    return r;
}

// Reads a REL already entered in the chain of RELs being read.
int LlegeixRelMDEntrat(const std::string &rel, METADADES_CAPA **sortida, int flags)
{
    if (int r = ComprovaVersioMD(rel)) return r;

    char donant[512];
    LlegeixClauMD(rel.c_str(), kSeccioDonant, "NomFitxer", "", donant, sizeof donant);
    if (donant[0]) return LlegeixDonantMD(rel, donant, sortida, flags);

    METADADES_CAPA *md = CreaMetadades();
    if (!md) return MD_SENSE_MEMORIA | MD_ERROR;
    *sortida = md;
    // A layer kept in a spatial database is opened by the database modules.
    bool sde = EsCapaDeGeoDatabaseSDE(rel.c_str());
    bool sdo = !sde && EsCapaDeGeoDatabaseODBC_SDO(rel.c_str());
    const METODES_ORIGEN_BD_ESPACIAL *bd =
        sde || sdo ? DonaMetodesOrigenBDEspacial(sde ? ORIGEN_BD_ESPACIAL_SDE : ORIGEN_BD_ESPACIAL_SDO) : nullptr;
    if ((sde || sdo) && !bd) {
        MostraNoDisponibleEncara(sde ? "ObreCapaSDE" : "ObreCapaSDO");
        return MD_BD_ESPACIAL_NO_OBERTA | MD_ERROR;
    }
    if (bd && !ObreOrigenBDMD(rel, md, bd)) return MD_BD_ESPACIAL_NO_OBERTA | MD_ERROR;
    CopiaCadenaAcotada(md->FitxerRELPropi, "", sizeof md->FitxerRELPropi);

    const char *sufix = DonaSufixRELDeNomREL(rel.c_str(), 0);
    char lletra = sdo || sde ? LletraCapaBDMD(rel, md)
                      : DonaLletraRELMetadades(sufix && sufix[0] && strcmp(sufix, ".rel") ? sufix[0] : 0);

    int resultat = 0;
    char propi[MIDA_CAMI_MD];
    LlegeixClauMD(rel.c_str(), SECCIO_METADADES_REL, "FitxerRELPropi", "", propi, sizeof propi);
    METADADES_CAPA *md_propi = nullptr;
    if (propi[0] && !(flags & LLEGEIX_MD_NOMES_AQUEST_REL)) {
        std::string nom_propi = CamiAbsolutDesDeRelMD(rel.c_str(), propi);
        int r = LlegeixMetadades(nom_propi.c_str(), &md_propi, nullptr, flags);
        if (r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) {
            AlliberaMetadades(md_propi);
            return resultat | r;
        }
        resultat |= r;
    }

    int scope = MD_SCOPE_DATASET, nom_nivell = 0;
    if (DonaNivellJerarquic(rel.c_str(), &scope, &nom_nivell)) {
        AlliberaMetadades(md_propi);
        return resultat | MD_NO_LLEGIT | MD_ERROR;
    }
    md->hierarchyLevel = (uint8_t)scope;
    md->hierarchyLevelName = (uint8_t)nom_nivell;
    LlegeixPareMD(rel, md);
    if (md->parent.Fitxer[0] && !(flags & LLEGEIX_MD_NOMES_AQUEST_REL)) {
        int r = 0;
        if (LlegeixJerarquiaMD(rel, sortida, flags, lletra, &r)) {
            if (*sortida && md_propi && !(r & MD_ERROR)) {
                CopiaCadenaAcotada((*sortida)->FitxerRELPropi, propi, sizeof (*sortida)->FitxerRELPropi);
                if (CombinaMetadadesRELPropi(*sortida, md_propi)) r |= MD_ERROR;
            }
            AlliberaMetadades(md_propi);
            return resultat | r;
        }
        resultat |= r;
    }

    // The dataset parts of the level-2 sections are the own REL's.
    if (md_propi) CopiaCadenaAcotada(md->FitxerRELPropi, propi, sizeof md->FitxerRELPropi);
    resultat |= LlegeixSeccionsRelMD(rel, md, lletra, flags);
    if (sdo || sde) resultat |= CompletaCapaBDMD(rel, md);
    // A raster's layer values from its band table, once the layer values its bands default to are read.
    if (lletra == 'I' && md->taula.TipusBD == BD_BANDES && md->taula.descriptor) ActualitzaMetadadesGlobalsDeBandes(md);
    if (!propi[0] && !(flags & LLEGEIX_MD_NOMES_AQUEST_REL)) HeretaSRHDeGermaSiCal(rel.c_str(), md, flags & LLEGEIX_MD_AMB_SISTEMA_REFERENCIA);
    if (md_propi) {
        CopiaCadenaAcotada(md->FitxerRELPropi, propi, sizeof md->FitxerRELPropi);
        if (CombinaMetadadesRELPropi(md, md_propi)) resultat |= MD_ERROR;
        AlliberaMetadades(md_propi);
    }
    return resultat;
}

// The builder that describes an image without a REL, by the REL's kind letter.
const char *ConstructorImatgeMD(char lletra, bool gif)
{
    if (gif) return "CreaDescripcioRasterDesDeGIF";
    switch (lletra) {
    case 'J': return "CreaDescripcioRasterDesDeJPEG";
    case 'G': return "CreaDescripcioRasterDesDePNG";
    case 'S': return "CreaDescripcioRasterDesDeMrSID";
    case 'W': return "CreaDescripcioRasterDesDeECW";
    case 'F': return "CreaDescripcioRasterDesDeTIFF";
    case 'B': return "CreaDescripcioRasterDesDeBMP";
    default: return "CreaDescripcioRasterDesDeECW"; // JPEG 2000 ("2", "C"), read by the ECW library
    }
}

int LlegeixRelMD(const std::string &rel, METADADES_CAPA **sortida, int flags)
{
    if (!EntraRelMD(rel, kSeccioDonant)) return MD_NO_LLEGIT | MD_ERROR;
    SortidaRelMD sortida_rel;
    return LlegeixRelMDEntrat(rel, sortida, flags);
}

} // namespace

char DonaLletraRELMetadades(char sufix)
{
    if (sufix == 'V') return 0;
    return sufix && strchr("JG2CSBWF", sufix) ? 'I' : sufix;
}

int LlegeixMetadades(const char *fitxer, METADADES_CAPA **md, void **documentacio, int flags)
{
    if (md) *md = nullptr;
    if (documentacio) *documentacio = nullptr;
    if (!fitxer || !md) return MD_NO_LLEGIT | MD_ERROR;
    // Hundreds of keys of a few files: the drive mapping is asked for once.
    AmbitLecturaINI ambit;
    if (!_strnicmp(fitxer, "ecwp://", 7))
        return FuncionsImatgesMetadades.CreaDescripcioRasterDesDeECW(fitxer, md) ? MD_NO_LLEGIT | MD_ERROR : 0;
    char ext[MAX_PATH];
    DonaExtensioFitxer(ext, sizeof ext, fitxer);
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    std::string rel;
    char abs[MAX_PATH];
    if (!DonaCamiAbsolut(abs, fitxer)) CopiaCadenaAcotada(abs, fitxer, sizeof abs);
    bool nom_rel = !_strnicmp(e, "rel", 8);
    if (!nom_rel) {
        char sufix[16];
        const char *n = DonaNomFitxerREL(abs, sufix, 1);
        if (!n || !n[0]) return MD_NO_LLEGIT | MD_ERROR;
        rel = n;
    } else
        rel = abs;
    if (EsVersioMetadades4(rel.c_str())) return LlegeixRelMD(rel, md, flags);

    // No metadata REL: the kind tells where the description comes from.
    const char *sufix = nom_rel && (EsRELNomesDeTaula(rel.c_str()) || TeFitxerRELPropi(rel.c_str()) ||
                                    EsCapaDeGeoDatabaseSDE(rel.c_str()) || EsCapaDeGeoDatabaseODBC_SDO(rel.c_str()))
                            ? nullptr
                            : DonaSufixRELDeNomREL(rel.c_str(), 0);
    char lletra = sufix && sufix[0] && strcmp(sufix, ".rel") ? (char)toupper((unsigned char)sufix[0]) : 0;
    bool gif = !_stricmp(e, "gif");
    if (!gif && (!lletra || !strchr("JG2CSBWF", lletra))) {
        if (!lletra) {
            MostraMissatgeErrorId(41, rel.c_str());
            return MD_NO_LLEGIT | MD_ERROR;
        }
        // Old documentation headers are turned into a record.
        return LlegeixMetadadesDeDocumentacio(rel.c_str(), lletra, nom_rel, md, documentacio, flags);
    }
    // An image's REL of an older version is read all the same.
    if (AccesFitxer(rel.c_str(), 0) == 0) return LlegeixRelMD(rel, md, flags);
    // A BMP image without a REL is described from its header.
    if (!_stricmp(e, "bmp")) return LlegeixCapcaleraBMP(abs, md) ? MD_NO_LLEGIT | MD_ERROR : 0;
    // JPEG, PNG and GIF pictures by the picture modules, TIFF, ECW, JPEG 2000 and MrSID images by the imagery
    // layer: both stand above this one. JPEG 2000 goes to the ECW library, the library's reader choice.
    int (*descripcio)(const char *, METADADES_CAPA **) =
        gif ? FuncionsImatgesMetadades.CreaDescripcioRasterDesDeGIF
        : lletra == 'J' ? FuncionsImatgesMetadades.CreaDescripcioRasterDesDeJPEG
        : lletra == 'G' ? FuncionsImatgesMetadades.CreaDescripcioRasterDesDePNG
        : lletra == 'F' ? FuncionsImatgesMetadades.CreaDescripcioRasterDesDeTIFF
        : lletra == 'W' || lletra == '2' || lletra == 'C' ? FuncionsImatgesMetadades.CreaDescripcioRasterDesDeECW
        : lletra == 'S' ? FuncionsImatgesMetadades.CreaDescripcioRasterDesDeMrSID
                        : nullptr;
    if (descripcio) return descripcio(abs, md) ? MD_NO_LLEGIT | MD_ERROR : 0;
    MostraNoDisponibleEncara(ConstructorImatgeMD(lletra, gif));
    return MD_NO_LLEGIT | MD_ERROR;
}
