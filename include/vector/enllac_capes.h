// The one start-up call that every program makes before it uses the library: each layer that stands above
// another hands that lower layer the functions it calls upward (a table opening its
// REL, a Sheet reading its Cut's polygons).
#pragma once

void EnllacaCapes(void);
