// Checking a node file against its arc file: the faults each kind of damage shows, the repair made, and
// the files left byte for byte as they were where nothing needed repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "general/fitxer.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"
#include "vector/LibTop_nodes.h"

namespace {

// Builds a five-arc network on disk, damages one of its files and runs the node check on the
// shared base path. FesXarxa must come first in each test: it sets base, writes the files and
// clears the messages, so whatever Caixes() returns afterwards comes from the check. Most tests
// copy the file bytes before the damage and compare them after the repair. The check returns 0
// both when nothing was wrong and when the repair worked, so the messages and bytes tell those
// cases apart.
class ComprovaNodes : public vectest::Carpeta {
protected:
    ComprovaNodes() : Carpeta("comprova_nodes") {}
    // A star of three arcs at the origin, one going on to (20, 5), and a ring: its arc file written with the
    // nodes given (or those built), its node file, table and REL built from the ends.
    void FesXarxa(const std::vector<uint32_t> *nodes_arcs = nullptr)
    {
        // Each row is the start X, Y and the end X, Y. The six distinct points are numbered by X
        // and then Y: 0 is (-10, 0), 1 the origin, 2 (0, 10), 3 (10, 0), 4 (20, 5) and 5 the ring
        // at (30, 30).
        std::vector<std::array<double, 4>> ends = {
            {0, 0, 10, 0}, {0, 0, 0, 10}, {-10, 0, 0, 0}, {10, 0, 20, 5}, {30, 30, 30, 30}};
        std::vector<EXTREM_ARC> e = vectest::ExtremsDeArcs(ends);
        std::vector<REGISTRE_ARC> arcs(5);
        uint32_t m = 0;
        base = dir + "/xarxa";
        // Also fills the start and end node of each arc, which the arc file below stores unless
        // other numbers are given.
        ASSERT_EQ(ConstrueixFitxerNodes(base.c_str(), arcs.data(), &m, e.data(), 5, nullptr, nullptr, nullptr, false,
                                        0, 0, 0, 0, 0, 0, 0, true),
                  0)
            << Caixes();
        // Header and records come first, 48 + 5 x 56 = 328 bytes, and the vertices follow. Every
        // arc has two vertices, so the offset advances by 32.
        std::string bytes(48 + 56 * 5, '\0');
        uint32_t offset = 48 + 56 * 5;
        std::string vertexs;
        for (uint32_t i = 0; i < 5; i++) {
            REGISTRE_ARC a = arcs[i];
            // Field order is minimum X, maximum X, minimum Y, maximum Y. The ends are compared
            // because an arc may run either way.
            a.envolupant = {std::min(ends[i][0], ends[i][2]), std::max(ends[i][0], ends[i][2]),
                            std::min(ends[i][1], ends[i][3]), std::max(ends[i][1], ends[i][3])};
            a.N_VERTEXS = 2;
            a.OffsetPrimerVertex = offset;
            // Only the arc file takes these numbers. The node file is already written with its
            // own, so the two disagree on purpose.
            if (nodes_arcs) {
                a.NODE_INI = (*nodes_arcs)[2 * i];
                a.NODE_FI = (*nodes_arcs)[2 * i + 1];
            }
            CodificaRegistreArc((uint8_t *)&bytes[48 + 56 * i], &a);
            for (double d : ends[i]) {
                uint8_t b[8];
                libtop::PosaF64(b, d);
                vertexs.append((const char *)b, 8);
            }
            offset += 32;
        }
        std::string cap = "ARC 1.1";
        cap += '\x01';
        // Envelope of the whole network in the same order as in the records: X from -10 to 30 and
        // Y from 0 to 30.
        for (double d : {-10.0, 30.0, 0.0, 30.0}) {
            uint8_t b[8];
            libtop::PosaF64(b, d);
            cap.append((const char *)b, 8);
        }
        uint8_t b4[4];
        libtop::PosaU32(b4, 5);
        cap.append((const char *)b4, 4);
        cap.append(4, '\0');
        // Brings the header to 8 + 32 + 4 + 4 = 48 bytes, so the replacement below keeps every
        // record in its place.
        bytes.replace(0, 48, cap);
        tvtest::WriteFile(base + ".arc", bytes + vertexs);
        // Drops anything reported while building, so that the tests see only what the check says.
        tvtest::ResetUser();
    }
    std::string Nod() { return tvtest::ReadFile(base + ".nod"); }
    // Path without extension; .arc, .nod, N.dbf and N.rel are added to it.
    std::string base;
};

} // namespace

TEST_F(ComprovaNodes, AGoodSetIsLeftAlone)
{
    FesXarxa();
    std::string abans = Nod(), arcs = tvtest::ReadFile(base + ".arc");
    // The repair notice is asked for, yet no message may appear when there is nothing to repair.
    EXPECT_EQ(ComprovaFitxerNodes(base.c_str(), true), 0);
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(Nod(), abans);
    EXPECT_EQ(tvtest::ReadFile(base + ".arc"), arcs);
}

TEST_F(ComprovaNodes, RepairsByKindOfDamage)
{
    struct Cas {
        const char *que;
        // Edits the copied bytes or acts on the files directly. A node record takes 8 bytes from
        // byte 48 on: arc count first, type at byte 2 and list offset at byte 4. Node 3 joins arcs
        // 0 and 3, so a count of 1 is wrong; arc 4 is the ring, which does not touch node 1.
        void (*dany)(std::string &nod, const std::string &base);
        // Pieces of text that must appear somewhere in the messages; unused places are null.
        const char *missatges[3];
    } casos[] = {
        {"a missing node file", [](std::string &, const std::string &b) { EsborraFitxer((b + ".nod").c_str()); },
         {"Cannot open", "The program will try to automatically fix the problem", nullptr}},
        {"an arc missing from the list of node 1",
         [](std::string &nod, const std::string &) { libtop::PosaU32((uint8_t *)&nod[104 + 4], 4); },
         {"The arc does not appear in the list of arcs to a node", "Detected 1 inconsistencies in node file.",
          "The program will try to automatically fix the problem"}},
        {"a wrong arc count", [](std::string &nod, const std::string &) { nod[48 + 8 * 3] = 1; },
         {"The number of arcs converging to each node", "Detected 1 inconsistencies in node file.", nullptr}},
        {"a wrong node count", [](std::string &nod, const std::string &) { nod[40] = 9; },
         {"does not coincide with the number given in the nodes header", "Detected 1 inconsistencies", nullptr}},
        {"a list past the end of the file",
         [](std::string &nod, const std::string &) { libtop::PosaU32((uint8_t *)&nod[48 + 8 * 2 + 4], 0x7FFFFFF0u); },
         {"Error reading", "Detected 1 inconsistencies in node file.", nullptr}},
    };
    for (const Cas &c : casos) {
        // Each row needs a fresh set, since the previous one leaves a rebuilt node file with a
        // different flag byte.
        FesXarxa();
        std::string bo = Nod(), nod = bo;
        c.dany(nod, base);
        // Writes the damaged copy only if the file still exists. Otherwise this would bring back
        // the file that the first row has just deleted.
        if (AccesFitxer((base + ".nod").c_str(), 0) == 0) tvtest::WriteFile(base + ".nod", nod);
        EXPECT_EQ(ComprovaFitxerNodes(base.c_str(), false), 0) << c.que;
        for (const char *m : c.missatges)
            if (m) {
                EXPECT_NE(Caixes().find(m), std::string::npos) << c.que << ": " << m << " in " << Caixes();
            }
        // The rebuilt file: the same nodes and lists, flag byte 0 (node building had set bit 0x01).
        std::string rep = Nod();
        // Asserted first, because the comparisons below cut both strings at fixed places.
        ASSERT_EQ(rep.size(), bo.size()) << c.que;
        EXPECT_EQ(rep.substr(0, 7), bo.substr(0, 7)) << c.que;
        EXPECT_EQ(rep[7], 0) << c.que;
        EXPECT_EQ(rep.substr(8), bo.substr(8)) << c.que;
    }
}

TEST_F(ComprovaNodes, TypesOnlyArePatchedAndVersion10IsNotAsked)
{
    FesXarxa();
    std::string bo = Nod(), nod = bo;
    nod[48 + 8 * 0 + 2] = 0; // node 0 is an end node
    nod[48 + 8 * 5 + 2] = 1; // node 5 a ring node
    tvtest::WriteFile(base + ".nod", nod);
    // Wrong types alone do not cause a rebuild. Byte 7 shows it: a rebuild would leave it at 0,
    // while here the whole file must equal the built one.
    EXPECT_EQ(ComprovaFitxerNodes(base.c_str(), false), 0);
    EXPECT_NE(Caixes().find("Detected 2 inconsistencies of node type in the node file."), std::string::npos) << Caixes();
    EXPECT_EQ(Nod(), bo); // every byte but the type bytes kept

    // The two wrong types are still in this copy, so silence and unchanged bytes prove that they
    // were not looked at.
    nod[6] = '0'; // version " 1.0": its types are not checked
    tvtest::WriteFile(base + ".nod", nod);
    tvtest::ResetUser();
    EXPECT_EQ(ComprovaFitxerNodes(base.c_str(), false), 0);
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(Nod(), nod);
}

TEST_F(ComprovaNodes, NonConsecutiveNodesAreRenumberedInBothFiles)
{
    // The nodes 0 to 5 of the set, with 2 to 5 numbered one higher: 0, 1, 3, 4, 5, 6.
    std::vector<uint32_t> nodes = {1, 4, 1, 3, 0, 1, 4, 5, 6, 6};
    FesXarxa(&nodes);
    std::string bo = Nod();
    EXPECT_EQ(ComprovaFitxerNodes(base.c_str(), false), 0);
    std::string c = Caixes();
    // First and last position agree when the text appears once, but also when it is absent; the
    // check that it was found rules out the second case.
    EXPECT_EQ(c.find("Node indices that are written in the arc file must be consecutive and start by 0."),
              c.rfind("Node indices that are written in the arc file must be consecutive and start by 0."))
        << c;
    EXPECT_NE(c.find("Node indices that are written"), std::string::npos) << c;
    EXPECT_NE(c.find("Detected 1 inconsistencies in node file."), std::string::npos) << c;
    std::string arcs = tvtest::ReadFile(base + ".arc");
    // Numbers from 3 up drop by one: arc 0 goes from nodes 1 and 4 to 1 and 3, and the ring from 6
    // to 5. They sit at bytes 40 and 44 of each record.
    const uint32_t ini[] = {1, 1, 0, 3, 5}, fi[] = {3, 2, 1, 4, 5};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(libtop::U32((const uint8_t *)&arcs[48 + 56 * i + 40]), ini[i]) << i;
        EXPECT_EQ(libtop::U32((const uint8_t *)&arcs[48 + 56 * i + 44]), fi[i]) << i;
    }
    // The node file had the right numbers all along, so apart from its first 8 bytes it must come
    // out the same.
    EXPECT_EQ(Nod().substr(8), bo.substr(8));
    // Now the two agree.
    tvtest::ResetUser();
    EXPECT_EQ(ComprovaFitxerNodes(base.c_str(), false), 0);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(ComprovaNodes, AMissingNodeTableAndRelAreMade)
{
    FesXarxa();
    ASSERT_EQ(EsborraFitxer((base + "N.dbf").c_str()), 0);
    ASSERT_EQ(EsborraFitxer((base + "N.rel").c_str()), 0);
    // The running process is not recorded: asking the test program for its build date would run it.
    EnregistraLlinatge = 0;
    EXPECT_EQ(ComprovaFitxerNodes(base.c_str(), false), 0);
    // Put back at once, because the setting is global and would carry over to the tests that run
    // later in the same process.
    EnregistraLlinatge = 1;
    std::string dbf = tvtest::ReadFile(base + "N.dbf");
    ASSERT_GT(dbf.size(), 8u);
    // A dBASE header keeps its record count at byte 4: one row for each of the six nodes.
    EXPECT_EQ(libtop::U32((const uint8_t *)dbf.data() + 4), 6u);
    EXPECT_EQ(AccesFitxer((base + "N.rel").c_str(), 0), 0);
}

TEST_F(ComprovaNodes, UnreadableArcsAndTheRepairNotice)
{
    struct Cas {
        const char *que;
        void (*prepara)(const std::string &base);
        bool anuncia;
        int resultat;
        const char *missatge; // nullptr: no box at all
        // Whether a node file must exist after the check. It is false only where the file was
        // deleted and could not be rebuilt.
        bool nod_ha_de_ser;
    } casos[] = {
        {"no arc file", [](const std::string &b) { EsborraFitxer((b + ".arc").c_str()); }, false, 1,
         "Cannot open", true},
        {"an arc file without arcs",
         [](const std::string &b) {
             std::string a = tvtest::ReadFile(b + ".arc");
             // Sets the arc count in the header to 0. Such a file counts as having nothing to
             // check, and the node file stays as it was.
             libtop::PosaU32((uint8_t *)&a[40], 0);
             tvtest::WriteFile(b + ".arc", a);
         },
         true, 0, nullptr, true},
        {"the last vertex past the end, the node file to rebuild",
         [](const std::string &b) {
             std::string a = tvtest::ReadFile(b + ".arc");
             // Cuts the Y of the ring's last vertex. With the node file gone too, the rebuild has
             // to read the vertices and fails there.
             tvtest::WriteFile(b + ".arc", a.substr(0, a.size() - 8));
             EsborraFitxer((b + ".nod").c_str());
         },
         true, 1, "Error reading", false},
        {"a repair told", [](const std::string &b) { EsborraFitxer((b + ".nod").c_str()); }, true, 0,
         "has been repared.\nPossibly the link to the database", true},
    };
    for (const Cas &c : casos) {
        FesXarxa();
        c.prepara(base);
        // Taken after the preparation, so an empty string means that the row deleted the node
        // file.
        const std::string nod = AccesFitxer((base + ".nod").c_str(), 0) == 0 ? Nod() : "";
        std::vector<std::string> abans;
        // Lists the folder as the check will find it, with the deletions already made.
        for (auto &f : std::filesystem::directory_iterator(dir)) abans.push_back(f.path().filename().string());
        EXPECT_EQ(ComprovaFitxerNodes(base.c_str(), c.anuncia), c.resultat) << c.que;
        if (c.missatge) {
            EXPECT_NE(Caixes().find(c.missatge), std::string::npos) << c.que << ": " << Caixes();
        } else {
            EXPECT_EQ(Caixes(), "") << c.que;
        }
        EXPECT_EQ(AccesFitxer((base + ".nod").c_str(), 0) == 0, c.nod_ha_de_ser) << c.que;
        // A node file that was there before the check must keep its bytes, even when the arc file
        // cannot be opened.
        if (!nod.empty()) {
            EXPECT_EQ(Nod(), nod) << c.que;
        }
        // Nothing left beside the files: a failed rebuild leaves no scratch file.
        std::vector<std::string> despres;
        for (auto &f : std::filesystem::directory_iterator(dir)) despres.push_back(f.path().filename().string());
        // Directory iteration has no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(abans.begin(), abans.end());
        std::sort(despres.begin(), despres.end());
        // Only failing rows must leave the same names; a successful repair may add the node file
        // again.
        if (c.resultat) {
            EXPECT_EQ(despres, abans) << c.que;
        }
        // Empties the folder so that files from one row cannot turn up in the listing of the next.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        tvtest::ResetUser();
    }
}
