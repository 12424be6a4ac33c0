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
// The name shown for band i: for a raster of two or more bands, the dataset title (slot 0) followed by the
// band's description, descriptor or file name (without folder and extension) in parentheses, or that name
// alone without a title; the dataset title in every other case. At most 255 characters into out (256
// bytes); out is returned.
char *DonaNomBandaMetadades(char *out, const METADADES_CAPA *md, uint32_t banda);
// The units of band i when it is quantitative continuous ("unknown" for "?", "none" for none); else its
// description, else its descriptor, else "". Valid while the record is.
const char *DonaUnitatsBanda(const METADADES_CAPA *md, uint32_t banda);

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

// ---- Multi-line comments of the technical aspects ----

#define SECCIO_ASPECTES_TECNICS "OVERVIEW:ASPECTES_TECNICS"
// Longest value of one comment key.
#define MIDA_MAX_LINIA_COMENTARI 1023

// Appends the text (its trailing CR and LF removed) and then the separator to the slot; a null text does
// nothing. 0, or 1 after message 264 (the slot is left as it was).
int ConcatenaText4Llengues(TEXT_4_LLENGUES *t, const char *text, const char *separador, int slot);
// Frees the slot, then appends the values of comment<suffix>1, 2, ... up to the first absent key: the
// number of lines read, or -1 after message 264.
int LlegeixComentarisREL(TEXT_4_LLENGUES *t, const char *seccio, const char *rel, const char *separador,
                         const char *sufix, int slot);
// The comments of every language slot of the record; 0.
int LlegeixComentarisTecnics(METADADES_CAPA *md, const char *rel, int flags);
// Writes the slot's lines as comment<suffix>1, 2, ...: 0 for a null slot or one that is exactly "\r\n",
// else one more than the number of lines written; -1 after message 40.
int EscriuComentarisREL(const TEXT_4_LLENGUES *t, const char *seccio, const char *rel, const char *sufix, int slot);
// Deletes the old comment keys of every suffix, then writes each language slot's lines. 0, or 1 when a
// write failed.
int EscriuComentarisTecnics(const METADADES_CAPA *md, const char *rel, int flags);

// 1 when the identification holds any value in the slot (every slot when the slot is above 3); 0 for null.
int HiHaIdentificacio(const IDENTIFICACIO_MD *id, int slot);
// The largest parameter value of the lineage processes ("%g"), or "unknown"; a static text of at most 19
// characters.
const char *DonaTextToleranciaMaxima(const METADADES_CAPA *md);

// ---- Geographic texts of the extent ----

// "long: 2° 30' 15.5'' lat: 41° 23' 10''" for a point of the record's cartographic system, with the system
// note when asked (message 1590 in the language given); a new text, or null (with *error 1 when the system
// is not cartographic or not in the catalogue, or the extent is not defined).
char *DonaTextLongLat(const METADADES_CAPA *md, const PUNT_3D *punt, int amb_sistema, int idioma, int *error);
// The same for the centre of the record's extent.
char *DonaTextLongLatCentre(const METADADES_CAPA *md, int amb_sistema, int idioma);
// The geographic identifier, else the extent description of slot 0, else the geographic text of the
// extent's centre; a new text or null.
char *DonaDescripcioExtensio(const METADADES_CAPA *md);

// ---- Lineage from the comments of an old documentation file ----

// Reads the lines "comment     : " of an old documentation file's comment block: "Command NNN" lines open
// lineage processes (party: the organisation given, as processor; date from the line), the "   -> " line
// after one is its command line, tolerance lines give the parameters of LINARC and VECPNT, and any other
// line is appended with the separator to the comment of slot 0. With a precision (not -1) the comments and
// processes start empty. 0, or 1 after message 264.
int LlegeixLlinatgeDeComentaris(METADADES_CAPA *md, const char *comentari, double precisio, const char *separador,
                                const char *organisme);

#include "metadata/Fmetadata_exactitud.h"
