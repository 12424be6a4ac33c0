// Attribute transfer, first step: which donor element relates to which receptor element. Points, nodes and
// arcs inside polygons (inclusion), polygons sharing an arc (adjacency), and the nearest points or nodes
// (proximity). The relations are left sorted by receptor, then donor, in the parameter record.
#include "topogen/vudeziv2.h"
#include "topogen/vudeziv2_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <shapefil.h>

#include <windows.h>

#include "compat/octets.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/unitats.h"
#include "geometry/env.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/geometri.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "metadata/srsrel.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_topologia.h"
#include "vector/importshp.h"

namespace {

const char kModulVudeziv2[] = "..\\..\\..\\..\\..\\include\\topo\\vudeziv2";

int ErrorInternVudeziv2(long linia)
{
    MostraMissatgeErrorId(486, linia, kModulVudeziv2);
    return 9;
}

std::string ExtensioMinuscula(const char *e)
{
    std::string s = e ? e : "";
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

std::string NomFitxerCapa(const char *arrel, const char *extensio) { return std::string(arrel) + "." + extensio; }

// An own-layer refusal: no box, its message into the report when there is one.
int RefusaMateixaCapa(const PARAMETRES_TRANSFERENCIA *p, unsigned id, int codi)
{
    if (p->Informe) {
        const std::string t = FormataMissatge(id);
        fprintf(p->Informe, "%s\n", t.c_str());
    }
    return codi;
}

// Points (or node positions) of one layer; a node with no arc has no position and is in no polygon and near
// nothing.
struct PuntsCapaTransferencia {
    std::vector<PUNT_2D> punts;
    std::vector<uint8_t> te_posicio;
};

// 0, or the return code after its message.
int LlegeixPuntsPnt(const std::string &fitxer, PuntsCapaTransferencia *c)
{
    FILE *f = ObreFitxer(fitxer.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, fitxer.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    if (!LlegeixCapcaleraTopologia(f, "pnt", &cap)) {
        fclose(f);
        return 9;
    }
    // The count bounds nothing until the file is seen to hold that many points.
    long long mida = -1;
    if (fseek(f, 0, SEEK_END) == 0) mida = ftell(f);
    if (mida < 0 || (uint64_t)(mida - MIDA_CAPCALERA_VECTOR) / 16 < cap.nElements ||
        fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) {
        fclose(f);
        MostraMissatgeErrorId(20, fitxer.c_str());
        return 9;
    }
    std::vector<uint8_t> b((size_t)cap.nElements * 16);
    const size_t llegits = b.empty() ? 0 : fread(b.data(), 16, cap.nElements, f);
    fclose(f);
    if (llegits != cap.nElements) {
        MostraMissatgeErrorId(20, fitxer.c_str());
        return 9;
    }
    c->punts.resize(cap.nElements);
    c->te_posicio.assign(cap.nElements, 1);
    for (uint32_t i = 0; i < cap.nElements; i++) c->punts[i] = PUNT_2D{octets::F64(&b[16 * i]), octets::F64(&b[16 * i + 8])};
    return 0;
}

int LlegeixPuntsNodes(const char *arrel, PuntsCapaTransferencia *c)
{
    const std::string nom_nod = NomFitxerCapa(arrel, "nod"), nom_arc = NomFitxerCapa(arrel, "arc");
    ESTRUCTURA_TOPOLOGICA t{};
    FILE *fnod = ObreFitxer(nom_nod.c_str(), "rb");
    FILE *farc = fnod ? ObreFitxer(nom_arc.c_str(), "rb") : nullptr;
    auto Acaba = [&](int r) {
        if (fnod) fclose(fnod);
        if (farc) fclose(farc);
        AlliberaEstructuraTopologica(&t);
        return r;
    };
    if (!fnod || !farc) {
        MostraMissatgeErrorId(3, (fnod ? nom_arc : nom_nod).c_str());
        return Acaba(1);
    }
    if (ObreILlegeixEstructuraTopologica(nullptr, nullptr, nom_arc.c_str(), farc, fnod, &t) != 0) return Acaba(9);
    c->punts.assign(t.NNodes, PUNT_2D{0, 0});
    c->te_posicio.assign(t.NNodes, 0);
    for (uint32_t j = 0; j < t.NNodes; j++) {
        if (!t.Nodes[j].ARCS_A_NOD) continue;
        if (DonaCoordenadesNode(&c->punts[j], nullptr, j, t.Nodes, t.NNodes, fnod, t.Arcs, nullptr, t.NArcs, farc, 0))
            return Acaba(9);
        c->te_posicio[j] = 1;
    }
    return Acaba(0);
}

int LlegeixPuntsCapa(const char *arrel, const std::string &ext, PuntsCapaTransferencia *c)
{
    return ext == "nod" ? LlegeixPuntsNodes(arrel, c) : LlegeixPuntsPnt(NomFitxerCapa(arrel, "pnt"), c);
}

// The arcs of an arc layer: records and the open file for their vertices.
struct ArcsCapaTransferencia {
    FILE *f = nullptr;
    std::string nom;
    uint32_t n = 0;
    REGISTRE_ARC *arcs = nullptr;
    ~ArcsCapaTransferencia()
    {
        if (f) fclose(f);
        free(arcs);
    }
    // The vertices of arc i (checked against the file by the records' reader); false after message 20.
    bool Vertexs(uint32_t i, std::vector<PUNT_2D> *v) const
    {
        const REGISTRE_ARC &a = arcs[i];
        std::vector<uint8_t> b((size_t)a.N_VERTEXS * 16);
        if (fseek(f, (long)a.OffsetPrimerVertex, SEEK_SET) != 0 ||
            (a.N_VERTEXS && fread(b.data(), 16, a.N_VERTEXS, f) != a.N_VERTEXS)) {
            MostraMissatgeErrorId(20, nom.c_str());
            return false;
        }
        v->resize(a.N_VERTEXS);
        for (uint32_t k = 0; k < a.N_VERTEXS; k++) (*v)[k] = PUNT_2D{octets::F64(&b[16 * k]), octets::F64(&b[16 * k + 8])};
        return true;
    }
};

int LlegeixArcsCapa(const char *arrel, ArcsCapaTransferencia *c)
{
    c->nom = NomFitxerCapa(arrel, "arc");
    if (!(c->f = ObreFitxer(c->nom.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, c->nom.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    if (!LlegeixCapcaleraTopologia(c->f, "arc", &cap)) return 9;
    c->n = cap.nElements;
    if (c->n && !(c->arcs = LlegeixArcsVector(c->f, c->n, c->nom.c_str(), true))) return 9;
    // Every arc's vertices must lie inside the file before any is read.
    long long mida = -1;
    if (fseek(c->f, 0, SEEK_END) == 0) mida = ftell(c->f);
    for (uint32_t i = 0; i < c->n; i++)
        if (mida < 0 || (uint64_t)c->arcs[i].OffsetPrimerVertex + 16ull * c->arcs[i].N_VERTEXS > (uint64_t)mida) {
            MostraMissatgeErrorId(20, c->nom.c_str());
            return 9;
        }
    return 0;
}

// The relation list: a first room of 1,000 (or more when asked), then half as much again each time it fills,
// so that a million relations cost a few dozen moves instead of two thousand.
struct LlistaRelacions {
    RELACIO_TRANSFERENCIA *r = nullptr;
    uint32_t n = 0, capacitat = 0;
    bool Reserva(uint32_t inicial)
    {
        capacitat = std::max<uint32_t>(inicial, 1000);
        r = static_cast<RELACIO_TRANSFERENCIA *>(malloc(sizeof(RELACIO_TRANSFERENCIA) * capacitat));
        if (!r) MostraMissatgeErrorId(264);
        return r != nullptr;
    }
    bool Afegeix(uint32_t emissor, uint32_t receptor, double distancia = DISTANCIA_NO_MESURADA,
                 int32_t origen = ORIGEN_NODE_EXISTENT)
    {
        if (n == capacitat) {
            if (capacitat == UINT32_MAX) {
                MostraMissatgeErrorId(264);
                return false;
            }
            const uint32_t nova = capacitat > UINT32_MAX - capacitat / 2 ? UINT32_MAX : capacitat + std::max<uint32_t>(capacitat / 2, 500);
            void *nou = realloc(r, sizeof(RELACIO_TRANSFERENCIA) * (size_t)nova);
            if (!nou) {
                MostraMissatgeErrorId(264);
                return false;
            }
            r = static_cast<RELACIO_TRANSFERENCIA *>(nou);
            capacitat = nova;
        }
        r[n++] = RELACIO_TRANSFERENCIA{emissor, receptor, distancia, origen};
        return true;
    }
    // The list is final: the spare room goes back first. Relations by inclusion come as one sorted run, or two
    // (polygon 0's added last), which a merge orders at less cost and memory than a full sort.
    void OrdenaPerReceptor()
    {
        if (n && n < capacitat)
            if (void *ajustat = realloc(r, sizeof(RELACIO_TRANSFERENCIA) * (size_t)n)) {
                r = static_cast<RELACIO_TRANSFERENCIA *>(ajustat);
                capacitat = n;
            }
        auto Abans = [](const RELACIO_TRANSFERENCIA &a, const RELACIO_TRANSFERENCIA &b) {
            return a.Receptor != b.Receptor ? a.Receptor < b.Receptor : a.Emissor < b.Emissor;
        };
        RELACIO_TRANSFERENCIA *tall = std::is_sorted_until(r, r + n, Abans);
        if (tall == r + n) return;
        if (std::is_sorted(tall, r + n, Abans)) std::inplace_merge(r, tall, r + n, Abans);
        else std::stable_sort(r, r + n, Abans);
    }
};

// The polygons of the polygon layer, numbered from 1 (0 the outside): from a ".pol" over its arc source, or
// from a polygon shapefile, record k giving polygon k + 1.
struct AnellsPoligonTransferencia {
    const PUNT_2D *Vertexs = nullptr;
    const uint32_t *NVertexsAnell = nullptr;
    uint32_t NAnells = 0;
    bool Omes = false; // a shape without parts: no polygon to test
};
struct PoligonsCapaTransferencia {
    uint32_t NPoligons = 0; // polygon 0 included
    std::vector<AnellsPoligonTransferencia> poligons;
    ANELLS_CAPA_POLIGONS capa{};
    bool capa_llegida = false;
    std::vector<std::vector<PUNT_2D>> vertexs_shp;
    std::vector<std::vector<uint32_t>> n_vertexs_shp;
    ~PoligonsCapaTransferencia()
    {
        if (capa_llegida) AlliberaAnellsCapaPoligons(&capa);
    }
};

int LlegeixPoligonsPol(const std::string &nom_pol, PoligonsCapaTransferencia *c)
{
    if (!LlegeixAnellsCapaPoligons(nom_pol.c_str(), &c->capa, false)) return 1;
    c->capa_llegida = true;
    c->NPoligons = c->capa.NPoligons;
    c->poligons.resize(c->NPoligons);
    for (uint32_t i = 0; i < c->NPoligons; i++) {
        const ANELLS_POLIGON_CAPA &a = c->capa.Poligons[i];
        c->poligons[i] = AnellsPoligonTransferencia{a.Vertexs, a.NVertexsAnell, a.NAnells, false};
    }
    return 0;
}

int LlegeixPoligonsShp(const char *arrel, PoligonsCapaTransferencia *c)
{
    const std::string nom_shp = std::string(arrel) + ".shp";
    SHPHandle h = static_cast<SHPHandle>(ObreShpLectura(arrel));
    if (!h) {
        MostraMissatgeErrorId(128, nom_shp.c_str());
        return 1;
    }
    std::unique_ptr<SHPInfo, decltype(&SHPClose)> tanca(h, SHPClose);
    int n = 0, tipus = 0;
    double minim[4], maxim[4];
    SHPGetInfo(h, &n, &tipus, minim, maxim);
    if (n < 0) n = 0;
    c->NPoligons = uint32_t(n) + 1;
    c->poligons.assign(c->NPoligons, AnellsPoligonTransferencia{});
    c->vertexs_shp.resize(c->NPoligons);
    c->n_vertexs_shp.resize(c->NPoligons);
    for (int k = 0; k < n; k++) {
        AnellsPoligonTransferencia &pol = c->poligons[k + 1];
        pol.Omes = true;
        SHPObject *o = SHPReadObject(h, k);
        if (!o) {
            MostraMissatgeErrorId(20, nom_shp.c_str());
            return 9;
        }
        std::unique_ptr<SHPObject, decltype(&SHPDestroyObject)> allibera(o, SHPDestroyObject);
        if (o->nSHPType == SHPT_NULL || o->nParts <= 0) continue;
        if (o->nSHPType != tipus) {
            MostraMissatgeError((FormataMissatge(7882) + ".\n" + FormataMissatge(480)).c_str());
            return 1;
        }
        std::vector<PUNT_2D> &v = c->vertexs_shp[k + 1];
        std::vector<uint32_t> &nv = c->n_vertexs_shp[k + 1];
        for (int part = 0; part < o->nParts; part++) {
            const int ini = o->panPartStart[part], fi = part + 1 < o->nParts ? o->panPartStart[part + 1] : o->nVertices;
            if (ini < 0 || fi > o->nVertices || ini >= fi) continue;
            const size_t inici_part = v.size();
            int queden = fi - ini;
            for (int q = ini; q < fi; q++) {
                PUNT_2D p{o->padfX[q], o->padfY[q]};
                // A vertex repeating the last one kept goes while the part keeps more than two; else it stays,
                // moved a little.
                if (v.size() > inici_part && SonPuntsIguals(&p, &v.back())) {
                    if (queden > 2) {
                        queden--;
                        continue;
                    }
                    p.x += 5e-6;
                }
                v.push_back(p);
            }
            nv.push_back(uint32_t(v.size() - inici_part));
        }
        if (nv.empty()) continue;
        pol = AnellsPoligonTransferencia{v.data(), nv.data(), uint32_t(nv.size()), false};
    }
    return 0;
}

// The rings of one polygon with their block envelopes, for the point tests.
struct PoligonTransferencia {
    const AnellsPoligonTransferencia *anells;
    ENVOLUPANTS_BLOCS blocs{};
    bool fet = false;
    ~PoligonTransferencia()
    {
        if (fet) AlliberaEnvolupantsPerBlocs(&blocs);
    }
};

bool EnvolupantsEsToquen(const ENVOLUPANT &a, const ENVOLUPANT &b, double marge)
{
    return a.MaxX + marge > b.MinX && b.MaxX + marge > a.MinX && a.MaxY + marge > b.MinY && b.MaxY + marge > a.MinY;
}

// The points of a layer in strips of X holding equal counts, each strip in order of Y, laid out in memory in
// that order: a polygon visits only the strips its envelope crosses and, in each, only the run of its Y range.
// A point with no number for a coordinate is in no polygon and stays out.
class IndexPuntsTransferencia {
  public:
    struct Entrada {
        PUNT_2D p;
        uint32_t i;
    };
    explicit IndexPuntsTransferencia(const PuntsCapaTransferencia &c)
    {
        auto Indexat = [&](uint32_t i) { return c.te_posicio[i] && !std::isnan(c.punts[i].x) && !std::isnan(c.punts[i].y); };
        size_t n = 0;
        for (uint32_t i = 0; i < uint32_t(c.punts.size()); i++) n += Indexat(i);
        e_.reserve(n);
        for (uint32_t i = 0; i < uint32_t(c.punts.size()); i++)
            if (Indexat(i)) e_.push_back(Entrada{c.punts[i], i});
        std::sort(e_.begin(), e_.end(), [](const Entrada &a, const Entrada &b) { return a.p.x < b.p.x; });
        const size_t mida = std::max<size_t>(16, size_t(std::sqrt(double(e_.size()))));
        for (size_t ini = 0; ini < e_.size(); ini += mida) {
            const size_t fi = std::min(e_.size(), ini + mida);
            inici_.push_back(ini);
            min_x_.push_back(e_[ini].p.x);
            max_x_.push_back(e_[fi - 1].p.x);
            std::sort(e_.begin() + ptrdiff_t(ini), e_.begin() + ptrdiff_t(fi),
                      [](const Entrada &a, const Entrada &b) { return a.p.y < b.p.y; });
        }
        inici_.push_back(e_.size());
    }
    // f(entry) for every point inside the envelope, borders included.
    template <class F> void Visita(const ENVOLUPANT &env, F f) const
    {
        size_t k = size_t(std::lower_bound(max_x_.begin(), max_x_.end(), env.MinX) - max_x_.begin());
        for (; k < min_x_.size() && min_x_[k] <= env.MaxX; k++) {
            const auto fi = e_.begin() + ptrdiff_t(inici_[k + 1]);
            auto it = std::lower_bound(e_.begin() + ptrdiff_t(inici_[k]), fi, env.MinY,
                                       [](const Entrada &a, double y) { return a.p.y < y; });
            for (; it != fi && it->p.y <= env.MaxY; ++it)
                if (it->p.x >= env.MinX && it->p.x <= env.MaxX) f(*it);
        }
    }

  private:
    std::vector<Entrada> e_;
    std::vector<size_t> inici_;
    std::vector<double> min_x_, max_x_;
};

// The arcs' envelopes in strips of their least X holding equal counts, each strip in order of least Y and
// knowing its greatest X and its tallest envelope: a polygon looks only at the strips and runs that may reach
// its envelope. An envelope with a coordinate that is not finite is always a candidate.
class IndexArcsTransferencia {
  public:
    IndexArcsTransferencia(const REGISTRE_ARC *arcs, uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            const ENVOLUPANT &e = arcs[i].envolupant;
            if (std::isfinite(e.MinX) && std::isfinite(e.MaxX) && std::isfinite(e.MinY) && std::isfinite(e.MaxY))
                e_.push_back(Entrada{e, i});
            else
                sempre_.push_back(i);
        }
        std::sort(e_.begin(), e_.end(), [](const Entrada &a, const Entrada &b) { return a.env.MinX < b.env.MinX; });
        const size_t mida = std::max<size_t>(16, size_t(std::sqrt(double(e_.size()))));
        for (size_t ini = 0; ini < e_.size(); ini += mida) {
            const size_t fi = std::min(e_.size(), ini + mida);
            Franja f{ini, fi, e_[ini].env.MinX, e_[ini].env.MaxX, 0};
            for (size_t k = ini; k < fi; k++) {
                f.max_x = std::max(f.max_x, e_[k].env.MaxX);
                f.alcada = std::max(f.alcada, e_[k].env.MaxY - e_[k].env.MinY);
            }
            franges_.push_back(f);
            std::sort(e_.begin() + ptrdiff_t(ini), e_.begin() + ptrdiff_t(fi),
                      [](const Entrada &a, const Entrada &b) { return a.env.MinY < b.env.MinY; });
        }
    }
    // Appends to *c, in increasing order, every arc whose envelope may touch env within marge (a superset).
    void Candidats(const ENVOLUPANT &env, double marge, std::vector<uint32_t> *c) const
    {
        c->assign(sempre_.begin(), sempre_.end());
        // Twice the margin and a relative slack keep rounding from losing a candidate.
        const double m = 2 * marge + 1e-9 * (std::fabs(env.MinX) + std::fabs(env.MaxX) + std::fabs(env.MinY) +
                                            std::fabs(env.MaxY) + 1);
        for (const Franja &f : franges_) {
            if (f.min_x > env.MaxX + m) break;
            if (f.max_x + m < env.MinX) continue;
            const auto fi = e_.begin() + ptrdiff_t(f.fi);
            auto it = std::lower_bound(e_.begin() + ptrdiff_t(f.ini), fi, env.MinY - f.alcada * (1 + 1e-12) - m,
                                       [](const Entrada &a, double y) { return a.env.MinY < y; });
            for (; it != fi && it->env.MinY <= env.MaxY + m; ++it)
                if (it->env.MaxX + m >= env.MinX && it->env.MinX <= env.MaxX + m && it->env.MaxY + m >= env.MinY)
                    c->push_back(it->i);
        }
        std::sort(c->begin(), c->end());
    }

  private:
    struct Entrada {
        ENVOLUPANT env;
        uint32_t i;
    };
    struct Franja {
        size_t ini, fi;
        double min_x, max_x, alcada;
    };
    std::vector<Entrada> e_;
    std::vector<Franja> franges_;
    std::vector<uint32_t> sempre_;
};

// Arc inside polygon: 1 related, 0 not; -1 after a message.
int ArcDinsPoligon(const std::vector<PUNT_2D> &v, const PoligonTransferencia &pol, bool vora_dins)
{
    const AnellsPoligonTransferencia &a = *pol.anells;
    for (size_t k = 0; k < v.size(); k++) {
        const int r = PuntDinsPoligon(a.Vertexs, a.NVertexsAnell, a.NAnells, &v[k], &pol.blocs, 1e-5);
        if (r == FORA_POLIGON || r == ERROR_PUNT_POLIGON) return 0;
        if (r == DINS_POLIGON) return 1;
        if (vora_dins && k != 0 && k + 1 != v.size()) return 1;
    }
    // Every vertex on the boundary: the midpoints of the segments decide.
    for (size_t k = 1; k < v.size(); k++) {
        const PUNT_2D m{(v[k - 1].x + v[k].x) / 2, (v[k - 1].y + v[k].y) / 2};
        const int r = PuntDinsPoligon(a.Vertexs, a.NVertexsAnell, a.NAnells, &m, &pol.blocs, 1e-5);
        if (r == DINS_POLIGON || (r == SOBRE_VORA_POLIGON && vora_dins)) return 1;
    }
    return 0;
}

// Mode 1. poligon_es_emissor: the polygon layer is the donor.
int RelacionsInclusio(PARAMETRES_TRANSFERENCIA *p, const std::string &ext_pol, const char *arrel_pol,
                      const std::string &ext_altra, const char *arrel_altra, bool poligon_es_emissor)
{
    const bool shp = ext_pol == "shp";
    const std::string nom_pol = NomFitxerCapa(arrel_pol, ext_pol.c_str());
    const bool altra_arcs = ext_altra == "arc";
    // The polygons' arc source: an arc layer labelled by (or labelling) the polygons built from it is refused.
    char arc_source[MAX_PATH] = "";
    if (!shp && !DonaArcSourceDePol(arc_source, nom_pol.c_str())[0]) return 9;
    if (altra_arcs && !shp) {
        const std::string nom_arc = NomFitxerCapa(arrel_altra, "arc");
        const int mateix = EsMateixFitxer(nom_arc.c_str(), arc_source, 0, nullptr);
        if (mateix == 2) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (mateix == 1)
            return poligon_es_emissor ? RefusaMateixaCapa(p, 7247, 1) : RefusaMateixaCapa(p, 7248, 2);
    }
    PoligonsCapaTransferencia capa;
    int rp = shp ? LlegeixPoligonsShp(arrel_pol, &capa) : LlegeixPoligonsPol(nom_pol, &capa);
    if (rp) return rp;
    const uint32_t n_pol = capa.NPoligons;

    PuntsCapaTransferencia punts;
    ArcsCapaTransferencia arcs;
    int r = altra_arcs ? LlegeixArcsCapa(arrel_altra, &arcs) : LlegeixPuntsCapa(arrel_altra, ext_altra, &punts);
    if (r) return r;
    const uint32_t n_altra = altra_arcs ? arcs.n : (uint32_t)punts.punts.size();

    LlistaRelacions rel;
    if (!rel.Reserva(1000)) return 9;
    p->Relacions = rel.r; // the caller releases whatever is here, also after a failure
    auto Relaciona = [&](uint32_t poligon, uint32_t element) {
        const bool fet = poligon_es_emissor ? rel.Afegeix(poligon, element) : rel.Afegeix(element, poligon);
        p->Relacions = rel.r;
        return fet;
    };
    const bool vora_dins = (p->Opcions & TRANSFERENCIA_VORA_ES_DINS) != 0;
    std::vector<uint8_t> relacionat(n_altra, 0);

    std::unique_ptr<IndexPuntsTransferencia> index;
    if (!altra_arcs) {
        index = std::make_unique<IndexPuntsTransferencia>(punts);
        punts = PuntsCapaTransferencia{}; // the index holds them now
    }
    std::unique_ptr<IndexArcsTransferencia> index_arcs;
    if (altra_arcs) index_arcs = std::make_unique<IndexArcsTransferencia>(arcs.arcs, arcs.n);
    std::vector<PUNT_2D> v;
    std::vector<uint32_t> trobats, candidats;
    for (uint32_t i = 1; i < n_pol; i++) {
        PoligonTransferencia pol;
        pol.anells = &capa.poligons[i];
        if (pol.anells->Omes) continue;
        if (!pol.anells->NAnells) return ErrorInternVudeziv2(__LINE__);
        if (!CreaEnvolupantsPerBlocs(&pol.blocs, pol.anells->Vertexs, pol.anells->NVertexsAnell, pol.anells->NAnells)) {
            AlliberaEnvolupantsPerBlocs(&pol.blocs);
            return 9;
        }
        pol.fet = true;
        const ENVOLUPANT &env = pol.blocs.EnvTotal;
        trobats.clear();
        if (!altra_arcs) {
            index->Visita(env, [&](const IndexPuntsTransferencia::Entrada &q) {
                const int d = PuntDinsPoligon(pol.anells->Vertexs, pol.anells->NVertexsAnell, pol.anells->NAnells, &q.p,
                                              &pol.blocs, 0);
                if (d == DINS_POLIGON || (d == SOBRE_VORA_POLIGON && vora_dins)) trobats.push_back(q.i);
            });
            std::sort(trobats.begin(), trobats.end());
        } else {
            index_arcs->Candidats(env, 1e-5, &candidats);
            for (uint32_t a : candidats) {
                if (!EnvolupantsEsToquen(arcs.arcs[a].envolupant, env, 1e-5)) continue;
                if (!arcs.Vertexs(a, &v)) return 9;
                const int d = ArcDinsPoligon(v, pol, vora_dins);
                if (d < 0) return 9;
                if (d) trobats.push_back(a);
            }
        }
        for (uint32_t e : trobats) {
            relacionat[e] = 1;
            if (!Relaciona(i, e)) return 9;
        }
    }
    index.reset();
    index_arcs.reset();
    // Completion: the elements in no polygon go to polygon 0.
    // Receptors that a polygon shapefile leaves unlabelled stay without relation.
    const bool deixa_sense =
        poligon_es_emissor ? shp : (!altra_arcs && (p->Opcions & TRANSFERENCIA_SENSE_POLIGON_0));
    if (!deixa_sense)
        for (uint32_t e = 0; e < n_altra; e++)
            if (!relacionat[e] && !Relaciona(0, e)) return 9;
    rel.OrdenaPerReceptor();
    p->Relacions = rel.r;
    p->NRelacions = rel.n;
    p->NElementsEmissor = poligon_es_emissor ? n_pol : n_altra;
    p->NElementsReceptor = poligon_es_emissor ? n_altra : n_pol;
    return 0;
}

// Mode 2: polygons that share an arc.
int RelacionsAdjacencia(PARAMETRES_TRANSFERENCIA *p)
{
    const std::string nom_pol = NomFitxerCapa(p->ArrelReceptor, "pol");
    char arc_source[MAX_PATH];
    if (!DonaArcSourceDePol(arc_source, nom_pol.c_str())[0]) return 9;
    ESTRUCTURA_TOPOLOGICA t{};
    struct Allibera {
        ESTRUCTURA_TOPOLOGICA *t;
        ~Allibera() { AlliberaEstructuraTopologica(t); }
    } allibera{&t};
    if (ObreILlegeixEstructuraTopologica(nom_pol.c_str(), nullptr, arc_source, nullptr, nullptr, &t) != 0) return 1;
    FILE *f = ObreFitxer(nom_pol.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom_pol.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    COSTATS_ARC *costats = nullptr;
    if (LlegeixCapcaleraTopologia(f, "pol", &cap) && t.NArcs)
        costats = LlegeixCostatsArcsPol(f, t.NArcs, nom_pol.c_str(), true);
    fclose(f);
    if (t.NArcs && !costats) return 9;
    LlistaRelacions rel;
    const bool fet = rel.Reserva(2 * t.NArcs > 1000 ? 2 * t.NArcs : 1000);
    p->Relacions = rel.r;
    if (!fet) {
        free(costats);
        return 9;
    }
    for (uint32_t a = 0; a < t.NArcs; a++) {
        const COSTATS_ARC &c = costats[a];
        // -1 and -2 both mean no polygon on that side; only sides naming a polygon of the file relate.
        if (c.PolEsquerre < 0 || c.PolDret < 0 || (uint32_t)c.PolEsquerre >= t.NPoligons ||
            (uint32_t)c.PolDret >= t.NPoligons)
            continue;
        if (!rel.Afegeix((uint32_t)c.PolEsquerre, (uint32_t)c.PolDret) ||
            !rel.Afegeix((uint32_t)c.PolDret, (uint32_t)c.PolEsquerre)) {
            p->Relacions = rel.r;
            free(costats);
            return 9;
        }
    }
    free(costats);
    rel.OrdenaPerReceptor();
    rel.n = (uint32_t)(std::unique(rel.r, rel.r + rel.n,
                                   [](const RELACIO_TRANSFERENCIA &a, const RELACIO_TRANSFERENCIA &b) {
                                       return a.Emissor == b.Emissor && a.Receptor == b.Receptor;
                                   }) -
                       rel.r);
    p->Relacions = rel.r;
    p->NRelacions = rel.n;
    p->NElementsEmissor = p->NElementsReceptor = t.NPoligons;
    return 0;
}

// The plane distance when it does not exceed millor (the X and Y gaps tried first); else a value above it.
double DistanciaSiNoMesLlunyana(const PUNT_2D &a, const PUNT_2D &b, double millor)
{
    const double dx = fabs(a.x - b.x), dy = fabs(a.y - b.y);
    if (dx > millor || dy > millor) return INFINITY;
    return sqrt(dx * dx + dy * dy);
}

bool DinsDistanciaMaxima(double d, double maxima)
{
    // As the first donors of a nearest list enter: clearly not beyond the maximum distance.
    const double tol = 25 * 1.1920929e-7 * std::max(fabs(d), fabs(maxima));
    return d <= maxima && fabs(d - maxima) > tol;
}

// Donor-driven proximity that may make receptor nodes: a donor with no existing receptor within the distance
// goes to a node made at the nearest inner vertex of an arc ('V'), else at the nearest foot on a segment ('T').
// The new nodes are appended to the receptors. 0, or 9 after the message.
int RelacionsProximitatAmbNodesNous(PARAMETRES_TRANSFERENCIA *p, const PuntsCapaTransferencia &em, PuntsCapaTransferencia *re,
                                    LlistaRelacions *rel)
{
    if (!p->ArrelResultat || !*p->ArrelResultat) return ErrorInternVudeziv2(__LINE__);
    ArcsNodesNousTransferencia arcs;
    if (arcs.Obre(p->ArrelResultat)) return 9;
    const double maxima = p->DistanciaMaxima;
    std::vector<int32_t> origen(re->punts.size(), ORIGEN_NODE_EXISTENT);
    for (uint32_t d = 0; d < uint32_t(em.punts.size()); d++) {
        if (!em.te_posicio[d]) continue;
        double millor = DISTANCIA_NO_MESURADA;
        uint32_t receptor = ELEMENT_TRANSFERENCIA_CAP;
        for (uint32_t k = 0; k < uint32_t(re->punts.size()); k++) {
            if (!re->te_posicio[k] || origen[k] == ORIGEN_NODE_TALL) continue;
            // A node made here competes only while no match is in range, or against another such node.
            if (origen[k] == ORIGEN_NODE_VERTEX && receptor != ELEMENT_TRANSFERENCIA_CAP && millor <= maxima &&
                origen[receptor] != ORIGEN_NODE_VERTEX)
                continue;
            const double dist = DistanciaSiNoMesLlunyana(em.punts[d], re->punts[k], millor);
            if (dist <= millor) {
                millor = dist;
                receptor = k;
            }
        }
        const bool a_l_abast = receptor != ELEMENT_TRANSFERENCIA_CAP && millor <= maxima;
        if (a_l_abast && origen[receptor] == ORIGEN_NODE_EXISTENT) {
            if (!rel->Afegeix(d, receptor, millor, ORIGEN_NODE_EXISTENT)) return 9;
            continue;
        }
        LLOC_NODE_NOU_TRANSFERENCIA lloc{};
        int32_t tipus = ORIGEN_NODE_VERTEX;
        if (!arcs.VertexProper(em.punts[d], millor, maxima, &lloc)) {
            if (a_l_abast) { // a node made at a vertex, and no vertex nearer
                if (!rel->Afegeix(d, receptor, millor, ORIGEN_NODE_VERTEX)) return 9;
                continue;
            }
            if (!arcs.PeuProper(em.punts[d], maxima, &lloc)) continue;
            tipus = ORIGEN_NODE_TALL;
        }
        uint32_t node = 0;
        const int r = arcs.Talla(lloc, &node);
        if (r == 2) continue;
        if (r) return 9;
        const uint32_t nou = uint32_t(re->punts.size());
        re->punts.push_back(lloc.Punt);
        re->te_posicio.push_back(1);
        origen.push_back(tipus);
        if (!rel->Afegeix(d, nou, lloc.Distancia, tipus)) return 9;
    }
    return 0;
}

// Mode 3: the nearest points or nodes.
int RelacionsProximitat(PARAMETRES_TRANSFERENCIA *p, const std::string &ext_e, const std::string &ext_r)
{
    if (p->CreaNodes && p->GuiatPerReceptor) {
        // Nodes are made for donors; which receptor-driven lists they would join is not defined.
        MostraMissatgeErrorId(480);
        return 9;
    }
    PuntsCapaTransferencia em, re;
    int r = LlegeixPuntsCapa(p->ArrelEmissor, ext_e, &em);
    if (!r) r = LlegeixPuntsCapa(p->ArrelReceptor, ext_r, &re);
    if (r) return r;
    const uint32_t n_e = (uint32_t)em.punts.size(), n_r = (uint32_t)re.punts.size();
    const double maxima = p->DistanciaMaxima;
    LlistaRelacions rel;
    if (!rel.Reserva(1000)) return 9;
    p->Relacions = rel.r;
    auto Falla = [&]() {
        p->Relacions = rel.r;
        return 9;
    };
    if (!p->GuiatPerReceptor && p->CreaNodes) {
        if (RelacionsProximitatAmbNodesNous(p, em, &re, &rel)) return Falla();
    } else if (!p->GuiatPerReceptor) {
        for (uint32_t d = 0; d < n_e; d++) {
            if (!em.te_posicio[d]) continue;
            double millor = DISTANCIA_NO_MESURADA;
            uint32_t receptor = ELEMENT_TRANSFERENCIA_CAP;
            for (uint32_t k = 0; k < n_r; k++) {
                if (!re.te_posicio[k]) continue;
                const double dist = DistanciaSiNoMesLlunyana(em.punts[d], re.punts[k], millor);
                if (dist <= millor) { // of equal distances the later receptor wins
                    millor = dist;
                    receptor = k;
                }
            }
            if (receptor != ELEMENT_TRANSFERENCIA_CAP && millor <= maxima &&
                !rel.Afegeix(d, receptor, millor, ORIGEN_NODE_EXISTENT))
                return Falla();
        }
    } else if (p->NProxims == 0) {
        for (uint32_t k = 0; k < n_r; k++) {
            if (!re.te_posicio[k]) continue;
            double millor = DISTANCIA_NO_MESURADA;
            uint32_t emissor = ELEMENT_TRANSFERENCIA_CAP;
            for (uint32_t d = 0; d < n_e; d++) {
                if (!em.te_posicio[d]) continue;
                const double dist = DistanciaSiNoMesLlunyana(em.punts[d], re.punts[k], millor);
                if (dist <= millor) {
                    millor = dist;
                    emissor = d;
                }
            }
            if (emissor != ELEMENT_TRANSFERENCIA_CAP && millor <= maxima &&
                !rel.Afegeix(emissor, k, millor, ORIGEN_NODE_EXISTENT))
                return Falla();
        }
    } else {
        const uint32_t n = p->NProxims;
        if (n > n_e) {
            MostraMissatgeErrorId(6915);
            return 9;
        }
        p->LlistesProxims = static_cast<VEI_PROXIM **>(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                                                             sizeof(VEI_PROXIM *) * (n_r ? n_r : 1))));
        if (!p->LlistesProxims) {
            MostraMissatgeErrorId(264);
            return 9;
        }
        p->NReceptorsInicials = n_r;
        auto PerDistancia = [](const VEI_PROXIM &a, const VEI_PROXIM &b) { return a.Distancia < b.Distancia; };
        for (uint32_t k = 0; k < n_r; k++) {
            VEI_PROXIM *llista =
                static_cast<VEI_PROXIM *>(GlobalLock(GlobalAlloc(GMEM_MOVEABLE, sizeof(VEI_PROXIM) * n)));
            if (!llista) {
                MostraMissatgeErrorId(264);
                return 9;
            }
            p->LlistesProxims[k] = llista;
            // A slot that no donor within the distance fills says so: no donor, distance unmeasured.
            for (uint32_t s = 0; s < n; s++) llista[s] = VEI_PROXIM{ELEMENT_TRANSFERENCIA_CAP, DISTANCIA_NO_MESURADA};
            if (!re.te_posicio[k]) continue;
            uint32_t plens = 0;
            for (uint32_t d = 0; d < n_e; d++) {
                if (!em.te_posicio[d]) continue;
                const double dist = hypot(em.punts[d].x - re.punts[k].x, em.punts[d].y - re.punts[k].y);
                if (!DinsDistanciaMaxima(dist, maxima)) continue;
                if (plens < n) {
                    llista[plens++] = VEI_PROXIM{d, dist};
                    if (plens == n) std::stable_sort(llista, llista + n, PerDistancia);
                } else if (dist < llista[n - 1].Distancia) {
                    llista[n - 1] = VEI_PROXIM{d, dist};
                    std::stable_sort(llista, llista + n, PerDistancia);
                }
            }
            std::sort(llista, llista + plens, [](const VEI_PROXIM &a, const VEI_PROXIM &b) { return a.Emissor < b.Emissor; });
        }
    }
    rel.OrdenaPerReceptor();
    p->Relacions = rel.r;
    p->NRelacions = rel.n;
    p->NElementsEmissor = n_e;
    p->NElementsReceptor = uint32_t(re.punts.size());
    if (!p->NReceptorsInicials) p->NReceptorsInicials = n_r;
    return 0;
}

// Step 2: both layers' metadata, their reference systems of one kind, metres for proximity. 0 or 9.
int ComprovaMetadadesTransferencia(const PARAMETRES_TRANSFERENCIA *p)
{
    METADADES_CAPA *md_e = nullptr, *md_r = nullptr;
    const std::string nom_e = NomFitxerCapa(p->ArrelEmissor, p->ExtensioEmissor),
                      nom_r = NomFitxerCapa(p->ArrelReceptor, p->ExtensioReceptor);
    auto Acaba = [&](int r) {
        AlliberaMetadades(md_e);
        AlliberaMetadades(md_r);
        return r;
    };
    bool llegit = false;
    if (_stricmp(p->ExtensioEmissor, "shp") == 0) {
        if (LlegeixMetadadesShp(nom_e.c_str(), &md_e, MD_SHP_SENSE_TAULA) || !md_e) return Acaba(9);
        llegit = true;
    }
    if (!llegit && ((LlegeixMetadades(nom_e.c_str(), &md_e, nullptr, 3) & MD_ERROR) || !md_e)) return Acaba(9);
    if ((LlegeixMetadades(nom_r.c_str(), &md_r, nullptr, 3) & MD_ERROR) || !md_r) return Acaba(9);
    if (p->Mode == TRANSFERENCIA_PROXIMITAT) {
        char unitats[128] = "";
        DonaUnitatsSRHMetadades(unitats, md_e, nullptr);
        if (SonUnitatsEquivalents(unitats, "deg")) {
            MostraMissatgeErrorId(7254);
            return Acaba(9);
        }
    }
    // A layer that names no system (a shapefile without one) is of neither kind.
    auto Anomenat = [](const METADADES_CAPA *md) {
        const char *id = md->SRH.HorizontalSystemIdentifier;
        return id[strspn(id, " \t")] != 0 || md->SRH.tipus != SRH_CARTOGRAFIC;
    };
    const bool carto_e = md_e->SRH.tipus == SRH_CARTOGRAFIC, carto_r = md_r->SRH.tipus == SRH_CARTOGRAFIC;
    if (Anomenat(md_e) && Anomenat(md_r) && carto_e != carto_r) {
        MostraMissatgeErrorId(7039, md_e->SRH.HorizontalSystemIdentifier, md_r->SRH.HorizontalSystemIdentifier,
                              p->ArrelEmissor, p->ArrelReceptor);
        return Acaba(9);
    }
    return Acaba(0);
}

} // namespace

void AlliberaLlistesProxims(PARAMETRES_TRANSFERENCIA *p)
{
    if (!p->LlistesProxims) return;
    for (uint32_t k = 0; k < p->NReceptorsInicials; k++) AlliberaMemoriaGlobal(p->LlistesProxims[k]);
    AlliberaMemoriaGlobal(p->LlistesProxims);
    p->LlistesProxims = nullptr;
}

int TransfereixAtributsTopologics(PARAMETRES_TRANSFERENCIA *p)
{
    if (!p || !p->ArrelEmissor || !p->ArrelReceptor) return ErrorInternVudeziv2(__LINE__);
    std::string ext_e = ExtensioMinuscula(p->ExtensioEmissor);
    // A shapefile donor takes part by the kind of its shapes; only polygons are foreseen.
    bool emissor_shp = false;
    if (ext_e == "shp") {
        const char *tipus = DonaExtensioCapaShp(NomFitxerCapa(p->ArrelEmissor, "shp").c_str());
        if (_stricmp(tipus, ".pol") != 0) {
            MostraMissatgeErrorId(480);
            return 9;
        }
        emissor_shp = true;
        ext_e = "pol";
    }
    const std::string ext_r = ExtensioMinuscula(p->ExtensioReceptor);
    const bool e_punts = ext_e == "pnt" || ext_e == "nod", r_punts = ext_r == "pnt" || ext_r == "nod";

    // Step 1: the roles; the node-arc pairs of one arc-node set are refused before anything is read.
    enum { CAP, PUNTS_A_POL, POL_A_PUNTS, POL_A_ARC, ARC_A_POL, ADJACENCIA, PROXIMITAT } cas = CAP;
    if (p->Mode == TRANSFERENCIA_INCLUSIO) {
        if (e_punts && ext_r == "pol") cas = PUNTS_A_POL;
        else if (ext_e == "pol" && r_punts) cas = POL_A_PUNTS;
        else if (ext_e == "pol" && ext_r == "arc" && !emissor_shp) cas = POL_A_ARC;
        else if (ext_e == "arc" && ext_r == "pol") cas = ARC_A_POL;
        else if ((ext_e == "nod" && ext_r == "arc") || (ext_e == "arc" && ext_r == "nod")) {
            const std::string a = NomFitxerCapa(ext_e == "arc" ? p->ArrelEmissor : p->ArrelReceptor, "arc");
            const std::string b = NomFitxerCapa(ext_e == "nod" ? p->ArrelEmissor : p->ArrelReceptor, "arc");
            if (EsMateixFitxer(a.c_str(), b.c_str(), 0, nullptr) == 1)
                return ext_e == "nod" ? RefusaMateixaCapa(p, 7257, 3) : RefusaMateixaCapa(p, 7258, 4);
        }
    } else if (p->Mode == TRANSFERENCIA_ADJACENCIA) {
        if (ext_e == "pol" && ext_r == "pol" && !emissor_shp) cas = ADJACENCIA;
    } else if (p->Mode == TRANSFERENCIA_PROXIMITAT) {
        if (e_punts && r_punts) cas = PROXIMITAT;
    }
    if (cas == CAP) {
        MostraMissatgeErrorId(480);
        return 9;
    }

    // Step 2.
    if (ComprovaMetadadesTransferencia(p)) return 9;

    // Steps 3 and 4.
    switch (cas) {
    case PUNTS_A_POL:
    case ARC_A_POL:
        return RelacionsInclusio(p, ext_r, p->ArrelReceptor, ext_e, p->ArrelEmissor, false);
    case POL_A_PUNTS:
    case POL_A_ARC:
        return RelacionsInclusio(p, emissor_shp ? "shp" : ext_e, p->ArrelEmissor, ext_r, p->ArrelReceptor, true);
    case ADJACENCIA:
        return RelacionsAdjacencia(p);
    case PROXIMITAT:
        return RelacionsProximitat(p, ext_e, ext_r);
    default:
        return ErrorInternVudeziv2(__LINE__);
    }
}
