// Checking the node file of an arc set against its arc records, and repairing it. Every rewrite goes to a
// file beside the old one, which it replaces only once whole: a failed repair leaves the set as it was.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "vector/LibTop_nodes.h"
#include "vector/LibTop_topologia.h"
#include "vector/TopDBF_taules.h"

using namespace libtop;

namespace {

struct ExtremComprovat {
    uint32_t arc;
    uint32_t node;
    uint8_t extrem;
};

struct Fitxer {
    FILE *f = nullptr;
    ~Fitxer()
    {
        if (f) fclose(f);
    }
};

// The whole file, or false.
bool LlegeixTot(const std::string &nom, std::vector<uint8_t> *bytes)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) return false;
    int64_t mida = DonaMidaFitxerObert(f);
    bool be = mida >= 0;
    if (be) {
        bytes->resize((size_t)mida);
        be = mida == 0 || fread(bytes->data(), 1, (size_t)mida, f) == (size_t)mida;
    }
    fclose(f);
    return be;
}

// Writes the bytes beside the file and puts them in its place. False when the write failed.
bool EscriuAlCostat(const std::string &nom, const std::vector<uint8_t> &bytes)
{
    char temporal[MAX_PATH];
    FILE *f = ObreFitxerAlCostat(nom.c_str(), temporal, sizeof temporal);
    if (!f) return false;
    bool be = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    be = fclose(f) == 0 && be;
    if (!be || SubstitueixFitxer(nom.c_str(), temporal) != 0) {
        EsborraFitxer(temporal);
        return false;
    }
    return true;
}

// What the steps of one check share: the arcs, the nodes their ends imply and what the node file showed.
struct ComprovacioNodes {
    std::string base, arc, nod;
    Fitxer fa;
    std::vector<REGISTRE_ARC> arcs;
    // The ends sorted by node, and where each run of one node number starts (one past the last at the end).
    std::vector<ExtremComprovat> e;
    std::vector<size_t> inici_run;
    uint32_t h = 0;
    std::vector<REGISTRE_NODE> derivats;
    std::vector<std::vector<uint32_t>> llistes;
    uint64_t mida_nod = 0; // the node file the derived nodes make
    bool falta = false;
    uint32_t faltes_numeracio = 0, inconsistencies = 0, faltes_tipus = 0;
    CAPCALERA_VECTOR cap_nod;
};

// The arc records; false (told) when the file cannot be read.
bool LlegeixArcsComprovaNodes(ComprovacioNodes &c)
{
    c.fa.f = ObreFitxer(c.arc.c_str(), "rb");
    if (!c.fa.f) {
        MostraMissatgeErrorId(3, c.arc.c_str());
        return false;
    }
    CAPCALERA_VECTOR cap_arc;
    if (!LlegeixCapcaleraTopologia(c.fa.f, "arc", &cap_arc)) return false;
    const uint32_t n = cap_arc.nElements;
    if (n == 0) return true;
    REGISTRE_ARC *arcs_llegits = LlegeixArcsVector(c.fa.f, n, c.arc.c_str(), true);
    if (!arcs_llegits) return false;
    c.arcs.assign(arcs_llegits, arcs_llegits + n);
    free(arcs_llegits);
    return true;
}

// The nodes the arcs' ends imply: the runs of equal node numbers, each with its list of arcs, its type and
// the place of its list in a node file. False (told) when a node cannot be written.
bool DerivaNodesComprovaNodes(ComprovacioNodes &c)
{
    const uint32_t n = (uint32_t)c.arcs.size();
    assert(n > 0);
    std::vector<ExtremComprovat> &e = c.e;
    e.resize(2 * (size_t)n);
    for (uint32_t i = 0; i < n; i++) {
        e[2 * i] = {i, c.arcs[i].NODE_INI, 0};
        e[2 * i + 1] = {i, c.arcs[i].NODE_FI, 1};
    }
    std::stable_sort(e.begin(), e.end(), [](const ExtremComprovat &a, const ExtremComprovat &b) {
        return a.node != b.node ? a.node < b.node : a.arc < b.arc;
    });

    for (size_t k = 0; k < e.size(); k++)
        if (k == 0 || e[k].node != e[k - 1].node) c.inici_run.push_back(k);
    c.h = (uint32_t)c.inici_run.size();
    c.inici_run.push_back(e.size());
    bool mal_numerat = e[0].node != 0;
    for (uint32_t j = 1; j < c.h && !mal_numerat; j++)
        if (e[c.inici_run[j]].node - e[c.inici_run[j - 1]].node > 1) mal_numerat = true;
    if (mal_numerat) {
        MostraMissatgeErrorId(7077);
        c.faltes_numeracio = 1;
    }

    c.derivats.resize(c.h);
    c.llistes.resize(c.h);
    uint64_t offset = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_NODE * c.h;
    for (uint32_t j = 0; j < c.h; j++) {
        for (size_t k = c.inici_run[j]; k < c.inici_run[j + 1]; k++)
            if (k == c.inici_run[j] || e[k].arc != e[k - 1].arc) c.llistes[j].push_back(e[k].arc);
        uint32_t d = (uint32_t)c.llistes[j].size();
        int tipus = TipusNodeDeExtrems((uint32_t)(c.inici_run[j + 1] - c.inici_run[j]), d);
        if (tipus < 0 || d > UINT16_MAX || offset > UINT32_MAX) {
            MostraMissatgeErrorId(486, (long)__LINE__, "LibTop");
            return false;
        }
        c.derivats[j] = {(uint16_t)d, (uint8_t)tipus, 0, (uint32_t)offset};
        offset += (4 * (uint64_t)d + 7) / 8 * 8;
    }
    c.mida_nod = offset;
    return true;
}

// Every derived arc in the list the file gives its node; a list the file cannot hold is one fault.
void ComparaLlistesComprovaNodes(ComprovacioNodes &c, FILE *fn, const REGISTRE_NODE *nodes)
{
    const int64_t mida_nod = DonaMidaFitxerObert(fn);
    bool vist_llista = false;
    std::vector<uint8_t> llista;
    for (uint32_t j = 0; !c.inconsistencies && j < c.h; j++) {
        uint64_t k = nodes[j].ARCS_A_NOD, off = nodes[j].OffsetLlistaArcs;
        llista.resize(4 * k);
        if (mida_nod < 0 || off + 4 * k > (uint64_t)mida_nod || _fseeki64(fn, (int64_t)off, SEEK_SET) != 0 ||
            (k && fread(llista.data(), 4, k, fn) != k)) {
            MostraMissatgeErrorId(20, c.nod.c_str());
            c.inconsistencies++;
            break;
        }
        for (uint32_t a : c.llistes[j]) {
            bool hi_es = false;
            for (uint64_t q = 0; q < k && !hi_es; q++) hi_es = U32(&llista[4 * q]) == a;
            if (!hi_es) {
                if (!vist_llista) MostraMissatgeErrorId(7083);
                vist_llista = true;
                c.inconsistencies++;
            }
        }
    }
}

// The node file against the derived nodes: its count, arc counts, types and lists. False (told) when it
// cannot be opened or its header read.
bool ComparaFitxerComprovaNodes(ComprovacioNodes &c)
{
    Fitxer fn;
    fn.f = ObreFitxer(c.nod.c_str(), "rb");
    if (!fn.f) {
        MostraMissatgeErrorId(3, c.nod.c_str());
        return false;
    }
    if (!LlegeixCapcaleraTopologia(fn.f, "nod", &c.cap_nod)) return false;
    if (c.cap_nod.nElements != c.h) {
        MostraMissatgeErrorId(7078, (unsigned long)c.h, (unsigned long)c.cap_nod.nElements);
        c.inconsistencies++;
        return true;
    }
    std::unique_ptr<REGISTRE_NODE, decltype(&free)> nodes(LlegeixNodesVector(fn.f, c.h, c.nod.c_str(), true), &free);
    if (!nodes) {
        c.inconsistencies++;
        return true;
    }
    bool vist_arcs = false, vist_tipus = false;
    for (uint32_t j = 0; j < c.h; j++) {
        if (nodes.get()[j].ARCS_A_NOD != c.derivats[j].ARCS_A_NOD) {
            if (!vist_arcs) MostraMissatgeErrorId(7079);
            vist_arcs = true;
            c.inconsistencies++;
        }
        if (c.cap_nod.VersioMinor == 1 && nodes.get()[j].TIPUS_NODE != c.derivats[j].TIPUS_NODE) {
            if (!vist_tipus) MostraMissatgeErrorId(7082);
            vist_tipus = true;
            c.faltes_tipus++;
        }
    }
    ComparaLlistesComprovaNodes(c, fn.f, nodes.get());
    return true;
}

// The arcs take the numbers of their runs, so that the node file rebuilt after agrees with them.
bool RenumeraArcsComprovaNodes(ComprovacioNodes &c)
{
    const uint32_t n = (uint32_t)c.arcs.size();
    std::vector<uint8_t> bytes;
    if (!LlegeixTot(c.arc, &bytes) || bytes.size() < MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_ARC * n) {
        MostraMissatgeErrorId(20, c.arc.c_str());
        return false;
    }
    for (uint32_t j = 0; j < c.h; j++)
        for (size_t k = c.inici_run[j]; k < c.inici_run[j + 1]; k++) {
            uint32_t i = c.e[k].arc;
            assert(i < n);
            (c.e[k].extrem ? c.arcs[i].NODE_FI : c.arcs[i].NODE_INI) = j;
        }
    for (uint32_t i = 0; i < n; i++) {
        uint8_t *r = &bytes[MIDA_CAPCALERA_VECTOR + (size_t)MIDA_REGISTRE_ARC * i];
        PosaU32(r + 40, c.arcs[i].NODE_INI);
        PosaU32(r + 44, c.arcs[i].NODE_FI);
    }
    fclose(c.fa.f);
    c.fa.f = nullptr;
    if (!EscriuAlCostat(c.arc, bytes)) {
        MostraMissatgeErrorId(40, c.base.c_str());
        return false;
    }
    return true;
}

// The extent of the first and last vertices of all arcs.
bool EnvolupantExtremsComprovaNodes(ComprovacioNodes &c, ENVOLUPANT *env)
{
    InicialitzaEnvolupant(env);
    if (!c.fa.f) c.fa.f = ObreFitxer(c.arc.c_str(), "rb");
    const int64_t mida_arc = c.fa.f ? DonaMidaFitxerObert(c.fa.f) : -1;
    for (const REGISTRE_ARC &a : c.arcs) {
        uint32_t v = a.N_VERTEXS;
        for (uint32_t q : {0u, v ? v - 1 : 0u}) {
            uint64_t off = a.OffsetPrimerVertex + 16 * (uint64_t)q;
            uint8_t b[16];
            if (v == 0 || mida_arc < 0 || off + 16 > (uint64_t)mida_arc ||
                _fseeki64(c.fa.f, (int64_t)off, SEEK_SET) != 0 || fread(b, 1, 16, c.fa.f) != 16) {
                MostraMissatgeErrorId(20, c.arc.c_str());
                return false;
            }
            PUNT_2D p{F64(b), F64(b + 8)};
            AmpliaEnvolupantAmbPunt(&p, env);
        }
    }
    return true;
}

// A node file made whole from the derived nodes, in place of the old one.
bool RefaFitxerComprovaNodes(ComprovacioNodes &c)
{
    ENVOLUPANT env;
    if (!EnvolupantExtremsComprovaNodes(c, &env)) return false;
    std::vector<uint8_t> bytes((size_t)c.mida_nod, 0);
    InicialitzaCapcaleraVector(&c.cap_nod);
    strcpy(c.cap_nod.tipus, ".nod");
    c.cap_nod.envolupant = env;
    c.cap_nod.nElements = c.h;
    // The header through the library's own encoder, from a scratch stream.
    Fitxer t;
    t.f = tmpfile();
    bool be = t.f && EscriuCapcaleraVector(t.f, &c.cap_nod) == 0 && fseek(t.f, 0, SEEK_SET) == 0 &&
              fread(bytes.data(), 1, MIDA_CAPCALERA_VECTOR, t.f) == MIDA_CAPCALERA_VECTOR;
    for (uint32_t j = 0; be && j < c.h; j++) {
        CodificaRegistreNode(&bytes[MIDA_CAPCALERA_VECTOR + (size_t)MIDA_REGISTRE_NODE * j], &c.derivats[j]);
        assert(c.derivats[j].OffsetLlistaArcs + 4 * (uint64_t)c.llistes[j].size() <= bytes.size());
        for (size_t q = 0; q < c.llistes[j].size(); q++)
            PosaU32(&bytes[c.derivats[j].OffsetLlistaArcs + 4 * q], c.llistes[j][q]);
    }
    if (!be || !EscriuAlCostat(c.nod, bytes)) {
        MostraMissatgeErrorId(40, c.base.c_str());
        return false;
    }
    return true;
}

// Only the types were wrong: the type byte of each node record is patched, every other byte kept.
bool CorregeixTipusComprovaNodes(ComprovacioNodes &c)
{
    MostraMissatgeInformacio(
        (FormataMissatge(7088, (unsigned long)c.faltes_tipus) + "\n" + FormataMissatge(803)).c_str());
    std::vector<uint8_t> bytes;
    if (!LlegeixTot(c.nod, &bytes) || bytes.size() < MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_NODE * c.h) {
        MostraMissatgeErrorId(51, c.nod.c_str());
        return false;
    }
    for (uint32_t j = 0; j < c.h; j++)
        bytes[MIDA_CAPCALERA_VECTOR + (size_t)MIDA_REGISTRE_NODE * j + 2] = c.derivats[j].TIPUS_NODE;
    if (!EscriuAlCostat(c.nod, bytes)) {
        MostraMissatgeErrorId(40, c.base.c_str());
        return false;
    }
    return true;
}

// A missing node REL or node table is made.
bool CompletaRelITaulaComprovaNodes(ComprovacioNodes &c)
{
    const std::string rel = c.base + "N.rel";
    if (AccesFitxer(rel.c_str(), 0) != 0) {
        METADADES_CAPA *md = CreaMetadades();
        if (!md) return false;
        md->DescEspacial.env = c.cap_nod.envolupant;
        md->DescEspacial.EnvGlobal = c.cap_nod.envolupant;
        int r = AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, c.nod.c_str());
        if (!r && EscriuMetadades(rel.c_str(), md, 1) != 0) r = 1;
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        AlliberaMetadades(md);
        if (r) return false;
    }
    return AccesFitxer((c.base + "N.dbf").c_str(), 0) == 0 ||
           EscriuTaulaNodes(c.base.c_str(), c.derivats.data(), c.h, 0) == 0;
}

} // namespace

int ComprovaFitxerNodes(const char *base_arg, bool anuncia)
{
    ComprovacioNodes c;
    c.base = base_arg;
    c.arc = c.base + ".arc";
    c.nod = c.base + ".nod";
    if (!LlegeixArcsComprovaNodes(c)) return 1;
    if (c.arcs.empty()) return 0;
    if (!DerivaNodesComprovaNodes(c)) return 1;

    c.falta = AccesFitxer(c.nod.c_str(), 0) != 0;
    InicialitzaCapcaleraVector(&c.cap_nod);
    if (!c.falta && !ComparaFitxerComprovaNodes(c)) return 1;

    if (c.falta || c.inconsistencies || c.faltes_numeracio) {
        if (c.falta)
            MostraMissatgeInformacio((FormataMissatge(3, c.nod.c_str()) + "\n" + FormataMissatge(803)).c_str());
        else
            MostraMissatgeInformacio(
                (FormataMissatge(7086, (unsigned long)(c.inconsistencies ? c.inconsistencies : c.faltes_numeracio)) +
                 "\n" + FormataMissatge(803))
                    .c_str());
        if (c.faltes_numeracio && !RenumeraArcsComprovaNodes(c)) return 1;
        if (!RefaFitxerComprovaNodes(c)) return 1;
        if (anuncia) {
            const char *b = c.base.c_str();
            MostraMissatgeInformacio(FormataMissatge(7087, b, ".nod", b, "N.dbf", b, ".dvn", b, "N.rel").c_str());
        }
    } else if (c.faltes_tipus && !CorregeixTipusComprovaNodes(c)) {
        return 1;
    }
    return CompletaRelITaulaComprovaNodes(c) ? 0 : 1;
}
