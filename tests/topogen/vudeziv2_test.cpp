// The attribute transfer's relations on hand-made layers: equal distances, an arc layer labelled with the
// polygons built from it, node-arc pairs of one arc-node set, pairs that no mode knows, too many neighbours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "ajuts_transferencia.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topogen/vudeziv2.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

using ciclartest::Linia;
using ciclartest::Quadrat;

class Transferencia : public ciclartest::CarpetaCiclar {
  protected:
    Transferencia() : CarpetaCiclar("transferencia") {}

    // Makes a point layer with exactly the given coordinates and returns its root without
    // extension. The node conversion runs first on a one-arc model; its .pnt is then overwritten
    // whole, so only what the conversion writes beside that file can remain. Element numbers
    // follow the order of the vector, from 0, and the tests rely on this.
    std::string Punts(const std::string &nom, const std::vector<PUNT_2D> &punts)
    {
        const std::string model = FesArcs(nom + "_model", {{{0, 0}, {1, 0}}});
        const std::string pnt = dir + "/" + nom + ".pnt";
        EXPECT_EQ(ConverteixNodesAPunts(pnt.c_str(), model.c_str(), NODES_A_PUNTS_SENSE_TAULA), 0) << Caixes();
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        // Four bytes: the three letters and the terminating zero.
        memcpy(cap.tipus, "PNT", 4);
        cap.VersioMajor = 1;
        cap.VersioMinor = 1;
        // The envelope is fixed, not computed from the points. The points used in these tests lie
        // within -10 to 10 on both axes; a test with points further out would need a wider one.
        cap.envolupant = ENVOLUPANT{-10, 10, -10, 10};
        cap.nElements = uint32_t(punts.size());
        FILE *f = fopen(pnt.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        for (const PUNT_2D &p : punts) fwrite(&p, 16, 1, f);
        fclose(f);
        return dir + "/" + nom;
    }

    // The structure keeps pointers into both strings, hence the non-const references: the strings
    // must outlive it and must not be reassigned while it is in use. Fields not set here start at
    // zero or null, so each test sets just the options it needs, and Relacions can be freed even
    // after a refused call.
    static PARAMETRES_TRANSFERENCIA Parametres(int mode, std::string &emissor, const char *ext_e, std::string &receptor,
                                               const char *ext_r)
    {
        PARAMETRES_TRANSFERENCIA p{};
        p.Mode = mode;
        p.ArrelEmissor = emissor.data();
        snprintf(p.ExtensioEmissor, sizeof p.ExtensioEmissor, "%s", ext_e);
        p.ArrelReceptor = receptor.data();
        snprintf(p.ExtensioReceptor, sizeof p.ExtensioReceptor, "%s", ext_r);
        return p;
    }
};

} // namespace

TEST_F(Transferencia, OfEqualDistancesTheLaterElementWins)
{
    // The receptor at the origin; three donors at distance 1.
    std::string em = Punts("em", {{1, 0}, {0, 1}, {-1, 0}, {5, 5}}), re = Punts("re", {{0, 0}});
    // Driven by the receptor, the search gives one relation for the single receptor. Donors 0, 1
    // and 2 tie at distance 1 and the last of them, 2, is kept; donor 3, at about 7.07, is beyond
    // the limit of 2.
    PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_PROXIMITAT, em, "pnt", re, "pnt");
    p.DistanciaMaxima = 2;
    p.GuiatPerReceptor = 1;
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    ASSERT_EQ(p.NRelacions, 1u);
    EXPECT_EQ(p.Relacions[0].Emissor, 2u);
    EXPECT_EQ(p.Relacions[0].Distancia, 1.0);
    free(p.Relacions);

    // Donor-driven: the donor at the origin between two receptors at distance 1; a donor out of reach.
    std::string em2 = Punts("em2", {{0, 0}, {9, 9}}), re2 = Punts("re2", {{0, 1}, {1, 0}});
    // GuiatPerReceptor stays 0, so the donors lead. Donor 0 ties between receptors 0 and 1 and
    // takes 1; donor 1 is about 12 away from both, so it adds no relation and the count is 1, not
    // 2.
    PARAMETRES_TRANSFERENCIA q = Parametres(TRANSFERENCIA_PROXIMITAT, em2, "pnt", re2, "pnt");
    q.DistanciaMaxima = 2;
    ASSERT_EQ(TransfereixAtributsTopologics(&q), 0) << Caixes();
    ASSERT_EQ(q.NRelacions, 1u);
    EXPECT_EQ(q.Relacions[0].Emissor, 0u);
    EXPECT_EQ(q.Relacions[0].Receptor, 1u);
    free(q.Relacions);
}

TEST_F(Transferencia, ArcLayerWithItsOwnPolygonsIsRefusedIntoTheReportOnly)
{
    // The second arc is open: it runs from (10, 0) round to (10, 10) and closes a second cell
    // against the right side of the square.
    const std::string arcs = FesArcs("sq", {Quadrat(0, 0, 10), {{10, 0}, {20, 0}, {20, 10}, {10, 10}}});
    std::string pol = dir + "/sq";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    // Parametres needs a string it can point into for writing, and arcs is const.
    std::string arc = arcs;
    // Forgets whatever building the polygons showed, so the last check of the test counts only the
    // boxes of the transfers.
    tvtest::ResetUser();
    struct Cas {
        bool poligon_emissor;
        bool informe;
        int codi;
        const char *text;
    };
    // The code tells the direction: 1 when the polygons are the donor, 2 when the arcs are. The
    // third case has no report stream and must still return 1, without falling back to a message
    // box.
    for (const Cas &cas : {Cas{true, true, 1, "Trying to label an arc layer with its own polygon layer.\n"},
                           Cas{false, true, 2, "Trying to label a polygon layer with its own arc layer.\n"},
                           Cas{true, false, 1, ""}}) {
        PARAMETRES_TRANSFERENCIA p = cas.poligon_emissor ? Parametres(TRANSFERENCIA_INCLUSIO, pol, "pol", arc, "arc")
                                                         : Parametres(TRANSFERENCIA_INCLUSIO, arc, "arc", pol, "pol");
        FILE *f = cas.informe ? tmpfile() : nullptr;
        p.Informe = f;
        EXPECT_EQ(TransfereixAtributsTopologics(&p), cas.codi);
        if (f) {
            EXPECT_EQ(transftest::TextFlux(f), cas.text);
            fclose(f);
        }
        free(p.Relacions);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
}

TEST_F(Transferencia, NodesAndArcsOfOneSetAreRefused)
{
    std::string arcs = FesArcs("xarxa", {{{0, 0}, {5, 0}}, {{5, 0}, {5, 5}}});
    tvtest::ResetUser();
    FILE *f = tmpfile();
    // Donor and receptor share one root and differ only in extension, which is what makes them
    // layers of one set.
    PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_INCLUSIO, arcs, "nod", arcs, "arc");
    p.Informe = f;
    EXPECT_EQ(TransfereixAtributsTopologics(&p), 3);
    PARAMETRES_TRANSFERENCIA q = Parametres(TRANSFERENCIA_INCLUSIO, arcs, "arc", arcs, "nod");
    // Both calls write to the same stream, so the text expected below also shows that the second
    // message follows the first instead of replacing it.
    q.Informe = f;
    EXPECT_EQ(TransfereixAtributsTopologics(&q), 4);
    EXPECT_EQ(transftest::TextFlux(f), "Trying to label an arc layer with its own node layer.\n"
                          "Trying to label a node layer with its own arc layer.\n");
    fclose(f);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
}

TEST_F(Transferencia, PairsNoModeKnowsAreCasesNotForeseen)
{
    std::string arcs = FesArcs("xarxa", {{{0, 0}, {5, 0}}});
    std::string pnt = Punts("p", {{1, 1}});
    struct Cas {
        int mode;
        const char *e, *r;
    };
    // Three pairs that their mode does not accept, then a mode number outside the known ones with
    // an ordinary pair. No polygon layer is made for the "pol" receptor, so that pair has to be
    // turned down as a pair, not for its file.
    for (const Cas &cas : {Cas{TRANSFERENCIA_INCLUSIO, "pnt", "pnt"}, Cas{TRANSFERENCIA_ADJACENCIA, "pnt", "pol"},
                           Cas{TRANSFERENCIA_PROXIMITAT, "arc", "pnt"}, Cas{7, "pnt", "pnt"}}) {
        // Reset for each case, so that exactly one box belongs to this call.
        tvtest::ResetUser();
        std::string &e = std::string(cas.e) == "arc" ? arcs : pnt;
        PARAMETRES_TRANSFERENCIA p = Parametres(cas.mode, e, cas.e, pnt, cas.r);
        EXPECT_EQ(TransfereixAtributsTopologics(&p), 9);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Case not foreseen.");
        free(p.Relacions);
    }
}

TEST_F(Transferencia, MoreNeighboursThanDonorsIsRefused)
{
    std::string em = Punts("em", {{1, 0}, {0, 1}}), re = Punts("re", {{0, 0}});
    tvtest::ResetUser();
    PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_PROXIMITAT, em, "pnt", re, "pnt");
    p.DistanciaMaxima = 2;
    p.GuiatPerReceptor = 1;
    // Three neighbours are asked for and the donor layer has two points. Both lie within the
    // distance limit, so the refusal comes from the size of the layer and not from reach.
    p.NProxims = 3;
    EXPECT_EQ(TransfereixAtributsTopologics(&p), 9);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text,
              "The number of points to apply the average cannot be higher than the number of points of the donor layer");
    // The neighbour lists have their own release function, called here even though the transfer
    // was refused; Relacions is still freed separately.
    AlliberaLlistesProxims(&p);
    free(p.Relacions);
}

TEST_F(Transferencia, ShortPointFileIsReportedNotRead)
{
    // The header promises 1,000 points; the file holds two.
    std::string em = Punts("em", {{1, 0}, {0, 1}}), re = Punts("re", {{0, 0}});
    {
        // Opened for update so that the two points stay in place while the header changes; "wb"
        // would empty the file.
        FILE *f = fopen((em + ".pnt").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, "pnt", &cap), 0);
        // At 16 bytes a point the header now announces 16,000 bytes of coordinates, while 32
        // follow it.
        cap.nElements = 1000;
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        fclose(f);
    }
    tvtest::ResetUser();
    PARAMETRES_TRANSFERENCIA p = Parametres(TRANSFERENCIA_PROXIMITAT, em, "pnt", re, "pnt");
    p.DistanciaMaxima = 2;
    EXPECT_EQ(TransfereixAtributsTopologics(&p), 9);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    // Only the file name is looked for, so the wording of the message can change; what counts is
    // that it names the short layer and not re.pnt.
    EXPECT_NE(tvtest::User().boxes[0].text.find("em.pnt"), std::string::npos) << Caixes();
    free(p.Relacions);
}
