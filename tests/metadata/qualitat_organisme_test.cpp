// Responsible parties and on-line resources in a profile section: the keys a REL or the parameter file
// holds, read, written back and read again, with the wrong values the reader reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/ini.h"
#include "general/stb.h"
#include "rel/codisiso.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "metadata/qualitat.h"
#include "testenv.h"

namespace {

// Runs the reader and writer of a responsible party over small REL files and checks what lands in
// the struct, the file and the message boxes. A test writes a section with OrgFitxer, reads it
// with LlegeixOrganisme, may write it back with EscriuOrganisme, then looks at single keys through
// OrgClau or reads the party again and compares. The INI module may hold a file's text between
// calls, so a rewritten file has to be flushed and forgotten before a read counts as coming from
// disk. The last tests cover sorted lists of parties, the parameter file and the role names.
// ComparaOrganisme returns 0 for equal parties.
class OrganismeSeccio : public ::testing::Test {
  protected:
    std::string carpeta;
    // The folder takes the name of the running test, so two tests that use the same file name do
    // not share a file. The user state is reset so that boxes counted later belong to the test
    // itself.
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder(std::string("org_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Writes through the test folder's own path but returns the form tvtest::W gives, which is the
    // one the library calls take. Forgetting the file after writing matters when a name is reused:
    // a read could otherwise answer from text held before.
    std::string OrgFitxer(const std::string &nom, const std::string &contingut)
    {
        tvtest::WriteFile(carpeta + "/" + nom, contingut);
        std::string w = tvtest::W(carpeta + "/" + nom);
        OblidaFitxerINI(w.c_str());
        return w;
    }
    // Asks for the key's existence first, because reading with an empty default cannot tell a
    // missing key from a blank one: a missing key gives "<absent>", "city=" gives "".
    static std::string OrgClau(const std::string &f, const std::string &seccio, const std::string &clau)
    {
        if (!HiHaClauINI(seccio.c_str(), clau.c_str(), f.c_str())) return "<absent>";
        char b[512];
        LlegeixCadenaINI(seccio.c_str(), clau.c_str(), "", b, sizeof b, f.c_str());
        return b;
    }
};

// Ties a party's life to a scope, so its strings and resources are released even when an ASSERT
// leaves the test early or a loop goes on with continue. Do not copy it: both copies would release
// the same contents.
struct OrgTemp {
    DADES_ORGANISME o;
    OrgTemp() { InicialitzaOrganisme(&o); }
    ~OrgTemp() { AlliberaOrganisme(&o); }
};

// Clears the whole list first, so slots past the given codes hold an empty code, which means no
// language. The caller must pass at most N_IDIOMES_MD codes, each short enough for codi, as
// nothing is checked here.
void OrgIdiomes(IDIOMA_MD *l, std::vector<const char *> codis)
{
    memset(l, 0, sizeof(IDIOMA_MD) * N_IDIOMES_MD);
    for (size_t i = 0; i < codis.size(); i++) strcpy(l[i].codi, codis[i]);
}

// Holds the irregular input on purpose: a blank second phone between two filled ones, spaces
// around the first delivery point, a blank Spanish contact text, and two resources in sections
// named after the parent. With the languages cat, spa, eng, a key without suffix belongs to slot
// 0, "_spa" to slot 1 and "_eng" to slot 2.
const char *const kOrgComplet =
    "[P]\nrole=009\nIndividualName=Anna Puig\nPositionName=Cap\nOrganisationName=Institut Cartografic\n"
    "phoneVoice1=+34 93 000 00 01\nphoneVoice2=\nphoneVoice3=93 111\nphoneFacsimile1=93 222\n"
    "deliveryPoint1=  Parc de Montjuic  \ndeliveryPoint2=Edifici C\ncity=Barcelona\nadministrativeArea=Catalunya\n"
    "postalCode=08038\ncountry=Spain\nelectronicMailAddress1=info@example.org\nn_onlineResource=2\n"
    "hoursOfService=9-14\nhoursOfService_spa=9 a 14\ncontactInstructions_eng=Call first\ncontactInstructions_spa=\n"
    "[P:ONLINE_RESOURCE_1]\nlinkage=http://example.org/\nprotocol=HTTP\nname=Web\nname_eng=Site\n"
    "description=La web\nfunction=002\n"
    "[P:ONLINE_RESOURCE_2]\nlinkage=ftp://example.org/d\nfunction=001\n";

TEST_F(OrganismeSeccio, ReadsEveryKeyAndWritesTheSameParty)
{
    IDIOMA_MD idiomes[N_IDIOMES_MD];
    OrgIdiomes(idiomes, {"cat", "spa", "eng"});
    std::string f = OrgFitxer("complet.rel", kOrgComplet);
    OrgTemp a;
    // The 13 is the index of the unknown role in CI_RoleCode; the section's own role key prevails
    // here.
    ASSERT_EQ(LlegeixOrganisme(&a.o, "P", f.c_str(), 13, idiomes, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(a.o.role, 6); // processor, ISO code 9
    EXPECT_STREQ(a.o.OrganisationName, "Institut Cartografic");
    ASSERT_EQ(a.o.nPhoneVoice, 2u); // the blank second phone takes no slot
    EXPECT_STREQ(a.o.phoneVoice[1], "93 111");
    ASSERT_EQ(a.o.nDeliveryPoint, 2u);
    EXPECT_STREQ(a.o.deliveryPoint[0], "Parc de Montjuic");
    EXPECT_STREQ(a.o.postalCode, "08038");
    ASSERT_EQ(a.o.nRecursos, 2u);
    EXPECT_STREQ(a.o.Recursos[0].name[0], "Web");
    EXPECT_STREQ(a.o.Recursos[0].name[2], "Site");
    EXPECT_STREQ(a.o.Recursos[0].description.text[0], "La web");
    EXPECT_EQ(a.o.Recursos[0].function, 2); // information
    EXPECT_EQ(a.o.Recursos[1].function, 1); // download
    EXPECT_STREQ(a.o.hoursOfService.text[1], "9 a 14");
    EXPECT_STREQ(a.o.contactInstructions.text[2], "Call first");
    EXPECT_EQ(a.o.contactInstructions.text[0], nullptr);
    EXPECT_EQ(a.o.contactInstructions.text[1], nullptr); // a blank key is no text, as the writer leaves it out
    EXPECT_TRUE(tvtest::User().boxes.empty());

    // Written over the same section: the phones are renumbered and the third key goes.
    ASSERT_EQ(EscriuOrganisme(&a.o, "P", f.c_str(), 13, idiomes, 0), 0);
    // Three phone keys were read as two phones, so "93 111" moves from phoneVoice3 to phoneVoice2.
    // If the old phoneVoice3 stayed, the next read would find that number twice. The delivery
    // point comes back without its outer spaces, and origen is not written for a party that does
    // not come from the documentary database.
    const std::vector<std::pair<const char *, const char *>> claus = {
        {"role", "009"}, {"phoneVoice1", "+34 93 000 00 01"}, {"phoneVoice2", "93 111"}, {"phoneVoice3", "<absent>"},
        {"deliveryPoint1", "Parc de Montjuic"}, {"n_onlineResource", "2"}, {"hoursOfService_spa", "9 a 14"},
        {"origen", "<absent>"}};
    for (const auto &[clau, valor] : claus) EXPECT_EQ(OrgClau(f, "P", clau), valor) << clau;
    EXPECT_EQ(OrgClau(f, "P:ONLINE_RESOURCE_1", "function"), "002");
    EXPECT_EQ(OrgClau(f, "P:ONLINE_RESOURCE_1", "name_eng"), "Site");

    // And into a new file: the same party comes back.
    std::string g = OrgFitxer("copia.rel", "");
    ASSERT_EQ(EscriuOrganisme(&a.o, "Q", g.c_str(), 13, idiomes, 0), 0);
    // With no section, key or value this call writes nothing new; it flushes what is pending for
    // the file. It must come before the file is forgotten, so that the read below starts from the
    // text on disk.
    EscriuCadenaINI(nullptr, nullptr, nullptr, g.c_str());
    OblidaFitxerINI(g.c_str());
    OrgTemp b;
    ASSERT_EQ(LlegeixOrganisme(&b.o, "Q", g.c_str(), 13, idiomes, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(ComparaOrganisme(&a.o, &b.o, 0), 0);
}

// A value that still begins and ends with quotes once read (its key held them twice) is written so that it
// reads back the same, and the party with it.
TEST_F(OrganismeSeccio, AValueBetweenQuotesReadsBackTheSame)
{
    IDIOMA_MD idiomes[N_IDIOMES_MD];
    OrgIdiomes(idiomes, {"cat"});
    // Reading takes off one pair of quotes: five become three, and ''Girona'' becomes 'Girona'. A
    // writer that put out 'Girona' as it stands would lose the second pair at the next read. The
    // blank phoneVoice1 also makes the quoted phone land in slot 0.
    std::string f = OrgFitxer("cometes.rel", "[P]\nphoneVoice1=\nphoneVoice2='''''\ncity=''Girona''\n");
    OrgTemp a, b;
    ASSERT_EQ(LlegeixOrganisme(&a.o, "P", f.c_str(), 13, idiomes, 0, 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(a.o.nPhoneVoice, 1u);
    EXPECT_STREQ(a.o.phoneVoice[0], "'''");
    EXPECT_STREQ(a.o.city, "'Girona'");
    std::string g = OrgFitxer("cometes2.rel", "");
    ASSERT_EQ(EscriuOrganisme(&a.o, "P", g.c_str(), 13, idiomes, 0), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, g.c_str());
    ASSERT_EQ(LlegeixOrganisme(&b.o, "P", g.c_str(), 13, idiomes, 0, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(ComparaOrganisme(&a.o, &b.o, 0), 0);
    ASSERT_EQ(b.o.nPhoneVoice, 1u);
    EXPECT_STREQ(b.o.phoneVoice[0], "'''");
}

TEST_F(OrganismeSeccio, WrongValuesAreReportedAndReadingGoesOn)
{
    // What one section should give: the reader's result, the role index, the number of resources
    // kept and the message, if one is due.
    struct Cas {
        const char *text;
        int resultat;
        int rol;
        uint32_t recursos;
        const char *missatge; // start of the one box expected, or null for none
    };
    // In these rows a reported value goes with result 16 and one box, and the others with 0 and
    // none. Role codes in the file are not indexes: 010 gives 2 and 011 gives 4. A role that is no
    // number is reported, while the number 055 is quietly unknown. A resource with a wrong
    // function is dropped, so its count falls to 0, and a missing section 1 does not hide section
    // 2.
    const Cas casos[] = {
        {"[P]\nOrganisationName=X\n", 0, 13, 0, nullptr},
        {"[P]\nrole=abc\nOrganisationName=X\n", 16, 13, 0, "Parameter \"role\" in section [P]"},
        {"[P]\nrole=055\n", 0, 13, 0, nullptr}, // a code not in the list is the unknown role
        {"[P]\nrole=010\n", 0, 2, 0, nullptr},
        {"[P]\norigen=#BD_DOCUMENTAL#\nrole=011\n", 16, 4, 0, "Parameter \"origen\" in section [P]"},
        {"[P]\nn_onlineResource=2\n[P:ONLINE_RESOURCE_2]\nlinkage=http://a/\n", 0, 13, 1, nullptr},
        {"[P]\nn_onlineResource=-1\n", 16, 13, 0, "Parameter \"n_onlineResource\" in section [P]"},
        {"[P]\nn_onlineResource=1\n[P:ONLINE_RESOURCE_1]\nlinkage=x\nfunction=F\n", 16, 13, 0,
         "Parameter \"function\" in section [P:ONLINE_RESOURCE_1]"},
        // A count far beyond what the file holds sizes nothing: only the sections present are read.
        {"[P]\nn_onlineResource=4000000000\n[P:ONLINE_RESOURCE_3]\nlinkage=x\n", 0, 13, 1, nullptr},
        {"[P]\nn_onlineResource=999999999999999\n", 0, 13, 0, nullptr},
    };
    int i = 0;
    for (const Cas &c : casos) {
        // Boxes pile up in the user state, so it is emptied for each case; otherwise the count of
        // one below would include earlier cases.
        tvtest::ResetUser();
        std::string f = OrgFitxer("cas" + std::to_string(i++) + ".rel", c.text);
        OrgTemp a;
        EXPECT_EQ(LlegeixOrganisme(&a.o, "P", f.c_str(), 13, nullptr, 0, 0, nullptr, 0, nullptr), c.resultat) << c.text;
        EXPECT_EQ(a.o.role, c.rol) << c.text;
        EXPECT_EQ(a.o.nRecursos, c.recursos) << c.text;
        if (!c.missatge) {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.text;
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. The rest of the text is left unchecked.
        EXPECT_EQ(tvtest::User().boxes[0].text.rfind(c.missatge, 0), 0u) << tvtest::User().boxes[0].text;
    }
}

TEST_F(OrganismeSeccio, DocumentaryDatabaseAuthorReadsNoNames)
{
    std::string f = OrgFitxer("autor.rel", "[P]\nrole=011\norigen=#BD_DOCUMENTAL#\nOrganisationName=X\n");
    METADADES_CAPA *md = CreaMetadades();
    OrgTemp a;
    int autor = 0;
    // The same marker and role gave 16 and a box in the table above. Here the seventh argument is
    // 1 and a metadata record and an author flag are passed, and the marker is accepted: the flag
    // is set and the organisation name in the section is ignored.
    EXPECT_EQ(LlegeixOrganisme(&a.o, "P", f.c_str(), 13, nullptr, 0, 1, md, 0, &autor), 0);
    EXPECT_EQ(autor, 1);
    EXPECT_EQ(a.o.DeBDDocumental, 1);
    EXPECT_STREQ(a.o.OrganisationName, "");
    // Written back: the marker stays and the names go.
    ASSERT_EQ(EscriuOrganisme(&a.o, "P", f.c_str(), 13, nullptr, 0), 0);
    EXPECT_EQ(OrgClau(f, "P", "origen"), "#BD_DOCUMENTAL#");
    EXPECT_EQ(OrgClau(f, "P", "OrganisationName"), "<absent>");
    AlliberaMetadades(md);
}

TEST_F(OrganismeSeccio, LanguageSlotsPickTheirKeys)
{
    IDIOMA_MD idiomes[N_IDIOMES_MD];
    OrgIdiomes(idiomes, {"cat", "spa", "eng", ""});
    struct Cas {
        // A null list stands for no languages at all.
        const IDIOMA_MD *llista;
        int flags;
        std::vector<const char *> claus; // the key of slots 0.. in order; null for a slot not written
    };
    // With flags 0 the first language uses the key without suffix; with 1 it gets its own, "_cat".
    // A slot with an empty code has no key, and without a list slot 0 alone is written, under the
    // plain key.
    const Cas casos[] = {
        {idiomes, 0, {"hoursOfService", "hoursOfService_spa", "hoursOfService_eng", nullptr}},
        {idiomes, 1, {"hoursOfService_cat", "hoursOfService_spa", "hoursOfService_eng", nullptr}},
        {nullptr, 0, {"hoursOfService", nullptr, nullptr, nullptr}},
    };
    int i = 0;
    for (const Cas &c : casos) {
        // The "_alt" key belongs to no language of the list. The writer must clear it, or old text
        // would outlive the rewrite.
        std::string f = OrgFitxer("slots" + std::to_string(i++) + ".rel", "[P]\nhoursOfService_alt=old\n");
        OrgTemp a;
        // Fills all four slots, even those that have no key, so a text such as "h3" that has
        // nowhere to go would show up if it were written. The texts are allocated because the
        // party releases them.
        for (int s = 0; s < 4; s++) a.o.hoursOfService.text[s] = strdup(("h" + std::to_string(s)).c_str());
        ASSERT_EQ(EscriuOrganisme(&a.o, "P", f.c_str(), 13, c.llista, c.flags), 0);
        EXPECT_EQ(OrgClau(f, "P", "hoursOfService_alt"), "<absent>");
        for (int s = 0; s < 4; s++) {
            if (c.claus[s]) {
                EXPECT_EQ(OrgClau(f, "P", c.claus[s]), "h" + std::to_string(s)) << c.claus[s];
            }
        }
        // A fresh party, so that a text found in it can come from the file alone.
        OrgTemp b;
        ASSERT_EQ(LlegeixOrganisme(&b.o, "P", f.c_str(), 13, c.llista, c.flags, 0, nullptr, 0, nullptr), 0);
        for (int s = 0; s < 4; s++) {
            if (c.claus[s]) {
                EXPECT_STREQ(b.o.hoursOfService.text[s], ("h" + std::to_string(s)).c_str());
            } else {
                EXPECT_EQ(b.o.hoursOfService.text[s], nullptr);
            }
        }
    }
}

TEST_F(OrganismeSeccio, ListsAreSortedByRoleThenOrganisation)
{
    DADES_ORGANISME *llista = nullptr;
    uint32_t n = 0;
    // Given out of order on purpose: the expected result is 2 "Z", 6 "A", 6 "B", by role index
    // first and by name within a role.
    const std::pair<int, const char *> entrades[] = {{6, "B"}, {2, "Z"}, {6, "A"}};
    for (const auto &[rol, nom] : entrades) ASSERT_EQ(AfegeixOrganismeALlista(&llista, &n, DonaOrganismeTemporal(nom, rol)), 0);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(llista[0].OrganisationName, "Z"); // publisher before processor
    EXPECT_STREQ(llista[1].OrganisationName, "A");
    EXPECT_STREQ(llista[2].OrganisationName, "B");
    DADES_ORGANISME *copia = nullptr;
    uint32_t nc = 0;
    ASSERT_EQ(CopiaLlistaOrganismes(llista, n, &copia, &nc), 0);
    EXPECT_EQ(ComparaLlistaOrganismes(llista, n, copia, nc, 0), 0);
    // A difference in the inheritance level alone makes two parties unequal with flags 0, and is
    // passed over with flag 0x10000.
    copia[1].NivellHerencia = 2;
    EXPECT_EQ(ComparaOrganisme(&llista[1], &copia[1], 0), 1);
    EXPECT_EQ(ComparaOrganisme(&llista[1], &copia[1], 0x10000), 0);
    AlliberaLlistaOrganismes(&copia, &nc);
    AlliberaLlistaOrganismes(&llista, &n);
    EXPECT_EQ(DonaOrganismeTemporal(nullptr, 2), nullptr);
}

// The organisation of the parameter file, as the installer keeps it, with its on-line resources.
TEST_F(OrganismeSeccio, ParameterFileOrganisationIsAParty)
{
    std::string par = OrgFitxer("Talvera.par", "[ORGANISME]\nOrganisationName=Institut\nn_onlineResource=1\n"
                                               "[ORGANISME:ONLINE_RESOURCE_1]\nlinkage=http://example.org/\nfunction=005\n");
    // The section has no role key, so the role of the returned party is the 6 asked for. The
    // pointer is const and is not released here.
    const DADES_ORGANISME *o = DonaOrganismeAmbRol(par.c_str(), 6);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->role, 6);
    EXPECT_STREQ(o->OrganisationName, "Institut");
    ASSERT_EQ(o->nRecursos, 1u);
    EXPECT_STREQ(o->Recursos[0].linkage, "http://example.org/");
    EXPECT_EQ(o->Recursos[0].function, 5);
    // The documentary-database marker has no meaning there.
    std::string marca = OrgFitxer("Marca.par", "[ORGANISME]\norigen=#BD_DOCUMENTAL#\nOrganisationName=X\n");
    // Clears the boxes so that the single one expected comes from the marked file, for which no
    // party is returned.
    tvtest::ResetUser();
    EXPECT_EQ(DonaOrganismeAmbRol(marca.c_str(), 6), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text.rfind("Parameter \"origen\" in section [ORGANISME]", 0), 0u);
}

// The role names come from the message run 6319-6336 of the general table; the distributor had been
// numbered 6222, outside it, where the tables hold no role.
TEST_F(OrganismeSeccio, RoleNamesComeFromTheirMessages)
{
    // In the order of CI_RoleCode, so the positions are the role indexes used above: 2 publisher,
    // 4 author, 6 processor, 13 unknown.
    const char *const noms[N_CI_RoleCode] = {"Coordinator", "Originator", "Editor, Publisher", "Distributor",
                                             "Author", "Owner", "Processor", "User", "Point of contact",
                                             "Principal investigator", "Custodian", "Resource provider", "Funder",
                                             "Unknown"};
    for (int i = 0; i < N_CI_RoleCode; i++) {
        ASSERT_TRUE(stbExisteixID(CI_RoleCode[i].IdMissatge)) << i;
        EXPECT_STREQ(stb(0, CI_RoleCode[i].IdMissatge, IDIOMA_ANGLES), noms[i]) << i;
    }
    EXPECT_EQ(stbDonaIDDeDescriptor("ROL_DISTRIBUTOR"), 6322);
}

} // namespace
