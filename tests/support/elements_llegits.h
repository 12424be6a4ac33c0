// What the import tests read back from the vector files and the peers' texts they compare with: the arcs of an
// arc file through the program's readers, the rings of a WKT text, rings compared point by point, and the
// fields of a CSV line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "vector/LibTop.h"

namespace tvtest {

typedef std::vector<PUNT_2D> AnellLlegit;

// The coordinates of every innermost parenthesis of a WKT text, in order.
inline std::vector<AnellLlegit> AnellsWKT(const std::string &wkt)
{
    std::vector<AnellLlegit> v;
    size_t i = 0;
    while ((i = wkt.find('(', i)) != std::string::npos) {
        size_t j = wkt.find_first_of("()", i + 1);
        if (j == std::string::npos) break;
        if (wkt[j] == '(') {
            i = j;
            continue;
        }
        AnellLlegit a;
        const char *p = wkt.c_str() + i + 1, *fi = wkt.c_str() + j;
        while (p < fi) {
            char *q = nullptr;
            double x = strtod(p, &q);
            if (q == p) {
                p++;
                continue;
            }
            double y = strtod(q, &q);
            a.push_back({x, y});
            p = q;
            while (p < fi && *p != ',') p++;
        }
        v.push_back(a);
        i = j + 1;
    }
    return v;
}

// Equal point by point, in the same order or (with o_invers) the reverse one.
inline bool MateixAnell(const AnellLlegit &a, const AnellLlegit &b, bool o_invers = true)
{
    if (a.size() != b.size()) return false;
    bool directe = true, invers = o_invers;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) directe = false;
        const PUNT_2D &r = b[b.size() - 1 - i];
        if (a[i].x != r.x || a[i].y != r.y) invers = false;
    }
    return directe || invers;
}

struct ArcLlegit {
    REGISTRE_ARC reg;
    AnellLlegit vertexs;
};

// The arcs of an arc file, through the program's readers.
inline std::vector<ArcLlegit> LlegeixArcs(const std::string &arc, CAPCALERA_VECTOR *cap)
{
    std::vector<ArcLlegit> v;
    FILE *f = ObreFitxer(arc.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << arc;
        return v;
    }
    EXPECT_EQ(LlegeixCapcaleraVector(f, ".arc", cap), 0);
    if (cap->nElements) {
        fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET);
        REGISTRE_ARC *r = LlegeixArcsVector(f, cap->nElements, arc.c_str(), false);
        EXPECT_NE(r, nullptr);
        for (uint32_t i = 0; r && i < cap->nElements; i++) {
            ArcLlegit a{r[i], AnellLlegit(r[i].N_VERTEXS)};
            fseek(f, r[i].OffsetPrimerVertex, SEEK_SET);
            EXPECT_EQ(fread(a.vertexs.data(), sizeof(PUNT_2D), a.vertexs.size(), f), a.vertexs.size());
            v.push_back(a);
        }
        free(r);
    }
    fclose(f);
    return v;
}

// The fields of a CSV line (double quotes around a field holding a comma or a quote).
inline std::vector<std::string> CampsCSV(const std::string &linia)
{
    std::vector<std::string> v(1);
    bool dins = false;
    for (size_t i = 0; i < linia.size(); i++) {
        char c = linia[i];
        if (dins && c == '"' && i + 1 < linia.size() && linia[i + 1] == '"') v.back() += linia[++i];
        else if (c == '"') dins = !dins;
        else if (c == ',' && !dins) v.emplace_back();
        else v.back() += c;
    }
    return v;
}

} // namespace tvtest
