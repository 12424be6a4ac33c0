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
    PUNT_2D *vertexs = nullptr;
    uint32_t *n_vertexs = nullptr;
    INDICADOR_ANELL *indicadors = nullptr;
    uint32_t n_anells = 0, cap_v = 0, cap_a = 0;
    CAPACITAT_ANELLS capacitat{};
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
        AlliberaAnellsPoligon(&vertexs, &n_vertexs, nullptr, &indicadors, nullptr, &n_anells, &cap_v, &cap_a, &capacitat);
        if (copia) AlliberaMetadades(copia);
        if (md) AlliberaMetadades(md);
    }
};

// One part: an outer ring and its holes, as ring indices of the polygon and their entries.
struct PartDesagrupa {
    std::vector<uint32_t> anells;
    std::vector<ENTRADA_LLISTA_ARCS> entrades;
};

bool EscriuDesagrupa(FILE *f, const void *p, size_t n)
{
    if (fwrite(p, 1, n, f) == n) return true;
    MostraMissatgeErrorId(24);
    return false;
}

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

} // namespace

int DesagrupaPoligons(const char *origen, const char *desti, uint8_t afegeix_origen, char **nom_camp,
                      const TRANSFORMACIO_COORD *t)
{
    if (!origen || !desti) return 1;
    const std::string pol_o = NomSenseExtensio(origen) + ".pol", base_d = NomSenseExtensio(desti);
    const std::string pol_d = base_d + ".pol", dbf_d = base_d + "P.dbf";
    if (EsMateixFitxer(pol_o.c_str(), pol_d.c_str(), 0, nullptr) == 1) {
        MostraMissatgeErrorId(88, pol_o.c_str(), pol_d.c_str());
        return 1;
    }
    RecursosDesagrupa r;
    char arcs[MAX_PATH] = "";
    DonaArcSourceDePol(arcs, pol_o.c_str());
    if (!arcs[0]) return 1;
    if (ObreILlegeixEstructuraTopologica(pol_o.c_str(), nullptr, arcs, nullptr, nullptr, &r.e) != 0) return 1;
    r.e_llegida = true;
    if (LlegeixMetadades(pol_o.c_str(), &r.md, nullptr, 0) & MD_ERROR || !r.md) return 1;
    if (!(r.copia = CopiaMetadades(r.md, COPIA_MD_DESVINCULA_PARE))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (!(r.fpol = ObreFitxer(pol_o.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, pol_o.c_str());
        return 1;
    }
    if (!(r.farc = ObreFitxer(arcs, "rb"))) {
        MostraMissatgeErrorId(3, arcs);
        return 1;
    }
    CAPCALERA_VECTOR cap;
    if (!LlegeixCapcaleraTopologia(r.fpol, ".pol", &cap)) return 1;

    // The source table: a DBF with an identifier field, and its standard fields.
    if (r.md->taula.TipusBD != BD_DBF || !r.md->taula.descriptor) return 1;
    BDXP *o = static_cast<BDXP *>(r.md->taula.descriptor);
    if (o->IdGrafic >= o->ncamps) return 1;
    uint32_t c_nv, c_per, c_pere, c_area, c_areae, c_narcs, c_npolig;
    if (DonaIndexsCampsPoligons(&r.md->taula, &c_nv, &c_per, &c_pere, &c_area, &c_areae, &c_narcs, &c_npolig)) return 1;
    if (!t) c_pere = c_areae = o->ncamps;
    snprintf(o->ModeLectura, sizeof o->ModeLectura, "%s", "rb");
    o->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(o, -1) != 0) {
        MostraMissatgeErrorId(3, o->NomFitxer);
        return 1;
    }
    r.origen = o;
    const std::string dbf_o = o->NomFitxer;
    const uint32_t np_o = r.e.NPoligons, na = r.e.NArcs;
    {
        const CAMP_BDXP &ci = o->Camp[o->IdGrafic];
        if (!(r.index = CreaIndexIdGrafic_DBF(o->pfBD, np_o, o->nRegistres, o->OffsetPrimerRegistre, o->BytesPerRegistre,
                                              ci.BytesAcumulats, ci.BytesPerCamp)))
            return 1;
    }

    // The rings of every polygon: how many parts each makes, and where its new numbers start.
    std::vector<uint32_t> primer(np_o + 1, 0), n_parts(np_o, 0);
    uint32_t np_d = 1;
    for (uint32_t p = 1; p < np_o; p++) {
        primer[p] = np_d;
        if (!r.e.Poligons[p].N_ARCS) continue;
        r.n_anells = 0;
        if (LlegeixAnellsPoligon(&r.vertexs, &r.n_vertexs, &r.n_anells, nullptr, nullptr, &r.indicadors, nullptr, &r.cap_v,
                                 &r.cap_a, r.fpol, r.farc, r.e.Arcs, nullptr, r.e.Poligons, p, false, 0, &r.capacitat))
            return 1;
        for (uint32_t a = 0; a < r.n_anells; a++) n_parts[p] += r.indicadors[a].exterior ? 1 : 0;
        np_d += n_parts[p];
    }

    // The new table: every field of the source, the identifier widened to the largest new number, and the
    // source number last when asked.
    const uint32_t nc = o->ncamps;
    if (!(r.nova = CreaBDXP(0)) || CopiaBDXP(r.nova, o) != 0) return 1;
    BDXP *d = r.nova;
    std::string nom_afegit;
    if (afegeix_origen) {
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
        nom_afegit = NomCampOrigenDesagrupa(amb, nc);
        CAMP_BDXP &c = amb->Camp[nc];
        CopiaCadenaAcotada(c.NomCamp, nom_afegit.c_str(), sizeof c.NomCamp);
        CopiaCadenaAcotada(c.NomCampClassic, nom_afegit.c_str(), sizeof c.NomCampClassic);
        TancaIAlliberaBDXP(d);
        r.nova = d = amb;
    }
    const uint32_t amplada = uint32_t(snprintf(nullptr, 0, "%u", np_d - 1));
    if (amplada > d->Camp[d->IdGrafic].BytesPerCamp) d->Camp[d->IdGrafic].BytesPerCamp = amplada;
    d->nRegistres = 0;
    snprintf(d->ModeLectura, sizeof d->ModeLectura, "%s", "wb");
    if (CreaDBFDeBDXP(d, dbf_d.c_str(), 0) != 1) {
        MostraMissatgeErrorId(20, dbf_d.c_str());
        return 1;
    }
    snprintf(d->ModeLectura, sizeof d->ModeLectura, "%s", "r+b");
    d->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(d, -1) != 0 || PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre) != 0) {
        MostraMissatgeErrorId(20, dbf_d.c_str());
        return 1;
    }

    // The sides of every arc, renumbered below.
    if (fseek(r.fpol, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0) return 1;
    COSTATS_ARC *costats_llegits = LlegeixCostatsArcsPol(r.fpol, na, pol_o.c_str(), true);
    if (!costats_llegits) return 1;
    std::vector<COSTATS_ARC> vells(costats_llegits, costats_llegits + na);
    free(costats_llegits);
    std::vector<COSTATS_ARC> nous(na);
    auto Primer = [&](int32_t v) { return v <= 0 || uint32_t(v) >= np_o ? v : int32_t(primer[uint32_t(v)]); };
    for (uint32_t a = 0; a < na; a++) nous[a] = COSTATS_ARC{Primer(vells[a].PolEsquerre), Primer(vells[a].PolDret)};

    if (!(r.fnou = ObreFitxer(pol_d.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, pol_d.c_str());
        return 1;
    }
    uint64_t posicio = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * na + uint64_t(MIDA_REGISTRE_POLIGON) * np_d;
    if (posicio > UINT32_MAX || fseek(r.fnou, long(posicio), SEEK_SET) != 0) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    std::vector<REGISTRE_POLIGON> registres;
    registres.reserve(np_d);
    std::vector<char> vell(o->BytesPerRegistre + 1), nou(d->BytesPerRegistre + 100);
    std::vector<uint8_t> llista;
    std::vector<PUNT_2D> punts;
    std::vector<uint32_t> n_punts;
    uint32_t escrits = 0;

    // Each list starts on a multiple of 8, the gap zero, as every reader of the format expects.
    auto EscriuEntrades = [&](const std::vector<ENTRADA_LLISTA_ARCS> &ee) {
        const size_t n = ee.size() * MIDA_ENTRADA_LLISTA_ARCS;
        std::vector<uint8_t> b(n + (8 - n % 8) % 8, 0);
        for (size_t i = 0; i < ee.size(); i++) CodificaEntradaLlistaArcs(&b[i * MIDA_ENTRADA_LLISTA_ARCS], &ee[i]);
        if (posicio + b.size() > UINT32_MAX) {
            MostraMissatgeErrorId(24);
            return false;
        }
        if (!EscriuDesagrupa(r.fnou, b.data(), b.size())) return false;
        posicio += b.size();
        return true;
    };
    // The records of source polygon p, each rewritten by `omple`.
    auto CopiaRegistres = [&](uint32_t p, auto omple) {
        const INDEX_ID_GRAFIC &ix = r.index[p];
        for (uint32_t k = 0; k < ix.NRegistresId; k++) {
            if (PosicionaFitxerBDXP(o, uint64_t(ix.OffsetPrimerRegistre) + uint64_t(k) * o->BytesPerRegistre) != 0 ||
                LlegeixFitxerBDXP(o, vell.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
                MostraMissatgeErrorId(20, dbf_o.c_str());
                return false;
            }
            // Every cell to its place in the new layout; the identifier's width may have grown.
            memset(nou.data(), ' ', nou.size());
            nou[0] = vell[0];
            for (uint32_t i = 0; i < nc; i++) {
                const CAMP_BDXP &a = o->Camp[i], &b = d->Camp[i];
                if (i == o->IdGrafic) continue;
                memcpy(&nou[b.BytesAcumulats], &vell[a.BytesAcumulats], a.BytesPerCamp);
            }
            if (!omple(nou.data())) {
                MostraMissatgeErrorId(40, dbf_d.c_str());
                return false;
            }
            if (EscriuFitxerBDXP(d, nou.data(), d->BytesPerRegistre) != d->BytesPerRegistre) {
                MostraMissatgeErrorId(40, dbf_d.c_str());
                return false;
            }
            escrits++;
        }
        return true;
    };
    auto Enter = [&](uint32_t camp, uint64_t v) { return FormataText("%*llu", int(d->Camp[camp].BytesPerCamp), (unsigned long long)v); };
    auto Real = [&](uint32_t camp, double v) {
        return FormataText("%*.*f", int(d->Camp[camp].BytesPerCamp), int(d->Camp[camp].decimals), v);
    };

    for (uint32_t p = 0; p < np_o; p++) {
        const REGISTRE_POLIGON &rp = r.e.Poligons[p];
        std::vector<ENTRADA_LLISTA_ARCS> entrades(rp.N_ARCS);
        const bool sense_llista = p == 0 && (cap.flags & VEC_POL_INDEPENDENTS);
        if (rp.N_ARCS && !sense_llista) {
            llista.resize(size_t(rp.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS);
            if (fseek(r.fpol, long(rp.OffsetLlistaArcs), SEEK_SET) != 0 || fread(llista.data(), 1, llista.size(), r.fpol) != llista.size()) {
                MostraMissatgeErrorId(101);
                return 1;
            }
            for (uint32_t i = 0; i < rp.N_ARCS; i++) {
                DescodificaEntradaLlistaArcs(&entrades[i], &llista[size_t(i) * MIDA_ENTRADA_LLISTA_ARCS]);
                if (entrades[i].arc >= na) {
                    MostraMissatgeErrorId(101);
                    return 1;
                }
            }
        }
        if (p == 0) {
            REGISTRE_POLIGON r0 = rp;
            r0.OffsetLlistaArcs = uint32_t(posicio);
            registres.push_back(r0);
            if (!sense_llista && !EscriuEntrades(entrades)) return 1;
            const bool be = CopiaRegistres(0, [&](char *reg) {
                return PosaCellaDesagrupa(reg, d->Camp[d->IdGrafic], Enter(d->IdGrafic, 0));
            });
            if (!be) return 1;
            continue;
        }
        if (!rp.N_ARCS) continue;
        r.n_anells = 0;
        if (LlegeixAnellsPoligon(&r.vertexs, &r.n_vertexs, &r.n_anells, nullptr, nullptr, &r.indicadors, nullptr, &r.cap_v,
                                 &r.cap_a, r.fpol, r.farc, r.e.Arcs, nullptr, r.e.Poligons, p, false, 0, &r.capacitat))
            return 1;
        // The entries of each ring, in list order; each outer ring with the holes inside it.
        std::vector<std::vector<ENTRADA_LLISTA_ARCS>> anells(1);
        for (const ENTRADA_LLISTA_ARCS &en : entrades) {
            anells.back().push_back(en);
            if (en.flags & LLISTA_ARC_TANCA_ANELL) anells.emplace_back();
        }
        anells.pop_back();
        if (anells.size() != r.n_anells) return ErrorInternCiclarX(__LINE__);
        std::vector<uint64_t> inici(r.n_anells + 1, 0);
        for (uint32_t a = 0; a < r.n_anells; a++) inici[a + 1] = inici[a] + r.n_vertexs[a];
        std::vector<PartDesagrupa> parts;
        std::vector<int32_t> part_de(r.n_anells, -1);
        for (uint32_t a = 0; a < r.n_anells; a++)
            if (r.indicadors[a].exterior) {
                part_de[a] = int32_t(parts.size());
                parts.emplace_back();
                parts.back().anells.push_back(a);
            }
        if (parts.size() != n_parts[p] || parts.empty()) return ErrorInternCiclarX(__LINE__);
        for (uint32_t a = 0; a < r.n_anells; a++) {
            if (r.indicadors[a].exterior) continue;
            const int32_t ext = r.indicadors[a].AnellExterior;
            // A hole in no outer ring stays with the first part, as it did with the polygon.
            const int32_t k = ext >= 0 && uint32_t(ext) < r.n_anells && part_de[uint32_t(ext)] >= 0 ? part_de[uint32_t(ext)] : 0;
            parts[size_t(k)].anells.push_back(a);
        }
        for (size_t k = 0; k < parts.size(); k++) {
            PartDesagrupa &pt = parts[k];
            const uint32_t g = primer[p] + uint32_t(k);
            uint32_t n_ext = 0;
            uint64_t n_vert = 0;
            punts.clear();
            n_punts.clear();
            double perimetre = 0;
            for (uint32_t a : pt.anells) {
                for (const ENTRADA_LLISTA_ARCS &en : anells[a]) {
                    pt.entrades.push_back(en);
                    if (en.flags & LLISTA_ARC_EXTERIOR) n_ext++;
                    const uint32_t nv = r.e.Arcs[en.arc].N_VERTEXS;
                    n_vert += (en.flags & LLISTA_ARC_TANCA_ANELL) ? nv : (nv ? nv - 1 : 0);
                    // The arc's sides that named p name this part.
                    if (k > 0) {
                        if (vells[en.arc].PolEsquerre == int32_t(p)) nous[en.arc].PolEsquerre = int32_t(g);
                        if (vells[en.arc].PolDret == int32_t(p)) nous[en.arc].PolDret = int32_t(g);
                    }
                }
                punts.insert(punts.end(), r.vertexs + inici[a], r.vertexs + inici[a + 1]);
                n_punts.push_back(r.n_vertexs[a]);
                for (uint64_t i = inici[a]; i + 1 < inici[a + 1]; i++)
                    perimetre += std::hypot(r.vertexs[i + 1].x - r.vertexs[i].x, r.vertexs[i + 1].y - r.vertexs[i].y);
            }
            REGISTRE_POLIGON nr{};
            CalculaEnvolupantPuntsPerParts(punts.data(), n_punts.data(), uint32_t(n_punts.size()), &nr.envolupant);
            nr.N_ARCS = uint32_t(pt.entrades.size());
            nr.NArcsExterior = int32_t(n_ext);
            nr.N_POLIG = uint32_t(pt.anells.size());
            nr.OffsetLlistaArcs = uint32_t(posicio);
            nr.PERIMETRE = perimetre;
            nr.AREA = AreaPoligonPla(punts.data(), n_punts.data(), uint32_t(n_punts.size()));
            double pere = 0, areae = 0;
            if (t) {
                TransformaPuntsPerParts(t, punts.data(), n_punts.data(), uint32_t(n_punts.size()));
                areae = std::fabs(AreaEllipsoidalPoligon(punts.data(), n_punts.data(), uint32_t(n_punts.size())));
                pere = LongitudGeodesicaPerParts(punts.data(), n_punts.data(), uint32_t(n_punts.size()));
            }
            registres.push_back(nr);
            if (!EscriuEntrades(pt.entrades)) return 1;
            const bool be = CopiaRegistres(p, [&](char *reg) {
                bool ok = PosaCellaDesagrupa(reg, d->Camp[d->IdGrafic], Enter(d->IdGrafic, g));
                if (c_nv < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[c_nv], Enter(c_nv, n_vert));
                if (c_per < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[c_per], Real(c_per, perimetre));
                if (c_area < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[c_area], Real(c_area, nr.AREA));
                if (c_pere < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[c_pere], Real(c_pere, pere));
                if (c_areae < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[c_areae], Real(c_areae, areae));
                if (c_narcs < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[c_narcs], Enter(c_narcs, nr.N_ARCS));
                if (c_npolig < nc) ok = ok && PosaCellaDesagrupa(reg, d->Camp[c_npolig], Enter(c_npolig, nr.N_POLIG));
                if (afegeix_origen) ok = ok && PosaCellaDesagrupa(reg, d->Camp[nc], Enter(nc, p));
                return ok;
            });
            if (!be) return 1;
        }
    }
    if (registres.size() != np_d) return ErrorInternCiclarX(__LINE__);

    const char fi = 0x1A;
    d->nRegistres = escrits;
    if (EscriuFitxerBDXP(d, &fi, 1) != 1 || DesaNRegistresBDXP(d) != 1) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    TancaFitxerBDXP(d, -1);

    CAPCALERA_VECTOR capd = cap;
    capd.flags = uint8_t(cap.flags & ~VEC_POL_GRUPS);
    capd.nElements = np_d;
    std::vector<uint8_t> cap_cos(uint64_t(MIDA_COSTATS_ARC) * na + uint64_t(MIDA_REGISTRE_POLIGON) * np_d);
    for (uint32_t a = 0; a < na; a++) CodificaCostatsArc(&cap_cos[size_t(a) * MIDA_COSTATS_ARC], &nous[a]);
    for (uint32_t q = 0; q < np_d; q++)
        CodificaRegistrePoligon(&cap_cos[size_t(MIDA_COSTATS_ARC) * na + size_t(q) * MIDA_REGISTRE_POLIGON], &registres[q]);
    if (EscriuCapcaleraVector(r.fnou, &capd) != 0 || !EscriuDesagrupa(r.fnou, cap_cos.data(), cap_cos.size())) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    const bool tancat = fclose(r.fnou) == 0;
    r.fnou = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(24);
        return 1;
    }

    // The documentation: the source's, with the new table and the shared arc file named absolutely.
    METADADES_CAPA *md = r.copia;
    char absolut[MAX_PATH] = "";
    DonaCamiAbsolut(absolut, arcs);
    snprintf(md->VisioGeneral.AspectesTecnics.ArcSource, sizeof md->VisioGeneral.AspectesTecnics.ArcSource, "%s", absolut);
    const uint8_t relacio = md->taula.TipusRelacio;
    AlliberaBD(&md->taula);
    CopiaCadenaAcotada(d->NomFitxer, dbf_d.c_str(), sizeof d->NomFitxer);
    InicialitzaBD(&md->taula, BD_DBF, d, relacio);
    r.nova = nullptr; // the metadata owns it now
    if (EscriuMetadades(pol_d.c_str(), md, 0) != 0) {
        MostraMissatgeErrorId(64);
        return 1;
    }
    if (AfegeixCiclatAArc(arcs, pol_d.c_str())) return 1;
    if (afegeix_origen && nom_camp) *nom_camp = strdup(nom_afegit.c_str());
    return 0;
}
