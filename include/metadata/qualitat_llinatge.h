// The lineage of a dataset: its records, reading and writing the [QUALITY:LINEAGE] section tree, copies,
// comparisons, inheritance levels, release, searches in the tree and the content tests.
//
// The tree: a node holds a process list and a source list; the root node is the LLINATGE itself and every
// source is a node again. A process reaches other datasets through its INOUT parameters of type 'S'.
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"
#include "general/datahora.h"
#include "rel/metadades_capa.h"

struct METADADES_CAPA;
struct DADES_ORGANISME;
struct RECURS_EN_LINIA;
struct CITACIO;

#define SECCIO_LLINATGE "QUALITY:LINEAGE"
#define MIDA_NOM_TOLERANCIA_PROCES 21
#define MIDA_ID_PARAMETRE_PROCES 48
#define MIDA_VALOR_PARAMETRE_PROCES 48
#define MIDA_UNITATS_PARAMETRE_PROCES 66
#define MIDA_FITXER_LLINATGE 260
// Identifiers of process and source sections are cut to this many characters.
#define MAX_ID_LLINATGE 10
// Default role index of a processing party: processor.
#define ROL_PROCESSADOR_LLINATGE 6
// Comparison flags: levels left out; history and date left out.
#define LLINATGE_SENSE_NIVELLS 0x10000
#define LLINATGE_SENSE_HISTORIA_DATA 0x20000
// Copy flag: the process and source lists are copied too.
#define LLINATGE_COPIA_ARBRE 0x1000000
// The value of `source` that means the described dataset itself.
#define FONT_LLINATGE_PARE "<Parent>"

struct TOLERANCIA_PROCES {
    char nom[MIDA_NOM_TOLERANCIA_PROCES];
    double valor; // never negative once read
};

struct FONT_LLINATGE;

struct PARAMETRE_PROCES {
    char identifier[MIDA_ID_PARAMETRE_PROCES];
    uint8_t sentit;       // 0 input, 1 output, 2 both
    char TypeValues;      // 'C', 'L', 'N', 'F', 'S' or 0
    char *ResultValueLlarg; // owned; the value when it does not fit ResultValue
    char ResultValue[MIDA_VALOR_PARAMETRE_PROCES];
    char ResultUnits[MIDA_UNITATS_PARAMETRE_PROCES]; // "?" unknown units
    FONT_LLINATGE *font;  // owned; type 'S': the source dataset, null the described dataset itself
};

struct PROCES_LLINATGE {
    uint32_t nOrganismes;
    DADES_ORGANISME *Organismes;
    char *history;  // owned, possibly null
    char *purpose;
    PERIODE date;
    uint32_t nTolerancies;
    TOLERANCIA_PROCES *Tolerancies;
    char NomFitxer[MIDA_FITXER_LLINATGE]; // the program, absolute
    CITACIO *SoftwareReference;           // owned, possibly null
    char *runTimeParameters;              // the command line
    uint32_t nParametres;
    PARAMETRE_PROCES *Parametres;
    uint8_t Marca; // inheritance level: 0 own
};

struct FONT_LLINATGE {
    char AssociatRel[MIDA_FITXER_LLINATGE]; // absolute; empty when the lineage lies in this REL
    char NomFitxer[MIDA_FITXER_LLINATGE];   // absolute
    uint32_t nProcessos;
    PROCES_LLINATGE *Processos;
    uint32_t nFonts;
    FONT_LLINATGE *Fonts;
    uint8_t Marca;
};

// ---- Reading (md: the record whose language slots apply, flags: its language flags) ----

// Reads [QUALITY:LINEAGE] into an empty (zeroed) lineage; failures are reported, not returned.
void LlegeixLlinatge(LLINATGE *ll, const char *rel, const METADADES_CAPA *md, int flags);
void LlegeixLlinatgeSeccio(LLINATGE *ll, const char *arrel, const char *rel, const METADADES_CAPA *md, int flags);
// Only the top processes and sources of the root section.
void LlegeixNodeLlinatge(LLINATGE *ll, const char *arrel, const char *rel, const METADADES_CAPA *md, int flags);
void LlegeixProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n, const char *pare, const char *arrel,
                              const char *rel, const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md,
                              int flags);
void LlegeixFontsLlinatge(FONT_LLINATGE **fonts, uint32_t *n, const char *pare, const char *arrel, const char *rel,
                          const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md, int flags);
int LlegeixProcesLlinatge(PROCES_LLINATGE *p, const char *seccio, const char *arrel, const char *rel,
                          const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md, int flags);
void LlegeixParametresProces(PARAMETRE_PROCES **parametres, uint32_t *n, const char *seccio, const char *arrel,
                             const char *rel, const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md,
                             int flags);
int LlegeixParametreProces(PARAMETRE_PROCES *par, const char *seccio, const char *arrel, const char *rel,
                           const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md, int flags);
int LlegeixFontLlinatge(FONT_LLINATGE *font, const char *seccio, const char *arrel, const char *rel,
                        const LLINATGE *ll, const char *descrit, const METADADES_CAPA *md, int flags);

// ---- Writing: 0, or 1 when a write failed. The counters hold the last number given. ----

int EscriuLlinatge(const LLINATGE *ll, const char *rel, const METADADES_CAPA *md, int flags);
int EscriuLlinatgeSeccio(const LLINATGE *ll, const char *arrel, const char *rel, const METADADES_CAPA *md, int flags);
int EscriuArbreLlinatge(const LLINATGE *ll, const char *pare, const char *arrel, const char *rel, uint8_t nivell,
                        const METADADES_CAPA *md, int flags);
int EscriuProcessosLlinatge(const PROCES_LLINATGE *processos, uint32_t n, const char *pare, const char *arrel,
                            const char *rel, uint8_t nivell, const METADADES_CAPA *md, int flags,
                            uint32_t *n_proces, uint32_t *n_font);
int EscriuFontsLlinatge(const FONT_LLINATGE *fonts, uint32_t n, const char *pare, const char *arrel, const char *rel,
                        uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font);
int EscriuProcesLlinatge(const PROCES_LLINATGE *p, const char *seccio, const char *arrel, const char *rel,
                         uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font);
int EscriuParametresProces(const PROCES_LLINATGE *p, const char *seccio, const char *arrel, const char *rel,
                           uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font);
int EscriuParametreProces(const PARAMETRE_PROCES *par, const char *seccio, const char *arrel, const char *rel,
                          uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font);
int EscriuFontLlinatge(const FONT_LLINATGE *font, const char *seccio, const char *arrel, const char *rel,
                       uint8_t nivell, const METADADES_CAPA *md, int flags, uint32_t *n_proces, uint32_t *n_font);

// Which files of a layer get the running process in their metadata.
#define REGISTRA_PROCES_FITXER 0x01 // the data file itself (or the record given)
#define REGISTRA_PROCES_POL 0x02
#define REGISTRA_PROCES_ARC 0x04
#define REGISTRA_PROCES_NOD 0x08
#define REGISTRA_PROCES_PNT 0x10
// Records the running process in the lineage of a data file (or of the record given, which is then not
// written) or of its topology files. 0, or 1 when the file is null or a metadata could not be read or
// written back.
int RegistraProcesEnFitxersCapa(const char *fitxer, METADADES_CAPA *md, int flags);

// ---- Copies: 0, or 1 after message 264 with the destination releasable ----

int CopiaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags);
int CopiaProcesLlinatge(PROCES_LLINATGE *desti, const PROCES_LLINATGE *origen);
int CopiaLlistaProcessosLlinatge(PROCES_LLINATGE **desti, uint32_t *n_desti, const PROCES_LLINATGE *origen,
                                 uint32_t n);
int CopiaFontLlinatge(FONT_LLINATGE *desti, const FONT_LLINATGE *origen);
int CopiaLlistaFontsLlinatge(FONT_LLINATGE **desti, uint32_t *n_desti, const FONT_LLINATGE *origen, uint32_t n);
int CopiaParametreProces(PARAMETRE_PROCES *desti, const PARAMETRE_PROCES *origen);
int CopiaLlistaParametresProces(PARAMETRE_PROCES **desti, uint32_t *n_desti, const PARAMETRE_PROCES *origen,
                                uint32_t n);

// ---- Comparisons: 0 equal, 1 different ----

int ComparaLlinatge(const LLINATGE *a, const LLINATGE *b, int flags);
int ComparaProcesLlinatge(const PROCES_LLINATGE *a, const PROCES_LLINATGE *b, int flags);
int ComparaLlistesProcessosLlinatge(const PROCES_LLINATGE *a, uint32_t na, const PROCES_LLINATGE *b, uint32_t nb,
                                    int flags);
int ComparaFontLlinatge(const FONT_LLINATGE *a, const FONT_LLINATGE *b, int flags);
int ComparaLlistesFontsLlinatge(const FONT_LLINATGE *a, uint32_t na, const FONT_LLINATGE *b, uint32_t nb, int flags);
int ComparaParametreProces(const PARAMETRE_PROCES *a, const PARAMETRE_PROCES *b, int flags);
int ComparaLlistesParametresProces(const PARAMETRE_PROCES *a, uint32_t na, const PARAMETRE_PROCES *b, uint32_t nb,
                                   int flags);

// ---- Inheritance levels ----

void MarcaNivellProcesLlinatge(PROCES_LLINATGE *p, uint8_t nivell);
void MarcaNivellFontLlinatge(FONT_LLINATGE *font, uint8_t nivell);
// The top processes and sources; the statement levels are left as they are.
void MarcaNivellLlinatge(LLINATGE *ll, uint8_t nivell);
// Every level of the lineage back to 0 (own), the statement levels too.
void DesmarcaLlinatge(LLINATGE *ll);

// ---- Release: what is freed becomes null and counts 0 ----

void AlliberaLlinatge(LLINATGE *ll);
void AlliberaNodeLlinatge(PROCES_LLINATGE **processos, uint32_t *n_processos, FONT_LLINATGE **fonts,
                          uint32_t *n_fonts);
void AlliberaProcesLlinatge(PROCES_LLINATGE *p);
void AlliberaLlistaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n);
// The older name of the same release.
void AlliberaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n);
void AlliberaFontLlinatge(FONT_LLINATGE *font);
void AlliberaLlistaFontsLlinatge(FONT_LLINATGE **fonts, uint32_t *n);
void AlliberaParametreProces(PARAMETRE_PROCES *par);
void AlliberaLlistaParametresProces(PARAMETRE_PROCES **parametres, uint32_t *n);

// ---- Searches. A node is the pair of lists of a LLINATGE or of a FONT_LLINATGE. ----

struct NODE_LLINATGE {
    PROCES_LLINATGE **Processos; // the addresses of the owner's lists, so that an editor can change them;
    uint32_t *nProcessos;        // all null: no node
    FONT_LLINATGE **Fonts;
    uint32_t *nFonts;
};

NODE_LLINATGE NodeDeLlinatge(const LLINATGE *ll);
NODE_LLINATGE NodeDeFontLlinatge(const FONT_LLINATGE *font);

// The node whose process list holds the process, with its index; a null node when absent.
NODE_LLINATGE CercaProcesLlinatge(const LLINATGE *ll, const PROCES_LLINATGE *p, uint32_t *index);
NODE_LLINATGE CercaProcesNodeLlinatge(NODE_LLINATGE node, const PROCES_LLINATGE *p, uint32_t *index);
NODE_LLINATGE CercaFontLlinatge(const LLINATGE *ll, const FONT_LLINATGE *font, uint32_t *index);
NODE_LLINATGE CercaFontNodeLlinatge(NODE_LLINATGE node, const FONT_LLINATGE *font, uint32_t *index);
// The source whose parameter leads to the process's list; null for the lineage's own lists or when absent.
FONT_LLINATGE *DonaFontPropietariaProces(const LLINATGE *ll, const PROCES_LLINATGE *p, uint32_t *index);
FONT_LLINATGE *DonaFontPropietariaProcesNode(NODE_LLINATGE node, FONT_LLINATGE *propietaria,
                                             const PROCES_LLINATGE *p, uint32_t *index);
PROCES_LLINATGE *CercaParametreProces(const LLINATGE *ll, const PARAMETRE_PROCES *par, uint32_t *index);
PROCES_LLINATGE *CercaParametreProcesNode(NODE_LLINATGE node, const PARAMETRE_PROCES *par, uint32_t *index);
PARAMETRE_PROCES *CercaParametreDeFont(const LLINATGE *ll, const FONT_LLINATGE *font);
PARAMETRE_PROCES *CercaParametreDeFontNode(NODE_LLINATGE node, const FONT_LLINATGE *font);
// 1 in this REL, 0 under a referenced REL, 2 not in the tree.
int EsProcesPropi(const LLINATGE *ll, const PROCES_LLINATGE *p);
int EsProcesPropiNode(NODE_LLINATGE node, const PROCES_LLINATGE *p, int a);
int EsFontPropia(const LLINATGE *ll, const FONT_LLINATGE *font);
int EsFontPropiaNode(NODE_LLINATGE node, const FONT_LLINATGE *font, int a);
int EsParametrePropi(const LLINATGE *ll, const PARAMETRE_PROCES *par);
int EsParametrePropiNode(NODE_LLINATGE node, const PARAMETRE_PROCES *par, int a);
int DonaIndexParametreProces(const PROCES_LLINATGE *p, const PARAMETRE_PROCES *par);
const char *DonaFitxerParametre(const LLINATGE *ll, const PARAMETRE_PROCES *par, const char *fitxer_propi);
const char *DonaFitxerParametreFont(const FONT_LLINATGE *font, const PARAMETRE_PROCES *par);
// 1 when reading that REL for the source would loop back to a REL already on its path.
int FontJaEnLlinatge(const char *rel, const FONT_LLINATGE *font, const LLINATGE *ll, const char *descrit);

// ---- Content tests: 1 holds something, 0 nothing; a language above 3 accepts any slot ----

int HiHaDadesLlinatge(const LLINATGE *ll, int llengua);
int HiHaDadesProcesLlinatge(const PROCES_LLINATGE *p, int llengua);
int HiHaDadesParametreProces(const PARAMETRE_PROCES *par, int llengua);
int HiHaDadesFontLlinatge(const FONT_LLINATGE *font, int llengua);
int HiHaDadesOrganisme(const DADES_ORGANISME *o, int llengua);
// Kinds: 0 all, 1 phones and facsimiles, 2 phones, 3 facsimiles, 4 address, 5 on-line resources.
int HiHaDadesContacte(const DADES_ORGANISME *o, int tipus, int llengua);
int HiHaDadesAdreca(const DADES_ORGANISME *o);
int HiHaDadesRecursEnLinia(const RECURS_EN_LINIA *r);
int HiHaDadesRecursEnLiniaOFuncio(const RECURS_EN_LINIA *r);
int HiHaDadesCitacio(const CITACIO *c, int llengua);
