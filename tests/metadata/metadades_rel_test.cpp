// The "METADADES" section: document settings and their template markers, the date stamp, the character
// set and the parties of the metadata, read, written and read again.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <windows.h>

#include "compat/paths.h"
#include "general/LecQXPar.h"
#include "general/ini.h"
#include "metadata/convrel.h"
#include "metadata/copiamd.h"
#include "metadata/metadades_rel.h"
#include "metadata/qualitat_organisme.h"
#include "testenv.h"

namespace {

// Gives each test its own folder, an empty metadata record and a templates folder inside its own.
// The templates path is a setting of the whole process, so the former pointer is kept and put back
// at the end.
class SeccioMDRel : public ::testing::Test {
  protected:
    std::string carpeta;
    char *plantilles_anteriors = nullptr;
    std::string plantilles;
    METADADES_CAPA *md = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder(std::string("mdrel_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        plantilles = tvtest::W(carpeta) + "\\Template\\";
        plantilles_anteriors = ParametresAplicacio.PlantillaDir;
        // The path is copied to the heap because TearDown releases it with free before restoring
        // the former pointer.
        ParametresAplicacio.PlantillaDir = strdup(plantilles.c_str());
        md = CreaMetadades();
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        free(ParametresAplicacio.PlantillaDir);
        ParametresAplicacio.PlantillaDir = plantilles_anteriors;
    }
    // Writes the REL, has the INI functions forget that name and returns the Windows path, which
    // is the form that the calls under test and ClauMD take.
    std::string Rel(const std::string &nom, const std::string &contingut)
    {
        tvtest::WriteFile(carpeta + "/" + nom, contingut);
        std::string w = tvtest::W(carpeta + "/" + nom);
        OblidaFitxerINI(w.c_str());
        return w;
    }
    static std::string ClauMD(const std::string &rel, const std::string &seccio, const char *clau)
    {
        // A missing key gives a marker of its own, so that the tests can tell it from a key that
        // is there with an empty value.
        if (!HiHaClauINI(seccio.c_str(), clau, rel.c_str())) return "<absent>";
        char b[512];
        LlegeixCadenaINI(seccio.c_str(), clau, "", b, sizeof b, rel.c_str());
        return b;
    }
    // Read, write and read again: the two records agree.
    void AnadaTornada(const std::string &rel)
    {
        // Writes over the same REL that was read, so the keys checked after this call are the
        // written ones. The comparison uses a fresh record, which holds only what the file gives
        // back.
        EXPECT_EQ(EscriuSeccioMETADADES(rel.c_str(), md, 0), 0);
        METADADES_CAPA *altre = CreaMetadades();
        EXPECT_EQ(LlegeixSeccioMETADADES(rel.c_str(), altre, 0), 0);
        EXPECT_EQ(ComparaSeccioMetadades(&md->metadades, &altre->metadades), 0);
        AlliberaMetadades(altre);
    }
};

TEST_F(SeccioMDRel, DocumentSettings)
{
    // The first four expectations are paths after reading, with "" for none, and the rest are keys
    // after writing. An .XML template under an HTM key moves to the XML side together with its
    // output file. Values equal to the default are not written: MostrarBuides 0 and
    // ActualitzarFitxer 1 disappear, while 1 and 0 stay.
    struct Cas {
        const char *claus;
        const char *htm1, *xml1, *fitxer_htm1, *fitxer_xml1;
        // Keys after writing back.
        const char *plantilla_htm1, *plantilla_xml1, *actualitza_htm1, *mostra_htm1, *plantilla_htm2;
    } casos[] = {
        {"PlantillaHTM1=doc\\plantilla.XML\nFitxerHTM1=sortida.xml\n", "", "doc\\plantilla.XML", "", "sortida.xml",
         "<absent>", "doc\\plantilla.XML", "<absent>", "<absent>", "<absent>"},
        {"PlantillaHTM2=p.htm\nFitxerHTM2=d.htm\nMostrarBuidesHTM2=1\n", "p.htm", "", "d.htm", "", "p.htm", "<absent>",
         "<absent>", "1", "<absent>"},
        {"PlantillaHTM1=p.htm\nActualitzarFitxerHTM1=1\nMostrarBuidesHTM1=0\n", "p.htm", "", "", "", "p.htm",
         "<absent>", "<absent>", "<absent>", "<absent>"},
        {"PlantillaHTM1=p.htm\nActualitzarFitxerHTM1=0\n", "p.htm", "", "", "", "p.htm", "<absent>", "0", "<absent>",
         "<absent>"},
        {"PlantillaXML1=#PLANTILLA_INSPIRE_XML#\nPlantillaHTM1=#PLANTILLA_RESUM_HTM#\n", "Template\\PlantillaResumKestoPlus.htm",
         "Template\\PlantillaInspire.xml", "", "", "#PLANTILLA_RESUM_HTM#", "#PLANTILLA_INSPIRE_XML#", "<absent>",
         "<absent>", "<absent>"},
    };
    int n = 0;
    std::string dir = tvtest::W(carpeta) + "\\";
    for (const Cas &c : casos) {
        std::string rel = Rel("d" + std::to_string(n++) + ".rel", std::string("[METADADES]\n") + c.claus);
        // Each case needs an empty record, or settings read by the previous case could pass for
        // its own. TearDown releases the last one.
        AlliberaMetadades(md);
        md = CreaMetadades();
        ASSERT_EQ(LlegeixSeccioMETADADES(rel.c_str(), md, 0), 0);
        const SECCIO_METADADES &s = md->metadades;
        // Relative names come out joined to the REL's folder. The template markers fit the same
        // rule because the fixture's templates folder is Template inside that folder.
        auto cami = [&](const char *t) { return t[0] ? dir + t : std::string(); };
        auto text = [](const char *t) { return std::string(t ? t : ""); };
        EXPECT_EQ(text(s.ConfigHTM[0].PlantillaHTM), cami(c.htm1)) << c.claus;
        EXPECT_EQ(text(s.ConfigXML[0].PlantillaXML), cami(c.xml1)) << c.claus;
        EXPECT_EQ(text(s.ConfigHTM[0].Fitxer[0]), cami(c.fitxer_htm1)) << c.claus;
        EXPECT_EQ(text(s.ConfigXML[0].Fitxer[0]), cami(c.fitxer_xml1)) << c.claus;
        // PlantillaHTM2 without a PlantillaHTM1 is moved to the first slot, so the second one is
        // empty in every case, and the key is written back as PlantillaHTM1.
        EXPECT_EQ(s.ConfigHTM[1].PlantillaHTM, nullptr) << c.claus;

        AnadaTornada(rel);
        EXPECT_EQ(ClauMD(rel, "METADADES", "PlantillaHTM1"), c.plantilla_htm1) << c.claus;
        EXPECT_EQ(ClauMD(rel, "METADADES", "PlantillaXML1"), c.plantilla_xml1) << c.claus;
        EXPECT_EQ(ClauMD(rel, "METADADES", "ActualitzarFitxerHTM1"), c.actualitza_htm1) << c.claus;
        // With PlantillaHTM2 as input, its MostrarBuidesHTM2=1 must follow the template to number
        // 1.
        EXPECT_EQ(ClauMD(rel, "METADADES", "MostrarBuidesHTM1"), c.mostra_htm1) << c.claus;
        EXPECT_EQ(ClauMD(rel, "METADADES", "PlantillaHTM2"), c.plantilla_htm2) << c.claus;
    }
}

TEST_F(SeccioMDRel, CharacterSet)
{
    // 006 is the character set in use and gives no box. The other two are read all the same, with
    // a warning that names both sets; the text for 850 has a further paragraph that the one for
    // 004 lacks.
    struct Cas {
        const char *valor;
        std::string caixa;
    } casos[] = {
        {"006", ""},
        {"850",
         "Metadata file is being read using the character code 8859part1 (as specified in Talvera.par) but the metadata "
         "file defines that the character code is oem850. The interpretation could be not correct.\n\nIt is possible to "
         "control the character encoding being used to read text files setting the JocCaracTXTPerDefecte key in section "
         "[Talvera] of the Talvera.par."},
        {"004", "Metadata file is being read using the character code 8859part1 (as specified in Talvera.par) but the "
                "metadata file defines that the character code is utf8. The interpretation could be not correct."},
    };
    int n = 0;
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string rel = Rel("j" + std::to_string(n++) + ".rel", std::string("[METADADES]\ncharacterSet=") + c.valor + "\n");
        EXPECT_EQ(LlegeixSeccioMETADADES(rel.c_str(), md, 0), 0);
        if (c.caixa.empty()) {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << c.valor;
        } else {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.valor;
            EXPECT_EQ(tvtest::User().boxes[0].text, c.caixa);
        }
        // Writing puts the set in use, so a REL that said 850 or 004 says 006 afterwards.
        EXPECT_EQ(EscriuSeccioMETADADES(rel.c_str(), md, 0), 0);
        EXPECT_EQ(ClauMD(rel, "METADADES", "characterSet"), "006");
    }
}

TEST_F(SeccioMDRel, PartiesAreKeptSortedAndStaleSectionsGo)
{
    // The count is 3 but section 2 is empty, so two parties are read. Sections 4 and 5 lie beyond
    // the count and are not read, yet they must be gone after writing, including the subsection of
    // 4.
    std::string rel =
        Rel("o.rel", "[METADADES]\nnOrganismes=3\n"
                     "[METADADES:ORGANISME_1]\nrole=009\nOrganisationName=Zeta\nphoneVoice1=1\nphoneVoice2=\nphoneVoice3=3\n"
                     "[METADADES:ORGANISME_2]\n"
                     "[METADADES:ORGANISME_3]\nrole=010\nOrganisationName=Alfa\ncity=Girona\nhoursOfService=9-14\n"
                     "[METADADES:ORGANISME_4]\nOrganisationName=old\n[METADADES:ORGANISME_4:ONLINE_RESOURCE_1]\nlinkage=x\n"
                     "[METADADES:ORGANISME_5]\nOrganisationName=old\n");
    ASSERT_EQ(LlegeixSeccioMETADADES(rel.c_str(), md, 0), 0);
    const SECCIO_METADADES &s = md->metadades;
    ASSERT_EQ(s.nOrganismes, 2u);
    // Publisher (index 2, code 010) before processor (index 6, code 009).
    EXPECT_STREQ(s.Organismes[0].OrganisationName, "Alfa");
    // The record holds the position of the role in its list and the file holds the code: 010 is
    // read as 2 and written back as 010.
    EXPECT_EQ(s.Organismes[0].role, 2);
    EXPECT_STREQ(s.Organismes[0].hoursOfService.text[0], "9-14");
    EXPECT_STREQ(s.Organismes[1].OrganisationName, "Zeta");
    // The empty phoneVoice2 is dropped and the rest close up, so "3" is at index 1 here and is
    // written under phoneVoice2 below.
    ASSERT_EQ(s.Organismes[1].nPhoneVoice, 2u);
    EXPECT_STREQ(s.Organismes[1].phoneVoice[1], "3");

    AnadaTornada(rel);
    EXPECT_EQ(ClauMD(rel, "METADADES", "nOrganismes"), "2");
    EXPECT_EQ(ClauMD(rel, "METADADES:ORGANISME_1", "role"), "010");
    EXPECT_EQ(ClauMD(rel, "METADADES:ORGANISME_2", "phoneVoice2"), "3");
    EXPECT_EQ(ClauMD(rel, "METADADES:ORGANISME_2", "phoneVoice3"), "<absent>");
    // Two parties are written, so everything from section 3 on is stale. Left in place, a later
    // and larger count would bring the old parties back.
    for (const char *seccio : {"METADADES:ORGANISME_3", "METADADES:ORGANISME_4", "METADADES:ORGANISME_4:ONLINE_RESOURCE_1",
                               "METADADES:ORGANISME_5"})
        EXPECT_EQ(HiHaSeccioINI(seccio, rel.c_str()), 0) << seccio;

    std::string dolent = Rel("o2.rel", "[METADADES]\nnOrganismes=tres\n");
    tvtest::ResetUser();
    // A count that is not a number is reported but is not an error for the caller. It also clears
    // the two parties that the record held from the previous reading.
    EXPECT_EQ(LlegeixSeccioMETADADES(dolent.c_str(), md, 0), 0);
    EXPECT_EQ(md->metadades.nOrganismes, 0u);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong value tres in key nOrganismes in section [METADADES] in file " + dolent + ".");

    // A count far beyond the file reads only the sections that are there.
    std::string gran = Rel("o3.rel", "[METADADES]\nnOrganismes=4294967295\n[METADADES:ORGANISME_2]\nOrganisationName=B\n");
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixSeccioMETADADES(gran.c_str(), md, 0), 0);
    // The section found is number 2, with no section 1 before it: a gap does not end the search.
    ASSERT_EQ(md->metadades.nOrganismes, 1u);
    EXPECT_STREQ(md->metadades.Organismes[0].OrganisationName, "B");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// Many parties: each is read and kept without a copy, and the list is sorted once, so a thousand parties
// cost no copies and about n log n comparisons (a sort per party made it n squared log n).
TEST_F(SeccioMDRel, ManyPartiesAreSortedOnceWithoutCopies)
{
    const uint32_t n = 1000;
    std::string text = "[METADADES]\nnOrganismes=" + std::to_string(n) + "\n";
    // Odd numbers are processors and even ones publishers, and the organisation is the number
    // modulo 7. The input is thus far from sorted and has many ties on role and organisation,
    // which the individual name must settle.
    for (uint32_t k = 1; k <= n; k++) {
        // Roles 010 (publisher) and 009 (processor) in turns; names that repeat every 7 parties.
        text += "[METADADES:ORGANISME_" + std::to_string(k) + "]\nrole=" + (k % 2 ? "009" : "010") +
                "\nOrganisationName=Org" + std::to_string(k % 7) + "\nIndividualName=P" + std::to_string(k) +
                "\nPositionName=\n";
    }
    std::string rel = Rel("molts.rel", text);
    // The counters keep adding up through the process, so only the difference across the reading
    // says anything about it.
    COMPTADORS_ORGANISMES abans = ComptadorsOrganismes;
    ASSERT_EQ(LlegeixSeccioMETADADES(rel.c_str(), md, 0), 0);
    COMPTADORS_ORGANISMES despres = ComptadorsOrganismes;
    const SECCIO_METADADES &s = md->metadades;
    ASSERT_EQ(s.nOrganismes, n);
    EXPECT_EQ(despres.copies - abans.copies, 0u);
    // A merge sort of 1000 items makes fewer than 1000 * log2(1000) (about 10,000) comparisons.
    EXPECT_LE(despres.comparacions - abans.comparacions, 10u * n);
    // Sorted by role (publisher index 2 before processor index 6), then organisation, then individual name.
    for (uint32_t i = 1; i < n; i++)
        EXPECT_LE(ComparaOrganismesPerOrdenar(&s.Organismes[i - 1], &s.Organismes[i]), 0) << i;
    // Publishers of Org0 are the multiples of 14. Names compare as text, so P112 comes before P14.
    EXPECT_EQ(s.Organismes[0].role, 2);
    EXPECT_STREQ(s.Organismes[0].OrganisationName, "Org0");
    EXPECT_STREQ(s.Organismes[0].IndividualName, "P112");
    // Processors of Org6 are the numbers that leave 13 when divided by 14, such as 97 and 993. As
    // text, P993 is the greatest of them.
    EXPECT_EQ(s.Organismes[n - 1].role, 6);
    EXPECT_STREQ(s.Organismes[n - 1].OrganisationName, "Org6");
    EXPECT_STREQ(s.Organismes[n - 1].IndividualName, "P993");
    AnadaTornada(rel);
}

TEST_F(SeccioMDRel, MoreThanAThousandPartiesAreAllReadAndWrittenBack)
{
    const uint32_t n = 1200;
    std::string text = "[METADADES]\nnOrganismes=" + std::to_string(n) + "\n";
    for (uint32_t k = 1; k <= n; k++)
        text += "[METADADES:ORGANISME_" + std::to_string(k) + "]\nrole=010\nOrganisationName=Org" + std::to_string(k) + "\n";
    std::string rel = Rel("mil.rel", text);
    ASSERT_EQ(LlegeixSeccioMETADADES(rel.c_str(), md, 0), 0);
    ASSERT_EQ(md->metadades.nOrganismes, n);
    // The last party is searched for and not expected at the end, because names sort as text and
    // Org1200 comes well before Org999.
    bool darrer = false;
    for (uint32_t k = 0; k < n; k++) darrer = darrer || !strcmp(md->metadades.Organismes[k].OrganisationName, "Org1200");
    EXPECT_TRUE(darrer);
    EXPECT_EQ(EscriuSeccioMETADADES(rel.c_str(), md, ESCRIU_MD_MANTE_DATA_ORGANISMES), 0);
    // Saving comes before forgetting, so that the checks that follow look at the file as written
    // and not at what was in memory.
    DesaTotsFitxersINI();
    OblidaFitxerINI(rel.c_str());
    EXPECT_EQ(ClauMD(rel, "METADADES", "nOrganismes"), std::to_string(n));
    // The highest section number shows that the writing did not stop short of the count.
    EXPECT_NE(HiHaSeccioINI("METADADES:ORGANISME_1200", rel.c_str()), 0);
    METADADES_CAPA *altre = CreaMetadades();
    ASSERT_EQ(LlegeixSeccioMETADADES(rel.c_str(), altre, 0), 0);
    EXPECT_EQ(altre->metadades.nOrganismes, n);
    AlliberaMetadades(altre);
}

TEST_F(SeccioMDRel, DateStampIsTheTimeOfWriting)
{
    std::string rel = Rel("t.rel", "[METADADES]\ndateStamp=20010203\n");
    // The REL itself is old: its date must not become the date stamp.
    struct utimbuf vell = {981158400, 981158400}; // 2001-02-03
    // The time is midnight UTC of the same day as the dateStamp key, so the file's own date could
    // not be mistaken for the time of writing.
    ASSERT_EQ(utime((carpeta + "/t.rel").c_str(), &vell), 0);
    ASSERT_EQ(LlegeixSeccioMETADADES(rel.c_str(), md, 0), 0);
    EXPECT_EQ(md->metadades.dateStamp.inici.any, 2001);
    EXPECT_EQ(md->metadades.dateStamp.inici.mes, 2);

    // With this flag the date that was read is written again as it is.
    EXPECT_EQ(EscriuSeccioMETADADES(rel.c_str(), md, ESCRIU_MD_MANTE_DATA_ORGANISMES), 0);
    EXPECT_EQ(ClauMD(rel, "METADADES", "dateStamp"), "20010203");

    time_t ara = time(nullptr);
    struct tm avui;
    gmtime_r(&ara, &avui);
    // Without the flag the stamp becomes the time of writing, replacing 2001 in both the file and
    // the record.
    EXPECT_EQ(EscriuSeccioMETADADES(rel.c_str(), md, 0), 0);
    std::string escrit = ClauMD(rel, "METADADES", "dateStamp");
    // One year of margin allows for a change of year between the two clock readings or between
    // local time and UTC. The old value, 2001, still fails.
    EXPECT_GE(std::atoi(escrit.substr(0, 4).c_str()), avui.tm_year + 1900 - 1) << escrit;
    EXPECT_EQ(md->metadades.dateStamp.fi.any, 0);

    // An emptied date removes the key. The flag is needed here, since without it the writing would
    // put a new date in its place.
    IniciaPeriode(&md->metadades.dateStamp);
    EXPECT_EQ(EscriuSeccioMETADADES(rel.c_str(), md, ESCRIU_MD_MANTE_DATA_ORGANISMES), 0);
    EXPECT_EQ(ClauMD(rel, "METADADES", "dateStamp"), "<absent>");
}

} // namespace
