// The result of the direct input stage read by independent readers: the arc and node files by the Python
// reader of tests/vector/vecdec.py (struct, from the record layouts alone), whose own grouping of the arc
// ends gives the nodes the file must hold, and the attribute table by shapelib's DBF reader.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "topo/tessim2.h"
#include "testenv.h"

namespace {

class TessimDirecteLinux : public tessimtest::CarpetaTessim {
  protected:
    TessimDirecteLinux() : CarpetaTessim("tessim_directe_linux") {}
};

// What the Python reader says of the result: its vertices, and "nodes ok" when the node file and the arcs'
// node numbers are those that grouping the arc ends gives.
std::string LecturaPython(const std::string &base)
{
    const std::string script = std::string(TALVERA_SOURCE_DIR) + "/tests/vector";
    const std::string programa =
        "import sys, json; sys.path.insert(0, sys.argv[1]); import vecdec\n"
        "a = vecdec.decode(sys.argv[2] + '.arc'); n = vecdec.decode(sys.argv[2] + '.nod')\n"
        "print(json.dumps([x['vertices'] for x in a['arcs']]))\n"
        "ends = []\n"
        "for i, x in enumerate(a['arcs']):\n"
        "    ends.append([x['vertices'][0][0], x['vertices'][0][1], 0, i])\n"
        "    ends.append([x['vertices'][-1][0], x['vertices'][-1][1], 1, i])\n"
        "e = vecdec.nodes_of_ends(ends, True)\n"
        "ok = [{'type': m['type'], 'arcs': m['arcs']} for m in n['nodes']] == e['nodes'] and "
        "[[x['from'], x['to']] for x in a['arcs']] == e['arcs']\n"
        "print('nodes ok' if ok else 'nodes differ: %r %r' % (n['nodes'], e))\n";
    return tvtest::CommandOutput("/usr/bin/python3 -c " + tvtest::QuoteForCommand(programa) + " " + tvtest::QuoteForCommand(script) +
                                 " " + tvtest::QuoteForCommand(base) + " 2>&1");
}

} // namespace

TEST_F(TessimDirecteLinux, ReadBackByIndependentReaders)
{
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import struct, json' > /dev/null 2>&1"), 0) << "python3 is missing";
    EscriuVec(dir + "/vies", "12.5 3\n0 0\n5 0\n10 0\n3.25 2\n10.004 0\n10 5\n9 3\n30 0\n31 0\n31.002 0\n"
                             "4 2\n10 5.003\n0 0\n0 0\n");
    const std::string sortida = dir + "/vies_arcs";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/vies.vec"}, sortida, 0.01f), 0) << Caixes();
    // The fourth line starts at (10, 5.003), within the precision of (10, 5): it starts there exactly, and
    // ends on the first line's start.
    EXPECT_EQ(LecturaPython(sortida), "[[[0.0, 0.0], [5.0, 0.0], [10.0, 0.0]], [[10.0, 0.0], [10.0, 5.0]], "
                                      "[[30.0, 0.0], [31.002, 0.0]], [[10.0, 5.0], [0.0, 0.0]]]\nnodes ok\n");
    DBFHandle h = DBFOpen((sortida + "A.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 4);
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), nv = DBFGetFieldIndex(h, "N_VERTEXS"),
              llarg = DBFGetFieldIndex(h, "LONG_ARC"), atribut = DBFGetFieldIndex(h, "ATTRIBUTE");
    ASSERT_GE(atribut, 0);
    const double atributs[] = {12.5, 3.25, 9, 4}, longituds[] = {10, 5, 1.002, 11.180};
    const int vertexs[] = {3, 2, 2, 2};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(DBFReadIntegerAttribute(h, i, id), i);
        EXPECT_EQ(DBFReadIntegerAttribute(h, i, nv), vertexs[i]);
        EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, i, llarg), longituds[i]) << i;
        EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, i, atribut), atributs[i]) << i;
    }
    DBFClose(h);
}

// An arc-node set as the input of the direct stage, its table rewritten by shapelib with a character field
// in another code page than the result's: the arcs come through as they were, and every text reaches the
// result table in the result's code page, as Python's codecs encode it, whichever table memory mode is set.
TEST_F(TessimDirecteLinux, ArcInputTextsReachTheResultInItsCodePage)
{
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import struct, json' > /dev/null 2>&1"), 0) << "python3 is missing";
    const char *textos[] = {"Àçé", "Ñoño ü", "plain"};
    auto Codifica = [&](const char *codi) {
        std::string programa = "import sys; print(' '.join(t.encode(sys.argv[1]).hex() for t in sys.argv[2:]))";
        std::string ordre = "/usr/bin/python3 -c " + tvtest::QuoteForCommand(programa) + " " + codi;
        for (const char *t : textos) ordre += " " + tvtest::QuoteForCommand(t);
        std::vector<std::string> r;
        std::string linia = tvtest::CommandOutput(ordre);
        for (size_t p = 0; p < linia.size();) {
            size_t q = linia.find_first_of(" \n", p);
            if (q == std::string::npos) q = linia.size();
            std::string bytes;
            for (size_t k = p; k + 1 < q; k += 2) bytes += char(std::stoi(linia.substr(k, 2), nullptr, 16));
            if (q > p) r.push_back(bytes);
            p = q + 1;
        }
        return r;
    };
    const std::vector<std::string> cp1252 = Codifica("cp1252"), cp850 = Codifica("cp850");
    ASSERT_EQ(cp1252.size(), 3u);
    ASSERT_EQ(cp850.size(), 3u);
    EscriuVec(dir + "/vies", "1 3\n0 0\n5 0\n10 0\n2 2\n10 0\n10 5\n3 2\n10 5\n0 0\n0 0\n");
    const std::string entrada = dir + "/entrada";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/vies.vec"}, entrada, 0.01f), 0) << Caixes();
    const std::string vertexs = LecturaPython(entrada);
    ASSERT_NE(vertexs.find("nodes ok"), std::string::npos) << vertexs;
    struct Cas {
        const char *ldid;
        const std::vector<std::string> *bytes;
        int mode;
    } casos[] = {{"LDID/87", &cp1252, 0}, {"LDID/87", &cp1252, 1}, {"LDID/2", &cp850, 0}, {"LDID/2", &cp850, 1}};
    int mode_propi = 1;
    int *anterior = ModeGestioMemoriaTaulesParametres;
    ModeGestioMemoriaTaulesParametres = &mode_propi;
    std::string primer;
    for (const Cas &cas : casos) {
        SCOPED_TRACE(std::string(cas.ldid) + " mode " + std::to_string(cas.mode));
        mode_propi = cas.mode;
        DBFHandle d = DBFCreateEx((entrada + "A.dbf").c_str(), cas.ldid);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(DBFAddField(d, "ID_GRAFIC", FTInteger, 3, 0), 0);
        ASSERT_EQ(DBFAddField(d, "NOM", FTString, 10, 0), 1);
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(DBFWriteIntegerAttribute(d, i, 0, i));
            ASSERT_TRUE(DBFWriteStringAttribute(d, i, 1, (*cas.bytes)[size_t(i)].c_str()));
        }
        DBFClose(d);
        const std::string sortida = dir + "/sortida";
        ASSERT_EQ(tessimtest::FeinaDirecta({entrada + ".arc"}, sortida, 0.01f), 0) << Caixes();
        // The Python reader once; the later results must be the same file.
        const std::string arcs = tvtest::ReadFile(sortida + ".arc");
        if (primer.empty()) {
            EXPECT_EQ(LecturaPython(sortida), vertexs);
            primer = arcs;
        } else
            EXPECT_EQ(arcs, primer);
        const std::string dbf = tvtest::ReadFile(sortida + "A.dbf");
        ASSERT_GT(dbf.size(), 32u);
        EXPECT_EQ(uint8_t(dbf[29]), 20) << "the result is in code page 850 by default";
        DBFHandle h = DBFOpen((sortida + "A.dbf").c_str(), "rb");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(DBFGetRecordCount(h), 3);
        const int nom = DBFGetFieldIndex(h, "NOM");
        ASSERT_GE(nom, 0);
        for (int i = 0; i < 3; i++) EXPECT_EQ(std::string(DBFReadStringAttribute(h, i, nom)), cp850[size_t(i)]) << i;
        DBFClose(h);
    }
    ModeGestioMemoriaTaulesParametres = anterior;
}

// A points job through the intersection phase: the .pnt it writes, read by the Python reader, holds the
// points as given, and its table one record per point with the point's identifier.
TEST_F(TessimDirecteLinux, PointResultReadBackByIndependentReaders)
{
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import struct, json' > /dev/null 2>&1"), 0) << "python3 is missing";
    EscriuVec(dir + "/punts", "11 1\n0 0\n12 1\n7.5 -2.25\n13 1\n3 4\n0 0\n", "point");
    const std::string sortida = dir + "/resultat";
    CONTEXT_TESSIM c{};
    c.Opcions = TESSIM_PUNTS;
    c.ExtensioSortida = ExtensioPntTessim;
    c.NEntrades = 1;
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[0], (dir + "/punts.vec").c_str(), 1), 0) << Caixes();
    ASSERT_EQ(ComprovaSistemaReferenciaEntrades(&c, 2, 0), 0) << Caixes();
    c.Tolerancies.Precisio = 0.01f;
    ASSERT_EQ(LlegeixEntradesTessim(&c, 1), 0) << Caixes();
    c.NomSortida = strdup(sortida.c_str());
    c.ReemplacaAmbit = 1;
    ASSERT_NE(c.FitxerSortida = ObreFitxer((sortida + ".pnt").c_str(), "w+b"), nullptr);
    ASSERT_EQ(CalculaInterseccionsTessim(&c), 0) << Caixes();
    ASSERT_EQ(EscriuArcsNodesTessim(&c, 0), 0) << Caixes();
    AlliberaContextTessim(&c);
    const std::string script = std::string(TALVERA_SOURCE_DIR) + "/tests/vector";
    const std::string programa = "import sys, json; sys.path.insert(0, sys.argv[1]); import vecdec\n"
                                 "p = vecdec.decode(sys.argv[2] + '.pnt')\n"
                                 "print(p['header']['type'], json.dumps(p['points']))\n";
    EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c " + tvtest::QuoteForCommand(programa) + " " +
                                    tvtest::QuoteForCommand(script) + " " + tvtest::QuoteForCommand(sortida) + " 2>&1"),
              "PNT [[0.0, 0.0], [7.5, -2.25], [3.0, 4.0]]\n");
    DBFHandle h = DBFOpen((sortida + "T.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 3);
    const int id = DBFGetFieldIndex(h, "ID_GRAFIC"), atribut = DBFGetFieldIndex(h, "ATTRIBUTE");
    ASSERT_GE(id, 0);
    ASSERT_GE(atribut, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(DBFReadIntegerAttribute(h, i, id), i);
        EXPECT_EQ(DBFReadIntegerAttribute(h, i, atribut), 11 + i);
    }
    DBFClose(h);
}
