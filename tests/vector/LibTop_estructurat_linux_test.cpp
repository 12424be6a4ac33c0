// Structured writing and arc sides against the independent reader and writer tests/vector/vecdec.py: a
// layer written from hand-made geometry equals byte for byte the layer the script makes of the same
// geometry, or decodes to the layout's offsets when its reserve differs; polygon files written by the
// script give their side tables in full and in part and are written back unchanged; damaged ones are
// refused; and a finishing write that fails on a real file-size limit leaves no file that looks complete.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "file_size_limit.h"
#include "testenv.h"
#include "geometry/elements_vector_bytes.h"
#include "vector/LibTop_estructurat.h"
#include "vector/LibTop_nodes.h"
#include "vector/pol_arc.h"

namespace {

std::string ScriptVecDecEstructurat() { return std::string(TALVERA_SOURCE_DIR) + "/tests/vector/vecdec.py"; }

bool HiHaPythonEstructurat()
{
    static const bool hi_es = tvtest::RunCommand("/usr/bin/python3 -c 'import struct, json' > /dev/null 2>&1") == 0;
    return hi_es;
}

// The script's output, or its account of a bad file.
std::string VecDecEstructurat(const std::string &arguments)
{
    std::string s = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(ScriptVecDecEstructurat()) + " " + arguments + " 2>&1");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string QEstructurat(const std::string &s) { return tvtest::QuoteForCommand(s); }

// The triangle of the script's hand-made layer: three arcs between (0,0), (10,0) and (10,10) with the Z
// values of its arcs 0 and 1, and polygon 1 inside, walked clockwise.
struct ArcTriangle {
    std::vector<PUNT_2D> vertexs;
    std::vector<double> z; // one per vertex, or none
};
const ArcTriangle kArcsTriangle[] = {{{{0, 0}, {5, 0}, {10, 0}}, {1, 9, 2}}, {{{10, 0}, {10, 10}}, {3, 4}}, {{{10, 10}, {0, 0}}, {}}};
// The sides as the script's layer gives them: polygon 0 on the left of every arc, polygon 1 on the right.
const COSTATS_ARC kCostatsTriangle[] = {{0, 1}, {0, 1}, {0, 1}};
const std::vector<std::vector<ENTRADA_LLISTA_ARCS>> kLlistesTriangle = {
    {{0x00, 0}, {0x00, 1}, {0x02, 2}},
    {{LLISTA_ARC_INVERTIT | LLISTA_ARC_EXTERIOR, 2}, {LLISTA_ARC_INVERTIT | LLISTA_ARC_EXTERIOR, 1},
     {LLISTA_ARC_INVERTIT | LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_EXTERIOR, 0}}};

class EstructuratPy : public vectest::Carpeta {
protected:
    EstructuratPy() : Carpeta("estructurat_py") {}
    void SetUp() override
    {
        Carpeta::SetUp();
        ASSERT_TRUE(HiHaPythonEstructurat()) << "python3 is missing";
    }

    // Writes base.arc (with its node file and Z section) as the importers do: vertices first behind the
    // reserve, the records finished at the end.
    void EscriuArcs(const std::string &base, int64_t reserva, bool en_lloc)
    {
        const uint32_t n = 3;
        FILE *f = nullptr;
        ASSERT_EQ(ObreFitxerBinariNou(&f, tvtest::W(base + ".arc").c_str(), reserva), 1);
        CAPACITAT_VECTOR_ESTRUCTURAT cap{0, 1};
        REGISTRE_ARC *arcs = nullptr;
        EXTREM_ARC *extrems = nullptr;
        REGISTRE_Z *rz = nullptr;
        ASSERT_EQ(ReservaTaulesVectorEstructurat(&cap, false, nullptr, &arcs, nullptr, &extrems, nullptr, nullptr, &rz), 1);
        FILE *fz = nullptr;
        ASSERT_EQ(ObreFitxerTemporalZ(&fz, tvtest::W(base + ".z").c_str(), nullptr, nullptr, nullptr), 1);
        ENVOLUPANT env;
        InicialitzaEnvolupant(&env);
        for (uint32_t i = 0; i < n; i++) {
            REGISTRE_ARC *actual = arcs + i;
            EXTREM_ARC *extrem = extrems + 2 * i;
            ASSERT_EQ(AmpliaTaulesVectorEstructurat(nullptr, &arcs, nullptr, &extrems, nullptr, nullptr, &rz, &actual,
                                                    nullptr, nullptr, &extrem, &cap, i, 0, 1, false, true),
                      1);
            const ArcTriangle &a = kArcsTriangle[i];
            InicialitzaRegistreArc(actual);
            actual->OffsetPrimerVertex = (uint32_t)ftell(f);
            actual->N_VERTEXS = (uint32_t)a.vertexs.size();
            ASSERT_EQ(EscriuVertexs(f, a.vertexs.data(), actual->N_VERTEXS), 1);
            for (size_t k = 0; k < a.vertexs.size(); k++) {
                AmpliaEnvolupantAmbPunt(&a.vertexs[k], &actual->envolupant);
                if (k) AcumulaLongitudIArea(nullptr, actual, &a.vertexs[k - 1], &a.vertexs[k], nullptr);
            }
            UneixEnvolupants(&env, &actual->envolupant);
            OmpleExtremArc(&extrem[0], a.vertexs.front().x, a.vertexs.front().y, EXTREM_INICIAL, i, 0);
            OmpleExtremArc(&extrem[1], a.vertexs.back().x, a.vertexs.back().y, EXTREM_FINAL, i, 0);
            ASSERT_EQ(EscriuZElement(&rz[i], a.z.empty() ? nullptr : a.z.data(), a.z.empty() ? 0 : 1,
                                     actual->N_VERTEXS, fz),
                      0);
        }
        CAPCALERA_VECTOR cn;
        InicialitzaCapcaleraVector(&cn);
        cn.flags = VEC_DECIDIT_ESTRUCTURA;
        uint32_t m = 0;
        ASSERT_EQ(ConstrueixFitxerNodes(tvtest::W(base).c_str(), arcs, &m, extrems, n, &cn, nullptr, nullptr, false,
                                        0, 0, 0, 0, 0, 0, 0, true),
                  0)
            << Caixes();
        ASSERT_EQ(CompletaFitxerArcs(f, arcs, tvtest::W(base + ".arc").c_str(), nullptr, (uint32_t)reserva, n,
                                     VEC_3D | VEC_DECIDIT_ESTRUCTURA | VEC_ESTRUCTURAT, &env, en_lloc),
                  1);
        ASSERT_EQ(EscriuSeccio3D(f, fz, "capa.arc", nullptr, rz, -1, n), 0);
        fclose(fz);
        remove((base + ".z").c_str());
        ASSERT_EQ(fclose(f), 0);
        AlliberaTaulesVectorEstructurat(nullptr, &arcs, nullptr, &extrems, nullptr, nullptr, &rz);
    }

    // Writes base.pol of the triangle, lists first behind the reserve.
    void EscriuPoligons(const std::string &base, int64_t reserva, bool en_lloc)
    {
        const uint32_t a = 3, p = 2;
        FILE *f = nullptr;
        ASSERT_EQ(ObreFitxerBinariNou(&f, tvtest::W(base + ".pol").c_str(), reserva), 1);
        CAPACITAT_VECTOR_ESTRUCTURAT cap{1, a};
        REGISTRE_POLIGON *pol = nullptr;
        REGISTRE_ARC *arcs = nullptr;
        COSTATS_ARC *costats = nullptr;
        EXTREM_ARC *extrems = nullptr;
        DADES_POLIGON_ESTRUCTURAT *dades = nullptr;
        ASSERT_EQ(ReservaTaulesVectorEstructurat(&cap, true, &pol, &arcs, &costats, &extrems, nullptr, &dades, nullptr), 1);
        uint64_t mida = 0;
        ENVOLUPANT env;
        InicialitzaEnvolupant(&env);
        for (uint32_t i = 0; i < p; i++) {
            REGISTRE_POLIGON *actual = pol + i;
            ASSERT_EQ(AmpliaTaulesVectorEstructurat(&pol, &arcs, &costats, &extrems, nullptr, &dades, nullptr, nullptr,
                                                    &actual, nullptr, nullptr, &cap, 0, i, 1, true, false),
                      1);
            InicialitzaRegistrePoligon(actual);
            const uint32_t offset = (uint32_t)ftell(f);
            const PUNT_2D *origen = nullptr; // the first vertex of the ring being walked
            for (const ENTRADA_LLISTA_ARCS &e : kLlistesTriangle[i]) {
                ASSERT_EQ(EscriuEntradaLlistaArcs(f, &e, tvtest::W(base).c_str(), ".pol"), 1);
                costats[e.arc] = kCostatsTriangle[e.arc];
                const std::vector<PUNT_2D> &v = kArcsTriangle[e.arc].vertexs;
                for (size_t k = 1; k < v.size(); k++) {
                    size_t k0 = k - 1, k1 = k;
                    if (e.flags & LLISTA_ARC_INVERTIT) k0 = v.size() - k, k1 = v.size() - 1 - k;
                    if (!origen) origen = &v[k0];
                    AcumulaLongitudIArea(actual, actual, &v[k0], &v[k1], origen);
                    AmpliaEnvolupantAmbPunt(&v[k1], &actual->envolupant);
                }
                if (e.flags & LLISTA_ARC_TANCA_ANELL) origen = nullptr;
            }
            ASSERT_EQ(AlineaLlistaArcs(f, tvtest::W(base).c_str(), ".pol", (uint32_t)kLlistesTriangle[i].size(), &mida), 1);
            OmpleRegistrePoligon(actual, actual, (uint32_t)kLlistesTriangle[i].size(), i ? 3 : -1, 1, offset,
                                 actual->PERIMETRE, actual->AREA / 2);
            UneixEnvolupants(&env, &actual->envolupant);
        }
        ASSERT_EQ(CompletaFitxerPoligons(f, pol, costats, tvtest::W(base + ".pol").c_str(), nullptr, (uint32_t)reserva,
                                         p, a, VEC_DECIDIT_ESTRUCTURA | VEC_ESTRUCTURAT, &env, true, en_lloc),
                  1);
        ASSERT_EQ(fclose(f), 0);
        AlliberaTaulesVectorEstructurat(&pol, &arcs, &costats, &extrems, nullptr, &dades, nullptr);
    }

    std::string Match(const std::string &fitxer, const std::string &json, const std::string &arcs = "")
    {
        return VecDecEstructurat("match " + QEstructurat(fitxer) + (arcs.empty() ? "" : " " + arcs) + " " + QEstructurat(json));
    }
};

TEST_F(EstructuratPy, ALayerWrittenInOnePassEqualsTheScriptsLayer)
{
    ASSERT_EQ(VecDecEstructurat("write " + QEstructurat(dir) + " capa").substr(0, 1), "{");
    const std::string arc = tvtest::ReadFile(dir + "/capa.arc"), nod = tvtest::ReadFile(dir + "/capa.nod"),
                      pol = tvtest::ReadFile(dir + "/capa.pol");
    // The script leaves 16 zero bytes between the arc records and the vertices: a reserve of 232 kept in
    // place. A polygon file's lists start at 48 + 8 x 3 + 64 x 2 = 200, reached by a move or kept in place.
    struct Cas {
        int64_t reserva_arcs;
        int64_t reserva_pol;
        bool en_lloc_pol;
    } casos[] = {{232, 48, false}, {232, 200, true}, {232, 0, false}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.reserva_pol);
        tvtest::ResetUser();
        const std::string base = dir + "/lib";
        EscriuArcs(base, c.reserva_arcs, true);
        EscriuPoligons(base, c.reserva_pol, c.en_lloc_pol);
        EXPECT_TRUE(tvtest::ReadFile(base + ".arc") == arc) << Match(base + ".arc", VecDecEstructurat("decode " + QEstructurat(dir + "/capa.arc")));
        EXPECT_TRUE(tvtest::ReadFile(base + ".nod") == nod) << Match(base + ".nod", VecDecEstructurat("decode " + QEstructurat(dir + "/capa.nod")));
        EXPECT_TRUE(tvtest::ReadFile(base + ".pol") == pol)
            << Match(base + ".pol", VecDecEstructurat("decode " + QEstructurat(dir + "/capa.pol") + " 3"), "3");
        EXPECT_EQ(Caixes(), "");
    }
}

TEST_F(EstructuratPy, ReservesThatDifferFromTheRecordsDecodeToTheLayout)
{
    // Too small (the block moved to 216, behind the three records) or larger than needed (kept at 300, the
    // gap zero); the Z section follows the vertices (7 of them, 112 bytes) either way.
    struct Cas {
        int64_t reserva;
        bool en_lloc;
        const char *json;
    } casos[] = {
        {48, false, R"({"header": {"type": "ARC", "flags": 19, "count": 3, "extent": [0, 10, 0, 10]},
            "arcs": [{"offset": 216, "from": 0, "to": 1, "length": 10, "vertices": [[0, 0], [5, 0], [10, 0]]},
                     {"offset": 264, "from": 1, "to": 2, "length": 10}, {"offset": 296, "from": 2, "to": 0}],
            "z": {"start": 328, "min": 1, "max": 9, "records": [{"offset": 432, "values": [1, 9, 2]},
                  {"offset": 456, "values": [3, 4]}, {"count": 0, "values": []}]}})"},
        {300, true, R"({"arcs": [{"offset": 300}, {"offset": 348}, {"offset": 380, "vertices": [[10, 10], [0, 0]]}],
            "z": {"start": 412}})"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.reserva);
        EscriuArcs(dir + "/r", c.reserva, c.en_lloc);
        EXPECT_EQ(Match(dir + "/r.arc", c.json), "match");
        if (c.en_lloc) {
            EXPECT_EQ(tvtest::ReadFile(dir + "/r.arc").substr(216, 300 - 216), std::string(84, '\0'));
        }
    }
    // A polygon file with room to spare keeps its lists at the reserve; polygon 0 is shifted only when asked.
    EscriuPoligons(dir + "/r", 256, true);
    EXPECT_EQ(Match(dir + "/r.pol", R"({"header": {"type": "POL", "count": 2, "flags": 3}, "sides": [[0, 1], [0, 1], [0, 1]],
        "polygons": [{"offset": 256, "outer_entries": -1, "rings": 1, "area": -50, "list": [[0, 0], [0, 1], [2, 2]]},
                     {"offset": 272, "outer_entries": 3, "area": 50, "perimeter": 34.14213562373095,
                      "extent": [0, 10, 0, 10], "list": [[5, 2], [5, 1], [7, 0]]}]})", "3"),
              "match");
    EXPECT_EQ(Caixes(), "");
}

// The side table as text: {arc flags polygon position}.
std::string TaulaCostatsText(const COSTAT_ARC_POLIGON *t, uint32_t n)
{
    std::string s;
    for (uint32_t k = 0; k < n; k++)
        s += FormataText("{%u %u %d %d}", (unsigned)t[k].Arc, (unsigned)t[k].Indicadors, (int)t[k].Poligon, (int)t[k].Posicio);
    return s;
}

using LectorPolArc = COSTAT_ARC_POLIGON *(*)(FILE *, const REGISTRE_POLIGON *, uint32_t, uint32_t, bool);
const struct {
    const char *nom;
    LectorPolArc llegeix;
    bool global;
} kLectorsPolArc[] = {{"Llegeix_pol_arc", Llegeix_pol_arc, false},
                {"Llegeix_pol_arc_QX_calloc", Llegeix_pol_arc_QX_calloc, true},
                {"Llegeix_pol_arc_rapid", Llegeix_pol_arc_rapid, false}};

void AlliberaTaulaCostats(COSTAT_ARC_POLIGON *t, bool global)
{
    if (global) AlliberaMemoriaGlobal(t);
    else free(t);
}

TEST_F(EstructuratPy, ArcSidesReadInFullAndInPartAndWrittenBack)
{
    // Arc 1 is used by no polygon: the table lists polygon 0's entries, then polygon 1's, then arc 1's two
    // empty sides (completed) or two entries without a polygon (left open).
    const std::string json = R"({"flags": 3, "sides": [[1, 0], [-1, -1], [0, 1]], "polygons": [
        {"list": [[0, 0], [2, 2]], "outer": -1}, {"list": [[5, 2], [7, 0]], "outer": 2, "area": 12.5}]})";
    ASSERT_EQ(VecDecEstructurat("pol " + QEstructurat(dir + "/lliure.pol") + " " + QEstructurat(json)).substr(0, 1), "{");
    ASSERT_EQ(VecDecEstructurat("write " + QEstructurat(dir) + " capa").substr(0, 1), "{");
    struct Cas {
        const char *fitxer;
        uint32_t a;
        bool oberta;
        std::string taula;
    } casos[] = {
        {"lliure.pol", 3, false, "{0 0 0 0}{2 2 0 1}{2 5 1 0}{0 7 1 1}{1 0 -1 0}{1 0 -1 0}"},
        {"lliure.pol", 3, true, "{0 0 0 0}{2 2 0 1}{2 5 1 0}{0 7 1 1}{0 0 -1 0}{0 0 -1 0}"},
        {"capa.pol", 3, false, "{0 0 0 0}{1 0 0 1}{2 2 0 2}{2 5 1 0}{1 5 1 1}{0 7 1 2}"},
    };
    for (const Cas &c : casos) {
        for (const auto &l : kLectorsPolArc) {
            SCOPED_TRACE(std::string(c.fitxer) + (c.oberta ? ", open, " : ", completed, ") + l.nom);
            tvtest::ResetUser();
            const std::string original = tvtest::ReadFile(dir + "/" + c.fitxer);
            FILE *f = fopen((dir + "/" + c.fitxer).c_str(), "rb");
            ASSERT_NE(f, nullptr);
            CAPCALERA_VECTOR cap;
            ASSERT_EQ(LlegeixCapcaleraVector(f, "pol", &cap), 0);
            REGISTRE_POLIGON *pol = LlegeixPoligonsVector(f, cap.nElements, c.a, nullptr, true);
            ASSERT_NE(pol, nullptr);
            COSTAT_ARC_POLIGON *t = l.llegeix(f, pol, cap.nElements, c.a, c.oberta);
            fclose(f);
            ASSERT_NE(t, nullptr) << Caixes();
            EXPECT_EQ(TaulaCostatsText(t, 2 * c.a), c.taula);
            // Written back behind the same header and sides: the file again, byte for byte.
            std::string copia = dir + "/copia.pol";
            tvtest::WriteFile(copia, original.substr(0, 48 + 8 * c.a));
            f = fopen(copia.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
            EXPECT_EQ(AssignaAdrecesLlistesArcs(pol, cap.nElements, c.a) + 48 + 8 * c.a + 64 * cap.nElements, original.size());
            EXPECT_EQ(EscriuPoligonsILlistesArcs(f, t, pol, cap.nElements), 0);
            fclose(f);
            EXPECT_TRUE(tvtest::ReadFile(copia) == original)
                << Match(copia, VecDecEstructurat("decode " + QEstructurat(dir + "/" + c.fitxer) + " 3"), "3");
            AlliberaTaulaCostats(t, l.global);
            free(pol);
            EXPECT_EQ(Caixes(), "");
        }
    }
}

TEST_F(EstructuratPy, DamagedPolygonFilesAreRefused)
{
    const std::string format = "Wrong file format found in .pol\nInternal error (";
    const std::string lectura = "Read error. File corrupted?";
    struct Cas {
        const char *nom;
        const char *json;
        uint32_t a; // the arc count given to the reader (the file's own is that of its sides)
        std::vector<std::pair<size_t, std::string>> canvis; // bytes put over the script's file
        // (lists as [flags, arc] entries)
        std::string caixa; // for a reader's own code of message 511 the reader's name follows
        bool del_lector;
    } casos[] = {
        {"an arc with one side", R"({"sides": [[0, 1], [0, 0]], "polygons": [{"list": [[0, 0], [0, 1]]}, {"list": [[0, 0]]}]})",
         2, {}, format + "2, ReompleLaRestaDePolArc).", false},
        {"an arc with three sides", R"({"sides": [[0, 1], [0, 1]], "polygons": [{"list": [[0, 0], [0, 0]]}, {"list": [[0, 0], [0, 1]]}]})",
         2, {}, format + "4, ReompleLaRestaDePolArc).", false},
        {"a list longer than the table", R"({"sides": [[0, 1], [0, 1]], "polygons": [{"list": [[0, 0], [0, 1]]},
            {"list": [[0, 0], [0, 1], [0, 1]]}]})", 2, {}, format + "1, ", true},
        {"lists after a full table", R"({"sides": [[0, 1], [0, 1]], "polygons": [{"list": [[0, 0], [0, 1]]},
            {"list": [[0, 0], [0, 1]]}, {"list": [[0, 1]]}]})", 2, {}, format + "1, ", true},
        {"an arc the arc file lacks", R"({"sides": [[0, 1], [0, 1]], "polygons": [{"list": [[0, 0], [0, 1]]},
            {"list": [[0, 0], [0, 2]]}]})", 2, {}, lectura, false},
        {"more arcs than the file holds", R"({"sides": [[0, 1]], "polygons": [{"list": [[0, 0]]}, {"list": [[0, 0]]}]})",
         100000000, {}, lectura, false},
        // Polygon 1's list offset (at 48 + 8 + 64 + 44) past the end, and its entry count (at 48 + 16 + 64 +
        // 32) beyond what the file holds.
        {"a list past the end", R"({"sides": [[0, 1]], "polygons": [{"list": [[0, 0]]}, {"list": [[0, 0]]}]})",
         1, {{48 + 8 + 64 + 44, std::string("\x00\x10\x00\x00", 4)}}, lectura, false},
        {"a list longer than the file", R"({"sides": [[0, 1], [0, 1]], "polygons": [{"list": [[0, 0]]}, {"list": [[0, 1]]}]})",
         2, {{48 + 16 + 64 + 32, std::string("\x03\x00\x00\x00", 4)}}, lectura, false},
    };
    // The script writes every file in one run.
    std::string ordre = "pol";
    for (size_t k = 0; k < sizeof casos / sizeof casos[0]; k++)
        ordre += " " + QEstructurat(dir + "/mal" + std::to_string(k) + ".pol") + " " + QEstructurat(casos[k].json);
    ASSERT_EQ(VecDecEstructurat(ordre).substr(0, 1), "{");
    for (size_t k = 0; k < sizeof casos / sizeof casos[0]; k++) {
        const Cas &c = casos[k];
        std::string cami = dir + "/mal" + std::to_string(k) + ".pol";
        std::string bytes = tvtest::ReadFile(cami);
        for (auto &canvi : c.canvis) bytes.replace(canvi.first, canvi.second.size(), canvi.second);
        tvtest::WriteFile(cami, bytes);
        for (const auto &l : kLectorsPolArc) {
            SCOPED_TRACE(std::string(c.nom) + ", " + l.nom);
            tvtest::ResetUser();
            FILE *f = fopen(cami.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            CAPCALERA_VECTOR cap;
            ASSERT_EQ(LlegeixCapcaleraVector(f, "pol", &cap), 0);
            // The records are read with the file's own arc count: that of its sides.
            const uint32_t a_fitxer = c.a > 2 ? 1 : c.a;
            REGISTRE_POLIGON *pol = LlegeixPoligonsVector(f, cap.nElements, a_fitxer, nullptr, true);
            ASSERT_NE(pol, nullptr);
            EXPECT_EQ(l.llegeix(f, pol, cap.nElements, c.a, false), nullptr);
            fclose(f);
            free(pol);
            EXPECT_EQ(Caixes(), c.caixa + (c.del_lector ? std::string(l.nom) + ")." : "") + ";");
        }
    }
}

// ---- a real write failure ----

TEST_F(EstructuratPy, AFailedFinishLeavesNoFileThatLooksComplete)
{
    // Two arcs of two vertices behind a reserve of 48: 64 bytes of vertices end at 112; the records need the
    // block to move to 160, and the file to grow to 224, past the limit of 150.
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(150, [&] {
                  FILE *f = nullptr;
                  ASSERT_EQ(ObreFitxerBinariNou(&f, tvtest::W(dir + "/limit.arc").c_str(), 48), 1);
                  const PUNT_2D v[4] = {{0, 0}, {1, 1}, {1, 1}, {2, 0}};
                  REGISTRE_ARC arcs[2];
                  for (int i = 0; i < 2; i++) {
                      InicialitzaRegistreArc(&arcs[i]);
                      arcs[i].OffsetPrimerVertex = 48 + 32 * i;
                      arcs[i].N_VERTEXS = 2;
                  }
                  ASSERT_EQ(EscriuVertexs(f, v, 4), 1);
                  ASSERT_EQ(fflush(f), 0);
                  ENVOLUPANT env{0, 2, 0, 1};
                  EXPECT_EQ(CompletaFitxerArcs(f, arcs, "limit.arc", nullptr, 48, 2, VEC_ESTRUCTURAT, &env, false), 0);
                  fclose(f);
                  EXPECT_EQ(Caixes(), "Write error. Disk error? Network error?;");
              }),
              0);
    const std::string b = tvtest::ReadFile(dir + "/limit.arc");
    ASSERT_GE(b.size(), 48u);
    EXPECT_EQ(b.substr(0, 8), std::string(8, '\0'));
    EXPECT_NE(VecDecEstructurat("decode " + QEstructurat(dir + "/limit.arc")).find("bad file"), std::string::npos);
    FILE *f = fopen((dir + "/limit.arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR c;
    EXPECT_EQ(LlegeixCapcaleraVector(f, "arc", &c), 2);
    fclose(f);
}

} // namespace
