// Searches among row ends within the precision for the clean-up after the crossing search: cells of sixteen
// times the tolerance hashed from their coordinates, so that a point is looked up in at most two cells per
// axis and a step over all rows costs about the rows, however the ends lie (a row against every other row
// made the clean-up of a grid overlay quadratic).
#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "topo/tessimf.h"

// Cells of K/2 points (each point's cell on both axes) holding row numbers, built once from all entries.
template <int K> class CellesTessim {
  public:
    using Clau = std::array<int64_t, K>;
    struct Entrada {
        Clau clau;
        uint32_t valor;
    };
    // The entries, in any order; within a cell the values come out in increasing order. 0, or 1 after
    // message 264.
    int Construeix(std::vector<Entrada> &entrades);
    // The values of one cell: [*inici, *inici + *n) of Valors(); false when the cell is empty.
    bool Cerca(const Clau &k, uint32_t *inici, uint32_t *n) const;
    std::vector<uint32_t> &Valors() { return valors_; }
    const std::vector<uint32_t> &Valors() const { return valors_; }
    // The number of values still counted in cell s (for removal by the owner).
    uint32_t &Vius(uint32_t s) { return celles_[s].vius; }
    // The number of a cell, UINT32_MAX when empty.
    uint32_t Slot(const Clau &k) const;
    uint32_t Inici(uint32_t s) const { return celles_[s].inici; }

  private:
    struct Cella {
        Clau clau;
        uint32_t inici, vius;
    };
    std::vector<Cella> celles_;
    std::vector<uint32_t> slots_; // open addressing: a cell's number, UINT32_MAX empty
    std::vector<uint32_t> valors_;
    uint64_t mascara_ = 0;
};

// The cells of a point's coordinate (divided by the cell size) that hold every point within the tolerance.
struct RangCellesTessim {
    int64_t de, fins;
};
// The cell size for a tolerance, and a point's cell and neighbouring range on one axis.
double MidaCellaTessim(double tolerancia);
int64_t CellaTessim(double x, double mida);
RangCellesTessim RangCellaTessim(double x, double mida);

// Both ends of every row with vertices, for the question whether an end of a row meets an end of another
// row within the precision. Rows may be taken out as the step removes them; the rows' ends must not move
// meanwhile.
class ExtremsTessim {
  public:
    // 0, or 1 after message 264.
    int Construeix(const CONTEXT_TESSIM *c);
    // As EsExtremLliure: 1 when end e of row r (with at least two vertices) touches no end of another row
    // still in; 0 when it does, or the row is closed.
    int EsLliure(const CONTEXT_TESSIM *c, uint32_t r, int e) const;
    // Row r's ends out of the search.
    void Treu(uint32_t r);

  private:
    CellesTessim<2> celles_;
    std::vector<PUNT_2D> punt_;     // per row end (2r + e)
    std::vector<uint32_t> posicio_; // per row end, its place in the values, UINT32_MAX when not there
    std::vector<uint32_t> slot_;    // per row end, its cell's slot
    double tolerancia_ = 0, mida_ = 0;
};

// Rows marked in `treta` (contents already given back) leave the row list in one pass, the others keeping
// their order, as removing each with EliminaArc would leave them.
void TreuFilesMarcadesTessim(CONTEXT_TESSIM *c, const std::vector<uint8_t> &treta);

// Takes out every row that `treu` picks (it looks at the row alone), counting them in NArcsEliminats, in one
// pass; without room for the marks, one by one.
template <class Treu> void TreuFilesTessim(CONTEXT_TESSIM *c, Treu treu)
{
    std::vector<uint8_t> treta;
    try {
        treta.assign(c->NArcs, 0);
    } catch (const std::bad_alloc &) {
        for (uint32_t r = 0; r < c->NArcs;)
            if (treu(r)) {
                EliminaArc(c, r);
                c->NArcsEliminats++;
            } else r++;
        return;
    }
    for (uint32_t r = 0; r < c->NArcs; r++)
        if (treu(r)) {
            AlliberaContingutArc(c, r);
            treta[r] = 1;
            c->NArcsEliminats++;
        }
    TreuFilesMarcadesTessim(c, treta);
}
