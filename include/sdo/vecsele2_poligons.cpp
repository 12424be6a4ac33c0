// The polygons of a saved selection: the selected polygons written over the source's arc file with their
// sides and records, polygon 0 kept or rebuilt (vecsele2_poligon0.cpp), and an arc file of its own when the
// source's arcs do not outlive the save.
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

} // namespace

int DesaPoligonsSeleccio(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *seleccio, uint32_t primer)
{
    const std::string arrel = c->ArrelDesti, desti = arrel + ExtensioSelPol, nom_taula = arrel + "P.dbf";
    if ((c->opcions & SELECCIO_ESBORRA_DESTI) && AccesFitxer(desti.c_str(), 0) == 0) EsborraFitxersPol(desti.c_str());
    const bool afegeix = AccesFitxer(desti.c_str(), 0) == 0 && AccesFitxer(nom_taula.c_str(), 0) == 0;
    TaulaSel taula;
    const std::string nom_taula_origen = std::string(c->ArrelOrigen) + "P.dbf";
    if (!CarregaTaulaSel(nom_taula_origen.c_str(), &taula)) {
        MostraMissatgeErrorId(3, nom_taula_origen.c_str());
        return 1;
    }
    const CampSel id = CampIdGraficSel(c->TaulaOrigen);
    if (id.i < 0) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    if (ObreFitxersOrigenSeleccio(c, "rb")) return 1;
    std::string geom, topo, nod;
    const bool llegit = LlegeixFitxerSencerSel(c->fGeometria, &geom) && LlegeixFitxerSencerSel(c->fTopologia, &topo);
    TancaFitxersOrigenSeleccio(c);
    const std::string nom_nod = std::string(c->ArrelArcs) + ".nod";
    if (!llegit || !LlegeixFitxerNomSel(nom_nod.c_str(), &nod)) {
        MostraMissatgeErrorId(llegit ? 3 : 62, nom_nod.c_str());
        return 1;
    }
    // The arc records; their vertices are read where the tracing walks.
    const uint32_t na = c->nArcs, np = c->nElementsOrigen;
    const uint64_t inici_registres = MIDA_CAPCALERA_VECTOR + 8ull * na;
    if (MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * na > geom.size() || inici_registres + 64ull * np > topo.size()) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    std::vector<REGISTRE_ARC> arcs(na);
    for (uint32_t a = 0; a < na; a++)
        DescodificaRegistreArc(&arcs[a], reinterpret_cast<const uint8_t *>(geom.data()) + MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * a);
    const uint8_t flags_origen = uint8_t(topo[7]);
    const int tipus = ClassificaIndicadorsPol(flags_origen);
    const bool fort = flags_origen & VEC_POL_INDEPENDENTS;
    bool mante = tipus == 2 || fort || (c->opcions & SELECCIO_MANTE_POLIGONS);
    auto LlegeixPoligonImatge = [na](const std::string &b, uint32_t k, PoligonSel *p) {
        const uint64_t o = MIDA_CAPCALERA_VECTOR + 8ull * na + 64ull * k;
        if (o + 64 > b.size()) return false;
        p->r = DescodificaPoligonSel(b, o);
        if (uint64_t(p->r.OffsetLlistaArcs) + 5ull * p->r.N_ARCS > b.size()) return false;
        p->llista.resize(p->r.N_ARCS);
        for (uint32_t q = 0; q < p->r.N_ARCS; q++) {
            DescodificaEntradaLlistaArcs(&p->llista[q], reinterpret_cast<const uint8_t *>(b.data()) + p->r.OffsetLlistaArcs + 5ull * q);
            if (p->llista[q].arc >= na) return false;
        }
        return true;
    };
    // An append keeps every polygon of the destination under its number with its records, and numbers the
    // new ones after them; a selected polygon already there (same arc list) only adds records it lacks.
    std::vector<PoligonSel> pols;
    std::vector<std::vector<std::string>> registres_pol(1);
    if (afegeix) {
        TaulaSel taula_desti;
        std::string vell;
        char arc_desti[MAX_PATH], arc_origen[MAX_PATH];
        if (!CarregaTaulaSel(nom_taula.c_str(), &taula_desti) || !LlegeixFitxerNomSel(desti.c_str(), &vell) || vell.size() < 48) {
            MostraMissatgeErrorId(20, desti.c_str());
            return 1;
        }
        if (!EstructuraIgualSel(taula_desti.b, taula.b)) {
            MostraMissatgeErrorId(7461, arrel.c_str(), c->ArrelOrigen);
            return 1;
        }
        if (!*DonaArcSourceDePol(arc_desti, desti.c_str()) ||
            !DonaCamiAbsolut(arc_origen, (std::string(c->ArrelArcs) + ".arc").c_str()) || _stricmp(arc_desti, arc_origen) != 0) {
            MostraMissatgeErrorId(7462, arrel.c_str(), c->ArrelOrigen);
            return 1;
        }
        const int tipus_desti = ClassificaIndicadorsPol(uint8_t(vell[7]));
        mante = mante || tipus_desti == 1 || tipus_desti == 2;
        const uint32_t p_vells = SelU32(vell, 40);
        for (uint32_t k = 1; k < p_vells; k++) {
            PoligonSel p;
            if (!LlegeixPoligonImatge(vell, k, &p)) {
                MostraMissatgeErrorId(20, desti.c_str());
                return 1;
            }
            pols.push_back(std::move(p));
        }
        registres_pol.resize(pols.size() + 1);
        for (uint32_t r = 0; r < taula_desti.n; r++) {
            std::string reg = RegistreTaulaSel(taula_desti, r);
            const int64_t v = LlegeixNombreSel(reg, id);
            if (v >= 1 && uint64_t(v) < registres_pol.size()) registres_pol[size_t(v)].push_back(std::move(reg));
        }
        MostraMissatgeInformacio(FormataMissatge(7466, desti.c_str()).c_str());
    }
    const size_t n_vells = pols.size();
    std::vector<bool> aparellat(n_vells, false);
    IndexXSel index;
    {
        std::vector<std::pair<double, uint32_t>> v;
        for (uint32_t i = 0; i < n_vells; i++) v.emplace_back(pols[i].r.envolupant.MinX, i);
        index.Construeix(std::move(v));
    }
    auto PoligonsIguals = [](const PoligonSel &a, const PoligonSel &b) {
        return SonObjectesIguals(&a.r, &b.r, a.llista.data(), b.llista.data(), ExtensioSelPol) == 1;
    };
    // Arcs of the polygon layer: those with a polygon on some side.
    std::vector<bool> de_capa(na);
    for (uint32_t a = 0; a < na; a++)
        de_capa[a] = int32_t(SelU32(topo, 48 + 8ull * a)) >= 0 || int32_t(SelU32(topo, 52 + 8ull * a)) >= 0;

    std::vector<std::string> registres(1);
    registres[0].assign(taula.mida, ' ');
    int64_t id_anterior = -1, reg_anterior = -1;
    int64_t ultim = -1; // the polygon (1 on) of the previous entry, -1 when none
    for (uint32_t l = primer; l < seleccio->nObjectes; l++) {
        const OBJECTE_SELECCIONAT &o = seleccio->llista[l];
        if (ComprovaEntradaSel(o, id_anterior, &reg_anterior, np, taula.n)) return 1;
        if (int64_t(o.IdGrafic) != id_anterior) {
            id_anterior = o.IdGrafic;
            ultim = -1;
            if (o.IdGrafic == 0) continue; // polygon 0 is never saved as a polygon of its own
            PoligonSel p;
            if (!LlegeixPoligonImatge(topo, o.IdGrafic, &p)) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            const int32_t vell = index.Cerca(p.r.envolupant.MinX, [&](uint32_t i) { return !aparellat[i] && PoligonsIguals(pols[i], p); });
            if (vell >= 0) {
                aparellat[size_t(vell)] = true;
                ultim = vell + 1;
            } else {
                const ENVOLUPANT &f = c->finestra;
                if (f.MinX <= f.MaxX &&
                    (p.r.envolupant.MaxX < f.MinX - 1e-5 || p.r.envolupant.MinX > f.MaxX + 1e-5 ||
                     p.r.envolupant.MaxY < f.MinY - 1e-5 || p.r.envolupant.MinY > f.MaxY + 1e-5))
                    continue;
                pols.push_back(std::move(p));
                registres_pol.emplace_back();
                ultim = int64_t(pols.size());
            }
        }
        if (ultim < 0) continue;
        std::string reg = RegistreTaulaSel(taula, o.registre);
        if (!PosaNombreSel(&reg, id, uint64_t(ultim))) {
            MostraMissatgeErrorId(64, nom_taula.c_str());
            return 1;
        }
        std::vector<std::string> &v = registres_pol[size_t(ultim)];
        if (std::find(v.begin(), v.end(), reg) == v.end()) v.push_back(std::move(reg));
    }
    for (size_t k = 1; k < registres_pol.size(); k++)
        for (std::string &r : registres_pol[k]) registres.push_back(std::move(r));
    // Sides: two slots per arc, 2a for the side walked reversed, 2a + 1 for the other.
    std::vector<uint8_t> usat(2 * size_t(na), 0);
    std::vector<int32_t> costat(2 * size_t(na), -1);
    for (size_t k = 0; k < pols.size(); k++)
        for (const ENTRADA_LLISTA_ARCS &e : pols[k].llista) {
            const size_t s = 2 * size_t(e.arc) + ((e.flags & LLISTA_ARC_INVERTIT) ? 0 : 1);
            usat[s] = 1;
            costat[s] = int32_t(k + 1);
        }
    Poligon0Sel p0;
    if (mante) {
        p0.r.envolupant = EnvolupantBuitSel();
        PosaNombreSel(&registres[0], id, 0);
        for (uint32_t a = 0; a < na; a++)
            if (usat[2 * size_t(a)] != usat[2 * size_t(a) + 1]) costat[2 * size_t(a) + (usat[2 * size_t(a)] ? 1 : 0)] = 0;
    } else {
        // Ring-flag mode (a source whose rings carry their marks): polygon 0's marks come from the polygons
        // built over the selection's boundary.
        std::vector<ENTRADA_LLISTA_ARCS> referencia;
        const bool amb_marques = (flags_origen & VEC_ESTRUCTURAT) != 0;
        if (amb_marques) {
            std::vector<int16_t> desat(na, -1);
            for (const PoligonSel &p : pols)
                for (const ENTRADA_LLISTA_ARCS &e : p.llista) desat[e.arc] = e.flags;
            PoligonSel p0_origen;
            if (np > 0 && !LlegeixPoligonImatge(topo, 0, &p0_origen)) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            if (PreparaLlistaPoligon0(c, geom, arcs, nod, p0_origen.llista, de_capa, usat, desat, &referencia)) return 1;
        }
        if (ReconstrueixPoligonsSeleccio(geom, arcs, de_capa, &usat, nod, amb_marques, &p0, amb_marques ? &referencia : nullptr)) return 1;
        for (const ENTRADA_LLISTA_ARCS &e : p0.llista) costat[2 * size_t(e.arc) + ((e.flags & LLISTA_ARC_INVERTIT) ? 0 : 1)] = 0;
        if (!EscriuRegistrePoligonSeleccio(c->TaulaOrigen, taula, p0, &registres[0])) {
            MostraMissatgeErrorId(64, nom_taula.c_str());
            return 1;
        }
    }
    // The file: header, sides, rows, lists each on a multiple of 8.
    const uint32_t files = uint32_t(pols.size() + 1);
    const uint64_t inici_llistes = inici_registres + 64ull * files;
    std::string llistes;
    std::vector<REGISTRE_POLIGON> rows;
    rows.push_back(p0.r);
    bool grups = false;
    ENVOLUPANT env = mante ? EnvolupantBuitSel() : p0.r.envolupant;
    auto EscriuLlista = [&](REGISTRE_POLIGON *r, const std::vector<ENTRADA_LLISTA_ARCS> &l) {
        r->OffsetLlistaArcs = uint32_t(inici_llistes + llistes.size());
        for (const ENTRADA_LLISTA_ARCS &e : l) {
            uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
            CodificaEntradaLlistaArcs(b, &e);
            llistes.append(reinterpret_cast<const char *>(b), MIDA_ENTRADA_LLISTA_ARCS);
        }
        llistes.append((8 - llistes.size() % 8) % 8, '\0');
    };
    EscriuLlista(&rows[0], p0.llista);
    for (PoligonSel &p : pols) {
        uint32_t fins_exteriors = 0;
        for (const ENTRADA_LLISTA_ARCS &e : p.llista)
            if ((e.flags & LLISTA_ARC_EXTERIOR) && (e.flags & LLISTA_ARC_TANCA_ANELL)) fins_exteriors++;
        grups = grups || fins_exteriors > 1;
        if (mante) AmpliaEnvolupantSel(&env, p.r.envolupant);
        EscriuLlista(&p.r, p.llista);
        rows.push_back(p.r);
    }
    if (inici_llistes + llistes.size() > UINT32_MAX) {
        MostraMissatgeErrorId(64, desti.c_str());
        return 1;
    }
    uint8_t flags = uint8_t(flags_origen | VEC_DECIDIT_ESTRUCTURA);
    if (tipus == 2 && !fort) flags = uint8_t((flags | VEC_POL_GRUPS) & ~VEC_ESTRUCTURAT);
    else if (!mante) {
        flags = uint8_t(grups ? flags | VEC_POL_GRUPS : flags & ~VEC_POL_GRUPS);
        flags = uint8_t(p0.exteriors ? flags | VEC_POL_0_AMB_EXTERIOR : flags & ~VEC_POL_0_AMB_EXTERIOR);
    }
    std::string b = FesCapcaleraSel("POL", flags, env, files);
    for (uint32_t a = 0; a < na; a++) {
        const bool zeros = tipus == 2 && !fort;
        SelAfegeixU32(&b, zeros ? 0 : uint32_t(costat[2 * size_t(a)]));
        SelAfegeixU32(&b, zeros ? 0 : uint32_t(costat[2 * size_t(a) + 1]));
    }
    for (const REGISTRE_POLIGON &r : rows) {
        uint8_t buf[MIDA_REGISTRE_POLIGON];
        CodificaRegistrePoligon(buf, &r);
        b.append(reinterpret_cast<const char *>(buf), MIDA_REGISTRE_POLIGON);
    }
    b += llistes;
    FitxersSortida sortida(desti);
    sortida.Afegeix(desti, std::move(b));
    sortida.Afegeix(nom_taula, FesTaulaSel(taula, registres));
    // Arcs that do not outlive the save are copied to the destination's own arc file, which the saved
    // polygons then name (same arc numbers): made under its own names in a working folder of the save, it
    // takes the place of an older one with the polygons.
    if (c->opcions & SELECCIO_ARCS_TEMPORALS) {
        std::string carpeta;
        if (!sortida.escriptura.CarpetaTreball(&carpeta)) {
            MostraMissatgeErrorId(51, (arrel + ".arc").c_str());
            return 1;
        }
        const size_t barra = arrel.find_last_of("\\/:");
        const std::string arc_treball = carpeta + arrel.substr(barra == std::string::npos ? 0 : barra + 1) + ".arc";
        if (CopiaFitxersArcNod(arc_treball.c_str(), (std::string(c->ArrelArcs) + ".arc").c_str(), 0) != 0) return 1;
        sortida.escriptura.SubstituiraContingut(carpeta);
    }
    if (DocumentaSeleccioAlCostat(c, !afegeix, env, &sortida) || sortida.Escriu()) return 1;
    // The arc file lists the polygon files built from it; a layer whose arcs do not outlive the save is not
    // listed.
    if (!afegeix && !(c->opcions & SELECCIO_ARCS_TEMPORALS)) {
        const std::string arc = std::string(c->ArrelArcs) + ".arc", dva = std::string(c->ArrelArcs) + ".dva";
        if (DocumentadaAmbRELSel(c) ? AfegeixCiclatAArc(arc.c_str(), desti.c_str()) != 0
                                 : AccesFitxer(dva.c_str(), 0) == 0 && ActualitzaEnllacDocArcs(c->ArrelArcs, desti.c_str()) != 0)
            return 1;
    }
    return 0;
}
