// Attribute transfer, second step: the result table that joins each receptor element's records to those of
// its related donors (or to the mean of its nearest donors), and the result layer around it (the receptor's
// geometry, or the receptor itself), with the text report when one is asked for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/lect_dbf.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/nombtext.h"
#include "geometry/estadist.h"
#include "metadata/srsrel.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/taula_capa.h"
#include "rel/L_REL_qx.h"
#include "rel/bdsenserel.h"
#include "rel/nomrel.h"
#include "topogen/vudeziv2.h"
#include "topogen/vudeziv2_informe.h"
#include "topogen/vudeziv2_registres.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"
#include "vector/TopDBF.h"

namespace {

// A source table (donor or receptor): its descriptor, open file, code page and index by graphic identifier.
struct TaulaFontTransferencia {
    BD_TAULA bd{};
    BDXP *propia = nullptr; // a shapefile's table, read as a plain DBF
    BDXP *t = nullptr;
    FILE *f = nullptr;
    INDEX_ID_GRAFIC *index = nullptr;
    uint32_t n_ids = 0;
    int joc_carac = 0;
    ~TaulaFontTransferencia()
    {
        if (f) fclose(f);
        free(index);
        AlliberaBD(&bd);
        if (propia) AlliberaBDXP(propia);
    }
    // The records of element e (none when out of the index).
    uint32_t NRegistres(uint32_t e) const { return e < n_ids ? index[e].NRegistresId : 0; }
    uint64_t Final() const { return t->OffsetPrimerRegistre + uint64_t(t->BytesPerRegistre) * t->nRegistres; }
};

int JocCaracTaulaTransferencia(const BDXP *t)
{
    return DonaJocCaracDeLanguageDriverDBF(t->CharSet, FitxersDBFEn1252 ? JOC_CARAC_ANSI1252 : JOC_CARAC_OEM850);
}

// Opens a layer's main table from its documentation (a shapefile's ".dbf" as it is) and indexes it: 0, or 1
// after its message.
int ObreTaulaFontTransferencia(const std::string &capa, uint32_t n_ids, TaulaFontTransferencia *c)
{
    char ext[8];
    DonaExtensioFitxer(ext, sizeof ext, capa.c_str());
    char arrel[MAX_PATH];
    TreuExtensio(arrel, sizeof arrel, capa.c_str());
    const bool shp = _stricmp(ext, "shp") == 0;
    if (shp) {
        const std::string dbf = std::string(arrel) + ".dbf";
        if (!(c->propia = LlegeixCapcaleraBDXP(dbf.c_str(), 0))) return 1;
        c->t = c->propia;
    } else {
        const std::string rel = std::string(arrel) + DonaSufixRELDExtensio(ext);
        if (ObreTaulaDeCapa(rel.c_str(), &c->bd, nullptr, 0) != 0) return 1;
        if (c->bd.TipusBD != BD_DBF || !c->bd.descriptor) {
            MostraMissatgeErrorId(9074);
            return 1;
        }
        c->t = static_cast<BDXP *>(c->bd.descriptor);
        if (c->t->IdGrafic >= c->t->ncamps) {
            MostraMissatgeErrorId(359);
            return 1;
        }
    }
    if (!(c->f = ObreFitxer(c->t->NomFitxer, "rb"))) {
        MostraMissatgeErrorId(3, c->t->NomFitxer);
        return 1;
    }
    c->joc_carac = JocCaracTaulaTransferencia(c->t);
    c->n_ids = n_ids;
    if (shp) {
        // Record k - 1 holds the shape that is element k; element 0, the outside, has none.
        c->index = static_cast<INDEX_ID_GRAFIC *>(calloc(n_ids ? n_ids : 1, sizeof(INDEX_ID_GRAFIC)));
        if (!c->index) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        for (uint32_t k = 1; k < n_ids && k - 1 < c->t->nRegistres; k++)
            c->index[k] = INDEX_ID_GRAFIC{uint32_t(c->t->OffsetPrimerRegistre + uint64_t(k - 1) * c->t->BytesPerRegistre), 1};
        return 0;
    }
    const CAMP_BDXP &id = c->t->Camp[c->t->IdGrafic];
    c->index = c->t->nRegistres ? CreaIndexIdGrafic_DBF(c->f, n_ids, c->t->nRegistres, c->t->OffsetPrimerRegistre,
                                                        c->t->BytesPerRegistre, id.BytesAcumulats, id.BytesPerCamp)
                                : static_cast<INDEX_ID_GRAFIC *>(calloc(n_ids ? n_ids : 1, sizeof(INDEX_ID_GRAFIC)));
    if (!c->index) {
        MostraMissatgeErrorId(20, c->t->NomFitxer);
        return 1;
    }
    return 0;
}

struct PasTransferencia {
    const PARAMETRES_TRANSFERENCIA *p;
    BDXP *r;                        // the result's descriptor
    const ORIGEN_CAMP_RESULTAT *o;  // where each result field comes from
    DISPOSICIO_REGISTRES_RESULTAT d;
    TaulaFontTransferencia *em, *re;
    int joc_carac = 0; // the result's
    int32_t camp_distancia = -1, camp_origen = -1;
    std::vector<char> font;

    // A text cell brought from the source table's code page into the result's.
    void ConverteixJocCarac(char *registre, const CAMP_BDXP &c, int joc_font) const
    {
        if (joc_font == joc_carac || c.tipus != 'C' || !c.BytesPerCamp) return;
        char *cel = registre + c.BytesAcumulats;
        std::string text(cel, c.BytesPerCamp);
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.empty()) return;
        ConverteixDBFaANSI(text.data(), joc_font);
        text.resize(strlen(text.c_str()));
        const std::string sortida = TextADBF(text.c_str(), joc_carac);
        memset(cel, ' ', c.BytesPerCamp);
        memcpy(cel, sortida.data(), TallaTextDBF(sortida, c.BytesPerCamp, joc_carac));
    }

    // n records of the table from byte offset, converted into the result layout and appended.
    bool Llegeix(TaulaFontTransferencia *t, uint64_t offset, uint32_t n, bool receptor, LLISTA_REGISTRES_RESULTAT *l)
    {
        font.resize(t->t->BytesPerRegistre);
        std::vector<char> reg(r->BytesPerRegistre, ' ');
        for (uint32_t k = 0; k < n; k++) {
            if (_fseeki64(t->f, int64_t(offset + uint64_t(k) * t->t->BytesPerRegistre), SEEK_SET) != 0 ||
                fread(font.data(), 1, font.size(), t->f) != font.size()) {
                MostraMissatgeErrorId(20, t->t->NomFitxer);
                return false;
            }
            std::fill(reg.begin(), reg.end(), ' ');
            for (uint32_t i = 0; i < r->ncamps; i++) {
                const int32_t c = receptor ? o[i].CampReceptor : o[i].CampEmissor;
                if (c < 0) continue;
                if (ConverteixValorCamp(reg.data(), &r->Camp[i], font.data(), &t->t->Camp[c]) == 1) return false;
                if (t->t->Camp[c].tipus == 'C') ConverteixJocCarac(reg.data(), r->Camp[i], t->joc_carac);
            }
            if (AfegeixRegistreALlista(l, reg.data())) return false;
        }
        return true;
    }

    // The distance to the donor (and the node origin when nodes were made) in donor records from primer on.
    void MarcaProximitat(LLISTA_REGISTRES_RESULTAT *l, uint32_t primer, double distancia, int32_t origen) const
    {
        for (uint32_t k = primer; k < l->N; k++) {
            if (camp_distancia >= 0) {
                const CAMP_BDXP &c = r->Camp[camp_distancia];
                const std::string v = FormataText("%20.3f", distancia);
                memcpy(l->Registre[k] + c.BytesAcumulats, v.data(), std::min<size_t>(v.size(), c.BytesPerCamp));
            }
            if (camp_origen >= 0)
                l->Registre[k][r->Camp[camp_origen].BytesAcumulats] = origen == ORIGEN_NODE_EXISTENT ? ' ' : char(origen);
        }
    }

    bool CampDonant(uint32_t i) const
    {
        return !o[i].Estructural && (o[i].CampEmissor >= 0 || int32_t(i) == camp_distancia);
    }

    // The records of the nearest donors as one: numbers by their mean, other texts by the most frequent one
    // (case ignored; of equal counts the first in sorted order); blank cells take no part.
    void CombinaProxims(LLISTA_REGISTRES_RESULTAT *l) const
    {
        if (l->N <= 1) return;
        std::vector<char> u(l->Registre[0], l->Registre[0] + l->Longitud);
        for (uint32_t i = 0; i < r->ncamps; i++) {
            if (!CampDonant(i)) continue;
            const CAMP_BDXP &c = r->Camp[i];
            char *cel = u.data() + c.BytesAcumulats;
            memset(cel, ' ', c.BytesPerCamp);
            std::vector<const char *> plens;
            for (uint32_t k = 0; k < l->N; k++) {
                const char *x = l->Registre[k] + c.BytesAcumulats;
                bool buit = true;
                for (uint32_t b = 0; b < c.BytesPerCamp && buit; b++) buit = x[b] == ' ' || x[b] == '\t' || x[b] == '\0';
                if (!buit) plens.push_back(x);
            }
            if (plens.empty()) continue;
            if (c.tipus == 'N') {
                std::vector<double> v;
                for (const char *x : plens) v.push_back(ConverteixTrosCadenaAReal(x + c.BytesPerCamp, x));
                double mitjana = 0;
                CalculaMitjana(uint32_t(v.size()), v.data(), &mitjana);
                std::vector<char> text(c.BytesPerCamp + 1);
                if (RealACadenaAmplada(text.data(), int(c.BytesPerCamp), c.decimals, mitjana) >= 0)
                    memcpy(cel, text.data(), std::min<size_t>(strlen(text.data()), c.BytesPerCamp));
                continue;
            }
            const uint32_t w = c.BytesPerCamp;
            auto Compara = [w](const char *a, const char *b) { return _strnicmp(a, b, w); };
            std::stable_sort(plens.begin(), plens.end(), [&](const char *a, const char *b) { return Compara(a, b) < 0; });
            const char *millor = plens[0];
            size_t n_millor = 0;
            for (size_t k = 0; k < plens.size();) {
                size_t j = k + 1;
                while (j < plens.size() && Compara(plens[j], plens[k]) == 0) j++;
                if (j - k > n_millor) {
                    n_millor = j - k;
                    millor = plens[k];
                }
                k = j;
            }
            memcpy(cel, millor, w);
        }
        memcpy(l->Registre[0], u.data(), l->Longitud);
        l->N = 1;
    }
};

int EscriuRegistresTransferencia(BDXP *t, uint32_t *n, const LLISTA_REGISTRES_RESULTAT &l, const char *nom)
{
    for (uint32_t i = 0; i < l.N; i++)
        if (!EscriuRegistreBDXP(t, (*n)++, l.Registre[i])) {
            MostraMissatgeErrorId(40, nom);
            return 1;
        }
    return 0;
}

// Appends PROXATT (and PROXORIG when nodes were made) to the result; 0, or 1 after its message.
int AfegeixCampsProximitat(PasTransferencia *pas, ORIGEN_CAMP_RESULTAT *o, const char *unitats)
{
    BDXP *r = pas->r;
    const uint32_t n = r->ncamps, afegits = pas->p->CreaNodes ? 2 : 1;
    if (!CanviaNCampsBDXP(r, n + afegits)) return 1;
    CAMP_BDXP *c = &r->Camp[n];
    OmpleCampBDXP(c, "PROXATT", FormataMissatge(7253).c_str(), 'N', 20, 3, CAMP_VISIBLE);
    if (unitats && *unitats && strspn(unitats, " ") != strlen(unitats)) {
        snprintf(c->unitats, sizeof c->unitats, "%s", unitats);
        c->MostrarUnitats = 1;
    }
    if (FesNomCampUnic(c, r, 0, 0) == 2) return 1;
    o[n] = ORIGEN_CAMP_RESULTAT{-1, -1, 0};
    pas->camp_distancia = int32_t(n);
    if (afegits == 2) {
        c = &r->Camp[n + 1];
        OmpleCampBDXP(c, "PROXORIG", FormataMissatge(7256).c_str(), 'C', 1, 0, CAMP_VISIBLE);
        if (FesNomCampUnic(c, r, 0, 0) == 2) return 1;
        o[n + 1] = ORIGEN_CAMP_RESULTAT{-1, -1, 0};
        pas->camp_origen = int32_t(n + 1);
    }
    PreparaCapcaleraBDXP(r);
    pas->d = DISPOSICIO_REGISTRES_RESULTAT{r->ncamps, r->Camp, o, r->BytesPerRegistre};
    return 0;
}

// The donor's planimetric units, for the distance field; empty when they cannot be told.
std::string UnitatsEmissorTransferencia(const PARAMETRES_TRANSFERENCIA *p)
{
    METADADES_CAPA *md = nullptr;
    const std::string nom = std::string(p->ArrelEmissor) + "." + p->ExtensioEmissor;
    std::string unitats;
    if (!(LlegeixMetadades(nom.c_str(), &md, nullptr, 3) & MD_ERROR) && md) {
        char u[128] = "";
        DonaUnitatsSRHMetadades(u, md, nullptr);
        unitats = u;
    }
    AlliberaMetadades(md);
    return unitats;
}

// The blanked field: the first result field named as the donor field; -1 without one.
int32_t CampBuidatResultat(const PARAMETRES_TRANSFERENCIA *p, const BDXP *r, const BDXP *emissor)
{
    if (!p->LlistaBuidat || !p->NLlistaBuidat || p->NLlistaBuidat == 0xFFFFFFFFu || p->CampBuidat < 0 ||
        uint32_t(p->CampBuidat) >= emissor->ncamps)
        return -1;
    for (uint32_t i = 0; i < r->ncamps; i++)
        if (_stricmp(r->Camp[i].NomCamp, emissor->Camp[p->CampBuidat].NomCamp) == 0) return int32_t(i);
    return -1;
}

// Creates the result table without records and opens it again to append them; 0, or 1 after its message.
int CreaTaulaResultatBuida(BDXP *r, const char *taula)
{
    strcpy(r->ModeLectura, "wb");
    r->nRegistres = 0;
    if (!CreaDBFDeBDXP(r, taula, 1)) return 1;
    TancaFitxerBDXP(r, -1);
    strcpy(r->ModeLectura, "r+b");
    if (ObreFitxerBDXP(r, -1)) {
        MostraMissatgeErrorId(3, taula);
        return 1;
    }
    return 0;
}

// The byte range of the receptor table that its indexed records span; empty at the table's end when none is.
void RangRegistresIndexats(const TaulaFontTransferencia &re, uint64_t *primer, uint64_t *darrer)
{
    *primer = re.Final();
    *darrer = re.t->OffsetPrimerRegistre;
    for (uint32_t e = 0; e < re.n_ids; e++)
        if (re.index[e].NRegistresId) {
            *primer = std::min<uint64_t>(*primer, re.index[e].OffsetPrimerRegistre);
            *darrer = std::max<uint64_t>(*darrer, re.index[e].OffsetPrimerRegistre +
                                                      uint64_t(re.t->BytesPerRegistre) * re.index[e].NRegistresId);
        }
    if (*primer == re.Final()) *darrer = *primer;
}

// The result's records as they are written, element by element, with the lists each element reuses.
struct EscripturaResultat {
    PasTransferencia *pas;
    ESTAT_INFORME_TRANSFERENCIA *inf; // null without a report
    const char *taula;
    bool proxims;   // by the lists of nearest donors rather than by relations
    int32_t buidat; // the blanked field, or -1
    uint32_t escrits = 0;
    // The receptor's records, the donors', the merged ones, the receptor's before blanking, one donor's.
    LLISTA_REGISTRES_RESULTAT lr, le, out, previs, un;
    std::vector<char> id_grafic;
    std::vector<DONANT_ELEMENT_TRANSFERENCIA> donants;

    EscripturaResultat(PasTransferencia *pas_, ESTAT_INFORME_TRANSFERENCIA *inf_, const char *taula_, bool proxims_,
                       int32_t buidat_)
        : pas(pas_), inf(inf_), taula(taula_), proxims(proxims_), buidat(buidat_), id_grafic(pas_->r->BytesPerRegistre, ' ')
    {
        const uint32_t n = pas->r->BytesPerRegistre;
        CreaLlistaRegistres(&lr, 4, n);
        CreaLlistaRegistres(&le, 4, n);
        CreaLlistaRegistres(&out, 16, n);
        CreaLlistaRegistres(&previs, 4, n);
        CreaLlistaRegistres(&un, 4, n);
    }
    ~EscripturaResultat()
    {
        for (LLISTA_REGISTRES_RESULTAT *x : {&lr, &le, &out, &previs, &un}) AlliberaLlistaRegistres(x);
    }
    EscripturaResultat(const EscripturaResultat &) = delete;
    EscripturaResultat &operator=(const EscripturaResultat &) = delete;

    int Escriu(const LLISTA_REGISTRES_RESULTAT &l) { return EscriuRegistresTransferencia(pas->r, &escrits, l, taula); }
};

// What an element's donors leave to do: merge them with its records, nothing more (its records are written,
// or it has none), or stop (after its message).
enum class PasElement { Fusiona, Escrit, Fallat };

// Gathers the records of element e's nearest donors into s->le.
PasElement ReuneixDonantsProxims(EscripturaResultat *s, uint32_t e, bool te_dades)
{
    PasTransferencia &pas = *s->pas;
    const PARAMETRES_TRANSFERENCIA *p = pas.p;
    TaulaFontTransferencia &em = *pas.em;
    if (!s->lr.N) return PasElement::Escrit;
    if (p->PoliticaDiversosEmissors == 0 && te_dades) return s->Escriu(s->lr) ? PasElement::Fallat : PasElement::Escrit;
    const VEI_PROXIM *llista = e < p->NReceptorsInicials ? p->LlistesProxims[e] : nullptr;
    for (uint32_t v = 0; llista && v < p->NProxims; v++) {
        const VEI_PROXIM &vei = llista[v];
        if (vei.Emissor == ELEMENT_TRANSFERENCIA_CAP || !em.NRegistres(vei.Emissor)) continue;
        s->un.N = 0;
        if (!pas.Llegeix(&em, em.index[vei.Emissor].OffsetPrimerRegistre, em.NRegistres(vei.Emissor), false, &s->un))
            return PasElement::Fallat;
        if (!p->UnRegistrePerEmissor) {
            for (uint32_t q = 1; q < s->un.N; q++)
                CombinaRegistres(s->un.Registre[0], s->un.Registre[0], s->un.Registre[q], s->un.Longitud);
            s->un.N = 1;
        }
        pas.MarcaProximitat(&s->un, 0, vei.Distancia, ORIGEN_NODE_EXISTENT);
        for (uint32_t q = 0; q < s->un.N; q++)
            if (AfegeixRegistreALlista(&s->le, s->un.Registre[q])) return PasElement::Fallat;
    }
    if (!p->UnRegistrePerEmissor) pas.CombinaProxims(&s->le);
    EliminaRegistresSenseDades(&pas.d, &s->le);
    if (p->PoliticaDiversosEmissors == 1 && te_dades) {
        s->lr.N = 1;
        BuidaCampsNoEstructurals(&pas.d, s->lr.Registre[0]);
    }
    return PasElement::Fusiona;
}

// Gathers the records of the donors that relations primera to k - 1 give element e into s->le, and tells
// the report of it.
PasElement ReuneixDonantsRelacionats(EscripturaResultat *s, uint32_t e, uint32_t primera, uint32_t k, bool te_dades)
{
    PasTransferencia &pas = *s->pas;
    const PARAMETRES_TRANSFERENCIA *p = pas.p;
    TaulaFontTransferencia &em = *pas.em;
    BDXP *r = pas.r;
    const char *marca = "";
    char text_marca[8] = "";
    if (p->Mode == TRANSFERENCIA_PROXIMITAT && p->CreaNodes && primera < k &&
        p->Relacions[primera].OrigenNode != ORIGEN_NODE_EXISTENT) {
        snprintf(text_marca, sizeof text_marca, "(%c)", char(p->Relacions[primera].OrigenNode));
        marca = text_marca;
    }
    if (primera == k || (p->PoliticaDiversosEmissors == 0 && te_dades)) {
        if (s->inf)
            EscriuObjecteNoEtiquetat(s->inf, e, marca, s->escrits + 1, CompteRegistresAmbDades(&pas.d, s->lr.Registre, s->lr.N));
        return s->Escriu(s->lr) ? PasElement::Fallat : PasElement::Escrit;
    }
    for (uint32_t q = primera; q < k; q++) {
        const RELACIO_TRANSFERENCIA &rel = p->Relacions[q];
        if (rel.Emissor == ELEMENT_TRANSFERENCIA_CAP || !em.NRegistres(rel.Emissor)) continue;
        const uint32_t abans = s->le.N;
        if (!pas.Llegeix(&em, em.index[rel.Emissor].OffsetPrimerRegistre, em.NRegistres(rel.Emissor), false, &s->le))
            return PasElement::Fallat;
        if (p->Mode == TRANSFERENCIA_PROXIMITAT) pas.MarcaProximitat(&s->le, abans, rel.Distancia, rel.OrigenNode);
        s->donants.push_back(DONANT_ELEMENT_TRANSFERENCIA{rel.Emissor, abans, s->le.N - abans});
    }
    EliminaRegistresEmissorSenseDades(&pas.d, &s->le, &s->donants);
    s->previs.N = 0;
    for (uint32_t q = 0; s->inf && q < s->lr.N; q++)
        if (AfegeixRegistreALlista(&s->previs, s->lr.Registre[q])) return PasElement::Fallat;
    if (p->PoliticaDiversosEmissors == 1 && te_dades) {
        s->lr.N = 1;
        BuidaCampsNoEstructurals(&pas.d, s->lr.Registre[0]);
    }
    // Record check 0: only the first donor whose records hold data.
    if (p->ComprovaRegistres == 0) LimitaAlPrimerEmissorAmbDades(&pas.d, &s->le, &s->donants);
    if (s->inf) EscriuObjecteEtiquetat(s->inf, &pas.d, e, marca, &s->previs, &s->le, s->donants, p->PoliticaDiversosEmissors);
    if (!s->lr.N && s->le.N) {
        // An element without records gets one holding its identifier only.
        const uint32_t id = r->IdGrafic;
        OmpleRegistreNomesIdGrafic(s->id_grafic.data(), r->BytesPerRegistre, e, id < r->ncamps ? &r->Camp[id] : nullptr);
        if (AfegeixRegistreALlista(&s->lr, s->id_grafic.data())) return PasElement::Fallat;
    }
    return PasElement::Fusiona;
}

// Writes element e's records merged with its donors' (the blanked field emptied where the element is listed).
int FusionaIEscriuElement(EscripturaResultat *s, uint32_t e)
{
    PasTransferencia &pas = *s->pas;
    const PARAMETRES_TRANSFERENCIA *p = pas.p;
    const BDXP *r = pas.r;
    if (s->lr.N) CopiaCampsEstructuralsARegistres(&pas.d, s->le.Registre, s->le.N, s->lr.Registre[0]);
    if (FusionaRegistresReceptorEmissor(&pas.d, &s->lr, &s->le, &s->out)) return 1;
    EliminaRegistresRepetits(&s->out);
    if (!s->proxims && s->buidat >= 0 && std::binary_search(p->LlistaBuidat, p->LlistaBuidat + p->NLlistaBuidat, int32_t(e)))
        for (uint32_t i = 0; i < s->out.N; i++)
            memset(s->out.Registre[i] + r->Camp[s->buidat].BytesAcumulats, ' ', r->Camp[s->buidat].BytesPerCamp);
    return s->Escriu(s->out);
}

// Writes receptor element e's records with those of its donors; *k, the next relation, passes e's. 0, or 1
// after its message.
int EscriuElementReceptor(EscripturaResultat *s, uint32_t e, uint32_t *k)
{
    PasTransferencia &pas = *s->pas;
    const PARAMETRES_TRANSFERENCIA *p = pas.p;
    TaulaFontTransferencia &re = *pas.re;
    s->lr.N = s->le.N = s->out.N = 0;
    s->donants.clear();
    if (re.NRegistres(e) && !pas.Llegeix(&re, re.index[e].OffsetPrimerRegistre, re.NRegistres(e), true, &s->lr)) return 1;
    // The relations are sorted by receptor: one naming an element already passed is out of order.
    if (!s->proxims && *k < p->NRelacions && p->Relacions[*k].Receptor < e) {
        MostraMissatgeErrorId(486, long(__LINE__), "..\\..\\..\\..\\..\\include\\topo\\vudeziv2");
        return 1;
    }
    const uint32_t primera = *k;
    while (!s->proxims && *k < p->NRelacions && p->Relacions[*k].Receptor == e) ++*k;
    const bool te_dades = CompteRegistresAmbDades(&pas.d, s->lr.Registre, s->lr.N) > 0;
    const PasElement pas_element =
        s->proxims ? ReuneixDonantsProxims(s, e, te_dades) : ReuneixDonantsRelacionats(s, e, primera, *k, te_dades);
    if (pas_element == PasElement::Fallat) return 1;
    if (pas_element == PasElement::Escrit) return 0;
    return FusionaIEscriuElement(s, e);
}

// Writes every record of the result: the receptor's records before the first indexed one as they are, each
// element's with its donors', and those after the last indexed one, as they are. 0, or 1 after its message.
int EscriuRegistresResultat(EscripturaResultat *s)
{
    PasTransferencia &pas = *s->pas;
    const PARAMETRES_TRANSFERENCIA *p = pas.p;
    TaulaFontTransferencia &re = *pas.re;
    uint64_t primer = 0, darrer = 0;
    RangRegistresIndexats(re, &primer, &darrer);
    const uint32_t mida = std::max<uint32_t>(re.t->BytesPerRegistre, 1);
    s->lr.N = 0;
    if (!pas.Llegeix(&re, re.t->OffsetPrimerRegistre, uint32_t((primer - re.t->OffsetPrimerRegistre) / mida), true, &s->lr) ||
        s->Escriu(s->lr))
        return 1;
    uint32_t k = 0; // next relation
    for (uint32_t e = 0; e < p->NElementsReceptor; e++)
        if (EscriuElementReceptor(s, e, &k)) return 1;
    if (!s->proxims && k < p->NRelacions) {
        // A relation names a receptor element the layer does not have.
        MostraMissatgeErrorId(486, long(__LINE__), "..\\..\\..\\..\\..\\include\\topo\\vudeziv2");
        return 1;
    }
    // Records of identifiers beyond the elements are kept, as they are.
    s->lr.N = 0;
    return !pas.Llegeix(&re, darrer, uint32_t((re.Final() - darrer) / mida), true, &s->lr) || s->Escriu(s->lr);
}

// Ends the report with the counts of the three tables; what AcabaInformeTransferencia returns.
int AcabaInformeResultat(ESTAT_INFORME_TRANSFERENCIA *inf, const PasTransferencia &pas, uint32_t escrits)
{
    const PARAMETRES_TRANSFERENCIA *p = pas.p;
    const bool shp = _stricmp(p->ExtensioEmissor, "shp") == 0;
    char arrel_font[MAX_PATH];
    const std::string nom_resultat = p->FitxerResultat && *p->FitxerResultat ? p->FitxerResultat : p->ArrelResultat;
    TreuExtensio(arrel_font, sizeof arrel_font, nom_resultat.c_str());
    const bool nodes_creats = p->Mode == TRANSFERENCIA_PROXIMITAT && p->CreaNodes;
    DADES_INFORME_TRANSFERENCIA d{};
    d.NomEmissor = p->ArrelEmissor;
    d.SufixEmissor = shp ? ".dbf" : DonaSufixDBFTopologia(p->ExtensioEmissor);
    d.ElementsEmissor = p->NElementsEmissor;
    d.RegistresEmissor = pas.em->t->nRegistres;
    d.NomReceptor = nodes_creats && p->NomReceptorInforme ? p->NomReceptorInforme : p->ArrelReceptor;
    d.SufixReceptor = DonaSufixDBFTopologia(p->ExtensioReceptor);
    d.ElementsReceptor = nodes_creats ? p->NReceptorsInicials : p->NElementsReceptor;
    d.RegistresReceptor = nodes_creats ? p->NRegistresReceptorInforme : pas.re->t->nRegistres;
    d.NomResultat = arrel_font;
    d.SufixResultat = DonaSufixDBFTopologia(p->ExtensioResultat);
    d.ElementsResultat = p->NElementsReceptor;
    d.RegistresResultat = escrits;
    d.ExtensioResultat = p->ExtensioResultat;
    d.ExtensioEmissor = shp ? "pol" : p->ExtensioEmissor;
    d.Emissor = pas.em->t;
    d.Receptor = pas.re->t;
    d.Resultat = pas.r;
    d.Origens = pas.o;
    d.Llegenda = nodes_creats;
    return AcabaInformeTransferencia(inf, p->Informe, &d);
}

// The result's documentation: the receptor's, with the result's table and this process. 0, or 1 (reported).
int DocumentaResultatTransferencia(const PARAMETRES_TRANSFERENCIA *p, BDXP *r)
{
    METADADES_CAPA *md = nullptr;
    const std::string receptor = std::string(p->ArrelReceptor) + "." + p->ExtensioReceptor;
    const std::string resultat = std::string(p->ArrelResultat) + "." + p->ExtensioResultat;
    if ((LlegeixMetadades(receptor.c_str(), &md, nullptr, 0) & MD_ERROR) || !md) {
        AlliberaMetadades(md);
        return 1;
    }
    // The documentation names the table where it will stay: beside the result file, whose name a result
    // written under a work name takes at the end.
    char arrel_final[MAX_PATH];
    TreuExtensio(arrel_final, sizeof arrel_final, p->FitxerResultat && *p->FitxerResultat ? p->FitxerResultat : resultat.c_str());
    snprintf(r->NomFitxer, sizeof r->NomFitxer, "%s%s", arrel_final, DonaSufixDBFTopologia(p->ExtensioResultat));
    BD_TAULA *nova = CreaBDDeDBFSenseREL(r, nullptr);
    if (!nova) {
        AlliberaMetadades(md);
        return 1;
    }
    AlliberaBD(&md->taula);
    md->taula = *nova;
    free(nova);
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, resultat.c_str());
    const int escrit = EscriuMetadades(resultat.c_str(), md, 0x804);
    AlliberaMetadades(md);
    return escrit ? 1 : 0;
}

// 0 done; 1 failure; 2 the table and its documentation whole, the report unfinished (all reported).
int EscriuTaulaIInformeTransferencia(PARAMETRES_TRANSFERENCIA *p)
{
    TaulaFontTransferencia em, re;
    if (ObreTaulaFontTransferencia(std::string(p->ArrelEmissor) + "." + p->ExtensioEmissor, p->NElementsEmissor, &em) ||
        ObreTaulaFontTransferencia(std::string(p->ArrelReceptor) + "." + p->ExtensioReceptor, p->NElementsReceptor, &re))
        return 1;
    const char *enllacos =
        p->FitxerEnllacos && *p->FitxerEnllacos && strcmp(p->FitxerEnllacos, "NUL") != 0 ? p->FitxerEnllacos : nullptr;
    BDXP *r = nullptr;
    ORIGEN_CAMP_RESULTAT *o = nullptr;
    if (CreaTaulaResultatTransferencia(&r, &o, em.t, re.t, enllacos, p->LletraCapa, p->Opcions)) return 1;
    struct Allibera {
        BDXP *r;
        ORIGEN_CAMP_RESULTAT *o;
        ~Allibera()
        {
            if (r) {
                TancaFitxerBDXP(r, -1);
                AlliberaBDXP(r);
            }
            free(o);
        }
    } allibera{r, o};
    PasTransferencia pas{p, r, o, {r->ncamps, r->Camp, o, r->BytesPerRegistre}, &em, &re, 0, -1, -1, {}};
    if (p->Mode == TRANSFERENCIA_PROXIMITAT && AfegeixCampsProximitat(&pas, o, UnitatsEmissorTransferencia(p).c_str()))
        return 1;
    const int32_t buidat = CampBuidatResultat(p, r, em.t);

    // The report's class files come before any record is written.
    ESTAT_INFORME_TRANSFERENCIA informe;
    memset(&informe, 0, sizeof informe);
    struct TancaInforme {
        ESTAT_INFORME_TRANSFERENCIA *e;
        ~TancaInforme() { TancaInformeTransferencia(e); }
    } tanca_informe{&informe};
    if (p->Informe && IniciaInformeTransferencia(&informe, _stricmp(p->ExtensioResultat, "pol") == 0)) return 1;
    ESTAT_INFORME_TRANSFERENCIA *inf = p->Informe ? &informe : nullptr;

    const std::string taula = std::string(p->ArrelResultat) + DonaSufixDBFTopologia(p->ExtensioResultat);
    if (CreaTaulaResultatBuida(r, taula.c_str())) return 1;
    pas.joc_carac = JocCaracTaulaTransferencia(r);
    const bool proxims = p->Mode == TRANSFERENCIA_PROXIMITAT && p->LlistesProxims && p->NProxims > 0;
    EscripturaResultat escriptura(&pas, inf, taula.c_str(), proxims, buidat);
    if (EscriuRegistresResultat(&escriptura)) return 1;
    r->nRegistres = escriptura.escrits;
    if (!DesaNRegistresBDXP(r)) {
        MostraMissatgeErrorId(40, taula.c_str());
        return 1;
    }
    TancaFitxerBDXP(r, -1);

    const int informe_fallat = inf ? AcabaInformeResultat(inf, pas, escriptura.escrits) : 0;
    if (DocumentaResultatTransferencia(p, r)) return 1;
    return informe_fallat ? 2 : 0;
}

} // namespace

int EscriuTaulaResultatTransferencia(PARAMETRES_TRANSFERENCIA *p) { return EscriuTaulaIInformeTransferencia(p) ? 1 : 0; }

int TransfereixAtributsPerProximitat(PARAMETRES_TRANSFERENCIA *p)
{
    if (!p->FitxerResultat || !*p->FitxerResultat) {
        MostraMissatgeErrorId(46, "");
        return 1;
    }
    char ext[8] = "";
    DonaExtensioFitxer(ext, sizeof ext, p->FitxerResultat);
    if (!*ext) {
        MostraMissatgeErrorId(46, p->FitxerResultat);
        return 1;
    }
    const std::string receptor = std::string(p->ArrelReceptor) + "." + p->ExtensioReceptor;
    const bool substitueix = EsMateixFitxer(p->FitxerResultat, receptor.c_str(), 0, nullptr) == 1;
    const bool receptor_nodes = _stricmp(p->ExtensioReceptor, "nod") == 0;
    if (_stricmp(ext, p->ExtensioReceptor) != 0) {
        // Nodes written to another file may become points.
        if (!receptor_nodes || substitueix) {
            MostraMissatgeErrorId(7244);
            return 1;
        }
        if (_stricmp(ext, "pnt") != 0) {
            MostraMissatgeErrorId(128, p->FitxerResultat);
            return 1;
        }
    }
    // A links file lists the result's fields; the receptor's others would be lost if it were replaced.
    char *enllacos_caller = p->FitxerEnllacos;
    char enllacos[MAX_PATH] = "";
    if (enllacos_caller && *enllacos_caller && strcmp(enllacos_caller, "NUL") != 0) {
        if (substitueix) {
            MostraMissatgeError((FormataMissatge(7245) + "\n" + FormataMissatge(7246) + "\n" + FormataMissatge(510)).c_str());
            return 1;
        }
        DonaCamiAbsolut(enllacos, enllacos_caller);
    }
    char arrel[MAX_PATH];
    TreuExtensio(arrel, sizeof arrel, p->FitxerResultat);
    std::string arrel_resultat = arrel, arrel_treball = arrel;
    if (substitueix) {
        char carpeta[MAX_PATH];
        ExtreuDirectori(carpeta, sizeof carpeta, p->FitxerResultat);
        char *nou = DonaNomFitxerUnicNumerat(carpeta, (std::string("TMP.") + p->ExtensioReceptor).c_str());
        if (!nou) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        TreuExtensio(arrel, sizeof arrel, nou);
        free(nou);
        arrel_treball = arrel;
    }
    free(p->ArrelResultat);
    p->ArrelResultat = strdup(arrel_treball.c_str());
    snprintf(p->ExtensioResultat, sizeof p->ExtensioResultat, "%s", ext);
    if (!p->ArrelResultat) {
        MostraMissatgeErrorId(264);
        AlliberaLlistesProxims(p);
        return 1;
    }
    // An arc-node set goes first: its copy brings the receptor's documentation, which the result's replaces.
    const bool conjunt_arc_nod = !substitueix && (_stricmp(ext, "arc") == 0 || _stricmp(ext, "nod") == 0);
    // With nodes made, the set was split in place at the result: a copy of the receptor's would undo it.
    const bool partit_al_resultat = p->Mode == TRANSFERENCIA_PROXIMITAT && p->CreaNodes && receptor_nodes;
    if (conjunt_arc_nod && !partit_al_resultat &&
        CopiaFitxersArcNod(p->FitxerResultat, receptor.c_str(),
                           _stricmp(ext, "arc") == 0 ? COPIA_ARC_SENSE_TAULA_ARCS : COPIA_ARC_SENSE_TAULA_NODES)) {
        MostraMissatgeErrorId(51, p->FitxerResultat);
        AlliberaLlistesProxims(p);
        return 1;
    }
    if (*enllacos) p->FitxerEnllacos = enllacos;
    const int r = EscriuTaulaIInformeTransferencia(p);
    p->FitxerEnllacos = enllacos_caller;
    AlliberaLlistesProxims(p);
    if (r == 1) return 1;
    // A table whose report could not be finished is whole: the layer is finished, and the failure returned.
    const int taula = r ? 1 : 0;
    if (substitueix) {
        if (SubstitueixTaulaReceptorTransferencia(arrel_treball.c_str(), arrel_resultat.c_str(), ext, p->Opcions)) return 1;
        return taula;
    }
    if (conjunt_arc_nod) return taula;
    if (receptor_nodes) {
        // Points at the node positions; the table and documentation are the result's own.
        if (ConverteixNodesAPunts(p->FitxerResultat, p->ArrelReceptor, NODES_A_PUNTS_SENSE_TAULA | NODES_A_PUNTS_SENSE_METADADES)) {
            MostraMissatgeErrorId(51, p->FitxerResultat);
            return 1;
        }
        return taula;
    }
    // The receptor's geometry goes with the result, after its arc-node set when asked.
    if ((p->Opcions & TRANSFERENCIA_COPIA_ARC_NOD) && CopiaFitxersArcNod(p->FitxerResultat, receptor.c_str(), COPIA_ARC_AMB_POL_DESTI)) {
        MostraMissatgeErrorId(51, p->FitxerResultat);
        return 1;
    }
    if (CopiaFitxer(receptor.c_str(), p->FitxerResultat, 1) != 0) {
        MostraMissatgeErrorId(51, p->FitxerResultat);
        return 1;
    }
    return taula;
}
