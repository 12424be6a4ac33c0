// The result of the direct input stage read by independent readers: the arc and node files by the Python
// reader of tests/vector/vecdec.py (struct, from the record layouts alone), whose own grouping of the arc
// ends gives the nodes the file must hold, and the attribute table by shapelib's DBF reader.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <string>

#include "ajuts_tessim.h"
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
