// The common frame of a selection saved as a structured layer: the destination and its table, the objects an
// append keeps, the source's geometry and heights, the loop over the selected objects with their attribute
// records, and the point kind's file (nodes are saved as points too).
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dbf/f_dbf_cella.h"
#include "general/missatge.h"
#include "general/stb.h"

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

bool RegistresIguals(const std::string &a, std::string b, const std::vector<CampSel> &rescrits)
{
    for (const CampSel &c : rescrits)
        if (c.i >= 0 && c.offset + c.amplada <= b.size() && c.offset + c.amplada <= a.size())
            b.replace(c.offset, c.amplada, a, c.offset, c.amplada);
    return a == b;
}

// Record r of the source for object nou; a record equal to one the object already has is not repeated.
int DesaRegistre(EstatDesaSel *e, uint32_t r, uint32_t nou)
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

namespace {

// The destination's names, the source's table and its ID_GRAFIC field, and whether the save adds to an
// existing layer. 0 done; 1 after the message.
int PreparaDestiSel(EstatDesaSel *e)
{
    CONTEXT_SELECCIO *c = e->c;
    e->arrel = c->ArrelDesti;
    e->desti = e->arrel + c->ExtensioDesti;
    e->nom_taula = e->arrel + DonaSufixDBFTopologia(c->ExtensioDesti);
    if ((c->opcions & SELECCIO_ESBORRA_DESTI) && AccesFitxer(e->desti.c_str(), 0) == 0) {
        if (e->punts) EsborraFitxersPnt(e->desti.c_str());
        else EsborraFitxersArcNod(e->desti.c_str(), 0);
    }
    if (CarregaTaulaOrigenSel(c, &e->taula_origen, &e->id_origen)) return 1;
    e->afegeix = AccesFitxer(e->desti.c_str(), 0) == 0 && AccesFitxer(e->nom_taula.c_str(), 0) == 0;
    if (!e->punts)
        for (const char *nom : {"NODE_INI", "NODE_FI"})
            e->rescrits.push_back(TrobaCampSel(c->TaulaOrigen, CercaIndexCamp(c->TaulaOrigen, -1, nom)));
    return 0;
}

// Existing objects of the destination (append mode), and the note on heights the two layers do not share.
// 0 done; 1 after the message.
int LlegeixDestiVellSel(EstatDesaSel *e)
{
    CONTEXT_SELECCIO *c = e->c;
    if (e->afegeix) {
        if (!CarregaTaulaSel(e->nom_taula.c_str(), &e->taula_desti)) {
            MostraMissatgeErrorId(3, e->nom_taula.c_str());
            return 1;
        }
        if (!EstructuraIgualSel(e->taula_desti.b, e->taula_origen.b)) {
            MostraMissatgeErrorId(7461, e->arrel.c_str(), c->ArrelOrigen);
            return 1;
        }
        std::string desti_vell;
        if (ComprovaCapcaleraSel(e->desti.c_str(), c->ExtensioDesti + 1, &e->cap_vell)) return 1;
        if (!LlegeixFitxerNomSel(e->desti.c_str(), &desti_vell)) {
            MostraMissatgeErrorId(20, e->desti.c_str());
            return 1;
        }
        e->env = e->cap_vell.envolupant;
        if (e->punts) {
            if (MIDA_CAPCALERA_VECTOR + 16ull * e->cap_vell.nElements > desti_vell.size()) {
                MostraMissatgeErrorId(20, e->desti.c_str());
                return 1;
            }
            e->punts_vells.resize(e->cap_vell.nElements);
            for (uint32_t i = 0; i < e->cap_vell.nElements; i++)
                e->punts_vells[i] = PUNT_2D{SelF64(desti_vell, 48 + 16ull * i), SelF64(desti_vell, 56 + 16ull * i)};
        } else if (!LlegeixArcsImatgeSel(desti_vell, e->cap_vell.nElements, &e->arcs_vells, 0)) {
            MostraMissatgeErrorId(20, e->desti.c_str());
            return 1;
        }
        MostraMissatgeInformacio(FormataMissatge(7466, e->desti.c_str()).c_str());
    }
    // A saved layer is 3-D when its source is: an appended layer of the other kind is said to lose or lack
    // heights (its old objects then have none), and the save goes on. The destination is named as the file
    // without heights or as the file with them.
    if (e->afegeix && bool(c->es3D) != bool(e->cap_vell.flags & VEC_3D)) {
        const std::string fitxer = FormataMissatge(c->es3D ? kSenseAltimetriaSel : kAmbAltimetriaSel, e->desti.c_str());
        MostraMissatgeError((fitxer + "\n" + stb(0, 413, IDIOMA_ACTUAL)).c_str());
    }
    return 0;
}

// The source's geometry file, and for a node source its node and arc files. 0 done; 1 after the message.
int LlegeixGeometriaOrigenSel(EstatDesaSel *e)
{
    CONTEXT_SELECCIO *c = e->c;
    if (ObreFitxersOrigenSeleccio(c, "rb")) return 1;
    const bool llegit = LlegeixFitxerSencerSel(c->fGeometria, &e->geom);
    TancaFitxersOrigenSeleccio(c);
    if (!llegit) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    // Source arcs are decoded as the selection reaches them.
    e->n_arcs_origen = !e->punts ? c->nElementsOrigen : c->nArcs;
    if ((!e->punts || c->ExtensioOrigen == ExtensioSelNod) &&
        MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * e->n_arcs_origen > e->geom.size()) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    // A node source: its positions are read from its node and arc files as each node is reached.
    if (c->ExtensioOrigen == ExtensioSelNod) {
        const std::string nn = std::string(c->ArrelOrigen) + ".nod", na = std::string(c->ArrelArcs) + ".arc";
        e->fnod_origen.reset(ObreFitxer(nn.c_str(), "rb"));
        e->farc_origen.reset(e->fnod_origen ? ObreFitxer(na.c_str(), "rb") : nullptr);
        if (!e->farc_origen) {
            MostraMissatgeErrorId(3, e->fnod_origen ? na.c_str() : nn.c_str());
            return 1;
        }
    }
    return 0;
}

// Heights: the source's Z records, and the destination's values for its old objects. 0 done; 1 after the
// message.
int LlegeixAlcadesSel(EstatDesaSel *e)
{
    CONTEXT_SELECCIO *c = e->c;
    if (!c->es3D) return 0;
    const bool arcs = !e->punts;
    const std::string nom_origen = std::string(c->ArrelOrigen) + c->ExtensioOrigen;
    std::vector<REGISTRE_ARC> ra;
    if (arcs) {
        ra.resize(c->nElementsOrigen);
        for (uint32_t i = 0; i < c->nElementsOrigen; i++)
            DescodificaRegistreArc(&ra[i], reinterpret_cast<const uint8_t *>(e->geom.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i);
    }
    e->fz_origen.reset(ObreFitxer(nom_origen.c_str(), "rb"));
    if (!e->fz_origen) {
        MostraMissatgeErrorId(3, nom_origen.c_str());
        return 1;
    }
    e->z_origen = LlegeixRegistresZSel(e->fz_origen.get(), arcs ? ra.data() : nullptr, c->nElementsOrigen);
    if (e->z_origen.size() != c->nElementsOrigen) return 1;
    std::vector<ZSel> &zs = e->zs;
    zs.resize(e->punts ? e->punts_vells.size() : e->arcs_vells.size());
    if (e->afegeix && (e->cap_vell.flags & VEC_3D) && !zs.empty()) {
        std::vector<REGISTRE_Z> z_vells;
        FILE *fv = ObreFitxer(e->desti.c_str(), "rb");
        std::vector<REGISTRE_ARC> rv;
        for (const ArcSel &a : e->arcs_vells) rv.push_back(a.r);
        if (fv) z_vells = LlegeixRegistresZSel(fv, arcs ? rv.data() : nullptr, uint32_t(zs.size()));
        bool ok = fv && z_vells.size() == zs.size();
        for (size_t i = 0; ok && i < zs.size(); i++) ok = LlegeixZSel(fv, z_vells[i], arcs ? rv[i].N_VERTEXS : 1, &zs[i]);
        if (fv) fclose(fv);
        if (!ok) {
            MostraMissatgeErrorId(20, e->desti.c_str());
            return 1;
        }
    }
    return 0;
}

// An append keeps every object of the destination under its number, with its records, and numbers the new
// objects after them; the old objects are indexed for matching the selected ones.
void IniciaObjectesNousSel(EstatDesaSel *e)
{
    {
        std::vector<std::pair<double, uint32_t>> v;
        if (e->punts)
            for (uint32_t i = 0; i < e->punts_vells.size(); i++) v.emplace_back(e->punts_vells[i].x, i);
        else
            for (uint32_t i = 0; i < e->arcs_vells.size(); i++) v.emplace_back(e->arcs_vells[i].v[0].x, i);
        e->index.Construeix(std::move(v));
    }
    e->aparellat.assign(e->punts ? e->punts_vells.size() : e->arcs_vells.size(), false);
    e->punts_nous = e->punts_vells;
    e->arcs_nous = e->arcs_vells;
    for (size_t i = 0; i < e->arcs_nous.size(); i++) e->arcs_nous[i].nou = int32_t(i);
    for (const PUNT_2D &p : e->punts_nous) AmpliaEnvolupantSel(&e->env, p.x, p.y);
    e->seguent = uint32_t(e->aparellat.size());
    e->registres.resize(e->seguent);
    if (e->afegeix)
        for (uint32_t r = 0; r < e->taula_desti.n; r++) {
            std::string reg = RegistreTaulaSel(e->taula_desti, r);
            const int64_t v = LlegeixNombreSel(reg, e->id_origen);
            if (v >= 0 && uint64_t(v) < e->seguent) e->registres[size_t(v)].push_back(std::move(reg));
        }
}

// Source object id: a point (of a point or node source) in *p, else an arc in *a. 0 read; 1 after the
// message.
int LlegeixObjecteOrigenSel(EstatDesaSel *e, uint32_t id, PUNT_2D *p, ArcSel *a)
{
    CONTEXT_SELECCIO *c = e->c;
    if (e->punts && c->ExtensioOrigen == ExtensioSelPnt) {
        if (48 + 16ull * (uint64_t(id) + 1) > e->geom.size()) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        *p = PUNT_2D{SelF64(e->geom, 48 + 16ull * id), SelF64(e->geom, 56 + 16ull * id)};
    } else if (e->punts) {
        if (!DonaCoordenadesNodeNou(p, id, e->fnod_origen.get(), e->farc_origen.get())) {
            MostraMissatgeErrorId(62);
            return 1;
        }
    } else if (!LlegeixArcImatgeSel(e->geom, e->n_arcs_origen, id, a, 1)) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    return 0;
}

// A new object lies in the context's window (when it has one): points strictly inside, arcs whose envelope
// meets it within the tolerance.
bool DinsFinestraSel(const CONTEXT_SELECCIO *c, bool punts, const PUNT_2D &p, const ArcSel &a)
{
    if (c->finestra.MinX > c->finestra.MaxX) return true;
    const ENVOLUPANT &f = c->finestra;
    return punts ? (p.x > f.MinX && p.x < f.MaxX && p.y > f.MinY && p.y < f.MaxY)
                 : !(a.r.envolupant.MaxX < f.MinX - 1e-5 || a.r.envolupant.MinX > f.MaxX + 1e-5 ||
                     a.r.envolupant.MaxY < f.MinY - 1e-5 || a.r.envolupant.MinY > f.MaxY + 1e-5);
}

// The main loop over the selected objects from primer on: each new object read, matched with the
// destination's old ones (same geometry) or numbered after them, and its records added. 0 done; 1 after the
// message.
int RecorreSeleccioSel(EstatDesaSel *e, const SELECCIO_OBJECTES *seleccio, uint32_t primer)
{
    CONTEXT_SELECCIO *c = e->c;
    const bool punts = e->punts;
    int64_t id_anterior = -1, reg_anterior = -1;
    int64_t ultim_nou = -1; // the previous entry's object, -1 when the window left it out
    for (uint32_t l = primer; l < seleccio->nObjectes; l++) {
        const OBJECTE_SELECCIONAT &o = seleccio->llista[l];
        if (ComprovaEntradaSel(o, id_anterior, &reg_anterior, c->nElementsOrigen, e->taula_origen.n)) return 1;
        if (int64_t(o.IdGrafic) == id_anterior) {
            if (ultim_nou >= 0 && DesaRegistre(e, o.registre, uint32_t(ultim_nou))) return 1;
            continue;
        }
        id_anterior = o.IdGrafic;
        PUNT_2D p{};
        ArcSel a{};
        if (LlegeixObjecteOrigenSel(e, o.IdGrafic, &p, &a)) return 1;
        int32_t vell = -1;
        if (e->afegeix) {
            if (punts)
                vell = e->index.Cerca(p.x, [&](uint32_t i) { return !e->aparellat[i] && PuntsIguals(e->punts_vells[i], p); });
            else
                vell = e->index.Cerca(a.v[0].x, [&](uint32_t i) { return !e->aparellat[i] && ArcsIgualsSel(e->arcs_vells[i], a); });
        }
        ZSel z;
        if (c->es3D && !LlegeixZSel(e->fz_origen.get(), e->z_origen[o.IdGrafic], punts ? 1 : a.r.N_VERTEXS, &z)) return 1;
        if (vell >= 0) {
            e->aparellat[size_t(vell)] = true;
            ultim_nou = vell;
            if (c->es3D) e->zs[size_t(vell)] = std::move(z);
        } else {
            if (!DinsFinestraSel(c, punts, p, a)) {
                ultim_nou = -1;
                continue;
            }
            ultim_nou = e->seguent++;
            e->registres.emplace_back();
            if (c->es3D) e->zs.push_back(std::move(z));
            if (punts) {
                e->punts_nous.push_back(p);
                AmpliaEnvolupantSel(&e->env, p.x, p.y);
            } else {
                a.nou = int32_t(ultim_nou);
                a.origen = 1;
                e->arcs_nous.push_back(a);
            }
        }
        if (DesaRegistre(e, o.registre, uint32_t(ultim_nou))) return 1;
    }
    return 0;
}

// The point file, with its heights when the source has them. 0 done; 1 after the message.
int EscriuPuntsSel(EstatDesaSel *e, const CAPCALERA_VECTOR &cap_origen, FitxersSortida *sortida)
{
    const CONTEXT_SELECCIO *c = e->c;
    uint8_t flags = uint8_t((cap_origen.flags | VEC_DECIDIT_ESTRUCTURA) & (c->es3D ? 0xFF : ~VEC_3D));
    std::string b = FesCapcaleraSel("PNT", flags, e->env, uint32_t(e->punts_nous.size()));
    for (const PUNT_2D &p : e->punts_nous) {
        SelAfegeixF64(&b, p.x);
        SelAfegeixF64(&b, p.y);
    }
    if (c->es3D)
        return EscriuAmbSeccio3DSel(sortida, e->desti, b, e->zs, std::vector<uint32_t>(e->zs.size(), 1), 0, "PNTZ.TMP");
    sortida->Afegeix(e->desti, std::move(b));
    return 0;
}

} // namespace

int DesaVectorEstructuratFruitSeleccio(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *seleccio)
{
    if (!seleccio || !seleccio->llista || seleccio->nObjectes == 0) return 1;
    const char *dext = c->ExtensioDesti;
    // The trailing run of the last entry's group.
    uint32_t primer = seleccio->nObjectes;
    const int16_t grup = seleccio->llista[seleccio->nObjectes - 1].grup;
    while (primer > 0 && seleccio->llista[primer - 1].grup == grup) primer--;
    if (dext == ExtensioSelPol) return DesaPoligonsSeleccio(c, seleccio, primer);
    if (dext != ExtensioSelPnt && dext != ExtensioSelArc) {
        ErrorInternVecsele(__LINE__);
        return 1;
    }
    EstatDesaSel e;
    e.c = c;
    e.punts = dext == ExtensioSelPnt;
    if (PreparaDestiSel(&e) || LlegeixDestiVellSel(&e) || LlegeixGeometriaOrigenSel(&e) || LlegeixAlcadesSel(&e)) return 1;
    IniciaObjectesNousSel(&e);
    if (RecorreSeleccioSel(&e, seleccio, primer)) return 1;

    FitxersSortida sortida(e.desti);
    CAPCALERA_VECTOR cap_origen;
    {
        const std::string no = std::string(c->ExtensioOrigen == ExtensioSelNod ? c->ArrelArcs : c->ArrelOrigen) +
                               (c->ExtensioOrigen == ExtensioSelNod ? ".arc" : c->ExtensioOrigen);
        if (ComprovaCapcaleraSel(no.c_str(), c->ExtensioOrigen == ExtensioSelNod ? "arc" : c->ExtensioOrigen + 1, &cap_origen))
            return 1;
    }
    if (e.punts ? EscriuPuntsSel(&e, cap_origen, &sortida) : EscriuArcsINodesSel(&e, cap_origen, &sortida)) return 1;
    std::vector<std::string> registres;
    for (auto &v : e.registres)
        for (std::string &r : v) registres.push_back(std::move(r));
    sortida.Afegeix(e.nom_taula, FesTaulaSel(e.taula_origen, registres));
    if (DocumentaSeleccioAlCostat(c, !e.afegeix, e.env, &sortida)) return 1;
    return sortida.Escriu();
}
