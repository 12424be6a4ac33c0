// A red-black tree kept in two growing arrays: nodes refer to each other, to their in-order neighbours and to
// their element by 32-bit index, never by pointer, so both arrays can be reallocated while callers hold indices. The sweep line of
// arc-node building keeps its event queue and its status structure in such trees. The comparison routine
// is passed to every call and may answer with codes that stop or restart a descent (see below).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t RED = 0;
inline constexpr int32_t BLACK = 1;

struct NODE_ARBRE_RB {
    int32_t element; // slot of the element in `elements`; -1 for a slot never taken
    int32_t left;
    int32_t right;
    int32_t parent; // -1 for the root
    int32_t color;
    // The in-order neighbours (-1 at either end), kept by insertion and deletion: the sweep steps to the
    // next event and to status neighbours at nearly every turn, and a walk up the tree for each cost more.
    int32_t anterior;
    int32_t seguent;
};

struct ARBRE_RB {
    int32_t root;               // -1 when empty
    int32_t usuari[2];          // not touched by the tree
    uint32_t increment;         // node slots added when the node array is full
    uint32_t n_reservats;       // capacity of both arrays, in slots
    uint32_t n_usats;           // without reuse: slots handed out; with reuse: their high-water mark
    NODE_ARBRE_RB *llista;
    uint32_t mida_element;
    uint8_t *elements;          // n_reservats x mida_element bytes
    uint8_t amb_lliures;        // 1: freed node slots are reused through the free stack
    uint32_t n_pila_lliures;    // capacity of the free stack
    int32_t cim_pila_lliures;   // top entry of the free stack, -1 when empty (0 without reuse)
    int32_t *pila_lliures;
    void *dades;                // handed to every comparison; not touched by the tree
};

// Comparison of a key (which the routine may change) with a stored element; `dades` is the tree's. Results:
//   0 found; -1 left; other negatives not below: left in a plain search, right otherwise; positive right;
//   -2 stop, nothing found (status 0); -3 the key was changed, restart from the root (status 1);
//   -4 and -5 stop (status 2 and 3). Plain searches treat -3, -4 and -5 as left.
typedef int32_t (*FUNCIO_COMPARA_RB)(void *dades, void *key, const void *element);
// Called by BuidaArbreRB before the arrays are freed (elements may own memory).
typedef void (*FUNCIO_ALLIBERA_RB)(ARBRE_RB *arbre);

// Statuses of insertion and search with status.
#define ESTAT_RB_ATURAT 0
#define ESTAT_RB_REINICIAT 1
#define ESTAT_RB_ATURAT_4 2
#define ESTAT_RB_ATURAT_5 3
#define ESTAT_RB_COMPLET 4

// New tree for n slots; null after message 264.
ARBRE_RB *CreaArbreRB(uint32_t n, uint32_t increment, uint8_t amb_lliures, uint32_t mida_element);
// Calls the callback, frees the arrays and zeroes the counts; the caller frees the record.
void BuidaArbreRB(ARBRE_RB *arbre, FUNCIO_ALLIBERA_RB allibera);
// Node of the new key, of the equal stored key (found flag 1), or -1 when stopped or out of memory.
int32_t InsereixArbreRB(ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara, uint8_t *trobat,
                        int32_t *element_reinici, int32_t *estat);
// The new key as the left (costat 0) or right (1) child of `pare` (-1: the root of an empty tree), where the
// caller knows that the descent of InsereixArbreRB would put it, that child being empty; then the tree is
// rebalanced as there. The new node, or -1 when the place is not free or out of memory.
int32_t InsereixArbreRBAlLloc(ARBRE_RB *arbre, const void *key, int32_t pare, int costat);
int32_t CercaNodeArbreRB(const ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara);
int32_t CercaNodeArbreRBAmbEstat(const ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara, int32_t *estat);
void *CercaElementArbreRB(const ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara);
// Removes the node (by key when node is -1). A nonzero keep-off-stack flag leaves the freed slot off the
// free stack. False when not found or the free stack cannot grow (message 264).
bool EsborraNodeArbreRB(ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara, uint8_t fora_pila, int32_t node);
int32_t PrimerNodeArbreRB(const ARBRE_RB *arbre);
int32_t DarrerNodeArbreRB(const ARBRE_RB *arbre);
// The next and previous node in order (-1 past either end or for -1): in line, as the sweep steps by them
// at nearly every turn.
inline int32_t SeguentNodeArbreRB(const ARBRE_RB *arbre, int32_t node)
{
    return node < 0 ? -1 : arbre->llista[node].seguent;
}
inline int32_t AnteriorNodeArbreRB(const ARBRE_RB *arbre, int32_t node)
{
    return node < 0 ? -1 : arbre->llista[node].anterior;
}
void *PrimerElementArbreRB(const ARBRE_RB *arbre);
void *DarrerElementArbreRB(const ARBRE_RB *arbre);
// Element of a node (null for -1).
inline void *ElementNodeArbreRB(const ARBRE_RB *arbre, int32_t node)
{
    if (node < 0) return nullptr;
    return arbre->elements + size_t(arbre->llista[node].element) * arbre->mida_element;
}
int32_t node_color(const ARBRE_RB *arbre, int32_t node);
// Checks the red-black properties. A failed check is reported in the error box with its text, the module
// name and the line; the run goes on. True when every check holds.
bool VerificaArbreRB(const ARBRE_RB *arbre);
