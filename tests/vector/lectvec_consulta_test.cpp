// Whole-file questions of ASCII vector files and the index of point files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/lectvec.h"

namespace {

// Each test writes the few lines it needs into the fixture's folder, puts one question to the
// reader and checks the returned value together with the text of the message boxes that Caixes()
// gives back. Functions that take a file name get the path from Fitxer; those that take an open
// stream get it from Obre, and the test closes it.
class ConsultaVec : public vectest::Carpeta {
protected:
    ConsultaVec() : Carpeta("consultavec") {}
    std::string Fitxer(const std::string &nom, const std::string &bytes)
    {
        tvtest::WriteFile(dir + "/" + nom, bytes);
        return tvtest::W(dir + "/" + nom);
    }
    // Opened in binary mode, so the reader meets the line ends just as the test spelled them.
    FILE *Obre(const std::string &nom, const std::string &bytes)
    {
        Fitxer(nom, bytes);
        return fopen((dir + "/" + nom).c_str(), "rb");
    }
};

TEST_F(ConsultaVec, DecimalsOfTheFirstVertex)
{
    // r is the larger decimal count of X and Y: 12.125 has three and 4.5 has one, so 3. Later
    // vertices don't count (1.5 in the second case), nor does Z (3.1234 in the third). It is -1
    // when the first vertex is absent or has a single number.
    struct Cas {
        const char *bytes;
        int r;
    } casos[] = {{"a 2\n12.125 4.5\n1 1\n0 0\n", 3}, {"a 2\n12 4\n1.5 1\n0 0\n", 0}, {"a 1\n1.5 2.25 3.1234\n0 0\n", 2},
                 {"0 0\n", -1}, {"a 1\n7\n0 0\n", -1}, {"a 1\n", -1}};
    for (auto &c : casos) {
        FILE *f = Obre("d.vec", c.bytes);
        ASSERT_NE(f, nullptr);
        fgetc(f); // the query starts from the beginning wherever the stream stands
        EXPECT_EQ(DonaDecimalsFitxerVec(f), c.r) << c.bytes;
        fclose(f);
    }
}

TEST_F(ConsultaVec, IdentifiersSortedAndDistinct)
{
    // river comes twice but is listed once. The blanks before lake belong to the identifier, and
    // they put it first because a space sorts before letters.
    FILE *f = Obre("i.vec", "river 2\n0 0\n1 1\n  lake 1\n2 2\nriver 1\n3 3\nAlpha 1\n4 4\n0 0\n");
    char **l = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(LlistaIdentificadorsVec(f, &l, &n), 1);
    fclose(f);
    std::vector<std::string> ids(l, l + n);
    EXPECT_EQ(ids, (std::vector<std::string>{"  lake", "Alpha", "river"}));
    // The caller owns both the strings and the array that holds them, so each string goes before
    // the array.
    for (uint32_t i = 0; i < n; i++) free(l[i]);
    free(l);
    ASSERT_EQ(LlistaIdentificadorsFitxerVec(Fitxer("e.vec", "0 0\n").c_str(), &l, &n), 1);
    EXPECT_EQ(n, 0u);
    free(l);
    EXPECT_EQ(Caixes(), "");
    // Three vertices are announced, so "0 0" stands where the first is expected and the file ends
    // too soon: the result is 0, with a message and a null list.
    EXPECT_EQ(LlistaIdentificadorsFitxerVec(Fitxer("t.vec", "a 3\n0 0\n").c_str(), &l, &n), 0);
    EXPECT_NE(Caixes().find("Error reading file."), std::string::npos);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(LlistaIdentificadorsFitxerVec(tvtest::W(dir + "/absent.vec").c_str(), &l, &n), 0);
}

TEST_F(ConsultaVec, RangesWithAndWithoutZ)
{
    // NODATA must stay out of the Z range: the two real heights, 10 and -4, give -4 to 10.
    FILE *f = Obre("r.vec", "a 2\n5 -1 10\n-2 3 NODATA\nb 1\n1 1 -4\n0 0\n");
    double x0, x1, y0, y1, z0, z1;
    ASSERT_EQ(DonaAmbitVec(f, &x0, &x1, &y0, &y1, &z0, &z1), 0);
    EXPECT_EQ(x0, -2);
    EXPECT_EQ(x1, 5);
    EXPECT_EQ(y0, -1);
    EXPECT_EQ(y1, 3);
    EXPECT_EQ(z0, -4);
    EXPECT_EQ(z1, 10);
    // Asked on the same stream with no rewind in between, so the answer can't depend on where the
    // previous query left it.
    ASSERT_EQ(DonaRangZVec(f, &z0, &z1), 0);
    EXPECT_EQ(z0, -4);
    fclose(f);
    f = Obre("s.vec", "a 2\n5 -1\n-2 3\n0 0\n");
    // Null pointers are accepted for the limits a caller doesn't want, here those of Y.
    ASSERT_EQ(DonaAmbitVec(f, &x0, &x1, nullptr, nullptr, &z0, &z1), 0);
    EXPECT_EQ(x1, 5);
    EXPECT_EQ(z0, 2.9e301); // no Z: the empty range
    EXPECT_EQ(z1, -2.9e301);
    fclose(f);
    // In turn: a Z on one vertex but not on the next, a feature one vertex short, and a file
    // without its closing "0 0". The first is refused even though this call asks for no Z.
    for (const char *dolent : {"a 2\n5 -1 1\n-2 3\n0 0\n", "a 2\n5 -1\n", "a 1\n1 1\n"}) {
        f = Obre("u.vec", dolent);
        EXPECT_EQ(DonaAmbitVec(f, &x0, &x1, &y0, &y1, nullptr, nullptr), 1) << dolent;
        fclose(f);
    }
}

TEST_F(ConsultaVec, WholeFileScans)
{
    std::string cami = Fitxer("w.vec", "first road 4\n0 0\n1 0\n1 1\n0 1\nb 6\n5 5\n4 5\n3 5\n2 5\n1 5\n0 5\n0 0\n");
    uint32_t nv, ne;
    uint8_t llarg;
    ASSERT_TRUE(CompteVertexsFitxerVec(cami.c_str(), &nv, &ne, &llarg));
    EXPECT_EQ(nv, 10u);
    EXPECT_EQ(ne, 2u);
    EXPECT_EQ(llarg, 10); // "first road"
    ASSERT_TRUE(CompteVertexsFitxerVec(cami.c_str(), &nv, nullptr, nullptr));
    EXPECT_EQ(nv, 10u);

    int64_t n;
    int32_t nh;
    char **caps;
    // The vertices of both features share one array in file order, so v[9] is the last vertex of
    // b. The identifiers come in a separate array, one for each feature, and the caller frees
    // everything.
    PUNT_2D *v = LlegeixVertexsFitxerVec(cami.c_str(), &n, &nh, &caps);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(n, 10);
    EXPECT_EQ(v[9].x, 0);
    EXPECT_EQ(v[9].y, 5);
    ASSERT_EQ(nh, 2);
    EXPECT_STREQ(caps[0], "first road");
    EXPECT_STREQ(caps[1], "b");
    for (int i = 0; i < nh; i++) free(caps[i]);
    free(caps);
    free(v);
    v = LlegeixVertexsFitxerVec(cami.c_str(), &n, nullptr, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(n, 10);
    free(v);
    // A null result has two meanings that only n tells apart: -1 for a file with no features,
    // which shows no message, and 0 for a failed read, which does.
    EXPECT_EQ(LlegeixVertexsFitxerVec(Fitxer("z.vec", "0 0\n").c_str(), &n, nullptr, nullptr), nullptr);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(LlegeixVertexsFitxerVec(Fitxer("c.vec", "a 3\n0 0\n").c_str(), &n, nullptr, nullptr), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_NE(Caixes().find("Error reading original file."), std::string::npos);
    EXPECT_FALSE(CompteVertexsFitxerVec(tvtest::W(dir + "/c.vec").c_str(), &nv, &ne, &llarg));
    // A count far beyond the file reserves nothing ahead of its lines.
    EXPECT_EQ(LlegeixVertexsFitxerVec(Fitxer("h.vec", "a 4000000000\n0 0\n").c_str(), &n, nullptr, nullptr), nullptr);

    PUNT_2D m;
    // The mean runs over all ten vertices, not feature by feature: X adds up to 2 + 15 = 17 and Y
    // to 2 + 30 = 32.
    ASSERT_EQ(DonaMitjanaVertexsVec(cami.c_str(), &m), 0);
    EXPECT_DOUBLE_EQ(m.x, 17.0 / 10);
    EXPECT_DOUBLE_EQ(m.y, 32.0 / 10);
    tvtest::ResetUser();
    EXPECT_EQ(DonaMitjanaVertexsVec(Fitxer("f.vec", "a 1\n1 1\n0 0").c_str(), &m), 1); // no final line end
    EXPECT_NE(Caixes().find("Unexpected end of VEC file"), std::string::npos);
    EXPECT_EQ(DonaMitjanaVertexsVec(Fitxer("g.vec", "0 0\n").c_str(), &m), 1);
}

TEST_F(ConsultaVec, CentreOfTheEnvelope)
{
    PUNT_2D c;
    // X runs from 3 to 5 and Y from 0 to 8, so the centre is (4, 4). The mean of the vertices
    // would give Y = 10/3, which tells the two questions apart.
    ASSERT_EQ(DonaCentreAmbitVec(Fitxer("c.vec", "a 3\n5 0\n4 2\n3 8\n0 0\n").c_str(), &c, nullptr), 0);
    EXPECT_EQ(c.x, 4);
    EXPECT_EQ(c.y, 4);
    ENVOLUPANT e{0, 10, -2, 2};
    // With an envelope supplied the file isn't needed: the path doesn't exist and the call still
    // succeeds, with (0 + 10) / 2 = 5 and (-2 + 2) / 2 = 0.
    ASSERT_EQ(DonaCentreAmbitVec(tvtest::W(dir + "/absent.vec").c_str(), &c, &e), 0);
    EXPECT_EQ(c.x, 5);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(DonaCentreAmbitVec(Fitxer("d.vec", "a 2\n1 1\n").c_str(), &c, nullptr), 1);
    EXPECT_NE(Caixes().find("Error reading original file."), std::string::npos);
}

TEST_F(ConsultaVec, PointIndex)
{
    std::string cami = Fitxer("p.vec", "well 1\n1 2\nspring 1\n10 10\n  WELL 1\n-3 5\nWell 1\n4 -6\n0 0\n");
    tvtest::WriteFile(dir + "/p.dvc", "file title  : wells\r\nid type     : string\r\nfile type   : ascii\r\n"
                                      "object type : point\r\nref. system : plane\r\nref. units  : m\r\n"
                                      "unit dist.  : 1\r\nmin. X      : -3\r\nmax. X      : 10\r\nmin. Y      : -6\r\n"
                                      "max. Y      : 10\r\npos'n error : 1\r\nresolution  : 1\r\n");
    INDEX_PUNTS_VEC ix;
    ASSERT_EQ(ConstrueixIndexPuntsVec(&ix, cami.c_str()), 0) << Caixes();
    EXPECT_EQ(ix.n, 4u);
    // The index keeps the points in file order and drops the blanks before an identifier, whereas
    // the sorted list of identifiers keeps them.
    EXPECT_STREQ(ix.ids[2], "WELL");
    EXPECT_STREQ(ix.SistemaReferencia, "plane");
    ENVOLUPANT e;
    // Case is ignored, so three points match: (1, 2), (-3, 5) and (4, -6). Their envelope is X -3
    // to 4 and Y -6 to 5; spring at (10, 10) stays out.
    ASSERT_EQ(DonaAmbitIdentificadorIndexPuntsVec(&e, &ix, "well"), 0);
    EXPECT_EQ(e.MinX, -3);
    EXPECT_EQ(e.MaxX, 4);
    EXPECT_EQ(e.MinY, -6);
    EXPECT_EQ(e.MaxY, 5);
    ASSERT_EQ(DonaAmbitIdentificadorIndexPuntsVec(&e, &ix, "SPRING"), 0);
    EXPECT_EQ(e.MinX, 10);
    EXPECT_EQ(DonaAmbitIdentificadorIndexPuntsVec(&e, &ix, "lake"), 1);
    AlliberaIndexPuntsVec(&ix);
    EXPECT_EQ(ix.n, 0u);

    // Many identifiers: the text block grows past its first size.
    std::string gran;
    // Only the last number of a header is the vertex count, so "point number 777 1" is one point
    // called "point number 777", placed at X = 777.
    for (int i = 0; i < 1000; i++) gran += "point number " + std::to_string(i) + " 1\n" + std::to_string(i) + " 0\n";
    ASSERT_EQ(ConstrueixIndexPuntsVec(&ix, Fitxer("g.vec", gran + "0 0\n").c_str()), 0);
    ASSERT_EQ(DonaAmbitIdentificadorIndexPuntsVec(&e, &ix, "POINT NUMBER 777"), 0);
    EXPECT_EQ(e.MinX, 777);
    AlliberaIndexPuntsVec(&ix);

    struct Cas {
        const char *bytes, *caixa;
    } casos[] = {
        {"a 1\n1 1\nb 2\n1 1\n2 2\n0 0\n", "is not a point file"},
        {"a 1\n1 1\n", "Cannot read the attribute or the number of vertices in polygon file.\n"
                       "Format incomprensible al fitxer VEC a la linia 3."},
        {"a 1\nx y\n0 0\n", "Format incomprensible al fitxer VEC a la linia 2."},
    };
    for (auto &c : casos) {
        tvtest::ResetUser();
        EXPECT_EQ(ConstrueixIndexPuntsVec(&ix, Fitxer("b.vec", c.bytes).c_str()), 1);
        EXPECT_NE(Caixes().find(c.caixa), std::string::npos) << Caixes();
        // A failed build must leave the index empty, since the loop builds into the same ix again
        // without releasing it.
        EXPECT_EQ(ix.punts, nullptr);
        EXPECT_EQ(ix.n, 0u);
    }
}

} // namespace
