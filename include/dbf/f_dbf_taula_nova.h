// A table written whole beside its destination and put in its place only once complete: the table
// tools that make or rewrite a DBF go through it, so a failed write leaves the old table (and its owner,
// mode and links) as it was, and nothing beside it.
#pragma once

#include <cstdint>
#include <cstdio>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "general/fitxer.h"

// Every writer that replaces a table holds the lock that appends take, from before it reads the table
// until the new file is in place, so that no record appended meanwhile is lost. A table that is not there
// yet needs none. With a count (>= 0), the table must still hold the records the caller read: one that
// grew or shrank since is not replaced. False after message 68.
bool BloquejaTaulaASubstituir(BloqueigFitxer &bloqueig, const char *cami, int64_t registres_llegits = -1);

class TaulaNovaAlCostat {
public:
    TaulaNovaAlCostat() = default;
    TaulaNovaAlCostat(const TaulaNovaAlCostat &) = delete;
    TaulaNovaAlCostat &operator=(const TaulaNovaAlCostat &) = delete;
    ~TaulaNovaAlCostat() { Abandona(); }

    // Writes the header of bd (fields prepared, NomFitxer the destination) into a new file beside the
    // destination; the records follow with Afegeix. False after message 68 or the engine's own.
    bool Obre(BDXP *bd, int avisa);
    // Writes the header bytes as they stand (a table copied with its own header).
    bool ObreAmbCapcalera(const char *desti, const void *capcalera, uint32_t mida);
    bool Afegeix(const void *registre, size_t mida);
    uint32_t NRegistres() const { return n_; }
    // The record count into the header, the end-of-file mark (unless told otherwise), then the file in
    // the destination's place. False after message 68 or 66; the destination is left as it was.
    bool Acaba(bool marca_final = true);
    // Removes the new file; the destination stays as it was.
    void Abandona();

private:
    bool Falla();
    FILE *f_ = nullptr;
    char temporal_[MAX_PATH + 64] = {0};
    char desti_[MAX_PATH] = {0};
    uint32_t n_ = 0;
    bool be_ = true;
    BloqueigFitxer bloqueig_;
};
