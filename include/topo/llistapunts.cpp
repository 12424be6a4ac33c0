// The sorted point list of snapping: a binary search from an interpolated guess, and a scan of the points
// within the tolerance along X for the oldest one within the tolerance.
#include "topo/llistapunts.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/cerca.h"
#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/memoria_tessim.h"
#include "vector/LibTop_topologia.h"

namespace {
// The three zero-filled arrays of a list of the given capacity, or all NULL after message 264.
bool AssignaArraysLlistaPunts(uint32_t capacitat, PUNT_2D **p, uint32_t **s, uint8_t **m)
{
    *p = static_cast<PUNT_2D *>(AssignaZerosTessim(capacitat, sizeof(PUNT_2D)));
    *s = static_cast<uint32_t *>(AssignaZerosTessim(capacitat, sizeof(uint32_t)));
    *m = static_cast<uint8_t *>(AssignaZerosTessim(capacitat, 1));
    if (*p && *s && *m) return true;
    free(*p);
    free(*s);
    free(*m);
    *p = nullptr;
    *s = nullptr;
    *m = nullptr;
    MostraMissatgeErrorId(264);
    return false;
}
} // namespace

int InicialitzaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista)
{
    llista->NPunts = 0;
    llista->MarcaActual = 0;
    llista->NPuntsReservats = 0;
    if (!AssignaArraysLlistaPunts(N_PUNTS_INICIALS_LLISTA, &llista->Punt, &llista->Sequencia, &llista->Marca))
        return 1;
    llista->NPuntsReservats = N_PUNTS_INICIALS_LLISTA;
    return 0;
}

void AlliberaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista)
{
    free(llista->Punt);
    free(llista->Sequencia);
    free(llista->Marca);
    llista->Punt = nullptr;
    llista->Sequencia = nullptr;
    llista->Marca = nullptr;
    llista->NPunts = 0;
    llista->NPuntsReservats = 0;
}

int AmpliaLlistaPuntsOrdenada(LLISTA_PUNTS_ORDENADA *llista)
{
    const size_t vell = llista->NPuntsReservats, nou = vell + N_PUNTS_AMPLIACIO_LLISTA;
    // Each array is replaced only when its own growth succeeded, so a failure leaves three arrays that all
    // hold at least the old capacity.
    void *p = ReassignaZerosTessim(llista->Punt, nou * sizeof(PUNT_2D), vell * sizeof(PUNT_2D));
    if (p) llista->Punt = static_cast<PUNT_2D *>(p);
    void *s = p ? ReassignaZerosTessim(llista->Sequencia, nou * sizeof(uint32_t), vell * sizeof(uint32_t)) : nullptr;
    if (s) llista->Sequencia = static_cast<uint32_t *>(s);
    void *m = s ? ReassignaZerosTessim(llista->Marca, nou, vell) : nullptr;
    if (m) llista->Marca = static_cast<uint8_t *>(m);
    if (!m) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    llista->NPuntsReservats = uint32_t(nou);
    return 0;
}

uint32_t InsereixPuntLlistaOrdenada(LLISTA_PUNTS_ORDENADA *llista, uint32_t posicio, const PUNT_2D *punt)
{
    const uint32_t cua = llista->NPunts - posicio;
    memmove(llista->Punt + posicio + 1, llista->Punt + posicio, cua * sizeof(PUNT_2D));
    memmove(llista->Sequencia + posicio + 1, llista->Sequencia + posicio, cua * sizeof(uint32_t));
    memmove(llista->Marca + posicio + 1, llista->Marca + posicio, cua);
    llista->Punt[posicio] = *punt;
    llista->Sequencia[posicio] = llista->NPunts;
    llista->Marca[posicio] = llista->MarcaActual;
    llista->NPunts++;
    return posicio;
}

namespace {

// The flat list as the search below sees it.
struct VistaLlistaPlana {
    LLISTA_PUNTS_ORDENADA *l;
    uint32_t N() const { return l->NPunts; }
    const PUNT_2D &Punt(uint32_t j) const { return l->Punt[j]; }
    uint32_t Sequencia(uint32_t j) const { return l->Sequencia[j]; }
    void AfegeixMarca(uint32_t j, uint8_t m) { l->Marca[j] |= m; }
    uint8_t MarcaActual() const { return l->MarcaActual; }
    int32_t Cerca(const PUNT_2D *punt, int32_t pista) const
    {
        return CercaPuntLlistaOrdenada(*l, *punt, pista, false);
    }
    // 1 when the list could not grow (message shown).
    int Insereix(uint32_t posicio, const PUNT_2D *punt)
    {
        if (l->NPunts == l->NPuntsReservats && AmpliaLlistaPuntsOrdenada(l)) return 1;
        InsereixPuntLlistaOrdenada(l, posicio, punt);
        return 0;
    }
};

// The lookup of both forms of the list: a binary search from the X-interpolated guess, then the oldest
// point within the tolerance among those within it along X.
template <class Vista> int CercaOInsereixPunt(const PUNT_2D *punt, uint32_t *index, Vista &llista, float tolerancia)
{
    const uint32_t n = llista.N();
    const double t = tolerancia;
    int32_t pista = 0;
    if (n >= 2) {
        const double x0 = llista.Punt(0).x, x1 = llista.Punt(n - 1).x;
        if (std::fabs(x1 - x0) > 25 * DBL_EPSILON * std::fmax(std::fabs(x0), std::fabs(x1))) {
            const double g = (punt->x - x0) / (x1 - x0) * double(n - 1);
            // Clamped before the conversion: a point far outside the list would overflow an integer.
            pista = g <= 0 || !(g == g) ? 0 : g >= double(n - 1) ? int32_t(n - 1) : int32_t(g);
        }
    }
    const int32_t i = n ? llista.Cerca(punt, pista) : -1;
    if (i >= 0 && ComparaPunts(punt, &llista.Punt(uint32_t(i))) == 0) {
        *index = uint32_t(i);
        llista.AfegeixMarca(uint32_t(i), llista.MarcaActual());
        const PUNT_2D &q = llista.Punt(uint32_t(i));
        return punt->x == q.x && punt->y == q.y ? PUNT_LLISTA_ACCEPTAT : PUNT_LLISTA_SUBSTITUEIX;
    }
    int64_t guanyador = -1;
    uint32_t seq_guanyador = 0;
    auto Candidat = [&](uint32_t j, const PUNT_2D &q) {
        if (!PuntsDinsTolerancia(punt->x, punt->y, q.x, q.y, t)) return;
        const uint32_t s = llista.Sequencia(j);
        if (guanyador < 0 || s < seq_guanyador) {
            guanyador = j;
            seq_guanyador = s;
        }
    };
    for (uint32_t j = uint32_t(i + 1); j < n; j++) {
        const PUNT_2D &q = llista.Punt(j);
        if (!(std::fabs(punt->x - q.x) <= t)) break;
        Candidat(j, q);
    }
    for (int32_t j = i; j >= 0; j--) {
        const PUNT_2D &q = llista.Punt(uint32_t(j));
        if (!(std::fabs(punt->x - q.x) <= t)) break;
        Candidat(uint32_t(j), q);
    }
    if (guanyador < 0) {
        if (llista.Insereix(uint32_t(i + 1), punt)) return PUNT_LLISTA_SENSE_MEMORIA;
        *index = uint32_t(i + 1);
        return PUNT_LLISTA_ACCEPTAT;
    }
    *index = uint32_t(guanyador);
    llista.AfegeixMarca(uint32_t(guanyador), llista.MarcaActual());
    return PUNT_LLISTA_SUBSTITUEIX;
}

} // namespace

int CercaOInsereixPuntAmbTolerancia(const PUNT_2D *punt, uint32_t *index, LLISTA_PUNTS_ORDENADA *llista,
                                    float tolerancia)
{
    VistaLlistaPlana v{llista};
    return CercaOInsereixPunt(punt, index, v, tolerancia);
}

// ---- The list in blocks ----

uint32_t LlistaPuntsBlocs::NouBloc(std::vector<Entrada> &&entrades)
{
    const uint32_t k = uint32_t(blocs_.size());
    blocs_.push_back(std::move(entrades));
    // A fixed mix of the block's number: the same tree on every run.
    uint32_t h = k * 0x9E3779B9u + 0x7F4A7C15u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    const uint32_t mida = uint32_t(blocs_[k].size());
    arbre_.push_back({kSenseNode, kSenseNode, kSenseNode, kSenseNode, mida, mida, h});
    return k;
}

int LlistaPuntsBlocs::Carrega(const LLISTA_PUNTS_ORDENADA *llista)
{
    try {
        blocs_.clear();
        arbre_.clear();
        arrel_ = primer_ = darrer_ = kSenseNode;
        n_ = llista->NPunts;
        capacitat_inicial_ = llista->NPuntsReservats;
        marca_actual_ = llista->MarcaActual;
        for (uint32_t i = 0; i < n_ || i == 0; i += kMidaBlocLlista) {
            std::vector<Entrada> b;
            b.reserve(2 * kMidaBlocLlista + 1);
            for (uint32_t j = i; j < n_ && j < i + kMidaBlocLlista; j++)
                b.push_back({llista->Punt[j], llista->Sequencia[j], llista->Marca[j]});
            const uint32_t k = NouBloc(std::move(b));
            arrel_ = EnllacaBloc(arrel_, i, k);
            if (darrer_ == kSenseNode) primer_ = k;
            else arbre_[darrer_].seg = k;
            arbre_[k].ant = darrer_;
            darrer_ = k;
        }
        cau_bloc_ = SIZE_MAX;
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

uint32_t LlistaPuntsBlocs::EnllacaBloc(uint32_t x, uint32_t p, uint32_t k)
{
    if (x == kSenseNode) return k;
    const uint32_t esquerra = PuntsArbre(arbre_[x].esq);
    if (p <= esquerra) {
        const uint32_t f = EnllacaBloc(arbre_[x].esq, p, k);
        arbre_[x].esq = f;
        if (arbre_[f].prioritat > arbre_[x].prioritat) {
            // Rotation to the right: f rises above x.
            arbre_[x].esq = arbre_[f].dre;
            arbre_[f].dre = x;
            Recalcula(x);
            Recalcula(f);
            return f;
        }
    } else {
        const uint32_t f = EnllacaBloc(arbre_[x].dre, p - esquerra - arbre_[x].mida, k);
        arbre_[x].dre = f;
        if (arbre_[f].prioritat > arbre_[x].prioritat) {
            arbre_[x].dre = arbre_[f].esq;
            arbre_[f].esq = x;
            Recalcula(x);
            Recalcula(f);
            return f;
        }
    }
    Recalcula(x);
    return x;
}

void LlistaPuntsBlocs::Localitza(uint32_t j, size_t *bloc, uint32_t *dins) const
{
    // The searches probe the two ends of the list, then positions near one another: the end blocks, and
    // the blocks a few steps along the order from the last one found, are reached without the tree.
    if (j < arbre_[primer_].mida) {
        *bloc = primer_;
        *dins = j;
        return;
    }
    if (j >= n_ - arbre_[darrer_].mida) {
        *bloc = darrer_;
        *dins = j - (n_ - arbre_[darrer_].mida);
        return;
    }
    if (cau_bloc_ != SIZE_MAX) {
        constexpr int kPassos = 4;
        uint32_t b = uint32_t(cau_bloc_), inici = cau_inici_;
        if (j >= inici) {
            for (int k = 0; k < kPassos && b != kSenseNode; k++) {
                if (j - inici < arbre_[b].mida) {
                    *bloc = cau_bloc_ = b;
                    *dins = j - inici;
                    cau_inici_ = inici;
                    return;
                }
                inici += arbre_[b].mida;
                b = arbre_[b].seg;
            }
        } else {
            for (int k = 0; k < kPassos; k++) {
                b = arbre_[b].ant;
                if (b == kSenseNode) break;
                inici -= arbre_[b].mida;
                if (j >= inici) {
                    *bloc = cau_bloc_ = b;
                    *dins = j - inici;
                    cau_inici_ = inici;
                    return;
                }
            }
        }
    }
    // The block holding position j (j < N()).
    uint32_t x = arrel_, resta = j;
    for (;;) {
        const NodeBloc &nd = arbre_[x];
        const uint32_t esquerra = PuntsArbre(nd.esq);
        if (resta < esquerra) {
            x = nd.esq;
            continue;
        }
        resta -= esquerra;
        if (resta < nd.mida) break;
        resta -= nd.mida;
        x = nd.dre;
    }
    *bloc = x;
    *dins = resta;
    cau_bloc_ = x;
    cau_inici_ = j - resta;
}

int LlistaPuntsBlocs::Insereix(uint32_t posicio, const PUNT_2D *punt)
{
    try {
        // Down from the root to the block that takes the point (the last one for a point after every
        // entry), counting the point in every subtree on the way.
        cami_.clear();
        uint32_t x = arrel_, resta = posicio;
        for (;;) {
            cami_.push_back(x);
            const NodeBloc &nd = arbre_[x];
            const uint32_t esquerra = PuntsArbre(nd.esq);
            if (resta < esquerra) {
                x = nd.esq;
                continue;
            }
            resta -= esquerra;
            if (resta < nd.mida || (resta == nd.mida && nd.dre == kSenseNode)) break;
            resta -= nd.mida;
            x = nd.dre;
        }
        // Every allocation first, so that a failure leaves the list as it was; the blocks keep room for
        // one entry more than a full block, so the insertion itself allocates nothing.
        std::vector<Entrada> nou;
        const bool parteix = blocs_[x].size() >= 2 * kMidaBlocLlista;
        if (parteix) {
            nou.reserve(2 * kMidaBlocLlista + 1);
            // Doubling, so that the blocks are moved O(1) times each, amortised.
            if (blocs_.size() == blocs_.capacity()) blocs_.reserve(2 * blocs_.size());
            if (arbre_.size() == arbre_.capacity()) arbre_.reserve(2 * arbre_.size());
        }
        std::vector<Entrada> &bloc = blocs_[x];
        bloc.insert(bloc.begin() + resta, Entrada{*punt, n_, marca_actual_});
        n_++;
        arbre_[x].mida++;
        for (uint32_t y : cami_) arbre_[y].punts++;
        cau_bloc_ = x;
        cau_inici_ = posicio - resta;
        if (parteix) {
            // The upper half goes to a new block linked in just after this one.
            const uint32_t inici = posicio - resta;
            nou.assign(bloc.begin() + kMidaBlocLlista, bloc.end());
            const uint32_t moguts = uint32_t(nou.size());
            bloc.resize(kMidaBlocLlista);
            arbre_[x].mida = kMidaBlocLlista;
            for (uint32_t y : cami_) arbre_[y].punts -= moguts;
            const uint32_t k = NouBloc(std::move(nou));
            arrel_ = EnllacaBloc(arrel_, inici + kMidaBlocLlista, k);
            arbre_[k].ant = x;
            arbre_[k].seg = arbre_[x].seg;
            if (arbre_[x].seg == kSenseNode) darrer_ = k;
            else arbre_[arbre_[x].seg].ant = k;
            arbre_[x].seg = k;
        }
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

int LlistaPuntsBlocs::Aplana(LLISTA_PUNTS_ORDENADA *llista) const
{
    // The capacity the flat list would have reached growing by its step from where it was loaded.
    uint32_t capacitat = capacitat_inicial_;
    if (n_ > capacitat)
        capacitat += (n_ - capacitat + N_PUNTS_AMPLIACIO_LLISTA - 1) / N_PUNTS_AMPLIACIO_LLISTA * N_PUNTS_AMPLIACIO_LLISTA;
    PUNT_2D *p;
    uint32_t *s;
    uint8_t *m;
    if (!AssignaArraysLlistaPunts(capacitat, &p, &s, &m)) return 1;
    uint32_t k = 0;
    std::vector<uint32_t> pila;
    try {
        pila.reserve(arbre_.size());
    } catch (...) {
        free(p);
        free(s);
        free(m);
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The blocks in list order: the in-order walk of the tree.
    for (uint32_t x = arrel_; x != kSenseNode || !pila.empty();) {
        for (; x != kSenseNode; x = arbre_[x].esq) pila.push_back(x);
        x = pila.back();
        pila.pop_back();
        for (const Entrada &e : blocs_[x]) {
            p[k] = e.punt;
            s[k] = e.sequencia;
            m[k] = e.marca;
            k++;
        }
        x = arbre_[x].dre;
    }
    AlliberaLlistaPuntsOrdenada(llista);
    llista->Punt = p;
    llista->Sequencia = s;
    llista->Marca = m;
    llista->NPunts = n_;
    llista->NPuntsReservats = capacitat;
    llista->MarcaActual = marca_actual_;
    return 0;
}

namespace {

struct VistaLlistaBlocs {
    LlistaPuntsBlocs *l;
    uint32_t N() const { return l->N(); }
    const PUNT_2D &Punt(uint32_t j) const { return l->Element(j).punt; }
    uint32_t Sequencia(uint32_t j) const { return l->Element(j).sequencia; }
    void AfegeixMarca(uint32_t j, uint8_t m) { l->Element(j).marca |= m; }
    uint8_t MarcaActual() const { return l->MarcaActual(); }
    int32_t Cerca(const PUNT_2D *punt, int32_t pista) const
    {
        return CercaAmbPistaPosicions(l->N(), pista,
                                      [&](int64_t j) { return ComparaPunts(punt, &l->Element(uint32_t(j - 1)).punt); });
    }
    int Insereix(uint32_t posicio, const PUNT_2D *punt) { return l->Insereix(posicio, punt); }
};

} // namespace

int LlistaPuntsBlocs::CercaOInsereix(const PUNT_2D *punt, uint32_t *index, float tolerancia)
{
    VistaLlistaBlocs v{this};
    return CercaOInsereixPunt(punt, index, v, tolerancia);
}

int32_t CercaPuntLlistaOrdenada(const LLISTA_PUNTS_ORDENADA &llista, const PUNT_2D &punt, int32_t pista, bool exacta)
{
    const PUNT_2D *v = llista.Punt;
    const int32_t i = CercaAmbPistaPosicions(llista.NPunts, pista, [&](int64_t j) { return ComparaPunts(&punt, &v[j - 1]); });
    if (exacta && (i < 0 || ComparaPunts(&punt, &v[i]) != 0)) return -1;
    return i;
}
