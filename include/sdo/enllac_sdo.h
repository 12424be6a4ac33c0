// The start-up call of programs that read spatial databases: it links the lower layers
// (EnllacaCapesAnalisi) and then hands the dataset lists the import of an Oracle Spatial layer.
#pragma once

void EnllacaCapesBDEspacials(void);
