// What the template engine and the key resolution take from the text helpers, the value getters and the
// sufficiency check of the metadata-document module.
#pragma once

#include <cstdint>

#include "mdhtml/htm_md_text.h"
#include "mdhtml/htm_md_valors.h"

struct METADADES_CAPA;
struct IDIOMES_METADADES;

// The sufficiency check of a record for an XML profile (0, 1 or 2) with its report: 1 sufficient, 0 not.
int AvisaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int IndexLlengua, int linia_idioma,
                         int perfil, const char *NomFitxerDades, int OpcioClaus);
