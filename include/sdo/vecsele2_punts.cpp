// The common frame of a selection saved as a structured layer: the destination and its table, the objects an
// append keeps, the source's geometry and heights, the loop over the selected objects with their attribute
// records, and the point kind's file (nodes are saved as points too).
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dbf/f_dbf.h"
#include "dbf/f_dbf_cella.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "geometry/mesurpla.h"
#include "metadata/copiamd.h"
#include "metadata/docdvc.h"
#include "metadata/escriumd.h"
#include "metadata/Fmetadata.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "rel/accescamp.h"
#include "rel/metadades_capa.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"
#include "sdo/sdo_importa.h"
#include "topo/GiraPol.h"
#include "topo/ciclarX.h"
#include "topo/girapol.h"
#include "topogen/estructuracio.h"
#include "vector/importshp.h"
#include "rel/f_dbf_seleccio.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

const unsigned kSenseAltimetriaSel = 411; // "File %s has no altimetric information ..."
const unsigned kAmbAltimetriaSel = 412;   // "File %s has altimetric information ..."

bool PuntsIguals(const PUNT_2D &a, const PUNT_2D &b)
{
    return SonObjectesIguals(&a, &b, nullptr, nullptr, ExtensioSelPnt) == 1;
}

// The Z records of a 3-D point (arcs null) or arc file of n elements; empty after the message.
std::vector<REGISTRE_Z> LlegeixRegistresZSel(FILE *f, const REGISTRE_ARC *arcs, uint32_t n)
{
    REGISTRE_Z *rz = arcs ? LlegeixSeccio3DArcs(f, arcs, n, nullptr, nullptr) : LlegeixSeccio3DPunts(f, n, nullptr, nullptr);
    std::vector<REGISTRE_Z> r;
    if (rz) r.assign(rz, rz + n);
    free(rz);
    return r;
}
// The values of an element of n_vertexs vertices. false after the message.
bool LlegeixZSel(FILE *f, const REGISTRE_Z &rz, uint32_t n_vertexs, ZSel *z)
{
    z->n = rz.nValors;
    z->v.clear();
    if (rz.nValors == 0) return true;
    double *valors = nullptr;
    uint64_t capacitat = 0;
    const bool ok = LlegeixValorsZ(&valors, &capacitat, &rz, n_vertexs, f) == 0;
    if (ok) z->v.assign(valors, valors + NombreValorsZEmmagatzemats(rz.nValors, n_vertexs));
    free(valors);
    return ok;
}

// The records of a table by ID_GRAFIC, for identifiers below a limit: those of id are
// registres[inici[id]] to registres[inici[id + 1]], in table order.
struct IndexIdSel {
    std::vector<uint32_t> inici, registres;
    void Construeix(const TaulaSel &t, const CampSel &id, uint32_t limit)
    {
        std::vector<int64_t> ids(t.n);
        inici.assign(size_t(limit) + 2, 0);
        for (uint32_t i = 0; i < t.n; i++) {
            ids[i] = LlegeixNombreSel(RegistreTaulaSel(t, i), id);
            if (ids[i] >= 0 && ids[i] < int64_t(limit)) inici[size_t(ids[i]) + 2]++;
        }
        for (size_t k = 2; k < inici.size(); k++) inici[k] += inici[k - 1];
        registres.resize(inici.back());
        for (uint32_t i = 0; i < t.n; i++)
            if (ids[i] >= 0 && ids[i] < int64_t(limit)) registres[inici[size_t(ids[i]) + 1]++] = i;
    }
    size_t Primer(uint32_t id) const { return id + 1 < inici.size() ? inici[id] : 0; }
    size_t Final(uint32_t id) const { return id + 1 < inici.size() ? inici[size_t(id) + 1] : 0; }
};

struct EstatDesa {
    CONTEXT_SELECCIO *c;
    bool afegeix = false;
    TaulaSel taula_origen, taula_desti;
    CampSel id_origen;
    std::vector<std::vector<std::string>> registres; // the new table's records, per new identifier
    std::vector<CampSel> rescrits; // fields rewritten after the loop (an arc's nodes): not compared
    ENVOLUPANT env = EnvolupantBuitSel();
};

bool RegistresIguals(const std::string &a, std::string b, const std::vector<CampSel> &rescrits)
{
    for (const CampSel &c : rescrits)
        if (c.i >= 0 && c.offset + c.amplada <= b.size() && c.offset + c.amplada <= a.size())
            b.replace(c.offset, c.amplada, a, c.offset, c.amplada);
    return a == b;
}

// Record r of the source for object nou; a record equal to one the object already has is not repeated.
int DesaRegistre(EstatDesa *e, uint32_t r, uint32_t nou)
{
    std::string reg = RegistreTaulaSel(e->taula_origen, r);
    if (!PosaNombreSel(&reg, e->id_origen, nou)) {
        MostraMissatgeErrorId(64, e->c->ArrelDesti);
        return 1;
    }
    std::vector<std::string> &v = e->registres[nou];
    for (const std::string &x : v)
        if (RegistresIguals(x, reg, e->rescrits)) return 0;
    v.push_back(std::move(reg));
    return 0;
}

} // namespace


void IndexXSel::Construeix(std::vector<std::pair<double, uint32_t>> e)
{
    v = std::move(e);
    std::sort(v.begin(), v.end());
}

// An entry of the list: identifiers and records never decrease and lie within the layer and its table.
// 0 good; 1 after the message.
int ComprovaEntradaSel(const OBJECTE_SELECCIONAT &o, int64_t id_anterior, int64_t *reg_anterior, uint32_t n_elements,
                       uint32_t n_registres)
{
    const unsigned missatge = int64_t(o.IdGrafic) < id_anterior ? 7473
                              : int64_t(o.registre) < *reg_anterior ? 7474
                              : o.IdGrafic >= n_elements          ? 7475
                              : o.registre >= n_registres         ? 7476
                                                                  : 0;
    if (missatge) {
        MostraMissatgeErrorId(missatge);
        return 1;
    }
    *reg_anterior = o.registre;
    return 0;
}

int DesaVectorEstructuratFruitSeleccio(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *seleccio)
{
    if (!seleccio || !seleccio->llista || seleccio->nObjectes == 0) return 1;
    const char *dext = c->ExtensioDesti;
    const bool punts = dext == ExtensioSelPnt, arcs = dext == ExtensioSelArc;
    // The trailing run of the last entry's group.
    uint32_t primer = seleccio->nObjectes;
    const int16_t grup = seleccio->llista[seleccio->nObjectes - 1].grup;
    while (primer > 0 && seleccio->llista[primer - 1].grup == grup) primer--;
    if (dext == ExtensioSelPol) return DesaPoligonsSeleccio(c, seleccio, primer);
    if (!punts && !arcs) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    const std::string arrel = c->ArrelDesti;
    const std::string desti = arrel + dext;
    const std::string nom_taula = arrel + DonaSufixDBFTopologia(dext);

    if ((c->opcions & SELECCIO_ESBORRA_DESTI) && AccesFitxer(desti.c_str(), 0) == 0) {
        if (punts) EsborraFitxersPnt(desti.c_str());
        else EsborraFitxersArcNod(desti.c_str(), 0);
    }
    EstatDesa e;
    e.c = c;
    const std::string nom_taula_origen = std::string(c->ArrelOrigen) + DonaSufixDBFTopologia(c->ExtensioOrigen);
    if (!CarregaTaulaSel(nom_taula_origen.c_str(), &e.taula_origen)) {
        MostraMissatgeErrorId(3, nom_taula_origen.c_str());
        return 1;
    }
    e.id_origen = CampIdGraficSel(c->TaulaOrigen);
    if (e.id_origen.i < 0) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    e.afegeix = AccesFitxer(desti.c_str(), 0) == 0 && AccesFitxer(nom_taula.c_str(), 0) == 0;
    if (arcs)
        for (const char *nom : {"NODE_INI", "NODE_FI"}) e.rescrits.push_back(TrobaCampSel(c->TaulaOrigen, CercaIndexCamp(c->TaulaOrigen, -1, nom)));

    // Existing objects of the destination (append mode).
    std::string desti_vell;
    std::vector<PUNT_2D> punts_vells;
    std::vector<ArcSel> arcs_vells;
    CAPCALERA_VECTOR cap_vell{};
    if (e.afegeix) {
        if (!CarregaTaulaSel(nom_taula.c_str(), &e.taula_desti)) {
            MostraMissatgeErrorId(3, nom_taula.c_str());
            return 1;
        }
        if (!EstructuraIgualSel(e.taula_desti.b, e.taula_origen.b)) {
            MostraMissatgeErrorId(7461, arrel.c_str(), c->ArrelOrigen);
            return 1;
        }
        if (ComprovaCapcaleraSel(desti.c_str(), dext + 1, &cap_vell)) return 1;
        if (!LlegeixFitxerNomSel(desti.c_str(), &desti_vell)) {
            MostraMissatgeErrorId(20, desti.c_str());
            return 1;
        }
        e.env = cap_vell.envolupant;
        if (punts) {
            if (MIDA_CAPCALERA_VECTOR + 16ull * cap_vell.nElements > desti_vell.size()) {
                MostraMissatgeErrorId(20, desti.c_str());
                return 1;
            }
            punts_vells.resize(cap_vell.nElements);
            for (uint32_t i = 0; i < cap_vell.nElements; i++)
                punts_vells[i] = PUNT_2D{SelF64(desti_vell, 48 + 16ull * i), SelF64(desti_vell, 56 + 16ull * i)};
        } else if (!LlegeixArcsImatgeSel(desti_vell, cap_vell.nElements, &arcs_vells, 0)) {
            MostraMissatgeErrorId(20, desti.c_str());
            return 1;
        }
        MostraMissatgeInformacio(FormataMissatge(7466, desti.c_str()).c_str());
    }
    // A saved layer is 3-D when its source is: an appended layer of the other kind is said to lose or lack
    // heights (its old objects then have none), and the save goes on. The destination is named as the file
    // without heights or as the file with them.
    if (e.afegeix && bool(c->es3D) != bool(cap_vell.flags & VEC_3D)) {
        const std::string fitxer = FormataMissatge(c->es3D ? kSenseAltimetriaSel : kAmbAltimetriaSel, desti.c_str());
        MostraMissatgeError((fitxer + "\n" + stb(0, 413, IDIOMA_ACTUAL)).c_str());
    }

    if (ObreFitxersOrigenSeleccio(c, "rb")) return 1;
    std::string geom;
    const bool llegit = LlegeixFitxerSencerSel(c->fGeometria, &geom);
    TancaFitxersOrigenSeleccio(c);
    if (!llegit) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    // Source arcs are decoded as the selection reaches them.
    const uint32_t n_arcs_origen = arcs ? c->nElementsOrigen : c->nArcs;
    if ((arcs || c->ExtensioOrigen == ExtensioSelNod) && MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n_arcs_origen > geom.size()) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    // A node source: its positions are read from its node and arc files as each node is reached.
    std::unique_ptr<FILE, int (*)(FILE *)> fnod_origen(nullptr, fclose), farc_origen(nullptr, fclose);
    if (c->ExtensioOrigen == ExtensioSelNod) {
        const std::string nn = std::string(c->ArrelOrigen) + ".nod", na = std::string(c->ArrelArcs) + ".arc";
        fnod_origen.reset(ObreFitxer(nn.c_str(), "rb"));
        farc_origen.reset(fnod_origen ? ObreFitxer(na.c_str(), "rb") : nullptr);
        if (!farc_origen) {
            MostraMissatgeErrorId(3, fnod_origen ? na.c_str() : nn.c_str());
            return 1;
        }
    }

    // Heights: the source's Z records, and the destination's for its old objects.
    std::vector<REGISTRE_Z> z_origen, z_vells;
    std::unique_ptr<FILE, int (*)(FILE *)> fz_origen(nullptr, fclose);
    std::vector<ZSel> zs;
    if (c->es3D) {
        const std::string nom_origen = std::string(c->ArrelOrigen) + c->ExtensioOrigen;
        std::vector<REGISTRE_ARC> ra;
        if (arcs) {
            ra.resize(c->nElementsOrigen);
            for (uint32_t i = 0; i < c->nElementsOrigen; i++)
                DescodificaRegistreArc(&ra[i], reinterpret_cast<const uint8_t *>(geom.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i);
        }
        fz_origen.reset(ObreFitxer(nom_origen.c_str(), "rb"));
        if (!fz_origen) {
            MostraMissatgeErrorId(3, nom_origen.c_str());
            return 1;
        }
        z_origen = LlegeixRegistresZSel(fz_origen.get(), arcs ? ra.data() : nullptr, c->nElementsOrigen);
        if (z_origen.size() != c->nElementsOrigen) return 1;
        zs.resize(punts ? punts_vells.size() : arcs_vells.size());
        if (e.afegeix && (cap_vell.flags & VEC_3D) && !zs.empty()) {
            FILE *fv = ObreFitxer(desti.c_str(), "rb");
            std::vector<REGISTRE_ARC> rv;
            for (const ArcSel &a : arcs_vells) rv.push_back(a.r);
            if (fv) z_vells = LlegeixRegistresZSel(fv, arcs ? rv.data() : nullptr, uint32_t(zs.size()));
            bool ok = fv && z_vells.size() == zs.size();
            for (size_t i = 0; ok && i < zs.size(); i++) ok = LlegeixZSel(fv, z_vells[i], arcs ? rv[i].N_VERTEXS : 1, &zs[i]);
            if (fv) fclose(fv);
            if (!ok) {
                MostraMissatgeErrorId(20, desti.c_str());
                return 1;
            }
        }
    }
    // The heights of source element i (3-D source only). false after the message.
    auto ZOrigen = [&](uint32_t i, uint32_t n_vertexs, ZSel *z) { return LlegeixZSel(fz_origen.get(), z_origen[i], n_vertexs, z); };

    IndexXSel index;
    {
        std::vector<std::pair<double, uint32_t>> v;
        if (punts)
            for (uint32_t i = 0; i < punts_vells.size(); i++) v.emplace_back(punts_vells[i].x, i);
        else
            for (uint32_t i = 0; i < arcs_vells.size(); i++) v.emplace_back(arcs_vells[i].v[0].x, i);
        index.Construeix(std::move(v));
    }
    // An append keeps every object of the destination under its number, with its records, and numbers the
    // new objects after them; a selected object already there (same geometry) only adds the records that
    // it does not have yet.
    std::vector<bool> aparellat(punts ? punts_vells.size() : arcs_vells.size(), false);
    std::vector<PUNT_2D> punts_nous = punts_vells;
    std::vector<ArcSel> arcs_nous = arcs_vells;
    for (size_t i = 0; i < arcs_nous.size(); i++) arcs_nous[i].nou = int32_t(i);
    for (const PUNT_2D &p : punts_nous) AmpliaEnvolupantSel(&e.env, p.x, p.y);
    uint32_t seguent = uint32_t(aparellat.size());
    e.registres.resize(seguent);
    if (e.afegeix)
        for (uint32_t r = 0; r < e.taula_desti.n; r++) {
            std::string reg = RegistreTaulaSel(e.taula_desti, r);
            const int64_t v = LlegeixNombreSel(reg, e.id_origen);
            if (v >= 0 && uint64_t(v) < seguent) e.registres[size_t(v)].push_back(std::move(reg));
        }
    int64_t id_anterior = -1, reg_anterior = -1;
    int64_t ultim_nou = -1; // the previous entry's object, -1 when the window left it out
    for (uint32_t l = primer; l < seleccio->nObjectes; l++) {
        const OBJECTE_SELECCIONAT &o = seleccio->llista[l];
        if (ComprovaEntradaSel(o, id_anterior, &reg_anterior, c->nElementsOrigen, e.taula_origen.n)) return 1;
        if (int64_t(o.IdGrafic) == id_anterior) {
            if (ultim_nou >= 0 && DesaRegistre(&e, o.registre, uint32_t(ultim_nou))) return 1;
            continue;
        }
        id_anterior = o.IdGrafic;
        PUNT_2D p{};
        ArcSel a{};
        if (punts && c->ExtensioOrigen == ExtensioSelPnt) {
            if (48 + 16ull * (uint64_t(o.IdGrafic) + 1) > geom.size()) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            p = PUNT_2D{SelF64(geom, 48 + 16ull * o.IdGrafic), SelF64(geom, 56 + 16ull * o.IdGrafic)};
        } else if (punts) {
            if (!DonaCoordenadesNodeNou(&p, o.IdGrafic, fnod_origen.get(), farc_origen.get())) {
                MostraMissatgeErrorId(62);
                return 1;
            }
        } else if (!LlegeixArcImatgeSel(geom, n_arcs_origen, o.IdGrafic, &a, 1)) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        int32_t vell = -1;
        if (e.afegeix) {
            if (punts)
                vell = index.Cerca(p.x, [&](uint32_t i) { return !aparellat[i] && PuntsIguals(punts_vells[i], p); });
            else
                vell = index.Cerca(a.v[0].x, [&](uint32_t i) { return !aparellat[i] && ArcsIgualsSel(arcs_vells[i], a); });
        }
        ZSel z;
        if (c->es3D && !ZOrigen(o.IdGrafic, punts ? 1 : a.r.N_VERTEXS, &z)) return 1;
        if (vell >= 0) {
            aparellat[size_t(vell)] = true;
            ultim_nou = vell;
            if (c->es3D) zs[size_t(vell)] = std::move(z);
        } else {
            if (c->finestra.MinX <= c->finestra.MaxX) {
                const ENVOLUPANT &f = c->finestra;
                const bool dins = punts ? (p.x > f.MinX && p.x < f.MaxX && p.y > f.MinY && p.y < f.MaxY)
                                        : !(a.r.envolupant.MaxX < f.MinX - 1e-5 || a.r.envolupant.MinX > f.MaxX + 1e-5 ||
                                            a.r.envolupant.MaxY < f.MinY - 1e-5 || a.r.envolupant.MinY > f.MaxY + 1e-5);
                if (!dins) {
                    ultim_nou = -1;
                    continue;
                }
            }
            ultim_nou = seguent++;
            e.registres.emplace_back();
            if (c->es3D) zs.push_back(std::move(z));
            if (punts) {
                punts_nous.push_back(p);
                AmpliaEnvolupantSel(&e.env, p.x, p.y);
            } else {
                a.nou = int32_t(ultim_nou);
                a.origen = 1;
                arcs_nous.push_back(a);
            }
        }
        if (DesaRegistre(&e, o.registre, uint32_t(ultim_nou))) return 1;
    }

    FitxersSortida sortida(desti);
    CAPCALERA_VECTOR cap_origen;
    {
        const std::string no = std::string(c->ExtensioOrigen == ExtensioSelNod ? c->ArrelArcs : c->ArrelOrigen) +
                               (c->ExtensioOrigen == ExtensioSelNod ? ".arc" : c->ExtensioOrigen);
        if (ComprovaCapcaleraSel(no.c_str(), c->ExtensioOrigen == ExtensioSelNod ? "arc" : c->ExtensioOrigen + 1, &cap_origen))
            return 1;
    }
    if (punts) {
        uint8_t flags = uint8_t((cap_origen.flags | VEC_DECIDIT_ESTRUCTURA) & (c->es3D ? 0xFF : ~VEC_3D));
        std::string b = FesCapcaleraSel("PNT", flags, e.env, uint32_t(punts_nous.size()));
        for (const PUNT_2D &p : punts_nous) {
            SelAfegeixF64(&b, p.x);
            SelAfegeixF64(&b, p.y);
        }
        if (c->es3D) {
            if (EscriuAmbSeccio3DSel(&sortida, desti, b, zs, std::vector<uint32_t>(zs.size(), 1), 0, "PNTZ.TMP")) return 1;
        } else
            sortida.Afegeix(desti, std::move(b));
    } else {
        // Nodes: every arc end, grouped by exact position (see below), numbered in ascending order of the
        // old numbers with the destination's previous nodes before the source's.
        //
        // In append mode the rows carry node numbers of two files: nodes are told apart by position, not by
        // number, so that a previous arc and a source arc ending at one point share one node, and two
        // different nodes never merge because their old numbers happen to agree.
        const uint32_t na = uint32_t(arcs_nous.size());
        ENVOLUPANT env_extrems = EnvolupantBuitSel();
        struct Extrem {
            EXTREM_ARC e; // position and old node
            int origen;
            uint32_t arc;
        };
        std::vector<Extrem> ex;
        ex.reserve(2 * size_t(na));
        for (uint32_t i = 0; i < na; i++) {
            const ArcSel &a = arcs_nous[i];
            ex.push_back({{a.v.front().x, a.v.front().y, EXTREM_INICIAL, i, a.r.NODE_INI}, a.origen, i});
            ex.push_back({{a.v.back().x, a.v.back().y, EXTREM_FINAL, i, a.r.NODE_FI}, a.origen, i});
            AmpliaEnvolupantSel(&e.env, a.r.envolupant);
            AmpliaEnvolupantSel(&env_extrems, a.v.front().x, a.v.front().y);
            AmpliaEnvolupantSel(&env_extrems, a.v.back().x, a.v.back().y);
        }
        std::vector<uint32_t> ordre(ex.size());
        for (uint32_t i = 0; i < ordre.size(); i++) ordre[i] = i;
        std::sort(ordre.begin(), ordre.end(), [&](uint32_t p, uint32_t q) {
            const int r = ComparaExtremsArcXY(&ex[p].e, &ex[q].e);
            return r ? r < 0 : p < q;
        });
        struct Grup {
            int origen;
            uint32_t vell;
            std::vector<uint32_t> extrems;
        };
        std::vector<Grup> grups;
        for (size_t k = 0; k < ordre.size(); k++) {
            const Extrem &x = ex[ordre[k]];
            if (k == 0 || ComparaExtremsArcXY(&x.e, &ex[ordre[k - 1]].e) != 0)
                grups.push_back({x.origen, uint32_t(x.e.node), {}});
            Grup &g = grups.back();
            const uint32_t vell = x.e.node; // a packed member, copied
            if (std::make_pair(x.origen, vell) < std::make_pair(g.origen, g.vell)) {
                g.origen = x.origen;
                g.vell = vell;
            }
            g.extrems.push_back(ordre[k]);
        }
        std::stable_sort(grups.begin(), grups.end(), [](const Grup &p, const Grup &q) {
            return std::make_pair(p.origen, p.vell) < std::make_pair(q.origen, q.vell);
        });
        const uint32_t m = uint32_t(grups.size());
        std::string nod = FesCapcaleraSel("NOD", uint8_t((cap_origen.flags | VEC_DECIDIT_ESTRUCTURA) & ~VEC_3D), env_extrems, m);
        std::string llistes;
        std::vector<uint8_t> tipus(m);
        std::vector<uint16_t> n_arcs_node(m);
        const uint64_t inici_llistes = MIDA_CAPCALERA_VECTOR + 8ull * m;
        for (uint32_t g = 0; g < m; g++) {
            std::vector<uint32_t> files;
            for (uint32_t k : grups[g].extrems) files.push_back(ex[k].arc);
            std::sort(files.begin(), files.end());
            std::vector<uint32_t> distints;
            for (size_t k = 0; k < files.size(); k++)
                if (k == 0 || files[k] != files[k - 1]) distints.push_back(files[k]);
            const size_t ne = files.size(), nd = distints.size();
            uint8_t t;
            if (ne > 2) t = NODE_TIPIC;
            else if (ne == 2 && nd == 2) t = NODE_LINIA;
            else if (ne == 2 && nd == 1) t = NODE_ANELL;
            else if (ne == 1) t = NODE_FINAL;
            else {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            if (nd > 0xFFFF) {
                ErrorInternVecsele(__LINE__);
                return 1;
            }
            tipus[g] = t;
            n_arcs_node[g] = uint16_t(nd);
            REGISTRE_NODE rn{};
            rn.ARCS_A_NOD = uint16_t(nd);
            rn.TIPUS_NODE = t;
            rn.OffsetLlistaArcs = uint32_t(inici_llistes + llistes.size());
            uint8_t buf[MIDA_REGISTRE_NODE];
            CodificaRegistreNode(buf, &rn);
            nod.append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_NODE);
            for (uint32_t d : distints) SelAfegeixU32(&llistes, d);
            llistes.append((8 - llistes.size() % 8) % 8, '\0');
            for (uint32_t k : grups[g].extrems) {
                // The first end of an arc is its initial node; a closed arc has both ends here.
                if (k % 2 == 0) arcs_nous[ex[k].arc].r.NODE_INI = g;
                else arcs_nous[ex[k].arc].r.NODE_FI = g;
            }
        }
        if (inici_llistes + llistes.size() > UINT32_MAX) {
            MostraMissatgeErrorId(64, (arrel + ".nod").c_str());
            return 1;
        }
        nod += llistes;
        // The arc file.
        uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * na;
        std::string arc = FesCapcaleraSel("ARC", uint8_t((cap_origen.flags | VEC_DECIDIT_ESTRUCTURA) & (c->es3D ? 0xFF : ~VEC_3D)), e.env, na);
        std::string vertexs;
        for (ArcSel &a : arcs_nous) {
            if (offset > UINT32_MAX) {
                MostraMissatgeErrorId(64, desti.c_str());
                return 1;
            }
            a.r.OffsetPrimerVertex = uint32_t(offset);
            offset += 16ull * a.v.size();
            uint8_t buf[MIDA_REGISTRE_ARC];
            CodificaRegistreArc(buf, &a.r);
            arc.append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_ARC);
            for (const PUNT_2D &p : a.v) {
                SelAfegeixF64(&vertexs, p.x);
                SelAfegeixF64(&vertexs, p.y);
            }
        }
        arc += vertexs;
        // The arc file, the node file and both tables are written beside and renamed only when all are
        // whole: an append that fails leaves the four files of the layer as they were, none restored.
        if (c->es3D) {
            std::vector<uint32_t> nv;
            for (const ArcSel &a : arcs_nous) nv.push_back(uint32_t(a.v.size()));
            const uint64_t bloc = vertexs.size();
            if (EscriuAmbSeccio3DSel(&sortida, desti, arc, zs, nv, bloc, "ARCZ.TMP")) {
                sortida.Descarta();
                return 1;
            }
        } else
            sortida.Afegeix(desti, std::move(arc));
        sortida.Afegeix(arrel + ".nod", std::move(nod));
        // NODE_INI and NODE_FI of the arc table.
        const CampSel ci = TrobaCampSel(c->TaulaOrigen, CercaIndexCamp(c->TaulaOrigen, -1, "NODE_INI"));
        const CampSel cf = TrobaCampSel(c->TaulaOrigen, CercaIndexCamp(c->TaulaOrigen, -1, "NODE_FI"));
        for (size_t k = 0; k < e.registres.size(); k++)
            for (std::string &reg : e.registres[k])
                if (!PosaNombreSel(&reg, ci, arcs_nous[k].r.NODE_INI) || !PosaNombreSel(&reg, cf, arcs_nous[k].r.NODE_FI)) {
                    MostraMissatgeErrorId(64, nom_taula.c_str());
                    return 1;
                }
        // The node table: the records of the node found at the same position among the previous arcs'
        // ends, else among the source arcs' ends.
        const std::string nt_origen = std::string(c->ArrelOrigen) + "N.dbf";
        BDXP *bdn = LlegeixBDXPAmbREL(nt_origen.c_str());
        TaulaSel tn, tn_vella;
        if (!bdn || !CarregaTaulaSel(nt_origen.c_str(), &tn)) {
            if (bdn) TancaIAlliberaBDXP(bdn);
            MostraMissatgeErrorId(3, nt_origen.c_str());
            return 1;
        }
        const CampSel idn = CampIdGraficSel(bdn);
        const CampSel ctn = TrobaCampSel(bdn, CercaCampGeoTopo(bdn, 10));
        const CampSel can = TrobaCampSel(bdn, CercaCampGeoTopo(bdn, 9));
        TancaIAlliberaBDXP(bdn);
        if (e.afegeix) {
            const std::string nt_vella = arrel + "N.dbf";
            if (!CarregaTaulaSel(nt_vella.c_str(), &tn_vella) || !EstructuraIgualSel(tn_vella.b, tn.b)) {
                // The message first: formatted after the note was taken, it would reuse the note's result slot.
                std::string text = FormataMissatge(7461, arrel.c_str(), c->ArrelOrigen) + "\n";
                text += stb(0, 7463, IDIOMA_ACTUAL);
                MostraMissatgeError(text.c_str());
                return 1;
            }
        }
        // Each node takes the records of the node that its ends had: the destination's previous node when a
        // previous arc ends there, else the source's (a group's origin and old number come from its ends,
        // previous arcs first).
        CAPCALERA_VECTOR cap_nod_origen, cap_nod_vell{};
        if (ComprovaCapcaleraSel((std::string(c->ArrelOrigen) + ".nod").c_str(), "nod", &cap_nod_origen) ||
            (e.afegeix && ComprovaCapcaleraSel((arrel + ".nod").c_str(), "nod", &cap_nod_vell)))
            return 1;
        IndexIdSel per_node, per_node_vell;
        per_node.Construeix(tn, idn, cap_nod_origen.nElements);
        if (e.afegeix) per_node_vell.Construeix(tn_vella, idn, cap_nod_vell.nElements);
        std::vector<std::string> registres_nodes;
        for (uint32_t g = 0; g < m; g++) {
            const bool vell = grups[g].origen == 0;
            const IndexIdSel &index_nodes = vell ? per_node_vell : per_node;
            const TaulaSel &t = vell ? tn_vella : tn;
            for (size_t k = index_nodes.Primer(grups[g].vell); k < index_nodes.Final(grups[g].vell); k++) {
                std::string reg = RegistreTaulaSel(t, index_nodes.registres[k]);
                if (!PosaNombreSel(&reg, idn, g) || !PosaNombreSel(&reg, ctn, tipus[g]) || !PosaNombreSel(&reg, can, n_arcs_node[g])) {
                    MostraMissatgeErrorId(64, (arrel + "N.dbf").c_str());
                    return 1;
                }
                registres_nodes.push_back(reg);
            }
        }
        sortida.Afegeix(arrel + "N.dbf", FesTaulaSel(tn, registres_nodes));
    }
    std::vector<std::string> registres;
    for (auto &v : e.registres)
        for (std::string &r : v) registres.push_back(std::move(r));
    sortida.Afegeix(nom_taula, FesTaulaSel(e.taula_origen, registres));
    if (DocumentaSeleccioAlCostat(c, !e.afegeix, e.env, &sortida)) return 1;
    return sortida.Escriu();
}
