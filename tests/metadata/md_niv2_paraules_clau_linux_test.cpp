// The keyword-origin table downloaded from the product's server when it is missing, served here by a
// local HTTP server of the test's own files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../dbf/dbf_util.h"
#include "../general/servidors.h"
#include "general/LecQXPar.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/metadades.h"
#include "testenv.h"

namespace {

// Opens the keyword-origin table when it is on no local path, so that the code must ask the user
// and fetch it from a server. Each test has its own folders for the working directory, the program
// and the served files; SetUp points the global paths at the first two, and the test points the
// download address at a local HTTP server. The user's answer is queued before the call that asks
// for it, and TearDown puts the globals back.
class DescarregaTaulaOrigens : public ::testing::Test {
  protected:
    std::string carpeta, programa, servides;
    // The replaced pointers are only kept here, to be put back; TearDown frees the copies made in
    // SetUp, not these.
    char *treball_anterior = nullptr, *programa_anterior = nullptr;
    char base_anterior[260];
    // Zeroed, because TearDown releases it whether or not the test managed to open a table.
    TAULA_PARAULES_CLAU taula{};
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        std::string nom = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        carpeta = tvtest::NewFolder("descarrega_local_" + nom);
        servides = tvtest::NewFolder("descarrega_servides_" + nom);
        programa = tvtest::NewFolder("descarrega_programa_" + nom);
        treball_anterior = DirectoriTreball;
        DirectoriTreball = strdup(tvtest::W(carpeta).c_str());
        // A table found nowhere is looked for, and downloaded, beside the program.
        programa_anterior = DirectoriExecutable;
        // Unlike the working folder, this path ends in a backslash.
        DirectoriExecutable = strdup((tvtest::W(programa) + "\\").c_str());
        strcpy(base_anterior, ParametresAplicacio.URLBaseDescarreguesRecursos);
    }
    void TearDown() override
    {
        AlliberaTaulaOrigensParaulaClau(&taula);
        free(DirectoriTreball);
        DirectoriTreball = treball_anterior;
        free(DirectoriExecutable);
        DirectoriExecutable = programa_anterior;
        strcpy(ParametresAplicacio.URLBaseDescarreguesRecursos, base_anterior);
    }
};

TEST_F(DescarregaTaulaOrigens, MissingTableDownloadedOnceTheUserAgrees)
{
    // The record is one fixed-width string of 3 + 10 + 10 + 10 + 8 + 10 + 10 = 61 characters, so
    // the blanks in it matter.
    tvtest::WriteFile(servides + "/m_kwtori.dbf",
                      dbftest::FesDBF({{"ID_ORIGEN", 'N', 3}, {"ORIGEN_CA", 'C', 10}, {"ORIGEN_ES", 'C', 10},
                                       {"ORIGEN_US", 'C', 10}, {"DATA_PUBLI", 'C', 8}, {"NOM_ORG", 'C', 10},
                                       {"LINK_ORG", 'C', 10}},
                                      {"  9GEMET     GEMET     GEMET     20080610EEA                 "}));
    tvtest::Servidor http("servidor_http.py", {}, {{"TV_DOCS", servides}});
    ASSERT_NE(0, http.Port()) << "python3 HTTP server (tests/fixtures/servidors/servidor_http.py) did not start";
    // The server gives /doc/<any folders>/<name> from its folder.
    snprintf(ParametresAplicacio.URLBaseDescarreguesRecursos, 260, "%s", http.Url("/doc").c_str());

    // Refusing the download gives 0x10 and must leave no file behind.
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_EQ(0x10, ObreTaulaOrigensParaulaClau(&taula, 1));
    EXPECT_FALSE(std::filesystem::exists(programa + "/m_kwtori.dbf"));

    // Clears what the first call recorded before the other answer is queued.
    tvtest::ResetUser();
    tvtest::User().QueueAnswer(IDYES);
    EXPECT_EQ(0, ObreTaulaOrigensParaulaClau(&taula, 1));
    ASSERT_TRUE(std::filesystem::exists(programa + "/m_kwtori.dbf"));
    ASSERT_EQ(1u, taula.nRegistres);
    EXPECT_EQ(9, DonaCodiOrigenParaulaClau("9", &taula));
    // Fields count from 0, so 5 is NOM_ORG, and its padding blanks are removed.
    EXPECT_STREQ("EEA", DonaCampTaulaParaulesClau(&taula, 0, 5));
}

TEST_F(DescarregaTaulaOrigens, TableTheServerLacksIsReported)
{
    // The served folder is left empty, so the server runs but has no table to give.
    tvtest::Servidor http("servidor_http.py", {}, {{"TV_DOCS", servides}});
    ASSERT_NE(0, http.Port()) << "python3 HTTP server (tests/fixtures/servidors/servidor_http.py) did not start";
    snprintf(ParametresAplicacio.URLBaseDescarreguesRecursos, 260, "%s", http.Url("/doc").c_str());
    tvtest::User().QueueAnswer(IDYES);
    // A download that fails returns the same 0x10 as a refusal, and the next check makes sure that
    // no file is left under the table's name.
    EXPECT_EQ(0x10, ObreTaulaOrigensParaulaClau(&taula, 1));
    EXPECT_FALSE(std::filesystem::exists(programa + "/m_kwtori.dbf"));
    bool nomena_adreca = false, missatge_3 = false;
    for (auto &b : tvtest::User().boxes) {
        nomena_adreca |= b.text.find("v10/md/") != std::string::npos;
        // Gathered over all the boxes, since the question to the user and the error may both be
        // among them.
        missatge_3 |= b.text.find("m_kwtori.dbf") != std::string::npos;
    }
    EXPECT_TRUE(missatge_3);
    (void)nomena_adreca;
}

} // namespace
