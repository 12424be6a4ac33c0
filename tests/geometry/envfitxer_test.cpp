// The envelope of a data file from its documentation: the REL roads of rasters and vectors, the older
// documentation files, and the writer of a REL's extent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ajuts_envfitxer.h"
#include "metadata/docdvc.h"

namespace {

using envtest::EnvolupantFitxer;
using envtest::Env4;
using envtest::EsperaEnvolupant;
using envtest::kInd;
using envtest::kV4;

TEST_F(EnvolupantFitxer, BandFileRoadTakesGlobalThenPlainThenSize)
{
    tvtest::WriteFile(dir + "/r.img", "x");
    struct Cas {
        const char *extent;
        Env4 esperat;
    } casos[] = {
        {"MinXGlobal=1\r\nMinX=2\r\nMaxX=10\r\n", {1, 10, 0, 7}},
        {"MinX=2\r\nMaxXGlobal=30\r\nMaxX=10\r\nMinY=-4\r\nMaxY=9\r\n", {2, 30, -4, 9}},
        // Values that stand for no value fall through to the next source; 1e301 is a value.
        {"MinX=-2.9e301\r\n", {0, 5, 0, 7}},
        {"MinX=2.9e301\r\n", {0, 5, 0, 7}},
        {"MinX=inf\r\n", {0, 5, 0, 7}},
        {"MinX=1e301\r\n", {1e301, 5, 0, 7}},
    };
    for (const Cas &c : casos) {
        Rel("rI.rel", std::string(kV4) + "[EXTENT]\r\n" + c.extent +
                          "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=5\r\nrows=7\r\n");
        ENVOLUPANT e;
        EXPECT_EQ(CalculaEnvolupantRaster(&e, P("r.img").c_str()), 0) << c.extent;
        EsperaEnvolupant(e, c.esperat, c.extent);
    }
    // A bmp, a path without extension and an unknown extension all use the ".img" REL name; a gif its own
    // "I.rel"; a ".qxzx" is no package to this routine.
    Rel("rI.rel", std::string(kV4) + "[EXTENT]\r\nMinX=3\r\nMaxX=4\r\nMinY=5\r\nMaxY=6\r\n");
    for (const char *nom : {"r.bmp", "r", "r.qxzx", "r.gif"}) {
        ENVOLUPANT e;
        EXPECT_EQ(CalculaEnvolupantRaster(&e, P(nom).c_str()), 0) << nom;
        EsperaEnvolupant(e, {3, 4, 5, 6}, nom);
        EXPECT_EQ(CalculaEnvolupantFitxer(&e, P(nom).c_str()), 0) << nom;
        EsperaEnvolupant(e, {3, 4, 5, 6}, nom);
    }
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
    // No size and no extent: the maxima stay undefined.
    Rel("rI.rel", kV4);
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantRaster(&e, P("r.img").c_str()), 0);
    EsperaEnvolupant(e, {0, kInd, 0, kInd}, "no extent");
}

TEST_F(EnvolupantFitxer, BandFileRoadWithoutCurrentRelReadsTheOldDocumentation)
{
    tvtest::WriteFile(dir + "/v.img", std::string(6, '\0'));
    tvtest::WriteFile(dir + "/v.doc", "file title  : v\r\ndata type   : byte\r\nfile type   : binary\r\ncolumns     : 3\r\n"
                                      "rows        : 2\r\nref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\n"
                                      "min. X      : 10\r\nmax. X      : 40\r\nmin. Y      : -5\r\nmax. Y      : 15\r\n"
                                      "pos'n error : unknown\r\nresolution  : 10\r\nmin. value  : 0\r\nmax. value  : 5\r\n"
                                      "value units : classes\r\nvalue error : unknown\r\nflag value  : none\r\n"
                                      "flag def'n  : none\r\nlegend cats : 0\r\n");
    // An old REL counts as none.
    Rel("vI.rel", "[EXTENT]\r\nMinX=1\r\n");
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantRaster(&e, P("v.img").c_str()), 0) << geotest::DarreraCaixa();
    EsperaEnvolupant(e, {10, 40, -5, 15}, "v.doc");

    // Neither: message 4 naming the path without its extension, the envelope empty.
    geotest::IniciaCaixes();
    EXPECT_EQ(CalculaEnvolupantRaster(&e, P("cap.img").c_str()), 1);
    EsperaEnvolupant(e, {kInd, -kInd, kInd, -kInd}, "none");
    ASSERT_FALSE(geotest::Caixes().empty());
    EXPECT_NE(geotest::DarreraCaixa().find("Cannot open metadata file.\n -> " + P("cap")), std::string::npos)
        << geotest::DarreraCaixa();
}

TEST_F(EnvolupantFitxer, VectorRoadTakesGlobalThenPlainKeys)
{
    struct Cas {
        const char *nom, *rel, *text;
        Env4 esperat;
    } casos[] = {
        {"a.arc", "aA.rel", "[EXTENT]\r\nMinXGlobal=1\r\nMinX=2\r\nMaxX=10\r\nMinY=3\r\nMaxYGlobal=8\r\nMaxY=4\r\n",
         {1, 10, 3, 8}},
        {"p.pol", "pP.rel", "[EXTENT]\r\nMinX=-1\r\nMaxX=1\r\n", {-1, 1, kInd, -kInd}},
        // No EXTENT section: the empty envelope, still result 0.
        {"t.pnt", "tT.rel", "", {kInd, -kInd, kInd, -kInd}},
        {"n.nod", "nN.rel", "[EXTENT]\r\nMinY=-2.9e301\r\nMaxY=7\r\n", {kInd, -kInd, -kInd, 7}},
    };
    for (const Cas &c : casos) {
        Rel(c.rel, std::string(kV4) + c.text);
        ENVOLUPANT e;
        EXPECT_EQ(CalculaEnvolupantVector(&e, P(c.nom).c_str()), 0) << c.nom;
        EsperaEnvolupant(e, c.esperat, c.nom);
        EXPECT_EQ(CalculaEnvolupantFitxer(&e, P(c.nom).c_str()), 0) << c.nom;
        EsperaEnvolupant(e, c.esperat, c.nom);
    }
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
    // No REL and no documentation: message 4 with the path, the envelope empty.
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantVector(&e, P("sense.arc").c_str()), 1);
    EsperaEnvolupant(e, {kInd, -kInd, kInd, -kInd}, "sense.arc");
    EXPECT_NE(geotest::DarreraCaixa().find("Cannot open metadata file.\n -> " + P("sense.arc")), std::string::npos)
        << geotest::DarreraCaixa();
}

TEST_F(EnvolupantFitxer, WritingLeavesOnlyThePlainKeys)
{
    Rel("wA.rel", std::string(kV4) + "[EXTENT]\r\nMinXGlobal=1\r\nMinX=2\r\nMaxXGlobal=3\r\nMinYGlobal=4\r\n"
                                     "MaxYGlobal=5\r\nMaxY=6\r\n");
    const ENVOLUPANT e{12.5, 400000, -0.25, 4600000.125};
    EXPECT_EQ(EscriuExtentAREL(&e, P("w.arc").c_str()), 0);
    const std::string rel = P("wA.rel");
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    const std::string t = tvtest::ReadFile(dir + "/wA.rel");
    EXPECT_EQ(t.find("Global"), std::string::npos) << t;
    for (const char *k : {"MinX=12.5", "MaxX=400000", "MinY=-0.25", "MaxY=4600000.125"})
        EXPECT_NE(t.find(k), std::string::npos) << k << "\n" << t;
    ENVOLUPANT l;
    OblidaFitxerINI(rel.c_str());
    EXPECT_EQ(CalculaEnvolupantVector(&l, P("w.arc").c_str()), 0);
    EsperaEnvolupant(l, {12.5, 400000, -0.25, 4600000.125}, "read back");
    // Nothing to write into: message 4.
    EXPECT_EQ(EscriuExtentAREL(&e, P("cap.arc").c_str()), 1);
    EXPECT_NE(geotest::DarreraCaixa().find("Cannot open metadata file."), std::string::npos) << geotest::DarreraCaixa();
}

TEST_F(EnvolupantFitxer, OldVectorDocumentationIsReadAndRewritten)
{
    // The reference-system catalogue the documentation writer looks the system up in.
    tvtest::ResWorkFolder res;
    DOC_VECTOR *d = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
    AssignaTitolDocVector(d, "Roads");
    strcpy(d->TipusId, "integer");
    d->CodiTipusId = 2;
    d->TipusFitxer = FITXER_DOC_ASCII;
    strcpy(d->SistemaReferencia, "plane");
    strcpy(d->UnitatsReferencia, "m");
    d->UnitatDistancia = 1;
    d->MinX = 10.5, d->MaxX = 20.25, d->MinY = -3, d->MaxY = 7;
    strcpy(d->ErrorPosicio, "unknown");
    strcpy(d->resolucio, "unknown");
    strcpy(d->tolerancia, "unknown");
    ASSERT_EQ(EscriuDocVector(d, P("o.arc").c_str(), nullptr), 0);
    AlliberaDocVector(d);
    // An old REL beside it counts as none.
    Rel("oA.rel", "[EXTENT]\r\nMinX=1\r\n");
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantVector(&e, P("o.arc").c_str()), 0) << geotest::DarreraCaixa();
    EsperaEnvolupant(e, {10.5, 20.25, -3, 7}, "o.dva");
    const ENVOLUPANT nou{1.5, 2.5, 3.5, 4.5};
    EXPECT_EQ(EscriuExtentAREL(&nou, P("o.arc").c_str()), 0) << geotest::DarreraCaixa();
    DOC_VECTOR *r = LlegeixDocVector(P("o.arc").c_str(), nullptr, 0);
    ASSERT_NE(r, nullptr) << geotest::DarreraCaixa();
    EXPECT_EQ(r->MinX, 1.5);
    EXPECT_EQ(r->MaxX, 2.5);
    EXPECT_EQ(r->MinY, 3.5);
    EXPECT_EQ(r->MaxY, 4.5);
    EXPECT_STREQ(r->titol, "Roads");
    AlliberaDocVector(r);
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();
}

} // namespace
