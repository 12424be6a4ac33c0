// Structuring of line layers: a list of line or polygon layers made into one arc-node set in one call and,
// for a polygon target, its faces made polygons that carry the attributes of the input polygons through one
// label point per face and the attribute transfer.
#pragma once

#include <cstdint>

#include "topo/ciclarX.h"

// Options of EstructuraCapesDeLinies.
#define ESTRUCTURA_LINIES_REAGRUPA 0x01        // polygons through a temporary layer, regrouped by its last field
#define ESTRUCTURA_LINIES_PARELLES 0x02        // crossings searched pair by pair
#define ESTRUCTURA_LINIES_ESCOMBRATGE 0x04     // crossings searched by the sweep alone
#define ESTRUCTURA_LINIES_SENSE_PSEUDOGEN 0x10 // aligned vertices kept

// The inputs made into one arc-node set under the target's name; a ".pol" target gets the polygons of that
// set too, with the attributes of the input polygon layers. 0 done, 1 failure (reported; an empty list
// without a message). A failure leaves an older target whole.
int EstructuraCapesDeLinies(const char *desti, const char *const *entrades, uint32_t n,
                            const OPCIONS_ESTRUCTURACIO *opcions, int opcions_estructura);
// The same for inputs already structured: no crossing is searched, arcs of more than limit_vertexs vertices
// are cut (consecutive pieces share their cut vertex); with sense_poligons only the arc-node set is made.
int EstructuraCapesSenseInterseccions(const char *desti, const char *const *entrades, uint32_t n,
                                      uint32_t limit_vertexs, int sense_poligons);
// Line layers and a frame polygon layer made into one arc-node set; the frame's polygons' attributes then
// reach the new arcs (an ".arc" target), or the arcs' the frame's polygons (a ".pol" target, the arcs made
// under a temporary name). vora_dins: an element on a boundary counts as inside; copia_arcs: the result takes
// an arc-node set of its own. Options as EstructuraCapesDeLinies's search bits.
int EstructuraLiniesAmbMarc(const char *desti, const char *marc, const char *const *entrades, uint32_t n,
                            int vora_dins, int copia_arcs, int opcions_estructura);
// Attributes between one point, node or polygon layer and a frame polygon layer, without structuring: a
// ".pnt" or ".nod" target takes the frame's into the input, a ".pol" target the input's into the frame.
int TransfereixAtributsAmbMarc(const char *desti, const char *marc, const char *const *entrades, int n,
                               int vora_dins, int copia_arcs);
// The polygons of the arc-node set under desti's name, built under construida (or desti), with the attributes
// of the input polygon layers carried to each face through its label point (in input order, each input's
// fields marked by its letter unless sense_lletres); faces that no input polygon covers are merged into the
// outside, and the removal options applied when the record asks for any. Line inputs carry nothing and
// leave every face. With sense_lletres a result without faces, or without covered faces, is an empty
// success. The filter layer and its polygons, and camp_buidat, go to the label step and the transfer. 0 done,
// 1 failure (reported).
int ConstrueixPoligonsEstructurats(const char *desti, const char *const *entrades, uint32_t n,
                                   const OPCIONS_ESTRUCTURACIO *opcions, uint8_t sense_lletres, const char *construida,
                                   const char *capa_filtre, int n_filtre, const uint32_t *poligons_filtre,
                                   int camp_buidat);
// The same with the transfer's option bits (TRANSFERENCIA_*) for every input, and with absorbeix_tancades
// the uncovered faces that the outside does not reach merged into their covered neighbour of the longest
// shared boundary instead of kept.
int ConstrueixPoligonsEstructuratsAmb(const char *desti, const char *const *entrades, uint32_t n,
                                      const OPCIONS_ESTRUCTURACIO *opcions, uint8_t sense_lletres, const char *construida,
                                      const char *capa_filtre, int n_filtre, const uint32_t *poligons_filtre,
                                      int camp_buidat, uint32_t opcions_transferencia, int absorbeix_tancades);
