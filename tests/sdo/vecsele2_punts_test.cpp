// Selections of point layers, and of the nodes of an arc layer, saved as point layers: exactly the selected
// points and records, an append that keeps the old points and numbers the new ones after them, and the
// refusals of a list out of order.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_seleccio.h"
#include "../topo/ajuts_ciclar.h"
#include "metadata/docdvc.h"
#include "sdo/vecsele2.h"
#include "testenv.h"
#include "validador_topologia.h"

namespace {

struct PuntDesat {
    double x, y;
    std::string nom;
    bool operator==(const PuntDesat &o) const { return x == o.x && y == o.y && nom == o.nom; }
};

// The points read byte by byte and their records through shapelib's DBF reader.
std::vector<PuntDesat> LlegeixPuntsSel(const std::string &base, const char *camp)
{
    std::string b;
    EXPECT_TRUE(tvtest::validador::LlegeixTot(base + ".pnt", &b));
    if (b.size() < 48 || b.compare(0, 3, "PNT") != 0) {
        ADD_FAILURE() << base << ".pnt: no point file";
        return {};
    }
    const uint32_t n = tvtest::validador::U32(b, 40);
    std::vector<PuntDesat> r(n);
    for (uint32_t i = 0; i < n; i++) {
        r[i].x = tvtest::validador::F64(b, 48 + 16ull * i);
        r[i].y = tvtest::validador::F64(b, 56 + 16ull * i);
    }
    DBFHandle h = DBFOpen((base + "T.dbf").c_str(), "rb");
    EXPECT_NE(h, nullptr);
    if (!h) return r;
    EXPECT_EQ(DBFGetRecordCount(h), int(n));
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), c = DBFGetFieldIndex(h, camp);
    for (int k = 0; k < DBFGetRecordCount(h) && k < int(n); k++) {
        EXPECT_EQ(DBFReadIntegerAttribute(h, k, id), k);
        r[size_t(k)].nom = DBFReadStringAttribute(h, k, c);
    }
    DBFClose(h);
    return r;
}

class SeleccioPunts : public ciclartest::CarpetaCiclar {
  protected:
    SeleccioPunts() : CarpetaCiclar("vecsele2_punts") {}
    std::string origen;
    std::vector<PuntDesat> punts = {{0.5, 1.25, "a"}, {2, 3, "b"}, {-7.125, 4, "c"}, {1e6 + 0.1, -3, "d"}, {5, 5, "e"}};
    void SetUp() override
    {
        CarpetaCiclar::SetUp();
        origen = dir + "/punts";
        FILE *f = fopen((origen + ".pnt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        memcpy(cap.tipus, "PNT", 4);
        cap.VersioMajor = 1;
        cap.VersioMinor = 1;
        cap.envolupant = ENVOLUPANT{-7.125, 1e6 + 0.1, -3, 5};
        cap.nElements = uint32_t(punts.size());
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        for (const PuntDesat &p : punts) {
            fwrite(&p.x, 8, 1, f);
            fwrite(&p.y, 8, 1, f);
        }
        fclose(f);
        DBFHandle h = DBFCreate((origen + "T.dbf").c_str());
        ASSERT_NE(h, nullptr);
        DBFAddField(h, "ID_GRAFIC", FTInteger, 6, 0);
        DBFAddField(h, "NOM", FTString, 8, 0);
        for (int i = 0; i < int(punts.size()); i++) {
            DBFWriteIntegerAttribute(h, i, 0, i);
            DBFWriteStringAttribute(h, i, 1, punts[size_t(i)].nom.c_str());
        }
        DBFClose(h);
        tvtest::WriteFile(origen + "T.rel", "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\nVers=4\nSubVers=3\n\n"
                                            "[METADADES]\nlanguage=eng\nMDIdiom=eng\n\n"
                                            "[IDENTIFICATION]\nDatasetTitle=Wells\n\n"
                                            "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\nTipusRelacio=RELACIO_1_1_DICC\n\n[EXTENT]\nMinX=-7.125\nMaxX=1000000.1\nMinY=-3\nMaxY=5\n");
    }
    int Desa(const std::string &desti, const std::string &origen_capa, const std::vector<std::string> &ids)
    {
        return seleccioprova::DesaSeleccio(desti, origen_capa, seleccioprova::SeleccioValors(0, ids));
    }
};

TEST_F(SeleccioPunts, SavedPointsAreExactlyTheSelected)
{
    ASSERT_EQ(Desa(dir + "/sel.pnt", origen + ".pnt", {"1", "3"}), 0) << Caixes();
    EXPECT_EQ(LlegeixPuntsSel(dir + "/sel", "NOM"), (std::vector<PuntDesat>{punts[1], punts[3]}));
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/sel.pnt", &b));
    EXPECT_EQ(tvtest::validador::F64(b, 8), 2.0);          // MinX
    EXPECT_EQ(tvtest::validador::F64(b, 16), 1e6 + 0.1);   // MaxX
}

// A new layer takes the source's documentation under the title "Selection of -> title" with its own
// envelope; a layer added to keeps its title and its lineage names the running process (one step per run
// of a program: appends within this one run move only that step's date).
TEST_F(SeleccioPunts, DocumentationOfNewAndAppendedLayers)
{
    const std::string desti = dir + "/doc.pnt";
    ASSERT_EQ(Desa(desti, origen + ".pnt", {"1", "3"}), 0) << Caixes();
    // Lines end as the profile writer ends them.
    auto LlegeixRel = [&]() {
        std::string r = tvtest::ReadFile(dir + "/docT.rel");
        r.erase(std::remove(r.begin(), r.end(), '\r'), r.end());
        return r;
    };
    std::string rel = LlegeixRel();
    EXPECT_NE(rel.find("DatasetTitle=Selection of -> Wells"), std::string::npos) << rel;
    EXPECT_NE(rel.find("MinX=2\n"), std::string::npos) << rel;
    EXPECT_NE(rel.find("[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC"), std::string::npos) << rel;
    EXPECT_NE(rel.find("MaxX=1000000.1"), std::string::npos) << rel;
    EXPECT_EQ(rel.find("~sel"), std::string::npos) << rel;
    auto Processos = [&]() {
        const std::string r = tvtest::ReadFile(dir + "/docT.rel");
        const size_t p = r.find("processes=");
        return p == std::string::npos ? -1 : atoi(r.c_str() + p + 10);
    };
    const int abans = Processos();
    EXPECT_GE(abans, 1);
    ASSERT_EQ(Desa(desti, origen + ".pnt", {"0"}), 0) << Caixes();
    rel = LlegeixRel();
    EXPECT_NE(rel.find("DatasetTitle=Selection of -> Wells"), std::string::npos) << rel;
    EXPECT_NE(rel.find("MinX=0.5\n"), std::string::npos) << rel;
    EXPECT_EQ(Processos(), abans);
    ASSERT_EQ(Desa(desti, origen + ".pnt", {"2"}), 0) << Caixes();
    EXPECT_EQ(Processos(), abans);
    EXPECT_EQ(LlegeixPuntsSel(dir + "/doc", "NOM").size(), 4u);
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find("~sel"), std::string::npos) << e.path();
}

// A source without documentation cannot give the new layer its own: the save fails and writes nothing.
TEST_F(SeleccioPunts, SourceWithoutDocumentationWritesNothing)
{
    std::filesystem::remove(origen + "T.rel");
    EXPECT_EQ(Desa(dir + "/sense.pnt", origen + ".pnt", {"1"}), 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/sense.pnt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/senseT.dbf"));
}

// A source documented in the older per-layer file: the new layer's ".dvt" takes its title as "Selection of
// -> title", its reference system and units, and the envelope of the saved points; an append keeps the title
// and widens the envelope; nothing is left beside the layer.
TEST_F(SeleccioPunts, OlderDocumentationFileOfNewAndAppendedLayers)
{
    std::filesystem::remove(origen + "T.rel");
    DOC_VECTOR *d = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
    ASSERT_NE(d, nullptr);
    strcpy(d->titol, "Wells");
    strcpy(d->TipusId, "integer");
    d->CodiTipusId = 2;
    d->TipusFitxer = FITXER_DOC_BINARI;
    strcpy(d->TipusObjecte, "point");
    strcpy(d->SistemaReferencia, "UTM-31N-ETRS89");
    strcpy(d->UnitatsReferencia, "m");
    d->UnitatDistancia = 1;
    d->MinX = -7.125;
    d->MaxX = 1e6 + 0.1;
    d->MinY = -3;
    d->MaxY = 5;
    strcpy(d->ErrorPosicio, "2.5");
    ASSERT_EQ(EscriuDocVector(d, (origen + ".dvt").c_str(), ".dvt"), 0);
    AlliberaDocVector(d);
    const std::string desti = dir + "/antic.pnt";
    ASSERT_EQ(Desa(desti, origen + ".pnt", {"1", "3"}), 0) << Caixes();
    EXPECT_FALSE(std::filesystem::exists(dir + "/anticT.rel"));
    const std::string text = tvtest::ReadFile(dir + "/antic.dvt");
    EXPECT_NE(text.find("Selection of -> Wells"), std::string::npos) << text;
    d = LlegeixDocVector((dir + "/antic.dvt").c_str(), ".dvt", 0);
    ASSERT_NE(d, nullptr) << Caixes();
    EXPECT_STREQ(d->titol, "Selection of -> Wells");
    EXPECT_STREQ(d->SistemaReferencia, "UTM-31N-ETRS89");
    EXPECT_STREQ(d->UnitatsReferencia, "m");
    EXPECT_STREQ(d->ErrorPosicio, "2.5");
    EXPECT_EQ(d->MinX, 2);
    EXPECT_EQ(d->MaxX, 1e6 + 0.1);
    EXPECT_EQ(d->MinY, -3);
    EXPECT_EQ(d->MaxY, 3);
    AlliberaDocVector(d);
    ASSERT_EQ(Desa(desti, origen + ".pnt", {"0"}), 0) << Caixes();
    d = LlegeixDocVector((dir + "/antic.dvt").c_str(), ".dvt", 0);
    ASSERT_NE(d, nullptr) << Caixes();
    EXPECT_STREQ(d->titol, "Selection of -> Wells");
    EXPECT_EQ(d->MinX, 0.5);
    EXPECT_EQ(d->MaxY, 3);
    AlliberaDocVector(d);
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find("~sel"), std::string::npos) << e.path();
}

TEST_F(SeleccioPunts, AppendKeepsOldPointsAndNumbersNewOnesAfter)
{
    const std::string desti = dir + "/afegit.pnt";
    ASSERT_EQ(Desa(desti, origen + ".pnt", {"2", "4"}), 0) << Caixes();
    ASSERT_EQ(Desa(desti, origen + ".pnt", {"0", "2"}), 0) << Caixes();
    EXPECT_EQ(LlegeixPuntsSel(dir + "/afegit", "NOM"), (std::vector<PuntDesat>{punts[2], punts[4], punts[0]}));
    // The same selection again changes nothing.
    std::string abans, ara;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/afegitT.dbf", &abans));
    ASSERT_EQ(Desa(desti, origen + ".pnt", {"0", "2"}), 0) << Caixes();
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/afegitT.dbf", &ara));
    EXPECT_EQ(ara, abans);
}

TEST_F(SeleccioPunts, ListOutOfOrderIsRefused)
{
    CONTEXT_SELECCIO c{};
    std::string arrel = origen, arrel_desti = dir + "/desordre";
    c.ArrelOrigen = strdup(arrel.c_str());
    c.ExtensioOrigen = ExtensioSelPnt;
    c.ArrelDesti = arrel_desti.c_str();
    c.finestra = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    ASSERT_EQ(ObreOrigenSeleccio(&c), 0) << Caixes();
    OBJECTE_SELECCIONAT llista[2] = {{0, 0, 0, 3, 3, 0}, {0, 0, 0, 1, 1, 0}};
    SELECCIO_OBJECTES sel{};
    sel.llista = llista;
    sel.nObjectes = 2;
    EXPECT_EQ(DesaVectorEstructuratFruitSeleccio(&c, &sel), 1);
    EXPECT_NE(Caixes().find("ascending order"), std::string::npos) << Caixes();
    EXPECT_FALSE(std::filesystem::exists(arrel_desti + ".pnt"));
    // Only the trailing run of the last group is saved.
    llista[0].grup = 1;
    EXPECT_EQ(DesaVectorEstructuratFruitSeleccio(&c, &sel), 0) << Caixes();
    EXPECT_EQ(LlegeixPuntsSel(arrel_desti, "NOM"), (std::vector<PuntDesat>{punts[1]}));
    AlliberaOrigenSeleccio(&c);
    free(c.ArrelOrigen);
}

// Selected nodes of an arc layer become points at the nodes' positions, with the node table's records.
TEST_F(SeleccioPunts, SelectedNodesBecomePoints)
{
    const std::string arcs = FesArcs("xarxa", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 5}}});
    ASSERT_EQ(Desa(dir + "/nodes.nod", arcs + ".nod", {"1", "2"}), 0) << Caixes();
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/nodes.pnt", &b));
    ASSERT_EQ(tvtest::validador::U32(b, 40), 2u);
    EXPECT_EQ(uint8_t(b[7]) & VEC_3D, 0);
    // The nodes' positions are the arcs' ends, in the order of the node numbers.
    std::string na, nn;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(arcs + ".arc", &na));
    std::vector<std::pair<double, double>> posicions(3);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t nv = tvtest::validador::U32(na, 48 + 56ull * i + 32), off = tvtest::validador::U32(na, 48 + 56ull * i + 36);
        posicions[tvtest::validador::U32(na, 48 + 56ull * i + 40)] = {tvtest::validador::F64(na, off), tvtest::validador::F64(na, off + 8)};
        const uint64_t u = off + 16ull * (nv - 1);
        posicions[tvtest::validador::U32(na, 48 + 56ull * i + 44)] = {tvtest::validador::F64(na, u), tvtest::validador::F64(na, u + 8)};
    }
    for (uint32_t k = 0; k < 2; k++) {
        EXPECT_EQ(tvtest::validador::F64(b, 48 + 16ull * k), posicions[k + 1].first);
        EXPECT_EQ(tvtest::validador::F64(b, 56 + 16ull * k), posicions[k + 1].second);
    }
    DBFHandle h = DBFOpen((dir + "/nodesT.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 2);
    DBFClose(h);
    // The points layer is documented as one, and nothing is left beside it.
    EXPECT_NE(tvtest::ReadFile(dir + "/nodesT.rel").find("DatasetTitle=Selection of -> "), std::string::npos);
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("nodes~"), std::string::npos) << e.path();
}

} // namespace

namespace {

// Two records of one point: one point saved, with both records under its new identifier.
TEST_F(SeleccioPunts, TwoRecordsOfOnePointStayTwoRecords)
{
    DBFHandle h = DBFCreate((origen + "T.dbf").c_str());
    ASSERT_NE(h, nullptr);
    DBFAddField(h, "ID_GRAFIC", FTInteger, 6, 0);
    DBFAddField(h, "NOM", FTString, 8, 0);
    const int ids[] = {0, 1, 1, 2, 3, 4};
    const char *noms[] = {"a", "b", "b2", "c", "d", "e"};
    for (int i = 0; i < 6; i++) {
        DBFWriteIntegerAttribute(h, i, 0, ids[i]);
        DBFWriteStringAttribute(h, i, 1, noms[i]);
    }
    DBFClose(h);
    ASSERT_EQ(Desa(dir + "/dos.pnt", origen + ".pnt", {"1", "3"}), 0) << Caixes();
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(dir + "/dos.pnt", &b));
    EXPECT_EQ(tvtest::validador::U32(b, 40), 2u);
    DBFHandle d = DBFOpen((dir + "/dosT.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 3);
    const int ids_esperats[] = {0, 0, 1};
    const char *noms_esperats[] = {"b", "b2", "d"};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(DBFReadIntegerAttribute(d, k, 0), ids_esperats[k]);
        EXPECT_STREQ(DBFReadStringAttribute(d, k, 1), noms_esperats[k]);
    }
    DBFClose(d);
}

} // namespace

namespace {

// With a window, only new points strictly inside it are saved, with their records.
TEST_F(SeleccioPunts, WindowKeepsOnlyPointsStrictlyInside)
{
    CONTEXT_SELECCIO c{};
    std::string arrel_desti = dir + "/finestra";
    c.ArrelOrigen = strdup(origen.c_str());
    c.ExtensioOrigen = ExtensioSelPnt;
    c.ArrelDesti = arrel_desti.c_str();
    c.finestra = ENVOLUPANT{-8, 5, -4, 5}; // (5, 5) lies on its edge
    ASSERT_EQ(ObreOrigenSeleccio(&c), 0) << Caixes();
    OBJECTE_SELECCIONAT llista[5];
    for (uint32_t i = 0; i < 5; i++) llista[i] = {0, 0, 0, i, i, 0};
    SELECCIO_OBJECTES sel{};
    sel.llista = llista;
    sel.nObjectes = 5;
    EXPECT_EQ(DesaVectorEstructuratFruitSeleccio(&c, &sel), 0) << Caixes();
    EXPECT_EQ(LlegeixPuntsSel(arrel_desti, "NOM"), (std::vector<PuntDesat>{punts[0], punts[1], punts[2]}));
    AlliberaOrigenSeleccio(&c);
    free(c.ArrelOrigen);
}


// The tolerances of the object comparison at their edges: points below a squared distance of
// 1.0000000000000002e-10; arc lengths and polygon measures within 1e-5 inclusive; envelopes within 1e-5
// exclusive; polygon arc lists entry for entry.
TEST(SeleccioIguals, ObjectsCompareWithinTheirTolerances)
{
    const PUNT_2D p{100.0, 200.0};
    struct CasPunt {
        double dx;
        int igual;
    } punts[] = {{0, 1}, {9.9e-6, 1}, {1e-5, 0}, {2e-5, 0}};
    for (const CasPunt &c : punts) {
        const PUNT_2D q{p.x + c.dx, p.y};
        EXPECT_EQ(SonObjectesIguals(&p, &q, nullptr, nullptr, ExtensioSelPnt), c.igual) << c.dx;
    }
    const PUNT_2D va[] = {{0, 0}, {10, 0}, {10, 5}};
    REGISTRE_ARC a{};
    a.envolupant = ENVOLUPANT{0, 10, 0, 5};
    a.N_VERTEXS = 3;
    a.LONG_ARC = 0; // measures at 0, so that the differences below are exact
    struct CasArc {
        double dlong, denv, dvertex;
        uint32_t n;
        int igual;
    } arcs[] = {{0, 0, 0, 3, 1},     {1e-5, 0, 0, 3, 1},      {1.5e-5, 0, 0, 3, 0}, {0, 0.99e-5, 0, 3, 1},
                {0, 1e-5, 0, 3, 0},  {0, 0, 9e-6, 3, 1},      {0, 0, 1e-5, 3, 0},   {0, 0, 0, 2, 0}};
    for (const CasArc &c : arcs) {
        REGISTRE_ARC b = a;
        b.LONG_ARC += c.dlong;
        b.envolupant.MinX += c.denv;
        b.N_VERTEXS = c.n;
        PUNT_2D vb[3] = {va[0], va[1], va[2]};
        vb[1].y += c.dvertex;
        EXPECT_EQ(SonObjectesIguals(&a, &b, va, vb, ExtensioSelArc), c.igual) << c.dlong << " " << c.denv << " " << c.dvertex;
    }
    const ENTRADA_LLISTA_ARCS la[] = {{0x01, 4}, {0x03 | 0x04, 7}};
    REGISTRE_POLIGON pa{};
    pa.envolupant = ENVOLUPANT{0, 10, 0, 10};
    pa.N_ARCS = 2;
    pa.NArcsExterior = 2;
    pa.N_POLIG = 1;
    pa.PERIMETRE = 40;
    pa.AREA = 0;
    struct CasPol {
        double darea;
        uint8_t flags1;
        uint32_t arc1;
        int igual;
    } pols[] = {{0, 0x07, 7, 1}, {1e-5, 0x07, 7, 1}, {2e-5, 0x07, 7, 0}, {0, 0x03, 7, 0}, {0, 0x07, 8, 0}};
    for (const CasPol &c : pols) {
        REGISTRE_POLIGON pb = pa;
        pb.AREA += c.darea;
        const ENTRADA_LLISTA_ARCS lb[] = {la[0], {c.flags1, c.arc1}};
        EXPECT_EQ(SonObjectesIguals(&pa, &pb, la, lb, ExtensioSelPol), c.igual) << c.darea << " " << int(c.flags1) << " " << c.arc1;
    }
}

// The leaving direction of an arc at either end, in [0, 2 pi).
TEST(SeleccioIguals, LeavingAngleOfAnArcEnd)
{
    const PUNT_2D v[] = {{0, 0}, {0, -1}, {3, -1}, {4, 0}};
    EXPECT_DOUBLE_EQ(DonaAngleExtremArc(1, v, 4), 3 * M_PI / 2);
    EXPECT_DOUBLE_EQ(DonaAngleExtremArc(0, v, 4), 5 * M_PI / 4);
    const PUNT_2D zero[] = {{2, 2}, {2, 2}};
    EXPECT_EQ(DonaAngleExtremArc(1, zero, 2), 0.0);
    const PUNT_2D est[] = {{0, 0}, {1, 0}};
    EXPECT_EQ(DonaAngleExtremArc(1, est, 2), 0.0);
    EXPECT_DOUBLE_EQ(DonaAngleExtremArc(0, est, 2), M_PI);
}

} // namespace
