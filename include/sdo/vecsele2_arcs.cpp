// The arcs of a saved selection: arcs read from a file image with their vertices, the same-arc rule, and
// the records of a node table by ID_GRAFIC.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vector/LibTop.h"

bool ArcsIgualsSel(const ArcSel &a, const ArcSel &b)
{
    return SonObjectesIguals(&a.r, &b.r, a.v.data(), b.v.data(), ExtensioSelArc) == 1;
}

// The vertices of an arc record in a file image; false when they lie beyond it.
bool VertexsArcSel(const std::string &b, const REGISTRE_ARC &r, std::vector<PUNT_2D> *v)
{
    if (uint64_t(r.OffsetPrimerVertex) + 16ull * r.N_VERTEXS > b.size() || r.N_VERTEXS == 0) return false;
    v->resize(r.N_VERTEXS);
    for (uint32_t i = 0; i < r.N_VERTEXS; i++) {
        (*v)[i].x = SelF64(b, r.OffsetPrimerVertex + 16ull * i);
        (*v)[i].y = SelF64(b, r.OffsetPrimerVertex + 16ull * i + 8);
    }
    return true;
}
// Arc i of the n of an arc file's image, with its vertices.
bool LlegeixArcImatgeSel(const std::string &b, uint32_t n, uint32_t i, ArcSel *a, int origen)
{
    if (i >= n || MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n > b.size()) return false;
    DescodificaRegistreArc(&a->r, reinterpret_cast<const uint8_t *>(b.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i);
    a->origen = origen;
    a->nou = -1;
    return VertexsArcSel(b, a->r, &a->v);
}
bool LlegeixArcsImatgeSel(const std::string &b, uint32_t n, std::vector<ArcSel> *arcs, int origen)
{
    if (MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n > b.size()) return false;
    arcs->resize(n);
    for (uint32_t i = 0; i < n; i++)
        if (!LlegeixArcImatgeSel(b, n, i, &(*arcs)[i], origen)) return false;
    return true;
}
