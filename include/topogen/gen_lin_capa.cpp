// Generalisation of an arc or polygon layer: every arc smoothed and simplified by the per-line operations while
// it keeps its end nodes and, when asked, its topology (the order of the arcs around each node, no new
// crossing or touch with the arcs around it); the arc file, its table and the polygon file are written beside
// and put in place as one, then the polygon table and the documentation follow.
#include "topogen/gen_lin_capa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/ellipsoi.h"
#include "metadata/docdvc.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "raster/simbolitzacio_rel.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "topo/ciclarX.h"
#include "topogen/estructuracio.h"
#include "topogen/gen_lin.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

const char kModulGenLin[] = "..\\..\\..\\..\\..\\include\\topogen\\gen_lin";
const double kToleranciaGenLinCapa = 1e-5;
const double kPiGenLin = 3.14159265358979323846;

std::string ArrelGenLin(const char *nom)
{
    char a[MAX_PATH];
    TreuExtensio(a, sizeof a, nom);
    return a;
}

bool PuntsIgualsGenLin(const PUNT_2D &a, const PUNT_2D &b) { return SonPuntsIguals(&a, &b) != 0; }

bool TancadaGenLin(const std::vector<PUNT_2D> &v) { return v.size() > 1 && PuntsIgualsGenLin(v.front(), v.back()); }

// Distance between the segments a-b and c-d.
double DistanciaPuntSegmentGenLin(const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double Orientacio(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double DistanciaSegmentsGenLin(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &c, const PUNT_2D &d)
{
    const double o1 = Orientacio(a, b, c), o2 = Orientacio(a, b, d), o3 = Orientacio(c, d, a), o4 = Orientacio(c, d, b);
    if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return 0;
    return std::min({DistanciaPuntSegmentGenLin(a, c, d), DistanciaPuntSegmentGenLin(b, c, d),
                     DistanciaPuntSegmentGenLin(c, a, b), DistanciaPuntSegmentGenLin(d, a, b)});
}

// A line crosses or touches itself: segments that are not neighbours come within the tolerance (a closed
// line's first and last segments are neighbours).
bool AutointerseccioGenLin(const std::vector<PUNT_2D> &l)
{
    const size_t s = l.size() < 2 ? 0 : l.size() - 1;
    const bool tancada = TancadaGenLin(l);
    for (size_t i = 0; i < s; i++)
        for (size_t j = i + 2; j < s; j++) {
            if (tancada && i == 0 && j == s - 1) continue;
            if (DistanciaSegmentsGenLin(l[i], l[i + 1], l[j], l[j + 1]) <= kToleranciaGenLinCapa) return true;
        }
    return false;
}

// The line meets the other one, except with its own first or last point on one of the other's vertices.
bool ToquenGenLin(const std::vector<PUNT_2D> &l, const std::vector<PUNT_2D> &altra)
{
    auto EsVertexAltra = [&](const PUNT_2D &p) {
        for (const PUNT_2D &q : altra)
            if (hypot(p.x - q.x, p.y - q.y) <= kToleranciaGenLinCapa) return true;
        return false;
    };
    const bool inici_lliure = EsVertexAltra(l.front()), final_lliure = EsVertexAltra(l.back());
    for (size_t i = 0; i + 1 < l.size(); i++)
        for (size_t j = 0; j + 1 < altra.size(); j++) {
            if (DistanciaSegmentsGenLin(l[i], l[i + 1], altra[j], altra[j + 1]) > kToleranciaGenLinCapa) continue;
            // A contact only at an end of the line that sits on the other's vertex.
            const bool al_inici = i == 0 && inici_lliure && DistanciaPuntSegmentGenLin(l[0], altra[j], altra[j + 1]) <= kToleranciaGenLinCapa &&
                                  DistanciaPuntSegmentGenLin(l[1], altra[j], altra[j + 1]) > kToleranciaGenLinCapa;
            const bool al_final = i + 2 == l.size() && final_lliure &&
                                  DistanciaPuntSegmentGenLin(l[i + 1], altra[j], altra[j + 1]) <= kToleranciaGenLinCapa &&
                                  DistanciaPuntSegmentGenLin(l[i], altra[j], altra[j + 1]) > kToleranciaGenLinCapa;
            if (!al_inici && !al_final) return true;
        }
    return false;
}

double AngleGenLin(const PUNT_2D &des_de, const PUNT_2D &cap_a)
{
    double a = atan2(cap_a.y - des_de.y, cap_a.x - des_de.x);
    if (a < 0) a += 2 * kPiGenLin;
    return a;
}

// The layer in memory: the arcs' records and vertices, and each node's arcs.
struct CapaArcsGenLin {
    std::string nom_arc, nom_nod;
    CAPCALERA_VECTOR cap_arc{};
    std::vector<REGISTRE_ARC> arcs;
    std::vector<std::vector<PUNT_2D>> vertexs;
    std::vector<std::vector<uint32_t>> arcs_node;
    // The elevations of a 3-D arc file: each arc's record and its stored values.
    bool te_z = false;
    std::vector<REGISTRE_Z> rz;
    std::vector<std::vector<double>> valors_z;

    // The elevation section right after the last arc's vertices: 16 zero bytes, the file's lowest and highest
    // elevation, one record per arc, the values. 0, or 1 after message 20.
    int LlegeixZ(FILE *f, long long mida)
    {
        uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arcs.size();
        for (const REGISTRE_ARC &a : arcs) inici = std::max<uint64_t>(inici, uint64_t(a.OffsetPrimerVertex) + 16ull * a.N_VERTEXS);
        const uint64_t registres = inici + 32;
        if (registres + uint64_t(MIDA_REGISTRE_Z) * arcs.size() > uint64_t(mida)) return MostraMissatgeErrorId(20, nom_arc.c_str()), 1;
        std::vector<uint8_t> b(size_t(MIDA_REGISTRE_Z) * arcs.size());
        if (fseek(f, long(registres), SEEK_SET) != 0 || (!b.empty() && fread(b.data(), 1, b.size(), f) != b.size()))
            return MostraMissatgeErrorId(20, nom_arc.c_str()), 1;
        rz.resize(arcs.size());
        valors_z.resize(arcs.size());
        for (size_t i = 0; i < arcs.size(); i++) {
            const uint8_t *q = &b[size_t(MIDA_REGISTRE_Z) * i];
            REGISTRE_Z &z = rz[i];
            z.zMinim = octets::F64(q);
            z.zMaxim = octets::F64(q + 8);
            z.nValors = octets::I32(q + 16);
            z.OffsetValors = octets::U32(q + 20);
            const uint32_t off = z.OffsetValors;
            const uint64_t n = z.nValors == 0 ? 0 : z.nValors < 0 ? uint64_t(-int64_t(z.nValors)) : uint64_t(z.nValors) * arcs[i].N_VERTEXS;
            if (!n) continue;
            std::vector<uint8_t> v(size_t(n) * 8);
            if (uint64_t(off) + 8 * n > uint64_t(mida) || fseek(f, long(off), SEEK_SET) != 0 || fread(v.data(), 8, size_t(n), f) != n)
                return MostraMissatgeErrorId(20, nom_arc.c_str()), 1;
            valors_z[i].resize(size_t(n));
            for (size_t k = 0; k < n; k++) valors_z[i][k] = octets::F64(&v[8 * k]);
        }
        te_z = true;
        return 0;
    }

    // Reads the arc and node files; 0, or 1 after its message.
    int Llegeix(const std::string &arc)
    {
        nom_arc = arc;
        nom_nod = ArrelGenLin(arc.c_str()) + ".nod";
        FILE *f = ObreFitxer(nom_arc.c_str(), "rb");
        if (!f) return MostraMissatgeErrorId(3, nom_arc.c_str()), 1;
        int r = LlegeixCapcaleraVector(f, "arc", &cap_arc);
        if (r != 0 || cap_arc.VersioMajor != 1 || cap_arc.VersioMinor > 1) {
            fclose(f);
            if (r == 0 || r == 3) MostraMissatgeErrorId(167);
            else MostraMissatgeErrorId(62);
            return 1;
        }
        REGISTRE_ARC *a = cap_arc.nElements ? LlegeixArcsVector(f, cap_arc.nElements, nom_arc.c_str(), true) : nullptr;
        if (cap_arc.nElements && !a) {
            fclose(f);
            return 1;
        }
        arcs.assign(a, a + cap_arc.nElements);
        free(a);
        long long mida = -1;
        if (fseek(f, 0, SEEK_END) == 0) mida = ftell(f);
        vertexs.resize(arcs.size());
        std::vector<uint8_t> b;
        for (size_t i = 0; i < arcs.size(); i++) {
            const REGISTRE_ARC &ar = arcs[i];
            b.resize(size_t(ar.N_VERTEXS) * 16);
            if (mida < 0 || uint64_t(ar.OffsetPrimerVertex) + 16ull * ar.N_VERTEXS > uint64_t(mida) ||
                fseek(f, long(ar.OffsetPrimerVertex), SEEK_SET) != 0 || (ar.N_VERTEXS && fread(b.data(), 16, ar.N_VERTEXS, f) != ar.N_VERTEXS)) {
                fclose(f);
                MostraMissatgeErrorId(20, nom_arc.c_str());
                return 1;
            }
            vertexs[i].resize(ar.N_VERTEXS);
            for (uint32_t k = 0; k < ar.N_VERTEXS; k++) vertexs[i][k] = PUNT_2D{octets::F64(&b[16 * k]), octets::F64(&b[16 * k + 8])};
        }
        if ((cap_arc.flags & 0x10) && LlegeixZ(f, mida)) {
            fclose(f);
            return 1;
        }
        fclose(f);
        // Each node's arcs, from the arcs' ends (the same lists the node file keeps).
        FILE *fn = ObreFitxer(nom_nod.c_str(), "rb");
        if (!fn) return MostraMissatgeErrorId(3, nom_nod.c_str()), 1;
        CAPCALERA_VECTOR cap_nod;
        r = LlegeixCapcaleraVector(fn, "nod", &cap_nod);
        fclose(fn);
        if (r != 0) return MostraMissatgeErrorId(62), 1;
        arcs_node.assign(cap_nod.nElements, {});
        for (uint32_t i = 0; i < arcs.size(); i++) {
            if (arcs[i].NODE_INI >= cap_nod.nElements || arcs[i].NODE_FI >= cap_nod.nElements) {
                MostraMissatgeErrorId(20, nom_nod.c_str());
                return 1;
            }
            arcs_node[arcs[i].NODE_INI].push_back(i);
            if (arcs[i].NODE_FI != arcs[i].NODE_INI) arcs_node[arcs[i].NODE_FI].push_back(i);
        }
        return 0;
    }

    // The rank of the direction from the node towards p among the other arc ends at the node.
    uint32_t Rang(uint32_t node, uint32_t arc, bool inicial, const PUNT_2D &p) const
    {
        const std::vector<PUNT_2D> &v = vertexs[arc];
        const PUNT_2D &origen = inicial ? v.front() : v.back();
        const double angle = AngleGenLin(origen, p);
        uint32_t rang = 0;
        for (uint32_t a : arcs_node[node]) {
            const std::vector<PUNT_2D> &w = vertexs[a];
            if (w.size() < 2) continue;
            if (arcs[a].NODE_INI == node && !(a == arc && inicial) && AngleGenLin(w.front(), w[1]) < angle) rang++;
            if (arcs[a].NODE_FI == node && !(a == arc && !inicial) && AngleGenLin(w.back(), w[w.size() - 2]) < angle) rang++;
        }
        return rang;
    }
};

// The polygon file of the layer: its bytes, the sides of each arc, the polygon records and arc lists.
struct CapaPoligonsGenLin {
    std::string nom;
    CAPCALERA_VECTOR cap{};
    std::vector<uint8_t> bytes;
    std::vector<COSTATS_ARC> costats;
    std::vector<REGISTRE_POLIGON> poligons;
    std::vector<std::vector<ENTRADA_LLISTA_ARCS>> llistes;

    // 0, or 1 after its message.
    int Llegeix(const std::string &pol, uint32_t n_arcs)
    {
        nom = pol;
        FILE *f = ObreFitxer(pol.c_str(), "rb");
        if (!f) return MostraMissatgeErrorId(3, pol.c_str()), 1;
        const int r = LlegeixCapcaleraVector(f, "pol", &cap);
        if (r != 0 || cap.VersioMajor != 1 || cap.VersioMinor > 1) {
            fclose(f);
            if (r == 0 || r == 3) MostraMissatgeErrorId(167);
            else MostraMissatgeErrorId(62);
            return 1;
        }
        COSTATS_ARC *c = n_arcs ? LlegeixCostatsArcsPol(f, n_arcs, pol.c_str(), true) : nullptr;
        REGISTRE_POLIGON *pr = (!n_arcs || c) && cap.nElements ? LlegeixPoligonsVector(f, cap.nElements, n_arcs, pol.c_str(), true) : nullptr;
        long long mida = -1;
        if (fseek(f, 0, SEEK_END) == 0) mida = ftell(f);
        bool be = (!n_arcs || c) && (!cap.nElements || pr) && mida >= 0 && fseek(f, 0, SEEK_SET) == 0;
        if (be) {
            bytes.resize(size_t(mida));
            be = fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
        fclose(f);
        if (c) costats.assign(c, c + n_arcs);
        if (pr) poligons.assign(pr, pr + cap.nElements);
        free(c);
        free(pr);
        if (!be) return MostraMissatgeErrorId(20, pol.c_str()), 1;
        llistes.resize(poligons.size());
        for (size_t i = 0; i < poligons.size(); i++) {
            const REGISTRE_POLIGON &q = poligons[i];
            if (uint64_t(q.OffsetLlistaArcs) + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * q.N_ARCS > bytes.size())
                return MostraMissatgeErrorId(20, pol.c_str()), 1;
            llistes[i].resize(q.N_ARCS);
            for (uint32_t k = 0; k < q.N_ARCS; k++) {
                DescodificaEntradaLlistaArcs(&llistes[i][k], &bytes[q.OffsetLlistaArcs + size_t(MIDA_ENTRADA_LLISTA_ARCS) * k]);
                if (llistes[i][k].arc >= n_arcs) return MostraMissatgeErrorId(20, pol.c_str()), 1;
            }
        }
        return 0;
    }
};

// The signed area and the length of a polygon's arcs as its list walks them.
void MesuraPoligonGenLin(const std::vector<std::vector<PUNT_2D>> &vertexs, const std::vector<ENTRADA_LLISTA_ARCS> &llista,
                         double *area, double *longitud, ENVOLUPANT *env)
{
    *area = *longitud = 0;
    *env = ENVOLUPANT{1e300, -1e300, 1e300, -1e300};
    for (const ENTRADA_LLISTA_ARCS &e : llista) {
        const std::vector<PUNT_2D> &v = vertexs[e.arc];
        const double sentit = (e.flags & LLISTA_ARC_INVERTIT) ? -1 : 1;
        for (size_t k = 0; k < v.size(); k++) {
            env->MinX = std::min(env->MinX, v[k].x);
            env->MaxX = std::max(env->MaxX, v[k].x);
            env->MinY = std::min(env->MinY, v[k].y);
            env->MaxY = std::max(env->MaxY, v[k].y);
            if (!k) continue;
            *area += sentit * (v[k - 1].x * v[k].y - v[k].x * v[k - 1].y) / 2;
            *longitud += hypot(v[k].x - v[k - 1].x, v[k].y - v[k - 1].y);
        }
    }
}

// The options of the copy of an arc-node set: tables that the set does not have are not asked for.
int OpcionsCopiaArcNodGenLin(const std::string &arc)
{
    const std::string arrel = ArrelGenLin(arc.c_str());
    return (AccesFitxer((arrel + "A.dbf").c_str(), 0) != 0 ? COPIA_ARC_SENSE_TAULA_ARCS : 0) |
           (AccesFitxer((arrel + "N.dbf").c_str(), 0) != 0 ? COPIA_ARC_SENSE_TAULA_NODES : 0);
}

// The per-line wrapper on a part of a line.
// The per-line wrapper on a part of a line; ix gets the index in p of the vertex each result vertex comes from.
std::vector<PUNT_2D> GeneralitzaTros(const PUNT_2D *p, uint32_t n, OPCIONS_GENERALITZACIO *o, std::vector<uint32_t> *ix)
{
    std::vector<PUNT_2D> r(n + 2), s(n + 2);
    std::vector<uint32_t> index(n + 2);
    uint32_t m = 0;
    GeneralitzaLinia(r.data(), &m, s.data(), p, n, index.data(), o);
    r.resize(m);
    ix->resize(m);
    for (uint32_t k = 0; k < m; k++) (*ix)[k] = o->Simplifica && n > 2 ? index[k] : k;
    return r;
}

// P[0..start-1], the generalised P[start..end], P[end+1..].
std::vector<PUNT_2D> GeneralitzaEntre(const std::vector<PUNT_2D> &p, uint32_t start, uint32_t end, OPCIONS_GENERALITZACIO *o,
                                      std::vector<uint32_t> *ix)
{
    std::vector<PUNT_2D> r(p.begin(), p.begin() + start);
    ix->clear();
    for (uint32_t k = 0; k < start; k++) ix->push_back(k);
    std::vector<uint32_t> ix_mig;
    const std::vector<PUNT_2D> mig = GeneralitzaTros(p.data() + start, end - start + 1, o, &ix_mig);
    r.insert(r.end(), mig.begin(), mig.end());
    for (uint32_t k : ix_mig) ix->push_back(start + k);
    r.insert(r.end(), p.begin() + end + 1, p.end());
    for (uint32_t k = end + 1; k < p.size(); k++) ix->push_back(k);
    return r;
}

// The weights of the driver's kinds.
bool PreparaPesosGenLin(OPCIONS_GENERALITZACIO *o, std::vector<double> *pesos)
{
    if (o->TipusPesos == PESOS_DONATS) return true;
    if (o->TipusPesos == PESOS_ADAPTATIUS) {
        pesos->assign(o->MidaFinestra, 0.0);
    } else if (o->TipusPesos == PESOS_CAMPANA) {
        if (o->MidaFinestra == 3) *pesos = {0.25, 0.5, 0.25};
        else if (o->MidaFinestra == 7) *pesos = {0.01, 0.04, 0.2, 0.5, 0.2, 0.04, 0.01};
        else *pesos = {0.05, 0.2, 0.5, 0.2, 0.05};
    } else {
        if (o->MidaFinestra != 3 && o->MidaFinestra != 7) o->MidaFinestra = 5;
        pesos->assign(o->MidaFinestra, 1.0 / o->MidaFinestra);
    }
    o->MidaFinestra = uint32_t(pesos->size());
    o->Pesos = pesos->data();
    return true;
}

// What the steps of one generalisation share: the options, the layer read whole, the arc table's bytes and
// fields, and the system that measures ellipsoidal lengths.
struct EstatGeneralitzaArcs {
    OPCIONS_GENERALITZACIO o{};
    std::vector<double> pesos;
    bool mode_pol = false;
    const char *fitxer_pol = nullptr, *fitxer_arc = nullptr, *fitxer_md = nullptr;
    char font[MAX_PATH] = "";
    METADADES_CAPA *md = nullptr;
    CapaArcsGenLin capa;
    CapaPoligonsGenLin pols;
    bool topologica = false, preserva = false;
    std::vector<uint8_t> exterior; // arcs of the outer polygon left as they are
    std::string taula;
    BDXP *t = nullptr;
    std::vector<uint8_t> bytes_taula;
    int32_t camp_n = -1, camp_long = -1, camp_longe = -1;
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_COORD *transf = nullptr;
    uint32_t n_arcs = 0;
    uint32_t curt = 5; // fewer vertices make a closed line degenerate
    std::vector<std::vector<PUNT_2D>> vertexs_originals;

    EstatGeneralitzaArcs() = default;
    EstatGeneralitzaArcs(const EstatGeneralitzaArcs &) = delete;
    EstatGeneralitzaArcs &operator=(const EstatGeneralitzaArcs &) = delete;
    ~EstatGeneralitzaArcs()
    {
        if (transf) AlliberaTransformacio(transf);
        if (sr) AlliberaSistemaReferencia(sr);
        if (t) AlliberaBDXP(t);
        if (md) AlliberaMetadades(md);
    }
};

// One arc on its way: its input vertices, the line made of them, the input vertex each kept one comes from,
// and the input vertices between which it may change.
struct ArcEnCursGenLin {
    uint32_t i = 0;
    std::vector<PUNT_2D> p, r;
    std::vector<uint32_t> ri;
    uint32_t start = 0, end = 0;
};

// The arc file (the polygon layer's arc source in polygon mode) checked by its extension; 0, or 1 after a
// message.
int ResolFitxersGenLin(EstatGeneralitzaArcs &t)
{
    if (t.mode_pol) {
        if (DonaExtensioMinuscules(t.fitxer_pol) != "pol") {
            char e[8] = "";
            DonaExtensioFitxer(e, sizeof e, t.fitxer_pol);
            return MostraMissatgeErrorId(49, e), 1;
        }
        if (AccesFitxer(t.fitxer_pol, 0) != 0) return MostraMissatgeErrorId(3, t.fitxer_pol), 1;
        if (!DonaArcSourceDePol(t.font, t.fitxer_pol) || !*t.font) return 1;
        t.fitxer_arc = t.font;
    } else if (!t.fitxer_arc || DonaExtensioMinuscules(t.fitxer_arc) != "arc") {
        char e[8] = "";
        if (t.fitxer_arc) DonaExtensioFitxer(e, sizeof e, t.fitxer_arc);
        return MostraMissatgeErrorId(49, e), 1;
    }
    t.fitxer_md = t.mode_pol ? t.fitxer_pol : t.fitxer_arc;
    return 0;
}

// The documentation and the layer's files; whether the topology can be kept.
int LlegeixCapaGenLin(EstatGeneralitzaArcs &t)
{
    if ((LlegeixMetadades(t.fitxer_md, &t.md, nullptr, 0) & MD_ERROR) || !t.md) return 1;
    if (!t.mode_pol && t.md->VisioGeneral.AspectesTecnics.nCiclat) MostraMissatgeErrorId(6916);
    if (t.capa.Llegeix(t.fitxer_arc)) return 1;
    if (t.mode_pol && t.pols.Llegeix(t.fitxer_pol, uint32_t(t.capa.arcs.size()))) return 1;
    t.topologica = (t.mode_pol ? t.pols.cap.flags : t.capa.cap_arc.flags) & 0x01;
    // The arcs of the outer polygon, left as they are when asked.
    t.exterior.assign(t.capa.arcs.size(), 0);
    if (t.mode_pol && (t.o.Opcions & 2) && !t.pols.llistes.empty())
        for (const ENTRADA_LLISTA_ARCS &e : t.pols.llistes[0]) t.exterior[e.arc] = 1;
    t.preserva = !(t.o.Opcions & 4);
    if (t.preserva && !t.topologica) {
        MostraMissatgeInformacio(FormataMissatge(7537).c_str());
        t.preserva = false;
    }
    return 0;
}

// The arc table: its vertex counts and lengths follow the arcs; its bytes are changed in memory.
int LlegeixTaulaArcsGenLin(EstatGeneralitzaArcs &t)
{
    t.taula = ArrelGenLin(t.fitxer_arc) + "A.dbf";
    BDXP *d = t.t = LlegeixBDXPAmbREL(t.taula.c_str());
    if (!d) return 0;
    t.camp_n = CercaCampGeoTopo(d, 4);
    t.camp_long = CercaCampGeoTopo(d, 5);
    t.camp_longe = CercaCampGeoTopo(d, 6);
    if (t.camp_n < 0) t.camp_n = CercaIndexCamp(d, -1, "N_VERTEXS");
    if (t.camp_long < 0) t.camp_long = CercaIndexCamp(d, -1, "LONG_ARC");
    if (t.camp_longe < 0) t.camp_longe = CercaIndexCamp(d, -1, "LONG_ARCE");
    FILE *f = ObreFitxer(t.taula.c_str(), "rb");
    long long mida = -1;
    if (f && fseek(f, 0, SEEK_END) == 0) mida = ftell(f);
    if (!f || mida < 0 || fseek(f, 0, SEEK_SET) != 0) {
        if (f) fclose(f);
        return MostraMissatgeErrorId(20, t.taula.c_str()), 1;
    }
    t.bytes_taula.resize(size_t(mida));
    const bool llegit = mida == 0 || fread(t.bytes_taula.data(), 1, t.bytes_taula.size(), f) == t.bytes_taula.size();
    fclose(f);
    if (!llegit) return MostraMissatgeErrorId(20, t.taula.c_str()), 1;
    return 0;
}

// The ellipsoidal length, when the table has its field and the layer a system other than "plane".
void PreparaSistemaGenLin(EstatGeneralitzaArcs &t)
{
    const std::string nom_sistema = NomSistemaCapa(t.md);
    if ((t.camp_longe >= 0 || t.mode_pol) && _stricmp(nom_sistema.c_str(), "plane") != 0) {
        t.sr = CreaSistemaReferencia(nom_sistema.c_str(), nullptr, nullptr, 1);
        t.transf = t.sr ? CreaTransformacio(t.sr, nullptr, 5) : nullptr;
        if (t.transf) EstableixEllipsoideGeodesic(t.sr);
    }
}

void EscriuCellaGenLin(EstatGeneralitzaArcs &t, uint32_t registre, int32_t camp, const std::string &text)
{
    if (!t.t || camp < 0 || registre >= t.t->nRegistres) return;
    const CAMP_BDXP &c = t.t->Camp[camp];
    const uint64_t off = t.t->OffsetPrimerRegistre + uint64_t(registre) * t.t->BytesPerRegistre + c.BytesAcumulats;
    if (text.size() > c.BytesPerCamp || off + c.BytesPerCamp > t.bytes_taula.size()) return;
    memcpy(&t.bytes_taula[off], text.data(), text.size());
}

bool DegeneradaGenLin(const EstatGeneralitzaArcs &t, const std::vector<PUNT_2D> &l)
{
    return l.size() < 2 || (TancadaGenLin(l) && l.size() < t.curt);
}

// Whether the line's second (second to last) vertex moves the arc to another place around its initial
// (final) node.
bool IniciCanviaGenLin(const EstatGeneralitzaArcs &t, const ArcEnCursGenLin &a)
{
    const std::vector<PUNT_2D> &l = a.r, &p = a.p;
    const uint32_t ni = t.capa.arcs[a.i].NODE_INI;
    return l.size() >= 2 && !PuntsIgualsGenLin(l[1], p[1]) && t.capa.Rang(ni, a.i, true, l[1]) != t.capa.Rang(ni, a.i, true, p[1]);
}

bool FinalCanviaGenLin(const EstatGeneralitzaArcs &t, const ArcEnCursGenLin &a)
{
    const std::vector<PUNT_2D> &l = a.r, &p = a.p;
    const size_t n = p.size();
    const uint32_t nf = t.capa.arcs[a.i].NODE_FI;
    return l.size() >= 2 && !PuntsIgualsGenLin(l[l.size() - 2], p[n - 2]) &&
           t.capa.Rang(nf, a.i, false, l[l.size() - 2]) != t.capa.Rang(nf, a.i, false, p[n - 2]);
}

// The order of the arcs around each end node stays: the end vertices next to a node that moves are kept.
void MantenOrdreNodesGenLin(EstatGeneralitzaArcs &t, ArcEnCursGenLin &a)
{
    const uint32_t n = uint32_t(a.p.size());
    if (IniciCanviaGenLin(t, a)) {
        a.start = 1;
        a.r = GeneralitzaEntre(a.p, a.start, a.end, &t.o, &a.ri);
    }
    if (FinalCanviaGenLin(t, a)) {
        a.end = n - 2;
        a.r = GeneralitzaEntre(a.p, a.start, a.end, &t.o, &a.ri);
        if (a.start == 0 && IniciCanviaGenLin(t, a)) {
            a.start = 1;
            a.r = GeneralitzaEntre(a.p, a.start, a.end, &t.o, &a.ri);
        }
    }
}

// The neighbour lines of arc i: the arcs of the polygons on either side, or every other arc.
std::vector<uint32_t> VeinsArcGenLin(const EstatGeneralitzaArcs &t, uint32_t i)
{
    std::vector<uint32_t> veins;
    if (t.mode_pol) {
        for (int32_t q : {t.pols.costats[i].PolEsquerre, t.pols.costats[i].PolDret})
            if (q >= 0 && size_t(q) < t.pols.llistes.size())
                for (const ENTRADA_LLISTA_ARCS &e : t.pols.llistes[q])
                    if (const uint32_t a = e.arc; a != i) veins.push_back(a);
        std::sort(veins.begin(), veins.end());
        veins.erase(std::unique(veins.begin(), veins.end()), veins.end());
    } else {
        for (uint32_t a = 0; a < t.n_arcs; a++)
            if (a != i) veins.push_back(a);
    }
    return veins;
}

bool ToquenVeinsGenLin(const EstatGeneralitzaArcs &t, const std::vector<uint32_t> &veins, const std::vector<PUNT_2D> &l)
{
    for (uint32_t a : veins)
        if (ToquenGenLin(l, t.capa.vertexs[a])) return true;
    return false;
}

// Rebuilt piece by piece between start and end: a piece that crosses keeps the input vertices.
void RefaPerTrossosGenLin(EstatGeneralitzaArcs &t, ArcEnCursGenLin &a, const std::vector<uint32_t> &veins)
{
    const std::vector<PUNT_2D> &p = a.p;
    const uint32_t n = uint32_t(p.size()), start = a.start, end = a.end;
    std::vector<PUNT_2D> &r = a.r;
    std::vector<uint32_t> &ri = a.ri;
    r.assign(1, p[0]);
    ri.assign(1, 0);
    for (uint32_t k = start; k <= end; k += 8) {
        const uint32_t q = k + 8 >= end ? end - k + 1 : 8;
        std::vector<uint32_t> ix_tros;
        const std::vector<PUNT_2D> tros = GeneralitzaTros(p.data() + k, q + 1, &t.o, &ix_tros);
        std::vector<PUNT_2D> fet = r;
        fet.push_back(p[k]);
        const std::vector<PUNT_2D> resta(p.begin() + k + q, p.end());
        const bool accepta = !AutointerseccioGenLin(tros) && !ToquenGenLin(tros, fet) && !ToquenGenLin(tros, resta) &&
                             !ToquenVeinsGenLin(t, veins, tros);
        if (accepta) {
            r.insert(r.end(), tros.begin(), tros.end() - 1);
            for (size_t j = 0; j + 1 < ix_tros.size(); j++) ri.push_back(k + ix_tros[j]);
        } else {
            r.insert(r.end(), p.begin() + k, p.begin() + k + q);
            for (uint32_t j = 0; j < q; j++) ri.push_back(k + j);
        }
    }
    r.push_back(p[n - 1]);
    ri.push_back(n - 1);
}

// The generalised line of arc a.i put in the layer: its elevations, record, extent and table cells. 0, or 1
// after a message.
int DesaArcGenLin(EstatGeneralitzaArcs &t, const ArcEnCursGenLin &a)
{
    CapaArcsGenLin &capa = t.capa;
    const uint32_t i = a.i;
    const std::vector<PUNT_2D> &r = a.r;
    if (capa.te_z && capa.rz[i].nValors > 0) {
        // Each kept vertex keeps the elevations of the input vertex it comes from.
        const uint32_t c = uint32_t(capa.rz[i].nValors);
        if (a.ri.size() != r.size()) return MostraMissatgeErrorId(486, long(__LINE__), kModulGenLin), 1;
        std::vector<double> z;
        for (uint32_t k : a.ri) z.insert(z.end(), capa.valors_z[i].begin() + size_t(k) * c, capa.valors_z[i].begin() + size_t(k + 1) * c);
        bool algun = false;
        for (double v : z) {
            if (v == VALOR_Z_NUL) continue;
            capa.rz[i].zMinim = algun ? std::min(capa.rz[i].zMinim, v) : v;
            capa.rz[i].zMaxim = algun ? std::max(capa.rz[i].zMaxim, v) : v;
            algun = true;
        }
        capa.valors_z[i] = z;
    }
    capa.vertexs[i] = r;
    REGISTRE_ARC &ar = capa.arcs[i];
    ar.N_VERTEXS = uint32_t(r.size());
    ar.envolupant = ENVOLUPANT{r[0].x, r[0].x, r[0].y, r[0].y};
    double longitud = 0;
    for (size_t k = 0; k < r.size(); k++) {
        ar.envolupant.MinX = std::min(ar.envolupant.MinX, r[k].x);
        ar.envolupant.MaxX = std::max(ar.envolupant.MaxX, r[k].x);
        ar.envolupant.MinY = std::min(ar.envolupant.MinY, r[k].y);
        ar.envolupant.MaxY = std::max(ar.envolupant.MaxY, r[k].y);
        if (k) longitud += hypot(r[k].x - r[k - 1].x, r[k].y - r[k - 1].y);
    }
    ar.LONG_ARC = longitud;
    const BDXP *d = t.t;
    if (t.camp_n >= 0) EscriuCellaGenLin(t, i, t.camp_n, FormataText("%*lu", int(d->Camp[t.camp_n].BytesPerCamp), (unsigned long)ar.N_VERTEXS));
    if (t.camp_long >= 0)
        EscriuCellaGenLin(t, i, t.camp_long,
                          FormataText("%*.*f", int(d->Camp[t.camp_long].BytesPerCamp), int(d->Camp[t.camp_long].decimals), longitud));
    if (t.camp_longe >= 0 && t.transf) {
        std::vector<PUNT_2D> geo = r;
        const uint32_t m = uint32_t(geo.size());
        TransformaPuntsPerParts(t.transf, geo.data(), &m, 1);
        EscriuCellaGenLin(t, i, t.camp_longe,
                          FormataText("%*.*f", int(d->Camp[t.camp_longe].BytesPerCamp), int(d->Camp[t.camp_longe].decimals),
                                      LongitudGeodesica(geo.data(), m)));
    }
    return 0;
}

// Arc i generalised, unless it is too short, left out, would break the topology or comes out unchanged.
// 0, or 1 after a message.
int GeneralitzaUnArcGenLin(EstatGeneralitzaArcs &t, uint32_t i)
{
    ArcEnCursGenLin a;
    a.i = i;
    a.p = t.capa.vertexs[i];
    const std::vector<PUNT_2D> &p = a.p;
    const uint32_t n = uint32_t(p.size());
    if (n < 3 || (TancadaGenLin(p) && n < t.curt)) return 0;
    if (t.mode_pol && (t.exterior[i] || (t.pols.costats[i].PolEsquerre < 0 && t.pols.costats[i].PolDret < 0))) return 0;
    a.r = GeneralitzaTros(p.data(), n, &t.o, &a.ri);
    a.start = 0;
    a.end = n - 1;
    if (t.preserva && !DegeneradaGenLin(t, a.r)) MantenOrdreNodesGenLin(t, a);
    bool refet = DegeneradaGenLin(t, a.r);
    if (t.preserva) {
        const std::vector<uint32_t> veins = VeinsArcGenLin(t, i);
        if (!refet) refet = AutointerseccioGenLin(a.r) || ToquenVeinsGenLin(t, veins, a.r);
        if (refet) {
            a.start = std::max<uint32_t>(a.start, 1);
            a.end = std::min<uint32_t>(a.end, n - 2);
            if (a.start >= a.end) return 0;
            RefaPerTrossosGenLin(t, a, veins);
        }
    } else if (refet) {
        return 0;
    }
    const std::vector<PUNT_2D> &r = a.r;
    // A closed arc of a polygon layer that would enclose nothing stays as it was.
    if (t.mode_pol && TancadaGenLin(r)) {
        double s = 0;
        for (size_t k = 1; k < r.size(); k++) s += (r[k - 1].x * r[k].y - r[k].x * r[k - 1].y) / 2;
        if (fabs(s) <= 25 * 2.220446049250313e-16) return 0;
    }
    if (r.size() == p.size() && std::equal(r.begin(), r.end(), p.begin(), [](const PUNT_2D &u, const PUNT_2D &v) { return u.x == v.x && u.y == v.y; }))
        return 0;
    return DesaArcGenLin(t, a);
}

// The elevation section after the vertices (which end at `offset`), its values after its records; false
// when an offset would not fit its field.
bool SeccioZGenLin(const EstatGeneralitzaArcs &t, uint64_t offset, std::vector<uint8_t> *seccio_z)
{
    const CapaArcsGenLin &capa = t.capa;
    seccio_z->assign(32 + size_t(MIDA_REGISTRE_Z) * t.n_arcs, 0);
    uint64_t valors = offset + seccio_z->size();
    std::vector<uint8_t> v;
    bool algun = false;
    double minim = 0, maxim = 0;
    for (uint32_t i = 0; i < t.n_arcs; i++) {
        REGISTRE_Z z = capa.rz[i];
        const std::vector<double> &vz = capa.valors_z[i];
        if (z.nValors != 0 && !vz.empty()) {
            minim = algun ? std::min(minim, z.zMinim) : z.zMinim;
            maxim = algun ? std::max(maxim, z.zMaxim) : z.zMaxim;
            algun = true;
        }
        if (valors + 8ull * vz.size() > UINT32_MAX) return false;
        z.OffsetValors = vz.empty() ? 0xFFFFFFFFu : uint32_t(valors);
        uint8_t *q = &(*seccio_z)[32 + size_t(MIDA_REGISTRE_Z) * i];
        octets::PosaF64(q, z.zMinim);
        octets::PosaF64(q + 8, z.zMaxim);
        octets::PosaU32(q + 16, uint32_t(z.nValors));
        octets::PosaU32(q + 20, z.OffsetValors);
        for (double x : vz) {
            uint8_t b[8];
            octets::PosaF64(b, x);
            v.insert(v.end(), b, b + 8);
        }
        valors += 8ull * vz.size();
    }
    octets::PosaF64(&(*seccio_z)[16], minim);
    octets::PosaF64(&(*seccio_z)[24], maxim);
    seccio_z->insert(seccio_z->end(), v.begin(), v.end());
    return true;
}

// The arc file written beside: the header with the new extent, the records, the vertices and the elevation
// section. 0, or 1 after a message.
int EscriuArcsGenLin(EstatGeneralitzaArcs &t, EscripturaConjunta &escriptura)
{
    CapaArcsGenLin &capa = t.capa;
    const uint32_t n_arcs = t.n_arcs;
    const char *fitxer_arc = t.fitxer_arc;
    FILE *f = escriptura.Obre(fitxer_arc);
    if (!f) return MostraMissatgeErrorId(51, fitxer_arc), 1;
    CAPCALERA_VECTOR cap = capa.cap_arc;
    if (!t.preserva || !t.topologica) cap.flags &= uint8_t(~0x01u);
    if (n_arcs) {
        cap.envolupant = capa.arcs[0].envolupant;
        for (const REGISTRE_ARC &a : capa.arcs) {
            cap.envolupant.MinX = std::min(cap.envolupant.MinX, a.envolupant.MinX);
            cap.envolupant.MaxX = std::max(cap.envolupant.MaxX, a.envolupant.MaxX);
            cap.envolupant.MinY = std::min(cap.envolupant.MinY, a.envolupant.MinY);
            cap.envolupant.MaxY = std::max(cap.envolupant.MaxY, a.envolupant.MaxY);
        }
    }
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n_arcs;
    std::vector<uint8_t> registres(size_t(MIDA_REGISTRE_ARC) * n_arcs), vertexs;
    for (uint32_t i = 0; i < n_arcs; i++) {
        if (offset > UINT32_MAX) {
            fclose(f);
            return MostraMissatgeErrorId(51, fitxer_arc), 1;
        }
        capa.arcs[i].OffsetPrimerVertex = uint32_t(offset);
        CodificaRegistreArc(&registres[size_t(MIDA_REGISTRE_ARC) * i], &capa.arcs[i]);
        for (const PUNT_2D &q : capa.vertexs[i]) {
            uint8_t b[16];
            octets::PosaF64(b, q.x);
            octets::PosaF64(b + 8, q.y);
            vertexs.insert(vertexs.end(), b, b + 16);
        }
        offset += 16ull * capa.vertexs[i].size();
    }
    std::vector<uint8_t> seccio_z;
    if (capa.te_z && !SeccioZGenLin(t, offset, &seccio_z)) {
        fclose(f);
        return MostraMissatgeErrorId(51, fitxer_arc), 1;
    }
    bool be = EscriuCapcaleraVector(f, &cap) == 0 && fwrite(registres.data(), 1, registres.size(), f) == registres.size() &&
              fwrite(vertexs.data(), 1, vertexs.size(), f) == vertexs.size() &&
              fwrite(seccio_z.data(), 1, seccio_z.size(), f) == seccio_z.size();
    be = fclose(f) == 0 && be;
    if (!be) return MostraMissatgeErrorId(40, fitxer_arc), 1;
    return 0;
}

// The arc table's bytes written beside, when there is a table.
int EscriuTaulaArcsGenLin(const EstatGeneralitzaArcs &t, EscripturaConjunta &escriptura)
{
    if (!t.t) return 0;
    FILE *ft = escriptura.Obre(t.taula.c_str());
    if (!ft) return MostraMissatgeErrorId(51, t.taula.c_str()), 1;
    bool bt = fwrite(t.bytes_taula.data(), 1, t.bytes_taula.size(), ft) == t.bytes_taula.size();
    bt = fclose(ft) == 0 && bt;
    if (!bt) return MostraMissatgeErrorId(40, t.taula.c_str()), 1;
    return 0;
}

// Each polygon's extent, perimeter and area follow its arcs: the change of the measures of its rings is
// added to what the file held; the polygon file written beside.
int EscriuPoligonsGenLin(EstatGeneralitzaArcs &t, EscripturaConjunta &escriptura)
{
    CapaPoligonsGenLin &pols = t.pols;
    const char *fitxer_pol = t.fitxer_pol;
    std::vector<uint8_t> nou = pols.bytes;
    const size_t inici = MIDA_CAPCALERA_VECTOR + size_t(MIDA_COSTATS_ARC) * t.n_arcs;
    for (size_t q = 0; q < pols.poligons.size(); q++) {
        double area0, long0, area1, long1;
        ENVOLUPANT env0, env1;
        MesuraPoligonGenLin(t.vertexs_originals, pols.llistes[q], &area0, &long0, &env0);
        MesuraPoligonGenLin(t.capa.vertexs, pols.llistes[q], &area1, &long1, &env1);
        REGISTRE_POLIGON reg = pols.poligons[q];
        reg.PERIMETRE += long1 - long0;
        reg.AREA += fabs(area1) - fabs(area0);
        if (!pols.llistes[q].empty()) reg.envolupant = env1;
        if (inici + MIDA_REGISTRE_POLIGON * (q + 1) > nou.size()) return MostraMissatgeErrorId(20, fitxer_pol), 1;
        CodificaRegistrePoligon(&nou[inici + MIDA_REGISTRE_POLIGON * q], &reg);
        pols.poligons[q] = reg;
    }
    FILE *fp = escriptura.Obre(fitxer_pol);
    if (!fp) return MostraMissatgeErrorId(51, fitxer_pol), 1;
    bool bp = fwrite(nou.data(), 1, nou.size(), fp) == nou.size();
    bp = fclose(fp) == 0 && bp;
    if (!bp) return MostraMissatgeErrorId(40, fitxer_pol), 1;
    return 0;
}

} // namespace

int GeneralitzaArcs(const char *fitxer_pol, const char *fitxer_arc, const OPCIONS_GENERALITZACIO *opcions)
{
    EstatGeneralitzaArcs t;
    t.o = *opcions;
    if (t.o.Suavitza) {
        if (t.o.MidaFinestra == 0) return MostraMissatgeErrorId(486, long(__LINE__), kModulGenLin), 1;
        PreparaPesosGenLin(&t.o, &t.pesos);
    }
    t.mode_pol = fitxer_pol && *fitxer_pol;
    t.fitxer_pol = fitxer_pol;
    t.fitxer_arc = fitxer_arc;
    if (ResolFitxersGenLin(t) || LlegeixCapaGenLin(t) || LlegeixTaulaArcsGenLin(t)) return 1;
    PreparaSistemaGenLin(t);
    t.n_arcs = uint32_t(t.capa.arcs.size());
    if (t.mode_pol) t.vertexs_originals = t.capa.vertexs;
    t.curt = t.o.AdmetLiniesCurtes ? 4 : 5;
    for (uint32_t i = 0; i < t.n_arcs; i++)
        if (GeneralitzaUnArcGenLin(t, i)) return 1;

    // The arc file and its table written beside and put in place as one.
    EscripturaConjunta escriptura(t.fitxer_arc);
    if (EscriuArcsGenLin(t, escriptura) || EscriuTaulaArcsGenLin(t, escriptura)) return 1;
    if (t.mode_pol && EscriuPoligonsGenLin(t, escriptura)) return 1;
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) return MostraMissatgeErrorId(51, fallat.c_str()), 1;
    // The polygon table's measures from the files now in place.
    if (t.mode_pol && ActualitzaCampsPoligons(fitxer_pol, int64_t(t.pols.poligons.size()), t.pols.poligons.data(), t.transf)) return 1;

    // The process in the layer's lineage.
    AfegeixProcesActualLlinatge(&t.md->llinatge, nullptr, nullptr, nullptr, nullptr, t.fitxer_md);
    if (EscriuMetadades(t.fitxer_md, t.md, 4)) return 1;
    return 0;
}

namespace {

// Kind 3: the polygon layer and its arc source copied to the destination, the copy generalised.
int GeneralitzaCopiaPoligons(const char *origen, const char *desti, const OPCIONS_GENERALITZACIO *opcions, int no_preguntis)
{
    const std::string origen_pol = ArrelGenLin(origen) + ".pol", desti_pol = ArrelGenLin(desti) + ".pol",
                      desti_arc = ArrelGenLin(desti) + ".arc";
    if (ComprovaFitxerLlegible(origen_pol.c_str(), 1)) return 1;
    if (EsMateixFitxer(origen_pol.c_str(), desti_pol.c_str(), 0, nullptr) == 1) return MostraMissatgeErrorId(87), 1;
    if (ComprovaFitxerEscrivible(desti_pol.c_str(), 1)) return 1;
    if (!no_preguntis && AccesFitxer(desti_pol.c_str(), 0) == 0 && !ConfirmaSobreescriure(desti_pol.c_str(), 2)) return 1;
    char font[MAX_PATH] = "";
    if (!DonaArcSourceDePol(font, origen_pol.c_str()) || !*font) return 1;
    // The arc source is copied as the destination's, and the polygon layer beside it names it.
    if (CopiaFitxersArcNod(desti_arc.c_str(), font, OpcionsCopiaArcNodGenLin(font)) ||
        AssignaCiclatAArc(desti_arc.c_str(), desti_pol.c_str()))
        return MostraMissatgeErrorId(51, desti_arc.c_str()), 1;
    const std::string origen_dbf = ArrelGenLin(origen) + "P.dbf", desti_dbf = ArrelGenLin(desti) + "P.dbf";
    if (CopiaFitxer(origen_pol.c_str(), desti_pol.c_str(), 1) != 0 || CopiaFitxer(origen_dbf.c_str(), desti_dbf.c_str(), 1) != 0)
        return MostraMissatgeErrorId(51, desti_pol.c_str()), 1;
    METADADES_CAPA *md = nullptr;
    if ((LlegeixMetadades(origen_pol.c_str(), &md, nullptr, 0) & MD_ERROR) || !md) {
        AlliberaMetadades(md);
        return 1;
    }
    CopiaCadenaAcotada(md->VisioGeneral.AspectesTecnics.ArcSource, desti_arc.c_str(), MIDA_CAMI_MD);
    md->VisioGeneral.AspectesTecnics.MarcaArcSource = 0;
    if (md->taula.descriptor && md->taula.TipusBD == BD_DBF)
        CopiaCadenaAcotada(static_cast<BDXP *>(md->taula.descriptor)->NomFitxer, desti_dbf.c_str(), MAX_PATH);
    const int escrit = EscriuMetadades(desti_pol.c_str(), md, 2048);
    AlliberaMetadades(md);
    if (escrit) return 1;
    const int r = GeneralitzaArcs(desti_pol.c_str(), nullptr, opcions);
    CopiaSimbolitzacioRel((ArrelGenLin(desti) + "P.rel").c_str(), (ArrelGenLin(origen) + "P.rel").c_str(), 0, 0, 0);
    return r;
}

// An IDRISI vector file: its lines made an arc layer, or its polygons a polygon layer, at the destination,
// which is then generalised in place.
int GeneralitzaVecIdrisi(const char *origen, const char *desti, const OPCIONS_GENERALITZACIO *opcions, int no_preguntis)
{
    if (ComprovaFitxerLlegible(origen, 1)) return 1;
    DOC_VECTOR *doc = LlegeixDocVector((ArrelGenLin(origen) + ".dvc").c_str(), ".vec", 0);
    if (!doc) return MostraMissatgeErrorId(4), 1;
    std::string objecte = doc->TipusObjecte;
    AlliberaDocVector(doc);
    for (char &c : objecte) c = char(tolower((unsigned char)c));
    const bool poligons = objecte == "polygon";
    if (!poligons && objecte != "line") return MostraMissatgeErrorId(128, origen), 1;
    const std::string sortida = ArrelGenLin(desti) + (poligons ? ".pol" : ".arc");
    if (ComprovaFitxerEscrivible(sortida.c_str(), 1)) return 1;
    if (!no_preguntis && AccesFitxer(sortida.c_str(), 0) == 0 && !ConfirmaSobreescriure(sortida.c_str(), 2)) return 1;
    const char *entrades[] = {origen};
    if (EstructuraCapesVectorials(sortida.c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, 0, 0)) return 1;
    return poligons ? GeneralitzaArcs(sortida.c_str(), nullptr, opcions) : GeneralitzaArcs(nullptr, sortida.c_str(), opcions);
}

} // namespace

int GeneralitzaCapa(const char *origen, const char *desti, const OPCIONS_GENERALITZACIO *opcions, int tipus,
                    int no_preguntis)
{
    if (tipus == 0) {
        const std::string e = DonaExtensioMinuscules(origen);
        if (e == "arc") tipus = 1;
        else if (e.empty() || e == "pol") tipus = 3;
        else if (e == "vec") return GeneralitzaVecIdrisi(origen, desti, opcions, no_preguntis);
        else return MostraMissatgeErrorId(487), 1;
    }
    if (tipus == GENERALITZA_POLIGONS_MATEIXA) return GeneralitzaArcs((ArrelGenLin(desti) + ".pol").c_str(), nullptr, opcions);
    if (tipus == GENERALITZA_POLIGONS_COPIA) return GeneralitzaCopiaPoligons(origen, desti, opcions, no_preguntis);
    const std::string desti_arc = ArrelGenLin(desti) + ".arc";
    if (tipus == 2) return GeneralitzaArcs(nullptr, desti_arc.c_str(), opcions);
    if (tipus != 1) return MostraMissatgeErrorId(487), 1;
    const std::string origen_arc = ArrelGenLin(origen) + ".arc";
    if (ComprovaFitxerLlegible(origen_arc.c_str(), 1)) return 1;
    // The source is never written: a destination that is the source is refused.
    if (EsMateixFitxer(origen_arc.c_str(), desti_arc.c_str(), 0, nullptr) == 1) return MostraMissatgeErrorId(87), 1;
    if (ComprovaFitxerEscrivible(desti_arc.c_str(), 1)) return 1;
    if (!no_preguntis && AccesFitxer(desti_arc.c_str(), 0) == 0 && !ConfirmaSobreescriure(desti_arc.c_str(), 2)) return 1;
    if (CopiaFitxersArcNod(desti_arc.c_str(), origen_arc.c_str(), OpcionsCopiaArcNodGenLin(origen_arc)))
        return MostraMissatgeErrorId(51, desti_arc.c_str()), 1;
    const int r = GeneralitzaArcs(nullptr, desti_arc.c_str(), opcions);
    CopiaSimbolitzacioRel((ArrelGenLin(desti) + "A.rel").c_str(), (ArrelGenLin(origen) + "A.rel").c_str(), 0, 0, 0);
    return r;
}

int GeneralitzaPoligonsAmbTolerancia(const char *capa, double tolerancia, uint32_t opcions)
{
    double pesos[5] = {0.02, 0.08, 0.8, 0.08, 0.02};
    OPCIONS_GENERALITZACIO o{};
    o.Suavitza = 1;
    o.ToleranciaDesplacament = tolerancia;
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = tolerancia;
    o.Opcions = opcions;
    o.TipusPesos = PESOS_DONATS;
    o.Pesos = pesos;
    o.MidaFinestra = 5;
    return GeneralitzaCapa(capa, capa, &o, 4, 1);
}
