// Metadata field helpers: the metadata version of a REL, language suffixes of keys, canonical data
// extensions, the kind of objects, the platform texts, EU languages and small edits of single fields.
#pragma once

#include "metadata/metadades.h"

// 1 when [VERSIO] VersMetaDades is present and 4 or more.
int EsVersioMetadades4(const char *rel);
// VersMetaDades: 1 when absent, 0 when not a number.
unsigned DonaVersioMetadades(const char *rel);
// SubVersMetaDades: 0 when absent or not a number.
unsigned DonaSubVersioMetadades(const char *rel);
// The data file's extension with its dot for a data or documentation extension (any case, with or
// without its dot); "" for others.
const char *DonaExtensioDadesCanonica(const char *extensio);
// Flag of DonaSufixIdioma: slot 0 takes its suffix too.
#define SUFIX_IDIOMA_SLOT_0 0x200
const char *DonaSufixIdioma(const METADADES_CAPA *md, int slot, int flags);
// 1 when at most one language has a slot.
int EsMetadadesMonolingue(const SECCIO_METADADES *s);
// "point", "node", "arc", "line", "polygon" or "".
const char *DonaNomTipusObjectes(const METADADES_CAPA *md);

// The platform and instrument names of a record as shown ("STB#" descriptors translated), in a static
// buffer per getter; "" without a platform part.
const char *DonaPlatformFullName(const METADADES_CAPA *md);
const char *DonaPlatformShortName(const METADADES_CAPA *md);
const char *DonaInstrumentFullName(const METADADES_CAPA *md);
const char *DonaInstrumentShortName(const METADADES_CAPA *md);
// 1 for the code of an official language of the European Union (case ignored).
int EsLlenguaOficialUE(const char *codi);

// Copies the vertical units (at most 65 characters).
void EstableixUnitatsVerticals(METADADES_CAPA *md, const char *unitats);
// Removes entry i of the Ciclat list, or all with -1; an emptied list is freed. 0.
int EsborraCiclatMetadades(METADADES_CAPA *md, int i);
