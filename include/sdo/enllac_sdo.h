// The Oracle Spatial part of the start-up call of programs that read spatial databases
// (EnllacaCapesBDEspacials, sde/enllac_sde.h): it links the lower layers (EnllacaCapesAnalisi) and then hands
// the dataset lists the import of an Oracle Spatial layer, the metadata model the layer contexts it keeps as
// spatial-database sources, and the REL layer the description of a layer's table and its context's keys.
#pragma once

void EnllacaCapesSDO(void);
