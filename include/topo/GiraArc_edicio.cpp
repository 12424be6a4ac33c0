// One edit of a layer made whole or not at all (see GiraArc_edicio.h).
#include "topo/GiraArc_edicio.h"

#include <cstdlib>
#include <cstring>

#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/canvifit.h"
#include "general/missatge.h"
#include "metadata/srhciclat.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_es.h"

namespace {

std::string SenseExtensioEdicio(const std::string &nom)
{
    char b[MAX_PATH];
    TreuExtensio(b, sizeof b, nom.c_str());
    return b;
}

template <class T> bool DuplicaArrayEdicio(T **desti, const T *origen, size_t n)
{
    *desti = nullptr;
    if (!origen) return true;
    *desti = static_cast<T *>(malloc(n ? n * sizeof(T) : 1));
    if (!*desti) return false;
    if (n) memcpy(*desti, origen, n * sizeof(T));
    return true;
}

// Every file of the layer that an edit may read or change, whether or not it exists.
std::vector<std::string> FitxersCapaEdicio(const std::string &pol, const std::string &arc)
{
    const std::string arcs = SenseExtensioEdicio(arc);
    std::vector<std::string> r = {arc, arcs + ".nod", arcs + "A.rel", arcs + "A.dbf", arcs + "N.rel", arcs + "N.dbf",
                                  arcs + "T.rel", arcs + "T.dbf"};
    if (!pol.empty()) {
        const std::string pols = SenseExtensioEdicio(pol);
        for (const std::string &f : {pol, pols + "P.rel", pols + "P.dbf"}) r.push_back(f);
    }
    return r;
}

// The files an edit of the arc file capa may write (FitxersCapaEdicio), with those of each polygon file
// among noms that is built from these arcs (its documentation says so now): a journal beside the arcs
// writes no other file when it is rolled back.
std::vector<std::string> FitxersPropisCapaEdicio(const char *capa, const std::vector<std::string> &noms)
{
    SilenciMissatges silenci(true);
    std::vector<std::string> r = FitxersCapaEdicio("", capa);
    for (const std::string &n : noms) {
        if (n.size() < 4 || _stricmp(n.c_str() + n.size() - 4, ".pol") != 0 || AccesFitxer(n.c_str(), 0) != 0) continue;
        char arc[MAX_PATH + 1] = {};
        DonaArcSourceDePol(arc, n.c_str());
        if (!arc[0] || EsMateixFitxer(arc, capa, 0, nullptr) != 1) continue;
        for (const std::string &f : FitxersCapaEdicio(n, capa)) r.push_back(f);
    }
    return r;
}

[[maybe_unused]] const bool g_fitxers_propis_posats = (FitxersPropisDiariReversio = FitxersPropisCapaEdicio, true);

} // namespace

void (*GanxoEsperaEdicioGiraArc)(void) = nullptr;

bool BloqueigEdicioGiraArc::Pren(const char *capa, bool avisa)
{
    if (!capa || !capa[0] || AccesFitxer(capa, 0) != 0) return true;
    bool pres = b_.Pren(capa, BloqueigFitxer::kSenseEspera);
    if (!pres) {
        // Another editor holds it: this one waits until that one has ended (or died).
        if (GanxoEsperaEdicioGiraArc) GanxoEsperaEdicioGiraArc();
        pres = b_.Pren(capa);
    }
    if (!pres) {
        if (avisa) MostraMissatgeErrorId(9994, capa);
        return false;
    }
    // An editor that died holding it left its journal: whoever holds the layer next (an edit, an undo)
    // finds it as it was before that edit (a live journal of this process is its own holder's).
    if (!RecuperaDiariReversio(capa)) {
        if (avisa) MostraMissatgeErrorId(68, NomDiariReversio(capa).c_str());
        b_.Deixa();
        return false;
    }
    return true;
}

bool CopiaEstructuraTopologicaGiraArc(ESTRUCTURA_TOPOLOGICA *desti, const ESTRUCTURA_TOPOLOGICA *origen)
{
    *desti = *origen;
    desti->Nodes = nullptr;
    desti->Arcs = nullptr;
    desti->ZArcs = nullptr;
    desti->Poligons = nullptr;
    if (!DuplicaArrayEdicio(&desti->Nodes, origen->Nodes, origen->NNodes) ||
        !DuplicaArrayEdicio(&desti->Arcs, origen->Arcs, origen->NArcs) ||
        !DuplicaArrayEdicio(&desti->ZArcs, origen->ZArcs, origen->NArcs) ||
        !DuplicaArrayEdicio(&desti->Poligons, origen->Poligons, origen->NPoligons)) {
        AlliberaEstructuraTopologica(desti);
        MostraMissatgeErrorId(264);
        return false;
    }
    return true;
}

EdicioCapaGiraArc::EdicioCapaGiraArc(const char *pol, const char *arc)
    : pol_(pol && *pol ? pol : ""), arc_(arc ? arc : ""), diari_(arc ? arc : "")
{
}

namespace {

// The caller's descriptor given the layout its file now has: field widths and places, record length and
// count, and the file's state, so that its own change check takes the edit for its own.
void SincronitzaTaulaEdicio(BDXP *t)
{
    BDXP *nova = LlegeixCapcaleraBDXP(t->NomFitxer, 0);
    if (nova && nova->ncamps == t->ncamps) {
        for (uint32_t i = 0; i < t->ncamps; i++) {
            t->Camp[i].BytesPerCamp = nova->Camp[i].BytesPerCamp;
            t->Camp[i].BytesAcumulats = nova->Camp[i].BytesAcumulats;
            t->Camp[i].decimals = nova->Camp[i].decimals;
        }
        t->BytesPerRegistre = nova->BytesPerRegistre;
        t->OffsetPrimerRegistre = nova->OffsetPrimerRegistre;
        t->nRegistres = nova->nRegistres;
    }
    if (nova) AlliberaBDXP(nova);
    DonaEstatFitxer(t->NomFitxer, &t->EstatFitxer, 2);
}

} // namespace

EdicioCapaGiraArc::~EdicioCapaGiraArc()
{
    activa_.reset();
    // Not made: the files put back before the tables are opened again and the layer is let go.
    if (!confirmada_) {
        if (exterior_) exterior_->Invalida();
        else diari_.Desfes();
    }
    AlliberaEstructuraTopologica(&local_);
    for (TaulaAcompanyada &t : taules_) {
        if (confirmada_) SincronitzaTaulaEdicio(t.taula);
        if (t.oberta) ObreFitxerBDXP(t.taula, -1);
    }
    if (estructura_) {
        if (!confirmada_) {
            AlliberaEstructuraTopologica(estructura_);
            *estructura_ = guardada_;
        } else
            AlliberaEstructuraTopologica(&guardada_);
    }
}

bool EdicioCapaGiraArc::Prepara(unsigned quins)
{
    // What a killed writer of the folder's other kind left is dealt with first.
    EsborraTreballsAbandonats(arc_.c_str());
    // Held before anything is read: another editor's edit is then made, undone, or not begun.
    if (!bloqueig_.Pren(arc_.c_str())) return false;
    // (Held, a journal left by a killed editor is rolled back: the layer is as it was before that edit.)
    if (DiariReversio *d = DiariReversioActiu(); d && d->Nom() == NomDiariReversio(arc_.c_str())) exterior_ = d;
    llegits_.clear();
    for (const std::string &f : FitxersCapaEdicio(pol_, arc_)) {
        ESTAT_IDENTITAT_FITXER estat{};
        const bool hi_es = DonaEstatIdentitatFitxer(f.c_str(), &estat);
        llegits_.push_back({f, {hi_es, estat}});
    }
    // A count or offset that the files do not hold would have the edit write through it.
    if (!ComprovaFitxersCapaGiraArc(pol_.c_str(), arc_.c_str())) return false;
    std::vector<std::string> fitxers;
    const std::string arcs = SenseExtensioEdicio(arc_);
    if (quins & EDICIO_ARC) fitxers.push_back(arc_);
    if (quins & EDICIO_NOD) fitxers.push_back(arcs + ".nod");
    if (quins & EDICIO_TAULA_ARCS) {
        fitxers.push_back(arcs + "A.rel");
        fitxers.push_back(arcs + "A.dbf");
    }
    if (quins & EDICIO_TAULA_PUNTS) {
        fitxers.push_back(arcs + "T.rel");
        fitxers.push_back(arcs + "T.dbf");
    }
    if (quins & EDICIO_TAULA_NODES) {
        fitxers.push_back(arcs + "N.rel");
        fitxers.push_back(arcs + "N.dbf");
    }
    if (!pol_.empty()) {
        const std::string pols = SenseExtensioEdicio(pol_);
        if (quins & EDICIO_POL) fitxers.push_back(pol_);
        if (quins & EDICIO_TAULA_POLIGONS) {
            fitxers.push_back(pols + "P.rel");
            fitxers.push_back(pols + "P.dbf");
        }
    }
    if (!exterior_) {
        for (const std::string &f : fitxers) {
            const ESTAT_IDENTITAT_FITXER *esperat = nullptr;
            for (const auto &[nom, llegit] : llegits_)
                if (nom == f && llegit.first) esperat = &llegit.second;
            diari_.Registra(f.c_str(), esperat);
        }
        activa_ = std::make_unique<ActivaDiariReversio>(&diari_);
    } else
        for (const std::string &f : fitxers) exterior_->Registra(f.c_str());
    arc_treball_ = arc_;
    pol_treball_ = pol_;
    return true;
}

bool EdicioCapaGiraArc::Acompanya(BDXP *taula)
{
    if (!taula) return true;
    if (Diari()->EsDelDiari(taula->NomFitxer)) {
        TaulaAcompanyada t{taula, taula->pfBD != nullptr || taula->pfmBD != nullptr};
        // Open, its buffers would not see what the edit writes.
        if (t.oberta) TancaFitxerBDXP(taula, -1);
        taules_.push_back(t);
        return true;
    }
    MostraMissatgeErrorId(68, taula->NomFitxer);
    return false;
}

bool EdicioCapaGiraArc::TaulesSonCopies(bool amb_poligons, uint32_t *mida_arcs) const
{
    for (const char *f : {Arc(), amb_poligons ? Pol() : nullptr}) {
        if (!f) continue;
        BD_TAULA bd;
        BDXP *t = ObreTaulaDBFDeCapa(f, nullptr, &bd);
        if (!t) return false;
        const bool copia = EsCopia(t);
        if (f == Arc() && mida_arcs) *mida_arcs = t->BytesPerRegistre;
        AlliberaBD(&bd);
        if (!copia) return false;
    }
    return true;
}

bool EdicioCapaGiraArc::EsCopia(const BDXP *taula) const
{
    if (const_cast<DiariReversio *>(Diari())->EsDelDiari(taula->NomFitxer)) return true;
    // The documentation file names a table that the edit does not keep: writing it would not be undone.
    MostraMissatgeErrorId(68, taula->NomFitxer);
    return false;
}

bool EdicioCapaGiraArc::GuardaEstructura(ESTRUCTURA_TOPOLOGICA *e)
{
    if (!e) return true;
    // Read before the layer was held: another editor may have changed the layer since.
    if (!EstructuraEsDeFitxersGiraArc(e, pol_.c_str(), arc_.c_str())) return false;
    if (!CopiaEstructuraTopologicaGiraArc(&guardada_, e)) return false;
    estructura_ = e;
    return true;
}

ESTRUCTURA_TOPOLOGICA *EdicioCapaGiraArc::Estructura(ESTRUCTURA_TOPOLOGICA *e)
{
    if (e) return e;
    if (ObreILlegeixEstructuraTopologica(Pol(), nullptr, Arc(), nullptr, nullptr, &local_)) return nullptr;
    return &local_;
}

int EdicioCapaGiraArc::Confirma(const ESTRUCTURA_TOPOLOGICA *feta)
{
    if (exterior_) {
        confirmada_ = true;
        return 0;
    }
    if (diari_.Invalid()) {
        MostraErrorEscripturaGiraArc(diari_.FitxerError().empty() ? arc_.c_str() : diari_.FitxerError().c_str());
        return 1;
    }
    // A writer that does not hold the layer changed it meanwhile: committing would lose its work. A file
    // the edit wrote must still be the one it wrote.
    for (const auto &[f, llegit] : llegits_) {
        ESTAT_IDENTITAT_FITXER ara{};
        const bool hi_es = DonaEstatIdentitatFitxer(f.c_str(), &ara);
        const bool tocat = diari_.Tocat(f.c_str());
        const bool igual = tocat ? !hi_es || diari_.EsElQueVaEscriure(f.c_str(), ara)
                                 : hi_es == llegit.first && (!hi_es || EstatsIdentitatIguals(ara, llegit.second));
        if (!igual) {
            MostraMissatgeErrorId(9995, f.c_str());
            return 1;
        }
    }
    if (GanxoEscripturaConjunta) GanxoEscripturaConjunta(kAbansDeSubstituir);
    // A step of the undo journal recorded for this edit keeps what the edit overwrote as its undo record.
    const std::string desa = DiariPasDesferPendent(arc_);
    if (!diari_.Confirma(desa.empty() ? nullptr : desa.c_str())) {
        MostraMissatgeErrorId(68, diari_.FitxerError().empty() ? arc_.c_str() : diari_.FitxerError().c_str());
        return 1;
    }
    if (!desa.empty()) DiariPasDesferDesat(desa);
    // The files as the edit made them are sound: the next edit of the layer need not check them again.
    RecordaFitxersComprovatsGiraArc(pol_.empty() ? nullptr : pol_.c_str(), arc_.c_str());
    // So is the caller's structure as the edit updated it (given, or kept by GuardaEstructura), against them.
    if (const ESTRUCTURA_TOPOLOGICA *x = feta ? feta : estructura_)
        RecordaEstructuraGiraArc(x, pol_.empty() ? nullptr : pol_.c_str(), arc_.c_str());
    if (GanxoEscripturaConjunta) GanxoEscripturaConjunta(0);
    activa_.reset();
    confirmada_ = true;
    return 0;
}
