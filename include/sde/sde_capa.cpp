// The ArcSDE layer context: clearing, releasing, copying and comparing it, its layer list and its raster
// record, and the vector-file extension of a layer.
#include "sde/sdetop.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/memoria.h"
#include "rel/comparacio.h"

// Keeps the life cycle of a CAPA_SDE context, which owns library handles, heap blocks and a raster
// record. IniciaCapaSDE has to run on a new context first, because the releasing and copying
// functions treat a non-null pointer as something to free. Copying empties the destination, then
// duplicates the heap data, while the mou flag decides whether the library handles pass to the
// destination or stay with the source. Each handle therefore keeps one owner and is released once.
// The comparisons look at descriptive values and leave the handles out.
const char kModulSDE[] = "SDETop";

// Nothing is released here, so on a context already in use the memset would lose its handles and
// blocks; TancaCapaSDE comes first in that case. The -1 values and the envelopes are set after the
// memset, which would otherwise wipe them.
void IniciaCapaSDE(CAPA_SDE *capa)
{
    if (!capa) return;
    memset(capa, 0, sizeof *capa);
    capa->IdCapa = -1;
    capa->CodiEPSGRaster = -1;
    InicialitzaEnvolupant(&capa->EnvolupantCapcalera);
    InicialitzaEnvolupant(&capa->EnvolupantCapa);
    InicialitzaEnvolupant(&capa->EnvolupantREL);
}

// Each pointer is set to null once released, so a second call finds nothing to free. Connexio is
// neither closed nor cleared here, and plain values such as Taula or IdCapa keep their contents;
// IniciaCapaSDE is what resets those.
void TancaCapaSDE(CAPA_SDE *capa)
{
    if (!capa) return;
    AlliberaLlistaCapesSDE(capa);
    if (capa->InfoCapa) {
        FnSDE.SE_layerinfo_free(capa->InfoCapa);
        capa->InfoCapa = nullptr;
    }
    if (capa->TaulaAtributs) {
        AlliberaBDXP(capa->TaulaAtributs);
        capa->TaulaAtributs = nullptr;
    }
    if (capa->Reprojeccio) {
        AlliberaMemoriaGlobal(capa->Reprojeccio);
        capa->Reprojeccio = nullptr;
    }
    if (capa->Raster) {
        AlliberaRasterSDE(capa->Raster);
        // The contents go first, while the record can still be read. The record itself comes from
        // calloc in CopiaCapaSDE, hence free rather than AlliberaMemoriaGlobal.
        free(capa->Raster);
        capa->Raster = nullptr;
    }
    // The context owns its coordinate reference: a copy never shares it (CopiaCapaSDE).
    if (capa->RefCoordenades) {
        FnSDE.SE_coordref_free(capa->RefCoordenades);
        capa->RefCoordenades = nullptr;
    }
}

// The names are separate blocks reached only through the array, so they are released before it.
// NCapes must match the array's real length.
void AlliberaLlistaCapesSDE(CAPA_SDE *capa)
{
    if (!capa) return;
    if (capa->Capes) {
        for (int32_t i = 0; i < capa->NCapes; i++) AlliberaMemoriaGlobal(capa->Capes[i].NomCapa);
        AlliberaMemoriaGlobal(capa->Capes);
    }
    capa->Capes = nullptr;
    capa->NCapes = 0;
}

// Replaces the list with n zeroed entries, each with a name block of MIDA_NOM_CAPA_SDS bytes.
// There is no return value: after a failure, or with n of 0 or less, Capes is null and NCapes is
// 0, and that is what a caller has to test.
void ReservaLlistaCapesSDE(CAPA_SDE *capa, int32_t n)
{
    if (!capa) return;
    AlliberaLlistaCapesSDE(capa);
    if (n <= 0) return;
    auto *capes = (ENTRADA_CAPA_SDS *)ReservaMemoriaGlobalZeros((size_t)n * sizeof(ENTRADA_CAPA_SDS));
    bool ok = capes != nullptr;
    // The loop stops at the first name that cannot be reserved. As the array starts zeroed, the
    // entries after it hold null, which lets the cleanup below run over all n entries.
    for (int32_t i = 0; ok && i < n; i++) ok = (capes[i].NomCapa = (char *)ReservaMemoriaGlobalZeros(MIDA_NOM_CAPA_SDS));
    if (!ok) {
        if (capes)
            for (int32_t i = 0; i < n; i++) AlliberaMemoriaGlobal(capes[i].NomCapa);
        AlliberaMemoriaGlobal(capes);
        MostraErrorMancaMemoria();
        return;
    }
    capa->Capes = capes;
    capa->NCapes = n;
}

void CopiaLlistaCapesSDE(CAPA_SDE *desti, const CAPA_SDE *origen)
{
    if (!desti || !origen) return;
    ReservaLlistaCapesSDE(desti, origen->NCapes);
    if (!origen->Capes || origen->NCapes < 1 || !desti->Capes) return;
    for (int32_t i = 0; i < origen->NCapes; i++) {
        // Copies the whole block, not just the text, so both name blocks must have the size
        // ReservaLlistaCapesSDE gives them.
        if (origen->Capes[i].NomCapa) memcpy(desti->Capes[i].NomCapa, origen->Capes[i].NomCapa, MIDA_NOM_CAPA_SDS);
        desti->Capes[i].Tipus = origen->Capes[i].Tipus;
    }
}

// Afterwards both contexts hold the same Connexio value, and the caller must settle which of them
// keeps it, as CopiaCapaSDE does by clearing one side. With amb_llista at 0 the destination ends
// with no layer list.
void CopiaConnexioSDE(CAPA_SDE *desti, const CAPA_SDE *origen, int amb_llista)
{
    if (!desti || !origen) return;
    AlliberaLlistaCapesSDE(desti);
    // Assigns only the PART_CONNEXIO_SDE part, so members declared in CAPA_SDE itself keep their
    // values. The list is released before this, while its pointer is certain to be intact.
    static_cast<PART_CONNEXIO_SDE &>(*desti) = PART_CONNEXIO_SDE{};
    memcpy(desti->FitxerSDS, origen->FitxerSDS, sizeof desti->FitxerSDS);
    memcpy(desti->Servidor, origen->Servidor, sizeof desti->Servidor);
    memcpy(desti->Instancia, origen->Instancia, sizeof desti->Instancia);
    memcpy(desti->Database, origen->Database, sizeof desti->Database);
    memcpy(desti->Usuari, origen->Usuari, sizeof desti->Usuari);
    memcpy(desti->Contrasenya, origen->Contrasenya, sizeof desti->Contrasenya);
    desti->DesarContrasenya = origen->DesarContrasenya;
    desti->Connexio = origen->Connexio;
    if (amb_llista && origen->Capes && origen->NCapes >= 1) CopiaLlistaCapesSDE(desti, origen);
}

// The source is not const because even a plain copy changes it, through RelTemporal. Copying a
// context onto itself returns at once, since TancaCapaSDE would destroy the source. Reprojeccio is
// not carried over and stays null in the destination.
void CopiaCapaSDE(CAPA_SDE *desti, CAPA_SDE *origen, int mou)
{
    if (!desti || !origen || desti == origen) return;
    TancaCapaSDE(desti);
    CopiaConnexioSDE(desti, origen, 1);
    if (mou)
        origen->Connexio = nullptr;
    else
        desti->Connexio = nullptr; // a copy is never connected
    desti->hDlgProgres = origen->hDlgProgres;
    desti->IdControlProgres = origen->IdControlProgres;
    memcpy(desti->Taula, origen->Taula, sizeof desti->Taula);
    memcpy(desti->ColumnaEspacial, origen->ColumnaEspacial, sizeof desti->ColumnaEspacial);
    memcpy(desti->NomRel, origen->NomRel, sizeof desti->NomRel);
    // The duty of deleting a temporary REL goes with the copy.
    desti->RelTemporal = origen->RelTemporal;
    // Cleared with mou at 0 too, so only one context keeps the duty. If the source had 1, the copy
    // now has 1 and the source 0, and ComparaCapaSDE then reports the two as different.
    origen->RelTemporal = 0;
    memcpy(desti->NomFitxerSortida, origen->NomFitxerSortida, sizeof desti->NomFitxerSortida);
    desti->CodiEPSGRaster = origen->CodiEPSGRaster;
    // The coordinate reference moves with the handles, or is made again by the copy when it needs one.
    desti->RefCoordenades = mou ? origen->RefCoordenades : nullptr;
    if (mou) origen->RefCoordenades = nullptr;
    desti->IdCapa = origen->IdCapa;
    if (mou) {
        desti->InfoCapa = origen->InfoCapa;
        origen->InfoCapa = nullptr;
    } else
        desti->InfoCapa = nullptr;
    desti->EnvolupantCapcalera = origen->EnvolupantCapcalera;
    desti->EnvolupantCapa = origen->EnvolupantCapa;
    desti->EnvolupantREL = origen->EnvolupantREL;
    desti->IndicadorReservat = origen->IndicadorReservat;
    memcpy(desti->CampAssociacio, origen->CampAssociacio, sizeof desti->CampAssociacio);
    // The table is duplicated even when moving, so the source still has its own to release. If
    // memory runs out the copy stops here with a message and the members below are not copied.
    if (origen->TaulaAtributs) {
        desti->TaulaAtributs = (BDXP *)calloc(1, sizeof(BDXP));
        if (!desti->TaulaAtributs) {
            MostraErrorMancaMemoria();
            return;
        }
        CopiaBDXP(desti->TaulaAtributs, origen->TaulaAtributs);
    }
    desti->ValorReservat = origen->ValorReservat;
    desti->EscriuRelAbansImportar = origen->EscriuRelAbansImportar;
    desti->PredimensionaPol = origen->PredimensionaPol;
    desti->PredimensionaArc = origen->PredimensionaArc;
    desti->AvisMidaMostrat = origen->AvisMidaMostrat;
    desti->TipusCapa = origen->TipusCapa;
    if (origen->Raster) {
        // CopiaRasterSDE overwrites its destination without releasing anything, so it is given a
        // fresh zeroed record.
        desti->Raster = (RASTER_SDE *)calloc(1, sizeof(RASTER_SDE));
        if (!desti->Raster) {
            MostraErrorMancaMemoria();
            return;
        }
        CopiaRasterSDE(desti->Raster, origen->Raster, mou);
    }
}

namespace {

// Compares up to the first terminator or n characters, case included, so leftover bytes after the
// end of a text do not count as a difference.
int DiferentsTextsSDE(const char *a, const char *b, size_t n) { return strncmp(a, b, n) != 0; }

// Equal within 25 machine epsilons of the larger magnitude.
bool DoblesIgualsSDE(double a, double b)
{
    // Needed for equal infinities, whose subtraction gives NaN and would fail the test below. NaN
    // itself equals nothing, not even another NaN.
    if (a == b) return true;
    // The margin grows with the values: around 1000000 it is about 0.0000000055, so a difference
    // of 0.000000001 still counts as equal. Against 0 only another 0 is equal.
    return fabs(a - b) <= 25 * DBL_EPSILON * fmax(fabs(a), fabs(b));
}

// InfoBanda is left out, so a copied band whose handle was cleared still matches its source.
bool BandesDiferentsSDE(const BANDA_SDE &a, const BANDA_SDE &b)
{
    if (a.IdBanda != b.IdBanda || a.NumeroBanda != b.NumeroBanda || strncmp(a.NomBanda, b.NomBanda, sizeof a.NomBanda) ||
        a.NivellMaxim != b.NivellMaxim || a.TeMapaColors != b.TeMapaColors || a.TeEstadistiques != b.TeEstadistiques ||
        !DoblesIgualsSDE(a.MinimEstadistic, b.MinimEstadistic) || !DoblesIgualsSDE(a.MaximEstadistic, b.MaximEstadistic) ||
        a.TeTransformacions != b.TeTransformacions || a.Amplada != b.Amplada || a.Alcada != b.Alcada ||
        a.TipusCompressio != b.TipusCompressio || a.TipusPixel != b.TipusPixel || a.AmpladaTessella != b.AmpladaTessella ||
        a.AlcadaTessella != b.AlcadaTessella || !DoblesIgualsSDE(a.OrigenTessellaX, b.OrigenTessellaX) ||
        !DoblesIgualsSDE(a.OrigenTessellaY, b.OrigenTessellaY) || !DoblesIgualsSDE(a.MidaCel, b.MidaCel))
        return true;
    for (int i = 0; i < 4; i++)
        if (!DoblesIgualsSDE(a.Ambit[i], b.Ambit[i])) return true;
    // Compared byte by byte over the full arrays, with no tolerance.
    return memcmp(a.Temps1, b.Temps1, sizeof a.Temps1) != 0 || memcmp(a.Temps2, b.Temps2, sizeof a.Temps2) != 0;
}

} // namespace

// Returns 0 for the same server, instance, database and user, and 1 otherwise; two null contexts
// count as equal. The password and the Connexio handle do not take part, though ComparaCapaSDE
// adds the password.
int ComparaConnexioSDE(const CAPA_SDE *a, const CAPA_SDE *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    return DiferentsTextsSDE(a->Servidor, b->Servidor, sizeof a->Servidor) ||
                   DiferentsTextsSDE(a->Instancia, b->Instancia, sizeof a->Instancia) ||
                   DiferentsTextsSDE(a->Database, b->Database, sizeof a->Database) ||
                   DiferentsTextsSDE(a->Usuari, b->Usuari, sizeof a->Usuari)
               ? 1
               : 0;
}

// Optional parts are first compared for presence, so the later steps can follow both pointers once
// one is known to be set. Handles, the progress dialog and AvisMidaMostrat do not affect the
// result.
int ComparaCapaSDE(const CAPA_SDE *a, const CAPA_SDE *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (DiferentsTextsSDE(a->FitxerSDS, b->FitxerSDS, sizeof a->FitxerSDS) || ComparaConnexioSDE(a, b) ||
        DiferentsTextsSDE(a->Contrasenya, b->Contrasenya, sizeof a->Contrasenya) ||
        a->DesarContrasenya != b->DesarContrasenya || !a->Capes != !b->Capes)
        return 1;
    if (a->Capes) {
        if (a->NCapes != b->NCapes) return 1;
        for (int32_t i = 0; i < a->NCapes; i++) {
            const ENTRADA_CAPA_SDS &x = a->Capes[i], &y = b->Capes[i];
            if (!x.NomCapa != !y.NomCapa) return 1;
            if (x.NomCapa && strncmp(x.NomCapa, y.NomCapa, MIDA_NOM_CAPA_SDS)) return 1;
            if (x.Tipus != y.Tipus) return 1;
        }
    }
    if (DiferentsTextsSDE(a->Taula, b->Taula, sizeof a->Taula) ||
        DiferentsTextsSDE(a->ColumnaEspacial, b->ColumnaEspacial, sizeof a->ColumnaEspacial) ||
        DiferentsTextsSDE(a->NomRel, b->NomRel, sizeof a->NomRel) || a->RelTemporal != b->RelTemporal ||
        DiferentsTextsSDE(a->NomFitxerSortida, b->NomFitxerSortida, sizeof a->NomFitxerSortida) ||
        a->CodiEPSGRaster != b->CodiEPSGRaster || a->IdCapa != b->IdCapa)
        return 1;
    if (SonDiferentsEnvolupants(&a->EnvolupantCapcalera, &b->EnvolupantCapcalera) ||
        SonDiferentsEnvolupants(&a->EnvolupantCapa, &b->EnvolupantCapa) ||
        SonDiferentsEnvolupants(&a->EnvolupantREL, &b->EnvolupantREL))
        return 1;
    if (a->IndicadorReservat != b->IndicadorReservat ||
        DiferentsTextsSDE(a->CampAssociacio, b->CampAssociacio, sizeof a->CampAssociacio) ||
        !a->TaulaAtributs != !b->TaulaAtributs)
        return 1;
    if (a->TaulaAtributs && ComparaBDXP(a->TaulaAtributs, b->TaulaAtributs, 0)) return 1;
    if (a->ValorReservat != b->ValorReservat || a->EscriuRelAbansImportar != b->EscriuRelAbansImportar ||
        a->PredimensionaPol != b->PredimensionaPol || a->PredimensionaArc != b->PredimensionaArc ||
        a->TipusCapa != b->TipusCapa || !a->Raster != !b->Raster)
        return 1;
    return a->Raster ? ComparaRasterSDE(a->Raster, b->Raster) : 0;
}

// Connects on demand, so it can change the context and show errors. An empty string means a
// failure or no matching shape type. The results are string literals, which the caller must not
// free.
const char *DonaExtensioCapaSDE(CAPA_SDE *capa)
{
    if (!capa || CarregaDLLSDE()) return "";
    if (!capa->Connexio && ConnectaSDE(capa, capa->hDlgProgres, capa->IdControlProgres)) return "";
    // Answered before InfoCapa is looked at, because this kind needs no shape types.
    if (capa->TipusCapa == 1) return ".img";
    if (!capa->InfoCapa) return "";
    int32_t mascara = 0;
    int32_t r = FnSDE.SE_layerinfo_get_shape_types(capa->InfoCapa, &mascara);
    if (r) {
        InformaErrorSDE(r);
        return "";
    }
    // The mask can have several bits set, and the first match in this order wins: 18 (2 and 16)
    // gives ".pnt", 20 (4 and 16) gives ".arc", and only a mask without 2, 4 and 8 reaches ".pol".
    if (mascara & 2) return ".pnt";
    if (mascara & (4 | 8)) return ".arc";
    if (mascara & 16) return ".pol";
    return "";
}

void IniciaRasterSDE(RASTER_SDE *raster)
{
    if (!raster) return;
    memset(raster, 0, sizeof *raster);
    raster->IdColumnaRaster = -1;
    raster->IdRaster = -1;
    raster->NivellPiramide = -1;
}

// Releases the handle only; the band record belongs to the Bandes array.
void AlliberaBandaSDE(BANDA_SDE *banda)
{
    if (!banda || !banda->InfoBanda) return;
    FnSDE.SE_rasbandinfo_free(banda->InfoBanda);
    banda->InfoBanda = nullptr;
}

// The record itself is not freed, which is left to its owner, as TancaCapaSDE does.
void AlliberaRasterSDE(RASTER_SDE *raster)
{
    if (!raster) return;
    if (raster->InfoColumnaRaster) {
        FnSDE.SE_rascolinfo_free(raster->InfoColumnaRaster);
        raster->InfoColumnaRaster = nullptr;
    }
    // The raster's own part as a column's list entry is released.
    AlliberaRasterLlistaSDE(raster);
}

// Returns 0 on success and 1 on a null argument or lack of memory. The destination must hold
// nothing of its own, as its pointers are overwritten. The Bandes array is always duplicated; mou
// moves only the handles.
int CopiaRasterSDE(RASTER_SDE *desti, RASTER_SDE *origen, int mou)
{
    if (!desti || !origen) return 1;
    desti->IdColumnaRaster = origen->IdColumnaRaster;
    desti->InfoColumnaRaster = mou ? origen->InfoColumnaRaster : nullptr;
    if (mou) origen->InfoColumnaRaster = nullptr;
    memcpy(desti->DescripcioColumna, origen->DescripcioColumna, sizeof desti->DescripcioColumna);
    desti->IdRaster = origen->IdRaster;
    desti->InfoRaster = mou ? origen->InfoRaster : nullptr;
    if (mou) origen->InfoRaster = nullptr;
    memcpy(desti->DescripcioRaster, origen->DescripcioRaster, sizeof desti->DescripcioRaster);
    desti->NivellPiramide = origen->NivellPiramide;
    if (!origen->Bandes) {
        desti->NBandes = 0;
        desti->Bandes = nullptr;
        return 0;
    }
    // At least one element is requested, because calloc may return null for zero elements and that
    // would read as lack of memory.
    desti->Bandes = (BANDA_SDE *)calloc((size_t)(origen->NBandes > 0 ? origen->NBandes : 1), sizeof(BANDA_SDE));
    if (!desti->Bandes) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (int32_t i = 0; i < origen->NBandes; i++) {
        // The assignment copies the handle as well, so one side is cleared straight after;
        // otherwise both records would release the same InfoBanda.
        desti->Bandes[i] = origen->Bandes[i];
        if (mou)
            origen->Bandes[i].InfoBanda = nullptr;
        else
            desti->Bandes[i].InfoBanda = nullptr;
    }
    // Set only once the array is filled, so a failed reservation leaves no count without bands in
    // a zeroed destination.
    desti->NBandes = origen->NBandes;
    return 0;
}

// Two null records give 1 here, unlike in ComparaCapaSDE, which calls this only when both contexts
// have a raster.
int ComparaRasterSDE(const RASTER_SDE *a, const RASTER_SDE *b)
{
    if (!a || !b) return 1;
    if (a->IdColumnaRaster != b->IdColumnaRaster ||
        strncmp(a->DescripcioColumna, b->DescripcioColumna, sizeof a->DescripcioColumna) || a->IdRaster != b->IdRaster ||
        strncmp(a->DescripcioRaster, b->DescripcioRaster, sizeof a->DescripcioRaster) ||
        a->NivellPiramide != b->NivellPiramide || a->NBandes != b->NBandes || !a->Bandes != !b->Bandes)
        return 1;
    // Both arrays exist and have equal counts by now, so one index serves both; bands in a
    // different order count as different.
    if (a->Bandes)
        for (int32_t i = 0; i < a->NBandes; i++)
            if (BandesDiferentsSDE(a->Bandes[i], b->Bandes[i])) return 1;
    return 0;
}
