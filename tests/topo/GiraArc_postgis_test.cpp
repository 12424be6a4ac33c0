// Split and join of arcs against PostGIS's topology extension on the same network: the generated layer's
// arcs become the edges of a PostGIS topology, an arc is split at a vertex by ParteixArc and its edge by
// ST_ModEdgeSplit at the same point, and the two parts are joined again by UneixArcs and ST_ModEdgeHeal;
// the geometries of both sides are compared after each step.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../odbc/servidor_pg.h"
#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "validador_topologia.h"

namespace {

using tvtest::validador::U32;

typedef std::vector<PUNT_2D> LiniaPostgis;

// The vertices of arc a of an arc file.
LiniaPostgis ArcPostgis(const std::string &arc, uint32_t a)
{
    const std::string b = tvtest::ReadFile(arc);
    const uint32_t n = U32(b, 48 + 56ull * a + 32), off = U32(b, 48 + 56ull * a + 36);
    LiniaPostgis v(n);
    for (uint32_t i = 0; i < n; i++) {
        memcpy(&v[i].x, &b[off + 16ull * i], 8);
        memcpy(&v[i].y, &b[off + 16ull * i + 8], 8);
    }
    return v;
}

std::string WktPostgis(const LiniaPostgis &v)
{
    std::ostringstream o;
    o.precision(17);
    o << "LINESTRING(";
    for (size_t i = 0; i < v.size(); i++) o << (i ? "," : "") << v[i].x << " " << v[i].y;
    return o.str() + ")";
}

// "x y,x y,..." as psql prints ST_AsText's coordinates with 17 digits.
LiniaPostgis LlegeixWktPostgis(const std::string &wkt)
{
    LiniaPostgis v;
    size_t i = wkt.find('(');
    if (i == std::string::npos) return v;
    const char *p = wkt.c_str() + i + 1;
    for (;;) {
        char *q = nullptr;
        double x = strtod(p, &q);
        if (q == p) break;
        double y = strtod(q, &q);
        v.push_back({x, y});
        while (*q == ' ') q++;
        if (*q != ',') break;
        p = q + 1;
    }
    return v;
}

void ComparaPostgis(const LiniaPostgis &nostra, const LiniaPostgis &postgis, const char *que)
{
    ASSERT_EQ(nostra.size(), postgis.size()) << que;
    for (size_t i = 0; i < nostra.size(); i++) {
        EXPECT_NEAR(nostra[i].x, postgis[i].x, 1e-9) << que << " " << i;
        EXPECT_NEAR(nostra[i].y, postgis[i].y, 1e-9) << que << " " << i;
    }
}

class GiraPostgis : public giratest::CarpetaGira {
  protected:
    GiraPostgis() : CarpetaGira("gira_postgis") {}
    // psql's answer, without its last line break.
    std::string Sql(const std::string &sql)
    {
        std::string r = odbctest::PsqlPG(base, sql);
        while (!r.empty() && r.back() == '\n') r.pop_back();
        return r;
    }
    std::string base;
};

TEST_F(GiraPostgis, SplitAndJoinAsPostgisTopologyDoes)
{
    const odbctest::ServidorPG &s = odbctest::DonaServidorPG();
    ASSERT_EQ(s.error, "");
    std::string arcs, pol;
    FesCapa("xarxa", giratest::Xarxa(41, 3), &arcs, &pol);
    const std::string arc = arcs + ".arc";
    const uint32_t n = U32(tvtest::ReadFile(arc), 40);
    // The same network as PostGIS's edges, each with our arc's number.
    base = "gira_postgis";
    odbctest::PsqlPG("postgres", "DROP DATABASE IF EXISTS " + base);
    ASSERT_EQ(odbctest::PsqlPG("postgres", "CREATE DATABASE " + base), "");
    ASSERT_EQ(Sql("SET client_min_messages = warning; CREATE EXTENSION postgis; CREATE EXTENSION postgis_topology"), "")
        << "PostGIS's topology (Debian package postgresql-15-postgis-3)";
    ASSERT_NE(Sql("SELECT topology.CreateTopology('t', 0, 0)"), "");
    std::string valors;
    for (uint32_t a = 0; a < n; a++)
        valors += (a ? "," : "") + std::string("(") + std::to_string(a) + ", 'SRID=0;" + WktPostgis(ArcPostgis(arc, a)) + "')";
    ASSERT_EQ(Sql("CREATE TABLE arcs (a integer, g geometry); INSERT INTO arcs VALUES " + valors), "");
    ASSERT_EQ(Sql("SELECT count(*) FROM (SELECT topology.TopoGeo_AddLineString('t', g, 0) FROM arcs) x") != "", true);
    // Each arc is one edge: the network is noded already.
    ASSERT_EQ(Sql("SELECT count(*) FROM t.edge"), std::to_string(n));
    auto aresta = [&](uint32_t a) {
        return Sql("SELECT e.edge_id FROM t.edge e, arcs WHERE arcs.a = " + std::to_string(a) +
                   " AND ST_Equals(e.geom, arcs.g)");
    };
    auto geometria = [&](const std::string &e) {
        return LlegeixWktPostgis(Sql("SELECT ST_AsText(geom, 17) FROM t.edge WHERE edge_id = " + e));
    };
    // An arc of five vertices at least, split at its third vertex.
    uint32_t a = 0;
    while (a < n && ArcPostgis(arc, a).size() < 5) a++;
    ASSERT_LT(a, n);
    const LiniaPostgis original = ArcPostgis(arc, a);
    const std::string e = aresta(a);
    ASSERT_FALSE(e.empty());
    std::ostringstream p;
    p.precision(17);
    p << "ST_MakePoint(" << original[2].x << ", " << original[2].y << ")";
    const std::string node = Sql("SELECT topology.ST_ModEdgeSplit('t', " + e + ", " + p.str() + ")");
    ASSERT_FALSE(node.empty());
    const std::string nova = Sql("SELECT edge_id FROM t.edge WHERE start_node = " + node);
    ASSERT_FALSE(nova.empty());
    ASSERT_EQ(ParteixArc((pol + ".pol").c_str(), arc.c_str(), a, 2, nullptr, nullptr, nullptr, 0, nullptr, -1, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr),
              0)
        << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    // The modified edge keeps the first part, the new one the rest, as our arc and the arc added last.
    ComparaPostgis(ArcPostgis(arc, a), geometria(e), "first part");
    ComparaPostgis(ArcPostgis(arc, n), geometria(nova), "second part");
    // Joined again: the original line on both sides.
    const uint8_t opcions[3] = {0, 0, 0};
    ASSERT_EQ(UneixArcs((pol + ".pol").c_str(), arc.c_str(), a, n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, opcions),
              (int)UNIO_ARCS_FETA)
        << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    ASSERT_FALSE(Sql("SELECT topology.ST_ModEdgeHeal('t', " + e + ", " + nova + ")").empty());
    const LiniaPostgis curada = geometria(e);
    ComparaPostgis(curada, original, "PostGIS's healed edge");
    // Our joined arc: its number is the first's or the second's, as the join keeps one.
    const uint32_t n2 = U32(tvtest::ReadFile(arc), 40);
    EXPECT_EQ(n2, n);
    bool trobat = false;
    for (uint32_t k = 0; k < n2 && !trobat; k++) {
        LiniaPostgis v = ArcPostgis(arc, k);
        if (v.size() != original.size()) continue;
        LiniaPostgis r(v.rbegin(), v.rend());
        bool igual = true, invers = true;
        for (size_t i = 0; i < v.size(); i++) {
            igual = igual && v[i].x == original[i].x && v[i].y == original[i].y;
            invers = invers && r[i].x == original[i].x && r[i].y == original[i].y;
        }
        trobat = igual || invers;
    }
    EXPECT_TRUE(trobat) << "the joined arc is the original line";
    odbctest::PsqlPG("postgres", "DROP DATABASE IF EXISTS " + base);
}

} // namespace
