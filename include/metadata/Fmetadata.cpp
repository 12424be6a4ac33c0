// Metadata field helpers.
#include "metadata/Fmetadata.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/angles.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/datahora.h"
#include "general/nombtext.h"
#include "general/nomfitx.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "geometry/env.h"
#include "refsys/cataleg_sr.h"
#include "refsys/crea_sr.h"
#include "refsys/transf_sr.h"
#include "dbf/relcomu.h"

// The metadata's undefined marker is the system's, which EsDoubleDefinit knows.
static_assert(NO_DEFINIT_MD == VALOR_INDEFINIT);

namespace {

// Values above 4294967295 are refused instead of wrapping, so 4294967296 fails rather than
// becoming 0. On failure *valor is left untouched, and callers must test the result before using
// it.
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
    // The default "\x01" cannot be mistaken for a written version and so tells a missing key,
    // which means version 1, from a value that is not a number, which gives 0.
    std::string t = relcomu::ValorRetallat(rel, "VERSIO", "VersMetaDades", "\x01");
    if (t == "\x01") return 1;
    unsigned v;
    return LlegeixNombreMD(t, &v) ? v : 0;
}

// There is no marker for a missing key here: whatever text LlegeixNombreMD refuses gives 0.
unsigned DonaSubVersioMetadades(const char *rel)
{
    unsigned v;
    return LlegeixNombreMD(relcomu::ValorRetallat(rel, "VERSIO", "SubVersMetaDades"), &v) ? v : 0;
}

int EsVersioMetadades4(const char *rel)
{
    std::string t = relcomu::ValorRetallat(rel, "VERSIO", "VersMetaDades", "\x01");
    unsigned v;
    // A missing key and an unreadable number both answer 0; only a readable number of 4 or more
    // gives 1.
    return t != "\x01" && LlegeixNombreMD(t, &v) && v >= 4 ? 1 : 0;
}

// The old and the current extension lead to the same one: ".DVA", "dva" and "arc" all give ".arc".
// The first dot is optional and case is ignored; null or an extension outside the table gives "".
// The results are constants that must not be freed.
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

// Slot 0 is written without a suffix unless the flag asks for one, and this is decided before md
// is looked at. The codes are compared with case, and any other code, an empty one included, gives
// "_alt". EsClauComentari lists the same four suffixes, so a new one must be added there too.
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
    // A record with no language at all also counts as monolingual.
    return n <= 1 ? 1 : 0;
}

const char *DonaNomTipusObjectes(const METADADES_CAPA *md)
{
    // A null record switches on 0 and reaches the default, so the cases may read md freely. An 'A'
    // layer is "arc" only with a table descriptor and outside a band table; otherwise it is
    // "line".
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
    // The text is copied before traduit is released on the next line, so what is returned lives in
    // the caller's buffer.
    CopiaCadenaAcotada(buffer, traduit ? traduit : camp, mida);
    AlliberaTextSTB(traduit);
    return buffer;
}

// Null when there is no record or the record has no platform block; the four getters below then
// give an empty text.
const INFO_PLATAFORMA_INSTRUMENT *Plataforma(const METADADES_CAPA *md)
{
    return md ? md->VisioGeneral.AspectesTecnics.PlataformaInstrument : nullptr;
}

} // namespace

const char *DonaPlatformFullName(const METADADES_CAPA *md)
{
    // Each of the four getters has its own static buffer: a result lasts until the next call of
    // the same getter, so the full and short names can be used together. Copy the text to keep it
    // longer.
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

// The codes are the bibliographic ones of ISO 639-2, so "fre" and "ger" are accepted while "fra"
// and "deu" are not. Case is ignored.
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
    // Null units clear the field; longer ones are cut to its size.
    CopiaCadenaAcotada(md->SRVertical.unitats, unitats ? unitats : "", sizeof md->SRVertical.unitats);
}

// A negative index empties the whole list. Ciclat and nCiclat are kept in step: when the count
// reaches 0 the array is freed and the pointer becomes null. The result is 0 in every case.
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
    // Closes the gap by moving the paths after i. With 4 paths and i 1, the 4 - 1 - 1 = 2 last
    // ones move down one place; for the last path the size is 0. The block keeps its size, and
    // only the count shrinks.
    memmove(at.Ciclat[i], at.Ciclat[i + 1], size_t(at.nCiclat - uint32_t(i) - 1) * MIDA_CAMI_MD);
    if (--at.nCiclat == 0) {
        free(at.Ciclat);
        at.Ciclat = nullptr;
    }
    return 0;
}

// ---- Multi-line comments ----

namespace {

// Reading and writing both build their keys here, and EsClauComentari must recognise the same
// shape or old lines would survive a rewrite.
std::string ClauComentari(const char *sufix, uint32_t n) { return TextAmbNumero("comment", sufix, n); }

// "comment", one of the language suffixes or none, and a line number.
bool EsClauComentari(const char *clau)
{
    // "Comment_cat12" and "comment3" pass. "comment_cat" fails for want of a number, and
    // "comment_fra1" fails because its suffix is not listed and '_' is not a digit.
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

// Appends the text to the slot, without its final line breaks, followed by the separator, so that
// lines joined one after another end uniformly. Invalid arguments do nothing and give 0; 1 is
// returned only when memory runs out.
int ConcatenaText4Llengues(TEXT_4_LLENGUES *t, const char *text, const char *separador, int slot)
{
    if (!text || !t || slot < 0 || slot >= N_LLENGUES_TEXT) return 0;
    size_t n = strlen(text);
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n')) n--;
    size_t s = separador ? strlen(separador) : 0;
    size_t actual = t->text[slot] ? strlen(t->text[slot]) : 0;
    // The size is old text, new text, separator and terminator: 5 + 4 + 2 + 1 = 12 bytes. The
    // result goes to a separate pointer, so on failure the slot still holds its old text.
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
    // The slot is emptied first, so the lines read replace the old text, and a section without
    // comments leaves it null.
    free(t->text[slot]);
    t->text[slot] = nullptr;
    int n = 0;
    for (uint32_t i = 1;; i++) {
        std::string clau = ClauComentari(sufix, i);
        // The key is looked up before its value is read: an empty line is still a line, and only a
        // missing number ends the comment. With keys 1, 2 and 4, two lines are read.
        if (!HiHaClauINI(seccio, clau.c_str(), rel)) break;
        if (ConcatenaText4Llengues(t, relcomu::Valor(rel, seccio, clau.c_str()).c_str(), separador, slot)) return -1;
        n++;
    }
    return n;
}

// Only slots with a language code are read; the others keep what they hold. The flags must be
// those used in writing, because they decide whether slot 0 has a suffix.
int LlegeixComentarisTecnics(METADADES_CAPA *md, const char *rel, int flags)
{
    for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
        if (!md->metadades.idiomes.idioma[slot].codi[0]) continue;
        LlegeixComentarisREL(&md->VisioGeneral.AspectesTecnics.comentari, SECCIO_ASPECTES_TECNICS, rel, "\r\n",
                             DonaSufixIdioma(md, slot, flags), slot);
    }
    return 0;
}

// Writes one numbered key per line. Returns 0 when there is nothing to write, -1 when a write
// fails, and otherwise the lines written plus one, which is the next free number.
int EscriuComentarisREL(const TEXT_4_LLENGUES *t, const char *seccio, const char *rel, const char *sufix, int slot)
{
    // A text that is a lone CR LF counts as no comment.
    if (!t || slot < 0 || slot >= N_LLENGUES_TEXT || !t->text[slot] || !strcmp(t->text[slot], "\r\n")) return 0;
    const char *p = t->text[slot];
    int escrites = 0;
    while (*p) {
        size_t n = strcspn(p, "\r\n");
        std::string linia(p, n);
        // A longer line keeps its first characters and ends in "...", which brings it to exactly
        // the maximum length.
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
            // CR LF must be taken as one break, or every line would be followed by an empty one. A
            // real blank line is kept: "a", CR LF, CR LF, "b" writes three keys, the second empty.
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
    // The keys are listed in full before any is removed, so the removals do not disturb the walk.
    char **claus = DonaLlistaClausINI(rel, SECCIO_ASPECTES_TECNICS, &n);
    for (uint32_t i = 0; claus && i < n; i++) {
        if (!EsClauComentari(claus[i])) continue;
        // A null value stands for removing the key, not for writing an empty one.
        EscriuCadenaINI(SECCIO_ASPECTES_TECNICS, claus[i], nullptr, rel);
    }
    if (claus) AlliberaLlistaClausINI(claus);
    int resultat = 0;
    for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
        if (!md->metadades.idiomes.idioma[slot].codi[0]) continue;
        // Only a negative result is an error, since success may be 0 or a positive number. One
        // language failing does not stop the others; the failure is kept for the final result.
        if (EscriuComentarisREL(&md->VisioGeneral.AspectesTecnics.comentari, SECCIO_ASPECTES_TECNICS, rel,
                                DonaSufixIdioma(md, slot, flags), slot) < 0)
            resultat = 1;
    }
    return resultat;
}

// Answers 1 at the first field found with content. The slot restricts only the dataset titles; the
// remaining fields count for any language.
int HiHaIdentificacio(const IDENTIFICACIO_MD *id, int slot)
{
    if (!id) return 0;
    if (!EsTextBlanc(id->code) || !EsTextBlanc(id->codeSpace)) return 1;
    // Slots 0 to 3 look at their own title alone, and a slot above 3 looks at all of them.
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if ((slot > 3 || i == slot) && !EsTextBlanc(id->DatasetTitle[i])) return 1;
    for (uint32_t i = 0; id->AlternateTitle && i < id->nAlternateTitle; i++)
        if (!EsTextBlanc(id->AlternateTitle[i].text)) return 1;
    // The mask keeps the lowest N_TOPIC_CATEGORY bits, so stray higher bits do not count as a
    // category.
    if (id->topicCategory.bits & ((1u << N_TOPIC_CATEGORY) - 1)) return 1;
    for (uint32_t i = 0; id->language && i < id->nLanguage; i++)
        if (!EsTextBlanc(id->language[i].codi)) return 1;
    for (uint32_t i = 0; id->AggregationInfo && i < id->nAggregationInfo; i++) {
        const AGGREGATION_INFO &a = id->AggregationInfo[i];
        const REFERENCIA_CONJUNT_DADES &r = a.aggregateDataset;
        if (!EsTextBlanc(r.Fitxer) || !EsTextBlanc(r.FileIdentifier) || !EsTextBlanc(r.code) ||
            !EsTextBlanc(r.codeSpace) || a.associationType || a.initiativeType)
            return 1;
    }
    return 0;
}

// Takes the highest tolerance over all the processes, so 0.5 in one and 2 in another give "2". The
// text is in a static buffer that the next call overwrites.
const char *DonaTextToleranciaMaxima(const METADADES_CAPA *md)
{
    static char text[20];
    double maxim = -NO_DEFINIT_MD;
    const LLINATGE &ll = md->llinatge;
    for (uint32_t i = 0; ll.Processos && i < ll.nProcessos; i++)
        for (uint32_t j = 0; ll.Processos[i].Tolerancies && j < ll.Processos[i].nTolerancies; j++)
            if (ll.Processos[i].Tolerancies[j].valor > maxim) maxim = ll.Processos[i].Tolerancies[j].valor;
    // The exact comparison works because maxim is only assigned, never calculated: it still equals
    // its start value when no tolerance exceeded it, also when there were none.
    if (maxim == -NO_DEFINIT_MD) snprintf(text, sizeof text, "unknown");
    else snprintf(text, sizeof text, "%g", maxim);
    return text;
}

// ---- Geographic texts ----

namespace {

// A system of the master catalogue or, when there is one, of the user's: a key lookup, not a list of
// every system built for one text.
bool SistemaDeCataleg(const char *id)
{
    if (!id || !id[0] || ObreTaulesCatalegSR(CATALEG_SR_GEODES) == 1) return false;
    char valor[MIDA_ID_SRH + 1];
    uint32_t taules = CATALEG_SR_CERCA_MESTRA;
    // The user's table joins the search only when it is available; the master one is always
    // searched.
    if (TaulaCatalegSRDisponible(CATALEG_SR_GEODES, TAULA_CATALEG_SR_USUARI)) taules |= CATALEG_SR_CERCA_USUARI;
    // The identifier is looked up by its own key field; only whether a row was found matters, and
    // the value read is dropped.
    return LlegeixCampCatalegSR(valor, MIDA_ID_SRH, "ID_GEODES", id, 0, CATALEG_SR_GEODES, nullptr, nullptr, taules) !=
           nullptr;
}

// "2° 30' 15.5" (the seconds mark is left to the caller).
bool TextGMS(double graus, std::string *text)
{
    // The text is written only when the conversion succeeds. The degree sign is the single byte
    // B0, not UTF-8, so the result belongs with other single-byte texts.
    double g, m, sg;
    if (GrausDecimalsAGrausMinutsSegons(graus, &g, &m, &sg) != 0) return false;
    *text = TextDecimalSenseZeros(g) + "\xB0 " + TextDecimalSenseZeros(m) + "' " + TextDecimalSenseZeros(sg);
    return true;
}

// Gives null when memory runs out, not a shared empty text, so the callers' results are released
// with plain free.
char *DuplicaTextGeografic(const std::string &t)
{
    char *r = strdup(t.c_str());
    if (!r) MostraErrorMancaMemoria();
    return r;
}

} // namespace

// Returns a heap text for the caller to free, or null. *error becomes 1 only when the position
// cannot be expressed; a null record or point, or no memory for the final copy, gives null with
// *error at 0.
char *DonaTextLongLat(const METADADES_CAPA *md, const PUNT_3D *punt, int amb_sistema, int idioma, int *error)
{
    if (error) *error = 0;
    if (!md || !punt) return nullptr;
    auto falla = [&]() -> char * {
        if (error) *error = 1;
        return nullptr;
    };
    const ENVOLUPANT &env = md->DescEspacial.env;
    // The layer's envelope must be fully defined even when the point comes from elsewhere, and the
    // system must be cartographic; without both there is no text.
    if (md->SRH.tipus != SRH_CARTOGRAFIC || !EsEnvolupantTotDefinit(&env)) return falla();
    if (!SistemaDeCataleg(md->SRH.HorizontalSystemIdentifier)) return falla();
    PUNT_3D entrada = *punt, geo{};
    if (PuntAGeografiquesGraus(&entrada, &md->SRH, &geo, 0) != 0) return falla();
    std::string longitud, latitud;
    if (!TextGMS(geo.x, &longitud) || !TextGMS(geo.y, &latitud)) return falla();
    // The two apostrophes close the seconds that TextGMS leaves unmarked, as in "long: 2° 30'
    // 15.5'' lat: 41° 0' 0''".
    std::string t = "long: " + longitud + "'' lat: " + latitud + "''";
    if (amb_sistema) {
        SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(md->SRH.HorizontalSystemIdentifier, nullptr, nullptr, 0);
        if (!sr) return falla();
        std::string nota = stb(0, 1590, idioma);
        // A system without a datum is described just as lat/long. The datum's name is copied into
        // t here, before the system that holds it is released.
        if (!sr->Datum.IdDatum[0]) t += " ( " + nota + ": lat/long)";
        else t += " (" + nota + ": lat/long-" + sr->Datum.IdDatum + ")";
        AlliberaSistemaReferencia(sr);
    }
    return DuplicaTextGeografic(t);
}

// The centre is calculated without looking at whether the envelope is defined, because
// DonaTextLongLat checks that and gives null if it is not.
char *DonaTextLongLatCentre(const METADADES_CAPA *md, int amb_sistema, int idioma)
{
    if (!md) return nullptr;
    PUNT_3D centre{};
    CentreEnvolupant(&md->DescEspacial.env, &centre);
    return DonaTextLongLat(md, &centre, amb_sistema, idioma, nullptr);
}

// Takes the first that has content: the geographic identifier, the written description, and last
// the coordinates of the centre. The first two are read from language 0 only. The caller frees the
// result.
char *DonaDescripcioExtensio(const METADADES_CAPA *md)
{
    if (!md) return nullptr;
    const DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    if (!EsTextBlanc(d.geographicIdentifier[0])) return DuplicaTextGeografic(d.geographicIdentifier[0]);
    if (!EsTextBlanc(d.DescripcioExtensio.text[0])) return DuplicaTextGeografic(d.DescripcioExtensio.text[0]);
    int idioma = DonaIdiomaTaulesStb();
    // Table languages beyond 2 have no message language here and use 0.
    return DonaTextLongLatCentre(md, 0, idioma > 2 ? 0 : idioma);
}

// ---- Lineage from old comments ----

namespace {

// An array and not a pointer, because its length is taken with sizeof: 14 characters once the
// terminator is subtracted.
const char kPrefixComentariAntic[] = "comment     : ";
const int kRolProcessadorFmetadata = 6;
// The order is shared with the rows of kEtiquetes and with the tolerancies array, so index 3 is
// Undershoot in all three. Callers that pass fewer values use the first names.
const char *const kNomsTolerancies[6] = {"Precision", "Pseudogen", "Arc snap", "Undershoot", "Node snap", "Dangle"};

// The limit is about 0.000003, so 0.000002 counts as zero.
bool ZeroFloat(double v) { return std::fabs(v) <= 25 * FLT_EPSILON; }

// The tolerance a label names, or -1.
int IndexTolerancia(const std::string &etiqueta)
{
    // The labels are single-byte texts compared with case, and the first row with a match wins.
    // The literal "\xE7" is split from "ades" because a, d and e are hexadecimal digits and would
    // join the escape.
    static const char *const kEtiquetes[6][3] = {
        {"Precisi\xF3: ", "Precisi\xF3n: ", "Precision: "},
        {"pseudogen", "Weed tolerance: ", nullptr},
        {"arcs", "Arc snap tolerance: ", nullptr},
        {"escur\xE7" "ades", "acortamientos", "Undershoot tolerance: "},
        {"nodes", "Node snap tolerance: ", nullptr},
        {"allargades", "estiramientos", "Dangle length: "},
    };
    for (int i = 0; i < 6; i++)
        for (const char *e : kEtiquetes[i])
            if (e && etiqueta.find(e) != std::string::npos) return i;
    return -1;
}

bool AfegeixTolerancies(PROCES_LLINATGE *p, const char *const *noms, const double *valors, uint32_t n)
{
    // The new array is ready before the old one is freed, so when memory fails the process keeps
    // the tolerances it had.
    auto *nous = (TOLERANCIA_PROCES *)calloc(n, sizeof(TOLERANCIA_PROCES));
    if (!nous) return false;
    for (uint32_t i = 0; i < n; i++) {
        CopiaCadenaAcotada(nous[i].nom, noms[i], sizeof nous[i].nom);
        nous[i].valor = valors[i];
    }
    free(p->Tolerancies);
    p->Tolerancies = nous;
    p->nTolerancies = n;
    return true;
}

// Drops the tolerances whose value is 0; an emptied array is freed.
void TreuToleranciesZero(PROCES_LLINATGE *p)
{
    uint32_t k = 0;
    // Packs the kept ones in place and in order; k never passes i, so no unread entry is
    // overwritten.
    for (uint32_t i = 0; p->Tolerancies && i < p->nTolerancies; i++)
        if (!ZeroFloat(p->Tolerancies[i].valor)) p->Tolerancies[k++] = p->Tolerancies[i];
    p->nTolerancies = k;
    if (!k) {
        free(p->Tolerancies);
        p->Tolerancies = nullptr;
    }
}

// A new process at the end of the list, its party the organisation as processor; null after message 264.
PROCES_LLINATGE *NouProcesAntic(LLINATGE *ll, const char *organisme)
{
    // The list may move, so pointers to earlier processes are invalid after this call. Failure is
    // told only by the null result; the caller shows the message.
    auto *v = (PROCES_LLINATGE *)realloc(ll->Processos, sizeof(PROCES_LLINATGE) * (ll->nProcessos + 1));
    if (!v) return nullptr;
    ll->Processos = v;
    PROCES_LLINATGE *p = &v[ll->nProcessos];
    memset(p, 0, sizeof *p);
    IniciaPeriode(&p->date);
    ll->nProcessos++;
    if (organisme) {
        p->Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
        // The process is already counted by now, so it stays in the list, zeroed, and is released
        // with it.
        if (!p->Organismes) return nullptr;
        p->nOrganismes = 1;
        p->Organismes[0].role = kRolProcessadorFmetadata;
        CopiaCadenaAcotada(p->Organismes[0].OrganisationName, organisme, sizeof p->Organismes[0].OrganisationName);
    }
    return p;
}

void TreuDarrerProces(LLINATGE *ll)
{
    // The list must not be empty. The array keeps its size, and the vacated place is zeroed so
    // that it holds no freed pointers.
    PROCES_LLINATGE *p = &ll->Processos[--ll->nProcessos];
    AlliberaProcesLlinatge(p);
    memset(p, 0, sizeof *p);
}

bool EsLiniaComanda(const std::string &t)
{
    // More than 24 characters guarantee that the 17 read from position 8 as a date exist. compare
    // gives 0 when equal, so the next line refuses a text that differs from all three words.
    if (t.size() <= 24) return false;
    if (t.compare(0, 8, "Comanda ") && t.compare(0, 8, "Comando ") && t.compare(0, 8, "Command ")) return false;
    return isdigit((unsigned char)t[8]) && isdigit((unsigned char)t[9]) && isdigit((unsigned char)t[10]);
}

} // namespace

// Walks the old comment line by line. A "Command" line opens a process, the line right after it
// may give its command, tolerance lines are held for the next command, and other prefixed lines go
// to the comment of language 0. Returns 1 when memory runs out; what was built until then stays in
// the record.
int LlegeixLlinatgeDeComentaris(METADADES_CAPA *md, const char *comentari, double precisio, const char *separador,
                                const char *organisme)
{
    if (!md || !comentari) return 0;
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    LLINATGE &ll = md->llinatge;
    // A precision of -1 means that there is none: the record's comment and processes are then kept
    // and added to, and no tolerances are handled. Any other value replaces both.
    const bool amb_precisio = !DoublesIgualsTolFloat(precisio, -1);
    if (amb_precisio) {
        AlliberaText4Llengues(&at.comentari);
        AlliberaProcessosLlinatge(&ll.Processos, &ll.nProcessos);
    }
    auto manca = [] {
        MostraErrorMancaMemoria();
        return 1;
    };
    double tolerancies[6] = {};
    bool espera_ordre = false; // the line after a "Command" line may be its command line
    for (const char *p = comentari; *p;) {
        size_t n = strcspn(p, "\r\n");
        std::string linia(p, n);
        p += n;
        while (*p == '\r' || *p == '\n') p++;
        if (linia.compare(0, sizeof kPrefixComentariAntic - 1, kPrefixComentariAntic) != 0) continue;
        std::string t = linia.substr(sizeof kPrefixComentariAntic - 1);
        // The expectation lasts for one line: a "   -> " line further down is treated as ordinary
        // text.
        bool era_ordre = espera_ordre;
        espera_ordre = false;
        if (EsLiniaComanda(t)) {
            // The previous process is complete once a new command appears, so its zero tolerances
            // are dropped now. This has to come before NouProcesAntic, which may move the list.
            if (amb_precisio && ll.nProcessos) TreuToleranciesZero(&ll.Processos[ll.nProcessos - 1]);
            PROCES_LLINATGE *proces = NouProcesAntic(&ll, organisme);
            if (!proces) return manca();
            size_t dos_punts = t.find(':');
            // The text is cut two characters before the first colon, which drops the hour. In
            // "Command 20010315 12:34:56" the colon is at 19, so 9 characters from 8 give
            // "20010315 ", trimmed below. Without a colon, 17 characters are taken.
            std::string data = dos_punts == std::string::npos ? t.substr(8, 17)
                               : dos_punts >= 10              ? t.substr(8, dos_punts - 10)
                                                              : std::string();
            int32_t n_periodes = 0;
            data = RetallaBlancsISaltsFinals(data);
            PERIODE *periodes = Cadena_a_LlistaPeriodes(&n_periodes, 0, nullptr, data.c_str(), nullptr, nullptr,
                                                        nullptr, nullptr, 0);
            // Only the first period is kept, copied before the list is freed; an unreadable date
            // leaves the one set by IniciaPeriode.
            if (periodes && n_periodes > 0) proces->date = periodes[0];
            free(periodes);
            espera_ordre = true;
            continue;
        }
        if (era_ordre && t.compare(0, 6, "   -> ") == 0) {
            std::string ordre = t.substr(6);
            // The previous line opened a process, so the list has at least one and this index is
            // valid.
            PROCES_LLINATGE *proces = &ll.Processos[ll.nProcessos - 1];
            const PROCES_LLINATGE *anterior = ll.nProcessos > 1 ? &ll.Processos[ll.nProcessos - 2] : nullptr;
            if (anterior && anterior->runTimeParameters && ordre == anterior->runTimeParameters) {
                // The same command again: one process is enough.
                TreuDarrerProces(&ll);
            } else {
                proces->runTimeParameters = strdup(ordre.c_str());
                if (!proces->runTimeParameters) return manca();
                // The program is the first word: "LINARC.exe a b" gives "LINARC.exe", and a
                // command without blanks is taken whole.
                std::string programa = ordre.substr(0, ordre.find_first_of(" \t"));
                if (_stricmp(relcomu::Extensio(programa.c_str()).c_str(), "exe") == 0 && EsNomFitxerValid(programa.c_str())) {
                    if (amb_precisio) {
                        bool cap = true;
                        for (double v : tolerancies) cap = cap && ZeroFloat(v);
                        // With no tolerance lines before the command, the precision fills the
                        // first two, Precision and Pseudogen; the other four stay at 0.
                        if (cap) tolerancies[0] = tolerancies[1] = precisio;
                        std::string nom = relcomu::SenseExtensio(programa.c_str());
                        bool be = true;
                        // LINARC gets all six tolerances and VECPNT just the precision itself,
                        // whatever lines came before; other programs get none.
                        if (_stricmp(nom.c_str(), "LINARC") == 0) be = AfegeixTolerancies(proces, kNomsTolerancies, tolerancies, 6);
                        else if (_stricmp(nom.c_str(), "VECPNT") == 0) be = AfegeixTolerancies(proces, kNomsTolerancies, &precisio, 1);
                        if (!be) return manca();
                    }
                    std::string propi = std::string(DirectoriExecutable ? DirectoriExecutable : "");
                    if (!propi.empty() && propi.back() != '\\' && propi.back() != '/') propi += '\\';
                    propi += programa;
                    // The purpose comes from a text inside the program, so it is filled only when
                    // that program is found in the executable's folder.
                    if (!propi.empty() && relcomu::Existeix(propi.c_str())) {
                        const char *desc = stbDonaTextDeModul(0, 10001, propi.c_str(), 1);
                        if (desc && desc[0]) {
                            proces->purpose = strdup(desc);
                            if (!proces->purpose) return manca();
                        }
                    }
                }
            }
            // The held values belong to one command; they are cleared even when the repeated
            // process was dropped, so they cannot pass to the next.
            for (double &v : tolerancies) v = 0;
            continue;
        }
        // A tolerance line has a label of 38 characters, ": " at 38 and 39, and its value from 40,
        // hence the minimum of 41.
        if (amb_precisio && t.size() >= 41 && t[38] == ':' && t[39] == ' ') {
            int i = IndexTolerancia(t.substr(0, 40));
            // An unknown label is not lost: the line goes on to the comment like any other text.
            if (i >= 0) {
                char *fi = nullptr;
                double v = strtod(t.c_str() + 40, &fi);
                // A value that is not a number, or is negative, counts as 0.
                tolerancies[i] = fi != t.c_str() + 40 && v >= 0 ? v : 0;
                continue;
            }
        }
        // ConcatenaText4Llengues has already shown the memory message, so this returns without
        // manca, which would show it twice.
        if (ConcatenaText4Llengues(&at.comentari, t.c_str(), separador, 0)) return 1;
    }
    char objectes = md->VisioGeneral.objects;
    // A comment without commands still records the precision of an arc, node or point layer: a
    // process with no command holds it as Precision and, except for points, also as Pseudogen.
    if (amb_precisio && ll.nProcessos == 0 && precisio > 0 && (objectes == 'A' || objectes == 'N' || objectes == 'T')) {
        PROCES_LLINATGE *proces = NouProcesAntic(&ll, organisme);
        const double valors[2] = {precisio, precisio};
        if (!proces || !AfegeixTolerancies(proces, kNomsTolerancies, valors, objectes == 'T' ? 1 : 2)) return manca();
    }
    return 0;
}
