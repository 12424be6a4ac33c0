// Record edits of DBF tables: removing a range of records, making room for records, inserting given
// records, blanking a range, moving or copying a block of records and copying a block after itself. Cells
// are not interpreted: records travel as whole byte strings, the record flag included.
//
// No edit leaves a half-rewritten table. A table held in memory is edited in memory and written back
// whole when it is closed (beside the old file, then renamed over it); a table read as a stream is
// written whole into a file beside it that then takes its place, so a failure at any point leaves the
// old file as it was. Only cutting the last records and appending records at the end work on the file
// itself, and those undo what they did when a later step fails.
//
// Record indices count from 0; "after" -1 means before the first record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "dbf/CapcaDBF.h"

// Operations on a descriptor: 0 done, 1 failed (EscriuRegistresNousBDXP: 1 done, 0 failed).
int EsborraRangRegistresBDXP(BDXP *bd_xp, uint32_t primer, uint32_t darrer, int comprova);
int InsereixRegistresBDXP(BDXP *bd_xp, int32_t despres, uint32_t n, int comprova, int en_blanc, int avisa);
int EscriuRegistresNousBDXP(BDXP *bd_xp, uint32_t n, char **registres, int32_t despres, int dia, int mes, int any);
int MouOCopiaRegistresBDXP(BDXP *bd_xp, uint32_t primer, uint32_t n, int32_t despres, int comprova, int copia);
int MouRegistresBDXP(BDXP *bd_xp, uint32_t primer, uint32_t n, int32_t despres, int comprova);
int DuplicaRegistresBDXP(BDXP *bd_xp, uint32_t primer, uint32_t n, uint32_t vegades, int comprova);

// The same on a table read from its file name (without REL): true done, false failed.
bool EsborraRangRegistresFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t darrer, int comprova);
bool InsereixRegistresFitxerDBF(const char *nom_fitxer, int32_t despres, uint32_t n, int comprova, int en_blanc);
bool BuidaRangRegistresFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t darrer, int comprova);
bool MouRegistresFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, int32_t despres, int comprova);
bool DuplicaRegistresFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, uint32_t vegades, int comprova);

// ---- The rewriter shared by the table edits ----------------------------------------------------------------

// One piece of a table's new record sequence: a run of the old records, blank records, given records, or
// records of the same length read from another file.
struct TROS_REGISTRES {
    enum Tipus { ANTICS, BLANCS, DONATS, FLUX } tipus;
    uint32_t inici;              // ANTICS: the first old record
    uint32_t n;                  // records in the piece
    char *const *donats;         // DONATS: n buffers of the record length
    FILE *flux;                  // FLUX: the stream, read from offset_flux on
    uint64_t offset_flux;
};

// How the header changes with the new records.
struct CANVI_CAPCALERA_REGISTRES {
    bool canvia_data;            // write the update date below
    int dia, mes, any;
    int missatge_escriptura;     // message of a failed write (24, 40, 68 ...); shown with the file name
                                 // when the message takes one
};

// Puts the table's records in the order the pieces give, writes the new record count (and date when
// asked) into the header and keeps the descriptor in step. The table's file is opened when closed and
// closed again; a table opened by the caller stays open. Pieces of old records must lie inside the
// table. 0 done, 1 failed (reported; the table's file is as it was).
int RecomposaRegistresBDXP(BDXP *bd_xp, const std::vector<TROS_REGISTRES> &trossos,
                           const CANVI_CAPCALERA_REGISTRES &canvi);

// Whether a table's read mode lets the edits rewrite it; otherwise the error box and false.
bool ComprovaModeLecturaEdicio(const BDXP *bd_xp);
