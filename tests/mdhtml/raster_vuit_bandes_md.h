// A raster of eight bands of different kinds, for the tests of the band keys and of the documents that
// describe them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "rel/odbc_dbf.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

const TIPUS_DADA *TipusB(int8_t codi)
{
    const TIPUS_DADA *t = nullptr;
    DonaTipusDada(&t, codi);
    return t;
}

// Eight bands: 1..3 visible light of a byte JPEG image with radiometry, 4 near infrared with its no-data
// value, 5 a run-length band whose file is missing, 6 a real band with statistics, 7 and 8 long integers
// with illumination angles.
void VuitBandes(METADADES_CAPA *md)
{
    md->VisioGeneral.objects = 'I';
    BD_GENERICA *g = md->taula.TipusBD == BD_BANDES && md->taula.descriptor ? (BD_GENERICA *)md->taula.descriptor
                                                                          : CreaBDGenericaDeTaula(&md->taula);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->nBandes, 0u);
    g->banda = CreaBandes(8);
    g->nBandes = 8;
    const char *noms[] = {"blue", "green", "red", "nir", "mask", "ndvi", "dem", "slope"};
    const char *en[] = {"Blue", "Green", "Red", "Near infrared", "Cloud mask", "Vegetation index", "Elevation", ""};
    const char *es[] = {"Azul", "Verde", "Rojo", "Infrarrojo", "Nubes", "Vegetaci\xF3n", "Elevaci\xF3n", "Pendiente"};
    const int8_t tipus[] = {11, 11, 11, 1, -1, 4, 3, 35};
    for (int i = 0; i < 8; i++) {
        DESCRIPCIO_BANDA &b = g->banda[i];
        b.nom = strdup(noms[i]);
        strcpy(b.descripcio[0], en[i]);
        strcpy(b.descripcio[1], es[i]);
        b.TipusDada = TipusB(tipus[i]);
        b.files = 10;
    }
    for (int i = 0; i < 3; i++) {
        RADIOMETRIA_BANDA *r = g->banda[i].radiometria = CreaRadiometriaBanda();
        r->MinimumWavelength = 0.45 + 0.1 * i;
        r->MaximumWavelength = 0.52 + 0.1 * i;
        strcpy(r->unitatsWavelength, "um");
        r->BitsPerValue = 8;
        r->ToneGradation = 0;
        r->CalibRadiom = 0;
    }
    g->banda[0].radiometria->DN2L_ScaleFactorCoefficient = 0.0125;
    g->banda[0].radiometria->DN2L_OffsetCoefficient = -1.5;
    g->banda[2].radiometria->MinL = 0;
    g->banda[2].radiometria->MaxL = 310.25;
    strcpy(g->banda[2].radiometria->unitatsL, "W/(m2 sr um)");
    g->banda[3].HiHaNoData = 1;
    g->banda[3].NoData = -9999;
    strcpy(g->banda[3].DefinicioNoData, "Sea");
    g->banda[4].NomFitxer = strdup("/nonexistent/mask.img");
    g->banda[5].estadistics.Minim = -0.25;
    g->banda[5].estadistics.Maxim = 0.875;
    g->banda[5].TractamentVariable = 3;
    strcpy(g->banda[5].unitats, "index");
    g->banda[6].IluminationAzimuthAngle = 400; // out of range: the elevation alone makes the illumination
    g->banda[6].IluminationElevationAngle = 45;
    g->banda[7].IluminationAzimuthAngle = 400;
    g->banda[7].IluminationElevationAngle = 95;
}

} // namespace
