/*
 * Tests how a command line is read: taking one switch out of it, applying the shared switches for
 * modes, transcript and working directory, and splitting it into arguments. A switch that is read
 * is overwritten with spaces, so the line keeps its length and later reads no longer find it; the
 * tests therefore pass writable copies. Results land in globals and in the process's current
 * directory, which the AmbEstatOrdres fixture resets around each test. The argument table is
 * global as well and has to be freed before it can be filled again.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

struct Extreu {
    std::string linia;
    int trobat;
    std::string valor;
};

// Runs one extraction on a private copy of the line and returns the changed line, the result and
// the value. A mida of 0 passes a null value buffer, for switches whose value is not wanted.
Extreu LlegeixOrdre(const std::string &linia, const char *sw, int mida = 260, uint8_t digits = 0, uint8_t escape = 1,
               uint8_t majuscules = 0)
{
    std::vector<char> buf(linia.begin(), linia.end());
    buf.push_back(0);
    // The X filling would expose a value left without its terminator, and the zero set in front
    // lets an untouched buffer read as empty text.
    std::vector<char> valor(size_t(mida > 0 ? mida : 1), 'X');
    valor[0] = 0;
    int r = ExtreuParametreLiniaComandes(buf.data(), sw, majuscules, escape, mida > 0 ? valor.data() : nullptr,
                                         mida, digits);
    return {buf.data(), r, valor.data()};
}

TEST(ExtreuParametreLiniaComandes, Table)
{
    struct Cas {
        const char *linia, *sw;
        // The size of the value buffer counts the terminator, so 4 keeps abc of abcdef and leaves
        // def in the line. With //, 3 blanks both slashes, while 2 has room for only one and
        // leaves the other in place.
        int mida;
        uint8_t digits;
        int trobat;
        const char *valor, *resta;
    };
    // A switch matches as a prefix, so /MUTE read as /MUT yields the value E. The value runs to
    // the next space or single slash; a doubled slash stands for one, and a tab does not end it.
    // Quotes protect spaces and stay in the value, and when they enclose the whole switch they end
    // up around the value alone. With digits set, reading stops at the first other character. Only
    // the first occurrence is taken.
    const Cas casos[] = {
        {"prog /MUT x", "/MUT", 260, 0, 1, "", "prog      x"},
        {"prog /mut x", "/MUT", 260, 0, 1, "", "prog      x"},
        {"prog /MUTE x", "/MUT", 260, 0, 1, "E", "prog       x"},
        {"prog /DT=C:\\Work\\Data\\ x", "/DT=", 260, 0, 1, "C:\\Work\\Data\\", "prog                   x"},
        {"p /DT=C:/Work", "/DT=", 260, 0, 1, "C:", "p       /Work"},
        {"p /DT=C://Work", "/DT=", 260, 0, 1, "C:/Work", "p             "},
        {"p /DT=\"C:\\a b\" x", "/DT=", 260, 0, 1, "\"C:\\a b\"", "p              x"},
        {"p \"/DT=C:\\a b\" x", "/DT=", 260, 0, 1, "\"C:\\a b\"", "p              x"},
        {"p /DT x", "/DT", 260, 0, 1, "", "p     x"},
        {"p /SQX=12ab", "/SQX=", 512, 1, 1, "12", "p        ab"},
        {"p /SQX=x", "/SQX=", 512, 1, 1, "", "p      x"},
        {"p /LOG=abcdef", "/LOG=", 4, 0, 1, "abc", "p         def"},
        {"p /A=1 /A=2", "/A=", 260, 0, 1, "1", "p      /A=2"},
        {"p /X", "/Y", 260, 0, 0, "", "p /X"},
        {"p /LOG=a/b", "/LOG=", 260, 0, 1, "a", "p       /b"},
        {"p /LOG=a\tb c", "/LOG=", 260, 0, 1, "a\tb", "p          c"},
        {"p /A=//", "/A=", 3, 0, 1, "/", "p      "},
        {"p /A=//", "/A=", 2, 0, 1, "/", "p     /"},
        {"/R3 b.dbf", "/r", 260, 0, 1, "3", "    b.dbf"},
    };
    for (const auto &c : casos) {
        Extreu e = LlegeixOrdre(c.linia, c.sw, c.mida, c.digits);
        EXPECT_EQ(e.trobat, c.trobat) << c.linia;
        EXPECT_EQ(e.valor, c.valor) << c.linia;
        EXPECT_EQ(e.linia, c.resta) << c.linia;
        // The line is read back up to its first zero byte, so this would also catch a terminator
        // written in the middle of it.
        EXPECT_EQ(e.linia.size(), strlen(c.linia)) << "the line keeps its length";
    }
}

TEST(ExtreuParametreLiniaComandes, CaseSensitiveAndNoValueBuffer)
{
    // The last argument asks for exact case, under which /mut is no longer /MUT.
    EXPECT_EQ(LlegeixOrdre("p /mut", "/MUT", 260, 0, 1, 1).trobat, 0);
    Extreu e = LlegeixOrdre("p /MUT value", "/MUT", 0);
    EXPECT_EQ(e.trobat, 1);
    EXPECT_EQ(e.linia, "p      value") << "only the switch is blanked";
    char valor[8] = "old";
    // A null line counts as not found, and the old content of the value buffer is cleared so that
    // it cannot pass for a result.
    EXPECT_EQ(ExtreuParametreLiniaComandes(nullptr, "/MUT", 0, 1, valor, 8, 0), 0);
    EXPECT_STREQ(valor, "");
}

class AmbEstatOrdres : public ::testing::Test {
protected:
    void SetUp() override
    {
        anterior_ = std::filesystem::current_path();
        tvtest::ResetUser();
        ModeMut = 0;
        ModeSAC = 0;
    }
    void TearDown() override
    {
        RestauraDirectoriActualInicial();
        AlliberaParametresComuns();
        ModeMut = 0;
        ModeSAC = 0;
        // The directory belongs to the whole process, so it goes back even when a test stopped at
        // an ASSERT; otherwise the next test would start in another folder.
        std::filesystem::current_path(anterior_);
    }
    std::filesystem::path anterior_;
};

TEST_F(AmbEstatOrdres, SharedSwitchesSetTheFlagsAndTheTranscript)
{
    std::string carpeta = tvtest::NewFolder("log");
    std::string log_w = compat::WindowsPath(carpeta + "/run.log");
    std::string linia = "prog /MUT /LOG=" + log_w + " data.txt";
    std::vector<char> buf(linia.begin(), linia.end());
    buf.push_back(0);
    EXPECT_EQ(LlegeixParametresComunsLiniaComandes(buf.data()), 0);
    EXPECT_EQ(ModeMut, 1);
    EXPECT_EQ(ModeSAC, 0);
    ASSERT_NE(NomFitxerTranscripcio, nullptr);
    EXPECT_EQ(std::string(NomFitxerTranscripcio), log_w);
    std::string resta = buf.data();
    EXPECT_EQ(resta.size(), linia.size());
    EXPECT_EQ(resta.substr(0, 4), "prog");
    EXPECT_EQ(resta.substr(resta.size() - 8), "data.txt");
    // Between prog and data.txt there must be only spaces, which proves that both switches were
    // blanked completely.
    EXPECT_EQ(resta.find_first_not_of(' ', 4), resta.size() - 8);

    // The dated header line, in a text file: CR LF line ends.
    std::string text = tvtest::ReadFile(carpeta + "/run.log");
    // Two empty lines take 4 bytes. The header is six signs, a space, a ten-character date, a
    // space, an eight-character time, a space and six signs, 33 in all. The final CR LF adds 2.
    ASSERT_EQ(text.size(), 4u + 33u + 2u);
    EXPECT_EQ(text.substr(0, 11), "\r\n\r\n====== ");
    EXPECT_EQ(text.substr(text.size() - 8), "======\r\n");
    int d, m, y, h, mi, s;
    EXPECT_EQ(sscanf(text.c_str() + 11, "%2d-%2d-%4d %2d:%2d:%2d ======", &d, &m, &y, &h, &mi, &s), 6);
    SYSTEMTIME ara;
    GetLocalTime(&ara);
    // Only the year is compared with the clock, since the seconds may have moved on after the
    // header was written.
    EXPECT_EQ(y, ara.wYear);
    // Without a /DT switch the working directory is the current one.
    ASSERT_NE(DirectoriTreball, nullptr);
    char actual[260];
    DonaDirectoriActual(260, actual);
    EXPECT_STREQ(DirectoriTreball, actual);
}

TEST_F(AmbEstatOrdres, SacAndBothLogForms)
{
    std::string carpeta = tvtest::NewFolder("log2");
    std::string log_w = compat::WindowsPath(carpeta + "/a.log");
    // The extraction keeps quotes in a value, so they still have to be stripped before the name
    // can be opened as a file.
    std::string linia = "prog /sac /LOG=\"" + log_w + "\"";
    std::vector<char> buf(linia.begin(), linia.end());
    buf.push_back(0);
    LlegeixParametresComunsLiniaComandes(buf.data());
    EXPECT_EQ(ModeSAC, 1);
    EXPECT_EQ(ModeMut, 0);
    ASSERT_NE(NomFitxerTranscripcio, nullptr);
    EXPECT_EQ(std::string(NomFitxerTranscripcio), log_w) << "the quotes are removed from the name";
    EXPECT_NE(tvtest::ReadFile(carpeta + "/a.log").find("======"), std::string::npos);
}

TEST_F(AmbEstatOrdres, TranscriptNamedAfterTheExecutable)
{
    std::string carpeta = tvtest::NewFolder("exe");
    std::string exe = compat::WindowsPath(carpeta + "/PROG.EXE");
    // With no name given, the transcript takes the program's path with .log in place of .EXE. The
    // .cgi case further down follows the same rule.
    EXPECT_EQ(IniciaTranscripcio(exe.c_str(), nullptr), 0);
    ASSERT_NE(NomFitxerTranscripcio, nullptr);
    EXPECT_EQ(std::string(NomFitxerTranscripcio), compat::WindowsPath(carpeta + "/PROG.log"));
    const std::string transcripcio = tvtest::ReadFile(carpeta + "/PROG.log");
    EXPECT_NE(transcripcio.find("======"), std::string::npos);

    std::string altre = compat::WindowsPath(carpeta + "/prog.bin");
    // For another extension no transcript is started: the call still returns 0, but the name from
    // the previous call is dropped, so a null name is the only sign.
    EXPECT_EQ(IniciaTranscripcio(altre.c_str(), ""), 0);
    EXPECT_EQ(NomFitxerTranscripcio, nullptr);
    // (On a file system that ignores case "prog.log" is the transcript above: it is left as it was.)
    std::vector<std::string> noms;
    for (const auto &e : std::filesystem::directory_iterator(carpeta)) noms.push_back(e.path().filename().string());
    EXPECT_EQ(noms, std::vector<std::string>{"PROG.log"}) << "nothing written";
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/PROG.log"), transcripcio) << "nothing written";
    std::string cgi = compat::WindowsPath(carpeta + "/w.cgi");
    IniciaTranscripcio(cgi.c_str(), nullptr);
    ASSERT_NE(NomFitxerTranscripcio, nullptr);
    EXPECT_EQ(std::string(NomFitxerTranscripcio), compat::WindowsPath(carpeta + "/w.log"));
}

TEST_F(AmbEstatOrdres, WorkingDirectoryIsMadeCurrent)
{
    std::string carpeta = tvtest::NewFolder("dt");
    std::string w = compat::WindowsPath(carpeta);
    std::string linia = "prog /DT=" + w + "\\ rest";
    std::vector<char> buf(linia.begin(), linia.end());
    buf.push_back(0);
    char abans[260];
    DonaDirectoriActual(260, abans);
    EXPECT_EQ(EstableixDirectoriTreball(buf.data()), 0);
    ASSERT_NE(DirectoriTreball, nullptr);
    EXPECT_EQ(std::string(DirectoriTreball), w) << "trailing separator dropped";
    char ara[260];
    DonaDirectoriActual(260, ara);
    EXPECT_EQ(std::string(ara), w);
    ASSERT_NE(DirectoriActualInicial, nullptr);
    // The earlier directory is kept only once the change has succeeded. Restoring goes back to it
    // and clears the pointer, so the further restore in TearDown has nothing left to undo.
    EXPECT_STREQ(DirectoriActualInicial, abans);
    RestauraDirectoriActualInicial();
    DonaDirectoriActual(260, ara);
    EXPECT_STREQ(ara, abans);
    EXPECT_EQ(DirectoriActualInicial, nullptr);
}

TEST_F(AmbEstatOrdres, MissingWorkingDirectoryIsReported)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    std::string w = compat::WindowsPath(tvtest::PrefixFolder() + "/does-not-exist");
    std::string linia = "prog /DT=\"" + w + "\"";
    std::vector<char> buf(linia.begin(), linia.end());
    buf.push_back(0);
    char abans[260];
    DonaDirectoriActual(260, abans);
    // A folder that cannot be entered does not change the return value, which is 0 as on success.
    // DirectoriTreball still holds the requested path, so the signs of the failure are the box,
    // the null DirectoriActualInicial and the unchanged current directory.
    EXPECT_EQ(EstableixDirectoriTreball(buf.data()), 0);
    ASSERT_NE(DirectoriTreball, nullptr);
    EXPECT_EQ(std::string(DirectoriTreball), w);
    EXPECT_EQ(DirectoriActualInicial, nullptr);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Path/file missing.: " + w);
    char ara[260];
    DonaDirectoriActual(260, ara);
    EXPECT_STREQ(ara, abans);
}

TEST_F(AmbEstatOrdres, SqxNumber)
{
    char linia[] = "prog /SQX=42 x";
    LlegeixParametreSQX(linia);
    EXPECT_EQ(NumeroSQX, 42);
    EXPECT_EQ(HiHaParametreSQX(), 1);
    char out[32];
    EXPECT_STREQ(DonaParametreSQX(out), "/SQX=42");
    char negatiu[] = "prog /SQX=-1";
    // The value takes digits only, so it ends before the minus sign: the number becomes 0 and -1
    // stays in the line. Zero means no switch, hence the 0 and the empty text below.
    LlegeixParametreSQX(negatiu);
    EXPECT_EQ(NumeroSQX, 0);
    EXPECT_STREQ(negatiu, "prog      -1");
    EXPECT_EQ(HiHaParametreSQX(), 0);
    EXPECT_STREQ(DonaParametreSQX(out), "");
}

TEST(DivideixLiniaComandes, SplitsLikeTheRunTime)
{
    struct Cas {
        const char *text;
        std::vector<std::string> args;
    };
    // Quotes group text and disappear, even in the middle of a word, and an empty pair yields an
    // empty argument. Spaces, tabs, CR and LF separate, but a vertical tab does not. A quote left
    // open runs to the end of the text.
    const Cas casos[] = {
        {"prog \"a b\" \"\" c", {"prog", "a b", "", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"  a\t\tb\r\nc  ", {"a", "b", "c"}},
        {"\"unclosed arg", {"unclosed arg"}},
        {"a\vb", {"a\vb"}},
    };
    for (const auto &c : casos) {
        // Starting from -1 makes a count that was never written fail the check.
        int32_t n = -1;
        char **args = DivideixLiniaComandes(c.text, &n);
        ASSERT_NE(args, nullptr) << c.text;
        ASSERT_EQ(n, int32_t(c.args.size())) << c.text;
        for (int32_t i = 0; i < n; i++) EXPECT_EQ(args[i], c.args[size_t(i)]) << c.text;
        // The caller owns the result: each string is a block of its own and goes before the array
        // that points to it.
        for (int32_t i = 0; i < n; i++) free(args[i]);
        free(args);
    }
    int32_t n = 7;
    EXPECT_EQ(DivideixLiniaComandes(nullptr, &n), nullptr);
    // Text without arguments gives null and not an empty array, so a caller must test the pointer
    // before using it.
    EXPECT_EQ(DivideixLiniaComandes("   ", &n), nullptr);
}

TEST(ArgumentsLiniaComandes, TableLifecycle)
{
    // An earlier user in the same process may have filled the table, and filling works only when
    // it is empty.
    AlliberaArguments();
    EXPECT_STREQ(DonaArgument(0), "");
    EXPECT_EQ(CanviaArgument(0, "x"), 1);
    // The result is 2 when there is nothing to store, 1 when the table was filled and 0 when it
    // was already full. After a 2 the table is still empty, so the next call can fill it.
    EXPECT_EQ(PreparaArgumentsLiniaComandes("   "), 2);
    EXPECT_EQ(PreparaArgumentsLiniaComandes("prog one \"two three\""), 1);
    EXPECT_EQ(PreparaArgumentsLiniaComandes("other"), 0) << "filled once";
    EXPECT_EQ(DonaNombreArguments(), 3);
    EXPECT_STREQ(DonaArgument(2), "two three");
    // An index out of range on either side gives an empty string, never null, so callers can use
    // the result directly.
    EXPECT_STREQ(DonaArgument(3), "");
    EXPECT_STREQ(DonaArgument(-1), "");
    EXPECT_EQ(CanviaArgument(0, "newprog"), 0);
    EXPECT_EQ(CanviaArgument(2, "z"), 0);
    // Here 1 means refused: a null text is not stored and the argument keeps its earlier value z.
    EXPECT_EQ(CanviaArgument(2, nullptr), 1);
    EXPECT_STREQ(DonaArgument(0), "newprog");
    EXPECT_STREQ(DonaArgument(2), "z");
    AlliberaArguments();
    EXPECT_EQ(DonaNombreArguments(), 0);

    // The process's own command line: the test program's path comes first.
    EXPECT_EQ(PreparaArgumentsLiniaComandes(nullptr), 1);
    ASSERT_GE(DonaNombreArguments(), 1);
    // Only the file names are compared, because the command line may hold the program's path as it
    // was typed, for instance a relative one.
    EXPECT_STREQ(DonaNomFitxer(DonaArgument(0)), DonaNomFitxer(DonaCamiExecutable()));
    AlliberaArguments();
}

TEST(DonaCamiExecutable, IsTheRunningProgram)
{
    std::string exe = DonaCamiExecutable();
#ifdef _WIN32
    // The system's own name of the program, asked in UTF-16: the same file.
    wchar_t buf[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, buf, MAX_PATH), 0u);
    // equivalent asks whether both paths lead to the same file, so a difference in spelling or
    // case does not matter.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(exe), std::filesystem::path(buf))) << exe;
#else
    // On Linux /proc/self/exe is a link to the running program; its target is put in Windows form,
    // as the function returns it.
    EXPECT_EQ(exe, compat::WindowsPath(std::filesystem::read_symlink("/proc/self/exe").string()));
#endif
}

} // namespace
