// Split of an arc at a vertex, or at a new point after a vertex: the arc keeps its number and its first
// part, a new arc (numbered after the last) takes the second, and a new node of two arcs lies at the cut.
// The arc, node and polygon files are laid out again from what they held (the cost of moving their tails,
// linear in the file), and the tables and the caller's structure and copies follow.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "geometry/env.h"
#include "geometry/mesurpla.h"
#include "refsys/transf_sr.h"
#include "rel/L_REL_qx.h"
#include "rel/odbc_dbf.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/taula_capa.h"

namespace {

using OctetsParteix = std::vector<uint8_t>;

// What the split gives, decided before the tables are touched.
struct ParticioArc {
    uint32_t a = 0, v = 0, n_arcs = 0, n_nodes = 0; // N and M before the split
    bool insereix = false; // the new arc numbered a + 1, the arcs above a one higher
    uint32_t nou = 0;      // the new arc's number
    bool amb_punt = false;
    PUNT_2D punt{};
    REGISTRE_ARC arc_a{}, arc_nou{};
    uint32_t node_fi_vell = 0;
    bool tancat = false;
    bool amb_e = false;
    double long_e_a = 0, long_e_nou = 0;
    bool node_fi_canviat = false; // the closed-arc case changed the old final node
    uint16_t arcs_node_fi = 0;
    uint8_t tipus_node_fi = 0;
};

void Posa64Parteix(OctetsParteix &b, size_t o, double x)
{
    libtop::PosaF64(&b[o], x);
}

ENVOLUPANT EnvolupantParteix(const std::vector<PUNT_2D> &v)
{
    ENVOLUPANT e{};
    CalculaEnvolupantPunts(v.data(), uint32_t(v.size()), &e);
    return e;
}

double LongitudParteix(const std::vector<PUNT_2D> &v)
{
    double l = 0;
    LongitudPolilinia(v.data(), uint32_t(v.size()), &l);
    return l;
}

void EixamplaCapcaleraParteix(OctetsParteix &b, const PUNT_2D &p)
{
    Posa64Parteix(b, 8, std::fmin(libtop::F64(&b[8]), p.x));
    Posa64Parteix(b, 16, std::fmax(libtop::F64(&b[16]), p.x));
    Posa64Parteix(b, 24, std::fmin(libtop::F64(&b[24]), p.y));
    Posa64Parteix(b, 32, std::fmax(libtop::F64(&b[32]), p.y));
}

// The arc file: records, vertices and Z section laid out again with the new arc after the last.
int ParteixFitxerArcs(CONJUNT_FITXERS_VECTOR *c, ParticioArc *s, const TRANSFORMACIO_COORD *t, ESTRUCTURA_TOPOLOGICA *e)
{
    const char *nom = c->Arc.NomFitxer;
    OctetsParteix b;
    if (!LlegeixSencerGiraArc(c->Arc.Fitxer, nom, &b)) return 1;
    const uint32_t n = s->n_arcs;
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    std::vector<REGISTRE_ARC> arcs(n + 1);
    std::vector<std::vector<PUNT_2D>> vertexs(n + 1);
    for (uint32_t i = 0; i < n; i++) {
        DescodificaRegistreArc(&arcs[i], &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i]);
        const REGISTRE_ARC &r = arcs[i];
        if (uint64_t(r.OffsetPrimerVertex) + 16ull * r.N_VERTEXS > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        vertexs[i].resize(r.N_VERTEXS);
        for (uint32_t k = 0; k < r.N_VERTEXS; k++)
            vertexs[i][k] = {libtop::F64(&b[r.OffsetPrimerVertex + 16ull * k]), libtop::F64(&b[r.OffsetPrimerVertex + 16ull * k + 8])};
    }
    const bool es_3d = (c->Arc.Capcalera.flags & VEC_3D) != 0;
    std::vector<REGISTRE_Z> rz(es_3d ? n + 1 : 0);
    std::vector<std::vector<double>> z(es_3d ? n + 1 : 0);
    double z_seccio[2] = {0, 0};
    if (es_3d && n) {
        const uint64_t zoff = uint64_t(arcs[n - 1].OffsetPrimerVertex) + 16ull * arcs[n - 1].N_VERTEXS;
        if (zoff + 32 + uint64_t(MIDA_REGISTRE_Z) * n > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        z_seccio[0] = libtop::F64(&b[zoff + 16]);
        z_seccio[1] = libtop::F64(&b[zoff + 24]);
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *r = &b[zoff + 32 + size_t(MIDA_REGISTRE_Z) * i];
            rz[i] = REGISTRE_Z{libtop::F64(r), libtop::F64(r + 8), int32_t(libtop::U32(r + 16)), libtop::U32(r + 20)};
            const uint64_t q = NombreValorsZEmmagatzemats(rz[i].nValors, arcs[i].N_VERTEXS);
            if (rz[i].nValors == 0) continue;
            if (uint64_t(rz[i].OffsetValors) + 8 * q > b.size()) {
                MostraMissatgeErrorId(20, nom);
                return 1;
            }
            z[i].resize(size_t(q));
            for (uint64_t k = 0; k < q; k++) z[i][k] = libtop::F64(&b[rz[i].OffsetValors + 8 * k]);
        }
    }
    // The two parts.
    const uint32_t a = s->a, v = s->v;
    std::vector<PUNT_2D> va = vertexs[a], primera(va.begin(), va.begin() + v + 1), segona;
    if (s->amb_punt) primera.push_back(s->punt);
    segona.push_back(s->amb_punt ? s->punt : va[v]);
    segona.insert(segona.end(), va.begin() + v + 1, va.end());
    if (es_3d) {
        const int32_t cz = rz[a].nValors;
        rz[n] = rz[a];
        if (cz < 0)
            z[n] = z[a];
        else if (cz > 0) {
            const size_t c_ = size_t(cz);
            std::vector<double> za(z[a].begin(), z[a].begin() + (v + 1) * c_), zn;
            std::vector<double> al_punt;
            if (s->amb_punt)
                for (size_t k = 0; k < c_; k++)
                    al_punt.push_back(InterpolaZ(z[a][v * c_ + k], z[a][(v + 1) * c_ + k], &va[v], &s->punt, &va[v + 1]));
            za.insert(za.end(), al_punt.begin(), al_punt.end());
            if (s->amb_punt) zn = al_punt;
            else zn.assign(z[a].begin() + v * c_, z[a].begin() + (v + 1) * c_);
            zn.insert(zn.end(), z[a].begin() + (v + 1) * c_, z[a].end());
            z[a] = za;
            z[n] = zn;
            ActualitzaRangZ(&rz[a].zMinim, &rz[a].zMaxim, z[a].data(), cz, uint32_t(primera.size()), false);
            ActualitzaRangZ(&rz[n].zMinim, &rz[n].zMaxim, z[n].data(), cz, uint32_t(segona.size()), false);
        }
    }
    s->node_fi_vell = arcs[a].NODE_FI;
    s->tancat = arcs[a].NODE_INI == arcs[a].NODE_FI;
    arcs[n] = arcs[a];
    vertexs[a] = primera;
    vertexs[n] = segona;
    arcs[a].NODE_FI = s->n_nodes;
    arcs[n].NODE_INI = s->n_nodes;
    for (uint32_t i : {a, n}) {
        arcs[i].N_VERTEXS = uint32_t(vertexs[i].size());
        arcs[i].envolupant = EnvolupantParteix(vertexs[i]);
        arcs[i].LONG_ARC = LongitudParteix(vertexs[i]);
    }
    if (t) {
        std::vector<PUNT_2D> g1 = primera, g2 = segona;
        const uint32_t n1 = uint32_t(g1.size()), n2 = uint32_t(g2.size());
        TransformaPuntsPerParts(t, g1.data(), &n1, 1);
        TransformaPuntsPerParts(t, g2.data(), &n2, 1);
        s->amb_e = true;
        s->long_e_a = LongitudGeodesica(g1.data(), n1);
        s->long_e_nou = LongitudGeodesica(g2.data(), n2);
    }
    // Inserting: the new arc's record, vertices and Z values right after arc a's.
    if (s->insereix) {
        std::rotate(arcs.begin() + a + 1, arcs.begin() + n, arcs.end());
        std::rotate(vertexs.begin() + a + 1, vertexs.begin() + n, vertexs.end());
        if (es_3d) {
            std::rotate(rz.begin() + a + 1, rz.begin() + n, rz.end());
            std::rotate(z.begin() + a + 1, z.begin() + n, z.end());
        }
    }
    // Laid out again.
    OctetsParteix nou(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    libtop::PosaU32(&nou[40], n + 1);
    EixamplaCapcaleraParteix(nou, segona.front());
    uint64_t off = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * (n + 1);
    for (uint32_t i = 0; i <= n; i++) {
        arcs[i].OffsetPrimerVertex = uint32_t(off);
        off += 16ull * arcs[i].N_VERTEXS;
    }
    if (off + 32 + 24ull * (n + 1) > UINT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return 1;
    }
    nou.resize(size_t(off), 0);
    for (uint32_t i = 0; i <= n; i++) {
        CodificaRegistreArc(&nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i], &arcs[i]);
        for (size_t k = 0; k < vertexs[i].size(); k++) {
            Posa64Parteix(nou, arcs[i].OffsetPrimerVertex + 16 * k, vertexs[i][k].x);
            Posa64Parteix(nou, arcs[i].OffsetPrimerVertex + 16 * k + 8, vertexs[i][k].y);
        }
    }
    if (es_3d) {
        const size_t zoff = nou.size();
        nou.resize(zoff + 32 + size_t(MIDA_REGISTRE_Z) * (n + 1), 0);
        Posa64Parteix(nou, zoff + 16, z_seccio[0]);
        Posa64Parteix(nou, zoff + 24, z_seccio[1]);
        for (uint32_t i = 0; i <= n; i++) {
            rz[i].OffsetValors = z[i].empty() ? rz[i].OffsetValors : uint32_t(nou.size());
            for (double x : z[i]) {
                nou.resize(nou.size() + 8);
                Posa64Parteix(nou, nou.size() - 8, x);
            }
            uint8_t *r = &nou[zoff + 32 + size_t(MIDA_REGISTRE_Z) * i];
            libtop::PosaF64(r, rz[i].zMinim);
            libtop::PosaF64(r + 8, rz[i].zMaxim);
            libtop::PosaU32(r + 16, uint32_t(rz[i].nValors));
            libtop::PosaU32(r + 20, rz[i].OffsetValors);
        }
    }
    if (!EscriuSencerGiraArc(c->Arc.Fitxer, nom, nou, &b)) return 1;
    c->Arc.Capcalera.nElements = n + 1;
    s->arc_a = arcs[a];
    s->arc_nou = arcs[s->nou];
    if (e) {
        REGISTRE_ARC *na = static_cast<REGISTRE_ARC *>(realloc(e->Arcs, sizeof(REGISTRE_ARC) * (n + 1)));
        if (!na) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        e->Arcs = na;
        memcpy(e->Arcs, arcs.data(), sizeof(REGISTRE_ARC) * (n + 1));
        if (e->ZArcs || es_3d) {
            REGISTRE_Z *nz = static_cast<REGISTRE_Z *>(realloc(e->ZArcs, sizeof(REGISTRE_Z) * (n + 1)));
            if (!nz) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            e->ZArcs = nz;
            if (es_3d) memcpy(e->ZArcs, rz.data(), sizeof(REGISTRE_Z) * (n + 1));
            else {
                memmove(&e->ZArcs[s->nou + 1], &e->ZArcs[s->nou], sizeof(REGISTRE_Z) * (n - s->nou));
                e->ZArcs[s->nou] = e->ZArcs[a];
            }
        }
        e->NArcs = n + 1;
    }
    return 0;
}

// The node file: the new node's record and list, the old final node's list.
int ParteixFitxerNodes(CONJUNT_FITXERS_VECTOR *c, ParticioArc *s, ESTRUCTURA_TOPOLOGICA *e)
{
    const char *nom = c->Nod.NomFitxer;
    OctetsParteix b;
    if (!LlegeixSencerGiraArc(c->Nod.Fitxer, nom, &b)) return 1;
    const uint32_t m = s->n_nodes, a = s->a, nou_arc = s->nou;
    if (b.size() < MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    std::vector<REGISTRE_NODE> nodes(m + 1);
    std::vector<std::vector<uint32_t>> llistes(m + 1);
    for (uint32_t j = 0; j < m; j++) {
        const uint8_t *r = &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j];
        nodes[j] = REGISTRE_NODE{libtop::U16(r), r[2], r[3], libtop::U32(r + 4)};
        if (uint64_t(nodes[j].OffsetLlistaArcs) + 4ull * nodes[j].ARCS_A_NOD > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        for (uint32_t k = 0; k < nodes[j].ARCS_A_NOD; k++) llistes[j].push_back(libtop::U32(&b[nodes[j].OffsetLlistaArcs + 4ull * k]));
    }
    const uint32_t f = s->node_fi_vell;
    if (f >= m) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    // Inserting: every arc above a one higher in every list.
    if (s->insereix)
        for (std::vector<uint32_t> &l : llistes)
            for (uint32_t &x : l)
                if (x > a) x++;
    if (s->tancat) {
        if (nodes[f].TIPUS_NODE == NODE_ANELL) {
            nodes[f].TIPUS_NODE = NODE_LINIA;
            if (nodes[f].ARCS_A_NOD == 1) llistes[f].push_back(nou_arc);
            else
                MostraMissatgeError((FormataMissatge(7109) + FormataMissatge(7110, (unsigned long)a, (unsigned long)f) + "\n" +
                                     FormataMissatge(527))
                                        .c_str());
        } else
            llistes[f].push_back(nou_arc);
        nodes[f].ARCS_A_NOD = uint16_t(llistes[f].size());
        s->node_fi_canviat = true;
        s->arcs_node_fi = nodes[f].ARCS_A_NOD;
        s->tipus_node_fi = nodes[f].TIPUS_NODE;
    } else {
        auto it = std::find(llistes[f].begin(), llistes[f].end(), a);
        if (it == llistes[f].end()) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
            return 1;
        }
        *it = nou_arc;
    }
    nodes[m] = REGISTRE_NODE{2, NODE_LINIA, 0, 0};
    llistes[m] = {a, nou_arc};
    OctetsParteix nou(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    libtop::PosaU32(&nou[40], m + 1);
    EixamplaCapcaleraParteix(nou, s->punt);
    nou.resize(MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * (m + 1), 0);
    for (uint32_t j = 0; j <= m; j++) {
        nodes[j].OffsetLlistaArcs = uint32_t(nou.size());
        for (uint32_t x : llistes[j]) {
            nou.resize(nou.size() + 4);
            libtop::PosaU32(&nou[nou.size() - 4], x);
        }
        nou.resize((nou.size() + 7) / 8 * 8, 0);
        CodificaRegistreNode(&nou[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j], &nodes[j]);
    }
    if (!EscriuSencerGiraArc(c->Nod.Fitxer, nom, nou, &b)) return 1;
    c->Nod.Capcalera.nElements = m + 1;
    if (e) {
        REGISTRE_NODE *nn = static_cast<REGISTRE_NODE *>(realloc(e->Nodes, sizeof(REGISTRE_NODE) * (m + 1)));
        if (!nn) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        e->Nodes = nn;
        memcpy(e->Nodes, nodes.data(), sizeof(REGISTRE_NODE) * (m + 1));
        e->NNodes = m + 1;
    }
    return 0;
}

// ---- Tables ----

uint64_t PosicioRegistreParteix(const BDXP *t, uint32_t r)
{
    return t->OffsetPrimerRegistre + uint64_t(r) * t->BytesPerRegistre;
}

int ParteixTaulaArcs(const char *arc, const ParticioArc &s, BDXP *donada, uint32_t n_registres, char **registres)
{
    TaulaEdicioGiraArc o;
    if (!o.Obre(arc, donada)) return 1;
    uint32_t iv, ini, fi, la, lae;
    if (DonaIndexsCampsArcs(&o.bd, &iv, &ini, &fi, &la, &lae)) return 1;
    BDXP *t = o.t;
    TancaFitxerBDXP(t, -1);
    if (!AsseguraAmpladaCamp(t, t->IdGrafic, s.n_arcs, n_registres, registres, nullptr, 0) ||
        !AsseguraAmpladaCamp(t, fi, s.n_nodes, n_registres, registres, nullptr, 0) ||
        !AsseguraAmpladaCamp(t, ini, s.n_nodes, n_registres, registres, nullptr, 0))
        return 1;
    if (!o.ObreFitxer()) return 1;
    auto Actualitza = [&](std::string &im, std::string &copia) {
        copia = im;
        o.PosaEnter(im, fi, s.n_nodes);
        o.PosaEnter(im, iv, s.arc_a.N_VERTEXS);
        o.PosaReal(im, la, s.arc_a.LONG_ARC);
        if (s.amb_e) o.PosaReal(im, lae, s.long_e_a);
        o.PosaEnter(copia, t->IdGrafic, s.nou);
        o.PosaEnter(copia, ini, s.n_nodes);
        o.PosaEnter(copia, iv, s.arc_nou.N_VERTEXS);
        o.PosaReal(copia, la, s.arc_nou.LONG_ARC);
        if (s.amb_e) o.PosaReal(copia, lae, s.long_e_nou);
    };
    if (s.insereix) {
        // The copies go in before the first record of a higher arc, whose number, with every later one, rises.
        std::vector<std::string> vells(t->nRegistres, std::string(t->BytesPerRegistre, ' ')), nous, pendents;
        for (uint32_t r = 0; r < t->nRegistres; r++)
            if (!LlegeixAGiraArc(t->pfBD, PosicioRegistreParteix(t, r), vells[r].data(), t->BytesPerRegistre, t->NomFitxer)) return 1;
        const CAMP_BDXP &cid = t->Camp[t->IdGrafic];
        for (std::string &im : vells) {
            const std::string text = im.substr(cid.BytesAcumulats, cid.BytesPerCamp);
            const long long id = text.find_first_not_of(' ') == std::string::npos ? -1 : atoll(text.c_str());
            if (id == s.a) {
                std::string copia;
                Actualitza(im, copia);
                pendents.push_back(copia);
            } else if (id > s.a) {
                nous.insert(nous.end(), pendents.begin(), pendents.end());
                pendents.clear();
                o.PosaEnter(im, t->IdGrafic, uint64_t(id) + 1);
            }
            nous.push_back(im);
        }
        nous.insert(nous.end(), pendents.begin(), pendents.end());
        return ReescriuRegistresGiraArc(t, nous) ? 0 : 1;
    }
    std::vector<uint32_t> del_arc;
    AfegeixRegistresElementGiraArc(t, s.a, int32_t(std::min(s.a, t->nRegistres ? t->nRegistres - 1 : 0)), &del_arc);
    // The records changed and the copies appended, noted with one sync.
    if (!NotaRegistresIAfegitsGiraArc(t, del_arc, uint32_t(del_arc.size()))) return 1;
    std::vector<std::string> copies;
    for (const uint32_t r : del_arc) {
        std::string im(t->BytesPerRegistre, ' ');
        if (!LlegeixAGiraArc(t->pfBD, PosicioRegistreParteix(t, r), im.data(), im.size(), t->NomFitxer)) return 1;
        std::string copia;
        Actualitza(im, copia);
        if (!EscriuAGiraArc(t->pfBD, PosicioRegistreParteix(t, r), im.data(), im.size(), t->NomFitxer)) return 1;
        copies.push_back(copia);
    }
    return AfegeixRegistresTaulaGiraArc(t, copies) ? 0 : 1;
}

int ParteixTaulaNodes(const char *arc, const ParticioArc &s)
{
    TaulaEdicioGiraArc o;
    if (!ObreTaulaNodesGiraArc(arc, &o)) return 1;
    BDXP *t = o.t;
    uint32_t arcs_a_nod, tipus;
    if (DonaIndexsCampsNodes(t, &arcs_a_nod, &tipus)) return 1;
    TancaFitxerBDXP(t, -1);
    if (!AsseguraAmpladaCamp(t, t->IdGrafic, s.n_nodes, 0, nullptr, nullptr, 0)) return 1;
    if (s.node_fi_canviat && !AsseguraAmpladaCamp(t, arcs_a_nod, s.arcs_node_fi, 0, nullptr, nullptr, 0)) return 1;
    if (!o.ObreFitxer()) return 1;
    std::string nou(t->BytesPerRegistre, ' ');
    o.PosaEnter(nou, t->IdGrafic, s.n_nodes);
    o.PosaEnter(nou, arcs_a_nod, 2);
    o.PosaEnter(nou, tipus, NODE_LINIA);
    std::vector<uint32_t> registres;
    if (s.node_fi_canviat) AfegeixRegistresElementGiraArc(t, s.node_fi_vell, int32_t(s.node_fi_vell), &registres);
    if (!NotaRegistresIAfegitsGiraArc(t, registres, 1)) return 1;
    for (uint32_t r : registres) {
        if (arcs_a_nod < t->ncamps && !EscriuEnterCellaGiraArc(t, arcs_a_nod, r, s.arcs_node_fi)) return 1;
        if (tipus < t->ncamps && !EscriuEnterCellaGiraArc(t, tipus, r, s.tipus_node_fi)) return 1;
    }
    return AfegeixRegistresTaulaGiraArc(t, {nou}) ? 0 : 1;
}

// The polygon file: a side record for the new arc, and every entry of arc a in its side polygons' lists
// made a pair with the new arc. The polygons whose lists changed, with their new lists, go to *canviats.
int ParteixFitxerPoligons(CONJUNT_FITXERS_VECTOR *c, const ParticioArc &s, ESTRUCTURA_TOPOLOGICA *e,
                          std::vector<std::pair<uint32_t, std::vector<ENTRADA_LLISTA_ARCS>>> *canviats)
{
    const char *nom = c->Pol.NomFitxer;
    const uint8_t flags = c->Pol.Capcalera.flags;
    if ((flags & VEC_POL_GRUPS) && !(flags & VEC_ESTRUCTURAT)) {
        MostraMissatgeErrorId(7305);
        return 1;
    }
    OctetsParteix b;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, nom, &b)) return 1;
    const uint32_t n = s.n_arcs, p = c->Pol.Capcalera.nElements;
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n;
    if (b.size() < inici + uint64_t(MIDA_REGISTRE_POLIGON) * p) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    std::vector<REGISTRE_POLIGON> pols(p);
    std::vector<std::vector<ENTRADA_LLISTA_ARCS>> llistes(p);
    for (uint32_t k = 0; k < p; k++) {
        const uint8_t *r = &b[inici + size_t(MIDA_REGISTRE_POLIGON) * k];
        REGISTRE_POLIGON &q = pols[k];
        q.envolupant = ENVOLUPANT{libtop::F64(r), libtop::F64(r + 8), libtop::F64(r + 16), libtop::F64(r + 24)};
        q.N_ARCS = libtop::U32(r + 32);
        q.NArcsExterior = int32_t(libtop::U32(r + 36));
        q.N_POLIG = libtop::U32(r + 40);
        q.OffsetLlistaArcs = libtop::U32(r + 44);
        q.PERIMETRE = libtop::F64(r + 48);
        q.AREA = libtop::F64(r + 56);
        if (uint64_t(q.OffsetLlistaArcs) + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * q.N_ARCS > b.size()) {
            MostraMissatgeErrorId(20, nom);
            return 1;
        }
        llistes[k].resize(q.N_ARCS);
        for (uint32_t i = 0; i < q.N_ARCS; i++)
            DescodificaEntradaLlistaArcs(&llistes[k][i], &b[q.OffsetLlistaArcs + size_t(MIDA_ENTRADA_LLISTA_ARCS) * i]);
    }
    const uint8_t *costats = &b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_COSTATS_ARC) * s.a];
    const int32_t esquerre = int32_t(libtop::U32(costats)), dret = int32_t(libtop::U32(costats + 4));
    std::vector<uint32_t> side;
    for (int32_t q : {esquerre, dret})
        if (q != -1 && q != -2) {
            if (q < 0 || uint32_t(q) >= p) {
                MostraMissatgeErrorId(20, nom);
                return 1;
            }
            if (std::find(side.begin(), side.end(), uint32_t(q)) == side.end()) side.push_back(uint32_t(q));
        }
    for (uint32_t q : side) {
        std::vector<ENTRADA_LLISTA_ARCS> nova;
        bool trobat = false;
        for (const ENTRADA_LLISTA_ARCS &x : llistes[q]) {
            if (x.arc != s.a) {
                nova.push_back(x);
                continue;
            }
            trobat = true;
            ENTRADA_LLISTA_ARCS u = x, d = x;
            u.flags &= uint8_t(~LLISTA_ARC_TANCA_ANELL);
            if (x.flags & LLISTA_ARC_INVERTIT) u.arc = s.nou;
            else d.arc = s.nou;
            nova.push_back(u);
            nova.push_back(d);
            pols[q].N_ARCS++;
            if ((x.flags & LLISTA_ARC_EXTERIOR) && pols[q].NArcsExterior != -1) pols[q].NArcsExterior++;
        }
        if (!trobat) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
            return 1;
        }
        llistes[q] = nova;
        canviats->emplace_back(q, nova);
    }
    // The header and the side records, then the new arc's (a copy of the cut arc's).
    OctetsParteix nou(b.begin(), b.begin() + int64_t(inici));
    nou.insert(nou.end(), costats, costats + MIDA_COSTATS_ARC);
    const size_t inici_nou = nou.size();
    nou.resize(inici_nou + size_t(MIDA_REGISTRE_POLIGON) * p, 0);
    nou.resize((nou.size() + 7) / 8 * 8, 0);
    for (uint32_t k = 0; k < p; k++) {
        pols[k].OffsetLlistaArcs = uint32_t(nou.size());
        for (const ENTRADA_LLISTA_ARCS &x : llistes[k]) {
            nou.resize(nou.size() + MIDA_ENTRADA_LLISTA_ARCS);
            CodificaEntradaLlistaArcs(&nou[nou.size() - MIDA_ENTRADA_LLISTA_ARCS], &x);
        }
        nou.resize((nou.size() + 7) / 8 * 8, 0);
        CodificaRegistrePoligon(&nou[inici_nou + size_t(MIDA_REGISTRE_POLIGON) * k], &pols[k]);
    }
    if (nou.size() > UINT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return 1;
    }
    if (!EscriuSencerGiraArc(c->Pol.Fitxer, nom, nou, &b)) return 1;
    if (e && e->Poligons && e->NPoligons == p) memcpy(e->Poligons, pols.data(), sizeof(REGISTRE_POLIGON) * p);
    return 0;
}

int ParteixTaulaPoligons(const char *pol, BDXP *donada, const ESTRUCTURA_TOPOLOGICA *e_arcs,
                         const std::vector<REGISTRE_ARC> &arcs,
                         const std::vector<std::pair<uint32_t, std::vector<ENTRADA_LLISTA_ARCS>>> &canviats)
{
    (void)e_arcs;
    TaulaEdicioGiraArc o;
    if (!o.Obre(pol, donada)) return 1;
    uint32_t iv, n_arcs;
    if (DonaIndexsCampsPoligons(&o.bd, &iv, nullptr, nullptr, nullptr, nullptr, &n_arcs, nullptr)) return 1;
    BDXP *t = o.t;
    if (iv >= t->ncamps && n_arcs >= t->ncamps) return 0;
    std::vector<std::pair<uint32_t, uint32_t>> valors; // N_ARCS, N_VERTEXS per changed polygon
    for (const auto &[q, llista] : canviats) {
        uint64_t v = 0;
        for (const ENTRADA_LLISTA_ARCS &x : llista) {
            v += x.arc < arcs.size() && arcs[x.arc].N_VERTEXS ? arcs[x.arc].N_VERTEXS - 1 : 0;
            if (x.flags & LLISTA_ARC_TANCA_ANELL) v++;
        }
        valors.emplace_back(uint32_t(llista.size()), uint32_t(v));
        TancaFitxerBDXP(t, -1);
        if (!AsseguraAmpladaCamp(t, n_arcs, valors.back().first, 0, nullptr, nullptr, 0) ||
            !AsseguraAmpladaCamp(t, iv, valors.back().second, 0, nullptr, nullptr, 0))
            return 1;
    }
    if (!o.ObreFitxer()) return 1;
    // Every polygon's records found and noted with one sync before the first is written.
    std::vector<std::vector<uint32_t>> registres(canviats.size());
    std::vector<uint32_t> tots;
    for (size_t i = 0; i < canviats.size(); i++) {
        const uint32_t q = canviats[i].first;
        AfegeixRegistresElementGiraArc(t, q, int32_t(q), &registres[i]);
        tots.insert(tots.end(), registres[i].begin(), registres[i].end());
    }
    if (!NotaRegistresGiraArc(t, tots)) return 1;
    for (size_t i = 0; i < canviats.size(); i++)
        for (uint32_t r : registres[i]) {
            if (n_arcs < t->ncamps && !EscriuEnterCellaGiraArc(t, n_arcs, r, valors[i].first)) return 1;
            if (iv < t->ncamps && !EscriuEnterCellaGiraArc(t, iv, r, valors[i].second)) return 1;
        }
    return BuidaGiraArc(t->pfBD, t->NomFitxer) ? 0 : 1;
}

} // namespace

int ParteixArcConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
                      BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs,
                      uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                      const uint8_t *opcions)
{
    (void)primer_registre;
    PETICIO_OBERTURA p;
    InicialitzaPeticioObertura(&p);
    p.Obre[SLOT_CONJUNT_POL] = 0;
    p.ExigeixEstructura = 0;
    if (ObreConjuntFitxersVector(c, e, &p)) return 1;
    auto Falla = [&] {
        TancaConjuntFitxersVector(c, &p);
        return 1;
    };
    // Inserting the new arc after the cut one renumbers the arcs above it: not done in a layer with polygons.
    const bool insereix = opcions && (opcions[1] & OPCIO2_INSEREIX_ARC);
    if (insereix && c->TePoligons && !EsCadenaBuida(c->Pol.NomFitxer)) {
        MostraMissatgeErrorId(508);
        return Falla();
    }
    if (a >= c->Arc.Capcalera.nElements) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return Falla();
    }
    uint8_t r[MIDA_REGISTRE_ARC];
    REGISTRE_ARC arc{};
    if (!LlegeixAGiraArc(c->Arc.Fitxer, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * a, r, sizeof r, c->Arc.NomFitxer))
        return Falla();
    DescodificaRegistreArc(&arc, r);
    if (arc.N_VERTEXS < 2 || v > arc.N_VERTEXS - 2) {
        MostraMissatgeError(FormataText("i_vrt > %s-2", FormataMissatge(383).c_str()).c_str());
        return Falla();
    }
    if (!punt && v == 0) {
        MostraMissatgeError("i_vrt < 1");
        return Falla();
    }
    ParticioArc s;
    s.a = a;
    s.v = v;
    s.n_arcs = c->Arc.Capcalera.nElements;
    s.n_nodes = c->Nod.Capcalera.nElements;
    s.insereix = insereix;
    s.nou = insereix ? a + 1 : s.n_arcs;
    s.amb_punt = punt != nullptr;
    if (punt) s.punt = *punt;
    if (ParteixFitxerArcs(c, &s, transformacio, e)) return Falla();
    if (!punt) {
        // The cut vertex: the new arc's first.
        uint8_t x[16];
        if (!LlegeixAGiraArc(c->Arc.Fitxer, s.arc_nou.OffsetPrimerVertex, x, 16, c->Arc.NomFitxer)) return Falla();
        s.punt = PUNT_2D{libtop::F64(x), libtop::F64(x + 8)};
    }
    if (ParteixFitxerNodes(c, &s, e)) return Falla();
    // The arc records as they now are, for the polygon table's vertex counts.
    std::vector<REGISTRE_ARC> arcs(s.n_arcs + 1);
    {
        // The record array in one read.
        std::vector<uint8_t> registres(size_t(MIDA_REGISTRE_ARC) * arcs.size());
        if (!LlegeixAGiraArc(c->Arc.Fitxer, MIDA_CAPCALERA_VECTOR, registres.data(), registres.size(), c->Arc.NomFitxer)) return Falla();
        for (size_t i = 0; i < arcs.size(); i++) DescodificaRegistreArc(&arcs[i], &registres[size_t(MIDA_REGISTRE_ARC) * i]);
    }
    TancaConjuntFitxersVector(c, &p);
    if (ParteixTaulaArcs(c->Arc.NomFitxer, s, taula_arcs, n_registres, registres)) return 1;
    if (ParteixTaulaNodes(c->Arc.NomFitxer, s)) return 1;
    if (c->TePoligons && c->Pol.NomFitxer[0]) {
        PETICIO_OBERTURA pp;
        memset(&pp, 0, sizeof pp);
        pp.Obre[SLOT_CONJUNT_POL] = 1;
        strcpy(pp.Mode[SLOT_CONJUNT_POL], "r+b");
        if (ObreConjuntFitxersVector(c, nullptr, &pp)) return 1;
        std::vector<std::pair<uint32_t, std::vector<ENTRADA_LLISTA_ARCS>>> canviats;
        const int rp = ParteixFitxerPoligons(c, s, e, &canviats);
        TancaConjuntFitxersVector(c, &pp);
        if (rp) return 1;
        if (ParteixTaulaPoligons(c->Pol.NomFitxer, taula_pol, e, arcs, canviats)) return 1;
    }
    return ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, copies_pol, nullptr, e);
}

int ParteixArcFitxers(const char *pol, const char *arc, uint32_t a, uint32_t v, const OPCIONS_PARTEIX_ARC *o)
{
    const OPCIONS_PARTEIX_ARC per_defecte;
    if (!o) o = &per_defecte;
    EdicioCapaGiraArc edicio(pol, arc);
    uint32_t mida_registre = 0;
    if (!edicio.Prepara(EDICIO_ARC | EDICIO_NOD | EDICIO_TAULA_ARCS | EDICIO_TAULA_NODES | EDICIO_POL | EDICIO_TAULA_POLIGONS) ||
        !edicio.Acompanya(o->TaulaArcs) || !edicio.Acompanya(o->TaulaPoligons) || !edicio.GuardaEstructura(o->Estructura) ||
        !edicio.TaulesSonCopies(true, &mida_registre))
        return 1;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    // The caller's record images follow a widened column only once the edit is made.
    CopiesRegistresGiraArc copies_registres;
    std::vector<char *> &copies = copies_registres.v;
    copies.assign(o->NRegistres, nullptr);
    for (uint32_t i = 0; i < o->NRegistres; i++) {
        copies[i] = static_cast<char *>(malloc(mida_registre ? mida_registre : 1));
        if (!copies[i]) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        memcpy(copies[i], o->Registres[i], mida_registre);
    }
    if (ParteixArcConjunt(&c, a, v, o->Punt, nullptr, nullptr, o->NRegistres, copies.data(), o->PrimerRegistre,
                          o->Transformacio, nullptr, nullptr, nullptr, o->Estructura, o->Opcions))
        return 1;
    if (edicio.Confirma()) return 1;
    for (uint32_t i = 0; i < o->NRegistres; i++) std::swap(o->Registres[i], copies[i]);
    return ActualitzaCopiesArcsIPoligons(o->CopiesArcs, o->NCopiesArcs, o->CopiesPoligons, nullptr, o->Estructura);
}

// The arguments of a split in the options record.
static OPCIONS_PARTEIX_ARC OpcionsParteixArcDeArguments(const PUNT_2D *punt, BDXP *taula_pol, BDXP *taula_arcs,
                                                       uint32_t n_registres, char **registres,
                                                       int32_t primer_registre,
                                                       const TRANSFORMACIO_COORD *transformacio,
                                                       COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                                                       COPIA_REGISTRE_POLIGON **copies_pol,
                                                       ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    OPCIONS_PARTEIX_ARC o;
    o.Punt = punt;
    o.TaulaPoligons = taula_pol;
    o.TaulaArcs = taula_arcs;
    o.NRegistres = n_registres;
    o.Registres = registres;
    o.PrimerRegistre = primer_registre;
    o.Transformacio = transformacio;
    o.CopiesArcs = copies_arcs;
    o.NCopiesArcs = n_copies_arcs;
    o.CopiesPoligons = copies_pol;
    o.Estructura = e;
    o.Opcions = opcions;
    return o;
}

int ParteixArcFitxers(const char *pol, const char *arc, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
                      BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs,
                      uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                      const uint8_t *opcions)
{
    const OPCIONS_PARTEIX_ARC o = OpcionsParteixArcDeArguments(punt, taula_pol, taula_arcs, n_registres, registres,
                                                               primer_registre, transformacio, copies_arcs,
                                                               n_copies_arcs, copies_pol, e, opcions);
    return ParteixArcFitxers(pol, arc, a, v, &o);
}

int ParteixArc(const char *pol, const char *arc, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
               BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
               const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
               COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(arc, false);
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_PARTEIX_ARC, pol);
        par.Cos.Element = a;
        par.Cos.Valor1 = v;
        par.Cos.Valor2 = punt ? 0 : 1;
        par.Cos.PuntTall = const_cast<PUNT_2D *>(punt);
        par.Cos.TaulaPoligons = taula_pol;
        par.Cos.TaulaArcs = taula_arcs;
        par.Cos.NRegistres = n_registres;
        par.Cos.Registres = registres;
        par.Cos.Valor11 = uint32_t(primer_registre);
        par.Cos.NCopiesArcs = n_copies_arcs;
        par.Cos.CopiesArcs = copies_arcs;
        par.Cos.CopiesPoligons = copies_pol;
        desat = DesaPasOperacio(&par, opcions);
    }
    const OPCIONS_PARTEIX_ARC o = OpcionsParteixArcDeArguments(punt, taula_pol, taula_arcs, n_registres, registres,
                                                               primer_registre, transformacio, copies_arcs,
                                                               n_copies_arcs, copies_pol, e, opcions);
    const int r = ParteixArcFitxers(pol, arc, a, v, &o);
    AcabaPasDesferPendent();
    if (r) {
        if (desat) MarcaDarrerPasDescartat();
        return TractaErrorOperacio(opcions) ? 0 : 1;
    }
    return 0;
}
