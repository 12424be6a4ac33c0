// The sorted point list of snapping: every point already accepted as a node position, kept in point order,
// so that a new point within the tolerance of an accepted one takes that point's coordinates bit for bit
// (the oldest accepted point wins) and later steps can compare node positions exactly.
#pragma once

#include <cstdint>

#include "geometry/env.h"

struct LLISTA_PUNTS_ORDENADA {
    PUNT_2D *Punt;       // the accepted points, in point order (ComparaPunts)
    uint32_t *Sequencia; // insertion number of each point: smaller is older
    uint8_t *Marca;      // class bits gathered from every search that found or inserted the point
    uint8_t MarcaActual; // class bits of the searches to come
    uint32_t NPunts;
    uint32_t NPuntsReservats;
};

#define N_PUNTS_INICIALS_LLISTA 500
#define N_PUNTS_AMPLIACIO_LLISTA 250

// Results of CercaOInsereixPuntAmbTolerancia.
#define PUNT_LLISTA_ACCEPTAT 0    // found with identical coordinates, or inserted
#define PUNT_LLISTA_SUBSTITUEIX 1 // the caller's point must take the entry's coordinates
#define PUNT_LLISTA_SENSE_MEMORIA 2 // the list could not grow (message 264 shown); nothing inserted

// 0, or 1 after message 264.
int InicialitzaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista);
void AlliberaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista);
// Grows the three arrays by 250 entries; the capacity counts them only when all three grew. 0, or 1 after
// message 264.
int AmpliaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista);
// The caller guarantees room and a position that keeps the order.
uint32_t InsereixPuntLlistaOrdenada(LLISTA_PUNTS_ORDENADA *llista, uint32_t posicio, const PUNT_2D *punt);
int CercaOInsereixPuntAmbTolerancia(const PUNT_2D *punt, uint32_t *index, LLISTA_PUNTS_ORDENADA *llista,
                                    float tolerancia);
