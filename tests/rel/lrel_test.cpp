/*
 * Opens layer tables through ObreTaulaDeCapa and checks the tree of tables and fields built from
 * the REL beside them. The tests write small DBF and REL files into a scratch folder, open one
 * into bd and follow the fields' TaulesAssociades from the main table to its joined ones. Warnings
 * and questions collect as boxes in the tvtest user; the answer to a question has to be queued
 * before the call that asks it. A second opening into bd comes after AlliberaBD, unless the first
 * one failed and left no descriptor.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/ini.h"
#include "metadata/bandesmd.h"
#include "metadata/copiamd.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "rel/L_REL_qx.h"
#include "rel/geotopo.h"
#include "rel/taulesassoc.h"
#include "relfix.h"
#include "vector/enllac_capes.h"
#include "metadata/taula_capa.h"
#include "rel/BDGneric.h"

namespace {

using relfix::Camp;

class TaulaREL : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        memset(&bd, 0, sizeof bd);
    }
    void TearDown() override
    {
        AlliberaBD(&bd);
        AlliberaCacheINI();
    }
    static size_t Caixes() { return tvtest::User().boxes.size(); }
    static std::string Caixa() { return tvtest::DarreraCaixa(); }
    static bool AlgunaCaixa(const std::string &t)
    {
        for (auto &b : tvtest::User().boxes)
            if (b.text.find(t) != std::string::npos) return true;
        return false;
    }
    static BDXP *B(const BD_TAULA *t) { return DonaBDXPDeBD(t); }
    static CAMP_BDXP *C(const BD_TAULA *t, const char *nom)
    {
        BDXP *b = B(t);
        int32_t i = b ? CercaIndexCamp(b, -1, nom) : -1;
        return i >= 0 ? &b->Camp[i] : nullptr;
    }
    // A road layer: roads.arc, roadsA.dbf (ID_GRAFIC, CODI, NOM) and a dictionary of codes.
    void CapaCarreteres(relfix::Carpeta &c, const std::string &rel_extra)
    {
        // The layer file holds one letter: these tests need its name and extension, not its
        // geometry.
        c.Fitxer("roads.arc", "x");
        c.Fitxer("roadsA.dbf", relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"CODI", 'C', 4}, {"LONG_ARC", 'N', 10, 2}},
                                           {{"1", "A1"}, {"2", "B2"}}));
        c.Fitxer("dicc.dbf", relfix::DBF({{"CODI", 'C', 4}, {"NOM", 'C', 20}}, {{"A1", "Autopista"}, {"B2", "Camí"}}));
        // No file is named for the main table, so it is roadsA.dbf, by the REL's own name. CODI
        // leads through index D and JoinTaula_D to the section TAULA_DICC. The text in rel_extra
        // follows that section directly, so keys at its start would belong to TAULA_DICC; the
        // tests that pass one begin it with a section of their own.
        c.Fitxer("roadsA.rel", "[VERSIO]\nVers=4\nSubVers=3\n"
                               "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                               "[TAULA_PRINCIPAL:CODI]\ndescriptor=Road code\nIndexsJoinTaula=D\nJoinTaula_D=DICC\n"
                               "[TAULA_DICC]\nNomFitxer=dicc.dbf\nAssociatRel=CODI\nTipusRelacio=RELACIO_N_1_DICC\n" +
                                   rel_extra);
    }
    BD_TAULA bd;
};

TEST_F(TaulaREL, LayerWithADictionaryJoin)
{
    relfix::Carpeta c("dicc");
    CapaCarreteres(c, "");
    ASSERT_EQ(ObreTaulaDeCapa(c.Cami("roadsA.rel").c_str(), &bd, "m", 0), 0) << Caixa();
    EXPECT_EQ(Caixes(), 0u) << Caixa();
    EXPECT_EQ(bd.TipusBD, BD_DBF);
    // The REL gives no TipusRelacio for the main table, so this is its default.
    EXPECT_EQ(bd.TipusRelacio, RELACIO_1_N_DICC);
    EXPECT_STREQ(bd.alies, "PRINCIPAL");
    EXPECT_STREQ(bd.alies_join, "PRINCIPAL");
    // NomREL is filled for a joined table read through a REL of its own, as the next test shows,
    // and stays null for the main one.
    EXPECT_EQ(bd.NomREL, nullptr);
    BDXP *b = B(&bd);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->NomFitxer), c.Cami("roadsA.dbf"));
    ASSERT_EQ(b->ncamps, 3u);
    EXPECT_EQ(b->IdGrafic, 0u);
    EXPECT_EQ(b->CampRelacional, 0u); // the graphic identifier when there is none of its own
    EXPECT_EQ(b->Camp[0].TipusCampGeoTopo, 1);
    // The arc-length field plays its role by its standard name, with the layer's units.
    EXPECT_EQ(b->Camp[2].TipusCampGeoTopo, 5);
    EXPECT_STREQ(b->Camp[2].unitats, "m");

    CAMP_BDXP *codi = C(&bd, "CODI");
    ASSERT_NE(codi, nullptr);
    EXPECT_EQ(codi->visible, CAMP_AMB_TAULES_ASSOCIADES);
    ASSERT_EQ(codi->NTaulesAssociades, 1u);
    BD_TAULA *d = &codi->TaulesAssociades[0];
    // alies_join keeps the index from IndexsJoinTaula, alies the section that JoinTaula_D names.
    EXPECT_STREQ(d->alies_join, "D");
    EXPECT_STREQ(d->alies, "DICC");
    EXPECT_EQ(d->TipusRelacio, RELACIO_N_1_DICC);
    BDXP *db = B(d);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->CampRelacional, 0u);
    EXPECT_EQ(db->PucFerCercaBinaria, 0);
    // The dictionary's key field takes the documentation of the field that leads to it.
    EXPECT_STREQ(db->Camp[0].DescripcioCamp[0], "Road code");
    EXPECT_EQ(EsBDAmbRelacionsAUn(&bd), 0); // the main table is 1 to N
    EXPECT_EQ(EsBDAmbRelacionsAUn(d), 1);
}

TEST_F(TaulaREL, ChainedRelAndMissingRel)
{
    relfix::Carpeta c("cadena");
    // NOM has two joins: X reaches a table through its own REL, Y names a REL that does not exist.
    // EXT has no AssociatRel here because noms.rel gives it.
    CapaCarreteres(c, "[TAULA_DICC:NOM]\nIndexsJoinTaula=X,Y\nJoinTaula_X=EXT\nJoinTaula_Y=FALTA\n"
                      "[TAULA_EXT]\nNomFitxer=noms.rel\n"
                      "[TAULA_FALTA]\nNomFitxer=falta.rel\nAssociatRel=NOM\n");
    c.Fitxer("noms.dbf", relfix::DBF({{"NOM", 'C', 20}, {"LLARG", 'C', 60}}, {{"Autopista", "Via de gran capacitat"}}));
    c.Fitxer("noms.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nAssociatRel=NOM\n[TAULA_PRINCIPAL:LLARG]\ndescriptor=Long name\n");
    tvtest::User().QueueAnswer(IDNO); // do not locate falta.rel
    ASSERT_EQ(ObreTaulaDeCapa(c.Cami("roadsA.rel").c_str(), &bd, nullptr, 0), 0) << Caixa();
    ASSERT_EQ(Caixes(), 1u);
    EXPECT_NE(Caixa().find("Cannot open " + c.Cami("falta.rel") + " file.\n\nDo you want to locate it?"), std::string::npos)
        << Caixa();
    BD_TAULA *d = &C(&bd, "CODI")->TaulesAssociades[0];
    CAMP_BDXP *nom = C(d, "NOM");
    ASSERT_NE(nom, nullptr);
    ASSERT_EQ(nom->NTaulesAssociades, 1u); // the missing REL's join is dropped, the other kept
    BD_TAULA *e = &nom->TaulesAssociades[0];
    EXPECT_STREQ(e->alies, "EXT");
    ASSERT_NE(e->NomREL, nullptr);
    EXPECT_EQ(std::string(e->NomREL), c.Cami("noms.rel"));
    EXPECT_EQ(std::string(B(e)->NomFitxer), c.Cami("noms.dbf"));
    EXPECT_STREQ(C(e, "LLARG")->DescripcioCamp[0], "Long name");
    // A table with a REL of its own keeps its own documentation and hides its aliases from the tree.
    EXPECT_EQ(ExisteixAliesBD(&bd, "EXT"), 1);
    EXPECT_EQ(ExisteixAliesBD(e, "EXT"), 1);
    EXPECT_EQ(ExisteixAliesBD(&bd, "DICC"), 1);
    EXPECT_EQ(ExisteixAliesBD(&bd, "CAP"), 0);
}

TEST_F(TaulaREL, JoinsThatLoopEndWithAMessage)
{
    relfix::Carpeta c("bucle");
    // One REL whose table joins itself, and two RELs that name each other.
    CapaCarreteres(c, "[TAULA_DICC:CODI]\nIndexsJoinTaula=R\nJoinTaula_R=DICC\n");
    // A loop is not a failure: the call still returns 0, and only the join that would close the
    // loop is left out, so CODI of the dictionary is shown as an ordinary field.
    ASSERT_EQ(ObreTaulaDeCapa(c.Cami("roadsA.rel").c_str(), &bd, nullptr, 0), 0);
    EXPECT_TRUE(AlgunaCaixa("Wrong file format found in " + c.Cami("roadsA.rel") + "\n[TAULA_DICC]")) << Caixa();
    BD_TAULA *d = &C(&bd, "CODI")->TaulesAssociades[0];
    EXPECT_EQ(C(d, "CODI")->NTaulesAssociades, 0u);
    EXPECT_EQ(C(d, "CODI")->visible, CAMP_VISIBLE);
    AlliberaBD(&bd);

    tvtest::ResetUser();
    // Both RELs use a.dbf, so the loop is told by REL and section and not by the data file: K of
    // aT.rel reaches b.rel, whose K leads back to aT.rel.
    c.Fitxer("aT.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nNomFitxer=a.dbf\nIdGrafic=ID\n"
                       "[TAULA_PRINCIPAL:K]\nIndexsJoinTaula=B\nJoinTaula_B=B\n[TAULA_B]\nNomFitxer=b.rel\n");
    c.Fitxer("b.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nNomFitxer=a.dbf\nAssociatRel=K\n"
                      "[TAULA_PRINCIPAL:K]\nIndexsJoinTaula=A\nJoinTaula_A=A\n[TAULA_A]\nNomFitxer=aT.rel\n");
    c.Fitxer("a.dbf", relfix::DBF({{"ID", 'N', 5}, {"K", 'C', 4}}, {{"1", "x"}}));
    ASSERT_EQ(ObreTaulaDeCapa(c.Cami("aT.rel").c_str(), &bd, nullptr, 0), 0);
    EXPECT_TRUE(AlgunaCaixa("[TAULA_PRINCIPAL]")) << Caixa();
    // The message names the chain that loops, from the table met again back to it.
    EXPECT_TRUE(AlgunaCaixa("The tables that the RELs name form a loop: " + c.Cami("aT.rel") + " [TAULA_PRINCIPAL] -> " +
                            c.Cami("aT.rel") + " [TAULA_B] -> " + c.Cami("b.rel") + " [TAULA_PRINCIPAL] -> " +
                            c.Cami("b.rel") + " [TAULA_A] -> " + c.Cami("aT.rel") + " [TAULA_PRINCIPAL]"))
        << Caixa();
    // The first step, into b.rel, is kept; only the way back is cut.
    BD_TAULA *tb = &C(&bd, "K")->TaulesAssociades[0];
    EXPECT_EQ(C(tb, "K")->NTaulesAssociades, 0u);
}

TEST_F(TaulaREL, DeepChainsOfRelsStopAtTheLimit)
{
    relfix::Carpeta c("fondaria");
    c.Fitxer("t.dbf", relfix::DBF({{"ID", 'N', 5}, {"K", 'C', 4}}, {{"1", "x"}}));
    // r0.rel to r39.rel each name the next, and r40.rel is not written. The chain has no loop, so
    // only the limit can end it before it reaches that gap.
    for (int i = 0; i < 40; i++) {
        std::string seguent = "r" + std::to_string(i + 1) + ".rel";
        c.Fitxer("r" + std::to_string(i) + ".rel",
                 "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nNomFitxer=t.dbf\nIdGrafic=ID\nAssociatRel=K\n"
                 "[TAULA_PRINCIPAL:K]\nIndexsJoinTaula=N\nJoinTaula_N=N\n[TAULA_N]\nNomFitxer=" + seguent + "\n");
    }
    ASSERT_EQ(ObreTaulaDeCapa(c.Cami("r0.rel").c_str(), &bd, nullptr, 0), 0);
    EXPECT_TRUE(AlgunaCaixa("(> 32)")) << Caixa();
    int nivells = 0;
    // nivells counts the joins followed from bd, so 15 means fifteen tables below the main one; at
    // two steps each they use 30 of the 32.
    for (BD_TAULA *t = &bd; t && C(t, "K") && C(t, "K")->NTaulesAssociades; t = &C(t, "K")->TaulesAssociades[0]) nivells++;
    // Nesting stops at 32 tables; each table read through a REL of its own takes two of them (its section and
    // the REL's), and the main table is not a level.
    EXPECT_EQ(nivells, 15);
    // The limit is reported once, not again for each table on the way back up, and nothing asks
    // for r40.rel.
    EXPECT_EQ(Caixes(), 1u);
}

TEST_F(TaulaREL, VersionsAndGraphicIdentifier)
{
    relfix::Carpeta c("versions");
    c.Fitxer("t.arc", "x");
    c.Fitxer("tA.dbf", relfix::DBF({{"ID", 'N', 5}, {"NOM", 'C', 10}}, {{"1", "u"}}));
    // resposta is the answer queued for a question, with 0 for none; caixa is part of a box that
    // must appear. Version 5.1 asks and goes on only with IDYES, while 6 is refused outright.
    // 4294967296 is 2 to the 32: cut to 32 bits it would be 0 and pass for an old version, and the
    // 24-digit number does not fit in 64 bits either.
    struct Cas {
        const char *rel;
        int resposta, resultat;
        const char *caixa;
    } casos[] = {
        {"[VERSIO]\nVers=6\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n", 0, -1, "This file was written in a posterior version"},
        {"[VERSIO]\nVers=4294967296\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n", 0, -1, "This file was written in a posterior version"},
        {"[VERSIO]\nVers=123456789012345678901234\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n", 0, -1, "This file was written in a posterior version"},
        {"[VERSIO]\nVers=5\nSubVers=1\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n", IDNO, -1, "could not work correctly"},
        {"[VERSIO]\nVers=5\nSubVers=1\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n", IDYES, 0, "could not work correctly"},
        {"[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=NOM\n", 0, -1, "Field name to link with IdGrafic not found"},
        {"[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\n", 0, -1, "Field name to link with IdGrafic not found"},
        {"[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID\nvia=XYZ\n", 0, -1,
         "via must be \"DBF_directe\" or \"ODBC\" or \"raster\" or \"SDE\" or \"ODBC_SDO\"."},
        {"[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID\nvia=ODBC\n", 0, -1, "Cannot find the key Taula in section [TAULA_PRINCIPAL]"},
        {"[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID\nNomFitxer=cap.dbf\n", 0, -1, "cap.dbf"},
    };
    int k = 0;
    for (const Cas &cas : casos) {
        tvtest::ResetUser();
        // The names run t0A.rel, t1A.rel and so on, so none shares the table's name and NomFitxer
        // has to be written into them. The last case keeps its own, which names a file that does
        // not exist.
        std::string rel = c.Fitxer("t" + std::to_string(k++) + "A.rel", cas.rel);
        // Each REL names the same table.
        if (!strstr(cas.rel, "NomFitxer")) EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", "tA.dbf", rel.c_str());
        if (cas.resposta) tvtest::User().QueueAnswer(cas.resposta);
        EXPECT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, 0), cas.resultat) << cas.rel;
        EXPECT_TRUE(AlgunaCaixa(cas.caixa)) << cas.rel << " -> " << Caixa();
        if (cas.resultat != 0) {
            // A failed opening leaves bd empty, and AlliberaBD below has to accept it in that
            // state.
            EXPECT_EQ(bd.descriptor, nullptr);
            EXPECT_EQ(bd.alies, nullptr);
        }
        AlliberaBD(&bd);
        // Tolerance accepts a missing or wrong graphic identifier.
        if (strstr(cas.caixa, "IdGrafic")) {
            tvtest::ResetUser();
            EXPECT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, LLEGEIX_REL_TOLERANT), 0);
            // IdGrafic equal to the number of fields, one past the last index, stands for no
            // graphic identifier: here 2, as the table has ID and NOM.
            EXPECT_EQ(B(&bd)->IdGrafic, B(&bd)->ncamps);
            AlliberaBD(&bd);
        }
    }
}

TEST_F(TaulaREL, FieldSectionKeys)
{
    relfix::Carpeta c("claus");
    c.Fitxer("t.arc", "x");
    c.Fitxer("tA.dbf", relfix::DBF({{"ID", 'N', 5},
                                    {"V2", 'N', 5},
                                    {"QC", 'C', 8},
                                    {"NOMINAL", 'C', 8},
                                    {"EXPR", 'N', 5},
                                    {"DESCLINK", 'C', 20},
                                    {"LINK", 'C', 40},
                                    {"J", 'C', 4},
                                    {"SEP", 'C', 4}},
                                   {}));
    c.Fitxer("d.dbf", relfix::DBF({{"J", 'C', 4}}, {}));
    // Good keys stand beside bad ones: each bad one gives a box and a fallback, and the table
    // still opens.
    std::string rel = c.Fitxer("tA.rel",
                               "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID\nIdEntitat=CAP\n"
                               "[TAULA_PRINCIPAL:V2]\nvisible=2\nAmpleVisualitzacio=33\nunitats=km\n"
                               "[TAULA_PRINCIPAL:QC]\nTractamentVariable=quantitatiucontinu\n"
                               "[TAULA_PRINCIPAL:NOMINAL]\nTractamentVariable=Nominal\nvisible=7\n"
                               "[TAULA_PRINCIPAL:EXPR]\nEsExpressio=1\n"
                               "[TAULA_PRINCIPAL:J]\nIndexsJoinTaula=a, b\nJoinTaula_a=DA\n"
                               "[TAULA_DA]\nNomFitxer=d.dbf\nAssociatRel=J\nTipusRelacio=RELACIO_X\n"
                               "[TAULA_PRINCIPAL:SEP]\n-SEPARA-=Line one\\nLine two\n");
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, 0), 0) << Caixa();
    std::vector<std::string> caixes;
    for (auto &b : tvtest::User().boxes) caixes.push_back(b.text);
    auto Hi = [&](const std::string &t) {
        for (auto &x : caixes)
            if (x.find(t) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(Hi("TractamentVariable must be \"Categoric\", \"Ordinal\" or \"QuantitatiuContinu\". (file " + rel + ")"));
    EXPECT_TRUE(Hi("Parameter \"EsExpressio\" in section [TAULA_PRINCIPAL:EXPR] from " + rel));
    EXPECT_TRUE(Hi("Cannot find the key JoinTaula_b in section [TAULA_PRINCIPAL:J] in file " + rel + "."));
    EXPECT_TRUE(Hi("Parameter \"TipusRelacio\" in section [TAULA_DA] from " + rel +
                   " file is wrong.\nA value = RELACIO_N_N will be used.\nA default value will be used."));
    EXPECT_TRUE(Hi("does not contain field 'CAP', specified in REL as an entity identifier."));
    EXPECT_TRUE(Hi("Parameter \"visible\" from " + rel + " file is out of the [0,2] range."));

    // The REL's visible=2 selects CAMP_VISIBLE_4, while the 7 given to NOMINAL is out of range and
    // falls back to CAMP_VISIBLE.
    EXPECT_EQ(C(&bd, "V2")->visible, CAMP_VISIBLE_4);
    EXPECT_EQ(C(&bd, "V2")->AmpleDesitjat, 33);
    EXPECT_STREQ(C(&bd, "V2")->unitats, "km");
    EXPECT_EQ(C(&bd, "V2")->MostrarUnitats, 1);
    EXPECT_EQ(C(&bd, "QC")->TractamentVariable, TRACTAMENT_VARIABLE_QC);
    // V2 also gets MostrarUnitats from its unitats key; QC has no such key and is given a question
    // mark.
    EXPECT_STREQ(C(&bd, "QC")->unitats, "?");
    EXPECT_EQ(C(&bd, "NOMINAL")->TractamentVariable, TRACTAMENT_VARIABLE_CATEGORIC);
    EXPECT_EQ(C(&bd, "NOMINAL")->visible, CAMP_VISIBLE);
    // This EXPR is a numeric field and cannot hold the text of an expression, so its mark is
    // dropped with a box.
    EXPECT_EQ(C(&bd, "EXPR")->EsExpressio, 0u);
    // LINK and DESCLINK have no section in the REL; their names alone make one a hyperlink and the
    // other its description.
    EXPECT_EQ(C(&bd, "LINK")->EsHipervincle, 1u);
    EXPECT_EQ(C(&bd, "LINK")->CampDescHipervincle, CercaIndexCamp(B(&bd), -1, "DESCLINK"));
    // The blank after the comma in "a, b" is not part of the index, as the message about
    // JoinTaula_b shows. Losing b does not touch the join through a.
    EXPECT_EQ(C(&bd, "J")->NTaulesAssociades, 1u);
    EXPECT_EQ(C(&bd, "J")->TaulesAssociades[0].TipusRelacio, RELACIO_N_N);
    ASSERT_NE(C(&bd, "SEP")->separador.text[0], nullptr);
    // The REL holds a backslash and an n, not a line break. That pair becomes CR LF, and one more
    // CR LF ends the last line.
    EXPECT_STREQ(C(&bd, "SEP")->separador.text[0], "Line one\r\nLine two\r\n");
    // A missing entity identifier is marked with -1, unlike the graphic identifier, whose mark is
    // the number of fields.
    EXPECT_EQ(B(&bd)->IdEntitat, -1);
}

TEST_F(TaulaREL, LanguageSlotsOfTheMetadata)
{
    relfix::Carpeta c("idiomes");
    c.Fitxer("t.arc", "x");
    c.Fitxer("tA.dbf", relfix::DBF({{"ID", 'N', 5}, {"NOM", 'C', 10}}, {}));
    std::string rel = c.Fitxer("tA.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                                         "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom\ndescriptor_eng=Name\n"
                                         "descriptor_spa=Nombre\ndescriptor_alt=Izena\n");
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    // Slot 2 stays empty. The bare key goes to slot 0, descriptor_eng to the slot whose code is
    // eng, and descriptor_alt to the eus slot. descriptor_spa finds no slot with its code and is
    // left out.
    strcpy(md->metadades.idiomes.idioma[0].codi, "cat");
    strcpy(md->metadades.idiomes.idioma[1].codi, "eng");
    strcpy(md->metadades.idiomes.idioma[3].codi, "eus");
    ASSERT_EQ(ObreTaulaDeCapaAmbMetadades(rel.c_str(), &bd, nullptr, 0, md), 0);
    CAMP_BDXP *nom = C(&bd, "NOM");
    EXPECT_STREQ(nom->DescripcioCamp[0], "Nom");
    EXPECT_STREQ(nom->DescripcioCamp[1], "Name");
    EXPECT_STREQ(nom->DescripcioCamp[2], ""); // slot not in use
    EXPECT_STREQ(nom->DescripcioCamp[3], "Izena");
    // The metadata holds its own copy of the whole main table.
    ASSERT_NE(md->taula.descriptor, nullptr);
    // Different pointers mean that md and bd each own their tables: md is released below while bd
    // is still open, and bd then needs a release of its own.
    EXPECT_NE(md->taula.descriptor, bd.descriptor);
    EXPECT_STREQ(C(&md->taula, "NOM")->DescripcioCamp[1], "Name");
    AlliberaMetadades(md);
    AlliberaBD(&bd);
    // Without metadata only the bare key is read.
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, 0), 0);
    EXPECT_STREQ(C(&bd, "NOM")->DescripcioCamp[0], "Nom");
    EXPECT_STREQ(C(&bd, "NOM")->DescripcioCamp[1], "");
}

// A table opens on its own: the record it opens with is made and released by the metadata layer, and the
// REL layer reads a band's radiometry itself.
TEST_F(TaulaREL, ATableOpensOnItsOwn)
{
    relfix::Carpeta c("enllac_md");
    c.Fitxer("t.arc", "x");
    c.Fitxer("tA.dbf", relfix::DBF({{"ID", 'N', 5}, {"NOM", 'C', 10}}, {{"1", "Ebre"}}));
    std::string rel = c.Fitxer("tA.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                                         "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom\n");
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, 0), 0);
    ASSERT_NE(C(&bd, "NOM"), nullptr);
    EXPECT_STREQ(C(&bd, "NOM")->DescripcioCamp[0], "Nom");
    EXPECT_EQ(DonaNRegistresBD(&bd), 1u);
    AlliberaBD(&bd);
}

TEST_F(TaulaREL, TablesDescribedInTheRel)
{
    relfix::Carpeta c("descrita");
    std::string buida = c.Fitxer("bT.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n");
    // Without DescritaAlREL=1 the call returns 0 and yet leaves no table, so with this flag 0
    // alone does not prove that bd is filled; the descriptor tells.
    ASSERT_EQ(ObreTaulaDeCapa(buida.c_str(), &bd, nullptr, LLEGEIX_REL_TAULA_DE_REL), 0);
    EXPECT_EQ(bd.descriptor, nullptr);
    AlliberaBD(&bd);

    // There is no DBF: the fields come from the sections of the REL. [TAULA_PRINCIPAL:NOM:QUALITY]
    // has a further part in its name and is not a field, which leaves five.
    std::string rel = c.Fitxer("dT.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nDescritaAlREL=1\nIdGrafic=ID\n"
                                         "[TAULA_PRINCIPAL:ID]\nTipus=N\nMida=25\n"
                                         "[TAULA_PRINCIPAL:NOM]\nMida=4000\n"
                                         "[TAULA_PRINCIPAL:D]\nTipus=D\n"
                                         "[TAULA_PRINCIPAL:X]\nTipus=Q\n"
                                         "[TAULA_PRINCIPAL:V]\nTipus=N\nMida=5\nDecimals=5\n"
                                         "[TAULA_PRINCIPAL:NOM:QUALITY]\nk=1\n");
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, LLEGEIX_REL_TAULA_DE_REL), 0) << Caixa();
    BDXP *b = B(&bd);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->ncamps, 5u);
    // A refused width is replaced, here 25 by 21. NOM, with no Tipus, keeps its 4000, and a date
    // takes 8 bytes without a Mida. For V, five decimals and a point do not fit in a width of 5,
    // so the decimals go to 0.
    EXPECT_EQ(C(&bd, "ID")->BytesPerCamp, 21u);
    EXPECT_EQ(C(&bd, "NOM")->BytesPerCamp, 4000u);
    EXPECT_EQ(C(&bd, "D")->BytesPerCamp, 8u);
    EXPECT_EQ(C(&bd, "X")->tipus, 0);
    EXPECT_EQ(C(&bd, "V")->decimals, 0);
    EXPECT_EQ(b->IdGrafic, 0u);
    EXPECT_TRUE(AlgunaCaixa("Wrong value 25 in key Mida in section [TAULA_PRINCIPAL:ID] in file " + rel + ". Ignored."));
    EXPECT_TRUE(AlgunaCaixa("Wrong value Q in key Tipus"));
    EXPECT_TRUE(AlgunaCaixa("Wrong value 5 in key Decimals"));

    // Widths that would overflow the record are refused.
    AlliberaBD(&bd);
    tvtest::ResetUser();
    std::string gran = c.Fitxer("gT.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nDescritaAlREL=1\nIdGrafic=ID\n"
                                          "[TAULA_PRINCIPAL:ID]\nTipus=N\n"
                                          "[TAULA_PRINCIPAL:A]\nMida=4294967294\n"
                                          "[TAULA_PRINCIPAL:B]\nMida=4294967294\n");
    ASSERT_EQ(ObreTaulaDeCapa(gran.c_str(), &bd, nullptr, LLEGEIX_REL_TAULA_DE_REL), 0);
    b = B(&bd);
    // The sum is kept in 64 bits so that it cannot wrap, and starts at 1 for the deletion mark
    // that opens each DBF record. One width of 4294967294 plus that byte is already 0xFFFFFFFF,
    // with no room for another field; B falls to 254.
    uint64_t total = 1;
    for (uint32_t i = 0; i < b->ncamps; i++) total += b->Camp[i].BytesPerCamp;
    EXPECT_EQ(uint64_t(b->BytesPerRegistre), total);
    EXPECT_LE(total, 0xFFFFFFFFull);
    EXPECT_EQ(C(&bd, "B")->BytesPerCamp, 254u);
}

TEST_F(TaulaREL, PlainDbfAndOldRel1)
{
    relfix::Carpeta c("dbf");
    c.Fitxer("p.pol", "x");
    std::string dbf = c.Fitxer("pP.dbf", relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"AREA", 'N', 12, 2}, {"PERIMETRE", 'N', 12, 2},
                                                      {"NOM", 'C', 10}},
                                                     {{"1", "2.5", "7", "u"}}));
    // No REL exists yet, so the fields get their defaults; pP.rel is written only after this table
    // is released.
    ASSERT_EQ(ObreTaulaDeCapa(dbf.c_str(), &bd, "m", 0), 0) << Caixa();
    EXPECT_EQ(bd.TipusRelacio, RELACIO_1_N_DICC);
    EXPECT_STREQ(bd.alies, "PRINCIPAL");
    EXPECT_EQ(C(&bd, "NOM")->TractamentVariable, TRACTAMENT_VARIABLE_CATEGORIC);
    EXPECT_STREQ(C(&bd, "NOM")->unitats, "?");
    EXPECT_EQ(C(&bd, "NOM")->simbolitzable, 1);
    AlliberaBD(&bd);
    // The same table read through its REL4: roles by their standard names.
    std::string rel = c.Fitxer("pP.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n");
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, "m", 0), 0) << Caixa();
    EXPECT_EQ(C(&bd, "AREA")->TipusCampGeoTopo, 13);
    // B2 is the superscript two of Latin-1. The area takes the square of the unit given to the
    // call and the perimeter the unit itself, so the same REL opened with deg gives degrees
    // squared.
    EXPECT_STREQ(C(&bd, "AREA")->unitats, "m\xB2");
    EXPECT_EQ(C(&bd, "PERIMETRE")->TipusCampGeoTopo, 11);
    EXPECT_STREQ(C(&bd, "PERIMETRE")->unitats, "m");
    AlliberaBD(&bd);
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, "deg", 0), 0);
    EXPECT_STREQ(C(&bd, "AREA")->unitats, "deg\xB2");
}

TEST_F(TaulaREL, OldRel1WithAssociatedFiles)
{
    relfix::Carpeta c("rel1");
    c.Fitxer("codis.dbf", relfix::DBF({{"CODI", 'C', 4}, {"DESC", 'C', 12}}, {{"A", "Primer"}, {"B", "Segon"}}));
    std::string dbf = c.Fitxer("rius.dbf", relfix::DBF({{"ID", 'N', 5}, {"CODI", 'C', 4}}, {{"1", "B"}}));
    // This REL has no [VERSIO], and its [ASSOCIAT] section declares a linked file. Opening the DBF
    // or the REL itself makes no difference: both are refused.
    c.Fitxer("rius.rel", "[PRINCIPAL]\n\nCODI=Codi\n"
                         "[ASSOCIAT]\nNomFitxer=codis.dbf\nAssociatRel=CODI\nPrincipalRel=CODI\nDESC=Descripcio\n");
    // A plain DBF whose REL1 declares associated files is refused unless asked.
    EXPECT_EQ(ObreTaulaDeCapa(dbf.c_str(), &bd, nullptr, 0), -1);
    EXPECT_EQ(bd.descriptor, nullptr);
    EXPECT_EQ(ObreTaulaDeCapa(c.Cami("rius.rel").c_str(), &bd, nullptr, 0), -1);
    // Either of two flags lifts the refusal. bd needs no release before this call, since the
    // failed ones left it empty.
    ASSERT_EQ(ObreTaulaDeCapa(dbf.c_str(), &bd, nullptr, LLEGEIX_REL_DBF_AMB_REL1), 0);
    EXPECT_STREQ(bd.alies, "PRINCIPAL");
    AlliberaBD(&bd);
    ASSERT_EQ(ObreTaulaDeCapa(dbf.c_str(), &bd, nullptr, LLEGEIX_REL_SENSE_ASSOCIADES), 0);
    EXPECT_EQ(B(&bd)->ncamps, 2u);
}

TEST_F(TaulaREL, PlainDbfIsRefusedOnlyWhenAnOldRel1DeclaresAssociatedFiles)
{
    struct Cas {
        const char *rel; // null: no REL beside the table
        int resultat;
    } casos[] = {
        {nullptr, 0},
        {"[PRINCIPAL]\n\nCODI=Codi\n", 0},
        // A declared link that cannot be read is declared all the same.
        {"[PRINCIPAL]\n\nCODI=Codi\n[ASSOCIAT]\nNomFitxer=falta.dbf\nAssociatRel=CODI\nPrincipalRel=CODI\n", -1},
        // A REL4 holds no old links: the table opens from the DBF alone, without a box about it.
        {"[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n", 0},
    };
    // Each turn writes its REL under the same names, so the INI cache is emptied at the end of the
    // loop; a REL kept from the turn before could answer for this one.
    for (const Cas &k : casos) {
        relfix::Carpeta c("rel1cas");
        std::string dbf = c.Fitxer("rius.dbf", relfix::DBF({{"ID", 'N', 5}, {"CODI", 'C', 4}}, {{"1", "B"}}));
        if (k.rel) c.Fitxer("rius.rel", k.rel);
        tvtest::ResetUser();
        EXPECT_EQ(ObreTaulaDeCapa(dbf.c_str(), &bd, nullptr, 0), k.resultat) << (k.rel ? k.rel : "") << Caixa();
        EXPECT_FALSE(AlgunaCaixa("REL4")) << (k.rel ? k.rel : "");
        // A refusal and an empty bd go together, in both directions.
        EXPECT_EQ(bd.descriptor == nullptr, k.resultat != 0);
        AlliberaBD(&bd);
        AlliberaCacheINI();
    }
}

TEST_F(TaulaREL, RolesNotAllowedForTheKindOfLayer)
{
    relfix::Carpeta c("rols");
    c.Fitxer("p.pnt", "x");
    c.Fitxer("pT.dbf", relfix::DBF({{"ID", 'N', 5}, {"L", 'N', 10}, {"MAPX", 'N', 10}}, {}));
    // p.pnt makes this a layer of points, which has no arcs: the role the REL gives to L is
    // refused with a box and L stays without one, while the table still opens. MAPX needs no key,
    // as its name gives it a role and the layer's units.
    std::string rel = c.Fitxer("pT.rel", "[VERSIO]\nVers=4\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
                                         "[GEOMETRIA_I_TOPOLOGIA]\nNomCampLongitudArc=L\n");
    ASSERT_EQ(ObreTaulaDeCapa(rel.c_str(), &bd, "m", 0), 0);
    EXPECT_TRUE(AlgunaCaixa("Geotopologic field \"LONG_ARC\" not allowed for Points layers."));
    EXPECT_EQ(C(&bd, "L")->TipusCampGeoTopo, 0);
    EXPECT_EQ(C(&bd, "MAPX")->TipusCampGeoTopo, 2);
    EXPECT_STREQ(C(&bd, "MAPX")->unitats, "m");
}

} // namespace
