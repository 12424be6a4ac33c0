// Key lines of documentation files: finding keys and values, the limits table, comment lines, the history
// entry, tolerance lines, single-key reads and rewrites, and the default reference system.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include <windows.h>

#include "ajuts_vector.h"
#include "testenv.h"
#include "metadata/docdvc.h"

namespace fs = std::filesystem;

namespace {

// The tests give the key-line functions exact bytes, through streams or small files, and check the
// result code, what was read or written, and the boxes shown. Line ends, blanks and short lines
// matter to these functions, so the files are compared byte for byte. The document name and the
// history flag outlive a test, so the tests that change them put them back.
class LiniesDoc : public vectest::Carpeta {
protected:
    tvtest::ResWorkFolder res_; // the reference-system catalogue
    LiniesDoc() : Carpeta("liniesdoc") {}
    // A stream over the bytes, from a file of the test's folder.
    FILE *Flux(const std::string &bytes)
    {
        std::string cami = dir + "/flux" + std::to_string(++n_) + ".doc";
        tvtest::WriteFile(cami, bytes);
        // Binary mode, because text mode on Windows would turn CR LF into LF before the functions
        // see it.
        FILE *f = fopen(cami.c_str(), "rb");
        // EXPECT and not ASSERT, since a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_NE(f, nullptr);
        return f;
    }
    static std::string Resta(FILE *f)
    {
        std::string s;
        // An int, so that a byte of 0xFF is not mistaken for EOF.
        int c;
        while ((c = fgetc(f)) != EOF) s += (char)c;
        return s;
    }
    int n_ = 0;
};

TEST_F(LiniesDoc, FindsKeysAsTheLabelsFaceThem)
{
    // The search is loose: it passes over leading line ends and accepts "file titles" or "file"
    // for "file title". It then runs on to the first colon, even across a line end. The case of
    // the first letter counts, though. On "File title" the search gives up with one character
    // consumed.
    struct Cas {
        const char *bytes, *clau;
        // Results are 0 for found, 2 for the end of the data, 3 for another key and 4 for no blank
        // after the colon. Mode 0 shows no box and mode 1 shows one for each failure. Mode 2 adds
        // the limits table when the key is another one, and stays silent when the blank is
        // missing.
        int mode, resultat;
        const char *resta; // what the stream still holds after the search
        const char *caixa; // a text the box shows, or "" for no box
    } casos[] = {
        {"file title  : x", "file title", 1, 0, "x", ""},
        {"file title: x", "file title", 1, 0, "x", ""},
        {"file titles : x", "file title", 1, 0, "x", ""},
        {"file: x", "file title", 1, 0, "x", ""},
        {"\r\n\r\n\nfile title  : x\r\n", "file title", 1, 0, "x\r\n", ""},
        {"file title\r\nmore text: x", "file title", 1, 0, "x", ""},
        {"anything at all: v", nullptr, 1, 0, "v", ""},
        {"File title  : x", "file title", 1, 3, "ile title  : x", "Cannot find the 'file title' key."},
        {"File title  : x", "file title", 0, 3, "ile title  : x", ""},
        {"File title  : x", "file title", 2, 3, "ile title  : x", "These are the predefined limits:\n  file title  :  254\t"},
        {"file title  :x", "file title", 1, 4, "x", "Cannot find the required blank in the 'file title' key"},
        {"file title  :x", "file title", 2, 4, "x", ""},
        {"file title  :x", "file title", 0, 4, "x", ""},
        {"", "file title", 1, 2, "", "ERROR reading a DOC file:\nProbably the format is wrong."},
        {"\r\n\r\n", "file title", 0, 2, "", ""},
        {"file title  ", "file title", 2, 2, "", "ERROR reading a DOC file"},
    };
    // The boxes quote this name in brackets. It stays set between calls, so it is cleared after
    // the loop.
    EstableixNomDocActual("capa.doc");
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.bytes) + " / mode " + std::to_string(c.mode));
        tvtest::ResetUser();
        FILE *f = Flux(c.bytes);
        EXPECT_EQ(CercaClauDoc(f, c.clau, c.mode), c.resultat);
        // The position matters as much as the result, because the next read starts there. After
        // result 4 the character behind the colon is still unread.
        EXPECT_EQ(Resta(f), c.resta);
        fclose(f);
        if (c.caixa[0]) {
            EXPECT_NE(Caixes().find(c.caixa), std::string::npos) << Caixes();
            EXPECT_NE(Caixes().find("(capa.doc)"), std::string::npos) << Caixes();
        } else
            EXPECT_EQ(Caixes(), "");
    }
    EstableixNomDocActual("");
}

// The size counts the terminator, so 66 takes 65 characters, and a value of 66 is refused rather
// than cut. Blanks and tabs at the end are dropped. At the start, only the one blank after the
// colon is. Unlike CercaClauDoc, this reader refuses a label that differs slightly, such as "ref
// units" for "ref. units".
TEST_F(LiniesDoc, ValuesUpToTheBufferSize)
{
    struct Cas {
        std::string bytes;
        int mida, resultat;
        std::string valor;
    } casos[] = {
        {"ref. units  : metres \t \r\nnext", 66, 0, "metres"},
        {"ref. units  :    m\r\n", 66, 0, "   m"},
        {"ref. units  : m", 66, 0, "m"}, // the last line of a file needs no line end
        {"ref. units  : \r\n", 66, 0, ""},
        {"ref. units  : " + std::string(65, 'u') + "\r\n", 66, 0, std::string(65, 'u')},
        {"ref. units  : " + std::string(66, 'u') + "\r\n", 66, 1, ""},
        {"ref. units  : " + std::string(600, 'u') + "\r\n", 1000, 1, ""}, // longer than any line read
        {"ref units   : m\r\n", 66, 1, ""},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        tvtest::ResetUser();
        // Has to be at least as large as the greatest size in the table, since the call is told it
        // may fill that much.
        char b[1000];
        FILE *f = Flux(c.bytes);
        EXPECT_EQ(LlegeixClauDoc(b, c.mida, f, "ref. units", 1), c.resultat);
        fclose(f);
        // The buffer is compared only on success. After a failure the test relies on nothing in
        // it.
        if (c.resultat == 0) {
            EXPECT_EQ(b, c.valor);
            EXPECT_EQ(Caixes(), "");
        } else
            EXPECT_NE(Caixes(), "");
    }
    tvtest::ResetUser();
    char b[66];
    FILE *f = Flux("ref. units  : " + std::string(66, 'u') + "\r\n");
    EXPECT_EQ(LlegeixClauDoc(b, 66, f, "ref. units", 1), 1);
    fclose(f);
    EXPECT_NE(Caixes().find("Cannot read the 'ref. units' ("), std::string::npos) << Caixes();
    // The limit shown is the 65 characters that can be used, one less than the buffer size passed
    // in.
    EXPECT_NE(Caixes().find("  ref. units  :   65\t  |\n"), std::string::npos) << Caixes();
    tvtest::ResetUser();
    f = Flux("ref. units  : " + std::string(66, 'u') + "\r\n");
    // With a last argument of 0 the same value fails with the same code, but without a box.
    EXPECT_EQ(LlegeixClauDoc(b, 66, f, "ref. units", 0), 1);
    fclose(f);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(LiniesDoc, LimitsTable)
{
    char b[1024];
    // The result points at the terminator, so a caller can go on writing from there. The buffer
    // must hold the whole table.
    char *fi = EscriuLimitsClausDoc(b);
    const char *esperat = "\n\nThese are the predefined limits:\n"
                          "  file title  :  254\t  |       flag value  :   24\n"
                          "  data type   :   17\t  |       flag def'n  :   65\n"
                          "  file type   :   13\t  |       category ## :  255\n"
                          "  ref. system :   79\t  |       comment     :  255\n"
                          "  ref. units  :   65\t  |\n"
                          "  pos'n error :   19\t  |       id type     :   11\n"
                          "  resolution  :   19\t  |       tolerance   :   19\n"
                          "  value units :   65\t  |       ARC source  :  260\n"
                          "  value error :   24\t  |       Ciclat ###  :  260\n";
    EXPECT_STREQ(b, esperat);
    EXPECT_EQ(fi, b + strlen(esperat));
}

TEST_F(LiniesDoc, CommentLines)
{
    // A text of up to 255 characters is kept whole. A longer one is cut to 251 plus "...", which
    // makes 254. A line break is put between old and new only if the old text does not already end
    // in one.
    struct Cas {
        const char *vell;
        std::string text, esperat;
    } casos[] = {
        {nullptr, "first", "comment     : first"},
        {"", "first", "comment     : first"},
        {"comment     : a", "b", "comment     : a\ncomment     : b"},
        {"comment     : a\n", "b", "comment     : a\ncomment     : b"},
        {nullptr, std::string(255, 'x'), "comment     : " + std::string(255, 'x')},
        {nullptr, std::string(300, 'y'), "comment     : " + std::string(251, 'y') + "..."},
    };
    for (auto &c : casos) {
        // The call takes over the old text, so it has to be a heap string, and afterwards only the
        // result is freed.
        char *vell = c.vell ? strdup(c.vell) : nullptr;
        char *nou = AfegeixLiniaComentari(vell, c.text.c_str());
        ASSERT_NE(nou, nullptr);
        EXPECT_EQ(nou, c.esperat);
        free(nou);
    }
    char *c = strdup("comment     : kept");
    // With no text to add, the same pointer comes back and there is still just one string to free.
    EXPECT_EQ(AfegeixLiniaComentari(c, nullptr), c);
    free(c);
}

// The program line of the history entry, from the system's own name of this executable.
std::string LiniaProgramaLD()
{
    char cami[MAX_PATH];
    GetModuleFileNameA(nullptr, cami, sizeof cami);
    std::string s = cami;
    size_t punt = s.rfind('.'), barra = s.find_last_of("\\/");
    // A dot before the last separator belongs to a folder name: in "C:\v1.2\prog" nothing is
    // removed.
    if (punt != std::string::npos && punt > barra) s.erase(punt);
    // The path is put in quotes only if it contains a space.
    if (s.find(' ') != std::string::npos) s = "\"" + s + "\"";
    return "comment     :    -> " + s;
}

TEST_F(LiniesDoc, HistoryEntryOncePerRun)
{
    // Kept so that the tests that run later find the flag as it was.
    bool abans = HistoriaProcesAfegida;
    HistoriaProcesAfegida = false;
    char *c = strdup("comment     : own");
    ASSERT_EQ(AfegeixHistoriaProcesComentaris(&c), 0);
    std::string s = c;
    // Three lines are expected: the caller's own, the entry with the date, and the program line.
    // The two breaks found here separate them.
    size_t salt1 = s.find('\n'), salt2 = s.find('\n', salt1 + 1);
    ASSERT_NE(salt2, std::string::npos) << s;
    EXPECT_EQ(s.substr(0, salt1), "comment     : own");
    std::string entrada = s.substr(salt1 + 1, salt2 - salt1 - 1);
    // "Command", the date as 8 digits, the time as 8 digits and the zone offset, then " :".
    EXPECT_TRUE(std::regex_match(entrada, std::regex("comment     : Command [0-9]{8} [0-9]{8}[-+][0-9:]+ :")))
        << entrada;
    EXPECT_EQ(s.substr(salt2 + 1), LiniaProgramaLD());
    EXPECT_TRUE(HistoriaProcesAfegida);
    // The same run adds nothing more to comments that end in its entry.
    ASSERT_EQ(AfegeixHistoriaProcesComentaris(&c), 0);
    EXPECT_EQ(c, s);
    // A new run (the flag clear) adds a new pair.
    HistoriaProcesAfegida = false;
    ASSERT_EQ(AfegeixHistoriaProcesComentaris(&c), 0);
    // 14 is the length of the "comment     : " label, so the text must have grown by more than two
    // bare labels.
    EXPECT_EQ(std::string(c).size() > s.size() + 2 * 14, true);
    // The + 1 steps over the line break, and 22 is the 14 of the label plus the 8 of "Command ".
    EXPECT_EQ(std::string(c).substr(s.size() + 1, 22), "comment     : Command ");
    free(c);
    // Null comments get the entry alone.
    char *buit = nullptr;
    ASSERT_EQ(AfegeixHistoriaProcesComentaris(&buit), 0);
    EXPECT_EQ(std::string(buit).rfind("comment     : Command ", 0), 0u);
    free(buit);
    HistoriaProcesAfegida = abans;
}

TEST_F(LiniesDoc, ToleranceLinesLineUp)
{
    // English labels: the longest is "Undershoot tolerance" (20), the lead "The program has used" (20).
    char *c = AfegeixComentarisTolerancies(nullptr, 0.5f, 0, 0, 0, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "comment     : The program has used            Precision: 0.500000");
    free(c);
    c = AfegeixComentarisTolerancies(nullptr, 1, 2, 3, 4, 5, 6);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "comment     : The program has used            Precision: 1.000000\n"
                    "comment     :                            Weed tolerance: 2.000000\n"
                    "comment     :                        Arc snap tolerance: 3.000000\n"
                    "comment     :                      Undershoot tolerance: 4.000000\n"
                    "comment     :                       Node snap tolerance: 5.000000\n"
                    "comment     :                             Dangle length: 6.000000");
    free(c);
}

TEST_F(LiniesDoc, OneKeyReadAndRewritten)
{
    // These functions take the path without its extension and receive the extension as a separate
    // argument.
    std::string stem = tvtest::W(dir + "/capa");
    // The line "short" ends the key lines. The category after it is there to show that it is not
    // reached.
    tvtest::WriteFile(dir + "/capa.doc", "file title  : roads\r\ncategory  0 : water\r\ncategory  1 : forest\r\n"
                                         "legend cats : 2\r\nshort\r\ncategory  2 : hidden\r\n");
    // n picks the n-th line with that label, counting from 1, whatever number the label carries. A
    // third "category" is not found, which gives result 2 and the default text. Here the case of
    // the key counts.
    struct Cas {
        const char *clau;
        int n, resultat;
        const char *valor;
    } casos[] = {{"file title", 1, 0, "roads"}, {"category", 1, 0, "water"}, {"category", 2, 0, "forest"},
                 {"category", 3, 2, "def"}, {"File title", 1, 2, "def"}, {"legend cats", 1, 0, "2"}};
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.clau) + " " + std::to_string(c.n));
        char out[256];
        EXPECT_EQ(LlegeixValorDoc(stem.c_str(), ".doc", c.clau, out, "def", c.n), c.resultat);
        EXPECT_STREQ(out, c.valor);
    }
    char out[256];
    // A file that cannot be opened gives 1 instead of 2. The default is still copied out.
    EXPECT_EQ(LlegeixValorDoc(stem.c_str(), ".rdc", "file title", out, "def", 1), 1);
    EXPECT_STREQ(out, "def");
    EXPECT_NE(Caixes().find("Cannot open"), std::string::npos);

    // A key rewritten in a working folder of its own: nothing of the old fixed name appears anywhere.
    fs::path antic = fs::current_path();
    // An empty folder becomes the working folder, so a temporary file written under a relative
    // name would show up there.
    fs::create_directory(dir + "/treball");
    fs::current_path(dir + "/treball");
    // The whole line is rebuilt from the key given, so "category  1" becomes plain "category"
    // padded to the usual width.
    EXPECT_EQ(EscriuValorDoc(stem.c_str(), ".doc", "category", "wood", 2), 0);
    EXPECT_EQ(EscriuValorDoc(stem.c_str(), ".doc", "value units", "m", 1), 0);
    fs::current_path(antic);
    // A new key goes before the short line that ends the reader's key lines, where it is read back.
    EXPECT_EQ(tvtest::ReadFile(dir + "/capa.doc"),
              "file title  : roads\r\ncategory  0 : water\r\ncategory    : wood\r\n"
              "legend cats : 2\r\nvalue units : m\r\nshort\r\ncategory  2 : hidden\r\n");
    char llegit[256];
    EXPECT_EQ(LlegeixValorDoc(stem.c_str(), ".doc", "value units", llegit, "", 1), 0);
    EXPECT_STREQ(llegit, "m");
    EXPECT_TRUE(fs::is_empty(dir + "/treball"));
    int fitxers = 0;
    // The iterator does not enter subfolders, and "treball" is not a regular file, so only files
    // directly in the folder are counted.
    for (auto &e : fs::directory_iterator(dir)) fitxers += e.is_regular_file();
    EXPECT_EQ(fitxers, 1); // the file itself: no copy or temporary left beside it
    // This call needs an existing file, whereas CanviaValorClauDoc below creates one.
    EXPECT_EQ(EscriuValorDoc(tvtest::W(dir + "/absent").c_str(), ".doc", "k", "v", 1), 1);

    // A NUL inside a line: its end is still its own, and the next line is read as a line. (Not "nul.doc": a
    // device name on Windows, whatever its extension.)
    tvtest::WriteFile(dir + "/amb_nul.doc", std::string("file t)tle \":O\xf0\x0e\0@`\0\0dist. %: nan\n", 34));
    std::string nul = tvtest::W(dir + "/amb_nul");
    EXPECT_EQ(EscriuValorDoc(nul.c_str(), ".doc", "flag value", "0", 1), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/amb_nul.doc"),
              std::string("file t)tle \":O\xf0\x0e\0@`\0\0dist. %: nan\n", 34) + "flag value  : 0\r\n");
    EXPECT_EQ(LlegeixValorDoc(nul.c_str(), ".doc", "flag value", llegit, "", 1), 0);
    EXPECT_STREQ(llegit, "0");
}

TEST_F(LiniesDoc, OneKeySetInPlace)
{
    // A line that is replaced keeps its own line end, or the lack of one. A key added after the
    // last line is preceded by CR LF and gets no line end itself. Blank lines at the end of the
    // file are dropped. The key must begin its line: "x flag value" is not a match.
    struct Cas {
        const char *abans; // null: no file
        const char *clau, *valor, *despres;
    } casos[] = {
        {nullptr, "flag value", "0", "flag value  : 0"},
        {"", "flag value", "0", "flag value  : 0"},
        {"file title  : a\r\nflag value  : 9\r\nrest\r\n", "flag value", "0",
         "file title  : a\r\nflag value  : 0\r\nrest\r\n"},
        {"flag value  : 9", "flag value", "-1", "flag value  : -1"},
        {"file title  : a\nflag value  : 9\nrest", "flag value", "0", "file title  : a\nflag value  : 0\nrest"},
        {"file title  : a\r\n\r\n", "flag value", "0", "file title  : a\r\nflag value  : 0"},
        {"file title  : a", "flag value", "0", "file title  : a\r\nflag value  : 0"},
        {"x flag value  : 9", "flag value", "0", "x flag value  : 9\r\nflag value  : 0"},
        // The reader stops at a line of 12 characters or fewer: a key is looked for, and put, before it.
        {"\r\n\r\n", "flag value", "0", "flag value  : 0"},
        {"filtitle  :x\nunit dist.  : nan\n", "flag value", "0", "flag value  : 0\r\nfiltitle  :x\nunit dist.  : nan\n"},
        {"file title  : a\r\nshort\r\nflag value  : 9\r\n", "flag value", "0",
         "file title  : a\r\nflag value  : 0\r\nshort\r\nflag value  : 9\r\n"},
        // A lone CR inside the key line belongs to the line, as the reader reads it.
        {"flag value  : 9\rx\r\nrest\r\n", "flag value", "0", "flag value  : 0\r\nrest\r\n"},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.abans ? c.abans : "(none)");
        std::string cami = dir + "/un.doc";
        // Removes the file of the case before, so that the row with null really starts without
        // one.
        fs::remove(cami);
        if (c.abans) tvtest::WriteFile(cami, c.abans);
        EXPECT_EQ(CanviaValorClauDoc(tvtest::W(cami).c_str(), c.clau, c.valor, true), 0);
        EXPECT_EQ(tvtest::ReadFile(cami), c.despres);
        // Reading the value back checks that the writer put the key where the reader looks, and
        // not merely that the bytes are as listed.
        char llegit[256];
        std::string stem = tvtest::W(dir + "/un");
        EXPECT_EQ(LlegeixValorDoc(stem.c_str(), ".doc", c.clau, llegit, "", 1), 0);
        EXPECT_STREQ(llegit, c.valor);
    }
    EXPECT_EQ(Caixes(), "");
    // A folder that does not exist: neither opened nor created.
    EXPECT_EQ(CanviaValorClauDoc(tvtest::W(dir + "/no/un.doc").c_str(), "k", "v", true), 1);
    EXPECT_NE(Caixes(), "");
}

TEST_F(LiniesDoc, DefaultReferenceSystemByExtent)
{
    // All four limits must lie strictly between -32000 and 32000 for a plane in pixels. One limit
    // at 32000 or -32000 is enough to get the projected system in metres.
    struct Cas {
        double x0, x1, y0, y1;
        const char *sr, *unitats;
    } casos[] = {
        {0, 500, 0, 400, "plane", "pixels"},
        {-31999, 31999, -31999, 31999, "plane", "pixels"},
        {0, 32000, 0, 400, "UTM-31N-ETRS89", "m"},
        {-32000, 500, 0, 400, "UTM-31N-ETRS89", "m"},
        {400000, 500000, 4500000, 4600000, "UTM-31N-ETRS89", "m"},
    };
    for (auto &c : casos) {
        // The "?" shows whether both texts were really written. The sizes are the limits of 79 and
        // 65 characters from the table, plus the terminator.
        char sr[80] = "?", un[66] = "?";
        EXPECT_EQ(DonaSistemaReferenciaPerDefecte(sr, un, c.x0, c.x1, c.y0, c.y1), 0);
        EXPECT_STREQ(sr, c.sr);
        EXPECT_STREQ(un, c.unitats);
    }
}

} // namespace
