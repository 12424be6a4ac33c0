// The reference-system getters and keys of the metadata documents: the kind and identifier of the
// horizontal system (also as an OGC URI), axes, units and their names, the distortion factor of the
// graphic system, resolution, cell size and equivalent scale of the layer and of each band, the projection,
// datum and ellipsoid of the system read from the catalogue, and the vertical units.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "general/cadenes.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/unitats.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_extensio.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_text.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/ids_sr.h"
#include "rel/BDGneric.h"

namespace {

// Pairs a unit symbol with the message that describes it. DonaDescripcioUnitats walks the rows in
// order and takes the first one equivalent to the given units. The micro and degree signs are
// written as single bytes (B5 and B0), so a UTF-8 re-encoding of these literals would change what
// is compared.
const struct {
    const char *nom;
    uint16_t missatge;
} kUnitats[] = {{"nm", 1528}, {"\xB5m", 1529}, {"mm", 1515},  {"cm", 1516},   {"dm", 1517},
                {"m", 1518},  {"dam", 1519},   {"hm", 1520},  {"km", 1521},   {"inch", 1522},
                {"ft", 1523}, {"yd", 1527},    {"S.M.", 1525}, {"N.M.", 1526}, {"\xB0", 1524}};

// Fifteen significant digits are as many as a double keeps for any decimal number, so the rounding
// noise of the binary value stays out of the text: a sum of 0.1 and 0.2 reads 0.3, not
// 0.30000000000000004.
std::string Xifres15(double v)
{
    char text[64];
    RealACadenaXifresSignificatives(text, 15, v);
    TreuZerosDecimalsFinals(text);
    return text;
}

// Accepts null as an empty text. Only spaces and tabs at the end are removed; callers test the
// result for empty before they put a separating space in front of it.
std::string SenseBlancsFinals(const char *t)
{
    std::string s = t ? t : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// The note that accompanies layer values when the layer has more than one band. It brings its own
// leading space, so callers append it directly, and it is empty for zero or one band.
std::string NotaModal(const METADADES_CAPA *md, int llengua)
{
    return DonaNombreBandesMD(md) > 1 ? std::string(" ") + stb(0, 1162, llengua) : "";
}

// Also demands a descriptor, so a band table without one is treated like any other kind of table.
bool EsTaulaBandes(const METADADES_CAPA *md) { return md->taula.TipusBD == BD_BANDES && md->taula.descriptor; }

// Only a system without georeference holds separate units for the Y axis; for the other kinds the
// X units serve both axes, and unitatsY is not consulted.
const char *UnitatsY(const METADADES_CAPA *md)
{
    return md->SRH.tipus == SRH_SENSE_GEOREF ? md->SRH.unitatsY : md->SRH.unitats;
}

// Null when the layer has no system loaded. Parametre and the catalogue keys depend on that test.
const SISTEMA_REFERENCIA *Sistema(const METADADES_CAPA *md) { return md->SRH.SistemaReferencia; }

// A parameter's units; a parameter built without them (the Transverse Mercator of a UTM zone) takes those
// of its row of the projection parameters' catalogue, so that an angle held in radians is still written in
// the degrees the catalogue gives it.
std::string UnitatsParametre(const PROJECCIO &prj, const PARAMETRE_PROJECCIO &p)
{
    // Units held by the parameter itself win, and the catalogue is not opened for them.
    if (!EsCadenaBuida(p.Unitats)) return p.Unitats;
    if (ObreTaulesCatalegSR(CATALEG_SR_PARPRJ) == 1) return "";
    char nom[128], unitats[128];
    // Row d is the d-th parameter listed for this projection. The scan ends at the first row that
    // cannot be read or after 64 rows, and the name must match exactly, case included. With no
    // match the units stay empty, and the value is then written without conversion to degrees.
    for (int d = 0; d < 64; d++) {
        if (!LlegeixCampCatalegSR(nom, sizeof nom - 1, "ID_PARPRJ", prj.Nom, d, CATALEG_SR_PARPRJ, nullptr, nullptr, 1))
            break;
        if (strcmp(nom, p.Nom)) continue;
        return LlegeixCampCatalegSR(unitats, sizeof unitats - 1, "UNITATS", prj.Nom, d, CATALEG_SR_PARPRJ, nullptr,
                                    nullptr, 1)
                   ? unitats
                   : "";
    }
    return "";
}

// The one place where a parameter index is checked. It gives null without a loaded system, without
// a parameter list or past its end, so the key functions can pass Index1 straight from the
// template and need only test for null.
const PARAMETRE_PROJECCIO *Parametre(const METADADES_CAPA *md, uint32_t i)
{
    const SISTEMA_REFERENCIA *sr = Sistema(md);
    if (!sr || !sr->Projeccio.Parametres || i >= sr->Projeccio.NParametres) return nullptr;
    return &sr->Projeccio.Parametres[i];
}

// "%.8E" (or "%.15E") with the trailing zeros of the mantissa removed; exactly 0 gives empty.
char *Exponencial(double v, int decimals)
{
    // Zero is tested first because it stands for a parameter without a value and would otherwise
    // be written as 0E+00.
    if (v == 0.0) return CadenaBuidaMD;
    char text[64];
    snprintf(text, sizeof text, "%.*E", decimals, v);
    std::string s = text;
    // The mantissa is trimmed apart from the exponent, since the zeros of the exponent are
    // significant. With 8 decimals, 0.0000015 prints as 1.50000000E-06 and becomes 1.5E-06; 2
    // prints as 2.00000000E+00, loses its zeros and then the bare point, and becomes 2E+00.
    size_t e = s.find('E');
    std::string mantissa = s.substr(0, e), exponent = s.substr(e);
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    return CopiaValorMD(mantissa + exponent);
}

// The yes and no messages may carry an ampersand, as the captions of dialog buttons do to mark the
// shortcut letter. The first one is removed so that it does not reach the document.
char *SiNoHtmMdSistemaReferencia(bool si, int llengua)
{
    std::string t = stb(0, si ? 534 : 535, llengua);
    size_t amp = t.find('&');
    if (amp != std::string::npos) t.erase(amp, 1);
    return CopiaValorMD(t);
}

} // namespace

char *DonaDescripcioUnitats(const char *unitats, int llengua)
{
    if (!unitats || EsCadenaBuida(unitats)) return CadenaBuidaMD;
    // Units stated as unknown get a message of their own before the table is searched. Its first
    // letter is put in upper case, and the cast to unsigned char keeps toupper defined for
    // accented letters, which are negative in a signed char.
    if (!strcmp(unitats, "?") || !_stricmp(unitats, "unknown")) {
        std::string t = stb(0, 1630, llengua);
        if (!t.empty()) t[0] = (char)toupper((unsigned char)t[0]);
        return CopiaValorMD(t);
    }
    for (const auto &u : kUnitats)
        if (SonUnitatsEquivalents(unitats, u.nom)) return CopiaValorMD(stb(0, u.missatge, llengua));
    // Units that match no row are not lost: they are written as they came.
    return CopiaValorMD(unitats);
}

// Any kind other than local or without georeference falls to message 1632, the same division that
// HiHaHorizontalSystemCartographic makes.
char *DonaTipusSistemaHoritzontal(uint8_t tipus, int llengua)
{
    return CopiaValorMD(stb(0, tipus == SRH_LOCAL ? 1633 : tipus == SRH_SENSE_GEOREF ? 50305 : 1632, llengua));
}

char *DonaIdentificadorSistema(const char *id, int uri)
{
    if (!id || EsCadenaBuida(id)) return CadenaBuidaMD;
    if (!uri) return CopiaValorMD(id);
    // The conversion rewrites its buffer in place, so it works on a copy cut to 80 characters.
    // When it reports that it could not convert, the whole original identifier is returned, not
    // the copy.
    char text[81];
    snprintf(text, sizeof text, "%s", id);
    if (!ConverteixIdAURL(text, sizeof text)) return CopiaValorMD(id);
    return CopiaValorMD(text);
}

// Serves both axes (y chooses) and both styles: with amb_unitats the units and the band note
// follow the number, without it the bare number is left for ISO elements. A resolution within 1e-9
// of zero, or an undefined one, gives empty.
static char *DonaResolucioMD(const METADADES_CAPA *md, int y, int amb_unitats, int llengua)
{
    const double r = y ? md->SRH.ResolutionY : md->SRH.resolution;
    if (std::fabs(r) <= 1e-9 || !EsValorDefinit(r)) return CadenaBuidaMD;
    std::string t = Xifres15(r);
    if (amb_unitats) {
        std::string u = SenseBlancsFinals(md->SRH.ResolutionUnits);
        if (!u.empty()) t += " " + u;
        t += NotaModal(md, llengua);
    }
    return CopiaValorMD(t);
}

static char *DonaCostatCellaMD(const METADADES_CAPA *md, int y, int amb_unitats, int llengua)
{
    const double c = y ? md->VisioGeneral.AspectesTecnics.AlcadaCella : md->VisioGeneral.AspectesTecnics.AmpladaCella;
    // A zero side is answered with a message instead of a number, even when the bare form is asked
    // for. ValorSrBanda treats the same case differently, as not applicable.
    if (c == 0.0) return CopiaValorMD(stb(0, 1126, llengua));
    if (!EsValorDefinit(c)) return CadenaBuidaMD;
    std::string t = Xifres15(c);
    if (amb_unitats) {
        std::string u = SenseBlancsFinals(y ? UnitatsY(md) : md->SRH.unitats);
        if (!u.empty()) t += " " + u;
        t += NotaModal(md, llengua);
    }
    return CopiaValorMD(t);
}

// For 25000 the ISO form is the plain 25000 and the other is 1:25000 followed by the note, which
// the ISO form ignores. Zero means that no scale is given.
static char *DonaDenominadorEscalaMD(int32_t d, int iso, const std::string &nota)
{
    if (d == 0) return CadenaBuidaMD;
    if (iso) return CopiaValorMD(std::to_string(d));
    return CopiaValorMD("1:" + std::to_string(d) + nota);
}

namespace {

// The keys of the horizontal system: its definition, units, resolution, cell sides and scale.
char *ValorSrHoritzontal(const std::string &k, const ARGS_CLAU_MD &a)
{
    const METADADES_CAPA *md = a.md;
    const int ll = a.LlenguaMissatges;
    const SRH_CAPA &s = md->SRH;
    // Returns null only for a key it does not know. A known key without a value gives
    // CadenaBuidaMD or the not-applicable value, so the two outcomes must not be mixed when a key
    // is added.
    if (k == "HiHaHorizontalSystemCartographic")
        return ValorSiMD(s.tipus != SRH_LOCAL && s.tipus != SRH_SENSE_GEOREF, a);
    if (k == "HorizontalSystemDefinition") return DonaTipusSistemaHoritzontal(s.tipus, ll);
    if (k == "HorizontalSystemIdentifier") return DonaIdentificadorSistema(s.HorizontalSystemIdentifier, 0);
    if (k == "HorizontalSystemIdentifierEPSGSiPots" || k == "HorizontalSystemIdentifierComAURIEPSG")
        return DonaIdentificadorSistema(s.HorizontalSystemIdentifier, 1);
    if (k == "AxisLabels") return CopiaValorMD(!_stricmp(s.unitats, "deg") ? "Lat Long" : "X Y");
    if (k == "DescUnitats") return DonaDescripcioUnitats(s.unitats, ll);
    if (k == "Unitats") return CopiaValorMD(s.unitats);
    if (k == "UnitatsY") return CopiaValorMD(UnitatsY(md));
    if (k == "DescUnitatsY") return DonaDescripcioUnitats(UnitatsY(md), ll);
    // Y units are worth showing only where the system can hold separate ones and they really
    // differ; the comparison is of the exact text, so "m" and "M" count as different.
    if (k == "DescUnitatsYSiDifX")
        return s.tipus == SRH_SENSE_GEOREF && strcmp(s.unitatsY, s.unitats) ? DonaDescripcioUnitats(s.unitatsY, ll) : CadenaBuidaMD;
    // A factor equal to 1 distorts nothing and is left out, like an undefined one or that of a
    // georeferenced system.
    if (k == "FactorDistorsio")
        return s.tipus == SRH_SENSE_GEOREF && !DoublesIguals(s.FactorDistorsio, 1.0) && EsValorDefinit(s.FactorDistorsio)
                   ? CopiaValorMD(Xifres15(s.FactorDistorsio))
                   : CadenaBuidaMD;
    if (k == "resolution") return DonaResolucioMD(md, 0, 1, ll);
    if (k == "resolutionISO") return DonaResolucioMD(md, 0, 0, ll);
    // Both keys share the branch: the comparison passed as amb_unitats is 1 for the plain key and
    // 0 for the _ISO one, which therefore gets neither units nor note.
    if (k == "ResolutionYSiDifX" || k == "ResolutionYSiDifX_ISO")
        return DoublesIguals(s.resolution, s.ResolutionY) ? ValorNoAplicableMD(a) : DonaResolucioMD(md, 1, k == "ResolutionYSiDifX", ll);
    if (k == "ResolutionY") return DonaResolucioMD(md, 1, 1, ll);
    if (k == "ResolutionY_ISO") return DonaResolucioMD(md, 1, 0, ll);
    if (k == "DescResolutionUnits") {
        char *d = DonaDescripcioUnitats(s.ResolutionUnits, ll);
        // Compares the pointer with the shared empty value, not the text. Leaving here keeps the
        // band note from appearing alone after an empty description.
        if (d == CadenaBuidaMD) return d;
        std::string t = std::string(d) + NotaModal(md, ll);
        AlliberaValorMD(d);
        return CopiaValorMD(t);
    }
    if (k == "ResolutionUnits" || k == "ResolutionUnitsNoInfoModal") {
        // Units are dropped only when both resolutions are exactly zero; a resolution in one axis
        // is enough to keep them.
        if (s.resolution == 0.0 && s.ResolutionY == 0.0) return CadenaBuidaMD;
        std::string t = s.ResolutionUnits;
        if (k == "ResolutionUnits" && !t.empty()) t += NotaModal(md, ll);
        return CopiaValorMD(t);
    }
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    if (k == "ClauDeduida_CostatCellaYSiDifX")
        return DoublesIguals(at.AmpladaCella, at.AlcadaCella) ? ValorNoAplicableMD(a) : DonaCostatCellaMD(md, 1, 1, ll);
    if (k == "ClauDeduida_CostatCellaY") return DonaCostatCellaMD(md, 1, 1, ll);
    if (k == "ClauDeduida_CostatCellaYNoUnitsNiInfoModal") return DonaCostatCellaMD(md, 1, 0, ll);
    if (k == "ClauDeduida_CostatCella") return DonaCostatCellaMD(md, 0, 1, ll);
    if (k == "ClauDeduida_CostatCellaNoUnitsNiInfoModal") return DonaCostatCellaMD(md, 0, 0, ll);
    if (k == "EquivalentScaleDenominator")
        return DonaDenominadorEscalaMD(s.EquivalentScaleDenominator, 0, NotaModal(md, ll));
    if (k == "EquivalentScaleDenominatorISO") return DonaDenominadorEscalaMD(s.EquivalentScaleDenominator, 1, "");
    return nullptr;
}

// The same keys for one band of a band table (Index1); not applicable to other tables.
char *ValorSrBanda(const std::string &k, const ARGS_CLAU_MD &a)
{
    const METADADES_CAPA *md = a.md;
    const int ll = a.LlenguaMissatges;
    static const char *const claus[] = {"resolution",
                                        "ResolutionY",
                                        "ResolutionYSiDifX",
                                        "DescResolutionUnits",
                                        "ResolutionUnits",
                                        "ClauDeduida_CostatCella",
                                        "ClauDeduida_CostatCellaY",
                                        "ClauDeduida_CostatCellaYSiDifX",
                                        "EquivalentScaleDenominator",
                                        "EquivalentScaleDenominatorISO"};
    // The key is looked up before the table kind is tested. In the opposite order, other
    // ATTRIBUTE_DATA:CAMP keys would be answered here as not applicable for tables without bands,
    // instead of getting the null that says they are not of this family.
    bool conegut = false;
    for (const char *x : claus) conegut = conegut || k == x;
    if (!conegut) return nullptr;
    if (!EsTaulaBandes(md)) return ValorNoAplicableMD(a);
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, a.Index1);
    if (!b) return CadenaBuidaMD;
    // The rules of DonaResolucioMD applied to the band's own fields. The band note is absent
    // because the value already belongs to a single band.
    auto resolucio = [&](double r) {
        if (std::fabs(r) <= 1e-9 || !EsValorDefinit(r)) return CadenaBuidaMD;
        std::string u = SenseBlancsFinals(b->UnitatsResolucio);
        return CopiaValorMD(Xifres15(r) + (u.empty() ? "" : " " + u));
    };
    // The sides are the band's, but their units come from the layer's horizontal system.
    auto costat = [&](double v, bool y) {
        if (v == 0.0) return ValorNoAplicableMD(a);
        if (!EsValorDefinit(v)) return CadenaBuidaMD;
        std::string u = SenseBlancsFinals(y ? UnitatsY(md) : md->SRH.unitats);
        return CopiaValorMD(Xifres15(v) + (u.empty() ? "" : " " + u));
    };
    if (k == "resolution") return resolucio(b->resolucio);
    if (k == "ResolutionY") return resolucio(b->resolucioY);
    if (k == "ResolutionYSiDifX") return DoublesIguals(b->resolucio, b->resolucioY) ? ValorNoAplicableMD(a) : resolucio(b->resolucioY);
    if (k == "DescResolutionUnits") return DonaDescripcioUnitats(b->UnitatsResolucio, ll);
    if (k == "ResolutionUnits")
        return b->resolucio == 0.0 && b->resolucioY == 0.0 ? ValorNoAplicableMD(a) : CopiaValorMD(b->UnitatsResolucio);
    if (k == "ClauDeduida_CostatCella") return costat(b->AmpladaCella, false);
    if (k == "ClauDeduida_CostatCellaY") return costat(b->AlcadaCella, true);
    if (k == "ClauDeduida_CostatCellaYSiDifX")
        return DoublesIguals(b->AmpladaCella, b->AlcadaCella) ? ValorNoAplicableMD(a) : costat(b->AlcadaCella, true);
    // Only the two scale keys are left at this point. A key added to claus without a branch above
    // would end here and be answered with the scale denominator.
    return DonaDenominadorEscalaMD(b->EquivalentScaleDenominator, k == "EquivalentScaleDenominatorISO", "");
}

// The ISO name of the projection parameter at Index1 as an opening or closing XML tag (not escaped again).
char *ValorSrEtiquetaParametre(bool fi, const ARGS_CLAU_MD &a, int *sense_escapar)
{
    const METADADES_CAPA *md = a.md;
    *sense_escapar = 1;
    const PARAMETRE_PROJECCIO *p = Parametre(md, a.Index1);
    if (!p || !p->NomISO || EsCadenaBuida(p->NomISO)) return CadenaBuidaMD;
    // The name is escaped on its own and the angle brackets are added afterwards, which is why the
    // caller is told not to escape the result: a second pass would turn the tag into visible text.
    char *nom = EscapaTextPerSortida(CopiaValorMD(p->NomISO), a.TipusSortida);
    std::string tag = std::string(fi ? "</" : "<") + nom + ">";
    AlliberaValorMD(nom);
    // Resolving the key has a side effect: each opening tag of these two parameters adds one to
    // the shared NParamsProjeccioMD. Closing tags are left out so that a pair counts once, and
    // resolving the same opening tag twice counts it twice.
    if (!fi && (tag == "<falseEasting>" || tag == "<falseNorthing>")) NParamsProjeccioMD++;
    return CopiaValorMD(tag);
}

// The projection of the loaded system in the catalogue: its name, properties and parameters (Index1).
std::optional<char *> ValorSrProjeccio(const std::string &clau, const ARGS_CLAU_MD &a, const SISTEMA_REFERENCIA &sr)
{
    const METADADES_CAPA *md = a.md;
    const int ll = a.LlenguaMissatges;
    // An empty optional means that the key is not one of the projection's, and the caller goes on
    // to the datum and ellipsoid. A recognised key without a value returns CadenaBuidaMD inside
    // the optional and ends the search.
    const PROJECCIO &prj = sr.Projeccio;
    const uint32_t f = prj.Propietats;
    if (clau == "M_PRJ:ID_PRJ") return CopiaValorMD(prj.Nom);
    if (clau == "M_PRJ:DESC_PRJ") return CopiaValorMD(prj.Descripcio);
    if (clau == "M_VALPRJ:IdVal") {
        // Only what follows the first colon is the identifier of the instance, so "A:31" gives
        // "31"; without a colon the whole text is used.
        const char *dos_punts = strchr(prj.Instancia, ':');
        return CopiaValorMD(dos_punts ? dos_punts + 1 : prj.Instancia);
    }
    if (clau == "M_VALPRJ:DescripcioVal") return CopiaValorMD(prj.Descriptor);
    // With no property flag set nothing is known about the projection, so its property keys stay
    // empty instead of answering no. The name and description do not depend on the flags and have
    // to be answered before this line.
    if (clau.rfind("M_PRJ:", 0) == 0 && f == 0) return CadenaBuidaMD;
    if (clau == "M_PRJ:EQUIVALENT") {
        // The whole mask is required for a plain yes. Flags that cover it only in part go on to
        // the approximate and by-zones answers, and no is left for when none of them is set.
        if ((f & PRJ_EQUIVALENT) == PRJ_EQUIVALENT) return SiNoHtmMdSistemaReferencia(true, ll);
        if (f & PRJ_EQUIVALENT_APROX) return CopiaValorMD(stb(0, 1107, ll));
        if (f & PRJ_EQUIVALENT_ZONES) return CopiaValorMD(stb(0, 1108, ll));
        return SiNoHtmMdSistemaReferencia(false, ll);
    }
    if (clau == "M_PRJ:EQUIDISTAN") {
        if ((f & PRJ_EQUIDISTANT) == PRJ_EQUIDISTANT) return SiNoHtmMdSistemaReferencia(true, ll);
        if (f & PRJ_EQUIDISTANT_APROX) return CopiaValorMD(stb(0, 1107, ll));
        if (f & PRJ_EQUIDISTANT_DIRECCIONS) return CopiaValorMD(stb(0, 1125, ll));
        return SiNoHtmMdSistemaReferencia(false, ll);
    }
    if (clau == "M_PRJ:CONFORME") {
        if (f & PRJ_CONFORME) return SiNoHtmMdSistemaReferencia(true, ll);
        if (f & PRJ_CONFORME_ZONES) return CopiaValorMD(stb(0, 1108, ll));
        return SiNoHtmMdSistemaReferencia(false, ll);
    }
    if (clau == "M_PRJ:ESFERICA") return SiNoHtmMdSistemaReferencia(f & PRJ_ESFERICA, ll);
    if (clau == "M_PRJ:ELLIPSDAL") return SiNoHtmMdSistemaReferencia(f & PRJ_ELLIPSOIDAL, ll);
    if (clau.rfind("M_PARPRJ:", 0) == 0 || clau == "M_VALPRJ:Valor") {
        const PARAMETRE_PROJECCIO *p = Parametre(md, a.Index1);
        if (!p) return CadenaBuidaMD;
        if (clau == "M_PARPRJ:DESPARPRJ") return CopiaValorMD(p->Descripcio);
        if (clau == "M_PARPRJ:ID_PARPRJ") return CopiaValorMD(p->Nom);
        // Needed for the value as well as for the units key, because the units decide whether the
        // number is converted from radians.
        const std::string unitats = UnitatsParametre(prj, *p);
        // The catalogue marks degrees with the degree sign itself.
        const bool graus = SonUnitatsEquivalents(unitats.c_str(), "deg") || unitats == "\xB0";
        if (clau == "M_PARPRJ:UNITATS") return graus ? CopiaValorMD("\xB0") : CopiaValorMD(unitats.c_str());
        // The hemisphere is stored as a number but shown as a letter: zero is N and anything else
        // S. It has to be caught before the numeric formatting below.
        if (!_stricmp(p->Nom, "hemisphere")) return CopiaValorMD(p->Valor != 0.0 ? "S" : "N");
        char text[64];
        // Angles are held in radians and multiplied by 180/pi: 0.05235987755983 becomes 3.000000,
        // and then 3 once its zeros are trimmed. The format keeps six decimals at most, so smaller
        // parts of a value are rounded away.
        snprintf(text, sizeof text, "%f", graus ? p->Valor * 57.29577951308232 : p->Valor);
        TreuZerosDecimalsFinals(text);
        return CopiaValorMD(text);
    }
    return std::nullopt;
}

// The datum and the ellipsoid of the loaded system in the catalogue.
char *ValorSrDatumEllipsoide(const std::string &clau, const ARGS_CLAU_MD &a, const SISTEMA_REFERENCIA &sr)
{
    const int ll = a.LlenguaMissatges;
    const DATUM &dtm = sr.Datum;
    const ELLIPSOIDE &el = sr.Ellipsoide;
    if (clau == "M_PARDTM:ID_DATUM") return CopiaValorMD(dtm.IdDatum);
    if (clau == "M_DATUM:ID_GRUP") return CopiaValorMD(dtm.IdGrup);
    if (clau == "M_DATUM:DESC_DATUM") return CopiaValorMD(dtm.Descripcio);
    if (clau == "M_PARDTM:LLOCS") return CopiaValorMD(dtm.Llocs);
    if (clau == "M_PARDTM:SRC") return CopiaValorMD(dtm.Font);
    static const char *const deltes[] = {"M_PARDTM:DELTA_X", "M_PARDTM:DELTA_Y", "M_PARDTM:DELTA_Z"};
    static const char *const sigmes[] = {"M_PARDTM:S_DELTA_X", "M_PARDTM:S_DELTA_Y", "M_PARDTM:S_DELTA_Z"};
    for (int i = 0; i < 3; i++) {
        // Relies on the X, Y and Z shifts being consecutive in Directe from DATUM_DX, in the order
        // of the two key lists; SigmesDirecte follows the same order from 0.
        if (clau == deltes[i]) return CopiaTextReal15(dtm.Directe[DATUM_DX + i]);
        if (clau == sigmes[i]) return CopiaTextReal15(dtm.SigmesDirecte[i]);
    }
    if (clau == "M_PARDTM:OMEGA") return Exponencial(dtm.Directe[DATUM_OMEGA], 8);
    if (clau == "M_PARDTM:FI") return Exponencial(dtm.Directe[DATUM_FI], 8);
    if (clau == "M_PARDTM:KAPPA") return Exponencial(dtm.Directe[DATUM_KAPPA], 8);
    // The scale is written with 15 decimals of mantissa, against the 8 of the rotations, so that
    // its small differences are not rounded off. A zero in any of the four gives an empty text.
    if (clau == "M_PARDTM:ESCALAT") return Exponencial(dtm.Directe[DATUM_ESCALA], 15);
    if (clau == "M_PARDTM:N_SAT") return dtm.NSatellits ? CopiaValorMD(std::to_string(dtm.NSatellits)) : CadenaBuidaMD;
    if (clau == "M_ELLIP:ID_ELLIP") return CopiaValorMD(el.IdEllip);
    if (clau == "M_ELLIP:DESC_ELLIP") return CopiaValorMD(el.Descripcio);
    if (clau == "M_ELLIP:SRC") return CopiaValorMD(el.Font);
    // The kind of figure is deduced from the inverse flattening alone: zero, which a sphere has
    // for want of any flattening, selects the second message.
    if (clau == "M_ELLIP:ClauDeduidaTipus") return CopiaValorMD(stb(0, el.InvAplanament != 0.0 ? 1617 : 1622, ll));
    if (clau == "M_ELLIP:SMAJORAXIS") return CopiaTextRealNoNul(el.a);
    if (clau == "M_ELLIP:RELFLATT") return CopiaTextRealNoNul(el.InvAplanament);
    if (clau == "M_ELLIP:HihaEllipsoideISO") {
        // Serves as a presence test for conditional regions: any text means that there is an
        // ellipsoid to describe. The semi-major axis is tried first and the inverse flattening
        // only when that is empty; v is then the shared empty value, so no copy is lost.
        char *v = CopiaTextRealNoNul(el.a);
        return v != CadenaBuidaMD ? v : CopiaTextRealNoNul(el.InvAplanament);
    }
    if (clau == "M_ELLIP:ClauDeduidaRadiPolar") return CopiaTextRealNoNul(el.b);
    if (clau == "M_ELLIP:ClauDeduidaAplanament") return CopiaTextRealNoNul(el.f);
    if (clau == "M_ELLIP:ClauDeduidaExcentricitat") return CopiaTextRealNoNul(el.e);
    return nullptr;
}

} // namespace

char *ValorClauSistemaReferenciaMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar)
{
    const METADADES_CAPA *md = a.md;
    const int ll = a.LlenguaMissatges;
    // Keys are shared out by prefix, and rfind with position 0 is a starts-with test. The helpers
    // receive the key without its prefix, which is how the layer and the bands can use the same
    // short names.
    const std::string h = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:";
    if (clau.rfind(h, 0) == 0) return ValorSrHoritzontal(clau.substr(h.size()), a);
    if (clau == "SPATIAL_REFERENCE_SYSTEM:VERTICAL:DescUnitats") return DonaDescripcioUnitats(md->SRVertical.unitats, ll);
    if (clau == "SPATIAL_REFERENCE_SYSTEM:VERTICAL:Unitats") return CopiaValorMD(md->SRVertical.unitats);
    const std::string c = "ATTRIBUTE_DATA:CAMP:";
    // The result is returned even when it is null, so a field key that ValorSrBanda does not know
    // is not tried against the branches below.
    if (clau.rfind(c, 0) == 0) return ValorSrBanda(clau.substr(c.size()), a);

    // Projection parameters of the loaded system.
    if (clau == "PARAMETRESPROJECCIO:NomISOParametre") {
        const PARAMETRE_PROJECCIO *p = Parametre(md, a.Index1);
        return p ? CopiaValorMD(p->NomISO) : CadenaBuidaMD;
    }
    if (clau == "PARAMETRESPROJECCIO:TagNomISOParametre" || clau == "PARAMETRESPROJECCIO:FiTagNomISOParametre")
        return ValorSrEtiquetaParametre(clau == "PARAMETRESPROJECCIO:FiTagNomISOParametre", a, sense_escapar);

    // Catalogue values of the loaded system.
    const SISTEMA_REFERENCIA *sr = Sistema(md);
    // Has to come before the test for a missing system, since the absence of one is precisely what
    // this key reports.
    if (clau == "HihaGeodes") return ValorSiMD(sr != nullptr, a);
    const bool cataleg = clau.rfind("M_PRJ:", 0) == 0 || clau.rfind("M_VALPRJ:", 0) == 0 ||
                         clau.rfind("M_PARPRJ:", 0) == 0 || clau.rfind("M_PARDTM:", 0) == 0 ||
                         clau.rfind("M_DATUM:", 0) == 0 || clau.rfind("M_ELLIP:", 0) == 0;
    // Separates a foreign key, which gets null, from a catalogue key without a loaded system,
    // which gets the empty value on the next line. Past both tests the helpers can take the system
    // by reference.
    if (!cataleg) return nullptr;
    if (!sr) return CadenaBuidaMD;
    // The test is on the optional, not on the pointer inside it, so an empty projection value is
    // returned as it is and only an unrecognised key passes to the datum and ellipsoid.
    if (auto v = ValorSrProjeccio(clau, a, *sr)) return *v;
    return ValorSrDatumEllipsoide(clau, a, *sr);
}
