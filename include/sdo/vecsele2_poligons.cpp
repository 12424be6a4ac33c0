// The polygons of a saved selection: the selected polygons written over the source's arc file with their
// sides and records, polygon 0 kept or rebuilt (vecsele2_poligon0.cpp), and an arc file of its own when the
// source's arcs do not outlive the save.
#include "sdo/vecsele2_intern.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "general/camins.h"
#include "general/missatge.h"
#include "metadata/docdvc.h"
#include "metadata/srhciclat.h"

namespace {

struct PoligonSel {
    REGISTRE_POLIGON r;
    std::vector<ENTRADA_LLISTA_ARCS> llista;
};

REGISTRE_POLIGON DescodificaPoligonSel(const std::string &b, size_t o)
{
    REGISTRE_POLIGON p;
    p.envolupant = ENVOLUPANT{SelF64(b, o), SelF64(b, o + 8), SelF64(b, o + 16), SelF64(b, o + 24)};
    p.N_ARCS = SelU32(b, o + 32);
    p.NArcsExterior = int32_t(SelU32(b, o + 36));
    p.N_POLIG = SelU32(b, o + 40);
    p.OffsetLlistaArcs = SelU32(b, o + 44);
    p.PERIMETRE = SelF64(b, o + 48);
    p.AREA = SelF64(b, o + 56);
    return p;
}

// The working state of a polygon save, passed to its steps.
struct EstatPoligonsSel {
    CONTEXT_SELECCIO *c = nullptr;
    std::string arrel, desti, nom_taula;
    bool afegeix = false;
    TaulaSel taula; // the source's
    CampSel id;
    // The source's arc, polygon and node file images; the arc records.
    std::string geom, topo, nod;
    uint32_t na = 0, np = 0;
    uint64_t inici_registres = 0; // of the polygon rows, after the sides
    std::vector<REGISTRE_ARC> arcs;
    uint8_t flags_origen = 0;
    int tipus = 0;
    bool fort = false;
    bool mante = false; // polygon 0 is kept as the source's own sides say, not rebuilt
    // The polygons saved (old ones first) and their records, 0 for polygon 0.
    std::vector<PoligonSel> pols;
    std::vector<std::vector<std::string>> registres_pol = std::vector<std::vector<std::string>>(1);
    std::vector<std::string> registres;
    std::vector<bool> de_capa; // arcs with a polygon on some side
    // Sides: two slots per arc, 2a for the side walked reversed, 2a + 1 for the other.
    std::vector<uint8_t> usat;
    std::vector<int32_t> costat;
    Poligon0Sel p0;
};

// Polygon k of a polygon file's image, with its arc list.
bool LlegeixPoligonImatgeSel(const EstatPoligonsSel *e, const std::string &b, uint32_t k, PoligonSel *p)
{
    const uint64_t o = MIDA_CAPCALERA_VECTOR + 8ull * e->na + 64ull * k;
    if (o + 64 > b.size()) return false;
    p->r = DescodificaPoligonSel(b, o);
    if (uint64_t(p->r.OffsetLlistaArcs) + 5ull * p->r.N_ARCS > b.size()) return false;
    p->llista.resize(p->r.N_ARCS);
    for (uint32_t q = 0; q < p->r.N_ARCS; q++) {
        DescodificaEntradaLlistaArcs(&p->llista[q], reinterpret_cast<const uint8_t *>(b.data()) + p->r.OffsetLlistaArcs + 5ull * q);
        if (p->llista[q].arc >= e->na) return false;
    }
    return true;
}

// The destination's names, the source's table, its polygon, arc and node files and the arc records, and how
// polygon 0 is made. 0 done; 1 after the message.
int PreparaPoligonsSel(EstatPoligonsSel *e)
{
    CONTEXT_SELECCIO *c = e->c;
    e->arrel = c->ArrelDesti;
    e->desti = e->arrel + ExtensioSelPol;
    e->nom_taula = e->arrel + "P.dbf";
    if ((c->opcions & SELECCIO_ESBORRA_DESTI) && AccesFitxer(e->desti.c_str(), 0) == 0) EsborraFitxersPol(e->desti.c_str());
    e->afegeix = AccesFitxer(e->desti.c_str(), 0) == 0 && AccesFitxer(e->nom_taula.c_str(), 0) == 0;
    if (CarregaTaulaOrigenSel(c, &e->taula, &e->id)) return 1;
    if (ObreFitxersOrigenSeleccio(c, "rb")) return 1;
    const bool llegit = LlegeixFitxerSencerSel(c->fGeometria, &e->geom) && LlegeixFitxerSencerSel(c->fTopologia, &e->topo);
    TancaFitxersOrigenSeleccio(c);
    const std::string nom_nod = std::string(c->ArrelArcs) + ".nod";
    if (!llegit || !LlegeixFitxerNomSel(nom_nod.c_str(), &e->nod)) {
        MostraMissatgeErrorId(llegit ? 3 : 62, nom_nod.c_str());
        return 1;
    }
    // The arc records; their vertices are read where the tracing walks.
    e->na = c->nArcs;
    e->np = c->nElementsOrigen;
    e->inici_registres = MIDA_CAPCALERA_VECTOR + 8ull * e->na;
    if (MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * e->na > e->geom.size() ||
        e->inici_registres + 64ull * e->np > e->topo.size()) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    e->arcs.resize(e->na);
    for (uint32_t a = 0; a < e->na; a++)
        DescodificaRegistreArc(&e->arcs[a], reinterpret_cast<const uint8_t *>(e->geom.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * a);
    e->flags_origen = uint8_t(e->topo[7]);
    e->tipus = ClassificaIndicadorsPol(e->flags_origen);
    e->fort = e->flags_origen & VEC_POL_INDEPENDENTS;
    e->mante = e->tipus == 2 || e->fort || (c->opcions & SELECCIO_MANTE_POLIGONS);
    return 0;
}

// An append keeps every polygon of the destination under its number with its records, and numbers the new
// ones after them. 0 done; 1 after the message.
int LlegeixPoligonsVellsSel(EstatPoligonsSel *e)
{
    if (!e->afegeix) return 0;
    CONTEXT_SELECCIO *c = e->c;
    TaulaSel taula_desti;
    std::string vell;
    char arc_desti[MAX_PATH], arc_origen[MAX_PATH];
    if (!CarregaTaulaSel(e->nom_taula.c_str(), &taula_desti) || !LlegeixFitxerNomSel(e->desti.c_str(), &vell) || vell.size() < 48) {
        MostraMissatgeErrorId(20, e->desti.c_str());
        return 1;
    }
    if (!EstructuraIgualSel(taula_desti.b, e->taula.b)) {
        MostraMissatgeErrorId(7461, e->arrel.c_str(), c->ArrelOrigen);
        return 1;
    }
    if (!*DonaArcSourceDePol(arc_desti, e->desti.c_str()) ||
        !DonaCamiAbsolut(arc_origen, (std::string(c->ArrelArcs) + ".arc").c_str()) || _stricmp(arc_desti, arc_origen) != 0) {
        MostraMissatgeErrorId(7462, e->arrel.c_str(), c->ArrelOrigen);
        return 1;
    }
    const int tipus_desti = ClassificaIndicadorsPol(uint8_t(vell[7]));
    e->mante = e->mante || tipus_desti == 1 || tipus_desti == 2;
    const uint32_t p_vells = SelU32(vell, 40);
    for (uint32_t k = 1; k < p_vells; k++) {
        PoligonSel p;
        if (!LlegeixPoligonImatgeSel(e, vell, k, &p)) {
            MostraMissatgeErrorId(20, e->desti.c_str());
            return 1;
        }
        e->pols.push_back(std::move(p));
    }
    e->registres_pol.resize(e->pols.size() + 1);
    for (uint32_t r = 0; r < taula_desti.n; r++) {
        std::string reg = RegistreTaulaSel(taula_desti, r);
        const int64_t v = LlegeixNombreSel(reg, e->id);
        if (v >= 1 && uint64_t(v) < e->registres_pol.size()) e->registres_pol[size_t(v)].push_back(std::move(reg));
    }
    MostraMissatgeInformacio(FormataMissatge(7466, e->desti.c_str()).c_str());
    return 0;
}

// The loop over the selected polygons from primer on: a selected polygon already there (same arc list) only
// adds records it lacks, a new one inside the window is numbered after the others. 0 done; 1 after the
// message.
int RecorrePoligonsSel(EstatPoligonsSel *e, const SELECCIO_OBJECTES *seleccio, uint32_t primer)
{
    const size_t n_vells = e->pols.size();
    std::vector<bool> aparellat(n_vells, false);
    IndexXSel index;
    {
        std::vector<std::pair<double, uint32_t>> v;
        for (uint32_t i = 0; i < n_vells; i++) v.emplace_back(e->pols[i].r.envolupant.MinX, i);
        index.Construeix(std::move(v));
    }
    auto PoligonsIguals = [](const PoligonSel &a, const PoligonSel &b) {
        return SonObjectesIguals(&a.r, &b.r, a.llista.data(), b.llista.data(), ExtensioSelPol) == 1;
    };
    // Arcs of the polygon layer: those with a polygon on some side.
    e->de_capa.assign(e->na, false);
    for (uint32_t a = 0; a < e->na; a++)
        e->de_capa[a] = int32_t(SelU32(e->topo, 48 + 8ull * a)) >= 0 || int32_t(SelU32(e->topo, 52 + 8ull * a)) >= 0;

    e->registres.assign(1, std::string());
    e->registres[0].assign(e->taula.mida, ' ');
    int64_t id_anterior = -1, reg_anterior = -1;
    int64_t ultim = -1; // the polygon (1 on) of the previous entry, -1 when none
    for (uint32_t l = primer; l < seleccio->nObjectes; l++) {
        const OBJECTE_SELECCIONAT &o = seleccio->llista[l];
        if (ComprovaEntradaSel(o, id_anterior, &reg_anterior, e->np, e->taula.n)) return 1;
        if (int64_t(o.IdGrafic) != id_anterior) {
            id_anterior = o.IdGrafic;
            ultim = -1;
            if (o.IdGrafic == 0) continue; // polygon 0 is never saved as a polygon of its own
            PoligonSel p;
            if (!LlegeixPoligonImatgeSel(e, e->topo, o.IdGrafic, &p)) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            const int32_t vell =
                index.Cerca(p.r.envolupant.MinX, [&](uint32_t i) { return !aparellat[i] && PoligonsIguals(e->pols[i], p); });
            if (vell >= 0) {
                aparellat[size_t(vell)] = true;
                ultim = vell + 1;
            } else {
                const ENVOLUPANT &f = e->c->finestra;
                if (f.MinX <= f.MaxX &&
                    (p.r.envolupant.MaxX < f.MinX - 1e-5 || p.r.envolupant.MinX > f.MaxX + 1e-5 ||
                     p.r.envolupant.MaxY < f.MinY - 1e-5 || p.r.envolupant.MinY > f.MaxY + 1e-5))
                    continue;
                e->pols.push_back(std::move(p));
                e->registres_pol.emplace_back();
                ultim = int64_t(e->pols.size());
            }
        }
        if (ultim < 0) continue;
        std::string reg = RegistreTaulaSel(e->taula, o.registre);
        if (!PosaNombreSel(&reg, e->id, uint64_t(ultim))) {
            MostraMissatgeErrorId(64, e->nom_taula.c_str());
            return 1;
        }
        std::vector<std::string> &v = e->registres_pol[size_t(ultim)];
        if (std::find(v.begin(), v.end(), reg) == v.end()) v.push_back(std::move(reg));
    }
    for (size_t k = 1; k < e->registres_pol.size(); k++)
        for (std::string &r : e->registres_pol[k]) e->registres.push_back(std::move(r));
    return 0;
}

// The sides the saved polygons use, and polygon 0: kept on the sides no saved polygon uses, or rebuilt over
// them (its marks, in a source whose rings carry them, from the polygons built over the selection's
// boundary) with its table record. 0 done; 1 after the message.
int FesPoligon0Sel(EstatPoligonsSel *e)
{
    const uint32_t na = e->na;
    e->usat.assign(2 * size_t(na), 0);
    e->costat.assign(2 * size_t(na), -1);
    for (size_t k = 0; k < e->pols.size(); k++)
        for (const ENTRADA_LLISTA_ARCS &x : e->pols[k].llista) {
            const size_t s = 2 * size_t(x.arc) + ((x.flags & LLISTA_ARC_INVERTIT) ? 0 : 1);
            e->usat[s] = 1;
            e->costat[s] = int32_t(k + 1);
        }
    if (e->mante) {
        e->p0.r.envolupant = EnvolupantBuitSel();
        PosaNombreSel(&e->registres[0], e->id, 0);
        for (uint32_t a = 0; a < na; a++)
            if (e->usat[2 * size_t(a)] != e->usat[2 * size_t(a) + 1])
                e->costat[2 * size_t(a) + (e->usat[2 * size_t(a)] ? 1 : 0)] = 0;
        return 0;
    }
    std::vector<ENTRADA_LLISTA_ARCS> referencia;
    const bool amb_marques = (e->flags_origen & VEC_ESTRUCTURAT) != 0;
    if (amb_marques) {
        std::vector<int16_t> desat(na, -1);
        for (const PoligonSel &p : e->pols)
            for (const ENTRADA_LLISTA_ARCS &x : p.llista) desat[x.arc] = x.flags;
        PoligonSel p0_origen;
        if (e->np > 0 && !LlegeixPoligonImatgeSel(e, e->topo, 0, &p0_origen)) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        if (PreparaLlistaPoligon0(e->c, e->geom, e->arcs, e->nod, p0_origen.llista, e->de_capa, e->usat, desat, &referencia))
            return 1;
    }
    if (ReconstrueixPoligonsSeleccio(e->geom, e->arcs, e->de_capa, &e->usat, e->nod, amb_marques, &e->p0,
                                     amb_marques ? &referencia : nullptr))
        return 1;
    for (const ENTRADA_LLISTA_ARCS &x : e->p0.llista) e->costat[2 * size_t(x.arc) + ((x.flags & LLISTA_ARC_INVERTIT) ? 0 : 1)] = 0;
    if (!EscriuRegistrePoligonSeleccio(e->c->TaulaOrigen, e->taula, e->p0, &e->registres[0])) {
        MostraMissatgeErrorId(64, e->nom_taula.c_str());
        return 1;
    }
    return 0;
}

// The polygon file: header, sides, rows, lists each on a multiple of 8; *env the layer's envelope. 0 done;
// 1 after the message.
int FesFitxerPoligonsSel(EstatPoligonsSel *e, std::string *b, ENVOLUPANT *env)
{
    const uint32_t files = uint32_t(e->pols.size() + 1);
    const uint64_t inici_llistes = e->inici_registres + 64ull * files;
    std::string llistes;
    std::vector<REGISTRE_POLIGON> rows;
    rows.push_back(e->p0.r);
    bool grups = false;
    *env = e->mante ? EnvolupantBuitSel() : e->p0.r.envolupant;
    auto EscriuLlista = [&](REGISTRE_POLIGON *r, const std::vector<ENTRADA_LLISTA_ARCS> &l) {
        r->OffsetLlistaArcs = uint32_t(inici_llistes + llistes.size());
        for (const ENTRADA_LLISTA_ARCS &x : l) {
            uint8_t buf[MIDA_ENTRADA_LLISTA_ARCS];
            CodificaEntradaLlistaArcs(buf, &x);
            llistes.append(reinterpret_cast<const char *>(buf), MIDA_ENTRADA_LLISTA_ARCS);
        }
        llistes.append((8 - llistes.size() % 8) % 8, '\0');
    };
    EscriuLlista(&rows[0], e->p0.llista);
    for (PoligonSel &p : e->pols) {
        uint32_t fins_exteriors = 0;
        for (const ENTRADA_LLISTA_ARCS &x : p.llista)
            if ((x.flags & LLISTA_ARC_EXTERIOR) && (x.flags & LLISTA_ARC_TANCA_ANELL)) fins_exteriors++;
        grups = grups || fins_exteriors > 1;
        if (e->mante) AmpliaEnvolupantSel(env, p.r.envolupant);
        EscriuLlista(&p.r, p.llista);
        rows.push_back(p.r);
    }
    if (inici_llistes + llistes.size() > UINT32_MAX) {
        MostraMissatgeErrorId(64, e->desti.c_str());
        return 1;
    }
    uint8_t flags = uint8_t(e->flags_origen | VEC_DECIDIT_ESTRUCTURA);
    if (e->tipus == 2 && !e->fort) flags = uint8_t((flags | VEC_POL_GRUPS) & ~VEC_ESTRUCTURAT);
    else if (!e->mante) {
        flags = uint8_t(grups ? flags | VEC_POL_GRUPS : flags & ~VEC_POL_GRUPS);
        flags = uint8_t(e->p0.exteriors ? flags | VEC_POL_0_AMB_EXTERIOR : flags & ~VEC_POL_0_AMB_EXTERIOR);
    }
    *b = FesCapcaleraSel("POL", flags, *env, files);
    for (uint32_t a = 0; a < e->na; a++) {
        const bool zeros = e->tipus == 2 && !e->fort;
        SelAfegeixU32(b, zeros ? 0 : uint32_t(e->costat[2 * size_t(a)]));
        SelAfegeixU32(b, zeros ? 0 : uint32_t(e->costat[2 * size_t(a) + 1]));
    }
    for (const REGISTRE_POLIGON &r : rows) {
        uint8_t buf[MIDA_REGISTRE_POLIGON];
        CodificaRegistrePoligon(buf, &r);
        b->append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_POLIGON);
    }
    *b += llistes;
    return 0;
}

// Arcs that do not outlive the save are copied to the destination's own arc file, which the saved polygons
// then name (same arc numbers): made under its own names in a working folder of the save, it takes the
// place of an older one with the polygons. 0 done; 1 after the message.
int CopiaArcsTemporalsSel(const EstatPoligonsSel *e, FitxersSortida *sortida)
{
    if (!(e->c->opcions & SELECCIO_ARCS_TEMPORALS)) return 0;
    std::string carpeta;
    if (!sortida->escriptura.CarpetaTreball(&carpeta)) {
        MostraMissatgeErrorId(51, (e->arrel + ".arc").c_str());
        return 1;
    }
    const size_t barra = e->arrel.find_last_of("\\/:");
    const std::string arc_treball = carpeta + e->arrel.substr(barra == std::string::npos ? 0 : barra + 1) + ".arc";
    if (CopiaFitxersArcNod(arc_treball.c_str(), (std::string(e->c->ArrelArcs) + ".arc").c_str(), 0) != 0) return 1;
    sortida->escriptura.SubstituiraContingut(carpeta);
    return 0;
}

// The arc file lists the polygon files built from it; a layer whose arcs do not outlive the save is not
// listed. 0 done; 1 failure.
int EnllacaPoligonsAArcsSel(const EstatPoligonsSel *e)
{
    const CONTEXT_SELECCIO *c = e->c;
    if (e->afegeix || (c->opcions & SELECCIO_ARCS_TEMPORALS)) return 0;
    const std::string arc = std::string(c->ArrelArcs) + ".arc", dva = std::string(c->ArrelArcs) + ".dva";
    if (DocumentadaAmbRELSel(c) ? AfegeixCiclatAArc(arc.c_str(), e->desti.c_str()) != 0
                                : AccesFitxer(dva.c_str(), 0) == 0 && ActualitzaEnllacDocArcs(c->ArrelArcs, e->desti.c_str()) != 0)
        return 1;
    return 0;
}

} // namespace

int DesaPoligonsSeleccio(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *seleccio, uint32_t primer)
{
    EstatPoligonsSel e;
    e.c = c;
    if (PreparaPoligonsSel(&e) || LlegeixPoligonsVellsSel(&e) || RecorrePoligonsSel(&e, seleccio, primer) || FesPoligon0Sel(&e))
        return 1;
    std::string b;
    ENVOLUPANT env;
    if (FesFitxerPoligonsSel(&e, &b, &env)) return 1;
    FitxersSortida sortida(e.desti);
    sortida.Afegeix(e.desti, std::move(b));
    sortida.Afegeix(e.nom_taula, FesTaulaSel(e.taula, e.registres));
    if (CopiaArcsTemporalsSel(&e, &sortida)) return 1;
    if (DocumentaSeleccioAlCostat(c, !e.afegeix, env, &sortida) || sortida.Escriu()) return 1;
    return EnllacaPoligonsAArcsSel(&e);
}
