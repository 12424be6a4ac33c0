// The order of the rows as a linked list, for a search that splits and merges rows all the time: a new row
// takes a free place in the array (or the end) and a removed row leaves its place empty, so that no
// operation moves the rows after it (inserting a piece after its row, or taking out a merged duplicate,
// moved the whole tail of the array each time: cubic on rows that overlap along one line).
//
// A row is named by its place in the array, which it keeps while the order holds. The code that walks the
// rows thinks in positions, though: an index it holds names whatever row stands at that position, and
// inserting or removing a row before it shifts what it names. The indices such code holds across a row
// operation are registered (RetenFilesTessim), and every insertion and removal moves them as positions
// move, so that the walk goes exactly as over a consecutive array. Positions are compared through labels
// kept in list order (labels are spread again locally when a gap runs out, so an insertion costs a
// logarithm of the rows, amortised).
//
// Now and then (RenumeraSiCalOrdreFilesTessim), and once the search is over (AcabaOrdreFilesTessim), the rows
// are put back in list order at the start of the array.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "topo/tessimf.h"

// The index past the last row (a walk's end) and the one before the first.
constexpr int64_t kFiFilesTessim = INT64_MAX;
constexpr int64_t kAbansFilesTessim = -1;

struct ORDRE_FILES_TESSIM {
    std::vector<int64_t> Seguent, Anterior; // per place; a removed row keeps its last neighbours
    // Per place, whether the next row is elsewhere than the next place. Most rows are followed by the next
    // place: a long walk steps on a predicted branch (SeguentRapidFilaTessim) instead of waiting for
    // each link to load.
    std::vector<uint8_t> Salta;
    std::vector<uint64_t> Etiqueta;   // increasing along the list
    std::vector<uint32_t> Lliures;    // places left empty by removed rows
    std::vector<int64_t *> Retinguts; // indices held by the walking code, moved as positions move
    int64_t Primera = kFiFilesTessim, Darrera = kAbansFilesTessim;
    uint32_t NVives = 0;
    uint64_t Insercions = 0; // since the rows were last put in order
};

// Links the rows of c in their array order and hangs the order on c (c->OrdreFiles). 0, or 1 after
// message 264 (c unchanged).
int IniciaOrdreFilesTessim(CONTEXT_TESSIM *c, ORDRE_FILES_TESSIM *o);
// Moves the rows into list order at the start of the array (the empty places after them are dropped) and
// takes the order off c. Allocates nothing.
void AcabaOrdreFilesTessim(CONTEXT_TESSIM *c);
// Once many rows have been made, puts the rows back in list order at the start of the array, the order
// kept (the indices held follow their rows), so that walks over them go through memory in order again.
// Only where no row's place is held anywhere but in the registered indices. Allocates nothing.
void RenumeraSiCalOrdreFilesTessim(CONTEXT_TESSIM *c);

// The row after / before an index (kFiFilesTessim after the last; the last before kFiFilesTessim;
// kAbansFilesTessim before the first; the first after kAbansFilesTessim).
inline int64_t SeguentFilaTessim(const ORDRE_FILES_TESSIM *o, int64_t x)
{
    if (x == kAbansFilesTessim) return o->Primera;
    if (x == kFiFilesTessim) return kFiFilesTessim;
    return o->Seguent[size_t(x)];
}
inline int64_t AnteriorFilaTessim(const ORDRE_FILES_TESSIM *o, int64_t x)
{
    if (x == kFiFilesTessim) return o->Darrera;
    if (x == kAbansFilesTessim) return kAbansFilesTessim;
    return o->Anterior[size_t(x)];
}
// The row after row x (not an end), for tight loops.
inline int64_t SeguentRapidFilaTessim(const uint8_t *salta, const int64_t *seguent, int64_t x)
{
    return salta[x] ? seguent[x] : x + 1;
}
// Whether index x comes before index y.
inline bool FilaAbansTessim(const ORDRE_FILES_TESSIM *o, int64_t x, int64_t y)
{
    if (x == y || x == kFiFilesTessim || y == kAbansFilesTessim) return false;
    if (x == kAbansFilesTessim || y == kFiFilesTessim) return true;
    return o->Etiqueta[size_t(x)] < o->Etiqueta[size_t(y)];
}

// Row operations of the arc list while an order is hung on c. A new empty row after row r: its place in
// *nou. 0, or 1 after message 264. Called by InsereixArcDespres.
int InsereixFilaOrdreTessim(CONTEXT_TESSIM *c, uint32_t r, uint32_t *nou);
// Row `arc` (already emptied) out of the order; its place is free again. Called by EliminaArc.
void TreuFilaOrdreTessim(CONTEXT_TESSIM *c, uint32_t arc);

// Registers indices held across row operations for the life of the object.
class RetenFilesTessim {
  public:
    RetenFilesTessim(ORDRE_FILES_TESSIM *o, std::initializer_list<int64_t *> x) : o_(o), n_(x.size())
    {
        for (int64_t *p : x) o_->Retinguts.push_back(p);
    }
    ~RetenFilesTessim() { o_->Retinguts.resize(o_->Retinguts.size() - n_); }
    RetenFilesTessim(const RetenFilesTessim &) = delete;
    RetenFilesTessim &operator=(const RetenFilesTessim &) = delete;

  private:
    ORDRE_FILES_TESSIM *o_;
    size_t n_;
};
