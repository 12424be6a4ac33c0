// The identification and metadata-information steps of the inheritance across map-series levels, and the
// union operations of the inherited lists.
#include "metadata/mdjerarq.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "rel/codisiso.h"
#include "metadata/copiamd.h"
#include "metadata/mdjerarq_nivells.h"

namespace {

// Passed with LINIA_NIVELL_CATEGORIA to message 486, the one shown when a topic category arrives
// with a level out of range.
const char *const kModulMdjerarq = "..\\..\\..\\..\\..\\include\\docrel\\mdjerarq";
#define LINIA_NIVELL_CATEGORIA 1866L
// Rows of DS_AssociationTypeCode and DS_InitiativeTypeCode for the Multiseries entry.
#define ASSOCIACIO_LARGER_WORK 2
#define INICIATIVA_COLLECTION 2

} // namespace

// ---- Unions ----

int AfegeixTitolsAlternatiusHeretats(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen, uint8_t nivell,
                                     uint32_t *n, uint32_t n_max)
{
    // A null origin adds nothing and counts as success, while a null desti hands a null target
    // list on to AfegeixHeretatsMD.
    if (!origen) return 0;
    return AfegeixHeretatsMD(
        origen->nAlternateTitle, origen->AlternateTitle, desti ? desti->AlternateTitle : nullptr, nivell, n, n_max,
        [](const TITOL_ALTERNATIU &a, const TITOL_ALTERNATIU &b) { return strcmp(a.text, b.text) == 0; },
        [](TITOL_ALTERNATIU &d, const TITOL_ALTERNATIU &o) {
            // Plain assignment is the whole copy of a title, which is why the release callback at
            // the end of this call is empty.
            d = o;
            return 0;
        },
        [](TITOL_ALTERNATIU &d, uint8_t v) { d.Marca = v; }, [](TITOL_ALTERNATIU &) {});
}

// Works as the title union does, but two languages are equal when their codes match within the
// width of the field, so a code that fills it with no terminator is not read past its end.
int AfegeixIdiomesHeretats(IDIOMA_DADES *desti, uint32_t n_origen, const IDIOMA_DADES *origen, uint8_t nivell,
                           uint32_t *n, uint32_t n_max)
{
    return AfegeixHeretatsMD(
        n_origen, origen, desti, nivell, n, n_max,
        [](const IDIOMA_DADES &a, const IDIOMA_DADES &b) { return strncmp(a.codi, b.codi, sizeof a.codi) == 0; },
        [](IDIOMA_DADES &d, const IDIOMA_DADES &o) {
            d = o;
            return 0;
        },
        [](IDIOMA_DADES &d, uint8_t v) { d.Marca = v; }, [](IDIOMA_DADES &) {});
}

// Restrictions are compared without their marks, so the same restriction coming from two levels
// still counts as a repeat. They are copied and emptied through their own functions instead of by
// assignment.
int AfegeixRestriccionsHeretades(uint32_t n_origen, const RESTRICCIO *origen, RESTRICCIO *desti, uint8_t nivell,
                                 uint32_t *n, uint32_t n_max)
{
    return AfegeixHeretatsMD(
        n_origen, origen, desti, nivell, n, n_max,
        [](const RESTRICCIO &a, const RESTRICCIO &b) { return ComparaRestriccio(&a, &b, COMPARA_MD_SENSE_MARQUES) == 0; },
        [](RESTRICCIO &d, const RESTRICCIO &o) { return CopiaRestriccio(&d, &o); },
        [](RESTRICCIO &d, uint8_t v) { d.Marca = v; }, [](RESTRICCIO &d) { BuidaRestriccio(&d); });
}

// CopiaOrganisme takes the origin first, the reverse of CopiaRestriccio, so the arguments must not
// be swapped to match the function above. The level goes into NivellHerencia, not Marca.
int AfegeixOrganismesHeretats(uint32_t n_origen, const DADES_ORGANISME *origen, DADES_ORGANISME *desti,
                              uint8_t nivell, uint32_t *n, uint32_t n_max)
{
    return AfegeixHeretatsMD(
        n_origen, origen, desti, nivell, n, n_max,
        [](const DADES_ORGANISME &a, const DADES_ORGANISME &b) {
            return ComparaOrganisme(&a, &b, COMPARA_MD_SENSE_MARQUES) == 0;
        },
        [](DADES_ORGANISME &d, const DADES_ORGANISME &o) { return CopiaOrganisme(&o, &d); },
        [](DADES_ORGANISME &d, uint8_t v) { d.NivellHerencia = v; }, [](DADES_ORGANISME &d) { AlliberaOrganisme(&d); });
}

void AfegeixCategoriesTematiquesHeretades(CATEGORIES_TEMA *desti, const CATEGORIES_TEMA *origen, uint8_t nivell)
{
    if (!desti || !origen) return;
    // A level above the last valid one is reported and leaves the target untouched.
    if (nivell > NIVELL_HERENCIA_REL_ALTERNATIU) {
        MostraMissatgeErrorId(486, LINIA_NIVELL_CATEGORIA, kModulMdjerarq);
        return;
    }
    // Bits accumulate over successive calls, but the level of a topic is overwritten, so the last
    // call holding it wins. If level A brings topics 0 and 2 and level B then brings topic 2, both
    // bits stay set, topic 0 keeps A and topic 2 ends with B.
    for (int k = 0; k < N_TOPIC_CATEGORY; k++)
        if (origen->bits & (1u << k)) {
            desti->bits |= 1u << k;
            desti->NivellTema[k] = nivell;
        }
}

int HiHaCategoriesTematiques(const METADADES_CAPA *md)
{
    // The mask keeps the N_TOPIC_CATEGORY low bits, the same ones the union walks; a higher bit
    // does not count as a category.
    return md && (md->identificacio.topicCategory.bits & ((1u << N_TOPIC_CATEGORY) - 1)) ? 1 : 0;
}

int AfegeixInfoAgregacio(AGGREGATION_INFO **llista, uint32_t *n, uint32_t *index, const char *text)
{
    // The result goes to a separate pointer because a failed realloc leaves the old block valid,
    // and *llista and *n must go on describing it.
    AGGREGATION_INFO *nova = (AGGREGATION_INFO *)realloc(*llista, sizeof(AGGREGATION_INFO) * (*n + 1));
    if (!nova) {
        MostraMissatgeError((std::string(text ? text : "") + "\n" + FormataMissatge(264)).c_str());
        return 1;
    }
    // realloc does not clear the added space, so the new entry is zeroed before anybody fills in
    // part of it.
    memset(&nova[*n], 0, sizeof nova[*n]);
    *llista = nova;
    if (index) *index = *n;
    (*n)++;
    return 0;
}

int AfegeixAgregacioMultiserie(METADADES_CAPA *md)
{
    // A record without a parent file has nothing to aggregate, which is success and not an error.
    if (!md || EsCadenaBuida(md->parent.Fitxer)) return 0;
    IDENTIFICACIO_MD &id = md->identificacio;
    uint32_t i;
    if (AfegeixInfoAgregacio(&id.AggregationInfo, &id.nAggregationInfo, &i, "AfegeixAgregacioMultiserie")) return 1;
    // Taken only after the append, since growing the list may move it and leave earlier references
    // dangling.
    AGGREGATION_INFO &a = id.AggregationInfo[i];
    // The parent's identifiers were taken from its REL when the parent key was read.
    a.aggregateDataset = md->parent;
    a.aggregateDataset.Marca = 0;
    // When the parent has no code, its file identifier takes that place.
    if (!a.aggregateDataset.code[0])
        CopiaCadenaAcotada(a.aggregateDataset.code, a.aggregateDataset.FileIdentifier, sizeof a.aggregateDataset.code);
    a.associationType = ASSOCIACIO_LARGER_WORK;
    a.EsRelDeSerieOTall = 1;
    CopiaCadenaAcotada(a.aggregateDataSetIdEntitat, "##Multiserie##", sizeof a.aggregateDataSetIdEntitat);
    a.initiativeType = INICIATIVA_COLLECTION;
    return 0;
}

// ---- Steps ----

int HeretaIdentificacio(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    // md is overwritten while propi is still being read, so propi must be a separate record: its
    // topic categories, for instance, are needed after those of md have been cleared.
    IDENTIFICACIO_MD &id = md->identificacio;
    NivellHerenciaMD primer[4], unio[4];
    int np = OrdrePrimerMD(md, propi, primer), nu = OrdreUnioMD(md, propi, unio);

    // codeSpace: the nearest non-blank one, else the Multiseries' as it is.
    const NivellHerenciaMD *t = PrimerAmbValorMD(primer, np, [](const METADADES_CAPA &m) {
        return !EsCadenaBuida(m.identificacio.codeSpace);
    });
    if (!t) t = NivellMultiserieMD(primer, np);
    // With no level to take it from, codeSpace and its mark stay as they were.
    if (t) {
        CopiaCadenaAcotada(id.codeSpace, t->md->identificacio.codeSpace, sizeof id.codeSpace);
        id.MarcaCode = t->nivell;
    }

    uint32_t suma = 0;
    for (int i = 0; i < nu; i++) suma += unio[i].md->identificacio.nAlternateTitle;
    // The sum is the size needed if no title repeats: levels with 2 and 3 titles get 5 slots. A
    // sum of 0 leaves a null list and is not taken for a lack of memory.
    TITOL_ALTERNATIU *titols = suma ? (TITOL_ALTERNATIU *)calloc(suma, sizeof *titols) : nullptr;
    free(id.AlternateTitle);
    id.AlternateTitle = titols;
    id.nAlternateTitle = 0;
    if (suma && !titols) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (int i = 0; i < nu; i++)
        AfegeixTitolsAlternatiusHeretats(&id, &unio[i].md->identificacio, unio[i].nivell, &id.nAlternateTitle, suma);

    // The dataset's languages are the own level's, once each.
    uint32_t n_idiomes = 0;
    // Compacts the list in place; the write position never passes the read one, so no unread entry
    // is lost. The codes ca, es, ca become ca, es with a count of 2.
    for (uint32_t i = 0; i < id.nLanguage; i++) {
        bool repetit = false;
        for (uint32_t j = 0; j < n_idiomes && !repetit; j++)
            repetit = strncmp(id.language[j].codi, id.language[i].codi, sizeof id.language[i].codi) == 0;
        if (repetit) continue;
        id.language[n_idiomes] = id.language[i];
        id.language[n_idiomes++].Marca = 0;
    }
    id.nLanguage = n_idiomes;

    // Topic categories: the superior levels' (the last added wins the level); the own ones only when they
    // give none.
    CATEGORIES_TEMA &tema = id.topicCategory;
    tema.bits = 0;
    memset(tema.NivellTema, 0, sizeof tema.NivellTema);
    for (int i = 0; i < nu; i++)
        if (unio[i].nivell != NIVELL_HERENCIA_PROPI)
            AfegeixCategoriesTematiquesHeretades(&tema, &unio[i].md->identificacio.topicCategory, unio[i].nivell);
    bool capa = EsCapaFullMD(md);
    // A record that is not a full layer gets its own categories as well, added last so that they
    // take the level of any shared topic. A full layer gets them only if the loop above left no
    // bit set.
    if (!capa || !HiHaCategoriesTematiques(md))
        AfegeixCategoriesTematiquesHeretades(&tema, &propi->identificacio.topicCategory, NIVELL_HERENCIA_PROPI);

    AfegeixAgregacioMultiserie(md);
    return 0;
}

int HeretaInfoMetadades(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    SECCIO_METADADES &s = md->metadades;
    NivellHerenciaMD primer[4], unio[4];
    int np = OrdrePrimerMD(md, propi, primer), nu = OrdreUnioMD(md, propi, unio);

    // Unlike the dataset's languages, those of the metadata are gathered from the levels in the
    // union order.
    uint32_t suma = 0;
    for (int i = 0; i < nu; i++) suma += unio[i].md->metadades.nLanguage;
    free(s.language);
    s.language = suma ? (IDIOMA_DADES *)calloc(suma, sizeof *s.language) : nullptr;
    s.nLanguage = 0;
    if (suma && !s.language) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (int i = 0; i < nu; i++)
        AfegeixIdiomesHeretats(s.language, unio[i].md->metadades.nLanguage, unio[i].md->metadades.language,
                               unio[i].nivell, &s.nLanguage, suma);

    // Date stamp: the nearest one with a year, else the Multiseries' as it is.
    const NivellHerenciaMD *t = PrimerAmbValorMD(primer, np, [](const METADADES_CAPA &m) {
        // Either end of the period is enough: a stamp with no start year but an end year of 2020
        // counts as present.
        return m.metadades.dateStamp.inici.any != 0 || m.metadades.dateStamp.fi.any != 0;
    });
    if (!t) t = NivellMultiserieMD(primer, np);
    if (t) {
        s.dateStamp = t->md->metadades.dateStamp;
        // A stamp taken from the own level keeps the mark it already had.
        if (t->md != propi) s.dateStamp.marca = t->nivell;
    }

    suma = 0;
    for (int i = 0; i < nu; i++) suma += unio[i].md->metadades.nOrganismes;
    // The count has to be 0 from here on, because the union below appends at s.nOrganismes; with
    // no parties at any level the list simply stays empty.
    AlliberaLlistaOrganismes(&s.Organismes, &s.nOrganismes);
    if (!suma) return 0;
    s.Organismes = (DADES_ORGANISME *)calloc(suma, sizeof *s.Organismes);
    if (!s.Organismes) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (int i = 0; i < nu; i++)
        AfegeixOrganismesHeretats(unio[i].md->metadades.nOrganismes, unio[i].md->metadades.Organismes, s.Organismes,
                                  unio[i].nivell, &s.nOrganismes, suma);
    // Groups the parties by role. The sort must be stable to keep the union order within a role:
    // roles 3, 1, 3 become 1, 3, 3 with the two 3s in their former order.
    std::stable_sort(s.Organismes, s.Organismes + s.nOrganismes,
                     [](const DADES_ORGANISME &a, const DADES_ORGANISME &b) { return a.role < b.role; });
    return 0;
}
