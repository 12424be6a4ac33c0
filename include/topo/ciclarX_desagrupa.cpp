// Ungrouping: the parts of grouped polygons as polygons of their own.
#include "topo/desagrupa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "geometry/mesurpla.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "refsys/transf_sr.h"
#include "topo/GiraArc.h"
#include "topo/anells_llegits.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_topologia.h"
#include "vector/TopDBF.h"

namespace {

struct RecursosDesagrupa {
    ESTRUCTURA_TOPOLOGICA e{};
    bool e_llegida = false;
    METADADES_CAPA *md = nullptr, *copia = nullptr;
    FILE *fpol = nullptr, *farc = nullptr, *fnou = nullptr;
    INDEX_ID_GRAFIC *index = nullptr;
    BDXP *nova = nullptr;
    AnellsLlegits anells;
    BDXP *origen = nullptr;
    ~RecursosDesagrupa()
    {
        if (e_llegida) AlliberaEstructuraTopologica(&e);
        if (fpol) fclose(fpol);
        if (farc) fclose(farc);
        if (fnou) fclose(fnou);
        if (origen) TancaFitxerBDXP(origen, -1);
        free(index);
        if (nova) TancaIAlliberaBDXP(nova);
        if (copia) AlliberaMetadades(copia);
        if (md) AlliberaMetadades(md);
    }
};

// One part: an outer ring and its holes, as ring indices of the polygon and their entries.
struct PartDesagrupa {
    std::vector<uint32_t> anells;
    std::vector<ENTRADA_LLISTA_ARCS> entrades;
};

// The text of a number right-aligned in the cell; a number wider than the cell is refused.
bool PosaCellaDesagrupa(char *registre, const CAMP_BDXP &camp, const std::string &text)
{
    if (text.size() > camp.BytesPerCamp) return false;
    memcpy(registre + camp.BytesAcumulats, text.data(), text.size());
    return true;
}

// The name of the added field: the identifier's, its end overwritten by "_" and a number so that it fits
// ten characters, the number the field's index first, then 1, 2 ... while the name is taken.
std::string NomCampOrigenDesagrupa(const BDXP *t, uint32_t index)
{
    const std::string base = t->Camp[t->IdGrafic].NomCamp;
    for (uint32_t n = index, pas = 0;; n = ++pas) {
        const std::string sufix = "_" + std::to_string(n);
        std::string nom = base.substr(0, std::min(base.size(), 10 - std::min<size_t>(10, sufix.size()))) + sufix;
        bool pres = false;
        for (uint32_t i = 0; i < index && !pres; i++) pres = _stricmp(t->Camp[i].NomCamp, nom.c_str()) == 0;
        if (!pres) return nom;
    }
}

// What the steps of one ungrouping share: the request, the files and tables open, the numbers of the new
// polygons, the sides being renumbered and the position in the new polygon file.
struct EstatDesagrupa {
    uint8_t afegeix_origen = 0;
    const TRANSFORMACIO_COORD *t = nullptr;
    std::string pol_o, base_d, pol_d, dbf_d, dbf_o, nom_afegit;
    char arcs[MAX_PATH] = "";
    RecursosDesagrupa r;
    CAPCALERA_VECTOR cap{};
    BDXP *o = nullptr; // the source table (owned by the metadata)
    BDXP *d = nullptr; // the new table
    uint32_t c_nv = 0, c_per = 0, c_pere = 0, c_area = 0, c_areae = 0, c_narcs = 0, c_npolig = 0;
    uint32_t np_o = 0, na = 0, np_d = 1, nc = 0;
    // Per source polygon: its first new number and how many parts it makes.
    std::vector<uint32_t> primer, n_parts;
    std::vector<COSTATS_ARC> vells, nous;
    uint64_t posicio = 0;
    std::vector<REGISTRE_POLIGON> registres;
    std::vector<char> vell, nou;
    std::vector<uint8_t> llista;
    std::vector<PUNT_2D> punts;
    std::vector<uint32_t> n_punts;
    uint32_t escrits = 0;
};

// The source layer: its structure, documentation, files and header.
int ObreOrigenDesagrupa(EstatDesagrupa &t)
{
    RecursosDesagrupa &r = t.r;
    if (EsMateixFitxer(t.pol_o.c_str(), t.pol_d.c_str(), 0, nullptr) == 1) {
        MostraMissatgeErrorId(88, t.pol_o.c_str(), t.pol_d.c_str());
        return 1;
    }
    DonaArcSourceDePol(t.arcs, t.pol_o.c_str());
    if (!t.arcs[0]) return 1;
    if (ObreILlegeixEstructuraTopologica(t.pol_o.c_str(), nullptr, t.arcs, nullptr, nullptr, &r.e) != 0) return 1;
    r.e_llegida = true;
    if (LlegeixMetadades(t.pol_o.c_str(), &r.md, nullptr, 0) & MD_ERROR || !r.md) return 1;
    if (!(r.copia = CopiaMetadades(r.md, COPIA_MD_DESVINCULA_PARE))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (!(r.fpol = ObreFitxer(t.pol_o.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, t.pol_o.c_str());
        return 1;
    }
    if (!(r.farc = ObreFitxer(t.arcs, "rb"))) {
        MostraMissatgeErrorId(3, t.arcs);
        return 1;
    }
    if (!LlegeixCapcaleraTopologia(r.fpol, ".pol", &t.cap)) return 1;
    return 0;
}

// The source table: a DBF with an identifier field, and its standard fields; opened and indexed.
int ObreTaulaOrigenDesagrupa(EstatDesagrupa &t)
{
    RecursosDesagrupa &r = t.r;
    if (r.md->taula.TipusBD != BD_DBF || !r.md->taula.descriptor) return 1;
    BDXP *o = static_cast<BDXP *>(r.md->taula.descriptor);
    if (o->IdGrafic >= o->ncamps) return 1;
    if (DonaIndexsCampsPoligons(&r.md->taula, &t.c_nv, &t.c_per, &t.c_pere, &t.c_area, &t.c_areae, &t.c_narcs, &t.c_npolig))
        return 1;
    if (!t.t) t.c_pere = t.c_areae = o->ncamps;
    snprintf(o->ModeLectura, sizeof o->ModeLectura, "%s", "rb");
    o->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(o, -1) != 0) {
        MostraMissatgeErrorId(3, o->NomFitxer);
        return 1;
    }
    r.origen = t.o = o;
    t.dbf_o = o->NomFitxer;
    t.np_o = r.e.NPoligons;
    t.na = r.e.NArcs;
    r.index = CreaIndexIdGrafic_BDXP(o, t.np_o);
    return r.index ? 0 : 1;
}

// Polygon p's rings read into the shared buffers.
int LlegeixAnellsDesagrupa(EstatDesagrupa &t, uint32_t p)
{
    RecursosDesagrupa &r = t.r;
    r.anells.n_anells = 0;
    return r.anells.Llegeix(r.fpol, r.farc, r.e.Arcs, nullptr, r.e.Poligons, p, true) ? 1 : 0;
}

// The rings of every polygon: how many parts each makes, and where its new numbers start.
int ComptaPartsDesagrupa(EstatDesagrupa &t)
{
    RecursosDesagrupa &r = t.r;
    t.primer.assign(t.np_o + 1, 0);
    t.n_parts.assign(t.np_o, 0);
    t.np_d = 1;
    for (uint32_t p = 1; p < t.np_o; p++) {
        t.primer[p] = t.np_d;
        if (!r.e.Poligons[p].N_ARCS) continue;
        if (LlegeixAnellsDesagrupa(t, p)) return 1;
        for (uint32_t a = 0; a < r.anells.n_anells; a++) t.n_parts[p] += r.anells.indicadors[a].exterior ? 1 : 0;
        t.np_d += t.n_parts[p];
    }
    return 0;
}

// The new table: every field of the source, the identifier widened to the largest new number, and the
// source number last when asked; created empty and opened for writing.
int CreaTaulaNovaDesagrupa(EstatDesagrupa &t)
{
    RecursosDesagrupa &r = t.r;
    BDXP *o = t.o;
    const uint32_t nc = t.nc = o->ncamps;
    if (!(r.nova = CreaBDXP(0)) || CopiaBDXP(r.nova, o) != 0) return 1;
    BDXP *d = r.nova;
    if (t.afegeix_origen) {
        BDXP *amb = CreaBDXP(nc + 1);
        if (!amb) return 1;
        for (uint32_t i = 0; i < nc; i++)
            if (CopiaCampBDXP(&amb->Camp[i], &o->Camp[i]) != 0) {
                TancaIAlliberaBDXP(amb);
                return 1;
            }
        if (CopiaCampBDXP(&amb->Camp[nc], &o->Camp[o->IdGrafic]) != 0) {
            TancaIAlliberaBDXP(amb);
            return 1;
        }
        amb->IdGrafic = o->IdGrafic;
        amb->CharSet = o->CharSet;
        t.nom_afegit = NomCampOrigenDesagrupa(amb, nc);
        CAMP_BDXP &c = amb->Camp[nc];
        CopiaCadenaAcotada(c.NomCamp, t.nom_afegit.c_str(), sizeof c.NomCamp);
        CopiaCadenaAcotada(c.NomCampClassic, t.nom_afegit.c_str(), sizeof c.NomCampClassic);
        TancaIAlliberaBDXP(d);
        r.nova = d = amb;
    }
    t.d = d;
    const uint32_t amplada = uint32_t(snprintf(nullptr, 0, "%u", t.np_d - 1));
    if (amplada > d->Camp[d->IdGrafic].BytesPerCamp) d->Camp[d->IdGrafic].BytesPerCamp = amplada;
    d->nRegistres = 0;
    snprintf(d->ModeLectura, sizeof d->ModeLectura, "%s", "wb");
    if (CreaDBFDeBDXP(d, t.dbf_d.c_str(), 0) != 1) {
        MostraMissatgeErrorId(20, t.dbf_d.c_str());
        return 1;
    }
    snprintf(d->ModeLectura, sizeof d->ModeLectura, "%s", "r+b");
    d->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(d, -1) != 0 || PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre) != 0) {
        MostraMissatgeErrorId(20, t.dbf_d.c_str());
        return 1;
    }
    return 0;
}

// The sides of every arc, each polygon named by its first part (the other parts' sides follow as they are
// written); then the new polygon file, positioned after its records.
int PreparaPoligonsNousDesagrupa(EstatDesagrupa &t)
{
    RecursosDesagrupa &r = t.r;
    const uint32_t na = t.na;
    if (fseek(r.fpol, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) return 1;
    COSTATS_ARC *costats_llegits = LlegeixCostatsArcsPol(r.fpol, na, t.pol_o.c_str(), true);
    if (!costats_llegits) return 1;
    t.vells.assign(costats_llegits, costats_llegits + na);
    free(costats_llegits);
    t.nous.assign(na, COSTATS_ARC{});
    auto Primer = [&](int32_t v) { return v <= 0 || uint32_t(v) >= t.np_o ? v : int32_t(t.primer[uint32_t(v)]); };
    for (uint32_t a = 0; a < na; a++) t.nous[a] = COSTATS_ARC{Primer(t.vells[a].PolEsquerre), Primer(t.vells[a].PolDret)};

    if (!(r.fnou = ObreFitxer(t.pol_d.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, t.pol_d.c_str());
        return 1;
    }
    t.posicio = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * na + uint64_t(MIDA_REGISTRE_POLIGON) * t.np_d;
    if (t.posicio > UINT32_MAX || fseek(r.fnou, long(t.posicio), SEEK_SET) != 0) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    t.registres.reserve(t.np_d);
    t.vell.assign(t.o->BytesPerRegistre + 1, 0);
    t.nou.assign(t.d->BytesPerRegistre + 100, 0);
    return 0;
}

// Each list starts on a multiple of 8, the gap zero, as every reader of the format expects.
bool EscriuEntradesDesagrupa(EstatDesagrupa &t, const std::vector<ENTRADA_LLISTA_ARCS> &ee)
{
    const size_t n = ee.size() * MIDA_ENTRADA_LLISTA_ARCS;
    std::vector<uint8_t> b(n + (8 - n % 8) % 8, 0);
    for (size_t i = 0; i < ee.size(); i++) CodificaEntradaLlistaArcs(&b[i * MIDA_ENTRADA_LLISTA_ARCS], &ee[i]);
    if (t.posicio + b.size() > UINT32_MAX) {
        MostraMissatgeErrorId(24);
        return false;
    }
    if (!EscriuTotFitxer(t.r.fnou, b.data(), b.size())) return false;
    t.posicio += b.size();
    return true;
}

// The records of source polygon p, each rewritten by `omple`.
template <class F> bool CopiaRegistresDesagrupa(EstatDesagrupa &t, uint32_t p, F omple)
{
    BDXP *o = t.o, *d = t.d;
    std::vector<char> &vell = t.vell, &nou = t.nou;
    const INDEX_ID_GRAFIC &ix = t.r.index[p];
    for (uint32_t k = 0; k < ix.NRegistresId; k++) {
        if (PosicionaFitxerBDXP(o, uint64_t(ix.OffsetPrimerRegistre) + uint64_t(k) * o->BytesPerRegistre) != 0 ||
            LlegeixFitxerBDXP(o, vell.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
            MostraMissatgeErrorId(20, t.dbf_o.c_str());
            return false;
        }
        // Every cell to its place in the new layout; the identifier's width may have grown.
        memset(nou.data(), ' ', nou.size());
        nou[0] = vell[0];
        for (uint32_t i = 0; i < t.nc; i++) {
            const CAMP_BDXP &a = o->Camp[i], &b = d->Camp[i];
            if (i == o->IdGrafic) continue;
            memcpy(&nou[b.BytesAcumulats], &vell[a.BytesAcumulats], a.BytesPerCamp);
        }
        if (!omple(nou.data())) {
            MostraMissatgeErrorId(40, t.dbf_d.c_str());
            return false;
        }
        if (EscriuFitxerBDXP(d, nou.data(), d->BytesPerRegistre) != d->BytesPerRegistre) {
            MostraMissatgeErrorId(40, t.dbf_d.c_str());
            return false;
        }
        t.escrits++;
    }
    return true;
}

std::string EnterDesagrupa(const EstatDesagrupa &t, uint32_t camp, uint64_t v)
{
    return FormataText("%*llu", int(t.d->Camp[camp].BytesPerCamp), (unsigned long long)v);
}

std::string RealDesagrupa(const EstatDesagrupa &t, uint32_t camp, double v)
{
    return FormataText("%*.*f", int(t.d->Camp[camp].BytesPerCamp), int(t.d->Camp[camp].decimals), v);
}

// The list of polygon p, read and checked against the arc count (empty for a polygon without one).
int LlegeixEntradesDesagrupa(EstatDesagrupa &t, uint32_t p, bool sense_llista, std::vector<ENTRADA_LLISTA_ARCS> &entrades)
{
    const REGISTRE_POLIGON &rp = t.r.e.Poligons[p];
    entrades.assign(rp.N_ARCS, ENTRADA_LLISTA_ARCS{});
    if (!rp.N_ARCS || sense_llista) return 0;
    t.llista.resize(size_t(rp.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS);
    if (fseek(t.r.fpol, long(rp.OffsetLlistaArcs), SEEK_SET) != 0 ||
        fread(t.llista.data(), 1, t.llista.size(), t.r.fpol) != t.llista.size()) {
        MostraMissatgeErrorId(101);
        return 1;
    }
    for (uint32_t i = 0; i < rp.N_ARCS; i++) {
        DescodificaEntradaLlistaArcs(&entrades[i], &t.llista[size_t(i) * MIDA_ENTRADA_LLISTA_ARCS]);
        if (entrades[i].arc >= t.na) {
            MostraMissatgeErrorId(101);
            return 1;
        }
    }
    return 0;
}

// Polygon 0 as it was, its records numbered 0.
int EscriuUniversDesagrupa(EstatDesagrupa &t, bool sense_llista, const std::vector<ENTRADA_LLISTA_ARCS> &entrades)
{
    REGISTRE_POLIGON r0 = t.r.e.Poligons[0];
    r0.OffsetLlistaArcs = uint32_t(t.posicio);
    t.registres.push_back(r0);
    if (!sense_llista && !EscriuEntradesDesagrupa(t, entrades)) return 1;
    BDXP *d = t.d;
    const bool be = CopiaRegistresDesagrupa(
        t, 0, [&](char *reg) { return PosaCellaDesagrupa(reg, d->Camp[d->IdGrafic], EnterDesagrupa(t, d->IdGrafic, 0)); });
    return be ? 0 : 1;
}

// Part k of source polygon p (its rings' entries in `anells`, their vertices from `inici`): its record, its
// list, the sides of its arcs and its table records with their measures.
int EscriuPartDesagrupa(EstatDesagrupa &t, uint32_t p, size_t k, PartDesagrupa &pt,
                        const std::vector<std::vector<ENTRADA_LLISTA_ARCS>> &anells, const std::vector<uint64_t> &inici)
{
    RecursosDesagrupa &r = t.r;
    BDXP *d = t.d;
    const uint32_t nc = t.nc;
    const uint32_t g = t.primer[p] + uint32_t(k);
    uint32_t n_ext = 0;
    uint64_t n_vert = 0;
    t.punts.clear();
    t.n_punts.clear();
    double perimetre = 0;
    for (uint32_t a : pt.anells) {
        for (const ENTRADA_LLISTA_ARCS &en : anells[a]) {
            pt.entrades.push_back(en);
            if (en.flags & LLISTA_ARC_EXTERIOR) n_ext++;
            const uint32_t nv = r.e.Arcs[en.arc].N_VERTEXS;
            n_vert += (en.flags & LLISTA_ARC_TANCA_ANELL) ? nv : (nv ? nv - 1 : 0);
            // The arc's sides that named p name this part.
            if (k > 0) {
                if (t.vells[en.arc].PolEsquerre == int32_t(p)) t.nous[en.arc].PolEsquerre = int32_t(g);
                if (t.vells[en.arc].PolDret == int32_t(p)) t.nous[en.arc].PolDret = int32_t(g);
            }
        }
        t.punts.insert(t.punts.end(), r.anells.vertexs + inici[a], r.anells.vertexs + inici[a + 1]);
        t.n_punts.push_back(r.anells.n_vertexs[a]);
        for (uint64_t i = inici[a]; i + 1 < inici[a + 1]; i++)
            perimetre += std::hypot(r.anells.vertexs[i + 1].x - r.anells.vertexs[i].x, r.anells.vertexs[i + 1].y - r.anells.vertexs[i].y);
    }
    PUNT_2D *punts = t.punts.data();
    uint32_t *n_punts = t.n_punts.data();
    const uint32_t n_parts = uint32_t(t.n_punts.size());
    REGISTRE_POLIGON nr{};
    CalculaEnvolupantPuntsPerParts(punts, n_punts, n_parts, &nr.envolupant);
    nr.N_ARCS = uint32_t(pt.entrades.size());
    nr.NArcsExterior = int32_t(n_ext);
    nr.N_POLIG = uint32_t(pt.anells.size());
    nr.OffsetLlistaArcs = uint32_t(t.posicio);
    nr.PERIMETRE = perimetre;
    nr.AREA = AreaPoligonPla(punts, n_punts, n_parts);
    double pere = 0, areae = 0;
    if (t.t) {
        TransformaPuntsPerParts(t.t, punts, n_punts, n_parts);
        areae = std::fabs(AreaEllipsoidalPoligon(punts, n_punts, n_parts));
        pere = LongitudGeodesicaPerParts(punts, n_punts, n_parts);
    }
    t.registres.push_back(nr);
    if (!EscriuEntradesDesagrupa(t, pt.entrades)) return 1;
    const bool be = CopiaRegistresDesagrupa(t, p, [&](char *reg) {
        bool ok = PosaCellaDesagrupa(reg, d->Camp[d->IdGrafic], EnterDesagrupa(t, d->IdGrafic, g));
        if (t.c_nv < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[t.c_nv], EnterDesagrupa(t, t.c_nv, n_vert));
        if (t.c_per < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[t.c_per], RealDesagrupa(t, t.c_per, perimetre));
        if (t.c_area < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[t.c_area], RealDesagrupa(t, t.c_area, nr.AREA));
        if (t.c_pere < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[t.c_pere], RealDesagrupa(t, t.c_pere, pere));
        if (t.c_areae < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[t.c_areae], RealDesagrupa(t, t.c_areae, areae));
        if (t.c_narcs < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[t.c_narcs], EnterDesagrupa(t, t.c_narcs, nr.N_ARCS));
        if (t.c_npolig < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[t.c_npolig], EnterDesagrupa(t, t.c_npolig, nr.N_POLIG));
        if (t.afegeix_origen) ok = ok && PosaCellaDesagrupa(reg, d->Camp[nc], EnterDesagrupa(t, nc, p));
        return ok;
    });
    return be ? 0 : 1;
}

// Source polygon p split into its parts: each outer ring with the holes inside it.
int ParteixPoligonDesagrupa(EstatDesagrupa &t, uint32_t p, const std::vector<ENTRADA_LLISTA_ARCS> &entrades)
{
    RecursosDesagrupa &r = t.r;
    if (LlegeixAnellsDesagrupa(t, p)) return 1;
    // The entries of each ring, in list order; each outer ring with the holes inside it.
    std::vector<std::vector<ENTRADA_LLISTA_ARCS>> anells(1);
    for (const ENTRADA_LLISTA_ARCS &en : entrades) {
        anells.back().push_back(en);
        if (en.flags & LLISTA_ARC_TANCA_ANELL) anells.emplace_back();
    }
    anells.pop_back();
    if (anells.size() != r.anells.n_anells) return ErrorInternCiclarX(__LINE__);
    std::vector<uint64_t> inici(r.anells.n_anells + 1, 0);
    for (uint32_t a = 0; a < r.anells.n_anells; a++) inici[a + 1] = inici[a] + r.anells.n_vertexs[a];
    std::vector<PartDesagrupa> parts;
    std::vector<int32_t> part_de(r.anells.n_anells, -1);
    for (uint32_t a = 0; a < r.anells.n_anells; a++)
        if (r.anells.indicadors[a].exterior) {
            part_de[a] = int32_t(parts.size());
            parts.emplace_back();
            parts.back().anells.push_back(a);
        }
    if (parts.size() != t.n_parts[p] || parts.empty()) return ErrorInternCiclarX(__LINE__);
    for (uint32_t a = 0; a < r.anells.n_anells; a++) {
        if (r.anells.indicadors[a].exterior) continue;
        const int32_t ext = r.anells.indicadors[a].AnellExterior;
        // A hole in no outer ring stays with the first part, as it did with the polygon.
        const int32_t k = ext >= 0 && uint32_t(ext) < r.anells.n_anells && part_de[uint32_t(ext)] >= 0 ? part_de[uint32_t(ext)] : 0;
        parts[size_t(k)].anells.push_back(a);
    }
    for (size_t k = 0; k < parts.size(); k++)
        if (EscriuPartDesagrupa(t, p, k, parts[k], anells, inici)) return 1;
    return 0;
}

// The new table closed with its count; the new polygon file's header, sides and records written before its
// lists, and the file closed.
int TancaCapaNovaDesagrupa(EstatDesagrupa &t)
{
    RecursosDesagrupa &r = t.r;
    BDXP *d = t.d;
    const uint32_t na = t.na, np_d = t.np_d;
    const char fi = 0x1A;
    d->nRegistres = t.escrits;
    if (EscriuFitxerBDXP(d, &fi, 1) != 1 || DesaNRegistresBDXP(d) != 1) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    TancaFitxerBDXP(d, -1);

    CAPCALERA_VECTOR capd = t.cap;
    capd.flags = uint8_t(t.cap.flags & ~VEC_POL_GRUPS);
    capd.nElements = np_d;
    std::vector<uint8_t> cap_cos(uint64_t(MIDA_COSTATS_ARC) * na + uint64_t(MIDA_REGISTRE_POLIGON) * np_d);
    for (uint32_t a = 0; a < na; a++) CodificaCostatsArc(&cap_cos[size_t(a) * MIDA_COSTATS_ARC], &t.nous[a]);
    for (uint32_t q = 0; q < np_d; q++)
        CodificaRegistrePoligon(&cap_cos[size_t(MIDA_COSTATS_ARC) * na + size_t(q) * MIDA_REGISTRE_POLIGON], &t.registres[q]);
    if (EscriuCapcaleraVector(r.fnou, &capd) != 0 || !EscriuTotFitxer(r.fnou, cap_cos.data(), cap_cos.size())) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    const bool tancat = fclose(r.fnou) == 0;
    r.fnou = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    return 0;
}

// The documentation: the source's, with the new table and the shared arc file named absolutely; the arc
// file then lists the new layer.
int DocumentaDesagrupa(EstatDesagrupa &t)
{
    RecursosDesagrupa &r = t.r;
    BDXP *d = t.d;
    METADADES_CAPA *md = r.copia;
    char absolut[MAX_PATH] = "";
    DonaCamiAbsolut(absolut, t.arcs);
    snprintf(md->VisioGeneral.AspectesTecnics.ArcSource, sizeof md->VisioGeneral.AspectesTecnics.ArcSource, "%s", absolut);
    const uint8_t relacio = md->taula.TipusRelacio;
    AlliberaBD(&md->taula);
    CopiaCadenaAcotada(d->NomFitxer, t.dbf_d.c_str(), sizeof d->NomFitxer);
    InicialitzaBD(&md->taula, BD_DBF, d, relacio);
    r.nova = nullptr; // the metadata owns it now
    if (EscriuMetadades(t.pol_d.c_str(), md, 0) != 0) {
        MostraMissatgeErrorId(64);
        return 1;
    }
    if (AfegeixCiclatAArc(t.arcs, t.pol_d.c_str())) return 1;
    return 0;
}

} // namespace

int DesagrupaPoligons(const char *origen, const char *desti, uint8_t afegeix_origen, char **nom_camp,
                      const TRANSFORMACIO_COORD *t)
{
    if (!origen || !desti) return 1;
    EstatDesagrupa s;
    s.afegeix_origen = afegeix_origen;
    s.t = t;
    s.pol_o = NomSenseExtensio(origen) + ".pol";
    s.base_d = NomSenseExtensio(desti);
    s.pol_d = s.base_d + ".pol";
    s.dbf_d = s.base_d + "P.dbf";
    if (ObreOrigenDesagrupa(s) || ObreTaulaOrigenDesagrupa(s) || ComptaPartsDesagrupa(s) || CreaTaulaNovaDesagrupa(s) ||
        PreparaPoligonsNousDesagrupa(s))
        return 1;
    std::vector<ENTRADA_LLISTA_ARCS> entrades;
    for (uint32_t p = 0; p < s.np_o; p++) {
        const bool sense_llista = p == 0 && (s.cap.flags & VEC_POL_INDEPENDENTS);
        if (LlegeixEntradesDesagrupa(s, p, sense_llista, entrades)) return 1;
        if (p == 0) {
            if (EscriuUniversDesagrupa(s, sense_llista, entrades)) return 1;
            continue;
        }
        if (!s.r.e.Poligons[p].N_ARCS) continue;
        const int r = ParteixPoligonDesagrupa(s, p, entrades);
        if (r) return r;
    }
    if (s.registres.size() != s.np_d) return ErrorInternCiclarX(__LINE__);
    if (TancaCapaNovaDesagrupa(s) || DocumentaDesagrupa(s)) return 1;
    if (afegeix_origen && nom_camp) *nom_camp = strdup(s.nom_afegit.c_str());
    return 0;
}
