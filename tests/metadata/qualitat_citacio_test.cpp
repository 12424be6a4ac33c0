// Citations in a REL section: the cases of the presentation forms, the parties, the numbered titles and
// codes, an empty section, the section text written, and written-then-read round trips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/ini.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"
#include "testenv.h"

namespace {

// Gives each test a folder named after it and an initialised citation. Rel puts a section file on
// disk, the test reads or writes it through the citation functions, and Clau or TextSeccio looks
// at the result through the INI functions, without passing by the citation reader.
class CitacioRel : public ::testing::Test {
  protected:
    std::string carpeta;
    // Zeroed at construction because TearDown runs even when an assertion stops SetUp before
    // InicialitzaCitacio, and AlliberaCitacio would then meet indeterminate pointers.
    CITACIO c{};
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder(std::string("citacio_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        InicialitzaCitacio(&c);
    }
    void TearDown() override { AlliberaCitacio(&c); }
    // Returns the path in the form the INI and citation functions take. With empty contents it
    // makes an output file without keys, so that whatever is found there later came from the
    // writer.
    std::string Rel(const std::string &nom, const std::string &contingut)
    {
        tvtest::WriteFile(carpeta + "/" + nom, contingut);
        std::string w = tvtest::W(carpeta + "/" + nom);
        // The file has just been written without the INI functions, and some names are used again
        // (p.rel once per case), so whatever they hold for this path is dropped before the next
        // read.
        OblidaFitxerINI(w.c_str());
        return w;
    }
    // A missing key gives "<absent>" and a key with no value gives an empty string, so a test can
    // tell a key that was not written from one written empty.
    static std::string Clau(const std::string &rel, const char *seccio, const char *clau)
    {
        if (!HiHaClauINI(seccio, clau, rel.c_str())) return "<absent>";
        char b[1024];
        LlegeixCadenaINI(seccio, clau, "", b, sizeof b, rel.c_str());
        return b;
    }
    // The keys of a section as "key=value" lines, in file order.
    static std::string TextSeccio(const std::string &rel, const char *seccio)
    {
        char b[8192];
        DWORD necessaria = 0;
        LlegeixSeccioINI(seccio, b, sizeof b, rel.c_str(), &necessaria);
        std::string t;
        // The section arrives as strings laid end to end, each closed by a null, with an empty
        // string closing the list: "a=1", "b=2", "" becomes "a=1\nb=2\n". Stepping by the length
        // plus one skips each closing null.
        for (const char *p = b; *p; p += strlen(p) + 1) t += std::string(p) + "\n";
        return t;
    }
};

TEST_F(CitacioRel, PresentationFormsParsedAndWrittenInCodeOrder)
{
    // Words and codes out of range, such as 99, are dropped, and blanks or tabs around a code are
    // ignored. The second row gives 14 and 13 first and still comes out ascending, since the codes
    // are kept as bits and not as a list. With no valid code left, as for 0 or an empty value, the
    // key is not written at all.
    struct Cas {
        const char *valor;
        const char *escrit;
    } casos[] = {
        {"005, 014,word,99", "005,014"},
        {"014,\t013 ,1,2,3,4,5,6,7,8,9,10,11,12", "001,002,003,004,005,006,007,008,009,010,011,012,013,014"},
        {"0", "<absent>"},
        {"", "<absent>"},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.valor);
        std::string rel = Rel("p.rel", std::string("[CIT]\nPresentationFormCode=") + cas.valor + "\n");
        // The same citation is read into for each case, so what the previous one allocated is
        // released first.
        AlliberaCitacio(&c);
        ASSERT_EQ(0, LlegeixCitacio(&c, "CIT", rel.c_str(), nullptr, 0));
        std::string sortida = Rel("ps.rel", "");
        ASSERT_EQ(0, EscriuCitacio(&c, "CIT", sortida.c_str(), nullptr, 0));
        EXPECT_EQ(cas.escrit, Clau(sortida, "CIT", "PresentationFormCode"));
    }
    std::string rel = Rel("p.rel", "[CIT]\nPresentationFormCode=005, 014,word,99\n");
    AlliberaCitacio(&c);
    ASSERT_EQ(0, LlegeixCitacio(&c, "CIT", rel.c_str(), nullptr, 0));
    EXPECT_EQ(0x10, c.PresentationForm[0]); // code 5: bit 4 of the first byte
    EXPECT_EQ(0x20, c.PresentationForm[1]); // code 14: bit 5 of the second byte
}

// Gaps are treated in two ways. A blank alternate title or a party with nothing that counts is
// skipped and the search goes on, whereas an empty code ends the list of codes, so code3 is not
// reached.
TEST_F(CitacioRel, NumberedTitlesCodesAndPartiesTakeOnlyWhatHoldsAValue)
{
    std::string rel = Rel("n.rel", "[CIT]\n"
                                   "AlternateTitle1=  \n"
                                   "AlternateTitle2=Second title\n"
                                   "code1=A1\ncodeSpace1=urn:a\n"
                                   "code2=\ncodeSpace2=urn:skipped\n"
                                   "code3=never read\n"
                                   "[CIT:ORGANISME_1]\nphoneVoice1=555 000\n"
                                   "[CIT:ORGANISME_2]\nOrganisationName=Institut\nrole=007\n");
    ASSERT_EQ(0, LlegeixCitacio(&c, "CIT", rel.c_str(), nullptr, 0));
    ASSERT_EQ(1u, c.nAlternateTitle);
    EXPECT_STREQ("Second title", c.AlternateTitle[0].text);
    // code2 is empty: the count of codes ends there.
    ASSERT_EQ(1u, c.nIdentificadors);
    EXPECT_STREQ("A1", c.Identificadors[0].code);
    EXPECT_STREQ("urn:a", c.Identificadors[0].codeSpace);
    // ORGANISME_1 has only a phone key and is not kept, so the party of section 2 lands at
    // position 0.
    ASSERT_EQ(1u, c.nOrganismes);
    EXPECT_STREQ("Institut", c.Organismes[0].OrganisationName);
    EXPECT_EQ(8, c.Organismes[0].role); // ISO code 7, pointOfContact

    std::string sortida = Rel("ns.rel", "");
    ASSERT_EQ(0, EscriuCitacio(&c, "CIT", sortida.c_str(), nullptr, 0));
    // Numbers are given afresh from the position in memory: the title read from AlternateTitle2 is
    // written as AlternateTitle1, and the party likewise moves to ORGANISME_1.
    EXPECT_EQ("Second title", Clau(sortida, "CIT", "AlternateTitle1"));
    EXPECT_EQ("<absent>", Clau(sortida, "CIT", "AlternateTitle2"));
    EXPECT_EQ("Institut", Clau(sortida, "CIT:ORGANISME_1", "OrganisationName"));
}

TEST_F(CitacioRel, SectionWithoutKeysReadsEmpty)
{
    std::string rel = Rel("e.rel", "[ALTRA]\nx=1\n");
    // Dirtied on purpose: reading a section that does not exist has to clear the old bits, not
    // just leave the citation as it was.
    c.PresentationForm[0] = 0xFF;
    ASSERT_EQ(0, LlegeixCitacio(&c, "CIT", rel.c_str(), nullptr, 0));
    CITACIO buida;
    InicialitzaCitacio(&buida);
    EXPECT_EQ(0, ComparaCitacio(&c, &buida, 0));
    EXPECT_EQ(0, c.CreationDate.inici.any);
    EXPECT_EQ(0u, c.nActualizationDate);
    EXPECT_EQ(0u, c.nOrganismes);
    EXPECT_EQ(0, c.PresentationForm[0] | c.PresentationForm[1]);
}

// The section text the writer gives for a citation in two languages.
TEST_F(CitacioRel, WrittenSectionText)
{
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(nullptr, md);
    // The language codes decide the key suffixes: a bare key belongs to slot 0, and one ending in
    // _eng to slot 1.
    strcpy(md->metadades.idiomes.idioma[0].codi, "cat");
    strcpy(md->metadades.idiomes.idioma[1].codi, "eng");
    std::string rel = Rel("g.rel", "[PROCES:SOFTWARE_REFERENCE]\n"
                                   "Titol=Programa\nTitol_eng=Program\n"
                                   "AlternateTitle1=Prg\n"
                                   "CreationDate=20240131\n"
                                   "ActualizationDate=20240201;20240301\n"
                                   "Edition=5.1\n"
                                   "code1=X\ncodeSpace1=urn:x\n"
                                   "PresentationFormCode=001\n"
                                   "OtherCitationDetails=  detalls  \n"
                                   "OtherCitationDetails_eng=details\n"
                                   "CollectiveTitle_eng=Suite\n"
                                   "ISBN=978-0-00-000000-2\n"
                                   "Stale=gone\n");
    const char *s = "PROCES:SOFTWARE_REFERENCE";
    ASSERT_EQ(0, LlegeixCitacio(&c, s, rel.c_str(), md, 0));
    // The output already holds the section with a key the writer does not know. The exact
    // comparison below passes only if the old section is replaced whole, not merged into.
    std::string sortida = Rel("gs.rel", "[PROCES:SOFTWARE_REFERENCE]\nStale=gone\n");
    ASSERT_EQ(0, EscriuCitacio(&c, s, sortida.c_str(), md, 0));
    // Compares order as well as values. The blanks around "detalls" are gone, because they were
    // not inside quotes in the file read.
    EXPECT_EQ("Titol=Programa\n"
              "Titol_eng=Program\n"
              "AlternateTitle1=Prg\n"
              "CreationDate=20240131\n"
              "ActualizationDate=20240201;20240301\n"
              "Edition=5.1\n"
              "code1=X\n"
              "codeSpace1=urn:x\n"
              "PresentationFormCode=001\n"
              "OtherCitationDetails=detalls\n"
              "OtherCitationDetails_eng=details\n"
              "CollectiveTitle_eng=Suite\n"
              "ISBN=978-0-00-000000-2\n",
              TextSeccio(sortida, s));
    // Flag 0x1: slot 0 takes its suffix too.
    std::string amb_sufix = Rel("gf.rel", "");
    // The suffixed key takes the place of the bare one and is not written beside it.
    ASSERT_EQ(0, EscriuCitacio(&c, s, amb_sufix.c_str(), md, 0x1));
    EXPECT_EQ("Programa", Clau(amb_sufix, s, "Titol_cat"));
    EXPECT_EQ("<absent>", Clau(amb_sufix, s, "Titol"));
    AlliberaMetadades(md);
}

TEST_F(CitacioRel, WrittenThenReadGivesAnEqualCitation)
{
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(nullptr, md);
    strcpy(md->metadades.idiomes.idioma[0].codi, "cat");
    strcpy(md->metadades.idiomes.idioma[1].codi, "spa");
    strcpy(md->metadades.idiomes.idioma[2].codi, "fra");
    std::string rel = Rel("r.rel", "[CIT]\nTitol=T0\nTitol_spa=T1\nTitol_alt=T2\n"
                                   "AlternateTitle1=a\nAlternateTitle2=b\n"
                                   "CreationDate=20200101\nEditionDate=20210101\n"
                                   "ActualizationDate=20220101\nPublicationDate=20230101;20230202\n"
                                   "Edition_spa=ed\ncode1=c1\ncodeSpace1=s1\ncode2=c2\n"
                                   "PresentationFormCode=003,009,014\n"
                                   "OtherCitationDetails_alt=autre\nCollectiveTitle=col\nISBN=1\nISSN=2\n"
                                   "[CIT:ORGANISME_1]\nrole=009\nIndividualName=Anna\n"
                                   "[CIT:ORGANISME_2]\nOrganisationName=Org\n");
    ASSERT_EQ(0, LlegeixCitacio(&c, "CIT", rel.c_str(), md, 0));
    ASSERT_EQ(2u, c.nOrganismes);
    ASSERT_EQ(2u, c.nPublicationDate);
    // Written over a file holding a longer party list: the extra party must not come back.
    std::string sortida = Rel("rs.rel", "[CIT:ORGANISME_3]\nOrganisationName=Old\n");
    // The citation has two parties, so the writer must also remove the section of a third that was
    // already in the file.
    ASSERT_EQ(0, EscriuCitacio(&c, "CIT", sortida.c_str(), md, 0));
    CITACIO llegida;
    InicialitzaCitacio(&llegida);
    ASSERT_EQ(0, LlegeixCitacio(&llegida, "CIT", sortida.c_str(), md, 0));
    EXPECT_EQ(0, ComparaCitacio(&c, &llegida, 0));
    EXPECT_EQ("<absent>", Clau(sortida, "CIT:ORGANISME_3", "OrganisationName"));

    CITACIO copia;
    // copia has not been through InicialitzaCitacio, so CopiaCitacio must fill it whole and cannot
    // count on earlier contents.
    ASSERT_EQ(0, CopiaCitacio(&copia, &c));
    EXPECT_EQ(0, ComparaCitacio(&copia, &c, 0));
    copia.MarcaTitol = 2;
    EXPECT_EQ(1, ComparaCitacio(&copia, &c, 0));
    // Flag 0x10000 leaves MarcaTitol out of the comparison; without it the changed mark alone
    // makes the citations differ.
    EXPECT_EQ(0, ComparaCitacio(&copia, &c, 0x10000));
    // The source holds forms 3, 9 and 14, so adding form 1 is a real difference in content, which
    // the flag must not hide.
    AfegeixPresentationForm(&copia, 1);
    EXPECT_EQ(1, ComparaCitacio(&copia, &c, 0x10000));
    // Two null citations are equal, while a null one differs from any real one.
    EXPECT_EQ(0, ComparaCitacio(nullptr, nullptr, 0));
    EXPECT_EQ(1, ComparaCitacio(&c, nullptr, 0));
    // The copy and the citation read back own their memory and are released here; c is left to
    // TearDown.
    AlliberaCitacio(&copia);
    AlliberaCitacio(&llegida);
    AlliberaMetadades(md);
}

// Values read from quotes keep the blanks at their ends and the quotes inside, and so does a value cut to
// its field where blanks end the cut: written and read back they are the same texts.
TEST_F(CitacioRel, ValuesWithBlanksOrQuotesAtTheirEndsComeBackWhole)
{
    // One outer pair of quotes is removed and the rest is kept: \" T0 \" keeps its blanks, the
    // doubled quotes leave \"ed\", and the single quotes around c survive. The ISBN has 12 digits,
    // 20 blanks and 2 digits, 34 characters in all, and is cut to 20: the digits and 8 blanks.
    std::string rel = Rel("q.rel", "[CIT]\nTitol=\" T0 \"\nEdition=\"\"ed\"\"\ncode1=\"'c'\"\n"
                                   "ISBN=123456789012" + std::string(20, ' ') + "34\n");
    ASSERT_EQ(0, LlegeixCitacio(&c, "CIT", rel.c_str(), nullptr, 0));
    EXPECT_STREQ(c.Titol[0], " T0 ");
    EXPECT_STREQ(c.Edition[0], "\"ed\"");
    ASSERT_EQ(1u, c.nIdentificadors);
    EXPECT_STREQ(c.Identificadors[0].code, "'c'");
    EXPECT_STREQ(c.ISBN, "123456789012        ");
    std::string sortida = Rel("qs.rel", "");
    ASSERT_EQ(0, EscriuCitacio(&c, "CIT", sortida.c_str(), nullptr, 0));
    EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
    CITACIO llegida;
    InicialitzaCitacio(&llegida);
    // The blanks and quotes survive only if the writer protects them with quotes of its own, since
    // a bare value loses the blanks at its ends when read.
    ASSERT_EQ(0, LlegeixCitacio(&llegida, "CIT", sortida.c_str(), nullptr, 0));
    EXPECT_STREQ(llegida.Titol[0], " T0 ");
    EXPECT_STREQ(llegida.Edition[0], "\"ed\"");
    ASSERT_EQ(1u, llegida.nIdentificadors);
    EXPECT_STREQ(llegida.Identificadors[0].code, "'c'");
    EXPECT_STREQ(llegida.ISBN, "123456789012        ");
    EXPECT_EQ(0, ComparaCitacio(&c, &llegida, 0));
    AlliberaCitacio(&llegida);
}

} // namespace
