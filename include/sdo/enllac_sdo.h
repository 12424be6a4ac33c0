// The Oracle Spatial part of the start-up call of programs that read spatial databases
// (EnllacaCapesBDEspacials, sde/enllac_sde.h): it links the lower layers (EnllacaCapesAnalisi) and then hands
// the dataset lists the import of an Oracle Spatial layer, and names this module's context methods as the ones
// that open an Oracle Spatial layer from its REL for the metadata model and the REL layer.
#pragma once

struct METODES_ORIGEN_BD_ESPACIAL;

// The methods of an Oracle Spatial layer context (a heap CAPA_SDO) held as a metadata record's source.
extern const METODES_ORIGEN_BD_ESPACIAL MetodesCapaSDO;

void EnllacaCapesSDO(void);
