// The one start-up call that every program makes before it uses the library: a layer hands a lower one what
// that layer can do without (the parameter file's corporate user lookup in a DBF table). Until then the
// lower layer answers that it is not available; what a layer cannot do without stands in it or below it.
#pragma once

void EnllacaCapes(void);
