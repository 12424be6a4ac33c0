// Building the node file of an arc set. The ends are sorted once; each node's list of arcs is streamed to
// the file as the node is formed and the whole list block is moved into place once, so that only the node
// records are kept in memory.
#include "vector/LibTop_nodes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_edicio.h"
#include "metadata/qualitat_procesactual.h"
#include "vector/TopDBF_taules.h"

using namespace libtop;

namespace {

const char *const kModulLibTopNodes = "LibTop";
const uint64_t kMaxLlistes = 0x7FFFFFFFu;

void ErrorInternNodes(long linia) { MostraMissatgeErrorId(486, linia, kModulLibTopNodes); }

bool MenorXY(const EXTREM_ARC &a, const EXTREM_ARC &b)
{
    double ax = a.X, bx = b.X;
    if (ax != bx) return ax < bx;
    double ay = a.Y, by = b.Y;
    return ay < by;
}

bool MenorArc(const EXTREM_ARC &a, const EXTREM_ARC &b)
{
    uint32_t aa = a.arc, ba = b.arc;
    if (aa != ba) return aa < ba;
    return a.extrem < b.extrem;
}

// The metadata of the node layer, from the arc layer's. 0 done, 1 failure (reported where it happened).
int EscriuMetadadesNodes(const std::string &base, const METADADES_CAPA *md_arcs, const DOC_VECTOR *doc,
                         const ENVOLUPANT &env, bool substitueix, const float tol[6])
{
    METADADES_CAPA *md = nullptr;
    if (md_arcs) {
        md = CopiaMetadades(md_arcs, 1);
        if (!md) return 1;
    } else if (doc) {
        // Built from nothing more than the node file itself: its kind, comment, extent and lineage follow.
        md = CreaMetadades();
        if (!md) return 1;
    } else {
        // The arc layer's REL; an arc set without one gives its nodes a record of their own.
        const std::string rel_arcs = base + "A.rel";
        if (AccesFitxer(rel_arcs.c_str(), 0) == 0) {
            int r = LlegeixMetadades(rel_arcs.c_str(), &md, nullptr, 0);
            if (r & (MD_SENSE_MEMORIA | MD_ERROR)) {
                if (md) AlliberaMetadades(md);
                return 1;
            }
        }
        if (!md && !(md = CreaMetadades())) return 1;
    }
    md->VisioGeneral.objects = 'N';
    TEXT_4_LLENGUES &comentari = md->VisioGeneral.AspectesTecnics.comentari;
    for (char *&t : comentari.text) {
        free(t);
        t = nullptr;
    }
    std::string nom = DonaNomFitxer(base.c_str());
    comentari.text[0] = strdup(FormataMissatge(7019, nom.c_str()).c_str());
    ENVOLUPANT &e = md->DescEspacial.env;
    bool conte = e.MinX <= env.MinX && e.MaxX >= env.MaxX && e.MinY <= env.MinY && e.MaxY >= env.MaxY;
    if (!conte || substitueix) e = env;
    int r = comentari.text[0] ? 0 : 1;
    if (r) MostraMissatgeErrorId(264);
    if (!r && (md_arcs || doc)) {
        r = AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, (base + ".nod").c_str());
        // A tolerance is recorded only when it is not zero within the double precision.
        double t[6];
        for (int i = 0; i < 6; i++) t[i] = std::fabs(tol[i]) > 25 * DBL_EPSILON ? tol[i] : 0;
        if (!r) r = AssignaParametresTopologiaProces(&md->llinatge, tol[0], t[1], t[2], t[3], t[4], t[5]);
    }
    const std::string rel = base + "N.rel";
    if (!r && EscriuMetadades(rel.c_str(), md, 1) != 0) r = 1;
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    AlliberaMetadades(md);
    return r;
}

// The ends in point order as the stable sort by X and Y leaves them: the keys with their positions sorted,
// equal points staying in their order by position, then the ends gathered once (a sort of the packed ends
// themselves moved each of them many times). Points that are not numbers keep the stable sort, whose order
// they decide.
void OrdenaExtremsPerPunt(EXTREM_ARC *e, uint64_t n_extrems)
{
    struct Clau {
        double x, y;
        uint64_t k;
    };
    bool nombres = true;
    for (uint64_t k = 0; k < n_extrems && nombres; k++) nombres = !std::isnan(double(e[k].X)) && !std::isnan(double(e[k].Y));
    if (!nombres) {
        std::stable_sort(e, e + n_extrems, MenorXY);
        return;
    }
    try {
        std::vector<Clau> c(n_extrems);
        for (uint64_t k = 0; k < n_extrems; k++) c[k] = Clau{e[k].X, e[k].Y, k};
        std::sort(c.begin(), c.end(), [](const Clau &a, const Clau &b) {
            if (a.x != b.x) return a.x < b.x;
            if (a.y != b.y) return a.y < b.y;
            return a.k < b.k;
        });
        std::vector<EXTREM_ARC> copia(e, e + n_extrems);
        for (uint64_t i = 0; i < n_extrems; i++) e[i] = copia[c[i].k];
    } catch (...) {
        std::stable_sort(e, e + n_extrems, MenorXY);
    }
}

// The ends back in arc order: when every arc has one end of each kind, each end goes straight to its place,
// the one the stable sort by arc and kind gives it; otherwise that sort, whose order the check after it reports.
void OrdenaExtremsPerArc(EXTREM_ARC *e, uint64_t n_extrems)
{
    try {
        std::vector<EXTREM_ARC> copia(e, e + n_extrems);
        std::vector<uint8_t> ple(n_extrems, 0);
        bool be = true;
        for (uint64_t k = 0; k < n_extrems && be; k++) {
            const uint64_t lloc = 2 * uint64_t(copia[k].arc) + copia[k].extrem;
            be = copia[k].extrem <= EXTREM_FINAL && lloc < n_extrems && !ple[lloc];
            if (be) {
                ple[lloc] = 1;
                e[lloc] = copia[k];
            }
        }
        if (be) return;
        std::copy(copia.begin(), copia.end(), e);
    } catch (...) {
    }
    std::stable_sort(e, e + n_extrems, MenorArc);
}

// Message 7021 with up to three ends from the k-th on. Returns 1.
int MostraExtremsDesaparellats(const EXTREM_ARC *extrems, uint64_t k, uint64_t n_extrems)
{
    std::string coords;
    for (uint64_t j = k; j < k + 3 && j < n_extrems; j++)
        coords += FormataText("%s(%f,%f)", j > k ? ", " : "", extrems[j].X, extrems[j].Y);
    MostraMissatgeError(FormataText("%s\n   [%s]", FormataMissatge(7021).c_str(), coords.c_str()).c_str());
    return 1;
}

} // namespace

void OmpleExtremArc(EXTREM_ARC *e, double x, double y, uint8_t extrem, uint32_t arc, uint32_t node)
{
    e->X = x;
    e->Y = y;
    e->extrem = extrem;
    if (arc != UINT32_MAX) e->arc = arc;
    if (node != UINT32_MAX) e->node = node;
}

int TipusNodeDeExtrems(uint32_t e, uint32_t d)
{
    if (e >= 3) return NODE_TIPIC;
    if (e == 1 || e == 2) {
        if (d == 2) return NODE_LINIA;
        if (d == 1) return e == 1 ? NODE_FINAL : NODE_ANELL;
    }
    return -1;
}

namespace {

ENVOLUPANT EnvolupantExtrems(const EXTREM_ARC *extrems, uint64_t n_extrems)
{
    ENVOLUPANT env;
    InicialitzaEnvolupant(&env);
    for (uint64_t k = 0; k < n_extrems; k++) {
        PUNT_2D p{extrems[k].X, extrems[k].Y};
        AmpliaEnvolupantAmbPunt(&p, &env);
    }
    return env;
}

// Makes the nodes of the ends (one per end, or one per place when grouped) and writes each node's arc list
// to f, each arc once and each list padded to 8 bytes; the lists' bytes in *mida, their offsets from the
// first list. 0; 1 after its message; 2 when the lists would pass the file's limit.
int EscriuLlistesArcsNodes(EXTREM_ARC *extrems, uint64_t n_extrems, uint32_t n, bool agrupa, FILE *f, const std::string &nod,
                           std::vector<REGISTRE_NODE> *nodes, uint64_t *mida)
{
    std::vector<uint32_t> vist; // per arc, the last node that listed it
    try {
        nodes->reserve(1000);
        vist.assign(n, UINT32_MAX);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *mida = 0;
    const uint8_t zeros[8] = {0};
    for (uint64_t k = 0; k < n_extrems;) {
        const uint32_t node = (uint32_t)nodes->size();
        uint64_t fi = k + 1;
        if (agrupa) {
            const double x = extrems[k].X, y = extrems[k].Y;
            while (fi < n_extrems && extrems[fi].X == x && extrems[fi].Y == y) fi++;
        }
        uint32_t d = 0;
        for (uint64_t j = k; j < fi; j++) {
            extrems[j].node = node;
            uint32_t arc = extrems[j].arc;
            if (vist[arc] == node) continue;
            vist[arc] = node;
            uint8_t b[4];
            PosaU32(b, arc);
            if (fwrite(b, 1, 4, f) != 4) {
                MostraMissatgeErrorId(851, nod.c_str());
                return 1;
            }
            d++;
        }
        int tipus = TipusNodeDeExtrems((uint32_t)(fi - k), d);
        // A node record counts its arcs in 16 bits.
        if (tipus < 0 || d > UINT16_MAX) {
            ErrorInternNodes(__LINE__);
            return 1;
        }
        REGISTRE_NODE r{(uint16_t)d, (uint8_t)tipus, 0, (uint32_t)*mida};
        *mida += 4 * (uint64_t)d;
        if (*mida > kMaxLlistes) return 2;
        if (*mida % 8) {
            size_t farcit = 8 - *mida % 8;
            if (fwrite(zeros, 1, farcit, f) != farcit) {
                MostraMissatgeErrorId(851, nod.c_str());
                return 1;
            }
            *mida += farcit;
        }
        try {
            nodes->push_back(r);
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        k = fi;
    }
    return 0;
}

// Writes the header and the node records (their lists' offsets moved past them by inici_llistes) at the
// start of f. 0; 1 after its message; 2 when the records could not be written.
int EscriuCapcaleraIRegistresNodes(FILE *f, CAPCALERA_VECTOR *cap, std::vector<REGISTRE_NODE> &nodes, uint64_t inici_llistes)
{
    if (EscriuCapcaleraVector(f, cap) != 0) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    const uint32_t m = (uint32_t)nodes.size();
    std::vector<uint8_t> registres;
    try {
        registres.resize((size_t)MIDA_REGISTRE_NODE * m);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (uint32_t i = 0; i < m; i++) {
        nodes[i].OffsetLlistaArcs += (uint32_t)inici_llistes;
        CodificaRegistreNode(&registres[(size_t)MIDA_REGISTRE_NODE * i], &nodes[i]);
    }
    const bool be = _fseeki64(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 &&
                    (m == 0 || fwrite(registres.data(), 1, registres.size(), f) == registres.size());
    return be ? 0 : 2;
}

// Every arc must have exactly its two ends, one of each kind: each arc gets its ends' nodes. 0, or what
// MostraExtremsDesaparellats returns.
int AssignaNodesArcs(REGISTRE_ARC *arcs, EXTREM_ARC *extrems, uint32_t n, uint64_t n_extrems)
{
    OrdenaExtremsPerArc(extrems, n_extrems);
    for (uint32_t i = 0; i < n; i++) {
        const EXTREM_ARC *e = &extrems[2 * (uint64_t)i];
        bool be_parell = e[0].arc == i && e[1].arc == i && e[0].extrem == EXTREM_INICIAL && e[1].extrem == EXTREM_FINAL;
        if (!be_parell) {
            // Three ends from the first end of that arc on, or as many as there are.
            EXTREM_ARC clau{};
            clau.arc = i;
            uint64_t k = (uint64_t)(std::lower_bound(extrems, extrems + n_extrems, clau, MenorArc) - extrems);
            return MostraExtremsDesaparellats(extrems, k < n_extrems ? k : 2 * (uint64_t)i, n_extrems);
        }
        arcs[i].NODE_INI = e[0].node;
        arcs[i].NODE_FI = e[1].node;
    }
    return 0;
}

} // namespace

int ConstrueixFitxerNodes(const char *capa, REGISTRE_ARC *arcs, uint32_t *n_nodes, EXTREM_ARC *extrems, uint32_t n,
                          CAPCALERA_VECTOR *capcalera, const METADADES_CAPA *md_arcs, const DOC_VECTOR *doc,
                          bool substitueix_envolupant, float precisio, float pseudogen, float arc_snap,
                          float undershoot, float node_snap, float dangle, uint8_t sense_dades, bool agrupa)
{
    *n_nodes = 0;
    const std::string base = DonaNomSenseExtensio(capa);
    const std::string nod = base + ".nod";
    const uint64_t n_extrems = 2 * (uint64_t)n;
    // An arc number past the set would reach past the arc records: refused before anything is written.
    for (uint64_t k = 0; k < n_extrems; k++)
        if (extrems[k].arc >= n) return MostraExtremsDesaparellats(extrems, k, n_extrems);
    if (agrupa) OrdenaExtremsPerPunt(extrems, n_extrems);

    char temporal[MAX_PATH];
    FILE *f = ObreFitxerAlCostat(nod.c_str(), temporal, sizeof temporal);
    if (f) {
        // The lists are read back when they are moved into place.
        fclose(f);
        f = ObreFitxer(temporal, "w+b");
    }
    if (!f) {
        MostraMissatgeErrorId(851, nod.c_str());
        return 1;
    }
    auto Abandona = [&](int r) {
        if (f) fclose(f);
        EsborraFitxer(temporal);
        return r;
    };

    const ENVOLUPANT env = EnvolupantExtrems(extrems, n_extrems);
    std::vector<REGISTRE_NODE> nodes;
    uint64_t mida = 0;
    if (const int r = EscriuLlistesArcsNodes(extrems, n_extrems, n, agrupa, f, nod, &nodes, &mida)) return Abandona(r);
    const uint32_t m = (uint32_t)nodes.size();
    const uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_NODE * m;
    if (inici_llistes + mida > UINT32_MAX) return Abandona(2);
    if (fflush(f) != 0 || (mida > 0 && DesplacaRestaFitxer(f, (uint32_t)inici_llistes, 0, temporal) != 0)) {
        MostraMissatgeErrorId(24);
        return Abandona(1);
    }

    CAPCALERA_VECTOR propia;
    CAPCALERA_VECTOR *cap = capcalera ? capcalera : InicialitzaCapcaleraVector(&propia);
    CopiaCadenaAcotada(cap->tipus, ".nod", sizeof cap->tipus);
    cap->VersioMajor = 1;
    cap->VersioMinor = 1;
    cap->envolupant = env;
    cap->nElements = m;
    if (agrupa) cap->flags |= VEC_ESTRUCTURAT;
    const int escrits = EscriuCapcaleraIRegistresNodes(f, cap, nodes, inici_llistes);
    if (escrits == 1) return Abandona(1);
    bool be = escrits == 0;
    be = fclose(f) == 0 && be;
    f = nullptr;
    if (!be || SubstitueixFitxer(nod.c_str(), temporal) != 0) {
        MostraMissatgeErrorId(24);
        return Abandona(1);
    }
    *n_nodes = m;

    if (EscriuTaulaNodes(base.c_str(), nodes.data(), m, sense_dades) != 0) return 1;
    const float tol[6] = {precisio, pseudogen, arc_snap, undershoot, node_snap, dangle};
    if (EscriuMetadadesNodes(base, md_arcs, doc, env, substitueix_envolupant, tol) != 0) return 1;
    return AssignaNodesArcs(arcs, extrems, n, n_extrems);
}
