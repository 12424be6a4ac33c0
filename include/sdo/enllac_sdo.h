// The start-up call of programs that read spatial databases: it links the lower layers
// (EnllacaCapesAnalisi) and then hands the dataset lists the import of an Oracle Spatial layer, and the
// metadata model the layer contexts it keeps as spatial-database sources, and the REL layer the description
// of a layer's table.
#pragma once

void EnllacaCapesBDEspacials(void);
