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

int LlistaPuntsBlocs::Carrega(const LLISTA_PUNTS_ORDENADA *llista)
{
    try {
        blocs_.clear();
        n_ = llista->NPunts;
        capacitat_inicial_ = llista->NPuntsReservats;
        marca_actual_ = llista->MarcaActual;
        for (uint32_t i = 0; i < n_; i += kMidaBlocLlista) {
            std::vector<Entrada> b;
            b.reserve(2 * kMidaBlocLlista + 1);
            for (uint32_t j = i; j < n_ && j < i + kMidaBlocLlista; j++)
                b.push_back({llista->Punt[j], llista->Sequencia[j], llista->Marca[j]});
            blocs_.push_back(std::move(b));
        }
        if (blocs_.empty()) {
            blocs_.emplace_back();
            blocs_.back().reserve(2 * kMidaBlocLlista + 1);
        }
        RefaIndex();
    } catch (...) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

void LlistaPuntsBlocs::RefaIndex()
{
    // A Fenwick tree of the block sizes, built in one pass.
    const size_t nb = blocs_.size();
    fenwick_.assign(nb + 1, 0);
    for (size_t b = 1; b <= nb; b++) {
        fenwick_[b] += uint32_t(blocs_[b - 1].size());
        const size_t pare = b + (b & (~b + 1));
        if (pare <= nb) fenwick_[pare] += fenwick_[b];
    }
    pas_alt_ = 1;
    while (pas_alt_ * 2 <= nb) pas_alt_ *= 2;
    cau_bloc_ = SIZE_MAX;
}

void LlistaPuntsBlocs::AfegeixBlocIndex(size_t b, uint32_t moguts)
{
    // Points that come in order go to the last block: its split only appends a block, and the tree takes
    // the new one as it stands instead of being built again (which made such a list cost n squared).
    // Block b grew by the new point and gave `moguts` points to the new last block.
    const int64_t delta = 1 - int64_t(moguts);
    for (size_t k = b + 1; k < fenwick_.size(); k += k & (~k + 1)) fenwick_[k] = uint32_t(int64_t(fenwick_[k]) + delta);
    auto Prefix = [this](size_t k) {
        uint32_t suma = 0;
        for (; k > 0; k -= k & (~k + 1)) suma += fenwick_[k];
        return suma;
    };
    const size_t j = fenwick_.size(); // the new block's 1-based index
    fenwick_.push_back(moguts + Prefix(j - 1) - Prefix(j - (j & (~j + 1))));
    while (pas_alt_ * 2 <= blocs_.size()) pas_alt_ *= 2;
    cau_bloc_ = SIZE_MAX;
}

void LlistaPuntsBlocs::Localitza(uint32_t j, size_t *bloc, uint32_t *dins) const
{
    if (cau_bloc_ != SIZE_MAX && j >= cau_inici_ && j - cau_inici_ < blocs_[cau_bloc_].size()) {
        *bloc = cau_bloc_;
        *dins = j - cau_inici_;
        return;
    }
    // The block holding position j: the last block whose start is not after j.
    size_t pos = 0;
    uint32_t resta = j;
    for (size_t pas = pas_alt_; pas; pas /= 2)
        if (pos + pas < fenwick_.size() && fenwick_[pos + pas] <= resta) {
            pos += pas;
            resta -= fenwick_[pos];
        }
    *bloc = pos;
    *dins = resta;
    cau_bloc_ = pos;
    cau_inici_ = j - resta;
}

int LlistaPuntsBlocs::Insereix(uint32_t posicio, const PUNT_2D *punt)
{
    try {
        size_t b;
        uint32_t d;
        if (posicio == n_) {
            b = blocs_.size() - 1;
            d = uint32_t(blocs_[b].size());
        } else {
            Localitza(posicio, &b, &d);
        }
        std::vector<Entrada> &bloc = blocs_[b];
        bloc.insert(bloc.begin() + d, Entrada{*punt, n_, marca_actual_});
        n_++;
        if (bloc.size() > 2 * kMidaBlocLlista) {
            std::vector<Entrada> nou;
            nou.reserve(2 * kMidaBlocLlista + 1);
            nou.assign(bloc.begin() + kMidaBlocLlista, bloc.end());
            const uint32_t moguts = uint32_t(nou.size());
            bloc.resize(kMidaBlocLlista);
            const bool darrer = b + 1 == blocs_.size();
            blocs_.insert(blocs_.begin() + ptrdiff_t(b) + 1, std::move(nou));
            if (darrer) AfegeixBlocIndex(b, moguts);
            else RefaIndex();
        } else {
            for (size_t k = b + 1; k < fenwick_.size(); k += k & (~k + 1)) fenwick_[k]++;
            cau_bloc_ = SIZE_MAX;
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
    for (const std::vector<Entrada> &b : blocs_)
        for (const Entrada &e : b) {
            p[k] = e.punt;
            s[k] = e.sequencia;
            m[k] = e.marca;
            k++;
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
