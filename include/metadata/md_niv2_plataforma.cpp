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

// The reader and the writer share this section. The references of the position and of the
// principal point may each have a sub-section of their own, which has to be removed along with the
// values it serves.
const char *const S_MD_NIV2_PLATAFORMA = SECCIO_PLATAFORMA_REL;

// Joins the section and the given name with a colon, the form used for reading, writing and
// deleting the sub-sections.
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
    // The prefix is recognised in upper or lower case, and a text without it comes back unchanged.
    if (_strnicmp(text, "STB#", 4)) return text;
    uint16_t id = stbCercaIDDeDescriptor(text + 4);
    if (id == STB_ID_NO_TROBAT) return text + 4;
    const char *m = stb(0, id, IDIOMA_ACTUAL);
    return m ? m : "";
}

// The name a mission has by default: a short name "SAT" and serial "2" give "SAT-2". The writer
// stores a mission equal to this as the bare "STB#" and the reader builds it again, so both must
// go through this function.
std::string MissioImplicita(const INFO_PLATAFORMA_INSTRUMENT *p)
{
    return ResolDescriptor(p->PlatformShortName) + "-" + p->PlatformSerialIdentifier;
}

// A message number outside the sources allowed for the value becomes a literal of its text.
int ComprovaFontPlataforma(ETIQUETA_STB *e, std::initializer_list<uint16_t> permeses)
{
    // Only labels holding a message number are checked; other kinds are accepted as they are.
    if (e->tipus != ETIQUETA_STB_NUMERO) return 0;
    for (uint16_t id : permeses)
        if (e->IdMissatge == id) return 0;
    const char *m = stb(0, e->IdMissatge, IDIOMA_ACTUAL);
    // The text is duplicated before the label is released, so running out of memory leaves the
    // label untouched. The label then owns the copy.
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

// Joins the values with commas and no blanks. Undefined ones are written too, so each value keeps
// its place in the list.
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

// Stands for a reference that could not be obtained: the expected type is kept, with no identifier
// and "?" as its units.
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
        // The copy is refused when the layer's own system is not of the type the value needs, for
        // instance a local layer for the instrument position. That is reported and leaves the
        // empty reference.
        if (CopiaSRHDeCapa(md, r, tipus == SRH_CARTOGRAFIC ? COPIA_SRH_NOMES_CARTOGRAFIC : COPIA_SRH_NOMES_LOCAL) == 0)
            return 0;
        std::string p = FormataText("%s:%s", nom_valor, "HorizontalSystemDefinition");
        MostraMissatgeErrorId(8001, p.c_str(), nom_tipus, ".");
        ReferenciaBuida(r, tipus);
        return 0x10;
    }
    std::string seccio = Subseccio(sub);
    // A temporary used only for reading. Its needed texts are copied out and it is released on
    // both paths below.
    SRH_CAPA srh{};
    LlegeixSRHCapa(rel, seccio.c_str(), nom_tipus, &srh, 0);
    int bits = 0;
    // What was read must be of the requested type; any other result is handled like a missing
    // reference.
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
    // A reference equal to the layer's is stored by leaving the key out, as an absent key reads as
    // 1. A sub-section left from an earlier, different reference is deleted too.
    if (EsIgualSRHCapa(md, r)) {
        int e = EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, clau_igual, nullptr);
        if (HiHaSeccioINI(seccio.c_str(), rel) && !EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel)) e = 1;
        return e;
    }
    // Without this "0" the reader would take the layer's reference and never look at the
    // sub-section.
    if (EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, clau_igual, "0")) return 1;
    SRH_CAPA srh{};
    srh.tipus = r->tipus;
    CopiaCadenaAcotada(srh.HorizontalSystemIdentifier, r->HorizontalSystemIdentifier, sizeof srh.HorizontalSystemIdentifier);
    CopiaCadenaAcotada(srh.unitats, r->unitats, sizeof srh.unitats);
    return EscriuSRHCapa(rel, seccio.c_str(), tipus_defecte, &srh, 0, 0);
}

int EsborraClausPlataforma(const char *rel, std::initializer_list<const char *> claus)
{
    // Goes on after a failure so that as many keys as possible are removed; the result is nonzero
    // if any removal failed.
    int r = 0;
    for (const char *c : claus) r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, c, nullptr);
    return r;
}

int EsborraSubseccioPlataforma(const char *rel, const char *sub)
{
    std::string seccio = Subseccio(sub);
    // A sub-section that does not exist counts as already deleted and gives success.
    if (!HiHaSeccioINI(seccio.c_str(), rel)) return 0;
    return EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel) ? 0 : 1;
}

// The one-character scene codes accepted for TipusEscena. The reader tests some of them again to
// decide which row values may go with the scene.
const char *const kCodisEscena = "FE1234QOWC";

} // namespace

// The three values of a position or an attitude: every undefined value (not finite, or the marker with
// either sign) is the one marker that an absent key reads as.
static void NomesValorsFinitsMD(double *v)
{
    for (int i = 0; i < 3; i++)
        if (!EsDoubleDefinit(v[i])) v[i] = NO_DEFINIT_MD;
}

// One defined value out of three is enough. The reader and the writer use the same test, so they
// agree on when the source and the reference belong to the value.
int HiHaValorDefinit3(double x, double y, double z)
{
    return EsDoubleDefinit(x) || EsDoubleDefinit(y) || EsDoubleDefinit(z) ? 1 : 0;
}

int HiHaValorDefinit2(double x, double y)
{
    return EsDoubleDefinit(x) || EsDoubleDefinit(y) ? 1 : 0;
}

// Returns 1 and leaves the slot untouched when the layer's system is not of the type a flag asks
// for. Without flags any type is copied.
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
    // Identifiers must match exactly, while units only need to be equivalent, so two spellings of
    // one unit do not force a sub-section.
    return slot->tipus == md->SRH.tipus && !strcmp(slot->HorizontalSystemIdentifier, md->SRH.HorizontalSystemIdentifier) &&
                   SonUnitatsEquivalents(slot->unitats, md->SRH.unitats)
               ? 1
               : 0;
}

// Replaces the platform data of the record with that of the section. A wrong value is reported,
// set back to an acceptable one and marked with 0x10 while reading goes on; bit 1 ends it at once.
int LlegeixInfoPlataformaInstrument(const char *rel, METADADES_CAPA *md)
{
    // A file without the section is not an error, and data already in the record stays as it was.
    if (!rel || !md || !HiHaSeccioINI(S_MD_NIV2_PLATAFORMA, rel)) return 0;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    AlliberaInfoPlataformaInstrument(&at.PlataformaInstrument);
    at.PlataformaInstrument = CreaInfoPlataformaInstrument();
    // The old data is already released at this point, so after a failure the record has no
    // platform data.
    if (!at.PlataformaInstrument) return 1;
    INFO_PLATAFORMA_INSTRUMENT *p = at.PlataformaInstrument;
    int bits = 0;

    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "PlatformFullName", "", p->PlatformFullName, sizeof p->PlatformFullName);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "PlatformShortName", "", p->PlatformShortName, sizeof p->PlatformShortName);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "PlatformSerialIdentifier", "", p->PlatformSerialIdentifier, sizeof p->PlatformSerialIdentifier);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "MissionName", "", p->MissionName, sizeof p->MissionName);
    // Needs the short name and the serial identifier, so it has to come after both have been read.
    if (!_strnicmp(p->MissionName, "STB#", 4))
        CopiaCadenaAcotada(p->MissionName, MissioImplicita(p).c_str(), sizeof p->MissionName);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "InstrumentFullName", "", p->InstrumentFullName, sizeof p->InstrumentFullName);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "InstrumentShortName", "", p->InstrumentShortName, sizeof p->InstrumentShortName);
    // Larger than the single character allowed, so that a longer value can be seen and shown in
    // the message.
    char escena[16];
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "TipusEscena", "", escena, sizeof escena);
    // An empty value is accepted. "F" passes, "F1" fails for its second character and "Z" for not
    // being in the list.
    if (escena[0] && (escena[1] || !strchr(kCodisEscena, escena[0]))) {
        MostraValorErroniMD(escena, "TipusEscena", S_MD_NIV2_PLATAFORMA, rel);
        escena[0] = 0;
        bits |= 0x10;
    }
    CopiaCadenaAcotada(p->TipusEscena, escena, sizeof p->TipusEscena);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "PathNumber", "", p->PathNumber, sizeof p->PathNumber);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "RowNumber", "", p->RowNumber, sizeof p->RowNumber);
    LlegeixClauMD(rel, S_MD_NIV2_PLATAFORMA, "FinalRowNumber", "", p->FinalRowNumber, sizeof p->FinalRowNumber);
    // A final row has a meaning only for scene type C. A scene type rejected above is empty by
    // now, so its final row is rejected as well.
    if (p->TipusEscena[0] != 'C' && !EsCadenaBuida(p->FinalRowNumber)) {
        MostraValorErroniMD(p->FinalRowNumber, "FinalRowNumber", S_MD_NIV2_PLATAFORMA, rel);
        p->FinalRowNumber[0] = 0;
        bits |= 0x10;
    }
    p->RowNumberIsApprox = (uint8_t)LlegeixEnterRangINI(rel, S_MD_NIV2_PLATAFORMA, "RowNumberIsApprox", 0, 1, 0);
    // The first test is needed because strchr also finds the terminating zero, which would make an
    // empty scene type match.
    if (p->TipusEscena[0] && strchr("F1234", p->TipusEscena[0]) && p->RowNumberIsApprox == 1) {
        MostraValorErroniMD("1", "RowNumberIsApprox", S_MD_NIV2_PLATAFORMA, rel);
        p->RowNumberIsApprox = 0;
        // Types F and 1 to 4 require the flag to be 0 and type E requires 1. As an absent key
        // reads as 0, a scene of type E without the key is also reported and set to 1.
        bits |= 0x10;
    } else if (p->TipusEscena[0] == 'E' && p->RowNumberIsApprox == 0) {
        MostraValorErroniMD("0", "RowNumberIsApprox", S_MD_NIV2_PLATAFORMA, rel);
        p->RowNumberIsApprox = 1;
        bits |= 0x10;
    }

    double *pos = p->InstrumentPosition;
    if (LlegeixParellDoublesINI(rel, S_MD_NIV2_PLATAFORMA, "InstrumentPosition", NO_DEFINIT_MD, &pos[0], &pos[1], &pos[2])) bits |= 0x10;
    // Done before the tests for defined values, so that the ones below see a single marker.
    NomesValorsFinitsMD(pos);
    // The source of a value is read only when the value exists. A failure here can only be bit 1,
    // so the rest of the section is given up.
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
    // The position and the attitude share one reference, so either of them is enough for it to be
    // read.
    if (HiHaValorDefinit3(pos[0], pos[1], pos[2]) || HiHaValorDefinit3(act[0], act[1], act[2]))
        bits |= LlegeixReferenciaPosicio(rel, md, &p->SRHInstrumentPosition, "InstrumentPosition_SRHIgualBase",
                                         SUBSECCIO_POSICIO_SRH, "InstrumentPosition", SRH_CARTOGRAFIC);

    p->FocalLength_mm = LlegeixRealMD(rel, S_MD_NIV2_PLATAFORMA, "FocalLength_mm");
    if (!EsValorNoDefinitMD(p->FocalLength_mm) &&
        LlegeixIComprovaFont(&p->font_FocalLength_mm, rel, "font_FocalLength_mm", {6511, 6512, 6516}))
        return bits | 1;

    double *pp = p->LocalPrincipalPointOfSymmetry;
    // The null stands for the third value, because this point has only two coordinates.
    if (LlegeixParellDoublesINI(rel, S_MD_NIV2_PLATAFORMA, "LocalPrincipalPointOfSymmetry", NO_DEFINIT_MD, &pp[0], &pp[1], nullptr))
        bits |= 0x10;
    // Nothing else is read after this point, so an undefined principal point ends the function
    // with the bits gathered so far.
    if (!HiHaValorDefinit2(pp[0], pp[1])) return bits;
    bits |= LlegeixReferenciaPosicio(rel, md, &p->SRHLocalPrincipalPointOfSymmetry,
                                     "LocalPrincipalPointOfSymmetry_SRHIgualBase", SUBSECCIO_PUNT_PRINCIPAL_SRH,
                                     "LocalPrincipalPointOfSymmetry", SRH_LOCAL);
    if (LlegeixIComprovaFont(&p->font_LocalPrincipalPointOfSymmetry, rel, "font_LocalPrincipalPointOfSymmetry",
                             {6511, 6512}))
        return bits | 1;
    return bits;
}

// Writes a value when it is defined and removes its keys when it is not, so nothing stays from an
// earlier record. Failures are gathered and the remaining keys are still written.
int EscriuInfoPlataformaInstrument(const char *rel, const METADADES_CAPA *md)
{
    if (!rel || !md) return 1;
    const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    if (!p) {
        // Without platform data the whole section goes. The two sub-sections have names of their
        // own and need separate deletion.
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
    // An empty text removes its key instead of storing an empty value.
    for (const auto &t : textos) r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, t.clau, EsCadenaBuida(t.valor) ? nullptr : t.valor);
    // 0 is what the reader assumes for an absent key, so only 1 is stored.
    r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "RowNumberIsApprox", p->RowNumberIsApprox ? "1" : nullptr);

    // Keeps a value and its source together: an undefined value removes both keys, while a defined
    // one with an empty literal source removes only the source key.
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
    // The same rule as in the reader: one reference serves both the position and the attitude, and
    // it goes only when neither is defined.
    if (pos_def || act_def)
        r |= EscriuReferenciaPosicio(rel, md, &p->SRHInstrumentPosition, "InstrumentPosition_SRHIgualBase",
                                     SUBSECCIO_POSICIO_SRH, SRH_CARTOGRAFIC);
    else {
        // Removes the key as well as the sub-section, since a "0" left alone would point to a
        // sub-section that is gone.
        r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "InstrumentPosition_SRHIgualBase", nullptr);
        r |= EsborraSubseccioPlataforma(rel, SUBSECCIO_POSICIO_SRH);
    }
    // The focal length is a single number, passed as a list of one so that the same lambda serves
    // it.
    r |= valor_i_font(!EsValorNoDefinitMD(p->FocalLength_mm), "FocalLength_mm", &p->FocalLength_mm, 1,
                      "font_FocalLength_mm", &p->font_FocalLength_mm);
    const double *pp = p->LocalPrincipalPointOfSymmetry;
    // Written out here instead of through the lambda because this value also has a reference,
    // handled together with it.
    if (HiHaValorDefinit2(pp[0], pp[1])) {
        r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "LocalPrincipalPointOfSymmetry", TextNumeros(pp, 2).c_str());
        r |= EscriuReferenciaPosicio(rel, md, &p->SRHLocalPrincipalPointOfSymmetry,
                                     "LocalPrincipalPointOfSymmetry_SRHIgualBase", SUBSECCIO_PUNT_PRINCIPAL_SRH, SRH_LOCAL);
        const ETIQUETA_STB *f = &p->font_LocalPrincipalPointOfSymmetry;
        // An empty literal carries no source, so its key is removed, as in the lambda above.
        if (f->tipus == ETIQUETA_STB_LITERAL && EsCadenaBuida(f->text))
            r |= EscriuClauMD(rel, S_MD_NIV2_PLATAFORMA, "font_LocalPrincipalPointOfSymmetry", nullptr);
        else r |= EscriuEtiquetaSTB(rel, S_MD_NIV2_PLATAFORMA, "font_LocalPrincipalPointOfSymmetry", f);
    } else {
        // The value, its reference key, its source and its sub-section are removed together.
        r |= EsborraClausPlataforma(rel, {"LocalPrincipalPointOfSymmetry", "LocalPrincipalPointOfSymmetry_SRHIgualBase",
                                          "font_LocalPrincipalPointOfSymmetry"});
        r |= EsborraSubseccioPlataforma(rel, SUBSECCIO_PUNT_PRINCIPAL_SRH);
    }
    // The gathered results are reduced to 0 or 1, whatever bits the single writes returned.
    return r ? 1 : 0;
}
