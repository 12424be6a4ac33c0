// Reports shared by the geometry and numerics modules.
#pragma once

#include <cstdint>

// Message 256 with the number of bytes asked for ("%I64u" of the table written the portable way).
void MostraErrorMancaMemoriaBytes(uint64_t bytes);
// "%s (%s)." of message 6700 and message 586 (rows) or 585 (columns).
void MostraErrorMidaMatrius(bool files);
