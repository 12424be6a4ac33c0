// Merging ASCII vector files: the agreement checks and their messages, the values the output documentation
// takes, the bytes of the merged file, the chain of three files, and the faults a merge must not make
// (an output over an input, a failed chain leaving part of its work behind).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/mosaic2.h"
#include "img_util.h"

namespace fusio_vec_prova {
namespace {

namespace fs = std::filesystem;

// Defaults give two layers that agree, so a test changes just the field it is about. Every value
// is text and goes into the documentation as written, which lets a case use "unknown" or "1.00005"
// without conversion.
struct Doc {
    std::string objecte = "line", sistema = "UTM-31N-ETRS89", unitats = "m", unitat = "1";
    std::string min_x = "0", max_x = "10", min_y = "0", max_y = "10";
    std::string error = "1", resolucio = "0.5", titol = "Roads";
};

// Each test works in a folder of its own: Capa writes the inputs, the merge is called with paths
// from P, and Fitxer, Clau and Fitxers read back what is on disk. TearDown removes the folder with
// everything in it.
class FusioVec : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("fusio_vec");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes a layer as its pair of files, nom.vec and nom.dvc. The vector text is stored
    // untouched, so a test decides its line ends and can hand over a file that is cut short.
    // Calling it again with the same name replaces both files.
    void Capa(const std::string &nom, const Doc &d, const std::string &vec)
    {
        tvtest::WriteFile(dir + "/" + nom + ".vec", vec);
        tvtest::WriteFile(dir + "/" + nom + ".dvc",
                          "file title  : " + d.titol + "\r\nid type     : integer\r\nfile type   : ascii\r\n"
                          "object type : " + d.objecte + "\r\nref. system : " + d.sistema +
                              "\r\nref. units  : " + d.unitats + "\r\nunit dist.  : " + d.unitat +
                              "\r\nmin. X      : " + d.min_x + "\r\nmax. X      : " + d.max_x +
                              "\r\nmin. Y      : " + d.min_y + "\r\nmax. Y      : " + d.max_y +
                              "\r\npos'n error : " + d.error + "\r\nresolution  : " + d.resolucio + "\r\n");
    }
    // Gives the path in the form passed to the merge functions, which is also the form the
    // expected messages and titles contain. The readers below use the plain path under dir
    // instead.
    std::string P(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }
    std::string Fitxer(const std::string &nom) const { return tvtest::ReadFile(dir + "/" + nom); }
    bool Existeix(const std::string &nom) const { return fs::exists(dir + "/" + nom); }
    // Every file of the folder, so that a test sees that nothing was left beside the output.
    std::vector<std::string> Fitxers() const
    {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        // The directory iterator gives no fixed order, so the names are sorted to compare with the
        // literal lists, which must be written in sorted order too.
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string Clau(const std::string &dvc, const std::string &clau) const
    {
        std::string t = Fitxer(dvc);
        size_t p = t.find(clau);
        if (p == std::string::npos) return "<none>";
        p = t.find(": ", p) + 2;
        return t.substr(p, t.find("\r\n", p) - p);
    }

    std::string dir;
    tvtest::ResWorkFolder res; // the reference-system tables the documentation reader looks up
};

// Two features and the end line: a header "1 2" announces two vertices, "2 3" three. The first
// vertex of the first feature is deliberately "0 0", the same text as the end line, so a merge has
// to count vertices and cannot stop at the first "0 0" it meets.
const char kA[] = "1 2\r\n0 0\r\n1 1\r\n2 3\r\n5 5\r\n6 6\r\n7 7\r\n0 0\r\n";
// Ends its lines with LF alone, unlike kA, so the merged bytes show which lines are rewritten and
// which are copied.
const char kB[] = "9 2\n20 20\n21 21\n0 0\n";

TEST_F(FusioVec, Agreement)
{
    struct Cas {
        const char *camp, *valor;
        const char *missatge; // empty: merged
    } casos[] = {
        {"unitat", "1.00005", ""},
        {"unitat", "1.001",
         "Distance unit inconsistence (1 and 1.001)\nbetween input vector files %A\nand %B"},
        {"objecte", "polygon", "Object type inconsistence (line and polygon)\nbetween both input vector files"},
        {"sistema", "UTM-30N-ETRS89",
         "Reference system inconsistence (UTM-31N-ETRS89 and UTM-30N-ETRS89)\nbetween input vector files %A\nand %B"},
        {"unitats", "km", "Reference units inconsistence (m and km)\nbetween files %A\nand %B"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.camp) + " " + c.valor);
        // The folder is emptied for each case because the accepted one leaves o.vec and o.dvc,
        // which would spoil the file list checked for the refused ones.
        fs::remove_all(dir);
        fs::create_directories(dir);
        tvtest::ResetUser();
        Doc b;
        // A field name that is not one of the first three falls through to unitats, so a new case
        // on another field needs its own branch here.
        std::string Doc::*camp = !strcmp(c.camp, "unitat")    ? &Doc::unitat
                                 : !strcmp(c.camp, "objecte") ? &Doc::objecte
                                 : !strcmp(c.camp, "sistema") ? &Doc::sistema
                                                              : &Doc::unitats;
        b.*camp = c.valor;
        Capa("a", Doc(), kA);
        Capa("b", b, kB);
        int r = FusionaDosFitxersVec(P("a.vec").c_str(), P("b.vec").c_str(), P("o.vec").c_str());
        // Units are compared with a tolerance: 1 against 1.00005 merges, while 1 against 1.001 is
        // refused.
        if (!*c.missatge) {
            EXPECT_EQ(r, 0) << imgtest::Caixa();
            EXPECT_TRUE(Existeix("o.vec"));
            continue;
        }
        EXPECT_EQ(r, 1);
        std::string esperat = c.missatge;
        // The paths are known only at run time, so the table holds marks that are replaced here.
        // The object type message names no files and passes through unchanged.
        for (auto [marca, nom] : {std::pair{"%A", P("a.vec")}, std::pair{"%B", P("b.vec")}})
            if (size_t p = esperat.find(marca); p != std::string::npos) esperat.replace(p, 2, nom);
        EXPECT_EQ(imgtest::Caixa(), esperat);
        // A refusal must leave neither o.vec nor o.dvc behind.
        EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.dvc", "a.vec", "b.dvc", "b.vec"}));
    }
}

// The worse value is kept whichever input it comes from: the larger number, and "unknown" above
// any number, so 0.5 and 2 give 2 while 3 and "unknown" give "unknown".
TEST_F(FusioVec, PositionErrorAndResolutionTaken)
{
    struct Cas {
        const char *a, *b, *pres;
        bool avis;
    } casos[] = {
        {"0.5", "2", "2", true},
        {"2", "0.5", "2", true},
        {"unknown", "2", "unknown", true},
        {"3", "unknown", "unknown", true},
        {"1", "1", "1", false},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        tvtest::ResetUser();
        Doc a, b;
        // Both fields receive the same value, so one expected result serves for the two.
        a.error = a.resolucio = c.a;
        b.error = b.resolucio = c.b;
        Capa("a", a, kA);
        Capa("b", b, kB);
        // Names go in without extension here, and the warnings quote them that way. The folder is
        // not emptied between cases, so from the second one on the merge also replaces an older
        // output.
        ASSERT_EQ(FusionaDosFitxersVec(P("a").c_str(), P("b").c_str(), P("o").c_str()), 0) << imgtest::Caixa();
        EXPECT_EQ(Clau("o.dvc", "pos'n error"), c.pres);
        EXPECT_EQ(Clau("o.dvc", "resolution"), c.pres);
        // Stays empty when the values are equal, so the comparison below also proves that no box
        // was shown.
        std::vector<std::string> esperades;
        if (c.avis)
            for (const char *que : {"Position error", "Resolution"})
                esperades.push_back(std::string("Warning: ") + que + " inconsistence (" + c.a + " and " + c.b +
                                    ")\nbetween input vector files " + P("a") + "\nand " + P("b") + "; " + c.pres +
                                    " will be kept");
        EXPECT_EQ(imgtest::Caixes(), esperades);
    }
}

TEST_F(FusioVec, MergedFileAndDocumentation)
{
    Doc a, b;
    a.titol = "Roads";
    b.titol = "Paths";
    // The extents overlap so that each input supplies two limits of the union: X from -5 (b) to 10
    // (a), Y from 0 (a) to 30 (b). Copying either input's extent would fail.
    b.min_x = "-5";
    b.max_x = "8";
    b.min_y = "2";
    b.max_y = "30";
    Capa("a", a, kA);
    Capa("b", b, kB);
    ASSERT_EQ(FusionaDosFitxersVec(P("a.vec").c_str(), P("b.vec").c_str(), P("o.vec").c_str()), 0)
        << imgtest::Caixa();
    // Headers get CR LF, vertex lines travel as they are, one end line closes the file.
    EXPECT_EQ(Fitxer("o.vec"), "1 2\r\n0 0\r\n1 1\r\n2 3\r\n5 5\r\n6 6\r\n7 7\r\n9 2\r\n20 20\n21 21\n0 0\r\n");
    // The title drops the extension although the inputs were given with it.
    EXPECT_EQ(Clau("o.dvc", "file title"), "Merge of " + P("a") + " and " + P("b"));
    EXPECT_EQ(Clau("o.dvc", "min. X"), "-5.00000000000000");
    EXPECT_EQ(Clau("o.dvc", "max. X"), "10.0000000000000");
    EXPECT_EQ(Clau("o.dvc", "min. Y"), "0.000000000000000");
    EXPECT_EQ(Clau("o.dvc", "max. Y"), "30.0000000000000");
    std::string dvc = Fitxer("o.dvc");
    // The two comment lines differ by a space after the colon, and the search text runs to the CR
    // LF, so that difference is fixed too.
    for (std::string linia : {"comment     : Merged file " + P("a") + ":\r\n", std::string("comment     :   \"Roads\"\r\n"),
                              "comment     : Merged file " + P("b") + ": \r\n", std::string("comment     :   \"Paths\"\r\n")})
        EXPECT_NE(dvc.find(linia), std::string::npos) << linia << "\n" << dvc;
    EXPECT_EQ(Fitxer("a.vec"), kA);
    EXPECT_EQ(Fitxer("b.vec"), kB);
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.dvc", "a.vec", "b.dvc", "b.vec", "o.dvc", "o.vec"}));
}

TEST_F(FusioVec, OutputEqualToFirstInputIsExtended)
{
    Capa("a", Doc(), kA);
    Capa("b", Doc(), kB);
    // The output differs from the first input just in case and counts as the same file: the
    // two-file merge accepts this and the result takes the input's place.
    ASSERT_EQ(FusionaDosFitxersVec(P("a.vec").c_str(), P("b.vec").c_str(), P("A.VEC").c_str()), 0)
        << imgtest::Caixa();
    EXPECT_EQ(Fitxer("a.vec"), "1 2\r\n0 0\r\n1 1\r\n2 3\r\n5 5\r\n6 6\r\n7 7\r\n9 2\r\n20 20\n21 21\n0 0\r\n");
    EXPECT_EQ(Fitxer("b.vec"), kB);
    // On Windows the file takes the case of the name it was renamed to: the names are compared without case.
    std::vector<std::string> noms = Fitxers();
    for (std::string &n : noms)
        for (char &c : n) c = (char)tolower((unsigned char)c);
    // Sorting again is needed because lowering the case can change the order: "A.VEC" sorts before
    // "a.dvc", but "a.vec" after it.
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"a.dvc", "a.vec", "b.dvc", "b.vec"}));
}

TEST_F(FusioVec, ThreeFilesChain)
{
    Capa("a", Doc(), kA);
    Capa("b", Doc(), kB);
    Capa("c", Doc(), "4 1\r\n30 30\r\n0 0\r\n");
    const char *entrades[] = {nullptr, nullptr, nullptr};
    // The strings are held in variables because the array keeps bare pointers, which would dangle
    // if taken from temporaries.
    std::string a = P("a.vec"), b = P("b.vec"), c = P("c.vec");
    entrades[0] = a.c_str(), entrades[1] = b.c_str(), entrades[2] = c.c_str();
    ASSERT_EQ(FusionaCapesVectorials(entrades, 3, P("o.vec").c_str(), 0), 0) << imgtest::Caixa();
    EXPECT_EQ(Fitxer("o.vec"),
              "1 2\r\n0 0\r\n1 1\r\n2 3\r\n5 5\r\n6 6\r\n7 7\r\n9 2\r\n20 20\n21 21\n4 1\r\n30 30\r\n0 0\r\n");
    // The second step merges the result of a and b, already under the output's name, with c, so
    // the title names o and not the first two inputs.
    EXPECT_EQ(Clau("o.dvc", "file title"), "Merge of " + P("o") + " and " + P("c"));
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.dvc", "a.vec", "b.dvc", "b.vec", "c.dvc", "c.vec", "o.dvc",
                                                   "o.vec"}));
}

// A chain that fails at its second merge leaves the older output as it was and nothing else.
TEST_F(FusioVec, FailedChainLeavesOldOutput)
{
    Capa("a", Doc(), kA);
    Capa("b", Doc(), kB);
    Doc dc;
    // a and b agree, so the first merge succeeds and the mismatch appears when c is reached.
    dc.objecte = "point";
    Capa("c", dc, "4 1\r\n30 30\r\n0 0\r\n");
    Capa("o", Doc(), "7 1\r\n1 1\r\n0 0\r\n");
    std::string a = P("a.vec"), b = P("b.vec"), c = P("c.vec");
    const char *entrades[] = {a.c_str(), b.c_str(), c.c_str()};
    EXPECT_EQ(FusionaCapesVectorials(entrades, 3, P("o.vec").c_str(), 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Object type inconsistence (line and point)\nbetween both input vector files");
    EXPECT_EQ(Fitxer("o.vec"), "7 1\r\n1 1\r\n0 0\r\n");
    // Had the first step reached the real output, the title would begin with "Merge of".
    EXPECT_EQ(Clau("o.dvc", "file title"), "Roads");
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.dvc", "a.vec", "b.dvc", "b.vec", "c.dvc", "c.vec", "o.dvc",
                                                   "o.vec"}));
}

TEST_F(FusioVec, RefusedOutputsAndInputs)
{
    Capa("a", Doc(), kA);
    Capa("b", Doc(), kB);
    std::string a = P("a.vec"), b = P("b.vec");
    const char *entrades[] = {a.c_str(), b.c_str()};
    // The two inputs the same file; the output over the second input (which it would destroy) or, in a
    // merge of layers, over any input.
    EXPECT_EQ(FusionaDosFitxersVec(a.c_str(), P("A.vec").c_str(), P("o.vec").c_str()), 1);
    EXPECT_EQ(imgtest::Caixa(), a + " and " + P("A.vec") + " files are the same file.");
    EXPECT_EQ(FusionaDosFitxersVec(a.c_str(), b.c_str(), b.c_str()), 1);
    EXPECT_EQ(imgtest::Caixa(), b + " and " + b + " files are the same file.");
    // Unlike the two-file merge, which extends its first input, the merge of layers refuses that
    // output too.
    EXPECT_EQ(FusionaCapesVectorials(entrades, 2, a.c_str(), 0), 1);
    EXPECT_EQ(imgtest::Caixa(), a + " and " + a + " files are the same file.");
    // A second input without documentation, and one whose last feature is cut short.
    tvtest::ResetUser();
    fs::remove(dir + "/b.dvc");
    EXPECT_EQ(FusionaDosFitxersVec(a.c_str(), b.c_str(), P("o.vec").c_str()), 1);
    EXPECT_EQ(imgtest::Caixa(), "Cannot open " + P("b.dvc") + " file.");
    // The header announces three vertices but two follow, with no end line. Capa also restores the
    // deleted documentation, so the merge gets as far as reading the vertices.
    Capa("b", Doc(), "9 3\r\n20 20\r\n21 21\r\n");
    EXPECT_EQ(FusionaDosFitxersVec(a.c_str(), b.c_str(), P("o.vec").c_str()), 1);
    EXPECT_EQ(imgtest::Caixa(), "Error reading " + b + ". File corrupted?");
    EXPECT_EQ(Fitxer("a.vec"), kA);
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.dvc", "a.vec", "b.dvc", "b.vec"}));
    // An upper-case extension is no kind: refused, saying so.
    tvtest::ResetUser();
    // Case matters in the extension here, whereas the two-file merge took "A.VEC" as its output.
    EXPECT_EQ(FusionaCapesVectorials(entrades, 2, P("o.VEC").c_str(), 0), 1);
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{"Wrong file extension 'VEC'."});
}

}  // namespace
}  // namespace fusio_vec_prova
