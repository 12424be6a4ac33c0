// Point layers rewritten without coincident points. The layers are made by the shapefile import from
// shapefiles written with shapelib; the tables are read back with shapelib's DBF reader.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "metadata/docdvc.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"
#include "topo/puntscoinc.h"
#include "vector/importshp.h"

namespace {

// One input point. Its z reaches the shapefile only when Capa writes the POINTZ type, and nom must
// fit the 8-character field that Capa creates.
struct PuntProva {
    double x, y, z;
    const char *nom;
};

// Each test works in its own folder: Capa builds a source layer there, Elimina rewrites it under
// another name, and Punts and Registres read the result back from disk.
class PuntsCoinc : public ::testing::Test {
  protected:
    // The lineage switch is a global, so its value is saved before being cleared and the
    // destructor puts it back for tests that run later in the same process.
    PuntsCoinc() : llinatge_(EnregistraLlinatge)
    {
        HistoriaProcesAfegida = true;
        EnregistraLlinatge = 0;
    }
    ~PuntsCoinc() override { EnregistraLlinatge = llinatge_; }
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("puntscoinc");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Every box text is followed by a semicolon, so a single box "X" gives "X;" and comparing the
    // whole string also proves that no second box was shown.
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    // A point layer base (.pnt, T.dbf, T.rel) imported from a shapefile of the points, field "nom".
    void Capa(const std::string &base, const std::vector<PuntProva> &punts, bool z)
    {
        // The suffix keeps the shapefile's own files apart from the layer that the import writes
        // under the plain base name.
        const std::string shp = dir + "/" + base + "_shp";
        SHPHandle h = SHPCreate(shp.c_str(), z ? SHPT_POINTZ : SHPT_POINT);
        ASSERT_NE(h, nullptr);
        DBFHandle d = DBFCreate(shp.c_str());
        DBFAddField(d, "nom", FTString, 8, 0);
        for (size_t i = 0; i < punts.size(); i++) {
            SHPObject *o = SHPCreateSimpleObject(z ? SHPT_POINTZ : SHPT_POINT, 1, &punts[i].x, &punts[i].y, &punts[i].z);
            // Index -1 appends, so shape i and table row i stay paired; a shapefile ties
            // attributes to geometry by that order alone.
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
            DBFWriteStringAttribute(d, (int)i, 0, punts[i].nom);
        }
        // Both handles are closed before the import because shapelib completes the file headers on
        // closing.
        SHPClose(h);
        DBFClose(d);
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        // The request holds bare pointers, so both strings must outlive the import call; the
        // output name is passed as a writable buffer.
        const std::string nom_shp = tvtest::W(shp);
        std::string sortida = tvtest::W(dir + "/" + base);
        p.NomShp = nom_shp.c_str();
        p.NomSortida = sortida.data();
        ASSERT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << Caixes();
    }
    // The source goes in without its extension and the destination with it, while other tests do
    // the reverse, so both spellings get exercised. The envelope is always recomputed here; tests
    // that need otherwise call the function directly.
    int Elimina(const std::string &o, const std::string &d, float tol, int aplega, int iguals)
    {
        return EliminaPuntsCoincidents(tvtest::W(dir + "/" + o).c_str(), tvtest::W(dir + "/" + d + ".pnt").c_str(), tol, 1,
                                       aplega, iguals, 0);
    }
    // Fills cap from the header and returns the coordinates that follow it. If the file can't be
    // opened, the test is marked failed, the vector is empty and cap is left untouched.
    std::vector<PUNT_2D> Punts(const std::string &base, CAPCALERA_VECTOR *cap)
    {
        std::vector<PUNT_2D> v;
        FILE *f = fopen((dir + "/" + base + ".pnt").c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (!f) return v;
        EXPECT_EQ(LlegeixCapcaleraVector(f, "pnt", cap), 0);
        v.resize(cap->nElements);
        // Points are stored as two consecutive doubles, 16 bytes each, and are read straight into
        // the array, so PUNT_2D must have exactly that layout.
        EXPECT_EQ(fread(v.data(), 16, v.size(), f), v.size());
        fclose(f);
        return v;
    }
    // (ID_GRAFIC, nom) of each record.
    std::vector<std::pair<int, std::string>> Registres(const std::string &base)
    {
        std::vector<std::pair<int, std::string>> v;
        DBFHandle d = DBFOpen((dir + "/" + base + "T.dbf").c_str(), "rb");
        EXPECT_NE(d, nullptr);
        if (!d) return v;
        const int id = DBFGetFieldIndex(d, "ID_GRAFIC"), nom = DBFGetFieldIndex(d, "nom");
        // shapelib returns strings in a buffer that later reads reuse; building the pair copies
        // the text before that happens.
        for (int i = 0; i < DBFGetRecordCount(d); i++)
            v.push_back({DBFReadIntegerAttribute(d, i, id), DBFReadStringAttribute(d, i, nom)});
        DBFClose(d);
        return v;
    }
    std::string dir;
    int llinatge_;
};

} // namespace

// With tolerance 1, the point at 0.5 joins the one at 0, which keeps its own coordinates instead
// of moving to a midpoint. The point at 10 then becomes number 1 instead of 2, and the records
// must follow that renumbering.
TEST_F(PuntsCoinc, NearPointJoinsTheEarlierOneWithItsRecords)
{
    Capa("abc", {{0, 0, 0, "a"}, {0.5, 0, 0, "a2"}, {10, 10, 0, "b"}}, false);
    ASSERT_EQ(Elimina("abc", "net", 1.0f, 1, 1), 0) << Caixes();
    CAPCALERA_VECTOR cap;
    std::vector<PUNT_2D> p = Punts("net", &cap);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].x, 0.0);
    EXPECT_EQ(p[1].x, 10.0);
    // The same field is 0x13 in the Z test, so bit 0x10 must be absent for a layer without
    // heights.
    EXPECT_EQ(cap.flags, 0x03);
    EXPECT_EQ(cap.envolupant.MinX, 0.0);
    EXPECT_EQ(cap.envolupant.MaxX, 10.0);
    EXPECT_EQ(Registres("net"), (std::vector<std::pair<int, std::string>>{{0, "a"}, {0, "a2"}, {1, "b"}}));
    // Without gathering, only the kept points' own records.
    ASSERT_EQ(Elimina("abc", "net2", 1.0f, 0, 1), 0) << Caixes();
    EXPECT_EQ(Registres("net2"), (std::vector<std::pair<int, std::string>>{{0, "a"}, {1, "b"}}));
}

// Distance zero is within any tolerance, yet the last argument decides: with 0 both points at (3,
// 3) survive, with 1 only one does.
TEST_F(PuntsCoinc, ExactDuplicatesKeptUnlessAsked)
{
    Capa("dup", {{3, 3, 0, "x"}, {3, 3, 0, "y"}}, false);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(Elimina("dup", "amb", 0.1f, 0, 0), 0) << Caixes();
    EXPECT_EQ(Punts("amb", &cap).size(), 2u);
    ASSERT_EQ(Elimina("dup", "sense", 0.1f, 0, 1), 0) << Caixes();
    EXPECT_EQ(Punts("sense", &cap).size(), 1u);
}

TEST_F(PuntsCoinc, ZValuesGatheredUnderTheKeptPoint)
{
    // Shapefiles treat measures below -1e38 as "no data", so -1e39 makes b a point without height.
    Capa("z", {{0, 0, 5, "a"}, {0.1, 0, 7, "a2"}, {9, 9, -1e39, "b"}}, true);
    ASSERT_EQ(Elimina("z", "zn", 1.0f, 1, 1), 0) << Caixes();
    FILE *f = fopen((dir + "/zn.pnt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, "pnt", &cap), 0);
    EXPECT_EQ(cap.flags, 0x13);
    ASSERT_EQ(cap.nElements, 2u);
    double zmin = 0, zmax = 0;
    REGISTRE_Z *rz = LlegeixSeccio3DPunts(f, 2, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    // The two gathered heights, 5 and 7, are counted with a negative sign, and the minimum and
    // maximum span both.
    EXPECT_EQ(rz[0].nValors, -2);
    EXPECT_EQ(rz[0].zMinim, 5.0);
    EXPECT_EQ(rz[0].zMaxim, 7.0);
    double *v = nullptr;
    uint64_t c = 0;
    // The buffer starts null and is filled by the call; the test releases it with free, as it does
    // the record array.
    ASSERT_EQ(LlegeixValorsZ(&v, &c, &rz[0], 1, f), 0);
    EXPECT_EQ(v[0], 5.0);
    EXPECT_EQ(v[1], 7.0);
    // A point without Z keeps no values.
    EXPECT_EQ(rz[1].nValors, 0);
    EXPECT_EQ(rz[1].zMinim, 0.0);
    EXPECT_EQ(rz[1].zMaxim, 0.0);
    free(v);
    free(rz);
    fclose(f);
}

TEST_F(PuntsCoinc, DestinationThatIsTheSourceIsRefused)
{
    Capa("mat", {{0, 0, 0, "a"}, {0.5, 0, 0, "b"}}, false);
    // Both files are captured beforehand, so the byte comparison at the end shows that the refusal
    // came before anything was written.
    const std::string abans = tvtest::ReadFile(dir + "/mat.pnt"), taula = tvtest::ReadFile(dir + "/matT.dbf");
    // The extra "./" and the dropped extension make the two names differ as text though they lead
    // to the same file, so comparing strings would not be enough.
    EXPECT_EQ(EliminaPuntsCoincidents(tvtest::W(dir + "/mat.pnt").c_str(), tvtest::W(dir + "/./mat").c_str(), 1.0f, 1, 1,
                                      1, 0),
              1);
    EXPECT_NE(Caixes().find("are the same file"), std::string::npos) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(dir + "/mat.pnt"), abans);
    EXPECT_EQ(tvtest::ReadFile(dir + "/matT.dbf"), taula);
}

TEST_F(PuntsCoinc, EmptySourceWritesNothing)
{
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    // Four bytes take in the terminating null as well as the three letters.
    memcpy(cap.tipus, "PNT", 4);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    FILE *f = fopen((dir + "/buit.pnt").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
    fclose(f);
    EXPECT_EQ(Elimina("buit", "res", 1.0f, 1, 1), 1);
    EXPECT_EQ(Caixes(), "The file does not contain any entity;");
    EXPECT_FALSE(std::filesystem::exists(dir + "/res.pnt"));
}

TEST_F(PuntsCoinc, SourceEnvelopeKeptUnlessRecomputed)
{
    // The removed point lies outside the kept points' envelope: only a recomputed envelope leaves it out.
    Capa("env", {{0, 0, 0, "a"}, {-0.5, -0.5, 0, "a2"}, {10, 10, 0, "b"}}, false);
    const struct {
        int recalcula;
        double min_x, min_y, max_x, max_y;
    } casos[] = {{0, -0.5, -0.5, 10, 10}, {1, 0, 0, 10, 10}};
    // The case with 0 must keep the source's minimum of -0.5, and the case with 1 must shrink it
    // to 0; both keep two points, so only the envelope tells them apart.
    for (const auto &k : casos) {
        SCOPED_TRACE(k.recalcula);
        const std::string d = "env" + std::to_string(k.recalcula);
        ASSERT_EQ(EliminaPuntsCoincidents(tvtest::W(dir + "/env").c_str(), tvtest::W(dir + "/" + d).c_str(), 1.0f,
                                          k.recalcula, 1, 1, 0),
                  0)
            << Caixes();
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(Punts(d, &cap).size(), 2u);
        EXPECT_EQ(cap.envolupant.MinX, k.min_x);
        EXPECT_EQ(cap.envolupant.MinY, k.min_y);
        EXPECT_EQ(cap.envolupant.MaxX, k.max_x);
        EXPECT_EQ(cap.envolupant.MaxY, k.max_y);
    }
}

TEST_F(PuntsCoinc, UnreadableSourcesRefusedWithTheirCause)
{
    Capa("bo", {{0, 0, 0, "a"}, {0.5, 0, 0, "a2"}, {10, 10, 0, "b"}}, false);
    const std::string bo = tvtest::ReadFile(dir + "/bo.pnt");
    // The cases below cut the file at fixed offsets, so its size is checked first: 48 header bytes
    // plus three points make 96. The last case keeps 80, leaving two points under a header that
    // counts three.
    ASSERT_EQ(bo.size(), 48u + 3 * 16);
    // Header: type in bytes 0-2, version "MM.m" in bytes 3-6, point count at byte 40.
    const struct {
        const char *nom;
        std::string fitxer;
        const char *causa; // the one box shown
    } casos[] = {
        {"minor version 5", bo.substr(0, 3) + " 1.5" + bo.substr(7), "Unsupported version for vectori file."},
        {"major version 2", bo.substr(0, 3) + " 2.0" + bo.substr(7), "Unsupported version for vectori file."},
        {"not a point file", "ARC" + bo.substr(3), "Unsupported vector format."},
        {"fewer points than counted", bo.substr(0, 48 + 2 * 16), "Error reading original file."},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nom);
        // Boxes from the previous case are cleared so that the count of one below refers to this
        // case alone.
        tvtest::ResetUser();
        tvtest::WriteFile(dir + "/mal.pnt", k.fitxer);
        EXPECT_EQ(Elimina("mal", "res", 1.0f, 1, 1), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
        EXPECT_EQ(tvtest::User().boxes[0].text, k.causa) << Caixes();
        // All cases share the destination name, so neither the points nor the table may be left
        // behind, even when the failure comes while reading points after a valid header.
        EXPECT_FALSE(std::filesystem::exists(dir + "/res.pnt"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/resT.dbf"));
    }
}
