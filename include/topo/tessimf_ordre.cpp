// The rows' order as a linked list with order labels, and the indices that move with the positions.
#include "topo/tessimf_ordre.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "general/missatge.h"

namespace {

// Labels lie in [0, 2^62).
constexpr int kBitsEtiquetaOrdre = 62;
constexpr uint64_t kUniversEtiquetaOrdre = uint64_t(1) << kBitsEtiquetaOrdre;
// A window of 2^i labels is spread again when it holds at most (2 / 1.4)^i rows: then every gap in it is
// at least 1.4^i, and the insertions that fill it pay for the spreading.
constexpr double kDensitatOrdre = 1.4;

// Room for place `lloc` in the order's arrays. 0, or 1 after message 264.
int AmpliaLlocsOrdre(ORDRE_FILES_TESSIM *o, uint32_t lloc)
{
    if (lloc < o->Seguent.size()) return 0;
    try {
        const size_t n = std::max<size_t>(size_t(lloc) + 1, o->Seguent.size() * 2 + 16);
        o->Seguent.resize(n, kFiFilesTessim);
        o->Salta.resize(n, 1);
        o->Anterior.resize(n, kAbansFilesTessim);
        o->Etiqueta.resize(n, 0);
        // A removal pushes a place without failing: room for every place is taken now.
        o->Lliures.reserve(n);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

void EnllacaSeguentOrdre(ORDRE_FILES_TESSIM *o, int64_t x, int64_t seguent)
{
    o->Seguent[size_t(x)] = seguent;
    o->Salta[size_t(x)] = seguent != x + 1;
}

// Rows 0 .. n - 1 linked in array order, with labels spread evenly; no free places.
void EnllacaEnOrdre(ORDRE_FILES_TESSIM *o, uint32_t n)
{
    const uint64_t pas = kUniversEtiquetaOrdre / (uint64_t(n) + 1);
    for (uint32_t i = 0; i < n; i++) {
        o->Anterior[i] = i ? int64_t(i) - 1 : kAbansFilesTessim;
        EnllacaSeguentOrdre(o, i, i + 1 < n ? int64_t(i) + 1 : kFiFilesTessim);
        o->Etiqueta[i] = (uint64_t(i) + 1) * pas;
    }
    o->Primera = n ? 0 : kFiFilesTessim;
    o->Darrera = n ? int64_t(n) - 1 : kAbansFilesTessim;
    o->NVives = n;
    o->Lliures.clear();
    o->Insercions = 0;
}

// Moves the live rows into list order at the start of the array and drops the empty places after them; the
// held indices follow their rows. The links are left stale. Allocates nothing.
void OrdenaFilesOrdre(CONTEXT_TESSIM *c)
{
    ORDRE_FILES_TESSIM *o = c->OrdreFiles;
    // The place each row goes to: the live rows in list order, then the empty places.
    std::vector<int64_t> &desti = o->Anterior;
    int64_t k = 0;
    for (int64_t x = o->Primera; x != kFiFilesTessim; x = o->Seguent[size_t(x)]) desti[size_t(x)] = k++;
    for (uint32_t l : o->Lliures) desti[l] = k++;
    for (int64_t *p : o->Retinguts)
        if (*p != kAbansFilesTessim && *p != kFiFilesTessim) *p = desti[size_t(*p)];
    // Every place is either in the list or free: the permutation is applied cycle by cycle.
    for (uint32_t i = 0; i < c->NArcs; i++)
        while (desti[i] != int64_t(i)) {
            const size_t j = size_t(desti[i]);
            std::swap(c->Arc[i], c->Arc[j]);
            std::swap(desti[i], desti[j]);
        }
    c->NArcs = o->NVives;
}

// Spreads the labels of the smallest aligned window around row x that is sparse enough, so that a label
// fits between x and the row after it.
void EspaiaEtiquetesOrdre(ORDRE_FILES_TESSIM *o, int64_t x)
{
    int64_t ini = x, fi = x;
    uint64_t n = 1;
    for (int i = 1; i <= kBitsEtiquetaOrdre; i++) {
        const uint64_t mida = uint64_t(1) << i, base = o->Etiqueta[size_t(x)] & ~(mida - 1), sostre = base + mida;
        while (o->Anterior[size_t(ini)] != kAbansFilesTessim && o->Etiqueta[size_t(o->Anterior[size_t(ini)])] >= base) {
            ini = o->Anterior[size_t(ini)];
            n++;
        }
        while (o->Seguent[size_t(fi)] != kFiFilesTessim && o->Etiqueta[size_t(o->Seguent[size_t(fi)])] < sostre) {
            fi = o->Seguent[size_t(fi)];
            n++;
        }
        if (i < kBitsEtiquetaOrdre && double(n + 1) > std::pow(2.0 / kDensitatOrdre, i)) continue;
        const uint64_t pas = mida / (n + 1);
        uint64_t e = base + pas;
        for (int64_t y = ini;; y = o->Seguent[size_t(y)]) {
            o->Etiqueta[size_t(y)] = e;
            e += pas;
            if (y == fi) break;
        }
        return;
    }
}

} // namespace

int IniciaOrdreFilesTessim(CONTEXT_TESSIM *c, ORDRE_FILES_TESSIM *o)
{
    const uint32_t n = c->NArcs;
    if (n && AmpliaLlocsOrdre(o, n - 1)) return 1;
    try {
        o->Retinguts.reserve(64);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    EnllacaEnOrdre(o, n);
    c->OrdreFiles = o;
    return 0;
}

void AcabaOrdreFilesTessim(CONTEXT_TESSIM *c)
{
    if (!c->OrdreFiles) return;
    OrdenaFilesOrdre(c);
    c->OrdreFiles = nullptr;
}

void RenumeraSiCalOrdreFilesTessim(CONTEXT_TESSIM *c)
{
    ORDRE_FILES_TESSIM *o = c->OrdreFiles;
    // As many rows made as there are rows: the walks jump about the array by then, and the renumbering costs
    // about what they did.
    if (!o || o->Insercions < std::max<uint64_t>(o->NVives / 8, 1024)) return;
    OrdenaFilesOrdre(c);
    EnllacaEnOrdre(o, c->NArcs);
}

int InsereixFilaOrdreTessim(CONTEXT_TESSIM *c, uint32_t r, uint32_t *nou)
{
    ORDRE_FILES_TESSIM *o = c->OrdreFiles;
    uint32_t lloc;
    if (!o->Lliures.empty()) lloc = o->Lliures.back();
    else {
        lloc = c->NArcs;
        if (lloc == UINT32_MAX) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if ((c->NArcs >= c->NArcsReservats || !c->Arc) &&
            AmpliaFilesArcs(c, uint64_t(c->NArcsReservats) + N_ARCS_AMPLIACIO_TESSIM))
            return 1;
        if (AmpliaLlocsOrdre(o, lloc)) return 1;
    }
    if (!o->Lliures.empty()) o->Lliures.pop_back();
    else c->NArcs++;
    memset(&c->Arc[lloc], 0, sizeof(ARC_TESSIM));
    BuidaArc(c, lloc);
    const int64_t seguent = o->Seguent[r];
    const uint64_t sostre = seguent == kFiFilesTessim ? kUniversEtiquetaOrdre : o->Etiqueta[size_t(seguent)];
    if (sostre - o->Etiqueta[r] < 2) EspaiaEtiquetesOrdre(o, r);
    const uint64_t dalt = seguent == kFiFilesTessim ? kUniversEtiquetaOrdre : o->Etiqueta[size_t(seguent)];
    o->Etiqueta[lloc] = o->Etiqueta[r] + (dalt - o->Etiqueta[r]) / 2;
    EnllacaSeguentOrdre(o, r, lloc);
    o->Anterior[lloc] = r;
    EnllacaSeguentOrdre(o, lloc, seguent);
    if (seguent == kFiFilesTessim) o->Darrera = lloc;
    else o->Anterior[size_t(seguent)] = lloc;
    o->NVives++;
    o->Insercions++;
    // An index at a position after r now names the row one place before what it named.
    for (int64_t *p : o->Retinguts) {
        const int64_t v = *p;
        if (v == kAbansFilesTessim || v == int64_t(r) || v == int64_t(lloc)) continue;
        if (v == kFiFilesTessim) *p = o->Darrera;
        else if (o->Etiqueta[size_t(v)] > o->Etiqueta[r]) *p = o->Anterior[size_t(v)];
    }
    *nou = lloc;
    return 0;
}

void TreuFilaOrdreTessim(CONTEXT_TESSIM *c, uint32_t arc)
{
    ORDRE_FILES_TESSIM *o = c->OrdreFiles;
    // An index at the row's position or after it now names the row one place after what it named.
    for (int64_t *p : o->Retinguts) {
        const int64_t v = *p;
        if (v == kAbansFilesTessim || v == kFiFilesTessim) continue;
        if (v == int64_t(arc) || o->Etiqueta[size_t(v)] > o->Etiqueta[arc]) *p = o->Seguent[size_t(v)];
    }
    const int64_t anterior = o->Anterior[arc], seguent = o->Seguent[arc];
    if (anterior == kAbansFilesTessim) o->Primera = seguent;
    else EnllacaSeguentOrdre(o, anterior, seguent);
    if (seguent == kFiFilesTessim) o->Darrera = anterior;
    else o->Anterior[size_t(seguent)] = anterior;
    o->Lliures.push_back(arc);
    o->NVives--;
}
