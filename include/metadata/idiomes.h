// The language tables of the metadata: "language.dbf" (every language code with its names) and
// "lang_sin.dbf" (other ways of writing a code, and the code to use), each loaded once into memory from
// the program's data folders and kept until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbf/f_dbf_memoria.h"

// 0 loaded; 1 the table cannot be loaded; 2 it has no "ID_LANG" field or that field cannot be sorted.
int ObreTaulaIdiomes(void);
// 0 loaded, 1 not.
int ObreTaulaSinonimsIdiomes(void);
// The code a metadata record uses for a code written another way, in place: "cat", "spa" and "eng" stay
// as they are, and so does every code when the synonym table cannot be loaded or holds no such code. The
// buffer holds at least 4 bytes; the result is cut to 3 characters. Returns the same text.
char *NormalitzaCodiIdioma(char *codi);
// Releases both tables; registered to run at exit when either is first opened.
void TancaTaulesIdiomes(void);

// The loaded language table (sorted by "ID_LANG"), or null before ObreTaulaIdiomes succeeds.
const DBF_EN_MEMORIA *DonaTaulaIdiomes(void);
// The index of the "ID_LANG" field in the loaded language table.
uint32_t DonaCampIdLangTaulaIdiomes(void);
// The position of "cat", "spa" or "eng" in the loaded language table's records; -1 when absent or for
// another code.
int32_t DonaRegistreIdiomaPrincipal(const char *codi);
// Looks a code up among the table's trimmed "ID_LANG" values, ignoring case: 1 found, with the record's
// code (cut to mida_codi) and the trimmed value of the name field camp_nom (the third field when the table
// has no such field; cut to mida_nom); 0 absent or the table not loaded.
int CercaCodiTaulaIdiomes(const char *codi, const char *camp_nom, char *codi_taula, size_t mida_codi, char *nom,
                          size_t mida_nom);
