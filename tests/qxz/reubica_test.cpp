// Path variables and the packing rules of file references: how a reference is written into a package
// (marks, variables, base folder), how a variable is resolved on the unpacking machine, and the folder
// common to a dataset's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "general/LecQXPar.h"
#include "general/fitxpar.h"
#include "qxz/qxm.h"
#include "qxz/reubica.h"
#include "ajuts_extreu.h"

namespace {

// Runs one packing rule on its own and returns the text it wrote, with the rule's return value
// left in *canvi. The null last argument means that no function for choosing a folder is given.
// ref is copied without a length check, so it must stay under 260 characters.
std::string AplicaRegla(FUNCIO_REUBICACIO_QXZ regla, const std::string &ref, const std::string &fitxer,
                        const void *arg, SECCIONS_QXZ *s, int *canvi)
{
    // Zeroed so that a rule which writes nothing gives an empty string and not leftover bytes.
    char sortida[260] = {};
    char r[260];
    std::strcpy(r, ref.c_str());
    *canvi = regla(sortida, r, fitxer.c_str(), arg, s, 0, nullptr);
    return sortida;
}

// One path variable and the sections structure that lists it. s.variables points at this object's
// own v, so a copy would still point into the original; the tests build it in place.
struct VariablesDeProva {
    VARIABLE_CAMI_QXZ v{};
    SECCIONS_QXZ s{};
    VariablesDeProva(const char *nom, const char *valor, std::vector<std::string> candidats = {})
    {
        v.nom = strdup(nom);
        // A null value stays null: the variable is known to the package but has no folder yet,
        // which is where the resolution cases start.
        v.valor = valor ? strdup(valor) : nullptr;
        v.n_candidats = uint32_t(candidats.size());
        // One slot more than the candidates, so the list is never a zero-byte allocation and ends
        // in a null pointer.
        v.candidats = static_cast<char **>(std::calloc(candidats.size() + 1, sizeof(char *)));
        for (size_t i = 0; i < candidats.size(); i++) v.candidats[i] = strdup(candidats[i].c_str());
        s.variables = &v;
        s.n_variables = 1;
    }
    ~VariablesDeProva() { AlliberaVariableCamiQXZ(&v); }
};

// What the chooser below answers, set before each case; an empty string means that the user picks
// nothing.
std::string carpeta_triada_prova;
int crides_tria_prova = 0;
// Plays the user choosing a folder. It counts the call, so that a test can tell whether the user
// was asked, and hands the folder over in directori_triat; 0 means nothing was chosen.
int TriaCarpetaProva(VARIABLE_CAMI_QXZ *v, const char *, intptr_t)
{
    crides_tria_prova++;
    if (carpeta_triada_prova.empty()) return 0;
    std::strcpy(v->directori_triat, carpeta_triada_prova.c_str());
    return 1;
}

} // namespace

TEST(PathVariables, PrefixesAndVariablesAreFoundWhateverTheSeparatorAndCase)
{
    // Eight characters cover "c:/dades" and match. In the next check the ninth character sets 'x'
    // against a separator, so a longer folder name is not taken for the folder.
    EXPECT_EQ(ComparaPrefixCami("c:/dades/x", "C:\\DADES", 8), 0);
    EXPECT_NE(ComparaPrefixCami("c:/dadesx", "C:\\DADES\\", 9), 0);
    // The value ends in a separator, yet the expected paths have just one after %DADES%.
    VariablesDeProva p("DADES", "c:\\dades\\");
    struct Cas {
        const char *cami;
        int dins;
        const char *amb_variable;
    };
    // "c:\dadesx" shares the letters but is another folder, and "c:\dades" is the folder itself
    // and not something inside it; both stay untouched.
    const Cas casos[] = {
        {"c:\\dades\\mapes\\m1.qxm", 1, "%DADES%\\mapes\\m1.qxm"},
        {"C:/Dades/mapes/m1.qxm", 1, "%DADES%\\mapes\\m1.qxm"},
        {"c:\\dadesx\\m1.qxm", 0, nullptr},
        {"c:\\dades", 0, nullptr},
    };
    for (const Cas &c : casos) {
        char b[260];
        std::strcpy(b, c.cami);
        // Asked before PosaVariableCami, which rewrites b in place.
        EXPECT_EQ(EsDinsVariableCami(b, &p.s), c.dins) << c.cami;
        EXPECT_EQ(PosaVariableCami(b, &p.s), c.dins) << c.cami;
        EXPECT_STREQ(b, c.amb_variable ? c.amb_variable : c.cami);
    }
    char b[260] = "c:\\dades\\x";
    EXPECT_EQ(PosaVariableCami(b, nullptr), 0);
    // The folder comes without a final separator, so the character after the prefix decides: '\'
    // in "C:\A\b.img" is inside, 'b' in "C:\Ab.img" is not.
    EXPECT_EQ(EsCamiDinsCarpetaText("C:\\A\\b.img", "c:\\a"), 1);
    EXPECT_EQ(EsCamiDinsCarpetaText("C:\\Ab.img", "c:\\a"), 0);
}

// Path prefixes compare as the C library compares text without regard to case, a separator of either kind
// matching the other.
TEST(PathVariables, PrefixComparisonOrdersAsTheCLibraryDoes)
{
    struct Cas {
        const char *a, *b;
        size_t n;
    };
    // Lengths beyond the text check that the comparison stops at the terminator: "abc" with 8 is
    // equal, while "ab" against "abc" with 3 sets the terminator against 'c' and is less.
    const Cas casos[] = {
        {"c:\\dades\\mapes\\m1.qxm", "C:\\DADES\\MAPES", 14}, {"c:\\dades\\mapes", "c:\\dades\\mapez", 14},
        {"c:\\dades\\mapez", "c:\\dades\\mapes", 14},        {"abc", "abc", 8},
        {"ab", "abc", 3},                                   {"abc", "ab", 3},
        {"ABd", "abC", 3},                                  {"x", "", 1},
        {"", "", 1},                                        {"Dades_1", "dades[1", 7},
    };
    for (const Cas &c : casos) {
        const int esperat = strncasecmp(c.a, c.b, c.n), obtingut = ComparaPrefixCami(c.a, c.b, c.n);
        // Only the sign is compared, since the C library promises no particular magnitude.
        // Together with the next check it tells less, equal and greater apart.
        EXPECT_EQ(obtingut < 0, esperat < 0) << c.a << " " << c.b;
        EXPECT_EQ(obtingut == 0, esperat == 0) << c.a << " " << c.b;
    }
    // strncasecmp cannot serve as the reference here, because it holds '/' and '\' to be
    // different. The length 11 takes in the terminator of the ten-character paths.
    const Cas separadors[] = {{"c:/dades/x", "C:\\DADES\\x", 11}, {"a\\b", "A/B", 3}, {"a/b/", "a\\b\\", 4}};
    for (const Cas &c : separadors) EXPECT_EQ(ComparaPrefixCami(c.a, c.b, c.n), 0) << c.a << " " << c.b;
}

TEST(PathVariables, TheCommonFolderOfADatasetLeavesSharedFoldersAside)
{
    struct Cas {
        std::vector<const char *> fitxers;
        const char *esperat;
    };
    // A known palette folder, so that the case with p.pal shows a shared file being left aside:
    // counted, it would pull the result from c:\a\b up to c:\.
    char *pal_abans = ParametresAplicacio.PalDir;
    char pal[] = "c:\\Talvera\\Palettes";
    ParametresAplicacio.PalDir = pal;
    // The first file is the main one. Files on another drive or without a full path do not move
    // the result. Folder names are compared with their case, so C:\A\B\y.img shares only the root
    // with c:\a\b\x.img, and a root keeps its backslash.
    const Cas casos[] = {
        {{"c:\\a\\b\\x.img", "c:\\a\\c\\y.img"}, "c:\\a"},
        {{"c:\\a\\x.img", "d:\\y.img"}, "c:\\a"},
        {{"c:\\x.img", "c:\\sub\\y.img"}, "c:\\"},
        {{"c:\\a\\b\\x.img", "c:\\Talvera\\Palettes\\p.pal"}, "c:\\a\\b"},
        {{"c:\\a\\b\\x.img"}, "c:\\a\\b"},
        // The file that parts first from the main one sets the folder, wherever it is in the list.
        {{"c:\\a\\b\\c\\x.img", "c:\\a\\b\\c\\y.img", "c:\\a\\z.img", "c:\\a\\b\\w.img"}, "c:\\a"},
        {{"c:\\a\\b\\x.img", "c:\\a\\b\\x.img.rel"}, "c:\\a\\b"},
        {{"c:\\a\\b\\x.img", "c:\\a\\b\\x.img", "c:\\a\\b\\x.im"}, "c:\\a\\b"},
        {{"c:\\a\\b\\x.img", "c:\\a\\b"}, "c:\\a"},
        {{"c:\\a\\b\\x.img", "x.img", "d:\\a\\b\\y.img"}, "c:\\a\\b"},
        {{"c:\\a\\b\\x.img", "C:\\A\\B\\y.img"}, "c:\\"},
    };
    for (const Cas &c : casos) {
        char b[260];
        const char *r = DonaCarpetaComunaFitxers(b, c.fitxers.data(), int32_t(c.fitxers.size()), 0);
        ASSERT_NE(r, nullptr) << c.esperat;
        EXPECT_STREQ(r, c.esperat);
    }
    const char *relatiu[] = {"x.img"};
    char b[260];
    // A main file without a full path has no folder to offer, whatever the last argument.
    EXPECT_EQ(DonaCarpetaComunaFitxers(b, relatiu, 1, 0), nullptr);
    EXPECT_EQ(DonaCarpetaComunaFitxers(b, relatiu, 1, 1), nullptr);
    ParametresAplicacio.PalDir = pal_abans;
}

TEST(PathVariables, PackingMarksReferencesOrPutsTheirVariableIn)
{
    // The files exist on disk because the rule looks for them: "no.img", which is not there, comes
    // back unmarked.
    std::string d = tvtest::NewFolder("regles_paquet");
    tvtest::WriteFile(d + "/img/x.img", "x");
    tvtest::WriteFile(d + "/dades/mapes/m1.qxm", "x");
    tvtest::WriteFile(d + "/doc/page.htm", "x");
    std::string s = W(d), m = s + "\\m.qxm";
    VariablesDeProva p("DADES", (s + "\\dades").c_str());
    struct Cas {
        FUNCIO_REUBICACIO_QXZ regla;
        const char *base;  // "S" the dataset's folder
        std::string ref;
        std::string esperat;
        int canvi;
    };
    // Without a base folder a relative reference becomes '*' and its full path, and a full one
    // gets '?'. With a base both shrink to '*' and the path below it. The CarpetaBase rule
    // shortens in the same way but adds no mark.
    const Cas casos[] = {
        {ReubicaReferenciaAPaquet, nullptr, "img\\x.img", "*" + s + "\\img\\x.img", 1},
        {ReubicaReferenciaAPaquet, nullptr, s + "\\img\\x.img", "?" + s + "\\img\\x.img", 1},
        {ReubicaReferenciaAPaquet, "S", "img\\x.img", "*img\\x.img", 1},
        {ReubicaReferenciaAPaquet, "S", s + "\\img\\x.img", "*img\\x.img", 1},
        {ReubicaReferenciaAPaquet, nullptr, "no.img", "no.img", 0},
        {ReubicaReferenciaAPaquet, nullptr, "doc\\page.htm#top", "doc\\page.htm#top", 0},
        {ReubicaReferenciaAPaquet, nullptr, "<Automatic>", "<Automatic>", 0},
        {ReubicaReferenciaAPaquet, nullptr, s + "\\dades\\mapes\\m1.qxm", "?%DADES%\\mapes\\m1.qxm", 1},
        {ReubicaReferenciaAPaquet, "S", s + "\\dades\\mapes\\m1.qxm", "*%DADES%\\mapes\\m1.qxm", 1},
        {ReubicaReferenciaAPaquetCarpetaBase, "S", s + "\\img\\x.img", "img\\x.img", 1},
        {ReubicaReferenciaAPaquetCarpetaBase, "S", "<Automatic>", "<Automatic>", 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.ref);
        int canvi = -1;
        // "S" in the table only says that a base is passed; its real path is known once the test
        // folder exists.
        std::string base = c.base ? s : std::string();
        EXPECT_EQ(AplicaRegla(c.regla, c.ref, m, c.base ? base.c_str() : nullptr, &p.s, &canvi), c.esperat);
        EXPECT_EQ(canvi, c.canvi);
    }
}

TEST(PathVariables, AVariableIsResolvedFromItsValueItsCandidatesOrTheUsersChoice)
{
    Taules();
    std::string d = tvtest::NewFolder("resol_variable");
    tvtest::WriteFile(d + "/c2/mapes/m1.qxm", "x");
    tvtest::WriteFile(d + "/par/mapes/m1.qxm", "x");
    tvtest::WriteFile(d + "/triada/mapes/m1.qxm", "x");
    // c1 is never created, so as a candidate it has to be passed over; c2 and triada do hold
    // mapes\m1.qxm.
    std::string c1 = W(d + "/c1"), c2 = W(d + "/c2"), triada = W(d + "/triada");
    tvtest::WriteFile(d + "/Talvera.par", "[VARIABLES_PATH]\r\nDADES_PAR=" + W(d + "/par") + "\r\n");
    std::string par = W(d + "/Talvera.par");
    char *par_abans = NomFitxerParametres;
    // The parameters file defines DADES_PAR alone, so only the third case can be settled from it.
    NomFitxerParametres = par.data();
    struct Cas {
        const char *nom;
        const char *valor;
        std::vector<std::string> candidats;
        std::string triada;
        int resolt;
        std::string esperat;
        int crides;
    };
    // The call count shows the order: value, candidates and parameters file settle the variable
    // without asking, and the user is asked once when they fail. If nothing is chosen, the text
    // keeps its %DADES_V%.
    const Cas casos[] = {
        {"DADES_V", nullptr, {c1, c2}, "", 1, c2 + "\\mapes\\m1.qxm", 0},
        {"DADES_V", c2.c_str(), {}, "", 1, c2 + "\\mapes\\m1.qxm", 0},
        {"DADES_PAR", nullptr, {c1}, "", 1, W(d + "/par") + "\\mapes\\m1.qxm", 0},
        {"DADES_V", nullptr, {c1}, triada, 1, triada + "\\mapes\\m1.qxm", 1},
        {"DADES_V", nullptr, {c1}, "", 0, "%DADES_V%\\mapes\\m1.qxm", 1},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.esperat);
        VariablesDeProva p(c.nom, c.valor, c.candidats);
        carpeta_triada_prova = c.triada;
        crides_tria_prova = 0;
        char b[260];
        std::snprintf(b, sizeof b, "%%%s%%\\mapes\\m1.qxm", c.nom);
        EXPECT_EQ(ResolVariableCami(b, &p.s, 0, TriaCarpetaProva), c.resolt);
        EXPECT_EQ(std::string(b), c.esperat);
        EXPECT_EQ(crides_tria_prova, c.crides);
        if (c.resolt) {
            EXPECT_NE(p.v.valor, nullptr) << "the value stays for the rest of the unpacking";
        }
    }
    // A variable that the package does not list is left unresolved.
    char b[260] = "%OTRA%\\x.img";
    VariablesDeProva p("DADES", "c:\\dades");
    EXPECT_EQ(ResolVariableCami(b, &p.s, 0, nullptr), 0);
    NomFitxerParametres = par_abans;
}

// What a found reference carried beyond its file goes back onto the rewritten one: an HTML part after '#',
// a table's "/R" switch and an argument mark; a plain reference, trimmed of its blanks, quotes and line end,
// carries nothing.
TEST(FileReferences, ARewrittenReferenceTakesBackItsPartSwitchAndMark)
{
    // The part after '#' returns only for HTML extensions, so "d/x.img#2" loses it. "/R3" at the
    // start is a switch, while the slash in "b/c.dbf" is a plain separator.
    struct Cas {
        const char *reescrita, *trobada, *extensio, *esperat;
    } casos[] = {
        {"dir\\a.htm", "a.htm#part ", "htm", "dir\\a.htm#part"},
        {"dir\\a.html", "A.HTML#Sec\r\n", "html", "dir\\a.html#Sec"},
        {"dir\\a.htm", "a.htm", "htm", "dir\\a.htm"},
        {"t\\b.dbf", "/R3 b.dbf", "dbf", "/R3t\\b.dbf"},
        {"t\\b.dbf", "b/c.dbf", "dbf", "t\\b.dbf"},
        {"c\\x.img", "<ARG=5>x.img", "img", "<ARG=5>c\\x.img"},
        {"c\\x.img", "x.img \"\r\n", "img", "c\\x.img"},
        {"c\\x.img", "d/x.img#2", "img", "c\\x.img"},
        {"c\\x.img", "x.img", nullptr, "c\\x.img"},
    };
    for (const Cas &c : casos) {
        char reescrita[260];
        std::snprintf(reescrita, sizeof reescrita, "%s", c.reescrita);
        RestitueixSufixReferencia(reescrita, c.trobada, c.extensio);
        EXPECT_STREQ(reescrita, c.esperat) << c.trobada;
    }
    // A rewritten reference is bounded to 259 characters either way.
    for (const char *trobada : {"x.img", "<ARG=1>x.img"}) {
        // The buffer starts full, with 259 characters. Putting the seven of "<ARG=1>" in front
        // would make 266, so the result has to be cut to fit.
        char reescrita[260];
        std::memset(reescrita, 'a', sizeof reescrita - 1);
        reescrita[259] = 0;
        RestitueixSufixReferencia(reescrita, trobada, "img");
        EXPECT_EQ(std::strlen(reescrita), 259u) << trobada;
    }
}
