// Table, field and band getters of the metadata documents: inside a table block the "fields" of a raster's
// band table are its bands, so every key answers for a DBF field, a band, or (without a description to
// read) an ODBC field with message 9510.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/formtext.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "jpeg/indeximg.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_extensio.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/md_niv2_plataforma.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

// Resolves a key of a metadata document into text for a table, one of its fields or one of a
// raster's bands. ValorClauCampMD tries the stages in order: table keys, the list of known field
// keys, keys shared by fields and bands, band keys and finally radiometry. A null from a stage
// passes the key on, while the shared empty text means the key is known but has no value, so the
// two must not be confused. Values are new copies or CadenaBuidaMD, which must never be freed. The
// last two functions give the thematic tree its associated tables.
char *NoBuit(const char *t) { return t && !EsCadenaBuida(t) ? CopiaValorMD(t) : CadenaBuidaMD; }
char *NoAplicableHtmMdCamps(int llengua) { return CopiaMissatgeMD(1126, llengua); }
// False gives an empty text, not "No", so the key can serve as a condition; SiNoHtmMdCamps is the
// one that spells out both answers.
char *Si(bool cert, int llengua) { return cert ? CopiaMissatgeMD(506, llengua) : CadenaBuidaMD; }

// "Yes" and "No" of the buttons, without their access mark.
char *SiNoHtmMdCamps(bool si, int llengua)
{
    char t[256];
    TreuAmpersand(t, stb(0, si ? 534 : 535, llengua));
    return CopiaValorMD(t);
}

// The message is in the program's current language, unlike the values, which use the document's.
char *Odbc()
{
    MostraMissatgeError(stb(0, 9510, IDIOMA_ACTUAL));
    return CadenaBuidaMD;
}

// A double of a band or its radiometry: 15 significant digits, nothing when undefined.
char *Real(double v) { return CopiaTextReal15(v); }

bool Definit(double v) { return EsValorDefinit(v) != 0; }

// A non-null result also guarantees that the descriptor can be read as a band table.
const BD_GENERICA *Bandes(const BD_TAULA *t)
{
    return t && t->TipusBD == BD_BANDES && t->descriptor ? (const BD_GENERICA *)t->descriptor : nullptr;
}

const char *NomTipusDada(const DESCRIPCIO_BANDA &b) { return b.TipusDada ? b.TipusDada->nom : ""; }

// Tells whether a band's data are indexed. Only the RLE types need the file itself; for the others
// the type code decides.
char *IndexacioBanda(const DESCRIPCIO_BANDA &b, int llengua)
{
    if (!b.TipusDada) return NoAplicableHtmMdCamps(llengua);
    const int codi = b.TipusDada->codi;
    if (EsTipusDadaRLE((int8_t)codi)) {
        if (!b.NomFitxer) return CadenaBuidaMD;
        FILE *f = fopen(b.NomFitxer, "rb");
        if (!f) return CadenaBuidaMD;
        int32_t n = 0, grup = 0;
        // Only the result counts here, and the two outputs are dropped. A negative row count is
        // passed as 0.
        int r = CercaIndexFilesIMG(0, f, nullptr, b.files > 0 ? (uint32_t)b.files : 0, &n, &grup);
        fclose(f);
        return CopiaMissatgeMD(r < 1 ? 1167 : 1166, llengua);
    }
    if (codi == 11) return CopiaMissatgeMD(1167, llengua);
    // The code is split into tens and units: 24 gives 2 and 4 and is accepted, while 26 fails on
    // its units and 62 on its tens.
    const int u = codi % 10, d = codi / 10;
    if (u >= 2 && u <= 5 && (d == 1 || d == 2 || d == 3 || d == 4 || d == 5 || d == 8)) return CopiaMissatgeMD(1166, llengua);
    return NoAplicableHtmMdCamps(llengua);
}

// One angle within its range is enough. With azimuth 400 and elevation 30 the band has
// illumination, yet its azimuth key comes out empty.
bool HiHaIluminacio(const DESCRIPCIO_BANDA &b)
{
    return (b.IluminationAzimuthAngle >= 0 && b.IluminationAzimuthAngle <= 360) ||
           (b.IluminationElevationAngle >= -90 && b.IluminationElevationAngle <= 90);
}

// The special role of a DBF field.
char *EspecialCamp(const BD_TAULA *t, uint32_t i, int ll)
{
    const BDXP *b = DonaBDXPDeBD(t);
    if (!b || !b->Camp) return CadenaBuidaMD;
    if (b->IdGrafic == i) return CopiaMissatgeMD(371, ll);
    // A negative value names no field, so the sign is tested before the conversion to unsigned.
    if (b->IdEntitat >= 0 && (uint32_t)b->IdEntitat == i) return CopiaMissatgeMD(9341, ll);
    // Joins two messages as "first (second)", for the roles that share a first text and differ in
    // the second.
    auto doble = [&](uint16_t a, uint16_t c) { return CopiaValorMD(std::string(stb(0, a, ll)) + " (" + stb(1, c, ll) + ")"); };
    switch (b->Camp[i].TipusCampGeoTopo) {
    case 2: return CopiaValorMD(std::string(stb(0, 1059, ll)) + " X");
    case 3: return CopiaValorMD(std::string(stb(0, 1059, ll)) + " Y");
    case 17: return CopiaValorMD(std::string(stb(0, 1059, ll)) + " Z");
    case 4: return CopiaMissatgeMD(383, ll);
    case 5: return doble(384, 1069);
    case 6: return doble(384, 1070);
    case 7: return CopiaMissatgeMD(385, ll);
    case 8: return CopiaMissatgeMD(386, ll);
    case 9: return CopiaMissatgeMD(381, ll);
    case 10: return CopiaMissatgeMD(382, ll);
    case 11: return doble(387, 1069);
    case 12: return doble(387, 1070);
    case 13: return doble(388, 1069);
    case 14: return doble(388, 1070);
    case 15: return CopiaMissatgeMD(389, ll);
    case 16: return CopiaMissatgeMD(390, ll);
    case 18: return doble(6993, 1069);
    case 19: return doble(6994, 1069);
    case 20: return CopiaMissatgeMD(51271, ll);
    case 21: return CopiaMissatgeMD(1909, ll);
    default: return CadenaBuidaMD;
    }
}

} // namespace

// Lists the bands as "name: description (type)", separated by "; ". A slot of 4 or more leaves the
// description out but keeps the colon, and a band without a type name has no parentheses.
char *DonaDescripcioBandes(const BD_TAULA *taula, uint32_t slot)
{
    const BD_GENERICA *g = Bandes(taula);
    if (!g || !g->banda || !g->nBandes) return CadenaBuidaMD;
    std::string t;
    t.reserve(32767);
    for (uint32_t i = 0; i < g->nBandes; i++) {
        const DESCRIPCIO_BANDA &b = g->banda[i];
        if (i) t += "; ";
        t += b.nom ? b.nom : "";
        t += ": ";
        if (slot < 4) t += b.descripcio[slot];
        if (!EsCadenaBuida(NomTipusDada(b))) t += std::string(" (") + NomTipusDada(b) + ")";
    }
    return CopiaValorMD(t);
}

// Compares each band's two angles with those of the table and stops at the first difference. A
// band table without bands counts as common.
int EsIluminacioComunaBandes(const BD_TAULA *taula, int invers)
{
    const BD_GENERICA *g = Bandes(taula);
    // Returns 0 for the inverse question too, so neither condition holds for a table that is not
    // of bands.
    if (!g) return 0;
    bool comuna = true;
    for (uint32_t i = 0; i < g->nBandes && comuna; i++)
        comuna = DoublesIguals(g->banda[i].IluminationElevationAngle, g->IluminationElevationAngle) &&
                 DoublesIguals(g->banda[i].IluminationAzimuthAngle, g->IluminationAzimuthAngle);
    return invers ? !comuna : comuna;
}

namespace {

// The keys of the table as a whole; null for another key.
char *ValorClauTaulaMD(const std::string &clau, const BD_TAULA *t, int ll, uint32_t slot)
{
    const BD_GENERICA *g = Bandes(t);
    const bool dbf = t->TipusBD == BD_DBF && t->descriptor, odbc = t->TipusBD == BD_ODBC;
    if (clau == "ClauDeduida_JocCaracters") {
        if (g) return NoAplicableHtmMdCamps(ll);
        if (odbc) return Odbc();
        if (!dbf) return CadenaBuidaMD;
        const uint8_t c = DonaJocCaractersBD(t);
        if (c == 0) return CopiaMissatgeMD(1163, ll);
        if (EsLanguageDriverANSI(c)) return CopiaValorMD("Windows ANSI");
        if (EsLanguageDriverOEM850(c)) return CopiaValorMD("DOS OEM-850");
        char s[300];
        // A byte that no earlier test recognises is shown in both bases: 100 appears as "(100,
        // 0x64)" after the message.
        snprintf(s, sizeof s, "%s (%d, 0x%02X)", stb(0, 6524, ll), c, c);
        return CopiaValorMD(s);
    }
    if (clau == "TipusRelacio") {
        if (g) return NoAplicableHtmMdCamps(ll);
        // Indexed by TipusRelacio, so the order matters and is not the numeric one: 0 gives 9253
        // and 1 gives 9248.
        static const uint16_t ids[] = {9253, 9248, 9249, 9250, 9251, 9252, 9254, 9255};
        return t->TipusRelacio < 8 ? CopiaMissatgeMD(ids[t->TipusRelacio], ll) : CadenaBuidaMD;
    }
    if (clau == "ATTRIBUTE_DATA:DescripcioTotesBandesRaster") return DonaDescripcioBandes(t, slot);
    return nullptr;
}

// Whether the key is one of a field or a band.
bool EsClauCampOBandaMD(const std::string &clau)
{
    // A key missing here never reaches the later stages, so a new field or band key must be added
    // to this list as well as to the stage that answers it.
    static const char *const claus_camp[] = {
        "URIDefinicio", "ClauDeduida_TipusCamp", "TipusCompressio", "ClauDeduida_Indexacio", "TractamentVariable",
        "EsHipervincle", "EsContingutIncrustat", "EsExpressio", "unitats", "MostrarUnitats", "DescriptorVisible",
        "visible", "-SEPARA-", "simbolitzable", "CampEspecial", "Hihaestadistica", "min", "max", "HiHaNODATA",
        "NODATA", "NODATADef", "QualitatCamp", "QUALITATISO:CAMP:HihadataQualityInfo", "Radiometria",
        "NoRadiometria", "HihaLongitudOna", "HihaCalibracioRadiancies", "HihaRectaRegressio", "HihaTRadiancies",
        "MinimumWavelength", "MaximumWavelength", "PeakResponse", "DN2L_ScaleFactorCoefficient",
        "DN2L_OffsetCoefficient", "MinL", "MaxL", "unitatsWavelength", "unitatsL", "BitsPerValue", "CalibRadiom",
        "ToneGradation", "Ilumination", "NoIlumination", "IluminationAzimuthAngle", "IluminationElevationAngle"};
    for (const char *c : claus_camp)
        if (clau == c) return true;
    return false;
}

// The keys that a table's field i and a band (b; null for a field) both answer; null for a key that only a
// band's description answers.
char *ValorClauCampOBandaMD(const std::string &clau, const BD_TAULA *t, uint32_t i, const DESCRIPCIO_BANDA *b, int ll,
                      uint32_t slot, int *sense_escapar)
{
    const bool odbc = t->TipusBD == BD_ODBC;
    if (clau == "URIDefinicio") return b ? NoBuit(b->URIDef) : NoBuit(DonaDefinicioURLCampBD(t, i));
    if (clau == "ClauDeduida_TipusCamp" || clau == "TipusCompressio") {
        if (b) return NoBuit(NomTipusDada(*b));
        if (odbc) return Odbc();
        // A type letter without a message is shown as it is.
        switch (char c = DonaTipusCampBD(t, 0, i)) {
        case 'C': return CopiaMissatgeMD(9100, ll);
        case 'D': return CopiaMissatgeMD(9101, ll);
        case 'L': return CopiaMissatgeMD(9102, ll);
        case 'N': return CopiaMissatgeMD(9099, ll);
        default: return CopiaValorMD(std::string(1, c));
        }
    }
    if (clau == "ClauDeduida_Indexacio") return b ? IndexacioBanda(*b, ll) : NoAplicableHtmMdCamps(ll);
    if (clau == "TractamentVariable") {
        if (odbc) return Odbc();
        const uint8_t tv = b ? b->TractamentVariable : DonaTractamentVariableCampBD(t, 0, i);
        // Values other than 1, 2 and 3 give an empty text.
        return tv == 1 ? CopiaMissatgeMD(1130, ll) : tv == 2 ? CopiaMissatgeMD(1155, ll) : tv == 3 ? CopiaMissatgeMD(1154, ll) : CadenaBuidaMD;
    }
    if (clau == "EsHipervincle" || clau == "EsContingutIncrustat" || clau == "EsExpressio") {
        if (odbc) return Odbc();
        // The three flags are read only for a character field whose treatment is 1; bands and
        // other fields answer "not applicable".
        if (b || DonaTipusCampBD(t, 0, i) != 'C' || DonaTractamentVariableCampBD(t, 0, i) != 1) return NoAplicableHtmMdCamps(ll);
        const uint32_t v = clau == "EsHipervincle" ? EsHipervincleCampBD(t, i)
                           : clau == "EsExpressio" ? EsExpressioCampBD(t, i)
                                                   : EsContingutIncrustatCampBD(t, i);
        return SiNoHtmMdCamps(v != 0, ll);
    }
    if (clau == "unitats") return NoBuit(b ? b->unitats : DonaUnitatsCampBD(t, i));
    if (clau == "MostrarUnitats") return SiNoHtmMdCamps((b ? b->MostrarUnitats : DonaMostrarUnitatsCampBD(t, i)) != 0, ll);
    if (clau == "DescriptorVisible" || clau == "visible") {
        // One code answers both keys, differently: 4 gives "Yes" for visible but "No" for
        // DescriptorVisible, and 2 or 3 give "No" and message 9256. Above 4 both are empty.
        const uint8_t v = b ? b->visible : DonaTipusEnllacCampBD(t, i);
        if (clau == "visible") return v == 1 || v == 4 ? SiNoHtmMdCamps(true, ll) : v <= 3 ? SiNoHtmMdCamps(false, ll) : CadenaBuidaMD;
        if (v == 0) return CopiaMissatgeMD(9257, ll);
        if (v == 1) return CopiaMissatgeMD(9258, ll);
        if (v == 2 || v == 3) return CopiaMissatgeMD(9256, ll);
        return v == 4 ? SiNoHtmMdCamps(false, ll) : CadenaBuidaMD;
    }
    // The flag is raised before the slot is tested, so it is set even when the result is empty.
    // The pointer must not be null.
    if (clau == "-SEPARA-") {
        *sense_escapar = 1;
        if (slot >= N_LLENGUES_TEXT) return CadenaBuidaMD;
        if (b) return NoBuit(b->separador.text[slot]);
        return NoBuit(DonaSeparadorCampBD(t, i, (int)slot));
    }
    if (clau == "simbolitzable") {
        if (odbc) return Odbc();
        // A band always counts as symbolizable; a field needs its record and a flag of exactly 1.
        if (b) return SiNoHtmMdCamps(true, ll);
        const BDXP *x = DonaBDXPDeBD(t);
        return SiNoHtmMdCamps(x && x->Camp && x->Camp[i].simbolitzable == 1, ll);
    }
    if (clau == "CampEspecial") {
        if (odbc) return Odbc();
        return b ? CadenaBuidaMD : EspecialCamp(t, i, ll);
    }
    if (clau == "QualitatCamp" || clau == "QUALITATISO:CAMP:HihadataQualityInfo") {
        if (odbc) return Odbc();
        const PARAMETRES_QUALITAT *q = DonaQualitatCampMD(t, i);
        bool si = q && q->n;
        // The band's horizontal quality counts only for the longer key, so QualitatCamp can be
        // empty where the other answers yes.
        if (!si && b && clau != "QualitatCamp") si = b->QualitatHoritzontal.n != 0;
        return Si(si, ll);
    }
    return nullptr;
}

// The keys of a band's statistics, NODATA and illumination, and whether it has radiometry; null for a key of
// its radiometry.
char *ValorClauBandaMD(const std::string &clau, const DESCRIPCIO_BANDA &b, int ll)
{
    // Either limit is enough, and without both the text is empty rather than "No".
    if (clau == "Hihaestadistica")
        return Definit(b.estadistics.Minim) || Definit(b.estadistics.Maxim) ? SiNoHtmMdCamps(true, ll) : CadenaBuidaMD;
    if (clau == "min") return Real(b.estadistics.Minim);
    if (clau == "max") return Real(b.estadistics.Maxim);
    // Three states: 1 is "Yes", 0 is "No" and another value leaves the text empty.
    if (clau == "HiHaNODATA") return b.HiHaNoData == 1 ? SiNoHtmMdCamps(true, ll) : b.HiHaNoData == 0 ? SiNoHtmMdCamps(false, ll) : CadenaBuidaMD;
    if (clau == "NODATA") {
        if (b.HiHaNoData != 1) return CadenaBuidaMD;
        // Written even when it holds the undefined value: it is what the band declares.
        char s[64];
        RealACadenaXifresSignificatives(s, 15, b.NoData);
        std::string t = s;
        // Trailing zeros go only after a decimal point: "-9999.000" becomes "-9999" and "0.500"
        // becomes "0.5", while "100" is kept. A text with an exponent is left alone, since its
        // last zeros may belong to the exponent, as in "1.5e+10".
        if (t.find('.') != std::string::npos && t.find_first_of("eE") == std::string::npos) {
            t.erase(t.find_last_not_of('0') + 1);
            if (t.back() == '.') t.pop_back();
        }
        return CopiaValorMD(t);
    }
    if (clau == "NODATADef") return b.HiHaNoData == 1 ? NoBuit(b.DefinicioNoData) : NoAplicableHtmMdCamps(ll);
    if (clau == "Radiometria") return Si(b.radiometria != nullptr, ll);
    // The exact opposite of the key above: one of the two is filled for each band, so a template
    // can choose a branch without a negation.
    if (clau == "NoRadiometria") return Si(b.radiometria == nullptr, ll);
    if (clau == "Ilumination") return Si(HiHaIluminacio(b), ll);
    if (clau == "NoIlumination") return Si(!HiHaIluminacio(b), ll);
    if (clau == "IluminationAzimuthAngle")
        return b.IluminationAzimuthAngle >= 0 && b.IluminationAzimuthAngle <= 360 ? Real(b.IluminationAzimuthAngle)
                                                                                   : CadenaBuidaMD;
    if (clau == "IluminationElevationAngle")
        return b.IluminationElevationAngle >= -90 && b.IluminationElevationAngle <= 90 ? Real(b.IluminationElevationAngle)
                                                                                       : CadenaBuidaMD;
    return nullptr;
}

// The keys of a band's radiometry.
char *ValorClauRadiometriaMD(const std::string &clau, const RADIOMETRIA_BANDA &r, int ll)
{
    if (clau == "HihaLongitudOna")
        return Si(Definit(r.MinimumWavelength) || Definit(r.MaximumWavelength) || Definit(r.PeakResponse), ll);
    // Covers the next two conditions and adds CalibRadiom: whenever the regression line or the
    // radiance limits are present, this one holds too.
    if (clau == "HihaCalibracioRadiancies")
        return Si(Definit(r.DN2L_ScaleFactorCoefficient) || Definit(r.DN2L_OffsetCoefficient) || Definit(r.MinL) ||
                      Definit(r.MaxL) || r.CalibRadiom != 0,
                  ll);
    if (clau == "HihaRectaRegressio") return Si(Definit(r.DN2L_ScaleFactorCoefficient) || Definit(r.DN2L_OffsetCoefficient), ll);
    if (clau == "HihaTRadiancies") return Si(Definit(r.MinL) || Definit(r.MaxL), ll);
    if (clau == "MinimumWavelength") return Real(r.MinimumWavelength);
    if (clau == "MaximumWavelength") return Real(r.MaximumWavelength);
    if (clau == "PeakResponse") return Real(r.PeakResponse);
    if (clau == "DN2L_ScaleFactorCoefficient") return Real(r.DN2L_ScaleFactorCoefficient);
    if (clau == "DN2L_OffsetCoefficient") return Real(r.DN2L_OffsetCoefficient);
    if (clau == "MinL") return Real(r.MinL);
    if (clau == "MaxL") return Real(r.MaxL);
    if (clau == "unitatsWavelength") return NoBuit(r.unitatsWavelength);
    if (clau == "unitatsL") return NoBuit(r.unitatsL);
    if (clau == "BitsPerValue") return r.BitsPerValue ? CopiaValorMD(std::to_string(r.BitsPerValue)) : CadenaBuidaMD;
    if (clau == "CalibRadiom") return r.CalibRadiom ? CopiaValorMD(std::to_string(r.CalibRadiom)) : CadenaBuidaMD;
    // All bits set marks the absent value, so a 0 is written, unlike in the two keys above.
    if (clau == "ToneGradation")
        return (uint32_t)r.ToneGradation != 0xFFFFFFFFu ? CopiaValorMD(std::to_string((uint32_t)r.ToneGradation)) : CadenaBuidaMD;
    // Empty and not null, because the key has already been recognised by the list.
    return CadenaBuidaMD;
}

} // namespace

// Returns null only for a null table or a key that is not of this family, which leaves the caller
// free to look for it elsewhere.
char *ValorClauCampMD(const std::string &clau, const BD_TAULA *t, uint32_t i, int ll, uint32_t slot,
                      uint8_t TipusSortida, int *sense_escapar)
{
    if (!t) return nullptr;
    const BD_GENERICA *g = Bandes(t);
    const bool odbc = t->TipusBD == BD_ODBC;
    const bool te_camp = t->descriptor && i < DonaNCampsBD(t);
    // Null for a field, and this is how the stages tell a field from a band.
    const DESCRIPCIO_BANDA *b = g && g->banda && i < g->nBandes ? &g->banda[i] : nullptr;

    // Table keys come first because they need no field: they are answered even when the index is
    // out of range.
    if (char *v = ValorClauTaulaMD(clau, t, ll, slot)) return v;
    if (!EsClauCampOBandaMD(clau)) return nullptr;
    if (!te_camp) return CadenaBuidaMD;
    if (char *v = ValorClauCampOBandaMD(clau, t, i, b, ll, slot, sense_escapar)) return v;
    // The rest describe bands only.
    if (!b) {
        // Of the keys that only bands have, the statistics show the ODBC message, NODATADef stays
        // empty and the others answer "not applicable".
        if (odbc && (clau == "Hihaestadistica" || clau == "min" || clau == "max")) return Odbc();
        if (clau == "NODATADef") return CadenaBuidaMD;
        return NoAplicableHtmMdCamps(ll);
    }
    if (char *v = ValorClauBandaMD(clau, *b, ll)) return v;
    // Comes after the band stage, which has to answer Radiometria and NoRadiometria for a band
    // without this record.
    if (!b->radiometria) return CadenaBuidaMD;
    return ValorClauRadiometriaMD(clau, *b->radiometria, ll);
}

// A band whose array is null counts as having no tables whatever its counter says, so a nonzero
// result means the array can be indexed.
uint32_t DonaNTaulesAssociadesMD(const BD_TAULA *taula, uint32_t camp)
{
    if (!taula || !taula->descriptor || camp >= DonaNCampsBD(taula)) return 0;
    if (const BD_GENERICA *g = Bandes(taula)) return g->banda[camp].TaulesAssociades ? g->banda[camp].NTaulesAssociades : 0;
    return DonaNTaulesAssociadesCampBD(taula, camp);
}

// The count above checks the table, the field and the index together. For a band, the result
// points into the band's own array and lives as long as it does.
const BD_TAULA *DonaTaulaAssociadaMD(const BD_TAULA *taula, uint32_t camp, uint32_t i)
{
    if (i >= DonaNTaulesAssociadesMD(taula, camp)) return nullptr;
    if (const BD_GENERICA *g = Bandes(taula)) return &g->banda[camp].TaulesAssociades[i];
    return DonaTaulaAssociadaCampBD(taula, camp, i);
}
