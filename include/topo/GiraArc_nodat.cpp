// Noding a new line against the existing arcs. Each segment of the line in turn is compared with every
// segment of the arcs whose envelopes it meets, the layer as it then stands (the line's own earlier pieces
// included, so that its crossings with itself become nodes as well): where an arc's segment crosses or
// touches it, or an end of one lies on the other within the layer's tolerance, the arc is split there and
// the segment cut there; where the two run along each other the stretch is covered and gives the arc the
// line's records instead of a new arc. The nodes that only the cutting of the line made, left with two
// arcs of the line, are joined away at the end, so that the line adds the same topology whether it comes
// whole or in pieces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "vector/LibTop.h"

namespace {

// The squared distance from p to segment a-b, and the parameter of the nearest point (0 at a, 1 at b).
double Distancia2Nodat(const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b, double *t)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double u = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    if (t) *t = u;
    const double qx = a.x + u * dx - p.x, qy = a.y + u * dy - p.y;
    return qx * qx + qy * qy;
}

bool ProperNodat(const PUNT_2D &a, const PUNT_2D &b, double tol)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

bool LlegeixVertexsNodat(CONJUNT_FITXERS_VECTOR *c, const REGISTRE_ARC &r, std::vector<PUNT_2D> *v)
{
    std::vector<uint8_t> b(16ull * r.N_VERTEXS);
    if (!LlegeixAGiraArc(c->Arc.Fitxer, r.OffsetPrimerVertex, b.data(), b.size(), c->Arc.NomFitxer)) return false;
    v->resize(r.N_VERTEXS);
    for (uint32_t k = 0; k < r.N_VERTEXS; k++) (*v)[k] = {libtop::F64(&b[16ull * k]), libtop::F64(&b[16ull * k + 8])};
    return true;
}

struct ObertNodat {
    CONJUNT_FITXERS_VECTOR *c;
    PETICIO_OBERTURA p;
    bool ok;
    ObertNodat(CONJUNT_FITXERS_VECTOR *cj, const ESTRUCTURA_TOPOLOGICA *e) : c(cj)
    {
        InicialitzaPeticioObertura(&p);
        ok = ObreConjuntFitxersVector(c, e, &p) == 0;
    }
    ~ObertNodat()
    {
        if (ok) TancaConjuntFitxersVector(c, &p);
    }
};

// The places where segment a-b meets the existing arcs, the splits that they ask for, and the covered
// parameter intervals. a and b may take an existing vertex's place.
bool CercaTallsNodat(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, PUNT_2D *a, PUNT_2D *b, double tol,
                     NODAT_SEGMENT *r)
{
    std::vector<PUNT_2D> v;
    for (uint32_t u = 0; u < e->NArcs; u++) {
        const ENVOLUPANT &en = e->Arcs[u].envolupant;
        if (std::fmin(a->x, b->x) - tol > en.MaxX || en.MinX - tol > std::fmax(a->x, b->x) || std::fmin(a->y, b->y) - tol > en.MaxY ||
            en.MinY - tol > std::fmax(a->y, b->y))
            continue;
        if (!LlegeixVertexsNodat(c, e->Arcs[u], &v)) return false;
        const uint32_t nv = uint32_t(v.size());
        int canvi;
        for (uint32_t j = 0; j + 1 < nv; j++) TractaSegmentArcExistent(a, b, v.data(), nv, j, u, tol, &canvi, r);
    }
    return true;
}

} // namespace

int TractaSegmentArcExistent(PUNT_2D *a, PUNT_2D *b, const PUNT_2D *v, uint32_t nv, uint32_t j, uint32_t u, double tol,
                             int *canvi, NODAT_SEGMENT *r)
{
    *canvi = 0;
    const PUNT_2D ea = v[j], eb = v[j + 1];
    if (std::fmin(a->x, b->x) - tol > std::fmax(ea.x, eb.x) || std::fmin(ea.x, eb.x) - tol > std::fmax(a->x, b->x) ||
        std::fmin(a->y, b->y) - tol > std::fmax(ea.y, eb.y) || std::fmin(ea.y, eb.y) - tol > std::fmax(a->y, b->y))
        return 2;
    *canvi = TractaInterseccioSegments(a, b, v, nv, j, u, tol, r) == 1;
    return 0;
}

int TractaInterseccioSegments(PUNT_2D *a, PUNT_2D *b, const PUNT_2D *v, uint32_t nv, uint32_t j, uint32_t u, double tol,
                              NODAT_SEGMENT *r)
{
    const double tol2 = tol * tol;
    const PUNT_2D ea = v[j], eb = v[j + 1];
    const size_t talls_abans = r->talls.size();
    std::vector<PUNT_LINIA_NODAT> aqui;
    // An existing vertex on the new segment: the line is cut there, the arc split there when it is an inner
    // vertex. A new end at an existing vertex takes its place.
    for (uint32_t k : {j, j + 1}) {
        double t;
        if (Distancia2Nodat(v[k], *a, *b, &t) > tol2) continue;
        if (ProperNodat(v[k], *a, tol)) *a = v[k], t = 0;
        else if (ProperNodat(v[k], *b, tol)) *b = v[k], t = 1;
        aqui.push_back({t, v[k], true});
        if (k > 0 && k + 1 < nv) r->talls.push_back({u, k, 0, v[k]});
    }
    // An end of the new segment inside the existing one.
    for (int q = 0; q < 2; q++) {
        PUNT_2D &p = q ? *b : *a;
        double s;
        if (ProperNodat(p, ea, tol) || ProperNodat(p, eb, tol) || Distancia2Nodat(p, ea, eb, &s) > tol2) continue;
        aqui.push_back({double(q), p, false});
        r->talls.push_back({u, j, s, p});
    }
    // Along each other: the existing segment's ends on the new segment's line (the overlap may be partial).
    const double lx = b->x - a->x, ly = b->y - a->y, l = std::hypot(lx, ly);
    const auto ALaRecta = [&](const PUNT_2D &p) { return l > 0 && std::fabs((p.x - a->x) * ly - (p.y - a->y) * lx) / l <= tol; };
    const bool colineals = ALaRecta(ea) && ALaRecta(eb);
    if (aqui.empty()) {
        // A proper crossing.
        const double dax = b->x - a->x, day = b->y - a->y, dex = eb.x - ea.x, dey = eb.y - ea.y;
        const double d = dax * dey - day * dex;
        if (d == 0) return 2;
        const double t = ((ea.x - a->x) * dey - (ea.y - a->y) * dex) / d;
        const double s = ((ea.x - a->x) * day - (ea.y - a->y) * dax) / d;
        if (!(t > 0 && t < 1 && s > 0 && s < 1)) return 2;
        const PUNT_2D p{ea.x + s * dex, ea.y + s * dey};
        aqui.push_back({t, p, false});
        r->talls.push_back({u, j, s, p});
    } else if (colineals && aqui.size() >= 2) {
        double t0 = 1, t1 = 0;
        for (const PUNT_LINIA_NODAT &x : aqui) t0 = std::fmin(t0, x.t), t1 = std::fmax(t1, x.t);
        if (t1 > t0) r->coberts.emplace_back(t0, t1);
    }
    r->punts.insert(r->punts.end(), aqui.begin(), aqui.end());
    return r->talls.size() > talls_abans ? 1 : 2;
}

int SonSegmentsParallels(const PUNT_2D *a, const PUNT_2D *b, const PUNT_2D *c, const PUNT_2D *d)
{
    if (std::fabs(a->y - b->y) <= 1e-5 && std::fabs(c->y - d->y) <= 1e-5) return 1;
    if (std::fabs(a->x - b->x) <= 1e-5 && std::fabs(c->x - d->x) <= 1e-5) return 1;
    return std::fabs((b->y - a->y) * (d->x - c->x) - (d->y - c->y) * (b->x - a->x)) <= 1e-8;
}

int EsAlineatMesProperAlPrimer(const PUNT_2D *p1, const PUNT_2D *p2, const PUNT_2D *p3)
{
    if (!SonSegmentsParallels(p1, p2, p2, p3)) return 0;
    const bool per_y = std::fabs(p1->x - p2->x) <= 1e-5;
    const double d1 = per_y ? std::fabs(p3->y - p1->y) : std::fabs(p3->x - p1->x);
    const double d2 = per_y ? std::fabs(p3->y - p2->y) : std::fabs(p3->x - p2->x);
    return std::fabs(d1 - d2) > 1e-5 && d1 < d2;
}

int TallaArcEnPunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, const PUNT_2D *p, BDXP *taula_pol, BDXP *taula_arcs,
                   const TRANSFORMACIO_COORD *transformacio, ESTRUCTURA_TOPOLOGICA *e, uint32_t *node)
{
    if (!e || a >= e->NArcs) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    std::vector<PUNT_2D> v;
    double tol;
    {
        ObertNodat o(c, e);
        if (!o.ok) return 1;
        tol = ToleranciaNodeGiraArc(c);
        if (!LlegeixVertexsNodat(c, e->Arcs[a], &v)) return 1;
    }
    const uint32_t nv = uint32_t(v.size());
    if (ProperNodat(*p, v.front(), tol) || ProperNodat(*p, v.back(), tol)) return 2;
    for (uint32_t k = 1; k + 1 < nv; k++)
        if (ProperNodat(*p, v[k], tol)) {
            if (ParteixArcConjunt(c, a, k, nullptr, taula_pol, taula_arcs, 0, nullptr, -1, transformacio, nullptr, nullptr, nullptr, e, nullptr))
                return 1;
            if (node) *node = e->NNodes - 1;
            return 0;
        }
    for (uint32_t j = 0; j + 1 < nv; j++) {
        double t;
        if (Distancia2Nodat(*p, v[j], v[j + 1], &t) <= tol * tol) {
            // The cut goes on the segment, at the point's foot.
            const PUNT_2D q{v[j].x + t * (v[j + 1].x - v[j].x), v[j].y + t * (v[j + 1].y - v[j].y)};
            if (ParteixArcConjunt(c, a, j, &q, taula_pol, taula_arcs, 0, nullptr, -1, transformacio, nullptr, nullptr, nullptr, e, nullptr))
                return 1;
            if (node) *node = e->NNodes - 1;
            return 0;
        }
    }
    return 2;
}

int AfegeixLiniaAmbInterseccions(CONJUNT_FITXERS_VECTOR *c, double *z, int32_t n_z, BDXP *taula_pol, BDXP *taula_arcs,
                                 uint32_t n_registres, char **registres, const TRANSFORMACIO_COORD *transformacio,
                                 COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol,
                                 ESTRUCTURA_TOPOLOGICA *e, LLISTA_VERTEXS_LINIA *linia, LLISTA_ENTERS *candidats,
                                 const uint8_t *opcions, uint32_t extra)
{
    if (!e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    ObertNodat o(c, e);
    if (!o.ok) return 1;
    const double tol = ToleranciaNodeGiraArc(c);
    const uint32_t nodes_abans = e->NNodes;
    // The pieces are plain insertions that join nothing by themselves.
    uint8_t op_peca[3] = {0, 0, 0};
    if (opcions) memcpy(op_peca, opcions, 3);
    op_peca[0] &= uint8_t(~OPCIO0_INTERSECCIONS);
    op_peca[1] |= OPCIO2_INSEREIX_ARC;
    const uint32_t cz = n_z > 0 && z ? uint32_t(n_z) : 0;
    std::vector<double> zs(size_t(2) * cz);
    for (uint32_t i = 0; i + 1 < linia->NVertexs; i++) {
        PUNT_2D a = linia->Vertexs[i], b = linia->Vertexs[i + 1];
        if (ProperNodat(a, b, tol)) continue;
        NODAT_SEGMENT nodat;
        if (!CercaTallsNodat(c, e, &a, &b, tol, &nodat)) return 1;
        std::vector<PUNT_LINIA_NODAT> &punts = nodat.punts;
        std::vector<TALL_ARC_NODAT> &talls = nodat.talls;
        const std::vector<std::pair<double, double>> &coberts = nodat.coberts;
        linia->Vertexs[i] = a;
        linia->Vertexs[i + 1] = b;
        // The splits of each arc from its far end back, so that every place still lies on the arc kept.
        std::sort(talls.begin(), talls.end(), [](const TALL_ARC_NODAT &x, const TALL_ARC_NODAT &y) {
            if (x.arc != y.arc) return x.arc < y.arc;
            return x.v + x.s > y.v + y.s;
        });
        for (size_t k = 0; k < talls.size(); k++) {
            const TALL_ARC_NODAT &t = talls[k];
            if (k && talls[k - 1].arc == t.arc && ProperNodat(talls[k - 1].p, t.p, tol)) continue;
            const int r = ParteixArcConjunt(c, t.arc, t.v, t.s > 0 ? &t.p : nullptr, taula_pol, taula_arcs, 0, nullptr, -1, transformacio,
                                            nullptr, nullptr, nullptr, e, nullptr);
            if (r) return 1;
        }
        // The segment's places in order along it, each once.
        punts.push_back({0, a, true});
        punts.push_back({1, b, true});
        std::sort(punts.begin(), punts.end(), [](const PUNT_LINIA_NODAT &x, const PUNT_LINIA_NODAT &y) { return x.t < y.t; });
        std::vector<PUNT_LINIA_NODAT> ordre;
        for (const PUNT_LINIA_NODAT &x : punts) {
            if (!ordre.empty() && ProperNodat(ordre.back().p, x.p, tol)) {
                if (x.existent && !ordre.back().existent) ordre.back().p = x.p;
                continue;
            }
            ordre.push_back(x);
        }
        ordre.front().p = a;
        if (ordre.size() > 1) ordre.back().p = b;
        for (size_t k = 0; k + 1 < ordre.size(); k++) {
            PUNT_2D peca[2] = {ordre[k].p, ordre[k + 1].p};
            // Values per vertex: the piece's ends take them along the segment, each value between the
            // segment's own two (a value missing at either end is missing).
            double *z_peca = z;
            if (cz) {
                for (uint32_t q = 0; q < cz; q++)
                    for (int x = 0; x < 2; x++) {
                        const double za = z[size_t(i) * cz + q], zb = z[size_t(i + 1) * cz + q], t = ordre[k + x].t;
                        zs[size_t(x) * cz + q] = za == VALOR_Z_NUL || zb == VALOR_Z_NUL ? VALOR_Z_NUL : za + t * (zb - za);
                    }
                z_peca = zs.data();
            }
            const double mig = (ordre[k].t + ordre[k + 1].t) / 2;
            bool cobert = false;
            for (const auto &[t0, t1] : coberts) cobert = cobert || (mig > t0 && mig < t1);
            if (cobert) {
                if (AfegeixRegistresArcsCoincidents(c, peca, 2, taula_arcs, n_registres, registres, transformacio, e)) return 1;
            } else if (AfegeixArcConjunt(c, peca, 2, -1, -1, z_peca, n_z, taula_pol, taula_arcs, n_registres, registres, transformacio,
                                         copies_arcs, n_copies_arcs, copies_pol, e, op_peca, 1, nullptr, nullptr, extra))
                return 1;
            for (PUNT_2D &p : peca) {
                const uint32_t j = DonaNodeEnPunt(c, &p, e);
                if (j < e->NNodes && candidats && AfegeixEnterLlistaEnters(candidats, j)) return 1;
            }
        }
    }
    // The nodes that only the cutting made, left with two arcs, go again.
    LLISTA_ENTERS artefactes;
    InicialitzaLlistaEnters(&artefactes);
    for (uint32_t j = nodes_abans; j < e->NNodes; j++)
        if (e->Nodes[j].TIPUS_NODE == NODE_LINIA && AfegeixEnterLlistaEnters(&artefactes, j)) {
            AlliberaLlistaEnters(&artefactes);
            return 1;
        }
    const uint32_t abans = e->NNodes;
    const int r = UneixArcsPerPseudonodes(c, taula_pol, taula_arcs, transformacio, copies_arcs, n_copies_arcs, copies_pol, e, &artefactes,
                                          nullptr, extra);
    AlliberaLlistaEnters(&artefactes);
    if (r) return 1;
    // The joins renumbered the nodes above those they removed: the candidates follow, and the removed go.
    if (candidats && abans != e->NNodes) {
        LLISTA_ENTERS nous;
        InicialitzaLlistaEnters(&nous);
        for (uint32_t i = 0; i < candidats->NValors; i++)
            if (candidats->Valors[i] < nodes_abans && AfegeixEnterLlistaEnters(&nous, candidats->Valors[i])) {
                AlliberaLlistaEnters(&nous);
                return 1;
            }
        AlliberaLlistaEnters(candidats);
        *candidats = nous;
    }
    return 0;
}
