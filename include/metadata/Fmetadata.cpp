// Metadata field helpers.
#include "metadata/Fmetadata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/stb.h"
#include "rel/relcomu.h"

namespace {

bool LlegeixNombreMD(const std::string &text, unsigned *valor)
{
    unsigned long long v;
    if (!relcomu::LlegeixNatural(text, &v) || v > 0xFFFFFFFFull) return false;
    *valor = unsigned(v);
    return true;
}

} // namespace

unsigned DonaVersioMetadades(const char *rel)
{
    std::string t = relcomu::ValorRetallat(rel, "VERSIO", "VersMetaDades", "\x01");
    if (t == "\x01") return 1;
    unsigned v;
    return LlegeixNombreMD(t, &v) ? v : 0;
}

unsigned DonaSubVersioMetadades(const char *rel)
{
    unsigned v;
    return LlegeixNombreMD(relcomu::ValorRetallat(rel, "VERSIO", "SubVersMetaDades"), &v) ? v : 0;
}

int EsVersioMetadades4(const char *rel)
{
    std::string t = relcomu::ValorRetallat(rel, "VERSIO", "VersMetaDades", "\x01");
    unsigned v;
    return t != "\x01" && LlegeixNombreMD(t, &v) && v >= 4 ? 1 : 0;
}

const char *DonaExtensioDadesCanonica(const char *extensio)
{
    static const struct {
        const char *donada;
        const char *resultat;
    } kTaula[] = {{"dvc", ".vec"},   {"vec", ".vec"},   {"dvt", ".pnt"},   {"pnt", ".pnt"}, {"dva", ".arc"},
                  {"arc", ".arc"},   {"dvn", ".nod"},   {"nod", ".nod"},   {"dvp", ".pol"}, {"pol", ".pol"},
                  {"doc", ".img"},   {"img", ".img"},   {"jpg", ".jpg"},   {"jpeg", ".jpeg"}, {"png", ".png"},
                  {"jp2", ".jp2"},   {"j2c", ".j2c"},   {"jpc", ".jpc"},   {"sid", ".sid"}, {"gif", ".gif"},
                  {"bmp", ".bmp"},   {"ecw", ".ecw"},   {"tiff", ".tiff"}, {"tif", ".tif"}};
    if (!extensio) return "";
    if (*extensio == '.') extensio++;
    for (const auto &e : kTaula)
        if (_stricmp(extensio, e.donada) == 0) return e.resultat;
    return "";
}

const char *DonaSufixIdioma(const METADADES_CAPA *md, int slot, int flags)
{
    if (slot == 0 && !(flags & SUFIX_IDIOMA_SLOT_0)) return "";
    if (!md || slot < 0 || slot >= N_IDIOMES_MD) return "";
    const char *codi = md->metadades.idiomes.idioma[slot].codi;
    if (!strcmp(codi, "cat")) return "_cat";
    if (!strcmp(codi, "spa")) return "_spa";
    if (!strcmp(codi, "eng")) return "_eng";
    return "_alt";
}

int EsMetadadesMonolingue(const SECCIO_METADADES *s)
{
    const IDIOMES_METADADES &i = s->idiomes;
    int n = (i.slot_catala != SLOT_IDIOMA_ABSENT) + (i.slot_castella != SLOT_IDIOMA_ABSENT) +
            (i.slot_angles != SLOT_IDIOMA_ABSENT) + (i.slot_altre != SLOT_IDIOMA_ABSENT);
    return n <= 1 ? 1 : 0;
}

const char *DonaNomTipusObjectes(const METADADES_CAPA *md)
{
    switch (md ? md->VisioGeneral.objects : 0) {
    case 'T': return "point";
    case 'N': return "node";
    case 'A': return md->taula.descriptor && md->taula.TipusBD != BD_BANDES ? "arc" : "line";
    case 'P': return "polygon";
    default: return "";
    }
}

namespace {

// The field as shown: a leading "STB#" descriptor becomes its message, cut to the field's width.
const char *TextPlataforma(char *buffer, size_t mida, const char *camp)
{
    buffer[0] = '\0';
    if (!camp) return buffer;
    char *traduit = TradueixTextSTB(camp);
    CopiaCadenaAcotada(buffer, traduit ? traduit : camp, mida);
    AlliberaTextSTB(traduit);
    return buffer;
}

const INFO_PLATAFORMA_INSTRUMENT *Plataforma(const METADADES_CAPA *md)
{
    return md ? md->VisioGeneral.AspectesTecnics.PlataformaInstrument : nullptr;
}

} // namespace

const char *DonaPlatformFullName(const METADADES_CAPA *md)
{
    static char buffer[MIDA_PLATFORM_FULL_NAME];
    const INFO_PLATAFORMA_INSTRUMENT *p = Plataforma(md);
    return TextPlataforma(buffer, sizeof buffer, p ? p->PlatformFullName : nullptr);
}

const char *DonaPlatformShortName(const METADADES_CAPA *md)
{
    static char buffer[MIDA_PLATFORM_SHORT_NAME];
    const INFO_PLATAFORMA_INSTRUMENT *p = Plataforma(md);
    return TextPlataforma(buffer, sizeof buffer, p ? p->PlatformShortName : nullptr);
}

const char *DonaInstrumentFullName(const METADADES_CAPA *md)
{
    static char buffer[MIDA_INSTRUMENT_FULL_NAME];
    const INFO_PLATAFORMA_INSTRUMENT *p = Plataforma(md);
    return TextPlataforma(buffer, sizeof buffer, p ? p->InstrumentFullName : nullptr);
}

const char *DonaInstrumentShortName(const METADADES_CAPA *md)
{
    static char buffer[MIDA_INSTRUMENT_SHORT_NAME];
    const INFO_PLATAFORMA_INSTRUMENT *p = Plataforma(md);
    return TextPlataforma(buffer, sizeof buffer, p ? p->InstrumentShortName : nullptr);
}

int EsLlenguaOficialUE(const char *codi)
{
    static const char kCodisUE[24][4] = {"bul", "hrv", "cze", "dan", "dut", "eng", "est", "fin",
                                         "fre", "ger", "gre", "hun", "gle", "ita", "lav", "lit",
                                         "mlt", "pol", "por", "rum", "slo", "slv", "spa", "swe"};
    if (!codi) return 0;
    for (const char *c : kCodisUE)
        if (_stricmp(codi, c) == 0) return 1;
    return 0;
}

void EstableixUnitatsVerticals(METADADES_CAPA *md, const char *unitats)
{
    CopiaCadenaAcotada(md->SRVertical.unitats, unitats ? unitats : "", sizeof md->SRVertical.unitats);
}

int EsborraCiclatMetadades(METADADES_CAPA *md, int i)
{
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    if (!at.nCiclat || !at.Ciclat) return 0;
    if (i < 0) {
        free(at.Ciclat);
        at.Ciclat = nullptr;
        at.nCiclat = 0;
        return 0;
    }
    // An index past the list removes nothing.
    if (uint32_t(i) >= at.nCiclat) return 0;
    memmove(at.Ciclat[i], at.Ciclat[i + 1], size_t(at.nCiclat - uint32_t(i) - 1) * MIDA_CAMI_MD);
    if (--at.nCiclat == 0) {
        free(at.Ciclat);
        at.Ciclat = nullptr;
    }
    return 0;
}
