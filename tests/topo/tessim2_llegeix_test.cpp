// The reading phase of arc-node building: ASCII and binary inputs become rows of the arc list. The vertex
// cases are the documented ones of the filter, written out as literals; the links of a binary input are
// checked against the record positions read from the DBF header bytes themselves (header length at bytes
// 8-9, record length at bytes 10-11).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ajuts_tessim.h"
#include "dbf/CapcaDBF.h"
#include "general/fitxer.h"
#include "testenv.h"
#include "topo/tessim2.h"
#include "vector/LibTop.h"

namespace {

class TessimLectura : public tessimtest::CarpetaTessim {
  protected:
    TessimLectura() : CarpetaTessim("tessim_llegeix") {}
    void TearDown() override
    {
        AlliberaContextTessim(&c);
        CarpetaTessim::TearDown();
    }
    // Inputs initialised and checked as the callers do; then the reading phase. Its result.
    int Llegeix(const std::vector<std::string> &entrades, int atributs, float precisio, uint32_t opcions = TESSIM_ARCS)
    {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        c.Opcions = opcions;
        c.ExtensioSortida = ExtensioArcTessim;
        c.NEntrades = uint32_t(entrades.size());
        c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(entrades.size(), sizeof(ENTRADA_TESSIM)));
        for (size_t i = 0; i < entrades.size(); i++)
            if (InicialitzaEntradaTessim(&c.Entrada[i], entrades[i].c_str(), 1)) return -1;
        if (ComprovaSistemaReferenciaEntrades(&c, 2, 0)) return -2;
        c.Tolerancies.Precisio = precisio;
        return LlegeixEntradesTessim(&c, atributs);
    }
    CONTEXT_TESSIM c{};
};

std::string TextFila(const tessimtest::Fila &f)
{
    std::string s;
    for (const PUNT_2D &p : f.v) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

} // namespace

// The documented cases of the vertex filter, with a precision of 0.01 (|dx| and |dy| at most it coincide).
TEST_F(TessimLectura, VertexFilterKeepsTheDocumentedVertices)
{
    EscriuVec(dir + "/v", "1 2\n0 0\n0.001 0\n"                  // two coincident: stays two
                          "2 4\n10 0\n10.001 0\n10.002 0\n11 0\n" // interior like the first: (first, last)
                          "3 3\n20 0\n21 0\n21.004 0\n"           // C on B, not on A: (A, C)
                          "4 3\n30 0\n30.015 0\n30.007 0\n"       // C on B and on A: (A, B)
                          "5 1\n40 0\n"                           // one vertex: no row
                          "0 0\n");
    ASSERT_EQ(Llegeix({dir + "/v.vec"}, 0, 0.01f), 0) << Caixes();
    const std::vector<tessimtest::Fila> f = tessimtest::LlegeixFiles(c);
    const std::vector<std::vector<PUNT_2D>> esperat = {
        {{0, 0}, {0.001, 0}}, {{10, 0}, {11, 0}}, {{20, 0}, {21.004, 0}}, {{30, 0}, {30.015, 0}}};
    ASSERT_EQ(f.size(), esperat.size());
    for (size_t i = 0; i < esperat.size(); i++) {
        ASSERT_EQ(f[i].v.size(), esperat[i].size()) << i << " " << TextFila(f[i]);
        for (size_t k = 0; k < esperat[i].size(); k++) {
            EXPECT_EQ(f[i].v[k].x, esperat[i][k].x) << i << " " << k;
            EXPECT_EQ(f[i].v[k].y, esperat[i][k].y) << i << " " << k;
        }
        EXPECT_TRUE(f[i].enllacos.empty()) << "no links without the attributes flag";
    }
    EXPECT_EQ(c.NArcsLlegits, 4);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    EXPECT_TRUE(Caixes().empty()) << Caixes();
}

// The links of ASCII rows are the byte offsets of their header lines; heights travel with the kept vertices.
TEST_F(TessimLectura, AsciiLinksAreHeaderLineOffsets)
{
    const std::string text = "7 3\n0 0 1\n0 0.001 2\n5 5 3\n"
                             "abc 2\n1 1 4\n2 2 5\n"
                             "0 0\n";
    tvtest::WriteFile(dir + "/z.vec", text);
    EscriuVec(dir + "/z", text);
    ASSERT_EQ(Llegeix({dir + "/z.vec"}, 1, 0.01f), 0) << Caixes();
    const std::vector<tessimtest::Fila> f = tessimtest::LlegeixFiles(c);
    ASSERT_EQ(f.size(), 2u);
    ASSERT_EQ(f[0].enllacos.size(), 1u);
    ASSERT_EQ(f[1].enllacos.size(), 1u);
    EXPECT_EQ(f[0].enllacos[0].Registre, int32_t(text.find("7 3")));
    EXPECT_EQ(f[1].enllacos[0].Registre, int32_t(text.find("abc")));
    if (c.Opcions & TESSIM_3D) {
        ASSERT_EQ(f[0].nz, 1);
        ASSERT_EQ(f[0].z.size(), 2u);
        EXPECT_EQ(f[0].z[0], 1);
        EXPECT_EQ(f[0].z[1], 3);
    }
    // An identifier that is not a number makes the one field a character field as wide as it.
    EXPECT_EQ(c.Entrada[0].Taula->Camp[0].tipus, 'C');
    EXPECT_GE(c.Entrada[0].Taula->Camp[0].BytesPerCamp, 3u);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

TEST_F(TessimLectura, AsciiFailuresAreReported)
{
    struct Cas {
        const char *objecte, *text, *missatge;
    } casos[] = { // a line result that takes point inputs too
        {"point", "1 2\n0 0\n1 1\n0 0\n", "!= 1"},   // a point element of two vertices
        {"line", "1 2\n0 0\n1 1\n", "corrupted"},    // no end line
        {"line", "1 2\n0 0\nx y\n0 0\n", "corrupted"}, // a vertex that is not one
    };
    for (const Cas &k : casos) {
        tvtest::User().boxes.clear();
        EscriuVec(dir + "/e", k.text, k.objecte);
        EXPECT_EQ(Llegeix({dir + "/e.vec"}, 1, 0.01f, TESSIM_LINIES), 1) << k.text;
        EXPECT_NE(Caixes().find(k.missatge), std::string::npos) << k.text << " -> " << Caixes();
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "") << k.text;
    }
}

// An arc file written by the direct stage read back: the rows are its arcs, the links its records.
TEST_F(TessimLectura, ArcFileRowsAndLinks)
{
    EscriuVec(dir + "/l", "1 3\n0 0\n5 0\n10 0\n2 2\n10 0\n10 5\n3 2\n0 1\n0 7\n0 0\n");
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/l.vec"}, dir + "/xarxa", 0.01f), 0) << Caixes();
    ASSERT_EQ(Llegeix({dir + "/xarxa.arc"}, 1, 0.01f), 0) << Caixes();
    const std::vector<tessimtest::Fila> f = tessimtest::LlegeixFiles(c);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(TextFila(f[0]), "(0.000000,0.000000)(5.000000,0.000000)(10.000000,0.000000)");
    EXPECT_EQ(TextFila(f[2]), "(0.000000,1.000000)(0.000000,7.000000)");
    // Record k of the table starts at header length + k x record length, read from the DBF's own bytes.
    std::ifstream dbf(dir + "/xarxaA.dbf", std::ios::binary);
    unsigned char cap[12];
    ASSERT_TRUE(dbf.read(reinterpret_cast<char *>(cap), 12));
    const int32_t capcalera = cap[8] | cap[9] << 8, registre = cap[10] | cap[11] << 8;
    for (int32_t k = 0; k < 3; k++) {
        ASSERT_EQ(f[size_t(k)].enllacos.size(), 1u);
        EXPECT_EQ(f[size_t(k)].enllacos[0].Registre, capcalera + k * registre) << k;
        EXPECT_EQ(c.Arc[k].Ordre, uint32_t(k));
    }
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// An element count that the file cannot hold is refused before anything is sized from it.
TEST_F(TessimLectura, ArcCountBeyondTheFileIsRefused)
{
    EscriuVec(dir + "/l", "1 2\n0 0\n5 0\n0 0\n");
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/l.vec"}, dir + "/x", 0.01f), 0) << Caixes();
    {
        FILE *f = fopen((dir + "/x.arc").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const uint32_t n = 0x7fffffff;
        ASSERT_EQ(fseek(f, 40, SEEK_SET), 0);
        ASSERT_EQ(fwrite(&n, 4, 1, f), 1u);
        fclose(f);
    }
    tvtest::User().boxes.clear();
    EXPECT_EQ(Llegeix({dir + "/x.arc"}, 0, 0.01f), 1);
    EXPECT_NE(Caixes().find("x.arc"), std::string::npos) << Caixes();
    EXPECT_LE(c.NArcsReservats, uint32_t(N_ARCS_INICIALS_TESSIM)) << "rows sized from an unchecked count";
    EXPECT_EQ(c.NArcs, 0u);
}

// An input with no elements: refused when links are wanted, no rows and no error otherwise.
TEST_F(TessimLectura, EmptyArcFile)
{
    EscriuVec(dir + "/l", "1 2\n0 0\n5 0\n0 0\n");
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/l.vec"}, dir + "/x", 0.01f), 0) << Caixes();
    {
        FILE *f = fopen((dir + "/x.arc").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const uint32_t n = 0;
        ASSERT_EQ(fseek(f, 40, SEEK_SET), 0);
        ASSERT_EQ(fwrite(&n, 4, 1, f), 1u);
        fclose(f);
    }
    tvtest::User().boxes.clear();
    EXPECT_EQ(Llegeix({dir + "/x.arc"}, 1, 0.01f), 1);
    EXPECT_NE(Caixes().find("empty file"), std::string::npos) << Caixes();
    tvtest::User().boxes.clear();
    EXPECT_EQ(Llegeix({dir + "/x.arc"}, 0, 0.01f), 0) << Caixes();
    EXPECT_EQ(c.NArcs, 0u);
}

// Each allocation of the phase failed in turn: out of memory is reported and the list stays consistent.
TEST_F(TessimLectura, EveryAllocationFailureIsReported)
{
    std::string text;
    for (int i = 0; i < 40; i++) {
        text += std::to_string(i) + " 3\n";
        for (int k = 0; k < 3; k++) text += std::to_string(i) + " " + std::to_string(k * 2) + "\n";
    }
    text += "0 0\n";
    EscriuVec(dir + "/m", text);
    uint64_t fetes = 0;
    {
        tessimtest::FallaAssignacio cap(0);
        ASSERT_EQ(Llegeix({dir + "/m.vec"}, 1, 0.01f), 0) << Caixes();
        fetes = cap.Fetes();
    }
    ASSERT_GT(fetes, 0u);
    for (uint64_t n = 1; n <= fetes; n++) {
        tvtest::User().boxes.clear();
        int r;
        {
            tessimtest::FallaAssignacio falla(n);
            r = Llegeix({dir + "/m.vec"}, 1, 0.01f);
        }
        if (r == -1 || r == -2) continue; // the failure hit the inputs' own set-up, which reports it too
        EXPECT_EQ(r, 1) << "allocation " << n;
        EXPECT_NE(Caixes().find("memory"), std::string::npos) << "allocation " << n << ": " << Caixes();
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "") << "allocation " << n;
    }
}

// Clipping needs clip rings: an ASCII clip input whose first element is no ring (two vertices) is refused,
// with the reader's message, rather than giving an unclipped result.
TEST_F(TessimLectura, ClipInputIsRefusedNotIgnored)
{
    EscriuVec(dir + "/l", "1 2\n0 0\n5 0\n0 0\n");
    AlliberaContextTessim(&c);
    c = CONTEXT_TESSIM{};
    c.Opcions = TESSIM_ARCS;
    c.ExtensioSortida = ExtensioArcTessim;
    c.NEntrades = 1;
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[0], (dir + "/l.vec").c_str(), 0), 0);
    c.Entrada[0].EsRetall = 1;
    tvtest::User().boxes.clear();
    EXPECT_EQ(LlegeixEntradesTessim(&c, 0), 1);
    EXPECT_FALSE(Caixes().empty());
}

// The three phases end to end: two crossing ASCII lines become four arcs meeting at the crossing, written as
// a structured arc file with its node file.
TEST_F(TessimLectura, CrossingLinesBecomeAStructuredArcNodeSet)
{
    EscriuVec(dir + "/x", "1 2\n0 0\n10 10\n2 2\n0 10\n10 0\n0 0\n");
    const std::string sortida = dir + "/xarxa";
    ASSERT_EQ(Llegeix({dir + "/x.vec"}, 1, 1e-5f, TESSIM_ARCS | TESSIM_PARELLES), 0) << Caixes();
    c.NomSortida = strdup(sortida.c_str());
    c.ReemplacaAmbit = 1;
    ASSERT_NE(c.FitxerSortida = ObreFitxer((sortida + ".arc").c_str(), "w+b"), nullptr);
    ASSERT_EQ(CalculaInterseccionsTessim(&c), 0) << Caixes();
    ASSERT_EQ(EscriuArcsNodesTessim(&c, 0), 0) << Caixes();
    FILE *f = ObreFitxer((sortida + ".arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".arc", &cap), 0);
    EXPECT_TRUE(cap.flags & VEC_ESTRUCTURAT);
    ASSERT_EQ(cap.nElements, 4u);
    REGISTRE_ARC *r = LlegeixArcsVector(f, 4, (sortida + ".arc").c_str(), true);
    ASSERT_NE(r, nullptr);
    int al_node = 0;
    for (uint32_t a = 0; a < 4; a++) {
        EXPECT_NEAR(r[a].LONG_ARC, std::sqrt(50.0), 1e-9) << a;
        for (uint32_t k : {0u, r[a].N_VERTEXS - 1}) {
            double xy[2];
            ASSERT_EQ(_fseeki64(f, r[a].OffsetPrimerVertex + 16 * k, SEEK_SET), 0);
            ASSERT_EQ(fread(xy, 8, 2, f), 2u);
            al_node += xy[0] == 5 && xy[1] == 5;
        }
    }
    EXPECT_EQ(al_node, 4);
    free(r);
    fclose(f);
    FILE *fn = ObreFitxer((sortida + ".nod").c_str(), "rb");
    ASSERT_NE(fn, nullptr);
    CAPCALERA_VECTOR capn;
    ASSERT_EQ(LlegeixCapcaleraVector(fn, ".nod", &capn), 0);
    EXPECT_EQ(capn.nElements, 5u);
    fclose(fn);
}

// Four lines meeting at (5, 5), as the direct job expects them (meeting at their ends only).
namespace {
const char kCreuEnQuatre[] = "1 2\n0 0\n5 5\n2 2\n5 5\n10 10\n3 2\n0 10\n5 5\n4 2\n5 5\n10 0\n0 0\n";
} // namespace

// A node file as an input of a point result: each node a point row where its arcs meet, linked to its record
// of the set's node table; the nodes of the cross are its four ends and its middle.
TEST_F(TessimLectura, NodesOfAnArcNodeSetBecomePointRows)
{
    EscriuVec(dir + "/x", kCreuEnQuatre);
    const std::string xarxa = dir + "/xarxa";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/x.vec"}, xarxa, 1e-5f), 0) << Caixes();
    AlliberaContextTessim(&c);
    c = CONTEXT_TESSIM{};
    c.Opcions = TESSIM_PUNTS;
    c.ExtensioSortida = ExtensioPntTessim;
    c.NEntrades = 1;
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[0], (xarxa + ".nod").c_str(), 1), 0) << Caixes();
    EXPECT_EQ(c.Entrada[0].Extensio, ExtensioNodTessim);
    ASSERT_EQ(ComprovaSistemaReferenciaEntrades(&c, 2, 0), 0) << Caixes();
    EXPECT_EQ(c.Entrada[0].TipusElements, 2);
    c.Tolerancies.Precisio = 1e-5f;
    ASSERT_EQ(LlegeixEntradesTessim(&c, 1), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 5u);
    std::vector<std::pair<double, double>> punts;
    for (uint32_t i = 0; i < c.NArcs; i++) {
        const ARC_TESSIM &a = c.Arc[i];
        EXPECT_EQ(a.NVertexs, 0u);
        EXPECT_EQ(a.EnvBlocs.EnvTotal.MinX, a.EnvBlocs.EnvTotal.MaxX);
        EXPECT_EQ(a.Ordre, i);
        EXPECT_EQ(a.NEnllacos, 1u) << "node " << i;
        punts.emplace_back(a.EnvBlocs.EnvTotal.MinX, a.EnvBlocs.EnvTotal.MinY);
    }
    std::sort(punts.begin(), punts.end());
    EXPECT_EQ(punts, (std::vector<std::pair<double, double>>{{0, 0}, {0, 10}, {5, 5}, {10, 0}, {10, 10}}));
}

// A node file whose element count is larger than the file holds is refused before anything is read.
TEST_F(TessimLectura, ANodeFileShorterThanItsCountIsRefused)
{
    EscriuVec(dir + "/x", kCreuEnQuatre);
    const std::string xarxa = dir + "/xarxa";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/x.vec"}, xarxa, 1e-5f), 0) << Caixes();
    std::string nod = tvtest::ReadFile(xarxa + ".nod");
    nod.resize(MIDA_CAPCALERA_VECTOR + 8 * 3);
    tvtest::WriteFile(xarxa + ".nod", nod);
    AlliberaContextTessim(&c);
    c = CONTEXT_TESSIM{};
    c.Opcions = TESSIM_PUNTS;
    c.ExtensioSortida = ExtensioPntTessim;
    c.NEntrades = 1;
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[0], (xarxa + ".nod").c_str(), 1), 0) << Caixes();
    c.Entrada[0].TipusElements = 2;
    c.Tolerancies.Precisio = 1e-5f;
    EXPECT_EQ(LlegeixEntradesTessim(&c, 0), 1);
    EXPECT_NE(Caixes().find("xarxa.nod"), std::string::npos) << Caixes();
    EXPECT_EQ(c.NArcs, 0u);
}

// A node that no arc reaches has no place: the node file is corrupt, and the failure names it.
TEST_F(TessimLectura, ANodeWithoutArcsIsACorruptNodeFile)
{
    EscriuVec(dir + "/x", kCreuEnQuatre);
    const std::string xarxa = dir + "/xarxa";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/x.vec"}, xarxa, 1e-5f), 0) << Caixes();
    std::string nod = tvtest::ReadFile(xarxa + ".nod");
    nod[MIDA_CAPCALERA_VECTOR + 8 * 2] = nod[MIDA_CAPCALERA_VECTOR + 8 * 2 + 1] = '\0';
    tvtest::WriteFile(xarxa + ".nod", nod);
    AlliberaContextTessim(&c);
    c = CONTEXT_TESSIM{};
    c.Opcions = TESSIM_PUNTS;
    c.ExtensioSortida = ExtensioPntTessim;
    c.NEntrades = 1;
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[0], (xarxa + ".nod").c_str(), 1), 0) << Caixes();
    c.Entrada[0].TipusElements = 2;
    c.Tolerancies.Precisio = 1e-5f;
    EXPECT_EQ(LlegeixEntradesTessim(&c, 0), 1);
    EXPECT_NE(Caixes().find("Error reading " + xarxa + ".nod"), std::string::npos) << Caixes();
}
