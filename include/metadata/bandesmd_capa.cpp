// Record values from raster bands: the layer's values of a raster record set from its bands by majority.
#include "metadata/bandesmd.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "geometry/env.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_parametres.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

// The selectors receive the address of a member in band 0 and advance by this stride to reach the
// same member in the next band.
constexpr size_t kPas = sizeof(DESCRIPCIO_BANDA);

// Valid only when the band array exists and holds at least one band, which the layer update checks
// before its first use.
#define CAMP_BANDA(bd, camp) (&(bd)->banda[0].camp)

// The index of the band a selector chose.
uint32_t IndexBanda(const BD_GENERICA *bd, const void *element, size_t offset)
{
    // This undoes CAMP_BANDA: taking away the member's offset and the start of the array leaves a
    // whole number of strides, so a member of band 3 gives 3 * kPas / kPas = 3. The offset must be
    // that of the member the selector was given.
    return uint32_t(((const char *)element - offset - (const char *)bd->banda) / kPas);
}

bool CopiaText(char **desti, const char *origen)
{
    // The copy is made before the old text is freed, so a failure keeps the old text. A null
    // origin is no failure: it leaves the destination null.
    char *c = nullptr;
    if (origen && !(c = strdup(origen))) {
        MostraMissatgeErrorId(264);
        return false;
    }
    free(*desti);
    *desti = c;
    return true;
}

bool MateixaMalla(const DESCRIPCIO_BANDA &a, const DESCRIPCIO_BANDA &b)
{
    // Extents and cell sizes are compared with DoublesIguals, but columns and rows must match
    // exactly.
    const ENVOLUPANT &x = a.DescEspacial.env, &y = b.DescEspacial.env;
    return DoublesIguals(x.MinX, y.MinX) && DoublesIguals(x.MinY, y.MinY) && DoublesIguals(x.MaxX, y.MaxX) &&
           DoublesIguals(x.MaxY, y.MaxY) && DoublesIguals(a.AmpladaCella, b.AmpladaCella) &&
           DoublesIguals(a.AlcadaCella, b.AlcadaCella) && a.columnes == b.columnes && a.files == b.files;
}

void TipusDadaDeFitxer(DESCRIPCIO_BANDA *b)
{
    int8_t codi = 0;
    if (!b->NomFitxer) return;
    // A JPEG name is tested before the existing type, so it sets code 11 even on a band that
    // already has one. The other extensions only fill in a missing type: "a.tif" gets 15 when
    // TipusDada is null and is left alone otherwise.
    if (TeExtensio(b->NomFitxer, "jpg") || TeExtensio(b->NomFitxer, "jpeg")) codi = 11;
    else if (b->TipusDada) return;
    else if (TeExtensio(b->NomFitxer, "jp2") || TeExtensio(b->NomFitxer, "j2c") || TeExtensio(b->NomFitxer, "jpc")) codi = 12;
    else if (TeExtensio(b->NomFitxer, "sid")) codi = 13;
    else if (TeExtensio(b->NomFitxer, "ecw")) codi = 14;
    else if (TeExtensio(b->NomFitxer, "tif") || TeExtensio(b->NomFitxer, "tiff")) codi = 15;
    else return;
    DonaTipusDada(&b->TipusDada, codi);
}

void BuidaIOmpleQualitat(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen)
{
    // The old tree is freed and then zeroed, so the merge starts from an empty one. The origin
    // must be a different tree, since the destination is emptied before the origin is read. A null
    // or empty origin leaves the destination empty.
    AlliberaQualitat(desti);
    memset(desti, 0, sizeof *desti);
    if (origen && origen->n) FusionaMesuresQualitatMaxim(desti, origen);
}

} // namespace

const DESCRIPCIO_BANDA *DonaMallaMesFrequent(const DESCRIPCIO_BANDA *primer, size_t pas, uint32_t n)
{
    if (!primer) return nullptr;
    auto banda = [&](uint32_t i) { return (const DESCRIPCIO_BANDA *)((const char *)primer + size_t(i) * pas); };
    const DESCRIPCIO_BANDA *tria = primer;
    uint32_t millor = 0;
    // With fewer than two bands there is nothing to vote on and the first element is returned.
    for (uint32_t i = 0; i < n && n >= 2; i++) {
        // A band with the grid already chosen was counted from an earlier band, and counting from
        // here on could not give more.
        if (i > 0 && MateixaMalla(*banda(i), *tria)) continue;
        uint32_t compte = 1;
        for (uint32_t j = i + 1; j < n; j++)
            if (MateixaMalla(*banda(i), *banda(j))) compte++;
        // The strict comparison keeps the earliest grid on a tie: for grids A B B A both reach 2
        // and A stays. The loop can stop early too: with 5 bands, a count of 4 at index 1 cannot
        // be beaten, as index 2 has only 3 bands left to count.
        if (compte > millor) {
            millor = compte;
            tria = banda(i);
        }
        // No later band can be shared by more.
        if (i + compte >= n) break;
    }
    return tria;
}

void ActualitzaExtensioGlobal(METADADES_CAPA *md)
{
    if (!md) return;
    ENVOLUPANT &g = md->DescEspacial.EnvGlobal;
    // The descriptor is read as a BD_GENERICA only after the table type confirms it, as other
    // table types may keep something else there.
    const BD_GENERICA *bd = md->taula.TipusBD == BD_BANDES ? (const BD_GENERICA *)md->taula.descriptor : nullptr;
    if (md->VisioGeneral.objects != 'I' || !bd) {
        g = md->DescEspacial.env;
        return;
    }
    // The union starts from VALOR_INDEFINIT and its negative, and each band's extent is joined to
    // it. With no bands the extent stays at these starting values.
    g = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
    for (uint32_t i = 0; i < bd->nBandes; i++) {
        const ENVOLUPANT &e = bd->banda[i].DescEspacial.env;
        UneixEnvolupants(&g, &e);
    }
}

void ActualitzaMetadadesGlobalsDeBandes(METADADES_CAPA *md)
{
    if (!md || md->taula.TipusBD != BD_BANDES || !md->taula.descriptor) return;
    BD_GENERICA *bd = (BD_GENERICA *)md->taula.descriptor;
    const uint32_t n = bd->nBandes;
    // From here on there is at least one band, so band 0 can be addressed and the results of the
    // unconditional selectors are dereferenced without a null test.
    if (n == 0 || !bd->banda) return;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;

    // 1. Alternative location and base.
    const char *u = *DonaTextMesFrequent(CAMP_BANDA(bd, UbicacioAlternativa), kPas, n);
    const char *b = *DonaTextMesFrequent(CAMP_BANDA(bd, BaseAlternativa), kPas, n);
    // The layer gets its own copies, since the chosen texts belong to the bands. A failed copy
    // ends the whole update, leaving the later steps undone.
    if (!CopiaText(&at.UbicacioAlternativa, u) || !CopiaText(&at.BaseAlternativa, b)) return;
    // 2. Grid.
    const DESCRIPCIO_BANDA *malla = DonaMallaMesFrequent(bd->banda, sizeof(DESCRIPCIO_BANDA), bd->nBandes);
    // Extent, size and cells are all taken from one band. Voting on each separately could pair the
    // columns of one grid with the cell size of another.
    md->DescEspacial.env = malla->DescEspacial.env;
    at.columns = malla->columnes;
    at.rows = malla->files;
    at.AmpladaCella = malla->AmpladaCella;
    at.AlcadaCella = malla->AlcadaCella;
    // 3. Scan resolutions.
    at.ResolucioEscanneig_DPI = *DonaValorMesFrequentDouble(CAMP_BANDA(bd, ResolucioEscanneigX), kPas, n);
    at.ResolucioEscanneig_Y_DPI = *DonaValorMesFrequentDouble(CAMP_BANDA(bd, ResolucioEscanneigY), kPas, n);
    // 4. Band types from their files.
    for (uint32_t i = 0; i < n; i++) TipusDadaDeFitxer(&bd->banda[i]);
    // 5. Type, row size, treatment and units.
    bd->TipusDada = (const TIPUS_DADA *)*DonaPunterMesFrequent((void *const *)CAMP_BANDA(bd, TipusDada), kPas, n);
    // The signed selector is reused through a cast, and the chosen element is read back as
    // unsigned, so a large row size keeps its bits.
    bd->BytesPerFila = *(const uint32_t *)DonaValorMesFrequentEnter((const int32_t *)CAMP_BANDA(bd, BytesPerFila), kPas, n);
    bd->TractamentVariable = *DonaValorMesFrequentByte(CAMP_BANDA(bd, TractamentVariable), kPas, n);
    // Units are set only when treatment 3 wins, and then only bands with that treatment vote:
    // treatments 3, 3, 1 with units "m", "m", "km" give "m".
    if (bd->TractamentVariable == 3) {
        const char *t = DonaTextMesFrequentCondicionat(bd->banda[0].unitats, CAMP_BANDA(bd, TractamentVariable), 3, kPas, n);
        CopiaCadenaAcotada(bd->unitats, t ? t : "", sizeof bd->unitats);
        const uint8_t *m = DonaByteMesFrequentCondicionat(CAMP_BANDA(bd, MostrarUnitats), CAMP_BANDA(bd, TractamentVariable), kPas, n);
        bd->MostrarUnitats = m ? *m : 0;
    } else {
        // Units left by an earlier update must not survive a change of treatment.
        bd->unitats[0] = 0;
        bd->MostrarUnitats = 0;
    }
    // 6. NODATA.
    bd->HiHaNoData = *DonaValorMesFrequentByte(CAMP_BANDA(bd, HiHaNoData), kPas, n);
    if (bd->HiHaNoData) {
        const double *v = DonaValorMesFrequentCondicionat(CAMP_BANDA(bd, NoData), CAMP_BANDA(bd, HiHaNoData), kPas, n);
        // The index of the chosen value is recovered so that its text comes from the same band and
        // the two agree. If no band has the flag at exactly 1, v is null and band 0 is used.
        const DESCRIPCIO_BANDA &tria = bd->banda[v ? IndexBanda(bd, v, offsetof(DESCRIPCIO_BANDA, NoData)) : 0];
        bd->NoData = tria.NoData;
        if (!CopiaText(&bd->TextNoData, tria.TextNoData)) return;
        // The definition is voted on its own among the flagged bands, so it can come from another
        // band than the value.
        const char *d = DonaTextMesFrequentCondicionat(bd->banda[0].DefinicioNoData, CAMP_BANDA(bd, HiHaNoData), 1, kPas, n);
        CopiaCadenaAcotada(bd->DefinicioNoData, d ? d : "", sizeof bd->DefinicioNoData);
    } else {
        bd->NoData = 0;
        free(bd->TextNoData);
        bd->TextNoData = nullptr;
        bd->DefinicioNoData[0] = 0;
    }
    // 7. Resolution and horizontal quality.
    SRH_CAPA &srh = md->SRH;
    srh.resolution = *DonaValorMesFrequentDouble(CAMP_BANDA(bd, resolucio), kPas, n);
    srh.ResolutionY = *DonaValorMesFrequentDouble(CAMP_BANDA(bd, resolucioY), kPas, n);
    CopiaCadenaAcotada(srh.ResolutionUnits, DonaTextInternMesFrequent(bd->banda[0].UnitatsResolucio, kPas, n),
                       sizeof srh.ResolutionUnits);
    srh.EquivalentScaleDenominator = *DonaValorMesFrequentEnter(CAMP_BANDA(bd, EquivalentScaleDenominator), kPas, n);
    BuidaIOmpleQualitat(&srh.qualitat, DonaQualitatMesFrequent(CAMP_BANDA(bd, QualitatHoritzontal), kPas, n));
    // 8. Tolerance and linear conversions, then the global extent.
    md->DescEspacial.toler_env = *DonaValorMesFrequentDouble(CAMP_BANDA(bd, DescEspacial.toler_env), kPas, n);
    // Each of the eight values is voted separately, so the result can combine values of different
    // bands.
    for (int k = 0; k < 8; k++)
        md->DescEspacial.ConversioLineal[k] = *DonaValorMesFrequentDouble(&bd->banda[0].DescEspacial.ConversioLineal[k], kPas, n);
    // For a record whose objects is not 'I' this copies the layer's extent, so it has to run after
    // step 2 has set that extent.
    ActualitzaExtensioGlobal(md);
    // 9. Illumination angles, and the radiometry's layer values (a band without radiometry keeps the
    // layer's).
    bd->IluminationElevationAngle = *DonaValorMesFrequentDouble(CAMP_BANDA(bd, IluminationElevationAngle), kPas, n);
    bd->IluminationAzimuthAngle = *DonaValorMesFrequentDouble(CAMP_BANDA(bd, IluminationAzimuthAngle), kPas, n);
    {
        const RADIOMETRIA_BANDA *r = nullptr;
        uint32_t millor = 0;
        auto Iguals = [](const RADIOMETRIA_BANDA *a, const RADIOMETRIA_BANDA *c) {
            // Two bands without radiometry count as equal, so the lack of it can win the vote.
            if (!a || !c) return !a && !c;
            return strcmp(a->unitatsWavelength, c->unitatsWavelength) == 0 && a->BitsPerValue == c->BitsPerValue &&
                   a->ToneGradation == c->ToneGradation && a->CalibRadiom == c->CalibRadiom &&
                   strcmp(a->unitatsL, c->unitatsL) == 0;
        };
        for (uint32_t i = 0; i < n; i++) {
            uint32_t compte = 0;
            for (uint32_t j = i; j < n; j++)
                if (Iguals(bd->banda[i].radiometria, bd->banda[j].radiometria)) compte++;
            // Counting runs forward from i, so the first band of a group has its full count and
            // wins ties. For bands null, null, R the null pair scores 2, r stays null and the
            // layer values are not touched.
            if (compte > millor) {
                millor = compte;
                r = bd->banda[i].radiometria;
            }
        }
        if (r) {
            CopiaCadenaAcotada(bd->unitatsWavelength, r->unitatsWavelength, sizeof bd->unitatsWavelength);
            bd->BitsPerValue = r->BitsPerValue;
            bd->ToneGradation = r->ToneGradation;
            bd->CalibRadiom = r->CalibRadiom;
            CopiaCadenaAcotada(bd->unitatsL, r->unitatsL, sizeof bd->unitatsL);
        }
    }
    // 10. Time.
    int32_t nt = 0;
    const PERIODE *t = nullptr;
    DonaLlistaPeriodesMesFrequent(CAMP_BANDA(bd, DescEspacial.nContentDate), CAMP_BANDA(bd, DescEspacial.ContentDate), kPas,
                                  n, &nt, &t);
    PERIODE *copia = nullptr;
    int32_t ncopia = 0;
    // A nonzero result is a failed copy. Returning before the free below keeps the layer's old
    // period list intact.
    if (nt > 0 && t && CopiaLlistaPeriodes(&copia, &ncopia, t, nt)) return;
    // With no periods chosen, copia is still null and ncopia 0, so the layer's list is emptied.
    free(md->DescEspacial.ContentDate);
    md->DescEspacial.ContentDate = copia;
    md->DescEspacial.nContentDate = ncopia;
    // 11. Quality of the spatial description.
    BuidaIOmpleQualitat(&md->DescEspacial.qualitat, DonaQualitatMesFrequent(CAMP_BANDA(bd, DescEspacial.qualitat), kPas, n));
}
