// The checks that a map-series level agrees with the levels above it: the object kind of a Layer-sheet and
// its Series, the reference systems, and the envelopes. A check reports and never stops the inheritance.
#include <cmath>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "metadata/copiamd.h"
#include "metadata/mdjerarq.h"
#include "metadata/mdjerarq_nivells.h"

namespace {

#define MSG_SERIE 1216
#define MSG_CAPA_FULL 1217
#define MSG_TALL 1218
#define MSG_MULTISERIE 1219
#define MSG_FULL 1220

// Tests for a Layer-sheet first; of the rest, whatever is not a Series is named as a Sheet.
unsigned NomNivellRegistreMD(const METADADES_CAPA *md)
{
    if (EsCapaFullMD(md)) return MSG_CAPA_FULL;
    return md->hierarchyLevelName == NIVELL_SERIE ? MSG_SERIE : MSG_FULL;
}

std::string TextMissatgeMD(unsigned id) { return stb(0, (uint16_t)id, IDIOMA_ACTUAL); }

std::string TextTipusObjectesMD(char lletra)
{
    unsigned id = DonaMissatgeTipusObjectes(lletra);
    return id ? TextMissatgeMD(id) : " ";
}

// A null record, such as an empty slot, counts as undefined, so callers can pass the result of
// SlotOmpletMD directly.
bool DefinitMD(const METADADES_CAPA *m, bool horitzontal)
{
    return m && (horitzontal ? !EsSRHCapaIndefinit(&m->SRH) : !EsSRVerticalIndefinit(&m->SRVertical));
}

// For horizontal systems only the definition is compared, so two levels that differ just in
// resolution or scale do not cause a report.
bool DiferentsMD(const METADADES_CAPA *a, const METADADES_CAPA *b, bool horitzontal)
{
    return horitzontal ? ComparaSRHCapa(&a->SRH, &b->SRH, SRH_NOMES_DEFINICIO) != 0
                       : ComparaSRVertical(&a->SRVertical, &b->SRVertical) != 0;
}

} // namespace

unsigned DonaMissatgeTipusObjectes(char lletra)
{
    switch (lletra) {
    case 'T': return 1159;
    case 'A': return 1158;
    case 'N': return 1161;
    case 'P': return 1127;
    default: return 0;
    }
}

// The tolerance decides whether a side counts but is not subtracted. With tolerance 1, a parent
// MaxX of 100 and a child MaxX of 103.5 give 3.5; if MaxY also exceeds by 2, the result is still
// 3.5, the larger one.
double DonaExcesEnvolupant(const ENVOLUPANT *pare, const ENVOLUPANT *fill, double toler)
{
    // Both signs of the undefined value are excluded, as are infinities and NaN, since a
    // difference with any of them would look like a huge excess or poison the comparison.
    auto definit = [](double v) {
        return std::isfinite(v) && !DoublesIguals(v, NO_DEFINIT_MD) && !DoublesIguals(v, -NO_DEFINIT_MD);
    };
    double d = -NO_DEFINIT_MD;
    auto costat = [&](double p, double f, double exces, bool pren) {
        // An excess practically equal to the tolerance is accepted, which keeps rounding noise
        // from causing a report.
        if (pren && definit(p) && definit(f) && exces > toler && !DoublesIguals(exces, toler) && exces > d) d = exces;
    };
    costat(pare->MinX, fill->MinX, pare->MinX - fill->MinX, true);
    costat(pare->MaxX, fill->MaxX, fill->MaxX - pare->MaxX, fill->MaxX > pare->MaxX);
    costat(pare->MinY, fill->MinY, pare->MinY - fill->MinY, fill->MinY < pare->MinY);
    costat(pare->MaxY, fill->MaxY, fill->MaxY - pare->MaxY, fill->MaxY > pare->MaxY);
    return d;
}

void ComprovaTipusObjectesNivells(const METADADES_CAPA *md)
{
    const METADADES_CAPA *serie = SlotOmpletMD(md, COMPONENT_SERIE);
    if (!EsCapaFullMD(md) || !serie) return;
    // Two differences are tolerated when the Series holds arcs: a sheet of nodes and a sheet with
    // no documented kind. The reverse is reported: a sheet of arcs under a Series of nodes shows
    // messages 1719 and 1720.
    char l = md->VisioGeneral.objects, s = serie->VisioGeneral.objects;
    // A Series that documents no kind gives nothing to compare with.
    if (!s || l == s || (l == 'N' && s == 'A') || (!l && s == 'A')) return;
    std::string text = FormataMissatge(1719, TextTipusObjectesMD(s).c_str(), s);
    // A missing kind is printed as a space, because a zero character would end the text early.
    text += FormataText("\n\n%s", FormataMissatge(1720, TextTipusObjectesMD(l).c_str(), l ? l : ' ').c_str());
    std::string correccio = FormataMissatge(1723, TextMissatgeMD(1724).c_str());
    text += FormataText("\n\n%s %s", TextMissatgeMD(1721).c_str(), correccio.c_str());
    MostraMissatgeError(text.c_str());
}

// The own system is compared with one level only, the first defined among Multiseries, Sheet and
// Series. A defined Multiseries settles the check for any record; the other two are looked at only
// for a Layer-sheet.
void ComprovaSistemesNivells(const METADADES_CAPA *md, const METADADES_CAPA *propi, bool horitzontal)
{
    const METADADES_CAPA *multi = SlotOmpletMD(md, COMPONENT_MULTISERIE);
    bool propi_definit = DefinitMD(propi, horitzontal);
    std::string nom = TextMissatgeMD(NomNivellRegistreMD(md));
    if (DefinitMD(multi, horitzontal)) {
        if (propi_definit && DiferentsMD(propi, multi, horitzontal))
            MostraMissatgeError(FormataMissatge(1726, nom.c_str()).c_str());
        return;
    }
    if (!EsCapaFullMD(md)) return;
    const METADADES_CAPA *full = SlotOmpletMD(md, COMPONENT_FULL), *serie = SlotOmpletMD(md, COMPONENT_SERIE);
    if (DefinitMD(full, horitzontal)) {
        // A Sheet that differs from its Series gives only an information message, whereas an own
        // system that differs from the Sheet is an error.
        if (DefinitMD(serie, horitzontal) && DiferentsMD(serie, full, horitzontal))
            MostraMissatgeInformacio(TextMissatgeMD(1729).c_str());
        if (propi_definit && DiferentsMD(propi, full, horitzontal))
            MostraMissatgeError(FormataMissatge(1728, nom.c_str()).c_str());
    } else if (DefinitMD(serie, horitzontal) && propi_definit && DiferentsMD(propi, serie, horitzontal))
        MostraMissatgeError(FormataMissatge(1727, nom.c_str()).c_str());
}

void ComprovaEnvolupantsNivells(METADADES_CAPA *md, const METADADES_CAPA *propi, int nivell_pres, int flags)
{
    DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    // One check: the child envelope against a parent slot, with the tolerance given.
    auto comprova = [&](const std::string &etiqueta, int slot_fill, int slot_pare, unsigned nom_pare, double toler,
                        bool amb_nom_fill) {
        const METADADES_CAPA *pare = SlotOmpletMD(md, slot_pare);
        if (!pare) return;
        double exces = DonaExcesEnvolupant(&pare->DescEspacial.env, &d.env, toler);
        // The exact comparison works because DonaExcesEnvolupant returns this value unchanged when
        // no side counts.
        if (exces == -NO_DEFINIT_MD) return;
        if (flags & HERETA_MD_AUGMENTA_TOLERANCIA) {
            // For a Layer-sheet with its own envelope, the raised tolerance serves the next
            // parents too. From 1, an excess of 3.5 over the Sheet raises it to 3.5; an excess of
            // 3 over the Series then passes, and one of 5 over the Multiseries raises it to 5.
            d.toler_env = exces;
            return;
        }
        char xifra[64];
        // Four decimals, then trailing zeros removed: 3.5 is printed as 3.5000 and shortened.
        snprintf(xifra, sizeof xifra, "%.4f", exces);
        TreuZerosDecimalsFinals(xifra);
        std::string text = FormataMissatge(1730, etiqueta.c_str(), TextMissatgeMD(nom_pare).c_str());
        std::string nom_pare_rel = NomSenseExtensio(md->NomsComponents[slot_pare]);
        if (amb_nom_fill)
            text += FormataText("%s(%s / %s / max. dif.=%s)", "\r\n", NomSenseExtensio(md->NomsComponents[slot_fill]).c_str(),
                                nom_pare_rel.c_str(), xifra);
        else
            text += FormataText("%s(%s / max. dif.=%s)", "\r\n", nom_pare_rel.c_str(), xifra);
        MostraMissatgeError(text.c_str());
    };
    // Builds the label of an envelope that was not the record's own: the name of the level,
    // followed by the level it was inherited from.
    auto heretada = [](unsigned nivell, unsigned de) {
        return TextMissatgeMD(nivell) + " " + FormataMissatge(1731, TextMissatgeMD(de).c_str());
    };
    std::string capa = TextMissatgeMD(MSG_CAPA_FULL);
    if (EsCapaFullMD(md)) {
        // Only levels above the one that gave the envelope are checked, since comparing it with
        // its own source would tell nothing. An envelope taken from the Multiseries has no level
        // above it, so no branch applies.
        if (nivell_pres == NIVELL_HERENCIA_PROPI) {
            comprova(capa, COMPONENT_CAPA_FULL, COMPONENT_FULL, MSG_FULL, d.toler_env, true);
            comprova(capa, COMPONENT_CAPA_FULL, COMPONENT_SERIE, MSG_SERIE, d.toler_env, true);
            comprova(capa, COMPONENT_CAPA_FULL, COMPONENT_MULTISERIE, MSG_MULTISERIE, d.toler_env, true);
        } else if (nivell_pres == NIVELL_HERENCIA_FULL) {
            std::string e = heretada(MSG_CAPA_FULL, MSG_FULL);
            comprova(e, COMPONENT_FULL, COMPONENT_SERIE, MSG_SERIE, d.toler_env, true);
            comprova(e, COMPONENT_FULL, COMPONENT_MULTISERIE, MSG_MULTISERIE,
                     md->Components[COMPONENT_FULL].DescEspacial.toler_env, true);
        } else if (nivell_pres == NIVELL_HERENCIA_SERIE)
            comprova(heretada(MSG_CAPA_FULL, MSG_SERIE), COMPONENT_SERIE, COMPONENT_MULTISERIE, MSG_MULTISERIE,
                     d.toler_env, true);
        return;
    }
    if (nivell_pres == NIVELL_HERENCIA_MULTISERIE) return;
    // For a Sheet, a level byte of 0 in the own envelope means it is the Sheet's own; otherwise it
    // is labelled as inherited from the cut, and the report names only the Multiseries file.
    if (md->hierarchyLevelName == NIVELL_SERIE)
        comprova(TextMissatgeMD(MSG_SERIE), COMPONENT_SERIE, COMPONENT_MULTISERIE, MSG_MULTISERIE, d.toler_env, true);
    else if (!propi->DescEspacial.FlagEnv)
        comprova(TextMissatgeMD(MSG_FULL), COMPONENT_FULL, COMPONENT_MULTISERIE, MSG_MULTISERIE, d.toler_env, true);
    else
        comprova(heretada(MSG_FULL, MSG_TALL), COMPONENT_FULL, COMPONENT_MULTISERIE, MSG_MULTISERIE, d.toler_env, false);
}
