#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/odbc_dbf.h"
#include "general/ini.h"
#include "metadata/metadades.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "dbf/relcomu.h"
#include "rel/versrel.h"
#include "relfix.h"
#include "metadata/taula_capa.h"

namespace {

class EscriuREL : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        memset(&bd, 0, sizeof bd);
        memset(&llegida, 0, sizeof llegida);
    }
    void TearDown() override
    {
        AlliberaBD(&bd);
        AlliberaBD(&llegida);
        AlliberaCacheINI();
    }
    static std::string Caixes()
    {
        std::string t;
        for (auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
    // The file as it is on disk, with Windows line ends turned into LF.
    static std::string Disc(const relfix::Carpeta &c, const std::string &nom)
    {
        std::string s = tvtest::ReadFile(c.Linux() + "/" + nom), r;
        for (char ch : s)
            if (ch != '\r') r += ch;
        return r;
    }
    BD_TAULA bd, llegida;
};

const char kDiccionari[] = "dicc.dbf";

// A road layer whose REL uses every key of a field section that a DBF field keeps.
void CapaCompleta(relfix::Carpeta &c)
{
    c.Fitxer("roads.arc", "x");
    c.Fitxer("roadsA.dbf", relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"CODI", 'C', 4}, {"LONG_ARC", 'N', 10, 2},
                                        {"WEB", 'C', 40}, {"NIVELL", 'N', 3}},
                                       {{"1", "A1", "12.5", "http://a"}, {"2", "B2", "3.25", ""}}));
    c.Fitxer(kDiccionari, relfix::DBF({{"CODI", 'C', 4}, {"NOM", 'C', 20}}, {{"A1", "Autopista"}, {"B2", "Camí"}}));
    c.Fitxer("roadsA.rel", "[VERSIO]\nVers=4\nSubVers=3\n"
                           "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\nTipusRelacio=RELACIO_1_N_DICC\n"
                           "[TAULA_PRINCIPAL:ID_GRAFIC]\nvisible=0\nTractamentVariable=Categoric\n"
                           "[TAULA_PRINCIPAL:CODI]\ndescriptor=Road code\n-SEPARA-=Codes\\nof roads\n"
                           "IndexsJoinTaula=D\nJoinTaula_D=DICC\nAmpleVisualitzacio=12\n"
                           "[TAULA_DICC]\nNomFitxer=dicc.dbf\nAssociatRel=CODI\nTipusRelacio=RELACIO_N_1_DICC\n"
                           "[TAULA_DICC:NOM]\ndescriptor=Name\nURIDef=http://names\n"
                           "[TAULA_PRINCIPAL:LONG_ARC]\ndescriptor=Length\nunitats=m\nMostrarUnitats=0\n"
                           "[TAULA_PRINCIPAL:WEB]\nEsHipervincle=1\nvisible=2\nsimbolitzable=0\n"
                           "[TAULA_PRINCIPAL:NIVELL]\nTractamentVariable=Ordinal\n");
}

// Every table handle read from a REL, written into a new REL and read back, is the same handle.
TEST_F(EscriuREL, ATableWrittenAndReadBackIsEqual)
{
    relfix::Carpeta c("escriurel_tornada");
    CapaCompleta(c);
    std::string rel = c.Cami("roadsA.rel");
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, "m", 0), 0) << Caixes();
    // The same layer under a new name, its REL written from the handle alone. Fields with a geometric role
    // take their units from the layer ("m" here), not from their section.
    c.Fitxer("copia.arc", "x");
    c.Fitxer("copiaA.dbf", tvtest::ReadFile(c.Linux() + "/roadsA.dbf"));
    std::string nou = c.Cami("copiaA.rel");
    ASSERT_EQ(DesaRELDeTaula(nou.c_str(), &bd, 0), 0) << Caixes();
    EXPECT_EQ(tvtest::User().boxes.size(), 0u) << Caixes();
    ASSERT_EQ(ObreTaulaDeCapa(nou.c_str(), &llegida, "m", 0), 0) << Caixes();
    // The names of the data files differ, and only those (with the copy's own time of writing, which lies in
    // another second when the machine is slow).
    BDXP *a = DonaBDXPDeBD(&bd), *b = DonaBDXPDeBD(&llegida);
    ASSERT_TRUE(a && b);
    strcpy(b->NomFitxer, a->NomFitxer);
    b->EstatFitxer.darrera_escriptura = a->EstatFitxer.darrera_escriptura;
    std::string text = Disc(c, "copiaA.rel");
    EXPECT_EQ(ComparaBD(&bd, &llegida, COMPARA_BD_MOSTRA), 0) << Caixes() << text;
    EXPECT_NE(text.find("[TAULA_DICC]\nNomFitxer=dicc.dbf\n"), std::string::npos) << text;
    EXPECT_NE(text.find("-SEPARA-=Codes\\nof roads\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[TAULA_PRINCIPAL:WEB]\nvisible=2\nsimbolitzable=0\n"), std::string::npos) << text;
}

// A character field given a measuring role: whether it shows its units survives a write and a read, both
// ways, though a character field shows none by default.
TEST_F(EscriuREL, ACharacterFieldWithAMeasuringRoleKeepsWhetherItShowsItsUnits)
{
    for (int mostra : {0, 1}) {
        SCOPED_TRACE(mostra);
        relfix::Carpeta c("escriurel_rol_caracter");
        c.Fitxer("rius.arc", "x");
        std::string dbf = relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"NOM", 'C', 20}}, {{"1", "12"}});
        c.Fitxer("riusA.dbf", dbf);
        c.Fitxer("riusA.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                              "[TAULA_PRINCIPAL:NOM]\nMostrarUnitats=" + std::to_string(mostra) +
                              "\n[GEOMETRIA_I_TOPOLOGIA]\nNomCampLongitudArc=NOM\n");
        ASSERT_EQ(ObreTaulaDeCapa(c.Cami("riusA.rel").c_str(), &bd, "m", 0), 0) << Caixes();
        ASSERT_EQ(DonaMostrarUnitatsCampBD(&bd, 1), uint8_t(mostra));
        c.Fitxer("copia.arc", "x");
        c.Fitxer("copiaA.dbf", dbf);
        std::string nou = c.Cami("copiaA.rel");
        ASSERT_EQ(DesaRELDeTaula(nou.c_str(), &bd, 0), 0) << Caixes();
        ASSERT_EQ(ObreTaulaDeCapa(nou.c_str(), &llegida, "m", 0), 0) << Caixes();
        EXPECT_EQ(DonaMostrarUnitatsCampBD(&llegida, 1), uint8_t(mostra)) << Disc(c, "copiaA.rel");
        AlliberaBD(&bd);
        AlliberaBD(&llegida);
        memset(&bd, 0, sizeof bd);
        memset(&llegida, 0, sizeof llegida);
        AlliberaCacheINI();
    }
}

// The REL of a small table, key by key as the readers expect them.
TEST_F(EscriuREL, TheTextOfASmallTable)
{
    relfix::Carpeta c("escriurel_text");
    BDXP *b = CreaBDXP(3);
    ASSERT_NE(b, nullptr);
    OmpleCampBDXP(&b->Camp[0], "ID_GRAFIC", "", 'N', 5, 0, CAMP_AMAGAT);
    OmpleCampBDXP(&b->Camp[1], "ALT", "Height", 'N', 8, 2, CAMP_VISIBLE);
    OmpleCampBDXP(&b->Camp[2], "NOM", "Name", 'C', 20, 0, CAMP_VISIBLE);
    b->Camp[1].TractamentVariable = TRACTAMENT_VARIABLE_QC;
    strcpy(b->Camp[1].unitats, "m");
    b->Camp[1].MostrarUnitats = 1;
    b->Camp[2].TractamentVariable = TRACTAMENT_VARIABLE_ORDINAL;
    b->IdGrafic = 0;
    snprintf(b->NomFitxer, sizeof b->NomFitxer, "%s", c.Cami("puntsT.dbf").c_str());
    InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);
    std::string rel = c.Cami("puntsT.rel");
    ASSERT_EQ(DesaRELDeTaula(rel.c_str(), &bd, 0), 0) << Caixes();
    EXPECT_EQ(Disc(c, "puntsT.rel"), "[VERSIO]\nVers=4\nSubVers=3\n\n"
                                     "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\nTipusRelacio=RELACIO_1_N_DICC\n\n"
                                     "[TAULA_PRINCIPAL:ID_GRAFIC]\nvisible=0\n\n"
                                     "[TAULA_PRINCIPAL:ALT]\ndescriptor=Height\nunitats=m\n\n"
                                     "[TAULA_PRINCIPAL:NOM]\ndescriptor=Name\nTractamentVariable=Ordinal\n");
}

// Edge cases of the table writer: a handle at the hierarchy level writes nothing; a table without
// fields writes no relational field; a first join without names gets them from its position.
TEST_F(EscriuREL, EdgeCasesOfTheTableSections)
{
    relfix::Carpeta c("escriurel_vores");
    std::string rel = c.Fitxer("t.rel", "[VERSIO]\nVers=4\nSubVers=3\n");
    BDXP *buida = CreaBDXP(0);
    ASSERT_NE(buida, nullptr);
    InicialitzaBD(&bd, BD_DBF, buida, RELACIO_N_1_DICC);
    bd.NivellJerarquic = 1;
    EXPECT_EQ(EscriuTaulaAREL("TAULA_X", &bd, rel.c_str(), nullptr, 0), 1);
    EXPECT_FALSE(HiHaSeccioINI("TAULA_X", rel.c_str()));
    bd.NivellJerarquic = 0;
    EXPECT_EQ(EscriuTaulaAREL("TAULA_X", &bd, rel.c_str(), nullptr, 0), 1);
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_X", "TipusRelacio"), "RELACIO_N_1_DICC");
    EXPECT_FALSE(HiHaClauINI("TAULA_X", "AssociatRel", rel.c_str()));

    // A field with one dictionary given without join name nor alias.
    BDXP *principal = CreaBDXP(1), *dicc = CreaBDXP(1);
    ASSERT_TRUE(principal && dicc);
    OmpleCampBDXP(&principal->Camp[0], "CODI", "", 'C', 4, 0, CAMP_AMB_TAULES_ASSOCIADES);
    OmpleCampBDXP(&dicc->Camp[0], "CODI", "", 'C', 4, 0, CAMP_VISIBLE);
    snprintf(dicc->NomFitxer, sizeof dicc->NomFitxer, "%s", c.Cami("d.dbf").c_str());
    dicc->CampRelacional = 0;
    principal->Camp[0].TaulesAssociades = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    ASSERT_NE(principal->Camp[0].TaulesAssociades, nullptr);
    principal->Camp[0].NTaulesAssociades = 1;
    InicialitzaBD(&principal->Camp[0].TaulesAssociades[0], BD_DBF, dicc, RELACIO_N_1_DICC);
    BD_TAULA p;
    InicialitzaBD(&p, BD_DBF, principal, RELACIO_1_N_DICC);
    EXPECT_EQ(EscriuTaulaAREL("TAULA_PRINCIPAL", &p, rel.c_str(), nullptr, 0), 1) << Caixes();
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:CODI", "IndexsJoinTaula"), "1_TAULA_PRINCIPAL_CODI");
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:CODI", "JoinTaula_1_TAULA_PRINCIPAL_CODI"),
              "1_TAULA_PRINCIPAL_CODI");
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_1_TAULA_PRINCIPAL_CODI", "NomFitxer"), "d.dbf");
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_1_TAULA_PRINCIPAL_CODI", "AssociatRel"), "CODI");

    // New joins replace the old ones, field sections of the former tables included.
    EscriuCadenaINI("TAULA_1_TAULA_PRINCIPAL_CODI:CODI", "descriptor", "old", rel.c_str());
    free(principal->Camp[0].TaulesAssociades[0].alies_join);
    free(principal->Camp[0].TaulesAssociades[0].alies);
    principal->Camp[0].TaulesAssociades[0].alies_join = strdup("N");
    principal->Camp[0].TaulesAssociades[0].alies = strdup("NOU");
    EXPECT_EQ(EscriuTaulaAREL("TAULA_PRINCIPAL", &p, rel.c_str(), nullptr, 0), 1) << Caixes();
    EXPECT_FALSE(HiHaSeccioINI("TAULA_1_TAULA_PRINCIPAL_CODI", rel.c_str()));
    EXPECT_FALSE(HiHaSeccioINI("TAULA_1_TAULA_PRINCIPAL_CODI:CODI", rel.c_str()));
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:CODI", "IndexsJoinTaula"), "N");
    EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_NOU", "NomFitxer"), "d.dbf");
    AlliberaBD(&p);
}

// A character field declared as a hyperlink whose treatment is not categorical: the question names the
// field by its name when it has no description; Yes makes it categorical, No drops the link.
TEST_F(EscriuREL, AHyperlinkOnANonCategoricalFieldIsAsked)
{
    struct Cas {
        int resposta;
        const char *enllac;
        const char *tractament;
    } casos[] = {{IDNO, "", "QuantitatiuContinu"}, {IDYES, "1", ""}};
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.resposta == IDYES ? "yes" : "no");
        tvtest::ResetUser();
        relfix::Carpeta c("escriurel_enllac");
        std::string rel = c.Fitxer("w.rel", "");
        BDXP *b = CreaBDXP(2);
        ASSERT_NE(b, nullptr);
        OmpleCampBDXP(&b->Camp[0], "DESC", "", 'C', 10, 0, CAMP_VISIBLE);
        OmpleCampBDXP(&b->Camp[1], "URL", "", 'C', 40, 0, CAMP_VISIBLE);
        b->Camp[1].TractamentVariable = TRACTAMENT_VARIABLE_QC;
        b->Camp[1].EsHipervincle = 1;
        b->Camp[1].CampDescHipervincle = 0;
        snprintf(b->NomFitxer, sizeof b->NomFitxer, "%s", c.Cami("w.dbf").c_str());
        AlliberaBD(&bd);
        InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);
        tvtest::User().QueueAnswer(cas.resposta);
        EXPECT_EQ(EscriuRELDeTaula(rel.c_str(), &bd, 0, nullptr), 0);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
        EXPECT_NE(Caixes().find("Field URL from table"), std::string::npos) << Caixes();
        EXPECT_NE(Caixes().find("Quantitative continuous type, but it is declared as a hyperlink"), std::string::npos);
        EXPECT_NE(Caixes().find("\n\nAnswering \"Yes\" treatment will be changed to \"Categorical\"."),
                  std::string::npos);
        EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:URL", "EsHipervincle"), cas.enllac);
        EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:URL", "CampDescHipervincle"),
                  cas.resposta == IDYES ? "0" : "");
        EXPECT_EQ(relcomu::Valor(rel.c_str(), "TAULA_PRINCIPAL:URL", "TractamentVariable"), cas.tractament);
        AlliberaCacheINI();
    }
}

// An associated table described in its own REL: the own REL is written when it lies in the folder of the
// layer's REL (or below), never when the name read from a REL leads out of it.
TEST_F(EscriuREL, AnOwnRELOutsideTheLayersFolderIsNeverWritten)
{
    relfix::Carpeta fora("escriurel_fora");
    relfix::Carpeta c("escriurel_dins");
    std::string alie = fora.Fitxer("alie.rel", "[TAULA_PRINCIPAL]\nNomFitxer=alie.dbf\n");
    std::string propi = c.Cami("propi.rel");
    for (const std::string &cami : {propi, alie}) {
        SCOPED_TRACE(cami);
        std::string rel = c.Fitxer("capa.rel", "");
        BDXP *b = CreaBDXP(1);
        ASSERT_NE(b, nullptr);
        OmpleCampBDXP(&b->Camp[0], "CODI", "Code", 'C', 4, 0, CAMP_VISIBLE);
        snprintf(b->NomFitxer, sizeof b->NomFitxer, "%s", fora.Cami("alie.dbf").c_str());
        BD_TAULA t;
        InicialitzaBD(&t, BD_DBF, b, RELACIO_N_1_DICC);
        t.NomREL = strdup(cami.c_str());
        EXPECT_EQ(EscriuTaulaAREL("TAULA_D", &t, rel.c_str(), nullptr, 0), 1) << Caixes();
        EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str()), 0);
        std::string nom = relcomu::Valor(rel.c_str(), "TAULA_D", "NomFitxer");
        std::string carpeta_fora = fora.Linux().substr(fora.Linux().find_last_of("/\\") + 1);
        EXPECT_EQ(nom, cami == propi ? "propi.rel" : "..\\" + carpeta_fora + "\\alie.rel");
        AlliberaBD(&t);
    }
    EXPECT_EQ(tvtest::ReadFile(fora.Linux() + "/alie.rel"), "[TAULA_PRINCIPAL]\nNomFitxer=alie.dbf\n");
    EXPECT_NE(Disc(c, "propi.rel").find("[TAULA_PRINCIPAL:CODI]\ndescriptor=Code\n"), std::string::npos);
}

// Failures: a REL that cannot be written, and the old form asked for a table that is not a DBF.
TEST_F(EscriuREL, FailuresAreReportedAndChangeNothing)
{
    relfix::Carpeta c("escriurel_errors");
    BDXP *b = CreaBDXP(0);
    ASSERT_NE(b, nullptr);
    InicialitzaBD(&bd, BD_DBF, b, RELACIO_1_N_DICC);
    std::string cap = c.Cami("no_hi_es\\t.rel");
    EXPECT_EQ(DesaRELDeTaula(cap.c_str(), &bd, 0), -1);
    EXPECT_NE(Caixes().find("Cannot write on file " + cap + ". Write protected?"), std::string::npos) << Caixes();

    tvtest::ResetUser();
    std::string rel = c.Fitxer("o.rel", "[TAULA_PRINCIPAL]\nNomFitxer=o.dbf\n");
    BD_TAULA odbc;
    InicialitzaBD(&odbc, BD_ODBC, nullptr, RELACIO_1_N_DICC);
    EXPECT_EQ(EscriuRELDeTaula(rel.c_str(), &odbc, ESCRIU_REL_FORMA_REL1, nullptr), -1);
    EXPECT_EQ(Caixes(), "This program does not support this type of field.\n"
                        "It has not been possible to construct/modify the REL file.: " + rel + " (REL 1)\n\n");
    AlliberaCacheINI();
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/o.rel"), "[TAULA_PRINCIPAL]\nNomFitxer=o.dbf\n");
}

// Separators as one REL line: a last line end goes, other line ends and control characters are escaped,
// and an HTML text keeps its lines as " <br REL>".
TEST_F(EscriuREL, SeparatorTextsFitOneLine)
{
    struct Cas {
        const char *text, *esperat;
    } casos[] = {
        {"", ""},
        {"\r\n", ""},
        {"a\r\nb\r\n", "a\\nb"},
        {"tab\there", "tab\\there"},
        {"<HTML>one\r\ntwo", "<HTML>one <br REL>two"},
    };
    for (const Cas &cas : casos) {
        char *t = PreparaTextSeparadorREL(cas.text);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, cas.esperat) << cas.text;
        free(t);
    }
    EXPECT_EQ(PreparaTextSeparadorREL(nullptr), nullptr);
}

} // namespace
