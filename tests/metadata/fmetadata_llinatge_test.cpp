// Lineage from the comment block of an old documentation file: processes opened by "Command" lines with
// their dates, command lines, repeated commands dropped, tolerance lines turned into the parameters of
// LINARC and VECPNT (zero parameters dropped when the next process opens), other lines kept as comments,
// and the process made from the precision alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/Fmetadata.h"
#include "testenv.h"

namespace {

std::string LiniaComentariAntic(const std::string &t) { return "comment     : " + t + "\r\n"; }

// A tolerance line: the label ends with ':' at position 39 and the number starts at position 41.
std::string LiniaTolerancia(const std::string &etiqueta, const char *valor)
{
    std::string t = std::string(38 - etiqueta.size(), ' ') + etiqueta + ": " + valor;
    return LiniaComentariAntic(t);
}

struct ParametreEsperat {
    const char *nom;
    double valor;
};

void ComprovaParametres(const PROCES_LLINATGE &p, const std::vector<ParametreEsperat> &esperat)
{
    ASSERT_EQ(p.nTolerancies, esperat.size());
    for (size_t i = 0; i < esperat.size(); i++) {
        EXPECT_STREQ(p.Tolerancies[i].nom, esperat[i].nom) << i;
        EXPECT_EQ(p.Tolerancies[i].valor, esperat[i].valor) << i;
    }
}

} // namespace

TEST(FMetadataLlinatge, ProcessesFromAnOldCommentBlock)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    md->VisioGeneral.AspectesTecnics.comentari.text[1] = strdup("old");
    std::string bloc = LiniaComentariAntic("Digitised from sheet 12") + LiniaTolerancia("Node snap tolerance", "2.5") +
                       LiniaComentariAntic("Command 20240305 10:20:30 build") +
                       LiniaComentariAntic("   -> LINARC.exe in.vec out.arc") +
                       LiniaComentariAntic("Command 20240306 11:00:00 again") +
                       LiniaComentariAntic("   -> LINARC.exe in.vec out.arc") +
                       LiniaComentariAntic("Command 20240307 09:00:00 points") + LiniaComentariAntic("   -> VECPNT.EXE a b") +
                       LiniaTolerancia("Weed tolerance", "-3") + LiniaComentariAntic("Command 20240308 09:00:00 other") +
                       LiniaComentariAntic("   -> notes.txt x") + "not a comment line\r\n" +
                       LiniaComentariAntic("Last words");
    EXPECT_EQ(LlegeixLlinatgeDeComentaris(md, bloc.c_str(), 0.1, "\r\n", "ICGC"), 0);
    const TEXT_4_LLENGUES &c = md->VisioGeneral.AspectesTecnics.comentari;
    EXPECT_STREQ(c.text[0], "Digitised from sheet 12\r\nLast words\r\n");
    EXPECT_EQ(c.text[1], nullptr);
    const LLINATGE &ll = md->llinatge;
    ASSERT_EQ(ll.nProcessos, 3u);
    const PROCES_LLINATGE &p1 = ll.Processos[0];
    EXPECT_STREQ(p1.runTimeParameters, "LINARC.exe in.vec out.arc");
    EXPECT_EQ(p1.date.inici.any, 2024);
    EXPECT_EQ(p1.date.inici.mes, 3);
    EXPECT_EQ(p1.date.inici.dia, 5);
    ASSERT_EQ(p1.nOrganismes, 1u);
    EXPECT_STREQ(p1.Organismes[0].OrganisationName, "ICGC");
    EXPECT_EQ(p1.Organismes[0].role, 6);
    // The zero tolerances went when the next process opened.
    ComprovaParametres(p1, {{"Node snap", 2.5}});
    // No tolerance read: the precision stands for the first two, and VECPNT keeps only it.
    EXPECT_STREQ(ll.Processos[1].runTimeParameters, "VECPNT.EXE a b");
    EXPECT_EQ(ll.Processos[1].date.inici.dia, 7);
    ComprovaParametres(ll.Processos[1], {{"Precision", 0.1}});
    // Not a program: no parameters; a negative tolerance read as 0.
    EXPECT_STREQ(ll.Processos[2].runTimeParameters, "notes.txt x");
    ComprovaParametres(ll.Processos[2], {});
    AlliberaMetadades(md);
}

TEST(FMetadataLlinatge, WithoutPrecisionCommentsAreAddedAndNoParameterIsSet)
{
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    md->VisioGeneral.AspectesTecnics.comentari.text[0] = strdup("kept; ");
    std::string bloc = LiniaTolerancia("Precision", "4") + LiniaComentariAntic("Comanda 19980101 10:00:00 x") +
                       LiniaComentariAntic("   -> LINARC.exe a b") + LiniaComentariAntic("end");
    EXPECT_EQ(LlegeixLlinatgeDeComentaris(md, bloc.c_str(), -1, "; ", nullptr), 0);
    EXPECT_STREQ(md->VisioGeneral.AspectesTecnics.comentari.text[0],
                 ("kept; " + std::string(29, ' ') + "Precision: 4; end; ").c_str());
    ASSERT_EQ(md->llinatge.nProcessos, 1u);
    EXPECT_EQ(md->llinatge.Processos[0].nOrganismes, 0u);
    ComprovaParametres(md->llinatge.Processos[0], {});
    AlliberaMetadades(md);
}

TEST(FMetadataLlinatge, PrecisionAloneMakesOneProcess)
{
    struct Cas {
        char objectes;
        std::vector<ParametreEsperat> parametres;
        uint32_t processos;
    } casos[] = {
        {'A', {{"Precision", 0.5}, {"Pseudogen", 0.5}}, 1},
        {'N', {{"Precision", 0.5}, {"Pseudogen", 0.5}}, 1},
        {'T', {{"Precision", 0.5}}, 1},
        {'P', {}, 0},
    };
    for (const Cas &c : casos) {
        METADADES_CAPA *md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        md->VisioGeneral.objects = c.objectes;
        EXPECT_EQ(LlegeixLlinatgeDeComentaris(md, LiniaComentariAntic("note").c_str(), 0.5, "\r\n", "ICGC"), 0);
        ASSERT_EQ(md->llinatge.nProcessos, c.processos) << c.objectes;
        if (c.processos) ComprovaParametres(md->llinatge.Processos[0], c.parametres);
        AlliberaMetadades(md);
    }
}
