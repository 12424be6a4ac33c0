// A polygon file and its arc file from outside bytes (the first four bytes give the arc file's length): the
// rings of its polygons are read one by one (with Z, ring flags and vertex origins, appending every other
// one, the arc records from memory or from the file), then the whole layer's rings and the file's summary.
// The rings of each polygon read afresh are written back as a layer of their own, one arc a ring, and read
// again: the second reading must give the same rings, vertex for vertex, with the same kinds and holes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_topologia.h"

namespace {

void Escriu(const std::string &cami, const std::string &bytes)
{
    carpetafuzz::EscriuFitxer(cami, bytes.data(), bytes.size());
}

std::string Capcalera(const char *tipus, uint32_t n)
{
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    strcpy(c.tipus, tipus);
    c.flags = 0x03;
    c.nElements = n;
    const std::string cami = carpetafuzz::g_carpeta + "/capcalera";
    FILE *f = fopen(cami.c_str(), "w+b");
    if (!f || EscriuCapcaleraVector(f, &c) != 0) abort();
    char b[48];
    if (fseek(f, 0, SEEK_SET) != 0 || fread(b, 1, 48, f) != 48) abort();
    fclose(f);
    return std::string(b, 48);
}

// The rings written as a layer of their own (polygon 0 empty, polygon 1 with one arc a ring, each closing
// its ring and marked outer as it was) and read back. Z and vertex origins are left out: the copy has no
// Z section, and its arcs are numbered anew.
void ComprovaAnadaTornada(const PUNT_2D *v, const uint32_t *nva, uint32_t n, const INDICADOR_ANELL *ind)
{
    if (n == 0) return;
    const std::string base = carpetafuzz::g_carpeta + "/copia";
    std::string arc = Capcalera("ARC", n), vertexs;
    uint64_t total = 0;
    for (uint32_t r = 0; r < n; r++) total += nva[r];
    if (48 + 56 * (uint64_t)n + 16 * total > 0x7FFFFFFF) return;
    uint32_t offset = 48 + 56 * n;
    const PUNT_2D *q = v;
    for (uint32_t r = 0; r < n; r++) {
        REGISTRE_ARC a;
        InicialitzaRegistreArc(&a);
        a.N_VERTEXS = nva[r];
        a.OffsetPrimerVertex = offset + (uint32_t)vertexs.size();
        uint8_t b[56];
        CodificaRegistreArc(b, &a);
        arc.append((const char *)b, 56);
        vertexs.append((const char *)q, 16 * (size_t)nva[r]); // the vertices as read, little-endian here
        q += nva[r];
    }
    Escriu(base + ".arc", arc + vertexs);
    REGISTRE_POLIGON pol[2];
    InicialitzaRegistrePoligon(&pol[0]);
    InicialitzaRegistrePoligon(&pol[1]);
    pol[1].N_ARCS = n;
    pol[1].N_POLIG = n;
    const uint64_t llista = AssignaAdrecesLlistesArcs(pol, 2, n);
    std::string fpol = Capcalera("POL", 2), llistes;
    fpol.append(8 * (size_t)n, '\xFF');
    for (const REGISTRE_POLIGON &p : pol) {
        uint8_t b[64];
        CodificaRegistrePoligon(b, &p);
        fpol.append((const char *)b, 64);
    }
    for (uint32_t r = 0; r < n; r++) {
        ENTRADA_LLISTA_ARCS e{(uint8_t)(LLISTA_ARC_TANCA_ANELL | (ind[r].exterior ? LLISTA_ARC_EXTERIOR : 0)), r};
        uint8_t b[5];
        CodificaEntradaLlistaArcs(b, &e);
        llistes.append((const char *)b, 5);
    }
    llistes.resize((size_t)llista, '\0');
    Escriu(base + ".pol", fpol + llistes);

    FILE *fpol2 = fopen((base + ".pol").c_str(), "rb"), *farc2 = fopen((base + ".arc").c_str(), "rb");
    if (!fpol2 || !farc2) abort();
    PUNT_2D *v2 = nullptr;
    uint32_t *nva2 = nullptr, n2 = 0, ext2 = 0;
    INDICADOR_ANELL *ind2 = nullptr;
    CAPACITAT_ANELLS cap{};
    if (LlegeixAnellsPoligon(&v2, &nva2, &n2, &ext2, nullptr, &ind2, nullptr, nullptr, nullptr, fpol2, farc2, nullptr,
                             nullptr, nullptr, 1, false, 0, &cap) != 0 ||
        n2 != n || memcmp(nva2, nva, 4 * (size_t)n) != 0 || memcmp(v2, v, 16 * (size_t)total) != 0)
        abort();
    for (uint32_t r = 0; r < n; r++)
        if (ind2[r].exterior != ind[r].exterior || ind2[r].AnellExterior != ind[r].AnellExterior) abort();
    AlliberaAnellsPoligon(&v2, &nva2, nullptr, &ind2, nullptr, &n2, nullptr, nullptr, &cap);
    fclose(fpol2);
    fclose(farc2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_vector_anells");
    const std::string base = carpetafuzz::g_carpeta + "/capa";
    if (!carpetafuzz::EscriuDosFitxers(data, size, base + ".arc", base + ".pol")) return 0;
    carpetafuzz::EscriuFitxer(base + ".nod", std::string("NOD 1.1\x03", 8) + std::string(40, '\0'));
    carpetafuzz::EscriuFitxer(base + "P.rel",
                              "[VERSIO]\nVers=4\nSubVers=3\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=capa.arc\n");

    FILE *fpol = ::fopen((base + ".pol").c_str(), "rb"), *farc = ::fopen((base + ".arc").c_str(), "rb");
    if (fpol && farc) {
        CAPCALERA_VECTOR ca, cp;
        REGISTRE_ARC *arcs = nullptr;
        REGISTRE_Z *zarcs = nullptr;
        if (LlegeixCapcaleraVector(farc, "arc", &ca) == 0) {
            arcs = LlegeixArcsVector(farc, ca.nElements, nullptr, false);
            if (arcs && (ca.flags & VEC_3D)) zarcs = LlegeixSeccio3DArcs(farc, arcs, ca.nElements, nullptr, nullptr);
        }
        if (LlegeixCapcaleraVector(fpol, "pol", &cp) == 0) {
            PUNT_2D *v = nullptr;
            uint32_t *nva = nullptr, n = 0, ext = 0, cap_v = 0, cap_a = 0;
            double *z = nullptr;
            INDICADOR_ANELL *ind = nullptr;
            ORIGEN_VERTEX_ANELL *orig = nullptr;
            CAPACITAT_ANELLS cap{};
            for (uint32_t i = 0; i < cp.nElements && i < 64; i++)
                if (LlegeixAnellsPoligon(&v, &nva, &n, &ext, zarcs ? &z : nullptr, &ind, &orig, &cap_v, &cap_a, fpol,
                                         farc, (i & 2) ? arcs : nullptr, zarcs, nullptr, i, (i & 1) != 0, (int)(i % 3),
                                         &cap) == 0 &&
                    !(i & 1))
                    ComprovaAnadaTornada(v, nva, n, ind);
            AlliberaAnellsPoligon(&v, &nva, &z, &ind, &orig, &n, &cap_v, &cap_a, &cap);
        }
        free(arcs);
        free(zarcs);
    }
    if (fpol) fclose(fpol);
    if (farc) fclose(farc);

    ANELLS_CAPA_POLIGONS capa;
    LlegeixAnellsCapaPoligons((base + ".pol").c_str(), &capa, false);
    AlliberaAnellsCapaPoligons(&capa);
    RESUM_FITXER_POLIGONS resum;
    ResumFitxerPoligons((base + ".pol").c_str(), &resum);
    return 0;
}
