// The clip rings rebuilt from the clip layer's own rows as the crossing search left them (split at crossings,
// vertices moved by snapping): the rows are written as a temporary arc-node set, structured again, turned
// into polygons, and the polygons whose interior point lies in the old clip region become the new rings.
// Any failure on the way keeps the old rings, so clipping goes on with what the reading phase built.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/env.h"
#include "geometry/geometri.h"
#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "topo/ciclarX.h"
#include "topo/memoria_tessim.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_estructurat.h"
#include "vector/LibTop_nodes.h"
#include "vector/TopDBF_taules.h"

namespace {

std::string SenseExtensioTessim2Refaretall(const char *nom)
{
    std::string s = nom;
    const size_t barra = s.find_last_of("/\\"), punt = s.find_last_of('.');
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.erase(punt);
    return s;
}

bool EsFilaRetall(const CONTEXT_TESSIM *c, const ARC_TESSIM &a)
{
    if (a.NVertexs < 2) return false;
    const ENLLAC_ATRIBUT *l = EnllacosArc(c, &a);
    for (uint32_t k = 0; k < a.NEnllacos; k++)
        if (l[k].Entrada && l[k].Entrada->EsRetall == 1) return true;
    return false;
}

// Removes whatever of an arc-node set or a polygon layer stands under a base name, silently.
void EsborraTemporals(const std::string &base)
{
    for (const char *s : {".arc", ".nod", ".pol", "A.dbf", "A.rel", "N.dbf", "N.rel", "P.dbf", "P.rel", ".dva", ".dvn", ".dvp"}) {
        const std::string n = base + s;
        if (AccesFitxer(n.c_str(), 0) == 0) EsborraFitxer(n.c_str());
    }
}

// A point strictly inside a polygon given by its rings (even-odd): on a horizontal line through the polygon,
// the middle of the widest stretch between two crossings. The line is taken half-way between two consecutive
// vertex heights, so that it passes through no vertex; the heights nearest the middle of the polygon are
// tried first. false when the polygon has no area.
bool PuntInteriorPoligon(PUNT_2D *p, const PUNT_2D *v, const uint32_t *n_vertexs, uint32_t n_anells, double min_y,
                         double max_y)
{
    uint64_t total = 0;
    for (uint32_t r = 0; r < n_anells; r++) total += n_vertexs[r];
    std::vector<double> alcades;
    alcades.reserve(size_t(total));
    for (uint64_t i = 0; i < total; i++) alcades.push_back(v[i].y);
    std::sort(alcades.begin(), alcades.end());
    alcades.erase(std::unique(alcades.begin(), alcades.end()), alcades.end());
    if (alcades.size() < 2) return false;
    const double mig = (min_y + max_y) * 0.5;
    std::vector<size_t> ordre(alcades.size() - 1);
    for (size_t i = 0; i < ordre.size(); i++) ordre[i] = i;
    std::sort(ordre.begin(), ordre.end(), [&](size_t a, size_t b) {
        return std::fabs((alcades[a] + alcades[a + 1]) * 0.5 - mig) < std::fabs((alcades[b] + alcades[b + 1]) * 0.5 - mig);
    });
    std::vector<double> talls;
    for (size_t o : ordre) {
        const double y = (alcades[o] + alcades[o + 1]) * 0.5;
        talls.clear();
        uint64_t k = 0;
        for (uint32_t r = 0; r < n_anells; r++) {
            const PUNT_2D *a = v + k;
            for (uint32_t i = 0; i + 1 < n_vertexs[r]; i++)
                if ((a[i].y > y) != (a[i + 1].y > y))
                    talls.push_back(a[i].x + (y - a[i].y) * (a[i + 1].x - a[i].x) / (a[i + 1].y - a[i].y));
            k += n_vertexs[r];
        }
        std::sort(talls.begin(), talls.end());
        double millor = 0;
        for (size_t i = 0; i + 1 < talls.size(); i += 2)
            if (talls[i + 1] - talls[i] > millor) {
                millor = talls[i + 1] - talls[i];
                p->x = (talls[i] + talls[i + 1]) * 0.5;
                p->y = y;
            }
        if (millor > 0) return true;
    }
    return false;
}

// The clip rings read from polygon layer q (its .pol and p, its arc file) under the old rings of the context:
// the polygons whose interior point lies in the old clip region, or the layer's outline under
// TESSIM_RETALL_CONTORN. 0 with the new rings in the out values (at least one ring); 1 otherwise, nothing
// out.
int LlegeixRetallRefet(const CONTEXT_TESSIM *c, const std::string &p, const std::string &q, PUNT_2D **vertexs,
                       uint32_t **n_vertexs, uint32_t *n_anells, CAPACITAT_ANELLS *capacitat)
{
    const std::string nom_pol = q + ".pol";
    FILE *fpol = ObreFitxer(nom_pol.c_str(), "rb");
    if (!fpol) {
        MostraMissatgeErrorId(3, nom_pol.c_str());
        return 1;
    }
    FILE *farc = ObreFitxer(p.c_str(), "rb");
    if (!farc) {
        MostraMissatgeErrorId(3, p.c_str());
        fclose(fpol);
        return 1;
    }
    int r = 1;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_POLIGON *poligons = nullptr;
    CAPCALERA_VECTOR cap_pol{}, cap_arc{};
    *vertexs = nullptr;
    *n_vertexs = nullptr;
    *n_anells = 0;
    *capacitat = CAPACITAT_ANELLS{};
    if (LlegeixCapcaleraVector(fpol, ".pol", &cap_pol) || LlegeixCapcaleraVector(farc, ".arc", &cap_arc)) {
        MostraMissatgeErrorId(62);
        goto fi;
    }
    if (cap_pol.nElements < 2 || cap_arc.nElements == 0) goto fi;
    arcs = LlegeixArcsVector(farc, cap_arc.nElements, p.c_str(), c->MostraMissatges != 0);
    if (!arcs) goto fi;
    poligons = LlegeixPoligonsVector(fpol, cap_pol.nElements, cap_arc.nElements, nom_pol.c_str(), c->MostraMissatges != 0);
    if (!poligons) goto fi;
    if (c->Opcions & TESSIM_RETALL_CONTORN) {
        // The outline alone, as the clip input gave it: polygon 0 with its rings.
        if (!(cap_pol.flags & VEC_ESTRUCTURAT) || poligons[0].N_ARCS == 0) goto fi;
        if (LlegeixAnellsPoligon(vertexs, n_vertexs, n_anells, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 fpol, farc, arcs, nullptr, poligons, 0, false, COMBINA_Z_PRIMER, capacitat))
            goto fi;
    } else {
        for (uint32_t i = 1; i < cap_pol.nElements; i++) {
            // The polygon's rings are appended, and taken off again when its interior lies outside the old rings
            // (a hole of a clip polygon, or the space between clip polygons).
            const uint32_t abans = *n_anells;
            if (LlegeixAnellsPoligon(vertexs, n_vertexs, n_anells, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     fpol, farc, arcs, nullptr, poligons, i, abans != 0, COMBINA_Z_PRIMER, capacitat))
                goto fi;
            uint64_t inici = 0;
            for (uint32_t k = 0; k < abans; k++) inici += (*n_vertexs)[k];
            PUNT_2D etiqueta;
            const bool dins = PuntInteriorPoligon(&etiqueta, *vertexs + inici, *n_vertexs + abans, *n_anells - abans,
                                                  poligons[i].envolupant.MinY, poligons[i].envolupant.MaxY) &&
                              PuntDinsPoligon(c->VertexRetall, c->NVertexsAnellRetall, c->NAnellsRetall, &etiqueta,
                                              &c->EnvBlocsRetall, 0) > 0;
            if (!dins) *n_anells = abans;
        }
    }
    r = *n_anells ? 0 : 1;
fi:
    if (r) AlliberaAnellsPoligon(vertexs, n_vertexs, nullptr, nullptr, nullptr, n_anells, nullptr, nullptr, capacitat);
    free(arcs);
    free(poligons);
    fclose(farc);
    fclose(fpol);
    return r;
}

// The layer's metadata: a new record whose main table is the arc table just written, with the job's
// reference system when there is a job and it has one. No lineage: the set is a temporary one. 0, or 1 after
// its message.
int EscriuMetadadesRetall(const CONTEXT_TESSIM *c, const char *fitxer, const std::string &base)
{
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (c && c->Metadades) md->SRH = c->Metadades->SRH;
    BDXP *t = LlegeixCapcaleraBDXP((base + "A.dbf").c_str(), 0);
    if (!t) {
        AlliberaMetadades(md);
        return 1;
    }
    t->IdGrafic = 0; // ID_GRAFIC, the table's first field
    InicialitzaBD(&md->taula, BD_DBF, t, RELACIO_1_N_DICC);
    const int r = EscriuMetadades(fitxer, md, 0);
    AlliberaMetadades(md);
    if (r) MostraMissatgeErrorId(51, (base + "A.rel").c_str());
    return r ? 1 : 0;
}

} // namespace

uint32_t EscriuArcsRetallTessim(CONTEXT_TESSIM *c, const char *fitxer)
{
    uint32_t k = 0;
    for (uint32_t i = 0; i < c->NArcs; i++)
        if (EsFilaRetall(c, c->Arc[i])) k++;
    if (!k) return 0;
    const std::string base = SenseExtensioTessim2Refaretall(fitxer);
    auto *arcs = static_cast<REGISTRE_ARC *>(AssignaZerosTessim(k, sizeof(REGISTRE_ARC)));
    auto *extrems = static_cast<EXTREM_ARC *>(AssignaZerosTessim(size_t(2) * k, sizeof(EXTREM_ARC)));
    FILE *f = nullptr;
    bool be = arcs && extrems;
    if (!be) MostraMissatgeErrorId(264);
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * k;
    uint64_t offset = inici;
    ENVOLUPANT ambit;
    InicialitzaEnvolupantCapcalera(&ambit);
    be = be && ObreFitxerBinariNou(&f, fitxer, int64_t(inici)) == 1;
    uint32_t n = 0;
    for (uint32_t i = 0; be && i < c->NArcs; i++) {
        const ARC_TESSIM &a = c->Arc[i];
        if (!EsFilaRetall(c, a)) continue;
        const PUNT_2D *v = VertexsArc(c, &a);
        // Offsets of a vector file are 32-bit and stay below 2^31.
        if (offset + 16 * uint64_t(a.NVertexs) >= (uint64_t(1) << 31)) {
            MostraMissatgeErrorId(2033);
            be = false;
            break;
        }
        if (EscriuVertexs(f, v, a.NVertexs) != 1) {
            be = false;
            break;
        }
        REGISTRE_ARC &r = arcs[n];
        InicialitzaEnvolupantRegistre(&r.envolupant);
        for (uint32_t j = 0; j < a.NVertexs; j++) AmpliaEnvolupantAmbPunt(&v[j], &r.envolupant);
        r.LONG_ARC = 0;
        for (uint32_t j = 1; j < a.NVertexs; j++) AcumulaLongitudIArea(static_cast<REGISTRE_POLIGON *>(nullptr), &r, &v[j - 1], &v[j], nullptr);
        r.N_VERTEXS = a.NVertexs;
        r.OffsetPrimerVertex = uint32_t(offset);
        r.NODE_INI = 2 * n;
        r.NODE_FI = 2 * n + 1;
        OmpleExtremArc(&extrems[2 * n], v[0].x, v[0].y, EXTREM_INICIAL, n, 2 * n);
        OmpleExtremArc(&extrems[2 * n + 1], v[a.NVertexs - 1].x, v[a.NVertexs - 1].y, EXTREM_FINAL, n, 2 * n + 1);
        UneixEnvolupants(&ambit, &r.envolupant);
        offset += 16 * uint64_t(a.NVertexs);
        n++;
    }
    uint32_t n_nodes = 0;
    if (be) {
        // Every arc end its own node: the structuring that follows finds the shared ones.
        CAPCALERA_VECTOR cap_nodes;
        InicialitzaCapcaleraVector(&cap_nodes);
        cap_nodes.flags = VEC_DECIDIT_ESTRUCTURA;
        be = ConstrueixFitxerNodes(fitxer, arcs, &n_nodes, extrems, n, &cap_nodes, nullptr, nullptr, true, 1e-5f, 1e-5f,
                                   0, 0, 0, 0, 0, false) == 0;
    }
    be = be && CompletaFitxerArcs(f, arcs, fitxer, ".arc", uint32_t(inici), n, VEC_DECIDIT_ESTRUCTURA, &ambit, true) == 1;
    if (f && fclose(f) && be) {
        MostraMissatgeErrorId(24);
        be = false;
    }
    // The table's widths come from the records, so every value fits its field.
    be = be && EscriuTaulaArcs(base.c_str(), arcs, n, n_nodes, nullptr, false, "m", 0) == 0;
    be = be && EscriuMetadadesRetall(c, fitxer, base) == 0;
    free(arcs);
    free(extrems);
    if (!be) {
        EsborraTemporals(base);
        return 0;
    }
    return n;
}

int EstructuraFitxerArcsTessim(const char *capa, const char *resultat)
{
    CONTEXT_TESSIM c{};
    c.ReemplacaAmbit = 0;
    c.MostraMissatges = 0;
    int r = 1;
    const std::string sortida = SenseExtensioTessim2Refaretall(resultat);
    // The module-level tolerances of the topology geometry belong to the job that called this one.
    const double radi = DonaRadiCapturaTopologia(), tolerancia = DonaToleranciaCoordenadesTopologia();
    c.Entrada = static_cast<ENTRADA_TESSIM *>(AssignaZerosTessim(1, sizeof(ENTRADA_TESSIM)));
    c.NomSortida = static_cast<char *>(AssignaZerosTessim(sortida.size() + 1, 1));
    if (!c.Entrada || !c.NomSortida) {
        MostraMissatgeErrorId(264);
        goto fi;
    }
    memcpy(c.NomSortida, sortida.c_str(), sortida.size() + 1);
    c.NEntrades = 1;
    if (InicialitzaEntradaTessim(&c.Entrada[0], (SenseExtensioTessim2Refaretall(capa) + ".arc").c_str(), 1)) goto fi;
    c.ExtensioSortida = ExtensioArcTessim;
    c.Opcions = TESSIM_ARCS | TESSIM_PARELLES;
    c.Tolerancies = TOLERANCIES_TOPOLOGIA{};
    c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
    if (ComprovaSistemaReferenciaEntrades(&c, 2, 0)) goto fi;
    if (ComprovaTolerancies(&c.Tolerancies, c.Metadades ? c.Metadades->SRH.unitats : "")) goto fi;
    // A set that lives only for the rebuild needs no metadata of its own: its lineage would run the
    // program once more to ask its build date.
    AlliberaMetadades(c.Metadades);
    c.Metadades = nullptr;
    {
        const std::string element = sortida + ".arc";
        if (!(c.FitxerSortida = ObreFitxer(element.c_str(), "w+b"))) {
            MostraMissatgeErrorId(51, element.c_str());
            goto fi;
        }
    }
    if (LlegeixEntradesTessim(&c, 1)) goto fi;
    if (!c.NArcs) {
        MostraMissatgeErrorId(7000);
        goto fi;
    }
    if (CalculaInterseccionsTessim(&c) || EscriuArcsNodesTessim(&c, 0) ||
        EscriuMetadadesRetall(nullptr, (sortida + ".arc").c_str(), sortida))
        goto fi;
    r = 0;
fi:
    if (r && c.FitxerSortida) {
        fclose(c.FitxerSortida);
        c.FitxerSortida = nullptr;
        EsborraTemporals(sortida);
    }
    AlliberaContextTessim(&c);
    EstableixToleranciesTopologia(radi, tolerancia);
    return r;
}

int ConstrueixPoligonsArcNode(const char *capa, const char *poligons)
{
    // Polygons from the arcs and nodes, dangling arcs taken off first; no polygon beside the outer one is
    // nothing to build.
    const std::string pol = SenseExtensioTessim2Refaretall(poligons) + ".pol", arc = SenseExtensioTessim2Refaretall(capa) + ".arc";
    return ConstrueixPoligonsDesDArcs(pol.c_str(), arc.c_str(), 0) ? 1 : 0;
}

void RefaRetallAmbPoligons(CONTEXT_TESSIM *c, const char *arcs_retall)
{
    char *p = DonaNomFitxerTemporal("ARC_RETALLA", ".arc");
    if (!p) return;
    const std::string q = SenseExtensioTessim2Refaretall(p);
    const int estructurat = EstructuraFitxerArcsTessim(arcs_retall, p);
    EsborraTemporals(SenseExtensioTessim2Refaretall(arcs_retall));
    PUNT_2D *vertexs = nullptr;
    uint32_t *n_vertexs = nullptr, n_anells = 0;
    CAPACITAT_ANELLS capacitat{};
    if (!estructurat && !ConstrueixPoligonsArcNode(q.c_str(), q.c_str()) &&
        !LlegeixRetallRefet(c, p, q, &vertexs, &n_vertexs, &n_anells, &capacitat)) {
        // The new rings take the place of the old ones only once their block envelopes are built.
        ENVOLUPANTS_BLOCS blocs;
        memset(&blocs, 0, sizeof blocs);
        if (CreaEnvolupantsPerBlocs(&blocs, vertexs, n_vertexs, n_anells)) {
            AlliberaAnellsPoligon(&c->VertexRetall, &c->NVertexsAnellRetall, nullptr, nullptr, nullptr,
                                  &c->NAnellsRetall, nullptr, nullptr, &c->CapacitatRetall);
            AlliberaEnvolupantsPerBlocs(&c->EnvBlocsRetall);
            c->VertexRetall = vertexs;
            c->NVertexsAnellRetall = n_vertexs;
            c->NAnellsRetall = n_anells;
            c->CapacitatRetall = capacitat;
            c->EnvBlocsRetall = blocs;
            vertexs = nullptr;
            n_vertexs = nullptr;
            n_anells = 0;
        } else {
            AlliberaEnvolupantsPerBlocs(&blocs);
        }
        AlliberaAnellsPoligon(&vertexs, &n_vertexs, nullptr, nullptr, nullptr, &n_anells, nullptr, nullptr, &capacitat);
    }
    EsborraTemporals(q);
    free(p);
}
