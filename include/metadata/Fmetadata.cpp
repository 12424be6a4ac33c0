// Metadata field helpers.
#include "metadata/Fmetadata.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/angles.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "refsys/cataleg_sr.h"
#include "refsys/crea_sr.h"
#include "refsys/transf_sr.h"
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

// ---- Multi-line comments ----

namespace {

bool EsTextBuitMD(const char *t)
{
    if (!t) return true;
    for (; *t; t++)
        if (*t != ' ' && *t != '\t') return false;
    return true;
}

std::string ClauComentari(const char *sufix, uint32_t n)
{
    char clau[64];
    snprintf(clau, sizeof clau, "%s%s%u", "comment", sufix ? sufix : "", n);
    return clau;
}

// "comment", one of the language suffixes or none, and a line number.
bool EsClauComentari(const char *clau)
{
    if (_strnicmp(clau, "comment", 7) != 0) return false;
    clau += 7;
    for (const char *sufix : {"_cat", "_spa", "_eng", "_alt"})
        if (_strnicmp(clau, sufix, 4) == 0) {
            clau += 4;
            break;
        }
    if (!*clau) return false;
    for (; *clau; clau++)
        if (*clau < '0' || *clau > '9') return false;
    return true;
}

} // namespace

int ConcatenaText4Llengues(TEXT_4_LLENGUES *t, const char *text, const char *separador, int slot)
{
    if (!text || !t || slot < 0 || slot >= N_LLENGUES_TEXT) return 0;
    size_t n = strlen(text);
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n')) n--;
    size_t s = separador ? strlen(separador) : 0;
    size_t actual = t->text[slot] ? strlen(t->text[slot]) : 0;
    char *nou = (char *)realloc(t->text[slot], actual + n + s + 1);
    if (!nou) {
        MostraErrorMancaMemoria();
        return 1;
    }
    memcpy(nou + actual, text, n);
    if (s) memcpy(nou + actual + n, separador, s);
    nou[actual + n + s] = '\0';
    t->text[slot] = nou;
    return 0;
}

int LlegeixComentarisREL(TEXT_4_LLENGUES *t, const char *seccio, const char *rel, const char *separador,
                         const char *sufix, int slot)
{
    if (!t || slot < 0 || slot >= N_LLENGUES_TEXT) return 0;
    free(t->text[slot]);
    t->text[slot] = nullptr;
    int n = 0;
    for (uint32_t i = 1;; i++) {
        std::string clau = ClauComentari(sufix, i);
        if (!HiHaClauINI(seccio, clau.c_str(), rel)) break;
        if (ConcatenaText4Llengues(t, relcomu::Valor(rel, seccio, clau.c_str()).c_str(), separador, slot)) return -1;
        n++;
    }
    return n;
}

int LlegeixComentarisTecnics(METADADES_CAPA *md, const char *rel, int flags)
{
    for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
        if (!md->metadades.idiomes.idioma[slot].codi[0]) continue;
        LlegeixComentarisREL(&md->VisioGeneral.AspectesTecnics.comentari, SECCIO_ASPECTES_TECNICS, rel, "\r\n",
                             DonaSufixIdioma(md, slot, flags), slot);
    }
    return 0;
}

int EscriuComentarisREL(const TEXT_4_LLENGUES *t, const char *seccio, const char *rel, const char *sufix, int slot)
{
    if (!t || slot < 0 || slot >= N_LLENGUES_TEXT || !t->text[slot] || !strcmp(t->text[slot], "\r\n")) return 0;
    const char *p = t->text[slot];
    int escrites = 0;
    while (*p) {
        size_t n = strcspn(p, "\r\n");
        std::string linia(p, n);
        if (linia.size() > MIDA_MAX_LINIA_COMENTARI) linia = linia.substr(0, MIDA_MAX_LINIA_COMENTARI - 3) + "...";
        std::string clau = ClauComentari(sufix, uint32_t(escrites + 1));
        if (!EscriuCadenaINI(seccio, clau.c_str(), linia.c_str(), rel)) {
            MostraMissatgeErrorId(40, rel);
            return -1;
        }
        escrites++;
        p += n;
        // One break: CR, LF or CR LF. A break at the very end closes the last line.
        if (*p == '\r') {
            if (*++p == '\n') p++;
        } else if (*p == '\n') {
            p++;
        }
    }
    return escrites + 1;
}

int EscriuComentarisTecnics(const METADADES_CAPA *md, const char *rel, int flags)
{
    // Every numbered comment key goes, not only those up to the first gap: a key left after a gap would
    // become a line of the new comment once the lines written fill the gap.
    uint32_t n = 0;
    char **claus = DonaLlistaClausINI(rel, SECCIO_ASPECTES_TECNICS, &n);
    for (uint32_t i = 0; claus && i < n; i++) {
        if (!EsClauComentari(claus[i])) continue;
        EscriuCadenaINI(SECCIO_ASPECTES_TECNICS, claus[i], nullptr, rel);
    }
    if (claus) AlliberaLlistaClausINI(claus);
    int resultat = 0;
    for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
        if (!md->metadades.idiomes.idioma[slot].codi[0]) continue;
        if (EscriuComentarisREL(&md->VisioGeneral.AspectesTecnics.comentari, SECCIO_ASPECTES_TECNICS, rel,
                                DonaSufixIdioma(md, slot, flags), slot) < 0)
            resultat = 1;
    }
    return resultat;
}

int HiHaIdentificacio(const IDENTIFICACIO_MD *id, int slot)
{
    if (!id) return 0;
    if (!EsTextBuitMD(id->code) || !EsTextBuitMD(id->codeSpace)) return 1;
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if ((slot > 3 || i == slot) && !EsTextBuitMD(id->DatasetTitle[i])) return 1;
    for (uint32_t i = 0; id->AlternateTitle && i < id->nAlternateTitle; i++)
        if (!EsTextBuitMD(id->AlternateTitle[i].text)) return 1;
    if (id->topicCategory.bits & ((1u << N_TOPIC_CATEGORY) - 1)) return 1;
    for (uint32_t i = 0; id->language && i < id->nLanguage; i++)
        if (!EsTextBuitMD(id->language[i].codi)) return 1;
    for (uint32_t i = 0; id->AggregationInfo && i < id->nAggregationInfo; i++) {
        const AGGREGATION_INFO &a = id->AggregationInfo[i];
        const REFERENCIA_CONJUNT_DADES &r = a.aggregateDataset;
        if (!EsTextBuitMD(r.Fitxer) || !EsTextBuitMD(r.FileIdentifier) || !EsTextBuitMD(r.code) ||
            !EsTextBuitMD(r.codeSpace) || a.associationType || a.initiativeType)
            return 1;
    }
    return 0;
}

const char *DonaTextToleranciaMaxima(const METADADES_CAPA *md)
{
    static char text[20];
    double maxim = -NO_DEFINIT_MD;
    const LLINATGE &ll = md->llinatge;
    for (uint32_t i = 0; ll.Processos && i < ll.nProcessos; i++)
        for (uint32_t j = 0; ll.Processos[i].Parametres && j < ll.Processos[i].nParametres; j++)
            if (ll.Processos[i].Parametres[j].valor > maxim) maxim = ll.Processos[i].Parametres[j].valor;
    if (maxim == -NO_DEFINIT_MD) snprintf(text, sizeof text, "unknown");
    else snprintf(text, sizeof text, "%g", maxim);
    return text;
}

// ---- Geographic texts ----

namespace {

bool ValorDefinitMD(double v)
{
    return std::isfinite(v) && !DoublesIguals(v, NO_DEFINIT_MD) && !DoublesIguals(v, -NO_DEFINIT_MD);
}

// A system of the master catalogue or, when there is one, of the user's: a key lookup, not a list of
// every system built for one text.
bool SistemaDeCataleg(const char *id)
{
    if (!id || !id[0] || ObreTaulesCatalegSR(CATALEG_SR_GEODES) == 1) return false;
    char valor[MIDA_ID_SRH + 1];
    uint32_t taules = CATALEG_SR_CERCA_MESTRA;
    if (TaulaCatalegSRDisponible(CATALEG_SR_GEODES, TAULA_CATALEG_SR_USUARI)) taules |= CATALEG_SR_CERCA_USUARI;
    return LlegeixCampCatalegSR(valor, MIDA_ID_SRH, "ID_GEODES", id, 0, CATALEG_SR_GEODES, nullptr, nullptr, taules) !=
           nullptr;
}

// A number as "%lf" prints it, without its trailing decimal zeros.
std::string NombreGMS(double v)
{
    char b[400];
    snprintf(b, sizeof b, "%lf", v);
    return TreuZerosDecimalsFinals(b);
}

// "2° 30' 15.5" (the seconds mark is left to the caller).
bool TextGMS(double graus, std::string *text)
{
    double g, m, sg;
    if (GrausDecimalsAGrausMinutsSegons(graus, &g, &m, &sg) != 0) return false;
    *text = NombreGMS(g) + "\xB0 " + NombreGMS(m) + "' " + NombreGMS(sg);
    return true;
}

char *DuplicaTextGeografic(const std::string &t)
{
    char *r = strdup(t.c_str());
    if (!r) MostraErrorMancaMemoria();
    return r;
}

} // namespace

char *DonaTextLongLat(const METADADES_CAPA *md, const PUNT_3D *punt, int amb_sistema, int idioma, int *error)
{
    if (error) *error = 0;
    if (!md || !punt) return nullptr;
    auto falla = [&]() -> char * {
        if (error) *error = 1;
        return nullptr;
    };
    const ENVOLUPANT &env = md->DescEspacial.env;
    if (md->SRH.tipus != SRH_CARTOGRAFIC || !ValorDefinitMD(env.MinX) || !ValorDefinitMD(env.MaxX) ||
        !ValorDefinitMD(env.MinY) || !ValorDefinitMD(env.MaxY))
        return falla();
    if (!SistemaDeCataleg(md->SRH.HorizontalSystemIdentifier)) return falla();
    PUNT_3D entrada = *punt, geo{};
    if (PuntAGeografiquesGraus(&entrada, &md->SRH, &geo, 0) != 0) return falla();
    std::string longitud, latitud;
    if (!TextGMS(geo.x, &longitud) || !TextGMS(geo.y, &latitud)) return falla();
    std::string t = "long: " + longitud + "'' lat: " + latitud + "''";
    if (amb_sistema) {
        SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(md->SRH.HorizontalSystemIdentifier, nullptr, nullptr, 0);
        if (!sr) return falla();
        std::string nota = stb(0, 1590, idioma);
        if (!sr->Datum.IdDatum[0]) t += " ( " + nota + ": lat/long)";
        else t += " (" + nota + ": lat/long-" + sr->Datum.IdDatum + ")";
        AlliberaSistemaReferencia(sr);
    }
    return DuplicaTextGeografic(t);
}

char *DonaTextLongLatCentre(const METADADES_CAPA *md, int amb_sistema, int idioma)
{
    if (!md) return nullptr;
    PUNT_3D centre{};
    CentreEnvolupant(&md->DescEspacial.env, &centre);
    return DonaTextLongLat(md, &centre, amb_sistema, idioma, nullptr);
}

char *DonaDescripcioExtensio(const METADADES_CAPA *md)
{
    if (!md) return nullptr;
    const DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    if (!EsTextBuitMD(d.geographicIdentifier)) return DuplicaTextGeografic(d.geographicIdentifier);
    if (!EsTextBuitMD(d.DescripcioExtensio.text[0])) return DuplicaTextGeografic(d.DescripcioExtensio.text[0]);
    int idioma = DonaIdiomaTaulesStb();
    return DonaTextLongLatCentre(md, 0, idioma > 2 ? 0 : idioma);
}
