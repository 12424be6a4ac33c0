// Field helpers: metadata versions of a REL, canonical extensions, key suffixes, languages, platform
// texts and the polygon-file list of an arc layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "metadata/Fmetadata.h"
#include "testenv.h"

namespace {

TEST(FMetadata, MetadataVersions)
{
    // Without VersMetaDades the version is 1, whatever Vers says, while a value that is not a
    // number gives 0. A missing or unreadable subversion is 0. The last column is 1 for versions 4
    // and 5 and 0 for the lower ones.
    struct Cas {
        const char *contingut;
        unsigned versio, subversio;
        int es4;
    } casos[] = {
        {"[VERSIO]\nVers=4\n", 1, 0, 0},
        {"[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=2\n", 5, 2, 1},
        {"[VERSIO]\nVersMetaDades=4\n", 4, 0, 1},
        {"[VERSIO]\nVersMetaDades=3\nSubVersMetaDades=x\n", 3, 0, 0},
        {"[VERSIO]\nVersMetaDades=abc\n", 0, 0, 0},
    };
    std::string dir = tvtest::NewFolder("versmd");
    int n = 0;
    for (const Cas &c : casos) {
        // A new name for each row (c0T.rel, c1T.rel and so on) keeps values read from an earlier
        // file from answering for this one.
        std::string rel = dir + "/c" + std::to_string(n++) + "T.rel";
        tvtest::WriteFile(rel, c.contingut);
        std::string w = tvtest::W(rel);
        EXPECT_EQ(DonaVersioMetadades(w.c_str()), c.versio) << c.contingut;
        EXPECT_EQ(DonaSubVersioMetadades(w.c_str()), c.subversio) << c.contingut;
        EXPECT_EQ(EsVersioMetadades4(w.c_str()), c.es4) << c.contingut;
    }
}

TEST(FMetadata, CanonicalExtensions)
{
    // Case and the leading dot do not matter on input, and the result is in lower case with a dot.
    // The "dv" forms map to their vector types and "doc" to ".img", but "jpeg" and "tiff" keep
    // their own spelling. An extension with no data type gives an empty text, not a null.
    const char *casos[][2] = {{"dvc", ".vec"}, {".VEC", ".vec"}, {"DVT", ".pnt"}, {"dva", ".arc"}, {".nod", ".nod"},
                              {"dvp", ".pol"}, {"doc", ".img"},  {"IMG", ".img"}, {".jpeg", ".jpeg"},
                              {"tiff", ".tiff"}, {"TIF", ".tif"}, {"ecw", ".ecw"}, {"rel", ""}, {"", ""}};
    for (auto &c : casos) EXPECT_STREQ(DonaExtensioDadesCanonica(c[0]), c[1]) << c[0];
}

TEST(FMetadata, SuffixesAndLanguages)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    // A reference into the record, so the slot changes below reach the functions that take md.
    IDIOMES_METADADES &i = md->metadades.idiomes;
    strcpy(i.idioma[0].codi, "cat");
    strcpy(i.idioma[1].codi, "eng");
    strcpy(i.idioma[2].codi, "spa");
    strcpy(i.idioma[3].codi, "eus");
    // Slot 0 has no suffix unless the flag asks for one. A language other than Catalan, English or
    // Spanish gets "_alt", not its own code.
    EXPECT_STREQ(DonaSufixIdioma(md, 0, 0), "");
    EXPECT_STREQ(DonaSufixIdioma(md, 0, SUFIX_IDIOMA_SLOT_0), "_cat");
    EXPECT_STREQ(DonaSufixIdioma(md, 1, 0), "_eng");
    EXPECT_STREQ(DonaSufixIdioma(md, 2, 0), "_spa");
    EXPECT_STREQ(DonaSufixIdioma(md, 3, 0), "_alt");
    i.slot_catala = 0;
    i.slot_angles = 1;
    i.slot_castella = i.slot_altre = SLOT_IDIOMA_ABSENT;
    EXPECT_EQ(EsMetadadesMonolingue(&md->metadades), 0);
    // The four codes are still filled in, so the answer of 1 comes from the slots: only one of
    // them is now present.
    i.slot_catala = i.slot_angles = SLOT_IDIOMA_ABSENT;
    i.slot_altre = 0;
    EXPECT_EQ(EsMetadadesMonolingue(&md->metadades), 1);

    EXPECT_EQ(EsLlenguaOficialUE("ENG"), 1);
    EXPECT_EQ(EsLlenguaOficialUE("swe"), 1);
    EXPECT_EQ(EsLlenguaOficialUE("cat"), 0);
    EXPECT_EQ(EsLlenguaOficialUE(nullptr), 0);

    struct Cas {
        char objectes;
        bool taula;
        const char *nom;
    } casos[] = {{'T', false, "point"}, {'N', false, "node"}, {'A', false, "line"}, {'A', true, "arc"},
                 {'P', false, "polygon"}, {'I', false, ""}, {0, false, ""}};
    // Only the address of this variable matters: a descriptor that is not null turns the name for
    // 'A' from "line" into "arc".
    int taula = 0;
    for (const Cas &c : casos) {
        md->VisioGeneral.objects = c.objectes;
        md->taula.TipusBD = BD_DBF;
        md->taula.descriptor = c.taula ? &taula : nullptr;
        EXPECT_STREQ(DonaNomTipusObjectes(md), c.nom) << c.objectes;
    }
    // Cleared before the record is freed, so that the release never meets a pointer to a local
    // variable.
    md->taula.descriptor = nullptr;
    AlliberaMetadades(md);
}

TEST(FMetadata, PlatformTexts)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    EXPECT_STREQ(DonaPlatformFullName(md), "");
    EXPECT_STREQ(DonaInstrumentShortName(md), "");
    // Once the block exists, its blank names read as "Unknown"; without it the texts were empty.
    md->VisioGeneral.AspectesTecnics.PlataformaInstrument = CreaInfoPlataformaInstrument();
    EXPECT_STREQ(DonaPlatformFullName(md), "Unknown platform");
    EXPECT_STREQ(DonaPlatformShortName(md), "Unknown");
    EXPECT_STREQ(DonaInstrumentFullName(md), "Unknown sensor");
    EXPECT_STREQ(DonaInstrumentShortName(md), "Unknown");
    strcpy(md->VisioGeneral.AspectesTecnics.PlataformaInstrument->PlatformFullName, "Landsat 8");
    EXPECT_STREQ(DonaPlatformFullName(md), "Landsat 8");
    AlliberaMetadades(md);
    EXPECT_STREQ(DonaPlatformFullName(nullptr), "");
}

TEST(FMetadata, CiclatListAndVerticalUnits)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    EXPECT_EQ(EsborraCiclatMetadades(md, 0), 0); // empty list
    at.nCiclat = 3;
    // One block of fixed-size paths from the C heap, because the function under test shortens the
    // list and finally leaves its pointer null.
    at.Ciclat = (char (*)[MIDA_CAMI_MD])calloc(3, MIDA_CAMI_MD);
    strcpy(at.Ciclat[0], "a.pol");
    strcpy(at.Ciclat[1], "b.pol");
    strcpy(at.Ciclat[2], "c.pol");
    // Removing index 1 moves "c.pol" down from index 2, so the order of the remaining files is
    // kept.
    EXPECT_EQ(EsborraCiclatMetadades(md, 1), 0);
    ASSERT_EQ(at.nCiclat, 2u);
    EXPECT_STREQ(at.Ciclat[1], "c.pol");
    // An index past the end changes nothing and still returns 0.
    EXPECT_EQ(EsborraCiclatMetadades(md, 5), 0);
    EXPECT_EQ(at.nCiclat, 2u);
    EXPECT_EQ(EsborraCiclatMetadades(md, 0), 0);
    // Taking out the last entry must also leave the pointer null, not just the count at 0.
    EXPECT_EQ(EsborraCiclatMetadades(md, 0), 0);
    EXPECT_EQ(at.nCiclat, 0u);
    EXPECT_EQ(at.Ciclat, nullptr);
    at.nCiclat = 1;
    at.Ciclat = (char (*)[MIDA_CAMI_MD])calloc(1, MIDA_CAMI_MD);
    // Unlike an index past the end, -1 does empty this list.
    EXPECT_EQ(EsborraCiclatMetadades(md, -1), 0);
    EXPECT_EQ(at.Ciclat, nullptr);

    EstableixUnitatsVerticals(md, "m");
    EXPECT_STREQ(md->SRVertical.unitats, "m");
    AlliberaMetadades(md);
}

} // namespace
