/*
 * Drives the message tables through their public calls and checks the texts, the return codes, the
 * state of the tables and the exact wording of the boxes shown to the user. A test writes small
 * DST definition and STB message files, or takes real ones, opens them with IniciaStb and looks
 * texts up by identifier, descriptor, module or language. The open tables live in the process-wide
 * TaulesStb and the boxes gather in the user record of tvtest, so a case that counts boxes needs a
 * freshly reset record. The fixture reopens the real tables after a test, whatever that test
 * opened or closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/codipag.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// The summary that closes a load with format errors. The line of blanks is where the support
// contact goes: FormatErrorSummary sets ContacteSuportTecnic and finds its text right after them,
// so this constant matches only while no contact is set.
const char kProblemes[] = "There are some problems with message files.\nYou can continue normally but you should "
                          "upgrade your program and,\nif the problem persists, submit this mistake to:\n         "
                          "\nfor its correction in next versions.";

// Copies the texts of the boxes in the order they were shown, so index 0 is the first one since
// the last ResetUser. The copy does not follow later boxes; call it again after each lookup.
std::vector<std::string> Caixes()
{
    std::vector<std::string> v;
    for (const auto &b : tvtest::User().boxes) v.push_back(b.text);
    return v;
}

// A folder of message tables written by a test. Paths are given back in Windows form, as IniciaStb
// takes them.
struct Taules {
    // The folder as the test itself writes to it. Cami turns it into the Windows form, which the
    // library takes and repeats in its boxes.
    std::string linux_folder;
    explicit Taules(const std::string &name) : linux_folder(tvtest::NewFolder(name)) {}
    // Gives the object back so that several files can be written in one chained statement. The
    // bytes go in as given, which lets a test choose line ends and Windows-1252 letters.
    Taules &Fitxer(const std::string &name, const std::string &bytes)
    {
        tvtest::WriteFile(linux_folder + "/" + name, bytes);
        return *this;
    }
    // Expected boxes are built with this too, so a comparison also checks that the library names
    // the file by its full path with backslashes.
    std::string Cami(const std::string &name) const { return compat::WindowsPath(linux_folder) + "\\" + name; }
    // The tests write no prog.exe: only its path counts. Its folder is where general.DST is looked
    // for, and its base name gives prog.DST and prog.STB.
    std::string Programa() const { return Cami("prog.exe"); }
    // Flags as the tests show them: 0 and 1 read texts from the files, 5 loads the general and
    // program tables into memory, 7 leaves the program table out, 13 adds the metadata table to 5,
    // and 15 has metadata without the program table.
    int Obre(int flags) const { return IniciaStb(Programa().c_str(), flags); }
};

// A general table holding 264 and the language name, for tests that only vary one file.
Taules TaulaGeneral(const std::string &name, const std::string &dst_extra = "", const std::string &stb_extra = "")
{
    Taules t(name);
    // 8039 must stay: its text is what tells the library the language of the tables, and without
    // it the load shows one more box, as UnknownLanguageName checks.
    t.Fitxer("general.DST", "/* Last code used: 8039 */\n#define MANCA_MEMORIA 264\n#define NOM_IDIOMA 8039\n" + dst_extra);
    t.Fitxer("general.STB", "MANCA_MEMORIA, \"Out of memory\"\nNOM_IDIOMA, \"English\"\n" + stb_extra);
    return t;
}

// Every test leaves the real English tables open, as the other tests of this process expect them.
class Stb : public ::testing::Test {
protected:
    // Starting from an empty user record lets a test count boxes from zero, without those left by
    // opening tables before it.
    void SetUp() override
    {
        tvtest::ResetUser();
        ModeMut = ModeSAC = 0;
    }
    // Puts back each global that a test here may have changed before it reopens the tables, so
    // they load under the default settings. The record is reset last, which drops any box that the
    // reopening itself caused.
    void TearDown() override
    {
        ModeTextOEM = 0;
        AjustaConversionsCodiPagina();
        FitxersTextEn1252 = 0;
        ContacteSuportTecnic = "";
        std::string real = compat::WindowsPath(tvtest::ResFile("inst_qx10.exe"));
        // A failed ASSERT leaves the function here, so neither the language switch nor the final
        // reset would run.
        ASSERT_EQ(IniciaStb(real.c_str(), 13), 0);
        CanviaIdiomaStb(IDIOMA_ANGLES);
        tvtest::ResetUser();
    }
};

} // namespace

TEST_F(Stb, RealTablesInTheThreeLanguages)
{
    std::string real = compat::WindowsPath(tvtest::ResFile("inst_qx10.exe"));
    ASSERT_EQ(IniciaStb(real.c_str(), 13), 0);
    EXPECT_EQ(DonaIdiomaTaulesStb(), IDIOMA_ANGLES);
    EXPECT_EQ(TaulesStb.IdiomaInicial, IDIOMA_ANGLES);
    // One identifier or two from each table: 264 and 8039 are general, 10007 belongs to the
    // program and 50016 to metadata. The accented letters are Windows-1252 bytes, such as F2 for o
    // with a grave accent.
    struct Cas {
        int idioma;
        const char *t264, *t8039, *t10007, *t50016;
    } casos[] = {
        {IDIOMA_ANGLES, "Out of memory", "English", "Please, choose the installation type", "Edit"},
        {IDIOMA_CATALA, "Mem\xF2ria insuficient", "Catal\xE0", "Si us plau, trieu el tipus d'instal\xB7laci\xF3", "Edita"},
        {IDIOMA_CASTELLA, "Memoria insuficiente", "Castellano", "Por favor, escoja el tipo de instalaci\xF3n", "Editar"},
    };
    // Only English is open at this point. Asking for a text in another language loads that
    // language on demand, with no call to IniciaStbL.
    for (const auto &c : casos) {
        SCOPED_TRACE(c.idioma);
        EXPECT_STREQ(stb(0, 264, c.idioma), c.t264);
        EXPECT_STREQ(stb(0, 8039, c.idioma), c.t8039);
        EXPECT_STREQ(stb(0, 10007, c.idioma), c.t10007);
        EXPECT_STREQ(stb(0, 50016, c.idioma), c.t50016);
        EXPECT_TRUE(stbIdiomaDisponible(c.idioma));
    }
    // Loading further languages does not change the current one.
    EXPECT_STREQ(stb(0, 264, IDIOMA_ACTUAL), "Out of memory");
    // An unknown language in a lookup counts as the current one and is no error.
    EXPECT_STREQ(stb(0, 264, IDIOMA_DESCONEGUT), "Out of memory");
    // One slot for each language, however many lookups were made: a language already loaded is not
    // loaded again.
    EXPECT_EQ(TaulesStb.NSlots, 3);
    // The text after << is evaluated only when the check fails, so index 0 is not read from an
    // empty list.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ(FinalitzaStb(), 0);
    EXPECT_EQ(DonaIdiomaTaulesStb(), IDIOMA_DESCONEGUT);
}

// The three languages of every table hold the same identifiers, and every text the same printf
// conversions in the same order.
TEST_F(Stb, RealTablesAgreeAcrossLanguages)
{
    std::string real = compat::WindowsPath(tvtest::ResFile("inst_qx10.exe"));
    ASSERT_EQ(IniciaStb(real.c_str(), 13), 0);
    // The two loads are needed because the loops below read Index directly, and that does not load
    // a language on demand as stb() does.
    ASSERT_EQ(IniciaStbL(IDIOMA_CATALA), 0);
    ASSERT_EQ(IniciaStbL(IDIOMA_CASTELLA), 0);
    ASSERT_TRUE(Caixes().empty()) << Caixes()[0];
    // The printf conversions of a text: '%', flags, width, precision, length and the conversion letter.
    auto conversions = [&](const char *text) {
        // For example "%-5.2lf" passes the flag '-', the width 5, the precision 2 and the length
        // 'l', stops at 'f' with j = 6, and is recorded whole as seven characters.
        std::vector<std::string> v;
        std::string s = text;
        // Moves j past a '*' or a run of digits and tells whether it passed anything. A '*' takes
        // an argument of its own, so it must agree between languages like the rest.
        auto digits = [&](size_t &j) {
            if (j < s.size() && s[j] == '*') return j++, true;
            size_t k = j;
            while (j < s.size() && isdigit((unsigned char)s[j])) j++;
            return j > k;
        };
        for (size_t i = s.find('%'); i != std::string::npos; i = s.find('%', i + 1)) {
            // The extra test of s[j] is needed because strchr also finds the closing zero of its
            // list, so a zero character would count as a flag.
            size_t j = i + 1;
            while (j < s.size() && std::strchr("-+ #0", s[j]) && s[j]) j++;
            digits(j);
            // The dot is passed only together with the digits or '*' behind it; a copy of the
            // position is tried first so that j stays put otherwise.
            if (j < s.size() && s[j] == '.') {
                size_t k = j + 1;
                if (digits(k)) j = k;
            }
            // Longer lengths come first: with "h" ahead of "hh", "%hhd" would stop at the second
            // 'h' and not be recorded. At the end of the text j equals the size, which compare()
            // accepts.
            for (const char *l : {"hh", "ll", "I64", "h", "l", "L", "z", "j", "t"})
                if (s.compare(j, std::strlen(l), l) == 0) {
                    j += std::strlen(l);
                    break;
                }
            // '%' is in the list so that "%%" counts as one conversion. Setting i to its last
            // character matters: in "%%d" the search goes on after the second '%', which would
            // otherwise be read as the start of "%d".
            if (j < s.size() && std::strchr("diouxXeEfgGaAcspn%", s[j]) && s[j]) {
                v.push_back(s.substr(i, j - i + 1));
                i = j;
            }
        }
        return v;
    };
    for (int t = 0; t < STB_N_TAULES; t++) {
        SCOPED_TRACE(t);
        // Slots follow the order of loading and switching, not the number of the language, so each
        // language must go through MapaIdiomes.
        const int slots[3] = {TaulesStb.MapaIdiomes[0], TaulesStb.MapaIdiomes[1], TaulesStb.MapaIdiomes[2]};
        uint32_t n = TaulesStb.NEntrades[t][slots[IDIOMA_ANGLES]];
        // An empty English table would let the loops below pass without comparing anything.
        EXPECT_GT(n, 0u);
        for (int l : {IDIOMA_CATALA, IDIOMA_CASTELLA}) {
            // Equal counts are asserted first because n, the English count, also bounds the reads
            // in the other language's index.
            ASSERT_EQ(TaulesStb.NEntrades[t][slots[l]], n) << "language " << l;
            for (uint32_t k = 0; k < n; k++) {
                const ENTRADA_STB &en = TaulesStb.Index[t][slots[IDIOMA_ANGLES]][k];
                const ENTRADA_STB &e = TaulesStb.Index[t][slots[l]][k];
                // Entries are paired by position, so one missing identifier would shift all the
                // later pairs; stopping here avoids a long run of false differences.
                ASSERT_EQ(e.id, en.id) << "language " << l;
                EXPECT_EQ(conversions(e.text), conversions(en.text)) << "message " << e.id << " language " << l;
            }
        }
    }
    // The English copy ".sus" is the same file as ".STB".
    for (const char *name : {"general", "metadata", "inst_qx10"})
        EXPECT_EQ(tvtest::ReadFile(tvtest::ResFile(std::string(name) + ".sus")),
                  tvtest::ReadFile(tvtest::ResFile(std::string(name) + ".STB")))
            << name;
}

// Slot 0 holds the current language. A switch loads the new language if it is not there yet and
// exchanges it with slot 0, so MapaIdiomes, the file names and the texts must all move together.
TEST_F(Stb, SwitchingLanguageSwapsSlots)
{
    // Tables opened in Catalan: the ".STB" files hold the Catalan texts.
    Taules t("catala");
    // The Catalan texts of ".sca" are stored under the name ".STB", which shows that the language
    // comes from the texts and not from the extension.
    for (const char *name : {"general", "inst_qx10", "metadata"}) {
        std::string n = name;
        t.Fitxer(n + ".DST", tvtest::ReadFile(tvtest::ResFile(n + ".DST")));
        t.Fitxer(n + ".STB", tvtest::ReadFile(tvtest::ResFile(n + ".sca")));
        t.Fitxer(n + ".sus", tvtest::ReadFile(tvtest::ResFile(n + ".sus")));
    }
    ASSERT_EQ(IniciaStb(t.Cami("inst_qx10.exe").c_str(), 13), 0);
    EXPECT_EQ(DonaIdiomaTaulesStb(), IDIOMA_CATALA);
    EXPECT_STREQ(TriaTextSegonsIdioma("ca", "es", "en"), "ca");
    EXPECT_STREQ(stb(0, 264, 3), "Mem\xF2ria insuficient");

    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    EXPECT_EQ(DonaIdiomaTaulesStb(), IDIOMA_ANGLES);
    // The Catalan tables were kept when English came in, moving from slot 0 to slot 1, so going
    // back needs no file.
    EXPECT_EQ(TaulesStb.NSlots, 2);
    EXPECT_EQ(TaulesStb.MapaIdiomes[IDIOMA_ANGLES], 0);
    EXPECT_EQ(TaulesStb.MapaIdiomes[IDIOMA_CATALA], 1);
    EXPECT_STREQ(stb(0, 264, 3), "Out of memory");
    EXPECT_STREQ(stb(0, 10006, 3), "CLOSE ANY Talvera application before continuing the upgrade.");
    EXPECT_STREQ(stb(0, 264, IDIOMA_CATALA), "Mem\xF2ria insuficient");
    EXPECT_STREQ(TriaTextSegonsIdioma("ca", "es", "en"), "en");
    // The file names travel with the slots: the general texts now in slot 0 came from the ".sus"
    // file.
    std::string sus = TaulesStb.NomFitxerMissatges[STB_TAULA_GENERAL][0];
    EXPECT_EQ(sus.substr(sus.size() - 4), ".sus");

    // Back to Catalan: a swap, nothing loaded.
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 0);
    EXPECT_EQ(TaulesStb.NSlots, 2);
    EXPECT_EQ(DonaIdiomaTaulesStb(), IDIOMA_CATALA);
    EXPECT_STREQ(stb(0, 50015, 3), "Esborra");
    EXPECT_EQ(TaulesStb.IdiomaInicial, IDIOMA_CATALA);
    // An unknown language is accepted and changes nothing, while a number that is no language at
    // all returns 1. The last line of the test confirms that Catalan is still current.
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_DESCONEGUT), 0);
    EXPECT_EQ(CanviaIdiomaStb(7), 1);

    // Spanish files are missing: the language is not available and the tables keep answering.
    EXPECT_FALSE(stbIdiomaDisponible(IDIOMA_CASTELLA));
    EXPECT_FALSE(stbIdiomaDisponible(IDIOMA_DESCONEGUT));
    // Stops the test if there is no box, since back() on an empty list is undefined.
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Caixes().back(), "Cannot open messages file (" + t.Cami("general.ses") + ").\n");
    EXPECT_STREQ(stb(0, 264, 3), "Mem\xF2ria insuficient");
    EXPECT_EQ(DonaIdiomaTaulesStb(), IDIOMA_CATALA);
}

TEST_F(Stb, UnknownLanguageFailsAndTablesKeepAnswering)
{
    Taules t = TaulaGeneral("l5");
    ASSERT_EQ(t.Obre(7), 0);
    // A number beyond the known languages is refused with 1 and without a box, and the tables
    // already loaded are left as they were.
    EXPECT_EQ(IniciaStbL(5), 1);
    EXPECT_STREQ(stb(0, 264, 3), "Out of memory");
    EXPECT_STREQ(stb(0, 264, IDIOMA_ACTUAL), "Out of memory");
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Stb, LanguageCodes)
{
    // A number outside 0 to 2 gives an empty code and not a null pointer, so the result can be
    // used as text at once.
    struct Cas {
        int idioma;
        const char *codi;
    } casos[] = {{0, "CAT"}, {1, "ENG"}, {2, "SPA"}, {3, ""}, {7, ""}, {-1, ""}};
    for (const auto &c : casos) EXPECT_STREQ(DonaCodiIdioma(c.idioma), c.codi) << c.idioma;
    // Codes are compared without regard to case but over their whole length, so "ENGL" is not
    // taken for "ENG". A null pointer is accepted and gives 3, like an unknown code.
    struct Cas2 {
        const char *codi;
        int idioma;
    } codis[] = {{"eng", 1}, {"CAT", 0}, {"Spa", 2}, {"ENGL", 3}, {"", 3}, {nullptr, 3}};
    for (const auto &c : codis) EXPECT_EQ(DonaIdiomaDeCodi(c.codi), c.idioma) << (c.codi ? c.codi : "null");
}

// stb() returns a pointer into one of two reused buffers, chosen by its first argument. A text
// lasts only until the next call with the same buffer.
TEST_F(Stb, ResultSlots)
{
    tvtest::ObreTaulesMissatges();
    char *a = stb(0, 264, 3);
    char *b = stb(1, 8039, 3);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "Out of memory");
    EXPECT_STREQ(b, "English");
    // 2 is no valid buffer: a box is shown, but the text is still found and written to the second
    // buffer, over the "English" that b pointed to.
    char *c = stb(2, 264, 3);
    EXPECT_EQ(c, b);
    EXPECT_STREQ(c, "Out of memory");
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "ERROR '264'. Description is not available due to an internal stb() error. Please "
                           "contact technical support");
    // 100 and 101 share the buffers of 0 and 1. These checks compare addresses, not texts; what
    // sets 100 apart is the code page, as ResultsInTheOemCodePage shows.
    EXPECT_EQ(stb(100, 264, 3), a);
    EXPECT_EQ(stb(101, 264, 3), b);
}

TEST_F(Stb, MissingIdentifierShowsTheBoxAndGivesEmpty)
{
    // 4321 is no message of the product.
    tvtest::ObreTaulesMissatges();
    EXPECT_STREQ(stb(0, 4321, 3), "");
    ASSERT_EQ(Caixes().size(), 1u);
    std::string def = compat::WindowsPath(tvtest::ResFile("general.DST"));
    // 4321 is below 10000, so it belongs to the general table and the box names that definition
    // file.
    EXPECT_EQ(Caixes()[0], "ERROR: Cannot find index message '4321' in general definition file (" + def +
                               ").\nProbably this file should be updated.");
    EXPECT_EQ(stbExisteixID(4321), 0);
    EXPECT_EQ(stbExisteixID(264), 1);
    EXPECT_EQ(stbExisteixID(10007), 1);
    EXPECT_EQ(stbExisteixID(50016), 1);
}

TEST_F(Stb, DescriptorsAndIdentifiers)
{
    tvtest::ObreTaulesMissatges();
    EXPECT_STREQ(stbDonaDescriptorDeID(0, 264), "MANCA_MEMORIA");
    EXPECT_STREQ(stbDonaDescriptorDeID(1, 10007), "TRIA_TIPUS_INSTALACIO");
    EXPECT_STREQ(stbDonaDescriptorDeID(0, 50015), "MD_ESBORRA");
    EXPECT_EQ(stbDonaIDDeDescriptor("MANCA_MEMORIA"), 264);
    EXPECT_EQ(stbDonaIDDeDescriptor("TANCA_APLICACIONS"), 10006);
    EXPECT_EQ(stbDonaIDDeDescriptor("MD_EDITA"), 50016);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(stbDonaIDDeDescriptor("manca_memoria"), STB_ID_NO_TROBAT); // exact comparison
    ASSERT_EQ(Caixes().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the box and leaves out the file paths behind it.
    EXPECT_EQ(Caixes()[0].rfind("ERROR: Cannot find description message 'manca_memoria' neither general, private nor "
                                "metadata definition files (",
                                0),
              0u)
        << Caixes()[0];
    EXPECT_STREQ(stbDonaDescriptorDeID(0, 999), "");
    // 5 is not a valid buffer number, yet the descriptor is still given. The total of three comes
    // from this call, the unknown 999 and the descriptor in lower case.
    EXPECT_STREQ(stbDonaDescriptorDeID(5, 264), "MANCA_MEMORIA");
    EXPECT_EQ(Caixes().size(), 3u);
}

TEST_F(Stb, TranslatesStbTexts)
{
    tvtest::ObreTaulesMissatges();
    struct Cas {
        const char *text, *result;
        size_t boxes;
    } casos[] = {
        {"STB#MANCA_MEMORIA", "Out of memory", 0},
        {"stb#MANCA_MEMORIA", "Out of memory", 0},
        {"Plain text", "Plain text", 0},
        {"STB#", "", 1},
        {"STB#NO_SUCH_MESSAGE", "NO_SUCH_MESSAGE", 1},
    };
    // The prefix is matched without regard to case. When the descriptor is unknown, the result is
    // the text without its prefix, so the user still sees something; the box count is taken afresh
    // for each row.
    for (const auto &c : casos) {
        tvtest::ResetUser();
        char *t = TradueixTextSTB(c.text);
        EXPECT_STREQ(t, c.result) << c.text;
        EXPECT_EQ(Caixes().size(), c.boxes) << c.text;
        // Each result goes back through AlliberaTextSTB, also when the text had no prefix and came
        // out unchanged.
        AlliberaTextSTB(t);
    }
    char *buit = TradueixTextSTB(nullptr);
    EXPECT_STREQ(buit, "");
    AlliberaTextSTB(buit); // the shared empty text is not freed
    // Compares addresses: a null text gives the same shared empty string each time, also after it
    // has been handed to AlliberaTextSTB.
    EXPECT_EQ(TradueixTextSTB(nullptr), buit);
}

// Each table owns a range of identifiers: general below 10000, program from 10000 up to 49999,
// metadata from 50000. 50000 and 49999 are the nearest values outside the upper two ranges.
TEST_F(Stb, RangeErrorsByTable)
{
    struct Cas {
        const char *taula, *fitxer, *codi, *rang;
    } casos[] = {
        {"general", "general", "10001", "Must be less than 10000"},
        {"private", "prog", "9000", "Must be in between [10000,50000)"},
        {"private", "prog", "50000", "Must be in between [10000,50000)"},
        {"metadata", "metadata", "49999", "Must be bigger or equal than 50000"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.rang);
        tvtest::ResetUser();
        std::string fora = std::string("#define FORA ") + c.codi + "\n";
        bool general = std::string(c.fitxer) == "general";
        // FORA is defined and given a text only in the table under test, so the other two load
        // without errors. For 9000 the rejected definition is one error and its orphan text
        // another, which makes the total of 2.
        Taules t = TaulaGeneral(std::string("rang_") + c.taula, general ? fora : "", general ? "FORA, \"x\"\n" : "");
        t.Fitxer("prog.DST", "#define PROPI 10000\n" + (c.fitxer == std::string("prog") ? fora : ""));
        t.Fitxer("prog.STB", std::string("PROPI, \"p\"\n") + (c.fitxer == std::string("prog") ? "FORA, \"x\"\n" : ""));
        t.Fitxer("metadata.DST", "#define MD 50000\n" + (c.fitxer == std::string("metadata") ? fora : ""));
        t.Fitxer("metadata.STB", std::string("MD, \"m\"\n") + (c.fitxer == std::string("metadata") ? "FORA, \"x\"\n" : ""));
        ASSERT_EQ(t.Obre(13), 0);
        std::vector<std::string> boxes = Caixes();
        // The rejected definition, then its text without a definition, then the summary.
        ASSERT_EQ(boxes.size(), 3u);
        std::string dst = t.Cami(std::string(c.fitxer) + ".DST");
        EXPECT_EQ(boxes[0], std::string("Wrong message code ") + c.codi + " in the " + c.taula + " DST file (" + dst +
                                ")\n" + c.rang + "\nProbably this file should be updated.");
        // A text without a definition is reported with the path of the DST file, where the
        // definition should have been; a definition without a text is reported with the STB path.
        EXPECT_EQ(boxes[1], std::string("Cannot find descriptor 'FORA' in ") + c.taula + " message file (" + dst + ").");
        EXPECT_EQ(boxes[2], std::string("To many format error messages: 2.\nOnly the first 2 were shown.\n\n") + kProblemes);
        // The rest of the tables loaded.
        EXPECT_STREQ(stb(0, 10000, 3), "p");
        EXPECT_STREQ(stb(0, 50000, 3), "m");
    }
}

TEST_F(Stb, FormatErrorSummary)
{
    // One error: its box, then the summary without the count.
    Taules una = TaulaGeneral("un_error", "#define\n");
    ASSERT_EQ(una.Obre(7), 0);
    ASSERT_EQ(Caixes().size(), 2u);
    EXPECT_EQ(Caixes()[0], "Wrong line format 4 in the general DST file (" + una.Cami("general.DST") +
                               ")\nProbably this file should be updated.");
    EXPECT_EQ(Caixes()[1], kProblemes);

    // Four errors: two boxes, then the summary that counts four; the load still succeeds.
    tvtest::ResetUser();
    ContacteSuportTecnic = "support@example.org";
    Taules tres = TaulaGeneral("tres_errors", "#define A\n#define B x\n#define C 1 \n", "A \"a\"\n");
    ASSERT_EQ(tres.Obre(7), 0);
    ASSERT_EQ(Caixes().size(), 3u);
    EXPECT_EQ(Caixes()[1], "Wrong line format 5 in the general DST file (" + tres.Cami("general.DST") +
                               ")\nProbably this file should be updated.");
    std::string resum = Caixes()[2];
    EXPECT_EQ(resum.rfind("To many format error messages: 4.\nOnly the first 2 were shown.\n\n", 0), 0u) << resum;
    EXPECT_NE(resum.find("\n         support@example.org\n"), std::string::npos);
    EXPECT_STREQ(stb(0, 264, 3), "Out of memory");
}

TEST_F(Stb, BlankBeforeCommaMatchesNoDefinition)
{
    // The descriptor runs up to the comma with its blanks included, so "DADA " and "DADA" are two
    // names. One is left without a text and the other without a definition, hence two boxes and
    // the summary.
    Taules t = TaulaGeneral("blanc", "#define DADA 5\n", "DADA , \"text\"\n");
    ASSERT_EQ(t.Obre(7), 0);
    auto boxes = Caixes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "Cannot find descriptor 'DADA' in general message file (" + t.Cami("general.STB") + ").");
    EXPECT_EQ(boxes[1], "Cannot find descriptor 'DADA ' in general message file (" + t.Cami("general.DST") + ").");
    tvtest::ResetUser();
    EXPECT_STREQ(stb(0, 5, 3), "");
    EXPECT_EQ(Caixes().size(), 1u);
}

TEST_F(Stb, EscapesAndCommentsInTheMessageFile)
{
    // The fixture's message file shows the escapes and the comment rules.
    std::string programa = compat::WindowsPath(tvtest::Fixture("stb/comentaris/prog.exe"));
    ASSERT_EQ(IniciaStb(programa.c_str(), 7), 0);
    // A text before a comment on its line, and one inside a comment, are lost: their definitions miss them.
    std::string stbf = compat::WindowsPath(tvtest::Fixture("stb/comentaris/general.STB"));
    // PERDUT10 comes before PERDUT9 because that is their order as text: '1' sorts before '9'.
    EXPECT_EQ(Caixes(), (std::vector<std::string>{
                            "Cannot find descriptor 'PERDUT10' in general message file (" + stbf + ").",
                            "Cannot find descriptor 'PERDUT9' in general message file (" + stbf + ").",
                            std::string("To many format error messages: 2.\nOnly the first 2 were shown.\n\n") + kProblemes}));
    struct Cas {
        uint16_t id;
        const char *text;
    } casos[] = {
        {1, "say \"hi\""},
        {2, "back\\slash"},
        {3, "q"},
        {4, "\a\b\f\n\r\t\v"},
        {5, "after a comment"},
        {6, "closed a comment"},
        {7, "tabs\tand blanks"},
        {8, "ends with a backslash\\"},
    };
    for (const auto &c : casos) EXPECT_STREQ(stb(0, c.id, 3), c.text) << c.id;
    // In memory mode a definition that lost its text is dropped, so its identifier does not exist.
    EXPECT_EQ(stbExisteixID(9), 0);
    EXPECT_EQ(stbExisteixID(10), 0);
}

TEST_F(Stb, MalformedMessageLines)
{
    // Two different lengths are tried, both reported as too long: a text of 300 characters is
    // still kept, cut to 255, as the end of this test shows.
    std::string llarga(340, 'x');
    std::string text300(300, 'y');
    struct Cas {
        const char *nom;
        std::string linia;
        std::string caixa; // {MIS} stands for the message file's path
    } casos[] = {
        {"sense coma", "DADA \"text\"\n", "ERROR: Wrong line 3 in {MIS}. Missing comment token (/*) or comma (,)."},
        {"cometa abans de la coma", "DADA\"x\", \"text\"\n",
         "ERROR: Wrong line 3 in {MIS}. Missing comment token (/*) or comma (,)."},
        {"sense cometes", "DADA, text\n",
         "ERROR: Wrong line 3 form descriptor DADA in {MIS}. Missing comment token (/*) or quotation marks (\")."},
        {"sense final", "DADA, \"text\n",
         "ERROR: Cannot find the end of text message (descriptor 'DADA', line: 3) in general message file ({MIS})."},
        {"linia massa llarga", "DADA, \"" + llarga + "\"\n",
         "Text message too long (descriptor 'DADA', line: 3) in general message file ({MIS})."},
        {"caracters de mes", "DADA, \"text\" tail\n",
         "There are some extra characters after the end of the message\n (descriptor 'DADA', line: 3, "
         "message:\ntext\n) in general message file ({MIS})."},
        {"text massa llarg", "DADA, \"" + text300 + "\"\n",
         "Text message too long (descriptor 'DADA', line: 3) in general message file ({MIS})."},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        Taules t = TaulaGeneral("linia", "#define DADA 7\n", c.linia);
        ASSERT_EQ(t.Obre(7), 0);
        // The error box and the summary are the least that can appear; some rows add a box for
        // DADA being left without a text, so the exact number is not fixed.
        ASSERT_GE(Caixes().size(), 2u);
        std::string esperada = c.caixa;
        esperada.replace(esperada.find("{MIS}"), 5, t.Cami("general.STB"));
        EXPECT_EQ(Caixes()[0], esperada);
        EXPECT_STREQ(stb(0, 264, 3), "Out of memory");
    }
    // The entries that are reported but kept.
    tvtest::ResetUser();
    Taules t = TaulaGeneral("kept", "#define DADA 7\n#define LLARG 8\n", "DADA, \"text\" tail\nLLARG, \"" + text300 + "\"\n");
    ASSERT_EQ(t.Obre(7), 0);
    EXPECT_STREQ(stb(0, 7, 3), "text");
    // 300 characters are cut to 255. The std::string on the right makes this a comparison of texts
    // and not of addresses.
    EXPECT_EQ(stb(0, 8, 3), std::string(255, 'y'));
}

TEST_F(Stb, DuplicateDescriptorsAndIdentifiers)
{
    // Repeated descriptors count as one run, and the last in file order wins: DOS takes 21 and
    // "second". Its first definition, 20, is dropped, which leaves that identifier free for ALTRE.
    Taules t = TaulaGeneral("dup", "#define DOS 20\n#define DOS 21\n#define ALTRE 20\n",
                            "DOS, \"first\"\nDOS, \"second\"\nALTRE, \"other\"\n");
    ASSERT_EQ(t.Obre(7), 0);
    auto boxes = Caixes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "There are 2 equal descriptors (descriptor 'DOS') in general message file (" +
                            t.Cami("general.DST") + ").");
    EXPECT_EQ(boxes[1], "There are 2 equal descriptors (descriptor 'DOS') in general message file (" +
                            t.Cami("general.STB") + ").");
    // The last of each run takes part: DOS is 21 with the second text; 20 is ALTRE only.
    EXPECT_STREQ(stb(0, 21, 3), "second");
    EXPECT_STREQ(stb(0, 20, 3), "other");

    tvtest::ResetUser();
    Taules u = TaulaGeneral("dupid", "#define UN 30\n#define DOS 30\n", "UN, \"one\"\nDOS, \"two\"\n");
    ASSERT_EQ(u.Obre(7), 0);
    ASSERT_EQ(Caixes().size(), 2u);
    EXPECT_EQ(Caixes()[0], "There are 2 equal indices (descriptor '30') in general message file (" +
                               u.Cami("general.DST") + ").");
    std::string t30 = stb(0, 30, 3);
    // Two descriptors share 30 and the test accepts either text: which one wins is not promised,
    // so callers must not rely on it.
    EXPECT_TRUE(t30 == "one" || t30 == "two") << t30;
}

TEST_F(Stb, MissingFiles)
{
    struct Cas {
        const char *nom;
        std::vector<std::string> fitxers; // present
        int flags;
        std::string caixa;
    } casos[] = {
        {"no general DST", {"general.STB"}, 5, "Cannot open definitions file ({general.DST}),\n"},
        {"no general STB", {"general.DST"}, 5, "Cannot open messages file ({general.STB}).\n"},
        {"no program DST", {"general.DST", "general.STB", "prog.STB"}, 5, "Cannot open definitions file ({prog.DST}),\n"},
        {"no program STB", {"general.DST", "general.STB", "prog.DST"}, 5, "Cannot open messages file ({prog.STB}).\n"},
        {"no metadata STB", {"general.DST", "general.STB", "metadata.DST"}, 15,
         "Cannot open messages file ({metadata.STB}).\n"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        // A complete set of files, from which each row copies just the ones it lists as present.
        Taules full = TaulaGeneral("full");
        full.Fitxer("prog.DST", "#define P 10000\n").Fitxer("prog.STB", "P, \"p\"\n");
        full.Fitxer("metadata.DST", "#define M 50000\n").Fitxer("metadata.STB", "M, \"m\"\n");
        // This folder must start empty for each row. A general.STB left from the first row would
        // hide the very file that the second row needs to be absent.
        Taules t("missing");
        for (const auto &f : c.fitxers) t.Fitxer(f, tvtest::ReadFile(full.linux_folder + "/" + f));
        // 10 stands for a file that could not be opened. Loading stops there: in the first row
        // prog.DST is absent too, but only general.DST gets a box.
        EXPECT_EQ(t.Obre(c.flags), 10);
        ASSERT_EQ(Caixes().size(), 1u);
        std::string esperada = c.caixa;
        // Replaces the name in braces, braces included, by its full path. For "{prog.DST}" the
        // part between a and b is "prog.DST", and b - a + 1 characters are taken out.
        size_t a = esperada.find('{'), b = esperada.find('}');
        esperada.replace(a, b - a + 1, t.Cami(esperada.substr(a + 1, b - a - 1)));
        EXPECT_EQ(Caixes()[0], esperada);
        // Everything was released: lookups say that the tables were not opened.
        tvtest::ResetUser();
        EXPECT_STREQ(stb(0, 264, 3), "");
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_EQ(Caixes()[0], "ERROR '264'. Description is not available because\nthe program did not call the "
                               "IniciaStb() function.\nPlease contact technical support.");
    }
}

TEST_F(Stb, TablesThatTheProgramDidNotOpen)
{
    Taules t = TaulaGeneral("sense");
    ASSERT_EQ(t.Obre(7), 0); // memory mode, no program table, no metadata table
    // The table is chosen by the range of the identifier alone: 10007 goes to the program table
    // and 50015 to metadata, and each has its own box when that table was not opened.
    EXPECT_STREQ(stb(0, 10007, 3), "");
    EXPECT_STREQ(stb(0, 50015, 3), "");
    auto boxes = Caixes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "ERROR: There is no private missage file for private index message '10007'.");
    EXPECT_EQ(boxes[1], "ERROR: There is no metadata message file for private index message '50015'.");
    EXPECT_EQ(stbExisteixID(10007), 0);
}

TEST_F(Stb, FileModesReadTheSameTexts)
{
    Taules t = TaulaGeneral("modes", "#define ESCAPS 12\n/* #define COMENTAT 13 */\n#define DARRER 14\n",
                            "/* a comment\nESCAPS, \"not this\"\n*/\nESCAPS, \"a \\\"quoted\\\" \\\\ text\"\n"
                            "DARRER, \"last\"\n");
    t.Fitxer("prog.DST", "#define P 10001\n").Fitxer("prog.STB", "P, \"private text\"\n");
    // In both modes the texts stay in the files and Index is null. With 0 the definition file is
    // held open between lookups; with 1 it is not.
    for (int flags : {0, 1}) {
        SCOPED_TRACE(flags);
        tvtest::ResetUser();
        ASSERT_EQ(t.Obre(flags), 0);
        EXPECT_EQ(TaulesStb.Index[STB_TAULA_GENERAL][0], nullptr);
        EXPECT_EQ(TaulesStb.FitxerDefinicions[STB_TAULA_GENERAL] != nullptr, flags == 0);
        EXPECT_EQ(DonaIdiomaTaulesStb(), IDIOMA_ANGLES);
        EXPECT_STREQ(stb(0, 264, 3), "Out of memory");
        // The first ESCAPS line lies inside a comment, so reading from the file must pass over it
        // and take the later one, with its escapes resolved.
        EXPECT_STREQ(stb(0, 12, 3), "a \"quoted\" \\ text");
        EXPECT_STREQ(stb(1, 14, 3), "last");
        EXPECT_STREQ(stb(0, 10001, 3), "private text");
        EXPECT_EQ(stbExisteixID(999), 1); // not in memory: every identifier may exist
        EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

        EXPECT_STREQ(stb(0, 999, 3), "");
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_EQ(Caixes()[0], "ERROR: Cannot find index message '999' in general definition file (" +
                                   t.Cami("general.DST") + ").\nProbably this file should be updated.");
        // Defined but without a text: the end of the message file is reached.
        EXPECT_STREQ(stb(0, 13, 3), "");
        // The record was not reset after the lookup of 999, so this is the second box.
        ASSERT_EQ(Caixes().size(), 2u);
        EXPECT_EQ(Caixes()[1], "ERROR: Cannot find descriptor message 'COMENTAT'\n(id: 13) in general message file (" +
                                   t.Cami("general.STB") + ")\nProbably this file should be updated.");

        // A lookup for a language loads the tables into memory.
        EXPECT_STREQ(stb(0, 14, IDIOMA_ANGLES), "last");
        EXPECT_NE(TaulesStb.Index[STB_TAULA_GENERAL][0], nullptr);
        EXPECT_EQ(TaulesStb.FitxerDefinicions[STB_TAULA_GENERAL], nullptr);
    }
}

TEST_F(Stb, ManyMessagesFoundFromAnyHint)
{
    std::string dst, msg;
    // The fixed seed gives the same identifiers in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<uint16_t> ids;
    // Steps of 1 to 7 leave gaps between some identifiers and none between others. 264 and 8039
    // are skipped because TaulaGeneral already defines them, and a second definition would show a
    // box.
    for (uint16_t id = 1; id < 9000; id += 1 + uint16_t(rng() % 7))
        if (id != 264 && id != 8039 && id != 8040) ids.push_back(id);
    std::vector<uint16_t> shuffled = ids;
    std::shuffle(shuffled.begin(), shuffled.end(), rng); // the files need not be sorted
    for (uint16_t id : shuffled) {
        dst += "#define M" + std::to_string(id) + " " + std::to_string(id) + "\n";
        msg += "M" + std::to_string(id) + ", \"text " + std::to_string(id) + "\"\n";
    }
    Taules t = TaulaGeneral("molts", dst, msg);
    ASSERT_EQ(t.Obre(7), 0);
    ASSERT_TRUE(Caixes().empty()) << Caixes()[0];
    // Each round asks in a new random order, so a search has to work whether the identifier lies
    // before or after the previous one.
    for (int round = 0; round < 3; round++) {
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (uint16_t id : shuffled) ASSERT_EQ(std::string(stb(0, id, 3)), "text " + std::to_string(id));
    }
    // Neighbours of existing identifiers are absent.
    EXPECT_EQ(stbExisteixID(ids.back() + 1), 0);
}

TEST_F(Stb, ModuleTables)
{
    Taules t = TaulaGeneral("modul");
    t.Fitxer("prog.DST", "#define P 10001\n").Fitxer("prog.STB", "P, \"program text\"\n");
    t.Fitxer("eina.dst", "#define EINA_TEXT 10001\n#define EINA_ALTRE 10002\n");
    t.Fitxer("eina.stb", "EINA_TEXT, \"module text\"\nEINA_ALTRE, \"other \\\"one\\\"\"\n");
    // The program and the module both define 10001, so the different texts below show which table
    // answered.
    ASSERT_EQ(t.Obre(5), 0);
    std::string modul = t.Cami("eina.dll");
    // The tables of a module are found by putting .dst and .stb in place of its extension.
    // eina.dll itself is not written, so only its path matters.
    EXPECT_STREQ(stbDonaTextDeModul(0, 10001, modul.c_str(), 0), "module text");
    EXPECT_STREQ(stbDonaTextDeModul(1, 10002, modul.c_str(), 0), "other \"one\"");
    // An identifier of the general range is not looked for in the module: it comes from the
    // general table that the program opened.
    EXPECT_STREQ(stbDonaTextDeModul(0, 264, modul.c_str(), 0), "Out of memory");
    // The program's own module goes to its memory tables.
    EXPECT_STREQ(stbDonaTextDeModul(0, 10001, t.Programa().c_str(), 0), "program text");
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    // Quiet: no box for what is missing.
    EXPECT_STREQ(stbDonaTextDeModul(0, 10003, modul.c_str(), 1), "");
    EXPECT_STREQ(stbDonaTextDeModul(0, 10003, t.Programa().c_str(), 1), "");
    EXPECT_STREQ(stbDonaTextDeModul(0, 10001, t.Cami("absent.dll").c_str(), 1), "");
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_STREQ(stbDonaTextDeModul(0, 10001, t.Cami("absent.dll").c_str(), 0), "");
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "ERROR: Cannot open  definition file (" + t.Cami("absent.dst") + ").");
}

TEST_F(Stb, ExecutablesFolderAndStartUpTexts)
{
    char exe[1024];
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
    // Keeps the closing backslash, since the range ends one past it.
    std::string folder(exe, strrchr(exe, '\\') + 1);
    // A program name without a folder is looked for beside the executable.
    EXPECT_EQ(IniciaStb("inst_qx10", 13), 10);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Cannot open definitions file (" + folder + "general.DST),\n");

    Taules t = TaulaGeneral("inici");
    ASSERT_EQ(t.Obre(5 | STB_SENSE_TAULA_PROGRAMA), 0);
    ASSERT_NE(DirectoriExecutable, nullptr);
    EXPECT_EQ(std::string(DirectoriExecutable), folder);
    std::string sense = exe;
    // The search for the dot starts after the folder, so a dot in a folder name is not taken for
    // the extension. With no dot at all, substr keeps the whole path.
    EXPECT_EQ(std::string(CamiExecutableSenseExtensio), sense.substr(0, sense.find('.', folder.size())));
    // Forward slashes become backslashes.
    std::string slashes = t.Programa();
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    ASSERT_EQ(IniciaStb(slashes.c_str(), 7), 0);
    EXPECT_EQ(std::string(TaulesStb.NomFitxerDefinicions[0]), t.Cami("general.DST"));
    EXPECT_EQ(FinalitzaStb(), 0);
    // Closing also clears this pointer, so code that uses it must run while the tables are open.
    EXPECT_EQ(DirectoriExecutable, nullptr);
}

TEST_F(Stb, UnknownLanguageName)
{
    Taules t("sense_idioma");
    t.Fitxer("general.DST", "#define MANCA_MEMORIA 264\n").Fitxer("general.STB", "MANCA_MEMORIA, \"Out of memory\"\n");
    // Not knowing the language does not make the open fail; it costs one box, and texts are still
    // served as those of the current language.
    ASSERT_EQ(t.Obre(7), 0);
    EXPECT_EQ(DonaIdiomaTaulesStb(), IDIOMA_DESCONEGUT);
    ASSERT_EQ(Caixes().size(), 1u); // 8039 is missing
    EXPECT_EQ(Caixes()[0].rfind("ERROR: Cannot find index message '8039'", 0), 0u);
    EXPECT_STREQ(stb(0, 264, IDIOMA_ACTUAL), "Out of memory");
}

TEST_F(Stb, ResultsInTheOemCodePage)
{
    Taules t = TaulaGeneral("oem", "#define ACCENT 1\n", "ACCENT, \"Mem\xF2ria\"\n");
    ASSERT_EQ(t.Obre(7), 0);
    // The letter is F2 in Windows-1252 and 95 in code page 850. Buffers 0 and 1 follow
    // ModeTextOEM, while 100 follows FitxersTextEn1252, so a text for a file and one for the
    // screen can differ.
    EXPECT_STREQ(stb(0, 1, 3), "Mem\xF2ria");
    FitxersTextEn1252 = 1;
    EXPECT_STREQ(stb(100, 1, 3), "Mem\xF2ria");
    FitxersTextEn1252 = 0; // text files in code page 850
    EXPECT_STREQ(stb(100, 1, 3), "Mem\x95ria");
    ModeTextOEM = 1;
    EXPECT_STREQ(stb(0, 1, 3), "Mem\x95ria");
    EXPECT_STREQ(stbDonaTextDeModul(0, 1, t.Programa().c_str(), 0), "Mem\x95ria");
}

TEST_F(Stb, NotOpened)
{
    FinalitzaStb();
    EXPECT_STREQ(stb(0, 264, 3), "");
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "ERROR '264'. Description is not available because\nthe program did not call the "
                           "IniciaStb() function.\nPlease contact technical support.");
    EXPECT_EQ(stbIdiomaDisponible(IDIOMA_ANGLES), 0);
    // Without tables in memory the answer is 1, as in the file modes: a 1 means that the
    // identifier may exist, and only a 0 is definite.
    EXPECT_EQ(stbExisteixID(264), 1);
    EXPECT_EQ(IniciaStbL(IDIOMA_ANGLES), 1);
    // Clears the boxes of the calls above so that the count below belongs to CanviaIdiomaStb
    // alone. Its box names IniciaStbL, the call it relies on for the load.
    tvtest::ResetUser();
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "ERROR '1'. Internal IniciaStbL() error. Function only compatible with "
                           "MANTENIR_MISSATGES_EN_MEMORIA style. Please contact technical support");
}

TEST_F(Stb, TranslatesMenus)
{
    tvtest::ObreTaulesMissatges();
    // The menu has a marked text at the top level, on a popup's own entry and inside the popup, so
    // the translation must go down into submenus.
    HMENU menu = CreateMenu();
    HMENU popup = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(popup, MF_STRING | MF_GRAYED, 101, "STB#MANCA_MEMORIA"));
    ASSERT_TRUE(AppendMenuA(popup, MF_STRING, 102, "Plain"));
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_POPUP, (UINT_PTR)popup, "STB#NOM_IDIOMA"));
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_CHECKED, 201, "stb#MANCA_MEMORIA"));
    EXPECT_EQ(TradueixMenuSTB(menu), 0);
    EXPECT_TRUE(Caixes().empty());

    char text[256];
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "English");
    // The entry must keep the same popup handle after its text changes; commands, grey and check
    // marks must also survive, which the checks below confirm.
    EXPECT_EQ(GetSubMenu(menu, 0), popup);
    GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Out of memory");
    EXPECT_EQ(GetMenuItemID(menu, 1), 201u);
    EXPECT_NE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
    GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Out of memory");
    EXPECT_EQ(GetMenuItemID(popup, 0), 101u);
    EXPECT_NE(GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
    GetMenuStringA(popup, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Plain");
    EXPECT_EQ(TradueixMenuSTB(nullptr), 1);
    // Destroying the menu also destroys the popup attached to it, so the popup is not destroyed
    // apart.
    DestroyMenu(menu);
}
