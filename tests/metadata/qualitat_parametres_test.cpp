// Quality trees in REL sections: labels that are messages or literals, the known combinations, value
// kinds, writing renumbered, comparing, adding and merging measures, and the ISO data-quality elements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "general/ini.h"
#include "general/stb.h"
#include "metadata/qualitat.h"
#include "testenv.h"

namespace {

// Reads, writes, compares and merges trees of quality parameters, their indicators and their
// measures, and checks the result in memory, in the raw text of the REL and in the boxes shown.
// Labels are either message numbers or literal text, and which one a name becomes depends on the
// labels above it and on the language of the tables, which the fixture sets to English. Trees are
// built from a section with LlegeixQualitat or by name with AfegeixMesuraQualitat, and are
// released with AlliberaQualitat. ComparaQualitat returns 1 when two trees agree and 0 when they
// differ.
class QualitatSeccio : public ::testing::Test {
  protected:
    std::string carpeta;
    PARAMETRES_QUALITAT q{};
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        // Names given as text are looked up in the language in use, so "Positional accuracy"
        // becomes message 6000 with English tables and would stay a literal under another
        // language. The tables have to be open before the change.
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder(std::string("qual_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Runs after a failed ASSERT too, so tests that fill q need not release it. The zeroed q makes
    // this work for tests that never use it.
    void TearDown() override { AlliberaQualitat(&q); }
    // Writes the file and drops what the INI module may hold for it, then returns the path in the
    // form the library takes.
    std::string QFitxer(const std::string &nom, const std::string &contingut)
    {
        tvtest::WriteFile(carpeta + "/" + nom, contingut);
        std::string w = tvtest::W(carpeta + "/" + nom);
        OblidaFitxerINI(w.c_str());
        return w;
    }
    // Gives the file's raw text, line ends included, where LlegeixQualitat would hide key order
    // and leftovers. Pending writes are flushed first, or the text read could be the old one. Both
    // arguments must name the same file: nom inside the test folder, w as QFitxer returned it.
    std::string QText(const std::string &nom, const std::string &w)
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, w.c_str());
        OblidaFitxerINI(w.c_str());
        return tvtest::ReadFile(carpeta + "/" + nom);
    }
};

// Indexes start at 0 while the keys start at 1: (0, 1, 0) is Parameter1Indicator2Measure1. Nothing
// is checked against the counts, so a test should assert them first.
const MESURA_QUALITAT &QMesura(const PARAMETRES_QUALITAT &q, uint32_t i, uint32_t j, uint32_t k)
{
    return q.Parametres[i].Indicadors[j].Mesures[k];
}

TEST_F(QualitatSeccio, LabelsAreMessagesOnlyInKnownCombinations)
{
    // The same RMS message stands under two indicators, one where the combination is known and one
    // where it is not. The second parameter then goes through the literal cases, and [BUIDA] has a
    // second parameter without a first.
    std::string f = QFitxer("a.rel", "[Q]\nParameter1=STB#QUALITAT_EXACTITUD_POSICIONAL\n"
                                     "Parameter1Indicator1=STB#QUALITAT_EXACTITUD_HORITZ_RELATIVA\n"
                                     "Parameter1Indicator1Measure1=STB#QUALITAT_RMS\n"
                                     "Parameter1Indicator1Measure1TypeValues=F\nParameter1Indicator1Measure1ResultValue=1.5\n"
                                     "Parameter1Indicator1Measure1ResultUnits=m\n"
                                     "Parameter1Indicator2=STB#QUALITAT_EXACTITUD_CLASSIFICACIO\n"
                                     "Parameter1Indicator2Measure1=STB#QUALITAT_RMS\n"
                                     "Parameter1Indicator2Measure1TypeValues=N\nParameter1Indicator2Measure1ResultValue=2\n"
                                     "Parameter2=STB#\nParameter2Indicator1=STB#QUALITAT_OMISSIO\n"
                                     "Parameter2Indicator1Measure1=STB#NO_ES_CAP_MISSATGE\n"
                                     "Parameter2Indicator1Measure1TypeValues=C\n"
                                     "[BUIDA]\nParameter2=x\n");
    LlegeixQualitat(&q, "Q", f.c_str());
    ASSERT_EQ(q.n, 2u);
    EXPECT_EQ(q.Parametres[0].etiqueta.tipus, ETIQUETA_STB_NUMERO);
    EXPECT_EQ(q.Parametres[0].etiqueta.IdMissatge, 6000);
    const MESURA_QUALITAT &rms = QMesura(q, 0, 0, 0);
    EXPECT_EQ(rms.etiqueta.tipus, ETIQUETA_STB_NUMERO);
    EXPECT_EQ(rms.etiqueta.IdMissatge, 6009);
    EXPECT_STREQ(rms.valor, "1.5");
    EXPECT_STREQ(rms.unitats, "m");
    // 6009 under 6006 is no known combination: a literal of the message text.
    const MESURA_QUALITAT &fora = QMesura(q, 0, 1, 0);
    // Falling back to a literal keeps the readable text, "RMS", and not the descriptor. No box is
    // shown for it, as the count of one below proves.
    EXPECT_EQ(fora.etiqueta.tipus, ETIQUETA_STB_LITERAL);
    EXPECT_STREQ(fora.etiqueta.text, "RMS");
    EXPECT_STREQ(fora.unitats, "?"); // default units
    // "STB#" alone is an empty literal; under a literal parameter the indicator is a literal too.
    EXPECT_EQ(q.Parametres[1].etiqueta.tipus, ETIQUETA_STB_LITERAL);
    EXPECT_STREQ(q.Parametres[1].etiqueta.text, "");
    EXPECT_STREQ(q.Parametres[1].Indicadors[0].etiqueta.text, "Omission");
    // An unknown descriptor is reported by the message module and kept whole as a literal.
    EXPECT_STREQ(QMesura(q, 1, 0, 0).etiqueta.text, "STB#NO_ES_CAP_MISSATGE");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("NO_ES_CAP_MISSATGE"), std::string::npos);

    PARAMETRES_QUALITAT buit{};
    // Parameters are counted from 1 up to the first one missing, so Parameter2 alone gives an
    // empty tree with a null array.
    LlegeixQualitat(&buit, "BUIDA", f.c_str());
    EXPECT_EQ(buit.n, 0u);
    EXPECT_EQ(buit.Parametres, nullptr);
}

TEST_F(QualitatSeccio, WrongValueKindsBecomeCharacter)
{
    // The keys of one measure, without their common prefix, and the kind, value and units it
    // should end with.
    struct Cas {
        const char *claus;
        char tipus;
        const char *valor;
        const char *unitats;
        const char *missatge; // the one box expected, or null
    };
    // Goes before each line of claus, and before "=M" for the measure's own name.
    const char *m = "Parameter1Indicator1Measure1";
    // A kind that is wrong or missing becomes C and keeps the value. For L, T and F are stored as
    // "1" and "0" and any other value turns the measure into C. Units on a logic measure are
    // reported and emptied, but the kind stays L. Missing units read as "?" in the C rows. The %s
    // stands for the path, known when the case runs.
    const Cas casos[] = {
        {"TypeValues=D\nResultValue=3\n", 'C', "3", "?",
         "Wrong value \"D\" in key \"Parameter1Indicator1Measure1TypeValues\" in section [Q] in file %s.\n\n"
         "Type values of this quality parameter will be changed from \"D\" to \"Character\"."},
        {"ResultValue=3\n", 'C', "3", "?",
         "Wrong value \"\" in key \"Parameter1Indicator1Measure1TypeValues\" in section [Q] in file %s.\n\n"
         "Type values of this quality parameter will be changed from \"\" to \"Character\"."},
        {"TypeValues=L\nResultValue=T\nResultUnits=m\n", 'L', "1", "",
         "Wrong value \"m\" in key \"Parameter1Indicator1Measure1ResultUnits\" in section [Q] in file %s."},
        {"TypeValues=L\nResultValue=F\nResultUnits=\n", 'L', "0", "", nullptr},
        {"TypeValues=L\nResultValue=si\n", 'C', "si", "?",
         "Wrong value \"si\" in key \"Parameter1Indicator1Measure1ResultValue\" in section [Q] in file %s.\n\n"
         "Type values of this quality parameter will be changed from \"Logic\" to \"Character\"."},
    };
    int n = 0;
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string text = std::string("[Q]\nParameter1=P\nParameter1Indicator1=I\n") + m + "=M\n";
        // Cuts claus at its line ends and prefixes each piece: "TypeValues=D" becomes
        // "Parameter1Indicator1Measure1TypeValues=D". Each entry must end with a line end, because
        // the search for it is not checked for null.
        for (const char *p = c.claus; *p;) {
            const char *fi = strchr(p, '\n');
            text += m + std::string(p, fi + 1);
            p = fi + 1;
        }
        std::string nom = "k" + std::to_string(n++) + ".rel";
        std::string f = QFitxer(nom, text);
        PARAMETRES_QUALITAT t{};
        LlegeixQualitat(&t, "Q", f.c_str());
        ASSERT_EQ(t.n, 1u) << text;
        EXPECT_EQ(QMesura(t, 0, 0, 0).TipusValor, c.tipus) << text;
        EXPECT_STREQ(QMesura(t, 0, 0, 0).valor, c.valor) << text;
        EXPECT_STREQ(QMesura(t, 0, 0, 0).unitats, c.unitats) << text;
        // Released before the branch below, so that cases without a message, which leave by
        // continue, free their tree as well.
        AlliberaQualitat(&t);
        if (!c.missatge) {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << text;
            continue;
        }
        char esperat[1024];
        snprintf(esperat, sizeof esperat, c.missatge, f.c_str());
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << text;
        EXPECT_EQ(tvtest::User().boxes[0].text, esperat);
    }
}

TEST_F(QualitatSeccio, WrittenRenumberedWithoutFlaggedMeasures)
{
    // The first parameter holds only a measure with both flags set: it is not written, and the second
    // takes number 1; the keys of an earlier second parameter go.
    ASSERT_EQ(AfegeixMesuraQualitat(&q, "Temporal accuracy", "Temporal validity", "Value domain", 'C', "1990-2000", "?", 1,
                                    1, 1),
              0);
    // The three numbers at the end are the two flags and a switch. With the switch at 1 the flags
    // are kept as given, here 0 and 0, so this measure is written.
    ASSERT_EQ(AfegeixMesuraQualitat(&q, "Positional accuracy", "Absolute horizontal accuracy", "RMS", 'F', "0.5", "m", 0,
                                    0, 1),
              0);
    ASSERT_EQ(AfegeixMesuraQualitat(&q, "Positional accuracy", "Absolute horizontal accuracy", "Exactitud propia", 'L',
                                    "1", "", 0, 0, 1),
              0);
    // An older and longer tree: parameters 1 and 2 with keys at several levels, and an indicator
    // of a third parameter that has no name of its own. None of it may survive, while Altra, which
    // is no quality key, must.
    std::string f = QFitxer("w.rel", "[Q]\nParameter1=Vell\nParameter1Indicator1=Vell\nParameter2=Vell\n"
                                     "Parameter2Indicator1=Vell\nParameter2Indicator1Measure1=Vell\n"
                                     "Parameter2Indicator1Measure1ResultValue=9\nParameter3Indicator1=orfe\nAltra=1\n");
    ASSERT_EQ(EscriuQualitat(&q, "Q", f.c_str()), 0);
    // Keys that already existed are replaced where they stood and new ones go to the end of the
    // section, which is why Altra sits between the indicator and its measures. The logic measure's
    // empty units are written as a blank key, since a missing one can read as "?".
    EXPECT_EQ(QText("w.rel", f), "[Q]\r\n"
                                 "Parameter1=STB#QUALITAT_EXACTITUD_POSICIONAL\r\n"
                                 "Parameter1Indicator1=STB#QUALITAT_EXACTITUD_HORITZ_ABSOLUTA\r\n"
                                 "Altra=1\r\n"
                                 "Parameter1Indicator1Measure1=STB#QUALITAT_RMS\r\n"
                                 "Parameter1Indicator1Measure1TypeValues=F\r\n"
                                 "Parameter1Indicator1Measure1ResultValue=0.5\r\n"
                                 "Parameter1Indicator1Measure1ResultUnits=m\r\n"
                                 "Parameter1Indicator1Measure2=Exactitud propia\r\n"
                                 "Parameter1Indicator1Measure2TypeValues=L\r\n"
                                 "Parameter1Indicator1Measure2ResultValue=1\r\n"
                                 "Parameter1Indicator1Measure2ResultUnits=\r\n");
    // Read back: the tree written, without the flagged parameter.
    PARAMETRES_QUALITAT llegit{};
    LlegeixQualitat(&llegit, "Q", f.c_str());
    // 0 means they differ: the tree in memory still has the flagged parameter that the file lacks.
    EXPECT_EQ(ComparaQualitat(&llegit, &q), 0);
    // Clearing one flag is enough, as a measure is left out when both are set; the first flag
    // stays at 1. The temporal parameter then takes number 1 and the positional one moves to 2 in
    // the same section.
    q.Parametres[0].Indicadors[0].Mesures[0].Marca2 = 0; // now every measure is written
    PARAMETRES_QUALITAT tot{};
    ASSERT_EQ(EscriuQualitat(&q, "Q", f.c_str()), 0);
    LlegeixQualitat(&tot, "Q", f.c_str());
    EXPECT_EQ(ComparaQualitat(&tot, &q), 1);
    AlliberaQualitat(&tot);
    AlliberaQualitat(&llegit);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// A name "STB#" with nothing after it reads as an empty name. Written back as an empty value it would end
// the reader's count of parameters (or indicators, or measures) and lose what follows; it is written as
// "STB#" again, so the tree reads back whole.
TEST_F(QualitatSeccio, EmptyNamesReadBackWhole)
{
    // All three levels of the first parameter have empty names. The complete second parameter is
    // the witness: it is lost if the count stops at the first.
    std::string f = QFitxer("buit.rel", "[Q]\nParameter1=STB#\nParameter1Indicator1=STB#\n"
                                        "Parameter1Indicator1Measure1=STB#\nParameter1Indicator1Measure1TypeValues=N\n"
                                        "Parameter1Indicator1Measure1ResultValue=2\nParameter2=Segon\n"
                                        "Parameter2Indicator1=i\nParameter2Indicator1Measure1=m\n"
                                        "Parameter2Indicator1Measure1TypeValues=N\n"
                                        "Parameter2Indicator1Measure1ResultValue=3\n");
    LlegeixQualitat(&q, "Q", f.c_str());
    ASSERT_EQ(q.n, 2u);
    EXPECT_STREQ(DonaTextEtiquetaSTB(&q.Parametres[0].etiqueta), "");
    std::string g = QFitxer("buit2.rel", "");
    ASSERT_EQ(EscriuQualitat(&q, "Q", g.c_str()), 0);
    PARAMETRES_QUALITAT llegit{};
    LlegeixQualitat(&llegit, "Q", g.c_str());
    EXPECT_EQ(llegit.n, 2u);
    EXPECT_EQ(ComparaQualitat(&llegit, &q), 1);
    AlliberaQualitat(&llegit);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// Labels may repeat: a tree agrees with itself, and with what it reads back as, though two of its
// indicators share a label and their measures differ.
TEST_F(QualitatSeccio, RepeatedLabelsAgreeWithThemselves)
{
    // The first indicator's measure has blank units and the second's has none, which reads as "?".
    // A comparison that paired each label with the first equal one would set the second indicator
    // against the first and find different units, even when comparing the tree with itself.
    std::string f = QFitxer("repetit.rel", "[Q]\nParameter1=p\nParameter1Indicator1=a\nParameter1Indicator1Measure1=m\n"
                                           "Parameter1Indicator1Measure1ResultUnits=\nParameter1Indicator2=a\n"
                                           "Parameter1Indicator2Measure1=m\n");
    LlegeixQualitat(&q, "Q", f.c_str());
    ASSERT_EQ(q.n, 1u);
    ASSERT_EQ(q.Parametres[0].nIndicadors, 2u);
    EXPECT_EQ(ComparaQualitat(&q, &q), 1);
    std::string g = QFitxer("repetit2.rel", "");
    ASSERT_EQ(EscriuQualitat(&q, "Q", g.c_str()), 0);
    PARAMETRES_QUALITAT llegit{};
    LlegeixQualitat(&llegit, "Q", g.c_str());
    EXPECT_EQ(ComparaQualitat(&q, &llegit), 1);
    AlliberaQualitat(&llegit);
}

TEST_F(QualitatSeccio, NumericValuesAgreeWithinTolerance)
{
    struct Cas {
        char tipus;
        const char *a, *b;
        int acorden;
    };
    // As numbers, 0.1 and 0.10000001 agree but 0.1 and 0.1001 do not; as characters the first pair
    // differs too. Values of a numeric kind that hold no number are compared as text, so "abc"
    // agrees with itself and not with "abd".
    const Cas casos[] = {{'N', "0.1", "0.10000001", 1}, {'C', "0.1", "0.10000001", 0}, {'F', "0.1", "0.1001", 0},
                         {'F', "abc", "abc", 1},         {'F', "abc", "abd", 0}};
    for (const Cas &c : casos) {
        PARAMETRES_QUALITAT a{}, b{};
        AfegeixMesuraQualitat(&a, "P", "I", "M", c.tipus, c.a, "m", 0, 0, 1);
        // The labels are in lower case here and in capitals in the other tree: the pairs expected
        // to agree do so only if case is ignored in names.
        AfegeixMesuraQualitat(&b, "p", "i", "m", c.tipus, c.b, "m", 0, 0, 1);
        EXPECT_EQ(ComparaQualitat(&a, &b), c.acorden) << c.tipus << c.a << " " << c.b;
        AlliberaQualitat(&a);
        AlliberaQualitat(&b);
    }
}

TEST_F(QualitatSeccio, MeasuresAddedByName)
{
    ASSERT_EQ(AfegeixMesuraQualitat(&q, "Positional accuracy", "Absolute horizontal accuracy", "RMS", 'F', "1.5", "m", 1,
                                    0, 0),
              0);
    // Names that match messages in a known combination are stored as numbers at the three levels,
    // not as the text given.
    EXPECT_EQ(q.Parametres[0].etiqueta.IdMissatge, 6000);
    EXPECT_EQ(q.Parametres[0].Indicadors[0].etiqueta.IdMissatge, 6039);
    EXPECT_EQ(QMesura(q, 0, 0, 0).etiqueta.IdMissatge, 6009);
    // With the last argument 0 the second flag passed is not the one stored; it is worked out from
    // the change. In the three calls of this test that do so, 0, 1 and 1 are passed and 1, 0 and 1
    // are stored: new, same value, new value.
    EXPECT_EQ(QMesura(q, 0, 0, 0).Marca2, 1); // new: second flag from the first
    // The same value and equivalent units: not changed.
    ASSERT_EQ(AfegeixMesuraQualitat(&q, "positional ACCURACY", "Absolute horizontal accuracy", "rms", 'F', "1.5", "m", 1,
                                    1, 0),
              0);
    // The differently cased names found the existing measure, so no second parameter was added.
    EXPECT_EQ(q.n, 1u);
    EXPECT_EQ(QMesura(q, 0, 0, 0).Marca2, 0);
    ASSERT_EQ(AfegeixMesuraQualitat(&q, "Positional accuracy", "Absolute horizontal accuracy", "RMS", 'F', "2", "m", 1, 1, 0),
              0);
    EXPECT_EQ(QMesura(q, 0, 0, 0).Marca2, 1);
    EXPECT_STREQ(DonaValorMesuraQualitat(&q, "Positional accuracy", "Absolute horizontal accuracy", "RMS"), "2");
    // A measure that is not in the tree gives an empty string, not null.
    EXPECT_STREQ(DonaValorMesuraQualitat(&q, "Positional accuracy", "Absolute horizontal accuracy", "Omission error"), "");
    // A name typed with a plain space finds the message that keeps a no-break one after "%".
    ASSERT_EQ(AfegeixMesuraQualitat(&q, "Positional accuracy", "Absolute horizontal accuracy",
                                    "maximum error in 90 % of points", 'F', "3", "m", 0, 0, 1),
              0);
    // Index 1, because the new measure joins RMS under the same parameter and indicator.
    EXPECT_EQ(QMesura(q, 0, 0, 1).etiqueta.IdMissatge, 6023);
    // Catalan names while the tables speak English: literals all the way down.
    ASSERT_EQ(AfegeixMesuraQualitat(&q, "Exactitud posicional", "Exactitud horitzontal absoluta", "RMS", 'F', "1", "m", 0,
                                    0, 1),
              0);
    // The Catalan name matches no English message, so it opens a parameter of its own instead of
    // joining the first.
    ASSERT_EQ(q.n, 2u);
    EXPECT_EQ(q.Parametres[1].etiqueta.tipus, ETIQUETA_STB_LITERAL);
    EXPECT_EQ(QMesura(q, 1, 0, 0).etiqueta.tipus, ETIQUETA_STB_LITERAL);

    PARAMETRES_QUALITAT copia{};
    // Passing a flag by pointer sets the second flag of the copied measures: the Catalan one was
    // added with 0 and comes out with 1.
    uint8_t marca = 1;
    ASSERT_EQ(CopiaMesuresQualitat(&copia, &q, &marca), 0);
    // The trees agree although that flag differs between them, so the comparison does not look at
    // it.
    EXPECT_EQ(ComparaQualitat(&copia, &q), 1);
    EXPECT_EQ(QMesura(copia, 1, 0, 0).Marca2, 1);
    AlliberaQualitat(&copia);
}

TEST_F(QualitatSeccio, MergingKeepsTheLargerValueWithItsDigits)
{
    // The destination's value and units, the source's, and what the destination holds after the
    // merge.
    struct Cas {
        char tipus;
        const char *desti, *unitats_desti, *origen, *unitats_origen;
        const char *resultat, *unitats_resultat;
    };
    // Numbers are compared by size, not as text: "12" wins over "3", though it sorts before it.
    // The winner's text is taken as it was written, so 1e-7 keeps its form. For characters that
    // differ just in case, the destination's text stays.
    const Cas casos[] = {
        {'F', "1.25", "m", "2.5", "m", "2.5", "m"},
        {'F', "1.25", "m", "1.0", "m", "1.25", "m"},
        // Printed with six decimals the larger value would read 0.000000.
        {'F', "1e-9", "m", "1e-7", "m", "1e-7", "m"},
        {'N', "3", "m", "12", "m", "12", "m"},
        {'F', "1.25", "m", "2.5", "deg", "2.5", "deg"}, // units not equivalent: the value and units are replaced
        {'C', "bo", "?", "BO", "?", "bo", "?"},
    };
    for (const Cas &c : casos) {
        PARAMETRES_QUALITAT a{}, b{};
        AfegeixMesuraQualitat(&a, "Positional accuracy", "Absolute horizontal accuracy", "RMS", c.tipus, c.desti,
                              c.unitats_desti, 0, 0, 1);
        AfegeixMesuraQualitat(&b, "Positional accuracy", "Absolute horizontal accuracy", "RMS", c.tipus, c.origen,
                              c.unitats_origen, 0, 0, 1);
        EXPECT_EQ(FusionaMesuresQualitatMaxim(&a, &b), 0);
        // The source's measure is merged into the one already there and not added beside it. Each
        // tree is then released by itself, so a value taken from the source has to be the
        // destination's own copy.
        ASSERT_EQ(a.Parametres[0].Indicadors[0].nMesures, 1u);
        EXPECT_STREQ(QMesura(a, 0, 0, 0).valor, c.resultat) << c.desti << " " << c.origen;
        EXPECT_STREQ(QMesura(a, 0, 0, 0).unitats, c.unitats_resultat) << c.desti << " " << c.origen;
        AlliberaQualitat(&a);
        AlliberaQualitat(&b);
    }
}

// The element names against the data-quality classes of ISO 19115 (fixture written from the standard).
TEST_F(QualitatSeccio, DataQualityElementsUseTheIsoClassNames)
{
    std::ifstream f(tvtest::Fixture("iso19115_dq_elements.txt"));
    ASSERT_TRUE(f.good());
    std::set<std::string> iso;
    // Lines starting with # are notes. From the others the class name is the part before the first
    // semicolon, or the whole line if there is none.
    for (std::string linia; std::getline(f, linia);)
        if (!linia.empty() && linia[0] != '#') iso.insert(linia.substr(0, linia.find(';')));
    ASSERT_FALSE(iso.empty());
    struct Cas {
        // An indicador of 0 marks an indicator with a literal label instead of a message number.
        uint16_t parametre, indicador;
        const char *nom;
    };
    // The name depends on the pair and not on the indicator alone: 6007 gives omission under 6003
    // and nothing under 6000. Parameter 6001 still gives its class when the indicator is a
    // literal. The last row has a parameter number that is none of the quality parameters, so the
    // answer is empty.
    const Cas casos[] = {
        {6000, 6004, "DQ_RelativeInternalPositionalAccuracy"}, {6000, 6044, "DQ_RelativeInternalPositionalAccuracy"},
        {6000, 6053, "DQ_RelativeInternalPositionalAccuracy"}, {6000, 6039, "DQ_AbsoluteExternalPositionalAccuracy"},
        {6000, 6045, "DQ_AbsoluteExternalPositionalAccuracy"}, {6000, 6054, "DQ_AbsoluteExternalPositionalAccuracy"},
        {6000, 6055, "DQ_GriddedDataPositionalAccuracy"},      {6000, 6007, ""},
        {6001, 6005, "DQ_QuantitativeAttributeAccuracy"},      {6001, 0, "DQ_QuantitativeAttributeAccuracy"},
        {6002, 6006, "DQ_ThematicClassificationCorrectness"},  {6003, 6007, "DQ_CompletenessOmission"},
        {6003, 6008, "DQ_CompletenessCommission"},             {6003, 6004, ""},
        {6041, 6061, "DQ_ConceptualConsistency"},              {6041, 6062, "DQ_DomainConsistency"},
        {6041, 6063, "DQ_FormatConsistency"},                  {6041, 6064, "DQ_TopologicalConsistency"},
        {6047, 6048, "DQ_AccuracyOfATimeMeasurement"},         {6047, 6049, "DQ_AccuracyOfATimeMeasurement"},
        {6047, 6056, "DQ_AccuracyOfATimeMeasurement"},         {6047, 6057, "DQ_TemporalConsistency"},
        {6047, 6058, "DQ_TemporalValidity"},                   {6052, 6006, "DQ_ThematicClassificationCorrectness"},
        {6052, 6059, "DQ_QuantitativeAttributeAccuracy"},      {6052, 6060, "DQ_NonQuantitativeAttributeAccuracy"},
        {6009, 6004, ""},
    };
    std::set<std::string> donats;
    for (const Cas &c : casos) {
        INDICADOR_QUALITAT ind{};
        // These labels and the tree below live on the stack and point at constant text, so they
        // must not go to AlliberaQualitat. The cast is there because the label's text pointer is
        // not const.
        if (c.indicador) ind.etiqueta = {ETIQUETA_STB_NUMERO, nullptr, c.indicador};
        else ind.etiqueta = {ETIQUETA_STB_LITERAL, (char *)"propi", 0};
        PARAMETRE_QUALITAT p{{ETIQUETA_STB_NUMERO, nullptr, c.parametre}, 1, &ind};
        const char *nom = DonaNomElementDQ(&p, 0);
        EXPECT_STREQ(nom, c.nom) << c.parametre << "/" << c.indicador;
        // Pairs without a class give an empty string, which is kept out of the set so that the
        // comparison after the loop is between class names.
        if (nom[0]) {
            EXPECT_TRUE(iso.count(nom)) << nom;
            donats.insert(nom);
        }
        EXPECT_EQ(DonaNumElementDQ(&p, 1), 0); // an index equal to the count
    }
    EXPECT_EQ(donats, iso); // every ISO element is reached
    // Indicator 6008 gives commission under parameter 6003, but here the parent is the literal
    // "Completeness". The text does not stand in for the number, so there is no class name.
    INDICADOR_QUALITAT ind{{ETIQUETA_STB_NUMERO, nullptr, 6008}, 0, nullptr};
    PARAMETRE_QUALITAT literal{{ETIQUETA_STB_LITERAL, (char *)"Completeness", 0}, 1, &ind};
    EXPECT_STREQ(DonaNomElementDQ(&literal, 0), "");
    EXPECT_STREQ(DonaNomElementDQ(nullptr, 0), "");
    // The index is past the single indicator, and the result is still an allocated empty string,
    // not null. The caller frees it, as with the two calls that follow.
    char *t = DonaNomIndicadorQualitat(&literal, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "");
    free(t);
    // The indicator's label is a number, so the text comes from the English message table, spelt
    // as the table has it.
    t = DonaNomIndicadorQualitat(&literal, 0);
    EXPECT_STREQ(t, "Comission");
    free(t);
    t = DuplicaTextEtiquetaSTBFormat(&literal.etiqueta);
    EXPECT_STREQ(t, "Completeness");
    free(t);
}

} // namespace
