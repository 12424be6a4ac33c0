// The donor-driven proximity transfer that makes receptor nodes: a donor with no node within the distance goes
// to the nearest place on the arcs (GEOS's nearest point), where the arc is split; the split set stays valid.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ajuts_transferencia.h"
#include "general/missatge.h"
#include "testenv.h"
#include "topogen/vudeziv2.h"
#include "validador_topologia.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

class NodesNousTransferencia : public transftest::CarpetaTransferencia {
  protected:
    NodesNousTransferencia() : CarpetaTransferencia("nodes_nous_transferencia") {}

    // The node positions of an arc-node set, in node order.
    std::vector<PUNT_2D> Nodes(const std::string &arrel)
    {
        const std::string pnt = dir + "/nodes_llegits.pnt";
        EXPECT_EQ(ConverteixNodesAPunts(pnt.c_str(), arrel.c_str(), NODES_A_PUNTS_SENSE_TAULA | NODES_A_PUNTS_SENSE_METADADES), 0)
            << Caixes();
        const std::string b = tvtest::ReadFile(pnt);
        std::vector<PUNT_2D> v;
        for (size_t o = MIDA_CAPCALERA_VECTOR; o + 16 <= b.size(); o += 16) {
            PUNT_2D p;
            memcpy(&p, b.data() + o, 16);
            v.push_back(p);
        }
        return v;
    }

    // Donor-driven proximity from the point layer em to the nodes of re, nodes made in the set named resultat.
    static PARAMETRES_TRANSFERENCIA Parametres(std::string &em, std::string &re, char *resultat)
    {
        PARAMETRES_TRANSFERENCIA p{};
        p.Mode = TRANSFERENCIA_PROXIMITAT;
        p.ArrelEmissor = em.data();
        strcpy(p.ExtensioEmissor, "pnt");
        p.ArrelReceptor = re.data();
        strcpy(p.ExtensioReceptor, "nod");
        p.ArrelResultat = resultat;
        p.DistanciaMaxima = 2;
        p.CreaNodes = 1;
        p.PoliticaDiversosEmissors = 2;
        p.ComprovaRegistres = 1;
        return p;
    }
};

struct GeosNodesNous {
    GEOSContextHandle_t h = GEOS_init_r();
    ~GeosNodesNous() { GEOS_finish_r(h); }
    GEOSGeometry *Punt(const PUNT_2D &p) const { return GEOSGeom_createPointFromXY_r(h, p.x, p.y); }
    GEOSGeometry *Linies(const std::vector<Linia> &ls) const
    {
        std::vector<GEOSGeometry *> g;
        for (const Linia &l : ls) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
            for (unsigned i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, i, l[i].x, l[i].y);
            g.push_back(GEOSGeom_createLineString_r(h, s));
        }
        return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
    }
    double Distancia(const GEOSGeometry *a, const GEOSGeometry *b) const
    {
        double d = -1;
        GEOSDistance_r(h, a, b, &d);
        return d;
    }
    // The point of g nearest to p.
    PUNT_2D MesProper(const GEOSGeometry *g, const PUNT_2D &p) const
    {
        GEOSGeometry *q = Punt(p);
        GEOSCoordSequence *s = GEOSNearestPoints_r(h, g, q);
        PUNT_2D r{NAN, NAN};
        if (s) GEOSCoordSeq_getXY_r(h, s, 0, &r.x, &r.y);
        GEOSCoordSeq_destroy_r(h, s);
        GEOSGeom_destroy_r(h, q);
        return r;
    }
};

bool IgualsNodesNous(const PUNT_2D &a, const PUNT_2D &b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-6; }

} // namespace

TEST_F(NodesNousTransferencia, DonorsFarFromEveryNodeGetANodeAtTheNearestPlaceOfTheArcs)
{
    const std::vector<Linia> linies = {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {30, 10}}, {{30, 10}, {30, 30}, {50, 30}}};
    const std::string receptor = FesArcs("xarxa", linies);
    // The set to split lies where the result will be: a set of the same arcs.
    std::string resultat = FesArcs("resultat", linies);
    const std::vector<PUNT_2D> inicials = Nodes(receptor);
    ASSERT_EQ(inicials.size(), 4u);
    ASSERT_EQ(Nodes(resultat).size(), 4u);
    // Near a node; beyond a corner (its vertex); beside a segment; near the node the corner became; nowhere;
    // beside a segment next to a node made on a segment (which is never a candidate); near an inner vertex.
    const std::vector<PUNT_2D> donants = {{0.5, 0.5}, {11, -1}, {20, 11}, {10.5, -0.5}, {80, 80}, {20.5, 9}, {29, 31.2}};
    std::vector<transftest::FilaPunt> files;
    for (size_t i = 0; i < donants.size(); i++) files.push_back({"d" + std::to_string(i), double(i)});
    std::string em = PuntsAmbTaula("donants", donants, files);
    std::string re = receptor;
    PARAMETRES_TRANSFERENCIA p = Parametres(em, re, strdup(resultat.c_str()));
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    EXPECT_EQ(p.NReceptorsInicials, 4u);

    // By GEOS: a donor within the distance of a node goes to it; else to the nearest point of the arcs when that
    // is within the distance, a node made there ('V' at a former inner vertex, 'T' inside a segment).
    GeosNodesNous g;
    GEOSGeometry *arcs = g.Linies(linies);
    std::vector<PUNT_2D> nodes = inicials;
    std::vector<std::tuple<uint32_t, uint32_t, char>> esperat; // donor, receptor, origin
    std::map<uint32_t, double> distancies;
    for (uint32_t d = 0; d < donants.size(); d++) {
        GEOSGeometry *q = g.Punt(donants[d]);
        double millor = INFINITY;
        uint32_t node = 0;
        for (uint32_t k = 0; k < inicials.size(); k++) {
            GEOSGeometry *n = g.Punt(inicials[k]);
            const double dist = g.Distancia(q, n);
            GEOSGeom_destroy_r(g.h, n);
            if (dist < millor) millor = dist, node = k;
        }
        if (millor <= 2) {
            esperat.emplace_back(d, node, 'E');
            distancies[d] = millor;
        } else if (g.Distancia(q, arcs) <= 2) {
            const PUNT_2D lloc = g.MesProper(arcs, donants[d]);
            bool vertex = false;
            for (const Linia &l : linies)
                for (size_t k = 1; k + 1 < l.size(); k++) vertex = vertex || IgualsNodesNous(l[k], lloc);
            uint32_t k = 0;
            while (k < nodes.size() && !IgualsNodesNous(nodes[k], lloc)) k++;
            if (k == nodes.size()) nodes.push_back(lloc);
            esperat.emplace_back(d, k, vertex ? 'V' : 'T');
            distancies[d] = g.Distancia(q, arcs);
        }
        GEOSGeom_destroy_r(g.h, q);
    }
    GEOSGeom_destroy_r(g.h, arcs);
    std::sort(esperat.begin(), esperat.end(), [](const auto &a, const auto &b) {
        return std::get<1>(a) != std::get<1>(b) ? std::get<1>(a) < std::get<1>(b) : std::get<0>(a) < std::get<0>(b);
    });
    std::vector<std::tuple<uint32_t, uint32_t, char>> obtingut;
    for (uint32_t i = 0; i < p.NRelacions; i++) {
        const RELACIO_TRANSFERENCIA &r = p.Relacions[i];
        obtingut.emplace_back(r.Emissor, r.Receptor, char(r.OrigenNode));
        ASSERT_TRUE(distancies.count(r.Emissor));
        EXPECT_NEAR(r.Distancia, distancies[r.Emissor], 1e-9) << r.Emissor;
    }
    EXPECT_EQ(obtingut, esperat);
    // The checks above see every kind once.
    std::string origens;
    for (const auto &x : esperat) origens += std::get<2>(x);
    EXPECT_NE(origens.find('E'), std::string::npos);
    EXPECT_NE(origens.find('V'), std::string::npos);
    EXPECT_NE(origens.find('T'), std::string::npos);
    EXPECT_EQ(p.NElementsReceptor, uint32_t(nodes.size()));

    // The split set: its nodes where GEOS put them, in order, and a valid topology.
    const std::vector<PUNT_2D> partits = Nodes(resultat);
    ASSERT_EQ(partits.size(), nodes.size());
    for (size_t k = 0; k < nodes.size(); k++) EXPECT_TRUE(IgualsNodesNous(partits[k], nodes[k])) << k;
    EXPECT_EQ(tvtest::ValidaTopologia(resultat, "").errors, "");
    // The receptor itself is left as it was.
    EXPECT_EQ(Nodes(receptor).size(), inicials.size());

    // The result's table: a row per node, the new ones with their donors' names, and the split set kept.
    std::string fitxer = resultat + ".nod";
    p.FitxerResultat = fitxer.data();
    ASSERT_EQ(TransfereixAtributsPerProximitat(&p), 0) << Caixes();
    EXPECT_EQ(Nodes(resultat).size(), nodes.size());
    EXPECT_EQ(tvtest::ValidaTopologia(resultat, "").errors, "");
    std::vector<std::string> taula = Files(resultat + "N.dbf", "NOM");
    ASSERT_FALSE(taula.empty());
    taula.erase(taula.begin());
    std::vector<std::string> files_esperades;
    for (uint32_t k = 0; k < nodes.size(); k++) {
        size_t abans = files_esperades.size();
        for (const auto &x : esperat)
            if (std::get<1>(x) == k) files_esperades.push_back("d" + std::to_string(std::get<0>(x)));
        if (files_esperades.size() == abans) files_esperades.push_back("");
    }
    EXPECT_EQ(taula, files_esperades);
    free(p.Relacions);
    free(p.ArrelResultat);
}

TEST_F(NodesNousTransferencia, ReceptorDrivenProximityMakesNoNodes)
{
    const std::string receptor = FesArcs("xarxa", {{{0, 0}, {10, 0}}});
    std::string em = PuntsAmbTaula("donants", {{5, 1}}, {{"a", 1}});
    std::string re = receptor;
    PARAMETRES_TRANSFERENCIA p = Parametres(em, re, re.data());
    p.GuiatPerReceptor = 1;
    EXPECT_EQ(TransfereixAtributsTopologics(&p), 9);
    EXPECT_NE(Caixes().find(FormataMissatge(480)), std::string::npos) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(receptor, "").errors, "");
    free(p.Relacions);
}

// An inner vertex within the distance is taken before a nearer foot on a segment: the node goes to the corner.
TEST_F(NodesNousTransferencia, AnInnerVertexInRangeIsTakenBeforeANearerFoot)
{
    const std::vector<Linia> linies = {{{0, 0}, {10, 0}, {10, 10}}};
    const std::string receptor = FesArcs("xarxa", linies);
    std::string resultat = FesArcs("resultat", linies);
    std::string em = PuntsAmbTaula("donants", {{9.5, 1.4}}, {{"a", 1}});
    std::string re = receptor;
    PARAMETRES_TRANSFERENCIA p = Parametres(em, re, resultat.data());
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    ASSERT_EQ(p.NRelacions, 1u);
    EXPECT_EQ(p.Relacions[0].Receptor, 2u);
    EXPECT_EQ(p.Relacions[0].OrigenNode, 'V');
    EXPECT_NEAR(p.Relacions[0].Distancia, std::sqrt(0.5 * 0.5 + 1.4 * 1.4), 1e-12);
    const std::vector<PUNT_2D> nodes = Nodes(resultat);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_TRUE(IgualsNodesNous(nodes[2], PUNT_2D{10, 0}));
    EXPECT_EQ(tvtest::ValidaTopologia(resultat, "").errors, "");
    free(p.Relacions);
}
