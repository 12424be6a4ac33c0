// The record of a file of a map series built from its four levels (Multiseries, Series, Sheet and the
// Layer-sheet itself): which level wins for every inherited element, the lists joined across levels, the
// quality trees, and the records that the merge refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/mdjerarq.h"
#include "testenv.h"

namespace {

// The levels by the letter that tags their values: own (C), Sheet (F), Series (S), Multiseries (M).
const char kLletresHerencia[] = "CSFM"; // in slot order
// Turns a letter into its slot by its place in the string, so S gives 1 and F gives 2. The letter
// must be one of the four: for another, strchr finds nothing and the subtraction has no meaning.
int SlotDeLletraHerencia(char c) { return (int)(strchr(kLletresHerencia, c) - kLletresHerencia); }
// The tag for numeric fields: C, S, F and M become 10, 11, 12 and 13. Starting at 10 keeps every
// tag apart from 0, which the numeric readers below take as no value.
int CodiDeLletraHerencia(char c) { return 10 + SlotDeLletraHerencia(c); }
// Undoes CodiDeLletraHerencia. A number outside 10 to 13 gives '?', which matches no expected
// letter, so a stray value fails the test instead of passing for a level.
char LletraDeCodiHerencia(double v) { return v >= 10 && v < 14 ? kLletresHerencia[(int)v - 10] : '?'; }

// Gives each record its own heap copy. A text shared between two levels, or a literal, could not
// be released with the record that holds it.
char *DupHerencia(const std::string &s) { return strdup(s.c_str()); }

// Appends an organisation named by one letter to a list given by pointer and count, which lets the
// overview and the metadata contacts share it. It also works from an empty list, since realloc
// then allocates.
void PosaOrganismeHerencia(DADES_ORGANISME **l, uint32_t *n, char c)
{
    *l = (DADES_ORGANISME *)realloc(*l, sizeof(DADES_ORGANISME) * (*n + 1));
    // The new place is undefined after realloc. Zeroing it ends the one-letter name and sets
    // NivellHerencia to 0; the role is the same for all, so sorting by role cannot reorder them.
    memset(&(*l)[*n], 0, sizeof(DADES_ORGANISME));
    (*l)[*n].OrganisationName[0] = c;
    (*l)[*n].role = 8;
    (*n)++;
}

// Lists the items in their stored order as letter:level with a space after each, for example "C:0
// F:1 ". The expected strings therefore check order, level and count at once.
std::string TextOrganismesHerencia(const DADES_ORGANISME *l, uint32_t n)
{
    std::string s;
    for (uint32_t i = 0; i < n; i++)
        s += std::string(1, l[i].OrganisationName[0]) + ":" + std::to_string(l[i].NivellHerencia) + " ";
    return s;
}

// Describes one inherited element, so that the same cases can run over many. posa plants a letter
// in a level record and llegeix recovers it from the merged one; lambdas with no capture convert
// to these plain pointers.
struct ElementHerencia {
    const char *nom;
    void (*posa)(METADADES_CAPA *m, char c);
    // The letter of the level whose value the record holds ('-' none), and the record's level byte.
    char (*llegeix)(const METADADES_CAPA *m, int *nivell);
};

// Elements for which the nearest level that documents them wins. Every entry writes as little as
// makes its element count as documented, and reads back both the value and the mark that belongs
// to it.
const ElementHerencia kElementsPrimer[] = {
    {"codeSpace", [](METADADES_CAPA *m, char c) { m->identificacio.codeSpace[0] = c; },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->identificacio.MarcaCode;
         return m->identificacio.codeSpace[0] ? m->identificacio.codeSpace[0] : '-';
     }},
    {"summary", [](METADADES_CAPA *m, char c) { m->VisioGeneral.summary.text[1] = DupHerencia(std::string(1, c)); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->VisioGeneral.MarcaSummary;
         // The text goes into one language slot, and the others stay empty. A level with a text in
         // any such slot is expected to count as documented, so the entries use different slots.
         return m->VisioGeneral.summary.text[1] ? m->VisioGeneral.summary.text[1][0] : '-';
     }},
    {"purpose", [](METADADES_CAPA *m, char c) { m->VisioGeneral.purpose.text[0] = DupHerencia(std::string(1, c)); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->VisioGeneral.MarcaPurpose;
         return m->VisioGeneral.purpose.text[0] ? m->VisioGeneral.purpose.text[0][0] : '-';
     }},
    {"resolution", [](METADADES_CAPA *m, char c) { m->SRH.ResolutionY = CodiDeLletraHerencia(c); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->SRH.MarcaResolucio;
         return m->SRH.ResolutionY ? LletraDeCodiHerencia(m->SRH.ResolutionY) : '-';
     }},
    {"EquivalentScaleDenominator", [](METADADES_CAPA *m, char c) { m->SRH.EquivalentScaleDenominator = CodiDeLletraHerencia(c); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->SRH.MarcaEscala;
         return m->SRH.EquivalentScaleDenominator ? LletraDeCodiHerencia(m->SRH.EquivalentScaleDenominator) : '-';
     }},
    {"envelope", [](METADADES_CAPA *m, char c) { m->DescEspacial.env.MaxY = CodiDeLletraHerencia(c); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->DescEspacial.FlagEnv;
         // Only the top side is planted and the other three stay undefined, which is enough for
         // the envelope to be taken. An undefined maximum is -NO_DEFINIT_MD, so that value and not
         // 0 means none.
         return m->DescEspacial.env.MaxY == -NO_DEFINIT_MD ? '-' : LletraDeCodiHerencia(m->DescEspacial.env.MaxY);
     }},
    {"GeographicIdentifierCode", [](METADADES_CAPA *m, char c) { m->DescEspacial.geographicIdentifier[2][0] = c; },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->DescEspacial.MarcaGeographicIdentifier;
         return m->DescEspacial.geographicIdentifier[2][0] ? m->DescEspacial.geographicIdentifier[2][0] : '-';
     }},
    {"extent description",
     [](METADADES_CAPA *m, char c) { m->DescEspacial.DescripcioExtensio.text[3] = DupHerencia(std::string(" ") + c); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->DescEspacial.MarcaDescripcioExtensio;
         // The letter was planted after a space, so it is read at position 1; a text that lost its
         // leading space on the way would fail here.
         return m->DescEspacial.DescripcioExtensio.text[3] ? m->DescEspacial.DescripcioExtensio.text[3][1] : '-';
     }},
    {"ContentDate",
     [](METADADES_CAPA *m, char c) {
         // Sets a list of one period without looking at an earlier one, so it must be called once
         // at most on a level record.
         m->DescEspacial.ContentDate = (PERIODE *)calloc(1, sizeof(PERIODE));
         m->DescEspacial.nContentDate = 1;
         m->DescEspacial.ContentDate[0].inici.any = (int16_t)CodiDeLletraHerencia(c);
     },
     [](const METADADES_CAPA *m, int *n) {
         // The mark is kept in the period itself, so with an empty list there is none to read and
         // the caller's level is left unchanged.
         if (!m->DescEspacial.nContentDate) return '-';
         *n = m->DescEspacial.ContentDate[0].marca;
         return LletraDeCodiHerencia(m->DescEspacial.ContentDate[0].inici.any);
     }},
    {"LineageStatement", [](METADADES_CAPA *m, char c) { m->llinatge.statement.text[0] = DupHerencia(std::string(1, c)); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->llinatge.MarcaStatement;
         return m->llinatge.statement.text[0] ? m->llinatge.statement.text[0][0] : '-';
     }},
    {"DescripcioFonts",
     [](METADADES_CAPA *m, char c) { m->llinatge.DescripcioFonts.text[0] = DupHerencia(std::string(1, c)); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->llinatge.MarcaDescripcioFonts;
         return m->llinatge.DescripcioFonts.text[0] ? m->llinatge.DescripcioFonts.text[0][0] : '-';
     }},
    {"dateStamp", [](METADADES_CAPA *m, char c) { m->metadades.dateStamp.fi.any = (int16_t)CodiDeLletraHerencia(c); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->metadades.dateStamp.marca;
         // The end year is the planted part of the date, and a year of 0 means that there is no
         // date stamp.
         return m->metadades.dateStamp.fi.any ? LletraDeCodiHerencia(m->metadades.dateStamp.fi.any) : '-';
     }},
};

// Kept apart from the other table because reference systems follow another order: a superior level
// overrides the own one, and the Multiseries overrides them all.
const ElementHerencia kElementsSistema[] = {
    {"horizontal system",
     [](METADADES_CAPA *m, char c) {
         // The kind of system is set along with the identifier, since a level record starts with
         // its system undefined.
         m->SRH.tipus = SRH_CARTOGRAFIC;
         m->SRH.HorizontalSystemIdentifier[0] = c;
     },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->SRH.MarcaDefinicio;
         return m->SRH.HorizontalSystemIdentifier[0] ? m->SRH.HorizontalSystemIdentifier[0] : '-';
     }},
    {"vertical system", [](METADADES_CAPA *m, char c) { snprintf(m->SRVertical.unitats, 4, "%c", c); },
     [](const METADADES_CAPA *m, int *n) {
         *n = m->SRVertical.Marca;
         // The unit "?" is what the constructor below puts in every level read, so it is read here
         // as no value.
         return strcmp(m->SRVertical.unitats, "?") ? m->SRVertical.unitats[0] : '-';
     }},
};

// A record with its four levels; the letters name the levels that are read, the others keep empty names
// and all-zero records.
struct JerarquiaHerencia {
    // Released by the destructor together with its levels, so pointers from Nivell are good only
    // while this object lives.
    METADADES_CAPA *md = nullptr;
    // Every letter in llegits fills its slot with a name and an initialized record. capa decides
    // which record is being built: a file of the series, or the Series itself.
    explicit JerarquiaHerencia(const char *llegits = "CSFM", bool capa = true)
    {
        md = CreaMetadades();
        EXPECT_EQ(CreaBlocsJerarquia(md), 0);
        // The level set on the outer record selects the rule of the merge, so the same four levels
        // can give different results for a layer and for a Series.
        md->hierarchyLevel = capa ? MD_SCOPE_DATASET : MD_SCOPE_SERIES;
        md->hierarchyLevelName = capa ? NIVELL_CAPA_FULL : NIVELL_SERIE;
        for (const char *c = llegits; *c; c++) {
            // The loop follows the letters, not the slots, so "CSM" fills slots 0, 1 and 3 and
            // leaves the Sheet's slot 2 as CreaBlocsJerarquia made it.
            int s = SlotDeLletraHerencia(*c);
            snprintf(md->NomsComponents[s], MIDA_CAMI_MD, "%c.rel", *c);
            // Comes before the fields below are set, because initializing afterwards would replace
            // them with the values of a new record.
            InicialitzaMetadades(&md->Components[s]);
            md->Components[s].hierarchyLevel = s == 0 ? MD_SCOPE_DATASET : MD_SCOPE_SERIES;
            md->Components[s].hierarchyLevelName = (uint8_t)(s == 0 ? NIVELL_CAPA_FULL : s == 1 ? NIVELL_SERIE
                                                           : s == 2 ? NIVELL_FULL
                                                                    : NIVELL_MULTISERIE);
            // A vertical system as the REL reader leaves an undocumented one.
            strcpy(md->Components[s].SRVertical.unitats, "?");
        }
    }
    ~JerarquiaHerencia() { AlliberaMetadades(md); }
    METADADES_CAPA *Nivell(char c) { return &md->Components[SlotDeLletraHerencia(c)]; }
};

TEST(MdJerarquiaHerencia, WhichLevelWinsForEverySingleValue)
{
    // Rows: the levels that hold a value, the letter of the value kept and its level.
    struct Cas {
        // The letters are the levels that get a value, each tagged with its own letter; the
        // remaining levels are read but leave the element undocumented.
        const char *amb_valor;
        char guanya;
        int nivell;
    };
    // With C and M the own value stays at level 0 and the Multiseries' is ignored. Without the own
    // one the order is Sheet, Series, Multiseries, with marks 1, 2 and 3.
    const Cas primer[] = {
        {"CFSM", 'C', 0}, {"FSM", 'F', 1}, {"SM", 'S', 2}, {"M", 'M', 3}, {"CM", 'C', 0}, {"FM", 'F', 1},
    };
    // The system rule: a defined Multiseries system always wins; then the Sheet, the Series, the own one.
    const Cas sistema[] = {
        {"CFSM", 'M', 3}, {"CFS", 'F', 1}, {"CS", 'S', 2}, {"C", 'C', 0}, {"FS", 'F', 1},
    };
    // Builds a new hierarchy for every element and case, so nothing planted for one remains for
    // the next. Its assertion leaves the lambda only, and the following cases still run.
    auto prova = [](const ElementHerencia &e, const Cas &c) {
        JerarquiaHerencia j;
        for (const char *l = c.amb_valor; *l; l++) e.posa(j.Nivell(*l), *l);
        ASSERT_EQ(HeretaMetadadesNivellsSuperiors(j.md, 1), 0) << e.nom;
        // Starts at -1, which is no level, so a reader that does not set it fails the check
        // instead of matching level 0.
        int nivell = -1;
        EXPECT_EQ(e.llegeix(j.md, &nivell), c.guanya) << e.nom << " " << c.amb_valor;
        EXPECT_EQ(nivell, c.nivell) << e.nom << " " << c.amb_valor;
    };
    for (const ElementHerencia &e : kElementsPrimer)
        for (const Cas &c : primer) prova(e, c);
    for (const ElementHerencia &e : kElementsSistema)
        for (const Cas &c : sistema) prova(e, c);
}

// For a Series record its own level is the Series slot, and its values are marked 0 and not 2. The
// layer's and the Sheet's are ignored: with C, F and M planted, the result is M at level 3.
TEST(MdJerarquiaHerencia, SeriesRecordTakesOnlyItsOwnAndTheMultiseries)
{
    struct Cas {
        const char *amb_valor;
        char guanya;
        int nivell;
    } casos[] = {{"CFSM", 'S', 0}, {"CFM", 'M', 3}, {"CF", '-', 0}};
    for (const ElementHerencia &e : kElementsPrimer)
        for (const Cas &c : casos) {
            // The second argument makes the outer record a Series while all four levels are still
            // read, so the ones to be ignored are really there with values.
            JerarquiaHerencia j("CSFM", false);
            for (const char *l = c.amb_valor; *l; l++) e.posa(j.Nivell(*l), *l);
            ASSERT_EQ(HeretaMetadadesNivellsSuperiors(j.md, 1), 0) << e.nom;
            int nivell = 0;
            char guanya = e.llegeix(j.md, &nivell);
            // With neither the Series nor the Multiseries documenting it, codeSpace and the date stamp come
            // from the Multiseries as they are: empty.
            EXPECT_EQ(guanya, c.guanya) << e.nom << " " << c.amb_valor;
            // The level is compared only when a value was found, because the mark of an empty
            // element says nothing useful here.
            if (guanya != '-') {
                EXPECT_EQ(nivell, c.nivell) << e.nom << " " << c.amb_valor;
            }
        }
}

// Slots that the reader did not fill are all-zero records: a zero system or envelope is not a value.
TEST(MdJerarquiaHerencia, UnreadLevelsDefineNothing)
{
    // The Sheet is left unread. It is nearer than the Series, so if its zero system or its
    // envelope of zeros counted as documented, it would win and every check below would fail.
    JerarquiaHerencia j("CSM");
    j.Nivell('S')->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(j.Nivell('S')->SRH.HorizontalSystemIdentifier, "EPSG:25831");
    strcpy(j.Nivell('S')->SRVertical.unitats, "m");
    // Four different numbers in the order MinX, MaxX, MinY, MaxY, so a swapped side would show:
    // MinX must be 1 and MaxY 4.
    j.Nivell('S')->DescEspacial.env = {1, 2, 3, 4};
    ASSERT_EQ(HeretaMetadadesNivellsSuperiors(j.md, 1), 0);
    EXPECT_STREQ(j.md->SRH.HorizontalSystemIdentifier, "EPSG:25831");
    EXPECT_EQ(j.md->SRH.MarcaDefinicio, 2);
    EXPECT_STREQ(j.md->SRVertical.unitats, "m");
    EXPECT_EQ(j.md->SRVertical.Marca, 2);
    EXPECT_EQ(j.md->DescEspacial.env.MinX, 1);
    EXPECT_EQ(j.md->DescEspacial.FlagEnv, 2);
    // The global envelope must be filled from the inherited one too, although no level gave it
    // directly.
    EXPECT_EQ(j.md->DescEspacial.EnvGlobal.MaxY, 4);
}

// The mark that an envelope already carries matters. A non-zero one on the layer means it is not
// the layer's own and is passed over; one on the Sheet is kept in the result instead of level 1.
TEST(MdJerarquiaHerencia, EnvelopeAndIdentifiersKeepTheSheetsOwnLevel)
{
    struct Cas {
        const char *nom;
        uint8_t flag_propi, flag_full;
        // Tells which envelope was taken, since the layer's has 1 on every side and the Sheet's
        // has 2.
        double min_x;
        int nivell;
        double toler; // the own envelope reaches 1 west of the Sheet's: the reader's merge widens its tolerance
    } casos[] = {
        {"own read from its REL", 0, 0, 1, 0, 1},
        {"own not read from its REL", 5, 0, 2, 1, 0.5},
        {"Sheet's taken from its Cut", 5, 4, 2, 4, 0.5},
    };
    for (const Cas &c : casos) {
        JerarquiaHerencia j;
        // An envelope reduced to one point. Its west side is 2 - 1 = 1 beyond the Sheet's, so when
        // it is kept, the merge with flag 1 widens the tolerance to 1.
        j.Nivell('C')->DescEspacial.env = {1, 1, 1, 1};
        j.Nivell('C')->DescEspacial.FlagEnv = c.flag_propi;
        j.Nivell('F')->DescEspacial.env = {2, 2, 2, 2};
        // Travels with the envelope: in the cases that take the Sheet's, the record ends with 0.5.
        j.Nivell('F')->DescEspacial.toler_env = 0.5;
        j.Nivell('F')->DescEspacial.FlagEnv = c.flag_full;
        strcpy(j.Nivell('F')->DescEspacial.geographicIdentifier[0], "full");
        j.Nivell('F')->DescEspacial.MarcaGeographicIdentifier = c.flag_full;
        ASSERT_EQ(HeretaMetadadesNivellsSuperiors(j.md, 1), 0) << c.nom;
        EXPECT_EQ(j.md->DescEspacial.env.MinX, c.min_x) << c.nom;
        EXPECT_EQ(j.md->DescEspacial.toler_env, c.toler) << c.nom;
        EXPECT_EQ(j.md->DescEspacial.FlagEnv, c.nivell) << c.nom;
        EXPECT_STREQ(j.md->DescEspacial.geographicIdentifier[0], "full") << c.nom;
        // The layer has no identifier, so the Sheet's is taken in all cases. Its mark 4 is kept
        // when it has one; a mark of 0 becomes 1, the Sheet's level.
        EXPECT_EQ(j.md->DescEspacial.MarcaGeographicIdentifier, c.flag_full ? c.flag_full : 1) << c.nom;
    }
}

// Each level holds one item of its own and one that every level shares.
TEST(MdJerarquiaHerencia, ListsAreTheUnionOfTheLevels)
{
    struct Llista {
        const char *nom;
        // Must be able to append, as it is called twice on each level record: for the letter of
        // the level and for X.
        void (*posa)(METADADES_CAPA *m, char c); // adds the item c
        std::string (*llegeix)(const METADADES_CAPA *m); // "letter:level" items in list order
        const char *esperat;
    };
    const Llista llistes[] = {
        {"alternate titles",
         [](METADADES_CAPA *m, char c) {
             IDENTIFICACIO_MD &id = m->identificacio;
             // The list grows by one place from the count, and the place is zeroed before use, so
             // that two levels' X entries are equal in every field and are recognised as the same
             // item.
             id.AlternateTitle = (TITOL_ALTERNATIU *)realloc(id.AlternateTitle, sizeof(TITOL_ALTERNATIU) * (id.nAlternateTitle + 1));
             memset(&id.AlternateTitle[id.nAlternateTitle], 0, sizeof(TITOL_ALTERNATIU));
             id.AlternateTitle[id.nAlternateTitle++].text[0] = c;
         },
         [](const METADADES_CAPA *m) {
             std::string s;
             for (uint32_t i = 0; i < m->identificacio.nAlternateTitle; i++)
                 s += std::string(1, m->identificacio.AlternateTitle[i].text[0]) + ":" +
                      std::to_string(m->identificacio.AlternateTitle[i].Marca) + " ";
             return s;
         },
         "M:3 X:3 F:1 S:2 C:0 "},
        // Sorted by role and then by names.
        {"overview parties", [](METADADES_CAPA *m, char c) { PosaOrganismeHerencia(&m->VisioGeneral.Organismes, &m->VisioGeneral.nOrganismes, c); },
         [](const METADADES_CAPA *m) { return TextOrganismesHerencia(m->VisioGeneral.Organismes, m->VisioGeneral.nOrganismes); },
         "C:0 F:1 M:3 S:2 X:3 "},
        // Sorted by role only.
        {"metadata contacts", [](METADADES_CAPA *m, char c) { PosaOrganismeHerencia(&m->metadades.Organismes, &m->metadades.nOrganismes, c); },
         [](const METADADES_CAPA *m) { return TextOrganismesHerencia(m->metadades.Organismes, m->metadades.nOrganismes); },
         "M:3 X:3 F:1 S:2 C:0 "},
        {"constraints",
         [](METADADES_CAPA *m, char c) {
             VISIO_GENERAL &v = m->VisioGeneral;
             v.CONSTRAINTS = (RESTRICCIO *)realloc(v.CONSTRAINTS, sizeof(RESTRICCIO) * (v.nConstraints + 1));
             memset(&v.CONSTRAINTS[v.nConstraints], 0, sizeof(RESTRICCIO));
             v.CONSTRAINTS[v.nConstraints++].tipusConstraints = (uint8_t)c;
             // This list also stores its capacity; it is kept equal to the count, because realloc
             // gave exactly that many places.
             v.nMaxConstraints = v.nConstraints;
         },
         [](const METADADES_CAPA *m) {
             std::string s;
             for (uint32_t i = 0; i < m->VisioGeneral.nConstraints; i++)
                 s += std::string(1, (char)m->VisioGeneral.CONSTRAINTS[i].tipusConstraints) + ":" +
                      std::to_string(m->VisioGeneral.CONSTRAINTS[i].Marca) + " ";
             return s;
         },
         "M:3 X:3 F:1 S:2 C:0 "},
        {"metadata languages",
         [](METADADES_CAPA *m, char c) {
             SECCIO_METADADES &s = m->metadades;
             s.language = (IDIOMA_DADES *)realloc(s.language, sizeof(IDIOMA_DADES) * (s.nLanguage + 1));
             memset(&s.language[s.nLanguage], 0, sizeof(IDIOMA_DADES));
             // Appended after the language that the record already has. That one is read by its
             // first letter, e, and being common to every level it enters with the Multiseries as
             // e:3.
             s.language[s.nLanguage++].codi[0] = c;
         },
         [](const METADADES_CAPA *m) {
             std::string s;
             for (uint32_t i = 0; i < m->metadades.nLanguage; i++)
                 s += std::string(1, m->metadades.language[i].codi[0]) + ":" + std::to_string(m->metadades.language[i].Marca) + " ";
             return s;
         },
         "e:3 M:3 X:3 F:1 S:2 C:0 "}, // a new record's list holds its first language ("eng") at every level
        {"lineage processes",
         [](METADADES_CAPA *m, char c) {
             LLINATGE &l = m->llinatge;
             l.Processos = (PROCES_LLINATGE *)realloc(l.Processos, sizeof(PROCES_LLINATGE) * (l.nProcessos + 1));
             memset(&l.Processos[l.nProcessos], 0, sizeof(PROCES_LLINATGE));
             l.Processos[l.nProcessos++].NomFitxer[0] = c;
         },
         [](const METADADES_CAPA *m) {
             std::string s;
             for (uint32_t i = 0; i < m->llinatge.nProcessos; i++)
                 s += std::string(1, m->llinatge.Processos[i].NomFitxer[0]) + ":" + std::to_string(m->llinatge.Processos[i].Marca) + " ";
             return s;
         },
         "M:3 X:3 F:1 S:2 C:0 "},
        {"lineage sources",
         [](METADADES_CAPA *m, char c) {
             LLINATGE &l = m->llinatge;
             l.Fonts = (FONT_LLINATGE *)realloc(l.Fonts, sizeof(FONT_LLINATGE) * (l.nFonts + 1));
             memset(&l.Fonts[l.nFonts], 0, sizeof(FONT_LLINATGE));
             l.Fonts[l.nFonts++].NomFitxer[0] = c;
         },
         [](const METADADES_CAPA *m) {
             std::string s;
             for (uint32_t i = 0; i < m->llinatge.nFonts; i++)
                 s += std::string(1, m->llinatge.Fonts[i].NomFitxer[0]) + ":" + std::to_string(m->llinatge.Fonts[i].Marca) + " ";
             return s;
         },
         "M:3 X:3 F:1 S:2 C:0 "},
        {"distribution formats",
         [](METADADES_CAPA *m, char c) {
             INFO_DISTRIBUCIO &d = m->distribucio;
             d.Format = (FORMAT_DISTRIBUCIO *)realloc(d.Format, sizeof(FORMAT_DISTRIBUCIO) * (d.nFormat + 1));
             memset(&d.Format[d.nFormat], 0, sizeof(FORMAT_DISTRIBUCIO));
             // The version is a pointer, unlike the texts stored inside the other items. Two X
             // entries hold different copies, so the union has to compare the characters to find
             // them equal.
             d.Format[d.nFormat++].version = DupHerencia(std::string(1, c));
         },
         [](const METADADES_CAPA *m) {
             std::string s;
             for (uint32_t i = 0; i < m->distribucio.nFormat; i++)
                 s += std::string(m->distribucio.Format[i].version) + ":" + std::to_string(m->distribucio.Format[i].Marca) + " ";
             return s;
         },
         "M:3 X:3 F:1 S:2 C:0 "},
        {"distributors",
         [](METADADES_CAPA *m, char c) {
             INFO_DISTRIBUCIO &d = m->distribucio;
             d.Distributors = (DISTRIBUIDOR *)realloc(d.Distributors, sizeof(DISTRIBUIDOR) * (d.nDistributors + 1));
             memset(&d.Distributors[d.nDistributors], 0, sizeof(DISTRIBUIDOR));
             // The letter goes into the organisation inside the distributor, while the level read
             // back is that of the distributor entry.
             d.Distributors[d.nDistributors++].organisme.OrganisationName[0] = c;
         },
         [](const METADADES_CAPA *m) {
             std::string s;
             for (uint32_t i = 0; i < m->distribucio.nDistributors; i++)
                 s += std::string(1, m->distribucio.Distributors[i].organisme.OrganisationName[0]) + ":" +
                      std::to_string(m->distribucio.Distributors[i].Marca) + " ";
             return s;
         },
         "M:3 X:3 F:1 S:2 C:0 "},
        {"transfer options",
         [](METADADES_CAPA *m, char c) {
             INFO_DISTRIBUCIO &d = m->distribucio;
             d.TransferOptions = (OPCIO_TRANSFERENCIA *)realloc(d.TransferOptions, sizeof(OPCIO_TRANSFERENCIA) * (d.nTransferOptions + 1));
             memset(&d.TransferOptions[d.nTransferOptions], 0, sizeof(OPCIO_TRANSFERENCIA));
             // The size is a number, so the letter is stored as its character code and turned back
             // into a letter when read.
             d.TransferOptions[d.nTransferOptions++].transferSize = c;
         },
         [](const METADADES_CAPA *m) {
             std::string s;
             for (uint32_t i = 0; i < m->distribucio.nTransferOptions; i++)
                 s += std::string(1, (char)m->distribucio.TransferOptions[i].transferSize) + ":" +
                      std::to_string(m->distribucio.TransferOptions[i].Marca) + " ";
             return s;
         },
         "M:3 X:3 F:1 S:2 C:0 "},
    };
    for (const Llista &l : llistes) {
        JerarquiaHerencia j;
        // Goes over a std::string because a loop over the literal itself would also visit its
        // closing null character.
        for (char c : std::string("CSFM")) {
            l.posa(j.Nivell(c), c);
            // Added after the level's own letter, which is why X comes right behind M in the
            // unsorted lists.
            l.posa(j.Nivell(c), 'X');
        }
        ASSERT_EQ(HeretaMetadadesNivellsSuperiors(j.md, 1), 0) << l.nom;
        // One string checks the whole union: an item missing, repeated, out of order or marked
        // with the wrong level changes it.
        EXPECT_EQ(l.llegeix(j.md), l.esperat) << l.nom;
    }
}

// Categories held by several superior levels end with the level added last (the Series after the Sheet);
// the own ones count only when no superior level gives any.
TEST(MdJerarquiaHerencia, TopicCategories)
{
    // One bit per category. In the first case the Multiseries gives 0 and 5, the Sheet 5 and 6,
    // the Series 6 and 7, so 5 ends with level 1 and both 6 and 7 with level 2. The own category 8
    // is dropped.
    struct Cas {
        uint32_t c, f, s, m;
        uint32_t bits;
        const char *nivells; // level of categories 0 to 8
    } casos[] = {
        {1u << 8, 1u << 5 | 1u << 6, 1u << 6 | 1u << 7, 1u << 0 | 1u << 5, 1u << 0 | 1u << 5 | 1u << 6 | 1u << 7,
         "300001220"},
        {1u << 8, 0, 0, 0, 1u << 8, "000000000"},
    };
    for (const Cas &c : casos) {
        JerarquiaHerencia j;
        j.Nivell('C')->identificacio.topicCategory.bits = c.c;
        j.Nivell('F')->identificacio.topicCategory.bits = c.f;
        j.Nivell('S')->identificacio.topicCategory.bits = c.s;
        j.Nivell('M')->identificacio.topicCategory.bits = c.m;
        ASSERT_EQ(HeretaMetadadesNivellsSuperiors(j.md, 1), 0);
        EXPECT_EQ(j.md->identificacio.topicCategory.bits, c.bits);
        std::string nivells;
        // Levels have a single digit, so each category takes one character. A category that nobody
        // gives shows 0, the same as an own one, and the bits tell the two apart.
        for (int k = 0; k < 9; k++) nivells += (char)('0' + j.md->identificacio.topicCategory.NivellTema[k]);
        EXPECT_EQ(nivells, c.nivells);
    }
}

// The nearest tree wins a measure that several levels hold; the Series' tree goes before the Sheet's.
TEST(MdJerarquiaHerencia, QualityMeasuresComeFromTheNearestTree)
{
    // The three quality trees have the same type and differ in where they hang. The function
    // returns a pointer into the record given, which serves to plant measures in a level and to
    // read the merged tree.
    struct Arbre {
        const char *nom;
        PARAMETRES_QUALITAT *(*arbre)(METADADES_CAPA *m);
    } arbres[] = {
        {"horizontal", [](METADADES_CAPA *m) { return &m->SRH.qualitat; }},
        {"vertical", [](METADADES_CAPA *m) { return &m->SRVertical.qualitat; }},
        {"temporal", [](METADADES_CAPA *m) { return &m->DescEspacial.qualitat; }},
    };
    struct Cas {
        const char *amb_comuna; // levels that hold the shared measure
        const char *esperat;    // measure=value:level, by measure name
    } casos[] = {
        {"CSFM", "C=C:0 F=F:1 M=M:3 S=S:2 comuna=C:0 "},
        {"SFM", "C=C:0 F=F:1 M=M:3 S=S:2 comuna=F:1 "},
        {"SM", "C=C:0 F=F:1 M=M:3 S=S:2 comuna=S:2 "},
    };
    for (const Arbre &a : arbres)
        for (const Cas &c : casos) {
            JerarquiaHerencia j;
            // Every level gets a measure named after itself, and the levels of the case also get
            // the shared one. Both have the level's letter as value, so the value tells which tree
            // a measure came from.
            for (char l : std::string("MSFC")) {
                std::string v(1, l);
                PARAMETRES_QUALITAT *t = a.arbre(j.Nivell(l));
                if (strchr(c.amb_comuna, l)) {
                    ASSERT_EQ(AfegeixMesuraQualitat(t, "P", "I", "comuna", 'C', v.c_str(), "?", 0, 0, 1), 0);
                }
                ASSERT_EQ(AfegeixMesuraQualitat(t, "P", "I", v.c_str(), 'C', v.c_str(), "?", 0, 0, 1), 0);
            }
            ASSERT_EQ(HeretaMetadadesNivellsSuperiors(j.md, 1), 0);
            // Sorting by name makes the comparison independent of the order in the tree. Capital
            // letters sort before small ones, so comuna comes last.
            std::map<std::string, std::string> mesures;
            const PARAMETRES_QUALITAT *t = a.arbre(j.md);
            for (uint32_t p = 0; p < t->n; p++)
                for (uint32_t i = 0; i < t->Parametres[p].nIndicadors; i++) {
                    const INDICADOR_QUALITAT &ind = t->Parametres[p].Indicadors[i];
                    for (uint32_t k = 0; k < ind.nMesures; k++) {
                        const MESURA_QUALITAT &m = ind.Mesures[k];
                        // A measure carries two marks and inheritance must set both alike; the
                        // text compared below shows the first one only.
                        EXPECT_EQ(m.Marca, m.Marca2);
                        // A measure may have no label text, and building a string from a null
                        // pointer is not allowed, so it is filed under an empty name.
                        mesures[m.etiqueta.text ? m.etiqueta.text : ""] = std::string(m.valor) + ":" + std::to_string(m.Marca);
                    }
                }
            std::string s;
            for (const auto &[nom, valor] : mesures) s += nom + "=" + valor + " ";
            EXPECT_EQ(s, c.esperat) << a.nom << " " << c.amb_comuna;
        }
}

// Parts that are never inherited stay the own level's; raster descriptions keep a new record's values.
TEST(MdJerarquiaHerencia, OwnPartsAndRecordsRefused)
{
    JerarquiaHerencia j;
    strcpy(j.Nivell('C')->FileIdentifier, "capa_id");
    strcpy(j.Nivell('F')->FileIdentifier, "full_id");
    // Layer and Sheet both name an arc file, so the result shows that the own one is kept. The
    // Sheet's comment, planted next, has no own one against it and must still not be inherited.
    strcpy(j.Nivell('C')->VisioGeneral.AspectesTecnics.ArcSource, "arcs.arc");
    strcpy(j.Nivell('F')->VisioGeneral.AspectesTecnics.ArcSource, "full.arc");
    j.Nivell('F')->VisioGeneral.AspectesTecnics.comentari.text[0] = DupHerencia("full");
    // Planted in the own level itself, yet the merged record is expected to have 0, as raster
    // descriptions are not carried over even from there.
    j.Nivell('C')->VisioGeneral.AspectesTecnics.columns = 100;
    // The layer's parent is the source of the aggregation entry: its file and its identifier
    // reappear below as Fitxer and code, although no level planted such an entry.
    strcpy(j.Nivell('C')->parent.Fitxer, "multi.rel");
    strcpy(j.Nivell('C')->parent.FileIdentifier, "multi_id");
    ASSERT_EQ(HeretaMetadadesNivellsSuperiors(j.md, 1), 0);
    EXPECT_STREQ(j.md->FileIdentifier, "capa_id");
    EXPECT_STREQ(j.md->VisioGeneral.AspectesTecnics.ArcSource, "arcs.arc");
    EXPECT_EQ(j.md->VisioGeneral.AspectesTecnics.comentari.text[0], nullptr);
    EXPECT_EQ(j.md->VisioGeneral.AspectesTecnics.columns, 0);
    // The Multiseries joins the aggregation entries.
    ASSERT_EQ(j.md->identificacio.nAggregationInfo, 1u);
    // The asserted count of one makes this access valid.
    const AGGREGATION_INFO &a = j.md->identificacio.AggregationInfo[0];
    EXPECT_STREQ(a.aggregateDataset.Fitxer, "multi.rel");
    EXPECT_STREQ(a.aggregateDataset.code, "multi_id");
    EXPECT_STREQ(a.aggregateDataSetIdEntitat, "##Multiserie##");
    EXPECT_EQ(a.associationType, 2);
    EXPECT_EQ(a.initiativeType, 2);
    EXPECT_EQ(a.EsRelDeSerieOTall, 1);
    // The level records stay until the reader releases them.
    EXPECT_STREQ(j.md->Components[2].FileIdentifier, "full_id");

    // A null record is refused with 1 instead of being read.
    EXPECT_EQ(HeretaMetadadesNivellsSuperiors(nullptr, 1), 1);
    // This record never had its hierarchy blocks created, so there are no levels to merge. It is
    // refused with 1 and must come out unchanged.
    METADADES_CAPA *sol = CreaMetadades();
    strcpy(sol->FileIdentifier, "sol");
    EXPECT_EQ(HeretaMetadadesNivellsSuperiors(sol, 1), 1);
    EXPECT_STREQ(sol->FileIdentifier, "sol");
    AlliberaMetadades(sol);
}

// A union never writes past the room its target has: the item that does not fit is refused.
TEST(MdJerarquiaHerencia, UnionsStopAtTheTargetsSize)
{
    tvtest::ResetUser();
    // Everything here lives on the stack and starts at zero. No record release is involved, so the
    // lists can point to plain arrays.
    IDENTIFICACIO_MD origen{}, desti{};
    TITOL_ALTERNATIU fonts[3] = {}, lloc[3] = {};
    for (int i = 0; i < 3; i++) fonts[i].text[0] = (char)('a' + i);
    // The target really has three places, but the call is told two. The mark in the third shows
    // whether anything was written past the stated room.
    lloc[2].text[0] = '#';
    origen.AlternateTitle = fonts;
    origen.nAlternateTitle = 3;
    desti.AlternateTitle = lloc;
    uint32_t n = 0;
    // The titles a and b fit and c does not. The call returns 1 but keeps what was added, so the
    // count is 2 and b has the level given.
    EXPECT_EQ(AfegeixTitolsAlternatiusHeretats(&desti, &origen, 2, &n, 2), 1);
    EXPECT_EQ(n, 2u);
    EXPECT_STREQ(lloc[1].text, "b");
    EXPECT_EQ(lloc[1].Marca, 2);
    EXPECT_STREQ(lloc[2].text, "#");
    // The refusal is also shown to the user, in one message and not in one per missing item.
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);

    IDIOMA_DADES idiomes[2] = {{"cat", 0}, {"eng", 0}}, ple[1] = {};
    n = 0;
    // Two languages are offered to a list with room for one: cat goes in, eng is refused and the
    // result is 1.
    EXPECT_EQ(AfegeixIdiomesHeretats(ple, 2, idiomes, 3, &n, 1), 1);
    EXPECT_EQ(n, 1u);
    EXPECT_STREQ(ple[0].codi, "cat");
    // An item already there takes no room.
    EXPECT_EQ(AfegeixIdiomesHeretats(ple, 1, idiomes, 3, &n, 1), 0);
}

} // namespace
