// Band table: deep copies and comparisons of band tables and bands, and the band table of a table handle.
#include "rel/BDGneric.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "rel/odbc_dbf.h"
#include "dbf/text4ll.h"
#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/numeric.h"
#include "general/missatge.h"
#include "dbf/qualitat_parametres.h"
#include "general/textcomu.h"
#include "rel/comparacio.h"

namespace {

// A heap copy of a text into *desti (null stays null); false after message 264.
bool DuplicaText(char **desti, const char *origen)
{
    *desti = nullptr;
    // The pointer was cleared first, so a null source counts as a successful copy, and a strdup
    // that fails leaves null there rather than whatever the caller passed in.
    if (!origen) return true;
    *desti = strdup(origen);
    if (!*desti) MostraMissatgeErrorId(264);
    return *desti != nullptr;
}

// True when two paths name different files. Equal texts are settled without touching the disk;
// only texts that differ, such as "C:/d/a.img" and "C:/D/A.IMG", go on to the file system's own
// test.
bool FitxersDiferents(const char *a, const char *b)
{
    // Two nulls are the same and a null against a path is a difference; neither may reach strcmp.
    if (!a || !b) return a != b;
    return strcmp(a, b) != 0 && !EsMateixFitxer(a, b, 0, nullptr);
}

bool DiferentsBDGnericCopia(double a, double b) { return SonDiferentsDoublesAmbIndefinits(a, b) != 0; }

// True on success, the reverse of the 0 that CopiaMesuresQualitat gives. The destination is
// zeroed, not released, because after a block copy its pointers may still be those of the source.
bool CopiaQualitat(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen)
{
    memset(desti, 0, sizeof *desti);
    return CopiaMesuresQualitat(desti, origen, nullptr) == 0;
}

} // namespace

// Copies the plain values in one block and then replaces the parts that live on the heap with
// copies of their own. Returns 0, or 1 with the destination emptied. What the destination owned
// before is overwritten without being released, so it must come in empty.
int CopiaDescripcioEspacial(DESCRIPCIO_ESPACIAL *desti, const DESCRIPCIO_ESPACIAL *origen)
{
    memcpy(desti, origen, sizeof *desti);
    // After the block copy these members still point into the source. They are detached before the
    // first step that can fail; otherwise BuidaDescripcioEspacial would release memory that the
    // source owns.
    memset(&desti->DescripcioExtensio, 0, sizeof desti->DescripcioExtensio);
    desti->ContentDate = nullptr;
    desti->nContentDate = 0;
    bool ok = CopiaText4Llengues(&desti->DescripcioExtensio, &origen->DescripcioExtensio) == 0;
    // A null array or a count of 0 or less gives a copy without dates. The count is set only once
    // the array exists, so the two agree even after a failed malloc.
    if (ok && origen->ContentDate && origen->nContentDate > 0) {
        size_t mida = sizeof(PERIODE) * size_t(origen->nContentDate);
        desti->ContentDate = (PERIODE *)malloc(mida);
        if (desti->ContentDate) {
            memcpy(desti->ContentDate, origen->ContentDate, mida);
            desti->nContentDate = origen->nContentDate;
        } else {
            MostraErrorMancaMemoria();
            ok = false;
        }
    }
    // The quality is the copy's own only once copied: a failure before leaves it empty for the clearing.
    memset(&desti->qualitat, 0, sizeof desti->qualitat);
    if (!ok || !CopiaQualitat(&desti->qualitat, &origen->qualitat)) {
        BuidaDescripcioEspacial(desti);
        return 1;
    }
    return 0;
}

// Returns 1 at the first difference and 0 when none is found. The helpers answer in opposite
// senses: ComparaText4Llengues is nonzero for a difference, while ComparaLlistesPeriodes and
// ComparaQualitat are nonzero for equality, hence the negations. Dropping one of them would invert
// that part of the result.
int ComparaDescripcioEspacial(const DESCRIPCIO_ESPACIAL *a, const DESCRIPCIO_ESPACIAL *b)
{
    auto Dif = [](double x, double y) { return DifereixenDoublesSimple(x, y) != 0; };
    auto EnvDif = [&](const ENVOLUPANT &x, const ENVOLUPANT &y) {
        return Dif(x.MinX, y.MinX) || Dif(x.MaxX, y.MaxX) || Dif(x.MinY, y.MinY) || Dif(x.MaxY, y.MaxY);
    };
    if (EnvDif(a->env, b->env) || a->FlagEnv != b->FlagEnv || Dif(a->toler_env, b->toler_env) ||
        memcmp(a->geographicIdentifier, b->geographicIdentifier, sizeof a->geographicIdentifier) ||
        a->MarcaGeographicIdentifier != b->MarcaGeographicIdentifier ||
        strcmp(a->CentreEscenaNominal, b->CentreEscenaNominal) ||
        a->MarcaCentreEscenaNominal != b->MarcaCentreEscenaNominal || Dif(a->PuntPrincipal[0], b->PuntPrincipal[0]) ||
        Dif(a->PuntPrincipal[1], b->PuntPrincipal[1]) || Dif(a->PuntPrincipal[2], b->PuntPrincipal[2]) ||
        ComparaText4Llengues(&a->DescripcioExtensio, &b->DescripcioExtensio) ||
        a->MarcaDescripcioExtensio != b->MarcaDescripcioExtensio || EnvDif(a->EnvGlobal, b->EnvGlobal) ||
        !ComparaLlistesPeriodes(a->nContentDate, a->ContentDate, b->nContentDate, b->ContentDate) ||
        !ComparaQualitat(&a->qualitat, &b->qualitat) || a->MarcaQualitat != b->MarcaQualitat)
        return 1;
    for (size_t i = 0; i < std::size(a->ConversioLineal); i++)
        if (Dif(a->ConversioLineal[i], b->ConversioLineal[i])) return 1;
    for (int i = 0; i < 3; i++)
        if (Dif(a->ValorsNoDefinits[i], b->ValorsNoDefinits[i])) return 1;
    return 0;
}

// Without a source the destination is left as it is and the call succeeds. The new block is filled
// before the old one is freed, so running out of memory keeps the old radiometry. The destination
// pointer must be null or a heap block. The record is copied by value, so a heap member added to
// it would need its own copy here.
int CopiaRadiometriaBanda(RADIOMETRIA_BANDA **desti, const RADIOMETRIA_BANDA *origen)
{
    if (!desti || !origen) return 0;
    RADIOMETRIA_BANDA *c = (RADIOMETRIA_BANDA *)malloc(sizeof(RADIOMETRIA_BANDA));
    if (!c) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *c = *origen;
    free(*desti);
    *desti = c;
    return 0;
}

// Returns 0 for equal and 1 for different. Two bands without radiometry are equal; one with and
// one without are not.
int ComparaRadiometriaBanda(const RADIOMETRIA_BANDA *a, const RADIOMETRIA_BANDA *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    auto Dif = [](double x, double y) { return !DoublesIguals(x, y); };
    return Dif(a->MinimumWavelength, b->MinimumWavelength) || Dif(a->MaximumWavelength, b->MaximumWavelength) ||
                   Dif(a->CenterWavelength, b->CenterWavelength) || Dif(a->WidthWavelength, b->WidthWavelength) ||
                   strcmp(a->unitatsWavelength, b->unitatsWavelength) || Dif(a->PeakResponse, b->PeakResponse) ||
                   a->BitsPerValue != b->BitsPerValue || a->ToneGradation != b->ToneGradation ||
                   Dif(a->DN2L_ScaleFactorCoefficient, b->DN2L_ScaleFactorCoefficient) ||
                   Dif(a->DN2L_OffsetCoefficient, b->DN2L_OffsetCoefficient) || a->CalibRadiom != b->CalibRadiom ||
                   Dif(a->MinL, b->MinL) || Dif(a->MaxL, b->MaxL) || strcmp(a->unitatsL, b->unitatsL)
               ? 1
               : 0;
}

// The block copy brings the plain values, and each heap member is then copied one by one. After a
// failure the destination is half filled, but each owned pointer is null or its own, so the caller
// can and must pass it to AlliberaContingutBanda. Earlier contents of the destination are
// overwritten, not released.
int CopiaBanda(DESCRIPCIO_BANDA *desti, const DESCRIPCIO_BANDA *o)
{
    memcpy(desti, o, sizeof *desti);
    // Until each copy is made the destination owns nothing of the source.
    desti->nom = desti->descriptor = desti->NomFitxer = desti->URIDef = nullptr;
    desti->UbicacioAlternativa = desti->BaseAlternativa = desti->TextNoData = nullptr;
    memset(&desti->separador, 0, sizeof desti->separador);
    desti->NTaulesAssociades = 0;
    desti->TaulesAssociades = nullptr;
    // Cleared whatever the source holds: with the flag set in two bands, releasing one would
    // delete files that the other still uses.
    desti->TaulesTemporals = 0;
    memset(&desti->qualitat, 0, sizeof desti->qualitat);
    memset(&desti->QualitatHoritzontal, 0, sizeof desti->QualitatHoritzontal);
    memset(&desti->DescEspacial, 0, sizeof desti->DescEspacial);
    desti->radiometria = nullptr;
    if (!DuplicaText(&desti->nom, o->nom) || !DuplicaText(&desti->descriptor, o->descriptor) ||
        !DuplicaText(&desti->NomFitxer, o->NomFitxer) || !DuplicaText(&desti->URIDef, o->URIDef) ||
        !DuplicaText(&desti->UbicacioAlternativa, o->UbicacioAlternativa) ||
        !DuplicaText(&desti->BaseAlternativa, o->BaseAlternativa) || !DuplicaText(&desti->TextNoData, o->TextNoData))
        return 1;
    if (CopiaText4Llengues(&desti->separador, &o->separador)) return 1;
    // Join tables count only under visible 3, the same condition ComparaBanda uses. For other
    // values the copy keeps the null list and the count of 0 set above.
    if (o->visible == 3 &&
        CopiaTaulesAssociades(&desti->TaulesAssociades, &desti->NTaulesAssociades, o->TaulesAssociades,
                              o->NTaulesAssociades))
        return 1;
    if (!CopiaQualitat(&desti->qualitat, &o->qualitat) ||
        !CopiaQualitat(&desti->QualitatHoritzontal, &o->QualitatHoritzontal))
        return 1;
    if (CopiaDescripcioEspacial(&desti->DescEspacial, &o->DescEspacial)) return 1;
    // CopiaRadiometriaBanda frees what the destination pointer holds, so the null assigned above
    // is needed here: the source's pointer from the block copy would be freed instead.
    if (o->radiometria && CopiaRadiometriaBanda(&desti->radiometria, o->radiometria)) return 1;
    return 0;
}

// Copies the layer-wide values as a block and then the bands and the two texts. The destination
// must not own anything on entry. On failure it returns 1 and leaves a table that
// AlliberaBDGenerica can release.
int CopiaBDGenerica(BD_GENERICA *desti, const BD_GENERICA *o)
{
    memcpy(desti, o, sizeof *desti);
    desti->nBandes = 0;
    desti->banda = nullptr;
    desti->NomFitxer = desti->TextNoData = nullptr;
    if (o->nBandes && o->banda) {
        // The zeroed array means that bands not reached yet hold null pointers only.
        desti->banda = (DESCRIPCIO_BANDA *)calloc(o->nBandes, sizeof(DESCRIPCIO_BANDA));
        if (!desti->banda) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        for (uint32_t i = 0; i < o->nBandes; i++) {
            if (CopiaBanda(&desti->banda[i], &o->banda[i])) {
                // The band that failed holds what it copied: it counts, so that its release frees it.
                desti->nBandes = i + 1;
                return 1;
            }
            // The count follows the copying. With 5 bands and a failure at index 2, nBandes ends
            // as 3: two whole bands and the partial one, while the last two stay zeroed and
            // uncounted.
            desti->nBandes = i + 1;
        }
    }
    if (!DuplicaText(&desti->NomFitxer, o->NomFitxer) || !DuplicaText(&desti->TextNoData, o->TextNoData)) return 1;
    return 0;
}

// Stops at the first difference, with the short tests of key, name and file before the longer ones
// of tables, extent and quality. The order does not change the result.
int ComparaBanda(const DESCRIPCIO_BANDA *a, const DESCRIPCIO_BANDA *b, int flags)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (TextsDiferents(a->descriptor, b->descriptor) || TextsDiferents(a->nom, b->nom)) return 1;
    if (FitxersDiferents(a->NomFitxer, b->NomFitxer) || a->canal != b->canal) return 1;
    for (int l = 0; l < 4; l++)
        if (strcmp(a->descripcio[l], b->descripcio[l]) != 0) return 1;
    if (TextsDiferents(a->URIDef, b->URIDef) || a->columnes != b->columnes || a->files != b->files) return 1;
    if (DiferentsBDGnericCopia(a->AmpladaCella, b->AmpladaCella) || DiferentsBDGnericCopia(a->AlcadaCella, b->AlcadaCella)) return 1;
    if (DiferentsBDGnericCopia(a->ResolucioEscanneigX, b->ResolucioEscanneigX) ||
        DiferentsBDGnericCopia(a->ResolucioEscanneigY, b->ResolucioEscanneigY))
        return 1;
    if (a->TipusDada != b->TipusDada || a->BytesPerFila != b->BytesPerFila) return 1;
    if (TextsDiferents(a->UbicacioAlternativa, b->UbicacioAlternativa) ||
        TextsDiferents(a->BaseAlternativa, b->BaseAlternativa))
        return 1;
    if (ComparaText4Llengues(&a->separador, &b->separador) || a->visible != b->visible) return 1;
    // Both bands have the same visible value by now, so testing one is enough. The tables are
    // compared by position, and the counts must match before the loop may index both lists.
    if (a->visible == 3) {
        if (a->NTaulesAssociades != b->NTaulesAssociades) return 1;
        for (uint32_t j = 0; j < a->NTaulesAssociades; j++)
            if (ComparaBD(&a->TaulesAssociades[j], &b->TaulesAssociades[j], flags)) return 1;
    }
    if (a->TractamentVariable != b->TractamentVariable || strcmp(a->unitats, b->unitats) != 0 ||
        a->MostrarUnitats != b->MostrarUnitats)
        return 1;
    if (a->HiHaNoData != b->HiHaNoData || TextsDiferents(a->TextNoData, b->TextNoData) || DiferentsBDGnericCopia(a->NoData, b->NoData) ||
        strcmp(a->DefinicioNoData, b->DefinicioNoData) != 0)
        return 1;
    if (DiferentsBDGnericCopia(a->resolucio, b->resolucio) || DiferentsBDGnericCopia(a->resolucioY, b->resolucioY) ||
        strcmp(a->UnitatsResolucio, b->UnitatsResolucio) != 0 ||
        a->EquivalentScaleDenominator != b->EquivalentScaleDenominator)
        return 1;
    if (!ComparaQualitat(&a->QualitatHoritzontal, &b->QualitatHoritzontal)) return 1;
    if (ComparaDescripcioEspacial(&a->DescEspacial, &b->DescEspacial)) return 1;
    if (SonDiferentsEstadistics(&a->estadistics, &b->estadistics)) return 1;
    if (!ComparaQualitat(&a->qualitat, &b->qualitat)) return 1;
    if (DiferentsBDGnericCopia(a->IluminationElevationAngle, b->IluminationElevationAngle) ||
        DiferentsBDGnericCopia(a->IluminationAzimuthAngle, b->IluminationAzimuthAngle))
        return 1;
    return ComparaRadiometriaBanda(a->radiometria, b->radiometria) ? 1 : 0;
}

int ComparaBDGenerica(const BD_GENERICA *a, const BD_GENERICA *b, int flags)
{
    if (!a || !b) return a == b ? 0 : 1;
    // The counts are compared first because the loop indexes both arrays with the count of a.
    // Bands are matched by position, so the same bands in another order make the tables different.
    if (a->nBandes != b->nBandes) return 1;
    for (uint32_t i = 0; i < a->nBandes; i++)
        if (ComparaBanda(&a->banda[i], &b->banda[i], flags)) return 1;
    if (FitxersDiferents(a->NomFitxer, b->NomFitxer)) return 1;
    if (a->TipusDada != b->TipusDada || a->BytesPerFila != b->BytesPerFila) return 1;
    if (a->TractamentVariable != b->TractamentVariable || strcmp(a->unitats, b->unitats) != 0 ||
        a->MostrarUnitats != b->MostrarUnitats)
        return 1;
    if (a->HiHaNoData != b->HiHaNoData || TextsDiferents(a->TextNoData, b->TextNoData) || DiferentsBDGnericCopia(a->NoData, b->NoData) ||
        strcmp(a->DefinicioNoData, b->DefinicioNoData) != 0)
        return 1;
    if (DiferentsBDGnericCopia(a->IluminationElevationAngle, b->IluminationElevationAngle) ||
        DiferentsBDGnericCopia(a->IluminationAzimuthAngle, b->IluminationAzimuthAngle))
        return 1;
    if (strcmp(a->unitatsWavelength, b->unitatsWavelength) != 0 || a->BitsPerValue != b->BitsPerValue ||
        a->ToneGradation != b->ToneGradation || a->CalibRadiom != b->CalibRadiom ||
        strcmp(a->unitatsL, b->unitatsL) != 0)
        return 1;
    return 0;
}

BD_GENERICA *CreaBDGenericaDeTaula(BD_TAULA *bd)
{
    BD_GENERICA *g = CreaBDGenerica();
    if (!g) return nullptr;
    // The handle is touched only after the table exists. The old descriptor pointer is simply
    // replaced, so one that the handle still owns has to be released beforehand.
    bd->descriptor = g;
    bd->TipusBD = BD_BANDES;
    bd->TipusRelacio = RELACIO_1_1_DICC;
    return g;
}
