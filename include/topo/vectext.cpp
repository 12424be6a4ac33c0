// Joining two line features of an IDRISI vector text file.
#include "topo/vectext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "geometry/TopDBF_geom.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_edicio.h"
#include "vector/lectvec.h"

namespace {

// In a file without Z, z stays at the mark Z_SENSE_VALOR_VEC, and the writing step leaves it out.
struct VertexVec {
    double x, y, z;
};

// One feature of the text: where its header starts, where it ends, its identifier and vertices.
struct ElementVecText {
    // Byte offsets into the whole text; fi is where the line after the last vertex starts, so the
    // feature is the range [inici, fi).
    size_t inici = 0, fi = 0;
    std::string id;
    std::vector<VertexVec> v;
};

// The line that starts at `on` (without its end), and where the next one starts.
bool LiniaVecText(const std::string &t, size_t on, std::string *linia, size_t *seguent)
{
    if (on >= t.size()) return false;
    size_t e = t.find('\n', on);
    if (e == std::string::npos) e = t.size();
    *linia = t.substr(on, e - on);
    // The file is read in binary mode, so a line ending in CR LF still carries its CR here.
    if (!linia->empty() && linia->back() == '\r') linia->pop_back();
    *seguent = e < t.size() ? e + 1 : e;
    return true;
}

// Takes the header at `on`, then as many lines as its count promises; a text that runs out first
// or a vertex that cannot be read gives false, with `e` perhaps partly filled.
bool LlegeixElementVecText(const std::string &t, size_t on, bool z, ElementVecText *e)
{
    std::string linia;
    size_t pos;
    if (!LiniaVecText(t, on, &linia, &pos)) return false;
    // The parser gets a writable, terminated copy, and the identifier is taken from that same
    // buffer once the parser has run.
    std::vector<char> b(linia.begin(), linia.end());
    b.push_back('\0');
    const uint32_t n = LlegeixCapcaleraElementVec(b.data(), true);
    // A zero count, as in the closing "0 0" line, is no feature; past this point front() and
    // back() of the vertices exist.
    if (n == 0) return false;
    e->inici = on;
    e->id = b.data();
    e->v.resize(n);
    for (uint32_t i = 0; i < n; i++) {
        if (!LiniaVecText(t, pos, &linia, &pos)) return false;
        VertexVec &w = e->v[i];
        w.z = Z_SENSE_VALOR_VEC;
        if (!LlegeixVertexVec(linia.c_str(), &w.x, &w.y, z ? &w.z : nullptr)) return false;
    }
    e->fi = pos;
    return true;
}

std::string CoordenadaVec(double x, int xifres)
{
    char b[64];
    if (xifres >= 0) RealACadenaXifresSignificatives(b, xifres, x);
    else snprintf(b, sizeof b, "%f", x);
    return b;
}

} // namespace

int UneixLiniesVecFitxer(const char *fitxer, uint32_t primer, uint32_t segon, int xifres_x, int xifres_y, int xifres_z,
                         int decimals, const char *terminador, LINIA_VEC_UNIDA *unida)
{
    // Cleared before the first check, so an early return leaves the caller a null pointer and a
    // zero count.
    if (unida) *unida = LINIA_VEC_UNIDA{0, nullptr};
    if (!fitxer) return UNEIX_LINIES_VEC_ERROR;
    // One feature cannot be joined to itself: a caller's error, said as such.
    if (primer == segon) {
        MostraMissatgeErrorId(486, long(__LINE__), "GiraArc");
        return UNEIX_LINIES_VEC_ERROR;
    }
    if (!TeExtensio(fitxer, "vec")) {
        MostraMissatgeErrorId(49, fitxer);
        return UNEIX_LINIES_VEC_ERROR;
    }
    const bool z = EsVector3D(fitxer, true) == 1;
    // Binary mode keeps the offsets equal to byte positions in the file.
    FILE *f = ObreFitxer(fitxer, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, fitxer);
        return UNEIX_LINIES_VEC_ERROR;
    }
    std::string t;
    char bloc[65536];
    size_t n;
    while ((n = fread(bloc, 1, sizeof bloc, f)) > 0) t.append(bloc, n);
    const bool llegit = !ferror(f);
    fclose(f);
    ElementVecText a, b;
    // Two half-open ranges overlap when each starts before the other ends: [100,180) and [180,240)
    // are accepted, [100,180) and [140,180) are refused. An offset that falls inside the other
    // feature is caught this way.
    if (!llegit || !LlegeixElementVecText(t, primer, z, &a) || !LlegeixElementVecText(t, segon, z, &b) ||
        (a.inici < b.fi && b.inici < a.fi)) {
        MostraMissatgeErrorId(20, fitxer);
        return UNEIX_LINIES_VEC_ERROR;
    }
    // The first line's last vertex meets the second one's first.
    const double radi = 1e-5;
    // Only X and Y are compared; two ends at different heights still meet.
    auto Toca = [&](const VertexVec &p, const VertexVec &q) {
        const PUNT_2D pp{p.x, p.y}, qq{q.x, q.y};
        return EsPuntDinsCercle(&pp, &qq, &radi) == 1;
    };
    // Reversals bring the meeting point to the end of a and the start of b: with a = P,Q and b =
    // P,R, a becomes Q,P and the result is Q,P,R. When several ends meet, the first case that
    // holds wins.
    if (Toca(a.v.front(), b.v.front())) std::reverse(a.v.begin(), a.v.end());
    else if (Toca(a.v.front(), b.v.back())) {
        std::reverse(a.v.begin(), a.v.end());
        std::reverse(b.v.begin(), b.v.end());
    } else if (Toca(a.v.back(), b.v.back()))
        std::reverse(b.v.begin(), b.v.end());
    else if (!Toca(a.v.back(), b.v.front()))
        return 1;
    std::vector<VertexVec> v = a.v;
    // The second line's first vertex is dropped as the shared one, so 3 and 4 vertices give 6; the
    // joint keeps the first line's coordinates and Z.
    v.insert(v.end(), b.v.begin() + 1, b.v.end());

    const char *fi = terminador ? terminador : "\r\n";
    std::string text = FormataText("%s %u%s", a.id.c_str(), unsigned(v.size()), fi);
    for (const VertexVec &w : v) {
        const bool sense_z = w.z == Z_SENSE_VALOR_VEC;
        // A decimals value of 0 or more takes precedence, and the three digit counts are then
        // ignored.
        if (decimals >= 0) {
            if (!z) text += FormataText("%.*f %.*f%s", decimals, w.x, decimals, w.y, fi);
            else if (sense_z) text += FormataText("%.*f %.*f %s%s", decimals, w.x, decimals, w.y, "NODATA", fi);
            else text += FormataText("%.*f %.*f %.*f%s", decimals, w.x, decimals, w.y, decimals, w.z, fi);
        } else {
            text += CoordenadaVec(w.x, xifres_x) + " " + CoordenadaVec(w.y, xifres_y);
            if (z) text += " " + (sense_z ? std::string("NODATA") : CoordenadaVec(w.z, xifres_z));
            text += fi;
        }
    }
    std::string nou;
    // With b at [10,30) and a at [50,80) the pieces are 0-10, 30-50, the joined text and 80
    // onwards. Features after the earlier of the two may shift, so header offsets taken before the
    // call have to be read again.
    if (b.inici < a.inici) nou = t.substr(0, b.inici) + t.substr(b.fi, a.inici - b.fi) + text + t.substr(a.fi);
    else nou = t.substr(0, a.inici) + text + t.substr(a.fi, b.inici - a.fi) + t.substr(b.fi);

    // The vertices are allocated before the file is touched, so running out of memory leaves it
    // unchanged.
    if (unida) {
        unida->Vertexs = static_cast<PUNT_2D *>(malloc(sizeof(PUNT_2D) * v.size()));
        if (!unida->Vertexs) {
            MostraMissatgeErrorId(256, (unsigned long long)(sizeof(PUNT_2D) * v.size()));
            return UNEIX_LINIES_VEC_ERROR;
        }
        for (size_t i = 0; i < v.size(); i++) unida->Vertexs[i] = PUNT_2D{v[i].x, v[i].y};
        unida->NVertexs = uint32_t(v.size());
    }
    // The new text is written beside the file and put over it whole: a failed write leaves the old one.
    char temporal[MAX_PATH] = "";
    FILE *g = ObreFitxerAlCostat(fitxer, temporal, sizeof temporal);
    bool be = g && fwrite(nou.data(), 1, nou.size(), g) == nou.size();
    // The file is closed even after a failed write, and the close counts too, because buffered
    // bytes may reach the disk only then.
    if (g) be = fclose(g) == 0 && be;
    if (!be || SubstitueixFitxer(fitxer, temporal) != 0) {
        if (temporal[0]) EsborraFitxer(temporal);
        if (unida) {
            free(unida->Vertexs);
            *unida = LINIA_VEC_UNIDA{0, nullptr};
        }
        MostraMissatgeErrorId(40, fitxer);
        return UNEIX_LINIES_VEC_ERROR;
    }
    return 0;
}

int UneixLiniesVec(const char *fitxer, uint32_t primer, uint32_t segon, int xifres_x, int xifres_y, int xifres_z,
                   int decimals, const char *terminador, LINIA_VEC_UNIDA *unida, const uint8_t *opcions)
{
    bool desat = false;
    // The layer held from before its undo step is taken (GiraArc_edicio.h); the worker reports a failure.
    BloqueigEdicioGiraArc bloqueig;
    // The lock object is declared outside this block so that it lives until the function returns,
    // past the join itself.
    if (CalDesarPasDesfer(opcions)) {
        bloqueig.Pren(fitxer, false);
        PARAMETRES_PAS_DESFER par = ParametresPasDesfer(OPERACIO_UNEIX_LINIES_VEC, fitxer);
        par.Cos.Valor1 = primer;
        par.Cos.Valor2 = segon;
        par.Cos.Valor8 = unida;
        desat = DesaPasOperacio(&par, opcions);
    }
    const int r = UneixLiniesVecFitxer(fitxer, primer, segon, xifres_x, xifres_y, xifres_z, decimals, terminador, unida);
    if (r == UNEIX_LINIES_VEC_ERROR) return TractaErrorOperacio(opcions) ? 0 : r;
    // When the ends do not meet the file has not changed, so the step just saved would undo
    // nothing.
    if (r == 1 && desat) MarcaDarrerPasDescartat();
    return r;
}
