// Reading a REL that belongs to a map series: the Multiseries named as its parent, the Sheet and the
// Series a layer-sheet belongs to, the language check across levels, and the wrong hierarchies that end
// with a message and a plain reading.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "general/ini.h"
#include "metadata/llegeixmd.h"
#include "refsys/cataleg_sr.h"
#include "testenv.h"

namespace {

const char *const kVersio = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";

class SerieMapes : public ::testing::Test {
  protected:
    tvtest::ResWorkFolder res;
    std::string carpeta, w;
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        carpeta = tvtest::NewFolder(std::string("serie_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        w = tvtest::W(carpeta);
    }
    void TearDown() override { AlliberaTaulesCatalegSR(); }
    // A REL of the given level, identifier and languages, with more sections after.
    std::string Rel(const std::string &nom, const char *codi_nivell, const char *nom_nivell, const std::string &id,
                    const std::string &mes, const char *idiomes = "cat,eng")
    {
        std::string text = std::string(kVersio) + "[METADADES]\nFileIdentifier=" + id + "\nMDIdiom=" + idiomes +
                           "\nhierarchyLevel=" + codi_nivell + "\nhierarchyLevelName=" + nom_nivell + "\n" + mes;
        // A polygon layer names the arcs it was built from.
        if (nom.size() > 5 && nom.compare(nom.size() - 5, 5, "P.rel") == 0)
            text += "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=" + nom.substr(0, nom.size() - 5) + ".arc\n";
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        OblidaFitxerINI(r.c_str());
        return r;
    }
    std::string Multiserie(const char *idiomes = "cat,eng")
    {
        return Rel("multi.rel", "006", "##Multiserie##", "multi_id", "[IDENTIFICATION]\ncode=MS\ncodeSpace=ICGC\n",
                   idiomes);
    }
    std::string Texts()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

std::string Agregacio(int n, const char *fitxer, const char *tipus)
{
    return "[IDENTIFICATION:AGGREGATION_INFO" + std::to_string(n) + "]\naggregateDatasetIdentifierFile=" + fitxer +
           "\nassociationType=" + tipus + "\nEsRelDeSerie=1\n";
}

TEST_F(SerieMapes, LayerSheetNamesEveryLevelAndInheritsItsOwn)
{
    std::string multi = Multiserie();
    std::string serie = Rel("serie.rel", "006", "##Serie##", "serie_id", "parentIdentifierFile1=multi.rel\n");
    std::string full = Rel("full.rel", "006", "##Full##", "full_id", "parentIdentifierFile1=multi.rel\n");
    // The Series entry comes first: the walk still finds the Sheet after it.
    std::string capa = Rel("capaP.rel", "005", "##CapaFull##", "capa_id",
                           "parentIdentifierFile1=multi.rel\n" + Agregacio(1, "serie.rel", "003") +
                               Agregacio(2, "full.rel", "002"));
    for (int flags : {0, LLEGEIX_MD_MANTE_COMPONENTS}) {
        tvtest::ResetUser();
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(capa.c_str(), &md, nullptr, flags), 0) << Texts();
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(Texts(), "");
        EXPECT_STREQ(md->FileIdentifier, "capa_id");
        EXPECT_EQ(md->VisioGeneral.objects, 'P');
        EXPECT_STREQ(md->parent.Fitxer, multi.c_str());
        EXPECT_STREQ(md->parent.FileIdentifier, "multi_id");
        EXPECT_STREQ(md->parent.code, "MS");
        EXPECT_STREQ(md->parent.codeSpace, "ICGC");
        ASSERT_NE(md->NomsComponents, nullptr);
        ASSERT_NE(md->Components, nullptr);
        const char *noms[] = {capa.c_str(), serie.c_str(), full.c_str(), multi.c_str()};
        const char *ids[] = {"capa_id", "serie_id", "full_id", "multi_id"};
        for (int i = 0; i < 4; i++) {
            EXPECT_STREQ(md->NomsComponents[i], noms[i]) << i;
            // The contents go after the inheritance unless the caller keeps them; the names stay.
            EXPECT_STREQ(md->Components[i].FileIdentifier, flags ? ids[i] : "") << i;
        }
        AlliberaMetadades(md);
    }
}

TEST_F(SerieMapes, SeriesWithParentSkipsTheAggregationWalk)
{
    std::string multi = Multiserie();
    Rel("full.rel", "006", "##Full##", "full_id", "");
    std::string serie = Rel("serie.rel", "006", "##Serie##", "serie_id",
                            "parentIdentifierFile1=multi.rel\n" + Agregacio(1, "full.rel", "002"));
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(serie.c_str(), &md, nullptr, LLEGEIX_MD_MANTE_COMPONENTS), 0) << Texts();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(Texts(), "");
    EXPECT_STREQ(md->FileIdentifier, "serie_id");
    EXPECT_STREQ(md->NomsComponents[0], "");
    EXPECT_STREQ(md->NomsComponents[1], serie.c_str());
    EXPECT_STREQ(md->NomsComponents[2], "");
    EXPECT_STREQ(md->NomsComponents[3], multi.c_str());
    EXPECT_STREQ(md->Components[3].FileIdentifier, "multi_id");
    AlliberaMetadades(md);
}

// A wrong hierarchy is reported once and the REL is read as a plain one.
TEST_F(SerieMapes, WrongHierarchiesEndInAPlainReading)
{
    Multiserie();
    Rel("serie.rel", "006", "##Serie##", "serie_id", "");
    struct Cas {
        const char *nom, *codi_nivell, *nom_nivell, *mes;
        std::string missatge; // the box's text with {w} for the folder
        const char *component_full;
    } casos[] = {
        {"tall.rel", "005", "##Tall##", "parentIdentifierFile1=multi.rel\n",
         "Hierarchical level Multiserie or Cut REL file of cannot have a parentIdentifierFile defined. It will be "
         "ignored.",
         nullptr},
        {"multi2.rel", "006", "##Multiserie##", "parentIdentifierFile1=multi.rel\n",
         "Hierarchical level Multiserie or Cut REL file of cannot have a parentIdentifierFile defined. It will be "
         "ignored.",
         nullptr},
        {"capa1P.rel", "005", "##CapaFull##", "parentIdentifierFile1=serie.rel\n",
         "The REL file indicated as parentIdentifierFile must be a \"Multiseries\" hierarchical level REL and it is "
         "not. It will be ignored.",
         nullptr},
        // A REL that names itself as its parent ends at once.
        {"capa2P.rel", "005", "##CapaFull##", "parentIdentifierFile1=capa2P.rel\n",
         "The REL file indicated as parentIdentifierFile must be a \"Multiseries\" hierarchical level REL and it is "
         "not. It will be ignored.",
         nullptr},
        {"capa3P.rel", "005", "##CapaFull##", "parentIdentifierFile1=absent.rel\n",
         "Cannot open {w}\\absent.rel (Multiseries) file. Ignored.", nullptr},
        {"rasterI.rel", "005", "##CapaFull##", "parentIdentifierFile1=multi.rel\n",
         "Metadata model for Map Series does not consider at the moment the option of incorporating raster files. "
         "The raster defines a parentIdentifierFile that will be ignored.",
         nullptr},
        // The Sheet named by the layer-sheet is itself: not a Sheet, so its slot stays empty.
        {"capa4P.rel", "005", "##CapaFull##",
         "parentIdentifierFile1=multi.rel\n[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=capa4P.rel\n"
         "associationType=002\nEsRelDeSerie=1\n",
         "The aggregated information that defines \"Sheet\" must be a \"Sheet\" hierarchical level REL and it is not. "
         "It will be ignored.",
         ""},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string rel = Rel(c.nom, c.codi_nivell, c.nom_nivell, "propi_id", c.mes);
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << c.nom;
        ASSERT_NE(md, nullptr) << c.nom;
        std::string esperat = c.missatge;
        if (size_t p = esperat.find("{w}"); p != std::string::npos) esperat.replace(p, 3, w);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.nom << ": " << Texts();
        EXPECT_EQ(tvtest::User().boxes[0].text, esperat) << c.nom;
        EXPECT_STREQ(md->FileIdentifier, "propi_id") << c.nom;
        if (c.component_full) {
            ASSERT_NE(md->NomsComponents, nullptr);
            EXPECT_STREQ(md->NomsComponents[2], c.component_full) << c.nom;
            EXPECT_STREQ(md->NomsComponents[0], rel.c_str()) << c.nom;
        } else {
            // A raster keeps the parent it names, but no level is read for it.
            if (std::string(c.nom) != "rasterI.rel") {
                EXPECT_STREQ(md->parent.Fitxer, "") << c.nom;
            }
            EXPECT_TRUE(!md->NomsComponents || !md->NomsComponents[0][0]) << c.nom;
        }
        AlliberaMetadades(md);
    }
}

TEST_F(SerieMapes, FailuresThatEndTheReading)
{
    Multiserie("spa");
    struct Cas {
        const char *nom, *idiomes, *mes;
        int resposta; // 0: no box asks
        int resultat;
        bool amb_record;
    } casos[] = {
        // Languages that differ from the Multiseries': No stops the reading without a record, Yes takes them.
        {"capa1P.rel", "cat,eng", "", IDNO, MD_NO_LLEGIT | MD_ERROR, false},
        {"capa2P.rel", "cat,eng", "", IDYES, 0, true},
        // A Sheet file that cannot be opened.
        {"capa3P.rel", "spa", "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=cap.rel\n"
                              "associationType=002\nEsRelDeSerie=1\n",
         0, MD_NO_LLEGIT | MD_ERROR, true},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        if (c.resposta) tvtest::User().QueueAnswer(c.resposta);
        std::string rel = Rel(c.nom, "005", "##CapaFull##", "capa_id", "parentIdentifierFile1=multi.rel\n" + std::string(c.mes), c.idiomes);
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), c.resultat) << c.nom << ": " << Texts();
        EXPECT_EQ(md != nullptr, c.amb_record) << c.nom;
        // The missing Sheet is reported when the layer's aggregation entries are read, then by the hierarchy.
        ASSERT_EQ(tvtest::User().boxes.size(), c.resposta ? 1u : 2u) << c.nom << ": " << Texts();
        if (!c.resposta) {
            EXPECT_EQ(tvtest::User().boxes[0].text,
                      "Cannot open " + w + "\\cap.rel file.\n\nValue in key aggregateDatasetIdentifierFile in section "
                      "[IDENTIFICATION:AGGREGATION_INFO1] in file " + rel);
            EXPECT_EQ(tvtest::User().boxes[1].text,
                      "This program cannot consider '" + w + "\\cap.rel' as a valid file name.");
        }
        if (md && c.resposta == IDYES) {
            EXPECT_STREQ(md->metadades.idiomes.idioma[0].codi, "spa") << c.nom;
        }
        AlliberaMetadades(md);
    }
}

} // namespace
