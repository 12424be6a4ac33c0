// A point layer rewritten without coincident points: points within a tolerance of an earlier point are
// removed (snapped through the sorted point list), the kept points renumbered in file order, their records
// following them, and the Z values and (when asked) the records of the removed points gathered under the
// point that absorbed them.
#pragma once

// Paths with or without their extension (".pnt" is used). 0 done; 1 failure after its message, also when
// the destination is the source.
int EliminaPuntsCoincidents(const char *origen, const char *desti, float tolerancia, int recalcula_envolupant,
                            int aplega_registres, int elimina_iguals, int confirma_sobreescriure);
