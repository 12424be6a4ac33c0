// A shapefile imported over an existing layer, by processes killed at each step of putting the new layer in
// place and by two imports of the same layer at once: the layer left is always one whole layer, the old one
// or a new one, and nothing else stays in the folder. The polygon counts are read back with shapelib.
#include <gtest/gtest.h>

#include <shapefil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ajuts_vector.h"
#include "escriptors_morts.h"
#include "general/substfitx.h"
#include "metadata/docdvc.h"
#include "metadata/qualitat_procesactual.h"
#include "testenv.h"
#include "vector/importshp.h"

namespace {

namespace fs = std::filesystem;

// What a polygon layer holds: arcs, polygons (the universe polygon included) and records of its polygon
// table (read by shapelib).
using Recompte = std::tuple<uint32_t, uint32_t, int>;

class ImportaShpSobreCapa : public vectest::Carpeta {
  protected:
    ImportaShpSobreCapa() : Carpeta("importashp_sobre"), llinatge_(EnregistraLlinatge)
    {
        HistoriaProcesAfegida = true;
        EnregistraLlinatge = 0;
    }
    ~ImportaShpSobreCapa() override { EnregistraLlinatge = llinatge_; }
    tvtest::ResWorkFolder res_;
    int llinatge_;

    // A polygon shapefile of n disjoint unit squares, with one attribute.
    void Quadrats(const std::string &nom, int n)
    {
        SHPHandle h = SHPCreate((dir + "/" + nom).c_str(), SHPT_POLYGON);
        ASSERT_NE(h, nullptr);
        DBFHandle d = DBFCreate((dir + "/" + nom).c_str());
        ASSERT_NE(d, nullptr);
        DBFAddField(d, "n", FTInteger, 5, 0);
        for (int i = 0; i < n; i++) {
            const double x0 = 3.0 * i;
            const double x[] = {x0, x0, x0 + 1, x0 + 1, x0}, y[] = {0, 1, 1, 0, 0};
            SHPObject *o = SHPCreateSimpleObject(SHPT_POLYGON, 5, x, y, nullptr);
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
            DBFWriteIntegerAttribute(d, i, 0, i + 1);
        }
        SHPClose(h);
        DBFClose(d);
    }
    // Imports in this process; 0 done.
    int Importa(const std::string &shp, const std::string &sortida)
    {
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        const std::string nom_shp = tvtest::W(dir + "/" + shp), nom_sortida = tvtest::W(dir + "/" + sortida);
        std::string s = nom_sortida;
        p.NomShp = nom_shp.c_str();
        p.NomSortida = s.data();
        return ImportaShapefile(&p, 0, 0, nullptr);
    }
    Recompte Llegeix(const std::string &base)
    {
        uint32_t arcs = 0, pols = 0;
        for (const char *ext : {".arc", ".pol"}) {
            FILE *f = fopen((dir + "/" + base + ext).c_str(), "rb");
            CAPCALERA_VECTOR c{};
            if (f && LlegeixCapcaleraVector(f, ext + 1, &c) == 0) (ext[1] == 'a' ? arcs : pols) = c.nElements;
            if (f) fclose(f);
        }
        int registres = -1;
        DBFHandle d = DBFOpen((dir + "/" + base + "P.dbf").c_str(), "rb");
        if (d) {
            registres = DBFGetRecordCount(d);
            DBFClose(d);
        }
        return {arcs, pols, registres};
    }
    std::map<std::string, std::string> Fitxers()
    {
        std::map<std::string, std::string> m;
        for (auto &e : fs::directory_iterator(dir)) m[e.path().filename().string()] = tvtest::ReadFile(e.path().string());
        return m;
    }
    std::vector<std::string> Noms()
    {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(ImportaShpSobreCapa, AKilledImportLeavesOneWholeLayer)
{
    Quadrats("a", 1);
    Quadrats("b", 2);
    ASSERT_EQ(Importa("a", "capa"), 0) << Caixes();
    const Recompte vell = Llegeix("capa");
    const std::map<std::string, std::string> abans = Fitxers();
    // Where b's layer would stand: made once aside, to know it.
    ASSERT_EQ(Importa("b", "nova"), 0) << Caixes();
    const Recompte nou = Llegeix("nova");
    ASSERT_NE(vell, nou);
    for (const auto &f : Fitxers())
        if (f.first.rfind("nova", 0) == 0) fs::remove(dir + "/" + f.first);
    size_t n_fitxers = 0;
    for (const auto &f : abans) n_fitxers += f.first.rfind("capa", 0) == 0;

    // Killed with every file written and none in place, after the record, and after each rename.
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(3), n_fitxers}) {
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : (int)pas);
        ASSERT_TRUE(tvtest::MataEscriptorAlPas(pas, [&] { return Importa("b", "capa"); }));
        ASSERT_TRUE(tvtest::NetejaCarpetaDesDAltreProces(dir));
        std::vector<std::string> esperat;
        for (const auto &f : abans) esperat.push_back(f.first);
        EXPECT_EQ(Noms(), esperat);
        if (pas == kAbansDeSubstituir) {
            EXPECT_EQ(Fitxers(), abans);
        } else {
            EXPECT_EQ(Llegeix("capa"), nou);
            // Every file of the layer is the new one.
            for (const auto &f : Fitxers())
                if (f.first.rfind("capa", 0) == 0) {
                    EXPECT_NE(f.second, abans.at(f.first)) << f.first;
                }
        }
        // Back to the old layer for the next step.
        for (const auto &f : abans) tvtest::WriteFile(dir + "/" + f.first, f.second);
    }
}

TEST_F(ImportaShpSobreCapa, TwoImportsAtOnceLeaveTheLayerOfOne)
{
    Quadrats("a", 1);
    Quadrats("b", 2);
    ASSERT_EQ(Importa("a", "ra"), 0) << Caixes();
    ASSERT_EQ(Importa("b", "rb"), 0) << Caixes();
    const Recompte de_a = Llegeix("ra"), de_b = Llegeix("rb");
    ASSERT_NE(de_a, de_b);
    ASSERT_EQ(Importa("a", "capa"), 0) << Caixes();
    EXPECT_TRUE(tvtest::DosEscriptorsAlhora([&] { return Importa("a", "capa"); }, [&] { return Importa("b", "capa"); }));
    const Recompte r = Llegeix("capa");
    EXPECT_TRUE(r == de_a || r == de_b);
    // Every file of the layer is the same as that of one whole import.
    const std::string de = r == de_a ? "ra" : "rb";
    const std::map<std::string, std::string> f = Fitxers();
    for (const auto &e : f) {
        if (e.first.rfind("capa", 0) == 0 && e.first.find(".rel") == std::string::npos) {
            EXPECT_EQ(e.second, f.at(de + e.first.substr(4))) << e.first;
        }
    }
    for (const auto &e : f) EXPECT_EQ(e.first.find(".tmp"), std::string::npos) << e.first;
    for (const auto &e : f) EXPECT_EQ(e.first.find(".jrn"), std::string::npos) << e.first;
}

} // namespace
