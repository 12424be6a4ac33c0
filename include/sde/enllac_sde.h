// The start-up call of programs that read spatial databases: it links the Oracle Spatial part (EnllacaCapesSDO,
// which links the lower layers), names this module's context methods as the ones that open an ArcSDE layer from
// its REL for the metadata model and the REL layer, and hands the selection module its ArcSDE import.
#pragma once

struct METODES_ORIGEN_BD_ESPACIAL;

// The methods of an ArcSDE layer context (a heap CAPA_SDE) held as a metadata record's source.
extern const METODES_ORIGEN_BD_ESPACIAL MetodesCapaSDE;

void EnllacaCapesBDEspacials(void);
