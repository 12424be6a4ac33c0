// The direct input stage and the writer, end to end: ASCII lines become an arc file with its node file,
// attribute table and metadata, read back by the vector readers; the values expected were worked out by
// hand from the snapping rules (ends within the precision take the first accepted end bit for bit).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "dbf/CapcaDBF.h"
#include "general/fitxer.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "testenv.h"
#include "topo/tessim_directe.h"
#include "vector/LibTop.h"

namespace {

class TessimDirecte : public tessimtest::CarpetaTessim {
  protected:
    TessimDirecte() : CarpetaTessim("tessim_directe") {}
};

const char kLinies[] = "12.5 3\n0 0\n5 0\n10 0\n"
                       "3.25 2\n10.004 0\n10 5\n" // its start snaps onto (10, 0)
                       "7 1\n50 50\n"             // one vertex: no arc
                       "8 3\n20 20\n20.001 20\n20.002 20\n" // all within the precision: no arc
                       "9 3\n30 0\n31 0\n31.002 0\n"        // the end moves the vertex before it
                       "0 0\n";

struct ArcLlegit {
    REGISTRE_ARC r;
    std::vector<PUNT_2D> v;
};

std::vector<ArcLlegit> LlegeixArcs(const std::string &fitxer, CAPCALERA_VECTOR *cap)
{
    std::vector<ArcLlegit> arcs;
    FILE *f = ObreFitxer(fitxer.c_str(), "rb");
    if (!f) return arcs;
    if (LlegeixCapcaleraVector(f, ".arc", cap) == 0) {
        REGISTRE_ARC *r = LlegeixArcsVector(f, cap->nElements, fitxer.c_str(), true);
        for (uint32_t i = 0; r && i < cap->nElements; i++) {
            ArcLlegit a{r[i], std::vector<PUNT_2D>(r[i].N_VERTEXS)};
            _fseeki64(f, r[i].OffsetPrimerVertex, SEEK_SET);
            for (PUNT_2D &p : a.v) {
                if (fread(&p.x, 8, 1, f) != 1 || fread(&p.y, 8, 1, f) != 1) break;
            }
            arcs.push_back(a);
        }
        free(r);
    }
    fclose(f);
    return arcs;
}

} // namespace

TEST_F(TessimDirecte, AsciiLinesBecomeAnArcNodeSet)
{
    EscriuVec(dir + "/linies", kLinies);
    const std::string sortida = dir + "/xarxa";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/linies.vec"}, sortida, 0.01f), 0) << Caixes();
    CAPCALERA_VECTOR cap;
    const std::vector<ArcLlegit> arcs = LlegeixArcs(sortida + ".arc", &cap);
    ASSERT_EQ(arcs.size(), 3u) << Caixes();
    EXPECT_EQ(std::string(cap.tipus), "ARC");
    EXPECT_EQ(cap.flags, VEC_DECIDIT_ESTRUCTURA) << "no crossing search: not marked structured";
    EXPECT_EQ(cap.envolupant.MinX, 0);
    EXPECT_EQ(cap.envolupant.MaxX, 31.002);
    EXPECT_EQ(cap.envolupant.MaxY, 5);
    const std::vector<std::vector<PUNT_2D>> esperat = {{{0, 0}, {5, 0}, {10, 0}}, {{10, 0}, {10, 5}}, {{30, 0}, {31.002, 0}}};
    const double longituds[] = {10, 5, 1.002};
    for (size_t a = 0; a < 3; a++) {
        ASSERT_EQ(arcs[a].v.size(), esperat[a].size()) << a;
        for (size_t k = 0; k < esperat[a].size(); k++) {
            EXPECT_EQ(arcs[a].v[k].x, esperat[a][k].x) << a << " " << k;
            EXPECT_EQ(arcs[a].v[k].y, esperat[a][k].y) << a << " " << k;
        }
        EXPECT_NEAR(arcs[a].r.LONG_ARC, longituds[a], 1e-12);
    }
    EXPECT_EQ(arcs[0].r.OffsetPrimerVertex, 48u + 3 * 56);
    // Arcs 0 and 1 meet at one node; five nodes in all.
    EXPECT_EQ(arcs[0].r.NODE_FI, arcs[1].r.NODE_INI);
    FILE *fn = ObreFitxer((sortida + ".nod").c_str(), "rb");
    ASSERT_NE(fn, nullptr);
    CAPCALERA_VECTOR cap_nod;
    EXPECT_EQ(LlegeixCapcaleraVector(fn, ".nod", &cap_nod), 0);
    fclose(fn);
    EXPECT_EQ(cap_nod.nElements, 5u);
    // The table: one record per arc; its identifier field shaped by 12.5 and 3.25: numeric, width 5, 2 decimals.
    BDXP *t = LlegeixCapcaleraBDXP((sortida + "A.dbf").c_str(), 0);
    ASSERT_NE(t, nullptr) << Caixes();
    EXPECT_EQ(t->nRegistres, 3u);
    const int32_t atribut = CercaIndexCamp(t, -1, "ATTRIBUTE");
    ASSERT_GE(atribut, 0);
    EXPECT_EQ(t->Camp[atribut].tipus, 'N');
    EXPECT_EQ(t->Camp[atribut].BytesPerCamp, 5u) << tvtest::ReadFile(sortida + "A.dbf").substr(0, 400);
    EXPECT_EQ(t->Camp[atribut].decimals, 2);
    for (const char *nom : {"ID_GRAFIC", "N_VERTEXS", "LONG_ARC", "NODE_INI", "NODE_FI"})
        EXPECT_GE(CercaIndexCamp(t, -1, nom), 0) << nom;
    AlliberaBDXP(t);
    // The metadata: the extent of the result (replaced), the lineage lines of a job without crossing search.
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades((sortida + ".arc").c_str(), &md, nullptr, 0), 0);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->DescEspacial.env.MaxX, 31.002);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 5);
    AlliberaMetadades(md);
    const std::string rel = tvtest::ReadFile(sortida + "A.rel");
    for (const char *linia : {"The file '", "to an arc-node structure", "through the option 3 of the Tessim application.",
                              "It has been assumed that the original file had topological structure"})
        EXPECT_NE(rel.find(linia), std::string::npos) << linia;
    // The Z work file is gone.
    for (auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("ARCZ"), std::string::npos) << e.path();
}

TEST_F(TessimDirecte, ThreeDimensionalLinesKeepTheirHeights)
{
    // The last vertex coincides with the one before: that one takes the end's X and Y and keeps its Z.
    EscriuVec(dir + "/alt", "1 3\n0 0 100\n10 0 110\n10.002 0 120\n2 2\n10.004 0 NODATA\n10 10 130\n0 0\n");
    const std::string sortida = dir + "/alt_arcs";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/alt.vec"}, sortida, 0.01f), 0) << Caixes();
    FILE *f = ObreFitxer((sortida + ".arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".arc", &cap), 0);
    EXPECT_EQ(cap.flags & VEC_3D, VEC_3D);
    REGISTRE_ARC *r = LlegeixArcsVector(f, cap.nElements, "alt_arcs.arc", true);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(cap.nElements, 2u);
    double zmin = 0, zmax = 0;
    REGISTRE_Z *rz = LlegeixSeccio3DArcs(f, r, 2, &zmin, &zmax);
    ASSERT_NE(rz, nullptr) << Caixes();
    EXPECT_EQ(zmin, 100);
    EXPECT_EQ(zmax, 130);
    double z[2] = {0, 0};
    ASSERT_EQ(LlegeixZVertexs(z, f, 2, &rz[0], COMBINA_Z_PRIMER), 0);
    EXPECT_EQ(z[0], 100);
    EXPECT_EQ(z[1], 110) << "the vertex kept its own height";
    ASSERT_EQ(LlegeixZVertexs(z, f, 2, &rz[1], COMBINA_Z_PRIMER), 0);
    EXPECT_EQ(z[0], -1e300);
    EXPECT_EQ(z[1], 130);
    // The second arc starts on the first arc's end, moved to (10.002, 0).
    _fseeki64(f, r[1].OffsetPrimerVertex, SEEK_SET);
    double x = 0;
    ASSERT_EQ(fread(&x, 8, 1, f), 1u);
    EXPECT_EQ(x, 10.002);
    free(rz);
    free(r);
    fclose(f);
}

TEST_F(TessimDirecte, AFailedWriteLeavesNoFileOfTheResult)
{
    EscriuVec(dir + "/linies", kLinies);
    const std::string sortida = dir + "/xarxa";
    // Each allocation of the job fails in turn; whatever step fails, no file of the result stays behind.
    uint64_t n = 1;
    for (;; n++) {
        tvtest::ResetUser();
        int pas;
        uint64_t fetes;
        {
            tessimtest::FallaAssignacio falla(n);
            pas = tessimtest::FeinaDirecta({dir + "/linies.vec"}, sortida, 0.01f);
            fetes = falla.Fetes();
        }
        if (fetes < n) {
            ASSERT_EQ(pas, 0) << Caixes();
            break;
        }
        EXPECT_NE(pas, 0) << "allocation " << n << ": a failure reported as success";
        EXPECT_NE(Caixes().find("Out of memory"), std::string::npos) << "allocation " << n << ": " << Caixes();
        if (pas == 5) {
            for (const char *ext : {".arc", ".nod", "N.dbf", "N.rel", "A.dbf", "A.rel"})
                EXPECT_FALSE(std::filesystem::exists(sortida + ext)) << "allocation " << n << ": " << ext << " left";
        }
        std::filesystem::remove(sortida + ".arc"); // the caller's own file, when the writer was not reached
    }
    EXPECT_GT(n, 5u) << "the job made fewer allocations than expected";
}

TEST_F(TessimDirecte, EliminaVertexIZKeepsEachRun)
{
    // Five vertices, two values each, stored as two runs of five: removing vertex 1 leaves runs of four.
    PUNT_2D p[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    double z[10] = {10, 11, 12, 13, 14, 20, 21, 22, 23, 24};
    EliminaVertexIZ(p, z, 5, 2, 1);
    EXPECT_EQ(p[1].x, 2);
    EXPECT_EQ(p[3].x, 4);
    const double esperat[8] = {10, 12, 13, 14, 20, 22, 23, 24};
    for (int i = 0; i < 8; i++) EXPECT_EQ(z[i], esperat[i]) << i;
    // One set for the whole element (negative count): the values stay.
    double w[2] = {5, 6};
    EliminaVertexIZ(p, w, 4, -2, 0);
    EXPECT_EQ(w[0], 5);
    EXPECT_EQ(w[1], 6);
}

TEST_F(TessimDirecte, InputCheck)
{
    EscriuVec(dir + "/a", kLinies, "line", "5");
    EscriuVec(dir + "/b", kLinies, "line", "2");
    EscriuVec(dir + "/p", "1 1\n3 3\n0 0\n", "point");
    EscriuVec(dir + "/u", kLinies, "line", "unknown");
    struct Cas {
        std::vector<std::string> entrades;
        int pas;
        const char *caixa;
        double resolucio;
    } casos[] = {
        {{"a", "b"}, 0, "Warning: Resolution inconsistence (5 and 2)", 2},
        {{"a", "u"}, 0, "Warning: Resolution inconsistence (5 and unknown)", 0},
        {{"a", "p"}, 2, "cannot be of POINT type; it must be of line type.", -1},
        {{"a.dbf"}, 1, "Wrong file extension", -1},
    };
    for (const Cas &cas : casos) {
        tvtest::ResetUser();
        std::vector<std::string> entrades;
        for (const std::string &e : cas.entrades) entrades.push_back(dir + "/" + e + (e.find('.') == std::string::npos ? ".vec" : ""));
        CONTEXT_TESSIM c{};
        const int pas = tessimtest::FeinaDirecta(entrades, dir + "/r", 0.01f, &c);
        EXPECT_EQ(pas, cas.pas) << cas.caixa << ": " << Caixes();
        EXPECT_NE(Caixes().find(cas.caixa), std::string::npos) << Caixes();
        if (cas.resolucio >= 0 && c.Metadades) {
            EXPECT_EQ(c.Metadades->SRH.resolution, cas.resolucio);
        }
        AlliberaContextTessim(&c);
        std::filesystem::remove(dir + "/r.arc");
    }
}
