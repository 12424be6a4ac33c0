// An ArcSDE layer as the rest of the system knows it: the keys of its REL (the ".sds" description, the table,
// the identifier column or the raster id, the extent), opening it, and the questions about it that the
// metadata model and the REL module ask: its reference system, envelope, attribute fields and kind.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/LecQXPar.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "refsys/ids_sr.h"
#include "rel/versrel.h"
#include "sde/sde_intern.h"
#include "sdo/sdo_progres.h"

namespace {

// Fills a CAPA_SDE from the keys of a REL, connects it, and answers questions about the layer from
// that shared context. A context opened from a REL goes through LlegeixRelCapaSDE before
// connecting; the questions about the layer connect when needed and keep the coordinate reference
// and the kind in the context. TipusCapa is 1 for raster, 2 otherwise and 0 while unknown. Success
// is not coded alike: LlegeixRelCapaSDE, DeterminaTipusCapaSDE and DonaCampsCapaSDE return 1,
// while the functions for the reference system, the envelope and the table return 0.
const char kSeccioRaster[] = "ATTRIBUTE_DATA";
const char kSeccioVector[] = "TAULA_PRINCIPAL";
const char kSeccioSRH[] = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL";

// Accepts the extension with or without its dot and in either case, so .REL and rel both match.
bool EsExtensioRelSDE(const char *cami)
{
    char ext[16] = "";
    DonaExtensioFitxer(ext, sizeof ext, cami);
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    return _stricmp(e, "rel") == 0;
}

// A section with at least one key.
bool TeClausSDE(const char *seccio, const char *fitxer)
{
    char b[4] = "";
    return LlegeixCadenaINI(seccio, nullptr, "", b, sizeof b, fitxer) > 0 && b[0];
}


// Creates the context's coordinate reference when it has none and fills it from the layer. 0 or 1.
int OmpleRefCoordenadesSDE(CAPA_SDE *capa)
{
    int32_t r = capa->RefCoordenades ? 0 : FnSDE.SE_coordref_create(&capa->RefCoordenades);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    r = FnSDE.SE_layerinfo_get_coordref(capa->InfoCapa, capa->RefCoordenades);
    if (r) {
        // A reference that could not be filled is freed and cleared, so the next call creates a
        // new one instead of using it.
        FnSDE.SE_coordref_free(capa->RefCoordenades);
        capa->RefCoordenades = nullptr;
        InformaErrorSDE(r);
        return 1;
    }
    return 0;
}

} // namespace

// Expects an initialised context with NomRel set. The kind is decided first because it chooses the
// section the remaining keys are read from. Only a raster sets TipusCapa here; otherwise it is
// left for DeterminaTipusCapaSDE. On a later failure the raster block stays attached to the
// context.
int LlegeixRelCapaSDE(CAPA_SDE *capa)
{
    if (!capa || EsCadenaBuida(capa->NomRel) || !EsExtensioRelSDE(capa->NomRel)) return 0;
    if (!EsCapaDeGeoDatabaseSDE(capa->NomRel)) {
        MostraMissatgeErrorId(1281, capa->NomRel);
        return 0;
    }
    bool raster = TeClausSDE(kSeccioRaster, capa->NomRel);
    if (raster) {
        capa->TipusCapa = 1;
        capa->Raster = (RASTER_SDE *)calloc(1, sizeof(RASTER_SDE));
        if (!capa->Raster) {
            MostraErrorMancaMemoria();
            return 0;
        }
        IniciaRasterSDE(capa->Raster);
    }
    const char *seccio = raster ? kSeccioRaster : kSeccioVector;
    if (!HiHaClauINI(seccio, "NomFitxer", capa->NomRel)) {
        MostraMissatgeErrorId(1281, capa->NomRel);
        return 0;
    }
    LlegeixCadenaINI(seccio, "NomFitxer", "", capa->FitxerSDS, sizeof capa->FitxerSDS, capa->NomRel);
    char carpeta[MAX_PATH];
    CopiaCadenaAcotada(carpeta, DonaDirectoriFitxer(capa->NomRel), sizeof carpeta);
    ComposaCamiFitxer(carpeta, capa->FitxerSDS, true);
    if (AccesFitxer(capa->FitxerSDS, 4) != 0) {
        MostraMissatgeErrorId(1857, capa->FitxerSDS);
        return 0;
    }
    if (!LlegeixConnexioSDE(capa, 0)) {
        MostraMissatgeErrorId(1281, capa->FitxerSDS);
        capa->FitxerSDS[0] = 0;
        return 0;
    }
    if (raster) {
        LlegeixCadenaINI(kSeccioRaster, "Taula", "", capa->Taula, 226, capa->NomRel);
        capa->Raster->IdRaster = LlegeixEnterINI(capa->NomRel, kSeccioRaster, "RasterId", 1);
    } else {
        LlegeixCadenaINI(kSeccioVector, "AssociatRel", "", capa->CampAssociacio, sizeof capa->CampAssociacio, capa->NomRel);
        LlegeixCadenaINI(kSeccioVector, "Taula", "", capa->Taula, 226, capa->NomRel);
        capa->PredimensionaPol = capa->PredimensionaArc = 0;
    }
    // The defaults are inverted, minimum 2.9e301 and maximum -2.9e301, so a REL without EXTENT
    // leaves an envelope whose minimum exceeds its maximum, which no real extent has.
    capa->EnvolupantREL.MinX = LlegeixDoubleINI(capa->NomRel, "EXTENT", "MinX", 2.9e301, 15);
    capa->EnvolupantREL.MaxX = LlegeixDoubleINI(capa->NomRel, "EXTENT", "MaxX", -2.9e301, 15);
    capa->EnvolupantREL.MinY = LlegeixDoubleINI(capa->NomRel, "EXTENT", "MinY", 2.9e301, 15);
    capa->EnvolupantREL.MaxY = LlegeixDoubleINI(capa->NomRel, "EXTENT", "MaxY", -2.9e301, 15);
    return 1;
}

// Returns 1 if the REL cannot be used, otherwise the code of the connecting function for its kind.
// The context is not closed here after a failure.
int ObreCapaSDE(const char *rel, HWND dialeg, uint32_t control, CAPA_SDE *capa)
{
    if (!capa) return 1;
    IniciaCapaSDE(capa);
    CopiaCadenaAcotada(capa->NomRel, rel ? rel : "", sizeof capa->NomRel);
    capa->hDlgProgres = dialeg;
    capa->IdControlProgres = control;
    if (!LlegeixRelCapaSDE(capa)) return 1;
    return capa->TipusCapa == 1 ? ConnectaCapaRasterSDE(capa) : ConnectaCapaSDE(capa);
}

// Checks a REL without calling either connecting function: 2 means it is no geodatabase REL, 1
// that keys are missing or the connection description cannot be read, and 0 that both checks
// passed.
int ComprovaRelCapaSDE(const char *rel)
{
    if (!rel || !*rel || !EsExtensioRelSDE(rel) || !EsCapaDeGeoDatabaseSDE(rel)) return 2;
    bool raster = TeClausSDE(kSeccioRaster, rel);
    const char *seccio = raster ? kSeccioRaster : kSeccioVector;
    if (!HiHaClauINI(seccio, "NomFitxer", rel) || !HiHaClauINI(seccio, "Taula", rel) ||
        !HiHaClauINI(seccio, raster ? "RasterId" : "AssociatRel", rel))
        return 1;
    CAPA_SDE capa;
    IniciaCapaSDE(&capa);
    LlegeixCadenaINI(seccio, "NomFitxer", "", capa.FitxerSDS, sizeof capa.FitxerSDS, rel);
    char carpeta[MAX_PATH];
    CopiaCadenaAcotada(carpeta, DonaDirectoriFitxer(rel), sizeof carpeta);
    ComposaCamiFitxer(carpeta, capa.FitxerSDS, true);
    return LlegeixConnexioSDE(&capa, 1) ? 0 : 1;
}

// Keeps a kind already known; otherwise it connects if needed and looks through the table's column
// types. One raster column is enough to make the layer a raster. Returns 1 when the kind is known,
// 0 on failure.
int DeterminaTipusCapaSDE(CAPA_SDE *capa)
{
    if (!capa) return 0;
    if (capa->TipusCapa) return 1;
    if (!capa->Connexio && ConnectaCapaSDE(capa)) return 0;
    bool raster = false;
    {
        DescripcioTaulaSDE descripcio(capa);
        if (!descripcio.ok) return 0;
        for (int i = 0; i < descripcio.n && !raster; i++) raster = descripcio.defs[i].sde_type == SE_RASTER_TYPE;
    }
    if (raster) {
        MostraMissatgeInformacio((FormataMissatge(8966) + ".").c_str());
        capa->TipusCapa = 1;
    } else
        capa->TipusCapa = 2;
    return 1;
}

// Needs room for 80 characters in sr. The identifier in the REL wins over the server's; an empty
// one falls through to the layer's coordinate reference. That reference is refilled in either
// case, and a failure there ends the call even if the REL has the answer.
int DonaSistemaReferenciaCapaSDE(CAPA_SDE *capa, char *sr)
{
    if (!capa || !sr || CarregaDLLSDE() || !AsseguraCapaSDE(capa)) return 1;
    if (OmpleRefCoordenadesSDE(capa)) return 1;
    if (!EsCadenaBuida(capa->NomRel) && HiHaSeccioINI(kSeccioSRH, capa->NomRel)) {
        LlegeixCadenaINI(kSeccioSRH, "HorizontalSystemIdentifier", "", sr, 80, capa->NomRel);
        if (!EsCadenaBuida(sr)) {
            ConverteixAIdGeodes(sr, 80, nullptr, ID_GEODES_ACCEPTA_CATALEG);
            return 0;
        }
    }
    int32_t id = 0;
    int32_t r = FnSDE.SE_coordref_get_id(capa->RefCoordenades, &id);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    // An id of 0 gives no EPSG code, so the application's default system is used, or plane when
    // that is empty; an id of 25831 goes on to the conversion as EPSG:25831.
    if (id == 0) {
        const char *defecte = ParametresAplicacio.RefSystem;
        CopiaCadenaAcotada(sr, !EsCadenaBuida(defecte) && _stricmp(defecte, "plane") != 0 ? defecte : "plane", 80);
        return 0;
    }
    CopiaCadenaAcotada(sr, FormataText("EPSG:%ld", (long)id).c_str(), 80);
    ConverteixAIdGeodes(sr, 80, nullptr, ID_GEODES_ACCEPTA_CATALEG);
    return 0;
}

int DonaEnvolupantServidorSDE(CAPA_SDE *capa, double *ambit)
{
    if (!capa || !ambit || CarregaDLLSDE() || !AsseguraCapaSDE(capa)) return 1;
    CursorEsperaSDO cursor;
    SE_ENVELOPE e{};
    int32_t r = FnSDE.SE_layerinfo_get_envelope(capa->InfoCapa, &e);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    const double valors[4] = {e.minx, e.miny, e.maxx, e.maxy};
    for (int i = 0; i < 4; i++) {
        // 15 significant digits, as the REL keeps them.
        char text[64];
        // The trip through text drops binary noise: 0.30000000000000004 is written with 15 digits
        // as 0.300000000000000, trimmed to 0.3 and read back as 0.3.
        RealACadenaXifresSignificatives(text, 15, valors[i]);
        TreuZerosDecimalsFinals(text);
        ambit[i] = strtod(text, nullptr);
    }
    return 0;
}

int DonaEnvolupantCapaSDE(CAPA_SDE *capa, ENVOLUPANT *env)
{
    double a[4];
    int r = DonaEnvolupantServidorSDE(capa, a);
    // The server function gives minx, miny, maxx, maxy, while the envelope pairs the axes: 1, 2,
    // 3, 4 becomes 1, 3, 2, 4.
    if (r == 0 && env) *env = {a[0], a[2], a[1], a[3]};
    return r;
}

// Returns 0, or 4 for a raster, and 1 on failure. es_3d may be null but sr may not, as
// DonaSistemaReferenciaCapaSDE refuses it.
int DescriuCapaSDE(CAPA_SDE *capa, int *es_3d, char *sr)
{
    if (!capa || CarregaDLLSDE() || !AsseguraCapaSDE(capa)) return 1;
    if (es_3d) *es_3d = FnSDE.SE_layerinfo_is_3D(capa->InfoCapa) ? 1 : 0;
    if (DonaSistemaReferenciaCapaSDE(capa, sr)) return 1;
    if (DonaEnvolupantCapaSDE(capa, &capa->EnvolupantCapa)) return 1;
    if (!DeterminaTipusCapaSDE(capa)) return 1;
    return capa->TipusCapa == 1 ? 4 : 0;
}

void AlliberaNomsCampsSDE(char ***noms, uint16_t *n)
{
    if (!noms || !*noms || !(*noms)[0] || !n || *n == 0) return;
    for (uint16_t i = 0; i < *n; i++) AlliberaMemoriaGlobal((*noms)[i]);
    *n = 0;
    AlliberaMemoriaGlobal(*noms);
    *noms = nullptr;
}

int DonaCampsCapaSDE(CAPA_SDE *capa, char ***noms, uint16_t *n, BDXP **taula)
{
    if (!capa || CarregaDLLSDE()) return 0;
    if (!noms && !taula) return 1;
    BDXP *propia = nullptr;
    BDXP **ranura = taula ? taula : &propia;
    if (!AsseguraCapaSDE(capa) || OmpleRefCoordenadesSDE(capa)) return 0;
    if (DescriuColumnesTaulaSDE(capa, ranura, nullptr, nullptr, nullptr, 1)) return 0;
    uint32_t camps = (*ranura)->ncamps;
    if (camps == 0) {
        if (!taula) AlliberaBDXP(propia);
        return 0;
    }
    if (noms) {
        if (n) *n = (uint16_t)camps;
        // Zeroed so that, after a failed allocation, the cleanup loop finds null and not garbage
        // in the entries never reached.
        auto **llista = (char **)ReservaMemoriaGlobalZeros(camps * sizeof(char *));
        bool ok = llista != nullptr;
        for (uint32_t i = 0; ok && i < camps; i++) {
            ok = (llista[i] = (char *)ReservaMemoriaGlobalZeros(226)) != nullptr;
            if (ok) CopiaCadenaAcotada(llista[i], (*ranura)->Camp[i].NomCamp, 129);
        }
        if (!ok) {
            if (llista)
                for (uint32_t i = 0; i < camps; i++) AlliberaMemoriaGlobal(llista[i]);
            AlliberaMemoriaGlobal(llista);
            MostraErrorMancaMemoria();
            AlliberaBDXP(propia);
            // A failure while copying names also takes back the table, so the caller receives
            // neither.
            if (taula) {
                AlliberaBDXP(*taula);
                *taula = nullptr;
            }
            return 0;
        }
        *noms = llista;
    }
    if (!taula) AlliberaBDXP(propia);
    return 1;
}

// Returns null when the REL cannot be read, an empty text when a vector layer cannot be connected,
// and otherwise the extension. A raster is not connected for this.
const char *DonaExtensioCapaSDEDeREL(const char *rel, const char *contrasenya)
{
    CAPA_SDE capa;
    IniciaCapaSDE(&capa);
    CopiaCadenaAcotada(capa.NomRel, rel ? rel : "", sizeof capa.NomRel);
    if (!LlegeixRelCapaSDE(&capa)) {
        MostraMissatgeErrorId(1281, rel ? rel : "");
        TancaCapaSDE(&capa);
        return nullptr;
    }
    if (contrasenya) CopiaCadenaAcotada(capa.Contrasenya, contrasenya, sizeof capa.Contrasenya);
    const char *ext = capa.TipusCapa == 1 || ConnectaCapaSDE(&capa) == 0 ? DonaExtensioCapaSDE(&capa) : "";
    memset(capa.Contrasenya, 0, sizeof capa.Contrasenya);
    TancaCapaSDE(&capa);
    return ext;
}

// Returns 0 with a table the caller must release, named after the layer's table; DonaCampsCapaSDE
// reports success as 1, hence the inverted test.
int DonaTaulaCapaSDE(CAPA_SDE *capa, BDXP **taula)
{
    if (!capa || !taula) return 1;
    if (!capa->Connexio && ConnectaCapaSDE(capa)) return 1;
    if (!DonaCampsCapaSDE(capa, nullptr, nullptr, taula) || !*taula) return 1;
    CopiaCadenaAcotada((*taula)->NomFitxer, capa->Taula, sizeof (*taula)->NomFitxer);
    return 0;
}
