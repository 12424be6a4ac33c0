// The file-set interface of the editing operations: opens that nest and leave the caller's files open, the
// checks of an open (extension, version, agreement with a loaded structure), a point against one polygon;
// and the widening of a table column before a number is written into it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ajuts_gira.h"
#include "dbf/CapcaDBF.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/girapol.h"

namespace {

class Girapol : public giratest::CarpetaGira {
  protected:
    Girapol() : CarpetaGira("girapol") {}
    void SetUp() override
    {
        CarpetaGira::SetUp();
        FesCapa("g", giratest::Xarxa(9, 2), &arcs, &pol);
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
    }
    void TearDown() override
    {
        for (FILE **f : {&c.Pol.Fitxer, &c.Arc.Fitxer, &c.Nod.Fitxer, &c.Pnt.Fitxer})
            if (*f) fclose(*f);
        CarpetaGira::TearDown();
    }
    std::string arcs, pol;
    CONJUNT_FITXERS_VECTOR c{};
};

} // namespace

TEST_F(Girapol, NestedOpensLeaveTheCallersFilesOpen)
{
    EXPECT_EQ(std::string(c.Nod.NomFitxer), arcs + ".nod");
    PETICIO_OBERTURA fora, dins;
    InicialitzaPeticioObertura(&fora);
    fora.ExigeixEstructura = 0;
    ASSERT_EQ(ObreConjuntFitxersVector(&c, nullptr, &fora), 0) << Caixes();
    EXPECT_EQ(fora.ObertAqui[SLOT_CONJUNT_ARC], 1);
    FILE *arc = c.Arc.Fitxer;
    InicialitzaPeticioObertura(&dins);
    dins.ExigeixEstructura = 0;
    strcpy(dins.Mode[SLOT_CONJUNT_ARC], "rb");
    ASSERT_EQ(ObreConjuntFitxersVector(&c, nullptr, &dins), 0);
    EXPECT_EQ(c.Arc.Fitxer, arc);
    for (int i = 0; i < 4; i++) EXPECT_EQ(dins.ObertAqui[i], 0) << i;
    TancaConjuntFitxersVector(&c, &dins);
    EXPECT_NE(c.Arc.Fitxer, nullptr);
    EXPECT_NE(c.Pol.Fitxer, nullptr);
    TancaConjuntFitxersVector(&c, &fora);
    EXPECT_EQ(c.Arc.Fitxer, nullptr);
    EXPECT_EQ(c.Pol.Fitxer, nullptr);
    EXPECT_EQ(c.Nod.Fitxer, nullptr);
}

TEST_F(Girapol, AReadOnlySlotIsReopenedForUpdateAndStaysTheCallers)
{
    strcpy(c.Arc.ModeObertura, "rb");
    PETICIO_OBERTURA fora, dins;
    InicialitzaPeticioObertura(&fora);
    fora.ExigeixEstructura = 0;
    strcpy(fora.Mode[SLOT_CONJUNT_ARC], "rb");
    ASSERT_EQ(ObreConjuntFitxersVector(&c, nullptr, &fora), 0);
    InicialitzaPeticioObertura(&dins);
    dins.ExigeixEstructura = 0;
    ASSERT_EQ(ObreConjuntFitxersVector(&c, nullptr, &dins), 0);
    EXPECT_STREQ(c.Arc.ModeObertura, "r+b");
    EXPECT_EQ(dins.ObertAqui[SLOT_CONJUNT_ARC], 0);
    TancaConjuntFitxersVector(&c, &dins);
    EXPECT_NE(c.Arc.Fitxer, nullptr);
    TancaConjuntFitxersVector(&c, &fora);
    EXPECT_EQ(c.Arc.Fitxer, nullptr);
}

TEST_F(Girapol, SetsWithoutPolygonsOrArcs)
{
    CONJUNT_FITXERS_VECTOR s;
    InicialitzaConjuntFitxersVector(&s, nullptr, (arcs + ".arc").c_str(), nullptr);
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    p.ExigeixEstructura = 0;
    ASSERT_EQ(ObreConjuntFitxersVector(&s, nullptr, &p), 0);
    EXPECT_EQ(s.Pol.Fitxer, nullptr);
    TancaConjuntFitxersVector(&s, &p);
    InicialitzaConjuntFitxersVector(&s, nullptr, nullptr, nullptr);
    EXPECT_EQ(s.Nod.NomFitxer[0], '\0');
    InicialitzaPeticioObertura(&p);
    p.ExigeixEstructura = 0;
    EXPECT_EQ(ObreConjuntFitxersVector(&s, nullptr, &p), 1);
    EXPECT_NE(Caixes().find("Unexpected error"), std::string::npos) << Caixes();
    // A structure demanded and not given.
    tvtest::ResetUser();
    InicialitzaPeticioObertura(&p);
    EXPECT_EQ(ObreConjuntFitxersVector(&c, nullptr, &p), 1);
    EXPECT_NE(Caixes().find("Unexpected error"), std::string::npos) << Caixes();
}

TEST_F(Girapol, AWrongExtensionClosesWhatTheCallOpened)
{
    std::filesystem::copy_file(arcs + ".arc", dir + "/x.dat");
    strcpy(c.Arc.NomFitxer, (dir + "/x.dat").c_str());
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    p.ExigeixEstructura = 0;
    EXPECT_EQ(ObreConjuntFitxersVector(&c, nullptr, &p), 1);
    EXPECT_NE(Caixes().find("Wrong file extension"), std::string::npos) << Caixes();
    EXPECT_EQ(c.Pol.Fitxer, nullptr);
    EXPECT_EQ(c.Arc.Fitxer, nullptr);
}

TEST_F(Girapol, Version12AndAStructureThatDisagreesAreRefused)
{
    std::string b = tvtest::ReadFile(arcs + ".arc");
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    ASSERT_EQ(ObreConjuntFitxersVector(&c, &e, &p), 0) << Caixes();
    TancaConjuntFitxersVector(&c, &p);
    // A structure with Z records against a 2-D arc file.
    REGISTRE_Z *z = static_cast<REGISTRE_Z *>(calloc(e.NArcs, sizeof(REGISTRE_Z)));
    e.ZArcs = z;
    InicialitzaPeticioObertura(&p);
    EXPECT_EQ(ObreConjuntFitxersVector(&c, &e, &p), 1);
    EXPECT_NE(Caixes().find("has been modified"), std::string::npos) << Caixes();
    EXPECT_NE(Caixes().find("Cannot continue."), std::string::npos) << Caixes();
    EXPECT_EQ(c.Pol.Fitxer, nullptr);
    AlliberaEstructuraTopologica(&e);
    tvtest::ResetUser();
    b[6] = '2';
    tvtest::WriteFile(arcs + ".arc", b);
    InicialitzaPeticioObertura(&p);
    p.ExigeixEstructura = 0;
    EXPECT_EQ(ObreConjuntFitxersVector(&c, nullptr, &p), 1);
    EXPECT_NE(Caixes().find("Unsupported version"), std::string::npos) << Caixes();
}

TEST_F(Girapol, PointAgainstOnePolygon)
{
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    // The polygon whose envelope holds (0.5, 0.5): the cell at the corner, whose edges at x = 0 and y = 0
    // are straight.
    uint32_t k = 0;
    for (uint32_t i = 1; i < e.NPoligons; i++)
        if (e.Poligons[i].envolupant.MinX <= 0 && e.Poligons[i].envolupant.MinY <= 0) k = i;
    ASSERT_NE(k, 0u);
    const PUNT_2D dins{0.5, 0.5}, vora{0.0, 1.0}, fora{-0.5, 0.5}, lluny{1000, 1000};
    EXPECT_EQ(PuntDinsPoligonDeCapa(&c, &e, k, &dins, 0), PUNT_DINS_POLIGON_CAPA);
    // On the boundary, and on the envelope's edge: inside the envelope only with a tolerance.
    EXPECT_EQ(PuntDinsPoligonDeCapa(&c, &e, k, &vora, 0), PUNT_FORA_POLIGON_CAPA);
    EXPECT_EQ(PuntDinsPoligonDeCapa(&c, &e, k, &vora, 1e-9), PUNT_SOBRE_VORA_POLIGON_CAPA);
    // On the widened envelope's edge: outside without reading the rings.
    EXPECT_EQ(PuntDinsPoligonDeCapa(&c, &e, k, &fora, 0.5), PUNT_FORA_POLIGON_CAPA);
    EXPECT_EQ(PuntDinsPoligonDeCapa(&c, &e, k, &lluny, 0), PUNT_FORA_POLIGON_CAPA);
    EXPECT_EQ(c.Arc.Fitxer, nullptr);
    AlliberaEstructuraTopologica(&e);
}

// A value one digit wider than its field: the column one byte wider in the file and in the caller's
// images, the old value one more blank ahead; a value that fits changes nothing but the written value.
TEST_F(Girapol, AColumnIsWidenedBeforeAWiderNumber)
{
    BD_TAULA bd;
    BDXP *t = ObreTaulaDBFDeCapa((arcs + ".arc").c_str(), nullptr, &bd);
    ASSERT_NE(t, nullptr) << Caixes();
    uint32_t node_fi;
    ASSERT_EQ(DonaIndexsCampsArcs(&bd, nullptr, nullptr, &node_fi, nullptr, nullptr), 0);
    ASSERT_LT(node_fi, t->ncamps);
    const uint32_t w = t->Camp[node_fi].BytesPerCamp, off = t->Camp[node_fi].BytesAcumulats, mida = t->BytesPerRegistre;
    ASSERT_LT(w, 10u);
    char *imatge = static_cast<char *>(malloc(mida));
    memset(imatge, 'x', mida);
    memcpy(imatge + off, std::string(w - 1, ' ').append("7").c_str(), w);
    char *imatges[1] = {imatge};
    uint32_t eixamplat = 0;
    uint32_t valor = 1;
    for (uint32_t i = 0; i < w; i++) valor *= 10; // w + 1 digits
    ASSERT_EQ(AsseguraAmpladaCamp(t, node_fi, valor, 1, imatges, &eixamplat, 0), 1) << Caixes();
    EXPECT_EQ(eixamplat, 1u);
    EXPECT_EQ(t->Camp[node_fi].BytesPerCamp, w + 1);
    EXPECT_EQ(t->BytesPerRegistre, mida + 1);
    EXPECT_EQ(std::string(imatges[0] + off, w + 1), std::string(w, ' ') + "7");
    EXPECT_EQ(imatges[0][mida], 'x');
    // The file says the same, read byte by byte.
    const std::string b = tvtest::ReadFile(arcs + "A.dbf");
    EXPECT_EQ(uint8_t(b[10]) | (uint8_t(b[11]) << 8), int(mida + 1));
    // A value that fits: written right-aligned, nothing widened.
    eixamplat = 0;
    ASSERT_EQ(AsseguraAmpladaCamp(t, node_fi, 42, 1, imatges, &eixamplat, 1), 1);
    EXPECT_EQ(eixamplat, 0u);
    EXPECT_EQ(std::string(imatges[0] + off, w + 1), std::string(w - 1, ' ') + "42");
    // A field beyond the last: nothing done.
    EXPECT_EQ(AsseguraAmpladaCamp(t, t->ncamps, 1, 1, imatges, nullptr, 1), 1);
    free(imatges[0]);
    AlliberaBD(&bd);
}
