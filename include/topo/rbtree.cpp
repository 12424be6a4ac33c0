// The array red-black tree: nodes and elements in two arrays that grow by a fixed step, node slots reused
// through a free stack when asked. Deletion swaps element slots with the in-order predecessor, so a key
// keeps its element slot for as long as it stays in the tree (callers hold element slots, not nodes).
#include "topo/rbtree.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "topo/memoria_tessim.h"

namespace {

// Keeps a threaded red-black tree whose links are int32_t indexes into llista, with -1 for no
// link, while each node names in element the slot of elements that holds its key. An insertion
// takes a slot with PrenNode, hangs it as a leaf, threads it between its neighbours and then
// repairs the colours; a deletion unthreads the node, repairs the colours and only then cuts it
// out. Growing may move both arrays, so a pointer into them must not be kept across an insertion.
// VerificaArbreRB checks the colour rules of the result.
const char MODUL_RBTREE[] = "rbtree";

NODE_ARBRE_RB *N(const ARBRE_RB *t, int32_t n) { return &t->llista[n]; }

void PosaColor(ARBRE_RB *t, int32_t n, int32_t c)
{
    if (n >= 0) t->llista[n].color = c;
}

int32_t Avi(const ARBRE_RB *t, int32_t n) { return t->llista[t->llista[n].parent].parent; }

int32_t Germa(const ARBRE_RB *t, int32_t n)
{
    const int32_t p = t->llista[n].parent;
    return n == t->llista[p].left ? t->llista[p].right : t->llista[p].left;
}

int32_t Oncle(const ARBRE_RB *t, int32_t n) { return Germa(t, t->llista[n].parent); }

// Puts n2 where n1 hangs (or makes it the root).
void SubstitueixNode(ARBRE_RB *t, int32_t n1, int32_t n2)
{
    // Only the links around n1 change; n1 keeps its own parent and children, which the rotations
    // and EsborraNodeArbreRB read or overwrite afterwards.
    const int32_t p = N(t, n1)->parent;
    if (p < 0)
        t->root = n2;
    else if (N(t, p)->left == n1)
        N(t, p)->left = n2;
    else
        N(t, p)->right = n2;
    if (n2 >= 0) N(t, n2)->parent = p;
}

void RotaEsquerra(ARBRE_RB *t, int32_t n)
{
    const int32_t r = N(t, n)->right;
    // This comes first because it reads the parent of n, which the last line overwrites. With n =
    // 10, its right child 20 and 15 to the left of 20, the result is 20 on top, 10 to its left and
    // 15 to the right of 10. The in-order sequence does not change, so the thread needs no update.
    SubstitueixNode(t, n, r);
    N(t, n)->right = N(t, r)->left;
    if (N(t, r)->left >= 0) N(t, N(t, r)->left)->parent = n;
    N(t, r)->left = n;
    N(t, n)->parent = r;
}

void RotaDreta(ARBRE_RB *t, int32_t n)
{
    const int32_t l = N(t, n)->left;
    SubstitueixNode(t, n, l);
    N(t, n)->left = N(t, l)->right;
    if (N(t, l)->right >= 0) N(t, N(t, l)->right)->parent = n;
    N(t, l)->right = n;
    N(t, n)->parent = l;
}

// Grows the free stack so that it holds at least `minim` entries.
bool AmpliaPila(ARBRE_RB *t, uint64_t minim)
{
    if (minim <= t->n_pila_lliures) return true;
    if (minim > INT32_MAX) return false;
    void *p = ReassignaZerosTessim(t->pila_lliures, size_t(minim) * sizeof(int32_t),
                                   size_t(t->n_pila_lliures) * sizeof(int32_t));
    if (!p) return false;
    t->pila_lliures = static_cast<int32_t *>(p);
    t->n_pila_lliures = uint32_t(minim);
    return true;
}

// Pushes k new slots c-1 ... c-k under the waiting ones, so that older free slots come out first and the
// new ones in increasing order.
bool PosaNousALaPila(ARBRE_RB *t, uint32_t k, uint32_t c)
{
    const int64_t cim = t->cim_pila_lliures;
    if (cim + int64_t(k) >= int64_t(t->n_pila_lliures) && !AmpliaPila(t, uint64_t(t->n_pila_lliures) + k))
        return false;
    if (cim >= 0) memmove(t->pila_lliures + k, t->pila_lliures, size_t(cim + 1) * sizeof(int32_t));
    // With k = 3 and c = 8 the bottom entries become 7, 6, 5: once the older free slots are used
    // up, 5 comes out first.
    for (uint32_t i = 0; i < k; i++) t->pila_lliures[i] = int32_t(c - 1 - i);
    t->cim_pila_lliures = int32_t(cim + k);
    return true;
}

bool EmpenyPila(ARBRE_RB *t, int32_t slot)
{
    const int64_t nou = int64_t(t->cim_pila_lliures) + 1;
    if (nou >= int64_t(t->n_pila_lliures) &&
        !AmpliaPila(t, uint64_t(t->n_pila_lliures) + (t->increment ? t->increment : 1)))
        return false;
    t->pila_lliures[nou] = slot;
    t->cim_pila_lliures = int32_t(nou);
    return true;
}

// Adds the growth step to both arrays (and the new slots to the free stack); false after message 264.
bool AmpliaArbre(ARBRE_RB *t)
{
    const uint32_t k = t->increment ? t->increment : 1;
    const uint64_t c = uint64_t(t->n_reservats) + k;
    if (c > INT32_MAX || c * t->mida_element > SIZE_MAX / 2) {
        MostraMissatgeErrorId(264);
        return false;
    }
    void *nodes = ReassignaZerosTessim(t->llista, size_t(c) * sizeof(NODE_ARBRE_RB),
                                       size_t(t->n_reservats) * sizeof(NODE_ARBRE_RB));
    if (!nodes) {
        MostraMissatgeErrorId(264);
        return false;
    }
    t->llista = static_cast<NODE_ARBRE_RB *>(nodes);
    for (uint64_t i = t->n_reservats; i < c; i++) t->llista[i] = {-1, -1, -1, -1, RED, -1, -1};
    void *elements = ReassignaZerosTessim(t->elements, size_t(c * t->mida_element) + 1,
                                          size_t(uint64_t(t->n_reservats) * t->mida_element) + 1);
    if (!elements) {
        MostraMissatgeErrorId(264);
        return false; // the node array keeps its larger size; the capacity counts only what both have
    }
    t->elements = static_cast<uint8_t *>(elements);
    if (t->amb_lliures && !PosaNousALaPila(t, k, uint32_t(c))) {
        MostraMissatgeErrorId(264);
        // The slots exist but are not on the stack: keep the old capacity so they are never handed out.
        return false;
    }
    t->n_reservats = uint32_t(c);
    return true;
}

// Takes a node slot for a new key; -1 after message 264. `nou` tells whether the taken count rose.
int32_t PrenNode(ARBRE_RB *t, const void *key, bool *nou)
{
    *nou = false;
    if (t->n_usats >= t->n_reservats && !AmpliaArbre(t)) return -1;
    int32_t n;
    if (t->amb_lliures && t->cim_pila_lliures >= 0) {
        n = t->pila_lliures[t->cim_pila_lliures--];
        // Only a slot used for the first time gets the element slot of its own number. A reused
        // one keeps what it has, since a deletion may have exchanged it: node 3 may own element
        // slot 5, and resetting it could make two nodes share one.
        if (N(t, n)->element < 0) N(t, n)->element = n;
        // With the free stack, n_usats is one past the highest slot handed out, not the number of
        // keys. Taking slot 7 when n_usats is 7 raises it to 8, while reusing slot 2 leaves it.
        if (uint32_t(n) == t->n_usats) t->n_usats++, *nou = true;
    } else {
        n = int32_t(t->n_usats++);
        *nou = true;
        N(t, n)->element = n;
    }
    memcpy(t->elements + size_t(N(t, n)->element) * t->mida_element, key, t->mida_element);
    N(t, n)->color = RED;
    N(t, n)->left = N(t, n)->right = N(t, n)->parent = -1;
    N(t, n)->anterior = N(t, n)->seguent = -1;
    return n;
}

// Threads a node just hung as the left (costat 0) or right child of `pare` (-1: the root of an empty tree)
// between its in-order neighbours: a left child comes just before its parent, a right one just after.
void EnllacaVeins(ARBRE_RB *t, int32_t n, int32_t pare, int costat)
{
    if (pare < 0) {
        N(t, n)->anterior = N(t, n)->seguent = -1;
    } else if (costat == 0) {
        // Take keys 10 and 20, with 15 hung to the left of 20: a is the node of 10, so 15 goes
        // between them. If a is -1, the new node is now the first in order.
        const int32_t a = N(t, pare)->anterior;
        N(t, n)->anterior = a;
        N(t, n)->seguent = pare;
        if (a >= 0) N(t, a)->seguent = n;
        N(t, pare)->anterior = n;
    } else {
        const int32_t s = N(t, pare)->seguent;
        N(t, n)->anterior = pare;
        N(t, n)->seguent = s;
        if (s >= 0) N(t, s)->anterior = n;
        N(t, pare)->seguent = n;
    }
}

// Gives back a slot taken by an insertion that stored nothing. The taken count falls back only when the
// taking raised it: a reused slot that happens to be the last one leaves the count as it was.
void RetornaNode(ARBRE_RB *t, int32_t n, bool nou)
{
    if (t->n_usats == 0) return;
    if (t->amb_lliures) {
        if (!EmpenyPila(t, n)) {
            MostraMissatgeErrorId(264);
            return;
        }
        // Lowered only when the slot is the last one counted, so that PrenNode counts it again
        // when it comes off the stack.
        if (nou && uint32_t(n) + 1 == t->n_usats) t->n_usats--;
    } else if (nou) {
        t->n_usats--;
    }
}

void RebalanceigInsercio(ARBRE_RB *t, int32_t n)
{
    for (;;) {
        const int32_t p = N(t, n)->parent;
        if (p < 0) {
            N(t, n)->color = BLACK;
            return;
        }
        if (node_color(t, p) == BLACK) return;
        const int32_t u = Oncle(t, n), g = Avi(t, n);
        // Both children of g turn black and g red: black counts stay equal, and a red node under a
        // red parent can only reappear two levels up.
        if (node_color(t, u) == RED) {
            N(t, p)->color = BLACK;
            N(t, u)->color = BLACK;
            N(t, g)->color = RED;
            n = g;
            continue;
        }
        if (n == N(t, p)->right && p == N(t, g)->left) {
            RotaEsquerra(t, p);
            n = N(t, n)->left;
        } else if (n == N(t, p)->left && p == N(t, g)->right) {
            RotaDreta(t, p);
            n = N(t, n)->right;
        }
        const int32_t p2 = N(t, n)->parent, g2 = Avi(t, n);
        N(t, p2)->color = BLACK;
        N(t, g2)->color = RED;
        if (n == N(t, p2)->left && p2 == N(t, g2)->left)
            RotaDreta(t, g2);
        else
            RotaEsquerra(t, g2);
        return;
    }
}

// n is still in the tree but its side is one black short, either because n is about to be cut out
// or because the shortage has climbed to it. Each case evens the count or hands the shortage to
// the parent.
void RebalanceigEsborrat(ARBRE_RB *t, int32_t n)
{
    for (;;) {
        if (N(t, n)->parent < 0) return;
        int32_t p = N(t, n)->parent, s = Germa(t, n);
        // A red sibling is rotated above the parent so that the new sibling, one of its children,
        // is black; the cases below depend on that.
        if (node_color(t, s) == RED) {
            N(t, p)->color = RED;
            N(t, s)->color = BLACK;
            if (n == N(t, p)->left)
                RotaEsquerra(t, p);
            else
                RotaDreta(t, p);
            p = N(t, n)->parent;
            s = Germa(t, n);
        }
        if (s < 0) return; // only in a broken tree
        if (node_color(t, p) == BLACK && node_color(t, s) == BLACK && node_color(t, N(t, s)->left) == BLACK &&
            node_color(t, N(t, s)->right) == BLACK) {
            // Turning the sibling red takes one black from its side too; both sides now agree but
            // the whole of p is one short, so the loop goes on from p.
            N(t, s)->color = RED;
            n = p;
            continue;
        }
        if (node_color(t, p) == RED && node_color(t, s) == BLACK && node_color(t, N(t, s)->left) == BLACK &&
            node_color(t, N(t, s)->right) == BLACK) {
            N(t, s)->color = RED;
            N(t, p)->color = BLACK;
            return;
        }
        if (n == N(t, p)->left && node_color(t, s) == BLACK && node_color(t, N(t, s)->left) == RED &&
            node_color(t, N(t, s)->right) == BLACK) {
            // The red nephew is on the side near n. Rotating the sibling moves a red one to the
            // far side, where the last rotation needs it.
            N(t, s)->color = RED;
            PosaColor(t, N(t, s)->left, BLACK);
            RotaDreta(t, s);
        } else if (n == N(t, p)->right && node_color(t, s) == BLACK && node_color(t, N(t, s)->right) == RED &&
                   node_color(t, N(t, s)->left) == BLACK) {
            N(t, s)->color = RED;
            PosaColor(t, N(t, s)->right, BLACK);
            RotaEsquerra(t, s);
        }
        s = Germa(t, n);
        // The sibling rises into p's place with p's colour, p turns black on n's side, and the far
        // red nephew turns black to make up for the black that moved up. The counts are even and
        // the loop ends.
        N(t, s)->color = node_color(t, p);
        N(t, p)->color = BLACK;
        if (n == N(t, p)->left) {
            PosaColor(t, N(t, s)->right, BLACK);
            RotaEsquerra(t, p);
        } else {
            PosaColor(t, N(t, s)->left, BLACK);
            RotaDreta(t, p);
        }
        return;
    }
}

const void *ElementDe(const ARBRE_RB *t, int32_t n)
{
    return t->elements + size_t(t->llista[n].element) * t->mida_element;
}

// One failed check of VerificaArbreRB, reported the way a failed assertion names itself.
bool FallaRbtree(const char *text, int line)
{
    MostraMissatgeError(FormataText("Assertion failed: %s, file %s, line %d", text, MODUL_RBTREE, line).c_str());
    return false;
}

#define COMPROVA(cond, text)                                                                                   \
    do {                                                                                                       \
        if (!(cond)) return FallaRbtree(text, __LINE__);                                                             \
    } while (0)

// A walk of at most 2 x 32 levels: a deeper one means a cycle or a broken link.
const int PROFUNDITAT_MAXIMA = 2 * 33;

bool IndexValid(const ARBRE_RB *t, int32_t n) { return n >= -1 && (n < 0 || uint32_t(n) < t->n_reservats); }

bool Propietat1(const ARBRE_RB *t, int32_t n, int d)
{
    // Runs before node_color so that a bad index is never read; the depth limit ends the recursion
    // if the links form a cycle.
    COMPROVA(IndexValid(t, n) && d <= PROFUNDITAT_MAXIMA, "node index within the tree");
    COMPROVA(node_color(t, n) == RED || node_color(t, n) == BLACK,
             "node_color(t,n) == RED || node_color(t,n) == BLACK");
    if (n < 0) return true;
    return Propietat1(t, t->llista[n].left, d + 1) && Propietat1(t, t->llista[n].right, d + 1);
}

bool Propietat4(const ARBRE_RB *t, int32_t n, int d)
{
    if (n < 0) return true;
    if (node_color(t, n) == RED) {
        COMPROVA(node_color(t, t->llista[n].left) == BLACK, "node_color(t,t->llista[n].left) == BLACK");
        COMPROVA(node_color(t, t->llista[n].right) == BLACK, "node_color(t,t->llista[n].right) == BLACK");
        COMPROVA(node_color(t, t->llista[n].parent) == BLACK, "node_color(t,t->llista[n].parent) == BLACK");
    }
    return Propietat4(t, t->llista[n].left, d + 1) && Propietat4(t, t->llista[n].right, d + 1);
}

bool Propietat5(const ARBRE_RB *t, int32_t n, int black_count, int *path_black_count)
{
    if (node_color(t, n) == BLACK) black_count++;
    if (n < 0) {
        // The first empty link reached sets the count and the rest must match it. Empty links
        // count as black: a black root with two red leaves gives 2 at each of its four ends.
        if (*path_black_count == -1) {
            *path_black_count = black_count;
        } else {
            COMPROVA(black_count == *path_black_count, "black_count == *path_black_count");
        }
        return true;
    }
    return Propietat5(t, t->llista[n].left, black_count, path_black_count) &&
           Propietat5(t, t->llista[n].right, black_count, path_black_count);
}

} // namespace

int32_t node_color(const ARBRE_RB *arbre, int32_t node)
{
    return node < 0 ? BLACK : arbre->llista[node].color;
}

ARBRE_RB *CreaArbreRB(uint32_t n, uint32_t increment, uint8_t amb_lliures, uint32_t mida_element)
{
    ARBRE_RB *t = static_cast<ARBRE_RB *>(AssignaMemoriaTessim(sizeof(ARBRE_RB)));
    const bool mida_ok = n <= INT32_MAX && uint64_t(n) * mida_element <= SIZE_MAX / 2;
    if (t) {
        memset(t, 0, sizeof(*t));
        t->llista = mida_ok ? static_cast<NODE_ARBRE_RB *>(AssignaMemoriaTessim(size_t(n ? n : 1) * sizeof(NODE_ARBRE_RB)))
                            : nullptr;
    }
    if (t && t->llista && amb_lliures)
        t->pila_lliures = static_cast<int32_t *>(AssignaMemoriaTessim(size_t(n ? n : 1) * sizeof(int32_t)));
    if (t && t->llista && (!amb_lliures || t->pila_lliures))
        t->elements = static_cast<uint8_t *>(AssignaMemoriaTessim(size_t(uint64_t(n) * mida_element) + 1));
    if (!t || !t->llista || (amb_lliures && !t->pila_lliures) || !t->elements) {
        if (t) {
            free(t->llista);
            free(t->pila_lliures);
            free(t);
        }
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++) t->llista[i] = {-1, -1, -1, -1, RED, -1, -1};
    t->root = -1;
    t->increment = increment;
    t->n_reservats = n;
    t->n_usats = 0;
    t->mida_element = mida_element;
    t->amb_lliures = amb_lliures ? 1 : 0;
    if (t->amb_lliures) {
        t->n_pila_lliures = n;
        // Stored in descending order so that slot 0 is on top: for n = 4 the stack is 3, 2, 1, 0
        // and the slots come out as 0, 1, 2, 3.
        for (uint32_t i = 0; i < n; i++) t->pila_lliures[i] = int32_t(n - 1 - i);
        t->cim_pila_lliures = int32_t(n) - 1;
    } else {
        t->cim_pila_lliures = 0;
    }
    return t;
}

void BuidaArbreRB(ARBRE_RB *arbre, FUNCIO_ALLIBERA_RB allibera)
{
    if (!arbre) return;
    // Called while the arrays are still there, so that it can reach the keys. The ARBRE_RB itself
    // is not freed.
    if (allibera) allibera(arbre);
    free(arbre->elements);
    free(arbre->llista);
    free(arbre->pila_lliures);
    arbre->elements = nullptr;
    arbre->llista = nullptr;
    arbre->pila_lliures = nullptr;
    arbre->root = -1;
    arbre->n_reservats = arbre->n_usats = arbre->n_pila_lliures = 0;
    arbre->cim_pila_lliures = 0;
}


int32_t InsereixArbreRB(ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara, uint8_t *trobat,
                        int32_t *element_reinici, int32_t *estat)
{
    ARBRE_RB *t = arbre;
    int32_t estat_local;
    if (!estat) estat = &estat_local;
    if (trobat) *trobat = 0;
    *estat = -1;
    bool pres_nou = false;
    // The slot is taken before the search, so the arrays do not grow while compara works on
    // pointers into them; each exit that stores nothing gives the slot back.
    const int32_t nou = PrenNode(t, key, &pres_nou);
    if (nou < 0) return -1;
    if (t->root < 0) {
        t->root = nou;
    } else {
        int32_t n = t->root;
        for (;;) {
            const int32_t r = compara(t->dades, key, ElementDe(t, n));
            if (r == 0) {
                RetornaNode(t, nou, pres_nou);
                if (trobat) *trobat = 1;
                // The first status set is the one kept: a search that was restarted ends as
                // ESTAT_RB_REINICIAT, not as ESTAT_RB_COMPLET. Only a result of -2 overwrites it.
                if (*estat == -1) *estat = ESTAT_RB_COMPLET;
                return n;
            }
            if (r == -2) {
                RetornaNode(t, nou, pres_nou);
                *estat = ESTAT_RB_ATURAT;
                return -1;
            }
            if (r == -3) {
                if (element_reinici) *element_reinici = N(t, n)->element;
                if (*estat == -1) *estat = ESTAT_RB_REINICIAT;
                // The key changed: the copy taken for it must follow.
                memcpy(t->elements + size_t(N(t, nou)->element) * t->mida_element, key, t->mida_element);
                // The branches taken so far may not hold for the changed key, so the descent
                // starts again. The loop ends only if compara stops answering -3.
                n = t->root;
                continue;
            }
            if (r == -4 || r == -5) {
                RetornaNode(t, nou, pres_nou);
                if (*estat == -1) *estat = r == -4 ? ESTAT_RB_ATURAT_4 : ESTAT_RB_ATURAT_5;
                return -1;
            }
            // Of the results that reach this line, only -1 goes left; anything else, including
            // other negative values, goes right.
            int32_t *fill = r == -1 ? &N(t, n)->left : &N(t, n)->right;
            if (*fill < 0) {
                *fill = nou;
                EnllacaVeins(t, nou, n, r == -1 ? 0 : 1);
                break;
            }
            n = *fill;
        }
        N(t, nou)->parent = n;
    }
    RebalanceigInsercio(t, nou);
    if (*estat == -1) *estat = ESTAT_RB_COMPLET;
    return nou;
}

int32_t InsereixArbreRBAlLloc(ARBRE_RB *arbre, const void *key, int32_t pare, int costat)
{
    ARBRE_RB *t = arbre;
    // Nothing is compared, so the caller vouches for the order. What is checked is that the place
    // is free: a negative parent needs an empty tree, and otherwise the parent must be below
    // n_usats with no child on that side. A refusal gives no message.
    if (pare < 0 ? t->root >= 0 : (uint32_t(pare) >= t->n_usats || (costat ? N(t, pare)->right : N(t, pare)->left) >= 0))
        return -1;
    bool pres_nou = false;
    const int32_t nou = PrenNode(t, key, &pres_nou);
    if (nou < 0) return -1;
    if (pare < 0) {
        t->root = nou;
    } else {
        (costat ? N(t, pare)->right : N(t, pare)->left) = nou;
        N(t, nou)->parent = pare;
    }
    EnllacaVeins(t, nou, pare, costat);
    RebalanceigInsercio(t, nou);
    return nou;
}

int32_t CercaNodeArbreRB(const ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara)
{
    int32_t n = arbre->root;
    while (n >= 0) {
        const int32_t r = compara(arbre->dades, key, ElementDe(arbre, n));
        if (r == 0) return n;
        if (r == -2) return -1;
        // Here -2 is the one special negative result and the rest go left, whereas
        // CercaNodeArbreRBAmbEstat goes left on -1 alone.
        n = r < 0 ? N(arbre, n)->left : N(arbre, n)->right;
    }
    return -1;
}

int32_t CercaNodeArbreRBAmbEstat(const ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara, int32_t *estat)
{
    int32_t estat_local;
    if (!estat) estat = &estat_local;
    *estat = -1;
    int32_t n = arbre->root;
    while (n >= 0) {
        const int32_t r = compara(arbre->dades, key, ElementDe(arbre, n));
        if (r == 0) {
            if (*estat == -1) *estat = ESTAT_RB_COMPLET;
            return n;
        }
        if (r == -2) {
            *estat = ESTAT_RB_ATURAT;
            return -1;
        }
        if (r == -3) {
            if (*estat == -1) *estat = ESTAT_RB_REINICIAT;
            n = arbre->root;
            continue;
        }
        if (r == -4 || r == -5) {
            if (*estat == -1) *estat = r == -4 ? ESTAT_RB_ATURAT_4 : ESTAT_RB_ATURAT_5;
            return -1;
        }
        n = r == -1 ? N(arbre, n)->left : N(arbre, n)->right;
    }
    if (*estat == -1) *estat = ESTAT_RB_COMPLET;
    return -1;
}

void *CercaElementArbreRB(const ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara)
{
    return ElementNodeArbreRB(arbre, CercaNodeArbreRB(arbre, key, compara));
}

bool EsborraNodeArbreRB(ARBRE_RB *arbre, void *key, FUNCIO_COMPARA_RB compara, uint8_t fora_pila, int32_t node)
{
    ARBRE_RB *t = arbre;
    int32_t n = node;
    if (n < 0) {
        if (!key) return false;
        n = CercaNodeArbreRB(t, key, compara);
        if (n < 0) return false;
    }
    // A node with two children is not cut out itself. Its predecessor, the rightmost node of the
    // left subtree, has no right child and so at most one child to move up.
    if (N(t, n)->left >= 0 && N(t, n)->right >= 0) {
        int32_t pred = N(t, n)->left;
        while (N(t, pred)->right >= 0) pred = N(t, pred)->right;
        // Element slots are exchanged, not bytes. If node 4 owned slot 4 and its predecessor, node
        // 2, slot 2, node 4 ends with slot 2 and node 2 leaves the tree with slot 4. A node number
        // kept for the predecessor's key is no longer good after this.
        const int32_t e = N(t, n)->element;
        N(t, n)->element = N(t, pred)->element;
        N(t, pred)->element = e;
        n = pred;
    }
    // The node taken out of the tree is n: the key it held now sits in its in-order successor's place (or
    // was the one removed), so the thread skips n.
    {
        const int32_t a = N(t, n)->anterior, s = N(t, n)->seguent;
        if (a >= 0) N(t, a)->seguent = s;
        if (s >= 0) N(t, s)->anterior = a;
        N(t, n)->anterior = N(t, n)->seguent = -1;
    }
    const int32_t fill = N(t, n)->right >= 0 ? N(t, n)->right : N(t, n)->left;
    if (node_color(t, n) == BLACK) {
        // n takes the colour of the child that will replace it, and the repair runs while n is
        // still linked, since it needs its parent and sibling.
        N(t, n)->color = node_color(t, fill);
        RebalanceigEsborrat(t, n);
    }
    SubstitueixNode(t, n, fill);
    // SubstitueixNode left n's own parent untouched, so a negative one tells that n was the root;
    // its child is the new root and must be black.
    if (N(t, n)->parent < 0 && fill >= 0) N(t, fill)->color = BLACK;
    N(t, n)->left = N(t, n)->right = N(t, n)->parent = -1;
    // By now the key is out of the tree; false here means only that the slot could not be put back
    // for reuse. With fora_pila the slot is withheld from the stack.
    if (t->amb_lliures && !fora_pila && !EmpenyPila(t, n)) {
        MostraMissatgeErrorId(264);
        return false;
    }
    return true;
}

int32_t PrimerNodeArbreRB(const ARBRE_RB *arbre)
{
    int32_t n = arbre->root;
    if (n < 0) return -1;
    while (N(arbre, n)->left >= 0) n = N(arbre, n)->left;
    return n;
}

int32_t DarrerNodeArbreRB(const ARBRE_RB *arbre)
{
    int32_t n = arbre->root;
    if (n < 0) return -1;
    while (N(arbre, n)->right >= 0) n = N(arbre, n)->right;
    return n;
}


void *PrimerElementArbreRB(const ARBRE_RB *arbre) { return ElementNodeArbreRB(arbre, PrimerNodeArbreRB(arbre)); }

void *DarrerElementArbreRB(const ARBRE_RB *arbre) { return ElementNodeArbreRB(arbre, DarrerNodeArbreRB(arbre)); }

bool VerificaArbreRB(const ARBRE_RB *arbre)
{
    const ARBRE_RB *t = arbre;
    // This check goes first: the other two follow links without testing them, so a broken index
    // has to be caught here.
    if (!Propietat1(t, t->root, 0)) return false;
    COMPROVA(node_color(t, t->root) == BLACK, "node_color(t,root) == BLACK");
    if (!Propietat4(t, t->root, 0)) return false;
    int path_black_count = -1;
    return Propietat5(t, t->root, 0, &path_black_count);
}
