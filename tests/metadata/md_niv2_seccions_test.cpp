// The level-2 sections of a REL: what the writer puts in the file (literal REL texts of the documented
// examples), what the reader makes of hand-written RELs, and records written and read back whole.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/fitxpar.h"
#include "general/ini.h"
#include "metadata/copiamd.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"
#include "testenv.h"

namespace {

// Each test works on a REL of its own. The same file is reached by two spellings: carpeta +
// "/capa.rel" for the tvtest file helpers, and rel, converted by tvtest::W, for the INI functions
// and the level-2 reader and writer. The INI functions keep a cached copy of the file, so a test
// goes through Escriu and Desa to keep disk and cache in step.
class Nivell2 : public ::testing::Test {
  protected:
    std::string carpeta;
    std::string rel;
    // A fatal failure here keeps the test body from running, so no test goes on without the
    // message tables, which the texts of the boxes depend on. The folder carries the name of the
    // running test, so that two tests do not share a REL.
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder(std::string("niv2_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        rel = tvtest::W(carpeta + "/capa.rel");
    }
    void Escriu(const std::string &contingut)
    {
        // The cached copy is forgotten before the file is replaced. Otherwise the next INI call
        // could answer from the former contents, which matters in the tests that call Escriu
        // several times on the same path.
        OblidaFitxerINI(rel.c_str());
        tvtest::WriteFile(carpeta + "/capa.rel", contingut);
    }
    // Puts the cached REL on disk and forgets it, so that the next reading starts from the file.
    std::string Desa()
    {
        // The call with null section, key and value is the one that puts pending changes on disk.
        // It has to come before OblidaFitxerINI, since forgetting the file first would lose keys
        // that are still only in the cache.
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        OblidaFitxerINI(rel.c_str());
        return tvtest::ReadFile(carpeta + "/capa.rel");
    }
    std::string Clau(const char *seccio, const char *clau)
    {
        // An absent key and a key with an empty value would both read as "" through the default
        // below, so absence is asked for first and given a text of its own. Expected values can
        // then tell "purpose=" from no purpose at all.
        if (!HiHaClauINI(seccio, clau, rel.c_str())) return "<absent>";
        char b[1024];
        LlegeixCadenaINI(seccio, clau, "", b, sizeof b, rel.c_str());
        return b;
    }
};

// A record with the languages cat, spa and eng in slots 0 to 2 and slot 3 unused.
METADADES_CAPA *RecordTresLlengues(char objectes = 'I')
{
    METADADES_CAPA *md = CreaMetadades();
    // The position in this list is the slot number used all through the tests: text[0] is Catalan,
    // text[1] Spanish, text[2] English. The empty fourth code is what marks slot 3 as unused.
    const char *codis[N_IDIOMES_MD] = {"cat", "spa", "eng", ""};
    for (int i = 0; i < N_IDIOMES_MD; i++) strcpy(md->metadades.idiomes.idioma[i].codi, codis[i]);
    md->VisioGeneral.objects = objectes;
    return md;
}

// Fills slots 0 to 2 and leaves slot 3 as it was. A null argument gives a null slot, while ""
// gives an allocated empty string, and the two are different contents for the reader and writer.
// The copies are made with strdup because they belong to the record and go with it in
// AlliberaMetadades. Use it on a field without texts, as former pointers are overwritten and not
// released.
void Text4(TEXT_4_LLENGUES *t, const char *a, const char *b, const char *c)
{
    const char *v[3] = {a, b, c};
    for (int i = 0; i < 3; i++) t->text[i] = v[i] ? strdup(v[i]) : nullptr;
}

// The lines of an INI text as "[section]key=value", sorted.
std::vector<std::string> LiniesPerSeccio(const std::string &text)
{
    std::vector<std::string> linies;
    std::string seccio, linia;
    // The index runs one past the end so that a last line without a line feed is closed as well.
    // Carriage returns are skipped, so CRLF and LF texts give the same list. For example
    // "[A]\r\nx=1\r\n" gives the single entry "[A]x=1". A section line only changes the prefix of
    // the lines after it, so a section without keys leaves no trace in the result.
    for (size_t i = 0; i <= text.size(); i++) {
        if (i < text.size() && text[i] != '\n') {
            if (text[i] != '\r') linia += text[i];
            continue;
        }
        if (!linia.empty() && linia[0] == '[') seccio = linia;
        else if (!linia.empty()) linies.push_back(seccio + linia);
        linia.clear();
    }
    std::sort(linies.begin(), linies.end());
    return linies;
}

// The version is part of what is tested: the reader takes the key Coordinador from a file of
// version 4.1 and ignores it in one of version 5.0. Texts that start with this constant are read
// by the version 5 rules.
const char *const kVersio5 = "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n";

// Both rounds write first without the suffix flag and then with the flags of the case. Only the
// key of slot 0 depends on the flag, "summary" or "summary_cat"; the Spanish and English keys
// carry their suffix either way.
TEST_F(Nivell2, SummaryKeysFollowTheLanguageSlotsAndTheSlot0Flag)
{
    struct Cas {
        int flags;
        const char *clau_slot0;
    } casos[] = {{0, "summary"}, {NIVELL2_SUFIX_SLOT_0, "summary_cat"}};
    for (const Cas &c : casos) {
        Escriu(kVersio5);
        METADADES_CAPA *md = RecordTresLlengues('V');
        Text4(&md->VisioGeneral.summary, "resum", "resumen", "summary text");
        EXPECT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
        Desa();
        // This first writing had no suffix flag, so slot 0 went to "summary". In the second case
        // the key looked for is "summary_cat", which must not exist yet; in the first case it is
        // "summary" itself and already holds the text.
        EXPECT_EQ(Clau("OVERVIEW", c.clau_slot0), c.flags ? "<absent>" : "resum") << c.flags;
        AlliberaMetadades(md);
        // The second writing starts from a new record, so nothing the first call may have changed
        // in the old one takes part. The REL is not reset: this writing lands on the file the
        // first one left.
        md = RecordTresLlengues('V');
        Text4(&md->VisioGeneral.summary, "resum", "resumen", "summary text");
        EXPECT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, c.flags | NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
        Desa();
        EXPECT_EQ(Clau("OVERVIEW", c.clau_slot0), "resum") << c.flags;
        EXPECT_EQ(Clau("OVERVIEW", "summary_spa"), "resumen");
        EXPECT_EQ(Clau("OVERVIEW", "summary_eng"), "summary text");
        EXPECT_EQ(Clau("OVERVIEW", "summary_alt"), "<absent>");
        AlliberaMetadades(md);
    }
}

// The documented writing examples, each as the REL text it leaves.
TEST_F(Nivell2, WriterLeavesTheDocumentedRelTexts)
{
    // The record mixes parts that must be written, parts that must be skipped and parts that
    // replace older keys, and the whole file is then compared as one text. A change in order,
    // numbering or number format therefore shows up here.
    METADADES_CAPA *md = RecordTresLlengues('V');
    // Two alternate titles, the first inherited; a former second title goes.
    md->identificacio.nAlternateTitle = 2;
    // Arrays hung on a record are allocated with calloc, here and in the other tests. Members that
    // are not set are then zero or null, and AlliberaMetadades can release the array with the
    // record.
    md->identificacio.AlternateTitle = (TITOL_ALTERNATIU *)calloc(2, sizeof(TITOL_ALTERNATIU));
    strcpy(md->identificacio.AlternateTitle[0].text, "De la serie");
    // An inherited title is not written and does not use up a number. "Propi", at index 1,
    // therefore becomes AlternateTitle1 over the old "vell", and AlternateTitle2 is deleted
    // because only one title of the record's own remains.
    md->identificacio.AlternateTitle[0].Marca = 2;
    strcpy(md->identificacio.AlternateTitle[1].text, "Propi");
    // Maintenance without period or notes and index 0: only the code 012.
    md->VisioGeneral.Manteniment = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
    // A constraint of kind 0 and a legal one with empty sets.
    md->VisioGeneral.nConstraints = md->VisioGeneral.nMaxConstraints = 2;
    md->VisioGeneral.CONSTRAINTS = (RESTRICCIO *)calloc(2, sizeof(RESTRICCIO));
    // The array holds one constraint of kind 0 and one of kind 1, and both get a section with
    // nothing but tipusConstraints. For the first, the old useLimitation1 and useLimitation2 of
    // the file must go, since it has no texts.
    md->VisioGeneral.CONSTRAINTS[1].tipusConstraints = 1;
    md->VisioGeneral.CONSTRAINTS[1].Legal = (RESTRICCIO_LEGAL *)calloc(1, sizeof(RESTRICCIO_LEGAL));
    // A dataset transfer option of level 1 between two of level 0, sizes 12.5, undefined and 0.
    INFO_DISTRIBUCIO &di = md->distribucio;
    // The option with Marca 1 is left out and the ones after it move up, so the file has two
    // options: index 0 becomes TRANSFER_OPTIONS_1 and index 2 becomes TRANSFER_OPTIONS_2. The size
    // 7 of the skipped one appears nowhere, and the undefined size of the last one gives no
    // transferSize key.
    di.nTransferOptions = 3;
    di.TransferOptions = (OPCIO_TRANSFERENCIA *)calloc(3, sizeof(OPCIO_TRANSFERENCIA));
    di.TransferOptions[0].transferSize = 12.5;
    di.TransferOptions[1].transferSize = 7;
    di.TransferOptions[1].Marca = 1;
    di.TransferOptions[2].transferSize = MIDA_TRANSFERENCIA_NO_DEFINIDA;
    // A medium with only a note.
    di.TransferOptions[2].MEDIUM = (MITJA_DISTRIBUCIO *)calloc(1, sizeof(MITJA_DISTRIBUCIO));
    // With name left at 0 the medium is still written in full: name=000, volumes=1 and the note.
    // The option it hangs on has no keys of its own, so only its MEDIUM section appears in the
    // file.
    di.TransferOptions[2].MEDIUM->volumes = 1;
    di.TransferOptions[2].MEDIUM->mediumNote.text[0] = strdup("nota");
    Escriu(std::string(kVersio5) + "[IDENTIFICATION]\nAlternateTitle1=vell\nAlternateTitle2=vell2\n"
                                    "[OVERVIEW:CONSTRAINTS1]\nuseLimitation1=a\nuseLimitation2=b\n");
    EXPECT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
    std::string text = Desa();
    // Sections already in the file keep their place and new ones are added behind in the order
    // they are first written. That is why [OVERVIEW] follows [OVERVIEW:CONSTRAINTS1], and why
    // [DISTRIBUTION_INFO] comes last, its count being written after the numbered options. All
    // lines end in CRLF, even those that Escriu put there with a bare line feed.
    EXPECT_EQ(text, "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n\r\n"
                    "[IDENTIFICATION]\r\nAlternateTitle1=Propi\r\n\r\n"
                    "[OVERVIEW:CONSTRAINTS1]\r\ntipusConstraints=0\r\n\r\n"
                    "[OVERVIEW]\r\nContentMaintenanceCode=012\r\nnConstraints=2\r\n\r\n"
                    "[OVERVIEW:CONSTRAINTS2]\r\ntipusConstraints=1\r\n\r\n"
                    "[DISTRIBUTION_INFO:TRANSFER_OPTIONS_1]\r\ntransferSize=12.500000\r\n\r\n"
                    "[DISTRIBUTION_INFO:TRANSFER_OPTIONS_2:MEDIUM]\r\nname=000\r\nvolumes=1\r\nmediumNote=nota\r\n\r\n"
                    "[DISTRIBUTION_INFO]\r\nnTransferOptions=2\r\n");
    AlliberaMetadades(md);
}

// Numbered limitations without a suffix (the slot-0 form) that a shorter list no longer holds go too.
TEST_F(Nivell2, FewerLimitationsDeleteTheUnsuffixedNumberedKeys)
{
    Escriu(std::string(kVersio5) + "[OVERVIEW]\nnConstraints=1\n[OVERVIEW:CONSTRAINTS1]\nuseLimitation1=u\n"
                                    "useLimitation2=dos\nuseLimitation3=tres\nuseLimitation_spa1=uno\n"
                                    "tipusConstraints=1\notherConstraints1=x\notherConstraints2=y\n");
    METADADES_CAPA *md = RecordTresLlengues('V');
    // The lists are filled by the reader and not by hand, so the test also checks the grouping.
    // useLimitation1 and useLimitation_spa1 are two languages of the same text, which makes three
    // texts out of four keys.
    ASSERT_EQ(LlegeixSeccionsNivell2(rel.c_str(), md, 0), 0);
    ASSERT_EQ(md->VisioGeneral.nConstraints, 1u);
    ASSERT_EQ(md->VisioGeneral.CONSTRAINTS[0].nTexts, 3u);
    md->VisioGeneral.CONSTRAINTS[0].nTexts = 1;
    md->VisioGeneral.CONSTRAINTS[0].Legal->nOtherConstraints = 1;
    // The texts cut off are released by hand, because the lowered counts no longer cover them.
    // This must come before the writing, which goes by the new counts.
    for (int i = 1; i < 3; i++) AlliberaText4Llengues(&md->VisioGeneral.CONSTRAINTS[0].Texts[i]);
    AlliberaText4Llengues(&md->VisioGeneral.CONSTRAINTS[0].Legal->otherConstraints[1]);
    EXPECT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
    Desa();
    // The first text must survive in both languages, while the numbers 2 and 3 must disappear
    // although the record no longer says they existed. The same goes for the other constraints of
    // the legal part.
    EXPECT_EQ(Clau("OVERVIEW:CONSTRAINTS1", "useLimitation1"), "u");
    EXPECT_EQ(Clau("OVERVIEW:CONSTRAINTS1", "useLimitation_spa1"), "uno");
    EXPECT_EQ(Clau("OVERVIEW:CONSTRAINTS1", "useLimitation2"), "<absent>");
    EXPECT_EQ(Clau("OVERVIEW:CONSTRAINTS1", "useLimitation3"), "<absent>");
    EXPECT_EQ(Clau("OVERVIEW:CONSTRAINTS1", "otherConstraints1"), "x");
    EXPECT_EQ(Clau("OVERVIEW:CONSTRAINTS1", "otherConstraints2"), "<absent>");
    AlliberaMetadades(md);
}

TEST_F(Nivell2, ReaderCasesOfHandWrittenRels)
{
    // One case is a REL text, the result the reader must give, the box it may show and a check of
    // the record. The checks are lambdas without captures, so they convert to plain function
    // pointers. An ASSERT inside one leaves only that lambda, and the loop still releases the
    // record. The result is 0x10 in the cases with a value that can't be read, such as letters for
    // a code; the security constraint shows a box and still gives 0.
    struct Cas {
        const char *nom;
        std::string rel;
        void (*comprova)(const METADADES_CAPA *md);
        int resultat;
        const char *caixa; // text the one box shown begins with, or null for none
    } casos[] = {
        {"unnumbered limitation, no count", std::string(kVersio5) + "[OVERVIEW:CONSTRAINTS1]\nuseLimitation=sola\n",
         [](const METADADES_CAPA *md) {
             // Without nConstraints the reader still finds the section CONSTRAINTS1, and a
             // useLimitation without a number counts as the first text.
             ASSERT_EQ(md->VisioGeneral.nConstraints, 1u);
             ASSERT_EQ(md->VisioGeneral.CONSTRAINTS[0].nTexts, 1u);
             EXPECT_STREQ(md->VisioGeneral.CONSTRAINTS[0].Texts[0].text[0], "sola");
         },
         0, nullptr},
        {"other constraints set otherRestrictions",
         std::string(kVersio5) + "[OVERVIEW]\nnConstraints=1\n[OVERVIEW:CONSTRAINTS1]\ntipusConstraints=1\notherConstraints1=x\n",
         [](const METADADES_CAPA *md) {
             const RESTRICCIO_LEGAL *l = md->VisioGeneral.CONSTRAINTS[0].Legal;
             ASSERT_NE(l, nullptr);
             // The REL has neither accessConstraints nor useConstraints. The presence of
             // otherConstraints1 alone must put the bit 0x80, otherRestrictions, in both sets.
             EXPECT_EQ(l->accessConstraints & 0x80, 0x80);
             EXPECT_EQ(l->useConstraints & 0x80, 0x80);
         },
         0, nullptr},
        {"security constraint", std::string(kVersio5) + "[OVERVIEW]\nnConstraints=1\n[OVERVIEW:CONSTRAINTS1]\ntipusConstraints=2\nuseLimitation1=l\n",
         [](const METADADES_CAPA *md) {
             // Kind 2 is not supported: the user is told, the constraint falls back to kind 0 and
             // its limitation text is kept.
             EXPECT_EQ(md->VisioGeneral.CONSTRAINTS[0].tipusConstraints, 0);
             EXPECT_EQ(md->VisioGeneral.CONSTRAINTS[0].nTexts, 1u);
         },
         0, "SECURITY_CONSTRAINTS Still not implemented."},
        {"maintenance code of letters", std::string(kVersio5) + "[OVERVIEW]\nContentMaintenanceCode=abc\n",
         [](const METADADES_CAPA *md) {
             // The maintenance part is created even though its code is unreadable, and the code
             // stays 0, the same value that "012" gives in the next case.
             ASSERT_NE(md->VisioGeneral.Manteniment, nullptr);
             EXPECT_EQ(md->VisioGeneral.Manteniment->ContentMaintenanceCode, 0);
         },
         0x10, "Parameter \"ContentMaintenanceCode\""},
        {"maintenance unknown 012", std::string(kVersio5) + "[OVERVIEW]\nContentMaintenanceCode=012\n",
         [](const METADADES_CAPA *md) { EXPECT_EQ(md->VisioGeneral.Manteniment->ContentMaintenanceCode, 0); }, 0, nullptr},
        {"user size without descriptions", std::string(kVersio5) + "[OVERVIEW:ASPECTES_TECNICS]\nMidaUsuari=12\n",
         [](const METADADES_CAPA *md) {
             // The size stands without its description. The reverse does not hold: in the next
             // case a description with no MidaUsuari is not taken into the record.
             EXPECT_EQ(md->VisioGeneral.AspectesTecnics.MidaUsuari, 12.0);
             EXPECT_EQ(md->VisioGeneral.AspectesTecnics.DescMidaUsuari.text[0], nullptr);
         },
         0, nullptr},
        {"description without a user size", std::string(kVersio5) + "[OVERVIEW:ASPECTES_TECNICS]\nDescMidaUsuari=x\n",
         [](const METADADES_CAPA *md) { EXPECT_EQ(md->VisioGeneral.AspectesTecnics.DescMidaUsuari.text[0], nullptr); }, 0,
         nullptr},
        {"purpose present and empty, absent elsewhere", std::string(kVersio5) + "[OVERVIEW]\npurpose=\n",
         [](const METADADES_CAPA *md) {
             // A key that is present with no value gives an empty string, and an absent key gives
             // null. The writing side depends on this difference to keep empty keys.
             EXPECT_STREQ(md->VisioGeneral.purpose.text[0], "");
             EXPECT_EQ(md->VisioGeneral.purpose.text[1], nullptr);
         },
         0, nullptr},
        {"old version coordinator", "[VERSIO]\nVersMetaDades=4\nSubVersMetaDades=1\n[OVERVIEW]\nCoordinador=ICGC\n",
         [](const METADADES_CAPA *md) {
             // A file of version 4.1 names its coordinator in a single key, which the reader turns
             // into a party with role 0. In a version 5 file the same key is ignored, as the next
             // case shows.
             ASSERT_EQ(md->VisioGeneral.nOrganismes, 1u);
             EXPECT_EQ(md->VisioGeneral.Organismes[0].role, 0);
             EXPECT_STREQ(md->VisioGeneral.Organismes[0].OrganisationName, "ICGC");
         },
         0, nullptr},
        {"coordinator in a version 5 file", std::string(kVersio5) + "[OVERVIEW]\nCoordinador=ICGC\n",
         [](const METADADES_CAPA *md) { EXPECT_EQ(md->VisioGeneral.nOrganismes, 0u); }, 0, nullptr},
        {"unknown empty party dropped",
         std::string(kVersio5) + "[OVERVIEW]\nnOrganismes=2\n[OVERVIEW:ORGANISME_1]\nrole=000\n[OVERVIEW:ORGANISME_2]\nOrganisationName=B\n",
         [](const METADADES_CAPA *md) {
             // Party 1 has role 000 and no other data, so it is dropped and party 2 moves to index
             // 0. The count follows the parties kept, not the 2 of the file.
             ASSERT_EQ(md->VisioGeneral.nOrganismes, 1u);
             EXPECT_STREQ(md->VisioGeneral.Organismes[0].OrganisationName, "B");
         },
         0, nullptr},
        {"wrong party count", std::string(kVersio5) + "[OVERVIEW]\nnOrganismes=dos\n",
         [](const METADADES_CAPA *md) { EXPECT_EQ(md->VisioGeneral.nOrganismes, 0u); }, 0x10, "Wrong value dos in key nOrganismes"},
        // Counts from the file size nothing beyond what it holds: they stop at the last numbered section
        // present (a gap before it is kept).
        {"party count beyond the file",
         std::string(kVersio5) + "[OVERVIEW]\nnOrganismes=4000000000\n[OVERVIEW:ORGANISME_1]\nOrganisationName=A\n",
         [](const METADADES_CAPA *md) {
             // The count in the file is only an upper limit. With 4000000000 announced and one
             // numbered section present, one party is made, so a wrong number can't drive the size
             // of the allocation.
             ASSERT_EQ(md->VisioGeneral.nOrganismes, 1u);
             EXPECT_STREQ(md->VisioGeneral.Organismes[0].OrganisationName, "A");
         },
         0, nullptr},
        {"constraint count beyond the file",
         std::string(kVersio5) + "[OVERVIEW]\nnConstraints=4294967295\n[OVERVIEW:CONSTRAINTS1]\nuseLimitation1=a\n"
                                 "[OVERVIEW:CONSTRAINTS3]\nuseLimitation1=c\n",
         [](const METADADES_CAPA *md) {
             // Sections 1 and 3 exist and 2 does not. The last one present sets the count to 3,
             // and the gap remains as an element so that CONSTRAINTS[2] still matches section 3.
             // The announced 4294967295 is the largest 32-bit unsigned value, so adding 1 to it in
             // 32 bits would wrap to 0.
             ASSERT_EQ(md->VisioGeneral.nConstraints, 3u);
             ASSERT_EQ(md->VisioGeneral.CONSTRAINTS[2].nTexts, 1u);
             EXPECT_STREQ(md->VisioGeneral.CONSTRAINTS[2].Texts[0].text[0], "c");
         },
         0, nullptr},
        {"distribution counts beyond the file",
         std::string(kVersio5) + "[DISTRIBUTION_INFO]\nnDistributors=4000000000\nnTransferOptions=4000000000\nnFormat=4000000000\n"
                                 "[DISTRIBUTION_INFO:ORGANISME_1]\nnFormat=4000000000\nnTransferOptions=4000000000\n"
                                 "nOrderProcess=4000000000\n[DISTRIBUTION_INFO:ORGANISME_1:FORMAT_1]\nversion=1\n",
         [](const METADADES_CAPA *md) {
             const INFO_DISTRIBUCIO &d = md->distribucio;
             // The same limit works at both levels. The distributor has one FORMAT_1 section, so
             // nFormat becomes 1, while its transfer options and order processes have no section
             // and become 0. The formats and options directly under DISTRIBUTION_INFO end at 0 for
             // the same reason.
             ASSERT_EQ(d.nDistributors, 1u);
             ASSERT_EQ(d.Distributors[0].nFormat, 1u);
             EXPECT_STREQ(d.Distributors[0].Format[0].version, "1");
             EXPECT_EQ(d.Distributors[0].nTransferOptions, 0u);
             EXPECT_EQ(d.Distributors[0].nProcessosComanda, 0u);
             EXPECT_EQ(d.nTransferOptions, 0u);
             EXPECT_EQ(d.nFormat, 0u);
         },
         0, nullptr},
        {"transfer sizes 0, -5 and 1e38 are undefined, medium volumes cut",
         std::string(kVersio5) + "[DISTRIBUTION_INFO]\nnTransferOptions=3\n[DISTRIBUTION_INFO:TRANSFER_OPTIONS_1]\ntransferSize=0\n"
                                 "[DISTRIBUTION_INFO:TRANSFER_OPTIONS_2]\ntransferSize=-5\n[DISTRIBUTION_INFO:TRANSFER_OPTIONS_3]\n"
                                 "transferSize=1e38\n[DISTRIBUTION_INFO:TRANSFER_OPTIONS_3:MEDIUM]\nvolumes=2.7\n",
         [](const METADADES_CAPA *md) {
             ASSERT_EQ(md->distribucio.nTransferOptions, 3u);
             // Zero, a negative size and a huge one all end as the undefined marker, without a box
             // and with result 0. The volumes are cut and not rounded, so 2.7 gives 2, and a
             // medium without a name key has name 0.
             for (int i = 0; i < 3; i++) EXPECT_EQ(md->distribucio.TransferOptions[i].transferSize, MIDA_TRANSFERENCIA_NO_DEFINIDA);
             ASSERT_NE(md->distribucio.TransferOptions[2].MEDIUM, nullptr);
             EXPECT_EQ(md->distribucio.TransferOptions[2].MEDIUM->volumes, 2u);
             EXPECT_EQ(md->distribucio.TransferOptions[2].MEDIUM->name, 0);
         },
         0, nullptr},
        {"distributor with a wrong role keeps its place",
         std::string(kVersio5) + "[DISTRIBUTION_INFO]\nnDistributors=2\n[DISTRIBUTION_INFO:ORGANISME_1]\nrole=xx\nnFormat=1\n"
                                 "[DISTRIBUTION_INFO:ORGANISME_1:FORMAT_1]\nversion=1\n[DISTRIBUTION_INFO:ORGANISME_2]\nnFormat=1\n"
                                 "[DISTRIBUTION_INFO:ORGANISME_2:FORMAT_1]\nversion=2\n",
         [](const METADADES_CAPA *md) {
             // The first distributor can't be read past its role, so its format is not loaded, yet
             // it keeps index 0. If it were dropped, the second would no longer match its section
             // ORGANISME_2. The second has no role key and gets role 3.
             ASSERT_EQ(md->distribucio.nDistributors, 2u);
             EXPECT_EQ(md->distribucio.Distributors[0].nFormat, 0u);
             ASSERT_EQ(md->distribucio.Distributors[1].nFormat, 1u);
             EXPECT_STREQ(md->distribucio.Distributors[1].Format[0].version, "2");
             EXPECT_EQ(md->distribucio.Distributors[1].organisme.role, 3);
         },
         0x10, "Parameter \"role\""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        // The boxes shown to the user add up, so they are cleared for every case. Without this the
        // check for exactly one box would count those of earlier cases.
        tvtest::ResetUser();
        Escriu(c.rel);
        METADADES_CAPA *md = RecordTresLlengues('V');
        EXPECT_EQ(LlegeixSeccionsNivell2(rel.c_str(), md, 0), c.resultat);
        c.comprova(md);
        const auto &caixes = tvtest::User().boxes;
        if (!c.caixa)
            EXPECT_EQ(caixes.size(), 0u);
        else {
            ASSERT_EQ(caixes.size(), 1u);
            // rfind with position 0 can only match at the start, so this tests that the box begins
            // with the expected text. The rest of the message is free to vary, and is printed if
            // the check fails.
            EXPECT_EQ(caixes[0].text.rfind(c.caixa, 0), 0u) << caixes[0].text;
        }
        AlliberaMetadades(md);
    }
}

// Every part written, then read back from the file, for both forms of slot 0's keys: the parties'
// reader takes the same suffix flag as their writer, so the party's texts of slot 0 come back too.
TEST_F(Nivell2, RecordWrittenReadsBackWhole)
{
    for (int flags : {0, NIVELL2_SUFIX_SLOT_0}) {
        SCOPED_TRACE(flags);
        Escriu(kVersio5);
        METADADES_CAPA *md = RecordTresLlengues('I');
        md->SRH.tipus = SRH_CARTOGRAFIC;
        VISIO_GENERAL &vg = md->VisioGeneral;
        md->identificacio.nAlternateTitle = 1;
        md->identificacio.AlternateTitle = (TITOL_ALTERNATIU *)calloc(1, sizeof(TITOL_ALTERNATIU));
        strcpy(md->identificacio.AlternateTitle[0].text, "Alternatiu");
        // The texts leave different slots null, so a language that is absent must come back absent
        // and not as an empty string or as a copy of another slot. purpose adds an empty text in
        // slot 0 next to a null one in slot 2.
        Text4(&vg.summary, "resum", nullptr, "summary");
        Text4(&vg.purpose, "", "proposito", nullptr);
        vg.nActualizationDate = 1;
        vg.ActualizationDate = (PERIODE *)calloc(1, sizeof(PERIODE));
        // The period is put in its initial state before the start date is filled in. Its end is
        // not touched afterwards and stays as IniciaPeriode leaves it.
        IniciaPeriode(vg.ActualizationDate);
        vg.ActualizationDate[0].inici.any = 2020, vg.ActualizationDate[0].inici.mes = 5, vg.ActualizationDate[0].inici.dia = 4;
        vg.Manteniment = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
        vg.Manteniment->ContentMaintenanceCode = 9;
        Text4(&vg.Manteniment->ContentMaintenance, "quan calgui", nullptr, "as needed");
        vg.nOrganismes = 1;
        vg.Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
        vg.Organismes[0].role = 1;
        strcpy(vg.Organismes[0].OrganisationName, "Institut");
        Text4(&vg.Organismes[0].contactInstructions, "truqueu", "llame", "call");
        vg.CoverageContentType = 2;
        vg.nConstraints = vg.nMaxConstraints = 1;
        vg.CONSTRAINTS = (RESTRICCIO *)calloc(1, sizeof(RESTRICCIO));
        vg.CONSTRAINTS[0].nTexts = 2;
        vg.CONSTRAINTS[0].Texts = (TEXT_4_LLENGUES *)calloc(2, sizeof(TEXT_4_LLENGUES));
        Text4(&vg.CONSTRAINTS[0].Texts[0], "u1", "u1 es", nullptr);
        Text4(&vg.CONSTRAINTS[0].Texts[1], "u2", nullptr, "u2 en");
        vg.AspectesTecnics.MidaUsuari = 12.25;
        Text4(&vg.AspectesTecnics.DescMidaUsuari, "MB", nullptr, nullptr);
        DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
        strcpy(d.geographicIdentifier[0], "Catalunya");
        strcpy(d.geographicIdentifier[2], "Catalonia");
        Text4(&d.DescripcioExtensio, "Pirineu", nullptr, "Pyrenees");
        strcpy(d.CentreEscenaNominal, "41.5 2.1");
        d.PuntPrincipal[0] = 430000.5, d.PuntPrincipal[1] = 4580000, d.PuntPrincipal[2] = 12;
        d.env = ENVOLUPANT{0, 10, 0, 20};
        // The global envelope differs from env in two sides only: MinX, -5 against 0, and MaxY, 25
        // against 20. MaxX is 10 in both, so the writer must leave MaxXGlobal out, as checked
        // further down.
        d.EnvGlobal = ENVOLUPANT{-5, 10, 0, 25};
        INFO_DISTRIBUCIO &di = md->distribucio;
        di.nDistributors = 1;
        di.Distributors = (DISTRIBUIDOR *)calloc(1, sizeof(DISTRIBUIDOR));
        DISTRIBUIDOR &dr = di.Distributors[0];
        dr.organisme.role = 3;
        strcpy(dr.organisme.OrganisationName, "Distribuidora");
        dr.nFormat = 1;
        dr.Format = (FORMAT_DISTRIBUCIO *)calloc(1, sizeof(FORMAT_DISTRIBUCIO));
        Text4(&dr.Format[0].name, "GeoTIFF", nullptr, "GeoTIFF");
        // These members are pointers to separate strings, so literals are copied with strdup and
        // released with the record. A literal assigned directly could not be freed.
        dr.Format[0].version = strdup("1.1");
        dr.Format[0].fileDecompressionTechnique = strdup("");
        dr.nTransferOptions = 1;
        dr.TransferOptions = (OPCIO_TRANSFERENCIA *)calloc(1, sizeof(OPCIO_TRANSFERENCIA));
        dr.TransferOptions[0].transferSize = 350.5;
        Text4(&dr.TransferOptions[0].unitsOfDistribution, "fulls", nullptr, "sheets");
        dr.TransferOptions[0].MEDIUM = (MITJA_DISTRIBUCIO *)calloc(1, sizeof(MITJA_DISTRIBUCIO));
        dr.TransferOptions[0].MEDIUM->name = 1;
        dr.TransferOptions[0].MEDIUM->volumes = 3;
        dr.nProcessosComanda = 1;
        dr.ProcessosComanda = (PROCES_COMANDA *)calloc(1, sizeof(PROCES_COMANDA));
        PROCES_COMANDA &pc = dr.ProcessosComanda[0];
        IniciaDataHora(&pc.plannedAvailableDateTime);
        pc.plannedAvailableDateTime.any = 2024, pc.plannedAvailableDateTime.mes = 3, pc.plannedAvailableDateTime.dia = 1;
        Text4(&pc.fees, "gratuït", nullptr, "free");
        di.nFormat = 1;
        di.Format = (FORMAT_DISTRIBUCIO *)calloc(1, sizeof(FORMAT_DISTRIBUCIO));
        Text4(&di.Format[0].specification, "esp", "esp es", nullptr);
        di.Format[0].amendmentNumber = strdup("2");

        ASSERT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, flags | NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
        Desa();
        METADADES_CAPA *llegit = RecordTresLlengues('I');
        llegit->SRH.tipus = SRH_CARTOGRAFIC;
        // env is given to the second record by hand before reading, because the file holds only
        // the sides of EnvGlobal that differ from it. The projection type is set beforehand too,
        // so that both records start from the same conditions.
        llegit->DescEspacial.env = d.env;
        ASSERT_EQ(LlegeixSeccionsNivell2(rel.c_str(), llegit, flags), 0);
        EXPECT_EQ(ComparaIdentificacio(&md->identificacio, &llegit->identificacio, 0), 0);
        EXPECT_EQ(ComparaVisioGeneral(&md->VisioGeneral, &llegit->VisioGeneral), 0);
        EXPECT_EQ(ComparaDistribucio(&md->distribucio, &llegit->distribucio, 0), 0);
        // The whole buffers are compared, not just the texts up to their end, so the bytes behind
        // each terminator must also be equal in the two records.
        EXPECT_EQ(memcmp(d.geographicIdentifier, llegit->DescEspacial.geographicIdentifier, sizeof d.geographicIdentifier), 0);
        EXPECT_EQ(ComparaText4Llengues(&d.DescripcioExtensio, &llegit->DescEspacial.DescripcioExtensio), 0);
        EXPECT_STREQ(llegit->DescEspacial.CentreEscenaNominal, "41.5 2.1");
        // Exact equality is possible because the three coordinates, 430000.5 among them, have an
        // exact binary form. A value such as 0.1 would make the check depend on how many digits
        // the writer gives.
        for (int i = 0; i < 3; i++) EXPECT_EQ(llegit->DescEspacial.PuntPrincipal[i], d.PuntPrincipal[i]);
        EXPECT_EQ(llegit->DescEspacial.EnvGlobal.MinX, -5.0);
        EXPECT_EQ(llegit->DescEspacial.EnvGlobal.MaxY, 25.0);
        EXPECT_EQ(Clau("EXTENT", "MinXGlobal"), "-5");
        EXPECT_EQ(Clau("EXTENT", "MaxXGlobal"), "<absent>");
        EXPECT_EQ(Clau("EXTENT", "MaxYGlobal"), "25");
        // Writing what was read gives the same keys and values (a key rewritten keeps its place, so the
        // order may change once), and writing it again gives the same file.
        std::string primer = tvtest::ReadFile(carpeta + "/capa.rel");
        // There is no Escriu before this, so the writing goes over the existing keys and not into
        // an empty file. That is the case in which a key could be left behind or doubled.
        ASSERT_EQ(EscriuSeccionsNivell2(rel.c_str(), llegit, flags | NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
        std::string segon = Desa();
        EXPECT_EQ(LiniesPerSeccio(segon), LiniesPerSeccio(primer));
        ASSERT_EQ(EscriuSeccionsNivell2(rel.c_str(), llegit, flags | NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
        EXPECT_EQ(Desa(), segon);
        AlliberaMetadades(llegit);
        AlliberaMetadades(md);
    }
}

// The configured organisation joins the parties once, as processor; writing twice gives the same file.
// Three parties of which the second is inherited leave two sections, and a former third goes with its
// on-line resource.
TEST_F(Nivell2, ConfiguredOrganisationAndInheritedParties)
{
    std::string par = tvtest::W(carpeta + "/Talvera.par");
    tvtest::WriteFile(carpeta + "/Talvera.par", "[ORGANISME]\nOrganisationName=Configurada\ncity=Girona\n");
    char *anterior = NomFitxerParametres;
    // The global points into the buffer of par, so par must outlive its use and the former pointer
    // has to be put back before the test ends. The checks in between are all EXPECT, which do not
    // return early; an ASSERT that failed would leave the global pointing at a destroyed string.
    NomFitxerParametres = (char *)par.c_str();
    Escriu(std::string(kVersio5) + "[OVERVIEW:ORGANISME_3]\nOrganisationName=Vella\n[OVERVIEW:ORGANISME_3:ONLINE_RESOURCE_1]\n"
                                    "linkage=http://vell\n");
    METADADES_CAPA *md = RecordTresLlengues('V');
    VISIO_GENERAL &vg = md->VisioGeneral;
    vg.nOrganismes = 3;
    vg.Organismes = (DADES_ORGANISME *)calloc(3, sizeof(DADES_ORGANISME));
    const char *noms[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; i++) {
        vg.Organismes[i].role = 1;
        strcpy(vg.Organismes[i].OrganisationName, noms[i]);
    }
    vg.Organismes[1].NivellHerencia = 2;
    // With this flag the configured organisation stays out. "B" is inherited and not written, so
    // "C" takes section 2, nOrganismes is 2, and the old section 3 disappears together with its
    // on-line resource section.
    EXPECT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
    Desa();
    EXPECT_EQ(Clau("OVERVIEW", "nOrganismes"), "2");
    EXPECT_EQ(Clau("OVERVIEW:ORGANISME_1", "OrganisationName"), "A");
    EXPECT_EQ(Clau("OVERVIEW:ORGANISME_2", "OrganisationName"), "C");
    EXPECT_EQ(Clau("OVERVIEW:ORGANISME_3", "OrganisationName"), "<absent>");
    EXPECT_EQ(Clau("OVERVIEW:ORGANISME_3:ONLINE_RESOURCE_1", "linkage"), "<absent>");
    // Without the flag the writer also changes the record: it adds the configured organisation to
    // vg.Organismes, which grows from 3 to 4. The file counts 3, as "B" is still left out, and the
    // new party lands in section 3 with role 009.
    EXPECT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, 0), 0);
    std::string primer = Desa();
    EXPECT_EQ(vg.nOrganismes, 4u);
    EXPECT_EQ(Clau("OVERVIEW", "nOrganismes"), "3");
    EXPECT_EQ(Clau("OVERVIEW:ORGANISME_3", "OrganisationName"), "Configurada");
    EXPECT_EQ(Clau("OVERVIEW:ORGANISME_3", "city"), "Girona");
    EXPECT_EQ(Clau("OVERVIEW:ORGANISME_3", "role"), "009");
    // The organisation is already in the record from the previous call, so it must be recognised
    // and not added again. The record stays at 4 parties and the file does not change.
    EXPECT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, 0), 0);
    EXPECT_EQ(vg.nOrganismes, 4u);
    EXPECT_EQ(Desa(), primer);
    NomFitxerParametres = anterior;
    // The parameter file was read through the INI cache as well, so its cached copy is dropped
    // along with the use of the file.
    OblidaFitxerINI(par.c_str());
    AlliberaMetadades(md);
}

TEST(Nivell2Periodes, LastPeriodThatBeginsLaterThanTheOneBefore)
{
    struct Cas {
        // The index moves on when a period begins after the one before it. In {2001, 2003, 2002}
        // it goes to 1 for 2003 and stays there, as 2002 is earlier than 2003. In {2003, 2002,
        // 2001} it never moves from 0. An empty list gives -1.
        std::vector<int> anys;
        int32_t index;
    } casos[] = {{{}, -1}, {{2005}, 0}, {{2001, 2003, 2002}, 1}, {{2001, 2002, 2003}, 2}, {{2003, 2002, 2001}, 0}};
    for (const Cas &c : casos) {
        std::vector<PERIODE> p(c.anys.size());
        for (size_t i = 0; i < p.size(); i++) {
            IniciaPeriode(&p[i]);
            // Month and day are the same in all periods, so the year alone decides the order.
            p[i].inici.any = (int16_t)c.anys[i], p[i].inici.mes = 1, p[i].inici.dia = 1;
        }
        // For the empty case p.data() may be null and the count is 0, so the function must answer
        // from the count without looking at the array.
        EXPECT_EQ(DonaIndexDarrerPeriode(p.data(), (int32_t)p.size()), c.index) << c.anys.size();
    }
}

TEST(Nivell2Organismes, OwnPartiesCountDocumentaryAuthorsOnce)
{
    METADADES_CAPA *md = CreaMetadades();
    VISIO_GENERAL &vg = md->VisioGeneral;
    vg.nOrganismes = 4;
    vg.Organismes = (DADES_ORGANISME *)calloc(4, sizeof(DADES_ORGANISME));
    // Four parties give a count of 2: the two with role 4 and DeBDDocumental set count as one, the
    // party with role 1 counts as another, and the last one is inherited and does not count.
    vg.Organismes[0].role = 4, vg.Organismes[0].DeBDDocumental = 1;
    vg.Organismes[1].role = 4, vg.Organismes[1].DeBDDocumental = 1;
    vg.Organismes[2].role = 1;
    vg.Organismes[3].role = 4, vg.Organismes[3].NivellHerencia = 2;
    EXPECT_EQ(ComptaOrganismesPropis(md), 2u);
    AlliberaMetadades(md);
}

} // namespace

// The parts read and written through the code-set, duration, platform and on-line resource readers: a
// hand-written REL with each of them is read, written back with the same key values (ISO codes: farming
// 001, imageryBaseMapsEarthCover 010; license 005, otherRestrictions 008; download 001), and what is
// written reads back into an equal record.
TEST_F(Nivell2, EveryPartFromTheOtherModulesReadsBackWhole)
{
    // The REL is written by hand so that the readers are tested against a known text before the
    // writer is involved. If both sides shared the same mistake, writing and reading back alone
    // would not show it.
    Escriu(std::string(kVersio5) +
           "[IDENTIFICATION]\ntopicCategory=001,010\n"
           "[OVERVIEW]\nContentMaintenanceCode=009\nContentMaintenancePeriode=P1Y2M10DT2H30M\nnConstraints=1\n"
           "[OVERVIEW:CONSTRAINTS1]\ntipusConstraints=1\naccessConstraints=005,008\nuseConstraints=005\n"
           "otherConstraints1=cap\n"
           "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO]\nPlatformFullName=Avioneta\n"
           "[DISTRIBUTION_INFO]\nnTransferOptions=1\n"
           "[DISTRIBUTION_INFO:TRANSFER_OPTIONS_1]\ntransferSize=2.500000\nn_onlineResource=1\n"
           "[DISTRIBUTION_INFO:TRANSFER_OPTIONS_1:ONLINE_RESOURCE_1]\nlinkage=https://example.org/a.zip\n"
           "protocol=https\nname=Descarrega\nname_eng=Download\nfunction=001\n");
    METADADES_CAPA *md = RecordTresLlengues('I');
    md->SRH.tipus = SRH_CARTOGRAFIC;
    ASSERT_EQ(LlegeixSeccionsNivell2(rel.c_str(), md, 0), 0);
    // A box would mean that the reader objected to something in this REL. Reporting the text
    // itself says which part, where a count of boxes would not.
    for (auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
    ASSERT_NE(md->VisioGeneral.Manteniment, nullptr);
    ASSERT_NE(md->VisioGeneral.Manteniment->ContentMaintenancePeriode, nullptr);
    EXPECT_EQ(md->VisioGeneral.Manteniment->ContentMaintenancePeriode->dies, 10);
    ASSERT_NE(md->VisioGeneral.AspectesTecnics.PlataformaInstrument, nullptr);
    EXPECT_STREQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument->PlatformFullName, "Avioneta");
    ASSERT_EQ(md->distribucio.nTransferOptions, 1u);
    ASSERT_EQ(md->distribucio.TransferOptions[0].nRecursos, 1u);
    // The suffix of name_eng is matched with the language codes of the record, where "eng" is in
    // slot 2.
    EXPECT_STREQ(md->distribucio.TransferOptions[0].Recursos[0].name[2], "Download");

    // The REL goes back to the bare version section, so a key found afterwards can only come from
    // the writer and not from the hand-written text.
    Escriu(kVersio5);
    ASSERT_EQ(EscriuSeccionsNivell2(rel.c_str(), md, NIVELL2_SENSE_ORGANISME | NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
    Desa();
    const char *const esperat[][3] = {
        {"IDENTIFICATION", "topicCategory", "001,010"},
        {"OVERVIEW", "ContentMaintenanceCode", "009"},
        {"OVERVIEW", "ContentMaintenancePeriode", "P1Y2M10DT2H30M"},
        {"OVERVIEW:CONSTRAINTS1", "accessConstraints", "005,008"},
        {"OVERVIEW:CONSTRAINTS1", "useConstraints", "005"},
        {"OVERVIEW:CONSTRAINTS1", "otherConstraints1", "cap"},
        {"OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO", "PlatformFullName", "Avioneta"},
        {"DISTRIBUTION_INFO:TRANSFER_OPTIONS_1", "n_onlineResource", "1"},
        {"DISTRIBUTION_INFO:TRANSFER_OPTIONS_1:ONLINE_RESOURCE_1", "linkage", "https://example.org/a.zip"},
        {"DISTRIBUTION_INFO:TRANSFER_OPTIONS_1:ONLINE_RESOURCE_1", "name_eng", "Download"},
        {"DISTRIBUTION_INFO:TRANSFER_OPTIONS_1:ONLINE_RESOURCE_1", "function", "001"},
    };
    // A key the writer left out reads as "<absent>" and fails with its section and name in the
    // message.
    for (const auto &e : esperat) EXPECT_EQ(Clau(e[0], e[1]), e[2]) << e[0] << " " << e[1];

    METADADES_CAPA *llegit = RecordTresLlengues('I');
    llegit->SRH.tipus = SRH_CARTOGRAFIC;
    ASSERT_EQ(LlegeixSeccionsNivell2(rel.c_str(), llegit, 0), 0);
    EXPECT_EQ(ComparaIdentificacio(&md->identificacio, &llegit->identificacio, 0), 0);
    EXPECT_EQ(ComparaVisioGeneral(&md->VisioGeneral, &llegit->VisioGeneral), 0);
    EXPECT_EQ(ComparaDistribucio(&md->distribucio, &llegit->distribucio, 0), 0);
    EXPECT_EQ(ComparaInfoPlataformaInstrument(md->VisioGeneral.AspectesTecnics.PlataformaInstrument,
                                              llegit->VisioGeneral.AspectesTecnics.PlataformaInstrument),
              0);
    ASSERT_NE(llegit->VisioGeneral.Manteniment, nullptr);
    const DURADA *a = md->VisioGeneral.Manteniment->ContentMaintenancePeriode;
    const DURADA *b = llegit->VisioGeneral.Manteniment->ContentMaintenancePeriode;
    ASSERT_NE(b, nullptr);
    // The duration P1Y2M10DT2H30M is compared part by part in the order years, months, days,
    // hours, minutes, seconds: 1, 2, 10, 2, 30 and 0. A failure here prints the numbers, which the
    // byte comparison after it can't do.
    EXPECT_EQ(std::vector<double>({1, 2, 10, 2, 30, 0}),
              std::vector<double>({(double)b->anys, (double)b->mesos, (double)b->dies, (double)b->hores,
                                   (double)b->minuts, b->segons}));
    // This covers the rest of the structure too, including members not listed above. It compares
    // raw bytes, so the reader has to leave the same contents in every byte on both readings.
    EXPECT_EQ(memcmp(a, b, sizeof *a), 0);
    AlliberaMetadades(llegit);
    AlliberaMetadades(md);
}
