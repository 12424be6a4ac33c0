#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "compat/target.h"
#include "general/codipag.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/ini_ambit.h"
#include "obre_taules.h"
#include "file_size_limit.h"
#include "testenv.h"
#include "unprivileged.h"

namespace fs = std::filesystem;

namespace {

using tvtest::W;

class Perfil : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("ini");
    }
    void TearDown() override { DesaTotsFitxersINI(); }

    // A profile file with the given text; its Windows path.
    std::string Fitxer(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(dir + "/" + nom, text);
        return W(dir + "/" + nom);
    }
    std::string Disc(const std::string &nom) { return tvtest::ReadFile(dir + "/" + nom); }
    static std::string Valor(const std::string &cami, const char *seccio, const char *clau, const char *def = "<def>")
    {
        char b[1024];
        LlegeixCadenaINI(seccio, clau, def, b, sizeof b, cami.c_str());
        return b;
    }
    static void Buida(const std::string &cami) { EscriuCadenaINI(nullptr, nullptr, nullptr, cami.c_str()); }
    // A list of NUL-ended names as a vector.
    static std::vector<std::string> Llista(const char *b)
    {
        std::vector<std::string> v;
        for (const char *p = b; *p; p += strlen(p) + 1) v.push_back(p);
        return v;
    }
    std::string dir;
};

} // namespace

TEST_F(Perfil, CommentsQuotesAndOrderSurviveAWriteBack)
{
    std::string f = Fitxer("a.ini", ";head\n\n[A]\nk = \" v \"\n");
    EXPECT_EQ(Valor(f, "A", "k"), " v ");
    ASSERT_EQ(EscriuCadenaINI("A", "k", "x", f.c_str()), 1);
    ASSERT_EQ(EscriuCadenaINI("A", "k", "\" v \"", f.c_str()), 1); // the quotes of a value are removed
    Buida(f);
    EXPECT_EQ(Disc("a.ini"), ";head\r\n\r\n[A]\r\nk=\" v \"\r\n");

    // A file in the written form comes back byte for byte.
    std::string text = "; top\r\n\r\n[Zeta]\r\n; about b\r\nb=2\r\na=1\r\n\r\n; second\r\n\r\n[Alfa]\r\nq=\"'x'\"\r\n"
                       "e=\"\"\"\"\r\n=empty name\r\n\r\ntrailing words\r\n";
    std::string g = Fitxer("b.ini", text);
    EXPECT_EQ(Valor(g, "alfa", "Q"), "'x'");
    EXPECT_EQ(Valor(g, "Alfa", "e"), "\"\"");
    EXPECT_EQ(Valor(g, "Alfa", ""), "empty name");
    ASSERT_EQ(EscriuCadenaINI("Zeta", "b", "3", g.c_str()), 1);
    ASSERT_EQ(EscriuCadenaINI("Zeta", "b", "2", g.c_str()), 1);
    Buida(g);
    EXPECT_EQ(Disc("b.ini"), text);
}

TEST_F(Perfil, QuotedAndUnquotedValuesAsRead)
{
    std::string f = Fitxer("q.ini", "[S]\na='x'\nb=\"\"\nc=\"y\nd=  spaced  \ne=\"'\"\n");
    struct Cas {
        const char *clau, *valor;
    } casos[] = {{"a", "x"}, {"b", "\"\""}, {"c", "\"y"}, {"d", "spaced"}, {"e", "'"}};
    for (const Cas &c : casos) EXPECT_EQ(Valor(f, "S", c.clau), c.valor) << c.clau;
}

TEST_F(Perfil, MissingFilesSectionsAndKeysGiveTheDefault)
{
    std::string f = W(dir + "/none.ini");
    char b[64];
    DWORD necessari = 99;
    EXPECT_EQ(LlegeixCadenaINIAmbMida("S", "k", "  dflt  ", b, sizeof b, f.c_str(), &necessari), 4u);
    EXPECT_STREQ(b, "dflt");
    EXPECT_EQ(necessari, 0u);
    EXPECT_FALSE(fs::exists(dir + "/none.ini"));

    std::string g = Fitxer("g.ini", "[S]\nk=value\n");
    EXPECT_EQ(LlegeixCadenaINIAmbMida("S", "x", "dflt", b, sizeof b, g.c_str(), &necessari), 4u);
    EXPECT_EQ(necessari, 5u);
    EXPECT_EQ(LlegeixCadenaINIAmbMida("T", "k", "dflt", b, sizeof b, g.c_str(), &necessari), 4u);
    EXPECT_EQ(LlegeixCadenaINIAmbMida(" S ", " k ", "dflt", b, sizeof b, g.c_str(), &necessari), 5u);
    EXPECT_STREQ(b, "value");
    EXPECT_EQ(necessari, 6u);
    EXPECT_EQ(LlegeixCadenaINI("S", "k", "", b, 4, g.c_str()), 3u);
    EXPECT_STREQ(b, "val");
    EXPECT_TRUE(tvtest::User().boxes.empty());

    // Writing to a missing file creates it when it is flushed, not before.
    EXPECT_EQ(EscriuCadenaINI("New", "k", "v", f.c_str()), 1);
    EXPECT_FALSE(fs::exists(dir + "/none.ini"));
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()), 0);
    EXPECT_EQ(Disc("none.ini"), "[New]\r\nk=v\r\n");
    // Flushing a file that is not cached does nothing.
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, W(dir + "/other.ini").c_str()), 1);
    EXPECT_FALSE(fs::exists(dir + "/other.ini"));
}

TEST_F(Perfil, ListsOfSectionsAndKeys)
{
    std::string f = Fitxer("l.ini", "[B]\nz=1\ny=2\n[A]\nx=3\n");
    char b[64];
    EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", b, sizeof b, f.c_str()), 4u);
    EXPECT_EQ(Llista(b), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(LlegeixCadenaINI("B", nullptr, "", b, sizeof b, f.c_str()), 4u);
    EXPECT_EQ(Llista(b), (std::vector<std::string>{"z", "y"}));

    // Cut: size - 2 and two NULs at the end; GPPS_QL gives the whole list.
    char c[4];
    EXPECT_EQ(LlegeixCadenaINI("B", nullptr, "", c, sizeof c, f.c_str()), 2u);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[3], 0);
    char *llarg = nullptr;
    EXPECT_EQ(GPPS_QL("B", nullptr, "", c, sizeof c, f.c_str(), &llarg), 4u);
    ASSERT_NE(llarg, nullptr);
    EXPECT_EQ(Llista(llarg), (std::vector<std::string>{"z", "y"}));
    free(llarg);
    EXPECT_EQ(GPPS_QL("A", "x", "", c, 2, f.c_str(), &llarg), 1u);
    ASSERT_NE(llarg, nullptr);
    EXPECT_STREQ(llarg, "3");
    free(llarg);
    EXPECT_EQ(GPPS_QL("A", "x", "", c, sizeof c, f.c_str(), &llarg), 1u);
    EXPECT_EQ(llarg, nullptr);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    GPPS_QL("A", nullptr, "", c, 1, f.c_str(), &llarg);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);

    uint32_t n = 0;
    char **seccions = DonaLlistaSeccionsINI(f.c_str(), &n);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(seccions[0], "B");
    EXPECT_STREQ(seccions[1], "A");
    AlliberaLlistaSeccionsINI(seccions);
    char **claus = DonaLlistaClausINI(f.c_str(), "missing", &n);
    EXPECT_EQ(n, 0u);
    AlliberaLlistaClausINI(claus);

    // Many long names: more than the first 512-byte read.
    for (int i = 0; i < 60; i++) EscriuCadenaINI(("Section_with_a_long_name_" + std::to_string(i)).c_str(), "k", "v", f.c_str());
    seccions = DonaLlistaSeccionsINI(f.c_str(), &n);
    ASSERT_EQ(n, 62u);
    EXPECT_STREQ(seccions[61], "Section_with_a_long_name_59");
    AlliberaLlistaSeccionsINI(seccions);

    char **amb = DonaLlistaSeccionsAmbPrefix(f.c_str(), &n, "section_with_a_long_name_1", 1);
    ASSERT_EQ(n, 11u);
    EXPECT_STREQ(amb[0], "");
    EXPECT_STREQ(amb[1], "0");
    AlliberaLlistaCadenes(amb, n);
    amb = DonaLlistaSeccionsAmbSufix(f.c_str(), &n, "_59", 0);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(amb[0], "Section_with_a_long_name_59");
    AlliberaLlistaCadenes(amb, n);
    amb = DonaLlistaSeccionsAmbPrefix(f.c_str(), &n, "nothing", 0);
    ASSERT_NE(amb, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(amb[0], nullptr);
    AlliberaLlistaCadenes(amb, n);
    char *primera = DonaPrimeraSeccioAmbPrefix(f.c_str(), "SECTION_", 1);
    EXPECT_STREQ(primera, "with_a_long_name_0");
    free(primera);
}

TEST_F(Perfil, KeyTestsAndNumberedKeys)
{
    std::string f = Fitxer("k.ini", "[S]\nsentinel=@#&%$|``|$%&#@\nFitxer1=a\nFitxer2=b\nFitxer4=d\nN1=x\nN2=\nN3=z\n[Buida]\n");
    EXPECT_EQ(HiHaClauINI("S", "Fitxer1", f.c_str()), 1);
    EXPECT_EQ(HiHaClauINI("S", "Fitxer3", f.c_str()), 0);
    EXPECT_EQ(HiHaClauINI("S", "sentinel", f.c_str()), 0);
    EXPECT_EQ(HiHaSeccioINI("S", f.c_str()), 1);
    EXPECT_EQ(HiHaSeccioINI("Buida", f.c_str()), 0);
    EXPECT_EQ(CompteClausNumeradesINI("S", "Fitxer", f.c_str(), 0), 2);
    EXPECT_EQ(CompteClausNumeradesINI("S", "N", f.c_str(), 0), 1);
    EXPECT_EQ(CompteClausNumeradesINI("S", "N", f.c_str(), 1), 3);

    EXPECT_EQ(EsborraClausNumerades("S", "Fitxer", f.c_str(), 1, 10), 0);
    EXPECT_EQ(HiHaClauINI("S", "Fitxer2", f.c_str()), 0);
    EXPECT_EQ(HiHaClauINI("S", "Fitxer4", f.c_str()), 1); // the deletion stops at the first missing key

    std::string g = Fitxer("n.ini", "[P0]\na=1\n[P1]\na=1\n[P2]\nb=2\n[P4]\nc=3\n");
    EXPECT_EQ(CompteSeccionsNumeradesINI("P", g.c_str()), 2);
    EXPECT_EQ(CompteSeccionsNumerades0INI("P", g.c_str()), 3);
    EXPECT_EQ(EsborraSeccionsNumerades("P", g.c_str(), 1, 9), 0);
    EXPECT_EQ(CompteSeccionsNumerades0INI("P", g.c_str()), 1);
    EXPECT_EQ(HiHaSeccioINI("P4", g.c_str()), 1);
}

// Keys asked together: found as a single read finds them (case, blanks around the name, an empty value),
// none for a missing section or file.
TEST_F(Perfil, KeysAskedTogetherAreFoundAsOneByOne)
{
    std::string f = Fitxer("p.ini", "[Capa]\nNomFitxer=t.dbf\nPALETA=p.pal\n  Buida =\n[Altra]\nArcSource=a\n");
    const char *claus[] = {"NomFitxer", "Paleta", "Buida", " nomfitxer ", "ArcSource", "TaulaSimbols"};
    struct Cas {
        std::string fitxer;
        const char *seccio;
        std::vector<int> presents;
    } casos[] = {
        {f, "Capa", {1, 1, 1, 1, 0, 0}},
        {f, " capa", {1, 1, 1, 1, 0, 0}},
        {f, "Altra", {0, 0, 0, 0, 1, 0}},
        {f, "Cap", {0, 0, 0, 0, 0, 0}},
        {W(dir + "/no_hi_es.ini"), "Capa", {0, 0, 0, 0, 0, 0}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.seccio);
        uint8_t presents[std::size(claus)];
        std::memset(presents, 7, sizeof presents);
        ClausPresentsINI(c.seccio, claus, uint32_t(std::size(claus)), presents, c.fitxer.c_str());
        for (size_t k = 0; k < std::size(claus); k++) EXPECT_EQ(presents[k], c.presents[k]) << claus[k];
    }
    EXPECT_EQ(Valor(f, "Capa", "Buida"), "") << "a key with an empty value is there";
}

// Files of a few sections and sections of a few keys, and of many (six names and two more make eight): a
// name is found whatever its case, a name of the same length that differs is not, and of two sections of
// one name the later one is read.
TEST_F(Perfil, NamesAreFoundAmongFewAndManySectionsAndKeys)
{
    for (int n : {1, 3, 6, 7, 30}) {
        SCOPED_TRACE(n);
        std::string text;
        for (int s = 1; s <= n; s++) {
            text += "[Sec" + std::to_string(s) + "]\n";
            for (int k = 1; k <= n; k++) text += "Clau" + std::to_string(k) + "=" + std::to_string(s) + "." + std::to_string(k) + "\n";
            text += "Ab=ab\naC=ac\n";
        }
        text += "[ASSOCIAT]\nf=x\n[ASSOCIAT]\nf=y\n";
        std::string f = Fitxer("n" + std::to_string(n) + ".ini", text);
        struct Cas {
            std::string seccio, clau, esperat;
        } casos[] = {
            {"Sec1", "Clau1", "1.1"},
            {"SEC1", "clau1", "1.1"},
            {"sec" + std::to_string(n), "CLAU" + std::to_string(n), std::to_string(n) + "." + std::to_string(n)},
            {"Sec" + std::to_string((n + 1) / 2), "Clau" + std::to_string((n + 1) / 2), std::to_string((n + 1) / 2) + "." + std::to_string((n + 1) / 2)},
            {"Sec1", "ab", "ab"},
            {"Sec1", "AC", "ac"},
            {"Sec1", "Ad", "<def>"},
            {"Sec1", "Clau0", "<def>"},
            {"Sec0", "Clau1", "<def>"},
            {"Sec" + std::to_string(n + 1), "Clau1", "<def>"},
            {"associat", "f", "y"},
            {"ASSOCIAX", "f", "<def>"},
        };
        for (const Cas &c : casos) {
            EXPECT_EQ(Valor(f, c.seccio.c_str(), c.clau.c_str()), c.esperat) << c.seccio << " " << c.clau;
            const char *clau = c.clau.c_str();
            uint8_t present = 7;
            ClausPresentsINI(c.seccio.c_str(), &clau, 1, &present, f.c_str());
            EXPECT_EQ(present, c.esperat != "<def>" ? 1 : 0) << c.seccio << " " << c.clau;
        }
        Buida(f);
    }
}

TEST_F(Perfil, NamesOfOneLengthDifferingOnlyInTheCaseOfTheirLastLetterAreOneName)
{
    // Numbered sections and keys of one length side by side, some told apart only by the case of their last
    // letter (an accented one among them: "\xF3" and "\xD3" are o and O with an acute accent): those are one
    // name, merged as repeated sections and keys are, and found under either case.
    std::string f = Fitxer("ultima.ini", "[Banda1]\nv=1\n[Banda2]\nv=2\n[BandaA]\nv=a\nnomA=primer\nnom1=u\n"
                                         "[Seccio\xF3]\nv=accent\n[BANDAa]\nw=A\nNOMa=segon\n[SECCIO\xD3]\nw=2\n");
    struct Cas {
        const char *seccio, *clau, *esperat;
    } casos[] = {
        {"banda1", "v", "1"},        {"BANDA2", "V", "2"},         {"bandaa", "v", "a"},
        {"BandaA", "w", "A"},        {"bandaA", "noma", "primer"}, {"BANDAA", "NOM1", "u"},
        {"Banda3", "v", "<def>"},    {"BandaB", "v", "<def>"},     {"bandaa", "nomb", "<def>"},
        {"SECCIO\xF3", "v", "accent"}, {"seccio\xD3", "w", "2"},    {"Seccioo", "v", "<def>"},
    };
    for (int vegada = 0; vegada < 2; vegada++) {
        for (const Cas &c : casos) EXPECT_EQ(Valor(f, c.seccio, c.clau), c.esperat) << c.seccio << " " << c.clau;
        char b[256];
        LlegeixCadenaINI(nullptr, nullptr, "", b, sizeof b, f.c_str());
        EXPECT_EQ(Llista(b), (std::vector<std::string>{"Banda1", "Banda2", "BandaA", "Seccio\xF3"}));
        Buida(f); // and again from the merged form written back
    }
    EXPECT_EQ(Disc("ultima.ini"), "[Banda1]\r\nv=1\r\n\r\n[Banda2]\r\nv=2\r\n\r\n[BandaA]\r\nv=a\r\nnomA=primer\r\n"
                                  "nom1=u\r\nw=A\r\n\r\n[Seccio\xF3]\r\nv=accent\r\nw=2\r\n");
}

TEST_F(Perfil, ReadsGoingBackAndForthBetweenSectionsFindEachOne)
{
    // Readers alternate between two sections, then turn to others; sections removed and added in between
    // move the places of the rest.
    std::string f = Fitxer("alterna.ini", "[Llista]\nn=2\n[Registre1]\nnom=u\n[Registre2]\nnom=dos\n"
                                          "[ASSOCIAT]\nf=x\n[ASSOCIAT]\nf=y\n[Zeta]\nz=1\n");
    struct Cas {
        const char *seccio, *clau, *esperat;
    } primers[] = {
        {"Llista", "n", "2"},      {"Registre1", "nom", "u"},   {"Llista", "n", "2"},     {"Registre1", "nom", "u"},
        {"Registre2", "nom", "dos"}, {"Llista", "n", "2"},     {"Registre2", "nom", "dos"}, {"ASSOCIAT", "f", "y"},
        {"Zeta", "z", "1"},        {"ASSOCIAT", "f", "y"},      {"Zeta", "z", "1"},       {"Registre3", "nom", "<def>"},
        {"Zeta", "z", "1"},        {"registre1", "NOM", "u"},
    };
    for (const Cas &c : primers) EXPECT_EQ(Valor(f, c.seccio, c.clau), c.esperat) << c.seccio << " " << c.clau;
    // A section removed before the two read last, and one added after them.
    ASSERT_EQ(EscriuCadenaINI("Llista", nullptr, nullptr, f.c_str()), 1);
    ASSERT_EQ(EscriuCadenaINI("Registre0", "nom", "zero", f.c_str()), 1);
    Cas despres[] = {
        {"Zeta", "z", "1"},          {"registre1", "nom", "u"},     {"Zeta", "z", "1"},        {"Llista", "n", "<def>"},
        {"Registre0", "nom", "zero"}, {"Registre1", "nom", "u"},     {"Registre0", "nom", "zero"}, {"Registre2", "nom", "dos"},
        {"ASSOCIAT", "f", "y"},       {"Registre2", "nom", "dos"},   {"ASSOCIAT", "f", "y"},
    };
    for (const Cas &c : despres) EXPECT_EQ(Valor(f, c.seccio, c.clau), c.esperat) << c.seccio << " " << c.clau;
    Buida(f);

    // Many sections visited again in a jumbled order, in either case, before and after one of them goes.
    std::string text;
    for (int i = 1; i <= 40; i++) text += "[Sec" + std::to_string(i) + "]\nv=s" + std::to_string(i) + "\n";
    std::string g = Fitxer("moltes.ini", text);
    for (int volta = 0; volta < 3; volta++) {
        if (volta == 2) {
            ASSERT_EQ(EscriuCadenaINI("Sec20", nullptr, nullptr, g.c_str()), 1);
        }
        for (int k = 0; k < 80; k++) {
            int i = (k * 7) % 40 + 1;
            std::string nom = (k % 3 ? "Sec" : "SEC") + std::to_string(i);
            std::string esperat = volta == 2 && i == 20 ? "<def>" : "s" + std::to_string(i);
            EXPECT_EQ(Valor(g, nom.c_str(), "v"), esperat) << nom << " " << volta;
        }
    }
    Buida(g);
}

TEST_F(Perfil, UnchangedValuesAreNotWritten)
{
    std::string f = Fitxer("u.ini", "[S]\nk=v\n");
    EXPECT_EQ(Valor(f, "S", "k"), "v");
    EXPECT_EQ(EscriuCadenaINI("S", "k", "v", f.c_str()), 1);
    // Another program changes the file; the flush has nothing to write and asks nothing.
    tvtest::WriteFile(dir + "/u.ini", "[S]\nk=other\n");
    Buida(f);
    EXPECT_EQ(Disc("u.ini"), "[S]\nk=other\n");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(Perfil, PathsThatNameTheSameFileShareOneEntry)
{
    std::string f = Fitxer("Mixed.ini", "[S]\nk=v\n");
    std::string upper = f;
    for (char &c : upper) c = (char)toupper((unsigned char)c);
    std::string amb_punts = W(dir) + "\\sub\\..\\Mixed.ini";
    EXPECT_EQ(EscriuCadenaINI("S", "k", "changed", f.c_str()), 1);
    EXPECT_EQ(Valor(upper, "S", "k"), "changed");
    EXPECT_EQ(Valor(amb_punts, "S", "k"), "changed");
    EXPECT_EQ(DonaFitxerINIMemoria(upper.c_str(), 0), DonaFitxerINIMemoria(f.c_str(), 0));
    OblidaFitxerINI(upper.c_str());
    EXPECT_EQ(Valor(f, "S", "k"), "v"); // dropped without being written
}

TEST_F(Perfil, DuplicateSectionsAreMergedExceptAssociat)
{
    std::string f = Fitxer("d.ini", "[Dades]\na=1\n[Altra]\nz=0\n; about the second\n[DADES]\nb=2\n"
                                    "[ASSOCIAT]\nf=x\n[ASSOCIAT]\nf=y\n");
    EXPECT_EQ(Valor(f, "dades", "a"), "1");
    EXPECT_EQ(Valor(f, "dades", "b"), "2");
    char b[256];
    LlegeixCadenaINI(nullptr, nullptr, "", b, sizeof b, f.c_str());
    EXPECT_EQ(Llista(b), (std::vector<std::string>{"Dades", "Altra", "ASSOCIAT", "ASSOCIAT"}));
    Buida(f); // the merged form is written back without being asked
    EXPECT_EQ(Disc("d.ini"), "[Dades]\r\na=1\r\n; about the second\r\nb=2\r\n\r\n[Altra]\r\nz=0\r\n\r\n"
                             "[ASSOCIAT]\r\nf=x\r\n\r\n[ASSOCIAT]\r\nf=y\r\n");
}

TEST_F(Perfil, RepeatedAssociatSectionsKeepTheirKeysWhenAnotherKeyIsWritten)
{
    // Each is written back with its own keys in their order: paired with one section of the cache, the
    // second lost the keys the first lacks and got them back after the others.
    std::string f = Fitxer("a.ini", "[ASSOCIAT]\nf=x\n[ASSOCIAT]\ng=y\nf=z\n=\n");
    EXPECT_EQ(EscriuCadenaINI("Altra", "k", "v", f.c_str()), 1);
    Buida(f);
    EXPECT_EQ(Disc("a.ini"), "[ASSOCIAT]\r\nf=x\r\n\r\n[ASSOCIAT]\r\ng=y\r\nf=z\r\n=\r\n\r\n[Altra]\r\nk=v\r\n");
}

TEST_F(Perfil, ARepeatedSectionNameFindsTheLastOfThemWhateverWasTouchedBefore)
{
    // A name read finds the last section of that name, also after the file was written back (which
    // touches each of them).
    std::string f = Fitxer("h.ini", "[ASSOCIAT]\n[]\n[A]\n[ASSOCIAT]\nd=v\n");
    EXPECT_EQ(Valor(f, "ASSOCIAT", "d"), "v");
    EXPECT_EQ(EscriuCadenaINI("Fuzz", "Key", "value", f.c_str()), 1);
    EXPECT_EQ(Valor(f, "ASSOCIAT", "d"), "v");
    Buida(f);
    EXPECT_EQ(Valor(f, "ASSOCIAT", "d"), "v");
}

TEST_F(Perfil, ALiteralValueIsStoredAsGiven)
{
    // The argument rules trim a value and take off a pair of quotes around it; a literal value keeps both.
    std::string f = Fitxer("lit.ini", "");
    for (const char *v : {"'''", "'x'", "\"a\"", " x ", "\t\"y\" ", "plain", "''", "'"}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(EscriuCadenaLiteralINI("S", "k", v, f.c_str()), 1);
        EXPECT_EQ(Valor(f, "S", "k"), v);
        Buida(f);
        EXPECT_EQ(Valor(f, "S", "k"), v); // and from the file written back
    }
    EXPECT_EQ(EscriuCadenaLiteralINI("S", "k", nullptr, f.c_str()), 1);
    EXPECT_EQ(Valor(f, "S", "k"), "<def>");
}

TEST_F(Perfil, DuplicateKeysKeepTheFirstOccurrence)
{
    std::string f = Fitxer("dk.ini", "[S]\na=1\n-SEPARA-=\nb=x\n-SEPARA-=\na=2\nB=x\n");
    EXPECT_EQ(Valor(f, "S", "a"), "1");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u); // only for the key whose values differ
    EXPECT_NE(tvtest::DarreraCaixa().find("(a)"), std::string::npos);
    Buida(f);
    EXPECT_EQ(Disc("dk.ini"), "[S]\r\na=1\r\n-SEPARA-=\r\nb=x\r\n-SEPARA-=\r\n");
}

// A large profile read afresh (its blocks larger than the reserve of blocks kept between reads) lies in
// large pages: their first writes cost a fault per 2 MiB instead of one per 4 KiB. Read again, it finds its
// blocks. With small pages, and every block asked of the system afresh at every read, those faults (the
// system clearing every page) were most of the time of reading such a file, seconds at 100 MB, and made
// reading grow much faster than the file. Counted (large pages mapped, blocks asked for), not timed.
TEST_F(Perfil, ReadingALargeProfileUsesLargePagesAndKeepsItsBlocks)
{
    std::string thp = tvtest::ReadFile("/sys/kernel/mm/transparent_hugepage/enabled");
    ASSERT_TRUE(thp.find("[always]") != std::string::npos || thp.find("[madvise]") != std::string::npos)
        << "transparent huge pages are off on this machine (" << thp << "): the pages counted here need them";
    // The process's memory in large pages, in bytes.
    auto grans = [] {
        std::string s = tvtest::ReadFile("/proc/self/smaps_rollup");
        size_t p = s.find("AnonHugePages:");
        return p == std::string::npos ? -1.0 : 1024.0 * std::atof(s.c_str() + p + 14);
    };
    ASSERT_GE(grans(), 0) << "no AnonHugePages in /proc/self/smaps_rollup";
    const int n = 300000;
    std::string text;
    text.reserve(size_t(n) * 110);
    for (int s = 0; s < n; s++) {
        std::string i = std::to_string(s);
        text += "[SECCIO_" + i + "]\r\nClau0=Valor 0 de la seccio " + i + ", un text prou llarg\r\nClau1=Valor 1 de la seccio " +
                i + ", un text prou llarg\r\n\r\n";
    }
    const double mida = double(text.size());
    std::string f = Fitxer("gran.ini", text);
    text.clear();
    text.shrink_to_fit();
    // No block of an earlier read is kept: every block of this one is asked of the system.
    AlliberaCacheINI();
    const double abans = grans();
    EXPECT_EQ(Valor(f, "SECCIO_123456", "Clau1"), "Valor 1 de la seccio 123456, un text prou llarg");
    // The text alone takes the file's size; the section and key arrays about as much again.
    EXPECT_GE(grans() - abans, mida) << "bytes in large pages after reading a file of " << mida << " bytes";
    OblidaFitxerINI(f.c_str());
    // Its blocks (far more than the 64 MB that the reserve keeps of smaller files) are kept for it: read
    // again, it asks the system for none.
    const uint64_t blocs = BlocsDemanatsINI();
    EXPECT_EQ(Valor(f, "SECCIO_299999", "Clau0"), "Valor 0 de la seccio 299999, un text prou llarg");
    EXPECT_EQ(BlocsDemanatsINI() - blocs, 0u) << "large blocks asked of the system by the second read";
    OblidaFitxerINI(f.c_str());
    AlliberaCacheINI();
}

// Merging repeated section and key names moves each record at most once: a large profile whose names
// repeat here and there costs in proportion to its size. Counted, not timed: moving the rest of the array
// after each merge moved about (records x repeats) of them, millions in these files.
TEST_F(Perfil, MergingRepeatedNamesMovesEachRecordAtMostOnce)
{
    const int n = 4000;
    struct Cas {
        const char *nom;
        std::string text;
        uint64_t registres; // sections or keys in the file
        const char *seccio, *clau, *esperat;
    };
    // Every fourth section appears again at the end with a key of its own.
    std::string seccions;
    for (int i = 0; i < n; i++) seccions += "[S" + std::to_string(i) + "]\na=" + std::to_string(i) + "\n";
    for (int i = 0; i < n; i += 4) seccions += "[S" + std::to_string(i) + "]\nb=segon " + std::to_string(i) + "\n";
    // One section whose every fourth key appears again at the end, with another value.
    std::string claus = "[K]\n";
    for (int i = 0; i < n; i++) claus += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    for (int i = 0; i < n; i += 4) claus += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    const Cas casos[] = {
        {"seccions.ini", seccions, uint64_t(n + n / 4), "S2000", "b", "segon 2000"},
        {"seccions.ini", seccions, uint64_t(n + n / 4), "S2000", "a", "2000"},
        {"claus.ini", claus, uint64_t(n + n / 4), "K", "k2000", "2000"},
        {"claus.ini", claus, uint64_t(n + n / 4), "K", "k3999", "3999"},
    };
    for (const Cas &c : casos) {
        std::string f = Fitxer(c.nom, c.text);
        uint64_t abans = RegistresMogutsINI();
        EXPECT_EQ(Valor(f, c.seccio, c.clau), c.esperat) << c.nom;
        uint64_t moguts = RegistresMogutsINI() - abans;
        EXPECT_LE(moguts, c.registres) << c.nom << ": records moved while merging";
        OblidaFitxerINI(f.c_str());
    }
}

TEST_F(Perfil, RepeatedSeparatorKeysKeepTheirValuesThroughAWriteBack)
{
    // Old RELs carry their field separators as repeated "-SEPARA-" keys, each before its field.
    const std::string antic = "[S]\r\n-SEPARA-=a\r\nF1=x\r\n-SEPARA-=b\r\nF2=y\r\n-SEPARA-=c\r\nF3=z\r\n\r\n[T]\r\nk=1\r\n";
    std::string f = Fitxer("sep.ini", antic);
    ASSERT_EQ(EscriuCadenaINI("T", "k", "2", f.c_str()), 1); // another section
    Buida(f);
    std::string esperat = antic;
    esperat.replace(esperat.find("k=1"), 3, "k=2");
    EXPECT_EQ(Disc("sep.ini"), esperat);
    ASSERT_EQ(EscriuCadenaINI("S", "F2", "w", f.c_str()), 1); // the same section
    Buida(f);
    esperat.replace(esperat.find("F2=y"), 4, "F2=w");
    EXPECT_EQ(Disc("sep.ini"), esperat);

    // Another process changes the second separator and drops the third: each occurrence takes the
    // file's own.
    EXPECT_EQ(Valor(f, "S", "F1"), "x");
    tvtest::WriteFile(dir + "/sep.ini", "[S]\r\n-SEPARA-=a\r\nF1=x\r\n-SEPARA-=B\r\nF2=w\r\nF3=z\r\n\r\n[T]\r\nk=2\r\n");
    ASSERT_EQ(EscriuCadenaINI("T", "k", "3", f.c_str()), 1);
    Buida(f);
    EXPECT_EQ(Disc("sep.ini"), "[S]\r\n-SEPARA-=a\r\nF1=x\r\n-SEPARA-=B\r\nF2=w\r\nF3=z\r\n\r\n[T]\r\nk=3\r\n");
}

TEST_F(Perfil, DeletingKeysAndSectionsKeepsTheirComments)
{
    std::string f = Fitxer("del.ini", "[S]\n; about c\nc=3\n; about a\na=1\nb=2\n\n; about T\n[T]\nt=1\n\n; about U\n[U]\nu=1\n");
    EXPECT_EQ(EscriuCadenaINI("S", "a", nullptr, f.c_str()), 1); // its comment goes to b, next by name
    EXPECT_EQ(EscriuCadenaINI("S", "missing", nullptr, f.c_str()), 1);
    EXPECT_EQ(EscriuCadenaINI("T", nullptr, nullptr, f.c_str()), 1); // its comment goes to U
    EXPECT_EQ(EscriuCadenaINI("Missing", nullptr, nullptr, f.c_str()), 1);
    Buida(f);
    EXPECT_EQ(Disc("del.ini"), "[S]\r\n; about c\r\nc=3\r\n; about a\r\nb=2\r\n\r\n; about T\r\n; about U\r\n\r\n[U]\r\nu=1\r\n");
}

TEST_F(Perfil, TextWithoutSectionsIsKept)
{
    std::string f = Fitxer("c.ini", "; only\n; comments\n");
    EXPECT_EQ(EscriuCadenaINI("S", "k", "v", f.c_str()), 1);
    Buida(f);
    EXPECT_EQ(Disc("c.ini"), "; only\r\n; comments\r\n\r\n[S]\r\nk=v\r\n");
}

TEST_F(Perfil, WholeSections)
{
    std::string f = Fitxer("s.ini", "; first\n[A]\nx=1\n[B]\n; kb\nk= \" q \"\nj=2\n");
    char b[64];
    DWORD necessari = 0;
    EXPECT_EQ(LlegeixSeccioINI("B", b, sizeof b, f.c_str(), &necessari), 12u);
    EXPECT_EQ(Llista(b), (std::vector<std::string>{"k=\" q \"", "j=2"}));
    EXPECT_GE(necessari, 13u);
    EXPECT_EQ(LlegeixSeccioINI("B", b, 6, f.c_str(), nullptr), 4u);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(LlegeixSeccioINI("missing", b, sizeof b, f.c_str(), nullptr), 0u);
    EXPECT_EQ(LlegeixSeccioINI("B", b, 1, f.c_str(), nullptr), 0u);

    // The keys become those of the list; the section keeps its place and comment.
    const char lista[] = "n=1\0; about m\0m = 'two'\0\0";
    EXPECT_EQ(EscriuSeccioINI("A", lista, f.c_str()), 1);
    EXPECT_EQ(EscriuSeccioINI("C", "c=3\0", f.c_str()), 1);
    EXPECT_EQ(Valor(f, "A", "x"), "<def>");
    EXPECT_EQ(Valor(f, "A", "m"), "two");
    EXPECT_EQ(CanviaNomSeccioINI("Renamed", "B", f.c_str()), 0);
    EXPECT_EQ(CanviaNomSeccioINI("X", "Missing", f.c_str()), 0);
    Buida(f);
    EXPECT_EQ(Disc("s.ini"), "; first\r\n\r\n[A]\r\nn=1\r\n; about m\r\nm=two\r\n\r\n[C]\r\nc=3\r\n\r\n[Renamed]\r\nk=\" q \"\r\nj=2\r\n");
}

TEST_F(Perfil, RenamingASectionLargerThanTheFileOnDisk)
{
    std::string f = Fitxer("r.ini", "[Old]\na=1\n");
    std::string llarg(5000, 'v');
    EXPECT_EQ(EscriuCadenaINI("Old", "b", llarg.c_str(), f.c_str()), 1);
    EXPECT_EQ(CanviaNomSeccioINI("New", "Old", f.c_str()), 0);
    EXPECT_EQ(Valor(f, "New", "a"), "1");
    char *tot = nullptr;
    char curt[8];
    GPPS_QL("New", "b", "", curt, sizeof curt, f.c_str(), &tot);
    ASSERT_NE(tot, nullptr);
    EXPECT_EQ(std::string(tot), llarg);
    free(tot);
}

TEST_F(Perfil, CopyingASectionToAnotherFile)
{
    std::string origen = Fitxer("src.ini", "[S]\na=1\nb=2\n[T]\nt=0\n");
    std::string desti = Fitxer("dst.ini", "[S]\nb=old\nc=3\n");
    EXPECT_EQ(CopiaSeccioINIAFitxer("S", desti.c_str(), origen.c_str(), 1), 0);
    EXPECT_EQ(Valor(desti, "S", "a"), "1");
    EXPECT_EQ(Valor(desti, "S", "b"), "2");
    EXPECT_EQ(Valor(desti, "S", "c"), "3");
    EXPECT_EQ(HiHaSeccioINI("S", origen.c_str()), 0);

    std::string e = Fitxer("e.ini", "[A]\na=1\n[B]\n[C]\n\n[D]\nd=1\n");
    EsborraSeccionsBuidesINI(e.c_str());
    Buida(e);
    EXPECT_EQ(Disc("e.ini"), "[A]\r\na=1\r\n\r\n[D]\r\nd=1\r\n");
}

TEST_F(Perfil, AFileChangedOnDiskIsNotOverwrittenWithoutAsking)
{
    std::string f = Fitxer("ch.ini", "[S]\nk=v\n");
    EXPECT_EQ(EscriuCadenaINI("S", "k", "mine", f.c_str()), 1);
    struct stat st {};
    stat((dir + "/ch.ini").c_str(), &st);
    tvtest::WriteFile(dir + "/ch.ini", "[S]\nk=theirs\n");
    struct timespec t[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, 0}};
    utimensat(AT_FDCWD, (dir + "/ch.ini").c_str(), t, 0);
    tvtest::User().QueueAnswer(IDCANCEL);
    Buida(f);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("has been modified"), std::string::npos);
    EXPECT_EQ(Disc("ch.ini"), "[S]\nk=theirs\n");
    // The entry stays cached and changed; a later flush asks again.
    tvtest::User().QueueAnswer(IDOK);
    Buida(f);
    EXPECT_EQ(Disc("ch.ini"), "[S]\r\nk=mine\r\n");
}

TEST_F(Perfil, WriteBackReplacesTheFileWhole)
{
    std::string f = Fitxer("w.ini", "[S]\nk=v\n");
    chmod((dir + "/w.ini").c_str(), 0640);
    EXPECT_EQ(EscriuCadenaINI("S", "k", "new", f.c_str()), 1);
    Buida(f);
    EXPECT_EQ(Disc("w.ini"), "[S]\r\nk=new\r\n");
    struct stat st {};
    stat((dir + "/w.ini").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int fitxers = 0;
    for (auto &e : fs::directory_iterator(dir)) fitxers += e.path().filename() != "w.ini";
    EXPECT_EQ(fitxers, 0); // no temporary file left behind

    {
        tvtest::Unprivileged nobody(dir);
        chmod((dir + "/w.ini").c_str(), 0440);
        EXPECT_EQ(EscriuCadenaINI("S", "k", "refused", f.c_str()), 1);
        tvtest::ResetUser();
        Buida(f);
        EXPECT_EQ(Disc("w.ini"), "[S]\r\nk=new\r\n");
        EXPECT_EQ(tvtest::User().boxes.size(), 1u);
        OblidaFitxerINI(f.c_str());
    }
}

TEST_F(Perfil, MalformedFilesAreReportedAndLeftAlone)
{
    struct Cas {
        std::string text;
        const char *missatge;
    } casos[] = {
        {"[S\nk=v\n", "is not closed"},
        {std::string("[S]\nk=v\0w\n", 10), "Wrong file format"},
    };
    int i = 0;
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string nom = "bad" + std::to_string(i++) + ".ini";
        std::string f = Fitxer(nom, c.text);
        EXPECT_EQ(Valor(f, "S", "k"), "<def>");
        EXPECT_EQ(EscriuCadenaINI("S", "k", "x", f.c_str()), 0);
        Buida(f);
        EXPECT_EQ(Disc(nom), c.text);
        ASSERT_FALSE(tvtest::User().boxes.empty());
        EXPECT_NE(tvtest::User().boxes.front().text.find(c.missatge), std::string::npos) << tvtest::User().boxes.front().text;
    }
    // A "]" in free text before the first section is only text.
    std::string g = Fitxer("free.ini", "note] here\n[S]\nk=v\n");
    EXPECT_EQ(Valor(g, "S", "k"), "v");
}

TEST_F(Perfil, LongLinesAndJunkSurvive)
{
    std::string valor(100000, 'L');
    std::string f = Fitxer("long.ini", "[S]\nk=" + valor + "\n[T]\n" + std::string(70000, ';') + "\nt=1\n");
    char curt[16];
    char *tot = nullptr;
    GPPS_QL("S", "k", "", curt, sizeof curt, f.c_str(), &tot);
    ASSERT_NE(tot, nullptr);
    EXPECT_EQ(std::string(tot), valor);
    free(tot);
    EXPECT_EQ(Valor(f, "T", "t"), "1");

    // Random bytes (no NUL): read without harm, and an unchanged file is not rewritten.
    std::mt19937 rng(11);
    for (int prova = 0; prova < 20; prova++) {
        std::string brossa(2000, ' ');
        for (char &c : brossa) {
            c = (char)(rng() % 255 + 1);
            if (rng() % 7 == 0) c = "[]=;\n\r"[rng() % 6];
        }
        std::string nom = "junk" + std::to_string(prova) + ".ini";
        std::string g = Fitxer(nom, brossa);
        tvtest::User().answers_required = false;
        char b[64];
        LlegeixCadenaINI(nullptr, nullptr, "", b, sizeof b, g.c_str());
        FITXER_INI *e = DonaFitxerINIMemoria(g.c_str(), 0);
        bool canviat = e && e->modificat;
        Buida(g);
        if (!canviat) {
            EXPECT_EQ(Disc(nom), brossa);
        }
    }
}

TEST_F(Perfil, ACtrlZInTheFileLosesNothingOnWriteBack)
{
    std::string f = Fitxer("z.ini", "[S]\r\na=1\r\nnote=x\x1Ay\r\n\r\n[T]\r\nb=2\r\n");
    EXPECT_EQ(Valor(f, "S", "note"), "x\x1Ay");
    EXPECT_EQ(Valor(f, "T", "b"), "2");
    ASSERT_EQ(EscriuCadenaINI("S", "a", "3", f.c_str()), 1);
    Buida(f);
    EXPECT_EQ(Disc("z.ini"), "[S]\r\na=3\r\nnote=x\x1Ay\r\n\r\n[T]\r\nb=2\r\n");
}

TEST_F(Perfil, LineEndsInsideValuesCannotBreakTheFile)
{
    std::string f = Fitxer("le.ini", "[S]\n");
    EXPECT_EQ(EscriuCadenaINI("S", "k", "a\n[Other]\nz=1", f.c_str()), 1);
    Buida(f);
    EXPECT_EQ(Valor(f, "S", "k"), "a [Other] z=1");
    EXPECT_EQ(HiHaSeccioINI("Other", f.c_str()), 0);
}

TEST_F(Perfil, TextFilesInCodePage850)
{
    EstableixJocsCaracPerDefecte("850", "850");
    std::string f = Fitxer("oem.ini", "[S]\nk=caf\x82\n");
    EXPECT_EQ(Valor(f, "S", "k"), "caf\xE9");
    EXPECT_EQ(EscriuCadenaINI("S", "n", "\xE0", f.c_str()), 1);
    Buida(f);
    EstableixJocsCaracPerDefecte("1252", "850");
    EXPECT_EQ(Disc("oem.ini"), "[S]\r\nk=caf\x82\r\nn=\x85\r\n");
}

TEST_F(Perfil, TheLeastRecentlyUsedFileIsEvictedWhenTheCacheIsFull)
{
    std::string primer = Fitxer("f0.ini", "[S]\nk=0\n");
    EXPECT_EQ(EscriuCadenaINI("S", "k", "changed", primer.c_str()), 1);
    for (int i = 1; i < 3128; i++) {
        std::string cami = Fitxer("f" + std::to_string(i) + ".ini", "[S]\nk=" + std::to_string(i) + "\n");
        ASSERT_EQ(Valor(cami, "S", "k"), std::to_string(i));
    }
    EXPECT_EQ(Disc("f0.ini"), "[S]\nk=0\n"); // 3,128 files: all still cached
    ASSERT_EQ(Valor(Fitxer("one_more.ini", "[S]\nk=m\n"), "S", "k"), "m");
    EXPECT_EQ(Disc("f0.ini"), "[S]\r\nk=changed\r\n");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(Perfil, TextAfterAHeaderStaysText)
{
    // Text after "]" belongs to the first key's comment (or to what follows): written on a line of its
    // own it must not turn into a key or a section.
    std::string f = Fitxer("h.ini", "[A] x=1 [B]\nk=v\n[C] y=2\n");
    EXPECT_EQ(EscriuCadenaINI("A", "k", "w", f.c_str()), 1);
    Buida(f);
    EXPECT_EQ(Disc("h.ini"), "[A]\r\n;x=1 [B]\r\nk=w\r\n\r\n[C]\r\n\r\n;y=2\r\n");
    EXPECT_EQ(HiHaClauINI("A", "x", f.c_str()), 0);
    EXPECT_EQ(HiHaSeccioINI("C", f.c_str()), 0);
    EXPECT_EQ(HiHaSeccioINI("B", f.c_str()), 0);
}

TEST_F(Perfil, SeparatorsAndTheLinuxFormNameOneEntry)
{
    std::string f = Fitxer("sep.ini", "[S]\nk=v\n");
    std::string barres = f;
    for (char &c : barres)
        if (c == '\\') c = '/';
    std::string linux_path = dir + "/sep.ini";
    EXPECT_EQ(EscriuCadenaINI("S", "a", "1", f.c_str()), 1);
    EXPECT_EQ(EscriuCadenaINI("S", "b", "2", barres.c_str()), 1);
    EXPECT_EQ(EscriuCadenaINI("S", "c", "3", linux_path.c_str()), 1);
    EXPECT_EQ(DonaFitxerINIMemoria(barres.c_str(), 0), DonaFitxerINIMemoria(f.c_str(), 0));
    EXPECT_EQ(DonaFitxerINIMemoria(linux_path.c_str(), 0), DonaFitxerINIMemoria(f.c_str(), 0));
    DesaTotsFitxersINI();
    EXPECT_EQ(Disc("sep.ini"), "[S]\r\nk=v\r\na=1\r\nb=2\r\nc=3\r\n");
}

TEST_F(Perfil, AByteOrderMarkAndBareCarriageReturnsHideNoKey)
{
    struct Cas {
        const char *text;
    } casos[] = {{"\xEF\xBB\xBF[S]\nk=v\nj=w\n"}, {"[S]\rk=v\rj=w\r"}, {"\xEF\xBB\xBF[S]\r\nk=v\r\nj=w\r\n"},
                 {"; nota\r[S]\rk=v\r\nj=w"}, {"\xEF\xBB\xBF\xEF\xBB\xBF[S]\nk=v\nj=w\n"}};
    int n = 0;
    for (const Cas &c : casos) {
        std::string nom = "m" + std::to_string(n++) + ".ini";
        std::string f = Fitxer(nom, c.text);
        EXPECT_EQ(Valor(f, "S", "k"), "v") << c.text;
        EXPECT_EQ(Valor(f, "S", "j"), "w") << c.text;
        EXPECT_EQ(EscriuCadenaINI("S", "z", "1", f.c_str()), 1);
        Buida(f);
        std::string disc = Disc(nom);
        EXPECT_NE(disc.find("\nk=v\r\nj=w\r\n"), std::string::npos) << disc;
        EXPECT_EQ(disc.find(";k"), std::string::npos) << disc;
        OblidaFitxerINI(f.c_str());
        EXPECT_EQ(Valor(f, "S", "z"), "1") << disc;
    }
}

TEST_F(Perfil, ACommentLineWithAByteOrderMarkHidesNoSectionOnceWrittenFirst)
{
    // Past the first line the mark is text, kept in the header's comment; written back, that comment opens
    // the file, where a mark is dropped: it must not turn into a header that swallows the sections after it.
    struct Cas {
        const char *text;
    } casos[] = {{"\n\xEF\xBB\xBF[S\n[A]\nk=v\n"}, {"\r\n\xEF\xBB\xBF\xEF\xBB\xBF[S]\r\n[A]\r\nk=v\r\n"},
                 {"\n\xEF\xBB\xBFk=x\n[A]\nk=v\n"}};
    int n = 0;
    for (const Cas &c : casos) {
        std::string nom = "bom" + std::to_string(n++) + ".ini";
        std::string f = Fitxer(nom, c.text);
        EXPECT_EQ(EscriuCadenaINI("A", "j", "w", f.c_str()), 1);
        Buida(f);
        OblidaFitxerINI(f.c_str());
        std::string disc = Disc(nom);
        EXPECT_EQ(Valor(f, "A", "k"), "v") << disc;
        EXPECT_EQ(Valor(f, "A", "j"), "w") << disc;
        EXPECT_EQ(HiHaSeccioINI("S", f.c_str()), 0) << disc;
        EXPECT_NE(disc.find("\xEF\xBB\xBF"), std::string::npos) << disc;
    }
}

// What a profile holds in memory grows with its size: twice the sections, of one key each, take about twice
// the room for keys.
TEST_F(Perfil, MemoryGrowsLinearlyWithTheSectionCount)
{
    auto capacitat = [&](const std::string &nom, int seccions) {
        std::string text;
        for (int i = 0; i < seccions; i++) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
        std::string f = Fitxer(nom, text);
        EXPECT_EQ(Valor(f, ("S" + std::to_string(seccions - 1)).c_str(), "k"), std::to_string(seccions - 1));
        FITXER_INI *fi = DonaFitxerINIMemoria(f.c_str(), 0);
        size_t total = 0;
        for (uint32_t i = 0; fi && i < fi->n_seccions; i++) total += fi->seccions[i].capacitat_claus;
        OblidaFitxerINI(f.c_str());
        return (double)total;
    };
    double petit = capacitat("s1.ini", 2000), gran = capacitat("s2.ini", 4000);
    EXPECT_GT(petit, 0);
    EXPECT_LT(gran / petit, 2.5);
}

TEST_F(Perfil, WriteBackKeepsLinksAndFallsBackToWritingInPlace)
{
    // Through a link: the file it points to gets the new text, the link stays a link.
    std::string f = Fitxer("real.ini", "[S]\nk=v\n");
    fs::create_symlink(dir + "/real.ini", dir + "/enllac.ini");
    std::string enllac = W(dir + "/enllac.ini");
    EXPECT_EQ(EscriuCadenaINI("S", "k", "nou", enllac.c_str()), 1);
    Buida(enllac);
    EXPECT_TRUE(fs::is_symlink(dir + "/enllac.ini"));
    EXPECT_EQ(Disc("real.ini"), "[S]\r\nk=nou\r\n");

    // A folder where no file can be made, a file that can be written: written in place.
    std::string tancada = dir + "/tancada";
    tvtest::WriteFile(tancada + "/p.ini", "[S]\nk=v\n");
    tvtest::Unprivileged nobody(dir);
    chmod(tancada.c_str(), 0555);
    int prova = open((tancada + "/prova").c_str(), O_CREAT | O_WRONLY, 0644);
    EXPECT_LT(prova, 0) << "the folder still takes new files";
    if (prova >= 0) close(prova), unlink((tancada + "/prova").c_str());
    std::string p = W(tancada + "/p.ini");
    EXPECT_EQ(EscriuCadenaINI("S", "k", "nou", p.c_str()), 1);
    Buida(p);
    EXPECT_EQ(tvtest::ReadFile(tancada + "/p.ini"), "[S]\r\nk=nou\r\n");
    EXPECT_TRUE(tvtest::User().boxes.empty()) << tvtest::DarreraCaixa();
    chmod(tancada.c_str(), 0755);
}

TEST_F(Perfil, AFailedWriteAtTheEndIsReported)
{
    std::string f = Fitxer("final.ini", "[S]\nk=v\n");
    EXPECT_EQ(EscriuCadenaINI("S", "k", std::string(8000, 'x').c_str(), f.c_str()), 1);
    // A file-size limit stands for a full disk.
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(1024, [] {
                  AlliberaCacheINI(); // what the program's end runs
                  ASSERT_EQ(tvtest::User().boxes.size(), 1u);
                  EXPECT_NE(tvtest::User().boxes[0].text.find("final.ini"), std::string::npos);
              }),
              0);
    EXPECT_EQ(Disc("final.ini"), "[S]\nk=v\n");
    OblidaFitxerINI(f.c_str());
}

TEST_F(Perfil, WriteBackKeepsOwnerGroupAndMode)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    std::string f = Fitxer("altre.ini", "[S]\nk=v\n");
    ASSERT_EQ(chown((dir + "/altre.ini").c_str(), 65534, 65534), 0);
    chmod((dir + "/altre.ini").c_str(), 0604);
    EXPECT_EQ(EscriuCadenaINI("S", "k", "nou", f.c_str()), 1);
    Buida(f);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/altre.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Disc("altre.ini"), "[S]\r\nk=nou\r\n");
}

// Two processes writing distinct keys of one file at the same time, flushing after every write or once at
// the end: each write-back takes in what the other wrote, and no key is lost.
TEST_F(Perfil, TwoProcessesWritingOneFileLoseNoKey)
{
    struct Cas {
        bool buida_cada_cop;
        int claus;
    };
    const Cas casos[] = {{true, 300}, {false, 1000}};
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.buida_cada_cop ? "a flush after every write" : "one flush at the end");
        std::string f = Fitxer("dos.ini", "; shared\n[S]\nbase=1\n");
        int barrera[2];
        ASSERT_EQ(pipe(barrera), 0);
        pid_t fills[2];
        for (int p = 0; p < 2; p++) {
            fills[p] = fork();
            ASSERT_GE(fills[p], 0);
            if (fills[p] == 0) {
                close(barrera[1]);
                char c;
                // Both start writing when the parent closes the pipe.
                while (read(barrera[0], &c, 1) > 0) {
                }
                bool be = true;
                for (int i = 0; i < cas.claus; i++) {
                    std::string clau = std::string(p == 0 ? "a" : "b") + std::to_string(i);
                    be = EscriuCadenaINI("S", clau.c_str(), std::to_string(i).c_str(), f.c_str()) == 1 && be;
                    if (cas.buida_cada_cop) Buida(f);
                }
                Buida(f);
                _exit(be ? 0 : 1);
            }
        }
        close(barrera[0]);
        close(barrera[1]);
        for (pid_t fill : fills) {
            int estat = 0;
            ASSERT_EQ(waitpid(fill, &estat, 0), fill);
            EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0);
        }
        OblidaFitxerINI(f.c_str());
        EXPECT_EQ(Valor(f, "S", "base"), "1");
        int perdudes = 0;
        for (const char *prefix : {"a", "b"})
            for (int i = 0; i < cas.claus; i++)
                if (Valor(f, "S", (prefix + std::to_string(i)).c_str()) != std::to_string(i)) perdudes++;
        EXPECT_EQ(perdudes, 0);
        EXPECT_EQ(Disc("dos.ini").rfind("; shared\r\n", 0), 0u);
        OblidaFitxerINI(f.c_str());
    }
}

// Reading the keys of a cached file resolves its name once: later reads by the same name look at no name on
// disk. They read the cached copy (a change on disk is read once the entry is dropped), and a name without
// its drive still follows the current folder.
TEST_F(Perfil, KeyReadsOfACachedFileDoNotResolveItsNameAgain)
{
    std::string f = Fitxer("Resolt.ini", "[S]\na=1\nb=2\n");
    std::string majuscules = f;
    for (char &c : majuscules) c = (char)toupper((unsigned char)c);
    EXPECT_EQ(Valor(majuscules, "S", "a"), "1");
    compat::NameLookups abans = compat::CountedNameLookups();
    for (int i = 0; i < 50; i++) EXPECT_EQ(Valor(majuscules, "S", i % 2 ? "a" : "b"), i % 2 ? "1" : "2");
    compat::NameLookups despres = compat::CountedNameLookups();
    EXPECT_EQ(despres.lookups, abans.lookups);
    EXPECT_EQ(despres.listings, abans.listings);

    tvtest::WriteFile(dir + "/Resolt.ini", "[S]\na=3\n");
    EXPECT_EQ(Valor(majuscules, "S", "a"), "1");
    OblidaFitxerINI(f.c_str());
    EXPECT_EQ(Valor(majuscules, "S", "a"), "3");

    fs::create_directories(dir + "/u");
    fs::create_directories(dir + "/v");
    tvtest::WriteFile(dir + "/u/rel.ini", "[S]\nk=u\n");
    tvtest::WriteFile(dir + "/v/rel.ini", "[S]\nk=v\n");
    char actual[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof actual, actual), 0u);
    for (const char *carpeta : {"u", "v", "u"}) {
        ASSERT_TRUE(SetCurrentDirectoryA(W(dir + "/" + carpeta).c_str()));
        EXPECT_EQ(Valor("rel.ini", "S", "k"), carpeta);
    }
    SetCurrentDirectoryA(actual);
}

// Dropping one file forgets only how its own name resolved: the names of the files still cached are not
// resolved again, and each name still reads its own file however many entries come and go meanwhile.
TEST_F(Perfil, DroppingAFileKeepsTheResolvedNamesOfTheOthers)
{
    auto majuscules = [](std::string t) {
        for (char &c : t) c = (char)toupper((unsigned char)c);
        return t;
    };
    const std::string a = Fitxer("Primer.ini", "[S]\nk=a\n"), b = Fitxer("Segon.ini", "[S]\nk=b\n");
    const std::string ma = majuscules(a), mb = majuscules(b);
    EXPECT_EQ(Valor(ma, "S", "k"), "a");
    EXPECT_EQ(Valor(mb, "S", "k"), "b");
    OblidaFitxerINI(a.c_str());
    compat::NameLookups abans = compat::CountedNameLookups();
    for (int i = 0; i < 20; i++) EXPECT_EQ(Valor(mb, "S", "k"), "b");
    compat::NameLookups despres = compat::CountedNameLookups();
    EXPECT_EQ(despres.lookups, abans.lookups);
    EXPECT_EQ(despres.listings, abans.listings);

    // The dropped file is read anew from the disk; the one still cached keeps what it read.
    tvtest::WriteFile(dir + "/Primer.ini", "[S]\nk=a2\n");
    tvtest::WriteFile(dir + "/Segon.ini", "[S]\nk=b2\n");
    EXPECT_EQ(Valor(ma, "S", "k"), "a2");
    EXPECT_EQ(Valor(mb, "S", "k"), "b");

    // Entries read and dropped in turn (their memory taken again by the next ones) never answer for another.
    for (int i = 0; i < 30; i++) {
        const std::string n = "Altre" + std::to_string(i) + ".ini";
        const std::string c = Fitxer(n, "[S]\nk=c" + std::to_string(i) + "\n");
        EXPECT_EQ(Valor(majuscules(c), "S", "k"), "c" + std::to_string(i));
        if (i % 3 == 0) OblidaFitxerINI(a.c_str());
        EXPECT_EQ(Valor(mb, "S", "k"), "b");
        EXPECT_EQ(Valor(ma, "S", "k"), "a2");
        OblidaFitxerINI(c.c_str());
    }
    OblidaFitxerINI(b.c_str());
    EXPECT_EQ(Valor(mb, "S", "k"), "b2");
}

// The first reading of a file named as it is on disk looks no name up: the opening that finds its key is
// the one its text is read from. Whatever another program does to the file, a file forgotten is read anew
// from what the disk holds then.
TEST_F(Perfil, AFileIsReadFromTheOpeningThatFindsItsKey)
{
    const std::string f = Fitxer("Obert.ini", "[S]\na=1\n");
    compat::NameLookups abans = compat::CountedNameLookups();
    EXPECT_EQ(Valor(f, "S", "a"), "1");
    compat::NameLookups despres = compat::CountedNameLookups();
    EXPECT_EQ(despres.lookups, abans.lookups);
    EXPECT_EQ(despres.listings, abans.listings);

    const std::string majuscules = W(dir) + "\\OBERT.INI";
    struct Cas {
        const char *nom;
        void (*altre)(const std::string &dir); // what another program does meanwhile
        const char *llegit;                   // through the name as first given, and through its upper case
    } casos[] = {
        {"rewritten, same size", [](const std::string &d) { tvtest::WriteFile(d + "/Obert.ini", "[S]\na=2\n"); }, "2"},
        {"replaced by a rename",
         [](const std::string &d) {
             tvtest::WriteFile(d + "/nou.tmp", "[S]\na=3\nb=1\n");
             fs::rename(d + "/nou.tmp", d + "/Obert.ini");
         },
         "3"},
        {"deleted, and made again in another case",
         [](const std::string &d) {
             fs::remove(d + "/Obert.ini");
             tvtest::WriteFile(d + "/OBERT.INI", "[S]\na=4\n");
         },
         "4"},
        {"deleted", [](const std::string &d) { fs::remove(d + "/OBERT.INI"); }, "<def>"},
        {"made again as first named", [](const std::string &d) { tvtest::WriteFile(d + "/Obert.ini", "[S]\na=5\n"); }, "5"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        c.altre(dir);
        // The cached text stays until the file is forgotten; a file that was not there left nothing cached.
        if (strcmp(c.nom, "made again as first named") != 0) {
            EXPECT_NE(Valor(f, "S", "a"), c.llegit);
        }
        else EXPECT_EQ(Valor(f, "S", "a"), c.llegit);
        OblidaFitxerINI(f.c_str());
        EXPECT_EQ(Valor(f, "S", "a"), c.llegit);
        EXPECT_EQ(Valor(majuscules, "S", "a"), c.llegit);
        if (strcmp(c.llegit, "<def>") != 0) {
            EXPECT_EQ(DonaFitxerINIMemoria(majuscules.c_str(), 0), DonaFitxerINIMemoria(f.c_str(), 0));
        }
    }
    // A profile that is not there yet is made under the name it was written by.
    fs::remove(dir + "/Obert.ini");
    OblidaFitxerINI(f.c_str());
    EXPECT_EQ(EscriuCadenaINI("S", "a", "6", f.c_str()), 1);
    EXPECT_EQ(Valor(majuscules, "S", "a"), "6");
    DesaTotsFitxersINI();
    EXPECT_EQ(Disc("Obert.ini"), "[S]\r\na=6\r\n");
}

// A name with its drive is read from the file its drive maps to now: changing the prefix folder between
// two reads reads the other prefix's file. A reading scope takes the mapping once, when it opens.
TEST_F(Perfil, ANameWithItsDriveFollowsThePrefixFolder)
{
    std::string primer = compat::PathMapping();
    std::string segon = dir + "/segon_prefix";
    tvtest::WriteFile(primer + "/drive_c/mapa_ini.ini", "[S]\nk=1\n");
    fs::create_directories(segon + "/drive_c");
    tvtest::WriteFile(segon + "/drive_c/mapa_ini.ini", "[S]\nk=2\n");
    const std::string nom = "C:\\mapa_ini.ini";
    EXPECT_EQ(Valor(nom, "S", "k"), "1");
    setenv("TALVERA_PREFIX", segon.c_str(), 1);
    EXPECT_EQ(Valor(nom, "S", "k"), "2");
    {
        AmbitLecturaINI ambit;
        EXPECT_EQ(Valor(nom, "S", "k"), "2");
        {
            AmbitLecturaINI dins;
            EXPECT_EQ(Valor(nom, "S", "k"), "2");
        }
        EXPECT_EQ(Valor(nom, "S", "k"), "2");
    }
    // Dropping the name drops the file it maps to now, and no other.
    tvtest::WriteFile(segon + "/drive_c/mapa_ini.ini", "[S]\nk=3\n");
    tvtest::WriteFile(primer + "/drive_c/mapa_ini.ini", "[S]\nk=4\n");
    OblidaFitxerINI(nom.c_str());
    EXPECT_EQ(Valor(nom, "S", "k"), "3");
    setenv("TALVERA_PREFIX", primer.c_str(), 1);
    EXPECT_EQ(Valor(nom, "S", "k"), "1");
    {
        AmbitLecturaINI ambit;
        EXPECT_EQ(Valor(nom, "S", "k"), "1");
    }
    OblidaFitxerINI(nom.c_str());
    EXPECT_EQ(Valor(nom, "S", "k"), "4");
    OblidaFitxerINI(nom.c_str());
    fs::remove(primer + "/drive_c/mapa_ini.ini");
}

// Names are found through the installed case hook: one of the program's own folds by its fixed lists, any
// other is asked for each byte, whatever it answers.
TEST_F(Perfil, NamesAreFoundThroughTheInstalledCaseHook)
{
    std::string f = Fitxer("cas.ini", "[Seccio1]\nclau1=a\nclau3=b\n");
    EXPECT_EQ(Valor(f, "SECCIO1", "CLAU1"), "a");
    EXPECT_EQ(Valor(f, "seccio2", "clau1"), "<def>");
    OblidaFitxerINI(f.c_str());
    GANXO_CAS abans = GanxoMajuscula;
    // A hook for which '1' and '2' are one letter.
    GanxoMajuscula = [](char c) { return c == '1' ? '2' : (char)toupper((unsigned char)c); };
    EXPECT_EQ(Valor(f, "seccio2", "CLAU2"), "a");
    EXPECT_EQ(Valor(f, "Seccio1", "clau3"), "b");
    OblidaFitxerINI(f.c_str());
    GanxoMajuscula = abans;
    EXPECT_EQ(Valor(f, "seccio2", "clau2"), "<def>");
    EXPECT_EQ(Valor(f, "Seccio1", "CLAU1"), "a");
}

// Dropping the files under a folder writes their pending changes and forgets them; files of a folder whose
// name only begins like it, and files elsewhere, keep theirs.
TEST_F(Perfil, FilesUnderAFolderAreDroppedTogether)
{
    for (const char *c : {"d/sub", "d2"}) std::filesystem::create_directories(dir + "/" + c);
    const char *noms[] = {"d/a.ini", "d/sub/b.ini", "d2/c.ini", "e.ini"};
    for (const char *n : noms) {
        std::string f = Fitxer(n, "[S]\r\nk=vell\r\n");
        EXPECT_EQ(EscriuCadenaINI("S", "k", "nou", f.c_str()), 1) << n;
    }
    for (const char *carpeta : {"\\d", "\\d\\"}) {
        OblidaFitxersINIDinsCarpeta((W(dir) + carpeta).c_str());
        EXPECT_NE(Disc("d/a.ini").find("k=nou"), std::string::npos) << carpeta;
        EXPECT_NE(Disc("d/sub/b.ini").find("k=nou"), std::string::npos) << carpeta;
        EXPECT_NE(Disc("d2/c.ini").find("k=vell"), std::string::npos) << carpeta;
        EXPECT_NE(Disc("e.ini").find("k=vell"), std::string::npos) << carpeta;
    }
    // Forgotten: a change made on disk since is what is read.
    tvtest::WriteFile(dir + "/d/a.ini", "[S]\r\nk=disc\r\n");
    EXPECT_EQ(Valor(W(dir + "/d/a.ini"), "S", "k"), "disc");
    EXPECT_EQ(Valor(W(dir + "/d2/c.ini"), "S", "k"), "nou");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// A profile read while a scope of kept texts lives leaves its bytes as they are on disk (line ends, a
// byte-order mark and all) for a later reader, with the last write time and the attributes that a search
// for the file gives; one read before the scope (cached) or after it leaves nothing.
TEST_F(Perfil, ProfileReadInAScopeOfKeptTextsLeavesItsBytes)
{
    const std::string text = "\xEF\xBB\xBF[A]\r\nb=1\r\n[C]\rd=2\n";
    const std::string cami = Fitxer("kept.rel", text), llegit_abans = Fitxer("abans.rel", "[A]\r\nb=2\r\n");
    ASSERT_EQ(chmod((dir + "/kept.rel").c_str(), 0444), 0);
    EXPECT_EQ(Valor(llegit_abans, "A", "b"), "2");
    FITXER_TROBAT trobat;
    ASSERT_EQ(CercaPrimerFitxer(cami.c_str(), &trobat), 0);
    TancaCercaFitxer(&trobat);
    {
        AmbitTextsFitxers ambit(1 << 20);
        EXPECT_EQ(Valor(cami, "A", "b"), "1");
        EXPECT_EQ(Valor(llegit_abans, "A", "b"), "2");
        std::string kept;
        FILETIME data{};
        DWORD atributs = 0;
        ASSERT_TRUE(AmbitTextsFitxers::Pren(cami.c_str(), &kept, &data, &atributs));
        EXPECT_EQ(kept, text);
        SYSTEMTIME local;
        TempsFitxerLocal(data, &local);
        EXPECT_EQ(std::memcmp(&local, &trobat.darrera_escriptura, sizeof local), 0);
        EXPECT_EQ(atributs, trobat.atributs);
        EXPECT_TRUE(atributs & FILE_ATTRIBUTE_READONLY);
        EXPECT_FALSE(AmbitTextsFitxers::Pren(llegit_abans.c_str(), &kept));
    }
    Buida(cami);
    EXPECT_EQ(Valor(cami, "C", "d"), "2");
    EXPECT_FALSE(AmbitTextsFitxers::Obert());
    chmod((dir + "/kept.rel").c_str(), 0644);
}
