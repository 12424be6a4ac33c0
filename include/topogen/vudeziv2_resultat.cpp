// Attribute transfer, second step: the result table that joins each receptor element's records to those of
// its related donors, and the result layer around it (the receptor's geometry, or the receptor itself).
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
#include "topogen/vudeziv2_registres.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"

namespace {

// A source table (donor or receptor): its descriptor, open file and index by graphic identifier.
struct TaulaFontTransferencia {
    BD_TAULA bd{};
    BDXP *t = nullptr;
    FILE *f = nullptr;
    INDEX_ID_GRAFIC *index = nullptr;
    uint32_t n_ids = 0;
    ~TaulaFontTransferencia()
    {
        if (f) fclose(f);
        free(index);
        AlliberaBD(&bd);
    }
    // The records of element e (none when out of the index).
    uint32_t NRegistres(uint32_t e) const { return e < n_ids ? index[e].NRegistresId : 0; }
};

// Opens a layer's main table from its documentation and indexes it: 0, or 1 after its message.
int ObreTaulaFontTransferencia(const std::string &capa, uint32_t n_ids, TaulaFontTransferencia *c)
{
    char ext[8];
    DonaExtensioFitxer(ext, sizeof ext, capa.c_str());
    char arrel[MAX_PATH];
    TreuExtensio(arrel, sizeof arrel, capa.c_str());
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
    if (!(c->f = ObreFitxer(c->t->NomFitxer, "rb"))) {
        MostraMissatgeErrorId(3, c->t->NomFitxer);
        return 1;
    }
    const CAMP_BDXP &id = c->t->Camp[c->t->IdGrafic];
    c->n_ids = n_ids;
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
    std::vector<char> font;
    int32_t camp_distancia = -1;

    // count records of the table from byte offset, converted into the result layout and appended.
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
            }
            if (AfegeixRegistreALlista(l, reg.data())) return false;
        }
        return true;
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

} // namespace

int EscriuTaulaResultatTransferencia(PARAMETRES_TRANSFERENCIA *p)
{
    if (p->Mode == TRANSFERENCIA_PROXIMITAT || p->LlistesProxims || p->Informe || (p->FitxerEnllacos && *p->FitxerEnllacos && strcmp(p->FitxerEnllacos, "NUL") != 0)) {
        // Nearest-neighbour averages, the text report and links files are not offered by this build.
        MostraMissatgeErrorId(480);
        return 1;
    }
    TaulaFontTransferencia em, re;
    if (ObreTaulaFontTransferencia(std::string(p->ArrelEmissor) + "." + p->ExtensioEmissor, p->NElementsEmissor, &em) ||
        ObreTaulaFontTransferencia(std::string(p->ArrelReceptor) + "." + p->ExtensioReceptor, p->NElementsReceptor, &re))
        return 1;
    BDXP *r = nullptr;
    ORIGEN_CAMP_RESULTAT *o = nullptr;
    if (CreaTaulaResultatTransferencia(&r, &o, em.t, re.t, nullptr, p->LletraCapa, p->Opcions)) return 1;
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
    PasTransferencia pas{p, r, o, {r->ncamps, r->Camp, o, r->BytesPerRegistre}, &em, &re, {}, -1};
    // The blanked field: the first result field named as the donor field.
    int32_t buidat = -1;
    if (p->LlistaBuidat && p->NLlistaBuidat && p->NLlistaBuidat != 0xFFFFFFFFu && p->CampBuidat >= 0 &&
        uint32_t(p->CampBuidat) < em.t->ncamps)
        for (uint32_t i = 0; i < r->ncamps && buidat < 0; i++)
            if (_stricmp(r->Camp[i].NomCamp, em.t->Camp[p->CampBuidat].NomCamp) == 0) buidat = int32_t(i);

    const std::string taula = std::string(p->ArrelResultat) + DonaSufixDBFTopologia(p->ExtensioResultat);
    strcpy(r->ModeLectura, "wb");
    r->nRegistres = 0;
    if (!CreaDBFDeBDXP(r, taula.c_str(), 1)) return 1;
    TancaFitxerBDXP(r, -1);
    strcpy(r->ModeLectura, "r+b");
    if (ObreFitxerBDXP(r, -1)) {
        MostraMissatgeErrorId(3, taula.c_str());
        return 1;
    }
    LLISTA_REGISTRES_RESULTAT lr, le, out;
    CreaLlistaRegistres(&lr, 4, r->BytesPerRegistre);
    CreaLlistaRegistres(&le, 4, r->BytesPerRegistre);
    CreaLlistaRegistres(&out, 16, r->BytesPerRegistre);
    struct AlliberaLlistes {
        LLISTA_REGISTRES_RESULTAT *a, *b, *c;
        ~AlliberaLlistes()
        {
            AlliberaLlistaRegistres(a);
            AlliberaLlistaRegistres(b);
            AlliberaLlistaRegistres(c);
        }
    } allibera_llistes{&lr, &le, &out};
    uint32_t escrits = 0;
    // Receptor records before the first indexed one go first, as they are.
    uint64_t primer = re.t->OffsetPrimerRegistre + uint64_t(re.t->BytesPerRegistre) * re.t->nRegistres;
    for (uint32_t e = 0; e < re.n_ids; e++)
        if (re.index[e].NRegistresId) primer = std::min<uint64_t>(primer, re.index[e].OffsetPrimerRegistre);
    const uint32_t previs = uint32_t((primer - re.t->OffsetPrimerRegistre) / std::max<uint32_t>(re.t->BytesPerRegistre, 1));
    lr.N = 0;
    if (!pas.Llegeix(&re, re.t->OffsetPrimerRegistre, previs, true, &lr) || EscriuRegistresTransferencia(r, &escrits, lr, taula.c_str()))
        return 1;
    uint32_t k = 0; // next relation
    const uint32_t id = r->IdGrafic;
    std::vector<char> id_grafic(r->BytesPerRegistre, ' ');
    for (uint32_t e = 0; e < p->NElementsReceptor; e++) {
        lr.N = le.N = out.N = 0;
        if (re.NRegistres(e) && !pas.Llegeix(&re, re.index[e].OffsetPrimerRegistre, re.NRegistres(e), true, &lr)) return 1;
        uint32_t primera = k;
        while (k < p->NRelacions && p->Relacions[k].Receptor == e) k++;
        const bool te_dades = CompteRegistresAmbDades(&pas.d, lr.Registre, lr.N) > 0;
        if (primera == k || (p->PoliticaDiversosEmissors == 0 && te_dades)) {
            if (EscriuRegistresTransferencia(r, &escrits, lr, taula.c_str())) return 1;
            continue;
        }
        for (uint32_t q = primera; q < k; q++) {
            const uint32_t d = p->Relacions[q].Emissor;
            if (d == ELEMENT_TRANSFERENCIA_CAP || !em.NRegistres(d)) continue;
            const uint32_t abans = le.N;
            if (!pas.Llegeix(&em, em.index[d].OffsetPrimerRegistre, em.NRegistres(d), false, &le)) return 1;
            // Record check 0: only the first donor whose records hold data.
            if (p->ComprovaRegistres == 0) {
                if (CompteRegistresAmbDades(&pas.d, le.Registre + abans, le.N - abans) == 0) {
                    le.N = abans;
                    continue;
                }
                break;
            }
        }
        EliminaRegistresSenseDades(&pas.d, &le);
        if (p->PoliticaDiversosEmissors == 1 && te_dades && lr.N) {
            lr.N = 1;
            BuidaCampsNoEstructurals(&pas.d, lr.Registre[0]);
        }
        if (!lr.N && le.N) {
            // An element without records gets one holding its identifier only.
            std::fill(id_grafic.begin(), id_grafic.end(), ' ');
            if (id < r->ncamps) {
                const std::string v = FormataText("%*u", int(r->Camp[id].BytesPerCamp), e);
                memcpy(id_grafic.data() + r->Camp[id].BytesAcumulats, v.data(), std::min<size_t>(v.size(), r->Camp[id].BytesPerCamp));
            }
            if (AfegeixRegistreALlista(&lr, id_grafic.data())) return 1;
        }
        if (lr.N) CopiaCampsEstructuralsARegistres(&pas.d, le.Registre, le.N, lr.Registre[0]);
        if (FusionaRegistresReceptorEmissor(&pas.d, &lr, &le, &out)) return 1;
        EliminaRegistresRepetits(&out);
        if (buidat >= 0 && std::binary_search(p->LlistaBuidat, p->LlistaBuidat + p->NLlistaBuidat, int32_t(e)))
            for (uint32_t i = 0; i < out.N; i++)
                memset(out.Registre[i] + r->Camp[buidat].BytesAcumulats, ' ', r->Camp[buidat].BytesPerCamp);
        if (EscriuRegistresTransferencia(r, &escrits, out, taula.c_str())) return 1;
    }
    r->nRegistres = escrits;
    if (!DesaNRegistresBDXP(r)) {
        MostraMissatgeErrorId(40, taula.c_str());
        return 1;
    }
    TancaFitxerBDXP(r, -1);

    // The result's documentation: the receptor's, with the result's table and this process.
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
    if (_stricmp(ext, p->ExtensioReceptor) != 0) {
        MostraMissatgeErrorId(7244);
        return 1;
    }
    const std::string receptor = std::string(p->ArrelReceptor) + "." + p->ExtensioReceptor;
    const bool substitueix = EsMateixFitxer(p->FitxerResultat, receptor.c_str(), 0, nullptr) == 1;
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
    int r = p->ArrelResultat ? EscriuTaulaResultatTransferencia(p) : (MostraMissatgeErrorId(264), 1);
    AlliberaLlistesProxims(p);
    if (r) return 1;
    if (substitueix)
        return SubstitueixTaulaReceptorTransferencia(arrel_treball.c_str(), arrel_resultat.c_str(), ext, p->Opcions);
    // The receptor's geometry goes with the result.
    if (_stricmp(ext, "arc") == 0) r = CopiaFitxersArcNod(p->FitxerResultat, receptor.c_str(), COPIA_ARC_SENSE_TAULA_ARCS);
    else if (CopiaFitxer(receptor.c_str(), p->FitxerResultat, 1) != 0) {
        MostraMissatgeErrorId(51, p->FitxerResultat);
        r = 1;
    }
    return r;
}
