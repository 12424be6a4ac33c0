// Emancipation: a polygon layer gets an arc-node set of its own holding exactly the arcs its polygons use,
// renumbered from 0, with the nodes they touch, their tables and documentation.
#pragma once

struct PETICIO_EMANCIPACIO {
    char *NomPoligonsOrigen; // the layer, without extension
    char *NomArcsOrigen;     // set by the call: its arc source without extension (freed on success)
    char *NomPoligonsDesti;  // the new layer without extension; null: in place
    char *NomArcsDesti;      // the new arc-node set; null: NomPoligonsDesti
};

// 0 done, 1 failure (reported).
int EmancipaPoligons(PETICIO_EMANCIPACIO *p);
// In place, for a layer whose arc source is an imported file ("RERIZ_..."): 0 done or nothing to do, 1 failure.
int EmancipaPoligonsImportats(const char *fitxer_pol);
