/*
 * Tests how the running program's command line becomes a process record, and how that record is
 * appended to a lineage. The cases that need a program copy one as eina.exe into a new folder,
 * since its path in the line leads both to the build date and to a description file beside it.
 * LiniaRegistre installs the line as program-wide state, so it must exist before the tested call
 * and outlive the comparisons with GetCommandLineA. Records start zeroed and are released by the
 * test that filled them, alone or with the lineage that holds them. The switches
 * EnregistraLlinatge and ProcesActualEnregistrat are globals too, so the tests that append set
 * what they need first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ordres.h"
#include "metadata/qualitat.h"
#include "metadata/qualitat_llinatge_citacio.h"
#include "testenv.h"

namespace {

// The program of the build that answers the build-date query, copied as eina.exe into a new folder,
// optionally with a process description beside it. Its library-form path.
std::string EinaRegistre(const std::string &carpeta, const char *descripcio)
{
    std::string dir = tvtest::NewFolder(carpeta);
    std::filesystem::copy_file(tvtest::BuildProgram("respon_data_compilacio"), dir + "/eina.exe");
    // The fixture takes the program's base name because the description is looked up by changing
    // the program's extension; wus is the one used for language 1.
    if (descripcio) std::filesystem::copy_file(tvtest::Fixture(std::string("wps/") + descripcio), dir + "/eina.wus");
    return tvtest::W(dir + "/eina.exe");
}

// The running program's arguments, as if it had been started with this line.
struct LiniaRegistre {
    explicit LiniaRegistre(const std::string &linia)
    {
        // Arguments loaded earlier are released before the new line is parsed, so the line starts
        // from nothing.
        AlliberaArguments();
        PreparaArgumentsLiniaComandes(linia.c_str());
    }
    ~LiniaRegistre() { AlliberaArguments(); }
};

// Prefers the separately held long value and falls back on the array inside the record, so a test
// can compare a value without knowing which of the two holds it, such as the 60 letters given to
// /L=.
std::string ValorRegistre(const PARAMETRE_PROCES &p) { return p.ResultValueLlarg ? p.ResultValueLlarg : p.ResultValue; }

// The revision dates of a software reference as the text its section holds.
std::string DatesRevisioReferencia(const CITACIO *c)
{
    if (!c || !c->nActualizationDate) return "";
    // The text is allocated by the call and released here with free; starting from null covers the
    // case where nothing is produced.
    char *text = nullptr;
    LlistaPeriodes_a_Cadena(&text, (int32_t)c->nActualizationDate, c->ActualizationDate, 0);
    std::string r = text ? text : "";
    free(text);
    return r;
}

} // namespace

// /MODE=2, /V, a file and 5 after the program: MODE (2, 'C'), V (no value), Param1 a source, Param2 (5).
TEST(OmpleParametresProces, ArgumentsBecomeParametersAndFilesSources)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string eina = EinaRegistre("registre_args", nullptr);
    std::string dir = tvtest::NewFolder("registre_dades");
    tvtest::WriteFile(dir + "/x.img", "dades");
    std::string fitxer = tvtest::W(dir + "/x.img");
    // Both texts have 60 letters but meet different limits: the identifier is expected back cut to
    // 47 letters, the value whole.
    std::string llarg(60, 'L'), id_llarg(60, 'I');
    // Arguments without a slash are numbered by their own count, whatever switches stand between
    // them: the file is Param1, 5 is Param2 and the folder is Param3.
    LiniaRegistre linia("\"" + eina + "\" /MODE=2 /V \"" + fitxer + "\" 5 /X= /" + id_llarg + "=1 /L=" + llarg +
                        " \"" + tvtest::W(dir) + "\"");
    PROCES_LLINATGE p{};
    LLINATGE ll{};
    ASSERT_EQ(OmpleParametresProces(&p, nullptr, &ll, SECCIO_LLINATGE), 0);
    EXPECT_STREQ(p.NomFitxer, eina.c_str());
    EXPECT_STREQ(p.runTimeParameters, GetCommandLineA());
    // The build date the program gave, as the software reference's revision date.
    EXPECT_EQ(DatesRevisioReferencia(p.SoftwareReference), "20240315");
    // An empty value, as in /X=, gives the same result as no value at all, as in /V: empty text
    // and kind 0. Kind 'S' marks a file, which carries a source record in place of a value; 'C'
    // marks a plain value.
    struct Cas {
        std::string id, valor;
        char tipus;
        bool font;
    } esperats[] = {
        {"MODE", "2", 'C', false}, {"V", "", 0, false},         {"Param1", "", 'S', true},
        {"Param2", "5", 'C', false}, {"X", "", 0, false},       {std::string(47, 'I'), "1", 'C', false},
        {"L", llarg, 'C', false},  {"Param3", tvtest::W(dir), 'C', false}, // a folder is no file
    };
    // Asserted because the loop indexes the parameters by the length of the table.
    ASSERT_EQ(p.nParametres, std::size(esperats));
    for (size_t i = 0; i < std::size(esperats); i++) {
        const PARAMETRE_PROCES &par = p.Parametres[i];
        EXPECT_EQ(par.identifier, esperats[i].id) << i;
        EXPECT_EQ(ValorRegistre(par), esperats[i].valor) << i;
        EXPECT_EQ(par.TypeValues, esperats[i].tipus) << i;
        EXPECT_EQ(par.font != nullptr, esperats[i].font) << i;
        // With no process description and several arguments the direction stays 0, even for the
        // file.
        EXPECT_EQ(par.sentit, 0) << i;
    }
    // A file without REL: the source keeps only its file.
    ASSERT_NE(p.Parametres[2].font, nullptr);
    EXPECT_STREQ(p.Parametres[2].font->NomFitxer, fitxer.c_str());
    EXPECT_EQ(p.Parametres[2].font->nProcessos, 0u);
    EXPECT_STREQ(p.Parametres[2].font->AssociatRel, "");
    AlliberaProcesLlinatge(&p);
}

// When one file is the only argument, its direction becomes 2, read and written, whereas a file
// among other arguments got 0 in the test above.
TEST(OmpleParametresProces, ASingleFileIsReadAndWrittenAndNoArgumentFillsNothing)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string eina = EinaRegistre("registre_un", nullptr);
    std::string dir = tvtest::NewFolder("registre_un_dades");
    tvtest::WriteFile(dir + "/capa.dbf", "x");
    {
        // Each block has its own guard, so these arguments are released before the next block
        // installs its line.
        LiniaRegistre linia("\"" + eina + "\" \"" + tvtest::W(dir + "/capa.dbf") + "\"");
        PROCES_LLINATGE p{};
        ASSERT_EQ(OmpleParametresProces(&p, nullptr, nullptr, SECCIO_LLINATGE), 0);
        ASSERT_EQ(p.nParametres, 1u);
        EXPECT_EQ(p.Parametres[0].TypeValues, 'S');
        EXPECT_EQ(p.Parametres[0].sentit, 2);
        AlliberaProcesLlinatge(&p);
    }
    {
        // The described dataset itself: no source record, written as the parent.
        LiniaRegistre linia("\"" + eina + "\" \"" + tvtest::W(dir + "/capa.dbf") + "\"");
        PROCES_LLINATGE p{};
        ASSERT_EQ(OmpleParametresProces(&p, tvtest::W(dir + "/capa.dbf").c_str(), nullptr, SECCIO_LLINATGE), 0);
        // Kind 'S' does not promise a source record: here the kind is set and font is null, so
        // code that reads font must check it.
        EXPECT_EQ(p.Parametres[0].TypeValues, 'S');
        EXPECT_EQ(p.Parametres[0].font, nullptr);
        AlliberaProcesLlinatge(&p);
    }
    {
        LiniaRegistre linia("\"" + eina + "\"");
        PROCES_LLINATGE p{};
        // With the program alone on the line the call returns 1 and leaves the record zeroed,
        // without even the program's name or its software reference.
        EXPECT_EQ(OmpleParametresProces(&p, nullptr, nullptr, SECCIO_LLINATGE), 1);
        EXPECT_EQ(p.runTimeParameters, nullptr);
        EXPECT_STREQ(p.NomFitxer, "");
        EXPECT_EQ(p.SoftwareReference, nullptr);
        EXPECT_EQ(p.nParametres, 0u);
        AlliberaProcesLlinatge(&p);
    }
}

// With a process description: the fitting variant's abstract, units, kinds and directions; the first
// output dataset is the described one when no described file is given.
TEST(OmpleParametresProces, TheProcessDescriptionGivesPurposeUnitsKindsAndDirections)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string eina = EinaRegistre("registre_wps", "variants.wca");
    std::string dir = tvtest::NewFolder("registre_wps_dades");
    tvtest::WriteFile(dir + "/in.img", "x");
    // Only in.img exists on disk. Param2 still gets kind 'S' and direction 1, which are what the
    // description says of the second positional entry.
    std::string in = tvtest::W(dir + "/in.img"), out = tvtest::W(dir + "/out.img");
    // The same file is given twice, as Param1 and as CAPA. Each gets its own source record, with
    // direction 0 for the first and 2 for the second.
    LiniaRegistre linia("\"" + eina + "\" /MODE=2 \"" + in + "\" \"" + out + "\" /DIST=5 /NB=3 /CAPA=" + in);
    PROCES_LLINATGE p{};
    ASSERT_EQ(OmpleParametresProces(&p, nullptr, nullptr, SECCIO_LLINATGE), 0);
    EXPECT_STREQ(p.purpose, "Mode two");
    // Without a description a bare 5 was kind 'C'; here DIST=5 becomes 'F' with unit m, and NB=3
    // becomes 'N'. Param2 has no source record because it is taken as the described dataset.
    struct Cas {
        const char *id, *unitats;
        char tipus;
        uint8_t sentit;
        bool font;
    } esperats[] = {
        {"MODE", "", 'C', 0, false},  {"Param1", "", 'S', 0, true}, {"Param2", "", 'S', 1, false},
        {"DIST", "m", 'F', 0, false}, {"NB", "", 'N', 0, false},    {"CAPA", "", 'S', 2, true},
    };
    ASSERT_EQ(p.nParametres, std::size(esperats));
    for (size_t i = 0; i < std::size(esperats); i++) {
        const PARAMETRE_PROCES &par = p.Parametres[i];
        EXPECT_STREQ(par.identifier, esperats[i].id);
        EXPECT_STREQ(par.ResultUnits, esperats[i].unitats) << i;
        EXPECT_EQ(par.TypeValues, esperats[i].tipus) << i;
        EXPECT_EQ(par.sentit, esperats[i].sentit) << i;
        EXPECT_EQ(par.font != nullptr, esperats[i].font) << i;
    }
    // Index 3 is DIST: the value stays the text as typed, and the unit is held apart in
    // ResultUnits.
    EXPECT_STREQ(p.Parametres[3].ResultValue, "5");
    AlliberaProcesLlinatge(&p);
}

// A source's REL lineage comes inside the new process; RELs that name each other end.
TEST(AssignaFontParametreProces, TheSourceBringsItsLineageAndARingEnds)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("registre_fonts");
    // The two files name each other as source, a.rel to b.rel and back, by bare file names that
    // lie in the same folder.
    tvtest::WriteFile(dir + "/a.rel", "[QUALITY:LINEAGE]\r\nprocesses=1\r\nsources=1\r\n"
                                      "[QUALITY:LINEAGE:PROCESS1]\r\nhistory=pas de a\r\n"
                                      "[QUALITY:LINEAGE:SOURCE1]\r\nAssociatRel=b.rel\r\nNomFitxer=b.img\r\n");
    tvtest::WriteFile(dir + "/b.rel", "[QUALITY:LINEAGE]\r\nprocesses=1\r\nsources=1\r\n"
                                      "[QUALITY:LINEAGE:PROCESS1]\r\nhistory=pas de b\r\n"
                                      "[QUALITY:LINEAGE:SOURCE1]\r\nAssociatRel=a.rel\r\nNomFitxer=a.img\r\n");
    PARAMETRE_PROCES par{};
    strcpy(par.identifier, "IN");
    strcpy(par.ResultValue, tvtest::W(dir + "/a.rel").c_str());
    LLINATGE ll{};
    AssignaFontParametreProces(&par, nullptr, 0, &ll, SECCIO_LLINATGE);
    EXPECT_EQ(par.TypeValues, 'S');
    // The path has moved from the value into the source record, so the parameter no longer holds
    // it.
    EXPECT_STREQ(par.ResultValue, "");
    ASSERT_NE(par.font, nullptr);
    EXPECT_STREQ(par.font->NomFitxer, tvtest::W(dir + "/a.rel").c_str());
    EXPECT_STREQ(par.font->AssociatRel, "");
    ASSERT_EQ(par.font->nProcessos, 1u);
    EXPECT_STREQ(par.font->Processos[0].history, "pas de a");
    ASSERT_EQ(par.font->nFonts, 1u);
    // The step of b.rel sits one level down, as the source of a source. That the call returns at
    // all shows that the link back to a.rel is not followed without end.
    ASSERT_EQ(par.font->Fonts[0].nProcessos, 1u);
    EXPECT_STREQ(par.font->Fonts[0].Processos[0].history, "pas de b");
    // The parameter is a local outside any process record, so it is released by itself, together
    // with the source tree it owns.
    AlliberaParametreProces(&par);
}

// Goes through the switch, the repeat rule and the defaults on one lineage that is carried along,
// so the number of processes builds up as 0, 1, 1, 2 and 4.
TEST(AfegeixProcesActualLlinatge, SwitchRepeatRuleAndDefaults)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string eina = EinaRegistre("registre_actual", nullptr);
    LiniaRegistre linia("\"" + eina + "\" /A=1");
    PERIODE d1{}, d2{};
    d1.inici.any = 2024, d1.inici.mes = 3, d1.inici.dia = 1;
    d2.inici.any = 2024, d2.inici.mes = 4, d2.inici.dia = 2;
    LLINATGE ll{};

    // With the switch off the call still returns 0, so the return value does not tell a caller
    // whether a process was added.
    EnregistraLlinatge = 0;
    EXPECT_EQ(AfegeixProcesActualLlinatge(&ll, "ICGC", "h", "p", &d1, nullptr), 0);
    EXPECT_EQ(ll.nProcessos, 0u);
    EnregistraLlinatge = 1;

    // Cleared first so that the check below shows that this append set it.
    ProcesActualEnregistrat = 0;
    ASSERT_EQ(AfegeixProcesActualLlinatge(&ll, "ICGC", "h", "p", &d1, nullptr), 0);
    EXPECT_EQ(ProcesActualEnregistrat, 1);
    // Party, history and purpose equal those of the last process and only the date differs, so no
    // process is added: the existing one has its date moved from month 3 to month 4.
    ASSERT_EQ(AfegeixProcesActualLlinatge(&ll, "ICGC", "h", "p", &d2, nullptr), 0);
    ASSERT_EQ(ll.nProcessos, 1u);
    EXPECT_EQ(ll.Processos[0].date.inici.mes, 4);
    ASSERT_EQ(ll.Processos[0].nOrganismes, 1u);
    EXPECT_STREQ(ll.Processos[0].Organismes[0].OrganisationName, "ICGC");
    // The role is no argument of the call; the function sets it itself.
    EXPECT_EQ(ll.Processos[0].Organismes[0].role, 6);
    EXPECT_STREQ(ll.Processos[0].history, "h");
    EXPECT_STREQ(ll.Processos[0].purpose, "p");
    // Another history: a new process.
    ASSERT_EQ(AfegeixProcesActualLlinatge(&ll, "ICGC", "h2", "p", &d2, nullptr), 0);
    EXPECT_EQ(ll.nProcessos, 2u);
    // No party, history or date given: the command line and the current date fill them, every call anew.
    ASSERT_EQ(AfegeixProcesActualLlinatge(&ll, nullptr, nullptr, "p", nullptr, nullptr), 0);
    // A party made of blanks counts as not given, just like the null one.
    ASSERT_EQ(AfegeixProcesActualLlinatge(&ll, "  ", nullptr, "p", nullptr, nullptr), 0);
    ASSERT_EQ(ll.nProcessos, 4u);
    for (uint32_t i = 2; i < 4; i++) {
        EXPECT_STREQ(ll.Processos[i].history, GetCommandLineA());
        EXPECT_NE(ll.Processos[i].date.inici.any, 0);
        // The current date goes into the start only; the end stays zero.
        EXPECT_EQ(ll.Processos[i].date.fi.any, 0);
        // The parsed arguments reach the appended process as well: /A=1 is its one parameter.
        ASSERT_EQ(ll.Processos[i].nParametres, 1u);
        EXPECT_STREQ(ll.Processos[i].Parametres[0].identifier, "A");
    }
    AlliberaLlinatge(&ll);
}

TEST(AfegeixProcesActualLlinatge, ProgramWithoutMessageTablesOfItsOwnHasNoPurposeAndNoBox)
{
    // The tables are open under another program's name, as in every test and benchmark: this program has
    // no tables of its own, so its purpose is not asked of them.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    char dst[MAX_PATH];
    // Builds the name that the running program's own tables would have and asserts that no such
    // file can be reached, as the rest of the test depends on that. AccesFitxer gives 0 when the
    // file is there.
    snprintf(dst, sizeof dst, "%s", DonaCamiExecutable());
    CanviaExtensioFitxer(dst, "dst");
    ASSERT_NE(AccesFitxer(dst, 0), 0) << dst;
    tvtest::ResetUser();
    LLINATGE ll{};
    EnregistraLlinatge = 1;
    // The null purpose is what would send the function to the tables; it must still succeed and
    // leave the purpose null.
    ASSERT_EQ(AfegeixProcesActualLlinatge(&ll, "ICGC", "h", nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(ll.nProcessos, 1u);
    EXPECT_EQ(ll.Processos[0].purpose, nullptr);
    // The texts of the boxes are joined so that a failure prints what was shown, not just how many
    // there were.
    std::string caixes;
    for (auto &b : tvtest::User().boxes) caixes += b.text + ";";
    EXPECT_EQ(caixes, "");
    AlliberaLlinatge(&ll);
}
