/*
 * Checks the code page hooks, global function pointers that convert text between the program's
 * internal code page, Windows-1252, code page 850 and the code pages of text and DBF files. A test
 * sets ModeTextOEM or the file code pages, calls the function that rebinds the hooks, and then
 * compares pointers or runs a short text through them. The language driver byte of a DBF is
 * checked in both directions, and the DBF conversions take the code page as an argument. Since
 * hooks, mode and flags are shared globals, the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compat/paths.h"
#include "general/codipag.h"
#include "general/fitxpar.h"
#include "testenv.h"

namespace {

// Every test leaves the hooks as a program finds them at start.
class CodiPagina : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The mode has to be zero before the next call, because that call chooses the hooks from
        // it.
        ModeTextOEM = 0;
        AjustaConversionsCodiPagina();
        // The start state pairs a zero text flag with hooks that pass text through. That differs
        // from choosing 850 in mode 0, which also gives a zero flag but installs the ANSI/OEM
        // conversions.
        FitxersTextEn1252 = FitxersDBFEn1252 = 0;
        GanxoTextAFitxer = RetornaArgument;
        GanxoTextDeFitxer = RetornaArgument;
        GanxoTextADBF = ConverteixTextANSIaOEM;
    }
};

// Runs a hook on a writable copy, as hooks take a non-const buffer and a literal must not be
// written to. The result becomes a std::string before the buffer goes out of scope. The text must
// fit in 64 bytes with its terminator.
std::string Conv(GANXO_TEXT hook, const char *text)
{
    char buf[64];
    strcpy(buf, text);
    return hook(buf);
}

} // namespace

// Internal text is Windows-1252 in mode 0 and code page 850 in mode 1. A hook therefore passes its
// argument through when both sides already agree, and holds a conversion otherwise.
TEST_F(CodiPagina, HooksByMode)
{
    for (int oem = 0; oem < 2; oem++) {
        SCOPED_TRACE(oem);
        ModeTextOEM = uint8_t(oem);
        // Assigning the mode changes no pointer by itself; this call rebinds the hooks checked
        // below.
        AjustaConversionsCodiPagina();
        EXPECT_EQ(GanxoInternAANSI, oem ? ConverteixTextOEMaANSI : RetornaArgument);
        EXPECT_EQ(GanxoCaracterInternAANSI, oem ? ConverteixCaracterOEMaANSI : RetornaCaracter);
        EXPECT_EQ(GanxoANSIAIntern, oem ? ConverteixTextANSIaOEM : RetornaArgument);
        EXPECT_EQ(GanxoOEMAIntern, oem ? RetornaArgument : ConverteixTextOEMaANSI);
        EXPECT_EQ(GanxoInternAOEM, oem ? RetornaArgument : ConverteixTextANSIaOEM);
        EXPECT_EQ(GanxoCaracterInternAOEM, oem ? RetornaCaracter : ConverteixCaracterANSIaOEM);
        EXPECT_EQ(GanxoNom, oem ? ConverteixTextANSIaOEM : RetornaArgument);
        EXPECT_EQ(GanxoCami, oem ? ConverteixTextOEMaANSI : RetornaArgument);
        EXPECT_EQ(GanxoMajuscula, oem ? MajusculaOEM : MajusculaAmbAccents);
        EXPECT_EQ(GanxoMinuscules, oem ? MinusculesOEM : MinusculesAmbAccents);
        EXPECT_STREQ(TextQuadratIntern, oem ? "\xFD" : "\xB2");
        EXPECT_STREQ(TextCubIntern, oem ? "\xFC" : "\xB3");
        EXPECT_STREQ(TextDieresiIntern, oem ? "\xF9" : "\xA8");
        // The DBF hooks do not depend on the mode.
        EXPECT_EQ(GanxoDBFAANSI, ConverteixDBFaANSI);
        EXPECT_EQ(GanxoANSIADBF, ConverteixANSIaDBF);
    }
    // In code page 850 the path hook turns e acute (130) into Windows-1252 (233), and names come back.
    EXPECT_EQ(Conv(GanxoCami, "caf\x82"), "caf\xE9");
    // Both conversions rely on the loop having ended in mode 1. In mode 0 these two hooks return
    // their argument and the bytes would not change.
    EXPECT_EQ(Conv(GanxoNom, "caf\xE9"), "caf\x82");
}

TEST_F(CodiPagina, DefaultCodePagesOfFiles)
{
    // Without a parameter file: text files in Windows-1252, DBF files in code page 850.
    EXPECT_EQ(LlegeixJocsCaracPerDefecte(), 0);
    EXPECT_EQ(FitxersTextEn1252, 1);
    EXPECT_EQ(FitxersDBFEn1252, 0);
    EXPECT_EQ(GanxoTextAFitxer, RetornaArgument);
    EXPECT_EQ(GanxoTextADBF, ConverteixTextANSIaOEM);

    // The last three members are the hooks expected for writing text files, reading them and
    // writing DBF files. Only the exact text 1252 selects Windows-1252: "1252a" and "1252 " both
    // fall back to 850.
    struct Cas {
        const char *txt, *dbf;
        int oem;
        GANXO_TEXT a_fitxer, de_fitxer, a_dbf;
    } casos[] = {
        {"1252", "850", 0, RetornaArgument, RetornaArgument, ConverteixTextANSIaOEM},
        {"850", "1252", 0, ConverteixTextANSIaOEM, ConverteixTextOEMaANSI, RetornaArgument},
        {"1252a", "1252 ", 0, ConverteixTextANSIaOEM, ConverteixTextOEMaANSI, ConverteixTextANSIaOEM},
        {"1252", "850", 1, ConverteixTextOEMaANSI, ConverteixTextANSIaOEM, RetornaArgument},
        {"850", "1252", 1, RetornaArgument, RetornaArgument, ConverteixTextOEMaANSI},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.txt) + "/" + c.dbf + "/" + std::to_string(c.oem));
        // The mode comes first because the same pair of code pages gives other hooks in each mode.
        // With 1252/850, writing a text file passes through in mode 0 and converts from OEM in
        // mode 1.
        ModeTextOEM = uint8_t(c.oem);
        EstableixJocsCaracPerDefecte(c.txt, c.dbf);
        EXPECT_EQ(FitxersTextEn1252, strcmp(c.txt, "1252") == 0);
        EXPECT_EQ(FitxersDBFEn1252, strcmp(c.dbf, "1252") == 0);
        EXPECT_EQ(GanxoTextAFitxer, c.a_fitxer);
        EXPECT_EQ(GanxoTextDeFitxer, c.de_fitxer);
        EXPECT_EQ(GanxoTextADBF, c.a_dbf);
    }
}

// Goes through the 256 possible driver bytes, so a byte added to or lost from one of the groups is
// noticed.
TEST_F(CodiPagina, LanguageDriverBytes)
{
    for (int b = 0; b < 256; b++) {
        uint8_t d = uint8_t(b);
        int ansi = b == 3 || b == 87 || b == 88 || b == 89;
        int oem = b == 2 || b == 10 || b == 14 || b == 16 || b == 18 || b == 20 || b == 22 || b == 26 || b == 29 ||
                  b == 37 || b == 55;
        EXPECT_EQ(EsLanguageDriverANSI(d), ansi) << b;
        EXPECT_EQ(EsLanguageDriverOEM850(d), oem) << b;
        EXPECT_EQ(EsLanguageDriverUTF8(d), b == 0xFF) << b;
        // The fallback -7 is no real code page, so getting it back shows that an unlisted byte
        // returns the caller's default. The value 8 stands for UTF-8.
        int esperat = ansi ? 1252 : oem ? 850 : b == 0xFF ? 8 : -7;
        EXPECT_EQ(DonaJocCaracDeLanguageDriverDBF(d, -7), esperat) << b;
    }
    EXPECT_EQ(DonaJocCaracDeLanguageDriverDBF(0x58, 0), 1252);
    EXPECT_EQ(DonaJocCaracDeLanguageDriverDBF(0x14, 0), 850);
    EXPECT_EQ(DonaJocCaracDeLanguageDriverDBF(0x01, 437), 437);
    EXPECT_EQ(DonaLanguageDriverDeJocCarac(8), 0xFF);
    EXPECT_EQ(DonaLanguageDriverDeJocCarac(850), 20);
    EXPECT_EQ(DonaLanguageDriverDeJocCarac(1252), 88);
    EXPECT_EQ(DonaLanguageDriverDeJocCarac(437), 0);
    // Only this direction is a round trip. Several bytes share a code page, so byte 3 gives 1252
    // but 1252 gives back 88.
    for (int cp : {8, 850, 1252}) EXPECT_EQ(DonaJocCaracDeLanguageDriverDBF(DonaLanguageDriverDeJocCarac(cp), 0), cp);
}

TEST_F(CodiPagina, ConversionsByDbfCodePage)
{
    // The same e acute is E9 in Windows-1252, 82 in code page 850 and C3 A9 in UTF-8. Reading
    // UTF-8 also joins a plain e and a combining accent into one byte, while ANSIaDBF with code
    // page 8 leaves the text as it is.
    struct Cas {
        char *(*conv)(char *, int);
        const char *nom;
        int cp;
        const char *in, *out;
    } casos[] = {
        {ConverteixDBFaANSI, "DBFaANSI", 850, "caf\x82 \x85", "caf\xE9 \xE0"},
        {ConverteixDBFaANSI, "DBFaANSI", 8, "caf\xC3\xA9", "caf\xE9"},
        {ConverteixDBFaANSI, "DBFaANSI", 8, "cafe\xCC\x81", "caf\xE9"},
        {ConverteixDBFaANSI, "DBFaANSI", 1252, "caf\xE9", "caf\xE9"},
        {ConverteixANSIaDBF, "ANSIaDBF", 850, "caf\xE9", "caf\x82"},
        {ConverteixANSIaDBF, "ANSIaDBF", 1252, "caf\xE9", "caf\xE9"},
        {ConverteixANSIaDBF, "ANSIaDBF", 8, "caf\xE9", "caf\xE9"},
        {ConverteixDBFaOEM, "DBFaOEM", 1252, "caf\xE9", "caf\x82"},
        {ConverteixDBFaOEM, "DBFaOEM", 8, "caf\xC3\xA9", "caf\x82"},
        {ConverteixDBFaOEM, "DBFaOEM", 850, "caf\x82", "caf\x82"},
        {ConverteixOEMaDBF, "OEMaDBF", 1252, "caf\x82", "caf\xE9"},
        {ConverteixOEMaDBF, "OEMaDBF", 850, "caf\x82", "caf\x82"},
    };
    for (const auto &c : casos) {
        // The functions get a buffer they may overwrite, filled again for each case.
        char buf[32];
        strcpy(buf, c.in);
        EXPECT_STREQ(c.conv(buf, c.cp), c.out) << c.nom << " " << c.cp;
    }
}

TEST_F(CodiPagina, CodePagesFromTheParameterFile)
{
    // Values count only under [Talvera], and a missing key keeps its default, 1252 for text and
    // 850 for DBF. Blanks around a value are dropped when the file is read, so "  1252  " is
    // accepted here.
    struct Cas {
        const char *contingut;
        int text_1252, dbf_1252;
    } casos[] = {
        {"[Talvera]\nJocCaracTXTPerDefecte=850\nJocCaracDBFPerDefecte=1252\n", 0, 1},
        {"[Talvera]\nJocCaracTXTPerDefecte=1252a\n", 0, 0},
        {"[Talvera]\nJocCaracTXTPerDefecte=  1252  \nJocCaracDBFPerDefecte=850\n", 1, 0},
        {"[Altres]\nJocCaracTXTPerDefecte=850\n", 1, 0},
    };
    char *desat = NomFitxerParametres;
    int n = 0;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.contingut);
        std::string linux_path = tvtest::NewFolder("par") + "/Talvera" + std::to_string(n++) + ".par";
        tvtest::WriteFile(linux_path, c.contingut);
        std::string path = compat::WindowsPath(linux_path);
        // The global now points into a string local to this iteration, so it is valid only until
        // the iteration ends.
        NomFitxerParametres = path.data();
        EXPECT_EQ(LlegeixJocsCaracPerDefecte(), 0);
        EXPECT_EQ(FitxersTextEn1252, c.text_1252);
        EXPECT_EQ(FitxersDBFEn1252, c.dbf_1252);
        EXPECT_EQ(GanxoTextDeFitxer, c.text_1252 ? RetornaArgument : ConverteixTextOEMaANSI);
    }
    // Without this the global would keep pointing at a destroyed string, and later reads of the
    // parameter file would use it.
    NomFitxerParametres = desat;
}
