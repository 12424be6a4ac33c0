/*
 * Tests the functions that read and write list files, edit string lists in memory and gather files
 * from folders. Lists come in two forms, separate and compact, and each has its own release
 * function, so the tests pair every list with the one that matches how it was built. The fixture
 * gives each test the folder in dir, where real files are written, and paths pass through W before
 * the functions under test see them. Results are copied into standard containers and compared
 * there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/llistcad.h"
#include "obre_taules.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

using tvtest::W;

// Copies the texts, so the result stays valid after the list is released. n may be smaller than
// the list's count, which lets a test compare only the first entries.
std::vector<std::string> Vector(char **llista, uint32_t n)
{
    std::vector<std::string> v;
    for (uint32_t i = 0; i < n; i++) v.push_back(llista[i]);
    return v;
}

class Llistes : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("lists");
    }
    std::string dir;
};

} // namespace

TEST_F(Llistes, ListFilesInBothForms)
{
    // 8 + 600 + 4 = 612 characters, well past the usual 260 of a Windows path, so a reader with a
    // buffer of that size would cut or split the line.
    std::string llarga = "C:\\data\\" + std::string(600, 'n') + ".img";
    tvtest::WriteFile(dir + "/lists/l.txt", "  \"C:\\data\\a.img\"  \r\n\r\n   \nb.img\n..\\up.img\n" + llarga + "\n");
    std::string cami = W(dir + "/lists/l.txt");
    std::string base = W(dir + "/lists");
    std::vector<std::string> esperat = {"C:\\data\\a.img", base + "\\b.img", W(dir) + "\\up.img"};

    uint32_t n = 0;
    char **separades = LlegeixLiniesFitxer(cami.c_str(), &n);
    ASSERT_NE(separades, nullptr);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(std::vector<std::string>(Vector(separades, 3)), esperat);
    EXPECT_EQ(std::string(separades[3]).size(), llarga.size()); // read whole
    AlliberaLlistaCadenesSeparades(separades, n);

    uint32_t mida = 0;
    tvtest::WriteFile(dir + "/lists/c.txt", "  \"C:\\data\\a.img\"  \r\n\r\nb.img\n..\\up.img\n");
    char **compacta = LlegeixLlistaNomsFitxers(W(dir + "/lists/c.txt").c_str(), &n, &mida);
    ASSERT_NE(compacta, nullptr);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(Vector(compacta, n), esperat);
    EXPECT_EQ(mida, 26000u);
    AlliberaLlistaCadenesCompacta(compacta);

    // The first line comes back as a heap string of its own, stripped of blanks and quotes like
    // the list entries, and the caller releases it with free.
    char *primera = LlegeixPrimeraLiniaFitxer(cami.c_str());
    EXPECT_STREQ(primera, "C:\\data\\a.img");
    free(primera);
    // With nothing but blank lines the two readers differ: the first-line reader returns null,
    // while the list reader returns a non-null list of 0 entries that still has to be released.
    // Neither counts as an error, so no message box appears.
    tvtest::WriteFile(dir + "/empty.txt", "\n  \n");
    EXPECT_EQ(LlegeixPrimeraLiniaFitxer(W(dir + "/empty.txt").c_str()), nullptr);
    separades = LlegeixLiniesFitxer(W(dir + "/empty.txt").c_str(), &n);
    ASSERT_NE(separades, nullptr);
    EXPECT_EQ(n, 0u);
    AlliberaLlistaCadenesSeparades(separades, n);
    EXPECT_TRUE(tvtest::User().boxes.empty());

    EXPECT_EQ(LlegeixLiniesFitxer(W(dir + "/missing.txt").c_str(), &n), nullptr);
    EXPECT_NE(tvtest::DarreraCaixa().find("Cannot open"), std::string::npos);
}

TEST_F(Llistes, WritingAListFile)
{
    std::string llista = W(dir + "/out/list.txt");
    fs::create_directories(dir + "/out");
    // Both names are stored relative to the list's folder, out: the first lies below it, the
    // second needs one step up. Only the first contains a blank, so only it gets quotes.
    std::string a = W(dir + "/out/sub/a b.img"), b = W(dir + "/other/c.img");
    char *noms[] = {(char *)a.c_str(), (char *)b.c_str()};
    EXPECT_EQ(EscriuLlistaNomsFitxers(llista.c_str(), noms, 2, 0), 0);
    // A text file: CR LF line ends, as a Windows program writes them.
    EXPECT_EQ(tvtest::ReadFile(dir + "/out/list.txt"), "\"sub\\a b.img\"\r\n..\\other\\c.img\r\n");
    // Reading the file back must give the full paths again, which ties the writer's quoting and
    // relative names to the reader's rules.
    uint32_t n = 0;
    char **llegida = LlegeixLiniesFitxer(llista.c_str(), &n);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(Vector(llegida, n), (std::vector<std::string>{a, b}));
    AlliberaLlistaCadenesSeparades(llegida, n);

    // A last argument of 1 keeps the full paths. The exact match also shows that the earlier
    // content is replaced, not appended to.
    EXPECT_EQ(EscriuLlistaNomsFitxers(llista.c_str(), noms, 2, 1), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/out/list.txt"), "\"" + a + "\"\r\n" + b + "\r\n");
    EXPECT_EQ(EscriuLlistaNomsFitxers(W(dir + "/no/such/list.txt").c_str(), noms, 2, 0), 1);
}

TEST_F(Llistes, BuildingAndChangingLists)
{
    uint32_t n = 0, mida = 0;
    char **c = CreaLlistaCadenesCompacta("first", &n, &mida);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(n, 1u);
    // Five letters plus the terminating zero.
    EXPECT_EQ(mida, 6u);
    // Each append may move the block: every element must still point at its own text.
    for (int i = 0; i < 200; i++) ASSERT_EQ(AfegeixALlistaCadenesCompacta(("text" + std::to_string(i)).c_str(), &c, &n, &mida), 0);
    ASSERT_EQ(n, 201u);
    EXPECT_STREQ(c[0], "first");
    for (int i = 0; i < 200; i++) EXPECT_EQ(std::string(c[i + 1]), "text" + std::to_string(i));
    AlliberaLlistaCadenesCompacta(c);

    // An append can also start from a null list with a count of 0, and the size pointer may be
    // null when the caller doesn't track it.
    char **buida = nullptr;
    n = 0;
    EXPECT_EQ(AfegeixALlistaCadenesCompacta("only", &buida, &n, nullptr), 0);
    EXPECT_EQ(Vector(buida, n), (std::vector<std::string>{"only"}));
    AlliberaLlistaCadenesCompacta(buida);

    char **s = nullptr;
    n = 0;
    std::string f1 = W(dir + "/f1.txt"), f2 = W(dir + "/f2.txt");
    tvtest::WriteFile(dir + "/f1.txt", "1");
    tvtest::WriteFile(dir + "/f2.txt", "2");
    // Names the same file as f1 through a detour and in capitals, so it matches only if dots are
    // folded and case is ignored.
    std::string f1b = W(dir) + "\\sub\\..\\F1.TXT";
    char *tres[] = {(char *)f1.c_str(), (char *)f2.c_str(), (char *)f1b.c_str()};
    EXPECT_EQ(AfegeixCadenesALlista(tres, 3, &s, &n), 0);
    EXPECT_EQ(n, 3u);
    // Entries 0 and 2 are the same file, and the index of the earlier one is returned. Limited to
    // the first two entries there is no repeat, hence -1.
    EXPECT_EQ(CercaFitxerRepetitLlista(s, n), 0);
    EXPECT_EQ(CercaFitxerRepetitLlista(s, 2), -1);
    EXPECT_EQ(TreuFitxerDeLlista(f1.c_str(), &s, &n), 0);
    EXPECT_EQ(Vector(s, n), (std::vector<std::string>{f2, f1b})); // only the first of the two goes
    EXPECT_EQ(TreuFitxerDeLlista(W(dir + "/none").c_str(), &s, &n), 1);
    EXPECT_EQ(TreuFitxerDeLlista(f2.c_str(), &s, &n), 0);
    // Here f1 removes the entry spelled as f1b. Taking out the last entry releases the list and
    // leaves a null pointer with a count of 0, so no release call follows; a further removal just
    // returns 1.
    EXPECT_EQ(TreuFitxerDeLlista(f1.c_str(), &s, &n), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(TreuFitxerDeLlista(f1.c_str(), &s, &n), 1);
    AlliberaLlistaCadenesSeparades(nullptr, 0);
    AlliberaLlistaCadenesCompacta(nullptr);
}

TEST_F(Llistes, CollectingFiles)
{
    for (const char *f : {"a.img", "b.IMG", "c.txt", "sub/d.img", "sub/deeper/e.img", "sub/f.txt"})
        tvtest::WriteFile(dir + "/data/" + f, "x");
    // A folder whose name fits *.img: it must be explored when recursing but never listed as a
    // file.
    fs::create_directories(dir + "/data/empty.img");
    std::string base = W(dir + "/data");

    // A set is used because the order in which files are found is not part of the contract.
    auto Recull = [&](const std::string &patro, int recursiu) {
        char **llista = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(AfegeixFitxersALlista(&llista, &n, patro.c_str(), recursiu), 0);
        std::set<std::string> noms(llista, llista + n);
        AlliberaLlistaCadenesSeparades(llista, n);
        return noms;
    };
    EXPECT_EQ(Recull(base, 0), (std::set<std::string>{base + "\\a.img", base + "\\b.IMG", base + "\\c.txt"}));
    EXPECT_EQ(Recull(base + "\\*.img", 0), (std::set<std::string>{base + "\\a.img", base + "\\b.IMG"}));
    EXPECT_EQ(Recull(base + "\\*.img", 1),
              (std::set<std::string>{base + "\\a.img", base + "\\b.IMG", base + "\\sub\\d.img", base + "\\sub\\deeper\\e.img"}));
    EXPECT_EQ(Recull(base, 1).size(), 6u);

    char **compacta = nullptr;
    uint32_t n = 0, mida = 0;
    std::vector<std::string> avisos;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches
    // it through the first user pointer.
    auto progres = [](void *a, void *, const char *text) { ((std::vector<std::string> *)a)->push_back(text); };
    EXPECT_EQ(AfegeixFitxersALlistaCompacta(&compacta, &n, &mida, (base + "\\*.txt").c_str(), 1, &avisos, nullptr, progres), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::set<std::string>(compacta, compacta + n), (std::set<std::string>{base + "\\c.txt", base + "\\sub\\f.txt"}));
    AlliberaLlistaCadenesCompacta(compacta);
    ASSERT_EQ(avisos.size(), 4u); // the folder, its two sub-folders and the empty.img folder
    EXPECT_EQ(avisos[0], "Exploring " + base + "\\*.txt...");
}
