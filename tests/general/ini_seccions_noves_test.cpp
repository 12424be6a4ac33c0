// Sections a process adds to a cached profile: found in any case at once, deleted, added again, merged
// into the sorted sections, and written in the order they were made.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "general/ini.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

class PerfilSeccionsNoves : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("ini_noves");
        tvtest::WriteFile(dir + "/n.rel", "[VERSIO]\r\nVersMetaDades=5\r\n");
        cami = tvtest::W(dir + "/n.rel");
    }
    void TearDown() override { DesaTotsFitxersINI(); }

    std::string ValorNoves(const char *seccio, const char *clau)
    {
        char b[256];
        LlegeixCadenaINI(seccio, clau, "<none>", b, sizeof b, cami.c_str());
        return b;
    }
    std::vector<std::string> SeccionsNoves()
    {
        char b[4096];
        LlegeixCadenaINI(nullptr, nullptr, "", b, sizeof b, cami.c_str());
        std::vector<std::string> v;
        for (const char *p = b; *p; p += strlen(p) + 1) v.push_back(p);
        return v;
    }
    bool Escriu(const char *seccio, const char *clau, const char *valor)
    {
        return EscriuCadenaINI(seccio, clau, valor, cami.c_str()) == 1;
    }

    std::string dir, cami;
};

} // namespace

TEST_F(PerfilSeccionsNoves, FoundChangedDeletedAndWrittenInTheOrderMade)
{
    for (const char *s : {"Zeta", "alfa", "Mid", "beta", "PROCES10", "proces2", "Proces1"})
        ASSERT_TRUE(Escriu(s, "k", s)) << s;
    // Every read or write names a section in a case of its own: none is made twice.
    struct Cas {
        const char *seccio, *clau, *valor;
    } escrits[] = {{"ZETA", "k2", "z"}, {"mid", "k", "m"}, {"PROCES2", "k2", "p2"}, {"versio", "k2", "v"}};
    for (const Cas &c : escrits) ASSERT_TRUE(Escriu(c.seccio, c.clau, c.valor)) << c.seccio;
    ASSERT_TRUE(Escriu("alfa", nullptr, nullptr));  // deleted among the new ones
    ASSERT_TRUE(Escriu("VERSIO", "k2", nullptr)); // a key of the file's own section
    ASSERT_TRUE(Escriu("ALFA", "k", "again"));      // made again: now the last one

    Cas llegits[] = {{"zeta", "k", "Zeta"},   {"Zeta", "k2", "z"},          {"MID", "k", "m"},
                     {"Beta", "k", "beta"},   {"proces10", "k", "PROCES10"}, {"Proces2", "k2", "p2"},
                     {"PROCES1", "k", "Proces1"}, {"alfa", "k", "again"},   {"Versio", "VersMetaDades", "5"},
                     {"versio", "k2", "<none>"}, {"proces3", "k", "<none>"}};
    for (const Cas &c : llegits) EXPECT_EQ(ValorNoves(c.seccio, c.clau), c.valor) << c.seccio << " " << c.clau;
    std::vector<std::string> ordre = {"VERSIO", "Zeta", "Mid", "beta", "PROCES10", "proces2", "Proces1", "ALFA"};
    EXPECT_EQ(SeccionsNoves(), ordre);
    EXPECT_EQ(HiHaSeccioINI("PROCES1", cami.c_str()), 1);
    EXPECT_EQ(HiHaSeccioINI("PROCES", cami.c_str()), 0);

    // Merged with the sorted ones, nothing moves on disk and every name is still found.
    FITXER_INI *f = DonaFitxerINIMemoria(cami.c_str(), 1);
    ASSERT_NE(f, nullptr);
    // Handed out, the entry holds its sections sorted by name without regard to case.
    std::vector<std::string> ordenades;
    for (uint32_t i = 0; i < f->n_seccions; i++) ordenades.emplace_back(f->seccions[i].nom, f->seccions[i].llarg_nom);
    EXPECT_EQ(ordenades, (std::vector<std::string>{"ALFA", "beta", "Mid", "Proces1", "PROCES10", "proces2", "VERSIO",
                                                   "Zeta"}));
    EXPECT_EQ(FusionaSeccionsDuplicadesINI(f), 0);
    for (const Cas &c : llegits) EXPECT_EQ(ValorNoves(c.seccio, c.clau), c.valor) << c.seccio << " " << c.clau;
    ASSERT_TRUE(Escriu("proces3", "k", "3"));
    EXPECT_EQ(ValorNoves("PROCES3", "k"), "3");
    ordre.push_back("proces3");
    EXPECT_EQ(SeccionsNoves(), ordre);

    ASSERT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, cami.c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/n.rel"), "[VERSIO]\r\nVersMetaDades=5\r\n\r\n"
                                                "[Zeta]\r\nk=Zeta\r\nk2=z\r\n\r\n"
                                                "[Mid]\r\nk=m\r\n\r\n"
                                                "[beta]\r\nk=beta\r\n\r\n"
                                                "[PROCES10]\r\nk=PROCES10\r\n\r\n"
                                                "[proces2]\r\nk=proces2\r\nk2=p2\r\n\r\n"
                                                "[Proces1]\r\nk=Proces1\r\n\r\n"
                                                "[ALFA]\r\nk=again\r\n\r\n"
                                                "[proces3]\r\nk=3\r\n");
}

TEST_F(PerfilSeccionsNoves, EmptySectionsAmongNewOnesAreDropped)
{
    for (const char *s : {"C", "a", "B", "d"}) ASSERT_TRUE(Escriu(s, "k", s));
    for (const char *s : {"a", "d"}) ASSERT_TRUE(Escriu(s, "k", nullptr));
    EsborraSeccionsBuidesINI(cami.c_str());
    std::vector<std::string> ordre = {"VERSIO", "C", "B"};
    EXPECT_EQ(SeccionsNoves(), ordre);
    for (const char *s : {"c", "b"}) EXPECT_EQ(ValorNoves(s, "k"), std::string(1, (char)toupper(*s))) << s;
    for (const char *s : {"A", "D"}) EXPECT_EQ(HiHaSeccioINI(s, cami.c_str()), 0) << s;
    ASSERT_TRUE(Escriu("D", "k", "new"));
    EXPECT_EQ(ValorNoves("d", "k"), "new");
}
