/*
 * Starts programs in several ways and checks what arrives at the other end. The link between the
 * two is a small recorder program: Sortida names its output file through the environment, the
 * function under test starts it, and Arguments waits for that file and splits it into arguments.
 * Sortida must therefore run before the start, as the child inherits the variable. Documents and
 * web addresses reach the recorder through file associations that Registra writes to the registry.
 * Several tests also replace global folder variables or read the recorded message boxes, so they
 * restore or reset them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "compat/paths.h"
#include "general/executa.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// A program that writes its arguments, one a line, to the file named by TV_REC_OUT (a program of the build).
std::string Gravador()
{
    // The copy is made once per process and later calls reuse it, so no test may change or delete
    // the file.
    static std::string cami;
    if (cami.empty()) {
        std::string dir = tvtest::NewFolder("programes");
        cami = dir + "/rec.exe";
        std::filesystem::copy_file(tvtest::BuildProgram("registra_arguments"), cami);
    }
    return cami;
}

// Removes any earlier output as well, so that Arguments cannot take the result of a previous run
// for the new one.
std::string Sortida(const std::string &nom)
{
    std::string s = tvtest::PrefixFolder() + "/" + nom;
    std::filesystem::remove(s);
    setenv("TV_REC_OUT", s.c_str(), 1);
    return s;
}

// The arguments written by the program, waiting a few seconds for it. The file can be there and not yet
// open to others for a moment (Wine's rename holds it with delete access until the renaming call returns).
std::vector<std::string> Arguments(const std::string &fitxer)
{
    std::string text;
    // At most 300 tries 50 ms apart, about 15 seconds. If the file never opens the result is an
    // empty list, which the caller's comparison reports.
    for (int i = 0; i < 300; i++) {
        if (std::filesystem::exists(fitxer)) {
            std::ifstream f(fitxer, std::ios::binary);
            if (f) {
                text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::string> out;
    size_t p = 0;
    // Only text ended by a line break counts as an argument, and an empty line is an empty
    // argument: "a\n\nb\n" gives a, an empty text and b.
    for (size_t q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) out.push_back(text.substr(p, q - p));
    std::filesystem::remove(fitxer);
    return out;
}

// Makes the two links Windows follows to open a document: the extension leads to a class, and the
// class to its open command. A failed assertion here ends only this helper, not the test that
// called it.
void Registra(const std::string &ext, const std::string &classe, const std::string &ordre)
{
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ("." + ext).c_str(), REG_SZ, classe.c_str(), 0), ERROR_SUCCESS);
    std::string clau = classe + "\\shell\\open\\command";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, clau.c_str(), REG_SZ, ordre.c_str(), 0), ERROR_SUCCESS);
}

} // namespace

TEST(ExecutaProgramaAmbArguments, EveryArgumentArrivesWhole)
{
    tvtest::OpenMessageTables();
    std::string out = Sortida("spawn.txt");
    setenv("TV_REC_EXIT", "7", 1);
    std::string prog = Gravador();
    // The program is given twice, as the file to run and as its own first argument, and a null
    // ends the list. The arguments are those that quoting can spoil: blanks, an empty text,
    // quotes, a backslash before a quote and a final backslash.
    intptr_t r = ExecutaProgramaAmbArguments(P_WAIT, prog.c_str(), prog.c_str(), "a path with blanks", "", "say \"hi\"",
                                             "x\\\" y", "tail\\", (const char *)nullptr);
    unsetenv("TV_REC_EXIT");
    // P_WAIT makes the call return the exit code of the program, set to 7 through TV_REC_EXIT.
    EXPECT_EQ(r, 7);
    EXPECT_EQ(Arguments(out), (std::vector<std::string>{"a path with blanks", "", "say \"hi\"", "x\\\" y", "tail\\"}));
}

TEST(ExecutaProgramaAmbLinia, MissingProgramIsReported)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    char *linia = strdup("nowhere.exe a b");
    // The failure value is the largest 32-bit signed integer, which stands apart from small exit
    // codes such as the 7 above.
    EXPECT_EQ(ExecutaProgramaAmbLinia(P_WAIT, "C:\\nowhere\\nowhere.exe", linia), 2147483647);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot find program C:\\nowhere\\nowhere.exe. Is it in the path?");
}

TEST(ExecutaIEsperaProces, EndsOrIsTerminatedAtTheLimit)
{
    std::string linia = "\"" + Gravador() + "\" x";
    {
        // Asks the recorder to stay for 30 seconds. The variable lasts only for this block, so the
        // run after it ends by itself.
        tvtest::EnvVariable espera("TV_REC_ESPERA", "30000");
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ExecutaIEsperaProces(linia.c_str(), 300), DWORD(WAIT_TIMEOUT));
        // Below 20 seconds the program cannot have reached the end of its 30 second wait, so it
        // was stopped.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "ended at the limit, not at its end";
    }
    EXPECT_EQ(ExecutaIEsperaProces(linia.c_str(), INFINITE), DWORD(0));
    EXPECT_EQ(ExecutaIEsperaProces("C:\\nowhere\\x.exe", 1000), (DWORD)-1);
}

TEST(PassaArgumentsAFitxer, TailGoesToAnArgumentFile)
{
    tvtest::OpenMessageTables();
    std::string original(5000, 'a');
    // A repeating alphabet rather than one letter, so that a cut one place off changes the text
    // and is noticed.
    for (size_t i = 0; i < original.size(); i++) original[i] = char('a' + i % 26);
    char *linia = strdup(original.c_str());
    ASSERT_EQ(PassaArgumentsAFitxer(&linia, 1900, 2000), 1);
    std::string l = linia;
    free(linia);
    ASSERT_EQ(l.substr(0, 1900), original.substr(0, 1900));
    // The kept part is followed by a blank, an at sign and the file name, which therefore starts
    // at 1900 + 2 = 1902.
    ASSERT_EQ(l.substr(1900, 2), " @");
    std::string nom = l.substr(1902);
    EXPECT_NE(nom.find("ARG"), std::string::npos);
    EXPECT_EQ(nom.substr(nom.size() - 4), ".tmp");
    std::string contingut = tvtest::ReadFile(compat::LinuxPath(nom));
    // The tail starts at 1901: the character at the cut itself goes to neither part, so nothing is
    // lost when the cut falls on a separating blank. The name of the file is added at the end of
    // its own contents.
    EXPECT_EQ(contingut, original.substr(1901) + " /ARG" + nom + "\r\n") << "a text file: CR LF line end";
    std::filesystem::remove(compat::LinuxPath(nom));

    char *curta = strdup("short line");
    // The 10 characters are far below the limit of 2000, so the line stays whole even though a cut
    // position is given, and the call still returns 1.
    EXPECT_EQ(PassaArgumentsAFitxer(&curta, 3, 2000), 1);
    EXPECT_STREQ(curta, "short line");
    free(curta);
}

TEST(ObreDocumentAmbPrograma, ClassifiesByExtension)
{
    tvtest::OpenMessageTables();
    char *dt_abans = DirectoriTreball;
    char dt[] = "C:\\Work Dir";
    // The global now points to a local array, so it has to be restored before the test returns.
    DirectoriTreball = dt;
    struct Cas {
        const char *ref;
        uint8_t tipus;
    };
    Registra("tva", "TvaFile", "\"C:\\A\\a.exe\" \"%1\"");
    // Case does not matter in an extension. A name with a character that Windows forbids, an empty
    // one, or an extension alone gives no result, even when its extension is registered.
    const Cas casos[] = {
        {"mapa.qxm", DOC_MAPA},        {"IMATGE.JPG", DOC_FITXER_PRODUCTE}, {"x.vec", DOC_FITXER_PRODUCTE},
        {"doc.tva", DOC_PROGRAMA_ASSOCIAT}, {"prog.exe", DOC_ES_PROGRAMA},  {"doc.unknownext", DOC_RES_CAP},
        {"bad|name.tva", DOC_RES_CAP}, {"", DOC_RES_CAP},                   {".tva", DOC_RES_CAP},
    };
    for (const Cas &c : casos) {
        char ref[MAX_PATH], prog[MAX_PATH], ordre[520];
        strcpy(ref, c.ref);
        // The final 0 asks only for the kind of document and starts nothing, so the registered
        // a.exe does not have to exist.
        EXPECT_EQ(ObreDocumentAmbPrograma(ref, prog, ordre, "C:\\Data\\base.rel", 0), c.tipus) << c.ref;
    }
    DirectoriTreball = dt_abans;
}

TEST(ObreDocumentAmbPrograma, DocumentNameStaysOneArgument)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string prog = compat::WindowsPath(Gravador());
    Registra("tvd", "TvdFile", "\"" + prog + "\" -open \"%1\"");
    std::string dir = tvtest::NewFolder("docs dir");
    std::string base = compat::WindowsPath(dir) + "\\x.rel";

    std::string out = Sortida("doc1.txt");
    char ref[MAX_PATH], programa[MAX_PATH], ordre[520];
    // A name with a blank and a dash: unless it is kept as one argument, the program would see
    // -evil.tvd as an option.
    strcpy(ref, "my doc -evil.tvd");
    EXPECT_EQ(ObreDocumentAmbPrograma(ref, programa, ordre, base.c_str(), 1), DOC_PROGRAMA_ASSOCIAT);
    // A relative reference is completed with the folder of the base file, whose own name is
    // dropped.
    std::string doc = compat::WindowsPath(dir) + "\\my doc -evil.tvd";
    EXPECT_EQ(Arguments(out), (std::vector<std::string>{"-open", doc}));

    // The marker's value goes to the program after the document; the reference gets its marker back.
    out = Sortida("doc2.txt");
    // Inside the marker ">>" stands for one ">" and a single one ends it. The value is split at
    // its blank, so the program gets two more arguments, "/x" and "a>b".
    strcpy(ref, "plain.tvd <ARG=/x a>>b>");
    EXPECT_EQ(ObreDocumentAmbPrograma(ref, programa, ordre, base.c_str(), 1), DOC_PROGRAMA_ASSOCIAT);
    EXPECT_EQ(Arguments(out),
              (std::vector<std::string>{"-open", compat::WindowsPath(dir) + "\\plain.tvd", "/x", "a>b"}));
    EXPECT_TRUE(std::string(ref).find(" <ARG=/x a>>b>") != std::string::npos) << ref;
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(ObreDocumentAmbPrograma, MailAddressAndUrl)
{
    tvtest::OpenMessageTables();
    std::string prog = compat::WindowsPath(Gravador());
    // A scheme has its command directly under its own name, with no extension or class between, so
    // Registra does not serve here.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", REG_SZ, ("\"" + prog + "\" \"%1\"").c_str(), 0),
              ERROR_SUCCESS);
    Registra("htm", "htmlfile", "\"" + prog + "\" -url \"%1\"");
    std::string out = Sortida("mail.txt");
    char ref[MAX_PATH], programa[MAX_PATH], ordre[520];
    strcpy(ref, "someone@example.org");
    // The bare address gets "mailto:" only on its way to the program; the caller's reference must
    // keep its text, as checked below.
    EXPECT_EQ(ObreDocumentAmbPrograma(ref, programa, ordre, "", 1), DOC_URL);
    EXPECT_EQ(Arguments(out), (std::vector<std::string>{"mailto:someone@example.org"}));
    EXPECT_STREQ(ref, "someone@example.org");

    out = Sortida("url.txt");
    // The quote inside the address must not close the argument, or -x would reach the program as
    // an option of its own.
    strcpy(ref, "http://example.org/a b\" -x \"c");
    EXPECT_EQ(ObreDocumentAmbPrograma(ref, programa, ordre, "", 1), DOC_URL);
    EXPECT_EQ(Arguments(out), (std::vector<std::string>{"-url", "http://example.org/a b\" -x \"c"}));
}

// A browser named "explorer*" gets the reference in quotes; a quote or a final backslash inside stays
// part of the one argument.
TEST(ObreDocumentAmbPrograma, ExplorerGetsTheUrlAsOneArgument)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("explorer");
    // The same recorder under another name, since the name of the program is what selects the
    // special handling.
    std::filesystem::copy_file(Gravador(), dir + "/Explorer.exe");
    Registra("htm", "htmlfile", "\"" + compat::WindowsPath(dir + "/Explorer.exe") + "\" -url \"%1\"");
    // The third address ends in a backslash, which would escape the closing quote if it were not
    // doubled.
    const char *urls[] = {"http://example.org/a b\" -x \"c", "http://example.org/a\"b", "http://example.org/a\\",
                          "http://example.org/a"};
    for (const char *url : urls) {
        std::string out = Sortida("explorer.txt");
        char ref[MAX_PATH], programa[MAX_PATH], ordre[520];
        strcpy(ref, url);
        EXPECT_EQ(ObreDocumentAmbPrograma(ref, programa, ordre, "", 1), DOC_URL) << url;
        EXPECT_EQ(Arguments(out), (std::vector<std::string>{"-url", url})) << url;
    }
}

TEST(ObreDocumentAmbPrograma, ProgramInADocumentIsNotRun)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("exe");
    // Nothing should write this file; it would appear only if the copied program ran.
    std::string marca = Sortida("ran.txt");
    std::filesystem::copy_file(Gravador(), dir + "/evil.exe");
    char ref[MAX_PATH], programa[MAX_PATH], ordre[520];
    strcpy(ref, "evil.exe");
    // Asked to open it, the function finds no program for the reference, although classifying a
    // name such as prog.exe alone gives DOC_ES_PROGRAMA.
    EXPECT_EQ(ObreDocumentAmbPrograma(ref, programa, ordre, (compat::WindowsPath(dir) + "\\x").c_str(), 1), DOC_RES_CAP);
    // Waits before looking for the file: a program still starting would not have written it yet,
    // and the test would pass by mistake.
    ASSERT_TRUE(tvtest::WaitForChildProcesses());
    EXPECT_FALSE(std::filesystem::exists(marca));
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot find any program to link to the mouse selection.");
}

TEST(ObreFitxerHTM, FileWithBlanksIsOneArgument)
{
    tvtest::OpenMessageTables();
    std::string prog = compat::WindowsPath(Gravador());
    Registra("htm", "htmlfile", "\"" + prog + "\" -url \"%1\"");
    std::string out = Sortida("htm.txt");
    // The test makes no such file. Only the argument passed to the registered program matters, and
    // it must stay whole in spite of its blank.
    EXPECT_EQ(ObreFitxerHTM("C:\\Help Files\\index.htm"), 0);
    EXPECT_EQ(Arguments(out), (std::vector<std::string>{"-url", "C:\\Help Files\\index.htm"}));
}

TEST(EscriuFitxerBatch, WritesTheCommand)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("batch");
    std::string f = compat::WindowsPath(dir) + "\\run.bat";
    // The text mode of "wt" turns line ends into CR LF, as the bytes read back show. The result is
    // 1 on success and 0 when the file cannot be opened.
    EXPECT_EQ(EscriuFitxerBatch("copy a b", f.c_str(), "wt"), 1);
    EXPECT_EQ(tvtest::ReadFile(dir + "/run.bat"), "@echo off\r\ncopy a b\r\n");
    tvtest::ResetUser();
    EXPECT_EQ(EscriuFitxerBatch("x", "C:\\no\\such\\folder\\run.bat", "wt"), 0);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot open C:\\no\\such\\folder\\run.bat file.");
}

TEST(ExecutaIDonaFinestra, ShellGetsTheParametersOfTheLine)
{
    tvtest::OpenMessageTables();
    std::string out = Sortida("finestra.txt");
    std::string prog = Gravador();
    // Unquoted program, two parameters; no window of the class ever shows up.
    std::string linia = prog + " first second";
    // The null result speaks only of the window: the program did start, as its arguments show.
    EXPECT_EQ(ExecutaIDonaFinestra(linia.c_str(), "NoSuchWindowClass", 0, 1), nullptr);
    EXPECT_EQ(Arguments(out), (std::vector<std::string>{"first", "second"}));
}

TEST(ExecutaProgramaSuite, SwitchesFollowTheArguments)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("suite");
    std::filesystem::copy_file(Gravador(), dir + "/Prog.exe");
    char *abans_exe = DirectoriExecutable, *abans_dt = DirectoriTreball;
    // The folder ends in a backslash because the program name is joined straight to it, as the
    // message for the missing program shows.
    std::string exe = compat::WindowsPath(dir) + "\\";
    char dt[] = "C:\\Work Dir";
    // The global points into exe, which must not change or go away until the old value is put
    // back.
    DirectoriExecutable = exe.data();
    DirectoriTreball = dt;
    std::string out = Sortida("suite.txt");
    EXPECT_EQ(ExecutaProgramaSuite("Prog.exe", "-a x", 2), 0);
    // The switches are added after the caller's arguments, and the work folder stays one argument
    // in spite of its blank.
    EXPECT_EQ(Arguments(out), (std::vector<std::string>{"-a", "x", "/DT=C:\\Work Dir", "/SQX=-1"}));
    // WinExec reports success with a value above 31; smaller ones are error codes.
    EXPECT_GT(DarrerResultatWinExec, 31u);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    // A missing program also returns 0, so here only the message box tells failure from success.
    EXPECT_EQ(ExecutaProgramaSuite("Missing.exe", "", 0), 0);
    EXPECT_EQ(tvtest::DarreraCaixa(), "The program " + exe + "Missing.exe is not available in this installation.");
    DirectoriExecutable = abans_exe;
    DirectoriTreball = abans_dt;
}
