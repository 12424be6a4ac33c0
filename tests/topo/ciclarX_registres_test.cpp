// The record comparisons of rebuilds: attribute fields only, blanks matching anything in the first pass,
// value sets, the records of two old polygons read from their table, a cell that cannot be read never taken
// for an equal value, and the outer-polygon test on a side without records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "topo/ciclarX.h"
#include "vector/TopDBF.h"

namespace {

class RegistresCiclar : public ciclartest::CarpetaCiclar {
  protected:
    RegistresCiclar() : CarpetaCiclar("ciclar_registres") {}
    void SetUp() override
    {
        CarpetaCiclar::SetUp();
        t = CreaBDXP(3);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[0], "ID_GRAFIC", nullptr, 'N', 5, 0, 1));
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[1], "NOM", nullptr, 'C', 6, 0, 1));
        ASSERT_TRUE(OmpleCampBDXP(&t->Camp[2], "AREA", nullptr, 'N', 8, 2, 1));
        t->Camp[2].TipusCampGeoTopo = 13;
        t->IdGrafic = 0;
        PreparaCapcaleraBDXP(t);
        ASSERT_EQ(t->BytesPerRegistre, 20u);
    }
    void TearDown() override
    {
        TancaIAlliberaBDXP(t);
        CarpetaCiclar::TearDown();
    }
    // The table written to a file, one record per text.
    void Escriu(const std::vector<std::string> &registres)
    {
        const std::string nom = dir + "/vellP.dbf";
        strcpy(t->ModeLectura, "w+b");
        t->nRegistres = 0;
        ASSERT_TRUE(CreaDBFDeBDXP(t, nom.c_str(), 1));
        TancaFitxerBDXP(t, -1);
        strcpy(t->ModeLectura, "r+b");
        ASSERT_EQ(ObreFitxerBDXP(t, -1), 0);
        for (size_t i = 0; i < registres.size(); i++) ASSERT_TRUE(EscriuRegistreBDXP(t, uint32_t(i), registres[i].data()));
        t->nRegistres = uint32_t(registres.size());
        ASSERT_TRUE(DesaNRegistresBDXP(t));
    }
    INDEX_ID_GRAFIC Index(uint32_t primer, uint32_t n) { return {t->OffsetPrimerRegistre + primer * t->BytesPerRegistre, n}; }
    BDXP *t = nullptr;
};

std::string R(const char *id, const char *nom, const char *area)
{
    char b[32];
    snprintf(b, sizeof b, " %5s%-6s%8s", id, nom, area);
    return b;
}

} // namespace

TEST_F(RegistresCiclar, AttributeFieldsOnlyAndBlanks)
{
    struct Cas {
        std::string a, b;
        int iguals, amb_blancs;
    };
    const std::vector<Cas> casos = {
        {R("1", "ROURE", "10.00"), R("2", "ROURE", "99.00"), 1, 1}, // identifier and area do not count
        {R("1", "ROURE", "10.00"), R("1", "", "10.00"), 0, 1},      // a blank matches in the first pass only
        {R("1", "ROURE", "10.00"), R("1", "PI", "10.00"), 0, 0},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(SonRegistresIguals(t, c.a.data(), c.b.data()), c.iguals) << c.a << "|" << c.b;
        EXPECT_EQ(SonRegistresIgualsAmbBlancs(t, c.a.data(), c.b.data()), c.amb_blancs) << c.a << "|" << c.b;
    }
    EXPECT_EQ(EsRegistreBuit(t, R("7", "", "12.00").data()), 1);
    EXPECT_EQ(EsRegistreBuit(t, R("7", "PI", "").data()), 0);
}

TEST_F(RegistresCiclar, ValueSets)
{
    char a[] = "A", a2[] = "A", b[] = "B", b2[] = "B", a3[] = "A";
    char *esq[] = {a, a2, b}, *dre[] = {b2, a3};
    EXPECT_EQ(ComparaValorsPoligons(3, esq, 2, dre), 1);
    EXPECT_EQ(ComparaValorsPoligons(0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(ComparaValorsPoligons(1, esq, 0, nullptr), 0);
    EXPECT_EQ(ComparaValorsPoligons(1, esq + 2, 1, dre + 1), 0);
}

TEST_F(RegistresCiclar, RecordsOfTwoOldPolygons)
{
    // Polygon 1: ROURE and PI; polygon 2: PI; polygon 3: ROURE, PI; polygon 4 ROURE with a blank name copy.
    const std::vector<std::string> registres = {R("1", "ROURE", "1.00"), R("1", "PI", "1.00"), R("2", "PI", "2.00"),
                                                R("3", "PI", "3.00"), R("3", "ROURE", "3.00"), R("4", "", "4.00")};
    Escriu(registres);
    const std::vector<INDEX_ID_GRAFIC> index = {{0, 0}, Index(0, 2), Index(2, 1), Index(3, 2), Index(5, 1), Index(40, 1)};
    std::vector<std::string> m1(2, std::string(t->BytesPerRegistre + 1, ' ')), m2 = m1;
    char *esq[] = {m1[0].data(), m1[1].data()}, *dre[] = {m2[0].data(), m2[1].data()};
    // The same answers with the records read from the table and with them held in memory (all of them, or
    // only the first few, the rest then read from the table).
    std::string tots;
    for (const std::string &r : registres) tots += r.substr(0, t->BytesPerRegistre);
    for (uint32_t en_memoria : {0u, 6u, 3u}) {
        const char *m = en_memoria ? tots.data() : nullptr;
        auto C = [&](COSTATS_ARC parell) { return ComparaRegistresPoligons(t, index.data(), parell, dre, esq, m, en_memoria); };
        EXPECT_EQ(C(COSTATS_ARC{1, 3}), 0) << en_memoria; // same records, any order
        EXPECT_EQ(C(COSTATS_ARC{1, 2}), 1) << en_memoria; // PI in both, counts differ
        EXPECT_EQ(C(COSTATS_ARC{2, 1}), 2) << en_memoria; // ROURE not on the left
        EXPECT_EQ(C(COSTATS_ARC{2, 4}), 1) << en_memoria; // blank matches PI first only
        EXPECT_EQ(C(COSTATS_ARC{1, 5}), 3) << en_memoria; // past the end of the table
    }
}

TEST_F(RegistresCiclar, UnreadableCellIsNeverEqual)
{
    Escriu({R("1", "ROURE", "1.00"), R("2", "ROURE", "2.00")});
    // Polygon 2's record lies past the end of the table: its value cannot be read.
    const std::vector<INDEX_ID_GRAFIC> index = {{0, 0}, Index(0, 1), Index(30, 1), Index(1, 1)};
    std::vector<std::string> m1(1, std::string(64, ' ')), m2 = m1;
    char *esq[] = {m1[0].data()}, *dre[] = {m2[0].data()};
    EXPECT_EQ(ComparaValorsCampPoligons(t, index.data(), COSTATS_ARC{1, 3}, esq, dre, -1, 1), 1);
    EXPECT_EQ(ComparaValorsCampPoligons(t, index.data(), COSTATS_ARC{1, 2}, esq, dre, -1, 1), -1);
}

TEST_F(RegistresCiclar, OuterPolygonSideWithoutRecordsIsBlank)
{
    // The buffer still holds a record from an earlier comparison; a side without records must not use it.
    std::string antic = R("9", "ROURE", "1.00");
    char *dre[] = {antic.data()};
    EXPECT_EQ(MantenirArcEntreRegistresIguals(t, COSTATS_ARC{0, 5}, 0, dre), 0);
    EXPECT_EQ(MantenirArcEntreRegistresIguals(t, COSTATS_ARC{0, 5}, 1, dre), 1);
    std::string blanc = R("5", "", "1.00");
    char *dre_blanc[] = {blanc.data()};
    EXPECT_EQ(MantenirArcEntreRegistresIguals(t, COSTATS_ARC{5, 0}, 1, dre_blanc), 0);
    EXPECT_EQ(MantenirArcEntreRegistresIguals(t, COSTATS_ARC{4, 5}, 1, dre), 0);
}

namespace {

// An arc-node set of three arcs whose table A.dbf holds the given records: ID_GRAFIC (the arc), TIPUS (C 6),
// NUM (N 6.1) and ACTIU (C 1), one text " %5s%-6s%6s%1s" per record.
class AtributsArcs : public ciclartest::CarpetaCiclar {
  protected:
    AtributsArcs() : CarpetaCiclar("ciclar_atributs") {}
    std::string Arcs(const std::vector<std::string> &registres)
    {
        const std::string arcs = EscriuArcs("atr", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 0}}});
        BDXP *a = CreaBDXP(4);
        EXPECT_NE(a, nullptr);
        if (!a) return arcs;
        EXPECT_TRUE(OmpleCampBDXP(&a->Camp[0], "ID_GRAFIC", nullptr, 'N', 5, 0, 1));
        EXPECT_TRUE(OmpleCampBDXP(&a->Camp[1], "TIPUS", nullptr, 'C', 6, 0, 1));
        EXPECT_TRUE(OmpleCampBDXP(&a->Camp[2], "NUM", nullptr, 'N', 6, 1, 1));
        EXPECT_TRUE(OmpleCampBDXP(&a->Camp[3], "ACTIU", nullptr, 'C', 1, 0, 1));
        a->IdGrafic = 0;
        PreparaCapcaleraBDXP(a);
        strcpy(a->ModeLectura, "w+b");
        EXPECT_TRUE(CreaDBFDeBDXP(a, (arcs + "A.dbf").c_str(), 1));
        TancaFitxerBDXP(a, -1);
        strcpy(a->ModeLectura, "r+b");
        EXPECT_EQ(ObreFitxerBDXP(a, -1), 0);
        for (size_t i = 0; i < registres.size(); i++) EXPECT_TRUE(EscriuRegistreBDXP(a, uint32_t(i), registres[i].data()));
        a->nRegistres = uint32_t(registres.size());
        EXPECT_TRUE(DesaNRegistresBDXP(a));
        TancaIAlliberaBDXP(a);
        return arcs;
    }
    // A context over the arc-node set, before any stage.
    void Context(CONTEXT_CICLAR &c, const std::string &arcs, int32_t mode, int32_t camp)
    {
        c = CONTEXT_CICLAR{};
        c.ModeCiclat = mode;
        c.NomArcs = strdup(arcs.c_str());
        c.NArcs = 3;
        c.IndexTaulaSeleccio = -1;
        c.IndexCampSeleccio = camp;
    }
    void Allibera(CONTEXT_CICLAR &c)
    {
        AlliberaAtributsArcs(&c);
        free(c.NomArcs);
    }
};

std::string RA(const char *id, const char *tipus, const char *num, const char *actiu)
{
    char b[32];
    snprintf(b, sizeof b, " %5s%-6s%6s%1s", id, tipus, num, actiu);
    return b;
}

std::vector<std::pair<uint32_t, uint32_t>> Parells(const uint32_t (*p)[2], uint32_t n)
{
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (uint32_t k = 0; p && k < n; k++) v.push_back({p[k][0], p[k][1]});
    return v;
}

} // namespace

TEST_F(AtributsArcs, GroupValuesRankedByTheOrderSection)
{
    // Arc 0: A and C; arc 1: B and a blank value; arc 2: C.
    const std::string arcs = Arcs({RA("0", "A", "2.5", "S"), RA("0", "C", "10", "N"), RA("1", "B", "-1", "S"),
                                   RA("1", "", "", ""), RA("2", "C", "10", "T")});
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Cas {
        const char *nom;
        const char *ordre; // the [ORDRE_GRUP] section, or null
        P ordre_valors;    // {order, value index} after preparation
        P parells;         // {arc, rank}
    };
    const std::vector<Cas> casos = {
        // Without an order: value i has rank i (A 0, B 1, C 2).
        {"sense", nullptr, P{{0, 0}, {1, 1}, {2, 2}}, P{{0, 0}, {1, 1}, {0, 2}, {2, 2}}},
        // C first, then A: B (not listed) 0, C 1, A 2; the pairs sorted by rank, then arc.
        {"ca", "[ORDRE_GRUP]\nAtribut1=C\nAtribut2=A\n", P{{0, 1}, {1, 2}, {2, 0}}, P{{1, 0}, {0, 1}, {2, 1}, {0, 2}}},
        // A value the column does not hold is left out; the next keeps its own number.
        {"absent", "[ORDRE_GRUP]\nAtribut1=C\nAtribut2=ZZ\nAtribut3=A\n", P{{0, 1}, {1, 2}, {2, 0}},
         P{{1, 0}, {0, 1}, {2, 1}, {0, 2}}},
        // A blank key ends the list.
        {"buit", "[ORDRE_GRUP]\nAtribut1=\nAtribut2=A\n", P{{0, 0}, {1, 1}, {2, 2}}, P{{0, 0}, {1, 1}, {0, 2}, {2, 2}}},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        CONTEXT_CICLAR c;
        Context(c, arcs, MODE_CICLAT_GRUPS, 1);
        const std::string ini = dir + "/" + k.nom + ".ini";
        if (k.ordre) {
            tvtest::WriteFile(ini, k.ordre);
            c.FitxerOrdreGrups = ini.c_str();
        }
        ASSERT_EQ(PreparaAtributsArcs(&c), 0) << Caixes();
        ASSERT_EQ(c.NValorsGrup, 3u);
        EXPECT_STREQ(c.ValorsGrup[0], "A");
        EXPECT_STREQ(c.ValorsGrup[1], "B");
        EXPECT_STREQ(c.ValorsGrup[2], "C");
        EXPECT_EQ(Parells(c.OrdreValorsGrup, c.NValorsGrup), k.ordre_valors);
        EXPECT_EQ(Parells(c.ParellsArcGrup, c.NParellsGrup), k.parells);
        EXPECT_STREQ(c.CampGrup.NomCamp, "TIPUS");
        Allibera(c);
    }
    // A numeric field: its values in numeric order, written with the column's width and decimals.
    CONTEXT_CICLAR c;
    Context(c, arcs, MODE_CICLAT_GRUPS, 2);
    ASSERT_EQ(PreparaAtributsArcs(&c), 0) << Caixes();
    ASSERT_EQ(c.NValorsGrup, 3u);
    EXPECT_STREQ(c.ValorsGrup[0], "  -1.0");
    EXPECT_STREQ(c.ValorsGrup[1], "   2.5");
    EXPECT_STREQ(c.ValorsGrup[2], "  10.0");
    EXPECT_EQ(Parells(c.ParellsArcGrup, c.NParellsGrup), (P{{1, 0}, {0, 1}, {0, 2}, {2, 2}}));
    Allibera(c);
}

TEST_F(AtributsArcs, SelectionOfNoExistingArcSaysSo)
{
    // The only record whose TIPUS is X names arc 7, and the set has three arcs.
    const std::string arcs = Arcs({RA("0", "A", "1", "S"), RA("1", "B", "1", "S"), RA("7", "X", "1", "S")});
    CONTEXT_CICLAR c;
    Context(c, arcs, MODE_CICLAT_SELECCIO, -1);
    c.NCondicionsSeleccio = 1;
    c.CondicionsSeleccio.actiu = 1;
    c.CondicionsSeleccio.estat = 0;
    CONDICIO_SELECCIO &q = c.CondicionsSeleccio.condicio[0];
    q.taula = TAULA_CONDICIO_PRINCIPAL;
    q.camp = 1;
    q.operador = EQ;
    char x[] = "X";
    q.valor = x;
    tvtest::ResetUser();
    EXPECT_EQ(PreparaAtributsArcs(&c), 1);
    EXPECT_NE(Caixes().find("No arc has been selected. Nothing to do."), std::string::npos) << Caixes();
    q.valor = nullptr;
    Allibera(c);
    // B selects arc 1.
    Context(c, arcs, MODE_CICLAT_SELECCIO, -1);
    c.NCondicionsSeleccio = 1;
    c.CondicionsSeleccio.actiu = 1;
    CONDICIO_SELECCIO &b = c.CondicionsSeleccio.condicio[0];
    b.taula = TAULA_CONDICIO_PRINCIPAL;
    b.camp = 1;
    b.operador = EQ;
    char bb[] = "B";
    b.valor = bb;
    ASSERT_EQ(PreparaAtributsArcs(&c), 0) << Caixes();
    ASSERT_EQ(c.NArcsSeleccionats, 1u);
    EXPECT_EQ(c.ArcsSeleccionats[0], 1u);
    b.valor = nullptr;
    Allibera(c);
}
