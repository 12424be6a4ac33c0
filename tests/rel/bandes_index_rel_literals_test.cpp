// The band tables of ArcSDE layers, which need the spatial-database module, are refused with one clear
// message; the band reader and writer without the caller's layer record fail with an internal error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ajuts_bandes_index_rel.h"
#include "general/ini.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "rel/L_REL_qx.h"
#include "rel/nomrel.h"
#include "relfix.h"

namespace bandes_index_prova {
namespace {

// ArcSDE layers: their files are named by the REL itself (the connection file, or the REL's name with
// ".sds"); their band tables need the spatial-database module, so reading one fails with a message that
// says so, and no band table is made.
TEST_F(IndexBandes, ArcSdeBandTablesNeedTheSpatialDatabase)
{
    relfix::Carpeta c("index_sde");
    struct Cas {
        const char *text;
        const char *fitxer;
    } casos[] = {
        {"[ATTRIBUTE_DATA]\nvia=SDE\nNomFitxer=connexio.sde\nTaula=RASTER\nRasterId=7\n", "connexio.sde"},
        {"[ATTRIBUTE_DATA]\nvia=SDE\nTaula=RASTER\n", "sdeI.sds"},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.fitxer);
        tvtest::ResetUser();
        std::string rel = c.Fitxer("sdeI.rel", std::string("[VERSIO]\nVers=4\nSubVers=3\n") + k.text);
        NOM_FITXER_REL *llista = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(LlegeixFitxersBandesDeREL(&llista, &n, rel.c_str()), 1);
        ASSERT_EQ(n, 1u);
        std::string nom = llista[0];
        free(llista);
        EXPECT_EQ(nom.substr(nom.size() - std::string(k.fitxer).size()), k.fitxer);
        BD_TAULA bd{};
        EXPECT_EQ(LlegeixTaulaDeREL(SECCIO_ATTRIBUTE_DATA, &bd, nullptr, 0, rel.c_str(), nullptr, 0), 0);
        EXPECT_EQ(bd.descriptor, nullptr);
        AlliberaBD(&bd);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text,
                  "Still not implemented. [ATTRIBUTE_DATA] of " + rel +
                      ": via=SDE, a layer of ArcSDE; reading it needs the spatial-database module, which this program "
                      "does not include.");
        OblidaFitxerINI(rel.c_str());
    }
    // A record whose source is an ArcSDE raster: its bands are the raster's, which cannot be read here.
    tvtest::ResetUser();
    std::string rel = c.Fitxer("rasterI.rel", "[VERSIO]\nVers=4\nSubVers=3\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n");
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_TRUE(md);
    md->OrigenBDEspacial = (ORIGEN_BD_ESPACIAL *)calloc(1, sizeof(ORIGEN_BD_ESPACIAL));
    ASSERT_TRUE(md->OrigenBDEspacial);
    md->OrigenBDEspacial->tipus = 1;
    uint32_t errors = 0;
    EXPECT_EQ(LlegeixBDGenericaDeREL(rel.c_str(), md, &errors, 0), nullptr);
    EXPECT_NE(errors & 4u, 0u);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("via=SDE, a layer of ArcSDE"), std::string::npos);
    AlliberaMetadades(md);
    OblidaFitxerINI(rel.c_str());
}

// The band reader and writer work against the layer's record, which the caller owns: without one they make
// none of their own, and the call fails with an internal error instead.
TEST_F(IndexBandes, ReadingAndWritingBandsNeedTheCallersRecord)
{
    relfix::Carpeta c("bandes_sense_md");
    std::string rel = c.Fitxer("rI.rel", "[VERSIO]\nVers=4\nSubVers=3\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n");
    uint32_t errors = 0;
    EXPECT_EQ(LlegeixBDGenericaDeREL(rel.c_str(), nullptr, &errors, 0), nullptr);
    EXPECT_NE(errors & ERR_BANDA_VALOR, 0u);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Unexpected error in line 4641"), std::string::npos)
        << tvtest::User().boxes[0].text;

    tvtest::ResetUser();
    BD_GENERICA *bd = CreaBDGenerica();
    ASSERT_TRUE(bd);
    EXPECT_EQ(EscriuBDGenericaAREL(bd, rel.c_str(), nullptr, 0), 0x100);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Unexpected error in line 4642"), std::string::npos)
        << tvtest::User().boxes[0].text;
    AlliberaBDGenerica(bd);
    OblidaFitxerINI(rel.c_str());
}

} // namespace
} // namespace bandes_index_prova
