// Map-series hierarchies: the metadata record of a file of a map series built from the level records of
// its hierarchy (its own level, its Sheet, its Series and the Multiseries), with the union operations of
// the inherited lists. Every value, list item and quality measure taken from a level carries that level's
// number in its level byte; writers write only level-0 values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "metadata/metadades.h"
#include "metadata/mdjerarq_serie.h"

// Inheritance levels.
#define NIVELL_HERENCIA_PROPI 0
#define NIVELL_HERENCIA_FULL 1
#define NIVELL_HERENCIA_SERIE 2
#define NIVELL_HERENCIA_MULTISERIE 3
#define NIVELL_HERENCIA_TALL 4
// Lineage processes of a points layer whose metadata comes from its points table's REL.
#define NIVELL_HERENCIA_CAPA_PUNTS 6
#define NIVELL_HERENCIA_REL_ALTERNATIU 7

// Merge flag: the envelope checks raise the tolerance instead of reporting.
#define HERETA_MD_AUGMENTA_TOLERANCIA 0x1

// Builds the record from its level records (record->Components). 0 merged; 1 failure (null record, no
// level records, or a step that failed: the record is then emptied).
int HeretaMetadadesNivellsSuperiors(METADADES_CAPA *md, int flags);

// The steps, in the merge's order. Each takes the record, which already holds a copy of its own level
// record, and the own level record; it rebuilds the parts that the levels share. 0 done, 1 failure.
int HeretaIdentificacio(METADADES_CAPA *md, const METADADES_CAPA *propi);
int HeretaVisioGeneral(METADADES_CAPA *md, const METADADES_CAPA *propi);
int HeretaSRHCapa(METADADES_CAPA *md, const METADADES_CAPA *propi);
int HeretaSRVertical(METADADES_CAPA *md, const METADADES_CAPA *propi);
int HeretaExtent(METADADES_CAPA *md, const METADADES_CAPA *propi, int flags);
int HeretaTaulaPrincipal(METADADES_CAPA *md, const METADADES_CAPA *propi);
int HeretaLlinatge(METADADES_CAPA *md, const METADADES_CAPA *propi);
int HeretaInfoMetadades(METADADES_CAPA *md, const METADADES_CAPA *propi);
int HeretaDistribucio(METADADES_CAPA *md, const METADADES_CAPA *propi);

// 1 when one of the four texts is present and not blank.
int HiHaTextEnAlgunaLlengua(const TEXT_4_LLENGUES *t);
// Undefined systems: a Local system with a blank identifier and both units "?"; a vertical system "?".
int EsSRHCapaIndefinit(const SRH_CAPA *srh);
int EsSRVerticalIndefinit(const SR_VERTICAL *srv);
// The definition part of the system (kind, identifier, units, distortion) and a copy of its attached
// reference system. 0, or 1 after a failed copy.
int CopiaSRHCapaHeretat(SRH_CAPA *desti, const SRH_CAPA *origen);

// List unions: every source item that is not already among the target's first *n items is copied to the
// end with the level and *n grows. The target holds n_max items at most: an item that would go past it is
// not added and the result is 1 (message 486), like a failed copy.
int AfegeixTitolsAlternatiusHeretats(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen, uint8_t nivell,
                                     uint32_t *n, uint32_t n_max);
int AfegeixIdiomesHeretats(IDIOMA_DADES *desti, uint32_t n_origen, const IDIOMA_DADES *origen, uint8_t nivell,
                           uint32_t *n, uint32_t n_max);
int AfegeixRestriccionsHeretades(uint32_t n_origen, const RESTRICCIO *origen, RESTRICCIO *desti, uint8_t nivell,
                                 uint32_t *n, uint32_t n_max);
int AfegeixOrganismesHeretats(uint32_t n_origen, const DADES_ORGANISME *origen, DADES_ORGANISME *desti,
                              uint8_t nivell, uint32_t *n, uint32_t n_max);
int AfegeixFormatsHeretats(uint32_t n_origen, const FORMAT_DISTRIBUCIO *origen, FORMAT_DISTRIBUCIO *desti,
                           uint8_t nivell, uint32_t *n, uint32_t n_max);
int AfegeixDistribuidorsHeretats(uint32_t n_origen, const DISTRIBUIDOR *origen, DISTRIBUIDOR *desti, uint8_t nivell,
                                 uint32_t *n, uint32_t n_max);
int AfegeixOpcionsTransferenciaHeretades(uint32_t n_origen, const OPCIO_TRANSFERENCIA *origen,
                                         OPCIO_TRANSFERENCIA *desti, uint8_t nivell, uint32_t *n, uint32_t n_max);
int AfegeixProcessosHeretats(uint32_t n_origen, const PROCES_LLINATGE *origen, PROCES_LLINATGE *desti,
                             uint8_t nivell, uint32_t *n, uint32_t n_max);
int AfegeixFontsHeretades(uint32_t n_origen, const FONT_LLINATGE *origen, FONT_LLINATGE *desti, uint8_t nivell,
                          uint32_t *n, uint32_t n_max);

// Every category of the source becomes present in the target with the level (message 486 for a level
// above 7, the set unchanged).
void AfegeixCategoriesTematiquesHeretades(CATEGORIES_TEMA *desti, const CATEGORIES_TEMA *origen, uint8_t nivell);
int HiHaCategoriesTematiques(const METADADES_CAPA *md);
// Appends one zeroed entry; its index in *index. 1 after message 264 (captioned with the text), the list
// unchanged.
int AfegeixInfoAgregacio(AGGREGATION_INFO **llista, uint32_t *n, uint32_t *index, const char *text);
// The entry that names the record's Multiseries; 0 also when the record names none.
int AfegeixAgregacioMultiserie(METADADES_CAPA *md);

// ---- Consistency checks between levels: they report (message boxes) and never stop the inheritance ----

// The message naming an object kind ("T" points, "A" arcs, "N" nodes, "P" polygons); 0 for another letter.
unsigned DonaMissatgeTipusObjectes(char lletra);
// The largest amount by which the child envelope reaches outside the parent beyond the tolerance;
// -2.9e301 when it reaches outside by no more than that. A side counts when both its coordinates are defined.
double DonaExcesEnvolupant(const ENVOLUPANT *pare, const ENVOLUPANT *fill, double toler);
// A Layer-sheet's object kind against its Series'.
void ComprovaTipusObjectesNivells(const METADADES_CAPA *md);
// The own level's system against the superior levels' (horizontal or vertical), before the merge takes one.
void ComprovaSistemesNivells(const METADADES_CAPA *md, const METADADES_CAPA *propi, bool horitzontal);
// The merged envelope, taken from the level given, against the envelopes of the levels that contain it;
// with HERETA_MD_AUGMENTA_TOLERANCIA the record's tolerance grows to the excess instead of a report.
void ComprovaEnvolupantsNivells(METADADES_CAPA *md, const METADADES_CAPA *propi, int nivell_pres, int flags);

// ---- The reference system of an arc or node file from its series sibling ----

// Reads the sibling REL (without its table and level-2 sections; with its reference-system definition
// when asked) and gives the record the sibling's whole horizontal system, re-deriving the units of the
// main table's geometric fields. 0 done; 1 nothing done (null argument, sibling unreadable).
int HeretaSRHDeFitxerGerma(const char *germa, METADADES_CAPA *md, int amb_definicio);
// The reader's call after a file's own REL: an arc file without a parent takes its polygon sibling's
// system when that one names a parent; a node file its arc sibling's, or its polygon sibling's when the arc
// REL names no parent. Only for a Local system with a blank identifier and no own REL. The sibling's
// system definition is built only when asked (the reader's LLEGEIX_MD_AMB_SISTEMA_REFERENCIA). 0 taken, 1 not.
int HeretaSRHDeGermaSiCal(const char *rel, METADADES_CAPA *md, int amb_definicio);
// Frees the text and the record (either may be null) and gives back the code.
int AlliberaTextIMetadades(int codi, char *text, METADADES_CAPA *md);
// VersMetaDades 5 with SubVersMetaDades 0; VersMetaDades 5 or more.
int EsVersioMetadades50(const char *rel);
int EsVersioMetadadesAlMenys5(const char *rel);

// ---- Main-table fields inherited from the Series ----

// Sets the table's level mark, and the mark 2 on each of its fields; recursive: also on every table
// associated to a field. 0, or 1 for a null table.
int MarcaNivellTaulaHeretada(BD_TAULA *t, uint8_t nivell, int recursiu);

// ---- The tables of a map series ----

// The Sheets table joined to the REL's main table by ID_FULL; with segueix_rel a table given by its REL is
// followed to that REL's main table. In seccio the section that describes it ("TAULA_PRINCIPAL" when the
// path is a REL). "" when none. The texts stay valid until the next call of these functions.
const char *DonaFitxerTaulaFulls(const char *rel, int segueix_rel, char *seccio, size_t mida);
// The Series table (joined by ID_TEMA) and the cuts table (joined to the Sheets table by ID_TALL).
const char *DonaFitxerTaulaTemes(const char *rel, int segueix_rel);
const char *DonaFitxerTaulaTalls(const char *rel, int segueix_rel);
// The main table: [TAULA_PRINCIPAL] NomFitxer, or the REL's name with ".dbf".
const char *DonaFitxerTaulaPrincipal(const char *rel);

// ---- Merging an alternative REL's record into the own record (everything taken carries level 7) ----

// 0 merged; 1 with a null record, a refusal (after its message) or out of memory.
int FusionaMetadadesAlternatives(METADADES_CAPA *o, const METADADES_CAPA *a);
// 0, or 1 after message 1768: the alternative REL's languages must be the own REL's or a subset of them.
int ComprovaIdiomesAlternatius(const METADADES_CAPA *o, const METADADES_CAPA *a);
int FusionaIdiomesIParaulesClau(METADADES_CAPA *o, const METADADES_CAPA *a);
int FusionaResumMetadades(METADADES_CAPA *o, const METADADES_CAPA *a);
// Appends the parties not yet there, their texts moved from the source's language slots to the target's,
// and sorts the list. 0, or 1 after message 264.
int FusionaOrganismes(uint32_t n, const DADES_ORGANISME *origen, DADES_ORGANISME **desti, uint32_t *n_desti,
                      const METADADES_CAPA *o, const METADADES_CAPA *a);
// Sets the level 7 on the record's parts; with flag 1 also on every item of its lists.
void MarcaMetadadesHeretades(METADADES_CAPA *md, int flags);
