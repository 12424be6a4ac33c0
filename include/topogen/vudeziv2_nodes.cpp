// Receptor nodes made on the nearest arc for the proximity transfer.
#include "topogen/vudeziv2_nodes.h"

#include <cmath>
#include <cstdio>

#include "compat/octets.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "topo/GiraArc.h"

// Finds the place on a set of arcs nearest to a point and splits the arc there. Obre must succeed
// first: it reads the structure into e and a copy of each arc's vertices into vertexs, indexed by
// arc number. VertexProper and PeuProper search only that copy and fill a place, which the caller
// hands to Talla. Talla has TallaArcEnPunt change the set, then rereads the split arc and the
// appended one, so that later searches see the arcs as they now are. The destructor releases e.
ArcsNodesNousTransferencia::~ArcsNodesNousTransferencia()
{
    AlliberaEstructuraTopologica(&e);
}

int ArcsNodesNousTransferencia::Obre(const char *arrel)
{
    nom_arc = std::string(arrel) + ".arc";
    // This open is only a probe: it tells a file that cannot be opened, result 1, from one whose
    // structure cannot be read, result 9.
    FILE *f = ObreFitxer(nom_arc.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom_arc.c_str());
        return 1;
    }
    fclose(f);
    if (ObreILlegeixEstructuraTopologica(nullptr, nullptr, nom_arc.c_str(), nullptr, nullptr, &e) != 0) return 9;
    InicialitzaConjuntFitxersVector(&c, nullptr, nom_arc.c_str(), nullptr);
    obert = true;
    vertexs.assign(e.NArcs, {});
    for (uint32_t a = 0; a < e.NArcs; a++)
        if (!LlegeixArc(a)) return 9;
    return 0;
}

bool ArcsNodesNousTransferencia::LlegeixArc(uint32_t a)
{
    const REGISTRE_ARC &r = e.Arcs[a];
    FILE *f = ObreFitxer(nom_arc.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom_arc.c_str());
        return false;
    }
    // The count bounds nothing until the file is seen to hold those vertices.
    long long mida = -1;
    if (fseek(f, 0, SEEK_END) == 0) mida = ftell(f);
    std::vector<uint8_t> b(16ull * r.N_VERTEXS);
    const bool ok = mida >= 0 && uint64_t(r.OffsetPrimerVertex) + b.size() <= uint64_t(mida) &&
                    fseek(f, long(r.OffsetPrimerVertex), SEEK_SET) == 0 &&
                    (b.empty() || fread(b.data(), 16, r.N_VERTEXS, f) == r.N_VERTEXS);
    fclose(f);
    if (!ok) {
        MostraMissatgeErrorId(20, nom_arc.c_str());
        return false;
    }
    if (vertexs.size() <= a) vertexs.resize(a + 1);
    std::vector<PUNT_2D> &v = vertexs[a];
    v.resize(r.N_VERTEXS);
    for (uint32_t k = 0; k < r.N_VERTEXS; k++) v[k] = PUNT_2D{octets::F64(&b[16ull * k]), octets::F64(&b[16ull * k + 8])};
    return true;
}

bool ArcsNodesNousTransferencia::VertexProper(const PUNT_2D &p, double fins, double maxima, LLOC_NODE_NOU_TRANSFERENCIA *l) const
{
    bool trobat = false;
    double millor = fins;
    for (uint32_t a = 0; a < vertexs.size(); a++) {
        const std::vector<PUNT_2D> &v = vertexs[a];
        // Both ends are left out because they are nodes already; written as k + 1, the test also
        // holds for an empty arc, where size() - 1 would wrap.
        for (uint32_t k = 1; k + 1 < v.size(); k++) {
            const double d = std::hypot(v[k].x - p.x, v[k].y - p.y);
            // The limit fins is exclusive and maxima inclusive; among equal distances the first
            // vertex met stays.
            if (d < millor && d <= maxima) {
                millor = d;
                *l = LLOC_NODE_NOU_TRANSFERENCIA{a, k, v[k], d};
                trobat = true;
            }
        }
    }
    return trobat;
}

bool ArcsNodesNousTransferencia::PeuProper(const PUNT_2D &p, double maxima, LLOC_NODE_NOU_TRANSFERENCIA *l) const
{
    bool trobat = false;
    double millor = maxima;
    for (uint32_t a = 0; a < vertexs.size(); a++) {
        const std::vector<PUNT_2D> &v = vertexs[a];
        for (uint32_t j = 0; j + 1 < v.size(); j++) {
            const double dx = v[j + 1].x - v[j].x, dy = v[j + 1].y - v[j].y, l2 = dx * dx + dy * dy;
            if (l2 <= 0) continue;
            // Only a foot strictly inside the segment: its ends are nodes or inner vertices, tried before.
            const double t = ((p.x - v[j].x) * dx + (p.y - v[j].y) * dy) / l2;
            // In this negated form a t that is not a number is skipped as well.
            if (!(t > 0 && t < 1)) continue;
            const PUNT_2D q{v[j].x + t * dx, v[j].y + t * dy};
            const double d = std::hypot(q.x - p.x, q.y - p.y);
            // Unlike in VertexProper, equality passes, so a foot exactly at maxima is accepted and
            // the last of several equal ones wins.
            if (d <= millor) {
                millor = d;
                *l = LLOC_NODE_NOU_TRANSFERENCIA{a, j, q, d};
                trobat = true;
            }
        }
    }
    return trobat;
}

int ArcsNodesNousTransferencia::Talla(const LLOC_NODE_NOU_TRANSFERENCIA &l, uint32_t *node)
{
    if (!obert || l.Arc >= e.NArcs) {
        MostraMissatgeErrorId(7109);
        return 9;
    }
    const uint32_t arcs_abans = e.NArcs;
    const int r = TallaArcEnPunt(&c, l.Arc, &l.Punt, nullptr, nullptr, nullptr, &e, node);
    // Result 2 goes back without a message and without rereading, so the caller can try another
    // place.
    if (r == 2) return 2;
    // The split arc and the new one, as they now lie in the file.
    if (r != 0 || e.NArcs != arcs_abans + 1 || !LlegeixArc(l.Arc) || !LlegeixArc(e.NArcs - 1)) {
        MostraMissatgeErrorId(7109);
        return 9;
    }
    return 0;
}
