// The near-distance analysis: every near approach between two segments of the arc list whose distance lies
// between a lower and an upper bound, written as an ASCII vector file of short lines joining the nearest
// points, and a table counting the approaches in logarithmic distance classes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "general/carac.h"
#include "general/cerca.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "metadata/escriumd.h"
#include "topo/distancies_properes.h"

namespace {

// The envelopes come within m of each other (strict comparisons, the margin on the far side).
bool PropDistanciesProperes(const ENVOLUPANT &a, const ENVOLUPANT &b, double m)
{
    return b.MinX < a.MaxX + m && a.MinX < b.MaxX + m && b.MinY < a.MaxY + m && a.MinY < b.MaxY + m;
}

ENVOLUPANT EnvSegmentDistanciesProperes(const PUNT_2D &a, const PUNT_2D &b)
{
    return ENVOLUPANT{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

int ComparaDoublesDistanciesProperes(const void *a, const void *b)
{
    const double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

int AnalitzaDistanciesProperes(CONTEXT_TESSIM *c, PARAMETRES_DISTANCIES *p)
{
    const double precisio = c->Tolerancies.Precisio;
    if (p->ClassesPerDecada <= 0 || !(p->DistanciaMinima > 0) || !(p->DistanciaMaxima > p->DistanciaMinima)) {
        MostraMissatgeErrorId(480);
        return 1;
    }
    // Classes: a geometric sequence of ratio 10^(1/k) through a power of ten.
    const double r = std::pow(10.0, 1.0 / p->ClassesPerDecada);
    double e = std::log10(p->DistanciaMinima);
    if (e < 0) e -= 1;
    const double inici = std::pow(10.0, std::trunc(e));
    double b = inici;
    while (b < p->DistanciaMinima) b *= r;
    p->DistanciaMinima = b;
    while (b < p->DistanciaMaxima - precisio) b *= r;
    p->DistanciaMaxima = b;
    std::vector<double> limits, limits2;
    std::vector<uint32_t> comptes;
    try {
        for (b = inici; b < p->DistanciaMinima; b *= r) {}
        for (; b < p->DistanciaMaxima - precisio; b *= r) limits.push_back(b);
        for (double x : limits) limits2.push_back(x * x);
        comptes.assign(limits.size(), 0);
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->DistanciaMinima2 = p->DistanciaMinima * p->DistanciaMinima;
    c->DistanciaMaxima = p->DistanciaMaxima;
    c->DistanciaMaxima2 = p->DistanciaMaxima * p->DistanciaMaxima;
    c->ModeCreuament = 1;
    if (c->MostraMissatges && !c->NArcs) {
        MostraMissatgeErrorId(7000);
        return 1;
    }
    const std::string nom_vec = std::string(p->Nom) + ".vec";
    p->Fitxer = ObreFitxer(nom_vec.c_str(), "wt");
    if (!p->Fitxer) {
        MostraMissatgeErrorId(51, nom_vec.c_str());
        return 1;
    }
    EstableixToleranciesTopologia(precisio, precisio);
    const double m = c->DistanciaMaxima;
    bool escrit = true;
    for (uint32_t a = 0; a < c->NArcs; a++) {
        if (c->Arc[a].NVertexs < 2) continue;
        for (uint32_t bb = a; bb < c->NArcs; bb++) {
            if (c->Arc[bb].NVertexs < 2 || !PropDistanciesProperes(c->Arc[a].EnvBlocs.EnvTotal, c->Arc[bb].EnvBlocs.EnvTotal, m)) continue;
            const PUNT_2D *va = VertexsArc(c, &c->Arc[a]), *vb = VertexsArc(c, &c->Arc[bb]);
            const uint32_t na = c->Arc[a].NVertexs, nb = c->Arc[bb].NVertexs;
            for (uint32_t s = 0; s + 1 < na; s++) {
                const ENVOLUPANT es = EnvSegmentDistanciesProperes(va[s], va[s + 1]);
                for (uint32_t t = 0; t + 1 < nb;) {
                    const ARC_TESSIM *fb = &c->Arc[bb];
                    // Whole blocks of segments whose envelopes lie beyond the margin are passed over, each to
                    // its own last segment.
                    if (t % 20 != 19 && !PropDistanciesProperes(*EnvBlocArc(c, fb, 0, t / 20), es, m)) {
                        if (PropDistanciesProperes(*EnvBlocArc(c, fb, 1, t / 400), es, m)) t = t / 20 * 20 + 19;
                        else if (PropDistanciesProperes(*EnvBlocArc(c, fb, 2, t / 8000), es, m)) t = t / 400 * 400 + 399;
                        else t = t / 8000 * 8000 + 7999;
                        continue;
                    }
                    if (PropDistanciesProperes(EnvSegmentDistanciesProperes(vb[t], vb[t + 1]), es, m)) {
                        APROPAMENT_SEGMENTS ap;
                        CalculaApropamentSegments(&ap, c, a, bb, s, t);
                        if (ap.Valid && (s == 0 || ap.TipusA != 1) && (t == 0 || ap.TipusB != 1) &&
                            ap.Distancia2 > c->DistanciaMinima2 && ap.Distancia2 < c->DistanciaMaxima2) {
                            escrit = escrit && fprintf(p->Fitxer, "%f 2\n%f %f\n%f %f\n", std::sqrt(ap.Distancia2), ap.PuntA.x,
                                                       ap.PuntA.y, ap.PuntB.x, ap.PuntB.y) > 0;
                            const double d2 = ap.Distancia2; // the record is packed: an aligned copy as key
                            const int32_t k = CercaPosicioInsercio(&d2, limits2.data(), uint32_t(limits2.size()),
                                                                   sizeof(double), ComparaDoublesDistanciesProperes);
                            if (k >= 0) comptes[size_t(k)]++;
                        }
                    }
                    t++;
                }
            }
        }
    }
    escrit = escrit && fprintf(p->Fitxer, "0 0\n") > 0;
    const bool tancat = fclose(p->Fitxer) == 0;
    p->Fitxer = nullptr;
    if (!escrit || !tancat) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    if (c->Metadades && EscriuMetadades(nom_vec.c_str(), c->Metadades, 0)) return 1;
    const std::string nom_taula = std::string(p->Nom) + (p->ExtensioTaula ? p->ExtensioTaula : "");
    p->Fitxer = ObreFitxer(nom_taula.c_str(), "wt");
    if (!p->Fitxer) {
        MostraMissatgeErrorId(51, nom_taula.c_str());
        return 1;
    }
    std::string distancia = FormataMissatge(7932), frequencia = FormataMissatge(6607);
    ConverteixTextOEMaANSI(distancia.data());
    ConverteixTextOEMaANSI(frequencia.data());
    escrit = fprintf(p->Fitxer, "\"%s\";\"%s\"\n", distancia.c_str(), frequencia.c_str()) > 0;
    for (size_t k = 0; k < limits.size(); k++) escrit = escrit && fprintf(p->Fitxer, "%f;%u\n", limits[k], comptes[k]) > 0;
    const bool tancat_taula = fclose(p->Fitxer) == 0;
    p->Fitxer = nullptr;
    if (!escrit || !tancat_taula) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    return 0;
}
