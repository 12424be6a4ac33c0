// Band table: deep copies and comparisons of band tables and bands, and the band table of a table handle.
#include "rel/BDGneric.h"

#include <cstdlib>
#include <cstring>

#include "dbf/odbc_dbf.h"
#include "general/datfitx.h"
#include "general/missatge.h"
#include "dbf/qualitat_parametres.h"
#include "general/textcomu.h"
#include "rel/comparacio.h"
#include "rel/funcions_metadades.h"

namespace {

// A heap copy of a text into *desti (null stays null); false after message 264.
bool DuplicaText(char **desti, const char *origen)
{
    *desti = nullptr;
    if (!origen) return true;
    *desti = strdup(origen);
    if (!*desti) MostraMissatgeErrorId(264);
    return *desti != nullptr;
}

bool FitxersDiferents(const char *a, const char *b)
{
    if (!a || !b) return a != b;
    return strcmp(a, b) != 0 && !EsMateixFitxer(a, b, 0, nullptr);
}

bool DiferentsBDGnericCopia(double a, double b) { return SonDiferentsDoublesAmbIndefinits(a, b) != 0; }

bool CopiaQualitat(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen)
{
    memset(desti, 0, sizeof *desti);
    return CopiaMesuresQualitat(desti, origen, nullptr) == 0;
}

} // namespace

int CopiaBanda(DESCRIPCIO_BANDA *desti, const DESCRIPCIO_BANDA *o)
{
    memcpy(desti, o, sizeof *desti);
    // Until each copy is made the destination owns nothing of the source.
    desti->nom = desti->descriptor = desti->NomFitxer = desti->URIDef = nullptr;
    desti->UbicacioAlternativa = desti->BaseAlternativa = desti->TextNoData = nullptr;
    memset(&desti->separador, 0, sizeof desti->separador);
    desti->NTaulesAssociades = 0;
    desti->TaulesAssociades = nullptr;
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
    if (o->visible == 3 &&
        CopiaTaulesAssociades(&desti->TaulesAssociades, &desti->NTaulesAssociades, o->TaulesAssociades,
                              o->NTaulesAssociades))
        return 1;
    if (!CopiaQualitat(&desti->qualitat, &o->qualitat) ||
        !CopiaQualitat(&desti->QualitatHoritzontal, &o->QualitatHoritzontal))
        return 1;
    if (FuncionsMetadadesREL.CopiaDescripcioEspacial(&desti->DescEspacial, &o->DescEspacial)) return 1;
    if (o->radiometria && FuncionsMetadadesREL.CopiaRadiometriaBanda(&desti->radiometria, o->radiometria)) return 1;
    return 0;
}

int CopiaBDGenerica(BD_GENERICA *desti, const BD_GENERICA *o)
{
    memcpy(desti, o, sizeof *desti);
    desti->nBandes = 0;
    desti->banda = nullptr;
    desti->NomFitxer = desti->TextNoData = nullptr;
    if (o->nBandes && o->banda) {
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
            desti->nBandes = i + 1;
        }
    }
    if (!DuplicaText(&desti->NomFitxer, o->NomFitxer) || !DuplicaText(&desti->TextNoData, o->TextNoData)) return 1;
    return 0;
}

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
    if (FuncionsMetadadesREL.ComparaDescripcioEspacial(&a->DescEspacial, &b->DescEspacial)) return 1;
    if (SonDiferentsEstadistics(&a->estadistics, &b->estadistics)) return 1;
    if (!ComparaQualitat(&a->qualitat, &b->qualitat)) return 1;
    if (DiferentsBDGnericCopia(a->IluminationElevationAngle, b->IluminationElevationAngle) ||
        DiferentsBDGnericCopia(a->IluminationAzimuthAngle, b->IluminationAzimuthAngle))
        return 1;
    return FuncionsMetadadesREL.ComparaRadiometriaBanda(a->radiometria, b->radiometria) ? 1 : 0;
}

int ComparaBDGenerica(const BD_GENERICA *a, const BD_GENERICA *b, int flags)
{
    if (!a || !b) return a == b ? 0 : 1;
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
    bd->descriptor = g;
    bd->TipusBD = BD_BANDES;
    bd->TipusRelacio = RELACIO_1_1_DICC;
    return g;
}
