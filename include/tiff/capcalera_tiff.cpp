// Header texts and date of a TIFF in its metadata record.
#include "tiff/capcalera_tiff.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/angles.h"
#include "general/datahora.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/tempsis.h"
#include "jpeg/libtif.h"
#include "metadata/Fmetadata.h"
#include "metadata/metadades.h"

namespace {

const unsigned kMsgDescripcioImatgeTIFF = 7769, kMsgMakeTIFF = 7631, kMsgModelTIFF = 7632,
               kMsgSoftwareTIFF = 7633;
// kMsgMesura1TIFF is the first of six consecutive ids, 7635 to 7640, one for each metering mode
// from 1 to 6, so that block must stay together.
const unsigned kMsgVersioExifTIFF = 7741, kMsgExposicioTIFF = 7742, kMsgObertura = 7743, kMsgVersioGPSTIFF = 7744,
               kMsgSegonsTIFF = 504, kMsgModeMesuraTIFF = 7634, kMsgMesura1TIFF = 7635, kMsgFontGPSTIFF = 6514,
               kMsgFontOriginalTIFF = 6516, kMsgIncoherenciaGPSTIFF = 7748, kMsgValorAdoptatGPSTIFF = 7749,
               kMsgAltitudsTIFF = 2136, kMsgLatitudsTIFF = 2137, kMsgLongitudsTIFF = 2138, kMsgPositivesTIFF = 2139,
               kMsgNegativesTIFF = 2140, kMsgNegatiuTIFF = 2142, kMsgMemoriaCapcaleraTIFF = 264;
const char kSeparadorComentarisTIFF[] = "\r\n";

// The record must not be null here: AfegeixComentariTIFF and EscriuLiniesCapcaleraTIFF test it
// before calling.
TEXT_4_LLENGUES *ComentarisTIFF(METADADES_CAPA *md) { return &md->VisioGeneral.AspectesTecnics.comentari; }

// A null record drops the line silently, which lets OmpleMetadadesExifGPSTIFF call it without a
// test of its own for the Exif settings.
void AfegeixComentariTIFF(METADADES_CAPA *md, const std::string &linia)
{
    if (md) ConcatenaText4Llengues(ComentarisTIFF(md), linia.c_str(), kSeparadorComentarisTIFF, 0);
}

// A value with 6 decimals, trailing zeros removed.
std::string Text6DecimalsTIFF(double v)
{
    char t[64];
    snprintf(t, sizeof t, "%.6f", v);
    // "%.6f" writes a decimal point, so the zeros removed are decimals: 2.500000 becomes 2.5, and
    // 100.000000 becomes 100. and then 100, its own zeros kept.
    char *p = t + strlen(t);
    while (p > t && p[-1] == '0') *--p = 0;
    if (p > t && p[-1] == '.') *--p = 0;
    return t;
}

// The tolerance is about 5.6e-15, so the rounding residue of an angle does not count as a negative
// value.
bool EsZeroTIFF(double v) { return std::fabs(v) <= 25 * DBL_EPSILON; }

// One coordinate of the GPS position signed by its reference; false when the reference is none of the
// two. A negative value under a positive reference, or under a negative one, is kept with a note.
struct RefGPSTIFF {
    // The two labels name the reference and the value in the notes; positiva and negativa are the
    // texts the reference is compared with, without regard to case; paraula is the message id of
    // the word for the coordinate.
    const char *etiqueta_ref, *etiqueta_valor, *positiva, *negativa;
    unsigned paraula;
};

// The sign ends up in *v. With "W" a value of 2.5 becomes -2.5, and with "E" it stays 2.5. A value
// already negative keeps its sign under either reference, and a note goes to the comments. `ref`
// may be rewritten, so it needs room for 3 characters. On false, neither *v nor `ref` has changed.
bool SignaCoordenadaGPSTIFF(METADADES_CAPA *md, const RefGPSTIFF &r, char *ref, double *v)
{
    const bool negatiu = *v < 0 && !EsZeroTIFF(*v);
    const std::string text_valor = Text6DecimalsTIFF(*v), text_abs = Text6DecimalsTIFF(std::fabs(*v));
    // `tres` adds a middle sentence saying that the reference was changed too; it is true just for
    // a negative value under the positive reference.
    auto nota = [&](unsigned signe, const char *ref_text, bool tres) {
        std::string a = FormataMissatge(kMsgIncoherenciaGPSTIFF, r.etiqueta_ref, FormataMissatge(r.paraula).c_str(),
                                        FormataMissatge(signe).c_str(), ref_text, r.etiqueta_valor,
                                        FormataMissatge(kMsgNegatiuTIFF).c_str(), text_valor.c_str());
        std::string c = FormataMissatge(kMsgValorAdoptatGPSTIFF, r.etiqueta_valor, text_abs.c_str(), r.etiqueta_valor);
        if (tres) {
            std::string b = FormataMissatge(kMsgValorAdoptatGPSTIFF, r.etiqueta_valor, r.negativa, r.etiqueta_ref);
            AfegeixComentariTIFF(md, a + " " + b + " " + c + "\n");
        } else
            AfegeixComentariTIFF(md, a + " " + c + "\n");
    };
    if (!_stricmp(ref, r.positiva)) {
        if (negatiu) {
            nota(kMsgPositivesTIFF, r.positiva, true);
            // The reference follows the sign kept in *v, so that the pair agrees afterwards: "E"
            // with -2.5 becomes "W" with -2.5.
            CopiaCadenaAcotada(ref, r.negativa, 3);
        }
        return true;
    }
    if (!_stricmp(ref, r.negativa)) {
        // Negating a value that is already negative would move the position to the other side,
        // hence the note instead of the change of sign.
        if (negatiu) nota(kMsgNegativesTIFF, r.negativa, false);
        else *v = -*v;
        return true;
    }
    return false;
}

// `r` holds three numerator and denominator pairs: degrees, minutes, seconds. The caller must have
// ruled out zero denominators. For example 41/1, 30/1, 0/1 stands for 41.5 degrees.
bool AnglesGPSTIFF(const uint32_t *r, double *v)
{
    const double g = double(r[0]) / r[1], m = double(r[2]) / r[3], s = double(r[4]) / r[5];
    return GrausMinutsSegonsAGrausDecimals(v, &g, &m, &s) == 0;
}

INFO_PLATAFORMA_INSTRUMENT *PlataformaTIFF(METADADES_CAPA *md)
{
    // A reference to the pointer inside the record, so a platform created here is stored there at
    // once and the focal length and the GPS position share it. The result is null when the
    // creation fails.
    INFO_PLATAFORMA_INSTRUMENT *&p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    if (!p) p = CreaInfoPlataformaInstrument();
    return p;
}

} // namespace

// Texts the file does not have are skipped, and a null directory or record makes the call do
// nothing. The order of the table is the order of the lines in the comments.
void EscriuLiniesCapcaleraTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md)
{
    if (!d || !md) return;
    const struct {
        unsigned missatge;
        const char *text;
    } linies[] = {{kMsgDescripcioImatgeTIFF, d->ImageDescription},
                  {kMsgMakeTIFF, d->Make},
                  {kMsgModelTIFF, d->Model},
                  {kMsgSoftwareTIFF, d->Software}};
    for (const auto &l : linies) {
        if (!l.text) continue;
        std::string linia = FormataMissatge(l.missatge) + " = " + l.text;
        // Line ends inside a header text become spaces, so that each label and its text stay on
        // one line of the comments.
        for (char &c : linia)
            if (c == '\n' || c == '\r') c = ' ';
        ConcatenaText4Llengues(ComentarisTIFF(md), linia.c_str(), kSeparadorComentarisTIFF, 0);
    }
    if (d->GDALMetadata) {
        // Line ends of the block become CR LF, as the comments keep them.
        std::string text;
        for (const char *p = d->GDALMetadata; *p; p++) {
            if (*p == '\n') text += '\r';
            text += *p;
        }
        ConcatenaText4Llengues(ComentarisTIFF(md), text.c_str(), kSeparadorComentarisTIFF, 0);
    }
}

// The steps run in order and a failure stops at once, so what was stored before it stays in the
// record. A zero denominator marks a setting as absent and skips it. The directory can change as
// well: the GPS references are rewritten when they disagree with the sign of the value.
int OmpleMetadadesExifGPSTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md)
{
    if (!d) return 0;
    if (d->DateTime && md) {
        std::string t = d->DateTime;
        // "year:month:day hour:minute:second" to the ODBC columns "0000-00-00 00:00:00.000".
        size_t p = t.find(':');
        // Only the first two colons are changed, those of the date: "2021:05:03 10:20:30" becomes
        // "2021-05-03 10:20:30".
        if (p != std::string::npos) {
            t[p] = '-';
            size_t q = t.find(':', p + 1);
            if (q != std::string::npos) t[q] = '-';
        }
        SYSTEMTIME st{};
        DataHoraODBC_a_SYSTEMTIME(&st, t.c_str(), 0);
        PERIODE periode;
        IniciaPeriode(&periode);
        DATA_HORA &h = periode.inici;
        const size_t n = t.size();
        // Each field is taken only when the text is long enough to contain it, so a shorter text
        // leaves the later ones as IniciaPeriode set them. "2021:05" has 7 characters and gives
        // the year and the month.
        if (n > 3) h.any = (int16_t)st.wYear;
        if (n > 6) h.mes = (uint8_t)st.wMonth;
        if (n > 9) h.dia = (uint8_t)st.wDay;
        h.tipus_hora = 2;
        if (n > 12) h.hora = (uint8_t)st.wHour;
        if (n > 15) h.minut = (uint8_t)st.wMinute;
        // The seconds need the full 19 characters; a shorter text stores 99 in their place.
        h.segon = n >= 19 ? (uint8_t)st.wSecond : 99;
        h.centesimes = 100;
        if (AfegeixPeriodeALlista(&md->DescEspacial.ContentDate, &md->DescEspacial.nContentDate, &periode)) {
            MostraMissatgeErrorId(kMsgMemoriaCapcaleraTIFF);
            return 0;
        }
    }
    if (d->ExifVersion[0])
        AfegeixComentariTIFF(md, FormataMissatge(kMsgVersioExifTIFF) + " = " + d->ExifVersion);
    if (d->FocalLength[1] && md) {
        INFO_PLATAFORMA_INSTRUMENT *p = PlataformaTIFF(md);
        if (!p) return 0; // reported by the constructor
        p->FocalLength_mm = double(d->FocalLength[0]) / d->FocalLength[1];
        // The platform may already hold a source text, which is freed before the new copy takes
        // its place.
        free(p->font_FocalLength_mm.text);
        p->font_FocalLength_mm.tipus = 2;
        p->font_FocalLength_mm.text = strdup(FormataMissatge(kMsgFontOriginalTIFF).c_str());
        if (!p->font_FocalLength_mm.text) {
            MostraMissatgeErrorId(kMsgMemoriaCapcaleraTIFF);
            return 0;
        }
    }
    // A zero numerator would give "1/inf": such a time says nothing.
    if (d->ExposureTime[1] && d->ExposureTime[0]) {
        char t[64];
        // The time is written as a fraction of one: 10/1250 gives 1250 / 10 = 125, shown as
        // "1/125".
        snprintf(t, sizeof t, "%.0f", double(d->ExposureTime[1]) / d->ExposureTime[0]);
        AfegeixComentariTIFF(md, FormataMissatge(kMsgExposicioTIFF) + " = 1/" + t + " " + FormataMissatge(kMsgSegonsTIFF));
    }
    if (d->FNumber[1]) {
        char t[64];
        // 28/10 is shown as "f/2.8".
        snprintf(t, sizeof t, "%.1f", double(d->FNumber[0]) / d->FNumber[1]);
        AfegeixComentariTIFF(md, FormataMissatge(kMsgObertura) + " = f/" + t);
    }
    if (d->MeteringMode >= 1 && d->MeteringMode <= 6)
        AfegeixComentariTIFF(md, FormataMissatge(kMsgModeMesuraTIFF) + ": " +
                                     FormataMissatge(kMsgMesura1TIFF + unsigned(d->MeteringMode - 1)));
    if (d->GPSVersionID[0]) {
        char t[64];
        // The four version numbers are joined without separators: 2, 3, 0, 0 gives "2300".
        snprintf(t, sizeof t, "%d%d%d%d", d->GPSVersionID[0], d->GPSVersionID[1], d->GPSVersionID[2], d->GPSVersionID[3]);
        AfegeixComentariTIFF(md, FormataMissatge(kMsgVersioGPSTIFF) + " = " + t);
    }
    // The odd positions are the denominators of degrees, minutes and seconds. One zero among them
    // means there is no usable position, which counts as done and not as a failure. This test also
    // protects the divisions of AnglesGPSTIFF.
    for (int i = 1; i < 6; i += 2)
        if (!d->GPSLatitude[i] || !d->GPSLongitude[i]) return 1;
    if (!md) return 1;
    INFO_PLATAFORMA_INSTRUMENT *p = PlataformaTIFF(md);
    if (!p) return 0;
    double lon, lat;
    // Both angles are converted before either is stored, so a failure here leaves the position
    // untouched.
    if (!AnglesGPSTIFF(d->GPSLongitude, &lon) || !AnglesGPSTIFF(d->GPSLatitude, &lat)) return 0;
    // A reference the file does not give leaves the value as it stands.
    static const RefGPSTIFF kLon = {"GPSLongitudeRef", "GPSLongitude", "E", "W", kMsgLongitudsTIFF},
                            kLat = {"GPSLatitudeRef", "GPSLatitude", "N", "S", kMsgLatitudsTIFF};
    // "X" stands for a missing reference and skips the signing. With a reference that is neither
    // "X" nor one of the two expected, the coordinate is not stored and the other one is still
    // tried.
    if (!strcmp(d->GPSLongitudeRef, "X") || SignaCoordenadaGPSTIFF(md, kLon, d->GPSLongitudeRef, &lon))
        p->InstrumentPosition[0] = lon;
    if (!strcmp(d->GPSLatitudeRef, "X") || SignaCoordenadaGPSTIFF(md, kLat, d->GPSLatitudeRef, &lat))
        p->InstrumentPosition[1] = lat;
    if (d->GPSAltitude[1]) {
        double alt = double(d->GPSAltitude[0]) / d->GPSAltitude[1];
        static const RefGPSTIFF kAlt = {"GPSAltitudeRef", "GPSAltitude", "0", "1", kMsgAltitudsTIFF};
        if (d->GPSAltitudeRef <= 1) {
            // The numeric reference becomes a one-character text so that the altitude can share
            // the signing of the angles. With reference 1, an altitude of 50 becomes -50. The 3
            // bytes match the limit used when the reference is rewritten.
            char ref[3] = {char('0' + d->GPSAltitudeRef), 0, 0};
            SignaCoordenadaGPSTIFF(md, kAlt, ref, &alt);
            // Takes back the reference, which the signing may have changed from "0" to "1".
            d->GPSAltitudeRef = (uint8_t)(ref[0] - '0');
        }
        p->InstrumentPosition[2] = alt;
    }
    free(p->font_InstrumentPosition.text);
    // The pointer is cleared after the free, and the source is then given by a message id instead
    // of a text.
    p->font_InstrumentPosition.text = nullptr;
    p->font_InstrumentPosition.tipus = 0;
    p->font_InstrumentPosition.IdMissatge = kMsgFontGPSTIFF;
    CopiaCadenaAcotada(p->SRHInstrumentPosition.HorizontalSystemIdentifier, "lat/long-WGS84",
                       sizeof p->SRHInstrumentPosition.HorizontalSystemIdentifier);
    return 1;
}
