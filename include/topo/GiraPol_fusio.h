// Merging two polygons of a polygon layer: the arcs they share stop separating anything, the rings of the
// merged polygon are traced again, the higher number leaves the polygon file and the table, and the
// polygons above it move down one number. Polygons that share no arc may be grouped instead.
#pragma once

#include <cstdint>

#include "topo/GiraArc.h"
#include "topo/GiraPol.h"

// Results of the merge.
#define UNEIX_POL_FET 0
#define UNEIX_POL_RES 1 // nothing joined (no shared arc, or refused), or grouped
#define UNEIX_POL_ERROR 2

// The second polygon of the worker when the worker is to choose it: the outside when the first polygon
// touches it, else its neighbour along the longest shared boundary (nothing joined when it has none).
#define UNEIX_POL_VEI UINT32_MAX

// Option bits of the merge: byte 0.
#define OPCIO0_NOMES_REGISTRES_PRIMER 0x10
#define OPCIO0_TREU_REGISTRES_BUITS 0x20
// Byte 1.
#define OPCIO1_AGRUPA_SENSE_ARCS 0x40
#define OPCIO1_ORDENA_PER_SUMA 0x80

// The journaled merge (the projection is only asked whether it is given: the ellipsoidal fields are then
// kept). By file names the edit is whole or not at all.
int UneixPoligons(const char *pol, const char *arc, uint32_t primer, uint32_t segon, BDXP *taula_pol, uint32_t camp_clau,
                  uint32_t camp_suma, int32_t camp_suma2, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                  const void *projeccio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                  COPIA_REGISTRE_POLIGON **copies_pol, uint32_t *n_copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions);
int UneixPoligonsFitxers(const char *pol, const char *arc, uint32_t primer, uint32_t segon, BDXP *taula_pol, uint32_t camp_clau,
                         uint32_t camp_suma, int32_t camp_suma2, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                         const void *projeccio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                         COPIA_REGISTRE_POLIGON **copies_pol, uint32_t *n_copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                         const uint8_t *opcions, uint8_t agrupa_sense_comprovar);
// On a set the caller holds open (the caller makes the edit whole); the structure is required.
int UneixPoligonsConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t primer, uint32_t segon, BDXP *taula_pol, uint32_t camp_clau,
                         uint32_t camp_suma, int32_t camp_suma2, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                         const void *projeccio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                         COPIA_REGISTRE_POLIGON **copies_pol, uint32_t *n_copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                         const uint8_t *opcions, uint8_t agrupa_sense_comprovar, uint8_t reordena);

// Whether record buffers i and j stand for the same record: equal key fields, or without a key field equal
// bytes outside the summed fields.
bool CoincideixenRegistres(const BDXP *t, char *const *registres, uint32_t camp_clau, uint32_t camp_suma, int32_t camp_suma2, uint32_t i,
                           uint32_t j);
// Sort comparator of record buffers (char *) by one numeric field, the largest first; the field is set with
// EstableixCampComparacioDescendent before sorting.
void EstableixCampComparacioDescendent(uint32_t offset, uint32_t amplada);
int ComparaCampNumericDescendent(const void *a, const void *b);

// One ring of the merged polygon traced from the remaining arc at position inici: appended to the new list
// (whose room holds both polygons' entries), its arcs taken out of the remaining list (arc numbers,
// ascending). The sorted lists are the two polygons' entries by arc. At each node the walk turns into the
// remaining arc end that keeps the polygon on its right, and closes when that end is the ring's first; a
// walk that passes a node twice is appended as the simple rings it is made of (outer when clockwise).
// The node buffer (heap, grown here) is the caller's. 0 done, 1 after a message.
int TracaAnellUnio(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *nova, uint32_t *n_nova,
                   uint32_t *resta, uint32_t *n_resta, uint32_t inici, uint8_t exterior, const ENTRADA_ARC_ANELL *ordenada1,
                   const ENTRADA_ARC_ANELL *ordenada2, uint32_t n1, uint32_t n2, const REGISTRE_ARC *arcs,
                   const REGISTRE_NODE *nodes, uint32_t **buffer_nodes, uint32_t *cap_buffer_nodes);

// One closed ring of entries (its arc file open in the set) that passes a node twice (a hole touching the
// outline there, or two holes touching) cut in place into the simple rings that it is made of, each outer
// when it runs clockwise: the rings GEOS reads as valid. A simple ring is left as it is. 0, or 1 after a
// message.
int SeparaAnellsTocantsFusio(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *anell, uint32_t n);

// Every polygon whose table records carry none of the marks (the first byte of none of the fields
// camps_marca equal to marca), taken from the last record down, merged into the partner the worker chooses
// (UNEIX_POL_VEI), as many merges one after another with these options would, but worked out in memory and
// written once (the projection as the worker's: given, the ellipsoidal fields are kept). Only for a table
// in ID_GRAFIC order. 0 done; 1 not for this layer (nothing written: merge one by one); 2 failure after its
// message (the polygon file untouched; the table may have had a field widened).
int UneixPoligonsNoMarcatsConjunt(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, const uint32_t *camps_marca, uint32_t n_camps_marca,
                                  char marca, const void *projeccio, const uint8_t *opcions, uint8_t reordena);
