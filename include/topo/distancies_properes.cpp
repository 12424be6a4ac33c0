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

// Three-way result in the form a C-style search expects. Comparing, rather than subtracting, keeps
// fractions: 0.3 - 0.1 turned into an int would be 0 and read as equal.
int ComparaDoublesDistanciesProperes(const void *a, const void *b)
{
    const double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

// Works in two passes over the output: the vector file is written while the approaches are
// traversed and counted, and the table follows once that file is closed and its metadata written.
// The bounds in p are overwritten with the class limits really used, and the context gets them
// too. Returns 0 when done, 1 on failure; a vector file already written stays on disk if a later
// step fails.
int AnalitzaDistanciesProperes(CONTEXT_TESSIM *c, PARAMETRES_DISTANCIES *p)
{
    const double precisio = c->Tolerancies.Precisio;
    // The negated comparisons also reject NaN, and a positive minimum is needed for the logarithm
    // below.
    if (p->ClassesPerDecada <= 0 || !(p->DistanciaMinima > 0) || !(p->DistanciaMaxima > p->DistanciaMinima)) {
        MostraMissatgeErrorId(480);
        return 1;
    }
    // Classes: a geometric sequence of ratio 10^(1/k) through a power of ten.
    const double r = std::pow(10.0, 1.0 / p->ClassesPerDecada);
    double e = std::log10(p->DistanciaMinima);
    // trunc rounds towards zero, so a negative exponent is lowered first to keep inici from
    // passing the minimum: 0.05 gives -1.30, then -2.30, then -2, and inici is 0.01.
    if (e < 0) e -= 1;
    const double inici = std::pow(10.0, std::trunc(e));
    double b = inici;
    while (b < p->DistanciaMinima) b *= r;
    // Both bounds move up to a term of the sequence. With one class per decade, 2 and 50 become 10
    // and 100.
    p->DistanciaMinima = b;
    while (b < p->DistanciaMaxima - precisio) b *= r;
    p->DistanciaMaxima = b;
    std::vector<double> limits, limits2;
    std::vector<uint32_t> comptes;
    try {
        // Repeats the same multiplications from inici, so b lands on exactly the stored minimum
        // despite rounding.
        for (b = inici; b < p->DistanciaMinima; b *= r) {}
        // Holds the lower limit of each class; the upper bound is left out. Taking off precisio
        // avoids an extra class when rounding leaves b just short of it.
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
    struct Recompte {
        FILE *f;
        const std::vector<double> *limits2;
        std::vector<uint32_t> *comptes;
        bool escrit;
    } recompte{p->Fitxer, &limits2, &comptes, true};
    // Captures nothing, so its state travels through d. After a failed write escrit stays false
    // and later records are only counted.
    auto Anota = [](void *d, const APROPAMENT_SEGMENTS *ap) {
        Recompte &k = *static_cast<Recompte *>(d);
        k.escrit = k.escrit && fprintf(k.f, "%f 2\n%f %f\n%f %f\n", std::sqrt(ap->Distancia2), ap->PuntA.x, ap->PuntA.y,
                                       ap->PuntB.x, ap->PuntB.y) > 0;
        const double d2 = ap->Distancia2; // the record is packed: an aligned copy as key
        const int32_t i = CercaPosicioInsercio(&d2, k.limits2->data(), uint32_t(k.limits2->size()), sizeof(double),
                                               ComparaDoublesDistanciesProperes);
        if (i >= 0) (*k.comptes)[size_t(i)]++;
    };
    if (RecorreApropamentsSegments(c, c->DistanciaMaxima, Anota, &recompte)) {
        fclose(p->Fitxer);
        p->Fitxer = nullptr;
        return 1;
    }
    bool escrit = recompte.escrit;
    escrit = escrit && fprintf(p->Fitxer, "0 0\n") > 0;
    // Closing flushes buffered data, so its result counts as a write error too.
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
