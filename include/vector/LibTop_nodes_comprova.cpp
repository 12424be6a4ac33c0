// Checking the node file of an arc set against its arc records, and repairing it. Every rewrite goes to a
// file beside the old one, which it replaces only once whole: a failed repair leaves the set as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "vector/LibTop_bytes.h"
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

} // namespace

int ComprovaFitxerNodes(const char *base_arg, bool anuncia)
{
    const std::string base = base_arg;
    const std::string arc = base + ".arc", nod = base + ".nod";
    Fitxer fa;
    fa.f = ObreFitxer(arc.c_str(), "rb");
    if (!fa.f) {
        MostraMissatgeErrorId(3, arc.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap_arc;
    if (!LlegeixCapcaleraTopologia(fa.f, "arc", &cap_arc)) return 1;
    const uint32_t n = cap_arc.nElements;
    if (n == 0) return 0;
    REGISTRE_ARC *arcs_llegits = LlegeixArcsVector(fa.f, n, arc.c_str(), true);
    if (!arcs_llegits) return 1;
    std::vector<REGISTRE_ARC> arcs(arcs_llegits, arcs_llegits + n);
    free(arcs_llegits);

    std::vector<ExtremComprovat> e(2 * (size_t)n);
    for (uint32_t i = 0; i < n; i++) {
        e[2 * i] = {i, arcs[i].NODE_INI, 0};
        e[2 * i + 1] = {i, arcs[i].NODE_FI, 1};
    }
    std::stable_sort(e.begin(), e.end(), [](const ExtremComprovat &a, const ExtremComprovat &b) {
        return a.node != b.node ? a.node < b.node : a.arc < b.arc;
    });

    // The runs of equal node numbers are the nodes the arcs imply.
    std::vector<size_t> inici_run;
    uint32_t faltes_numeracio = 0;
    for (size_t k = 0; k < e.size(); k++)
        if (k == 0 || e[k].node != e[k - 1].node) inici_run.push_back(k);
    const uint32_t h = (uint32_t)inici_run.size();
    inici_run.push_back(e.size());
    bool mal_numerat = e[0].node != 0;
    for (uint32_t j = 1; j < h && !mal_numerat; j++)
        if (e[inici_run[j]].node - e[inici_run[j - 1]].node > 1) mal_numerat = true;
    if (mal_numerat) {
        MostraMissatgeErrorId(7077);
        faltes_numeracio = 1;
    }

    std::vector<REGISTRE_NODE> derivats(h);
    std::vector<std::vector<uint32_t>> llistes(h);
    uint64_t offset = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_NODE * h;
    for (uint32_t j = 0; j < h; j++) {
        for (size_t k = inici_run[j]; k < inici_run[j + 1]; k++)
            if (k == inici_run[j] || e[k].arc != e[k - 1].arc) llistes[j].push_back(e[k].arc);
        uint32_t d = (uint32_t)llistes[j].size();
        int tipus = TipusNodeDeExtrems((uint32_t)(inici_run[j + 1] - inici_run[j]), d);
        if (tipus < 0 || d > UINT16_MAX || offset > UINT32_MAX) {
            MostraMissatgeErrorId(486, (long)__LINE__, "LibTop");
            return 1;
        }
        derivats[j] = {(uint16_t)d, (uint8_t)tipus, 0, (uint32_t)offset};
        offset += (4 * (uint64_t)d + 7) / 8 * 8;
    }

    // The node file against the derived nodes.
    const bool falta = AccesFitxer(nod.c_str(), 0) != 0;
    uint32_t inconsistencies = 0, faltes_tipus = 0;
    CAPCALERA_VECTOR cap_nod;
    InicialitzaCapcaleraVector(&cap_nod);
    if (!falta) {
        Fitxer fn;
        fn.f = ObreFitxer(nod.c_str(), "rb");
        if (!fn.f) {
            MostraMissatgeErrorId(3, nod.c_str());
            return 1;
        }
        if (!LlegeixCapcaleraTopologia(fn.f, "nod", &cap_nod)) return 1;
        if (cap_nod.nElements != h) {
            MostraMissatgeErrorId(7078, (unsigned long)h, (unsigned long)cap_nod.nElements);
            inconsistencies++;
        }
        REGISTRE_NODE *nodes = nullptr;
        if (!inconsistencies) {
            nodes = LlegeixNodesVector(fn.f, h, nod.c_str(), true);
            if (!nodes) inconsistencies++;
        }
        bool vist_arcs = false, vist_tipus = false;
        for (uint32_t j = 0; nodes && j < h; j++) {
            if (nodes[j].ARCS_A_NOD != derivats[j].ARCS_A_NOD) {
                if (!vist_arcs) MostraMissatgeErrorId(7079);
                vist_arcs = true;
                inconsistencies++;
            }
            if (cap_nod.VersioMinor == 1 && nodes[j].TIPUS_NODE != derivats[j].TIPUS_NODE) {
                if (!vist_tipus) MostraMissatgeErrorId(7082);
                vist_tipus = true;
                faltes_tipus++;
            }
        }
        // Every derived arc in the list the file gives its node; a list the file cannot hold is one fault.
        const int64_t mida_nod = DonaMidaFitxerObert(fn.f);
        bool vist_llista = false;
        std::vector<uint8_t> llista;
        for (uint32_t j = 0; nodes && !inconsistencies && j < h; j++) {
            uint64_t k = nodes[j].ARCS_A_NOD, off = nodes[j].OffsetLlistaArcs;
            llista.resize(4 * k);
            if (mida_nod < 0 || off + 4 * k > (uint64_t)mida_nod || _fseeki64(fn.f, (int64_t)off, SEEK_SET) != 0 ||
                (k && fread(llista.data(), 4, k, fn.f) != k)) {
                MostraMissatgeErrorId(20, nod.c_str());
                inconsistencies++;
                break;
            }
            for (uint32_t a : llistes[j]) {
                bool hi_es = false;
                for (uint64_t q = 0; q < k && !hi_es; q++) hi_es = U32(&llista[4 * q]) == a;
                if (!hi_es) {
                    if (!vist_llista) MostraMissatgeErrorId(7083);
                    vist_llista = true;
                    inconsistencies++;
                }
            }
        }
        free(nodes);
    }

    if (falta || inconsistencies || faltes_numeracio) {
        if (falta)
            MostraMissatgeInformacio((FormataMissatge(3, nod.c_str()) + "\n" + FormataMissatge(803)).c_str());
        else
            MostraMissatgeInformacio((FormataMissatge(7086, (unsigned long)(inconsistencies ? inconsistencies
                                                                                              : faltes_numeracio)) +
                                      "\n" + FormataMissatge(803))
                                         .c_str());
        if (faltes_numeracio) {
            // The arcs take the numbers of their runs, so that the node file rebuilt below agrees with them.
            std::vector<uint8_t> bytes;
            if (!LlegeixTot(arc, &bytes) || bytes.size() < MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_ARC * n) {
                MostraMissatgeErrorId(20, arc.c_str());
                return 1;
            }
            for (uint32_t j = 0; j < h; j++)
                for (size_t k = inici_run[j]; k < inici_run[j + 1]; k++) {
                    uint32_t i = e[k].arc;
                    (e[k].extrem ? arcs[i].NODE_FI : arcs[i].NODE_INI) = j;
                }
            for (uint32_t i = 0; i < n; i++) {
                uint8_t *r = &bytes[MIDA_CAPCALERA_VECTOR + (size_t)MIDA_REGISTRE_ARC * i];
                PosaU32(r + 40, arcs[i].NODE_INI);
                PosaU32(r + 44, arcs[i].NODE_FI);
            }
            fclose(fa.f);
            fa.f = nullptr;
            if (!EscriuAlCostat(arc, bytes)) {
                MostraMissatgeErrorId(40, base.c_str());
                return 1;
            }
        }
        // The extent of the first and last vertices of all arcs.
        ENVOLUPANT env;
        InicialitzaEnvolupant(&env);
        if (!fa.f) fa.f = ObreFitxer(arc.c_str(), "rb");
        const int64_t mida_arc = fa.f ? DonaMidaFitxerObert(fa.f) : -1;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t v = arcs[i].N_VERTEXS;
            for (uint32_t q : {0u, v ? v - 1 : 0u}) {
                uint64_t off = arcs[i].OffsetPrimerVertex + 16 * (uint64_t)q;
                uint8_t b[16];
                if (v == 0 || mida_arc < 0 || off + 16 > (uint64_t)mida_arc ||
                    _fseeki64(fa.f, (int64_t)off, SEEK_SET) != 0 || fread(b, 1, 16, fa.f) != 16) {
                    MostraMissatgeErrorId(20, arc.c_str());
                    return 1;
                }
                PUNT_2D p{F64(b), F64(b + 8)};
                AmpliaEnvolupantAmbPunt(&p, &env);
            }
        }
        std::vector<uint8_t> bytes((size_t)offset, 0);
        InicialitzaCapcaleraVector(&cap_nod);
        strcpy(cap_nod.tipus, ".nod");
        cap_nod.envolupant = env;
        cap_nod.nElements = h;
        // The header through the library's own encoder, from a scratch stream.
        FILE *t = tmpfile();
        bool be = t && EscriuCapcaleraVector(t, &cap_nod) == 0 && fseek(t, 0, SEEK_SET) == 0 &&
                  fread(bytes.data(), 1, MIDA_CAPCALERA_VECTOR, t) == MIDA_CAPCALERA_VECTOR;
        if (t) fclose(t);
        for (uint32_t j = 0; be && j < h; j++) {
            CodificaRegistreNode(&bytes[MIDA_CAPCALERA_VECTOR + (size_t)MIDA_REGISTRE_NODE * j], &derivats[j]);
            for (size_t q = 0; q < llistes[j].size(); q++)
                PosaU32(&bytes[derivats[j].OffsetLlistaArcs + 4 * q], llistes[j][q]);
        }
        if (!be || !EscriuAlCostat(nod, bytes)) {
            MostraMissatgeErrorId(40, base.c_str());
            return 1;
        }
        if (anuncia) {
            const char *b = base.c_str();
            MostraMissatgeInformacio(FormataMissatge(7087, b, ".nod", b, "N.dbf", b, ".dvn", b, "N.rel").c_str());
        }
    } else if (faltes_tipus) {
        MostraMissatgeInformacio(
            (FormataMissatge(7088, (unsigned long)faltes_tipus) + "\n" + FormataMissatge(803)).c_str());
        std::vector<uint8_t> bytes;
        if (!LlegeixTot(nod, &bytes) || bytes.size() < MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_NODE * h) {
            MostraMissatgeErrorId(51, nod.c_str());
            return 1;
        }
        for (uint32_t j = 0; j < h; j++)
            bytes[MIDA_CAPCALERA_VECTOR + (size_t)MIDA_REGISTRE_NODE * j + 2] = derivats[j].TIPUS_NODE;
        if (!EscriuAlCostat(nod, bytes)) {
            MostraMissatgeErrorId(40, base.c_str());
            return 1;
        }
    }

    // A missing node REL or node table is made.
    const std::string rel = base + "N.rel";
    if (AccesFitxer(rel.c_str(), 0) != 0) {
        METADADES_CAPA *md = CreaMetadades();
        if (!md) return 1;
        md->DescEspacial.env = cap_nod.envolupant;
        md->DescEspacial.EnvGlobal = cap_nod.envolupant;
        int r = AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, nod.c_str());
        if (!r && EscriuMetadades(rel.c_str(), md, 1) != 0) r = 1;
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        AlliberaMetadades(md);
        if (r) return 1;
    }
    if (AccesFitxer((base + "N.dbf").c_str(), 0) != 0 && EscriuTaulaNodes(base.c_str(), derivats.data(), h, 0) != 0)
        return 1;
    return 0;
}
