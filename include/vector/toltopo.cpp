// Topology geometry tolerances and point tests.
#include "vector/toltopo.h"

namespace {

// Until EstableixToleranciesTopologia runs, all four are zero: PuntSobreSegment then drops no
// point for being near an end and accepts only a foot at squared distance 0.
double g_radi_captura = 0, g_radi_captura2 = 0;
double g_tolerancia = 0, g_tolerancia2 = 0;

inline double Quadrat(double x) { return x * x; }

} // namespace

void EstableixToleranciesTopologia(double radi_captura, double tolerancia_coordenades)
{
    g_radi_captura = radi_captura;
    g_radi_captura2 = radi_captura * radi_captura;
    g_tolerancia = tolerancia_coordenades;
    g_tolerancia2 = tolerancia_coordenades * tolerancia_coordenades;
}

double DonaRadiCapturaTopologia(void) { return g_radi_captura; }
double DonaToleranciaCoordenadesTopologia(void) { return g_tolerancia; }

int PuntsDinsTolerancia(double x1, double y1, double x2, double y2, double r)
{
    // The comparison is strict, so with r = 0 even two equal points give 0.
    return Quadrat(x1 - x2) + Quadrat(y1 - y2) < r * r ? 1 : 0;
}

int EsPuntDinsCercle(const PUNT_2D *p, const PUNT_2D *centre, const double *radi)
{
    return Quadrat(p->x - centre->x) + Quadrat(p->y - centre->y) < *radi * *radi ? 1 : 0;
}

int PuntSobreSegment(const PUNT_2D *p, const PUNT_2D *a, const PUNT_2D *b, PUNT_2D *peu)
{
    // A point at an end (within the snap radius) is a node, not a point on the segment.
    if (Quadrat(p->x - a->x) + Quadrat(p->y - a->y) < g_radi_captura2) return 0;
    if (Quadrat(p->x - b->x) + Quadrat(p->y - b->y) < g_radi_captura2) return 0;
    double dx = b->x - a->x, dy = b->y - a->y, l2 = dx * dx + dy * dy;
    // Equal ends would make the next line divide by zero; the negated test also turns away NaN.
    if (!(l2 > 0)) return 0;
    double t = ((p->x - a->x) * dx + (p->y - a->y) * dy) / l2;
    // With a = (0,0), b = (10,0) and p = (4,1), t = 40 / 100 = 0.4 and the foot is (4,0), at
    // squared distance 1.
    if (t < 0 || t > 1) return 0;
    PUNT_2D f{a->x + t * dx, a->y + t * dy};
    if (Quadrat(p->x - f.x) + Quadrat(p->y - f.y) > g_tolerancia2) return 0;
    if (peu) *peu = f;
    return 1;
}
