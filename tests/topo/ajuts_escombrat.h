// Helpers of the sweep-line tests: the module state set up on a small context whose rows give only their
// reading order, events inserted the way the loader inserts them, and segments hung between them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "topo/rbtree.h"
#include "topo/tessim2r.h"

namespace escombrattest {

// The state record itself, so that a test passes it to the steps it calls.
class EstatEscombrat : public ESTAT_ESCOMBRAT {
  public:
    // Rows 0 .. n_arcs-1 with Ordre equal to their index unless given.
    explicit EstatEscombrat(double t, uint32_t n_arcs = 8, std::vector<uint32_t> ordres = {})
    {
        arcs_.resize(n_arcs);
        for (uint32_t i = 0; i < n_arcs; i++) arcs_[i].Ordre = i < ordres.size() ? ordres[i] : i;
        context_.Arc = arcs_.data();
        context_.NArcs = n_arcs;
        Context = &context_;
        Tolerancia = t;
        Tolerancia2 = t * t;
        Esdeveniments = CreaArbreRB(16, 16, 0, sizeof(ESDEVENIMENT));
        Estat = CreaArbreRB(16, 16, 1, sizeof(TRAM));
        Esdeveniments->dades = Estat->dades = static_cast<ESTAT_ESCOMBRAT *>(this);
        EsdevenimentActual = -1;
        Punt = nullptr;
        PrimerEsdevenimentTocat = -1;
        XPrimerAjust = 2.9e301;
        NEsdeveniments = 0;
        NInterseccions = 0;
    }
    ~EstatEscombrat()
    {
        BuidaArbreRB(Esdeveniments, AlliberaTramsEsdeveniments);
        free(Esdeveniments);
        BuidaArbreRB(Estat, nullptr);
        free(Estat);
        Esdeveniments = Estat = nullptr;
        Context = nullptr;
        Punt = nullptr;
    }
    EstatEscombrat(const EstatEscombrat &) = delete;
    EstatEscombrat &operator=(const EstatEscombrat &) = delete;

    // Inserts a point with snapping; the event index. `nou` tells whether the event is new.
    int32_t Esdeveniment(double x, double y, bool *nou = nullptr)
    {
        ESDEVENIMENT e{};
        e.Punt = {x, y};
        uint8_t trobat = 0;
        const int32_t n = InsereixArbreRB(Esdeveniments, &e, ComparaEsdevenimentsAjustant, &trobat, nullptr, nullptr);
        if (nou) *nou = !trobat;
        if (n >= 0 && !trobat) NEsdeveniments++;
        return n >= 0 ? Esdeveniments->llista[n].element : -1;
    }
    // A segment of row `arc` between two new or existing events; the position of its entry at a.
    uint16_t Tram(uint32_t arc, uint32_t va, uint32_t vb, int32_t a, int32_t b)
    {
        const uint16_t p = DonaEsdeveniment(*this, a)->NTrams;
        EXPECT_EQ(CreaTramEntreEsdeveniments(*this, arc, va, vb, a, b, -1), 1);
        return p;
    }
    TRAM &Entrada(int32_t e, uint16_t k) { return DonaEsdeveniment(*this, e)->Trams[k]; }

  private:
    CONTEXT_TESSIM context_{};
    std::vector<ARC_TESSIM> arcs_;
};

} // namespace escombrattest
