// The start-up call of programs that read spatial databases: it links the Oracle Spatial part (EnllacaCapesSDO,
// which links the lower layers) and then hands the metadata model the life cycle of the ArcSDE layer contexts
// it keeps as spatial-database sources, and the REL layer the keys that name such a context.
#pragma once

void EnllacaCapesBDEspacials(void);
