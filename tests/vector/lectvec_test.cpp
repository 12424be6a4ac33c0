// ASCII vector files: header and vertex lines, the three-dimensional test, features read into growable
// arrays, parts of one identifier, vertex lines written, feature counts and file removal.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "ajuts_vector.h"
#include "general/memoria.h"
#include "testenv.h"
#include "vector/lectvec.h"

namespace fs = std::filesystem;

namespace {

// Each test writes small files into the fixture's folder, runs one reader or writer on them and
// compares results, arrays and message boxes. W only turns a name into a path, so it also serves
// for files that don't exist, while Obre writes the bytes and hands back an open stream that the
// test must close. Many tests loop over a table of cases and call tvtest::ResetUser() first, so
// that a message from one case can't satisfy the check of the next.
class FitxerVec : public vectest::Carpeta {
protected:
    FitxerVec() : Carpeta("fitxervec") {}
    std::string W(const std::string &nom) { return tvtest::W(dir + "/" + nom); }
    FILE *Obre(const std::string &nom, const std::string &bytes)
    {
        tvtest::WriteFile(dir + "/" + nom, bytes);
        FILE *f = fopen((dir + "/" + nom).c_str(), "rb");
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which doesn't
        // compile in a function that returns a pointer.
        EXPECT_NE(f, nullptr);
        return f;
    }
};

TEST_F(FitxerVec, HeaderLines)
{
    // The count is what follows the last space, so "road 12 4" gives 4 and "road 12". A tab
    // doesn't separate the two. Blanks before the count are cut from the identifier and leading
    // ones are kept. The count must fit in 32 bits: 4294967295 passes and 99999999999 is refused.
    struct Cas {
        const char *linia;
        uint32_t n;
        const char *id;    // after cutting
        // A count of 0 alone doesn't say why: "0 0" and a line with no separator give it silently,
        // while a malformed count such as "+4" or "4x" also shows the message.
        bool missatge;     // message 148
    } casos[] = {
        {"road 12 4", 4, "road 12", false},
        {"road 4   ", 4, "road", false},
        {"road 4\r\n", 4, "road", false},
        {"  well   7\n", 7, "  well", false},
        {"id\twith tab 5", 5, "id\twith tab", false},
        {"7 +4", 0, nullptr, true},
        {"7 4x", 0, nullptr, true},
        {"7 4\t", 0, nullptr, true},
        {"7", 0, nullptr, false},
        {"7\t4", 0, nullptr, false},
        {"", 0, nullptr, false},
        {"   \r\n", 0, nullptr, false},
        {"0 0", 0, "0", false},
        {"x 99999999999", 0, nullptr, true},
        {"x 4294967295", 4294967295u, "x", false},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.linia);
        tvtest::ResetUser();
        char b[300];
        strcpy(b, c.linia);
        EXPECT_EQ(LlegeixCapcaleraElementVec(b, false), c.n);
        // With false the line must come back untouched; only the second call, with true, shortens
        // it in place to the identifier.
        EXPECT_STREQ(b, c.linia);
        EXPECT_EQ(Caixes().find("Unexpected end of VEC file: There are blank lines? Missing \"0 0\"?") != std::string::npos,
                  c.missatge)
            << Caixes();
        if (c.id) {
            EXPECT_EQ(LlegeixCapcaleraElementVec(b, true), c.n);
            EXPECT_STREQ(b, c.id);
        }
    }
    // The tolerant reader accepts what the strict one refuses: "4x" counts as 4, and "-3" gives 0
    // but still cuts the identifier to "a". Without a separator it returns 0.
    struct Tolerant {
        const char *linia;
        uint32_t n;
        const char *id;
    } tolerants[] = {{"road 12 4\r\n", 4, "road 12"}, {"a  4x", 4, "a"}, {"ab", 0, nullptr}, {"abc", 0, nullptr},
                     {"a 5  \n", 5, "a"}, {"a -3", 0, "a"}};
    for (auto &c : tolerants) {
        SCOPED_TRACE(c.linia);
        char b[300];
        strcpy(b, c.linia);
        EXPECT_EQ(LlegeixCapcaleraElementVecTolerant(b), c.n);
        if (c.id) { EXPECT_STREQ(b, c.id); }
    }
    EXPECT_EQ(Caixes().find("a -3"), std::string::npos);
}

TEST_F(FitxerVec, VertexLines)
{
    // amb_z decides whether a Z pointer is passed. Without it a third number is ignored; with it
    // the third field is required and must be a finite number or NODATA in capitals, which is
    // stored as -1e300.
    struct Cas {
        const char *linia;
        bool amb_z;
        int r;
        double x, y, z;
    } casos[] = {
        {"1 2", false, 1, 1, 2, 0},
        {"1.5 -2.25 7", false, 1, 1.5, -2.25, 0},
        {"1 2", true, 0, 0, 0, 0},
        {"1 2 NODATA", true, 1, 1, 2, -1e300},
        {"1 2 3.5", true, 1, 1, 2, 3.5},
        {"1 2 nodata", true, 0, 0, 0, 0},
        {"1", false, 0, 0, 0, 0},
        {"a b", false, 0, 0, 0, 0},
        // "%lf" reads these as numbers; no coordinate is one of them.
        {"nan 2", false, 0, 0, 0, 0},
        {"1 inf", false, 0, 0, 0, 0},
        {"-INFINITY 2 3", true, 0, 0, 0, 0},
        {"1 NAN(1) NODATA", true, 0, 0, 0, 0},
        // Nor a Z: a number beyond a double's range reads as an infinity, which no writer gives back.
        {"1 1 -1e400", true, 0, 0, 0, 0},
        {"1 1 1e309", true, 0, 0, 0, 0},
        {"1 1 nan", true, 0, 0, 0, 0},
        {"1 1 -1e300", true, 1, 1, 1, -1e300},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.linia);
        double x = 0, y = 0, z = 0;
        EXPECT_EQ(LlegeixVertexVec(c.linia, &x, &y, c.amb_z ? &z : nullptr), c.r);
        // Coordinates are compared only after a successful read; a refused line promises nothing
        // about them.
        if (c.r) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(z, c.z);
        }
    }
}

// A line of two coordinates is read as the C library's "%lf %lf" reads it, to the last bit, whatever the
// spelling of the numbers (forms the writers never use included), and refused where it refuses it.
TEST_F(FitxerVec, TwoCoordinatesAreReadAsScanfReadsThem)
{
    // Includes values where rounding shows: 9007199254740993 is 2^53 + 1, which a double can't
    // hold, so both readers must round it to the same neighbour. Others lie at the edges of the
    // range, use hexadecimal or stop halfway through an exponent.
    const char *linies[] = {
        "1 2", "-0 0", "0.1 0.2\n", "  3.25\t-4.5\r\n", "1. .5", "-.5 -7.", "1e3 -2E-3", "1e+3 2e-0",
        "0.1000000000000000055511151231257827 0.30000000000000004",
        "9007199254740993 123456789012345678901234567890",
        "2.2250738585072011e-308 4.9406564584124654e-324", "1e-310 -1e-320", "0.0000000000000000000001e-300 0",
        "1e308 -1.7976931348623157e308", "1e309 0", "0 -1e400",
        "+1 +2", "0x10 0x1p3", "1e 2", "1e+ 2", "1.5e3x 2", "1 2x", "1 2 3 4", "1,5 2", "1\v2\f", "- 1", ".", "1 .",
        "00012.5000 -000.0", "123456789.123456789 -987654321.987654321",
        "nan 1", "1 -inf", "", "   ",
    };
    for (const char *l : linies) {
        SCOPED_TRACE(l);
        double a = 0, b = 0, x = 0, y = 0;
        // The expected result comes from sscanf itself, with one further condition: both values
        // must be finite, so "nan 1" and "1e309 0" have to be refused.
        const bool peer = sscanf(l, "%lf %lf", &a, &b) == 2 && std::isfinite(a) && std::isfinite(b);
        EXPECT_EQ(LlegeixVertexVec(l, &x, &y, nullptr), peer ? 1 : 0);
        if (!peer) continue;
        // Bytes are compared because == holds -0 and 0 equal, and a sign lost in "-0 0" would go
        // unnoticed.
        EXPECT_EQ(std::memcmp(&x, &a, sizeof x), 0) << x << " against " << a;
        EXPECT_EQ(std::memcmp(&y, &b, sizeof y), 0) << y << " against " << b;
    }
}

TEST_F(FitxerVec, ThreeDimensionalLayers)
{
    // In text files a third field that is a number or NODATA makes the layer three-dimensional;
    // "z" doesn't, nor does a file without vertices.
    struct Cas {
        const char *bytes;
        int r;
    } casos[] = {{"a 1\n100.5 200.25 NODATA\n0 0\n", 1}, {"a 1\n100.5 200.25\n0 0\n", 0},
                 {"a 1\r\n1 2 3\r\n0 0\r\n", 1}, {"0 0\n", 0}, {"a 1\n1 2 z\n0 0\n", 0}};
    for (auto &c : casos) {
        tvtest::WriteFile(dir + "/t.vec", c.bytes);
        // A name without an extension is completed with .vec, so both spellings must reach the
        // same file.
        EXPECT_EQ(EsVector3D(W("t").c_str(), true), c.r) << c.bytes;
        EXPECT_EQ(EsVector3D(W("t.vec").c_str(), true), c.r) << c.bytes;
    }
    // Binary files: bit 0x10 of the header's eighth byte.
    tvtest::WriteFile(dir + "/z.arc", std::string("ARC 1.1") + char(0x11) + std::string(40, '\0'));
    tvtest::WriteFile(dir + "/p.PNT", std::string("PNT 1.1") + char(0x01) + std::string(40, '\0'));
    tvtest::WriteFile(dir + "/curt.pol", "POL");
    EXPECT_EQ(EsVector3D(W("z.arc").c_str(), true), 1);
    EXPECT_EQ(EsVector3D(W("p.PNT").c_str(), true), 0);
    EXPECT_EQ(Caixes(), "");
    // Three bytes are too few to reach the flag. The result is 0 either way, and the second
    // argument decides whether the error is shown; the silent call goes first so that no message
    // is there yet.
    EXPECT_EQ(EsVector3D(W("curt.pol").c_str(), false), 0);
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(EsVector3D(W("curt.pol").c_str(), true), 0);
    EXPECT_NE(Caixes().find("Error reading"), std::string::npos);
    tvtest::ResetUser();
    EXPECT_EQ(EsVector3D(W("absent").c_str(), true), 0);
    EXPECT_NE(Caixes().find("absent.vec file."), std::string::npos) << Caixes();
}

// Owns the arrays that LlegeixElementVec allocates and enlarges. They start null with zero
// capacity, and the destructor releases them even when a failed ASSERT leaves the test early.
struct ArraysVec {
    PUNT_2D *v = nullptr;
    double *z = nullptr;
    uint32_t *parts = nullptr, n_parts = 0, cap_v = 0, cap_p = 0;
    ~ArraysVec()
    {
        AlliberaMemoriaGlobal(v);
        AlliberaMemoriaGlobal(z);
        AlliberaMemoriaGlobal(parts);
    }
};

TEST_F(FitxerVec, FeaturesIntoArrays)
{
    // A closed square: five vertices, the last repeating the first, as polygons require.
    const std::string quadrat = "0 0\n1 0\n1 1\n0 1\n0 0\n";
    struct Cas {
        std::string bytes;
        // Null reads just the next feature, "*" takes all of them up to "0 0", and a name gathers
        // the features with exactly that identifier, skipping the rest.
        const char *filtre;
        // ELEMENT_VEC_LINIES lifts the polygon rules, so three vertices that fail as a polygon are
        // accepted as a line.
        uint8_t flags;
        // 0 is success, 1 a header that can't be read and 2 a feature that is refused. A closing
        // gap of 0.001 is refused, while one of 0.000001 passes.
        int r;
        // Sizes after dropping near-repeated vertices, so a count of 6 can become 5. They are
        // checked after failures too: an unclosed polygon has already been added as a part,
        // whereas one with too few or unreadable vertices has not.
        std::vector<uint32_t> parts;
        const char *caixa;
    } casos[] = {
        {"A 5\n" + quadrat + "B 5\n" + quadrat + "A 5\n" + quadrat + "0 0\n", "A", 0, 0, {5, 5}, ""},
        {"A 5\n" + quadrat + "B 5\n" + quadrat + "0 0\n", "*", 0, 0, {5, 5}, ""},
        {"A 5\n" + quadrat + "B 5\n" + quadrat + "0 0\n", nullptr, 0, 0, {5}, ""},
        {"a 5\n" + quadrat + "0 0\n", "A", 0, 0, {}, ""}, // case counts
        {"A 3\n0 0\n1 0\n0 0\n", nullptr, 0, 2, {}, "Polygon 0 is defined by 3 vertices."},
        {"A 3\n0 0\n1 0\n0 0\n", nullptr, ELEMENT_VEC_LINIES, 0, {3}, ""},
        {"A 5\n0 0\n1 0\n1 1\n0 1\n0.001 0\n", nullptr, 0, 2, {5}, "Polygon 0 no closed!"},
        {"A 5\n0 0\n1 0\n1 1\n0 1\n0.000001 0\n", nullptr, 0, 0, {5}, ""},
        // A vertex closer than 1e-5 to the one before is dropped.
        {"A 6\n0 0\n1 0\n1.000001 0\n1 1\n0 1\n0 0\n", nullptr, 0, 0, {5}, ""},
        {"A 5\n0 0\n1 0\n", nullptr, 0, 2, {}, "Cannot understand vertex 3 of 5 vertices in polygon 0."},
        {"B 5\n0 0\n", "A", 0, 2, {}, "Cannot understand vertex 2 of 5 vertices in polygon 0."},
        {"A 5\n0 0\n1 0\nnan 1\n0 1\n0 0\n", nullptr, 0, 2, {}, "Cannot understand vertex 3 of 5 vertices in polygon 0."},
        {"A 2\n0 0\n1 inf\n0 0\n", nullptr, ELEMENT_VEC_LINIES, 2, {}, "Cannot understand vertex 2 of 2 vertices in polygon 0."},
        {"", nullptr, 0, 1, {}, "Cannot read the attribute or the number of vertices in polygon file.\n"
                                "Format incomprensible al fitxer VEC a la linia 1."},
        // A count the file does not hold allocates nothing ahead of its lines.
        {"A 4000000000\n0 0\n", nullptr, 0, 2, {}, "Cannot understand vertex 2 of 4000000000"},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.bytes.substr(0, 30) + " / " + (c.filtre ? c.filtre : "null"));
        tvtest::ResetUser();
        ArraysVec a;
        FILE *f = Obre("e.vec", c.bytes);
        char id[256] = "";
        // The vertices of a feature the filter skips are still read and checked, which is why the
        // truncated B fails even when only A is wanted.
        EXPECT_EQ(LlegeixElementVec(&a.v, nullptr, &a.parts, &a.n_parts, &a.cap_v, &a.cap_p, f, c.filtre, id, c.flags),
                  c.r);
        fclose(f);
        EXPECT_EQ(std::vector<uint32_t>(a.parts, a.parts + a.n_parts), c.parts);
        if (c.caixa[0]) {
            EXPECT_NE(Caixes().find(c.caixa), std::string::npos) << Caixes();
        } else {
            EXPECT_EQ(Caixes(), "");
        }
    }
    // Coordinates and Z kept, calls appending to the same arrays.
    ArraysVec a;
    FILE *f = Obre("z.vec", "first 5\n0 0 1\n2 0 2\n2 2 NODATA\n0 2 4\n0 0 5\nsecond 2\n7 8 9\n7 9 10\n0 0\n");
    char id[256];
    ASSERT_EQ(LlegeixElementVec(&a.v, &a.z, &a.parts, &a.n_parts, &a.cap_v, &a.cap_p, f, nullptr, id, 0), 0);
    EXPECT_STREQ(id, "first");
    // Appends after the five vertices of the first call, so the new ones take positions 5 and 6 of
    // both v and z. The flag is needed because two vertices don't make a polygon.
    ASSERT_EQ(LlegeixElementVec(&a.v, &a.z, &a.parts, &a.n_parts, &a.cap_v, &a.cap_p, f, nullptr, id, ELEMENT_VEC_LINIES), 0);
    EXPECT_STREQ(id, "second");
    ASSERT_EQ(a.n_parts, 2u);
    EXPECT_EQ(a.v[2].x, 2);
    EXPECT_EQ(a.v[2].y, 2);
    EXPECT_EQ(a.z[2], -1e300);
    EXPECT_EQ(a.v[6].y, 9);
    EXPECT_EQ(a.z[6], 10);
    // Seven vertices and two parts leave room to spare: the arrays grow in blocks, and this check
    // fixes the size of the first ones.
    EXPECT_EQ(a.cap_v, 500u);
    EXPECT_EQ(a.cap_p, 20u);
    fclose(f);
}

TEST_F(FitxerVec, PartsOfOneIdentifier)
{
    FILE *f = Obre("p.vec", "river 2\n0 0\n1 1\nriver 3\n2 2\n3 3\n4 4\nlake 2\n5 5\n6 6\n0 0\n");
    PUNT_2D *v = nullptr;
    uint32_t *parts = nullptr, cap_v = 0, cap_p = 0, n = 0;
    char id[64];
    // The two consecutive river features come back as one result with parts of 2 and 3 vertices,
    // so v[4] is the last vertex of the second part.
    ASSERT_EQ(LlegeixElementVecParts(f, id, sizeof id, &v, &cap_v, &parts, &cap_p, &n, true), 1);
    EXPECT_STREQ(id, "river");
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(parts[0], 2u);
    EXPECT_EQ(parts[1], 3u);
    EXPECT_EQ(v[4].x, 4);
    // The header that ended the run is read again by the next call.
    ASSERT_EQ(LlegeixElementVecParts(f, id, sizeof id, &v, &cap_v, &parts, &cap_p, &n, false), 1);
    EXPECT_STREQ(id, "lake");
    ASSERT_EQ(n, 1u);
    // Each call fills the arrays from the start again, unlike LlegeixElementVec, which appends:
    // v[1] is now the second vertex of lake.
    EXPECT_EQ(v[1].y, 6);
    // Reaching "0 0" is a success with no parts; a loop over the file must stop on n == 0, not on
    // the return value.
    ASSERT_EQ(LlegeixElementVecParts(f, id, sizeof id, &v, &cap_v, &parts, &cap_p, &n, true), 1);
    EXPECT_EQ(n, 0u);
    fclose(f);
    f = Obre("q.vec", "x 3\n0 0\n");
    EXPECT_EQ(LlegeixElementVecParts(f, id, sizeof id, &v, &cap_v, &parts, &cap_p, &n, false), 0);
    EXPECT_NE(Caixes().find("Error reading file."), std::string::npos);
    fclose(f);
    // A coordinate that is not a finite number is refused like any vertex line that cannot be read.
    tvtest::ResetUser();
    f = Obre("n.vec", "x 2\n0 0\n1 nan\n0 0\n");
    EXPECT_EQ(LlegeixElementVecParts(f, id, sizeof id, &v, &cap_v, &parts, &cap_p, &n, false), 0);
    // The whole text is compared, so a second message for the same failure would break the test.
    EXPECT_EQ(Caixes(), "Error reading file.;");
    fclose(f);
    // A blank line where a header should be is an error, not the end of the file.
    f = Obre("r.vec", "\n");
    EXPECT_EQ(LlegeixElementVecParts(f, id, sizeof id, &v, &cap_v, &parts, &cap_p, &n, false), 0);
    fclose(f);
    // One pair of arrays has served all the calls, failed ones included, and is released once.
    // These come from the C heap, so free is used here and not AlliberaMemoriaGlobal as in
    // ArraysVec.
    free(v);
    free(parts);
}

TEST_F(FitxerVec, VertexLinesWritten)
{
    std::string cami = dir + "/w.vec";
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    double z = 3.26, nz = -1e300;
    PUNT_2D p{5, 6};
    // Adds up the returned values, which must equal the bytes written, terminators included.
    int n = 0;
    // A null Z leaves the third column out, and the number before the terminator sets the
    // decimals: 3.26 with one becomes 3.3. A Z of -1e300 is written as NODATA whatever the
    // decimals.
    n += EscriuVertexVec(f, 1.5, 2, nullptr, 2, "\n");
    n += EscriuVertexVec(f, 1.5, 2, &z, 1, "\n");
    n += EscriuVertexVec(f, 1.5, 2, &nz, 0, "\n");
    n += EscriuVertexVecPunt(f, &p, nullptr, 3, "|");
    // Here the numbers are significant figures, given separately for X, Y and Z: 1234.5678 with
    // five is 1234.6, and 0.000123456 with three is 0.000123. A value of -1 falls back to six
    // decimals, as the next call shows.
    n += EscriuVertexVecXifres(f, 1234.5678, 0.000123456, nullptr, 5, 3, 0, "\n");
    n += EscriuVertexVecXifres(f, 1.5, 2.5, &z, -1, -1, 2, "\n");
    n += EscriuVertexVecXifres(f, 1.5, 2.5, &nz, 3, 3, 3, "\n");
    // Closed before the comparison, because buffered text might not have reached the file yet.
    fclose(f);
    std::string esperat = "1.50 2.00\n1.5 2.0 3.3\n2 2 NODATA\n5.000 6.000|1234.6 0.000123\n1.500000 2.500000 3.3\n"
                          "1.50 2.50 NODATA\n";
    EXPECT_EQ(tvtest::ReadFile(cami), esperat);
    EXPECT_EQ(n, (int)esperat.size());
}

TEST_F(FitxerVec, FeatureCountsAndRemoval)
{
    // Blank lines between features are skipped and counting stops at "0 0", so z is left out and
    // the result is 2.
    tvtest::WriteFile(dir + "/c.vec", "a 2\n0 0\n1 1\n\n  \nb 1\n3 3\n0 0\nz 1\n9 9\n");
    EXPECT_EQ(DonaNombreElementsVector(W("c.vec").c_str()), 2);
    // Seven characters of type plus 33 zeros put the count at byte 40, lowest byte first. 70000 is
    // 0x11170 and so takes three of its four bytes.
    auto capcalera = [](const char *tipus, uint32_t n) {
        std::string h = std::string(tipus) + std::string(33, '\0'); // type, version, flags, extent
        for (int i = 0; i < 4; i++) h += char((n >> (8 * i)) & 0xFF);
        return h + std::string(4, '\0');
    };
    tvtest::WriteFile(dir + "/c.pol", capcalera("POL 1.1", 5));
    tvtest::WriteFile(dir + "/c.arc", capcalera("ARC 1.1", 70000));
    // For polygons the answer is one less than the header's count, 5 giving 4; for arcs it is the
    // count itself.
    EXPECT_EQ(DonaNombreElementsVector(W("c.pol").c_str()), 4);
    EXPECT_EQ(DonaNombreElementsVector(W("c.ARC").c_str()), 70000);
    EXPECT_EQ(Caixes(), "");
    // INT_MAX marks failure, both for an extension that isn't handled and for a missing file, so
    // callers must test for it before using the number.
    EXPECT_EQ(DonaNombreElementsVector(W("c.img").c_str()), INT_MAX);
    EXPECT_NE(Caixes().find("Unexpected error in line"), std::string::npos);
    EXPECT_EQ(DonaNombreElementsVector(W("absent.vec").c_str()), INT_MAX);
    EXPECT_NE(Caixes().find("Cannot open"), std::string::npos);
    tvtest::WriteFile(dir + "/c.dvc", "x");
    // The .dvc file goes together with its .vec, but other files that share the base name, such as
    // c.pol, must remain.
    EXPECT_EQ(EsborraFitxersVec(W("c.vec").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir + "/c.vec"));
    EXPECT_FALSE(fs::exists(dir + "/c.dvc"));
    EXPECT_TRUE(fs::exists(dir + "/c.pol"));
}

} // namespace
