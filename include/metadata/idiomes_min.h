// The least form of the language tables that the metadata languages need until the language-table
// module is built: a table that holds the three languages of the product, "cat", "spa" and "eng".
#pragma once

#include <cstddef>

// 0 loaded; 1 the table cannot be loaded; 2 it has no "ID_LANG" field.
int ObreTaulaIdiomes(void);
// Looks a code up among the table's "ID_LANG" values (case ignored): 1 found, with the table's code (at
// most 3 characters) and the value of the name field (at most 85 characters); 0 absent.
int CercaCodiTaulaIdiomes(const char *codi, const char *camp_nom, char *codi_taula, size_t mida_codi, char *nom,
                          size_t mida_nom);
// The code to use for a code written in another way (in place).
char *NormalitzaCodiIdioma(char *codi);
