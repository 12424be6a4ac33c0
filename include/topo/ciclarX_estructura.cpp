// The polygon passes of structuring: adjacent polygons merged by one field's value or by their whole records,
// the removal options applied to a layer, and the faces that no input covered merged into the outside. Each
// pass writes its result beside the layer and puts it in place only once whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "metadata/srhciclat.h"
#include "dbf/odbc_dbf.h"
#include "topo/GiraArc.h"
#include "topo/ciclarX.h"
#include "topo/emancip2.h"
#include "vector/LibTop.h"

namespace {

// One rebuild of an existing polygon layer over a context this pass owns; whatever is left open or held is
// released when it goes.
struct RefaEstructura {
    CONTEXT_CICLAR c{};
    bool iniciat = false;
    std::string acces;
    RefaEstructura() = default;
    RefaEstructura(const RefaEstructura &) = delete;
    RefaEstructura &operator=(const RefaEstructura &) = delete;
    ~RefaEstructura() { AlliberaContextCiclar(&c, iniciat); }
};

// The context set for a rebuild of origen (stem) into sortida (stem) in the given mode: the source's arc
// source and polygons read, the context started. 0, or 1 after the message.
int ComencaRefaEstructura(RefaEstructura &r, int32_t mode, const std::string &sortida, const std::string &origen)
{
    CONTEXT_CICLAR &c = r.c;
    c.ModeCiclat = mode;
    c.NomPoligons = strdup(sortida.c_str());
    c.NomPoligonsOrigen = strdup(origen.c_str());
    if (!c.NomPoligons || !c.NomPoligonsOrigen) return MostraMissatgeErrorId(264), 1;
    const std::string pol = origen + ".pol";
    AvisaCamps3DPoligons(pol.c_str());
    FILE *f = ObreFitxer(pol.c_str(), "rb");
    if (!f) return MostraMissatgeErrorId(3, pol.c_str()), 1;
    fclose(f);
    char arcs[MAX_PATH] = "";
    if (!DonaArcSourceDePol(arcs, pol.c_str()) || !arcs[0]) return 1;
    if (!(c.NomArcs = strdup(NomSenseExtensio(arcs).c_str()))) return MostraMissatgeErrorId(264), 1;
    if (LlegeixArcsINodesCiclar(&c, true)) return 1;
    if (ObrePoligonsExistents(&c, 0)) return 1;
    r.iniciat = true;
    return IniciaCiclar(&c) ? 1 : 0;
}

// Message 7119 between line breaks, and 1.
int CapArcRefaEstructura()
{
    MostraMissatgeError(("\n" + FormataMissatge(7119) + "\n").c_str());
    return 1;
}

// The rings traced from the arcs still live and the layer written (renumbered first when asked). 0, or 1.
int AcabaRefaEstructura(RefaEstructura &r, bool renumera)
{
    CONTEXT_CICLAR &c = r.c;
    if (ConstrueixAnells(&c)) return 1;
    AlliberaTracatCiclar(&c);
    if (renumera && RenumeraPoligons(&c)) return 1;
    const uint32_t opcions = c.Opcions;
    if (FinalitzaCiclar(&c)) return 1;
    r.iniciat = false; // released by FinalitzaCiclar
    return EstableixIndicadorsPol((std::string(c.NomPoligons) + ".pol").c_str(),
                                  (opcions & CICLAR_POLIGON_0_AMB_ANELL_EXTERIOR) != 0,
                                  (opcions & CICLAR_ANELLS_EXTERIORS_MULTIPLES) != 0)
               ? 1
               : 0;
}

// Dangling arcs dropped as the context's options say. 0, or 1 after message 7119 when no arc is left.
int TreuPenjantsRefaEstructura(CONTEXT_CICLAR &c)
{
    if (c.NArcsActius == 0) return CapArcRefaEstructura();
    EliminaArcsPenjants(c.FitxerNodes, c.NArcs, c.NNodes, c.Arcs, c.Nodes, c.CostatsArcs, &c.NArcsActius,
                        (c.Opcions & CICLAR_PENJANTS) ? 1 : 0);
    return c.NArcsActius == 0 ? CapArcRefaEstructura() : 0;
}

// The uncovered faces that the outside does not reach (each group of them joined through the arcs already
// dropped between them) go into the covered face they share the longest boundary with: the arcs between the
// group and that face are dropped too.
void AbsorbeixCaresTancades(CONTEXT_CICLAR &c, const uint8_t *cobertes, uint32_t n)
{
    const uint32_t np = c.NPoligonsOrigen;
    const auto Coberta = [&](int32_t p) { return p > 0 && uint32_t(p) < n && cobertes[p]; };
    std::vector<uint32_t> grup(np);
    for (uint32_t p = 0; p < np; p++) grup[p] = p;
    const auto Arrel = [&](uint32_t p) {
        while (grup[p] != p) p = grup[p] = grup[grup[p]];
        return p;
    };
    for (uint32_t i = 0; i < c.NArcs; i++) {
        const COSTATS_ARC &s = c.CostatsArcsOrigen[i];
        if (s.PolEsquerre <= 0 || s.PolDret <= 0 || uint32_t(s.PolEsquerre) >= np || uint32_t(s.PolDret) >= np) continue;
        if (Coberta(s.PolEsquerre) || Coberta(s.PolDret)) continue;
        grup[Arrel(uint32_t(s.PolEsquerre))] = Arrel(uint32_t(s.PolDret));
    }
    // Per group: whether it meets the outside, and its boundary length with each covered neighbour.
    std::vector<uint8_t> exterior(np, 0);
    std::map<std::pair<uint32_t, uint32_t>, double> frontera;
    for (uint32_t i = 0; i < c.NArcs; i++) {
        const COSTATS_ARC &s = c.CostatsArcsOrigen[i];
        for (int costat = 0; costat < 2; costat++) {
            const int32_t u = costat ? s.PolDret : s.PolEsquerre, v = costat ? s.PolEsquerre : s.PolDret;
            if (u <= 0 || uint32_t(u) >= np || Coberta(u)) continue;
            if (v <= 0) exterior[Arrel(uint32_t(u))] = 1;
            else if (Coberta(v)) frontera[{Arrel(uint32_t(u)), uint32_t(v)}] += c.Arcs[i].LONG_ARC;
        }
    }
    std::map<uint32_t, std::pair<uint32_t, double>> tria;
    for (const auto &f : frontera) {
        const uint32_t g = f.first.first;
        if (exterior[g]) continue;
        auto it = tria.find(g);
        if (it == tria.end() || f.second > it->second.second) tria[g] = {f.first.second, f.second};
    }
    for (uint32_t i = 0; i < c.NArcs; i++) {
        const COSTATS_ARC &s = c.CostatsArcsOrigen[i];
        if (c.CostatsArcs[2 * i].Poligon == POLIGON_TRET) continue;
        for (int costat = 0; costat < 2; costat++) {
            const int32_t u = costat ? s.PolDret : s.PolEsquerre, v = costat ? s.PolEsquerre : s.PolDret;
            if (u <= 0 || uint32_t(u) >= np || Coberta(u) || !Coberta(v)) continue;
            const auto it = tria.find(Arrel(uint32_t(u)));
            if (it == tria.end() || it->second.first != uint32_t(v)) continue;
            c.CostatsArcs[2 * i].Poligon = c.CostatsArcs[2 * i + 1].Poligon = POLIGON_TRET;
            c.NArcsActius--;
            break;
        }
    }
}

} // namespace

std::string NomFitxerDeCami(const std::string &cami)
{
    char nom[MAX_PATH];
    ExtreuNomFitxer(nom, sizeof nom, cami.c_str());
    return nom;
}

std::string CarpetaDeCami(const std::string &cami)
{
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, cami.c_str());
    return carpeta;
}

std::string NomNumeratEstructura(const std::string &carpeta, const char *patro, const char *mostra)
{
    char *nom = DonaNomFitxerUnicNumerat(carpeta.c_str(), patro);
    if (!nom) {
        MostraMissatgeErrorId(42, mostra);
        return "";
    }
    const std::string s = NomSenseExtensio(nom);
    free(nom);
    return s;
}

int PosaPoligonsEmancipats(const char *treball, const char *poligons, const char *arcs)
{
    // The polygons and their arc-node set are made under their own names in a working folder beside them, and
    // take the places of the old ones as one: a failure leaves the old layer whole.
    const std::string pol = NomSenseExtensio(poligons), arc = NomSenseExtensio(arcs);
    const bool junts = CarpetaDeCami(pol) == CarpetaDeCami(arc);
    EscripturaConjunta escriptura((pol + ".pol").c_str());
    std::string carpeta;
    if (junts && !escriptura.CarpetaTreball(&carpeta)) return MostraMissatgeErrorId(51, (pol + ".pol").c_str()), 1;
    const std::string pol_nou = junts ? carpeta + NomFitxerDeCami(pol) : pol;
    const std::string arc_nou = junts ? carpeta + NomFitxerDeCami(arc) : arc;
    PETICIO_EMANCIPACIO p{};
    p.NomPoligonsOrigen = strdup(NomSenseExtensio(treball).c_str());
    p.NomPoligonsDesti = strdup(pol_nou.c_str());
    p.NomArcsDesti = strdup(arc_nou.c_str());
    int r = !p.NomPoligonsOrigen || !p.NomPoligonsDesti || !p.NomArcsDesti;
    if (r) MostraMissatgeErrorId(264);
    if (!r) r = EmancipaPoligons(&p);
    free(p.NomPoligonsOrigen);
    free(p.NomArcsOrigen);
    free(p.NomPoligonsDesti);
    free(p.NomArcsDesti);
    if (r) return 1;
    if (!junts) return 0;
    return SubstitueixCarpetaTreball(escriptura, carpeta, 40);
}

int ReagrupaPoligonsPerCamp(const char *desti, const char *origen, int camp)
{
    if (!desti || !origen) return 1;
    const std::string base = NomSenseExtensio(origen), sortida = NomSenseExtensio(desti);
    if (EsMateixFitxer((sortida + ".pol").c_str(), (base + ".pol").c_str(), 0, nullptr) == 1)
        return MostraMissatgeErrorId(88, (sortida + ".pol").c_str(), (base + ".pol").c_str()), 1;
    RefaEstructura r;
    {
        BD_TAULA bd;
        BDXP *t = ObreTaulaDBFDeCapa((base + ".pol").c_str(), nullptr, &bd);
        if (!t) return 1;
        const bool id = t->IdGrafic < t->ncamps, dins = camp >= 0 && uint32_t(camp) < t->ncamps;
        if (id && dins) r.acces = DonaNomCampBDXP(t, -1, uint32_t(camp), 0);
        AlliberaBD(&bd);
        if (!id) return MostraMissatgeErrorId(359), 1;
        if (!dins || r.acces.empty()) return MostraMissatgeErrorId(159, std::to_string(camp).c_str()), 1;
    }
    CONTEXT_CICLAR &c = r.c;
    c.Opcions = CICLAR_PENJANTS;
    c.TractamentPenjants = 0;
    c.IndexTaulaAgrupacio = c.IndexCampAgrupacio = -4;
    c.AccesAgrupacio = r.acces.c_str();
    if (ComencaRefaEstructura(r, MODE_CICLAT_REFA, sortida, base)) return 1;
    if (PreparaCiclar(&c)) return 1;
    if (c.NArcsActius == 0) return CapArcRefaEstructura();
    if (AcabaRefaEstructura(r, true)) return 1;
    // The target's polygons get an arc-node set of their own under their name, its documentation theirs.
    if (CopiaFitxersArcNod((sortida + ".pol").c_str(), (base + ".pol").c_str(), COPIA_ARC_AMB_POL_DESTI))
        return MostraMissatgeErrorId(51, (sortida + ".arc").c_str()), 1;
    // The polygon file written last, so that it is newer than the arcs it was built from.
    if (FILE *f = ObreFitxer((sortida + ".pol").c_str(), "r+b")) {
        fputc('P', f);
        fclose(f);
    }
    return 0;
}

int ReconstrueixPoligonsDePoligons(const char *desti, const char *origen, uint8_t missatges)
{
    if (!desti || !origen) return 1;
    for (const char *f : {origen, desti})
        if (!TeExtensio(f, "pol")) {
            if (missatges) {
                char e[8] = "";
                DonaExtensioFitxer(e, sizeof e, f);
                MostraMissatgeErrorId(49, e);
            }
            return 1;
        }
    const std::string base = NomSenseExtensio(origen), sortida = NomSenseExtensio(desti);
    // Rebuilt over itself, the layer would be written while it is read.
    if (EsMateixFitxer(desti, origen, 0, nullptr) == 1) return MostraMissatgeErrorId(88, desti, origen), 1;
    RefaEstructura r;
    CONTEXT_CICLAR &c = r.c;
    c.Opcions = missatges ? CICLAR_PENJANTS : 0;
    c.TractamentPenjants = 0;
    c.IndexTaulaAgrupacio = c.IndexCampAgrupacio = -4;
    if (ComencaRefaEstructura(r, MODE_CICLAT_REFA_PER_VALOR, sortida, base)) return 1;
    if (PreparaCiclar(&c)) return 1;
    if (c.NArcsActius == 0) return missatges ? CapArcRefaEstructura() : 1;
    if (AcabaRefaEstructura(r, false)) return 1;
    return ActualitzaCampsPoligons((sortida + ".pol").c_str(), -1, nullptr, nullptr) ? 1 : 0;
}

int AplicaOpcionsEstructuracio(const char *fitxer_pol, const OPCIONS_ESTRUCTURACIO *opcions)
{
    if (!fitxer_pol || !opcions) return 1;
    const std::string capa = NomSenseExtensio(fitxer_pol);
    // The passes work in a folder of their own beside the layer, removed with what it holds at the end.
    EscripturaConjunta treball((capa + ".pol").c_str());
    std::string carpeta;
    if (!treball.CarpetaTreball(&carpeta)) return MostraMissatgeErrorId(51, fitxer_pol), 1;
    const std::string mcp = NomNumeratEstructura(carpeta, "MCP.POL", "MCP????.POL");
    if (mcp.empty()) return 1;
    const std::string mcp2 = NomNumeratEstructura(carpeta, "MCP2.POL", "MCP2????.POL");
    if (mcp2.empty()) return 1;
    {
        RefaEstructura r;
        CONTEXT_CICLAR &c = r.c;
        c.Opcions = CICLAR_PENJANTS;
        c.TractamentPenjants = 2;
        c.OpcionsEstructuracio = *opcions;
        if (ComencaRefaEstructura(r, MODE_CICLAT_MICROPOLIGONS, mcp2, capa)) return 1;
        if (PreparaCiclar(&c)) return 1;
        if (TreuPenjantsRefaEstructura(c)) return 1;
        if (AcabaRefaEstructura(r, false)) return 1;
    }
    // The removal's result dissolved once more by equal records; when that fails, the removal's result is kept.
    std::string fet = mcp;
    if (ReconstrueixPoligonsDePoligons((mcp + ".pol").c_str(), (mcp2 + ".pol").c_str(), 1)) fet = mcp2;
    if (CopiaFitxersArcNod((fet + ".pol").c_str(), fitxer_pol, COPIA_ARC_AMB_POL_DESTI))
        return MostraMissatgeErrorId(51, (fet + ".arc").c_str()), 1;
    return PosaPoligonsEmancipats(fet.c_str(), capa.c_str(), capa.c_str());
}

int EliminaCaresNoCobertes(const char *construida, const char *arcs, const uint8_t *cobertes, uint32_t n, int absorbeix)
{
    if (!construida || !arcs || !cobertes) return 1;
    const std::string capa = NomSenseExtensio(construida);
    EscripturaConjunta treball((capa + ".pol").c_str());
    std::string carpeta;
    if (!treball.CarpetaTreball(&carpeta)) return MostraMissatgeErrorId(51, (capa + ".pol").c_str()), 1;
    const std::string mcp = NomNumeratEstructura(carpeta, "MCP.POL", "MCP????.POL");
    if (mcp.empty()) return 1;
    {
        RefaEstructura r;
        CONTEXT_CICLAR &c = r.c;
        c.Opcions = CICLAR_PENJANTS;
        c.OpcionsMetadades |= 0x800;
        c.TractamentPenjants = 2;
        if (ComencaRefaEstructura(r, MODE_CICLAT_REFA_COPIANT_TAULA, mcp, capa)) return 1;
        // An arc stays only where it bounds a covered face other than the outside (and has both sides).
        const auto Coberta = [&](int32_t p) { return p > 0 && uint32_t(p) < n && cobertes[p]; };
        for (uint32_t i = 0; i < c.NArcs; i++) {
            const COSTATS_ARC &s = c.CostatsArcsOrigen[i];
            const bool sense_costat = s.PolEsquerre < 0 || s.PolDret < 0;
            if (!sense_costat && (Coberta(s.PolEsquerre) || Coberta(s.PolDret))) continue;
            if (c.CostatsArcs[2 * i].Poligon == POLIGON_TRET) continue;
            c.CostatsArcs[2 * i].Poligon = c.CostatsArcs[2 * i + 1].Poligon = POLIGON_TRET;
            c.NArcsActius--;
        }
        if (absorbeix) AbsorbeixCaresTancades(c, cobertes, n);
        if (TreuPenjantsRefaEstructura(c)) return 1;
        if (AcabaRefaEstructura(r, false)) return 1;
    }
    if (CopiaFitxersArcNod((mcp + ".pol").c_str(), (capa + ".pol").c_str(), COPIA_ARC_AMB_POL_DESTI))
        return MostraMissatgeErrorId(51, (mcp + ".arc").c_str()), 1;
    return PosaPoligonsEmancipats(mcp.c_str(), capa.c_str(), arcs);
}
