// The sorted point list of snapping: a binary search from an interpolated guess, and a scan of the points
// within the tolerance along X for the oldest one within the tolerance.
#include "topo/llistapunts.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/cerca.h"
#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/memoria_tessim.h"
#include "vector/LibTop_topologia.h"

namespace {
int ComparaPuntsLlista(const void *a, const void *b)
{
    return ComparaPunts(static_cast<const PUNT_2D *>(a), static_cast<const PUNT_2D *>(b));
}
} // namespace

int InicialitzaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista)
{
    llista->Punt = static_cast<PUNT_2D *>(AssignaZerosTessim(N_PUNTS_INICIALS_LLISTA, sizeof(PUNT_2D)));
    llista->Sequencia = static_cast<uint32_t *>(AssignaZerosTessim(N_PUNTS_INICIALS_LLISTA, sizeof(uint32_t)));
    llista->Marca = static_cast<uint8_t *>(AssignaZerosTessim(N_PUNTS_INICIALS_LLISTA, 1));
    llista->NPunts = 0;
    llista->MarcaActual = 0;
    if (!llista->Punt || !llista->Sequencia || !llista->Marca) {
        AlliberaLlistaPuntsOrdenada(llista);
        MostraMissatgeErrorId(264);
        return 1;
    }
    llista->NPuntsReservats = N_PUNTS_INICIALS_LLISTA;
    return 0;
}

void AlliberaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista)
{
    free(llista->Punt);
    free(llista->Sequencia);
    free(llista->Marca);
    llista->Punt = nullptr;
    llista->Sequencia = nullptr;
    llista->Marca = nullptr;
    llista->NPunts = 0;
    llista->NPuntsReservats = 0;
}

int AmpliaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista)
{
    const size_t vell = llista->NPuntsReservats, nou = vell + N_PUNTS_AMPLIACIO_LLISTA;
    // Each array is replaced only when its own growth succeeded, so a failure leaves three arrays that all
    // hold at least the old capacity.
    void *p = ReassignaZerosTessim(llista->Punt, nou * sizeof(PUNT_2D), vell * sizeof(PUNT_2D));
    if (p) llista->Punt = static_cast<PUNT_2D *>(p);
    void *s = p ? ReassignaZerosTessim(llista->Sequencia, nou * sizeof(uint32_t), vell * sizeof(uint32_t)) : nullptr;
    if (s) llista->Sequencia = static_cast<uint32_t *>(s);
    void *m = s ? ReassignaZerosTessim(llista->Marca, nou, vell) : nullptr;
    if (m) llista->Marca = static_cast<uint8_t *>(m);
    if (!m) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    llista->NPuntsReservats = uint32_t(nou);
    return 0;
}

uint32_t InsereixPuntLlistaOrdenada(LLISTA_PUNTS_ORDENADA *llista, uint32_t posicio, const PUNT_2D *punt)
{
    const uint32_t cua = llista->NPunts - posicio;
    memmove(llista->Punt + posicio + 1, llista->Punt + posicio, cua * sizeof(PUNT_2D));
    memmove(llista->Sequencia + posicio + 1, llista->Sequencia + posicio, cua * sizeof(uint32_t));
    memmove(llista->Marca + posicio + 1, llista->Marca + posicio, cua);
    llista->Punt[posicio] = *punt;
    llista->Sequencia[posicio] = llista->NPunts;
    llista->Marca[posicio] = llista->MarcaActual;
    llista->NPunts++;
    return posicio;
}

int CercaOInsereixPuntAmbTolerancia(const PUNT_2D *punt, uint32_t *index, LLISTA_PUNTS_ORDENADA *llista,
                                    float tolerancia)
{
    const uint32_t n = llista->NPunts;
    const double t = tolerancia;
    int32_t pista = 0;
    if (n >= 2) {
        const double x0 = llista->Punt[0].x, x1 = llista->Punt[n - 1].x;
        if (std::fabs(x1 - x0) > 25 * DBL_EPSILON * std::fmax(std::fabs(x0), std::fabs(x1))) {
            const double g = (punt->x - x0) / (x1 - x0) * double(n - 1);
            // Clamped before the conversion: a point far outside the list would overflow an integer.
            pista = g <= 0 || !(g == g) ? 0 : g >= double(n - 1) ? int32_t(n - 1) : int32_t(g);
        }
    }
    const int32_t i = n ? CercaBinariaAmbPista(punt, llista->Punt, n, sizeof(PUNT_2D), ComparaPuntsLlista, pista) : -1;
    if (i >= 0 && ComparaPunts(punt, &llista->Punt[i]) == 0) {
        *index = uint32_t(i);
        llista->Marca[i] |= llista->MarcaActual;
        return punt->x == llista->Punt[i].x && punt->y == llista->Punt[i].y ? PUNT_LLISTA_ACCEPTAT
                                                                              : PUNT_LLISTA_SUBSTITUEIX;
    }
    int64_t guanyador = -1;
    auto Candidat = [&](uint32_t j) {
        if (PuntsDinsTolerancia(punt->x, punt->y, llista->Punt[j].x, llista->Punt[j].y, t) &&
            (guanyador < 0 || llista->Sequencia[j] < llista->Sequencia[guanyador]))
            guanyador = j;
    };
    for (uint32_t j = uint32_t(i + 1); j < n && std::fabs(punt->x - llista->Punt[j].x) <= t; j++) Candidat(j);
    for (int32_t j = i; j >= 0 && std::fabs(punt->x - llista->Punt[j].x) <= t; j--) Candidat(uint32_t(j));
    if (guanyador < 0) {
        if (n == llista->NPuntsReservats && AmpliaLlistaPuntsOrdenada(llista)) return PUNT_LLISTA_SENSE_MEMORIA;
        *index = InsereixPuntLlistaOrdenada(llista, uint32_t(i + 1), punt);
        return PUNT_LLISTA_ACCEPTAT;
    }
    *index = uint32_t(guanyador);
    llista->Marca[guanyador] |= llista->MarcaActual;
    return PUNT_LLISTA_SUBSTITUEIX;
}
