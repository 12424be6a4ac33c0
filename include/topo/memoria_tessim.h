// Every allocation of arc-node building goes through these three calls, so that a test can make any one of
// them fail (a counting hook) and check that the job reports it and leaves its lists whole.
#pragma once

#include <cstddef>

// Asked before each allocation with its size: false makes that allocation fail. Null (the default) lets
// every allocation through.
typedef bool (*FUNCIO_CONTROL_ASSIGNACIO_TESSIM)(size_t mida);
void EstableixControlAssignacioTessim(FUNCIO_CONTROL_ASSIGNACIO_TESSIM control);

void *AssignaMemoriaTessim(size_t mida);
// Whether the hook lets an allocation of mida bytes through: pools that hand out pieces of larger blocks ask
// it for every piece, so that a test can make any one of them fail as before.
bool PermetAssignacioTessim(size_t mida);
void *AssignaZerosTessim(size_t n, size_t mida);
// A new zero-filled block of mida_nova bytes holding the first mida_vella bytes of the old one; the old block
// is freed only on success (null leaves it as it was).
void *ReassignaZerosTessim(void *bloc, size_t mida_nova, size_t mida_vella);
