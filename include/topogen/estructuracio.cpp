// Structuring vector layers into one topologically structured layer: the arc-node building of the inputs,
// clipped by a frame or clip polygon layer, then the polygons when the output is a polygon layer.
#include "topogen/estructuracio.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#ifndef _WIN32
#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"
#endif
#include "metadata/srhciclat.h"
#include "metadata/srsrel.h"
#include "raster/LibImg.h"
#include "raster/mosaic2.h"
#include "topo/ciclarX.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"
#include "vector/LibTop.h"
#include "vector/lectvec.h"

namespace {

std::string Extensio(const char *nom)
{
    char e[8];
    DonaExtensioFitxer(e, sizeof e, nom);
    for (char *c = e; *c; c++) *c = (char)tolower((unsigned char)*c);
    return e;
}

// The bits of the caller's options word that choose the arc-node building's crossing search and its thinning.
constexpr uint32_t kOpcionsCercaArcNode =
    TESSIM_PARELLES | TESSIM_ESCOMBRATGE | TESSIM_AUTOMATIC | TESSIM_SENSE_PSEUDOGENERALITZACIO;

// The arc-node building's options from the caller's word: its crossing search and thinning bits on lines.
uint32_t OpcionsArcNode(uint32_t paraula_opcions, bool punts)
{
    return (punts ? TESSIM_PUNTS : TESSIM_ARCS) | (paraula_opcions & kOpcionsCercaArcNode);
}

// The six tolerances from the caller's: a given one in all six; none (0) gives the precision and the thinning
// ten times the unit tolerance and no snapping.
TOLERANCIES_TOPOLOGIA ToleranciesArcNode(float tolerancia)
{
    TOLERANCIES_TOPOLOGIA t{};
    if (tolerancia > 0) {
        t.Precisio = t.Pseudogeneralitzacio = t.SnapArcs = t.Escurcades = t.SnapNodes = t.Allargades = tolerancia;
    } else {
        t.Precisio = t.Pseudogeneralitzacio = 1e-4f;
    }
    return t;
}

}  // namespace

int FesArcNode(const std::vector<std::string> &entrades, const char *retall, const std::string &arrel,
               uint32_t opcions, const TOLERANCIES_TOPOLOGIA &tolerancies, float unitats_defecte, const char *marc,
               uint32_t limit_vertexs)
{
    CONTEXT_TESSIM c{};
    c.Opcions = opcions;
    c.ReemplacaAmbit = 1;
    c.NomSortida = strdup(arrel.c_str());
    const bool punts = (opcions & TESSIM_PUNTS) != 0;
    c.ExtensioSortida = punts ? ExtensioPntTessim : ExtensioArcTessim;
    const std::string fitxer = arrel + c.ExtensioSortida;
    const uint32_t n = (uint32_t)entrades.size();
    c.NEntrades = n + (retall ? 1 : 0) + (marc ? 1 : 0);
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(c.NEntrades, sizeof(ENTRADA_TESSIM)));
    int r = !c.NomSortida || !c.Entrada;
    if (r) MostraMissatgeErrorId(264);
    for (uint32_t i = 0; i < n && !r; i++) r = InicialitzaEntradaTessim(&c.Entrada[i], entrades[i].c_str(), 1);
    uint32_t k = n;
    if (!r && retall) {
        r = InicialitzaEntradaTessim(&c.Entrada[k], retall, 1);
        c.Entrada[k++].EsRetall = 1;
    }
    // A frame's boundaries are arcs of the result like the inputs' lines.
    if (!r && marc) r = InicialitzaEntradaTessim(&c.Entrada[k++], marc, 1);
    if (!r) r = ComprovaSistemaReferenciaEntrades(&c, 2, 0);
    c.Tolerancies = tolerancies;
    if (!r && unitats_defecte > 0) {
        // The defaults: the first two tolerances a number of unit tolerances of the result (in degrees a unit
        // is some 1 mm, not 1e-5), no snapping.
        char unitats[128] = "";
        if (c.Metadades) DonaUnitatsSRHMetadades(unitats, c.Metadades, nullptr);
        const double unitat = strcmp(unitats, "\xB0") == 0 ? 8.997940382504015e-11 : 1e-5;
        c.Tolerancies = TOLERANCIES_TOPOLOGIA{};
        c.Tolerancies.Precisio = c.Tolerancies.Pseudogeneralitzacio = float(unitats_defecte * unitat);
    }
    if (!r && !(c.FitxerSortida = ObreFitxer(fitxer.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, fitxer.c_str());
        r = 1;
    }
    if (!r) r = LlegeixEntradesTessim(&c, 1);
    const bool buit = !r && c.NArcs == 0;
    if (!r && !buit) r = limit_vertexs ? DivideixArcsLlargs(&c, limit_vertexs) : CalculaInterseccionsTessim(&c);
    if (!r && !buit) r = EscriuArcsNodesTessim(&c, 0);
    AlliberaContextTessim(&c);
    if (r || buit) punts ? EsborraFitxersPnt(fitxer.c_str()) : EsborraFitxersArcNod(fitxer.c_str(), 0);
    return r ? 1 : buit ? 2 : 0;
}

int SenseElementsEstructuracio()
{
    MostraMissatgeError(FormataText("%s = 0. %s\n", FormataMissatge(7242).c_str(), FormataMissatge(55).c_str()).c_str());
    return 1;
}

namespace {

// The working polygon layer of a frame ring, removed with its arcs when the run ends.
struct MarcPoligons {
    std::string arrel;
    ~MarcPoligons()
    {
        if (arrel.empty()) return;
        EsborraFitxersPol((arrel + ".pol").c_str());
        EsborraFitxersArcNod((arrel + ".arc").c_str(), 0);
    }
};

// The files of a layer that a structuring run writes or reads by the layer's stem: its arcs, nodes, polygons
// and points, and for a polygon layer the arcs it was built from.
std::vector<std::string> FitxersCapa(const std::string &nom)
{
    char arrel[MAX_PATH];
    TreuExtensio(arrel, sizeof arrel, nom.c_str());
    std::vector<std::string> v;
    for (const char *e : {".arc", ".nod", ".pol", ".pnt"}) v.push_back(std::string(arrel) + e);
    // An output not made yet has no arc source to ask for (asking would report its missing documentation).
    if (Extensio(nom.c_str()) == "pol" && DonaAtributsFitxer(nom.c_str()) != INVALID_FILE_ATTRIBUTES) {
        char font[MAX_PATH] = "";
        if (DonaArcSourceDePol(font, nom.c_str()) && font[0]) {
            TreuExtensio(arrel, sizeof arrel, font);
            v.push_back(std::string(arrel) + ".arc");
            v.push_back(std::string(arrel) + ".nod");
        }
    }
    return v;
}

}  // namespace

int SortidaEsEntradaEstructuracio(const char *sortida, const char *const *entrades, uint32_t n)
{
    const std::vector<std::string> de_sortida = FitxersCapa(sortida);
    for (uint32_t i = 0; i < n; i++) {
        if (!entrades[i]) continue;
        for (const std::string &e : FitxersCapa(entrades[i]))
            for (const std::string &o : de_sortida)
                if (EsMateixFitxer(o.c_str(), e.c_str(), 0, nullptr) == 1)
                    return MostraMissatgeErrorId(88, o.c_str(), e.c_str()), 1;
    }
    return 0;
}

int EstructuraCapesVectorials(const char *sortida, const char *const *entrades, uint32_t n, const char *marc,
                              const char *seleccio, const OPCIONS_ESTRUCTURACIO *opcions, int marca,
                              uint32_t paraula_opcions, float tolerancia)
{
    (void)marca;
    if (!sortida || !entrades || n == 0) return 1;
    // Polygons without crossings searched: the inputs are only joined, which a frame cannot clip. Only
    // polygon inputs can be joined so: line layers (the vector mosaic passes this bit by default) are built
    // into polygons, clipped by their frame, as the mosaic's callers expect.
    const bool nomes_fusio = Extensio(sortida) == "pol" && (paraula_opcions & TESSIM_SENSE_INTERSECCIONS) &&
                             entrades[0] && Extensio(entrades[0]) == "pol";
    if (nomes_fusio && marc) {
        MostraMissatgeErrorId(496);
        return 1;
    }
    // Every input of the kind of the first.
    for (uint32_t i = 1; i < n; i++)
        if (!entrades[i] || Extensio(entrades[i]) != Extensio(entrades[0])) {
            char e[8] = "";
            if (entrades[i]) DonaExtensioFitxer(e, sizeof e, entrades[i]);
            MostraMissatgeErrorId(49, e);
            return 1;
        }
    if (nomes_fusio) {
        // A join that writes over one of its inputs would destroy it while reading it.
        if (SortidaEsEntradaEstructuracio(sortida, entrades, n)) return 1;
        return FusionaCapesVectorials(entrades, n, sortida, 0) ? 1 : 0;
    }
    if (opcions && (opcions->OpcionsEliminacio || opcions->CriterisEliminacio)) {
        // The removal of small polygons while the polygons are built is not provided for here: a run that
        // asks for it is refused rather than made without it.
        MostraMissatgeErrorId(508);
        return 1;
    }
    if (seleccio) {
        // A clip by the polygons an attribute selects is not provided for by the arc-node building.
        MostraMissatgeErrorId(480);
        return 1;
    }
    if (SortidaEsEntradaEstructuracio(sortida, entrades, n)) return 1;
    const uint32_t opcions_arc_node = OpcionsArcNode(paraula_opcions, Extensio(sortida) == "pnt");
    const TOLERANCIES_TOPOLOGIA tolerancies = ToleranciesArcNode(tolerancia);
    // The layer is made in a working folder beside the output, under the output's own names (its files name
    // one another), and takes the place of an older output as one once whole: a failure or a kill removes
    // only what the run made.
    EscripturaConjunta escriptura(sortida);
    std::string carpeta_sortida, carpeta_marc;
    if (!escriptura.CarpetaTreball(&carpeta_sortida)) return MostraMissatgeErrorId(51, sortida), 1;
    char arrel_c[MAX_PATH];
    TreuExtensio(arrel_c, sizeof arrel_c, sortida);
    const char *nom_arrel = arrel_c;
    for (const char *c = arrel_c; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':') nom_arrel = c + 1;
    const std::string arrel = carpeta_sortida + nom_arrel;
    // A frame ring becomes a polygon layer of its own, the clip of the run, in a working folder of its own.
    MarcPoligons marc_pol;
    std::string retall;
    if (marc && Extensio(marc) == "vec") {
        if (!escriptura.CarpetaTreball(&carpeta_marc)) return MostraMissatgeErrorId(51, sortida), 1;
        char *nom = CreaNomFitxerUnic(carpeta_marc.c_str(), "TMPMARC", ".arc", 4, 0);
        if (!nom) return MostraMissatgeErrorId(42, "TMPMARC"), 1;
        char sense[MAX_PATH];
        TreuExtensio(sense, sizeof sense, nom);
        free(nom);
        marc_pol.arrel = sense;
        const int r = FesArcNode({marc}, nullptr, marc_pol.arrel, OpcionsArcNode(paraula_opcions, false), tolerancies,
                               tolerancia > 0 ? 0.0f : 10.0f);
        if (r) return r == 2 ? SenseElementsEstructuracio() : 1;
        if (ConstrueixPoligonsDesDArcs((marc_pol.arrel + ".pol").c_str(), (marc_pol.arrel + ".arc").c_str(), 0))
            return 1;
        retall = marc_pol.arrel + ".pol";
    } else if (marc) {
        retall = marc;
    }
    std::vector<std::string> linies(entrades, entrades + n);
    const int fet = FesArcNode(linies, retall.empty() ? nullptr : retall.c_str(), arrel, opcions_arc_node, tolerancies,
                               tolerancia > 0 ? 0.0f : 10.0f);
    // Nothing to structure: a failure, but inside a frame only an empty result.
    if (fet == 2) return marc ? 0 : SenseElementsEstructuracio();
    if (fet) return 1;
    if (Extensio(sortida) == "pol" &&
        ConstrueixPoligonsDesDArcs((arrel + ".pol").c_str(), (arrel + ".arc").c_str(), 0) != 0)
        return 1;
    escriptura.SubstituiraContingut(carpeta_sortida);
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) return MostraMissatgeErrorId(51, fallat.c_str()), 1;
    return 0;
}

int DesmarcaCapcaleraVector(const char *fitxer)
{
    FILE *f = ObreFitxer(fitxer, "r+b");
    if (!f) {
        MostraMissatgeErrorId(3, fitxer);
        return 1;
    }
    CAPCALERA_VECTOR cap;
    int r = 0;
    if (LlegeixCapcaleraVector(f, Extensio(fitxer).c_str(), &cap) != 0) {
        MostraMissatgeErrorId(20, fitxer);
        r = 1;
    } else {
        cap.flags &= uint8_t(~0x01u);
        if (EscriuCapcaleraVector(f, &cap) != 0 || fflush(f) != 0) {
            MostraMissatgeErrorId(24);
            r = 1;
        }
    }
    if (fclose(f) != 0 && !r) {
        MostraMissatgeErrorId(24);
        r = 1;
    }
    return r;
}

int EsborraCapa(const char *fitxer, int amb_arcs)
{
    const std::string e = Extensio(fitxer);
    if (e == "pnt") return EsborraFitxersPnt(fitxer);
    if (e == "arc") return EsborraFitxersArcNod(fitxer, 0);
    if (e == "pol") {
        char font[MAX_PATH] = "";
        if (amb_arcs && DonaAtributsFitxer(fitxer) != INVALID_FILE_ATTRIBUTES && DonaArcSourceDePol(font, fitxer) && *font)
            EsborraFitxersArcNod(font, 0);
        return EsborraFitxersPol(fitxer);
    }
    if (e == "vec") return EsborraFitxersVec(fitxer);
    if (e == "img") return EsborraFitxerIMG(fitxer);
#ifndef _WIN32 // the picture modules are not in the Windows build yet
    if (e == "jpg" || e == "jpeg") return EsborraFitxerJPEG(fitxer);
    if (e == "png") return EsborraFitxerPNG(fitxer);
    if (e == "gif") return EsborraFitxerGIF(fitxer);
#endif
    if (e == "jp2") return EsborraFitxerJP2(fitxer);
    if (e == "j2c") return EsborraFitxerJ2C(fitxer);
    if (e == "sid") return EsborraFitxerSID(fitxer);
    MostraMissatgeErrorId(480);
    return 1;
}
