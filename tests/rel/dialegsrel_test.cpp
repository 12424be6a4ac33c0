// The REL and table file dialogs, answered by the script driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "general/ini.h"
#include "rel/L_REL_qx.h"
#include "rel/dialegsrel.h"
#include "rel/versrel.h"
#include "relfix.h"
#include "metadata/taula_capa.h"

namespace {

// Identifier of the filter list in these dialogs. The scripts below spell it out as 0x470 in their
// "choose" lines, so the two must change together.
const int kCombFiltres = 0x470;

// Queues the script before the dialog is called, since the call returns only when the dialog has
// been answered. A refused line ends this helper but not the test that called it, which goes on
// with a shorter script.
void CuaDialegs(std::initializer_list<std::string> linies)
{
    for (const std::string &l : linies) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

// The first window recorded since the last clearing. NetejaDialegs must run between two dialogs,
// or this still gives the earlier one; with no window recorded, at() throws.
const compat::ui::WindowView &DialegVist() { return tvtest::User().windows.at(0); }

// Drops the boxes and windows recorded so far, so that the counts and captions checked next belong
// to the next call alone.
void NetejaDialegs()
{
    tvtest::ResetUser();
    tvtest::User().Clear();
}

std::string CaixesDialegs()
{
    std::string t;
    for (auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

class DialegsREL : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        NetejaDialegs();
    }
    void TearDown() override
    {
        // Tests that open no table leave bd zeroed, and it is released all the same.
        AlliberaBD(&bd);
        AlliberaCacheINI();
    }
    BD_TAULA bd{};
};

// Each dialog with its title, its filters and its checks.
TEST_F(DialegsREL, TitlesFiltersAndChecks)
{
    relfix::Carpeta c("dialegsrel");
    std::string rel = c.Fitxer("a.rel", "[VERSIO]\nVers=4\n");
    std::string dbf = c.Fitxer("b.dbf", relfix::DBF({{"A", 'C', 2}}, {}));
    // A script shows when a dialog stays open. Open refuses a missing file with a box, then
    // accepts the second one. Create asks before taking an existing file; NO leads back to the
    // dialog and the new name is taken. Locate accepts a missing file without a box, and its title
    // carries the file name of the initial path. The last case is refused once and then cancelled:
    // one box and an empty answer.
    struct Cas {
        // The lambdas capture nothing, so they fit a plain function pointer. Only the Locate case
        // uses inicial, and each answer is copied into a string before anything else is called.
        std::string (*crida)(const std::string &inicial);
        std::string inicial;
        std::vector<std::string> accions;
        std::string resultat, titol;
        std::vector<std::string> filtres;
        size_t caixes;
    } casos[] = {
        {[](const std::string &) { return std::string(DialegFitxerREL(nullptr, DIALEG_REL_OBRE, nullptr)); }, "",
         {"file " + c.Cami("falta.rel"), "answer OK", "file " + rel}, rel, "Open REL file",
         {"Relationships files (*.rel)"}, 1},
        {[](const std::string &) { return std::string(DialegFitxerREL(nullptr, DIALEG_REL_CREA, nullptr)); }, "",
         {"file " + rel, "answer NO", "file " + c.Cami("nou.rel")}, c.Cami("nou.rel"), "Create REL file",
         {"Relationships files (*.rel)"}, 1},
        {[](const std::string &i) { return std::string(DialegFitxerREL(nullptr, DIALEG_REL_LOCALITZA, i.c_str())); },
         c.Cami("falta.rel"), {"file " + c.Cami("falta.rel")}, c.Cami("falta.rel"), "\"falta.rel\" file location",
         {"Relationships files (*.rel)"}, 0},
        {[](const std::string &) { return std::string(DialegObrirTaulaDBF(nullptr, 1)); }, "",
         {"file " + dbf}, dbf, "Open DBF table", {"dBASE table (*.dbf)"}, 0},
        {[](const std::string &) { return std::string(DialegObrirTaulaBD(nullptr, 1)); }, "",
         {"file " + c.Cami("falta.dbf"), "answer OK", "escape"}, "", "Open DataBase table",
         {"Table via ODBC (*.dsn;*.mdb;*.accdb)", "Access table (*.mdb)", "Access table 2007 (*.accdb)",
          "Any table via DSN (*.dsn)", "dBASE table [via ODBC] (*.dbf)"},
         1},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.titol);
        NetejaDialegs();
        for (const std::string &a : k.accions) ASSERT_TRUE(tvtest::User().Queue(a)) << a;
        EXPECT_EQ(k.crida(k.inicial), k.resultat);
        EXPECT_EQ(tvtest::User().boxes.size(), k.caixes) << CaixesDialegs();
        const compat::ui::WindowView &v = DialegVist();
        EXPECT_EQ(v.caption, k.titol);
        // Stops the test here if the list is missing, because the next line dereferences it.
        ASSERT_NE(v.Find(kCombFiltres), nullptr);
        EXPECT_EQ(v.Find(kCombFiltres)->items, k.filtres);
    }
}

// The filter chosen last is where the next call starts; a cancelled dialog leaves the answer empty and
// the remembered filter as it was.
TEST_F(DialegsREL, TheLastFilterIsRememberedAndCancellingKeepsIt)
{
    relfix::Carpeta c("dialegsrel_filtre");
    std::string mdb = c.Fitxer("t.accdb", "x");
    // Entries count from zero: #2 is "Access table 2007 (*.accdb)", after the general ODBC entry
    // and "Access table (*.mdb)". The calls in this test build on the filter left by the one
    // before, so their order matters.
    CuaDialegs({"choose 0x470 #2", "file " + mdb});
    EXPECT_EQ(std::string(DialegObrirTaulaBD(nullptr, 1)), mdb);
    NetejaDialegs();
    // Picks #4, the dBASE entry, and then cancels, so the choice must not be remembered.
    CuaDialegs({"choose 0x470 #4", "escape"});
    EXPECT_EQ(std::string(DialegObrirTaulaBD(nullptr, 1)), "");
    // The recorded text is the one the dialog started with, before #4 was chosen, so it shows the
    // filter kept from the first call.
    EXPECT_EQ(DialegVist().Find(kCombFiltres)->text, "Access table 2007 (*.accdb)");
    NetejaDialegs();
    CuaDialegs({"escape"});
    // This call shows that the cancelled choice was dropped: the list starts at #2 again, also
    // with 0 as the last argument.
    EXPECT_EQ(std::string(DialegObrirTaulaBD(nullptr, 0)), "");
    EXPECT_EQ(DialegVist().Find(kCombFiltres)->text, "Access table 2007 (*.accdb)");
    // The empty answer of the cancelled call is no initial name for the next one.
    EXPECT_EQ(DialegVist().Find(0x480)->text, "");
    EXPECT_EQ(CaixesDialegs(), "");
}

// Locating a REL: one of a table is taken, the document of a series is refused with message 41 and an
// empty name, and nothing chosen answers 1.
TEST_F(DialegsREL, LocatingARELChecksItsKind)
{
    relfix::Carpeta c("dialegsrel_localitza");
    c.Fitxer("taula.dbf", relfix::DBF({{"A", 'C', 2}}, {}));
    // The section for a principal table marks this REL as one of a table, whereas the [DOCUMENT]
    // section with its series title marks the other as the document of a series.
    std::string taula = c.Fitxer("taula.rel", "[TAULA_PRINCIPAL]\nTipusRelacio=RELACIO_N_N\n");
    std::string serie = c.Fitxer("serieI.rel", "[DOCUMENT]\nTitolSerie=\n");
    char nom[260];
    // The buffer goes in and out: the missing name is given to the dialog, and the path chosen
    // replaces it, within the size passed along.
    strcpy(nom, c.Cami("falta.rel").c_str());
    CuaDialegs({"file " + taula});
    EXPECT_EQ(LocalitzaFitxerREL(nullptr, nom, sizeof nom, 1), REL_NOMES_TAULA);
    EXPECT_EQ(std::string(nom), taula);
    EXPECT_EQ(DialegVist().caption, "\"falta.rel\" file location");
    NetejaDialegs();
    CuaDialegs({"file " + serie});
    // The kind found is returned even though the file is refused, so a caller must look at it or
    // at the emptied name. With 0 as the last argument the title is the general one, although nom
    // still holds a path.
    EXPECT_EQ(LocalitzaFitxerREL(nullptr, nom, sizeof nom, 0), REL_DOCUMENT_SERIE);
    EXPECT_EQ(std::string(nom), "");
    EXPECT_EQ(DialegVist().caption, "Open REL file");
    EXPECT_EQ(CaixesDialegs(), "This program cannot consider '" + serie + "' as a valid file name.\n");
    tvtest::ResetUser();
    // Filled again because the refused call emptied it; the cancelled call below must leave this
    // path as it is.
    strcpy(nom, taula.c_str());
    CuaDialegs({"escape"});
    EXPECT_EQ(LocalitzaFitxerREL(nullptr, nom, sizeof nom, 1), REL_NO_EXISTEIX);
    EXPECT_EQ(std::string(nom), taula);
}

// The table reader asks to locate a REL that an associated table names but that is missing; the REL chosen
// in the dialog is read in its place.
TEST_F(DialegsREL, TheTableReaderReadsTheLocatedREL)
{
    relfix::Carpeta c("dialegsrel_lector");
    c.Fitxer("t.dbf", relfix::DBF({{"ID", 'N', 4}, {"CODI", 'C', 4}}, {{"1", "A"}}));
    // The chain starts at CODI: its join D leads to the table DICC, whose section names mogut.rel,
    // a file that is never created.
    c.Fitxer("t.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                      "[TAULA_PRINCIPAL:CODI]\nIndexsJoinTaula=D\nJoinTaula_D=DICC\n"
                      "[TAULA_DICC]\nNomFitxer=mogut.rel\n");
    c.Fitxer("dicc.dbf", relfix::DBF({{"CODI", 'C', 4}, {"NOM", 'C', 10}}, {{"A", "Alfa"}}));
    // This REL names no data file of its own; dicc.dbf, written just above, shares its name and
    // folder.
    std::string nou = c.Fitxer("dicc.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nAssociatRel=CODI\n"
                                           "TipusRelacio=RELACIO_N_1_DICC\n[TAULA_PRINCIPAL:NOM]\ndescriptor=Name\n");
    // The reader first asks in a box, answered Yes here, and only then opens the dialog. Both
    // happen inside the one call below, so both answers must be waiting beforehand.
    tvtest::User().QueueAnswer(IDYES);
    CuaDialegs({"file " + nou});
    ASSERT_EQ(ObreTaulaDeCapa(c.Cami("t.rel").c_str(), &bd, nullptr, 0), 0) << CaixesDialegs();
    EXPECT_EQ(DialegVist().caption, "\"mogut.rel\" file location");
    BDXP *b = DonaBDXPDeBD(&bd);
    ASSERT_NE(b, nullptr);
    // Field 1 of t.dbf is CODI. The count is asserted because the next line takes the address of
    // the first associated table.
    ASSERT_EQ(b->Camp[1].NTaulesAssociades, 1u) << CaixesDialegs();
    BD_TAULA *d = &b->Camp[1].TaulesAssociades[0];
    ASSERT_NE(d->NomREL, nullptr);
    // The table must keep the path chosen in the dialog, not the missing name. It belongs to bd,
    // so TearDown releases it.
    EXPECT_EQ(std::string(d->NomREL), nou);
    // Field 1 of dicc.dbf is NOM, and "Name" is written only in dicc.rel, which proves that the
    // located REL was really read.
    EXPECT_STREQ(DonaBDXPDeBD(d)->Camp[1].DescripcioCamp[0], "Name");
}

} // namespace
