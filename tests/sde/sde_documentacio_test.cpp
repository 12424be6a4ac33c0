// An ArcSDE layer opened from its REL and described: its kind, reference system, envelope and fields,
// compared with what ogrinfo reads from the same PostGIS table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "general/LecQXPar.h"
#include "general/memoria.h"
#include "sde_pg.h"

using namespace sdetest;

namespace {

// Three tables for the tests. "carrers" has a key, two attributes and reference system 25831;
// "local" has points with no reference system, registered with 0; "dem" is listed both in
// sde.layers and as a raster column. The coordinates of "carrers" are exact in binary, so
// envelopes can be compared with plain equality.
const char kCapesDoc[] =
    "CREATE TABLE carrers (objectid integer PRIMARY KEY, nom varchar(30), amplada numeric(6,2),"
    " shape geometry(LineString, 25831));"
    "INSERT INTO carrers VALUES (1, 'Major', 8.5, ST_GeomFromText('LINESTRING(430000.125 4580000, 431000 4581000.75)', 25831)),"
    " (2, 'Nou', 6, ST_GeomFromText('LINESTRING(429500 4579999.5, 430100 4582000)', 25831));"
    "CREATE TABLE local (fid integer PRIMARY KEY, shape geometry(Point));"
    "INSERT INTO local VALUES (1, ST_MakePoint(1, 2));"
    "CREATE TABLE dem (fid integer PRIMARY KEY, raster integer, shape geometry);"
    "INSERT INTO sde.layers VALUES (1, 'carrers', 'shape', 4, 25831), (2, 'local', 'shape', 2, 0), (3, 'dem', 'shape', 16, 0);"
    "INSERT INTO sde.raster_columns VALUES (1, 'dem', 'raster', NULL, 'elevacions');";

// The context is initialised in the constructor because TearDown closes it even when a test stops
// at a failed ASSERT before opening any layer.
class DocumentacioSDE : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    DocumentacioSDE() { IniciaCapaSDE(&capa); }
    // Writes the connection description first, then a REL that names it through NomFitxer. The
    // extra text lands after the keys of TAULA_PRINCIPAL, so it can add keys to that section or
    // begin another, as the EXTENT of the first test does.
    std::string EscriuRel(const std::string &taula, const std::string &extra = "", const std::string &sds = "servidor.sds")
    {
        CAPA_SDE c;
        OmpleConnexio(&c);
        // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
        // Here 1 is success, unlike ObreCapaSDE, which returns 0.
        EXPECT_EQ(EscriuConnexioSDE(tvtest::W(carpeta + "/" + sds).c_str(), &c, 0), 1);
        std::string rel = carpeta + "/" + taula + ".rel";
        tvtest::WriteFile(rel, "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=SDE\n"
                               "NomFitxer=" + sds + "\nTaula=" + taula + "\nAssociatRel=objectid\n" + extra);
        // The REL was written directly and not through the INI functions, so anything they hold
        // for this path has to be dropped before the next read.
        OblidaFitxerINI(tvtest::W(rel).c_str());
        return tvtest::W(rel);
    }
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
};

} // namespace

TEST_F(DocumentacioSDE, OpensFromItsRelAndDescribesAsOgrinfoReads)
{
    ASSERT_TRUE(Prepara(kCapesDoc));
    std::string rel = EscriuRel("carrers", "[EXTENT]\nMinX=1\nMaxX=2\n");
    ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &capa), 0) << ::testing::PrintToString(Caixes());
    // Opening leaves the kind at 0; it becomes 2 only once DescriuCapaSDE has run, so the
    // extension is asked for after that call.
    EXPECT_EQ(capa.TipusCapa, 0);
    EXPECT_STREQ(capa.CampAssociacio, "objectid");
    EXPECT_EQ(capa.EnvolupantREL.MinX, 1);
    // The REL gives only MinX and MaxX, so MinY keeps the undefined value.
    EXPECT_EQ(capa.EnvolupantREL.MinY, 2.9e301);
    int es_3d = -1;
    char sr[80] = "";
    ASSERT_EQ(DescriuCapaSDE(&capa, &es_3d, sr), 0);
    EXPECT_EQ(es_3d, 0);
    EXPECT_EQ(capa.TipusCapa, 2);
    EXPECT_STREQ(DonaExtensioCapaSDE(&capa), ".arc");
    // ogrinfo's extent of the same table: "Extent: (minx, miny) - (maxx, maxy)".
    std::string info = OgrinfoSDE(base, "carrers");
    ENVOLUPANT e;
    ASSERT_TRUE(ExtentOgrinfoSDE(info, &e)) << "ogrinfo (Debian package gdal-bin) failed: " << info;
    // The layer's envelope is kept apart from the REL's: MinX is 429500 here, from the second
    // line's first vertex, while EnvolupantREL.MinX stays 1.
    EXPECT_EQ(capa.EnvolupantCapa.MinX, e.MinX);
    EXPECT_EQ(capa.EnvolupantCapa.MaxX, e.MaxX);
    EXPECT_EQ(capa.EnvolupantCapa.MinY, e.MinY);
    EXPECT_EQ(capa.EnvolupantCapa.MaxY, e.MaxY);
    EXPECT_NE(std::string(sr).find("25831"), std::string::npos) << sr;
    // The fields, in ogrinfo's order.
    char **noms = nullptr;
    uint16_t n = 0;
    ASSERT_EQ(DonaCampsCapaSDE(&capa, &noms, &n, nullptr), 1);
    std::string llista;
    for (uint16_t i = 0; i < n; i++) llista += std::string(noms[i]) + ",";
    // The geometry column is left out of the list, and the key is kept.
    EXPECT_EQ(llista, "objectid,nom,amplada,");
    EXPECT_NE(info.find("nom: String (30.0)"), std::string::npos) << info;
    EXPECT_NE(info.find("amplada: Real (6.2)"), std::string::npos) << info;
    AlliberaNomsCampsSDE(&noms, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(DocumentacioSDE, ALayerWithoutReferenceIsTheDefaultSystemOrPlane)
{
    ASSERT_TRUE(Prepara(kCapesDoc));
    std::string rel = EscriuRel("local");
    ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &capa), 0);
    char anterior[80];
    CopiaCadenaAcotada(anterior, ParametresAplicacio.RefSystem, sizeof anterior);
    // The default system is shared by the whole program. It is emptied so that neither the layer
    // nor the default gives a reference, and put back before the result is compared. Nothing
    // between may be an ASSERT, which would leave it empty for later tests.
    ParametresAplicacio.RefSystem[0] = 0;
    char sr[80] = "";
    EXPECT_EQ(DonaSistemaReferenciaCapaSDE(&capa, sr), 0);
    CopiaCadenaAcotada(ParametresAplicacio.RefSystem, anterior, sizeof anterior);
    EXPECT_STREQ(sr, "plane");
}

TEST_F(DocumentacioSDE, ARasterTableIsARasterColumn)
{
    ASSERT_TRUE(Prepara(kCapesDoc));
    std::string rel = EscriuRel("dem");
    ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &capa), 0);
    char sr[80] = "";
    // A raster table opens without error and is refused only when described. The null first result
    // is accepted, as the import test also relies on.
    EXPECT_EQ(DescriuCapaSDE(&capa, nullptr, sr), 4);
    EXPECT_EQ(Caixes().back(), "Not implemented for raster layers.");
}

TEST_F(DocumentacioSDE, RelAndDescriptionProblems)
{
    ASSERT_TRUE(Prepara(kCapesDoc));
    // A description later than version 1.1 names the ".sds" file.
    std::string rel = EscriuRel("carrers", "", "nova.sds");
    // Replaces the description that EscriuRel has just written, so the REL itself stays well
    // formed and only the version 1.2 of its ".sds" is at fault.
    tvtest::WriteFile(carpeta + "/nova.sds", "[SDE]\nVers=1\nSubVers=2\nServidor=s\n");
    OblidaFitxerINI(tvtest::W(carpeta + "/nova.sds").c_str());
    EXPECT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &capa), 1);
    std::string caixa = Caixes().back();
    EXPECT_NE(caixa.find("is not a REL of a layer"), std::string::npos) << caixa;
    EXPECT_NE(caixa.find("nova.sds"), std::string::npos) << caixa;
    EXPECT_EQ(ComprovaRelCapaSDE(rel.c_str()), 1);
    EXPECT_EQ(ComprovaRelCapaSDE(tvtest::W(carpeta + "/cap.txt").c_str()), 2);
    // TearDown closes this context again, so closing must leave it fit for another close, even
    // after a failed opening.
    TancaCapaSDE(&capa);
    // The same REL path is rewritten to name the default "servidor.sds", which gives the 0 result
    // beside the 1 and 2 above.
    std::string bo = EscriuRel("carrers");
    EXPECT_EQ(ComprovaRelCapaSDE(bo.c_str()), 0);
}

TEST_F(DocumentacioSDE, AnImportedLayerIsDocumented)
{
    ASSERT_TRUE(Prepara(kCapesDoc));
    std::string rel = EscriuRel("carrers");
    ASSERT_EQ(ObreCapaSDE(rel.c_str(), nullptr, 0, &capa), 0);
    char sr[80] = "";
    ASSERT_EQ(DescriuCapaSDE(&capa, nullptr, sr), 0);
    CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(carpeta + "/sortida.arc").c_str(), MAX_PATH);
    // A REL envelope with one undefined value: the server's envelope is documented.
    capa.EnvolupantREL = {1, 2, 3, 2.9e301};
    BDXP *taula = CreaBDXP(1);
    ASSERT_NE(taula, nullptr);
    // An ArcSDE layer's REL that the metadata reader cannot read: nothing written, and a failure.
    EXPECT_EQ(DocumentaCapaImportadaSDE(&capa, "plane", &taula, 1, nullptr), 0);
    EXPECT_NE(taula, nullptr);
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/sortidaA.rel"), "");
    // Discards the messages of the expected failure.
    Caixes();
    // With no REL name there is no source metadata to read, and the layer is documented from its
    // context alone.
    capa.NomRel[0] = 0;
    ASSERT_EQ(DocumentaCapaImportadaSDE(&capa, "plane", &taula, 1, nullptr), 1);
    EXPECT_EQ(taula, nullptr);
    std::string text = tvtest::ReadFile(carpeta + "/sortidaA.rel");
    EXPECT_NE(text.find("carrers (Arcs)"), std::string::npos) << text;
    EXPECT_NE(text.find("Convert SDE geospatial data to Talvera files"), std::string::npos) << text;
    char minx[64] = "";
    LlegeixCadenaINI("EXTENT", "MinX", "", minx, sizeof minx, tvtest::W(carpeta + "/sortidaA.rel").c_str());
    EXPECT_EQ(strtod(minx, nullptr), capa.EnvolupantCapa.MinX) << text;
}
