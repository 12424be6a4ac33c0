// REL versions, kinds and configuration: which form a REL has (the old REL1 or the current REL4), what it
// documents (a layer, a series, a table or nothing), its hierarchy level, and the version that new RELs
// are written in. Every test reads through the profile cache and never fails: a missing file, section or
// key gives the defaults, so a missing REL is a REL1.
#pragma once

#include "dbf/funcions_rel.h"
#include "rel/codisiso.h"

#include <cstddef>
#include <cstdint>

struct VERSIO_SECCIO {
    uint8_t Vers;
    uint8_t SubVers;
    char variant; // 0 when there is none
};

// Kinds of REL (EsRELDeCapa).
#define REL_NO_DE_CAPA 0
#define REL_NO_EXISTEIX 1
#define REL_DOCUMENT_SERIE 2
#define REL_NOMES_TAULA 3
#define REL_AMB_FITXER_PROPI 4
#define REL_DE_CAPA 5

// Hierarchy level names: NomsNivellJerarquic and NIVELL_* of metadata/codisiso.h.

// EsVersioREL4 and DonaVersREL: dbf/funcions_rel.h.
unsigned DonaSubVersREL(const char *rel);
void LlegeixVersioDeSeccio(const char *fitxer, const char *seccio, const char *prefix, VERSIO_SECCIO *versio);
int EscriuVersioASeccio(const char *fitxer, const char *seccio, const char *prefix, const VERSIO_SECCIO *versio);
int ComparaVersions(const VERSIO_SECCIO *a, const VERSIO_SECCIO *b);

int EsRELDeCapa(const char *rel, int *tipus);
// 1 when EsRELDeCapa would give the kind REL_DE_CAPA: a REL that documents a layer by its own data.
int EsRELDeCapaPerLesSevesDades(const char *rel);
int TeFitxerRELPropi(const char *rel);
int EsRELDeDocumentSerie(const char *rel);
int EsRELDeMultiserie(const char *rel);
int EsRELDeTaula(const char *rel);
int EsRELNomesDeTaula(const char *rel);
int EsRELDeTaulaDBF(const char *rel, const char *dbf);
void LlegeixFitxerPareDeREL(const char *rel, int *documenta_capa, int *te_pare, int *tipus, char *nom_pare,
                            size_t mida);
// 0 done, 1 failure (reported); both outputs must be given.
int DonaNivellJerarquic(const char *rel, int *index_scope, int *index_nom);
// The message that shows a hierarchy-level name (a row of NomsNivellJerarquic); 0 for no row.
int DonaMissatgeNomNivellJerarquic(int index_nom);
int EsCapaFullPntDeTaula(const char *rel);
int EsCapaDeGeoDatabaseSDE(const char *rel);
int EsCapaDeGeoDatabaseODBC_SDO(const char *rel);

// The configuration of new RELs, read once per process from the parameter file (null: the program's).
void LlegeixConfiguracioREL(const char *fitxer_parametres);
int DonaVersioRELACrear(void);
void AlliberaConfiguracioREL(void);
