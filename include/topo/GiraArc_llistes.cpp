// Two small growable containers of the line insertion: a set of element numbers kept in the order they came,
// and the vertex list of a line with its per-vertex flags. A failed growth leaves a list as it was, so that
// a count never runs ahead of its array.
#include <cstring>

#include <windows.h>

#include "general/memoria.h"
#include "general/missatge.h"
#include "topo/GiraArc.h"

bool (*GanxoCreixementLlistesGiraArc)(void) = nullptr;

namespace {

// A global block grown (or made) to n elements of T, zero-filled beyond the old ones; null after message
// 264, the old block untouched.
template <class T> T *CreixBlocLlistes(T *bloc, size_t vells, size_t n)
{
    if (n > SIZE_MAX / sizeof(T) || (GanxoCreixementLlistesGiraArc && !GanxoCreixementLlistesGiraArc())) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    T *nou;
    if (bloc)
        nou = static_cast<T *>(ReassignaMemoriaGlobal(bloc, n * sizeof(T), GMEM_MOVEABLE | GMEM_ZEROINIT));
    else {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n * sizeof(T));
        nou = h ? static_cast<T *>(GlobalLock(h)) : nullptr;
        if (h && !nou) GlobalFree(h);
    }
    if (!nou) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    if (n > vells) memset(nou + vells, 0, (n - vells) * sizeof(T));
    return nou;
}

template <class T> void AlliberaBlocLlistes(T **bloc)
{
    if (*bloc) AlliberaMemoriaGlobal(*bloc);
    *bloc = nullptr;
}

} // namespace

LLISTA_ENTERS *InicialitzaLlistaEnters(LLISTA_ENTERS *l)
{
    l->Valors = nullptr;
    l->NValors = 0;
    return l;
}

int AfegeixEnterLlistaEnters(LLISTA_ENTERS *l, uint32_t valor)
{
    for (uint32_t i = 0; i < l->NValors; i++)
        if (l->Valors[i] == valor) return 0;
    uint32_t *nou = CreixBlocLlistes(l->NValors ? l->Valors : nullptr, l->NValors, size_t(l->NValors) + 1);
    if (!nou) return 1;
    l->Valors = nou;
    l->Valors[l->NValors++] = valor;
    return 0;
}

int EliminaRepetitsLlistaEnters(LLISTA_ENTERS *l)
{
    LLISTA_ENTERS t;
    InicialitzaLlistaEnters(&t);
    for (uint32_t i = 0; i < l->NValors; i++)
        if (AfegeixEnterLlistaEnters(&t, l->Valors[i])) {
            AlliberaLlistaEnters(&t);
            return 1;
        }
    if (t.NValors) memcpy(l->Valors, t.Valors, sizeof(uint32_t) * t.NValors);
    l->NValors = t.NValors;
    AlliberaLlistaEnters(&t);
    return 0;
}

void TreuEnterLlistaEnters(LLISTA_ENTERS *l, uint32_t valor)
{
    for (uint32_t i = 0; i < l->NValors; i++)
        if (l->Valors[i] == valor) {
            memmove(&l->Valors[i], &l->Valors[i + 1], sizeof(uint32_t) * (l->NValors - i - 1));
            l->NValors--;
            return;
        }
}

void AlliberaLlistaEnters(LLISTA_ENTERS *l)
{
    AlliberaBlocLlistes(&l->Valors);
    l->NValors = 0;
}

namespace {
int CapacitatLlistaVertexs(LLISTA_VERTEXS_LINIA *l, uint64_t max);
}

int InicialitzaLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l, uint32_t n, const PUNT_2D *punts)
{
    memset(l, 0, sizeof *l);
    if (n == 0) return 0;
    if (CapacitatLlistaVertexs(l, n)) return 1;
    if (punts) memcpy(l->Vertexs, punts, sizeof(PUNT_2D) * n);
    for (uint32_t i = 0; i < n; i++) {
        l->SegmentNou[i] = 1;
        l->Tall[i] = 0;
    }
    l->NVertexs = n;
    return 0;
}

namespace {

// The three arrays made max long: 0, or 1 after message 264 with the list as it was.
int CapacitatLlistaVertexs(LLISTA_VERTEXS_LINIA *l, uint64_t max)
{
    if (max > UINT32_MAX) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Each array is grown before any is replaced: a failure leaves the three as they were.
    PUNT_2D *v = CreixBlocLlistes(l->Vertexs, l->MaxVertexs, size_t(max));
    if (!v) return 1;
    l->Vertexs = v;
    int32_t *s = CreixBlocLlistes(l->SegmentNou, l->MaxVertexs, size_t(max));
    if (!s) return 1;
    l->SegmentNou = s;
    int32_t *t = CreixBlocLlistes(l->Tall, l->MaxVertexs, size_t(max));
    if (!t) return 1;
    l->Tall = t;
    l->MaxVertexs = uint32_t(max);
    return 0;
}

} // namespace

int AmpliaLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l, uint32_t n)
{
    if (uint64_t(l->NVertexs) + n <= l->MaxVertexs) return 0;
    return CapacitatLlistaVertexs(l, uint64_t(l->MaxVertexs) + (n <= 10 ? 10 : n));
}

int AfegeixVertexLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l, const PUNT_2D *p)
{
    if (AmpliaLlistaVertexsLinia(l, 1)) return 1;
    l->Vertexs[l->NVertexs] = *p;
    l->SegmentNou[l->NVertexs] = 1;
    l->Tall[l->NVertexs] = 0;
    l->NVertexs++;
    return 0;
}

int InsereixVertexLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l, uint32_t index, const PUNT_2D *p, int tipus)
{
    if (index >= l->NVertexs) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    if (AmpliaLlistaVertexsLinia(l, 1)) return 1;
    const uint32_t darrere = l->NVertexs - index - 1;
    memmove(&l->Vertexs[index + 2], &l->Vertexs[index + 1], sizeof(PUNT_2D) * darrere);
    memmove(&l->SegmentNou[index + 2], &l->SegmentNou[index + 1], sizeof(int32_t) * darrere);
    memmove(&l->Tall[index + 2], &l->Tall[index + 1], sizeof(int32_t) * darrere);
    l->Vertexs[index + 1] = *p;
    l->Tall[index + 1] = 0;
    l->NVertexs++;
    if (tipus == 0) {
        l->SegmentNou[index] = 0;
        l->SegmentNou[index + 1] = 1;
    } else if (tipus == 1) {
        l->SegmentNou[index] = 1;
        l->SegmentNou[index + 1] = 0;
    } else
        // The new vertex starts the rest of the segment it cut.
        l->SegmentNou[index + 1] = l->SegmentNou[index];
    return 0;
}

void BuidaLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l)
{
    AlliberaLlistaVertexsLinia(l);
}

void AlliberaLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l)
{
    AlliberaBlocLlistes(&l->Vertexs);
    AlliberaBlocLlistes(&l->SegmentNou);
    AlliberaBlocLlistes(&l->Tall);
    l->NVertexs = l->MaxVertexs = 0;
}
