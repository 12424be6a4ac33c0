// The topological relation tables of generated layers read back by dbfread and compared with the layer's
// files as the independent Python decoder reads them; old documentation refused; numbered names.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "dbf/CapcaDBF.h"
#include "general/ini.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/odbc_dbf.h"
#include "general/missatge.h"
#include "testenv.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"
#include "topo/ciclarX.h"
#include "topogen/vudeziv2.h"

namespace {

using ciclartest::Linia;
using ciclartest::Quadrat;

// Fixture for the relation table tests. Capa builds a fresh arc layer and its polygons in the
// test's folder, and each test then runs writers or readers over those files. Layers are not
// shared between tests, because writing a relation table also changes the documentation of the
// layer that owns it.
class RelacionsTopologiques : public ciclartest::CarpetaCiclar {
  protected:
    RelacionsTopologiques() : CarpetaCiclar("relacions_topologiques") {}
    // A 2 x 2 grid with an island (a hole of the cell around it) and a dangling arc.
    std::string Capa(std::string *arcs)
    {
        std::vector<Linia> l;
        // Three horizontal and three vertical lines at 0, 10 and 20 bound four cells of side 10.
        // They are given whole, so the line y=10 and the line x=10 cross at (10,10), where neither
        // has a vertex.
        for (int k = 0; k <= 2; k++) {
            l.push_back({{0, 10.0 * k}, {20, 10.0 * k}});
            l.push_back({{10.0 * k, 0}, {10.0 * k, 20}});
        }
        l.push_back(Quadrat(2, 2, 5));
        // Both ends stay strictly inside the cell from (10,10) to (20,20), so this arc touches no
        // other line and has the same polygon on its two sides.
        l.push_back({{12, 12}, {15, 15}});
        *arcs = FesArcs("capa", l);
        const std::string pol = dir + "/capa";
        // An EXPECT and not an ASSERT: the fatal form returns without a value, which does not
        // compile in a function that returns a string. Both roots are handed back without
        // extension, and the tests append .pol, .arc, .nod or P.rel.
        EXPECT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (*arcs + ".arc").c_str(), 0), 0) << Caixes();
        return pol;
    }
};

} // namespace

TEST_F(RelacionsTopologiques, TablesAsDbfreadAndTheDecoderReadThem)
{
    // Checked first so that a missing Python module shows up as its own failure and not as a
    // difference between tables.
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import dbfread' > /dev/null 2>&1"), 0)
        << "python3-dbfread is missing";
    std::string arcs;
    const std::string pol = Capa(&arcs);
    const std::string lfrt = dir + "/lfrt.dbf", vora = dir + "/vora.dbf", infi = dir + "/infi.dbf", conv = dir + "/conv.dbf";
    // Each writer takes the output table first and then the layer file it starts from: the
    // polygons for the first two, the arcs and the nodes for the others.
    ASSERT_EQ(EscriuRelacioArcPoligon(lfrt.c_str(), (pol + ".pol").c_str()), 0) << Caixes();
    ASSERT_EQ(EscriuRelacioPoligonArc(vora.c_str(), (pol + ".pol").c_str()), 0) << Caixes();
    ASSERT_EQ(EscriuRelacioArcNode(infi.c_str(), (arcs + ".arc").c_str()), 0) << Caixes();
    ASSERT_EQ(EscriuRelacioNodeArc(conv.c_str(), (arcs + ".nod").c_str()), 0) << Caixes();
    const std::string script = std::string(TALVERA_SOURCE_DIR) + "/tests/topogen/relacions_topologiques.py";
    std::string ordre = "/usr/bin/python3 " + tvtest::QuoteForCommand(script);
    // The script receives its arguments by position: the two layer roots, then the four tables in
    // the order they were written.
    for (const std::string &a : {pol, arcs, lfrt, vora, infi, conv}) ordre += " " + tvtest::QuoteForCommand(a);
    // Standard error is joined to the output, so a Python traceback becomes part of the compared
    // text and is printed by the failure.
    EXPECT_EQ(tvtest::CommandOutput(ordre + " 2>&1"), "ok\n");
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
}

TEST_F(RelacionsTopologiques, WithoutANameEachRunWritesANewNumberedTable)
{
    std::string arcs;
    const std::string pol = Capa(&arcs);
    // Takes the names of the tables now in the folder. Both spellings of the extension count, and
    // a table overwritten in place adds no name.
    auto Taules = [&]() {
        std::set<std::string> s;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".DBF" || e.path().extension() == ".dbf") s.insert(e.path().filename().string());
        return s;
    };
    // Taken after the layer is built, so that tables belonging to the layer itself are not counted
    // as new.
    const std::set<std::string> abans = Taules();
    ASSERT_EQ(EscriuRelacioArcNode(nullptr, (arcs + ".arc").c_str()), 0) << Caixes();
    const std::set<std::string> primer = Taules();
    ASSERT_EQ(EscriuRelacioArcNode(nullptr, (arcs + ".arc").c_str()), 0) << Caixes();
    const std::set<std::string> segon = Taules();
    EXPECT_EQ(primer.size(), abans.size() + 1);
    // With n tables at the start the sizes must go n, n+1, n+2. A second run that reused the first
    // name would leave this set at n+1.
    EXPECT_EQ(segon.size(), primer.size() + 1);
}

TEST_F(RelacionsTopologiques, OldDocumentationIsRefusedBeforeAnyTableIsWritten)
{
    std::string arcs;
    const std::string pol = Capa(&arcs);
    // The cached documentation goes to disk and leaves the cache before the file is replaced by an old one.
    EscriuCadenaINI(nullptr, nullptr, nullptr, (pol + "P.rel").c_str());
    tvtest::WriteFile(pol + "P.rel", "[TAULA_PRINCIPAL]\nNomFitxer=capaP.dbf\n");
    // Empties the list of boxes, so that the single box expected below can only come from the
    // refused call.
    tvtest::ResetUser();
    const std::string lfrt = dir + "/lfrt.dbf";
    EXPECT_EQ(EscriuRelacioArcPoligon(lfrt.c_str(), (pol + ".pol").c_str()), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    // The expected text is built from the message table with the polygon file's name, so the test
    // does not depend on the wording.
    EXPECT_EQ(tvtest::User().boxes[0].text, FormataMissatge(452, (pol + ".pol").c_str()));
    EXPECT_FALSE(std::filesystem::exists(lfrt));
}

TEST_F(RelacionsTopologiques, LabelPointMarkOfAPointFile)
{
    std::string arcs;
    Capa(&arcs);
    const std::string pnt = dir + "/punts.pnt";
    ASSERT_EQ(ConverteixNodesAPunts(pnt.c_str(), arcs.c_str(), NODES_A_PUNTS_SENSE_TAULA), 0) << Caixes();
    EXPECT_EQ(TePuntsMarcaEtiquetes(pnt.c_str()), 0);
    // Opened for update: "wb" would truncate the points that follow the header.
    FILE *f = fopen(pnt.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, "pnt", &cap), 0);
    // Only this bit is added; the other flags read from the header are written back as they were.
    cap.flags |= VEC_ARC_POLIGONAT;
    ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
    // Closing flushes the new header to disk before the next call opens the file by its name.
    fclose(f);
    EXPECT_EQ(TePuntsMarcaEtiquetes(pnt.c_str()), 1);
    tvtest::ResetUser();
    // A file that cannot be opened gives 1, the same answer as a marked one; only the box tells
    // the two cases apart.
    EXPECT_EQ(TePuntsMarcaEtiquetes((dir + "/no_hi_es.pnt").c_str()), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

// Each relation field is described by its own message: the converging arc's once took a message of the
// parameter file's, whose placeholder was then formatted with nothing to put in it.
TEST_F(RelacionsTopologiques, RelationFieldsCarryTheirOwnDescriptions)
{
    std::string arcs;
    const std::string pol = Capa(&arcs);
    const std::string vora = dir + "/vora.dbf", conv = dir + "/conv.dbf";
    ASSERT_EQ(EscriuRelacioPoligonArc(vora.c_str(), (pol + ".pol").c_str()), 0) << Caixes();
    ASSERT_EQ(EscriuRelacioNodeArc(conv.c_str(), (arcs + ".nod").c_str()), 0) << Caixes();
    struct Cas {
        std::string propietari, camp, descripcio;
    };
    for (const Cas &cas : {Cas{pol + ".pol", "IDARC_VORA", "Border arc"}, Cas{arcs + ".nod", "IDARC_CONV", "Converging arc"}}) {
        SCOPED_TRACE(cas.camp);
        METADADES_CAPA *md = nullptr;
        // Only the error bit is tested, so other bits in the result do not fail the test.
        ASSERT_EQ(LlegeixMetadades(cas.propietari.c_str(), &md, nullptr, 0) & MD_ERROR, 0) << Caixes();
        ASSERT_NE(md, nullptr);
        const BDXP *t = static_cast<const BDXP *>(md->taula.descriptor);
        ASSERT_NE(t, nullptr);
        ASSERT_LT(t->IdGrafic, t->ncamps);
        const CAMP_BDXP &id = t->Camp[t->IdGrafic];
        ASSERT_GE(id.NTaulesAssociades, 1u);
        // The relation just written is the last table linked to the graphical identifier, whatever
        // links it already had. The check above keeps the index valid when there are none.
        const BDXP *rt = static_cast<const BDXP *>(id.TaulesAssociades[id.NTaulesAssociades - 1].descriptor);
        ASSERT_NE(rt, nullptr);
        // Without this flag a table lacking the field would pass, since the loop would compare
        // nothing.
        bool trobat = false;
        for (uint32_t i = 0; i < rt->ncamps; i++)
            if (cas.camp == rt->Camp[i].NomCamp) {
                EXPECT_STREQ(rt->Camp[i].DescripcioCamp[0], cas.descripcio.c_str());
                trobat = true;
            }
        EXPECT_TRUE(trobat);
        AlliberaMetadades(md);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixes();
}

TEST_F(RelacionsTopologiques, TablesAreLinkedIntoTheOwnersDocumentation)
{
    std::string arcs;
    const std::string pol = Capa(&arcs);
    const std::string lfrt = dir + "/lfrt.dbf", vora = dir + "/vora.dbf";
    ASSERT_EQ(EscriuRelacioArcPoligon(lfrt.c_str(), (pol + ".pol").c_str()), 0) << Caixes();
    ASSERT_EQ(EscriuRelacioPoligonArc(vora.c_str(), (pol + ".pol").c_str()), 0) << Caixes();
    struct Cas {
        std::string propietari, taula, alies;
        uint8_t tipus;
        // Position of a field in the relation table, with the alias of the table linked from it.
        std::vector<std::pair<uint32_t, std::string>> altres;
        std::string separador;
    };
    // The arc-polygon table is written from the .pol file but its link is looked up in the arcs'
    // documentation. Many arcs share a polygon, hence N to 1 there and 1 to N from the polygon
    // side.
    for (const Cas &cas : {Cas{arcs + ".arc", "lfrt.dbf", "ARC_POL", RELACIO_N_1_DICC, {{1, "POL_ESQ"}, {2, "POL_DRET"}},
                               "<HTML><br><b><i>Arc:</i></b><br></HTML>"},
                           Cas{pol + ".pol", "vora.dbf", "POL_ARC", RELACIO_1_N_DICC, {{1, "ARC_VORA"}},
                               "<HTML><br><b><i>Polygon:</i></b><br></HTML>"}}) {
        SCOPED_TRACE(cas.taula);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(cas.propietari.c_str(), &md, nullptr, 0) & MD_ERROR, 0) << Caixes();
        ASSERT_NE(md, nullptr);
        ASSERT_EQ(md->taula.TipusBD, BD_DBF);
        const BDXP *t = static_cast<const BDXP *>(md->taula.descriptor);
        ASSERT_LT(t->IdGrafic, t->ncamps);
        const CAMP_BDXP &id = t->Camp[t->IdGrafic];
        ASSERT_GE(id.NTaulesAssociades, 1u);
        const BD_TAULA &r = id.TaulesAssociades[id.NTaulesAssociades - 1];
        EXPECT_STREQ(r.alies, cas.alies.c_str());
        EXPECT_EQ(r.TipusRelacio, cas.tipus);
        ASSERT_EQ(r.TipusBD, BD_DBF);
        const BDXP *rt = static_cast<const BDXP *>(r.descriptor);
        EXPECT_EQ(std::filesystem::path(rt->NomFitxer).filename().string(), cas.taula);
        for (const auto &[camp, alies] : cas.altres) {
            ASSERT_LT(camp, rt->ncamps);
            // Exactly one link is required before element 0 is read on the next line.
            ASSERT_EQ(rt->Camp[camp].NTaulesAssociades, 1u) << alies;
            EXPECT_STREQ(rt->Camp[camp].TaulesAssociades[0].alies, alies.c_str());
        }
        bool separador = false;
        // Hidden fields are passed over: the separator is compared on the first visible field
        // after the graphical identifier, and the flag then ends the loop.
        for (uint32_t i = t->IdGrafic + 1; i < t->ncamps && !separador; i++)
            if (t->Camp[i].visible) {
                // The documentation keeps a separator as lines of text: it comes back with its line end.
                std::string text = t->Camp[i].separador.text[0] ? t->Camp[i].separador.text[0] : "";
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                EXPECT_EQ(text, cas.separador);
                separador = true;
            }
        // The descriptors, fields and linked tables used above are reached through md, so it is
        // released only after the last comparison.
        AlliberaMetadades(md);
    }
}
