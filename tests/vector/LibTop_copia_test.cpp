// Copying a point layer and an arc-node layer: the files copied byte for byte, the metadata written for the
// copy with an identifier of its own, and the link between the new arcs and a polygon layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "general/ini.h"
#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/LibTop.h"

namespace fs = std::filesystem;

namespace {

// Sources are written under o and copies under d, both below the test's own folder, so a copy
// never lands beside its source. The tests write small metadata files with Rel, run the copy, and
// read keys back from the result with Clau.
class LibTopCopia : public vectest::Carpeta {
protected:
    LibTopCopia() : Carpeta("libtopcopia") {}
    void SetUp() override
    {
        Carpeta::SetUp();
        fs::create_directories(dir + "/o");
        fs::create_directories(dir + "/d");
    }
    // The extra text comes last, so its lines fall in the technical section, and each must end
    // with its own line break. Passing "Ciclat1=o.pol\r\n" puts that key where Clau later looks
    // for it under OVERVIEW:ASPECTES_TECNICS.
    std::string Rel(const std::string &id, const std::string &tecnics = "")
    {
        return "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[METADADES]\r\nFileIdentifier=" + id +
               "\r\n[OVERVIEW:ASPECTES_TECNICS]\r\n" + tecnics;
    }
    std::string Clau(const std::string &rel, const char *seccio, const char *clau)
    {
        char v[300] = "";
        LlegeixCadenaINI(seccio, clau, "", v, sizeof v, tvtest::W(rel).c_str());
        EscriuCadenaINI(nullptr, nullptr, nullptr, tvtest::W(rel).c_str()); // the file goes away later
        return v;
    }
    std::string W(const std::string &nom) { return tvtest::W(dir + "/" + nom); }
};

TEST_F(LibTopCopia, APointLayer)
{
    tvtest::ResWorkFolder res;
    // The layer and its table hold plain words, not geometry or records, so this copy has to
    // succeed without parsing them.
    tvtest::WriteFile(dir + "/o/p.pnt", "points");
    tvtest::WriteFile(dir + "/o/pT.dbf", "table");
    tvtest::WriteFile(dir + "/o/pT.rel", Rel("p_00001"));
    ASSERT_EQ(CopiaFitxersPnt(W("d/q.pnt").c_str(), W("o/p.pnt").c_str(), 0), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/d/q.pnt"), "points");
    EXPECT_EQ(tvtest::ReadFile(dir + "/d/qT.dbf"), "table");
    // Two checks are needed: a key that was lost reads back empty, and a .rel copied verbatim
    // would still carry p_00001.
    std::string id = Clau(dir + "/d/qT.rel", "METADADES", "FileIdentifier");
    EXPECT_FALSE(id.empty());
    EXPECT_NE(id, "p_00001");
    // A table that is missing fails the copy.
    fs::remove(dir + "/o/pT.dbf");
    // The destination is a new name, r, so nothing left by the first copy to q takes part in this
    // one.
    EXPECT_EQ(CopiaFitxersPnt(W("d/r.pnt").c_str(), W("o/p.pnt").c_str(), 0), 1);
}

TEST_F(LibTopCopia, AnArcNodeLayer)
{
    tvtest::ResWorkFolder res; // the language table of the metadata
    struct Cas {
        int opcions;
        bool taula_arcs, taula_nodes;
        const char *ciclat; // the polygon file listed by the new arc file
        bool pol;           // a P.rel for the copy, naming the new arcs
    } casos[] = {
        {0, true, true, "o.pol", false},
        {COPIA_ARC_SENSE_TAULA_ARCS | COPIA_ARC_SENSE_TAULA_NODES, false, false, "o.pol", false},
        {COPIA_ARC_AMB_POL_ORIGEN, true, true, "d.pol", true},
        {COPIA_ARC_AMB_POL_DESTI, true, true, "d.pol", true},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.opcions);
        // Without emptying d, the eA.dbf and eN.dbf made by the first case would still exist in
        // the second, which expects both to be absent.
        fs::remove_all(dir + "/d");
        fs::create_directories(dir + "/d");
        tvtest::WriteFile(dir + "/o/c.arc", "arcs");
        tvtest::WriteFile(dir + "/o/c.nod", "nodes");
        tvtest::WriteFile(dir + "/o/cA.dbf", "arc table");
        tvtest::WriteFile(dir + "/o/cN.dbf", "node table");
        tvtest::WriteFile(dir + "/o/cA.rel", Rel("c_00001", "Ciclat1=o.pol\r\n"));
        tvtest::WriteFile(dir + "/o/cN.rel", Rel("c_00002"));
        tvtest::WriteFile(dir + "/o/cP.rel", Rel("c_00003", "ArcSource=c.arc\r\n"));
        tvtest::WriteFile(dir + "/d/eP.rel", Rel("e_00004", "ArcSource=elsewhere.arc\r\n"));
        // The destination is given with a .pol extension, yet the results are e.arc and e.nod:
        // only its folder and base name count here.
        ASSERT_EQ(CopiaFitxersArcNod(W("d/e.pol").c_str(), W("o/c.arc").c_str(), c.opcions), 0);
        EXPECT_EQ(tvtest::ReadFile(dir + "/d/e.arc"), "arcs");
        EXPECT_EQ(tvtest::ReadFile(dir + "/d/e.nod"), "nodes");
        EXPECT_EQ(fs::exists(dir + "/d/eA.dbf"), c.taula_arcs);
        EXPECT_EQ(fs::exists(dir + "/d/eN.dbf"), c.taula_nodes);
        std::string ciclat = Clau(dir + "/d/eA.rel", "OVERVIEW:ASPECTES_TECNICS", "Ciclat1");
        // The table's "d.pol" is a marker, not a file name: its first letter selects e.pol, the
        // polygon file sharing the copy's base name, while "o.pol" means the source's entry is
        // kept.
        EXPECT_NE(ciclat.find(c.ciclat[0] == 'd' ? "e.pol" : "o.pol"), std::string::npos) << ciclat;
        EXPECT_NE(Clau(dir + "/d/eA.rel", "METADADES", "FileIdentifier"), "c_00001");
        if (c.pol) {
            std::string font = Clau(dir + "/d/eP.rel", "OVERVIEW:ASPECTES_TECNICS", "ArcSource");
            EXPECT_NE(font.find("e.arc"), std::string::npos) << font;
        }
    }
    // The loop does not clear the recorded boxes, so a message raised in an earlier case is
    // reported here too.
    for (auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
}

} // namespace
