// Reading a layer's tables from its REL: the table and field sections of a REL4 ([TAULA_PRINCIPAL],
// [TAULA_<alias>], [<table>:<field>]), the indexed lists of sub-sections, the table described in the REL
// alone, and the entry point that opens the main table of a layer or table file whether it has a REL4 or
// only a DBF. Associated tables are read recursively; a chain of RELs or joins that comes back to a table
// already being read, or nests too deep, ends the read with a message.
//
// Band tables are read by the band reader (BDGneric_rel); geodatabase sources answer that they are not
// available yet. Expression
// fields get a table of their computed values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbf/funcions_rel.h" // the names of the table sections, what a table reads of its REL itself
#include "rel/odbc_dbf.h"
#include "rel/metadades_capa.h"

// Flags of a read.
#define LLEGEIX_REL_SENSE_ASSOCIADES 0x01
#define LLEGEIX_REL_TOLERANT 0x02
#define LLEGEIX_REL_DESCRITA_AL_REL 0x04
#define LLEGEIX_REL_SUFIX_PRIMERA_LLENGUA 0x10
#define LLEGEIX_REL_DBF_AMB_REL1 0x20
#define LLEGEIX_REL_TAULA_DE_REL 0x40
#define LLEGEIX_REL_SENSE_EXPRESSIONS 0x80
#define LLEGEIX_REL_EXPRESSIONS_AL_DIRECTORI 0x100
// Expression fields may read documents from the network, or local ones outside the table's folder.
#define LLEGEIX_REL_EXPRESSIONS_URL 0x200
#define LLEGEIX_REL_EXPRESSIONS_FORA_CARPETA 0x400

// Deepest nesting of tables read through joins and RELs that name each other.
#define MAX_NIVELLS_TAULES_REL 32
// The most fields a REL may describe for a table of its own.
#define MAX_CAMPS_TAULA_REL 13421772u


// Entry point: 0 opened, -1 failure (reported). Without a record of the caller: ObreTaulaDeCapa
// (metadata/taula_capa.h).
int ObreTaulaDeCapaAmbMetadades(const char *cami, BD_TAULA *bd, const char *unitats, int flags,
                                METADADES_CAPA *metadades);
// One table section into a handle: 1 read, 0 failure (reported). parent is the field record from which
// an associated table hangs (a CAMP_BDXP for a DBF parent), with the kind of the table that owns it.
int LlegeixTaulaDeREL(const char *seccio, BD_TAULA *bd, void *camp_pare, uint8_t tipus_pare, const char *rel,
                      METADADES_CAPA *metadades, int flags);
int AssignaCampIdGraficDeREL(const char *nom_camp, const char *rel, BD_TAULA *bd);
int AssignaCampIdEntitatDeREL(const char *nom_camp, BD_TAULA *bd);
int AcabaLecturaTaulaDeREL(int resultat, void *buffer, const char *missatge, uint8_t *visible_pare, BD_TAULA *bd,
                           int alies_fets_aqui);
int AbandonaObrirTaulaDeCapa(BD_TAULA *bd, int resultat, void *buffer, const char *missatge);

// Field sections.
int LlegeixCampDeREL(const char *seccio, void *camp, uint8_t tipus_taula, const char *rel,
                     METADADES_CAPA *metadades, int flags);
// 0, or 1 out of memory; each text is a new heap block or null.
int LlegeixSeparadorsCampDeREL(const char *seccio, const char *rel, const METADADES_CAPA *metadades,
                               TEXT_4_LLENGUES *separadors, int flags);
// LlegeixTractamentVariable and MostraErrorTractamentVariable: dbf/funcions_rel.h.
// The layers of a spatial database (ArcSDE, Oracle Spatial) are read through the spatial-database module,
// which this build does not include: one clear message names the source, the section and the REL.
void MostraFaltaModulBDEspacial(const char *via, const char *seccio, const char *rel);

// Indexed lists: the callback reads one item's section into the item; 0 drops the item.
typedef int (*FUNCIO_ELEMENT_LLISTA_REL)(const char *seccio, void *element, void *pare, uint8_t tipus_pare,
                                         const char *rel, METADADES_CAPA *metadades, int flags);
void *LlegeixLlistaIndexadaDeREL(const char *seccio, const char *clau_index, const char *prefix_clau,
                                 const char *rel, uint32_t *n, void **llista, size_t mida_element,
                                 ptrdiff_t offset_nom, ptrdiff_t offset_valor, void *pare, uint8_t tipus_pare,
                                 METADADES_CAPA *metadades, int flags, const char *prefix_seccio,
                                 FUNCIO_ELEMENT_LLISTA_REL funcio);
// A new table description with one field per direct section [TAULA_PRINCIPAL:<field>], without file;
// null on out of memory (message 264).
BDXP *LlegeixTaulaDescritaAlREL(const char *rel);

// The key suffix of a language slot ("", "_cat", "_spa", "_eng", "_alt"), or null when the slot is not in
// use.
const char *DonaSufixIdiomaREL(const METADADES_CAPA *metadades, int slot, int flags);
