// The platform and instrument part of a layer's metadata and the radiometry of its bands in REL sections.
#include "metadata/md_niv2_plataforma.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/unitats.h"
#include "geometry/env.h"
#include "metadata/convrel.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

const char *const S_MD_NIV2_PLATAFORMA = SECCIO_PLATAFORMA_REL;

std::string Subseccio(const char *sub)
{
    std::string seccio = S_MD_NIV2_PLATAFORMA;
    seccio += ':';
    seccio += sub;
    return seccio;
}

// A text from the file: "STB#" and a known descriptor gives that message in the current language, an
// unknown one the descriptor itself.
std::string ResolDescriptor(const char *text)
{
    if (_strnicmp(text, "STB#", 4)) return text;
    uint16_t id = stbCercaIDDeDescriptor(text + 4);
    if (id == STB_ID_NO_TROBAT) return text + 4;
    const char *m = stb(0, id, IDIOMA_ACTUAL);
    return m ? m : "";
}

std::string MissioImplicita(const INFO_PLATAFORMA_INSTRUMENT *p)
{
    return ResolDescriptor(p->PlatformShortName) + "-" + p->PlatformSerialIdentifier;
}

// A message number outside the sources allowed for the value becomes a literal of its text.
int ComprovaFontPlataforma(ETIQUETA_STB *e, std::initializer_list<uint16_t> permeses)
{
    if (e->tipus != ETIQUETA_STB_NUMERO) return 0;
    for (uint16_t id : permeses)
        if (e->IdMissatge == id) return 0;
    const char *m = stb(0, e->IdMissatge, IDIOMA_ACTUAL);
    char *text = strdup(m ? m : "");
    if (!text) return 1;
    AlliberaEtiquetaSTB(e);
    e->tipus = ETIQUETA_STB_LITERAL;
    e->text = text;
    return 0;
}

// Reads the label and checks it: bits of the reader.
int LlegeixIComprovaFont(ETIQUETA_STB *e, const char *rel, const char *clau, std::initializer_list<uint16_t> permeses)
{
    if (LlegeixEtiquetaSTB(rel, S_MD_NIV2_PLATAFORMA, clau, e)) return 1;
    if (ComprovaFontPlataforma(e, permeses)) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

std::string TextNumeros(const double *v, int n)
{
    std::string t;
    for (int i = 0; i < n; i++) {
        char b[64];
        if (i) t += ",";
        t += TextRealMD(b, v[i]);
    }
    return t;
}

void ReferenciaBuida(SRH_POSICIO *r, uint8_t tipus)
{
    r->tipus = tipus;
    r->HorizontalSystemIdentifier[0] = 0;
    CopiaCadenaAcotada(r->unitats, "?", sizeof r->unitats);
}

// The reference of a position: the layer's own (key absent or 1) or a sub-section of its own.
int LlegeixReferenciaPosicio(const char *rel, METADADES_CAPA *md, SRH_POSICIO *r, const char *clau_igual,
                             const char *sub, const char *nom_valor, uint8_t tipus)
{
    const char *nom_tipus = tipus == SRH_CARTOGRAFIC ? "Cartographic" : "Local";
    int igual = LlegeixEnterRangINI(rel, S_MD_NIV2_PLATAFORMA, clau_igual, 0, 1, 1);
    if (igual == 1) {
        if (CopiaSRHDeCapa(md, r, tipus == SRH_CARTOGRAFIC ? COPIA_SRH_NOMES_CARTOGRAFIC : COPIA_SRH_NOMES_LOCAL) == 0)
            return 0;
        std::string p = FormataText("%s:%s", nom_valor, "HorizontalSystemDefinition");
        MostraMissatgeErrorId(8001, p.c_str(), nom_tipus, ".");
        ReferenciaBuida(r, tipus);
        return 0x10;
    }
    std::string seccio = Subseccio(sub);
    SRH_CAPA srh{};
    LlegeixSRHCapa(rel, seccio.c_str(), nom_tipus, &srh, 0);
    int bits = 0;
    if (srh.tipus != tipus) {
        std::string p = FormataText("%s [%s]", "HorizontalSystemDefinition", seccio.c_str());
        MostraMissatgeErrorId(8001, p.c_str(), nom_tipus, ".");
        ReferenciaBuida(r, tipus);
        bits = 0x10;
    } else {
        r->tipus = srh.tipus;
        CopiaCadenaAcotada(r->HorizontalSystemIdentifier, srh.HorizontalSystemIdentifier, sizeof r->HorizontalSystemIdentifier);
        CopiaCadenaAcotada(r->unitats, srh.unitats, sizeof r->unitats);
    }
    BuidaSRHCapa(&srh);
    return bits;
}

int EscriuReferenciaPosicio(const char *rel, const METADADES_CAPA *md, const SRH_POSICIO *r, const char *clau_igual,
                            const char *sub, uint8_t tipus_defecte)
{
    std::string seccio = Subseccio(sub);
    if (EsIgualSRHCapa(md, r)) {
        int e = EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, clau_igual, nullptr);
        if (HiHaSeccioINI(seccio.c_str(), rel) && !EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel)) e = 1;
        return e;
    }
    if (EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, clau_igual, "0")) return 1;
    SRH_CAPA srh{};
    srh.tipus = r->tipus;
    CopiaCadenaAcotada(srh.HorizontalSystemIdentifier, r->HorizontalSystemIdentifier, sizeof srh.HorizontalSystemIdentifier);
    CopiaCadenaAcotada(srh.unitats, r->unitats, sizeof srh.unitats);
    return EscriuSRHCapa(rel, seccio.c_str(), tipus_defecte, &srh, 0, 0);
}

int EsborraClausPlataforma(const char *rel, std::initializer_list<const char *> claus)
{
    int r = 0;
    for (const char *c : claus) r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, c, nullptr);
    return r;
}

int EsborraSubseccioPlataforma(const char *rel, const char *sub)
{
    std::string seccio = Subseccio(sub);
    if (!HiHaSeccioINI(seccio.c_str(), rel)) return 0;
    return EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel) ? 0 : 1;
}

const char *const kCodisEscena = "FE1234QOWC";

} // namespace

// A real of the platform part: undefined when absent, not finite (a REL's "1e400" reads as infinity, which
// no text written back gives again) or the undefined marker with either sign.
// The same for the three values of a position or an attitude: every undefined value (not finite, or the
// marker with either sign) is the one marker that an absent key reads as.
static void NomesValorsFinitsMD(double *v)
{
    for (int i = 0; i < 3; i++)
        if (!EsDoubleDefinit(v[i])) v[i] = NO_DEFINIT_MD;
}

static double LlegeixRealMD(const char *rel, const char *seccio, const char *clau)
{
    double x = LlegeixDoubleINI(rel, seccio, clau, NO_DEFINIT_MD, 15);
    return EsDoubleDefinit(x) ? x : NO_DEFINIT_MD;
}

int EsValorNoDefinitMD(double x)
{
    // A value that is not finite (a REL's "1e400" reads as infinity) is undefined too: it has no text
    // that reads back as itself.
    return !std::isfinite(x) || DoublesIguals(x, NO_DEFINIT_MD) || DoublesIguals(x, -NO_DEFINIT_MD) ? 1 : 0;
}

int HiHaValorDefinit3(double x, double y, double z)
{
    return EsDoubleDefinit(x) || EsDoubleDefinit(y) || EsDoubleDefinit(z) ? 1 : 0;
}

int HiHaValorDefinit2(double x, double y)
{
    return EsDoubleDefinit(x) || EsDoubleDefinit(y) ? 1 : 0;
}

int CopiaSRHDeCapa(const METADADES_CAPA *md, SRH_POSICIO *slot, int flags)
{
    if (!md || !slot) return 1;
    if ((flags & COPIA_SRH_NOMES_CARTOGRAFIC) && md->SRH.tipus != SRH_CARTOGRAFIC) return 1;
    if ((flags & COPIA_SRH_NOMES_LOCAL) && md->SRH.tipus != SRH_LOCAL) return 1;
    slot->tipus = md->SRH.tipus;
    CopiaCadenaAcotada(slot->HorizontalSystemIdentifier, md->SRH.HorizontalSystemIdentifier,
                       sizeof slot->HorizontalSystemIdentifier);
    CopiaCadenaAcotada(slot->unitats, md->SRH.unitats, sizeof slot->unitats);
    return 0;
}

int EsIgualSRHCapa(const METADADES_CAPA *md, const SRH_POSICIO *slot)
{
    if (!md || !slot) return 0;
    return slot->tipus == md->SRH.tipus && !strcmp(slot->HorizontalSystemIdentifier, md->SRH.HorizontalSystemIdentifier) &&
                   SonUnitatsEquivalents(slot->unitats, md->SRH.unitats)
               ? 1
               : 0;
}

int LlegeixInfoPlataformaInstrument(const char *rel, METADADES_CAPA *md)
{
    if (!rel || !md || !HiHaSeccioINI(S_MD_NIV2_PLATAFORMA, rel)) return 0;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    AlliberaInfoPlataformaInstrument(&at.PlataformaInstrument);
    at.PlataformaInstrument = CreaInfoPlataformaInstrument();
    if (!at.PlataformaInstrument) return 1;
    INFO_PLATAFORMA_INSTRUMENT *p = at.PlataformaInstrument;
    int bits = 0;

    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "PlatformFullName", "", p->PlatformFullName, sizeof p->PlatformFullName);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "PlatformShortName", "", p->PlatformShortName, sizeof p->PlatformShortName);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "PlatformSerialIdentifier", "", p->PlatformSerialIdentifier, sizeof p->PlatformSerialIdentifier);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "MissionName", "", p->MissionName, sizeof p->MissionName);
    if (!_strnicmp(p->MissionName, "STB#", 4))
        CopiaCadenaAcotada(p->MissionName, MissioImplicita(p).c_str(), sizeof p->MissionName);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "InstrumentFullName", "", p->InstrumentFullName, sizeof p->InstrumentFullName);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "InstrumentShortName", "", p->InstrumentShortName, sizeof p->InstrumentShortName);
    char escena[16];
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "TipusEscena", "", escena, sizeof escena);
    if (escena[0] && (escena[1] || !strchr(kCodisEscena, escena[0]))) {
        MostraValorErroniMD(escena, "TipusEscena", S_MD_NIV2_PLATAFORMA, rel);
        escena[0] = 0;
        bits |= 0x10;
    }
    CopiaCadenaAcotada(p->TipusEscena, escena, sizeof p->TipusEscena);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "PathNumber", "", p->PathNumber, sizeof p->PathNumber);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "RowNumber", "", p->RowNumber, sizeof p->RowNumber);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "FinalRowNumber", "", p->FinalRowNumber, sizeof p->FinalRowNumber);
    if (p->TipusEscena[0] != 'C' && !EsCadenaBuida(p->FinalRowNumber)) {
        MostraValorErroniMD(p->FinalRowNumber, "FinalRowNumber", S_MD_NIV2_PLATAFORMA, rel);
        p->FinalRowNumber[0] = 0;
        bits |= 0x10;
    }
    p->RowNumberIsApprox = (uint8_t)LlegeixEnterRangINI(rel, S_MD_NIV2_PLATAFORMA, "RowNumberIsApprox", 0, 1, 0);
    if (p->TipusEscena[0] && strchr("F1234", p->TipusEscena[0]) && p->RowNumberIsApprox == 1) {
        MostraValorErroniMD("1", "RowNumberIsApprox", S_MD_NIV2_PLATAFORMA, rel);
        p->RowNumberIsApprox = 0;
        bits |= 0x10;
    } else if (p->TipusEscena[0] == 'E' && p->RowNumberIsApprox == 0) {
        MostraValorErroniMD("0", "RowNumberIsApprox", S_MD_NIV2_PLATAFORMA, rel);
        p->RowNumberIsApprox = 1;
        bits |= 0x10;
    }

    double *pos = p->InstrumentPosition;
    if (LlegeixParellDoublesINI(rel, S_MD_NIV2_PLATAFORMA, "InstrumentPosition", NO_DEFINIT_MD, &pos[0], &pos[1], &pos[2])) bits |= 0x10;
    NomesValorsFinitsMD(pos);
    if (HiHaValorDefinit3(pos[0], pos[1], pos[2]) &&
        LlegeixIComprovaFont(&p->font_InstrumentPosition, rel, "font_InstrumentPosition", {6514, 6513, 6512}))
        return bits | 1;
    double *act = p->InstrumentAttitude_deg;
    if (LlegeixParellDoublesINI(rel, S_MD_NIV2_PLATAFORMA, "InstrumentAttitude_deg", NO_DEFINIT_MD, &act[0], &act[1], &act[2]))
        bits |= 0x10;
    NomesValorsFinitsMD(act);
    if (HiHaValorDefinit3(act[0], act[1], act[2]) &&
        LlegeixIComprovaFont(&p->font_InstrumentAttitude_deg, rel, "font_InstrumentAttitude_deg", {6515, 6513, 6512}))
        return bits | 1;
    if (HiHaValorDefinit3(pos[0], pos[1], pos[2]) || HiHaValorDefinit3(act[0], act[1], act[2]))
        bits |= LlegeixReferenciaPosicio(rel, md, &p->SRHInstrumentPosition, "InstrumentPosition_SRHIgualBase",
                                         SUBSECCIO_POSICIO_SRH, "InstrumentPosition", SRH_CARTOGRAFIC);

    p->FocalLength_mm = LlegeixRealMD(rel, S_MD_NIV2_PLATAFORMA, "FocalLength_mm");
    if (!EsValorNoDefinitMD(p->FocalLength_mm) &&
        LlegeixIComprovaFont(&p->font_FocalLength_mm, rel, "font_FocalLength_mm", {6511, 6512, 6516}))
        return bits | 1;

    double *pp = p->LocalPrincipalPointOfSymmetry;
    if (LlegeixParellDoublesINI(rel, S_MD_NIV2_PLATAFORMA, "LocalPrincipalPointOfSymmetry", NO_DEFINIT_MD, &pp[0], &pp[1], nullptr))
        bits |= 0x10;
    if (!HiHaValorDefinit2(pp[0], pp[1])) return bits;
    bits |= LlegeixReferenciaPosicio(rel, md, &p->SRHLocalPrincipalPointOfSymmetry,
                                     "LocalPrincipalPointOfSymmetry_SRHIgualBase", SUBSECCIO_PUNT_PRINCIPAL_SRH,
                                     "LocalPrincipalPointOfSymmetry", SRH_LOCAL);
    if (LlegeixIComprovaFont(&p->font_LocalPrincipalPointOfSymmetry, rel, "font_LocalPrincipalPointOfSymmetry",
                             {6511, 6512}))
        return bits | 1;
    return bits;
}

int EscriuInfoPlataformaInstrument(const char *rel, const METADADES_CAPA *md)
{
    if (!rel || !md) return 1;
    const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    if (!p) {
        int r = HiHaSeccioINI(S_MD_NIV2_PLATAFORMA, rel) && !EscriuCadenaINI(S_MD_NIV2_PLATAFORMA, nullptr, nullptr, rel) ? 1 : 0;
        r |= EsborraSubseccioPlataforma(rel, SUBSECCIO_POSICIO_SRH);
        r |= EsborraSubseccioPlataforma(rel, SUBSECCIO_PUNT_PRINCIPAL_SRH);
        return r;
    }
    int r = 0;
    if (EsCadenaBuida(p->MissionName)) r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "MissionName", nullptr);
    else if (MissioImplicita(p) == p->MissionName) r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "MissionName", "STB#");
    else r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "MissionName", p->MissionName);
    struct {
        const char *clau;
        const char *valor;
    } textos[] = {{"PlatformFullName", p->PlatformFullName},
                  {"PlatformShortName", p->PlatformShortName},
                  {"PlatformSerialIdentifier", p->PlatformSerialIdentifier},
                  {"InstrumentFullName", p->InstrumentFullName},
                  {"InstrumentShortName", p->InstrumentShortName},
                  {"TipusEscena", p->TipusEscena},
                  {"PathNumber", p->PathNumber},
                  {"RowNumber", p->RowNumber},
                  {"FinalRowNumber", p->FinalRowNumber}};
    for (const auto &t : textos) r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, t.clau, EsCadenaBuida(t.valor) ? nullptr : t.valor);
    r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "RowNumberIsApprox", p->RowNumberIsApprox ? "1" : nullptr);

    auto valor_i_font = [&](bool definit, const char *clau, const double *v, int n, const char *clau_font,
                            const ETIQUETA_STB *font) {
        if (!definit) return EsborraClausPlataforma(rel, {clau, clau_font});
        int e = EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, clau, TextNumeros(v, n).c_str());
        if (font->tipus == ETIQUETA_STB_LITERAL && EsCadenaBuida(font->text)) e |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, clau_font, nullptr);
        else e |= EscriuEtiquetaSTB(rel, S_MD_NIV2_PLATAFORMA, clau_font, font);
        return e;
    };
    const double *pos = p->InstrumentPosition, *act = p->InstrumentAttitude_deg;
    bool pos_def = HiHaValorDefinit3(pos[0], pos[1], pos[2]), act_def = HiHaValorDefinit3(act[0], act[1], act[2]);
    r |= valor_i_font(pos_def, "InstrumentPosition", pos, 3, "font_InstrumentPosition", &p->font_InstrumentPosition);
    r |= valor_i_font(act_def, "InstrumentAttitude_deg", act, 3, "font_InstrumentAttitude_deg",
                      &p->font_InstrumentAttitude_deg);
    if (pos_def || act_def)
        r |= EscriuReferenciaPosicio(rel, md, &p->SRHInstrumentPosition, "InstrumentPosition_SRHIgualBase",
                                     SUBSECCIO_POSICIO_SRH, SRH_CARTOGRAFIC);
    else {
        r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "InstrumentPosition_SRHIgualBase", nullptr);
        r |= EsborraSubseccioPlataforma(rel, SUBSECCIO_POSICIO_SRH);
    }
    r |= valor_i_font(!EsValorNoDefinitMD(p->FocalLength_mm), "FocalLength_mm", &p->FocalLength_mm, 1,
                      "font_FocalLength_mm", &p->font_FocalLength_mm);
    const double *pp = p->LocalPrincipalPointOfSymmetry;
    if (HiHaValorDefinit2(pp[0], pp[1])) {
        r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "LocalPrincipalPointOfSymmetry", TextNumeros(pp, 2).c_str());
        r |= EscriuReferenciaPosicio(rel, md, &p->SRHLocalPrincipalPointOfSymmetry,
                                     "LocalPrincipalPointOfSymmetry_SRHIgualBase", SUBSECCIO_PUNT_PRINCIPAL_SRH, SRH_LOCAL);
        const ETIQUETA_STB *f = &p->font_LocalPrincipalPointOfSymmetry;
        if (f->tipus == ETIQUETA_STB_LITERAL && EsCadenaBuida(f->text))
            r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "font_LocalPrincipalPointOfSymmetry", nullptr);
        else r |= EscriuEtiquetaSTB(rel, S_MD_NIV2_PLATAFORMA, "font_LocalPrincipalPointOfSymmetry", f);
    } else {
        r |= EsborraClausPlataforma(rel, {"LocalPrincipalPointOfSymmetry", "LocalPrincipalPointOfSymmetry_SRHIgualBase",
                                          "font_LocalPrincipalPointOfSymmetry"});
        r |= EsborraSubseccioPlataforma(rel, SUBSECCIO_PUNT_PRINCIPAL_SRH);
    }
    return r ? 1 : 0;
}

// ---- Band radiometry ----

namespace {

std::string TextLfMD(double x)
{
    char b[400];
    snprintf(b, sizeof b, "%lf", x);
    TreuZerosDecimalsFinals(b);
    return b;
}

std::string NomFitxerBanda(const DESCRIPCIO_BANDA *banda)
{
    if (!banda || !banda->NomFitxer) return "";
    const char *p = banda->NomFitxer;
    for (const char *q = p; *q; q++)
        if (*q == '\\' || *q == '/' || *q == ':') p = q + 1;
    return p;
}

// Message 398 for the value, its final full stop replaced by the detail.
void MostraValorErroniBanda(const std::string &valor, const char *clau, const char *seccio, const char *rel,
                            const std::string &detall)
{
    std::string m = FormataMissatge(398, valor.c_str(), clau, seccio, rel);
    if (!m.empty() && m.back() == '.') m.pop_back();
    MostraMissatgeError((m + detall).c_str());
}

bool EsTipusReal(const DESCRIPCIO_BANDA *banda)
{
    if (!banda->TipusDada) return false;
    switch (banda->TipusDada->codi) {
    case 4: case -4: case 40: case 42: case 43: case 44: case 45: return true;
    default: return false;
    }
}

int EscriuRealRadiometria(const char *rel, const char *seccio, const char *clau, double x)
{
    char b[64];
    return EscriuClauMD(rel, seccio, clau, EsValorNoDefinitMD(x) ? nullptr : TextRealMD(b, x));
}

} // namespace

RADIOMETRIA_BANDA *CreaRadiometriaBanda(void)
{
    RADIOMETRIA_BANDA *r = (RADIOMETRIA_BANDA *)calloc(1, sizeof(RADIOMETRIA_BANDA));
    if (!r) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    for (double *x : {&r->MinimumWavelength, &r->MaximumWavelength, &r->CenterWavelength, &r->WidthWavelength,
                      &r->PeakResponse, &r->DN2L_ScaleFactorCoefficient, &r->DN2L_OffsetCoefficient, &r->MinL, &r->MaxL})
        *x = NO_DEFINIT_MD;
    strcpy(r->unitatsWavelength, "?");
    strcpy(r->unitatsL, "?");
    r->ToneGradation = -1;
    r->CalibRadiom = 3;
    return r;
}

int LlegeixRadiometriaBanda(DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                            const DEFECTES_RADIOMETRIA *defectes)
{
    if (!banda || !seccio || !rel || !defectes || !HiHaSeccioINI(seccio, rel)) return 0;
    free(banda->radiometria);
    banda->radiometria = CreaRadiometriaBanda();
    if (!banda->radiometria) return 1;
    RADIOMETRIA_BANDA *r = banda->radiometria;
    int bits = 0;
    std::string nom = NomFitxerBanda(banda);
    const char *paraula_banda = stb(1, 9222, IDIOMA_ACTUAL);
    std::string text_banda = paraula_banda ? paraula_banda : "Band";
    auto minim_maxim = [&](double minim, double maxim, const char *clau_min, const char *clau_max) {
        if (EsValorNoDefinitMD(minim) || EsValorNoDefinitMD(maxim) || !(minim > maxim)) return;
        MostraValorErroniBanda(TextLfMD(maxim), clau_max, seccio, rel,
                               FormataText(" (%s: %s):\r\n\t%s > %s (%s)", text_banda.c_str(), nom.c_str(), clau_max,
                                           TextLfMD(minim).c_str(), clau_min));
        bits |= 0x10;
    };

    r->MinimumWavelength = LlegeixRealMD(rel, seccio, "MinimumWavelength");
    r->MaximumWavelength = LlegeixRealMD(rel, seccio, "MaximumWavelength");
    minim_maxim(r->MinimumWavelength, r->MaximumWavelength, "MinimumWavelength", "MaximumWavelength");
    r->CenterWavelength = LlegeixRealMD(rel, seccio, "CenterWavelength");
    r->WidthWavelength = LlegeixRealMD(rel, seccio, "WidthWavelength");
    LlegeixCadenaINI(seccio, "unitatsWavelength", defectes->unitatsWavelength, r->unitatsWavelength,
                     sizeof r->unitatsWavelength, rel);
    r->PeakResponse = LlegeixRealMD(rel, seccio, "PeakResponse");
    if (!EsValorNoDefinitMD(r->PeakResponse) &&
        ((!EsValorNoDefinitMD(r->MinimumWavelength) && r->PeakResponse < r->MinimumWavelength) ||
         (!EsValorNoDefinitMD(r->MaximumWavelength) && r->PeakResponse > r->MaximumWavelength))) {
        MostraValorErroniBanda(TextLfMD(r->PeakResponse), "PeakResponse", seccio, rel,
                               FormataText(" (%s: %s).", text_banda.c_str(), nom.c_str()));
        bits |= 0x10;
    }
    r->BitsPerValue = (uint8_t)LlegeixEnterRangINI(rel, seccio, "BitsPerValue", 0, 255, defectes->BitsPerValue);
    r->ToneGradation = LlegeixEnterINI(rel, seccio, "ToneGradation", defectes->ToneGradation);
    if (r->BitsPerValue != 0 && r->ToneGradation != -1 && !EsTipusReal(banda)) {
        // The gradation taken as unsigned: a negative one is always beyond the bound.
        uint64_t gradacio = (uint32_t)r->ToneGradation;
        uint64_t limit = r->BitsPerValue >= 63 ? UINT64_MAX : (uint64_t(1) << r->BitsPerValue);
        if (banda->HiHaNoData) limit--;
        if (gradacio > limit) {
            std::string detall =
                banda->HiHaNoData
                    ? FormataText(" (%s: %s):\r\n\t%ld > 2^%hu - 1 (%s > 2^%s - 1 [NODATA])", text_banda.c_str(),
                                  nom.c_str(), (long)r->ToneGradation, (unsigned short)r->BitsPerValue, "ToneGradation",
                                  "BitsPerValue")
                    : FormataText(" (%s: %s):\r\n\t%ld > 2^%hu (%s>2^%s)", text_banda.c_str(), nom.c_str(),
                                  (long)r->ToneGradation, (unsigned short)r->BitsPerValue, "ToneGradation",
                                  "BitsPerValue");
            MostraValorErroniBanda(FormataText("%ld", (long)r->ToneGradation), "ToneGradation", seccio, rel, detall);
            bits |= 0x10;
        }
    }
    r->CalibRadiom = (uint8_t)LlegeixEnterRangINI(rel, seccio, "CalibRadiom", 0, 3, defectes->CalibRadiom);
    r->DN2L_ScaleFactorCoefficient = LlegeixRealMD(rel, seccio, "DN2L_ScaleFactorCoefficient");
    r->DN2L_OffsetCoefficient = LlegeixRealMD(rel, seccio, "DN2L_OffsetCoefficient");
    r->MinL = LlegeixRealMD(rel, seccio, "MinL");
    r->MaxL = LlegeixRealMD(rel, seccio, "MaxL");
    minim_maxim(r->MinL, r->MaxL, "MinL", "MaxL");
    LlegeixCadenaINI(seccio, "unitatsL", defectes->unitatsL, r->unitatsL, sizeof r->unitatsL, rel);
    return bits;
}

int EscriuRadiometriaBanda(const DESCRIPCIO_BANDA *banda, const char *seccio, const char *rel,
                           const DEFECTES_RADIOMETRIA *defectes)
{
    if (!banda || !seccio || !rel || !defectes) return 1;
    const RADIOMETRIA_BANDA *r = banda->radiometria;
    if (!r) return HiHaSeccioINI(seccio, rel) && !EscriuCadenaINI(seccio, nullptr, nullptr, rel) ? 1 : 0;
    int e = 0;
    e |= EscriuRealRadiometria(rel, seccio, "MinimumWavelength", r->MinimumWavelength);
    e |= EscriuRealRadiometria(rel, seccio, "MaximumWavelength", r->MaximumWavelength);
    e |= EscriuRealRadiometria(rel, seccio, "CenterWavelength", r->CenterWavelength);
    e |= EscriuRealRadiometria(rel, seccio, "WidthWavelength", r->WidthWavelength);
    e |= EscriuClauMD(rel, seccio, "unitatsWavelength",
                      strncmp(r->unitatsWavelength, defectes->unitatsWavelength, MIDA_UNITATS_RADIOMETRIA) ? r->unitatsWavelength
                                                                                                        : nullptr);
    e |= EscriuRealRadiometria(rel, seccio, "PeakResponse", r->PeakResponse);
    e |= EscriuClauMD(rel, seccio, "BitsPerValue",
                      r->BitsPerValue != defectes->BitsPerValue ? FormataText("%d", r->BitsPerValue).c_str() : nullptr);
    e |= EscriuClauMD(rel, seccio, "ToneGradation",
                      r->ToneGradation != defectes->ToneGradation ? FormataText("%ld", (long)r->ToneGradation).c_str()
                                                                  : nullptr);
    e |= EscriuClauMD(rel, seccio, "CalibRadiom",
                      r->CalibRadiom != defectes->CalibRadiom ? FormataText("%d", r->CalibRadiom).c_str() : nullptr);
    e |= EscriuRealRadiometria(rel, seccio, "DN2L_ScaleFactorCoefficient", r->DN2L_ScaleFactorCoefficient);
    e |= EscriuRealRadiometria(rel, seccio, "DN2L_OffsetCoefficient", r->DN2L_OffsetCoefficient);
    e |= EscriuRealRadiometria(rel, seccio, "MinL", r->MinL);
    e |= EscriuRealRadiometria(rel, seccio, "MaxL", r->MaxL);
    e |= EscriuClauMD(rel, seccio, "unitatsL",
                      strncmp(r->unitatsL, defectes->unitatsL, MIDA_UNITATS_RADIOMETRIA) ? r->unitatsL : nullptr);
    return e ? 1 : 0;
}
