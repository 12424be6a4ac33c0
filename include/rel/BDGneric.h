// The band table of a raster layer: one BD_GENERICA per layer, holding the layer-wide values of its REL
// and one DESCRIPCIO_BANDA per band. The table handle owns it under kind 2.
#pragma once

#include <cstdint>

#include "dbf/qualitat_parametres.h"
#include "dbf/text4ll.h"
#include "geometry/estadist.h"
#include "rel/metadades_capa.h"

struct BD_TAULA;
struct TIPUS_DADA;
struct RADIOMETRIA_BANDA;

#define MIDA_DESCRIPCIO_BANDA 360
#define MIDA_UNITATS_BANDA 66

struct DESCRIPCIO_BANDA {
    char *nom;        // heap texts, possibly null
    char *descriptor; // the band's index key ("IndexsNomsCamps")
    char *NomFitxer;  // absolute path of the band's file
    uint32_t canal;   // 0-based channel in that file
    char descripcio[4][MIDA_DESCRIPCIO_BANDA];
    char *URIDef;
    char *UbicacioAlternativa;
    char *BaseAlternativa;
    int32_t columnes, files;
    double AmpladaCella, AlcadaCella;
    double ResolucioEscanneigX, ResolucioEscanneigY;
    const TIPUS_DADA *TipusDada;
    uint32_t BytesPerFila;
    TEXT_4_LLENGUES separador;
    uint8_t visible; // 0 hidden, 1 visible, 4 (written "2"), 3 with join tables
    uint32_t NTaulesAssociades;
    BD_TAULA *TaulesAssociades;
    uint8_t TaulesTemporals; // the join tables' files are deleted with the band
    uint8_t TractamentVariable;
    char unitats[MIDA_UNITATS_BANDA];
    uint8_t MostrarUnitats;
    uint8_t HiHaNoData;
    char *TextNoData;
    double NoData;
    char DefinicioNoData[MIDA_UNITATS_BANDA];
    double resolucio, resolucioY;
    char UnitatsResolucio[MIDA_UNITATS_BANDA];
    int32_t EquivalentScaleDenominator;
    PARAMETRES_QUALITAT QualitatHoritzontal;
    DESCRIPCIO_ESPACIAL DescEspacial;
    RESUM_ESTADISTIC estadistics;
    PARAMETRES_QUALITAT qualitat;
    double IluminationElevationAngle, IluminationAzimuthAngle;
    RADIOMETRIA_BANDA *radiometria;
};

struct BD_GENERICA {
    uint32_t nBandes;
    DESCRIPCIO_BANDA *banda;
    char *NomFitxer;
    const TIPUS_DADA *TipusDada;
    uint32_t BytesPerFila;
    uint8_t TractamentVariable;
    char unitats[MIDA_UNITATS_BANDA];
    uint8_t MostrarUnitats;
    uint8_t HiHaNoData;
    char *TextNoData;
    double NoData;
    char DefinicioNoData[MIDA_UNITATS_BANDA];
    double IluminationElevationAngle, IluminationAzimuthAngle;
    char unitatsWavelength[MIDA_UNITATS_BANDA];
    uint8_t BitsPerValue;
    int32_t ToneGradation;
    uint8_t CalibRadiom;
    char unitatsL[MIDA_UNITATS_BANDA];
};

// The band table of a layer: null when the layer (or its table) is missing or its table is not one of bands.
BD_GENERICA *DonaBandesCapa(const METADADES_CAPA *md);
// How many bands that table has; 0 without one.
uint32_t DonaNombreBandesCapa(const METADADES_CAPA *md);

// Construction and release; null after message 264.
BD_GENERICA *CreaBDGenerica(void);
DESCRIPCIO_BANDA *CreaBandes(uint32_t n);
void InicialitzaBanda(DESCRIPCIO_BANDA *banda);
void AlliberaBDGenerica(BD_GENERICA *bd);
void AlliberaContingutBanda(DESCRIPCIO_BANDA *banda);
// A new band table as the handle's descriptor (kind 2, relation RELACIO_1_1_DICC); null after message 264,
// the handle left alone.
BD_GENERICA *CreaBDGenericaDeTaula(BD_TAULA *bd);

// Deep copies: 0, or 1 after message 264 (what was copied is owned by the destination and counted).
// A copied band never deletes the files of temporary join tables: only its source does.
int CopiaBDGenerica(BD_GENERICA *desti, const BD_GENERICA *origen);
int CopiaBanda(DESCRIPCIO_BANDA *desti, const DESCRIPCIO_BANDA *origen);
// 0 equal, 1 different; two nulls are equal. Doubles compare with the tolerance of undefined values; the
// flags go to the comparison of join tables.
int ComparaBDGenerica(const BD_GENERICA *a, const BD_GENERICA *b, int flags);
int ComparaBanda(const DESCRIPCIO_BANDA *a, const DESCRIPCIO_BANDA *b, int flags);

// Order, lookup and naming. The index operations answer 1 for an index not below the band count.
int MouBanda(BD_GENERICA *bd, uint32_t de, uint32_t a);
// Keeps the bands in `triades`, in that order, and releases every other one; false, nothing changed, when
// memory runs out (no message).
bool DeixaBandes(BD_GENERICA *bd, const uint32_t *triades, uint32_t n);
// Sets the band's file (a copy of the path) and its channel; false, nothing changed, when memory runs out.
bool AssignaFitxerBanda(DESCRIPCIO_BANDA *b, const char *cami, uint32_t canal);
int IntercanviaBandes(BD_GENERICA *bd, uint32_t a, uint32_t b);
int EsNomBandaLliure(const BD_GENERICA *bd, const char *nom, int32_t excepte);
int EsClauBandaLliure(const BD_GENERICA *bd, const char *clau, int32_t excepte);
// The name itself when free, else with "_2", "_3", ...; a static buffer valid until the next call; null
// (internal error 486) when every suffix up to 99999 is taken.
const char *DonaNomBandaUnic(const BD_GENERICA *bd, const char *nom);
const char *DonaClauBandaUnica(const BD_GENERICA *bd, const char *clau);
// The first band of that file and 0-based channel, or -1: absolute paths without regard to case first,
// then the same file by the file system's identity.
int32_t DonaBandaDeFitxer(const BD_GENERICA *bd, const char *fitxer, uint32_t canal);
// The target band becomes a copy of the source band with the name given (which must be free) or, without
// one, a unique name and index key made from the target's 1-based position, and the file name given. 0
// done; 1 for a missing table or file name, an index not below the count, a taken name, or a failure.
int CopiaBandaAPosicio(BD_GENERICA *bd, const char *nom, const char *fitxer, uint32_t origen, uint32_t desti);
// The same into a new band appended to the table.
int AfegeixCopiaBanda(BD_GENERICA *bd, const char *nom, const char *fitxer, uint32_t origen);
// A copy of band origen as it is (its name, key and file too) appended to the table: its index, or -1 out of
// memory (no message; the table as it was).
int32_t AfegeixCopiaIgualBanda(BD_GENERICA *bd, uint32_t origen);

// The two linear conversions between an image file's own box and the band's extent, stored in the spatial
// description. 0 done; 1 when either box has no extent along an axis (empty, undefined or not finite): the
// description is left as it was rather than given infinite or undefined scales.
int CalculaConversioLinealEnvolupants(const ENVOLUPANT *fitxer, DESCRIPCIO_ESPACIAL *desc);
