// Keywords of the identification section: counts and capacities, thesaurus keywords resolved from small
// master and user thesauri made here, dropped and kept keywords, the keys written, the type and origin
// tables, code pages, and counts from the file bounded by what it holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../dbf/dbf_util.h"
#include "general/ini.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "general/ordres.h"
#include "metadata/metadades.h"
#include "refsys/f_snyder.h"
#include "testenv.h"

namespace {

using dbftest::FesDBF;

// A record of the thesaurus columns, each padded to its width.
std::string RegistreTesaure(const char *id, const char *origen, const char *ca, const char *es, const char *us)
{
    // Numbers are aligned right and texts left, as DBF fields hold them. A value must fit its
    // column: the subtraction is unsigned and would wrap for a longer one.
    auto dreta = [](const std::string &v, size_t w) { return std::string(w - v.size(), ' ') + v; };
    auto esquerra = [](const std::string &v, size_t w) { return v + std::string(w - v.size(), ' '); };
    // The widths add up to 93 and must follow the column list in FesTesaure, in the same order;
    // the last column stays blank.
    return dreta(id, 10) + dreta(origen, 3) + esquerra(ca, 20) + esquerra(es, 20) + esquerra(us, 20) + esquerra("", 20);
}

// The code page byte goes into the table's header and tells the reader how to convert the texts;
// one test passes another value to check that.
std::string FesTesaure(const std::vector<std::string> &registres, uint8_t codi_pagina = 0x58)
{
    return FesDBF({{"ID_KEYWORD", 'N', 10}, {"ORIGEN", 'N', 3}, {"KEYWORD_CA", 'C', 20}, {"KEYWORD_ES", 'C', 20},
                   {"KEYWORD_US", 'C', 20}, {"CONCEPTURL", 'C', 20}},
                  registres, 3, codi_pagina);
}

// Gives each test a working folder with the four keyword tables and an empty record whose metadata
// languages are Catalan and English. The tests write small REL files there, read them into the
// record and look at the list or at the keys written back. The tables are opened by the reader, so
// a test may replace or remove them before its first read.
class ParaulesClauRel : public ::testing::Test {
  protected:
    std::string carpeta;
    METADADES_CAPA *md = nullptr;
    char *treball_anterior = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder(std::string("paraules_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Kept so that TearDown can put it back after freeing the copy made on the next line.
        treball_anterior = DirectoriTreball;
        DirectoriTreball = strdup(tvtest::W(carpeta).c_str());
        md = CreaMetadades();
        ASSERT_NE(nullptr, md);
        // The position of a language here is the index of its text in keyword[]: 0 is Catalan,
        // read from keyword1, and 1 is English, read from keyword_eng1.
        strcpy(md->metadades.idiomes.idioma[0].codi, "cat");
        strcpy(md->metadades.idiomes.idioma[1].codi, "eng");
        Taules();
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        free(DirectoriTreball);
        DirectoriTreball = treball_anterior;
    }
    // The four tables: keyword types 1 and 5, origins 1 to 9 of which 7 is listed.
    void Taules(bool usuari = true)
    {
        // The gaps matter: there is no record 13, and origin 8 of record 15 is not in the origin
        // table, so tests can ask for a missing keyword and for an unlisted origin.
        tvtest::WriteFile(carpeta + "/m_kw.dbf",
                          FesTesaure({RegistreTesaure("10", "1", "riu", "rio", "river"),
                                      RegistreTesaure("12", "2", "platja", "playa", "beach"),
                                      RegistreTesaure("14", "7", "serra", "sierra", "range"),
                                      RegistreTesaure("15", "8", "cim", "cumbre", "peak")}));
        // The user's own thesaurus has its ORIGEN column blank; its keywords are read with origin
        // 3.
        if (usuari)
            tvtest::WriteFile(carpeta + "/u_kw.dbf",
                              FesTesaure({RegistreTesaure("1000001", "", "barri", "barrio", "neighbourhood")}));
        // Types 1 and 5 only, so any other type number in a REL is unknown while this table is
        // present.
        tvtest::WriteFile(carpeta + "/m_kwttip.dbf",
                          FesDBF({{"ID_TIPUS", 'N', 3}, {"TIPUS_CA", 'C', 10}, {"TIPUS_ES", 'C', 10}, {"TIPUS_US", 'C', 10}},
                                 {"  1lloc      lugar     place     ", "  5tema      tema      theme     "}));
        tvtest::WriteFile(carpeta + "/m_kwtori.dbf",
                          FesDBF({{"ID_ORIGEN", 'N', 3}, {"ORIGEN_CA", 'C', 10}, {"ORIGEN_ES", 'C', 10},
                                  {"ORIGEN_US", 'C', 10}, {"DATA_PUBLI", 'C', 8}, {"NOM_ORG", 'C', 10}, {"LINK_ORG", 'C', 10}},
                                 {"  7GEMET     GEMET     GEMET     20080610EEA                 "}));
    }
    // Files are rewritten during a test, so whatever the INI functions remember of this path is
    // dropped; otherwise a read could return earlier contents.
    std::string Rel(const std::string &nom, const std::string &contingut)
    {
        tvtest::WriteFile(carpeta + "/" + nom, contingut);
        std::string w = tvtest::W(carpeta + "/" + nom);
        OblidaFitxerINI(w.c_str());
        return w;
    }
    static std::string Clau(const std::string &rel, const char *clau)
    {
        // Asked first, because the empty default of the read below would make a missing key look
        // like an empty one.
        if (!HiHaClauINI("IDENTIFICATION", clau, rel.c_str())) return "<absent>";
        char b[1024];
        LlegeixCadenaINI("IDENTIFICATION", clau, "", b, sizeof b, rel.c_str());
        return b;
    }
    // Counts from 0 while the REL keys count from 1, so K(0) is keyword1. The reference points
    // into the record's list and must not be kept across another read.
    const PARAULA_CLAU &K(uint32_t i) { return md->identificacio.ParaulesClau[i]; }
};

TEST_F(ParaulesClauRel, CountsAndCapacities)
{
    // The capacity is the next multiple of 7 above the count, so there is always a free place: 6
    // gives 7, but 7 gives 14.
    EXPECT_EQ(14u, DonaCapacitatParaulesClau(7));
    EXPECT_EQ(7u, DonaCapacitatParaulesClau(0));
    EXPECT_EQ(7u, DonaCapacitatParaulesClau(6));
    std::string set = "[IDENTIFICATION]\nn_keywords=7\n";
    for (int i = 1; i <= 7; i++) set += "keyword" + std::to_string(i) + "=k" + std::to_string(i) + "\n";
    std::string rel = Rel("c.rel", set);
    EXPECT_EQ(0, LlegeixParaulesClau(rel.c_str(), md, 0));
    EXPECT_EQ(7u, md->identificacio.nParaulesClau);
    EXPECT_EQ(14u, md->identificacio.nMaxParaulesClau);
    // The count decides, not the keys present: keyword1 is ignored. The list of the previous read
    // goes too, and the capacity becomes 0 rather than the 7 computed for an empty list.
    rel = Rel("z.rel", "[IDENTIFICATION]\nn_keywords=0\nkeyword1=x\n");
    EXPECT_EQ(0, LlegeixParaulesClau(rel.c_str(), md, 0));
    EXPECT_EQ(nullptr, md->identificacio.ParaulesClau);
    EXPECT_EQ(0u, md->identificacio.nMaxParaulesClau);
    // A count that is no number is an error with a message, unlike a count of 0.
    rel = Rel("w.rel", "[IDENTIFICATION]\nn_keywords=many\n");
    EXPECT_EQ(0x10, LlegeixParaulesClau(rel.c_str(), md, 0));
    ASSERT_EQ(1u, tvtest::User().boxes.size());
    EXPECT_NE(std::string::npos, tvtest::User().boxes[0].text.find("Wrong value many in key n_keywords"));
}

// A count far beyond the keys of the file once sized the list from the file's word alone.
TEST_F(ParaulesClauRel, CountFromTheFileIsBoundedByItsKeys)
{
    // The number fits in 32 unsigned bits, so it is read as a valid count and only the keys of the
    // file can limit it.
    std::string rel = Rel("b.rel", "[IDENTIFICATION]\nn_keywords=4000000000\nkeyword1=a\nkeyword2=b\n");
    EXPECT_EQ(0, LlegeixParaulesClau(rel.c_str(), md, 0));
    EXPECT_EQ(2u, md->identificacio.nParaulesClau);
    EXPECT_LE(md->identificacio.nMaxParaulesClau, 7u);
}

TEST_F(ParaulesClauRel, ThesaurusKeywordsResolved)
{
    // Six keywords, of which four remain: 2 asks for a record the thesaurus lacks, and 6 has only
    // blank texts and no identifier.
    std::string rel = Rel("t.rel", "[IDENTIFICATION]\nn_keywords=6\n"
                                   "keyword1=altre\nkeyword_eng1=other\nkeyword_id1=12\nkeyword_type1=5\n"
                                   "keyword2=perdut\nkeyword_id2=13\n"
                                   "keyword3=lliure\nkeyword_eng3=free\nkeyword_type3=3\n"
                                   "keyword_id4=1000001\n"
                                   "keyword_id5=14\n"
                                   "keyword6=  \nkeyword_eng6=\n");
    EXPECT_EQ(0, LlegeixParaulesClau(rel.c_str(), md, 0));
    ASSERT_EQ(4u, md->identificacio.nParaulesClau);
    // Texts from the thesaurus, not from the REL.
    EXPECT_STREQ("platja", K(0).keyword[0]);
    EXPECT_STREQ("beach", K(0).keyword[1]);
    EXPECT_EQ(2, K(0).Origen);
    EXPECT_EQ(12u, K(0).keyword_id);
    EXPECT_EQ(5, K(0).keyword_type);
    // Record 13 is missing: the keyword goes and the next ones move up.
    EXPECT_STREQ("lliure", K(1).keyword[0]);
    EXPECT_STREQ("free", K(1).keyword[1]);
    EXPECT_EQ(0, K(1).keyword_type); // 3 is no row of the type table
    EXPECT_EQ(0u, K(1).keyword_id);
    EXPECT_STREQ("neighbourhood", K(2).keyword[1]);
    // The value for the user's thesaurus, where the ORIGEN column is blank.
    EXPECT_EQ(3, K(2).Origen);
    // ORIGEN 7 is a row of the origin table.
    EXPECT_EQ(7, K(3).Origen);
    // Only the missing record is reported; the unknown type and the blank keyword are dropped
    // without a word.
    ASSERT_EQ(1u, tvtest::User().boxes.size());
    EXPECT_NE(std::string::npos, tvtest::User().boxes[0].text.find("(ID_KEYWORD=13)"));
    // Blanks after the number are accepted, and a code that is not in the table gives 0.
    EXPECT_EQ(7, DonaCodiOrigenParaulaClau("7  ", &md->identificacio.TaulaParaulesClau2));
    EXPECT_EQ(0, DonaCodiOrigenParaulaClau("8", &md->identificacio.TaulaParaulesClau2));
}

TEST_F(ParaulesClauRel, OriginNotListedReadsAsNone)
{
    std::string rel = Rel("o.rel", "[IDENTIFICATION]\nn_keywords=1\nkeyword_id1=15\n");
    EXPECT_EQ(0, LlegeixParaulesClau(rel.c_str(), md, 0));
    // Fails once for each box and shows its text, which says more than a wrong count would.
    for (auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
    ASSERT_EQ(1u, md->identificacio.nParaulesClau);
    // Record 15 has origin 8, which the origin table does not list; the keyword itself is kept.
    EXPECT_EQ(0, K(0).Origen);
    EXPECT_STREQ("cim", K(0).keyword[0]);
}

TEST_F(ParaulesClauRel, ThesaurusTextsConvertedFromTheirCodePage)
{
    // Code page 850 (language driver 0x02): 0x85 is a-grave.
    tvtest::WriteFile(carpeta + "/m_kw.dbf", FesTesaure({RegistreTesaure("10", "1", "pl\x85tan", "platano", "plane tree")}, 0x02));
    std::string rel = Rel("p.rel", "[IDENTIFICATION]\nn_keywords=1\nkeyword_id1=10\n");
    EXPECT_EQ(0, LlegeixParaulesClau(rel.c_str(), md, 0));
    ASSERT_EQ(1u, md->identificacio.nParaulesClau);
    // The record's text is in Windows-1252, where a-grave is 0xE0.
    EXPECT_STREQ("pl\xE0tan", K(0).keyword[0]);
}

TEST_F(ParaulesClauRel, WrittenKeysSkipMergedKeywordsAndOldNumbers)
{
    std::string rel = Rel("w.rel", "[IDENTIFICATION]\nn_keywords=3\nkeyword1=u\nkeyword_eng1=one\nkeyword2=dos\n"
                                   "keyword3=tres\nkeyword_type3=1\n");
    ASSERT_EQ(0, LlegeixParaulesClau(rel.c_str(), md, 0));
    ASSERT_EQ(3u, md->identificacio.nParaulesClau);
    // A nonzero mark stands for a keyword that came from another record, so the writer must pass
    // over it.
    md->identificacio.ParaulesClau[1].Marca = 7;
    // Holds keys of a third keyword from an earlier write. Only two are written now, so these must
    // be removed or they would remain as leftovers.
    std::string sortida = Rel("ws.rel", "[IDENTIFICATION]\nkeyword3=old\nkeyword_id3=9\nkeyword_alt3=vieux\n");
    EXPECT_EQ(0, EscriuParaulesClau(sortida.c_str(), md, 0));
    EXPECT_EQ("2", Clau(sortida, "n_keywords"));
    EXPECT_EQ("u", Clau(sortida, "keyword1"));
    EXPECT_EQ("one", Clau(sortida, "keyword_eng1"));
    // The third keyword takes number 2, and its type moves with it to keyword_type2.
    EXPECT_EQ("tres", Clau(sortida, "keyword2"));
    EXPECT_EQ("1", Clau(sortida, "keyword_type2"));
    // keyword_type1 is absent because a keyword without a type gets no type key.
    for (const char *k : {"keyword3", "keyword_id3", "keyword_alt3", "keyword_type1"}) EXPECT_EQ("<absent>", Clau(sortida, k)) << k;

    // Read back: the two own keywords.
    METADADES_CAPA *llegit = CreaMetadades();
    // The reader places each text by the record's language list, so a new record needs the same
    // list before it reads.
    llegit->metadades.idiomes = md->metadades.idiomes;
    EXPECT_EQ(0, LlegeixParaulesClau(sortida.c_str(), llegit, 0));
    ASSERT_EQ(2u, llegit->identificacio.nParaulesClau);
    EXPECT_STREQ("tres", llegit->identificacio.ParaulesClau[1].keyword[0]);
    AlliberaMetadades(llegit);
}

TEST_F(ParaulesClauRel, ThesaurusKeywordWrittenByIdentifierWithAtMostOneText)
{
    // Set before the read, so that the text of keyword_alt1 has a language to go to: index 2.
    strcpy(md->metadades.idiomes.idioma[2].codi, "fra");
    std::string rel = Rel("i.rel", "[IDENTIFICATION]\nn_keywords=1\nkeyword_id1=12\nkeyword_type1=5\n"
                                   "keyword_alt1=plage\n");
    ASSERT_EQ(0, LlegeixParaulesClau(rel.c_str(), md, 0));
    ASSERT_EQ(1u, md->identificacio.nParaulesClau);
    EXPECT_STREQ("plage", K(0).keyword[2]);
    std::string sortida = Rel("is.rel", "");
    EXPECT_EQ(0, EscriuParaulesClau(sortida.c_str(), md, 0));
    EXPECT_EQ("12", Clau(sortida, "keyword_id1"));
    EXPECT_EQ("5", Clau(sortida, "keyword_type1"));
    // The thesaurus has no French column, so this text would be lost if it were not written. The
    // Catalan and English texts are left out because the identifier brings them back from the
    // thesaurus.
    EXPECT_EQ("plage", Clau(sortida, "keyword_alt1"));
    for (const char *k : {"keyword1", "keyword_eng1", "keyword_cat1"}) EXPECT_EQ("<absent>", Clau(sortida, k)) << k;
}

// A missing table is reported, but the keywords are not lost with it.
TEST_F(ParaulesClauRel, MissingTablesReportedAndKeywordsKept)
{
    // Takes away the tables SetUp wrote, before the reader has opened any.
    for (const char *f : {"m_kw.dbf", "u_kw.dbf", "m_kwttip.dbf", "m_kwtori.dbf"}) remove((carpeta + "/" + f).c_str());
    std::string rel = Rel("m.rel", "[IDENTIFICATION]\nn_keywords=2\nkeyword1=lliure\nkeyword_type1=4\n"
                                   "keyword1_eng=x\nkeyword_id2=12\nkeyword2=platja\n");
    int r = LlegeixParaulesClau(rel.c_str(), md, 0);
    // Only this bit is tested, so other bits may be set in the result.
    EXPECT_EQ(0x10, r & 0x10);
    ASSERT_EQ(2u, md->identificacio.nParaulesClau);
    // Type 4 is not in the usual type table, but with no table to check against it is kept; with
    // the table present an unknown type reads as 0.
    EXPECT_EQ(4, K(0).keyword_type);
    // The identifier also survives, so the keyword can be resolved again once the thesaurus is
    // there.
    EXPECT_EQ(12u, K(1).keyword_id);
    bool missatge_3 = false;
    for (auto &b : tvtest::User().boxes) missatge_3 |= b.text.find("m_kw.dbf") != std::string::npos;
    EXPECT_TRUE(missatge_3);
}

TEST_F(ParaulesClauRel, ListCopies)
{
    PARAULA_CLAU origen[2]{};
    strcpy(origen[0].keyword[0], "a");
    origen[1].keyword_id = 12;
    origen[1].Marca = 7;
    // Start values that no correct result has, to show that the function writes both outputs, also
    // when it returns null.
    uint32_t n = 99, cap = 99;
    PARAULA_CLAU *c = CopiaLlistaParaulesClau(&n, &cap, 2, 7, origen);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2u, n);
    EXPECT_EQ(7u, cap);
    // Compares the structures byte by byte, so the identifier and the mark must be copied along
    // with the texts.
    EXPECT_EQ(0, memcmp(c, origen, sizeof origen));
    // Index 5 is past the 2 keywords but within the capacity of 7: the free places must come out
    // zeroed.
    EXPECT_EQ(0u, c[5].keyword_id);
    free(c);
    n = cap = 99;
    // A capacity of 0 or a null source gives no list, and both outputs are set to 0 so that no
    // count is left without one.
    EXPECT_EQ(nullptr, CopiaLlistaParaulesClau(&n, &cap, 2, 0, origen));
    EXPECT_EQ(0u, n + cap);
    n = cap = 99;
    EXPECT_EQ(nullptr, CopiaLlistaParaulesClau(&n, &cap, 2, 7, nullptr));
    EXPECT_EQ(0u, n + cap);
    EXPECT_EQ(nullptr, CopiaLlistaParaulesClau(nullptr, &cap, 2, 7, origen));
}

// Through the metadata model: its reader and writer carry the keywords and the platform part.
TEST_F(ParaulesClauRel, MetadataRecordWrittenAndReadCarriesKeywordsAndPlatform)
{
    // The language table of the metadata languages sits in the same folder as the keyword tables.
    tvtest::WriteFile(carpeta + "/language.dbf", tvtest::ReadFile(tvtest::ResFile("language.dbf")));
    // The languages come from MDIdiom here, not from the record the fixture made. The second
    // keyword has only an identifier, so its texts must come from the thesaurus.
    std::string rel = Rel("capaI.rel", "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n"
                                       "[METADADES]\nFileIdentifier=capa_kw\nMDIdiom=cat,eng\n"
                                       "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemDefinition=Local\nunitats=m\n"
                                       "[IDENTIFICATION]\nn_keywords=2\nkeyword1=riu\nkeyword_eng1=river\n"
                                       "keyword_id2=12\nkeyword_type2=1\n"
                                       "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO]\nPlatformFullName=Avioneta\n"
                                       "LocalPrincipalPointOfSymmetry=0.01,-0.02\n");
    METADADES_CAPA *llegit = nullptr;
    ASSERT_EQ(0, LlegeixMetadades(rel.c_str(), &llegit, nullptr, 0));
    ASSERT_NE(nullptr, llegit);
    for (auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
    ASSERT_EQ(2u, llegit->identificacio.nParaulesClau);
    EXPECT_STREQ("beach", llegit->identificacio.ParaulesClau[1].keyword[1]);
    // The platform part is held by pointer, so it is asserted before its name is read.
    ASSERT_NE(nullptr, llegit->VisioGeneral.AspectesTecnics.PlataformaInstrument);
    EXPECT_STREQ("Avioneta", llegit->VisioGeneral.AspectesTecnics.PlataformaInstrument->PlatformFullName);

    std::string copia = Rel("copiaI.rel", "");
    EXPECT_EQ(0, EscriuMetadades(copia.c_str(), llegit, 0));
    // The identifier must be written again, not replaced by the texts it brought in.
    EXPECT_EQ("12", Clau(copia, "keyword_id2"));
    METADADES_CAPA *altre = nullptr;
    ASSERT_EQ(0, LlegeixMetadades(copia.c_str(), &altre, nullptr, 0));
    ASSERT_NE(nullptr, altre);
    // 0 means no difference: what was read, written and read again is the same record.
    EXPECT_EQ(0, ComparaMetadades(llegit, altre, 0));
    AlliberaMetadades(llegit);
    AlliberaMetadades(altre);
}

} // namespace
