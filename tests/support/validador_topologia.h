// An independent check of a layer's arc, node and polygon files and their tables, read byte by byte from
// the files' layouts (not through the library's readers): the counts, offsets, 8-byte list alignment and
// padding, node lists and types, ring lists that close with the right flags, outer rings clockwise and
// holes counterclockwise, every live side naming a polygon whose list walks the arc on that side (polygon 0
// of a layer of independent polygons lists none), and the tables sorted by ID_GRAFIC with their standard
// fields agreeing with the files. GEOS checks that every polygon is valid and gives the layer's total area.
#pragma once

#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tvtest {

namespace validador {

// Checks a layer by loading each file whole into a string and decoding it by byte offset.
// ValidaTopologia goes from arcs to nodes to polygons, because arcs name nodes and polygon lists
// walk arcs, so each stage indexes what an earlier one has read. Faults are appended to one string
// and the check goes on after many of them, but it stops where later reads would leave the data.
// The tables go through ComprovaTaula, which asks a callback for the values found in the binary
// files. The number decoders do not test their offsets, so sizes are compared before they are
// called.
inline bool LlegeixTot(const std::string &nom, std::string *b)
{
    std::ifstream f(nom, std::ios::binary);
    if (!f) return false;
    b->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Builds the number from bytes stored lowest first, whatever the machine's own order: 01 02 00 00
// gives 513. The cast to uint8_t keeps a byte above 127 from being sign-extended over the others.
inline uint32_t U32(const std::string &b, uint64_t o)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | uint8_t(b[size_t(o) + i]);
    return v;
}
inline uint16_t U16(const std::string &b, uint64_t o)
{
    return uint16_t(uint8_t(b[size_t(o)]) | (uint8_t(b[size_t(o) + 1]) << 8));
}
inline double F64(const std::string &b, uint64_t o)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | uint8_t(b[size_t(o) + i]);
    double d;
    memcpy(&d, &v, 8);
    return d;
}
// Rounds up to a multiple of 8 and keeps one that already is: 12 gives 16, 16 gives 16, 0 gives 0.
inline uint64_t Arrodoneix8(uint64_t x)
{
    return (x + 7) / 8 * 8;
}

// One arc record with its vertices: n is their count, offset their place in the file, ini and fi
// the nodes at the first and last vertex.
struct Arc {
    uint32_t n, offset, ini, fi;
    std::vector<std::pair<double, double>> v;
};

// The header: type, version 1.0 or 1.1; its count, or a fault.
inline bool Capcalera(const std::string &b, const char *tipus, uint32_t *n, uint8_t *flags, std::string *errors,
                      const std::string &nom)
{
    // The size is tested first so that the fixed positions exist. Bytes 3 to 6 have to read "
    // 1.0", "01.0", " 1.1" or "01.1"; on a fault flags and n keep their old values.
    if (b.size() < 48 || b.compare(0, 3, tipus) != 0 || b[5] != '.' || (b[6] != '0' && b[6] != '1') ||
        !((b[3] == ' ' || b[3] == '0') && b[4] == '1')) {
        *errors += nom + ": bad header;";
        return false;
    }
    *flags = uint8_t(b[7]);
    *n = U32(b, 40);
    return true;
}

// Raw bytes plus the layout needed to cut out a cell: record r starts at capcalera + r * registre.
// The methods count on LlegeixTaula having accepted the file, since it checks that the records fit
// in b.
struct Taula {
    uint32_t n = 0, capcalera = 0, registre = 0;
    std::map<std::string, std::pair<uint32_t, uint32_t>> camps; // upper-case name: offset, width
    std::string b;
    // The cell's bytes as they stand; "" for a field the table lacks.
    std::string Cella(uint32_t r, const std::string &camp) const
    {
        auto it = camps.find(camp);
        if (it == camps.end()) return "";
        return b.substr(capcalera + uint64_t(r) * registre + it->second.first, it->second.second);
    }
    // False for a missing field and for a blank cell alike. Leading blanks are skipped and stoll
    // stops after the digits, so "  12 " gives 12.
    bool Valor(uint32_t r, const std::string &camp, long long *v) const
    {
        auto it = camps.find(camp);
        if (it == camps.end()) return false;
        const std::string t = b.substr(capcalera + uint64_t(r) * registre + it->second.first, it->second.second);
        const size_t p = t.find_first_not_of(' ');
        if (p == std::string::npos) return false;
        *v = std::stoll(t.substr(p));
        return true;
    }
};

// A classic or extended DBF's records, by field name.
inline bool LlegeixTaula(const std::string &nom, Taula *t, std::string *errors)
{
    if (!LlegeixTot(nom, &t->b) || t->b.size() < 33) {
        *errors += nom + ": unreadable;";
        return false;
    }
    const std::string &b = t->b;
    t->n = U32(b, 4);
    t->capcalera = U16(b, 8);
    t->registre = U16(b, 10);
    // With 0x90 as first byte both lengths have 32 bits, their high halves at 30 and 12: a low
    // half of 10 and a high half of 1 make 65546.
    if (uint8_t(b[0]) == 0x90) {
        t->capcalera |= uint32_t(U16(b, 30)) << 16;
        t->registre |= uint32_t(U16(b, 12)) << 16;
    }
    uint32_t offset = 1;
    for (uint64_t o = 32; o + 32 <= b.size() && b[o] != 0x0D; o += 32) {
        // A name that fills all 11 bytes has no ending zero, so strnlen sets the bound.
        std::string nom_camp(b.data() + o, strnlen(b.data() + o, 11));
        for (char &c : nom_camp) c = char(toupper(uint8_t(c)));
        uint32_t ample = uint8_t(b[o + 16]);
        if (uint8_t(b[0]) == 0x90 && b[o + 11] == 'C') ample = U32(b, o + 21);
        t->camps[nom_camp] = {offset, ample};
        offset += ample;
    }
    // The offset began at 1 for the record's deletion mark, so fields of 10 and 5 need a record
    // length of 16. The product is taken in 64 bits so that a large count does not wrap.
    if (offset != t->registre || uint64_t(t->capcalera) + uint64_t(t->n) * t->registre > b.size()) {
        *errors += nom + ": records do not fit;";
        return false;
    }
    return true;
}

// ID_GRAFIC ascending, every element from 0 to n - 1 with at least one record; each record's standard
// fields given by camp(element, field) when it knows them.
template <class F>
void ComprovaTaula(const std::string &nom, uint32_t elements, std::string *errors, F camp)
{
    Taula t;
    if (!LlegeixTaula(nom, &t, errors)) return;
    long long abans = -1;
    std::set<long long> vistos;
    for (uint32_t r = 0; r < t.n; r++) {
        long long id;
        if (!t.Valor(r, "ID_GRAFIC", &id)) {
            *errors += nom + ": record " + std::to_string(r) + " without ID_GRAFIC;";
            return;
        }
        // Equal neighbours pass, as an element may have several records: 0, 0, 1 is in order and
        // 0, 2, 1 is not.
        if (id < abans) *errors += nom + ": not sorted by ID_GRAFIC at record " + std::to_string(r) + ";";
        abans = id;
        vistos.insert(id);
        // An element out of range must not reach camp, whose callbacks index vectors with it.
        if (id < 0 || id >= elements) {
            *errors += nom + ": ID_GRAFIC " + std::to_string(id) + " beyond the elements;";
            continue;
        }
        for (const char *c : {"N_VERTEXS", "NODE_INI", "NODE_FI", "ARCS_A_NOD", "TIPUS_NODE", "N_ARCS", "N_POLIG"}) {
            long long v, esperat;
            // The order of the tests matters: v is set only if Valor succeeds, and esperat only if
            // camp does. A field that is absent, blank or unknown to camp is passed over.
            if (t.Valor(r, c, &v) && camp(uint32_t(id), c, &esperat) && v != esperat)
                *errors += nom + ": " + c + " of " + std::to_string(id) + " is " + std::to_string(v) + ", not " +
                           std::to_string(esperat) + ";";
        }
    }
    if (vistos.size() != elements) *errors += nom + ": " + std::to_string(vistos.size()) + " elements have records, not " + std::to_string(elements) + ";";
}

// Shoelace sum over a ring whose last vertex repeats its first. The square (0,0) (1,0) (1,1) (0,1)
// (0,0) sums to 2 and gives 1; walked the other way it gives -1. An empty ring gives 0.
inline double AreaAnell(const std::vector<std::pair<double, double>> &a)
{
    double s = 0;
    for (size_t i = 0; i + 1 < a.size(); i++) s += a[i].first * a[i + 1].second - a[i + 1].first * a[i].second;
    return s / 2; // counterclockwise positive
}

} // namespace validador

struct ResultatValidacio {
    std::string errors; // "" when the layer is sound
    double area = 0;    // the polygons' total area (GEOS), polygon 0 left out
};

// base_arcs: the arc-node set's path without extension; base_pol: the polygon layer's, or "".
inline ResultatValidacio ValidaTopologia(const std::string &base_arcs, const std::string &base_pol)
{
    using namespace validador;
    ResultatValidacio r;
    std::string &e = r.errors;
    std::string ba, bn;
    if (!LlegeixTot(base_arcs + ".arc", &ba) || !LlegeixTot(base_arcs + ".nod", &bn)) {
        e = "arc or node file unreadable";
        return r;
    }
    uint32_t n = 0, m = 0;
    uint8_t fa = 0, fn = 0;
    if (!Capcalera(ba, "ARC", &n, &fa, &e, ".arc") || !Capcalera(bn, "NOD", &m, &fn, &e, ".nod")) return r;
    std::vector<Arc> arcs(n);
    // Vertex lists are expected straight after the 56-byte records, in arc order and without gaps:
    // two arcs put the first list at 48 + 112 = 160, and three vertices there end it at 208.
    uint64_t esperat = 48 + 56ull * n;
    if (ba.size() < esperat) {
        e += ".arc: records beyond the file;";
        return r;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint64_t o = 48 + 56ull * i;
        Arc &a = arcs[i];
        a.n = U32(ba, o + 32);
        a.offset = U32(ba, o + 36);
        a.ini = U32(ba, o + 40);
        a.fi = U32(ba, o + 44);
        if (a.offset != esperat) e += ".arc: vertices of arc " + std::to_string(i) + " not where the last ended;";
        if (a.n < 2 || uint64_t(a.offset) + 16ull * a.n > ba.size()) {
            e += ".arc: arc " + std::to_string(i) + " has " + std::to_string(a.n) + " vertices beyond the file;";
            return r;
        }
        // Counted from where this list really starts, so that one misplaced list is not reported
        // again for each arc after it.
        esperat = uint64_t(a.offset) + 16ull * a.n;
        double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
        for (uint32_t k = 0; k < a.n; k++) {
            const double x = F64(ba, a.offset + 16ull * k), y = F64(ba, a.offset + 16ull * k + 8);
            a.v.emplace_back(x, y);
            minx = std::fmin(minx, x), maxx = std::fmax(maxx, x), miny = std::fmin(miny, y), maxy = std::fmax(maxy, y);
        }
        if (F64(ba, o) != minx || F64(ba, o + 8) != maxx || F64(ba, o + 16) != miny || F64(ba, o + 24) != maxy)
            e += ".arc: envelope of arc " + std::to_string(i) + ";";
        if (a.ini >= m || a.fi >= m) e += ".arc: arc " + std::to_string(i) + " names a node beyond the node file;";
    }
    if (!(fa & 0x10) && ba.size() != esperat) e += ".arc: bytes after the last vertices;";
    // Any arc fault ends the check here, because the vectors below are indexed by ini and fi,
    // which must be less than m.
    if (!e.empty()) return r;
    // Nodes: lists in node order, each on a multiple of 8 and padded with zeros; the distinct arcs that end
    // there, the type from the ends, and every end at one place.
    std::vector<std::set<uint32_t>> distints(m);
    // Counts arc ends, while distints holds arcs: a closed arc adds two here and one entry there.
    std::vector<int> extrems(m, 0);
    for (uint32_t i = 0; i < n; i++) {
        distints[arcs[i].ini].insert(i);
        distints[arcs[i].fi].insert(i);
        extrems[arcs[i].ini]++;
        extrems[arcs[i].fi]++;
    }
    uint64_t llista = 48 + 8ull * m;
    for (uint32_t j = 0; j < m; j++) {
        const uint64_t o = 48 + 8ull * j;
        const uint32_t k = U16(bn, o), tipus = uint8_t(bn[o + 2]), off = U32(bn, o + 4);
        const std::string nj = "node " + std::to_string(j);
        if (off != llista || off % 8) e += ".nod: list of " + nj + " misplaced;";
        if (uint64_t(off) + Arrodoneix8(4ull * k) > bn.size()) {
            e += ".nod: list of " + nj + " beyond the file;";
            return r;
        }
        std::set<uint32_t> llegits;
        for (uint32_t q = 0; q < k; q++) llegits.insert(U32(bn, off + 4ull * q));
        // The set drops repeats, so its size is compared with k too: a list 4, 4 at a node of arc
        // 4 alone gives the right set from one entry too many.
        if (llegits != distints[j] || llegits.size() != k) e += ".nod: list of " + nj + " is not its arcs;";
        for (uint64_t q = off + 4ull * k; q < off + Arrodoneix8(4ull * k); q++)
            if (bn[q]) e += ".nod: padding of " + nj + " not zero;";
        const int x = extrems[j];
        // Three or more ends give type 0 and a single end gives 3. Two ends give 1 when they
        // belong to two arcs, and 2 when one arc closes on itself.
        const uint32_t t = x >= 3 ? 0 : x == 1 ? 3 : distints[j].size() == 2 ? 1 : 2;
        if (x == 0 || t != tipus) e += ".nod: type of " + nj + ";";
        llista = off + Arrodoneix8(4ull * k);
    }
    if (bn.size() != llista) e += ".nod: bytes after the last list;";
    // Every end at a node lies where the node's first end lies.
    std::vector<std::pair<double, double>> llocs(m);
    std::vector<bool> vist(m, false);
    for (uint32_t i = 0; i < n; i++)
        for (int extrem = 0; extrem < 2; extrem++) {
            const uint32_t node = extrem ? arcs[i].fi : arcs[i].ini;
            const std::pair<double, double> lloc = extrem ? arcs[i].v.back() : arcs[i].v.front();
            // The first end met sets the node's place; later ones have to equal it exactly, with
            // no tolerance.
            if (!vist[node]) {
                vist[node] = true;
                llocs[node] = lloc;
            } else if (llocs[node] != lloc)
                e += "the ends at node " + std::to_string(node) + " lie at two places;";
        }
    ComprovaTaula(base_arcs + "A.dbf", n, &e, [&](uint32_t a, const char *c, long long *v) {
        if (!strcmp(c, "N_VERTEXS")) *v = arcs[a].n;
        else if (!strcmp(c, "NODE_INI")) *v = arcs[a].ini;
        else if (!strcmp(c, "NODE_FI")) *v = arcs[a].fi;
        else return false;
        return true;
    });
    ComprovaTaula(base_arcs + "N.dbf", m, &e, [&](uint32_t j, const char *c, long long *v) {
        if (!strcmp(c, "ARCS_A_NOD")) *v = (long long)distints[j].size();
        else if (!strcmp(c, "TIPUS_NODE")) {
            const int x = extrems[j];
            *v = x >= 3 ? 0 : x == 1 ? 3 : distints[j].size() == 2 ? 1 : 2;
        } else
            return false;
        return true;
    });
    if (base_pol.empty()) return r;
    std::string bp;
    uint32_t p = 0;
    uint8_t fp = 0;
    if (!LlegeixTot(base_pol + ".pol", &bp) || !Capcalera(bp, "POL", &p, &fp, &e, ".pol")) return r;
    // Two 32-bit polygon numbers per arc come before the 64-byte polygon records: with 3 arcs and
    // 2 polygons the records start at 72 and the first list at 200.
    const uint64_t inici_pol = 48 + 8ull * n;
    if (bp.size() < inici_pol + 64ull * p) {
        e += ".pol: records beyond the file;";
        return r;
    }
    // Seen along the arc's own direction, first is the polygon on its left and second the one on
    // its right; -1 and -2 are accepted as naming none.
    std::vector<std::pair<int32_t, int32_t>> costats(n);
    for (uint32_t i = 0; i < n; i++) {
        costats[i] = {int32_t(U32(bp, 48 + 8ull * i)), int32_t(U32(bp, 48 + 8ull * i + 4))};
        for (int32_t s : {costats[i].first, costats[i].second})
            if (s != -1 && s != -2 && (s < 0 || uint32_t(s) >= p)) e += ".pol: a side of arc " + std::to_string(i) + " names no polygon;";
    }
    std::vector<uint32_t> n_arcs(p);
    uint64_t seguent = Arrodoneix8(inici_pol + 64ull * p);
    std::map<std::pair<uint32_t, int32_t>, int> entrades; // (arc, polygon) -> entries seen
    GEOSContextHandle_t h = GEOS_init_r();
    for (uint32_t k = 0; k < p; k++) {
        const uint64_t o = inici_pol + 64ull * k;
        const uint32_t na = U32(bp, o + 32), n_polig = U32(bp, o + 40), off = U32(bp, o + 44);
        const int32_t n_ext = int32_t(U32(bp, o + 36));
        const std::string pk = "polygon " + std::to_string(k);
        n_arcs[k] = na;
        if (off != seguent || off % 8) e += ".pol: list of " + pk + " misplaced;";
        if (uint64_t(off) + 5ull * na > bp.size()) {
            e += ".pol: list of " + pk + " beyond the file;";
            // A break, not a return, so that GEOS_finish_r still runs.
            break;
        }
        for (uint64_t q = inici_pol + 64ull * p; k == 0 && q < off; q++)
            if (bp[q]) e += ".pol: gap before the first list not zero;";
        for (uint64_t q = off + 5ull * na; q < Arrodoneix8(off + 5ull * na) && q < bp.size(); q++)
            if (bp[q]) e += ".pol: padding of " + pk + " not zero;";
        seguent = Arrodoneix8(off + 5ull * na);
        std::vector<std::vector<std::pair<double, double>>> anells;
        std::vector<bool> exteriors;
        std::vector<std::pair<double, double>> anell;
        uint32_t inici_node = 0, node_actual = 0, n_anells = 0;
        int32_t comptats_ext = 0;
        bool obert = false, exterior = false;
        for (uint32_t q = 0; q < na; q++) {
            // An entry has five bytes, a flag byte and the arc number. Bit 0x01 marks an outer
            // ring, 0x02 the last entry of a ring, 0x04 an arc walked from its end to its start.
            const uint8_t f = uint8_t(bp[off + 5ull * q]);
            const uint32_t a = U32(bp, off + 5ull * q + 1);
            if (a >= n) {
                e += ".pol: " + pk + " lists arc " + std::to_string(a) + " beyond the arcs;";
                break;
            }
            entrades[{a, int32_t(k)}]++;
            const bool inv = f & 0x04;
            // The polygon lies on the right of its walk.
            if ((inv ? costats[a].first : costats[a].second) != int32_t(k))
                e += ".pol: " + pk + " walks arc " + std::to_string(a) + " on a side that is not its own;";
            // Counts entries, not rings: an outer ring of three arcs adds three.
            if (f & 0x01) comptats_ext++;
            const uint32_t de = inv ? arcs[a].fi : arcs[a].ini, a_node = inv ? arcs[a].ini : arcs[a].fi;
            // The first entry of a ring fixes its start node and its kind; the later ones have to
            // carry on from the node reached and be of that kind.
            if (!obert) {
                obert = true;
                exterior = f & 0x01;
                inici_node = de;
                anell.clear();
            } else if (de != node_actual)
                e += ".pol: " + pk + " entry " + std::to_string(q) + " does not start where the last ended;";
            if (bool(f & 0x01) != exterior) e += ".pol: " + pk + " mixes outer and hole entries in one ring;";
            node_actual = a_node;
            std::vector<std::pair<double, double>> v = arcs[a].v;
            if (inv) v.assign(arcs[a].v.rbegin(), arcs[a].v.rend());
            // An arc after the first begins at the vertex the ring already ends with, so that one
            // is left out: arcs of 3 and 4 vertices make a ring of 6.
            anell.insert(anell.end(), v.begin() + (anell.empty() ? 0 : 1), v.end());
            if (f & 0x02) {
                if (node_actual != inici_node) e += ".pol: a ring of " + pk + " does not close;";
                const double s = AreaAnell(anell);
                // Written as a negation so that a ring of zero area, or one whose sum is not a
                // number, is reported as well.
                if (exterior && !(s < 0)) e += ".pol: outer ring of " + pk + " not clockwise;";
                if (!exterior && !(s > 0)) e += ".pol: hole of " + pk + " not counterclockwise;";
                anells.push_back(anell);
                exteriors.push_back(exterior);
                n_anells++;
                obert = false;
            }
        }
        if (obert) e += ".pol: the last ring of " + pk + " has no closing flag;";
        if (n_anells != n_polig) e += ".pol: N_POLIG of " + pk + ";";
        if (n_ext != -1 && n_ext != comptats_ext) e += ".pol: outer entries of " + pk + ";";
        // Polygon 0 has its list checked like the others but takes no part in the GEOS test or the
        // area.
        if (k == 0) continue;
        // GEOS: each outer ring with the holes inside it, valid; the areas summed.
        std::vector<GEOSGeometry *> forats;
        auto Anell = [&](const std::vector<std::pair<double, double>> &a) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(a.size()), 2);
            for (size_t i = 0; i < a.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), a[i].first, a[i].second);
            return GEOSGeom_createLinearRing_r(h, s);
        };
        std::vector<GEOSGeometry *> peces;
        for (size_t i = 0; i < anells.size(); i++)
            if (!exteriors[i]) forats.push_back(Anell(anells[i]));
        for (size_t i = 0; i < anells.size(); i++) {
            if (!exteriors[i]) continue;
            GEOSGeometry *closca = GEOSGeom_createPolygon_r(h, Anell(anells[i]), nullptr, 0);
            std::vector<GEOSGeometry *> dins;
            // A reference, so that a hole given to one outer ring becomes null in forats: later
            // rings skip it, and the loop over the leftovers does not free what a polygon now
            // owns.
            for (GEOSGeometry *&f : forats) {
                if (!f) continue;
                // The trial polygon owns its ring and is destroyed after the test, so it gets a
                // clone and f stays usable.
                GEOSGeometry *pf = GEOSGeom_createPolygon_r(h, GEOSGeom_clone_r(h, f), nullptr, 0);
                if (GEOSCovers_r(h, closca, pf) == 1) {
                    dins.push_back(f);
                    f = nullptr;
                }
                GEOSGeom_destroy_r(h, pf);
            }
            // The exterior ring still belongs to closca, so it is cloned before closca is
            // destroyed.
            GEOSGeometry *shell = GEOSGeom_clone_r(h, GEOSGetExteriorRing_r(h, closca));
            GEOSGeom_destroy_r(h, closca);
            peces.push_back(GEOSGeom_createPolygon_r(h, shell, dins.data(), unsigned(dins.size())));
        }
        for (GEOSGeometry *f : forats)
            if (f) {
                e += ".pol: a hole of " + pk + " lies in none of its outer rings;";
                GEOSGeom_destroy_r(h, f);
            }
        for (GEOSGeometry *g : peces) {
            // GEOSisValid_r returns 2 when it fails itself, so the comparison with 1 reports that
            // too.
            if (GEOSisValid_r(h, g) != 1) e += "GEOS: " + pk + " is not valid;";
            double a = 0;
            GEOSArea_r(h, g, &a);
            r.area += a;
            GEOSGeom_destroy_r(h, g);
        }
    }
    GEOS_finish_r(h);
    if (bp.size() != seguent && !(p && bp.size() == Arrodoneix8(bp.size()) && bp.size() == seguent))
        e += ".pol: bytes after the last list;";
    // A layer of independent polygons (header flag 0x20) lists nothing for polygon 0, the outside of them all.
    const bool independents = fp & 0x20;
    // The walk tested that a listed arc has the polygon on the proper side; this is the converse,
    // from side to list. An arc with sides 2 and 5 needs an entry in both lists, and negative
    // sides need none.
    for (uint32_t i = 0; i < n; i++)
        for (int32_t s : {costats[i].first, costats[i].second})
            if (s >= 0 && !(independents && s == 0) && entrades.find({i, s}) == entrades.end())
                e += ".pol: arc " + std::to_string(i) + " has polygon " + std::to_string(s) + " on a side whose list lacks it;";
    ComprovaTaula(base_pol + "P.dbf", p, &e, [&](uint32_t k, const char *c, long long *v) {
        if (!strcmp(c, "N_ARCS")) *v = n_arcs[k];
        else return false;
        return true;
    });
    return r;
}

} // namespace tvtest
