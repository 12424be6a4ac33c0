// Appending DBF tables: every record of a source table is added at the end of a target table of the same
// structure, which is created with the source's structure when it does not exist. On request, fields that
// differ only in width are first brought to the larger width: the target is widened in place, the source
// never (a temporary copy of it is widened instead).
#pragma once

// Adapt bit: fields that differ only in width are widened before the copy.
#define FUSIONA_ADAPTA_AMPLADES 1

// True when appended, or when there was nothing to append; false after a message. On failure the target
// is as it was (a target created by the call is removed again).
bool FusionaFitxersDBF(const char *origen, const char *desti, int adapta);
