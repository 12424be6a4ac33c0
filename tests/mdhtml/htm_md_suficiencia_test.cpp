// The sufficiency check of a record for the XML profiles: records that pass and fail each profile with the
// report line of each failure, the date report of the IDEC 2007 and INSPIRE profiles, the walk over the
// language slots, an unknown profile and the delivery of the report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "rel/odbc_dbf.h"
#include "general/memoria.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_serveis.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"
#include "registre_complet_md.h"
#include "testenv.h"

namespace {

// The verdict and the report are independent: a record can pass with valor 1 and still come with a
// report, as happens with incomplete dates.
struct Resultat {
    int valor;
    std::string informe; // "<null>" when none
};

// Base of the sufficiency tests. SetUp fills in a record that meets every profile, and each test
// then spoils something and checks the verdict and the report. A failure therefore points to the
// one change made and not to something else that was lacking.
class SuficienciaMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        RegistreComplet(md);
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        AlliberaTaulesCatalegSR();
        // Both variables are global and steer how the report is delivered. Resetting them here
        // covers a test that stops at a failed assertion, which would otherwise leave
        // InformeMDInsuficients pointing to a local variable that no longer exists.
        ContinuaAmbMDInsuficients = 0;
        InformeMDInsuficients = nullptr;
    }
    // The profiles are 0 for IDEC (BETA), 1 for IDEC (2007) and 2 for INSPIRE. A slot of 0 or 1
    // checks that language slot, and 4 walks over them. A file name, when given, heads the report.
    Resultat Comprova(int perfil, int slot = 0, const char *fitxer = nullptr)
    {
        char *informe = nullptr;
        int r = ComprovaMDSuficientsXML(md, "Prova", slot, 1, perfil, fitxer, 0, &informe);
        // The report is copied before it is released, and a null one becomes "<null>", so that no
        // report can be told apart from an empty one.
        Resultat res{r, informe ? informe : "<null>"};
        AlliberaMemoriaGlobal(informe);
        return res;
    }
    tvtest::ResWorkFolder carpeta;
    METADADES_CAPA *md = nullptr;
};

const char *const kCapIDECBeta = "Metadata not IDEC (BETA) compliant. You need to define:\r\n\r\n";
const char *const kCapIDEC2007 = "Metadata not IDEC (2007) compliant. You need to define:\r\n\r\n";
const char *const kCapINSPIRE = "Metadata not INSPIRE compliant. You need to define:\r\n\r\n";
// Opens the report on incomplete dates, which profiles 1 and 2 share and which does not make the
// check fail.
const char *const kCapDates = "Metadata dates in XML export files have to be completely defined (day, month and year).";

TEST_F(SuficienciaMD, ACompleteRecordMeetsEveryProfileWithoutReport)
{
    for (int perfil = 0; perfil < 3; perfil++) {
        Resultat r = Comprova(perfil);
        EXPECT_EQ(r.valor, 1) << perfil << ": " << r.informe;
        EXPECT_EQ(r.informe, "<null>") << perfil;
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// One change to the complete record per row: the verdict of the profile and the whole report it gives.
TEST_F(SuficienciaMD, EachFailureIsNamedInTheReportOfItsProfile)
{
    using Canvi = std::function<void(METADADES_CAPA *)>;
    // A finding that depends on the language follows a "Language English" line, because its text
    // is looked up in the slot examined; one about the record as a whole stands directly under the
    // heading. The expected text is the complete report, so an extra finding makes a row fail just
    // as a missing one does.
    const struct {
        const char *nom;
        int perfil;
        Canvi canvi;
        std::string informe;
    } casos[] = {
        {"metadata language", 0, [](METADADES_CAPA *m) { m->metadades.nLanguage = 0; },
         std::string(kCapIDECBeta) + "\t- Metadata language\r\n"},
        {"dataset language", 1, [](METADADES_CAPA *m) { m->identificacio.nLanguage = 0; },
         std::string(kCapIDEC2007) + "\t- Dataset language\r\n"},
        {"no metadata party", 0, [](METADADES_CAPA *m) { AlliberaLlistaOrganismes(&m->metadades.Organismes, &m->metadades.nOrganismes); },
         std::string(kCapIDECBeta) + "\t- Metadata related organizations\r\n"},
        {"metadata party without name", 1,
         [](METADADES_CAPA *m) { m->metadades.Organismes[0].OrganisationName[0] = 0; },
         std::string(kCapIDEC2007) + "\t- Metadata related organizations (Organization name)\r\n"},
        {"no date stamp", 1, [](METADADES_CAPA *m) { m->metadades.dateStamp.inici.any = 0; },
         std::string(kCapIDEC2007) + "\t- Metadata date stamp (day, month and year)\r\n"},
        {"neither creation nor update date", 0,
         [](METADADES_CAPA *m) {
             m->VisioGeneral.CreationDate.inici.any = 0;
             // The year 9999 counts as no date, just as 0 does in the line before. Profile 0
             // accepts either of the two dates, so both have to go before it complains.
             m->VisioGeneral.ActualizationDate[0].inici.any = 9999;
         },
         std::string(kCapIDECBeta) + "\t- Layer creation date or Layer update date (day, month and year)\r\n"},
        {"no creation date", 1, [](METADADES_CAPA *m) { m->VisioGeneral.CreationDate.inici.any = 0; },
         std::string(kCapIDEC2007) + "\t- Layer creation date (day, month and year)\r\n"},
        {"no identifier", 2, [](METADADES_CAPA *m) { strcpy(m->identificacio.code, "  "); },
         std::string(kCapINSPIRE) + "\t- Dataset unique identifier\r\n"},
        {"no title", 0, [](METADADES_CAPA *m) { m->identificacio.DatasetTitle[0][0] = 0; },
         std::string(kCapIDECBeta) + "\tLanguage English\r\n\t- Dataset title\r\n"},
        {"no alternative title", 1, [](METADADES_CAPA *m) { m->identificacio.nAlternateTitle = 0; },
         std::string(kCapIDEC2007) + "\t- Alternative title\r\n"},
        {"no summary", 2,
         [](METADADES_CAPA *m) {
             // The text is freed before its pointer is cleared; otherwise the block would be lost,
             // since the record could no longer release it.
             free(m->VisioGeneral.summary.text[0]);
             m->VisioGeneral.summary.text[0] = nullptr;
         },
         std::string(kCapINSPIRE) + "\tLanguage English\r\n\t- Summary\r\n"},
        {"no purpose", 1,
         [](METADADES_CAPA *m) {
             free(m->VisioGeneral.purpose.text[0]);
             // A text of blanks and tabs only has to count as missing. It is a heap copy because
             // it takes the place of one that the record owns.
             m->VisioGeneral.purpose.text[0] = strdup(" \t");
         },
         std::string(kCapIDEC2007) + "\tLanguage English\r\n\t- Purpose\r\n"},
        {"no keyword in the slot", 1, [](METADADES_CAPA *m) { m->identificacio.ParaulesClau[0].keyword[0][0] = 0; },
         std::string(kCapIDEC2007) + "\tLanguage English\r\n\t- Keyword\r\n"},
        {"keyword of no theme thesaurus", 2, [](METADADES_CAPA *m) { m->identificacio.ParaulesClau[0].Origen = 1; },
         std::string(kCapINSPIRE) + "\tLanguage English\r\n\t- Keyword (GEMET Thesaurus)\r\n"},
        {"no equivalent scale", 0, [](METADADES_CAPA *m) { m->SRH.EquivalentScaleDenominator = 0; },
         std::string(kCapIDECBeta) + "\t- Equivalent scale\r\n"},
        {"no topic category", 1, [](METADADES_CAPA *m) { m->identificacio.topicCategory.bits = 0; },
         std::string(kCapIDEC2007) + "\t- Dataset topic category\r\n"},
        {"no bounding box", 0, [](METADADES_CAPA *m) { m->DescEspacial.env.MinX = NO_DEFINIT_MD; },
         std::string(kCapIDECBeta) +
             "\t- Minimum longitude, Maximum longitude, Minimum latitude and Maximum latitude\r\n"},
        {"no spatial representation", 1, [](METADADES_CAPA *m) { AlliberaBD(&m->taula); },
         std::string(kCapIDEC2007) + "\t- Spatial representation type\r\n"},
        {"no lineage statement", 2,
         [](METADADES_CAPA *m) {
             free(m->llinatge.statement.text[0]);
             m->llinatge.statement.text[0] = nullptr;
         },
         std::string(kCapINSPIRE) + "\tLanguage English\r\n\t- Description - Lineage\r\n"},
        {"no dates at all", 2,
         [](METADADES_CAPA *m) {
             // This profile is content with any one of the three kinds of date, so all of them are
             // removed. The lists are emptied through their counts; their entries stay in place.
             m->VisioGeneral.CreationDate.inici.any = 0;
             m->VisioGeneral.nActualizationDate = 0;
             m->DescEspacial.nContentDate = 0;
         },
         std::string(kCapINSPIRE) +
             "\t- Content date or Layer creation date or Layer update date (day, month and year)\r\n"},
        {"neither resolution nor scale", 2,
         [](METADADES_CAPA *m) {
             // Either value is enough for this profile, so the finding appears only when both are
             // zero. Profile 0, in an earlier row, asks for the scale alone.
             m->SRH.resolution = 0.0;
             m->SRH.EquivalentScaleDenominator = 0;
         },
         std::string(kCapINSPIRE) + "\t- Resolution or Equivalent scale\r\n"},
        {"no layer party", 2, [](METADADES_CAPA *m) { AlliberaLlistaOrganismes(&m->VisioGeneral.Organismes, &m->VisioGeneral.nOrganismes); },
         std::string(kCapINSPIRE) + "\t- Layer related organizations (URL address)\r\n" +
             "\t- Layer related organizations: Organization name and Electronic mail address\r\n"},
        {"metadata party without e-mail", 2,
         [](METADADES_CAPA *m) { m->metadades.Organismes[0].nElectronicMailAddress = 0; },
         std::string(kCapINSPIRE) +
             "\t- Metadata related organizations: Organization name and Electronic mail address\r\n"},
        {"no use limitation", 2, [](METADADES_CAPA *m) {
             // The text is released before the count drops to zero, because afterwards the entry
             // is no longer counted as part of the list.
             AlliberaText4Llengues(&m->VisioGeneral.CONSTRAINTS[0].Texts[0]);
             m->VisioGeneral.CONSTRAINTS[0].nTexts = 0;
         },
         std::string(kCapINSPIRE) + "\t- Use limitations\r\n"},
        {"no legal constraint", 2, [](METADADES_CAPA *m) { m->VisioGeneral.CONSTRAINTS[1].Legal->accessConstraints = 0; },
         std::string(kCapINSPIRE) + "\t- Legal constraints (access)\r\n"},
        {"no on-line transfer option", 2,
         [](METADADES_CAPA *m) { m->distribucio.Distributors[0].TransferOptions[0].Recursos[0].linkage[0] = 0; },
         std::string(kCapINSPIRE) + "\t- Distribution (Transfer options - URL address)\r\n"},
    };
    for (const auto &c : casos) {
        // Every row starts from a newly filled record: the changes free and clear parts of it, and
        // what one row spoils would otherwise show up in the reports of the next.
        AlliberaMetadades(md);
        md = CreaMetadades();
        RegistreComplet(md);
        c.canvi(md);
        Resultat r = Comprova(c.perfil);
        EXPECT_EQ(r.valor, 0) << c.nom;
        EXPECT_EQ(r.informe, c.informe) << c.nom;
        // A box would mean that the check took the record for an internal error. Each is reported
        // with the name of its row and then cleared, so that it is not blamed on the following
        // row.
        for (const auto &b : tvtest::User().boxes) ADD_FAILURE() << c.nom << ": " << b.text;
        tvtest::ResetUser();
    }
}

TEST_F(SuficienciaMD, DatesAreCheckedForCompletenessOnlyByTheLaterProfiles)
{
    // A day of 99 stands for an unknown day while the year is still there. Profile 0 says nothing
    // about it; profile 1 passes the record but reports the date.
    md->metadades.dateStamp.inici.dia = 99;
    Resultat beta = Comprova(0);
    EXPECT_EQ(beta.valor, 1);
    EXPECT_EQ(beta.informe, "<null>");
    Resultat r = Comprova(1);
    EXPECT_EQ(r.valor, 1);
    EXPECT_EQ(r.informe, std::string(kCapDates) +
                             " A valid XML file is generated by putting 01 for every unknown month or day. If you "
                             "want to define a different value, please review metadata: \r\n\r\n\t- Metadata date "
                             "stamp\r\n");
    md->metadades.dateStamp.inici.dia = 6;
    md->DescEspacial.ContentDate[0].inici.mes = md->DescEspacial.ContentDate[0].inici.dia = 99;
    // With a file name the report begins with that name and a blank line, before the usual
    // heading.
    r = Comprova(2, 0, "dades.rel");
    EXPECT_EQ(r.valor, 1);
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // report begins.
    EXPECT_EQ(r.informe.rfind(std::string("dades.rel\r\n\r\n") + kCapDates, 0), 0u) << r.informe;
    EXPECT_NE(r.informe.find("\r\n\r\n\t- Content date\r\n"), std::string::npos) << r.informe;
    // A content date of the list without a year counts as no date, not as an incomplete one.
    md->DescEspacial.ContentDate[0].inici.any = 0;
    EXPECT_EQ(Comprova(2).informe, "<null>");
}

TEST_F(SuficienciaMD, ARecordThatIsNotADatasetNeedsNoDatasetLanguageNorDates)
{
    // With this level the record is not a dataset, and the language and dates removed below are no
    // longer required by any of the three profiles.
    md->hierarchyLevel = 3;
    md->identificacio.nLanguage = 0;
    md->VisioGeneral.CreationDate.inici.any = 0;
    md->VisioGeneral.nActualizationDate = 0;
    for (int perfil = 0; perfil < 3; perfil++) EXPECT_EQ(Comprova(perfil).valor, 1) << perfil;
    // A dataset without creation date but with a complete update date passes profiles 0 and 2.
    md->hierarchyLevel = 2;
    md->identificacio.nLanguage = 1;
    // Only the count was set to zero before, so raising it to 1 brings back the complete update
    // date that is still in the list. The creation date remains missing.
    md->VisioGeneral.nActualizationDate = 1;
    EXPECT_EQ(Comprova(0).valor, 1);
    EXPECT_EQ(Comprova(2).valor, 1);
}

// Slot 4 makes the check try the slots in turn. Findings of two kinds behave differently in that
// walk: a missing title is forgotten when the next slot has one, while a missing summary is
// carried along.
TEST_F(SuficienciaMD, TheWalkOverLanguageSlotsStopsAtTheFirstSlotThatMeetsTheProfile)
{
    // Slot 0 lacks the title, slot 1 has everything: the title is judged anew in each slot.
    md->identificacio.DatasetTitle[0][0] = 0;
    EXPECT_EQ(Comprova(0, 4).valor, 1);
    // A summary missing in slot 0 stays missing: the report names the last slot examined.
    strcpy(md->identificacio.DatasetTitle[0], "Orthophoto");
    free(md->VisioGeneral.summary.text[0]);
    md->VisioGeneral.summary.text[0] = nullptr;
    Resultat r = Comprova(0, 4);
    EXPECT_EQ(r.valor, 0);
    // The gap is in the English slot, but the heading says Spanish: the language line is that of
    // the slot where the walk ended.
    EXPECT_EQ(r.informe, std::string(kCapIDECBeta) + "\tLanguage Spanish\r\n\t- Summary\r\n");
    // Asked in slot 1, where everything is, the record passes.
    EXPECT_EQ(Comprova(0, 1).valor, 1);
    // A record whose first slot has no language code passes the slot findings.
    md->metadades.idiomes.idioma[0].codi[0] = 0;
    EXPECT_EQ(Comprova(0, 4).valor, 1);
}

TEST_F(SuficienciaMD, AProfileOtherThanTheThreeIsRefused)
{
    Resultat r = Comprova(3);
    EXPECT_EQ(r.valor, 0);
    EXPECT_EQ(r.informe, "<null>");
    // Fatal on purpose of the next line, which reads the first box and must not run on an empty
    // list.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    // Only the beginning is compared, because the rest of the message depends on a source line
    // number.
    EXPECT_EQ(tvtest::User().boxes[0].text.rfind("Unexpected error in line ", 0), 0u) << tvtest::User().boxes[0].text;
    // A null record is refused with 0 under a valid profile too, and the call is made without a
    // place for the report.
    EXPECT_EQ(ComprovaMDSuficientsXML(nullptr, "Prova", 0, 1, 0, nullptr, 0, nullptr), 0);
}

// The same finding is delivered three times: twice into the run's pointer, without and with
// ContinuaAmbMDInsuficients, and once into a message box. The verdict is 0 each time, so the
// setting changes the closing line and not the result.
TEST_F(SuficienciaMD, TheReportGoesToTheRunOrToABoxWithItsClosingLine)
{
    md->identificacio.code[0] = 0;
    const std::string esperat = std::string(kCapIDECBeta) + "\t- Dataset unique identifier\r\n";
    char *informe = nullptr;
    // While this pointer is set, the report is stored in the variable it points to and no box is
    // shown.
    InformeMDInsuficients = &informe;
    EXPECT_EQ(AvisaMDSuficientsXML(md, "Prova", 0, 1, 0, nullptr, 0), 0);
    ASSERT_NE(informe, nullptr);
    EXPECT_EQ(std::string(informe), esperat + "\r\nXML file will not be generated.");
    // A second check of the same run replaces the first report.
    ContinuaAmbMDInsuficients = 1;
    EXPECT_EQ(AvisaMDSuficientsXML(md, "Prova", 0, 1, 0, nullptr, 0), 0);
    EXPECT_EQ(std::string(informe), esperat);
    // The stored report belongs to whoever set the pointer and is released here, once both of its
    // texts have been compared.
    AlliberaMemoriaGlobal(informe);
    // Without a pointer the report goes to a box again. Clearing it also ends the use of the local
    // variable before the test returns.
    InformeMDInsuficients = nullptr;
    ContinuaAmbMDInsuficients = 0;
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(AvisaMDSuficientsXML(md, "Prova", 0, 1, 0, nullptr, 0), 0);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, esperat + "\r\nXML file will not be generated.");
    // The caption is the program name passed to the call.
    EXPECT_EQ(tvtest::User().boxes[0].caption, "Prova");
}

} // namespace
