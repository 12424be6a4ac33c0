// What each band of a Landsat sensor measures: its short name, description and wavelengths by key, file
// suffix, sensor and spacecraft (MSS, TM, ETM+, OLI and TIRS of Landsat 1 to 9, and the angle files of
// collection 2), with the units of its values and the scene's positional accuracy.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/qualitat_parametres.h"
#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "tiff/landsat.h"
#include "tiff/landsat_intern.h"

namespace {

// Fills in a band's description by matching the header's file-name keys against a table of
// sensors. DonaDesignacioBandaMTL cuts a file name down to its band suffix; DescriuBandesLandsat
// walks the header entries, turns each key into a row number and takes the row that agrees in
// sensor, spacecraft and suffix. That row supplies names, wavelengths and, for some bands, the
// resolution, after which units and positional accuracy are added. Wavelengths are stored only in
// a band that already has its radiometry, so PreparaBandaLandsat has to come first.
const unsigned kMsgMemoriaBandesLandsat = 264, kMsgBandaLandsat = 9222, kMsgExactitudPosicional = 6000,
               kMsgExactitudRelativa = 6004;
// Micrometres in code page 850, as the imagery readers store unit texts.
const char kMicresLandsat[] = "\xE6m";

// One bit per instrument family, so that a row's `sensors` can be tested with a bitwise and.
enum { GRUP_TM_LANDSAT = 1, GRUP_ETM_LANDSAT = 2, GRUP_MSS_LANDSAT = 4, GRUP_OLI_LANDSAT = 8 };
// These values index the `formats` array of DescripcioBandaLandsat; both lists must keep the same
// order.
enum { DESC_LANDSAT_NORMAL, DESC_LANDSAT_OLI, DESC_LANDSAT_OLI_1, DESC_LANDSAT_OLI_2, DESC_LANDSAT_TIRS_1, DESC_LANDSAT_TIRS_2 };

// A row applies when key, sensor, spacecraft and suffix all agree; the remaining fields are what
// it then supplies.
struct FILA_BANDA_LANDSAT {
    int clau;              // 1 to 11, 61 or 62: the key pair
    const char *sufix[2];  // after the prefix
    int sensors;
    // Each character is one spacecraft number: "45" means 4 or 5, not 45.
    const char *naus;      // spacecraft numbers allowed, "" any
    const char *format_nom;
    // Message numbers: `etiqueta` fills the %s of the short name, `color` the long description.
    unsigned etiqueta, color;
    // Wavelength limits in micrometres.
    double minim, maxim;
    int text;
    double resolucio;      // 0: unchanged
    int numero;            // the band number of the description
};

// The same key means different things by instrument: key 5 is 1.550-1.750 on TM but 0.845-0.885 on
// OLI. For MSS the spacecraft matters as well: key 4 is 0.500-0.600 on Landsat 1 to 3 and
// 0.800-1.100 on 4 and 5. Those rows must keep disjoint spacecraft lists, because the search stops
// at the first match.
const FILA_BANDA_LANDSAT kFilesBandaLandsat[] = {
    {1, {"10", "1"}, GRUP_TM_LANDSAT, "", "1-%s", 6803, 1250, 0.450, 0.520, DESC_LANDSAT_NORMAL, 0, 1},
    {1, {"10", "1"}, GRUP_ETM_LANDSAT, "", "1-%s", 6803, 1250, 0.450, 0.520, DESC_LANDSAT_NORMAL, 0, 1},
    {1, {"10", "1"}, GRUP_MSS_LANDSAT, "45", "1-%s", 6804, 1245, 0.500, 0.600, DESC_LANDSAT_NORMAL, 0, 1},
    {1, {"10", "1"}, GRUP_OLI_LANDSAT, "89", "1-%s", 6810, 1964, 0.433, 0.453, DESC_LANDSAT_OLI, 0, 1},
    {2, {"20", "2"}, GRUP_TM_LANDSAT, "", "2-%s", 6804, 1245, 0.520, 0.600, DESC_LANDSAT_NORMAL, 0, 2},
    {2, {"20", "2"}, GRUP_ETM_LANDSAT, "", "2-%s", 6804, 1245, 0.530, 0.610, DESC_LANDSAT_NORMAL, 0, 2},
    {2, {"20", "2"}, GRUP_MSS_LANDSAT, "45", "2-%s", 6805, 1246, 0.600, 0.700, DESC_LANDSAT_NORMAL, 0, 2},
    {2, {"20", "2"}, GRUP_OLI_LANDSAT, "89", "2-%s", 6803, 1250, 0.450, 0.515, DESC_LANDSAT_OLI, 0, 2},
    {3, {"30", "3"}, GRUP_TM_LANDSAT, "", "3-%s", 6805, 1246, 0.630, 0.690, DESC_LANDSAT_NORMAL, 0, 3},
    {3, {"30", "3"}, GRUP_ETM_LANDSAT, "", "3-%s", 6805, 1246, 0.630, 0.690, DESC_LANDSAT_NORMAL, 0, 3},
    {3, {"30", "3"}, GRUP_MSS_LANDSAT, "45", "3-%s1", 6806, 1247, 0.700, 0.800, DESC_LANDSAT_NORMAL, 0, 3},
    {3, {"30", "3"}, GRUP_OLI_LANDSAT, "89", "3-%s", 6804, 1245, 0.525, 0.600, DESC_LANDSAT_OLI, 0, 3},
    {4, {"40", "4"}, GRUP_TM_LANDSAT, "", "4-%s", 6806, 1247, 0.760, 0.900, DESC_LANDSAT_NORMAL, 0, 4},
    {4, {"40", "4"}, GRUP_ETM_LANDSAT, "", "4-%s", 6806, 1247, 0.780, 0.900, DESC_LANDSAT_NORMAL, 0, 4},
    {4, {"40", "4"}, GRUP_MSS_LANDSAT, "123", "4-%s", 6804, 1245, 0.500, 0.600, DESC_LANDSAT_NORMAL, 0, 4},
    {4, {"40", "4"}, GRUP_MSS_LANDSAT, "45", "4-%s2", 6806, 1247, 0.800, 1.100, DESC_LANDSAT_NORMAL, 0, 4},
    {4, {"40", "4"}, GRUP_OLI_LANDSAT, "89", "4-%s", 6805, 1246, 0.630, 0.680, DESC_LANDSAT_OLI, 0, 4},
    {5, {"50", "5"}, GRUP_TM_LANDSAT, "", "5-%s1", 6807, 1973, 1.550, 1.750, DESC_LANDSAT_NORMAL, 0, 5},
    {5, {"50", "5"}, GRUP_ETM_LANDSAT, "", "5-%s1", 6807, 1973, 1.550, 1.750, DESC_LANDSAT_NORMAL, 0, 5},
    {5, {"50", "5"}, GRUP_MSS_LANDSAT, "123", "5-%s", 6805, 1246, 0.600, 0.700, DESC_LANDSAT_NORMAL, 0, 5},
    {5, {"50", "5"}, GRUP_OLI_LANDSAT, "89", "5-%s", 6806, 1247, 0.845, 0.885, DESC_LANDSAT_OLI, 0, 5},
    {6, {"60", "6"}, GRUP_TM_LANDSAT, "", "6-%s", 6809, 1961, 10.400, 12.500, DESC_LANDSAT_NORMAL, 120, 6},
    {6, {"60", "6"}, GRUP_MSS_LANDSAT, "123", "6-%s1", 6806, 1247, 0.700, 0.800, DESC_LANDSAT_NORMAL, 0, 6},
    {6, {"60", "6"}, GRUP_OLI_LANDSAT, "89", "6-%s1", 6807, 1973, 1.560, 1.660, DESC_LANDSAT_OLI_1, 0, 6},
    {61, {"61", "6_VCID_1"}, GRUP_ETM_LANDSAT, "", "6-%s", 6809, 1961, 10.400, 12.500, DESC_LANDSAT_NORMAL, 60, 6},
    {62, {"62", "6_VCID_2"}, GRUP_ETM_LANDSAT, "", "9-%s_HG", 6809, 1961, 10.400, 12.500, DESC_LANDSAT_NORMAL, 0, 9},
    {7, {"70", "7"}, GRUP_TM_LANDSAT, "", "7-%s2", 6807, 1973, 2.080, 2.350, DESC_LANDSAT_NORMAL, 0, 7},
    {7, {"70", "7"}, GRUP_ETM_LANDSAT, "", "7-%s2", 6807, 1973, 2.090, 2.350, DESC_LANDSAT_NORMAL, 0, 7},
    {7, {"70", "7"}, GRUP_MSS_LANDSAT, "123", "7-%s2", 6806, 1247, 0.800, 1.100, DESC_LANDSAT_NORMAL, 0, 7},
    {7, {"70", "7"}, GRUP_OLI_LANDSAT, "89", "7-%s2", 6807, 1973, 2.100, 2.300, DESC_LANDSAT_OLI_2, 0, 7},
    {8, {"80", "8"}, GRUP_ETM_LANDSAT, "", "8-%s", 6811, 6802, 0.520, 0.900, DESC_LANDSAT_NORMAL, 0, 8},
    {8, {"80", "8"}, GRUP_MSS_LANDSAT, "123", "8-%s2", 6809, 1961, 10.400, 12.600, DESC_LANDSAT_NORMAL, 0, 8},
    {8, {"80", "8"}, GRUP_OLI_LANDSAT, "89", "8-%s", 6811, 6802, 0.500, 0.680, DESC_LANDSAT_OLI, 0, 8},
    {9, {"90", "9"}, GRUP_OLI_LANDSAT, "89", "9-%s", 6812, 1975, 1.360, 1.390, DESC_LANDSAT_OLI, 0, 9},
    {10, {"10", nullptr}, GRUP_OLI_LANDSAT, "89", "10-%s1", 6808, 1974, 10.600, 11.190, DESC_LANDSAT_TIRS_1, 100, 10},
    {11, {"11", nullptr}, GRUP_OLI_LANDSAT, "89", "11-%s2", 6808, 1974, 11.500, 12.510, DESC_LANDSAT_TIRS_2, 100, 11},
};

struct FILA_ANGLE_LANDSAT {
    const char *clau, *sufix;
    unsigned etiqueta, descripcio;
};
// All four keys refer to band 4, which is why the names built from these rows start with a fixed
// "4-".
const FILA_ANGLE_LANDSAT kFilesAngleLandsat[] = {
    {"FILE_NAME_ANGLE_SENSOR_AZIMUTH_BAND_4", "VAA", 6813, 6817},
    {"FILE_NAME_ANGLE_SENSOR_ZENITH_BAND_4", "VZA", 6814, 6818},
    {"FILE_NAME_ANGLE_SOLAR_AZIMUTH_BAND_4", "SAA", 6815, 6819},
    {"FILE_NAME_ANGLE_SOLAR_ZENITH_BAND_4", "SZA", 6816, 6820},
};

// Accepts both header layouts, "BAND5_FILE_NAME" and "FILE_NAME_BAND_5", and gives 5 for either.
// Whole keys are compared, so band 10 is not mistaken for band 1. The two thermal files of ETM+
// get 61 and 62, and a key that names no numbered band gives 0.
int ClauFilaLandsat(const std::string &clau)
{
    if (clau == "BAND61_FILE_NAME" || clau == "FILE_NAME_BAND_6_VCID_1") return 61;
    if (clau == "BAND62_FILE_NAME" || clau == "FILE_NAME_BAND_6_VCID_2") return 62;
    for (int b = 1; b <= 11; b++)
        if (clau == "BAND" + std::to_string(b) + "_FILE_NAME" || clau == "FILE_NAME_BAND_" + std::to_string(b)) return b;
    return 0;
}

// OLI, TIRS and the combined instrument share one set of rows. An unknown sensor gives 0, which
// matches no row, so the band keeps the description it had.
int GrupSensorLandsat(int32_t sensor)
{
    switch (sensor) {
    case SENSOR_LANDSAT_TM: return GRUP_TM_LANDSAT;
    case SENSOR_LANDSAT_ETM: return GRUP_ETM_LANDSAT;
    case SENSOR_LANDSAT_MSS: return GRUP_MSS_LANDSAT;
    case SENSOR_LANDSAT_OLI:
    case SENSOR_LANDSAT_OLI_TIRS:
    case SENSOR_LANDSAT_TIRS: return GRUP_OLI_LANDSAT;
    default: return 0;
    }
}

// Name and descriptor (two texts) of a band; false when memory ran out (the fields then left empty).
bool PosaNomBandaLandsat(DESCRIPCIO_BANDA *b, const std::string &nom)
{
    // Name and descriptor are separate heap copies even though their text is equal: each is freed
    // on its own here, and a shared pointer would be freed twice on the next call.
    free(b->nom);
    free(b->descriptor);
    b->nom = strdup(nom.c_str());
    b->descriptor = strdup(nom.c_str());
    if (b->nom && b->descriptor) return true;
    MostraMissatgeErrorId(kMsgMemoriaBandesLandsat);
    return false;
}

// All six formats take the same arguments in the same order. Row 3 of TM gives the word for band,
// then 3, then the colour with 0.630-0.690 in brackets; OLI and TIRS rows add the instrument at
// the end.
std::string DescripcioBandaLandsat(const FILA_BANDA_LANDSAT &f)
{
    static const char *const formats[] = {"%s %d [%s %.3f-%.3f %s]",        "%s %d [%s %.3f-%.3f %s] (OLI)",
                                          "%s %d [%s 1 %.3f-%.3f %s] (OLI)", "%s %d [%s 2 %.3f-%.3f %s] (OLI)",
                                          "%s %d [1 %s %.3f-%.3f %s] (TIRS)", "%s %d [2 %s %.3f-%.3f %s] (TIRS)"};
    const std::string banda = TextMissatgeActual(kMsgBandaLandsat), color = TextMissatgeActual(f.color);
    return FormataText(formats[f.text], banda.c_str(), f.numero, color.c_str(), f.minim, f.maxim, kMicresLandsat);
}

} // namespace

// Case matters in this comparison. The length test comes first because a longer ending would place
// the pointer before the start of the text.
bool AcabaEnLandsat(const char *text, const std::string &final)
{
    const size_t n = strlen(text);
    return n >= final.size() && strcmp(text + n - final.size(), final.c_str()) == 0;
}

std::string TextEnAnglesLandsat(unsigned id)
{
    // The language is fixed to English whatever the interface uses, and a missing text becomes ""
    // because a std::string cannot be built from null.
    const char *t = stb(0, uint16_t(id), IDIOMA_ANGLES);
    return t ? t : "";
}

// Sets the time of day and marks it as UTC; the date fields are left for the caller.
void PosaHoraUTCLandsat(DATA_HORA *d, uint8_t hora, uint8_t minut, uint8_t segon)
{
    d->tipus_hora = TIPUS_HORA_UTC;
    d->hora = hora;
    d->minut = minut;
    d->segon = segon;
    d->centesimes = 100;
}

// Hands out a band, the record's platform block and a new radiometry block, all of them still
// owned by the record. On false some outputs may be unset, so none should be used.
bool PreparaBandaLandsat(METADADES_CAPA *md, uint32_t index, DESCRIPCIO_BANDA **b, INFO_PLATAFORMA_INSTRUMENT **p,
                         RADIOMETRIA_BANDA **r)
{
    if (!(*b = DonaBandaMD(md, index))) return false;
    // A reference to the record's own pointer: a block created here stays in the record, and later
    // bands find it instead of making another.
    INFO_PLATAFORMA_INSTRUMENT *&plataforma = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    if (!plataforma && !(plataforma = CreaInfoPlataformaInstrument())) return false;
    *p = plataforma;
    // Allocated before the old block is released, so that when memory runs out the band keeps its
    // previous radiometry.
    if (!(*r = CreaRadiometriaBanda())) return false;
    free((*b)->radiometria);
    (*b)->radiometria = *r;
    return true;
}

// The result may keep something before the band suffix, since callers compare endings:
// "X_01_T1_B6_VCID_1.TIF" gives "T1_B6_VCID_1", while "X_02_T2_B4.TIF" gives "B4".
void DonaDesignacioBandaMTL(const char *fitxer, char *designacio, size_t mida)
{
    if (!mida) return;
    designacio[0] = 0;
    if (!fitxer) return;
    // Either separator may end the folder part; the one further right counts.
    const char *barra = strrchr(fitxer, '\\'), *barra2 = strrchr(fitxer, '/');
    if (barra2 > barra) barra = barra2;
    std::string nom = barra ? barra + 1 : fitxer;
    const size_t punt = nom.rfind('.');
    if (punt != std::string::npos) nom.resize(punt);
    std::string d;
    bool trobat = false;
    // The marks are tried in list order and the first one present wins, even if a later one lies
    // further right. Each is searched from the end, so that digits earlier in the name do not
    // match first, and something must follow it.
    for (const char *marca : {"00_", "01_", "02_", "03_", "04_"}) {
        const size_t p = nom.rfind(marca);
        if (p != std::string::npos && p + 3 < nom.size()) {
            d = nom.substr(p + 3);
            trobat = true;
            break;
        }
    }
    // Names without a collection mark are cut at the last underscore: "scene_B6" gives "B6". A
    // name with no underscore is kept whole.
    if (!trobat) {
        const size_t p = nom.rfind('_');
        d = p == std::string::npos ? nom : nom.substr(p + 1);
    }
    // Drops a "T2_" left in front of the band; a "T1_" stays, which does no harm to a comparison
    // of endings.
    const size_t t2 = d.rfind("T2_");
    if (t2 != std::string::npos && t2 + 3 < d.size()) d = d.substr(t2 + 3);
    CopiaCadenaAcotada(designacio, d.c_str(), mida);
}

// Appends one quality parameter with one indicator, holding a measure for each key the header has.
// Nothing looks for an existing parameter, so each call adds another.
void LlegeixExactitudPosicionalMTL(const char *text, const char *grup, const char *subgrup,
                                   PARAMETRES_QUALITAT *qualitat, const char *unitats)
{
    if (!qualitat) return;
    // The result goes to a local first: when realloc fails the old array is still valid and still
    // belongs to `qualitat`.
    PARAMETRE_QUALITAT *parametres = static_cast<PARAMETRE_QUALITAT *>(
        realloc(qualitat->Parametres, (qualitat->n + 1) * sizeof(PARAMETRE_QUALITAT)));
    if (!parametres) {
        MostraMissatgeErrorId(kMsgMemoriaBandesLandsat);
        return;
    }
    qualitat->Parametres = parametres;
    PARAMETRE_QUALITAT &p = parametres[qualitat->n++];
    // realloc leaves the new element uninitialised. Cleared, it reads as a parameter with no
    // indicators, which is what remains if the allocations below fail.
    memset(&p, 0, sizeof p);
    p.etiqueta.tipus = ETIQUETA_STB_NUMERO;
    p.etiqueta.IdMissatge = kMsgExactitudPosicional;
    p.Indicadors = static_cast<INDICADOR_QUALITAT *>(calloc(1, sizeof(INDICADOR_QUALITAT)));
    // Six measures, one for each row of `claus`; a key added there needs a larger block here.
    MESURA_QUALITAT *mesures = static_cast<MESURA_QUALITAT *>(calloc(6, sizeof(MESURA_QUALITAT)));
    if (!p.Indicadors || !mesures) {
        // The measures are not yet attached to anything and would be lost; the indicator block
        // already hangs from the parameter.
        free(mesures);
        MostraMissatgeErrorId(kMsgMemoriaBandesLandsat);
        return;
    }
    p.nIndicadors = 1;
    INDICADOR_QUALITAT &ind = p.Indicadors[0];
    ind.etiqueta.tipus = ETIQUETA_STB_NUMERO;
    ind.etiqueta.IdMissatge = kMsgExactitudRelativa;
    ind.Mesures = mesures;
    static const struct {
        const char *clau;
        char tipus;
        uint16_t etiqueta;
    } claus[] = {{"GROUND_CONTROL_POINTS_MODEL", 'N', 6065}, {"GEOMETRIC_RMSE_MODEL", 'F', 6017},
                 {"GEOMETRIC_RMSE_MODEL_Y", 'F', 6019},      {"GEOMETRIC_RMSE_MODEL_X", 'F', 6018},
                 {"GROUND_CONTROL_POINTS_VERIFY", 'N', 6066}, {"GEOMETRIC_RMSE_VERIFY", 'F', 6013}};
    for (const auto &c : claus) {
        // The returned text lasts only until the next lookup, so it is copied within the same turn
        // of the loop. Keys the header lacks come back empty and take no measure.
        const char *valor = DonaValorClauMTL(text, grup, subgrup, c.clau);
        if (!*valor) continue;
        MESURA_QUALITAT &m = ind.Mesures[ind.nMesures++];
        m.etiqueta.tipus = ETIQUETA_STB_NUMERO;
        m.etiqueta.IdMissatge = c.etiqueta;
        m.TipusValor = c.tipus;
        CopiaCadenaAcotada(m.valor, valor, sizeof m.valor);
        // Only the error values can carry a unit; the control-point entries are plain counts.
        CopiaCadenaAcotada(m.unitats, c.tipus == 'F' && unitats ? unitats : "", sizeof m.unitats);
    }
}

void CompletaBandaDNMTL(const char *text, METADADES_CAPA *md, uint32_t index, uint8_t col_leccio, const char *grup)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, index);
    if (!b) return;
    CopiaCadenaAcotada(b->unitats, "DN", sizeof b->unitats);
    b->MostrarUnitats = 1;
    // The accuracy entries sit in a different sub-group depending on the collection. The unit text
    // passed is empty, so the errors are stored without one.
    LlegeixExactitudPosicionalMTL(text, grup, col_leccio == 1 ? "IMAGE_ATTRIBUTES" : "LEVEL1_PROCESSING_RECORD",
                                  &b->QualitatHoritzontal, "");
}

// The record's name is written in English whatever `idioma` says; that argument affects `nom_curt`
// alone. A missing band, designation or prefix leaves everything untouched, `nom_curt` included.
void DescriuBandesLandsat(const char *designacio, METADADES_CAPA *md, const char *text, uint32_t index,
                          const char *prefix, int32_t sensor, const char *nau, uint8_t col_leccio, const char *grup,
                          const char *subgrup, int idioma, char *nom_curt)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, index);
    if (!b || !designacio || !prefix) return;
    const int grup_sensor = GrupSensorLandsat(sensor);
    const std::string n = nau ? nau : "";
    // Just the key is used; the file name it holds is ignored, because `designacio` already stands
    // for the file being described.
    RecorreMTL(text, grup, subgrup, RECORREGUT_TANCAT, [&](const std::string &clau, const std::string &) {
        if (const int k = ClauFilaLandsat(clau)) {
            for (const FILA_BANDA_LANDSAT &f : kFilesBandaLandsat) {
                if (f.clau != k || !(f.sensors & grup_sensor)) continue;
                // The length test is needed as well as strchr: an empty `nau` would give a zero
                // character, which strchr finds at the end of the list. Rows with an empty list
                // skip the test.
                if (*f.naus && (n.size() != 1 || !strchr(f.naus, n[0]))) continue;
                // The prefix is part of the ending compared. With "B", a designation "B11" does
                // not end in "B1", whereas the bare digit "1" would have matched.
                bool sufix = false;
                for (const char *s : f.sufix)
                    if (s && AcabaEnLandsat(designacio, std::string(prefix) + s)) sufix = true;
                if (!sufix) continue;
                const std::string angles = FormataText(f.format_nom, TextEnAnglesLandsat(f.etiqueta).c_str());
                PosaNomBandaLandsat(b, angles);
                // The copy is bounded to 20 bytes, the least a caller must provide, so a longer
                // label is cut.
                if (nom_curt) {
                    const std::string curt =
                        idioma == 0 ? angles : FormataText(f.format_nom, TextMissatgeActual(f.etiqueta).c_str());
                    CopiaCadenaAcotada(nom_curt, curt.c_str(), 20);
                }
                if (b->radiometria) {
                    b->radiometria->MinimumWavelength = f.minim;
                    b->radiometria->MaximumWavelength = f.maxim;
                    CopiaCadenaAcotada(b->radiometria->unitatsWavelength, kMicresLandsat,
                                       sizeof b->radiometria->unitatsWavelength);
                }
                // Only the thermal rows state a resolution, such as 120 for TM band 6; elsewhere
                // the band keeps the one it has.
                if (f.resolucio) b->resolucio = f.resolucio;
                CopiaCadenaAcotada(b->descripcio[0], DescripcioBandaLandsat(f).c_str(), MIDA_DESCRIPCIO_BANDA);
                CompletaBandaDNMTL(text, md, index, col_leccio, grup);
                break;
            }
            return true;
        }
        // Angle files belong to collection 2, so other keys are passed over for collection 1 and
        // for MSS.
        if (col_leccio == 1 || sensor == SENSOR_LANDSAT_MSS) return true;
        for (const FILA_ANGLE_LANDSAT &f : kFilesAngleLandsat) {
            // The four suffixes differ, so at most one row fits a designation and the loop needs
            // no break.
            if (clau != f.clau || !AcabaEnLandsat(designacio, f.sufix)) continue;
            const std::string angles = FormataText("4-%s", TextEnAnglesLandsat(f.etiqueta).c_str());
            PosaNomBandaLandsat(b, angles);
            if (nom_curt) CopiaCadenaAcotada(nom_curt, angles.c_str(), 20);
            // The unit text records the scale of the stored values: 4512 stands for an angle of
            // 45.12.
            CopiaCadenaAcotada(b->unitats, FormataText("%s*100", "\xB0").c_str(), sizeof b->unitats);
            const std::string banda = TextMissatgeActual(kMsgBandaLandsat), desc = TextMissatgeActual(f.descripcio);
            CopiaCadenaAcotada(b->descripcio[0], FormataText("%s4-%s", banda.c_str(), desc.c_str()).c_str(),
                               MIDA_DESCRIPCIO_BANDA);
        }
        return true;
    });
}
