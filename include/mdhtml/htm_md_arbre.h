// The thematic tree of a metadata document: the layer's file, its main table, the fields or bands of that
// table and the tables associated with them, as HTML table rows indented with small line pictures.
#pragma once

#include <cstdint>
#include <string>

struct BD_TAULA;

// Levels of a tree path (one code per depth; 0 ends the path).
#define MAX_CAMI_ARBRE_MD 100
#define CAMI_ARBRE_GERMANS 4    // the item has later siblings
#define CAMI_ARBRE_DARRER 3     // the item is the last one
#define CAMI_ARBRE_AVI_GERMANS 2 // an ancestor with later siblings
#define CAMI_ARBRE_AVI_DARRER 1 // an ancestor that was the last one

struct OPCIONS_ARBRE_MD {
    uint32_t NColumnes;
    int BlocTaulaPrincipal, BlocCampsPrincipal, BlocTaula, BlocCampsTaula;
    const char *TitolErrors;
    uint32_t IndexLlengua;
    int IconesAmbCami;
};

// The number of indentation columns (the deepest path + 1), or -1: an ODBC table (message 9510), no
// memory, or a tree deeper than its path holds (an association that leads back to a table on its path).
int ComptaNivellsArbreTematic(const BD_TAULA *taula, const char *TitolErrors);
// The file row and, under it, the table's subtree, appended to the text. 0, or -1 (reported as above).
int EscriuArbreTematic(std::string &sortida, const BD_TAULA *taula, const char *NomFitxer, uint8_t *cami,
                       const OPCIONS_ARBRE_MD *opcions);
// A table's row and, under it, its fields or bands (a table with its own REL, not marked as that file's own
// table, comes as the file's row with the table under it). 0, or -1 (reported as above).
int AfegeixFilaTaulaArbre(std::string &sortida, const BD_TAULA *taula, int propia, uint8_t *cami,
                          const OPCIONS_ARBRE_MD *opcions);
// The row of field `camp` of a table (in bold when relational) and the tables associated with it. A field is
// reached through its table, which gives its description in the language slot and its associated tables.
int AfegeixFilaCampArbre(std::string &sortida, const BD_TAULA *taula, uint32_t camp, int relacional, uint8_t *cami,
                         const OPCIONS_ARBRE_MD *opcions);
// The row of band `banda` of a band table and the tables associated with it.
int AfegeixFilaBandaArbre(std::string &sortida, const BD_TAULA *taula, uint32_t banda, uint8_t *cami,
                          const OPCIONS_ARBRE_MD *opcions);
uint32_t LlargadaCamiArbre(const uint8_t *cami);
// Starts a row: "<TR>" and one picture cell per level of the path.
int AfegeixSagniaArbre(std::string &sortida, const uint8_t *cami, uint32_t llargada, const char *TitolErrors,
                       int IconesAmbCami);
