// What the template engine and the key resolution take from the text helpers, the value getters and the
// sufficiency check of the metadata-document module.
#pragma once

#include <cstdint>

#include "mdhtml/htm_md_text.h"
#include "mdhtml/htm_md_valors.h"

struct METADADES_CAPA;
struct IDIOMES_METADADES;

// The sufficiency check of a record for an XML profile (0 IDEC BETA, 1 IDEC 2007, 2 INSPIRE 2008): 1
// sufficient, 0 not (also for any other profile number, after message 486). *informe takes a new global
// block (AlliberaMemoriaGlobal) with the list of what is missing, or of the dates that are not complete
// for a sufficient record, or stays null.
int ComprovaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int IndexLlengua, int linia_idioma,
                            int perfil, const char *NomFitxerDades, int OpcioClaus, char **informe);
// The same check with its report delivered: into the run's InformeMDInsuficients when set (the receiver
// frees it with AlliberaMemoriaGlobal), otherwise in an error box. An insufficient record that stops the
// document gets the closing line "XML file will not be generated.".
int AvisaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int IndexLlengua, int linia_idioma,
                         int perfil, const char *NomFitxerDades, int OpcioClaus);
