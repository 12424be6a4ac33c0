// Topology edits of a damaged layer: a structured polygon layer (a grid of cells with an island) has its
// arc, node or polygon file patched from outside bytes (4-byte values written at chosen places, or the file
// cut short), then one arc is reversed or two polygons merged. An edit that fails must leave every file of
// the layer as it was, byte for byte; one that succeeds must leave files whose counts and offsets its own
// check finds sound.
//
// A split of an arc at the middle of its first segment, alone or followed by the join of its two parts,
// must do the same: a failed join leaves the files as the split left them.
//
// Input: byte 0 the file (0 arc, 1 node, 2 polygon) and the edit (bits 2-3: 0 reversal, 1 merge, 2 split,
// 3 split and join), byte 1 the arc to reverse or split,
// then records of 8 bytes: a place (4 bytes, within the file's length) and a value written there; a place
// with its top bit set cuts the file to the place instead.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "metadata/docdvc.h"
#include "metadata/qualitat_procesactual.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraPol_fusio.h"
#include "topogen/estructura_linies.h"
#include "vector/LibTop_topologia.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> g_model; // the layer's files by name

std::map<std::string, std::string> FitxersCarpeta(const std::string &carpeta)
{
    std::map<std::string, std::string> r;
    for (const auto &e : fs::directory_iterator(carpeta))
        if (e.is_regular_file()) r[e.path().filename().string()] = carpetafuzz::LlegeixFitxer(e.path().string());
    return r;
}

// The model layer, structured once from a grid of lines with a square island in one cell.
void FesModel(const std::string &carpeta)
{
    std::string vec;
    int n = 0;
    auto Linia = [&](const std::vector<std::pair<double, double>> &v) {
        vec += std::to_string(++n) + " " + std::to_string(v.size()) + "\n";
        for (const auto &p : v) vec += std::to_string(p.first) + " " + std::to_string(p.second) + "\n";
    };
    for (int i = 0; i <= 2; i++) {
        Linia({{0, 10.0 * i}, {10, 10.0 * i + (i == 1 ? 1 : 0)}, {20, 10.0 * i}});
        Linia({{10.0 * i, 0}, {10.0 * i + (i == 1 ? 1 : 0), 10}, {10.0 * i, 20}});
    }
    Linia({{3, 3}, {6, 3}, {6, 6}, {3, 6}, {3, 3}});
    vec += "0 0\n";
    const std::string base = carpeta + "/linies";
    carpetafuzz::EscriuFitxer(base + ".vec", vec);
    DOC_VECTOR doc{};
    snprintf(doc.titol, sizeof doc.titol, "%s", "fuzz");
    snprintf(doc.TipusId, sizeof doc.TipusId, "%s", "real");
    doc.CodiTipusId = 4;
    doc.TipusFitxer = FITXER_DOC_ASCII;
    snprintf(doc.TipusObjecte, sizeof doc.TipusObjecte, "%s", "line");
    snprintf(doc.SistemaReferencia, sizeof doc.SistemaReferencia, "%s", "plane");
    snprintf(doc.UnitatsReferencia, sizeof doc.UnitatsReferencia, "%s", "m");
    doc.UnitatDistancia = 1;
    doc.MinX = doc.MinY = 0;
    doc.MaxX = doc.MaxY = 20;
    snprintf(doc.ErrorPosicio, sizeof doc.ErrorPosicio, "%s", "unknown");
    snprintf(doc.resolucio, sizeof doc.resolucio, "%s", "unknown");
    const int r = EscriuDocVector(&doc, (base + ".vec").c_str(), ".vec");
    free(doc.comentaris);
    if (r) abort();
    const std::string capa = carpeta + "/capa";
    const std::string entrada = base + ".vec";
    const char *entrades[] = {entrada.c_str()};
    if (EstructuraCapesDeLinies((capa + ".pol").c_str(), entrades, 1, nullptr, 0)) abort();
    for (const auto &[nom, bytes] : FitxersCarpeta(carpeta))
        if (nom.rfind("capa", 0) == 0) g_model[nom] = bytes;
    if (!g_model.count("capa.arc") || !g_model.count("capa.nod") || !g_model.count("capa.pol")) abort();
}

uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

double F64(const uint8_t *p)
{
    double x;
    memcpy(&x, p, 8);
    return x;
}

// The middle of the first segment of arc a of the model, and the model's arc count; for an arc the model
// has not, a point of the plane (the split refuses the arc).
PUNT_2D MigPrimerTram(uint32_t a, uint32_t *n_arcs)
{
    const std::string &b = g_model["capa.arc"];
    const uint8_t *d = reinterpret_cast<const uint8_t *>(b.data());
    *n_arcs = U32(d + 40);
    if (a >= *n_arcs) return PUNT_2D{1, 1};
    const uint8_t *v = d + U32(d + 48 + 56 * size_t(a) + 36);
    return PUNT_2D{(F64(v) + F64(v + 16)) / 2, (F64(v + 8) + F64(v + 24)) / 2};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const bool primer = carpetafuzz::Prepara("fuzz_edicio_topologia");
    const std::string model = carpetafuzz::g_carpeta + "/model", carpeta = carpetafuzz::g_carpeta + "/capa";
    if (primer) {
        EnregistraLlinatge = 0; // recording the process would ask this program for its build date
        fs::create_directories(model);
        FesModel(model);
    }
    if (size < 2) return 0;
    fs::remove_all(carpeta);
    fs::create_directories(carpeta);
    for (const auto &[nom, bytes] : g_model) carpetafuzz::EscriuFitxer(carpeta + "/" + nom, bytes);
    const char *noms[] = {"capa.arc", "capa.nod", "capa.pol"};
    const std::string fitxer = noms[(data[0] & 3) % 3];
    std::string b = g_model[fitxer];
    for (size_t i = 2; i + 8 <= size && !b.empty(); i += 8) {
        const uint32_t on = U32(data + i), valor = U32(data + i + 4);
        if (on & 0x80000000u) {
            b.resize((on & 0x7FFFFFFFu) % (b.size() + 1));
            continue;
        }
        const size_t o = on % b.size();
        for (size_t k = 0; k < 4 && o + k < b.size(); k++) b[o + k] = char((valor >> (8 * k)) & 0xFF);
    }
    carpetafuzz::EscriuFitxer(carpeta + "/" + fitxer, b);
    const std::map<std::string, std::string> abans = FitxersCarpeta(carpeta);
    const std::string pol = carpeta + "/capa.pol", arc = carpeta + "/capa.arc";
    const uint8_t opcions[3] = {0, OPCIO2_SENSE_DIARI, 0};
    int r = 0;
    const int edicio = (data[0] >> 2) & 3;
    if (edicio >= 2) {
        uint32_t n_arcs = 0;
        const uint32_t a = data[1] % 16;
        const PUNT_2D mig = MigPrimerTram(a, &n_arcs);
        r = ParteixArc(pol.c_str(), arc.c_str(), a, 0, &mig, nullptr, nullptr, 0, nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr,
                       opcions);
        if (r == 0 && edicio == 3) {
            if (!ComprovaFitxersCapaGiraArc(pol.c_str(), arc.c_str())) abort();
            const std::map<std::string, std::string> partit = FitxersCarpeta(carpeta);
            if (UneixArcs(pol.c_str(), arc.c_str(), a, n_arcs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          opcions) != UNIO_ARCS_FETA) {
                if (FitxersCarpeta(carpeta) != partit) abort();
                return 0;
            }
        }
    } else if (edicio == 1) {
        // The merge takes the structure its caller read from the model, before the damage.
        ESTRUCTURA_TOPOLOGICA e{};
        const std::string copia = carpetafuzz::g_carpeta + "/model/capa";
        if (ObreILlegeixEstructuraTopologica((copia + ".pol").c_str(), nullptr, (copia + ".arc").c_str(), nullptr, nullptr, &e)) abort();
        r = UneixPoligons(pol.c_str(), arc.c_str(), 1, 2, nullptr, 9999, 9999, -1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &e, opcions);
        AlliberaEstructuraTopologica(&e);
    } else
        r = InverteixArc(pol.c_str(), arc.c_str(), data[1] % 16, nullptr, nullptr, nullptr, opcions);
    if (r != 0) {
        // A refused edit changed nothing.
        if (FitxersCarpeta(carpeta) != abans) abort();
    } else if (!ComprovaFitxersCapaGiraArc(pol.c_str(), arc.c_str()))
        abort();
    return 0;
}
