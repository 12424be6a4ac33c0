// Small DBF tables held whole in memory (the language table, the synonym table): the descriptor, one
// block with every record as stored and an array of record pointers that can be sorted by the raw bytes
// of one field and searched by binary search. Also the release of a descriptor after a failed structural
// edit.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"

struct DBF_EN_MEMORIA {
    char *path;         // the file's path as found; null before the first load
    BDXP *table;        // the descriptor read from the header
    uint8_t **records;  // record i's bytes; after a sort, the records in the sort order
    uint8_t *block;     // record count x record length bytes, deletion byte included
};

// Flags of CarregaDBFEnMemoria.
#define DBF_MEMORIA_AVISA 1          // report failures in message boxes
#define DBF_MEMORIA_CERCA_CARPETES 2 // look the name up in the program's data folders

// 0 done (also when the file is not a DBF and nothing is loaded), 1 failed. A second load of a loaded
// table does nothing.
int CarregaDBFEnMemoria(DBF_EN_MEMORIA *taula, const char *nom_fitxer, int flags);
// 0 sorted, 1 when nothing is loaded or the field does not exist.
int OrdenaDBFEnMemoriaPerCamp(DBF_EN_MEMORIA *taula, uint32_t camp);
// The position in the records array of a record whose field holds the text (cut or filled with blanks
// to the field's width), or -1; 1 when nothing is loaded. The records must be sorted by that field.
int32_t CercaDBFEnMemoria(DBF_EN_MEMORIA *taula, uint32_t camp, const char *text);
// 0 with the cell text without trailing blanks; 1 with "" when the position or the field is out of range.
// text holds the field's width + 1 bytes.
int DonaCellaDBFEnMemoria(const DBF_EN_MEMORIA *taula, uint32_t camp, uint32_t posicio, char *text);
void AlliberaDBFEnMemoria(DBF_EN_MEMORIA *taula);

// Closes the descriptor's file when open, frees the descriptor and the text (either may be null), and with
// avisa 1 shows that the table is probably corrupted.
void AlliberaBDXPIText(BDXP *bd_xp, char *text, int avisa);
