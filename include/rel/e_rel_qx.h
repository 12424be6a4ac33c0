// Writing a table's description into its REL: the table sections ([TAULA_PRINCIPAL], [ATTRIBUTE_DATA],
// [TAULA_<alias>]), one section per field ([<table section>:<field>]) with its quality and joins, the
// indexed lists that tie fields to their associated tables, and [GEOMETRIA_I_TOPOLOGIA]. Keys go through the
// profile cache; DesaIOblidaREL puts the REL on disk (written beside and renamed over) and reports a
// failed write.
//
// Band tables are written by the band writer (BDGneric_rel), ODBC descriptions by their own module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rel/odbc_dbf.h"

struct METADADES_CAPA;

// Flags.
#define ESCRIU_REL_FORMA_REL4 0x01
#define ESCRIU_REL_FORMA_REL1 0x02
#define ESCRIU_REL_ASSOCIADES_NOMES_NOVES 0x04
#define ESCRIU_REL_COMPLET 0x08
#define ESCRIU_REL_SUFIX_PRIMERA_LLENGUA 0x10
#define ESCRIU_REL_JA_COMPROVAT 0x20

// 0 written, -1 failure (reported).
int EscriuRELDeTaula(const char *rel, BD_TAULA *bd, int flags, METADADES_CAPA *metadades);
// 1 written, 0 failure (reported).
int EscriuTaulaAREL(const char *seccio, BD_TAULA *bd, const char *rel, METADADES_CAPA *metadades, int flags);
// EscriuTaulaAREL as a writer of list elements (the element is the BD_TAULA).
int EscriuElementTaulaAREL(const char *seccio, void *element, const char *rel, METADADES_CAPA *md, int flags);
// field: a CAMP_BDXP (table of kind 1 or none) or a CAMP_ODBC (table of kind 3). 1 written, 0 failure (reported).
int EscriuCampAREL(const char *seccio, void *camp, BD_TAULA *bd, const char *rel, METADADES_CAPA *metadades,
                   int flags);

// Indexed lists. The item writer returns nonzero on success.
typedef int (*FUNCIO_ESCRIU_ELEMENT_REL)(const char *seccio, void *element, const char *rel,
                                         METADADES_CAPA *metadades, int flags);
#define SENSE_OFFSET_SALT ((ptrdiff_t)-1)
// 0 written, 1 failure (reported). Key and name members are heap texts (char *) that may be made here.
int EscriuLlistaIndexadaAREL(const char *seccio, const char *clau_index, const char *prefix_clau, const char *rel,
                             uint32_t n, void *llista, size_t mida_element, ptrdiff_t offset_clau,
                             ptrdiff_t offset_nom, ptrdiff_t offset_salt, METADADES_CAPA *metadades, int flags,
                             const char *prefix_seccio, FUNCIO_ESCRIU_ELEMENT_REL funcio);
// 0 done, 1 out of memory (message 264).
int EsborraLlistaIndexadaDeREL(const char *seccio, const char *clau_index, const char *prefix_clau, const char *rel,
                               const char *prefix_seccio);

// Whether a file lies in the folder of a REL or below it (links followed): only there may a path read
// from that REL lead a write.
bool DinsCarpetaDeREL(const char *rel, const char *altre);

// 1 written or deleted, 0 write failure.
int EscriuTractamentVariable(const char *seccio, const char *clau, const char *rel, uint8_t per_defecte,
                             uint8_t tractament, int forca);
// 0 written, 1 failure (message 40).
int EscriuSeparadorsCampAREL(const char *seccio, const char *rel, const METADADES_CAPA *metadades,
                             const TEXT_4_LLENGUES *separadors, int flags);
// A new heap text fit for one REL line, or null (null text, or out of memory after message 264).
char *PreparaTextSeparadorREL(const char *text);
// descriptor: the table's BDXP for kind 1, its BDODBC for kind 3. 0 written, 1 write failure (not reported).
int EscriuGeometriaITopologiaAREL(const void *descriptor, uint8_t tipus, const char *rel);

// Puts a REL on disk and out of the profile cache; false after a failed write (reported once), which
// leaves the old file whole.
bool DesaIOblidaREL(const char *rel);
