// Zonal statistics of a raster band per polygon or along each arc of a vector layer: the raster is read under
// the layer's features by the row machinery, and a copy of the layer gets new fields in its table with each
// feature's count of cells with data and, for a quantitative band, mean, deviation, variance, sum, extremes,
// range and quartiles, or, for a categorical one, mode, its percentage, Shannon's index and extremes. The copy's
// data file and table are written beside their names and put in place together.
#include "topogen/ovrasvec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/cerca.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/unitats.h"
#include "geometry/conjestad.h"
#include "geometry/elements_vector.h"
#include "geometry/ordestad.h"
#include "metadata/catgoria.h"
#include "metadata/docdvc.h"
#include "metadata/docmetadades.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "metadata/taula_capa.h"
#include "rel/BDGneric.h"
#include "rel/bdsenserel.h"
#include "rel/nomrel.h"
#include "rel/odbc_dbf.h"
#include "rel/taulesassoc.h"

namespace {

const unsigned kNoObreZonal = 3;
const unsigned kErrorEscripturaZonal = 40;
const unsigned kNoCreaZonal = 51;
const unsigned kErrorLlegintMdZonal = 63;
const unsigned kNomsIgualsZonal = 87;
const unsigned kBinariZonal = 129;
const unsigned kFormatVectorZonal = 166;
const unsigned kSenseMemoriaZonal = 264;
const unsigned kIdGraficZonal = 359;
const unsigned kErrorInternZonal = 486;
const unsigned kNoContinuaZonal = 494;
const unsigned kNoImplementatZonal = 508;
const unsigned kCampsEstadisticsZonal = 667;
const unsigned kEnriquitZonal = 680;
const unsigned kTotalCellesZonal = 694;
const unsigned kSistemesZonal = 7407;
const unsigned kUnitatsZonal = 7408;
const unsigned kCampsDespresZonal = 9070;
const unsigned kTaulaDbfZonal = 9074;
const char kModulZonal[] = "..\\..\\..\\..\\..\\include\\topo\\ovrasvec";

bool EsBandaRealZonal(int c) { return c == 4 || c == 8 || c == 50 || c == 40 || c == -4 || c == -8; }

bool EsTextBuitZonal(const char *t)
{
    for (; t && *t; t++)
        if (*t != ' ' && *t != '\t') return false;
    return true;
}

// One new field: the statistic it holds, its name, width, decimals and whether it is written as a whole number.
struct CampZonal {
    uint32_t estadistic;
    const char *nom;
    uint32_t amplada;
    uint8_t decimals;
    bool enter;
};

// The fields that a band asks for, in the order of their statistics.
std::vector<CampZonal> CampsZonals(const CONTEXT_TIRAFILA *ct, bool quantitatiu)
{
    const DOC_RASTER *g = ct->doc;
    const bool real = EsBandaRealZonal(g->CodiTipus);
    int32_t dec = ct->decimals_sortida;
    if (dec < 0) dec = SonUnitatsEquivalents(g->UnitatsReferencia, "deg") || FactorConversioUnitatsEsU(g->UnitatsReferencia, "deg") ? 10 : 4;
    uint8_t d = (uint8_t)std::min(dec, 20);
    const uint32_t w = CalculaAmpladaCampNumeric(g->ValorMinim, g->ValorMaxim, &d);
    const uint32_t W = d < 6 ? d + 15u : 20u;
    const uint32_t n_reg = (uint32_t)NombreXifresEnter64((uint64_t)std::max(g->columnes, 0) * (uint64_t)std::max(g->files, 0));
    const CampZonal extrem = {0, "", w, real ? d : (uint8_t)0, !real};
    auto Com = [&](uint32_t e, const char *nom) {
        CampZonal c = extrem;
        c.estadistic = e;
        c.nom = nom;
        return c;
    };
    std::vector<CampZonal> v = {{EST_N_AMB_DADES, "NREG_DADES", n_reg, 0, true}};
    if (quantitatiu) {
        v.push_back({EST_MITJANA, "MITJANA", w, d, false});
        v.push_back({EST_DESV_ESTANDARD, "DESV_EST", W, d, false});
        v.push_back({EST_VARIANCIA, "VARIANCIA", W, d, false});
        v.push_back(real ? CampZonal{EST_SUMATORI, "SUMATORI", W, d, false} : CampZonal{EST_SUMATORI, "SUMATORI", W - d, 0, true});
        v.push_back(Com(EST_MINIM, "MIN"));
        v.push_back(Com(EST_MAXIM, "MAX"));
        v.push_back(Com(EST_RANG, "RANG"));
        v.push_back(Com(EST_PRIMER_QUARTIL, "QUARTIL_1"));
        v.push_back(Com(EST_MEDIANA, "MEDIANA"));
        v.push_back(Com(EST_TERCER_QUARTIL, "QUARTIL_3"));
    } else {
        v.push_back(Com(EST_MODA, "MODA"));
        v.push_back({EST_PERCENT_MODA, "PCNT_MODA", 3, 0, true});
        // The index is a real number (1.5 for classes of 25, 25 and 50 %), written with the run's decimals, or
        // 4 where it asks for none: rounded to a whole number it says little and loses its half steps.
        const uint8_t dsh = (uint8_t)(dec > 0 ? std::min(dec, 10) : 4);
        v.push_back({EST_SHANNON, "I_SHANNON", W, dsh, false});
        v.push_back(Com(EST_MINIM, "MIN"));
        v.push_back(Com(EST_MAXIM, "MAX"));
    }
    return v;
}

// The band's record in the raster's metadata, or null.
const DESCRIPCIO_BANDA *BandaZonal(const CONTEXT_TIRAFILA *ct)
{
    const BD_GENERICA *bd = ct->md_raster ? DonaBandesCapa(ct->md_raster) : nullptr;
    return bd && ct->banda_raster >= 0 && (uint32_t)ct->banda_raster < bd->nBandes ? &bd->banda[ct->banda_raster] : nullptr;
}

// A graphic identifier as the record holds it: digits between blanks.
bool LlegeixIdGraficZonal(const char *t, uint32_t n, uint32_t *id)
{
    uint32_t i = 0;
    while (i < n && t[i] == ' ') i++;
    uint64_t v = 0;
    const uint32_t inici = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') {
        v = v * 10 + (uint64_t)(t[i] - '0');
        if (v > UINT32_MAX) return false;
        i++;
    }
    if (i == inici) return false;
    while (i < n && (t[i] == ' ' || t[i] == '\0')) i++;
    if (i != n) return false;
    *id = (uint32_t)v;
    return true;
}

// The table of the layer and what the run owns, released on every path.
struct RecursosZonal {
    BD_TAULA bd{};
    BDXP *nova = nullptr;
    METADADES_CAPA *md = nullptr;
    ESTADISTIC est[N_ESTADISTICS] = {};
    ~RecursosZonal()
    {
        if (nova) TancaIAlliberaBDXP(nova);
        AlliberaBD(&bd);
        AlliberaMetadades(md);
        AlliberaTextsEstadistics(est, 1);
    }
};

// The statistics of one feature into the set; false when its values are missing (no cell, or no memory).
bool CalculaEntitatZonal(const CONTEXT_TIRAFILA *ct, const ENTITAT_TIRAFILA *e, bool quantitatiu, ESTADISTIC *est)
{
    if (!e->acumulador || e->n_celles <= 0) return false;
    ReiniciaConjuntEstadistics(est);
    // The even-count alternation starts afresh: a feature's statistics never depend on the features before.
    ReiniciaAlternanciesOrdre();
    double *valors = nullptr;
    uint32_t n = 0;
    bool propis = false;
    if (ct->AcumulaCategoria) {
        if (!ExpandeixParellsValors((uint32_t)e->n_celles, (const CATEGORIA_ZONAL *)e->acumulador, &n, &valors) || !valors)
            return false;
        propis = true;
    } else {
        valors = (double *)e->acumulador;
        n = (uint32_t)e->n_celles;
    }
    const int r = quantitatiu ? AcumulaEstadistiquesQuantitatives(est, n, n, valors, 0)
                              : AcumulaEstadistiquesQualitatives(est, n, n, valors, 1);
    if (propis) AlliberaValorsExpandits(&valors);
    return r == 0;
}

// The output table: the vector's, with the statistics fields after its own. 0, 1 after a message.
int DescriuTaulaZonal(RecursosZonal &rs, const BDXP *t, const std::vector<CampZonal> &camps, bool quantitatiu,
                      const DESCRIPCIO_BANDA *b)
{
    InicialitzaConjuntEstadistics(rs.est);
    if (!(rs.nova = CreaBDXP(0)) || CopiaBDXP(rs.nova, t) != 0) {
        MostraMissatgeErrorId(kSenseMemoriaZonal);
        return 1;
    }
    BDXP *n = rs.nova;
    const uint32_t nc = n->ncamps;
    if (!CanviaNCampsBDXP(n, nc + (uint32_t)camps.size())) {
        MostraMissatgeErrorId(kSenseMemoriaZonal);
        return 1;
    }
    const bool amb_unitats = quantitatiu && b && !EsTextBuitZonal(b->unitats);
    for (size_t k = 0; k < camps.size(); k++) {
        CAMP_BDXP *c = &n->Camp[nc + k];
        const CampZonal &z = camps[k];
        const std::string desc =
            FormataMissatge(z.estadistic == EST_N_AMB_DADES ? kTotalCellesZonal : (unsigned)rs.est[z.estadistic].IdNom);
        if (!OmpleCampBDXP(c, z.nom, desc.c_str(), 'N', z.amplada, z.decimals, CAMP_VISIBLE) || FesNomCampUnic(c, n, 0, 0) == 2) {
            MostraMissatgeErrorId(kCampsDespresZonal, (unsigned)nc);
            return 1;
        }
        c->TractamentVariable = quantitatiu && z.estadistic != EST_N_AMB_DADES ? TRACTAMENT_VARIABLE_QC
                                                                                : (uint8_t)TractamentVariablePerDefecte('N');
        if (z.estadistic == EST_N_AMB_DADES) {
            const std::string sep = "\r\n" + FormataMissatge(kCampsEstadisticsZonal) + ":";
            c->separador.text[0] = strdup(sep.c_str());
            if (!c->separador.text[0]) {
                MostraMissatgeErrorId(kSenseMemoriaZonal);
                return 1;
            }
        } else if (amb_unitats) {
            CopiaCadenaAcotada(c->unitats, b->unitats, sizeof c->unitats);
            c->MostrarUnitats = 1;
        }
    }
    PreparaCapcaleraBDXP(n);
    return 0;
}

// The title of the output: the vector's, the words of message 680 and the raster's, cut to the field.
void TitolZonal(METADADES_CAPA *md, const std::string &vector, const CONTEXT_TIRAFILA *ct)
{
    std::string tv = md->identificacio.DatasetTitle[0];
    if (EsTextBuitZonal(tv.c_str())) tv = DarrerNomCami(vector);
    std::string tr = ct->md_raster ? ct->md_raster->identificacio.DatasetTitle[0] : "";
    if (EsTextBuitZonal(tr.c_str())) {
        tr = DarrerNomCami(ct->raster_existent);
        if (DonaExtensioMinuscules(tr) != "img") tr += ".img";
    }
    const std::string t = tv + " " + " " + FormataMissatge(kEnriquitZonal) + " " + tr + " ";
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], t.c_str(), sizeof md->identificacio.DatasetTitle[0]);
}

// A categorical band's associated tables given to the fields of the mode, the minimum and the maximum, whose
// values are the band's codes, when the output's field of the band's number has none: each table copied into
// the output's folder under its own name, its REL (when it has one) copied there as "<output>_<word>.rel"
// ("<output>_<word><n>.rel" with several tables) with its title preceded by the word. 0, 1 after a message.
int CopiaTaulesBandaZonal(const CONTEXT_TIRAFILA *ct, BDXP *taula, const std::vector<CampZonal> &camps, uint32_t nc)
{
    const DESCRIPCIO_BANDA *b = BandaZonal(ct);
    if (!b || b->TractamentVariable != TRACTAMENT_VARIABLE_CATEGORIC || !b->NTaulesAssociades || !b->TaulesAssociades) return 0;
    const uint32_t camp_banda = (uint32_t)ct->banda_raster + 1;
    if (camp_banda < taula->ncamps && taula->Camp[camp_banda].NTaulesAssociades) return 0;
    char directori[MAX_PATH] = "";
    ExtreuDirectori(directori, sizeof directori, ct->nom_sortida);
    std::string carpeta = directori;
    if (!carpeta.empty() && carpeta.back() != '\\' && carpeta.back() != '/') carpeta += '\\';
    const struct {
        uint32_t estadistic;
        unsigned paraula;
    } destins[] = {{EST_MODA, 625}, {EST_MINIM, 634}, {EST_MAXIM, 635}};
    const uint32_t n = b->NTaulesAssociades;
    for (const auto &d : destins) {
        size_t c = 0;
        while (c < camps.size() && camps[c].estadistic != d.estadistic) c++;
        if (c == camps.size() || nc + c >= taula->ncamps) continue;
        CAMP_BDXP *camp = &taula->Camp[nc + c];
        const std::string paraula = FormataMissatge(d.paraula);
        for (uint32_t t = 0; t < n; t++) {
            BD_TAULA copia{};
            if (CopiaBD(&copia, &b->TaulesAssociades[t])) {
                AlliberaBD(&copia);
                return 1;
            }
            BDXP *x = copia.TipusBD == BD_DBF ? static_cast<BDXP *>(copia.descriptor) : nullptr;
            if (x && x->NomFitxer[0]) {
                const std::string desti = carpeta + DonaNomFitxer(x->NomFitxer);
                if (EsMateixFitxer(x->NomFitxer, desti.c_str(), 0, nullptr) != 1 && CopiaFitxer(x->NomFitxer, desti.c_str(), 1) != 0) {
                    MostraMissatgeErrorId(kNoCreaZonal, desti.c_str());
                    AlliberaBD(&copia);
                    return 1;
                }
                CopiaCadenaAcotada(x->NomFitxer, desti.c_str(), sizeof x->NomFitxer);
            }
            if (copia.NomREL && copia.NomREL[0]) {
                // The table's documentation copied under the new name, its title preceded by the word.
                const std::string rel = n == 1 ? FormataText("%s_%s%s", ct->nom_sortida, paraula.c_str(), ".rel")
                                               : FormataText("%s_%s%u%s", ct->nom_sortida, paraula.c_str(), t + 1, ".rel");
                char titol[MIDA_TEXT_MD] = "";
                LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", titol, sizeof titol, copia.NomREL);
                // What the profile cache holds of either file goes to disk first, and the copy is read afresh.
                EscriuCadenaINI(nullptr, nullptr, nullptr, copia.NomREL);
                OblidaFitxerINI(rel.c_str());
                if (CopiaFitxer(copia.NomREL, rel.c_str(), 1) != 0 ||
                    EscriuCadenaINI("IDENTIFICATION", "DatasetTitle", FormataText("%s - %s", paraula.c_str(), titol).c_str(),
                                    rel.c_str()) != 1) {
                    MostraMissatgeErrorId(kNoCreaZonal, rel.c_str());
                    AlliberaBD(&copia);
                    return 1;
                }
                EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
                char *nom_rel = strdup(rel.c_str());
                if (!nom_rel) {
                    MostraMissatgeErrorId(kSenseMemoriaZonal);
                    AlliberaBD(&copia);
                    return 1;
                }
                free(copia.NomREL);
                copia.NomREL = nom_rel;
            }
            // The field takes the handle over.
            if (AfegeixTaulaAssociadaCamp(&copia, x ? x->CampRelacional : 0, camp, nullptr, nullptr)) {
                AlliberaBD(&copia);
                return 1;
            }
            camp->visible = CAMP_AMB_TAULES_ASSOCIADES;
        }
    }
    return 0;
}

// One run's work, passed from step to step: the context, the names it derives, the vector's table and
// documentation, the new fields and the output's files being written.
struct TreballZonal {
    CONTEXT_TIRAFILA *ct;
    bool poligons;
    std::string vector, ext, sortida, taula;
    RecursosZonal rs;
    BDXP *t = nullptr;            // the vector's table
    uint32_t n_elements = 0;      // the vector's element count: the identifiers that have a feature
    bool quantitatiu = true;
    std::vector<CampZonal> camps;
    uint32_t nc = 0;              // the fields of the vector's table, before the new ones
    EscripturaConjunta escriptura;
    explicit TreballZonal(CONTEXT_TIRAFILA *c)
        : ct(c), poligons(strcmp(c->extensio, ".pol") == 0), vector(std::string(c->nom_base) + c->extensio),
          ext(c->extensio + 1), sortida(std::string(c->nom_sortida) + c->extensio),
          taula(std::string(c->nom_sortida) + DonaSufixDBFTopologia(ext.c_str())), escriptura(sortida.c_str())
    {
    }
};

// The context set up from the vector layer (its documentation and feature table), with the mode, kind and
// flags of the zonal reading. 0, 1 after a message.
int PreparaContextZonal(TreballZonal &w)
{
    CONTEXT_TIRAFILA *ct = w.ct;
    const uint32_t continu = ct->flags & TIRAFILA_ZONAL_CONTINU;
    // The set-up reads the layer's documentation; the band's grid stays the run's.
    DOC_RASTER *graella = ct->doc;
    ct->doc = nullptr;
    ct->mode = w.poligons ? MODE_TIRAFILA_ZONAL_POLIGONS : MODE_TIRAFILA_ZONAL_ARCS;
    const char *raster = ct->raster_existent;
    const int inicia = IniciaContextTirafila(ct, w.vector.c_str());
    AlliberaDocRaster(ct->doc);
    ct->doc = graella;
    ct->raster_existent = raster;
    if (inicia) return 1;
    ct->mode = w.poligons ? MODE_TIRAFILA_ZONAL_POLIGONS : MODE_TIRAFILA_ZONAL_ARCS;
    ct->tipus_capa = w.poligons ? 0 : 1;
    ct->flags = TIRAFILA_CENTRE | continu;
    return 0;
}

// The output is not the vector itself (1 after a message); a raster and vector in different reference
// systems or units only warn.
int ComprovaCapesZonal(const TreballZonal &w)
{
    if (EsMateixFitxer(w.sortida.c_str(), w.vector.c_str(), 0, nullptr) == 1) {
        MostraMissatgeErrorId(kNoImplementatZonal);
        return 1;
    }
    const DOC_RASTER *graella = w.ct->doc;
    const DOC_VECTOR *dv = w.ct->doc_vector;
    if (_stricmp(graella->SistemaReferencia, dv->SistemaReferencia) != 0)
        MostraMissatgeErrorId(kSistemesZonal, graella->SistemaReferencia, dv->SistemaReferencia);
    if (!SonUnitatsEquivalents(graella->UnitatsReferencia, dv->UnitatsReferencia))
        MostraMissatgeErrorId(kUnitatsZonal, graella->UnitatsReferencia, dv->UnitatsReferencia);
    return 0;
}

// The raster's rows read under the features, which gather their cells' values. 0, 1 after a message.
int LlegeixRasterSotaEntitatsZonal(CONTEXT_TIRAFILA *ct)
{
    const std::string img = std::string(ct->raster_existent) + ".img";
    ct->fitxer_raster = ObreFitxer(img.c_str(), "rb");
    if (!ct->fitxer_raster) {
        MostraMissatgeErrorId(kNoObreZonal, img.c_str());
        return 1;
    }
    const int llegit = LlegeixFilesRasterTirafila(ct);
    fclose(ct->fitxer_raster);
    ct->fitxer_raster = nullptr;
    return llegit ? 1 : 0;
}

// The vector's documentation, its main table (a DBF with a graphic identifier) and its element count.
// 0, 1 after a message.
int ObreTaulaVectorZonal(TreballZonal &w)
{
    const std::string rel = std::string(w.ct->nom_base) + DonaSufixRELDExtensio(w.ext.c_str());
    if ((LlegeixMetadades(w.vector.c_str(), &w.rs.md, nullptr, 0) & MD_ERROR) || !w.rs.md) return 1;
    if (ObreTaulaDeCapa(rel.c_str(), &w.rs.bd, nullptr, 0) != 0) return 1;
    if (w.rs.bd.TipusBD != BD_DBF || !w.rs.bd.descriptor) {
        MostraMissatgeErrorId(kTaulaDbfZonal);
        return 1;
    }
    w.t = static_cast<BDXP *>(w.rs.bd.descriptor);
    if (w.t->IdGrafic >= w.t->ncamps) {
        MostraMissatgeErrorId(kIdGraficZonal);
        return 1;
    }
    FILE *fv = ObreFitxer(w.vector.c_str(), "rb");
    CAPCALERA_VECTOR cap;
    if (!fv || LlegeixCapcaleraVector(fv, w.ct->extensio, &cap) != 0) {
        if (fv) fclose(fv);
        MostraMissatgeErrorId(20, w.vector.c_str());
        return 1;
    }
    fclose(fv);
    w.n_elements = cap.nElements;
    return 0;
}

// The band's statistics fields described after the table's own, and the statistics they ask for. 0, 1
// after a message.
int DescriuCampsZonal(TreballZonal &w)
{
    const DESCRIPCIO_BANDA *b = BandaZonal(w.ct);
    w.quantitatiu = !b || b->TractamentVariable == TRACTAMENT_VARIABLE_QC || b->TractamentVariable == TRACTAMENT_VARIABLE_NO_DEFINIT;
    w.camps = CampsZonals(w.ct, w.quantitatiu);
    w.nc = w.t->ncamps;
    if (DescriuTaulaZonal(w.rs, w.t, w.camps, w.quantitatiu, b)) return 1;
    for (const CampZonal &c : w.camps) {
        ESTADISTIC &e = w.rs.est[c.estadistic];
        e.Flags = (e.Flags & ~(uint32_t)(ESTADISTIC_REAL | ESTADISTIC_ENTER)) | ESTADISTIC_DEMANAT |
                  (c.enter ? ESTADISTIC_ENTER : ESTADISTIC_REAL);
    }
    const int32_t m = w.ct->opcio_mediana;
    w.rs.est[EST_MEDIANA].Flags |= m == 2 ? ESTADISTIC_INFERIOR : m == 4 ? ESTADISTIC_SUPERIOR : m == 8 ? ESTADISTIC_MITJANA : ESTADISTIC_ALTERNA;
    return 0;
}

// The copy of the data file and the new table, made beside their names to be put in place as one; the new
// table open for its records and the vector's open to read them. 0, 1 after a message.
int CreaSortidaZonal(TreballZonal &w)
{
    std::string treball_dades, treball_taula;
    if (!w.escriptura.NomTreball(w.sortida.c_str(), false, &treball_dades) ||
        CopiaFitxer(w.vector.c_str(), treball_dades.c_str(), 1) != 0) {
        MostraMissatgeErrorId(kNoCreaZonal, w.sortida.c_str());
        return 1;
    }
    w.escriptura.Substituira(w.sortida.c_str(), treball_dades.c_str());
    if (!w.escriptura.NomTreball(w.taula.c_str(), false, &treball_taula)) {
        MostraMissatgeErrorId(kNoCreaZonal, w.taula.c_str());
        return 1;
    }
    BDXP *nova = w.rs.nova;
    nova->nRegistres = 0;
    snprintf(nova->ModeLectura, sizeof nova->ModeLectura, "%s", "wb");
    if (CreaDBFDeBDXP(nova, treball_taula.c_str(), 0) != 1) {
        MostraMissatgeErrorId(kNoCreaZonal, w.taula.c_str());
        return 1;
    }
    w.escriptura.Substituira(w.taula.c_str(), treball_taula.c_str());
    snprintf(nova->ModeLectura, sizeof nova->ModeLectura, "%s", "r+b");
    nova->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP(nova, -1) != 0) {
        MostraMissatgeErrorId(kNoObreZonal, w.taula.c_str());
        return 1;
    }
    TancaFitxerBDXP(w.t, -1);
    snprintf(w.t->ModeLectura, sizeof w.t->ModeLectura, "%s", "rb");
    if (ObreFitxerBDXP(w.t, -1) != 0) {
        MostraMissatgeErrorId(kNoObreZonal, w.t->NomFitxer);
        return 1;
    }
    return 0;
}

// A statistic as printf's "%*.*f" writes it with the field's width and decimals ("%*.f" for whole numbers
// but the median), cut to the field, at the field's place in the record. The standard conversion gives
// printf's digits for a finite value at a fraction of its cost: a record has a dozen of them.
void EscriuValorCampZonal(char *registre, const CAMP_BDXP &camp, const CampZonal &z, double v)
{
    const int w = (int)camp.BytesPerCamp;
    const int d = z.enter && z.estadistic != EST_MEDIANA ? 0 : (int)camp.decimals;
    // A field is at most a few hundred bytes wide.
    char b[400];
    size_t n = 0;
    char xifres[360];
    const std::to_chars_result r = std::isfinite(v) ? std::to_chars(xifres, xifres + sizeof xifres, v, std::chars_format::fixed, d)
                                                    : std::to_chars_result{xifres, std::errc::value_too_large};
    const size_t nx = (size_t)(r.ptr - xifres), buits = nx < (size_t)std::max(w, 0) ? (size_t)w - nx : 0;
    if (r.ec == std::errc() && buits + nx < sizeof b) {
        memset(b, ' ', buits);
        memcpy(b + buits, xifres, nx);
        n = buits + nx;
    } else {
        const int k = snprintf(b, sizeof b, "%*.*f", w, d, v);
        n = k > 0 ? std::min<size_t>((size_t)k, sizeof b - 1) : 0;
    }
    memcpy(registre + camp.BytesAcumulats, b, std::min<size_t>(n, camp.BytesPerCamp));
}

// Every record of the vector's table into the new table, with its feature's statistics (blank when its
// identifier has no feature or its feature met no cell with data; a record with the identifier of the
// record before takes the same ones). 0, 1 after a message.
int EscriuRegistresZonal(TreballZonal &w)
{
    const CONTEXT_TIRAFILA *ct = w.ct;
    BDXP *t = w.t, *nova = w.rs.nova;
    const CAMP_BDXP &cid = t->Camp[t->IdGrafic];
    std::vector<char> vell((size_t)t->BytesPerRegistre + 1), nou((size_t)nova->BytesPerRegistre + 1);
    bool te_anterior = false, anterior_amb_dades = false;
    uint32_t anterior = 0;
    int32_t pista = 0;
    for (uint32_t i = 0; i < t->nRegistres; i++) {
        std::fill(nou.begin(), nou.end(), ' ');
        if (LlegeixRegistreBDXP(t, i, vell.data()) != 1) {
            MostraMissatgeErrorId(20, t->NomFitxer);
            return 1;
        }
        memcpy(nou.data(), vell.data(), t->BytesPerRegistre);
        uint32_t id = 0;
        const bool valid = cid.BytesAcumulats + cid.BytesPerCamp <= t->BytesPerRegistre &&
                           LlegeixIdGraficZonal(vell.data() + cid.BytesAcumulats, cid.BytesPerCamp, &id) &&
                           id < w.n_elements && !(w.poligons && id == 0);
        if (!valid) {
            te_anterior = false;
        } else if (!te_anterior || id != anterior) {
            // A new identifier: its feature (if it met the grid) and its statistics.
            const int32_t k = CercaBinariaExacta(&id, ct->entitats, ct->n_entitats, sizeof(ENTITAT_TIRAFILA),
                                                 ComparaPosicioEntitat, pista);
            if (k >= 0) pista = k;
            anterior_amb_dades = k >= 0 && CalculaEntitatZonal(ct, &ct->entitats[k], w.quantitatiu, w.rs.est);
            te_anterior = true;
            anterior = id;
        }
        if (valid && anterior_amb_dades)
            for (size_t c = 0; c < w.camps.size(); c++)
                EscriuValorCampZonal(nou.data(), nova->Camp[w.nc + c], w.camps[c], w.rs.est[w.camps[c].estadistic].Valor);
        if (EscriuRegistreBDXP(nova, i, nou.data()) != 1) {
            MostraMissatgeErrorId(kErrorEscripturaZonal, w.taula.c_str());
            return 1;
        }
    }
    nova->nRegistres = t->nRegistres;
    const bool desat = DesaNRegistresBDXP(nova);
    TancaFitxerBDXP(nova, -1);
    if (!desat) {
        MostraMissatgeErrorId(kErrorEscripturaZonal, w.taula.c_str());
        return 1;
    }
    TancaFitxerBDXP(t, -1);
    return 0;
}

// The output's documentation: the vector's, with the new table, this process and its title, written beside
// its name too, so that data file, table and REL take their places as one; a polygon output is noted as
// built from the vector's arcs. 0, 1 after a message.
int DocumentaSortidaZonal(TreballZonal &w)
{
    const CONTEXT_TIRAFILA *ct = w.ct;
    METADADES_CAPA *md = w.rs.md;
    BDXP *nova = w.rs.nova;
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, w.sortida.c_str());
    TitolZonal(md, w.vector, ct);
    CopiaCadenaAcotada(nova->NomFitxer, w.taula.c_str(), sizeof nova->NomFitxer);
    BD_TAULA *nova_bd = CreaBDDeDBFSenseREL(nova, nullptr);
    if (!nova_bd) return 1;
    AlliberaBD(&md->taula);
    md->taula = *nova_bd;
    free(nova_bd);
    if (!w.quantitatiu && CopiaTaulesBandaZonal(ct, static_cast<BDXP *>(md->taula.descriptor), w.camps, w.nc)) return 1;
    const std::string rel_sortida = std::string(ct->nom_sortida) + DonaSufixRELDExtensio(w.ext.c_str());
    std::string treball_rel;
    if (!w.escriptura.NomTreball(rel_sortida.c_str(), false, &treball_rel)) {
        MostraMissatgeErrorId(kNoCreaZonal, rel_sortida.c_str());
        return 1;
    }
    if (EscriuMetadades(treball_rel.c_str(), md, 0x804)) return 1;
    w.escriptura.Substituira(rel_sortida.c_str(), treball_rel.c_str());
    std::string fallat;
    const DWORD substituit = w.escriptura.Substitueix(&fallat);
    OblidaFitxerINI(treball_rel.c_str());
    OblidaFitxerINI(rel_sortida.c_str());
    if (substituit != 0) {
        MostraMissatgeErrorId(kNoCreaZonal, fallat.empty() ? w.sortida.c_str() : fallat.c_str());
        return 1;
    }
    if (w.poligons) {
        char arcs[MAX_PATH] = "";
        if (!DonaArcSourceDePol(arcs, w.vector.c_str()) || !*arcs) return 1;
        if (AfegeixCiclatAArc(arcs, w.sortida.c_str())) return 1;
    }
    return 0;
}

}  // namespace

int ComparaPosicioEntitat(const void *clau, const void *entitat)
{
    const uint32_t k = *(const uint32_t *)clau, p = ((const ENTITAT_TIRAFILA *)entitat)->posicio;
    return k < p ? -1 : k > p ? 1 : 0;
}

int ExpandeixParellsValors(uint32_t n, const CATEGORIA_ZONAL *parells, uint32_t *total, double **llista)
{
    if (!parells || n == 0) return 1;
    uint64_t t = 0;
    for (uint32_t i = 0; i < n; i++) t += (uint64_t)std::max(parells[i].n, 0);
    if (t > UINT32_MAX) return 0;
    double *v = (double *)calloc((size_t)std::max<uint64_t>(t, 1), sizeof(double));
    if (!v) return 0;
    size_t k = 0;
    for (uint32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < parells[i].n; j++) v[k++] = parells[i].valor;
    *total = (uint32_t)t;
    *llista = v;
    return 1;
}

void AlliberaValorsExpandits(double **llista)
{
    if (!llista) return;
    free(*llista);
    *llista = nullptr;
}

int CalculaEstadistiquesZonals(CONTEXT_TIRAFILA *ct)
{
    if (!ct->doc || !ct->nom_base || !ct->extensio || !ct->nom_sortida || !ct->raster_existent) {
        MostraMissatgeErrorId(kErrorInternZonal, (long)__LINE__, kModulZonal);
        return 1;
    }
    TreballZonal w(ct);
    if (PreparaContextZonal(w) || ComprovaCapesZonal(w) || LlegeixRasterSotaEntitatsZonal(ct) || ObreTaulaVectorZonal(w) ||
        DescriuCampsZonal(w) || CreaSortidaZonal(w) || EscriuRegistresZonal(w) || DocumentaSortidaZonal(w))
        return 1;
    return 0;
}

int SuperposaRasterVector(const PETICIO_SUPERPOSICIO *p)
{
    if (!p) return 1;
    switch (p->operacio) {
    case SUPERPOSICIO_ESTADISTIQUES_ZONALS: break;
    case SUPERPOSICIO_RASTER_VECTOR: {
        // The raster vectorised and structured with the vector layer.
        if (!p->sortida || !p->raster || !p->vector) {
            MostraMissatgeErrorId(kErrorInternZonal, (long)__LINE__, kModulZonal);
            return 1;
        }
        const char *rasters[] = {p->raster}, *vectors[] = {p->vector};
        const METADADES_CAPA *mds[] = {p->md_raster};
        const uint32_t bandes[] = {p->banda};
        return SuperposaRastersILinies(p->sortida, rasters, mds, bandes, 1, vectors, 1, p->opcions, p->temporal_primer);
    }
    case SUPERPOSICIO_NO_IMPLEMENTADA:
        // Not done is not success: the caller gets a failure with the message.
        MostraMissatgeErrorId(kNoImplementatZonal);
        return 1;
    default: MostraMissatgeErrorId(kErrorInternZonal, (long)__LINE__, kModulZonal); return 1;
    }
    if (!p->sortida || !p->raster || !p->vector || !p->graella) {
        MostraMissatgeErrorId(kErrorInternZonal, (long)__LINE__, kModulZonal);
        return 1;
    }
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    struct Allibera {
        CONTEXT_TIRAFILA *ct;
        ~Allibera() { AlliberaContextTirafila(ct); }
    } allibera{&ct};
    const std::string raster = NomSenseExtensio(p->raster);
    ct.raster_existent = raster.c_str();
    ct.doc = CopiaDocRaster(p->graella);
    ct.md_raster = p->md_raster;
    ct.banda_raster = (int32_t)p->banda;
    if (!ct.doc) {
        MostraMissatgeErrorId(kSenseMemoriaZonal);
        return 1;
    }
    if (ct.doc->TipusFitxer == 2) {
        MostraMissatgeErrorId(kBinariZonal);
        return 1;
    }
    const std::string e = DonaExtensioMinuscules(p->vector);
    if (e != "pol" && e != "arc") {
        MostraMissatgeError((FormataMissatge(kFormatVectorZonal) + " " + p->vector).c_str());
        return 1;
    }
    ct.extensio = e == "pol" ? ".pol" : ".arc";
    ct.nom_base = strdup(NomSenseExtensio(p->vector).c_str());
    ct.nom_sortida = strdup(NomSenseExtensio(p->sortida).c_str());
    if (!ct.nom_base || !ct.nom_sortida) {
        MostraMissatgeErrorId(kSenseMemoriaZonal);
        return 1;
    }
    ct.decimals_sortida = p->decimals;
    ct.opcio_mediana = p->opcio_mediana;
    return CalculaEstadistiquesZonals(&ct);
}

int CalculaEstadistiquesZonalsFitxers(const char *vector, const char *raster, const char *sortida)
{
    if (!vector || !raster || !sortida) return 1;
    if (ComprovaFitxerLlegible(vector, 1) || ComprovaFitxerLlegible(raster, 1) || ComprovaFitxerEscrivible(sortida, 1))
        return 1;
    if (EsMateixFitxer(sortida, vector, 0, nullptr) == 1) {
        MostraMissatgeErrorId(kNomsIgualsZonal);
        return 1;
    }
    if (AccesFitxer(sortida, 0) == 0 && !ConfirmaSobreescriure(sortida, 2)) return 1;
    METADADES_CAPA *md = nullptr;
    if ((LlegeixMetadades(raster, &md, nullptr, 0) & MD_ERROR) || !md) {
        AlliberaMetadades(md);
        return 1;
    }
    struct AlliberaMd {
        METADADES_CAPA *md;
        ~AlliberaMd() { AlliberaMetadades(md); }
    } allibera{md};
    uint32_t n = 0;
    char lletra = 0;
    // The record read from a data file's REL keeps no name of its own: the REL beside the raster names it.
    const std::string rel = EsCadenaBuida(md->FitxerRELPropi)
                                ? NomSenseExtensio(raster) + DonaSufixRELDExtensio(DonaExtensioMinuscules(raster).c_str())
                                : std::string(md->FitxerRELPropi);
    DOC_RASTER *bandes = (DOC_RASTER *)ConverteixMetadadesADoc(md, rel.c_str(), &n, &lletra);
    const BD_GENERICA *bd = DonaBandesCapa(md);
    char absolut[MAX_PATH] = "";
    DonaCamiAbsolut(absolut, raster);
    const int32_t banda = bd ? DonaBandaDeFitxer(bd, absolut, 0) : -1;
    if (!bandes || lletra != 'I' || banda < 0 || (uint32_t)banda >= n) {
        if (bandes) AlliberaDocsDeMetadades(bandes, n, lletra);
        MostraMissatgeError((FormataMissatge(kErrorLlegintMdZonal) + "\n" + FormataMissatge(kNoContinuaZonal)).c_str());
        return 1;
    }
    DOC_RASTER *graella = CopiaDocRaster(&bandes[banda]);
    AlliberaDocsDeMetadades(bandes, n, lletra);
    if (!graella) {
        MostraMissatgeErrorId(kSenseMemoriaZonal);
        return 1;
    }
    PETICIO_SUPERPOSICIO p = {};
    p.sortida = sortida;
    p.raster = raster;
    p.md_raster = md;
    p.banda = (uint32_t)banda;
    p.graella = graella;
    p.vector = vector;
    p.operacio = SUPERPOSICIO_ESTADISTIQUES_ZONALS;
    p.decimals = 6;
    p.opcio_mediana = 1;
    const int r = SuperposaRasterVector(&p);
    AlliberaDocRaster(graella);
    return r;
}
