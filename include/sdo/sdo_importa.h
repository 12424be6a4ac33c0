// The import driver of Oracle Spatial layers and its file routines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdo/sdotop.h"
#include "topo/ciclarX.h"

// Flags of ImportaCapaSDO (other bits are ignored).
#define IMPORTA_SDO_NOMES_ESTRUCTURA 0x01       // the files with their tables and documentation, no element
#define IMPORTA_SDO_ESTRUCTURA 0x08             // imported into a temporary folder, then structured into the name
#define IMPORTA_SDO_PREGUNTA_SOBREESCRIURE 0x10 // an existing output is overwritten only when the user agrees

// Imports the layer of the context into NomFitxerSortida (a new temporary folder when blank), restricted by
// the table's record selection and the window as ConstrueixWhereSDO says. 0 done, 1 failed, 2 no element.
int ImportaCapaSDO(CAPA_SDO *capa, BD_TAULA *taula, const ENVOLUPANT *finestra, SELECCIO_REGISTRES *seleccio,
                   const OPCIONS_ESTRUCTURACIO *opcions, uint32_t flags, uint32_t flags_estructura);
// The importer of the layer's geometry type; "opci\xF3 no implementada" (Windows-1252) and 1 for another type.
int ImportaGeometriesSDO(CAPA_SDO *capa, uint8_t nomes_estructura, BD_TAULA *taula, const ENVOLUPANT *finestra,
                         uint8_t id_extra, SELECCIO_REGISTRES *seleccio, uint32_t n_claus, const char *const *claus);
// NomFitxerSortida completed with the extension, or made "punts.pnt", "arcs.arc" or "poligons.pol" in a new
// folder "ODBCSDO" of the temporary folder. false when it cannot be used.
bool AssignaNomSortidaSDO(CAPA_SDO *capa, const char *ext);
// An import's output name nom (of mida bytes): completed with ext when given, or defecte in a new folder of
// the temporary folder named from prefix. 0 done; 1 no temporary name to be had (the caller tells why);
// -1 the folder could not be made (told).
int CompletaNomSortidaImportacio(char *nom, size_t mida, const char *ext, const char *defecte, const char *prefix);
// The minimal REL of a layer of a DSN file and a table. 0 written; 1 when asked and the user keeps the file.
int EscriuRelCapaSDO(const char *rel, const char *dsn, const char *taula, uint8_t pregunta);
// Deletes the context's REL (dropped from the profile cache first) and blanks NomRel.
void EsborraRelTemporalSDO(CAPA_SDO *capa);
// After an import into a temporary name: structured (result 0) or copied as it is (result 2, empty) into the
// final name; a failed import (1) is left to the driver. Nonzero done, 0 failed.
int CompletaImportacioSDO(int resultat, CAPA_SDO *capa, const OPCIONS_ESTRUCTURACIO *opcions, const char *final,
                          const char *ext, uint32_t flags);
// The files of an empty imported layer (origen, ext ".pnt", ".arc" or ".pol") copied as they are under the
// final name, with their documentation and file times. 1 done, 0 failed.
int CopiaCapaBuidaImportadaSDO(const char *origen, const char *final, const char *ext);
// 1 done (or nothing to do), 0 failed.
int EstructuraCapaImportadaSDO(CAPA_SDO *capa, const OPCIONS_ESTRUCTURACIO *opcions, const char *final,
                               const char *ext, uint32_t flags);
// Deletes the layer NomFitxerSortida and its folder: 0 the folder went, -1 it stays.
int EsborraSortidaImportacioSDO(CAPA_SDO *capa);
