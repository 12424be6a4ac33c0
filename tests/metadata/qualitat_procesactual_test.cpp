#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "general/executa.h"
#include "general/fitxer.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"

namespace {

// The program of the build that answers the build-date query, copied under a name of the test's choice.
std::string ProgramaDataCompilacio(const std::string &nom)
{
    std::string dir = tvtest::NewFolder("data_compilacio_" + nom);
    std::string cami = dir + "/" + nom;
    std::filesystem::copy_file(tvtest::BuildProgram("respon_data_compilacio"), cami);
    return cami;
}

// The arguments that the program wrote, one a line; none when it did not run.
std::vector<std::string> ArgumentsRebutsDC(const std::string &fitxer)
{
    std::vector<std::string> out;
    if (!std::filesystem::exists(fitxer)) return out;
    std::string text = tvtest::ReadFile(fitxer);
    size_t p = 0;
    for (size_t q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) out.push_back(text.substr(p, q - p));
    std::filesystem::remove(fitxer);
    return out;
}

struct EntornDC {
    const char *text;  // TV_DC_TEXT, null: the program's default
    const char *mida;  // TV_DC_MIDA
    const char *codi;  // TV_DC_EXIT
};

void PosaEntornDC(const EntornDC &e)
{
    auto posa = [](const char *nom, const char *valor) {
        if (valor) setenv(nom, valor, 1);
        else unsetenv(nom);
    };
    posa("TV_DC_TEXT", e.text);
    posa("TV_DC_MIDA", e.mida);
    posa("TV_DC_EXIT", e.codi);
}

} // namespace

// What the program writes is outside input: a short line of printable characters is taken, no more.
TEST(DonaDataCompilacioPrograma, TakesAShortPrintableFirstLineOfAProgramThatSucceeded)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string prog = ProgramaDataCompilacio("eina.exe");
    std::string args = tvtest::PrefixFolder() + "/dc_args.txt";
    setenv("TV_DC_ARGS", args.c_str(), 1);
    struct Cas {
        EntornDC entorn;
        const char *esperat;
    } casos[] = {
        {{"20240315 102030", nullptr, nullptr}, "20240315 102030"},
        {{"20240315 10203045Z", nullptr, nullptr}, "20240315 1020304"}, // cut at 16 characters
        {{nullptr, "1000000", nullptr}, "xxxxxxxxxxxxxxxx"},            // a huge line: only 16 read
        {{"2024\x1b]0;x\x07", nullptr, nullptr}, ""},                   // control characters refused
        {{"20240315 102030", nullptr, "3"}, ""},                        // a failed run says nothing
        {{"\n20240315", nullptr, nullptr}, ""}, // the first line is empty
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.esperat);
        PosaEntornDC(c.entorn);
        EXPECT_STREQ(DonaDataCompilacioPrograma(prog.c_str()), c.esperat);
        std::vector<std::string> rebuts = ArgumentsRebutsDC(args);
        ASSERT_EQ(rebuts.size(), 3u);
        const std::string clau = "/DATA_COMPILACIO=";
        ASSERT_EQ(rebuts[0].compare(0, clau.size(), clau), 0);
        EXPECT_EQ(rebuts[1], "/SAC");
        EXPECT_EQ(rebuts[2], "/MUT");
        // The file the program wrote into is gone.
        EXPECT_NE(AccesFitxer(rebuts[0].c_str() + clau.size(), 0), 0);
    }
    PosaEntornDC({nullptr, nullptr, nullptr});
    unsetenv("TV_DC_ARGS");
}

TEST(DonaDataCompilacioPrograma, AWebServiceOrMissingProgramGivesNoDate)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string args = tvtest::PrefixFolder() + "/dc_args_cgi.txt";
    setenv("TV_DC_ARGS", args.c_str(), 1);
    std::string cgi = ProgramaDataCompilacio("mapa.cgi");
    EXPECT_STREQ(DonaDataCompilacioPrograma(cgi.c_str()), "");
    EXPECT_TRUE(ArgumentsRebutsDC(args).empty()); // never started
    std::string absent = tvtest::NewFolder("dc_absent") + "/absent.exe";
    EXPECT_STREQ(DonaDataCompilacioPrograma(absent.c_str()), "");
    EXPECT_STREQ(DonaDataCompilacioPrograma(""), "");
    unsetenv("TV_DC_ARGS");
}

// A program that does not end is ended at the limit; one that ends gives its own exit code.
TEST(ExecutaIEsperaArgumentsAmbLimit, EndsAProgramThatOutlivesTheLimit)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string prog = ProgramaDataCompilacio("lent.exe");
    const char *arguments[] = {prog.c_str(), "/SAC"};
    DWORD codi = 0;
    setenv("TV_DC_ESPERA", "600000", 1);
    EXPECT_EQ(ExecutaIEsperaArgumentsAmbLimit(2, arguments, 200, &codi), 2);
    unsetenv("TV_DC_ESPERA");
    setenv("TV_DC_EXIT", "7", 1);
    EXPECT_EQ(ExecutaIEsperaArgumentsAmbLimit(2, arguments, 600000, &codi), 0);
    EXPECT_EQ(codi, 7u);
    unsetenv("TV_DC_EXIT");
}

TEST(DonaNomCurtProces, NameElseCommandTextElseTheWordProcess)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *nom, *ordre;
        size_t mida;
        const char *esperat;
    } casos[] = {
        {"c:\\eines\\eina.exe", "altre /X", 64, "c:\\eines\\eina"},
        {nullptr, "c:\\eines\\eina.exe /X", 64, "c:\\eines\\eina"}, // a drive letter's ":" is kept
        {nullptr, "eina /X", 64, "eina"},
        {"   ", "prog:3", 64, "prog"},
        {nullptr, "abcdef", 4, "abc"},
        {nullptr, " eina", 64, "Process"},
        {nullptr, nullptr, 64, "Process"},
    };
    for (const Cas &c : casos) {
        char out[64];
        DonaNomCurtProces(out, c.mida, c.nom, c.ordre);
        EXPECT_STREQ(out, c.esperat) << (c.ordre ? c.ordre : "(null)");
    }
}
