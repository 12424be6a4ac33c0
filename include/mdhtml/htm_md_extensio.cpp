// The extent of a metadata record as document texts. The four bounds of one extent are written with one
// count of decimals, the largest that any of them needs at 15 significant digits (12 for cell centres and
// widths), so that they line up; undefined bounds never reach a text. Texts are composed at their own
// length, so a number of any magnitude is written whole.
#include "mdhtml/htm_md_extensio.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/angles.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/docdvc_comu.h"
#include "metadata/metadades.h"
#include "refsys/crea_sr.h"
#include "refsys/transf_sr.h"
#include "rel/BDGneric.h"

namespace {

const double kNoDefinit = VALOR_INDEFINIT_DOC;
const double kRadiansAGraus = 57.29577951308232;
const uint16_t kNoAplicableHtmMdExtensio = 1126, kIndefinit = 1128, kNotaModalHtmMdExtensio = 1162;

std::string SenseZerosFinals(std::string t)
{
    // The zeros are cut inside the string's own buffer, which leaves its recorded size too long;
    // the resize brings it back to the terminator, so that later appends do not land after a
    // hidden null.
    TreuZerosDecimalsFinals(t.data());
    t.resize(strlen(t.c_str()));
    return t;
}

// Decimals of one value written with n significant digits and its trailing zeros dropped.
int DecimalsValor(double v, int xifres)
{
    char text[64];
    RealACadenaXifresSignificatives(text, xifres, v);
    TreuZerosDecimalsFinals(text);
    return DonaNombreDecimals(text);
}

// NaN needs its own test because it compares unequal to everything, 0 included. Callers take
// either case as a missing cell size and give no centre.
bool MidaNula(double mida) { return mida == 0 || std::isnan(mida); }

enum Eix { EIX_X, EIX_Y };

const char *Unitats(const METADADES_CAPA *md, Eix eix)
{
    // Only a record of type SRH_SENSE_GEOREF can have a different unit on each axis; in the others
    // unitats serves both.
    return eix == EIX_Y && md->SRH.tipus == SRH_SENSE_GEOREF ? md->SRH.unitatsY : md->SRH.unitats;
}

// The number with p decimals, its trailing zeros dropped, then the unit text and, when asked, the note of
// a raster of several bands.
char *TextCoordenada(const METADADES_CAPA *md, double valor, int p, Eix eix, bool amb_unitats, bool amb_nota,
                     int llengua)
{
    // Since the zeros go after formatting, p is an upper limit and not a fixed width: 400000.5
    // with p = 2 is first "400000.50" and ends as "400000.5".
    std::string t = SenseZerosFinals(FormataText("%.*f", p, valor));
    if (amb_unitats) {
        std::string unitats = FormataText(" %s", Unitats(md, eix));
        // With an empty unit the text is a single blank, and trimming it keeps the number free of
        // a trailing space. The trim works in place, so the result is read through c_str(), which
        // stops at the new end.
        TreuBlancsFinals(unitats.data());
        t += unitats.c_str();
        // The note sits inside the units branch, so a text asked for without units never carries
        // it, whatever amb_nota says.
        const BD_GENERICA *bd = DonaBandesCapa(md);
        if (amb_nota && bd && bd->nBandes > 1) t += FormataText(" %s", stb(1, kNotaModalHtmMdExtensio, llengua));
    }
    // The result is either a fresh strdup copy or the CadenaBuidaMD pointer itself.
    // GrausMinutsSegonsMD tells the two apart by address, so keep returning that same pointer for
    // an empty text.
    char *c = strdup(t.c_str());
    return c ? c : CadenaBuidaMD; // missing memory leaves the key empty, without a box
}

// The band of a band key: null with *b set, or the text to give at once.
char *ComprovaBandaHtmMdExtensio(const METADADES_CAPA *md, uint32_t banda, int llengua, const DESCRIPCIO_BANDA **b,
                    bool geografic = false)
{
    *b = nullptr;
    if (!md || !md->taula.descriptor) return CadenaBuidaMD;
    // The table type is tested before DonaBandesCapa is called, because its result is read
    // straight away below. With geografic set, a system of type SRH_LOCAL or SRH_SENSE_GEOREF also
    // gets the not applicable message.
    if (md->taula.TipusBD != BD_BANDES || (geografic && (md->SRH.tipus == SRH_LOCAL || md->SRH.tipus == SRH_SENSE_GEOREF)))
        return CopiaMissatgeMD(kNoAplicableHtmMdExtensio, llengua);
    const BD_GENERICA *bd = DonaBandesCapa(md);
    // Bands count from 0, so an index equal to nBandes is already outside and gives an empty text,
    // not a message.
    if (banda >= bd->nBandes || !bd->banda) return CadenaBuidaMD;
    *b = &bd->banda[banda];
    return nullptr;
}

// Which bound a getter writes.
enum Limit { MIN_X, MAX_X, MIN_Y, MAX_Y };

double Bound(const ENVOLUPANT &e, Limit l) { return l == MIN_X ? e.MinX : l == MAX_X ? e.MaxX : l == MIN_Y ? e.MinY : e.MaxY; }
Eix EixDe(Limit l) { return l == MIN_X || l == MAX_X ? EIX_X : EIX_Y; }

char *TextLimit(const METADADES_CAPA *md, const ENVOLUPANT &e, Limit l, bool amb_nota, int llengua)
{
    double v = Bound(e, l);
    if (!EsValorDefinit(v)) return CadenaBuidaMD;
    // The decimals come from all four bounds, not just the one being written, so a bound is
    // rounded no more coarsely than its neighbours need.
    return TextCoordenada(md, v, DonaDecimalsEnvolupant(e.MinX, e.MaxX, e.MinY, e.MaxY), EixDe(l), true, amb_nota,
                          llengua);
}

// Writes the centre of the outermost cell on the side l asks for. With MinX 400000, MaxX 400100
// and cells 5 wide, MIN_X gives 400002.5 and MAX_X gives 400097.5. A zero or NaN cell size on that
// axis, or an undefined bound, gives an empty text.
char *TextCentre(const METADADES_CAPA *md, const ENVOLUPANT &e, double w, double h, Limit l, bool amb_unitats,
                 bool amb_nota, int llengua)
{
    double mida = EixDe(l) == EIX_X ? w : h;
    if (MidaNula(mida)) return CadenaBuidaMD;
    double v = Bound(e, l);
    if (!EsValorDefinit(v)) return CadenaBuidaMD;
    int p = DonaDecimalsCentresCella(e.MinX, e.MaxX, e.MinY, e.MaxY, w, h);
    // Both moves go inward: half a cell up from a minimum, half a cell down from a maximum.
    v = (l == MIN_X || l == MIN_Y) ? v + mida * 0.5 : v - mida * 0.5;
    return TextCoordenada(md, v, p, EixDe(l), amb_unitats, amb_nota, llengua);
}

// A null cella measures from edge to edge; otherwise it holds the cell width and height, in that
// order, and the measure runs between the outer cell centres. Bounds 400000 and 400100 with cells
// of 5 give 100 in the first case and 95 in the second.
char *TextAmple(const METADADES_CAPA *md, const ENVOLUPANT &e, const double *cella, Eix eix, bool amb_nota,
                int llengua)
{
    double ample, alt;
    int p = cella ? DonaDecimalsAmpleAltCentres(e.MinX, e.MaxX, e.MinY, e.MaxY, cella[0], cella[1], &ample, &alt)
                  : DonaDecimalsAmpleAlt(e.MinX, e.MaxX, e.MinY, e.MaxY, &ample, &alt);
    double v = eix == EIX_X ? ample : alt;
    if (!EsValorDefinit(v)) return CadenaBuidaMD;
    return TextCoordenada(md, v, p, eix, true, amb_nota, llengua);
}

const ENVOLUPANT &Extensio(const METADADES_CAPA *md) { return md->DescEspacial.env; }
double AmpleCella(const METADADES_CAPA *md) { return md->VisioGeneral.AspectesTecnics.AmpladaCella; }
double AltCella(const METADADES_CAPA *md) { return md->VisioGeneral.AspectesTecnics.AlcadaCella; }

char *Principal(const METADADES_CAPA *md, Limit l, int llengua)
{
    return md ? TextLimit(md, Extensio(md), l, true, llengua) : CadenaBuidaMD;
}

char *CentrePrincipal(const METADADES_CAPA *md, Limit l, int llengua, int amb_unitats)
{
    if (!md) return CadenaBuidaMD;
    // One flag rules both the unit and the note, so amb_unitats = 0 yields the bare number.
    return TextCentre(md, Extensio(md), AmpleCella(md), AltCella(md), l, amb_unitats != 0, amb_unitats != 0, llengua);
}

// Band texts are written without the note on several bands, which only the texts of the whole
// record carry.
char *DeBanda(const METADADES_CAPA *md, uint32_t banda, Limit l, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdExtensio(md, banda, llengua, &b)) return r;
    return TextLimit(md, b->DescEspacial.env, l, false, llengua);
}

char *CentreBanda(const METADADES_CAPA *md, uint32_t banda, Limit l, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdExtensio(md, banda, llengua, &b)) return r;
    return TextCentre(md, b->DescEspacial.env, b->AmpladaCella, b->AlcadaCella, l, true, false, llengua);
}

char *AmpleBanda(const METADADES_CAPA *md, uint32_t banda, Eix eix, bool centres, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdExtensio(md, banda, llengua, &b)) return r;
    // The cell size is the band's own, not that of the whole record, since bands are described one
    // by one.
    double cella[2] = {b->AmpladaCella, b->AlcadaCella};
    return TextAmple(md, b->DescEspacial.env, centres ? cella : nullptr, eix, false, llengua);
}

} // namespace

int EsValorDefinit(double valor)
{
    return EsDoubleDefinit(valor) ? 1 : 0;
}

// Undefined bounds are left out of the count, so 1.5, 2.25, 3 and an undefined one give 2; with
// none defined the result is 0.
int DonaDecimalsEnvolupant(double min_x, double max_x, double min_y, double max_y)
{
    int p = 0;
    for (double v : {min_x, max_x, min_y, max_y})
        if (EsValorDefinit(v)) p = std::max(p, DecimalsValor(v, 15));
    return p;
}

int DonaDecimalsCentresCella(double min_x, double max_x, double min_y, double max_y, double ample_cella,
                             double alt_cella)
{
    int p = 0;
    const struct {
        double limit, valor;
        bool compta;
    } candidats[] = {
        {min_x, min_x + ample_cella * 0.5, !MidaNula(ample_cella)},
        {max_x, max_x - ample_cella * 0.5, !MidaNula(ample_cella)},
        {min_y, min_y + alt_cella * 0.5, !MidaNula(alt_cella)},
        {max_y, max_y - alt_cella * 0.5, !MidaNula(alt_cella)},
    };
    // The test is on the bound, because a centre worked out from an undefined bound may no longer
    // be recognised as undefined.
    for (const auto &c : candidats)
        if (c.compta && EsValorDefinit(c.limit)) p = std::max(p, DecimalsValor(c.valor, 12));
    return p;
}

namespace {

// Both measures are handed back even when undefined, so the caller can test them; either pointer
// may be null when only the count is wanted. Twelve digits absorb the residue of the subtraction:
// 0.3 - 0.1 gives 0.19999999999999998, which counts as 0.2, one decimal.
int DecimalsAmpleAlt(double a, double h, double *ample, double *alt)
{
    if (ample) *ample = a;
    if (alt) *alt = h;
    int p = 0;
    for (double v : {a, h})
        if (EsValorDefinit(v)) p = std::max(p, DecimalsValor(v, 12));
    return p;
}

} // namespace

int DonaDecimalsAmpleAlt(double min_x, double max_x, double min_y, double max_y, double *ample, double *alt)
{
    // Each axis stands alone: an undefined X bound spoils the width but leaves the height usable.
    double a = EsValorDefinit(min_x) && EsValorDefinit(max_x) ? max_x - min_x : kNoDefinit;
    double h = EsValorDefinit(min_y) && EsValorDefinit(max_y) ? max_y - min_y : kNoDefinit;
    return DecimalsAmpleAlt(a, h, ample, alt);
}

int DonaDecimalsAmpleAltCentres(double min_x, double max_x, double min_y, double max_y, double ample_cella,
                                double alt_cella, double *ample, double *alt)
{
    // The distance between the outer centres is one cell less than the full width, so a raster one
    // cell wide gives 0.
    double a = !MidaNula(ample_cella) && EsValorDefinit(min_x) && EsValorDefinit(max_x)
                   ? (max_x - ample_cella * 0.5) - (min_x + ample_cella * 0.5)
                   : kNoDefinit;
    double h = !MidaNula(alt_cella) && EsValorDefinit(min_y) && EsValorDefinit(max_y)
                   ? (max_y - alt_cella * 0.5) - (min_y + alt_cella * 0.5)
                   : kNoDefinit;
    return DecimalsAmpleAlt(a, h, ample, alt);
}

char *DonaTextMinX(const METADADES_CAPA *md, int llengua) { return Principal(md, MIN_X, llengua); }
char *DonaTextMaxX(const METADADES_CAPA *md, int llengua) { return Principal(md, MAX_X, llengua); }
char *DonaTextMinY(const METADADES_CAPA *md, int llengua) { return Principal(md, MIN_Y, llengua); }
char *DonaTextMaxY(const METADADES_CAPA *md, int llengua) { return Principal(md, MAX_Y, llengua); }

char *DonaTextMinXCentre(const METADADES_CAPA *md, int llengua, int amb_unitats)
{
    return CentrePrincipal(md, MIN_X, llengua, amb_unitats);
}
char *DonaTextMaxXCentre(const METADADES_CAPA *md, int llengua, int amb_unitats)
{
    return CentrePrincipal(md, MAX_X, llengua, amb_unitats);
}
char *DonaTextMinYCentre(const METADADES_CAPA *md, int llengua, int amb_unitats)
{
    return CentrePrincipal(md, MIN_Y, llengua, amb_unitats);
}
char *DonaTextMaxYCentre(const METADADES_CAPA *md, int llengua, int amb_unitats)
{
    return CentrePrincipal(md, MAX_Y, llengua, amb_unitats);
}

char *DonaTextMinXBanda(const METADADES_CAPA *md, uint32_t banda, int llengua) { return DeBanda(md, banda, MIN_X, llengua); }
char *DonaTextMaxXBanda(const METADADES_CAPA *md, uint32_t banda, int llengua) { return DeBanda(md, banda, MAX_X, llengua); }
char *DonaTextMinYBanda(const METADADES_CAPA *md, uint32_t banda, int llengua) { return DeBanda(md, banda, MIN_Y, llengua); }
char *DonaTextMaxYBanda(const METADADES_CAPA *md, uint32_t banda, int llengua) { return DeBanda(md, banda, MAX_Y, llengua); }

char *DonaTextMinXCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return CentreBanda(md, banda, MIN_X, llengua);
}
char *DonaTextMaxXCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return CentreBanda(md, banda, MAX_X, llengua);
}
char *DonaTextMinYCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return CentreBanda(md, banda, MIN_Y, llengua);
}
char *DonaTextMaxYCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return CentreBanda(md, banda, MAX_Y, llengua);
}

char *DonaTextAmpleX(const METADADES_CAPA *md, int llengua)
{
    return md ? TextAmple(md, Extensio(md), nullptr, EIX_X, true, llengua) : CadenaBuidaMD;
}
char *DonaTextAmpleY(const METADADES_CAPA *md, int llengua)
{
    return md ? TextAmple(md, Extensio(md), nullptr, EIX_Y, true, llengua) : CadenaBuidaMD;
}
char *DonaTextAmpleXCentre(const METADADES_CAPA *md, int llengua)
{
    if (!md) return CadenaBuidaMD;
    double cella[2] = {AmpleCella(md), AltCella(md)};
    return TextAmple(md, Extensio(md), cella, EIX_X, true, llengua);
}
char *DonaTextAmpleYCentre(const METADADES_CAPA *md, int llengua)
{
    if (!md) return CadenaBuidaMD;
    double cella[2] = {AmpleCella(md), AltCella(md)};
    return TextAmple(md, Extensio(md), cella, EIX_Y, true, llengua);
}
char *DonaTextAmpleXBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return AmpleBanda(md, banda, EIX_X, false, llengua);
}
char *DonaTextAmpleYBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return AmpleBanda(md, banda, EIX_Y, false, llengua);
}
char *DonaTextAmpleXCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return AmpleBanda(md, banda, EIX_X, true, llengua);
}
char *DonaTextAmpleYCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return AmpleBanda(md, banda, EIX_Y, true, llengua);
}

// Writes one corner as two numbers without units. A nonzero inferior picks the lower corner, and a
// nonzero extrem takes the edges of the extent instead of the centres of the corner cells. If
// either coordinate is missing the whole text is empty, so half a pair is never written.
char *DonaTextCantonadaGml(const METADADES_CAPA *md, int inferior, int extrem)
{
    if (!md) return CadenaBuidaMD;
    const ENVOLUPANT &e = Extensio(md);
    double x = inferior ? e.MinX : e.MaxX, y = inferior ? e.MinY : e.MaxY;
    if (!EsValorDefinit(x) || !EsValorDefinit(y)) return CadenaBuidaMD;
    int p;
    if (extrem) {
        p = DonaDecimalsEnvolupant(e.MinX, e.MaxX, e.MinY, e.MaxY);
    } else {
        double w = AmpleCella(md), h = AltCella(md);
        // Both sizes are needed here, unlike in TextCentre, because the corner uses both axes at
        // once.
        if (MidaNula(w) || MidaNula(h)) return CadenaBuidaMD;
        p = DonaDecimalsCentresCella(e.MinX, e.MaxX, e.MinY, e.MaxY, w, h);
        x = inferior ? x + w / 2 : x - w / 2;
        y = inferior ? y + h / 2 : y - h / 2;
    }
    // Geographic coordinates go latitude first, as the EPSG axis order of those systems says.
    bool graus = _stricmp(md->SRH.unitats, "deg") == 0;
    // Both numbers keep all p decimals, with no zeros dropped. In degrees, x 1.5 and y 41.25 with
    // p = 2 give "41.25 1.50"; in other units x goes first.
    std::string t = FormataText("%.*f %.*f", p, graus ? y : x, p, graus ? x : y);
    char *c = strdup(t.c_str());
    return c ? c : CadenaBuidaMD;
}

// ---- Geographic bounds ----

namespace {

bool SistemaLocalOGrafic(const METADADES_CAPA *md) { return md->SRH.tipus == SRH_LOCAL || md->SRH.tipus == SRH_SENSE_GEOREF; }

bool EnvolupantDefinit(const ENVOLUPANT &e)
{
    return EsValorDefinit(e.MinX) && EsValorDefinit(e.MaxX) && EsValorDefinit(e.MinY) && EsValorDefinit(e.MaxY);
}

// The box in geographic radians through the record's system (its own, or one built for the call). 0 done.
int TransformaAGeografiques(const METADADES_CAPA *md, ENVOLUPANT *env)
{
    // Holds only a system built in this call. One that belongs to the record is used through sr
    // and must not be released here.
    SISTEMA_REFERENCIA *propi = nullptr;
    const SISTEMA_REFERENCIA *sr = md->SRH.SistemaReferencia;
    if (!sr) {
        char id[MIDA_ID_SRH];
        CopiaCadenaAcotada(id, md->SRH.HorizontalSystemIdentifier, sizeof id);
        sr = propi = CreaSistemaReferencia(id, nullptr, nullptr, 0);
        if (!sr) return 1;
    }
    TRANSFORMACIO_COORD *t = CreaTransformacio(sr, nullptr, TRANSF_DIRECTA | TRANSF_MEITAT_GEODESICA);
    // Starts as failure, so a transformation that could not be created is reported as one.
    int r = 1;
    if (t) {
        r = TransformaEnvolupant(t, env, TRANSF_PUNT_DIRECTE) == 0 ? 0 : 1;
        // The transformation goes before the system it was built from.
        AlliberaTransformacio(t);
    }
    if (propi) AlliberaSistemaReferencia(propi);
    return r;
}

double GrausDe(const METADADES_CAPA *md, Limit l)
{
    if (!md) return kNoDefinit;
    ENVOLUPANT *e = DonaEnvolupantGeografica(md);
    if (!e) return kNoDefinit;
    // Only the bound asked for is turned into degrees, inside the thread's shared box.
    // DonaEnvolupantGeografica fills that box again on each successful call, so the factor is
    // never applied twice, but a pointer kept from an earlier call will see the change.
    double *v = l == MIN_X ? &e->MinX : l == MAX_X ? &e->MaxX : l == MIN_Y ? &e->MinY : &e->MaxY;
    *v *= kRadiansAGraus;
    return *v;
}

// One part of a degrees, minutes and seconds text: "%lf" without trailing decimal zeros, a zero unsigned.
std::string PartGMS(double v) { return SenseZerosFinals(FormataText("%lf", v == 0 ? 0.0 : v)); }

char *TextGMS(double graus)
{
    double g = 0, m = 0, s = 0;
    GrausDecimalsAGrausMinutsSegons(graus, &g, &m, &s);
    // The degree sign is the single byte B0, as in Latin-1, not a UTF-8 sequence. An angle of 41.5
    // is written with 41, 30 and 0 as its three parts.
    std::string t = PartGMS(g) + "\xB0 " + PartGMS(m) + "' " + PartGMS(s) + "''";
    char *c = strdup(t.c_str());
    if (!c) {
        MostraErrorMancaMemoria();
        return CadenaBuidaMD;
    }
    return c;
}

char *TextGeograficPrincipal(const METADADES_CAPA *md, Limit l, int llengua)
{
    if (!md) return CadenaBuidaMD;
    if (SistemaLocalOGrafic(md)) return CopiaMissatgeMD(kNoAplicableHtmMdExtensio, llengua);
    // An undefined bound and a failed transformation both arrive here as the undefined value and
    // leave the text empty.
    double v = GrausDe(md, l);
    if (!EsValorDefinit(v)) return CadenaBuidaMD;
    return TextGMS(v);
}

char *TextGeograficBanda(const METADADES_CAPA *md, uint32_t banda, Limit l, int llengua)
{
    const DESCRIPCIO_BANDA *b;
    if (char *r = ComprovaBandaHtmMdExtensio(md, banda, llengua, &b, true)) return r;
    // A copy is transformed, so the band's record keeps its own coordinates. The whole box goes
    // through even for one bound, since in a projected system a limit in longitude or latitude can
    // depend on both axes.
    ENVOLUPANT e = b->DescEspacial.env;
    // Unlike the texts of the whole record, a band with any undefined bound gets a message and not
    // an empty text.
    if (!EnvolupantDefinit(e)) return CopiaMissatgeMD(kIndefinit, llengua);
    if (TransformaAGeografiques(md, &e) != 0) return CadenaBuidaMD;
    return TextGMS(Bound(e, l) * kRadiansAGraus);
}

} // namespace

// Returns the extent in radians, or null when the system has no geographic form, a bound is
// undefined or the transformation fails. The caller must not free the box, and its contents last
// only until the next call in the same thread.
ENVOLUPANT *DonaEnvolupantGeografica(const METADADES_CAPA *md)
{
    // One box per thread, so that two documents written at once do not share it.
    thread_local ENVOLUPANT geografic;
    if (!md || SistemaLocalOGrafic(md) || !EnvolupantDefinit(md->DescEspacial.env)) return nullptr;
    geografic = md->DescEspacial.env;
    return TransformaAGeografiques(md, &geografic) == 0 ? &geografic : nullptr;
}

// These four give degrees, or the undefined value when there is no geographic box, so test the
// result with EsValorDefinit before using it. Each call transforms the extent anew.
double DonaLongitudOest(const METADADES_CAPA *md) { return GrausDe(md, MIN_X); }
double DonaLongitudEst(const METADADES_CAPA *md) { return GrausDe(md, MAX_X); }
double DonaLatitudSud(const METADADES_CAPA *md) { return GrausDe(md, MIN_Y); }
double DonaLatitudNord(const METADADES_CAPA *md) { return GrausDe(md, MAX_Y); }

char *DonaTextMinLon(const METADADES_CAPA *md, int llengua) { return TextGeograficPrincipal(md, MIN_X, llengua); }
char *DonaTextMaxLon(const METADADES_CAPA *md, int llengua) { return TextGeograficPrincipal(md, MAX_X, llengua); }
char *DonaTextMinLat(const METADADES_CAPA *md, int llengua) { return TextGeograficPrincipal(md, MIN_Y, llengua); }
char *DonaTextMaxLat(const METADADES_CAPA *md, int llengua) { return TextGeograficPrincipal(md, MAX_Y, llengua); }

char *DonaTextMinLonBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return TextGeograficBanda(md, banda, MIN_X, llengua);
}
char *DonaTextMaxLonBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return TextGeograficBanda(md, banda, MAX_X, llengua);
}
char *DonaTextMinLatBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return TextGeograficBanda(md, banda, MIN_Y, llengua);
}
char *DonaTextMaxLatBanda(const METADADES_CAPA *md, uint32_t banda, int llengua)
{
    return TextGeograficBanda(md, banda, MAX_Y, llengua);
}

char *GrausMinutsSegonsMD(double graus)
{
    char *t = TextGMS(graus);
    // Outside callers get null on missing memory, in place of the empty text used within the
    // document.
    return t == CadenaBuidaMD ? nullptr : t;
}
