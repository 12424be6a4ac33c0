// The table of arc sides of a polygon file. A polygon file comes from outside: its arc count is checked
// against the file (its side records stand in front of the polygon records) before the table is sized,
// and every list against the file's length before it is read, so no file makes a huge allocation or a read
// past its end.
#include "vector/pol_arc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/copiafit.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"

using namespace libtop;

namespace {

const char kModulPolArc[] = "pol_arc";
const uint32_t kPerBlocPolArc = 4096;

// Message 128 with ".pol", a line break and message 511 with the code and the operation.
void ErrorFormat(const char *codi, const char *operacio)
{
    MostraMissatgeError((FormataMissatge(128, ".pol") + "\n" + FormataMissatge(511, codi, operacio)).c_str());
}

struct TaulaPolArc {
    COSTAT_ARC_POLIGON *t = nullptr;
    bool global = false;
    void Allibera()
    {
        if (global) AlliberaMemoriaGlobal(t);
        else free(t);
        t = nullptr;
    }
};

COSTAT_ARC_POLIGON *LlegeixPolArc(FILE *f, const REGISTRE_POLIGON *pol, uint32_t p, uint32_t a, bool deixa_resta_oberta,
                            const char *operacio, bool global, bool rapid)
{
    const uint64_t n_taula = 2 * (uint64_t)a;
    // Every polygon file holds a side record per arc of its arc source in front of its polygon records: an
    // arc count that the file cannot hold is refused before the table is sized from it.
    const int64_t llargada = f ? DonaMidaFitxerObert(f) : -1;
    const uint64_t minim =
        MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_COSTATS_ARC * a + (uint64_t)MIDA_REGISTRE_POLIGON * p;
    if (llargada < 0 || (uint64_t)llargada < minim || (p && !pol)) {
        MostraMissatgeErrorId(101);
        return nullptr;
    }
    TaulaPolArc taula;
    taula.global = global;
    const size_t bytes = (size_t)(n_taula ? n_taula : 1) * sizeof(COSTAT_ARC_POLIGON);
    taula.t = global ? (COSTAT_ARC_POLIGON *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes))
                     : (COSTAT_ARC_POLIGON *)calloc(1, bytes);
    if (!taula.t) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    auto Falla = [&](int missatge, const char *codi) -> COSTAT_ARC_POLIGON * {
        taula.Allibera();
        if (codi) ErrorFormat(codi, operacio);
        else MostraMissatgeErrorId(missatge);
        return nullptr;
    };

    // The longest list that can be stored: the rest of it would overflow the table anyway.
    uint64_t mes_llarga = 0;
    for (uint32_t i = 0; rapid && i < p; i++) mes_llarga = std::max<uint64_t>(mes_llarga, std::min<uint64_t>(pol[i].N_ARCS, n_taula));
    std::vector<uint8_t> buffer;
    try {
        buffer.resize((size_t)(rapid ? mes_llarga : std::min<uint64_t>(kPerBlocPolArc, n_taula)) * MIDA_ENTRADA_LLISTA_ARCS);
    } catch (const std::bad_alloc &) {
        taula.Allibera();
        MostraErrorMancaMemoria();
        return nullptr;
    }

    uint64_t n = 0;
    for (uint32_t i = 0; i < p; i++) {
        const uint32_t n_arcs = pol[i].N_ARCS;
        if (n_arcs == 0) continue;
        // A table already full when a list still has entries: the file names more sides than its arcs have.
        const uint64_t cap = std::min<uint64_t>(n_arcs, n_taula - n);
        if (cap == 0) return Falla(0, "1, ");
        const uint64_t offset = pol[i].OffsetLlistaArcs;
        if (offset + (uint64_t)MIDA_ENTRADA_LLISTA_ARCS * cap > (uint64_t)llargada ||
            _fseeki64(f, (int64_t)offset, SEEK_SET) != 0)
            return Falla(101, nullptr);
        const uint64_t per_lectura = rapid ? cap : std::min<uint64_t>(cap, kPerBlocPolArc);
        for (uint64_t fet = 0; fet < cap;) {
            const size_t k = (size_t)std::min<uint64_t>(cap - fet, per_lectura);
            if (fread(buffer.data(), MIDA_ENTRADA_LLISTA_ARCS, k, f) != k) return Falla(101, nullptr);
            for (size_t j = 0; j < k; j++) {
                const uint8_t *b = buffer.data() + j * MIDA_ENTRADA_LLISTA_ARCS;
                COSTAT_ARC_POLIGON &c = taula.t[n];
                c.Arc = U32(b + 1);
                // An arc that the arc source does not have would lead every user of the table astray.
                if (c.Arc >= a) return Falla(101, nullptr);
                c.Indicadors = b[0];
                c.Poligon = (int32_t)i;
                c.Posicio = (int32_t)(fet + j);
                c.Construccio = 0;
                n++;
            }
            fet += k;
        }
        if (cap < n_arcs) return Falla(0, "1, ");
    }

    if (deixa_resta_oberta) {
        for (uint64_t k = n; k < n_taula; k++) taula.t[k].Poligon = -1;
        return taula.t;
    }
    if (ReompleLaRestaDePolArc(taula.t, (uint32_t)n, a) != 0) {
        taula.Allibera();
        return nullptr;
    }
    return taula.t;
}

} // namespace

COSTAT_ARC_POLIGON *Llegeix_pol_arc(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t p, uint32_t a,
                                    bool deixa_resta_oberta)
{
    return LlegeixPolArc(f, poligons, p, a, deixa_resta_oberta, "Llegeix_pol_arc", false, false);
}

COSTAT_ARC_POLIGON *Llegeix_pol_arc_QX_calloc(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t p, uint32_t a,
                                              bool deixa_resta_oberta)
{
    return LlegeixPolArc(f, poligons, p, a, deixa_resta_oberta, "Llegeix_pol_arc_QX_calloc", true, false);
}

COSTAT_ARC_POLIGON *Llegeix_pol_arc_rapid(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t p, uint32_t a,
                                          bool deixa_resta_oberta)
{
    return LlegeixPolArc(f, poligons, p, a, deixa_resta_oberta, "Llegeix_pol_arc_rapid", false, true);
}

int ReompleLaRestaDePolArc(COSTAT_ARC_POLIGON *taula, uint32_t n, uint32_t a)
{
    const uint64_t n_taula = 2 * (uint64_t)a;
    auto Error = [](const char *codi) {
        ErrorFormat(codi, "ReompleLaRestaDePolArc");
        return 1;
    };
    if (n > n_taula) return Error("3, ");
    std::vector<uint32_t> ordenats;
    try {
        ordenats.resize(n);
    } catch (const std::bad_alloc &) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (uint32_t k = 0; k < n; k++) ordenats[k] = taula[k].Arc;
    std::sort(ordenats.begin(), ordenats.end());
    uint64_t total = n;
    size_t j = 0;
    for (uint32_t i = 0; i < a; i++) {
        if (j >= ordenats.size() || ordenats[j] > i) {
            // No polygon uses the arc: two sides without one.
            if (total + 2 > n_taula) return Error("3, ");
            for (int costat = 0; costat < 2; costat++) taula[total++] = COSTAT_ARC_POLIGON{i, 0, -1, 0, 0};
            continue;
        }
        if (ordenats[j] < i) {
            MostraMissatgeErrorId(486, (long)__LINE__, kModulPolArc);
            return 1;
        }
        if (j + 1 >= ordenats.size() || ordenats[j + 1] != i) return Error("2, ");
        if (j + 2 < ordenats.size() && ordenats[j + 2] == i) return Error("4, ");
        j += 2;
    }
    if (total != n_taula) return Error("3, ");
    return 0;
}

int EscriuPoligonsILlistesArcs(FILE *f, const COSTAT_ARC_POLIGON *taula, const REGISTRE_POLIGON *poligons,
                               uint32_t p)
{
    std::vector<uint8_t> bloc((size_t)kPerBlocPolArc * MIDA_REGISTRE_POLIGON);
    for (uint32_t i = 0; i < p;) {
        const uint32_t k = std::min(p - i, kPerBlocPolArc);
        for (uint32_t j = 0; j < k; j++) CodificaRegistrePoligon(bloc.data() + (size_t)j * MIDA_REGISTRE_POLIGON, &poligons[i + j]);
        if (fwrite(bloc.data(), MIDA_REGISTRE_POLIGON, k, f) != k) return 1;
        i += k;
    }
    uint64_t entrada = 0;
    for (uint32_t i = 0; i < p; i++) {
        const uint32_t n_arcs = poligons[i].N_ARCS;
        for (uint32_t fet = 0; fet < n_arcs;) {
            const uint32_t k = std::min(n_arcs - fet, kPerBlocPolArc);
            for (uint32_t j = 0; j < k; j++) {
                const COSTAT_ARC_POLIGON &c = taula[entrada++];
                const ENTRADA_LLISTA_ARCS e{c.Indicadors, c.Arc};
                CodificaEntradaLlistaArcs(bloc.data() + (size_t)j * MIDA_ENTRADA_LLISTA_ARCS, &e);
            }
            size_t mida = (size_t)k * MIDA_ENTRADA_LLISTA_ARCS;
            fet += k;
            // The list's padding to a multiple of 8 follows its last entry.
            if (fet == n_arcs) {
                const size_t farcit = (size_t)((8 - ((uint64_t)n_arcs * MIDA_ENTRADA_LLISTA_ARCS) % 8) % 8);
                memset(bloc.data() + mida, 0, farcit);
                mida += farcit;
            }
            if (fwrite(bloc.data(), 1, mida, f) != mida) return 1;
        }
    }
    return fflush(f) == 0 && !ferror(f) ? 0 : 1;
}

int ComparaEntradesLlistaArcs(const void *a, const void *b)
{
    ENTRADA_LLISTA_ARCS x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    return x.arc < y.arc ? -1 : x.arc > y.arc ? 1 : 0;
}
