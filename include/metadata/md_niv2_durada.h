// ISO 8601 durations (TM_PeriodDuration) of the content maintenance, and the maintenance frequency named
// in any of the product's languages.
#pragma once

#include <cstddef>

struct DURADA;

// "P1Y2M10DT2H30M" form into out (at most mida bytes, ended; a text that does not fit is cut).
void FormataDuradaISO8601(char *out, size_t mida, const DURADA *d);
// The text, trimmed in place, as a new DURADA (free it with free), or null: a blank text silently, a text
// that does not begin with "P" or has fewer than three characters after message 9325.
DURADA *LlegeixDuradaISO8601(char *text);
// The MD_MaintenanceFrequencyCode row 0..11 the text names, 12 when blank or none.
int DonaCodiFrequenciaManteniment(const char *text);
