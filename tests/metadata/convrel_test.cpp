// Metadata languages in a REL ("MDIdiom", "language"), their order, the shown slot, the hierarchy-level
// and version keys, the superior-level slots and the language check across hierarchy levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/ini.h"
#include "general/stb.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/idiomes.h"
#include "testenv.h"

namespace {

// A new record, with the product's language tables of res/.
struct MDConvRel {
    // Declared before md, so the folder is in place before the constructor body runs and is still
    // there when the destructor body releases the record and closes the tables.
    tvtest::ResWorkFolder res;
    METADADES_CAPA *md = nullptr;
    MDConvRel()
    {
        // Closes language tables left open by an earlier record, so that the new record is made
        // with those of this folder.
        TancaTaulesIdiomes();
        md = CreaMetadades();
    }
    ~MDConvRel()
    {
        // The record goes first, while the tables are still open.
        AlliberaMetadades(md);
        TancaTaulesIdiomes();
    }
};

const std::string &DirConvRel()
{
    // Made on the first call and then shared by the tests of this file, so each REL needs a name
    // of its own.
    static std::string dir = tvtest::NewFolder("convrel");
    return dir;
}

// Writes a REL and returns its path as converted by tvtest::W, the form that the INI functions are
// given here.
std::string RelConvRel(const std::string &nom, const std::string &contingut)
{
    std::string rel = DirConvRel() + "/" + nom;
    tvtest::WriteFile(rel, contingut);
    std::string w = tvtest::W(rel);
    // Drops what the INI layer may hold for this path, so that the next read sees the text just
    // written.
    OblidaFitxerINI(w.c_str());
    return w;
}

// Ends each slot with a bar, empty ones too, so the position of a code shows: "eng|cat|||" is eng,
// cat and three empty slots.
std::string CodisSlots(const IDIOMES_METADADES &i)
{
    std::string t;
    for (const IDIOMA_MD &s : i.idioma) t += std::string(s.codi) + "|";
    return t;
}

TEST(ConvRel, MDIdiomFillsTheSlots)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    // The four numbers are the slots of Catalan, Spanish, English and another language; 4 means
    // that the language has none. Codes are trimmed, and empty items and repeats in either case
    // are dropped without a message. An unusable code is dropped with one box and leaves no gap: "
    // cat ,\txx\t, spa" puts spa in slot 1, not 2.
    struct Cas {
        const char *valor;
        const char *slots;
        int cat, spa, eng, altre;
        size_t caixes;
    } casos[] = {
        {"eng,cat", "eng|cat|||", 1, 4, 0, 4, 0},
        {"cat,,spa", "cat|spa|||", 0, 1, 4, 4, 0},
        {" cat ,\txx\t, spa", "cat|spa|||", 0, 1, 4, 4, 1},
        {"cat,CAT", "cat||||", 0, 4, 4, 4, 0},
        {"spa,eng,cat,spa", "spa|eng|cat||", 2, 0, 1, 4, 0},
        // Nothing usable: the slots keep the new record's interface language.
        {"xx", "eng||||", 4, 4, 0, 4, 1},
        {"", "eng||||", 4, 4, 0, 4, 0},
    };
    int n = 0;
    for (const Cas &c : casos) {
        // Clears the recorded boxes, so that the count below belongs to this case alone.
        tvtest::ResetUser();
        std::string rel = RelConvRel("idiom" + std::to_string(n++) + ".rel", std::string("[METADADES]\nMDIdiom=") + c.valor + "\n");
        MDConvRel m;
        IDIOMES_METADADES &i = m.md->metadades.idiomes;
        // The result is 0 even when a code was rejected or the value was empty; a bad code shows
        // in the box, not in the return value.
        EXPECT_EQ(LlegeixMDIdiom(rel.c_str(), &i), 0);
        EXPECT_EQ(CodisSlots(i), c.slots) << c.valor;
        EXPECT_EQ(i.slot_catala, c.cat) << c.valor;
        EXPECT_EQ(i.slot_castella, c.spa) << c.valor;
        EXPECT_EQ(i.slot_angles, c.eng) << c.valor;
        EXPECT_EQ(i.slot_altre, c.altre) << c.valor;
        ASSERT_EQ(tvtest::User().boxes.size(), c.caixes) << c.valor;
        if (c.caixes) {
            EXPECT_EQ(tvtest::User().boxes[0].text,
                      "Wrong value xx in key MDIdiom in section [METADADES] in file " + rel + ".");
        }
    }
}

TEST(ConvRel, ShownSlotFollowsTheInterfaceLanguage)
{
    ASSERT_TRUE(tvtest::OpenMessageTables()); // English tables
    // The tables are in English, so the slot of eng is shown when there is one: 1 for "spa,eng"
    // and 2 for "cat,spa,eng". For "cat,spa" it falls back to slot 0.
    struct Cas {
        const char *valor;
        int mostrat;
    } casos[] = {{"cat,spa", 0}, {"spa,eng", 1}, {"cat,spa,eng", 2}};
    int n = 0;
    for (const Cas &c : casos) {
        std::string rel = RelConvRel("mostra" + std::to_string(n++) + ".rel", std::string("[METADADES]\nMDIdiom=") + c.valor + "\n");
        MDConvRel m;
        LlegeixMDIdiom(rel.c_str(), &m.md->metadades.idiomes);
        EXPECT_EQ(m.md->metadades.idiomes.slot_per_defecte, c.mostrat) << c.valor;
        EXPECT_EQ(DonaSlotIdiomaInterficie(m.md, IDIOMA_ANGLES), c.mostrat) << c.valor;
        // A language without a slot gets the default one: for "spa,eng" slot_catala is 4, so
        // asking for Catalan gives 1, the slot of English.
        EXPECT_EQ(DonaSlotIdiomaInterficie(m.md, IDIOMA_CATALA),
                  m.md->metadades.idiomes.slot_catala == 4 ? c.mostrat : m.md->metadades.idiomes.slot_catala);
    }
}

TEST(ConvRel, LanguageListIsReadAndOrderedBySlots)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string rel = RelConvRel("llista.rel", "[METADADES]\nMDIdiom=cat,eng\nlanguage=spa, xx ,SPA\n");
    MDConvRel m;
    SECCIO_METADADES &s = m.md->metadades;
    LlegeixMDIdiom(rel.c_str(), &s.idiomes);
    // The list is the return value and its length comes back through the first argument, so both
    // must be stored together. Here xx costs one box and SPA counts as a repeat of spa, which
    // leaves one entry.
    s.language = LlegeixLlistaIdiomes(&s.nLanguage, s.language, "METADADES", "language", rel.c_str());
    ASSERT_EQ(s.nLanguage, 1u);
    EXPECT_STREQ(s.language[0].codi, "spa");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    // Puts the languages of the slots first, in slot order, and adds those that the list lacks:
    // spa alone becomes cat, eng, spa.
    EXPECT_EQ(OrdenaIdiomesMetadades(m.md), 0);
    char *text = DonaTextLlistaIdiomes(s.nLanguage, s.language);
    EXPECT_STREQ(text, "cat,eng,spa");
    // The caller frees this text. The one from DonaTextIdiomesMDIdiom, which also differs by a
    // space after each comma, is not freed here.
    free(text);
    EXPECT_STREQ(DonaTextIdiomesMDIdiom(&s.idiomes), "cat, eng");

    // Slots eng, spa over a list cat, spa: eng first, spa second, cat after them.
    std::string rel2 = RelConvRel("llista2.rel", "[METADADES]\nMDIdiom=eng,spa\nlanguage=cat,spa\n");
    MDConvRel m2;
    SECCIO_METADADES &s2 = m2.md->metadades;
    LlegeixMDIdiom(rel2.c_str(), &s2.idiomes);
    s2.language = LlegeixLlistaIdiomes(&s2.nLanguage, s2.language, "METADADES", "language", rel2.c_str());
    EXPECT_EQ(OrdenaIdiomesMetadades(m2.md), 0);
    text = DonaTextLlistaIdiomes(s2.nLanguage, s2.language);
    EXPECT_STREQ(text, "eng,spa,cat");
    free(text);
    // The list has three entries, so position 3 is out of range: the move is refused with 1 and
    // the order stays. The next move takes cat from position 2 to 0, which shifts eng and spa
    // down.
    EXPECT_EQ(MouIdiomaLlista(&s2, 0, 3), 1);
    EXPECT_EQ(MouIdiomaLlista(&s2, 2, 0), 0);
    text = DonaTextLlistaIdiomes(s2.nLanguage, s2.language);
    EXPECT_STREQ(text, "cat,eng,spa");
    free(text);
    EXPECT_EQ(DonaTextLlistaIdiomes(0, nullptr), nullptr);

    std::string buit = RelConvRel("llista3.rel", "[METADADES]\nlanguage= , \n");
    // Starts at 7 so that the check below proves the count is set to 0 when no code is found.
    uint32_t n = 7;
    EXPECT_EQ(LlegeixLlistaIdiomes(&n, nullptr, "METADADES", "language", buit.c_str()), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST(ConvRel, WritesLanguagesLevelsAndVersion)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    // The file starts with the keys of a series, so that writing a dataset has something to
    // remove.
    std::string rel = RelConvRel("escriu.rel", "[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Serie##\n");
    MDConvRel m;
    IDIOMES_METADADES &i = m.md->metadades.idiomes;
    strcpy(i.idioma[1].codi, "cat");
    i.slot_catala = 1;
    EXPECT_EQ(EscriuMDIdiom(rel.c_str(), m.md), 0);
    m.md->hierarchyLevel = MD_SCOPE_DATASET;
    m.md->hierarchyLevelName = 0;
    EXPECT_EQ(EscriuNivellJerarquic(rel.c_str(), m.md), 0);
    // Here 1 is not a failure: the version keys are found in the file below.
    EXPECT_EQ(EscriuVersioMetadades(rel.c_str()), 1);
    char b[64];
    LlegeixCadenaINI("METADADES", "MDIdiom", "", b, sizeof b, rel.c_str());
    EXPECT_STREQ(b, "eng,cat");
    EXPECT_EQ(HiHaClauINI("METADADES", "hierarchyLevel", rel.c_str()), 0);
    EXPECT_EQ(HiHaClauINI("METADADES", "hierarchyLevelName", rel.c_str()), 0);

    // ISO 19115 MD_ScopeCode: series is 006.
    m.md->hierarchyLevel = MD_SCOPE_SERIES;
    m.md->hierarchyLevelName = 5;
    EXPECT_EQ(EscriuNivellJerarquic(rel.c_str(), m.md), 0);
    // With no language left, writing removes the MDIdiom key instead of leaving it empty.
    memset(i.idioma, 0, sizeof i.idioma);
    EXPECT_EQ(EscriuMDIdiom(rel.c_str(), m.md), 0);
    // Null section, key and value flush the pending writes, as with WritePrivateProfileString. It
    // must come before ReadFile, which reads the file itself and not through the INI functions.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    std::string text = tvtest::ReadFile(DirConvRel() + "/escriu.rel");
    EXPECT_NE(text.find("hierarchyLevel=006"), std::string::npos) << text;
    EXPECT_NE(text.find("hierarchyLevelName=##Serie##"), std::string::npos) << text;
    EXPECT_NE(text.find("VersMetaDades=5"), std::string::npos) << text;
    EXPECT_NE(text.find("SubVersMetaDades=0"), std::string::npos) << text;
    EXPECT_EQ(text.find("MDIdiom"), std::string::npos) << text;
}

TEST(ConvRel, UnknownWords)
{
    // The whole text must match, in any case: "unknowns" fails although it starts with a listed
    // word. An empty or null text is not an unknown word.
    struct Cas {
        const char *text;
        int es;
    } casos[] = {{"unknown", 1}, {"Desconegut", 1}, {"DESCONEGUDA", 1}, {"desconegudes", 1}, {"Unspecified", 1},
                 {"?", 0},       {"", 0},           {"unknowns", 0},    {nullptr, 0}};
    for (const Cas &c : casos) EXPECT_EQ(EsTextDesconegut(c.text), c.es) << (c.text ? c.text : "null");
}

TEST(ConvRel, LanguagesAcrossHierarchyLevels)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        int resposta;
        int resultat;
    } casos[] = {{IDYES, 0}, {IDNO, 6}};
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        MDConvRel m;
        // Without a Multiseries nothing is checked.
        IDIOMES_METADADES nivell = m.md->metadades.idiomes;
        // nivell is a copy by value, so turning it into a Spanish level leaves the record's own
        // languages in English. The slot numbers have to change with the code.
        strcpy(nivell.idioma[0].codi, "spa");
        nivell.slot_angles = 4;
        nivell.slot_castella = 0;
        EXPECT_EQ(ComprovaIdiomesNivellsJerarquics(m.md, &nivell, 1216), 0);
        EXPECT_TRUE(tvtest::User().boxes.empty());

        ASSERT_EQ(CreaBlocsJerarquia(m.md), 0);
        ASSERT_EQ(CreaBlocsJerarquia(m.md), 0); // already there
        // The component needs a file name and an initialised record to count as a Multiseries; its
        // languages are then those of a new record, eng.
        strcpy(m.md->NomsComponents[COMPONENT_MULTISERIE], "multi.rel");
        InicialitzaMetadades(&m.md->Components[COMPONENT_MULTISERIE]);
        // Queued before the call, because the question is asked and answered inside it.
        tvtest::User().QueueAnswer(c.resposta);
        EXPECT_EQ(ComprovaIdiomesNivellsJerarquics(m.md, &nivell, 1216), c.resultat);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text,
                  "Information about multilingual metadata is not the same for all hierarchical levels:\n\n- "
                  "Series: spa\n- Multiseries: eng\n\nIf you continue, Multiseries information will be preseved so "
                  "that metadata language order may be wrong.\n\nAre you sure you want to continue?");
        // Either way the record stays the caller's, whole.
        EXPECT_STREQ(nivell.idioma[0].codi, c.resposta == IDYES ? "eng" : "spa");
        EXPECT_STREQ(m.md->metadades.idiomes.idioma[0].codi, "eng");
    }
}

} // namespace
