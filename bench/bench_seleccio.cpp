// Saving a selection of a structured layer as a new layer, against ogr2ogr -where on the same features as
// shapefiles. The layers are the generated grids of capa_poligons_bench.h: 50 x 40 cells (10,230 arcs,
// 2,000 polygons) and 500 x 400 cells (1,002,300 arcs, 200,000 polygons). Ours saves the first tenth of
// the arcs (ID_GRAFIC below a tenth of the count) with their rebuilt nodes, node table and documentation,
// and the first tenth of the polygons (about a tenth of the arcs) with polygon 0 traced anew; ogr2ogr copies
// the same arcs from a line shapefile and the same polygons from a polygon shapefile, each with an "ID"
// field, selected by -where. Both sides are timed in processor time (ogr2ogr's as a child process). The
// saved layers are checked once for their counts.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "capa_poligons_bench.h"
#include "comparacio.h"
#include "inici_bench.h"
#include "compat/paths.h"
#include "general/fitxer.h"
#include "general/stb.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "sdo/vecsele2.h"
#include "topo/ciclarX.h"
#include "vector/TopDBF_taules.h"
#include "vector/enllac_capes.h"

namespace {

namespace fs = std::filesystem;

// Beside each layer, the shapefiles: the cells' rings and the arcs, each with an ID field numbered as ours.
std::string EscriuShapefilesSel(const capabench::Geometria &g)
{
    const std::string e = capabench::EscriuShapelib(g);
    if (!e.empty()) return e;
    DBFHandle d = DBFCreate((g.base + "_shp").c_str());
    SHPHandle l = SHPCreate((g.base + "_lin").c_str(), SHPT_ARC);
    DBFHandle dl = DBFCreate((g.base + "_lin").c_str());
    if (!d || !l || !dl) return "shapefiles";
    DBFAddField(d, "ID", FTInteger, 9, 0);
    DBFAddField(dl, "ID", FTInteger, 9, 0);
    for (uint32_t k = 1; k < g.n_poligons; k++) DBFWriteIntegerAttribute(d, int(k - 1), 0, int(k));
    std::vector<double> x, y;
    for (uint32_t a = 0; a < g.n_arcs; a++) {
        x.clear();
        y.clear();
        for (uint32_t v = g.inici_arc[a]; v < g.inici_arc[a + 1]; v++) {
            x.push_back(g.vertexs[v].x);
            y.push_back(g.vertexs[v].y);
        }
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, int(x.size()), x.data(), y.data(), nullptr);
        SHPWriteObject(l, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(dl, int(a), 0, int(a));
    }
    DBFClose(d);
    SHPClose(l);
    DBFClose(dl);
    return "";
}

// The two layers, 50 x 40 and 500 x 400 cells, with their node tables, and their shapefiles.
capabench::CapesBench g_capes_sel("bench_seleccio", {{50, 40}, {500, 400}}, true, EscriuShapefilesSel);

const std::string &CarpetaSel() { return g_capes_sel.Carpeta(); }

const capabench::Geometria &CapaSel(int i) { return g_capes_sel.Capa(i); }

// The save of the elements whose ID_GRAFIC is below (arcs) or at most (polygons) the limit.
int DesaSel(const std::string &origen, const std::string &desti, uint32_t limit, bool poligons)
{
    SELECCIO_REGISTRES s{};
    s.estat = 0;
    CONDICIO_SELECCIO &c = s.condicio[0];
    c.taula = TAULA_CONDICIO_PRINCIPAL;
    c.camp = 0;
    c.operador = poligons ? LT_EQ : LT;
    std::string valor = std::to_string(limit);
    c.valor = valor.data();
    c.NomCamp = const_cast<char *>("ID_GRAFIC");
    PAS_ACCES_CAMP_BD4 pas{0, -1};
    c.acces.n_passos = 1;
    c.acces.pas = &pas;
    SELECCIO_OBJECTES sel{};
    sel.seleccio = &s;
    const int r = PreparaVectorEstructuratTemporal(desti.c_str(), origen.c_str(), &sel, 1, nullptr, 0, SELECCIO_ESBORRA_DESTI);
    AlliberaLlistaObjectesSeleccionats(&sel);
    return r;
}

std::map<std::string, double> g_ms_sel;

void BM_NostraSel(benchmark::State &state)
{
    const int mida = int(state.range(0));
    const bool poligons = state.range(1) != 0;
    const capabench::Geometria &g = CapaSel(mida);
    const uint32_t limit = poligons ? (g.n_poligons - 1) / 10 : g.n_arcs / 10;
    const std::string desti = CarpetaSel() + "/sel" + std::to_string(mida) + (poligons ? ".pol" : ".arc");
    for (auto _ : state) {
        const double t0 = tvbench::TempsCPU();
        if (DesaSel(g.base + (poligons ? ".pol" : ".arc"), desti, limit, poligons) != 0) {
            state.SkipWithError("save failed");
            return;
        }
        const double s = tvbench::TempsCPU() - t0;
        state.SetIterationTime(s);
        g_ms_sel[std::string(poligons ? "ours, polygons/" : "ours, arcs/") + std::to_string(g.n_arcs)] = s * 1e3;
    }
}

void BM_OgrSel(benchmark::State &state)
{
    const int mida = int(state.range(0));
    const bool poligons = state.range(1) != 0;
    const capabench::Geometria &g = CapaSel(mida);
    const uint32_t limit = poligons ? (g.n_poligons - 1) / 10 : g.n_arcs / 10;
    const std::string origen = g.base + (poligons ? "_shp.shp" : "_lin.shp");
    const std::string desti = CarpetaSel() + "/ogr" + std::to_string(mida) + (poligons ? "_pol.shp" : "_lin.shp");
    const std::string on = poligons ? "ID <= " + std::to_string(limit) : "ID < " + std::to_string(limit);
    const std::vector<std::string> ordre = {"ogr2ogr", "-overwrite", "-where", on, desti, origen};
    for (auto _ : state) {
        const double t0 = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell(ordre)) {
            state.SkipWithError("ogr2ogr (Debian package gdal-bin) failed");
            return;
        }
        const double s = tvbench::TempsCPU() - t0;
        state.SetIterationTime(s);
        g_ms_sel[std::string(poligons ? "ogr2ogr, polygons/" : "ogr2ogr, arcs/") + std::to_string(g.n_arcs)] = s * 1e3;
    }
}

// The saved layers hold a tenth of the elements (polygons: the tenth and polygon 0).
bool ComprovaSel(tvbench::ResumComparacions &resum)
{
    bool ok = true;
    for (int mida = 0; mida < 2; mida++) {
        const capabench::Geometria &g = CapaSel(mida);
        for (bool poligons : {false, true}) {
            const std::string desti = CarpetaSel() + "/sel" + std::to_string(mida) + (poligons ? ".pol" : ".arc");
            const uint32_t esperat = poligons ? (g.n_poligons - 1) / 10 + 1 : g.n_arcs / 10;
            if (DesaSel(g.base + (poligons ? ".pol" : ".arc"), desti, poligons ? esperat - 1 : esperat, poligons) != 0) {
                ok = false;
                continue;
            }
            CAPCALERA_VECTOR cap;
            FILE *f = ObreFitxer(desti.c_str(), "rb");
            const bool llegit = f && LlegeixCapcaleraVector(f, poligons ? ".pol" : ".arc", &cap) == 0;
            if (f) fclose(f);
            const bool igual = llegit && cap.nElements == esperat;
            std::printf("%s of %u arcs: %u saved, %u expected\n", poligons ? "polygons" : "arcs", g.n_arcs,
                        llegit ? cap.nElements : 0, esperat);
            ok = ok && igual;
        }
    }
    (void)resum;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    CapaSel(0);
    CapaSel(1);
    for (int mida = 0; mida < 2; mida++)
        for (int poligons = 0; poligons < 2; poligons++) {
            tvbench::Costat nostra{"ours", BM_NostraSel, {mida, poligons}}, ogr{"ogr2ogr -where", BM_OgrSel, {mida, poligons}};
            nostra.temps_manual = ogr.temps_manual = true;
            const std::string nom = std::string(poligons ? "a tenth of the polygons" : "a tenth of the arcs") + " of " +
                                    std::to_string(CapaSel(mida).n_arcs) + " arcs";
            tvbench::ComparaCPU(nom, {nostra, ogr});
        }
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &resum) {
        for (const auto &p : g_ms_sel) std::printf("%s arcs: %.1f ms\n", p.first.c_str(), p.second);
        if (!ComprovaSel(resum)) std::printf("the saved layers do not hold what was selected\n");
    });
    g_capes_sel.Esborra();
    FinalitzaStb();
    return r;
}
