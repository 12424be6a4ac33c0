// The empty arc-node set: which files each request makes, the header flags of each option, the tables'
// fields and documentation, arcs appended to it afterwards, and an existing layer written over only when
// the user agrees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraPol.h"
#include "validador_topologia.h"

namespace {

// Each test makes its set in the folder held in dir, then reads the files back as raw bytes or
// through the validator's readers, so the output of CreaConjuntArcNodBuit is not judged by the
// function that wrote it. Answers queued in tvtest::User() reply to the questions the call asks,
// and Caixes() adds the message text when a call fails unexpectedly.
class ConjuntBuit : public giratest::CarpetaGira {
  protected:
    ConjuntBuit() : CarpetaGira("conjunt_buit") {}
    bool Existeix(const std::string &f) { return std::filesystem::exists(f); }
};

} // namespace

TEST_F(ConjuntBuit, FilesAndHeaderFlagsByOptions)
{
    struct Cas {
        uint32_t opcions;
        int que;
        bool arcs, nodes;
        // These hold the whole flag byte of each header, so an extra bit fails as well as a
        // missing one. Where a file is not requested its value is 0 and is not compared.
        int flags_arc, flags_nod;
        size_t camps_arcs;
    };
    // The default flag is 0x01 and CONJUNT_BUIT_SENSE_ESTRUCTURAT clears it in both files.
    // CONJUNT_BUIT_3D adds 0x10 to the arcs only, giving 0x11 beside a node file still at 0x01.
    // CONJUNT_BUIT_LONG_ELLIPSOIDAL leaves the flags alone and adds a sixth table field,
    // LONG_ARCE.
    const Cas casos[] = {
        {0, CONJUNT_BUIT_TOT, true, true, 0x01, 0x01, 5},
        {CONJUNT_BUIT_SENSE_ESTRUCTURAT, CONJUNT_BUIT_TOT, true, true, 0x00, 0x00, 5},
        {CONJUNT_BUIT_3D, CONJUNT_BUIT_TOT, true, true, 0x11, 0x01, 5},
        {CONJUNT_BUIT_LONG_ELLIPSOIDAL, CONJUNT_BUIT_ARCS, true, false, 0x01, 0, 6},
        {0, CONJUNT_BUIT_NODES, false, true, 0, 0x01, 0},
    };
    int k = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(k);
        // The increment comes after the name is built, so from here on k is one more than the
        // case's number: k == 1 means the first case, whose files are b0, and k - 1 recovers the
        // number in the name.
        const std::string stem = dir + "/b" + std::to_string(k++);
        ASSERT_EQ(CreaConjuntArcNodBuit((stem + ".arc").c_str(), k == 1 ? "Rius" : nullptr, 2, c.opcions, c.que), 0) << Caixes();
        // Existence is compared with the expected value both ways, so a file that was not
        // requested fails the test too.
        for (const char *s : {".arc", "A.dbf", "A.rel"}) EXPECT_EQ(Existeix(stem + s), c.arcs) << s;
        for (const char *s : {".nod", "N.dbf", "N.rel"}) EXPECT_EQ(Existeix(stem + s), c.nodes) << s;
        std::string errors;
        // Starting at 99 makes the later comparison with 0 prove that the count was really read
        // from the header.
        uint32_t n = 99;
        uint8_t flags = 0;
        if (c.arcs) {
            const std::string b = tvtest::ReadFile(stem + ".arc");
            EXPECT_EQ(b.size(), 48u);
            ASSERT_TRUE(tvtest::validador::Capcalera(b, "ARC", &n, &flags, &errors, ".arc")) << errors;
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(flags, c.flags_arc);
            // With no arcs the envelope is inverted: its first bound is a huge positive number
            // instead of 0, which would wrongly place the origin inside the extent.
            EXPECT_EQ(tvtest::validador::F64(b, 8), 2.9e301);
            tvtest::validador::Taula t;
            ASSERT_TRUE(tvtest::validador::LlegeixTaula(stem + "A.dbf", &t, &errors)) << errors;
            EXPECT_EQ(t.n, 0u);
            EXPECT_EQ(t.camps.size(), c.camps_arcs);
            for (const char *camp : {"ID_GRAFIC", "N_VERTEXS", "LONG_ARC", "NODE_INI", "NODE_FI"}) EXPECT_EQ(t.camps.count(camp), 1u) << camp;
            EXPECT_EQ(t.camps.count("LONG_ARCE"), c.camps_arcs == 6 ? 1u : 0u);
            const std::string rel = tvtest::ReadFile(stem + "A.rel");
            // Without a title the documentation falls back on the file's stem, so the second case
            // must contain "b1 [Arcs]".
            EXPECT_NE(rel.find(k == 1 ? "Rius [Arcs]" : "b" + std::to_string(k - 1) + " [Arcs]"), std::string::npos) << rel;
            EXPECT_NE(rel.find("IdGrafic=ID_GRAFIC"), std::string::npos) << rel;
        }
        if (c.nodes) {
            const std::string b = tvtest::ReadFile(stem + ".nod");
            EXPECT_EQ(b.size(), 48u);
            ASSERT_TRUE(tvtest::validador::Capcalera(b, "NOD", &n, &flags, &errors, ".nod")) << errors;
            EXPECT_EQ(flags, c.flags_nod);
            tvtest::validador::Taula t;
            ASSERT_TRUE(tvtest::validador::LlegeixTaula(stem + "N.dbf", &t, &errors)) << errors;
            EXPECT_EQ(t.camps.size(), 3u);
            for (const char *camp : {"ID_GRAFIC", "ARCS_A_NOD", "TIPUS_NODE"}) EXPECT_EQ(t.camps.count(camp), 1u) << camp;
            const std::string rel = tvtest::ReadFile(stem + "N.rel");
            EXPECT_NE(rel.find("[Nodes]"), std::string::npos) << rel;
            EXPECT_NE(rel.find("TipusRelacio=RELACIO_1_N_DICC"), std::string::npos) << rel;
        }
    }
}

// Arcs added to the empty set one after another give a sound arc-node set.
TEST_F(ConjuntBuit, ArcsAppendedToTheEmptySet)
{
    const std::string stem = dir + "/nou";
    ASSERT_EQ(CreaConjuntArcNodBuit((stem + ".arc").c_str(), "", 6, 0, CONJUNT_BUIT_TOT), 0) << Caixes();
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    // The three lines meet only at their ends, (0,0) and (10,10), so noding by intersections
    // splits none of them. That is why the final counts are 3 arcs and 2 nodes.
    std::vector<std::vector<PUNT_2D>> linies = {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, {{0, 0}, {10, 10}}};
    for (auto &l : linies) {
        ASSERT_EQ(AfegeixArc(nullptr, (stem + ".arc").c_str(), l.data(), uint32_t(l.size()), nullptr, 0, nullptr, nullptr, 0,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, opcions),
                  0)
            << Caixes();
        // Validating inside the loop ties a fault to the addition that caused it; the empty second
        // argument means there is no polygon layer to check.
        EXPECT_EQ(tvtest::ValidaTopologia(stem, "").errors, "");
    }
    EXPECT_EQ(tvtest::validador::U32(tvtest::ReadFile(stem + ".arc"), 40), 3u);
    EXPECT_EQ(tvtest::validador::U32(tvtest::ReadFile(stem + ".nod"), 40), 2u);
}

// An existing layer of the same name stays whole when the user declines, and is made empty when they agree.
TEST_F(ConjuntBuit, ExistingLayerWrittenOverOnlyWhenTheUserAgrees)
{
    const std::string arcs = FesArcs("v", {{{0, 0}, {10, 0}}, {{10, 0}, {5, 5}}});
    const auto abans = giratest::Fitxers(dir);
    tvtest::User().answers.assign({IDNO});
    EXPECT_EQ(CreaConjuntArcNodBuit((arcs + ".arc").c_str(), nullptr, 6, 0, CONJUNT_BUIT_TOT), 1);
    EXPECT_FALSE(tvtest::User().boxes.empty());
    // The comparison covers the contents of the whole folder, so a file changed before the refusal
    // would show.
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    tvtest::ResetUser();
    // Six answers are queued, as many as the files of a full set: .arc, .nod, two tables and two
    // .rel files.
    tvtest::User().answers.assign({IDYES, IDYES, IDYES, IDYES, IDYES, IDYES});
    ASSERT_EQ(CreaConjuntArcNodBuit((arcs + ".arc").c_str(), nullptr, 6, 0, CONJUNT_BUIT_TOT), 0) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(arcs + ".arc").size(), 48u);
    EXPECT_EQ(tvtest::ReadFile(arcs + ".nod").size(), 48u);
}
