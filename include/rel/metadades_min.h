// What the layer documentation needs of the metadata model, in its least form: the scope codes of
// hierarchy levels. The metadata model owns the full forms; this file stands in until they exist.
#pragma once

// Indexes of the program's list of hierarchy levels.
#define MD_SCOPE_ATTRIBUTE 0
#define MD_SCOPE_ATTRIBUTE_TYPE 1
#define MD_SCOPE_DATASET 2
#define MD_SCOPE_SERIES 3
#define MD_SCOPE_PROPERTY_TYPE 4
#define MD_N_SCOPES 5

// The index of an ISO 19115 scope code (1, 2, 5, 6, 11) in the list; 2 (dataset) for any other code.
int DonaIndexMD_ScopeCode(int codi);
// The name of a level of the list ("dataset", "series", ...); "" out of range.
const char *DonaNomMD_Scope(int index);
