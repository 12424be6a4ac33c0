// The comparison of two elements' table records, the polygon beside an arc and the node at a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "dbf/CapcaDBF.h"
#include "testenv.h"
#include "topo/GiraArc.h"

namespace {

// A classic DBF (version 3) written byte by byte: fields (name, type, width) and rows of cells.
std::string TaulaDbfCompara(const std::vector<std::tuple<std::string, char, int>> &camps,
                            const std::vector<std::vector<std::string>> &files)
{
    // Each record opens with a one-byte deletion flag, so the length starts at 1; fields of width
    // 5, 5 and 8 give 19 bytes.
    int registre = 1;
    for (const auto &c : camps) registre += std::get<2>(c);
    // The header is 32 fixed bytes, 32 for each field and the 0x0D that ends the field list: three
    // fields give 129.
    const int capcalera = 32 + 32 * int(camps.size()) + 1;
    std::string b(32, '\0');
    b[0] = 3;
    b[1] = 126, b[2] = 12, b[3] = 17;
    const uint32_t n = uint32_t(files.size());
    for (int i = 0; i < 4; i++) b[4 + i] = char((n >> (8 * i)) & 0xFF);
    // Both lengths are stored in 16 bits, low byte first, and must match the bytes appended below,
    // since a reader finds row i at header length + i * record length.
    b[8] = char(capcalera & 0xFF), b[9] = char(capcalera >> 8);
    b[10] = char(registre & 0xFF), b[11] = char(registre >> 8);
    for (const auto &c : camps) {
        // A field descriptor stays zero where nothing is set, which ends the name and leaves the
        // decimal count at 0. The name must fit in the 11 bytes before the type, and the width in
        // one byte.
        std::string d(32, '\0');
        memcpy(&d[0], std::get<0>(c).c_str(), std::get<0>(c).size());
        d[11] = std::get<1>(c);
        d[16] = char(std::get<2>(c));
        b += d;
    }
    b += '\x0D';
    for (const auto &f : files) {
        // A space marks the record as not deleted.
        b += ' ';
        for (size_t k = 0; k < camps.size(); k++) {
            const int w = std::get<2>(camps[k]);
            std::string cella = f[k];
            // Numbers are padded on the left and text on the right. A cell must not be longer than
            // its field: the unsigned subtraction would wrap to a huge padding.
            if (std::get<1>(camps[k]) == 'N') cella = std::string(size_t(w) - cella.size(), ' ') + cella;
            else cella += std::string(size_t(w) - cella.size(), ' ');
            b += cella;
        }
    }
    return b + '\x1A';
}

class GiraArcCompara : public giratest::CarpetaGira {
  protected:
    GiraArcCompara() : CarpetaGira("giraarc_compara") {}
};

} // namespace

TEST_F(GiraArcCompara, RecordsOfTwoElements)
{
    // Element 2 has two records and element 3 has an empty NOM, which give the one-to-many and the
    // empty cases below.
    const std::string nom = dir + "/cA.dbf";
    tvtest::WriteFile(nom, TaulaDbfCompara({{"ID_GRAFIC", 'N', 5}, {"N_VERTEXS", 'N', 5}, {"NOM", 'C', 8}},
                                           {{"0", "5", "riu"}, {"1", "7", "riu"}, {"2", "3", "riu"}, {"2", "3", "cami"},
                                            {"3", "4", ""}, {"4", "9", "riu"}}));
    BDXP *t = LlegeixCapcaleraBDXP(nom.c_str(), 0);
    ASSERT_NE(t, nullptr) << Caixes();
    // An index not below ncamps means no identifier field was set on reading, so it is looked up
    // by name.
    if (t->IdGrafic >= t->ncamps) t->IdGrafic = uint32_t(CercaIndexCamp(t, -1, "ID_GRAFIC"));
    // The test creates none of these three files; the same table serves them all, so the differing
    // results come from the path passed.
    const std::string arc = dir + "/c.arc", pnt = dir + "/c.pnt", dat = dir + "/c.dat";
    struct Cas {
        const std::string *fitxer;
        uint32_t a, b;
        uint8_t exclou;
        int esperat;
    } casos[] = {
        {&arc, 0, 1, 1, COMPARACIO_REGISTRES_IGUALS},     // only ID_GRAFIC and N_VERTEXS differ
        {&arc, 0, 2, 1, COMPARACIO_REGISTRES_DIFERENTS},  // two records against one
        {&arc, 2, 2, 1, COMPARACIO_REGISTRES_IGUALS},
        {&arc, 3, 4, 1, COMPARACIO_REGISTRES_A_BUIT},
        {&arc, 4, 3, 1, COMPARACIO_REGISTRES_B_BUIT},
        {&arc, 3, 3, 1, COMPARACIO_REGISTRES_BUITS},
        {&arc, 0, 1, 0, COMPARACIO_REGISTRES_DIFERENTS},  // whole records, the identifier too
        {&pnt, 0, 1, 1, COMPARACIO_REGISTRES_DIFERENTS},  // a point table leaves out only ID_GRAFIC
        {&dat, 0, 2, 1, COMPARACIO_REGISTRES_IGUALS},     // nothing to compare counts as equal
        {&arc, 0, 9, 1, COMPARACIO_REGISTRES_ERROR},      // an element without records
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(*c.fitxer + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(ComparaRegistresElements(c.fitxer->c_str(), t, c.a, c.b, c.exclou), c.esperat);
    }
    AlliberaBDXP(t);
}

TEST_F(GiraArcCompara, SideOfAnArcAndNodeAtAPoint)
{
    std::string arcs, pol;
    FesCapa("n", giratest::Xarxa(3, 2), &arcs, &pol);
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    const std::string bp = tvtest::ReadFile(pol + ".pol"), ba = tvtest::ReadFile(arcs + ".arc");
    for (uint32_t a = 0; a < e.NArcs; a++) {
        // After a 48-byte header the polygon file holds two 4-byte polygon numbers for each arc,
        // left then right: for arc 2, at bytes 64 and 68.
        int32_t esquerre, dret;
        memcpy(&esquerre, &bp[48 + 8 * a], 4);
        memcpy(&dret, &bp[48 + 8 * a + 4], 4);
        EXPECT_EQ(DonaPoligonCostatArc((pol + ".pol").c_str(), a, 1, &e), esquerre);
        EXPECT_EQ(DonaPoligonCostatArc((pol + ".pol").c_str(), a, 2, &e), dret);
    }
    // NArcs is the first index past the last arc.
    EXPECT_EQ(DonaPoligonCostatArc((pol + ".pol").c_str(), e.NArcs, 1, &e), -1);
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, (arcs + ".arc").c_str(), nullptr);
    // Each arc's last vertex is its final node; a point a few ulps away is at it and takes its place.
    for (uint32_t a = 0; a < e.NArcs; a += 3) {
        double x, y;
        // A vertex takes 16 bytes, x then y, so the last of 5 lies 64 bytes after the first.
        const uint64_t o = e.Arcs[a].OffsetPrimerVertex + 16ull * (e.Arcs[a].N_VERTEXS - 1);
        memcpy(&x, &ba[o], 8);
        memcpy(&y, &ba[o + 8], 8);
        // For x = 10 the two steps add about 3.6e-15; for x = 0 the vertex itself is used.
        PUNT_2D p{x == 0 ? 0.0 : std::nextafter(std::nextafter(x, 1e300), 1e300), y};
        EXPECT_EQ(DonaNodeEnPunt(&c, &p, &e), e.Arcs[a].NODE_FI);
        EXPECT_EQ(p.x, x);
        // For x = 10 this is about 1.1e-8 away, too far to match, and the result is NNodes, one
        // past the last valid node index.
        PUNT_2D lluny{x + 1e-9 + 1e-9 * std::fabs(x), y};
        EXPECT_EQ(DonaNodeEnPunt(&c, &lluny, &e), e.NNodes);
    }
    EXPECT_EQ(c.Arc.Fitxer, nullptr);
    AlliberaEstructuraTopologica(&e);
}
