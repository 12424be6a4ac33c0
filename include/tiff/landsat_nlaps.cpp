// One band of an older Landsat MSS or TM product documented from its NLAPS header ("Key: value" lines and a
// band table of "n | values" lines): platform, orbit, sun angles, scene date, band names and wavelengths,
// and the calibration from the header's gains or from built-in radiance ranges.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/bandesmd.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/codisiso.h"
#include "tiff/landsat.h"
#include "tiff/landsat_intern.h"

namespace {

const unsigned kMsgMemoriaNLAPS = 264, kMsgBandaNLAPS = 9222;
const char kMicresNLAPS[] = "\xE6m";
const char kUnitatsRadianciaNLAPS[] = "W/(m\xFD*sr*\xE6m)";

struct FILA_NLAPS {
    const char *sensor, *naus; // "" any spacecraft
    int banda;
    const char *format_nom;
    unsigned etiqueta, color;
    double minim, maxim;
};
const FILA_NLAPS kFilesNLAPS[] = {
    {"TM", "", 1, "1-%s", 6803, 1250, 0.450, 0.520},       {"TM", "", 2, "2-%s", 6804, 1245, 0.520, 0.600},
    {"TM", "", 3, "3-%s", 6805, 1246, 0.630, 0.690},       {"TM", "", 4, "4-%s", 6806, 1247, 0.760, 0.900},
    {"TM", "", 5, "5-%s1", 6807, 1973, 1.550, 1.750},      {"TM", "", 6, "6-%s", 6809, 1961, 10.400, 12.500},
    {"TM", "", 7, "7-%s2", 6807, 1973, 2.080, 2.350},      {"MSS", "45", 1, "1-%s", 6804, 1245, 0.500, 0.600},
    {"MSS", "45", 2, "2-%s", 6805, 1246, 0.600, 0.700},    {"MSS", "45", 3, "3-%s1", 6806, 1247, 0.700, 0.800},
    {"MSS", "45", 4, "4-%s2", 6806, 1247, 0.800, 1.100},   {"MSS", "123", 4, "4-%s", 6804, 1245, 0.500, 0.600},
    {"MSS", "123", 5, "5-%s", 6805, 1246, 0.600, 0.700},   {"MSS", "123", 6, "6-%s1", 6806, 1247, 0.700, 0.800},
    {"MSS", "123", 7, "7-%s2", 6806, 1247, 0.800, 1.100},  {"MSS", "123", 8, "8-%s2", 6809, 1961, 10.410, 12.600},
    {"MSS", "123", 9, "9-%s2", 6809, 1961, 10.410, 12.600},
};

struct RANG_NLAPS {
    const char *nau, *sensor;
    double rang[7][2]; // bands 1 to 7; {0, 0} none
};
const RANG_NLAPS kRangsNLAPS[] = {
    {"4", "TM", {{-1.52, 152.1}, {-2.84, 296.81}, {-1.17, 204.3}, {-1.51, 206.2}, {-0.37, 27.19}, {1.2378, 15.3032}, {-0.15, 14.38}}},
    {"1", "MSS", {{0, 0}, {0, 0}, {0, 0}, {0, 248}, {0, 200}, {0, 176}, {0, 153}}},
    {"2", "MSS", {{0, 0}, {0, 0}, {0, 0}, {8, 263}, {6, 175}, {6, 152}, {3.66667, 130.333}}},
    {"3", "MSS", {{0, 0}, {0, 0}, {0, 0}, {4, 259}, {3, 179}, {3, 149}, {1, 128}}},
    {"4", "MSS", {{4, 238}, {4, 164}, {5, 142}, {4, 116}, {0, 0}, {0, 0}, {0, 0}}},
    {"5", "MSS", {{3, 268}, {3, 179}, {5, 148}, {3, 123}, {0, 0}, {0, 0}, {0, 0}}},
};

std::string TreuBlancsNLAPS(const std::string &t)
{
    size_t a = 0, b = t.size();
    while (a < b && (t[a] == ' ' || t[a] == '\t')) a++;
    while (b > a && (t[b - 1] == ' ' || t[b - 1] == '\t')) b--;
    return t.substr(a, b - a);
}

std::string TallaCRNLAPS(std::string t)
{
    size_t p = t.find('\r');
    if (p == std::string::npos) p = t.find('\n');
    if (p != std::string::npos) t.resize(p);
    return t;
}

// Band n of the file: its designation ends with the prefix and n (bands 8 and 9 must equal it).
bool EsBandaNLAPS(const std::string &designacio, const std::string &prefix, int n)
{
    const std::string s = prefix + std::to_string(n);
    if (n >= 8) return designacio == s;
    return designacio.size() >= s.size() && designacio.compare(designacio.size() - s.size(), s.size(), s) == 0;
}

bool EsUnDigitNLAPS(const char *naus, const std::string &nau)
{
    return !*naus || (nau.size() == 1 && strchr(naus, nau[0]));
}

// The band being documented and what the header has told of it so far.
struct LecturaNLAPS {
    METADADES_CAPA *md = nullptr;
    DESCRIPCIO_BANDA *b = nullptr;
    INFO_PLATAFORMA_INSTRUMENT *p = nullptr;
    RADIOMETRIA_BANDA *r = nullptr;
    uint32_t index = 0;
    std::string designacio; // the band's, from its file name
    const char *prefix = nullptr;
    std::string sensor, nau;
    bool banda_llegida = false; // its row of the band table
    double guany = NO_DEFINIT_MD, desplacament = NO_DEFINIT_MD;

    bool EsBanda(int n) const { return EsBandaNLAPS(designacio, prefix, n); }
};

// The designation: the name without folder and extension, from its last underscore on.
std::string DesignacioBandaNLAPS(const char *dades)
{
    std::string designacio;
    if (!dades) return designacio;
    const char *barra = strrchr(dades, '\\'), *barra2 = strrchr(dades, '/');
    if (barra2 > barra) barra = barra2;
    designacio = barra ? barra + 1 : dades;
    const size_t punt = designacio.rfind('.');
    if (punt != std::string::npos) designacio.resize(punt);
    const size_t ratlla = designacio.rfind('_');
    if (ratlla != std::string::npos) designacio = designacio.substr(ratlla + 1);
    return designacio;
}

// A band-table line ("n | values", the second and third the gain and offset): the gain and offset of the band documented.
void LlegeixFilaTaulaBandesNLAPS(LecturaNLAPS *s, const std::string &linia, size_t barra)
{
    const std::string clau = TreuBlancsNLAPS(linia.substr(0, barra));
    const std::string valors = TallaCRNLAPS(TreuBlancsNLAPS(linia.substr(barra + 1)));
    if (s->banda_llegida || clau.size() != 1 || clau[0] < '1' || clau[0] > '9' || !s->EsBanda(clau[0] - '0')) return;
    double primer, g, o;
    char despres = 0;
    if (sscanf(valors.c_str(), "%lf %lf %lf%c", &primer, &g, &o, &despres) == 4 && despres == ' ') {
        s->guany = g;
        s->desplacament = o;
        s->r->DN2L_ScaleFactorCoefficient = g;
        s->r->DN2L_OffsetCoefficient = o;
        s->banda_llegida = true;
    }
}

// "Satellite": the spacecraft and its number, the sensor and the radiometric depth it gives.
void LlegeixSateliteNLAPS(LecturaNLAPS *s, const std::string &valor)
{
    const std::string primers = valor.substr(0, 9);
    const size_t guio = primers.find('-');
    if (guio != std::string::npos) {
        const std::string nom = primers.substr(0, guio);
        s->nau = TreuBlancsNLAPS(primers.substr(guio + 1));
        PosaPlataformaLandsat(s->p, nom == "Landsat" ? INDEX_PLATAFORMA_LANDSAT : 0, atoi(s->nau.c_str()));
    }
    const size_t c = valor.size() > 10 ? valor.find(':', 10) : std::string::npos;
    if (c != std::string::npos && c + 14 < valor.size()) s->sensor = TreuBlancsNLAPS(valor.substr(c + 14));
    if (s->sensor == "MSS") {
        PosaInstrumentLandsat(s->p, SENSOR_LANDSAT_MSS);
        s->r->BitsPerValue = 7;
        s->r->ToneGradation = 127;
    } else if (s->sensor == "TM") {
        PosaInstrumentLandsat(s->p, SENSOR_LANDSAT_TM);
        s->r->BitsPerValue = 8;
        s->r->ToneGradation = 255;
    }
}

// "Path/Strip no.": the scene's path and row.
void LlegeixPathNLAPS(INFO_PLATAFORMA_INSTRUMENT *p, const std::string &valor)
{
    const size_t blanc = valor.find(' ');
    CopiaCadenaAcotada(p->TipusEscena, "F", sizeof p->TipusEscena);
    CopiaCadenaAcotada(p->PathNumber, FormataText("%hu", (unsigned short)atoi(valor.substr(0, blanc).c_str())).c_str(),
                       sizeof p->PathNumber);
    const size_t c = valor.find(':');
    if (c != std::string::npos && c + 7 < valor.size()) {
        std::string fila = valor.substr(c + 7);
        const size_t punt = fila.find('.');
        if (punt != std::string::npos) fila.resize(punt);
        CopiaCadenaAcotada(p->RowNumber, fila.c_str(), sizeof p->RowNumber);
    }
}

// "Sun Elevation": the sun's elevation and azimuth.
void LlegeixAnglesSolNLAPS(DESCRIPCIO_BANDA *b, const std::string &valor)
{
    b->IluminationElevationAngle = strtod(valor.substr(0, valor.find(' ')).c_str(), nullptr);
    const size_t c = valor.find(':');
    if (c != std::string::npos && c + 9 < valor.size()) b->IluminationAzimuthAngle = strtod(valor.c_str() + c + 9, nullptr);
}

// "Scene center date": a content date with the scene's day and UTC time. 0, or 1 after its message.
int LlegeixDataEscenaNLAPS(DESCRIPCIO_BANDA *b, const std::string &valor)
{
    PERIODE buit;
    IniciaPeriode(&buit);
    if (AfegeixPeriodeALlista(&b->DescEspacial.ContentDate, &b->DescEspacial.nContentDate, &buit)) {
        MostraMissatgeErrorId(kMsgMemoriaNLAPS);
        return 1;
    }
    DATA_HORA &d = b->DescEspacial.ContentDate[b->DescEspacial.nContentDate - 1].inici;
    int any = 0, mes = 0, dia = 0;
    if (sscanf(valor.c_str(), "%d %d %d", &any, &mes, &dia) == 3) {
        d.any = int16_t(any);
        d.mes = uint8_t(mes);
        d.dia = uint8_t(dia);
    }
    const size_t c = valor.find(':');
    int hora, minut, segon;
    if (c != std::string::npos && c + 3 < valor.size() && sscanf(valor.c_str() + c + 3, "%d:%d:%d", &hora, &minut, &segon) == 3)
        PosaHoraUTCLandsat(&d, uint8_t(hora), uint8_t(minut), uint8_t(segon));
    return 0;
}

// "Completion date": the product's creation date and time, as notes.
void LlegeixDataCreacioNLAPS(METADADES_CAPA *md, const std::string &valor)
{
    std::string data = valor.substr(0, valor.find('C'));
    std::string neta;
    for (char ch : TreuBlancsNLAPS(data))
        if (ch != '"') neta += ch == ' ' ? '-' : ch;
    AfegeixNotaMTL(md, "Product Creation Date = " + neta);
    const size_t c = valor.find(':');
    if (c != std::string::npos) {
        std::string hora;
        for (char ch : TreuBlancsNLAPS(valor.substr(c + 1)))
            if (ch != '"') hora += ch;
        AfegeixNotaMTL(md, "Product Creation Time = " + hora);
    }
}

// One line of the header: a band-table row and a "Key: value" pair (a line may be both). 0, or 1 after its
// message.
int LlegeixLiniaNLAPS(LecturaNLAPS *s, const std::string &linia)
{
    const size_t dos_punts = linia.find(':');
    const std::string abans = linia.substr(0, dos_punts);
    const size_t barra = abans.find('|');
    if (barra != std::string::npos) LlegeixFilaTaulaBandesNLAPS(s, linia, barra);
    if (dos_punts == std::string::npos) return 0;
    const std::string clau = TreuBlancsNLAPS(abans);
    const std::string valor = TreuBlancsNLAPS(TallaCRNLAPS(TreuBlancsNLAPS(linia.substr(dos_punts + 1))));
    if (clau == "NLAPS Version") {
        if (s->index == 0) AfegeixNotaMTL(s->md, "Processing Software = " + valor);
    } else if (clau == "Satellite") {
        LlegeixSateliteNLAPS(s, valor);
    } else if (clau == "Path/Strip no.") {
        LlegeixPathNLAPS(s->p, valor);
    } else if (clau == "Sun Elevation") {
        LlegeixAnglesSolNLAPS(s->b, valor);
    } else if (clau == "Scene center date") {
        return LlegeixDataEscenaNLAPS(s->b, valor);
    } else if (clau == "Completion date" && s->index == 0) {
        LlegeixDataCreacioNLAPS(s->md, valor);
    }
    return 0;
}

// The band's name, description and wavelengths from the table of the sensor's bands; its short name in
// nom_curt when given (in English for idioma 0).
void DescriuBandaNLAPS(const LecturaNLAPS &s, int idioma, char *nom_curt)
{
    DESCRIPCIO_BANDA *b = s.b;
    RADIOMETRIA_BANDA *r = s.r;
    for (const FILA_NLAPS &f : kFilesNLAPS) {
        if (s.sensor != f.sensor || !EsUnDigitNLAPS(f.naus, s.nau) || !s.EsBanda(f.banda)) continue;
        const std::string angles = FormataText(f.format_nom, TextEnAnglesLandsat(f.etiqueta).c_str());
        free(b->nom);
        free(b->descriptor);
        b->nom = strdup(angles.c_str());
        b->descriptor = strdup(angles.c_str());
        if (!b->nom || !b->descriptor) MostraMissatgeErrorId(kMsgMemoriaNLAPS);
        if (nom_curt) {
            const std::string curt =
                idioma == 0 ? angles : FormataText(f.format_nom, TextMissatgeActual(f.etiqueta).c_str());
            CopiaCadenaAcotada(nom_curt, curt.c_str(), 20);
        }
        r->MinimumWavelength = f.minim;
        r->MaximumWavelength = f.maxim;
        CopiaCadenaAcotada(r->unitatsWavelength, kMicresNLAPS, sizeof r->unitatsWavelength);
        const std::string banda = TextMissatgeActual(kMsgBandaNLAPS), color = TextMissatgeActual(f.color);
        CopiaCadenaAcotada(b->descripcio[0],
                           FormataText("%s %d [%s %.3f-%.3f %s]", banda.c_str(), f.banda, color.c_str(), f.minim,
                                       f.maxim, kMicresNLAPS)
                               .c_str(),
                           MIDA_DESCRIPCIO_BANDA);
        break;
    }
}

// The radiance calibration: from the built-in ranges of the spacecraft and sensor (mode 0), or from the
// header's gain and offset (mode 1).
void CalibraBandaNLAPS(const LecturaNLAPS &s, int calibratge)
{
    RADIOMETRIA_BANDA *r = s.r;
    const double T = r->ToneGradation;
    if (calibratge == 0) {
        for (const RANG_NLAPS &rang : kRangsNLAPS) {
            if (s.nau != rang.nau || s.sensor != rang.sensor) continue;
            for (int n = 1; n <= 7; n++)
                if (s.EsBanda(n) && (rang.rang[n - 1][0] != 0 || rang.rang[n - 1][1] != 0)) {
                    r->MinL = rang.rang[n - 1][0];
                    r->MaxL = rang.rang[n - 1][1];
                    break;
                }
        }
        // A least-squares line through the two ends of the tone range, centred on its middle.
        if (r->MinL != NO_DEFINIT_MD && r->MaxL != NO_DEFINIT_MD && T > 0) {
            const double m = (r->MinL + r->MaxL) / 2;
            const double D = double(int(T) / 2);
            r->DN2L_ScaleFactorCoefficient =
                ((0 - D) * (r->MinL - m) + (T - D) * (r->MaxL - m)) / ((0 - D) * (0 - D) + (T - D) * (T - D));
            r->DN2L_OffsetCoefficient = r->MinL;
        }
    } else if (calibratge == 1 && s.guany != NO_DEFINIT_MD && s.desplacament != NO_DEFINIT_MD && T > 0) {
        r->MinL = s.desplacament;
        r->MaxL = T * s.guany + s.desplacament;
    }
    CopiaCadenaAcotada(r->unitatsL, kUnitatsRadianciaNLAPS, sizeof r->unitatsL);
}

} // namespace

int LlegeixCapcaleraNLAPS(const char *dades, const char *capcalera, METADADES_CAPA *md, uint32_t index, int calibratge,
                          const char *prefix, int idioma, char *nom_curt)
{
    if (!md || !prefix) return 1;
    const TextCarregatMTL carregat(capcalera);
    const char *text = carregat.text;
    if (!text) return 1;
    DESCRIPCIO_BANDA *b;
    INFO_PLATAFORMA_INSTRUMENT *p;
    RADIOMETRIA_BANDA *r;
    if (!PreparaBandaLandsat(md, index, &b, &p, &r)) return 1;

    LecturaNLAPS s{};
    s.md = md;
    s.b = b;
    s.p = p;
    s.r = r;
    s.index = index;
    s.designacio = DesignacioBandaNLAPS(dades);
    s.prefix = prefix;
    size_t pos = 0;
    std::string linia;
    while (SeguentLiniaMTL(text, &pos, &linia))
        if (LlegeixLiniaNLAPS(&s, linia)) return 1;

    DescriuBandaNLAPS(s, idioma, nom_curt);
    CalibraBandaNLAPS(s, calibratge);
    b->MostrarUnitats = 1;
    CopiaCadenaAcotada(b->UnitatsResolucio, "m", sizeof b->UnitatsResolucio);

    if (index == 0) {
        const int n = atoi(s.nau.c_str());
        const bool mss_antic = s.sensor == "MSS" && n >= 1 && n <= 3;
        if (!MantenimentITitolLandsat(md, mss_antic, n, true)) {
            MostraMissatgeErrorId(kMsgMemoriaNLAPS);
            return 1;
        }
    }
    ActualitzaMetadadesGlobalsDeBandes(md);
    return 0;
}
