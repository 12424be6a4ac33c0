// Keywords of a layer's identification ([IDENTIFICATION] n_keywords, keyword, keyword_type, keyword_id):
// free keywords in each metadata language, or entries of the master ("m_kw.dbf") or user ("u_kw.dbf")
// thesaurus stored by identifier only and resolved whenever the metadata is read; the keyword-type and
// keyword-origin code tables; the download of a missing metadata table.
#pragma once

#include <cstdint>

#include <windows.h>

struct BDXP;
struct METADADES_CAPA;
struct PARAULA_CLAU_TESAURE;
struct TAULA_PARAULES_CLAU;

// One keyword: texts per language slot, concept URL, type, origin, thesaurus identifier, inheritance level.
typedef PARAULA_CLAU_TESAURE PARAULA_CLAU;

// Identifiers above this belong to the user thesaurus.
#define MAX_ID_PARAULA_CLAU_MESTRA 1000000
#define ORIGEN_PARAULA_CLAU_USUARI 3
#define N_COLUMNES_TESAURE 6
// Column positions of a thesaurus.
#define COL_TESAURE_ID 0
#define COL_TESAURE_ORIGEN 1
#define COL_TESAURE_CA 2
#define COL_TESAURE_ES 3
#define COL_TESAURE_US 4
#define COL_TESAURE_CONCEPTE 5
// Column positions kept with the code tables (configuracio of TAULA_PARAULES_CLAU).
#define COL_TIPUS_ID 0
#define COL_TIPUS_IDIOMA 1
#define COL_TIPUS_CA 2
#define COL_TIPUS_ES 3
#define COL_TIPUS_US 4
#define COL_ORIGEN_ID 0
#define COL_ORIGEN_IDIOMA 1
#define COL_ORIGEN_CA 2
#define COL_ORIGEN_ES 3
#define COL_ORIGEN_US 4
#define COL_ORIGEN_DATA_PUBLI 5
#define COL_ORIGEN_NOM_ORG 6
#define COL_ORIGEN_LINK_ORG 7

// The capacity of a list of n keywords: the next multiple of 7 strictly above n.
uint32_t DonaCapacitatParaulesClau(uint32_t n);

// Bits: 0x10 a table could not be opened, a value was wrong or an internal error; 1 out of memory. The
// flags go to DonaSufixIdioma.
int LlegeixParaulesClau(const char *rel, METADADES_CAPA *md, int flags);
// 0 when every write succeeded, 1 otherwise. Only the record's own keywords (level 0) are written.
int EscriuParaulesClau(const char *rel, const METADADES_CAPA *md, int flags);
// A new zero-filled array of the capacity holding copies of the first n keywords; see the outputs' rules
// in the source.
PARAULA_CLAU *CopiaLlistaParaulesClau(uint32_t *n_desti, uint32_t *capacitat_desti, uint32_t n, uint32_t capacitat,
                                      const PARAULA_CLAU *origen);

// The code tables into the record's slots: 0, or 0x10 when missing or unreadable (message 3 when asked).
int ObreTaulaTipusParaulaClau(TAULA_PARAULES_CLAU *tipus, int avisa);
int ObreTaulaOrigensParaulaClau(TAULA_PARAULES_CLAU *origens, int avisa);
void AlliberaTaulaTipusParaulaClau(TAULA_PARAULES_CLAU *tipus);
void AlliberaTaulaOrigensParaulaClau(TAULA_PARAULES_CLAU *origens);
// Field i of row r of a code table, or null.
const char *DonaCampTaulaParaulesClau(const TAULA_PARAULES_CLAU *t, uint32_t r, uint32_t i);
// The origin number that the origin table lists for the text, else 0.
int32_t DonaCodiOrigenParaulaClau(const char *text, const TAULA_PARAULES_CLAU *origens);
// The two thesauri opened for reading; a user thesaurus without read access is left null. Positions of the
// N_COLUMNES_TESAURE columns (-1 absent); record buffers of the longer record size plus one, when asked.
int ObreTesaurusParaulesClau(BDXP **mestre, BDXP **usuari, int n_columnes, int32_t *pos_mestre, int32_t *pos_usuari,
                             char **registre1, char **registre2);
// Clears the keyword's origin and identifier; with avisa, message 969 (text null) or 2029 in an
// information box.
void ParaulaClauNoTrobada(PARAULA_CLAU *p, const char *text, int avisa);
// Downloads a metadata table from the product's server into the local path. 0 downloaded, 1 otherwise.
int DescarregaTaulaMetadades(HWND propietaria, const char *cami_local, int mantenir, const char *titol);
