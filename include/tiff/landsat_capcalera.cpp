// One band of a Landsat product documented from its MTL header: name and wavelengths, calibration from
// digital numbers to radiance, acquisition date and time, sun angles, and for the first band the scene:
// platform, orbit, title, maintenance, responsible party, distribution and the header's remarkable values.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/bandesmd.h"
#include "metadata/md_niv2.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"
#include "rel/BDGneric.h"
#include "rel/codisiso.h"
#include "tiff/landsat.h"
#include "tiff/landsat_intern.h"

namespace {

// The texts behind kMsgImatgeMTL, kMsgOrbitaMTL and kMsgRLEExtracomprimit are not just shown: they
// are written into the title and the decompression technique, so a change in their wording changes
// the stored metadata.
const unsigned kMsgFormatIncorrecteMTL = 128, kMsgMemoriaCapcaleraMTL = 264, kMsgSenseDataCaptacio = 7621,
               kMsgImatgeMTL = 6800, kMsgOrbitaMTL = 6801, kMsgRLEExtracomprimit = 2155, kMsgNoObreMeta = 3,
               kMsgErrorLecturaMeta = 20;
// Radiance units: W/(m2*sr*um) with the square and the micro sign of code page 850.
const char kUnitatsRadianciaMTL[] = "W/(m\xFD*sr*\xE6m)";
// Addresses of the documents that define the formats, and the prefix of the DOI resolver.
const char kEspecificacioGeoTIFF[] = "https://docs.ogc.org/is/19-008r4/19-008r4.html";
const char kEspecificacioTIFF[] = "https://www.iso.org/standard/2181.html";
const char kEspecificacioIMG[] = "https://www.talvera.cat/CAT/NotesTecniques.htm";
// The final slash matters: the header's DOI must start with this whole string, and the code space
// is stored without its last character.
const char kResolutorDOI[] = "https://doi.org/";
// The content maintenance code asNeeded and the coverage content type physicalMeasurement.
const uint8_t kMantenimentSegonsCalgui = 9, kContingutMesuraFisica = 2;

// The file suffixes (after the prefix) of a band as keys name it: "1" ... "11", "61", "62", "6_VCID_1" ...
std::vector<std::string> SufixosBandaMTL(const std::string &banda)
{
    // The two gains of band 6 each have two spellings. Either one gives both suffixes, so a key
    // ending in 61 also matches a file named with 6_VCID_1.
    if (banda == "61" || banda == "6_VCID_1") return {"61", "6_VCID_1"};
    if (banda == "62" || banda == "6_VCID_2") return {"62", "6_VCID_2"};
    if (banda == "9" || banda == "10" || banda == "11") return {banda};
    // Bands 1 to 8 may carry a trailing zero in the file name: "3" gives "3" and "30".
    if (banda.size() == 1 && banda[0] >= '1' && banda[0] <= '8') return {banda, banda + "0"};
    // Text that is no known band gives an empty list, so a key with an unexpected ending matches
    // no file.
    return {};
}

// Tells whether the file designation belongs to a band, by trying the prefix followed by each
// suffix that SufixosBandaMTL gives. With prefix "B" and band "3" it tries "B3" and "B30".
bool DesignacioDeBandaMTL(const char *designacio, const char *prefix, const std::string &banda)
{
    // A null or empty designation belongs to no band, so callers without a data file get no band
    // values instead of the wrong ones.
    if (!designacio || !*designacio) return false;
    for (const std::string &s : SufixosBandaMTL(banda))
        if (AcabaEnLandsat(designacio, std::string(prefix) + s)) return true;
    return false;
}

// A bounded walk of the group that sets the two values from keys such as "<primer>1" and "<segon>1".
void LlegeixParellMTL(const char *designacio, const char *text, const char *prefix, const char *grup,
                      const char *subgrup, std::initializer_list<std::pair<const char *, const char *>> claus,
                      double *primer, double *segon)
{
    *primer = *segon = NO_DEFINIT_MD;
    // Both outputs already hold NO_DEFINIT_MD here, so a value still equal to it after the walk
    // means that its key was not found. The two are independent: one may be set and the other not.
    RecorreMTL(text, grup, subgrup, RECORREGUT_TANCAT, [&](const std::string &k, const std::string &v) {
        for (const auto &c : claus)
            for (int i = 0; i < 2; i++) {
                const char *arrel = i == 0 ? c.first : c.second;
                const size_t n = strlen(arrel);
                // What follows the root of the key must name this file's band: LMIN_BAND61 with
                // root LMIN_BAND leaves "61". The comparison comes first because it also
                // guarantees that the key is long enough for substr.
                if (k.compare(0, n, arrel) != 0 || !DesignacioDeBandaMTL(designacio, prefix, k.substr(n))) continue;
                (i == 0 ? *primer : *segon) = strtod(NetejaValorMTL(v).c_str(), nullptr);
            }
        return true;
    });
}

// An exact comparison is right here, since LlegeixParellMTL assigns the constant itself and does
// no arithmetic on it.
bool DefinitMTL(double v)
{
    return v != NO_DEFINIT_MD;
}

// The band's last content date, appended empty.
PERIODE *NouPeriodeBandaMTL(DESCRIPCIO_BANDA *b)
{
    // Returns null when the period can't be appended. The pointer leads into the band's own array,
    // so don't keep it across another append, which may move the array.
    PERIODE p;
    IniciaPeriode(&p);
    if (AfegeixPeriodeALlista(&b->DescEspacial.ContentDate, &b->DescEspacial.nContentDate, &p)) return nullptr;
    return &b->DescEspacial.ContentDate[b->DescEspacial.nContentDate - 1];
}

// Reads n characters from position p as a number, or 0 when the text ends before p, where substr
// could throw. EnterMTL("20130415", 4, 2) reads "04" and gives 4.
int EnterMTL(const std::string &t, size_t p, size_t n)
{
    return p < t.size() ? atoi(t.substr(p, n).c_str()) : 0;
}

// Built-in radiance ranges of the older sensors (LMIN/LMAX), by band number 1 to 8 (6 low and high gain of
// ETM+ as 61 and 62).
struct RANG_MTL {
    // Written as in the keys and compared through DesignacioDeBandaMTL, so a "61" row also serves
    // files named 6_VCID_1.
    const char *banda;
    double lmin, lmax;
};

// Chooses a table by platform, sensor, gain and product date, then the row of the file's band.
// When it returns false, lmin and lmax are left as they were, so the caller's previous range
// stays.
bool RangPerDefecteMTL(const char *designacio, const char *prefix, const std::string &nau, int32_t sensor,
                       char guany, int any, int mes, double *lmin, double *lmax)
{
    // Band 1 has no row because its maximum depends on the product date; the Landsat 4 branch
    // below deals with it before searching this table.
    static const RANG_MTL tm4[] = {{"2", -2.84, 336},   {"3", -1.17, 254},        {"4", -1.51, 221},
                                   {"5", -0.37, 31.4},  {"6", 1.2378, 15.3032}, {"7", -0.15, 16.6}};
    static const RANG_MTL tm5_abans[] = {{"1", -1.52, 169},  {"2", -2.84, 333},      {"3", -1.17, 264},
                                         {"4", -1.51, 221},  {"5", -0.37, 30.2},     {"6", 1.2378, 15.303},
                                         {"7", -0.15, 16.5}};
    // Differs from the earlier table only in the maxima of bands 1 and 2: 193 instead of 169, and
    // 365 instead of 333.
    static const RANG_MTL tm5_despres[] = {{"1", -1.52, 193},  {"2", -2.84, 365},      {"3", -1.17, 264},
                                           {"4", -1.51, 221},  {"5", -0.37, 30.2},     {"6", 1.2378, 15.303},
                                           {"7", -0.15, 16.5}};
    // High gain spreads the digital numbers over a narrower radiance range than low gain: band 1
    // ends at 191.6 here and at 293.7 in etm_l. Taking the wrong table would therefore rescale the
    // whole band.
    static const RANG_MTL etm_h[] = {{"1", -6.2, 191.6}, {"2", -6.4, 196.5}, {"3", -5.0, 152.9}, {"4", -5.1, 157.4},
                                     {"5", -1.0, 31.06}, {"61", 3.2, 12.65}, {"62", 3.2, 12.65}, {"7", -0.35, 10.8},
                                     {"8", -4.7, 158.3}};
    static const RANG_MTL etm_l[] = {{"1", -6.2, 293.7}, {"2", -6.4, 300.9}, {"3", -5.0, 234.4}, {"4", -5.1, 241.1},
                                     {"5", -1.0, 47.57}, {"61", 0.0, 17.04}, {"62", 0.0, 17.04}, {"7", -0.35, 16.54},
                                     {"8", -4.7, 243.1}};
    // The first row that fits the file wins; with no fit the outputs are not touched.
    auto cerca = [&](const RANG_MTL *taula, size_t n) {
        for (size_t i = 0; i < n; i++)
            if (DesignacioDeBandaMTL(designacio, prefix, taula[i].banda)) {
                *lmin = taula[i].lmin;
                *lmax = taula[i].lmax;
                return true;
            }
        return false;
    };
    if (nau == "4" && sensor == SENSOR_LANDSAT_TM) {
        // A year of 0 means that the product date could not be read, and without it no range is
        // chosen.
        if (any <= 0) return false;
        if (DesignacioDeBandaMTL(designacio, prefix, "1")) {
            *lmin = -1.52;
            if (any > 1986) *lmax = 168;
            else if (mes <= 8) *lmax = 171;
            return true;
        }
        return cerca(tm4, sizeof tm4 / sizeof *tm4);
    }
    if (nau == "5" && sensor == SENSOR_LANDSAT_TM) {
        // Both comparisons are strict: 1990 takes the earlier table and 1992 the later one, while
        // 1991 or an unread year leaves the existing range.
        if (any > 0 && any < 1991) return cerca(tm5_abans, sizeof tm5_abans / sizeof *tm5_abans);
        if (any > 1991) return cerca(tm5_despres, sizeof tm5_despres / sizeof *tm5_despres);
        return false;
    }
    if (nau == "7" && sensor == SENSOR_LANDSAT_ETM) {
        // Only the letters H and L choose a table. An empty gain, as when the header has no gain
        // key for the band, falls through to false.
        if (guany == 'H') return cerca(etm_h, sizeof etm_h / sizeof *etm_h);
        if (guany == 'L') return cerca(etm_l, sizeof etm_l / sizeof *etm_l);
    }
    return false;
}

// Reads the sun angles into the band and, for the ETM+ of Landsat 7, the gain into guany. The
// buffer must hold 10 characters and be initialised by the caller, because it is written only when
// a gain key matches.
void LlegeixGuanySolMTL(const char *designacio, METADADES_CAPA *md, const char *text, uint32_t index,
                        const char *prefix, int32_t sensor, const char *nau, const char *grup, const char *subgrup,
                        char *guany)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, index);
    // When this is false only the sun angles are read. LlegeixCapcaleraMTL relies on that for its
    // second call, where it passes an empty platform.
    const bool etm7 = nau && strcmp(nau, "7") == 0 && sensor == SENSOR_LANDSAT_ETM;
    RecorreMTL(text, grup, subgrup, RECORREGUT_OBERT, [&](const std::string &k, const std::string &v) {
        const std::string valor = NetejaValorMTL(v);
        if (b && k == "SUN_ELEVATION") b->IluminationElevationAngle = strtod(valor.c_str(), nullptr);
        if (b && k == "SUN_AZIMUTH") b->IluminationAzimuthAngle = strtod(valor.c_str(), nullptr);
        if (!etm7) return true;
        bool aplica = false;
        // Gain keys come in two forms, such as BAND3_GAIN and GAIN_BAND_3. Band 6 is missing from
        // this list because it has two gains and is handled below.
        for (const char *n : {"1", "2", "3", "4", "5", "7", "8"})
            if ((k == std::string("BAND") + n + "_GAIN" || k == std::string("GAIN_BAND_") + n) &&
                DesignacioDeBandaMTL(designacio, prefix, n))
                aplica = true;
        // GAIN_BAND_6 serves both 61 and 62, while BAND6_GAIN1 and BAND6_GAIN2 serve one each. The
        // VCID keys match only files named in the VCID style, so the suffixes are tested directly
        // and not through DesignacioDeBandaMTL.
        if (((k == "BAND6_GAIN1" || k == "GAIN_BAND_6") && designacio && AcabaEnLandsat(designacio, std::string(prefix) + "61")) ||
            ((k == "BAND6_GAIN2" || k == "GAIN_BAND_6") && designacio && AcabaEnLandsat(designacio, std::string(prefix) + "62")) ||
            (k == "GAIN_BAND_6_VCID_1" && designacio && AcabaEnLandsat(designacio, std::string(prefix) + "6_VCID_1")) ||
            (k == "GAIN_BAND_6_VCID_2" && designacio && AcabaEnLandsat(designacio, std::string(prefix) + "6_VCID_2")))
            aplica = true;
        // The limit of 10 must stay equal to the size of the buffers that LlegeixCapcaleraMTL
        // passes.
        if (aplica) CopiaCadenaAcotada(guany, valor.c_str(), 10);
        return true;
    });
}

// Fills the band's acquisition period and the scene's path and row in a single walk. The date key
// has to come before the time key in the group, because the date creates the period that the time
// completes.
void LlegeixDataIOrbitaMTL(METADADES_CAPA *md, const char *text, uint32_t index, const char *grup, const char *subgrup)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, index);
    INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    RecorreMTL(text, grup, subgrup, RECORREGUT_OBERT, [&](const std::string &k, const std::string &v) {
        std::string valor = NetejaValorMTL(v);
        if (b && (k == "ACQUISITION_DATE" || k == "DATE_ACQUIRED")) {
            std::string d;
            // Without dashes the fields have fixed positions: "2013-04-15" becomes "20130415",
            // read as year at 0, month at 4 and day at 6.
            for (char c : valor)
                if (c != '-') d += c;
            if (PERIODE *per = NouPeriodeBandaMTL(b)) {
                per->inici.any = int16_t(EnterMTL(d, 0, 4));
                per->inici.mes = uint8_t(EnterMTL(d, 4, 2));
                per->inici.dia = uint8_t(EnterMTL(d, 6, 2));
            }
        } else if (b && (k == "SCENE_CENTER_SCAN_TIME" || k == "SCENE_CENTER_TIME")) {
            // Without colons "10:32:07.12" becomes "103207.12", which gives 10, 32 and 7; the
            // two-character read leaves the fraction out.
            std::string h;
            for (char c : valor)
                if (c != ':') h += c;
            // A time with no period to go into is dropped, as no date was found before it.
            if (b->DescEspacial.nContentDate > 0) {
                DATA_HORA &d = b->DescEspacial.ContentDate[b->DescEspacial.nContentDate - 1].inici;
                d.tipus_hora = TIPUS_HORA_UTC;
                d.hora = uint8_t(EnterMTL(h, 0, 2));
                d.minut = uint8_t(EnterMTL(h, 2, 2));
                d.segon = uint8_t(EnterMTL(h, 4, 2));
                d.centesimes = 100;
            }
        } else if (p && k == "WRS_PATH") {
            CopiaCadenaAcotada(p->TipusEscena, "F", sizeof p->TipusEscena);
            // Passing through a number removes leading zeros, so "034" is stored as "34"; the
            // title pads it to three digits again.
            CopiaCadenaAcotada(p->PathNumber, FormataText("%hu", (unsigned short)atoi(valor.c_str())).c_str(),
                               sizeof p->PathNumber);
        } else if (p && (k == "WRS_ROW" || k == "STARTING_ROW")) {
            CopiaCadenaAcotada(p->TipusEscena, "F", sizeof p->TipusEscena);
            CopiaCadenaAcotada(p->RowNumber, FormataText("%hu", (unsigned short)atoi(valor.c_str())).c_str(),
                               sizeof p->RowNumber);
        }
        return true;
    });
}

// A format of a distributor: its name and the document defining it, in every language slot the record names.
bool OmpleFormatMTL(const METADADES_CAPA *md, FORMAT_DISTRIBUCIO *f, const std::string &nom, const char *especificacio,
                    const std::string &descompressio)
{
    // Each language slot in use gets its own heap copy, so one slot can be freed or replaced
    // without touching another. On a false return the copies already made stay attached to the
    // record.
    for (int slot = 0; slot < 4; slot++) {
        if (!SlotIdiomaUsat(md, slot)) continue;
        if ((f->name.text[slot] = strdup(nom.c_str())) == nullptr) return false;
        if (especificacio && (f->specification.text[slot] = strdup(especificacio)) == nullptr) return false;
    }
    // An empty technique leaves the field null instead of storing an empty string.
    if (!descompressio.empty() && (f->fileDecompressionTechnique = strdup(descompressio.c_str())) == nullptr)
        return false;
    return true;
}

// Replaces the distributors with two entries: the first has the output format named in the header,
// the second the IMG format. It returns false only when memory runs out.
bool DistribucioMTL(METADADES_CAPA *md, const char *text, const char *grup, const INFO_ESCENA_LANDSAT *escena)
{
    AlliberaDistribuidors(&md->distribucio.Distributors, &md->distribucio.nDistributors);
    // Zeroed memory keeps the pointers not yet filled null, so a list abandoned halfway can still
    // be told apart from a complete one.
    DISTRIBUIDOR *d = static_cast<DISTRIBUIDOR *>(calloc(2, sizeof(DISTRIBUIDOR)));
    if (!d) return false;
    for (int i = 0; i < 2; i++) {
        InicialitzaOrganisme(&d[i].organisme);
        d[i].Format = static_cast<FORMAT_DISTRIBUCIO *>(calloc(1, sizeof(FORMAT_DISTRIBUCIO)));
        if (d[i].Format) d[i].nFormat = 1;
    }
    // The list is handed to the metadata before the formats are checked, so after a failure it
    // still has an owner. For the same reason nFormat counts only a format that was really
    // allocated.
    md->distribucio.Distributors = d;
    md->distribucio.nDistributors = 2;
    if (!d[0].Format || !d[1].Format) return false;
    CopiaCadenaAcotada(d[0].organisme.OrganisationName, "NASA-USGS", sizeof d[0].organisme.OrganisationName);
    CopiaCadenaAcotada(d[1].organisme.OrganisationName, "Talvera", sizeof d[1].organisme.OrganisationName);
    std::string format = DonaValorClauMTL(text, grup, escena->col_leccio == 1 ? "PRODUCT_METADATA" : "PRODUCT_CONTENTS",
                                          "OUTPUT_FORMAT");
    const char *especificacio = nullptr;
    // The case-insensitive match turns "GEOTIFF" into the usual spelling. A format other than the
    // two known ones keeps the header's text and gets no specification.
    if (_stricmp(format.c_str(), "GEOTIFF") == 0) {
        format = "GeoTIFF";
        especificacio = kEspecificacioGeoTIFF;
    } else if (_stricmp(format.c_str(), "TIFF") == 0)
        especificacio = kEspecificacioTIFF;
    // Without compressed copies the text is empty, and OmpleFormatMTL then records no technique
    // for the IMG format.
    const std::string rle = escena->CopiesComprimides ? TextMissatgeActual(kMsgRLEExtracomprimit) : std::string();
    return OmpleFormatMTL(md, d[0].Format, format, especificacio, std::to_string(escena->TecnicaDescompressio)) &&
           OmpleFormatMTL(md, d[1].Format, "IMG", kEspecificacioIMG, rle);
}

// The scene's maintenance period: 18 days for the MSS of Landsat 1 to 3, 16 otherwise.
bool MantenimentLandsat(METADADES_CAPA *md, bool mss_antic)
{
    // A maintenance record that already exists is kept, so repeated calls neither leak nor
    // overwrite it.
    if (md->VisioGeneral.Manteniment) return true;
    MANTENIMENT_CONTINGUT *m = static_cast<MANTENIMENT_CONTINGUT *>(calloc(1, sizeof(MANTENIMENT_CONTINGUT)));
    DURADA *durada = static_cast<DURADA *>(calloc(1, sizeof(DURADA)));
    // Both blocks are checked together and both freed, since either may be the one that failed;
    // free accepts null.
    if (!m || !durada) {
        free(m);
        free(durada);
        return false;
    }
    m->ContentMaintenanceCode = kMantenimentSegonsCalgui;
    durada->dies = mss_antic ? 18 : 16;
    m->ContentMaintenancePeriode = durada;
    md->VisioGeneral.Manteniment = m;
    return true;
}

} // namespace

// Completes the scene's description and composes its title. Platform, instrument, path, row and
// acquisition date must be in the metadata beforehand, and PlataformaInstrument must not be null,
// because the title reads them from there.
bool MantenimentITitolLandsat(METADADES_CAPA *md, bool mss_antic, int nau, bool dos_blancs)
{
    if (!MantenimentLandsat(md, mss_antic)) return false;
    md->VisioGeneral.CoverageContentType = kContingutMesuraFisica;
    if (DESCRIPCIO_BANDA *b0 = DonaBandaMD(md, 0)) b0->MostrarUnitats = 1;
    // A nonzero result means that the organisation could not be added.
    if (AfegeixOrganismeALlista(&md->VisioGeneral.Organismes, &md->VisioGeneral.nOrganismes,
                                DonaOrganismeTemporal("NASA-USGS", 0)))
        return false;
    md->MarquesSeccions[1] |= 2;
    const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    const DESCRIPCIO_BANDA *b0 = DonaBandaMD(md, 0);
    const PERIODE *d = b0 && b0->DescEspacial.nContentDate > 0 ? &b0->DescEspacial.ContentDate[0] : nullptr;
    const std::string imatge = TextMissatgeActual(kMsgImatgeMTL), orbita = TextMissatgeActual(kMsgOrbitaMTL);
    // The same blanks go before and after the date, so dos_blancs widens both gaps of the title.
    const char *blancs = dos_blancs ? "  " : " ";
    const std::string cap = FormataText("%s %s-%d %s%s", imatge.c_str(), p->PlatformFullName, nau, p->InstrumentShortName, blancs);
    const std::string orb = FormataText("%s[%s:%03d-%03d]", blancs, orbita.c_str(), atoi(p->PathNumber), atoi(p->RowNumber));
    std::string data;
    // Without an acquisition date the title has no date part.
    if (d && d->inici.any != 0) {
        const DATA_HORA &i = d->inici;
        // Hour, minute and second all equal to 99 are taken as no time, and the title then shows
        // the date alone.
        if (i.hora == 99 && i.minut == 99 && i.segon == 99)
            data = FormataText("[%02d-%02d-%d]", i.dia, i.mes, i.any);
        else
            data = FormataText("[%02d-%02d-%d %02d:%02d:%02d (UTC)]", i.dia, i.mes, i.any, i.hora, i.minut, i.segon);
    }
    // The dateless title is formatted on its own, because cap ends with the blanks and orb begins
    // with them: joining the two would double the gap.
    const std::string titol = data.empty() ? FormataText("%s %s-%d %s%s[%s:%03d-%03d]", imatge.c_str(),
                                                         p->PlatformFullName, nau, p->InstrumentShortName, blancs,
                                                         orbita.c_str(), atoi(p->PathNumber), atoi(p->RowNumber))
                                           : cap + data + orb;
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], titol.c_str(), sizeof md->identificacio.DatasetTitle[0]);
    return true;
}

// Gives the band's minimum radiance in primer and its maximum in segon. Two families of key names
// are accepted, so the same call serves headers that write LMIN_BAND3 or RADIANCE_MINIMUM_BAND_3.
void LlegeixRadianciaMinMaxMTL(const char *designacio, const char *text, const char *prefix, const char *grup,
                               const char *subgrup, double *primer, double *segon)
{
    LlegeixParellMTL(designacio, text, prefix, grup, subgrup,
                     {{"LMIN_BAND", "LMAX_BAND"}, {"RADIANCE_MINIMUM_BAND_", "RADIANCE_MAXIMUM_BAND_"}}, primer, segon);
}

// Gives the digital numbers that correspond to the minimum and maximum radiance; without both,
// LlegeixCapcaleraMTL computes no calibration.
void LlegeixQuantificacioMinMaxMTL(const char *designacio, const char *text, const char *prefix, const char *grup,
                                   const char *subgrup, double *primer, double *segon)
{
    LlegeixParellMTL(designacio, text, prefix, grup, subgrup, {{"QUANTIZE_CAL_MIN_BAND_", "QUANTIZE_CAL_MAX_BAND_"}},
                     primer, segon);
}

// Gives the factor in primer and the additive term in segon, as the header states them for
// converting digital numbers to radiance.
void LlegeixReescalatRadiometricMTL(const char *designacio, const char *text, const char *prefix, const char *grup,
                                    const char *subgrup, double *primer, double *segon)
{
    LlegeixParellMTL(designacio, text, prefix, grup, subgrup, {{"RADIANCE_MULT_BAND_", "RADIANCE_ADD_BAND_"}}, primer,
                     segon);
}

// Reads the whole file into memory and takes the start and stop times from it. It returns 1 when
// the file can't be opened or read or memory runs out, and 0 otherwise, even if it holds no times.
int LlegeixHoresCaptacioMeta(const char *meta, METADADES_CAPA *md)
{
    FILE *f = meta ? ObreFitxer(meta, "rb") : nullptr;
    if (!f) {
        MostraMissatgeErrorId(kMsgNoObreMeta, meta ? meta : "");
        return 1;
    }
    std::string text;
    char bloc[4096];
    size_t n;
    while ((n = fread(bloc, 1, sizeof bloc, f)) > 0) text.append(bloc, n);
    // The error state has to be taken before fclose, after which the stream can't be queried.
    const bool error = ferror(f) != 0;
    fclose(f);
    if (error) {
        MostraMissatgeErrorId(kMsgErrorLecturaMeta, meta);
        return 1;
    }
    DESCRIPCIO_BANDA *b0 = DonaBandaMD(md, 0);
    if (!b0) return 0;
    if (!NouPeriodeBandaMTL(b0)) {
        MostraMissatgeErrorId(kMsgMemoriaCapcaleraMTL);
        return 1;
    }
    PERIODE &p = b0->DescEspacial.ContentDate[0];
    // Gives the last line an ending even when the file has none.
    text.push_back('\n');
    size_t pos = 0;
    std::string linia, clau, valor;
    while (SeguentLiniaMTL(text.c_str(), &pos, &linia)) {
        if (!ParteixEntradaMTL(linia, &clau, &valor) || (clau != "start_time" && clau != "stop_time")) continue;
        // "YYYY:DDD:HH:MM:SS.fff": year and day of the year are not used.
        const std::string v = valor.empty() ? valor : valor.substr(valor[0] == '"' ? 1 : 0);
        unsigned any, dia, hora, minut;
        double segon;
        // All five fields must be read; a line with fewer is skipped and the time stays as it was.
        if (sscanf(v.c_str(), "%u:%u:%u:%u:%lf", &any, &dia, &hora, &minut, &segon) != 5) continue;
        // Seconds lose their fraction in the conversion: "2013:105:10:32:07.5" gives 10, 32 and 7.
        PosaHoraUTCLandsat(clau == "start_time" ? &p.inici : &p.fi, uint8_t(hora), uint8_t(minut), uint8_t(segon));
    }
    return 0;
}

// Documents one band per call, and the whole scene as well when index is 0. It returns 0 on
// success and 1 on failure, when the metadata may be partly filled. The steps depend on their
// order: the date is read before the product date and the title use the period, and default ranges
// are set before the header's own calibration replaces them.
int LlegeixCapcaleraMTL(const char *dades, const char *capcalera, METADADES_CAPA *md, const char *meta,
                        uint32_t index, int rangs_defecte, const char *prefix, const INFO_ESCENA_LANDSAT *escena,
                        int idioma, char *nom_curt, int tons_menys_u)
{
    if (!md || !escena || !prefix) return 1;
    // The text belongs to this object, so it must live as long as text is in use, that is, to the
    // end of the function.
    const TextCarregatMTL carregat(capcalera);
    const char *text = carregat.text;
    if (!text) return 1;
    const char *grup = CercaGrupSuperiorMTL(text);
    if (!grup) {
        MostraMissatgeErrorId(kMsgFormatIncorrecteMTL, capcalera);
        return 1;
    }
    auto sense_memoria = [&]() {
        MostraMissatgeErrorId(kMsgMemoriaCapcaleraMTL);
        return 1;
    };
    DESCRIPCIO_BANDA *b;
    INFO_PLATAFORMA_INSTRUMENT *p;
    RADIOMETRIA_BANDA *r;
    if (!PreparaBandaLandsat(md, index, &b, &p, &r)) return 1;
    CopiaCadenaAcotada(r->unitatsL, kUnitatsRadianciaMTL, sizeof r->unitatsL);
    b->MostrarUnitats = 1;
    CopiaCadenaAcotada(b->UnitatsResolucio, "m", sizeof b->UnitatsResolucio);

    char designacio[MAX_PATH] = "";
    // Without a data file the designation stays empty, so no calibration or gain key matches,
    // while the sun angles, date and orbit are still read.
    if (dades) DonaDesignacioBandaMTL(dades, designacio, sizeof designacio);
    // Collection 1 headers name several groups differently from the others, and this flag picks
    // the group name in the lookups below.
    const bool c1 = escena->col_leccio == 1;
    const int nau = atoi(escena->nau);
    PosaPlataformaLandsat(p, INDEX_PLATAFORMA_LANDSAT, nau);
    PosaInstrumentLandsat(p, escena->sensor);

    // These notes describe the whole scene, so only the first band adds them; otherwise each band
    // would repeat them.
    if (index == 0) {
        AfegeixNotaMTL(md, FormataText("COLLECTION_NUMER=%d", escena->col_leccio));
        AfegeixNotaMTL(md, FormataText("PROCESSING_LEVEL=%d", escena->nivell));
        if (c1) {
            AfegeixDataCreacioMTL(text, 0, md, grup, "METADATA_FILE_INFO");
            AfegeixProgramariProcesMTL(md, text, 0, grup, "METADATA_FILE_INFO");
            AfegeixClausMTLAComentari(md, text, grup, "PRODUCT_METADATA", "COLLECTION_CATEGORY", nullptr, 0);
            AfegeixClausMTLAComentari(md, text, grup, "PROJECTION", "RESAMPLING_OPTION", nullptr, 0);
        } else {
            AfegeixDataCreacioMTL(text, 0, md, grup, "PRODUCT_CONTENTS");
            AfegeixProgramariProcesMTL(md, text, 0, grup, "LEVEL1_PROCESSING_RECORD");
            AfegeixClausMTLAComentari(md, text, grup, "LEVEL1_PROCESSING_RECORD", "COLLECTION_CATEGORY", nullptr, 0);
            AfegeixClausMTLAComentari(md, text, grup, "LEVEL1_PROCESSING_RECORD", "DATE_PRODUCT_GENERATED", nullptr, 0);
            AfegeixClausMTLAComentari(md, text, grup, "LEVEL1_PROJECTION_PARAMETERS", "RESAMPLING_OPTION", nullptr, 0);
        }
        AfegeixClausMTLAComentari(md, text, grup, "THERMAL_CONSTANTS", "K1_CONSTANT_BAND", nullptr, 0);
        AfegeixClausMTLAComentari(md, text, grup, "THERMAL_CONSTANTS", "K2_CONSTANT_BAND", nullptr, 0);
        AfegeixClausMTLAComentari(md, text, grup, c1 ? "PRODUCT_METADATA" : "IMAGE_ATTRIBUTES", "NADIR_OFFNADIR",
                                  nullptr, 1);
        for (const char *clau : {"CLOUD_COVER", "CLOUD_COVER_LAND", "IMAGE_QUALITY_OLI", "IMAGE_QUALITY_TIRS",
                                 "TIRS_SSM_MODEL", "TIRS_SSM_POSITION_STATUS", "TIRS_STRAY_LIGHT_CORRECTION_SOURCE"})
            AfegeixClausMTLAComentari(md, text, grup, "IMAGE_ATTRIBUTES", clau, nullptr, 1);
        if (!c1)
            AfegeixClausMTLAComentari(md, text, grup, "LEVEL1_PROCESSING_RECORD",
                                      "DATA_SOURCE_TIRS_STRAY_LIGHT_CORRECTION", nullptr, 1);
        for (const char *clau : {"ROLL_ANGLE", "SUN_AZIMUTH", "SUN_ELEVATION", "EARTH_SUN_DISTANCE", "TRUNCATION_OLI"})
            AfegeixClausMTLAComentari(md, text, grup, "IMAGE_ATTRIBUTES", clau, nullptr, 1);
        AfegeixClausMTLAComentari(md, text, grup, c1 ? "MIN_MAX_REFLECTANCE" : "LEVEL1_MIN_MAX_REFLECTANCE",
                                  "REFLECTANCE_MAXIMUM_BAND", "REFLECTANCE_MINIMUM_BAND", 0);
    }

    DescriuBandesLandsat(designacio, md, text, index, prefix, escena->sensor, escena->nau, escena->col_leccio, grup,
                         c1 ? "PRODUCT_METADATA" : "PRODUCT_CONTENTS", idioma, nom_curt);

    double lmin, lmax, qmin, qmax, mult, add;
    LlegeixRadianciaMinMaxMTL(designacio, text, prefix, grup, c1 ? "MIN_MAX_RADIANCE" : "LEVEL1_MIN_MAX_RADIANCE",
                              &lmin, &lmax);
    LlegeixQuantificacioMinMaxMTL(designacio, text, prefix, grup,
                                  c1 ? "MIN_MAX_PIXEL_VALUE" : "LEVEL1_MIN_MAX_PIXEL_VALUE", &qmin, &qmax);
    LlegeixReescalatRadiometricMTL(designacio, text, prefix, grup,
                                   c1 ? "RADIOMETRIC_RESCALING" : "LEVEL1_RADIOMETRIC_RESCALING", &mult, &add);
    // Starts empty, so a first character of 0 later means that no gain was found.
    char guany[10] = "";
    LlegeixGuanySolMTL(designacio, md, text, index, prefix, escena->sensor, escena->nau, grup, "PRODUCT_PARAMETERS",
                       guany);
    // Headers without product parameters give the sun angles with the image attributes.
    if (b->IluminationElevationAngle == NO_DEFINIT_MD && b->IluminationAzimuthAngle == NO_DEFINIT_MD) {
        // The sensor 0 and the empty platform turn off the gain search, so this call can only add
        // sun angles and the gain found above is kept.
        char sense_guany[10] = "";
        LlegeixGuanySolMTL(designacio, md, text, index, prefix, 0, "", grup, "IMAGE_ATTRIBUTES", sense_guany);
    }
    LlegeixDataIOrbitaMTL(md, text, index, grup, c1 ? "PRODUCT_METADATA" : "IMAGE_ATTRIBUTES");
    // Only the first letter of the gain counts from here on.
    guany[1] = 0;

    // The product date selects among the TM ranges: the creation time's year and month.
    std::string creacio = DonaValorClauMTL(text, grup, c1 ? "METADATA_FILE_INFO" : "PRODUCT_CONTENTS",
                                           c1 ? "PRODUCT_CREATION_TIME" : "DATE_PRODUCT_GENERATED");
    // The offsets skip the separators of a text such as "2017-02-28T10:15:00Z", which gives 2017,
    // 2 and 28. A missing key gives 0 in all three.
    const int any_producte = EnterMTL(creacio, 0, 4), mes_producte = EnterMTL(creacio, 5, 2),
              dia_producte = EnterMTL(creacio, 8, 2);
    const std::string nau_text = escena->nau;
    // These ranges last only if the header lacks a quantification limit; otherwise MinL and MaxL
    // are computed again below.
    if (rangs_defecte)
        RangPerDefecteMTL(designacio, prefix, nau_text, escena->sensor, guany[0], any_producte, mes_producte, &r->MinL,
                          &r->MaxL);
    // High gain is stored as 2, low as 1, and 3 covers every other case, including a header
    // without the gain.
    if (nau_text == "7" && escena->sensor == SENSOR_LANDSAT_ETM) r->CalibRadiom = guany[0] == 'H' ? 2 : guany[0] == 'L' ? 1 : 3;
    const bool oli = escena->sensor == SENSOR_LANDSAT_OLI || escena->sensor == SENSOR_LANDSAT_OLI_TIRS ||
                     escena->sensor == SENSOR_LANDSAT_TIRS;
    // With tons_menys_u the gradation is the highest value, 4095 for 12 bits, and without it the
    // number of values, 4096. The 8-bit case below uses 255 whatever the flag says.
    if (nau_text == "8" && oli)
        r->BitsPerValue = 12, r->ToneGradation = tons_menys_u ? 4095 : 4096;
    else if (nau_text == "9" && oli)
        r->BitsPerValue = 14, r->ToneGradation = tons_menys_u ? 16383 : 16384;
    else
        r->BitsPerValue = 8, r->ToneGradation = 255;

    // Without both quantification limits nothing is computed, even if the header gives the factor
    // and the additive term.
    if (DefinitMTL(qmin) && DefinitMTL(qmax)) {
        if (DefinitMTL(lmin) && DefinitMTL(lmax)) {
            // The factor is radiance per digital number, and the offset goes back one number from
            // lmin to reach zero. With limits -1.52 and 193 for numbers 1 to 255, g is 194.52 /
            // 254 = 0.765827 and o is -2.285827.
            const double g = (lmax - lmin) / (qmax - qmin), o = lmin - g * 1;
            if (DefinitMTL(mult) && DefinitMTL(add)) {
                const char *base = "There is an incoherence between RADIANCE_MINIMUM_BAND, RADIANCE_MAXIMUM_BAND, "
                                   "QUANTIZE_CAL_MIN_BAND QUANTIZE_CAL_MAX_BAND and %s. You should review MTL values. "
                                   "The program will continue.";
                // The tolerance is one ten-thousandth of the radiance range, 0.0195 for a range of
                // 194.52, which absorbs the rounding of the header's figures. A larger difference
                // only gives a message.
                if (std::fabs(o - add) > (lmax - lmin) * 0.0001)
                    MostraMissatgeError(FormataText(base, "RADIANCE_ADD_BAND").c_str());
                if (std::fabs(g - mult) > (lmax - lmin) * 0.0001)
                    MostraMissatgeError(FormataText(base, "RADIANCE_MULT_BAND").c_str());
            }
            // The coefficients derived from the limits take precedence over those stated in the
            // header, even after a disagreement.
            r->DN2L_ScaleFactorCoefficient = g;
            r->DN2L_OffsetCoefficient = o;
        } else if (DefinitMTL(mult) && DefinitMTL(add)) {
            r->DN2L_ScaleFactorCoefficient = mult;
            r->DN2L_OffsetCoefficient = add;
        }
        // The range is computed from the stored coefficients so that the four values agree:
        // 0.765827 * 255 - 2.285827 gives back 193.
        r->MinL = r->DN2L_ScaleFactorCoefficient * qmin + r->DN2L_OffsetCoefficient;
        r->MaxL = r->DN2L_ScaleFactorCoefficient * qmax + r->DN2L_OffsetCoefficient;
    }

    if (!meta)
        MostraMissatgeInformacio(TextMissatgeActual(kMsgSenseDataCaptacio).c_str());
    else {
        // The end of the period takes the product date, provided that LlegeixDataIOrbitaMTL
        // created a period and the year could be read.
        if (b->DescEspacial.nContentDate > 0 && any_producte > 0) {
            DATA_HORA &fi = b->DescEspacial.ContentDate[b->DescEspacial.nContentDate - 1].fi;
            fi.any = int16_t(any_producte);
            fi.mes = uint8_t(mes_producte);
            fi.dia = uint8_t(dia_producte);
        }
        // The result is not used: a metadata file that can't be read gives its message, but the
        // header is still processed.
        LlegeixHoresCaptacioMeta(meta, md);
    }

    if (index == 0) {
        // Only the MSS of Landsat 1 to 3 gets the 18-day period; the same sensor on a later
        // platform gets 16.
        const bool mss_antic = escena->sensor == SENSOR_LANDSAT_MSS && nau >= 1 && nau <= 3;
        if (!MantenimentITitolLandsat(md, mss_antic, nau, false)) return sense_memoria();
        if (escena->IdProducte[0]) {
            TITOL_ALTERNATIU *t = static_cast<TITOL_ALTERNATIU *>(calloc(1, sizeof(TITOL_ALTERNATIU)));
            if (!t) return sense_memoria();
            CopiaCadenaAcotada(t->text, escena->IdProducte, sizeof t->text);
            // The old title is freed only once the new one exists, so running out of memory leaves
            // the previous one in place.
            free(md->identificacio.AlternateTitle);
            md->identificacio.AlternateTitle = t;
            md->identificacio.nAlternateTitle = 1;
        }
        if (!c1) {
            const std::string doi = DonaValorClauMTL(text, grup, "LEVEL1_PROCESSING_RECORD", "DIGITAL_OBJECT_IDENTIFIER");
            const size_t n = strlen(kResolutorDOI);
            // The DOI is stored only if something follows the resolver's prefix: the rest becomes
            // the code, and the prefix without its slash the code space. A value in another form
            // leaves both fields as they were.
            if (doi.compare(0, n, kResolutorDOI) == 0 && doi.size() > n) {
                CopiaCadenaAcotada(md->identificacio.code, doi.c_str() + n, sizeof md->identificacio.code);
                CopiaCadenaAcotada(md->identificacio.codeSpace, std::string(kResolutorDOI, n - 1).c_str(),
                                   sizeof md->identificacio.codeSpace);
                md->identificacio.MarcaCode = 0;
            }
        }
        if (!DistribucioMTL(md, text, grup, escena)) return sense_memoria();
    }
    // Comes last because it works on the bands' metadata, which must be complete by then; the
    // error returns above skip it.
    ActualitzaMetadadesGlobalsDeBandes(md);
    return 0;
}
