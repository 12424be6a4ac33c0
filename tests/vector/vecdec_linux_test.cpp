// The binary vector files against an independent reader and writer (tests/vector/vecdec.py, Python's
// struct module from the record layouts): what the library writes decodes to the literal layout, and a
// layer written by the script is read by the library, its Z ranges checked and repaired.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "geometry/elements_vector_bytes.h"
#include "testenv.h"
#include "vector/LibTop.h"

namespace fs = std::filesystem;

namespace {

// Marks a vertex without height. It is stored among the values like any other double but takes no
// part in the ranges: a record holding nothing else gets 2.9e301 as its lowest and -2.9e301 as its
// highest Z, an inverted pair that no real range can equal.
const double kNulZ = -1e300;

std::string Script() { return std::string(TALVERA_SOURCE_DIR) + "/tests/vector/vecdec.py"; }

bool HiHaPython()
{
    // The static runs the interpreter once per process, however many tests ask. The import also
    // proves that the two modules load.
    static const bool hi_es = tvtest::RunCommand("/usr/bin/python3 -c 'import struct, json' > /dev/null 2>&1") == 0;
    return hi_es;
}

// "match" when the file decodes to what the JSON names; the script's account of the difference otherwise.
std::string Compara(const std::string &cami, const std::string &json, const std::string &arcs = "")
{
    // Joining stderr to stdout makes a Python traceback part of the returned text, so a crash of
    // the script shows up in the failed comparison. The argument arcs goes in unquoted and may
    // therefore hold several words.
    std::string ordre = "/usr/bin/python3 " + tvtest::QuoteForCommand(Script()) + " match " + tvtest::QuoteForCommand(cami) +
                        (arcs.empty() ? "" : " " + arcs) + " " + tvtest::QuoteForCommand(json) + " 2>&1";
    // The line end printed by the script has to go, or the result would never equal the bare word
    // "match".
    std::string s = tvtest::CommandOutput(ordre);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string Double(double d)
{
    // The explicit length of 8 matters: the bytes of a double often include zeros, as those of 1.0
    // do, and a string built from the pointer alone would stop at the first one.
    uint8_t b[8];
    libtop::PosaF64(b, d);
    return std::string((const char *)b, 8);
}

// Overwrites in place. The length stays the same as long as the value fits before the end, so
// every other offset in the file still holds; an offset past the end throws std::out_of_range.
void Posa(std::string &bytes, size_t offset, const std::string &valor) { bytes.replace(offset, valor.size(), valor); }

// Each test works in the folder dir of its own fixture. A fatal failure in SetUp keeps the test
// body from running, so a machine without Python fails with one clear message.
class VecDec : public vectest::Carpeta {
protected:
    VecDec() : Carpeta("vecdec") {}
    void SetUp() override
    {
        Carpeta::SetUp();
        ASSERT_TRUE(HiHaPython()) << "python3 is missing";
    }
    // The script's hand-made layer "capa" in the test folder.
    void EscriuCapaPython()
    {
        ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 " + tvtest::QuoteForCommand(Script()) + " write " +
                                     tvtest::QuoteForCommand(dir) + " capa > /dev/null"),
                  0);
        tvtest::WriteFile(dir + "/capaP.rel",
                          "[VERSIO]\nVers=4\nSubVers=3\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=capa.arc\n");
    }
    // Calls to the library take this form of the path, while fopen, chmod and std::filesystem in
    // these tests take the plain one under dir.
    std::string W(const char *nom) { return tvtest::W(dir + "/" + nom); }
};

TEST_F(VecDec, FilesWrittenByTheLibraryDecodeToTheLayout)
{
    // A point file of three points with Z: the section at 96, its records at 128, the values at 200.
    std::string pnt = dir + "/p.pnt";
    FILE *f = fopen(pnt.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    // The header is filled by hand and reused for the arc file below, which changes only the type,
    // flags and extent; nElements stays 3. The extent goes in as lowest X, highest X, lowest Y,
    // highest Y: the points (1,2), (3,4), (5,6) give 1, 5, 2, 6.
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    strcpy(c.tipus, "PNT");
    c.flags = VEC_3D;
    c.nElements = 3;
    c.envolupant = {1, 5, 2, 6};
    ASSERT_EQ(EscriuCapcaleraVector(f, &c), 0);
    for (double d : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) fwrite(Double(d).data(), 1, 8, f);
    FILE *fz = nullptr;
    // This call answers 1 on success, whereas the writers around it answer 0.
    ASSERT_EQ(ObreFitxerTemporalZ(&fz, W("p.z").c_str(), nullptr, nullptr, nullptr), 1);
    REGISTRE_Z rz[3];
    const double z0 = 7.5, z2 = kNulZ;
    // The values go to the temporary file and their description to rz; EscriuSeccio3D later joins
    // both behind the elements. The three points cover a real Z, no value at all (count 0, offset
    // 4294967295) and a stored null Z, which takes up its 8 bytes at 208 but does not touch the
    // file's range of 7.5 to 7.5.
    ASSERT_EQ(EscriuZElement(&rz[0], &z0, 1, 1, fz), 0);
    ASSERT_EQ(EscriuZElement(&rz[1], nullptr, 0, 1, fz), 0);
    ASSERT_EQ(EscriuZElement(&rz[2], &z2, 1, 1, fz), 0);
    // Points have no vertex block apart from their records, hence the size 0. The section follows
    // the 48-byte header and three points of 16 bytes: 48 + 48 = 96. Its own header takes 32 bytes
    // and each record 24, so the values start at 96 + 32 + 72 = 200.
    ASSERT_EQ(EscriuSeccio3D(f, fz, "p.pnt", nullptr, rz, 0, 3), 0);
    fclose(fz);
    fclose(f);
    EXPECT_EQ(Compara(pnt, R"({"header": {"type": "PNT", "version": " 1.1", "flags": 16, "count": 3,
        "extent": [1, 5, 2, 6]}, "points": [[1, 2], [3, 4], [5, 6]],
        "z": {"start": 96, "min": 7.5, "max": 7.5, "records": [
            {"min": 7.5, "max": 7.5, "count": 1, "offset": 200, "values": [7.5]},
            {"min": 0, "max": 0, "count": 0, "offset": 4294967295, "values": []},
            {"min": 2.9e301, "max": -2.9e301, "count": 1, "offset": 208, "values": [-1e300]}]}})"),
              "match");

    // An arc file: three vertices at 12.5 stored once (count -1), 10 and 20 per vertex, and an arc without Z.
    std::string arc = dir + "/a.arc";
    f = fopen(arc.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    strcpy(c.tipus, "ARC");
    c.flags = VEC_3D | VEC_ESTRUCTURAT;
    c.envolupant = {0, 2, 0, 1};
    ASSERT_EQ(EscriuCapcaleraVector(f, &c), 0);
    std::vector<std::vector<double>> vertexs = {{0, 0, 1, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 0, 0}};
    // The vertices start right behind the 48-byte header and three 56-byte records, at 216. Each
    // vertex takes 16 bytes, so the arcs of 3, 2 and 2 vertices start at 216, 264 and 296, and the
    // block ends at 328.
    uint32_t offset = 48 + 3 * 56;
    for (uint32_t i = 0; i < 3; i++) {
        REGISTRE_ARC r;
        InicialitzaRegistreArc(&r);
        r.N_VERTEXS = (uint32_t)vertexs[i].size() / 2;
        r.OffsetPrimerVertex = offset;
        r.NODE_INI = i;
        r.NODE_FI = (i + 1) % 3;
        // Deliberately unlike the geometry, where the first arc measures 2: the file must carry
        // the stored length, not one worked out from the vertices.
        r.LONG_ARC = i + 0.5;
        offset += 16 * r.N_VERTEXS;
        uint8_t b[56];
        CodificaRegistreArc(b, &r);
        fwrite(b, 1, 56, f);
    }
    for (auto &v : vertexs)
        for (double d : v) fwrite(Double(d).data(), 1, 8, f);
    ASSERT_EQ(ObreFitxerTemporalZ(&fz, W("a.z").c_str(), nullptr, nullptr, nullptr), 1);
    // Equal values along an arc collapse into one, and that holds for the null Z too: the third
    // arc keeps a single -1e300 with count -1. The values then lie at 432 (one), 440 (two) and 456
    // (one).
    const double tres[] = {12.5, 12.5, 12.5}, dos[] = {10, 20}, cap[] = {kNulZ, kNulZ};
    ASSERT_EQ(EscriuZElement(&rz[0], tres, 1, 3, fz), 0);
    ASSERT_EQ(EscriuZElement(&rz[1], dos, 1, 2, fz), 0);
    ASSERT_EQ(EscriuZElement(&rz[2], cap, 1, 2, fz), 0);
    ASSERT_EQ(EscriuSeccio3D(f, fz, "a.arc", nullptr, rz, 7 * 16, 3), 0);
    fclose(fz);
    fclose(f);
    EXPECT_EQ(Compara(arc, R"({"header": {"type": "ARC", "flags": 17, "count": 3},
        "arcs": [{"offset": 216, "from": 0, "to": 1, "length": 0.5, "vertices": [[0, 0], [1, 0], [2, 0]]},
                 {"offset": 264, "from": 1, "to": 2, "length": 1.5}, {"offset": 296, "from": 2, "to": 0}],
        "z": {"start": 328, "min": 10, "max": 20, "records": [
            {"min": 12.5, "max": 12.5, "count": -1, "offset": 432, "values": [12.5]},
            {"min": 10, "max": 20, "count": 1, "offset": 440, "values": [10, 20]},
            {"min": 2.9e301, "max": -2.9e301, "count": -1, "offset": 456, "values": [-1e300]}]}})"),
              "match");
    // The library reads its own file back, and finds its ranges whole.
    double minim, maxim, rminim, rmaxim;
    EXPECT_EQ(DonaRangZCapa(W("a.arc").c_str(), &minim, &maxim), 0);
    EXPECT_EQ(minim, 10);
    EXPECT_EQ(maxim, 20);
    // A result of 0 means that the stored ranges agree with those worked out from the values. With
    // the last argument false the file is only checked.
    EXPECT_EQ(ComprovaRangsZ(W("a.arc").c_str(), &minim, &maxim, &rminim, &rmaxim, false), 0) << minim << " " << maxim << " " << rminim << " " << rmaxim;
    EXPECT_EQ(ComprovaRangsZ(W("p.pnt").c_str(), &minim, &maxim, &rminim, &rmaxim, false), 0);
    EXPECT_EQ(Caixes(), "");
}

// A vertex block behind a gap, as a writer that reserved more room than its records took leaves it: the Z
// section goes behind the last vertex, where the script and the library's readers look for it, and no
// vertex is written over.
TEST_F(VecDec, ZSectionBehindAVertexBlockAfterAGap)
{
    std::string arc = dir + "/buit.arc";
    FILE *f = fopen(arc.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    strcpy(c.tipus, "ARC");
    c.flags = VEC_3D;
    c.nElements = 2;
    c.envolupant = {0, 3, 0, 1};
    ASSERT_EQ(EscriuCapcaleraVector(f, &c), 0);
    // The records end at 48 + 2 * 56 = 160, and 64 unused bytes bring the first vertex to 224. A
    // writer that took the section's place from the record count and block size alone would put it
    // at 160 + 112 = 272, on top of the second arc's vertices.
    const uint32_t gap = 64, bloc = 48 + 2 * 56 + gap; // the vertices at 224
    std::vector<std::vector<double>> vertexs = {{0, 0, 1, 0, 2, 1}, {2, 1, 3, 1, 3, 0, 0, 0}};
    uint32_t offset = bloc;
    for (uint32_t i = 0; i < 2; i++) {
        REGISTRE_ARC r;
        InicialitzaRegistreArc(&r);
        r.N_VERTEXS = (uint32_t)vertexs[i].size() / 2;
        r.OffsetPrimerVertex = offset;
        offset += 16 * r.N_VERTEXS;
        uint8_t b[56];
        CodificaRegistreArc(b, &r);
        fwrite(b, 1, 56, f);
    }
    fwrite(std::string(gap, '\0').data(), 1, gap, f);
    for (auto &v : vertexs)
        for (double d : v) fwrite(Double(d).data(), 1, 8, f);
    FILE *fz = nullptr;
    ASSERT_EQ(ObreFitxerTemporalZ(&fz, W("buit.z").c_str(), nullptr, nullptr, nullptr), 1);
    REGISTRE_Z rz[2];
    const double z0[] = {1, 2, 3}, z1[] = {3, 4, 5, 6};
    ASSERT_EQ(EscriuZElement(&rz[0], z0, 1, 3, fz), 0);
    ASSERT_EQ(EscriuZElement(&rz[1], z1, 1, 4, fz), 0);
    // The size of the vertex block, as the writers give it.
    ASSERT_EQ(EscriuSeccio3D(f, fz, "buit.arc", nullptr, rz, 7 * 16, 2), 0);
    fclose(fz);
    fclose(f);
    // The section starts at 224 + 112 = 336; the values follow its 32 bytes and 2 records, at 416.
    EXPECT_EQ(Compara(arc, R"({"arcs": [{"offset": 224, "vertices": [[0, 0], [1, 0], [2, 1]]},
                 {"offset": 272, "vertices": [[2, 1], [3, 1], [3, 0], [0, 0]]}],
        "z": {"start": 336, "min": 1, "max": 6, "records": [
            {"min": 1, "max": 3, "count": 1, "offset": 416, "values": [1, 2, 3]},
            {"min": 3, "max": 6, "count": 1, "offset": 440, "values": [3, 4, 5, 6]}]}})"),
              "match");
    double minim, maxim, rminim, rmaxim;
    EXPECT_EQ(ComprovaRangsZ(W("buit.arc").c_str(), &minim, &maxim, &rminim, &rmaxim, false), 0);
    EXPECT_EQ(minim, 1);
    EXPECT_EQ(maxim, 6);
    EXPECT_EQ(Caixes(), "");

    // A block size that the records do not hold is refused, and the vertices are left whole.
    const std::string abans = tvtest::ReadFile(arc);
    // Opened with "r+b" because "w+b" would empty the file whose vertices have to survive. The Z
    // values and records are made anew, so the block size is the only thing wrong in this call.
    f = fopen(arc.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ObreFitxerTemporalZ(&fz, W("buit.z").c_str(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(EscriuZElement(&rz[0], z0, 1, 3, fz), 0);
    ASSERT_EQ(EscriuZElement(&rz[1], z1, 1, 4, fz), 0);
    // The size given is 112 + 64 + 16 = 192, which would end the block at 160 + 192 = 352, 16
    // bytes past the real end at 336.
    EXPECT_EQ(EscriuSeccio3D(f, fz, "buit.arc", nullptr, rz, 7 * 16 + gap + 16, 2), 1);
    fclose(fz);
    fclose(f);
    EXPECT_EQ(tvtest::ReadFile(arc), abans);
    EXPECT_NE(Caixes().find("buit.arc"), std::string::npos);
}

TEST_F(VecDec, ALayerWrittenByTheScriptIsRead)
{
    EscriuCapaPython();
    FILE *f = fopen((dir + "/capa.arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR c;
    ASSERT_EQ(LlegeixCapcaleraVector(f, "arc", &c), 0);
    EXPECT_EQ(c.flags, 0x13);
    ASSERT_EQ(c.nElements, 3u);
    REGISTRE_ARC *arcs = LlegeixArcsVector(f, 3, "capa.arc", true);
    ASSERT_NE(arcs, nullptr);
    // The triangle has two sides of 10 and a diagonal of 10 times the square root of 2. The first
    // vertex is at 232, 16 bytes behind the end of the records at 216, so this layer has a gap of
    // its own; 48 bytes for three vertices lead to 280, and 32 more to 312.
    struct Arc {
        uint32_t v, offset, ini, fi;
        double llarg;
    } esperat[] = {{3, 232, 0, 1, 10}, {2, 280, 1, 2, 10}, {2, 312, 2, 0, 14.142135623730951}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(arcs[i].N_VERTEXS, esperat[i].v) << i;
        EXPECT_EQ(arcs[i].OffsetPrimerVertex, esperat[i].offset) << i;
        EXPECT_EQ(arcs[i].NODE_INI, esperat[i].ini) << i;
        EXPECT_EQ(arcs[i].NODE_FI, esperat[i].fi) << i;
        EXPECT_DOUBLE_EQ(arcs[i].LONG_ARC, esperat[i].llarg) << i;
    }
    EXPECT_EQ(arcs[0].envolupant.MaxX, 10);
    double zmin = 0, zmax = 0;
    // The arcs are passed in because the place of the Z section follows from where their vertices
    // end, here 312 + 32 = 344. The array returned belongs to the caller, like the arcs.
    REGISTRE_Z *rz = LlegeixSeccio3DArcs(f, arcs, 3, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    EXPECT_EQ(zmin, 1);
    EXPECT_EQ(zmax, 9);
    EXPECT_EQ(rz[2].nValors, 0);
    // The second argument is the vertex, counted from 0, and the third the arc's number of
    // vertices. The 9 sits on the middle vertex of arc 0, so it is the file's highest Z without
    // belonging to any node. An arc without values answers with the null Z.
    EXPECT_EQ(DonaValorZVertex(f, 1, 3, &rz[0], COMBINA_Z_PRIMER), 9);
    EXPECT_EQ(DonaValorZVertex(f, 1, 2, &rz[1], COMBINA_Z_PRIMER), 4);
    EXPECT_EQ(DonaValorZVertex(f, 0, 2, &rz[2], COMBINA_Z_PRIMER), kNulZ);
    free(rz);
    free(arcs);
    fclose(f);

    f = fopen((dir + "/capa.nod").c_str(), "rb");
    // The type is accepted with or without a dot and in either case: "arc", ".NOD" and "pol" all
    // pass.
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".NOD", &c), 0);
    REGISTRE_NODE *nodes = LlegeixNodesVector(f, c.nElements, nullptr, true);
    ASSERT_NE(nodes, nullptr);
    for (uint32_t j = 0; j < 3; j++) {
        EXPECT_EQ(nodes[j].ARCS_A_NOD, 2);
        EXPECT_EQ(nodes[j].TIPUS_NODE, NODE_LINIA);
        // Three node records of 8 bytes follow the header, 48 + 24 = 72, and each node's list
        // holds two arc numbers of 4 bytes.
        EXPECT_EQ(nodes[j].OffsetLlistaArcs, 72 + 8 * j);
    }
    free(nodes);
    fclose(f);

    f = fopen((dir + "/capa.pol").c_str(), "rb");
    ASSERT_EQ(LlegeixCapcaleraVector(f, "pol", &c), 0);
    // The sides of the arcs come first in the file, 8 bytes for each of the 3 arcs, which is why
    // the polygon reader also needs the arc count to find its records.
    COSTATS_ARC *costats = LlegeixCostatsArcsPol(f, 3, nullptr, true);
    REGISTRE_POLIGON *pol = LlegeixPoligonsVector(f, c.nElements, 3, nullptr, true);
    ASSERT_TRUE(costats && pol);
    EXPECT_EQ(costats[2].PolEsquerre, 0);
    EXPECT_EQ(costats[2].PolDret, 1);
    EXPECT_EQ(pol[0].NArcsExterior, -1);
    EXPECT_EQ(pol[0].OffsetLlistaArcs, 200u);
    EXPECT_EQ(pol[1].OffsetLlistaArcs, 216u);
    EXPECT_EQ(pol[1].AREA, 50);
    // The library places the lists where the script put them.
    REGISTRE_POLIGON mateixos[2] = {pol[0], pol[1]};
    // A list entry takes 5 bytes and each list is filled up to a multiple of 8: three arcs need 15
    // bytes and occupy 16. Two lists give 32, and the second starts at 200 + 16 = 216.
    EXPECT_EQ(AssignaAdrecesLlistesArcs(mateixos, 2, 3), 32u);
    EXPECT_EQ(mateixos[1].OffsetLlistaArcs, 216u);
    uint8_t b[15];
    ASSERT_EQ(fseek(f, 216, SEEK_SET), 0);
    ASSERT_EQ(fread(b, 1, 15, f), 15u);
    ENTRADA_LLISTA_ARCS e;
    // The third entry of the list, behind two of 5 bytes each.
    DescodificaEntradaLlistaArcs(&e, b + 10);
    EXPECT_EQ(e.flags, 0x07);
    EXPECT_EQ(e.arc, 0u);
    free(costats);
    free(pol);
    fclose(f);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(VecDec, ZRangesCheckedAndRepairedBesideTheFile)
{
    EscriuCapaPython();
    const std::string original = tvtest::ReadFile(dir + "/capa.arc");
    // In capa.arc the Z section starts at 344: the file range at 360, arc k's record at 376 + 24 k.
    struct Cas {
        const char *nom;
        const char *capa;
        std::vector<std::pair<size_t, double>> canvis;
        // 0 when everything agrees, 1 when the file's range is wrong, 2 when only a record's range
        // is. The "both" case shows that 1 wins over 2.
        int resultat;
        double calc_min, calc_max;
        bool reparat; // the repair gives the original file back
    } casos[] = {
        {"an arc file as written", "capa.arc", {}, 0, 1, 9, true},
        {"an arc's highest Z wrong", "capa.arc", {{400 + 8, 5.0}}, 2, 1, 9, true},
        {"the file's highest Z wrong", "capa.arc", {{368, 8.0}}, 1, 1, 9, true},
        {"both", "capa.arc", {{368, 8.0}, {376, 0.5}}, 1, 1, 9, true},
        // Nodes take the ends of the arcs alone (1, 2, 3, 4): the arc file's range is not theirs, and is kept.
        {"a node layer", "capa.nod", {}, 1, 1, 4, false},
        {"a polygon layer", "capa.pol", {}, 0, 1, 9, true},
    };
    for (auto &c : casos) {
        // The same result is expected in both passes: it tells what was found, not what is left
        // after the repair. Each pass starts again from the original bytes, so no repair hides the
        // damage of the next case.
        for (bool repara : {false, true}) {
            SCOPED_TRACE(std::string(c.nom) + (repara ? ", repaired" : ""));
            tvtest::ResetUser();
            std::string bytes = original;
            for (auto &k : c.canvis) Posa(bytes, k.first, Double(k.second));
            tvtest::WriteFile(dir + "/capa.arc", bytes);
            // An unusual mode, so that a repair that replaced the file without carrying its
            // permissions over would be noticed.
            ASSERT_EQ(chmod((dir + "/capa.arc").c_str(), 0640), 0);
            double minim = 0, maxim = 0, rminim = 0, rmaxim = 0;
            EXPECT_EQ(ComprovaRangsZ(W(c.capa).c_str(), &minim, &maxim, &rminim, &rmaxim, repara), c.resultat);
            EXPECT_EQ(minim, c.calc_min);
            EXPECT_EQ(maxim, c.calc_max);
            EXPECT_EQ(Caixes(), "");
            std::string despres = tvtest::ReadFile(dir + "/capa.arc");
            EXPECT_EQ(despres, repara && c.reparat ? original : bytes);
            struct stat st;
            ASSERT_EQ(stat((dir + "/capa.arc").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
            // Nothing is left beside it.
            size_t n = 0;
            for (auto &e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind("capa.arc", 0) == 0;
            EXPECT_EQ(n, 1u);
        }
    }
    // A polygon layer counts only the arcs that some polygon uses; its file range is never rewritten.
    std::string pol = tvtest::ReadFile(dir + "/capa.pol");
    Posa(pol, 48, std::string(8, '\xFF')); // arc 0 without polygons on either side
    tvtest::WriteFile(dir + "/capa.pol", pol);
    tvtest::WriteFile(dir + "/capa.arc", original);
    double minim = 0, maxim = 0;
    // Without arc 0 the values left are the 3 and 4 of arc 1, as arc 2 has none. That differs from
    // the stored 1 to 9, hence the result 1, and the arc file stays as it was although a repair is
    // asked for. The null pointers show that the stored range need not be collected.
    EXPECT_EQ(ComprovaRangsZ(W("capa.pol").c_str(), &minim, &maxim, nullptr, nullptr, true), 1);
    EXPECT_EQ(minim, 3);
    EXPECT_EQ(maxim, 4);
    EXPECT_EQ(tvtest::ReadFile(dir + "/capa.arc"), original);
    EXPECT_EQ(ComprovaRangsZ(W("capa.pnt").c_str(), &minim, &maxim, nullptr, nullptr, false), 0);
    EXPECT_EQ(minim, -2.25);
    EXPECT_EQ(maxim, 7.5);
}

TEST_F(VecDec, DamagedZSectionsAreRefused)
{
    EscriuCapaPython();
    const std::string original = tvtest::ReadFile(dir + "/capa.arc");
    struct Cas {
        const char *nom;
        size_t offset;
        std::string bytes;
    } casos[] = {
        {"values beyond the file", 400 + 20, std::string("\x00\xFF\xFF\xFF", 4)},
        {"a count far beyond the file", 400 + 16, std::string("\xFF\xFF\xFF\x7F", 4)},
        {"a count at the lowest", 400 + 16, std::string("\x00\x00\x00\x80", 4)},
        {"a section beyond the file", 48 + 2 * 56 + 32, std::string("\x00\x00\x00\x7F", 4)},
        {"a file cut in the records", 0, ""},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string bytes = original;
        if (c.bytes.empty())
            bytes.resize(380);
        else
            Posa(bytes, c.offset, c.bytes);
        tvtest::WriteFile(dir + "/capa.arc", bytes);
        // A repair is asked for on purpose: a damaged section must give 3 and a message, and the
        // file must stay byte for byte as it was.
        EXPECT_EQ(ComprovaRangsZ(W("capa.arc").c_str(), nullptr, nullptr, nullptr, nullptr, true), 3);
        EXPECT_NE(Caixes(), "");
        EXPECT_EQ(tvtest::ReadFile(dir + "/capa.arc"), bytes);
    }
    // A failed read of the file's range leaves the caller's stream open: it is the caller's to close.
    tvtest::WriteFile(dir + "/cut.pnt", original.substr(0, 48));
    FILE *f = fopen((dir + "/cut.pnt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    strcpy(c.tipus, "PNT");
    c.nElements = 3;
    double minim, maxim;
    EXPECT_EQ(LlegeixRangZFitxer(f, &c, nullptr, &minim, &maxim), 1);
    EXPECT_EQ(fseek(f, 0, SEEK_SET), 0);
    char b[3];
    EXPECT_EQ(fread(b, 1, 3, f), 3u);
    EXPECT_EQ(fclose(f), 0);
}

TEST_F(VecDec, ALayerWithoutZValuesKeepsItsEmptyMarks)
{
    // Every record without values and the file's range empty: nothing differs, and a repair writes nothing
    // (in place of the empty marks it would otherwise put 1e300 and -1e300).
    std::string bytes;
    {
        std::string cami = dir + "/buit.pnt";
        FILE *f = fopen(cami.c_str(), "w+b");
        CAPCALERA_VECTOR c;
        InicialitzaCapcaleraVector(&c);
        strcpy(c.tipus, "PNT");
        c.flags = VEC_3D;
        c.nElements = 2;
        ASSERT_EQ(EscriuCapcaleraVector(f, &c), 0);
        for (int i = 0; i < 4; i++) fwrite(Double(i).data(), 1, 8, f);
        FILE *fz = nullptr;
        ASSERT_EQ(ObreFitxerTemporalZ(&fz, W("buit.z").c_str(), nullptr, nullptr, nullptr), 1);
        REGISTRE_Z rz[2];
        EscriuZElement(&rz[0], nullptr, 0, 1, fz);
        EscriuZElement(&rz[1], nullptr, 0, 1, fz);
        ASSERT_EQ(EscriuSeccio3D(f, fz, "buit.pnt", nullptr, rz, 0, 2), 0);
        fclose(fz);
        fclose(f);
        bytes = tvtest::ReadFile(cami);
    }
    EXPECT_EQ(Compara(dir + "/buit.pnt", R"({"z": {"min": 2.9e301, "max": -2.9e301}})"), "match");
    double minim = 0, maxim = 0, rminim = 0, rmaxim = 0;
    // The repair is asked for here too, so the unchanged bytes below prove that agreement, even
    // between two empty ranges, leads to no writing.
    EXPECT_EQ(ComprovaRangsZ(W("buit.pnt").c_str(), &minim, &maxim, &rminim, &rmaxim, true), 0);
    EXPECT_EQ(minim, 2.9e301);
    EXPECT_EQ(maxim, -2.9e301);
    EXPECT_EQ(rminim, 2.9e301);
    EXPECT_EQ(rmaxim, -2.9e301);
    EXPECT_EQ(tvtest::ReadFile(dir + "/buit.pnt"), bytes);
    EXPECT_EQ(Caixes(), "");
}

} // namespace
