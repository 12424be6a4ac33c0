// Vertices of Oracle Spatial geometries read from rows of text, block by block.
#include "sdo/sdo_geometria.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/nombtext.h"
#include "general/missatge.h"
#include "odbc/odbc_consulta.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_progres.h"
#include "sdo/sdo_slots.h"
#include "vector/LibTop.h"

namespace {

// Callers start from a null pointer: the first block is allocated and locked here, later ones go
// through ReassignaMemoriaGlobal with the same flags. The zero-fill flag matters to 3-D arrays
// whose Z is not supplied, because AfegeixVertexsSDO and RectangleSDO then leave those cells
// unwritten.
void *CreixBlocSDO(void *bloc, size_t mida)
{
    if (bloc) return ReassignaMemoriaGlobal(bloc, mida, GMEM_MOVEABLE | GMEM_ZEROINIT);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, mida);
    return h ? GlobalLock(h) : nullptr;
}

// Both arrays to a capacity of nova entries. false after message 264 (the old blocks kept).
bool CreixVertexsSDO(PUNT_2D **vertexs, double **z, uint32_t *capacitat, uint64_t nova, bool tres_d)
{
    // A capacity that already suffices is a success, so callers may test with >= and ask for the
    // exact size: with 10 vertices held, 5 to add and a capacity of 15, AfegeixVertexsSDO asks for
    // 15 and nothing is reallocated.
    if (nova <= *capacitat) return true;
    // Bounds the count so that the byte size of the vertex array fits in 32 bits, before the
    // multiplication below is made.
    if (nova > UINT32_MAX / sizeof(PUNT_2D)) {
        MostraErrorMancaMemoria();
        return false;
    }
    // The new pointer is stored as soon as it is known, since the reallocation may have moved the
    // block and left the old address invalid.
    PUNT_2D *v = (PUNT_2D *)CreixBlocSDO(*vertexs, (size_t)nova * sizeof(PUNT_2D));
    if (!v) {
        MostraErrorMancaMemoria();
        return false;
    }
    *vertexs = v;
    // If this second block fails, the vertex array is already larger but capacitat keeps its old
    // value, which both arrays still satisfy. That is why the capacity is raised last.
    if (tres_d) {
        double *nz = (double *)CreixBlocSDO(*z, (size_t)nova * sizeof(double));
        if (!nz) {
            MostraErrorMancaMemoria();
            return false;
        }
        *z = nz;
    }
    *capacitat = (uint32_t)nova;
    return true;
}

double LlegeixCoordenadaSDO(const CAPA_SDO *capa, const char *text)
{
    // Trimmed into a buffer on the stack (two per vertex), where the connection's separators become the point.
    const char *a = text ? text : "";
    while (*a == ' ' || *a == '\t') a++;
    size_t n = strlen(a);
    while (n && (a[n - 1] == ' ' || a[n - 1] == '\t')) n--;
    char b[128];
    // Leaves room for the text to double, plus 8 bytes, while its separators are replaced: 60
    // characters still fit (2 * 60 + 8 = 128), and 61 take the path through a std::string.
    if (2 * n + 8 > sizeof b) return strtod(NormalitzaNombreSDO(capa, text).c_str(), nullptr);
    memcpy(b, a, n);
    // Also supplies the terminator, which the memcpy of n bytes leaves out.
    memset(b + n, 0, sizeof b - n);
    // Without a layer, a connection object or an open connection, null separators are handed on.
    const CONNEXIO_ODBC *c = capa && capa->Connexio && capa->Connexio->Num_Connec ? &capa->Connexio->connexions[0] : nullptr;
    NormalitzaSeparadorDecimal(b, c ? c->SeparadorDecimal : nullptr, c ? c->SeparadorMilers : nullptr);
    return strtod(b, nullptr);
}

// Gives text and not a number because LlegeixVertexsSDO compares consecutive coordinates as text
// before converting them. A null value becomes an empty string, which strtod later turns into 0.
std::string CoordenadaNormalitzadaSDO(const BDODBC *bd, const char *text)
{
    char b[48];
    CopiaCadenaAcotada(b, text ? text : "", 41);
    const CONNEXIO_ODBC *c = bd->Num_Connec ? &bd->connexions[0] : nullptr;
    NormalitzaSeparadorDecimal(b, c ? c->SeparadorDecimal : nullptr, c ? c->SeparadorMilers : nullptr);
    return b;
}

std::string ClauFilaSDO(const BDODBC *bd, uint32_t k, uint32_t fila, int32_t col)
{
    const char *v = ValorFilaSDO(bd, k, fila, col);
    // A fixed-width text pads at its end only: leading blanks are the key's own (" x" and "x" are two keys).
    std::string s = v ? v : "";
    // For a key made of blanks alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    s.erase(s.find_last_not_of(" \t") + 1);
    return s;
}

} // namespace

// Appends the n rows that start at *fila in the block held by slot k. The caller must know that
// those rows are in the block, as NFiles is not consulted. Dropped repeats still advance *fila, so
// *n_vertexs may grow by less than n; if memory runs out, *fila stays on the row that was not
// stored.
int LlegeixVertexsSDO(uint32_t n, BDODBC *bd, uint32_t k, uint32_t *fila, int32_t col_x, int32_t col_y, int32_t col_z,
                      PUNT_2D **vertexs, double **z, uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d)
{
    // These start empty, so the i > 0 test below is what keeps a first row with empty coordinates
    // from passing for a repeat. The comparison covers X and Y but not Z, and it is textual: "1.5"
    // and "1.50" count as different.
    std::string x_ant, y_ant;
    for (uint32_t i = 0; i < n; i++, (*fila)++) {
        std::string x = CoordenadaNormalitzadaSDO(bd, ValorFilaSDO(bd, k, *fila, col_x));
        std::string y = CoordenadaNormalitzadaSDO(bd, ValorFilaSDO(bd, k, *fila, col_y));
        // A vertex that repeats the one before it (as text) is dropped.
        if (i > 0 && x == x_ant && y == y_ant) continue;
        // Growing by 500 entries at a time spares a reallocation per vertex.
        if (*n_vertexs >= *capacitat && !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*capacitat + 500, tres_d))
            return 1;
        (*vertexs)[*n_vertexs] = {strtod(x.c_str(), nullptr), strtod(y.c_str(), nullptr)};
        if (tres_d) (*z)[*n_vertexs] = strtod(CoordenadaNormalitzadaSDO(bd, ValorFilaSDO(bd, k, *fila, col_z)).c_str(), nullptr);
        (*n_vertexs)++;
        x_ant = x;
        y_ant = y;
    }
    return 0;
}

// Appends n ready vertices by block copy, so repeated points are kept, unlike in
// LlegeixVertexsSDO.
int AfegeixVertexsSDO(const PUNT_2D *punts, const double *zs, uint32_t n, PUNT_2D **vertexs, double **z,
                      uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d)
{
    if ((uint64_t)*n_vertexs + n >= *capacitat &&
        !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*n_vertexs + n, tres_d))
        return 1;
    memcpy(*vertexs + *n_vertexs, punts, (size_t)n * sizeof(PUNT_2D));
    // With tres_d but no zs, the Z cells of the new vertices are left as they stand in the block.
    if (tres_d && zs) memcpy(*z + *n_vertexs, zs, (size_t)n * sizeof(double));
    *n_vertexs += n;
    return 0;
}

// Turns two opposite corners into a closed ring of five vertices, the last equal to the first. A
// count other than 2 is refused before the output is touched.
int RectangleSDO(const PUNT_2D *c, const double *zs, uint32_t n, PUNT_2D **vertexs, double **z, uint32_t *n_vertexs,
                 uint32_t *capacitat, bool tres_d)
{
    if (n != 2) return 1;
    // The requested size works out as *n_vertexs + 10: with 8 vertices and a capacity of 10 it is
    // 10 + 5 + (13 - 10) = 18. The unsigned subtraction cannot wrap, because this branch is
    // entered when *n_vertexs + 5 has reached the capacity.
    if ((uint64_t)*n_vertexs + 5 >= *capacitat &&
        !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*capacitat + 5 + (*n_vertexs + 5 - *capacitat), tres_d))
        return 1;
    // From corners (0,0) and (4,3) the ring is (0,0), (0,3), (4,3), (4,0), (0,0), which is
    // clockwise when the first corner is the lower left one.
    PUNT_2D p[5] = {{c[0].x, c[0].y}, {c[0].x, c[1].y}, {c[1].x, c[1].y}, {c[1].x, c[0].y}, {c[0].x, c[0].y}};
    for (int i = 0; i < 5; i++) (*vertexs)[*n_vertexs + i] = p[i];
    if (tres_d && zs) {
        double *d = *z + *n_vertexs;
        d[0] = zs[0];
        // The two derived corners have no Z of their own, so InterpolaZ supplies it from the given
        // pair; for the fourth vertex the pair is passed in reverse, following the walk back to
        // the first corner.
        d[1] = InterpolaZ(zs[0], zs[1], &c[0], &p[1], &c[1]);
        d[2] = zs[1];
        d[3] = InterpolaZ(zs[1], zs[0], &c[1], &p[3], &c[0]);
        d[4] = zs[0];
    }
    *n_vertexs += 5;
    return 0;
}

namespace {

// Within this, the cross product of two sides says the three points lie on a line.
const double kCollinealsSDO = 0.00001;
// The chord of the generated arcs: the radius over 1050.
const double kCordaRadiSDO = 0.0009523809523809524;

// The angle of p around the centre from the direction of increasing X, in [0, 2 pi).
double AngleCentreSDO(const PUNT_2D &p, const PUNT_2D &c)
{
    // atan2 answers between -pi and pi, so negative angles are moved up one turn: a point straight
    // below the centre gives -pi/2 and becomes 3 pi/2.
    double a = std::atan2(p.y - c.y, p.x - c.x);
    return a < 0 ? a + 2 * M_PI : a;
}

// The vertices of one arc through p1, p2 and p3 (a whole circle with cercle), walked in the sense of the
// three points, with the ends exactly on p1 and p3; the Z of each from the defining points, by the angle
// walked. false when the points lie on a line.
bool PuntsArcSDO(const PUNT_2D *p, const double *zp, bool cercle, std::vector<PUNT_2D> *v, std::vector<double> *vz)
{
    const PUNT_2D &p1 = p[0], &p2 = p[1], &p3 = p[2];
    double ax = p2.x - p1.x, ay = p2.y - p1.y, bx = p3.x - p2.x, by = p3.y - p2.y;
    double creu = ax * by - ay * bx;
    // The cross product is in squared map units, so the tolerance depends on size as well as
    // shape: two perpendicular sides of 0.003 give 0.000009 and count as a line. The test also
    // keeps det, the divisor below, away from zero.
    if (std::fabs(creu) <= kCollinealsSDO) return false;
    // The centre: where the perpendicular bisectors of p1p2 and p2p3 meet.
    double det = 2 * creu;
    // Being equally far from p1 and p2 gives 2(ax cx + ay cy) = s1, and p2 with p3 gives the same
    // with b and s2; the centre is this pair of equations solved by determinants. For (1,0),
    // (0,1), (-1,0), creu is 2, s1 and s2 are 0, and the centre is (0,0).
    double s1 = (p2.x * p2.x + p2.y * p2.y - p1.x * p1.x - p1.y * p1.y);
    double s2 = (p3.x * p3.x + p3.y * p3.y - p2.x * p2.x - p2.y * p2.y);
    PUNT_2D c{(s1 * by - s2 * ay) / det, (ax * s2 - bx * s1) / det};
    double r = std::hypot(p1.x - c.x, p1.y - c.y);
    const int sentit = creu > 0 ? 1 : -1; // counter-clockwise 1
    double a1 = AngleCentreSDO(p1, c), a2 = AngleCentreSDO(p2, c), a3 = AngleCentreSDO(p3, c);
    // Angle walked from one direction to another in the sense of the arc, brought to zero or more
    // by whole turns. Counter-clockwise from 3 pi/2 to pi/2 the difference is -pi, which becomes
    // pi.
    auto recorregut = [&](double des_de, double fins) {
        double d = sentit > 0 ? fins - des_de : des_de - fins;
        while (d < 0) d += 2 * M_PI;
        return d;
    };
    // For a circle p3 fixes the centre and the sense but does not end the walk, which makes a full
    // turn back to p1.
    double total = cercle ? 2 * M_PI : recorregut(a1, a3);
    double fins_p2 = recorregut(a1, a2);
    // A chord of length c subtends 2 asin(c / 2r). As the chord is a fixed fraction of the radius,
    // the step is the same for arcs of whatever size, and the vertex count depends on the angle
    // walked alone: a half circle takes 3299 chords, a full one 6598.
    double pas = 2 * std::asin(kCordaRadiSDO / 2);
    double n_d = std::ceil(total / pas);
    // Written as a negation so that a NaN is refused too. The upper bound comes before the
    // conversion to uint32_t and the allocation.
    if (!(n_d >= 1) || n_d > 1e8) return false;
    uint32_t n = (uint32_t)n_d;
    try {
        v->resize(n + 1);
        vz->resize(n + 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (uint32_t i = 0; i <= n; i++) {
        // Taken from the index and not by adding steps, so rounding errors do not build up along
        // the arc.
        double t = total * i / n;
        double a = a1 + sentit * t;
        (*v)[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
        // Z runs linearly with the angle from p1 to p2 and then from p2 to p3, the divisions being
        // guarded against stretches of zero length. A circle takes the Z of its first point
        // throughout.
        if (zp) {
            double z;
            if (cercle) z = zp[0];
            else if (t <= fins_p2) z = fins_p2 > 0 ? zp[0] + (zp[1] - zp[0]) * t / fins_p2 : zp[1];
            else z = total > fins_p2 ? zp[1] + (zp[2] - zp[1]) * (t - fins_p2) / (total - fins_p2) : zp[1];
            (*vz)[i] = z;
        }
    }
    (*v)[0] = p1;
    (*v)[n] = cercle ? p1 : p3;
    // As with X and Y, the end values are set outright, so that consecutive arcs meet exactly at
    // their shared point.
    if (zp) {
        (*vz)[0] = zp[0];
        (*vz)[n] = cercle ? zp[0] : zp[2];
    }
    return true;
}

} // namespace

// Arcs are appended one after another, so if a later one runs out of memory, the vertices of the
// earlier ones are already counted in *n_vertexs. The last parameter is not used.
int DensificaArcsSDO(const PUNT_2D *punts, const double *zs, uint32_t n, PUNT_2D **vertexs, double **z,
                     uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d, bool cercle, const char *)
{
    if (!punts || n < 3 || n % 2 == 0) return 1;
    if (cercle && n > 3) return 1;
    // Consecutive arcs share a point: 5 points make 2 arcs, over points 0 to 2 and 2 to 4.
    const uint32_t n_arcs = (n - 1) / 2;
    std::vector<PUNT_2D> v;
    std::vector<double> vz;
    for (uint32_t a = 0; a < n_arcs; a++) {
        const PUNT_2D *p = punts + 2 * a;
        const double *zp = tres_d && zs ? zs + 2 * a : nullptr;
        const bool darrer = a + 1 == n_arcs;
        if (!PuntsArcSDO(p, zp, cercle, &v, &vz)) {
            if (cercle) return 1;
            // Three points on a line: the arc is its points.
            v.assign(p, p + 3);
            vz.assign(3, 0);
            if (zp) vz.assign(zp, zp + 3);
        }
        // Each arc but the last leaves its end to the next one's start.
        uint32_t m = (uint32_t)v.size() - (darrer ? 0 : 1);
        if ((uint64_t)*n_vertexs + m >= *capacitat &&
            !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*n_vertexs + m + 50, tres_d))
            return 1;
        memcpy(*vertexs + *n_vertexs, v.data(), (size_t)m * sizeof(PUNT_2D));
        // When no Z was given, vz holds zeros, so a 3-D output gets 0 for these vertices.
        if (tres_d) memcpy(*z + *n_vertexs, vz.data(), (size_t)m * sizeof(double));
        *n_vertexs += m;
    }
    return 0;
}

// An index out of range or a failed read returns 0 with *fila, *n_bloc and *n_blocs untouched. A
// read that succeeds without rows still returns 1, so the caller has to look at *n_bloc to see the
// end.
int LlegeixBlocSeguentSDO(BDODBC *bd, int32_t j, uint32_t k, TAULA_ODBC *t, uint32_t n, uint32_t *fila,
                          uint32_t *n_bloc, uint32_t *n_blocs)
{
    if (!bd || !bd->Num_Connec || j < 0 || (uint32_t)j >= bd->connexions[0].NSentencies || k >= bd->NConsultesSQL) return 0;
    CONSULTA_SQL *q = &bd->consultes[k];
    uint32_t llegides = 0;
    if (!LlegeixFilesODBC(bd->connexions[0].sentencies[j], t ? t : q->descripcio, &q->files, n, 99, 0, &llegides, nullptr,
                          &q->BytesTextFila))
        return 0;
    q->NFiles = llegides;
    *fila = 0;
    *n_bloc = llegides;
    (*n_blocs)++;
    return 1;
}

void LlegeixVertexsClauSDO(CAPA_SDO *capa, const char *sql_vertexs, const char *condicio, int32_t k, uint32_t *fila,
                           int32_t col_clau, const char *clau, int32_t col_x, int32_t col_y, int32_t col_z,
                           uint32_t *llegides, PUNT_2D **vertexs, double **z, uint32_t *n_vertexs, uint32_t *capacitat,
                           bool tres_d, int *estat)
{
    BDODBC *bd = capa->Connexio;
    uint32_t n_files = bd->consultes[k].NFiles;
    // At the start of a key, a first row with another key means the two queries are out of step.
    // With state 2 the key was being continued from the previous block, so another key here just
    // marks its end, which the loop below reports.
    if (*fila < n_files && ClauFilaSDO(bd, (uint32_t)k, *fila, col_clau) != clau) {
        if (*estat != 2) {
            // The rows of this key are not where they should be: a query of its own collects them.
            char *sql = nullptr;
            if (ConstrueixSelectVertexsClauSDO(capa, condicio, &sql)) {
                *estat = 1;
                return;
            }
            int32_t k2 = -1, j2 = -1;
            uint32_t fila2 = 0, llegides2 = 0;
            size_t mida = 0;
            // The separate query has its own slot, statement and row counters, so the position in
            // the main query does not move. The vertices go into the caller's arrays, whose count
            // LlegeixVertexsGeometriaSDO sets back to 0.
            int r = ReexecutaConsultaSDO(bd, sql, &k2, &j2);
            if (!r)
                r = LlegeixVertexsGeometriaSDO(capa, sql, condicio, &fila2, &llegides2, &k2, tres_d, clau, &j2,
                                               n_vertexs, capacitat, vertexs, z, &mida);
            AlliberaMemoriaGlobal(sql);
            // The slot is closed whether the reading went well or not, and a failure to close
            // counts as a failure of the whole.
            if (TancaConsultaSDO(bd, &k2, j2)) r = 1;
            *estat = r ? 1 : 0;
            return;
        }
    }
    (void)sql_vertexs;
    for (;;) {
        // The end of the block does not prove the end of the key, so state 2 asks the caller for
        // another block and for a new call with that state.
        if (*fila >= n_files) {
            *estat = 2;
            return;
        }
        if (ClauFilaSDO(bd, (uint32_t)k, *fila, col_clau) != clau) {
            *estat = 0;
            return;
        }
        (*llegides)++;
        if (*n_vertexs >= *capacitat && !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*capacitat + 500, tres_d)) {
            *estat = 1;
            return;
        }
        (*vertexs)[*n_vertexs] = {LlegeixCoordenadaSDO(capa, ValorFilaSDO(bd, (uint32_t)k, *fila, col_x)),
                                  LlegeixCoordenadaSDO(capa, ValorFilaSDO(bd, (uint32_t)k, *fila, col_y))};
        if (tres_d) (*z)[*n_vertexs] = LlegeixCoordenadaSDO(capa, ValorFilaSDO(bd, (uint32_t)k, *fila, col_z));
        (*n_vertexs)++;
        (*fila)++;
    }
}

int LlegeixVertexsGeometriaSDO(CAPA_SDO *capa, const char *sql_vertexs, const char *condicio, uint32_t *fila,
                               uint32_t *files_llegides, int32_t *k, bool tres_d, const char *clau, int32_t *j,
                               uint32_t *n_vertexs, uint32_t *capacitat, PUNT_2D **vertexs, double **z, size_t *mida_bloc)
{
    BDODBC *bd = capa->Connexio;
    *n_vertexs = 0;
    int estat = 0;
    bool darrer = false, reexecutada = false;
    uint32_t llegides = 0;
    for (;;) {
        // A block is read at the very start or when the key continues past the current one.
        // Otherwise the rows left by the previous key are used, which is why the caller must keep
        // *fila and *files_llegides between calls.
        if (estat == 2 || *files_llegides == 0) {
            CONSULTA_SQL *q = &bd->consultes[*k];
            uint32_t n = 0;
            int ok = LlegeixBlocFilesODBC(bd->connexions[0].sentencies[*j], q->descripcio, &q->files, MIDA_BLOC_SDO,
                                          *files_llegides ? 99 : 98, 0, &n, nullptr, &q->BytesTextFila, 1, mida_bloc);
            if (!ok) {
                // Executed once more and read from its start.
                if (reexecutada || ReexecutaConsultaSDO(bd, sql_vertexs, k, j)) return 1;
                reexecutada = true;
                *files_llegides = 0;
                estat = 2;
                continue;
            }
            q->NFiles = n;
            // A short block is the last one. If the rows are an exact multiple of 5000, this stays
            // false until a further read brings 0 rows.
            darrer = n < MIDA_BLOC_SDO;
            *files_llegides += n;
            *fila = 0;
        }
        // The vertex query must give the key in column 0, X in 1, Y in 2 and Z in 3.
        LlegeixVertexsClauSDO(capa, sql_vertexs, condicio, *k, fila, 0, clau, 1, 2, 3, &llegides, vertexs, z, n_vertexs,
                              capacitat, tres_d, &estat);
        if (estat == 1) return 1;
        if (estat == 2) {
            // No row of another key follows the last key, so running out of rows in the last block
            // closes it.
            if (darrer) return 0;
            continue;
        }
        if (*n_vertexs == 0) {
            MostraMissatgeErrorId(486, (long)9401, kModulSDO);
            return 1;
        }
        return 0;
    }
}

// The caller keeps *consumides, *llegides and *fila between calls, one call per key. The row is
// consumed even when it belongs to another key, so the main query advances one row per element in
// either case.
int LlegeixAtributsGeometriaSDO(CAPA_SDO *capa, uint32_t *consumides, uint32_t *fila, uint32_t *llegides, int32_t k,
                                int32_t j, BDXP *atributs, BDXP *sortida, char **registre_sortida, char **registre,
                                char **valor, size_t *mida_valor, uint32_t primer, const char *clau,
                                const char *condicio, size_t *mida_bloc)
{
    BDODBC *bd = capa->Connexio;
    // 5000 / 3 + 1 = 1667 rows.
    const uint32_t kBlocAtributs = MIDA_BLOC_SDO / 3 + 1;
    if (*consumides >= *llegides) {
        CONSULTA_SQL *q = &bd->consultes[k];
        uint32_t n = 0;
        if (!LlegeixBlocFilesODBC(bd->connexions[0].sentencies[j], q->descripcio, &q->files, kBlocAtributs,
                                  *llegides ? 99 : 98, 0, &n, nullptr, &q->BytesTextFila, 1, mida_bloc))
            return 1;
        q->NFiles = n;
        if (capa->hDlgProgres) MostraProgresSDO(capa->hDlgProgres, capa->IdControlProgres, "");
        *llegides += n;
        *fila = 0;
        if (n == 0) return 1;
    }
    if (!LlegeixRegistreTaulaSDO(capa, (uint32_t)k, sortida, primer, atributs, *fila, registre, registre_sortida, valor,
                                 mida_valor))
        return 1;
    (*fila)++;
    (*consumides)++;
    // The key against the entity-identifier field of the record just read.
    auto coincideix = [&]() {
        // IdEntitat counts fields of the output table, where the attributes start at primer: with
        // primer 3 and IdEntitat 5 the key is attribute field 2. An index outside the attribute
        // fields counts as no match.
        int32_t i = sortida->IdEntitat - (int32_t)primer;
        if (i < 0 || (uint32_t)i >= atributs->ncamps) return false;
        const CAMP_BDXP &c = atributs->Camp[i];
        std::string v(*registre + c.BytesAcumulats, c.BytesPerCamp);
        // Numbers stand right-aligned in their cell, texts left-aligned with their own leading blanks.
        v.erase(v.find_last_not_of(' ') + 1);
        // A numeric cell holding "   42" is compared as "42"; a cell of blanks has already been
        // emptied by the line above.
        if (c.tipus == 'N') v.erase(0, v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
        return v == (clau ? clau : "");
    };
    if (coincideix()) return 0;
    // Out of step with the elements: this key's row by a query of its own.
    char *sql = nullptr;
    if (ConstrueixSelectCampsSDO(capa, condicio, atributs, &sql)) return 1;
    int32_t k2 = -1, j2 = -1;
    int r = ExecutaConsultaSDO(bd, sql, &k2, &j2, 1);
    AlliberaMemoriaGlobal(sql);
    if (r || bd->consultes[k2].NFiles == 0) {
        // A failed execution may or may not have taken a slot, so it is released when k2 shows
        // one.
        if (k2 >= 0) AlliberaDarreraConsultaSDO(bd, &k2, j2);
        MostraMissatgeErrorId(486, (long)9508, kModulSDO);
        return 1;
    }
    if (!LlegeixRegistreTaulaSDO(capa, (uint32_t)k2, sortida, primer, atributs, 0, registre, registre_sortida, valor,
                                 mida_valor)) {
        AlliberaDarreraConsultaSDO(bd, &k2, j2);
        return 1;
    }
    // A second mismatch is final. Here, as on the other exits, the slot is released before
    // returning so that it does not remain occupied.
    if (!coincideix()) {
        AlliberaDarreraConsultaSDO(bd, &k2, j2);
        MostraMissatgeErrorId(486, (long)9520, kModulSDO);
        return 1;
    }
    if (AlliberaDarreraConsultaSDO(bd, &k2, j2)) {
        MostraMissatgeErrorId(486, (long)9528, kModulSDO);
        return 1;
    }
    return 0;
}
