// What the library relies on from the system's files and code page, run alike on Linux (through the
// platform layer) and on Windows: names found without regard to case, a rename that never replaces, a
// replacement that does, read-only files, file searches with wildcards, Windows-1252 at the edges, and the
// run-time's own calls that the standards lack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/paths.h"
#include "general/fitxer.h"
#include "testenv.h"

namespace {

// A new folder of the test, in the product's path form.
std::string Carpeta(const std::string &nom, std::string *sistema = nullptr)
{
    std::string s = tvtest::NewFolder(nom);
    if (sistema) *sistema = s;
    return compat::WindowsPath(s);
}

std::string LlegeixFitxer(const std::string &cami)
{
    std::string text;
    if (FILE *f = ObreFitxer(cami.c_str(), "rb")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

TEST(Plataforma, ElsNomsEsTrobenSenseMirarMajuscules)
{
    std::string s;
    std::string c = Carpeta("majuscules", &s);
    tvtest::WriteFile(s + "/Sub/Fitxer.TXT", "x");
    for (const char *cami : {"\\Sub\\Fitxer.TXT", "\\sub\\fitxer.txt", "\\SUB\\FITXER.txt"}) {
        EXPECT_EQ(LlegeixFitxer(c + cami), "x") << cami;
        EXPECT_EQ(AccesFitxer((c + cami).c_str(), 0), 0) << cami;
    }
    EXPECT_EQ(AccesFitxer((c + "\\sub\\altre.txt").c_str(), 0), -1);
}

TEST(Plataforma, CanviarElNomNoReemplacaISubstituirSi)
{
    std::string s;
    std::string c = Carpeta("nom", &s);
    tvtest::WriteFile(s + "/a.txt", "vell");
    tvtest::WriteFile(s + "/b.txt", "nou");
    EXPECT_NE(CanviaNomFitxer((c + "\\b.txt").c_str(), (c + "\\a.txt").c_str()), 0);
    EXPECT_EQ(LlegeixFitxer(c + "\\a.txt"), "vell");
    EXPECT_EQ(LlegeixFitxer(c + "\\b.txt"), "nou");
    EXPECT_EQ(SubstitueixFitxer((c + "\\a.txt").c_str(), (c + "\\b.txt").c_str()), 0u);
    EXPECT_EQ(LlegeixFitxer(c + "\\a.txt"), "nou");
    EXPECT_EQ(AccesFitxer((c + "\\b.txt").c_str(), 0), -1);
    // A folder is not a file to delete.
    EXPECT_EQ(CreaDirectori((c + "\\dir").c_str()), 0);
    EXPECT_NE(EsborraFitxer((c + "\\dir").c_str()), 0);
    EXPECT_EQ(EsborraDirectori((c + "\\dir").c_str()), 0);
}

#ifdef _WIN32
// Windows keeps a file that another program reads from being replaced: the replace waits a moment for the
// reader, and a reader that stays gives a clear failure with both files as they were.
TEST(Plataforma, SubstituirUnFitxerQueUnAltreLlegeixFallaSenseTocarRes)
{
    std::string s;
    std::string c = Carpeta("llegit", &s);
    tvtest::WriteFile(s + "/a.txt", "vell");
    tvtest::WriteFile(s + "/b.txt", "nou");
    FILE *lector = ObreFitxer((c + "\\a.txt").c_str(), "rb");
    ASSERT_NE(lector, nullptr);
    EXPECT_EQ(SubstitueixFitxer((c + "\\a.txt").c_str(), (c + "\\b.txt").c_str()), DWORD(ERROR_SHARING_VIOLATION));
    fclose(lector);
    EXPECT_EQ(LlegeixFitxer(c + "\\a.txt"), "vell");
    EXPECT_EQ(AccesFitxer((c + "\\b.txt").c_str(), 0), -1);
}
#endif

TEST(Plataforma, ObrirPerCrearNoTrepitjaUnFitxerQueJaHiEs)
{
    std::string s;
    std::string c = Carpeta("exclusiu", &s);
    tvtest::WriteFile(s + "/hi_es.txt", "vell");
    for (const char *mode : {"wbx", "wxb", "w+bx", "a+bx"}) {
        EXPECT_EQ(ObreFitxer((c + "\\hi_es.txt").c_str(), mode), nullptr) << mode;
        EXPECT_EQ(LlegeixFitxer(c + "\\hi_es.txt"), "vell") << mode;
        std::string nou = c + "\\nou_" + std::to_string(mode[0] == 'a') + mode[1] + ".txt";
        FILE *f = ObreFitxer(nou.c_str(), mode);
        ASSERT_NE(f, nullptr) << mode;
        fputs("nou\n", f);
        fclose(f);
        EXPECT_EQ(LlegeixFitxer(nou), "nou\n") << mode; // binary: no carriage return added
    }
}

TEST(Plataforma, UnFitxerNomesDeLecturaNoEsPotEscriure)
{
    std::string s;
    std::string c = Carpeta("lectura", &s);
    tvtest::WriteFile(s + "/r.txt", "r");
    std::string f = c + "\\r.txt";
    EXPECT_EQ(AccesFitxer(f.c_str(), 2), 0);
    ASSERT_NE(PosaAtributsFitxer(f.c_str(), FILE_ATTRIBUTE_READONLY), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DonaAtributsFitxer(f.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(AccesFitxer(f.c_str(), 2), -1);
    EXPECT_EQ(AccesFitxer(f.c_str(), 4), 0);
    PosaAtributsFitxer(f.c_str(), FILE_ATTRIBUTE_NORMAL); // so that the folder can go
    EXPECT_EQ(AccesFitxer(f.c_str(), 2), 0);
}

TEST(Plataforma, CerquesAmbComodins)
{
    std::string s;
    std::string c = Carpeta("cerca", &s);
    for (const char *nom : {"a.txt", "B.Txt", "c.dat", "senseext", "d.txt.bak"}) tvtest::WriteFile(s + "/" + nom, "");
    struct Cas {
        const char *patro;
        std::vector<std::string> noms; // in lower case, sorted
    } casos[] = {
        {"*.TXT", {"a.txt", "b.txt"}},
        {"?.txt", {"a.txt", "b.txt"}},
        {"*.*", {"a.txt", "b.txt", "c.dat", "d.txt.bak", "senseext"}},
        {"*.bak", {"d.txt.bak"}},
        {"senseext", {"senseext"}},
        {"*.xyz", {}},
    };
    for (const Cas &cas : casos) {
        std::vector<std::string> trobats;
        BLOC_CERCA_FITXER bloc;
        std::string patro = c + "\\" + cas.patro;
        for (int r = CercaPrimerFitxerBloc(patro.c_str(), &bloc, 0); r == 0; r = CercaSeguentFitxerBloc(&bloc)) {
            std::string nom = bloc.dades.name;
            std::transform(nom.begin(), nom.end(), nom.begin(), [](unsigned char ch) { return char(tolower(ch)); });
            trobats.push_back(nom);
        }
        std::sort(trobats.begin(), trobats.end());
        EXPECT_EQ(trobats, cas.noms) << cas.patro;
    }
}

TEST(Plataforma, PaginaDeCodisAlsExtrems)
{
    struct Cas {
        const char *cp1252;
        const char *utf8;
    } casos[] = {
        {"abc", "abc"},
        {"\x80", "\xe2\x82\xac"},           // euro sign
        {"\xe0\xe7\xc9", "\xc3\xa0\xc3\xa7\xc3\x89"}, // àçÉ
        {"\x92\x96", "\xe2\x80\x99\xe2\x80\x93"},     // right quote, en dash
        {"\xff", "\xc3\xbf"},
    };
    for (const Cas &cas : casos) {
        EXPECT_EQ(compat::Utf8From1252(cas.cp1252), cas.utf8) << cas.cp1252;
        EXPECT_EQ(compat::Cp1252FromUtf8(cas.utf8), cas.cp1252) << cas.utf8;
    }
    // Characters the code page lacks become '?', never a look-alike letter.
    EXPECT_EQ(compat::Cp1252FromUtf8("a\xc4\x81z"), "a?z");      // a with macron
    EXPECT_EQ(compat::Cp1252FromUtf8("\xe4\xb8\xad"), "?");      // a CJK ideograph
}

TEST(Plataforma, LesCridesPropiesDelRunTime)
{
    // Case-blind compares fold ASCII letters only, and order on the lower case.
    struct Comparacio {
        const char *a, *b;
        size_t n;
        int signe;
    } comparacions[] = {
        {"Talvera.PAR", "talvera.par", 0, 0}, {"abc", "ABD", 0, -1}, {"ABD", "abc", 0, 1},
        {"Z", "[", 0, 1},   // 'z' > '[', although 'Z' < '['
        {"_", "A", 0, -1},  // '_' < 'a', although '_' > 'A'
        {"ab", "ABC", 0, -1}, {"ABCx", "abcy", 3, 0}, {"ab", "ABC", 3, -1}, {"x", "Y", 0, -1},
    };
    auto signe = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const Comparacio &c : comparacions) {
        int r = c.n ? _strnicmp(c.a, c.b, c.n) : _stricmp(c.a, c.b);
        EXPECT_EQ(signe(r), c.signe) << c.a << " " << c.b << " " << c.n;
    }
    // Letters beyond ASCII are not folded ("E" with and without an accent, in Windows-1252).
    EXPECT_NE(_stricmp("\xC9", "\xE9"), 0);

    // Stream positions past 4 GiB (a long has 32 bits on Windows), and the size of an open file.
    std::string s;
    std::string c = Carpeta("runtime", &s);
    FILE *f = ObreFitxer((c + "\\mida.bin").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    const int64_t lluny = (int64_t(1) << 32) + 7;
    EXPECT_EQ(_fseeki64(f, lluny, SEEK_SET), 0);
    EXPECT_EQ(_ftelli64(f), lluny) << "nothing is written there";
    ASSERT_EQ(_fseeki64(f, 0, SEEK_SET), 0);
    fputs("0123456789", f);
    ASSERT_EQ(fflush(f), 0);
    EXPECT_EQ(_chsize_s(_fileno(f), 4), 0);
    EXPECT_EQ(_chsize_s(_fileno(f), 6), 0);
    ASSERT_EQ(_fseeki64(f, 0, SEEK_END), 0);
    EXPECT_EQ(_ftelli64(f), 6);
    fclose(f);
    EXPECT_EQ(LlegeixFitxer(c + "\\mida.bin"), std::string("0123\0\0", 6)) << "grown with zeros";

    // The reentrant token and time calls.
    char text[] = ";a;;b c;";
    std::vector<std::string> trossos;
    char *estat = nullptr;
    for (char *t = strtok_s(text, "; ", &estat); t; t = strtok_s(nullptr, "; ", &estat)) trossos.push_back(t);
    EXPECT_EQ(trossos, (std::vector<std::string>{"a", "b", "c"}));
    time_t moment = 951782400; // 2000-02-29 00:00:00 UTC, a Tuesday
    struct tm tm {};
    ASSERT_EQ(gmtime_s(&tm, &moment), 0);
    EXPECT_EQ(tm.tm_year, 100);
    EXPECT_EQ(tm.tm_mon, 1);
    EXPECT_EQ(tm.tm_mday, 29);
    EXPECT_EQ(tm.tm_hour, 0);
    EXPECT_EQ(tm.tm_wday, 2);
    struct tm local {};
    EXPECT_EQ(localtime_s(&local, &moment), 0);
    EXPECT_EQ(local.tm_year, 100);
}

} // namespace
