// The sorted point list of snapping: every point already accepted as a node position, kept in point order,
// so that a new point within the tolerance of an accepted one takes that point's coordinates bit for bit
// (the oldest accepted point wins) and later steps can compare node positions exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
// The hinted search of the list for a point in its order (ComparaPunts), the probes and result of
// CercaBinariaAmbPista: the last entry not after the point, or -1. With `exacta`, that entry only when it
// equals the point, else -1.
int32_t CercaPuntLlistaOrdenada(const LLISTA_PUNTS_ORDENADA &llista, const PUNT_2D &punt, int32_t pista, bool exacta);

// The same list kept in blocks while one step inserts many points: the same entries in the same order, and
// the same answers to the same searches (the binary search makes the same probes), but an insertion moves
// the tail of one block instead of the tail of the whole list. Loaded from the flat list, and written back
// to it, whole and with the capacity the flat list would have grown to, when the step ends.
class LlistaPuntsBlocs {
public:
    struct Entrada {
        PUNT_2D punt;
        uint32_t sequencia;
        uint8_t marca;
    };
    // 0, or 1 after message 264.
    int Carrega(const LLISTA_PUNTS_ORDENADA *llista);
    // Replaces the flat list's arrays. 0, or 1 after message 264 (the flat list then is as it was).
    int Aplana(LLISTA_PUNTS_ORDENADA *llista) const;
    // As CercaOInsereixPuntAmbTolerancia; the index is a position of this list.
    int CercaOInsereix(const PUNT_2D *punt, uint32_t *index, float tolerancia);
    uint32_t N() const { return n_; }
    uint8_t MarcaActual() const { return marca_actual_; }
    void FixaMarcaActual(uint8_t marca) { marca_actual_ = marca; }
    Entrada &Element(uint32_t j)
    {
        // Most lookups fall in the block of the one before.
        if (cau_bloc_ != SIZE_MAX && j >= cau_inici_ && j - cau_inici_ < arbre_[cau_bloc_].mida)
            return blocs_[cau_bloc_][j - cau_inici_];
        size_t b;
        uint32_t d;
        Localitza(j, &b, &d);
        return blocs_[b][d];
    }
    // 0, or 1 after message 264.
    int Insereix(uint32_t posicio, const PUNT_2D *punt);

private:
    static constexpr uint32_t kMidaBlocLlista = 128; // a block holds 128 to 256 entries once split
    static constexpr uint32_t kSenseNode = UINT32_MAX;
    // The blocks in list order are the in-order walk of a treap over them (a block and its node share an
    // index, in the order the blocks were made), each node holding the entries of its subtree: a position
    // is found, and a block split anywhere is linked in, in time logarithmic in the blocks.
    struct NodeBloc {
        uint32_t esq, dre;
        uint32_t ant, seg; // the blocks before and after in list order
        uint32_t punts; // entries of the subtree
        uint32_t mida;  // entries of this block
        uint32_t prioritat;
    };
    uint32_t PuntsArbre(uint32_t x) const { return x == kSenseNode ? 0 : arbre_[x].punts; }
    void Recalcula(uint32_t x) { arbre_[x].punts = PuntsArbre(arbre_[x].esq) + PuntsArbre(arbre_[x].dre) + arbre_[x].mida; }
    // Links block k, already filled, in the subtree x so that it starts at position p of that subtree (a
    // boundary between its blocks); returns the subtree's new root.
    uint32_t EnllacaBloc(uint32_t x, uint32_t p, uint32_t k);
    // Adds a block and its unlinked node (room for both reserved by the caller where it must not fail).
    uint32_t NouBloc(std::vector<Entrada> &&entrades);
    void Localitza(uint32_t j, size_t *bloc, uint32_t *dins) const;
    std::vector<std::vector<Entrada>> blocs_;
    std::vector<NodeBloc> arbre_;
    std::vector<uint32_t> cami_; // the nodes an insertion went through
    uint32_t arrel_ = kSenseNode, primer_ = kSenseNode, darrer_ = kSenseNode;
    uint32_t n_ = 0, capacitat_inicial_ = 0;
    uint8_t marca_actual_ = 0;
    mutable size_t cau_bloc_ = SIZE_MAX; // the block of the last lookup and its first position
    mutable uint32_t cau_inici_ = 0;
};
