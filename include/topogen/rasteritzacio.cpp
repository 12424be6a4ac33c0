// Rasterisation of vector layers by rows. Polygons: the crossings of each polygon's edges with the row's
// centre line, filled between pairs (even-odd, so that holes stay out). Lines: centre sampling, a flat
// segment marking in each column the row whose band holds it at the column's centre, a steep one marking in
// each row the column where it crosses the row's centre line, and every vertex its own cell. Points: the
// cell that holds them, a point on a cell's lower or left edge belonging to that cell.
#include "topogen/rasteritzacio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/env.h"
#include "metadata/docdvc.h"
#include "raster/LibImg.h"
#include "rel/relcomu.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/lectvec.h"

namespace {

const unsigned kNoObreRasteritzacio = 3;
const unsigned kErrorLecturaRasteritzacio = 20;
const unsigned kNomNoValid = 41;
const unsigned kTipusObjecteRasteritzacio = 160;
const unsigned kSenseMemoria = 264;
const unsigned kNoImplementat = 508;

enum class TipusRasteritzacio { poligons, linies, punts };

struct Aresta {
    double x0, y0, x1, y1;
};

struct Poligon {
    std::vector<Aresta> arestes;
    ENVOLUPANT env;
};

// A line feature: its parts one after the other.
struct LiniaRasteritzacio {
    std::vector<PUNT_2D> vertexs;
    std::vector<uint32_t> parts;
    ENVOLUPANT env;
};

struct Intern {
    std::string fitxer;
    std::string extensio;  // "pol", "arc", "nod", "pnt" or "vec"
    TipusRasteritzacio tipus = TipusRasteritzacio::poligons;
    std::vector<Poligon> poligons;
    std::vector<LiniaRasteritzacio> linies;
    std::vector<PUNT_2D> punts;
    std::vector<double> talls;
    int32_t columnes_fila = 0;
};

Intern *DonaIntern(DADES_RASTERITZACIO *d) { return static_cast<Intern *>(d->intern); }

ENVOLUPANT EnvolupantBuitRasteritzacio() { return {2.9e301, -2.9e301, 2.9e301, -2.9e301}; }

void AmpliaEnvolupantRasteritzacio(ENVOLUPANT &e, const PUNT_2D &p)
{
    AmpliaEnvolupantAmbPunt(&p, &e);
}

// The system's tolerant equality of coordinates: both next to zero, or within 25 epsilons of the larger.
bool IgualsCoordenadaRasteritzacio(double a, double b)
{
    if (std::fabs(a) <= 5.551115e-15 && std::fabs(b) <= 5.551115e-15) return true;
    return a == b || (std::isfinite(a) && std::isfinite(b) &&
                      std::fabs(a - b) <= 25 * 2.220446049250313e-16 * std::max(std::fabs(a), std::fabs(b)));
}
bool MenorCoordenadaRasteritzacio(double a, double b) { return a < b && !IgualsCoordenadaRasteritzacio(a, b); }
bool MajorCoordenadaRasteritzacio(double a, double b) { return a > b && !IgualsCoordenadaRasteritzacio(a, b); }

// The polygon as edges for the scan line: every ring of the feature, even-odd.
void AfegeixAnellsPoligon(Poligon &pol, const PUNT_2D *v, const uint32_t *n_anell, uint32_t n_anells)
{
    for (uint32_t a = 0; a < n_anells; a++) {
        const uint32_t n = n_anell[a];
        for (uint32_t k = 0; k < n; k++) {
            const PUNT_2D &p0 = v[k], &p1 = v[(k + 1) % n];
            AmpliaEnvolupantRasteritzacio(pol.env, p0);
            if (p0.y != p1.y) pol.arestes.push_back({p0.x, p0.y, p1.x, p1.y});
        }
        v += n;
    }
}

// Every vertex record of an arc file, each arc checked against the file before it is read. 0, 1 after a
// message.
int LlegeixArcsRasteritzacio(const std::string &nom, std::vector<LiniaRasteritzacio> &linies)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, nom.c_str());
        return 1;
    }
    int ret = 1;
    CAPCALERA_VECTOR cap;
    REGISTRE_ARC *arcs = nullptr;
    if (LlegeixCapcaleraVector(f, ".arc", &cap) != 0) {
        MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom.c_str());
    } else if ((arcs = LlegeixArcsVector(f, cap.nElements, nom.c_str(), true)) != nullptr || cap.nElements == 0) {
        _fseeki64(f, 0, SEEK_END);
        const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(f), 0);
        ret = 0;
        std::vector<uint8_t> bytes;
        for (uint32_t j = 0; j < cap.nElements && ret == 0; j++) {
            const REGISTRE_ARC &ra = arcs[j];
            const uint32_t n = ra.N_VERTEXS;
            if (n == 0) continue;
            if ((uint64_t)ra.OffsetPrimerVertex + 16ull * n > mida) {
                MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom.c_str());
                ret = 1;
                break;
            }
            bytes.resize((size_t)n * 16);
            if (_fseeki64(f, ra.OffsetPrimerVertex, SEEK_SET) != 0 || fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
                MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom.c_str());
                ret = 1;
                break;
            }
            LiniaRasteritzacio l;
            l.env = EnvolupantBuitRasteritzacio();
            l.vertexs.resize(n);
            for (uint32_t i = 0; i < n; i++) {
                l.vertexs[i] = {octets::F64(&bytes[(size_t)i * 16]), octets::F64(&bytes[(size_t)i * 16 + 8])};
                AmpliaEnvolupantRasteritzacio(l.env, l.vertexs[i]);
            }
            l.parts.push_back(n);
            linies.push_back(std::move(l));
        }
    }
    free(arcs);
    fclose(f);
    return ret;
}

// The points of a point file: 16-byte records after the header. 0, 1 after a message.
int LlegeixPuntsRasteritzacio(const std::string &nom, std::vector<PUNT_2D> &punts)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, nom.c_str());
        return 1;
    }
    int ret = 1;
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVector(f, ".pnt", &cap) == 0) {
        _fseeki64(f, 0, SEEK_END);
        const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(f), 0);
        // The count bounds nothing until the file is seen to hold its records.
        std::vector<uint8_t> bytes;
        if (MIDA_CAPCALERA_VECTOR + 16ull * cap.nElements <= mida) {
            bytes.resize((size_t)cap.nElements * 16);
            if (_fseeki64(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 && fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
                for (uint32_t j = 0; j < cap.nElements; j++)
                    punts.push_back({octets::F64(&bytes[(size_t)j * 16]), octets::F64(&bytes[(size_t)j * 16 + 8])});
                ret = 0;
            }
        }
    }
    if (ret) MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom.c_str());
    fclose(f);
    return ret;
}

// The nodes of a node file stand at the ends of the arcs of its arc file: each node once, at the first end
// that names it. 0, 1 after a message.
int LlegeixNodesRasteritzacio(const std::string &nom_nod, const std::string &nom_arc, std::vector<PUNT_2D> &punts)
{
    FILE *f = ObreFitxer(nom_nod.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, nom_nod.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    const int r = LlegeixCapcaleraVector(f, ".nod", &cap);
    fclose(f);
    if (r != 0) {
        MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom_nod.c_str());
        return 1;
    }
    FILE *fa = ObreFitxer(nom_arc.c_str(), "rb");
    if (!fa) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, nom_arc.c_str());
        return 1;
    }
    int ret = 1;
    CAPCALERA_VECTOR ca;
    REGISTRE_ARC *arcs = nullptr;
    if (LlegeixCapcaleraVector(fa, ".arc", &ca) != 0) {
        MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom_arc.c_str());
    } else if ((arcs = LlegeixArcsVector(fa, ca.nElements, nom_arc.c_str(), true)) != nullptr || ca.nElements == 0) {
        _fseeki64(fa, 0, SEEK_END);
        const uint64_t mida = (uint64_t)std::max<int64_t>(_ftelli64(fa), 0);
        std::vector<uint8_t> vist(cap.nElements, 0);
        std::vector<PUNT_2D> posicio(cap.nElements);
        ret = 0;
        for (uint32_t j = 0; j < ca.nElements && ret == 0; j++) {
            const REGISTRE_ARC &ra = arcs[j];
            if (ra.N_VERTEXS == 0) continue;
            const uint32_t node[2] = {ra.NODE_INI, ra.NODE_FI};
            const uint64_t offset[2] = {ra.OffsetPrimerVertex, ra.OffsetPrimerVertex + 16ull * (ra.N_VERTEXS - 1)};
            for (int k = 0; k < 2 && ret == 0; k++) {
                if (node[k] >= cap.nElements || vist[node[k]]) continue;
                uint8_t b[16];
                if (offset[k] + 16 > mida || _fseeki64(fa, (int64_t)offset[k], SEEK_SET) != 0 || fread(b, 1, 16, fa) != 16) {
                    MostraMissatgeErrorId(kErrorLecturaRasteritzacio, nom_arc.c_str());
                    ret = 1;
                    break;
                }
                posicio[node[k]] = {octets::F64(b), octets::F64(b + 8)};
                vist[node[k]] = 1;
            }
        }
        for (uint32_t i = 0; i < cap.nElements && ret == 0; i++)
            if (vist[i]) punts.push_back(posicio[i]);
    }
    free(arcs);
    fclose(fa);
    return ret;
}

// The features of an ASCII vector file as its documentation's object type says they are; consecutive
// features of one identifier are the parts (rings) of one. 0, 1 after a
// message.
int LlegeixVecRasteritzacio(Intern *in)
{
    FILE *f = ObreFitxer(in->fitxer.c_str(), "r");
    if (!f) {
        MostraMissatgeErrorId(kNoObreRasteritzacio, in->fitxer.c_str());
        return 1;
    }
    PUNT_2D *v = nullptr;
    uint32_t *parts = nullptr;
    uint32_t cap_v = 0, cap_p = 0, n_parts = 0;
    char id[MAX_LINIA_CAPCALERA_VEC + 2];
    bool error = false;
    for (;;) {
        const long posicio = ftell(f);
        if (!LlegeixElementVecParts(f, id, (int)sizeof id, &v, &cap_v, &parts, &cap_p, &n_parts, true)) {
            // The end of the file, or a feature that could not be read (its message shown): a header there
            // tells them apart.
            uint32_t n_capcalera = 0;
            error = posicio < 0 || fseek(f, posicio, SEEK_SET) != 0 ||
                    LlegeixLiniaCapcaleraVec(id, (int)sizeof id, &n_capcalera, f) != 0;
            break;
        }
        if (n_parts == 0) break;
        uint32_t n = 0;
        for (uint32_t k = 0; k < n_parts; k++) n += parts[k];
        if (in->tipus == TipusRasteritzacio::punts) {
            in->punts.insert(in->punts.end(), v, v + n);
        } else if (in->tipus == TipusRasteritzacio::linies) {
            LiniaRasteritzacio l;
            l.env = EnvolupantBuitRasteritzacio();
            l.vertexs.assign(v, v + n);
            l.parts.assign(parts, parts + n_parts);
            for (const PUNT_2D &p : l.vertexs) AmpliaEnvolupantRasteritzacio(l.env, p);
            in->linies.push_back(std::move(l));
        } else {
            Poligon pol;
            pol.env = EnvolupantBuitRasteritzacio();
            AfegeixAnellsPoligon(pol, v, parts, n_parts);
            if (!pol.arestes.empty()) in->poligons.push_back(std::move(pol));
        }
    }
    const bool error_fitxer = ferror(f) != 0;
    free(v);
    free(parts);
    fclose(f);
    if (error_fitxer) MostraMissatgeErrorId(kErrorLecturaRasteritzacio, in->fitxer.c_str());
    return error || error_fitxer ? 1 : 0;
}

// The column of x, limited to the grid.
int32_t ColumnaRasteritzacio(const DADES_RASTERITZACIO *d, double x)
{
    const double c = std::trunc((x - d->env.MinX) / d->cela);
    return (int32_t)std::clamp(c, 0.0, (double)d->columnes - 1);
}

// Whether y lies in the band [B, T) of a row, B included.
bool DinsBandaRasteritzacio(double y, double B, double T)
{
    return !MenorCoordenadaRasteritzacio(y, B) && MenorCoordenadaRasteritzacio(y, T);
}

bool DinsColumnesRasteritzacio(const DADES_RASTERITZACIO *d, double x)
{
    return !MenorCoordenadaRasteritzacio(x, d->env.MinX) && MenorCoordenadaRasteritzacio(x, d->env.MaxX);
}

// The cells of one segment inside the row band [B, T) with centre line yc.
void DibuixaSegmentRasteritzacio(DADES_RASTERITZACIO *d, PUNT_2D a, PUNT_2D b, double B, double yc, double T)
{
    const double c = d->cela;
    const int32_t C = d->columnes;
    // Left end first; on equal X the second end.
    if (!(a.x < b.x)) std::swap(a, b);
    const PUNT_2D &e = a, &r = b;
    if (MenorCoordenadaRasteritzacio(r.x, d->env.MinX) || !MenorCoordenadaRasteritzacio(e.x, d->env.MaxX)) return;
    const double dx = r.x - e.x, dy = r.y - e.y;
    const bool dy_zero = IgualsCoordenadaRasteritzacio(dy, 0);
    if (!dy_zero && !(std::fabs(dy) < dx)) {
        // Steep: the cell holding the crossing with the centre line, when the segment reaches that line.
        if (MenorCoordenadaRasteritzacio(yc, std::min(e.y, r.y)) || MajorCoordenadaRasteritzacio(yc, std::max(e.y, r.y)))
            return;
        double xc = r.x;
        if (!IgualsCoordenadaRasteritzacio(dx, 0)) {
            const double m = dy / dx;
            xc = (yc - (r.y - m * r.x)) / m;
        }
        if (MenorCoordenadaRasteritzacio(xc, d->env.MinX) || !MenorCoordenadaRasteritzacio(xc, d->env.MaxX)) return;
        d->fila[ColumnaRasteritzacio(d, xc)] = 1;
        return;
    }
    // Flat: the columns whose centre lies where the segment is inside the band.
    double xa = e.x, xb = r.x;
    if (!dy_zero) {
        const double m = dy / dx, k = r.y - m * r.x;
        xa = (B - k) / m;
        xb = (T - k) / m;
        if (xa > xb) std::swap(xa, xb);
        xa = std::clamp(xa, e.x, r.x);
        xb = std::clamp(xb, e.x, r.x);
    }
    double c1 = std::trunc((xa - d->env.MinX) / c), c2 = std::trunc((xb - d->env.MinX) / c);
    if (MenorCoordenadaRasteritzacio(d->env.MinX + (c1 + 0.5) * c, xa)) c1 += 1;
    if (!MenorCoordenadaRasteritzacio(d->env.MinX + (c2 + 0.5) * c, xb)) c2 -= 1;
    if (c1 > c2 || c2 < 0 || c1 > C - 1) return;
    const int32_t i0 = (int32_t)std::max(0.0, c1), i1 = (int32_t)std::min((double)C - 1, c2);
    for (int32_t i = i0; i <= i1; i++) d->fila[i] = 1;
}

void DibuixaLiniesRasteritzacio(DADES_RASTERITZACIO *d, const std::vector<LiniaRasteritzacio> &linies, double B, double yc,
                                double T)
{
    for (const LiniaRasteritzacio &l : linies) {
        if (MenorCoordenadaRasteritzacio(l.env.MaxY, B) || !MenorCoordenadaRasteritzacio(l.env.MinY, T)) continue;
        size_t s = 0;
        for (uint32_t np : l.parts) {
            const PUNT_2D *v = l.vertexs.data() + s;
            s += np;
            // A segment that has a vertex in the band, or crosses it, is drawn; one below or above is not.
            for (uint32_t u = 0; u + 1 < np; u++) {
                const double y0 = v[u].y, y1 = v[u + 1].y;
                if (MenorCoordenadaRasteritzacio(y0, B) && MenorCoordenadaRasteritzacio(y1, B)) continue;
                if (!MenorCoordenadaRasteritzacio(y0, T) && !MenorCoordenadaRasteritzacio(y1, T)) continue;
                DibuixaSegmentRasteritzacio(d, v[u], v[u + 1], B, yc, T);
            }
            for (uint32_t u = 0; u < np; u++)
                if (DinsBandaRasteritzacio(v[u].y, B, T) && DinsColumnesRasteritzacio(d, v[u].x))
                    d->fila[ColumnaRasteritzacio(d, v[u].x)] = 1;
        }
    }
}

}  // namespace
int ObreRasteritzacio(DADES_RASTERITZACIO *d, const char *fitxer, METADADES_CAPA *md, uint32_t banda)
{
    (void)md;
    (void)banda;
    std::string e = relcomu::Extensio(fitxer ? fitxer : "");
    for (char &c : e) c = (char)tolower((unsigned char)c);
    if (e != "pol" && e != "arc" && e != "nod" && e != "pnt" && e != "vec") {
        MostraMissatgeErrorId(kNomNoValid, fitxer ? fitxer : "");
        return 1;
    }
    TipusRasteritzacio tipus = e == "pol"   ? TipusRasteritzacio::poligons
                               : e == "arc" ? TipusRasteritzacio::linies
                                            : TipusRasteritzacio::punts;
    if (e == "vec") {
        // The kind of an ASCII layer is its documentation's object type.
        const std::string dvc = relcomu::SenseExtensio(fitxer) + ".dvc";
        DOC_VECTOR *doc = LlegeixDocVector(dvc.c_str(), ".vec", 0);
        if (!doc) return 1;
        std::string objecte = doc->TipusObjecte;
        AlliberaDocVector(doc);
        for (char &c : objecte) c = (char)tolower((unsigned char)c);
        if (objecte == "point" || objecte == "node") tipus = TipusRasteritzacio::punts;
        else if (objecte == "line" || objecte == "arc") tipus = TipusRasteritzacio::linies;
        else if (objecte == "polygon") tipus = TipusRasteritzacio::poligons;
        else {
            MostraMissatgeErrorId(kTipusObjecteRasteritzacio);
            return 1;
        }
    }
    AlliberaRasteritzacio(d);
    try {
        Intern *i = new Intern;
        i->fitxer = fitxer;
        i->extensio = e;
        i->tipus = tipus;
        d->intern = i;
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        return 1;
    }
    return 0;
}

int RasteritzaCapa(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    if (!in) return 1;
    try {
        in->poligons.clear();
        in->linies.clear();
        in->punts.clear();
        if (in->extensio == "vec") return LlegeixVecRasteritzacio(in);
        if (in->extensio == "arc") return LlegeixArcsRasteritzacio(in->fitxer, in->linies);
        if (in->extensio == "pnt") return LlegeixPuntsRasteritzacio(in->fitxer, in->punts);
        if (in->extensio == "nod")
            return LlegeixNodesRasteritzacio(in->fitxer, relcomu::SenseExtensio(in->fitxer.c_str()) + ".arc", in->punts);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        return 1;
    }
    ANELLS_CAPA_POLIGONS capa = {};
    if (!LlegeixAnellsCapaPoligons(in->fitxer.c_str(), &capa, false)) return 1;
    int ret = 0;
    try {
        // Polygon 0 is the outside of the layer.
        for (uint32_t p = 1; p < capa.NPoligons; p++) {
            const ANELLS_POLIGON_CAPA &pc = capa.Poligons[p];
            Poligon pol;
            pol.env = EnvolupantBuitRasteritzacio();
            AfegeixAnellsPoligon(pol, pc.Vertexs, pc.NVertexsAnell, pc.NAnells);
            if (!pol.arestes.empty()) in->poligons.push_back(std::move(pol));
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        ret = 1;
    }
    AlliberaAnellsCapaPoligons(&capa);
    return ret;
}

int CalculaAmbitRasteritzacio(DADES_RASTERITZACIO *d)
{
    Intern *in = DonaIntern(d);
    ENVOLUPANT u = EnvolupantBuitRasteritzacio();
    if (in) {
        for (const Poligon &p : in->poligons) {
            AmpliaEnvolupantRasteritzacio(u, {p.env.MinX, p.env.MinY});
            AmpliaEnvolupantRasteritzacio(u, {p.env.MaxX, p.env.MaxY});
        }
        for (const LiniaRasteritzacio &l : in->linies) {
            AmpliaEnvolupantRasteritzacio(u, {l.env.MinX, l.env.MinY});
            AmpliaEnvolupantRasteritzacio(u, {l.env.MaxX, l.env.MaxY});
        }
        for (const PUNT_2D &p : in->punts) AmpliaEnvolupantRasteritzacio(u, p);
    }
    if (u.MinX > u.MaxX) {
        // A layer without any feature gives no extent.
        MostraMissatgeErrorId(kNoImplementat);
        return 1;
    }
    d->env = u;
    return 0;
}

int RasteritzaFila(DADES_RASTERITZACIO *d, int32_t fila)
{
    Intern *in = DonaIntern(d);
    if (!in || d->columnes <= 0 || !(d->cela > 0)) return 1;
    if (!d->fila || in->columnes_fila != d->columnes) {
        free(d->fila);
        d->fila = (double *)malloc((size_t)d->columnes * sizeof(double));
        if (!d->fila) {
            in->columnes_fila = 0;
            MostraMissatgeErrorId(kSenseMemoria);
            return 1;
        }
        in->columnes_fila = d->columnes;
    }
    const int32_t C = d->columnes;
    std::fill(d->fila, d->fila + C, NODATA_INTERN_IMG);
    const double c = d->cela;
    const double y = d->env.MaxY - (fila + 0.5) * c;
    // The row's band [B, T): a feature on its lower edge belongs to it, one on its upper edge to the row above.
    const double B = d->env.MaxY - (fila + 1) * c, T = d->env.MaxY - fila * c;
    DibuixaLiniesRasteritzacio(d, in->linies, B, y, T);
    for (const PUNT_2D &p : in->punts)
        if (DinsBandaRasteritzacio(p.y, B, T) && DinsColumnesRasteritzacio(d, p.x)) d->fila[ColumnaRasteritzacio(d, p.x)] = 1;
    try {
        for (const Poligon &p : in->poligons) {
            if (y < p.env.MinY || y >= p.env.MaxY) continue;
            std::vector<double> &t = in->talls;
            t.clear();
            for (const Aresta &a : p.arestes)
                // Half-open in y, so that a vertex on the line counts once.
                if ((a.y0 <= y && y < a.y1) || (a.y1 <= y && y < a.y0))
                    t.push_back(a.x0 + (y - a.y0) * (a.x1 - a.x0) / (a.y1 - a.y0));
            std::sort(t.begin(), t.end());
            for (size_t k = 0; k + 1 < t.size(); k += 2) {
                // The cells whose centre lies in [t[k], t[k + 1]).
                const double primer = std::ceil((t[k] - d->env.MinX) / c - 0.5);
                const double darrer = std::ceil((t[k + 1] - d->env.MinX) / c - 0.5) - 1;
                const int32_t i0 = (int32_t)std::max(0.0, primer);
                const int32_t i1 = (int32_t)std::min((double)C - 1, darrer);
                for (int32_t i = i0; i <= i1; i++) d->fila[i] = 1;
            }
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoria);
        return 1;
    }
    return 0;
}

void AcabaRasteritzacio(DADES_RASTERITZACIO *d) { (void)d; }

void AlliberaRasteritzacio(DADES_RASTERITZACIO *d)
{
    delete DonaIntern(d);
    d->intern = nullptr;
    free(d->fila);
    d->fila = nullptr;
}

void EnllacaRasteritzacio(void)
{
    static const FUNCIONS_RASTERITZACIO funcions = {ObreRasteritzacio, RasteritzaCapa, CalculaAmbitRasteritzacio,
                                                    RasteritzaFila,    AcabaRasteritzacio, AlliberaRasteritzacio};
    EstableixFuncionsRasteritzacio(&funcions);
}
