// The files of a layer and their size: a point layer with its companions in the REL 4 and the older REL
// sets, a three-band JPEG raster whose bands share one file or not, a missing main file, a series, and the
// size keys that print them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "rel/odbc_dbf.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

class FitxersMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("fitxers_md");
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        md->hierarchyLevel = 2;
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        fs::remove_all(dir);
    }
    std::string Fitxer(const std::string &nom, size_t mida)
    {
        tvtest::WriteFile(dir + "/" + nom, std::string(mida, 'x'));
        return tvtest::W(dir + "/" + nom);
    }
    std::string Cami(const std::string &nom) { return tvtest::W(dir + "/" + nom); }
    // The total and the list.
    std::pair<uint64_t, std::string> Mida(const std::string &rel)
    {
        char *llista = nullptr;
        size_t capacitat = 0;
        uint64_t total = DonaMidaFitxersCapa(md, &llista, &capacitat, rel.c_str(), "Prova");
        std::string l = llista ? llista : "<null>";
        free(llista);
        return {total, l};
    }
    void Bandes(std::initializer_list<const char *> noms)
    {
        BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
        ASSERT_NE(g, nullptr);
        g->banda = CreaBandes((uint32_t)noms.size());
        g->nBandes = (uint32_t)noms.size();
        uint32_t i = 0;
        for (const char *n : noms) g->banda[i++].NomFitxer = strdup(Cami(n).c_str());
    }
    std::string dir;
    METADADES_CAPA *md = nullptr;
};

TEST_F(FitxersMD, APointLayerCountsItsCompanions)
{
    Fitxer("capa.pnt", 100);
    Fitxer("capaT.dbf", 20);
    Fitxer("capa.dvt", 3);
    const std::string rel = Cami("capaT.rel");
    tvtest::WriteFile(dir + "/capaT.rel", "[VERSIO]\nVers=4\nSubVers=3\n");
    const uint64_t mida_rel = fs::file_size(dir + "/capaT.rel");
    auto r = Mida(rel);
    EXPECT_EQ(r.first, 120 + mida_rel);
    EXPECT_EQ(r.second, "capa.pnt, *T.dbf, *T.rel");
    // In an older REL set the ".dvt" file belongs to the layer, between the table and the REL.
    Fitxer("antic.pnt", 100);
    Fitxer("anticT.dbf", 20);
    Fitxer("antic.dvt", 3);
    tvtest::WriteFile(dir + "/anticT.rel", "[VERSIO]\nVers=3\nSubVers=0\n");
    r = Mida(Cami("anticT.rel"));
    EXPECT_EQ(r.first, 123 + fs::file_size(dir + "/anticT.rel"));
    EXPECT_EQ(r.second, "antic.pnt, *T.dbf, *.dvt, *T.rel");
    // Without the main file the list starts with the whole path of the table.
    fs::remove(dir + "/capa.pnt");
    r = Mida(rel);
    EXPECT_EQ(r.second.rfind(Cami("capaT.dbf") + ", *", 0), 0u) << r.second;
    // A series counts its REL file only.
    md->hierarchyLevel = 3;
    r = Mida(rel);
    EXPECT_EQ(r.first, fs::file_size(dir + "/capaT.rel"));
    EXPECT_EQ(r.second, "capaT.rel");
}

TEST_F(FitxersMD, AJpegRasterListsEachFileOnce)
{
    Fitxer("foto.jpg", 1000);
    Fitxer("fotoJ.rel", 50);
    Bandes({"foto.jpg", "foto.jpg", "foto.jpg"});
    auto r = Mida(Cami("fotoJ.rel"));
    EXPECT_EQ(r.first, 1050u);
    EXPECT_EQ(r.second, "fotoJ.rel, foto.jpg");
    AlliberaMetadades(md);
    md = CreaMetadades();
    md->hierarchyLevel = 2;
    Fitxer("r.jpg", 1);
    Fitxer("g.jpg", 2);
    Fitxer("b.jpg", 4);
    Bandes({"r.jpg", "g.jpg", "b.jpg"});
    r = Mida(Cami("fotoJ.rel"));
    EXPECT_EQ(r.first, 57u);
    EXPECT_EQ(r.second, "fotoJ.rel, r.jpg, g.jpg, b.jpg");
}

TEST_F(FitxersMD, SizeKeysNeedTheKeyOptionAndWriteBytes)
{
    const std::string versio = "[VERSIO]\nVers=4\nSubVers=3\n";
    tvtest::WriteFile(dir + "/granI.rel", versio);
    Fitxer("gran.img", 1048576 - versio.size()); // the layer: 1,048,576 bytes with its REL
    Bandes({"gran.img"});
    const std::string rel = Cami("granI.rel");
    auto valor = [&](const char *clau, int opcio) {
        char *v = ValorClauMetadades(clau, md, rel.c_str(), 0, 0, 0, 0, nullptr, opcio, "Prova", 1, IDIOMA_ANGLES, 0,
                                     1, nullptr, nullptr);
        std::string s = v;
        AlliberaValorMD(v);
        return s;
    };
    EXPECT_EQ(valor("OVERVIEW:ASPECTES_TECNICS:ClauDeduida_MidaCapa", 0), "");
    EXPECT_EQ(valor("OVERVIEW:ASPECTES_TECNICS:ClauDeduida_MidaCapa", 1), "1048576 bytes");
    EXPECT_EQ(valor("OVERVIEW:ASPECTES_TECNICS:ClauDeduida_MidaCapaIDesc", 1), "1048576 bytes (gran.img, *I.rel)");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(FitxersMD, LayerNameAndCreationTimeFromTheFilesOfTheRel)
{
    Fitxer("vies.arc", 10);
    const std::string rel = Cami("viesA.rel");
    tvtest::WriteFile(dir + "/viesA.rel", "[VERSIO]\nVers=4\nSubVers=3\n");
    auto valor = [&](const char *clau) {
        char *v = ValorClauMetadades(clau, md, rel.c_str(), 0, 0, 0, 0, nullptr, 0, "Prova", 1, IDIOMA_ANGLES, 0, 1,
                                     nullptr, nullptr);
        std::string s = v;
        AlliberaValorMD(v);
        return s;
    };
    EXPECT_EQ(valor("TAULA_PRINCIPAL:ClauDeduida_NomCapa"), "Not applicable");
    md->taula.TipusBD = BD_DBF;
    EXPECT_EQ(valor("TAULA_PRINCIPAL:ClauDeduida_NomCapa"), Cami("vies.arc"));
    // ISO 8601 date and time of the data file's creation: a date, "T" and a time.
    const std::string data = valor("OVERVIEW:CreationDateTimeISO_deduida");
    EXPECT_EQ(data.size() >= 19 && data[4] == '-' && data[7] == '-' && data[10] == 'T', true) << data;
    EXPECT_TRUE(tvtest::User().boxes.empty());
    md->taula.TipusBD = BD_ODBC;
    EXPECT_EQ(valor("TAULA_PRINCIPAL:ClauDeduida_NomCapa"), "");
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Program compiled without ODBC support.");
    md->taula.TipusBD = BD_CAP;
}

} // namespace
