// The arcs of a saved selection: arcs read from a file image with their vertices, the same-arc rule, and
// the finish of an arc save: the node layer rebuilt from the arc ends, the arc and node files, the nodes in
// the arc table and the node table.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "general/missatge.h"
#include "general/stb.h"

bool ArcsIgualsSel(const ArcSel &a, const ArcSel &b)
{
    return SonObjectesIguals(&a.r, &b.r, a.v.data(), b.v.data(), ExtensioSelArc) == 1;
}

// The vertices of an arc record in a file image; false when they lie beyond it.
bool VertexsArcSel(const std::string &b, const REGISTRE_ARC &r, std::vector<PUNT_2D> *v)
{
    if (uint64_t(r.OffsetPrimerVertex) + 16ull * r.N_VERTEXS > b.size() || r.N_VERTEXS == 0) return false;
    v->resize(r.N_VERTEXS);
    for (uint32_t i = 0; i < r.N_VERTEXS; i++) {
        (*v)[i].x = SelF64(b, r.OffsetPrimerVertex + 16ull * i);
        (*v)[i].y = SelF64(b, r.OffsetPrimerVertex + 16ull * i + 8);
    }
    return true;
}
// Arc i of the n of an arc file's image, with its vertices.
bool LlegeixArcImatgeSel(const std::string &b, uint32_t n, uint32_t i, ArcSel *a, int origen)
{
    if (i >= n || MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n > b.size()) return false;
    DescodificaRegistreArc(&a->r, reinterpret_cast<const uint8_t *>(b.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i);
    a->origen = origen;
    a->nou = -1;
    return VertexsArcSel(b, a->r, &a->v);
}
bool LlegeixArcsImatgeSel(const std::string &b, uint32_t n, std::vector<ArcSel> *arcs, int origen)
{
    if (MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n > b.size()) return false;
    arcs->resize(n);
    for (uint32_t i = 0; i < n; i++)
        if (!LlegeixArcImatgeSel(b, n, i, &(*arcs)[i], origen)) return false;
    return true;
}

// ---- Arcs and nodes of a saved selection ----

namespace {

// The records of a table by ID_GRAFIC, for identifiers below a limit: those of id are
// registres[inici[id]] to registres[inici[id + 1]], in table order.
struct IndexIdSel {
    std::vector<uint32_t> inici, registres;
    void Construeix(const TaulaSel &t, const CampSel &id, uint32_t limit)
    {
        std::vector<int64_t> ids(t.n);
        inici.assign(size_t(limit) + 2, 0);
        for (uint32_t i = 0; i < t.n; i++) {
            ids[i] = LlegeixNombreSel(RegistreTaulaSel(t, i), id);
            if (ids[i] >= 0 && ids[i] < int64_t(limit)) inici[size_t(ids[i]) + 2]++;
        }
        for (size_t k = 2; k < inici.size(); k++) inici[k] += inici[k - 1];
        registres.resize(inici.back());
        for (uint32_t i = 0; i < t.n; i++)
            if (ids[i] >= 0 && ids[i] < int64_t(limit)) registres[inici[size_t(ids[i]) + 1]++] = i;
    }
    size_t Primer(uint32_t id) const { return id + 1 < inici.size() ? inici[id] : 0; }
    size_t Final(uint32_t id) const { return id + 1 < inici.size() ? inici[size_t(id) + 1] : 0; }
};

// An arc end: its position and old node, whose arc (0 a previous one, 1 from the source) and which new arc.
struct ExtremNodeSel {
    EXTREM_ARC e;
    int origen;
    uint32_t arc;
};
// The ends at one position, one new node: its origin and old number come from its ends, previous arcs first.
struct GrupNodeSel {
    int origen;
    uint32_t vell;
    std::vector<uint32_t> extrems;
};
// The nodes of the saved arcs as they are rebuilt.
struct NodesSel {
    std::vector<ExtremNodeSel> ex; // two a new arc, its first end first
    std::vector<GrupNodeSel> grups;
    ENVOLUPANT env_extrems = EnvolupantBuitSel();
    std::vector<uint8_t> tipus;
    std::vector<uint16_t> n_arcs_node;
};

// Nodes: every arc end, grouped by exact position, numbered in ascending order of the old numbers with the
// destination's previous nodes before the source's.
//
// In append mode the rows carry node numbers of two files: nodes are told apart by position, not by number,
// so that a previous arc and a source arc ending at one point share one node, and two different nodes never
// merge because their old numbers happen to agree.
void AgrupaExtremsSel(EstatDesaSel *e, NodesSel *n)
{
    const uint32_t na = uint32_t(e->arcs_nous.size());
    std::vector<ExtremNodeSel> &ex = n->ex;
    ex.reserve(2 * size_t(na));
    for (uint32_t i = 0; i < na; i++) {
        const ArcSel &a = e->arcs_nous[i];
        ex.push_back({{a.v.front().x, a.v.front().y, EXTREM_INICIAL, i, a.r.NODE_INI}, a.origen, i});
        ex.push_back({{a.v.back().x, a.v.back().y, EXTREM_FINAL, i, a.r.NODE_FI}, a.origen, i});
        AmpliaEnvolupantSel(&e->env, a.r.envolupant);
        AmpliaEnvolupantSel(&n->env_extrems, a.v.front().x, a.v.front().y);
        AmpliaEnvolupantSel(&n->env_extrems, a.v.back().x, a.v.back().y);
    }
    std::vector<uint32_t> ordre(ex.size());
    for (uint32_t i = 0; i < ordre.size(); i++) ordre[i] = i;
    std::sort(ordre.begin(), ordre.end(), [&](uint32_t p, uint32_t q) {
        const int r = ComparaExtremsArcXY(&ex[p].e, &ex[q].e);
        return r ? r < 0 : p < q;
    });
    std::vector<GrupNodeSel> &grups = n->grups;
    for (size_t k = 0; k < ordre.size(); k++) {
        const ExtremNodeSel &x = ex[ordre[k]];
        if (k == 0 || ComparaExtremsArcXY(&x.e, &ex[ordre[k - 1]].e) != 0) grups.push_back({x.origen, uint32_t(x.e.node), {}});
        GrupNodeSel &g = grups.back();
        const uint32_t vell = x.e.node; // a packed member, copied
        if (std::make_pair(x.origen, vell) < std::make_pair(g.origen, g.vell)) {
            g.origen = x.origen;
            g.vell = vell;
        }
        g.extrems.push_back(ordre[k]);
    }
    std::stable_sort(grups.begin(), grups.end(), [](const GrupNodeSel &p, const GrupNodeSel &q) {
        return std::make_pair(p.origen, p.vell) < std::make_pair(q.origen, q.vell);
    });
}

// The node file: a record for each group with its type and its distinct arcs, each list on a multiple of 8;
// the new arcs take their new nodes. 0 done; 1 after the message.
int FesFitxerNodesSel(EstatDesaSel *e, NodesSel *n, uint8_t flags_origen, std::string *nod)
{
    const uint32_t m = uint32_t(n->grups.size());
    *nod = FesCapcaleraSel("NOD", uint8_t((flags_origen | VEC_DECIDIT_ESTRUCTURA) & ~VEC_3D), n->env_extrems, m);
    std::string llistes;
    n->tipus.assign(m, 0);
    n->n_arcs_node.assign(m, 0);
    const uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + 8ull * m;
    for (uint32_t g = 0; g < m; g++) {
        std::vector<uint32_t> files;
        for (uint32_t k : n->grups[g].extrems) files.push_back(n->ex[k].arc);
        std::sort(files.begin(), files.end());
        std::vector<uint32_t> distints;
        for (size_t k = 0; k < files.size(); k++)
            if (k == 0 || files[k] != files[k - 1]) distints.push_back(files[k]);
        const size_t ne = files.size(), nd = distints.size();
        uint8_t t;
        if (ne > 2) t = NODE_TIPIC;
        else if (ne == 2 && nd == 2) t = NODE_LINIA;
        else if (ne == 2 && nd == 1) t = NODE_ANELL;
        else if (ne == 1) t = NODE_FINAL;
        else {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
        if (nd > 0xFFFF) {
            ErrorInternVecsele(__LINE__);
            return 1;
        }
        n->tipus[g] = t;
        n->n_arcs_node[g] = uint16_t(nd);
        REGISTRE_NODE rn{};
        rn.ARCS_A_NOD = uint16_t(nd);
        rn.TIPUS_NODE = t;
        rn.OffsetLlistaArcs = uint32_t(inici_llistes + llistes.size());
        uint8_t buf[MIDA_REGISTRE_NODE];
        CodificaRegistreNode(buf, &rn);
        nod->append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_NODE);
        for (uint32_t d : distints) SelAfegeixU32(&llistes, d);
        llistes.append((8 - llistes.size() % 8) % 8, '\0');
        for (uint32_t k : n->grups[g].extrems) {
            // The first end of an arc is its initial node; a closed arc has both ends here.
            if (k % 2 == 0) e->arcs_nous[n->ex[k].arc].r.NODE_INI = g;
            else e->arcs_nous[n->ex[k].arc].r.NODE_FI = g;
        }
    }
    if (inici_llistes + llistes.size() > UINT32_MAX) {
        MostraMissatgeErrorId(64, (e->arrel + ".nod").c_str());
        return 1;
    }
    *nod += llistes;
    return 0;
}

// The arc file: records, then the vertices in the same order (*bloc bytes). 0 done; 1 after the message.
int FesFitxerArcsSel(EstatDesaSel *e, uint8_t flags_origen, std::string *arc, uint64_t *bloc)
{
    const uint32_t na = uint32_t(e->arcs_nous.size());
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * na;
    *arc = FesCapcaleraSel("ARC", uint8_t((flags_origen | VEC_DECIDIT_ESTRUCTURA) & (e->c->es3D ? 0xFF : ~VEC_3D)), e->env, na);
    std::string vertexs;
    for (ArcSel &a : e->arcs_nous) {
        if (offset > UINT32_MAX) {
            MostraMissatgeErrorId(64, e->desti.c_str());
            return 1;
        }
        a.r.OffsetPrimerVertex = uint32_t(offset);
        offset += 16ull * a.v.size();
        uint8_t buf[MIDA_REGISTRE_ARC];
        CodificaRegistreArc(buf, &a.r);
        arc->append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_ARC);
        for (const PUNT_2D &p : a.v) {
            SelAfegeixF64(&vertexs, p.x);
            SelAfegeixF64(&vertexs, p.y);
        }
    }
    *bloc = vertexs.size();
    *arc += vertexs;
    return 0;
}

// NODE_INI and NODE_FI of the arc table's records. 0 done; 1 after the message.
int PosaNodesTaulaArcsSel(EstatDesaSel *e)
{
    const BDXP *t = e->c->TaulaOrigen;
    const CampSel ci = TrobaCampSel(t, CercaIndexCamp(t, -1, "NODE_INI"));
    const CampSel cf = TrobaCampSel(t, CercaIndexCamp(t, -1, "NODE_FI"));
    for (size_t k = 0; k < e->registres.size(); k++)
        for (std::string &reg : e->registres[k])
            if (!PosaNombreSel(&reg, ci, e->arcs_nous[k].r.NODE_INI) || !PosaNombreSel(&reg, cf, e->arcs_nous[k].r.NODE_FI)) {
                MostraMissatgeErrorId(64, e->nom_taula.c_str());
                return 1;
            }
    return 0;
}

// The node table: each node takes the records of the node that its ends had, the destination's previous
// node when a previous arc ends there, else the source's. 0 done; 1 after the message.
int FesTaulaNodesSel(const EstatDesaSel *e, const NodesSel &n, FitxersSortida *sortida)
{
    const CONTEXT_SELECCIO *c = e->c;
    const std::string &arrel = e->arrel;
    const std::string nt_origen = std::string(c->ArrelOrigen) + "N.dbf";
    BDXP *bdn = LlegeixBDXPAmbREL(nt_origen.c_str());
    TaulaSel tn, tn_vella;
    if (!bdn || !CarregaTaulaSel(nt_origen.c_str(), &tn)) {
        if (bdn) TancaIAlliberaBDXP(bdn);
        MostraMissatgeErrorId(3, nt_origen.c_str());
        return 1;
    }
    const CampSel idn = CampIdGraficSel(bdn);
    const CampSel ctn = TrobaCampSel(bdn, CercaCampGeoTopo(bdn, 10));
    const CampSel can = TrobaCampSel(bdn, CercaCampGeoTopo(bdn, 9));
    TancaIAlliberaBDXP(bdn);
    if (e->afegeix) {
        const std::string nt_vella = arrel + "N.dbf";
        if (!CarregaTaulaSel(nt_vella.c_str(), &tn_vella) || !EstructuraIgualSel(tn_vella.b, tn.b)) {
            // The message first: formatted after the note was taken, it would reuse the note's result slot.
            std::string text = FormataMissatge(7461, arrel.c_str(), c->ArrelOrigen) + "\n";
            text += stb(0, 7463, IDIOMA_ACTUAL);
            MostraMissatgeError(text.c_str());
            return 1;
        }
    }
    CAPCALERA_VECTOR cap_nod_origen, cap_nod_vell{};
    if (ComprovaCapcaleraSel((std::string(c->ArrelOrigen) + ".nod").c_str(), "nod", &cap_nod_origen) ||
        (e->afegeix && ComprovaCapcaleraSel((arrel + ".nod").c_str(), "nod", &cap_nod_vell)))
        return 1;
    IndexIdSel per_node, per_node_vell;
    per_node.Construeix(tn, idn, cap_nod_origen.nElements);
    if (e->afegeix) per_node_vell.Construeix(tn_vella, idn, cap_nod_vell.nElements);
    std::vector<std::string> registres_nodes;
    const uint32_t m = uint32_t(n.grups.size());
    for (uint32_t g = 0; g < m; g++) {
        const bool vell = n.grups[g].origen == 0;
        const IndexIdSel &index_nodes = vell ? per_node_vell : per_node;
        const TaulaSel &t = vell ? tn_vella : tn;
        for (size_t k = index_nodes.Primer(n.grups[g].vell); k < index_nodes.Final(n.grups[g].vell); k++) {
            std::string reg = RegistreTaulaSel(t, index_nodes.registres[k]);
            if (!PosaNombreSel(&reg, idn, g) || !PosaNombreSel(&reg, ctn, n.tipus[g]) || !PosaNombreSel(&reg, can, n.n_arcs_node[g])) {
                MostraMissatgeErrorId(64, (arrel + "N.dbf").c_str());
                return 1;
            }
            registres_nodes.push_back(reg);
        }
    }
    sortida->Afegeix(arrel + "N.dbf", FesTaulaSel(tn, registres_nodes));
    return 0;
}

} // namespace

int EscriuArcsINodesSel(EstatDesaSel *e, const CAPCALERA_VECTOR &cap_origen, FitxersSortida *sortida)
{
    NodesSel n;
    AgrupaExtremsSel(e, &n);
    std::string nod, arc;
    uint64_t bloc = 0;
    if (FesFitxerNodesSel(e, &n, cap_origen.flags, &nod) || FesFitxerArcsSel(e, cap_origen.flags, &arc, &bloc)) return 1;
    // The arc file, the node file and both tables are written beside and renamed only when all are whole: an
    // append that fails leaves the four files of the layer as they were, none restored.
    if (e->c->es3D) {
        std::vector<uint32_t> nv;
        for (const ArcSel &a : e->arcs_nous) nv.push_back(uint32_t(a.v.size()));
        if (EscriuAmbSeccio3DSel(sortida, e->desti, arc, e->zs, nv, bloc, "ARCZ.TMP")) {
            sortida->Descarta();
            return 1;
        }
    } else
        sortida->Afegeix(e->desti, std::move(arc));
    sortida->Afegeix(e->arrel + ".nod", std::move(nod));
    if (PosaNodesTaulaArcsSel(e)) return 1;
    return FesTaulaNodesSel(e, n, sortida);
}
