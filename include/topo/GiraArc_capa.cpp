// An arc-node set read whole into memory and written back laid out again (see GiraArc_capa.h).
#include "topo/GiraArc_capa.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"

namespace {

bool MalmesCapa(const char *nom)
{
    MostraMissatgeErrorId(20, nom);
    return false;
}

void SincronitzaCapcaleraCapa(CAPCALERA_VECTOR *c, const std::vector<uint8_t> &cap)
{
    c->nElements = libtop::U32(&cap[40]);
    c->envolupant = EnvolupantCapcaleraCapaGiraArc(cap);
}

} // namespace

ENVOLUPANT EnvolupantCapcaleraCapaGiraArc(const std::vector<uint8_t> &cap)
{
    return ENVOLUPANT{libtop::F64(&cap[8]), libtop::F64(&cap[16]), libtop::F64(&cap[24]), libtop::F64(&cap[32])};
}

bool EixamplaCapcaleraCapaGiraArc(std::vector<uint8_t> &cap, const ENVOLUPANT &env, bool buit)
{
    const ENVOLUPANT v = EnvolupantCapcaleraCapaGiraArc(cap);
    const ENVOLUPANT n = buit ? env
                              : ENVOLUPANT{std::fmin(v.MinX, env.MinX), std::fmax(v.MaxX, env.MaxX), std::fmin(v.MinY, env.MinY),
                                           std::fmax(v.MaxY, env.MaxY)};
    if (memcmp(&n, &v, sizeof n) == 0) return false;
    libtop::PosaF64(&cap[8], n.MinX);
    libtop::PosaF64(&cap[16], n.MaxX);
    libtop::PosaF64(&cap[24], n.MinY);
    libtop::PosaF64(&cap[32], n.MaxY);
    return true;
}

bool LlegeixArcsCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k)
{
    std::vector<uint8_t> b;
    const char *nom = c->Arc.NomFitxer;
    if (!LlegeixSencerGiraArc(c->Arc.Fitxer, nom, &b)) return false;
    if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesCapa(nom);
    const uint32_t n = libtop::U32(&b[40]);
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n) return MalmesCapa(nom);
    k->cap_arcs.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    k->arcs.assign(n, REGISTRE_ARC{});
    k->vertexs.assign(n, {});
    for (uint32_t i = 0; i < n; i++) {
        DescodificaRegistreArc(&k->arcs[i], &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i]);
        const REGISTRE_ARC &r = k->arcs[i];
        // Vertices lie after the records: an offset into the header or the records would have an edit that
        // rewrites vertices in place overwrite them.
        if (r.OffsetPrimerVertex < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n ||
            uint64_t(r.OffsetPrimerVertex) + 16ull * r.N_VERTEXS > b.size() || r.N_VERTEXS == 0)
            return MalmesCapa(nom);
        k->vertexs[i].resize(r.N_VERTEXS);
        for (uint32_t q = 0; q < r.N_VERTEXS; q++)
            k->vertexs[i][q] = {libtop::F64(&b[r.OffsetPrimerVertex + 16ull * q]), libtop::F64(&b[r.OffsetPrimerVertex + 16ull * q + 8])};
    }
    k->es_3d = (b[7] & VEC_3D) != 0;
    k->rz.clear();
    k->z.clear();
    if (k->es_3d && n) {
        const uint64_t zoff = uint64_t(k->arcs[n - 1].OffsetPrimerVertex) + 16ull * k->arcs[n - 1].N_VERTEXS;
        if (zoff + 32 + uint64_t(MIDA_REGISTRE_Z) * n > b.size()) return MalmesCapa(nom);
        k->z_seccio[0] = libtop::F64(&b[zoff + 16]);
        k->z_seccio[1] = libtop::F64(&b[zoff + 24]);
        k->rz.resize(n);
        k->z.resize(n);
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *r = &b[zoff + 32 + size_t(MIDA_REGISTRE_Z) * i];
            k->rz[i] = REGISTRE_Z{libtop::F64(r), libtop::F64(r + 8), int32_t(libtop::U32(r + 16)), libtop::U32(r + 20)};
            if (!k->rz[i].nValors) continue;
            const uint64_t q = NombreValorsZEmmagatzemats(k->rz[i].nValors, k->arcs[i].N_VERTEXS);
            if (uint64_t(k->rz[i].OffsetValors) + 8 * q > b.size()) return MalmesCapa(nom);
            k->z[i].resize(size_t(q));
            for (uint64_t x = 0; x < q; x++) k->z[i][x] = libtop::F64(&b[k->rz[i].OffsetValors + 8 * x]);
        }
    }
    return true;
}

namespace {

// The arc file's header and records, with every offset and count checked against the file's length as
// LlegeixArcsCapaGiraArc checks them, without reading the vertices (which no check needs): false after
// message 20.
bool LlegeixRegistresArcsCapa(FILE *f, const char *nom, CapaArcsGiraArc *k)
{
    const int64_t mida = MidaFitxerGiraArc(f, nom);
    if (mida < 0) return false;
    if (uint64_t(mida) < MIDA_CAPCALERA_VECTOR) return MalmesCapa(nom);
    k->cap_arcs.resize(MIDA_CAPCALERA_VECTOR);
    if (!LlegeixAGiraArc(f, 0, k->cap_arcs.data(), MIDA_CAPCALERA_VECTOR, nom)) return false;
    const uint32_t n = libtop::U32(&k->cap_arcs[40]);
    const uint64_t fi_registres = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
    if (uint64_t(mida) < fi_registres) return MalmesCapa(nom);
    std::vector<uint8_t> b;
    try {
        b.resize(size_t(fi_registres - MIDA_CAPCALERA_VECTOR));
        k->arcs.assign(n, REGISTRE_ARC{});
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)fi_registres);
        return false;
    }
    if (!LlegeixAGiraArc(f, MIDA_CAPCALERA_VECTOR, b.data(), b.size(), nom)) return false;
    for (uint32_t i = 0; i < n; i++) {
        DescodificaRegistreArc(&k->arcs[i], &b[size_t(MIDA_REGISTRE_ARC) * i]);
        const REGISTRE_ARC &r = k->arcs[i];
        if (r.OffsetPrimerVertex < fi_registres || uint64_t(r.OffsetPrimerVertex) + 16ull * r.N_VERTEXS > uint64_t(mida) || r.N_VERTEXS == 0)
            return MalmesCapa(nom);
    }
    k->es_3d = (k->cap_arcs[7] & VEC_3D) != 0;
    if (k->es_3d && n) {
        const uint64_t zoff = uint64_t(k->arcs[n - 1].OffsetPrimerVertex) + 16ull * k->arcs[n - 1].N_VERTEXS;
        if (zoff + 32 + uint64_t(MIDA_REGISTRE_Z) * n > uint64_t(mida)) return MalmesCapa(nom);
        std::vector<uint8_t> z(size_t(MIDA_REGISTRE_Z) * n);
        if (!LlegeixAGiraArc(f, zoff + 32, z.data(), z.size(), nom)) return false;
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *r = &z[size_t(MIDA_REGISTRE_Z) * i];
            const int32_t n_valors = int32_t(libtop::U32(r + 16));
            if (!n_valors) continue;
            const uint64_t q = NombreValorsZEmmagatzemats(n_valors, k->arcs[i].N_VERTEXS);
            if (uint64_t(libtop::U32(r + 20)) + 8 * q > uint64_t(mida)) return MalmesCapa(nom);
        }
    }
    return true;
}

} // namespace

bool LlegeixNodesCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k)
{
    std::vector<uint8_t> b;
    const char *nom = c->Nod.NomFitxer;
    if (!LlegeixSencerGiraArc(c->Nod.Fitxer, nom, &b)) return false;
    if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesCapa(nom);
    const uint32_t m = libtop::U32(&b[40]);
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m) return MalmesCapa(nom);
    k->cap_nodes.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    k->nodes.assign(m, REGISTRE_NODE{});
    k->llistes.assign(m, {});
    for (uint32_t j = 0; j < m; j++) {
        const uint8_t *r = &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j];
        k->nodes[j] = REGISTRE_NODE{libtop::U16(r), r[2], r[3], libtop::U32(r + 4)};
        if ((k->nodes[j].ARCS_A_NOD && k->nodes[j].OffsetLlistaArcs < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m) ||
            uint64_t(k->nodes[j].OffsetLlistaArcs) + 4ull * k->nodes[j].ARCS_A_NOD > b.size())
            return MalmesCapa(nom);
        k->llistes[j].resize(k->nodes[j].ARCS_A_NOD);
        for (uint32_t q = 0; q < k->nodes[j].ARCS_A_NOD; q++) k->llistes[j][q] = libtop::U32(&b[k->nodes[j].OffsetLlistaArcs + 4ull * q]);
    }
    for (const REGISTRE_ARC &r : k->arcs)
        if (r.NODE_INI >= m || r.NODE_FI >= m) return MalmesCapa(c->Arc.NomFitxer);
    return true;
}

bool EscriuArcsCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k)
{
    const char *nom = c->Arc.NomFitxer;
    const uint32_t n = uint32_t(k->arcs.size());
    std::vector<uint8_t> b = k->cap_arcs;
    libtop::PosaU32(&b[40], n);
    uint64_t off = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
    for (uint32_t i = 0; i < n; i++) {
        k->arcs[i].N_VERTEXS = uint32_t(k->vertexs[i].size());
        k->arcs[i].OffsetPrimerVertex = uint32_t(off);
        off += 16ull * k->arcs[i].N_VERTEXS;
    }
    uint64_t total = off;
    const bool seccio = k->es_3d && n;
    if (seccio) {
        total += 32 + uint64_t(MIDA_REGISTRE_Z) * n;
        for (const std::vector<double> &z : k->z) total += 8 * z.size();
    }
    if (total > UINT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    b.resize(size_t(off), 0);
    for (uint32_t i = 0; i < n; i++) {
        CodificaRegistreArc(&b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i], &k->arcs[i]);
        for (size_t q = 0; q < k->vertexs[i].size(); q++) {
            libtop::PosaF64(&b[k->arcs[i].OffsetPrimerVertex + 16 * q], k->vertexs[i][q].x);
            libtop::PosaF64(&b[k->arcs[i].OffsetPrimerVertex + 16 * q + 8], k->vertexs[i][q].y);
        }
    }
    if (seccio) {
        const size_t zoff = b.size();
        b.resize(zoff + 32 + size_t(MIDA_REGISTRE_Z) * n, 0);
        libtop::PosaF64(&b[zoff + 16], k->z_seccio[0]);
        libtop::PosaF64(&b[zoff + 24], k->z_seccio[1]);
        for (uint32_t i = 0; i < n; i++) {
            k->rz[i].OffsetValors = uint32_t(b.size());
            for (double x : k->z[i]) {
                b.resize(b.size() + 8);
                libtop::PosaF64(&b[b.size() - 8], x);
            }
            uint8_t *r = &b[zoff + 32 + size_t(MIDA_REGISTRE_Z) * i];
            libtop::PosaF64(r, k->rz[i].zMinim);
            libtop::PosaF64(r + 8, k->rz[i].zMaxim);
            libtop::PosaU32(r + 16, uint32_t(k->rz[i].nValors));
            libtop::PosaU32(r + 20, k->rz[i].OffsetValors);
        }
    }
    if (!EscriuSencerGiraArc(c->Arc.Fitxer, nom, b)) return false;
    k->cap_arcs.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    SincronitzaCapcaleraCapa(&c->Arc.Capcalera, k->cap_arcs);
    return true;
}

bool EscriuNodesCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k)
{
    const uint32_t m = uint32_t(k->nodes.size());
    std::vector<uint8_t> b = k->cap_nodes;
    libtop::PosaU32(&b[40], m);
    b.resize(MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * m, 0);
    for (uint32_t j = 0; j < m; j++) {
        if (k->llistes[j].size() > UINT16_MAX) {
            MostraMissatgeErrorId(68, c->Nod.NomFitxer);
            return false;
        }
        k->nodes[j].ARCS_A_NOD = uint16_t(k->llistes[j].size());
        k->nodes[j].OffsetLlistaArcs = uint32_t(b.size());
        for (uint32_t x : k->llistes[j]) {
            b.resize(b.size() + 4);
            libtop::PosaU32(&b[b.size() - 4], x);
        }
        b.resize((b.size() + 7) / 8 * 8, 0);
        CodificaRegistreNode(&b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j], &k->nodes[j]);
    }
    if (b.size() > UINT32_MAX) {
        MostraMissatgeErrorId(68, c->Nod.NomFitxer);
        return false;
    }
    if (!EscriuSencerGiraArc(c->Nod.Fitxer, c->Nod.NomFitxer, b)) return false;
    k->cap_nodes.assign(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    SincronitzaCapcaleraCapa(&c->Nod.Capcalera, k->cap_nodes);
    return true;
}

bool PosaEstructuraCapaGiraArc(ESTRUCTURA_TOPOLOGICA *e, const CapaArcsGiraArc &k, bool arcs, bool nodes)
{
    if (!e) return true;
    ESTRUCTURA_TOPOLOGICA nova{};
    if (arcs) {
        if (!SubstitueixArrayGiraArc(&nova.Arcs, k.arcs)) return false;
        if (k.es_3d && !k.arcs.empty()) {
            if (!SubstitueixArrayGiraArc(&nova.ZArcs, k.rz)) {
                free(nova.Arcs);
                return false;
            }
        }
    }
    if (nodes && !SubstitueixArrayGiraArc(&nova.Nodes, k.nodes)) {
        free(nova.Arcs);
        free(nova.ZArcs);
        return false;
    }
    if (arcs) {
        free(e->Arcs);
        free(e->ZArcs);
        e->Arcs = nova.Arcs;
        e->ZArcs = nova.ZArcs;
        e->NArcs = uint32_t(k.arcs.size());
    }
    if (nodes) {
        free(e->Nodes);
        e->Nodes = nova.Nodes;
        e->NNodes = uint32_t(k.nodes.size());
    }
    return true;
}

void MostraSenseMemoriaCapaGiraArc(void)
{
    MostraMissatgeErrorId(264);
}

namespace {

struct FitxerComprovacio {
    FILE *f = nullptr;
    ~FitxerComprovacio()
    {
        if (f) fclose(f);
    }
};

// The polygon file's counts and offsets against its length and the arc count: sides naming polygons that
// exist (or none), records and lists within the file, list entries naming arcs that exist.
bool ComprovaPoligonsCapa(const char *nom, uint32_t n_arcs)
{
    FitxerComprovacio fp;
    fp.f = ObreFitxer(nom, "rb");
    if (!fp.f) {
        MostraMissatgeErrorId(3, nom);
        return false;
    }
    std::vector<uint8_t> b;
    if (!LlegeixSencerGiraArc(fp.f, nom, &b)) return false;
    if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesCapa(nom);
    const uint32_t n = libtop::U32(&b[40]);
    const uint64_t ini = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n_arcs;
    if (ini + uint64_t(MIDA_REGISTRE_POLIGON) * n > b.size()) return MalmesCapa(nom);
    for (uint32_t a = 0; a < n_arcs; a++)
        for (int k = 0; k < 2; k++) {
            const int32_t s = int32_t(libtop::U32(&b[MIDA_CAPCALERA_VECTOR + 8ull * a + 4 * k]));
            if (s < -2 || (s >= 0 && uint32_t(s) >= n)) return MalmesCapa(nom);
        }
    for (uint32_t q = 0; q < n; q++) {
        const uint8_t *r = &b[ini + uint64_t(MIDA_REGISTRE_POLIGON) * q];
        const uint32_t n_llista = libtop::U32(r + 32), offset = libtop::U32(r + 44);
        if ((n_llista && offset < ini + uint64_t(MIDA_REGISTRE_POLIGON) * n) ||
            uint64_t(offset) + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * n_llista > b.size())
            return MalmesCapa(nom);
        for (uint32_t k = 0; k < n_llista; k++)
            if (libtop::U32(&b[offset + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * k + 1]) >= n_arcs) return MalmesCapa(nom);
    }
    return true;
}

} // namespace

namespace {

// The states of a layer's element files (arc, node and polygon file) that were last found sound here,
// checked or as an edit made them, by layer: files still in those states need no check again.
struct EstatsComprovats {
    std::vector<std::pair<bool, ESTAT_IDENTITAT_FITXER>> estats;
};
std::mutex g_mutex_comprovats;
std::map<std::string, EstatsComprovats> &Comprovats()
{
    static auto *m = new std::map<std::string, EstatsComprovats>;
    return *m;
}

std::string ClauComprovacio(const char *pol, const char *arc)
{
    return std::string(arc) + '\n' + (pol ? pol : "");
}

EstatsComprovats EstatsCapaComprovacio(const char *pol, const char *arc)
{
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, arc, nullptr);
    EstatsComprovats r;
    for (const char *f : {arc, static_cast<const char *>(c.Nod.NomFitxer), pol && pol[0] ? pol : nullptr}) {
        if (!f) continue;
        std::pair<bool, ESTAT_IDENTITAT_FITXER> x{false, {}};
        x.first = DonaEstatIdentitatFitxer(f, &x.second);
        r.estats.push_back(x);
    }
    return r;
}

bool EstatsIguals(const EstatsComprovats &a, const EstatsComprovats &b)
{
    if (a.estats.size() != b.estats.size()) return false;
    for (size_t i = 0; i < a.estats.size(); i++)
        if (a.estats[i].first != b.estats[i].first || (a.estats[i].first && !EstatsIdentitatIguals(a.estats[i].second, b.estats[i].second)))
            return false;
    return true;
}

bool ComprovaFitxersCapaSencera(const char *pol, const char *arc);

} // namespace

void RecordaFitxersComprovatsGiraArc(const char *pol, const char *arc)
{
    if (!arc || !arc[0]) return;
    const EstatsComprovats ara = EstatsCapaComprovacio(pol, arc);
    std::lock_guard<std::mutex> l(g_mutex_comprovats);
    Comprovats()[ClauComprovacio(pol, arc)] = ara;
}

bool ComprovaFitxersCapaGiraArc(const char *pol, const char *arc)
{
    if (!arc || !arc[0]) return true;
    char ext[16];
    DonaExtensioFitxer(ext, sizeof ext, arc);
    if (_stricmp(ext, "arc") != 0 || AccesFitxer(arc, 0) != 0) return true;
    const std::string clau = ClauComprovacio(pol, arc);
    const EstatsComprovats abans = EstatsCapaComprovacio(pol, arc);
    {
        std::lock_guard<std::mutex> l(g_mutex_comprovats);
        auto it = Comprovats().find(clau);
        if (it != Comprovats().end() && EstatsIguals(it->second, abans)) return true;
    }
    if (!ComprovaFitxersCapaSencera(pol, arc)) return false;
    // Remembered only when no writer changed the files while they were checked.
    if (EstatsIguals(EstatsCapaComprovacio(pol, arc), abans)) {
        std::lock_guard<std::mutex> l(g_mutex_comprovats);
        Comprovats()[clau] = abans;
    }
    return true;
}

namespace {

bool ComprovaFitxersCapaSencera(const char *pol, const char *arc)
{
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, arc, nullptr);
    FitxerComprovacio fa, fn;
    fa.f = c.Arc.Fitxer = ObreFitxer(arc, "rb");
    if (!fa.f) {
        MostraMissatgeErrorId(3, arc);
        return false;
    }
    CapaArcsGiraArc k;
    if (!LlegeixRegistresArcsCapa(c.Arc.Fitxer, arc, &k)) return false;
    const uint32_t n_arcs = uint32_t(k.arcs.size());
    if (AccesFitxer(c.Nod.NomFitxer, 0) == 0) {
        fn.f = c.Nod.Fitxer = ObreFitxer(c.Nod.NomFitxer, "rb");
        if (!fn.f) {
            MostraMissatgeErrorId(3, c.Nod.NomFitxer);
            return false;
        }
        if (!LlegeixNodesCapaGiraArc(&c, &k)) return false;
        for (const std::vector<uint32_t> &l : k.llistes)
            for (uint32_t a : l)
                if (a >= n_arcs) return MalmesCapa(c.Nod.NomFitxer);
    }
    if (pol && pol[0] && AccesFitxer(pol, 0) == 0 && !ComprovaPoligonsCapa(pol, n_arcs)) return false;
    return true;
}

} // namespace

namespace {

// What the comparison below reads of a structure, folded into one number: its counts, which arrays it has,
// and each arc's, node's and polygon's compared fields.
uint64_t EmpremtaEstructura(const ESTRUCTURA_TOPOLOGICA *e)
{
    uint64_t h = 0x9e3779b97f4a7c15ull;
    auto Afegeix = [&h](uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    };
    Afegeix(uint64_t(e->NArcs) << 2 | (e->Arcs ? 1 : 0));
    for (uint32_t i = 0; e->Arcs && i < e->NArcs; i++) {
        const REGISTRE_ARC &x = e->Arcs[i];
        Afegeix(uint64_t(x.N_VERTEXS) << 32 | x.NODE_INI);
        Afegeix(uint64_t(x.NODE_FI) << 32 | x.OffsetPrimerVertex);
    }
    Afegeix(uint64_t(e->NNodes) << 2 | (e->Nodes ? 1 : 0));
    for (uint32_t j = 0; e->Nodes && j < e->NNodes; j++)
        Afegeix(uint64_t(e->Nodes[j].ARCS_A_NOD) << 32 | e->Nodes[j].OffsetLlistaArcs);
    Afegeix(uint64_t(e->NPoligons) << 2 | (e->Poligons ? 1 : 0));
    for (uint32_t q = 0; e->Poligons && q < e->NPoligons; q++)
        Afegeix(uint64_t(e->Poligons[q].N_ARCS) << 32 | e->Poligons[q].OffsetLlistaArcs);
    return h;
}

// By layer, the states of its element files and the structure last found to match them here (compared,
// or as an edit of this process left both): the same structure against files still in those states
// matches again without reading them.
struct EstructuraComparada {
    EstatsComprovats estats;
    uint64_t empremta = 0;
};
std::map<std::string, EstructuraComparada> &Comparades()
{
    static auto *m = new std::map<std::string, EstructuraComparada>;
    return *m;
}

bool EstructuraEsDeFitxersSencers(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc);

} // namespace

void RecordaEstructuraGiraArc(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc)
{
    if (!e || !arc || !arc[0]) return;
    EstructuraComparada x{EstatsCapaComprovacio(pol, arc), EmpremtaEstructura(e)};
    std::lock_guard<std::mutex> l(g_mutex_comprovats);
    Comparades()[ClauComprovacio(pol, arc)] = std::move(x);
}

bool EstructuraEsDeFitxersGiraArc(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc)
{
    if (!e || !arc || !arc[0] || AccesFitxer(arc, 0) != 0) return true;
    char ext[16];
    DonaExtensioFitxer(ext, sizeof ext, arc);
    if (_stricmp(ext, "arc") != 0) return true;
    const std::string clau = ClauComprovacio(pol, arc);
    const EstatsComprovats abans = EstatsCapaComprovacio(pol, arc);
    const uint64_t empremta = EmpremtaEstructura(e);
    {
        std::lock_guard<std::mutex> l(g_mutex_comprovats);
        auto it = Comparades().find(clau);
        if (it != Comparades().end() && it->second.empremta == empremta && EstatsIguals(it->second.estats, abans)) return true;
    }
    if (!EstructuraEsDeFitxersSencers(e, pol, arc)) return false;
    // Remembered only when no writer changed the files while they were compared.
    if (EstatsIguals(EstatsCapaComprovacio(pol, arc), abans)) {
        std::lock_guard<std::mutex> l(g_mutex_comprovats);
        Comparades()[clau] = EstructuraComparada{abans, empremta};
    }
    return true;
}

namespace {

bool EstructuraEsDeFitxersSencers(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc)
{
    auto Difereix = [](const char *nom) {
        MostraMissatgeError((FormataMissatge(125, nom) + "\n" + FormataMissatge(494)).c_str());
        return false;
    };
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, arc, nullptr);
    FitxerComprovacio fa, fn, fp;
    fa.f = c.Arc.Fitxer = ObreFitxer(arc, "rb");
    if (!fa.f) {
        MostraMissatgeErrorId(3, arc);
        return false;
    }
    CapaArcsGiraArc k;
    if (!LlegeixRegistresArcsCapa(c.Arc.Fitxer, arc, &k)) return false;
    if (e->Arcs || e->NArcs) {
        if (!e->Arcs || e->NArcs != k.arcs.size()) return Difereix(arc);
        for (uint32_t i = 0; i < e->NArcs; i++) {
            const REGISTRE_ARC &x = e->Arcs[i], &y = k.arcs[i];
            if (x.N_VERTEXS != y.N_VERTEXS || x.OffsetPrimerVertex != y.OffsetPrimerVertex || x.NODE_INI != y.NODE_INI ||
                x.NODE_FI != y.NODE_FI)
                return Difereix(arc);
        }
    }
    if ((e->Nodes || e->NNodes) && AccesFitxer(c.Nod.NomFitxer, 0) == 0) {
        fn.f = c.Nod.Fitxer = ObreFitxer(c.Nod.NomFitxer, "rb");
        if (!fn.f) {
            MostraMissatgeErrorId(3, c.Nod.NomFitxer);
            return false;
        }
        if (!LlegeixNodesCapaGiraArc(&c, &k)) return false;
        if (!e->Nodes || e->NNodes != k.nodes.size()) return Difereix(c.Nod.NomFitxer);
        for (uint32_t j = 0; j < e->NNodes; j++)
            if (e->Nodes[j].ARCS_A_NOD != k.nodes[j].ARCS_A_NOD || e->Nodes[j].OffsetLlistaArcs != k.nodes[j].OffsetLlistaArcs)
                return Difereix(c.Nod.NomFitxer);
    }
    if ((e->Poligons || e->NPoligons) && pol && pol[0] && AccesFitxer(pol, 0) == 0) {
        fp.f = ObreFitxer(pol, "rb");
        if (!fp.f) {
            MostraMissatgeErrorId(3, pol);
            return false;
        }
        std::vector<uint8_t> b;
        if (!LlegeixSencerGiraArc(fp.f, pol, &b)) return false;
        if (b.size() < MIDA_CAPCALERA_VECTOR) return MalmesCapa(pol);
        const uint32_t n = libtop::U32(&b[40]);
        const uint64_t ini = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * k.arcs.size();
        if (ini + uint64_t(MIDA_REGISTRE_POLIGON) * n > b.size()) return MalmesCapa(pol);
        if (!e->Poligons || e->NPoligons != n) return Difereix(pol);
        for (uint32_t q = 0; q < n; q++) {
            const uint8_t *r = &b[ini + uint64_t(MIDA_REGISTRE_POLIGON) * q];
            if (e->Poligons[q].N_ARCS != libtop::U32(r + 32) || e->Poligons[q].OffsetLlistaArcs != libtop::U32(r + 44)) return Difereix(pol);
        }
    }
    return true;
}

} // namespace
