// The REL of an ArcSDE layer written from its context and read back, the REL module's table writer naming the
// context of a metadata record, and the record's copy, comparison and release of its ArcSDE source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "general/fitxer.h"
#include "general/ini.h"
#include "metadata/copiamd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/origen_bd_espacial.h"
#include "rel/tipusdada.h"
#include "rel/metadades_capa.h"
#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "rel/versrel.h"
#include "sde/enllac_sde.h"
#include "sde_pg.h"

using namespace sdetest;

namespace {

const char kTaulesRelSDE[] =
    "CREATE TABLE parcs (codi integer PRIMARY KEY, nom varchar(40), superficie numeric(9,2),"
    " shape geometry(Polygon, 25831));"
    "INSERT INTO parcs VALUES (7, 'Ciutadella', 17.5,"
    " ST_GeomFromText('POLYGON((430000 4581000, 431000 4581000, 431000 4582000, 430000 4581000))', 25831));"
    "CREATE TABLE sense_clau (nom varchar(10), shape geometry(Point));"
    "INSERT INTO sense_clau VALUES ('a', ST_MakePoint(1, 2));"
    "INSERT INTO sde.layers VALUES (1, 'parcs', 'shape', 16, 25831), (2, 'sense_clau', 'shape', 2, 0);";

std::string ClauRelSDE(const std::string &rel, const char *seccio, const char *clau)
{
    char v[MAX_PATH] = "";
    LlegeixCadenaINI(seccio, clau, "(none)", v, sizeof v, rel.c_str());
    return v;
}

// As a program that never made the start-up call.
void OblidaModulsBD()
{
    EstableixMetodesOrigenBDEspacial(ORIGEN_BD_ESPACIAL_SDE, nullptr);
    EstableixMetodesOrigenBDEspacial(ORIGEN_BD_ESPACIAL_SDO, nullptr);
}

class EscriuRelSDE : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    EscriuRelSDE() { IniciaCapaSDE(&capa); }
    void SetUp() override { EnllacaCapesBDEspacials(); }
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        OblidaModulsBD();
        ProvaSDE::TearDown();
    }
    // The context of a layer of the test's database, its REL to be written in the test's folder.
    std::string Capa(const char *taula)
    {
        OmpleConnexio(&capa, odbctest::kUsuariPG, "secreta");
        CopiaCadenaAcotada(capa.Taula, taula, sizeof capa.Taula);
        std::string rel = tvtest::W(carpeta + "/" + taula + ".rel");
        CopiaCadenaAcotada(capa.NomRel, rel.c_str(), sizeof capa.NomRel);
        return rel;
    }
    // The same for the raster of a raster column's table.
    std::string CapaRaster(const char *taula, int32_t raster)
    {
        std::string rel = Capa(taula);
        capa.TipusCapa = 1;
        capa.Raster = (RASTER_SDE *)calloc(1, sizeof(RASTER_SDE));
        IniciaRasterSDE(capa.Raster);
        capa.Raster->IdRaster = raster;
        return rel;
    }
};

} // namespace

TEST_F(EscriuRelSDE, AVectorLayersRelNamesItsContextAndOpensAgain)
{
    ASSERT_TRUE(Prepara(kTaulesRelSDE));
    std::string rel = Capa("parcs");
    // An older REL with a reference system that the server's must replace.
    tvtest::WriteFile(carpeta + "/parcs.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:4326\n");
    ASSERT_EQ(EscriuRelCapaSDE(&capa), 0) << ::testing::PrintToString(Caixes());
    OblidaFitxerINI(rel.c_str());
    // The identifier column is the table's primary key, as psql reads it.
    std::string clau = Psql(base, "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid"
                                  " AND a.attnum = ANY(i.indkey) WHERE i.indrelid = 'parcs'::regclass AND i.indisprimary");
    EXPECT_EQ(clau, "codi\n");
    EXPECT_EQ(ClauRelSDE(rel, "METADADES", "hierarchyLevelName"), "##CapaFullDeGeoDatabase##");
    EXPECT_EQ(ClauRelSDE(rel, "TAULA_PRINCIPAL", "via"), "SDE");
    EXPECT_EQ(ClauRelSDE(rel, "TAULA_PRINCIPAL", "NomFitxer"), "parcs.sds");
    EXPECT_EQ(ClauRelSDE(rel, "TAULA_PRINCIPAL", "Taula"), "parcs");
    EXPECT_EQ(ClauRelSDE(rel, "TAULA_PRINCIPAL", "AssociatRel"), "codi");
    EXPECT_EQ(ClauRelSDE(rel, "TAULA_PRINCIPAL", "TipusRelacio"), "RELACIO_1_1_DICC");
    EXPECT_EQ(ClauRelSDE(rel, "OVERVIEW", "objects"), "P");
    EXPECT_FALSE(HiHaSeccioINI("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", rel.c_str()));
    EXPECT_EQ(EsCapaDeGeoDatabaseSDE(rel.c_str()), 1);
    // One field section per attribute column that ogrinfo lists.
    std::string info = OgrinfoSDE(base, "parcs");
    ASSERT_NE(info.find("Extent: ("), std::string::npos) << "ogrinfo (Debian package gdal-bin) failed: " << info;
    for (const char *camp : {"nom", "superficie"}) {
        EXPECT_NE(info.find(std::string(camp) + ": "), std::string::npos) << info;
        EXPECT_TRUE(HiHaSeccioINI((std::string("TAULA_PRINCIPAL:") + camp).c_str(), rel.c_str())) << camp;
    }
    // The connection description keeps no password that was not asked to be kept.
    std::string sds = tvtest::ReadFile(carpeta + "/parcs.sds");
    EXPECT_EQ(sds.find("Contrasenya"), std::string::npos) << sds;
    EXPECT_NE(sds.find(base), std::string::npos) << sds;
    // Read back, it opens the same layer.
    CAPA_SDE llegida;
    ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &llegida), 0) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ(llegida.Taula, "parcs");
    EXPECT_STREQ(llegida.CampAssociacio, "codi");
    EXPECT_STREQ(llegida.Database, base.c_str());
    EXPECT_EQ(ComprovaRelCapaSDE(rel.c_str()), 0);
    char sr[80] = "";
    EXPECT_EQ(DonaSistemaReferenciaCapaSDE(&llegida, sr), 0);
    EXPECT_NE(std::string(sr).find("25831"), std::string::npos) << sr;
    TancaCapaSDE(&llegida);
}

TEST_F(EscriuRelSDE, AFailedWritingLeavesTheOldRelWhole)
{
    ASSERT_TRUE(Prepara(kTaulesRelSDE));
    std::string rel = Capa("sense_clau");
    const std::string antic = "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=SDE\n";
    tvtest::WriteFile(carpeta + "/sense_clau.rel", antic);
    // No primary key and no "OBJECTID": no identifier column (psql agrees that the table has no key).
    EXPECT_EQ(Psql(base, "SELECT count(*) FROM pg_index WHERE indrelid = 'sense_clau'::regclass"), "0\n");
    EXPECT_EQ(EscriuRelCapaSDE(&capa), 1);
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/sense_clau.rel"), antic);
    EXPECT_EQ(tvtest::CommandOutput("ls " + tvtest::QuoteForCommand(carpeta) + " | grep -c '\\.rel$'"), "1\n");
}

TEST_F(EscriuRelSDE, ARecordCopiesComparesAndReleasesItsArcSDESource)
{
    ASSERT_TRUE(Prepara(kTaulesRelSDE));
    std::string rel = Capa("parcs");
    ASSERT_EQ(EscriuRelCapaSDE(&capa), 0) << ::testing::PrintToString(Caixes());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    auto *context = (CAPA_SDE *)calloc(1, sizeof(CAPA_SDE));
    ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, context), 0) << ::testing::PrintToString(Caixes());
    md->OrigenBDEspacial = (ORIGEN_BD_ESPACIAL *)calloc(1, sizeof(ORIGEN_BD_ESPACIAL));
    md->OrigenBDEspacial->tipus = ORIGEN_BD_ESPACIAL_SDE;
    md->OrigenBDEspacial->context = context;
    md->OrigenBDEspacial->metodes = &MetodesCapaSDE;
    // The source works through the methods it holds, whatever the start-up call did.
    OblidaModulsBD();
    METADADES_CAPA *copia = CopiaMetadades(md, 0);
    ASSERT_NE(copia, nullptr) << ::testing::PrintToString(Caixes());
    ASSERT_NE(copia->OrigenBDEspacial, nullptr);
    EXPECT_EQ(copia->OrigenBDEspacial->tipus, ORIGEN_BD_ESPACIAL_SDE);
    ASSERT_NE(copia->OrigenBDEspacial->context, context);
    auto *altre = (CAPA_SDE *)copia->OrigenBDEspacial->context;
    EXPECT_STREQ(altre->Taula, "parcs");
    EXPECT_EQ(altre->Connexio, nullptr); // a copy connects again when asked
    EXPECT_EQ(ComparaOrigenBDEspacial(copia->OrigenBDEspacial, md->OrigenBDEspacial), 0);
    EXPECT_EQ(ComparaMetadades(copia, md, 0), 0);
    std::vector<std::string> caixes = Caixes();
    EXPECT_TRUE(caixes.empty()) << ::testing::PrintToString(caixes);
    strcpy(altre->Taula, "altra");
    EXPECT_EQ(ComparaOrigenBDEspacial(copia->OrigenBDEspacial, md->OrigenBDEspacial), 1);
    // The copy asks the server as the first does.
    strcpy(altre->Taula, "parcs");
    char sr[80] = "";
    EXPECT_EQ(DonaSistemaReferenciaCapaSDE(altre, sr), 0) << ::testing::PrintToString(Caixes());
    EXPECT_NE(std::string(sr).find("25831"), std::string::npos) << sr;
    // Both released whole: the leak check of the sanitizers sees nothing left.
    AlliberaMetadades(copia);
    AlliberaMetadades(md);
}

// The record the writer makes holds the module's own methods beside its context, so the REL names the layer
// without the start-up call; reading that REL back opens a layer, which only the linked module can do.
TEST_F(EscriuRelSDE, WithoutTheStartUpCallTheRelIsWrittenButNotReadBack)
{
    ASSERT_TRUE(Prepara(kTaulesRelSDE));
    OblidaModulsBD();
    std::string rel = Capa("parcs");
    ASSERT_EQ(EscriuRelCapaSDE(&capa), 0) << ::testing::PrintToString(Caixes());
    OblidaFitxerINI(rel.c_str());
    EXPECT_EQ(ClauRelSDE(rel, "TAULA_PRINCIPAL", "Taula"), "parcs");
    EXPECT_EQ(ClauRelSDE(rel, "TAULA_PRINCIPAL", "AssociatRel"), "codi");
    Caixes();
    METADADES_CAPA *md = nullptr;
    EXPECT_NE(LlegeixMetadades(rel.c_str(), &md, nullptr, 0) & MD_BD_ESPACIAL_NO_OBERTA, 0);
    AlliberaMetadades(md);
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(caixes.size(), 1u) << ::testing::PrintToString(caixes);
    EXPECT_NE(caixes[0].find("(ObreCapaSDE)"), std::string::npos) << caixes[0];
    // Once linked, the same REL reads back with the layer's context as the record's source.
    EnllacaCapesBDEspacials();
    md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    EXPECT_EQ(r & (MD_ERROR | MD_NO_LLEGIT | MD_BD_ESPACIAL_NO_OBERTA), 0) << r << ::testing::PrintToString(Caixes());
    ASSERT_NE(md, nullptr);
    ASSERT_NE(md->OrigenBDEspacial, nullptr);
    EXPECT_EQ(md->OrigenBDEspacial->metodes, &MetodesCapaSDE);
    EXPECT_STREQ(((const CAPA_SDE *)md->OrigenBDEspacial->context)->Taula, "parcs");
    AlliberaMetadades(md);
}

TEST_F(EscriuRelSDE, ARasterColumnsRelNamesItsRaster)
{
    std::string sql = "CREATE TABLE dem (fid serial, raster integer); INSERT INTO dem (raster) VALUES (3), (7);"
                      "INSERT INTO sde.raster_columns VALUES (1, 'dem', 'raster', NULL, 'elevacions');"
                      "INSERT INTO sde.rasters VALUES (1, 7, 'r7');"
                      "INSERT INTO sde.bands VALUES (1, 7, 11, 1, 'b1', 100, 50, 1, 0, 128, 128, 0, 49, 0, 0, 99, 49, 3,"
                      " false, NULL, NULL), (1, 7, 12, 2, 'b2', 100, 50, 1, 0, 128, 128, 0, 49, 0, 0, 99, 49, 3, false,"
                      " NULL, NULL);";
    ASSERT_TRUE(Prepara(sql.c_str()));
    std::string rel = CapaRaster("dem", 7);
    ASSERT_EQ(EscriuRelCapaSDE(&capa), 0) << ::testing::PrintToString(Caixes());
    OblidaFitxerINI(rel.c_str());
    EXPECT_EQ(ClauRelSDE(rel, "ATTRIBUTE_DATA", "via"), "SDE");
    EXPECT_EQ(ClauRelSDE(rel, "ATTRIBUTE_DATA", "NomFitxer"), "dem.sds");
    EXPECT_EQ(ClauRelSDE(rel, "ATTRIBUTE_DATA", "Taula"), "dem");
    EXPECT_EQ(ClauRelSDE(rel, "ATTRIBUTE_DATA", "RasterId"), "7");
    // As many bands as psql counts for the raster.
    EXPECT_EQ(Psql(base, "SELECT count(*) FROM sde.bands WHERE raster_id = 7"), "2\n");
    EXPECT_EQ(ClauRelSDE(rel, "ATTRIBUTE_DATA", "IndexsNomsCamps"), "1,2");
    CAPA_SDE llegida;
    ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &llegida), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(llegida.TipusCapa, 1);
    EXPECT_EQ(llegida.Raster->IdRaster, 7);
    EXPECT_EQ(llegida.Raster->NBandes, 2);
    TancaCapaSDE(&llegida);
}

TEST_F(EscriuRelSDE, TheMetadataOfAVectorLayerAreReadFromItsRelAndTheServer)
{
    ASSERT_TRUE(Prepara(kTaulesRelSDE));
    std::string rel = Capa("parcs");
    ASSERT_EQ(EscriuRelCapaSDE(&capa), 0) << ::testing::PrintToString(Caixes());
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    EXPECT_EQ(r & (MD_ERROR | MD_NO_LLEGIT | MD_BD_ESPACIAL_NO_OBERTA | 0x20), 0) << r << ::testing::PrintToString(Caixes());
    Caixes();
    ASSERT_NE(md, nullptr);
    ASSERT_NE(md->OrigenBDEspacial, nullptr);
    EXPECT_EQ(md->OrigenBDEspacial->tipus, ORIGEN_BD_ESPACIAL_SDE);
    EXPECT_EQ(md->VisioGeneral.objects, 'P');
    // The extent and the fields as ogrinfo reads them from the same table.
    std::string info = OgrinfoSDE(base, "parcs");
    ENVOLUPANT e;
    ASSERT_TRUE(ExtentOgrinfoSDE(info, &e)) << "ogrinfo (Debian package gdal-bin) failed: " << info;
    EXPECT_EQ(md->DescEspacial.env.MinX, e.MinX);
    EXPECT_EQ(md->DescEspacial.env.MaxX, e.MaxX);
    EXPECT_EQ(md->DescEspacial.env.MinY, e.MinY);
    EXPECT_EQ(md->DescEspacial.env.MaxY, e.MaxY);
    EXPECT_NE(std::string(md->SRH.HorizontalSystemIdentifier).find("25831"), std::string::npos)
        << md->SRH.HorizontalSystemIdentifier;
    ASSERT_EQ(md->taula.TipusBD, BD_DBF);
    const BDXP *t = (const BDXP *)md->taula.descriptor;
    ASSERT_NE(t, nullptr);
    std::string camps;
    for (uint32_t i = 0; i < t->ncamps; i++) camps += std::string(t->Camp[i].NomCamp) + ",";
    EXPECT_EQ(camps, "codi,nom,superficie,");
    EXPECT_NE(info.find("nom: String (40.0)"), std::string::npos) << info;
    EXPECT_NE(info.find("superficie: Real (9.2)"), std::string::npos) << info;
    AlliberaMetadades(md);
}

// A raster column read by the metadata reader: its kind, its extent from the band's cell centres, its
// reference system from the raster column, and its bands with their data type.
TEST_F(EscriuRelSDE, TheMetadataOfARasterColumnAreReadFromItsRelAndTheServer)
{
    std::string sql = "CREATE TABLE dem (fid serial, raster integer); INSERT INTO dem (raster) VALUES (7);"
                      "INSERT INTO sde.raster_columns VALUES (1, 'dem', 'raster', 25831, 'elevacions');"
                      "INSERT INTO sde.rasters VALUES (1, 7, 'r7');"
                      "INSERT INTO sde.bands VALUES (1, 7, 11, 1, 'b1', 100, 50, 129, 0, 128, 128, 0, 49, 0, 0, 99, 49, 3,"
                      " false, NULL, NULL), (1, 7, 12, 2, 'b2', 100, 50, 129, 0, 128, 128, 0, 49, 0, 0, 99, 49, 3, false,"
                      " NULL, NULL);";
    ASSERT_TRUE(Prepara(sql.c_str()));
    std::string rel = CapaRaster("dem", 7);
    ASSERT_EQ(EscriuRelCapaSDE(&capa), 0) << ::testing::PrintToString(Caixes());
    OblidaFitxerINI(rel.c_str());
    // The product's reference-system catalogue, for the raster column's EPSG code.
    AlliberaTaulesCatalegSR();
    char *treball = DirectoriTreball;
    std::string res = tvtest::W(tvtest::ResFolder());
    DirectoriTreball = res.data();
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    AlliberaTaulesCatalegSR();
    DirectoriTreball = treball;
    EXPECT_EQ(r & (MD_ERROR | MD_NO_LLEGIT | MD_BD_ESPACIAL_NO_OBERTA | 0x20), 0) << r << ::testing::PrintToString(Caixes());
    ASSERT_NE(md, nullptr);
    ASSERT_NE(md->OrigenBDEspacial, nullptr);
    EXPECT_EQ(md->OrigenBDEspacial->tipus, ORIGEN_BD_ESPACIAL_SDE);
    EXPECT_EQ(md->VisioGeneral.objects, 'I');
    // A 100 x 50 band whose cell centres run from 0 to 99 and 0 to 49: cells of 1, edges half a cell out.
    EXPECT_EQ(md->DescEspacial.env.MinX, -0.5);
    EXPECT_EQ(md->DescEspacial.env.MaxX, 99.5);
    EXPECT_EQ(md->DescEspacial.env.MinY, -0.5);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 49.5);
    // EPSG:25831 as the catalogue names it.
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_EQ(md->taula.TipusBD, BD_BANDES);
    const BD_GENERICA *g = (const BD_GENERICA *)md->taula.descriptor;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nBandes, 2u);
    ASSERT_NE(g->TipusDada, nullptr);
    EXPECT_STREQ(g->TipusDada->nom, "integer");
    for (uint32_t i = 0; i < g->nBandes; i++) {
        EXPECT_EQ(g->banda[i].columnes, 100);
        EXPECT_EQ(g->banda[i].files, 50);
        EXPECT_STREQ(g->banda[i].TipusDada->nom, "integer");
        EXPECT_EQ(g->banda[i].DescEspacial.env.MinX, -0.5);
        EXPECT_EQ(g->banda[i].DescEspacial.env.MaxY, 49.5);
    }
    EXPECT_STREQ(g->banda[1].nom, "b2");
    for (const std::string &caixa : Caixes()) EXPECT_EQ(caixa.find("ERROR"), std::string::npos) << caixa;
    AlliberaMetadades(md);
}
