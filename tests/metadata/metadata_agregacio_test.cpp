// The aggregation sections of a REL (the datasets it belongs to) read and written back, and a Sheet's extent
// and place names taken from its polygons in the Cartographic Cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadata_agregacio.h"
#include "vector/LibTop.h"
#include "../rel/relfix.h"
#include "prova_res.h"
#include "tall_prova.h"
#include "testenv.h"

namespace {

const char *const kVersioAg = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";

// The polygons of the Cut: 0 the universe, 1 and 2 two sheets.
const ENVOLUPANT kPoligonsAg[3] = {{0, 30, 0, 25}, {0, 10, 0, 20}, {10, 30, 5, 25}};

class AgregacioMD : public ProvaMetadadesRes {
  protected:
    AgregacioMD() : ProvaMetadadesRes("agregacio_") {}
    void SetUp() override
    {
        ProvaMetadadesRes::SetUp();
        if (HasFatalFailure()) return;
        tallprova::EscriuTall(carpeta, "tall", {0, 30, 0, 25}, {std::begin(kPoligonsAg), std::end(kPoligonsAg)},
                              {{"1", "A1", "Nord"}, {"2", "AB", "Est  "}, {"1", "AB", "Oest"}, {"7", "ZZ", "Fora"}});
    }
    std::string RelAg(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        OblidaFitxerINI(r.c_str());
        return r;
    }
    // A Sheet of the Cut whose polygon code is codi, with the rest of its REL.
    std::string FullAg(const std::string &nom, const std::string &fitxer_tall, const std::string &codi,
                       const std::string &mes)
    {
        return RelAg(nom, std::string(kVersioAg) + "[METADADES]\nFileIdentifier=" + nom +
                              "\nMDIdiom=cat\nhierarchyLevel=006\nhierarchyLevelName=##Full##\n"
                              "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=" + fitxer_tall +
                              "\nassociationType=003\nEsRelDeTall=1\naggregateDataSetIdEntitat=" + codi + "\n" + mes);
    }
    std::string TextsAg()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

// The extent of a Sheet without EXTENT keys is that of its polygons in the Cut, with the extent flag 4, and
// its place name is theirs; keys in its REL win.
TEST_F(AgregacioMD, SheetExtentFromItsCut)
{
    const double U = 2.9e301;
    RelAg("altre.rel", std::string(kVersioAg) + "[METADADES]\nFileIdentifier=altre\n");
    struct Cas {
        const char *nom, *tall, *codi, *mes;
        ENVOLUPANT env;
        uint8_t flag;
        const char *nom_lloc, *missatges;
    } casos[] = {
        {"f1.rel", "tall.pol", "A1", "", {0, 10, 0, 20}, 4, "Nord", ""},
        {"f2.rel", "tall.pol", "AB", "", {0, 30, 0, 25}, 4, "Est - Oest", ""},
        {"f3.rel", "tall.pol", "QQ", "", {U, -U, U, -U}, 0, "", ""},
        {"f4.rel", "tall.pol", "ZZ", "", {U, -U, U, -U}, 0, "Fora", "Internal Graphic identifier >= Number of graphical objects\n"},
        {"f5.rel", "tall.pol", "A1", "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n", {1, 2, 3, 4}, 0, "Nord", ""},
        // The Cut named by its polygons' REL.
        {"f6.rel", "tallP.rel", "A1", "", {0, 10, 0, 20}, 4, "Nord", ""},
        // Shown for the extent and again for the place names.
        {"f7.rel", "altre.rel", "A1", "", {U, -U, U, -U}, 0, "",
         "The file that the Sheet indicates as the Cut must be a file of polygons and it is not (@altre.rel). It will be "
         "ignored.\nThe file that the Sheet indicates as the Cut must be a file of polygons and it is not (@altre.rel). "
         "It will be ignored.\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string rel = FullAg(c.nom, c.tall, c.codi, c.mes);
        METADADES_CAPA *md = nullptr;
        int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(r & MD_ERROR, 0) << TextsAg();
        const DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
        EXPECT_EQ(d.env.MinX, c.env.MinX);
        EXPECT_EQ(d.env.MaxX, c.env.MaxX);
        EXPECT_EQ(d.env.MinY, c.env.MinY);
        EXPECT_EQ(d.env.MaxY, c.env.MaxY);
        EXPECT_EQ(d.FlagEnv, c.flag);
        EXPECT_STREQ(d.geographicIdentifier[0], c.nom_lloc);
        std::string m = c.missatges;
        for (size_t p = m.find('@'); p != std::string::npos; p = m.find('@')) m.replace(p, 1, w + "\\");
        EXPECT_EQ(TextsAg(), m);
        ASSERT_EQ(md->identificacio.nAggregationInfo, 1u);
        const AGGREGATION_INFO &a = md->identificacio.AggregationInfo[0];
        EXPECT_EQ(a.associationType, 3);
        EXPECT_EQ(a.EsRelDeSerieOTall, 1);
        EXPECT_STREQ(a.aggregateDataSetIdEntitat, c.codi);
        AlliberaMetadades(md);
    }
}

// A Cut whose main table marks no entity field: message 1734 and the Sheet keeps its extent as read.
TEST_F(AgregacioMD, CutWithoutEntityField)
{
    RelAg("tallP.rel", std::string(kVersioAg) + "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=tall.arc\n"
                                                 "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n");
    EXPECT_EQ(DonaEnvolupantIdentificadorGeograficTall((w + "\\tall.pol").c_str(), "A1"), nullptr);
    EXPECT_EQ(TextsAg(), "It is necessary that the main table of the polygons Cut file has a field defined as a "
                         "Identifier of Entity to be able to link to it from the Sheet. The Cut metadata will be "
                         "ignored.\n");
    tvtest::ResetUser();
    EXPECT_EQ(DonaNomsIdentificadorGeograficTall((w + "\\tall.pol").c_str(), "A1"), nullptr);
    EXPECT_EQ(TextsAg(), "It is necessary that the main table of the polygons Cut file has a field defined as a "
                         "Identifier of Entity to be able to link to it from the Sheet. The Cut metadata will be "
                         "ignored.\n");
}

// Twenty long names fill the text to 1,023 characters, the last three "...".
TEST_F(AgregacioMD, LongNamesCutShort)
{
    std::vector<std::vector<std::string>> files;
    for (int i = 0; i < 20; i++) files.push_back({"1", "LL", std::string(59, char('a' + i))});
    tvtest::WriteFile(carpeta + "/tallP.dbf",
                      relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"CODI", 'C', 4}, {"NOM_FULL", 'C', 60}}, files));
    OblidaFitxerINI((w + "\\tallP.rel").c_str());
    const char *t = DonaNomsIdentificadorGeograficTall((w + "\\tall.pol").c_str(), "LL");
    ASSERT_NE(t, nullptr) << TextsAg();
    std::string s = t;
    EXPECT_EQ(s.size(), 1023u);
    EXPECT_EQ(s.substr(1020), "...");
    EXPECT_EQ(s.substr(0, 62), std::string(59, 'a') + " - ");
}

// The entries as read: a gap ends the sections, a blank or unreadable file is skipped, only the first Series keeps its flag, a code out of the list
// is unknown (message 398), a polygon file gives the identifiers of its "P.rel"; written back over a REL of
// five sections, three remain.
TEST_F(AgregacioMD, ReadAndWrittenBack)
{
    RelAg("serie.rel", std::string(kVersioAg) + "[METADADES]\nFileIdentifier=serie_id\n[IDENTIFICATION]\ncodeSpace=espai\n");
    RelAg("serie2.rel", std::string(kVersioAg) + "[METADADES]\nFileIdentifier=serie2_id\n[IDENTIFICATION]\ncode=S2\n");
    std::string capa = RelAg(
        "capaT.rel",
        std::string(kVersioAg) + "[METADADES]\nFileIdentifier=capa\nMDIdiom=cat\n[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=serie.rel\nassociationType=003\n"
                                 "EsRelDeSerie=1\ninitiativeType=002\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=serie2.rel\nassociationType=003\n"
                                 "EsRelDeSerie=1\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO3]\naggregateDatasetIdentifierFile=tall.pol\nassociationType=007\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO4]\naggregateDatasetIdentifierFile=\nassociationType=002\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO5]\naggregateDatasetIdentifierFile=no_hi_es.rel\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO7]\naggregateDatasetIdentifierFile=serie.rel\n");
    // The polygon file's REL gives its identifiers.
    RelAg("tallP.rel", std::string(kVersioAg) + "[METADADES]\nFileIdentifier=tall_id\n[OVERVIEW:ASPECTES_TECNICS]\n"
                                                 "ArcSource=tall.arc\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\nIdEntitat=CODI\n");
    METADADES_CAPA *md = nullptr;
    LlegeixMetadades(capa.c_str(), &md, nullptr, 0);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(TextsAg(), "Wrong value 007 in key associationType in section [IDENTIFICATION:AGGREGATION_INFO3] in file " +
                             capa + ". Ignored.\nCannot open " + w + "\\no_hi_es.rel file.\n\nValue in key "
                             "aggregateDatasetIdentifierFile in section [IDENTIFICATION:AGGREGATION_INFO5] in file " + capa + "\n");
    const IDENTIFICACIO_MD &id = md->identificacio;
    ASSERT_EQ(id.nAggregationInfo, 3u);
    struct Esperat {
        std::string fitxer, file_id, code, code_space;
        int tipus, flag, iniciativa;
    } esperats[] = {
        {w + "\\serie.rel", "serie_id", "serie_id", "espai", 3, 1, 2},
        {w + "\\serie2.rel", "serie2_id", "S2", "", 3, 0, 0},
        {w + "\\tall.pol", "tall_id", "tall_id", "", 0, 0, 0},
    };
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const AGGREGATION_INFO &a = id.AggregationInfo[i];
        EXPECT_EQ(a.aggregateDataset.Fitxer, esperats[i].fitxer);
        EXPECT_EQ(a.aggregateDataset.FileIdentifier, esperats[i].file_id);
        EXPECT_EQ(a.aggregateDataset.code, esperats[i].code);
        EXPECT_EQ(a.aggregateDataset.codeSpace, esperats[i].code_space);
        EXPECT_EQ(a.associationType, esperats[i].tipus);
        EXPECT_EQ(a.EsRelDeSerieOTall, esperats[i].flag);
        EXPECT_EQ(a.initiativeType, esperats[i].iniciativa);
    }
    uint32_t n = 0;
    AGGREGATION_INFO *marcades = nullptr;
    EXPECT_EQ(LlegeixInfoAgregacio(&n, &marcades, capa.c_str(), 2, 0, 1, 0), 0);
    EXPECT_EQ(n, 1u);
    free(marcades);

    ASSERT_EQ(EscriuMetadades(capa.c_str(), md, 0), 0) << TextsAg();
    AlliberaMetadades(md);
    OblidaFitxerINI(capa.c_str());
    std::string escrit = tvtest::ReadFile(carpeta + "/capaT.rel");
    // The sections after the third up to the last of the run that was there, and one more, are gone; one past
    // a gap is not the record's and stays.
    EXPECT_EQ(escrit.find("AGGREGATION_INFO4"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("AGGREGATION_INFO5"), std::string::npos) << escrit;
    EXPECT_NE(escrit.find("AGGREGATION_INFO7"), std::string::npos) << escrit;
    struct Clau {
        const char *seccio, *clau, *valor;
    } claus[] = {
        {"IDENTIFICATION:AGGREGATION_INFO1", "aggregateDatasetIdentifierFile", "serie.rel"},
        {"IDENTIFICATION:AGGREGATION_INFO1", "associationType", "003"},
        {"IDENTIFICATION:AGGREGATION_INFO1", "EsRelDeSerie", "1"},
        {"IDENTIFICATION:AGGREGATION_INFO1", "initiativeType", "002"},
        {"IDENTIFICATION:AGGREGATION_INFO2", "aggregateDatasetIdentifierFile", "serie2.rel"},
        {"IDENTIFICATION:AGGREGATION_INFO2", "EsRelDeSerie", "-"},
        {"IDENTIFICATION:AGGREGATION_INFO3", "aggregateDatasetIdentifierFile", "tall.pol"},
        {"IDENTIFICATION:AGGREGATION_INFO3", "associationType", "-"},
    };
    for (const Clau &k : claus) {
        char b[MAX_PATH];
        LlegeixCadenaINI(k.seccio, k.clau, "-", b, sizeof b, capa.c_str());
        EXPECT_STREQ(b, k.valor) << k.seccio << " " << k.clau;
    }
    OblidaFitxerINI(capa.c_str());
}

} // namespace
