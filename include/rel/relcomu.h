// The REL readers' helpers live with the tables, which read RELs too (dbf/relcomu.h).
#pragma once

#include "dbf/relcomu.h"
