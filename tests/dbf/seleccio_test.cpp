// DBF dates, record conditions and the language remapping of descriptions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dbf/datadbf.h"
#include "dbf/f_dbf.h"
#include "metadata/idiomesbd.h"
#include "dbf_util.h"
#include "general/ini.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own for the profiles it writes and removes it afterwards.
class Seleccio : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("seleccio");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(Seleccio, TypedDatesBecomeCells)
{
    // cella is the eight-character cell expected, or null when the date must be refused.
    struct Cas {
        const char *escrit;
        int valida;
        const char *cella;
    } casos[] = {
        {"5-3-1995", 1, "19950305"},   {"1995", 1, "1995    "},     {"03-1995", 1, "199503  "},
        {"31-04-2001", 0, nullptr},    {"29-02-2000", 1, "20000229"}, {"29-02-2001", 0, nullptr},
        {"  -  -1995", 1, "1995    "}, {"5/03/1995", 1, "19950305"},  {"05.03.1995", 1, "19950305"},
        {"", 1, "        "},           {"13-13-1995", 0, nullptr},    {"ab-cd-efgh", 0, nullptr},
        {"  -13-1995", 0, nullptr},    {" 5:3:1995", 1, "19950305"},
    };
    // A missing day or month becomes blanks, so 03-1995 gives 199503 and two blanks. The parts
    // that are present are still checked: month 13 fails without a day, 31 April fails, and 29
    // February passes in 2000 but not in 2001. Dashes, slashes, dots and colons all separate.
    for (const Cas &c : casos) {
        // The text is rewritten in place, so the buffer must hold the cell of eight characters and
        // its final zero even when the typed text is shorter.
        char text[16] = {0};
        strcpy(text, c.escrit);
        tvtest::ResetUser();
        EXPECT_EQ(ValidaTextData(text, 1), c.valida) << c.escrit;
        if (c.valida) {
            EXPECT_STREQ(text, c.cella) << c.escrit;
        } else {
            EXPECT_TRUE(AlgunaCaixaConte("Invalid date format")) << c.escrit;
        }
    }
    char text[16];
    strcpy(text, "19950305");
    EXPECT_STREQ(DataDBFAText(text), "05-03-1995");
    strcpy(text, "        ");
    EXPECT_STREQ(DataDBFAText(text), "");
    // A cell cut after the month keeps the place of the day as two blanks in the readable date.
    strcpy(text, "199503");
    EXPECT_STREQ(DataDBFAText(text), "  -03-1995");
    // The arguments are day, month and year. An impossible date returns 0 and leaves an empty
    // text, so the previous content cannot be taken for a valid cell.
    EXPECT_EQ(DataACellaDBF(text, 5, 13, 1995), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(DataACellaDBF(text, 5, 3, 1995), 1);
    EXPECT_STREQ(text, "19950305");
    SYSTEMTIME st;
    ASSERT_NE(DataDBFASystemTime(&st, "19950305"), nullptr);
    EXPECT_EQ(st.wYear, 1995);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 5);
    // A blank cell has no date to give, so the result is null and st must not be read.
    EXPECT_EQ(DataDBFASystemTime(&st, "        "), nullptr);
}

TEST_F(Seleccio, OperatorsAndLinksByName)
{
    EXPECT_EQ(DonaOperadorSeleccioDeNom("INTERVAL"), INTERVAL);
    // Names are compared with their case, so eq is not the operator EQ.
    EXPECT_EQ(DonaOperadorSeleccioDeNom("eq"), SENSE_OPERADOR);
    EXPECT_STREQ(DonaNomOperadorSeleccio(NO_EQ_SUBCADENA), "NO_EQ_SUBCADENA");
    // An operator that has no name gives an empty text, not null, so the result can be printed
    // directly.
    EXPECT_STREQ(DonaNomOperadorSeleccio(EQ_LLISTA), "");
    // With the second argument set the symbol is written for HTML, where only < needs escaping; >=
    // stays as it is.
    EXPECT_STREQ(DonaSimbolOperadorSeleccio(LT_EQ, 1), "&lt;=");
    EXPECT_STREQ(DonaSimbolOperadorSeleccio(GT_EQ, 1), ">=");
    EXPECT_STREQ(DonaSimbolOperadorSeleccio(EQ_SUBCADENA, 0), "with");
    EXPECT_EQ(DonaNexeSeleccioDeNom("OR"), NEXE_OR);
    // An unknown link name and, in the next check, a link number out of range both fall back to
    // the link of no kind.
    EXPECT_EQ(DonaNexeSeleccioDeNom("XOR"), NEXE_CAP);
    EXPECT_STREQ(DonaNomNexeSeleccio(7), "CAP");
    EXPECT_STREQ(DonaTextNexeSeleccio(NEXE_AND), "and");
}

TEST_F(Seleccio, SelectionsReadFromAProfile)
{
    // nexes lists the links expected between the conditions read, so only its first condicions - 1
    // entries are compared.
    struct Cas {
        const char *text;
        int condicions;
        uint8_t nexes[3];
    } casos[] = {
        {"[S]\nCOND1_CAMP=NOM\nCOND1_OP=EQ\nCOND1_VALOR=x\nCOND1_NEXE=AND\nCOND2_CAMP=POB\nCOND2_OP=GT\n"
         "COND2_VALOR=5\nCOND2_NEXE=OR\nCOND2_PRIOR=1\nCOND3_CAMP=ID\nCOND3_OP=LT\nCOND3_VALOR=9\n",
         3, {1, 2, 0}},
        {"[S]\nCOND1_CAMP=NOM\nCOND1_OP=eq\n", 0, {0}},
        {"[S]\nCOND1_OP=EQ\n", 0, {0}},
        {"[S]\nCOND1_CAMP=A\nCOND1_OP=EQ\nCOND1_NEXE=XOR\nCOND2_CAMP=B\nCOND2_OP=EQ\n", 1, {0}},
    };
    // Numbers the profiles so that each case reads a file of its own.
    int k = 0;
    for (const Cas &c : casos) {
        std::string f = dir + "/sel" + std::to_string(k++) + ".ini";
        tvtest::WriteFile(f, c.text);
        SELECCIO_REGISTRES *s = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
        // Reading stops at the first condition that is incomplete or has an unknown operator, and
        // after a link that is not known: with XOR only the first condition is kept although the
        // second one is complete.
        EXPECT_EQ(LlegeixSeleccioDeFitxerINI(s, "", "S", W(f).c_str()), c.condicions) << c.text;
        // estat tells a usable selection (0) from an empty one (-1).
        EXPECT_EQ(s->estat, c.condicions ? 0 : -1);
        for (int i = 0; i + 1 < c.condicions; i++) EXPECT_EQ(s->nexe[i], c.nexes[i]);
        if (c.condicions) {
            EXPECT_EQ(DonaNCondicionsSeleccio(s, 0), c.condicions);
            EXPECT_EQ(s->condicio[0].taula, CONDICIO_PER_NOM);
        }
        SELECCIO_REGISTRES *copia = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
        EXPECT_EQ(CopiaSeleccioRegistres(copia, s), 1);
        if (c.condicions) {
            // The copy must own its strings. If both selections shared one pointer, emptying them
            // in turn below would free it twice.
            EXPECT_NE(copia->condicio[0].NomCamp, s->condicio[0].NomCamp);
            EXPECT_STREQ(copia->condicio[0].NomCamp, s->condicio[0].NomCamp);
        }
        // This releases what the selection holds; the structure itself was allocated by the test
        // and is freed apart.
        BuidaSeleccioRegistres(copia, 1);
        BuidaSeleccioRegistres(s, 1);
        EXPECT_EQ(s->estat, -1);
        free(copia);
        free(s);
    }
    // The numeric form (fields by index) is told by the first condition's table key; a blank value is an
    // empty text that compares with blank cells.
    std::string f = dir + "/num.ini";
    tvtest::WriteFile(f, "[S]\nCOND1_TAULAx=-1\nCOND1_CAMPx=2\nCOND1_OPx=EQ\nCOND1_VALORx=\n");
    SELECCIO_REGISTRES *s = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
    // The "x" is added to the end of each key, so COND1_CAMP is looked up as COND1_CAMPx.
    ASSERT_EQ(LlegeixSeleccioDeFitxerINI(s, "x", "S", W(f).c_str()), 1);
    EXPECT_EQ(s->condicio[0].taula, -1);
    EXPECT_EQ(s->condicio[0].camp, 2);
    // The field is known by its index, 2, so there is no name to keep.
    EXPECT_EQ(s->condicio[0].NomCamp, nullptr);
    ASSERT_NE(s->condicio[0].valor, nullptr);
    EXPECT_STREQ(s->condicio[0].valor, "");
    EXPECT_EQ(DonaNCondicionsSeleccio(s, 0), 1);
    BuidaSeleccioRegistres(s, 1);
    free(s);

    // The hundredth condition is read without its link keys.
    std::string text = "[S]\n";
    // Writes 101 complete conditions, each with a link, so the text itself gives no reason to stop
    // before the end.
    for (int i = 1; i <= 101; i++) {
        text += "COND" + std::to_string(i) + "_CAMP=F\nCOND" + std::to_string(i) + "_OP=EQ\nCOND" + std::to_string(i) +
                "_VALOR=" + std::to_string(i) + "\nCOND" + std::to_string(i) + "_NEXE=OR\n";
    }
    f = dir + "/cent.ini";
    tvtest::WriteFile(f, text);
    s = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
    // Since the link of the hundredth condition is not read, nothing leads to the next one: 100
    // conditions and 99 links.
    EXPECT_EQ(LlegeixSeleccioDeFitxerINI(s, "", "S", W(f).c_str()), 100);
    EXPECT_EQ(DonaNNexesSeleccio(s), 99);
    BuidaSeleccioRegistres(s, 1);
    free(s);
}

// A selection written out as text: the keys of a profile section, one a line, in any case, with blanks
// around them, values in quotes and a section header or comment lines between them.
TEST_F(Seleccio, SelectionsReadFromAText)
{
    SELECCIO_REGISTRES *s = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
    ASSERT_EQ(LlegeixSeleccioDeText(s, "[S]\r\n; a comment\r\ncond1_camp = NOM \r\nCOND1_OP=INTERVAL\r\nCOND1_VALOR=\"B,D\"\r\n"
                                       "COND1_NEXE=OR\nCOND1_PRIOR=1\nCOND2_CAMP=POB\nCOND2_OP=GT\nCOND2_VALOR=5"),
              2);
    EXPECT_EQ(s->estat, 0);
    EXPECT_EQ(s->nexe[0], NEXE_OR);
    EXPECT_EQ(s->nexe[1], NEXE_CAP);
    // Priorities are written from 1 and stored from 0, so COND1_PRIOR=1 becomes 0.
    EXPECT_EQ(s->prioritat[0], 0);
    EXPECT_EQ(s->condicio[0].taula, CONDICIO_PER_NOM);
    EXPECT_STREQ(s->condicio[0].NomCamp, "NOM");
    EXPECT_EQ(s->condicio[0].operador, INTERVAL);
    EXPECT_STREQ(s->condicio[0].valor, "B,D");
    EXPECT_STREQ(s->condicio[1].NomCamp, "POB");
    EXPECT_EQ(s->condicio[1].operador, GT);
    EXPECT_STREQ(s->condicio[1].valor, "5");
    BuidaSeleccioRegistres(s, 1);
    // Texts without a condition: none read, the selection empty.
    for (const char *t : {"", "NOM=a", "COND1_CAMP=NOM\nCOND1_OP=eq\n", "COND1_CAMP\nCOND1_OP=EQ"}) {
        // Adds the text to any failure message, as the checks in the loop do not show which text
        // was being read.
        SCOPED_TRACE(t);
        EXPECT_EQ(LlegeixSeleccioDeText(s, t), 0);
        EXPECT_EQ(s->estat, -1);
    }
    EXPECT_EQ(LlegeixSeleccioDeText(s, nullptr), 0);
    free(s);
}

// Runs a tester over cells; the records (their indexes) it accepts.
std::string Accepta(uint8_t op, bool numeric, const char *valor, double v, double superior,
                    std::vector<std::string> cel, uint16_t n_llista = 0, const double *llista = nullptr)
{
    AVALUACIO_CONDICIO c;
    IniciaAvaluacioCondicio(&c);
    // The value is not copied: the condition points to the caller's text, which has to outlive the
    // calls below.
    c.text_valor = (char *)valor;
    c.valor = v;
    c.valor_superior = superior;
    c.n_llista = n_llista;
    for (uint16_t i = 0; i < n_llista; i++) c.llista[i] = llista[i];
    // The tester is chosen by operator and by whether the cells are numeric. It reads the cell and
    // the value from c and adds the index of an accepted record to c.registres.
    FUNCIO_COMPROVA_REGISTRE f = DonaComprovadorRegistre(op, numeric);
    EXPECT_NE(f, nullptr);
    for (size_t r = 0; r < cel.size(); r++) {
        // The tester gets no cell argument, so the pointer in c has to be moved to each cell
        // before the call.
        c.text_cella = cel[r].data();
        EXPECT_EQ(f(&c, (int32_t)r), 0);
    }
    std::string out;
    // The indexes are written one after another without a separator, so "02" means records 0 and
    // 2; this reads clearly with up to ten cells.
    for (uint32_t i = 0; i < c.n; i++) out += std::to_string(c.registres[i]);
    free(c.registres);
    return out;
}

TEST_F(Seleccio, RecordTesters)
{
    const double B = VALOR_DBF_INDEFINIT;
    // Equality with 0 leaves no margin, not even for 1e-300, while the next check accepts a tiny
    // difference around 100.
    EXPECT_EQ(Accepta(EQ, true, "0", 0, 0, {"0.000", "1e-300", "  "}), "0");
    EXPECT_EQ(Accepta(EQ, true, "100", 100, 0, {"100.0000000000001", "100.1"}), "0");
    EXPECT_EQ(Accepta(EQ, true, "", B, 0, {"  ", "3"}), "0"); // a blank value matches blank cells
    // Blank cells count as different from 5, but in the next check they are not less than 5.
    EXPECT_EQ(Accepta(NO_EQ, true, "5", 5, 0, {"  ", "5", "6"}), "02");
    EXPECT_EQ(Accepta(LT, true, "5", 5, 0, {"  ", "4", "6"}), "1");
    // The value that stands for a blank is very large, so each number present is below it, and the
    // blank cell still stays out.
    EXPECT_EQ(Accepta(LT, true, "", B, 0, {"  ", "4", "6e100"}), "12");
    EXPECT_EQ(Accepta(INTERVAL, true, "2,4", 2, 4, {"1", "2", "4", "4.5", " "}), "12");
    // Both bounds are included and texts are compared in order: BZ lies between B and D, while DA
    // sorts after D. Without a comma, as in the next check, there is no interval and nothing is
    // accepted.
    EXPECT_EQ(Accepta(INTERVAL, false, "B,D", 0, 0, {"A", "B", "BZ", "C", "D", "DA"}), "1234");
    EXPECT_EQ(Accepta(INTERVAL, false, "BD", 0, 0, {"B", "C"}), "");
    EXPECT_EQ(Accepta(EQ_SUBCADENA, false, "", 0, 0, {"x", ""}), "01");
    EXPECT_EQ(Accepta(NO_EQ_SUBCADENA, false, "ab", 0, 0, {"xaby", "xy"}), "1");
    EXPECT_EQ(Accepta(LT, false, "M", 0, 0, {"", "A", "Z"}), "1");
    // Ignoring case still respects accents, so aigua does not match. The next operator ignores
    // accents as well and finds AGUA inside the accented word.
    EXPECT_EQ(Accepta(EQ_SUBCADENA_MAJUSCULES, false, "\xC0GUA", 0, 0, {"l'\xE0gua", "aigua"}), "0");
    EXPECT_EQ(Accepta(EQ_SUBCADENA_SENSE_ACCENTS, false, "AGUA", 0, 0, {"l'\xE0gua", "aigua"}), "0");
    double llista[] = {1, 3};
    EXPECT_EQ(Accepta(EQ_LLISTA, true, "", 0, 0, {"1", "2", "3", " "}, 2, llista), "02");
    // Unlike NO_EQ, the list form does not accept a blank cell. With an empty list, in the next
    // check, both numbers are accepted.
    EXPECT_EQ(Accepta(NO_EQ_LLISTA, true, "", 0, 0, {"1", "2", " "}, 2, llista), "1");
    EXPECT_EQ(Accepta(NO_EQ_LLISTA, true, "", 0, 0, {"1", "2"}), "01");
    EXPECT_EQ(DonaComprovadorRegistre(EQ_SUBCADENA, 1), nullptr);

    // A condition lists a record once however often it accepts it in a row.
    AVALUACIO_CONDICIO c;
    IniciaAvaluacioCondicio(&c);
    EXPECT_EQ(AfegeixRegistreSeleccionat(&c, 4), 0);
    EXPECT_EQ(AfegeixRegistreSeleccionat(&c, 4), 0);
    EXPECT_EQ(c.n, 1u);
    // Both acceptances are counted although the record is stored once.
    EXPECT_EQ(c.proves_superades, 2u);
    EXPECT_EQ(c.capacitat, 100u);
    free(c.registres);
}

TEST_F(Seleccio, DescriptionsMoveToTheSlotsOfAnotherLanguageTable)
{
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, CreaBDXP(1), 0);
    CAMP_BDXP *c = &((BDXP *)bd.descriptor)->Camp[0];
    strcpy(c->DescripcioCamp[0], "Riu");
    strcpy(c->DescripcioCamp[1], "River");
    // Each table says which language occupies each of four slots. Here eng moves from slot 1 to
    // slot 0 and cat has no slot in the target; in the numbers that follow, 4 is one past the last
    // slot and marks a language without one.
    IDIOMES_METADADES origen{{{"cat", ""}, {"eng", ""}, {"", ""}, {"", ""}}, 0, 4, 1, 4, 0};
    IDIOMES_METADADES desti{{{"eng", ""}, {"", ""}, {"", ""}, {"", ""}}, 4, 4, 0, 4, 0};
    EXPECT_EQ(ReassignaLlenguesBD(&bd, &desti, &origen), 0);
    // River follows its language to slot 0 and takes the place of Riu, which is lost because the
    // target has no slot for its language. The slot it left is emptied.
    EXPECT_STREQ(c->DescripcioCamp[0], "River");
    EXPECT_STREQ(c->DescripcioCamp[1], "");
    EXPECT_EQ(bd.NivellJerarquic, 7);
    EXPECT_EQ(c->NivellJerarquic, 7);
    // Setting the level on the table must also reach its fields.
    EstableixNivellJerarquicBD(&bd, 3);
    EXPECT_EQ(c->NivellJerarquic, 3);
    EXPECT_EQ(ReassignaLlenguesBD(nullptr, &desti, &origen), 1);

    TEXT_4_LLENGUES t{};
    // The texts are on the heap because the remapping releases the ones it drops.
    t.text[0] = strdup("Catala");
    t.text[1] = strdup("  ");
    origen.slot_castella = 1;
    desti.slot_castella = 2;
    EXPECT_EQ(ReassignaLlenguesText4Llengues(&t, &desti, &origen), 0);
    EXPECT_EQ(t.text[0], nullptr);
    EXPECT_EQ(t.text[2], nullptr); // blank texts are dropped
    AlliberaText4Llengues(&t);
    AlliberaBD(&bd);

    DESCRIPCIO_BANDA b{};
    char desc[] = "B1", fitxer[] = "C:\\dades\\banda 1.img";
    b.descriptor = desc;
    strcpy(b.descripcio[2], "Red");
    // The text of the chosen slot follows a colon; slot 0 is empty, so the next check expects the
    // name alone.
    EXPECT_STREQ(DonaTextBandaAmbFitxer(&b, 2), "Band B1: Red");
    EXPECT_STREQ(DonaTextBandaAmbFitxer(&b, 0), "Band B1");
    // A name with a blank in it is put in quotes.
    char desc2[] = "Band one";
    b.descriptor = desc2;
    EXPECT_STREQ(DonaTextBandaAmbFitxer(&b, 2), "Band \"Band one\": Red");
    // Without a descriptor the file name identifies the band, with its folder removed.
    b.descriptor = nullptr;
    b.NomFitxer = fitxer;
    EXPECT_STREQ(DonaTextBandaAmbFitxer(&b, 0), "Band \"banda 1.img\"");
    EXPECT_STREQ(DonaTextBandaAmbFitxer(nullptr, 0), "");
}

} // namespace
