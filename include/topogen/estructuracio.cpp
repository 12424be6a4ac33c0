// Structuring vector layers into one topologically structured layer: the arc-node building of the inputs,
// clipped by a frame or clip polygon layer, then the polygons when the output is a polygon layer.
#include "topogen/estructuracio.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/lect_dbf.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "rel/bdsenserel.h"
#include "metadata/srsrel.h"
#include "raster/LibImg.h"
#include "raster/mosaic2.h"
#include "refsys/unitats_sr.h"
#include "topo/GiraPol_fusio.h"
#include "topo/ciclarX.h"
#include "topo/girapol.h"
#include "topo/tessim2.h"
#include "topo/puntscoinc.h"
#include "topo/tessimf.h"
#include "topogen/estructura_linies.h"
#include "topogen/rastop2.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"
#include "vector/lectvec.h"

namespace {

// The bits of the caller's options word that are not the arc-node builder's: the kind of result (the output's
// extension decides it), the driver's own (polygon inputs only joined, points and marks kept, unmarked faces
// kept) and the builder's state bits.
constexpr uint32_t kOpcionsNoArcNode = TESSIM_ARCS | TESSIM_PUNTS | TESSIM_LINIES | TESSIM_SENSE_INTERSECCIONS |
                                       TESSIM_INTERSECCIONS_FETES | TESSIM_SENSE_ESCRIPTURA | ESTRUCTURA_CONSERVA_MARCA |
                                       ESTRUCTURA_CONSERVA_SENSE_MARCA;

// The arc-node building's options: the result's kind and every bit of the caller's word that is the builder's
// (its crossing search, thinning, pseudo-nodes, Z values, ...).
uint32_t OpcionsArcNode(uint32_t paraula_opcions, bool punts)
{
    return (punts ? TESSIM_PUNTS : TESSIM_ARCS) | (paraula_opcions & ~kOpcionsNoArcNode);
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
               uint32_t limit_vertexs, SELECCIO_REGISTRES *seleccio_retall)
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
        c.Entrada[k].Seleccio = seleccio_retall;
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
    if (DonaExtensioMinuscules(nom.c_str()) == "pol" && DonaAtributsFitxer(nom.c_str()) != INVALID_FILE_ATTRIBUTES) {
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


// ---- Marked polygon copies ----

namespace {

const char kLletraMarcaEstructura[] = "X";

// The marker and group fields of copy i; one is added for each name given.
bool AfegeixCampsMarca(const std::string &dbf, uint32_t i, const CAMP_BDXP *id, bool grup)
{
    CAMP_BDXP camps[2];
    InicialitzaCampBDXP(&camps[0]);
    InicialitzaCampBDXP(&camps[1]);
    const std::string marca = "X$$$" + std::to_string(i), nom_grup = "X$_$GRUP" + std::to_string(i);
    bool ok = OmpleCampBDXP(&camps[0], marca.c_str(), marca.c_str(), 'C', 1, 0, 1);
    if (ok && grup) ok = OmpleCampBDXP(&camps[1], nom_grup.c_str(), nom_grup.c_str(), id->tipus, id->BytesPerCamp, id->decimals, 1);
    if (ok) ok = CreaCamp(dbf.c_str(), grup ? 2 : 1, DARRER_CAMP_DBF, camps, 0, 1, 0, 0, 0);
    AlliberaExtresCampBDXP(&camps[0]);
    AlliberaExtresCampBDXP(&camps[1]);
    return ok;
}

// Every record but the first marked, and with grup its own identifier copied into the group field.
bool MarcaRegistres(BDXP *t, uint32_t marca, int32_t grup, int32_t id)
{
    strcpy(t->ModeLectura, "r+b");
    if (ObreFitxerBDXP(t, -1) != 0) return MostraMissatgeErrorId(68, t->NomFitxer), false;
    std::vector<char> registre(t->BytesPerRegistre + 1);
    bool ok = true;
    for (uint32_t r = 1; r < t->nRegistres && ok; r++) {
        ok = EscriuValorCella(t, marca, r, kLletraMarcaEstructura, 1) == 1;
        if (ok && grup >= 0) {
            ok = LlegeixRegistreBDXP(t, r, registre.data()) != 0;
            if (ok) {
                const CAMP_BDXP &c = t->Camp[id];
                std::string valor(registre.data() + c.BytesAcumulats, c.BytesPerCamp);
                valor = RetallaEspais(valor);
                ok = EscriuValorCella(t, uint32_t(grup), r, valor.c_str(), 0) == 1;
            }
        }
    }
    TancaFitxerBDXP(t, -1);
    if (!ok) MostraMissatgeErrorId(24);
    return ok;
}

} // namespace

const char *CopiaPoligonsAmbMarca(const char *nom, uint32_t index, char *marca, int32_t *posicio_grup)
{
    static char copia[MAX_PATH];
    if (!nom) return nullptr;
    const std::string pol = std::string(nom) + ".pol", dbf = std::string(nom) + "P.dbf";
    char fitxer[MAX_PATH];
    ExtreuNomFitxer(fitxer, sizeof fitxer, nom);
    char *temporal = DonaNomFitxerTemporal(fitxer, ".pol");
    if (!temporal) return MostraMissatgeErrorId(42, fitxer), nullptr;
    const std::string arrel = NomSenseExtensio(temporal);
    free(temporal);
    const std::string pol_copia = arrel + ".pol", dbf_copia = arrel + "P.dbf";
    bool ok = CopiaFitxer(pol.c_str(), pol_copia.c_str(), 1) == 0 && CopiaFitxer(dbf.c_str(), dbf_copia.c_str(), 1) == 0;
    if (!ok) MostraMissatgeErrorId(51, pol_copia.c_str());
    // The identifier field of the input's table, whose form the group field takes.
    CAMP_BDXP id{};
    int32_t i_id = -1;
    if (ok) {
        BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
        ok = t != nullptr;
        if (ok) {
            i_id = CercaIndexCamp(t, -1, "ID_GRAFIC");
            if (i_id >= 0) id = t->Camp[i_id];
            id.DefinicioURL = nullptr;
            id.SubCamp = nullptr;
            id.NomFitxerAssociat = nullptr;
            id.FitxerAssociat = nullptr;
            id.IndexValors = nullptr;
            DestrueixBDXP(t);
        }
        if (ok && i_id < 0) ok = (MostraMissatgeErrorId(359), false);
    }
    if (ok && !AfegeixCampsMarca(dbf_copia, index, &id, posicio_grup != nullptr)) ok = (MostraMissatgeErrorId(851, dbf_copia.c_str()), false);
    BDXP *t = ok ? LlegeixBDXPAmbREL(dbf_copia.c_str()) : nullptr;
    if (ok && !t) ok = false;
    int32_t grup = -1;
    if (ok) {
        const uint32_t marca_camp = t->ncamps - (posicio_grup ? 2 : 1);
        if (posicio_grup) grup = int32_t(t->ncamps - 1);
        ok = MarcaRegistres(t, marca_camp, grup, CercaIndexCamp(t, -1, "ID_GRAFIC"));
    }
    // The copy's documentation: the input's, with the copy's table and the input's arcs.
    METADADES_CAPA *md = nullptr;
    if (ok && ((LlegeixMetadades(pol.c_str(), &md, nullptr, 0) & MD_ERROR) || !md)) ok = false;
    METADADES_CAPA *md_copia = ok ? CopiaMetadades(md, COPIA_MD_DESVINCULA_PARE) : nullptr;
    if (md) AlliberaMetadades(md);
    if (ok && !md_copia) ok = (MostraMissatgeErrorId(264), false);
    if (ok) {
        char font[MAX_PATH] = "", absolut[MAX_PATH] = "";
        ok = DonaArcSourceDePol(font, pol.c_str()) && font[0] && DonaCamiAbsolut(absolut, font);
        if (ok) snprintf(md_copia->VisioGeneral.AspectesTecnics.ArcSource, sizeof md_copia->VisioGeneral.AspectesTecnics.ArcSource, "%s", absolut);
        if (ok) {
            const int32_t id_copia = CercaIndexCamp(t, -1, "ID_GRAFIC");
            t->IdGrafic = id_copia >= 0 ? uint32_t(id_copia) : t->ncamps;
        }
        BD_TAULA *nova = ok ? CreaBDDeDBFSenseREL(t, nullptr) : nullptr;
        if (nova) {
            AlliberaBD(&md_copia->taula);
            md_copia->taula = *nova;
            free(nova);
            ok = EscriuMetadades(pol_copia.c_str(), md_copia, 0) == 0;
            if (!ok) MostraMissatgeErrorId(64);
        } else
            ok = false;
    }
    if (md_copia) AlliberaMetadades(md_copia);
    if (t) DestrueixBDXP(t);
    if (!ok) {
        EsborraFitxersPol(pol_copia.c_str());
        return nullptr;
    }
    if (marca) strcpy(marca, kLletraMarcaEstructura);
    if (posicio_grup) *posicio_grup = grup;
    snprintf(copia, sizeof copia, "%s", arrel.c_str());
    return copia;
}

namespace {

// The positions of the fields whose names hold the text.
std::vector<uint32_t> CampsAmbNom(const BDXP *t, const char *text)
{
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < t->ncamps; i++)
        if (strstr(t->Camp[i].NomCamp, text)) v.push_back(i);
    return v;
}

// Merges, from the highest record down, every polygon whose record carries none of the markers into the
// neighbour the merge worker chooses. The table is read afresh after each merge: the worker rewrites it.
// 0, or 1 after its message.
int FusionaPoligonsNoMarcats(const std::string &pol, const std::string &arc, const std::string &dbf, char marca,
                             const void *projeccio, int edicio)
{
    ESTRUCTURA_TOPOLOGICA e{};
    struct Allibera {
        ESTRUCTURA_TOPOLOGICA &e;
        ~Allibera() { AlliberaEstructuraTopologica(&e); }
    } allibera{e};
    if (ObreILlegeixEstructuraTopologica(pol.c_str(), nullptr, arc.c_str(), nullptr, nullptr, &e)) return 1;
    CONJUNT_FITXERS_VECTOR conjunt;
    InicialitzaConjuntFitxersVector(&conjunt, pol.c_str(), arc.c_str(), nullptr);
    // Polygons that share no arc may be grouped; a merged polygon keeps only its records that say something
    // (the unmarked one's record, blank but for its measures, would else be found again below and merge its
    // covered neighbour in turn).
    const uint8_t opcions[3] = {OPCIO0_TREU_REGISTRES_BUITS, OPCIO1_AGRUPA_SENSE_ARCS, 0};
    // The same merges worked out in memory and written once, where the layer allows it (else one by one,
    // each rewriting the layer).
    {
        BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
        if (!t) return 1;
        const std::vector<uint32_t> marques = CampsAmbNom(t, "X$$$");
        DestrueixBDXP(t);
        const int fet = UneixPoligonsNoMarcatsConjunt(&conjunt, &e, marques.data(), uint32_t(marques.size()), marca, projeccio, opcions,
                                                      edicio == 0 ? 1 : 0);
        if (fet == 0) return 0;
        if (fet != 1) {
            MostraMissatgeError(FormataText("%s: %s", FormataMissatge(501).c_str(), FormataMissatge(7410).c_str()).c_str());
            return 1;
        }
    }
    int64_t r = INT64_MAX;
    for (;;) {
        BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
        if (!t) return 1;
        const std::vector<uint32_t> marques = CampsAmbNom(t, "X$$$");
        const int32_t id = CercaIndexCamp(t, -1, "ID_GRAFIC");
        if (id < 0) {
            DestrueixBDXP(t);
            return MostraMissatgeErrorId(159, "ID_GRAFIC"), 1;
        }
        strcpy(t->ModeLectura, "r+b");
        if (ObreFitxerBDXP(t, -1) != 0) {
            DestrueixBDXP(t);
            return MostraMissatgeErrorId(68, dbf.c_str()), 1;
        }
        // The records above the last one merged were all marked; a merge moves records down, never up.
        r = std::min<int64_t>(r, int64_t(t->nRegistres) - 1);
        std::vector<char> registre(t->BytesPerRegistre + 1);
        long poligon = -1;
        bool ok = true;
        for (; r >= 1 && poligon < 0; r--) {
            if (!(ok = LlegeixRegistreBDXP(t, uint32_t(r), registre.data()) != 0)) break;
            bool marcat = false;
            for (uint32_t m : marques) marcat = marcat || registre[t->Camp[m].BytesAcumulats] == marca;
            if (marcat) continue;
            const CAMP_BDXP &c = t->Camp[id];
            const long p = strtol(std::string(registre.data() + c.BytesAcumulats, c.BytesPerCamp).c_str(), nullptr, 10);
            if (p > 0 && uint32_t(p) < e.NPoligons) poligon = p;
        }
        const uint32_t n_camps = t->ncamps;
        TancaFitxerBDXP(t, -1);
        DestrueixBDXP(t);
        if (!ok) return MostraMissatgeErrorId(24), 1;
        if (poligon < 0) return 0;
        const uint32_t abans = e.NPoligons;
        const int fet = UneixPoligonsConjunt(&conjunt, uint32_t(poligon), UNEIX_POL_VEI, nullptr, n_camps, n_camps, -1, nullptr, 0,
                                             nullptr, projeccio, nullptr, nullptr, nullptr, nullptr, &e, opcions, 0,
                                             edicio == 0 ? 1 : 0);
        if (fet != UNEIX_POL_FET && fet != UNEIX_POL_RES) {
            MostraMissatgeError(FormataText("%s: %s", FormataMissatge(501).c_str(), FormataMissatge(7410).c_str()).c_str());
            return 1;
        }
        // Merged: the record found may now hold another polygon's place, so it is read again.
        if (e.NPoligons != abans) r++;
    }
}

} // namespace

int FusionaPoligonsSenseMarca(const char *capa, const char *marca, int32_t *posicio_grup, int edicio, int conserva)
{
    if (!capa || !marca || !*marca) return 1;
    const std::string arrel = NomSenseExtensio(capa), pol = arrel + ".pol", dbf = arrel + "P.dbf";
    {
        BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
        if (!t) return 1;
        const bool sense_marques = CampsAmbNom(t, "X$$$").empty();
        DestrueixBDXP(t);
        if (sense_marques) {
            MostraMissatgeErrorId(486, long(__LINE__), "..\\..\\..\\..\\..\\include\\topogen\\estructuracio");
            return 1;
        }
    }
    if (!conserva) {
        char font[MAX_PATH] = "";
        if (!DonaArcSourceDePol(font, pol.c_str()) || !font[0]) return 1;
        // The merges keep the ellipsoidal measures of a layer that has them (a system whose projection keeps
        // distances only partly or not at all).
        METADADES_CAPA *md = nullptr;
        if ((LlegeixMetadades(pol.c_str(), &md, nullptr, 0) & MD_ERROR) || !md) {
            if (md) AlliberaMetadades(md);
            return 1;
        }
        const char *id = md->SRH.HorizontalSystemIdentifier;
        const int equidistant = id[0] && strcmp(id, "plane") ? DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT) : PROPIETAT_PRJ_DESCONEGUDA;
        const bool el_lipsoidals = DonaCampsAmbMesuresEllipsoidals() && equidistant >= 0 && equidistant <= 2;
        const int r = FusionaPoligonsNoMarcats(pol, font, dbf, marca[0], el_lipsoidals ? md : nullptr, edicio);
        AlliberaMetadades(md);
        if (r) return 1;
    }
    // The marker fields go, from the last; the group field moves down with each removed before it.
    BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
    if (!t) return 1;
    const std::vector<uint32_t> marques = CampsAmbNom(t, "X$$$"), grups = CampsAmbNom(t, "X$_$GRUP");
    int32_t grup = grups.empty() ? -1 : int32_t(grups[0]);
    DestrueixBDXP(t);
    for (size_t k = marques.size(); k-- > 0;) {
        if (!EsborraRangCampsFitxerDBF(dbf.c_str(), marques[k], marques[k], 0, 1)) return 1;
        if (grup > int32_t(marques[k])) grup--;
    }
    if (posicio_grup) *posicio_grup = grup;
    return 0;
}

namespace {

// Every input of the kind of the first: true, or false after message 49 naming the other kind.
bool EntradesDunTipusEstructuracio(const char *const *entrades, uint32_t n)
{
    for (uint32_t i = 1; i < n; i++)
        if (!entrades[i] || DonaExtensioMinuscules(entrades[i]) != DonaExtensioMinuscules(entrades[0])) {
            char e[8] = "";
            if (entrades[i]) DonaExtensioFitxer(e, sizeof e, entrades[i]);
            MostraMissatgeErrorId(49, e);
            return false;
        }
    return true;
}

// The frame's polygons that the caller's conditions choose (on the frame's table) are the frame.
struct SeleccioMarcEstructuracio {
    SELECCIO_REGISTRES *s = nullptr;
    ~SeleccioMarcEstructuracio()
    {
        if (s) BuidaSeleccioRegistres(s, 1);
        free(s);
    }
    // The conditions' text read: 0, or 1 after its message.
    int Llegeix(const char *seleccio)
    {
        s = static_cast<SELECCIO_REGISTRES *>(calloc(1, sizeof(SELECCIO_REGISTRES)));
        if (!s) return MostraMissatgeErrorId(264), 1;
        s->estat = -1;
        if (LlegeixSeleccioDeText(s, seleccio) == 0) return MostraMissatgeErrorId(8042, seleccio), 1;
        return 0;
    }
};

// Whether a single input keeps its topological mark when asked (in *marca): only the binary vector files
// have a header to carry one, and a text or shape input has none to keep (reading one there would refuse
// every such input). 0, or 1 after its message.
int MarcaTopologicaEntrada(const char *const *entrades, uint32_t n, uint32_t paraula_opcions, bool *marca)
{
    *marca = false;
    const std::string ext0 = DonaExtensioMinuscules(entrades[0]);
    if (!(paraula_opcions & ESTRUCTURA_CONSERVA_MARCA) || n != 1 || (ext0 != "pnt" && ext0 != "arc" && ext0 != "nod"))
        return 0;
    FILE *f = ObreFitxer(entrades[0], "rb");
    CAPCALERA_VECTOR cap{};
    const int r = f ? LlegeixCapcaleraVector(f, ext0.c_str(), &cap) : 1;
    if (f) fclose(f);
    if (r) return MostraMissatgeErrorId(20, entrades[0]), 1;
    *marca = (cap.flags & 0x01) != 0;
    return 0;
}

// The output's stem in the working folder, under the output's own name.
std::string ArrelTreballEstructuracio(const char *sortida, const std::string &carpeta_sortida)
{
    char arrel_c[MAX_PATH];
    TreuExtensio(arrel_c, sizeof arrel_c, sortida);
    const char *nom_arrel = arrel_c;
    for (const char *c = arrel_c; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':') nom_arrel = c + 1;
    return carpeta_sortida + nom_arrel;
}

// Polygon inputs are structured through marked copies: every face then tells which inputs cover it, and a
// single input's faces the polygon they came from. The copies go when the run ends.
struct CopiesMarcadesEstructuracio {
    std::vector<std::string> noms;
    ~CopiesMarcadesEstructuracio()
    {
        for (const std::string &c : noms) EsborraFitxersPol((c + ".pol").c_str());
    }
    // One copy per input; a single input's group field in *posicio_grup. 0, or 1 (reported).
    int Fes(const char *const *entrades, uint32_t n, int32_t *posicio_grup)
    {
        for (uint32_t i = 0; i < n; i++) {
            char marca_text[4] = "";
            const char *c = CopiaPoligonsAmbMarca(NomSenseExtensio(entrades[i]).c_str(), i, marca_text, n == 1 ? posicio_grup : nullptr);
            if (!c || !*c) return 1;
            noms.push_back(c);
        }
        return 0;
    }
};

// The clip of the run in *retall: a frame ring made a polygon layer of its own in a working folder of its
// own, a raster frame vectorised by its data cells against its no-data ones into a numbered layer beside
// the output (both go when the run ends, with marc_pol), or the frame as it is. 0, or what the run returns.
int PreparaRetallEstructuracio(const char *sortida, const char *marc, int marca, uint32_t paraula_opcions,
                               const TOLERANCIES_TOPOLOGIA &tolerancies, float tolerancia, EscripturaConjunta *escriptura,
                               MarcPoligons *marc_pol, std::string *retall)
{
    if (!marc) return 0;
    if (DonaExtensioMinuscules(marc) == "vec") {
        std::string carpeta_marc;
        if (!escriptura->CarpetaTreball(&carpeta_marc)) return MostraMissatgeErrorId(51, sortida), 1;
        char *nom = CreaNomFitxerUnic(carpeta_marc.c_str(), "TMPMARC", ".arc", 4, 0);
        if (!nom) return MostraMissatgeErrorId(42, "TMPMARC"), 1;
        char sense[MAX_PATH];
        TreuExtensio(sense, sizeof sense, nom);
        free(nom);
        marc_pol->arrel = sense;
        const int r = FesArcNode({marc}, nullptr, marc_pol->arrel, OpcionsArcNode(paraula_opcions, false), tolerancies,
                                 tolerancia > 0 ? 0.0f : 10.0f);
        if (r) return r == 2 ? SenseElementsEstructuracio() : 1;
        if (ConstrueixPoligonsDesDArcs((marc_pol->arrel + ".pol").c_str(), (marc_pol->arrel + ".arc").c_str(), 0))
            return 1;
        *retall = marc_pol->arrel + ".pol";
    } else if (DonaExtensioMinuscules(marc) == "img") {
        marc_pol->arrel = NomNumeratEstructura(CarpetaDeCami(sortida), "MRC.POL", "MRC????.POL");
        if (marc_pol->arrel.empty()) return 1;
        const uint8_t opcions_marc = marca ? uint8_t(VECTORITZA_MASCARA | VECTORITZA_PENJANTS) : uint8_t(VECTORITZA_MASCARA);
        if (VectoritzaRasterIMG((marc_pol->arrel + ".pol").c_str(), marc, nullptr, 0, nullptr, opcions_marc)) return 1;
        *retall = marc_pol->arrel + ".pol";
    } else {
        *retall = marc;
    }
    return 0;
}

// Sets the topological mark in the header of the output's element file. 0, or 1 after its message.
int MarcaCapcaleraSortida(const std::string &arrel, bool sortida_pnt, const char *sortida)
{
    const std::string fitxer = arrel + (sortida_pnt ? ".pnt" : ".arc");
    FILE *f = ObreFitxer(fitxer.c_str(), "r+b");
    CAPCALERA_VECTOR cap{};
    bool ok = f && LlegeixCapcaleraVector(f, sortida_pnt ? "pnt" : "arc", &cap) == 0;
    if (ok) {
        cap.flags |= 0x01;
        ok = EscriuCapcaleraVector(f, &cap) == 0;
    }
    if (f && fclose(f) != 0) ok = false;
    if (!ok) return MostraMissatgeErrorId(20, sortida), 1;
    return 0;
}

// The output's polygons built from the structured arcs; a single polygon input's rebuilt from its faces by
// the polygon they came from (posicio_grup, its group field), its uncovered faces given to the outside.
// 0, or 1 after its message.
int ConstrueixPoligonsSortidaEstructuracio(const char *sortida, const std::string &arrel,
                                           const std::string &carpeta_sortida, const std::vector<std::string> &linies,
                                           const OPCIONS_ESTRUCTURACIO *opcions, bool entrades_pol, int32_t posicio_grup,
                                           uint32_t paraula_opcions)
{
    const uint32_t n = uint32_t(linies.size());
    std::string grup;
    if (posicio_grup >= 0) {
        if ((grup = NomNumeratEstructura(carpeta_sortida, "GRUP.pol", "GRUP????.pol")).empty()) return 1;
    }
    const std::string poligons = grup.empty() ? arrel : grup;
    std::vector<const char *> noms;
    for (const std::string &l : linies) noms.push_back(l.c_str());
    if (ConstrueixPoligonsEstructurats((arrel + ".pol").c_str(), noms.data(), n, opcions, 1,
                                       grup.empty() ? nullptr : (grup + ".pol").c_str(), nullptr, 0, nullptr, -1))
        return 1;
    // Fewer than two polygons: no layer is made, which the caller asked for, so the run fails saying why
    // (naming the file where the user asked for it) and leaves nothing.
    if (AccesFitxer((poligons + ".pol").c_str(), 0) != 0) {
        MostraMissatgeError(FormataText("%s\n%s = 0. %s", sortida, FormataMissatge(7242).c_str(), FormataMissatge(55).c_str()).c_str());
        return 1;
    }
    if (!entrades_pol) return 0;
    // A single layer's faces that none of its polygons covers are its holes: the regrouping below gives them
    // to the outside, where dissolving them into a neighbour would fill the hole.
    const bool conserva = (paraula_opcions & ESTRUCTURA_CONSERVA_SENSE_MARCA) != 0 || !grup.empty();
    int32_t camp = posicio_grup;
    if (FusionaPoligonsSenseMarca((poligons + ".pol").c_str(), "X", grup.empty() ? nullptr : &camp, 0, conserva))
        return 1;
    if (grup.empty()) return 0;
    if (camp < 0) return MostraMissatgeErrorId(359), 1;
    if (ReagrupaPoligonsPerCamp((arrel + ".pol").c_str(), (grup + ".pol").c_str(), camp)) return 1;
    EsborraFitxersPol((grup + ".pol").c_str());
    EsborraFitxersArcNod((grup + ".arc").c_str(), 0);
    if (!EsborraRangCampsFitxerDBF((arrel + "P.dbf").c_str(), uint32_t(camp), uint32_t(camp), 0, 1)) return 1;
    return 0;
}

} // namespace

int EstructuraCapesVectorials(const char *sortida, const char *const *entrades, uint32_t n, const char *marc,
                              const char *seleccio, const OPCIONS_ESTRUCTURACIO *opcions, int marca,
                              uint32_t paraula_opcions, float tolerancia)
{
    if (!sortida || !entrades || n == 0) return 1;
    // The layers made on the way record no process: only the caller's final layers do.
    struct SenseLlinatge {
        int abans = EnregistraLlinatge;
        SenseLlinatge() { EnregistraLlinatge = 0; }
        ~SenseLlinatge() { EnregistraLlinatge = abans; }
    } sense_llinatge;
    // Polygons without crossings searched: the inputs are only joined, which a frame cannot clip. Only
    // polygon inputs can be joined so: line layers (the vector mosaic passes this bit by default) are built
    // into polygons, clipped by their frame, as the mosaic's callers expect.
    const bool nomes_fusio = DonaExtensioMinuscules(sortida) == "pol" && (paraula_opcions & TESSIM_SENSE_INTERSECCIONS) &&
                             entrades[0] && DonaExtensioMinuscules(entrades[0]) == "pol";
    if (nomes_fusio && marc) {
        MostraMissatgeErrorId(496);
        return 1;
    }
    if (!EntradesDunTipusEstructuracio(entrades, n)) return 1;
    if (nomes_fusio) {
        // A join that writes over one of its inputs would destroy it while reading it.
        if (SortidaEsEntradaEstructuracio(sortida, entrades, n)) return 1;
        return FusionaCapesVectorials(entrades, n, sortida, 0) ? 1 : 0;
    }
    SeleccioMarcEstructuracio seleccio_marc;
    if (marc && seleccio && !EsCadenaBuida(seleccio) && seleccio_marc.Llegeix(seleccio)) return 1;
    if (SortidaEsEntradaEstructuracio(sortida, entrades, n)) return 1;
    const bool sortida_pnt = DonaExtensioMinuscules(sortida) == "pnt", sortida_pol = DonaExtensioMinuscules(sortida) == "pol";
    const bool entrades_pol = DonaExtensioMinuscules(entrades[0]) == "pol";
    bool marca_entrada = false;
    if (MarcaTopologicaEntrada(entrades, n, paraula_opcions, &marca_entrada)) return 1;
    const uint32_t opcions_arc_node = OpcionsArcNode(paraula_opcions, sortida_pnt);
    const TOLERANCIES_TOPOLOGIA tolerancies = ToleranciesArcNode(tolerancia);
    // The layer is made in a working folder beside the output, under the output's own names (its files name
    // one another), and takes the place of an older output as one once whole: a failure or a kill removes
    // only what the run made.
    EscripturaConjunta escriptura(sortida);
    std::string carpeta_sortida;
    if (!escriptura.CarpetaTreball(&carpeta_sortida)) return MostraMissatgeErrorId(51, sortida), 1;
    const std::string arrel = ArrelTreballEstructuracio(sortida, carpeta_sortida);
    CopiesMarcadesEstructuracio copies;
    int32_t posicio_grup = -1;
    if (entrades_pol && sortida_pol && copies.Fes(entrades, n, &posicio_grup)) return 1;
    std::vector<std::string> linies;
    for (uint32_t i = 0; i < n; i++) linies.push_back(copies.noms.empty() ? std::string(entrades[i]) : copies.noms[i] + ".pol");
    MarcPoligons marc_pol;
    std::string retall;
    if (const int r = PreparaRetallEstructuracio(sortida, marc, marca, paraula_opcions, tolerancies, tolerancia, &escriptura,
                                                 &marc_pol, &retall))
        return r;
    // Points are cleaned of coincident ones from a first point file, unless the caller keeps them.
    const bool neteja = sortida_pnt && !(paraula_opcions & (TESSIM_SENSE_INTERSECCIONS | ESTRUCTURA_CONSERVA_MARCA));
    std::string resultat = arrel;
    if (neteja) {
        if ((resultat = NomNumeratEstructura(carpeta_sortida, "pnt_no_est.pnt", "pnt_no_est????.pnt")).empty()) return 1;
    }
    const int fet = FesArcNode(linies, retall.empty() ? nullptr : retall.c_str(), resultat, opcions_arc_node, tolerancies,
                               tolerancia > 0 ? 0.0f : 10.0f, nullptr, 0, seleccio_marc.s);
    // Nothing to structure: a failure, but inside a frame only an empty result.
    if (fet == 2) return marc ? 0 : SenseElementsEstructuracio();
    if (fet) return 1;
    if (neteja) {
        const float tol = tolerancia > 0 ? tolerancia : 1e-4f;
        const int r = EliminaPuntsCoincidents((resultat + ".pnt").c_str(), (arrel + ".pnt").c_str(), tol, 1, 1, 1, 0);
        EsborraFitxersPnt((resultat + ".pnt").c_str());
        if (r) return 1;
    } else if (marca_entrada && MarcaCapcaleraSortida(arrel, sortida_pnt, sortida)) {
        return 1;
    }
    if (sortida_pol && ConstrueixPoligonsSortidaEstructuracio(sortida, arrel, carpeta_sortida, linies, opcions, entrades_pol,
                                                              posicio_grup, paraula_opcions))
        return 1;
    return SubstitueixCarpetaTreball(escriptura, carpeta_sortida, 51);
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
    if (LlegeixCapcaleraVector(f, DonaExtensioMinuscules(fitxer).c_str(), &cap) != 0) {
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
    const std::string e = DonaExtensioMinuscules(fitxer);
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
    if (e == "jpg" || e == "jpeg") return EsborraFitxerJPEG(fitxer);
    if (e == "png") return EsborraFitxerPNG(fitxer);
    if (e == "gif") return EsborraFitxerGIF(fitxer);
    if (e == "jp2") return EsborraFitxerJP2(fitxer);
    if (e == "j2c") return EsborraFitxerJ2C(fitxer);
    if (e == "sid") return EsborraFitxerSID(fitxer);
    MostraMissatgeErrorId(480);
    return 1;
}
