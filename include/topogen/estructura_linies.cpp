// Structuring of line layers: the arc-node building of a list of layers, the polygons of its faces with the
// attributes of the input polygons (label points and the attribute transfer), and the transfers with a frame.
// Every layer is made in a working folder beside the target under the target's own names and takes the
// target's place as one once whole, so that a failure leaves an older target as it was.
#include "topogen/estructura_linies.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/odbc_dbf.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "metadata/srhciclat.h"
#include "geometry/elements_vector.h"
#include "topo/GiraArc.h"
#include "topo/ciclarX.h"
#include "topo/etiquet2.h"
#include "topo/tessimf.h"
#include "topogen/estructuracio.h"
#include "topogen/vudeziv2.h"
#include "vector/LibTop.h"
#include "vector/importshp.h"

namespace {

// The arc-node builder's work word for the caller's search options.
uint32_t ParaulaLinies(int opcions, bool pseudogen)
{
    uint32_t w = (opcions & ESTRUCTURA_LINIES_PARELLES)      ? TESSIM_ARCS | TESSIM_PARELLES
                 : (opcions & ESTRUCTURA_LINIES_ESCOMBRATGE) ? TESSIM_ARCS | TESSIM_ESCOMBRATGE
                                                             : TESSIM_ARCS | TESSIM_AUTOMATIC;
    if (pseudogen && (opcions & ESTRUCTURA_LINIES_SENSE_PSEUDOGEN)) w |= TESSIM_SENSE_PSEUDOGENERALITZACIO;
    return w;
}

// The arc-node set "arrel" of the inputs (and the frame); an empty result said. 0, or 1 after the message.
int ArcNodeLinies(const char *const *entrades, uint32_t n, const std::string &arrel, uint32_t paraula,
                  const char *marc = nullptr, uint32_t limit = 0)
{
    const std::vector<std::string> llista(entrades, entrades + n);
    const int r = FesArcNode(llista, nullptr, arrel, paraula, TOLERANCIES_TOPOLOGIA{}, 1.0f, marc, limit);
    return r == 2 ? SenseElementsEstructuracio() : r;
}

// A working folder beside the target, and the target's stem in it: 0, or 1 after message 51.
int CarpetaTreballLinies(EscripturaConjunta &e, const char *desti, std::string *carpeta, std::string *arrel)
{
    if (!e.CarpetaTreball(carpeta)) return MostraMissatgeErrorId(51, desti), 1;
    *arrel = *carpeta + NomFitxerDeCami(NomSenseExtensio(desti));
    return 0;
}

// The working folder's layer takes the target's place: 0, or 1 after message 51 naming the file.
int PosaLinies(EscripturaConjunta &e, const std::string &carpeta)
{
    e.SubstituiraContingut(carpeta);
    std::string fallat;
    if (e.Substitueix(&fallat) != 0) return MostraMissatgeErrorId(51, fallat.c_str()), 1;
    return 0;
}

// The transfer record's names, owned by it.
struct TransferenciaLinies {
    PARAMETRES_TRANSFERENCIA p{};
    std::string emissor, receptor, resultat;
    TransferenciaLinies(const TransferenciaLinies &) = delete;
    TransferenciaLinies &operator=(const TransferenciaLinies &) = delete;
    TransferenciaLinies()
    {
        p.Mode = TRANSFERENCIA_INCLUSIO;
        p.PoliticaDiversosEmissors = 2;
        p.ComprovaRegistres = 1;
        p.NLlistaBuidat = 0xFFFFFFFFu;
        p.CampBuidat = -1;
    }
    ~TransferenciaLinies()
    {
        free(p.Relacions);
        free(p.ArrelResultat);
        AlliberaLlistesProxims(&p);
    }
    void Emissor(const std::string &arrel, const char *ext)
    {
        emissor = arrel;
        p.ArrelEmissor = emissor.data();
        snprintf(p.ExtensioEmissor, sizeof p.ExtensioEmissor, "%s", ext);
    }
    void Receptor(const std::string &arrel, const char *ext)
    {
        receptor = arrel;
        p.ArrelReceptor = receptor.data();
        snprintf(p.ExtensioReceptor, sizeof p.ExtensioReceptor, "%s", ext);
    }
    void Resultat(const std::string &fitxer)
    {
        resultat = fitxer;
        p.FitxerResultat = resultat.data();
    }
    void Allibera()
    {
        free(p.Relacions);
        p.Relacions = nullptr;
        p.NRelacions = 0;
        free(p.ArrelResultat);
        p.ArrelResultat = nullptr;
    }
};

// The two steps of the transfer with a frame: the relations, then the result. 0, or 1.
int TransfereixAmbMarcLinies(TransferenciaLinies &t, const std::string &resultat, int copia_arcs)
{
    if (TransfereixAtributsTopologics(&t.p) != 0) return 1;
    t.Resultat(resultat);
    t.p.LletraCapa = 'B';
    if (copia_arcs) t.p.Opcions |= TRANSFERENCIA_COPIA_ARC_NOD;
    return TransfereixAtributsPerProximitat(&t.p) != 0 ? 1 : 0;
}

// A layer of input polygons for the transfer: its type text, or null for lines (a shapefile by the kind of
// its shapes: one of lines or points carries nothing to the faces).
const char *TipusPoligonsLinies(const char *entrada)
{
    const std::string e = DonaExtensioMinuscules(entrada);
    if (e == "pol") return "pol";
    if (e == "shp" && _stricmp(DonaExtensioCapaShp(entrada), ".pol") == 0) return "shp";
    return nullptr;
}

// The label-point layer, removed when the step ends.
struct EtiquetesLinies {
    std::string arrel;
    ~EtiquetesLinies()
    {
        if (!arrel.empty()) EsborraFitxersPnt((arrel + ".pnt").c_str());
    }
};

} // namespace

int ConstrueixPoligonsEstructurats(const char *desti, const char *const *entrades, uint32_t n,
                                   const OPCIONS_ESTRUCTURACIO *opcions, uint8_t sense_lletres, const char *construida,
                                   const char *capa_filtre, int n_filtre, const uint32_t *poligons_filtre,
                                   int camp_buidat)
{
    return ConstrueixPoligonsEstructuratsAmb(desti, entrades, n, opcions, sense_lletres, construida, capa_filtre, n_filtre,
                                             poligons_filtre, camp_buidat, 0, 0);
}

int ConstrueixPoligonsEstructuratsAmb(const char *desti, const char *const *entrades, uint32_t n,
                                      const OPCIONS_ESTRUCTURACIO *opcions, uint8_t sense_lletres, const char *construida,
                                      const char *capa_filtre, int n_filtre, const uint32_t *poligons_filtre,
                                      int camp_buidat, uint32_t opcions_transferencia, int absorbeix_tancades)
{
    if (!desti || (n && !entrades)) return 1;
    const std::string arrel = NomSenseExtensio(desti);
    const std::string capa = construida ? NomSenseExtensio(construida) : arrel;
    const std::string pol = capa + ".pol";
    if (ConstrueixPoligonsDesDArcs(pol.c_str(), (arrel + ".arc").c_str(), sense_lletres ? CONSTRUEIX_POL_SENSE_CARES_ES_EXIT : 0))
        return 1;
    // No face and that allowed: nothing was made.
    if (AccesFitxer(pol.c_str(), 0) != 0) return 0;
    EtiquetesLinies etiquetes;
    etiquetes.arrel = NomNumeratEstructura(CarpetaDeCami(arrel), "ETI.PNT", "ETI????.PNT");
    if (etiquetes.arrel.empty()) return 1;
    uint32_t n_fora = 0, *fora = nullptr;
    if (EtiquetaPoligons((etiquetes.arrel + ".pnt").c_str(), pol.c_str(), 1, capa_filtre, n_filtre, poligons_filtre,
                         &n_fora, &fora))
        return 1;
    struct LlistaFora {
        uint32_t *p;
        ~LlistaFora()
        {
            if (p) AlliberaMemoriaGlobal(p);
        }
    } llista_fora{fora};
    uint32_t n_etiquetes = 0;
    {
        const std::string pnt = etiquetes.arrel + ".pnt";
        FILE *f = ObreFitxer(pnt.c_str(), "rb");
        if (!f) return MostraMissatgeErrorId(3, pnt.c_str()), 1;
        CAPCALERA_VECTOR cap;
        const int r = LlegeixCapcaleraVector(f, "pnt", &cap);
        fclose(f);
        if (r) return MostraMissatgeErrorId(62), 1;
        n_etiquetes = cap.nElements;
    }
    std::vector<uint8_t> cobertes;
    try {
        cobertes.assign(n_etiquetes ? n_etiquetes : 1, 0);
    } catch (...) {
        return MostraMissatgeErrorId(264), 1;
    }
    TransferenciaLinies t;
    t.p.Opcions = opcions_transferencia;
    if (n_fora && fora) {
        t.p.NLlistaBuidat = n_fora;
        t.p.LlistaBuidat = reinterpret_cast<int32_t *>(fora);
        t.p.CampBuidat = camp_buidat;
    }
    bool amb_poligons = false;
    for (uint32_t i = 0; i < n; i++) {
        // Lines bound faces but cover none: they carry nothing to them.
        const char *tipus = TipusPoligonsLinies(entrades[i]);
        if (!tipus) continue;
        amb_poligons = true;
        t.Emissor(NomSenseExtensio(entrades[i]), tipus);
        t.Receptor(etiquetes.arrel, "pnt");
        if (TransfereixAtributsTopologics(&t.p) != 0) return 1;
        for (uint32_t k = 0; k < t.p.NRelacions; k++) {
            const RELACIO_TRANSFERENCIA &rel = t.p.Relacions[k];
            if (rel.Emissor != 0 && rel.Emissor != ELEMENT_TRANSFERENCIA_CAP && rel.Receptor < n_etiquetes)
                cobertes[rel.Receptor] = 1;
        }
        t.Receptor(capa, "pol");
        t.Resultat(pol);
        t.p.LletraCapa = sense_lletres ? 0 : 'A' + int(i % 26);
        if (TransfereixAtributsPerProximitat(&t.p) != 0) return 1;
        t.Allibera();
    }
    t.p.LlistaBuidat = nullptr; // the list is freed with its own guard
    if (!amb_poligons) std::fill(cobertes.begin(), cobertes.end(), uint8_t(1));
    bool alguna = false, totes = true;
    for (uint32_t k = 1; k < n_etiquetes; k++) {
        if (cobertes[k]) alguna = true;
        else totes = false;
    }
    if (n_etiquetes > 1 && !alguna) {
        if (!sense_lletres)
            MostraMissatgeError(
                FormataText("%s = 0. %s\n", FormataMissatge(7242).c_str(), FormataMissatge(55).c_str()).c_str());
        EsborraFitxersPol(pol.c_str());
        return sense_lletres ? 0 : 1;
    }
    if (!totes && EliminaCaresNoCobertes(pol.c_str(), arrel.c_str(), cobertes.data(), n_etiquetes, absorbeix_tancades))
        return 1;
    if (opcions && (opcions->CriterisEliminacio & 0x0F)) return AplicaOpcionsEstructuracio(pol.c_str(), opcions);
    // A layer of its own name gets an arc-node set of its own name.
    if (construida && capa != arrel && CopiaFitxersArcNod(pol.c_str(), pol.c_str(), COPIA_ARC_AMB_POL_DESTI))
        return MostraMissatgeErrorId(51, (capa + ".arc").c_str()), 1;
    return 0;
}

int EstructuraCapesDeLinies(const char *desti, const char *const *entrades, uint32_t n,
                            const OPCIONS_ESTRUCTURACIO *opcions, int opcions_estructura)
{
    if (!desti || !entrades || n == 0) return 1;
    if (SortidaEsEntradaEstructuracio(desti, entrades, n)) return 1;
    EscripturaConjunta escriptura(desti);
    std::string carpeta, arrel;
    if (CarpetaTreballLinies(escriptura, desti, &carpeta, &arrel)) return 1;
    if (ArcNodeLinies(entrades, n, arrel, ParaulaLinies(opcions_estructura, true))) return 1;
    if (DonaExtensioMinuscules(desti) != "pol") return PosaLinies(escriptura, carpeta);
    const bool reagrupa = (opcions_estructura & ESTRUCTURA_LINIES_REAGRUPA) != 0;
    std::string temporal;
    if (reagrupa && (temporal = NomNumeratEstructura(carpeta, "CICLAR3$.pol", "CICLAR3$????.pol")).empty()) return 1;
    if (ConstrueixPoligonsEstructurats((arrel + ".pol").c_str(), entrades, n, opcions, 0,
                                       reagrupa ? (temporal + ".pol").c_str() : nullptr, nullptr, 0, nullptr, -1))
        return 1;
    if (reagrupa) {
        uint32_t camp = 0;
        {
            BD_TAULA bd;
            BDXP *t = ObreTaulaDBFDeCapa((temporal + ".pol").c_str(), nullptr, &bd);
            if (!t) return 1;
            const bool id = t->IdGrafic < t->ncamps;
            camp = t->ncamps ? t->ncamps - 1 : 0;
            AlliberaBD(&bd);
            if (!id) return MostraMissatgeErrorId(359), 1;
        }
        if (ReagrupaPoligonsPerCamp((arrel + ".pol").c_str(), (temporal + ".pol").c_str(), int(camp))) return 1;
        if (!EsborraRangCampsFitxerDBF((arrel + "P.dbf").c_str(), camp, camp, 0, 1)) return 1;
        // The temporary goes before the folder takes the target's place.
        EsborraFitxersPol((temporal + ".pol").c_str());
        EsborraFitxersArcNod((temporal + ".arc").c_str(), 0);
    }
    return PosaLinies(escriptura, carpeta);
}

int EstructuraCapesSenseInterseccions(const char *desti, const char *const *entrades, uint32_t n,
                                      uint32_t limit_vertexs, int sense_poligons)
{
    if (!desti || !entrades || n == 0) return 1;
    if (SortidaEsEntradaEstructuracio(desti, entrades, n)) return 1;
    EscripturaConjunta escriptura(desti);
    std::string carpeta, arrel;
    if (CarpetaTreballLinies(escriptura, desti, &carpeta, &arrel)) return 1;
    // A limit below two vertices would cut nothing into anything: every arc keeps at least one segment.
    const uint32_t limit = limit_vertexs < 2 ? 0xFFFFFFFFu : limit_vertexs;
    if (ArcNodeLinies(entrades, n, arrel, TESSIM_ARCS | TESSIM_ENTRADES_ESTRUCTURADES, nullptr, limit)) return 1;
    if (!sense_poligons &&
        ConstrueixPoligonsEstructurats((arrel + ".pol").c_str(), entrades, n, nullptr, 0, nullptr, nullptr, 0, nullptr, -1))
        return 1;
    return PosaLinies(escriptura, carpeta);
}

int EstructuraLiniesAmbMarc(const char *desti, const char *marc, const char *const *entrades, uint32_t n,
                            int vora_dins, int copia_arcs, int opcions_estructura)
{
    if (!desti || !marc) return 1;
    const std::string ext = DonaExtensioMinuscules(desti);
    if (ext != "arc" && ext != "pol") return MostraMissatgeErrorId(11), 1;
    if (!entrades || n == 0) return 1;
    if (SortidaEsEntradaEstructuracio(desti, entrades, n) || SortidaEsEntradaEstructuracio(desti, &marc, 1)) return 1;
    EscripturaConjunta escriptura(desti);
    std::string carpeta, arrel;
    if (CarpetaTreballLinies(escriptura, desti, &carpeta, &arrel)) return 1;
    std::string arcs = arrel;
    if (ext == "pol" && (arcs = NomNumeratEstructura(carpeta, "MAR.ARC", "MAR????.ARC")).empty()) return 1;
    if (ArcNodeLinies(entrades, n, arcs, ParaulaLinies(opcions_estructura, false), marc)) return 1;
    TransferenciaLinies t;
    if (vora_dins) t.p.Opcions |= TRANSFERENCIA_VORA_ES_DINS;
    if (ext == "pol") {
        t.Emissor(arcs, "arc");
        t.Receptor(NomSenseExtensio(marc), "pol");
    } else {
        t.Emissor(NomSenseExtensio(marc), "pol");
        t.Receptor(arcs, "arc");
    }
    if (TransfereixAmbMarcLinies(t, arrel + "." + ext, copia_arcs)) return 1;
    if (ext == "pol") {
        EsborraFitxersArcNod((arcs + ".arc").c_str(), 0);
        // Without a copy the result keeps the frame's arcs, named from the working folder until now.
        if (!copia_arcs && ReubicaArcSourceDePol((arrel + ".pol").c_str(), desti)) return 1;
    }
    return PosaLinies(escriptura, carpeta);
}

int TransfereixAtributsAmbMarc(const char *desti, const char *marc, const char *const *entrades, int n,
                               int vora_dins, int copia_arcs)
{
    if (!desti || !marc || !entrades || n <= 0) return 1;
    if (n != 1) return MostraMissatgeErrorId(496), 1;
    const std::string ext = DonaExtensioMinuscules(desti), ext_entrada = DonaExtensioMinuscules(entrades[0]);
    TransferenciaLinies t;
    if (vora_dins) t.p.Opcions |= TRANSFERENCIA_VORA_ES_DINS;
    if (ext == "pnt" || ext == "nod") {
        t.Emissor(NomSenseExtensio(marc), "pol");
        t.Receptor(NomSenseExtensio(entrades[0]), ext_entrada.c_str());
    } else if (ext == "pol") {
        t.Emissor(NomSenseExtensio(entrades[0]), ext_entrada.c_str());
        t.Receptor(NomSenseExtensio(marc), "pol");
    } else {
        return MostraMissatgeErrorId(11), 1;
    }
    return TransfereixAmbMarcLinies(t, desti, copia_arcs);
}
