// The metadata documents' formatting against outside tools on the same values: numbers against Python's
// %-formatting, XML escaping against Python's XML parser and xmllint, geographic bounds against PROJ's
// cs2cs on the same system.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_extensio.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_text.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "testenv.h"
#include "valor_md.h"

namespace {

const char kPython[] = "/usr/bin/python3";

// One line per value that Python prints for a format applied to each of them (values written with %.17g).
std::vector<std::string> Python(const char *format, const std::vector<double> &valors)
{
    std::string llista;
    for (double v : valors) {
        char b[40];
        snprintf(b, sizeof b, "%.17g", v);
        llista += std::string(llista.empty() ? "" : ",") + "float('" + b + "')";
    }
    std::string ordre = std::string(kPython) + " -c \"for v in [" + llista + "]: print('" + format + "' % v)\" 2>&1";
    std::istringstream in(tvtest::CommandOutput(ordre));
    std::vector<std::string> linies;
    for (std::string l; std::getline(in, l);) linies.push_back(l);
    return linies;
}

} // namespace

// Inside the fixed range of 15 significant digits, our text is what "%.15G" gives; the edges of that
// range (10^15 written whole, values below 10^-3 in exponent form) are pinned as literals beside it.
TEST(PeersMD, RealsAgreeWithPythonFormatting)
{
    ASSERT_EQ(access(kPython, X_OK), 0) << "python3 is missing: it is the peer of the number texts";
    std::vector<double> valors = {12.5, 100, 0.1 + 0.2, -0.0, 1e-7, 1e16, 123456.789, 2.0 / 3, -12.345678,
                                  999999999999999.0, 0.00123, -1e-300, 5e-324};
    std::vector<std::string> esperats = Python("%.15G", valors);
    ASSERT_EQ(esperats.size(), valors.size()) << "python3 answered: " << (esperats.empty() ? "" : esperats[0]);
    for (size_t i = 0; i < valors.size(); i++) EXPECT_EQ(tvtest::PrenValorMD(CopiaTextReal(valors[i])), esperats[i]) << valors[i];
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextReal(1e15)), "1000000000000000");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextReal(1e-4)), "1E-04");

    std::vector<double> dos = {-0.0, 1e-7, 1e15, 2.675, -2.675, 1e300, 0.125, 0.375};
    std::vector<std::string> esperats_dos = Python("%.2f", dos);
    ASSERT_EQ(esperats_dos.size(), dos.size());
    for (size_t i = 0; i < dos.size(); i++) EXPECT_EQ(tvtest::PrenValorMD(CopiaTextReal2Decimals(dos[i])), esperats_dos[i]) << dos[i];
}

// Escaped values placed in an attribute and in a text of an ISO-8859-1 document: xmllint accepts it and
// Python's parser reads back the values (byte 146 read as an apostrophe).
TEST(PeersMD, XmlEscapingReadsBack)
{
    ASSERT_EQ(access(kPython, X_OK), 0) << "python3 is missing: its XML parser reads the escaped values";
    ASSERT_EQ(system("command -v xmllint >/dev/null 2>&1"), 0) << "xmllint is missing (libxml2-utils)";
    const char *valors[] = {"a < b & c > d", "it's \"quoted\"", "it\x92s", "&amp; stays text", "\x95 bullet",
                            "<![CDATA[x]]>", "--> <!--"};
    std::string document = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<v>\n";
    for (const char *v : valors) {
        char *t = EscapaTextPerSortida(strdup(v), SORTIDA_MD_XML);
        document += std::string("<e a=\"") + t + "\">" + t + "</e>\n";
        AlliberaValorMD(t);
    }
    document += "</v>\n";
    std::string carpeta = tvtest::NewFolder("xml_escapat");
    std::string fitxer = carpeta + "/valors.xml";
    tvtest::WriteFile(fitxer, document);
    EXPECT_EQ(tvtest::RunCommand("xmllint --noout '" + fitxer + "' 2>/dev/null"), 0) << document;
    std::string llegit = tvtest::CommandOutput(
        std::string(kPython) + " -c \"import sys, xml.dom.minidom as m\n"
                               "for e in m.parse(sys.argv[1]).getElementsByTagName('e'):\n"
                               "    sys.stdout.buffer.write((e.getAttribute('a') + '|' + e.firstChild.data + "
                               "'\\n').encode('latin-1'))\" '" +
        fitxer + "' 2>&1");
    std::string esperat;
    for (const char *v : valors) {
        std::string s = v;
        for (char &c : s)
            if (c == '\x92') c = '\'';
        esperat += s + "|" + s + "\n";
    }
    EXPECT_EQ(llegit, esperat);
}

namespace {

struct PuntGeo {
    double lon, lat;
};

PuntGeo Cs2cs(double x, double y)
{
    char ordre[300];
    snprintf(ordre, sizeof ordre,
             "echo %.3f %.3f | cs2cs -f %%.12f +proj=utm +zone=31 +ellps=GRS80 +to +proj=longlat +ellps=GRS80 2>&1", x,
             y);
    std::string sortida = tvtest::CommandOutput(ordre);
    PuntGeo p{NAN, NAN};
    EXPECT_EQ(sscanf(sortida.c_str(), "%lf %lf", &p.lon, &p.lat), 2) << "cs2cs is missing (proj-bin): " << sortida;
    return p;
}

} // namespace

// A UTM box west of the central meridian in the northern hemisphere: the western longitude is that of its
// north-west corner, the eastern one of its south-east corner, the southern latitude of its south-west
// corner and the northern one of its north-east corner.
TEST(PeersMD, GeographicBoundsAgreeWithProj)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResWorkFolder res;
    AlliberaTaulesCatalegSR();
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    md->DescEspacial.env = {400000, 460000, 4560000, 4600000};
    PuntGeo no = Cs2cs(400000, 4600000), se = Cs2cs(460000, 4560000), so = Cs2cs(400000, 4560000),
            ne = Cs2cs(460000, 4600000);
    EXPECT_NEAR(DonaLongitudOest(md), no.lon, 1e-8);
    EXPECT_NEAR(DonaLongitudEst(md), se.lon, 1e-8);
    EXPECT_NEAR(DonaLatitudSud(md), so.lat, 1e-8);
    EXPECT_NEAR(DonaLatitudNord(md), ne.lat, 1e-8);
    // The text of the western longitude is that of PROJ's value.
    char *esperat = GrausMinutsSegonsMD(no.lon);
    ASSERT_NE(esperat, nullptr);
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinLon(md, IDIOMA_ANGLES)), esperat);
    free(esperat);
    AlliberaMetadades(md);
    AlliberaTaulesCatalegSR();
}
