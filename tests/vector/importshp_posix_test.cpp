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
#include "general/substfitx.h"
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

int g_avis_importacio = -1, g_espera_importacio = -1;
size_t g_pas_importacio = 0;

// The hook of a child: at its step, says so and waits until the parent lets it go (or kills it).
void AturaImportacio(size_t posats)
{
    if (posats != g_pas_importacio) return;
    if (write(g_avis_importacio, "r", 1) != 1) _exit(7);
    char c;
    if (read(g_espera_importacio, &c, 1) != 1) _exit(0);
}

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
    int intent = 0;
    for (size_t pas : {kAbansDeSubstituir, size_t(0), size_t(1), size_t(3), n_fitxers}) {
        intent++;
        SCOPED_TRACE(pas == kAbansDeSubstituir ? -1 : (int)pas);
        int avis[2], espera[2];
        ASSERT_EQ(pipe(avis), 0);
        ASSERT_EQ(pipe(espera), 0);
        const pid_t fill = fork();
        ASSERT_GE(fill, 0);
        if (fill == 0) {
            close(avis[0]);
            close(espera[1]);
            g_avis_importacio = avis[1];
            g_espera_importacio = espera[0];
            g_pas_importacio = pas;
            GanxoEscripturaConjunta = AturaImportacio;
            Importa("b", "capa");
            _exit(9);
        }
        close(avis[1]);
        close(espera[0]);
        char c;
        ASSERT_EQ(read(avis[0], &c, 1), 1);
        kill(fill, SIGKILL);
        ASSERT_EQ(waitpid(fill, nullptr, 0), fill);
        close(avis[0]);
        close(espera[1]);
        // The next writer in the folder finishes or undoes it: another process, which has a memory of its own of
        // the folders it cleaned, stood for by a fork that names the folder by another spelling.
        const pid_t seguent = fork();
        ASSERT_GE(seguent, 0);
        if (seguent == 0) {
            char temporal[4096];
            std::string altre = dir + "/";
            for (int k = 0; k <= intent; k++) altre += "./";
            altre = tvtest::W(altre + "altre.dbf");
            FILE *f = ObreFitxerAlCostat(altre.c_str(), temporal, sizeof temporal);
            if (!f) _exit(1);
            fclose(f);
            EsborraFitxer(temporal);
            _exit(0);
        }
        int estat = 0;
        ASSERT_EQ(waitpid(seguent, &estat, 0), seguent);
        ASSERT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0);
        std::vector<std::string> esperat;
        for (const auto &f : abans) esperat.push_back(f.first);
        EXPECT_EQ(Noms(), esperat);
        if (pas == kAbansDeSubstituir) {
            EXPECT_EQ(Fitxers(), abans);
        } else {
            EXPECT_EQ(Llegeix("capa"), nou);
            // Every file of the layer is the new one.
            for (const auto &f : Fitxers())
                if (f.first.rfind("capa", 0) == 0) EXPECT_NE(f.second, abans.at(f.first)) << f.first;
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
    // The first import stops once it has put one file in place; the second runs whole meanwhile (or waits
    // for the first), and the first goes on once the second is about to put its own in place.
    int avis[2], espera[2], avis_b[2];
    ASSERT_EQ(pipe(avis), 0);
    ASSERT_EQ(pipe(espera), 0);
    ASSERT_EQ(pipe(avis_b), 0);
    const pid_t a = fork();
    ASSERT_GE(a, 0);
    if (a == 0) {
        close(avis[0]);
        close(espera[1]);
        g_avis_importacio = avis[1];
        g_espera_importacio = espera[0];
        g_pas_importacio = 1;
        GanxoEscripturaConjunta = AturaImportacio;
        _exit(Importa("a", "capa") == 0 ? 0 : 1);
    }
    close(avis[1]);
    close(espera[0]);
    char c;
    ASSERT_EQ(read(avis[0], &c, 1), 1);
    const pid_t b = fork();
    ASSERT_GE(b, 0);
    if (b == 0) {
        close(avis_b[0]);
        g_avis_importacio = avis_b[1];
        g_espera_importacio = -1;
        g_pas_importacio = kAbansDeSubstituir;
        GanxoEscripturaConjunta = [](size_t posats) {
            if (posats == kAbansDeSubstituir && write(g_avis_importacio, "b", 1) != 1) _exit(7);
        };
        _exit(Importa("b", "capa") == 0 ? 0 : 1);
    }
    close(avis_b[1]);
    ASSERT_EQ(read(avis_b[0], &c, 1), 1);
    ASSERT_EQ(write(espera[1], "g", 1), 1);
    int sa = 0, sb = 0;
    ASSERT_EQ(waitpid(a, &sa, 0), a);
    ASSERT_EQ(waitpid(b, &sb, 0), b);
    EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    for (int p : {avis[0], espera[1], avis_b[0]}) close(p);
    const Recompte r = Llegeix("capa");
    EXPECT_TRUE(r == de_a || r == de_b);
    // Every file of the layer is the same as that of one whole import.
    const std::string de = r == de_a ? "ra" : "rb";
    const std::map<std::string, std::string> f = Fitxers();
    for (const auto &e : f)
        if (e.first.rfind("capa", 0) == 0 && e.first.find(".rel") == std::string::npos)
            EXPECT_EQ(e.second, f.at(de + e.first.substr(4))) << e.first;
    for (const auto &e : f) EXPECT_EQ(e.first.find(".tmp"), std::string::npos) << e.first;
    for (const auto &e : f) EXPECT_EQ(e.first.find(".jrn"), std::string::npos) << e.first;
}

} // namespace
