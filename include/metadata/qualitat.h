// Quality trees and their labels, responsible parties and on-line resources (each in its own header
// included here), and the lineage records with their release, copy and comparison.
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"
#include "general/datahora.h"

struct METADADES_CAPA;

#include "metadata/qualitat_parametres.h"
#include "metadata/qualitat_organisme.h"

// ---- Lineage ----

#include "metadata/qualitat_llinatge.h"
#include "metadata/qualitat_citacio.h"
#include "metadata/qualitat_wps.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/qualitat_edicio.h"
