// The undo journal of the editing operations: each step holds the operation's parameters, with copies of
// what they point at, and what undoes it in a folder of the temporary folder: a snapshot of the layer's
// files taken before the operation, or, for the arc edits made in place (reversal, split, join, one step
// per snapshot), the edit's own rollback journal kept when it commits, which holds what the edit
// overwrote, so that the step costs what the edit changed. Such a step is undone only while the layer's
// files are as the edit (or the undo of the step after it) left them.
//
// Bounded memory per step: the step record (sizeof(PAS_DESFER), under 1 KB) plus the copies of its
// parameters (16 bytes per point, 8 per Z value, one record length per record image, 4 per integer, and at
// most 64 + 16 + 8 bytes of arc ends, cut point and 8-byte value); the snapshot of the files lies on disk,
// never in memory. With one step per snapshot (the default) every step can be undone by itself, giving
// back the files byte for byte; the step array grows geometrically, so recording n steps costs O(n).
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/diarirev.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_edicio.h"
#include "vector/TopDBF.h"

DIARI_DESFER *DiariDesferActual = nullptr;
uint32_t PassosPerBloc = 1;

namespace {

std::string SenseExtensioDiari(const std::string &nom)
{
    char b[MAX_PATH];
    TreuExtensio(b, sizeof b, nom.c_str());
    return b;
}

std::string NomSenseCarpetaDiari(const std::string &cami)
{
    const size_t p = cami.find_last_of("/\\");
    return p == std::string::npos ? cami : cami.substr(p + 1);
}

std::string CarpetaMesNomDiari(const std::string &carpeta, const std::string &nom)
{
    std::string r = carpeta;
    if (!r.empty() && r.back() != '/' && r.back() != '\\') r += '\\';
    return r + NomSenseCarpetaDiari(nom);
}

const char *const kSufixosArcNodDiari[6] = {".arc", ".nod", "A.rel", "N.rel", "A.dbf", "N.dbf"};

// Every file a step's snapshot takes, as the sources it copies, in the order it copies them.
std::vector<std::string> FitxersInstantaniaDiari(const DIARI_DESFER *d, const COS_PARAMETRES_PAS_DESFER *cos)
{
    std::vector<std::string> r;
    const std::string capa = d->NomFitxerCapa, base = SenseExtensioDiari(capa);
    auto ArcNod = [&](const std::string &arcs) {
        const std::string b = SenseExtensioDiari(arcs);
        for (const char *s : kSufixosArcNodDiari) r.push_back(b + s);
    };
    if (!d->EsVecIdrisi && (d->TipusElement == ELEMENT_DIARI_ARCS || d->TipusElement == ELEMENT_DIARI_NODES))
        ArcNod(capa);
    else {
        r.push_back(capa);
        const char *doc = d->EsVecIdrisi ? ".dvc"
                          : d->TipusElement == ELEMENT_DIARI_PUNTS ? "T.rel"
                          : d->TipusElement == ELEMENT_DIARI_ARCS  ? "A.rel"
                                                                   : "P.rel";
        r.push_back(base + doc);
        if (!d->EsVecIdrisi)
            r.push_back(base + (d->TipusElement == ELEMENT_DIARI_PUNTS ? "T.dbf"
                                : d->TipusElement == ELEMENT_DIARI_ARCS  ? "A.dbf"
                                                                         : "P.dbf"));
        if (d->TipusElement == ELEMENT_DIARI_POLIGONS && !d->EsVecIdrisi && d->NomFitxerArcs[0]) ArcNod(d->NomFitxerArcs);
    }
    // The polygon file that the operation also changes.
    if (cos && cos->NomFitxerPoligons[0] && !(d->TipusElement == ELEMENT_DIARI_POLIGONS)) {
        const std::string p = cos->NomFitxerPoligons, pb = SenseExtensioDiari(p);
        r.push_back(p);
        r.push_back(pb + "P.rel");
        r.push_back(pb + "P.dbf");
    }
    return r;
}

// ---- Steps undone through their edit's rollback journal ----

struct EstatFitxerPas {
    std::string nom;
    bool hi_es;
    ESTAT_IDENTITAT_FITXER e;
};
struct PasAmbDiari {
    std::string diari;                   // the kept journal, in the step's folder
    std::vector<EstatFitxerPas> estats; // the layer's files as the step left them
};
// By step folder.
std::map<std::string, PasAmbDiari> &PassosAmbDiari()
{
    static auto *m = new std::map<std::string, PasAmbDiari>;
    return *m;
}
// The step waiting for its edit's journal (its folder; empty for none) and its layer.
std::string g_carpeta_pendent, g_capa_pendent;

bool OperacioAmbDiari(const DIARI_DESFER *d, uint32_t codi)
{
    return PassosPerBloc <= 1 && !d->EsVecIdrisi && d->TipusElement == ELEMENT_DIARI_ARCS &&
           (codi == OPERACIO_INVERTEIX_ARC || codi == OPERACIO_PARTEIX_ARC || codi == OPERACIO_UNEIX_ARCS);
}

std::vector<EstatFitxerPas> EstatsFitxersDiari(const std::vector<std::string> &noms)
{
    std::vector<EstatFitxerPas> r;
    for (const std::string &n : noms) {
        EstatFitxerPas x{n, false, {}};
        x.hi_es = DonaEstatIdentitatFitxer(n.c_str(), &x.e);
        r.push_back(x);
    }
    return r;
}

bool DesfesAmbInstantaniaDiari(DIARI_DESFER *d, PAS_DESFER *pas);

std::string AbsolutDiari(const std::string &nom)
{
    char b[MAX_PATH + 1];
    return DonaCamiAbsolut(b, nom.c_str()) ? std::string(b) : nom;
}

bool CopiaAmbDatesDiari(const std::string &origen, const std::string &desti)
{
    return CopiaFitxer(origen.c_str(), desti.c_str(), 1) == 0 && CopiaDatesFitxer(origen.c_str(), desti.c_str()) == 0;
}

// Frees what a step owns: its copies and its snapshot folder.
void AlliberaPasDiari(PAS_DESFER *p, bool es_idrisi)
{
    COS_PARAMETRES_PAS_DESFER &c = p->Cos;
    AlliberaMemoriaGlobal(c.ValorsZ);
    if (!es_idrisi) {
        if (c.Registres) AlliberaLlistaBuffers(&c.NRegistres, &c.Registres);
        if (c.Registres2) AlliberaLlistaBuffers(&c.NRegistres2, &c.Registres2);
        free(c.Registres);
        free(c.Registres2);
    }
    AlliberaMemoriaGlobal(c.Valor8);
    AlliberaMemoriaGlobal(c.ExtremsArc);
    AlliberaMemoriaGlobal(c.Enters);
    AlliberaMemoriaGlobal(c.Punts);
    AlliberaMemoriaGlobal(c.PuntTall);
    if (p->Carpeta[0]) {
        PassosAmbDiari().erase(p->Carpeta);
        if (g_carpeta_pendent == p->Carpeta) g_carpeta_pendent.clear();
        EsborraFitxerOArbre(p->Carpeta);
    }
    memset(p, 0, sizeof *p);
}

// Copies n bytes into new global memory; false after message 264 (once: the caller stops).
template <class T> bool DuplicaGlobalDiari(T **desti, const void *origen, size_t n)
{
    *desti = nullptr;
    void *b = ReservaGlobalGiraArc(n);
    if (!b) return false;
    memcpy(b, origen, n);
    *desti = static_cast<T *>(b);
    return true;
}

char **DuplicaRegistresDiari(char **origen, uint32_t n, const BDXP *taula)
{
    if (!taula || taula->BytesPerRegistre == 0) return nullptr;
    char **r = CreaLlistaBuffers(n, taula->BytesPerRegistre, 0);
    if (!r) return nullptr;
    for (uint32_t i = 0; i < n; i++) memcpy(r[i], origen[i], taula->BytesPerRegistre);
    return r;
}

} // namespace

void AdjuntaDiariDesfer(uint8_t es_idrisi, uint8_t tipus_element, const char *capa, const char *arcs, DIARI_DESFER *diari,
                        uint8_t actiu)
{
    DiariDesferActual = diari;
    if (!diari || diari->NPassos != 0 || diari->Passos != nullptr) return;
    diari->TipusElement = tipus_element;
    diari->EsVecIdrisi = es_idrisi;
    diari->Actiu = actiu;
    snprintf(diari->NomFitxerCapa, sizeof diari->NomFitxerCapa, "%s", capa ? capa : "");
    snprintf(diari->NomFitxerArcs, sizeof diari->NomFitxerArcs, "%s", arcs ? arcs : "");
    diari->Passos = nullptr;
    diari->NPassos = diari->NPassosReservats = 0;
}

bool EstableixPassosPerBloc(uint32_t n)
{
    if (n == 0) return false;
    PassosPerBloc = n;
    return true;
}

bool CalDesarPasDesfer(const uint8_t *opcions)
{
    return opcions && !(opcions[1] & OPCIO2_SENSE_DIARI) && DiariDesferActual && DiariDesferActual->Actiu;
}

void MarcaDarrerPasDescartat(void)
{
    if (DiariDesferActual && DiariDesferActual->NPassos) DiariDesferActual->Passos[DiariDesferActual->NPassos - 1].Descartat = 1;
}

void InicialitzaCosParametresPasDesfer(COS_PARAMETRES_PAS_DESFER *cos)
{
    memset(cos, 0, sizeof *cos);
    cos->Punt.x = VALOR_DBF_INDEFINIT;
}

PUNT_2D *ReservaPunts(uint32_t n)
{
    return static_cast<PUNT_2D *>(ReservaGlobalGiraArc(size_t(n) * sizeof(PUNT_2D)));
}

double *ReservaDoubles(uint32_t n)
{
    return static_cast<double *>(ReservaGlobalGiraArc(size_t(n) * sizeof(double)));
}

uint32_t *ReservaEnters(uint32_t n)
{
    return static_cast<uint32_t *>(ReservaGlobalGiraArc(size_t(n) * sizeof(uint32_t)));
}

PUNT_2D *ReservaPunt(void)
{
    return ReservaPunts(1);
}

int DuplicaFitxersArcNod(const char *desti, const char *origen, uint8_t nomes_taula_arcs)
{
    const std::string d = SenseExtensioDiari(desti), o = SenseExtensioDiari(origen);
    for (const char *s : kSufixosArcNodDiari) {
        if (nomes_taula_arcs && strcmp(s, "A.dbf") != 0) continue;
        if (!CopiaAmbDatesDiari(o + s, d + s)) {
            MostraMissatgeErrorId(43, (o + s).c_str());
            return 1;
        }
    }
    return 0;
}

int DesaPasDesfer(const PARAMETRES_PAS_DESFER *parametres, const uint8_t *opcions)
{
    DIARI_DESFER *d = DiariDesferActual;
    if (!d) return 1;
    HCURSOR abans = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    struct Cursor {
        HCURSOR c;
        ~Cursor() { SetCursor(c); }
    } cursor{abans};
    const uint32_t b = PassosPerBloc ? PassosPerBloc : 1;
    if (d->NPassos && d->Passos[d->NPassos - 1].Descartat) {
        AlliberaPasDiari(&d->Passos[d->NPassos - 1], d->EsVecIdrisi);
        d->NPassos--;
    }
    if (d->NPassos >= d->NPassosReservats) {
        // Geometric growth: recording n steps copies O(n) step records in all.
        const uint32_t nous = d->NPassosReservats + (d->NPassosReservats > b ? d->NPassosReservats : b);
        PAS_DESFER *p = d->Passos ? static_cast<PAS_DESFER *>(ReassignaMemoriaGlobal(d->Passos, size_t(nous) * sizeof(PAS_DESFER),
                                                                                    GMEM_MOVEABLE | GMEM_ZEROINIT))
                                  : static_cast<PAS_DESFER *>(ReservaGlobalGiraArc(size_t(nous) * sizeof(PAS_DESFER)));
        if (!p) {
            if (d->Passos) MostraMissatgeErrorId(264);
            return 1;
        }
        d->Passos = p;
        d->NPassosReservats = nous;
    }
    PAS_DESFER *pas = &d->Passos[d->NPassos++];
    memset(pas, 0, sizeof *pas);
    // Until the step is whole it counts as one that changed nothing: a failure leaves it to be replaced.
    pas->Descartat = 1;
    if ((d->NPassos - 1) % b == 0) {
        char prefix[MAX_PATH];
        snprintf(prefix, sizeof prefix, "%s_giraarc$", NomSenseCarpetaDiari(SenseExtensioDiari(d->NomFitxerCapa)).c_str());
        char *nom = DonaNomFitxerTemporal(prefix, ".TMP");
        if (!nom || !*nom) {
            free(nom);
            MostraMissatgeErrorId(42, "");
            return 1;
        }
        std::string carpeta = SenseExtensioDiari(nom);
        free(nom);
        if (carpeta.size() >= sizeof pas->Carpeta || CreaDirectoriIPares(carpeta.c_str()) != 0) {
            MostraMissatgeErrorId(42, "");
            return 1;
        }
        snprintf(pas->Carpeta, sizeof pas->Carpeta, "%s", carpeta.c_str());
    }
    pas->CodiOperacio = parametres->CodiOperacio;
    if (opcions) memcpy(pas->Opcions, opcions, 3);
    g_carpeta_pendent.clear();
    if (pas->Carpeta[0] && OperacioAmbDiari(d, parametres->CodiOperacio)) {
        // No copy: the edit's rollback journal is kept when it commits (DiariPasDesferPendent); till then
        // the step holds the files' states, which an edit that changes nothing leaves as they are.
        PassosAmbDiari()[pas->Carpeta] =
            PasAmbDiari{CarpetaMesNomDiari(pas->Carpeta, "desfer.rev"), EstatsFitxersDiari(FitxersInstantaniaDiari(d, &parametres->Cos))};
        g_carpeta_pendent = pas->Carpeta;
        g_capa_pendent = d->NomFitxerCapa;
    } else if (pas->Carpeta[0]) {
        bool be = true;
        if (!d->EsVecIdrisi && (d->TipusElement == ELEMENT_DIARI_ARCS || d->TipusElement == ELEMENT_DIARI_NODES))
            be = DuplicaFitxersArcNod(CarpetaMesNomDiari(pas->Carpeta, d->NomFitxerCapa).c_str(), d->NomFitxerCapa, 0) == 0;
        const std::vector<std::string> fitxers = FitxersInstantaniaDiari(d, &parametres->Cos);
        for (size_t i = 0; be && i < fitxers.size(); i++) {
            const std::string desti = CarpetaMesNomDiari(pas->Carpeta, fitxers[i]);
            if (AccesFitxer(desti.c_str(), 0) == 0) continue; // taken already
            // The arc-node set of a polygon layer, and files that do not exist, do not stop the step.
            if (AccesFitxer(fitxers[i].c_str(), 0) != 0) continue;
            if (!CopiaAmbDatesDiari(fitxers[i], desti)) be = false;
        }
        if (!be) {
            MostraMissatgeErrorId(7091);
            return 1;
        }
    }
    COS_PARAMETRES_PAS_DESFER &c = pas->Cos;
    c = parametres->Cos;
    c.ValorsZ = nullptr;
    c.Registres = c.Registres2 = nullptr;
    c.Valor8 = nullptr;
    c.ExtremsArc = c.PuntTall = c.Punts = nullptr;
    c.Enters = nullptr;
    const COS_PARAMETRES_PAS_DESFER &o = parametres->Cos;
    bool be = true;
    if (o.NValorsZ != 0 && o.ValorsZ) {
        const size_t n = o.NValorsZ < 0 ? size_t(-int64_t(o.NValorsZ)) : size_t(o.NValorsZ) * (o.NPunts ? o.NPunts : 1);
        be = DuplicaGlobalDiari(&c.ValorsZ, o.ValorsZ, n * sizeof(double));
    }
    if (be && !d->EsVecIdrisi) {
        const BDXP *taula = d->TipusElement == ELEMENT_DIARI_PUNTS ? o.TaulaPunts
                            : (o.TaulaArcs && o.TaulaArcs->BytesPerRegistre) ? o.TaulaArcs
                                                                             : o.TaulaPoligons;
        if (o.NRegistres && o.Registres && taula && taula->BytesPerRegistre) {
            c.Registres = DuplicaRegistresDiari(o.Registres, o.NRegistres, taula);
            be = c.Registres != nullptr;
        }
        if (be && o.NRegistres2 && o.Registres2 && o.TaulaPoligons && o.TaulaPoligons->BytesPerRegistre) {
            c.Registres2 = DuplicaRegistresDiari(o.Registres2, o.NRegistres2, o.TaulaPoligons);
            be = c.Registres2 != nullptr;
        }
    }
    if (be && o.Valor8) be = DuplicaGlobalDiari(&c.Valor8, o.Valor8, 8);
    if (be && !d->EsVecIdrisi && o.ExtremsArc) be = DuplicaGlobalDiari(&c.ExtremsArc, o.ExtremsArc, 4 * sizeof(PUNT_2D));
    if (be && o.NEnters && o.Enters) be = DuplicaGlobalDiari(&c.Enters, o.Enters, size_t(o.NEnters) * 4);
    if (be && o.NPunts && o.Punts) be = DuplicaGlobalDiari(&c.Punts, o.Punts, size_t(o.NPunts) * sizeof(PUNT_2D));
    if (be && o.PuntTall) be = DuplicaGlobalDiari(&c.PuntTall, o.PuntTall, sizeof(PUNT_2D));
    if (!be) return 1;
    pas->Descartat = 0;
    return 0;
}

int DesfesDarrerPasDesfer(DIARI_DESFER *d)
{
    if (!d) return 2;
    // Steps that changed nothing are dropped on the way.
    while (d->NPassos && d->Passos[d->NPassos - 1].Descartat) {
        AlliberaPasDiari(&d->Passos[d->NPassos - 1], d->EsVecIdrisi);
        d->NPassos--;
    }
    if (!d->NPassos) return 2;
    PAS_DESFER *pas = &d->Passos[d->NPassos - 1];
    if (!pas->Carpeta[0]) return 2;
    // The layer held as an edit holds it (GiraArc_edicio.h): no editor of it runs while it is put back.
    BloqueigEdicioGiraArc bloqueig;
    const char *capa = d->TipusElement == ELEMENT_DIARI_POLIGONS && !d->EsVecIdrisi && d->NomFitxerArcs[0] ? d->NomFitxerArcs
                                                                                                          : d->NomFitxerCapa;
    EsborraTreballsAbandonats(capa);
    if (!bloqueig.Pren(capa)) return 1;
    if (auto jt = PassosAmbDiari().find(pas->Carpeta); jt != PassosAmbDiari().end()) {
        // Put back through the edit's journal, only over the files as the step left them.
        for (const EstatFitxerPas &x : jt->second.estats) {
            ESTAT_IDENTITAT_FITXER ara{};
            const bool hi_es = DonaEstatIdentitatFitxer(x.nom.c_str(), &ara);
            if (hi_es != x.hi_es || (hi_es && !EstatsIdentitatIguals(ara, x.e))) {
                MostraMissatgeErrorId(9995, x.nom.c_str());
                return 1;
            }
        }
        const std::string diari = jt->second.diari;
        if (AccesFitxer(diari.c_str(), 0) == 0 && !AplicaDiariReversioDesat(capa, diari.c_str())) {
            MostraMissatgeErrorId(43, d->NomFitxerCapa);
            return 1;
        }
    } else {
        if (!DesfesAmbInstantaniaDiari(d, pas)) return 1;
    }
    AlliberaPasDiari(pas, d->EsVecIdrisi);
    d->NPassos--;
    // The layer is now as the step before left it: a step undone through its journal checks against that.
    if (d->NPassos) {
        PAS_DESFER *abans = &d->Passos[d->NPassos - 1];
        if (auto jt = PassosAmbDiari().find(abans->Carpeta); abans->Carpeta[0] && jt != PassosAmbDiari().end()) {
            std::vector<std::string> noms;
            for (const EstatFitxerPas &x : jt->second.estats) noms.push_back(x.nom);
            jt->second.estats = EstatsFitxersDiari(noms);
        }
    }
    return 0;
}

namespace {

// The snapshot's files take the places of the layer's as one: false after a message, the layer as it is.
bool DesfesAmbInstantaniaDiari(DIARI_DESFER *d, PAS_DESFER *pas)
{
    EscripturaConjunta escriptura(d->NomFitxerCapa);
    const std::vector<std::string> fitxers = FitxersInstantaniaDiari(d, &pas->Cos);
    std::vector<std::string> fets;
    for (const std::string &f : fitxers) {
        const std::string copia = CarpetaMesNomDiari(pas->Carpeta, f);
        if (AccesFitxer(copia.c_str(), 0) != 0) continue;
        bool repetit = false;
        for (const std::string &ja : fets) repetit = repetit || ja == f;
        if (repetit) continue;
        std::string treball;
        if (!escriptura.NomTreball(f.c_str(), false, &treball) || !CopiaAmbDatesDiari(copia, treball)) {
            MostraMissatgeErrorId(43, f.c_str());
            return false;
        }
        escriptura.Substituira(f.c_str(), treball.c_str());
        fets.push_back(f);
    }
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) {
        MostraMissatgeErrorId(43, fallat.empty() ? d->NomFitxerCapa : fallat.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string DiariPasDesferPendent(const std::string &arc)
{
    if (g_carpeta_pendent.empty() || _stricmp(AbsolutDiari(arc).c_str(), AbsolutDiari(g_capa_pendent).c_str()) != 0) return "";
    auto jt = PassosAmbDiari().find(g_carpeta_pendent);
    g_carpeta_pendent.clear(); // one edit's journal per step
    return jt == PassosAmbDiari().end() ? "" : jt->second.diari;
}

void DiariPasDesferDesat(const std::string &desat)
{
    for (auto &[carpeta, p] : PassosAmbDiari())
        if (p.diari == desat) {
            std::vector<std::string> noms;
            for (const EstatFitxerPas &x : p.estats) noms.push_back(x.nom);
            p.estats = EstatsFitxersDiari(noms);
        }
}

void AcabaPasDesferPendent(void) { g_carpeta_pendent.clear(); }

void AlliberaDiariDesfer(DIARI_DESFER *d)
{
    if (!d) return;
    for (uint32_t i = 0; i < d->NPassos; i++) AlliberaPasDiari(&d->Passos[i], d->EsVecIdrisi);
    AlliberaMemoriaGlobal(d->Passos);
    d->Passos = nullptr;
    d->NPassos = d->NPassosReservats = 0;
    if (DiariDesferActual == d) DiariDesferActual = nullptr;
}

PARAMETRES_PAS_DESFER ParametresPasDesfer(uint32_t codi, const char *pol)
{
    PARAMETRES_PAS_DESFER par;
    memset(&par, 0, sizeof par);
    InicialitzaCosParametresPasDesfer(&par.Cos);
    par.CodiOperacio = codi;
    if (pol) snprintf(par.Cos.NomFitxerPoligons, sizeof par.Cos.NomFitxerPoligons, "%s", pol);
    return par;
}

bool DesaPasOperacio(const PARAMETRES_PAS_DESFER *par, const uint8_t *opcions)
{
    if (DesaPasDesfer(par, opcions) == 0) return true;
    DiariDesferActual->Actiu = 0;
    return false;
}
