// Removing the pseudo-nodes on polygon boundaries: the two arcs that meet at a node of only two arcs on a
// polygon's boundary joined into one.
#pragma once

#include <cstdint>

#include "topo/GiraArc.h"

// One polygon of an open set: 0 done (or nothing asked: no polygon file, or options without byte 0 bit
// 0x02), 1 after a message. The caller makes the edit whole.
int UneixArcsVoraPoligon(CONJUNT_FITXERS_VECTOR *c, uint32_t poligon, BDXP *taula_pol, BDXP *taula_arcs,
                         const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                         COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions, uint32_t extra);
// Every polygon of a layer, the joins refused where the two arcs' table records differ: 0 done, 1 after a
// message, the layer then as it was.
int UneixArcsVoresPoligons(const char *pol);
